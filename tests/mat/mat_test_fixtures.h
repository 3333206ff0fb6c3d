/*
 * mat_test_fixtures.h -- polygons and contours built record by record for
 * the geometry tests, independent of the polygon module.
 */
#ifndef MAT_TEST_FIXTURES_H
#define MAT_TEST_FIXTURES_H

#include <math.h>
#include <string.h>

#include <algorithm>

#include <vector>

#include "mat/contour/mat_cont.h"
#include "tov/tov_mem.h"

/* One edge of a fixture polygon: a segment from `p` to the next edge's
 * start, or an arc around `c` when is_arc is set. */
struct FxEdge {
    point p;
    bool is_arc = false;
    point c = {0, 0};
    bool cw = false;
};

/* An edge from (x, y): a segment, or an arc about (cx, cy). */
inline FxEdge fx_seg(int x, int y)
{
    FxEdge e;
    e.p = {x, y};
    return e;
}
inline FxEdge fx_arc(int x, int y, int cx, int cy, bool cw)
{
    FxEdge e = fx_seg(x, y);
    e.is_arc = true;
    e.c = {cx, cy};
    e.cw = cw;
    return e;
}

/* A free-standing checked polygon in one block (tracking 0), edges joined
 * in order and closed.  `island` sets is_island; the box is the box of the
 * vertices (and the arcs' circles, loosely: centre +- radius), which is all
 * the tests need. */
inline mat_cont_struc *fx_poly(const std::vector<FxEdge> &edges, bool island)
{
    int n = (int)edges.size();
    mat_cont_struc *p =
        (mat_cont_struc *)tov__mem_malloc((n + 2) * (int)sizeof(mat_cont_struc), 0, __FILE__, __LINE__);
    memset(p, 0, (size_t)(n + 2) * sizeof(mat_cont_struc));
    MAT_REC_SET_TYPE(&p[0], MAT_CONT_TYPE_POLY);
    p[0].e.poly.nedge = n;
    p[0].e.poly.nalloc = n + 2;
    p[0].e.poly.ntop = -1;
    p[0].e.poly.ytop = -INT_MAX;
    p[0].e.poly.next_isl = -1;
    MAT_POLY_SET_ISLAND(&p[0], island);
    MAT_POLY_SET_CHECKED(&p[0], 1);
    MAT_REC_SET_TYPE(&p[1], MAT_CONT_TYPE_LIM);
    limits lim = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < n; i++) {
        const FxEdge &e = edges[i];
        mat_cont_struc *r = &p[i + 2];
        point pe = edges[(i + 1) % n].p;
        if (e.is_arc) {
            MAT_REC_SET_TYPE(r, MAT_CONT_TYPE_CURVE);
            r->e.curve.ps = e.p;
            r->e.curve.pe = pe;
            r->e.curve.pc = e.c;
            MAT_CURVE_SET_CW(r->e.curve.flags, e.cw);
            double rad = hypot((double)e.p.x - e.c.x, (double)e.p.y - e.c.y);
            int ir = (int)ceil(rad);
            lim.x_min = std::min(lim.x_min, e.c.x - ir);
            lim.y_min = std::min(lim.y_min, e.c.y - ir);
            lim.x_max = std::max(lim.x_max, e.c.x + ir);
            lim.y_max = std::max(lim.y_max, e.c.y + ir);
        } else {
            MAT_REC_SET_TYPE(r, MAT_CONT_TYPE_SEG);
            r->e.seg.ps = e.p;
            r->e.seg.pe = pe;
        }
        lim.x_min = std::min(lim.x_min, e.p.x);
        lim.y_min = std::min(lim.y_min, e.p.y);
        lim.x_max = std::max(lim.x_max, e.p.x);
        lim.y_max = std::max(lim.y_max, e.p.y);
    }
    p[1].e.lim.limits = lim;
    return p;
}

/* A polygon of segments through the given points. */
inline mat_cont_struc *fx_poly_pts(const std::vector<point> &pts, bool island)
{
    std::vector<FxEdge> edges;
    for (const point &q : pts) {
        FxEdge e;
        e.p = q;
        edges.push_back(e);
    }
    return fx_poly(edges, island);
}

/* Axis-parallel rectangle: clockwise (y up) for an island, counter-clockwise
 * for a hole. */
inline mat_cont_struc *fx_rect(int x0, int y0, int x1, int y1, bool island)
{
    if (island)
        return fx_poly_pts({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, true);
    return fx_poly_pts({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, false);
}

/* A contour holding copies of the polygons (the polygons are freed). */
inline mat_cont_struc *fx_cont(const std::vector<mat_cont_struc *> &polys)
{
    mat_cont_struc *c = nullptr;
    mat__cont_create(2, &c);
    for (mat_cont_struc *p : polys) {
        mat__cont_add_phys_poly(p, &c);
        mat__cont_free(p);
    }
    return c;
}

#endif
