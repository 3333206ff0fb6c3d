/* Segment against circle and against zero-width arc: the measures behind the
 * top-touch repairs of the polygon builder. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

class DistSeg : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        /* the distance module's work records live as long as the thread */
        ASSERT_EQ(mat_dist_init(), 0);
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

struct SegCircleCase {
    mat_seg seg;
    mat_circle circle;
    int mode;
    point on_seg, on_circle;
    int dist, intersect, inclusion;
};

TEST_F(DistSeg, SegmentAndCircle)
{
    const mat_circle c = {{50, 0}, 50};
    SegCircleCase cases[] = {
        /* apart: the centre's foot and the circle point above the centre */
        {{{0, 100}, {100, 100}}, c, DIST_MODE_FULL, {50, 100}, {50, 50}, 50, 0, 0},
        /* crossing: the first crossing point */
        {{{-100, 0}, {50, 0}}, c, DIST_MODE_FULL, {0, 0}, {0, 0}, 0, 1, 0},
        /* the same without the crossing test: the foot lies on the centre */
        {{{-100, 0}, {200, 0}}, c, DIST_MODE_NON_INT, {100, 0}, {100, 0}, 0, 1, 0},
        /* inside: minus the smaller gap of the two ends */
        {{{40, 0}, {70, 0}}, c, DIST_MODE_FULL, {70, 0}, {100, 0}, -30, 0, 1},
        {{{70, 0}, {40, 0}}, c, DIST_MODE_FULL, {70, 0}, {100, 0}, -30, 0, 1},
        /* a circle of radius 0: the centre against the segment */
        {{{0, 10}, {100, 10}}, {{50, 0}, 0}, DIST_MODE_FULL, {50, 10}, {50, 0}, 10, 0, 0},
    };
    for (const SegCircleCase &k : cases) {
        point on_seg = {-1, -1}, on_circle = {-1, -1};
        int dist = -99, intersect = -1, inclusion = -1;
        ASSERT_EQ(mat_dist_seg2circle(&k.seg, &k.circle, k.mode, &on_seg, &on_circle, &dist, &intersect,
                                      &inclusion),
                  0);
        EXPECT_EQ(on_seg.x, k.on_seg.x) << k.seg.ps.x << "," << k.seg.ps.y;
        EXPECT_EQ(on_seg.y, k.on_seg.y) << k.seg.ps.x << "," << k.seg.ps.y;
        EXPECT_EQ(on_circle.x, k.on_circle.x) << k.seg.ps.x << "," << k.seg.ps.y;
        EXPECT_EQ(on_circle.y, k.on_circle.y) << k.seg.ps.x << "," << k.seg.ps.y;
        EXPECT_EQ(dist, k.dist) << k.seg.ps.x << "," << k.seg.ps.y;
        EXPECT_EQ(intersect, k.intersect) << k.seg.ps.x << "," << k.seg.ps.y;
        EXPECT_EQ(inclusion, k.inclusion) << k.seg.ps.x << "," << k.seg.ps.y;
    }
    EXPECT_TRUE(log_recorder::checks().empty());

    point a, b;
    int dist, intersect, inclusion;
    mat_circle neg = {{0, 0}, -1};
    EXPECT_EQ(mat_dist_seg2circle(&cases[0].seg, &neg, 0, &a, &b, &dist, &intersect, &inclusion), 15003);
    EXPECT_EQ(mat_dist_seg2circle(&cases[0].seg, &c, 0, &a, nullptr, &dist, &intersect, &inclusion), 15001);
    EXPECT_EQ(mat_dist_seg2circle(&cases[0].seg, &c, 0, &a, &b, &dist, &intersect, nullptr), 15001);
    std::vector<std::string> want = {
        "circle->r >= 0",
        "((unsigned int)(seg) > 1000) && ((unsigned int)(circle) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(p_on_circle) > 1000) && ((unsigned int)(dist) > 1000)",
        "((unsigned int)(intersect) > 1000) && ((unsigned int)(inclusion) > 1000)"};
    EXPECT_EQ(log_recorder::checks(), want);
}

