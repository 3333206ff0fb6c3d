/*
 * One step of the boolean engine and its hottest query, on board layers of
 * the seeded generator (board_layer.h).
 *
 *   BM_LocateFlat/indexed:I   10^6 points spread over the board located
 *                             against the graph of GEOS's union of a
 *                             flattened 10^4-feature layer (I = 1 through
 *                             the box index, 0 by walking the whole chain,
 *                             on 2000 points); ns per query
 *   BM_GeosPrepared           the same points and union through GEOS's
 *                             prepared point-in-polygon
 *   BM_LocateNative           the same points against the engine's own
 *                             result of the layer with native arcs (every
 *                             feature folded in with op 1)
 *   BM_Step/op/size           one step (location, intersection, selection,
 *                             snapping) of a small operand (a pad or a short
 *                             trace at a random place) against a result
 *                             graph of about 10^3, 10^4 and 10^5 edges; us
 *                             per step.  Op 2 empties most of the result, so
 *                             the graph is restored after every op-2 step
 *                             (outside the clock), and every 200 steps for
 *                             op 1 and 3
 *   BM_FoldLayer/N            every feature of an N-feature layer folded in
 *                             with op 1, one step each (the engine pass
 *                             without its chaining); counters give the
 *                             edges of the result and the steps that failed
 *
 * Counters `rays`, `splits`, `conflicts` are the engine's own per-thread
 * tallies over the timed part.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <chrono>
#include <map>
#include <random>
#include <vector>

#include <geos_c.h>

#include "bench_geos.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/boolean/mat_cop_step.h"
#include "tov/tov_2d.h"

namespace {

/* ---- the engine's result graph ---- */

/* A snapshot of g_c1's edges, restored into a fresh g_c1 with a box index. */
struct snapshot {
    std::vector<local_edge> edges;
    double side = 0;
};

void restore(const snapshot &s)
{
    mat_cop_state *eng = mat_cop_eng();
    mat_cop_engine_init();
    mat_cop_clear_graph(&eng->g_c1, &eng->pool);
    mat_cop_clear_graph(&eng->g_c2, &eng->pool);
    if (eng->g_c1.index_id < 0) {
        static const int quanta[4] = {30, 30, 10000, 30};
        int id = -1;
        tov__2d_create(nullptr, 0, quanta, &id);
        eng->g_c1.index_id = id;
    } else {
        tov__2d_clear(eng->g_c1.index_id);
    }
    tov__2d_set_find_mode(eng->g_c1.index_id, 0);
    for (const local_edge &e : s.edges) {
        int i = -1;
        mat_cop_alloc_edge(&eng->pool, &i);
        local_edge *d = &(*eng->pool.local_edges)[i];
        *d = e;
        d->next = d->prev = d->next_touched = -1;
        mat_cop_append_edge(i, &eng->pool, &eng->g_c1, d, 0);
    }
}

snapshot take()
{
    mat_cop_state *eng = mat_cop_eng();
    snapshot s;
    for (int i = eng->g_c1.first; i != -1; i = (*eng->pool.local_edges)[i].next)
        s.edges.push_back((*eng->pool.local_edges)[i]);
    return s;
}

/* The graph of GEOS's union of a flattened layer (segments only). */
struct flat_union {
    snapshot graph;
    GEOSGeometry *geom = nullptr;
    const GEOSPreparedGeometry *prep = nullptr;
    double side = 0;
};

void add_ring_edges(const GEOSGeometry *ring, snapshot *s)
{
    GEOSContextHandle_t h = bench::geos();
    const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, ring);
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(h, seq, &n);
    for (unsigned i = 0; i + 1 < n; i++) {
        double x0, y0, x1, y1;
        GEOSCoordSeq_getXY_r(h, seq, i, &x0, &y0);
        GEOSCoordSeq_getXY_r(h, seq, i + 1, &x1, &y1);
        local_edge e;
        memset(&e, 0, sizeof e);
        e.type = MAT_CONT_TYPE_SEG;
        e.curve.ps = {x0, y0};
        e.curve.pe = {x1, y1};
        mat_cop_set_bvs(&e, MAT_COP_BV_OUT);
        mat_cop_seg_values(&e);
        s->edges.push_back(e);
    }
}

