file(REMOVE_RECURSE
  "libcorelumeth_static.a"
  "libcorelumeth_static.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/corelumeth_static.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