TEST_F(DistSeg, SegmentAndArcCases)
{
    /* the upper half of the circle of radius 50 about (50, 0), clockwise */
    const mat_curve top = {{0, 0}, {100, 0}, {50, 0}, MAT_CURVE_CW_BIT};
    point on_seg, on_curve;
    int dist = -1, intersect = -1;

    /* crossing the arc */
    mat_seg cross = {{50, 0}, {50, 100}};
    ASSERT_EQ(mat_dist_seg2curve(&cross, &top, DIST_MODE_FULL, &on_seg, &on_curve, &dist, &intersect), 0);
    EXPECT_EQ(dist, 0);
    EXPECT_EQ(intersect, 1);
    EXPECT_EQ(on_seg.x, 50);
    EXPECT_EQ(on_seg.y, 50);
    intersect = -1;
    ASSERT_EQ(mat_dist_seg2curve(&cross, &top, DIST_MODE_INT_ONLY, &on_seg, &on_curve, &dist, &intersect), 0);
    EXPECT_EQ(intersect, 1);

    /* tangent at the top: a touch */
    mat_seg tangent = {{200, 50}, {-100, 50}};
    ASSERT_EQ(mat_dist_seg2curve(&tangent, &top, DIST_MODE_FULL, &on_seg, &on_curve, &dist, &intersect), 0);
    EXPECT_EQ(dist, 0);
    EXPECT_EQ(on_seg.y, 50);
    EXPECT_EQ(on_curve.x, 50);

    /* above the arc: on the circle */
    mat_seg above = {{0, 80}, {100, 80}};
    ASSERT_EQ(mat_dist_seg2curve(&above, &top, DIST_MODE_FULL, &on_seg, &on_curve, &dist, &intersect), 0);
    EXPECT_EQ(dist, 30);
    EXPECT_EQ(intersect, 0);
    EXPECT_EQ(on_seg.x, 50);
    EXPECT_EQ(on_curve.y, 50);

    /* below the chord: the circle point is off the arc, the ends decide
     * (the first of equal candidates: the segment's start) */
    mat_seg below = {{0, -60}, {100, -60}};
    ASSERT_EQ(mat_dist_seg2curve(&below, &top, DIST_MODE_FULL, &on_seg, &on_curve, &dist, &intersect), 0);
    EXPECT_EQ(dist, 60);
    EXPECT_EQ(intersect, 0);
    EXPECT_EQ(on_seg.x, 0);
    EXPECT_EQ(on_seg.y, -60);
    EXPECT_EQ(on_curve.x, 0);
    EXPECT_EQ(on_curve.y, 0);
    EXPECT_TRUE(log_recorder::checks().empty());

    EXPECT_EQ(mat_dist_seg2curve(&below, &top, DIST_MODE_FULL, &on_seg, &on_curve, &dist, nullptr), 15001);
    EXPECT_EQ(log_recorder::checks().back(), "((unsigned int)(intersect) > 1000)");
}

/* Random segments and arcs against dense sampling of both: the distance is
 * within two units of the true one (the routines round and truncate, and
 * crossing tests allow a unit of slack); degenerate segments included. */
TEST_F(DistSeg, SegmentAndArcAgreeWithSampling)
{
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> coord(-3000, 3000), rad(5, 1500);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    const int samples = 2000;
    for (int n = 0; n < 1500; n++) {
        point pc = {coord(rng), coord(rng)};
        double r = rad(rng), a0 = angle(rng), a1 = angle(rng);
        mat_curve arc;
        arc.pc = pc;
        arc.ps = {(int)lround(pc.x + r * cos(a0)), (int)lround(pc.y + r * sin(a0))};
        arc.pe = {(int)lround(pc.x + r * cos(a1)), (int)lround(pc.y + r * sin(a1))};
        arc.flags = (rng() & 1) ? MAT_CURVE_CW_BIT : 0;
        if (arc.ps.x == arc.pe.x && arc.ps.y == arc.pe.y)
            continue;
        mat_seg seg = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
        if (n % 10 == 0)
            seg.pe = seg.ps;
        point on_seg, on_curve;
        int dist = -1, intersect = -1;
        ASSERT_EQ(mat_dist_seg2curve(&seg, &arc, DIST_MODE_FULL, &on_seg, &on_curve, &dist, &intersect), 0);

        /* the arc from ps in its direction, at the radius of ps */
        double rs = hypot((double)arc.ps.x - pc.x, (double)arc.ps.y - pc.y);
        double as = atan2((double)arc.ps.y - pc.y, (double)arc.ps.x - pc.x);
        double ae = atan2((double)arc.pe.y - pc.y, (double)arc.pe.x - pc.x);
        double sweep = (arc.flags & MAT_CURVE_CW_BIT) ? as - ae : ae - as;
        while (sweep <= 0)
            sweep += 2 * M_PI;
        /* the least distance from the sampled arc to the exact segment */
        double sx = (double)seg.pe.x - seg.ps.x, sy = (double)seg.pe.y - seg.ps.y, len2 = sx * sx + sy * sy;
        double best = 1e300;
        for (int i = 0; i <= samples; i++) {
            double t = as + ((arc.flags & MAT_CURVE_CW_BIT) ? -1 : 1) * sweep * i / samples;
            double px = pc.x + rs * cos(t), py = pc.y + rs * sin(t);
            double u = len2 > 0 ? ((px - seg.ps.x) * sx + (py - seg.ps.y) * sy) / len2 : 0.0;
            u = fmin(1.0, fmax(0.0, u));
            best = fmin(best, hypot(px - (seg.ps.x + u * sx), py - (seg.ps.y + u * sy)));
        }
        double step = rs * sweep / samples;
        EXPECT_LE(dist, best + 2.0) << n;
        EXPECT_GE(dist, best - step - 2.0) << n;
        EXPECT_EQ(intersect, dist == 0 ? intersect : 0) << n;
    }
}

