/* The distance dispatcher: every pair of kinds in both orders against GEOS
 * and against itself with the shapes exchanged, its modes, its failures and
 * records, and the entries around it (parallel planes, near tests, plain
 * distances, infinite lines, interlace). */
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "mat/mat_test_log.h"
#include "mat/query/dist_oracle_util.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"

namespace {

// Some loops run a third of this count, and fragile pairs must number fewer than a fifth of it
// plus one: 300 gives 100 rounds and at most 60 fragile pairs, 12 gives 4 rounds and at most 2. A
// count below 3 would leave the loops over a third of it with nothing to run.
const int k_per_key = test_count(300, 12);

shape of_point(point p)
{
    shape s;
    s.type = MAT_SHAPE_POINT;
    s.s.point = p;
    return s;
}

// Puts all seven fields into one string, so that a single comparison covers the whole record and a
// failure prints both sides. Seven ints of at most 11 characters plus 25 of fixed text need 103
// bytes with the terminator, which fits the buffer.
std::string text(const mat_dist &d)
{
    char buf[160];
    snprintf(buf, sizeof buf, "ps %d,%d pe %d,%d dist %d int %d inc %d", d.ps.x, d.ps.y, d.pe.x, d.pe.y, d.dist,
             d.intersect, d.inclusion);
    return buf;
}

class DistDispatch : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Some tests demand an exact number of records or an empty log, so whatever an earlier
        // test left has to go first.
        log_clear();
        g_lines_by_buffer = true;
    }
    // The switch is a global, so without this reset it would stay on for the tests of other
    // fixtures.
    void TearDown() override { g_lines_by_buffer = false; }
    // Contours hold memory of their own, so a caller that may ask for one hands the shape to
    // free_shape afterwards. The loops that leave that out use lists of kinds without contours.
    shape make(int kind)
    {
        if (kind == MAT_SHAPE_POINT)
            return of_point(gen.pt());
        return gen.make(kind);
    }
    Geos geos;
    // GoogleTest builds a new fixture for each test, so with this fixed seed a test draws the same
    // shapes whichever tests ran before it. The member has to stay above gen, whose initializer
    // uses it.
    Rng rng{2012};
    ShapeGen gen{rng, 2000, true, 1.0};
};

// Brings mat__dist into the form a Routine calls. The fields are copied even when the call fails,
// so the status has to be looked at before the rest.
Answer dispatch(const shape &a, const shape &b, int mode)
{
    Answer x;
    // Both calls of a mirrored pair start from the same zeros, so a field that a mode leaves alone
    // still compares equal.
    mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
    x.status = mat__dist(&a, &b, &d, mode);
    x.p1 = d.ps;
    x.p2 = d.pe;
    x.dist = d.dist;
    x.intersect = d.intersect;
    x.inclusion = d.inclusion;
    return x;
}

const int k_all[] = {MAT_SHAPE_POINT,  MAT_SHAPE_SEG,  MAT_SHAPE_CURVE, MAT_SHAPE_LINE, MAT_SHAPE_CIRCLE,
                     MAT_SHAPE_SQUARE, MAT_SHAPE_RECT, MAT_SHAPE_ARC,   MAT_SHAPE_CONT};

/* Every key of the table in both orders, measured through mat__dist and
 * checked against GEOS in every mode. */
