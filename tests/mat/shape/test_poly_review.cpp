/* Polygon records, distances and the circle polygon on hostile input:
 * coordinates near the ends of the int range, degenerate arcs and the
 * top-touch repairs of the single-edge engines. */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include "mat/mat_cont_shape.h"
#include "mat/mat_dist.h"
#include "mat/mat_poly.h"
#include "mat/mat_cont_valid.h"
#include <random>
#include "poly_test_util.h"
#include "support/log_recorder.h"

namespace {

class PolyReview : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        blocks_ = live_blocks_now();
    }
    void TearDown() override { EXPECT_EQ(live_blocks_now(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

mat_cont_struc arc_rec(point ps, point pe, point pc, bool cw)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_CURVE);
    r.e.curve.ps = ps;
    r.e.curve.pe = pe;
    r.e.curve.pc = pc;
    MAT_CURVE_SET_CW(r.e.curve.flags, cw);
    return r;
}

/* Boxes of arcs whose ends lie straight above or below their centre are
 * computed from the integers; half heights beyond the int range are held
 * at the range ends instead of wrapping. */
TEST_F(PolyReview, VerticalArcBoxNearTheRangeEnds)
{
    struct Case {
        mat_cont_struc arc;
        limits want;
    } cases[] = {
        /* full circle of radius 4e9 about (0, -2e9) */
        {arc_rec({0, 2000000000}, {0, 2000000000}, {0, -2000000000}, true),
         {-INT_MAX, -INT_MAX, INT_MAX, 2000000000}},
        /* clockwise upwards runs left of its centre (y up): x to -4e9 */
        {arc_rec({-2000000000, -2000000000}, {-2000000000, 2000000000}, {-2000000000, 0}, true),
         {-INT_MAX, -2000000000, -2000000000, 2000000000}},
        /* counter-clockwise upwards runs right of it: x to 4e9 */
        {arc_rec({2000000000, -2000000000}, {2000000000, 2000000000}, {2000000000, 0}, false),
         {2000000000, -2000000000, INT_MAX, 2000000000}},
        /* the same in range: exact integers */
        {arc_rec({5, -7}, {5, 3}, {5, -2}, false), {5, -7, 10, 3}},
    };
    for (const Case &c : cases) {
        mat_cont_struc a = c.arc;
        limits box;
        ASSERT_EQ(mat_poly_edge_limits(&a, &box, 0), 0);
        EXPECT_EQ(box.x_min, c.want.x_min);
        EXPECT_EQ(box.y_min, c.want.y_min);
        EXPECT_EQ(box.x_max, c.want.x_max);
        EXPECT_EQ(box.y_max, c.want.y_max);
    }
}

/* A full circle whose quarter points are not coordinates has no piecewise
 * area: refused after the edge is logged, never wrapped. */
TEST_F(PolyReview, HugeFullCircleAreaIsRefused)
{
    mat_cont_struc b = arc_rec({1600000000, 0}, {1600000000, 0}, {2000000000, 0}, true);
    mat_cont_struc pieces[5];
    int n = -1;
    EXPECT_EQ(mat_poly_split_curve(&b, pieces, &n), MAT_POLY_ERR_ARG);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(log_recorder::checks()[0], "r <= INT_MAX - max(abs(pc.x), abs(pc.y))");
    EXPECT_EQ(log_recorder::count_text("Curve coordinates (mm): XS=4000.000000,YS=0.000000,XE=4000.000000,YE=0.000000"), 1);
    EXPECT_EQ(log_recorder::count_text("Curve coordinates (Inch): XS=157.480315,YS=0.000000"), 1);

    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    ASSERT_EQ(mat__poly_add_edges(&p, &b, 1), 0);
    ASSERT_EQ(mat__poly_close(p), 0);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1);
    double area = 0;
    EXPECT_EQ(mat__poly_calc_area(p, &area), MAT_POLY_ERR_ARG);
    mat__poly_free(p);

    /* The largest circle that still has integer quarters is measured. */
    mat_cont_struc c = arc_rec({INT_MAX - 800000000, 0}, {INT_MAX - 800000000, 0}, {INT_MAX - 400000000, 0}, false);
    EXPECT_EQ(mat_poly_split_curve(&c, pieces, &n), 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(pieces[0].e.curve.ps.x, INT_MAX);
    EXPECT_EQ(pieces[1].e.curve.ps.y, 400000000);
    EXPECT_EQ(pieces[2].e.curve.ps.x, INT_MAX - 800000000);
}

TEST_F(PolyReview, PointAtCentreOfCircleWithMostNegativeRadius)
{
    point p = {0, 0}, on;
    mat_circle c = {{0, 0}, INT_MIN};
    int dist = 0, inc = 0;
    EXPECT_EQ(mat__dist_pt2circle(&p, &c, &on, &dist, &inc), 0);
    EXPECT_EQ(dist, INT_MAX);
    mat_circle d = {{0, 0}, 12};
    EXPECT_EQ(mat__dist_pt2circle(&p, &d, &on, &dist, &inc), 0);
    EXPECT_EQ(dist, -12);
    EXPECT_EQ(on.x, 12);
    EXPECT_EQ(inc, 1);
}

TEST_F(PolyReview, CirclePolygonOutsideTheCoordinateRange)
{
    const char *text =
        "abs(circle->pc.x) + abs(circle->r) <= INT_MAX && abs(circle->pc.y) + abs(circle->r) <= INT_MAX";
    mat_circle bad[] = {{{-2000000000, 0}, 2000000000}, {{0, 2000000000}, 200000000}, {{0, 0}, INT_MIN}};
    for (const mat_circle &c : bad) {
        log_recorder::clear();
        mat_cont_struc *p = reinterpret_cast<mat_cont_struc *>(0x5000);
        EXPECT_EQ(mat__cont_circle(&c, &p), 19001);
        EXPECT_EQ(p, reinterpret_cast<mat_cont_struc *>(0x5000));
        ASSERT_EQ(log_recorder::checks().size(), 1u);
        EXPECT_EQ(log_recorder::checks()[0], text);
    }
    mat_circle edge = {{-1000000000, 5}, INT_MAX - 1000000000};
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__cont_circle(&edge, &p), 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 0)->e.curve.ps.x, -INT_MAX);
    limits l;
    ASSERT_EQ(mat__poly_get_limits(p, &l), 0);
    EXPECT_EQ(l.x_min, -INT_MAX);
    EXPECT_EQ(l.x_max, INT_MAX - 2000000000);
    mat__poly_free(p);
}

