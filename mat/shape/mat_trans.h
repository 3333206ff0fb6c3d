/*
 * mat_trans.h -- bounding boxes, placement transforms and arc forms.
 *
 * The module computes the boxes of shapes and edges, maps points, boxes and
 * shapes through a placement transform (origin, quarter or free turn, mirror,
 * offset), and converts arcs between their point form (ps, pe, pc, cw) and
 * their polar form (diameter, start angle, signed sweep).
 *
 * Statuses: 0 success; MAT_TRANS_ERR_ARG (18001) for every failed argument or
 * internal check, after one INTERNAL record naming the failed check; a
 * callee's status is traced with status_check and returned unchanged.
 * MAT_TRANS_ERR_QUAD (20001) is the piece limit of the quadrant split.
 *
 * Pointers are valid when above 1000.  A null transform means the identity
 * for every mapping.  Coordinates leave doubles rounded half away from zero
 * (mat_round), except that a free-angle rotation through a transform truncates
 * toward zero and integer halvings truncate toward zero.
 *
 * Work state kept per thread (so threads on their own shapes share
 * nothing): the one-entry polar-form cache of
 * mat__trans_curve_representation, the sampling buffer of
 * mat__trans_break_arc_stat and the crossing lists of the two centre moves.
 */
#ifndef MAT_TRANS_H
#define MAT_TRANS_H

#include <stdbool.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_TRANS_ERR_ARG 18001
#define MAT_TRANS_ERR_OUTLINE 18002
#define MAT_TRANS_ERR_QUAD 20001

/* Room of the static sampler: 721 segments, 722 points. */
#define MAT_TRANS_BREAK_ARC_MAX_SEGMENTS 721
/* Pieces the quadrant split may produce; callers size their arrays for it. */
#define MAT_TRANS_SPLIT_MAX_PIECES 5

/* ======================================================================
 * Boxes
 * ====================================================================== */

/* Box of the two ends of a segment. */
TOV_API int mat__trans_seg_limits(const mat_seg *seg, limits *lim);
/* Box of the two ends of a double segment. */
TOV_API int mat__trans_dseg_limits(const dseg *seg, dlimits *lim);
/* Exact box of a double arc.  r >= 0 is taken as the radius; r < 0 makes
 * the function compute it from the ends (exact when an end is axis-aligned
 * with the centre).  ps == pe is a full circle. */
TOV_API int mat__trans_dcurve_limits(const dcurve *curve, double r, dlimits *lim);
/* Exact box of an integer arc (extremes rounded half away from zero). */
TOV_API int mat__trans_curve_limits(const mat_curve *curve, limits *lim);
/* Box of a SEG or CURVE contour record; any other record kind: 18001. */
TOV_API int mat__trans_edge_limits(const mat_cont_struc *edge, limits *lim);
/* Box of a shape of any kind but NULL (18001).  A diagonal square-cap LINE
 * takes the box of its rotated rectangle; a CONT the box of its limits
 * record. */
TOV_API int mat__trans_shape_limits(const shape *shape, limits *lim);
/* Grows *lim by the box of every shape.  n <= 0 returns 0 at once, before
 * any argument check, leaving *lim as it was.  *lim is not reset first. */
TOV_API int mat__trans_shapes_limits(const shape *shapes, int n, limits *lim);
/* lim2 becomes the union of lim2 and lim1. */
TOV_API int mat__trans_expand_limits(const limits *lim1, limits *lim2);
/* lim grows to include the point. */
TOV_API int mat__trans_expand_limits_p(limits *lim, const point *pt);
/* x_min -= dx, y_min -= dy, x_max += dx, y_max += dy (no emptiness test). */
TOV_API int mat__trans_expand_limits_d(limits *lim, int dx, int dy);
/* lim grows by the box of the shape. */
TOV_API int mat__trans_expand_limits_s(limits *lim, const shape *shape);
/* RECT shape with corner (x_min, y_min), w = x_max - x_min, h = y_max - y_min. */
TOV_API int mat__trans_limits2rect(const limits *lim, shape *shape);
/* Centre of a shape: the point or centre of POINT, CIRCLE, SQUARE; the chord
 * midpoint of SEG, CURVE, LINE, ARC; the middle of a RECT; the middle of the
 * box of any other kind.  Halvings truncate toward zero. */
TOV_API int mat__trans_shape_center(const shape *shape, point *center);

/* ======================================================================
 * Placement transforms
 *
 * Local to world: subtract the origin, turn clockwise (y up) by `angle`
 * quarter turns or by the free angle (doubles truncated toward zero),
 * negate x when `mirror` is nonzero, add the offset.  An angle outside
 * -1..3 writes the INTERNAL record "trans->angle & 0" and leaves the point
 * as it was.
 * ====================================================================== */