TEST_F(DistDispatch, EveryPairAgainstGeos)
{
    int keys = 0;
    for (int ka : k_all)
        for (int kb : k_all) {
            if (ka == MAT_SHAPE_POINT && kb == MAT_SHAPE_POINT)
                continue; /* no boundary to meet: below */
            // The makers refer to the loop's own ka and kb, so the routine must not outlive this
            // round.
            Routine r{"mat__dist", [&] { return make(ka); }, [&] { return make(kb); }, dispatch};
            // Pairs with a line, a contour or an arc get the wider tolerances of 4. A curve alone
            // only sets arcs: curve with segment keeps the default tolerances, curve with line
            // gets both.
            const bool strokes = ka == MAT_SHAPE_LINE || kb == MAT_SHAPE_LINE || ka == MAT_SHAPE_CONT ||
                                 kb == MAT_SHAPE_CONT || ka == MAT_SHAPE_ARC || kb == MAT_SHAPE_ARC;
            r.arcs = ka == MAT_SHAPE_CURVE || kb == MAT_SHAPE_CURVE || strokes;
            if (strokes) {
                r.dist_tol = 4.0;
                r.point_tol = 4.0;
            }
            r.int_only = 2;
            Tally tally;
            int faults = 0;
            for (int n = 0; n < k_per_key; n++) {
                shape a = make(ka), b = make(kb);
                std::string why;
                if (!check_pair(geos, r, a, b, tally, why)) {
                    ADD_FAILURE() << "kinds " << ka << "/" << kb << " pair " << n << ": " << why;
                    faults++;
                }
                // Freed ahead of the break below, so that the pair that ends the loop is given
                // back too.
                free_shape(a);
                free_shape(b);
                // The third fault ends this pair of kinds only; the remaining pairs still run and
                // the key count stays right.
                if (faults > 2)
                    break;
            }
            EXPECT_LT(tally.fragile, k_per_key / 5 + 1) << ka << "/" << kb;
            keys++;
        }
    // Nine kinds in both orders make 81 pairs, less point with point. Another kind in k_all would
    // make it 99.
    EXPECT_EQ(keys, 80);
    EXPECT_TRUE(log_recorder::checks().empty());
}

/* Exchanging the shapes exchanges the points and negates inclusion, except
 * that a distance of 0 in DIST_MODE_FULL keeps the routine's points. */
TEST_F(DistDispatch, ExchangedShapesGiveTheMirroredRecord)
{
    for (int ka : k_all)
        for (int kb : k_all)
            for (int n = 0; n < k_per_key / 3; n++) {
                shape a = make(ka), b = make(kb);
                /* crossing shapes in NON_INT are left to the routines' own
                 * rules (some fail their checks in one order) */
                const bool crossing = dispatch(a, b, DIST_MODE_FULL).intersect == 1;
                for (int mode : {DIST_MODE_FULL, DIST_MODE_NON_INT, DIST_MODE_INT_ONLY}) {
                    if (crossing && mode == DIST_MODE_NON_INT)
                        continue;
                    // Cleared for each mode, so that the last record quoted in a failure message
                    // comes from these two calls.
                    log_recorder::clear();
                    const Answer x = dispatch(a, b, mode), y = dispatch(b, a, mode);
                    // A failure has to be mirrored as well: if one order is refused, the other
                    // must be refused with the same status.
                    ASSERT_EQ(x.status, y.status) << ka << "/" << kb << " mode " << mode << " "
                                                  << (log_records().empty() ? "" : log_records().back().text)
                                                  << shape_text(a) << shape_text(b);
                    if (x.status != 0)
                        continue; /* NON_INT crossing circles: below */
                    ASSERT_EQ(x.intersect, y.intersect) << ka << "/" << kb << " mode " << mode;
                    /* inclusion is turned with the shapes when it comes
                     * with a negative distance (or alone, in INT_ONLY) */
                    if (mode == DIST_MODE_INT_ONLY || x.dist < 0) {
                        // For example, a point inside a circle gives 1 with the point first and -1
                        // with the circle first.
                        ASSERT_EQ(x.inclusion, -y.inclusion) << ka << "/" << kb << " mode " << mode;
                    }
                    if (mode == DIST_MODE_INT_ONLY)
                        continue;
                    ASSERT_EQ(x.dist, y.dist) << ka << "/" << kb << " mode " << mode;
                    /* a routine of two shapes of one kind may pick another
                     * of several equally near pairs when they come the
                     * other way round */
                    if ((mode == DIST_MODE_FULL && x.dist == 0) || ka == kb)
                        continue;
                    // The first point of one order is the second of the other: a circle and a
                    // point inside it give x 60 and 30 one way, 30 and 60 the other.
                    ASSERT_TRUE(x.p1.x == y.p2.x && x.p1.y == y.p2.y && x.p2.x == y.p1.x && x.p2.y == y.p1.y)
                        << ka << "/" << kb << " mode " << mode;
                }
                free_shape(a);
                free_shape(b);
            }
}

