/*
 * Arc forms: polar form and its cache, centre moves, centre of three
 * points, quadrant split, sampling, half circles and tangency.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <functional>

#include "tov/tov_mem.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/trans_test_util.h"

namespace {

// The three values of an arc's polar form, as the kernel calls exchange them. w is the diameter,
// not the radius (200 for an arc of radius 100), ang is the direction of the start point in
// radians, and sweep is signed: positive counter-clockwise, negative clockwise. With three doubles
// and nothing else in it, two of them can be compared with memcmp.
struct polar {
    double w, ang, sweep;
};

// Mode 0 reads the curve and writes the three values. They start at -1, so a call that leaves w
// unwritten cannot pass for the degenerate answer, which is 0. The status is checked with EXPECT
// because a gtest ASSERT cannot be used in a function that returns a value.
polar derive(mat_curve c)
{
    polar p = {-1, -1, -1};
    EXPECT_EQ(mat__trans_curve_representation(0, &c, &p.w, &p.ang, &p.sweep), 0);
    return p;
}

// The same derivation for a curve held in doubles. It is needed where ends or centre have
// fractions, and to measure the pieces the quadrant split returns.
polar dderive(dcurve c)
{
    polar p = {-1, -1, -1};
    EXPECT_EQ(mat__trans_dcurve_representation(0, &c, &p.w, &p.ang, &p.sweep), 0);
    return p;
}

// The re-centring tests measure both radii and the chord with this, independently of the radius
// the kernel reports.
double dist(dpt a, dpt b)
{
    return hypot(a.x - b.x, a.y - b.y);
}

/* ---------------------------------------------------------------------
 * Polar form
 * --------------------------------------------------------------------- */

TEST(TransPolar, PartValues)
{
    // A quarter from (100, 0) to (0, 100) about the origin. Flipping only the direction flag sends
    // the arc the long way round, so the sweep goes from 90 to -270 degrees while w and ang stay
    // as they are.
    polar p = derive(make_curve(100, 0, 0, 100, 0, 0, 0));
    EXPECT_DOUBLE_EQ(p.w, 200.0);
    EXPECT_DOUBLE_EQ(p.ang, 0.0);
    EXPECT_DOUBLE_EQ(p.sweep, M_PI / 2);
    p = derive(make_curve(100, 0, 0, 100, 0, 0, 1));
    EXPECT_DOUBLE_EQ(p.sweep, -3 * M_PI / 2);

    /* Counter-clockwise sweeps lie in (0, 2pi), clockwise in (-2pi, 0). */
    p = derive(make_curve(-100, 0, 0, -100, 0, 0, 0)); /* pi to -pi/2 ccw */
    // The start lies at pi and the end at -pi/2. The plain difference is -3pi/2, and one full turn
    // has to be added to bring it into the counter-clockwise range: pi/2.
    EXPECT_DOUBLE_EQ(p.ang, M_PI);
    EXPECT_NEAR(p.sweep, M_PI / 2, 1e-15);
    p = derive(make_curve(0, -100, -100, 0, 0, 0, 1)); /* -pi/2 to pi cw */
    // The mirror case: pi minus -pi/2 is 3pi/2, and taking off one turn gives -pi/2 for the
    // clockwise arc.
    EXPECT_NEAR(p.sweep, -M_PI / 2, 1e-15);

    /* Full circles. */
    p = derive(make_curve(30, 40, 30, 40, 0, 0, 0));
    // Coinciding ends leave the sweep open between nothing and a full turn. The full turn is
    // taken, with its sign from the direction flag. The end (30, 40) lies 50 from the centre, so w
    // is 100.
    EXPECT_DOUBLE_EQ(p.sweep, 2 * M_PI);
    EXPECT_DOUBLE_EQ(p.w, 100.0);
    p = derive(make_curve(30, 40, 30, 40, 0, 0, 1));
    EXPECT_DOUBLE_EQ(p.sweep, -2 * M_PI);
    /* Ends less than a unit apart on both axes: a full circle. */
    p = dderive(make_dcurve(1e7, 0, 1e7, 0.5, 0, 0, 0));
    // The angle between these ends is only 0.5 / 1e7 = 5e-8 radians, yet the answer is a whole
    // turn. Integer ends cannot be half a unit apart, hence the double form.
    EXPECT_DOUBLE_EQ(p.sweep, 2 * M_PI);
    /* One unit apart at a large radius: the short arc of one unit. */
    p = derive(make_curve(10000000, 0, 10000000, 1, 0, 0, 0));
    // One unit at radius 1e7 is 1 / 1e7 = 1e-7 radians. Clockwise between the same ends covers the
    // rest of the circle, -2pi + 1e-7.
    EXPECT_NEAR(p.sweep, 1e-7, 1e-12);
    p = derive(make_curve(10000000, 0, 10000000, 1, 0, 0, 1));
    EXPECT_NEAR(p.sweep, -2 * M_PI + 1e-7, 1e-12);
    /* Beyond 500,000,000 coinciding ends have no sweep. */
    p = derive(make_curve(600000000, 0, 600000000, 0, 0, 0, 0));
    // The sweep is exactly zero here, but w is still twice the radius. That tells this case from
    // the degenerate one below, where w is zero as well.
    EXPECT_EQ(p.sweep, 0.0);
    EXPECT_DOUBLE_EQ(p.w, 1.2e9);

    /* Degenerate: an end on the centre. */
    p = derive(make_curve(0, 0, 10, 0, 0, 0, 0));
    // With no radius there is no direction either, so all three values are zero and the status is
    // still 0. A caller has to look at w before using the angles.
    EXPECT_EQ(p.w, 0.0);
    EXPECT_EQ(p.ang, 0.0);
    EXPECT_EQ(p.sweep, 0.0);
    p = dderive(make_dcurve(10, 0, 5e-7, 0, 0, 0, 0));
    // Here the end, not the start, is the one at the centre, and 5e-7 away is near enough to
    // count.
    EXPECT_EQ(p.w, 0.0);
}

