/* Contours of shapes: start points, edge order, orientation, branches of the
 * stroked arc, closed-form areas and exact stroke regions. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_log.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"

namespace {

/* Builds once what the builders keep for the life of the thread (the
 * crossing list of the stroked arc), so that the block counts compare. */
void warm_up()
{
    // Counter-clockwise from (100000, 0) to (0, -100000) is three quarters of a turn. The ends are
    // about 141421 apart, less than the stroke width of 160000, so the caps cross and the builder
    // needs its crossing list.
    mat_arc a;
    a.ps = {100000, 0};
    a.pe = {0, -100000};
    a.pc = {0, 0};
    a.flags = 0;
    a.w = MAT_W_MAKE(80000, MAT_CAP_ROUND);
    mat_cont_struc *c = nullptr;
    EXPECT_EQ(mat__cont_arc(&a, &c), 0);
    // The contour goes back at once; what stays allocated is the list the builder keeps.
    mat__cont_free(c);
}

// Wraps each test in a count of live memory blocks. A test has to free every contour it obtains,
// also those of a call that was expected to fail, or TearDown reports the difference.
class ContShape : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Must come before the count is taken. Otherwise the first test to stroke an arc with
        // crossing caps would allocate the kept list inside its own window and look like a leak.
        warm_up();
        log_clear();
        blocks_ = live_blocks();
    }
    // A failing ASSERT returns from the test body before its frees, so a leak report next to
    // another failure may be just its consequence.
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

// Collects the start point of each edge in stored order, which pins down both where a contour
// begins and which way it runs.
std::vector<point> starts(const mat_cont_struc *poly)
{
    std::vector<point> out;
    for (const Edge &e : edges_of(poly))
        out.push_back(e.ps);
    return out;
}

// Turns the points into text so that a failed comparison prints both lists in full.
std::string pts_str(const std::vector<point> &v)
{
    std::string s;
    for (const point &p : v)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

// The macro is variadic because the preprocessor splits a braced point list at its commas;
// __VA_ARGS__ puts it together again as one initializer. The do/while makes it a single statement,
// so it can stand in an unbraced if.
#define EXPECT_STARTS(poly, ...)                                                 \
    do {                                                                         \
        std::vector<point> want_ = __VA_ARGS__;                                  \
        EXPECT_EQ(pts_str(starts(poly)), pts_str(want_));                        \
    } while (0)

// The area is signed: an island counts positive and a hole negative, so a header with both yields
// the net area. EXPECT is used because ASSERT cannot return from a function that has a result.
double area_of(const mat_cont_struc *c)
{
    double a = 0;
    EXPECT_EQ(mat__cont_calc_area(c, &a), 0);
    return a;
}

// Here r is half the stroke width, and any nonzero cw sets the clockwise bit. The centre is taken
// as given; nothing checks that both ends lie at the same distance from it.
mat_arc make_arc(point ps, point pe, point pc, int cw, int r, int cap)
{
    mat_arc a;
    a.ps = ps;
    a.pe = pe;
    a.pc = pc;
    a.flags = cw ? MAT_CURVE_CW_BIT : 0;
    a.w = MAT_W_MAKE(r, cap);
    return a;
}

mat_line make_line(point ps, point pe, int r, int cap)
{
    mat_line l;
    l.seg.ps = ps;
    l.seg.pe = pe;
    l.w = MAT_W_MAKE(r, cap);
    return l;
}

} // namespace

TEST_F(ContShape, PadsStartWhereLaidDown)
{
    mat_cont_struc *p = nullptr;
    const mat_circle c = {{1000, -2000}, 500};
    ASSERT_EQ(mat__cont_circle(&c, &p), 0);
    ASSERT_EQ(p->e.poly.nedge, 1);
    // A circle is one closed edge that starts at its leftmost point: 1000 - 500 = 500.
    EXPECT_STARTS(p, {{500, -2000}});
    // The edge is read from record p[2]. As the circle is closed, its end equals the start point.
    EXPECT_EQ(p[2].e.curve.pe.x, 500);
    EXPECT_EQ(p[2].e.curve.pe.y, -2000);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    mat__cont_free(p);

    const mat_square sq = {{10, 20}, 5};
    ASSERT_EQ(mat__cont_square(&sq, &p), 0);
    // The second value is half the side: 10 - 5 = 5 and 20 - 5 = 15 give the lower left corner.
    // The walk then goes up, right and down, which is clockwise and makes an island of area 10 *
    // 10.
    EXPECT_STARTS(p, {{5, 15}, {5, 25}, {15, 25}, {15, 15}});
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    EXPECT_DOUBLE_EQ(area_of(p), 100.0);
    mat__cont_free(p);

    const mat_rect r = {{100, 200}, 30, 40};
    ASSERT_EQ(mat__cont_rect(&r, &p), 0);
    // A rectangle is given by a corner, not by its centre, so the far corner is (100 + 30, 200 +
    // 40).
    EXPECT_STARTS(p, {{100, 200}, {100, 240}, {130, 240}, {130, 200}});
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    mat__cont_free(p);

    /* One negative size: counter-clockwise, a hole, not reversed. */
    for (const mat_rect &neg : {mat_rect{{100, 200}, -30, 40}, mat_rect{{100, 200}, 30, -40}}) {
        ASSERT_EQ(mat__cont_rect(&neg, &p), 0);
        // With w = -30 the corners are (100,200), (100,240), (70,240), (70,200). The builder adds
        // the signed sizes without sorting them, so the walk turns counter-clockwise and the area
        // becomes -1200.
        EXPECT_STARTS(p, {{100, 200}, {100, 200 + neg.h}, {100 + neg.w, 200 + neg.h}, {100 + neg.w, 200}});
        EXPECT_FALSE(MAT_POLY_GET_ISLAND(p));
        EXPECT_DOUBLE_EQ(area_of(p), -1200.0);
        mat__cont_free(p);
    }
    /* Both negative: clockwise again. */
    const mat_rect both = {{0, 0}, -10, -10};
    // The walk is (0,0), (0,-10), (-10,-10), (-10,0): down, left, up. Two sign changes cancel, so
    // it is an island again.
    ASSERT_EQ(mat__cont_rect(&both, &p), 0);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    mat__cont_free(p);
}

