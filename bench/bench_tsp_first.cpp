/*
 * The drill path without improvement iterations (copy, sets, collapse,
 * curve codes, sort, expansion) against a plain std::sort of the same holes
 * by a 64-bit interleaved-bit (Z-order) key, in the same run.
 *
 *  BM_FirstTour/layout/n   layout 0 uniform, 1 board grid with connector
 *                          rows, 2 clustered; n holes.
 *
 * Counters: tsp_s and zsort_s (best of the repetitions, seconds),
 * ratio = tsp_s / zsort_s, peak_B_per_hole (tracked bytes at the call's
 * peak over the holes, input excluded).
 */
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "bench/peak_manager.h"
#include "mat/plan/mat_tsp.h"
#include "tests/mat/plan/tsp_test_util.h"

namespace {

std::vector<point> make_layout(int layout, int n)
{
    switch (layout) {
    case 0: return tsp_test::uniform(n, 17);
    case 1: return tsp_test::board(n, 17);
    default: return tsp_test::clustered(n, 17);
    }
}

inline uint64_t spread(uint32_t v)
{
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    x = (x | (x << 1)) & 0x5555555555555555ull;
    return x;
}

struct zpoint {
    uint64_t key;
    point p;
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double zsort(const std::vector<point> &xy)
{
    auto t0 = std::chrono::steady_clock::now();
    int xmin = INT_MAX, ymin = INT_MAX;
    for (const point &p : xy) {
        xmin = std::min(xmin, p.x);
        ymin = std::min(ymin, p.y);
    }
    std::vector<zpoint> z(xy.size());
    for (size_t i = 0; i < xy.size(); i++) {
        uint32_t ux = (uint32_t)((int64_t)xy[i].x - xmin), uy = (uint32_t)((int64_t)xy[i].y - ymin);
        z[i] = {spread(ux) | spread(uy) << 1, xy[i]};
    }
    std::sort(z.begin(), z.end(), [](const zpoint &a, const zpoint &b) { return a.key < b.key; });
    benchmark::DoNotOptimize(z.data());
    return seconds_since(t0);
}

void BM_FirstTour(benchmark::State &state)
{
    const int layout = (int)state.range(0), n = (int)state.range(1);
    std::vector<point> xy = make_layout(layout, n);
    std::vector<tsp_points> pts = tsp_test::from_xy(xy);
    const space s = tsp_test::equal_space();
    const constr c = tsp_test::free_ends(2540);
    const int reps = n >= 1000000 ? 2 : 5;
    double best_tsp = 1e30, best_ref = 1e30;
    long long peak = 0;
    for (auto _ : state) {
        for (int k = 0; k < reps; k++) {
            rout r;
            long long base = peak_manager::live;
            peak_manager::reset_peak();
            auto t0 = std::chrono::steady_clock::now();
            int st = mat__tsp(&s, pts.data(), n, &c, 0, 0, &r);
            best_tsp = std::min(best_tsp, seconds_since(t0));
            peak = std::max(peak, peak_manager::peak - base);
            if (st != 0 || r.num != n) {
                state.SkipWithError("mat__tsp failed");
                return;
            }
            tov__mem_free(r.rout, 1, __FILE__, __LINE__);
            best_ref = std::min(best_ref, zsort(xy));
        }
    }
    state.counters["tsp_s"] = best_tsp;
    state.counters["zsort_s"] = best_ref;
    state.counters["ratio"] = best_tsp / best_ref;
    state.counters["peak_B_per_hole"] = (double)peak / n;
}

} // namespace

BENCHMARK(BM_FirstTour)
    ->ArgsProduct({{0, 1, 2}, {10000, 100000, 1000000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    peak_manager::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
