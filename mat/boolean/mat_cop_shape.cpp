/*
 * mat_cop_shape.cpp -- operands turned into graph edges, and the graph's
 * snapping back to the integer grid after a step of a pass.
 *
 * An operand's outline comes from the contour builders (a CONT operand's
 * records are read where they are).  In normal precision a line stroke that
 * runs within a few units of an axis is first made exactly parallel to it,
 * so that neighbouring strokes of a drawn track share their sides.
 */
#include <stdlib.h>

#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"

#define ERR_ARG MAT_COP_ERR_ARG

/* ------------------------------------------------------------------ */
/* stroke snapping                                                      */
/* ------------------------------------------------------------------ */

static int mid(int a, int b)
{
    return (int)(((long long)a + b) / 2);
}

void mat_cop_snap_line(mat_seg *seg, int r)
{
    int *x1 = &seg->ps.x, *y1 = &seg->ps.y, *x2 = &seg->pe.x, *y2 = &seg->pe.y;
    long long dx = llabs((long long)*x1 - *x2), dy = llabs((long long)*y1 - *y2);
    if (r < 1016) {
        const long long t = r / 2 + 100;
        if (dx <= t)
            *x1 = *x2 = mid(*x1, *x2);
        if (dy <= t)
            *y1 = *y2 = mid(*y1, *y2);
        return;
    }
    const long long m = dx < dy ? dx : dy, big = dx < dy ? dy : dx;
    const double ratio = big > 20 ? (double)m / (double)big : 0.0;
    if (dx <= 254 && ratio < 0.01) {
        *x1 = *x2 = mid(*x1, *x2);
        dx = 0;
    }
    if (dy <= 254 && ratio < 0.01) {
        *y1 = *y2 = mid(*y1, *y2);
        dy = 0;
    }
    if (dx != 0 && dy != 0 && m <= 2032 && (double)big / (double)m > 1000.0) {
        if (dx <= dy)
            *x1 = *x2 = mid(*x1, *x2);
        else
            *y1 = *y2 = mid(*y1, *y2);
    }
}

/* ------------------------------------------------------------------ */
/* shapes to edges                                                      */
/* ------------------------------------------------------------------ */

/* The outline of an operand built by the contour builders; *built is null
 * for a shape without area. */
static int build_outline(const shape *shape, mat_cont_struc **built)
{
    *built = nullptr;
    switch (shape->type) {
    case MAT_SHAPE_LINE: {
        const int r = MAT_W_GET_R(shape->s.line.w);
        if (r == 0)
            return 0;
        mat_line line = shape->s.line;
        if (mat_cop_accuracy() == 0)
            mat_cop_snap_line(&line.seg, r);
        TOV_TRY(mat__cont_line(&line, built));
        return 0;
    }
    case MAT_SHAPE_CIRCLE:
        if (shape->s.circle.r == 0)
            return 0;
        TOV_TRY(mat__cont_circle(&shape->s.circle, built));
        return 0;
    case MAT_SHAPE_SQUARE:
        if (shape->s.square.r == 0)
            return 0;
        TOV_TRY(mat__cont_square(&shape->s.square, built));
        return 0;
    case MAT_SHAPE_RECT:
        if (shape->s.rect.w == 0 || shape->s.rect.h == 0)
            return 0;
        TOV_TRY(mat__cont_rect(&shape->s.rect, built));
        return 0;
    case MAT_SHAPE_ARC:
        if (MAT_W_GET_R(shape->s.arc.w) == 0)
            return 0;
        TOV_TRY(mat__cont_arc(&shape->s.arc, built));
        return 0;
    default:
        TOV_CHECK(0, "shape->type != shape->type", ERR_ARG);
        return ERR_ARG;
    }
}

/* Enters the edge records of a contour or polygon. */
static int enter_records(const mat_cont_struc *cont, g_cont *g, char reverse, int bv, local_edges_control *pool)
{
    const int head = MAT_REC_TYPE(&cont[0]);
    TOV_CHECK(head == MAT_CONT_TYPE_HDR || head == MAT_CONT_TYPE_POLY, "type != type", ERR_ARG);
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    if (nrec <= 2)
        return 0;
    if (g->index_id >= 0) {
        mat_cop_eng()->index_changes++;
        TOV_TRY(tov__2d_set_find_mode(g->index_id, 0));
    }
    for (int k = 0; k < nrec; k++) {
        const mat_cont_struc *rec = &cont[reverse ? nrec - 1 - k : k];
        const int type = MAT_REC_TYPE(rec);
        if (type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE)
            TOV_TRY(mat_cop_add_edge(bv, rec, g, reverse, pool));
    }
    return 0;
}