/* Maps (x, y) from local to world in place; always returns 0. */
TOV_API int mat__trans_local2world(int *x, int *y, const trans *tr);
/* The same on a point record; always returns 0. */
TOV_API int mat__trans_local2world_p(point *pt, const trans *tr);
/* Inverse of mat__trans_local2world (exact for quarter turns). */
TOV_API void mat__trans_world2local(int *x, int *y, const trans *tr);
TOV_API void mat__trans_world2local_p(point *pt, const trans *tr);
/* Second convention, used for contours on request: negate x when mirrored,
 * then turn, no origin, then add the offset. */
TOV_API void mat__trans_356_local2world(int *x, int *y, const trans *tr);
TOV_API void mat__trans_356_local2world_p(point *pt, const trans *tr);
/* Box of the mapped box; an empty box (x_min == INT_MAX) or a null
 * transform leaves it alone. */
TOV_API void mat__trans_limits_local2world(limits *lim, const trans *tr);
/* Box of the inversely mapped box. */
TOV_API void mat__trans_limits_world2local(limits *lim, const trans *tr);
/* Moves the box so that its centre follows the transform; the half sizes
 * (truncated) are kept, width and height are not exchanged. */
TOV_API void mat__trans_limits_local2world_by_center(limits *lim, const trans *tr);

/* Sets `angle` from degrees: a quarter turn when within tol degrees of one
 * (doubles left as they were), else -1 with rad, sin_fi, cos_fi. */
TOV_API void mat__trans_set_angle2(trans *tr, double degrees, double tol);
/* mat__trans_set_angle2 with tolerance 0.1; the angle is negated when the
 * transform mirrors, so `mirror` must be set first. */
TOV_API void mat__trans_set_angle(trans *tr, double degrees);
/* The angle brought into [0, 360). */
TOV_API double mat__trans_mod_rot(double degrees);
/* mat__trans_mod_rot(360 - degrees). */
TOV_API double mat__trans_rev_rot(double degrees);
/* out becomes the inverse of tr (its flag cleared). */
TOV_API void mat__trans_reverse(const trans *tr, trans *out);
/* t1 becomes the composite applying t1 first and t second (mirror
 * normalised to 0/1).  A null t does nothing. */
TOV_API void mat__trans_add(trans *t1, const trans *t);
/* t1 becomes the composite applying t1 first and the inverse of t second;
 * a null t does nothing. */
TOV_API void mat__trans_sub(trans *t1, const trans *t);
/* Composes quarter turns with mirrors: a1 = (a1 -/+ a2) mod 4 (minus when
 * *m1 is nonzero), then m1 ^= m2.  Angles outside 0..3: INTERNAL record,
 * nothing changes. */
TOV_API void mat__trans_add_ang_mirror(int *ang1_p, int *mirror1_p, int ang2, int mirror2);

/* pt turned clockwise about center by (sin_fi, cos_fi), rounded into *out.
 * 18001 when sin^2 + cos^2 is not 1 within 1e-6 (checked first), for a bad
 * pointer, or when the result leaves the int range. */
TOV_API int mat__trans_rotate_point(const point *pt, const point *center, double sin_fi,
                                    double cos_fi, point *out);
/* Both ends turned; out may be seg. */
TOV_API int mat__trans_rotate_seg(const mat_seg *seg, const point *center, double sin_fi,
                                  double cos_fi, mat_seg *out);
/* ps, pe, pc turned, flags copied; out may be curve. */
int mat_trans_rotate_curve(const mat_curve *curve, const point *center, double sin_fi,
                           double cos_fi, mat_curve *out);
/* Direction of p1 -> p2 as a clockwise angle from +y: sin = dx/len,
 * cos = dy/len, or sin 0, cos 1 for a vector shorter than 1e-6. */
TOV_API int mat__trans_get_params(double *sin_p, double *cos_p, double *len_p, double x1,
                                  double y1, double x2, double y2);
/* (x, y) turned clockwise about (xc, yc) in doubles, not rounded. */
TOV_API int mat__trans_coord_back(double *x, double *y, double xc, double yc, double sin_fi,
                                  double cos_fi);

/* Maps any shape, keeping its kind where the kind survives (a mirror
 * toggles cw of CURVE and ARC); SQUARE, RECT, CONT and other kinds go
 * through mat__trans_shape3. */
TOV_API int mat__trans_shape2(shape *shape, const trans *tr);
/* Maps a surface shape: CIRCLE stays; SQUARE and RECT stay under a quarter
 * turn; LINE, ARC, CONT and free-angle SQUARE/RECT become a new CONT owned
 * by the shape: the shape's area as a contour (a copy for a CONT) mapped by
 * the transform, or an empty contour for a shape without area (the old
 * contour of a CONT input is not freed; on a failure the shape stays).  POINT,
 * SEG, CURVE, POLY, NULL: 18001. */