// Mode 1 runs the other way: the centre is taken from the curve, w, ang and sweep are inputs, and
// both ends and the direction flag are written. The curve starts out clockwise with its ends at
// the origin, so each expected value has to come from the call.
TEST(TransPolar, Rebuild)
{
    mat_curve c = make_curve(0, 0, 0, 0, 0, 0, 1);
    c.flags |= MAT_CURVE_CONVEXITY_BIT;
    double w = 200, ang = M_PI / 4, sweep = M_PI;
    ASSERT_EQ(mat__trans_curve_representation(1, &c, &w, &ang, &sweep), 0);
    // Radius 100 at 45 degrees gives 70.71 on both axes, rounded to 71. Half a turn further on the
    // end is at (-70.71, -70.71), rounded to -71. The positive sweep also clears the clockwise
    // flag.
    EXPECT_EQ(c.ps.x, 71);
    EXPECT_EQ(c.ps.y, 71);
    EXPECT_EQ(c.pe.x, -71);
    EXPECT_EQ(c.pe.y, -71);
    EXPECT_EQ(MAT_CURVE_GET_CW(c.flags), 0);
    EXPECT_EQ(MAT_CURVE_GET_CONVEXITY(c.flags), 1); /* other bits kept */

    // Only the sweep changes; w and ang are used again. From 45 degrees back by 90 is -45 degrees,
    // so the end becomes (71, -71) and the negative sign sets the clockwise flag.
    sweep = -M_PI / 2;
    ASSERT_EQ(mat__trans_curve_representation(1, &c, &w, &ang, &sweep), 0);
    EXPECT_EQ(MAT_CURVE_GET_CW(c.flags), 1);
    EXPECT_EQ(c.pe.x, 71);
    EXPECT_EQ(c.pe.y, -71);

    /* The double form gets whole units too. */
    dcurve d = make_dcurve(0, 0, 0, 0, 0.25, 0.25, 0);
    w = 200;
    ang = M_PI / 4;
    sweep = M_PI;
    ASSERT_EQ(mat__trans_dcurve_representation(1, &d, &w, &ang, &sweep), 0);
    // The rounding comes after the centre is added: 0.25 + 70.71 = 70.96 gives 71. Rounding the
    // offset first would leave 71.25. The centre itself keeps its fraction.
    EXPECT_EQ(d.ps.x, 71.0);
    EXPECT_EQ(d.pe.y, -70.0); /* 0.25 - 70.71 */
    EXPECT_EQ(d.pc.x, 0.25);

    /* The stroked-arc form keeps the width word. */
    mat_arc a;
    memset(&a, 0, sizeof a);
    a.pc = {1000, 1000};
    a.w = MAT_W_MAKE(9, 1);
    w = 2000;
    ang = 0;
    sweep = M_PI;
    ASSERT_EQ(mat__trans_arc_representation(1, &a, &w, &ang, &sweep), 0);
    // Diameter 2000 is radius 1000, so from the centre (1000, 1000) the arc starts at x = 2000 and
    // half a turn later ends at x = 0.
    EXPECT_EQ(a.ps.x, 2000);
    EXPECT_EQ(a.ps.y, 1000);
    EXPECT_EQ(a.pe.x, 0);
    EXPECT_EQ(a.pe.y, 1000);
    EXPECT_EQ(a.w, MAT_W_MAKE(9, 1));
    // Deriving from the arc just rebuilt overwrites w and sweep with fresh values. They match the
    // inputs because these ends fell on whole units and rounding lost nothing.
    ASSERT_EQ(mat__trans_arc_representation(0, &a, &w, &ang, &sweep), 0);
    EXPECT_DOUBLE_EQ(w, 2000.0);
    EXPECT_DOUBLE_EQ(sweep, M_PI);
}

// Rounding both ends to whole units leaves the start and end radii slightly unequal, while the
// polar form has room for a single w. The round trip can therefore be held to one unit per axis
// but not to equality. The fixed seed makes a failing index repeatable.
TEST(TransPolar, DeriveThenRebuildWithinOneUnit)
{
    test_rng rng(99);
    for (int i = 0; i < 10000; i++) {
        const int64_t radius = rng.range(2, 10000000);
        const int cx = (int)rng.range(-100000000, 100000000), cy = (int)rng.range(-100000000, 100000000);
        const double as = rng.unit() * 2 * M_PI, ae = rng.unit() * 2 * M_PI;
        const mat_curve c = make_curve(mat_round(cx + radius * cos(as)), mat_round(cy + radius * sin(as)),
                                       mat_round(cx + radius * cos(ae)), mat_round(cy + radius * sin(ae)),
                                       cx, cy, (int)(rng.next() & 1));
        const polar p = derive(c);
        // The smallest radius is 2, and rounding moves a point by less than one unit, so no end
        // can land on the centre and the degenerate answer is ruled out.
        ASSERT_GT(p.w, 0.0);
        // The far bound is included because two ends that round to the same point give exactly one
        // full turn; zero is excluded for either direction.
        if (MAT_CURVE_GET_CW(c.flags))
            ASSERT_TRUE(p.sweep < 0 && p.sweep >= -2 * M_PI) << i;
        else
            ASSERT_TRUE(p.sweep > 0 && p.sweep <= 2 * M_PI) << i;
        mat_curve r = c;
        // The ends are wiped so that the comparison below sees only what the rebuild wrote. The
        // centre and flags stay, as the rebuild needs the centre.
        r.ps = r.pe = {0, 0};
        double w = p.w, ang = p.ang, sweep = p.sweep;
        ASSERT_EQ(mat__trans_curve_representation(1, &r, &w, &ang, &sweep), 0);
        ASSERT_LE(abs(r.ps.x - c.ps.x), 1) << i;
        ASSERT_LE(abs(r.ps.y - c.ps.y), 1) << i;
        ASSERT_LE(abs(r.pe.x - c.pe.x), 1) << i;
        ASSERT_LE(abs(r.pe.y - c.pe.y), 1) << i;
        // The sign of the sweep has to restore the direction bit and leave the other bits as they
        // were.
        ASSERT_EQ(r.flags, c.flags) << i;
    }
}

// The order of the calls matters: a and b share all points and differ in one flag bit, so an
// answer remembered by points alone would hand b the sweep of a, pi/2 instead of -3pi/2. Asking
// for a once more checks the switch back.
TEST(TransPolar, CacheIsKeyedByTheWholeCurve)
{
    const mat_curve a = make_curve(100, 0, 0, 100, 0, 0, 0);
    mat_curve b = a;
    MAT_CURVE_SET_CW(b.flags, 1);
    const polar pa = derive(a);
    const polar pb = derive(b); /* same points, other direction */
    EXPECT_DOUBLE_EQ(pa.sweep, M_PI / 2);
    EXPECT_DOUBLE_EQ(pb.sweep, -3 * M_PI / 2);
    EXPECT_DOUBLE_EQ(derive(a).sweep, M_PI / 2);
    mat_curve conv = a;
    // The convexity bit says nothing about the shape of the arc, so the sweep has to be the same
    // with it set.
    MAT_CURVE_SET_CONVEXITY(conv.flags, 1);
    EXPECT_DOUBLE_EQ(derive(conv).sweep, M_PI / 2);

    /* Rebuilding does not touch the cache: the next derivation of the
     * same curve still answers for it. */
    const polar before = derive(a);
    // The rebuild starts from a copy of a but is given another diameter, start and direction. Had
    // it stored those values under the curve it was handed, the next derivation of a would return
    // them.
    mat_curve r = a;
    double w = 50, ang = 1.0, sweep = -0.5;
    ASSERT_EQ(mat__trans_curve_representation(1, &r, &w, &ang, &sweep), 0);
    const polar after = derive(a);
    // A comparison of bytes: the repeated answer has to be identical, not just close.
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
}