/* Appends edges one at a time as the single-edge engines do (no
 * re-centring of arcs, top-touch test on) and closes. */
mat_cont_struc *build_engine_style(std::vector<PEdge> edges, int *status)
{
    mat_cont_struc *p = nullptr;
    *status = mat__poly_create(2, &p);
    if (*status != 0)
        return nullptr;
    for (const PEdge &e : edges) {
        mat_cont_struc r = make_rec(e);
        if ((*status = mat__poly_add_edges_round(&p, &r, 1, 1, 1)) != 0)
            break;
    }
    if (*status == 0)
        *status = mat__poly_close(p);
    if (*status != 0) {
        mat__poly_free(p);
        return nullptr;
    }
    return p;
}

PEdge seg_at(int x, int y)
{
    PEdge e;
    e.p = {x, y};
    return e;
}

PEdge arc_at(int x, int y, int cx, int cy, bool cw)
{
    PEdge e;
    e.p = {x, y};
    e.arc = true;
    e.c = {cx, cy};
    e.cw = cw;
    return e;
}

/* An arc at the top and, two edges later, a horizontal segment at the same
 * height that stays clear of it: no repair, and simplification (which
 * appends with the top-touch test) succeeds. */
TEST_F(PolyReview, TopTouchWithoutContactChangesNothing)
{
    std::vector<PEdge> e = {arc_at(0, 0, 50, 0, true), seg_at(100, 0),   seg_at(150, 50),
                            seg_at(200, 50),            seg_at(200, -100), seg_at(0, -100)};
    int st = -1;
    mat_cont_struc *p = build_engine_style(e, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(p->e.poly.ntop, 0);
    EXPECT_EQ(p->e.poly.ytop, 50);
    EXPECT_EQ(MAT_POLY_EDGE(p, 3)->e.seg.ps.y, 50);
    double before = 0, after = 0;
    ASSERT_EQ(mat__poly_calc_area(p, &before), 0);
    ASSERT_EQ(mat__poly_simplify(&p), 0);
    EXPECT_TRUE(log_recorder::checks().empty());
    EXPECT_EQ(p->e.poly.nedge, 6);
    ASSERT_EQ(mat__poly_calc_area(p, &after), 0);
    EXPECT_DOUBLE_EQ(after, before);
    /* 200 x 100 rectangle, the half disc on top, the triangle under the
     * slanted edge taken off the 50-unit strip right of it. */
    EXPECT_NEAR(after, 200.0 * 100 + M_PI * 50 * 50 / 2 + 50.0 * 50 / 2 + 50.0 * 50, 1.0);
    mat__poly_free(p);
}

/* A horizontal segment that comes back to touch an arc's top is lifted by
 * one unit with the end of the segment before it and the start of the next
 * edge; it becomes the top edge. */
TEST_F(PolyReview, TopTouchLiftsHorizontalSegmentOffAnArcTop)
{
    std::vector<PEdge> e = {arc_at(0, 0, 50, 0, true), seg_at(100, 0), seg_at(200, 0), seg_at(200, 50),
                            seg_at(50, 50),             seg_at(-100, 50), seg_at(-100, -100), seg_at(0, -100)};
    int st = -1;
    mat_cont_struc *p = build_engine_style(e, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 2)->e.seg.pe.y, 51);
    EXPECT_EQ(MAT_POLY_EDGE(p, 3)->e.seg.ps.y, 51);
    EXPECT_EQ(MAT_POLY_EDGE(p, 3)->e.seg.pe.y, 51);
    EXPECT_EQ(MAT_POLY_EDGE(p, 4)->e.seg.ps.y, 51);
    EXPECT_EQ(MAT_POLY_EDGE(p, 4)->e.seg.pe.y, 50); /* the next edge's own start */
    EXPECT_EQ(p->e.poly.ntop, 3);
    EXPECT_EQ(p->e.poly.ytop, 51);
    limits l;
    ASSERT_EQ(mat__poly_get_limits(p, &l), 0);
    EXPECT_EQ(l.y_max, 51);
    EXPECT_TRUE(log_recorder::checks().empty());
    mat__poly_free(p);

    /* Without the test the edges stay where they were given. */
    mat_cont_struc *q = build_poly(e);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(MAT_POLY_EDGE(q, 3)->e.seg.ps.y, 50);
    EXPECT_EQ(q->e.poly.ntop, 0);
    mat__poly_free(q);
}