TEST_F(ContShape, PadsLeavingTheRangeAreRefused)
{
    mat_cont_struc *p = nullptr;
    // Each shape has valid input coordinates but an outline just past the int range. The square
    // reaches INT_MAX - 5 + 10, which is 5 too far.
    const mat_square sq = {{INT_MAX - 5, 0}, 10};
    const mat_rect r = {{INT_MAX - 5, 0}, 10, 10};
    const mat_line l = make_line({-INT_MAX + 5, 0}, {0, 0}, 10, MAT_CAP_ROUND);
    // The centre is at INT_MAX - 1100 and the radius is 1000, so the outer edge at 1000 + 200
    // would reach INT_MAX + 100.
    const mat_arc a = make_arc({INT_MAX - 100, 0}, {INT_MAX - 1100, 1000}, {INT_MAX - 1100, 0}, 0, 200, 0);
    EXPECT_EQ(mat__cont_square(&sq, &p), 19001);
    EXPECT_EQ(mat__cont_rect(&r, &p), 19001);
    EXPECT_EQ(mat__cont_line(&l, &p), 19001);
    EXPECT_EQ(mat__cont_arc(&a, &p), 19001);
    // A refused call leaves the output pointer as it was, so the null set at the top survives all
    // four.
    EXPECT_EQ(p, nullptr);
    // One logged check for each of the four calls.
    EXPECT_EQ(log_recorder::checks().size(), 4u);
}

TEST_F(ContShape, RoundLines)
{
    mat_cont_struc *p = nullptr;
    /* Horizontal, left to right: the left side is the top. */
    mat_line l = make_line({0, 0}, {1000, 0}, 100, MAT_CAP_ROUND);
    ASSERT_EQ(mat__cont_line(&l, &p), 0);
    // The left side comes first, then the cap about the end point, the right side backwards, and
    // the cap about the start point. That is why edges 1 and 3 are the curves, centred on x = 1000
    // and x = 0.
    EXPECT_STARTS(p, {{0, 100}, {1000, 100}, {1000, -100}, {0, -100}});
    auto e = edges_of(p);
    EXPECT_EQ(e[0].type, MAT_CONT_TYPE_SEG);
    EXPECT_EQ(e[1].type, MAT_CONT_TYPE_CURVE);
    EXPECT_EQ(e[1].pc.x, 1000);
    EXPECT_EQ(e[1].cw, 1);
    EXPECT_EQ(e[3].pc.x, 0);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    // The two half discs of the caps add up to one full disc: 200000 + 31416 for this line.
    EXPECT_NEAR(area_of(p), 2 * 100.0 * 1000 + M_PI * 100 * 100, 1.0);
    mat__cont_free(p);

    /* Vertical, downwards: the left side is +x. */
    l = make_line({0, 0}, {0, -1000}, 100, MAT_CAP_ROUND);
    ASSERT_EQ(mat__cont_line(&l, &p), 0);
    EXPECT_STARTS(p, {{100, 0}, {100, -1000}, {-100, -1000}, {-100, 0}});
    mat__cont_free(p);

    /* Zero length: a full circle of the half width. */
    l = make_line({7, 8}, {7, 8}, 300, MAT_CAP_ROUND);
    ASSERT_EQ(mat__cont_line(&l, &p), 0);
    ASSERT_EQ(p->e.poly.nedge, 1);
    // As for a circle pad, the start is the leftmost point: 7 - 300 = -293.
    EXPECT_STARTS(p, {{-293, 8}});
    EXPECT_EQ(p[2].e.curve.pc.x, 7);
    mat__cont_free(p);
}

TEST_F(ContShape, SquareLines)
{
    mat_cont_struc *p = nullptr;
    /* Zero length: the square of side 2r about the point. */
    mat_line l = make_line({7, 8}, {7, 8}, 300, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__cont_line(&l, &p), 0);
    // The corners are 7 and 8 plus or minus 300, starting at the lower left like a square pad.
    EXPECT_STARTS(p, {{-293, -292}, {-293, 308}, {307, 308}, {307, -292}});
    mat__cont_free(p);

    /* Axis-parallel: the box grown by r. */
    l = make_line({0, 0}, {0, 1000}, 50, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__cont_line(&l, &p), 0);
    EXPECT_STARTS(p, {{-50, -50}, {-50, 1050}, {50, 1050}, {50, -50}});
    mat__cont_free(p);

    /* Slanted: exactly the rotated rectangle of the square pen. */
    l = make_line({0, 0}, {3000, 4000}, 500, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__cont_line(&l, &p), 0);
    shape pen;
    // The pen shape owns a contour of its own, so both it and p have to be freed below.
    ASSERT_EQ(mat__trans_sqr_line_shape(&l, &pen), 0);
    ASSERT_EQ(pen.type, MAT_SHAPE_CONT);
    char same = 0;
    // The return value tells whether the comparison ran and same holds its answer, so both need
    // checking.
    ASSERT_EQ(mat__cont_compare(p, pen.s.cont, 0, &same), 0);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(p->e.poly.nedge, 4);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    // The segment is 5000 long (3-4-5 triangle). The square pen adds 500 at each end and is 1000
    // wide, which gives 6000 * 1000.
    EXPECT_NEAR(area_of(p), (5000.0 + 1000) * 1000, 5000.0);
    mat__cont_free(pen.s.cont);
    mat__cont_free(p);
}

