#!/usr/bin/env bash
# Installs the built library into a scratch prefix, then builds and runs a
# small C host against the installed tree twice: through find_package and
# through pkg-config.  Every installed header must also compile on its own
# as C.  Usage: run.sh <build dir> <source of this folder> <scratch dir>
set -euo pipefail
build="$1"; here="$2"; scratch="$3"
rm -rf "$scratch"; mkdir -p "$scratch"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

inc="$prefix/include/corelumeth"
[ -f "$inc/tov/tov_api.h" ] && [ -f "$inc/mat/mat_types.h" ] || { echo "public headers missing"; exit 1; }
# Internal and test-only headers stay behind.
for h in tov/tov_assert.h mat/contour/mat_cont_build.h port/port_heap.h; do
    [ ! -e "$inc/$h" ] || { echo "internal header installed: $h"; exit 1; }
done
while IFS= read -r h; do
    printf '#include "%s"\n' "${h#"$inc"/}" > "$scratch/one.c"
    cc -std=c11 -Wall -Wextra -Werror -fsyntax-only -I"$inc" "$scratch/one.c" \
        || { echo "installed header does not compile as C: $h"; exit 1; }
done < <(find "$inc" -name '*.h' | sort)

lib=$(find "$prefix" -name 'libcorelumeth.so.*.*.*' | head -1)
soname=$(objdump -p "$lib" | awk '/SONAME/{print $2}')
[ "$soname" = "libcorelumeth.so.1" ] || { echo "unexpected soname: $soname"; exit 1; }
libdir=$(dirname "$lib")

echo "== find_package"
cmake -S "$here" -B "$scratch/cm" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cm" >/dev/null
LD_LIBRARY_PATH="$libdir" "$scratch/cm/consumer"

echo "== pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c11 -o "$scratch/pc_consumer" "$here/consumer.c" $(pkg-config --cflags --libs corelumeth)
LD_LIBRARY_PATH="$libdir" "$scratch/pc_consumer"
