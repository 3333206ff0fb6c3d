/* Sliver and neck detection on outlines with arcs: gaps between round and
 * straight islands, arc-sided notches, necks between arcs and a slot
 * between concentric arcs, against GEOS distances on the densified arcs. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include <geos_c.h>

#include "mat/contour/cont_geos.h"
#include "mat/contour/mat_cont.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_sliver.h"
#include "mat/path/mat_sliver_int.h"
#include "mat/path/sliver_test_util.h"

namespace {

using namespace sliver_test;

const auto seg_from = fx_seg;
const auto arc_from = fx_arc;

/* A clockwise round pad of radius r about (cx, cy): two half circles. */
mat_cont_struc *round_pad(int cx, int cy, int r)
{
    return fx_cont({fx_poly({arc_from(cx - r, cy, cx, cy, true), arc_from(cx + r, cy, cx, cy, true)}, true)});
}

/* GEOS distance of two contours' regions (arcs densified). */
double geos_gap(Geos &g, const mat_cont_struc *a, const mat_cont_struc *b)
{
    GEOSGeometry *ga = g.region(a), *gb = g.region(b);
    double d = -1;
    EXPECT_TRUE(GEOSDistanceIndexed_r(g.h, ga, gb, &d));
    GEOSGeom_destroy_r(g.h, ga);
    GEOSGeom_destroy_r(g.h, gb);
    return d;
}

/* The boundary of a contour's region as GEOS lines. */
struct Outline {
    Geos &g;
    GEOSGeometry *b;
    Outline(Geos &geos, const mat_cont_struc *c) : g(geos)
    {
        GEOSGeometry *r = g.region(c);
        b = GEOSBoundary_r(g.h, r);
        GEOSGeom_destroy_r(g.h, r);
    }
    ~Outline() { GEOSGeom_destroy_r(g.h, b); }
    double to(const point &p) const
    {
        GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(g.h, p.x, p.y);
        double d = -1;
        EXPECT_TRUE(GEOSDistanceIndexed_r(g.h, b, pt, &d));
        GEOSGeom_destroy_r(g.h, pt);
        return d;
    }
};

double seg_len(const mat_seg &s)
{
    return hypot((double)s.pe.x - s.ps.x, (double)s.pe.y - s.ps.y);
}

/* Island pairs with arcs: the narrowest reported gap is the GEOS distance
 * of the islands, every report is as long as its gap and runs from the
 * boundary of one island to the other's. */
TEST(SliverArcs, IslandPairGapsWithArcs)
{
    Geos g;
    const int R = 30 * MIL;
    struct Case {
        const char *name;
        bool round_second; /* a round pad facing a round pad, else a rectangle */
        int gap;
    };
    const Case cases[] = {{"arc-segment", false, MIL}, {"arc-segment", false, 3 * MIL},
                          {"arc-arc", true, MIL},      {"arc-arc", true, 3 * MIL},
                          {"arc-arc", true, 6 * MIL}};
    for (const Case &k : cases) {
        for (int dnm : {0, MAT_SLIVER_DIFF_NET_MEASURE}) {
            SliverRun r;
            r.conts.push_back(round_pad(0, 0, R));
            if (k.round_second)
                r.conts.push_back(round_pad(2 * R + k.gap, 7 * MIL, R));
            else
                r.conts.push_back(fx_cont({fx_rect(R + k.gap, -50 * MIL, R + k.gap + 60 * MIL, 40 * MIL, true)}));
            const double want = geos_gap(g, r.conts[0], r.conts[1]);
            /* the gap between round shapes is short: a small size confirms it */
            sliver_param p = params(0, dnm);
            p.size = 5 * MIL;
            r.go(p);
            ASSERT_EQ(r.status, 0) << k.name;
            const sliver_list &l = dnm == 0 ? r.slivers : r.report;
            EXPECT_EQ(dnm == 0 ? r.report.num : r.slivers.num, 0) << k.name << " " << k.gap;
            if (want > 5 * MIL) {
                EXPECT_EQ(l.num, 0) << k.name << " " << k.gap;
                continue;
            }
            ASSERT_GE(l.num, 1) << k.name << " " << k.gap;
            const Outline a(g, r.conts[0]), b(g, r.conts[1]);
            int narrowest = INT_MAX;
            for (int i = 0; i < l.num; i++) {
                ASSERT_EQ(l.arr[i].type, MAT_SHAPE_SEG);
                const mat_seg &s = l.arr[i].s.seg;
                narrowest = std::min(narrowest, l.gap[i]);
                EXPECT_GE(l.gap[i], want - 2) << k.name << " " << k.gap;
                EXPECT_NEAR(seg_len(s), l.gap[i], 1.5) << k.name << " " << k.gap;
                const double on_a = std::min(a.to(s.ps), a.to(s.pe)), on_b = std::min(b.to(s.ps), b.to(s.pe));
                EXPECT_LE(on_a, 2.0) << k.name << " " << k.gap << " " << i;
                EXPECT_LE(on_b, 2.0) << k.name << " " << k.gap << " " << i;
            }
            EXPECT_NEAR(narrowest, want, 2.0) << k.name << " " << k.gap;
        }
    }
}