TEST_F(ContShape, PointListsAndBoxes)
{
    mat_cont_struc *p = nullptr;
    /* The walk starts with the last point as the previous one: a closing
     * point that repeats the first makes the first add nothing, and the
     * closing point adds the last edge. */
    const point cw[5] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    ASSERT_EQ(mat__cont_create_simple(cw, 5, false, &p), 0);
    // A point that differs from the one before it adds an edge starting there. Here (0,0) equals
    // the last point and is skipped, so (0,10) opens the contour and the closing (0,0) comes last.
    EXPECT_STARTS(p, {{0, 10}, {10, 10}, {10, 0}, {0, 0}});
    mat__cont_free(p);
    const point open[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    ASSERT_EQ(mat__cont_create_simple(open, 4, false, &p), 0);
    // Without the closing point the first point differs from the last, (10,0), and so adds the
    // first edge itself.
    EXPECT_STARTS(p, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    mat__cont_free(p);

    /* Counter-clockwise with repeats: reversed into an island. */
    const point ccw[7] = {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}, {0, 0}};
    // Of the seven points the leading (0,0) and the second (10,0) and (0,10) repeat their
    // predecessors, which leaves four edges. They run counter-clockwise and are then turned round.
    ASSERT_EQ(mat__cont_create_simple(ccw, 7, false, &p), 0);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    EXPECT_EQ(p->e.poly.nedge, 4);
    EXPECT_DOUBLE_EQ(area_of(p), 100.0);
    auto v = starts(p);
    std::vector<point> want = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // Where the contour begins after the reversal is left open: the corners are looked up in any
    // order.
    for (const point &q : want) {
        bool found = false;
        for (const point &s : v)
            found |= s.x == q.x && s.y == q.y;
        EXPECT_TRUE(found);
    }
    mat__cont_free(p);

    ASSERT_EQ(mat__cont_limits2poly(-5, -7, 20, 30, &p), 0);
    // The box starts at its lower right corner and runs left, up and right, so it is clockwise and
    // needs no reversal.
    EXPECT_STARTS(p, {{20, -7}, {-5, -7}, {-5, 30}, {20, 30}});
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    mat__cont_free(p);

    // The counts below must hold just the messages of the two failing calls, and p has to be null
    // to show that neither of them stores a result.
    log_clear();
    p = nullptr;
    // Two points are refused before any edge is built.
    EXPECT_EQ(mat__cont_create_simple(cw, 2, false, &p), 19001);
    EXPECT_EQ(log_internal_count("npoints >= 3"), 1);
    // Three points pass the count check, but each equals its predecessor and no edge is added.
    // This fails later, with another code and message, and TearDown also sees whether the polygon
    // begun by then was released.
    const point same[3] = {{4, 4}, {4, 4}, {4, 4}};
    EXPECT_EQ(mat__cont_create_simple(same, 3, false, &p), 20001);
    EXPECT_EQ(log_internal_count("poly->e.poly.nedge > 0"), 1);
    EXPECT_EQ(p, nullptr);
}

TEST_F(ContShape, ShrinkGoesThroughTheOffsetEngine)
{
    /* The offset engine hands back a copy for offsets below 100 units, so
     * the 10-unit shrink leaves the island as it was (either orientation
     * of the points). */
    const point cw[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    const point ccw[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    // The second list runs counter-clockwise, so it must be turned into an island before it is
    // shrunk.
    for (const point *pts : {cw, ccw}) {
        mat_cont_struc *p = nullptr;
        // The argument true asks for the shrink.
        ASSERT_EQ(mat__cont_create_simple(pts, 4, true, &p), 0);
        ASSERT_NE(p, nullptr);
        limits box;
        mat_cont_struc *poly = p;
        // The result may be a bare polygon or a header over polygons. In the latter case the first
        // polygon is fetched, starting from index 0, and the checks apply to that one.
        if (MAT_REC_TYPE(p) == MAT_CONT_TYPE_HDR) {
            int idx = 0;
            poly = nullptr;
            ASSERT_EQ(mat__cont_get_next_poly(p, &idx, &poly), 0);
            ASSERT_NE(poly, nullptr);
        }
        ASSERT_EQ(mat__poly_get_limits(poly, &box), 0);
        EXPECT_EQ(box.x_min, 0);
        EXPECT_EQ(box.y_min, 0);
        EXPECT_EQ(box.x_max, 1000);
        EXPECT_EQ(box.y_max, 1000);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(poly));
        double area = 0;
        ASSERT_EQ(mat__poly_calc_area(poly, &area), 0);
        EXPECT_NEAR(area, 1e6, 1.0);
        mat__cont_free(p);
    }
    EXPECT_TRUE(log_recorder::checks().empty());
}

TEST_F(ContShape, RoundedRectangles)
{
    mat_cont_struc *p = nullptr;
    const point pc = {0, 0};
    // With radius 99 the corners are cut by straight edges, so all eight edges are segments.
    ASSERT_EQ(mat_cont_round_rect_poly(&pc, 1000, 600, 99, &p), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->e.poly.nedge, 8);
    for (const Edge &e : edges_of(p))
        EXPECT_EQ(e.type, MAT_CONT_TYPE_SEG);
    // The cuts begin 99 before each corner: 500 - 99 = 401 and 300 - 99 = 201.
    EXPECT_STARTS(p, {{-401, 300}, {401, 300}, {500, 201}, {500, -201}, {401, -300}, {-401, -300}, {-500, -201},
                      {-500, 201}});
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    mat__cont_free(p);

    // The radius is half of both sides, so the straight sides shrink to nothing and drop out. Four
    // curves about the common centre remain.
    ASSERT_EQ(mat_cont_round_rect_poly(&pc, 1000, 1000, 500, &p), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->e.poly.nedge, 4);
    for (const Edge &e : edges_of(p)) {
        EXPECT_EQ(e.type, MAT_CONT_TYPE_CURVE);
        EXPECT_EQ(e.pc.x, 0);
        EXPECT_EQ(e.pc.y, 0);
    }
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    EXPECT_NEAR(area_of(p), M_PI * 500 * 500, 2000.0);
    mat__cont_free(p);

    ASSERT_EQ(mat_cont_round_rect_poly(&pc, 2000, 1000, 200, &p), 0);
    EXPECT_EQ(p->e.poly.nedge, 8);
    // Four quarter-circle corners remove (4 - pi) * 200 * 200, about 34336. Straight cuts would
    // remove 80000, so the tolerance of 200 tells the two apart.
    EXPECT_NEAR(area_of(p), 2000.0 * 1000 - (4 - M_PI) * 200 * 200, 200.0);
    mat__cont_free(p);

    // A non-null starting value shows that the call itself stores the null. Two corners of radius
    // 200 need 400 but the height is 300: this counts as success with no contour, so callers must
    // test the pointer too.
    p = (mat_cont_struc *)(uintptr_t)0x1234;
    EXPECT_EQ(mat_cont_round_rect_poly(&pc, 1000, 300, 200, &p), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mat_cont_round_rect_poly(nullptr, 1000, 300, 100, &p), 19001);
}

TEST_F(ContShape, ArcDirectionDoesNotChangeTheArea)
{
    for (int cap : {MAT_CAP_ROUND, MAT_CAP_SQUARE}) {
        // Both arcs cover the same quarter turn below the x axis, once from each end. The areas
        // have to be equal to double precision, not just close, and the contours must compare as
        // the same.
        const mat_arc cw = make_arc({10000, 0}, {0, -10000}, {0, 0}, 1, 800, cap);
        const mat_arc ccw = make_arc({0, -10000}, {10000, 0}, {0, 0}, 0, 800, cap);
        mat_cont_struc *a = nullptr, *b = nullptr;
        ASSERT_EQ(mat__cont_arc(&cw, &a), 0);
        ASSERT_EQ(mat__cont_arc(&ccw, &b), 0);
        EXPECT_DOUBLE_EQ(area_of(a), area_of(b));
        char same = 0;
        ASSERT_EQ(mat__cont_compare(a, b, 0, &same), 0);
        EXPECT_EQ(same, 1);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(a));
        mat__cont_free(a);
        mat__cont_free(b);
    }
}

TEST_F(ContShape, ArcRings)
{
    mat_cont_struc *c = nullptr;
    /* Ends coincide: an outer island and an inner hole about pc. */
    mat_arc a = make_arc({10000, 0}, {10000, 0}, {0, 0}, 1, 1000, MAT_CAP_ROUND);
    ASSERT_EQ(mat__cont_arc(&a, &c), 0);
    ASSERT_EQ(MAT_REC_TYPE(c), MAT_CONT_TYPE_HDR);
    // The ring has the island first and the hole second, and both start at their leftmost point.
    EXPECT_FALSE(MAT_HDR_GET_INH(c));
    auto polys = polys_of(c);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_STARTS(polys[0], {{-11000, 0}});
    EXPECT_STARTS(polys[1], {{-9000, 0}});
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[0]));
    EXPECT_FALSE(MAT_POLY_GET_ISLAND(polys[1]));
    // The hole's negative area is subtracted within the sum: pi * (121 - 81) million.
    EXPECT_NEAR(area_of(c), M_PI * (11000.0 * 11000 - 9000.0 * 9000), 100.0);
    mat__cont_free(c);

    /* r + 10 >= R: a disc without hole. */
    a = make_arc({1010, 0}, {1010, 0}, {0, 0}, 0, 1000, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__cont_arc(&a, &c), 0);
    ASSERT_EQ(MAT_REC_TYPE(c), MAT_CONT_TYPE_POLY);
    // 1000 + 10 reaches the radius 1010, so the hole of radius 10 is dropped and one circle of
    // radius 1010 + 1000 remains. With radius 1011, next, the hole is kept and a header comes
    // back.
    EXPECT_STARTS(c, {{-2010, 0}});
    mat__cont_free(c);
    a = make_arc({1011, 0}, {1011, 0}, {0, 0}, 0, 1000, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__cont_arc(&a, &c), 0);
    EXPECT_EQ(MAT_REC_TYPE(c), MAT_CONT_TYPE_HDR);
    mat__cont_free(c);

    /* Nearly closed after more than half a turn: a ring too. */
    const double t = 2 * M_PI - 0.02;
    // The missing 0.02 radians at radius 10000 leave a gap of about 200 units; the end rounds to
    // (9998, -200).
    a = make_arc({10000, 0}, {(int)lround(10000 * cos(t)), (int)lround(10000 * sin(t))}, {0, 0}, 0, 1000,
                 MAT_CAP_ROUND);
    ASSERT_EQ(mat__cont_arc(&a, &c), 0);
    ASSERT_EQ(polys_of(c).size(), 2u);
    EXPECT_STARTS(polys_of(c)[0], {{-11000, 0}});
    mat__cont_free(c);
}

