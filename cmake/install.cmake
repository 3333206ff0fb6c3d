# Installing: the shared library with its soname, the public headers under
# include/corelumeth/ in their folders, a CMake package giving the target
# corelumeth::corelumeth, and corelumeth.pc for pkg-config.
#
# A header is public when it declares exported functions (TOV_API) or is one
# of the two headers every public header stands on; module-internal and
# test-only headers stay behind.
include(CMakePackageConfigHelpers)

file(GLOB_RECURSE all_headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tov/*.h ${CMAKE_SOURCE_DIR}/pim/*.h ${CMAKE_SOURCE_DIR}/mat/*.h)
set(public_headers tov/tov_api.h mat/mat_types.h)
foreach(h ${all_headers})
  file(STRINGS ${CMAKE_SOURCE_DIR}/${h} exported REGEX "TOV_API [a-z]" LIMIT_COUNT 1)
  if(exported)
    list(APPEND public_headers ${h})
  endif()
endforeach()
list(REMOVE_DUPLICATES public_headers)
list(SORT public_headers)
set(CORELUMETH_PUBLIC_HEADERS ${public_headers} CACHE INTERNAL "installed headers")

foreach(h ${public_headers})
  get_filename_component(dir ${h} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${h}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corelumeth/${dir})
endforeach()

install(TARGETS corelumeth EXPORT corelumethTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        NAMELINK_COMPONENT Development)
install(EXPORT corelumethTargets NAMESPACE corelumeth::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/corelumeth)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/corelumethConfig.cmake.in
  ${CMAKE_BINARY_DIR}/corelumethConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/corelumeth)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/corelumethConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/corelumethConfig.cmake
              ${CMAKE_BINARY_DIR}/corelumethConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/corelumeth)

# The .pc file finds its prefix from where it lies, so the tree can be
# installed with --prefix or DESTDIR and moved afterwards.
file(RELATIVE_PATH pc_to_prefix
     /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/corelumeth.pc.in
               ${CMAKE_BINARY_DIR}/corelumeth.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/corelumeth.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
