/*
 * The region tests of the piece fillers against GEOS (point in region,
 * free disc, stroke clearance), the corner circles of a piece and the strip
 * filler.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "mat/fill/fill_test_util.h"
#include "mat/mat_test_log.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"

namespace {

struct FillRegion : ::testing::Test {
    fill_setup setup = mat_fill_inch_setup;
    void SetUp() override { log_clear(); }
    void TearDown() override { fill_graph_reset(&setup); }
};

/* Distance from a point to the region's boundary. */
double boundary_dist(FillGeos &g, const GEOSGeometry *boundary, double x, double y)
{
    GEOSGeometry *p = g.pt(x, y);
    double d = 0;
    GEOSDistance_r(g.h, boundary, p, &d);
    GEOSGeom_destroy_r(g.h, p);
    return d;
}

TEST_F(FillRegion, QueriesAgainstGeos)
{
    std::mt19937 rng(1954);
    const int regions = test_case_count(16, 4), queries = test_case_count(300, 60);
    int free_seen = 0, blocked_seen = 0, clear_seen = 0, touching_seen = 0, inside_seen = 0;
    for (int k = 0; k < regions; k++) {
        const bool arcs = k & 1;
        mat_cont_struc *c = fill_random_region(rng, arcs);
        ASSERT_NE(c, nullptr);
        FillGeos g;
        GEOSGeometry *region = g.region(c);
        GEOSGeometry *boundary = GEOSBoundary_r(g.h, region);
        const GEOSPreparedGeometry *prep = GEOSPrepare_r(g.h, region);
        for (int pass = 0; pass < 3; pass++) {
            /* Plain copy, with an index, and after the partition (split
             * edges and cut edges, which the tests must pass over). */
            ASSERT_EQ(fill_graph_load(c, pass > 0, &setup), 0);
            if (pass == 2) {
                fill_lines lines;
                ASSERT_EQ(mat__fill_construct(&lines, 10), 0);
                ASSERT_EQ(mat_fill_partition(&lines, 0, 0), 0);
                mat__fill_destruct(&lines);
            }
            mat_fill_state *st = mat_fill_st();
            const dlimits lim = st->graph.limits;
            std::uniform_real_distribution<double> ux(lim.x_min - 2000, lim.x_max + 2000),
                uy(lim.y_min - 2000, lim.y_max + 2000);
            for (int q = 0; q < queries; q++) {
                SCOPED_TRACE(::testing::Message() << "region " << k << " pass " << pass << " query " << q);
                const double x = (double)(int)ux(rng), y = (double)(int)uy(rng);
                const double bd = boundary_dist(g, boundary, x, y);
                if (bd < 1.0)
                    continue;
                GEOSGeometry *p = g.pt(x, y);
                const bool in = GEOSPreparedContains_r(g.h, prep, p) == 1;
                GEOSGeom_destroy_r(g.h, p);
                int inside = -1;
                ASSERT_EQ(mat_fill_point_in_region(&st->graph, x, y, fill_edges(), &inside), 0);
                ASSERT_EQ(inside, in ? 1 : 0) << x << " " << y;
                inside_seen += in;

                /* Free disc: the disc of radius r - 2 inside the region. */
                const double r = 200 + (double)(rng() % 6000);
                if (fabs(bd - (r - 2)) >= 1.0) {
                    int ok = -1;
                    ASSERT_EQ(mat_fill_disc_free(x, y, r, &ok), 0);
                    const bool want = in && bd > r - 2;
                    ASSERT_EQ(ok, want ? 1 : 0) << "disc " << x << " " << y << " r " << r << " boundary " << bd;
                    free_seen += want;
                    blocked_seen += in && !want;
                }

                /* Stroke clearance of a line from the point. */
                const int rs = 100 + (int)(rng() % 3000);
                const point a = {(int)x, (int)y};
                const point b = {(int)x + (int)(rng() % 8001) - 4000, (int)y + (int)(rng() % 8001) - 4000};
                GEOSGeometry *line = (a.x == b.x && a.y == b.y) ? g.pt(a.x, a.y) : g.seg(a.x, a.y, b.x, b.y);
                double ld = 0;
                GEOSDistance_r(g.h, boundary, line, &ld);
                GEOSGeom_destroy_r(g.h, line);
                if (fabs(ld - (rs - 2)) >= 1.0) {
                    mat_cont_struc edge;
                    memset(&edge, 0, sizeof edge);
                    MAT_REC_SET_TYPE(&edge, MAT_CONT_TYPE_SEG);
                    edge.e.seg.ps = a;
                    edge.e.seg.pe = b;
                    int clear = -1;
                    ASSERT_EQ(mat_fill_stroke_clear(MAT_CAP_ROUND, &a, rs, &edge, &b, 1, &st->graph, &clear), 0);
                    ASSERT_EQ(clear, ld > rs - 2 ? 1 : 0) << "stroke " << a.x << " " << a.y << " - " << b.x << " "
                                                          << b.y << " r " << rs << " boundary " << ld;
                    clear_seen += clear;
                    touching_seen += !clear;
                }
            }
        }
        GEOSPreparedGeom_destroy_r(g.h, prep);
        GEOSGeom_destroy_r(g.h, boundary);
        GEOSGeom_destroy_r(g.h, region);
        mat__cont_free(c);
        if (HasFailure())
            break;
    }
    EXPECT_GT(free_seen, 0);
    EXPECT_GT(blocked_seen, 0);
    EXPECT_GT(clear_seen, 0);
    EXPECT_GT(touching_seen, 0);
    EXPECT_GT(inside_seen, 0);
}

