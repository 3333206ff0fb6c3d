/*
 * mat_cop_pair.cpp -- where two edges of a step cross or overlap, and the
 * intersection pass that splits them there.
 *
 * Segment pairs are decided by the orientations of the two segments.
 * Every tolerance test is decided on the exact value of the quantity it
 * names from the segments' end points (mat_cop_xp.h): a crossing's
 * coordinate is compared with a box side as the exact rational it is, the
 * slope and intercept tests of near-parallel lines compare the exact
 * differences.  Crossing points themselves are computed in long double
 * from the nearer end, far below the tolerance.
 *
 * Segment-arc and arc-arc pairs take their points from the pairwise
 * intersections of the query module; their near-tangent error is what
 * the 1016-unit rule at a shared end absorbs.  A line the query takes for
 * a tangent at a foot beyond the arc is crossed with the circle here.  Concentric arcs are
 * compared by the directions of their ends seen from the second arc's
 * centre, decided exactly.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <new>
#include <vector>

#include "mat/boolean/mat_cop_box_walk.h"
#include "mat/boolean/mat_cop_exact.h"
#include "mat/boolean/mat_cop_reach.h"
#include "mat/boolean/mat_cop_slabs.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/boolean/mat_cop_xp.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"

#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM

static const double C = MAT_COP_EPS;

/* a <= b + 1e-6 */
static inline bool le_c(double a, double b)
{
    return a - b <= C;
}
/* a < b, not within 1e-6 */
static inline bool lt_c(double a, double b)
{
    return b - a > C;
}
static inline bool eq_c(double a, double b)
{
    return fabs(a - b) <= C;
}

static bool shared_end(const local_edge *e1, const local_edge *e2)
{
    return mat_cop_near(&e1->curve.ps, &e2->curve.ps) || mat_cop_near(&e1->curve.ps, &e2->curve.pe) ||
           mat_cop_near(&e1->curve.pe, &e2->curve.ps) || mat_cop_near(&e1->curve.pe, &e2->curve.pe);
}

/* ------------------------------------------------------------------ */
/* collinear overlap                                                    */
/* ------------------------------------------------------------------ */

static inline double along_axis(const dpt *p, int axis)
{
    return axis ? p->y : p->x;
}
/* The end of a segment with the smaller (lo) or larger (hi) coordinate. */
static inline dpt end_at(const local_edge *e, int axis, bool hi)
{
    const bool a_first = along_axis(&e->curve.ps, axis) <= along_axis(&e->curve.pe, axis);
    return (a_first != hi) ? e->curve.ps : e->curve.pe;
}

static bool in_box_c(const dpt *p, const dlimits *l)
{
    return !((p->x > l->x_max + 0.000001) || (p->x < l->x_min - 0.000001) || (p->y > l->y_max + 0.000001) ||
             (p->y < l->y_min - 0.000001));
}

/* Code and points of two collinear segments along axis 0 (x) or 1 (y). */
static int collinear(const local_edge *e1, const local_edge *e2, int axis, dpt points[4], int *code, int *npoints)
{
    const dlimits *l1 = &e1->limits, *l2 = &e2->limits;
    const double lo1 = axis ? l1->y_min : l1->x_min, hi1 = axis ? l1->y_max : l1->x_max;
    const double lo2 = axis ? l2->y_min : l2->x_min, hi2 = axis ? l2->y_max : l2->x_max;
    *code = MAT_COP_INT_NONE;
    *npoints = 0;
    if (!(lt_c(lo1, hi2) && lt_c(lo2, hi1)))
        return 0;
    const bool eq_lo = eq_c(lo1, lo2), eq_hi = eq_c(hi1, hi2);
    const dpt lo1p = end_at(e1, axis, false), hi1p = end_at(e1, axis, true);
    const dpt lo2p = end_at(e2, axis, false), hi2p = end_at(e2, axis, true);
    const bool up1 = along_axis(&e1->curve.pe, axis) > along_axis(&e1->curve.ps, axis);
    const bool up2 = along_axis(&e2->curve.pe, axis) > along_axis(&e2->curve.ps, axis);
    int np = 0;
    if (eq_lo && eq_hi) {
        *code = MAT_COP_INT_SAME;
    } else if ((eq_lo || lt_c(lo1, lo2)) && (eq_hi || lt_c(hi2, hi1))) {
        /* e1 contains e2: e2's inner ends, along e1's direction */
        *code = MAT_COP_INT_IN_E1;
        dpt in[2];
        int n = 0;
        if (!eq_lo)
            in[n++] = lo2p;
        if (!eq_hi)
            in[n++] = hi2p;
        if (n == 2 && !up1) {
            const dpt t = in[0];
            in[0] = in[1];
            in[1] = t;
        }
        for (int i = 0; i < n; i++)
            points[np++] = in[i];
    } else if ((eq_lo || lt_c(lo2, lo1)) && (eq_hi || lt_c(hi1, hi2))) {
        /* e2 contains e1: e1's inner ends, along e2's direction */
        *code = MAT_COP_INT_IN_E2;
        dpt in[2];
        int n = 0;
        if (!eq_lo)
            in[n++] = lo1p;
        if (!eq_hi)
            in[n++] = hi1p;
        if (n == 2 && !up2) {
            const dpt t = in[0];
            in[0] = in[1];
            in[1] = t;
        }
        for (int i = 0; i < n; i++)
            points[np++] = in[i];
    } else if (lt_c(lo2, lo1)) {
        /* lo2 < lo1 < hi2 < hi1 */
        *code = MAT_COP_INT_STAGGER;
        points[np++] = hi2p;
        points[np++] = lo1p;
    } else {
        /* lo1 < lo2 < hi1 < hi2 */
        *code = MAT_COP_INT_STAGGER;
        points[np++] = lo2p;
        points[np++] = hi1p;
    }
    for (int i = 0; i < np; i++) {
        TOV_CHECK(in_box_c(&points[i], l1),
                  "!(( ((&points[np])->x) > ((l1)->x_max) + 0.000001 ) || ( ((&points[np])->x) < ((l1)->x_min) - "
                  "0.000001 ) || ( ((&points[np])->y) > ((l1)->y_max) + 0.000001 ) || ( ((&points[np])->y) < "
                  "((l1)->y_min) - 0.000001 ))",
                  ERR_ARG);
        TOV_CHECK(in_box_c(&points[i], l2),
                  "!(( ((&points[np])->x) > ((l2)->x_max) + 0.000001 ) || ( ((&points[np])->x) < ((l2)->x_min) - "
                  "0.000001 ) || ( ((&points[np])->y) > ((l2)->y_max) + 0.000001 ) || ( ((&points[np])->y) < "
                  "((l2)->y_min) - 0.000001 ))",
                  ERR_ARG);
    }
    *npoints = np;
    return 0;
}

/* ------------------------------------------------------------------ */
/* segment pairs by orientation                                         */
/* ------------------------------------------------------------------ */

