/*
 * offset_margin_check.h -- what an offset near the feature size must give,
 * measured against GEOS on the same integer polygon (arcs densified):
 * status 0 without ERROR or INTERNAL records, rings that do not cross
 * themselves, no outline point nearer the input than |d| - 2 away from the
 * corner (mitre) zones, a grow holding the round buffer by d - 2, a shrink
 * inside the input and holding the erosion by |d| + 3 away from the
 * corner zones.  OFFSET_STRICT=1 keeps a corner zone only where the
 * engine may clip a mitre (off_zones).
 */
#ifndef TESTS_OFFSET_MARGIN_CHECK_H
#define TESTS_OFFSET_MARGIN_CHECK_H

#include <math.h>

#include <string>
#include <vector>

#include "../../support/log_recorder.h"
#include "mat/boolean/mat_vec.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/boolean/vec_offset_util.h"
#include "mat/contour/mat_cont_edit.h"

/* How an offset is reached. */
enum OffEntry { OFF_ISLAND, OFF_POLY, OFF_ENLARGE };

/* One case: the polygon as the engine sees it (an island clockwise, a
 * hole counter-clockwise) and the engine's signed distance (positive moves
 * every edge to its left: an island grows, a hole shrinks). */
struct OffCase {
    std::vector<OffEdge> edges;
    bool hole = false;
    double d = 0;
    OffEntry entry = OFF_ISLAND;
};

/* The same boundary run the other way: an arc keeps its centre and turns
 * the other way. */
inline std::vector<OffEdge> off_reversed(const std::vector<OffEdge> &e)
{
    const size_t n = e.size();
    std::vector<OffEdge> r(n);
    for (size_t i = 0; i < n; i++) {
        /* edge i runs e[i].p -> e[i+1].p; reversed it runs e[i+1].p -> e[i].p */
        const OffEdge &src = e[n - 1 - i];
        r[i].p = e[(2 * n - i) % n].p;
        r[i].arc = src.arc;
        r[i].c = src.c;
        r[i].cw = !src.cw;
    }
    return r;
}

inline std::vector<OffEdge> off_moved(std::vector<OffEdge> e, int dx, int dy)
{
    for (OffEdge &x : e) {
        x.p.x += dx;
        x.p.y += dy;
        x.c.x += dx;
        x.c.y += dy;
    }
    return e;
}

/* The corner length of the engine's pre-check: sqrt(8)|d|, raised by the
 * segment corners turning by 0.175 .. 3.11 radians to 1/tan(theta/2)|d|. */
inline double off_mitre_len(const std::vector<OffEdge> &e, double d)
{
    double q = sqrt(8.0);
    const size_t n = e.size();
    for (size_t i = 0; i < n; i++) {
        const OffEdge &a = e[i], &b = e[(i + 1) % n];
        if (a.arc || b.arc)
            continue;
        const point p0 = a.p, p1 = b.p, p2 = e[(i + 2) % n].p;
        const double ax = (double)p1.x - p0.x, ay = (double)p1.y - p0.y;
        const double bx = (double)p2.x - p1.x, by = (double)p2.y - p1.y;
        /* The pre-check's sine: b's direction crossed with a's. */
        double th = atan2(bx * ay - by * ax, -(ax * bx + ay * by));
        if (th < 0)
            th += 2 * M_PI;
        if (d < 0)
            th = 2 * M_PI - th;
        if (th >= 0.175 && th < 3.1101767270538954)
            q = std::max(q, 1.0 / tan(th / 2));
    }
    return q * fabs(d);
}

/* The direction in which edge i of e leaves its start (at_end false) or
 * reaches its end (at_end true): an arc's tangent there. */
inline dpt off_tangent(const std::vector<OffEdge> &e, size_t i, bool at_end)
{
    const OffEdge &a = e[i];
    const point p = at_end ? e[(i + 1) % e.size()].p : a.p;
    if (!a.arc)
        return {(double)e[(i + 1) % e.size()].p.x - a.p.x, (double)e[(i + 1) % e.size()].p.y - a.p.y};
    const double rx = (double)p.x - a.c.x, ry = (double)p.y - a.c.y;
    return a.cw ? dpt{ry, -rx} : dpt{-ry, rx};
}

