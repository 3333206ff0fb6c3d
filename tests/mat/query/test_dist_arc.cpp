/* Distances of stroked arcs against GEOS on random pairs (the arcs' strokes
 * drawn from their definition, strokes of lines as GEOS buffers), and the
 * worked cases: rings, strokes and circles inside stroked arcs, and long
 * arcs that nearly meet. */
#include <gtest/gtest.h>

#include <memory>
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

/* Strokes wider than their arc's radius cover the arc's centre and have no
 * inner side.  Points, segments and zero-width arcs against such strokes
 * through the dispatcher, the stroke drawn by GEOS as the buffer of its
 * axis: the verdict (crossing, inside, apart), the gap when apart, and
 * inside a depth no greater than the true one (the depth is measured from
 * the nearest point of the axis: r less that distance, which a stroke
 * covering its centre may exceed).  The ends lie at least 500 units apart:
 * nearer ends make the stroke one disc about their midpoint. */
TEST_F(ArcOracle, StrokesWiderThanTheirRadius)
{
    g_arcs_by_buffer = true;
    auto wide_arc = [&] {
        for (;;) {
            const bool barely = rng.coin();
            const double R = rng.real(300.0, barely ? 6000.0 : 3000.0);
            const double a = rng.real(-M_PI, M_PI);
            /* half of them barely wider than the radius, over about half a
             * turn: the end circles then cross at a shallow angle, where
             * rounding moves their crossings */
            const double s = (barely ? rng.real(0.6 * M_PI, 1.4 * M_PI) : rng.real(0.2, 1.9 * M_PI)) *
                             (rng.coin() ? 1 : -1);
            const mat_curve c = make_curve(rnd_pt(rng, -800, 800), R, a, s);
            if (llabs((long long)c.ps.x - c.pe.x) < 500 && llabs((long long)c.ps.y - c.pe.y) < 500)
                continue;
            const int r = barely ? (int)(R * (1.0 + rng.real(0.001, 0.08))) + 2
                                 : (int)rng.range((long long)R + 2, (long long)(R * 3) + 3);
            shape sh;
            sh.type = MAT_SHAPE_ARC;
            sh.s.arc = mat_arc{c.ps, c.pe, c.pc, c.flags, MAT_W_MAKE(r, MAT_CAP_ROUND)};
            return sh;
        }
    };
    ShapeGen near{rng, 2500, true, 1.0};
    const int kinds[] = {MAT_SHAPE_POINT, MAT_SHAPE_SEG, MAT_SHAPE_CURVE};
    const int pairs = test_count(400, 60);
    for (int kind : kinds) {
        int meet = 0, inside = 0, apart = 0, fragile_pairs = 0, faults = 0;
        shape b = wide_arc();
        std::unique_ptr<GeoShape> gb;
        for (int n = 0; n < pairs && faults < 5; n++) {
            /* each stroke against four shapes: GEOS's buffers cost the most */
            if (n % 4 == 0 || !gb) {
                b = wide_arc();
                gb = std::make_unique<GeoShape>(geos, b);
            }
            shape a;
            if (kind == MAT_SHAPE_POINT) {
                a.type = MAT_SHAPE_POINT;
                a.s.point = near.pt();
            } else {
                a = near.make(kind);
            }
            mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
            ASSERT_EQ(mat__dist(&a, &b, &d, DIST_MODE_FULL), 0) << shape_text(a) << " " << shape_text(b);
            GeoShape ga(geos, a);
            const Truth t = oracle(ga, *gb);
            /* integer ends and radii, and GEOS's chords of the stroke's
             * round sides (within 3e-4 r); a depth measured between
             * outlines of integer pieces may overshoot by a hair more */
            const double slack = 3.0 + 4e-4 * MAT_W_GET_R(b.s.arc.w);
            bool ok;
            if (t.meet)
                ok = d.dist == 0 && d.intersect == 1;
            else if (t.inclusion != 0)
                ok = d.intersect == 0 && d.inclusion == t.inclusion && d.dist < 0 && -d.dist <= t.gap * 1.02 + slack;
            else
                ok = d.intersect == 0 && d.inclusion == 0 && fabs(d.dist - t.gap) <= slack;
            if (!t.meet && t.gap < 3.0 && d.dist == 0)
                ok = true; /* a graze within the rounding of the stroke's ends */
            if (!ok && fragile(geos, a, b, t)) {
                fragile_pairs++;
                continue;
            }
            if (!ok) {
                faults++;
                ADD_FAILURE() << "kind " << kind << " pair " << n << ": oracle gap " << t.gap << " meet " << t.meet
                              << " inclusion " << t.inclusion << "; ours dist " << d.dist << " int " << d.intersect
                              << " inc " << d.inclusion << " " << shape_text(a) << " " << shape_text(b);
            }
            (t.meet ? meet : t.inclusion ? inside : apart)++;
        }
        EXPECT_GT(meet, kind == MAT_SHAPE_POINT ? -1 : pairs / 20) << kind;
        EXPECT_GT(inside, pairs / 20) << kind;
        EXPECT_GT(apart, pairs / 20) << kind;
        EXPECT_LT(fragile_pairs, pairs / 20) << kind;
    }
    EXPECT_TRUE(log_recorder::checks().empty());
    g_arcs_by_buffer = false;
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

/* A stroke a little wider than its arc's radius, over 140 degrees: its end
 * circles cross at a shallow angle, and the caps meet at the crossing away
 * from the arc.  A zero-width arc lying inside it (the smoothing's band
 * test of an arc edge) is inside, with no crossing; so is a segment across
 * the covered centre, and a point there measures r less its distance from
 * the nearer end. */
TEST_F(ArcOracle, StrokeBarelyWiderThanItsRadius)
{
    shape stroke, edge, seg, pt;
    stroke.type = MAT_SHAPE_ARC;
    stroke.s.arc = mat_arc{{-12446, 9430}, {-12655, -309}, {-14351, 4599}, MAT_CURVE_CW_BIT,
                           MAT_W_MAKE(5338, MAT_CAP_ROUND)};
    edge.type = MAT_SHAPE_CURVE;
    edge.s.curve = mat_curve{{-14706, 8625}, {-13033, 785}, {-16222, 4203}, MAT_CURVE_CW_BIT};
    seg.type = MAT_SHAPE_SEG;
    seg.s.seg = mat_seg{{-14500, 4600}, {-9000, 4500}};
    pt.type = MAT_SHAPE_POINT;
    pt.s.point = point{-14351, 4599};
    g_arcs_by_buffer = true;
    GeoShape gs(geos, stroke);
    for (const shape *in : {&edge, &seg, &pt}) {
        mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
        ASSERT_EQ(mat__dist(in, &stroke, &d, DIST_MODE_FULL), 0);
        GeoShape gi(geos, *in);
        const Truth t = oracle(gi, gs);
        ASSERT_EQ(t.inclusion, 1) << in->type;
        EXPECT_EQ(d.intersect, 0) << in->type;
        EXPECT_EQ(d.inclusion, MAT_DIST_INC_1_IN_2) << in->type;
        EXPECT_LT(d.dist, 0) << in->type;
        EXPECT_LE(-d.dist, t.gap + 3.0) << in->type;
    }
    g_arcs_by_buffer = false;
    /* the centre: 5338 less its distance 5193 from the nearer end */
    mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
    ASSERT_EQ(mat__dist(&pt, &stroke, &d, DIST_MODE_FULL), 0);
    EXPECT_NEAR(d.dist, -(5338 - 5193), 2);
    EXPECT_TRUE(log_recorder::checks().empty());
}

} // namespace