static inline int sgn(double v)
{
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

/* A vertical segment v and a horizontal one h. */
static void vert_horiz(const local_edge *v, const local_edge *h, dpt points[4], int *code, int *npoints)
{
    const double x = v->curve.ps.x, y = h->curve.ps.y;
    if (le_c(v->limits.y_min, y) && le_c(y, v->limits.y_max) && le_c(h->limits.x_min, x) &&
        le_c(x, h->limits.x_max) && !shared_end(v, h)) {
        points[0].x = x;
        points[0].y = y;
        *code = MAT_COP_INT_CROSS;
        *npoints = 1;
    }
}

/* y of sloped segment s at x, from its end nearer to x. */
static double seg_y_at(const local_edge *s, double x)
{
    const dpt *a = &s->curve.ps, *b = &s->curve.pe;
    const dpt *n = fabs(x - a->x) <= fabs(x - b->x) ? a : b;
    const long double dx = (long double)b->x - a->x, dy = (long double)b->y - a->y;
    return (double)((long double)n->y + ((long double)x - n->x) * dy / dx);
}
/* x of sloped segment s at y, from its end nearer to y. */
static double seg_x_at(const local_edge *s, double y)
{
    const dpt *a = &s->curve.ps, *b = &s->curve.pe;
    const dpt *n = fabs(y - a->y) <= fabs(y - b->y) ? a : b;
    const long double dx = (long double)b->x - a->x, dy = (long double)b->y - a->y;
    return (double)((long double)n->x + ((long double)y - n->y) * dx / dy);
}

namespace {
thread_local bool side_filter_on = true; /* false: the exact side tests alone */
} // namespace

void mat_cop_set_pair_filters(int on)
{
    side_filter_on = on != 0;
}

/* Sign of ((p1 - p0) + c) (b1 - b0) + sq (q1 - q0) (d1 - d0), sq = +-1 and
 * c >= 0, from its double evaluation when that is certain, else 2.  The
 * four differences, the sum with c, the two products and the final sum
 * round once each: the evaluation is within 5.1 u of
 * (|p1 - p0| + c) |b1 - b0| + |q1 - q0| |d1 - d0| taken in computed
 * values (u = 2^-53; inputs finite, nothing overflowing or underflowing),
 * and 8 u of it leaves room for the bound's own roundings. */
static inline int side_sign_filtered(double p1, double p0, double c, double b1, double b0, double sq, double q1,
                                     double q0, double d1, double d0)
{
    const double dp = p1 - p0, db = b1 - b0, dq = q1 - q0, dd = d1 - d0;
    const double lhs = (dp + c) * db, rhs = sq * (dq * dd);
    const double v = lhs + rhs;
    const double bound = 8.0 * MAT_COP_XP_U * ((fabs(dp) + c) * fabs(db) + fabs(dq) * fabs(dd));
    if (v > bound)
        return 1;
    if (-v > bound)
        return -1;
    return 2;
}

/* A vertical segment v and a sloped one s: the sloped one's line at v's x,
 * when that height lies on v (within 1e-6), decided exactly. */
static void vert_sloped(const local_edge *v, const local_edge *s, dpt points[4], int *code, int *npoints)
{
    const double x = v->curve.ps.x;
    if (!(le_c(s->limits.y_min, v->limits.y_max) && le_c(v->limits.y_min, s->limits.y_max)))
        return;
    if (!(le_c(s->limits.x_min, x) && le_c(x, s->limits.x_max)))
        return;
    if (shared_end(v, s))
        return;
    const dpt a = s->curve.ps, b = s->curve.pe;
    const int sx = sgn(b.x - a.x);
    const double ylo = v->limits.y_min, yhi = v->limits.y_max;
    const bool filter = side_filter_on;
    /* y_cross >= ylo - c  <=>  ((a.y - ylo + c) dx + (x - a.x) dy) sx >= 0 */
    int s_lo = filter ? side_sign_filtered(a.y, ylo, C, b.x, a.x, 1.0, x, a.x, b.y, a.y) : 2;
    if (s_lo == 2)
        s_lo = mat_cop_xsign([&](auto z) {
            using T = decltype(z);
            return (T(a.y) - T(ylo) + T(C)) * (T(b.x) - T(a.x)) + (T(x) - T(a.x)) * (T(b.y) - T(a.y));
        });
    if (s_lo * sx < 0)
        return;
    /* y_cross <= yhi + c  <=>  ((yhi - a.y + c) dx - (x - a.x) dy) sx >= 0 */
    int s_hi = filter ? side_sign_filtered(yhi, a.y, C, b.x, a.x, -1.0, x, a.x, b.y, a.y) : 2;
    if (s_hi == 2)
        s_hi = mat_cop_xsign([&](auto z) {
            using T = decltype(z);
            return (T(yhi) + T(C) - T(a.y)) * (T(b.x) - T(a.x)) - (T(x) - T(a.x)) * (T(b.y) - T(a.y));
        });
    if (s_hi * sx < 0)
        return;
    points[0].x = x;
    points[0].y = seg_y_at(s, x);
    *code = MAT_COP_INT_CROSS;
    *npoints = 1;
}

/* A horizontal segment h and a sloped one s. */
static void horiz_sloped(const local_edge *h, const local_edge *s, dpt points[4], int *code, int *npoints)
{
    const double y = h->curve.ps.y;
    if (!(le_c(s->limits.x_min, h->limits.x_max) && le_c(h->limits.x_min, s->limits.x_max)))
        return;
    if (!(le_c(s->limits.y_min, y) && le_c(y, s->limits.y_max)))
        return;
    if (shared_end(h, s))
        return;
    const dpt a = s->curve.ps, b = s->curve.pe;
    const int sy = sgn(b.y - a.y);
    const double xlo = h->limits.x_min, xhi = h->limits.x_max;
    const bool filter = side_filter_on;
    int s_lo = filter ? side_sign_filtered(a.x, xlo, C, b.y, a.y, 1.0, y, a.y, b.x, a.x) : 2;
    if (s_lo == 2)
        s_lo = mat_cop_xsign([&](auto z) {
            using T = decltype(z);
            return (T(a.x) - T(xlo) + T(C)) * (T(b.y) - T(a.y)) + (T(y) - T(a.y)) * (T(b.x) - T(a.x));
        });
    if (s_lo * sy < 0)
        return;
    int s_hi = filter ? side_sign_filtered(xhi, a.x, C, b.y, a.y, -1.0, y, a.y, b.x, a.x) : 2;
    if (s_hi == 2)
        s_hi = mat_cop_xsign([&](auto z) {
            using T = decltype(z);
            return (T(xhi) + T(C) - T(a.x)) * (T(b.y) - T(a.y)) - (T(y) - T(a.y)) * (T(b.x) - T(a.x));
        });
    if (s_hi * sy < 0)
        return;
    points[0].x = seg_x_at(s, y);
    points[0].y = y;
    *code = MAT_COP_INT_CROSS;
    *npoints = 1;
}

/* The point p = base + (num / den) d in long double, num and den the
 * exact cross products evaluated in long double. */
static dpt line_point(const dpt *base, const dpt *other_end, long double num, long double den)
{
    const long double t = num / den;
    const long double dx = (long double)other_end->x - base->x, dy = (long double)other_end->y - base->y;
    if (t > 0.5L) {
        /* from the other end */
        const long double u = 1.0L - t;
        dpt p = {(double)((long double)other_end->x - u * dx), (double)((long double)other_end->y - u * dy)};
        return p;
    }
    dpt p = {(double)((long double)base->x + t * dx), (double)((long double)base->y + t * dy)};
    return p;
}

/* Side test of the point p = o + (num / den) d against a bound:
 * sign((o - bound + shift) den + num d) * sign(den) >= 0 (strict when
 * strict).  Written for both coordinates through the arguments. */
template <class NumFn, class DenFn>
static bool rational_side(double o, double bound, double shift, double d_from, double d_to, NumFn num, DenFn den,
                          int den_sign, int dir, bool strict)
{
    /* dir 1: p - (bound - shift) >= 0, i.e. (o - bound + shift) den + num d;
     * dir -1: (bound + shift) - p >= 0, i.e. (bound + shift - o) den - num d. */
    const int s = mat_cop_xsign([&](auto z) {
        using T = decltype(z);
        const T d = T(d_to) - T(d_from);
        if (dir > 0)
            return (T(o) - T(bound) + T(shift)) * den(z) + num(z) * d;
        return (T(bound) + T(shift) - T(o)) * den(z) - num(z) * d;
    });
    const int v = s * den_sign;
    return strict ? v > 0 : v >= 0;
}

/* True when p and q lie on one side of the line through a and b, both
 * more than 2e-6 from it, decided in doubles with a bound of their
 * error.  Then the lines cross beyond the end of pq by more than 2e-6
 * along pq, so outside pq's box widened by 1e-6 (a coordinate moves by at
 * least 1/sqrt(2) of the distance): two segments whose directions differ
 * cannot cross there. */
static bool ends_clear_of_line(const dpt &a, const dpt &b, const dpt &p, const dpt &q)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double tp1 = dx * (p.y - a.y), tp2 = dy * (p.x - a.x);
    const double tq1 = dx * (q.y - a.y), tq2 = dy * (q.x - a.x);
    const double op = tp1 - tp2, oq = tq1 - tq2;
    /* every difference and product above is within a few units of
     * roundoff of its exact value; 1e-15 of the terms covers them all */
    const double ep = 1e-15 * (fabs(tp1) + fabs(tp2)), eq = 1e-15 * (fabs(tq1) + fabs(tq2));
    /* distance > 2C  <=  |orientation| > 2C (|dx| + |dy|) >= 2C |ab| */
    const double need = 2.0 * C * (fabs(dx) + fabs(dy)) * (1.0 + 1e-12);
    if (op > 0.0 && oq > 0.0)
        return op - ep > need && oq - eq > need;
    if (op < 0.0 && oq < 0.0)
        return -op - ep > need && -oq - eq > need;
    return false;
}

