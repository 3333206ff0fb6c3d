/*
 * test_sip.cpp -- detection and repair of polygons that cross themselves,
 * held against GEOS (isSimple, isValid, area).
 */
#include <gtest/gtest.h>

#include <geos_c.h>
#include <math.h>
#include <string.h>

#include <numeric>
#include <string>
#include <vector>

#include "mat/boolean/mat_blaze.h"
#include "mat/contour/cont_geos.h"
#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_sip.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_util.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"
#include "tov/tov_mem.h"

namespace {

/* The refusing manager serves every block of this program, so that a
 * refusal can be placed on any allocation of the repair. */
const int manager_installed = (refusing_manager::install(), 0);

// The reference switch outlives a single call, so it is set to 0 before and after each test. An
// ASSERT that fails between mat_sip_set_reference(1) and its reset leaves the test at once, and
// only TearDown then turns the switch off for the tests that follow.
class Sip : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        // Clearing comes after installing, so the counts a test takes start from none even when an
        // earlier test left records.
        log_recorder::clear();
        mat_sip_set_reference(0);
    }
    void TearDown() override { mat_sip_set_reference(0); }

    /* Records written by the repair and detection (not traces). */
    static std::vector<log_record_seen> messages()
    {
        // Filters by text, so that records of argument checks or other modules do not disturb
        // tests that expect an exact number of messages. A new repair message must contain one of
        // the two phrases to be seen here.
        std::vector<log_record_seen> out;
        for (const auto &r : log_recorder::records())
            if (r.text.find("SIP") != std::string::npos || r.text.find("Self Intersection") != std::string::npos)
                out.push_back(r);
        return out;
    }
};

// Builds a contour with one island polygon from the points in the order given. The caller owns the
// result and releases it with mat__cont_free, unless a repair has replaced it through the pointer.
mat_cont_struc *cont_of(const std::vector<point> &pts)
{
    return fx_cont({fx_poly_pts(pts, true)});
}

// The count includes the header record, so it is the right length for copying or comparing a whole
// contour. EXPECT is used because ASSERT cannot return from a function with a value; n stays 0 if
// the call fails without writing it.
int nrec_of(const mat_cont_struc *c)
{
    int n = 0;
    EXPECT_EQ(mat__cont_get_nrec(c, &n), 0);
    return n;
}

// Looks at segments only; an arc whose two ends coincide is not reported.
bool has_zero_length_segment(const mat_cont_struc *c)
{
    for (const mat_cont_struc *p : polys_of(c))
        for (const Edge &e : edges_of(p))
            if (e.type == MAT_CONT_TYPE_SEG && e.ps.x == e.pe.x && e.ps.y == e.pe.y)
                return true;
    return false;
}

/* GEOS view of one polygon's ring as a simple-or-not line. */
bool geos_simple(Geos &g, const mat_cont_struc *poly)
{
    GEOSGeometry *r = g.ring(poly);
    // GEOS answers 1 for yes, 0 for no and 2 for an exception, so comparing with 1 makes an
    // exception count as not simple. The ring belongs to this function and is destroyed before it
    // returns.
    bool simple = GEOSisSimple_r(g.h, r) == 1;
    GEOSGeom_destroy_r(g.h, r);
    return simple;
}

/* Every polygon of the contour is a GEOS-valid ring and the region is
 * valid; returns the region's area. */
double valid_area(Geos &g, const mat_cont_struc *c, bool *valid)
{
    GEOSGeometry *r = g.region(c);
    *valid = GEOSisValid_r(g.h, r) == 1;
    // The area is returned for an invalid region too, so a caller must look at *valid before
    // relying on it.
    double a = g.area(r);
    GEOSGeom_destroy_r(g.h, r);
    return a;
}

} // namespace

/* ---- repair fixtures ---- */