/* A half circle on a horizontal chord that rises to touch a segment at the
 * top has its centre lowered by 10 units; the box is left alone. */
TEST_F(PolyReview, TopTouchLowersHalfCircleUnderASegmentTop)
{
    std::vector<PEdge> e = {seg_at(-10, 0), seg_at(-10, 50), seg_at(110, 50), seg_at(110, 0),
                            arc_at(100, 0, 50, 0, false), seg_at(0, 0)};
    int st = -1;
    mat_cont_struc *p = build_engine_style(e, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 4)->e.curve.pc.x, 50);
    EXPECT_EQ(MAT_POLY_EDGE(p, 4)->e.curve.pc.y, -10);
    EXPECT_EQ(p->e.poly.ntop, 1);
    EXPECT_EQ(p->e.poly.ytop, 50);
    EXPECT_TRUE(log_recorder::checks().empty());
    mat__poly_free(p);

    /* A half circle that stays below the segment is not touched. */
    std::vector<PEdge> low = {seg_at(-10, 0), seg_at(-10, 50), seg_at(110, 50), seg_at(110, 0),
                              arc_at(90, 0, 50, 0, false), seg_at(10, 0)};
    p = build_engine_style(low, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 4)->e.curve.pc.y, 0);
    mat__poly_free(p);
}

/* An arc whose end is not at the radius of its start (appended without
 * re-centring): the last quadrant piece is rebuilt at the start's radius
 * and its two ends round to one point.  That sliver must not read back as a
 * full circle (a whole disc added to the area). */
