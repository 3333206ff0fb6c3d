/* Sliver and neck detection: gaps between islands against GEOS distances,
 * notches and necks within one island (necks against a GEOS inward buffer),
 * the reported shapes, the perimeter test and the merging of repeated
 * reports on hand-built records, errors and the release of every block. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <geos_c.h>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/cont_geos.h"
#include "mat/contour/mat_cont.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_sliver.h"
#include "mat/path/mat_sliver_int.h"
#include "mat/path/sliver_test_util.h"
#include "support/case_count.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

using namespace sliver_test;

/* Two 100-mil squares facing each other across `gap` along x. */
void two_pads(SliverRun &r, int gap)
{
    r.conts.push_back(fx_cont({fx_rect(0, 0, 100 * MIL, 100 * MIL, true)}));
    r.conts.push_back(fx_cont({fx_rect(100 * MIL + gap, 0, 200 * MIL + gap, 100 * MIL, true)}));
}

TEST(Sliver, IslandPairGapsEqualGeosDistance)
{
    Geos g;
    for (int gap : {MIL / 2, 3 * MIL, 10 * MIL}) {
        GEOSGeometry *a = geos_poly(g.h, rect_pts(0, 0, 100 * MIL, 100 * MIL));
        GEOSGeometry *b = geos_poly(g.h, rect_pts(100 * MIL + gap, 0, 200 * MIL + gap, 100 * MIL));
        double want = 0;
        ASSERT_TRUE(GEOSDistance_r(g.h, a, b, &want));
        GEOSGeom_destroy_r(g.h, a);
        GEOSGeom_destroy_r(g.h, b);
        SliverRun r;
        two_pads(r, gap);
        r.go(params(0, 0));
        ASSERT_EQ(r.status, 0) << gap;
        if (gap > 5 * MIL) {
            EXPECT_EQ(r.slivers.num, 0);
            EXPECT_EQ(r.report.num, 0);
            continue;
        }
        ASSERT_GE(r.slivers.num, 1) << gap;
        for (int i = 0; i < r.slivers.num; i++) {
            EXPECT_EQ(r.slivers.arr[i].type, MAT_SHAPE_SEG);
            EXPECT_EQ(r.slivers.gap[i], (int)lround(want));
            const mat_seg &s = r.slivers.arr[i].s.seg;
            EXPECT_NEAR(hypot((double)s.pe.x - s.ps.x, (double)s.pe.y - s.ps.y), want, 1.0);
        }
        EXPECT_EQ(r.slivers.key, nullptr);
    }
}

TEST(Sliver, IslandPairModesOfDifferentNets)
{
    {
        SliverRun r;
        two_pads(r, 3 * MIL);
        r.go(params(0, MAT_SLIVER_DIFF_NET_IGNORE));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.slivers.num + r.report.num, 0);
    }
    {
        SliverRun r;
        two_pads(r, 3 * MIL);
        r.go(params(0, MAT_SLIVER_DIFF_NET_MEASURE));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.slivers.num, 0);
        /* one record per edge of the longer list: the facing edge of one
         * pad and its two neighbours ending at the gap */
        ASSERT_GE(r.report.num, 1);
        for (int i = 0; i < r.report.num; i++)
            EXPECT_EQ(r.report.gap[i], 3 * MIL);
    }
    {
        SliverRun r;
        two_pads(r, 0); /* touching */
        r.go(params(0, 0));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.slivers.num + r.report.num, 0);
    }
}

/* A 200-mil square with a slot `w` wide and 100 mil deep from its top. */
mat_cont_struc *notched(int w)
{
    const int H = 200 * MIL, a = 90 * MIL, d = 100 * MIL;
    return fx_cont(
        {fx_poly_pts({{0, 0}, {0, H}, {a, H}, {a, H - d}, {a + w, H - d}, {a + w, H}, {H, H}, {H, 0}}, true)});
}

TEST(Sliver, NotchIsAGapNotANeck)
{
    for (int mode = 0; mode <= 3; mode++) {
        SliverRun r;
        r.conts.push_back(notched(2 * MIL));
        r.go(params(mode, 0, 1.0));
        ASSERT_EQ(r.status, 0) << mode;
        if (mode == 3) {
            EXPECT_EQ(r.slivers.num + r.report.num, 0);
            continue;
        }
        EXPECT_EQ(r.report.num, 0);
        /* the slot's mouth is found by four pairs of edges: one place,
         * reported once as a segment, a region or a line */
        ASSERT_EQ(r.slivers.num, 1) << mode;
        const int want_type[3] = {MAT_SHAPE_SEG, MAT_SHAPE_CONT, MAT_SHAPE_LINE};
        for (int i = 0; i < r.slivers.num; i++) {
            EXPECT_EQ(r.slivers.gap[i], 2 * MIL);
            EXPECT_EQ(r.slivers.arr[i].type, want_type[mode]);
        }
    }
    for (int mode = 0; mode <= 3; mode++) {
        SliverRun r;
        r.conts.push_back(notched(2 * MIL));
        r.go(params(mode, 0, 0.0));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.slivers.num + r.report.num, 0) << mode;
    }
}

