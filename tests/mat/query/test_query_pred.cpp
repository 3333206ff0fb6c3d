/* Arc and segment predicates, classifications, chord angles, extrapolation. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "mat/query/mat_query.h"
#include "mat/mat_test_log.h"

namespace {

// The local is not zero-initialised, so each field has to be assigned. Any non-zero cw sets the
// clockwise bit and no other flag.
dcurve make_dcurve(double psx, double psy, double pex, double pey, double pcx, double pcy, int cw)
{
    dcurve c;
    c.ps = {psx, psy};
    c.pe = {pex, pey};
    c.pc = {pcx, pcy};
    c.flags = cw ? MAT_CURVE_CW_BIT : 0;
    return c;
}

// The code starts at -1, which is no valid answer, so an output that was never written shows up in
// the caller. EXPECT is used because a fatal ASSERT cannot stand in a function that returns a
// value.
int in_code(double x, double y, const dcurve &c)
{
    dpt p = {x, y};
    int code = -1;
    EXPECT_EQ(mat__query_dpt_in_dcurve(&p, &c, &code), 0);
    return code;
}

int on_code(double x, double y, const dcurve &c, double tol)
{
    dpt p = {x, y};
    int code = -1;
    EXPECT_EQ(mat__query_dpt_on_dcurve(&p, &c, tol, &code), 0);
    return code;
}

/* Clockwise angle of (x, y) around c, in [0, 2pi), long double. */
long double cw_angle(long double x, long double y, const dpt &c)
{
    // Negating y turns the usual counter-clockwise angle into a clockwise one. A point straight
    // below the centre gives pi/2, one straight above gives -pi/2, which is lifted to 3*pi/2.
    long double a = atan2l(-(y - (long double)c.y), x - (long double)c.x);
    if (a < 0)
        a += 2 * (long double)M_PI;
    return a;
}

} // namespace

TEST(QueryPred, InDcurveQuarterArc)
{
    log_clear();
    dcurve q = make_dcurve(10, 0, 0, 10, 0, 0, 0);
    // Code 1 is inside the sector and 0 outside it, while 2 and 3 mark the ends. Which end gets 2
    // or 3 depends on the direction of the arc and the side of the centre, as the reversed arc
    // below shows.
    EXPECT_EQ(in_code(7.0710678, 7.0710678, q), 1);
    EXPECT_EQ(in_code(7.0710678, -7.0710678, q), 0);
    EXPECT_EQ(in_code(10, 0, q), 2);
    EXPECT_EQ(in_code(0, 10, q), 3);
    EXPECT_EQ(in_code(-10, 0, q), 0);
    EXPECT_EQ(in_code(10, 1e-7, q), 2); /* within 1e-6 of an end */
    // With start and end equal the arc is a full circle, and even the shared end point gets 1
    // instead of an end code.
    dcurve full = make_dcurve(10, 0, 10, 0, 0, 0, 0);
    EXPECT_EQ(in_code(-10, 0, full), 1);
    EXPECT_EQ(in_code(0, -10, full), 1);
    EXPECT_EQ(in_code(10, 0, full), 1);
    /* The same quarter run clockwise is the other three quarters. */
    dcurve r = make_dcurve(10, 0, 0, 10, 0, 0, 1);
    EXPECT_EQ(in_code(7.0710678, 7.0710678, r), 0);
    EXPECT_EQ(in_code(-10, 0, r), 1);
    // The end codes swap compared with the counter-clockwise arc: (10,0) now gives 3 and (0,10)
    // gives 2.
    EXPECT_EQ(in_code(10, 0, r), 3);
    EXPECT_EQ(in_code(0, 10, r), 2);
    dpt p = {0, 0};
    int code;
    // A null input and a null output fail the same combined condition, so its text is counted
    // twice.
    EXPECT_EQ(mat__query_dpt_in_dcurve(nullptr, &q, &code), 17001);
    EXPECT_EQ(mat__query_dpt_in_dcurve(&p, &q, nullptr), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(dpt) > 1000) && ((unsigned int)(dcurve) > 1000) && "
                                 "((unsigned int)(code_p) > 1000)"),
              2);
}

/* Sector codes against a closed angular-extent oracle in long double on
 * points of random arcs' circles; points within a hair of an end angle
 * (where rounding decides) are left out. */
