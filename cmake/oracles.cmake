# Independent libraries that tests and benchmarks compare the kernel with:
# GEOS (C API), Clipper 1 and PCRE2.  Boost is header-only.  The library
# itself never links them.
if(NOT TARGET corelumeth_oracles)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CORELUMETH_ORACLES REQUIRED IMPORTED_TARGET geos polyclipping libpcre2-8)
  add_library(corelumeth_oracles INTERFACE)
  target_link_libraries(corelumeth_oracles INTERFACE PkgConfig::CORELUMETH_ORACLES)
endif()
