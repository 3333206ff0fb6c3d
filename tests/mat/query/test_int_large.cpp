/*
 * Circles and arcs wider than the int range: an arc whose ends are valid
 * coordinates while its centre lies far outside has a radius beyond
 * INT_MAX, and so do the offsets of its crossings from the centre.  The
 * crossings are checked against an oracle that works from the exact
 * integer data: squared radii and the quadratic's coefficients in 128-bit
 * integers, the discriminant and the roots in quad precision, the sector
 * test by long double angles.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mat/query/mat_int.h"
#include "mat/mat_test_log.h"

namespace {

typedef __int128 i128;
typedef __float128 q128;

struct List {
    ip l;
    List()
    {
        memset(&l, 0, sizeof l);
        mat__int_construct(&l, 4);
    }
    ~List() { mat__int_destruct(&l); }
};

/* sqrt in quad precision: a long double start and two Newton steps. */
q128 sqrt_q(q128 v)
{
    if (v <= 0)
        return 0;
    q128 s = (q128)sqrtl((long double)v);
    s = (s + v / s) / 2;
    s = (s + v / s) / 2;
    return s;
}

struct Want {
    long double x, y;
};

i128 sq(i128 v) { return v * v; }

i128 dist2(const point &a, const point &b) { return sq((i128)a.x - b.x) + sq((i128)a.y - b.y); }

/* An oracle verdict: the expected points, or ambiguous (too near a
 * threshold of the documented rules to call). */
struct Verdict {
    bool ambiguous = false;
    std::vector<Want> pts;
};

/* Crossings of the segment's line within the segment with the circle
 * {pc, sqrt(r2)}, ordered from ps to pe.  Near-touching lines and crossings
 * at a segment end are ambiguous. */
Verdict seg_circle(const mat_seg &s, const point &pc, i128 r2)
{
    Verdict v;
    i128 px = (i128)s.ps.x - pc.x, py = (i128)s.ps.y - pc.y;
    i128 dx = (i128)s.pe.x - s.ps.x, dy = (i128)s.pe.y - s.ps.y;
    i128 A = dx * dx + dy * dy, B = 2 * (px * dx + py * dy), C = px * px + py * py - r2;
    q128 disc = (q128)B * (q128)B - 4 * (q128)A * (q128)C;
    q128 h2 = disc / (4 * (q128)A); /* r^2 - (distance of the line)^2 */
    if (h2 < (q128)1e12L) {
        v.ambiguous = h2 > -(q128)1e12L;
        return v;
    }
    q128 root = sqrt_q(disc), len = sqrt_q((q128)A);
    q128 t[2] = {(-(q128)B - root) / (2 * (q128)A), (-(q128)B + root) / (2 * (q128)A)};
    for (q128 tk : t) {
        if ((tk < 0 ? -tk : tk) * len < (q128)0.01L || ((tk - 1) < 0 ? 1 - tk : tk - 1) * len < (q128)0.01L)
            v.ambiguous = true;
        if (tk >= 0 && tk <= 1)
            v.pts.push_back({(long double)((q128)s.ps.x + tk * (q128)dx), (long double)((q128)s.ps.y + tk * (q128)dy)});
    }
    return v;
}

/* Crossings of two circles {pc, sqrt(r2)}; touching or nearly concentric
 * pairs are ambiguous. */
Verdict circle_circle(const point &c1, i128 r1s, const point &c2, i128 r2s)
{
    Verdict v;
    i128 dx = (i128)c2.x - c1.x, dy = (i128)c2.y - c1.y, D2 = dx * dx + dy * dy;
    if (D2 < (i128)100000000000000LL) { /* centres within 1e7 */
        v.ambiguous = true;
        return v;
    }
    q128 D = sqrt_q((q128)D2);
    q128 along = ((q128)D2 + (q128)r1s - (q128)r2s) / (2 * D);
    q128 h2 = (q128)r1s - along * along;
    if (h2 < (q128)1e12L) {
        v.ambiguous = h2 > -(q128)1e12L;
        return v;
    }
    q128 h = sqrt_q(h2);
    q128 mx = (q128)c1.x + along * (q128)dx / D, my = (q128)c1.y + along * (q128)dy / D;
    v.pts.push_back({(long double)(mx - h * (q128)dy / D), (long double)(my + h * (q128)dx / D)});
    v.pts.push_back({(long double)(mx + h * (q128)dy / D), (long double)(my - h * (q128)dx / D)});
    return v;
}