TEST(QueryPred, InDcurveMatchesAngleOracle)
{
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> uang(0.0, 2 * M_PI), ucen(-1e8, 1e8), ulogr(0.0, 7.0);
    long long checked = 0, mismatches = 0;
    for (int arc = 0; arc < 10000; arc++) {
        // The exponent is uniform, so radii from 1 to 1e7 are drawn evenly over the orders of
        // magnitude instead of clustering near the top.
        double r = pow(10.0, ulogr(rng));
        dpt c = {ucen(rng), ucen(rng)};
        if (arc % 3 == 0) { /* integer arcs, as the kernel makes them */
            c.x = round(c.x);
            c.y = round(c.y);
        }
        double t0 = uang(rng), t1 = uang(rng);
        int cw = (int)(rng() & 1);
        dcurve dc = make_dcurve(c.x + r * cos(t0), c.y + r * sin(t0), c.x + r * cos(t1), c.y + r * sin(t1), c.x,
                                c.y, cw);
        // Rounded ends no longer lie exactly on the circle of radius r. The oracle stays valid
        // because it works only with their angles about the centre.
        if (arc % 3 == 0) {
            dc.ps = {round(dc.ps.x), round(dc.ps.y)};
            dc.pe = {round(dc.pe.x), round(dc.pe.y)};
        }
        // Rounding can merge the ends of a small arc. That would turn it into a full circle, which
        // this oracle does not describe.
        if (dc.ps.x == dc.pe.x && dc.ps.y == dc.pe.y)
            continue;
        // Both directions are reduced to one clockwise sweep from a to b: a clockwise arc starts
        // it at ps, a counter-clockwise one at pe.
        const dpt &a = cw ? dc.ps : dc.pe;
        const dpt &b = cw ? dc.pe : dc.ps;
        long double aa = cw_angle(a.x, a.y, c);
        // The sweep is brought into one turn. For the counter-clockwise quarter from (10,0) to
        // (0,10), a lies at 3*pi/2 and b at 0, so -3*pi/2 becomes pi/2.
        long double sb = cw_angle(b.x, b.y, c) - aa;
        if (sb < 0)
            sb += 2 * (long double)M_PI;
        for (int k = 0; k < 100; k++) {
            double t = uang(rng);
            dpt p = {c.x + r * cos(t), c.y + r * sin(t)};
            int expect;
            // The end codes take precedence over the angle, and a is tried before b. An end right
            // of the centre or level with it gives 3 for a and 2 for b, and an end on the left
            // gives the reverse.
            if (fabs(p.x - a.x) <= 1e-6 && fabs(p.y - a.y) <= 1e-6)
                expect = a.x >= c.x ? 3 : 2;
            else if (fabs(p.x - b.x) <= 1e-6 && fabs(p.y - b.y) <= 1e-6)
                expect = b.x >= c.x ? 2 : 3;
            else {
                long double sp = cw_angle(p.x, p.y, c) - aa;
                if (sp < 0)
                    sp += 2 * (long double)M_PI;
                long double band = 1e-12L;
                // Near a the relative angle may come out just above 0 or just below a full turn,
                // so both sides of the wrap are left out along with the neighbourhood of b.
                if (fabsl(sp - sb) < band || sp < band || sp > 2 * (long double)M_PI - band)
                    continue;
                expect = sp <= sb ? 1 : 0;
            }
            int code = -1;
            ASSERT_EQ(mat__query_dpt_in_dcurve(&p, &dc, &code), 0);
            checked++;
            // The counter moves only on a disagreement, and only the first five are printed. The
            // total is checked after the loops.
            if (code != expect && mismatches++ < 5)
                ADD_FAILURE() << "arc " << arc << " point " << k << " code " << code << " expected " << expect;
        }
        /* The ends themselves. */
        EXPECT_EQ(in_code(a.x, a.y, dc), a.x >= c.x ? 3 : 2);
        EXPECT_EQ(in_code(b.x, b.y, dc), b.x >= c.x ? 2 : 3);
    }
    EXPECT_EQ(mismatches, 0);
    // At most 10000*100 points can be checked, so this limit keeps the skips above from quietly
    // emptying the test.
    EXPECT_GT(checked, 900000);
}

