/*
 * Segment intersections against an exact rational oracle, and circle and
 * arc intersections against a long double oracle.
 *
 * The segment oracle follows the documented classification (box test,
 * vertical/horizontal/sloped kinds, rounding of the crossing coordinate,
 * slope and intercept tolerances of 1e-6, boxes widened by 1e-6) but works
 * it out in its own way: slopes and intercepts as fractions, crossing
 * coordinates from the intercept form, comparisons by floor and remainder.
 * The double points must match the correctly rounded exact values bit for
 * bit.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/mat_test_log.h"

namespace {

// Products of coordinate differences, scaled by the 1e6 of the tolerances, do not fit in 64 bits.
typedef __int128 i128;

struct Hit {
    long long x, y;
    double dx, dy;
    // Comparing the bytes of the doubles makes a difference in the last bit count as a mismatch,
    // and it tells 0.0 from -0.0, which == would not.
    bool operator==(const Hit &o) const
    {
        return x == o.x && y == o.y && memcmp(&dx, &o.dx, 8) == 0 && memcmp(&dy, &o.dy, 8) == 0;
    }
};

/* A fraction n / d with d > 0. */
struct Frac {
    i128 n, d;
};

// Moves the sign into the numerator, because floor_div and the tolerance comparisons need d > 0. A
// zero d would pass through unchanged; the callers divide only by differences they know to be
// nonzero.
Frac frac(i128 n, i128 d) { return d < 0 ? Frac{-n, -d} : Frac{n, d}; }

i128 floor_div(i128 n, i128 d) /* d > 0 */
{
    // C++ division truncates towards zero, so a negative quotient with a remainder needs one step
    // down: -7 / 2 gives -3 with remainder -1, and the floor is -4.
    i128 q = n / d;
    if (n % d != 0 && n < 0)
        q--;
    return q;
}

long long round_half_away(Frac f)
{
    // Adds one half before the floor and handles negative values by mirroring them. 5/2 gives
    // floor(12/4) = 3 and -5/2 gives -3, where a plain floor of f + 1/2 would give -2.
    i128 q = f.n >= 0 ? floor_div(2 * f.n + f.d, 2 * f.d) : -floor_div(-2 * f.n + f.d, 2 * f.d);
    return (long long)q;
}

// The division is done in quad precision and narrowed afterwards; turning n and d into doubles
// first would lose low bits before the division.
double to_double(Frac f) { return (double)((__float128)f.n / (__float128)f.d); }

/* f within [lo - 1e-6, hi + 1e-6], by floor and remainder. */
bool within_widened(Frac f, long long lo, long long hi)
{
    i128 q = floor_div(f.n, f.d), r = f.n - q * f.d; /* f = q + r/d, 0 <= r < d */
    const i128 m = 1000000;
    // r/d >= 1 - 1e-6 is multiplied out to stay in integers. For lo = 5 and f = 4.9999995, q is 4
    // and r/d is 0.9999995, so f is still accepted.
    bool above_lo = q >= lo || (q == lo - 1 && r * m >= f.d * (m - 1));
    /* f <= hi + 1e-6: q < hi, or q == hi and r/d <= 1e-6 */
    bool below_hi = q < hi || (q == hi && r * m <= f.d);
    return above_lo && below_hi;
}

Hit exact_hit(long long x, long long y) { return Hit{x, y, (double)x, (double)y}; }

