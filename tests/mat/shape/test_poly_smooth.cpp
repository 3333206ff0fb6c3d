/* Simplify and smoothen: near-circles, vertex reduction within the
 * tolerance, the caller's polygon kept when nothing goes. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "mat/query/mat_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

std::vector<point> regular_polygon(int n, int r, bool cw)
{
    std::vector<point> pts;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n * (cw ? -1 : 1);
        pts.push_back({(int)lround(r * cos(a)), (int)lround(r * sin(a))});
    }
    return pts;
}

/* A 400,000 x 300,000 rectangle whose corners of radius 50,000 are drawn
 * as 24 chords each, starting in the middle of a side (a run never wraps
 * past the start, so a corner at the start would be cut in two). */
std::vector<point> chorded_rounded_rect()
{
    const double cx[] = {150000, -150000, -150000, 150000}, cy[] = {100000, 100000, -100000, -100000};
    std::vector<point> v = {{200000, 0}};
    for (int c = 0; c < 4; c++)
        for (int i = 0; i <= 24; i++) {
            double a = M_PI / 2 * c + M_PI / 2 * i / 24;
            v.push_back({(int)lround(cx[c] + 50000 * cos(a)), (int)lround(cy[c] + 50000 * sin(a))});
        }
    return v;
}

class Smooth : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        /* the static table and lists stay allocated after the first call */
        static bool warmed = false;
        if (!warmed) {
            mat_cont_struc *p = build_pts({{0, 0}, {0, 1000}, {500, 1000}, {3000, 1000}, {3000, 0}});
            mat__poly_simplify_and_smoothen(&p, 300, 40, 10160000, 0);
            mat__poly_free(p);
            /* the near-circle test builds its intersection list once */
            p = build_pts(regular_polygon(16, 10000, true));
            mat__poly_simplify_and_smoothen(&p, 1000, 40, 10160000, 0);
            mat__poly_free(p);
            /* the arc fitting keeps its marks and crossing list */
            p = build_pts(chorded_rounded_rect());
            mat__poly_simplify_and_smoothen(&p, 2540, 40, 10160000, 0);
            mat__poly_free(p);
            warmed = true;
        }
        log_recorder::clear();
        blocks_ = live_blocks_now();
    }
    void TearDown() override { EXPECT_EQ(live_blocks_now(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

int smooth(mat_cont_struc **p, int tol) { return mat__poly_simplify_and_smoothen(p, tol, 40, 10160000, 0); }

TEST_F(Smooth, NearCircleBecomesOneCircle)
{
    for (int cw = 0; cw <= 1; cw++) {
        mat_cont_struc *p = build_pts(regular_polygon(16, 10000, cw));
        ASSERT_NE(p, nullptr);
        int island = MAT_POLY_GET_ISLAND(p);
        EXPECT_EQ(island, cw);
        ASSERT_EQ(smooth(&p, 1000), 0);
        ASSERT_EQ(p->e.poly.nedge, 1);
        const mat_curve &c = MAT_POLY_EDGE(p, 0)->e.curve;
        EXPECT_EQ(MAT_REC_TYPE(MAT_POLY_EDGE(p, 0)), MAT_CONT_TYPE_CURVE);
        EXPECT_EQ(c.pc.x, 0);
        EXPECT_EQ(c.pc.y, 0);
        EXPECT_EQ(c.ps.x, c.pe.x);
        EXPECT_EQ(c.ps.y, c.pe.y);
        EXPECT_NEAR(hypot(c.ps.x, c.ps.y), 10000, 1);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), island);
        mat__poly_free(p);
    }
}

TEST_F(Smooth, SquareBecomesCircleFromTol2072)
{
    mat_cont_struc *p = build_pts({{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    ASSERT_NE(p, nullptr);
    mat_cont_struc *keep = p;
    /* at 2071 the corners (7071.07 from the centre) lie outside 5000 + tol */
    ASSERT_EQ(smooth(&p, 2071), 0);
    EXPECT_EQ(p, keep);
    EXPECT_EQ(p->e.poly.nedge, 4);
    ASSERT_EQ(smooth(&p, 2072), 0);
    ASSERT_EQ(p->e.poly.nedge, 1);
    const mat_curve &c = MAT_POLY_EDGE(p, 0)->e.curve;
    EXPECT_EQ(c.pc.x, 5000);
    EXPECT_EQ(c.pc.y, 5000);
    EXPECT_EQ(c.ps.x, 0);
    EXPECT_EQ(c.ps.y, 5000);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1);
    mat__poly_free(p);
}

TEST_F(Smooth, NotCircles)
{
    struct {
        std::vector<point> pts;
        int tol;
    } cases[] = {
        {{{0, 0}, {0, 7000}, {10000, 7000}, {10000, 0}}, 5000}, /* ratio 1.43 */
        {{{0, 0}, {0, 10000}, {10000, 0}}, 5000},                /* three edges */
    };
    for (auto &c : cases) {
        mat_cont_struc *p = build_pts(c.pts);
        ASSERT_NE(p, nullptr);
        mat_circle circle;
        int ok = -1;
        ASSERT_EQ(mat_poly_near_circle(p, c.tol, &circle, &ok), 0);
        EXPECT_EQ(ok, 0);
        mat_cont_struc *keep = p;
        ASSERT_EQ(smooth(&p, c.tol), 0);
        EXPECT_EQ(p, keep);
        mat__poly_free(p);
    }
}

TEST_F(Smooth, TwoUnitsOffGoesThreeUnitsStays)
{
    /* vertex reduction alone; above 500 the merging of nearly collinear
     * neighbours takes the 3-unit vertex too (next test) */
    for (int tol : {200, 300, 450}) {
        for (int off : {2, 3}) {
            mat_cont_struc *p =
                build_pts({{0, 0}, {0, 10000}, {10000, 10000 + off}, {20000, 10000}, {20000, 0}});
            ASSERT_NE(p, nullptr);
            mat_cont_struc *keep = p;
            ASSERT_EQ(smooth(&p, tol), 0);
            if (off == 2) {
                EXPECT_NE(p, keep);
                ASSERT_EQ(p->e.poly.nedge, 4) << "tol " << tol;
                EXPECT_EQ(MAT_POLY_EDGE(p, 1)->e.seg.ps.y, 10000);
                EXPECT_EQ(MAT_POLY_EDGE(p, 1)->e.seg.pe.x, 20000);
                EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1);
            } else {
                EXPECT_EQ(p, keep) << "tol " << tol;
                EXPECT_EQ(p->e.poly.nedge, 5);
            }
            mat__poly_free(p);
        }
    }
}

TEST_F(Smooth, NeighbourMergingAbove500TakesWhatReductionLeft)
{
    /* the 3-unit vertex survives vertex reduction; the merging pass joins
     * the two sides (0.0006 rad apart) because the joined side stays in the
     * band of half-width tol */
    mat_cont_struc *p = build_pts({{0, 0}, {0, 10000}, {10000, 10003}, {20000, 10000}, {20000, 0}});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(smooth(&p, 2000), 0);
    ASSERT_EQ(p->e.poly.nedge, 4);
    EXPECT_EQ(MAT_POLY_EDGE(p, 1)->e.seg.ps.y, 10000);
    EXPECT_EQ(MAT_POLY_EDGE(p, 1)->e.seg.pe.x, 20000);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1);
    mat__poly_free(p);
}

TEST_F(Smooth, ShortSegmentsAndTheStartVertex)
{
    /* after a 50-unit segment no run starts; after 150 units one does */
    struct {
        int x;
        bool removed;
    } cases[] = {{50, false}, {150, true}};
    for (auto c : cases) {
        mat_cont_struc *p = build_pts({{0, 0}, {0, 10000}, {c.x, 10000}, {10000, 10000}, {10000, 0}});
        ASSERT_NE(p, nullptr);
        mat_cont_struc *keep = p;
        ASSERT_EQ(smooth(&p, 300), 0);
        EXPECT_EQ(p != keep, c.removed);
        EXPECT_EQ(p->e.poly.nedge, c.removed ? 4 : 5);
        mat__poly_free(p);
    }
    /* a start vertex inside a straight side survives */
    mat_cont_struc *p = build_pts({{5000, 10000}, {10000, 10000}, {10000, 0}, {0, 0}, {0, 10000}});
    ASSERT_NE(p, nullptr);
    mat_cont_struc *keep = p;
    ASSERT_EQ(smooth(&p, 300), 0);
    EXPECT_EQ(p, keep);
    mat__poly_free(p);
}

TEST_F(Smooth, ALastRunThroughTheStartKeepsTheCorners)
{
    /* The last straight run closes at the start vertex in the middle of
     * the left side, made of a 300-unit piece and a long one; taken for a
     * short segment the joint repair would fold it into the bottom side
     * and cut the corner at (0, 0) by some 35,000 units. */
    for (int tol : {300, 600, 2540}) {
        mat_cont_struc *p =
            build_pts({{0, 50000}, {0, 100000}, {100000, 100000}, {100000, 0}, {0, 0}, {0, 300}});
        ASSERT_NE(p, nullptr);
        mat_cont_struc *orig = dup_poly(p);
        ASSERT_EQ(smooth(&p, tol), 0);
        ASSERT_EQ(p->e.poly.nedge, 5) << "tol " << tol;
        EXPECT_EQ(MAT_POLY_EDGE(p, 4)->e.seg.ps.x, 0);
        EXPECT_EQ(MAT_POLY_EDGE(p, 4)->e.seg.ps.y, 0);
        EXPECT_LT(hausdorff(orig, p, 500.0), 0.001);
        mat__poly_free(orig);
        mat__poly_free(p);
    }
    /* a rectangle traced in 254-unit steps stays within the tolerance
     * from every start vertex */
    std::vector<point> v;
    const int w = 20000, h = 10000, step = 254;
    for (int y = 0; y < h; y += step)
        v.push_back({0, y});
    for (int x = 0; x < w; x += step)
        v.push_back({x, h});
    for (int y = h; y > 0; y -= step)
        v.push_back({w, y});
    for (int x = w; x > 0; x -= step)
        v.push_back({x, 0});
    for (size_t k = 0; k < v.size(); k += 3) {
        std::vector<point> r(v.begin() + k, v.end());
        r.insert(r.end(), v.begin(), v.begin() + k);
        mat_cont_struc *p = build_pts(r);
        ASSERT_NE(p, nullptr);
        mat_cont_struc *orig = dup_poly(p);
        ASSERT_EQ(smooth(&p, 2540), 0);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1);
        EXPECT_LE(hausdorff(orig, p, 500.0), 2541.0) << "start " << k;
        double a = 0;
        ASSERT_EQ(mat__poly_calc_area(p, &a), 0);
        EXPECT_GT(a, 0.97 * w * h) << "start " << k;
        mat__poly_free(orig);
        mat__poly_free(p);
    }
}

