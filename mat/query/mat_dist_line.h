/*
 * mat_dist_line.h -- distances of stroked lines (a segment drawn with a pen
 * of half width r and round or square ends) against points, segments,
 * zero-width arcs, circles, squares, rectangles and other strokes, a square
 * against a zero-width arc, and the touch tests of strokes
 * (module-internal).
 *
 * Every distance routine checks its pointers and shape data, clears
 * intersect and inclusion, then looks for an exact intersection of the two
 * shapes (unless dist_mode is DIST_MODE_NON_INT): a point found ends the
 * call with dist 0, both nearest points on it and intersect 1.  A stroke
 * with square ends is then measured through the area its pen covers: the
 * rectangle of an axis-parallel (or point) axis, else a polygon of the
 * rotated rectangle, which the routine frees on every exit.  Round ends are
 * measured with closed forms on the axis.
 *
 * Outputs are named after their shapes (p_on_line, p_on_circle ...);
 * inclusion follows the order of the shapes in the routine's name (1: the
 * first inside the second, -1: the reverse).  dist is negative when one
 * lies inside the other, and then minus the gap between the boundaries.
 *
 * The routines use the module's first and second work outlines and its
 * intersection list as scratch.
 *
 * Statuses: 0; 15001 a failed pointer or consistency check; 15002 an axis
 * kind outside 0..3; 15003 a rectangle of negative size or a square or
 * circle of negative radius; 18001 a pen shape that is neither a rectangle
 * nor a polygon, or a rectangle lying across the stroke's boundary; a
 * callee's status traced and passed up.  After a failure the outputs are
 * as far as the routine got.
 */
#ifndef MAT_DIST_LINE_H
#define MAT_DIST_LINE_H

#include "mat/mat_types.h"
#include "mat/query/mat_dist.h"

TOV_BEGIN_DECLS

/* A point against a stroke: mat_dist->ps = the point; pe, dist and
 * inclusion (the point inside the stroke: 1), or in DIST_MODE_INT_ONLY for
 * a round-capped stroke with an axis only intersect. */
int mat_dist_pt2line(const point *point, const mat_line *line, int dist_mode, mat_dist *mat_dist_p);
int mat_dist_seg2line(const mat_seg *seg, const mat_line *line, int dist_mode, struct point *p_on_seg,
                      struct point *p_on_line, int *dist, int *intersect, int *inclusion);
int mat_dist_line2circle(const mat_line *line, const mat_circle *circle, int dist_mode, struct point *p_on_line,
                         struct point *p_on_circle, int *dist, int *intersect, int *inclusion);
int mat_dist_line2rect(const mat_line *line, const mat_rect *rect, int dist_mode, struct point *p_on_line,
                       struct point *p_on_rect, int *dist, int *intersect, int *inclusion);
/* The square first, the inclusion in the order (line, square). */
int mat_dist_line2square(const mat_square *square, const mat_line *line, int dist_mode, struct point *p_on_line,
                         struct point *p_on_square, int *dist, int *intersect, int *inclusion);
int mat_dist_line2curve(const mat_line *line, const mat_curve *curve, struct point *p_on_line,
                        struct point *p_on_curve, int *dist, int *intersect, int *inclusion);
int mat_dist_line2line(const mat_line *line1, const mat_line *line2, int dist_mode, struct point *p_on_line1,
                       struct point *p_on_line2, int *dist, int *intersect, int *inclusion);
int mat_dist_square2curve(const mat_square *square, const mat_curve *curve, struct point *p_on_square,
                          struct point *p_on_curve, int *dist, int *intersect, int *inclusion);

/* ---- touch tests: 1 when the shapes overlap or touch ---- */

int mat_dist_seg2square_touch(const mat_seg *seg, const mat_square *square, int *touch);
int mat_dist_seg2line_touch(const mat_seg *seg, const mat_line *line, int *touch);
int mat_dist_rect2line_touch(const mat_rect *rect, const mat_line *line, int *touch_p);
int mat_dist_line2square_touch(const mat_line *line, const mat_square *square, int *touch);
int mat_dist_line2line_touch(const mat_line *line1, const mat_line *line2, int *touch);

TOV_END_DECLS

#endif
