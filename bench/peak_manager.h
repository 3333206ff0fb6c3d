/*
 * peak_manager.h -- a host memory manager for benchmarks that counts the
 * bytes live in the library's blocks and their peak.  Install it with
 * peak_manager::install() before the first allocation of the program.
 */
#ifndef BENCH_PEAK_MANAGER_H
#define BENCH_PEAK_MANAGER_H

#include <stdlib.h>
#include <string.h>

#include "tov/tov_mem.h"

namespace peak_manager {

inline long long live = 0, peak = 0;

/* Each block carries its size in a 16-byte header. */
inline void *wrap(void *raw, int size)
{
    if (raw == nullptr)
        return nullptr;
    *(long long *)raw = size;
    live += size;
    if (live > peak)
        peak = live;
    return (char *)raw + 16;
}

inline void *host_malloc(int size, int, const char *, int)
{
    return size < 0 ? nullptr : wrap(malloc((size_t)size + 16), size);
}

inline void *host_calloc(int n, int size, int, const char *, int)
{
    if (n < 0 || size < 0)
        return nullptr;
    long long bytes = (long long)n * size;
    if (bytes > 0x7fffffffLL)
        return nullptr;
    return wrap(calloc((size_t)bytes + 16, 1), (int)bytes);
}

inline void host_free(void *p, int, const char *, int)
{
    if (p == nullptr)
        return;
    char *raw = (char *)p - 16;
    live -= *(long long *)raw;
    free(raw);
}

inline void *host_realloc(void *p, int size, int, const char *, int)
{
    if (size < 0)
        return nullptr;
    if (p == nullptr)
        return host_malloc(size, 1, nullptr, 0);
    char *raw = (char *)p - 16;
    long long old = *(long long *)raw;
    char *grown = (char *)realloc(raw, (size_t)size + 16);
    if (grown == nullptr)
        return nullptr;
    live -= old;
    return wrap(grown, size);
}

inline int host_link_add(void *) { return 0; }

inline int host_link_get(void *, int *count)
{
    *count = 1;
    return 0;
}

inline void install()
{
    static const tov_mem_manager host = {host_malloc, host_calloc, host_realloc,
                                         host_free,   host_link_add, host_link_get};
    tov__mem_set_external_manager(&host);
}

/* Starts a new peak at the current live bytes. */
inline void reset_peak() { peak = live; }

} // namespace peak_manager

#endif
