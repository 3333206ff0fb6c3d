/*
 * cont_oracle_util.h -- random contours with holes and arcs for the
 * distance tests, each with its GEOS twin (a multipolygon of the same
 * islands and holes, arcs cut into chords of at most 0.1 unit height), and
 * the oracle's verdict on a pair of surfaces.
 */
#ifndef CONT_ORACLE_UTIL_H
#define CONT_ORACLE_UTIL_H

#include <geos_c.h>

#include <vector>

#include "mat/query/dist_oracle_util.h"
#include "mat/shape/mat_poly.h"

/* A star-shaped polygon around c with n vertices at jittered, evenly
 * spread angles and radii in [0.4, 1] x radius; some edges are minor arcs
 * bulging in or out.  Islands run clockwise, holes counter-clockwise. */
inline std::vector<FxEdge> star_edges(Rng &rng, point c, int radius, int n, bool island, bool arcs)
{
    std::vector<point> v;
    for (int k = 0; k < n; k++) {
        double a = 2 * M_PI * (k + rng.real(-0.3, 0.3)) / n;
        double r = rng.real(radius * 0.4, radius);
        v.push_back(point{(int)lround(c.x + r * cos(a)), (int)lround(c.y + r * sin(a))});
    }
    if (island)
        std::reverse(v.begin(), v.end());
    std::vector<FxEdge> edges;
    for (int k = 0; k < n; k++) {
        FxEdge e;
        e.p = v[k];
        const point &q = v[(k + 1) % n];
        double dx = q.x - e.p.x, dy = q.y - e.p.y, len = hypot(dx, dy);
        if (arcs && len > 50 && rng.range(0, 2) == 0) {
            double mx = (e.p.x + q.x) / 2.0, my = (e.p.y + q.y) / 2.0;
            double off = rng.real(0.6, 3.0) * len * (rng.coin() ? 1 : -1);
            e.is_arc = true;
            e.c = point{(int)lround(mx - dy / len * off), (int)lround(my + dx / len * off)};
            /* the minor arc from p to q */
            double cross = (double)(e.p.x - e.c.x) * (q.y - e.c.y) - (double)(e.p.y - e.c.y) * (q.x - e.c.x);
            e.cw = cross < 0;
        }
        edges.push_back(e);
    }
    return edges;
}

inline Chain ring_chain(const mat_cont_struc *poly)
{
    Chain ch = densify_sagitta(poly, k_oracle_sagitta);
    ch.push_back(ch.front());
    return ch;
}

/* A multipolygon of shells and their holes (first chain of each part the
 * shell), moved by (dx, dy). */
inline GEOSGeometry *multipolygon(const Geos &g, const std::vector<std::vector<Chain>> &parts, double dx = 0,
                                  double dy = 0)
{
    std::vector<GEOSGeometry *> polys;
    for (const std::vector<Chain> &part : parts) {
        std::vector<GEOSGeometry *> rings;
        for (Chain ch : part) {
            for (dpt &p : ch) {
                p.x += dx;
                p.y += dy;
            }
            rings.push_back(GEOSGeom_createLinearRing_r(g.h, g.seq(ch)));
        }
        polys.push_back(GEOSGeom_createPolygon_r(g.h, rings[0], rings.size() > 1 ? &rings[1] : nullptr,
                                                 (unsigned)rings.size() - 1));
    }
    return GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
}

/* A contour and its GEOS twin. */
struct TwinCont {
    const Geos *g = nullptr;
    mat_cont_struc *cont = nullptr;
    GEOSGeometry *area = nullptr, *boundary = nullptr;
    std::vector<std::vector<Chain>> parts;
    TwinCont() = default;
    TwinCont(const TwinCont &) = delete;
    TwinCont &operator=(const TwinCont &) = delete;
    ~TwinCont() { clear(); }
    void clear()
    {
        if (cont)
            mat__cont_free(cont);
        if (area)
            GEOSGeom_destroy_r(g->h, area);
        if (boundary)
            GEOSGeom_destroy_r(g->h, boundary);
        cont = nullptr;
        area = boundary = nullptr;
        parts.clear();
    }

    /* 1 or 2 islands around random centres, each with up to 2 holes;
     * drawn again until GEOS finds the surface valid. */
    void make(const Geos &geos, Rng &rng, int span)
    {
        g = &geos;
        for (;;) {
            clear();
            std::vector<mat_cont_struc *> polys;
            const int islands = (int)rng.range(1, 2);
            for (int i = 0; i < islands; i++) {
                const point c = rnd_pt(rng, -span, span);
                const int radius = (int)rng.range(span / 10, span);
                mat_cont_struc *isl = fx_poly(star_edges(rng, c, radius, (int)rng.range(3, 24), true, true), true);
                mat__poly_recalc_limits(isl); /* the exact box, as the contour module keeps it */
                parts.push_back({ring_chain(isl)});
                polys.push_back(isl);
                const int nh = (int)rng.range(0, 2);
                for (int h = 0; h < nh; h++) {
                    const int hr = (int)rng.range(radius / 20 + 1, radius / 6 + 2);
                    const point hc = {c.x + (int)rng.range(-radius / 4, radius / 4),
                                      c.y + (int)rng.range(-radius / 4, radius / 4)};
                    mat_cont_struc *hole = fx_poly(star_edges(rng, hc, hr, (int)rng.range(3, 10), false, true), false);
                    mat__poly_recalc_limits(hole);
                    parts.back().push_back(ring_chain(hole));
                    polys.push_back(hole);
                }
            }
            area = multipolygon(geos, parts);
            cont = fx_cont(polys);
            if (GEOSisValid_r(geos.h, area) == 1) {
                boundary = GEOSBoundary_r(geos.h, area);
                return;
            }
        }
    }
};

/* The oracle's verdict on two surfaces (or a shape and a surface). */
enum Relation { REL_MEET, REL_1_IN_2, REL_2_IN_1, REL_APART, REL_MIXED };

struct SurfaceTruth {
    double gap;
    Relation rel;
};

/* a_area may be null (a shape without area); b is always a surface. */
inline SurfaceTruth surface_truth(const Geos &g, const GEOSGeometry *a_boundary, const GEOSGeometry *a_area,
                                  const GEOSGeometry *b_boundary, const GEOSGeometry *b_area)
{
    SurfaceTruth t = {INFINITY, REL_APART};
    GEOSDistance_r(g.h, a_boundary, b_boundary, &t.gap);
    if (t.gap == 0.0) {
        t.rel = REL_MEET;
        return t;
    }
    const GEOSGeometry *a = a_area ? a_area : a_boundary;
    if (GEOSWithin_r(g.h, a, b_area) == 1)
        t.rel = REL_1_IN_2;
    else if (a_area && GEOSWithin_r(g.h, b_area, a_area) == 1)
        t.rel = REL_2_IN_1;
    else if (GEOSDisjoint_r(g.h, a, b_area) == 1)
        t.rel = REL_APART;
    else
        t.rel = REL_MIXED;
    return t;
}

inline const char *relation_name(Relation r)
{
    static const char *names[] = {"meet", "1 in 2", "2 in 1", "apart", "mixed"};
    return names[r];
}

/* Distance from a point to a GEOS geometry. */
inline double geos_dist_to(const Geos &g, const GEOSGeometry *geom, point p)
{
    GEOSGeometry *q = GEOSGeom_createPointFromXY_r(g.h, p.x, p.y);
    double d = INFINITY;
    GEOSDistance_r(g.h, q, geom, &d);
    GEOSGeom_destroy_r(g.h, q);
    return d;
}

#endif