const flat_union &flat(int n)
{
    static std::map<int, flat_union> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    flat_union &u = cache[n];
    GEOSContextHandle_t h = bench::geos();
    const board::layer L = board::generate(n, 2024 + n);
    u.side = (double)L.side;
    std::vector<GEOSGeometry *> polys;
    for (const auto &r : board::flattened(L)) {
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, (unsigned)r.size() + 1, 2);
        for (unsigned i = 0; i <= r.size(); i++)
            GEOSCoordSeq_setXY_r(h, seq, i, r[i % r.size()].x, r[i % r.size()].y);
        polys.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
    }
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
    u.geom = GEOSUnaryUnion_r(h, coll);
    GEOSGeom_destroy_r(h, coll);
    const int np = GEOSGetNumGeometries_r(h, u.geom);
    for (int k = 0; k < np; k++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(h, u.geom, k);
        add_ring_edges(GEOSGetExteriorRing_r(h, p), &u.graph);
        const int nh = GEOSGetNumInteriorRings_r(h, p);
        for (int j = 0; j < nh; j++)
            add_ring_edges(GEOSGetInteriorRingN_r(h, p, j), &u.graph);
    }
    u.prep = GEOSPrepare_r(h, u.geom);
    return u;
}

/* Every feature of a layer folded in with op 1. */
struct native_result {
    snapshot graph;
    double side = 0;
    int operands = 0, failed = 0;
    double seconds = 0;
};

