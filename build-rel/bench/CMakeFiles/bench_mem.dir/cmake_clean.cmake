file(REMOVE_RECURSE
  "CMakeFiles/bench_mem.dir/bench_mem.cpp.o"
  "CMakeFiles/bench_mem.dir/bench_mem.cpp.o.d"
  "bench_mem"
  "bench_mem.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/bench_mem.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