/* Integer arcs against lattice points rounded onto their circles. */
TEST(QueryPred, PtInCurveMatchesAngleOracle)
{
    std::mt19937_64 rng(7);
    // Radii and centre coordinates both reach 1e8, so points on the circles stay within about 2e8
    // and fit into int.
    std::uniform_real_distribution<double> uang(0.0, 2 * M_PI), ulogr(1.0, 8.0);
    std::uniform_int_distribution<int> ucen(-100000000, 100000000);
    int mismatches = 0;
    for (int arc = 0; arc < 2000; arc++) {
        double r = pow(10.0, ulogr(rng));
        mat_curve cv;
        cv.pc = {ucen(rng), ucen(rng)};
        double t0 = uang(rng), t1 = uang(rng);
        cv.ps = {(int)lround(cv.pc.x + r * cos(t0)), (int)lround(cv.pc.y + r * sin(t0))};
        cv.pe = {(int)lround(cv.pc.x + r * cos(t1)), (int)lround(cv.pc.y + r * sin(t1))};
        cv.flags = (int)(rng() & 1);
        dpt c = {(double)cv.pc.x, (double)cv.pc.y};
        // The random bit is read back through the macro, so the oracle follows the direction the
        // flag word really encodes.
        int cw = MAT_CURVE_GET_CW(cv.flags);
        const point &a = cw ? cv.ps : cv.pe;
        const point &b = cw ? cv.pe : cv.ps;
        long double aa = cw_angle(a.x, a.y, c);
        long double sb = cw_angle(b.x, b.y, c) - aa;
        if (sb < 0)
            sb += 2 * (long double)M_PI;
        for (int k = 0; k < 50; k++) {
            double t = uang(rng);
            point p = {(int)lround(cv.pc.x + r * cos(t)), (int)lround(cv.pc.y + r * sin(t))};
            int in = -1;
            ASSERT_EQ(mat__query_pt_in_curve(&p, &cv, &in), 0);
            int expect;
            // This query answers only yes or no. Hitting an end exactly counts as inside, and so
            // does any point when the ends coincide and the arc is a full circle.
            if ((cv.ps.x == cv.pe.x && cv.ps.y == cv.pe.y) || (p.x == a.x && p.y == a.y) ||
                (p.x == b.x && p.y == b.y))
                expect = 1;
            else {
                long double sp = cw_angle(p.x, p.y, c) - aa;
                if (sp < 0)
                    sp += 2 * (long double)M_PI;
                long double band = 1e-12L;
                if (fabsl(sp - sb) < band || sp < band || sp > 2 * (long double)M_PI - band)
                    continue;
                expect = sp <= sb;
            }
            if (in != expect && mismatches++ < 5)
                ADD_FAILURE() << "arc " << arc << " point (" << p.x << "," << p.y << ") in " << in;
        }
    }
    EXPECT_EQ(mismatches, 0);

    mat_curve full = {{10, 0}, {10, 0}, {0, 0}, 0};
    point p = {-10, 0};
    int in = 0;
    ASSERT_EQ(mat__query_pt_in_curve(&p, &full, &in), 0);
    EXPECT_EQ(in, 1);
    mat_curve q = {{10, 0}, {0, 10}, {0, 0}, 0};
    p = {10, 0};
    // The start belongs to the quarter, while (0,-10) lies on the same circle but outside its
    // angles.
    ASSERT_EQ(mat__query_pt_in_curve(&p, &q, &in), 0);
    EXPECT_EQ(in, 1);
    p = {0, -10};
    ASSERT_EQ(mat__query_pt_in_curve(&p, &q, &in), 0);
    EXPECT_EQ(in, 0);
}

TEST(QueryPred, OnDcurve)
{
    log_clear();
    dcurve c = make_dcurve(100, 0, 0, 100, 0, 0, 0);
    EXPECT_EQ(on_code(100.5, 0, c, 1.0), 2);
    // This point is 98.995 from the centre, just over the tolerance short of 100. The point
    // (70.7,70.7) further down is at 99.985 and passes.
    EXPECT_EQ(on_code(70, 70, c, 1.0), 0);
    // Half a unit from the start, yet outside: the tolerance does not stretch the arc to angles
    // before its start.
    EXPECT_EQ(on_code(100, -0.5, c, 1.0), 0);
    EXPECT_EQ(on_code(70.7, 70.7, c, 1.0), 1);
    EXPECT_EQ(on_code(100, 0, c, 1.0), 2);
    EXPECT_EQ(on_code(0, 100, c, 1.0), 3);
    EXPECT_EQ(on_code(0, 100.5, c, 1.0), 3);
    EXPECT_EQ(on_code(-100, 0, c, 1.0), 0);
    EXPECT_EQ(on_code(0.5, 0.5, c, 1.0), 0);
    // The start is only 0.5 from the centre, within the tolerance. The point is refused although
    // its distance from the centre agrees with that of the end, 100.
    dcurve tiny = make_dcurve(0.5, 0, 0, 100, 0, 0, 0);
    EXPECT_EQ(on_code(70.7, 70.7, tiny, 1.0), 0);
    dcurve full = make_dcurve(100, 0, 100, 0, 0, 0, 1);
    EXPECT_EQ(on_code(-100, 0, full, 1.0), 1);
    /* An end angle with neither end within tol: the unsnapped angle decides. */
    dcurve wide = make_dcurve(100, 0, 0, 103, 0, 0, 0);
    // The point has the start's angle but is 2 units away from it, so it gets the interior code 1
    // and not the end code 2.
    EXPECT_EQ(on_code(102, 0, wide, 1.0), 1);
}