TEST_F(Sip, SpikeAlongAnEdgeCollapsesToOneSegment)
{
    Geos g;
    /* the top edge runs out to 1.3e6 and back to 1e6 */
    mat_cont_struc *c = cont_of({{0, 0}, {0, 1000000}, {1300000, 1000000}, {1000000, 1000000}, {1000000, 0}});
    // Starts as true so that the expected false can only come from GEOS.
    bool valid = true;
    valid_area(g, c, &valid);
    EXPECT_FALSE(valid);
    mat_cont_struc *before = c;
    char found = 0, fixed = 0;
    ASSERT_EQ(mat__sip_fix_simple(&c, &found, &fixed), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(fixed, 1);
    // A repair delivers a new contour through the pointer. The old address is only compared here;
    // code that keeps a copy of the pointer across a repair holds a stale one.
    EXPECT_NE(c, before);
    double a = valid_area(g, c, &valid);
    EXPECT_TRUE(valid);
    EXPECT_DOUBLE_EQ(a, 1e12);
    ASSERT_EQ(polys_of(c).size(), 1u);
    // Five points become four: the tip at x 1300000 goes, and the runs out and back leave one
    // segment from (0, 1000000) to (1000000, 1000000).
    EXPECT_EQ(edges_of(polys_of(c)[0]).size(), 4u);
    EXPECT_TRUE(messages().empty());
    mat__cont_free(c);
}

TEST_F(Sip, BridgeRunThereAndBackIsCutOut)
{
    // Two squares of side 1000000 are joined by a bridge of no width at y 500000, walked from x
    // 1000000 to 2000000 and later back. The two runs cancel, which splits the single ring into
    // two polygons of 1e12 each.
    Geos g;
    mat_cont_struc *c = cont_of({{0, 0},
                                 {0, 1000000},
                                 {1000000, 1000000},
                                 {1000000, 500000},
                                 {2000000, 500000},
                                 {2000000, 1000000},
                                 {3000000, 1000000},
                                 {3000000, 0},
                                 {2000000, 0},
                                 {2000000, 500000},
                                 {1000000, 500000},
                                 {1000000, 0}});
    char found = 0, fixed = 0;
    ASSERT_EQ(mat__sip_fix(&c, &found, &fixed), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(fixed, 1);
    bool valid = false;
    double a = valid_area(g, c, &valid);
    EXPECT_TRUE(valid);
    EXPECT_DOUBLE_EQ(a, 2e12);
    EXPECT_EQ(polys_of(c).size(), 2u);
    // mat__sip_fix reports its success in one record of level 1, whereas mat__sip_fix_simple does
    // the same repair silently, as the spike test checks.
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].level, 1);
    EXPECT_EQ(m[0].text, "SIP was found and fixed.\n");
    mat__cont_free(c);
}

TEST_F(Sip, PartialOverlapInOppositeDirectionsIsCutOut)
{
    Geos g;
    /* two squares whose facing edges share the stretch y 2e5..8e5, run
     * down by the left square and up by the right one */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 800000, true), fx_rect(1000000, 200000, 2000000, 1000000, true)});
    char found = 0, fixed = 0;
    ASSERT_EQ(mat__sip_fix_simple(&c, &found, &fixed), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(fixed, 1);
    bool valid = false;
    double a = valid_area(g, c, &valid);
    EXPECT_TRUE(valid);
    EXPECT_DOUBLE_EQ(a, 0.8e12 + 0.8e12);
    // The cancelled stretch was the only wall between the two rectangles, so what remains chains
    // into one ring. Nothing overlapped, hence the area is the plain sum of 1000000 x 800000
    // twice.
    EXPECT_EQ(polys_of(c).size(), 1u);
    mat__cont_free(c);
}