/* Clockwise position of a point on an arc from its clockwise-first end, and
 * the arc's clockwise span (radians, in [0, 2 pi)). */
void arc_pos(const mat_curve &cv, long double x, long double y, long double *pos, long double *span)
{
    auto cwang = [&](long double px, long double py) {
        long double a = atan2l(-(py - cv.pc.y), px - cv.pc.x);
        return a < 0 ? a + 2 * (long double)M_PI : a;
    };
    bool cw = cv.flags & 1;
    const point &a = cw ? cv.ps : cv.pe, &b = cw ? cv.pe : cv.ps;
    long double a0 = cwang(a.x, a.y), s = cwang(b.x, b.y) - a0, p = cwang(x, y) - a0;
    *span = s < 0 ? s + 2 * (long double)M_PI : s;
    *pos = p < 0 ? p + 2 * (long double)M_PI : p;
}

long double dist_to(const point &p, const Want &w) { return hypotl(w.x - p.x, w.y - p.y); }

/* Keeps the points in the arc's sector; `slack` keeps those within one unit
 * of an end too.  Points within 2 units of an end are ambiguous. */
void keep_in_arc(const mat_curve &cv, Verdict *v, bool slack)
{
    std::vector<Want> kept;
    for (const Want &w : v->pts) {
        long double de = std::min(dist_to(cv.ps, w), dist_to(cv.pe, w));
        if (de < 2.0L) {
            v->ambiguous = true;
            continue;
        }
        long double pos, span;
        arc_pos(cv, w.x, w.y, &pos, &span);
        if (pos <= span || (slack && de < 1.0L))
            kept.push_back(w);
    }
    v->pts = kept;
}

/* The documented steps of segment against arc: the circle through ps, then
 * (when it gave nothing, or nothing survived the filter) the circle through
 * pe, each filtered by the sector with end slack. */
Verdict seg_arc(const mat_seg &s, const mat_curve &cv)
{
    Verdict first = seg_circle(s, cv.pc, dist2(cv.ps, cv.pc));
    bool tried_end = false;
    if (first.pts.empty() && !first.ambiguous) {
        first = seg_circle(s, cv.pc, dist2(cv.pe, cv.pc));
        tried_end = true;
        if (first.pts.empty())
            return first;
    }
    keep_in_arc(cv, &first, true);
    if (first.pts.empty() && !tried_end && !first.ambiguous) {
        Verdict again = seg_circle(s, cv.pc, dist2(cv.pe, cv.pc));
        keep_in_arc(cv, &again, true);
        return again;
    }
    return first;
}

/* An arc of radius R through a random point of the int range, its centre
 * wherever that puts it (kept within the int range), both ends valid. */
mat_curve far_arc(std::mt19937_64 &rng, double rmin, double rmax)
{
    std::uniform_real_distribution<double> rr(rmin, rmax), ang(0.0, 2 * M_PI), q(-1.9e9, 1.9e9), sweep(0.05, 0.6);
    for (;;) {
        double R = rr(rng), t = ang(rng), qx = q(rng), qy = q(rng);
        double cx = qx - R * cos(t), cy = qy - R * sin(t);
        if (fabs(cx) > 2.1e9 || fabs(cy) > 2.1e9)
            continue;
        mat_curve cv;
        cv.pc = {(int)lround(cx), (int)lround(cy)};
        cv.ps = {(int)lround(qx), (int)lround(qy)};
        double t1 = t + (rng() & 1 ? sweep(rng) : -sweep(rng));
        double ex = cv.pc.x + R * cos(t1), ey = cv.pc.y + R * sin(t1);
        if (fabs(ex) > 2.1e9 || fabs(ey) > 2.1e9)
            continue;
        cv.pe = {(int)lround(ex), (int)lround(ey)};
        cv.flags = (int)(rng() & 1);
        return cv;
    }
}

