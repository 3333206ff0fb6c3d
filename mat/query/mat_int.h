/*
 * mat_int.h -- intersection-point lists and the intersections of segments,
 * circles, arcs, squares and rectangles.
 *
 * An `ip` holds its points twice: pt[i] the integer point, dpt[i] the
 * unrounded double point it came from (exact points are stored as doubles
 * unchanged).  Points stay in the order they were appended.
 *
 * Every pair routine has the form (first, second, ip, append): it checks its
 * arguments (the list with the door check of MAT_INT_CHECK_LIST: a damaged
 * list is refused with 16001 before anything is written), empties the list
 * when append is 0 (also when it then finds no point), clears `tangent`,
 * appends its points and returns 0 or the first failing status.  Points
 * appended before a failure stay.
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
 * num_alloc; magic stays.  Appending to a destroyed list starts new arrays.
 * The count is not read, so a list whose num is damaged can still be taken
 * apart; a list without the magic, or without its pt array while it claims
 * room, is refused (16001). */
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
 * The door check of every routine that writes a list, made once per call
 * before anything is written: a valid pointer, the magic, 0 <= num <=
 * num_alloc, and both arrays present while num_alloc > 0 (and absent when it
 * is 0, as after destruction).  The magic alone is not enough: a list whose
 * counts or arrays are damaged would be written outside its blocks.
 * mat_int_list_ok is the test; mat_int_list_refuse writes the INTERNAL
 * record of the first failed condition, naming the caller's file and line,
 * and gives st_bad.  MAT_INT_CHECK_LIST_ST returns that status from the
 * calling routine.
 */
static inline int mat_int_list_ok(const ip *list)
{
    if ((uintptr_t)list <= 1000 || list->magic != MAT_INT_MAGIC || list->num < 0 || list->num > list->num_alloc)
        return 0;
    if (list->num_alloc > 0)
        return (uintptr_t)list->pt > 1000 && (uintptr_t)list->dpt > 1000;
    return list->pt == 0 && list->dpt == 0;
}
int mat_int_list_refuse(const ip *list, int st_bad, const char *file, int line);
#define MAT_INT_CHECK_LIST_ST(list, st_bad)                                     \
    do {                                                                        \
        if (!mat_int_list_ok(list))                                             \
            return mat_int_list_refuse((list), (st_bad), __FILE__, __LINE__);   \
    } while (0)
#define MAT_INT_CHECK_LIST(list) MAT_INT_CHECK_LIST_ST(list, MAT_INT_ERR_ARG)

/*
 * The append step's slow path: makes the door check above (st_bad), grows
 * both arrays
 * by MAT_INT_GROW points when full (st_mem on failure: the list stays as it
 * was, a grown pt array kept), then stores dpt[num] = (dx, dy), pt[num] =
 * (x, y) and increments num.  file and line name the appending caller.
 */
TOV_API int mat__int_add_point_fn(ip *list, int x, int y, double dx, double dy, int st_bad, int st_mem,
                                  const char *file, int line);

/* Append step with the fast path inline (a sound list with room); anything
 * else goes through the slow path and its door check.  Answers 0 or a
 * status. */