// Each row calls one entry with a single bad argument and names the check text it has to log. The
// lambdas hold the locals by reference, so the rows share one curve, one arc and one set of
// outputs.
TEST(TransPolar, Errors)
{
    mat_curve c = make_curve(1, 0, 0, 1, 0, 0, 0);
    dcurve d = make_dcurve(1, 0, 0, 1, 0, 0, 0);
    mat_arc a;
    memset(&a, 0, sizeof a);
    double w = 0, ang = 0, sweep = 0;
    struct {
        const char *name;
        std::function<int()> call;
        const char *text;
    } cases[] = {
        {"curve mode", [&] { return mat__trans_curve_representation(2, &c, &w, &ang, &sweep); }, "mode & 0"},
        {"dcurve mode", [&] { return mat__trans_dcurve_representation(-1, &d, &w, &ang, &sweep); }, "mode & 0"},
        {"arc mode", [&] { return mat__trans_arc_representation(3, &a, &w, &ang, &sweep); }, "mode & 0"},
        {"curve null", [&] { return mat__trans_curve_representation(0, nullptr, &w, &ang, &sweep); }, "((unsigned int)(curve) > 1000)"},
        {"curve sweep", [&] { return mat__trans_curve_representation(0, &c, &w, &ang, BAD_PTR(double)); }, "((unsigned int)(sweep) > 1000)"},
        {"dcurve w", [&] { return mat__trans_dcurve_representation(0, &d, nullptr, &ang, &sweep); }, "((unsigned int)(w) > 1000)"},
        {"arc null", [&] { return mat__trans_arc_representation(0, nullptr, &w, &ang, &sweep); }, "((unsigned int)(arc) > 1000)"},
    };
    for (auto &tc : cases) {
        // Set back to success for each row, so a status left from the row before cannot satisfy
        // the test.
        int st = 0;
        auto checks = checks_of([&] { st = tc.call(); });
        EXPECT_EQ(st, MAT_TRANS_ERR_ARG) << tc.name;
        // Exactly one check means the call stopped at the first bad argument. ASSERT also keeps
        // checks[0] from being read when the list is empty.
        ASSERT_EQ(checks.size(), 1u) << tc.name;
        EXPECT_EQ(checks[0], tc.text) << tc.name;
    }
}

/* ---------------------------------------------------------------------
 * Centre moves
 * --------------------------------------------------------------------- */

TEST(TransRound, AlreadyRoundIsUntouched)
{
    dcurve c = make_dcurve(100, 0, 0, 100, 0, 0, 0);
    const dcurve before = c;
    double r = 0;
    ASSERT_EQ(mat__trans_dcurve_round(&c, &r), 0);
    // Both radii are 100 already, so not even the last bits may change. The radius is delivered
    // all the same, since callers rely on it whether or not the centre moved.
    EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
    EXPECT_DOUBLE_EQ(r, 100.0);
    ASSERT_EQ(mat__trans_dcurve_recenter_axis(&c, &r), 0);
    EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
}

TEST(TransRound, KnownMoves)
{
    /* Chord from (100, 0) to (0, 100), centre off at (3, 1): the bisector is
     * y = x.  Rounding moves along one axis (slope 1 keeps y relative to
     * the old centre: (1, 1)); the axis rule takes the foot of the
     * perpendicular, (2, 2). */
    dcurve c = make_dcurve(100, 0, 0, 100, 3, 1, 0);
    double r = 0;
    ASSERT_EQ(mat__trans_dcurve_round(&c, &r), 0);
    // Keeping y = 1 and going along x until the bisector y = x is met gives (1, 1). The radius is
    // then hypot(100 - 1, 0 - 1), about 99.005, to either end.
    EXPECT_NEAR(c.pc.x, 1.0, 1e-9);
    EXPECT_NEAR(c.pc.y, 1.0, 1e-9);
    EXPECT_NEAR(r, hypot(99, 1), 1e-9);
    EXPECT_EQ(c.ps.x, 100.0);
    EXPECT_EQ(c.pe.y, 100.0);

    // The first call moved the centre onto the bisector, so the arc is built anew; otherwise the
    // second rule would find nothing to do.
    c = make_dcurve(100, 0, 0, 100, 3, 1, 0);
    ASSERT_EQ(mat__trans_dcurve_recenter_axis(&c, &r), 0);
    // The point of y = x nearest to (3, 1) has both coordinates equal to their mean, (3 + 1) / 2 =
    // 2. The radius hypot(98, 2) is about 98.02, so the two rules give different circles for the
    // same arc.
    EXPECT_NEAR(c.pc.x, 2.0, 1e-9);
    EXPECT_NEAR(c.pc.y, 2.0, 1e-9);
    EXPECT_NEAR(r, hypot(98, 2), 1e-9);

    /* Axis-parallel chords: the centre moves onto the midpoint's line. */
    c = make_dcurve(10, -50, 10, 50, 0, 3, 1);
    ASSERT_EQ(mat__trans_dcurve_round(&c, &r), 0);
    // A vertical chord has no finite slope. Its bisector is the horizontal line through the
    // midpoint, y = 0, so the centre drops from (0, 3) to the origin.
    EXPECT_NEAR(c.pc.x, 0.0, 1e-12);
    EXPECT_NEAR(c.pc.y, 0.0, 1e-12);
    c = make_dcurve(-50, 10, 50, 10, 4, 0, 1);
    ASSERT_EQ(mat__trans_dcurve_round(&c, &r), 0);
    EXPECT_NEAR(c.pc.x, 0.0, 1e-12);
    EXPECT_NEAR(c.pc.y, 0.0, 1e-12);
}

/* Rule 0 re-centres through the rounding entry, rule 1 along the axis. */
int recentre_by_rule(int rule, dcurve *c, double *r)
{
    return rule ? mat__trans_dcurve_recenter_axis(c, r) : mat__trans_dcurve_round(c, r);
}

// Arcs of widely differing size get their centre pushed off by up to three units on each axis, and
// both rules have to bring the two radii back together. The generator runs on from one rule to the
// next, so the rules see different arcs.
TEST(TransRound, PerturbedArcsBecomeRound)
{
    test_rng rng(1234);
    for (int rule = 0; rule < 2; rule++) {
        for (int i = 0; i < 10000; i++) {
            const double radius = (double)rng.range(10, 50000000);
            const double cx = (double)rng.range(-100000000, 100000000);
            const double cy = (double)rng.range(-100000000, 100000000);
            const double as = rng.unit() * 2 * M_PI, ae = rng.unit() * 2 * M_PI;
            dcurve c = make_dcurve(mat_round(cx + radius * cos(as)), mat_round(cy + radius * sin(as)),
                                   mat_round(cx + radius * cos(ae)), mat_round(cy + radius * sin(ae)),
                                   cx + (double)rng.range(-3, 3), cy + (double)rng.range(-3, 3),
                                   (int)(rng.next() & 1));
            // A chord this short gets its direction largely from the rounding of its ends, and
            // coinciding ends have no bisector at all, so such draws are left out.
            if (dist(c.ps, c.pe) < 2.0)
                continue;
            const dcurve before = c;
            double r = 0;
            const int st = recentre_by_rule(rule, &c, &r);
            ASSERT_EQ(st, 0) << rule << " " << i;
            const double rs = dist(c.ps, c.pc), re = dist(c.pe, c.pc);
            // The bound is the one the kernel checks itself before it accepts a centre, 10 *
            // 0.000001.
            ASSERT_LT(fabs(rs - re), 1e-5) << rule << " " << i;
            // The two radii may still differ a little, so the reported one is compared with their
            // mean.
            ASSERT_NEAR(r, (rs + re) / 2, 1e-5);
            /* The ends stay where they were (up to the translation's
             * rounding). */
            ASSERT_NEAR(c.ps.x, before.ps.x, 1e-6);
            ASSERT_NEAR(c.pe.y, before.pe.y, 1e-6);
            ASSERT_EQ(c.flags, before.flags);
        }
    }
}

