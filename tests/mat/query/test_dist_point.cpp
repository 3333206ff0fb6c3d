/* Point-to-segment and point-to-arc distances; edge normals. */
#include <gtest/gtest.h>

#include <limits.h>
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

/* Long chords a hair off an axis, far from the origin and out to the limits
 * of the coordinate range: the foot and the distance against a reference
 * built from exact integer dot and cross products (long double only for the
 * final quotients, good to far below a unit). */
TEST_F(DistPoint, FarOutNearAxisChordsAreExactToTheUnit)
{
    std::mt19937_64 rng(7);
    const long long lim = INT_MAX;
    auto pick = [&](long long lo, long long hi) { return lo + (long long)(rng() % (unsigned long long)(hi - lo + 1)); };
    auto clamp = [&](long long v) { return (int)(v > lim ? lim : (v < -lim ? -lim : v)); };
    for (int t = 0; t < 20000; t++) {
        /* the start: anywhere, or within a few thousand units of an edge */
        long long sx = t % 3 == 0 ? (rng() & 1 ? lim - pick(0, 3000) : -lim + pick(0, 3000)) : pick(-lim, lim);
        long long sy = t % 5 == 0 ? (rng() & 1 ? lim - pick(0, 3000) : -lim + pick(0, 3000)) : pick(-lim, lim);
        long long along = pick(1000000, 2 * lim), across = pick(1, 3000) * (rng() & 1 ? 1 : -1);
        long long ex, ey;
        if (t & 1) {
            ex = sx + along <= lim ? sx + along : sx - along;
            ey = sy + across;
        } else {
            ey = sy + along <= lim ? sy + along : sy - along;
            ex = sx + across;
        }
        if (ex < -lim || ex > lim || ey < -lim || ey > lim || ex == sx || ey == sy)
            continue;
        const mat_seg s = {{(int)sx, (int)sy}, {(int)ex, (int)ey}};
        /* the point: beside the chord or a little beyond an end */
        const long double u = (long double)pick(-100000, 1100000) / 1e6L;
        const long double len = sqrtl((long double)(ex - sx) * (ex - sx) + (long double)(ey - sy) * (ey - sy));
        const long double off = (long double)pick(-1000000, 1000000);
        const long double nx = -(long double)(ey - sy) / len, ny = (long double)(ex - sx) / len;
        const point p = {clamp(llroundl(sx + u * (ex - sx) + off * nx)), clamp(llroundl(sy + u * (ey - sy) + off * ny))};

        const __int128 dx = ex - sx, dy = ey - sy, vx = (long long)p.x - sx, vy = (long long)p.y - sy;
        const __int128 dot = vx * dx + vy * dy, len2 = dx * dx + dy * dy;
        long double fx, fy, want;
        if (dot <= 0 || dot >= len2) {
            const long long qx = dot <= 0 ? sx : ex, qy = dot <= 0 ? sy : ey;
            fx = (long double)qx;
            fy = (long double)qy;
            want = hypotl((long double)(p.x - qx), (long double)(p.y - qy));
        } else {
            const long double k = (long double)dot / (long double)len2;
            fx = sx + (long double)dx * k;
            fy = sy + (long double)dy * k;
            const __int128 cross = vx * dy - vy * dx;
            want = fabsl((long double)cross) / sqrtl((long double)len2);
        }
        point f = {0, 0};
        int d = -1;
        ASSERT_EQ(mat__dist_pt2seg(&p, &s, &f, &d), 0);
        ASSERT_LE(fabsl(f.x - fx), 0.5L + 1e-6L) << "case " << t;
        ASSERT_LE(fabsl(f.y - fy), 0.5L + 1e-6L) << "case " << t;
        /* a foot rounded to whole units moves the distance by at most
         * about half a unit, and the distance is rounded once more */
        ASSERT_LE(fabsl(d - want), 1.25L) << "case " << t << " want " << (double)want << " got " << d;
    }
    EXPECT_TRUE(log_recorder::checks().empty());
}

} // namespace