/* A 100-mil square island with a 60-mil deep slot from its top: the left
 * wall straight, the right wall an arc of radius 50 mil bulging toward it,
 * so that the slot is narrowest (`w`) half way down. */
mat_cont_struc *arc_notch(int w)
{
    const int H = 100 * MIL, a = 30 * MIL, d = 60 * MIL;
    /* the right wall runs from (b, H - d) up to (b, H) about a centre to
     * its right: sag 10 mil over a 60-mil chord (radius 50, 3-4-5) */
    const int b = a + w + 10 * MIL, cy = H - d / 2, cx = b + 40 * MIL;
    return fx_cont({fx_poly({seg_from(0, 0), seg_from(0, H), seg_from(a, H), seg_from(a, H - d),
                             arc_from(b, H - d, cx, cy, true), seg_from(b, H), seg_from(H, H), seg_from(H, 0)},
                            true)});
}

TEST(SliverArcs, NotchBetweenASegmentAndAnArc)
{
    Geos g;
    for (int w : {2 * MIL, 4 * MIL}) {
        for (int mode = 0; mode < 3; mode++) {
            SliverRun r;
            r.conts.push_back(arc_notch(w));
            sliver_param p = params(mode, 0, 1.0);
            p.size = 10 * MIL;
            r.go(p);
            ASSERT_EQ(r.status, 0) << w << " " << mode;
            EXPECT_EQ(r.report.num, 0) << w << " " << mode;
            ASSERT_EQ(r.slivers.num, 1) << w << " " << mode;
            EXPECT_NEAR(r.slivers.gap[0], w, 2.0) << w << " " << mode;
            if (mode != 0)
                continue;
            const mat_seg &s = r.slivers.arr[0].s.seg;
            EXPECT_NEAR(seg_len(s), w, 2.0);
            /* across the narrowest place: half way down the slot */
            EXPECT_NEAR((s.ps.y + s.pe.y) / 2.0, 70 * MIL, 2.0);
            const Outline o(g, r.conts[0]);
            EXPECT_LE(o.to(s.ps), 2.0);
            EXPECT_LE(o.to(s.pe), 2.0);
        }
        SliverRun necks;
        necks.conts.push_back(arc_notch(w));
        necks.go(params(MAT_SLIVER_FIND_BOTTLENECKS, 0, 1.0));
        ASSERT_EQ(necks.status, 0);
        EXPECT_EQ(necks.slivers.num + necks.report.num, 0) << w;
    }
}

/* A hole 60 mil long whose floor is straight and whose roof is an arc of
 * radius 50 mil sagging 10 mil toward it, `w` above the floor at the
 * middle: the gap runs from the floor to the arc's lowest point. */