TEST(QueryPred, OnDseg)
{
    log_clear();
    dseg s = {{0, 0}, {100, 0}};
    struct {
        double x, y;
        int on;
    } cases[] = {{50, 0, 1}, {100, 0, 1}, {0, 0, 1}, {150, 0, 0}, {50, 1, 0}, {-1, 0, 0}};
    // Both ends belong to the segment, and the test has no slack of a whole unit: one unit beside
    // it or before its start is already off.
    for (auto &k : cases) {
        dpt p = {k.x, k.y};
        int on = -1;
        ASSERT_EQ(mat__query_dpt_on_dseg(&p, &s, &on), 0);
        EXPECT_EQ(on, k.on) << k.x << "," << k.y;
    }
    dseg d = {{0, 0}, {100, 100}};
    dpt p = {50, 50};
    int on = -1;
    ASSERT_EQ(mat__query_dpt_on_dseg(&p, &d, &on), 0);
    EXPECT_EQ(on, 1);
    dseg pt = {{5, 5}, {5, 5}};
    // A zero-length segment is accepted as input and simply does not contain the different point
    // (50,50).
    ASSERT_EQ(mat__query_dpt_on_dseg(&p, &pt, &on), 0);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(mat__query_dpt_on_dseg(&p, nullptr, &on), 17001);
}

TEST(QueryPred, ArcExtentAndAngleDistance)
{
    // The arguments are the angle, the start and a signed sweep. Start 1.0 with sweep 0.5 covers
    // 1.0 to 1.5, so 1.6 is out and both limits are in.
    EXPECT_EQ(mat__query_in_arc_extent(1.0, 1.0, 0.5), 1);
    EXPECT_EQ(mat__query_in_arc_extent(1.6, 1.0, 0.5), 0);
    // A negative sweep runs down from the start, here to 0.5. The start itself is then not
    // counted, while the far limit is.
    EXPECT_EQ(mat__query_in_arc_extent(1.0, 1.0, -0.5), 0);
    EXPECT_EQ(mat__query_in_arc_extent(0.5, 1.0, -0.5), 1);
    EXPECT_EQ(mat__query_in_arc_extent(1.5, 1.0, 0.5), 1);

    log_clear();
    mat_curve ccw = {{100, 0}, {0, 100}, {0, 0}, 0};
    mat_curve cw = {{100, 0}, {0, 100}, {0, 0}, MAT_CURVE_CW_BIT};
    point p = {0, 100};
    double d = -1;
    // The angle is measured from the arc's start in the arc's own direction, so the same point is
    // a quarter turn away on the counter-clockwise arc and three quarters on the clockwise one.
    ASSERT_EQ(mat__query_angdist_pt2curveps(&p, &ccw, nullptr, &d), 0);
    EXPECT_NEAR(d, M_PI / 2, 1e-12);
    ASSERT_EQ(mat__query_angdist_pt2curveps(&p, &cw, nullptr, &d), 0);
    EXPECT_NEAR(d, 3 * M_PI / 2, 1e-12);
    p = {100, 0};
    ASSERT_EQ(mat__query_angdist_pt2curveps(&p, &cw, nullptr, &d), 0);
    // At the start the distance is exactly 0 and not a full turn, which is why no tolerance is
    // used.
    EXPECT_EQ(d, 0.0);
    // The optional argument supplies the start angle. The value 0 matches the arc's start at
    // (100,0), so going counter-clockwise to (0,-100) takes three quarters of a turn.
    double start = 0.0;
    p = {0, -100};
    ASSERT_EQ(mat__query_angdist_pt2curveps(&p, &ccw, &start, &d), 0);
    EXPECT_NEAR(d, 3 * M_PI / 2, 1e-12);
    p = {0, 0};
    // A point at the centre has no direction from it, so no angle exists and the call is refused.
    EXPECT_EQ(mat__query_angdist_pt2curveps(&p, &ccw, nullptr, &d), 17001);
    EXPECT_EQ(log_internal_count("dy != 0. || dx != 0."), 1);
    // The point is still at the centre, but the pointer condition is the one reported, so the
    // pointers are tested before the direction.
    EXPECT_EQ(mat__query_angdist_pt2curveps(&p, &ccw, nullptr, nullptr), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(point) > 1000) && ((unsigned int)(curve) > 1000) && "
                                 "((unsigned int)(dist) > 1000)"),
              1);
}