TEST_F(FillRegion, TouchingStrokeIsNotClear)
{
    mat_cont_struc *rect = fx_rect(0, 0, 20000, 10000, true);
    ASSERT_EQ(fill_graph_load(rect, false, &setup), 0);
    mat_fill_state *st = mat_fill_st();
    mat_cont_struc edge;
    memset(&edge, 0, sizeof edge);
    MAT_REC_SET_TYPE(&edge, MAT_CONT_TYPE_SEG);
    /* Half width r - 2 = 1000: a centreline 1000 above the bottom touches. */
    const point a = {5000, 1000}, b = {15000, 1000};
    int clear = -1;
    ASSERT_EQ(mat_fill_stroke_clear(MAT_CAP_ROUND, &a, 1002, &edge, &b, 1, &st->graph, &clear), 0);
    EXPECT_EQ(clear, 0);
    ASSERT_EQ(mat_fill_stroke_clear(MAT_CAP_ROUND, &a, 1001, &edge, &b, 1, &st->graph, &clear), 0);
    EXPECT_EQ(clear, 1);
    /* A square stroke reaches further along its axis. */
    const point c = {1000, 5000}, d = {10000, 5000};
    ASSERT_EQ(mat_fill_stroke_clear(MAT_CAP_SQUARE, &c, 1002, &edge, &d, 1, &st->graph, &clear), 0);
    EXPECT_EQ(clear, 0);
    mat__cont_free(rect);
}

TEST_F(FillRegion, ArcCrossingTheDiscTwiceIsNotFree)
{
    /* A plate with a round hole; a disc whose circle crosses the hole's
     * arc twice but whose centre lies in the plate. */
    mat_cont_struc *plate = fill_region_of({rect_op(0, 0, 40000, 40000, MAT_COP_OP_UNION),
                                            circle_op(20000, 20000, 3000, MAT_COP_OP_DIFF)});
    ASSERT_NE(plate, nullptr);
    ASSERT_EQ(fill_graph_load(plate, false, &setup), 0);
    int ok = -1;
    ASSERT_EQ(mat_fill_disc_free(20000, 24000, 2000, &ok), 0);
    EXPECT_EQ(ok, 0);
    ASSERT_EQ(mat_fill_disc_free(20000, 26000, 2000, &ok), 0);
    EXPECT_EQ(ok, 1);
    /* A disc about the hole's centre is not in the region. */
    ASSERT_EQ(mat_fill_disc_free(20000, 20000, 1000, &ok), 0);
    EXPECT_EQ(ok, 0);
    /* An empty graph frees nothing. */
    fill_graph_reset(&setup);
    ASSERT_EQ(mat_fill_disc_free(20000, 26000, 2000, &ok), 0);
    EXPECT_EQ(ok, 0);
    mat__cont_free(plate);
}

