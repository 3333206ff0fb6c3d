/*
 * bench_geos.h -- the one GEOS context of a benchmark program, made on first
 * use with its notices and errors silenced (the peers are timed, not heard).
 */
#ifndef BENCH_GEOS_H
#define BENCH_GEOS_H

#include <geos_c.h>

namespace bench {

inline void geos_quiet(const char *, ...) {}

inline GEOSContextHandle_t geos()
{
    static GEOSContextHandle_t h = [] {
        GEOSContextHandle_t c = GEOS_init_r();
        GEOSContext_setNoticeHandler_r(c, geos_quiet);
        GEOSContext_setErrorHandler_r(c, geos_quiet);
        return c;
    }();
    return h;
}

} // namespace bench

#endif
