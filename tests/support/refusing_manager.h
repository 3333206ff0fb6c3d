/*
 * refusing_manager.h -- a host memory manager for tests of memory
 * exhaustion: it serves from the C library and refuses the allocation that
 * comes after `refuse_after` more (-1: never).  `live` counts its blocks.
 * Install it with refusing_manager::install() before the first allocation
 * of the test program.
 */
#ifndef TESTS_REFUSING_MANAGER_H
#define TESTS_REFUSING_MANAGER_H

#include <stdlib.h>

#include "tov/tov_mem.h"

namespace refusing_manager {

inline int refuse_after = -1;
inline int live = 0;

inline bool refuse()
{
    if (refuse_after < 0)
        return false;
    if (refuse_after == 0) {
        refuse_after = -1;
        return true;
    }
    refuse_after--;
    return false;
}

inline void *host_malloc(int size, int, const char *, int)
{
    if (size < 0 || refuse())
        return nullptr;
    live++;
    return malloc((size_t)size + 1);
}

inline void *host_calloc(int n, int size, int, const char *, int)
{
    if (n < 0 || size < 0 || refuse())
        return nullptr;
    live++;
    return calloc((size_t)n * (size_t)size + 1, 1);
}

inline void *host_realloc(void *p, int size, int, const char *, int)
{
    if (size < 0 || refuse())
        return nullptr;
    if (p == nullptr)
        live++;
    return realloc(p, (size_t)size + 1);
}

inline void host_free(void *p, int, const char *, int)
{
    if (p != nullptr)
        live--;
    free(p);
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

} // namespace refusing_manager

#endif