TEST_F(Smooth, ShortStepsStayWithinTheTolerance)
{
    /* A right triangle whose long side is a staircase of 254-unit steps:
     * taken one short step at a time into the vertical side before it,
     * the steps would walk that side across the triangle (the result
     * turned the other way round and was refused). */
    for (bool hole : {false, true})
        for (int tol : {600, 2540}) {
            std::vector<point> v = {{0, 0}};
            for (int i = 0; i < 100; i++) {
                v.push_back({i * 254, (i + 1) * 254});
                v.push_back({(i + 1) * 254, (i + 1) * 254});
            }
            v.push_back({25400, 0});
            if (hole)
                std::reverse(v.begin(), v.end());
            mat_cont_struc *p = build_pts(v);
            ASSERT_NE(p, nullptr);
            mat_cont_struc *orig = dup_poly(p);
            ASSERT_EQ(smooth(&p, tol), 0) << "hole " << hole << " tol " << tol;
            EXPECT_EQ(MAT_POLY_GET_ISLAND(p), !hole);
            EXPECT_LT(p->e.poly.nedge, 10);
            EXPECT_LE(hausdorff(orig, p, 100.0), tol + 1.0) << "hole " << hole << " tol " << tol;
            EXPECT_TRUE(log_recorder::checks().empty());
            mat__poly_free(orig);
            mat__poly_free(p);
        }
    /* a polygon of short edges within the tolerance of one point shrinks
     * to no area: it is kept as it was, with no record */
    for (bool hole : {false, true}) {
        std::vector<point> v = {{184, 52}, {-84, 13}, {-370, -70}, {51, -230}};
        if (!hole)
            std::reverse(v.begin(), v.end());
        mat_cont_struc *p = build_pts(v);
        ASSERT_NE(p, nullptr);
        mat_cont_struc *keep = p;
        log_recorder::clear();
        ASSERT_EQ(smooth(&p, 600), 0);
        EXPECT_EQ(p, keep);
        EXPECT_EQ(p->e.poly.nedge, 4);
        EXPECT_TRUE(log_recorder::checks().empty()) << log_recorder::checks()[0];
        mat__poly_free(p);
    }
}

