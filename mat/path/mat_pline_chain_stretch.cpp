#include "mat/path/mat_pline.h"
int mat_pline_join_stretches(edge_set *, shape *, int, ind_list *, ind_list *) { return 0; }
