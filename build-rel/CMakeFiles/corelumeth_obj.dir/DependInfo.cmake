
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/port/port_heap.cpp" "CMakeFiles/corelumeth_obj.dir/port/port_heap.cpp.o" "gcc" "CMakeFiles/corelumeth_obj.dir/port/port_heap.cpp.o.d"
  "/work/main/tov/tov_cfg.cpp" "CMakeFiles/corelumeth_obj.dir/tov/tov_cfg.cpp.o" "gcc" "CMakeFiles/corelumeth_obj.dir/tov/tov_cfg.cpp.o.d"
  "/work/main/tov/tov_err.cpp" "CMakeFiles/corelumeth_obj.dir/tov/tov_err.cpp.o" "gcc" "CMakeFiles/corelumeth_obj.dir/tov/tov_err.cpp.o.d"
  "/work/main/tov/tov_log.cpp" "CMakeFiles/corelumeth_obj.dir/tov/tov_log.cpp.o" "gcc" "CMakeFiles/corelumeth_obj.dir/tov/tov_log.cpp.o.d"
  "/work/main/tov/tov_mem.cpp" "CMakeFiles/corelumeth_obj.dir/tov/tov_mem.cpp.o" "gcc" "CMakeFiles/corelumeth_obj.dir/tov/tov_mem.cpp.o.d"
  "/work/main/tov/tov_nls.cpp" "CMakeFiles/corelumeth_obj.dir/tov/tov_nls.cpp.o" "gcc" "CMakeFiles/corelumeth_obj.dir/tov/tov_nls.cpp.o.d"
  "/work/main/tov/tov_unix.cpp" "CMakeFiles/corelumeth_obj.dir/tov/tov_unix.cpp.o" "gcc" "CMakeFiles/corelumeth_obj.dir/tov/tov_unix.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
