/*
 * dcont_test_util.h -- helpers of the planar-contour tests: a loaded planar
 * contour, the loop invariants, generated regions (rectangles, rotated
 * rectangles, circles and round-capped lines united and subtracted by the
 * boolean engine) and the decomposition checks on GEOS:
 *   D1 every piece is a valid, simple polygon without holes;
 *   D2 the union of the pieces equals the input within T x its perimeter;
 *   D3 the pieces do not overlap: sum of areas - area of the union within
 *      T x the sum of the perimeters.
 */
#ifndef DCONT_TEST_UTIL_H
#define DCONT_TEST_UTIL_H

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <geos_c.h>
#include <gtest/gtest.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/cont_geos.h"
#include "mat/fill/mat_dcont.h"
#include "mat/mat_test_fixtures.h"
#include "support/cont_op_shapes.h"
#include "tov/tov_mem.h"

/* The write-back's smoothing tolerance, the bound of D2 and D3. */
constexpr double DCONT_T = 800.0;

/* Every loop of the chain is closed (each edge ends where the next starts,
 * the last where the first starts), carries eop on its last edge only, and
 * the chain holds nedges edges.  "" or what is wrong. */
inline std::string dcont_loop_fault(dcont *dc)
{
    int counter = -1, first = -1, count = 0, total = 0;
    for (;;) {
        if (mat_dcont_next_loop(dc, &counter, &first, &count) != 0)
            return "next_loop failed";
        if (first < 0)
            break;
        int e = first;
        for (int k = 0; k < count; k++) {
            const dcont_local_edge *le = &dc->local_edges[e];
            const bool last = k == count - 1;
            if (((le->f & MAT_DCONT_F_EOP) != 0) != last)
                return "eop not on exactly the loop's last edge";
            if (le->f & MAT_DCONT_F_REMOVED)
                return "removed edge in a loop";
            const dpt nx = last ? dc->local_edges[first].geom.ps : dc->local_edges[le->next].geom.ps;
            if (fabs(nx.x - le->geom.pe.x) > 1e-6 || fabs(nx.y - le->geom.pe.y) > 1e-6) {
                char buf[200];
                snprintf(buf, sizeof buf, "loop not closed at edge %d (%f %f) -> (%f %f)", e, le->geom.pe.x,
                         le->geom.pe.y, nx.x, nx.y);
                return buf;
            }
            e = le->next;
        }
        total += count;
    }
    if (total != dc->nedges)
        return "chain holds " + std::to_string(total) + " edges, nedges " + std::to_string(dc->nedges);
    return "";
}

/* A rectangle of half sides (a, b) about (cx, cy) turned by ang, as a
 * clockwise island or a counter-clockwise hole. */
inline mat_cont_struc *rot_rect(double cx, double cy, double a, double b, double ang, bool island)
{
    const double c = cos(ang), s = sin(ang);
    const double lx[4] = {-a, -a, a, a}, ly[4] = {-b, b, b, -b};
    std::vector<point> pts;
    for (int i = 0; i < 4; i++)
        pts.push_back({(int)lround(cx + lx[i] * c - ly[i] * s), (int)lround(cy + lx[i] * s + ly[i] * c)});
    if (!island)
        std::reverse(pts.begin(), pts.end());
    return fx_poly_pts(pts, island);
}

/* A generated region of about `parts` features over a square of side S:
 * a base island, features united with it and holes cut from it.  With
 * `rects_only` every feature is a rotated rectangle (long straight edges
 * only), otherwise circles and round-capped lines bring arcs.  Null when the
 * engine fails. */
