/*
 * mat_dist_simple.h -- the distance module's work records and its pair
 * routines for points, segments, zero-width arcs, circles, squares,
 * rectangles and stroked arcs (module-internal).
 *
 * Conventions of every pair routine:
 * - its first input is the first shape of its name; outputs named p_on_<x>
 *   are the nearest points on those shapes; inclusion is 1 when the first
 *   shape lies inside the second, -1 for the reverse, 0 otherwise;
 * - routines with a dist_mode first look for an intersection in the work
 *   list unless the mode is DIST_MODE_NON_INT; a point found ends the call
 *   with dist 0, both nearest points on it and intersect 1.  Those marked
 *   "INT_ONLY return" answer only intersect in DIST_MODE_INT_ONLY;
 * - distances between integer points are the Euclidean distance plus 0.5,
 *   truncated; nearest points on circles and feet are rounded half away
 *   from zero; far sides of squares and rectangles are taken in 64 bits and
 *   distances and points that would leave the int range are clamped;
 * - statuses: 15001 a pointer at or below 1000 or a failed internal check,
 *   15003 invalid shape data, a callee's status traced and passed up.
 *
 * The work records (two outlines, a 4-point intersection list and the
 * annulus contour buffer) belong to the calling thread.  They are made on
 * first use; after a failure the next call makes what is still missing.
 */
#ifndef MAT_DIST_SIMPLE_H
#define MAT_DIST_SIMPLE_H

#include <math.h>

#include "mat/mat_types.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_trans.h"

TOV_BEGIN_DECLS

/* ---- work records ---- */

#define MAT_DIST_ANNULUS_RECS 12

typedef struct mat_dist_work {
    outline outline1;                                  /* room for 6 pieces */
    outline outline2;                                  /* room for 6 pieces */
    ip ip;                                             /* room for 4 points */
    mat_cont_struc annulus[MAT_DIST_ANNULUS_RECS];     /* the ring of a stroked arc */
} mat_dist_work;

/* Makes the calling thread's work records when they are not made yet:
 * the annulus template, the two outlines and the list.  A failure is
 * returned and the next call makes what is still missing. */
int mat_dist_init(void);
/* Writes the 8-record annulus template (an island and a hole of one full
 * circle each, empty boxes) into a buffer of 12 records.  15001 for a
 * pointer at or below 1000. */
int mat_dist_init_annulus(mat_cont_struc *cont);
/* The calling thread's work records, made first when needed. */
int mat_dist_work_get(mat_dist_work **work);

/* ---- points ---- */

/* Point to rectangle (inside or on the boundary: dist <= 0, inclusion 1
 * when strictly inside); 15003 for a negative size. */
int mat_dist_pt2rect(const mat_rect *rect, const point *point, struct point *p_on_rect, int *dist, int *inclusion);
int mat_dist_pt2square(const mat_square *square, const point *point, struct point *p_on_rect, int *dist,
                       int *inclusion);
/* Point to stroked arc: the nearest axis point, then the pen circle of half
 * the width around it. */
int mat_dist_pt2arc(const mat_arc *arc, const point *point, struct point *p_on_arc, int *dist, int *inclusion);

/* Point to a round-capped line whose axis is vertical, horizontal or
 * diagonal: res->pe, dist and inclusion, or in DIST_MODE_INT_ONLY only
 * res->intersect; res->ps is the caller's. */
int mat_dist_pt2vline(const mat_line *vline, const point *point, int dist_mode, mat_dist *res);
int mat_dist_pt2hline(const mat_line *hline, const point *point, int dist_mode, mat_dist *res);
int mat_dist_pt2dline(const mat_line *dline, const point *point, int dist_mode, mat_dist *res);

/* ---- touch tests (closed shapes count as touching when one holds the
 * other) ---- */

int mat_dist_circle2circle_touch(const mat_circle *circle1, const mat_circle *circle2, int *touch);
int mat_dist_square2square_touch(const mat_square *square1, const mat_square *square2, int *touch);
int mat_dist_rect2rect_touch(const mat_rect *rect1, const mat_rect *rect2, int *touch);
int mat_dist_circle2rect_touch(const mat_circle *circle, const mat_rect *rect, int *touch);
int mat_dist_circle2square_touch(const mat_circle *circle, const mat_square *square, int *touch);

/* ---- pairs ---- */

int mat_dist_circle2circle(const mat_circle *circle1, const mat_circle *circle2, int dist_mode,
                           struct point *p_on_circle1, struct point *p_on_circle2, int *dist, int *intersect,
                           int *inclusion);