/* Re-centring moves the centre only: ends with fractions about a centre
 * off the integers (as splits and earlier moves leave them) come back
 * bit for bit, for they are vertices that other edges share. */
TEST(TransRound, EndsStayBitForBit)
{
    test_rng rng(4321);
    int moved = 0;
    for (int rule = 0; rule < 2; rule++) {
        for (int i = 0; i < 10000; i++) {
            const double radius = (double)rng.range(10, 50000000);
            const double cx = (double)rng.range(-300000000, 300000000) + rng.unit();
            const double cy = (double)rng.range(-300000000, 300000000) + rng.unit();
            const double as = rng.unit() * 2 * M_PI, ae = rng.unit() * 2 * M_PI;
            // Between -0.2 and 0.2 in steps of 0.0001, added to x and taken from y: small enough
            // to resemble leftover rounding, yet mostly enough to force a move.
            const double off = (double)rng.range(-2000, 2000) * 1e-4;
            dcurve c = make_dcurve(0, 0, 0, 0, cx + off, cy - off, (int)(rng.next() & 1));
            // The start keeps its fraction and the end is rounded to a whole unit, so both kinds
            // of end occur in the same arc.
            c.ps = {cx + radius * cos(as), cy + radius * sin(as)};
            c.pe = {std::round(cx + radius * cos(ae)), std::round(cy + radius * sin(ae))};
            if (dist(c.ps, c.pe) < 2.0)
                continue;
            const dcurve before = c;
            double r = 0;
            const int st = recentre_by_rule(rule, &c, &r);
            ASSERT_EQ(st, 0) << rule << " " << i;
            moved += c.pc.x != before.pc.x || c.pc.y != before.pc.y;
            // Plain equality on purpose: moving the arc to the origin and back would change the
            // last bits of an end, and an edge sharing that vertex would no longer meet it.
            ASSERT_EQ(c.ps.x, before.ps.x) << rule << " " << i;
            ASSERT_EQ(c.ps.y, before.ps.y) << rule << " " << i;
            ASSERT_EQ(c.pe.x, before.pe.x) << rule << " " << i;
            ASSERT_EQ(c.pe.y, before.pe.y) << rule << " " << i;
            ASSERT_LT(fabs(dist(c.ps, c.pc) - dist(c.pe, c.pc)), 1e-5) << rule << " " << i;
        }
    }
    // At most 20000 arcs are tried over the two rules. Requiring more than half to have moved
    // stops the test from passing because nothing was re-centred.
    EXPECT_GT(moved, 10000);
}

