/*
 * mat_dist.cpp -- distances from a point to segments, circles and arcs.
 */
#include "mat/mat_dist.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/mat_query.h"
#include "tov/tov_assert.h"

/* Distance between two integer points plus 0.5, truncated. */
static inline int point_dist(const point *a, const point *b)
{
    double dx = (double)a->x - b->x, dy = (double)a->y - b->y;
    return mat_trunc(sqrt(dx * dx + dy * dy) + 0.5);
}

// Bounds are symmetric, so INT_MIN never comes out and a caller can negate the result without
// overflow; mat_dist_pt2curve does so with the signed circle distance.
static inline int clamp_int(long long v)
{
    return v > INT_MAX ? INT_MAX : (v < -INT_MAX ? -INT_MAX : (int)v);
}

#define PT2SEG_PTR_TEXT                                                                             \
    "((unsigned int)(point) > 1000) && ((unsigned int)(seg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)"

// Asks mat__query_seg_type for the segment's class and hands over to the matching routine. Each of
// those routines tests the coordinates again for its own class, so a wrong class gives
// MAT_DIST_ERR_DATA, not a wrong distance.
int mat_dist_pt2seg(const point *point, const mat_seg *seg, struct point *p_on_seg, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(seg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist), PT2SEG_PTR_TEXT,
              MAT_DIST_ERR_ARG);
    int seg_type = -1;
    TOV_TRY(mat__query_seg_type(seg, &seg_type));
    int st = 0;
    switch (seg_type) {
    // Class 0 is measured as a single point: pe is never looked at.
    case 0:
        *p_on_seg = seg->ps;
        *dist = point_dist(point, &seg->ps);
        return 0;
    case 1:
        st = mat_dist_pt2vseg(point, seg, p_on_seg, dist);
        return TOV_TRACED(st);
    case 2:
        st = mat_dist_pt2hseg(point, seg, p_on_seg, dist);
        return TOV_TRACED(st);
    case 3:
        st = mat_dist_pt2dseg(point, seg, p_on_seg, dist);
        return TOV_TRACED(st);
    default:
        TOV_CHECK(0, "seg_type != seg_type", MAT_DIST_ERR_PAIR);
    }
    return MAT_DIST_ERR_PAIR;
}

/* Axis-parallel segment along `along` (0: x, 1: y); the shared body of the
 * vertical and horizontal cases. */
static void pt2axis_seg(const point *p, const mat_seg *s, int along_y, point *p_on_seg, int *dist)
{
    // The ends may come in either order along the axis. lo and hi are sorted by pointer, so the
    // full end point can be copied out when the point lies beyond it.
    const point *lo = &s->ps, *hi = &s->pe;
    int p_along = along_y ? p->y : p->x;
    if ((along_y ? lo->y : lo->x) > (along_y ? hi->y : hi->x)) {
        lo = &s->pe;
        hi = &s->ps;
    }
    int lo_v = along_y ? lo->y : lo->x, hi_v = along_y ? hi->y : hi->x;
    // Both comparisons are strict, so a point level with an end takes the perpendicular branch.
    // For a vertical segment x = 10, y = 0..100: point (13, 50) gives (10, 50) at distance 3,
    // while (13, 104) lies past hi and gives (10, 100) at distance 5.
    if (p_along < lo_v) {
        *p_on_seg = *lo;
        *dist = point_dist(p, lo);
    } else if (p_along > hi_v) {
        *p_on_seg = *hi;
        *dist = point_dist(p, hi);
    } else if (along_y) {
        // The cross coordinate is taken from ps alone, which holds only because both callers first
        // check that the two ends share it. The difference is formed in 64 bits, since two int
        // coordinates can lie further apart than an int can hold.
        p_on_seg->x = s->ps.x;
        p_on_seg->y = p->y;
        *dist = clamp_int(llabs((long long)s->ps.x - p->x));
    } else {
        p_on_seg->x = p->x;
        p_on_seg->y = s->ps.y;
        *dist = clamp_int(llabs((long long)s->ps.y - p->y));
    }
}

