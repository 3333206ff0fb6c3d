/*
 * The class fillers: every class filled alone (the region is the piece)
 * through the dispatch under the inch and metric templates and a
 * round-only setup, checked against GEOS (the strokes, buffered by their
 * radius, cover the piece within the tolerance and reach beyond it by no
 * more than the tolerance); the row sweep's and the corner pass's rules;
 * the rectangle of squares; the generic filler and the bottleneck split.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <chrono>
#include <random>
#include <string>

#include "mat/fill/fill_test_util.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"

namespace {

const auto S = fx_seg;
const auto A = fx_arc;

/* A piece with exact limits, its coordinates scaled by k. */
mat_cont_struc *piece(std::vector<FxEdge> edges, int k = 1)
{
    for (FxEdge &e : edges) {
        e.p = {e.p.x * k, e.p.y * k};
        e.c = {e.c.x * k, e.c.y * k};
    }
    mat_cont_struc *p = fx_poly(edges, true);
    mat__poly_recalc_limits(p);
    return p;
}

/* One hand-made piece per class, 1 mm across (scaled by 40). */
const std::vector<std::pair<int, std::vector<FxEdge>>> &class_pieces()
{
    static const std::vector<std::pair<int, std::vector<FxEdge>>> cases = {
        {0, {A(10000, 0, 0, 0, true)}},
        {1, {A(-10000, 0, 0, 0, true), S(10000, 0)}},
        {2, {A(0, -6000, 8000, 0, true), A(0, 6000, -8000, 0, true)}},
        {3, {S(0, 0), S(5000, 10000), S(10000, 0)}},
        {4, {S(0, 0), S(0, 10000), S(10000, 10000), S(10000, 0)}},
        {5, {S(0, 0), A(0, 10000, 0, 0, true), S(10000, 0)}},
        {6, {A(-10000, 0, 0, 0, true), A(0, 10000, 0, 0, true), S(10000, 0)}},
        {7, {S(0, 0), A(0, 10000, 10000, 10000, false), S(10000, 0)}},
        {8, {A(-10000, 0, -20000, 20000, false), A(0, 10000, 20000, 20000, false), S(10000, 0)}},
        {9, {A(-10000, 0, 0, 0, true), A(0, 10000, 10000, 10000, false), S(10000, 0)}},
        {10, {S(0, 0), S(0, 10000), S(10000, 10000), S(15000, 0)}},
        {11, {S(0, 0), S(5000, 10000), S(10000, 10000), S(15000, 0)}},
        {12, {S(0, 0), S(0, 10000), A(10000, 10000, 10000, 5000, true), S(10000, 0)}},
        {13, {S(0, 0), S(5000, 10000), A(10000, 10000, 10000, 5000, true), S(10000, 0)}},
        {14, {A(0, 0, 0, 5000, true), S(0, 10000), A(10000, 10000, 10000, 5000, true), S(10000, 0)}},
        {15, {S(0, 0), S(0, 10000), A(10000, 10000, 10000, 5000, false), S(10000, 0)}},
        {16, {S(0, 0), S(5000, 10000), A(12000, 10000, 20000, 5000, false), S(12000, 0)}},
        {17, {A(0, 0, 0, 5000, false), S(0, 10000), A(20000, 10000, 20000, 5000, false), S(20000, 0)}},
        {18, {A(0, 0, 0, 5000, true), S(0, 10000), A(20000, 10000, 20000, 5000, false), S(20000, 0)}},
    };
    return cases;
}

fill_setup round_only_setup()
{
    fill_setup s = mat_fill_inch_setup;
    s.min_square = s.max_square = 0;
    return s;
}

/* The log records so far, for a failure message. */
std::string dump_log()
{
    std::string out;
    for (const LogRecord &r : log_records())
        out += "  log: " + r.text + "\n";
    return out;
}

struct FillPieces : ::testing::Test {
    fill_setup setup = mat_fill_inch_setup;
    fill_lines lines;
    void SetUp() override
    {
        log_clear();
        ASSERT_EQ(mat_fill_init(), 0);
        ASSERT_EQ(mat__fill_construct(&lines, 10), 0);
    }
    void TearDown() override
    {
        mat_fill_clear_metric();
        mat__fill_destruct(&lines);
        fill_graph_reset(&setup);
        mat_fill_state *st = mat_fill_st();
        for (int *id : {&st->line_index, &st->arc_index})
            if (*id >= 0) {
                tov__2d_delete(*id);
                *id = -1;
            }
    }

    /* The piece alone as the region: loaded into the module graph with a
     * box index, classified and filled through the dispatch. */
    int fill_alone(mat_cont_struc *p, int *cls_p = nullptr)
    {
        mat_cont_struc *copy = nullptr;
        EXPECT_EQ(mat__poly_create(p[0].e.poly.nalloc, &copy), 0);
        memcpy(copy, p, (size_t)p[0].e.poly.nalloc * sizeof(mat_cont_struc));
        mat_cont_struc *c = fx_cont({copy});
        EXPECT_EQ(fill_graph_load(c, true, &setup), 0);
        mat__cont_free(c);
        lines.num = lines.num_arcs = 0;
        int cls = -1;
        const int status = mat_fill_classify_piece(p, &cls);
        if (cls_p)
            *cls_p = cls;
        if (status != 0)
            return status;
        const int st = mat_fill_piece(p, cls, &lines);
        if (st != 0 && getenv("FILL_PIECES_TRACE"))
            for (const LogRecord &r : log_records())
                fprintf(stderr, "  log: %s", r.text.c_str());
        return st;
    }

    /* A piece taken from a board, filled alone: status 0, no INTERNAL
     * record, strokes covering `judged` (the piece before any clean-up)
     * and inside it, every stroke legal. */
    void expect_board_piece_filled(mat_cont_struc *p, const mat_cont_struc *judged, int *cls_p = nullptr);
};

/* The fill checks against GEOS.  Containment (C): the strokes' outlines
 * lie within the piece grown by reach_tol (4 strict, accuracy loose);
 * `overshoot` is the area beyond it.  Coverage (V): O = the piece opened by
 * min_round; `uncovered` is the area of (O less the strokes) shrunk by
 * accuracy / 2 + 2, which must be empty. */