/* Two sloped segments. */
static int sloped_sloped(const local_edge *e1, const local_edge *e2, dpt points[4], int *code, int *npoints)
{
    const dpt a1 = e1->curve.ps, b1 = e1->curve.pe, a2 = e2->curve.ps, b2 = e2->curve.pe;
    const int s12 = sgn(b1.x - a1.x) * sgn(b2.x - a2.x);
    /* |dy1 dx2 - dy2 dx1| <= c |dx1 dx2| */
    auto m_abs = [&](auto z) {
        using T = decltype(z);
        return T(C) * (T(b1.x) - T(a1.x)) * (T(b2.x) - T(a2.x)) * T((double)s12);
    };
    auto k = [&](auto z) {
        using T = decltype(z);
        return (T(b1.y) - T(a1.y)) * (T(b2.x) - T(a2.x)) - (T(b2.y) - T(a2.y)) * (T(b1.x) - T(a1.x));
    };
    const bool slopes_equal = mat_cop_xsign([&](auto z) { return m_abs(z) - k(z); }) >= 0 &&
                              mat_cop_xsign([&](auto z) { return m_abs(z) + k(z); }) >= 0;
    if (slopes_equal) {
        /* b1 - b2 = N / (dx1 dx2), the intercepts from the end points */
        auto n = [&](auto z) {
            using T = decltype(z);
            const T dx1 = T(b1.x) - T(a1.x), dy1 = T(b1.y) - T(a1.y);
            const T dx2 = T(b2.x) - T(a2.x), dy2 = T(b2.y) - T(a2.y);
            return (T(a1.y) * dx1 - T(a1.x) * dy1) * dx2 - (T(a2.y) * dx2 - T(a2.x) * dy2) * dx1;
        };
        const bool intercepts_equal = mat_cop_xsign([&](auto z) { return m_abs(z) - n(z); }) >= 0 &&
                                      mat_cop_xsign([&](auto z) { return m_abs(z) + n(z); }) >= 0;
        if (intercepts_equal) {
            if (le_c(e1->limits.y_min, e2->limits.y_max) && le_c(e2->limits.y_min, e1->limits.y_max))
                TOV_TRY(collinear(e1, e2, 0, points, code, npoints));
            return 0;
        }
        /* Parallel lines apart: the second's ends on both sides of the
         * first's line, the crossing strictly inside the first's box
         * shrunk by 1e-6. */
        const int oa = mat_cop_orient_d(&a1, &b1, &a2), ob = mat_cop_orient_d(&a1, &b1, &b2);
        if (oa * ob >= 0)
            return 0;
        /* ca = cross(d1, a2 - a1), cb = cross(d1, b2 - a1); t = ca / (ca - cb) */
        auto ca = [&](auto z) {
            using T = decltype(z);
            return (T(b1.x) - T(a1.x)) * (T(a2.y) - T(a1.y)) - (T(b1.y) - T(a1.y)) * (T(a2.x) - T(a1.x));
        };
        auto den = [&](auto z) {
            using T = decltype(z);
            /* ca - cb = cross(d1, a2 - b2) */
            return (T(b1.x) - T(a1.x)) * (T(a2.y) - T(b2.y)) - (T(b1.y) - T(a1.y)) * (T(a2.x) - T(b2.x));
        };
        const int ds = mat_cop_xsign(den);
        if (ds == 0)
            return 0;
        const dlimits *l = &e1->limits;
        if (!rational_side(a2.x, l->x_min, -C, a2.x, b2.x, ca, den, ds, 1, true) ||
            !rational_side(a2.x, l->x_max, -C, a2.x, b2.x, ca, den, ds, -1, true) ||
            !rational_side(a2.y, l->y_min, -C, a2.y, b2.y, ca, den, ds, 1, true) ||
            !rational_side(a2.y, l->y_max, -C, a2.y, b2.y, ca, den, ds, -1, true))
            return 0;
        const long double lca = ((long double)b1.x - a1.x) * ((long double)a2.y - a1.y) -
                                ((long double)b1.y - a1.y) * ((long double)a2.x - a1.x);
        const long double lden = ((long double)b1.x - a1.x) * ((long double)a2.y - b2.y) -
                                 ((long double)b1.y - a1.y) * ((long double)a2.x - b2.x);
        points[0] = line_point(&a2, &b2, lca, lden);
        *code = MAT_COP_INT_CROSS;
        *npoints = 1;
        return 0;
    }
    if (shared_end(e1, e2))
        return 0;
    if (mat_cop_slab_mode() == 0 && (ends_clear_of_line(a1, b1, a2, b2) || ends_clear_of_line(a2, b2, a1, b1)))
        return 0;
    /* p = a1 + (num / den) d1, num = cross(a2 - a1, d2), den = cross(d1, d2) */
    auto num = [&](auto z) {
        using T = decltype(z);
        return (T(a2.x) - T(a1.x)) * (T(b2.y) - T(a2.y)) - (T(a2.y) - T(a1.y)) * (T(b2.x) - T(a2.x));
    };
    auto den = [&](auto z) {
        using T = decltype(z);
        return (T(b1.x) - T(a1.x)) * (T(b2.y) - T(a2.y)) - (T(b1.y) - T(a1.y)) * (T(b2.x) - T(a2.x));
    };
    const int ds = mat_cop_xsign(den);
    if (ds == 0)
        return 0;
    const dlimits *boxes[2] = {&e1->limits, &e2->limits};
    for (int i = 0; i < 2; i++) {
        const dlimits *l = boxes[i];
        if (!rational_side(a1.x, l->x_min, C, a1.x, b1.x, num, den, ds, 1, false) ||
            !rational_side(a1.x, l->x_max, C, a1.x, b1.x, num, den, ds, -1, false) ||
            !rational_side(a1.y, l->y_min, C, a1.y, b1.y, num, den, ds, 1, false) ||
            !rational_side(a1.y, l->y_max, C, a1.y, b1.y, num, den, ds, -1, false))
            return 0;
    }
    const long double lnum = ((long double)a2.x - a1.x) * ((long double)b2.y - a2.y) -
                             ((long double)a2.y - a1.y) * ((long double)b2.x - a2.x);
    const long double lden = ((long double)b1.x - a1.x) * ((long double)b2.y - a2.y) -
                             ((long double)b1.y - a1.y) * ((long double)b2.x - a2.x);
    points[0] = line_point(&a1, &b1, lnum, lden);
    *code = MAT_COP_INT_CROSS;
    *npoints = 1;
    return 0;
}

/* mat_cop_seg_pair on pointers known good. */
static int seg_pair_of(const local_edge *e1, const local_edge *e2, dpt points[4], int *code, int *npoints)
{
    *code = MAT_COP_INT_NONE;
    *npoints = 0;
    const int o1 = mat_cop_ornt(e1), o2 = mat_cop_ornt(e2);
    constexpr int V = MAT_COP_ORNT_VERTICAL, H = MAT_COP_ORNT_HORIZONTAL, S = MAT_COP_ORNT_SLOPED;
    /* one jump on both orientations (two bits each) */
    switch (o1 * 4 + o2) {
    case V * 4 + V:
        if (eq_c(e1->curve.ps.x, e2->curve.ps.x) &&
            fmin(e1->limits.y_max, e2->limits.y_max) - fmax(e1->limits.y_min, e2->limits.y_min) > C)
            TOV_TRY(collinear(e1, e2, 1, points, code, npoints));
        return 0;
    case H * 4 + H:
        if (eq_c(e1->curve.ps.y, e2->curve.ps.y) &&
            fmin(e1->limits.x_max, e2->limits.x_max) - fmax(e1->limits.x_min, e2->limits.x_min) > C)
            TOV_TRY(collinear(e1, e2, 0, points, code, npoints));
        return 0;
    case V * 4 + H:
        vert_horiz(e1, e2, points, code, npoints);
        return 0;
    case H * 4 + V:
        vert_horiz(e2, e1, points, code, npoints);
        return 0;
    case V * 4 + S:
        vert_sloped(e1, e2, points, code, npoints);
        return 0;
    case S * 4 + V:
        vert_sloped(e2, e1, points, code, npoints);
        return 0;
    case H * 4 + S:
        horiz_sloped(e1, e2, points, code, npoints);
        return 0;
    case S * 4 + H:
        horiz_sloped(e2, e1, points, code, npoints);
        return 0;
    case S * 4 + S:
        TOV_TRY(sloped_sloped(e1, e2, points, code, npoints));
        return 0;
    default:
        break;
    }
    TOV_CHECK(o1 == S, "e1->f.ornt == 2", ERR_ARG);
    TOV_CHECK(o2 == S, "e2->f.ornt == 2", ERR_ARG);
    return 0;
}

int mat_cop_seg_pair(const local_edge *e1, const local_edge *e2, dpt points[4], int *code, int *npoints)
{
    TOV_CHECK(TOV_PTR_OK(e1) && TOV_PTR_OK(e2) && TOV_PTR_OK(points) && TOV_PTR_OK(code) && TOV_PTR_OK(npoints),
              "((unsigned int)(e1) > 1000) && ((unsigned int)(e2) > 1000) && ((unsigned int)(points) > 1000) && "
              "((unsigned int)(code) > 1000) && ((unsigned int)(npoints) > 1000)",
              ERR_ARG);
    return seg_pair_of(e1, e2, points, code, npoints);
}

/* ------------------------------------------------------------------ */
/* arcs                                                                 */
/* ------------------------------------------------------------------ */

static inline double l1_dist(const dpt *a, const dpt *b)
{
    return fabs(a->x - b->x) + fabs(a->y - b->y);
}
static inline bool within_1016(const dpt *a, const dpt *b)
{
    return fabs(a->x - b->x) <= 1016.0 && fabs(a->y - b->y) <= 1016.0;
}

/* A crossing of an arc with another edge found within a few one-circle
 * tolerances of an end of either edge is that end.  Splits and snapping
 * re-centre arcs by up to that much, so a crossing computed from the
 * moved circle lands a little beside the vertex it belongs to; split
 * there, it leaves a sliver piece and a chord that has no twin in the
 * other graph.  The ends are looked through in a fixed order (e1's start
 * and end, then e2's) and the first close enough wins. */