/* Circles and arcs whose radius or distances pass INT_MAX: a centre and an
 * end at opposite sides of the coordinate range.  The distance is rounded
 * and differenced in 64 bits; only the result is held to the int range. */
TEST_F(DistSeg, PointAgainstRadiiBeyondTheIntRange)
{
    point on;
    int dist = -1, inc = -1;
    mat_circle c = {{-2000000000, 0}, 2000000000};
    point p = {2000000000, 0};
    ASSERT_EQ(mat__dist_pt2circle(&p, &c, &on, &dist, &inc), 0);
    EXPECT_EQ(dist, 2000000000);
    EXPECT_EQ(inc, 0);
    EXPECT_EQ(on.x, 0);
    EXPECT_EQ(on.y, 0);

    /* counter-clockwise arc of radius 4e9 about (-2e9, 0) from angle 0 to 0.5 */
    mat_curve arc = {{2000000000, 0}, {1510330248, 1917702154}, {-2000000000, 0}, 0};
    point q = {1778758445, 964875441}; /* radius 3.9e9 at angle 0.25 */
    ASSERT_EQ(mat__dist_pt2curve(&q, &arc, &on, &dist), 0);
    EXPECT_EQ(dist, 100000000);
    EXPECT_EQ(on.x, 1875649687);
    EXPECT_EQ(on.y, 989615837);
    point r = {1875649687, 989615837}; /* on the arc */
    ASSERT_EQ(mat__dist_pt2curve(&r, &arc, &on, &dist), 0);
    EXPECT_EQ(dist, 0);
    EXPECT_EQ(on.x, r.x);
    EXPECT_EQ(on.y, r.y);
}

TEST_F(DistSeg, PointToCircleEntryChecksItsPointers)
{
    point p = {0, 0}, on;
    mat_circle c = {{0, 0}, 5};
    int dist, inc;
    EXPECT_EQ(mat__dist_pt2circle(nullptr, &c, &on, &dist, &inc), 15001);
    EXPECT_EQ(mat__dist_pt2circle(&p, nullptr, &on, &dist, &inc), 15001);
    EXPECT_EQ(mat__dist_pt2circle(&p, &c, nullptr, &dist, &inc), 15001);
    EXPECT_EQ(mat__dist_pt2circle(&p, &c, &on, nullptr, &inc), 15001);
    EXPECT_EQ(mat__dist_pt2circle(&p, &c, &on, &dist, nullptr), 15001);
    ASSERT_EQ(log_recorder::checks().size(), 5u);
    EXPECT_EQ(log_recorder::checks()[0],
              "((unsigned int)(point) > 1000) && ((unsigned int)(circle) > 1000) && ((unsigned int)(p_on_circle) > 1000) && ((unsigned int)(dist) > 1000) && ((unsigned int)(inclusion) > 1000)");
    EXPECT_EQ(mat__dist_pt2circle(&p, &c, &on, &dist, &inc), 0);
    EXPECT_EQ(dist, -5);
}

} // namespace
