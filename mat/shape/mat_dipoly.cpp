/*
 * mat_dipoly.cpp -- the double-precision indexed polygon and the
 * self-intersection scan over it.
 */
#include <math.h>
#include <string.h>

#include <algorithm>

#include "mat/query/mat_int.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

#define ERR_OWN MAT_DIPOLY_ERR
#define ERR_ARG 20001
#define ERR_INT_ARG 16001
#define ERR_INT_MEM 16004

#define CLOSED_TEXT(p)                                                                                     \
    "( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) " \
    "== 2 ) && (((mat_cont_struc *) (" p "))->e.poly.flags.is_checked))"

/* Units added around each edge's box before two boxes are compared in the
 * scan's prefilter: the pair routines place a point on both edges, up to
 * their rounding and their one unit of end-point slack. */
#define PREFILTER_SLACK 4.0

namespace {

int ref_exhaustive = 0;
int ref_no_index = 0;
int ref_edge_queries = 0;

bool poly_closed(const mat_cont_struc *poly)
{
    return MAT_REC_TYPE(&poly[0]) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(&poly[1]) == MAT_CONT_TYPE_LIM &&
           MAT_POLY_GET_CHECKED(&poly[0]) != 0;
}

/* Query cells of an edge: its own box, not widened. */
void query_cells(const dedge *de, int *cx1, int *cy1, int *cx2, int *cy2)
{
    *cx1 = de->limits.x_min >> 16;
    *cy1 = de->limits.y_min >> 16;
    *cx2 = de->limits.x_max >> 16;
    *cy2 = de->limits.y_max >> 16;
}

int build_seg(dedge *de, const mat_seg *seg)
{
    de->shape.type = MAT_SHAPE_SEG;
    de->shape.s.seg.ps.x = seg->ps.x;
    de->shape.s.seg.ps.y = seg->ps.y;
    de->shape.s.seg.pe.x = seg->pe.x;
    de->shape.s.seg.pe.y = seg->pe.y;
    memcpy(&de->shape.s.curve.pc, seg, sizeof *seg);
    const double dx = (double)seg->pe.x - (double)seg->ps.x;
    const double dy = (double)seg->pe.y - (double)seg->ps.y;
    de->len = mat_trunc(sqrt(dx * dx + dy * dy) + 0.5);
    return 0;
}

int build_curve(dedge *de, const mat_curve *curve)
{
    de->shape.type = MAT_SHAPE_CURVE;
    dcurve *dc = &de->shape.s.curve;
    dc->ps.x = curve->ps.x;
    dc->ps.y = curve->ps.y;
    dc->pe.x = curve->pe.x;
    dc->pe.y = curve->pe.y;
    dc->pc.x = curve->pc.x;
    dc->pc.y = curve->pc.y;
    dc->flags = MAT_CURVE_GET_CW(curve->flags);
    double r = 0.0, w = 0.0, ang = 0.0, sweep = 0.0;
    TOV_TRY(mat__trans_dcurve_round(dc, &r));
    TOV_TRY(mat__trans_dcurve_representation(0, dc, &w, &ang, &sweep));
    de->len = mat_trunc(w * fabs(sweep) * 0.5);
    return 0;
}

/* The box of a double arc: its ends and every axis point its sweep passes. */
void dcurve_box(const dcurve *dc, dlimits *box)
{
    box->x_min = fmin(dc->ps.x, dc->pe.x);
    box->x_max = fmax(dc->ps.x, dc->pe.x);
    box->y_min = fmin(dc->ps.y, dc->pe.y);
    box->y_max = fmax(dc->ps.y, dc->pe.y);
    const double r = hypot(dc->ps.x - dc->pc.x, dc->ps.y - dc->pc.y);
    const double two_pi = 2.0 * M_PI;
    const double a0 = atan2(dc->ps.y - dc->pc.y, dc->ps.x - dc->pc.x);
    const double a1 = atan2(dc->pe.y - dc->pc.y, dc->pe.x - dc->pc.x);
    /* counter-clockwise span from the lower angle to the upper one */
    double lo = MAT_CURVE_GET_CW(dc->flags) ? a1 : a0;
    double span = MAT_CURVE_GET_CW(dc->flags) ? a0 - a1 : a1 - a0;
    span = fmod(fmod(span, two_pi) + two_pi, two_pi);
    if (dc->ps.x == dc->pe.x && dc->ps.y == dc->pe.y)
        span = two_pi;
    for (int k = 0; k < 4; k++) {
        const double axis = k * (M_PI / 2.0);
        double d = fmod(fmod(axis - lo, two_pi) + two_pi, two_pi);
        /* generous near the ends: a box too large only costs a pair test */
        if (d <= span + 1e-6 || d >= two_pi - 1e-6) {
            const double x = dc->pc.x + r * cos(axis), y = dc->pc.y + r * sin(axis);
            box->x_min = fmin(box->x_min, x);
            box->x_max = fmax(box->x_max, x);
            box->y_min = fmin(box->y_min, y);
            box->y_max = fmax(box->y_max, y);
        }
    }
}

/* The prefilter box of every edge, widened by the slack. */
int prefilter_boxes(const dpoly *dp, dlimits **boxes_p)
{
    *boxes_p = nullptr;
    dlimits *boxes = (dlimits *)TOV_MALLOC((size_t)dp->nedge * sizeof(dlimits));
    TOV_CHECK(TOV_PTR_OK(boxes), "((unsigned int)(boxes) > 1000)", ERR_ARG);
    for (int i = 0; i < dp->nedge; i++) {
        const dedge *de = &dp->edge[i];
        dlimits b;
        if (de->shape.type == MAT_SHAPE_CURVE) {
            dcurve_box(&de->shape.s.curve, &b);
        } else {
            b.x_min = de->limits.x_min;
            b.y_min = de->limits.y_min;
            b.x_max = de->limits.x_max;
            b.y_max = de->limits.y_max;
        }
        boxes[i].x_min = b.x_min - PREFILTER_SLACK;
        boxes[i].y_min = b.y_min - PREFILTER_SLACK;
        boxes[i].x_max = b.x_max + PREFILTER_SLACK;
        boxes[i].y_max = b.y_max + PREFILTER_SLACK;
    }
    *boxes_p = boxes;
    return 0;
}

bool boxes_meet(const dlimits *a, const dlimits *b)
{
    return a->x_min <= b->x_max && b->x_min <= a->x_max && a->y_min <= b->y_max && b->y_min <= a->y_max;
}

/* Appends one result point; the list must carry its magic and grows by
 * MAT_INT_GROW points when full. */
int add_result(ip *result, const point *pt, const dpt *dp)
{
    TOV_CHECK(result->magic == MAT_INT_MAGIC, "ip->magic == 161054", ERR_INT_ARG);
    return MAT_INT_ADD_POINT_ST(result, pt->x, pt->y, dp->x, dp->y, ERR_INT_ARG, ERR_INT_MEM);
}

/* The points of the pair (i, j), i < j, into result: a touch within 9.5
 * units of the vertex two consecutive edges share is no point.  *stop is
 * set when a point ended a stop_at_first scan. */
int scan_pair(const dpoly *dp, int i, int j, bool stop_at_first, ip *result, ip *pair, bool *stop)
{
    const int n = dp->nedge;
    const dedge *ei = &dp->edge[i], *ej = &dp->edge[j];
    TOV_TRY(mat_dipoly_intersect(ei, ej, pair, 0));
    for (int k = 0; k < pair->num; k++) {
        int is_end = 0;
        if (j == i + 1) {
            TOV_TRY(mat_dipoly_is_end(ei, &pair->dpt[k], &is_end));
            if (is_end)
                continue;
        }
        if (i == 0 && j == n - 1) {
            TOV_TRY(mat_dipoly_is_end(ej, &pair->dpt[k], &is_end));
            if (is_end)
                continue;
        }
        const int st = add_result(result, &pair->pt[k], &pair->dpt[k]);
        if (st != 0)
            return TOV_TRACED(st);
        if (stop_at_first) {
            *stop = true;
            return 0;
        }
    }
    return 0;
}

/* The scan edge by edge over the candidates the box index gives (each
 * edge's query), in ascending order of both edges. */
int scan(dpoly *dp, bool stop_at_first, ip *result, ind_list *cand, ip *pair, const dlimits *boxes)
{
    const int n = dp->nedge;
    bool stop = false;
    for (int i = 0; i + 1 < n; i++) {
        TOV_TRY(mat_dipoly_candidates(dp, i, cand));
        for (int c = 0; c < cand->num; c++) {
            const int j = cand->ind[c];
            if (boxes && !boxes_meet(&boxes[i], &boxes[j]))
                continue;
            TOV_TRY(scan_pair(dp, i, j, stop_at_first, result, pair, &stop));
            if (stop)
                return 0;
        }
    }
    return 0;
}

/* Cells of an edge as the index holds it (its box widened by one unit) and
 * as a query for it asks (its own box): the pair (i, j), i < j, is among
 * edge i's candidates exactly when i's query cells meet j's held cells. */
struct edge_cells {
    int qx1, qy1, qx2, qy2; /* query */
    int hx1, hy1, hx2, hy2; /* held */
};

bool index_pairs(const edge_cells *a, const edge_cells *b)
{
    return a->qx1 <= b->hx2 && b->hx1 <= a->qx2 && a->qy1 <= b->hy2 && b->hy1 <= a->qy2;
}

/* Growable array of pair keys (i << 32 | j). */
struct pair_keys {
    unsigned long long *key;
    long long num, cap;
};

int push_key(pair_keys *pk, int i, int j)
{
    if (pk->num == pk->cap) {
        const long long cap = pk->cap < 1024 ? 1024 : 2 * pk->cap;
        void *grown = TOV_REALLOC(pk->key, (size_t)cap * sizeof(unsigned long long));
        TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(keys) > 1000)", ERR_ARG);
        pk->key = (unsigned long long *)grown;
        pk->cap = cap;
    }
    pk->key[pk->num++] = ((unsigned long long)(unsigned)i << 32) | (unsigned)j;
    return 0;
}