/* Two 50-mil pads joined by a 30-mil trace of width w. */
std::vector<point> dumbbell_pts(int w)
{
    const int P = 50 * MIL, T = 30 * MIL, c = 25 * MIL, hw = w / 2;
    return {{0, 0},         {0, P},         {P, P},     {P, c + hw},     {P + T, c + hw}, {P + T, P},
            {2 * P + T, P}, {2 * P + T, 0}, {P + T, 0}, {P + T, c - hw}, {P, c - hw},     {P, 0}};
}

TEST(Sliver, NeckWhereGeosInwardBufferSplitsTheIsland)
{
    Geos g;
    for (int w : {4 * MIL, 6 * MIL}) {
        sliver_param p = params(MAT_SLIVER_FIND_BOTTLENECKS, 0, 1.0);
        GEOSGeometry *isl = geos_poly(g.h, dumbbell_pts(w));
        GEOSGeometry *shrunk = GEOSBuffer_r(g.h, isl, -(p.search_dist + 2) / 2.0, 8);
        const bool splits = GEOSGetNumGeometries_r(g.h, shrunk) > 1;
        EXPECT_EQ(splits, w == 4 * MIL);
        GEOSGeom_destroy_r(g.h, shrunk);
        GEOSGeom_destroy_r(g.h, isl);
        SliverRun r;
        r.conts.push_back(fx_cont({fx_poly_pts(dumbbell_pts(w), true)}));
        r.go(p);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.slivers.num, 0);
        EXPECT_EQ(r.report.num > 0, splits) << w;
        for (int i = 0; i < r.report.num; i++) {
            EXPECT_NEAR(r.report.gap[i], w, 1);
            EXPECT_EQ(r.report.arr[i].type, MAT_SHAPE_SEG);
        }
    }
}

TEST(Sliver, EmptyInputAndArgumentErrors)
{
    log_recorder::install();
    const int base = live_blocks();
    sliver_param p = params(0, 0);
    p.size = 1001;
    sliver_list s, rep;
    memset(&s, 0x55, sizeof s);
    memset(&rep, 0x55, sizeof rep);
    mat_cont_struc *none[1] = {nullptr};
    EXPECT_EQ(mat__sliver(none, 0, &p, &s, &rep), 0);
    EXPECT_EQ(p.window, 1201);
    EXPECT_EQ(s.num, 0);
    EXPECT_EQ(rep.num, 0);
    EXPECT_EQ(s.arr, nullptr);
    EXPECT_EQ(mat__sliver(nullptr, 1, &p, &s, &rep), MAT_SLIVER_ERR);
    EXPECT_EQ(mat__sliver(none, 1, nullptr, &s, &rep), MAT_SLIVER_ERR);
    EXPECT_EQ(live_blocks(), base);
}

TEST(Sliver, NecksRefuseIslandPairsAndLeaveNothingBehind)
{
    const int base = live_blocks();
    {
        SliverRun r;
        two_pads(r, 3 * MIL);
        sliver_param p = params(MAT_SLIVER_FIND_BOTTLENECKS, 0);
        p.size = 10;
        r.go(p);
        EXPECT_EQ(r.status, MAT_SLIVER_ERR);
        EXPECT_EQ(p.window, 12);
        EXPECT_EQ(r.slivers.num + r.report.num, 0);
    }
    EXPECT_EQ(live_blocks(), base);
}

TEST(Sliver, InputContoursKeepTheirCoordinates)
{
    SliverRun r;
    two_pads(r, 3 * MIL);
    r.conts.push_back(notched(2 * MIL));
    std::vector<mat_cont_struc *> copies;
    for (mat_cont_struc *c : r.conts) {
        mat_cont_struc *d = nullptr;
        ASSERT_EQ(mat__cont_dup(c, &d), 0);
        copies.push_back(d);
    }
    r.go(params(1, 0, 1.0));
    ASSERT_EQ(r.status, 0);
    for (size_t i = 0; i < copies.size(); i++) {
        char equal = 0;
        ASSERT_EQ(mat__cont_compare(r.conts[i], copies[i], 0.0, &equal), 0);
        EXPECT_TRUE(equal) << i;
        mat__cont_free(copies[i]);
    }
}