int mat_cop_shape_to_graph(const shape *shape, g_cont *g_cont, char reverse, char keep, int bv,
                           local_edges_control *pool)
{
    TOV_CHECK_PTR(g_cont, ERR_ARG);
    TOV_CHECK_PTR(shape, ERR_ARG);
    if (!keep)
        TOV_TRY(mat_cop_clear_graph(g_cont, pool));
    if (shape->type == MAT_SHAPE_CONT) {
        const mat_cont_struc *cont = shape->s.cont;
        TOV_CHECK_PTR(cont, ERR_ARG);
        TOV_TRY(enter_records(cont, g_cont, reverse, bv, pool));
        return 0;
    }
    mat_cont_struc *built = nullptr;
    TOV_TRY(build_outline(shape, &built));
    if (built == nullptr)
        return 0;
    const int st = enter_records(built, g_cont, reverse, bv, pool);
    mat__cont_free(built);
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* snapping after a step                                                */
/* ------------------------------------------------------------------ */

/* A radius within 1e-4 (and 1e-8 relative) of a whole number of 400, 1016
 * or 635 units (a hundredth of a millimetre, a tenth of a mil, 1/16000
 * inch) is taken as that number. */
static double snap_radius(double r)
{
    const int rr = mat_round(r);
    const double d = fabs(r - (double)rr);
    if (d > 1e-6 && d < 1e-4 && d < 1e-8 * rr && (rr % 400 == 0 || rr % 1016 == 0 || rr % 635 == 0))
        return rr;
    return r;
}

static dpt rounded(dpt p)
{
    dpt q = {(double)mat_round(p.x), (double)mat_round(p.y)};
    return q;
}

/* Rounds an arc's ends and recomputes its values.  *collapsed is set when
 * the rounded ends meet although the arc was less than half a turn: it is
 * then a sliver (read as a full circle it would cover its whole disc). */
static int snap_arc(local_edge *e, bool *collapsed)
{
    *collapsed = false;
    e->curve.ps = rounded(e->curve.ps);
    e->curve.pe = rounded(e->curve.pe);
    if (e->curve.ps.x == e->curve.pe.x && e->curve.ps.y == e->curve.pe.y && fabs(e->cons.curve.sweep) < M_PI) {
        *collapsed = true;
        return 0;
    }
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&e->curve, &r));
    r = snap_radius(r);
    TOV_TRY(mat__trans_dcurve_limits(&e->curve, r, &e->limits));
    TOV_TRY(mat_cop_arc_angles(e));
    e->cons.curve.r = r;
    return 0;
}

static bool box_is_point(const dlimits *l)
{
    return mat_round(l->x_min) == mat_round(l->x_max) && mat_round(l->y_min) == mat_round(l->y_max);
}

/* A removed edge that reached the graph's box (within 1e-6) may have held
 * one of its sides. */
static bool on_graph_border(const dlimits *e, const dlimits *g)
{
    return e->x_min <= g->x_min + MAT_COP_EPS || e->y_min <= g->y_min + MAT_COP_EPS ||
           e->x_max >= g->x_max - MAT_COP_EPS || e->y_max >= g->y_max - MAT_COP_EPS;
}

int mat_cop_snap_edges(g_cont *g, local_edges_control *pool, int op)
{
    TOV_CHECK(TOV_PTR_OK(g) && TOV_PTR_OK(pool), "((unsigned int)(g_cont) > 1000) && ((unsigned int)(local_edges_control) > 1000)",
              ERR_ARG);
    const bool touched_only = op == MAT_COP_OP_UNION || op == MAT_COP_OP_DIFF;
    if (!touched_only)
        g->limits = mat_cop_dlimits_empty();
    bool rebuild = false;
    const int alloc_local_edges = *pool->num_alloc;
    int i = touched_only ? g->first_touched : g->first;
    while (i != -1) {
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "num_edge >= 0 && num_edge <alloc_local_edges", ERR_ARG);
        local_edge *e = &(*pool->local_edges)[i];
        const int next = touched_only ? e->next_touched : e->next;
        if (box_is_point(&e->limits))
            mat_cop_set_del(e, 1);
        const dlimits before = e->limits; /* touched with the box after the rounding */
        if (!mat_cop_del(e)) {
            if (e->type == MAT_CONT_TYPE_CURVE) {
                bool collapsed = false;
                TOV_TRY(snap_arc(e, &collapsed));
                if (collapsed)
                    mat_cop_set_del(e, 1);
            } else {
                e->curve.ps = rounded(e->curve.ps);
                e->curve.pe = rounded(e->curve.pe);
                mat_cop_seg_values(e);
            }
        }
        if (mat_cop_del(e)) {
            if (touched_only && on_graph_border(&e->limits, &g->limits))
                rebuild = true;
            mat_cop_rays_touch_edge(g, i, &before);
            TOV_TRY(mat_cop_unlink_edge(g, i, 0, pool));
        } else {
            mat_cop_rays_touch_edge_move(g, i, &before, &e->limits);
            mat_cop_set_bvs(e, MAT_COP_BV_OUT);
            mat_cop_set_moved(e, 0);
            mat_cop_set_touched(e, 0);
            e->next_touched = -1;
            mat_cop_dlimits_add(&g->limits, &e->limits);
        }
        i = next;
    }
    g->first_touched = -1;
    g->num_touched = 0;
    if (rebuild) {
        g->limits = mat_cop_dlimits_empty();
        const local_edge *edges = *pool->local_edges;
        for (int k = g->first; k != -1; k = edges[k].next) {
            TOV_CHECK(k >= 0 && k < alloc_local_edges, "num_edge >= 0 && num_edge <alloc_local_edges", ERR_ARG);
            mat_cop_dlimits_add(&g->limits, &edges[k].limits);
        }
    }
    return 0;
}