/* The pairs the edge-by-edge scan would test (index candidates whose
 * prefilter boxes meet; without an index every pair whose boxes meet),
 * found by one sweep over the edges sorted by the left side of their
 * prefilter box, sorted into the scan's order. */
int sweep_pairs(const dpoly *dp, const dlimits *boxes, bool indexed, pair_keys *pk)
{
    const int n = dp->nedge;
    int *order = (int *)TOV_MALLOC((size_t)n * sizeof(int));
    TOV_CHECK(TOV_PTR_OK(order), "((unsigned int)(order) > 1000)", ERR_ARG);
    edge_cells *cells = nullptr;
    if (indexed) {
        cells = (edge_cells *)TOV_MALLOC((size_t)n * sizeof(edge_cells));
        if (!TOV_PTR_OK(cells)) {
            TOV_FREE(order);
            TOV_CHECK(0, "((unsigned int)(cells) > 1000)", ERR_ARG);
        }
        for (int i = 0; i < n; i++) {
            const limits *l = &dp->edge[i].limits;
            edge_cells *c = &cells[i];
            query_cells(&dp->edge[i], &c->qx1, &c->qy1, &c->qx2, &c->qy2);
            c->hx1 = tov_2d_cell_lo(l->x_min);
            c->hy1 = tov_2d_cell_lo(l->y_min);
            c->hx2 = tov_2d_cell_hi(l->x_max);
            c->hy2 = tov_2d_cell_hi(l->y_max);
        }
    }
    for (int i = 0; i < n; i++)
        order[i] = i;
    /* a strict order: ties of the left side go by edge number */
    std::sort(order, order + n, [boxes](int a, int b) {
        return boxes[a].x_min < boxes[b].x_min || (boxes[a].x_min == boxes[b].x_min && a < b);
    });
    int st = 0;
    for (int a = 0; a < n && st == 0; a++) {
        const int e = order[a];
        const dlimits *be = &boxes[e];
        for (int b = a + 1; b < n; b++) {
            const int f = order[b];
            const dlimits *bf = &boxes[f];
            if (bf->x_min > be->x_max)
                break;
            if (bf->y_min > be->y_max || be->y_min > bf->y_max)
                continue;
            const int i = e < f ? e : f, j = e < f ? f : e;
            if (cells && !index_pairs(&cells[i], &cells[j]))
                continue;
            if ((st = push_key(pk, i, j)) != 0)
                break;
        }
    }
    if (cells)
        TOV_FREE(cells);
    TOV_FREE(order);
    if (st != 0)
        return TOV_TRACED(st);
    std::sort(pk->key, pk->key + pk->num);
    return 0;
}