/* A dpoly of a fixture polygon, freed with it. */
struct FxDpoly {
    mat_cont_struc *poly;
    dpoly dp;
    explicit FxDpoly(mat_cont_struc *p) : poly(p)
    {
        mat__dipoly_init(&dp);
        EXPECT_EQ(mat__dipoly_create(&dp, poly), 0);
    }
    ~FxDpoly()
    {
        mat__dipoly_free(&dp);
        mat__cont_free(poly);
    }
    sliver_perim perim(int e1, int e2, int key)
    {
        sliver_perim p;
        memset(&p, 0, sizeof p);
        p.edge1 = &dp.edge[e1];
        p.edge2 = &dp.edge[e2];
        p.dipoly = &dp;
        double o = dp.edge[e2].cum_len - dp.edge[e1].cum_len - dp.edge[e1].len;
        double t = dp.edge[e1].cum_len + dp.total_length - dp.edge[e2].cum_len - dp.edge[e2].len;
        p.approx_perim_dist = o < t ? o : t;
        p.dir = o <= t ? 1 : 2;
        p.key = key;
        return p;
    }
};

shape seg(int x1, int y1, int x2, int y2)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SEG;
    s.s.seg.ps = {x1, y1};
    s.s.seg.pe = {x2, y2};
    return s;
}

const int SLOT_A = 90 * MIL, SLOT_H = 200 * MIL, SLOT_D = 100 * MIL;

mat_cont_struc *notched_poly(int w)
{
    const int H = SLOT_H, a = SLOT_A, d = SLOT_D;
    return fx_poly_pts({{0, 0}, {0, H}, {a, H}, {a, H - d}, {a + w, H - d}, {a + w, H}, {H, H}, {H, 0}}, true);
}

TEST(SliverPerimeter, CornerSlotAndParallelHoleEdges)
{
    log_recorder::install();
    sliver_param p = params(0, 0, 1.0);
    p.min_perim_dist = 1;
    {
        /* the two sides of a corner: no way between them at all */
        FxDpoly sq(fx_rect(0, 0, 10000, 10000, true));
        sliver_perim pr = sq.perim(0, 1, 3);
        EXPECT_EQ(pr.approx_perim_dist, 0.0);
        shape c = seg(0, 9000, 1000, 10000);
        char keep = 1;
        EXPECT_EQ(
            mat_sliver_eval_candidate(&c, 1414, 0, (int)sq.dp.total_length, &p, &pr, &keep, nullptr, nullptr, nullptr),
            MAT_SLIVER_ERR);
        EXPECT_EQ(keep, 0);
        const std::vector<std::string> checks = log_recorder::checks();
        EXPECT_FALSE(checks.empty());
        if (!checks.empty()) {
            EXPECT_EQ(checks.back(), "sliver_perim->approx_perim_dist > 0");
        }
        /* and the search passes such pairs over before measuring them */
        for (int mode : {0, 3}) {
            SliverRun r;
            r.conts.push_back(fx_cont({fx_rect(0, 0, 10000, 10000, true)}));
            r.go(params(mode, 0, 1.0));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.slivers.num + r.report.num, 0);
        }
    }
    {
        const int w = 2 * MIL, y = SLOT_H - SLOT_D / 2;
        FxDpoly slot(notched_poly(w));
        sliver_perim pr = slot.perim(2, 4, 7);
        EXPECT_EQ(pr.dir, 1);
        shape c = seg(SLOT_A, y, SLOT_A + w, y);
        char keep = 0;
        int key = 0;
        dedge r1, r2;
        ASSERT_EQ(mat_sliver_eval_candidate(&c, w, 0, (int)slot.dp.total_length, &p, &pr, &keep, &key, &r1, &r2), 0);
        EXPECT_EQ(keep, 1);
        EXPECT_EQ(key, 7);
        EXPECT_EQ(r1.len, SLOT_D / 2); /* the parts of the sides below the candidate */
        EXPECT_EQ(r2.len, SLOT_D / 2);
        /* a ratio above the way over the gap rejects */
        p.dist2sliver_min = 60.0;
        ASSERT_EQ(mat_sliver_eval_candidate(&c, w, 0, (int)slot.dp.total_length, &p, &pr, &keep, &key, &r1, &r2), 0);
        EXPECT_EQ(keep, 0);
        p.dist2sliver_min = 1.0;
    }
    {
        /* a long narrow hole: the candidate near one end is moved to the
         * middle of the edges' overlap */
        const int L = 100 * MIL, w = 2 * MIL;
        FxDpoly hole(fx_rect(0, 0, L, w, false));
        sliver_perim pr = hole.perim(0, 2, 9);
        shape c = seg(1000, 0, 1000, w);
        char keep = 0;
        ASSERT_EQ(
            mat_sliver_eval_candidate(&c, w, 1, (int)hole.dp.total_length, &p, &pr, &keep, nullptr, nullptr, nullptr),
            0);
        EXPECT_EQ(keep, 1);
        EXPECT_EQ(c.s.seg.ps.x, L / 2);
        EXPECT_EQ(c.s.seg.ps.y, 0);
        EXPECT_EQ(c.s.seg.pe.x, L / 2);
        EXPECT_EQ(c.s.seg.pe.y, w);
        /* not a hole: the candidate stays */
        shape c2 = seg(1000, 0, 1000, w);
        ASSERT_EQ(
            mat_sliver_eval_candidate(&c2, w, 0, (int)hole.dp.total_length, &p, &pr, &keep, nullptr, nullptr, nullptr),
            0);
        EXPECT_EQ(c2.s.seg.ps.x, 1000);
    }
}

