/*
 * poly_test_util.h -- helpers of the polygon tests: building polygons
 * through the public calls, an independent area oracle (densified arcs with
 * Richardson extrapolation) and sampling of boundaries.
 */
#ifndef POLY_TEST_UTIL_H
#define POLY_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <vector>

#include "mat/shape/mat_poly.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

struct PEdge {
    point p;            /* start */
    bool arc = false;
    point c = {0, 0};   /* centre */
    bool cw = false;
};

inline mat_cont_struc make_rec(const PEdge &e)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, e.arc ? MAT_CONT_TYPE_CURVE : MAT_CONT_TYPE_SEG);
    r.e.seg.ps = e.p;
    r.e.seg.pe = e.p;
    if (e.arc) {
        r.e.curve.pc = e.c;
        MAT_CURVE_SET_CW(r.e.curve.flags, e.cw);
    }
    return r;
}

/* Builds and closes a polygon one edge at a time; null on failure. */
inline mat_cont_struc *build_poly(const std::vector<PEdge> &edges, bool one_at_a_time = true)
{
    mat_cont_struc *p = nullptr;
    if (mat__poly_create(2, &p) != 0)
        return nullptr;
    std::vector<mat_cont_struc> recs;
    for (const PEdge &e : edges)
        recs.push_back(make_rec(e));
    int st = 0;
    if (one_at_a_time) {
        for (auto &r : recs)
            if ((st = mat__poly_add_edges(&p, &r, 1)) != 0)
                break;
    } else {
        st = mat__poly_add_edges(&p, recs.data(), (int)recs.size());
    }
    if (st == 0)
        st = mat__poly_close(p);
    if (st != 0) {
        mat__poly_free(p);
        return nullptr;
    }
    return p;
}

inline mat_cont_struc *build_pts(const std::vector<point> &pts)
{
    std::vector<PEdge> e;
    for (const point &q : pts) {
        PEdge x;
        x.p = q;
        e.push_back(x);
    }
    return build_poly(e);
}

/* Sweep of an arc record from ps to pe in its direction, radians, signed
 * counter-clockwise positive; a closed arc is a full turn. */
inline double arc_sweep(const mat_curve &c)
{
    double as = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    double ae = atan2((double)c.pe.y - c.pc.y, (double)c.pe.x - c.pc.x);
    bool cw = MAT_CURVE_GET_CW(c.flags);
    if (c.ps.x == c.pe.x && c.ps.y == c.pe.y)
        return cw ? -2 * M_PI : 2 * M_PI;
    double s = ae - as;
    if (cw) {
        while (s >= 0)
            s -= 2 * M_PI;
    } else {
        while (s <= 0)
            s += 2 * M_PI;
    }
    return s;
}

/* Points along the boundary, n per arc (radius interpolated between the two
 * ends so the chain is closed exactly). */
inline std::vector<dpt> densify(const mat_cont_struc *poly, int n)
{
    std::vector<dpt> out;
    for (int i = 0; i < poly->e.poly.nedge; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        out.push_back({(double)e->e.seg.ps.x, (double)e->e.seg.ps.y});
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
            continue;
        const mat_curve &c = e->e.curve;
        double as = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
        double rs = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
        double re = hypot((double)c.pe.x - c.pc.x, (double)c.pe.y - c.pc.y);
        double s = arc_sweep(c);
        for (int k = 1; k < n; k++) {
            double t = (double)k / n;
            double r = rs + t * (re - rs);
            out.push_back({c.pc.x + r * cos(as + t * s), c.pc.y + r * sin(as + t * s)});
        }
    }
    return out;
}

/* Signed area of a closed point chain, clockwise (y up) positive. */
inline double chain_area(const std::vector<dpt> &pts)
{
    long double sum = 0;
    size_t n = pts.size();
    for (size_t i = 0; i < n; i++) {
        const dpt &a = pts[i], &b = pts[(i + 1) % n];
        sum += (long double)a.x * b.y - (long double)b.x * a.y;
    }
    return (double)(-sum / 2);
}

/* Area oracle: densified at n and 2n points per arc, Richardson-extrapolated
 * (the chord error falls as 1/n^2). */
inline double oracle_area(const mat_cont_struc *poly, int n = 512)
{
    double a1 = chain_area(densify(poly, n));
    double a2 = chain_area(densify(poly, 2 * n));
    return a2 + (a2 - a1) / 3.0;
}

/* A copy of a polygon in a block of its own. */
inline mat_cont_struc *dup_poly(const mat_cont_struc *p)
{
    int n = p->e.poly.nedge + 2;
    mat_cont_struc *q = nullptr;
    if (mat__poly_create(n, &q) != 0)
        return nullptr;
    memcpy(q, p, (size_t)n * sizeof(mat_cont_struc));
    q->e.poly.nalloc = n;
    return q;
}

inline int live_blocks_now() { return live_blocks(); }

/* ---- distances between boundaries ---- */

/* Distance from a point to the polygon's boundary (densified arcs). */
inline double dist_to_boundary(const std::vector<dpt> &chain, dpt q)
{
    double best = INFINITY;
    size_t n = chain.size();
    for (size_t i = 0; i < n; i++) {
        dpt a = chain[i], b = chain[(i + 1) % n];
        double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0.0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        best = fmin(best, hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
    }
    return best;
}

/* Points along a chain, at most `step` apart. */
inline std::vector<dpt> sample(const std::vector<dpt> &chain, double step)
{
    std::vector<dpt> out;
    size_t n = chain.size();
    for (size_t i = 0; i < n; i++) {
        dpt a = chain[i], b = chain[(i + 1) % n];
        int k = 1 + (int)(hypot(b.x - a.x, b.y - a.y) / step);
        for (int j = 0; j < k; j++)
            out.push_back({a.x + (b.x - a.x) * j / k, a.y + (b.y - a.y) * j / k});
    }
    return out;
}

inline double hausdorff(const mat_cont_struc *p, const mat_cont_struc *q, double step)
{
    /* arcs in pieces short enough that their chords are within 0.2 units */
    std::vector<dpt> cp = densify(p, 2048), cq = densify(q, 2048);
    double h = 0;
    for (dpt s : sample(cp, step))
        h = fmax(h, dist_to_boundary(cq, s));
    for (dpt s : sample(cq, step))
        h = fmax(h, dist_to_boundary(cp, s));
    return h;
}

#endif
