file(REMOVE_RECURSE
  "libcorelumeth.pdb"
  "libcorelumeth.so"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/corelumeth.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