TEST_F(ContShape, ShortRoundArcIsItsChordStroke)
{
    /* Ends within 500 units on both axes, sweep at most half a turn. */
    const mat_arc a = make_arc({100000, 0}, {99999, 300}, {0, 0}, 0, 250, MAT_CAP_ROUND);
    mat_cont_struc *c = nullptr, *l = nullptr;
    // The ends differ by 1 and 300 units, so the curvature is ignored and the result must match
    // the round line between the same two points.
    ASSERT_EQ(mat__cont_arc(&a, &c), 0);
    const mat_line line = make_line(a.ps, a.pe, 250, MAT_CAP_ROUND);
    ASSERT_EQ(mat__cont_line(&line, &l), 0);
    char same = 0;
    ASSERT_EQ(mat__cont_compare(c, l, 0, &same), 0);
    EXPECT_EQ(same, 1);
    mat__cont_free(c);
    mat__cont_free(l);
}

TEST_F(ContShape, WideSquareArcIsAPieSlice)
{
    /* 2r >= D: the slice between pc and the outer arc. */
    const mat_arc a = make_arc({1000, 0}, {0, 1000}, {0, 0}, 0, 1200, MAT_CAP_SQUARE);
    mat_cont_struc *c = nullptr;
    // The half width 1200 exceeds the radius 1000, so there is no inner arc. Two straight edges
    // join the centre to the outer arc of radius 1000 + 1200.
    ASSERT_EQ(mat__cont_arc(&a, &c), 0);
    ASSERT_EQ(MAT_REC_TYPE(c), MAT_CONT_TYPE_POLY);
    auto e = edges_of(c);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].type, MAT_CONT_TYPE_SEG);
    EXPECT_EQ(e[0].ps.x, 0);
    EXPECT_EQ(e[0].ps.y, 0);
    EXPECT_EQ(e[1].type, MAT_CONT_TYPE_CURVE);
    EXPECT_EQ(e[2].type, MAT_CONT_TYPE_SEG);
    EXPECT_EQ(e[2].pe.x, 0);
    EXPECT_EQ(e[2].pe.y, 0);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(c));
    // A quarter of the disc of radius 2200.
    EXPECT_NEAR(area_of(c), M_PI / 4 * 2200.0 * 2200, 50.0);
    mat__cont_free(c);
}

