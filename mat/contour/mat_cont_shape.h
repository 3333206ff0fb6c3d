/*
 * mat_cont_shape.h -- polygons and contours of shapes.
 *
 * Every builder allocates its result and stores it through the caller's
 * out-pointer only on success; the caller releases it with mat__cont_free
 * (which takes polygons and contours).  Islands are laid out clockwise
 * (y up); a polygon is described by the start points of its edges, each
 * edge ending where the next starts.
 *
 * Corners and ends are computed in 64 bits (or doubles) and a shape whose
 * polygon would leave the coordinate range [-INT_MAX, INT_MAX] is refused
 * with 19001.
 *
 * Statuses: 0; 19001 a failed argument or internal check (INTERNAL record
 * with the check text); a callee's status traced and passed up.  On every
 * failure what was built is freed and the out-pointer is left untouched.
 *
 * mat__cont_arc keeps a per-thread list of 2 crossing points, built on
 * first use and never released: not re-entrant.
 */
#ifndef MAT_CONT_SHAPE_H
#define MAT_CONT_SHAPE_H

#include <stdbool.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* The area of a shape: LINE, CIRCLE, SQUARE, RECT and ARC through their
 * builders below, CONT as a copy of the contour or polygon it points at;
 * any other type 19001. */
TOV_API int mat__cont_shape(const shape *shp, mat_cont_struc **out);

/* A CONT shape stays; any other is converted by mat__cont_shape and on
 * success becomes a CONT holding the new polygon or contour (owned by the
 * caller through the shape).  On failure the shape is unchanged. */
TOV_API int mat__cont_shape2(shape *shp);

/* Closed free-standing polygon of one clockwise full-circle arc about pc
 * that starts and ends at (pc.x - r, pc.y). */
TOV_API int mat__cont_circle(const mat_circle *circle, mat_cont_struc **poly_p);

/* Four segments from (x - r, y - r), (x - r, y + r), (x + r, y + r),
 * (x + r, y - r) about pc = (x, y); not reversed (a negative r gives a
 * hole). */
TOV_API int mat__cont_square(const mat_square *square, mat_cont_struc **poly_p);

/* Four segments from (x, y), (x, y + h), (x + w, y + h), (x + w, y) with
 * (x, y) = pll; not reversed (one negative size gives a hole). */
TOV_API int mat__cont_rect(const mat_rect *rect, mat_cont_struc **poly_p);

/* The area a stroke sweeps: square cap, the rectangle (axis-parallel or
 * zero-length) or the rotated rectangle of mat__trans_sqr_line_shape; round
 * cap, a circle of the half width about a point axis, else the two sides
 * and the two half-circle ends, starting at the left point of the start. */
TOV_API int mat__cont_line(const mat_line *line, mat_cont_struc **poly_p);

/* The area a stroked arc sweeps: a ring (ends coinciding, or within 500
 * units with a sweep above half a turn) as an outer island and an inner
 * hole (or a disc); the round-capped line between ends within 500 units;
 * with overlapping round caps one outer polygon and an optional hole; else
 * one polygon of start cap, outer arc, end cap and inner arc (flat ends for
 * square caps, a pie slice when a square-capped stroke covers its centre).
 * A result of two polygons is a contour (is_inh clear). */
TOV_API int mat__cont_arc(const mat_arc *arc, mat_cont_struc **out);

/* Closed island polygon through the points (at least 3, else 19001
 * "npoints >= 3"); a point equal to the one before it (the last point
 * before the first) adds no edge; reversed when it closes as a hole.  With
 * shrink the polygon is offset inward by 10 units into a contour.  All
 * points equal: the polygon service's status for closing without edges. */
TOV_API int mat__cont_create_simple(const point *points, int npoints, bool shrink, mat_cont_struc **out);

/* Rectangle polygon of a box, its first edge starting at (x_max, y_min). */
TOV_API int mat__cont_limits2poly(int x_min, int y_min, int x_max, int y_max, mat_cont_struc **out);

/* Internal: rounded rectangle of width w and height h centred at pc with
 * corner radius r (arcs from r 100 on, chamfers below).  Stores null first;
 * w < 2r or h < 2r leaves it null with status 0. */
int mat_cont_round_rect_poly(const point *pc, int w, int h, int r, mat_cont_struc **out);

TOV_END_DECLS

#endif
