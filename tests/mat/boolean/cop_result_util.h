/*
 * cop_result_util.h -- result contours of the boolean engine as rings and
 * GEOS geometries, and island/hole counts that do not depend on how a ring
 * that passes one vertex twice was walked.
 */
#ifndef COP_RESULT_UTIL_H
#define COP_RESULT_UTIL_H

#include <math.h>

#include <algorithm>
#include <map>
#include <vector>

#include <geos_c.h>

#include "mat/contour/mat_cont.h"

namespace cop_result {

inline void quiet(const char *, ...) {}

struct Geos {
    GEOSContextHandle_t h;
    Geos() : h(GEOS_init_r())
    {
        GEOSContext_setNoticeHandler_r(h, quiet);
        GEOSContext_setErrorHandler_r(h, quiet);
    }
    ~Geos() { GEOS_finish_r(h); }
    Geos(const Geos &) = delete;
    Geos &operator=(const Geos &) = delete;
};

struct xy {
    double x, y;
    bool operator<(const xy &o) const { return x != o.x ? x < o.x : y < o.y; }
    bool operator==(const xy &o) const { return x == o.x && y == o.y; }
};

struct ring {
    std::vector<xy> pts; /* without the closing point */
    bool island = true;
};

/* Signed area (counter-clockwise positive). */
inline double signed_area(const std::vector<xy> &p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); i++) {
        const xy &u = p[i], &v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

/* Points of an arc from ps to pe about pc (chords of at most `sag` units of
 * sagitta), the start included, the end excluded. */
inline void arc_points(std::vector<xy> *out, point ps, point pe, point pc, bool cw, double sag)
{
    const double r = hypot((double)ps.x - pc.x, (double)ps.y - pc.y);
    const double a0 = atan2((double)ps.y - pc.y, (double)ps.x - pc.x);
    double a1 = atan2((double)pe.y - pc.y, (double)pe.x - pc.x);
    double sweep = a1 - a0;
    if (cw) {
        while (sweep >= 0)
            sweep -= 2 * M_PI;
    } else {
        while (sweep <= 0)
            sweep += 2 * M_PI;
    }
    const double step = r > sag ? 2 * acos(1 - sag / r) : M_PI / 2;
    const int n = std::max(2, (int)ceil(fabs(sweep) / step));
    out->push_back({(double)ps.x, (double)ps.y});
    for (int i = 1; i < n; i++)
        out->push_back({pc.x + r * cos(a0 + sweep * i / n), pc.y + r * sin(a0 + sweep * i / n)});
}

/* Every polygon of a contour (or a single polygon) as a ring. */
inline std::vector<ring> rings_of(const mat_cont_struc *c, double sag = 1.0)
{
    std::vector<ring> out;
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(c, &idx, &poly) == 0 && poly != nullptr) {
        ring r;
        r.island = MAT_POLY_GET_ISLAND(poly) != 0;
        const int n = poly[0].e.poly.nedge;
        for (int k = 0; k < n; k++) {
            const mat_cont_struc *e = &poly[k + 2];
            if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE)
                arc_points(&r.pts, e->e.curve.ps, e->e.curve.pe, e->e.curve.pc,
                           MAT_CURVE_GET_CW(e->e.curve.flags) != 0, sag);
            else
                r.pts.push_back({(double)e->e.seg.ps.x, (double)e->e.seg.ps.y});
        }
        out.push_back(r);
        if (idx < 0)
            break;
    }
    return out;
}

inline bool integral(const xy &p)
{
    return p.x == floor(p.x) && p.y == floor(p.y) && fabs(p.x) < 4e18 && fabs(p.y) < 4e18;
}

/* The ring with every one of its integer vertices that lies inside one of
 * its own segments (between integer ends) inserted there as a vertex too:
 * a hole walked into the outline may touch it at a point that the
 * outline's straight edge runs through (collinear edges merged by the
 * simplification), and splitting needs that point on both passes. */
inline std::vector<xy> with_touch_points(const std::vector<xy> &pts)
{
    const size_t n = pts.size();
    std::vector<xy> out;
    for (size_t i = 0; i < n; i++) {
        const xy &a = pts[i], &b = pts[(i + 1) % n];
        out.push_back(a);
        if (!integral(a) || !integral(b))
            continue;
        const long long ax = (long long)a.x, ay = (long long)a.y, dx = (long long)b.x - ax, dy = (long long)b.y - ay;
        const __int128 len2 = (__int128)dx * dx + (__int128)dy * dy;
        std::vector<std::pair<__int128, xy>> inside;
        for (const xy &v : pts) {
            if (!integral(v))
                continue;
            const long long vx = (long long)v.x - ax, vy = (long long)v.y - ay;
            const __int128 t = (__int128)vx * dx + (__int128)vy * dy;
            if ((__int128)dx * vy - (__int128)dy * vx == 0 && t > 0 && t < len2)
                inside.push_back({t, v});
        }
        std::sort(inside.begin(), inside.end(), [](const auto &u, const auto &w) { return u.first < w.first; });
        for (size_t k = 0; k < inside.size(); k++)
            if (k == 0 || !(inside[k].second == inside[k - 1].second))
                out.push_back(inside[k].second);
    }
    return out;
}

