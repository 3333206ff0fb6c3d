/*
 * mat_int.h -- intersection-point lists and the intersections of segments,
 * circles, arcs, squares and rectangles.
 *
 * An `ip` holds its points twice: pt[i] the integer point, dpt[i] the
 * unrounded double point it came from (exact points are stored as doubles
 * unchanged).  Points stay in the order they were appended.
 *
 * Every pair routine has the form (first, second, ip, append): it checks its
 * arguments, empties the list when append is 0 (also when it then finds no
 * point), clears `tangent`, appends its points and returns 0 or the first
 * failing status.  Points appended before a failure stay.
 *
 * Statuses: 16001 failed check (INTERNAL record with the check text), 16002
 * unsupported pair, 16003 invalid shape data, 16004 list growth failed, 16005
 * segment too short for mat__int_virt_seg2circle; callees' statuses are
 * traced and passed up.
 */
#ifndef MAT_INT_H
#define MAT_INT_H

#include <stdint.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_INT_ERR_ARG 16001
#define MAT_INT_ERR_PAIR 16002
#define MAT_INT_ERR_DATA 16003
#define MAT_INT_ERR_MEM 16004
#define MAT_INT_ERR_SHORT 16005

/* Points added to the capacity each time a full list grows. */
#define MAT_INT_GROW 200

/* ---- the list ---- */

/* Allocates both arrays for num_alloc (> 0) points, sets magic and num 0;
 * tangent is left as it was.  16001 on a bad pointer, a num_alloc below 1
 * or a failed allocation. */
TOV_API int mat__int_construct(ip *ip, int num_alloc);

/* Frees both arrays (when num_alloc > 0) and nulls them, zeroes num and
 * num_alloc; magic stays.  Appending to a destroyed list starts new arrays. */
TOV_API int mat__int_destruct(ip *ip);

/* The list is constructed and has arrays. */
#define MAT_INT_IS_VALID(ip)                                                          \
    (((uintptr_t)(ip) > 1000) && ((ip)->magic == MAT_INT_MAGIC) && ((ip)->num_alloc > 0) && \
     ((uintptr_t)((ip)->pt) > 1000))
/* The check text logged when MAT_INT_IS_VALID fails. */
#define MAT_INT_IS_VALID_TEXT                                                               \
    "(((unsigned int)(ip) > 1000) && ((ip)->magic == 161054) && ((ip)->num_alloc > 0 ) && " \
    "((unsigned int)((ip)->pt) > 1000))"

/*
 * The append step's slow path: checks the magic and that 0 <= num <=
 * num_alloc (st_bad), grows both arrays
 * by MAT_INT_GROW points when full (st_mem on failure: the list stays as it
 * was, a grown pt array kept), then stores dpt[num] = (dx, dy), pt[num] =
 * (x, y) and increments num.  file and line name the appending caller.
 */
TOV_API int mat__int_add_point_fn(ip *list, int x, int y, double dx, double dy, int st_bad, int st_mem,
                                  const char *file, int line);

/* Append step with the fast path inline; answers 0 or a status. */
static inline int mat_int_add_point_at(ip *list, int x, int y, double dx, double dy, int st_bad, int st_mem,
                                       const char *file, int line)
{
    if ((uintptr_t)list > 1000 && list->magic == MAT_INT_MAGIC && list->num >= 0 && list->num < list->num_alloc) {
        list->dpt[list->num].x = dx;
        list->dpt[list->num].y = dy;
        list->pt[list->num].x = x;
        list->pt[list->num].y = y;
        list->num++;
        return 0;
    }
    return mat__int_add_point_fn(list, x, y, dx, dy, st_bad, st_mem, file, line);
}

/* MAT_INT_ADD_POINT(ip, x, y, dx, dy) evaluates to 0, 16001 or 16004;
 * modules with their own status block use MAT_INT_ADD_POINT_ST. */
#define MAT_INT_ADD_POINT(list, x, y, dx, dy) \
    mat_int_add_point_at((list), (x), (y), (dx), (dy), MAT_INT_ERR_ARG, MAT_INT_ERR_MEM, __FILE__, __LINE__)
#define MAT_INT_ADD_POINT_ST(list, x, y, dx, dy, st_bad, st_mem) \
    mat_int_add_point_at((list), (x), (y), (dx), (dy), (st_bad), (st_mem), __FILE__, __LINE__)

