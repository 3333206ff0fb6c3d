/* Turn signs and the centre-relative arc form against exact rational
 * evaluation (Boost.Multiprecision). */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include <random>

#include <boost/multiprecision/cpp_int.hpp>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_exact.h"

namespace {

using boost::multiprecision::cpp_int;
using boost::multiprecision::cpp_rational;

int sign_of(const cpp_rational &v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

cpp_rational q(double v) { return cpp_rational(v); } /* every finite double is a rational */

// Positive when c lies left of the line from a to b: (0,0), (1,0), (0,1) gives 1 * 1 - 0 * 0 = 1.
// Differences are taken after conversion to rationals, so no step rounds.
int orient_exact(const dpt &a, const dpt &b, const dpt &c)
{
    return sign_of((q(b.x) - q(a.x)) * (q(c.y) - q(a.y)) - (q(b.y) - q(a.y)) * (q(c.x) - q(a.x)));
}

// Sign of the dot product of a and b seen from o: 1 for an angle below 90 degrees, 0 for a right
// angle or a point on o, -1 beyond it.
int dot_exact(const dpt &o, const dpt &a, const dpt &b)
{
    return sign_of((q(a.x) - q(o.x)) * (q(b.x) - q(o.x)) + (q(a.y) - q(o.y)) * (q(b.y) - q(o.y)));
}

TEST(CopExact, IntegerTurnSigns)
{
    std::mt19937_64 rng(17);
    // The range is symmetric and leaves INT_MIN out.
    std::uniform_int_distribution<int> any(-INT_MAX, INT_MAX);
    const int n = cop_test_count(10000, 1000);
    int zeros = 0;
    for (int k = 0; k < n; k++) {
        point a = {any(rng), any(rng)}, b = {any(rng), any(rng)}, c;
        if (k % 2) {
            /* On the line through a and b, or one unit off it. */
            const long long dx = (long long)b.x - a.x, dy = (long long)b.y - a.y;
            // Dividing by the common divisor gives the shortest whole-number step along the line:
            // (6, 4) becomes (3, 2). The divisor is 0 only when a and b coincide, and the step is
            // then zero as well.
            const long long g = std::__gcd(llabs(dx), llabs(dy));
            const long long sx = g ? dx / g : 0, sy = g ? dy / g : 0;
            // From -3 to 3, so c may fall before a, on a itself (t = 0) or beyond b.
            const long long t = (long long)(rng() % 7) - 3;
            long long cx = a.x + t * sx, cy = a.y + t * sy;
            // Half of these cases may shift by one unit in x; the other half stay exactly on the
            // line.
            if (k % 4 == 1)
                cx += (long long)(rng() % 3) - 1;
            // Long steps often leave the int range; such a point cannot be passed on, so the case
            // is dropped.
            if (cx < -INT_MAX || cx > INT_MAX || cy < -INT_MAX || cy > INT_MAX)
                continue;
            c = {(int)cx, (int)cy};
        } else {
            c = {any(rng), any(rng)};
        }
        // Differences reach almost 2^32 and their products almost 2^64, too much for 64-bit signed
        // arithmetic, hence the big integers.
        const cpp_int det = (cpp_int(b.x) - a.x) * (cpp_int(c.y) - a.y) - (cpp_int(b.y) - a.y) * (cpp_int(c.x) - a.x);
        const int want = det > 0 ? 1 : (det < 0 ? -1 : 0);
        ASSERT_EQ(mat_cop_orient_i(a, b, c), want) << k;
        ASSERT_EQ(mat_cop_collinear_i(a, b, c), want == 0);
        // Every int converts to double exactly, so the double version owes the same sign.
        const dpt da = {(double)a.x, (double)a.y}, db = {(double)b.x, (double)b.y}, dc = {(double)c.x, (double)c.y};
        ASSERT_EQ(mat_cop_orient_d(&da, &db, &dc), want) << k;
        zeros += want == 0;
    }
    // Random triples are practically never in line; this makes sure the constructed ones really
    // exercised the zero answer.
    EXPECT_GT(zeros, n / 8);
}

TEST(CopExact, DoubleTurnSignsNearlyInLine)
{
    std::mt19937_64 rng(23);
    // Slightly wider than the int range, with fractional coordinates as well.
    std::uniform_real_distribution<double> coord(-2.2e9, 2.2e9), frac(0.0, 1.0);
    const int n = cop_test_count(10000, 1000);
    int hard = 0;
    for (int k = 0; k < n; k++) {
        const dpt a = {coord(rng), coord(rng)}, b = {coord(rng), coord(rng)};
        dpt c;
        if (k % 3 == 0) {
            c = {coord(rng), coord(rng)};
        } else {
            /* A point computed on the line (rounded to doubles), nudged by
             * a few units in the last place or not at all. */
            const double t = frac(rng) * 3 - 1;
            c = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            // Moves x by a single representable step, the smallest change that can turn the sign.
            if (k % 3 == 2)
                c.x = nextafter(c.x, (rng() % 2) ? INFINITY : -INFINITY);
        }
        // The expected sign is that of c as stored. Rounding has usually pushed it off the ideal
        // line already, so 0 is not assumed.
        const int want = orient_exact(a, b, c);
        ASSERT_EQ(mat_cop_orient_d(&a, &b, &c), want) << k;
        const double naive = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // Counts the cases where plain double arithmetic gets the sign wrong, to show that the
        // inputs are hard enough.
        hard += (naive > 0 ? 1 : (naive < 0 ? -1 : 0)) != want;
        ASSERT_EQ(mat_cop_dot_sign_d(&a, &b, &c), dot_exact(a, b, c)) << k;
        /* Right angles at a: the dot product vanishes exactly. */
        const dpt p = {a.x - (b.y - a.y), a.y + (b.x - a.x)};
        // p is b turned a quarter counter-clockwise about a. Rounding can spoil that, so it is
        // used only if subtracting a gives the turned components back.
        if (p.x - a.x == -(b.y - a.y) && p.y - a.y == b.x - a.x) {
            ASSERT_EQ(mat_cop_dot_sign_d(&a, &b, &p), dot_exact(a, b, p));
        }
    }
    /* The plain double evaluation gets a share of these wrong. */
    EXPECT_GT(hard, n / 100);
}

/* ---- the arc form ---- */

/* Exact ordering of directions counter-clockwise from u (both relative to
 * the centre): half-planes first, then the turn between them. */
struct Dir {
    // Never scaled to unit length: the sign tests below do not depend on it, and a square root
    // would not be exact.
    cpp_rational x, y;
};
Dir rel(const dpt &p, const dpt &o) { return {q(p.x) - q(o.x), q(p.y) - q(o.y)}; }
cpp_rational cross(const Dir &a, const Dir &b) { return a.x * b.y - a.y * b.x; }
cpp_rational dotp(const Dir &a, const Dir &b) { return a.x * b.x + a.y * b.y; }
// A zero cross product also fits opposite directions; the positive dot product rules them out.
bool same_dir(const Dir &a, const Dir &b) { return cross(a, b) == 0 && dotp(a, b) > 0; }
// Half 0 runs from u itself up to, but not including, its opposite; the opposite direction starts
// half 1. Within one half two directions are less than 180 degrees apart, so a single cross
// product can order them.
int half_from(const Dir &u, const Dir &x) { return (cross(u, x) > 0 || same_dir(u, x)) ? 0 : 1; }
/* x comes strictly before y going counter-clockwise from u. */
bool before(const Dir &u, const Dir &x, const Dir &y)
{
    const int hx = half_from(u, x), hy = half_from(u, y);
    if (hx != hy)
        return hx < hy;
    return cross(x, y) > 0;
}

// Exact counterpart of mat_cop_arc_sector(): 0 outside the sector or on the centre, 1 strictly
// inside, 2 on the ray through ps, 3 on the ray through pe. Only direction counts, not distance.
// For ps (1,0), pe (0,1) about the origin, the point (1,1) gives 1 counter-clockwise and 0
// clockwise.
int sector_exact(const dcurve &arc, double sweep, const dpt &p)
{
    if (p.x == arc.pc.x && p.y == arc.pc.y)
        return 0;
    const bool cw = MAT_CURVE_GET_CW(arc.flags);
    // A clockwise arc is taken from its end to its start, so the sector always runs
    // counter-clockwise from u to v. The answers 2 and 3 are swapped below to match.
    const Dir u = rel(cw ? arc.pe : arc.ps, arc.pc), v = rel(cw ? arc.ps : arc.pe, arc.pc), x = rel(p, arc.pc);
    if (same_dir(u, x))
        return cw ? 3 : 2;
    if (same_dir(v, x))
        return cw ? 2 : 3;
    // With both ends in one direction the points cannot tell a full circle from an empty piece;
    // only the sweep can.
    if (same_dir(u, v))
        return fabs(sweep) > M_PI ? 1 : 0;
    return before(u, x, v) ? 1 : 0;
}

TEST(CopExact, ArcSectorAgainstExactDirections)
{
    std::mt19937_64 rng(31);
    const int n = cop_test_count(10000, 1000);
    int counts[4] = {0, 0, 0, 0};
    for (int k = 0; k < n; k++) {
        const double R = (k % 4 == 0) ? 1e9 : (double)(1 + rng() % 100000);
        const dpt pc = {(double)(int)(rng() % 2000000) - 1e6, (double)(int)(rng() % 2000000) - 1e6};
        const double a0 = (double)(rng() % 62832) / 10000.0, a1 = (double)(rng() % 62832) / 10000.0;
        dcurve arc;
        arc.pc = pc;
        // Rounding the ends to whole numbers puts them at slightly different distances from the
        // centre, so the arcs are not perfect circles.
        arc.ps = {round(pc.x + R * cos(a0)), round(pc.y + R * sin(a0))};
        arc.pe = (k % 17 == 0) ? arc.ps : dpt{round(pc.x + R * cos(a1)), round(pc.y + R * sin(a1))};
        arc.flags = (int)(rng() % 2);
        double ang = 0, sweep = 0;
        if (mat_cop_arc_sweep(&arc, &ang, &sweep) != 0)
            continue;
        // Coinciding ends are thus tested both as a full circle and as nothing.
        if (k % 17 == 0 && rng() % 2)
            sweep = 0.0; /* a piece of no sweep */
        for (int j = 0; j < 8; j++) {
            dpt p;
            const int kind = (int)(rng() % 4);
            const dpt &e = (rng() % 2) ? arc.ps : arc.pe;
            // A multiple of one half from 0.5 to 2.5. With whole-number ends and centre the
            // product is exact, so kind 0 lies truly on the ray, inside or beyond the radius.
            const double t = (double)(1 + rng() % 5) / 2.0;
            if (kind == 0) { /* on a ray */
                p = {pc.x + t * (e.x - pc.x), pc.y + t * (e.y - pc.y)};
            } else if (kind == 1) { /* a unit off a ray */
                p = {pc.x + t * (e.x - pc.x) + (double)((int)(rng() % 3) - 1),
                     pc.y + t * (e.y - pc.y) + (double)((int)(rng() % 3) - 1)};
            } else {
                p = {pc.x + (double)((long long)(rng() % 4000001) - 2000000),
                     pc.y + (double)((long long)(rng() % 4000001) - 2000000)};
            }
            const int want = sector_exact(arc, sweep, p);
            ASSERT_EQ(mat_cop_arc_sector(&arc, sweep, &p), want) << k << " " << j;
            counts[want]++;
        }
    }
    // Each of the four answers must turn up often enough, more than 200 times for n = 10000, or
    // the comparison would prove little.
    for (int c : counts)
        EXPECT_GT(c, n / 50);
}

TEST(CopExact, ArcSweepSidesAreExact)
{
    std::mt19937_64 rng(41);
    const int n = cop_test_count(10000, 1000);
    for (int k = 0; k < n; k++) {
        dcurve arc;
        /* Short pieces of very large arcs, both ways round, and ordinary
         * arcs. */
        const double R = (k % 2) ? (double)(10000000 + rng() % 2000000000) : (double)(100 + rng() % 100000);
        const double a = (double)(rng() % 62832) / 10000.0;
        arc.pc = {0.0, 0.0};
        arc.ps = {round(R * cos(a)), round(R * sin(a))};
        // Odd k gives pieces 2 to 41 units long on radii of ten million and more; even k gives
        // turns of up to 3.33 radians, just past a half circle.
        const double chord = (k % 2) ? (double)(2 + rng() % 40) : R * (double)(rng() % 1000) / 300.0;
        const double b = a + ((rng() % 2) ? 1 : -1) * chord / R;
        arc.pe = {round(R * cos(b)), round(R * sin(b))};
        arc.flags = (int)(rng() % 2);
        // Ends this close count as a full circle, which the angle formula below would take for
        // zero.
        if (fabs(arc.ps.x - arc.pe.x) <= 1e-6 && fabs(arc.ps.y - arc.pe.y) <= 1e-6)
            continue;
        double ang = 0, sweep = 0;
        ASSERT_EQ(mat_cop_arc_sweep(&arc, &ang, &sweep), 0);
        const Dir s = rel(arc.ps, arc.pc), e = rel(arc.pe, arc.pc);
        const int turn = sign_of(cross(s, e));
        /* The angle between the ends in long double. */
        const long double d = fabsl(atan2l((long double)arc.ps.x * arc.pe.y - (long double)arc.ps.y * arc.pe.x,
                                           (long double)arc.ps.x * arc.pe.x + (long double)arc.ps.y * arc.pe.y));
        const bool cw = arc.flags & 1;
        long double want;
        // d is the smaller angle between the ends. An arc that runs the way the ends turn covers
        // d, otherwise the rest of the circle: from (100,0) to (0,100) it is pi/2
        // counter-clockwise and -3pi/2 clockwise.
        if (!cw)
            want = turn > 0 ? d : 2 * M_PIl - d;
        else
            want = turn < 0 ? -d : -(2 * M_PIl - d);
        if (turn == 0)
            continue; /* opposite ends: either half turn */
        ASSERT_NEAR((double)want, sweep, 1e-9) << k;
        ASSERT_EQ(sweep > 0, !cw);
        ASSERT_NEAR(ang, atan2(arc.ps.y, arc.ps.x), 1e-15);
    }
    /* Full circles only when the ends coincide; an end on the centre is
     * refused. */
    dcurve c = {{5, 0}, {5, 0.0000005}, {0, 0}, 1};
    double ang, sweep;
    // The ends are 0.0000005 apart, within the 1e-6 limit, so this is a whole clockwise turn.
    ASSERT_EQ(mat_cop_arc_sweep(&c, &ang, &sweep), 0);
    EXPECT_EQ(sweep, -2 * M_PI);
    // Now the gap exceeds the limit and the arc is an ordinary one: clockwise it stops about 4e-7
    // radians short of a full turn, which the bound of 1e-6 allows.
    c.pe = {5, 0.000002};
    ASSERT_EQ(mat_cop_arc_sweep(&c, &ang, &sweep), 0);
    EXPECT_LT(sweep, -2 * M_PI + 1e-6);
    c.pe = c.pc;
    EXPECT_EQ(mat_cop_arc_sweep(&c, &ang, &sweep), 1);
}

} // namespace