TEST_F(Sip, CleanOrSameDirectionContoursAreLeftAlone)
{
    /* a clean square; two squares whose bottom and top edges overlap in
     * the same direction; a contour without polygons */
    std::vector<mat_cont_struc *> cases = {
        fx_cont({fx_rect(0, 0, 1000000, 1000000, true)}),
        fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(500000, 0, 1500000, 1000000, true)}),
        fx_cont({}),
    };
    for (size_t k = 0; k < cases.size(); k++) {
        mat_cont_struc *c = cases[k];
        // A byte copy of every record, header included. Comparing it with the contour after each
        // call shows that nothing was rewritten in place, which comparing the pointer alone would
        // miss.
        std::vector<mat_cont_struc> recs(c, c + nrec_of(c));
        for (int quiet = 0; quiet < 2; quiet++) {
            // Both flags start at 9, a value the calls do not return, so the zeros below prove
            // that the flags are written even when there is nothing to repair.
            char found = 9, fixed = 9;
            ASSERT_EQ(quiet ? mat__sip_fix_simple(&c, &found, &fixed) : mat__sip_fix(&c, &found, &fixed), 0);
            EXPECT_EQ(found, 0) << k;
            EXPECT_EQ(fixed, 0) << k;
            EXPECT_EQ(c, cases[k]) << k;
            ASSERT_EQ(nrec_of(c), (int)recs.size());
            EXPECT_EQ(memcmp(c, recs.data(), recs.size() * sizeof(mat_cont_struc)), 0) << k;
        }
        /* found and fixed are optional */
        ASSERT_EQ(mat__sip_fix(&c, nullptr, nullptr), 0);
        char found = 9;
        // The overlapping squares count as free of crossings here too: their edges share stretches
        // and meet at ends, but none passes through the inside of another.
        ASSERT_EQ(mat__sip_find_self_inter(c, &found), 0);
        EXPECT_EQ(found, 0);
        mat__cont_free(c);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(Sip, ZeroLengthSegmentIsDropped)
{
    Geos g;
    mat_cont_struc *c = cont_of({{0, 0}, {0, 1000000}, {0, 1000000}, {1000000, 1000000}, {1000000, 0}});
    char found = 0, fixed = 0;
    ASSERT_EQ(mat__sip_fix_simple(&c, &found, &fixed), 0);
    // The doubled vertex (0, 1000000) is the only defect, so a segment of no length is enough by
    // itself to set found and start a rebuild.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(fixed, 1);
    EXPECT_FALSE(has_zero_length_segment(c));
    bool valid = false;
    EXPECT_DOUBLE_EQ(valid_area(g, c, &valid), 1e12);
    EXPECT_TRUE(valid);
    mat__cont_free(c);
}

TEST_F(Sip, FullyCancelledContourBecomesEmpty)
{
    // Two points make a ring of one segment out and the same segment back, which cancel
    // completely. The result must still be a contour of 2 records, not a null pointer, and the
    // repair counts as a success.
    mat_cont_struc *c = cont_of({{0, 0}, {1000000, 0}});
    char found = 0, fixed = 0;
    ASSERT_EQ(mat__sip_fix(&c, &found, &fixed), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(fixed, 1);
    ASSERT_TRUE(mat_cont_is_cont(c));
    EXPECT_EQ(nrec_of(c), 2);
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, "SIP was found and fixed.\n");
    mat__cont_free(c);
}

TEST_F(Sip, LoopAtAnArcJointIsPulledTogether)
{
    Geos g;
    /* A segment A->J, the arc from J clockwise around the origin to E, and
     * back through F outside the circle.  A->J cuts into the circle at P
     * about 2,000 units before J, so the segment's end and the arc's start
     * make a small loop. */
    const double R = 1000000.0, th = 0.002;
    point J = {1000000, 0}, E = {0, -1000000}, F = {1200000, -1200000};
    // A lies on the line from J through the circle point at angle -th, three times as far out.
    // With these numbers the step is about (-2, -2000), so A is (999994, -6000), just outside the
    // circle, and the segment dips inside it for the last third of its way to J.
    point A = {mat_round(R + 3 * (R * cos(th) - R)), mat_round(-3 * R * sin(th))};
    FxEdge ea, ej, ee, ef;
    ea.p = A;
    ej.p = J;
    // The arc fields describe the edge that starts at this vertex, so the arc runs from J to E,
    // the next vertex in the list.
    ej.is_arc = true;
    ej.c = {0, 0};
    ej.cw = true;
    ee.p = E;
    ef.p = F;
    mat_cont_struc *c = fx_cont({fx_poly({ea, ej, ee, ef}, true)});
    EXPECT_FALSE(geos_simple(g, polys_of(c)[0]));
    char found = 0, fixed = 0;
    ASSERT_EQ(mat__sip_fix_simple(&c, &found, &fixed), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(fixed, 1);
    ASSERT_EQ(polys_of(c).size(), 1u);
    bool valid = false;
    double a = valid_area(g, c, &valid);
    EXPECT_TRUE(valid);
    /* the quadrilateral A P E F less the circular segment on chord P E */
    double dx = (double)A.x - J.x, dy = (double)A.y - J.y;
    // Solves |J + t d| = R for the line from J to A. Since |J| is R already, the constant term
    // drops out and the root other than 0 is -2 J.d / d.d. Here d is (-6, -6000), so t is 12000000
    // / 36000036, about 1/3, and P is near (999998, -2000).
    double t = -2.0 * (J.x * dx + J.y * dy) / (dx * dx + dy * dy);
    double px = J.x + t * dx, py = J.y + t * dy;
    double qx[4] = {(double)A.x, px, (double)E.x, (double)F.x}, qy[4] = {(double)A.y, py, (double)E.y, (double)F.y};
    double quad = 0;
    // The shoelace sum gives twice the signed area, which is why it is halved and made positive
    // below.
    for (int k = 0; k < 4; k++)
        quad += qx[k] * qy[(k + 1) % 4] - qx[(k + 1) % 4] * qy[k];
    // The angle swept from P to E. P stands at about -0.002 and E at -pi/2, so phi is about
    // 1.5688. The arc bulges from its chord into the quadrilateral, so the sliver of R * R / 2 *
    // (phi - sin(phi)) is taken off.
    double phi = M_PI / 2 + atan2(py, px);
    double want = fabs(quad) / 2 - R * R / 2 * (phi - sin(phi));
    EXPECT_NEAR(a, want, want * 1e-4);
    mat__cont_free(c);
}

/* ---- detection ---- */

TEST_F(Sip, FigureEightIsFoundAndLogged)
{
    // The two slanted edges cross halfway, at (1016000, 0). The message gives that point in inches
    // and then in millimetres: 0.1 and 2.54, which is 10160000 units to the inch and 400000 to the
    // millimetre.
    mat_cont_struc *c = cont_of({{0, 500000}, {2032000, -500000}, {2032000, 500000}, {0, -500000}});
    std::vector<mat_cont_struc> recs(c, c + nrec_of(c));
    char found = 0;
    ASSERT_EQ(mat__sip_find_self_inter(c, &found), 0);
    EXPECT_EQ(found, 1);
    // Detection must leave the contour byte for byte as it was, even when it finds a crossing.
    EXPECT_EQ(memcmp(c, recs.data(), recs.size() * sizeof(mat_cont_struc)), 0);
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].level, 2);
    EXPECT_FALSE(m[0].has_type);
    EXPECT_EQ(m[0].text, "Self Intersection at: (0.1000 0.0000)\"  (2.5400 0.0000)mm \n");
    /* a free-standing polygon is asked the same way */
    log_recorder::clear();
    const mat_cont_struc *poly = polys_of(c)[0];
    // This polygon stands outside any contour. Detection accepts it directly and logs the crossing
    // once, just as for the contour.
    mat_cont_struc *copy = fx_poly_pts({{0, 500000}, {2032000, -500000}, {2032000, 500000}, {0, -500000}}, true);
    found = 0;
    ASSERT_EQ(mat__sip_find_self_inter(copy, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(messages().size(), 1u);
    (void)poly;
    mat__cont_free(copy);
    mat__cont_free(c);
}

TEST_F(Sip, RefusedArguments)
{
    log_recorder::clear();
    char found = 0;
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10, 10, true)});
    EXPECT_EQ(mat__sip_find_self_inter(nullptr, &found), MAT_SIP_ERR_ARG);
    EXPECT_EQ(mat__sip_find_self_inter(c, nullptr), MAT_SIP_ERR_ARG);
    EXPECT_EQ(mat__sip_fix(nullptr, &found, &found), MAT_SIP_ERR_ARG);
    // A valid pointer to a null contour passes the first half of the argument check and fails the
    // second.
    mat_cont_struc *none = nullptr;
    EXPECT_EQ(mat__sip_fix_simple(&none, &found, &found), MAT_SIP_ERR_ARG);
    // One record comes from mat__sip_fix with a null pointer and one from mat__sip_fix_simple with
    // a null contour, so both entry points share the same check.
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(poly_p) > 1000) && ((unsigned int)(*poly_p) > 1000)"), 2);
    EXPECT_EQ(mat__sip_fix_tol(nullptr, 100, &found), MAT_SIP_ERR_ARG);
    // Here the flag is mandatory, unlike found and fixed of mat__sip_fix, which may be null.
    EXPECT_EQ(mat__sip_fix_tol(&c, 100, nullptr), MAT_SIP_ERR_ARG);
    mat__cont_free(c);
}

