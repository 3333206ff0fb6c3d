# Sourced by the scripts: installs the Debian packages the build needs when
# any is missing.  Needs root (or sudo) only when something must be installed.
corelumeth_packages="cmake g++ clang libclang-rt-dev make pkgconf zlib1g-dev libssl-dev libgtest-dev libbenchmark-dev libboost-dev python3 libgeos-dev libpolyclipping-dev libpcre2-dev csh zbar-tools gzip tar ncompress zip unzip"
# Test only: xmllint checks the example host's SVG pictures, rsvg-convert
# renders them to PNG.
corelumeth_packages="$corelumeth_packages libxml2-utils librsvg2-bin"

corelumeth_install_deps() {
    local missing=""
    for p in $corelumeth_packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}