TEST_F(ContShape, ThinArcHasNoCaps)
{
    for (int r : {0, 1}) {
        const mat_arc a = make_arc({100000, 0}, {0, 100000}, {0, 0}, 0, r, MAT_CAP_ROUND);
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_arc(&a, &c), 0) << r;
        auto e = edges_of(c);
        // For half widths 0 and 1 the contour is the outer arc clockwise and the inner arc back,
        // with no edges between them.
        ASSERT_EQ(e.size(), 2u) << r;
        EXPECT_EQ(e[0].cw, 1);
        EXPECT_EQ(e[1].cw, 0);
        mat__cont_free(c);
    }
}

TEST_F(ContShape, OverlappingCapsLeaveAHole)
{
    /* Three quarters of a turn, ends closer than the stroke width. */
    const mat_arc a = make_arc({10000, 0}, {0, -10000}, {0, 0}, 0, 9991, MAT_CAP_ROUND);
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cont_arc(&a, &c), 0);
    auto polys = polys_of(c);
    ASSERT_EQ(polys.size(), 1u); /* r + 10 >= R: no hole */
    EXPECT_EQ(polys[0]->e.poly.nedge, 3);
    mat__cont_free(c);

    // The caps overlap here too, but the centre is 100000 from the arc and the half width is
    // 80000, so an opening remains around it and becomes a second polygon.
    const mat_arc b = make_arc({100000, 0}, {0, -100000}, {0, 0}, 0, 80000, MAT_CAP_ROUND);
    ASSERT_EQ(mat__cont_arc(&b, &c), 0);
    polys = polys_of(c);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[0]));
    EXPECT_FALSE(MAT_POLY_GET_ISLAND(polys[1]));
    EXPECT_EQ(polys[1]->e.poly.nedge, 3);
    mat__cont_free(c);
}

TEST_F(ContShape, Dispatch)
{
    shape s;
    // Zeroes the whole union as well, so that no member is left unset whichever type is chosen.
    memset(&s, 0, sizeof s);
    mat_cont_struc *c = nullptr;
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle = {{0, 0}, 10};
    ASSERT_EQ(mat__cont_shape(&s, &c), 0);
    EXPECT_EQ(c->e.poly.nedge, 1);

    shape cs;
    memset(&cs, 0, sizeof cs);
    cs.type = MAT_SHAPE_CONT;
    cs.s.cont = c;
    mat_cont_struc *dup = nullptr;
    // A contour shape is copied, not handed through: dup and c are separate blocks and each needs
    // its own free.
    ASSERT_EQ(mat__cont_shape(&cs, &dup), 0);
    EXPECT_NE(dup, c);
    char same = 0;
    ASSERT_EQ(mat__cont_compare(dup, c, 0, &same), 0);
    EXPECT_EQ(same, 1);
    mat__cont_free(dup);
    /* A CONT shape stays as it is. */
    ASSERT_EQ(mat__cont_shape2(&cs), 0);
    EXPECT_EQ(cs.s.cont, c);
    mat__cont_free(c);

    const int types[] = {MAT_SHAPE_LINE, MAT_SHAPE_SQUARE, MAT_SHAPE_RECT, MAT_SHAPE_ARC};
    for (int type : types) {
        memset(&s, 0, sizeof s);
        s.type = type;
        if (type == MAT_SHAPE_LINE)
            s.s.line = make_line({0, 0}, {100, 0}, 10, 0);
        else if (type == MAT_SHAPE_SQUARE)
            s.s.square = {{0, 0}, 10};
        else if (type == MAT_SHAPE_RECT)
            s.s.rect = {{0, 0}, 10, 20};
        else
            s.s.arc = make_arc({10000, 0}, {0, 10000}, {0, 0}, 0, 100, 0);
        // This call converts in place. The shape changes its type and from then on holds a contour
        // that the test must free.
        ASSERT_EQ(mat__cont_shape2(&s), 0) << type;
        EXPECT_EQ(s.type, MAT_SHAPE_CONT);
        EXPECT_GT(area_of(s.s.cont), 0.0);
        mat__cont_free(s.s.cont);
    }

    const int refused[] = {MAT_SHAPE_POINT, MAT_SHAPE_SEG, MAT_SHAPE_CURVE, MAT_SHAPE_POLY, MAT_SHAPE_NULL};
    for (int type : refused) {
        memset(&s, 0, sizeof s);
        s.type = type;
        // Kept to show that a refused shape comes back byte for byte unchanged.
        const shape before = s;
        log_clear();
        EXPECT_EQ(mat__cont_shape(&s, &c), 19001);
        EXPECT_EQ(mat__cont_shape2(&s), 19001);
        EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
        // One message from each of the two calls; the log is cleared for every type.
        EXPECT_EQ(log_internal_count("shape->type & 0"), 2);
    }
}

/* ------------------------------------------------------------------ */
/* closed-form areas                                                    */
/* ------------------------------------------------------------------ */