/* ---- corner circles ---- */

long double seg_dist(long double px, long double py, point a, point b)
{
    const long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
    long double t = ((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy);
    return hypotl(px - (a.x + t * dx), py - (a.y + t * dy)); /* to the line */
}

TEST_F(FillRegion, CornerCentresOfPolygons)
{
    mat_fill_st()->cur_setup = &setup;
    const std::vector<std::vector<point>> pieces = {
        {{0, 0}, {0, 10000}, {20000, 10000}, {20000, 0}},
        {{0, 0}, {6000, 12000}, {15000, 0}},
        {{0, 0}, {3000, 9000}, {14000, 9000}, {20000, 0}},
        {{0, 0}, {-4000, 8000}, {9000, 8000}, {12000, -3000}},
    };
    int centres = 0;
    for (size_t k = 0; k < pieces.size(); k++) {
        mat_cont_struc *poly = fx_poly_pts(pieces[k], true);
        const int n = (int)pieces[k].size();
        std::vector<const mat_cont_struc *> edge(n);
        std::vector<point> vp(n);
        int min_radius = 0;
        ASSERT_EQ(mat_fill_piece_edges(edge.data(), &min_radius, poly, vp.data()), 0);
        EXPECT_EQ(min_radius, setup.min_round);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(vp[i].x, pieces[k][i].x);
        for (double r : {300.0, 1000.0, 2500.0}) {
            for (int i = 0; i < n; i++) {
                SCOPED_TRACE(::testing::Message() << "piece " << k << " corner " << i << " r " << r);
                const mat_cont_struc *e1 = edge[(i + n - 1) % n], *e2 = edge[i];
                dpt pts[2];
                int np = -1;
                ASSERT_EQ(mat_fill_corner_centres(poly, r, &np, pts, e2, e1), 0);
                ASSERT_GE(np, 0);
                ASSERT_LE(np, 2);
                for (int j = 0; j < np; j++) {
                    EXPECT_NEAR((double)seg_dist(pts[j].x, pts[j].y, e1->e.seg.ps, e1->e.seg.pe), r, 0.5);
                    EXPECT_NEAR((double)seg_dist(pts[j].x, pts[j].y, e2->e.seg.ps, e2->e.seg.pe), r, 0.5);
                    const point p = {mat_round(pts[j].x), mat_round(pts[j].y)};
                    int in = 0;
                    ASSERT_EQ(mat__query_point_in_cont_poly(poly, &p, &in), 0);
                    EXPECT_EQ(in, 1);
                    centres++;
                }
                /* The convex pieces' corners all take a circle this small. */
                if (r == 300.0 && k < 3) {
                    EXPECT_EQ(np, 1);
                }
                int np2 = -1;
                dpt pts2[2];
                ASSERT_EQ(mat_fill_corner_centres_in_piece(e2, pts2, e1, poly, r, &np2), 0);
                EXPECT_LE(np2, np);
            }
        }
        mat__cont_free(poly);
    }
    EXPECT_GT(centres, 20);
}

TEST_F(FillRegion, EquidistantCornerCentresAreBothKept)
{
    /* A segment ending at the top of a concave arc: the offset line meets
     * the grown circle at two points mirrored about the vertex's
     * vertical. */
    mat_cont_struc *piece = fx_rect(-10000, -10000, 10000, 1000, true);
    mat_cont_struc seg, arc;
    memset(&seg, 0, sizeof seg);
    memset(&arc, 0, sizeof arc);
    MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
    seg.e.seg.ps = {-8000, 0};
    seg.e.seg.pe = {0, 0};
    MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
    arc.e.curve.ps = {0, 0};
    arc.e.curve.pe = {5000, -5000};
    arc.e.curve.pc = {0, -5000};
    MAT_CURVE_SET_CW(arc.e.curve.flags, 1);
    dpt pts[2];
    int np = 0;
    ASSERT_EQ(mat_fill_corner_centres(piece, 500, &np, pts, &arc, &seg), 0);
    ASSERT_EQ(np, 2);
    EXPECT_NEAR(pts[0].y, -500, 0.5);
    EXPECT_NEAR(pts[1].y, -500, 0.5);
    EXPECT_NEAR(fabs(pts[0].x), sqrt(1e7), 0.5);
    EXPECT_NEAR(pts[0].x, -pts[1].x, 1e-9);
    /* Convex, the arc's inner circle only touches the line. */
    MAT_CURVE_SET_CONVEXITY(arc.e.curve.flags, 1);
    ASSERT_EQ(mat_fill_corner_centres(piece, 500, &np, pts, &arc, &seg), 0);
    ASSERT_EQ(np, 1);
    EXPECT_NEAR(pts[0].x, 0, 1.0);
    EXPECT_NEAR(pts[0].y, -500, 0.5);
    mat__cont_free(piece);
}

TEST_F(FillRegion, CornerRadiusOfATriangleIsItsInscribedRadius)
{
    const std::vector<std::vector<point>> triangles = {
        {{0, 0}, {6000, 12000}, {15000, 0}}, {{0, 0}, {0, 9000}, {12000, 0}}, {{-3000, 200}, {2500, 7000}, {9000, -4000}}};
    ip work;
    memset(&work, 0, sizeof work);
    ASSERT_EQ(mat__int_construct(&work, 4), 0);
    for (const auto &t : triangles) {
        mat_cont_struc *poly = fx_poly_pts(t, true);
        std::vector<const mat_cont_struc *> edge(3);
        std::vector<point> vp(3);
        int min_radius = 0;
        mat_fill_st()->cur_setup = &setup;
        ASSERT_EQ(mat_fill_piece_edges(edge.data(), &min_radius, poly, vp.data()), 0);
        long double area = fabsl(((long double)t[1].x - t[0].x) * ((long double)t[2].y - t[0].y) -
                                 ((long double)t[2].x - t[0].x) * ((long double)t[1].y - t[0].y)) /
                           2;
        long double perim = 0;
        for (int i = 0; i < 3; i++)
            perim += hypotl((long double)t[(i + 1) % 3].x - t[i].x, (long double)t[(i + 1) % 3].y - t[i].y);
        for (int k = 0; k < 3; k++) {
            double radius = 0;
            ASSERT_EQ(mat_fill_corner_radius(edge.data(), k, 3, poly, vp.data(), &work, &radius), 0);
            EXPECT_NEAR(radius, (double)(2 * area / perim), 1.0);
        }
        mat__cont_free(poly);
    }
    mat__int_destruct(&work);
}

TEST_F(FillRegion, TooSmallArcAtACorner)
{
    /* A segment meeting an arc of radius 500; a circle of 800 cannot be
     * tangent to it from inside. */
    std::vector<FxEdge> e(3);
    e[0].p = {0, 0};
    e[1].p = {0, 5000};
    e[1].is_arc = true;
    e[1].c = {500, 5000};
    e[1].cw = true;
    e[2].p = {1000, 5000};
    mat_cont_struc *poly = fx_poly(e, true);
    MAT_CURVE_SET_CONVEXITY(poly[3].e.curve.flags, 1);
    dpt pts[2];
    int np = 0;
    log_clear();
    EXPECT_EQ(mat_fill_corner_centres(poly, 800, &np, pts, &poly[3], &poly[2]), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("r2 >= radius"), 1);
    log_clear();
    EXPECT_EQ(mat_fill_corner_centres(poly, 800, &np, pts, &poly[2], &poly[3]), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("r1 >= radius"), 1);
    mat__cont_free(poly);
}

TEST_F(FillRegion, CoverableCorners)
{
    /* The region: a tall plate; the piece: its lower part, whose top is a
     * cut (no outline), with a sloped right side. */
    mat_cont_struc *plate =
        fill_region_of({cont_shape_op(fx_poly_pts({{0, 0}, {0, 30000}, {20000, 30000}, {30000, 0}}, true),
                                     MAT_COP_OP_UNION)});
    ASSERT_NE(plate, nullptr);
    ASSERT_EQ(fill_graph_load(plate, false, &setup), 0);
    const double xr = 30000 - 10000.0 / 3.0; /* the slope at y = 10000 */
    mat_cont_struc *piece = fx_poly_pts({{0, 0}, {0, 10000}, {(int)xr, 10000}, {30000, 0}}, true);
    std::vector<const mat_cont_struc *> edge(4);
    std::vector<point> vp(4);
    int min_radius = 0;
    ASSERT_EQ(mat_fill_piece_edges(edge.data(), &min_radius, piece, vp.data()), 0);
    const int r = 1000;
    int coverable = -1;
    point centre = {0, 0};
    /* The top-left corner: a vertical side, the centre r to the right. */
    ASSERT_EQ(mat_fill_corner_coverable(1, vp.data(), piece, edge.data(), r, &coverable, &centre), 0);
    EXPECT_EQ(coverable, 1);
    EXPECT_EQ(centre.x, r);
    EXPECT_EQ(centre.y, 10000);
    /* The top-right corner: the sloped side, the centre r from it along
     * its normal (inside), level with the corner's height less r cos a. */
    ASSERT_EQ(mat_fill_corner_coverable(2, vp.data(), piece, edge.data(), r, &coverable, &centre), 0);
    EXPECT_EQ(coverable, 1);
    const double t = -3.0, a = atan(fabs(t));
    EXPECT_NEAR(centre.x, vp[2].x - r * sin(a), 1.0);
    EXPECT_NEAR(centre.y, vp[2].y - r * cos(a), 1.0);
    /* A disc too large for the plate's width at that corner. */
    ASSERT_EQ(mat_fill_corner_coverable(2, vp.data(), piece, edge.data(), 30000, &coverable, &centre), 0);
    EXPECT_EQ(coverable, 0);
    mat__cont_free(piece);
    /* A vertex without a level neighbour is never coverable. */
    mat_cont_struc *tri = fx_poly_pts({{0, 0}, {5000, 9000}, {12000, 1000}}, true);
    ASSERT_EQ(mat_fill_piece_edges(edge.data(), &min_radius, tri, vp.data()), 0);
    ASSERT_EQ(mat_fill_corner_coverable(1, vp.data(), tri, edge.data(), r, &coverable, &centre), 0);
    EXPECT_EQ(coverable, 0);
    mat__cont_free(tri);
    mat__cont_free(plate);
}

TEST_F(FillRegion, ArcStrokeClearance)
{
    /* A ring-shaped plate: an arc stroke along the middle of the ring is
     * clear, one along its outer rim is not; keep_dir picks the arc's
     * side of the circle. */
    mat_cont_struc *ring = fill_region_of({circle_op(0, 0, 10000, MAT_COP_OP_UNION),
                                           circle_op(0, 0, 4000, MAT_COP_OP_DIFF)});
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(fill_graph_load(ring, true, &setup), 0);
    mat_fill_state *st = mat_fill_st();
    mat_cont_struc edge;
    memset(&edge, 0, sizeof edge);
    MAT_REC_SET_TYPE(&edge, MAT_CONT_TYPE_CURVE);
    edge.e.curve.pc = {0, 0};
    MAT_CURVE_SET_CW(edge.e.curve.flags, 0);
    const point p = {7000, 0}, e = {0, 7000};
    int clear = -1;
    ASSERT_EQ(mat_fill_stroke_clear(MAT_CAP_ROUND, &p, 2500, &edge, &e, 1, &st->graph, &clear), 0);
    EXPECT_EQ(clear, 1);
    ASSERT_EQ(mat_fill_stroke_clear(MAT_CAP_ROUND, &p, 3200, &edge, &e, 1, &st->graph, &clear), 0);
    EXPECT_EQ(clear, 0);
    /* Flipped, the arc runs the long way round, still inside the ring. */
    ASSERT_EQ(mat_fill_stroke_clear(MAT_CAP_ROUND, &p, 2500, &edge, &e, 0, &st->graph, &clear), 0);
    EXPECT_EQ(clear, 1);
    const point p2 = {9500, 0}, e2 = {0, 9500};
    ASSERT_EQ(mat_fill_stroke_clear(MAT_CAP_ROUND, &p2, 1000, &edge, &e2, 1, &st->graph, &clear), 0);
    EXPECT_EQ(clear, 0);
    mat__cont_free(ring);
}

/* ---- strip filler ---- */

struct FillStrip : FillRegion {
    fill_lines lines;
    fill_setup strip_setup;
    void SetUp() override
    {
        FillRegion::SetUp();
        ASSERT_EQ(mat__fill_construct(&lines, 10), 0);
        strip_setup = mat_fill_inch_setup;
        strip_setup.min_round = 500;
        strip_setup.overlap = 100;
    }
    void TearDown() override
    {
        mat__fill_destruct(&lines);
        FillRegion::TearDown();
    }
    int strip(double xs, double y, double xe)
    {
        mat_fill_state *st = mat_fill_st();
        return mat__fill_strip(xs, y, xe, y, &st->graph, *st->pool.local_edges, &strip_setup, &lines);
    }
};

TEST_F(FillStrip, LengthsAndPlainSegments)
{
    mat_cont_struc *rect = fx_rect(0, 0, 100000, 20000, true);
    ASSERT_EQ(fill_graph_load(rect, false, &setup), 0);
    ASSERT_EQ(strip(10009, 10000, 10000), 0);
    EXPECT_EQ(lines.num, 0);
    /* Length 10 works on a segment of 6. */
    ASSERT_EQ(strip(10010, 10000, 10000), 0);
    ASSERT_EQ(lines.num, 1);
    EXPECT_EQ(lines.lines[0].seg.ps.x, 10002);
    EXPECT_EQ(lines.lines[0].seg.pe.x, 10008);
    EXPECT_EQ(MAT_W_GET_R(lines.lines[0].w), 500);
    EXPECT_EQ(MAT_W_GET_CAP(lines.lines[0].w), 0);
    lines.num = 0;
    /* No edge near: one stroke from x min + 2 to x max - 2, in either
     * order. */
    ASSERT_EQ(strip(20000, 10000, 60000), 0);
    ASSERT_EQ(strip(60000, 10000, 20000), 0);
    ASSERT_EQ(lines.num, 2);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(lines.lines[k].seg.ps.x, 20002);
        EXPECT_EQ(lines.lines[k].seg.pe.x, 59998);
        EXPECT_EQ(lines.lines[k].seg.ps.y, 10000);
    }
    /* ys != ye: nothing laid. */
    mat_fill_state *st = mat_fill_st();
    EXPECT_EQ(mat__fill_strip(0, 1, 10, 2, &st->graph, *st->pool.local_edges, &strip_setup, &lines), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("((unsigned int)(fill_lines) > 1000) && ys == ye"), 1);
    EXPECT_EQ(lines.num, 2);
    /* The overlap stepped up when min_round lies below it. */
    strip_setup.min_round = 79;
    strip_setup.overlap = 1270;
    lines.num = 0;
    ASSERT_EQ(strip(20000, 10000, 60000), 0);
    ASSERT_EQ(lines.num, 1);
    EXPECT_EQ(MAT_W_GET_R(lines.lines[0].w), 1270);
    mat__cont_free(rect);
}