static inline int mat_int_add_point_at(ip *list, int x, int y, double dx, double dy, int st_bad, int st_mem,
                                       const char *file, int line)
{
    if ((uintptr_t)list > 1000 && list->magic == MAT_INT_MAGIC && list->num >= 0 && list->num < list->num_alloc &&
        (uintptr_t)list->pt > 1000 && (uintptr_t)list->dpt > 1000) {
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
/* Test hook: with `on`, mat_int_seg2curve_round re-centres the arc at every
 * call and always runs the full intersection (the literal path).  Off (the
 * default), it keeps the re-centring of the last few arcs and passes over
 * segments that keep 2 units clear of the arc's circles; the points, their
 * order, the statuses and the tangent flag are the same. */
void mat_int_test_literal_arcs(int on);
/* Whether every point mat_int_seg2curve_round can report for the pair lies
 * within `reach` units (along the segment's line) of `at`, an end of the
 * segment: 1 when shown from the arc's kept re-centring, 0 when not shown,
 * when the arc is not kept (nothing is computed here, so nothing can fail
 * or log) or in the literal mode. */
int mat_int_seg2curve_round_near(const mat_seg *seg, const mat_curve *curve, point at, double reach);
/* mat_int_seg2curve_round (same statuses and records), except that when the
 * arc's re-centring, kept or made and kept by the call, shows every point
 * within `reach` of `at` (as mat_int_seg2curve_round_near would), none is
 * reported and the tangent flag is left clear: for callers that drop such
 * points anyway.  The literal mode reports them. */
int mat_int_seg2curve_round_beyond(const mat_seg *seg, const mat_curve *curve, point at, double reach, ip *ip,
                                   int append);
/* 1 when mat_int_seg2curve_round is known to find no point for the pair
 * (status 0, no record, the tangent flag cleared), shown without computing
 * anything that could fail: the segment misses the box of the arc's circle,
 * or it keeps clear of the circles of the arc's kept re-centring.  0 when
 * not shown, when the arc is not kept, or in the literal mode. */
int mat_int_seg2curve_round_clear(const mat_seg *seg, const mat_curve *curve);
int mat_int_rect2rect(const mat_rect *rect1, const mat_rect *rect2, ip *ip, int append);
int mat_int_square2square(const mat_square *square1, const mat_square *square2, ip *ip, int append);
int mat_int_square2rect(const mat_square *square, const mat_rect *rect, ip *ip, int append);
int mat_int_arc2arc(const mat_arc *arc1, const mat_arc *arc2, ip *ip, int append);

struct doutline;
/* Appends (always) the intersections of every piece of the first double
 * outline with every piece of the second; a point piece: 16002; a piece
 * count beyond the room held or a missing pieces array: 16001. */
int mat_int_doutline2doutline(ip *ip, const struct doutline *outline1, const struct doutline *outline2);

/* ---- shapes with area or width, outlines and contours ----
 *
 * A compound shape is replaced by its outline (mat_trans.h) and every pair of
 * pieces goes to the simple routines above.  Each routine first compares the
 * coarse boxes of its two shapes (bounds included) and returns with no point
 * when they do not meet; otherwise the points of every piece pair are
 * appended and repeated points removed (mat_int_ip_unique), so the result
 * holds no two points with the same integer coordinates.  `tangent` is the
 * flag the last piece pair left.  A failing outline builder's status (18xxx)
 * is passed up.  The work outlines are kept per thread: a call allocates
 * nothing once they have grown.
 */

/* The dispatch over two shapes of any kinds: the routine of the pair is
 * chosen by the OR of the two type words and called with the payloads in
 * its own order, whatever the order of the shapes (a CONT shape gives its
 * contour).  With append 0 the list is emptied first; tangent is cleared.
 * A key without a routine (any pair with a POINT, POLY or NULL shape) is
 * 16002 after the check "0"; a shape pointer at or below 1000 is 16001. */
TOV_API int mat__int(const shape *shape1, const shape *shape2, ip *ip, int append);

/* Outline pairs (first payload, second payload, ip, append).  Negative sizes
 * are 16003 for the three line routines and 16001 for the square, rectangle
 * and circle checks of the others; the rest leave them to the outline
 * builders (18001). */
TOV_API int mat__int_seg2line(const mat_seg *seg, const mat_line *line, ip *ip, int append);
TOV_API int mat__int_line2line(const mat_line *line1, const mat_line *line2, ip *ip, int append);
TOV_API int mat__int_line2circle(const mat_line *line, const mat_circle *circle, ip *ip, int append);
int mat_int_line2square(const mat_line *line, const mat_square *square, ip *ip, int append);
TOV_API int mat__int_line2rect(const mat_line *line, const mat_rect *rect, ip *ip, int append);
TOV_API int mat__int_seg2arc(const mat_seg *seg, const mat_arc *arc, ip *ip, int append);
TOV_API int mat__int_line2curve(const mat_line *line, const mat_curve *curve, ip *ip, int append);
TOV_API int mat__int_line2arc(const mat_line *line, const mat_arc *arc, ip *ip, int append);
TOV_API int mat__int_square2circle(const mat_square *square, const mat_circle *circle, ip *ip, int append);
TOV_API int mat__int_rect2circle(const mat_rect *rect, const mat_circle *circle, ip *ip, int append);
int mat_int_square2arc(const mat_square *square, const mat_arc *arc, ip *ip, int append);
TOV_API int mat__int_rect2arc(const mat_rect *rect, const mat_arc *arc, ip *ip, int append);
TOV_API int mat__int_arc2curve(const mat_arc *arc, const mat_curve *curve, ip *ip, int append);
TOV_API int mat__int_rect2curve(const mat_rect *rect, const mat_curve *curve, ip *ip, int append);
int mat_int_square2curve(const mat_square *square, const mat_curve *curve, ip *ip, int append);
TOV_API int mat__int_seg2rect(const mat_seg *seg, const mat_rect *rect, ip *ip, int append);
TOV_API int mat__int_seg2square(const mat_seg *seg, const mat_square *square, ip *ip, int append);
int mat_int_circle2rect(const mat_circle *circle, const mat_rect *rect, ip *ip, int append);
TOV_API int mat__int_circle2arc(const mat_circle *circle, const mat_arc *arc, ip *ip, int append);

/* A shape against a contour or checked polygon (shape payload, contour, ip,
 * append): the shape's coarse box against the contour's LIM box, then its
 * outline against the contour's edges.  A contour in hierarchy order with a
 * hole index and one island is searched through the index: only the holes
 * whose index cells meet the outline's box, then the island.  16001 for a
 * record that is neither a contour nor a checked polygon, or a hole index
 * entry outside 3 .. nrec - 1; damaged counts (mat__cont_get_nrec: 19001)
 * are refused before the boxes are compared. */
int mat_int_seg2cont_outline(const mat_seg *seg, const mat_cont_struc *cont, ip *ip, int append);
int mat_int_curve2cont(const mat_curve *curve, const mat_cont_struc *cont, ip *ip, int append);
int mat_int_line2cont(const mat_line *line, const mat_cont_struc *cont, ip *ip, int append);
TOV_API int mat__int_circle2cont(const mat_circle *circle, const mat_cont_struc *cont, ip *ip, int append);
int mat_int_square2cont(const mat_square *square, const mat_cont_struc *cont, ip *ip, int append);
int mat_int_rect2cont(const mat_rect *rect, const mat_cont_struc *cont, ip *ip, int append);
int mat_int_arc2cont(const mat_arc *arc, const mat_cont_struc *cont, ip *ip, int append);

/* Every crossing of the edges of two contours or checked polygons, in the
 * order of the double loop over the first contour's edges (outer) and the
 * second's (inner); nothing when either is empty or their boxes do not
 * meet.  Damaged counts (mat__cont_get_nrec: 19001) are refused first. */
int mat_int_cont2cont(const mat_cont_struc *cont1, const mat_cont_struc *cont2, ip *ip, int append);
/* on != 0: mat_int_cont2cont calls the pair routine for every edge pair, as
 * the double loop reads (the reference for tests); otherwise only pairs
 * whose widened boxes meet are called, with the same points, order and
 * final tangent flag. */
void mat_int_cont2cont_set_exhaustive(int on);

/* Two contour edge records (SEG or CURVE).  Unless keep_tangent, the single
 * touching point of a tangency is dropped again.  The _round variant first
 * moves arc centres so that they are equidistant from their ends. */
TOV_API int mat__int_edge2edge(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *ip, int append,
                               int keep_tangent);
TOV_API int mat__int_edge2edge_round(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *ip, int append,
                                     int keep_tangent);
/* mat__int_edge2edge_round, a segment-arc pair through
 * mat_int_seg2curve_round_beyond (at, reach). */
int mat_int_edge2edge_round_beyond(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *ip, int append,
                                   int keep_tangent, point at, double reach);

struct outline;
/* Appends the points of every piece of the first outline with every piece
 * of the second, then removes repeated points.  Pieces other than SEG,
 * CURVE and CIRCLE: 16002 after the check "0". */
int mat_int_outline2outline(ip *ip, const struct outline *outline1, const struct outline *outline2);
/* Appends the points of the outline's pieces with the edges of a contour or
 * checked polygon, then removes repeated points. */
int mat_int_outline2cont(const struct outline *outline, const mat_cont_struc *cont, ip *ip);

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
