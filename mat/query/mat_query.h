/*
 * mat_query.h -- arc and segment predicates, point extrapolation and point
 * containment.
 *
 * Arc convention: an arc runs from ps to pe around pc, clockwise (y up) when
 * cw is set.  Its clockwise start A and clockwise end B are (ps, pe) for a
 * clockwise arc and (pe, ps) otherwise, so the arc is always the clockwise
 * path from A to B; ps equal to pe is a closed circle.
 *
 * Sector codes of mat__query_dpt_in_dcurve and mat__query_dpt_on_dcurve:
 *   0 not within the arc
 *   1 within (strictly between the ends, or anywhere on a closed circle)
 *   2 at an end: A with A.x < C.x, or B with B.x >= C.x
 *   3 at an end: A with A.x >= C.x, or B with B.x < C.x
 * Away from the circle's top and bottom, 3 means the arc leaves the end
 * toward lower y, 2 toward higher y.  Callers asking only "within?" test
 * for a non-zero code.
 *
 * Containment: a point on a polygon's boundary is inside that polygon; a
 * point lies in a contour when it lies in an odd number of its polygons.
 *
 * Statuses: 0; 17001 a failed check (INTERNAL record with the check text);
 * callees' statuses traced and passed up.
 */
#ifndef MAT_QUERY_H
#define MAT_QUERY_H

#include <stdbool.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_QUERY_ERR_ARG 17001

/* Move description of mat__query_point_extr. */
typedef struct ext_struc {
    int type;   /* 0 an absolute distance, 1 a ratio of the length */
    int dir;    /* 0 forward, 1 backwards */
    int npoint; /* 1 from point1 toward point2, 2 from point2 toward point1 */
    union {
        int dist;     /* type 0 */
        double ratio; /* type 1 */
    };
} ext_struc;

/* ---- arc and segment predicates ---- */

/* Sector code of a point of the arc's circle; no trigonometry. */
TOV_API int mat__query_dpt_in_dcurve(const dpt *p, const dcurve *dcurve, int *code_p);
/* Sector code of a point within tol of the arc (0 when farther). */
TOV_API int mat__query_dpt_on_dcurve(const dpt *p, const dcurve *dcurve, double tol, int *code_p);
/* *on_p 1 when the point lies on the segment (ends included). */
TOV_API int mat__query_dpt_on_dseg(const dpt *p, const dseg *dseg, int *on_p);
/* *in_p 1 when a point of the arc's circle lies within the closed arc. */
TOV_API int mat__query_pt_in_curve(const point *p, const mat_curve *curve, int *in_p);
/* 1 when `angle` lies in the extent from `start` over the signed `sweep`. */
TOV_API int mat__query_in_arc_extent(double angle, double start, double sweep);
/* Angle in [0, 2pi) from the curve's start to the point, in the curve's
 * direction; start_angle may give atan2 of ps - pc, or be null. */
TOV_API int mat__query_angdist_pt2curveps(const point *p, const mat_curve *curve, const double *start_angle,
                                          double *dist);

/* ---- chord angles ---- */

/* Sweep 2 acos(1 - 2 dist/diameter) of the arc whose chord lies
 * dist_from_arc from its middle; 17001 also when dist exceeds diameter. */
TOV_API int mat__query_delta_to_chord_angle(int dist_from_arc, double diameter, double *angle_p);
/* The same in doubles; a range failure is a quiet record (no console copy,
 * no sound) and 17001. */
TOV_API int mat__query_delta_to_chord_angle_double(double dist_from_arc, double diameter, double *angle_p);

/* ---- classifications ---- */

/* (ps.y != pe.y) + 2 (ps.x != pe.x): 0 point, 1 vertical, 2 horizontal,
 * 3 slanted. */
TOV_API int mat__query_seg_type(const mat_seg *seg, int *type);
TOV_API int mat__query_line_type(const mat_line *line, int *type);
/* 1 when the curve turns the way its polygon runs (cw == is_island). */
TOV_API int mat__query_curve_type(const mat_curve *curve, const mat_cont_struc *poly, int *type);
/* Half width of a square-capped line. */
int mat_query_square_line_width(const mat_line *line, int *width_p);
/* Directions (clock units, [0, 12)) in which an edge (type 3 segment, 4 arc)
 * leaves its start, and its end going backwards. */
TOV_API int mat__query_edge_dir_clock(int type, double psx, double psy, double pex, double pey, double pcx,
                                      double pcy, int cw, double *dir_start, double *dir_end);

/* ---- extrapolation ---- */

/* Moves from one point toward (dir 0) or away from (dir 1) the other by a
 * distance or a ratio of their distance; oblique results are truncated. */
TOV_API int mat__query_point_extr(const point *point1, const point *point2, const ext_struc *ext_struc,
                                  point *new_point_p);

/* ---- containment ---- */

/* *in_cont_p 1 when the point lies in an odd number of the polygons of a
 * contour or free-standing polygon; 17001 for a polygon whose edge count
 * runs past the contour's used records. */