TEST(SliverPerimeter, SamePlaceKeepsTheNarrowestInTheEarlierPosition)
{
    const int base = live_blocks();
    sliver_param p = params(0, 0, 1.0);
    const int w = 2 * MIL, y = SLOT_H - SLOT_D / 2;
    {
        FxDpoly slot(notched_poly(w));
        struct Case {
            int first_gap, second_gap, kept_gap, kept_y;
        };
        const Case cases[] = {{7, 5, 5, y + 50}, {5, 7, 5, y}, {5, 5, 5, y}};
        for (const Case &k : cases) {
            sliver_list l;
            memset(&l, 0, sizeof l);
            shape other = seg(0, 0, 10, 10);
            ASSERT_EQ(mat_sliver_make_slivers(&other, 3, 0, 0, &l, &p, nullptr), 0);
            sliver_perim pr = slot.perim(2, 4, 11);
            shape a = seg(SLOT_A, y, SLOT_A + w, y);
            ASSERT_EQ(mat_sliver_make_slivers(&a, k.first_gap, 0, (int)slot.dp.total_length, &l, &p, &pr), 0);
            pr = slot.perim(2, 4, 11);
            shape b = seg(SLOT_A, y + 50, SLOT_A + w, y + 50);
            ASSERT_EQ(mat_sliver_make_slivers(&b, k.second_gap, 0, (int)slot.dp.total_length, &l, &p, &pr), 0);
            ASSERT_EQ(l.num, 2);
            EXPECT_EQ(l.gap[0], 3);
            EXPECT_EQ(l.gap[1], k.kept_gap);
            EXPECT_EQ(l.key[1], 11);
            EXPECT_EQ(l.arr[1].s.seg.ps.y, k.kept_y);
            /* a place of another polygon is not merged */
            pr = slot.perim(2, 4, 12);
            shape c = seg(SLOT_A, y, SLOT_A + w, y);
            ASSERT_EQ(mat_sliver_make_slivers(&c, 1, 0, (int)slot.dp.total_length, &l, &p, &pr), 0);
            EXPECT_EQ(l.num, 3);
            mat_sliver_list_release(&l);
        }
    }
    EXPECT_EQ(live_blocks(), base);
}

/* Regions made for candidates of one place: the later one replaces the
 * earlier only when narrower (the earlier region freed), in its position;
 * a candidate outside the listed region is another place. */
TEST(SliverPerimeter, RegionsOfOnePlaceMergeLikeTheirCandidates)
{
    const int base = live_blocks();
    sliver_param p = params(1, 0, 1.0);
    const int w = 2 * MIL, y = SLOT_H - SLOT_D / 2;
    {
        FxDpoly slot(notched_poly(w));
        for (int second_gap : {w - 10, w + 10}) {
            sliver_list l;
            memset(&l, 0, sizeof l);
            const mat_seg at = {{SLOT_A, y}, {SLOT_A + w, y}};
            const mat_seg deeper = {{SLOT_A, y - 30 * MIL}, {SLOT_A + w, y - 30 * MIL}};
            const int gaps[3] = {w, second_gap, w};
            const mat_seg *cands[3] = {&at, &at, &deeper};
            for (int i = 0; i < 3; i++) {
                shape region;
                memset(&region, 0, sizeof region);
                region.type = MAT_SHAPE_CONT;
                const mat_seg &c = *cands[i];
                region.s.cont =
                    fx_cont({fx_rect(c.ps.x - 1000, c.ps.y - 5 * MIL, c.pe.x + 1000 + i, c.pe.y + 5 * MIL, true)});
                sliver_perim pr = slot.perim(2, 4, 11);
                ASSERT_EQ(mat_sliver_add_place(&region, &c, gaps[i], 0, (int)slot.dp.total_length, &l, &p, &pr), 0);
            }
            ASSERT_EQ(l.num, 2) << second_gap;
            EXPECT_EQ(l.gap[0], second_gap < w ? second_gap : w);
            limits b;
            ASSERT_EQ(mat__cont_get_cont_limits(l.arr[0].s.cont, &b), 0);
            EXPECT_EQ(b.x_max, SLOT_A + w + 1000 + (second_gap < w ? 1 : 0));
            mat_sliver_list_release(&l);
        }
    }
    EXPECT_EQ(live_blocks(), base);
}