TEST_F(Sip, RetracedCopyReplacesACrossingContour)
{
    Geos g;
    mat_cont_struc *c = cont_of({{0, 500000}, {2032000, -500000}, {2032000, 500000}, {0, -500000}});
    char sip = 9;
    ASSERT_EQ(mat__sip_fix_tol(&c, 1000, &sip), 0);
    // The flag describes the contour handed back, not the input: the input crosses itself, yet 0
    // is returned because the re-traced contour does not.
    EXPECT_EQ(sip, 0);
    char found = 9;
    ASSERT_EQ(mat__sip_find_self_inter(c, &found), 0);
    EXPECT_EQ(found, 0);
    bool valid = false;
    double a = valid_area(g, c, &valid);
    EXPECT_TRUE(valid);
    /* two triangles of 1,016,000 x 1,000,000 / 2 each */
    EXPECT_NEAR(a, 1016000.0 * 1000000.0, 1016000.0 * 1000000.0 * 0.02);
    mat__cont_free(c);
}

TEST_F(Sip, RetracedCopyIsKeptOnlyWhenFreeOfCrossings)
{
    /* two squares meeting at one corner: the copy is the re-traced
     * contour when it has no self-crossing, else the input stays */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(1000000, 1000000, 2000000, 2000000, true)});
    mat_cont_struc *copy = nullptr;
    ASSERT_EQ(mat__cont_dup(c, &copy), 0);
    // Repeats on a copy what the call under test is expected to do, with the same tolerance of
    // 1000. Whether that copy has a crossing then decides which of the two outcomes below is
    // required, so the test does not fix the answer in advance.
    ASSERT_EQ(mat__blaze_clean(&copy, 1000), 0);
    char crossing = 9;
    ASSERT_EQ(mat__sip_find_self_inter(copy, &crossing), 0);
    std::vector<mat_cont_struc> recs(c, c + nrec_of(c));
    mat_cont_struc *orig = c;
    char sip = 9;
    ASSERT_EQ(mat__sip_fix_tol(&c, 1000, &sip), 0);
    EXPECT_EQ(sip, crossing);
    if (crossing) {
        EXPECT_EQ(c, orig);
        EXPECT_EQ(memcmp(c, recs.data(), recs.size() * sizeof(mat_cont_struc)), 0);
    } else {
        ASSERT_EQ(nrec_of(c), nrec_of(copy));
        // The comparison starts after the header, because headers of equal contours may differ in
        // the hole index id.
        EXPECT_EQ(memcmp(c + 1, copy + 1, (size_t)(nrec_of(c) - 1) * sizeof(mat_cont_struc)), 0);
    }
    mat__cont_free(copy);
    mat__cont_free(c);
}