static dpt snap_to_end(const dpt *p, const local_edge *e1, const local_edge *e2)
{
    const double near_end = 4.0 * MAT_COP_ONE_CIRCLE;
    const dpt *ends[4] = {&e1->curve.ps, &e1->curve.pe, &e2->curve.ps, &e2->curve.pe};
    for (const dpt *end : ends)
        if (fabs(p->x - end->x) <= near_end && fabs(p->y - end->y) <= near_end)
            return *end;
    return *p;
}

/* Shared ends of two edges (an end of e1 equal to an end of e2 within
 * 1e-6), at most 2, in order.  A full circle starts and ends at one
 * point, which is one shared end, not two: counted twice, an arc meeting
 * the circle there would be taken for one closing a lens with it and its
 * other crossing with the circle would be lost. */
static int shared_ends(const local_edge *e1, const local_edge *e2, dpt shared[2])
{
    int s = 0;
    const dpt *ends1[2] = {&e1->curve.ps, &e1->curve.pe};
    const dpt *ends2[2] = {&e2->curve.ps, &e2->curve.pe};
    const int num_ends1 = mat_cop_near(ends1[0], ends1[1]) ? 1 : 2;
    for (int i = 0; i < num_ends1 && s < 2; i++)
        for (int j = 0; j < 2; j++)
            if (mat_cop_near(ends1[i], ends2[j])) {
                shared[s++] = *ends1[i];
                break;
            }
    return s;
}

/* The two points where the segment's line crosses the arc's circle,
 * those within the segment's box (1e-6); 0 when the line misses it. */
static int line_circle_points(const local_edge *seg, const local_edge *arc, dpt found[2])
{
    const long double cx = arc->curve.pc.x, cy = arc->curve.pc.y, r = arc->cons.curve.r;
    const long double ax = seg->curve.ps.x - cx, ay = seg->curve.ps.y - cy;
    const long double dx = (long double)seg->curve.pe.x - seg->curve.ps.x,
                      dy = (long double)seg->curve.pe.y - seg->curve.ps.y;
    const long double len = sqrtl(dx * dx + dy * dy);
    if (len == 0.0L)
        return 0;
    const long double ux = dx / len, uy = dy / len, d = ay * ux - ax * uy, h2 = r * r - d * d;
    if (!(h2 > 0.0L))
        return 0;
    const long double h = sqrtl(h2), fx = -uy * d, fy = ux * d;
    const dlimits *l = &seg->limits;
    int n = 0;
    const long double offsets[2] = {-h, h};
    for (const long double t : offsets) {
        const dpt p = {(double)(cx + fx + t * ux), (double)(cy + fy + t * uy)};
        if (l->x_min - p.x <= C && p.x - l->x_max <= C && l->y_min - p.y <= C && p.y - l->y_max <= C)
            found[n++] = p;
    }
    return n;
}

/* A segment and an arc (either may come first). */
__attribute__((noinline)) static int seg_arc(const local_edge *seg, const local_edge *arc, dpt points[4], int *code,
                                             int *npoints)
{
    ip *list = &mat_cop_eng()->ip;
    dseg ds = {seg->curve.ps, seg->curve.pe};
    dcircle dc = {arc->curve.pc, arc->cons.curve.r};
    TOV_TRY(mat__int_dseg2dcircle(&ds, &dc, list, 0));
    const int num = list->num;
    TOV_CHECK(num <= 4, "npoints <= (sizeof((points))/sizeof((points)[0]))", ERR_ARG);
    dpt kept[4];
    int k = 0;
    for (int i = 0; i < num; i++) {
        int in = 0;
        TOV_TRY(mat__query_dpt_in_dcurve(&list->dpt[i], &arc->curve, &in));
        if (in != 0)
            kept[k++] = snap_to_end(&list->dpt[i], seg, arc);
    }
    /* A line that nearly touches the circle is reported at its foot alone.
     * When that foot lies beyond the arc's end, the line may still cross
     * the arc itself a fraction of a unit from that end (a side nearly
     * parallel to the side the arc leaves, a hair off it): that crossing
     * is real, and lost it leaves the side's piece inside the other trace
     * with the value of its outside end. */
    if (k == 0 && num == 1 && list->tangent) {
        dpt found[2];
        const int nf = line_circle_points(seg, arc, found);
        for (int i = 0; i < nf; i++) {
            int in = 0;
            TOV_TRY(mat__query_dpt_in_dcurve(&found[i], &arc->curve, &in));
            if (in != 0)
                kept[k++] = snap_to_end(&found[i], seg, arc);
        }
    }
    dpt shared[2];
    const int s = shared_ends(seg, arc, shared);
    int np = 0;
    if (s == 0) {
        for (int i = 0; i < k; i++)
            points[np++] = kept[i];
    } else if (s == 1) {
        if (k == 1) {
            if (!within_1016(&kept[0], &shared[0]))
                points[np++] = kept[0];
        } else if (k == 2) {
            points[np++] = l1_dist(&kept[0], &shared[0]) >= l1_dist(&kept[1], &shared[0]) ? kept[0] : kept[1];
        }
    }
    if (np > 0) {
        *code = MAT_COP_INT_CROSS;
        *npoints = np;
    }
    return 0;
}

/* Position of direction p against the counter-clockwise interval of arc a
 * (centre a->pc): 0 outside, 1 inside, 2 at its first direction, 3 at its
 * last. */
enum { PLACE_OUT = 0, PLACE_IN = 1, PLACE_AT = 2 };

/* Sign of offset(p) - offset(q), offsets measured counter-clockwise from
 * direction s about o, in [0, 2 pi); exact. */
static int ccw_offset_cmp(const dpt *o, const dpt *s, const dpt *p, const dpt *q)
{
    auto half = [&](const dpt *d) {
        const int t = mat_cop_orient_d(o, s, d);
        if (t > 0)
            return 0;
        if (t == 0 && mat_cop_dot_sign_d(o, s, d) > 0)
            return 0;
        return 1;
    };
    const int hp = half(p), hq = half(q);
    if (hp != hq)
        return hp < hq ? -1 : 1;
    const int t = mat_cop_orient_d(o, p, q);
    return t > 0 ? -1 : (t < 0 ? 1 : 0);
}

/* Two arcs on one circle (mat_cop_one_circle). */
static int concentric(const local_edge *e1, const local_edge *e2, dpt points[4], int *code, int *npoints)
{
    const int cw1 = mat_cop_cw(e1), cw2 = mat_cop_cw(e2);
    const dpt f1 = cw1 ? e1->curve.pe : e1->curve.ps, l1 = cw1 ? e1->curve.ps : e1->curve.pe;
    const dpt f2 = cw2 ? e2->curve.pe : e2->curve.ps, l2 = cw2 ? e2->curve.ps : e2->curve.pe;
    const int code_first = cw2 ? 3 : 2;
    auto place = [&](const dpt *p) {
        const int sc = mat_cop_arc_sector(&e2->curve, e2->cons.curve.sweep, p);
        if (sc == 0)
            return (int)PLACE_OUT;
        if (sc == 1)
            return (int)PLACE_IN;
        (void)code_first;
        return (int)PLACE_AT;
    };
    const int pf = place(&f1), pl = place(&l1);
    const dpt *o = &e2->curve.pc;
    const bool wrap = ccw_offset_cmp(o, &f2, &l1, &f1) <= 0;
    int c = MAT_COP_INT_NONE, np = 0;
    auto as_in_out = [&]() {
        c = MAT_COP_INT_STAGGER;
        points[np++] = l2;
        points[np++] = f1;
    };
    auto as_out_in = [&]() {
        c = MAT_COP_INT_STAGGER;
        points[np++] = f2;
        points[np++] = l1;
    };
    if (pf == PLACE_IN && pl == PLACE_IN) {
        if (!wrap) {
            c = MAT_COP_INT_IN_E2;
            points[np++] = f1;
            points[np++] = l1;
        } else {
            c = MAT_COP_INT_STAGGER;
            points[np++] = f2;
            points[np++] = l2;
            points[np++] = f1;
            points[np++] = l1;
        }
    } else if (pf == PLACE_IN && pl == PLACE_AT) {
        if (!wrap) {
            c = MAT_COP_INT_IN_E2;
            points[np++] = f1;
        } else {
            as_in_out();
        }
    } else if (pf == PLACE_IN && pl == PLACE_OUT) {
        as_in_out();
    } else if (pf == PLACE_AT && pl == PLACE_IN) {
        if (!wrap) {
            c = MAT_COP_INT_IN_E2;
            points[np++] = l1;
        } else {
            as_out_in();
        }
    } else if (pf == PLACE_OUT && pl == PLACE_IN) {
        as_out_in();
    } else if (pf == PLACE_AT && pl == PLACE_AT) {
        c = wrap ? MAT_COP_INT_NONE : MAT_COP_INT_SAME;
    } else if (pf == PLACE_AT && pl == PLACE_OUT) {
        if (mat_cop_near(&f1, &f2)) {
            c = MAT_COP_INT_IN_E1;
            points[np++] = l2;
        }
    } else if (pf == PLACE_OUT && pl == PLACE_AT) {
        if (mat_cop_near(&l1, &l2)) {
            c = MAT_COP_INT_IN_E1;
            points[np++] = f2;
        }
    } else { /* outside, outside */
        if (wrap) {
            c = MAT_COP_INT_IN_E1;
            points[np++] = f2;
            points[np++] = l2;
        }
    }
    *code = c;
    *npoints = np;
    return 0;
}

