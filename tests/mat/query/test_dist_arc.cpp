/* Distances of stroked arcs against GEOS on random pairs (the arcs' strokes
 * drawn from their definition, strokes of lines as GEOS buffers), and the
 * worked cases: rings, strokes and circles inside stroked arcs, and long
 * arcs that nearly meet. */
#include <gtest/gtest.h>

#include <vector>

#include "mat/mat_test_log.h"
#include "mat/query/dist_oracle_util.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_arc.h"

namespace {

const int k_pairs = test_count(10000, 150);

class ArcOracle : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_clear();
        g_lines_by_buffer = true;
    }
    void TearDown() override { g_lines_by_buffer = false; }

    void run(const Routine &r)
    {
        Tally tally;
        int faults = 0;
        for (int n = 0; n < k_pairs; n++) {
            shape a = r.make_a(), b = r.make_b();
            std::string why;
            if (!check_pair(geos, r, a, b, tally, why)) {
                ADD_FAILURE() << r.name << " pair " << n << ": " << why;
                if (++faults > 5)
                    break;
            }
        }
        EXPECT_GT(tally.apart, k_pairs / 20) << r.name;
        EXPECT_GT(tally.meet, k_pairs / 50) << r.name;
        EXPECT_LT(tally.fragile, k_pairs / 10) << r.name;
        RecordProperty(std::string(r.name) + "_inside", tally.inside);
        EXPECT_TRUE(log_recorder::checks().empty()) << r.name;
    }

    Geos geos;
    Rng rng{2013};
    ShapeGen gen{rng, 2000, true, 1.0};
};

#define ARC_ROUTINE(fn, ka, kb, fa, fb)                                                                          \
    Routine{#fn, [&] { return gen.make(ka); }, [&] { return gen.make(kb); },                                   \
            [](const shape &a, const shape &b, int) {                                                          \
                Answer x;                                                                                      \
                x.status = fn(&a.s.fa, &b.s.fb, &x.p1, &x.p2, &x.dist, &x.intersect, &x.inclusion);           \
                return x;                                                                                      \
            }}

void arc_slack(Routine &r, double tol)
{
    r.modes = false;
    r.arcs = true;
    r.dist_tol = tol;
    r.point_tol = tol;
}

TEST_F(ArcOracle, StrokeToArc)
{
    Routine r = ARC_ROUTINE(mat_dist_line2arc, MAT_SHAPE_LINE, MAT_SHAPE_ARC, line, arc);
    arc_slack(r, 3.0); /* square caps through their integer pen polygons */
    run(r);
}

TEST_F(ArcOracle, RectangleAndSquareToArc)
{
    Routine r = ARC_ROUTINE(mat_dist_rect2arc, MAT_SHAPE_RECT, MAT_SHAPE_ARC, rect, arc);
    arc_slack(r, 2.25);
    run(r);
    Routine q = ARC_ROUTINE(mat_dist_square2arc, MAT_SHAPE_SQUARE, MAT_SHAPE_ARC, square, arc);
    arc_slack(q, 2.25);
    run(q);
}

TEST_F(ArcOracle, ArcToCurve)
{
    Routine r = ARC_ROUTINE(mat_dist_arc2curve, MAT_SHAPE_ARC, MAT_SHAPE_CURVE, arc, curve);
    arc_slack(r, 2.25);
    run(r);
}

TEST_F(ArcOracle, ArcToArc)
{
    Routine r = ARC_ROUTINE(mat_dist_arc2arc, MAT_SHAPE_ARC, MAT_SHAPE_ARC, arc, arc);
    arc_slack(r, 3.0);
    run(r);
}

TEST_F(ArcOracle, ArcToCircle)
{
    Routine r = ARC_ROUTINE(mat_dist_arc2circle, MAT_SHAPE_ARC, MAT_SHAPE_CIRCLE, arc, circle);
    arc_slack(r, 2.25);
    run(r);
}

/* ---- worked cases ---- */

mat_arc ring(point c, int radius, int r)
{
    return mat_arc{{c.x + radius, c.y}, {c.x + radius, c.y}, c, 0, MAT_W_MAKE(r, MAT_CAP_ROUND)};
}