/* OFFSET_STRICT=1: a corner zone only where the engine may draw a clipped
 * mitre, each of the same radius: around a vertex where the two offsets
 * part (the boundary turns away from the side the offset moves to), and
 * around both ends of an arc whose offset vanishes, turns inside out or
 * is cut into chords (the offset moves towards its centre and its radius
 * falls to the engine's tolerance tol, round(|d| / 2) within 10 .. 100,
 * or to tol^2 / 16).  At a closing corner the two offsets cross and no
 * point of the result may come nearer the input than |d|.  A zone's
 * radius of -1 marks none. */
inline bool off_strict_zones()
{
    const char *s = getenv("OFFSET_STRICT");
    return s && atoi(s) == 1;
}

inline std::vector<double> off_zones(const std::vector<OffEdge> &e, double d, double radius, bool strict)
{
    const size_t n = e.size();
    if (!strict)
        return std::vector<double>(n, radius);
    std::vector<double> zone(n, -1);
    const double tol = std::min(100.0, std::max(10.0, round(fabs(d) / 2)));
    for (size_t i = 0; i < n; i++) {
        /* Vertex i joins edge i - 1 to edge i; d > 0 moves to the left. */
        const dpt a = off_tangent(e, (i + n - 1) % n, true), b = off_tangent(e, i, false);
        const double cross = a.x * b.y - a.y * b.x, dot = a.x * b.x + a.y * b.y;
        /* At a tip whose tangents turn back within 1.8 degrees of a half
         * turn beside an arc, the arc's bend, not the tangents, tells
         * which way the boundary parts: such a tip counts both ways. */
        const bool needle = (e[(i + n - 1) % n].arc || e[i].arc) && dot < 0 && fabs(cross) <= -dot * tan(M_PI / 100);
        if (cross * d < 0 || needle)
            zone[i] = radius;
        if (!e[i].arc)
            continue;
        const double R = hypot((double)e[i].p.x - e[i].c.x, (double)e[i].p.y - e[i].c.y);
        /* A counter-clockwise arc has its centre on its left.  A piece of
         * an offset arc shorter than tol is drawn as its chord, which lies
         * up to tol^2 / (8 R') inside the offset circle: beyond the
         * margin's 2 units where R' < tol^2 / 16. */
        if ((d > 0) == !e[i].cw && R - fabs(d) <= std::max(tol + 1, tol * tol / 16))
            zone[i] = zone[(i + 1) % n] = radius;
    }
    return zone;
}

/* The arc record of a curved edge, for its sweep. */
inline mat_curve edge_curve(const Edge &e)
{
    mat_curve c{};
    c.ps = e.ps;
    c.pe = e.pe;
    c.pc = e.pc;
    MAT_CURVE_SET_CW(c.flags, e.cw);
    return c;
}

/* The point s/k of the way along the edge e (along its arc for a curve). */
inline void edge_point(const Edge &e, int s, int k, double *x, double *y)
{
    if (e.type == MAT_CONT_TYPE_CURVE) {
        const mat_curve cv = edge_curve(e);
        const double a0 = atan2((double)e.ps.y - e.pc.y, (double)e.ps.x - e.pc.x);
        const double R = hypot((double)e.ps.x - e.pc.x, (double)e.ps.y - e.pc.y);
        const double a = a0 + arc_sweep(cv) * s / k;
        *x = e.pc.x + R * cos(a);
        *y = e.pc.y + R * sin(a);
    } else {
        *x = e.ps.x + ((double)e.pe.x - e.ps.x) * s / k;
        *y = e.ps.y + ((double)e.pe.y - e.ps.y) * s / k;
    }
}