TEST(SliverArcs, HoleNarrowedByAnArc)
{
    Geos g;
    const int C = 100 * MIL, L = 60 * MIL, c = 40 * MIL;
    for (int w : {2 * MIL, 4 * MIL}) {
        const int H = w + 10 * MIL;
        /* counter-clockwise: floor, right wall, the roof back to the left,
         * left wall */
        mat_cont_struc *hole = fx_poly({seg_from(C, C), seg_from(C + L, C),
                                        arc_from(C + L, C + H, C + L / 2, C + H + c, true), seg_from(C, C + H)},
                                       false);
        for (int mode = 0; mode < 3; mode++) {
            SliverRun r;
            mat_cont_struc *h = nullptr;
            ASSERT_EQ(mat__cont_dup(hole, &h), 0);
            r.conts.push_back(fx_cont({fx_rect(0, 0, 2 * C + L, 2 * C + L, true), h}));
            sliver_param p = params(mode, 0, 1.0);
            p.size = 10 * MIL;
            r.go(p);
            ASSERT_EQ(r.status, 0) << w << " " << mode;
            EXPECT_EQ(r.report.num, 0) << w << " " << mode;
            ASSERT_EQ(r.slivers.num, 1) << w << " " << mode;
            EXPECT_NEAR(r.slivers.gap[0], w, 2.0) << w << " " << mode;
            if (mode != 0)
                continue;
            const mat_seg &s = r.slivers.arr[0].s.seg;
            EXPECT_NEAR(seg_len(s), w, 2.0) << w;
            EXPECT_NEAR((s.ps.x + s.pe.x) / 2.0, C + L / 2, 2.0) << w;
            const Outline o(g, r.conts[0]);
            EXPECT_LE(o.to(s.ps), 2.0);
            EXPECT_LE(o.to(s.pe), 2.0);
        }
        mat__cont_free(hole);
    }
}

/* An hourglass: two straight sides 60 mil apart joined by arcs of radius
 * 50 mil bulging 10 mil inwards, `w` apart at the waist. */
mat_cont_struc *hourglass(int w, GEOSGeometry **geos, Geos &g)
{
    const int L = 60 * MIL, H = w + 20 * MIL, c = 40 * MIL;
    mat_cont_struc *poly = fx_poly({seg_from(0, 0), seg_from(0, H), arc_from(0, H, L / 2, H + c, false),
                                    seg_from(L, H), arc_from(L, 0, L / 2, -c, false)},
                                   true);
    mat_cont_struc *cont = fx_cont({poly});
    *geos = g.region(cont);
    return cont;
}

/* Round pads of radius 25 mil, centres 80 mil apart, joined by a trace of
 * width w: the trace meets each pad on its circle. */
mat_cont_struc *round_dumbbell(int w, GEOSGeometry **geos, Geos &g)
{
    const int R = 25 * MIL, D = 80 * MIL, hw = w / 2;
    const int x = (int)lround(sqrt((double)R * R - (double)hw * hw));
    mat_cont_struc *poly = fx_poly({seg_from(x, hw), seg_from(D - x, hw), arc_from(D - x, hw, D, 0, true),
                                    seg_from(D - x, -hw), seg_from(x, -hw), arc_from(x, -hw, 0, 0, true)},
                                   true);
    /* the arcs run from the trace's end round the pad */
    mat_cont_struc *cont = fx_cont({poly});
    *geos = g.region(cont);
    return cont;
}

/* Necks between two arcs and between the straight sides of a trace that
 * ends on round pads: reported exactly when GEOS's inward buffer by half
 * the search distance splits the island, with the width as the gap. */