TEST(Sliver, OutputShapesCoverTheGapRegion)
{
    Geos g;
    const int gap = 3 * MIL;
    SliverRun r0, r1, r2;
    SliverRun *runs[3] = {&r0, &r1, &r2};
    for (int mode = 0; mode < 3; mode++) {
        two_pads(*runs[mode], gap);
        runs[mode]->go(params(mode, 0));
        ASSERT_EQ(runs[mode]->status, 0);
    }
    ASSERT_GE(r0.slivers.num, 1);
    ASSERT_EQ(r1.slivers.num, r0.slivers.num);
    ASSERT_EQ(r2.slivers.num, r0.slivers.num);
    sliver_param p = params(0, 0);
    GEOSGeometry *a = geos_poly(g.h, rect_pts(0, 0, 100 * MIL, 100 * MIL));
    GEOSGeometry *b = geos_poly(g.h, rect_pts(100 * MIL + gap, 0, 200 * MIL + gap, 100 * MIL));
    GEOSGeometry *ab = GEOSUnion_r(g.h, a, b);
    GEOSGeometry *grown = GEOSBuffer_r(g.h, ab, p.search_dist / 2, 32);
    GEOSGeometry *closed = GEOSBuffer_r(g.h, grown, -(p.search_dist / 2), 32);
    GEOSGeometry *gap_region = GEOSDifference_r(g.h, closed, ab);
    for (int i = 0; i < r0.slivers.num; i++) {
        const mat_seg &cand = r0.slivers.arr[i].s.seg;
        const int cx = (cand.ps.x + cand.pe.x) / 2, cy = (cand.ps.y + cand.pe.y) / 2;
        /* the report window, less what the closing's extra shrink and the
         * regrowth round away at its border */
        const int half = (int)lround(1.2 * p.size) + 5040 - 3048;
        GEOSGeometry *win = geos_poly(g.h, rect_pts(cx - half, cy - half, cx + half, cy + half));
        GEOSGeometry *target = GEOSIntersection_r(g.h, gap_region, win);
        ASSERT_EQ(r1.slivers.arr[i].type, MAT_SHAPE_CONT);
        GEOSGeometry *region = g.region(r1.slivers.arr[i].s.cont);
        GEOSGeometry *region2 = GEOSBuffer_r(g.h, region, 2, 8);
        EXPECT_EQ(GEOSCovers_r(g.h, region2, target), 1) << i;
        ASSERT_EQ(r2.slivers.arr[i].type, MAT_SHAPE_LINE);
        const mat_line &ln = r2.slivers.arr[i].s.line;
        EXPECT_EQ(MAT_W_GET_CAP(ln.w), MAT_CAP_SQUARE);
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(g.h, 2, 2);
        GEOSCoordSeq_setXY_r(g.h, seq, 0, ln.seg.ps.x, ln.seg.ps.y);
        GEOSCoordSeq_setXY_r(g.h, seq, 1, ln.seg.pe.x, ln.seg.pe.y);
        GEOSGeometry *line = GEOSGeom_createLineString_r(g.h, seq);
        GEOSGeometry *stroke =
            GEOSBufferWithStyle_r(g.h, line, MAT_W_GET_R(ln.w) + 2, 8, GEOSBUF_CAP_SQUARE, GEOSBUF_JOIN_MITRE, 5.0);
        EXPECT_EQ(GEOSCovers_r(g.h, stroke, region), 1) << i;
        for (GEOSGeometry *x : {win, target, region, region2, line, stroke})
            GEOSGeom_destroy_r(g.h, x);
    }
    for (GEOSGeometry *x : {a, b, ab, grown, closed, gap_region})
        GEOSGeom_destroy_r(g.h, x);
}