/* The same scan over the pairs of one sweep. */
int scan_swept(const dpoly *dp, bool stop_at_first, ip *result, ip *pair, const dlimits *boxes, bool indexed)
{
    pair_keys pk = {nullptr, 0, 0};
    int st = sweep_pairs(dp, boxes, indexed, &pk);
    bool stop = false;
    for (long long k = 0; st == 0 && k < pk.num && !stop; k++)
        st = scan_pair(dp, (int)(pk.key[k] >> 32), (int)(pk.key[k] & 0xFFFFFFFFu), stop_at_first, result, pair,
                       &stop);
    if (pk.key)
        TOV_FREE(pk.key);
    return TOV_TRACED(st);
}

} // namespace

void mat_dipoly_set_reference(int exhaustive, int no_index)
{
    ref_exhaustive = exhaustive;
    ref_no_index = no_index;
}

void mat_dipoly_set_edge_queries(int on)
{
    ref_edge_queries = on != 0;
}

int mat__dipoly_init(dpoly *dpoly)
{
    TOV_CHECK_PTR(dpoly, ERR_OWN);
    memset(dpoly, 0, sizeof *dpoly);
    return 0;
}

/* Whether a record of nedge edges gets a box index. */
static bool wants_index(int nedge)
{
    return nedge > MAT_DIPOLY_INDEX_MIN && !ref_no_index;
}