// Expects two segments already known to lie on one line and compares them along a single
// coordinate, y if run_y is set and x otherwise. The order in which points are pushed matters,
// since the test compares whole vectors.
void overlap(const mat_seg &a, const mat_seg &b, bool run_y, bool sloped, std::vector<Hit> &out)
{
    auto run = [&](const point &p) { return run_y ? (long long)p.y : (long long)p.x; };
    long long amin = std::min(run(a.ps), run(a.pe)), amax = std::max(run(a.ps), run(a.pe));
    long long bmin = std::min(run(b.ps), run(b.pe)), bmax = std::max(run(b.ps), run(b.pe));
    if (amax < bmin || bmax < amin)
        return;
    bool apt = a.ps.x == a.pe.x && a.ps.y == a.pe.y, bpt = b.ps.x == b.pe.x && b.ps.y == b.pe.y;
    // If one segment is a single point, that point is the whole overlap, and it is entered twice.
    // This has to come before the end-to-end cases, which would report it once.
    if (apt || bpt) {
        const point &p = apt ? a.ps : b.ps;
        out.push_back(exact_hit(p.x, p.y));
        out.push_back(exact_hit(p.x, p.y));
        return;
    }
    if (sloped) {
        long long ay0 = std::min(a.ps.y, a.pe.y), ay1 = std::max(a.ps.y, a.pe.y);
        long long by0 = std::min(b.ps.y, b.pe.y), by1 = std::max(b.ps.y, b.pe.y);
        // Sloped segments that only touch have y ranges that meet in one value. The joint is the
        // smaller maximum on both axes, for falling lines too: (0,10)-(5,5) and (5,5)-(10,0) give
        // min(5, 10) = 5 and min(10, 5) = 5.
        if (ay1 == by0 || ay0 == by1) {
            out.push_back(exact_hit(std::min(amax, bmax), std::min(ay1, by1)));
            return;
        }
    } else if (amax == bmin || amin == bmax) {
        // Ranges such as [0,4] and [4,9] share just the smaller maximum, 4. The fixed coordinate
        // can come from either segment, as both lie on one line.
        long long t = std::min(amax, bmax);
        out.push_back(run_y ? exact_hit(b.ps.x, t) : exact_hit(t, b.ps.y));
        return;
    }
    // These bounds span both segments, so an end strictly between them is an end of the common
    // part. An end on the bounds belongs to it only if both segments have it, and the loop over a
    // adds that one. For a = [0,10] and b = [4,10], b gives 4 and a gives 10; for equal segments
    // both points come from a.
    long long lo = std::min(amin, bmin), hi = std::max(amax, bmax);
    for (const point *p : {&b.ps, &b.pe})
        if (run(*p) > lo && run(*p) < hi)
            out.push_back(exact_hit(p->x, p->y));
    for (const point *p : {&a.ps, &a.pe})
        if ((run(*p) > lo && run(*p) < hi) || run(*p) == run(b.ps) || run(*p) == run(b.pe))
            out.push_back(exact_hit(p->x, p->y));
}

