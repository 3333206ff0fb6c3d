/*
 * The fill's edge graph and partition: arcs copied as y-monotone pieces,
 * the vertex list, the scans, and the cuts and cut strokes against GEOS on
 * random and degenerate regions, with and without the box index.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <random>

#include "mat/fill/fill_test_util.h"
#include "mat/mat_test_log.h"
#include "tov/tov_com.h"

namespace {

fill_setup test_setup()
{
    fill_setup s = mat_fill_inch_setup;
    return s;
}

struct FillPartition : ::testing::Test {
    fill_setup setup = test_setup();
    fill_lines lines;
    void SetUp() override
    {
        log_clear();
        ASSERT_EQ(mat__fill_construct(&lines, 100), 0);
    }
    void TearDown() override
    {
        mat__fill_destruct(&lines);
        fill_graph_reset(&setup);
    }
};

TEST_F(FillPartition, RectangleHasNoCut)
{
    mat_cont_struc *rect = fx_rect(0, 0, 20000, 10000, true);
    for (bool index : {false, true}) {
        ASSERT_EQ(fill_graph_load(rect, index, &setup), 0);
        EXPECT_EQ(mat_fill_st()->num_vertices, 4);
        EXPECT_EQ(fill_chain().size(), 4u);
        lines.num = 0;
        ASSERT_EQ(mat_fill_partition(&lines, 1, 0), 0);
        EXPECT_TRUE(fill_cuts().empty());
        EXPECT_EQ(lines.num, 0);
    }
    mat__cont_free(rect);
}

TEST_F(FillPartition, HexagonHasOneCutAndOneStroke)
{
    /* Left and right vertices at the same mid-height. */
    mat_cont_struc *hex =
        fx_poly_pts({{0, 10000}, {8000, 20000}, {22000, 20000}, {30000, 10000}, {22000, 0}, {8000, 0}}, true);
    for (bool index : {false, true}) {
        SCOPED_TRACE(index ? "index" : "no index");
        ASSERT_EQ(fill_graph_load(hex, index, &setup), 0);
        lines.num = 0;
        ASSERT_EQ(mat_fill_partition(&lines, 0, 0), 0);
        std::vector<dseg> cuts = fill_cuts();
        ASSERT_EQ(cuts.size(), 2u);
        /* One in each direction between the two side vertices. */
        const bool forward = cuts[0].ps.x == 0 && cuts[0].pe.x == 30000;
        const dseg a = forward ? cuts[0] : cuts[1], b = forward ? cuts[1] : cuts[0];
        EXPECT_EQ(a.ps.x, 0);
        EXPECT_EQ(a.pe.x, 30000);
        EXPECT_EQ(b.ps.x, 30000);
        EXPECT_EQ(b.pe.x, 0);
        EXPECT_EQ(a.ps.y, 10000);
        ASSERT_EQ(lines.num, 1);
        const mat_line &l = lines.lines[0];
        EXPECT_EQ(l.seg.ps.y, 10000);
        EXPECT_EQ(l.seg.pe.y, 10000);
        EXPECT_LT(l.seg.ps.x, l.seg.pe.x);
        EXPECT_EQ(MAT_W_GET_CAP(l.w), 0);
        /* min_round 79 below the overlap 1270: the overlap stepped up. */
        EXPECT_EQ(MAT_W_GET_R(l.w), 1270);
    }
    mat__cont_free(hex);
}

TEST_F(FillPartition, CheckedPartitionEntersEachCutOnce)
{
    /* The decomposition's form: the cut between two vertices is entered in
     * both directions from the first vertex's turn and found at the
     * second's. */
    mat_cont_struc *hex =
        fx_poly_pts({{0, 10000}, {8000, 20000}, {22000, 20000}, {30000, 10000}, {22000, 0}, {8000, 0}}, true);
    ASSERT_EQ(fill_graph_load(hex, false, &setup), 0);
    ASSERT_EQ(mat_fill_partition(&lines, 0, 1), 0);
    EXPECT_EQ(fill_cuts().size(), 2u);
    EXPECT_EQ(lines.num, 1);
    int is_already = -1;
    ASSERT_EQ(mat_fill_cut_exists(&mat_fill_st()->graph, 30000.5, 10000, 0, 9999.5, &is_already), 0);
    EXPECT_EQ(is_already, 1);
    ASSERT_EQ(mat_fill_cut_exists(&mat_fill_st()->graph, 30000, 10000, 0, 9998, &is_already), 0);
    EXPECT_EQ(is_already, 0);
    mat__cont_free(hex);
}