/* ---- random cases ---- */

namespace {

/* A random star polygon around (0, 0), clockwise, vertices on radii of
 * 2e5 .. 1e6 at sorted random angles. */
std::vector<point> random_star(Rng &rng, int n)
{
    /* one angle per sector of 2 pi / n, so no gap reaches pi */
    std::vector<double> ang(n);
    // Counting the sectors down makes the angles fall, which gives a clockwise ring. With n = 4
    // the first angle lies between 279 and 351 degrees and the last between 9 and 81. Neighbours
    // are at most 1.8 sectors apart, 162 degrees here, but 216 for n = 3, so callers must ask for
    // at least 4.
    for (int k = 0; k < n; k++)
        ang[k] = 2 * M_PI * (n - k - 1 + rng.real(0.1, 0.9)) / n;
    std::vector<point> pts;
    for (double a : ang) {
        double r = rng.real(200000, 1000000);
        point p = {mat_round(r * cos(a)), mat_round(r * sin(a))};
        if (!pts.empty() && pts.back().x == p.x && pts.back().y == p.y)
            continue;
        pts.push_back(p);
    }
    return pts;
}

/* Random polygon whose vertices are anywhere in the box: often crosses
 * itself. */
std::vector<point> random_chain(Rng &rng, int n, int grid)
{
    // Coordinates are multiples of 1000000 / grid, an integer division: grid 4 gives steps of
    // 250000 with many shared lines, grid 100000 steps of 10 with few. Dropping repeated points
    // can leave fewer than n, even a single one, so callers check the size.
    std::vector<point> pts;
    for (int k = 0; k < n; k++) {
        point p = {(int)rng.range(0, grid) * (1000000 / grid), (int)rng.range(0, grid) * (1000000 / grid)};
        if (!pts.empty() && pts.back().x == p.x && pts.back().y == p.y)
            continue;
        pts.push_back(p);
    }
    // The ring closes by itself, so a last point equal to the first would make a closing segment
    // of no length.
    while (pts.size() > 1 && pts.back().x == pts[0].x && pts.back().y == pts[0].y)
        pts.pop_back();
    return pts;
}

} // namespace