/* The query module takes two circles whose centres and radii agree within
 * 0.1 unit as one circle and reports a single point on it, although the
 * engine compares them at 1e-6.  Such circles arise here when the snapping
 * re-centres an arc whose rounded ends left its circle (a cap cut by
 * another trace against the cap of a trace ending at the same centre); they
 * cross at a shallow angle, and the pairing must see those crossings, or
 * one arc passes from inside the other to outside without a split.  They
 * are intersected with the engine's own tolerance and kept where they lie
 * on both arcs. */
static int near_circles(const local_edge *e1, const local_edge *e2, bool *near)
{
    const dcurve *a = &e1->curve, *b = &e2->curve;
    const double r1 = hypot(a->ps.x - a->pc.x, a->ps.y - a->pc.y), r2 = hypot(b->ps.x - b->pc.x, b->ps.y - b->pc.y);
    const double band = 0.1; /* the query module's tolerance for one circle */
    *near = false;
    if (fabs(a->pc.x - b->pc.x) >= band || fabs(a->pc.y - b->pc.y) >= band || fabs(r1 - r2) >= band)
        return 0;
    if (mat_cop_one_circle(e1, e2))
        return 0; /* one circle: the concentric overlap */
    *near = true;
    ip *list = &mat_cop_eng()->ip;
    const dcircle c1 = {a->pc, r1}, c2 = {b->pc, r2};
    TOV_TRY(mat__int_dcircle2dcircle_tol(&c1, &c2, list, 0, C));
    for (int i = list->num - 1; i >= 0; i--) {
        int in = 0;
        TOV_TRY(mat__query_dpt_in_dcurve(&list->dpt[i], a, &in));
        if (in != 0)
            TOV_TRY(mat__query_dpt_in_dcurve(&list->dpt[i], b, &in));
        if (in == 0) {
            list->num--;
            for (int k = i; k < list->num; k++) {
                list->dpt[k] = list->dpt[k + 1];
                list->pt[k] = list->pt[k + 1];
            }
        }
    }
    return 0;
}

__attribute__((noinline)) static int arc_arc(const local_edge *e1, const local_edge *e2, dpt points[4], int *code,
                                             int *npoints)
{
    if (mat_cop_one_circle(e1, e2))
        return concentric(e1, e2, points, code, npoints);
    ip *list = &mat_cop_eng()->ip;
    bool near = false;
    TOV_TRY(near_circles(e1, e2, &near));
    if (!near)
        TOV_TRY(mat__int_dcurve2dcurve(&e1->curve, &e2->curve, list, 0));
    const int k = list->num;
    /* The pair routine found the arcs on one circle by its own radii. */
    if (k > 2)
        return concentric(e1, e2, points, code, npoints);
    dpt kept[2];
    for (int i = 0; i < k; i++)
        kept[i] = snap_to_end(&list->dpt[i], e1, e2);
    dpt shared[2];
    const int s = shared_ends(e1, e2, shared);
    int np = 0;
    if (s == 0) {
        for (int i = 0; i < k; i++)
            points[np++] = kept[i];
    } else if (s == 1) {
        if (k == 1) {
            if (!within_1016(&kept[0], &shared[0]))
                points[np++] = kept[0];
        } else if (k == 2) {
            points[np++] = l1_dist(&kept[0], &shared[0]) >= l1_dist(&kept[1], &shared[0]) ? kept[0] : kept[1];
        }
    }
    if (np > 0) {
        *code = MAT_COP_INT_CROSS;
        *npoints = np;
    }
    return 0;
}

/* mat_cop_pair_code on pointers known good. */
static inline int pair_code_of(const local_edge *e1, const local_edge *e2, dpt points[4], int *code, int *npoints)
{
    *code = MAT_COP_INT_NONE;
    *npoints = 0;
    const bool arc1 = e1->type == MAT_CONT_TYPE_CURVE, arc2 = e2->type == MAT_CONT_TYPE_CURVE;
    if (!arc1 && !arc2) {
        TOV_TRY(seg_pair_of(e1, e2, points, code, npoints));
        return 0;
    }
    TOV_TRY(mat_cop_engine_init());
    if (arc1 && arc2) {
        TOV_TRY(arc_arc(e1, e2, points, code, npoints));
        return 0;
    }
    TOV_TRY(seg_arc(arc1 ? e2 : e1, arc1 ? e1 : e2, points, code, npoints));
    return 0;
}

int mat_cop_pair_code(const local_edge *e1, const local_edge *e2, dpt points[4], int *code, int *npoints)
{
    TOV_CHECK(TOV_PTR_OK(e1) && TOV_PTR_OK(e2) && TOV_PTR_OK(points) && TOV_PTR_OK(code) && TOV_PTR_OK(npoints),
              "((unsigned int)(e1) > 1000) && ((unsigned int)(e2) > 1000) && ((unsigned int)(points) > 1000) && "
              "((unsigned int)(code) > 1000) && ((unsigned int)(npoints) > 1000)",
              ERR_ARG);
    return pair_code_of(e1, e2, points, code, npoints);
}

/* ------------------------------------------------------------------ */
/* the pair and the pass                                                */
/* ------------------------------------------------------------------ */

/* An overlap splits only the edge that holds the other's ends; those ends
 * lie on that edge's graph, so an end that the location had put inside or
 * outside it becomes B, and through the split's note so do the other
 * edges of its graph that end there (as a crossing at an edge's own end
 * does). */
static int mark_end_on_other(g_cont *g, int e, const dpt *p, local_edges_control *pool)
{
    const local_edge *edge = mat_cop_edge_at(pool, e);
    int bv = MAT_COP_BV_BOUNDARY;
    if (mat_cop_near(p, &edge->curve.ps))
        bv = mat_cop_bv1(edge);
    else if (mat_cop_near(p, &edge->curve.pe))
        bv = mat_cop_bv2(edge);
    if (bv != MAT_COP_BV_IN && bv != MAT_COP_BV_OUT)
        return 0;
    return mat_cop_split_edge(e, p, MAT_COP_ANGLE_COMPUTE, pool, nullptr, nullptr, g);
}

/* The splits of a pair by its code (neither NONE nor SAME).  Most pairs
 * tested split nothing, so this stays out of their path. */
__attribute__((noinline)) static int split_by_code(local_edges_control *pool, g_cont *g_c1, int e1, g_cont *g_c2,
                                                   int e2, dpt points[4], int code, int npoints, char *crossed,
                                                   int new_edges[10], int *num_new_edges_p)
{
    const double angle = MAT_COP_ANGLE_COMPUTE;
    switch (code) {
    case MAT_COP_INT_CROSS:
        if (npoints == 1) {
            TOV_TRY(mat_cop_split_edge(e1, &points[0], angle, pool, new_edges, num_new_edges_p, g_c1));
            TOV_TRY(mat_cop_split_edge(e2, &points[0], angle, pool, nullptr, nullptr, g_c2));
        } else {
            TOV_CHECK(npoints == 2, "npoints != npoints", ERR_ARG);
            TOV_TRY(mat_cop_split_edge_twice(points, e1, g_c1, new_edges, num_new_edges_p, pool));
            TOV_TRY(mat_cop_split_edge_twice(points, e2, g_c2, nullptr, nullptr, pool));
        }
        break;
    case MAT_COP_INT_STAGGER:
        TOV_CHECK(npoints == 2 || npoints == 4, "npoints == 2 || npoints == 4", ERR_ARG);
        /* the ends first: a split may hand an end to the new piece */
        for (int k = 0; k < npoints / 2; k++) {
            TOV_TRY(mark_end_on_other(g_c2, e2, &points[k], pool));
            TOV_TRY(mark_end_on_other(g_c1, e1, &points[npoints / 2 + k], pool));
        }
        if (npoints == 2) {
            TOV_TRY(mat_cop_split_edge(e1, &points[0], angle, pool, new_edges, num_new_edges_p, g_c1));
            TOV_TRY(mat_cop_split_edge(e2, &points[1], angle, pool, nullptr, nullptr, g_c2));
        } else {
            TOV_TRY(mat_cop_split_edge_twice(&points[0], e1, g_c1, new_edges, num_new_edges_p, pool));
            TOV_TRY(mat_cop_split_edge_twice(&points[2], e2, g_c2, nullptr, nullptr, pool));
        }
        break;
    case MAT_COP_INT_IN_E2:
        TOV_CHECK(npoints == 1 || npoints == 2, "npoints != npoints", ERR_ARG);
        for (int k = 0; k < npoints; k++)
            TOV_TRY(mark_end_on_other(g_c1, e1, &points[k], pool));
        if (npoints == 1)
            TOV_TRY(mat_cop_split_edge(e2, &points[0], angle, pool, nullptr, nullptr, g_c2));
        else
            TOV_TRY(mat_cop_split_edge_twice(points, e2, g_c2, nullptr, nullptr, pool));
        break;
    case MAT_COP_INT_IN_E1:
        TOV_CHECK(npoints == 1 || npoints == 2, "npoints != npoints", ERR_ARG);
        for (int k = 0; k < npoints; k++)
            TOV_TRY(mark_end_on_other(g_c2, e2, &points[k], pool));
        if (npoints == 1)
            TOV_TRY(mat_cop_split_edge(e1, &points[0], angle, pool, new_edges, num_new_edges_p, g_c1));
        else
            TOV_TRY(mat_cop_split_edge_twice(points, e1, g_c1, new_edges, num_new_edges_p, pool));
        break;
    default:
        TOV_CHECK(0, "int_code >= 0", ERR_ARG);
    }
    *crossed = 1;
    return 0;
}

