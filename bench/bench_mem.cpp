/*
 * Tracked allocation against the C library's allocator, in the same run.
 *
 *  BM_PairAgainstGlibc   malloc/free pairs of 16-256 bytes, tracked and
 *                        glibc timed in turns (rounds of 10^6 pairs, the
 *                        fastest round of each kept): counters tracked_ns,
 *                        glibc_ns and ratio.
 *  BM_MillionLive        10^6 blocks of 16-256 bytes allocated, then freed
 *                        in random order.  Both allocators are warmed up by
 *                        one such round first (so that neither pays the
 *                        first touch of its pages), then rounds alternate
 *                        between them; allocation and free are timed apart
 *                        and the fastest round of each kept: counters
 *                        *_alloc_ms, *_free_ms and the two ratios.
 *  BM_TrackedPair, BM_GlibcPair: the pairs alone (ns per pair).
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "tov/tov_log.h"
#include "tov/tov_mem.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <bool tracked> double pairs(int n)
{
    int size = 16;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) {
        void *p = tracked ? tov__mem_malloc(size, 1, __FILE__, __LINE__) : malloc((size_t)size);
        benchmark::DoNotOptimize(p);
        if (tracked)
            tov__mem_free(p, 1, __FILE__, __LINE__);
        else
            free(p);
        size = size >= 256 ? 16 : size + 16;
    }
    return seconds_since(t0);
}

void BM_PairAgainstGlibc(benchmark::State &state)
{
    const int n = 1000000;
    double tracked = 1e30, glibc = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < 20; round++) {
            tracked = std::min(tracked, pairs<true>(n));
            glibc = std::min(glibc, pairs<false>(n));
        }
    }
    state.counters["tracked_ns"] = tracked / n * 1e9;
    state.counters["glibc_ns"] = glibc / n * 1e9;
    state.counters["ratio"] = tracked / glibc;
}
BENCHMARK(BM_PairAgainstGlibc)->Iterations(1)->Unit(benchmark::kMillisecond);

struct LiveTimes {
    double alloc, free;
};

template <bool tracked> LiveTimes million_live(std::vector<void *> &blocks, const std::vector<int> &order)
{
    const int n = (int)blocks.size();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) {
        int size = 16 + (i % 16) * 16;
        blocks[i] = tracked ? tov__mem_malloc(size, 1, __FILE__, __LINE__) : malloc((size_t)size);
    }
    LiveTimes t;
    t.alloc = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i : order) {
        if (tracked)
            tov__mem_free(blocks[i], 1, __FILE__, __LINE__);
        else
            free(blocks[i]);
    }
    t.free = seconds_since(t0);
    return t;
}

void BM_MillionLive(benchmark::State &state)
{
    const int n = 1000000;
    std::vector<void *> blocks(n);
    std::vector<int> order(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    LiveTimes best_tracked = {1e30, 1e30}, best_glibc = {1e30, 1e30};
    for (auto _ : state) {
        million_live<true>(blocks, order); /* warm-up */
        million_live<false>(blocks, order);
        for (int round = 0; round < 5; round++) {
            LiveTimes t = million_live<true>(blocks, order);
            best_tracked.alloc = std::min(best_tracked.alloc, t.alloc);
            best_tracked.free = std::min(best_tracked.free, t.free);
            LiveTimes g = million_live<false>(blocks, order);
            best_glibc.alloc = std::min(best_glibc.alloc, g.alloc);
            best_glibc.free = std::min(best_glibc.free, g.free);
        }
    }
    state.counters["tracked_alloc_ms"] = best_tracked.alloc * 1e3;
    state.counters["tracked_free_ms"] = best_tracked.free * 1e3;
    state.counters["glibc_alloc_ms"] = best_glibc.alloc * 1e3;
    state.counters["glibc_free_ms"] = best_glibc.free * 1e3;
    state.counters["alloc_ratio"] = best_tracked.alloc / best_glibc.alloc;
    state.counters["free_ratio"] = best_tracked.free / best_glibc.free;
}
BENCHMARK(BM_MillionLive)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GlibcPair(benchmark::State &state)
{
    int size = 16;
    for (auto _ : state) {
        void *p = malloc((size_t)size);
        benchmark::DoNotOptimize(p);
        free(p);
        size = size >= 256 ? 16 : size + 16;
    }
}
BENCHMARK(BM_GlibcPair);

void BM_TrackedPair(benchmark::State &state)
{
    int size = 16;
    for (auto _ : state) {
        void *p = tov__mem_malloc(size, 1, __FILE__, __LINE__);
        benchmark::DoNotOptimize(p);
        tov__mem_free(p, 1, __FILE__, __LINE__);
        size = size >= 256 ? 16 : size + 16;
    }
}
BENCHMARK(BM_TrackedPair);

} // namespace

BENCHMARK_MAIN();