TEST_F(Smooth, RunDeviationChecks)
{
    mat_poly_smooth_edge e[3];
    memset(e, 0, sizeof e);
    for (int i = 0; i < 3; i++) {
        e[i].type = MAT_CONT_TYPE_SEG;
        e[i].ps = {i * 1000, i == 1 ? 7 : 0};
        e[i].pe = {(i + 1) * 1000, i == 0 ? 7 : 0};
    }
    int dev = -1;
    ASSERT_EQ(mat_poly_run_deviation(0, e, 3, 2, &dev), 0);
    EXPECT_EQ(dev, 7);
    EXPECT_EQ(mat_poly_run_deviation(1, e, 3, 1, &dev), 20001);
    EXPECT_EQ(log_recorder::checks().back(), "first != last");
    EXPECT_EQ(mat_poly_run_deviation(0, e, 3, 3, &dev), 20001);
    EXPECT_EQ(log_recorder::checks().back(),
              "((first) >= 0 && (first) < (nedges)) && ((last) >= 0 && (last) < (nedges))");
    e[1].type = MAT_CONT_TYPE_CURVE;
    ASSERT_EQ(mat_poly_run_deviation(0, e, 3, 2, &dev), 0);
    EXPECT_EQ(dev, 2147483647);
    EXPECT_EQ(log_recorder::checks().back(), "edges[i].type == 3");
}