TOV_API int mat__trans_shape(shape *shape, const trans *tr);
/* mat__trans_shape, then frees the contour a CONT input held. */
TOV_API int mat__trans_shape3(shape *shape, const trans *tr);

/* ======================================================================
 * Arc forms
 *
 * Polar form: w = diameter (2 |ps - pc|), ang = atan2 of ps - pc in
 * (-pi, pi], sweep = signed angle from ps to pe, counter-clockwise positive
 * (y up), +-2pi for a full circle.  Degenerate arcs (an end on the centre)
 * have w = ang = sweep = 0.  mode 0 derives the polar form, mode 1 rebuilds
 * ps, pe (rounded) and cw from the centre and the polar form; any other
 * mode: 18001.
 * ====================================================================== */

/* Integer arc; mode 0 is served from a one-entry cache keyed by the whole
 * payload.  Mode 1 neither reads nor writes the cache. */
TOV_API int mat__trans_curve_representation(int mode, mat_curve *curve, double *w, double *ang,
                                            double *sweep);
/* The same on the curve fields at the head of a stroked arc. */
TOV_API int mat__trans_arc_representation(int mode, mat_arc *arc, double *w, double *ang,
                                          double *sweep);
/* Double arc; mode 1 writes whole-unit ends. */
TOV_API int mat__trans_dcurve_representation(int mode, dcurve *curve, double *w, double *ang,
                                             double *sweep);
/* Moves the centre so that both ends are equidistant from it; *r gets the
 * radius.  18001 when the ends cannot be made to agree within 1e-5; the arc
 * is then left as it was. */
TOV_API int mat__trans_dcurve_round(dcurve *curve, double *r);
/* The same, moving the centre to the foot of its perpendicular on the chord
 * bisector. */
TOV_API int mat__trans_dcurve_recenter_axis(dcurve *curve, double *r);
/* Centre of the circle through three points; always 0 (undefined for
 * collinear points). */
TOV_API int mat__trans_dcurve_points2center(const dpt *p1, const dpt *p2, const dpt *p3,
                                            dpt *center);
/* Splits an arc at the quadrant boundaries into at most
 * MAT_TRANS_SPLIT_MAX_PIECES dshapes (curves, or segments for pieces of
 * no sweep); a full circle gives 4 quarter arcs.  shapes must hold 5. */
TOV_API int mat__trans_dcurve_split_quadrants(const dcurve *curve, dshape *shapes, int *n_shapes);
/* Samples the elliptic arc about (xc, yc) of the given width and height
 * from `start` over `sweep` degrees, one point per chord angle, the last
 * point exactly at the end.  *p gets a new array (caller frees it with
 * TOV_FREE) and *npoints the count of doubles (2 per point); with a null p
 * only the count is computed. */
TOV_API int mat__trans_break_arc(double xc, double yc, double width, double height, double start,
                                 double sweep, double chord_angle, double **p, int *npoints);
/* The same into the module's buffer (at most 721 segments); *p points into
 * it and is valid until the next call. */
TOV_API int mat__trans_break_arc_stat(double xc, double yc, double width, double height,
                                      double start, double sweep, double chord_angle, double **p,
                                      int *npoints);
/* Splits a full-circle ARC shape into an upper and a lower clockwise half;
 * any other input leaves both outputs zeroed.  0 or 18001. */
TOV_API int mat__trans_break_circle(const shape *arc, shape *half1, shape *half2);
/* *tangent = the line of the segment touches the circle (| r - dist | <
 * 0.999999). */
int mat_trans_dseg_dcircle_tangent(const dseg *seg, const dcircle *dcircle, bool *tangent);
/* Tangent point of a SEG and a CURVE contour record: *pt is the foot of the
 * arc's centre on the segment (INT_MAX, INT_MAX when not tangent) and
 * *tangent is true when the foot lies on the segment and in the arc.  A
 * failing projection's status (23001) is passed on unchanged. */
TOV_API int mat__trans_seg_curve_tangent_point(const mat_cont_struc *seg,
                                               const mat_cont_struc *curve, point *pt,
                                               bool *tangent);

/* ======================================================================
 * Outlines
 *
 * An outline is the list of simple pieces (POINT, SEG, CURVE, CIRCLE) that
 * bounds one feature shape, with the feature's box; the intersection and
 * distance operations work on these pieces only.  An outline may start all
 * zero; an append that finds it full grows the array by
 * MAT_TRANS_OUTLINE_GROW pieces (when that fails the old array is freed,
 * the outline is left empty and 18001 is returned).  Every builder first
 * sets num to 0 and keeps the array, so one outline serves call after
 * call; the holder releases `s` with TOV_FREE.  After a failure an outline
 * holds the pieces appended so far.
 *
 * Work state kept per thread: the move record of mat__trans_sqr_line_shape
 * and the two crossing lists of the stroked-arc outlines.
 * ====================================================================== */