TEST_F(DistDispatch, BoundedModeEqualsFullForSimpleShapes)
{
    const int simple[] = {MAT_SHAPE_POINT, MAT_SHAPE_SEG,  MAT_SHAPE_CURVE, MAT_SHAPE_LINE,
                          MAT_SHAPE_CIRCLE, MAT_SHAPE_SQUARE, MAT_SHAPE_RECT, MAT_SHAPE_ARC};
    for (int ka : simple)
        for (int kb : simple)
            for (int n = 0; n < k_per_key / 3; n++) {
                const shape a = make(ka), b = make(kb);
                mat_dist full = {{0, 0}, {0, 0}, 0, 0, 0}, bounded = full;
                // In the bounded mode dist is read as the limit on entry and overwritten with the
                // result. Equality with the full mode, also for pairs more than 500 apart, shows
                // that the limit does not cut these kinds short.
                bounded.dist = 500;
                ASSERT_EQ(mat__dist(&a, &b, &full, DIST_MODE_FULL), 0);
                ASSERT_EQ(mat__dist(&a, &b, &bounded, DIST_MODE_FULL_BOUND), 0);
                ASSERT_EQ(text(full), text(bounded)) << ka << "/" << kb;
            }
    /* contours get the bound: 800 apart with 500, then 1000 */
    shape c1, c2;
    c1.type = c2.type = MAT_SHAPE_CONT;
    c1.s.cont = fx_cont({fx_rect(0, 0, 100, 100, true)});
    c2.s.cont = fx_cont({fx_rect(900, 0, 1000, 100, true)});
    mat_dist d = {{0, 0}, {0, 0}, 500, 0, 0};
    ASSERT_EQ(mat__dist(&c1, &c2, &d, DIST_MODE_FULL_BOUND), 0);
    // The gap from x = 100 to x = 900 lies past the limit, so the search may find nothing or
    // report something no nearer than the truth. Anything below 800 would be a false distance.
    EXPECT_TRUE(d.dist == INT_MAX || d.dist >= 800) << text(d);
    // The call before has replaced the limit with its result, so it is set anew for each call.
    d.dist = 1000;
    ASSERT_EQ(mat__dist(&c1, &c2, &d, DIST_MODE_FULL_BOUND), 0);
    EXPECT_EQ(d.dist, 800);
    /* nothing within the bound stays INT_MAX in parallel planes */
    d.dist = 500;
    // 800 in the plane and 300 between the planes make about 854, also past the limit. An INT_MAX
    // from the plane must come through without the 300 being worked into it.
    ASSERT_EQ(mat__dist_3d(&c1, &c2, 300, &d, DIST_MODE_FULL_BOUND), 0);
    EXPECT_TRUE(d.dist == INT_MAX || d.dist >= 800) << text(d);
    free_shape(c1);
    free_shape(c2);
}