TEST_F(PolyReview, SliverPieceIsNotReadAsAFullCircle)
{
    mat_cont_struc a = arc_rec({0, -100}, {300, 1}, {0, 0}, false);
    mat_cont_struc pieces[5];
    int n = 0;
    ASSERT_EQ(mat_poly_split_curve(&a, pieces, &n), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(pieces[0].e.curve.ps.x, 0);
    EXPECT_EQ(pieces[0].e.curve.ps.y, -100);
    EXPECT_EQ(pieces[0].e.curve.pe.x, 100);
    EXPECT_EQ(pieces[0].e.curve.pe.y, 0);
    double area = 0;
    ASSERT_EQ(mat_poly_edge_area(&a, -100, &area), 0);
    /* chord term 5000 less the quarter cap 2500 (pi - 2) */
    EXPECT_NEAR(area, 10000.0 - 2500.0 * M_PI, 1e-6);

    /* Before, the sliver added the disc of radius 100 as its cap. */
    EXPECT_LT(area, 5000.0);
}

/* The edge records in millimetres are value * 25.4 / 10160000 to the last
 * printed digit: 150000005 units are 375.000013 mm (a folded factor of
 * 1/400000 prints 375.000012). */
TEST_F(PolyReview, EdgeLogMillimetresToTheLastDigit)
{
    mat_cont_struc b = arc_rec({2000000000, 150000005}, {2000000000, 150000005}, {2000000000, 0}, true);
    mat_cont_struc pieces[5];
    int n = -1;
    EXPECT_EQ(mat_poly_split_curve(&b, pieces, &n), MAT_POLY_ERR_ARG);
    EXPECT_EQ(log_recorder::count_text(
                  "Curve coordinates (mm): XS=5000.000000,YS=375.000013,XE=5000.000000,YE=375.000013\n"),
              1);
    EXPECT_EQ(log_recorder::count_text(
                  "Curve coordinates (Inch): XS=196.850394,YS=14.763780,XE=196.850394,YE=14.763780\n"),
              1);
}

/* Engine-style appends next to the corners of the coordinate range: the
 * top-touch test measures an arc of radius past INT_MAX against a segment
 * that crosses its circle. */
TEST_F(PolyReview, TopTouchAgainstAnArcWiderThanTheIntRange)
{
    std::vector<PEdge> e = {arc_at(-2000000000, 0, -2147483647, -2147483647, false), seg_at(2147483646, -2147483647),
                            seg_at(-2147483647, 2147483646), arc_at(-2147483647, 2147483646, 2147483647, -2000000000, false)};
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    for (const PEdge &x : e) {
        mat_cont_struc r = make_rec(x);
        ASSERT_EQ(mat__poly_add_edges_round(&p, &r, 0, 1, 1), 0);
    }
    EXPECT_TRUE(log_recorder::checks().empty());
    mat__poly_free(p);

    /* A segment from inside to outside such a circle crosses it (measured
     * without the integer crossing test, which cannot hold this circle). */
    mat_curve arc = {{2000000000, 0}, {1510330248, 1917702154}, {-2000000000, 0}, 0};
    mat_seg seg = {{1000000000, 1000000000}, {2100000000, 1000000000}};
    point on_seg, on_curve;
    int dist = -1, intersect = -1;
    ASSERT_EQ(mat_dist_seg2curve(&seg, &arc, DIST_MODE_NON_INT, &on_seg, &on_curve, &dist, &intersect), 0);
    EXPECT_EQ(dist, 0);
    EXPECT_EQ(intersect, 1);
    EXPECT_EQ(on_seg.y, 1000000000);
    EXPECT_NEAR(hypot(on_seg.x + 2000000000.0, on_seg.y), 4000000000.0, 1.0);
}

/* Random polygons of segments and arcs, degenerate ones included (zero
 * edges, arcs centred on an end, coordinates at the range ends), through
 * every operation: no status outside the documented ones. */
TEST_F(PolyReview, RandomDegeneratePolygonsThroughEveryOperation)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 5000; n++) {
        int ne = 1 + rng() % 6, mode = rng() % 4;
        auto coord = [&]() -> int {
            static const int big[5] = {INT_MAX, -INT_MAX, INT_MAX - 1, 0, -2000000000};
            switch (mode) {
            case 0: return (int)(rng() % 21) - 10;
            case 1: return (int)(rng() % 2001) - 1000;
            case 2: return big[rng() % 5];
            default: return (int)(rng() | 1u);
            }
        };
        std::vector<mat_cont_struc> recs;
        for (int i = 0; i < ne; i++) {
            PEdge e;
            e.p = {coord(), coord()};
            if (i > 0 && rng() % 3 == 0)
                e.p = recs.back().e.seg.ps;
            e.arc = rng() % 2;
            e.c = rng() % 4 == 0 ? e.p : point{coord(), coord()};
            e.cw = rng() % 2;
            recs.push_back(make_rec(e));
        }
        mat_cont_struc *p = nullptr;
        ASSERT_EQ(mat__poly_create(2, &p), 0);
        char round = rng() % 2, check_join = rng() % 2;
        if (rng() % 2) {
            for (auto &r : recs)
                ASSERT_EQ(mat__poly_add_edges_round(&p, &r, round, check_join, 1), 0) << n;
        } else {
            ASSERT_EQ(mat__poly_add_edges_round(&p, recs.data(), round, check_join, ne), 0) << n;
        }
        ASSERT_EQ(mat__poly_close_round(p, round), 0) << n;
        log_recorder::clear();
        double area = 0;
        int st = mat__poly_calc_area(p, &area);
        if (st != 0) {
            EXPECT_EQ(st, MAT_POLY_ERR_ARG) << n;
            ASSERT_FALSE(log_recorder::checks().empty());
            EXPECT_EQ(log_recorder::checks()[0], "r <= INT_MAX - max(abs(pc.x), abs(pc.y))") << n;
        }
        EXPECT_EQ(mat__poly_recalc_limits(p), 0) << n;
        EXPECT_EQ(mat__poly_change_dir(p), 0) << n;
        EXPECT_EQ(mat__poly_simplify(&p), 0) << n;
        mat_cont_violation_list marks;
        memset(&marks, 0, sizeof marks);
        EXPECT_EQ(mat__poly_short_edge_marks(p, 0, 10, &marks), 0) << n;
        st = mat__poly_narrow_edge_marks(p, 0, 10, 10, &marks);
        EXPECT_TRUE(st == 0 || st == 23001) << n << " " << st; /* a zero-length neighbour has no normal */
        if (marks.item != nullptr)
            tov__mem_free(marks.item, 1, __FILE__, __LINE__);
        mat__poly_free(p);
    }
}

