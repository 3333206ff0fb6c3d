/* Distances of strokes: worked cases with known answers, and the pen
 * polygons of slanted square-capped strokes given back on every path, also
 * when memory runs out part way. */
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "mat/mat_test_log.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_cont.h"
#include "mat/query/mat_dist_line.h"
#include "tov/tov_mem.h"

#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

/* The host manager serves every block of the program. */
struct HostManager : ::testing::Environment {
    void SetUp() override { refusing_manager::install(); }
};
const auto *const k_env = ::testing::AddGlobalTestEnvironment(new HostManager);

mat_line stroke(int x0, int y0, int x1, int y1, int r, int cap)
{
    mat_line l;
    l.seg = mat_seg{{x0, y0}, {x1, y1}};
    l.w = MAT_W_MAKE(r, cap);
    return l;
}

struct Res {
    int status = -1;
    point p1 = {0, 0}, p2 = {0, 0};
    int dist = 0, intersect = 0, inclusion = 0;
};

class DistLine : public ::testing::Test {
  protected:
    void SetUp() override { log_clear(); }
};

TEST_F(DistLine, ParallelRoundStrokes)
{
    const mat_line a = stroke(0, 0, 100, 0, 5, MAT_CAP_ROUND), b = stroke(0, 40, 100, 40, 10, MAT_CAP_ROUND);
    Res r;
    r.status = mat_dist_line2line(&a, &b, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.dist, 25);
    EXPECT_EQ(r.intersect, 0);
    EXPECT_EQ(r.inclusion, 0);
    EXPECT_EQ(r.p1.y, 5);
    EXPECT_EQ(r.p2.y, 30);
    EXPECT_EQ(r.p1.x, r.p2.x);
}

TEST_F(DistLine, ThinStrokeInsideThickOne)
{
    for (int cap : {MAT_CAP_ROUND, MAT_CAP_SQUARE}) {
        const mat_line thin = stroke(20, 10, 80, 40, 2, cap), thick = stroke(0, 0, 100, 50, 30, cap);
        for (int order = 0; order < 2; order++) {
            Res r;
            r.status = mat_dist_line2line(order ? &thick : &thin, order ? &thin : &thick, DIST_MODE_FULL, &r.p1,
                                          &r.p2, &r.dist, &r.intersect, &r.inclusion);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.inclusion, order ? -1 : 1) << cap;
            EXPECT_LT(r.dist, 0) << cap;
            EXPECT_EQ(r.intersect, 0) << cap;
        }
    }
}

TEST_F(DistLine, CirclesAndPointsOnAndInStrokes)
{
    const mat_line l = stroke(0, 0, 100, 0, 20, MAT_CAP_ROUND);
    struct Case {
        mat_circle c;
        int dist, intersect, inclusion;
    } cases[] = {
        {{{50, 3}, 0}, -17, 0, -1}, /* a circle of no radius strictly inside */
        {{{50, 0}, 20}, 0, 1, 0},   /* R = r on the axis: a touch */
        {{{50, 0}, 8}, -12, 0, -1}, /* R < r: dist R - r */
        {{{50, 80}, 10}, 50, 0, 0},
    };
    for (const Case &k : cases) {
        Res r;
        r.status = mat_dist_line2circle(&l, &k.c, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.dist, k.dist) << k.c.pc.y << " " << k.c.r;
        EXPECT_EQ(r.intersect, k.intersect) << k.c.pc.y << " " << k.c.r;
        EXPECT_EQ(r.inclusion, k.inclusion) << k.c.pc.y << " " << k.c.r;
    }
    /* the centre of a stroke of no length */
    const mat_line dot = stroke(30, 30, 30, 30, 5, MAT_CAP_ROUND);
    const point centre = {30, 30};
    mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
    ASSERT_EQ(mat_dist_pt2line(&centre, &dot, DIST_MODE_FULL, &d), 0);
    EXPECT_EQ(d.dist, -5);
    EXPECT_EQ(d.inclusion, 1);
    /* a point on the boundary of a vertical stroke */
    const mat_line v = stroke(0, 0, 0, 100, 10, MAT_CAP_ROUND);
    const point on = {10, 50};
    ASSERT_EQ(mat_dist_pt2line(&on, &v, DIST_MODE_FULL, &d), 0);
    EXPECT_EQ(d.dist, 0);
}