TEST(TransRound, FailureLeavesTheArc)
{
    /* Ends too far out for the doubles to agree within 1e-5. */
    dcurve c = make_dcurve(409701102199.81982, -9609573952803.6562, 133763224180.61192,
                           9978406130017.3633, 21740825697.87059, 86067630857.704498, 0);
    const dcurve before = c;
    // No radius can be -7, so finding it afterwards shows that a failed call leaves the output
    // alone as well as the arc.
    double r = -7;
    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_dcurve_round(&c, &r); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    // Near 1e13 neighbouring doubles lie about 0.002 apart, far more than the 1e-5 allowed between
    // the radii, so the check on the result fails.
    EXPECT_EQ(checks[0], "((rs-re)>0 ? (rs-re) : -(rs-re)) < 10*0.000001");
    EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
    EXPECT_EQ(r, -7);

    /* A NaN end: the circle intersection refuses the radius and its status
     * is passed on; the arc stays where it was. */
    c = make_dcurve(NAN, 0, 0, 100, 3, 1, 0);
    const dcurve nan_before = c;
    checks = checks_of([&] { st = mat__trans_dcurve_round(&c, &r); });
    // The status belongs to the intersection module, not to this one, so a caller must be ready
    // for codes from either.
    EXPECT_EQ(st, MAT_INT_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "dcircle1->r >= 0 && dcircle2->r >= 0");
    // Bytes are compared because NaN is not equal to itself: comparing the fields would report a
    // change in an arc nobody touched.
    EXPECT_EQ(memcmp(&c, &nan_before, sizeof c), 0);

    checks = checks_of([&] { st = mat__trans_dcurve_recenter_axis(&c, &r); });
    EXPECT_EQ(st, MAT_INT_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(memcmp(&c, &nan_before, sizeof c), 0);

    checks = checks_of([&] { st = mat__trans_dcurve_round(nullptr, &r); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(curve) > 1000)");
    checks = checks_of([&] { st = mat__trans_dcurve_recenter_axis(&c, nullptr); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(r) > 1000)");
}

TEST(TransRound, PointsToCenter)
{
    const dpt a = {0, 100}, b = {100, 0}, c = {0, -100};
    dpt o;
    // Three points of a circle of radius 100 about the origin. The second lies on the x axis, so
    // neither chord is parallel to an axis.
    ASSERT_EQ(mat__trans_dcurve_points2center(&a, &b, &c, &o), 0);
    EXPECT_NEAR(o.x, 0, 1e-9);
    EXPECT_NEAR(o.y, 0, 1e-9);
    /* A horizontal chord gives a vertical bisector. */
    const dpt p1 = {0, 0}, p2 = {10, 0}, p3 = {10, 10};
    // The points form a right angle at p2, so the centre is the midpoint of the longest side, from
    // (0, 0) to (10, 10): (5, 5).
    ASSERT_EQ(mat__trans_dcurve_points2center(&p1, &p2, &p3, &o), 0);
    EXPECT_NEAR(o.x, 5, 1e-12);
    EXPECT_NEAR(o.y, 5, 1e-12);
    // The same points in another order put a slanted chord first and the horizontal one second;
    // the centre must not depend on that.
    ASSERT_EQ(mat__trans_dcurve_points2center(&p3, &p1, &p2, &o), 0);
    EXPECT_NEAR(o.x, 5, 1e-12);
    EXPECT_NEAR(o.y, 5, 1e-12);
    /* Random circles. */
    test_rng rng(8);
    for (int i = 0; i < 1000; i++) {
        const double cx = rng.range(-1000000, 1000000), cy = rng.range(-1000000, 1000000);
        const double r = rng.range(100, 1000000);
        // Neighbouring points are 0.5 to 1.5 radians apart and the outer two at most 3, so no two
        // of them coincide and each chord has a usable direction.
        const double t1 = rng.unit() * 2 * M_PI, t2 = t1 + 0.5 + rng.unit(), t3 = t2 + 0.5 + rng.unit();
        const dpt q1 = {cx + r * cos(t1), cy + r * sin(t1)}, q2 = {cx + r * cos(t2), cy + r * sin(t2)},
                  q3 = {cx + r * cos(t3), cy + r * sin(t3)};
        ASSERT_EQ(mat__trans_dcurve_points2center(&q1, &q2, &q3, &o), 0);
        // The tolerance grows with the circle: 0.001 for a tiny one, and 0.001 * (1 + 10) = 0.011
        // at radius 1e6.
        ASSERT_NEAR(o.x, cx, 1e-3 * (1 + r / 1e5));
        ASSERT_NEAR(o.y, cy, 1e-3 * (1 + r / 1e5));
    }
}

/* ---------------------------------------------------------------------
 * Quadrant split
 * --------------------------------------------------------------------- */

dpt on_circle(double r, double deg)
{
    // Rounded to whole units because the split returns its cut points that way. The rounding also
    // removes the tiny cosine left at 90 degrees, so the axis points come out exact.
    return dpt{(double)mat_round(r * cos(deg * M_PI / 180)), (double)mat_round(r * sin(deg * M_PI / 180))};
}

void expect_pt(dpt got, dpt want, const char *what)
{
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

// From 10 to 200 degrees the arc crosses 90 and 180, which gives three pieces. They come in the
// direction of travel, and each keeps the centre and direction of the whole.
TEST(TransSplit, CounterClockwisePieces)
{
    const double r = 1000000;
    const dpt s = on_circle(r, 10), e = on_circle(r, 200);
    const dcurve c = make_dcurve(s.x, s.y, e.x, e.y, 0, 0, 0);
    dshape out[MAT_TRANS_SPLIT_MAX_PIECES];
    int n = 0;
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&c, out, &n), 0);
    ASSERT_EQ(n, 3);
    // One point more than there are pieces: piece i runs from ends[i] to ends[i + 1], so a shared
    // point is checked from both sides.
    const dpt ends[4] = {s, on_circle(r, 90), on_circle(r, 180), e};
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(out[i].type, MAT_SHAPE_CURVE);
        expect_pt(out[i].s.curve.ps, ends[i], "ps");
        expect_pt(out[i].s.curve.pe, ends[i + 1], "pe");
        EXPECT_EQ(MAT_CURVE_GET_CW(out[i].s.curve.flags), 0);
        EXPECT_EQ(out[i].s.curve.pc.x, 0.0);
    }
}

TEST(TransSplit, ClockwiseAndFivePieces)
{
    const double r = 1000000;
    dpt s = on_circle(r, 200), e = on_circle(r, 10);
    dcurve c = make_dcurve(s.x, s.y, e.x, e.y, 0, 0, 1);
    dshape out[MAT_TRANS_SPLIT_MAX_PIECES];
    int n = 0;
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&c, out, &n), 0);
    ASSERT_EQ(n, 3);
    // Travelling clockwise from 200 degrees meets 180 before 90, so the cuts are listed downwards.
    const dpt ends[4] = {s, on_circle(r, 180), on_circle(r, 90), e};
    for (int i = 0; i < n; i++) {
        expect_pt(out[i].s.curve.ps, ends[i], "cw ps");
        expect_pt(out[i].s.curve.pe, ends[i + 1], "cw pe");
        EXPECT_EQ(MAT_CURVE_GET_CW(out[i].s.curve.flags), 1);
    }

    /* 355 degrees from 10 degrees: cut at 90, 180, 270 and 360. */
    s = on_circle(r, 10);
    e = on_circle(r, 5);
    c = make_dcurve(s.x, s.y, e.x, e.y, 0, 0, 0);
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&c, out, &n), 0);
    // The most pieces an arc can give: start and end lie in the same quadrant, so it is entered
    // twice. The pieces cover 80, 90, 90, 90 and 5 degrees, 355 in all.
    ASSERT_EQ(n, 5);
    const dpt ends5[6] = {s, on_circle(r, 90), on_circle(r, 180), on_circle(r, 270), on_circle(r, 0), e};
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(out[i].type, MAT_SHAPE_CURVE) << i;
        expect_pt(out[i].s.curve.ps, ends5[i], "5 ps");
        expect_pt(out[i].s.curve.pe, ends5[i + 1], "5 pe");
    }

    /* Ends on quadrant boundaries make no empty pieces. */
    c = make_dcurve(r, 0, 0, r, 0, 0, 0);
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&c, out, &n), 0);
    EXPECT_EQ(n, 1);
    c = make_dcurve(0, r, r, 0, 0, 0, 0); /* 270 degrees */
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&c, out, &n), 0);
    // From 90 degrees round to 0 is three whole quadrants, and neither end adds a sliver.
    EXPECT_EQ(n, 3);
}

TEST(TransSplit, FullCircleAndNoSweep)
{
    const dcurve c = make_dcurve(30, 40, 30, 40, 0, 0, 1);
    dshape out[MAT_TRANS_SPLIT_MAX_PIECES];
    int n = 0;
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&c, out, &n), 0);
    // A full circle is cut at the four axis points only. Its own end (30, 40) does not appear in
    // the result; it just sets the radius, 50.
    ASSERT_EQ(n, 4);
    const dpt E = {50, 0}, S = {0, -50}, W = {-50, 0}, N = {0, 50};
    const dpt cw_order[4][2] = {{E, S}, {S, W}, {W, N}, {N, E}};
    for (int i = 0; i < 4; i++) {
        expect_pt(out[i].s.curve.ps, cw_order[i][0], "cw circle ps");
        expect_pt(out[i].s.curve.pe, cw_order[i][1], "cw circle pe");
        EXPECT_EQ(out[i].s.curve.flags, c.flags);
    }
    dcurve ccw = c;
    ccw.flags = 0;
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&ccw, out, &n), 0);
    ASSERT_EQ(n, 4);
    // Each quarter runs counter-clockwise, but the list goes E to N, S to E, W to S, N to W, so
    // one piece does not start where the piece before it ended. Code that walks a full
    // counter-clockwise circle cannot take the order as a path, unlike the clockwise one above.
    const dpt ccw_order[4][2] = {{E, N}, {S, E}, {W, S}, {N, W}};
    for (int i = 0; i < 4; i++) {
        expect_pt(out[i].s.curve.ps, ccw_order[i][0], "ccw circle ps");
        expect_pt(out[i].s.curve.pe, ccw_order[i][1], "ccw circle pe");
    }

    /* Coinciding ends beyond 500,000,000 have no sweep: one segment. */
    const dcurve big = make_dcurve(6e8, 0, 6e8, 0, 0, 0, 0);
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&big, out, &n), 0);
    ASSERT_EQ(n, 1);
    // The type changes from curve to segment, so a caller has to look at it before reading a piece
    // as an arc.
    EXPECT_EQ(out[0].type, MAT_SHAPE_SEG);
    expect_pt(out[0].s.seg.ps, dpt{6e8, 0}, "segment");
    expect_pt(out[0].s.seg.pe, dpt{6e8, 0}, "segment");

    /* A degenerate arc (an end on the centre) gives one point-like
     * segment at the centre. */
    const dcurve degenerate = make_dcurve(5, 5, 20, 5, 5, 5, 0);
    ASSERT_EQ(mat__trans_dcurve_split_quadrants(&degenerate, out, &n), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0].type, MAT_SHAPE_SEG);
    expect_pt(out[0].s.seg.ps, dpt{5, 5}, "degenerate");

    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_dcurve_split_quadrants(&c, nullptr, &n); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(shapes) > 1000)");
}