/* mat__dipoly_create, with the index left out when it is not wanted (the
 * swept scan reads only the edges). */
static int dipoly_build(dpoly *dpoly, const mat_cont_struc *poly, bool with_index)
{
    TOV_CHECK_PTR(dpoly, ERR_OWN);
    TOV_CHECK_PTR(poly, ERR_OWN);
    TOV_CHECK(poly_closed(poly), CLOSED_TEXT("poly"), ERR_OWN);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, ERR_OWN);
    int nedge = 0;
    TOV_TRY(mat__poly_get_nedges(poly, &nedge));
    if (with_index && wants_index(nedge)) {
        TOV_TRY(tov__2d_create(nullptr, 0, nullptr, &dpoly->index));
        TOV_TRY(tov__2d_set_init_quant(dpoly->index, nedge));
        TOV_TRY(tov__sort_ind_list_construct(&dpoly->ind_list, 10, 10));
    } else {
        dpoly->index = 0;
    }
    if (nedge > 0) {
        dpoly->edge = (dedge *)TOV_MALLOC((size_t)nedge * sizeof(dedge));
        TOV_CHECK(TOV_PTR_OK(dpoly->edge), "((unsigned int)(dpoly->edge) > 1000)", ERR_ARG);
        memset(dpoly->edge, 0, (size_t)nedge * sizeof(dedge));
    }
    double running = 0.0;
    for (int i = 0; i < nedge; i++) {
        const mat_cont_struc *rec = MAT_POLY_EDGE(poly, i);
        dedge *de = &dpoly->edge[i];
        const int type = MAT_REC_TYPE(rec);
        TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE,
                  "edge->flags.type == 3 || edge->flags.type == 4", ERR_OWN);
        TOV_TRY(mat__trans_edge_limits(rec, &de->limits));
        if (dpoly->index != 0)
            TOV_TRY(tov__2d_update(dpoly->index, tov_2d_cell_lo(de->limits.x_min), tov_2d_cell_lo(de->limits.y_min),
                                   tov_2d_cell_hi(de->limits.x_max), tov_2d_cell_hi(de->limits.y_max), i));
        if (type == MAT_CONT_TYPE_SEG)
            TOV_TRY(build_seg(de, &rec->e.seg));
        else
            TOV_TRY(build_curve(de, &rec->e.curve));
        de->cum_len = running;
        running += de->len;
    }
    dpoly->total_length = running;
    dpoly->nedge = nedge;
    dpoly->poly = poly;
    TOV_TRY(mat__poly_get_limits(poly, &dpoly->limits));
    if (dpoly->index != 0)
        TOV_TRY(tov__2d_sort(dpoly->index, 0));
    return 0;
}

int mat__dipoly_create(dpoly *dpoly, const mat_cont_struc *poly)
{
    const int st = dipoly_build(dpoly, poly, true);
    return TOV_TRACED(st);
}

int mat__dipoly_free(dpoly *dpoly)
{
    TOV_CHECK_PTR(dpoly, ERR_OWN);
    if (dpoly->index != 0) {
        TOV_TRY(tov__2d_delete(dpoly->index));
        dpoly->index = 0;
        if (dpoly->ind_list.magic != 0)
            TOV_TRY(tov__sort_ind_list_destruct(&dpoly->ind_list));
    }
    if (dpoly->edge)
        TOV_FREE(dpoly->edge);
    memset(dpoly, 0, sizeof *dpoly);
    return 0;
}

int mat__dipoly_find(dpoly *dpoly, int cx1, int cy1, int cx2, int cy2)
{
    TOV_CHECK_PTR(dpoly, ERR_OWN);
    if (dpoly->index == 0)
        return 0;
    TOV_TRY(tov__2d_find(dpoly->index, cx1, cy1, cx2, cy2, 0, &dpoly->ind_list));
    return 0;
}