TEST_F(Sip, DetectionAgreesWithGeosIsSimple)
{
    Geos g;
    Rng rng(2718);
    const int n = test_count(400, 60);
    int crossing = 0;
    for (int k = 0; k < n; k++) {
        // Every third ring is a star, which does not cross itself, and the others usually do, so
        // both answers are tested. The chains use the fine lattice because isSimple also rejects
        // rings that only touch or retrace themselves.
        std::vector<point> pts = k % 3 == 0 ? random_star(rng, (int)rng.range(4, 30)) : random_chain(rng, (int)rng.range(3, 9), 100000);
        if (pts.size() < 3)
            continue;
        mat_cont_struc *c = cont_of(pts);
        char found = 9;
        ASSERT_EQ(mat__sip_find_self_inter(c, &found), 0);
        bool simple = geos_simple(g, polys_of(c)[0]);
        EXPECT_EQ(found, simple ? 0 : 1) << k;
        crossing += !simple;
        mat__cont_free(c);
    }
    // Guards against a generator that has become too tame: with n = 400, more than 100 rings must
    // really cross.
    EXPECT_GT(crossing, n / 4);
}

TEST_F(Sip, SpikesOnRandomStarsAreRemoved)
{
    Geos g;
    Rng rng(31415);
    const int n = test_count(200, 30);
    for (int k = 0; k < n; k++) {
        std::vector<point> star = random_star(rng, (int)rng.range(5, 40));
        mat_cont_struc *clean = cont_of(star);
        bool valid = false;
        // The area before any spike is added. A spike encloses nothing, so the repaired contour
        // has to come back to this value.
        double want = valid_area(g, clean, &valid);
        ASSERT_TRUE(valid) << k;
        mat__cont_free(clean);
        /* after some vertices: run on along the incoming edge and come
         * back (a spike), or go out anywhere and come back the same way */
        std::vector<point> spiky;
        int spikes = 0;
        for (size_t v = 0; v < star.size(); v++) {
            // p is the vertex before q; for v = 0 the index wraps round to the last one, so the
            // closing edge can carry a spike as well.
            const point &p = star[(v + star.size() - 1) % star.size()], &q = star[v];
            if (rng.range(0, 3) == 0) {
                long long dx = (long long)q.x - p.x, dy = (long long)q.y - p.y;
                // Dividing by the gcd gives the shortest whole-number step along the edge, so the
                // tip lies exactly on its line without rounding. For (600, 400) the gcd is 200 and
                // the step is (3, 2). Neighbouring star vertices differ, so the gcd is not 0.
                long long gcd = std::gcd(llabs(dx), llabs(dy));
                double step = hypot((double)dx / gcd, (double)dy / gcd);
                // At least one step is taken. An edge with gcd 1 has a step as long as itself, so
                // a shorter drawn length would otherwise give m = 0 and put the tip on q.
                long long m = std::max(1LL, (long long)(rng.real(1000, 200000) / step));
                // The product m * dx can exceed the int range, which is why dx, dy and m are long
                // long; the sum is narrowed only at the end.
                point out = {(int)(q.x + m * dx / gcd), (int)(q.y + m * dy / gcd)};
                spiky.push_back(out);
                spikes++;
            } else if (rng.range(0, 4) == 0) {
                // For the second kind q goes in before the tip and again after it, so the chain
                // reads p -> q -> tip -> q and the excursion is retraced exactly.
                spiky.push_back(q);
                spiky.push_back({q.x + (int)rng.range(-300000, 300000), q.y + (int)rng.range(-300000, 300000)});
                spikes++;
            }
            spiky.push_back(q);
        }
        /* the spike's tip is pushed before q, so the chain reads
         * p -> tip -> q for the first kind */
        mat_cont_struc *c = cont_of(spiky);
        mat_cont_struc *ref = nullptr;
        // The duplicate is taken before the repair replaces c, so that both ways of pairing start
        // from identical records.
        ASSERT_EQ(mat__cont_dup(c, &ref), 0);
        char found = 0, fixed = 0;
        ASSERT_EQ(mat__sip_fix_simple(&c, &found, &fixed), 0);
        EXPECT_EQ(found, spikes > 0 ? 1 : 0) << k;
        EXPECT_EQ(fixed, spikes > 0 ? 1 : 0) << k;
        double a = valid_area(g, c, &valid);
        EXPECT_TRUE(valid) << k;
        EXPECT_NEAR(a, want, want * 1e-9) << k;
        /* the plain loop over all later segments makes the same contour */
        mat_sip_set_reference(1);
        char f2 = 0, x2 = 0;
        ASSERT_EQ(mat__sip_fix_simple(&ref, &f2, &x2), 0);
        // Switched back at once, since the next round must again repair its first contour with the
        // default pairing.
        mat_sip_set_reference(0);
        EXPECT_EQ(f2, found);
        EXPECT_EQ(x2, fixed);
        ASSERT_EQ(nrec_of(ref), nrec_of(c)) << k;
        /* records after the header (which holds the hole index id) */
        EXPECT_EQ(memcmp(ref + 1, c + 1, (size_t)(nrec_of(c) - 1) * sizeof(mat_cont_struc)), 0) << k;
        mat__cont_free(ref);
        mat__cont_free(c);
    }
}