// Works out the expected points for a pair: first the box test, then a branch by the kind of each
// segment. An empty vector means that the segments do not meet.
std::vector<Hit> oracle(const mat_seg &a, const mat_seg &b)
{
    std::vector<Hit> out;
    auto lo = [](int u, int v) { return (long long)std::min(u, v); };
    auto hi = [](int u, int v) { return (long long)std::max(u, v); };
    if (std::min(hi(a.ps.x, a.pe.x), hi(b.ps.x, b.pe.x)) < std::max(lo(a.ps.x, a.pe.x), lo(b.ps.x, b.pe.x)) ||
        std::min(hi(a.ps.y, a.pe.y), hi(b.ps.y, b.pe.y)) < std::max(lo(a.ps.y, a.pe.y), lo(b.ps.y, b.pe.y)))
        return out;
    // The x test comes first, so a zero-length segment counts as 'v'. A 'd' segment therefore has
    // nonzero differences in both x and y, which the divisions below rely on.
    auto kind = [](const mat_seg &s) { return s.ps.x == s.pe.x ? 'v' : (s.ps.y == s.pe.y ? 'h' : 'd'); };
    char ka = kind(a), kb = kind(b);
    /* vertical A against horizontal B */
    auto vh = [&](const mat_seg &v, const mat_seg &h) {
        // Integers suffice here: the crossing has the x of v and the y of h, and the ends count as
        // inside.
        if (h.ps.y >= lo(v.ps.y, v.pe.y) && h.ps.y <= hi(v.ps.y, v.pe.y) && v.ps.x >= lo(h.ps.x, h.pe.x) &&
            v.ps.x <= hi(h.ps.x, h.pe.x))
            out.push_back(exact_hit(v.ps.x, h.ps.y));
    };
    /* slope of a sloped segment as a fraction, y at a given x */
    auto vd = [&](const mat_seg &v, const mat_seg &d) {
        if (hi(v.ps.y, v.pe.y) < lo(d.ps.y, d.pe.y) || hi(d.ps.y, d.pe.y) < lo(v.ps.y, v.pe.y) ||
            v.ps.x < lo(d.ps.x, d.pe.x) || v.ps.x > hi(d.ps.x, d.pe.x))
            return;
        // p / q is the slope. For d = (0,0)-(4,2) and v at x = 1, p is -2 and q is -4, so y = -2 /
        // -4 = 0.5.
        i128 p = (i128)d.ps.y - d.pe.y, q = (i128)d.ps.x - d.pe.x;
        Frac y = frac((i128)d.ps.y * q + p * ((i128)v.ps.x - d.ps.x), q);
        long long ry = round_half_away(y);
        // The range test uses the rounded y, while the double keeps the exact one. With y = 0.5
        // rounded to 1, a v running from 1 to 3 is still hit, and the hit holds 1 beside 0.5.
        if (ry >= lo(v.ps.y, v.pe.y) && ry <= hi(v.ps.y, v.pe.y))
            out.push_back(Hit{v.ps.x, ry, (double)v.ps.x, to_double(y)});
    };
    auto hd = [&](const mat_seg &h, const mat_seg &d) {
        if (hi(h.ps.x, h.pe.x) < lo(d.ps.x, d.pe.x) || hi(d.ps.x, d.pe.x) < lo(h.ps.x, h.pe.x) ||
            h.ps.y < lo(d.ps.y, d.pe.y) || h.ps.y > hi(d.ps.y, d.pe.y))
            return;
        // The same slope terms as in vd, but solved for x, so p becomes the divisor. For d =
        // (0,0)-(4,2) and h at y = 1, x = -4 / -2 = 2.
        i128 p = (i128)d.ps.y - d.pe.y, q = (i128)d.ps.x - d.pe.x;
        /* x = (A.y - c) / m with c = (ps.y q - ps.x p) / q */
        Frac x = frac(((i128)h.ps.y * q - ((i128)d.ps.y * q - (i128)d.ps.x * p)), p);
        long long rx = round_half_away(x);
        if (rx >= lo(h.ps.x, h.pe.x) && rx <= hi(h.ps.x, h.pe.x))
            out.push_back(Hit{rx, h.ps.y, to_double(x), (double)h.ps.y});
    };
    // The mixed kinds are passed on in a fixed role order, so swapping a and b does not change
    // their result. The overlap calls keep the given order, because overlap lists ends of b before
    // ends of a.
    if (ka == 'v' && kb == 'v') {
        if (a.ps.x == b.ps.x)
            overlap(a, b, true, false, out);
    } else if (ka == 'h' && kb == 'h') {
        if (a.ps.y == b.ps.y)
            overlap(a, b, false, false, out);
    } else if (ka == 'v' && kb == 'h')
        vh(a, b);
    else if (ka == 'h' && kb == 'v')
        vh(b, a);
    else if (ka == 'v')
        vd(a, b);
    else if (kb == 'v')
        vd(b, a);
    else if (ka == 'h')
        hd(a, b);
    else if (kb == 'h')
        hd(b, a);
    else {
        i128 p1 = (i128)a.ps.y - a.pe.y, q1 = (i128)a.ps.x - a.pe.x;
        i128 p2 = (i128)b.ps.y - b.pe.y, q2 = (i128)b.ps.x - b.pe.x;
        i128 C1 = (i128)a.ps.y * q1 - (i128)a.ps.x * p1, C2 = (i128)b.ps.y * q2 - (i128)b.ps.x * p2; /* c = C/q */
        // The denominators are multiplied out, so slopes 1/2 and 1/3 give dm = 1 * 3 - 1 * 2 = 1
        // over qq = 6.
        i128 dm = p1 * q2 - p2 * q1, qq = q1 * q2; /* m1 - m2 = dm / qq */
        i128 dc = C1 * q2 - C2 * q1;               /* c1 - c2 = dc / qq */
        auto absv = [](i128 v) { return v < 0 ? -v : v; };
        // Tests |m1 - m2| <= 1e-6 without dividing. Such lines count as parallel, and they go on
        // to overlap only if their intercepts also agree within 1e-6. Handling them here also
        // keeps dm from being zero below.
        if (absv(dm) * 1000000 <= absv(qq)) {
            if (absv(dc) * 1000000 > absv(qq))
                return out;
            overlap(a, b, false, true, out);
            return out;
        }
        // Setting c1 + m1 x = c2 + m2 x gives x = -(c1 - c2) / (m1 - m2), where the common
        // denominator qq cancels.
        Frac x = frac(-dc, dm);
        // For coordinates near 2^30 this numerator stays around 2^125 at most, so 128 bits hold it
        // even after round_half_away doubles it. Coordinates near the int limits could exceed
        // that.
        Frac y = frac(C1 * x.d + p1 * x.n, q1 * x.d); /* c1 + m1 x */
        // The crossing belongs to the infinite lines, so it counts only if it falls into the
        // widened boxes of both segments.
        if (within_widened(x, lo(a.ps.x, a.pe.x), hi(a.ps.x, a.pe.x)) &&
            within_widened(y, lo(a.ps.y, a.pe.y), hi(a.ps.y, a.pe.y)) &&
            within_widened(x, lo(b.ps.x, b.pe.x), hi(b.ps.x, b.pe.x)) &&
            within_widened(y, lo(b.ps.y, b.pe.y), hi(b.ps.y, b.pe.y)))
            out.push_back(Hit{round_half_away(x), round_half_away(y), to_double(x), to_double(y)});
    }
    return out;
}

struct Gen {
    // The fixed seed makes the pairs repeatable with a given standard library. Adding, removing or
    // reordering a draw changes the pairs that follow it.
    std::mt19937_64 rng{424242};
    long long range(long long a, long long b) { return std::uniform_int_distribution<long long>(a, b)(rng); }
    point pt(long long m) { return point{(int)range(-m, m), (int)range(-m, m)}; }
    mat_seg seg(long long m) { return mat_seg{pt(m), pt(m)}; }