/* The hashed vertex search keeps the same list as the literal backward
 * search: points on a coarse grid (many repeats), nudged by up to 2e-6 so
 * that some fall within the tolerance of a listed point across a cell
 * border, and the flag's restriction to heights. */
TEST_F(FillPartition, HashedVertexSearchMatchesTheLiteralOne)
{
    std::mt19937 rng(77);
    const int n = test_case_count(20000, 4000);
    std::vector<local_edge> edges(n);
    for (local_edge &e : edges) {
        memset(&e, 0, sizeof e);
        auto coord = [&]() {
            const double base = (double)((int)(rng() % 40) * 25) + ((rng() % 4 == 0) ? 1.0 - 1e-7 : 0.0);
            return base + ((double)(rng() % 5) - 2.0) * 1e-6;
        };
        e.curve.ps = {coord(), coord()};
        e.curve.pe = {coord(), coord()};
    }
    std::vector<std::vector<dpt>> lists;
    for (int literal : {1, 0}) {
        mat_fill_set_vertex_search_literal(literal);
        fill_graph_reset(&setup);
        for (int k = 0; k < n; k++) {
            const int flag = (k % 7) == 0;
            ASSERT_EQ(mat_fill_add_vertex(flag, 100.0, 500.0, &edges[k]), 0);
            if (k == n / 2)
                mat_fill_reset_points(); /* the hash follows an emptied list */
        }
        mat_fill_state *st = mat_fill_st();
        lists.emplace_back(st->vertices, st->vertices + st->num_vertices);
    }
    mat_fill_set_vertex_search_literal(0);
    ASSERT_EQ(lists[0].size(), lists[1].size());
    for (size_t k = 0; k < lists[0].size(); k++) {
        ASSERT_EQ(lists[0][k].x, lists[1][k].x) << k;
        ASSERT_EQ(lists[0][k].y, lists[1][k].y) << k;
    }
    EXPECT_GT(lists[0].size(), 100u);
}

TEST_F(FillPartition, FullCircleIsSplitAtItsBottom)
{
    std::vector<FxEdge> e(1);
    e[0].p = {5000, 0};
    e[0].is_arc = true;
    e[0].c = {0, 0};
    e[0].cw = true;
    mat_cont_struc *circle = fx_poly(e, true);
    ASSERT_EQ(fill_graph_load(circle, false, &setup), 0);
    std::vector<int> chain = fill_chain();
    ASSERT_EQ(chain.size(), 2u);
    const local_edge *edges = fill_edges();
    const local_edge &first = edges[chain[0]], &second = edges[chain[1]];
    EXPECT_EQ(first.type, MAT_CONT_TYPE_CURVE);
    EXPECT_NEAR(first.curve.ps.x, 0, 1e-9);
    EXPECT_NEAR(first.curve.ps.y, 5000, 1e-9);
    EXPECT_NEAR(first.curve.pe.x, 0, 1e-9);
    EXPECT_NEAR(first.curve.pe.y, -5000, 1e-9);
    EXPECT_NEAR(second.curve.ps.y, -5000, 1e-9);
    EXPECT_NEAR(second.curve.pe.y, 5000, 1e-9);
    EXPECT_EQ(mat_cop_bve(&first), 3);
    EXPECT_EQ(mat_cop_bve(&second), 3);
    EXPECT_EQ(mat_fill_st()->num_vertices, 2);
    /* Top and bottom are vertices without cuts. */
    ASSERT_EQ(mat_fill_partition(&lines, 0, 0), 0);
    EXPECT_TRUE(fill_cuts().empty());
    mat__cont_free(circle);
}

