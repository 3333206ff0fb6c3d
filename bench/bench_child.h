/*
 * bench_child.h -- runs one benchmark case in a forked child, so that its
 * peak resident size is its own and a crash or a runaway case cannot take
 * the whole run with it.
 */
#ifndef BENCH_CHILD_H
#define BENCH_CHILD_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <type_traits>

#include <benchmark/benchmark.h>

namespace bench {

/* The peak resident size of this process so far (MB, from VmHWM), or -1.
 * A case that checks its result after the clock reads it when the clock
 * stops, so that the check's own memory is not charged to the case. */
inline double peak_rss_mb_now()
{
    FILE *f = fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    double mb = -1;
    while (fgets(line, sizeof line, f) != nullptr)
        if (strncmp(line, "VmHWM:", 6) == 0)
            mb = atof(line + 6) / 1024.0;
    fclose(f);
    return mb;
}

/* Runs fn in a child and reads its report back through a pipe (R must be
 * trivially copyable and hold `double seconds`).  On success *out is the
 * report, the iteration time is its seconds and the counters "seconds" and
 * "peak_rss_mb" are set; false when the child gave no report (the state
 * then carries the error). */
template <class R>
bool run_in_child(benchmark::State &state, const std::function<R()> &fn, R *out)
{
    static_assert(std::is_trivially_copyable_v<R>, "the report crosses a pipe");
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe");
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        R r = fn();
        ssize_t w = write(fds[1], &r, sizeof r);
        (void)w;
        _exit(0);
    }
    close(fds[1]);
    R r;
    ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int wstatus = 0;
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    wait4(pid, &wstatus, 0, &ru);
    if (got != (ssize_t)sizeof r) {
        state.SkipWithError("child failed");
        return false;
    }
    state.SetIterationTime(r.seconds);
    state.counters["seconds"] = r.seconds;
    state.counters["peak_rss_mb"] = ru.ru_maxrss / 1024.0;
    *out = r;
    return true;
}

/* Runs fn in a fresh child for every iteration of the state, handing each
 * report to `use` (which sets the case's own counters); stops at the first
 * child that gave no report. */
template <class R, class Use>
void each_in_child(benchmark::State &state, const std::function<R()> &fn, const Use &use)
{
    for (auto _ : state) {
        R r;
        if (!run_in_child(state, fn, &r))
            return;
        use(r);
    }
}

/* Wall seconds since t0. */
inline double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/* CPU seconds of this process: on a shared machine the figure that a case's
 * own work decides, where wall seconds also count the other work's load. */
inline double cpu_now()
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

} // namespace bench

#endif
