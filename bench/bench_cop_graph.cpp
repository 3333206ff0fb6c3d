/*
 * Edge graphs of the boolean engine: the per-operand floor under every
 * engine pass.
 *
 *   BM_ShapesToGraph   10^5 mixed board operands (round-cap lines,
 *                      circles, rectangles, stroked arcs, small contours)
 *                      turned into edges of one box-indexed graph, then the
 *                      graph emptied; operands and edges per second
 *   BM_BuildOutlines   the share of that spent building each operand's
 *                      outline through the tracked allocator (and freeing it)
 *   BM_EnterEdges      the share spent entering edges: the same operands as
 *                      prebuilt contours, read in place
 *   BM_PoolGrowth/N    N edges taken from an empty pool (growth by 1000
 *                      records at a time); the counter `moves` is the number
 *                      of growths after which the array stood elsewhere (at
 *                      most a copy each), `per_edge_ns` shows whether growth
 *                      is linear.  The first touch of fresh pages counts in
 *                      the time: the first run of a size pays it, later runs
 *                      may reuse pages the C library kept
 *   BM_VectorPeer/N    the same number of records pushed into a
 *                      std::vector (doubling growth), for scale
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "mat/boolean/mat_cop_graph.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "tov/tov_2d.h"

static const int kOperands = 100000;

/* Board-like operands on a 1 m board (4e8 units): tracks, pads, rectangles,
 * stroked arcs and small octagon pads (contours). */
static std::vector<shape> make_operands(std::vector<mat_cont_struc *> *owned)
{
    std::mt19937_64 rng(2024);
    std::uniform_int_distribution<int> pos(0, 400000000);
    std::uniform_int_distribution<int> len(40000, 2000000), half(20000, 200000), kind(0, 9);
    std::uniform_real_distribution<double> ang(0.0, 2 * M_PI);
    std::vector<shape> out;
    out.reserve(kOperands);
    for (int i = 0; i < kOperands; i++) {
        shape s;
        memset(&s, 0, sizeof s);
        const int x = pos(rng), y = pos(rng), k = kind(rng);
        if (k < 5) { /* tracks, half of them axis-parallel */
            const int l = len(rng);
            const double a = k < 3 ? (double)(rng() % 4) * M_PI / 2 : ang(rng);
            s.type = MAT_SHAPE_LINE;
            s.s.line.seg.ps = {x, y};
            s.s.line.seg.pe = {x + (int)lround(l * cos(a)), y + (int)lround(l * sin(a))};
            s.s.line.w = MAT_W_MAKE(half(rng) / 2, MAT_CAP_ROUND);
        } else if (k < 7) {
            s.type = MAT_SHAPE_CIRCLE;
            s.s.circle.pc = {x, y};
            s.s.circle.r = half(rng);
        } else if (k < 8) {
            s.type = MAT_SHAPE_RECT;
            s.s.rect.pll = {x, y};
            s.s.rect.w = len(rng) / 4;
            s.s.rect.h = len(rng) / 4;
        } else if (k < 9) {
            const int r = len(rng);
            const double a0 = ang(rng), sw = 0.3 + ang(rng) / 3;
            s.type = MAT_SHAPE_ARC;
            s.s.arc.pc = {x, y};
            s.s.arc.ps = {x + (int)lround(r * cos(a0)), y + (int)lround(r * sin(a0))};
            s.s.arc.pe = {x + (int)lround(r * cos(a0 + sw)), y + (int)lround(r * sin(a0 + sw))};
            s.s.arc.w = MAT_W_MAKE(half(rng) / 4, MAT_CAP_ROUND);
        } else {
            const int r = half(rng) * 2;
            point p[8];
            for (int j = 0; j < 8; j++) {
                const double a = -j * M_PI / 4 + M_PI / 8;
                p[j] = {x + (int)lround(r * cos(a)), y + (int)lround(r * sin(a))};
            }
            mat_cont_struc *c = nullptr;
            mat__cont_create_simple(p, 8, false, &c);
            owned->push_back(c);
            s.type = MAT_SHAPE_CONT;
            s.s.cont = c;
        }
        out.push_back(s);
    }
    return out;
}

/* The same operands with every outline prebuilt. */
static std::vector<shape> as_contours(const std::vector<shape> &ops, std::vector<mat_cont_struc *> *owned)
{
    std::vector<shape> out;
    for (const shape &s : ops) {
        if (s.type == MAT_SHAPE_CONT) {
            out.push_back(s);
            continue;
        }
        mat_cont_struc *c = nullptr;
        mat__cont_shape(&s, &c);
        owned->push_back(c);
        shape t;
        memset(&t, 0, sizeof t);
        t.type = MAT_SHAPE_CONT;
        t.s.cont = c;
        out.push_back(t);
    }
    return out;
}