TOV_API int mat__query_point_in_cont(const mat_cont_struc *cont, const point *p, int *in_cont_p);
/* *in_p 1 when the point lies in the checked polygon or on its boundary
 * (a null in_p: 17001). */
TOV_API int mat__query_point_in_cont_poly(const mat_cont_struc *poly, const point *p, int *in_p);
struct outline;
/* *in_p 1 when the point lies inside the closed figure bounded by the
 * outline's pieces (SEG, CURVE, CIRCLE) or on it.  `spare` is not read.
 * 17001 for a piece count beyond the room held or a missing pieces array.
 * Not re-entrant: a module-level crossing list is built on first use. */
int mat_query_pt_in_outline(const struct outline *outline, int spare, const point *point, int *in_p);
/* Ray crossing of one segment edge: adds a crossing to *count_p, sets *on_p
 * when the ray's start lies on the edge. */
int mat_query_ray_cross_seg(const mat_seg *edge, const mat_seg *ray, int *count_p, char *on_p);
/* Ray crossing of one arc edge (centre already equidistant, radius r,
 * integer ends ps and pe of the edge record). */
int mat_query_ray_cross_dcurve(const dcurve *dcurve, const mat_seg *ray, double r, const point *ps,
                               const point *pe, int *count_p, char *on_p);

/* ---- constructions ---- */

#define MAT_QUERY_ERR_MEM 17002

/* *flag_p 1 when a CONT shape of exactly one polygon is an axis-parallel
 * rectangle (two vertical and two horizontal sides reaching within tol of
 * the box corners; with more than four edges the other edges are corner
 * cuts) or a round-capped line (two parallel sides joined by two half
 * circles); shape_rect_line then gets the RECT or the LINE.  Other shapes:
 * flag 0, status 0. */
TOV_API int mat__query_is_cont_almost_rect_or_line(const shape *cont_shape, int tol, bool *flag_p,
                                                   shape *shape_rect_line);
/* Axis point at `ratio` (0..1) of the line; cross_seg gets the segment of
 * the line's full width through it, perpendicular to the axis, axis_seg the
 * axis lengthened by `extension` at both ends (a negative extension: the
 * half width).  Either output may be null. */
TOV_API int mat__query_line_cross_sect(const mat_line *line, double ratio, int extension, mat_seg *axis_seg,
                                       mat_seg *cross_seg);
/* The points where the tangents from `point` touch the circle (0 or 2,
 * 1 for a point on the circle). */
TOV_API int mat__query_tangency_point(const mat_circle *circle, const point *point, struct point point_p[2],
                                      int *npoint_p);
/* The segment moved by dist, parallel to itself, to the side of `point`
 * (a point on the segment's line counts as above, or right of a vertical
 * segment). */
TOV_API int mat__query_parallel_seg(const mat_seg *seg, int dist, const struct point *point, mat_seg *new_seg_p);
/* The longest segment between two of the four ends of seg1 and seg2. */
TOV_API int mat__query_unify_segs(const mat_seg *seg1, const mat_seg *seg2, mat_seg *unified_seg_p);
/* Cuts a SEG or LINE at its middle, a CURVE or ARC at half its sweep: the
 * shape keeps the first half, `second` gets the second (same type).  Other
 * types only copy the type to `second`. */
TOV_API int mat__query_split(shape *shape, struct shape *second);
/* Length of a SEG, LINE axis, CURVE or ARC; other types 17001. */
TOV_API int mat__query_shape_len(const shape *trace, double *len);
/* Area of a shape: 0 for POINT, SEG and CURVE; outlined shapes and
 * contours through a temporary contour. */
TOV_API int mat__query_shape_area(const shape *shape, double *area);
/* Moves the end of an arc radially so that both ends lie at the start's
 * radius, when they differ by more than 2 units. */
TOV_API int mat__query_fix_curve_end(mat_curve *curve);
/* Shortest chain from shapes[from] to shapes[to] through shapes whose gaps
 * are below max_gap.  *len_p gets the sum of the gaps (INT_MAX: no path),
 * *segs_p a tracked array (caller frees with tov__mem_free) of the
 * *num_segs_p gap segments, listed from `to` back to `from`.  17001 for
 * from or to outside 0..num-1 (with num >= 2); 17002 without memory (no
 * path reported). */
TOV_API int mat__query_find_shortest_path(const shape *shapes, int num, int max_gap, int from, int to,
                                          shape **segs_p, int *num_segs_p, int *len_p);
/* Sine and cosine of the corner between shape1 (left at its end) and
 * shape2 (entered at its start), SEG or CURVE each. */
TOV_API int mat__query_sin(const shape *shape1_i, const shape *shape2_i, double *sin_p, double *cos_p,
                           bool far_check);
/* The closing SEG of length about dist of the small triangle cut at the
 * corner between shape1 and shape2 (SEG or CURVE each); *ok_p 0 when there
 * is no corner triangle. */
TOV_API int mat__query_close_tri(const shape *shape1_i, const shape *shape2_i, int dist, shape *close_seg_p,
                                 bool *ok_p);

TOV_END_DECLS

#endif
