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

TOV_END_DECLS

#endif
