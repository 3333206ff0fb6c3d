/*
 * dist_oracle_util.h -- GEOS as the oracle of the distance tests: shapes as
 * GEOS geometries (arcs cut into chords of at most 0.1 unit height), the
 * gap between their boundaries, which holds the other, and a harness that
 * runs a distance routine on random pairs in every mode and checks it.
 *
 * Pairs whose answer is fragile -- the oracle's verdict (boundaries meet,
 * which holds the other) changes when one shape moves by 2 units, or the
 * boundaries come within 1.5 units without meeting -- are left to the
 * worked cases.
 */
#ifndef DIST_ORACLE_UTIL_H
#define DIST_ORACLE_UTIL_H

#include <geos_c.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mat/query/mat_dist.h"
#include "mat/query/shape_test_util.h"

static const double k_oracle_sagitta = 0.1;

/* Strokes (LINE shapes of some width) are drawn by GEOS itself, as the
 * buffer of their axis with round or square ends, instead of from their
 * definition. */
inline bool g_lines_by_buffer = false;
/* Stroked arcs likewise: the buffer (round ends) of their axis cut into
 * chords, which needs no assumption about the stroke's inner side (a
 * stroke wider than its radius covers the centre). */
inline bool g_arcs_by_buffer = false;

struct Geos {
    GEOSContextHandle_t h;
    Geos() : h(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(h); }

    GEOSCoordSequence *seq(const Chain &c) const
    {
        return GEOSCoordSeq_copyFromBuffer_r(h, (const double *)c.data(), (unsigned)c.size(), 0, 0);
    }
};

/* A shape for the oracle: its boundary (a point or a line string) and, for
 * shapes with area, the polygon. */
struct GeoShape {
    const Geos *g = nullptr;
    GEOSGeometry *boundary = nullptr;
    GEOSGeometry *area = nullptr;
    dpt any = {0, 0}; /* a point of the boundary */

    GeoShape(const Geos &geos, const shape &sh) : g(&geos)
    {
        if (sh.type == MAT_SHAPE_POINT) {
            boundary = GEOSGeom_createPointFromXY_r(g->h, sh.s.point.x, sh.s.point.y);
            any = {(double)sh.s.point.x, (double)sh.s.point.y};
            return;
        }
        if (sh.type == MAT_SHAPE_LINE && g_lines_by_buffer && MAT_W_GET_R(sh.s.line.w) > 0) {
            buffer_line(sh.s.line);
            return;
        }
        if (sh.type == MAT_SHAPE_ARC && g_arcs_by_buffer && MAT_W_GET_R(sh.s.arc.w) > 0) {
            buffer_arc(sh.s.arc);
            return;
        }
        const std::vector<Chain> chains = boundary_chains(sh, k_oracle_sagitta);
        const Chain &c = chains[0];
        any = c[0];
        if (c.size() == 2 && c[0].x == c[1].x && c[0].y == c[1].y) {
            /* a segment of no length */
            boundary = GEOSGeom_createPointFromXY_r(g->h, c[0].x, c[0].y);
            return;
        }
        boundary = GEOSGeom_createLineString_r(g->h, g->seq(c));
        const bool closed = sh.type != MAT_SHAPE_SEG && sh.type != MAT_SHAPE_CURVE &&
                            !(sh.type == MAT_SHAPE_LINE && MAT_W_GET_R(sh.s.line.w) == 0);
        if (closed)
            area = GEOSGeom_createPolygon_r(g->h, GEOSGeom_createLinearRing_r(g->h, g->seq(c)), nullptr, 0);
    }
    /* The stroke as the buffer of its axis (64 segments to a quarter
     * circle, well under 0.1 unit from the true arcs). */
    void buffer_line(const mat_line &l)
    {
        const mat_seg &s = l.seg;
        GEOSGeometry *axis = nullptr;
        if (s.ps.x == s.pe.x && s.ps.y == s.pe.y) {
            axis = GEOSGeom_createPointFromXY_r(g->h, s.ps.x, s.ps.y);
        } else {
            const Chain c = {{(double)s.ps.x, (double)s.ps.y}, {(double)s.pe.x, (double)s.pe.y}};
            axis = GEOSGeom_createLineString_r(g->h, g->seq(c));
        }
        const int cap = MAT_W_GET_CAP(l.w) == MAT_CAP_SQUARE ? GEOSBUF_CAP_SQUARE : GEOSBUF_CAP_ROUND;
        buffer_axis(axis, MAT_W_GET_R(l.w), cap);
    }
    /* The stroked arc as the round-ended buffer of its axis (chords of at
     * most the oracle's sagitta; 32 segments to a quarter circle, within
     * 3e-4 r of the true arcs). */
    void buffer_arc(const mat_arc &ar)
    {
        const mat_curve c = {ar.ps, ar.pe, ar.pc, ar.flags};
        const double R = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
        const double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
        Chain ch;
        arc_chain(ch, c.pc.x, c.pc.y, R, a0, curve_sweep(c), k_oracle_sagitta);
        const double r = MAT_W_GET_R(ar.w);
        buffer_axis(GEOSGeom_createLineString_r(g->h, g->seq(ch)), r, GEOSBUF_CAP_ROUND, 32);
        /* a stroke at least as wide as its radius covers its centre and
         * holds no hole at all */
        if (r >= R)
            drop_specks(INFINITY);
    }
    /* Takes the axis geometry. */
    void buffer_axis(GEOSGeometry *axis, double r, int cap, int quadsegs = 64)
    {
        area = GEOSBufferWithStyle_r(g->h, axis, r, quadsegs, cap, GEOSBUF_JOIN_MITRE, 5.0);
        GEOSGeom_destroy_r(g->h, axis);
        drop_specks();
        boundary = GEOSBoundary_r(g->h, area);
        const GEOSCoordSequence *cs = GEOSGeom_getCoordSeq_r(g->h, GEOSGetExteriorRing_r(g->h, area));
        GEOSCoordSeq_getXY_r(g->h, cs, 0, &any.x, &any.y);
    }