TEST(QueryPred, EdgeDirections)
{
    log_clear();
    double s = -1, e = -1;
    // Directions are hours on a clock face: 0 is +y, 3 is +x, 6 is -y and 9 is -x. The first
    // output leaves the start along the edge and the second leaves the end backwards, so a segment
    // toward +x gives 3 and 9.
    ASSERT_EQ(mat__query_edge_dir_clock(3, 0, 0, 10, 0, 0, 0, 0, &s, &e), 0);
    EXPECT_DOUBLE_EQ(s, 3.0);
    EXPECT_DOUBLE_EQ(e, 9.0);
    ASSERT_EQ(mat__query_edge_dir_clock(3, 0, 0, 0, 10, 0, 0, 0, &s, &e), 0);
    EXPECT_DOUBLE_EQ(s, 0.0);
    EXPECT_DOUBLE_EQ(e, 6.0);
    ASSERT_EQ(mat__query_edge_dir_clock(3, 0, 0, -10, 0, 0, 0, 0, &s, &e), 0);
    EXPECT_DOUBLE_EQ(s, 9.0);
    EXPECT_DOUBLE_EQ(e, 3.0);
    /* Clockwise arc from the top of a circle to its right side: leaves the
     * top toward +x (3), leaves the right side backwards toward +y (0). */
    ASSERT_EQ(mat__query_edge_dir_clock(4, 0, 10, 10, 0, 0, 0, 1, &s, &e), 0);
    EXPECT_NEAR(s, 3.0, 1e-12);
    EXPECT_NEAR(e, 0.0, 1e-12);
    // The counter-clockwise quarter leaves (10,0) toward +y. It arrives at the top heading toward
    // -x, so going back from there points to +x, hour 3.
    ASSERT_EQ(mat__query_edge_dir_clock(4, 10, 0, 0, 10, 0, 0, 0, &s, &e), 0);
    EXPECT_NEAR(s, 0.0, 1e-12);
    EXPECT_NEAR(e, 3.0, 1e-12);
    // A segment whose ends coincide has no direction, so it is refused instead of being given an
    // arbitrary hour.
    EXPECT_EQ(mat__query_edge_dir_clock(3, 1, 1, 1, 1, 0, 0, 0, &s, &e), 17001);
    EXPECT_EQ(log_internal_count("dx != 0 || dy != 0"), 1);
    EXPECT_EQ(mat__query_edge_dir_clock(5, 1, 1, 2, 2, 0, 0, 0, &s, &e), 17001);
    EXPECT_EQ(log_internal_count("type != type"), 1);
}

TEST(QueryPred, Classifications)
{
    log_clear();
    struct {
        mat_seg s;
        int type;
    } segs[] = {{{{0, 0}, {0, 5}}, 1}, {{{0, 0}, {5, 0}}, 2}, {{{0, 0}, {0, 0}}, 0}, {{{0, 0}, {5, 5}}, 3}};
    // The types are 1 for vertical, 2 for horizontal, 3 for slanted and 0 for a segment whose ends
    // coincide. A line is classified by its centreline alone, so the same table serves both
    // queries.
    for (auto &k : segs) {
        int t = -1;
        ASSERT_EQ(mat__query_seg_type(&k.s, &t), 0);
        EXPECT_EQ(t, k.type);
        mat_line l = {k.s, MAT_W_MAKE(3, 0)};
        ASSERT_EQ(mat__query_line_type(&l, &t), 0);
        EXPECT_EQ(t, k.type);
    }
    int t;
    EXPECT_EQ(mat__query_seg_type(nullptr, &t), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(seg) > 1000) && ((unsigned int)(type) > 1000)"), 1);

    mat_cont_struc poly;
    // A zeroed struct is enough here because only the island flag of the polygon is set up for the
    // query.
    memset(&poly, 0, sizeof poly);
    MAT_POLY_SET_ISLAND(&poly, 1);
    mat_curve cv = {{0, 0}, {1, 1}, {0, 1}, MAT_CURVE_CW_BIT | MAT_CURVE_CONVEXITY_BIT};
    // The curve stays the same while the island flag changes, and the type goes from 1 to 0. It
    // follows from the curve's bits together with the kind of polygon, not from the curve alone.
    ASSERT_EQ(mat__query_curve_type(&cv, &poly, &t), 0);
    EXPECT_EQ(t, 1);
    MAT_POLY_SET_ISLAND(&poly, 0);
    ASSERT_EQ(mat__query_curve_type(&cv, &poly, &t), 0);
    EXPECT_EQ(t, 0);

    mat_line sq = {{{0, 0}, {5, 5}}, MAT_W_MAKE(40, MAT_CAP_SQUARE)};
    int w = 0;
    ASSERT_EQ(mat_query_square_line_width(&sq, &w), 0);
    // The value returned is the one given to MAT_W_MAKE, not its double. The query accepts only
    // square caps, so the same line with round caps is refused.
    EXPECT_EQ(w, 40);
    sq.w = MAT_W_MAKE(40, MAT_CAP_ROUND);
    EXPECT_EQ(mat_query_square_line_width(&sq, &w), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(line) > 1000) && ((unsigned int)(width_p) > 1000) && "
                                 "line->w.cap == 1"),
              1);
}

