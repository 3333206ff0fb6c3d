/*
 * Clipping a board layer against a region: the native operands of
 * board::cached_layer(N) (LINE traces, ARC tracks, pads), N = 10^4 and
 * 10^5, against a contour of 2,000 edges and 50 holes over the board.
 * Each case is one cold call in a fresh child (bench_child.h).
 * - ours: mat__clip, area_clip off, mode 1, with the 2-D index of the
 *   clipper's edges; ours_walk: the same walking every edge;
 * - clipper1: Clipper 1 open-path clipping of the centre lines (arcs
 *   flattened at 20 units of sagitta) into a PolyTree;
 * - geos: GEOSIntersection_r of every centre line that
 *   GEOSPreparedIntersects_r finds meeting the clipper, pads by their
 *   centre with GEOSPreparedContains_r.
 * With area_clip on (BM_ClipArea): mat__clip, mode 1, against Clipper 1
 * ctIntersection of every feature's polygon (arcs and round ends flattened
 * at 20 units of sagitta, subject non-zero) with the clipper; ours_phases
 * runs the same steps with the area pass (engine and its operand copies)
 * timed apart, counter area_pass_share.
 *
 * Hatch cells (BM_HatchGrid, BM_HatchUnion): a wavy island of 720 edges in
 * a 100 x 100 mm box, 1 mm pitch, 0.2 mm lines, both layouts, the cells
 * around it as a pad (partial 0) and the band along its boundary (partial
 * 1).  The grid step with its 5 x 5 block rejection against the every-cell
 * reference walk; the union of the same cells by mat__cop_do against
 * GEOSUnaryUnion_r.
 *
 * Counters: seconds, peak RSS, results.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <vector>

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include "bench_child.h"
#include "bench_geos.h"
#include "bench_poly.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/path/mat_clip.h"
#include "mat/path/mat_clip_int.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"
#include "tov/tov_mem.h"

namespace {

struct report {
    double seconds = 0;
    double results = 0;
    double share = 0;    /* a part's share of the seconds, where one is timed apart */
    double vertices = 0; /* the peer's input vertices, where counted */
};

using bench::since;

/* The clipper: a wavy island of 1,800 edges inside the board and 50
 * square holes on a grid, as point lists (islands clockwise). */
struct region {
    std::vector<std::vector<point>> rings; /* the island first */
};

region make_region(long long side)
{
    region r;
    const double c = side / 2.0, rad = side * 0.42;
    std::vector<point> outer;
    const int n = 1800;
    for (int k = 0; k < n; k++) {
        const double a = -2 * M_PI * k / n;
        const double rr = rad * (1 + 0.05 * sin(13 * a));
        outer.push_back({(int)lround(c + rr * cos(a)), (int)lround(c + rr * sin(a))});
    }
    r.rings.push_back(outer);
    const double h = side * 0.01;
    for (int i = 0; i < 50; i++) {
        const double x = c + (i % 10 - 4.5) * side * 0.06, y = c + (i / 10 - 2) * side * 0.1;
        r.rings.push_back({{(int)(x - h), (int)(y - h)},
                           {(int)(x + h), (int)(y - h)},
                           {(int)(x + h), (int)(y + h)},
                           {(int)(x - h), (int)(y + h)}}); /* counter-clockwise: a hole */
    }
    return r;
}

mat_cont_struc *region_cont(const region &r)
{
    mat_cont_struc *cont = nullptr;
    mat__cont_create(2, &cont);
    for (const auto &ring : r.rings) {
        mat_cont_struc *poly = bench::poly_by_edges(bench::seg_ring(ring), (int)ring.size() + 2);
        mat__cont_add_phys_poly(poly, &cont);
        mat__cont_free(poly);
    }
    return cont;
}

/* Centre lines of the strokes (arcs flattened) and pad centres. */
struct centres {
    std::vector<std::vector<board::xy>> lines;
    std::vector<board::xy> pads;
};