int mat_dipoly_find_edge(dpoly *dpoly, const dedge *de)
{
    TOV_CHECK_PTR(dpoly, ERR_OWN);
    TOV_CHECK_PTR(de, ERR_OWN);
    if (dpoly->index == 0)
        return 0;
    int cx1, cy1, cx2, cy2;
    query_cells(de, &cx1, &cy1, &cx2, &cy2);
    TOV_TRY(tov__2d_find(dpoly->index, cx1, cy1, cx2, cy2, 0, &dpoly->ind_list));
    return 0;
}

int mat__dipoly_remove_edge(dpoly *dpoly, int i)
{
    TOV_CHECK_PTR(dpoly, ERR_OWN);
    TOV_CHECK(i >= 0 && i < dpoly->nedge, "i < dpoly->nedge", ERR_OWN);
    if (dpoly->index != 0)
        TOV_TRY(tov__2d_remove(dpoly->index, i));
    return 0;
}

/* Half away from zero, then truncated, as the record's doubles are
 * brought back to whole units. */
static int round_away(double v)
{
    return mat_trunc(v >= 0.0 ? v + 0.5 : v - 0.5);
}

int mat__dipoly_edge2shape(const dedge *de, shape *shape)
{
    TOV_CHECK_PTR(de, ERR_OWN);
    TOV_CHECK_PTR(shape, ERR_OWN);
    if (de->shape.type == MAT_SHAPE_SEG) {
        shape->type = MAT_SHAPE_SEG;
        mat_dedge_seg(de, &shape->s.seg);
        return 0;
    }
    TOV_CHECK(de->shape.type == MAT_SHAPE_CURVE, "de->shape.type == 4", ERR_OWN);
    const dcurve *dc = &de->shape.s.curve;
    shape->type = MAT_SHAPE_CURVE;
    shape->s.curve.ps.x = round_away(dc->ps.x);
    shape->s.curve.ps.y = round_away(dc->ps.y);
    shape->s.curve.pe.x = round_away(dc->pe.x);
    shape->s.curve.pe.y = round_away(dc->pe.y);
    shape->s.curve.pc.x = round_away(dc->pc.x);
    shape->s.curve.pc.y = round_away(dc->pc.y);
    MAT_CURVE_SET_CW(shape->s.curve.flags, MAT_CURVE_GET_CW(dc->flags));
    return 0;
}

int mat_dipoly_candidates(dpoly *dpoly, int cur, ind_list *list)
{
    TOV_CHECK_PTR(dpoly, ERR_OWN);
    TOV_CHECK_PTR(list, ERR_OWN);
    TOV_CHECK(cur >= 0 && cur < dpoly->nedge, "cur >= 0 && cur < dpoly->nedge", ERR_OWN);
    TOV_TRY(tov__sort_ind_list_clear(list));
    if (dpoly->index == 0) {
        for (int j = cur + 1; j < dpoly->nedge; j++)
            TOV_TRY(tov__sort_ind_list_add(list, j));
        return 0;
    }
    TOV_TRY(mat_dipoly_find_edge(dpoly, &dpoly->edge[cur]));
    for (int k = 0; k < dpoly->ind_list.num; k++) {
        if (dpoly->ind_list.ind[k] > cur)
            TOV_TRY(tov__sort_ind_list_add(list, dpoly->ind_list.ind[k]));
    }
    /* ascending, so that the scan's points come in one order whatever
     * order the index keeps its cells in */
    std::sort(list->ind, list->ind + list->num);
    return 0;
}

int mat_dipoly_intersect(const dedge *de1, const dedge *de2, ip *ip, int append)
{
    TOV_CHECK_PTR(de1, ERR_OWN);
    TOV_CHECK_PTR(de2, ERR_OWN);
    const int t1 = de1->shape.type, t2 = de2->shape.type;
    if (t1 == MAT_SHAPE_SEG && t2 == MAT_SHAPE_SEG) {
        mat_seg s1, s2;
        mat_dedge_seg(de1, &s1);
        mat_dedge_seg(de2, &s2);
        TOV_TRY(mat__int_seg2seg(&s1, &s2, ip, append));
    } else if (t1 == MAT_SHAPE_SEG && t2 == MAT_SHAPE_CURVE) {
        TOV_TRY(mat__int_dseg2dcurve(&de1->shape.s.seg, &de2->shape.s.curve, ip, append));
    } else if (t1 == MAT_SHAPE_CURVE && t2 == MAT_SHAPE_SEG) {
        TOV_TRY(mat__int_dseg2dcurve(&de2->shape.s.seg, &de1->shape.s.curve, ip, append));
    } else if (t1 == MAT_SHAPE_CURVE && t2 == MAT_SHAPE_CURVE) {
        TOV_TRY(mat__int_dcurve2dcurve(&de1->shape.s.curve, &de2->shape.s.curve, ip, append));
    }
    return 0;
}