/* Distance from (x, y) to the boundary of the polygon. */
inline double off_dist_to(const mat_cont_struc *poly, double x, double y)
{
    long double best = 1e300;
    for (const Edge &e : edges_of(poly)) {
        long double v;
        if (e.type == MAT_CONT_TYPE_CURVE) {
            const mat_curve c = edge_curve(e);
            const long double R = hypotl((long double)e.ps.x - e.pc.x, (long double)e.ps.y - e.pc.y);
            v = dist_to_arc(x, y, e.pc.x, e.pc.y, R, atan2l((long double)e.ps.y - e.pc.y, (long double)e.ps.x - e.pc.x),
                            arc_sweep(c));
        } else
            v = dist_to_seg(x, y, e.ps.x, e.ps.y, e.pe.x, e.pe.y);
        best = std::min(best, v);
    }
    return (double)best;
}

/* Distance from (x, y) to the boundary of the polygon for the strict
 * margin test: an arc whose integer ends lie at radii Rs and Re from its
 * centre is offset from Rs to R', its end scaled by R' / Rs, so the
 * offset's end may lie |Rs - Re| R' / Rs off the offset circle; that much
 * is given back beside an arc. */
inline double off_dist_strict(const mat_cont_struc *poly, double d, double x, double y)
{
    double best = 1e300;
    for (const Edge &e : edges_of(poly)) {
        if (e.type != MAT_CONT_TYPE_CURVE) {
            best = std::min(best, (double)dist_to_seg(x, y, e.ps.x, e.ps.y, e.pe.x, e.pe.y));
            continue;
        }
        const double Rs = hypot((double)e.ps.x - e.pc.x, (double)e.ps.y - e.pc.y);
        const double Re = hypot((double)e.pe.x - e.pc.x, (double)e.pe.y - e.pc.y);
        /* A clockwise arc has its centre on its right; d > 0 moves left. */
        const double Rn = (d > 0) == !e.cw ? fabs(Rs - fabs(d)) : Rs + fabs(d);
        const double v = dist_to_arc(x, y, e.pc.x, e.pc.y, Rs, atan2((double)e.ps.y - e.pc.y, (double)e.ps.x - e.pc.x),
                                     arc_sweep(edge_curve(e)));
        best = std::min(best, v + fabs(Rs - Re) * Rn / Rs);
    }
    return best;
}

struct OffVerdict {
    int status = 0;
    double mitre = 0; /* the corner length of the pre-check */
    std::vector<std::string> faults;
    bool ok() const { return faults.empty(); }
    std::string text() const
    {
        std::string s = "status " + std::to_string(status) + " L " + std::to_string(mitre);
        for (const std::string &f : faults)
            s += "; " + f;
        return s;
    }
};

/* The points of every ring of g, each edge cut into pieces of at most
 * `step`. */
inline void ring_points(GEOSContextHandle_t h, const GEOSGeometry *g, double step, std::vector<dpt> &out)
{
    const int type = GEOSGeomTypeId_r(h, g);
    if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
        for (int i = 0; i < GEOSGetNumGeometries_r(h, g); i++)
            ring_points(h, GEOSGetGeometryN_r(h, g, i), step, out);
        return;
    }
    if (type != GEOS_POLYGON)
        return;
    std::vector<const GEOSGeometry *> rings = {GEOSGetExteriorRing_r(h, g)};
    for (int i = 0; i < GEOSGetNumInteriorRings_r(h, g); i++)
        rings.push_back(GEOSGetInteriorRingN_r(h, g, i));
    for (const GEOSGeometry *r : rings) {
        const GEOSCoordSequence *cs = GEOSGeom_getCoordSeq_r(h, r);
        unsigned n = 0;
        GEOSCoordSeq_getSize_r(h, cs, &n);
        double px = 0, py = 0;
        for (unsigned k = 0; k < n; k++) {
            double x = 0, y = 0;
            GEOSCoordSeq_getXY_r(h, cs, k, &x, &y);
            if (k > 0) {
                const int m = (int)std::min(1000.0, ceil(hypot(x - px, y - py) / step));
                for (int q = 1; q < m; q++)
                    out.push_back({px + (x - px) * q / m, py + (y - py) * q / m});
            }
            out.push_back({x, y});
            px = x;
            py = y;
        }
    }
}