TEST_F(Smooth, RefusesOpenPolygons)
{
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    EXPECT_EQ(smooth(&p, 300), 20001);
    ASSERT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(log_recorder::checks()[0],
              "((unsigned int)(poly_p) > 1000) && ((unsigned int)(*poly_p) > 1000) && ( ((((mat_cont_struc *) (*poly_p))->flags.type) == 1 && (((mat_cont_struc *) ((*poly_p)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (*poly_p))->e.poly.flags.is_checked))");
    EXPECT_EQ(smooth(nullptr, 300), 20001);
    mat__poly_free(p);
}

/* A rectangle whose sides are cut into short pieces with a small
 * perpendicular jitter, plus a few bumps the tolerance must keep. */
std::vector<point> jittered_rect(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> piece(300, 5000), jitter(-2, 2), bump(0, 30);
    const int w = 200000, h = 120000;
    point corners[] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    std::vector<point> pts;
    for (int s = 0; s < 4; s++) {
        point a = corners[s], b = corners[(s + 1) % 4];
        double len = hypot(b.x - a.x, b.y - a.y);
        double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
        for (double t = 0; t < len - 6000; t += piece(rng)) {
            int off = jitter(rng);
            if (bump(rng) == 0)
                off += 150 + (int)(rng() % 400);
            pts.push_back({(int)lround(a.x + ux * t - uy * off), (int)lround(a.y + uy * t + ux * off)});
        }
    }
    if (rng() & 1)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

std::vector<point> jittered_ring(std::mt19937 &rng, int tol)
{
    int n = 40 + (int)(rng() % 160);
    std::uniform_real_distribution<double> jitter(-tol / 3.0, tol / 3.0);
    const double r = 100000;
    std::vector<point> pts;
    bool cw = rng() & 1;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n * (cw ? -1 : 1);
        double rr = r + jitter(rng);
        pts.push_back({(int)lround(rr * cos(a)), (int)lround(rr * sin(a))});
    }
    return pts;
}

