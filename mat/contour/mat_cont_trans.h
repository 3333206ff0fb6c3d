/*
 * mat_cont_trans.h -- moving a whole contour or free-standing polygon:
 * placement transforms, scaling about a point, rotation about a point.
 *
 * Islands stay clockwise and holes counter-clockwise (a mirror reverses
 * every polygon back).  Polygon boxes and tops are recomputed from the
 * moved edges and the contour's box becomes their union.  A contour that
 * carries a hole index has it refilled under the same id with the moved
 * boxes of the holes it held.
 *
 * Statuses: 0; 19001 a failed argument or internal check (INTERNAL record
 * with the check text); 19002 out of memory; a callee's status (20001 of
 * the polygon edits, the hierarchy's statuses) traced and passed up.  A
 * transform or rotation that fails part way leaves the records already
 * moved as they are.
 */
#ifndef MAT_CONT_TRANS_H
#define MAT_CONT_TRANS_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* mat__cont_trans2(cont, tr, 0). */
TOV_API int mat__cont_trans(mat_cont_struc *cont, const trans *tr);

/* Maps every point of a contour or polygon in place: alt_convention 0 the
 * placement mapping (origin, turn, mirror, offset), else the second
 * convention (mirror, turn, offset; no origin).  A mirror toggles every
 * arc's direction and reverses every polygon (is_island kept).  A null
 * transform does nothing.  19001 for a record kind above 5. */
TOV_API int mat__cont_trans2(mat_cont_struc *cont, const trans *tr, char alt_convention);

/* Scales *cont_p about (xc, yc).  A change below 5080 units on the larger
 * axis only moves the contour (its box centre goes where the scale puts
 * it); a polygon is scaled in place; a contour of islands only has each
 * island scaled in place; any other contour is rebuilt island by island
 * into a new contour (is_inh clear, each island followed by its holes)
 * that replaces *cont_p (the old one freed).  A non-uniform scale with a
 * factor below 0.94 is refused for a contour (19001 "go_on"); factors must
 * be above 0 (20001).  On a failure *cont_p keeps its contour. */
TOV_API int mat__cont_scale(mat_cont_struc **cont_p, double scale_x, double scale_y, int xc, int yc);

/* Rotates in place about pc, clockwise for a positive sine (y up).  19001
 * when |sin^2 + cos^2 - 1| is not below 1e-6, nothing changed. */
TOV_API int mat__cont_rotate(mat_cont_struc *cont, const point *pc, double sin_fi, double cos_fi);

/* mat__cont_rotate by an angle in radians. */
TOV_API int mat__cont_rotate_fi(mat_cont_struc *cont, const point *pc, double angle);

TOV_END_DECLS

#endif