static void free_all(std::vector<mat_cont_struc *> &owned)
{
    for (mat_cont_struc *c : owned)
        mat__cont_free(c);
    owned.clear();
}

/* Enters every operand into one graph with a box index, as the result
 * graph of a pass holds them, and empties it. */
static void run_graph(benchmark::State &state, const std::vector<shape> &ops)
{
    local_edges_store store;
    local_edges_control pool;
    mat_cop_pool_wire(&store, &pool);
    g_cont g;
    mat_cop_graph_init(&g);
    const int quanta[4] = {30, 30, 10000, 30};
    tov__2d_create(nullptr, 0, quanta, &g.index_id);
    /* The pool and the index keep their capacity from pass to pass: one
     * untimed round first, so that the rounds measured run at that steady
     * state. */
    for (const shape &s : ops)
        mat_cop_shape_to_graph(&s, &g, 0, 1, MAT_COP_BV_OUT, &pool);
    mat_cop_clear_graph(&g, &pool);
    long long edges = 0;
    for (auto _ : state) {
        for (const shape &s : ops)
            if (mat_cop_shape_to_graph(&s, &g, 0, 1, MAT_COP_BV_OUT, &pool) != 0)
                state.SkipWithError("shape to graph failed");
        edges += g.num;
        mat_cop_clear_graph(&g, &pool);
    }
    state.counters["operands"] = benchmark::Counter((double)state.iterations() * (double)ops.size(),
                                                    benchmark::Counter::kIsRate);
    state.counters["edges"] = benchmark::Counter((double)edges, benchmark::Counter::kIsRate);
    state.counters["edges_per_op"] = (double)edges / ((double)state.iterations() * (double)ops.size());
    tov__2d_delete(g.index_id);
    mat_cop_pool_release(&pool);
}

static void BM_ShapesToGraph(benchmark::State &state)
{
    std::vector<mat_cont_struc *> owned;
    const std::vector<shape> ops = make_operands(&owned);
    run_graph(state, ops);
    free_all(owned);
}
BENCHMARK(BM_ShapesToGraph)->MinTime(2.0)->Unit(benchmark::kMillisecond);

static void BM_EnterEdges(benchmark::State &state)
{
    std::vector<mat_cont_struc *> owned;
    const std::vector<shape> ops = as_contours(make_operands(&owned), &owned);
    run_graph(state, ops);
    free_all(owned);
}
BENCHMARK(BM_EnterEdges)->MinTime(2.0)->Unit(benchmark::kMillisecond);

static void BM_BuildOutlines(benchmark::State &state)
{
    std::vector<mat_cont_struc *> owned;
    const std::vector<shape> ops = make_operands(&owned);
    for (auto _ : state) {
        for (const shape &s : ops) {
            if (s.type == MAT_SHAPE_CONT)
                continue;
            mat_cont_struc *c = nullptr;
            if (mat__cont_shape(&s, &c) != 0)
                state.SkipWithError("outline failed");
            mat__cont_free(c);
        }
    }
    state.counters["operands"] = benchmark::Counter((double)state.iterations() * (double)ops.size(),
                                                    benchmark::Counter::kIsRate);
    free_all(owned);
}
BENCHMARK(BM_BuildOutlines)->MinTime(2.0)->Unit(benchmark::kMillisecond);

static void BM_PoolGrowth(benchmark::State &state)
{
    const int n = (int)state.range(0);
    long long moves = 0;
    for (auto _ : state) {
        local_edges_store store;
        local_edges_control pool;
        mat_cop_pool_wire(&store, &pool);
        const local_edge *where = nullptr;
        for (int i = 0; i < n; i++) {
            int index = -1;
            if (mat_cop_alloc_edge(&pool, &index) != 0) {
                state.SkipWithError("pool growth failed");
                break;
            }
            if (store.local_edges != where) {
                moves += where != nullptr;
                where = store.local_edges;
            }
            store.local_edges[index].cons.curve.r = i;
        }
        benchmark::DoNotOptimize(store.local_edges);
        state.PauseTiming();
        mat_cop_pool_release(&pool);
        state.ResumeTiming();
    }
    state.counters["moves"] = (double)moves / (double)state.iterations();
    state.counters["growths"] = (double)(n / MAT_COP_POOL_STEP);
    state.counters["per_edge_ns"] =
        benchmark::Counter((double)n * (double)state.iterations(), benchmark::Counter::kIsRate |
                                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoolGrowth)->Arg(125000)->Arg(250000)->Arg(500000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_VectorPeer(benchmark::State &state)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        std::vector<local_edge> v;
        for (int i = 0; i < n; i++) {
            local_edge e;
            memset(&e, 0, sizeof e);
            e.cons.curve.r = i;
            v.push_back(e);
        }
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_VectorPeer)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
