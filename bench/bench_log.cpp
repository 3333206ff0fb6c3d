/*
 * Log record throughput: through a host callback that formats the record,
 * and to the standard error stream (redirected to /dev/null by the caller:
 * scripts/bench runs with 2>/dev/null for this program's figures).
 */
#include <benchmark/benchmark.h>
#include <stdio.h>

#include "tov/tov_log.h"

static bool use_callback = false;

static void counting_cb(int, const char *, const char *format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    benchmark::DoNotOptimize(text);
}

static void BM_LogToStderr(benchmark::State &state)
{
    if (use_callback) {
        state.SkipWithError("a callback is installed");
        return;
    }
    if (freopen("/dev/null", "w", stderr) == nullptr) {
        state.SkipWithError("cannot redirect stderr");
        return;
    }
    for (auto _ : state)
        tov__log_write("WARNING", "edge %d of polygon %d is %s", 12, 345, "short");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogToStderr);

static void BM_LogToCallback(benchmark::State &state)
{
    use_callback = true;
    tov__log_set_log_cb(counting_cb);
    for (auto _ : state)
        tov__log_write("WARNING", "edge %d of polygon %d is %s", 12, 345, "short");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogToCallback);

BENCHMARK_MAIN();