TEST_F(Sip, IndexedPairPassMatchesThePlainLoop)
{
    /* chains on a coarse lattice overlap along shared lines in every
     * way; several chains in one contour share lines across polygons */
    Rng rng(1618);
    const int n = test_count(300, 40);
    int changed = 0;
    for (int k = 0; k < n; k++) {
        std::vector<mat_cont_struc *> polys;
        int np = (int)rng.range(1, 4);
        for (int q = 0; q < np; q++) {
            std::vector<point> pts = random_chain(rng, (int)rng.range(3, 12), 4);
            // Chains of two points are kept on purpose: they run out and back and must cancel. If
            // no chain is long enough, both ways are compared on a contour without polygons.
            if (pts.size() >= 2)
                polys.push_back(fx_poly_pts(pts, true));
        }
        mat_cont_struc *a = fx_cont(polys);
        mat_cont_struc *b = nullptr;
        ASSERT_EQ(mat__cont_dup(a, &b), 0);
        char fa = 0, xa = 0, fb = 0, xb = 0;
        ASSERT_EQ(mat__sip_fix_simple(&a, &fa, &xa), 0);
        mat_sip_set_reference(1);
        ASSERT_EQ(mat__sip_fix_simple(&b, &fb, &xb), 0);
        mat_sip_set_reference(0);
        EXPECT_EQ(fa, fb) << k;
        EXPECT_EQ(xa, xb) << k;
        changed += xa;
        ASSERT_EQ(nrec_of(a), nrec_of(b)) << k;
        EXPECT_EQ(memcmp(a + 1, b + 1, (size_t)(nrec_of(a) - 1) * sizeof(mat_cont_struc)), 0) << k;
        mat__cont_free(a);
        mat__cont_free(b);
    }
    // Agreement on untouched contours would prove little, so more than a quarter of the rounds
    // must have led to a repair.
    EXPECT_GT(changed, n / 4);
}