inline mat_cont_struc *gen_region(uint64_t seed, int parts, bool rects_only)
{
    Rng rng(seed);
    const int S = 4000000;
    std::vector<cont_op> ops;
    std::vector<mat_cont_struc *> owned;
    auto add_poly = [&](mat_cont_struc *p, int op) {
        owned.push_back(p);
        ops.push_back(cont_shape_op(p, op));
    };
    add_poly(rot_rect(S / 2, S / 2, S * 0.35, S * 0.3, rng.real(-0.3, 0.3), true), MAT_COP_OP_UNION);
    for (int i = 0; i < parts; i++) {
        const int op = rng.range(0, 2) == 0 ? MAT_COP_OP_UNION : MAT_COP_OP_DIFF;
        const int x = (int)rng.range(S / 8, S - S / 8), y = (int)rng.range(S / 8, S - S / 8);
        const int kind = rects_only ? 0 : (int)rng.range(0, 2);
        if (kind == 0) {
            add_poly(rot_rect(x, y, rng.real(S * 0.03, S * 0.12), rng.real(S * 0.02, S * 0.08), rng.real(0, M_PI),
                              true),
                     op);
        } else if (kind == 1) {
            ops.push_back(circle_op(x, y, (int)rng.range(S / 60, S / 12), op));
        } else {
            const int dx = (int)rng.range(-S / 6, S / 6), dy = (int)rng.range(-S / 6, S / 6);
            ops.push_back(line_op(x, y, x + dx, y + dy, (int)rng.range(S / 100, S / 30), MAT_CAP_ROUND, op));
        }
    }
    mat_cont_struc *res = nullptr;
    const int st = mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    if (st != 0) {
        mat__cont_free(res);
        return nullptr;
    }
    return res;
}

/* GEOS views with arcs densified to at most one unit of sagitta. */
struct DGeos : Geos {
    GEOSGeometry *ring1(const mat_cont_struc *p)
    {
        std::vector<dpt> pts = densify_sagitta(p, 1.0);
        const unsigned n = (unsigned)pts.size() + 1;
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, n, 2);
        for (unsigned i = 0; i < n; i++)
            GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].x, pts[i % pts.size()].y);
        return GEOSGeom_createLinearRing_r(h, s);
    }
    GEOSGeometry *poly1(const mat_cont_struc *p) { return GEOSGeom_createPolygon_r(h, ring1(p), nullptr, 0); }
    /* The region of a contour by nesting: the points inside an odd number
     * of its polygons (its polygons need not be in hierarchy order). */
    GEOSGeometry *region1(const mat_cont_struc *c)
    {
        GEOSGeometry *acc = GEOSGeom_createEmptyPolygon_r(h);
        for (const mat_cont_struc *p : polys_of(c)) {
            GEOSGeometry *gp = poly1(p);
            GEOSGeometry *x = GEOSSymDifference_r(h, acc, gp);
            GEOSGeom_destroy_r(h, gp);
            GEOSGeom_destroy_r(h, acc);
            acc = x;
        }
        return acc;
    }
};

/* Checks D1 to D3 of the pieces against the input contour with bound t
 * (D3 only when disjoint); the largest edge count of a piece goes to
 * *max_edges when asked. */
inline void expect_decomposition(const mat_cont_struc *input, mat_cont_struc **pieces, int num,
                                 const std::string &what, int *max_edges = nullptr, double t = DCONT_T,
                                 bool disjoint = true)
{
    DGeos g;
    GEOSGeometry *in = g.region1(input);
    double in_perimeter = 0;
    for (const mat_cont_struc *p : polys_of(input)) {
        GEOSGeometry *r = g.ring1(p);
        in_perimeter += g.length(r);
        GEOSGeom_destroy_r(g.h, r);
    }
    std::vector<GEOSGeometry *> polys;
    double sum_area = 0, sum_perimeter = 0;
    int worst = 0;
    for (int i = 0; i < num; i++) {
        const mat_cont_struc *p = pieces[i];
        ASSERT_TRUE(p != nullptr) << what;
        EXPECT_EQ(MAT_REC_TYPE(p), MAT_CONT_TYPE_POLY) << what;
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(p)) << what << " piece " << i;
        worst = std::max(worst, p->e.poly.nedge);
        GEOSGeometry *gp = g.poly1(p);
        /* D1 */
        EXPECT_EQ(GEOSisValid_r(g.h, gp), 1) << what << " piece " << i << " is not a valid simple polygon";
        sum_area += g.area(gp);
        sum_perimeter += g.length(gp);
        polys.push_back(gp);
    }
    if (max_edges)
        *max_edges = worst;
    GEOSGeometry *coll = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, polys.empty() ? nullptr : polys.data(),
                                                     (unsigned)polys.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(g.h, coll);
    ASSERT_TRUE(u != nullptr) << what;
    /* D2 */
    const double sym = g.sym_area(in, u);
    EXPECT_LE(sym, t * in_perimeter) << what << ": union differs from the input";
    /* D3 */
    if (disjoint) {
        EXPECT_LE(sum_area - g.area(u), t * sum_perimeter) << what << ": pieces overlap";
    }
    GEOSGeom_destroy_r(g.h, u);
    GEOSGeom_destroy_r(g.h, coll);
    GEOSGeom_destroy_r(g.h, in);
}