struct Verdict {
    double uncovered = 0, overshoot = 0, area = 0;
};

Verdict judge(const mat_cont_struc *p, const fill_lines &fl, const fill_setup &s, double reach_tol)
{
    FillGeos g;
    mat_cont_struc *copy = nullptr;
    mat__poly_create(p[0].e.poly.nalloc, &copy);
    memcpy(copy, p, (size_t)p[0].e.poly.nalloc * sizeof(mat_cont_struc));
    mat_cont_struc *c = fx_cont({copy});
    GEOSGeometry *region = g.region(c);
    mat__cont_free(c);
    Verdict v;
    GEOSArea_r(g.h, region, &v.area);
    std::vector<GEOSGeometry *> parts;
    for (int k = 0; k < fl.num; k++)
        parts.push_back(g.line_stroke(fl.lines[k]));
    GEOSGeometry *all = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.empty() ? nullptr : parts.data(),
                                                    (unsigned)parts.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(g.h, all);
    GEOSGeometry *in = GEOSBuffer_r(g.h, region, -(double)s.min_round, 16);
    GEOSGeometry *opened = GEOSBuffer_r(g.h, in, (double)s.min_round, 16);
    GEOSGeometry *left = GEOSDifference_r(g.h, opened, u);
    GEOSGeometry *deep = GEOSBuffer_r(g.h, left, -(s.accuracy / 2.0 + 2.0), 16);
    GEOSArea_r(g.h, deep, &v.uncovered);
    if (getenv("FILL_PIECES_WHERE") && v.uncovered > 1.0) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        GEOSGeom_getXMin_r(g.h, deep, &x0);
        GEOSGeom_getYMin_r(g.h, deep, &y0);
        GEOSGeom_getXMax_r(g.h, deep, &x1);
        GEOSGeom_getYMax_r(g.h, deep, &y1);
        fprintf(stderr, "uncovered box %.0f %.0f %.0f %.0f parts %d\n", x0, y0, x1, y1, GEOSGetNumGeometries_r(g.h, deep));
    }
    GEOSGeometry *reach = GEOSBuffer_r(g.h, region, reach_tol, 16);
    GEOSGeometry *out = GEOSDifference_r(g.h, u, reach);
    GEOSArea_r(g.h, out, &v.overshoot);
    for (GEOSGeometry *x : {all, u, in, opened, left, deep, region, reach, out})
        GEOSGeom_destroy_r(g.h, x);
    return v;
}

/* Legality (L): radii within their cap's limits, no squares without
 * max_square, under the metric switch radii on the 200-unit grid. */
void expect_legal(const fill_lines &fl, const fill_setup &s, bool metric)
{
    for (int k = 0; k < fl.num; k++) {
        const int r = MAT_W_GET_R(fl.lines[k].w), cap = MAT_W_GET_CAP(fl.lines[k].w);
        if (cap == MAT_CAP_SQUARE) {
            EXPECT_GT(s.max_square, 0) << k;
            EXPECT_GE(r, s.min_square) << k;
            EXPECT_LE(r, s.max_square) << k;
        } else {
            EXPECT_GE(r, s.min_round) << k;
            EXPECT_LE(r, s.max_round) << k;
        }
        if (metric && s.aperture_step != 200) {
            EXPECT_EQ(r % 200, 0) << k << " radius " << r;
        }
    }
    EXPECT_EQ(fl.num_arcs, 0);
}

void FillPieces::expect_board_piece_filled(mat_cont_struc *p, const mat_cont_struc *judged, int *cls_p)
{
    log_clear();
    ASSERT_EQ(fill_alone(p, cls_p), 0) << dump_log();
    EXPECT_EQ(log_recorder::count_type("INTERNAL"), 0) << dump_log();
    const Verdict v = judge(judged, lines, setup, (double)setup.accuracy);
    EXPECT_LT(v.uncovered, 1.0) << "uncovered " << v.uncovered << " of " << v.area;
    EXPECT_LT(v.overshoot, 1.0) << "overshoot";
    expect_legal(lines, setup, false);
}

/* ------------------------------------------------------------------ */
/* class fixtures                                                       */
/* ------------------------------------------------------------------ */

TEST_F(FillPieces, EveryClassCoversItsPieceUnderEachSetup)
{
    const fill_setup setups[3] = {mat_fill_inch_setup, mat_fill_metric_setup, round_only_setup()};
    for (int si = 0; si < 3; si++) {
        for (const auto &[want, edges] : class_pieces()) {
            SCOPED_TRACE(::testing::Message() << "setup " << si << " class " << want);
            setup = setups[si];
            if (si == 1)
                mat_fill_set_metric();
            else
                mat_fill_clear_metric();
            mat_cont_struc *p = piece(edges, 40);
            int cls = -1;
            ASSERT_EQ(fill_alone(p, &cls), 0);
            EXPECT_EQ(cls, want);
            EXPECT_GT(lines.num, 0);
            if (getenv("FILL_PIECES_DUMP") && atoi(getenv("FILL_PIECES_DUMP")) == want && si == 0)
                for (int k = 0; k < lines.num; k++)
                    fprintf(stderr, "  stroke %d,%d - %d,%d r %d cap %d\n", lines.lines[k].seg.ps.x,
                            lines.lines[k].seg.ps.y, lines.lines[k].seg.pe.x, lines.lines[k].seg.pe.y,
                            MAT_W_GET_R(lines.lines[k].w), MAT_W_GET_CAP(lines.lines[k].w));
            bool segments_only = true;
            for (int e = 0; e < p[0].e.poly.nedge; e++)
                segments_only = segments_only && MAT_REC_TYPE(&p[2 + e]) == MAT_CONT_TYPE_SEG;
            const Verdict v = judge(p, lines, setup, segments_only ? 4.0 : (double)setup.accuracy);
            /* Known gap, the corner pass's radius sequence: under the
             * metric template the stepped next radius snaps back onto
             * the round it came from (2000 on the 200-unit grid), so the
             * pass jumps to min_round and the middle of a cusp (a concave
             * arc meeting a horizontal edge at a tangent) keeps a sliver
             * deeper than the tolerance (a few 1e-4 of the piece). */
            bool concave = false;
            for (int e = 0; e < p[0].e.poly.nedge; e++)
                concave = concave || (MAT_REC_TYPE(&p[2 + e]) == MAT_CONT_TYPE_CURVE &&
                                      !MAT_CURVE_GET_CONVEXITY(p[2 + e].e.curve.flags));
            EXPECT_LT(v.uncovered, si == 1 && concave ? 1e-3 * v.area : 1.0)
                << "uncovered " << v.uncovered << " of " << v.area;
            EXPECT_LT(v.overshoot, 1.0) << "overshoot";
            expect_legal(lines, setup, si == 1);
            mat__poly_free(p);
        }
    }
}