TEST_F(DistDispatch, PointsCirclesAndTheirModes)
{
    const shape p = of_point({10, 10}), q = of_point({10, 10});
    mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
    ASSERT_EQ(mat__dist(&p, &q, &d, DIST_MODE_FULL), 0);
    EXPECT_EQ(d.dist, 0);
    EXPECT_EQ(d.intersect, 1);
    // Same place, other verdict: the full mode counts a touch as an intersection, this mode wants
    // a real overlap.
    ASSERT_EQ(mat__dist(&p, &q, &d, DIST_MODE_INT_ONLY), 0);
    EXPECT_EQ(d.intersect, 0) << "equal points do not overlap";
    shape c;
    c.type = MAT_SHAPE_CIRCLE;
    c.s.circle = mat_circle{{0, 0}, 100};
    const shape in = of_point({30, 40});
    ASSERT_EQ(mat__dist(&c, &in, &d, DIST_MODE_FULL), 0);
    // The point is 50 from the centre of a circle of radius 100, so it lies 50 deep and the
    // distance is negative. The nearest boundary point is on the same ray at twice the length,
    // (60,80). Inclusion is -1 because the first shape holds the second.
    EXPECT_EQ(d.dist, -50);
    EXPECT_EQ(d.inclusion, -1);
    EXPECT_EQ(d.ps.x, 60);
    EXPECT_EQ(d.ps.y, 80);
    EXPECT_EQ(d.pe.x, 30);
    ASSERT_EQ(mat__dist(&in, &c, &d, DIST_MODE_FULL), 0);
    EXPECT_EQ(d.inclusion, 1);
    EXPECT_EQ(d.ps.x, 30);
    EXPECT_EQ(d.pe.x, 60);
    ASSERT_EQ(mat__dist(&in, &c, &d, DIST_MODE_INT_ONLY), 0);
    EXPECT_EQ(d.intersect, 1);
    const shape on = of_point({60, 80});
    ASSERT_EQ(mat__dist(&on, &c, &d, DIST_MODE_INT_ONLY), 0);
    EXPECT_EQ(d.intersect, 0) << "a point on the boundary is not inside";
    /* circles touching from outside in NON_INT */
    shape c2;
    c2.type = MAT_SHAPE_CIRCLE;
    // The centres are 300 apart and the radii add up to 300, so the gap is exactly 0, and this
    // mode reports it without an intersection.
    c2.s.circle = mat_circle{{300, 0}, 200};
    ASSERT_EQ(mat__dist(&c, &c2, &d, DIST_MODE_NON_INT), 0);
    EXPECT_EQ(d.dist, 0);
    EXPECT_EQ(d.intersect, 0);
    /* 3-4-5 */
    const shape a = of_point({0, 0}), b = of_point({4, 0});
    ASSERT_EQ(mat__dist_3d(&a, &b, 3, &d, DIST_MODE_FULL), 0);
    EXPECT_EQ(d.dist, 5);
    ASSERT_EQ(mat__dist_3d(&a, &b, 0, &d, DIST_MODE_FULL), 0);
    EXPECT_EQ(d.dist, 4);
    // A negative plane distance is refused, and the record quotes the condition that failed.
    EXPECT_EQ(mat__dist_3d(&a, &b, -1, &d, DIST_MODE_FULL), 15001);
    EXPECT_EQ(log_internal_count("z_dim_dist >= 0"), 1);
}

TEST_F(DistDispatch, FailuresAndTheirRecords)
{
    shape seg, poly, null_shape;
    seg.type = MAT_SHAPE_SEG;
    seg.s.seg = mat_seg{{0, 0}, {10, 10}};
    poly.type = MAT_SHAPE_POLY;
    poly.s.poly = mat_point_list{nullptr, 0};
    null_shape.type = MAT_SHAPE_NULL;
    for (const shape *other : {&poly, &null_shape}) {
        // No field starts at its neutral value, so the checks below can tell a reset record from
        // an untouched one.
        mat_dist d = {{7, 7}, {8, 8}, 5, 1, 1};
        EXPECT_EQ(mat__dist(&seg, other, &d, DIST_MODE_FULL), 15002);
        EXPECT_EQ(d.dist, INT_MAX);
        EXPECT_EQ(d.intersect, 0);
        EXPECT_EQ(d.inclusion, 0);
    }
    mat_dist d = {{7, 7}, {8, 8}, 5, 1, 1};
    // A bad mode leaves the record as it was, unlike a kind without a routine, which resets it and
    // returns 15002.
    EXPECT_EQ(mat__dist(&seg, &seg, &d, 4), 15001);
    EXPECT_EQ(text(d), "ps 7,7 pe 8,8 dist 5 int 1 inc 1");
    EXPECT_EQ(mat__dist(&seg, nullptr, &d, DIST_MODE_FULL), 15001);
    /* crossing circles with centres outside each other, in NON_INT */
    shape c1, c2;
    c1.type = c2.type = MAT_SHAPE_CIRCLE;
    c1.s.circle = mat_circle{{0, 0}, 10160000};
    // The centres are 1.5 radii apart: less than two radii, so the circles cross, and more than
    // one, so neither centre lies in the other circle.
    c2.s.circle = mat_circle{{15240000, 0}, 10160000};
    log_recorder::clear();
    EXPECT_EQ(mat__dist(&c1, &c2, &d, DIST_MODE_NON_INT), 15001);
    std::vector<std::string> internal;
    for (const LogRecord &r : log_records())
        if (r.type == "INTERNAL")
            internal.push_back(r.text);
    // Has to be an ASSERT, since the lines below index both records. Their order counts: the
    // failed check first, then the one with the points.
    ASSERT_EQ(internal.size(), 2u);
    EXPECT_NE(internal[0].find("mat_dist->inclusion != MAT_DIST_INC_NONE"), std::string::npos);
    char want[120];
    // The points are still in the record after the failure, and the second log line must show the
    // same ones, divided by 10160000 with four decimals.
    snprintf(want, sizeof want, "(%.4f,%.4f)\"->(%.4f,%.4f)\"", d.ps.x / 10160000.0, d.ps.y / 10160000.0,
             d.pe.x / 10160000.0, d.pe.y / 10160000.0);
    EXPECT_NE(internal[1].find(want), std::string::npos) << internal[1];
    EXPECT_NE(internal[1].find("\"->("), std::string::npos);
    log_recorder::clear();
    bool flag = false;
    int dist = 0;
    EXPECT_EQ(mat__dist_near(&seg, &seg, 10, DIST_MODE_INT_ONLY, &flag, &dist), 15001);
    EXPECT_EQ(mat__dist_virt(&seg, &c1, &d, nullptr, nullptr), 15002);
    EXPECT_EQ(mat__dist_interlace(&seg, &c1, false, &flag), 15001);
    EXPECT_EQ(log_internal_count("shp1->type != shp1->type"), 1);
    log_recorder::clear();
}

