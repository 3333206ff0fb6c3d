/*
 * bench_geos.h -- the one GEOS context of a benchmark program, made on first
 * use with its notices and errors silenced (the peers are timed, not heard).
 */
#ifndef BENCH_GEOS_H
#define BENCH_GEOS_H

#include <geos_c.h>

#include <vector>

#include "board_layer.h"

namespace bench {

inline void geos_quiet(const char *, ...) {}

/* A fresh GEOS context with its notices and errors silenced (the caller
 * ends it with GEOS_finish_r). */
inline GEOSContextHandle_t geos_start()
{
    GEOSContextHandle_t c = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(c, geos_quiet);
    GEOSContext_setErrorHandler_r(c, geos_quiet);
    return c;
}

inline GEOSContextHandle_t geos()
{
    static GEOSContextHandle_t h = geos_start();
    return h;
}

/* The coordinates of the points (anything with x and y), with the first
 * repeated at the end when close. */
template <class P> GEOSCoordSequence *geos_coords(GEOSContextHandle_t h, const std::vector<P> &pts, bool close)
{
    const unsigned n = (unsigned)pts.size() + (close ? 1 : 0);
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, n, 2);
    for (unsigned i = 0; i < n; i++)
        GEOSCoordSeq_setXY_r(h, seq, i, pts[i % pts.size()].x, pts[i % pts.size()].y);
    return seq;
}

/* The closed rings as the lines of one multilinestring. */
template <class P>
GEOSGeometry *geos_linework(GEOSContextHandle_t h, const std::vector<std::vector<P>> &rings)
{
    std::vector<GEOSGeometry *> lines;
    for (const auto &r : rings)
        lines.push_back(GEOSGeom_createLineString_r(h, geos_coords(h, r, true)));
    return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), (unsigned)lines.size());
}

/* A GEOS polygon of the closed ring (its first point repeated at the end). */
inline GEOSGeometry *geos_polygon(const board::ring &r)
{
    GEOSContextHandle_t h = geos();
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, geos_coords(h, r, true)), nullptr, 0);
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
