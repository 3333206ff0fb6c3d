/* Polygon records on hostile input: coordinates near the ends of the int
 * range, degenerate arcs and random degenerate polygons through every
 * operation. */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include <random>

#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

class PolyDegenerate : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        /* the distance module's work records live as long as the thread */
        ASSERT_EQ(mat_dist_init(), 0);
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
TEST_F(PolyDegenerate, VerticalArcBoxNearTheRangeEnds)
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
TEST_F(PolyDegenerate, HugeFullCircleAreaIsRefused)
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

/* An arc whose end is not at the radius of its start (appended without
 * re-centring): the last quadrant piece is rebuilt at the start's radius
 * and its two ends round to one point.  That sliver must not read back as a
 * full circle (a whole disc added to the area). */
TEST_F(PolyDegenerate, SliverPieceIsNotReadAsAFullCircle)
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
TEST_F(PolyDegenerate, EdgeLogMillimetresToTheLastDigit)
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

/* Random polygons of segments and arcs, degenerate ones included (zero
 * edges, arcs centred on an end, coordinates at the range ends), through
 * every operation: no status outside the documented ones. */
TEST_F(PolyDegenerate, RandomDegeneratePolygonsThroughEveryOperation)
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

} // namespace