TEST(TransSplit, RandomArcsCoverTheSweep)
{
    test_rng rng(4242);
    for (int i = 0; i < 5000; i++) {
        const double r = rng.range(1000, 10000000);
        const dpt s = on_circle(r, rng.unit() * 360), e = on_circle(r, rng.unit() * 360);
        const dcurve c = make_dcurve(s.x, s.y, e.x, e.y, 0, 0, (int)(rng.next() & 1));
        // The sweep of the uncut arc, signed, is what the sweeps of the pieces have to add up to.
        const polar whole = dderive(c);
        dshape out[MAT_TRANS_SPLIT_MAX_PIECES];
        int n = 0;
        ASSERT_EQ(mat__trans_dcurve_split_quadrants(&c, out, &n), 0);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 5);
        double total = 0;
        for (int k = 0; k < n; k++) {
            if (k > 0) /* pieces join */
                expect_pt(out[k].s.curve.ps, out[k - 1].s.curve.pe, "join");
            // A segment piece has no sweep to add.
            if (out[k].type == MAT_SHAPE_SEG)
                continue;
            const polar pp = dderive(out[k].s.curve);
            ASSERT_LE(fabs(pp.sweep), M_PI / 2 + 1e-6) << i;
            total += pp.sweep;
        }
        /* Piece ends are rounded to whole units: each join may move by
         * up to a unit of arc. */
        ASSERT_NEAR(total, whole.sweep, 2.0 * (n + 1) / r) << i;
    }
}

/* ---------------------------------------------------------------------
 * Sampling
 * --------------------------------------------------------------------- */

void expect_samples(const double *p, int n, const std::vector<double> &degrees, double r)
{
    // The count is in doubles, two for each point: four angles make n = 8. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(n, 2 * (int)degrees.size());
    for (size_t i = 0; i < degrees.size(); i++) {
        EXPECT_NEAR(p[2 * i], r * cos(degrees[i] * M_PI / 180), 1e-9) << degrees[i];
        EXPECT_NEAR(p[2 * i + 1], r * sin(degrees[i] * M_PI / 180), 1e-9) << degrees[i];
    }
}

TEST(TransBreakArc, PartValues)
{
    tov_mem_info before, after;
    // The number of allocations is read before the first sample and again after the counting call.
    // It only agrees if each array was freed and counting allocated nothing.
    tov__mem_get_info(&before);
    double *p = nullptr;
    int n = 0;
    ASSERT_EQ(mat__trans_break_arc(0, 0, 200, 200, 0, 90, 30, &p, &n), 0);
    // 90 / 30 is three segments and so four points. The fourth argument pair of 200 is a width and
    // height, which makes the radius 100.
    expect_samples(p, n, {0, 30, 60, 90}, 100);
    TOV_FREE(p);
    ASSERT_EQ(mat__trans_break_arc(0, 0, 200, 200, 0, 90, 40, &p, &n), 0);
    // 90 / 40 is 2.25, taken up to three segments. The step stays 40 degrees and the last one is
    // cut short, so the final point lies on the end of the arc, not at 120.
    expect_samples(p, n, {0, 40, 80, 90}, 100);
    TOV_FREE(p);
    ASSERT_EQ(mat__trans_break_arc(0, 0, 200, 200, 90, -90, 30, &p, &n), 0);
    // The sign of the sweep alone sets the direction; the chord angle stays positive.
    expect_samples(p, n, {90, 60, 30, 0}, 100);
    TOV_FREE(p);
    /* Counting only. */
    n = 0;
    ASSERT_EQ(mat__trans_break_arc(0, 0, 200, 200, 0, 90, 40, nullptr, &n), 0);
    EXPECT_EQ(n, 8);
    tov__mem_get_info(&after);
    EXPECT_EQ(after.alloc_num, before.alloc_num);

    /* Static buffer: sweep 0 gives the start point. */
    ASSERT_EQ(mat__trans_break_arc_stat(10, 20, 200, 200, 45, 0, 5, &p, &n), 0);
    // No segments still means one point, hence two doubles. The static form hands out its own
    // buffer, which is why nothing is freed here.
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(p[0], 10 + 100 * cos(M_PI / 4), 1e-9);
    EXPECT_NEAR(p[1], 20 + 100 * sin(M_PI / 4), 1e-9);

    /* An ellipse: width along x, height along y. */
    ASSERT_EQ(mat__trans_break_arc_stat(0, 0, 200, 100, 0, 360, 90, &p, &n), 0);
    // 360 / 90 is four segments and five points, so the start is repeated at the end. The half
    // axes are 100 and 50.
    ASSERT_EQ(n, 10);
    const double want[10] = {100, 0, 0, 50, -100, 0, 0, -50, 100, 0};
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(p[i], want[i], 1e-9) << i;
}