/* One test of the pair and its splits (indexes checked by the caller).
 * Inlined into the pass with the test: most pairs end here. */
__attribute__((always_inline)) static inline int intersect_pair_once(local_edges_control *pool, g_cont *g_c1, int e1,
                                                                     g_cont *g_c2, int e2, char *crossed,
                                                                     int new_edges[10], int *num_new_edges_p)
{
    dpt points[4];
    int code = 0, npoints = 0;
    TOV_TRY(pair_code_of(mat_cop_edge_at(pool, e1), mat_cop_edge_at(pool, e2), points, &code, &npoints));
    if (code == MAT_COP_INT_NONE || code == MAT_COP_INT_SAME)
        return 0;
    return split_by_code(pool, g_c1, e1, g_c2, e2, points, code, npoints, crossed, new_edges, num_new_edges_p);
}

static bool is_arc(const local_edges_control *pool, int e)
{
    return mat_cop_edge_at(pool, e)->type == MAT_CONT_TYPE_CURVE;
}

/* A split keeps the part of an edge up to the point in the edge's own
 * record, and a short, nearly straight arc part becomes its chord there.
 * The chord is no longer what the pair was tested as: where it ended at a
 * tangent point of the other edge, a segment, it may now lie along that
 * segment, over an end of it that the location put a hair outside or
 * inside the arc.  So a pair that had an arc and is two segments after
 * its splits is tested once more: an overlap found then splits the chord
 * and makes those ends boundary vertices.  (The new parts are tested by
 * the pass on their own.) */
__attribute__((always_inline)) static inline int intersect_pair_in(local_edges_control *pool, g_cont *g_c1, int e1,
                                                                   g_cont *g_c2, int e2, char *crossed,
                                                                   int new_edges[10], int *num_new_edges_p)
{
    const int alloc_local_edges = *pool->num_alloc;
    const int num_edge1 = e1, num_edge2 = e2;
    TOV_CHECK(num_edge1 >= 0 && num_edge1 < alloc_local_edges, "num_edge1 >= 0 && num_edge1 < alloc_local_edges",
              ERR_ARG);
    TOV_CHECK(num_edge2 >= 0 && num_edge2 < alloc_local_edges, "num_edge2 >= 0 && num_edge2 < alloc_local_edges",
              ERR_ARG);
    const bool had_arc = is_arc(pool, e1) || is_arc(pool, e2);
    char split = 0;
    TOV_TRY(intersect_pair_once(pool, g_c1, e1, g_c2, e2, &split, new_edges, num_new_edges_p));
    if (!split)
        return 0;
    *crossed = 1;
    if (!had_arc || is_arc(pool, e1) || is_arc(pool, e2))
        return 0;
    return TOV_TRACED(intersect_pair_once(pool, g_c1, e1, g_c2, e2, crossed, new_edges, num_new_edges_p));
}

int mat_cop_intersect_pair(g_cont *g_c1, int e1, g_cont *g_c2, int e2, char *crossed, int new_edges[10],
                           int *num_new_edges_p)
{
    return intersect_pair_in(&mat_cop_eng()->pool, g_c1, e1, g_c2, e2, crossed, new_edges, num_new_edges_p);
}

/* The pairs of edge e1 with the edges of g_c2, in g_c2's chain order from
 * e2 on, as the chain walk tests them. */
struct pair_walk {
    g_cont *g_c1, *g_c2;
    local_edges_control *pool;
    ind_list *hits;
    bool indexed;
    long long limit;
    char *crossed;
};

/* A pair whose boxes meet: tested, both edges split at their crossings,
 * e1's new pieces queued for their own pairs.  *split tells whether
 * anything was split (only then did a record change). */
static int pair_tested(const pair_walk *w, int e1, int e2, char *split)
{
    int new_edges[10];
    int num_new = 0;
    TOV_TRY(intersect_pair_in(w->pool, w->g_c1, e1, w->g_c2, e2, split, new_edges, &num_new));
    if (*split) {
        *w->crossed = 1;
        const long long num_e_limit1 = w->limit, num_e_limit2 = w->limit;
        if (!(w->g_c1->num < num_e_limit1 && w->g_c2->num < num_e_limit2)) {
            mat_cop_quiet_record("g_c1->num < num_e_limit1 && g_c2->num < num_e_limit2", __FILE__, __LINE__);
            return ERR_ARG;
        }
        if (w->indexed)
            for (int i = 0; i < num_new; i++)
                TOV_TRY(mat_cop_hits_push(w->hits, new_edges[i]));
    }
    return 0;
}

/* One pair: tested when the boxes meet. */
static int pair_one(const pair_walk *w, int e1, int e2)
{
    local_edges_control *pool = w->pool;
    if (!mat_cop_dlimits_meet(&mat_cop_edge_at(pool, e1)->limits, &mat_cop_edge_at(pool, e2)->limits))
        return 0;
    char split = 0;
    return pair_tested(w, e1, e2, &split);
}

/* The rest of g_c2's chain from e2 on. */
static int pair_chain(const pair_walk *w, int e1, int e2)
{
    while (e2 != -1) {
        TOV_TRY(pair_one(w, e1, e2));
        e2 = mat_cop_edge_at(w->pool, e2)->next;
    }
    return 0;
}

/* g_c2's boxes in chain order, copied beside the records: most pairs of
 * an e1 in the operand's box still miss, and the copy rejects them
 * without loading an operand record.  The copy follows the chain as the
 * chain walk sees it.  A split changes the box of the split edge only
 * (its entry is copied again at once) and appends the tail at the
 * chain's end, where the scan copies it on reaching it; nothing else
 * changes an operand record during the pass.  Past the room of the copy
 * the rest of the chain is walked.
 *
 * Even so some 95 % of the entries an e1 is compared with miss it, so a
 * long copy also files its entries in a grid of PAIR_GRID x PAIR_GRID
 * cells over the operand's box: a cell holds one bit per entry, set when
 * the entry's box reaches the cell.  The cell of a coordinate is clamped
 * to the grid and never decreases as the coordinate grows, so two boxes
 * that meet reach a common cell, and the entries of the cells e1's box
 * reaches hold every entry that meets e1; walked by bit, they come in
 * chain order.  A re-copied entry is filed in its new cells as well (a
 * bit is never taken back, so the cells hold more entries than meet,
 * never fewer). */
#define PAIR_BOXES_ROOM 512
#define PAIR_GRID 8
#define PAIR_WORDS (PAIR_BOXES_ROOM / 64)
struct pair_boxes {
    int n;     /* entries copied; 0 until the first scan (or after a slab walk) */
    int filed; /* entries filed in the grid (the first ones) */
    dlimits box[PAIR_BOXES_ROOM];
    int edge[PAIR_BOXES_ROOM];
    /* the grid: its lower corner and cells per unit (0 for a flat side) */
    double x0, y0, x_scale, y_scale;
    unsigned long long cell[PAIR_GRID * PAIR_GRID][PAIR_WORDS];
};

/* A cell range of the grid: columns c0..c1, rows r0..r1. */
struct pair_cells {
    int c0, r0, c1, r1;
};

/* Room of the copies in mode 2, so that tests reach the walk past it. */
#define PAIR_BOXES_TEST_ROOM 8
/* A copy this short is compared entry by entry: the grid would not pay. */
#define PAIR_GRID_MIN 40

namespace {
thread_local int pair_literal = 0;                /* 1: every pair from the records */
thread_local int pair_room = PAIR_BOXES_ROOM;     /* entries a copy may hold */
thread_local int pair_grid_min = PAIR_GRID_MIN;   /* entries copied before the grid answers */
thread_local long long pair_scanned = 0;          /* entries the scans compared with e1's box */
} // namespace

void mat_cop_set_pair_mode(int mode)
{
    pair_literal = mode == 1;
    pair_room = mode == 2 ? PAIR_BOXES_TEST_ROOM : PAIR_BOXES_ROOM;
    pair_grid_min = (mode == 2 || mode == 4) ? 1 : (mode == 3 ? PAIR_BOXES_ROOM + 1 : PAIR_GRID_MIN);
}

long long mat_cop_pair_scans(void)
{
    return pair_scanned;
}

