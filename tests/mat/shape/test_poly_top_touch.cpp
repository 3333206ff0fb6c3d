/* The top-touch repairs of the single-edge engines: a horizontal segment
 * level with an arc top is lifted, a half circle under a segment top is
 * lowered, also next to the ends of the coordinate range. */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <random>

#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

class PolyTopTouch : public ::testing::Test {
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
TEST_F(PolyTopTouch, TopTouchWithoutContactChangesNothing)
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
TEST_F(PolyTopTouch, TopTouchLiftsHorizontalSegmentOffAnArcTop)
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
TEST_F(PolyTopTouch, TopTouchLowersHalfCircleUnderASegmentTop)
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

/* Engine-style appends next to the corners of the coordinate range: the
 * top-touch test measures an arc of radius past INT_MAX against a segment
 * that crosses its circle. */
TEST_F(PolyTopTouch, TopTouchAgainstAnArcWiderThanTheIntRange)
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

/* The two repairs at the ends of the coordinate range: a lift above
 * INT_MAX and a lowering below -INT_MAX are not made. */
TEST_F(PolyTopTouch, TopTouchRepairsStayInTheCoordinateRange)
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

/* The append step measures the top edge and the last edge with the
 * segment-arc pair routine directly; the dispatcher gives the same
 * measurement for the same two shapes, so the touch verdict is the same
 * either way.  Pairs are drawn around the two repair situations (a
 * horizontal segment level with an arc top, a half circle under a segment)
 * and at random. */
TEST_F(PolyTopTouch, DirectPairCallAgreesWithTheDispatcher)
{
#if defined(__SANITIZE_ADDRESS__)
    const int n = 1500;
#else
    const int n = 10000;
#endif
    std::mt19937_64 g(2110);
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    int touches = 0, apart = 0;
    for (int i = 0; i < n; i++) {
        const int cx = range(-100000, 100000), cy = range(-100000, 100000), r = range(20, 50000);
        mat_seg seg;
        mat_curve arc = {};
        int ytop = 0, l_is_seg = 1;
        switch (i % 3) {
        case 0: { /* T an arc over its top, L a horizontal segment about level with it */
            const double a1 = M_PI / 2 - (0.1 + std::uniform_real_distribution<double>(0, 1.4)(g));
            const double a2 = M_PI / 2 + (0.1 + std::uniform_real_distribution<double>(0, 1.4)(g));
            const bool cw = range(0, 1) == 1;
            arc.pc = {cx, cy};
            const point p1 = {(int)lround(cx + r * cos(a1)), (int)lround(cy + r * sin(a1))};
            const point p2 = {(int)lround(cx + r * cos(a2)), (int)lround(cy + r * sin(a2))};
            arc.ps = cw ? p2 : p1;
            arc.pe = cw ? p1 : p2;
            MAT_CURVE_SET_CW(arc.flags, cw);
            ytop = cy + r;
            const int y = ytop + range(-1, 1);
            seg = {{cx + range(-r, r / 2), y}, {cx + range(-r / 2, r), y}};
            break;
        }
        case 1: { /* T a segment, L a half circle on a horizontal chord under it */
            const bool cw = range(0, 1) == 1;
            arc.pc = {cx, cy};
            arc.ps = {cx - r, cy};
            arc.pe = {cx + r, cy};
            MAT_CURVE_SET_CW(arc.flags, cw); /* clockwise: the upper half */
            ytop = cw ? cy + r : cy;
            const int y = ytop + range(-1, 1);
            seg = {{cx + range(-2 * r, 0), y + range(-2, 2)}, {cx + range(0, 2 * r), y}};
            l_is_seg = 0;
            break;
        }
        default: { /* anything */
            const double a = std::uniform_real_distribution<double>(-M_PI, M_PI)(g);
            const double s = std::uniform_real_distribution<double>(-6, 6)(g);
            arc.pc = {cx, cy};
            arc.ps = {(int)lround(cx + r * cos(a)), (int)lround(cy + r * sin(a))};
            arc.pe = {(int)lround(cx + r * cos(a + s)), (int)lround(cy + r * sin(a + s))};
            MAT_CURVE_SET_CW(arc.flags, s < 0);
            seg = {{cx + range(-2 * r, 2 * r), cy + range(-2 * r, 2 * r)},
                   {cx + range(-2 * r, 2 * r), cy + range(-2 * r, 2 * r)}};
            ytop = std::max(seg.ps.y, seg.pe.y);
            l_is_seg = range(0, 1);
            break;
        }
        }
        point on_seg = {}, on_curve = {};
        int dist = -1, intersect = -1;
        ASSERT_EQ(mat_dist_seg2curve(&seg, &arc, DIST_MODE_FULL, &on_seg, &on_curve, &dist, &intersect), 0);

        shape s_seg = {}, s_arc = {};
        s_seg.type = MAT_SHAPE_SEG;
        s_seg.s.seg = seg;
        s_arc.type = MAT_SHAPE_CURVE;
        s_arc.s.curve = arc;
        mat_dist d = {};
        ASSERT_EQ(mat__dist(&s_seg, &s_arc, &d, DIST_MODE_FULL), 0);
        ASSERT_EQ(d.dist, dist) << "pair " << i;
        EXPECT_EQ(d.intersect, intersect) << "pair " << i;
        EXPECT_TRUE(d.ps.x == on_seg.x && d.ps.y == on_seg.y && d.pe.x == on_curve.x && d.pe.y == on_curve.y)
            << "pair " << i;
        const bool direct_touch = dist == 0 && (l_is_seg ? on_seg.y : on_curve.y) == ytop;
        const bool via_touch = d.dist == 0 && (l_is_seg ? d.ps.y : d.pe.y) == ytop;
        EXPECT_EQ(direct_touch, via_touch) << "pair " << i;

        /* the other order: the same distance, the points exchanged back
         * unless the shapes touch */
        mat_dist e = {};
        ASSERT_EQ(mat__dist(&s_arc, &s_seg, &e, DIST_MODE_FULL), 0);
        EXPECT_EQ(e.dist, dist) << "pair " << i;
        if (dist != 0) {
            EXPECT_TRUE(e.ps.x == on_curve.x && e.ps.y == on_curve.y && e.pe.x == on_seg.x && e.pe.y == on_seg.y)
                << "pair " << i;
        }
        touches += direct_touch;
        apart += dist > 0;
    }
    EXPECT_GT(touches, n / 20);
    EXPECT_GT(apart, n / 5);
}

/* Records written into a polygon's own array and appended there agree with
 * appends of copies: one at a time (each join running the top-touch test,
 * as simplification builds) and as one batch.  The repair configurations
 * above, moved about, and random runs of segments and arcs (with and
 * without re-centring) give the same edges, box, top and statuses. */
TEST_F(PolyTopTouch, PlacedAppendsAgreeWithAppendsOfCopies)
{
    const std::vector<std::vector<PEdge>> repairs = {
        {arc_at(0, 0, 50, 0, true), seg_at(100, 0), seg_at(150, 50), seg_at(200, 50), seg_at(200, -100),
         seg_at(0, -100)},
        {arc_at(0, 0, 50, 0, true), seg_at(100, 0), seg_at(200, 0), seg_at(200, 50), seg_at(50, 50),
         seg_at(-100, 50), seg_at(-100, -100), seg_at(0, -100)},
        {seg_at(-10, 0), seg_at(-10, 50), seg_at(110, 50), seg_at(110, 0), arc_at(100, 0, 50, 0, false),
         seg_at(0, 0)},
    };
#if defined(__SANITIZE_ADDRESS__)
    const int n = 150;
#else
    const int n = 600;
#endif
    std::mt19937_64 g(4051);
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    int repaired = 0;
    for (int i = 0; i < n; i++) {
        std::vector<PEdge> e;
        if (i % 2 == 0) {
            const int dx = range(-1000000, 1000000), dy = range(-1000000, 1000000);
            e = repairs[(size_t)(i / 2) % repairs.size()];
            for (PEdge &x : e) {
                x.p = {x.p.x + dx, x.p.y + dy};
                x.c = {x.c.x + dx, x.c.y + dy};
            }
        } else {
            /* A short walk on a coarse grid, so that ends meet tops. */
            const int m = range(1, 12);
            point at = {range(-5, 5) * 50, range(-5, 5) * 50};
            for (int k = 0; k < m; k++) {
                const point next = {at.x + range(-2, 2) * 50, at.y + range(-2, 2) * 50};
                if (range(0, 2) == 0)
                    e.push_back(arc_at(at.x, at.y, (at.x + next.x) / 2, (at.y + next.y) / 2, range(0, 1) == 1));
                else
                    e.push_back(seg_at(at.x, at.y));
                at = next;
            }
        }
        const char round = (char)(i % 4 == 1);
        const int m = (int)e.size();
        for (int batch = 0; batch < 2; batch++) {
            /* Appends of copies, one at a time or all at once. */
            mat_cont_struc *a = nullptr;
            ASSERT_EQ(mat__poly_create(m + 2, &a), 0);
            std::vector<mat_cont_struc> recs;
            for (const PEdge &x : e)
                recs.push_back(make_rec(x));
            log_recorder::clear();
            int st_a = 0;
            if (batch)
                st_a = mat_poly_append_own(&a, recs.data(), round, 1, m);
            else
                for (int k = 0; k < m && st_a == 0; k++)
                    st_a = mat_poly_append_own(&a, &recs[(size_t)k], round, 1, 1);
            const size_t logged_a = log_recorder::records().size();
            /* The same records placed in the array first. */
            mat_cont_struc *b = nullptr;
            ASSERT_EQ(mat__poly_create(m + 2, &b), 0);
            for (int k = 0; k < m; k++)
                *MAT_POLY_EDGE(b, k) = make_rec(e[(size_t)k]);
            log_recorder::clear();
            const int st_b = batch ? mat_poly_append_placed(&b, round, 1, m)
                                   : mat_poly_append_placed_singly(&b, round, 1, m);
            EXPECT_EQ(st_b, st_a) << "case " << i << " batch " << batch;
            EXPECT_EQ(log_recorder::records().size(), logged_a) << "case " << i << " batch " << batch;
            if (st_a == 0 && st_b == 0) {
                EXPECT_EQ(b->e.poly.nedge, a->e.poly.nedge);
                EXPECT_EQ(b->e.poly.ntop, a->e.poly.ntop) << "case " << i << " batch " << batch;
                EXPECT_EQ(b->e.poly.ytop, a->e.poly.ytop) << "case " << i << " batch " << batch;
                EXPECT_EQ(memcmp(MAT_POLY_LIM(b), MAT_POLY_LIM(a), sizeof(mat_cont_struc)), 0) << "case " << i;
                EXPECT_EQ(memcmp(MAT_POLY_EDGE(b, 0), MAT_POLY_EDGE(a, 0), (size_t)m * sizeof(mat_cont_struc)), 0)
                    << "case " << i << " batch " << batch;
                if (!batch && i % 2 == 0)
                    for (int k = 0; k < m; k++) {
                        const mat_cont_struc *x = MAT_POLY_EDGE(a, k);
                        repaired += x->e.seg.ps.y != e[(size_t)k].p.y ||
                                    (e[(size_t)k].arc && x->e.curve.pc.y != e[(size_t)k].c.y);
                    }
            }
            mat__poly_free(a);
            mat__poly_free(b);
        }
    }
    log_recorder::clear();
    EXPECT_GT(repaired, 0); /* the repairs did run */
}

} // namespace