TEST(TransBreakArc, Limits)
{
    double *p = nullptr;
    int n = 0;
    /* 720.5 / 1 gives 721 segments: accepted, 722 points. */
    ASSERT_EQ(mat__trans_break_arc_stat(0, 0, 200, 200, 0, 720.5, 1, &p, &n), 0);
    EXPECT_EQ(n, 2 * 722);
    // The last point is at 720.5 degrees, the end of the sweep, not at the next full step.
    EXPECT_NEAR(p[n - 2], 100 * cos(720.5 * M_PI / 180), 1e-9);
    int st = 0;
    // A sweep of 721 is refused although 720.5 passed, so at a chord angle of 1 the limit falls
    // between the two.
    auto checks = checks_of([&] { st = mat__trans_break_arc_stat(0, 0, 200, 200, 0, 721, 1, &p, &n); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "nsegments <= 721");

    // The segment count is the sweep divided by the chord angle, so zero has to be refused first.
    checks = checks_of([&] { st = mat__trans_break_arc(0, 0, 200, 200, 0, 90, 0, &p, &n); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "chord_angle > 0 && ((unsigned int)(npoints) > 1000)");
    checks = checks_of([&] { st = mat__trans_break_arc_stat(0, 0, 200, 200, 0, 90, 1, &p, nullptr); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);

    /* A count that would not fit the allocation is refused, not wrapped. */
    tov_mem_info before, after;
    tov__mem_get_info(&before);
    // 1e12 / 1e-3 is 1e15 segments, far past what an int can count, so the limit has to be applied
    // while the count is still a double.
    checks = checks_of([&] { st = mat__trans_break_arc(0, 0, 200, 200, 0, 1e12, 1e-3, &p, &n); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "nseg_d <= max_segments");
    // A NaN sweep gives a NaN count, and any comparison with NaN is false. Only the status is
    // fixed here, not the text of the check.
    checks = checks_of([&] { st = mat__trans_break_arc(0, 0, 200, 200, 0, NAN, 1, &p, &n); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    tov__mem_get_info(&after);
    EXPECT_EQ(after.alloc_num, before.alloc_num);

    /* A large but representable count is only counted. */
    ASSERT_EQ(mat__trans_break_arc(0, 0, 200, 200, 0, 100000, 1, nullptr, &n), 0);
    // 100000 segments and one point more, two doubles each. The 721 limit of the static buffer
    // does not apply to this form.
    EXPECT_EQ(n, 2 * 100001);
}

/* ---------------------------------------------------------------------
 * Half circles and tangency
 * --------------------------------------------------------------------- */

TEST(TransBreakCircle, Halves)
{
    // A closed ring: start and end are the same point, hypot(30, 40) = 50 from the centre.
    shape a = make_shape(MAT_SHAPE_ARC);
    a.s.arc.ps = {130, 40};
    a.s.arc.pe = {130, 40};
    a.s.arc.pc = {100, 0};
    a.s.arc.flags = MAT_CURVE_CONVEXITY_BIT;
    a.s.arc.w = MAT_W_MAKE(4, 0);
    shape h1, h2;
    ASSERT_EQ(mat__trans_break_circle(&a, &h1, &h2), 0);
    EXPECT_EQ(h1.type, MAT_SHAPE_ARC);
    EXPECT_EQ(h1.s.arc.ps.x, 50);
    EXPECT_EQ(h1.s.arc.ps.y, 0);
    EXPECT_EQ(h1.s.arc.pe.x, 150);
    // The ring was counter-clockwise, yet the first half is clockwise: the direction follows from
    // running left to right over the top. The convexity bit and width are carried over.
    EXPECT_EQ(h1.s.arc.flags, MAT_CURVE_CONVEXITY_BIT | MAT_CURVE_CW_BIT);
    EXPECT_EQ(h1.s.arc.w, MAT_W_MAKE(4, 0));
    // The second half starts where the first ended and returns to its start, so the two close the
    // ring.
    EXPECT_EQ(h2.s.arc.ps.x, 150);
    EXPECT_EQ(h2.s.arc.pe.x, 50);
    EXPECT_EQ(h2.s.arc.pc.x, 100);
    /* The first half runs over the top. */
    limits lim;
    ASSERT_EQ(mat__trans_curve_limits(&h1.s.curve, &lim), 0);
    // The box is that of the centre line, 50 to 150 by 0 to 50; the stroke width does not widen
    // it.
    EXPECT_TRUE(limits_eq(lim, make_limits(50, 0, 150, 50))) << limits_str(lim);

    /* Anything else: both zeroed, status 0. */
    shape open = a;
    open.s.arc.pe = {70, 40};
    // A leftover type, to show that the outputs are cleared even when nothing is split. The caller
    // tells the two outcomes apart by the type, as the status is 0 for both.
    h1.type = 5;
    ASSERT_EQ(mat__trans_break_circle(&open, &h1, &h2), 0);
    EXPECT_EQ(h1.type, 0);
    EXPECT_EQ(h2.type, 0);
    shape circle = make_shape(MAT_SHAPE_CIRCLE);
    ASSERT_EQ(mat__trans_break_circle(&circle, &h1, &h2), 0);
    // The split is for closed arcs only; a shape of circle type is not divided either.
    EXPECT_EQ(h1.type, 0);

    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_break_circle(&a, &h1, nullptr); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(half2) > 1000)");
}

TEST(TransTangent, SegmentAndCircle)
{
    const dseg s = {{-50, 100}, {50, 100}};
    dcircle c = {{0, 0}, 100};
    bool t = false;
    ASSERT_EQ(mat_trans_dseg_dcircle_tangent(&s, &c, &t), 0);
    // The line passes exactly 100 from the centre. The two radii below are 0.5 and 1.1 short of
    // that: the first still counts as tangent, the second does not.
    EXPECT_TRUE(t);
    c.r = 99.5;
    ASSERT_EQ(mat_trans_dseg_dcircle_tangent(&s, &c, &t), 0);
    EXPECT_TRUE(t);
    c.r = 98.9;
    ASSERT_EQ(mat_trans_dseg_dcircle_tangent(&s, &c, &t), 0);
    EXPECT_FALSE(t);
    /* Sloped: the line x + y = 100 is at 100/sqrt(2) from the origin. */
    const dseg d = {{100, 0}, {0, 100}};
    // The distance is about 70.71, so the radius is half a unit too large: the tolerance works on
    // both sides and for sloped lines.
    c.r = 100 / sqrt(2.0) + 0.5;
    ASSERT_EQ(mat_trans_dseg_dcircle_tangent(&d, &c, &t), 0);
    EXPECT_TRUE(t);
    c.r = -1;
    int st = 0;
    auto checks = checks_of([&] { st = mat_trans_dseg_dcircle_tangent(&d, &c, &t); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "dcircle->r >= 0");
}

// The record is zeroed before the type is set, so flags and unused bytes hold nothing random. The
// type must match the member filled in, since the tangent call checks it before it reads the
// record.
mat_cont_struc seg_rec(int x0, int y0, int x1, int y1)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
    r.e.seg = {{x0, y0}, {x1, y1}};
    return r;
}

mat_cont_struc curve_rec(mat_curve c)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_CURVE);
    r.e.curve = c;
    return r;
}

TEST(TransTangent, SegmentAndCurveRecords)
{
    const mat_cont_struc s = seg_rec(-50, 100, 50, 100);
    /* Upper half circle (counter-clockwise from (100,0) to (-100,0)). */
    mat_cont_struc upper = curve_rec(make_curve(100, 0, -100, 0, 0, 0, 0));
    point p;
    bool t = false;
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&s, &upper, &p, &t), 0);
    // Three things have to hold: the line is tangent to the circle, the touching point lies on the
    // segment, and it lies in the arc. Here (0, 100) is the middle of the segment and the top of
    // the arc.
    EXPECT_TRUE(t);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 100);
    /* The lower half touches the line's circle point outside its sector. */
    mat_cont_struc lower = curve_rec(make_curve(100, 0, -100, 0, 0, 0, 1));
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&s, &lower, &p, &t), 0);
    EXPECT_FALSE(t);
    // The point is still filled in although the answer is no, so a caller has to test the flag and
    // not the point.
    EXPECT_EQ(p.y, 100);
    /* The foot off the segment. */
    const mat_cont_struc aside = seg_rec(200, 100, 300, 100);
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&aside, &upper, &p, &t), 0);
    EXPECT_FALSE(t);
    EXPECT_EQ(p.x, 0);
    /* Not tangent: the point stays at (INT_MAX, INT_MAX). */
    const mat_cont_struc cut = seg_rec(-500, 50, 500, 50);
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&cut, &upper, &p, &t), 0);
    // The line y = 50 cuts the circle of radius 100 in two places, so there is no touching point
    // to report.
    EXPECT_FALSE(t);
    EXPECT_EQ(p.x, INT_MAX);
    EXPECT_EQ(p.y, INT_MAX);

    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_seg_curve_tangent_point(&upper, &upper, &p, &t); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "(((mat_cont_struc *) (seg))->flags.type) == 3");
    checks = checks_of([&] { st = mat__trans_seg_curve_tangent_point(&s, &s, &p, &t); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "(((mat_cont_struc *) (curve))->flags.type) == 4");
    checks = checks_of([&] { st = mat__trans_seg_curve_tangent_point(&s, &upper, nullptr, &t); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(pt) > 1000)");
}

} // namespace