namespace {

// Adds up the lengths of all polygons, holes included, along point lists that stand in for the
// curves. The index wraps round so that the last point joins the first.
double perimeter_of(const mat_cont_struc *c)
{
    double len = 0;
    for (const mat_cont_struc *p : polys_of(c)) {
        auto pts = densify_sagitta(p, 1.0);
        for (size_t i = 0; i < pts.size(); i++) {
            const dpt &a = pts[i], &b = pts[(i + 1) % pts.size()];
            len += hypot(a.x - b.x, a.y - b.y);
        }
    }
    return len;
}

// The result is rounded to whole units, so the point may lie slightly off the circle of radius r.
// Callers that need the true radius measure it again from the rounded point.
point polar(point c, long double r, long double a)
{
    return {(int)llroundl(c.x + r * cosl(a)), (int)llroundl(c.y + r * sinl(a))};
}

} // namespace

TEST(ContShapeOracle, ClosedFormAreas)
{
    // A fixed seed gives the same cases on every run. Adding, dropping or reordering a draw
    // changes all the cases after it.
    Rng rng(13);
    const int n = test_count(10000, 1500);
    int kinds[9] = {0};
    for (int k = 0; k < n; k++) {
        const point pc = {(int)rng.range(-4000000, 4000000), (int)rng.range(-4000000, 4000000)};
        const int kind = k % 9;
        shape s;
        memset(&s, 0, sizeof s);
        long double expect = 0;
        const long double pi = 3.14159265358979323846264338327950288L;
        if (kind == 0) {
            const int r = (int)rng.range(1000, 1000000);
            s.type = MAT_SHAPE_CIRCLE;
            s.s.circle = {pc, r};
            expect = pi * r * r;
        } else if (kind == 1) {
            const int r = (int)rng.range(1000, 1000000);
            s.type = MAT_SHAPE_SQUARE;
            s.s.square = {pc, r};
            expect = 4.0L * r * r;
        } else if (kind == 2) {
            const int w = (int)rng.range(1000, 2000000), h = (int)rng.range(1000, 2000000);
            s.type = MAT_SHAPE_RECT;
            s.s.rect = {pc, w, h};
            expect = (long double)w * h;
        } else if (kind == 3 || kind == 4) {
            const int r = (int)rng.range(1000, 300000);
            const point pe = {(int)(pc.x + rng.range(-2000000, 2000000)), (int)(pc.y + rng.range(-2000000, 2000000))};
            const long double len = hypotl((long double)pe.x - pc.x, (long double)pe.y - pc.y);
            s.type = MAT_SHAPE_LINE;
            s.s.line = make_line(pc, pe, r, kind == 4);
            // Round caps add one full disc; square caps lengthen the box by r at both ends. For
            // length 1000 and r = 100 that is about 231416 against 240000.
            expect = kind == 3 ? 2 * r * len + pi * r * r : (len + 2 * r) * 2 * r;
        } else {
            /* arcs: 5 ring, 6 round stroke, 7 flat ends, 8 sector */
            const long double R = rng.range(20000, 1000000);
            const long double a = rng.real(-M_PI, M_PI);
            const int cw = rng.coin();
            long double sw = rng.real(0.2, 0.9 * M_PI);
            int r;
            if (kind == 5) {
                // Staying at or below nine tenths of the radius keeps the hole open, as the ring
                // formula expects.
                r = (int)rng.range(1000, (long long)(R * 0.9));
                sw = 2 * pi;
            } else if (kind == 8) {
                // A half width above the radius leaves no inner arc, which makes the square-capped
                // stroke a sector.
                r = (int)rng.range((long long)R + 1, (long long)(2 * R));
            } else {
                // R * sin(sw / 2) is half the distance between the ends. Nine tenths of it keeps
                // round caps from overlapping, which the formula would count twice. With R = 20000
                // and sw = 0.2 the limit is 1797.
                long long rmax = (long long)(0.9L * R * sinl(sw / 2));
                if (rmax > R / 2)
                    rmax = (long long)(R / 2);
                r = (int)rng.range(1000, rmax < 1000 ? 1000 : rmax);
            }
            const long double signed_sw = cw ? -sw : sw;
            const point ps = polar(pc, R, a);
            const point pe = kind == 5 ? ps : polar(pc, R, a + signed_sw);
            s.type = MAT_SHAPE_ARC;
            s.s.arc = make_arc(ps, pe, pc, cw, r, kind >= 7);
            // The area is worked out from the radius of the rounded start point, as that is what
            // the contour builder receives.
            const long double Rr = hypotl((long double)ps.x - pc.x, (long double)ps.y - pc.y);
            if (kind == 5)
                expect = pi * ((Rr + r) * (Rr + r) - (Rr - r) * (Rr - r));
            else if (kind == 6)
                expect = 2 * sw * Rr * r + pi * r * r;
            else if (kind == 7)
                expect = 2 * sw * Rr * r;
            else
                expect = sw * (Rr + r) * (Rr + r) / 2;
        }
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_shape(&s, &c), 0) << k;
        double area = 0;
        ASSERT_EQ(mat__cont_calc_area(c, &area), 0);
        // Moving the whole boundary by one unit changes the area by about its length, so this
        // allows for an average shift of one unit.
        const double tol = perimeter_of(c) * 1.0;
        EXPECT_NEAR(area, (double)expect, tol) << "kind " << kind << " case " << k;
        auto polys = polys_of(c);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[0])) << k;
        // The outer polygon comes first and whatever follows must be a hole.
        for (size_t i = 1; i < polys.size(); i++)
            EXPECT_FALSE(MAT_POLY_GET_ISLAND(polys[i])) << k;
        kinds[kind]++;
        mat__cont_free(c);
    }
    for (int kind = 0; kind < 9; kind++)
        EXPECT_GT(kinds[kind], 0);
}

/* ------------------------------------------------------------------ */
/* stroke regions                                                       */
/* ------------------------------------------------------------------ */

