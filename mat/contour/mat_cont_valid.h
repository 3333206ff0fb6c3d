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

/*
 * Lists what is wrong with a contour or free-standing polygon:
 *   kind 1  crossings between polygons (first), then per polygon its
 *           self-intersections;
 *   kind 7  narrow edges (narrow_tol > 0; distance tolerance narrow_tol/100);
 *   kind 8  edges shorter than short_len (short_len > 0);
 *   kind 2  an island whose inside probe is not in the contour, kind 3 a
 *           hole whose probe is (a lone hole is always kind 3);
 *   kind 4  a small polygon (small_size > 0): small_type 0 width or height
 *           <= size, 1 both, 2 |area| <= size * size, other types never.
 * stop_first != 0 asks for the first finding only (the placement and size
 * tests of the polygon at hand still run).  `unused` is not read.
 *
 * On success *num_violations holds n and *violation_type, *violation_mark
 * two new tracked arrays (the caller frees them with tov__mem_free) of the
 * kinds and marks in finding order, both null when n is 0.  Statuses: 0;
 * 19001 a bad argument or a cont that is neither contour nor polygon
 * (nothing written); 19002 when the output arrays or the crossing points
 * cannot be allocated; 1001 when the violation list cannot grow; a callee's
 * status traced and passed up.  On any failure *num_violations is 0 and the
 * array outputs are untouched.
 */
TOV_API int mat__cont_validate_control(const mat_cont_struc *cont, int stop_first, int small_size, int small_type,
                                       int narrow_tol, int short_len, int unused, int *num_violations,
                                       int **violation_type, shape **violation_mark);

TOV_END_DECLS

#endif
