/* Point-to-segment and point-to-arc distances; edge normals. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "mat/query/mat_dist.h"
#include "mat/boolean/mat_vec.h"
#include "support/log_recorder.h"

namespace {

class DistPoint : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
};

TEST_F(DistPoint, SegmentCases)
{
    struct {
        point p;
        mat_seg s;
        point foot;
        int dist;
    } cases[] = {
        {{7, 5}, {{0, 0}, {0, 10}}, {0, 5}, 7},        /* beside a vertical segment: exact */
        {{-3, 10}, {{0, 0}, {0, 10}}, {0, 10}, 3},     /* level with its upper end */
        {{3, 14}, {{0, 10}, {0, 0}}, {0, 10}, 5},      /* above it: to the end plus 0.5 */
        {{5, -4}, {{0, 0}, {10, 0}}, {5, 0}, 4},       /* horizontal */
        {{13, 4}, {{0, 0}, {10, 0}}, {10, 0}, 5},
        {{3, 4}, {{0, 0}, {0, 0}}, {0, 0}, 5},         /* a point */
        {{0, 10}, {{0, 0}, {10, 10}}, {5, 5}, 7},      /* diagonal foot */
        {{-5, -1}, {{0, 0}, {10, 10}}, {0, 0}, 5},     /* beyond the start */
    };
    for (auto &c : cases) {
        point foot = {-1, -1};
        int d = -1;
        ASSERT_EQ(mat__dist_pt2seg(&c.p, &c.s, &foot, &d), 0);
        EXPECT_EQ(foot.x, c.foot.x) << c.p.x << "," << c.p.y;
        EXPECT_EQ(foot.y, c.foot.y) << c.p.x << "," << c.p.y;
        EXPECT_EQ(d, c.dist) << c.p.x << "," << c.p.y;
    }
    point p = {0, 0}, f;
    int d;
    EXPECT_EQ(mat__dist_pt2seg(&p, nullptr, &f, &d), 15001);
    ASSERT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(log_recorder::checks()[0],
              "((unsigned int)(point) > 1000) && ((unsigned int)(seg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)");
}

TEST_F(DistPoint, RandomSegmentsAgreeWithProjection)
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> c(-1000000, 1000000);
    for (int t = 0; t < 20000; t++) {
        point p = {c(rng), c(rng)};
        mat_seg s = {{c(rng), c(rng)}, {c(rng), c(rng)}};
        if (t % 5 == 0)
            s.pe.x = s.ps.x;
        if (t % 7 == 0)
            s.pe.y = s.ps.y;
        point f;
        int d;
        ASSERT_EQ(mat__dist_pt2seg(&p, &s, &f, &d), 0);
        double dx = s.pe.x - s.ps.x, dy = s.pe.y - s.ps.y, l2 = dx * dx + dy * dy;
        double u = l2 > 0 ? ((p.x - s.ps.x) * dx + (p.y - s.ps.y) * dy) / l2 : 0;
        u = u < 0 ? 0 : (u > 1 ? 1 : u);
        double want = hypot(s.ps.x + u * dx - p.x, s.ps.y + u * dy - p.y);
        EXPECT_NEAR(d, want, 1.5);
        EXPECT_NEAR(hypot(f.x - p.x, f.y - p.y), want, 1.5);
    }
}

TEST_F(DistPoint, ArcCases)
{
    /* quarter arc counter-clockwise from (1000,0) to (0,1000) about 0 */
    mat_curve q = {{1000, 0}, {0, 1000}, {0, 0}, 0};
    struct {
        point p;
        point foot;
        int dist;
    } cases[] = {
        {{2000, 2000}, {707, 707}, 1828}, /* in the sector: on the circle */
        {{0, 0}, {1000, 0}, 1000},        /* the centre: (pc.x + r, pc.y), in the sector */
        {{500, -500}, {1000, 0}, 707},    /* beyond the start */
        {{-10, 2000}, {0, 1000}, 1000},   /* beyond the end, truncated */
    };
    for (auto &c : cases) {
        point foot;
        int d = -1;
        ASSERT_EQ(mat__dist_pt2curve(&c.p, &q, &foot, &d), 0);
        EXPECT_EQ(foot.x, c.foot.x) << c.p.x << "," << c.p.y;
        EXPECT_EQ(foot.y, c.foot.y) << c.p.x << "," << c.p.y;
        EXPECT_EQ(d, c.dist) << c.p.x << "," << c.p.y;
    }
    /* a point equidistant from both ends outside the sector: pe */
    point p = {-500, -500}, foot;
    int d;
    ASSERT_EQ(mat__dist_pt2curve(&p, &q, &foot, &d), 0);
    EXPECT_EQ(foot.x, 0);
    EXPECT_EQ(foot.y, 1000);
    EXPECT_EQ(mat__dist_pt2curve(&p, &q, nullptr, &d), 15001);
}

TEST_F(DistPoint, EdgeNormals)
{
    mat_cont_struc e;
    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
    e.e.seg = {{0, 0}, {1000, 0}};
    dpt n;
    ASSERT_EQ(mat__vec_norm_to_edge(&e, 1, &n), 0);
    EXPECT_DOUBLE_EQ(n.x, 0.0);
    EXPECT_DOUBLE_EQ(n.y, 1.0); /* left of the direction of travel */
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_CURVE);
    e.e.curve = {{1000, 0}, {0, 1000}, {0, 0}, 0}; /* counter-clockwise */
    ASSERT_EQ(mat__vec_norm_to_edge(&e, 1, &n), 0);
    EXPECT_DOUBLE_EQ(n.x, -1.0);
    EXPECT_DOUBLE_EQ(n.y, 0.0);
    ASSERT_EQ(mat__vec_norm_to_edge(&e, 0, &n), 0);
    EXPECT_DOUBLE_EQ(n.x, 0.0);
    EXPECT_DOUBLE_EQ(n.y, -1.0);
    MAT_CURVE_SET_CW(e.e.curve.flags, 1);
    ASSERT_EQ(mat__vec_norm_to_edge(&e, 1, &n), 0);
    EXPECT_DOUBLE_EQ(n.x, 1.0);
    /* a zero-length segment: 23001 without a record */
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
    e.e.seg = {{5, 5}, {5, 5}};
    log_recorder::clear();
    EXPECT_EQ(mat__vec_norm_to_edge(&e, 1, &n), 23001);
    EXPECT_TRUE(log_recorder::records().empty());
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_LIM);
    EXPECT_EQ(mat__vec_norm_to_edge(&e, 1, &n), 23001);
    EXPECT_EQ(log_recorder::checks().size(), 1u);
}

TEST_F(DistPoint, PointAtCentreOfCircleWithMostNegativeRadius)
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

} // namespace