TEST_F(Smooth, RandomNearCirclesStayWithinTheTolerance)
{
    std::mt19937 rng(77);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 8;
#else
    const int cases = 24;
#endif
    for (int t = 0; t < cases; t++) {
        int tol = (int[]){254, 600, 1000, 2540}[t % 4];
        mat_cont_struc *p = build_pts(jittered_ring(rng, tol));
        ASSERT_NE(p, nullptr);
        mat_cont_struc *orig = dup_poly(p);
        ASSERT_EQ(smooth(&p, tol), 0);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), MAT_POLY_GET_ISLAND(orig));
        EXPECT_LE(hausdorff(orig, p, 500.0), tol + 1.0) << "case " << t << " edges " << orig->e.poly.nedge << " -> " << p->e.poly.nedge;
        mat__poly_free(orig);
        mat__poly_free(p);
    }
}

TEST_F(Smooth, ArcFittingAboveTol500)
{
    /* at tol 500 the chords stay (no arcs, nothing within reach of the
     * vertex reduction); above 500 each corner becomes one arc */
    mat_cont_struc *p = build_pts(chorded_rounded_rect());
    ASSERT_NE(p, nullptr);
    mat_cont_struc *keep = p;
    ASSERT_EQ(smooth(&p, 500), 0);
    EXPECT_EQ(p, keep);
    mat__poly_free(p);

    for (int tol : {600, 2540}) {
        p = build_pts(chorded_rounded_rect());
        mat_cont_struc *orig = dup_poly(p);
        ASSERT_EQ(smooth(&p, tol), 0);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), MAT_POLY_GET_ISLAND(orig));
        int arcs = 0;
        for (int i = 0; i < p->e.poly.nedge; i++) {
            const mat_cont_struc *e = MAT_POLY_EDGE(p, i);
            if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
                continue;
            arcs++;
            const mat_curve &c = e->e.curve;
            EXPECT_NEAR(hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y), 50000, tol);
            EXPECT_EQ(MAT_CURVE_GET_CW(c.flags), 0); /* the drawing runs counter-clockwise */
        }
        EXPECT_EQ(arcs, 4) << "tol " << tol;
        EXPECT_LE(p->e.poly.nedge, 12) << "tol " << tol;
        EXPECT_LE(hausdorff(orig, p, 500.0), tol + 1.0);
        mat__poly_free(orig);
        mat__poly_free(p);
    }
}

