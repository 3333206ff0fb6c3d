/*
 * mat_dist_arc.h -- distances of stroked arcs (a zero-width arc drawn with a
 * round pen of half width r) against strokes, rectangles, squares,
 * zero-width arcs, other stroked arcs and circles (module-internal).
 *
 * Every routine checks its pointers and shape data, clears intersect and
 * inclusion, then looks for an exact intersection of the two shapes: a
 * point found ends the call with dist 0, both nearest points on it and
 * intersect 1.  Otherwise the distance between the arc's axis and the
 * other shape decides whether they lie apart, one inside the other or
 * touch; whole strokes are compared through their outlines or the ring
 * contour of the arc.
 *
 * Outputs are named after their shapes; inclusion follows the order of the
 * shapes in the routine's name (1: the first inside the second, -1: the
 * reverse); dist is negative when one lies inside the other.
 *
 * The routines use the module's two work outlines, its intersection list
 * and its ring buffer as scratch.
 *
 * Statuses: 0; 15001 a failed pointer or consistency check; 15003 a
 * rectangle of negative size or a square or circle of negative radius;
 * 18001 a pen shape of a square cap that is neither a rectangle nor a
 * polygon; a callee's status traced and passed up.
 */
#ifndef MAT_DIST_ARC_H
#define MAT_DIST_ARC_H

#include "mat/mat_types.h"
#include "mat/query/mat_dist.h"

TOV_BEGIN_DECLS

int mat_dist_line2arc(const mat_line *line, const mat_arc *arc, struct point *p_on_line, struct point *p_on_arc,
                      int *dist, int *intersect, int *inclusion);
int mat_dist_rect2arc(const mat_rect *rect, const mat_arc *arc, struct point *p_on_rect, struct point *p_on_arc,
                      int *dist, int *intersect, int *inclusion);
int mat_dist_square2arc(const mat_square *square, const mat_arc *arc, struct point *p_on_square,
                        struct point *p_on_arc, int *dist, int *intersect, int *inclusion);
int mat_dist_arc2curve(const mat_arc *arc, const mat_curve *curve, struct point *p_on_arc, struct point *p_on_curve,
                       int *dist, int *intersect, int *inclusion);
int mat_dist_arc2arc(const mat_arc *arc1, const mat_arc *arc2, struct point *p_on_arc1, struct point *p_on_arc2,
                     int *dist, int *intersect, int *inclusion);
int mat_dist_arc2circle(const mat_arc *arc, const mat_circle *circle, struct point *p_on_arc,
                        struct point *p_on_circle, int *dist, int *intersect, int *inclusion);

TOV_END_DECLS

#endif