namespace {

/* Distance from q to the boundary of a contour (its edges as point sets). */
long double dist_to_boundary(const mat_cont_struc *c, point q)
{
    // Larger than any distance between int coordinates, so the first edge replaces it.
    long double best = 1e30L;
    for (const mat_cont_struc *p : polys_of(c)) {
        for (const Edge &e : edges_of(p)) {
            long double d;
            if (e.type == MAT_CONT_TYPE_SEG) {
                d = dist_to_seg(q.x, q.y, e.ps.x, e.ps.y, e.pe.x, e.pe.y);
            } else {
                mat_curve cv = {e.ps, e.pe, e.pc, e.cw ? MAT_CURVE_CW_BIT : 0};
                // Radius and start angle are taken from the edge's start point; the sweep, with
                // the direction bit, covers the rest.
                long double R = hypotl((long double)e.ps.x - e.pc.x, (long double)e.ps.y - e.pc.y);
                long double a = atan2l((long double)e.ps.y - e.pc.y, (long double)e.ps.x - e.pc.x);
                d = dist_to_arc(q.x, q.y, e.pc.x, e.pc.y, R, a, arc_sweep(cv));
            }
            if (d < best)
                best = d;
        }
    }
    return best;
}

/* A random round-capped arc; branch picks which case of the contour it
 * falls into: 0 normal, 1 ring, 2 overlapping caps, 3 covered centre,
 * 4 small, 5 nearly closed, 6 ends within 500. */
mat_arc random_arc(Rng &rng, int branch)
{
    const point pc = {(int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000)};
    const long double a = rng.real(-M_PI, M_PI);
    const int cw = rng.coin();
    // Default draws that a branch may replace. They are made for every arc, also when a branch
    // overwrites them.
    long double R = rng.range(3000, 300000), sw = rng.real(0.05, 1.9 * M_PI), r = 0;
    switch (branch) {
    case 0:
        sw = rng.real(0.05, 0.95 * M_PI);
        // The limit is near 0.95 of half the distance between the ends, to keep the caps apart.
        // The added 10 keeps the upper bound from falling below the lower one.
        r = rng.range(10, (long long)(0.95L * R * sinl(sw / 2)) + 10);
        break;
    case 1:
        sw = 2 * M_PI;
        // Going up to 1.2 R yields rings as well as discs whose hole has closed.
        r = rng.range(10, (long long)(1.2L * R));
        break;
    case 2:
        sw = rng.real(1.2 * M_PI, 1.95 * M_PI);
        // Above half the distance between the ends the caps overlap, and below 0.98 R the centre
        // stays uncovered. At R = 3000 and sw = 1.2 pi the range is 2863 to 2940, so it is not
        // empty.
        r = rng.range((long long)(R * sinl(sw / 2)) + 10, (long long)(0.98L * R));
        break;
    case 3:
        // With r at least R the stroke reaches the centre from every point of the arc.
        r = rng.range((long long)R, (long long)(3 * R));
        break;
    case 4:
        sw = rng.real(1.2 * M_PI, 1.95 * M_PI);
        r = R - rng.range(0, 3);
        break;
    case 5:
        R = rng.range(20000, 300000);
        // Leaves out an arc length of 200 to 400 units, so the ends are close together after
        // almost a full turn.
        sw = 2 * M_PI - rng.real(200.0 / (double)R, 400.0 / (double)R);
        r = rng.range(10, (long long)(0.8L * R));
        break;
    default:
        R = rng.range(20000, 300000);
        sw = rng.real(100.0 / (double)R, 400.0 / (double)R);
        r = rng.range(10, 5000);
        break;
    }
    const point ps = polar(pc, R, a);
    const point pe = branch == 1 ? ps : polar(pc, R, a + (cw ? -sw : sw));
    return make_arc(ps, pe, pc, cw, (int)r, MAT_CAP_ROUND);
}

} // namespace

/* The contour of a round-capped arc holds exactly the points within the
 * half width of the arc (its exact branches). */
TEST(ContShapeOracle, ArcRegionIsTheStroke)
{
    Rng rng(1313);
    const int n = test_count(3000, 400);
    for (int k = 0; k < n; k++) {
        // Branches 5 and 6 are not drawn, because their ends lie within 500 units by construction.
        const int branch = k % 5;
        const mat_arc arc = random_arc(rng, branch);
        /* Ends within 500 units make a short stroke or a ring of the arc:
         * approximations, compared with the outline below. */
        const long long dx = (long long)arc.pe.x - arc.ps.x, dy = (long long)arc.pe.y - arc.ps.y;
        // Equal ends are kept, since a full ring is exact. The skip comes before the contour is
        // built, so there is nothing to free.
        if ((dx != 0 || dy != 0) && llabs(dx) < 500 && llabs(dy) < 500)
            continue;
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_arc(&arc, &c), 0) << k;
        const int r = MAT_W_GET_R(arc.w);
        mat_curve cv = {arc.ps, arc.pe, arc.pc, arc.flags};
        const long double R = hypotl((long double)arc.ps.x - arc.pc.x, (long double)arc.ps.y - arc.pc.y);
        const long double a0 = atan2l((long double)arc.ps.y - arc.pc.y, (long double)arc.ps.x - arc.pc.x);
        const long double sw = arc_sweep(cv);
        limits box;
        ASSERT_EQ(mat__cont_get_cont_limits(c, &box), 0);
        for (int j = 0; j < 60; j++) {
            // The margin of 100 around the box makes sure that points outside are tried as well.
            const point q = {(int)rng.range(box.x_min - 100, box.x_max + 100),
                             (int)rng.range(box.y_min - 100, box.y_max + 100)};
            const long double d = dist_to_arc(q.x, q.y, arc.pc.x, arc.pc.y, R, a0, sw);
            // Ends, centres and crossings are rounded to whole units, so points this close to the
            // edge could fall on either side.
            if (fabsl(d - r) <= 2)
                continue;
            int in = 0;
            ASSERT_EQ(mat__query_point_in_cont(c, &q, &in), 0);
            EXPECT_EQ(in, d < r ? 1 : 0) << arc.ps.x << " " << arc.ps.y << " " << arc.pe.x << " " << arc.pe.y << " " << arc.pc.x << " " << arc.pc.y << " " << arc.flags << " " << r << " branch " << branch << " case " << k << " point " << q.x << "," << q.y;
        }
        mat__cont_free(c);
    }
}