native_result fold_layer(int n)
{
    native_result out;
    const board::layer L = board::generate(n, 2024 + n);
    out.side = (double)L.side;
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(L, &owned);
    out.operands = (int)ops.size();
    cop_setup setup;
    mat__cop_default_setup(&setup);
    const auto t0 = std::chrono::steady_clock::now();
    mat_cop_fold_start(&ops[0], &setup);
    for (size_t p = 1; p < ops.size(); p++) {
        /* A failed step (the driver would retry with moved operands) leaves
         * the operand out: its graph is dropped and the result rounded
         * back to the grid. */
        if (mat_cop_fold_operand(&ops[p], (int)p, 0, &setup) != 0) {
            out.failed++;
            mat_cop_state *eng = mat_cop_eng();
            mat_cop_clear_graph(&eng->g_c2, &eng->pool);
            mat_cop_snap_edges(&eng->g_c1, &eng->pool, 2);
        }
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    out.graph = take();
    for (mat_cont_struc *c : owned)
        mat__cont_free(c);
    return out;
}

const native_result &native(int n)
{
    static std::map<int, native_result> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    cache[n] = fold_layer(n);
    return cache[n];
}

std::vector<dpt> points(double side, int n)
{
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(0.0, side);
    std::vector<dpt> out(n);
    for (auto &p : out)
        p = {floor(u(rng)), floor(u(rng))};
    return out;
}

void counters_from(benchmark::State &state, const mat_cop_stats &before)
{
    const mat_cop_stats &now = mat_cop_eng()->stats;
    state.counters["rays"] = (double)(now.rays - before.rays);
    state.counters["located1"] = (double)(now.located[1] - before.located[1]);
    state.counters["located2"] = (double)(now.located[2] - before.located[2]);
    state.counters["ray_mismatches"] = (double)mat_cop_ray_mismatches();
    state.counters["splits"] = (double)(now.splits - before.splits);
    state.counters["conflicts"] = (double)(now.conflicts - before.conflicts);
}

/* ---- point location ---- */

void BM_LocateFlat(benchmark::State &state)
{
    const flat_union &u = flat(10000);
    restore(u.graph);
    mat_cop_state *eng = mat_cop_eng();
    const bool indexed = state.range(0) != 0;
    int saved_id = eng->g_c1.index_id;
    if (!indexed)
        eng->g_c1.index_id = -1;
    const std::vector<dpt> pts = points(u.side, indexed ? 1000000 : 2000);
    long long in = 0;
    for (auto _ : state) {
        for (const dpt &p : pts) {
            char bv = 0;
            mat_cop_locate_point(&p, &eng->g_c1, &bv, nullptr);
            in += bv == MAT_COP_BV_IN;
        }
    }
    eng->g_c1.index_id = saved_id;
    state.SetItemsProcessed(state.iterations() * (long long)pts.size());
    state.counters["ns_per_query"] =
        benchmark::Counter((double)state.iterations() * pts.size(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["edges"] = (double)u.graph.edges.size();
    state.counters["inside"] = (double)in / state.iterations() / pts.size();
}
BENCHMARK(BM_LocateFlat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GeosPrepared(benchmark::State &state)
{
    const flat_union &u = flat(10000);
    GEOSContextHandle_t h = bench::geos();
    const std::vector<dpt> pts = points(u.side, 1000000);
    long long in = 0;
    for (auto _ : state) {
        for (const dpt &p : pts) {
            GEOSGeometry *g = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
            in += GEOSPreparedContains_r(h, u.prep, g) == 1;
            GEOSGeom_destroy_r(h, g);
        }
    }
    state.SetItemsProcessed(state.iterations() * (long long)pts.size());
    state.counters["ns_per_query"] =
        benchmark::Counter((double)state.iterations() * pts.size(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["inside"] = (double)in / state.iterations() / pts.size();
}
BENCHMARK(BM_GeosPrepared)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LocateNative(benchmark::State &state)
{
    const native_result &r = native(10000);
    restore(r.graph);
    mat_cop_state *eng = mat_cop_eng();
    const std::vector<dpt> pts = points(r.side, 1000000);
    long long in = 0;
    for (auto _ : state) {
        for (const dpt &p : pts) {
            char bv = 0;
            mat_cop_locate_point(&p, &eng->g_c1, &bv, nullptr);
            in += bv == MAT_COP_BV_IN;
        }
    }
    state.SetItemsProcessed(state.iterations() * (long long)pts.size());
    state.counters["ns_per_query"] =
        benchmark::Counter((double)state.iterations() * pts.size(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["edges"] = (double)r.graph.edges.size();
    state.counters["inside"] = (double)in / state.iterations() / pts.size();
}
BENCHMARK(BM_LocateNative)->Unit(benchmark::kMillisecond)->Iterations(1);

/* ---- one step ---- */

/* Layer sizes whose folded result holds about 10^3, 10^4 and 10^5 edges. */
int layer_for_edges(int edges)
{
    return edges <= 1000 ? 150 : (edges <= 10000 ? 1500 : 15000);
}

void BM_Step(benchmark::State &state)
{
    const int op = (int)state.range(0);
    const native_result &r = native(layer_for_edges((int)state.range(1)));
    restore(r.graph);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.05 * r.side, 0.95 * r.side), rad(0.25, 1.0);
    const mat_cop_stats before = mat_cop_eng()->stats;
    cop_setup setup;
    mat__cop_default_setup(&setup);
    long long failed = 0, steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (op == 2 || steps % 200 == 199)
            restore(r.graph);
        cont_op c;
        memset(&c, 0, sizeof c);
        c.op = (int16_t)op;
        const int x = (int)u(rng), y = (int)u(rng);
        if (rng() % 2) {
            c.shape.type = MAT_SHAPE_CIRCLE;
            c.shape.s.circle.pc = {x, y};
            c.shape.s.circle.r = (int)(rad(rng) * board::MM);
        } else {
            c.shape.type = MAT_SHAPE_LINE;
            c.shape.s.line.seg.ps = {x, y};
            c.shape.s.line.seg.pe = {x + (int)(2 * board::MM), y + (int)(2 * board::MM)};
            c.shape.s.line.w = MAT_W_MAKE((int)(0.1 * board::MM), MAT_CAP_ROUND);
        }
        state.ResumeTiming();
        if (mat_cop_fold_operand(&c, 1, 0, &setup) != 0) {
            failed++;
            state.PauseTiming();
            restore(r.graph);
            state.ResumeTiming();
        }
        steps++;
    }
    counters_from(state, before);
    state.counters["edges"] = (double)r.graph.edges.size();
    state.counters["failed"] = (double)failed;
}
BENCHMARK(BM_Step)
    ->ArgsProduct({{1, 3}, {1000, 10000, 100000}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);
BENCHMARK(BM_Step)->ArgsProduct({{2}, {1000, 10000, 100000}})->Unit(benchmark::kMicrosecond)->Iterations(100);

void BM_FoldLayer(benchmark::State &state)
{
    /* COP_RAY_MODE: 1 the whole rays only, 2 the cache checked against them */
    if (const char *m = getenv("COP_RAY_MODE"))
        mat_cop_set_ray_mode(atoi(m));
    const int n = (int)state.range(0);
    const mat_cop_stats before = mat_cop_eng()->stats;
    native_result r;
    for (auto _ : state)
        r = fold_layer(n);
    counters_from(state, before);
    state.counters["operands"] = r.operands;
    state.counters["failed_steps"] = r.failed;
    state.counters["edges"] = (double)r.graph.edges.size();
}
BENCHMARK(BM_FoldLayer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
