/*
 * Offsetting whole copper layers.
 *
 * BM_LayerOffset/<peer>/<features>/<grow>: the union of an N-feature layer
 * of board_layer.h (N = 10^3, 10^4; 10^5 with VEC_BENCH_LARGE set) enlarged
 * by 0.1 mm (grow 1, +40,000 units) or by -0.05 mm (grow 0, -20,000 units).
 *
 *   ours          the engine's own union of the layer (native arcs), each
 *                 island offset by mat__vec_offset_island, its holes
 *                 reversed and offset the other way, the hole pieces
 *                 subtracted per island and the islands united, both by
 *                 mat__cop_do: what the contour enlarge does with a
 *                 contour;
 *   geos_round    GEOSBufferWithStyle_r with round joins, as many segments
 *                 a quarter turn as keep the chord within 20 units;
 *   geos_mitre    the same with mitre joins (limit 10);
 *   clipper_round ClipperOffset, jtRound with an arc tolerance of 20 units;
 *   clipper_mitre ClipperOffset, jtMiter with limit 10.
 *
 * The peers offset their own union of the layer flattened to a sagitta of
 * 20 units.  Every union and conversion is made outside the clock, single
 * threaded, each case in a child process.  Counters: seconds, peak RSS,
 * output vertices, rings and holes; for ours at 10^3 features (10^4 with
 * VEC_BENCH_COMPARE set), outside the clock, the symmetric difference to
 * GEOS's mitre buffer divided by its perimeter, with GEOS's island and
 * hole counts; failed_islands counts islands whose offset failed (left
 * out of the result).
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include "bench_child.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/contour/mat_cont.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"

namespace {

const double GROW = 40000, SHRINK = -20000;

struct report {
    double seconds = 0;
    double vertices = 0, rings = 0, holes = 0, status = 0, failed = 0, failed_status = 0;
    double symdiff_per_perimeter = -1, geos_islands = -1, geos_holes = -1;
};

void geos_quiet(const char *, ...) {}

GEOSContextHandle_t geos()
{
    static GEOSContextHandle_t h = [] {
        GEOSContextHandle_t c = GEOS_init_r();
        GEOSContext_setNoticeHandler_r(c, geos_quiet);
        GEOSContext_setErrorHandler_r(c, geos_quiet);
        return c;
    }();
    return h;
}

const board::layer &layer(int n)
{
    static std::map<int, board::layer> cache;
    auto it = cache.find(n);
    if (it == cache.end())
        it = cache.emplace(n, board::generate(n, 2024 + n)).first;
    return it->second;
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void in_child(benchmark::State &state, const std::function<report()> &fn)
{
    report r;
    if (!bench::run_in_child(state, fn, &r))
        return;
    state.counters["vertices"] = r.vertices;
    state.counters["rings"] = r.rings;
    state.counters["holes"] = r.holes;
    if (r.status != 0)
        state.counters["status"] = r.status;
    if (r.failed != 0) {
        state.counters["failed_islands"] = r.failed;
        state.counters["failed_status"] = r.failed_status;
    }
    if (r.symdiff_per_perimeter >= 0) {
        state.counters["symdiff_per_perimeter"] = r.symdiff_per_perimeter;
        state.counters["geos_islands"] = r.geos_islands;
        state.counters["geos_holes"] = r.geos_holes;
    }
}

/* ---- GEOS ---- */

