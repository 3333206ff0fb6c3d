/*
 * test_dcont_cut.cpp -- the edits of the planar contour: arc split,
 * horizontal cuts from vertices, subdivision of long loops, and the pieces
 * they give back, held against GEOS (D1 to D3, y-monotone pieces).
 */
#include <gtest/gtest.h>

#include "bench/board_layer.h"
#include "mat/fill/dcont_test_util.h"
#include "mat/fill/mat_dcont.h"
#include "support/case_count.h"
#include "support/log_recorder.h"

namespace {

/* The decomposition's order: split, cut (flag 1), subdivide, pieces. */
int decompose(const mat_cont_struc *c, int max_edges, mat_cont_struc ***pieces, int *num)
{
    int dcd = 0;
    int st = mat__dcont_create(&dcd);
    if (st == 0)
        st = mat__dcont_load_cont(c, dcd);
    if (st == 0)
        st = mat__dcont_split_arcs(dcd);
    if (st == 0)
        st = mat__dcont_cut_from_vertices(dcd, 1);
    if (st == 0) {
        std::string fault = dcont_loop_fault(mat_dcont_get(dcd));
        EXPECT_EQ(fault, "") << "after the cuts";
    }
    if (st == 0)
        st = mat__dcont_subdivide(dcd, max_edges);
    if (st == 0)
        st = mat__dcont_to_poly_list(dcd, pieces, num);
    mat__dcont_free(dcd);
    return st;
}

mat_cont_struc *circle_poly(int r)
{
    std::vector<FxEdge> e(1);
    e[0].p = {r, 0};
    e[0].is_arc = true;
    e[0].c = {0, 0};
    e[0].cw = true;
    return fx_poly(e, true);
}

TEST(DcontSplit, CircleBecomesFourQuadrantArcs)
{
    mat_cont_struc *c = fx_cont({circle_poly(1000000)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    ASSERT_EQ(mat__dcont_split_arcs(L.dcd), 0);
    dcont *dc = L.dc();
    EXPECT_EQ(dc->nedges, 4);
    EXPECT_EQ(L.loops(), 1);
    EXPECT_EQ(dcont_loop_fault(dc), "");
    int idx = -1;
    dcont_local_edge *e = nullptr;
    while (mat_dcont_next_edge(&idx, dc, &e)) {
        EXPECT_EQ(e->type, MAT_CONT_TYPE_CURVE);
        EXPECT_NEAR(fabs(e->sweep), M_PI / 2, 1e-9);
        EXPECT_TRUE(MAT_CURVE_GET_CW(e->geom.flags));
    }
    mat__cont_free(c);
}

TEST(DcontSplit, ArcWithinOneQuadrantLeftAlone)
{
    /* A quarter disc: two segments and one quadrant arc. */
    std::vector<FxEdge> e(3);
    e[0].p = {0, 0};
    e[1].p = {0, 1000000};
    e[1].is_arc = true;
    e[1].c = {0, 0};
    e[1].cw = true;
    e[2].p = {1000000, 0};
    mat_cont_struc *c = fx_cont({fx_poly(e, true)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    const int before = L.dc()->local_edges_num;
    ASSERT_EQ(mat__dcont_split_arcs(L.dcd), 0);
    EXPECT_EQ(L.dc()->local_edges_num, before) << "no piece was made";
    EXPECT_EQ(L.dc()->nedges, 3);
    EXPECT_EQ(dcont_loop_fault(L.dc()), "");
    mat__cont_free(c);
}

TEST(DcontSplit, RoundedCutPointOnAnArcEndMakesNoFullCircle)
{
    /* A hole of a plane: nearly a full circle ending 0.36 units from the
     * quadrant point at 180 degrees of its recentred circle, which the
     * split rounds onto the arc's end. */
    mat_cont_struc *c = island_with_arc_hole(19000000, 21000000, 20500000, 22500000, {19403584, 21642188},
                                             {19608800, 21691600}, {19397719, 21691600});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    ASSERT_EQ(mat__dcont_split_arcs(L.dcd), 0);
    EXPECT_EQ(dcont_loop_fault(L.dc()), "");
    int idx = -1;
    dcont_local_edge *e = nullptr;
    while (mat_dcont_next_edge(&idx, L.dc(), &e)) {
        if (e->type == MAT_CONT_TYPE_CURVE) {
            EXPECT_LE(fabs(e->sweep), M_PI / 2 + 1e-3) << "edge " << idx;
        }
    }
    ASSERT_EQ(mat__dcont_cut_from_vertices(L.dcd, 1), 0);
    L.checked_pieces(c, "near-full circle hole");
    mat__cont_free(c);
}

/* An arc whose start lies 0.4 units off its circle, 465 units short of its
 * top: the piece from the top to that start, recentred on its short chord,
 * must not climb over the top again (it would rise above its own end and
 * leave the walk at the top no consistent way on). */
TEST(DcontSplit, ShortPieceBesideTheTopStaysMonotone)
{
    std::vector<FxEdge> e(4);
    e[0].p = {-45101, 0};
    e[0].is_arc = true;
    e[0].c = {0, 0};
    e[0].cw = true;
    e[1].p = {465, 45099};
    e[2].p = {465, -20000};
    e[3].p = {-45101, -20000};
    mat_cont_struc *c = fx_cont({fx_poly(e, true)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    ASSERT_EQ(mat__dcont_split_arcs(L.dcd), 0);
    EXPECT_EQ(dcont_loop_fault(L.dc()), "");
    int idx = -1;
    dcont_local_edge *ed = nullptr;
    while (mat_dcont_next_edge(&idx, L.dc(), &ed)) {
        const dcurve &g = ed->geom;
        EXPECT_LE(ed->limits.y_max, std::max(g.ps.y, g.pe.y) + 1e-3) << "edge " << idx;
        EXPECT_GE(ed->limits.y_min, std::min(g.ps.y, g.pe.y) - 1e-3) << "edge " << idx;
    }
    ASSERT_EQ(mat__dcont_cut_from_vertices(L.dcd, 1), 0);
    L.checked_pieces(c, "short piece beside the top");
    mat__cont_free(c);
}

/* A hole of overlapping drill holes (the boolean engine's arcs) whose
 * bottom lies on the ray's line: after the split the recentred pieces at
 * the bottom pass their end by a hair, which must not count as a crossing. */
TEST(DcontCut, RayTangentToARecentredArcBottom)
{
    struct A {
        point ps, pc;
    };
    const A arcs[] = {{{113351600, 22590400}, {113451600, 22590400}}, {{113549025, 22567851}, {113626400, 22631200}},
                      {{113591022, 22537667}, {113690400, 22548800}}, {{113771575, 22490400}, {113771600, 22590400}},
                      {{113716766, 22674025}, {113626400, 22631200}}, {{113528975, 22653749}, {113451600, 22590400}}};
    std::vector<FxEdge> hole;
    for (const A &a : arcs) {
        FxEdge e;
        e.p = a.ps;
        e.is_arc = true;
        e.c = a.pc;
        e.cw = false;
        hole.push_back(e);
    }
    mat_cont_struc *c = fx_cont({fx_rect(113000000, 22000000, 114500000, 23000000, true), fx_poly(hole, false)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    ASSERT_EQ(mat__dcont_split_arcs(L.dcd), 0);
    for (int dir = 0; dir < 2; dir++) {
        const dpt p = {dir == 0 ? 114000000.0 : 113200000.0, 22490400.0};
        dcont_hit hit;
        int found = 0, at_p = 0;
        ASSERT_EQ(mat_dcont_ray_hit(L.dc(), p, dir, &hit, &found, &at_p), 0);
        EXPECT_EQ(found, 1) << "dir " << dir << ": the ray runs in the material, touching the hole";
        EXPECT_EQ(hit.is_vertex, 1) << "dir " << dir;
    }
    ASSERT_EQ(mat__dcont_cut_from_vertices(L.dcd, 1), 0);
    L.checked_pieces(c, "hole of drill holes");
    mat__cont_free(c);
}

TEST(DcontCut, ConvexPolygonWithoutHorizontalEdgesStaysOnePiece)
{
    mat_cont_struc *c = fx_cont({fx_poly_pts(
        {{0, 500000}, {300000, 1000000}, {900000, 900000}, {1100000, 300000}, {600000, -100000}}, true)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    ASSERT_EQ(mat__dcont_cut_from_vertices(L.dcd, 1), 0);
    EXPECT_EQ(L.dc()->nedges, 5) << "rays from the top and bottom leave the material";
    EXPECT_EQ(L.one_way_points(), 0);
    EXPECT_EQ(L.loops(), 1);
    mat__cont_free(c);
}

TEST(DcontCut, RectangleWithSquareHoleGivesFourPieces)
{
    mat_cont_struc *c =
        fx_cont({fx_rect(0, 0, 3000000, 3000000, true), fx_rect(1000000, 1000000, 2000000, 2000000, false)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    ASSERT_EQ(mat__dcont_cut_from_vertices(L.dcd, 1), 0);
    EXPECT_EQ(L.loops(), 4);
    EXPECT_EQ(dcont_loop_fault(L.dc()), "");
    EXPECT_EQ(L.one_way_points(), 16) << "four cuts of two segments of two points";
    EXPECT_EQ(L.checked_pieces(c, "rectangle with a hole"), 4);
    /* The write-back gives the same four loops as islands. */
    mat_cont_struc *back = nullptr;
    ASSERT_EQ(mat__dcont_to_cont(L.dcd, &back), 0);
    double area = 0;
    EXPECT_EQ(polys_of(back).size(), 4u);
    for (const mat_cont_struc *p : polys_of(back))
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    ASSERT_EQ(mat__cont_calc_area(back, &area), 0);
    EXPECT_DOUBLE_EQ(area, 9e12 - 1e12);
    mat__cont_free(back);
    mat__cont_free(c);
}

TEST(DcontCut, RayAlongHorizontalBoundaryMakesNoCut)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    dcont_hit hit;
    int found = 1, at_p = 1;
    ASSERT_EQ(mat_dcont_ray_hit(L.dc(), {0, 0}, 1, &hit, &found, &at_p), 0);
    EXPECT_EQ(found, 0);
    ASSERT_EQ(mat_dcont_shoot_ray(L.dc(), {0, 1000000}, 1), 0);
    ASSERT_EQ(mat_dcont_shoot_ray(L.dc(), {1000000, 0}, 0), 0);
    EXPECT_EQ(L.dc()->nedges, 4);
    EXPECT_EQ(L.dc()->local_edges_num, 4);
    log_recorder::install();
    log_recorder::clear();
    EXPECT_EQ(mat_dcont_shoot_ray(L.dc(), {0, 0}, 2), MAT_DCONT_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("dir == 0 || dir == 1"), 1);
    mat__cont_free(c);
}

TEST(DcontCut, VertexOnAnotherEdgeSplitsItWithoutCut)
{
    /* A hole whose left vertex lies on the island's left side. */
    mat_cont_struc *c = fx_cont(
        {fx_rect(0, 0, 1000000, 1000000, true), fx_poly_pts({{0, 500000}, {300000, 400000}, {300000, 600000}}, false)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    dcont *dc = L.dc();
    dcont_hit hit;
    int found = 0, at_p = 0;
    ASSERT_EQ(mat_dcont_ray_hit(dc, {0, 500000}, 0, &hit, &found, &at_p), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(at_p, 1);
    EXPECT_EQ(hit.is_vertex, 0);
    ASSERT_EQ(mat_dcont_shoot_ray(dc, {0, 500000}, 0), 0);
    ASSERT_EQ(mat_dcont_relink(dc), 0);
    EXPECT_EQ(dc->nedges, 8) << "the side is split in two";
    EXPECT_EQ(L.one_way_points(), 0) << "no cut";
    EXPECT_EQ(dcont_loop_fault(dc), "");
    int six = 0;
    for (int i = 0; i < dc->cp_array_num; i++)
        six += dc->cp_array[i].x == 0 && dc->cp_array[i].y == 500000 && MAT_DCONT_CP_NT(&dc->cp_array[i]) == 4;
    EXPECT_EQ(six, 4);
    mat__cont_free(c);
}

TEST(DcontCut, RayEndingOnAVertexSplitsNothing)
{
    /* The island has a notch pointing left at (800000, 500000); a ray from
     * the hole's right corner runs into it. */
    mat_cont_struc *isl = fx_poly_pts({{0, 0},
                                       {0, 1000000},
                                       {1000000, 1000000},
                                       {1000000, 600000},
                                       {800000, 500000},
                                       {1000000, 400000},
                                       {1000000, 0}},
                                      true);
    mat_cont_struc *hole =
        fx_poly_pts({{400000, 400000}, {500000, 500000}, {400000, 600000}, {300000, 500000}}, false);
    mat_cont_struc *c = fx_cont({isl, hole});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    dcont *dc = L.dc();
    dcont_hit hit;
    int found = 0, at_p = 0;
    ASSERT_EQ(mat_dcont_ray_hit(dc, {500000, 500000}, 1, &hit, &found, &at_p), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(at_p, 0);
    EXPECT_EQ(hit.is_vertex, 1);
    EXPECT_EQ(hit.x, 800000.0);
    ASSERT_EQ(mat_dcont_shoot_ray(dc, {500000, 500000}, 1), 0);
    ASSERT_EQ(mat_dcont_relink(dc), 0);
    EXPECT_EQ(dc->nedges, 13) << "the two cut segments, nothing split";
    EXPECT_EQ(L.one_way_points(), 4);
    EXPECT_EQ(L.loops(), 1) << "the cut joins the hole to the island";
    EXPECT_EQ(dcont_loop_fault(dc), "");
    /* The left ray from the hole's left corner leaves through the island's
     * side, which is split. */
    ASSERT_EQ(mat_dcont_shoot_ray(dc, {300000, 500000}, 0), 0);
    ASSERT_EQ(mat_dcont_relink(dc), 0);
    EXPECT_EQ(dc->nedges, 16);
    EXPECT_EQ(L.loops(), 2);
    EXPECT_EQ(dcont_loop_fault(dc), "");
    EXPECT_EQ(L.checked_pieces(c, "notch"), 2);
    mat__cont_free(c);
}

/* Left side and right side zigzag upwards (no vertex of them is a local
 * extreme), so the cuts leave one loop of 2 * teeth edges. */
/* A gear of `teeth` teeth around the origin, clockwise: a flank out, the
 * tip (an arc, or with flat set three chords of it), a flank in, the root
 * (likewise).  Near its sides the flanks run almost along the rays. */
mat_cont_struc *gear_poly(int teeth, bool flat)
{
    const double pitch = 4000.0, R = teeth * pitch / (2 * M_PI), h = 1500.0;
    auto at = [](double r, double a) { return point{(int)lround(r * cos(a)), (int)lround(r * sin(a))}; };
    std::vector<FxEdge> e;
    auto add_arc = [&](double r, double a0, double a1) {
        if (!flat) {
            FxEdge f;
            f.p = at(r, a0);
            f.is_arc = true;
            f.cw = true;
            e.push_back(f);
            return;
        }
        for (int k = 0; k < 3; k++) {
            FxEdge f;
            f.p = at(r, a0 + (a1 - a0) * k / 3.0);
            e.push_back(f);
        }
    };
    for (int t = 0; t < teeth; t++) {
        const double a0 = -2 * M_PI * t / teeth, da = -2 * M_PI / teeth;
        FxEdge flank;
        flank.p = at(R, a0);
        e.push_back(flank);
        add_arc(R + h, a0 + 0.1 * da, a0 + 0.45 * da);
        flank.p = at(R + h, a0 + 0.45 * da);
        e.push_back(flank);
        add_arc(R, a0 + 0.55 * da, a0 + da);
    }
    return fx_poly(e, true);
}

/* Every ray from every control point of the planar contour (every third
 * under the sanitizers), both ways, in the row search and in the literal
 * one: the same hit, the same verdict. */
void expect_rays_equal(int dcd, const std::string &what, int *compared)
{
    dcont *dc = mat_dcont_get(dcd);
    ASSERT_TRUE(dc != nullptr);
    std::vector<dpt> at;
    const int stride = test_case_count(1, 3); /* every third point under the sanitizers */
    for (int i = 0; i < dc->cp_array_num; i += stride)
        at.push_back({dc->cp_array[i].x, dc->cp_array[i].y});
    for (const dpt &p : at) {
        for (int dir : {0, 1}) {
            dcont_hit h[2];
            int found[2] = {0, 0}, at_p[2] = {0, 0}, st[2] = {0, 0};
            for (int reference : {0, 1}) {
                mat_dcont_set_reference_rays(reference);
                st[reference] = mat_dcont_ray_hit(dc, p, dir, &h[reference], &found[reference], &at_p[reference]);
            }
            mat_dcont_set_reference_rays(0);
            const std::string ray = what + " ray from " + std::to_string(p.x) + " " + std::to_string(p.y) +
                                    (dir ? " towards +x" : " towards -x");
            ASSERT_EQ(st[0], st[1]) << ray;
            ASSERT_EQ(found[0], found[1]) << ray;
            ASSERT_EQ(at_p[0], at_p[1]) << ray;
            ASSERT_EQ(h[0].edge, h[1].edge) << ray;
            ASSERT_EQ(h[0].is_vertex, h[1].is_vertex) << ray;
            ASSERT_EQ(h[0].x, h[1].x) << ray;
            ASSERT_EQ(h[0].y, h[1].y) << ray;
            (*compared)++;
        }
    }
}

/* Ray by ray, the row search against the literal one: on generated regions
 * and gears (arcs, and flattened), after the arc split, after the cuts
 * (whose two sides meet the later rays at their starts) and after the
 * subdivision. */
TEST(DcontRays, RowSearchEqualsLiteralRayByRay)
{
    std::vector<std::pair<std::string, mat_cont_struc *>> inputs;
    const int cases = test_case_count(12, 3);
    for (int k = 0; k < cases; k++)
        inputs.push_back({"region " + std::to_string(5100 + k), gen_region(5100 + k, 6 + 3 * (k % 7), k % 4 == 0)});
    /* the larger gear has flanks within 0.1 degrees of the rays */
    for (int teeth : {48, 250})
        for (bool flat : {false, true})
            if (teeth < 100 || !flat)
                inputs.push_back(
                    {(flat ? "flat gear " : "gear ") + std::to_string(teeth), fx_cont({gear_poly(teeth, flat)})});
    int compared = 0;
    for (auto &in : inputs) {
        ASSERT_TRUE(in.second != nullptr) << in.first;
        int dcd = 0;
        ASSERT_EQ(mat__dcont_create(&dcd), 0);
        ASSERT_EQ(mat__dcont_load_cont(in.second, dcd), 0) << in.first;
        ASSERT_EQ(mat__dcont_split_arcs(dcd), 0) << in.first;
        expect_rays_equal(dcd, in.first + " (split)", &compared);
        ASSERT_EQ(mat__dcont_cut_from_vertices(dcd, 1), 0) << in.first;
        expect_rays_equal(dcd, in.first + " (cut)", &compared);
        ASSERT_EQ(mat__dcont_subdivide(dcd, 8), 0) << in.first;
        expect_rays_equal(dcd, in.first + " (subdivided)", &compared);
        mat__dcont_free(dcd);
        mat__cont_free(in.second);
    }
    EXPECT_GT(compared, 500);
}

mat_cont_struc *comb(int teeth)
{
    const int step = 100000, depth = 60000, W = 2000000;
    std::vector<point> pts;
    for (int k = 0; k < teeth; k++)
        pts.push_back({(k % 2) * depth, k * step});
    for (int k = teeth - 1; k >= 0; k--)
        pts.push_back({W - (k % 2) * depth, k * step});
    return fx_poly_pts(pts, true);
}

TEST(DcontSubdivide, CombPiecesStayShort)
{
    mat_cont_struc *c = fx_cont({comb(20)});
    mat_cont_struc **pieces = nullptr;
    int num = 0;
    ASSERT_EQ(decompose(c, 8, &pieces, &num), 0);
    EXPECT_GT(num, 3);
    int worst = 0;
    expect_decomposition(c, pieces, num, "comb", &worst);
    EXPECT_LE(worst, 8 + 2);
    free_pieces(pieces, num);
    mat__cont_free(c);
}

TEST(DcontSubdivide, LoopOfExactlyMaxEdgesIsNotCut)
{
    mat_cont_struc *c = fx_cont({comb(4)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    ASSERT_EQ(mat__dcont_cut_from_vertices(L.dcd, 1), 0);
    ASSERT_EQ(L.dc()->nedges, 8);
    ASSERT_EQ(mat__dcont_subdivide(L.dcd, 8), 0);
    EXPECT_EQ(L.dc()->nedges, 8);
    EXPECT_EQ(L.loops(), 1);
    ASSERT_EQ(mat__dcont_subdivide(L.dcd, 7), 0);
    EXPECT_GT(L.dc()->nedges, 8);
    EXPECT_EQ(dcont_loop_fault(L.dc()), "");
    mat__cont_free(c);
}

TEST(DcontPieces, GeneratedRegionsWithArcs)
{
    const int cases = test_case_count(16, 4);
    int done = 0, worst_all = 0;
    for (int k = 0; k < cases; k++) {
        mat_cont_struc *c = gen_region(7300 + k, 12, false);
        if (c == nullptr)
            continue;
        done++;
        mat_cont_struc **pieces = nullptr;
        int num = 0;
        const int st = decompose(c, 8, &pieces, &num);
        EXPECT_EQ(st, 0) << "case " << k;
        if (st == 0) {
            int worst = 0;
            expect_decomposition(c, pieces, num, "arcs case " + std::to_string(k), &worst);
            worst_all = std::max(worst_all, worst);
        }
        free_pieces(pieces, num);
        mat__cont_free(c);
    }
    EXPECT_GT(done, cases / 2);
    printf("largest piece of generated regions with arcs, max_edges 8: %d edges\n", worst_all);
}

/* Rows of round holes on one centre line, apart, touching and
 * overlapping, as drill rows in a plane: the rays from their bottoms and
 * tops run tangent to the other holes of the row. */
TEST(DcontPieces, RowsOfRoundHoles)
{
    const int pitches[] = {508000, 200000, 162374, 81187};
    for (int pitch : pitches) {
        std::vector<cont_op> ops;
        mat_cont_struc *plane = fx_rect(0, 0, 8000000, 2000000, true);
        ops.push_back(cont_shape_op(plane, MAT_COP_OP_UNION));
        for (int k = 0; k < 12; k++) {
            ops.push_back(circle_op(400000 + k * pitch, 600000, 100000, MAT_COP_OP_DIFF));
            ops.push_back(circle_op(400000 + k * pitch + pitch / 3, 1400000 + (k % 3), 100000, MAT_COP_OP_DIFF));
        }
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &c, nullptr), 0);
        mat__cont_free(plane);
        mat_cont_struc **pieces = nullptr;
        int num = 0;
        ASSERT_EQ(decompose(c, 8, &pieces, &num), 0) << "pitch " << pitch;
        expect_decomposition(c, pieces, num, "pitch " + std::to_string(pitch));
        free_pieces(pieces, num);
        mat__cont_free(c);
    }
}

TEST(DcontPieces, RotatedRectanglesGiveYMonotonePieces)
{
    const int cases = test_case_count(16, 4);
    int done = 0;
    for (int k = 0; k < cases; k++) {
        mat_cont_struc *c = gen_region(5100 + k, 10, true);
        if (c == nullptr)
            continue;
        done++;
        mat_cont_struc **pieces = nullptr;
        int num = 0;
        ASSERT_EQ(decompose(c, 0, &pieces, &num), 0) << "case " << k;
        expect_decomposition(c, pieces, num, "rects case " + std::to_string(k));
        DGeos g;
        for (int i = 0; i < num; i++)
            EXPECT_TRUE(y_monotone(g, pieces[i])) << "case " << k << " piece " << i;
        free_pieces(pieces, num);
        mat__cont_free(c);
    }
    EXPECT_GT(done, cases / 2);
}

/* The write-back of the whole decomposition (split, cuts, subdivision). */
std::vector<mat_cont_struc> decomposed_records(const mat_cont_struc *c, int max_edges, int *status)
{
    std::vector<mat_cont_struc> out;
    int dcd = 0;
    int st = mat__dcont_create(&dcd);
    if (st == 0)
        st = mat__dcont_load_cont(c, dcd);
    if (st == 0)
        st = mat__dcont_split_arcs(dcd);
    if (st == 0)
        st = mat__dcont_cut_from_vertices(dcd, 1);
    if (st == 0)
        st = mat__dcont_subdivide(dcd, max_edges);
    mat_cont_struc *back = nullptr;
    if (st == 0)
        st = mat__dcont_to_cont(dcd, &back);
    if (back) {
        out.assign(back, back + back[0].e.hdr.nrec);
        mat__cont_free(back);
    }
    mat__dcont_free(dcd);
    *status = st;
    return out;
}

/* The row search of the rays gives what the literal search of the whole
 * band gives, and the sort after an edit what the merge sort of all
 * control points gives, edit for edit. */
TEST(DcontRays, RowSearchEqualsLiteralBandWalk)
{
    std::vector<mat_cont_struc *> inputs;
    const int cases = test_case_count(24, 6);
    for (int k = 0; k < cases; k++) {
        mat_cont_struc *c = gen_region(3100 + k, 8 + k % 12, k % 3 == 0);
        if (c)
            inputs.push_back(c);
    }
    inputs.push_back(fx_cont({comb(20)}));
    /* the larger gears have enough control points for the sort after an
     * edit to merge the new ones in */
    for (int teeth : {48, 250})
        for (bool flat : {false, true})
            inputs.push_back(fx_cont({gear_poly(teeth, flat)}));
    for (int pitch : {200000, 81187}) {
        std::vector<cont_op> ops;
        mat_cont_struc *plane = fx_rect(0, 0, 8000000, 2000000, true);
        ops.push_back(cont_shape_op(plane, MAT_COP_OP_UNION));
        for (int k = 0; k < 12; k++)
            ops.push_back(circle_op(400000 + k * pitch, 600000, 100000, MAT_COP_OP_DIFF));
        mat_cont_struc *c = nullptr;
        if (mat__cop_do(ops.data(), (int)ops.size(), &c, nullptr) == 0)
            inputs.push_back(c);
        mat__cont_free(plane);
    }
    {
        /* An island of a plane between overlapping drill holes: two lobes
         * touching at one point, which the walk may take backwards. */
        const point v[] = {{103963767, 20867588}, {103963767, 20890012}, {104038400, 20878800}, {104222773, 20958093},
                           {104214469, 20878800}, {104222773, 20799507}, {104038400, 20878800}};
        const point pc[] = {{103581200, 20878800}, {104038399, 21132800}, {104038400, 21132800}, {104597200, 20878800},
                            {104597200, 20878800}, {104038400, 20624800}, {104038399, 20624800}};
        std::vector<FxEdge> e(7);
        for (int k = 0; k < 7; k++) {
            e[k].p = v[k];
            e[k].is_arc = true;
            e[k].c = pc[k];
            e[k].cw = false;
        }
        inputs.push_back(fx_cont({fx_poly(e, true)}));
    }
    int compared = 0;
    for (size_t i = 0; i < inputs.size(); i++) {
        for (int max_edges : {0, 8}) {
            int st_lit = 0, st_win = 0;
            mat_dcont_set_reference_rays(1);
            std::vector<mat_cont_struc> lit = decomposed_records(inputs[i], max_edges, &st_lit);
            mat_dcont_set_reference_rays(0);
            std::vector<mat_cont_struc> win = decomposed_records(inputs[i], max_edges, &st_win);
            EXPECT_EQ(st_win, st_lit) << "input " << i;
            ASSERT_EQ(win.size(), lit.size()) << "input " << i << " max_edges " << max_edges;
            EXPECT_EQ(memcmp(win.data(), lit.data(), win.size() * sizeof(mat_cont_struc)), 0)
                << "input " << i << " max_edges " << max_edges;
            compared++;
        }
        mat__cont_free(inputs[i]);
    }
    EXPECT_GT(compared, 10);
}

/* Long pieces of a board's copper: a hole of two arcs that meet at the
 * east point of the first one's circle, whose radius at its start differs
 * from the one at its end; a piece of eight edges with an arc of two
 * quadrants whose top right corner is reached by the count; a band 300
 * units high under a row of square holes, whose top is cut into many
 * pieces by the cuts from the holes; generated regions whose long loops
 * outlast one round of further cuts.  Every piece of at most 8 edges, the
 * pieces cover the region, without a failed check, in both ray modes. */
std::vector<std::pair<std::string, mat_cont_struc *>> long_piece_cases()
{
    std::vector<std::pair<std::string, mat_cont_struc *>> t;
    {
        std::vector<FxEdge> hole(4);
        hole[0].p = {3195864, 22425351};
        hole[0].is_arc = true;
        hole[0].c = {3149600, 22175600};
        hole[0].cw = true;
        hole[1].p = {3403600, 22175600};
        hole[1].is_arc = true;
        hole[1].c = {3657600, 22175600};
        hole[1].cw = true;
        hole[2].p = {3433940, 22295984};
        hole[3].p = {3195864, 22534060};
        t.push_back({"arc ending at its quadrant point",
                     fx_cont({fx_rect(3100000, 22100000, 3500000, 22600000, true), fx_poly(hole, false)})});
    }
    {
        std::vector<FxEdge> e(8);
        e[0].p = {3936858, 13162940};
        e[0].is_arc = true;
        e[0].c = {3981600, 13208000};
        e[0].cw = true;
        const point rest[7] = {{3965400, 13269399}, {3965400, 13271500}, {4292922, 13271500}, {4292922, 13136960},
                               {4245100, 13089138}, {3965400, 13089138}, {3965400, 13134398}};
        for (int i = 0; i < 7; i++)
            e[i + 1].p = rest[i];
        t.push_back({"cut point at the top", fx_cont({fx_poly(e, true)})});
    }
    {
        std::vector<mat_cont_struc *> polys = {fx_rect(0, 0, 200000, 20000, true)};
        for (int i = 0; i < 12; i++)
            polys.push_back(fx_rect(5000 + 16000 * i, 300, 13000 + 16000 * i, 8300, false));
        t.push_back({"thin band under holes", fx_cont(polys)});
    }
    /* Regions whose long loops outlast one round of further cuts. */
    const int regions[5][2] = {{9, 24}, {26, 12}, {27, 12}, {52, 24}, {55, 12}};
    for (const int *r : regions)
        t.push_back({"region " + std::to_string(r[0]) + "/" + std::to_string(r[1]), gen_region(r[0], r[1], r[0] % 2)});
    return t;
}

TEST(DcontPieces, LongPiecesOfBoardCopperAreCut)
{
    log_recorder::install();
    for (int reference : {0, 1}) {
        mat_dcont_set_reference_rays(reference);
        for (auto &c : long_piece_cases()) {
            const std::string what = c.first + (reference ? " (literal rays)" : "");
            log_recorder::clear();
            mat_cont_struc **pieces = nullptr;
            int num = 0;
            EXPECT_EQ(decompose(c.second, 8, &pieces, &num), 0) << what;
            EXPECT_EQ(log_recorder::checks().size(), 0u) << what << ": " << (log_recorder::checks().empty() ? "" : log_recorder::checks()[0]);
            if (num > 0) {
                int worst = 0;
                expect_decomposition(c.second, pieces, num, what, &worst);
                EXPECT_LE(worst, 8) << what;
            }
            free_pieces(pieces, num);
            mat__cont_free(c.second);
        }
    }
    mat_dcont_set_reference_rays(0);
}

/* Generated regions (seed, features) that once failed: cap arcs split
 * beside their tops, 0.4 units off their circles (378/24, 1180/6); holes whose lowest point joins two arc pieces
 * leaning off the horizontal by their recentring, so that no cut was shot
 * from there and the hole stayed pinched into a piece or the piece stayed
 * long (156/12, 200/24, 54/12, 314/12); pieces whose smoothing fitted an
 * arc bulging past the horizontal edge beside it (4/12, 4/24, 116/6);
 * slivers narrower than the smoothing's tolerance, which the smoothing
 * refused with a check record (0/6, 268/12).  Each decomposes without a
 * record, into pieces of at most 8 edges that pass D1 to D3, the same in
 * both ray modes. */
TEST(DcontPieces, HardGeneratedRegions)
{
    const int regions[][2] = {{378, 24}, {156, 12}, {200, 24}, {54, 12}, {314, 12},
                              {4, 12},   {4, 24},   {116, 6},  {0, 6},   {268, 12}, {1180, 6}};
    log_recorder::install();
    for (const int *r : regions) {
        mat_cont_struc *c = gen_region(r[0], r[1], r[0] % 2);
        ASSERT_TRUE(c != nullptr);
        std::vector<mat_cont_struc> first;
        for (int reference : {0, 1}) {
            const std::string what =
                "region " + std::to_string(r[0]) + "/" + std::to_string(r[1]) + (reference ? " (literal rays)" : "");
            mat_dcont_set_reference_rays(reference);
            log_recorder::clear();
            mat_cont_struc **pieces = nullptr;
            int num = 0;
            EXPECT_EQ(decompose(c, 8, &pieces, &num), 0) << what;
            int internal = 0;
            for (const auto &rec : log_recorder::records())
                internal += rec.type == "INTERNAL";
            EXPECT_EQ(internal, 0) << what;
            if (num > 0) {
                int worst = 0;
                expect_decomposition(c, pieces, num, what, &worst);
                EXPECT_LE(worst, 8) << what;
            }
            free_pieces(pieces, num);
            int st = 0;
            std::vector<mat_cont_struc> recs = decomposed_records(c, 8, &st);
            if (reference == 0) {
                first = recs;
            } else {
                ASSERT_EQ(recs.size(), first.size()) << what;
                EXPECT_EQ(memcmp(recs.data(), first.data(), recs.size() * sizeof(mat_cont_struc)), 0) << what;
            }
        }
        mat__cont_free(c);
    }
    mat_dcont_set_reference_rays(0);
}

/* A board plane less its drill holes (rows apart, touching and
 * overlapping, islands between them touching themselves): the row search
 * against the literal one over the whole decomposition. */
TEST(DcontRays, BoardPlaneRowSearchEqualsLiteral)
{
    const int m = test_case_count(10000, 1000);
    const board::layer &L = board::plane_with_holes(m);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(L, &owned);
    for (size_t i = 1; i < ops.size(); i++)
        ops[i].op = MAT_COP_OP_DIFF;
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &c, nullptr), 0);
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    int st_lit = 0, st_win = 0;
    mat_dcont_set_reference_rays(1);
    std::vector<mat_cont_struc> lit = decomposed_records(c, 8, &st_lit);
    mat_dcont_set_reference_rays(0);
    std::vector<mat_cont_struc> win = decomposed_records(c, 8, &st_win);
    EXPECT_EQ(st_lit, 0);
    EXPECT_EQ(st_win, 0);
    ASSERT_EQ(win.size(), lit.size());
    EXPECT_EQ(memcmp(win.data(), lit.data(), win.size() * sizeof(mat_cont_struc)), 0);
    mat__cont_free(c);
}

/* Region 378/24: the top of a round notch touches a cut's line, and the
 * first piece of its split arc, 465 units long, keeps the arc's own start,
 * which tilts its tangent at the top by 0.0016 clock units; the walk must
 * still take it as running back along the cut.  Regions 4/12 and 4/24
 * have a thin slab under the top of a round hole: the smoothing of the
 * read-back must not fit an arc over the slab's corner that bulges across
 * its long top edge. */
TEST(DcontPieces, ArcTopsAndThinSlabsGiveSimplePieces)
{
    const int regions[3][2] = {{4, 12}, {4, 24}, {378, 24}};
    for (const int *r : regions) {
        mat_cont_struc *c = gen_region(r[0], r[1], r[0] % 2);
        ASSERT_TRUE(c != nullptr);
        const std::string what = "region " + std::to_string(r[0]) + "/" + std::to_string(r[1]);
        mat_cont_struc **pieces = nullptr;
        int num = 0;
        EXPECT_EQ(decompose(c, 8, &pieces, &num), 0) << what;
        expect_decomposition(c, pieces, num, what);
        free_pieces(pieces, num);
        mat__cont_free(c);
    }
}

} // namespace

