/*
 * The 2-D box index against Boost.Geometry's rtree, in the same run.
 *
 *  BM_BuildAndFind/n      n board-like boxes entered and sorted, then n
 *                         small-box finds; the rtree is bulk-loaded (R*).
 *                         Counters: tov_build_s, tov_find_s, rtree_build_s,
 *                         rtree_find_s, find_ratio (the finds alone) and
 *                         ratio (build and finds).
 *  BM_LargeFinds/n        on the same n boxes, 1,000 finds of 360 x 300
 *                         cells and 10 of the whole board (finds only,
 *                         after the build): ratio.
 *  BM_Interleaved/n       n new boxes entered one by one with a find after
 *                         every 30 (the boolean engine's quanta
 *                         {30, 30, 10000, 30}); the rtree (quadratic)
 *                         inserts one by one: ratio.
 *  BM_InterleavedReference/n/b   the same with the index's reference store
 *                         (the documented sorted copies, blocks of b
 *                         entries; 0 keeps each size class one array), for
 *                         comparison.
 *
 * Counters are seconds; hits (total found) must be the same for the index
 * and the rtree or the run aborts.
 */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "tov/tov_2d.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

typedef bg::model::point<int, 2, bg::cs::cartesian> bpoint;
typedef bg::model::box<bpoint> bbox;
typedef std::pair<bbox, int> bvalue;

struct Cells {
    int x0, y0, x1, y1;
};

/* Boxes of a 600 x 500 mm board (400,000 units a mm): mostly pads and track
 * pieces of 0.1 to 3 mm, one in a hundred up to 20 mm, one in 100,000 up to
 * the whole board (planes, outlines); converted to cells as the geometry
 * does. */
std::vector<Cells> board_boxes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    const int w = 600 * 400000, h = 500 * 400000;
    std::vector<Cells> out;
    out.reserve((size_t)n);
    for (int i = 0; i < n; i++) {
        int r = (int)(rng() % 100000);
        int max_len = r == 0 ? w : r < 1000 ? 20 * 400000 : 3 * 400000;
        int dx = 40000 + (int)(rng() % (unsigned)max_len);
        int dy = 40000 + (int)(rng() % (unsigned)max_len);
        int x = (int)(rng() % (unsigned)w) - w / 2, y = (int)(rng() % (unsigned)h) - h / 2;
        out.push_back({tov_2d_cell_lo(x), tov_2d_cell_lo(y), tov_2d_cell_hi(x + dx), tov_2d_cell_hi(y + dy)});
    }
    return out;
}

/* Small neighbourhood queries like those of the geometry modules. */
std::vector<Cells> queries(int n, unsigned seed)
{
    std::vector<Cells> q = board_boxes(n, seed);
    for (Cells &c : q) {
        c.x1 = c.x0 + (c.x1 - c.x0) % 4;
        c.y1 = c.y0 + (c.y1 - c.y0) % 4;
    }
    return q;
}

