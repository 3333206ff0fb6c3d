file(REMOVE_RECURSE
  "CMakeFiles/corelumeth_obj.dir/port/port_heap.cpp.o"
  "CMakeFiles/corelumeth_obj.dir/port/port_heap.cpp.o.d"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_cfg.cpp.o"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_cfg.cpp.o.d"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_err.cpp.o"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_err.cpp.o.d"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_log.cpp.o"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_log.cpp.o.d"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_mem.cpp.o"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_mem.cpp.o.d"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_nls.cpp.o"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_nls.cpp.o.d"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_unix.cpp.o"
  "CMakeFiles/corelumeth_obj.dir/tov/tov_unix.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/corelumeth_obj.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
