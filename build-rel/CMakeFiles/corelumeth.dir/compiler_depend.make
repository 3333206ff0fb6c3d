# Empty compiler generated dependencies file for corelumeth.
# This may be replaced when dependencies are built.