/* INT_ONLY return; 15001 when the crossing test gives more than 2 points. */
int mat_dist_seg2seg(const mat_seg *seg1, const mat_seg *seg2, int dist_mode, struct point *p_on_seg1,
                     struct point *p_on_seg2, int *dist, int *intersect);
/* In DIST_MODE_INT_ONLY intersect is set when the segment crosses or lies
 * inside the rectangle. */
int mat_dist_seg2rect(const mat_seg *seg, const mat_rect *rect, int dist_mode, struct point *p_on_seg,
                      struct point *p_on_rect, int *dist, int *intersect, int *inclusion);
/* Always measured in DIST_MODE_FULL. */
int mat_dist_seg2square(const mat_seg *seg, const mat_square *square, int dist_mode, struct point *p_on_seg,
                        struct point *p_on_rect, int *dist, int *intersect, int *inclusion);
int mat_dist_seg2arc(const mat_seg *seg, const mat_arc *arc, struct point *p_on_seg, struct point *p_on_arc,
                     int *dist, int *intersect, int *inclusion);
/* INT_ONLY return. */
int mat_dist_curve2circle(const mat_curve *curve, const mat_circle *circle, int dist_mode, struct point *p_on_curve,
                          struct point *p_on_circle, int *dist, int *intersect, int *inclusion);
/* INT_ONLY return. */
int mat_dist_curve2curve(const mat_curve *curve1, const mat_curve *curve2, int dist_mode, struct point *p_on_curve1,
                         struct point *p_on_curve2, int *dist, int *intersect);
int mat_dist_rect2rect(const mat_rect *rect1, const mat_rect *rect2, int dist_mode, struct point *p_on_rect1,
                       struct point *p_on_rect2, int *dist, int *intersect, int *inclusion);
int mat_dist_square2square(const mat_square *square1, const mat_square *square2, int dist_mode,
                           struct point *p_on_rect1, struct point *p_on_rect2, int *dist, int *intersect,
                           int *inclusion);
int mat_dist_square2rect(const mat_square *square, const mat_rect *rect, int dist_mode, struct point *p_on_rect1,
                         struct point *p_on_rect2, int *dist, int *intersect, int *inclusion);
int mat_dist_rect2circle(const mat_rect *rect, const mat_circle *circle, int dist_mode, struct point *p_on_rect,
                         struct point *p_on_circle, int *dist, int *intersect, int *inclusion);
int mat_dist_square2circle(const mat_square *square, const mat_circle *circle, int dist_mode,
                           struct point *p_on_rect, struct point *p_on_circle, int *dist, int *intersect,
                           int *inclusion);
int mat_dist_rect2curve(const mat_rect *rect, const mat_curve *curve, struct point *p_on_rect,
                        struct point *p_on_curve, int *dist, int *intersect, int *inclusion);

/* ---- infinite lines ---- */

/* Foot of the point on the line through the segment; virt 0 when the
 * foot's x lies within the segment's x range or its y within its y range,
 * else 1. */
int mat_dist_pt2line_virt(const point *point, const mat_seg *seg, struct point *p_on_seg, int *dist, char *virt);
/* The crossing of the lines through two segments (dist 0), or for parallel
 * lines the foot of seg1's start on the line through seg2. */
int mat_dist_seg2seg_virt(const mat_seg *seg1, const mat_seg *seg2, struct point *p_on_seg1,
                          struct point *p_on_seg2, int *dist, char *virt1, char *virt2);

/* ---- cores shared inside the module ---- */

/* Distance between two integer points plus 0.5, truncated. */
static inline int mat_dist_pt_dist(const point *a, const point *b)
{
    double dx = (double)a->x - b->x, dy = (double)a->y - b->y;
    return mat_trunc(sqrt(dx * dx + dy * dy) + 0.5);
}

/* Point to a circle whose radius is a whole number held in a double (arcs
 * reach radii beyond the int range); no checks. */
void mat_dist_pt2circle_r(const point *pc, double r, const point *point, struct point *p_on_circle, int *dist,
                          int *inclusion);
/* Segment to such a circle, as mat_dist_seg2circle. */
int mat_dist_seg2circle_r(const mat_seg *seg, const point *pc, double r, int dist_mode, struct point *p_on_seg,
                          struct point *p_on_circle, int *dist, int *intersect, int *inclusion);

TOV_END_DECLS

#endif
