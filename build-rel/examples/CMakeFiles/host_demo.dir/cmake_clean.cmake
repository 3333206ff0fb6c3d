file(REMOVE_RECURSE
  "CMakeFiles/host_demo.dir/host_demo.c.o"
  "CMakeFiles/host_demo.dir/host_demo.c.o.d"
  "host_demo"
  "host_demo.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang C)
  include(CMakeFiles/host_demo.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