/* An island of side L at (x0, y0) with holes on a grid of 50-mil cells, a
 * random square in about half of them; cell (2, 2) holds a big hole with
 * a pad placed `gap` from its left wall (the pad is a separate island). */
mat_cont_struc *holed_island(std::mt19937 &rng, int x0, int y0, int gap, mat_cont_struc **pad)
{
    const int L = 300 * MIL, cell = 50 * MIL;
    std::vector<mat_cont_struc *> polys = {fx_rect(x0, y0, x0 + L, y0 + L, true)};
    std::uniform_int_distribution<int> coin(0, 1), side(10 * MIL, 30 * MIL), off(0, 5 * MIL);
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++) {
            const int cx = x0 + i * cell, cy = y0 + j * cell;
            if (i == 2 && j == 2) {
                polys.push_back(fx_rect(cx + 3 * MIL, cy + 3 * MIL, cx + 47 * MIL, cy + 47 * MIL, false));
                const int px = cx + 3 * MIL + gap;
                *pad = fx_cont({fx_rect(px, cy + 10 * MIL, px + 20 * MIL, cy + 40 * MIL, true)});
                continue;
            }
            if (!coin(rng))
                continue;
            const int a = side(rng), b = side(rng), ox = cx + 5 * MIL + off(rng), oy = cy + 5 * MIL + off(rng);
            polys.push_back(fx_rect(ox, oy, ox + a, oy + b, false));
        }
    return fx_cont(polys);
}

bool same_lists(const sliver_list &a, const sliver_list &b)
{
    if (a.num != b.num)
        return false;
    for (int i = 0; i < a.num; i++) {
        if (a.gap[i] != b.gap[i] || a.arr[i].type != b.arr[i].type)
            return false;
        if (a.arr[i].type != MAT_SHAPE_CONT) {
            if (memcmp(&a.arr[i], &b.arr[i], sizeof(shape)) != 0)
                return false;
            continue;
        }
        char equal = 0;
        if (mat__cont_compare(a.arr[i].s.cont, b.arr[i].s.cont, 0.0, &equal) != 0 || !equal)
            return false;
    }
    return true;
}

/* The region analysis of an island pair on the polygons that meet its
 * window gives the lists of the analysis on the whole islands. */
