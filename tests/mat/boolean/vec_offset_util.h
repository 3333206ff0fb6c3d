/*
 * vec_offset_util.h -- polygons for the offset tests and their comparison
 * with GEOS buffers.
 */
#ifndef TESTS_VEC_OFFSET_UTIL_H
#define TESTS_VEC_OFFSET_UTIL_H

#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include <geos_c.h>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"

/* One edge: from p to the next edge's start, an arc about c when arc. */
struct OffEdge {
    point p;
    bool arc = false;
    point c = {0, 0};
    bool cw = false;
};

/* A checked polygon built and closed by the polygon module. */
inline mat_cont_struc *off_poly(const std::vector<OffEdge> &edges)
{
    std::vector<mat_cont_struc> recs(edges.size());
    for (size_t i = 0; i < edges.size(); i++) {
        mat_cont_struc &r = recs[i];
        memset(&r, 0, sizeof r);
        const point pe = edges[(i + 1) % edges.size()].p;
        if (edges[i].arc) {
            MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_CURVE);
            r.e.curve.ps = edges[i].p;
            r.e.curve.pe = pe;
            r.e.curve.pc = edges[i].c;
            MAT_CURVE_SET_CW(r.e.curve.flags, edges[i].cw);
        } else {
            MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
            r.e.seg.ps = edges[i].p;
            r.e.seg.pe = pe;
        }
    }
    mat_cont_struc *p = nullptr;
    if (mat__poly_create((int)edges.size() + 2, &p) != 0)
        return nullptr;
    if (mat__poly_add_edges(&p, recs.data(), (int)recs.size()) != 0 || mat__poly_close(p) != 0) {
        mat__poly_free(p);
        return nullptr;
    }
    return p;
}

inline mat_cont_struc *off_poly_pts(const std::vector<point> &pts)
{
    std::vector<OffEdge> e;
    for (const point &p : pts)
        e.push_back({p});
    return off_poly(e);
}

/* A full circle of radius r about c, clockwise (an island) or not. */
inline mat_cont_struc *off_circle(point c, int r, bool cw)
{
    return off_poly({{{c.x + r, c.y}, true, c, cw}});
}

/* Random star-shaped polygon around the origin, clockwise, whose interior
 * angles are all at least min_angle degrees (rejection sampling). */
inline std::vector<point> random_star(std::mt19937 &rng, int n, double r_min, double r_max, double min_angle)
{
    std::uniform_real_distribution<double> ur(r_min, r_max);
    for (;;) {
        std::vector<double> ang(n);
        std::uniform_real_distribution<double> ua(0, 2 * M_PI);
        for (double &a : ang)
            a = ua(rng);
        std::sort(ang.begin(), ang.end());
        /* Star-shaped about the origin: no angular gap of a half turn. */
        double gap = ang[0] + 2 * M_PI - ang[n - 1];
        for (int i = 1; i < n; i++)
            gap = std::max(gap, ang[i] - ang[i - 1]);
        if (gap > 0.75 * M_PI)
            continue;
        std::vector<point> pts;
        for (int i = n - 1; i >= 0; i--) {
            const double r = ur(rng);
            pts.push_back({(int)lround(r * cos(ang[i])), (int)lround(r * sin(ang[i]))});
        }
        bool ok = true;
        for (int i = 0; i < n && ok; i++) {
            const point a = pts[(i + n - 1) % n], b = pts[i], c = pts[(i + 1) % n];
            const double ux = a.x - b.x, uy = a.y - b.y, vx = c.x - b.x, vy = c.y - b.y;
            const double lu = hypot(ux, uy), lv = hypot(vx, vy);
            if (lu < 1000 || lv < 1000) {
                ok = false;
                break;
            }
            /* Interior angle of a clockwise polygon. */
            double th = atan2(ux * vy - uy * vx, ux * vx + uy * vy);
            if (th < 0)
                th += 2 * M_PI;
            const double interior = 2 * M_PI - th;
            const double ang_deg = (interior > M_PI ? 2 * M_PI - interior : interior) * 180 / M_PI;
            if (ang_deg < min_angle)
                ok = false;
        }
        if (ok)
            return pts;
    }
}

struct OffGeos {
    GEOSContextHandle_t h;
    static void quiet(const char *, ...) {}
    OffGeos() : h(GEOS_init_r())
    {
        GEOSContext_setNoticeHandler_r(h, quiet);
        GEOSContext_setErrorHandler_r(h, quiet);
    }
    ~OffGeos() { GEOS_finish_r(h); }

    GEOSGeometry *ring(const std::vector<dpt> &pts)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pts.size() + 1, 2);
        for (unsigned i = 0; i <= pts.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].x, pts[i % pts.size()].y);
        return GEOSGeom_createLinearRing_r(h, s);
    }

    /* Every polygon of a contour (or a polygon) as a GEOS area: islands
     * united, holes subtracted (with flip the other way round: the area
     * that holes enclose). */
    GEOSGeometry *area(const mat_cont_struc *c, double sagitta, bool flip = false)
    {
        GEOSGeometry *acc = GEOSGeom_createEmptyPolygon_r(h);
        if (!c)
            return acc;
        std::vector<GEOSGeometry *> holes;
        for (const mat_cont_struc *p : polys_of(c)) {
            GEOSGeometry *g = GEOSGeom_createPolygon_r(h, ring(densify_sagitta(p, sagitta)), nullptr, 0);
            if ((MAT_POLY_GET_ISLAND(p) != 0) != flip) {
                GEOSGeometry *u = GEOSUnion_r(h, acc, g);
                GEOSGeom_destroy_r(h, acc);
                GEOSGeom_destroy_r(h, g);
                acc = u;
            } else
                holes.push_back(g);
        }
        for (GEOSGeometry *g : holes) {
            GEOSGeometry *d = GEOSDifference_r(h, acc, g);
            GEOSGeom_destroy_r(h, acc);
            GEOSGeom_destroy_r(h, g);
            acc = d;
        }
        return acc;
    }

    double area_of(GEOSGeometry *g)
    {
        double a = 0;
        if (!g)
            return a;
        GEOSArea_r(h, g, &a);
        return a;
    }

    /* Hausdorff distance between the boundaries of two areas. */
    double hausdorff(GEOSGeometry *a, GEOSGeometry *b)
    {
        GEOSGeometry *ba = GEOSBoundary_r(h, a), *bb = GEOSBoundary_r(h, b);
        double d = -1;
        GEOSHausdorffDistanceDensify_r(h, ba, bb, 0.05, &d);
        GEOSGeom_destroy_r(h, ba);
        GEOSGeom_destroy_r(h, bb);
        return d;
    }

    /* GEOS's buffer with mitre joins (limit 10). */
    GEOSGeometry *mitre_buffer(GEOSGeometry *g, double d)
    {
        GEOSBufferParams *bp = GEOSBufferParams_create_r(h);
        GEOSBufferParams_setJoinStyle_r(h, bp, GEOSBUF_JOIN_MITRE);
        GEOSBufferParams_setMitreLimit_r(h, bp, 10.0);
        GEOSGeometry *r = GEOSBufferWithParams_r(h, g, bp, d);
        GEOSBufferParams_destroy_r(h, bp);
        return r;
    }
};

#endif