TEST_F(FillPartition, ArcAcrossTheTopIsSplitThere)
{
    /* A half disc whose arc runs over its top: the arc becomes two
     * y-monotone pieces meeting at (0, 5000). */
    std::vector<FxEdge> e(2);
    e[0].p = {-5000, 0};
    e[0].is_arc = true;
    e[0].c = {0, 0};
    e[0].cw = true;
    e[1].p = {5000, 0};
    mat_cont_struc *half = fx_poly(e, true);
    ASSERT_EQ(fill_graph_load(half, false, &setup), 0);
    std::vector<int> chain = fill_chain();
    ASSERT_EQ(chain.size(), 3u);
    int arcs = 0;
    for (int i : chain) {
        const local_edge &x = fill_edges()[i];
        if (x.type == MAT_CONT_TYPE_CURVE) {
            arcs++;
            EXPECT_TRUE(fabs(x.curve.ps.y - 5000) < 1e-6 || fabs(x.curve.pe.y - 5000) < 1e-6);
        }
    }
    EXPECT_EQ(arcs, 2);
    EXPECT_EQ(mat_fill_st()->num_vertices, 3);
    mat__cont_free(half);
}

TEST_F(FillPartition, LeftScanAlongAHorizontalEdgeIsBlocked)
{
    /* An L: the inner corner (10000, 10000) has a horizontal edge leaving
     * it to the right, and the step's top-left corner one leaving left. */
    mat_cont_struc *l = fx_poly_pts({{0, 0}, {0, 20000}, {10000, 20000}, {10000, 10000}, {20000, 10000}, {20000, 0}},
                                    true);
    ASSERT_EQ(fill_graph_load(l, false, &setup), 0);
    ASSERT_EQ(mat_fill_partition(&lines, 0, 0), 0);
    std::vector<dseg> cuts = fill_cuts();
    /* Only the inner corner cuts, leftwards to x = 0 (its rightward scan
     * runs along its own edge). */
    ASSERT_EQ(cuts.size(), 2u);
    for (const dseg &c : cuts) {
        EXPECT_EQ(c.ps.y, 10000);
        EXPECT_TRUE((c.ps.x == 10000 && c.pe.x == 0) || (c.ps.x == 0 && c.pe.x == 10000));
    }
    mat__cont_free(l);
}

TEST_F(FillPartition, ArcEndSnappedUnderTheCentre)
{
    /* An arc starting 30 units beside the bottom of its circle and running
     * clockwise past it: the centre moves under the start, so the start
     * becomes the arc's bottom and no 30-unit sliver is split off. */
    std::vector<FxEdge> e(2);
    e[0].p = {30, -5000};
    e[0].is_arc = true;
    e[0].c = {0, 0};
    e[0].cw = true;
    e[1].p = {-5000, 0};
    mat_cont_struc *p = fx_poly(e, false);
    ASSERT_EQ(fill_graph_load(p, false, &setup), 0);
    const local_edge *edges = fill_edges();
    int arcs = 0;
    for (int i : fill_chain())
        if (edges[i].type == MAT_CONT_TYPE_CURVE) {
            arcs++;
            EXPECT_NEAR(edges[i].curve.pc.x, 30, 1e-9);
            EXPECT_NEAR(hypot(edges[i].curve.ps.x - edges[i].curve.pc.x, edges[i].curve.ps.y - edges[i].curve.pc.y),
                        hypot(edges[i].curve.pe.x - edges[i].curve.pc.x, edges[i].curve.pe.y - edges[i].curve.pc.y),
                        1e-6);
        }
    EXPECT_EQ(arcs, 1);
    mat__cont_free(p);
}