TEST(Sliver, WindowPartOfIslandsGivesTheWholeIslandsLists)
{
    std::mt19937 rng(651);
    std::uniform_int_distribution<int> gap(MIL / 2, 9 * MIL / 2), shift(-60 * MIL, 60 * MIL);
    const int cases = test_case_count(8, 2);
    int compared = 0;
    for (int c = 0; c < cases; c++) {
        const int g1 = gap(rng), g2 = gap(rng), dy = shift(rng);
        const unsigned seed = rng();
        for (int mode = 0; mode < 3; mode++) {
            SliverRun runs[2];
            for (int literal = 0; literal < 2; literal++) {
                std::mt19937 shape_rng(seed);
                SliverRun &r = runs[literal];
                mat_cont_struc *pad1 = nullptr, *pad2 = nullptr;
                r.conts.push_back(holed_island(shape_rng, 0, 0, g1, &pad1));
                r.conts.push_back(holed_island(shape_rng, 300 * MIL + g2, dy, g1, &pad2));
                r.conts.push_back(pad1);
                r.conts.push_back(pad2);
                mat_sliver_literal_windows = literal;
                r.go(params(mode, 0, 1.0));
                mat_sliver_literal_windows = 0;
                ASSERT_EQ(r.status, 0) << c << " " << mode << " " << literal;
            }
            EXPECT_GE(runs[0].slivers.num, 1) << c;
            EXPECT_TRUE(same_lists(runs[0].slivers, runs[1].slivers)) << c << " mode " << mode;
            EXPECT_TRUE(same_lists(runs[0].report, runs[1].report)) << c << " mode " << mode;
            compared += runs[0].slivers.num;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(Sliver, SmallRegionGoesToTheReportList)
{
    SliverRun r;
    two_pads(r, 3 * MIL);
    sliver_param p = params(1, 0);
    p.size = 500 * MIL;
    r.go(p);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.slivers.num, 0);
    ASSERT_GE(r.report.num, 1);
    for (int i = 0; i < r.report.num; i++) {
        EXPECT_EQ(r.report.arr[i].type, MAT_SHAPE_SEG);
        EXPECT_EQ(r.report.gap[i], 3 * MIL);
    }
}

/* The boolean engine fails its first tries, so the driver retries with
 * shifted operands. */
int fail_unshifted_tries(int try_num, void *arg)
{
    if (try_num >= 4)
        ++*(int *)arg;
    return try_num < 4 ? MAT_COP_ERR_ARG : 0;
}

TEST(Sliver, EngineRetriesLeaveTheInputInPlace)
{
    std::vector<mat_cont_struc *> copies;
    SliverRun r;
    two_pads(r, 3 * MIL);
    r.conts.push_back(notched(2 * MIL));
    for (mat_cont_struc *c : r.conts) {
        mat_cont_struc *d = nullptr;
        ASSERT_EQ(mat__cont_dup(c, &d), 0);
        copies.push_back(d);
    }
    int shifted = 0;
    mat_cop_set_pass_hook(fail_unshifted_tries, &shifted);
    r.go(params(0, 0, 1.0));
    mat_cop_set_pass_hook(nullptr, nullptr);
    ASSERT_EQ(r.status, 0);
    EXPECT_GT(shifted, 0);
    /* the islands reused for every candidate stayed where they were: the
     * same places as without retries */
    SliverRun plain;
    two_pads(plain, 3 * MIL);
    plain.conts.push_back(notched(2 * MIL));
    plain.go(params(0, 0, 1.0));
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(plain.slivers.num, r.slivers.num);
    for (int i = 0; i < r.slivers.num; i++) {
        EXPECT_EQ(plain.slivers.gap[i], r.slivers.gap[i]);
        EXPECT_EQ(memcmp(&plain.slivers.arr[i], &r.slivers.arr[i], sizeof(shape)), 0) << i;
    }
    EXPECT_GE(r.slivers.num, 2);
    for (size_t i = 0; i < copies.size(); i++) {
        char equal = 0;
        ASSERT_EQ(mat__cont_compare(r.conts[i], copies[i], 0.0, &equal), 0);
        EXPECT_TRUE(equal) << i;
        mat__cont_free(copies[i]);
    }
}

/* A square island with a square hole whose right wall is w from the
 * island's right side: a neck between the hole and the outline. */
TEST(Sliver, NeckBetweenAHoleAndTheOutline)
{
    for (int w : {3 * MIL, 8 * MIL}) {
        SliverRun r;
        r.conts.push_back(fx_cont(
            {fx_rect(0, 0, 100 * MIL, 100 * MIL, true), fx_rect(20 * MIL, 20 * MIL, 100 * MIL - w, 80 * MIL, false)}));
        sliver_param p = params(MAT_SLIVER_FIND_BOTTLENECKS, 0, 1.0);
        r.go(p);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.slivers.num, 0);
        if (w > p.search_dist) {
            EXPECT_EQ(r.report.num, 0);
            continue;
        }
        ASSERT_GE(r.report.num, 1);
        for (int i = 0; i < r.report.num; i++)
            EXPECT_EQ(r.report.gap[i], w);
    }
}

/* A gap inside a hole: a hole shaped like a U whose arms are 2 mil apart
 * at their narrowest. */
TEST(Sliver, NarrowPartOfAHole)
{
    SliverRun r;
    const int M = MIL;
    /* counter-clockwise hole: a wide room with a 2-mil, 60-mil long slot */
    r.conts.push_back(fx_cont({fx_rect(0, 0, 300 * M, 300 * M, true), fx_poly_pts({{50 * M, 50 * M},
                                                                                   {250 * M, 50 * M},
                                                                                   {250 * M, 150 * M},
                                                                                   {151 * M, 150 * M},
                                                                                   {151 * M, 210 * M},
                                                                                   {149 * M, 210 * M},
                                                                                   {149 * M, 150 * M},
                                                                                   {50 * M, 150 * M}},
                                                                                  false)}));
    r.go(params(0, 0, 1.0));
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(r.slivers.num, 1);
    for (int i = 0; i < r.slivers.num; i++)
        EXPECT_EQ(r.slivers.gap[i], 2 * M);
}

/* A slot-shaped hole: the nearest points of its long sides lie at a
 * corner, joined along the short side; the gap is reported across the
 * middle of the sides, in every gap mode. */
TEST(Sliver, SlotShapedHoleIsFound)
{
    const int C = 150 * MIL, L = 100 * MIL;
    for (int w : {2 * MIL, 3 * MIL}) {
        for (int mode = 0; mode < 3; mode++) {
            SliverRun r;
            r.conts.push_back(fx_cont({fx_rect(0, 0, 2 * C, 2 * C, true), fx_rect(C, C, C + L, C + w, false)}));
            r.go(params(mode, 0, 1.0));
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.report.num, 0) << w << " " << mode;
            ASSERT_EQ(r.slivers.num, 1) << w << " " << mode;
            EXPECT_EQ(r.slivers.gap[0], w);
            if (mode == 0) {
                const mat_seg &s = r.slivers.arr[0].s.seg;
                EXPECT_EQ(s.ps.x, C + L / 2);
                EXPECT_EQ(s.pe.x, C + L / 2);
                EXPECT_EQ(abs(s.pe.y - s.ps.y), w);
            }
        }
        SliverRun necks;
        necks.conts.push_back(fx_cont({fx_rect(0, 0, 2 * C, 2 * C, true), fx_rect(C, C, C + L, C + w, false)}));
        necks.go(params(MAT_SLIVER_FIND_BOTTLENECKS, 0, 1.0));
        ASSERT_EQ(necks.status, 0);
        EXPECT_EQ(necks.slivers.num + necks.report.num, 0) << w;
    }
}