TEST(QueryPred, ChordAngles)
{
    log_clear();
    double a = -1;
    // For distance h between arc and chord and diameter d the angle is 2*acos(1 - 2*h/d). Half the
    // diameter gives 2*acos(0) = pi, and the full diameter gives a whole turn.
    ASSERT_EQ(mat__query_delta_to_chord_angle(50, 100.0, &a), 0);
    EXPECT_DOUBLE_EQ(a, M_PI);
    ASSERT_EQ(mat__query_delta_to_chord_angle(0, 100.0, &a), 0);
    EXPECT_DOUBLE_EQ(a, 0.0);
    ASSERT_EQ(mat__query_delta_to_chord_angle(100, 100.0, &a), 0);
    EXPECT_DOUBLE_EQ(a, 2 * M_PI);
    // A recognisable value is stored first to show that a refused call leaves the output
    // untouched.
    a = 7;
    EXPECT_EQ(mat__query_delta_to_chord_angle(101, 100.0, &a), 17001);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(mat__query_delta_to_chord_angle(-1, 100.0, &a), 17001);
    // Only the negative distance fails this condition. The distance above the diameter is refused
    // by a different check, so the count is 1 and not 2.
    EXPECT_EQ(log_internal_count("diameter > 0 && dist_from_arc >= 0"), 1);
    EXPECT_EQ(mat__query_delta_to_chord_angle(1, 100.0, nullptr), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(angle_p) > 1000)"), 1);

    ASSERT_EQ(mat__query_delta_to_chord_angle_double(25.0, 100.0, &a), 0);
    // With h = 25 and d = 100 the cosine is 1 - 0.5, which gives 2*pi/3, about 2.094.
    EXPECT_NEAR(a, 2 * acos(0.5), 1e-15);
    log_clear();
    // Unlike the integer version, which answers a whole turn, the double version refuses a
    // distance equal to the diameter.
    EXPECT_EQ(mat__query_delta_to_chord_angle_double(100.0, 100.0, &a), 17001);
    EXPECT_EQ(log_internal_count("( (diameter) > (0) + 0.000001 ) && ( (dist_from_arc) >= (0) - 0.000001 ) && "
                                 "( (dist_from_arc) < (diameter) - 0.000001 )"),
              1);
}

TEST(QueryPred, PointExtrapolation)
{
    log_clear();
    point p1 = {0, 0}, p2 = {30, 40}, out = {0, 0};
    ext_struc e;
    // Type 1 scales the vector between the points by ratio, and type 0 moves by dist units along
    // it. A dir of 1 reverses the movement, and npoint selects the point it starts from.
    e.type = 1;
    e.dir = 0;
    e.npoint = 1;
    e.ratio = 0.5;
    // Half of the vector (30,40) gives (15,20), and with dir 1 the same step goes to (-15,-20).
    ASSERT_EQ(mat__query_point_extr(&p1, &p2, &e, &out), 0);
    EXPECT_EQ(out.x, 15);
    EXPECT_EQ(out.y, 20);
    e.dir = 1;
    ASSERT_EQ(mat__query_point_extr(&p1, &p2, &e, &out), 0);
    EXPECT_EQ(out.x, -15);
    EXPECT_EQ(out.y, -20);

    e.type = 0;
    e.dist = 10;
    e.dir = 0;
    e.npoint = 2; /* from p2 toward p1 */
    // The points are 50 apart, so 10 units from (30,40) toward the origin is a step of (-6,-8).
    ASSERT_EQ(mat__query_point_extr(&p1, &p2, &e, &out), 0);
    EXPECT_EQ(out.x, 24);
    EXPECT_EQ(out.y, 32);
    /* Equal points: along +y, backwards along -y. */
    e.npoint = 1;
    ASSERT_EQ(mat__query_point_extr(&p1, &p1, &e, &out), 0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 10);
    e.dir = 1;
    ASSERT_EQ(mat__query_point_extr(&p1, &p1, &e, &out), 0);
    EXPECT_EQ(out.y, -10);
    /* Axis-parallel directions are exact. */
    point left = {-7, 0};
    // The previous case left dir at 1. The distance of 10 may carry the result past the second
    // point, which is only 7 away.
    e.dir = 0;
    ASSERT_EQ(mat__query_point_extr(&p1, &left, &e, &out), 0);
    EXPECT_EQ(out.x, -10);
    EXPECT_EQ(out.y, 0);
    point down = {0, -7};
    e.type = 1;
    e.ratio = 3.0;
    ASSERT_EQ(mat__query_point_extr(&p1, &down, &e, &out), 0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, -21);
    /* Oblique results are truncated toward zero. */
    point diag = {3, 3};
    e.type = 0;
    e.dist = 10;
    // Ten units along the diagonal give 7.07 in each coordinate, which becomes 7.
    ASSERT_EQ(mat__query_point_extr(&p1, &diag, &e, &out), 0);
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.y, 7);

    e.npoint = 3;
    EXPECT_EQ(mat__query_point_extr(&p1, &p2, &e, &out), 17001);
    EXPECT_EQ(log_internal_count("ext_struc->npoint != ext_struc->npoint"), 1);
    // A field is set back to a valid value before the next one is broken, so that each call fails
    // on the condition its count names.
    e.npoint = 1;
    e.type = 2;
    EXPECT_EQ(mat__query_point_extr(&p1, &p2, &e, &out), 17001);
    EXPECT_EQ(log_internal_count("type == 0 || type == 1"), 1);
    e.type = 0;
    e.dir = -1;
    EXPECT_EQ(mat__query_point_extr(&p1, &p2, &e, &out), 17001);
    EXPECT_EQ(log_internal_count("dir == 0 || dir == 1"), 1);
    // The direction is still invalid here, yet the null pointer is what gets reported, so pointers
    // are tested before the fields.
    EXPECT_EQ(mat__query_point_extr(&p1, nullptr, &e, &out), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(point2) > 1000)"), 1);
    EXPECT_EQ(mat__query_point_extr(&p1, &p2, &e, nullptr), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(new_point_p) > 1000)"), 1);
}