TEST_F(FillPartition, BadArguments)
{
    mat_fill_state *st = mat_fill_st();
    mat_cont_struc *rect = fx_rect(0, 0, 100, 100, true);
    mat_cont_struc bad[3];
    memset(bad, 0, sizeof bad);
    MAT_REC_SET_TYPE(&bad[0], MAT_CONT_TYPE_SEG);
    EXPECT_EQ(mat_fill_copy_graph(&st->graph, bad, 0, 0, 3), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("type != type"), 1);
    EXPECT_EQ(mat_fill_copy_graph(nullptr, rect, 0, 0, 3), MAT_FILL_ERR);
    EXPECT_EQ(mat_fill_cut_stroke(0, 0, 10, 1, &st->graph, &lines), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("((unsigned int)(fill_lines) > 1000) && ys == ye"), 1);
    EXPECT_EQ(mat_fill_partition(nullptr, 0, 0), MAT_FILL_ERR);
    /* An arc with an end on its centre. */
    mat_cont_struc arc;
    memset(&arc, 0, sizeof arc);
    MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
    arc.e.curve.ps = {0, 0};
    arc.e.curve.pe = {0, 0};
    arc.e.curve.pc = {0, 0};
    log_clear();
    EXPECT_NE(mat_fill_add_edge(3, &arc, &st->graph, 0, 0, 0, 0), 0);
    mat__cont_free(rect);
}

/* A host answering stop while stop_asked is set. */
bool stop_asked = false;
void stop_cb(const char *, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
             unsigned char, unsigned char *stop)
{
    if (stop && stop_asked)
        *stop = 1;
}

TEST_F(FillPartition, StopInTheFramesGives22004)
{
    /* A contour of many records so that both frames open steps. */
    std::vector<point> pts;
    for (int k = 0; k < 700; k++)
        pts.push_back({k * 100, (k & 1) * 300 + 1000});
    pts.push_back({70000, 0});
    pts.push_back({0, 0});
    mat_cont_struc *comb = fx_poly_pts(pts, true);
    ASSERT_EQ(tov__com_progress_init(stop_cb, 0, 0, 1, 1, 100), 0);
    fill_graph_reset(&setup);
    mat_fill_state *st = mat_fill_st();
    stop_asked = true;
    EXPECT_EQ(mat_fill_copy_graph(&st->graph, comb, 0, 0, 3), MAT_FILL_ERR_STOP);
    ASSERT_EQ(tov__com_progress_unwind(0), 0);
    stop_asked = false;
    ASSERT_EQ(fill_graph_load(comb, false, &setup), 0);
    stop_asked = true;
    EXPECT_EQ(mat_fill_partition(&lines, 1, 0), MAT_FILL_ERR_STOP);
    ASSERT_EQ(tov__com_progress_unwind(0), 0);
    stop_asked = false;
    /* Without the progress frame the partition runs through. */
    ASSERT_EQ(fill_graph_load(comb, false, &setup), 0);
    EXPECT_EQ(mat_fill_partition(&lines, 0, 0), 0);
    mat__cont_free(comb);
}

/* ---- against GEOS ---- */

/* The nearest boundary hit of the horizontal ray from (x, y) towards dir,
 * beyond 0.01 unit; false when there is none. */
bool nearest_hit(FillGeos &g, const GEOSGeometry *boundary, double x, double y, int dir, double far_x, double *hx)
{
    GEOSGeometry *ray = g.seg(x + dir * 0.01, y, far_x, y);
    GEOSGeometry *hits = GEOSIntersection_r(g.h, boundary, ray);
    GEOSGeom_destroy_r(g.h, ray);
    bool found = false;
    double best = 0;
    auto consider = [&](double px) {
        if (!found || (dir < 0 ? px > best : px < best)) {
            best = px;
            found = true;
        }
    };
    GEOSGeometry *pts = GEOSGeom_extractUniquePoints_r(g.h, hits);
    const int n = GEOSGetNumGeometries_r(g.h, pts);
    for (int k = 0; k < n; k++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(g.h, pts, k);
        double px = 0;
        GEOSGeomGetX_r(g.h, p, &px);
        consider(px);
    }
    GEOSGeom_destroy_r(g.h, pts);
    GEOSGeom_destroy_r(g.h, hits);
    *hx = best;
    return found;
}

struct CutCheck {
    int expected = 0, found = 0, checked = 0;
};