TEST_F(FillStrip, CrossingEdgeSplitsTheStrip)
{
    /* A plate with a thin vertical slit crossing the strip's middle. */
    mat_cont_struc *plate = fill_region_of({rect_op(0, 0, 100000, 20000, MAT_COP_OP_UNION),
                                            rect_op(49000, 5000, 2000, 10000, MAT_COP_OP_DIFF)});
    ASSERT_NE(plate, nullptr);
    for (bool index : {false, true}) {
        ASSERT_EQ(fill_graph_load(plate, index, &setup), 0);
        lines.num = 0;
        ASSERT_EQ(strip(10000, 10000, 90000), 0);
        ASSERT_EQ(strip(90000, 10000, 10000), 0);
        ASSERT_EQ(lines.num, 4);
        for (int k = 0; k < 4; k += 2) {
            /* Each part ends 2 units short of the slit's walls grown by
             * 500; the outer ends move in by 2 at each split, so by 2 or 4
             * as the walls come (the order of the candidates). */
            EXPECT_GE(lines.lines[k].seg.ps.x, 10004);
            EXPECT_LE(lines.lines[k].seg.ps.x, 10006);
            EXPECT_EQ(lines.lines[k].seg.pe.x, 49000 - 500 - 2);
            EXPECT_EQ(lines.lines[k + 1].seg.ps.x, 51000 + 500 + 2);
            EXPECT_GE(lines.lines[k + 1].seg.pe.x, 89994);
            EXPECT_LE(lines.lines[k + 1].seg.pe.x, 89996);
        }
    }
    /* A strip running into a wall is cut back at the grown wall. */
    ASSERT_EQ(fill_graph_load(plate, false, &setup), 0);
    lines.num = 0;
    ASSERT_EQ(strip(-5000, 10000, 30000), 0);
    ASSERT_EQ(lines.num, 1);
    EXPECT_EQ(lines.lines[0].seg.ps.x, 502);
    EXPECT_EQ(lines.lines[0].seg.pe.x, 29996);
    mat__cont_free(plate);
}

