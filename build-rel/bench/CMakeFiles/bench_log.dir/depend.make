# Empty dependencies file for bench_log.
# This may be replaced when dependencies are built.
