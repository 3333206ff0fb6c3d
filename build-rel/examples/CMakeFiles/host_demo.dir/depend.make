# Empty dependencies file for host_demo.
# This may be replaced when dependencies are built.