/* A segment with ends in the box of the arc's ends widened by 30%. */
mat_seg seg_near(std::mt19937_64 &rng, const mat_curve &cv)
{
    double x0 = std::min(cv.ps.x, cv.pe.x), x1 = std::max(cv.ps.x, cv.pe.x);
    double y0 = std::min(cv.ps.y, cv.pe.y), y1 = std::max(cv.ps.y, cv.pe.y);
    double wx = (x1 - x0) * 0.3 + 1000, wy = (y1 - y0) * 0.3 + 1000;
    std::uniform_real_distribution<double> ux(x0 - wx, x1 + wx), uy(y0 - wy, y1 + wy);
    auto pick = [&](std::uniform_real_distribution<double> &u) {
        return (int)std::max(-2147483647.0, std::min(2147483647.0, std::round(u(rng))));
    };
    mat_seg s;
    s.ps = {pick(ux), pick(uy)};
    s.pe = {pick(ux), pick(uy)};
    return s;
}

dcurve to_d(const mat_curve &c)
{
    dcurve d;
    d.ps = {(double)c.ps.x, (double)c.ps.y};
    d.pe = {(double)c.pe.x, (double)c.pe.y};
    d.pc = {(double)c.pc.x, (double)c.pc.y};
    d.flags = c.flags & 1;
    return d;
}

/* The list holds the wanted points (in this order when `ordered`), each
 * double within `tol` and each integer point the rounding of its double. */
void expect_points(const ip &l, const std::vector<Want> &want, bool ordered, long double tol, int iter)
{
    ASSERT_EQ(l.num, (int)want.size()) << "case " << iter;
    /* points beyond the int range are clamped to +-INT_MAX */
    auto clamped = [](long double v) { return std::max(-2147483647.0L, std::min(2147483647.0L, v)); };
    for (int k = 0; k < l.num; k++) {
        EXPECT_LE(fabsl((long double)l.pt[k].x - clamped(l.dpt[k].x)), 0.5L + 1e-6L) << "case " << iter;
        EXPECT_LE(fabsl((long double)l.pt[k].y - clamped(l.dpt[k].y)), 0.5L + 1e-6L) << "case " << iter;
    }
    for (size_t w = 0; w < want.size(); w++) {
        bool hit = false;
        for (int k = ordered ? (int)w : 0; k < (ordered ? (int)w + 1 : l.num) && !hit; k++)
            hit = fabsl(l.dpt[k].x - want[w].x) < tol && fabsl(l.dpt[k].y - want[w].y) < tol;
        EXPECT_TRUE(hit) << "case " << iter << " point " << w << " want " << (double)want[w].x << ","
                         << (double)want[w].y;
    }
}

} // namespace

/* The reported case: the arc through (5e8, 1e9) around (-2e9, 1e9), radius
 * 2.5e9, crossed by the line y = 1e9 at its start and by a vertical line
 * inside its sweep. */
