/*
 * mat_dist.h -- distances between shapes.
 *
 * Distances between integer points are the double Euclidean distance plus
 * 0.5, truncated, unless a routine says otherwise.  Nearest points computed
 * in doubles are rounded half away from zero.
 *
 * Statuses: 0; 15001 a pointer at or below 1000 or a failed internal check;
 * 15002 a segment type outside 0..3; 15003 a shape that contradicts its
 * kind.  Each failed check writes an INTERNAL record with its text.
 */
#ifndef MAT_DIST_H
#define MAT_DIST_H

#include <stdbool.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_DIST_ERR_ARG 15001
#define MAT_DIST_ERR_PAIR 15002
#define MAT_DIST_ERR_DATA 15003

/*
 * Modes of a distance call:
 *   DIST_MODE_FULL        nearest points and distance; a pair that touches
 *                         or crosses ends at its first intersection point
 *                         (dist 0, intersect 1);
 *   DIST_MODE_INT_ONLY    only whether the shapes touch (intersect) and
 *                         inclusion;
 *   DIST_MODE_NON_INT     nearest points and distance without the
 *                         intersection test: crossing shapes are not
 *                         reported as touching and a distance of 0 does not
 *                         set intersect;
 *   DIST_MODE_FULL_BOUND  DIST_MODE_FULL with the caller's dist, read on
 *                         entry, as the bound of the contour searches.
 */
#define DIST_MODE_FULL 0
#define DIST_MODE_INT_ONLY 1
#define DIST_MODE_NON_INT 2
#define DIST_MODE_FULL_BOUND 3

/* inclusion: neither inside the other, shape1 inside shape2, shape2 inside
 * shape1. */
#define MAT_DIST_INC_NONE 0
#define MAT_DIST_INC_1_IN_2 1
#define MAT_DIST_INC_2_IN_1 (-1)

/*
 * The result of a distance measurement.  dist is negative when one shape
 * lies inside the other (then minus the gap between their boundaries) and
 * INT_MAX when nothing was measured.  A pair routine reports inclusion in
 * the order of the shapes in its own name.
 */
typedef struct mat_dist {
    point ps;      /* nearest point on shape1 */
    point pe;      /* nearest point on shape2 */
    int dist;      /* distance between ps and pe in units */
    int intersect; /* 1 when the shapes touch or overlap */
    int inclusion; /* MAT_DIST_INC_* */
} mat_dist;

/* Nearest point of a segment to a point and the distance rounded to the
 * nearest unit. */
TOV_API int mat__dist_pt2seg(const point *point, const mat_seg *seg, struct point *p_on_seg, int *dist);
/* Nearest point of a zero-width arc: on its circle (radius truncated) when
 * that point lies in the arc's sector, else the nearer end (a tie goes to
 * pe, the distance then truncated). */
TOV_API int mat__dist_pt2curve(const point *point, const mat_curve *curve, struct point *p_on_curve, int *dist);
/* Nearest point of a circle; dist is negative inside (inclusion 1).  15001
 * for a pointer at or below 1000. */
int mat__dist_pt2circle(const point *point, const mat_circle *circle, struct point *p_on_circle, int *dist,
                        int *inclusion);

/*
 * Distance of any two shapes (mat_dist filled in the order shape1, shape2).
 * DIST_MODE_FULL_BOUND reads mat_dist->dist as the bound of the contour
 * searches and then measures as DIST_MODE_FULL.  The record is reset
 * (intersect 0, inclusion 0, dist INT_MAX; ps and pe kept) before the pair
 * is measured.  In DIST_MODE_FULL a distance of 0 sets intersect and ends
 * the call with the points as the pair routine wrote them.  In
 * DIST_MODE_INT_ONLY only intersect and inclusion count (an inclusion sets
 * intersect).  Statuses: 15001 a pointer at or below 1000, a bad mode
 * (record untouched) or a failed result check; 15002 a pair without a
 * routine (POLY, NULL); a pair routine's status passed up.
 */
TOV_API int mat__dist(const shape *shape1, const shape *shape2, mat_dist *mat_dist, int dist_mode);
/* mat__dist for shapes in parallel planes z_dim_dist (>= 0) apart: outside
 * DIST_MODE_INT_ONLY dist becomes sqrt(z^2 + dist^2) rounded, with the sign
 * of the planar dist; a planar INT_MAX (nothing within a bound) stays. */
TOV_API int mat__dist_3d(const shape *shape1, const shape *shape2, int z_dim_dist, mat_dist *mat_dist,
                         int dist_mode);
/* Whether the shapes lie within max_dist of each other (*near_p) and their
 * distance clipped at 0 (*dist_p; INT_MAX for contours whose boxes lie
 * farther apart than max_dist).  dist_mode must not be DIST_MODE_INT_ONLY.
 * The outputs are written only on success. */
TOV_API int mat__dist_near(const shape *shape1, const shape *shape2, int max_dist, int dist_mode, bool *near_p,
                           int *dist_p);
/* The plain distance clipped at 0. */
TOV_API int mat__dist_dist(const shape *shape1, const shape *shape2, int *dist_p);
/* Points and segments only, segments taken as infinite lines: *virt1 and
 * *virt2 (each written only when the pointer is above 1000) tell whether
 * the nearest point lies beyond its segment.  15002 for other kinds. */
TOV_API int mat__dist_virt(const shape *shape1, const shape *shape2, mat_dist *mat_dist, bool *virt1, bool *virt2);
/* Whether two shapes, one at least a contour, interlace: they cross (only
 * looked for with check_int) or their polygons disagree about lying inside
 * the other.  15001 when neither is a contour or a contour holds no
 * polygon. */
TOV_API int mat__dist_interlace(const shape *shape1, const shape *shape2, bool check_int, bool *interlace_p);
/* mat_dist_seg2curve after the module's work records are made. */
int mat__dist_seg2curve(const mat_seg *seg, const mat_curve *curve, int dist_mode, struct point *p_on_seg,
                        struct point *p_on_curve, int *dist, int *intersect);

/* The pair routines behind them (module-wide). */
int mat_dist_pt2seg(const point *point, const mat_seg *seg, struct point *p_on_seg, int *dist);
int mat_dist_pt2vseg(const point *point, const mat_seg *vseg, struct point *p_on_seg, int *dist);
int mat_dist_pt2hseg(const point *point, const mat_seg *hseg, struct point *p_on_seg, int *dist);
int mat_dist_pt2dseg(const point *point, const mat_seg *dseg, struct point *p_on_seg, int *dist);
int mat_dist_pt2circle(const mat_circle *circle, const point *point, struct point *p_on_circle, int *dist,
                       int *inclusion);
int mat_dist_pt2curve(const point *point, const mat_curve *curve, struct point *p_on_curve, int *dist);
/* Segment and circle: a crossing ends the call at the first crossing point
 * (dist 0, intersect 1) unless dist_mode is DIST_MODE_NON_INT; dist < 0 with
 * inclusion 1 for a segment inside the circle. */
int mat_dist_seg2circle(const mat_seg *seg, const mat_circle *circle, int dist_mode, struct point *p_on_seg,
                        struct point *p_on_circle, int *dist, int *intersect, int *inclusion);
/* Segment and zero-width arc (dist >= 0); in DIST_MODE_INT_ONLY only
 * intersect is written. */
int mat_dist_seg2curve(const mat_seg *seg, const mat_curve *curve, int dist_mode, struct point *p_on_seg,
                       struct point *p_on_curve, int *dist, int *intersect);

TOV_END_DECLS

#endif
