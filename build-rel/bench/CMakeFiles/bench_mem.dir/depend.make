# Empty dependencies file for bench_mem.
# This may be replaced when dependencies are built.