/* Removes every point whose integer coordinates equal (within 1e-6) those of
 * an earlier point, keeping the first and the order of the rest. */
int mat_int_ip_unique(ip *ip);

/* ---- integer pair routines ---- */

/* Two segments: exact for axis-parallel ones, collinear overlaps give the
 * two ends of the overlap, touching ones the touching point. */
TOV_API int mat__int_seg2seg(const mat_seg *seg1, const mat_seg *seg2, ip *ip, int append);
/* on != 0: segment crossings take the exact path throughout, dividing in
 * 128 bits (the reference for tests; the results are the same). */
void mat_int_seg2seg_set_reference(int on);
/* Segment against a full circle; a line touching the circle sets tangent. */
TOV_API int mat__int_seg2circle(const mat_seg *seg, const mat_circle *circle, ip *ip, int append);
/* The line through the segment against the circle: the caller's segment is
 * first extended (whole multiples of its own vector at each end) until its
 * range covers the circle.  16005 for a segment shorter than 39 units; 16001
 * when the extension would leave the int range (segment left unchanged). */
TOV_API int mat__int_virt_seg2circle(mat_seg *seg, const mat_circle *circle, ip *ip, int append);
/* Segment against an arc, with 1 unit of end-point slack. */
TOV_API int mat__int_seg2curve(const mat_seg *seg, const mat_curve *curve, ip *ip, int append);
TOV_API int mat__int_circle2circle(const mat_circle *circle1, const mat_circle *circle2, ip *ip, int append);
TOV_API int mat__int_circle2curve(const mat_circle *circle, const mat_curve *curve, ip *ip, int append);
TOV_API int mat__int_curve2curve(const mat_curve *curve1, const mat_curve *curve2, ip *ip, int append);
/* The crossing of the infinite lines through two segments (at most one
 * point); each valid virt byte is set to 1 when the rounded point lies
 * outside that segment's box, 0 otherwise, and left alone when no point. */
TOV_API int mat__int_virt_seg2seg(const mat_seg *seg1, const mat_seg *seg2, ip *ip, int append, char *virt1,
                                  char *virt2);

/* Module-internal pair routines (the shape dispatch and the contour edges). */
int mat_int_seg2curve_round(const mat_seg *seg, const mat_curve *curve, ip *ip, int append);
int mat_int_curve2curve_round(const mat_curve *curve1, const mat_curve *curve2, ip *ip, int append);
int mat_int_rect2rect(const mat_rect *rect1, const mat_rect *rect2, ip *ip, int append);
int mat_int_square2square(const mat_square *square1, const mat_square *square2, ip *ip, int append);
int mat_int_square2rect(const mat_square *square, const mat_rect *rect, ip *ip, int append);
int mat_int_arc2arc(const mat_arc *arc1, const mat_arc *arc2, ip *ip, int append);

struct doutline;
/* Appends (always) the intersections of every piece of the first double
 * outline with every piece of the second; a point piece: 16002; a piece
 * count beyond the room held or a missing pieces array: 16001. */
int mat_int_doutline2doutline(ip *ip, const struct doutline *outline1, const struct doutline *outline2);

/* ---- double pair routines ---- */

/* Rounds the eight coordinates and intersects as integers. */
int mat__int_dseg2dseg(const dseg *dseg1, const dseg *dseg2, ip *ip, int append);
int mat__int_dseg2dcircle(const dseg *seg, const dcircle *circle, ip *ip, int append);
int mat__int_dseg2dcurve(const dseg *dseg, const dcurve *dcurve, ip *ip, int append);
/* Circles whose centres agree within tol coincide when their radii do. */
TOV_API int mat__int_dcircle2dcircle_tol(const dcircle *dcircle1, const dcircle *dcircle2, ip *ip, int append,
                                         double tol);
/* mat__int_dcircle2dcircle_tol with tol 0.1. */
TOV_API int mat__int_dcircle2dcircle(const dcircle *dcircle1, const dcircle *dcircle2, ip *ip, int append);
int mat__int_dcurve2dcircle(const dcurve *dcurve1, const dcircle *dcircle2, ip *ip, int append);
int mat__int_dcurve2dcurve(const dcurve *dcurve1, const dcurve *dcurve2, ip *ip, int append);

TOV_END_DECLS

#endif