TEST_F(Sip, RefusedAllocationsLeaveTheContour)
{
    using refusing_manager::live;
    using refusing_manager::refuse_after;
    const std::vector<point> spike = {{0, 0}, {0, 1000000}, {1300000, 1000000}, {1000000, 1000000}, {1000000, 0}};
    /* a full run first, so that lasting engine state is in place */
    mat_cont_struc *warm = cont_of(spike);
    ASSERT_EQ(mat__sip_fix_simple(&warm, nullptr, nullptr), 0);
    mat__cont_free(warm);
    // The first pass refuses allocations of the repair of a spike, the second those of the
    // detection on a figure eight.
    for (int detect = 0; detect < 2; detect++) {
        bool done = false, refused_any = false;
        int given_up = 0;
        // Each round moves the refusal one allocation further, k = 0 being the first, until a run
        // completes without meeting it. Contour and copy are built anew each time, before the
        // refusal is armed.
        for (int k = 0; k < 400 && !done; k++) {
            mat_cont_struc *c = detect ? cont_of({{0, 500000}, {2032000, -500000}, {2032000, 500000}, {0, -500000}})
                                       : cont_of(spike);
            mat_cont_struc *orig = c;
            std::vector<mat_cont_struc> recs(c, c + nrec_of(c));
            int live_before = live;
            char found = 0, fixed = 0;
            refuse_after = k;
            log_recorder::clear();
            int st = detect ? mat__sip_find_self_inter(c, &found) : mat__sip_fix(&c, &found, &fixed);
            // The counter drops below zero once the refusal has happened. It has to be read before
            // the next line resets it to -1, or every run would look refused.
            bool refused = refuse_after < 0;
            refuse_after = -1;
            if (!refused) {
                ASSERT_EQ(st, 0);
                EXPECT_EQ(found, 1);
                // Detection does not receive this flag, so it keeps its initial 0.
                EXPECT_EQ(fixed, detect ? 0 : 1);
                done = true;
            } else {
                refused_any = true;
                /* a failure, or a rebuild given up: the contour stays */
                EXPECT_TRUE(st != 0 || detect || fixed == 0) << k;
                if (st == 0 && !detect) {
                    /* the chaining was refused: reported, not an error */
                    EXPECT_EQ(found, 1);
                    auto m = messages();
                    ASSERT_EQ(m.size(), 1u) << k;
                    EXPECT_EQ(m[0].level, 2);
                    EXPECT_EQ(m[0].text, "Repair of SIP failed.\n");
                    given_up++;
                }
                // Whatever the status, a refused run must leave the caller with the same pointer,
                // the same bytes and the same number of live blocks, so the contour can still be
                // used and freed as usual.
                EXPECT_EQ(c, orig) << k;
                EXPECT_EQ(memcmp(c, recs.data(), recs.size() * sizeof(mat_cont_struc)), 0) << k;
                EXPECT_EQ(live, live_before) << "refusal " << k;
            }
            mat__cont_free(c);
        }
        // Fails if 400 rounds were not enough to get past the last allocation, in which case some
        // refusals went untested.
        EXPECT_TRUE(done);
        EXPECT_TRUE(refused_any);
        if (!detect) {
            // At least one refusal must have reached the path that gives up the rebuild with
            // status 0, or the checks on its message never ran.
            EXPECT_GT(given_up, 0);
        }
    }
}

TEST_F(Sip, SegmentBoxesMeetWithinTheirWidening)
{
    auto seg = [](int x0, int y0, int x1, int y1) { return mat_cont_seg_rec({x0, y0}, {x1, y1}); };
    struct {
        mat_cont_struc a, b;
        char want;
    } cases[] = {
        {seg(0, 0, 100, 0), seg(180, 0, 300, 0), 1},     /* gap of 80 in x */
        {seg(0, 0, 100, 0), seg(181, 0, 300, 0), 0},     /* 81 */
        {seg(0, 0, 100, 100), seg(50, 180, 60, 400), 1}, /* 80 in y */
        {seg(0, 0, 100, 100), seg(50, 181, 60, 400), 0},
        {seg(100, 100, 0, 0), seg(-80, -80, -90, -90), 1}, /* ends in any order */
        {seg(0, 0, 100, 100), seg(200, 0, 300, 100), 0},
    };
    for (auto &t : cases) {
        char o = 9;
        ASSERT_EQ(mat__util_segs_overlap(&t.a, &t.b, &o), 0);
        EXPECT_EQ(o, t.want);
        // Asked again with the segments swapped, because the answer must not depend on their
        // order. A gap of exactly 80 still counts as meeting, 81 does not.
        ASSERT_EQ(mat__util_segs_overlap(&t.b, &t.a, &o), 0);
        EXPECT_EQ(o, t.want);
    }
    log_recorder::clear();
    mat_cont_struc arc = seg(0, 0, 1, 1);
    // Only the type is changed, so the refusal that follows is due to the second record not being
    // a segment.
    MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
    char o = 9;
    EXPECT_EQ(mat__util_segs_overlap(&cases[0].a, &arc, &o), MAT_UTIL_ERR_ARG);
    EXPECT_EQ(mat__util_segs_overlap(&cases[0].a, &cases[0].b, nullptr), MAT_UTIL_ERR_ARG);
    // A refused call leaves the output as it was.
    EXPECT_EQ(o, 9);
    // All conditions sit in one check, so the arc and the null output produce the same text, hence
    // 2.
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000) && "
                                        "((((mat_cont_struc *) (seg1))->flags.type) == 3) && ((((mat_cont_struc "
                                        "*) (seg2))->flags.type) == 3) && ((unsigned int)(overlap) > 1000)"),
              2);
}