TEST_F(ArcOracle, RingsBandsAndInclusions)
{
    point p1, p2;
    int dist = 0, intersect = 0, inclusion = 0;
    /* concentric rings overlapping in a band: radii 1000 +- 100 and
     * 1150 +- 100 */
    const mat_arc a = ring({0, 0}, 1000, 100), b = ring({0, 0}, 1150, 100);
    ASSERT_EQ(mat_dist_arc2arc(&a, &b, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(dist, 0);
    EXPECT_EQ(intersect, 1);
    EXPECT_EQ(p1.x, -1100) << "the leftmost point of the smaller outer boundary";
    EXPECT_EQ(p1.y, 0);
    EXPECT_EQ(p2.x, -1100);
    /* a stroke inside a full ring */
    const mat_arc thick = ring({0, 0}, 1000, 200);
    mat_line l;
    l.seg = mat_seg{{1000, -50}, {1050, 50}};
    l.w = MAT_W_MAKE(20, MAT_CAP_ROUND);
    ASSERT_EQ(mat_dist_line2arc(&l, &thick, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(inclusion, 1);
    EXPECT_LT(dist, 0);
    EXPECT_EQ(intersect, 0);
    /* a circle inside the stroke of a half ring, and a half ring inside a
     * large circle */
    const mat_arc half = {{1000, 0}, {-1000, 0}, {0, 0}, 0, MAT_W_MAKE(150, MAT_CAP_ROUND)};
    mat_circle small = {{0, 1000}, 50};
    ASSERT_EQ(mat_dist_arc2circle(&half, &small, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(inclusion, -1);
    EXPECT_EQ(dist, -100);
    mat_circle big = {{0, 0}, 5000};
    ASSERT_EQ(mat_dist_arc2circle(&half, &big, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(inclusion, 1);
    EXPECT_LT(dist, 0);
    EXPECT_NEAR(dist, -(5000 - 1150), 2);
    /* a small rectangle in the stroke, the arc in a large rectangle */
    const mat_rect in_stroke = {{-20, 980}, 40, 40};
    ASSERT_EQ(mat_dist_rect2arc(&in_stroke, &half, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(inclusion, 1);
    const mat_rect around = {{-3000, -3000}, 6000, 6000};
    ASSERT_EQ(mat_dist_rect2arc(&around, &half, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(inclusion, -1);
    EXPECT_NEAR(dist, -(3000 - 1150), 2);
    /* a zero-width arc in the stroke */
    const mat_curve inner = {{1020, 0}, {-1020, 0}, {0, 0}, 0};
    ASSERT_EQ(mat_dist_arc2curve(&half, &inner, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(inclusion, -1);
    EXPECT_NEAR(dist, -130, 2);
    /* a thin arc in a thick one, both orders */
    const mat_arc thin = {{1010, 0}, {-1010, 0}, {0, 0}, 0, MAT_W_MAKE(10, MAT_CAP_ROUND)};
    ASSERT_EQ(mat_dist_arc2arc(&thin, &half, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(inclusion, 1);
    EXPECT_LT(dist, 0);
    ASSERT_EQ(mat_dist_arc2arc(&half, &thin, &p1, &p2, &dist, &intersect, &inclusion), 0);
    EXPECT_EQ(inclusion, -1);
    EXPECT_TRUE(log_recorder::checks().empty());
}

/* Two long concentric quarter arcs whose axes lie 1 or 2 units nearer than
 * r1 + r2: the routine answers dist 0 (a graze the crossing test may miss
 * gives it without intersect), and the dispatcher makes it a touch in
 * FULL. */
TEST_F(ArcOracle, LongArcsThatNearlyMeet)
{
    for (int gap : {1, 2}) {
        const int R = 10000000;
        const mat_arc a = {{R, 0}, {0, R}, {0, 0}, 0, MAT_W_MAKE(5000, MAT_CAP_ROUND)};
        const int R2 = R + 5000 + 5000 - gap;
        const mat_arc b = {{R2, 0}, {0, R2}, {0, 0}, 0, MAT_W_MAKE(5000, MAT_CAP_ROUND)};
        point p1, p2;
        int dist = -1, intersect = -1, inclusion = -1;
        ASSERT_EQ(mat_dist_arc2arc(&a, &b, &p1, &p2, &dist, &intersect, &inclusion), 0);
        EXPECT_EQ(dist, 0) << gap;
        EXPECT_EQ(inclusion, 0);
        shape sa, sb;
        sa.type = sb.type = MAT_SHAPE_ARC;
        sa.s.arc = a;
        sb.s.arc = b;
        mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
        ASSERT_EQ(mat__dist(&sa, &sb, &d, DIST_MODE_FULL), 0);
        EXPECT_EQ(d.dist, 0);
        EXPECT_EQ(d.intersect, 1);
    }
}

} // namespace