    /* The buffer of an axis curling round within its own distance can
     * hold holes where its offset curves fold (from hundredths of a square
     * unit to dozens); no stroke has them.  Drops the holes below
     * min_area. */
    void drop_specks(double min_area = 1.0)
    {
        if (GEOSGeomTypeId_r(g->h, area) != GEOS_POLYGON)
            return;
        const int holes = GEOSGetNumInteriorRings_r(g->h, area);
        std::vector<GEOSGeometry *> kept;
        for (int i = 0; i < holes; i++) {
            GEOSGeometry *ring = GEOSGeom_clone_r(g->h, GEOSGetInteriorRingN_r(g->h, area, i));
            GEOSGeometry *alone = GEOSGeom_createPolygon_r(g->h, GEOSGeom_clone_r(g->h, ring), nullptr, 0);
            double a = 0;
            GEOSArea_r(g->h, alone, &a);
            GEOSGeom_destroy_r(g->h, alone);
            if (a >= min_area)
                kept.push_back(ring);
            else
                GEOSGeom_destroy_r(g->h, ring);
        }
        if ((int)kept.size() == holes)
            return;
        GEOSGeometry *shell = GEOSGeom_clone_r(g->h, GEOSGetExteriorRing_r(g->h, area));
        GEOSGeom_destroy_r(g->h, area);
        area = GEOSGeom_createPolygon_r(g->h, shell, kept.data(), (unsigned)kept.size());
        if (boundary) {
            GEOSGeom_destroy_r(g->h, boundary);
            boundary = GEOSBoundary_r(g->h, area);
        }
    }

    ~GeoShape()
    {
        if (boundary)
            GEOSGeom_destroy_r(g->h, boundary);
        if (area)
            GEOSGeom_destroy_r(g->h, area);
    }
    GeoShape(const GeoShape &) = delete;
    GeoShape &operator=(const GeoShape &) = delete;

    double dist_to(double x, double y) const
    {
        GEOSGeometry *p = GEOSGeom_createPointFromXY_r(g->h, x, y);
        double d = INFINITY;
        GEOSDistanceIndexed_r(g->h, p, boundary, &d);
        GEOSGeom_destroy_r(g->h, p);
        return d;
    }