GEOSGeometry *geos_polygon(const board::ring &r)
{
    GEOSContextHandle_t h = geos();
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, (unsigned)r.size() + 1, 2);
    for (unsigned i = 0; i <= r.size(); i++)
        GEOSCoordSeq_setXY_r(h, seq, i, r[i % r.size()].x, r[i % r.size()].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

GEOSGeometry *geos_layer_union(int n)
{
    const std::vector<board::ring> rings = board::flattened(layer(n));
    std::vector<GEOSGeometry *> polys;
    for (const board::ring &r : rings)
        polys.push_back(geos_polygon(r));
    GEOSGeometry *coll = GEOSGeom_createCollection_r(geos(), GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(geos(), coll);
    GEOSGeom_destroy_r(geos(), coll);
    return u;
}

void count_geos(const GEOSGeometry *g, report *r)
{
    GEOSContextHandle_t h = geos();
    const int n = GEOSGetNumGeometries_r(h, g);
    r->rings = r->holes = r->vertices = 0;
    for (int k = 0; k < n; k++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(h, g, k);
        r->rings += 1 + GEOSGetNumInteriorRings_r(h, p);
        r->holes += GEOSGetNumInteriorRings_r(h, p);
        r->vertices += GEOSGetNumCoordinates_r(h, p);
    }
}

/* Segments a quarter turn that keep the chord of a round join of radius d
 * within 20 units of the arc. */
int quad_segs(double d)
{
    const double step = 2 * acos(1 - 20 / fabs(d));
    return std::max(1, (int)ceil(M_PI / 2 / step));
}

GEOSGeometry *geos_buffer(GEOSGeometry *u, double d, bool mitre)
{
    return GEOSBufferWithStyle_r(geos(), u, d, quad_segs(d), GEOSBUF_CAP_ROUND,
                                 mitre ? GEOSBUF_JOIN_MITRE : GEOSBUF_JOIN_ROUND, 10.0);
}

report geos_case(int n, double d, bool mitre)
{
    GEOSGeometry *u = geos_layer_union(n);
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    GEOSGeometry *b = geos_buffer(u, d, mitre);
    r.seconds = since(t0);
    count_geos(b, &r);
    return r;
}

/* ---- Clipper ---- */

report clipper_case(int n, double d, bool mitre)
{
    const std::vector<board::ring> rings = board::flattened(layer(n));
    ClipperLib::Paths paths;
    for (const board::ring &q : rings) {
        ClipperLib::Path p;
        for (const board::xy &v : q)
            p.push_back(ClipperLib::IntPoint((ClipperLib::cInt)llround(v.x), (ClipperLib::cInt)llround(v.y)));
        paths.push_back(p);
    }
    ClipperLib::Clipper c;
    c.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths u;
    c.Execute(ClipperLib::ctUnion, u, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    ClipperLib::ClipperOffset co(10.0, 20.0);
    co.AddPaths(u, mitre ? ClipperLib::jtMiter : ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::PolyTree tree;
    co.Execute(tree, d);
    r.seconds = since(t0);
    for (ClipperLib::PolyNode *node = tree.GetFirst(); node != nullptr; node = node->GetNext()) {
        r.rings++;
        r.holes += node->IsHole();
        r.vertices += (double)node->Contour.size();
    }
    return r;
}

/* ---- ours ---- */

/* The result contour as a GEOS region (arcs flattened at 1 unit). */
GEOSGeometry *region_of(const mat_cont_struc *c)
{
    GEOSContextHandle_t h = geos();
    std::vector<GEOSGeometry *> rings;
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(c, &idx, &poly) == 0 && poly != nullptr) {
        board::ring r = board::ring_of(poly);
        if (r.size() >= 3)
            rings.push_back(geos_polygon(r));
        if (idx < 0)
            break;
    }
    if (rings.empty())
        return GEOSGeom_createEmptyPolygon_r(h);
    /* Islands and holes nest: the region is the symmetric difference of
     * all rings' interiors, taken by pairs. */
    while (rings.size() > 1) {
        std::vector<GEOSGeometry *> next;
        for (size_t i = 0; i + 1 < rings.size(); i += 2) {
            next.push_back(GEOSSymDifference_r(h, rings[i], rings[i + 1]));
            GEOSGeom_destroy_r(h, rings[i]);
            GEOSGeom_destroy_r(h, rings[i + 1]);
        }
        if (rings.size() % 2)
            next.push_back(rings.back());
        rings = next;
    }
    return rings[0];
}

void free_all(std::vector<mat_cont_struc *> &v)
{
    for (mat_cont_struc *c : v)
        if (c)
            mat__cont_free(c);
    v.clear();
}

/* One operand of a boolean call. */
cont_op operand(mat_cont_struc *c, int op)
{
    cont_op o;
    memset(&o, 0, sizeof o);
    o.shape.type = MAT_SHAPE_CONT;
    o.shape.s.cont = c;
    o.op = (int16_t)op;
    return o;
}

/* Offsets one island and its holes and subtracts the hole pieces. */
int offset_group(mat_cont_struc *island, const std::vector<mat_cont_struc *> &holes, double d, mat_cont_struc **out)
{
    *out = nullptr;
    mat_cont_struc *isl = nullptr;
    int st = mat__vec_offset_island(island, d, &isl);
    if (st != 0 || isl == nullptr)
        return st;
    std::vector<mat_cont_struc *> owned{isl};
    std::vector<cont_op> ops{operand(isl, MAT_COP_OP_UNION)};
    for (size_t k = 0; k < holes.size() && st == 0; k++) {
        mat_cont_struc *rev = nullptr, *piece = nullptr;
        st = mat__cont_dup(holes[k], &rev);
        if (st == 0)
            st = mat__poly_change_dir(rev);
        if (st == 0)
            st = mat__vec_offset_island(rev, -d, &piece);
        if (rev)
            mat__cont_free(rev);
        if (st == 0 && piece) {
            owned.push_back(piece);
            ops.push_back(operand(piece, MAT_COP_OP_DIFF));
        }
    }
    if (st == 0 && ops.size() == 1) {
        *out = isl;
        return 0;
    }
    if (st == 0)
        st = mat__cop_do(ops.data(), (int)ops.size(), out, nullptr);
    free_all(owned);
    return st;
}

/* Islands (with their holes) whose offset failed; they are left out. */
int failed_groups = 0;
int failed_status = 0;

bool box_in(const limits &in, const limits &out)
{
    return in.x_min >= out.x_min && in.y_min >= out.y_min && in.x_max <= out.x_max && in.y_max <= out.y_max;
}

int enlarge(const mat_cont_struc *u, double d, mat_cont_struc **out)
{
    std::vector<mat_cont_struc *> islands, holes;
    int idx = 0;
    mat_cont_struc *p = nullptr;
    while (mat__cont_get_next_poly(u, &idx, &p) == 0 && p != nullptr) {
        (MAT_POLY_GET_ISLAND(p) ? islands : holes).push_back(p);
        if (idx < 0)
            break;
    }
    /* Each hole goes with the smallest island around it. */
    std::vector<std::vector<mat_cont_struc *>> owned_holes(islands.size());
    for (mat_cont_struc *h : holes) {
        const limits hb = MAT_POLY_LIM(h)->e.lim.limits;
        const point q = MAT_POLY_EDGE(h, 0)->e.seg.ps;
        int best = -1;
        double best_area = 0;
        for (size_t i = 0; i < islands.size(); i++) {
            const limits ib = MAT_POLY_LIM(islands[i])->e.lim.limits;
            if (!box_in(hb, ib))
                continue;
            const double area = ((double)ib.x_max - ib.x_min) * ((double)ib.y_max - ib.y_min);
            if (best >= 0 && area >= best_area)
                continue;
            int in = 0;
            if (mat__query_point_in_cont_poly(islands[i], &q, &in) == 0 && in) {
                best = (int)i;
                best_area = area;
            }
        }
        if (best >= 0)
            owned_holes[(size_t)best].push_back(h);
    }
    std::vector<mat_cont_struc *> pieces;
    for (size_t i = 0; i < islands.size(); i++) {
        mat_cont_struc *g = nullptr;
        const int gs = offset_group(islands[i], owned_holes[i], d, &g);
        if (gs != 0) {
            failed_groups++;
            failed_status = gs;
        }
        if (g)
            pieces.push_back(g);
    }
    *out = nullptr;
    int st = 0;
    if (!pieces.empty()) {
        std::vector<cont_op> ops;
        for (mat_cont_struc *c : pieces)
            ops.push_back(operand(c, MAT_COP_OP_UNION));
        st = mat__cop_do(ops.data(), (int)ops.size(), out, nullptr);
    }
    free_all(pieces);
    return st;
}

report ours_case(int n, double d)
{
    const board::layer &L = layer(n);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(L, &owned);
    mat_cont_struc *u = nullptr;
    report r;
    r.status = mat__cop_do(ops.data(), (int)ops.size(), &u, nullptr);
    if (r.status != 0 || u == nullptr)
        return r;
    mat_cont_struc *res = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    r.status = enlarge(u, d, &res);
    r.seconds = since(t0);
    r.failed = failed_groups;
    r.failed_status = failed_status;
    if (res == nullptr)
        return r;
    int holes = 0, islands = 0, edges = 0;
    mat__cont_holes_isls(res, &holes, &islands, &edges);
    r.rings = holes + islands;
    r.holes = holes;
    r.vertices = edges;
    /* GEOS's symmetric difference of the result's rings takes many minutes
     * on the holes of a 10^4-feature layer: 10^3 by default. */
    if (n <= (getenv("VEC_BENCH_COMPARE") ? 10000 : 1000)) {
        GEOSContextHandle_t h = geos();
        GEOSGeometry *gu = geos_layer_union(n);
        GEOSGeometry *want = geos_buffer(gu, d, true);
        GEOSGeometry *got = region_of(res);
        GEOSGeometry *sym = GEOSSymDifference_r(h, want, got);
        double a = 0, len = 0;
        GEOSArea_r(h, sym, &a);
        GEOSLength_r(h, want, &len);
        r.symdiff_per_perimeter = len > 0 ? a / len : 0;
        report g;
        count_geos(want, &g);
        r.geos_islands = GEOSGetNumGeometries_r(h, want);
        r.geos_holes = g.holes;
        for (GEOSGeometry *x : {gu, want, got, sym})
            GEOSGeom_destroy_r(h, x);
    }
    return r;
}

void BM_LayerOffset(benchmark::State &state, int peer)
{
    const int n = (int)state.range(0);
    const double d = state.range(1) ? GROW : SHRINK;
    layer(n);
    for (auto _ : state)
        in_child(state, [&]() -> report {
            switch (peer) {
            case 0:
                return ours_case(n, d);
            case 1:
                return geos_case(n, d, false);
            case 2:
                return geos_case(n, d, true);
            case 3:
                return clipper_case(n, d, false);
            default:
                return clipper_case(n, d, true);
            }
        });
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"features", "grow"});
    for (int g : {1, 0}) {
        b->Args({1000, g})->Args({10000, g});
        if (getenv("VEC_BENCH_LARGE"))
            b->Args({100000, g});
    }
    b->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

} // namespace

BENCHMARK_CAPTURE(BM_LayerOffset, ours, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerOffset, geos_round, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerOffset, geos_mitre, 2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerOffset, clipper_round, 3)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerOffset, clipper_mitre, 4)->Apply(sizes);

BENCHMARK_MAIN();