/* The half circles of a ring wider than the coordinate range end at the
 * range's edge, not wrapped round to the far side. */
TEST(TransBreakCircle, HugeRingStaysInRange)
{
    shape ring = make_shape(MAT_SHAPE_ARC);
    ring.s.arc.pc = {-2000000000, 7};
    ring.s.arc.ps = ring.s.arc.pe = {2000000000, 7};
    ring.s.arc.w = MAT_W_MAKE(10, MAT_CAP_ROUND);
    shape h1, h2;
    ASSERT_EQ(mat__trans_break_circle(&ring, &h1, &h2), 0);
    // The centre is at -2e9 and the radius is 4e9, so the left end would be at -6e9. It is held at
    // -INT_MAX, one above the smallest int.
    EXPECT_EQ(h1.s.arc.ps.x, -INT_MAX);
    // The right end, -2e9 + 4e9 = 2e9, fits and is not changed, so the two halves are no longer
    // symmetric about the centre.
    EXPECT_EQ(h1.s.arc.pe.x, 2000000000);
    EXPECT_EQ(h2.s.arc.ps.x, 2000000000);
    EXPECT_EQ(h2.s.arc.pe.x, -INT_MAX);
    EXPECT_EQ(h1.s.arc.ps.y, 7);
    EXPECT_EQ(h1.s.arc.pc.x, -2000000000);

    /* Within range the ends are exact. */
    ring.s.arc.pc = {-2147483000, 0};
    ring.s.arc.ps = ring.s.arc.pe = {-2147483000, 600};
    ASSERT_EQ(mat__trans_break_circle(&ring, &h1, &h2), 0);
    // -2147483000 - 600 is 47 units inside the range, close to the edge but not held back.
    EXPECT_EQ(h1.s.arc.ps.x, -2147483600);
    EXPECT_EQ(h1.s.arc.pe.x, -2147482400);
}

/* Sampling a flat ellipse (height 0) gives finite points on its axis, no
 * NaN. */
TEST(TransBreakArc, FlatEllipseHasNoNaN)
{
    double *p = nullptr;
    int n = 0;
    ASSERT_EQ(mat__trans_break_arc(10.0, 20.0, 100.0, 0.0, 0.0, 360.0, 30.0, &p, &n), 0);
    // 360 / 30 is twelve segments, thirteen points and 26 doubles.
    ASSERT_EQ(n, 26);
    EXPECT_EQ(p[0], 60.0); /* angle 0: the end of the major axis */
    EXPECT_EQ(p[1], 20.0);
    for (int i = 0; i < n; i += 2) {
        EXPECT_TRUE(isfinite(p[i]) && isfinite(p[i + 1])) << i;
        // With no height the y of each point has to be exactly that of the centre, so plain
        // equality is used.
        EXPECT_EQ(p[i + 1], 20.0) << i;
        EXPECT_LE(fabs(p[i] - 10.0), 50.0) << i;
    }
    TOV_FREE(p);

    double *q = nullptr;
    ASSERT_EQ(mat__trans_break_arc_stat(0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 30.0, &q, &n), 0);
    ASSERT_EQ(n, 2);
    // The static form with no sweep returns the single start point, half the width from the
    // centre.
    EXPECT_EQ(q[0], 50.0);
    EXPECT_EQ(q[1], 0.0);
}

/* Whether the tangent point lies in the arc is the kernel's sector query's
 * answer: for a record whose ends lie on one ray from its centre that
 * answer is "outside". */
TEST(TransTangent, SectorTestIsTheKernelQuery)
{
    // Both ends lie on the positive x axis, at 100 and 200 from the centre, so the sector between
    // them has no width. The touching point is off to the side at (0, 50).
    mat_cont_struc seg, curve;
    memset(&seg, 0, sizeof seg);
    memset(&curve, 0, sizeof curve);
    MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
    MAT_REC_SET_TYPE(&curve, MAT_CONT_TYPE_CURVE);
    seg.e.seg = {{0, 50}, {300, 50}};
    curve.e.curve = make_curve(100, 0, 200, 0, 0, 0, 0);
    point pt;
    // Starts as true, so a false afterwards must have been written by the call.
    bool tangent = true;
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&seg, &curve, &pt, &tangent), 0);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 50);
    int in = -1;
    ASSERT_EQ(mat__query_pt_in_curve(&pt, &curve.e.curve, &in), 0);
    // Compared with the query's own answer first, so the two cannot drift apart; the line after it
    // fixes which answer that is.
    EXPECT_EQ(tangent, in != 0);
    EXPECT_FALSE(tangent);

    /* An ordinary quarter arc touched at its middle. */
    curve.e.curve = make_curve(0, 100, -100, 0, 0, 0, 0);
    seg.e.seg = {{-200, 0}, {0, 200}}; /* x - y = -200 is not tangent */
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&seg, &curve, &pt, &tangent), 0);
    // The line is 200 / sqrt(2), about 141.4, from the centre and the radius is 100.
    EXPECT_FALSE(tangent);
    curve.e.curve = make_curve(100, 0, 0, 100, 0, 0, 0);
    seg.e.seg = {{-50, 100}, {50, 100}};
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&seg, &curve, &pt, &tangent), 0);
    // The touching point (0, 100) is also the end of this arc, so an end counts as lying in it.
    EXPECT_TRUE(tangent);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 100);
}

/* Without memory for the points the sampler logs the check on its point
 * array and refuses. */
TEST(TransBreakArc, NoMemory)
{
    double *p = nullptr;
    int n = -1;
    int st = 0;
    const int before = live_blocks();
    auto checks = checks_of([&] {
        tov__mem_test_fail_heap(2); /* the allocation and its one retry */
        st = mat__trans_break_arc(0.0, 0.0, 200.0, 200.0, 0.0, 90.0, 30.0, &p, &n);
        // Switched off again inside the lambda, so the forced failure cannot reach an allocation
        // made later.
        tov__mem_test_fail_heap(0);
    });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    // Checked before back() is called, which is undefined on an empty list. The last entry is
    // examined because other checks may have been logged ahead of it.
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.back(), "p != ((void *)0)");
    // The output pointer stays null after the refusal, so there is nothing for a caller to free.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(live_blocks(), before);
}