TEST(IntLarge, SegmentAgainstWideArc)
{
    log_clear();
    List L;
    mat_curve cv;
    cv.pc = {-2000000000, 1000000000};
    cv.ps = {500000000, 1000000000};
    cv.pe = {400000000, 1700000000}; /* 2.5e9 (0.96, 0.28) from the centre */
    cv.flags = 0;                     /* counter-clockwise from ps */

    mat_seg flat = {{0, 1000000000}, {1000000000, 1000000000}};
    ASSERT_EQ(mat__int_seg2curve(&flat, &cv, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    EXPECT_EQ(L.l.pt[0].x, 500000000);
    EXPECT_EQ(L.l.pt[0].y, 1000000000);
    EXPECT_EQ(L.l.dpt[0].x, 500000000.0);
    EXPECT_EQ(L.l.dpt[0].y, 1000000000.0);
    EXPECT_EQ(L.l.tangent, 0);

    /* x = 4.7e8: y = 1e9 + sqrt(2.5e9^2 - 2.47e9^2) */
    mat_seg up = {{470000000, 1000000000}, {470000000, 1800000000}};
    ASSERT_EQ(mat__int_seg2curve(&up, &cv, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    long double y = 1e9L + sqrtl(2.5e9L * 2.5e9L - 2.47e9L * 2.47e9L);
    EXPECT_EQ(L.l.pt[0].x, 470000000);
    EXPECT_EQ(L.l.pt[0].y, (int)llroundl(y));
    EXPECT_LT(fabsl(L.l.dpt[0].y - y), 1e-3L);

    /* the same through the double routine, and with the arc's rounding */
    dseg dup = {{470000000.0, 1000000000.0}, {470000000.0, 1800000000.0}};
    dcurve dcv = to_d(cv);
    ASSERT_EQ(mat__int_dseg2dcurve(&dup, &dcv, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    EXPECT_EQ(L.l.pt[0].y, (int)llroundl(y));
    ASSERT_EQ(mat_int_seg2curve_round(&up, &cv, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    EXPECT_EQ(L.l.pt[0].x, 470000000);
    EXPECT_LE(llabs(L.l.pt[0].y - llroundl(y)), 1);
    EXPECT_EQ(log_records().size(), 0u);
}

/* A double circle whose centre and radius both lie beyond the int range:
 * the integer point is the rounded offset plus the rounded centre, taken
 * in 64 bits. */
TEST(IntLarge, DoubleCircleBeyondTheIntRange)
{
    List L;
    dcircle c = {{-4.0e9, 0.25}, 5.0e9};
    dseg s = {{-1.0e9, 3.0e9}, {2.0e9, 3.0e9}}; /* y = 3e9: |dx| = 4e9 */
    ASSERT_EQ(mat__int_dseg2dcircle(&s, &c, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    long double x = -4.0e9L + sqrtl(25.0e18L - (3.0e9L - 0.25L) * (3.0e9L - 0.25L));
    EXPECT_LT(fabsl(L.l.dpt[0].x - x), 1e-3L);
    EXPECT_EQ(L.l.dpt[0].y, 3.0e9);
    /* the point itself lies beyond INT_MAX in y: clamped, like mat_round */
    EXPECT_EQ(L.l.pt[0].y, INT_MAX);
    EXPECT_EQ(L.l.pt[0].x, (int)llroundl(x));

    /* the same circle, a segment inside the range */
    dseg t = {{-1.0e9, 1.0e9}, {2.0e9, 1.0e9}};
    ASSERT_EQ(mat__int_dseg2dcircle(&t, &c, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    x = -4.0e9L + sqrtl(25.0e18L - (1.0e9L - 0.25L) * (1.0e9L - 0.25L));
    EXPECT_EQ(L.l.pt[0].x, (int)llroundl(x));
    EXPECT_EQ(L.l.pt[0].y, 1000000000);
}

TEST(IntLarge, SegmentAgainstWideArcsMatchesOracle)
{
    log_clear();
    List L;
    std::mt19937_64 rng(21);
    int checked = 0, points = 0;
    for (int i = 0; i < 20000; i++) {
        mat_curve cv = far_arc(rng, 2.2e9, 6.0e9);
        mat_seg s = seg_near(rng, cv);
        if (s.ps.x == s.pe.x && s.ps.y == s.pe.y)
            continue;
        Verdict v = seg_arc(s, cv);
        if (v.ambiguous)
            continue;
        ASSERT_EQ(mat__int_seg2curve(&s, &cv, &L.l, 0), 0);
        expect_points(L.l, v.pts, true, 0.01L, i);
        dseg ds = {{(double)s.ps.x, (double)s.ps.y}, {(double)s.pe.x, (double)s.pe.y}};
        dcurve dc = to_d(cv);
        ASSERT_EQ(mat__int_dseg2dcurve(&ds, &dc, &L.l, 0), 0);
        expect_points(L.l, v.pts, true, 0.01L, i);
        if (HasFailure())
            return;
        checked++;
        points += (int)v.pts.size();
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(points, 2000);
    EXPECT_EQ(log_records().size(), 0u);
}

/* The full circle of a wide arc against a segment: mat__int_seg2circle takes
 * an int radius, so the double entry is the one that meets such circles. */
TEST(IntLarge, SegmentAgainstWideCirclesMatchesOracle)
{
    List L;
    std::mt19937_64 rng(22);
    int checked = 0, points = 0;
    for (int i = 0; i < 20000; i++) {
        mat_curve cv = far_arc(rng, 2.2e9, 6.0e9);
        mat_seg s = seg_near(rng, cv);
        if (s.ps.x == s.pe.x && s.ps.y == s.pe.y)
            continue;
        i128 r2 = dist2(cv.ps, cv.pc);
        Verdict v = seg_circle(s, cv.pc, r2);
        if (v.ambiguous)
            continue;
        dseg ds = {{(double)s.ps.x, (double)s.ps.y}, {(double)s.pe.x, (double)s.pe.y}};
        dcircle dc = {{(double)cv.pc.x, (double)cv.pc.y}, sqrt((double)r2)};
        ASSERT_EQ(mat__int_dseg2dcircle(&ds, &dc, &L.l, 0), 0);
        expect_points(L.l, v.pts, true, 0.01L, i);
        if (HasFailure())
            return;
        checked++;
        points += (int)v.pts.size();
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(points, 2000);
}

/* Wide arcs against int circles and against other wide arcs, integer and
 * double entries. */
TEST(IntLarge, WideArcsAgainstCirclesAndArcsMatchOracle)
{
    log_clear();
    List L;
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> rr(1.0e8, 2.0e9), u(0.0, 1.0);
    int checked_circle = 0, checked_arc = 0, points = 0;
    for (int i = 0; i < 20000; i++) {
        mat_curve a = far_arc(rng, 2.2e9, 6.0e9);
        i128 ra2 = dist2(a.ps, a.pc);
        /* an int circle centred near the arc's middle */
        point mid = {(int)(((long long)a.ps.x + a.pe.x) / 2), (int)(((long long)a.ps.y + a.pe.y) / 2)};
        mat_circle k;
        long long span = std::max(llabs((long long)a.ps.x - a.pe.x), llabs((long long)a.ps.y - a.pe.y));
        k.r = (int)std::min(2.0e9, span * (0.2 + u(rng)) + 1000);
        k.pc = {(int)std::max(-2.0e9, std::min(2.0e9, mid.x + (u(rng) - 0.5) * span)),
                (int)std::max(-2.0e9, std::min(2.0e9, mid.y + (u(rng) - 0.5) * span))};
        Verdict v = circle_circle(a.pc, ra2, k.pc, (i128)k.r * k.r);
        if (!v.ambiguous) {
            keep_in_arc(a, &v, false);
            if (!v.ambiguous) {
                ASSERT_EQ(mat__int_circle2curve(&k, &a, &L.l, 0), 0);
                expect_points(L.l, v.pts, false, 0.01L, i);
                dcurve da = to_d(a);
                dcircle dk = {{(double)k.pc.x, (double)k.pc.y}, (double)k.r};
                ASSERT_EQ(mat__int_dcurve2dcircle(&da, &dk, &L.l, 0), 0);
                expect_points(L.l, v.pts, false, 0.01L, i);
                checked_circle++;
                points += (int)v.pts.size();
            }
        }

        /* a second wide arc through the first one's neighbourhood */
        mat_curve b = far_arc(rng, 2.2e9, 6.0e9);
        b.ps = {(int)std::max(-2.0e9, std::min(2.0e9, mid.x + (u(rng) - 0.5) * span)),
                (int)std::max(-2.0e9, std::min(2.0e9, mid.y + (u(rng) - 0.5) * span))};
        Verdict w = circle_circle(a.pc, ra2, b.pc, dist2(b.ps, b.pc));
        if (w.ambiguous)
            continue;
        keep_in_arc(a, &w, false);
        if (w.ambiguous)
            continue;
        keep_in_arc(b, &w, false);
        if (w.ambiguous)
            continue;
        ASSERT_EQ(mat__int_curve2curve(&a, &b, &L.l, 0), 0);
        expect_points(L.l, w.pts, false, 0.01L, i);
        dcurve da = to_d(a), db = to_d(b);
        ASSERT_EQ(mat__int_dcurve2dcurve(&da, &db, &L.l, 0), 0);
        expect_points(L.l, w.pts, false, 0.01L, i);
        if (HasFailure())
            return;
        checked_arc++;
        points += (int)w.pts.size();
    }
    EXPECT_GT(checked_circle, 5000);
    EXPECT_GT(checked_arc, 5000);
    EXPECT_GT(points, 2000);
    EXPECT_EQ(log_records().size(), 0u);
}

/* Stroked arcs wider than the int range: the box test keeps the radius in
 * 64 bits, and the shift toward the origin keeps the moved ends in the int
 * range.  Arc A (centre (-2e9, 1e9), radius 2.5e9) is crossed near
 * X = (4.7e8, 1.386e9) by a ring and by arc B, whose centre (-2e9, -2e8)
 * shares A's x: the mean of the centres is then 2.47e9 from X. */
TEST(IntLarge, WideStrokedArcs)
{
    log_clear();
    List L;
    const int hw = 100;
    mat_arc a = {{500000000, 1000000000}, {400000000, 1700000000}, {-2000000000, 1000000000}, 0,
                 MAT_W_MAKE(hw, MAT_CAP_ROUND)};
    const long double X[2] = {470000000.0L, 1000000000.0L + sqrtl(2.5e9L * 2.5e9L - 2.47e9L * 2.47e9L)};
    auto on_circle = [](const point &c, long double r, long double x, long double y) {
        return fabsl(hypotl(x - c.x, y - c.y) - r) < 2.0L;
    };
    /* Every point found lies near X on an outer or inner circle of each
     * stroke, and each of the four pairs of circles is met. */
    auto expect_crossings = [&](const point &cb, long double rb) {
        ASSERT_EQ(L.l.num, 4);
        bool met[2][2] = {{false, false}, {false, false}};
        for (int k = 0; k < L.l.num; k++) {
            long double x = L.l.dpt[k].x, y = L.l.dpt[k].y;
            EXPECT_LT(hypotl(x - X[0], y - X[1]), 1000.0L) << x << "," << y;
            EXPECT_LE(fabsl(L.l.pt[k].x - x), 0.5L + 1e-6L);
            EXPECT_LE(fabsl(L.l.pt[k].y - y), 0.5L + 1e-6L);
            for (int i = 0; i < 2; i++)
                for (int j = 0; j < 2; j++)
                    if (on_circle(a.pc, 2.5e9L + (i ? hw : -hw), x, y) && on_circle(cb, rb + (j ? hw : -hw), x, y))
                        met[i][j] = true;
        }
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++)
                EXPECT_TRUE(met[i][j]) << i << j;
    };

    /* a ring of radius 1000 centred on X: its outline circles cross A's
     * twice each, eight points in all */
    point xc = {(int)llroundl(X[0]), (int)llroundl(X[1])};
    mat_arc ring = {{xc.x + 1000, xc.y}, {xc.x + 1000, xc.y}, xc, 0, MAT_W_MAKE(hw, MAT_CAP_ROUND)};
    ASSERT_EQ(mat_int_arc2arc(&a, &ring, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 8);
    for (int k = 0; k < L.l.num; k++) {
        long double x = L.l.dpt[k].x, y = L.l.dpt[k].y;
        long double da = hypotl(x - a.pc.x, y - a.pc.y), dr = hypotl(x - xc.x, y - xc.y);
        EXPECT_TRUE(fabsl(da - 2.5e9L - hw) < 2.0L || fabsl(da - 2.5e9L + hw) < 2.0L) << x << "," << y;
        /* the crossing of a circle this wide with a small one is found in
         * doubles to about a unit */
        EXPECT_TRUE(fabsl(dr - 1000 - hw) < 2.0L || fabsl(dr - 1000 + hw) < 2.0L) << x << "," << y;
    }

    /* arc B through X, sweeping 0.2 radians about it */
    point cb = {-2000000000, -200000000};
    long double rb = hypotl(X[0] - cb.x, X[1] - cb.y), tb = atan2l(X[1] - cb.y, X[0] - cb.x);
    mat_arc b = {{(int)llroundl(cb.x + rb * cosl(tb - 0.1L)), (int)llroundl(cb.y + rb * sinl(tb - 0.1L))},
                 {(int)llroundl(cb.x + rb * cosl(tb + 0.1L)), (int)llroundl(cb.y + rb * sinl(tb + 0.1L))},
                 cb,
                 0,
                 MAT_W_MAKE(hw, MAT_CAP_ROUND)};
    rb = hypotl((long double)b.ps.x - cb.x, (long double)b.ps.y - cb.y);
    ASSERT_EQ(mat_int_arc2arc(&a, &b, &L.l, 0), 0);
    expect_crossings(cb, rb);
    ASSERT_EQ(mat_int_arc2arc(&b, &a, &L.l, 0), 0);
    expect_crossings(cb, rb);
    EXPECT_EQ(log_records().size(), 0u);
}
