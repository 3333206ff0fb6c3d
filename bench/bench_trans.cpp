/*
 * Polar form and exact box of integer arcs, as the boolean engine asks for
 * them: 10^7 arcs per run.
 *
 *   BM_RepLimitsDistinct  every arc differs from the one before (cache miss)
 *   BM_RepLimitsRepeated  the same arc again and again (one-entry cache hit)
 *   BM_LimitsOnly         mat__trans_curve_limits alone
 *   BM_Reference          two atan2 and a sqrt per arc: the least any
 *                         derivation of the polar form costs; compare
 *                         BM_RepLimitsDistinct / BM_Reference
 */
#include <benchmark/benchmark.h>
#include <math.h>

#include <random>
#include <vector>

#include "mat/shape/mat_trans.h"

static const int kArcsPerRun = 10000000;
static const int kPool = 1 << 16;

static std::vector<mat_curve> make_arcs()
{
    std::mt19937_64 gen(12345);
    std::uniform_int_distribution<int> coord(-100000000, 100000000);
    std::uniform_int_distribution<int> radius(1, 10000000);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::vector<mat_curve> arcs(kPool);
    for (mat_curve &c : arcs) {
        const int cx = coord(gen), cy = coord(gen), r = radius(gen);
        const double a = angle(gen), b = angle(gen);
        c.pc = {cx, cy};
        c.ps = {mat_round(cx + r * cos(a)), mat_round(cy + r * sin(a))};
        c.pe = {mat_round(cx + r * cos(b)), mat_round(cy + r * sin(b))};
        c.flags = (int)(gen() & 1);
    }
    return arcs;
}

static void BM_RepLimitsDistinct(benchmark::State &state)
{
    std::vector<mat_curve> arcs = make_arcs();
    for (auto _ : state) {
        for (int i = 0; i < kArcsPerRun; i++) {
            mat_curve &c = arcs[i & (kPool - 1)];
            double w, ang, sweep;
            limits lim;
            mat__trans_curve_representation(0, &c, &w, &ang, &sweep);
            mat__trans_curve_limits(&c, &lim);
            benchmark::DoNotOptimize(sweep);
            benchmark::DoNotOptimize(lim);
        }
    }
    state.SetItemsProcessed(state.iterations() * kArcsPerRun);
}
BENCHMARK(BM_RepLimitsDistinct)->Unit(benchmark::kMillisecond);

static void BM_RepLimitsRepeated(benchmark::State &state)
{
    std::vector<mat_curve> arcs = make_arcs();
    for (auto _ : state) {
        for (int i = 0; i < kArcsPerRun; i++) {
            /* Each arc is asked for four times in a row. */
            mat_curve &c = arcs[(i >> 2) & (kPool - 1)];
            double w, ang, sweep;
            limits lim;
            mat__trans_curve_representation(0, &c, &w, &ang, &sweep);
            mat__trans_curve_limits(&c, &lim);
            benchmark::DoNotOptimize(sweep);
            benchmark::DoNotOptimize(lim);
        }
    }
    state.SetItemsProcessed(state.iterations() * kArcsPerRun);
}
BENCHMARK(BM_RepLimitsRepeated)->Unit(benchmark::kMillisecond);

static void BM_LimitsOnly(benchmark::State &state)
{
    std::vector<mat_curve> arcs = make_arcs();
    for (auto _ : state) {
        for (int i = 0; i < kArcsPerRun; i++) {
            limits lim;
            mat__trans_curve_limits(&arcs[i & (kPool - 1)], &lim);
            benchmark::DoNotOptimize(lim);
        }
    }
    state.SetItemsProcessed(state.iterations() * kArcsPerRun);
}
BENCHMARK(BM_LimitsOnly)->Unit(benchmark::kMillisecond);

static void BM_Reference(benchmark::State &state)
{
    std::vector<mat_curve> arcs = make_arcs();
    for (auto _ : state) {
        for (int i = 0; i < kArcsPerRun; i++) {
            const mat_curve &c = arcs[i & (kPool - 1)];
            const double sx = (double)c.ps.x - c.pc.x, sy = (double)c.ps.y - c.pc.y;
            const double ex = (double)c.pe.x - c.pc.x, ey = (double)c.pe.y - c.pc.y;
            double v = atan2(sy, sx) - atan2(ey, ex) + sqrt(sx * sx + sy * sy);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * kArcsPerRun);
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
