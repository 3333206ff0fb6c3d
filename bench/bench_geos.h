/*
 * bench_geos.h -- the one GEOS context of a benchmark program, made on first
 * use with its notices and errors silenced (the peers are timed, not heard).
 */
#ifndef BENCH_GEOS_H
#define BENCH_GEOS_H

#include <geos_c.h>

#include "board_layer.h"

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

/* A GEOS polygon of the closed ring (its first point repeated at the end). */
inline GEOSGeometry *geos_polygon(const board::ring &r)
{
    GEOSContextHandle_t h = geos();
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, (unsigned)r.size() + 1, 2);
    for (unsigned i = 0; i <= r.size(); i++)
        GEOSCoordSeq_setXY_r(h, seq, i, r[i % r.size()].x, r[i % r.size()].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

/* Counts the rings, holes and vertices of a GEOS polygon collection into
 * the report's fields of those names. */
template <typename Report> void count_geos(const GEOSGeometry *g, Report *r)
{
    GEOSContextHandle_t h = geos();
    const int n = GEOSGetNumGeometries_r(h, g);
    r->rings = r->holes = r->vertices = 0;
    for (int k = 0; k < n; k++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(h, g, k);
        r->rings += 1 + GEOSGetNumInteriorRings_r(h, p);
        r->holes += GEOSGetNumInteriorRings_r(h, p);
        r->vertices += GEOSGetNumCoordinates_r(h, p);
    }
}

} // namespace bench

#endif