/* Grid column or row of coordinate v: clamped to the grid, and never
 * smaller for a larger v (a difference, a product by a scale >= 0 and the
 * truncation are all monotonic).  NaN goes to 0; a box with a NaN side
 * meets nothing, whatever cells it is filed in. */
static inline int grid_index(double v, double origin, double scale)
{
    const double t = (v - origin) * scale;
    if (!(t > 0.0))
        return 0;
    if (t >= (double)PAIR_GRID)
        return PAIR_GRID - 1;
    return (int)t;
}

static inline pair_cells grid_cells(const pair_boxes *b, const dlimits *l)
{
    return {grid_index(l->x_min, b->x0, b->x_scale), grid_index(l->y_min, b->y0, b->y_scale),
            grid_index(l->x_max, b->x0, b->x_scale), grid_index(l->y_max, b->y0, b->y_scale)};
}

/* The grid over box l, with no entry filed. */
static void grid_start(pair_boxes *b, const dlimits *l)
{
    const double w = l->x_max - l->x_min, h = l->y_max - l->y_min;
    b->filed = 0;
    b->x0 = l->x_min;
    b->y0 = l->y_min;
    b->x_scale = w > 0.0 ? PAIR_GRID / w : 0.0;
    b->y_scale = h > 0.0 ? PAIR_GRID / h : 0.0;
    if (!(b->x_scale < INFINITY))
        b->x_scale = 0.0;
    if (!(b->y_scale < INFINITY))
        b->y_scale = 0.0;
}

/* Sets the bit of entry j in the cells its box reaches. */
static inline void grid_file(pair_boxes *b, int j)
{
    const pair_cells r = grid_cells(b, &b->box[j]);
    const unsigned long long bit = 1ULL << (j & 63);
    for (int row = r.r0; row <= r.r1; row++)
        for (int col = r.c0; col <= r.c1; col++)
            b->cell[row * PAIR_GRID + col][j >> 6] |= bit;
}

/* Files the entries copied since the last filing; the first entry of a
 * word clears that word of every cell. */
static void grid_catch_up(pair_boxes *b)
{
    for (; b->filed < b->n; b->filed++) {
        const int j = b->filed;
        if ((j & 63) == 0)
            for (int c = 0; c < PAIR_GRID * PAIR_GRID; c++)
                b->cell[c][j >> 6] = 0;
        grid_file(b, j);
    }
}

/* Copies the chain's edges after the last entry while there is room. */
static void boxes_follow(pair_boxes *b, const g_cont *g, const local_edges_control *pool)
{
    if (b->n == 0)
        grid_start(b, &g->limits);
    int e = b->n == 0 ? g->first : mat_cop_edge_at(pool, b->edge[b->n - 1])->next;
    while (e != -1 && b->n < pair_room) {
        const local_edge *rec = mat_cop_edge_at(pool, e);
        b->box[b->n] = rec->limits;
        b->edge[b->n++] = e;
        e = rec->next;
    }
}

/* After a split of the pair of entry j: e1's box and the entry copied
 * again, the entry filed in its new cells when it was filed. */
static inline void boxes_split(const pair_walk *w, pair_boxes *b, int e1, int j, dlimits *l1)
{
    *l1 = mat_cop_edge_at(w->pool, e1)->limits;
    b->box[j] = mat_cop_edge_at(w->pool, b->edge[j])->limits;
    if (j < b->filed)
        grid_file(b, j);
}

/* Whether box l meets the box whose lower corner is lo1 and upper corner
 * hi1, with the decisions of mat_cop_dlimits_meet (NaN false). */
#if defined(__SSE2__)
static inline bool box_meets(__m128d lo1, __m128d hi1, const dlimits *l)
{
    const __m128d lo2 = _mm_loadu_pd(&l->x_min), hi2 = _mm_loadu_pd(&l->x_max);
    /* lo1 <= hi2 and lo2 <= hi1 per coordinate; false for a NaN side */
    const __m128d meet = _mm_and_pd(_mm_cmple_pd(lo1, hi2), _mm_cmple_pd(lo2, hi1));
    return _mm_movemask_pd(meet) == 3;
}
#endif

/* The first entry from j on (before n) whose box meets l1 as
 * mat_cop_dlimits_meet decides it, or n.  Most entries miss: both lower
 * sides are compared with both upper sides at once. */
static inline int next_meeting(const dlimits *box, int j, int n, const dlimits *l1)
{
#if defined(__SSE2__)
    static_assert(offsetof(dlimits, y_min) == offsetof(dlimits, x_min) + sizeof(double) &&
                      offsetof(dlimits, y_max) == offsetof(dlimits, x_max) + sizeof(double),
                  "a box's lower and upper corners are pairs of doubles");
    const __m128d lo1 = _mm_loadu_pd(&l1->x_min), hi1 = _mm_loadu_pd(&l1->x_max);
    for (; j < n; j++)
        if (box_meets(lo1, hi1, &box[j]))
            return j;
    return n;
#else
    for (; j < n; j++)
        if (mat_cop_dlimits_meet(l1, &box[j]))
            return j;
    return n;
#endif
}

/* Entries filed in the cells of r, one bit each, in words [0, words);
 * those up to entry `after` left out. */
static void grid_gather(const pair_boxes *b, pair_cells r, int words, int after, unsigned long long mask[PAIR_WORDS])
{
    const unsigned long long *first = b->cell[r.r0 * PAIR_GRID + r.c0];
    for (int wd = 0; wd < words; wd++)
        mask[wd] = first[wd];
    for (int row = r.r0; row <= r.r1; row++)
        for (int col = row == r.r0 ? r.c0 + 1 : r.c0; col <= r.c1; col++) {
            const unsigned long long *cell = b->cell[row * PAIR_GRID + col];
            for (int wd = 0; wd < words; wd++)
                mask[wd] |= cell[wd];
        }
    for (int wd = 0; wd < words && (wd << 6) <= after; wd++) {
        const int keep_from = after + 1 - (wd << 6);
        mask[wd] &= keep_from >= 64 ? 0 : ~((1ULL << keep_from) - 1);
    }
}

static inline bool cells_within(pair_cells inner, pair_cells outer)
{
    return inner.c0 >= outer.c0 && inner.r0 >= outer.r0 && inner.c1 <= outer.c1 && inner.r1 <= outer.r1;
}

/* The filed entries (all entries copied at its start) in the cells e1's
 * box reaches, in chain order; those that meet e1 are tested.  e1's box
 * only shrinks under most splits; where it grows past its cells, the
 * entries after the one just tested are gathered again from its new
 * cells.  The entries compared are counted in *compared. */
static int grid_scan(const pair_walk *w, pair_boxes *b, int e1, dlimits *l1, long long *compared)
{
    const int words = (b->filed + 63) >> 6;
    pair_cells r = grid_cells(b, l1);
    unsigned long long mask[PAIR_WORDS];
    grid_gather(b, r, words, -1, mask);
    long long seen = 0;
    for (int wd = 0; wd < words; wd++) {
        while (mask[wd] != 0) {
            const int j = (wd << 6) + __builtin_ctzll(mask[wd]);
            mask[wd] &= mask[wd] - 1;
            seen++;
            if (!mat_cop_dlimits_meet(l1, &b->box[j]))
                continue;
            char split = 0;
            TOV_TRY(pair_tested(w, e1, b->edge[j], &split));
            if (!split)
                continue;
            boxes_split(w, b, e1, j, l1);
            const pair_cells now = grid_cells(b, l1);
            if (!cells_within(now, r)) {
                r = now;
                grid_gather(b, r, words, j, mask);
            }
        }
    }
    *compared += seen;
    return 0;
}

/* The pairs of e1 with all of g_c2's chain, as pair_chain from its first
 * edge tests them, from the copy of the boxes. */
static int pair_scan(const pair_walk *w, pair_boxes *b, int e1)
{
    local_edges_control *pool = w->pool;
    dlimits l1 = mat_cop_edge_at(pool, e1)->limits;
    if (b->n == 0)
        boxes_follow(b, w->g_c2, pool);
    int j = 0;
    long long compared = 0;
    if (b->n >= pair_grid_min) {
        /* entries copied later are the tails of splits: compared below */
        grid_catch_up(b);
        j = b->n;
        TOV_TRY(grid_scan(w, b, e1, &l1, &compared));
    }
    const int linear_from = j;
    for (;;) {
        j = next_meeting(b->box, j, b->n, &l1);
        if (j == b->n) {
            boxes_follow(b, w->g_c2, pool);
            if (j == b->n)
                break;
            continue;
        }
        char split = 0;
        TOV_TRY(pair_tested(w, e1, b->edge[j], &split));
        if (split)
            boxes_split(w, b, e1, j, &l1);
        j++;
    }
    pair_scanned += compared + (j - linear_from);
    if (b->n < pair_room)
        return 0;
    return TOV_TRACED(pair_chain(w, e1, mat_cop_edge_at(pool, b->edge[b->n - 1])->next));
}

/* The same pairs from the slab table of g_c2: the listed edges of the
 * slabs e1's height meets, in chain order, then the edges appended since
 * the build.  An edge of no such slab has a box at other heights than
 * e1's; boxes only shrink under splits, and a split that would let one
 * grow (g_c2's table goes stale, or e1's box passes its heights at the
 * start) hands the rest of the chain to the chain walk. */
