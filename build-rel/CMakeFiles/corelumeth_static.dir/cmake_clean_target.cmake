file(REMOVE_RECURSE
  "libcorelumeth_static.a"
)