/* Every vertex and side: a cut exists exactly when the open segment to
 * the nearest boundary hit H lies inside the region, and it ends on the
 * boundary (2 units).  Where the densified arcs and ours may disagree (the
 * open segment inside but within 1 unit of the boundary, or outside but
 * within the region grown by 1 unit) there is no verdict. */
void check_cuts(FillGeos &g, const GEOSGeometry *region, const std::vector<dpt> &vertices,
                const std::vector<dseg> &cuts, CutCheck *out)
{
    GEOSGeometry *boundary = GEOSBoundary_r(g.h, region);
    GEOSGeometry *grown = GEOSBuffer_r(g.h, region, 1.0, 16);
    const GEOSPreparedGeometry *prep = GEOSPrepare_r(g.h, region);
    const GEOSPreparedGeometry *prep_grown = GEOSPrepare_r(g.h, grown);
    const dlimits lim = mat_fill_st()->graph.limits;
    for (const dpt &v : vertices) {
        for (int dir : {-1, 1}) {
            double hx = 0;
            const double far_x = dir < 0 ? lim.x_min - 1000 : lim.x_max + 1000;
            if (!nearest_hit(g, boundary, v.x, v.y, dir, far_x, &hx))
                hx = far_x;
            if (fabs(hx - v.x) <= 3.0)
                continue;
            const double m = std::min(0.5, fabs(hx - v.x) / 4);
            GEOSGeometry *open = g.seg(v.x + dir * m, v.y, hx - dir * m, v.y);
            const bool inside = GEOSPreparedContains_r(g.h, prep, open) == 1;
            /* Clear of the boundary away from its ends, which lie on it. */
            double bd = 0;
            const double m3 = std::min(3.0, fabs(hx - v.x) / 3);
            GEOSGeometry *inner = g.seg(v.x + dir * m3, v.y, hx - dir * m3, v.y);
            GEOSDistance_r(g.h, boundary, inner, &bd);
            GEOSGeom_destroy_r(g.h, inner);
            const bool clear = inside ? bd >= 1.0
                                      : GEOSPreparedContains_r(g.h, prep_grown, open) != 1;
            GEOSGeom_destroy_r(g.h, open);
            if (!clear)
                continue;
            bool has = false;
            for (const dseg &c : cuts) {
                if (fabs(c.ps.x - v.x) > 1e-6 || fabs(c.ps.y - v.y) > 1e-6)
                    continue;
                if ((c.pe.x - c.ps.x) * dir <= 0)
                    continue;
                has = true;
                GEOSGeometry *end = g.pt(c.pe.x, c.pe.y);
                double ed = 0;
                GEOSDistance_r(g.h, boundary, end, &ed);
                EXPECT_LE(ed, 2.0) << "cut from " << v.x << " " << v.y;
                GEOSGeom_destroy_r(g.h, end);
            }
            out->checked++;
            out->expected += inside;
            out->found += has;
            EXPECT_EQ(has, inside) << "vertex " << v.x << " " << v.y << " dir " << dir << " hit " << hx;
        }
    }
    GEOSPreparedGeom_destroy_r(g.h, prep);
    GEOSPreparedGeom_destroy_r(g.h, prep_grown);
    GEOSGeom_destroy_r(g.h, grown);
    GEOSGeom_destroy_r(g.h, boundary);
}

/* Cut strokes: round, within the radius limits, inside the region grown by
 * 4 units (segment-only regions) or by the accuracy. */
void check_strokes(FillGeos &g, const GEOSGeometry *region, const fill_lines &lines, const fill_setup &setup,
                   bool arcs)
{
    for (int k = 0; k < lines.num; k++) {
        const mat_line &l = lines.lines[k];
        EXPECT_EQ(MAT_W_GET_CAP(l.w), 0);
        EXPECT_GE(MAT_W_GET_R(l.w), setup.min_round);
        EXPECT_LE(MAT_W_GET_R(l.w), setup.max_round);
        EXPECT_EQ(l.seg.ps.y, l.seg.pe.y);
        GEOSGeometry *o = g.line_stroke(l);
        EXPECT_TRUE(g.within_grown(o, region, arcs ? setup.accuracy : 4.0))
            << "stroke " << l.seg.ps.x << " " << l.seg.ps.y << " - " << l.seg.pe.x << " r " << MAT_W_GET_R(l.w);
        GEOSGeom_destroy_r(g.h, o);
    }
}