/* The two repairs at the ends of the coordinate range: a lift above
 * INT_MAX and a lowering below -INT_MAX are not made. */
TEST_F(PolyReview, TopTouchRepairsStayInTheCoordinateRange)
{
    const int Y = INT_MAX - 50;
    std::vector<PEdge> lift = {arc_at(0, Y, 50, Y, true), seg_at(100, Y),      seg_at(200, Y),
                               seg_at(200, INT_MAX),      seg_at(50, INT_MAX), seg_at(-100, INT_MAX),
                               seg_at(-100, Y - 100),     seg_at(0, Y - 100)};
    int st = -1;
    mat_cont_struc *p = build_engine_style(lift, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 3)->e.seg.ps.y, INT_MAX);
    EXPECT_EQ(p->e.poly.ytop, INT_MAX);
    EXPECT_EQ(p->e.poly.ntop, 0);
    mat__poly_free(p);

    const int Y0 = -INT_MAX + 5;
    std::vector<PEdge> lower = {seg_at(-10, Y0),  seg_at(-10, Y0 + 50),           seg_at(110, Y0 + 50),
                                seg_at(110, Y0), arc_at(100, Y0, 50, Y0, false), seg_at(0, Y0)};
    p = build_engine_style(lower, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 4)->e.curve.pc.y, Y0);
    mat__poly_free(p);
    EXPECT_TRUE(log_recorder::checks().empty());
}

} // namespace