    /* 1 when the point lies inside the area, 0 outside, -1 without area */
    int holds(dpt p) const
    {
        if (!area)
            return -1;
        GEOSGeometry *q = GEOSGeom_createPointFromXY_r(g->h, p.x, p.y);
        char in = GEOSWithin_r(g->h, q, area);
        GEOSGeom_destroy_r(g->h, q);
        return in == 1;
    }
};

/* The oracle's verdict on a pair. */
struct Truth {
    double gap;  /* between the boundaries */
    bool meet;   /* the boundaries meet */
    int inclusion; /* 1 the first inside the second, -1 the reverse */
    bool operator==(const Truth &o) const { return meet == o.meet && inclusion == o.inclusion; }
};

inline Truth oracle(const GeoShape &a, const GeoShape &b)
{
    Truth t = {INFINITY, false, 0};
    GEOSDistanceIndexed_r(a.g->h, a.boundary, b.boundary, &t.gap);
    t.meet = t.gap == 0.0;
    if (!t.meet) {
        /* without contact one holds the other as one of its points */
        if (b.holds(a.any) == 1)
            t.inclusion = 1;
        else if (a.holds(b.any) == 1)
            t.inclusion = -1;
    }
    return t;
}

inline void shift_shape(shape &sh, int dx, int dy)
{
    auto mv = [&](point &p) {
        p.x += dx;
        p.y += dy;
    };
    switch (sh.type) {
    case MAT_SHAPE_POINT:
        mv(sh.s.point);
        break;
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_LINE:
        mv(sh.s.seg.ps);
        mv(sh.s.seg.pe);
        break;
    case MAT_SHAPE_CURVE:
    case MAT_SHAPE_ARC:
        mv(sh.s.curve.ps);
        mv(sh.s.curve.pe);
        mv(sh.s.curve.pc);
        break;
    case MAT_SHAPE_CIRCLE:
    case MAT_SHAPE_SQUARE:
        mv(sh.s.circle.pc);
        break;
    case MAT_SHAPE_RECT:
        mv(sh.s.rect.pll);
        break;
    default:
        break;
    }
}

/* The verdict changes when the second shape moves by 2 units, or the
 * boundaries pass within 1.5 units of each other without meeting. */
