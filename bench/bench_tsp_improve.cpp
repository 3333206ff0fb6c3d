/*
 * The drill path with its improvement passes, against a nearest-neighbour
 * tour improved by 2-opt and Or-opt over 10-nearest-neighbour lists
 * (tests/mat/plan/tsp_reference.h), in the same run.
 *
 *  BM_Quality/i/coding    TSPLIB drilling instance i (pcb442, pcb1173,
 *                         d493, u2152, pcb3038), coordinates x 10,160,
 *                         tol 2540, default settings; coding 0 gives every
 *                         hole its own marked code (the solver alone),
 *                         1 leaves every code 0 (as a host calls it).
 *                         Counters: excess_pct and ref_excess_pct over the
 *                         optimum (EUC_2D), tsp_s, ref_s.
 *  BM_Time/layout/n/r     layout 0 uniform, 1 board grid with connector
 *                         rows, 2 clustered; n holes; r 0 default settings,
 *                         1 min_improve_ratio 1e-4.  Counters: tsp_s_per_1e4
 *                         and ref_s_per_1e4 (seconds per 10^4 holes),
 *                         ratio, peak_B_per_hole (tracked bytes at the
 *                         call's peak over the holes).
 *  BM_PassCurve           pcb3038, solver coding: the excess after
 *                         n_iter = 0, 1, 2, ... (printed), to show where
 *                         more passes stop paying.
 *
 * Needs the TSPLIB files under data/tsplib (run from the source tree, or
 * set CORELUMETH_TEST_DATA).
 */
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/peak_manager.h"
#include "mat/plan/mat_tsp.h"
#include "tests/mat/plan/tsp_reference.h"
#include "tests/mat/plan/tsp_test_util.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/* Runs mat__tsp and returns its order (empty on failure). */
std::vector<int> tsp_order(const std::vector<tsp_points> &pts, int n_iter, double ratio, double *seconds,
                           long long *peak)
{
    space s = tsp_test::equal_space();
    constr c = tsp_test::free_ends(2540);
    rout r;
    long long base = peak_manager::live;
    peak_manager::reset_peak();
    auto t0 = std::chrono::steady_clock::now();
    int st = mat__tsp(&s, pts.data(), (int)pts.size(), &c, n_iter, ratio, &r);
    *seconds = seconds_since(t0);
    if (peak != nullptr)
        *peak = peak_manager::peak - base;
    if (st != 0)
        return {};
    std::vector<int> order(r.rout, r.rout + r.num);
    tov__mem_free(r.rout, 1, __FILE__, __LINE__);
    return order;
}

void BM_Quality(benchmark::State &state)
{
    const tsp_test::known &k = tsp_test::drilling_instances()[(size_t)state.range(0)];
    const int coding = (int)state.range(1);
    tsp_test::instance in;
    if (!tsp_test::load(k, &in)) {
        state.SkipWithError("TSPLIB data missing");
        return;
    }
    std::vector<point> xy = tsp_test::as_units(in);
    const int n = (int)xy.size();
    std::vector<tsp_points> pts = tsp_test::from_xy(xy);
    if (coding == 0)
        for (int i = 0; i < n; i++)
            pts[(size_t)i].set = 4000000 + i;
    double tsp_s = 0, ref_s = 0;
    std::vector<int> order, ref;
    for (auto _ : state) {
        order = tsp_order(pts, -1, -1, &tsp_s, nullptr);
        auto t0 = std::chrono::steady_clock::now();
        ref = tsp_ref::solve(xy);
        ref_s = seconds_since(t0);
    }
    if ((int)order.size() != n) {
        state.SkipWithError("mat__tsp failed");
        return;
    }
    state.SetLabel(k.name);
    state.counters["excess_pct"] = 100.0 * ((double)tsp_test::euc2d_tour(in, order.data(), n) / in.optimum - 1);
    state.counters["ref_excess_pct"] = 100.0 * ((double)tsp_test::euc2d_tour(in, ref.data(), n) / in.optimum - 1);
    state.counters["tsp_s"] = tsp_s;
    state.counters["ref_s"] = ref_s;
}

std::vector<point> make_layout(int layout, int n)
{
    switch (layout) {
    case 0: return tsp_test::uniform(n, 23);
    case 1: return tsp_test::board(n, 23);
    default: return tsp_test::clustered(n, 23);
    }
}

double tour_length(const std::vector<point> &xy, const int *order, int n)
{
    double sum = 0;
    for (int i = 0; i < n; i++) {
        point a = xy[(size_t)order[i]], b = xy[(size_t)order[(i + 1) % n]];
        sum += hypot((double)b.x - a.x, (double)b.y - a.y);
    }
    return sum;
}

void BM_Time(benchmark::State &state)
{
    const int layout = (int)state.range(0), n = (int)state.range(1);
    const double ratio = state.range(2) ? 1e-4 : 0;
    std::vector<point> xy = make_layout(layout, n);
    std::vector<tsp_points> pts = tsp_test::from_xy(xy);
    double tsp_s = 0, ref_s = 0;
    long long peak = 0;
    std::vector<int> order, ref;
    for (auto _ : state) {
        order = tsp_order(pts, -1, ratio, &tsp_s, &peak);
        auto t0 = std::chrono::steady_clock::now();
        ref = tsp_ref::solve(xy);
        ref_s = seconds_since(t0);
    }
    if ((int)order.size() != n) {
        state.SkipWithError("mat__tsp failed");
        return;
    }
    state.counters["tsp_s_per_1e4"] = tsp_s * 1e4 / n;
    state.counters["ref_s_per_1e4"] = ref_s * 1e4 / n;
    state.counters["ratio"] = tsp_s / ref_s;
    state.counters["peak_B_per_hole"] = (double)peak / n;
    state.counters["len_vs_ref"] = tour_length(xy, order.data(), n) / tour_length(xy, ref.data(), n);
}

void BM_PassCurve(benchmark::State &state)
{
    tsp_test::instance in;
    if (!tsp_test::load(tsp_test::drilling_instances()[4], &in)) {
        state.SkipWithError("TSPLIB data missing");
        return;
    }
    std::vector<point> xy = tsp_test::as_units(in);
    const int n = (int)xy.size();
    std::vector<tsp_points> pts = tsp_test::from_xy(xy);
    for (int i = 0; i < n; i++)
        pts[(size_t)i].set = 4000000 + i;
    for (auto _ : state) {
        for (int n_iter = 0; n_iter <= 24; n_iter++) {
            double s;
            std::vector<int> order = tsp_order(pts, n_iter, 0, &s, nullptr);
            if ((int)order.size() != n)
                continue;
            printf("pcb3038 n_iter %2d excess %.2f %% (%.2f s)\n", n_iter,
                   100.0 * ((double)tsp_test::euc2d_tour(in, order.data(), n) / in.optimum - 1), s);
        }
    }
}

} // namespace

BENCHMARK(BM_Quality)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Time)
    ->ArgsProduct({{0, 1, 2}, {10000, 100000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PassCurve)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    peak_manager::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