#define MAT_TRANS_OUTLINE_GROW 50

typedef struct outline {
    int num;     /* pieces held */
    int n_alloc; /* room */
    shape *s;    /* pieces: MAT_SHAPE_POINT, SEG, CURVE or CIRCLE */
    limits lim;  /* box of the feature (not of the pieces) */
} outline;

/* The same in doubles: pieces of kind 1, 2, 4, 16 (dpt, dseg, dcurve,
 * dcircle). */
typedef struct doutline {
    int num;
    int n_alloc;
    dshape *s;
    limits lim;
} doutline;

/* Room for ns > 0 pieces, num 0 (a new array; an array the outline held is
 * not released).  18001 for a bad pointer, ns <= 0 or no memory. */
TOV_API int mat__trans_outline_alloc(outline *outline, int ns);
/* Appends one piece: the payload (point, mat_seg, mat_curve with its flags,
 * mat_circle) of kind 1, 2, 4 or 16; any other kind 18002. */
int mat_trans_outline_add(outline *outline, const void *payload, int kind);
/* The same with the double payloads dpt, dseg, dcurve, dcircle. */
int mat_trans_doutline_add(doutline *doutline, const void *payload, int kind);
/* Appends every piece of the outline converted to doubles (the box is not
 * copied); a piece of another kind: 18002. */
int mat_trans_outline2doutline(doutline *doutline, const outline *outline);

/* One piece, the shape itself; the box is the shape's box.  A negative
 * radius: 18001. */
TOV_API int mat__trans_point_outline(const point *pt, outline *outline);
TOV_API int mat__trans_seg_outline(const mat_seg *seg, outline *outline);
TOV_API int mat__trans_circle_outline(const mat_circle *circle, outline *outline);
TOV_API int mat__trans_curve_outline(const mat_curve *curve, outline *outline);
/* Four SEG sides: left (up), top (right), right (down), then the bottom
 * from the lower-left to the lower-right corner.  Negative sizes: 18001. */
TOV_API int mat__trans_square_outline(const mat_square *square, outline *outline);
TOV_API int mat__trans_rect_outline(const mat_rect *rect, outline *outline);
/* Outline of a stroke: no width gives its axis; a square cap the sides of
 * its rectangle (axis-parallel) or rotated rectangle; a round cap two sides
 * and two half-circle caps (one CIRCLE for a point axis).  18002 for an
 * unknown axis kind. */
TOV_API int mat__trans_line_outline(const mat_line *line, outline *outline);
/* The area a square-cap stroke covers: a RECT for an axis-parallel (or
 * zero-length) stroke, else a CONT holding a new closed island polygon of
 * the rotated rectangle, which the caller frees with mat__cont_free.
 * 18001 when the cap is not square. */
TOV_API int mat__trans_sqr_line_shape(const mat_line *line, shape *shape);
/* The hexagon an axis-parallel square pen sweeps along a diagonal stroke,
 * as a CONT holding a new contour (the caller frees it with
 * mat__cont_free).  18001 unless diagonal, square-capped and of width; the
 * contour builder's statuses are passed up. */
TOV_API int mat__trans_sqr_line_pointed_shape(const mat_line *line, shape *shape);
/* Moves the ends of a segment apart by d on each axis on which they differ
 * (d < 0 pulls them together; ends that would pass each other meet at the
 * truncated midpoint).  Always 0; out may be seg. */
TOV_API int mat__trans_enl_trim_segment(const mat_seg *seg, int d, mat_seg *out);

/* Outline of a stroked arc (round ends whatever its cap bit): two caps and
 * the outer and inner arcs, degenerating to a ring (a full circle, or ends
 * within 500 units after more than half a turn), a disc (ends within 500
 * units otherwise), six pieces with the caps cut at their crossings
 * (caps overlapping), or the pieces of its contour (very small arcs). */
TOV_API int mat__trans_arc_outline(const mat_arc *arc, outline *outline);
/* The same in doubles, on the arc made round. */
TOV_API int mat__trans_arc_doutline(const mat_arc *arc, doutline *doutline);
/* The pieces of a very small stroked arc taken from its contour. */
int mat_trans_small_arc_outline(outline *outline, const mat_arc *arc);
/* The step of mat_trans_small_arc_outline after the contour is built:
 * takes ownership of cont (freed on every path) and appends its pieces. */
int mat_trans_small_arc_cont_pieces(outline *outline, struct mat_cont_struc *cont);

TOV_END_DECLS

#endif