TEST_F(Smooth, RandomInputsStayWithinTheTolerance)
{
    std::mt19937 rng(2024);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 10;
#else
    const int cases = 40;
#endif
    int replaced = 0;
    for (int t = 0; t < cases; t++) {
        int tol = (int[]){200, 254, 400, 500, 2540}[t % 5];
        mat_cont_struc *p = build_pts(jittered_rect(rng));
        ASSERT_NE(p, nullptr);
        mat_cont_struc *orig = nullptr;
        orig = dup_poly(p);
        ASSERT_NE(orig, nullptr);
        mat_cont_struc *keep = p;
        ASSERT_EQ(smooth(&p, tol), 0);
        if (p != keep) {
            replaced++;
            EXPECT_EQ(MAT_POLY_GET_ISLAND(p), MAT_POLY_GET_ISLAND(orig));
            EXPECT_LT(p->e.poly.nedge, orig->e.poly.nedge);
            /* arcs come only from the fitting above 500 */
            for (int i = 0; i < p->e.poly.nedge && tol <= 500; i++)
                EXPECT_EQ(MAT_REC_TYPE(MAT_POLY_EDGE(p, i)), MAT_CONT_TYPE_SEG);
            EXPECT_EQ(MAT_POLY_EDGE(p, 0)->e.seg.ps.x, MAT_POLY_EDGE(orig, 0)->e.seg.ps.x);
            EXPECT_EQ(MAT_POLY_EDGE(p, 0)->e.seg.ps.y, MAT_POLY_EDGE(orig, 0)->e.seg.ps.y);
            double h = hausdorff(orig, p, 100.0);
            EXPECT_LE(h, (tol > 200 ? tol : 200) + 1.0) << "case " << t;
            EXPECT_GT(h, 0.0);
        }
        mat__poly_free(orig);
        mat__poly_free(p);
    }
    EXPECT_GT(replaced, cases / 2);
}

} // namespace

namespace {

/* A sliver 139 units high under a tolerance of 800: the passes collapse it
 * and the result would turn round.  The smoothing refuses it with its check
 * record; the proposal says so quietly; the polygon stays as it was. */
TEST_F(Smooth, CollapsingSliverTurnsRound)
{
    const std::vector<PEdge> sliver = {
        {{613909, 2210576}}, {{613938, 2210715}, true, {618708, 2292484}, false}, {{618707, 2210576}}};
    mat_cont_struc *p = build_poly(sliver);
    ASSERT_TRUE(p != nullptr);
    mat_cont_struc *before = dup_poly(p);
    mat_cont_struc *smoothed = nullptr;
    int turned = 0;
    EXPECT_EQ(mat_poly_smoothen_proposal(p, 800, 40, 10160000, 0, &smoothed, &turned), 0);
    EXPECT_EQ(turned, 1);
    EXPECT_TRUE(smoothed == nullptr);
    EXPECT_EQ(log_recorder::records().size(), 0u);
    EXPECT_EQ(smooth(&p, 800), 20001);
    ASSERT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(log_recorder::checks()[0], "(((mat_cont_struc *) (l_poly))->e.poly.flags.is_island) == "
                                         "(((mat_cont_struc *) (*poly_p))->e.poly.flags.is_island)");
    ASSERT_EQ(p->e.poly.nedge, before->e.poly.nedge);
    EXPECT_EQ(memcmp(p + 1, before + 1, (size_t)(p->e.poly.nedge + 1) * sizeof(mat_cont_struc)), 0);
    mat__poly_free(before);
    mat__poly_free(p);
}

/* On a polygon the smoothing changes, the proposal is what the smoothing
 * puts in place, and its input stays. */
TEST_F(Smooth, ProposalIsTheSmoothedPolygon)
{
    mat_cont_struc *p = build_pts(chorded_rounded_rect());
    ASSERT_TRUE(p != nullptr);
    mat_cont_struc *before = dup_poly(p);
    mat_cont_struc *smoothed = nullptr;
    int turned = 0;
    ASSERT_EQ(mat_poly_smoothen_proposal(p, 2540, 40, 10160000, 0, &smoothed, &turned), 0);
    ASSERT_TRUE(smoothed != nullptr);
    EXPECT_EQ(turned, 0);
    ASSERT_EQ(p->e.poly.nedge, before->e.poly.nedge);
    EXPECT_EQ(memcmp(p + 1, before + 1, (size_t)(p->e.poly.nedge + 1) * sizeof(mat_cont_struc)), 0);
    ASSERT_EQ(smooth(&p, 2540), 0);
    ASSERT_EQ(p->e.poly.nedge, smoothed->e.poly.nedge);
    EXPECT_EQ(memcmp(p + 2, smoothed + 2, (size_t)p->e.poly.nedge * sizeof(mat_cont_struc)), 0);
    mat__poly_free(smoothed);
    mat__poly_free(before);
    mat__poly_free(p);
}

} // namespace