centres centres_of(const std::vector<cont_op> &ops)
{
    centres c;
    for (const cont_op &o : ops) {
        const shape &s = o.shape;
        if (s.type == MAT_SHAPE_LINE) {
            c.lines.push_back({{(double)s.s.line.seg.ps.x, (double)s.s.line.seg.ps.y},
                               {(double)s.s.line.seg.pe.x, (double)s.s.line.seg.pe.y}});
        } else if (s.type == MAT_SHAPE_ARC) {
            const mat_arc &a = s.s.arc;
            const board::arc_span g = board::span_of(a.ps, a.pe, a.pc, (a.flags & MAT_CURVE_CW_BIT) != 0);
            board::ring pts;
            board::arc_points(&pts, a.pc.x, a.pc.y, g.r, g.a0, g.sweep, 20.0);
            pts.push_back({(double)a.pe.x, (double)a.pe.y});
            c.lines.push_back(pts);
        } else if (s.type == MAT_SHAPE_CIRCLE) {
            c.pads.push_back({(double)s.s.circle.pc.x, (double)s.s.circle.pc.y});
        } else if (s.type == MAT_SHAPE_RECT) {
            c.pads.push_back({s.s.rect.pll.x + s.s.rect.w / 2.0, s.s.rect.pll.y + s.s.rect.h / 2.0});
        }
    }
    return c;
}

/* Clipper 1 paths of the point lists (anything with x and y), rounded to
 * whole units. */
template <class P> ClipperLib::Paths clipper_paths(const std::vector<std::vector<P>> &lists)
{
    ClipperLib::Paths out;
    for (const auto &l : lists) {
        ClipperLib::Path p;
        for (const P &q : l)
            p.push_back(ClipperLib::IntPoint((ClipperLib::cInt)llround(q.x), (ClipperLib::cInt)llround(q.y)));
        out.push_back(p);
    }
    return out;
}

/* The native operands of board::cached_layer(n) as shapes and the region
 * over that board as the clipper. */
struct board_case {
    std::vector<mat_cont_struc *> owned;
    std::vector<shape> shapes;
    mat_cont_struc *cont = nullptr;
    shape clipper;
};

void load_board(int n, board_case *bc)
{
    const board::layer &L = board::cached_layer(n);
    for (const cont_op &o : board::native_operands(L, &bc->owned))
        bc->shapes.push_back(o.shape);
    bc->cont = region_cont(make_region(L.side));
    bc->clipper.type = MAT_SHAPE_CONT;
    bc->clipper.s.cont = bc->cont;
}

/* The same board for the peers: the centre lines and pad centres of the
 * operands, and the region's rings. */
void load_peer_board(int n, centres *c, region *rg)
{
    const board::layer &L = board::cached_layer(n);
    std::vector<mat_cont_struc *> owned;
    *c = centres_of(board::native_operands(L, &owned));
    *rg = make_region(L.side);
}

report run_ours(int n, int use_index)
{
    board_case bc;
    load_board(n, &bc);
    mat_clip_use_edge_index = use_index;
    clip_result *res = nullptr;
    int num = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int st = mat__clip(bc.shapes.data(), (int)bc.shapes.size(), &bc.clipper, 0, 1, &res, &num);
    report r;
    r.seconds = since(t0);
    r.results = st == 0 ? num : -st;
    return r;
}

report run_clipper(int n)
{
    centres c;
    region rg;
    load_peer_board(n, &c, &rg);
    const ClipperLib::Paths lines = clipper_paths(c.lines), clip = clipper_paths(rg.rings);
    const auto t0 = std::chrono::steady_clock::now();
    ClipperLib::Clipper cl;
    cl.AddPaths(lines, ClipperLib::ptSubject, false);
    cl.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    cl.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    report r;
    r.seconds = since(t0);
    r.results = tree.Total();
    return r;
}

report run_geos(int n)
{
    centres c;
    region rg;
    load_peer_board(n, &c, &rg);
    GEOSContextHandle_t h = GEOS_init_r();
    auto ring_of = [&](const std::vector<point> &ring) {
        return GEOSGeom_createLinearRing_r(h, bench::geos_coords(h, ring, true));
    };
    std::vector<GEOSGeometry *> holes;
    for (size_t i = 1; i < rg.rings.size(); i++)
        holes.push_back(ring_of(rg.rings[i]));
    GEOSGeometry *poly = GEOSGeom_createPolygon_r(h, ring_of(rg.rings[0]), holes.data(), (unsigned)holes.size());
    std::vector<GEOSGeometry *> lines;
    for (const auto &l : c.lines)
        lines.push_back(GEOSGeom_createLineString_r(h, bench::geos_coords(h, l, false)));
    const auto t0 = std::chrono::steady_clock::now();
    const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, poly);
    double results = 0;
    for (GEOSGeometry *l : lines) {
        if (GEOSPreparedIntersects_r(h, prep, l) == 1) {
            GEOSGeometry *x = GEOSIntersection_r(h, l, poly);
            results += 1;
            GEOSGeom_destroy_r(h, x);
        }
    }
    for (const board::xy &p : c.pads) {
        GEOSGeometry *q = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
        results += GEOSPreparedContains_r(h, prep, q) == 1;
        GEOSGeom_destroy_r(h, q);
    }
    report r;
    r.seconds = since(t0);
    r.results = results;
    return r;
}

