/*
 * cont_test_util.h -- helpers of the contour tests: reading polygons back
 * as edge lists, densifying them, exact region oracles of strokes, and a
 * seeded random source.
 */
#ifndef CONT_TEST_UTIL_H
#define CONT_TEST_UTIL_H

#include <math.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_fixtures.h"
#include "mat/shape/poly_test_util.h"

/* Runs with a smaller count under the sanitizers. */
#if defined(__SANITIZE_ADDRESS__)
#define CONT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONT_TEST_SANITIZED 1
#endif
#endif
#ifndef CONT_TEST_SANITIZED
#define CONT_TEST_SANITIZED 0
#endif
inline int test_count(int release, int sanitized) { return CONT_TEST_SANITIZED ? sanitized : release; }

struct Rng {
    std::mt19937_64 g;
    explicit Rng(uint64_t seed) : g(seed) {}
    long long range(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(g); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
    bool coin() { return range(0, 1) == 1; }
};

struct Edge {
    int type; /* MAT_CONT_TYPE_SEG or MAT_CONT_TYPE_CURVE */
    point ps, pe, pc;
    int cw;
};

inline std::vector<Edge> edges_of(const mat_cont_struc *poly)
{
    std::vector<Edge> out;
    for (int i = 0; i < poly->e.poly.nedge; i++) {
        const mat_cont_struc *e = &poly[2 + i];
        Edge x;
        x.type = MAT_REC_TYPE(e);
        x.ps = e->e.seg.ps;
        x.pe = e->e.seg.pe;
        x.pc = x.type == MAT_CONT_TYPE_CURVE ? e->e.curve.pc : point{0, 0};
        x.cw = x.type == MAT_CONT_TYPE_CURVE ? MAT_CURVE_GET_CW(e->e.curve.flags) : 0;
        out.push_back(x);
    }
    return out;
}

/* The polygons of a contour (or the polygon itself), in record order. */
inline std::vector<const mat_cont_struc *> polys_of(const mat_cont_struc *c)
{
    std::vector<const mat_cont_struc *> out;
    if (MAT_REC_TYPE(c) == MAT_CONT_TYPE_POLY) {
        out.push_back(c);
        return out;
    }
    for (int i = 2; i < c->e.hdr.nrec;) {
        if (MAT_REC_TYPE(&c[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        out.push_back(&c[i]);
        i += c[i].e.poly.nedge + 2;
    }
    return out;
}

/* The boundary with every arc cut into chords of at most `sagitta` height
 * (radius interpolated between the ends, so the chain closes). */
inline std::vector<dpt> densify_sagitta(const mat_cont_struc *poly, double sagitta)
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
        double rmax = rs > re ? rs : re;
        double step = rmax > sagitta ? 2.0 * acos(1.0 - sagitta / rmax) : M_PI / 2;
        int n = (int)ceil(fabs(s) / step);
        if (n < 1)
            n = 1;
        for (int k = 1; k < n; k++) {
            double t = (double)k / n;
            double r = rs + t * (re - rs);
            out.push_back({c.pc.x + r * cos(as + t * s), c.pc.y + r * sin(as + t * s)});
        }
    }
    return out;
}

/* Distance from p to the arc about pc from angle a over the signed sweep s
 * at radius R (long double). */
inline long double dist_to_arc(long double px, long double py, long double cx, long double cy, long double R,
                               long double a, long double s)
{
    long double ang = atan2l(py - cy, px - cx);
    long double rel = ang - a;
    /* the offset from the start, in the sweep's direction, in [0, 2pi) */
    long double two_pi = 2 * 3.14159265358979323846264338327950288L;
    if (s < 0)
        rel = -rel;
    rel = fmodl(rel, two_pi);
    if (rel < 0)
        rel += two_pi;
    long double d_centre = hypotl(px - cx, py - cy);
    if (rel <= fabsl(s))
        return fabsl(d_centre - R);
    long double ex = cx + R * cosl(a + s), ey = cy + R * sinl(a + s);
    long double sx = cx + R * cosl(a), sy = cy + R * sinl(a);
    long double d1 = hypotl(px - sx, py - sy), d2 = hypotl(px - ex, py - ey);
    return d1 < d2 ? d1 : d2;
}

inline long double dist_to_seg(long double px, long double py, long double ax, long double ay, long double bx,
                               long double by)
{
    long double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    long double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    return hypotl(px - (ax + t * dx), py - (ay + t * dy));
}

/* Builds once what the contour modules keep for the life of the thread
 * (work tables, the crossing list of the stroked arc, the box index's
 * handle table), so that block counts taken afterwards compare. */
inline void cont_warm_up()
{
    /* the general ordering with a large and a small island */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10, 10, false), fx_rect(0, 0, 2000000, 2000000, true),
                                 fx_rect(20, 20, 30, 30, false), fx_rect(3000000, 0, 3000100, 100, true)});
    mat__cont_make_inh(&c);
    mat__cont_free(c);
    /* a hole index */
    std::vector<mat_cont_struc *> polys = {fx_rect(0, 0, 1000, 1000, true)};
    for (int k = 0; k < 11; k++)
        polys.push_back(fx_rect(10 + 50 * k, 10, 40 + 50 * k, 40, false));
    c = fx_cont(polys);
    mat__cont_make_inh(&c);
    mat__cont_free(c);
    /* a stroked arc whose caps overlap */
    mat_arc a = {{100000, 0}, {0, -100000}, {0, 0}, 0, MAT_W_MAKE(80000, MAT_CAP_ROUND)};
    mat__cont_arc(&a, &c);
    mat__cont_free(c);
}

#endif
