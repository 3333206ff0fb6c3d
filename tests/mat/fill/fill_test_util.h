/*
 * fill_test_util.h -- regions, the fill's graph and GEOS oracles for the
 * fill's tests: random and degenerate regions built by the boolean engine,
 * loading a region into the module graph (with or without a box index),
 * the cut edges the partition left, and GEOS views of regions and strokes
 * (arcs densified to a sagitta of 0.1 unit).
 */
#ifndef FILL_TEST_UTIL_H
#define FILL_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <geos_c.h>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/contour/cont_geos.h"
#include "mat/fill/mat_fill.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/mat_test_fixtures.h"
#include "support/case_count.h"
#include "support/cont_op_shapes.h"
#include "tov/tov_2d.h"

/* ---- the module graph ---- */

/* Empties the module graph (deleting its box index) and the point lists,
 * and makes `setup` the current setup. */
inline void fill_graph_reset(const fill_setup *setup)
{
    ASSERT_EQ(mat_fill_init(), 0);
    mat_fill_state *st = mat_fill_st();
    ASSERT_EQ(mat__cop_clear_graph(&st->graph, &st->pool), 0);
    if (st->graph.index_id >= 0) {
        tov__2d_delete(st->graph.index_id);
        st->graph.index_id = -1;
    }
    st->graph.limits = mat_cop_dlimits_empty();
    mat_fill_reset_points();
    st->cur_setup = setup;
}

/* Copies a contour or polygon into the module graph as the fill does
 * (mark 3, forward), with a box index when `index` is set. */
inline int fill_graph_load(const mat_cont_struc *cont, bool index, const fill_setup *setup)
{
    fill_graph_reset(setup);
    mat_fill_state *st = mat_fill_st();
    if (index) {
        const int quanta[4] = {30, 30, 10000, 30};
        int id = -1;
        if (tov__2d_create(nullptr, 0, quanta, &id) != 0)
            return -1;
        st->graph.index_id = id;
    }
    return mat_fill_copy_graph(&st->graph, cont, 0, 0, 3);
}

inline const local_edge *fill_edges() { return *mat_fill_st()->pool.local_edges; }

/* The edges of the module graph in chain order. */
inline std::vector<int> fill_chain()
{
    std::vector<int> out;
    const local_edge *edges = fill_edges();
    for (int i = mat_fill_st()->graph.first; i >= 0; i = edges[i].next)
        out.push_back(i);
    return out;
}

/* Cut edges (mark 0) of the module graph. */
inline std::vector<dseg> fill_cuts()
{
    std::vector<dseg> out;
    const local_edge *edges = fill_edges();
    for (int i : fill_chain())
        if (mat_cop_bve(&edges[i]) == 0)
            out.push_back({edges[i].curve.ps, edges[i].curve.pe});
    return out;
}

/* ---- regions ---- */

/* The region of an operand array (union first, then the rest). */
inline mat_cont_struc *fill_region_of(std::vector<cont_op> ops)
{
    mat_cont_struc *res = nullptr;
    if (mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr) != 0)
        return nullptr;
    return res;
}

/* A random region: a union of discs, rectangles and slots (arcs when
 * `arcs`, else rectangles and octagon-like polygons only) minus discs (or
 * small rectangles). */
inline mat_cont_struc *fill_random_region(std::mt19937 &rng, bool arcs)
{
    auto uni = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    std::vector<cont_op> ops;
    std::vector<mat_cont_struc *> owned;
    const int n = uni(2, 6);
    for (int k = 0; k < n; k++) {
        const int x = uni(0, 40000), y = uni(0, 40000);
        const int kind = arcs ? uni(0, 2) : uni(0, 1);
        if (kind == 0) {
            ops.push_back(rect_op(x, y, uni(3000, 25000), uni(3000, 25000), MAT_COP_OP_UNION));
        } else if (kind == 1 && !arcs) {
            const int s = uni(3000, 12000), c = s / 3;
            mat_cont_struc *p = fx_poly_pts({{x, y + c},
                                             {x, y + s - c},
                                             {x + c, y + s},
                                             {x + s - c, y + s},
                                             {x + s, y + s - c},
                                             {x + s, y + c},
                                             {x + s - c, y},
                                             {x + c, y}},
                                            true);
            owned.push_back(p);
            ops.push_back(cont_shape_op(p, MAT_COP_OP_UNION));
        } else if (kind == 1) {
            ops.push_back(circle_op(x, y, uni(2000, 12000), MAT_COP_OP_UNION));
        } else {
            ops.push_back(line_op(x, y, x + uni(-20000, 20000), y + uni(-20000, 20000), uni(1500, 5000),
                                  MAT_CAP_ROUND, MAT_COP_OP_UNION));
        }
    }
    const int holes = uni(0, 4);
    for (int k = 0; k < holes; k++) {
        const int x = uni(0, 40000), y = uni(0, 40000);
        if (arcs)
            ops.push_back(circle_op(x, y, uni(800, 5000), MAT_COP_OP_DIFF));
        else
            ops.push_back(rect_op(x, y, uni(1000, 6000), uni(1000, 6000), MAT_COP_OP_DIFF));
    }
    mat_cont_struc *res = fill_region_of(ops);
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    return res;
}

/* Whether a contour holds an arc record. */
inline bool fill_has_arcs(const mat_cont_struc *c)
{
    const int nrec = c[0].e.hdr.nrec;
    for (int k = 0; k < nrec; k++)
        if (MAT_REC_TYPE(&c[k]) == MAT_CONT_TYPE_CURVE)
            return true;
    return false;
}