/* One cold run in a fresh child per iteration, counter results. */
void results_in_child(benchmark::State &state, const std::function<report()> &fn)
{
    bench::each_in_child(state, fn, [&](const report &r) { state.counters["results"] = r.results; });
}

void BM_Clip(benchmark::State &state, int contestant)
{
    const int n = (int)state.range(0);
    results_in_child(state, [&] {
        switch (contestant) {
        case 0:
            return run_ours(n, 1);
        case 1:
            return run_ours(n, 0);
        case 2:
            return run_clipper(n);
        default:
            return run_geos(n);
        }
    });
}

/* ---- area_clip on ---- */

report run_ours_area(int n)
{
    board_case bc;
    load_board(n, &bc);
    clip_result *res = nullptr;
    int num = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int st = mat__clip(bc.shapes.data(), (int)bc.shapes.size(), &bc.clipper, 1, 1, &res, &num);
    report r;
    r.seconds = since(t0);
    r.results = st == 0 ? num : -st;
    return r;
}

/* The steps of mat__clip with the area pass timed apart. */
report run_ours_area_phases(int n)
{
    board_case bc;
    load_board(n, &bc);
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    mat_cont_struc *clipper = nullptr;
    int st = mat_clip_make_clipper(&bc.clipper, &clipper);
    int indx_id = -1;
    if (st == 0)
        st = mat_clip_edge_index(clipper, &indx_id);
    clip_sa arr;
    memset(&arr, 0, sizeof arr);
    if (st == 0)
        st = mat_clip_sa_create(&arr, 2 * (int)bc.shapes.size() + 100);
    if (st == 0)
        st = mat_clip_run(&arr, bc.shapes.data(), (int)bc.shapes.size(), clipper, 1, 1, indx_id);
    if (indx_id >= 0)
        tov__2d_delete(indx_id);
    const auto t1 = std::chrono::steady_clock::now();
    if (st == 0)
        st = mat_clip_surface(1, clipper, &arr);
    const double area_pass = since(t1);
    r.seconds = since(t0);
    r.share = area_pass / r.seconds;
    r.results = st == 0 ? arr.num : -st;
    return r;
}

report run_clipper_area(int n)
{
    const board::layer &L = board::cached_layer(n);
    const ClipperLib::Paths subj = clipper_paths(board::flattened(L)), clip = clipper_paths(make_region(L.side).rings);
    double vertices = 0;
    for (const ClipperLib::Path &p : subj)
        vertices += (double)p.size();
    const auto t0 = std::chrono::steady_clock::now();
    ClipperLib::Clipper cl;
    cl.AddPaths(subj, ClipperLib::ptSubject, true);
    cl.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    cl.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftEvenOdd);
    report r;
    r.seconds = since(t0);
    r.results = (double)out.size();
    r.vertices = vertices;
    return r;
}

void BM_ClipArea(benchmark::State &state, int contestant)
{
    const int n = (int)state.range(0);
    const std::function<report()> fn = [&] {
        switch (contestant) {
        case 0:
            return run_ours_area(n);
        case 1:
            return run_ours_area_phases(n);
        default:
            return run_clipper_area(n);
        }
    };
    bench::each_in_child(state, fn, [&](const report &r) {
        state.counters["results"] = r.results;
        if (contestant == 1)
            state.counters["area_pass_share"] = r.share;
        if (contestant == 2)
            state.counters["vertices"] = r.vertices;
    });
}

/* ---- hatch cells ---- */

const int HATCH_MM = 400000;

/* A wavy island of 720 edges filling most of a 100 x 100 mm box. */
mat_cont_struc *hatch_shape()
{
    const double c = 50.0 * HATCH_MM, rad = 46.0 * HATCH_MM;
    std::vector<point> pts;
    const int n = 720;
    for (int k = 0; k < n; k++) {
        const double a = -2 * M_PI * k / n;
        const double rr = rad * (1 + 0.06 * sin(7 * a));
        pts.push_back({(int)lround(c + rr * cos(a)), (int)lround(c + rr * sin(a))});
    }
    region rg;
    rg.rings.push_back(pts);
    return region_cont(rg);
}

/* The cells of one grid walk over the hatch shape (the block walk, or
 * the every-cell reference). */
