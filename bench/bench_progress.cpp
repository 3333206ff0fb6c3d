/*
 * Progress step open/close pairs when no report is due: an inner frame of
 * 10^9 steps advances the value by 1e-7 per step, so only the 2-second time
 * interval makes a report.
 */
#include <benchmark/benchmark.h>

#include "tov/tov_com.h"

namespace {

long long reports = 0;

void count_reports(const char *, int, unsigned char, double, double, const char *, unsigned char,
                   unsigned char, unsigned char, unsigned char *)
{
    reports++;
}

void BM_StepPairs(benchmark::State &state)
{
    static bool inited = tov__com_progress_init(count_reports, 0, 0, 2, 10, 100) == 0;
    (void)inited;
    unsigned char stop = 0;
    tov__com_progress_unwind(0);
    tov__com_progress_frame_open("Bench frame", 1, __FILE__, __LINE__, &stop);
    tov__com_progress_step_open("Bench frame", 1, 0, __FILE__, __LINE__, &stop);
    tov__com_progress_frame_open("Inner frame", 1000000000, __FILE__, __LINE__, &stop);
    reports = 0;
    for (auto _ : state) {
        tov__com_progress_step_open("Inner frame", 1, 0, __FILE__, __LINE__, &stop);
        tov__com_progress_step_close("Inner frame", 0, __FILE__, __LINE__, &stop);
        benchmark::DoNotOptimize(stop);
    }
    tov__com_progress_frame_close(nullptr, __FILE__, __LINE__, &stop);
    state.SetItemsProcessed(state.iterations());
    state.counters["reports"] = (double)reports;
}
BENCHMARK(BM_StepPairs);

} // namespace

BENCHMARK_MAIN();