/* How far the region `part` reaches from `from`: the largest distance of
 * the points of its boundary (cut into pieces of a thousandth of its size)
 * from that region; 0 for an empty part. */
inline double depth_of(GEOSContextHandle_t h, const GEOSGeometry *part, const GEOSGeometry *from,
                       dpt *at = nullptr, const GEOSGeometry *near = nullptr, double reach = 0)
{
    if (!part || GEOSisEmpty_r(h, part) == 1)
        return 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    GEOSGeom_getXMin_r(h, part, &xmin);
    GEOSGeom_getYMin_r(h, part, &ymin);
    GEOSGeom_getXMax_r(h, part, &xmax);
    GEOSGeom_getYMax_r(h, part, &ymax);
    std::vector<dpt> pts;
    ring_points(h, part, std::max(1.0, std::max(xmax - xmin, ymax - ymin) / 1000), pts);
    const GEOSPreparedGeometry *pf = GEOSPrepare_r(h, from);
    /* Only points the part holds: an overlay of finely densified arcs may
     * leave a stray ring vertex (a few in a thousand cases). */
    const GEOSPreparedGeometry *pp = GEOSPrepare_r(h, part);
    /* With `near`, only points within `reach` of it: GEOS's buffer of a
     * large polygon by a large distance now and then covers points far
     * beyond the distance (tens of thousands of units at d of 26,000 to
     * 50,000), which no round buffer holds. */
    const GEOSPreparedGeometry *pn = near ? GEOSPrepare_r(h, near) : nullptr;
    double worst = 0;
    for (const dpt &p : pts) {
        GEOSGeometry *q = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
        double dist = 0, reach_of = 0;
        const bool reached = !pn || (GEOSPreparedDistance_r(h, pn, q, &reach_of) == 1 && reach_of <= reach);
        if (reached && GEOSPreparedCovers_r(h, pp, q) == 1 && GEOSPreparedDistance_r(h, pf, q, &dist) == 1 &&
            dist > worst) {
            worst = dist;
            if (at)
                *at = p;
        }
        GEOSGeom_destroy_r(h, q);
    }
    GEOSPreparedGeom_destroy_r(h, pf);
    GEOSPreparedGeom_destroy_r(h, pp);
    if (pn)
        GEOSPreparedGeom_destroy_r(h, pn);
    return worst;
}

inline double geos_dist(GEOSContextHandle_t h, const GEOSGeometry *g, dpt p)
{
    GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
    double d = -1;
    GEOSDistance_r(h, g, pt, &d);
    GEOSGeom_destroy_r(h, pt);
    return d;
}

inline bool geos_covers(GEOSContextHandle_t h, const GEOSGeometry *g, dpt p)
{
    GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
    const bool r = GEOSCovers_r(h, g, pt) == 1;
    GEOSGeom_destroy_r(h, pt);
    return r;
}

