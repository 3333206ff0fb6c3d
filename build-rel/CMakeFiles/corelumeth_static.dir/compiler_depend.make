# Empty compiler generated dependencies file for corelumeth_static.
# This may be replaced when dependencies are built.