/* Short edges of a hole that end no slot: a step of 2 mil in the floor of
 * a wide hole joins two edges that run the same way, and a 2-mil cut tip
 * of a hole whose sides open at 128 degrees joins edges far from running
 * against each other: no gap, as the connection runs along that edge. */
TEST(Sliver, StepOrCutTipOfAHoleIsNoGap)
{
    const int C = 100 * MIL, M = MIL;
    const std::vector<std::vector<point>> holes = {
        {{C, C}, {C + 50 * M, C}, {C + 50 * M, C + 2 * M}, {C + 100 * M, C + 2 * M}, {C + 100 * M, C + 60 * M},
         {C, C + 60 * M}},
        {{C, C}, {C + 100 * M, C + 49 * M}, {C + 100 * M, C + 51 * M}, {C, C + 100 * M}}};
    for (size_t h = 0; h < holes.size(); h++) {
        for (int mode = 0; mode < 4; mode++) {
            SliverRun r;
            r.conts.push_back(
                fx_cont({fx_rect(0, 0, 2 * C + 100 * M, 2 * C + 100 * M, true), fx_poly_pts(holes[h], false)}));
            r.go(params(mode, 0, 1.0));
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.slivers.num + r.report.num, 0) << h << " " << mode;
        }
    }
}

/* A spike narrowing to a 1000-unit tip: across its middle the outline
 * through the tip spans only a tenth of the width (rejected as a neck), the
 * outline through its wide base spans all of it (kept). */
TEST(SliverPerimeter, NeckNeedsTheOutlineToSpanTheGap)
{
    FxDpoly spike(fx_poly_pts({{0, 0}, {0, 20000}, {100000, 10500}, {100000, 9500}}, true));
    sliver_param p = params(MAT_SLIVER_FIND_BOTTLENECKS, 0, 1.0);
    const int g = 15250 - 4750;
    for (int dir : {1, 2}) {
        sliver_perim pr = spike.perim(1, 3, 5);
        pr.dir = dir;
        pr.approx_perim_dist = dir == 1 ? 1000 : 20000;
        shape c = seg(50000, 15250, 50000, 4750);
        char keep = 9;
        ASSERT_EQ(
            mat_sliver_eval_candidate(&c, g, 0, (int)spike.dp.total_length, &p, &pr, &keep, nullptr, nullptr, nullptr),
            0);
        EXPECT_EQ(keep, dir == 1 ? 0 : 1) << dir;
    }
}

TEST(Sliver, NullListsDropTheirResults)
{
    const int base = live_blocks();
    for (int mode : {0, 1}) {
        SliverRun both, no_slivers, no_report;
        for (SliverRun *r : {&both, &no_slivers, &no_report}) {
            two_pads(*r, 3 * MIL);
            r->conts.push_back(notched(2 * MIL));
        }
        sliver_param p = params(mode, 0, 1.0);
        both.go(p);
        ASSERT_EQ(both.status, 0);
        EXPECT_EQ(mat__sliver(no_slivers.conts.data(), 3, &p, nullptr, &no_slivers.report), 0);
        EXPECT_EQ(mat__sliver(no_report.conts.data(), 3, &p, &no_report.slivers, nullptr), 0);
        ASSERT_EQ(no_slivers.report.num, both.report.num);
        ASSERT_EQ(no_report.slivers.num, both.slivers.num);
        for (int i = 0; i < both.report.num; i++)
            EXPECT_EQ(no_slivers.report.gap[i], both.report.gap[i]);
        for (int i = 0; i < both.slivers.num; i++)
            EXPECT_EQ(no_report.slivers.gap[i], both.slivers.gap[i]);
    }
    EXPECT_EQ(live_blocks(), base);
}

} // namespace