TEST(SliverArcs, NecksWithArcsWhereGeosInwardBufferSplits)
{
    Geos g;
    using maker = mat_cont_struc *(*)(int, GEOSGeometry **, Geos &);
    const struct {
        const char *name;
        maker make;
    } shapes[] = {{"hourglass", hourglass}, {"round dumbbell", round_dumbbell}};
    for (const auto &sh : shapes) {
        for (int w : {4 * MIL, 6 * MIL}) {
            sliver_param p = params(MAT_SLIVER_FIND_BOTTLENECKS, 0, 1.0);
            SliverRun r;
            GEOSGeometry *isl = nullptr;
            r.conts.push_back(sh.make(w, &isl, g));
            GEOSGeometry *shrunk = GEOSBuffer_r(g.h, isl, -(p.search_dist + 2) / 2.0, 16);
            const bool splits = GEOSGetNumGeometries_r(g.h, shrunk) > 1;
            GEOSGeom_destroy_r(g.h, shrunk);
            GEOSGeom_destroy_r(g.h, isl);
            EXPECT_EQ(splits, w == 4 * MIL) << sh.name;
            r.go(p);
            ASSERT_EQ(r.status, 0) << sh.name << " " << w;
            EXPECT_EQ(r.slivers.num, 0);
            EXPECT_EQ(r.report.num > 0, splits) << sh.name << " " << w;
            for (int i = 0; i < r.report.num; i++) {
                EXPECT_NEAR(r.report.gap[i], w, 2.0) << sh.name;
                EXPECT_NEAR(seg_len(r.report.arr[i].s.seg), w, 2.0) << sh.name;
            }
            /* and no gap in the other modes */
            SliverRun gaps;
            gaps.conts.push_back(sh.make(w, &isl, g));
            GEOSGeom_destroy_r(g.h, isl);
            gaps.go(params(0, 0, 1.0));
            ASSERT_EQ(gaps.status, 0);
            EXPECT_EQ(gaps.slivers.num + gaps.report.num, 0) << sh.name << " " << w;
        }
    }
}

/* A hole shaped as three quarters of a ring, `w` wide between concentric
 * arcs: the gap is reported across the middle of the arcs' overlap, as
 * wide as GEOS measures the two arcs apart. */
TEST(SliverArcs, SlotBetweenConcentricArcsOfAHole)
{
    Geos g;
    const int C = 150 * MIL, R = 40 * MIL;
    for (int w : {2 * MIL, 3 * MIL}) {
        /* counter-clockwise hole: outer arc counter-clockwise from angle 0
         * to 270 degrees, the end cap inwards, the inner arc back, the cap
         * outwards */
        mat_cont_struc *hole = fx_poly({arc_from(C + R + w, C, C, C, false), seg_from(C, C - R - w),
                                        arc_from(C, C - R, C, C, true), seg_from(C + R, C)},
                                       false);
        SliverRun r;
        r.conts.push_back(fx_cont({fx_rect(0, 0, 2 * C, 2 * C, true), hole}));
        /* the two circles of the arcs, densified finely by GEOS */
        GEOSGeometry *region = g.region(r.conts[0]);
        GEOSGeometry *outer = GEOSGeom_createPointFromXY_r(g.h, C, C);
        GEOSGeometry *ring_out = GEOSBuffer_r(g.h, outer, R + w, 400);
        GEOSGeometry *ring_in = GEOSBuffer_r(g.h, outer, R, 400);
        double want = -1;
        {
            GEOSGeometry *bo = GEOSBoundary_r(g.h, ring_out), *bi = GEOSBoundary_r(g.h, ring_in);
            EXPECT_TRUE(GEOSDistanceIndexed_r(g.h, bo, bi, &want));
            GEOSGeom_destroy_r(g.h, bo);
            GEOSGeom_destroy_r(g.h, bi);
        }
        for (GEOSGeometry *x : {region, outer, ring_out, ring_in})
            GEOSGeom_destroy_r(g.h, x);
        r.go(params(0, 0, 1.0));
        ASSERT_EQ(r.status, 0) << w;
        ASSERT_EQ(r.slivers.num, 1) << w;
        EXPECT_EQ(r.report.num, 0) << w;
        EXPECT_NEAR(r.slivers.gap[0], want, 2.0) << w;
        const mat_seg &s = r.slivers.arr[0].s.seg;
        EXPECT_NEAR(seg_len(s), want, 2.0) << w;
        /* radial, at the mean angle of the overlap (135 degrees) */
        const double mx = (s.ps.x + s.pe.x) / 2.0 - C, my = (s.ps.y + s.pe.y) / 2.0 - C;
        EXPECT_NEAR(atan2(my, mx) * 180.0 / M_PI, 135.0, 0.5) << w;
        EXPECT_NEAR(hypot(mx, my), R + w / 2.0, 2.0) << w;
    }
}

/* An arc about the origin from angle a0 through sweep (degrees, negative
 * clockwise), sampled densely. */
std::vector<dpt> arc_samples(double r, double a0, double sweep)
{
    std::vector<dpt> out;
    for (int i = 0; i <= 4000; i++) {
        const double a = (a0 + sweep * i / 4000.0) * M_PI / 180.0;
        out.push_back({r * cos(a), r * sin(a)});
    }
    return out;
}

