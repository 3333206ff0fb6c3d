/*
 * cont_geos.h -- GEOS views of contours for the contour tests: rings of
 * the densified polygons, the region of a contour in hierarchy order, areas
 * and the symmetric difference; and the test sizes.
 */
#ifndef CONT_GEOS_H
#define CONT_GEOS_H

#include <stdlib.h>
#include <string.h>

#include <vector>

#include <geos_c.h>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"

/* The acceptance sizes with CONT_TEST_FULL=1 in the environment; smaller
 * counts by default (CI) and under the sanitizers. */
inline int sized(int full, int release, int sanitized)
{
    const char *v = getenv("CONT_TEST_FULL");
    if (v && strcmp(v, "1") == 0 && !CONT_TEST_SANITIZED)
        return full;
    return test_count(release, sanitized);
}

inline void geos_message(const char *fmt, ...)
{
    (void)fmt;
}

struct Geos {
    GEOSContextHandle_t h;
    /* Unite the parts of a region: nested islands (an island in a hole)
     * come out as overlapping parts, and their union is the region. */
    bool unite_parts = false;
    Geos() : h(GEOS_init_r())
    {
        GEOSContext_setNoticeHandler_r(h, geos_message);
        GEOSContext_setErrorHandler_r(h, geos_message);
    }
    ~Geos() { GEOS_finish_r(h); }

    GEOSGeometry *ring(const mat_cont_struc *p)
    {
        std::vector<dpt> pts = densify_sagitta(p, 0.1);
        const unsigned n = (unsigned)pts.size() + 1;
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, n, 2);
        for (unsigned i = 0; i < n; i++)
            GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].x, pts[i % pts.size()].y);
        return GEOSGeom_createLinearRing_r(h, s);
    }

    /* The region of a contour: every island with the holes that follow it
     * in record order, as one multipolygon. */
    GEOSGeometry *region(const mat_cont_struc *c)
    {
        std::vector<GEOSGeometry *> parts;
        GEOSGeometry *shell = nullptr;
        std::vector<GEOSGeometry *> holes;
        auto flush = [&]() {
            if (shell)
                parts.push_back(GEOSGeom_createPolygon_r(h, shell, holes.empty() ? nullptr : holes.data(),
                                                         (unsigned)holes.size()));
            shell = nullptr;
            holes.clear();
        };
        for (const mat_cont_struc *p : polys_of(c)) {
            if (MAT_POLY_GET_ISLAND(p)) {
                flush();
                shell = ring(p);
            } else if (shell) {
                holes.push_back(ring(p));
            }
        }
        flush();
        GEOSGeometry *m = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, parts.empty() ? nullptr : parts.data(),
                                                      (unsigned)parts.size());
        if (!unite_parts)
            return m;
        GEOSGeometry *u = GEOSUnaryUnion_r(h, m);
        GEOSGeom_destroy_r(h, m);
        return u;
    }

    GEOSGeometry *shape_region(const shape *s)
    {
        mat_cont_struc *c = nullptr;
        EXPECT_EQ(mat__cont_shape(s, &c), 0);
        GEOSGeometry *g = region(c);
        mat__cont_free(c);
        return g;
    }

    double area(const GEOSGeometry *g)
    {
        double a = 0;
        GEOSArea_r(h, g, &a);
        return a;
    }
    double length(const GEOSGeometry *g)
    {
        double l = 0;
        GEOSLength_r(h, g, &l);
        return l;
    }
    /* Area of the symmetric difference. */
    double sym_area(const GEOSGeometry *a, const GEOSGeometry *b)
    {
        GEOSGeometry *d = GEOSSymDifference_r(h, a, b);
        double v = area(d);
        GEOSGeom_destroy_r(h, d);
        return v;
    }
};

#endif