TEST_F(DistLine, SlantedSquareCapsAgainstSquares)
{
    const mat_line l = stroke(0, 0, 300, 400, 60, MAT_CAP_SQUARE);
    /* well inside the pen polygon */
    const mat_square inside = {{150, 200}, 10};
    Res r;
    ASSERT_EQ(mat_dist_line2square(&inside, &l, DIST_MODE_INT_ONLY, &r.p1, &r.p2, &r.dist, &r.intersect,
                                   &r.inclusion),
              0);
    /* the square inside the line; the caller turns that into a touch */
    EXPECT_EQ(r.inclusion, -1);
    EXPECT_LT(r.dist, 0);
    int touch = -1;
    ASSERT_EQ(mat_dist_line2square_touch(&l, &inside, &touch), 0);
    EXPECT_EQ(touch, 1);
    /* far off the stroke's side, beyond its corners */
    const mat_square off = {{400, 0}, 50};
    ASSERT_EQ(mat_dist_line2square_touch(&l, &off, &touch), 0);
    EXPECT_EQ(touch, 0);
    ASSERT_EQ(mat_dist_line2square(&off, &l, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 0);
    /* the axis lies 320 from the square's centre along the normal, the
     * nearest corner 70 nearer */
    EXPECT_NEAR(r.dist, 320 - 60 - 70, 2.0);
}

/* ---- the pen polygons on every path ---- */

/* Without the crossing test a segment that starts inside a round stroke and
 * leaves it is a touch at the crossing; the same segment the other way
 * round (entering the stroke) breaks the mode's promise that the shapes do
 * not cross and is refused after the INTERNAL record of the end's check. */
TEST_F(DistLine, SegmentLeavingOrEnteringARoundStrokeWithoutTheCrossingTest)
{
    const mat_line line = stroke(0, 0, 1000, 0, 100, MAT_CAP_ROUND);
    const mat_seg leaving = {{300, 20}, {600, 400}};
    Res r;
    r.status = mat_dist_seg2line(&leaving, &line, DIST_MODE_NON_INT, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.dist, 0);
    EXPECT_EQ(r.intersect, 1);
    EXPECT_EQ(r.inclusion, 0);
    /* the crossing with y = 100 lies at x = 300 + 300 * 80 / 380 */
    EXPECT_NEAR(r.p1.x, 363, 3);
    EXPECT_NEAR(r.p1.y, 100, 3);
    EXPECT_EQ(r.p1.x, r.p2.x);
    EXPECT_EQ(r.p1.y, r.p2.y);
    EXPECT_TRUE(log_records().empty());

    const mat_seg entering = {leaving.pe, leaving.ps};
    r.status = mat_dist_seg2line(&entering, &line, DIST_MODE_NON_INT, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion);
    EXPECT_EQ(r.status, 15001);
    EXPECT_EQ(log_internal_count("*dist == 0"), 1);
    /* with the crossing test both are plain crossings */
    for (const mat_seg &s : {leaving, entering}) {
        r.status = mat_dist_seg2line(&s, &line, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.dist, 0);
        EXPECT_EQ(r.intersect, 1);
    }
}

/* Each call once with nothing refused, then with the k-th allocation
 * refused for k = 0, 1, ... until one succeeds: the live-block count is
 * back at its baseline after every call. */
TEST_F(DistLine, PenPolygonsAreGivenBackWhenMemoryRunsOut)
{
    const mat_line slanted = stroke(0, 0, 300, 400, 30, MAT_CAP_SQUARE);
    /* the other shapes keep clear of it, so that no crossing ends a call
     * before its pen polygon is made */
    const mat_line other = stroke(400, -50, 700, 350, 20, MAT_CAP_SQUARE);
    const mat_line inner = stroke(100, 140, 160, 220, 5, MAT_CAP_SQUARE);
    const mat_seg seg = {{-200, 300}, {-100, 600}};
    const mat_circle circle = {{400, 0}, 40};
    const mat_rect rect = {{300, 0}, 100, 50};
    const mat_square square = {{400, 0}, 60};
    const mat_curve curve = {{700, 0}, {0, 700}, {0, 0}, 0};
    const point pt = {150, 200};
    struct Call {
        const char *name;
        std::function<int()> run;
    };
    point p1, p2;
    int dist = 0, intersect = 0, inclusion = 0, touch = 0;
    mat_dist md;
    std::vector<Call> calls = {
        {"pt2line", [&] { return mat_dist_pt2line(&pt, &slanted, DIST_MODE_FULL, &md); }},
        {"seg2line", [&] { return mat_dist_seg2line(&seg, &slanted, DIST_MODE_FULL, &p1, &p2, &dist, &intersect, &inclusion); }},
        {"seg2line nonint", [&] { return mat_dist_seg2line(&seg, &slanted, DIST_MODE_NON_INT, &p1, &p2, &dist, &intersect, &inclusion); }},
        {"line2circle", [&] { return mat_dist_line2circle(&slanted, &circle, DIST_MODE_FULL, &p1, &p2, &dist, &intersect, &inclusion); }},
        {"line2rect", [&] { return mat_dist_line2rect(&slanted, &rect, DIST_MODE_FULL, &p1, &p2, &dist, &intersect, &inclusion); }},
        {"line2square", [&] { return mat_dist_line2square(&square, &slanted, DIST_MODE_FULL, &p1, &p2, &dist, &intersect, &inclusion); }},
        {"line2curve", [&] { return mat_dist_line2curve(&slanted, &curve, &p1, &p2, &dist, &intersect, &inclusion); }},
        {"line2line", [&] { return mat_dist_line2line(&slanted, &other, DIST_MODE_FULL, &p1, &p2, &dist, &intersect, &inclusion); }},
        {"line2line inner", [&] { return mat_dist_line2line(&inner, &slanted, DIST_MODE_NON_INT, &p1, &p2, &dist, &intersect, &inclusion); }},
        {"seg2line_touch", [&] { return mat_dist_seg2line_touch(&seg, &slanted, &touch); }},
        {"rect2line_touch", [&] { return mat_dist_rect2line_touch(&rect, &slanted, &touch); }},
        {"line2square_touch", [&] { return mat_dist_line2square_touch(&slanted, &square, &touch); }},
        {"line2line_touch", [&] { return mat_dist_line2line_touch(&slanted, &other, &touch); }},
        {"circle2line_touch", [&] { return mat_dist_circle2line_touch(&circle, &slanted, &touch); }},
    };
    for (const Call &c : calls) {
        ASSERT_EQ(c.run(), 0) << c.name; /* work records made once */
        const int base = live;
        int refused = 0;
        for (int k = 0; k < 200; k++) {
            refuse_after = k;
            const int st = c.run();
            refuse_after = -1;
            EXPECT_EQ(live, base) << c.name << " with allocation " << k << " refused (status " << st << ")";
            if (st == 0)
                break;
            refused++;
        }
        EXPECT_GT(refused, 0) << c.name << ": the pen polygon is allocated";
        EXPECT_EQ(c.run(), 0) << c.name;
        EXPECT_EQ(live, base) << c.name;
    }
}

/* Distance of a point to a segment in long double from exact integer
 * products: a reference for the far-out cases below. */
long double pt_seg_ref(point p, const mat_seg &s)
{
    const __int128 dx = (long long)s.pe.x - s.ps.x, dy = (long long)s.pe.y - s.ps.y;
    const __int128 vx = (long long)p.x - s.ps.x, vy = (long long)p.y - s.ps.y;
    const __int128 dot = vx * dx + vy * dy, len2 = dx * dx + dy * dy;
    if (dot <= 0)
        return hypotl((long double)vx, (long double)vy);
    if (dot >= len2)
        return hypotl((long double)(p.x - (long long)s.pe.x), (long double)(p.y - (long long)s.pe.y));
    return fabsl((long double)(vx * dy - vy * dx)) / sqrtl((long double)len2);
}

/* Round strokes hundreds of millions of units long, far out and a few units
 * off an axis, against short segments near their edge.  None of the
 * segments crosses the axis, so the gap is the least of the four
 * end-to-segment distances; a segment with both ends within the radius lies
 * inside.  These stopped on a failed internal check when the ends' verdicts
 * and the crossing search disagreed about the stroke's edge. */
TEST_F(DistLine, FarOutNearAxisStrokesAgainstShortSegments)
{
    struct {
        mat_seg axis;
        int r;
        mat_seg seg;
    } cases[] = {
        {{{-1937401458, -750715981}, {-1472130102, -750715977}}, 2851, {{-1484301135, -750713140}, {-1484301148, -750713133}}},
        {{{1817597950, 846931324}, {1987485241, 846931330}}, 3702, {{1859199270, 846935008}, {1859199241, 846935023}}},
        {{{-1106715884, 204169252}, {-915212270, 204169253}}, 3238, {{-1102251169, 204172488}, {-1102250855, 204171958}}},
        {{{828326848, 227956076}, {1153436508, 227956078}}, 732, {{1150840182, 227955061}, {1150843192, 227955338}}},
    };
    for (const auto &c : cases) {
        const mat_line line = {c.axis, MAT_W_MAKE(c.r, MAT_CAP_ROUND)};
        const long double ds = pt_seg_ref(c.seg.ps, c.axis), de = pt_seg_ref(c.seg.pe, c.axis);
        const long double gap = fminl(fminl(ds, de), fminl(pt_seg_ref(c.axis.ps, c.seg), pt_seg_ref(c.axis.pe, c.seg)));
        for (int mode : {DIST_MODE_FULL, DIST_MODE_NON_INT}) {
            Res res;
            res.status = mat_dist_seg2line(&c.seg, &line, mode, &res.p1, &res.p2, &res.dist, &res.intersect,
                                           &res.inclusion);
            ASSERT_EQ(res.status, 0) << "r " << c.r << " mode " << mode;
            if (ds < c.r && de < c.r) {
                EXPECT_NE(res.inclusion, MAT_DIST_INC_NONE) << "r " << c.r;
                EXPECT_LE(fabsl(res.dist - (fmaxl(ds, de) - c.r)), 1.0L) << "r " << c.r << " got " << res.dist;
            } else {
                ASSERT_GT(gap, (long double)c.r);
                EXPECT_EQ(res.inclusion, MAT_DIST_INC_NONE) << "r " << c.r;
                EXPECT_EQ(res.intersect, 0) << "r " << c.r;
                EXPECT_LE(fabsl(res.dist - (gap - c.r)), 1.0L) << "r " << c.r << " got " << res.dist;
            }
        }
    }
    EXPECT_TRUE(log_records().empty());
}

} // namespace