TEST_F(FillStrip, StripsOnGeneratedRegionsStayInside)
{
    std::mt19937 rng(11954);
    const int regions = test_case_count(12, 3);
    int laid = 0;
    for (int k = 0; k < regions; k++) {
        const bool arcs = k & 1;
        mat_cont_struc *c = fill_random_region(rng, arcs);
        ASSERT_NE(c, nullptr);
        FillGeos g;
        GEOSGeometry *region = g.region(c);
        ASSERT_EQ(fill_graph_load(c, k % 3 == 0, &setup), 0);
        const dlimits lim = mat_fill_st()->graph.limits;
        lines.num = 0;
        for (int q = 0; q < 40; q++) {
            const double y = lim.y_min + (double)(rng() % (unsigned)(lim.y_max - lim.y_min + 1));
            const double x1 = lim.x_min - 1000 + (double)(rng() % (unsigned)(lim.x_max - lim.x_min + 2000));
            const double x2 = lim.x_min - 1000 + (double)(rng() % (unsigned)(lim.x_max - lim.x_min + 2000));
            ASSERT_EQ(strip(x1, (double)(int)y, x2), 0);
        }
        for (int s = 0; s < lines.num; s++) {
            GEOSGeometry *o = g.line_stroke(lines.lines[s]);
            EXPECT_TRUE(g.within_grown(o, region, arcs ? setup.accuracy : 4.0))
                << "region " << k << " stroke " << lines.lines[s].seg.ps.x << " " << lines.lines[s].seg.ps.y << " - "
                << lines.lines[s].seg.pe.x;
            GEOSGeom_destroy_r(g.h, o);
        }
        laid += lines.num;
        GEOSGeom_destroy_r(g.h, region);
        mat__cont_free(c);
    }
    EXPECT_GT(laid, 10);
}

} // namespace