/* ---- GEOS ---- */

struct FillGeos : Geos {
    /* The region of a contour without islands inside holes (every region
     * the fill tests build): the islands' union minus the holes' union,
     * whatever order the polygons come in. */
    GEOSGeometry *region(const mat_cont_struc *c)
    {
        std::vector<GEOSGeometry *> islands, holes;
        for (const mat_cont_struc *p : polys_of(c)) {
            GEOSGeometry *poly = GEOSGeom_createPolygon_r(h, ring(p), nullptr, 0);
            GEOSGeometry *valid = GEOSMakeValid_r(h, poly);
            GEOSGeom_destroy_r(h, poly);
            (MAT_POLY_GET_ISLAND(p) ? islands : holes).push_back(valid);
        }
        auto unite = [&](std::vector<GEOSGeometry *> &parts) {
            GEOSGeometry *m = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION,
                                                          parts.empty() ? nullptr : parts.data(),
                                                          (unsigned)parts.size());
            GEOSGeometry *u = GEOSUnaryUnion_r(h, m);
            GEOSGeom_destroy_r(h, m);
            return u;
        };
        GEOSGeometry *a = unite(islands), *b = unite(holes);
        GEOSGeometry *d = GEOSDifference_r(h, a, b);
        GEOSGeom_destroy_r(h, a);
        GEOSGeom_destroy_r(h, b);
        return d;
    }

    GEOSGeometry *pt(double x, double y) { return GEOSGeom_createPointFromXY_r(h, x, y); }

    GEOSGeometry *seg(double x1, double y1, double x2, double y2)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, s, 0, x1, y1);
        GEOSCoordSeq_setXY_r(h, s, 1, x2, y2);
        return GEOSGeom_createLineString_r(h, s);
    }

    /* The outline of a line stroke: the centreline buffered by r (round)
     * or the box +- r (square, axis-parallel strokes). */
    GEOSGeometry *line_stroke(const mat_line &l)
    {
        const int r = MAT_W_GET_R(l.w);
        if (MAT_W_GET_CAP(l.w)) {
            GEOSGeometry *s = seg(l.seg.ps.x, l.seg.ps.y, l.seg.pe.x, l.seg.pe.y);
            GEOSGeometry *b = GEOSBufferWithStyle_r(h, s, r, 1, GEOSBUF_CAP_SQUARE, GEOSBUF_JOIN_MITRE, 5.0);
            GEOSGeom_destroy_r(h, s);
            return b;
        }
        GEOSGeometry *s = (l.seg.ps.x == l.seg.pe.x && l.seg.ps.y == l.seg.pe.y)
                              ? pt(l.seg.ps.x, l.seg.ps.y)
                              : seg(l.seg.ps.x, l.seg.ps.y, l.seg.pe.x, l.seg.pe.y);
        GEOSGeometry *b = GEOSBuffer_r(h, s, r, 32);
        GEOSGeom_destroy_r(h, s);
        return b;
    }

    /* The driver's checks of a fill of contour c: the line strokes lying
     * outside the copper grown by the accuracy (containment), and whether
     * the copper opened by the smallest round aperture is covered up to
     * half the accuracy (coverage; `bare_area` what is left deeper). */
    struct fill_verdict {
        std::vector<int> outside;
        bool covered = false;
        double bare_area = 0;
    };
    fill_verdict judge_fill(const mat_cont_struc *c, const fill_lines &fl, const fill_setup &setup)
    {
        fill_verdict v;
        GEOSGeometry *copper = region(c);
        GEOSGeometry *grown = GEOSBuffer_r(h, copper, setup.accuracy, 16);
        const GEOSPreparedGeometry *in = GEOSPrepare_r(h, grown);
        std::vector<GEOSGeometry *> parts;
        for (int k = 0; k < fl.num; k++) {
            GEOSGeometry *s = line_stroke(fl.lines[k]);
            if (GEOSPreparedContains_r(h, in, s) != 1)
                v.outside.push_back(k);
            parts.push_back(s);
        }
        GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(), (unsigned)parts.size());
        GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
        GEOSGeometry *shrunk = GEOSBuffer_r(h, copper, -setup.min_round, 16);
        GEOSGeometry *opened = GEOSBuffer_r(h, shrunk, setup.min_round, 16);
        GEOSGeometry *bare = GEOSDifference_r(h, opened, u);
        GEOSGeometry *core = GEOSBuffer_r(h, bare, -(setup.accuracy / 2 + 2), 8);
        GEOSArea_r(h, core, &v.bare_area);
        v.covered = GEOSisEmpty_r(h, core) == 1;
        GEOSPreparedGeom_destroy_r(h, in);
        for (GEOSGeometry *g : {copper, grown, coll, u, shrunk, opened, bare, core})
            GEOSGeom_destroy_r(h, g);
        return v;
    }

    /* Whether g lies within region grown by `grow`. */
    bool within_grown(const GEOSGeometry *g, const GEOSGeometry *region, double grow)
    {
        GEOSGeometry *b = GEOSBuffer_r(h, region, grow, 16);
        const bool in = GEOSWithin_r(h, g, b) == 1;
        GEOSGeom_destroy_r(h, b);
        return in;
    }

    double boundary_distance(const GEOSGeometry *region, const GEOSGeometry *g)
    {
        GEOSGeometry *b = GEOSBoundary_r(h, region);
        double d = 0;
        GEOSDistance_r(h, b, g, &d);
        GEOSGeom_destroy_r(h, b);
        return d;
    }
};

#endif