/* Overlapping caps around a hole only a few tens of units wide: the caps
 * cross within a unit or two of their ends. */
TEST(ContShapeOracle, CapsCrossingNearTheirEnds)
{
    Rng rng(55);
    const int n = test_count(4000, 400);
    int holes = 0;
    for (int k = 0; k < n; k++) {
        const point pc = {(int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000)};
        const long double R = rng.range(3000, 300000), a = rng.real(-M_PI, M_PI), sw = rng.real(1.2 * M_PI, 1.95 * M_PI);
        const int cw = rng.coin();
        const point ps = polar(pc, R, a), pe = polar(pc, R, a + (cw ? -sw : sw));
        const long double Ra = hypotl((long double)ps.x - pc.x, (long double)ps.y - pc.y);
        // Measured from the rounded radius, since a unit matters here. The hole gets a radius of
        // about 11 to 41, and as r + 10 stays below the radius the builder does not treat the arc
        // as a plain disc.
        const int r = (int)floorl(Ra) - (int)rng.range(11, 40);
        const mat_arc arc = make_arc(ps, pe, pc, cw, r, MAT_CAP_ROUND);
        if (llabs((long long)ps.x - pe.x) < 500 && llabs((long long)ps.y - pe.y) < 500)
            continue;
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_arc(&arc, &c), 0) << k;
        holes += polys_of(c).size() == 2;
        const mat_curve cv = {ps, pe, pc, arc.flags};
        const long double a0 = atan2l((long double)ps.y - pc.y, (long double)ps.x - pc.x), s = arc_sweep(cv);
        limits box;
        ASSERT_EQ(mat__cont_get_cont_limits(c, &box), 0);
        for (int j = 0; j < 40; j++) {
            /* half the points near the centre, where the hole is */
            const point q = j % 2 ? point{(int)rng.range(pc.x - 60, pc.x + 60), (int)rng.range(pc.y - 60, pc.y + 60)}
                                  : point{(int)rng.range(box.x_min, box.x_max), (int)rng.range(box.y_min, box.y_max)};
            const long double d = dist_to_arc(q.x, q.y, pc.x, pc.y, Ra, a0, s);
            /* the inner arc of a hole some tens of units wide has its ends a
             * few units apart: made equidistant from its rounded ends, its
             * centre moves by up to a few units */
            if (fabsl(d - r) <= 6)
                continue;
            int in = 0;
            ASSERT_EQ(mat__query_point_in_cont(c, &q, &in), 0);
            /* a hole with a box of at most 400 square units may be left out */
            if (in && d >= r && polys_of(c).size() == 1)
                continue;
            EXPECT_EQ(in, d < r ? 1 : 0) << "case " << k << " point " << q.x << "," << q.y;
        }
        mat__cont_free(c);
    }
    // Hole points wrongly covered are excused when the hole is missing, so without this count a
    // builder that left out every hole could pass.
    EXPECT_GT(holes, n / 2);
}

/* The outline of a stroked arc and its contour cover the same points in
 * every branch but the disc the outline makes of ends within 500 units. */
TEST(ContShapeOracle, OutlineAgreesWithContour)
{
    Rng rng(7);
    const int n = test_count(10000, 1000);
    // One outline serves all cases and its buffer is freed once, after the loop. Clearing it
    // between calls would lose the pointer.
    outline o;
    memset(&o, 0, sizeof o);
    int counted[7] = {0};
    for (int k = 0; k < n; k++) {
        // Branch 5 takes part here, unlike in the region test, because nearly closed arcs are
        // treated alike by outline and contour.
        int branch = k % 6;
        const mat_arc arc = random_arc(rng, branch);
        /* Ends within 500 units after at most half a turn: the outline is a
         * disc about the chord's midpoint, the contour the stroke between
         * the ends. */
        const long long dx = (long long)arc.pe.x - arc.ps.x, dy = (long long)arc.pe.y - arc.ps.y;
        const mat_curve cv = {arc.ps, arc.pe, arc.pc, arc.flags};
        // The sweep is signed, hence the fabs. Arcs with close ends but more than half a turn stay
        // in.
        if ((dx != 0 || dy != 0) && llabs(dx) < 500 && llabs(dy) < 500 && fabs(arc_sweep(cv)) <= M_PI)
            continue;
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_arc(&arc, &c), 0) << k;
        ASSERT_EQ(mat__trans_arc_outline(&arc, &o), 0) << k;
        limits box;
        ASSERT_EQ(mat__cont_get_cont_limits(c, &box), 0);
        for (int j = 0; j < 100; j++) {
            const point q = {(int)rng.range(box.x_min - 100, box.x_max + 100),
                             (int)rng.range(box.y_min - 100, box.y_max + 100)};
            int in_c = 0, in_o = 0;
            ASSERT_EQ(mat__query_point_in_cont(c, &q, &in_c), 0);
            ASSERT_EQ(mat_query_pt_in_outline(&o, 0, &q, &in_o), 0);
            // The distance is worked out just when the two answers differ, which spares walking
            // all edges for each point.
            if (in_c != in_o && dist_to_boundary(c, q) <= 2)
                continue; /* within 2 units of the boundary */
            EXPECT_EQ(in_c, in_o) << arc.ps.x << " " << arc.ps.y << " " << arc.pe.x << " " << arc.pe.y << " " << arc.pc.x << " " << arc.pc.y << " " << arc.flags << " " << MAT_W_GET_R(arc.w) << " branch " << branch << " case " << k << " point " << q.x << "," << q.y;
            counted[branch] += in_c;
        }
        mat__cont_free(c);
    }
    if (o.s)
        tov__mem_free(o.s, 1, __FILE__, __LINE__);
    // Agreement on outside points alone proves little, so each branch must also have had points
    // inside.
    for (int b = 0; b < 6; b++)
        EXPECT_GT(counted[b], 0) << b;
}