    /* A pair of one of several families. */
    void pair(int family, mat_seg &a, mat_seg &b)
    {
        const long long big = 1LL << 30;
        switch (family) {
        case 0: /* a small grid: collinear runs, shared ends, points, axis kinds */
            // Coordinates from -6 to 6 leave only 169 possible points, so shared ends, overlaps
            // and zero-length segments come up often.
            a = seg(6);
            b = seg(6);
            break;
        case 1: /* anything large */
            a = seg(big);
            b = seg(big);
            break;
        case 2: { /* collinear pieces of one large line */
            // All four ends are whole multiples of one step from o, so they lie exactly on one
            // line. The largest coordinate is 2^29 + 50000 * 5000, about 787 million, which fits
            // an int.
            long long dx = range(-5000, 5000), dy = range(-5000, 5000);
            point o = pt(big / 2);
            long long t[4];
            for (long long &v : t)
                v = range(-50000, 50000);
            a = mat_seg{{(int)(o.x + t[0] * dx), (int)(o.y + t[0] * dy)}, {(int)(o.x + t[1] * dx), (int)(o.y + t[1] * dy)}};
            b = mat_seg{{(int)(o.x + t[2] * dx), (int)(o.y + t[2] * dy)}, {(int)(o.x + t[3] * dx), (int)(o.y + t[3] * dy)}};
            break;
        }
        case 3: { /* T-junctions and shared ends on lattice points of a */
            long long dx = range(-20000, 20000), dy = range(-20000, 20000);
            point o = pt(big / 2);
            long long n = range(1, 20000);
            a = mat_seg{o, {(int)(o.x + n * dx), (int)(o.y + n * dy)}};
            // k = 0 or k = n puts the point on an end of a, and a k between them puts it inside.
            // As the point is a whole number of steps from o, it lies on a without rounding.
            long long k = range(0, n);
            point on = {(int)(o.x + k * dx), (int)(o.y + k * dy)};
            point far = pt(big);
            b = range(0, 1) ? mat_seg{on, far} : mat_seg{far, on};
            break;
        }
        case 4: { /* near-parallel large lines */
            a = seg(big);
            long long dx = (long long)a.pe.x - a.ps.x, dy = (long long)a.pe.y - a.ps.y;
            // b starts within 3 units of the start of a and nearly repeats its displacement, which
            // puts pairs close to the slope and intercept tolerances. The clamp keeps the far end
            // within the range of the other families.
            point o = {(int)(a.ps.x + range(-3, 3)), (int)(a.ps.y + range(-3, 3))};
            b = mat_seg{o, {(int)std::clamp(o.x + dx + range(-2, 2), -big, big),
                            (int)std::clamp(o.y + dy + range(-2, 2), -big, big)}};
            break;
        }
        default: { /* axis-parallel against sloped, large */
            a = seg(big);
            if (range(0, 1))
                a.pe.x = a.ps.x;
            else
                a.pe.y = a.ps.y;
            b = seg(big);
            break;
        }
        }
    }
};

// Copies the points out, so the caller may reuse the list for its next call. The comparison relies
// on l->num counting the points of the latest call alone.
std::vector<Hit> actual(const mat_seg &a, const mat_seg &b, ip *l)
{
    EXPECT_EQ(mat__int_seg2seg(&a, &b, l, 0), 0);
    std::vector<Hit> v;
    for (int i = 0; i < l->num; i++)
        v.push_back(Hit{l->pt[i].x, l->pt[i].y, l->dpt[i].x, l->dpt[i].y});
    return v;
}

} // namespace

