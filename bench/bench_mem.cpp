/*
 * Tracked allocation against the C library's allocator, in the same run:
 * malloc/free pairs of 16-256 bytes, and 10^6 live blocks freed in random
 * order.  The ratio to compare is BM_TrackedPair / BM_GlibcPair.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tov/tov_log.h"
#include "tov/tov_mem.h"

static void BM_GlibcPair(benchmark::State &state)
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

static void BM_TrackedPair(benchmark::State &state)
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

template <bool tracked> static void BM_MillionLiveRandomFree(benchmark::State &state)
{
    const int n = 1000000;
    std::vector<void *> blocks(n);
    std::vector<int> order(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (auto _ : state) {
        for (int i = 0; i < n; i++) {
            int size = 16 + (i % 16) * 16;
            blocks[i] = tracked ? tov__mem_malloc(size, 1, __FILE__, __LINE__) : malloc((size_t)size);
        }
        for (int i : order) {
            if (tracked)
                tov__mem_free(blocks[i], 1, __FILE__, __LINE__);
            else
                free(blocks[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MillionLiveRandomFree<false>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLiveRandomFree<true>)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