/* Splits a ring that passes a vertex more than once (or touches one of its
 * own edges at a vertex) into simple loops. */
inline std::vector<std::vector<xy>> loops(const std::vector<xy> &ring)
{
    const std::vector<xy> pts = with_touch_points(ring);
    std::vector<std::vector<xy>> out;
    std::vector<xy> stack;
    std::map<xy, size_t> at;
    for (const xy &p : pts) {
        auto it = at.find(p);
        if (it != at.end()) {
            const size_t from = it->second; /* the erasing below frees *it */
            std::vector<xy> loop(stack.begin() + (long)from, stack.end());
            for (size_t k = from; k < stack.size(); k++)
                at.erase(stack[k]);
            stack.resize(from);
            if (loop.size() >= 3)
                out.push_back(loop);
        }
        at[p] = stack.size();
        stack.push_back(p);
    }
    if (stack.size() >= 3)
        out.push_back(stack);
    return out;
}

struct counts {
    int islands = 0, holes = 0;
};

/* Our rings: loops counted by orientation (islands run clockwise). */
inline counts count_loops(const std::vector<ring> &rs)
{
    counts c;
    for (const ring &r : rs)
        for (const auto &l : loops(r.pts)) {
            const double a = signed_area(l);
            if (a < 0)
                c.islands++;
            else if (a > 0)
                c.holes++;
        }
    return c;
}

inline GEOSGeometry *ring_polygon(GEOSContextHandle_t h, const std::vector<xy> &pts)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pts.size() + 1, 2);
    for (unsigned i = 0; i <= pts.size(); i++)
        GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].x, pts[i % pts.size()].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

inline GEOSGeometry *union_of(GEOSContextHandle_t h, std::vector<GEOSGeometry *> &polys)
{
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
    GEOSGeom_destroy_r(h, coll);
    return u;
}

/* Symmetric difference of many geometries by pairs (consumes them). */
inline GEOSGeometry *xor_all(GEOSContextHandle_t h, std::vector<GEOSGeometry *> gs)
{
    if (gs.empty())
        return GEOSGeom_createEmptyPolygon_r(h);
    while (gs.size() > 1) {
        std::vector<GEOSGeometry *> next;
        for (size_t i = 0; i + 1 < gs.size(); i += 2) {
            next.push_back(GEOSSymDifference_r(h, gs[i], gs[i + 1]));
            GEOSGeom_destroy_r(h, gs[i]);
            GEOSGeom_destroy_r(h, gs[i + 1]);
        }
        if (gs.size() % 2)
            next.push_back(gs.back());
        gs = next;
    }
    return gs[0];
}

/* The region of our rings: islands and holes nest, so the region is the
 * symmetric difference of all loops' interiors. */
inline GEOSGeometry *region(GEOSContextHandle_t h, const std::vector<ring> &rs)
{
    std::vector<GEOSGeometry *> all;
    for (const ring &r : rs)
        for (const auto &l : loops(r.pts))
            if (signed_area(l) != 0)
                all.push_back(ring_polygon(h, l));
    return xor_all(h, all);
}

inline std::vector<xy> ring_coords(GEOSContextHandle_t h, const GEOSGeometry *lr)
{
    const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, lr);
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(h, seq, &n);
    std::vector<xy> out;
    for (unsigned i = 0; i + 1 < n; i++) {
        double x, y;
        GEOSCoordSeq_getXY_r(h, seq, i, &x, &y);
        out.push_back({x, y});
    }
    return out;
}

/* Whether a loop's box is wider and taller than `min_box` (the engine's
 * chaining drops polygons of a box of 50 units or less). */
inline bool big_enough(const std::vector<xy> &l, double min_box)
{
    double x0 = l[0].x, x1 = l[0].x, y0 = l[0].y, y1 = l[0].y;
    for (const xy &p : l) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return x1 - x0 > min_box && y1 - y0 > min_box;
}

inline int count_big(const std::vector<std::vector<xy>> &ls, double min_box)
{
    int n = 0;
    for (const auto &l : ls)
        n += big_enough(l, min_box);
    return n;
}

/* GEOS's islands and holes, rings split at repeated vertices; loops whose
 * box is not above min_box in x and y are not counted. */
inline counts count_geos(GEOSContextHandle_t h, const GEOSGeometry *g, double min_box = 50)
{
    counts c;
    const int n = GEOSGetNumGeometries_r(h, g);
    for (int k = 0; k < n; k++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(h, g, k);
        if (GEOSGeomTypeId_r(h, p) != GEOS_POLYGON || GEOSisEmpty_r(h, p))
            continue;
        c.islands += count_big(loops(ring_coords(h, GEOSGetExteriorRing_r(h, p))), min_box);
        const int nh = GEOSGetNumInteriorRings_r(h, p);
        for (int j = 0; j < nh; j++)
            c.holes += count_big(loops(ring_coords(h, GEOSGetInteriorRingN_r(h, p, j))), min_box);
    }
    return c;
}

} // namespace cop_result

#endif