int mat_dipoly_is_end(const dedge *de, const dpt *dpt, int *is_end)
{
    TOV_CHECK_PTR(de, ERR_OWN);
    TOV_CHECK_PTR(dpt, ERR_OWN);
    TOV_CHECK_PTR(is_end, ERR_OWN);
    const double d = hypot(de->shape.s.seg.pe.x - dpt->x, de->shape.s.seg.pe.y - dpt->y);
    *is_end = d + 0.5 < 10.0 ? 1 : 0;
    return 0;
}

/* The scan: edge by edge over the index, or (swept) over the pairs of one
 * sweep, which are the same pairs in the same order as long as no edge
 * has been removed from the index. */
static int si_run(dpoly *dpoly, bool stop_at_first, ip *ip, bool swept)
{
    TOV_CHECK_PTR(dpoly, ERR_OWN);
    TOV_CHECK_PTR(ip, ERR_OWN);
    ind_list cand;
    memset(&cand, 0, sizeof cand);
    TOV_TRY(tov__sort_ind_list_construct(&cand, 10, 10));
    struct ip pair;
    memset(&pair, 0, sizeof pair);
    int st = mat__int_construct(&pair, 4);
    if (st != 0) {
        tov__sort_ind_list_destruct(&cand);
        return TOV_TRACED(st);
    }
    dlimits *boxes = nullptr;
    if (ip->magic != MAT_INT_MAGIC) {
        tov__log_assert("ip->magic == 161054", __FILE__, __LINE__);
        st = ERR_INT_ARG;
    } else {
        ip->num = 0;
        if (!ref_exhaustive && dpoly->nedge > 0)
            st = prefilter_boxes(dpoly, &boxes);
        if (st == 0 && swept)
            st = scan_swept(dpoly, stop_at_first, ip, &pair, boxes, wants_index(dpoly->nedge));
        else if (st == 0)
            st = scan(dpoly, stop_at_first, ip, &cand, &pair, boxes);
    }
    if (boxes)
        TOV_FREE(boxes);
    mat__int_destruct(&pair);
    tov__sort_ind_list_destruct(&cand);
    return TOV_TRACED(st);
}

int mat__dipoly_si(dpoly *dpoly, bool stop_at_first, ip *ip)
{
    const int st = si_run(dpoly, stop_at_first, ip, false);
    return TOV_TRACED(st);
}

int mat__poly_si(const mat_cont_struc *poly, bool stop_at_first, point **points, int *numpt)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(numpt), "((unsigned int)(poly) > 1000) && ((unsigned int)(numpt) > 1000)",
              ERR_ARG);
    TOV_CHECK(poly_closed(poly), CLOSED_TEXT("poly"), ERR_ARG);
    *numpt = 0;
    if (points)
        *points = nullptr;
    ip result;
    memset(&result, 0, sizeof result);
    TOV_TRY(mat__int_construct(&result, 2));
    dpoly dp;
    mat__dipoly_init(&dp);
    /* The sweep needs the edges' boxes only; the edge-by-edge scan over the
     * index stays as the reference it is held against in the tests. */
    const bool swept = !ref_edge_queries && !ref_exhaustive;
    int st = dipoly_build(&dp, poly, !swept);
    if (st == 0)
        st = si_run(&dp, stop_at_first, &result, swept);
    const int st_free = mat__dipoly_free(&dp);
    if (st == 0)
        st = st_free;
    if (st == 0 && points && result.num > 0) {
        point *out = (point *)TOV_MALLOC((size_t)result.num * sizeof(point));
        if (!TOV_PTR_OK(out)) {
            tov__log_assert("((unsigned int)(*points) > 1000)", __FILE__, __LINE__);
            st = ERR_ARG;
        } else {
            memcpy(out, result.pt, (size_t)result.num * sizeof(point));
            *points = out;
        }
    }
    if (st == 0)
        *numpt = result.num;
    mat__int_destruct(&result);
    return TOV_TRACED(st);
}