TEST_F(DistDispatch, NearDistAndVirt)
{
    shape a, b;
    a.type = b.type = MAT_SHAPE_CONT;
    a.s.cont = fx_cont({fx_rect(0, 0, 100, 100, true)});
    b.s.cont = fx_cont({fx_rect(100, 0, 200, 100, true)});
    bool near = false;
    int dist = -1;
    // The shapes share the edge at x = 100, so a limit of 0 shows that the limit itself still
    // counts as near.
    ASSERT_EQ(mat__dist_near(&a, &b, 0, DIST_MODE_FULL, &near, &dist), 0);
    EXPECT_TRUE(near);
    EXPECT_EQ(dist, 0);
    // Only the contour is made anew, so this relies on free_shape leaving the type in place.
    free_shape(b);
    b.s.cont = fx_cont({fx_rect(400, 0, 500, 100, true)});
    ASSERT_EQ(mat__dist_near(&a, &b, 250, DIST_MODE_FULL, &near, &dist), 0);
    EXPECT_FALSE(near);
    // For contours past the limit the true 300 is not given back; a caller may use dist only when
    // near is set.
    EXPECT_EQ(dist, INT_MAX);
    ASSERT_EQ(mat__dist_near(&a, &b, 350, DIST_MODE_FULL, &near, &dist), 0);
    EXPECT_TRUE(near);
    EXPECT_EQ(dist, 300);
    free_shape(a);
    free_shape(b);
    /* the fast paths agree with the dispatcher */
    const int kinds[][2] = {{MAT_SHAPE_LINE, MAT_SHAPE_LINE}, {MAT_SHAPE_POINT, MAT_SHAPE_LINE},
                            {MAT_SHAPE_SEG, MAT_SHAPE_LINE},  {MAT_SHAPE_CIRCLE, MAT_SHAPE_CIRCLE},
                            {MAT_SHAPE_POINT, MAT_SHAPE_CIRCLE}, {MAT_SHAPE_SEG, MAT_SHAPE_CIRCLE},
                            {MAT_SHAPE_LINE, MAT_SHAPE_CIRCLE}, {MAT_SHAPE_RECT, MAT_SHAPE_ARC}};
    for (const auto &k : kinds)
        for (int n = 0; n < k_per_key; n++) {
            shape x = make(k[0]), y = make(k[1]);
            mat_dist full = {{0, 0}, {0, 0}, 0, 0, 0};
            ASSERT_EQ(mat__dist(&x, &y, &full, DIST_MODE_FULL), 0);
            // The full mode goes negative when one shape lies inside the other, while the plain
            // distance stops at 0: -50 becomes 0.
            const int want = full.dist > 0 ? full.dist : 0;
            int plain = -1;
            ASSERT_EQ(mat__dist_dist(&x, &y, &plain), 0);
            /* round strokes through their axes: within rounding */
            EXPECT_NEAR(plain, want, 2) << k[0] << "/" << k[1];
            const int max_dist = (int)rng.range(0, 2000);
            ASSERT_EQ(mat__dist_near(&x, &y, max_dist, DIST_MODE_FULL, &near, &dist), 0);
            // These pairs give the plain distance whatever the limit is, also when the answer is
            // not near, unlike the contours above.
            EXPECT_EQ(dist, plain);
            // The expected verdict comes from a rounded distance, so limits within 2 of it are
            // left out: for 1000, those from 998 to 1002.
            if (abs(plain - max_dist) > 2) {
                EXPECT_EQ(near, max_dist >= plain);
            }
        }
    /* beyond a segment's end */
    shape diag, pt, vert;
    diag.type = vert.type = MAT_SHAPE_SEG;
    diag.s.seg = mat_seg{{0, 0}, {100, 100}};
    vert.s.seg = mat_seg{{0, 0}, {0, 100}};
    pt = of_point({150, 160});
    mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
    bool v1 = false, v2 = false;
    ASSERT_EQ(mat__dist_virt(&diag, &pt, &d, &v1, &v2), 0);
    EXPECT_TRUE(v1);
    EXPECT_FALSE(v2);
    // The foot on the extended diagonal is at (150 + 160) / 2 = 155 in both coordinates, past the
    // end at 100, hence the flag for the first shape.
    EXPECT_EQ(d.ps.x, 155);
    EXPECT_EQ(d.pe.x, 150);
    pt = of_point({30, 150});
    ASSERT_EQ(mat__dist_virt(&pt, &vert, &d, &v1, &v2), 0);
    // Here the segment comes second, so its flag is v2. The foot (0,150) is past the end at y =
    // 100 and is still used for the distance of 30, yet the flag stays down.
    EXPECT_FALSE(v2) << "an axis-parallel segment always holds one coordinate of the foot";
    EXPECT_EQ(d.dist, 30);
    EXPECT_EQ(d.pe.y, 150);
    EXPECT_EQ(d.intersect, 0);
}

