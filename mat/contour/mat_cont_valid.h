/*
 * mat_cont_valid.h -- the violation list of the contour validation.
 *
 * Each finding of the validation is a violation: a kind and a mark shape (a
 * POINT, or a RECT of a polygon's box) that the host can draw.  The polygon
 * edge checks append to the same list.
 */
#ifndef MAT_CONT_VALID_H
#define MAT_CONT_VALID_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_CONT_VIOL_CROSSING 1
#define MAT_CONT_VIOL_ISLAND_OUTSIDE 2
#define MAT_CONT_VIOL_HOLE_INSIDE 3
#define MAT_CONT_VIOL_SMALL 4
#define MAT_CONT_VIOL_NARROW_EDGE 7
#define MAT_CONT_VIOL_SHORT_EDGE 8

typedef struct mat_cont_violation {
    int type;   /* kind */
    shape mark; /* MAT_SHAPE_POINT or MAT_SHAPE_RECT */
} mat_cont_violation;

/* Starts all zero; owned by the validation call that fills it. */
typedef struct mat_cont_violation_list {
    mat_cont_violation *item;
    int num;
    int n_alloc;
} mat_cont_violation_list;

/* Appends {kind, POINT at p}.  The item array grows (when num + 1 >=
 * n_alloc) by twice its size clamped to 1 .. 1,000,000 entries.  19001 bad
 * pointers; 1001 when the array cannot grow (the list unchanged). */
int mat__cont_push_violation(mat_cont_violation_list *list, int kind, const point *p);

TOV_END_DECLS

#endif
