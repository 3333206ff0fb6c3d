/*
 * mat_cop_local_int.h -- steps shared by the two local-difference fast
 * paths (internal).
 */
#ifndef MAT_COP_LOCAL_INT_H
#define MAT_COP_LOCAL_INT_H

#include "mat/boolean/mat_cop.h"

/* The operand mark of entry i of the running call (none past the marks). */
unsigned char mat_cop_local_mark(int i);

/* The common entry conditions: two operands, the second with op 3, the
 * first a CONT operand holding a contour (not a polygon) and not left out. */
bool mat_cop_local_entry(const cont_op *cont_op, int num);

/* *indexed: the contour is in hierarchy order with a hole index;
 * *trailing: it then also has trailing islands. */
int mat_cop_local_indexed(const mat_cont_struc *cont, bool *indexed, bool *trailing);

/* Index cells of a box as the hole index keeps them. */
void mat_cop_local_cells(const limits *lim, int cell[4]);

#endif