int mat_dist_pt2vseg(const point *point, const mat_seg *vseg, struct point *p_on_seg, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(vseg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(vseg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    // Equal x is all that is asked, so a zero-length segment passes too; lo and hi then coincide
    // and the result is still that one point.
    TOV_CHECK(vseg->ps.x == vseg->pe.x, "vseg->ps.x == vseg->pe.x", MAT_DIST_ERR_DATA);
    pt2axis_seg(point, vseg, 1, p_on_seg, dist);
    return 0;
}

int mat_dist_pt2hseg(const point *point, const mat_seg *hseg, struct point *p_on_seg, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(hseg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(hseg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    TOV_CHECK(hseg->ps.y == hseg->pe.y, "hseg->ps.y == hseg->pe.y", MAT_DIST_ERR_DATA);
    pt2axis_seg(point, hseg, 0, p_on_seg, dist);
    return 0;
}

int mat_dist_pt2dseg(const point *point, const mat_seg *dseg, struct point *p_on_seg, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(dseg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(dseg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    // Both differences must be non-zero: the y difference is the divisor of f, and a zero x
    // difference would make f zero and break -1.0 / f below.
    TOV_CHECK(dseg->ps.x != dseg->pe.x && dseg->ps.y != dseg->pe.y,
              "dseg->ps.x != dseg->pe.x && dseg->ps.y != dseg->pe.y", MAT_DIST_ERR_DATA);
    const struct point *ps = &dseg->ps, *pe = &dseg->pe;
    /* The perpendicular through the point: y = f x + g. */
    double f = -((double)ps->x - pe->x) / ((double)ps->y - pe->y);
    double g = (double)point->y - f * point->x;
    // hs and he are the vertical offsets of the two ends from the perpendicular. Equal signs put
    // both ends on one side, so the foot lies outside the segment and the end with the smaller
    // offset is nearer; a zero offset means the foot is that end, which is then copied without
    // rounding.
    double hs = (double)ps->y - f * ps->x - g;
    double he = (double)pe->y - f * pe->x - g;
    if ((hs <= 0.0 && he <= 0.0) || (hs >= 0.0 && he >= 0.0)) {
        *p_on_seg = fabs(hs) < fabs(he) ? *ps : *pe;
    } else {
        // m is the segment's own slope, and x solves m x + b = f x + g with b taken from ps. For
        // (0,0)-(10,10) and point (10,0): f = -1, g = 10, hs = -10, he = 10, m = 1, so the foot is
        // (5,5) and the distance 7.07 is stored as 7.
        double m = -1.0 / f;
        TOV_CHECK(f != m, "a != av", MAT_DIST_ERR_ARG);
        double x = ((double)ps->y - m * ps->x - g) / (f - m);
        double y = g + f * x;
        // The foot is rounded to the grid before the distance is taken, so *dist always belongs to
        // the point returned, not to the exact foot.
        p_on_seg->x = mat_round(x);
        p_on_seg->y = mat_round(y);
    }
    *dist = point_dist(point, p_on_seg);
    return 0;
}

// The distance is signed: negative inside the circle, positive outside. *inclusion follows the
// rounded distance, so with r = 10 a point 9.7 from the centre gets distance 0 and counts as not
// inside.
int mat_dist_pt2circle(const mat_circle *circle, const point *point, struct point *p_on_circle, int *dist,
                       int *inclusion)
{
    double dx = (double)point->x - circle->pc.x, dy = (double)point->y - circle->pc.y;
    double d = sqrt(dx * dx + dy * dy);
    // At the centre there is no direction to project along and r / d would divide by zero, so the
    // point at +x is chosen. With integer coordinates d is either 0 or at least 1, so only the
    // exact centre gets here.
    if (fabs(d) < 1e-6) {
        p_on_circle->x = clamp_int((long long)circle->pc.x + circle->r);
        p_on_circle->y = circle->pc.y;
        *dist = clamp_int(-(long long)circle->r);
        *inclusion = 1;
        return 0;
    }
    // Stretches the vector from the centre to length r. Centre (0,0), r = 10, point (3,4): d = 5,
    // k = 2, giving (6,8), distance -5 and inclusion 1.
    double k = (double)circle->r / d;
    p_on_circle->x = mat_round(circle->pc.x + k * dx);
    p_on_circle->y = mat_round(circle->pc.y + k * dy);
    *dist = clamp_int((long long)mat_round(d) - circle->r);
    *inclusion = *dist < 0;
    return 0;
}

// Projects the point onto the arc's full circle and keeps that projection if it falls on the arc;
// otherwise the nearer end is the answer. Unlike the circle routine, the distance stored is never
// negative.
int mat_dist_pt2curve(const point *point, const mat_curve *curve, struct point *p_on_curve, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(curve) && TOV_PTR_OK(p_on_curve) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(curve) > 1000) && ((unsigned int)(p_on_curve) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    // The radius comes from ps only and is truncated to an integer.
    double rx = (double)curve->ps.x - curve->pc.x, ry = (double)curve->ps.y - curve->pc.y;
    mat_circle circle = {curve->pc, mat_trunc(sqrt(rx * rx + ry * ry))};
    struct point on_circle;
    int signed_dist = 0, inclusion = 0;
    TOV_TRY(mat_dist_pt2circle(&circle, point, &on_circle, &signed_dist, &inclusion));
    int in = 0;
    TOV_TRY(mat__query_pt_in_curve(&on_circle, curve, &in));
    if (in) {
        *p_on_curve = on_circle;
        *dist = signed_dist < 0 ? -signed_dist : signed_dist;
        return 0;
    }
    // Squared lengths are enough to choose the end, and a tie goes to pe. The end distance is
    // truncated, not rounded as in point_dist: an offset of (2,2) gives 2 here, not 3.
    double sx = (double)point->x - curve->ps.x, sy = (double)point->y - curve->ps.y;
    double ex = (double)point->x - curve->pe.x, ey = (double)point->y - curve->pe.y;
    double ds2 = sx * sx + sy * sy, de2 = ex * ex + ey * ey;
    if (de2 > ds2) {
        *p_on_curve = curve->ps;
        *dist = mat_trunc(sqrt(ds2));
    } else {
        *p_on_curve = curve->pe;
        *dist = mat_trunc(sqrt(de2));
    }
    return 0;
}

int mat__dist_pt2seg(const point *point, const mat_seg *seg, struct point *p_on_seg, int *dist)
{
    int st = mat_dist_pt2seg(point, seg, p_on_seg, dist);
    return TOV_TRACED(st);
}

int mat__dist_pt2curve(const point *point, const mat_curve *curve, struct point *p_on_curve, int *dist)
{
    int st = mat_dist_pt2curve(point, curve, p_on_curve, dist);
    return TOV_TRACED(st);
}

// Takes the point first, whereas mat_dist_pt2circle takes the circle first; the arguments are
// swapped in the call.
int mat__dist_pt2circle(const point *point, const mat_circle *circle, struct point *p_on_circle, int *dist,
                        int *inclusion)
{
    int st = mat_dist_pt2circle(circle, point, p_on_circle, dist, inclusion);
    return TOV_TRACED(st);
}