/* A piece is y-monotone when every horizontal line through one of its
 * vertices, shifted by +-0.5, meets it in at most one interval. */
inline bool y_monotone(DGeos &g, const mat_cont_struc *p)
{
    GEOSGeometry *gp = g.poly1(p);
    const limits &l = p[1].e.lim.limits;
    bool ok = true;
    for (const Edge &e : edges_of(p)) {
        for (double dy : {-0.5, 0.5}) {
            const double y = e.ps.y + dy;
            if (y <= l.y_min || y >= l.y_max)
                continue;
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.h, 2, 2);
            GEOSCoordSeq_setXY_r(g.h, s, 0, l.x_min - 10.0, y);
            GEOSCoordSeq_setXY_r(g.h, s, 1, l.x_max + 10.0, y);
            GEOSGeometry *line = GEOSGeom_createLineString_r(g.h, s);
            GEOSGeometry *cut = GEOSIntersection_r(g.h, gp, line);
            GEOSGeometry *merged = GEOSLineMerge_r(g.h, cut);
            if (GEOSGetNumGeometries_r(g.h, merged) > 1)
                ok = false;
            GEOSGeom_destroy_r(g.h, merged);
            GEOSGeom_destroy_r(g.h, cut);
            GEOSGeom_destroy_r(g.h, line);
        }
    }
    GEOSGeom_destroy_r(g.h, gp);
    return ok;
}

inline void free_pieces(mat_cont_struc **pieces, int num)
{
    for (int i = 0; i < num; i++)
        mat__cont_free(pieces[i]);
    if (pieces)
        tov__mem_free(pieces, 1, __FILE__, __LINE__);
}

/* A contour of the rectangular island (x0, y0) - (x1, y1) and a hole of two
 * edges: the counter-clockwise arc from start about centre to end, and the
 * segment back to start. */
inline mat_cont_struc *island_with_arc_hole(int x0, int y0, int x1, int y1, point start, point centre, point end)
{
    std::vector<FxEdge> hole(2);
    hole[0].p = start;
    hole[0].is_arc = true;
    hole[0].c = centre;
    hole[0].cw = false;
    hole[1].p = end;
    return fx_cont({fx_rect(x0, y0, x1, y1, true), fx_poly(hole, false)});
}

/* A planar contour loaded from a contour (status: the load's), freed with
 * the object. */
struct LoadedDcont {
    int dcd = 0;
    int status = 0;
    explicit LoadedDcont(const mat_cont_struc *c)
    {
        EXPECT_EQ(mat__dcont_create(&dcd), 0);
        status = mat__dcont_load_cont(c, dcd);
    }
    ~LoadedDcont() { EXPECT_EQ(mat__dcont_free(dcd), 0); }
    dcont *dc() const { return mat_dcont_get(dcd); }
    /* The number of loops of the chain. */
    int loops() const
    {
        int n = -1;
        EXPECT_EQ(mat_dcont_count_loops(dc(), &n), 0);
        return n;
    }
    /* The number of control points of cut edges. */
    int one_way_points() const
    {
        int n = 0;
        for (int i = 0; i < dc()->cp_array_num; i++)
            n += (dc()->cp_array[i].flags & MAT_DCONT_CP_ONE_WAY) != 0;
        return n;
    }
    /* Writes the pieces out, holds them against input (what names the case)
     * and frees them; the number of pieces, -1 when the write-out failed. */
    int checked_pieces(const mat_cont_struc *input, const char *what) const
    {
        mat_cont_struc **pieces = nullptr;
        int num = 0;
        const int st = mat__dcont_to_poly_list(dcd, &pieces, &num);
        EXPECT_EQ(st, 0) << what;
        if (st != 0)
            return -1;
        expect_decomposition(input, pieces, num, what);
        free_pieces(pieces, num);
        return num;
    }
};

#endif