int hatch_cells(mat_cont_struc *target_cont, int diagonal, int partial, clip_cells *cells)
{
    limits box;
    int st = mat__cont_get_cont_limits(target_cont, &box);
    if (st != 0)
        return st;
    shape target;
    target.type = MAT_SHAPE_CONT;
    target.s.cont = target_cont;
    const int pitch = HATCH_MM, width = HATCH_MM / 5;
    return diagonal ? mat_clip_hatch_diagonal(&box, 0, 0, pitch, pitch, width, &target, partial, cells)
                    : mat_clip_hatch_orthogonal(&box, 0, 0, pitch, pitch, width, &target, partial, cells);
}

report run_hatch_grid(int diagonal, int partial, int literal)
{
    mat_cont_struc *target = hatch_shape();
    clip_cells cells;
    memset(&cells, 0, sizeof cells);
    mat_clip_set_literal_hatch(literal);
    const auto t0 = std::chrono::steady_clock::now();
    const int st = hatch_cells(target, diagonal, partial, &cells);
    report r;
    r.seconds = since(t0);
    r.results = st == 0 ? (double)cells.num : -st;
    return r;
}

report run_hatch_union(int diagonal, int partial, int geos)
{
    mat_cont_struc *target = hatch_shape();
    clip_cells cells;
    memset(&cells, 0, sizeof cells);
    report r;
    int st = hatch_cells(target, diagonal, partial, &cells);
    if (st != 0) {
        r.results = -st;
        return r;
    }
    if (!geos) {
        std::vector<cont_op> ops((size_t)cells.num);
        for (long long i = 0; i < cells.num; i++) {
            memset(&ops[i], 0, sizeof ops[i]);
            ops[i].shape = cells.cells[i];
            ops[i].op = MAT_COP_OP_UNION;
        }
        mat_cont_struc *uni = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        st = mat__cop_do(ops.data(), (int)ops.size(), &uni, nullptr);
        r.seconds = since(t0);
        int rings = 0, idx = 0;
        mat_cont_struc *poly = nullptr;
        while (st == 0 && mat__cont_get_next_poly(uni, &idx, &poly) == 0 && poly != nullptr) {
            rings++;
            if (idx < 0)
                break;
        }
        r.results = st == 0 ? rings : -st;
        return r;
    }
    GEOSContextHandle_t h = bench::geos();
    std::vector<GEOSGeometry *> polys;
    for (long long i = 0; i < cells.num; i++) {
        int idx = 0;
        mat_cont_struc *poly = nullptr;
        if (mat__cont_get_next_poly(cells.cells[i].s.cont, &idx, &poly) == 0 && poly != nullptr)
            polys.push_back(bench::geos_polygon(board::ring_of(poly)));
    }
    const auto t0 = std::chrono::steady_clock::now();
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
    r.seconds = since(t0);
    int rings = 0;
    for (int i = 0; u != nullptr && i < GEOSGetNumGeometries_r(h, u); i++)
        rings += 1 + GEOSGetNumInteriorRings_r(h, GEOSGetGeometryN_r(h, u, i));
    r.results = rings;
    return r;
}

/* range(0): diagonal; range(1): partial. */
void BM_HatchGrid(benchmark::State &state, int literal)
{
    results_in_child(state, [&] { return run_hatch_grid((int)state.range(0), (int)state.range(1), literal); });
}

void BM_HatchUnion(benchmark::State &state, int geos)
{
    results_in_child(state, [&] { return run_hatch_union((int)state.range(0), (int)state.range(1), geos); });
}

/* Clipper 1 takes minutes on the polygons of 10^4 features already: the
 * area case stops there. */
void area_sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"features"});
    b->Arg(10000);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void hatch_layouts(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"diagonal", "partial"});
    for (int d : {0, 1})
        for (int p : {0, 1})
            b->Args({d, p});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"features"});
    b->Arg(10000)->Arg(100000);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK_CAPTURE(BM_Clip, ours, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Clip, ours_walk, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Clip, clipper1, 2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Clip, geos, 3)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ClipArea, ours, 0)->Apply(area_sizes);
BENCHMARK_CAPTURE(BM_ClipArea, ours_phases, 1)->Apply(area_sizes);
BENCHMARK_CAPTURE(BM_ClipArea, clipper1, 2)->Apply(area_sizes);
BENCHMARK_CAPTURE(BM_HatchGrid, blocks, 0)->Apply(hatch_layouts);
BENCHMARK_CAPTURE(BM_HatchGrid, literal, 1)->Apply(hatch_layouts);
BENCHMARK_CAPTURE(BM_HatchUnion, ours, 0)->Apply(hatch_layouts);
BENCHMARK_CAPTURE(BM_HatchUnion, geos, 1)->Apply(hatch_layouts);

BENCHMARK_MAIN();