/* The tolerant on-arc test away from the ends: inside the radius band and
 * the angular extent the code is 1, outside either it is 0. */
TEST(QueryPred, OnDcurveMatchesAngleOracle)
{
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int mismatches = 0, checked = 0;
    for (int i = 0; i < 100000; i++) {
        dpt c = {u(rng) * 2e6 - 1e6, u(rng) * 2e6 - 1e6};
        double r = 100 + u(rng) * 1e5, t0 = u(rng) * 2 * M_PI, t1 = u(rng) * 2 * M_PI;
        int cw = (int)(rng() & 1);
        dcurve dc = make_dcurve(c.x + r * cos(t0), c.y + r * sin(t0), c.x + r * cos(t1), c.y + r * sin(t1), c.x, c.y,
                                cw);
        // The radial offset is uniform within 3 units either way, so with a tolerance of 1 about a
        // third of the points fall in the band.
        double tp = u(rng) * 2 * M_PI, rp = r + (u(rng) * 6 - 3);
        dpt p = {c.x + rp * cos(tp), c.y + rp * sin(tp)};
        const dpt &a = cw ? dc.ps : dc.pe;
        const dpt &b = cw ? dc.pe : dc.ps;
        // The far end and the point are both measured clockwise from a, so membership comes down
        // to comparing sp with sb once both are brought into one turn.
        long double aa = cw_angle(a.x, a.y, c), sb = cw_angle(b.x, b.y, c) - aa, sp = cw_angle(p.x, p.y, c) - aa;
        if (sb < 0) sb += 2 * (long double)M_PI;
        if (sp < 0) sp += 2 * (long double)M_PI;
        // An angle of 5/r spans 5 units along the circle, more than the tolerance of 1, so points
        // that pass this filter cannot be near an end.
        long double margin = 5.0L / r; /* the ends' neighbourhoods, where the end codes apply */
        // Also left out are arcs shorter than 10 units and points whose radial offset is within
        // 0.001 of the tolerance, where rounding could tip the answer.
        if (sp < margin || fabsl(sp - sb) < margin || 2 * (long double)M_PI - sp < margin || sb < 2 * margin ||
            fabs(fabs(rp - r) - 1.0) < 1e-3)
            continue;
        int want = (fabs(rp - r) <= 1.0 && sp <= sb) ? 1 : 0;
        int got = on_code(p.x, p.y, dc, 1.0);
        checked++;
        if (got != want && mismatches++ < 5)
            ADD_FAILURE() << "case " << i << " got " << got << " want " << want;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 90000);
}

/* Extreme inputs (the ends of the int range, huge, infinite and NaN
 * doubles, degenerate arcs) give a status and a defined answer; a
 * sanitizer build checks that no arithmetic overflows on the way. */
