/*
 * tov_unix.cpp -- the operating-system layer: environment, clock, process id
 * and the stopwatch stack.
 */
#include "tov/tov_unix.h"

#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include "tov/tov_assert.h"

enum { UNIX_TIMERS = 30 };

/* The stopwatch stack and the measured cost of one start/end pair belong to
 * the calling thread: threads time their own work. */
static thread_local unix_timeval tp_start[UNIX_TIMERS];
static thread_local int cur_tp = 0;
static thread_local int timer_overhead = -1;

const char *tov__unix_getenv(const char *name)
{
    if (!TOV_PTR_OK(name) || name[0] == '\0')
        return nullptr;
    const char *value = getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

int tov__unix_getpid(void)
{
    return (int)getpid();
}

int tov__unix_get_time(unix_timeval *tv)
{
    TOV_CHECK_PTR(tv, TOV_UNIX_ERR);
    struct timeval now;
    gettimeofday(&now, nullptr);
    tv->tv_sec = (int32_t)now.tv_sec;
    tv->tv_usec = (int32_t)((now.tv_usec / 1000) * 1000);
    return 0;
}

int tov__unix_start_time(void)
{
    if (cur_tp >= UNIX_TIMERS) {
        tov__log_assert("cur_tp < (sizeof((tp_start))/sizeof((tp_start)[0]))", __FILE__, __LINE__);
        cur_tp = 0;
    }
    tov__unix_get_time(&tp_start[cur_tp]);
    cur_tp++;
    return 0;
}

int tov__unix_end_time(int *elapsed_us)
{
    if (timer_overhead < 0) {
        int measured = 0;
        timer_overhead = 0;
        tov__unix_start_time();
        tov__unix_end_time(&measured);
        timer_overhead = measured;
    }
    unix_timeval now;
    tov__unix_get_time(&now);
    cur_tp--;
    if (cur_tp < 0) {
        tov__log_assert("cur_tp >= 0", __FILE__, __LINE__);
        cur_tp = 0;
    }
    /* 64-bit arithmetic, clamped: int microseconds overflow after ~36 min. */
    long long us = ((long long)now.tv_sec - tp_start[cur_tp].tv_sec) * 1000000LL +
                   ((long long)now.tv_usec - tp_start[cur_tp].tv_usec) - timer_overhead;
    if (us > 2147483647LL)
        us = 2147483647LL;
    if (TOV_PTR_OK(elapsed_us))
        *elapsed_us = (int)us;
    return 0;
}