TEST(IntOracle, SegmentsMatchExactOracle)
{
    log_clear();
    ip l;
    memset(&l, 0, sizeof l);
    ASSERT_EQ(mat__int_construct(&l, 4), 0);
    Gen g;
    int mismatches = 0, with_points = 0;
    for (int i = 0; i < 100000; i++) {
        mat_seg a, b;
        g.pair(i % 6, a, b);
        std::vector<Hit> want = oracle(a, b), got = actual(a, b, &l);
        with_points += !want.empty();
        if (got.size() == 1) { /* a single crossing does not depend on the operand order */
            // This call overwrites the shared list, which is harmless because got already holds
            // its own copy.
            std::vector<Hit> swapped = actual(b, a, &l);
            if (!(swapped == got) && mismatches++ < 5)
                ADD_FAILURE() << "order matters for family " << i % 6;
        }
        // Each mismatch is counted, but only while the shared counter is below 5 is it printed, so
        // a broad failure does not flood the output.
        if (!(want == got) && mismatches++ < 5) {
            ADD_FAILURE() << "family " << i % 6 << ": (" << a.ps.x << "," << a.ps.y << ")-(" << a.pe.x << ","
                          << a.pe.y << ") x (" << b.ps.x << "," << b.ps.y << ")-(" << b.pe.x << "," << b.pe.y
                          << "): " << got.size() << " points, oracle " << want.size();
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Guards against an empty success: agreement on pairs that do not meet would say little, so
    // over 30000 of the 100000 pairs must have points.
    EXPECT_GT(with_points, 30000);
    EXPECT_TRUE(log_records().empty());
    mat__int_destruct(&l);
}

/* Coordinates at the int limits: no overflow, and every point found lies on
 * both segments (within the documented slack plus rounding). */
TEST(IntOracle, SegmentsAtIntLimits)
{
    ip l;
    memset(&l, 0, sizeof l);
    ASSERT_EQ(mat__int_construct(&l, 4), 0);
    std::mt19937_64 rng(99);
    // INT_MIN is left out, which keeps the range symmetric.
    std::uniform_int_distribution<int> any(-INT_MAX, INT_MAX);
    int found = 0;
    for (int i = 0; i < 20000; i++) {
        mat_seg a = {{any(rng), any(rng)}, {any(rng), any(rng)}}, b = {{any(rng), any(rng)}, {any(rng), any(rng)}};
        // Every fourth pair gets an end of a in one extreme corner and an end of b in the opposite
        // one, which makes very long differences likely.
        if (i % 4 == 0) { /* ends on the extremes */
            a.ps = {INT_MAX, -INT_MAX};
            b.pe = {-INT_MAX, INT_MAX};
        }
        ASSERT_EQ(mat__int_seg2seg(&a, &b, &l, 0), 0);
        for (int k = 0; k < l.num; k++, found++)
            for (const mat_seg *s : {&a, &b}) {
                long double x = l.dpt[k].x, y = l.dpt[k].y;
                // The cast comes before the subtraction, because INT_MAX - (-INT_MAX) does not fit
                // an int.
                long double dx = (long double)s->pe.x - s->ps.x, dy = (long double)s->pe.y - s->ps.y;
                // The cross product divided by the length is the distance from the line through s.
                // For the line (0,0)-(4,0) and the point (2,3) it is |2 * 0 - 3 * 4| / 4 = 3.
                long double dist = fabsl((x - s->ps.x) * dy - (y - s->ps.y) * dx) / sqrtl(dx * dx + dy * dy);
                EXPECT_LT(dist, 1e-3L);
            }
    }
    EXPECT_GT(found, 1000);
    mat__int_destruct(&l);
}

namespace {

/* The crossings of the line through a segment with a circle, in long double:
 * parameters t along the segment. */
int line_circle(long double x0, long double y0, long double x1, long double y1, long double cx, long double cy,
                long double r, long double t[2], long double *disc_rel)
{
    long double dx = x1 - x0, dy = y1 - y0, fx = x0 - cx, fy = y0 - cy;
    // Coefficients of A t^2 + B t + C = 0, from putting start + t * (dx, dy) into the circle
    // equation. For (-5,3)-(5,3) and radius 5 about the origin, A = 100, B = -100 and C = 9, so t
    // is 0.1 and 0.9, meaning x = -4 and x = 4. A must not be zero, so the ends have to differ.
    long double A = dx * dx + dy * dy, B = 2 * (fx * dx + fy * dy), C = fx * fx + fy * fy - r * r;
    long double disc = B * B - 4 * A * C;
    *disc_rel = disc / (4 * A);        /* = r^2 - (distance of the line)^2 */
    if (disc < 0)
        return 0;
    long double s = sqrtl(disc);
    // A is positive, so t[0] is the smaller root and the points come in the order from the start
    // to the end of the segment.
    t[0] = (-B - s) / (2 * A);
    t[1] = (-B + s) / (2 * A);
    return 2;
}

} // namespace

TEST(IntOracle, SegmentCircleMatchesLongDouble)
{
    log_clear();
    ip l;
    memset(&l, 0, sizeof l);
    ASSERT_EQ(mat__int_construct(&l, 4), 0);
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> cen(-100000000, 100000000);
    std::uniform_real_distribution<double> lr(0.0, 7.0), ang(0.0, 2 * M_PI), frac(-1.5, 1.5);
    int checked = 0;
    for (int i = 0; i < 50000; i++) {
        // The exponent is drawn evenly, not the radius, so small circles turn up as often as large
        // ones; radii run from 2 to about 10^7.
        mat_circle c = {{cen(rng), cen(rng)}, (int)pow(10.0, lr(rng)) + 1};
        /* a segment through the neighbourhood of the circle */
        double r = c.r;
        mat_seg s;
        // The second draw shifts f0 by one half up or down, so the start lies within two radii of
        // the centre. Both inner and outer starts occur.
        double a0 = ang(rng), a1 = ang(rng), f0 = frac(rng) + (frac(rng) > 0 ? 0.5 : -0.5), f1 = frac(rng);
        s.ps = {c.pc.x + (int)lround(r * f0 * cos(a0)), c.pc.y + (int)lround(r * f0 * sin(a0))};
        s.pe = {c.pc.x + (int)lround(r * 1.7 * f1 * cos(a1)), c.pc.y + (int)lround(r * 1.7 * f1 * sin(a1))};
        // Rounding can make both ends equal on small circles, and line_circle would then divide by
        // zero.
        if (s.ps.x == s.pe.x && s.ps.y == s.pe.y)
            continue;
        ASSERT_EQ(mat__int_seg2circle(&s, &c, &l, 0), 0);
        long double t[2], rel;
        int n = line_circle(s.ps.x, s.ps.y, s.pe.x, s.pe.y, c.pc.x, c.pc.y, r, t, &rel);
        // rel is r^2 minus the squared distance of the line. Close to the threshold rounding may
        // decide either way, so such cases are skipped, with a margin that grows with the radius.
        if (fabsl(rel - 0.999999L) < 1e-3L * r)
            continue; /* at the touching threshold */
        long double len = hypotl((long double)s.pe.x - s.ps.x, (long double)s.pe.y - s.ps.y);
        std::vector<std::pair<long double, long double>> want;
        if (rel >= 0.999999L) {
            bool ambiguous = false;
            for (int k = 0; k < n; k++) {
                long double x = s.ps.x + t[k] * ((long double)s.pe.x - s.ps.x);
                long double y = s.ps.y + t[k] * ((long double)s.pe.y - s.ps.y);
                // t times the length is the distance from an end. A crossing within 1e-3 of an end
                // could be counted or dropped by rounding alone, so the whole case is left out.
                if (fabsl(t[k]) * len < 1e-3L || fabsl(t[k] - 1) * len < 1e-3L)
                    ambiguous = true;
                if (t[k] >= 0 && t[k] <= 1)
                    want.push_back({x, y});
            }
            if (ambiguous)
                continue;
            EXPECT_EQ(l.tangent, 0);
        } else {
            continue; /* touching lines and misses: the documented cases cover them */
        }
        ASSERT_EQ((int)want.size(), l.num) << i;
        // Points are compared index by index, so the routine also has to report them in the order
        // from s.ps to s.pe.
        for (int k = 0; k < l.num; k++) {
            EXPECT_LT(fabsl(l.dpt[k].x - want[k].first), 1.0L);
            EXPECT_LT(fabsl(l.dpt[k].y - want[k].second), 1.0L);
            // Two nearly equal values can round to neighbours, as 4.4999 and 4.5001 do, so a
            // difference of 1 is allowed.
            EXPECT_LE(llabs(l.pt[k].x - llroundl(want[k].first)), 1);
            EXPECT_LE(llabs(l.pt[k].y - llroundl(want[k].second)), 1);
        }
        checked++;
    }
    EXPECT_GT(checked, 20000);
    mat__int_destruct(&l);
}

TEST(IntOracle, CircleCircleMatchesLongDoubleEitherOrder)
{
    ip l;
    memset(&l, 0, sizeof l);
    ASSERT_EQ(mat__int_construct(&l, 4), 0);
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> cen(-100000000, 100000000);
    std::uniform_real_distribution<double> lr(1.0, 7.0), ang(0.0, 2 * M_PI), u(0.0, 1.0);
    int checked = 0;
    for (int i = 0; i < 50000; i++) {
        mat_circle a = {{cen(rng), cen(rng)}, (int)pow(10.0, lr(rng))};
        mat_circle b;
        b.r = (int)pow(10.0, lr(rng));
        // Distances up to 1.2 times the sum of the radii yield circles inside one another,
        // crossing and apart.
        double d = (a.r + b.r) * u(rng) * 1.2, t = ang(rng);
        b.pc = {a.pc.x + (int)lround(d * cos(t)), a.pc.y + (int)lround(d * sin(t))};
        long double dx = (long double)b.pc.x - a.pc.x, dy = (long double)b.pc.y - a.pc.y;
        long double D = sqrtl(dx * dx + dy * dy);
        // Leaves out nearly equal centres, which would make the divisions by D unstable, and
        // circles that touch from outside (sum of radii) or inside (difference).
        if (D < 1 || fabsl(D - (a.r + b.r)) < 1e-3L || fabsl(D - fabsl((long double)a.r - b.r)) < 1e-3L)
            continue;
        std::vector<std::pair<long double, long double>> want;
        if (D < a.r + b.r && D > fabsl((long double)a.r - b.r)) {
            // along is the distance from the centre of a to the chord, and h is half the chord.
            // Radii 13 and 15 with D = 14 give along = (196 + 169 - 225) / 28 = 5 and h = sqrt(169
            // - 25) = 12.
            long double along = (D * D + (long double)a.r * a.r - (long double)b.r * b.r) / (2 * D);
            long double h = sqrtl((long double)a.r * a.r - along * along);
            if (h < 1.0L)
                continue; /* nearly touching: the radical-line root is ill-conditioned */
            long double mx = a.pc.x + along * dx / D, my = a.pc.y + along * dy / D;
            want.push_back({mx - h * dy / D, my + h * dx / D});
            want.push_back({mx + h * dy / D, my - h * dx / D});
        }
        for (int order = 0; order < 2; order++) {
            const mat_circle &c1 = order ? b : a, &c2 = order ? a : b;
            ASSERT_EQ(mat__int_circle2circle(&c1, &c2, &l, 0), 0);
            // Circles that are apart or nested leave want empty, so this also demands that no
            // point is reported for them.
            ASSERT_EQ(l.num, (int)want.size()) << i;
            EXPECT_EQ(l.tangent, 0);
            // The points are looked up in any order, because swapping the circles may swap the
            // points.
            for (auto &w : want) {
                bool hit = false;
                for (int k = 0; k < l.num && !hit; k++)
                    hit = fabsl(l.dpt[k].x - w.first) < 1.0L && fabsl(l.dpt[k].y - w.second) < 1.0L &&
                          llabs(l.pt[k].x - llroundl(w.first)) <= 1 && llabs(l.pt[k].y - llroundl(w.second)) <= 1;
                EXPECT_TRUE(hit) << i << " order " << order;
            }
        }
        checked++;
    }
    EXPECT_GT(checked, 20000);
    mat__int_destruct(&l);
}

/* Arcs: every point found by the circle routines that lies in both arcs
 * (by a long double angle test) is reported, and nothing outside. */
TEST(IntOracle, ArcArcAgreesWithAngles)
{
    ip l;
    memset(&l, 0, sizeof l);
    ASSERT_EQ(mat__int_construct(&l, 4), 0);
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> ang(0.0, 2 * M_PI), u(0.0, 1.0);
    auto make = [&](point c, int r) {
        mat_curve cv;
        double t0 = ang(rng), t1 = ang(rng);
        cv.pc = c;
        // The ends are rounded to whole coordinates, so their distance from c can differ from r by
        // a fraction of a unit.
        cv.ps = {c.x + (int)lround(r * cos(t0)), c.y + (int)lround(r * sin(t0))};
        cv.pe = {c.x + (int)lround(r * cos(t1)), c.y + (int)lround(r * sin(t1))};
        cv.flags = (int)(rng() & 1);
        return cv;
    };
    // Returns the angle p from the start of the arc to the point and the span s of the arc; the
    // point is on the arc if p <= s. With y negated, angles grow clockwise when y points up. With
    // flag bit 0 clear, ps = (1,0) and pe = (0,1) about the origin, the arc starts at pe, s is a
    // quarter turn, and a point halfway between has p of an eighth.
    auto in_arc = [](const mat_curve &cv, long double x, long double y) {
        auto cwang = [&](long double px, long double py) {
            long double a = atan2l(-(py - cv.pc.y), px - cv.pc.x);
            return a < 0 ? a + 2 * (long double)M_PI : a;
        };
        bool cw = cv.flags & 1;
        const point &A = cw ? cv.ps : cv.pe, &B = cw ? cv.pe : cv.ps;
        long double a = cwang(A.x, A.y), s = cwang(B.x, B.y) - a, p = cwang(x, y) - a;
        // A difference below zero means that the arc passes the zero direction, so a full turn is
        // added. The same holds for p.
        if (s < 0) s += 2 * (long double)M_PI;
        if (p < 0) p += 2 * (long double)M_PI;
        return std::make_pair(p, s);
    };
    int checked = 0;
    for (int i = 0; i < 20000; i++) {
        int r1 = 1000 + (int)(u(rng) * 100000), r2 = 1000 + (int)(u(rng) * 100000);
        point c1 = {(int)(u(rng) * 1e6), (int)(u(rng) * 1e6)};
        double d = (r1 + r2) * u(rng), t = ang(rng);
        point c2 = {c1.x + (int)lround(d * cos(t)), c1.y + (int)lround(d * sin(t))};
        mat_curve a1 = make(c1, r1), a2 = make(c2, r2);
        // Equal ends would give a span of 0 in in_arc, which cannot tell an empty arc from a full
        // circle.
        if ((a1.ps.x == a1.pe.x && a1.ps.y == a1.pe.y) || (a2.ps.x == a2.pe.x && a2.ps.y == a2.pe.y))
            continue;
        mat_circle k1 = {c1, r1}, k2 = {c2, r2};
        // The full circles get a list of their own, because their points are still needed after
        // the arc call has filled l.
        ip cl;
        memset(&cl, 0, sizeof cl);
        ASSERT_EQ(mat__int_construct(&cl, 4), 0);
        ASSERT_EQ(mat__int_circle2circle(&k1, &k2, &cl, 0), 0);
        ASSERT_EQ(mat__int_curve2curve(&a1, &a2, &l, 0), 0);
        /* the radii of the integer arcs are |ps - pc|, close to r1, r2 */
        bool ambiguous = false;
        int want = 0;
        for (int k = 0; k < cl.num; k++) {
            auto [p1, s1] = in_arc(a1, cl.dpt[k].x, cl.dpt[k].y);
            auto [p2, s2] = in_arc(a2, cl.dpt[k].x, cl.dpt[k].y);
            long double m = 1e-3L;
            // One unit at the smallest radius of 1000 is about 1e-3 radians, so points this near
            // an arc end are skipped. The 2 * M_PI - p tests catch points just before the start,
            // whose angle wraps to almost a full turn.
            if (fabsl(p1 - s1) < m || p1 < m || 2 * M_PI - p1 < m || fabsl(p2 - s2) < m || p2 < m ||
                2 * M_PI - p2 < m)
                ambiguous = true;
            want += p1 <= s1 && p2 <= s2;
        }
        // Freed before the continue below, so that skipped rounds do not leak the list.
        mat__int_destruct(&cl);
        if (ambiguous)
            continue;
        EXPECT_EQ(l.num, want) << i;
        checked++;
    }
    EXPECT_GT(checked, 15000);
    mat__int_destruct(&l);
}

/* Crossings of infinite lines against long double, and the box bytes. */
TEST(IntOracle, VirtualLinesMatchLongDouble)
{
    ip l;
    memset(&l, 0, sizeof l);
    ASSERT_EQ(mat__int_construct(&l, 4), 0);
    std::mt19937_64 rng(17);
    std::uniform_int_distribution<int> any(-1000000000, 1000000000);
    int checked = 0;
    for (int i = 0; i < 20000; i++) {
        mat_seg a = {{any(rng), any(rng)}, {any(rng), any(rng)}}, b = {{any(rng), any(rng)}, {any(rng), any(rng)}};
        if (i % 5 == 0)
            b.pe.x = b.ps.x; /* vertical second line */
        // The bytes start at 9, a value that out does not return, so a byte left unwritten would
        // fail the comparison.
        char v1 = 9, v2 = 9;
        ASSERT_EQ(mat__int_virt_seg2seg(&a, &b, &l, 0, &v1, &v2), 0);
        long double dx1 = (long double)a.pe.x - a.ps.x, dy1 = (long double)a.pe.y - a.ps.y;
        long double dx2 = (long double)b.pe.x - b.ps.x, dy2 = (long double)b.pe.y - b.ps.y;
        long double cr = dx1 * dy2 - dy1 * dx2;
        // cr / (dx1 * dx2) is the difference of the slopes, so this skips slopes closer than about
        // 1e-3. The added 1.0 keeps the limit above zero when the second line is vertical and dx2
        // is 0.
        if (fabsl(cr) < 1e-3L * fabsl(dx1 * dx2) + 1.0L)
            continue; /* (nearly) parallel */
        ASSERT_EQ(l.num, 1) << i;
        // Solves for the position along a at which its line meets the line of b. t may lie outside
        // 0 to 1, since these lines have no ends.
        long double t = (((long double)b.ps.x - a.ps.x) * dy2 - ((long double)b.ps.y - a.ps.y) * dx2) / cr;
        long double x = a.ps.x + t * dx1, y = a.ps.y + t * dy1;
        // The tolerance grows with the coordinate, to about 1 unit at 1e9, because far crossings
        // carry larger absolute errors.
        EXPECT_LE(fabsl(l.dpt[0].x - x), 1e-9L * (1 + fabsl(x)));
        EXPECT_LE(fabsl(l.dpt[0].y - y), 1e-9L * (1 + fabsl(y)));
        // Beyond about 2.1e9 the rounded point would not fit an int, so the box bytes are compared
        // only for nearer crossings.
        if (fabsl(x) < 2e9L && fabsl(y) < 2e9L) {
            auto out = [&](const mat_seg &s) {
                long long px = l.pt[0].x, py = l.pt[0].y;
                // Gives 1 if the rounded point lies outside the box of the segment and 0 if it
                // lies inside or on the edge. The first byte belongs to a and the second to b.
                return (char)(px < std::min(s.ps.x, s.pe.x) || px > std::max(s.ps.x, s.pe.x) ||
                              py < std::min(s.ps.y, s.pe.y) || py > std::max(s.ps.y, s.pe.y));
            };
            EXPECT_EQ(v1, out(a));
            EXPECT_EQ(v2, out(b));
        }
        checked++;
    }
    EXPECT_GT(checked, 15000);
    mat__int_destruct(&l);
}
