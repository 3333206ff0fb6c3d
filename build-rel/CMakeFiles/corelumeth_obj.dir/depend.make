# Empty dependencies file for corelumeth_obj.
# This may be replaced when dependencies are built.