TEST(QueryPred, ExtremeInputsAnswer)
{
    log_clear();
    // The square of 46341 is 2147488281, just above INT_MAX, so products of moderate values are
    // exercised as well as the limits.
    const int ints[] = {INT_MIN, -INT_MAX, -1, 0, 1, 46341, INT_MAX - 1, INT_MAX};
    const double dbls[] = {-INFINITY, -1e308, -2147483648.0, -1.0, -0.0, 0.0, 1e-300, 1.0,
                           2147483647.0, 1e308, INFINITY, NAN};
    const int ni = (int)(sizeof ints / sizeof ints[0]), nd = (int)(sizeof dbls / sizeof dbls[0]);
    uint64_t seed = 12345;
    // The state is captured by reference and advances with each draw, and the fixed seed repeats
    // the same sequence of numbers. Xorshift needs a non-zero state, and the unsigned type keeps
    // the shifts well defined. Results lie in 0 to n-1.
    auto next = [&seed](int n) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return (int)(seed % (uint64_t)n);
    };
    for (int iter = 0; iter < 20000; iter++) {
        // About one draw in three is a small value from -100 to 100 and the rest come from the
        // table, so ordinary and extreme values meet in the same call.
        auto ri = [&]() { return next(3) == 0 ? next(201) - 100 : ints[next(ni)]; };
        auto rd = [&]() { return next(3) == 0 ? (double)(next(201) - 100) : dbls[next(nd)]; };
        mat_curve cv = {{ri(), ri()}, {ri(), ri()}, {ri(), ri()}, next(2)};
        point p = {ri(), ri()};
        int out = -1;
        // No combination of integers is refused here, whereas the angle query below may return
        // 17001, for instance when the point coincides with the centre.
        EXPECT_EQ(mat__query_pt_in_curve(&p, &cv, &out), 0);
        EXPECT_TRUE(out == 0 || out == 1);
        double d = 0;
        int st = mat__query_angdist_pt2curveps(&p, &cv, nullptr, &d);
        EXPECT_TRUE(st == 0 || st == 17001);

        dcurve dc = make_dcurve(rd(), rd(), rd(), rd(), rd(), rd(), next(2));
        dpt dp = {rd(), rd()};
        EXPECT_EQ(mat__query_dpt_in_dcurve(&dp, &dc, &out), 0);
        // Even NaN and infinite coordinates must produce one of the four codes.
        EXPECT_TRUE(out >= 0 && out <= 3);
        EXPECT_EQ(mat__query_dpt_on_dcurve(&dp, &dc, rd(), &out), 0);
        EXPECT_TRUE(out >= 0 && out <= 3);
        dseg ds = {dc.ps, dc.pe};
        st = mat__query_dpt_on_dseg(&dp, &ds, &out);
        EXPECT_TRUE(st == 0 || st == 17001);
        (void)mat__query_in_arc_extent(rd(), rd(), rd());
        double s = 0, e = 0;
        // The type is limited to 3 or 4, segment or arc, so a refusal comes from the coordinates
        // and not from an unknown type.
        st = mat__query_edge_dir_clock(3 + next(2), rd(), rd(), rd(), rd(), rd(), rd(), next(2), &s, &e);
        EXPECT_TRUE(st == 0 || st == 17001);
        st = mat__query_delta_to_chord_angle(ri(), rd(), &d);
        EXPECT_TRUE(st == 0 || st == 17001);
        st = mat__query_delta_to_chord_angle_double(rd(), rd(), &d);
        EXPECT_TRUE(st == 0 || st == 17001);

        point p1 = {ri(), ri()}, p2 = {ri(), ri()}, np = {0, 0};
        ext_struc ex;
        ex.type = next(2);
        ex.dir = next(2);
        ex.npoint = 1 + next(2);
        // Only the field belonging to the drawn type is given a value, so the result must not
        // depend on the other one.
        if (ex.type == 0)
            ex.dist = ri();
        else
            ex.ratio = rd();
        // Type, dir and npoint are drawn from their valid values only, so the call has to succeed
        // for any coordinates, distances and ratios.
        EXPECT_EQ(mat__query_point_extr(&p1, &p2, &ex, &np), 0);
        /* a moved coordinate stays in -INT_MAX .. INT_MAX; a kept one is the base's */
        EXPECT_TRUE(np.x != INT_MIN || p1.x == INT_MIN || p2.x == INT_MIN);
        EXPECT_TRUE(np.y != INT_MIN || p1.y == INT_MIN || p2.y == INT_MIN);
        // Stopping at the first failing round keeps one defect from being reported thousands of
        // times.
        if (HasFailure())
            break;
    }
    // The refused calls above may have left many log entries, which are dropped so that they do
    // not remain for later tests.
    log_clear();
}