static int pair_slabs(const pair_walk *w, mat_cop_slabs *t, int e1)
{
    local_edges_control *pool = w->pool;
    const double ya = mat_cop_edge_at(pool, e1)->limits.y_min, yb = mat_cop_edge_at(pool, e1)->limits.y_max;
    const int s0 = mat_cop_slab_of(t, ya), s1 = mat_cop_slab_of(t, yb);
    /* the slabs stop answering when g_c2's table goes stale or e1's own
     * box grows past its heights at the start */
    auto must_walk = [&]() {
        const dlimits *l = &mat_cop_edge_at(pool, e1)->limits;
        return t->stale || l->y_min < ya || l->y_max > yb;
    };
    long long tested = 0;
    if (s0 == s1) {
        for (int j = t->start[s0]; j < t->start[s0 + 1]; j++) {
            const int e2 = t->edge[t->rank[j]];
            TOV_TRY(pair_one(w, e1, e2));
            tested++;
            if (must_walk()) {
                mat_cop_count_slab_pairs(tested);
                return TOV_TRACED(pair_chain(w, e1, mat_cop_edge_at(pool, e2)->next));
            }
        }
    } else {
        /* the union of the slabs in chain order: a bit per rank */
        int lo_word = t->n, hi_word = -1;
        for (int s = s0; s <= s1; s++)
            for (int j = t->start[s]; j < t->start[s + 1]; j++) {
                const int r = t->rank[j];
                t->bits[r >> 6] |= 1ULL << (r & 63);
                lo_word = (r >> 6) < lo_word ? (r >> 6) : lo_word;
                hi_word = (r >> 6) > hi_word ? (r >> 6) : hi_word;
            }
        for (int wd = lo_word; wd <= hi_word; wd++) {
            while (t->bits[wd] != 0) {
                const int r = (wd << 6) + __builtin_ctzll(t->bits[wd]);
                t->bits[wd] &= t->bits[wd] - 1;
                const int e2 = t->edge[r];
                int st = pair_one(w, e1, e2);
                tested++;
                const bool walk = st == 0 && must_walk();
                if (walk)
                    st = pair_chain(w, e1, mat_cop_edge_at(pool, e2)->next);
                if (st != 0 || walk) {
                    for (int v = wd; v <= hi_word; v++)
                        t->bits[v] = 0;
                    mat_cop_count_slab_pairs(tested);
                    return TOV_TRACED(st);
                }
            }
        }
    }
    mat_cop_count_slab_pairs(tested);
    return TOV_TRACED(pair_chain(w, e1, mat_cop_edge_at(pool, t->last)->next));
}

/* The positions of the hits an intersection pass takes up, listed before
 * it (thread scratch; it keeps its size). */
static thread_local std::vector<int> unflagged_at;

/* Lists in unflagged_at the positions h < num with far[h] 0, eight flags
 * at a time where they are all set; *num_listed gets their number.
 * False when the list cannot grow. */
static bool list_unflagged(const unsigned char *far, int num, int *num_listed)
{
    if (unflagged_at.size() < (size_t)num) {
        try {
            unflagged_at.resize((size_t)num + num / 2);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    const uint64_t all_set = 0x0101010101010101ULL;
    int *at = unflagged_at.data();
    int n = 0, h = 0;
    while (h < num) {
        uint64_t eight;
        if (h + 8 <= num && (memcpy(&eight, far + h, 8), eight == all_set)) {
            h += 8;
            continue;
        }
        at[n] = h; /* kept when not flagged */
        n += far[h] == 0 ? 1 : 0;
        h++;
    }
    *num_listed = n;
    return true;
}

int mat_cop_intersect_graphs(g_cont *g_c1, g_cont *g_c2, char *crossed)
{
    TOV_CHECK(TOV_PTR_OK(g_c1) && TOV_PTR_OK(g_c2) && TOV_PTR_OK(crossed),
              "((unsigned int)(g_c1) > 1000) && ((unsigned int)(g_c2) > 1000) && ((unsigned int)(crossed) > 1000)",
              ERR_ARG);
    *crossed = 0;
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    if (g_c1->num == 0 || g_c2->num == 0 || !mat_cop_dlimits_meet(&g_c1->limits, &g_c2->limits))
        return 0;
    const int larger = g_c1->num > g_c2->num ? g_c1->num : g_c2->num;
    const long long limit = 20LL * larger;

    const bool indexed = g_c1->index_id >= 0;
    ind_list *hits = &eng->hits;
    /* the location pass's hits when still valid, with its edges left
     * beside the reach (mat_cop_box_walk.h) */
    const unsigned char *far = nullptr;
    int num_far = 0;
    mat_cop_reach kept_reach;
    kept_reach.k = 0;
    if (indexed) {
        const dlimits *l = &g_c2->limits;
        const int cells[4] = {mat_cop_cell_lo(l->x_min), mat_cop_cell_lo(l->y_min), mat_cop_cell_hi(l->x_max),
                              mat_cop_cell_hi(l->y_max)};
        TOV_TRY(mat_cop_box_walk_take(g_c1, cells, &far, &num_far, &kept_reach));
    }
    /* A crossing found at a vertex that the location had put a hair
     * inside or outside the other graph makes that vertex B for the edge
     * split there only; the vertex's other edges get B once the walk is
     * done (the walk holds the hit list), so that both graphs meet there
     * and coincident pieces from it pair up as twins. */
    struct end_split_scope {
        mat_cop_state *eng;
        explicit end_split_scope(mat_cop_state *e) : eng(e)
        {
            eng->num_end_splits = 0;
            eng->end_split_on = 1;
        }
        ~end_split_scope() { eng->end_split_on = 0; }
    } end_splits(eng);
    const pair_walk w = {g_c1, g_c2, pool, hits, indexed, limit, crossed};
    /* g_c2's edges near each e1's height */
    mat_cop_slabs_scope slabs;
    mat_cop_slabs_build(&slabs.t, g_c2, pool);
    /* an e1 far from every edge of g_c2 meets none of them */
    mat_cop_reach reach;
    reach.k = 0;
    if ((long long)g_c2->num <= 8LL * g_c1->num) {
        if (kept_reach.k > 0)
            reach = kept_reach; /* built by the location pass of this step */
        else
            mat_cop_reach_build(&reach, g_c2, pool);
    }
    pair_boxes boxes;
    boxes.n = 0;
    /* e1 against g_c2's edges */
    auto pair_edge = [&](int e1) -> int {
        const dlimits *l1 = &mat_cop_edge_at(pool, e1)->limits;
        if (mat_cop_dlimits_meet(l1, &g_c2->limits) && reach.k > 0 && mat_cop_reach_far_box(&reach, l1)) {
            mat_cop_count_reach_skip();
        } else if (mat_cop_dlimits_meet(l1, &g_c2->limits)) {
            if (mat_cop_slabs_fresh(&slabs.t, g_c2, pool)) {
                TOV_TRY(pair_slabs(&w, &slabs.t, e1));
                boxes.n = 0; /* its splits were not followed */
            } else if (pair_literal) {
                TOV_TRY(pair_chain(&w, e1, g_c2->first));
            } else {
                TOV_TRY(pair_scan(&w, &boxes, e1));
            }
        }
        return 0;
    };
    int h = 0;
    /* the kept hits not flagged, listed first (mat_cop_box_walk.h) */
    int listed = 0;
    const bool listing = indexed && far != nullptr && num_far == hits->num && reach.k > 0 &&
                         !mat_cop_hits_literal() && list_unflagged(far, num_far, &listed);
    if (listing) {
        mat_cop_count_hits_listed();
        mat_cop_count_reach_skips(num_far - listed);
        const int *at = unflagged_at.data();
        for (int k = 0; k < listed; k++) {
            mat_cop_prefetch_listed(pool, hits, at, listed, k);
            TOV_TRY(pair_edge(hits->ind[at[k]]));
        }
        h = num_far; /* on to the pieces split off since */
    }
    int e1 = indexed ? (h < hits->num ? hits->ind[h] : -1) : g_c1->first;
    while (e1 != -1) {
        if (indexed && h < num_far && reach.k > 0 && far[h]) {
            /* beside the reach when located, and not changed since */
            mat_cop_count_reach_skip();
            h++;
            e1 = h < hits->num ? hits->ind[h] : -1;
            continue;
        }
        if (indexed)
            mat_cop_prefetch_hit(pool, hits, h);
        TOV_TRY(pair_edge(e1));
        if (indexed) {
            h++;
            e1 = h < hits->num ? hits->ind[h] : -1;
        } else {
            e1 = mat_cop_edge_at(pool, e1)->next;
        }
    }
    eng->end_split_on = 0;
    for (int k = 0; k < eng->num_end_splits; k++) {
        const mat_cop_end_split s = eng->end_splits[k];
        TOV_TRY(mat_cop_ends_to_boundary(s.graph == 1 ? g_c1 : g_c2, &s.p));
    }
    return 0;
}