void partition_against_geos(mat_cont_struc *region_cont, bool index, const fill_setup &setup, CutCheck *cc)
{
    FillGeos g;
    GEOSGeometry *region = g.region(region_cont);
    ASSERT_EQ(fill_graph_load(region_cont, index, &setup), 0);
    mat_fill_state *st = mat_fill_st();
    std::vector<dpt> vertices(st->vertices, st->vertices + st->num_vertices);
    fill_lines lines;
    ASSERT_EQ(mat__fill_construct(&lines, 10), 0);
    ASSERT_EQ(mat_fill_partition(&lines, 0, 0), 0);
    check_cuts(g, region, vertices, fill_cuts(), cc);
    check_strokes(g, region, lines, setup, fill_has_arcs(region_cont));
    mat__fill_destruct(&lines);
    GEOSGeom_destroy_r(g.h, region);
}

TEST_F(FillPartition, RandomRegionsAgainstGeos)
{
    std::mt19937 rng(5454);
    const int n = test_case_count(40, 6);
    CutCheck cc;
    for (int k = 0; k < n; k++) {
        const bool arcs = k & 1;
        mat_cont_struc *c = fill_random_region(rng, arcs);
        ASSERT_NE(c, nullptr);
        for (bool index : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "case " << k << (arcs ? " arcs" : " segments")
                                              << (index ? " index" : ""));
            partition_against_geos(c, index, setup, &cc);
            if (HasFailure())
                break;
        }
        mat__cont_free(c);
        if (HasFailure())
            break;
    }
    EXPECT_GT(cc.expected, 0);
}

TEST_F(FillPartition, DegenerateRegionsAgainstGeos)
{
    struct Case {
        const char *name;
        std::vector<cont_op> ops;
    };
    std::vector<mat_cont_struc *> owned;
    auto poly = [&](std::vector<point> pts, bool island) {
        mat_cont_struc *p = fx_poly_pts(pts, island);
        owned.push_back(p);
        return p;
    };
    const int U = MAT_COP_OP_UNION, D = MAT_COP_OP_DIFF;
    std::vector<Case> cases = {
        {"equal-height vertices and horizontal edges",
         {rect_op(0, 0, 30000, 10000, U), rect_op(5000, 10000, 5000, 5000, U),
          rect_op(20000, 10000, 5000, 5000, U), rect_op(12000, 3000, 4000, 4000, D)}},
        {"hole touching the island at a vertex",
         {cont_shape_op(poly({{0, 0}, {0, 20000}, {20000, 20000}, {20000, 0}}, true), U),
          cont_shape_op(poly({{0, 10000}, {10000, 15000}, {10000, 5000}}, true), D)}},
        {"two islands touching at a vertex",
         {rect_op(0, 0, 10000, 10000, U), rect_op(10000, 10000, 10000, 10000, U)}},
        {"two holes touching at a point",
         {rect_op(0, 0, 30000, 30000, U), rect_op(5000, 5000, 10000, 10000, D),
          rect_op(15000, 15000, 10000, 10000, D)}},
        {"arc ends near the vertical through the centre",
         {rect_op(0, 0, 30000, 30000, U), circle_op(15000, 15000, 6000, D),
          rect_op(15030, 5000, 8000, 6000, U)}},
        {"slots and discs", {line_op(0, 0, 20000, 8000, 3000, MAT_CAP_ROUND, U), circle_op(20000, 8000, 5000, U),
                             circle_op(10000, 4000, 1000, D)}},
    };
    CutCheck cc;
    for (const Case &c : cases) {
        mat_cont_struc *region = fill_region_of(c.ops);
        ASSERT_NE(region, nullptr) << c.name;
        for (bool index : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (index ? " index" : ""));
            partition_against_geos(region, index, setup, &cc);
        }
        mat__cont_free(region);
    }
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    EXPECT_GT(cc.expected, 0);
}

} // namespace