/* The shadow of an arc on a segment and the stubs at its ends, against
 * dense samples of the arc: an arc that bulges past its end points casts
 * the longer shadow of its extreme points. */
TEST(SliverArcs, ShadowAndStubsOfArcs)
{
    const int R = 20000;
    struct Case {
        double a0, sweep;
        mat_seg cand;
    };
    const Case cases[] = {
        {20, 90, {{5000, -30000}, {5000, 30000}}},  /* over the top */
        {20, 90, {{5000, 0}, {5000, 10000}}},       /* clipped by the candidate */
        {200, -100, {{-30000, 3000}, {30000, 3000}}}, /* clockwise over the left */
        {0, 270, {{-30000, -30000}, {30000, 30000}}}, /* three quarters, diagonal */
        {-45, 90, {{-30000, 100}, {30000, 100}}},   /* across the right */
    };
    for (const Case &k : cases) {
        const double a1 = k.a0 + k.sweep;
        const point ps = {(int)lround(R * cos(k.a0 * M_PI / 180)), (int)lround(R * sin(k.a0 * M_PI / 180))};
        const point pe = {(int)lround(R * cos(a1 * M_PI / 180)), (int)lround(R * sin(a1 * M_PI / 180))};
        dpoly dp;
        mat__dipoly_init(&dp);
        mat_cont_struc *poly = fx_poly({arc_from(ps.x, ps.y, 0, 0, k.sweep < 0), seg_from(pe.x, pe.y)}, true);
        ASSERT_EQ(mat__dipoly_create(&dp, poly), 0);
        const dedge &arc = dp.edge[0];
        ASSERT_EQ(arc.shape.type, MAT_SHAPE_CURVE);
        /* shadow: the extent of the samples' projections on the candidate */
        const std::vector<dpt> pts = arc_samples(R, k.a0, k.sweep);
        const double vx = k.cand.pe.x - k.cand.ps.x, vy = k.cand.pe.y - k.cand.ps.y, l2 = vx * vx + vy * vy;
        double tmin = 1, tmax = 0;
        for (const dpt &q : pts) {
            double t = ((q.x - k.cand.ps.x) * vx + (q.y - k.cand.ps.y) * vy) / l2;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            tmin = std::min(tmin, t);
            tmax = std::max(tmax, t);
        }
        double shadow = -1;
        ASSERT_EQ(mat_sliver_edge_shadow(&arc, &k.cand, &shadow), 0);
        EXPECT_NEAR(shadow, (tmax - tmin) * sqrt(l2), 2.0) << k.a0 << " " << k.sweep;
        /* stubs: 20 units along the tangent, into the arc from its end */
        for (int end : {1, 2}) {
            dedge stub;
            ASSERT_EQ(mat_sliver_edge_stub(&arc, end, &stub), 0);
            ASSERT_EQ(stub.shape.type, MAT_SHAPE_SEG);
            const dpt at = end == 1 ? stub.shape.s.seg.ps : stub.shape.s.seg.pe;
            const dpt free_end = end == 1 ? stub.shape.s.seg.pe : stub.shape.s.seg.ps;
            const point want_at = end == 1 ? ps : pe;
            EXPECT_NEAR(at.x, want_at.x, 0.5);
            EXPECT_NEAR(at.y, want_at.y, 0.5);
            EXPECT_NEAR(hypot(free_end.x - at.x, free_end.y - at.y), 20.0, 0.01);
            /* on the circle (a tangent leaves it by 400 / 2R) and within
             * the arc's sweep */
            EXPECT_NEAR(hypot(free_end.x, free_end.y), R, 1.0);
            double t = (atan2(free_end.y, free_end.x) * 180.0 / M_PI - k.a0) * (k.sweep < 0 ? -1 : 1);
            t = fmod(fmod(t, 360.0) + 360.0, 360.0);
            EXPECT_LT(t, fabs(k.sweep)) << k.a0 << " " << k.sweep << " end " << end;
        }
        mat__dipoly_free(&dp);
        mat__cont_free(poly);
    }
}

} // namespace