inline bool fragile(const Geos &g, const shape &a, const shape &b, const Truth &t)
{
    if (!t.meet && t.gap < 1.5)
        return true;
    const int moves[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
    GeoShape ga(g, a);
    for (auto &m : moves) {
        shape moved = b;
        shift_shape(moved, m[0], m[1]);
        GeoShape gb(g, moved);
        if (!(oracle(ga, gb) == t))
            return true;
    }
    return false;
}

/* What a routine answers, in the order of the shapes in its name. */
struct Answer {
    int status = -1;
    point p1 = {0, 0}, p2 = {0, 0};
    int dist = 0, intersect = 0, inclusion = 0;
    bool operator==(const Answer &o) const
    {
        return status == o.status && p1.x == o.p1.x && p1.y == o.p1.y && p2.x == o.p2.x && p2.y == o.p2.y &&
               dist == o.dist && intersect == o.intersect && inclusion == o.inclusion;
    }
};

inline std::string shape_text(const shape &sh)
{
    char buf[200];
    const int *w = (const int *)&sh.s;
    snprintf(buf, sizeof buf, "[%d: %d %d %d %d %d %d %d %d]", sh.type, w[0], w[1], w[2], w[3], w[4], w[5], w[6],
             w[7]);
    return buf;
}

/* How a routine is checked. */
struct Routine {
    const char *name;
    std::function<shape()> make_a, make_b;
    std::function<Answer(const shape &, const shape &, int mode)> call;
    bool modes = true;          /* takes dist_mode */
    bool has_intersect = true;  /* answers intersect */
    bool has_inclusion = true;  /* answers inclusion */
    bool p1_out = true;         /* answers a nearest point on the first shape */
    bool arcs = false;          /* arcs involved: 2 units of slack */
    double dist_tol = 0;        /* when set: the slack of dist (else by arcs) */
    double point_tol = 0;       /* when set: the slack of the nearest points */
    int int_only = 0;           /* 0 none; 1 intersect as FULL's; 2 intersect when FULL's dist <= 0 */
};

struct Tally {
    int checked = 0, fragile = 0, meet = 0, inside = 0, apart = 0;
};

/* Checks one pair in every mode; false with a message on the first fault
 * (fragile pairs excepted). */
inline bool check_pair(const Geos &g, const Routine &r, const shape &a, const shape &b, Tally &tally,
                       std::string &why)
{
    const Answer full = r.call(a, b, DIST_MODE_FULL);
    if (full.status != 0) {
        why = "status " + std::to_string(full.status);
        return false;
    }
    GeoShape ga(g, a), gb(g, b);
    const Truth t = oracle(ga, gb);
    /* Integer feet and points: a distance measured to a rounded foot is
     * off by up to 0.71 + 0.5 units, a point offset from a rounded foot by
     * up to 1.42; an arc's radius is cut to a whole unit. */
    const double tol = r.dist_tol > 0 ? r.dist_tol : (r.arcs ? 2.25 : 1.25), point_tol = r.point_tol > 0 ? r.point_tol : (r.arcs ? 2.5 : 1.5);
    std::string fault;
    auto expect = [&](bool ok, const std::string &what) {
        if (!ok && fault.empty())
            fault = what;
    };
    if (t.meet) {
        expect(full.dist == 0, "dist " + std::to_string(full.dist) + " where the boundaries meet");
        if (r.has_intersect)
            expect(full.intersect == 1, "no intersect where the boundaries meet");
    } else {
        expect(fabs(fabs((double)full.dist) - t.gap) <= tol,
               "dist " + std::to_string(full.dist) + " against a gap of " + std::to_string(t.gap));
        if (r.has_intersect)
            expect(full.intersect == 0, "intersect without contact");
        if (r.has_inclusion)
            expect(full.inclusion == t.inclusion, "inclusion " + std::to_string(full.inclusion) + " against " +
                                                      std::to_string(t.inclusion));
        expect(t.inclusion != 0 ? full.dist <= 0 : full.dist >= 0, "sign of dist");
    }
    if (r.p1_out)
        expect(ga.dist_to(full.p1.x, full.p1.y) <= point_tol, "first point off its shape");
    expect(gb.dist_to(full.p2.x, full.p2.y) <= point_tol, "second point off its shape");
    if (r.modes) {
        /* Without the crossing test, shapes that do not touch measure as in
         * full; crossing ones are left to the routines' own rules. */
        if (!t.meet) {
            const Answer non = r.call(a, b, DIST_MODE_NON_INT);
            expect(non == full, "NON_INT differs from FULL without contact");
        }
        if (r.int_only) {
            const Answer io = r.call(a, b, DIST_MODE_INT_ONLY);
            expect(io.status == 0, "INT_ONLY status");
            const bool want = r.int_only == 1 ? full.intersect == 1 : full.dist <= 0;
            expect(io.intersect == (want ? 1 : 0), "INT_ONLY answers " + std::to_string(io.intersect));
        }
    }
    if (!fault.empty()) {
        if (fragile(g, a, b, t)) {
            tally.fragile++;
            return true;
        }
        char buf[160];
        snprintf(buf, sizeof buf, " (oracle gap %.3f meet %d inclusion %d; ours dist %d int %d inc %d p1 %d,%d p2 %d,%d)",
                 t.gap, t.meet, t.inclusion, full.dist, full.intersect, full.inclusion, full.p1.x, full.p1.y,
                 full.p2.x, full.p2.y);
        why = fault + buf + " " + shape_text(a) + " " + shape_text(b);
        return false;
    }
    tally.checked++;
    if (t.meet)
        tally.meet++;
    else if (t.inclusion)
        tally.inside++;
    else
        tally.apart++;
    return true;
}

#endif