bbox to_bbox(const Cells &c)
{
    return bbox(bpoint(c.x0, c.y0), bpoint(c.x1, c.y1));
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(benchmark::State &state, double tov_s, double rtree_s, long long hits_tov, long long hits_rtree)
{
    if (hits_tov != hits_rtree) {
        fprintf(stderr, "hit counts differ: %lld against %lld\n", hits_tov, hits_rtree);
        abort();
    }
    state.counters["tov_s"] = tov_s;
    state.counters["rtree_s"] = rtree_s;
    state.counters["ratio"] = tov_s / rtree_s;
    state.counters["hits"] = (double)hits_tov;
}

/* The rtree's answers to the same queries, and the time they took. */
typedef bgi::rtree<bvalue, bgi::rstar<16>> rstar_tree;

long long rtree_hits(const rstar_tree &tree, const std::vector<Cells> &q, double *seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    long long hits = 0;
    std::vector<bvalue> found;
    for (const Cells &c : q) {
        found.clear();
        tree.query(bgi::intersects(to_bbox(c)), std::back_inserter(found));
        hits += (long long)found.size();
    }
    *seconds = seconds_since(t0);
    return hits;
}

long long tov_hits(int id, const std::vector<Cells> &q, ind_list *hits_list, double *seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    long long hits = 0;
    for (const Cells &c : q) {
        tov__2d_find(id, c.x0, c.y0, c.x1, c.y1, 0, hits_list);
        hits += hits_list->num;
    }
    *seconds = seconds_since(t0);
    return hits;
}

int tov_build(const std::vector<Cells> &boxes, double *seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    int id = 0;
    tov__2d_create(nullptr, 0, nullptr, &id);
    for (int i = 0; i < (int)boxes.size(); i++)
        tov__2d_update(id, boxes[i].x0, boxes[i].y0, boxes[i].x1, boxes[i].y1, i);
    tov__2d_sort(id, 1);
    *seconds = seconds_since(t0);
    return id;
}

rstar_tree *rtree_build(const std::vector<Cells> &boxes, double *seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    std::vector<bvalue> values;
    values.reserve(boxes.size());
    for (int i = 0; i < (int)boxes.size(); i++)
        values.emplace_back(to_bbox(boxes[i]), i);
    rstar_tree *tree = new rstar_tree(values.begin(), values.end());
    *seconds = seconds_since(t0);
    return tree;
}

void BM_BuildAndFind(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<Cells> boxes = board_boxes(n, 1);
    std::vector<Cells> q = queries(n, 2);
    for (auto _ : state) {
        ind_list hits;
        tov__sort_ind_list_construct(&hits, 0, 1000);
        double tov_build_s, tov_find_s, rtree_build_s, rtree_find_s;
        int id = tov_build(boxes, &tov_build_s);
        long long hits_tov = tov_hits(id, q, &hits, &tov_find_s);
        tov__2d_delete(id);
        tov__sort_ind_list_destruct(&hits);
        rstar_tree *tree = rtree_build(boxes, &rtree_build_s);
        long long hits_rtree = rtree_hits(*tree, q, &rtree_find_s);
        delete tree;
        report(state, tov_build_s + tov_find_s, rtree_build_s + rtree_find_s, hits_tov, hits_rtree);
        state.counters["tov_build_s"] = tov_build_s;
        state.counters["tov_find_s"] = tov_find_s;
        state.counters["rtree_build_s"] = rtree_build_s;
        state.counters["rtree_find_s"] = rtree_find_s;
        state.counters["find_ratio"] = tov_find_s / rtree_find_s;
    }
}
BENCHMARK(BM_BuildAndFind)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LargeFinds(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<Cells> boxes = board_boxes(n, 1);
    /* 1,000 queries of 360 x 300 cells about board points, and 10 of the
     * whole board (the board is about 3,660 x 3,050 cells). */
    std::vector<Cells> q = queries(1000, 5);
    for (Cells &c : q)
        c = {c.x0 - 180, c.y0 - 150, c.x0 + 180, c.y0 + 150};
    for (int i = 0; i < 10; i++)
        q.push_back({-32768, -32768, 32767, 32767});
    for (auto _ : state) {
        ind_list hits;
        tov__sort_ind_list_construct(&hits, 0, 1000);
        double build_s, tov_s, rtree_s;
        int id = tov_build(boxes, &build_s);
        long long hits_tov = tov_hits(id, q, &hits, &tov_s);
        tov__2d_delete(id);
        tov__sort_ind_list_destruct(&hits);
        rstar_tree *tree = rtree_build(boxes, &build_s);
        long long hits_rtree = rtree_hits(*tree, q, &rtree_s);
        delete tree;
        report(state, tov_s, rtree_s, hits_tov, hits_rtree);
    }
}
BENCHMARK(BM_LargeFinds)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

double interleaved_tov(const std::vector<Cells> &boxes, long long *hits_out, tov_2d_info *info)
{
    static const int engine_quanta[4] = {30, 30, 10000, 30};
    auto t0 = std::chrono::steady_clock::now();
    int id = 0;
    ind_list hits;
    tov__sort_ind_list_construct(&hits, 0, 1000);
    tov__2d_create(nullptr, 0, engine_quanta, &id);
    long long total = 0;
    for (int i = 0; i < (int)boxes.size(); i++) {
        const Cells &c = boxes[i];
        tov__2d_update(id, c.x0, c.y0, c.x1, c.y1, i);
        if (i % 30 == 29) {
            tov__2d_find(id, c.x0, c.y0, c.x0 + 1, c.y0 + 1, 0, &hits);
            total += hits.num;
        }
    }
    double s = seconds_since(t0);
    tov__2d_get_info(id, info);
    tov__2d_delete(id);
    tov__sort_ind_list_destruct(&hits);
    *hits_out = total;
    return s;
}

double interleaved_rtree(const std::vector<Cells> &boxes, long long *hits_out)
{
    auto t0 = std::chrono::steady_clock::now();
    bgi::rtree<bvalue, bgi::quadratic<16>> tree;
    long long total = 0;
    std::vector<bvalue> found;
    for (int i = 0; i < (int)boxes.size(); i++) {
        const Cells &c = boxes[i];
        tree.insert(bvalue(to_bbox(c), i));
        if (i % 30 == 29) {
            found.clear();
            tree.query(bgi::intersects(bbox(bpoint(c.x0, c.y0), bpoint(c.x0 + 1, c.y0 + 1))), std::back_inserter(found));
            total += (long long)found.size();
        }
    }
    *hits_out = total;
    return seconds_since(t0);
}

void BM_Interleaved(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<Cells> boxes = board_boxes(n, 3);
    for (auto _ : state) {
        long long hits_tov = 0, hits_rtree = 0;
        tov_2d_info info;
        double tov_s = interleaved_tov(boxes, &hits_tov, &info);
        double rtree_s = interleaved_rtree(boxes, &hits_rtree);
        report(state, tov_s, rtree_s, hits_tov, hits_rtree);
        state.counters["merges"] = info.num_merges;
    }
}
BENCHMARK(BM_Interleaved)->Arg(125000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_InterleavedReference(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<Cells> boxes = board_boxes(n, 3);
    for (auto _ : state) {
        long long hits_tov = 0, hits_rtree = 0;
        tov_2d_info info;
        tov_2d_set_reference(1);
        tov_2d_set_block_size((int)state.range(1));
        double tov_s = interleaved_tov(boxes, &hits_tov, &info);
        tov_2d_set_block_size(256);
        tov_2d_set_reference(0);
        double rtree_s = interleaved_rtree(boxes, &hits_rtree);
        report(state, tov_s, rtree_s, hits_tov, hits_rtree);
    }
}

void reference_sizes(benchmark::internal::Benchmark *b)
{
    b->Args({125000, 256});
    b->Args({1000000, 256});
    /* One array per class is quadratic: its 10^6 run takes about a minute,
     * so it runs only when asked (BENCH_2D_CONTIGUOUS_FULL=1). */
    b->Args({125000, 0});
    const char *full = getenv("BENCH_2D_CONTIGUOUS_FULL");
    if (full != nullptr && full[0] == '1')
        b->Args({1000000, 0});
}
BENCHMARK(BM_InterleavedReference)->Apply(reference_sizes)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