/* Runs the case through its entry and measures the result. */
inline OffVerdict off_check(const OffCase &c)
{
    OffVerdict v;
    mat_cont_struc *poly = off_poly(c.edges);
    if (!poly) {
        v.faults.push_back("polygon not built");
        return v;
    }
    log_recorder::install();
    log_recorder::clear();
    mat_cont_struc *out = nullptr;
    if (c.entry == OFF_ISLAND)
        v.status = mat__vec_offset_island(poly, c.d, &out);
    else if (c.entry == OFF_POLY)
        v.status = mat__vec_offset_poly(poly, c.d, 0, &out);
    else {
        /* A free-standing polygon is enlarged as an island. */
        mat_cont_struc *cont = nullptr;
        char ok = 0;
        v.status = mat__cont_dup(poly, &cont);
        if (v.status == 0)
            v.status = mat__cont_enlarge(&cont, (int)c.d, &ok);
        if (v.status == 0 && ok)
            out = cont;
        else if (cont)
            mat__cont_free(cont);
    }
    if (v.status != 0)
        v.faults.push_back("failed");
    if (getenv("OFFSET_DUMP"))
        printf("entry %d d %.0f status %d out %p\n", (int)c.entry, c.d, v.status, (void *)out);
    if (getenv("OFFSET_DUMP") && out) {
        for (const mat_cont_struc *q : polys_of(out)) {
            printf("ring isl %d:", (int)MAT_POLY_GET_ISLAND(q));
            for (const Edge &e : edges_of(q)) {
                if (e.type == MAT_CONT_TYPE_CURVE)
                    printf(" arc(%d,%d c %d,%d %s)", e.ps.x, e.ps.y, e.pc.x, e.pc.y, e.cw ? "cw" : "ccw");
                else
                    printf(" (%d,%d)", e.ps.x, e.ps.y);
            }
            printf("\n");
        }
    }
    if (log_recorder::count_type("ERROR") || log_recorder::count_type("INTERNAL")) {
        std::string s = "error records:";
        for (const std::string &k : log_recorder::checks())
            s += " " + k;
        v.faults.push_back(s);
    }
    const double ad = fabs(c.d);
    const bool grow = c.hole ? c.d < 0 : c.d > 0;
    OffGeos geos;
    GEOSContextHandle_t h = geos.h;
    auto gone = [&](GEOSGeometry *g) {
        if (g)
            GEOSGeom_destroy_r(h, g);
    };
    /* Rings valid one by one. */
    std::vector<const mat_cont_struc *> rings = out ? polys_of(out) : std::vector<const mat_cont_struc *>();
    bool rings_valid = true;
    for (const mat_cont_struc *q : rings) {
        GEOSGeometry *r = GEOSGeom_createPolygon_r(h, geos.ring(densify_sagitta(q, 0.1)), nullptr, 0);
        rings_valid = rings_valid && GEOSisValid_r(h, r) == 1;
        gone(r);
    }
    if (!rings_valid)
        v.faults.push_back("ring crosses itself");
    /* The margin, away from the corner zones. */
    /* The corner zones around every input vertex (in the strict mode
     * around some): a clipped mitre runs on by the corner length L of the
     * pre-check beyond the ends of the two offset edges, which lie |d|
     * from the vertex; the strict mode also names the worst point. */
    const double L = off_mitre_len(c.edges, c.d);
    v.mitre = L;
    const bool strict = off_strict_zones();
    const std::vector<double> zone = off_zones(c.edges, c.d, hypot(L, ad) + 2, strict);
    double worst = 0;
    dpt worst_at = {0, 0};
    for (const mat_cont_struc *q : rings) {
        for (const Edge &e : edges_of(q)) {
            const int k = 24;
            for (int s = 0; s <= k; s++) {
                double x, y;
                edge_point(e, s, k, &x, &y);
                bool in_zone = false, near_vertex = false;
                for (size_t iv = 0; iv < c.edges.size(); iv++) {
                    const double r = hypot(x - c.edges[iv].p.x, y - c.edges[iv].p.y);
                    in_zone = in_zone || r <= zone[iv];
                    near_vertex = near_vertex || r <= hypot(L, ad) + 2;
                }
                if (in_zone)
                    continue;
                /* Only where the default mode's zones would hold the point
                 * is an arc's slack given back: elsewhere both modes
                 * measure alike. */
                const double dist =
                    strict && near_vertex ? off_dist_strict(poly, c.d, x, y) : off_dist_to(poly, x, y);
                if (ad - dist > worst)
                    worst_at = {x, y};
                worst = std::max(worst, ad - dist);
            }
        }
    }
    if (worst > 2)
        v.faults.push_back("margin cut by " + std::to_string(worst) +
                           (strict ? " at " + std::to_string(worst_at.x) + "," + std::to_string(worst_at.y) : ""));
    /* Areas: the region the offset polygon encloses, before and after. */
    /* The buffers magnify the sagitta of an arc's chords by R' / R: an
     * arc far smaller than |d| whose offset moves away from its centre
     * (R' up to 18 R in the sample) is cut finer, or its erosion, 8 units
     * too deep, shows as lost material where the strict mode leaves no
     * zone. */
    GEOSGeometry *in = geos.area(poly, strict ? 0.05 : 0.5, c.hole);
    /* An arc ending in a needle tip with a side, densified, may cross the
     * side by a fraction of a unit: the buffers of such an invalid ring
     * run wild near the tip, which only a corner zone there hid. */
    if (strict && GEOSisValid_r(h, in) != 1) {
        GEOSGeometry *fixed = GEOSMakeValid_r(h, in);
        if (fixed) {
            gone(in);
            in = fixed;
        }
    }
    /* A crossing ring (reported above) leaves no area to measure. */
    GEOSGeometry *got = rings_valid ? geos.area(out, 0.1, c.hole) : nullptr;
    if (rings_valid && (!got || GEOSisValid_r(h, got) != 1)) {
        v.faults.push_back("result is no valid area");
        if (got)
            gone(got);
        got = GEOSGeom_createEmptyPolygon_r(h);
    }
    if (!got) {
        gone(in);
        if (out)
            mat__cont_free(out);
        mat__cont_free(poly);
        return v;
    }
    GEOSGeometry *got_wide = GEOSBuffer_r(h, got, 0.5, 8);
    if (getenv("OFFSET_DUMP"))
        printf("areas: in %.0f got %.0f valid %d %d\n", geos.area_of(in), geos.area_of(got), GEOSisValid_r(h, in), GEOSisValid_r(h, got));
    if (grow) {
        GEOSGeometry *want = GEOSBuffer_r(h, in, ad - 2, 16);
        GEOSGeometry *lost = GEOSDifference_r(h, want, got_wide);
        dpt at = {0, 0};
        const double a = depth_of(h, lost, got, &at, in, ad - 1);
        if (a > 1)
            v.faults.push_back("lost material, depth " + std::to_string(a) + " at " + std::to_string(at.x) + "," +
                               std::to_string(at.y) + " (" + std::to_string(off_dist_to(poly, at.x, at.y)) +
                               " from the input" + (geos_covers(h, in, at) ? ", inside it" : "") +
                               (geos_covers(h, want, at) ? ", in want" : "") + " geos dist " + std::to_string(geos_dist(h, in, at)) + (geos_covers(h, lost, at) ? ", in lost)" : ")"));
        gone(want);
        gone(lost);
    } else {
        GEOSGeometry *in_wide = GEOSBuffer_r(h, in, 1, 8);
        GEOSGeometry *outside = GEOSDifference_r(h, got, in_wide);
        dpt at = {0, 0};
        const double a = depth_of(h, outside, in, &at);
        if (a > 1)
            v.faults.push_back("result outside the input, depth " + std::to_string(a) + " at " +
                               std::to_string(at.x) + "," + std::to_string(at.y));
        gone(in_wide);
        gone(outside);
        GEOSGeometry *want = GEOSBuffer_r(h, in, -(ad + 3), 16);
        GEOSGeometry *lost = GEOSDifference_r(h, want, got_wide);
        for (size_t iv = 0; iv < c.edges.size(); iv++) {
            if (zone[iv] < 0)
                continue;
            GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, c.edges[iv].p.x, c.edges[iv].p.y);
            /* GEOS's disc is a polygon whose corners lie on the circle:
             * drawn about a circle a little larger, it holds the whole
             * zone (the inscribed one fell short of it by up to 0.12 %
             * of its radius, 14 units at 11,600). */
            GEOSGeometry *disc = GEOSBuffer_r(h, pt, zone[iv] / cos(M_PI / 128), 32);
            GEOSGeometry *rest = GEOSDifference_r(h, lost, disc);
            gone(pt);
            gone(disc);
            gone(lost);
            lost = rest;
        }
        at = {0, 0};
        const double b = depth_of(h, lost, got, &at);
        if (b > 1)
            v.faults.push_back("lost material, depth " + std::to_string(b) + " at " + std::to_string(at.x) + "," +
                               std::to_string(at.y));
        gone(want);
        gone(lost);
    }
    gone(in);
    gone(got);
    gone(got_wide);
    if (out)
        mat__cont_free(out);
    mat__cont_free(poly);
    return v;
}

#endif