TEST_F(DistDispatch, Interlace)
{
    shape a, b, two;
    a.type = b.type = two.type = MAT_SHAPE_CONT;
    a.s.cont = fx_cont({fx_rect(0, 0, 100, 100, true)});
    b.s.cont = fx_cont({fx_rect(50, 50, 150, 150, true)});
    two.s.cont = fx_cont({fx_rect(10, 10, 20, 20, true), fx_rect(300, 0, 400, 100, true)});
    int status = -1;
    bool interlace = false;
    /* the first call into the module on its thread */
    std::thread t([&] { status = mat__dist_interlace(&a, &b, true, &interlace); });
    // Status and interlace are written by the other thread, so they may be read only after the
    // join.
    t.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(interlace);
    // With the flag true the overlap of a and b was enough; with false, polygons of one side have
    // to fall differently against the other.
    ASSERT_EQ(mat__dist_interlace(&a, &b, false, &interlace), 0);
    EXPECT_FALSE(interlace) << "one polygon a side cannot disagree";
    ASSERT_EQ(mat__dist_interlace(&two, &a, false, &interlace), 0);
    // The small square of two lies inside a and the other one starts at x = 300, outside it. That
    // disagreement must show in either order of the arguments.
    EXPECT_TRUE(interlace);
    ASSERT_EQ(mat__dist_interlace(&a, &two, false, &interlace), 0);
    EXPECT_TRUE(interlace);
    /* a shape against a contour: the contour's islands inside and outside
     * a circle */
    shape c;
    c.type = MAT_SHAPE_CIRCLE;
    c.s.circle = mat_circle{{15, 15}, 50};
    ASSERT_EQ(mat__dist_interlace(&c, &two, false, &interlace), 0);
    EXPECT_TRUE(interlace);
    // Now the farthest corner, (400,100), is about 412 from the centre, so both islands are inside
    // and agree.
    c.s.circle = mat_circle{{0, 0}, 1000};
    ASSERT_EQ(mat__dist_interlace(&c, &two, false, &interlace), 0);
    EXPECT_FALSE(interlace);
    free_shape(a);
    free_shape(b);
    free_shape(two);
}

} // namespace