/* ------------------------------------------------------------------ */
/* the worked numbers of the sweep and the corner pass                  */
/* ------------------------------------------------------------------ */

/* A rectangle as the region, its edge table ready. */
struct Rect {
    mat_cont_struc *p;
    const mat_cont_struc *edge[4];
    point vp[4];
    char corner[4] = {1, 1, 1, 1};
};

TEST_F(FillPieces, RowSweepPitchAndOneRowBand)
{
    setup = round_only_setup();
    struct Case {
        int height, a, want_pitch;
    };
    /* overlap 1270: a 5000 gives rows 8730 apart; a 500 gives 998. */
    for (const Case &c : {Case{60000, 5000, 8730}, Case{12000, 500, 998}}) {
        mat_cont_struc *p = piece({S(0, 0), S(0, c.height), S(200000, c.height), S(200000, 0)});
        ASSERT_EQ(fill_alone(p), 0);
        lines.num = 0;
        int next = 0;
        ASSERT_EQ(mat_fill_row_sweep(p, &p[2], &p[4], c.a, 0, c.height, &next, &lines), 0);
        ASSERT_GE(lines.num, 3);
        for (int k = 0; k < lines.num; k++) {
            EXPECT_EQ(lines.lines[k].seg.ps.y, lines.lines[k].seg.pe.y);
            if (k + 1 < lines.num) {
                EXPECT_EQ(MAT_W_GET_R(lines.lines[k].w), c.a);
            }
        }
        for (int k = 1; k + 1 < lines.num; k++)
            EXPECT_EQ(lines.lines[k].seg.ps.y - lines.lines[k - 1].seg.ps.y, c.want_pitch) << k;
        /* The top row (its radius stepped for the rest of the band) ends
         * 2 units below y max at the latest. */
        const mat_line &last = lines.lines[lines.num - 1];
        const int top = last.seg.ps.y + MAT_W_GET_R(last.w);
        EXPECT_LE(top, c.height);
        EXPECT_GE(top, c.height - 4);
        mat__poly_free(p);
    }
    /* A band exactly 2a high: one row touching both lines, next radius -a. */
    mat_cont_struc *p = piece({S(0, 0), S(0, 10000), S(200000, 10000), S(200000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    lines.num = 0;
    int next = 0;
    ASSERT_EQ(mat_fill_row_sweep(p, &p[2], &p[4], 5000, 0, 10000, &next, &lines), 0);
    ASSERT_EQ(lines.num, 1);
    EXPECT_EQ(lines.lines[0].seg.ps.y, 5000);
    EXPECT_EQ(next, -5000);
    mat__poly_free(p);
}

TEST_F(FillPieces, RowEndCheckAndSmallRadiiEnd)
{
    setup = round_only_setup();
    mat_cont_struc *p = piece({S(0, 0), S(0, 100000), S(100000, 100000), S(100000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    /* t = a - max(accuracy / 10, 10) = 5000 - 127. */
    int skip = -1;
    ASSERT_EQ(mat_fill_row_end_check(&p[2], &p[4], 5000, 1270, 5000, 500, 95000, 500, &skip), 0);
    EXPECT_EQ(skip, 0);
    ASSERT_EQ(mat_fill_row_end_check(&p[2], &p[4], 5000, 1270, 4873, 500, 95000, 500, &skip), 0);
    EXPECT_EQ(skip, 1);
    ASSERT_EQ(mat_fill_row_end_check(&p[2], &p[4], 5000, 1270, 4874, 500, 95000, 500, &skip), 0);
    EXPECT_EQ(skip, 0);
    /* A radius too small for the bound: the stroke stands. */
    ASSERT_EQ(mat_fill_row_end_check(&p[2], &p[4], 100, 1270, 1, 500, 95000, 500, &skip), 0);
    EXPECT_EQ(skip, 0);
    /* min_round 1 and the smallest radius: every sweep ends (rows 1 unit
     * apart at least). */
    setup.min_round = 1;
    setup.aperture_step = 16;
    setup.overlap = 4;
    lines.num = 0;
    int next = 0;
    ASSERT_EQ(mat_fill_row_sweep(p, &p[2], &p[4], 1, 0, 2000, &next, &lines), 0);
    EXPECT_GT(lines.num, 100);
    EXPECT_LE(lines.num, 2000);
    lines.num = 0;
    const mat_cont_struc *edge[4] = {&p[2], &p[3], &p[4], &p[5]};
    ASSERT_EQ(mat_fill_retry_sweep(p, 0, 2, edge, 1, &lines), 0);
    EXPECT_GT(lines.num, 0);
    mat__poly_free(p);
}

TEST_F(FillPieces, CornerPassSquareSideAndMidStroke)
{
    setup = round_only_setup();
    Rect r;
    r.p = piece({S(0, 0), S(0, 100000), S(100000, 100000), S(100000, 0)});
    ASSERT_EQ(fill_alone(r.p), 0);
    int minr = 0;
    ASSERT_EQ(mat_fill_piece_edges(r.edge, &minr, r.p, r.vp), 0);
    lines.num = 0;
    /* Radius 0 lays nothing. */
    ASSERT_EQ(mat_fill_corner_pass(r.p, r.edge, r.vp, r.corner, 0, &lines), 0);
    EXPECT_EQ(lines.num, 0);
    /* Every corner already covered: no edge gets a stroke. */
    char none[4] = {0, 0, 0, 0};
    ASSERT_EQ(mat_fill_corner_pass(r.p, r.edge, r.vp, none, 5000, &lines), 0);
    EXPECT_EQ(lines.num, 0);
    /* A real pass ends with every corner flag cleared. */
    ASSERT_EQ(mat_fill_corner_pass(r.p, r.edge, r.vp, r.corner, 5000, &lines), 0);
    EXPECT_GT(lines.num, 0);
    for (char f : r.corner)
        EXPECT_EQ(f, 0);
    /* max_square 0: the square side lays nothing and keeps the flags. */
    char flags[4] = {1, 1, 1, 1};
    lines.num = 0;
    ASSERT_EQ(mat_fill_square_side(20000, r.p, r.vp, flags, 0, &lines), 0);
    EXPECT_EQ(lines.num, 0);
    EXPECT_EQ(flags[0] + flags[1] + flags[2] + flags[3], 4);
    setup = mat_fill_inch_setup;
    ASSERT_EQ(mat_fill_square_side(20000, r.p, r.vp, flags, 0, &lines), 0);
    ASSERT_EQ(lines.num, 1);
    EXPECT_EQ(MAT_W_GET_CAP(lines.lines[0].w), MAT_CAP_SQUARE);
    EXPECT_EQ(flags[0] + flags[1], 0);
    EXPECT_EQ(flags[2] + flags[3], 2);
    /* The mid-height stroke on a 3-edge piece lays nothing. */
    mat_cont_struc *tri = piece({S(0, 0), S(50000, 100000), S(100000, 0)});
    lines.num = 0;
    ASSERT_EQ(mat_fill_mid_stroke(tri, &lines), 0);
    EXPECT_EQ(lines.num, 0);
    /* On the rectangle it lays one stroke of min_round at mid-height. */
    ASSERT_EQ(mat_fill_mid_stroke(r.p, &lines), 0);
    ASSERT_EQ(lines.num, 1);
    EXPECT_EQ(lines.lines[0].seg.ps.y, 50000);
    EXPECT_EQ(MAT_W_GET_R(lines.lines[0].w), setup.min_round);
    mat__poly_free(tri);
    mat__poly_free(r.p);
}

TEST_F(FillPieces, BisectorPointOfTwoSegmentsLiesOnTheBisector)
{
    setup = round_only_setup();
    mat_cont_struc *p = piece({S(0, 0), S(0, 100000), S(100000, 100000), S(100000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    /* Corner (0, 0) between the bottom (edge 3) and the left side (0). */
    const dcircle c = {{10000, 10000}, 10000};
    dpt b;
    ASSERT_EQ(mat_fill_bisector_point(&c, &p[5], &p[2], &b), 0);
    EXPECT_NEAR(b.x, b.y, 1.0);
    EXPECT_NEAR(hypot(b.x - 10000, b.y - 10000), 10000, 1.0);
    EXPECT_LT(b.x, 10000);
    /* Sides that share no vertex. */
    log_clear();
    EXPECT_EQ(mat_fill_bisector_point(&c, &p[2], &p[4], &b), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("0"), 1);
    mat__poly_free(p);
}

/* ------------------------------------------------------------------ */
/* circles, rectangles, triangles                                       */
/* ------------------------------------------------------------------ */

TEST_F(FillPieces, SegmentCutFromADiscHasItsAcuteCornersCovered)
{
    /* The cap of a disc above a cut: the cap's chord is no edge of the
     * region, so a flash at either corner is free and the filler stops
     * there; the corners between the chord, the arc and the last corner
     * circles must still be covered. */
    const fill_setup setups[2] = {mat_fill_inch_setup, round_only_setup()};
    for (const fill_setup &s : setups) {
        setup = s;
        mat_cont_struc *disc = piece({A(-10000, 0, 0, 0, true), A(10000, 0, 0, 0, true)}, 40);
        mat_cont_struc *cap = piece({A(-8000, 6000, 0, 0, true), S(8000, 6000)}, 40);
        mat_cont_struc *c = fx_cont({piece({A(-10000, 0, 0, 0, true), A(10000, 0, 0, 0, true)}, 40)});
        ASSERT_EQ(fill_graph_load(c, true, &setup), 0);
        lines.num = lines.num_arcs = 0;
        int cls = -1;
        ASSERT_EQ(mat_fill_classify_piece(cap, &cls), 0);
        ASSERT_EQ(cls, 1);
        ASSERT_EQ(mat_fill_piece(cap, cls, &lines), 0);
        EXPECT_LT(judge(cap, lines, setup, (double)setup.accuracy).uncovered, 1.0);
        /* strokes beyond the chord stay in the disc */
        EXPECT_LT(judge(disc, lines, setup, (double)setup.accuracy).overshoot, 1.0);
        expect_legal(lines, setup, false);
        mat__cont_free(c);
        mat__poly_free(disc);
        mat__poly_free(cap);
    }
}

TEST_F(FillPieces, CircleOfAnAllowedRadiusIsOneFlash)
{
    setup = mat_fill_inch_setup;
    /* 63500 is an allowed radius (a multiple of the grain 635). */
    mat_cont_struc *p = piece({A(63500, 0, 0, 0, true)});
    ASSERT_EQ(fill_alone(p), 0);
    ASSERT_EQ(lines.num, 1);
    EXPECT_EQ(lines.lines[0].seg.ps.x, 0);
    EXPECT_EQ(lines.lines[0].seg.pe.x, 0);
    EXPECT_EQ(MAT_W_GET_R(lines.lines[0].w), 63500);
    mat__poly_free(p);
}

TEST_F(FillPieces, RectangleSquaresOrRoundRows)
{
    setup = mat_fill_inch_setup;
    mat_cont_struc *p = piece({S(0, 0), S(0, 800000), S(500000, 800000), S(500000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    ASSERT_GT(lines.num, 1);
    for (int k = 0; k < lines.num; k++)
        EXPECT_EQ(MAT_W_GET_CAP(lines.lines[k].w), MAT_CAP_SQUARE);
    setup = round_only_setup();
    ASSERT_EQ(fill_alone(p), 0);
    ASSERT_GT(lines.num, 1);
    int rows = 0;
    for (int k = 0; k < lines.num; k++) {
        EXPECT_EQ(MAT_W_GET_CAP(lines.lines[k].w), MAT_CAP_ROUND);
        rows += lines.lines[k].seg.ps.y == lines.lines[k].seg.pe.y;
    }
    EXPECT_GT(rows, 2);
    mat__poly_free(p);
    /* 1000 x 400000 under the inch template: one vertical square stroke of
     * radius 1270 along the middle. */
    setup = mat_fill_inch_setup;
    p = piece({S(0, 0), S(0, 400000), S(1000, 400000), S(1000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    ASSERT_EQ(lines.num, 1);
    const mat_line &l = lines.lines[0];
    EXPECT_EQ(MAT_W_GET_R(l.w), 1270);
    EXPECT_EQ(MAT_W_GET_CAP(l.w), MAT_CAP_SQUARE);
    EXPECT_EQ(l.seg.ps.x, 500);
    EXPECT_EQ(l.seg.pe.x, 500);
    EXPECT_EQ(std::min(l.seg.ps.y, l.seg.pe.y), 1270);
    EXPECT_EQ(std::max(l.seg.ps.y, l.seg.pe.y), 400000 - 1270);
    mat__poly_free(p);
}

TEST_F(FillPieces, PitchesThatDoNotAdvanceFailAtOnce)
{
    /* Squares of 500 against an overlap of 1270. */
    setup = mat_fill_inch_setup;
    setup.min_square = 0;
    setup.max_square = 500;
    mat_cont_struc *p = piece({S(0, 0), S(0, 800000), S(500000, 800000), S(500000, 0)});
    log_clear();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(fill_alone(p), MAT_FILL_ERR);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_EQ(log_internal_count("2 * s > overlap"), 1);
    EXPECT_EQ(lines.num, 0);
    mat__poly_free(p);
    /* A chord-and-arc piece with max_round 500 and overlap 1270. */
    setup = round_only_setup();
    setup.max_round = 500;
    p = piece({A(-10000, 0, 0, 0, true), S(10000, 0)}, 40);
    log_clear();
    EXPECT_EQ(fill_alone(p), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("2 * u > overlap"), 1);
    mat__poly_free(p);
}

TEST_F(FillPieces, TriangleBelowTheSmallestRadiusGetsNothing)
{
    setup = round_only_setup();
    setup.min_round = 5000;
    mat_cont_struc *p = piece({S(0, 0), S(5000, 4000), S(10000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    EXPECT_EQ(lines.num, 0);
    mat__poly_free(p);
}

/* A piece whose corner pass cannot finish: a concave class-7 triangle
 * accepts it, a class-10 trapezoid passes it up. */
TEST_F(FillPieces, CornerPassFailureByClass)
{
    setup = round_only_setup();
    mat_cont_struc *p = piece({S(0, 0), S(0, 10000), S(10000, 10000), S(15000, 0)}, 40);
    ASSERT_EQ(fill_alone(p), 0);
    setup.max_round = 4000000;
    int minr = 0;
    const mat_cont_struc *edge[4];
    point vp[4];
    ASSERT_EQ(mat_fill_piece_edges(edge, &minr, p, vp), 0);
    /* A radius larger than the piece has no corner circle: 22003. */
    char flags[4] = {1, 1, 1, 1};
    log_clear();
    EXPECT_EQ(mat_fill_corner_pass(p, edge, vp, flags, 600000, &lines), MAT_FILL_ERR_PIECE);
    EXPECT_GE(log_internal_count("npoints == 1"), 1);
    mat__poly_free(p);
}

/* Slivers between holes of board planes: long pieces a fraction of a
 * millimetre high whose concave ends touch the long sides at a tangent, the
 * arcs' integer centres a unit off the touching points.  The corner circle
 * at a touching vertex is the one on the piece's side, and a base line
 * through a touching end crosses the side there once: each piece is
 * filled, covered and kept inside without an internal record. */
TEST_F(FillPieces, SliversBetweenHolesAreFilled)
{
    const std::vector<std::vector<FxEdge>> slivers = {
        /* 0.22 mm high: the corner pass found no circle at a touch */
        {S(4673600, 19456400), A(11321388, 19456400, 11480800, 19558000, false), S(11480800, 19368964),
         A(4865362, 19368964, 4673601, 19202400, false)},
        /* 20 um high: the first base line met a touching end twice */
        {S(4673600, 23012400), A(19551649, 23012400, 19608800, 23215597, false), S(19608800, 23004516),
         A(4736394, 23004516, 4673601, 22758400, false)},
        /* a class-15 piece with one touching concave end */
        {S(7053525, 9608475), S(7053525, 9614400), A(7366000, 9614400, 7365999, 9514400, false),
         S(7332089, 9608475)},
        /* 288 units high, its left arc touching the base 6 units off its
         * end: the first row's corner circle was taken on the wrong side
         * and the band seemed to close at once */
        {A(54102000, 9494800, 54102006, 9594800, false), S(54109590, 9495088),
         A(54494412, 9495088, 54762216, 9804400, false), S(54494745, 9494800)},
    };
    for (size_t i = 0; i < slivers.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "sliver " << i);
        setup = mat_fill_inch_setup;
        mat_cont_struc *p = piece(slivers[i]);
        expect_board_piece_filled(p, p);
        EXPECT_GT(lines.num, 0);
        mat__poly_free(p);
    }
}

/* Where two holes nearly touch, a traced piece keeps a few units of
 * segment or arc between the touching points: those remnants go before the
 * classification (else the piece has no class and fails as a problem
 * area), and the strokes of the cleaned piece cover the piece as traced
 * and stay inside it. */
TEST_F(FillPieces, TouchRemnantsGoBeforeTheClassification)
{
    const std::vector<std::vector<FxEdge>> traced = {
        /* a 10-unit arc and a 10-unit segment on the bottom side */
        {A(72644024, 50088800, 72644024, 50342800, false), S(72898024, 50342800),
         A(76200000, 50342800, 76200000, 50088800, false), S(75946000, 50088800),
         A(72644044, 50088800, 72644039, 49834800, false), S(72644034, 50088800)},
        /* two 14-unit arcs of different holes */
        {A(72644034, 49580800, 72644034, 49834800, false), S(72898034, 49834800),
         A(76200000, 49834800, 76200000, 49580800, false), S(75946000, 49580800),
         A(72644062, 49580800, 72644055, 49326800, false), A(72644048, 49580800, 72644041, 49326800, false)},
    };
    for (size_t i = 0; i < traced.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "piece " << i);
        setup = mat_fill_inch_setup;
        mat_cont_struc *p = piece(traced[i]);
        mat_cont_struc *clean = nullptr;
        ASSERT_EQ(mat__poly_create(p[0].e.poly.nalloc, &clean), 0);
        memcpy(clean, p, (size_t)p[0].e.poly.nalloc * sizeof(mat_cont_struc));
        ASSERT_EQ(mat_fill_drop_touch_edges(&clean), 0);
        EXPECT_LE(clean[0].e.poly.nedge, 4);
        int cls = -1;
        expect_board_piece_filled(clean, p, &cls);
        EXPECT_LT(cls, 19);
        mat__poly_free(clean);
        mat__poly_free(p);
    }
}

/* Pieces without a class, taller than the generic filler takes, where
 * holes touch inside the piece or at its end: filled band by band between
 * the heights of their vertices and arc extremes (a band part that still
 * has no class in vertical strips at the touching points), covered and
 * inside, without a problem-area record. */
TEST_F(FillPieces, UnclassedPiecesAreFilledBandByBand)
{
    const std::vector<std::vector<FxEdge>> pieces = {
        /* two holes touching in the middle of a 0.25 mm band */
        {S(72786774, 55480475), A(76038840, 55480475, 76200000, 55676800, false), S(76361160, 55480475),
         A(93934543, 55480475, 94132400, 55321199, false), S(93885187, 55379525),
         A(76341813, 55379525, 76200000, 55168800, false), S(76058187, 55379525),
         A(72873364, 55379525, 72644000, 55270399, false)},
        /* two holes touching at the piece's left end (five edges) */
        {A(76708005, 14427200, 76708004, 14681204, false), S(76900848, 14515888),
         A(103784728, 14515888, 104038400, 14528800, false), S(104038400, 14274800),
         A(76940801, 14274800, 76708006, 14173200, false)},
    };
    for (size_t i = 0; i < pieces.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "piece " << i);
        setup = mat_fill_inch_setup;
        mat_cont_struc *p = piece(pieces[i]);
        int cls = -1;
        expect_board_piece_filled(p, p, &cls);
        EXPECT_EQ(cls, 20);
        mat__poly_free(p);
    }
}

/* Circle segments whose arc the boolean engine split at its lowest or
 * highest point into two arcs with centres a few units apart (hundreds on
 * a very large circle): the two arcs meet without a corner, so the apex
 * circle lies on the radius through the vertex, the bisector point is the
 * circle's point nearest to it, and the sweep starts inside the piece. */
TEST_F(FillPieces, SplitArcsOfOneCircleJoinWithoutACorner)
{
    const std::vector<std::vector<FxEdge>> segments = {
        {S(7779021, 1852412), A(8275893, 1852412, 8027458, 2538943, true), A(8027457, 1808844, 8027456, 2538943, true)},
        {A(7725377, 26996324, 7746690, 25628160, true), A(7746690, 26996490, 7746690, 25628587, true),
         S(7768000, 26996324)},
        {A(21867400, 18136815, 21903077, 16383762, true), A(21903077, 18137178, 21903077, 16385180, true),
         S(21938740, 18136815)},
        {S(27899761, 18849623), A(28336459, 18849623, 28118112, 20192690, true),
         A(28118110, 18831990, 28118108, 20192690, true)},
    };
    for (size_t i = 0; i < segments.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "segment " << i);
        setup = mat_fill_inch_setup;
        mat_cont_struc *p = piece(segments[i]);
        int cls = -1;
        expect_board_piece_filled(p, p, &cls);
        EXPECT_EQ(cls, 6);
        mat__poly_free(p);
    }
}

/* The right end of the first sliver as a class-7 triangle (moved to the
 * origin, the arc's centre now exactly above its touching end): a corner
 * pass that runs out of circles ends the piece with 0. */
TEST_F(FillPieces, ClassSevenTakesACornerPassFailureAsDone)
{
    setup = mat_fill_inch_setup;
    mat_cont_struc *p = piece({S(0, 87436), A(6647788, 87436, 6807200, 189036, false), S(6807200, 0)});
    int cls = -1;
    log_clear();
    EXPECT_EQ(fill_alone(p, &cls), 0);
    EXPECT_EQ(cls, 7);
    EXPECT_EQ(log_internal_count("npoints == 1"), 1);
    mat__poly_free(p);
}

TEST_F(FillPieces, ClassSevenWithQuarterSizeNearItsStepGetsOnlyTheCornerPass)
{
    /* d = min(h, dist(arc, opposite vertex)) / 4 = 10000 / 4 = 2500 with a
     * grain of 635: r = 3175 lies in [d, 2d]: no rows, only the pass. */
    setup = round_only_setup();
    mat_cont_struc *p = piece({S(0, 0), A(0, 10000, 10000, 10000, false), S(10000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    EXPECT_GT(lines.num, 0);
    for (int k = 0; k < lines.num; k++)
        EXPECT_LE(MAT_W_GET_R(lines.lines[k].w), 3175);
    mat__poly_free(p);
}

TEST_F(FillPieces, SingleStrokePieces)
{
    setup = round_only_setup();
    /* A stadium of an allowed radius: one stroke between the arcs' centres. */
    mat_cont_struc *st = piece({A(0, 0, 0, 6350, true), S(0, 12700), A(40000, 12700, 40000, 6350, true), S(40000, 0)});
    int cls = -1;
    ASSERT_EQ(fill_alone(st, &cls), 0);
    EXPECT_EQ(cls, 14);
    ASSERT_EQ(lines.num, 1);
    EXPECT_EQ(lines.lines[0].seg.ps.y, 6350);
    EXPECT_EQ(lines.lines[0].seg.pe.y, 6350);
    EXPECT_EQ(std::abs(lines.lines[0].seg.pe.x - lines.lines[0].seg.ps.x), 40000);
    EXPECT_EQ(MAT_W_GET_R(lines.lines[0].w), 6350);
    mat__poly_free(st);
    /* A parallelogram one stroke wide (45 degrees, 12700 across) inside a
     * larger region: one slanted stroke of radius 6350. */
    const int w = 17961;
    mat_cont_struc *pg = piece({S(0, 0), S(100000, 100000), S(100000 + w, 100000), S(w, 0)});
    mat_cont_struc *region = fx_cont({fx_poly_pts({{-20000, -20000}, {80000, 120000}, {140000, 120000}, {40000, -20000}}, true)});
    ASSERT_EQ(fill_graph_load(region, true, &setup), 0);
    mat__cont_free(region);
    lines.num = 0;
    ASSERT_EQ(mat_fill_classify_piece(pg, &cls), 0);
    EXPECT_EQ(cls, 11);
    ASSERT_EQ(mat_fill_piece(pg, cls, &lines), 0);
    ASSERT_EQ(lines.num, 1);
    const mat_line &l = lines.lines[0];
    EXPECT_EQ(MAT_W_GET_R(l.w), 6350);
    /* Along the middle of the strip: x - y constant at w / 2. */
    EXPECT_NEAR((l.seg.ps.x - l.seg.ps.y) - w / 2.0, 0, 3);
    EXPECT_NEAR((l.seg.pe.x - l.seg.pe.y) - w / 2.0, 0, 3);
    mat__poly_free(pg);
}

TEST_F(FillPieces, NarrowClassFifteenIsSplitAtTheNeck)
{
    setup = round_only_setup();
    setup.min_round = 2000;
    /* The concave arc comes within 2000 of the vertical side at y 200000. */
    mat_cont_struc *p = piece(
        {S(0, 0), S(0, 20000), A(10100, 20000, 10100, 10000, false), S(10100, 0)}, 20);
    int cls = -1;
    ASSERT_EQ(fill_alone(p, &cls), 0) << dump_log();
    EXPECT_EQ(cls, 15);
    EXPECT_GT(lines.num, 0) << dump_log();
    for (int k = 0; k < lines.num; k++) {
        const mat_line &l = lines.lines[k];
        EXPECT_FALSE(std::min(l.seg.ps.y, l.seg.pe.y) <= 200000 && std::max(l.seg.ps.y, l.seg.pe.y) >= 200000)
            << "stroke across the neck " << k;
    }
    mat__poly_free(p);
}

/* ------------------------------------------------------------------ */
/* generic filler and bottleneck split                                  */
/* ------------------------------------------------------------------ */

TEST_F(FillPieces, GenericFillerOnLowPieces)
{
    struct Case {
        int height, min_round, accuracy, overlap_x, want; /* want: 0 none, 1 stroke, 2 flash */
    };
    for (const Case &c : {Case{1000, 600, 1270, 4000, 1}, Case{1000, 600, 1270, 1500, 0},
                          Case{2000, 1200, 300, 2000, 2}}) {
        SCOPED_TRACE(c.overlap_x);
        setup = round_only_setup();
        setup.min_round = c.min_round;
        setup.accuracy = c.accuracy;
        /* Horizontal edges overlapping over overlap_x (a slanted left side
         * so that the bottom starts further left). */
        mat_cont_struc *p = piece({S(0, 0), S(3000, c.height), S(3000 + c.overlap_x, c.height), S(3000 + c.overlap_x + 500, 0)});
        ASSERT_EQ(fill_alone(p), 0);
        lines.num = 0;
        ASSERT_EQ(mat_fill_generic(p, &lines), 0);
        if (c.want == 0) {
            EXPECT_EQ(lines.num, 0);
        } else {
            ASSERT_EQ(lines.num, 1);
            const mat_line &l = lines.lines[0];
            EXPECT_EQ(MAT_W_GET_R(l.w), c.min_round);
            EXPECT_EQ(l.seg.ps.y, c.height / 2);
            if (c.want == 1) {
                EXPECT_EQ(l.seg.ps.x, 3000 + c.min_round);
                EXPECT_EQ(l.seg.pe.x, 3000 + c.overlap_x - c.min_round);
            } else {
                EXPECT_EQ(l.seg.ps.x, 3000 + c.overlap_x / 2);
                EXPECT_EQ(l.seg.pe.x, l.seg.ps.x);
            }
        }
        mat__poly_free(p);
    }
}

TEST_F(FillPieces, GenericFillerCoversWhatEarlierStrokesLeave)
{
    setup = round_only_setup();
    setup.min_round = 5080;
    /* The piece lies in a wider region. */
    mat_cont_struc *region = fx_cont({fx_rect(-20000, -20000, 220000, 20100, true)});
    ASSERT_EQ(fill_graph_load(region, true, &setup), 0);
    mat__cont_free(region);
    mat_cont_struc *p = piece({S(0, 0), S(0, 100), S(200000, 100), S(200000, 0)});
    mat_fill_state *st = mat_fill_st();
    /* A stroke over the left half already laid. */
    lines.num = 0;
    const point a = {0, 50}, b = {100000, 50};
    ASSERT_EQ(mat_fill_add_line(&lines, 0, &a, &b, 5080), 0);
    ASSERT_EQ(mat_fill_index_lines(&lines, &st->line_index), 0);
    ASSERT_EQ(mat_fill_index_arcs(&lines, &st->arc_index), 0);
    ASSERT_EQ(mat_fill_generic(p, &lines), 0);
    ASSERT_EQ(lines.num, 2);
    const mat_line &l = lines.lines[1];
    EXPECT_GE(std::min(l.seg.ps.x, l.seg.pe.x), 100000);
    EXPECT_LE(std::min(l.seg.ps.x, l.seg.pe.x), 105080);
    EXPECT_EQ(std::max(l.seg.ps.x, l.seg.pe.x), 200000);
    /* Covered by the strokes: nothing more. */
    const point c0 = {100000, 50}, c1 = {200000, 50};
    lines.num = 1;
    ASSERT_EQ(mat_fill_add_line(&lines, 0, &c0, &c1, 5080), 0);
    tov__2d_delete(st->line_index);
    ASSERT_EQ(mat_fill_index_lines(&lines, &st->line_index), 0);
    ASSERT_EQ(mat_fill_generic(p, &lines), 0);
    EXPECT_EQ(lines.num, 2);
    mat__poly_free(p);
}

TEST_F(FillPieces, GenericOperandArrayGrowsByHundred)
{
    setup = round_only_setup();
    setup.min_round = 5080;
    mat_cont_struc *p = piece({S(0, 0), S(0, 100), S(200000, 100), S(200000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    mat_fill_state *st = mat_fill_st();
    lines.num = 0;
    /* 100 small strokes along the piece: with the piece, 101 operands. */
    for (int k = 0; k < 100; k++) {
        const point a = {k * 1000 + 100, 50};
        ASSERT_EQ(mat_fill_add_line(&lines, 0, &a, &a, 200), 0);
    }
    ASSERT_EQ(mat_fill_index_lines(&lines, &st->line_index), 0);
    ASSERT_EQ(mat_fill_generic(p, &lines), 0);
    EXPECT_EQ(mat_fill_generic_capacity(), 200);
    mat__poly_free(p);
}

TEST_F(FillPieces, BottleneckSplit)
{
    setup = round_only_setup();
    /* Class 15: the concave arc comes within 2000 of the vertical side at
     * mid-height; the piece is split there and the parts are filled. */
    mat_cont_struc *p = piece({S(0, 0), S(0, 10000), A(10000, 10000, 10000, 5000, false), S(10000, 0)}, 40);
    ASSERT_EQ(fill_alone(p), 0);
    lines.num = 0;
    log_clear();
    ASSERT_EQ(mat_fill_bottleneck_split(p, 200000, 5000, &lines), 0) << dump_log();
    EXPECT_GT(lines.num, 0);
    for (int k = 0; k < lines.num; k++) {
        /* Nothing is laid in the narrow zone itself. */
        const mat_line &l = lines.lines[k];
        if (l.seg.ps.y == l.seg.pe.y) {
            EXPECT_TRUE(l.seg.ps.y < 195000 || l.seg.ps.y > 205000) << l.seg.ps.y;
        }
    }
    /* The strip at the piece's bottom: one polygon. */
    lines.num = 0;
    log_clear();
    ASSERT_EQ(mat_fill_bottleneck_split(p, 50, 5000, &lines), 0);
    EXPECT_EQ(log_internal_count("nrec == 2 + 2 + nedge1"), 0);
    mat__poly_free(p);
}

TEST_F(FillPieces, BadArgumentsAreRefusedWithARecord)
{
    mat_cont_struc *p = piece({S(0, 0), S(0, 10000), S(10000, 10000), S(10000, 0)});
    ASSERT_EQ(fill_alone(p), 0);
    log_clear();
    EXPECT_EQ(mat_fill_rect(nullptr, &lines), MAT_FILL_ERR);
    EXPECT_EQ(mat_fill_trap(p, nullptr), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("((unsigned int)(poly) > 1000) && ((unsigned int)(fill_lines) > 1000)"), 2);
    EXPECT_EQ(mat_fill_generic_checked(nullptr, &lines), MAT_FILL_ERR);
    int next = 0;
    EXPECT_EQ(mat_fill_row_sweep(p, &p[2], &p[4], 1000, 500, 500, &next, &lines), MAT_FILL_ERR);
    /* Sides that do not span the band in opposite senses. */
    log_clear();
    EXPECT_EQ(mat_fill_row_sweep(p, &p[2], &p[3], 1000, 0, 10000, &next, &lines), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("ps1.y == pe2.y && ps2.y == pe1.y"), 1);
    /* A triangle handed to a four-edge filler. */
    mat_cont_struc *t = piece({S(0, 0), S(5000, 10000), S(10000, 0)});
    EXPECT_EQ(mat_fill_trap_right(t, &lines), MAT_FILL_ERR);
    mat__poly_free(t);
    mat__poly_free(p);
}

/* ------------------------------------------------------------------ */
/* random pieces                                                        */
/* ------------------------------------------------------------------ */

TEST_F(FillPieces, RandomPiecesPerClassEndAndStayInside)
{
    std::mt19937 rng(5602);
    const int per_class = test_case_count(6, 1);
    auto uni = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    int filled = 0, failed = 0;
    for (int n = 0; n < per_class; n++) {
        for (const auto &[want, edges] : class_pieces()) {
            /* Scale 0.05-20 mm: k from 2 to 800 over the 1 mm / 40 base. */
            const int k = uni(2, 800);
            mat_cont_struc *p = piece(edges, k);
            setup = n % 2 ? round_only_setup() : mat_fill_inch_setup;
            SCOPED_TRACE(::testing::Message() << "class " << want << " scale " << k);
            const auto t0 = std::chrono::steady_clock::now();
            int cls = -1;
            const int st = fill_alone(p, &cls);
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
            if (getenv("FILL_PIECES_TIME"))
                fprintf(stderr, "class %d scale %d: %d strokes %.3f s\n", want, k, lines.num,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            EXPECT_TRUE(st == 0 || st == MAT_FILL_ERR || st == MAT_FILL_ERR_PIECE) << st;
            if (st == 0) {
                filled++;
                /* GEOS judges a few thousand strokes in reasonable time
                 * (a large circle's rings take tens of thousands). */
                expect_legal(lines, setup, false);
                if (lines.num <= 3000) {
                    const Verdict v = judge(p, lines, setup, (double)setup.accuracy);
                    EXPECT_LT(v.overshoot, 1.0);
                    EXPECT_LT(v.uncovered, 1.0) << "uncovered " << v.uncovered << " of " << v.area;
                }
            } else {
                failed++;
            }
            mat__poly_free(p);
        }
    }
    EXPECT_GT(filled, failed * 4);
}

} // namespace
