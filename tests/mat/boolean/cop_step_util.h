/*
 * cop_step_util.h -- edges, graphs and transforms for the tests of one
 * step of the boolean engine.
 */
#ifndef COP_STEP_UTIL_H
#define COP_STEP_UTIL_H

#include <math.h>
#include <string.h>

#include <vector>

#include "mat/boolean/mat_cop_edge.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"

/* A segment edge outside any graph. */
inline local_edge seg_edge(double x1, double y1, double x2, double y2)
{
    local_edge e;
    memset(&e, 0, sizeof e);
    e.type = MAT_CONT_TYPE_SEG;
    e.curve.ps = {x1, y1};
    e.curve.pe = {x2, y2};
    mat_cop_set_bvs(&e, MAT_COP_BV_OUT);
    mat_cop_seg_values(&e);
    e.next = e.prev = e.next_touched = -1;
    return e;
}

/* An arc edge outside any graph, its radius the distance of its start from
 * the centre (the ends are taken to lie on the circle). */
inline local_edge arc_edge(dpt ps, dpt pe, dpt pc, int cw)
{
    local_edge e;
    memset(&e, 0, sizeof e);
    e.type = MAT_CONT_TYPE_CURVE;
    e.curve.ps = ps;
    e.curve.pe = pe;
    e.curve.pc = pc;
    e.curve.flags = cw ? MAT_CURVE_CW_BIT : 0;
    e.cons.curve.r = hypot(ps.x - pc.x, ps.y - pc.y);
    mat__trans_dcurve_limits(&e.curve, e.cons.curve.r, &e.limits);
    mat_cop_arc_angles(&e);
    mat_cop_set_bvs(&e, MAT_COP_BV_OUT);
    e.next = e.prev = e.next_touched = -1;
    return e;
}

/* Appends a copy of an edge record to a graph of the engine's pool;
 * returns its index (-1 on failure). */
inline int graph_add(g_cont *g, const local_edge &proto)
{
    mat_cop_engine *eng = mat_cop_eng();
    if (mat_cop_engine_init() != 0)
        return -1;
    int i = -1;
    if (mat_cop_alloc_edge(&eng->pool, &i) != 0)
        return -1;
    local_edge *e = &(*eng->pool.local_edges)[i];
    *e = proto;
    e->next = e->prev = e->next_touched = -1;
    e->f = (uint16_t)(e->f & ~(MAT_COP_F_DEL | MAT_COP_F_MOVED | MAT_COP_F_TOUCHED));
    if (mat_cop_append_edge(i, &eng->pool, g, e, 0) != 0)
        return -1;
    return i;
}

/* A closed polygon of segments through the points, in order. */
inline void graph_add_ring(g_cont *g, const std::vector<dpt> &pts)
{
    for (size_t i = 0; i < pts.size(); i++) {
        const dpt a = pts[i], b = pts[(i + 1) % pts.size()];
        graph_add(g, seg_edge(a.x, a.y, b.x, b.y));
    }
}

inline local_edge *edge_at(int i)
{
    return &(*mat_cop_eng()->pool.local_edges)[i];
}

/* Empties both engine graphs (the box index of g_c1 is deleted). */
inline void reset_engine_graphs()
{
    mat_cop_engine *eng = mat_cop_eng();
    mat_cop_engine_init();
    mat_cop_clear_graph(&eng->g_c1, &eng->pool);
    mat_cop_clear_graph(&eng->g_c2, &eng->pool);
    if (eng->g_c1.index_id >= 0) {
        tov__2d_delete(eng->g_c1.index_id);
        eng->g_c1.index_id = -1;
    }
}

/* Indexes of a graph's chain. */
inline std::vector<int> chain_of(const g_cont &g)
{
    std::vector<int> out;
    for (int i = g.first; i != -1; i = edge_at(i)->next)
        out.push_back(i);
    return out;
}

/* ---- transforms: k quarter turns counter-clockwise, then a shift ---- */

struct xform {
    int quarter;
    double tx, ty;
    dpt map(dpt p) const
    {
        for (int k = 0; k < quarter; k++) {
            const double x = p.x;
            p.x = -p.y;
            p.y = x;
        }
        p.x += tx;
        p.y += ty;
        return p;
    }
};

/* The 20 transforms of the code tables: quarter turns 0-3 at the origin and
 * shifted by (+-2^28, +-2^28). */
inline std::vector<xform> table_transforms()
{
    std::vector<xform> out;
    const double s = 268435456.0;
    const double shifts[5][2] = {{0, 0}, {s, s}, {-s, s}, {s, -s}, {-s, -s}};
    for (int q = 0; q < 4; q++)
        for (const auto &t : shifts)
            out.push_back({q, t[0], t[1]});
    return out;
}

inline local_edge map_edge(const local_edge &e, const xform &t)
{
    if (e.type == MAT_CONT_TYPE_CURVE)
        return arc_edge(t.map(e.curve.ps), t.map(e.curve.pe), t.map(e.curve.pc), mat_cop_cw(&e));
    const dpt a = t.map(e.curve.ps), b = t.map(e.curve.pe);
    return seg_edge(a.x, a.y, b.x, b.y);
}

#endif
