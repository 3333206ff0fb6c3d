CMakeFiles/corelumeth_obj.dir/tov/tov_cfg.cpp.o: \
 /work/main/tov/tov_cfg.cpp /usr/include/stdc-predef.h \
 /work/main/tov/tov_cfg.h /work/main/tov/tov_api.h
