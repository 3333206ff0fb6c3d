/*
 * mat_poly.cpp -- building, closing, orienting and measuring polygons.
 *
 * The boolean engine, the fill and the contour builders produce every result
 * edge by edge through mat__poly_add_edges_round, so the append path keeps
 * to integer work for segments and touches only the edges it joins.
 */
#include "mat/shape/mat_poly.h"

#include <limits.h>
#include <math.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdint.h>
#include <string.h>

#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

/* Texts of the polygon checks, as every module of the kernel writes them. */
#define POLY_TEST_TEXT(p)                                                                          \
    "( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) == 2 ) )"
#define CHECKED_TEST_TEXT(p)                                                                       \
    "( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) == 2 ) && (((mat_cont_struc *) (" p "))->e.poly.flags.is_checked))"
#define EDGE_TYPE_TEXT(e)                                                                          \
    "( ((((mat_cont_struc *) (" e "))->flags.type) == 3) || ((((mat_cont_struc *) (" e "))->flags.type) == 4))"

static const double k_pi = 3.14159265358979323846;
static const double k_two_pi = 6.28318530717958647692;
static const double k_units_per_inch = 10160000.0;

static inline int is_poly(const mat_cont_struc *p)
{
    return MAT_REC_TYPE(p) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(p + 1) == MAT_CONT_TYPE_LIM;
}

static inline int is_edge(const mat_cont_struc *e)
{
    int t = MAT_REC_TYPE(e);
    return t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE;
}

static inline void grow_box(limits *dst, const limits *box)
{
    if (box->x_min < dst->x_min)
        dst->x_min = box->x_min;
    if (box->y_min < dst->y_min)
        dst->y_min = box->y_min;
    if (box->x_max > dst->x_max)
        dst->x_max = box->x_max;
    if (box->y_max > dst->y_max)
        dst->y_max = box->y_max;
}

static inline int same_point(const point *a, const point *b)
{
    return a->x == b->x && a->y == b->y;
}

/* ------------------------------------------------------------------ */
/* creation and access                                                  */
/* ------------------------------------------------------------------ */

int mat__poly_create_fn(int nrec, mat_cont_struc **poly_p, const char *file, int line)
{
    TOV_CHECK_PTR(poly_p, MAT_POLY_ERR_ARG);
    TOV_ASSERT(nrec >= 0, MAT_POLY_ERR_ARG);
    if (nrec < 2)
        nrec += 2;
    mat_cont_struc *poly = (mat_cont_struc *)tov__mem_malloc(
        tov_mem_isize((long long)nrec * (long long)sizeof(mat_cont_struc)), 1, file, line);
    TOV_CHECK(TOV_PTR_OK(poly), "((unsigned int)(poly) > 1000)", MAT_POLY_ERR_MEM);
    memset(poly, 0, 2 * sizeof(mat_cont_struc));
    MAT_REC_SET_TYPE(poly, MAT_CONT_TYPE_POLY);
    poly->e.poly.nedge = 0;
    poly->e.poly.nalloc = nrec;
    poly->e.poly.ntop = -1;
    poly->e.poly.ytop = -INT_MAX;
    poly->e.poly.next_isl = -1;
    poly->e.poly.flags = MAT_POLY_IS_ISLAND;
    mat_cont_struc *lim = MAT_POLY_LIM(poly);
    MAT_REC_SET_TYPE(lim, MAT_CONT_TYPE_LIM);
    lim->e.lim.limits = (limits)MAT_LIMITS_EMPTY_INIT;
    *poly_p = poly;
    return 0;
}

int mat__poly_free(mat_cont_struc *poly)
{
    if (!TOV_PTR_OK(poly))
        return 0;
    tov__mem_free(poly, 1, __FILE__, __LINE__);
    return 0;
}

int mat__poly_get_nedges(const mat_cont_struc *poly, int *nedges)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(nedges, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(poly), POLY_TEST_TEXT("poly"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    *nedges = poly->e.poly.nedge;
    return 0;
}

int mat__poly_get_edge(mat_cont_struc *poly, int ne, mat_cont_struc **edge_p)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(edge_p, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(poly), POLY_TEST_TEXT("poly"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_ASSERT(ne >= 0 && ne < poly->e.poly.nedge, MAT_POLY_ERR_ARG);
    *edge_p = MAT_POLY_EDGE(poly, ne);
    return 0;
}

int mat__poly_get_limits(const mat_cont_struc *poly, limits *lim)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(poly) && MAT_POLY_GET_CHECKED(poly), CHECKED_TEST_TEXT("poly"), MAT_POLY_ERR_ARG);
    *lim = MAT_POLY_LIM(poly)->e.lim.limits;
    return 0;
}

/* ------------------------------------------------------------------ */
/* box of one edge                                                      */
/* ------------------------------------------------------------------ */

static inline void seg_limits(const mat_seg *s, limits *box)
{
    box->x_min = s->ps.x < s->pe.x ? s->ps.x : s->pe.x;
    box->x_max = s->ps.x < s->pe.x ? s->pe.x : s->ps.x;
    box->y_min = s->ps.y < s->pe.y ? s->ps.y : s->pe.y;
    box->y_max = s->ps.y < s->pe.y ? s->pe.y : s->ps.y;
}

/* The box of an arc record (re-centred first when round). */
static int arc_limits(mat_cont_struc *edge, limits *box, char round)
{
    mat_curve *c = &edge->e.curve;
    dcurve dc = {{(double)c->ps.x, (double)c->ps.y},
                 {(double)c->pe.x, (double)c->pe.y},
                 {(double)c->pc.x, (double)c->pc.y},
                 c->flags & MAT_CURVE_CW_BIT};
    double r = -1.0;
    if (round) {
        TOV_TRY(mat__trans_dcurve_round(&dc, &r));
        c->pc.x = mat_round(dc.pc.x);
        c->pc.y = mat_round(dc.pc.y);
    }
    if (c->pc.x == c->ps.x && c->ps.x == c->pe.x) {
        /* An arc whose ends lie straight above or below its centre: a half
         * or full circle whose box follows from the integers alone. */
        long long ts = llabs((long long)c->ps.y - c->pc.y);
        long long te = llabs((long long)c->pe.y - c->pc.y);
        long long t = ts > te ? ts : te;
        int cw = MAT_CURVE_GET_CW(c->flags);
        if (c->pe.y == c->ps.y) {
            box->x_min = mat_clamp(c->pc.x - t);
            box->x_max = mat_clamp(c->pc.x + t);
            box->y_min = mat_clamp(c->pc.y - t);
            box->y_max = mat_clamp(c->pc.y + t);
            return 0;
        }
        int left; /* the arc lies left of its centre */
        if (c->pe.y < c->ps.y) {
            box->y_min = c->pe.y;
            box->y_max = c->ps.y;
            left = !cw;
        } else {
            box->y_min = c->ps.y;
            box->y_max = c->pe.y;
            left = cw;
        }
        box->x_min = left ? mat_clamp(c->pc.x - t) : c->pc.x;
        box->x_max = left ? c->pc.x : mat_clamp(c->pc.x + t);
        return 0;
    }
    dlimits dl;
    TOV_TRY(mat__trans_dcurve_limits(&dc, r, &dl));
    box->x_min = mat_round(dl.x_min);
    box->y_min = mat_round(dl.y_min);
    box->x_max = mat_round(dl.x_max);
    box->y_max = mat_round(dl.y_max);
    return 0;
}

int mat_poly_edge_limits(mat_cont_struc *edge, limits *box, char round)
{
    TOV_CHECK(is_edge(edge), EDGE_TYPE_TEXT("edge"), MAT_POLY_ERR_ARG);
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        seg_limits(&edge->e.seg, box);
        return 0;
    }
    return arc_limits(edge, box, round);
}

/* mat_poly_edge_limits of a record already known to be an edge: the
 * appends and the close take a box of every edge, nearly all segments. */
static inline int known_edge_limits(mat_cont_struc *edge, limits *box, char round)
{
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        seg_limits(&edge->e.seg, box);
        return 0;
    }
    return arc_limits(edge, box, round);
}

/* ------------------------------------------------------------------ */
/* appending                                                            */
/* ------------------------------------------------------------------ */

/* Whether the top edge T and the last edge L meet at the top, for the two
 * repairs below, which both pair a segment with an arc: the two edges are
 * measured (crossings first, then nearest points) and touch at distance 0
 * when the point found on L lies at the top height. */
static int edges_touch_at_top(const mat_cont_struc *t, const mat_cont_struc *l, int ytop, int *touch)
{
    *touch = 0;
    int l_is_seg = MAT_REC_TYPE(l) == MAT_CONT_TYPE_SEG;
    const mat_seg *seg = l_is_seg ? &l->e.seg : &t->e.seg;
    const mat_curve *curve = l_is_seg ? &t->e.curve : &l->e.curve;
    point on_seg, on_curve;
    int dist = 0, intersect = 0;
    /* the distance module's work records serve the measurement */
    TOV_TRY(mat_dist_init());
    TOV_TRY(mat_dist_seg2curve(seg, curve, DIST_MODE_FULL, &on_seg, &on_curve, &dist, &intersect));
    *touch = dist == 0 && (l_is_seg ? on_seg.y : on_curve.y) == ytop;
    return 0;
}

/* Top-touch test of the single-edge engines: when the last edge L reaches
 * the current top again and touches the top edge T there, the later
 * boolean passes would see one vertex twice at the top; L is nudged off. */
static int top_touch(mat_cont_struc *poly, mat_cont_struc *first_new)
{
    int k = poly->e.poly.nedge - 1;
    int ntop = poly->e.poly.ntop;
    if (ntop < 0 || k - ntop <= 1)
        return 0;
    mat_cont_struc *l = MAT_POLY_EDGE(poly, k);
    mat_cont_struc *first = MAT_POLY_EDGE(poly, 0);
    if (ntop == 0 && is_edge(first) && same_point(&first->e.seg.ps, &l->e.seg.pe))
        return 0;
    mat_cont_struc *t = MAT_POLY_EDGE(poly, ntop);
    if (k - ntop == 2 && same_point(&l->e.seg.ps, &t->e.seg.pe))
        return 0;

    mat_cont_struc *before_l = MAT_POLY_EDGE(poly, k - 1);
    int lift = MAT_REC_TYPE(t) == MAT_CONT_TYPE_CURVE && MAT_REC_TYPE(l) == MAT_CONT_TYPE_SEG &&
               l->e.seg.ps.y == l->e.seg.pe.y && MAT_REC_TYPE(before_l) == MAT_CONT_TYPE_SEG;
    int lower = !lift && MAT_REC_TYPE(t) == MAT_CONT_TYPE_SEG && MAT_REC_TYPE(l) == MAT_CONT_TYPE_CURVE &&
                l->e.curve.ps.y == l->e.curve.pe.y && l->e.curve.pc.y == l->e.curve.ps.y;
    /* Touching edges that neither repair applies to are left as they are,
     * so they need not be measured. */
    if (!lift && !lower)
        return 0;
    /* A repair that would move a point out of the coordinate range is not
     * made. */
    if ((lift && poly->e.poly.ytop >= INT_MAX) || (lower && l->e.curve.pc.y < -INT_MAX + 10))
        return 0;
    int touch = 0;
    TOV_TRY(edges_touch_at_top(t, l, poly->e.poly.ytop, &touch));
    if (!touch)
        return 0;
    if (lift) {
        l->e.seg.ps.y += 1;
        l->e.seg.pe.y += 1;
        before_l->e.seg.pe.y += 1;
        first_new->e.seg.ps.y += 1;
        poly->e.poly.ntop = k;
        poly->e.poly.ytop += 1;
        MAT_POLY_LIM(poly)->e.lim.limits.y_max += 1;
    } else {
        l->e.curve.pc.y -= 10;
    }
    return 0;
}

/* The argument checks of an append, in their order; each failure is one
 * record and 20001. */
static int add_edges_door(mat_cont_struc **poly_p, const mat_cont_struc *edges, int num_edges)
{
    TOV_CHECK_PTR(poly_p, MAT_POLY_ERR_ARG);
    TOV_ASSERT(num_edges > 0, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(*poly_p, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(*poly_p), POLY_TEST_TEXT("*poly_p"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(*poly_p), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(edges, MAT_POLY_ERR_ARG);
    return 0;
}

/* Join step of an append to a polygon with edges: the open last edge now
 * ends where first_new starts, and is counted in the box and the top. */
static int join_last(mat_cont_struc *poly, mat_cont_struc *first_new, char round, char check_join)
{
    int k = poly->e.poly.nedge - 1;
    mat_cont_struc *last = MAT_POLY_EDGE(poly, k);
    TOV_CHECK(is_edge(last), EDGE_TYPE_TEXT("last_edge"), MAT_POLY_ERR_ARG);
    last->e.seg.pe = first_new->e.seg.ps;
    int v = last->e.seg.ps.y;
    limits box;
    TOV_TRY(known_edge_limits(last, &box, round));
    if (MAT_REC_TYPE(last) == MAT_CONT_TYPE_CURVE && box.y_max > last->e.curve.ps.y &&
        box.y_max > last->e.curve.pe.y)
        v = box.y_max;
    grow_box(&MAT_POLY_LIM(poly)->e.lim.limits, &box);
    if (v > poly->e.poly.ytop) {
        poly->e.poly.ntop = k;
        poly->e.poly.ytop = v;
    }
    if (check_join && v == poly->e.poly.ytop)
        TOV_TRY(top_touch(poly, first_new));
    return 0;
}

/* join_last of a segment whose start stays below the top where the join
 * is checked: the appends' common case, taken without the call.  false
 * (nothing changed) leaves the join to join_last. */
static inline bool join_last_seg(mat_cont_struc *poly, const mat_cont_struc *first_new, char check_join)
{
    const int k = poly->e.poly.nedge - 1;
    mat_cont_struc *last = MAT_POLY_EDGE(poly, k);
    const int v = last->e.seg.ps.y;
    if (MAT_REC_TYPE(last) != MAT_CONT_TYPE_SEG || (check_join && v >= poly->e.poly.ytop))
        return false;
    last->e.seg.pe = first_new->e.seg.ps;
    limits box;
    seg_limits(&last->e.seg, &box);
    grow_box(&MAT_POLY_LIM(poly)->e.lim.limits, &box);
    if (v > poly->e.poly.ytop) {
        poly->e.poly.ntop = k;
        poly->e.poly.ytop = v;
    }
    return true;
}

/* The append itself, for arguments that passed add_edges_door. */
static int add_edges_checked(mat_cont_struc **poly_p, mat_cont_struc *edges, char round, char check_join,
                             int num_edges)
{
    mat_cont_struc *poly = *poly_p;
    limits *lim = &MAT_POLY_LIM(poly)->e.lim.limits;
    int nedge = poly->e.poly.nedge;
    limits box;

    if (nedge > 0)
        TOV_TRY(join_last(poly, &edges[0], round, check_join));

    for (int i = 0; i < num_edges; i++) {
        mat_cont_struc *e = &edges[i];
        if (e->e.seg.ps.y > poly->e.poly.ytop) {
            poly->e.poly.ntop = nedge + i;
            poly->e.poly.ytop = e->e.seg.ps.y;
        }
        if (i == num_edges - 1)
            break; /* stays open until the next append or the close */
        TOV_CHECK(is_edge(e), EDGE_TYPE_TEXT("edge"), MAT_POLY_ERR_ARG);
        e->e.seg.pe = edges[i + 1].e.seg.ps;
        TOV_TRY(known_edge_limits(e, &box, round));
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE && box.y_max > poly->e.poly.ytop) {
            poly->e.poly.ntop = nedge + i;
            poly->e.poly.ytop = box.y_max;
        }
        grow_box(lim, &box);
    }

    long long needed = (long long)nedge + num_edges + 2;
    if (needed > poly->e.poly.nalloc) {
        long long count = (long long)nedge + num_edges + MAT_POLY_GROW;
        mat_cont_struc *grown = NULL;
        if (count <= INT_MAX)
            grown = (mat_cont_struc *)TOV_REALLOC(poly, count * (long long)sizeof(mat_cont_struc));
        TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(new_poly) > 1000)", MAT_POLY_ERR_MEM);
        poly = grown;
        *poly_p = poly;
        poly->e.poly.nalloc = (int)count;
    }
    /* Records the caller placed at the end already are counted in place. */
    if (edges != MAT_POLY_EDGE(poly, nedge))
        memcpy(MAT_POLY_EDGE(poly, nedge), edges, (size_t)num_edges * sizeof(mat_cont_struc));
    poly->e.poly.nedge = nedge + num_edges;
    return 0;
}

/* A refused argument is reported once, by the door itself. */
#define RETURN_IF_REFUSED(door)               \
    do {                                      \
        int door_status_ = (door);            \
        if (door_status_ != 0)                \
            return door_status_;              \
    } while (0)

int mat__poly_add_edges_round(mat_cont_struc **poly_p, mat_cont_struc *edges, char round, char check_join,
                              int num_edges)
{
    RETURN_IF_REFUSED(add_edges_door(poly_p, edges, num_edges));
    return add_edges_checked(poly_p, edges, round, check_join, num_edges);
}

int mat_poly_append_own(mat_cont_struc **poly_p, mat_cont_struc *edges, char round, char check_join,
                        int num_edges)
{
    return add_edges_checked(poly_p, edges, round, check_join, num_edges);
}

int mat_poly_append_placed(mat_cont_struc **poly_p, char round, char check_join, int num_edges)
{
    mat_cont_struc *poly = *poly_p;
    /* In place there is no growth: a moved array would leave the records
     * behind. */
    TOV_ASSERT(num_edges > 0 && (long long)poly->e.poly.nedge + num_edges + 2 <= poly->e.poly.nalloc,
               MAT_POLY_ERR_ARG);
    return add_edges_checked(poly_p, MAT_POLY_EDGE(poly, poly->e.poly.nedge), round, check_join, num_edges);
}

int mat_poly_append_placed_singly(mat_cont_struc **poly_p, char round, char check_join, int num_edges)
{
    mat_cont_struc *poly = *poly_p;
    TOV_ASSERT(num_edges > 0 && (long long)poly->e.poly.nedge + num_edges + 2 <= poly->e.poly.nalloc,
               MAT_POLY_ERR_ARG);
    /* Each record as an append of that one record would take it: the
     * previous edge joined to it, then its start counted in the top. */
    const int end = poly->e.poly.nedge + num_edges;
    for (int nedge = poly->e.poly.nedge; nedge < end; nedge++) {
        mat_cont_struc *e = MAT_POLY_EDGE(poly, nedge);
        if (nedge > 0 && !join_last_seg(poly, e, check_join))
            TOV_TRY(join_last(poly, e, round, check_join));
        if (e->e.seg.ps.y > poly->e.poly.ytop) {
            poly->e.poly.ntop = nedge;
            poly->e.poly.ytop = e->e.seg.ps.y;
        }
        poly->e.poly.nedge = nedge + 1;
    }
    return 0;
}

int mat__poly_add_edges(mat_cont_struc **poly_p, mat_cont_struc *edges, int num_edges)
{
    RETURN_IF_REFUSED(add_edges_door(poly_p, edges, num_edges));
    return add_edges_checked(poly_p, edges, 1, 0, num_edges);
}

int mat__poly_add_mat_shapes(mat_cont_struc **poly_p, const shape *shapes, int count)
{
    TOV_CHECK_PTR(poly_p, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(shapes, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(*poly_p, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(*poly_p), POLY_TEST_TEXT("*poly_p"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(*poly_p), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    for (int i = 0; i < count; i++) {
        const shape *s = &shapes[i];
        TOV_CHECK(s->type == MAT_SHAPE_SEG || s->type == MAT_SHAPE_CURVE,
                  "(shape->type == 2) || (shape->type == 4)", MAT_POLY_ERR_ARG);
        /* Both payloads open with ps and pe. */
        const mat_seg *ends = &s->s.seg;
        long long dx = llabs((long long)ends->pe.x - ends->ps.x);
        long long dy = llabs((long long)ends->pe.y - ends->ps.y);
        if (dx <= 1 && dy <= 1 && count > 1)
            continue;
        mat_cont_struc rec;
        memset(&rec, 0, sizeof(rec));
        if (s->type == MAT_SHAPE_SEG) {
            MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_SEG);
            rec.e.seg = s->s.seg;
        } else {
            MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_CURVE);
            rec.e.curve = s->s.curve;
        }
        TOV_TRY(mat__poly_add_edges(poly_p, &rec, 1));
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* edge log records                                                     */
/* ------------------------------------------------------------------ */

static void log_edge(const mat_cont_struc *edge)
{
    const mat_seg *s = &edge->e.seg;
    double xs = s->ps.x, ys = s->ps.y, xe = s->pe.x, ye = s->pe.y;
    /* value * 25.4 / units per inch, in that order: the texts are compared
     * digit for digit and a folded factor rounds differently. */
    const double mm = 25.4, in = k_units_per_inch;
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        tov__log_write("NONE", tov__nls_nlst(TOV_MSG("GENERAL", "Segment coordinates (mm): XS=%f,YS=%f,XE=%f,YE=%f\n")),
                       xs * mm / in, ys * mm / in, xe * mm / in, ye * mm / in);
        tov__log_write("NONE", tov__nls_nlst(TOV_MSG("GENERAL", "Segment coordinates (Inch): XS=%f,YS=%f,XE=%f,YE=%f\n")),
                       xs / in, ys / in, xe / in, ye / in);
    } else {
        tov__log_write("NONE", tov__nls_nlst(TOV_MSG("GENERAL", "Curve coordinates (mm): XS=%f,YS=%f,XE=%f,YE=%f\n")),
                       xs * mm / in, ys * mm / in, xe * mm / in, ye * mm / in);
        tov__log_write("NONE", tov__nls_nlst(TOV_MSG("GENERAL", "Curve coordinates (Inch): XS=%f,YS=%f,XE=%f,YE=%f\n")),
                       xs / in, ys / in, xe / in, ye / in);
    }
}

/* ------------------------------------------------------------------ */
/* area terms                                                           */
/* ------------------------------------------------------------------ */

static inline double seg_term(const point *ps, const point *pe, int y0)
{
    return (((double)ps->y - y0) + ((double)pe->y - y0)) / 2.0 * ((double)pe->x - ps->x);
}

/* Twice seg_term, the same bits scaled by two: the heights' sum and the run
 * are exact (integers of at most 34 bits) and the product is rounded once. */
static inline double seg_term_twice(const point *ps, const point *pe, double y0_twice)
{
    return (((double)ps->y + (double)pe->y) - y0_twice) * ((double)pe->x - (double)ps->x);
}

/* seg_term_twice of two segments at once, two coordinates to a register:
 * the same operations on the same values, so the same two doubles. */
static inline void seg_pair_terms_twice(const mat_cont_struc *e0, const mat_cont_struc *e1, double y0_twice,
                                        double *t0, double *t1)
{
#if defined(__SSE2__)
    __m128d s0 = _mm_cvtepi32_pd(_mm_loadl_epi64((const __m128i *)&e0->e.seg.ps)); /* x, y */
    __m128d p0 = _mm_cvtepi32_pd(_mm_loadl_epi64((const __m128i *)&e0->e.seg.pe));
    __m128d s1 = _mm_cvtepi32_pd(_mm_loadl_epi64((const __m128i *)&e1->e.seg.ps));
    __m128d p1 = _mm_cvtepi32_pd(_mm_loadl_epi64((const __m128i *)&e1->e.seg.pe));
    __m128d heights = _mm_sub_pd(_mm_unpackhi_pd(_mm_add_pd(s0, p0), _mm_add_pd(s1, p1)), _mm_set1_pd(y0_twice));
    __m128d runs = _mm_sub_pd(_mm_unpacklo_pd(p0, p1), _mm_unpacklo_pd(s0, s1));
    __m128d terms = _mm_mul_pd(heights, runs);
    *t0 = _mm_cvtsd_f64(terms);
    *t1 = _mm_cvtsd_f64(_mm_unpackhi_pd(terms, terms));
#else
    *t0 = seg_term_twice(&e0->e.seg.ps, &e0->e.seg.pe, y0_twice);
    *t1 = seg_term_twice(&e1->e.seg.ps, &e1->e.seg.pe, y0_twice);
#endif
}

/* Copy of an arc record rebuilt from its centre for one polar piece. */
static int make_piece(const mat_cont_struc *arc, double w, double ang, double sweep, mat_cont_struc *piece)
{
    *piece = *arc;
    double pw = w, pa = ang, ps = sweep;
    TOV_TRY(mat__trans_curve_representation(1, &piece->e.curve, &pw, &pa, &ps));
    return 0;
}

double mat_poly_turn(double from, double to, int cw)
{
    double sw = to - from;
    if (cw)
        while (sw > 0)
            sw -= 2 * M_PI;
    else
        while (sw < 0)
            sw += 2 * M_PI;
    return sw;
}

int mat_poly_split_curve(const mat_cont_struc *arc, mat_cont_struc pieces[5], int *count)
{
    *count = 0;
    mat_curve c = arc->e.curve;
    double w = 0, ang = 0, sweep = 0;
    TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
    if (sweep > k_two_pi)
        sweep = k_two_pi;
    if (sweep < -k_two_pi)
        sweep = -k_two_pi;
    double abs_sweep = fabs(sweep);
    const mat_curve *a = &arc->e.curve;

    if (abs_sweep < 1.5706963267948966 &&
        ((a->ps.y >= a->pc.y && a->pe.y >= a->pc.y) || (a->ps.y <= a->pc.y && a->pe.y <= a->pc.y))) {
        pieces[0] = *arc;
        *count = 1;
        return 0;
    }

    if (abs_sweep + 0.0001 > k_two_pi) {
        double dx = (double)a->pe.x - a->pc.x, dy = (double)a->pe.y - a->pc.y;
        double rr = floor(sqrt(dx * dx + dy * dy) + 0.5);
        /* The quarter points must be coordinates: a circle reaching past the
         * int range has no integer quarters and its area is refused. */
        long long reach = llabs((long long)a->pc.x) > llabs((long long)a->pc.y) ? llabs((long long)a->pc.x)
                                                                                : llabs((long long)a->pc.y);
        if (rr > (double)INT_MAX - (double)reach) {
            log_edge(arc);
            TOV_CHECK(0, "r <= INT_MAX - max(abs(pc.x), abs(pc.y))", MAT_POLY_ERR_ARG);
        }
        int r = (int)rr;
        int cw = MAT_CURVE_GET_CW(a->flags);
        point e = {a->pc.x + r, a->pc.y}, n = {a->pc.x, a->pc.y + r};
        point wst = {a->pc.x - r, a->pc.y}, s = {a->pc.x, a->pc.y - r};
        point cw_order[5] = {e, s, wst, n, e};
        point ccw_order[5] = {e, n, wst, s, e};
        const point *order = cw ? cw_order : ccw_order;
        for (int i = 0; i < 4; i++) {
            pieces[i] = *arc;
            pieces[i].e.curve.ps = order[i];
            pieces[i].e.curve.pe = order[i + 1];
        }
        *count = 4;
        return 0;
    }

    if (ang < 0.0)
        ang += k_two_pi;
    if (ang < 0.0) {
        log_edge(arc);
        TOV_CHECK(0, "ang >= 0", MAT_POLY_ERR_ARG);
    }
    if (abs_sweep < 1e-6)
        return 0;

    const double quarter = k_pi / 2.0;
    double end = ang + sweep;
    double cur = ang;
    int n = 0;
    int up = sweep > 0.0;
    while (fabs(end - cur) > 1e-6) {
        double b;
        if (up) {
            b = (floor(cur / quarter) + 1.0) * quarter;
            if (b - cur < 1e-6)
                b += quarter;
            if (b > end)
                b = end;
        } else {
            b = (ceil(cur / quarter) - 1.0) * quarter;
            if (cur - b < 1e-6)
                b -= quarter;
            if (b < end)
                b = end;
        }
        if (n >= 5) {
            log_edge(arc);
            TOV_CHECK(0, "n_pieces <= 5", MAT_POLY_ERR_ARG);
        }
        TOV_TRY(make_piece(arc, w, cur, b - cur, &pieces[n]));
        /* A piece whose rebuilt ends fall on one point (a sliver at an arc
         * end that is not at the radius of its start) has no chord and no
         * cap to speak of; kept, it would read back as a full circle. */
        if (!same_point(&pieces[n].e.curve.ps, &pieces[n].e.curve.pe))
            n++;
        cur = b;
    }
    *count = n;
    return 0;
}

int mat_poly_edge_area(const mat_cont_struc *edge, int y0, double *area)
{
    int type = MAT_REC_TYPE(edge);
    if (type == MAT_CONT_TYPE_SEG) {
        *area = seg_term(&edge->e.seg.ps, &edge->e.seg.pe, y0);
        return 0;
    }
    TOV_CHECK(type == MAT_CONT_TYPE_CURVE, EDGE_TYPE_TEXT("edge"), MAT_POLY_ERR_ARG);
    mat_cont_struc pieces[5];
    int count = 0;
    TOV_TRY(mat_poly_split_curve(edge, pieces, &count));
    if (count == 0) {
        *area = seg_term(&edge->e.seg.ps, &edge->e.seg.pe, y0);
        return 0;
    }
    if (count < 1 || count > 5) {
        log_edge(edge);
        TOV_CHECK(0, "count >= 1 && count <= 5", MAT_POLY_ERR_ARG);
    }
    double sum = 0.0;
    for (int i = 0; i < count; i++) {
        mat_curve *c = &pieces[i].e.curve;
        double t = seg_term(&c->ps, &c->pe, y0);
        double w = 0, ang = 0, sweep = 0;
        TOV_TRY(mat__trans_curve_representation(0, c, &w, &ang, &sweep));
        sweep = fabs(sweep);
        double cap = (w * w / 8.0) * (sweep - sin(sweep));
        if (cap < 0.0) {
            log_edge(edge);
            TOV_CHECK(0, "cap >= 0", MAT_POLY_ERR_ARG);
        }
        double cx = (double)c->pe.x - c->ps.x, cy = (double)c->pe.y - c->ps.y;
        double sq = cx * cx + cy * cy;
        double nrm = sq > 1.0 ? sqrt(sq) : sq;
        double d = (cx * ((double)c->pc.y - c->ps.y) - cy * ((double)c->pc.x - c->ps.x)) / nrm;
        sum += d >= 0.0 ? t - cap : t + cap;
    }
    *area = sum;
    return 0;
}

int mat_poly_edge_area_fast(const mat_cont_struc *edge, int y0, double *area)
{
    /* A segment's term as mat_poly_edge_area takes it, without the call:
     * orienting a polygon asks it of most edges. */
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        *area = seg_term(&edge->e.seg.ps, &edge->e.seg.pe, y0);
        return 0;
    }
    if (MAT_REC_TYPE(edge) != MAT_CONT_TYPE_CURVE) {
        int st = mat_poly_edge_area(edge, y0, area);
        return TOV_TRACED(st);
    }
    const mat_curve *c = &edge->e.curve;
    double dx_s = (double)c->ps.x - c->pc.x, dy_s = (double)c->ps.y - c->pc.y;
    double dx_e = (double)c->pe.x - c->pc.x, dy_e = (double)c->pe.y - c->pc.y;
    double a_s = atan2(dy_s, dx_s), a_e = atan2(dy_e, dx_e);
    int cw = MAT_CURVE_GET_CW(c->flags);
    double s;
    if (cw) {
        s = a_s - a_e;
        if (s <= 0.0)
            s += k_two_pi;
    } else {
        s = a_e - a_s;
        if (s < 0.0)
            s += k_two_pi;
    }
    if (s < 0.001 || s > k_two_pi - 0.001) {
        int st = mat_poly_edge_area(edge, y0, area);
        return TOV_TRACED(st);
    }
    double a = ((double)c->ps.y + c->pc.y) / 2.0 - y0;
    double b = ((double)c->pc.y + c->pe.y) / 2.0 - y0;
    double r2 = dx_s * dx_s + dy_s * dy_s;
    double sector = 0.5 * s * r2;
    *area = b * dx_e - a * dx_s + (cw ? sector : -sector);
    return 0;
}

/* ------------------------------------------------------------------ */
/* orientation                                                          */
/* ------------------------------------------------------------------ */

/* Orientation from the arcs of a polygon of one or two edges: *found 0
 * when the rule has no answer. */
static int orient_quick(const mat_cont_struc *poly, int *island, int *found)
{
    int n = poly->e.poly.nedge;
    *found = 0;
    if (n == 1) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, 0);
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE) {
            tov__log_disable_stdout();
            tov__log_assert_quiet("(((mat_cont_struc *) (edge))->flags.type) == 4", __FILE__, __LINE__);
            tov__log_enable_stdout();
            return 0;
        }
        *island = MAT_CURVE_GET_CW(e->e.curve.flags);
        *found = 1;
        return 0;
    }
    if (n != 2)
        return 0;
    const mat_cont_struc *e0 = MAT_POLY_EDGE(poly, 0), *e1 = MAT_POLY_EDGE(poly, 1);
    int arc0 = MAT_REC_TYPE(e0) == MAT_CONT_TYPE_CURVE, arc1 = MAT_REC_TYPE(e1) == MAT_CONT_TYPE_CURVE;
    if (!arc0 && !arc1)
        return 0;
    if (arc0 != arc1) {
        *island = MAT_CURVE_GET_CW((arc0 ? e0 : e1)->e.curve.flags);
        *found = 1;
        return 0;
    }
    int cw0 = MAT_CURVE_GET_CW(e0->e.curve.flags), cw1 = MAT_CURVE_GET_CW(e1->e.curve.flags);
    if (cw0 == cw1) {
        *island = cw0;
        *found = 1;
        return 0;
    }
    /* A lens of opposite arcs: the outer arc spans the width and the top. */
    limits b0, b1;
    TOV_TRY(mat__trans_curve_limits(&e0->e.curve, &b0));
    TOV_TRY(mat__trans_curve_limits(&e1->e.curve, &b1));
    limits u = b0;
    grow_box(&u, &b1);
    *island = (b0.x_min == u.x_min && b0.x_max == u.x_max && b0.y_max == u.y_max) ? cw0 : cw1;
    *found = 1;
    return 0;
}

static int orient_by_area(const mat_cont_struc *poly)
{
    int y0 = MAT_POLY_LIM(poly)->e.lim.limits.y_min;
    double sum = 0.0;
    for (int i = 0; i < poly->e.poly.nedge; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        /* Segments, nearly every edge, without the call. */
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
            sum += seg_term(&e->e.seg.ps, &e->e.seg.pe, y0);
            continue;
        }
        double term = 0.0;
        if (mat_poly_edge_area_fast(e, y0, &term) == 0)
            sum += term;
    }
    return sum >= 0.0; /* NaN compares false: a hole */
}

static int join_ends(mat_cont_struc *poly, char round)
{
    int n = poly->e.poly.nedge;
    mat_cont_struc *last = MAT_POLY_EDGE(poly, n - 1);
    TOV_CHECK(is_edge(last), EDGE_TYPE_TEXT("last_edge"), MAT_POLY_ERR_ARG);
    last->e.seg.pe = MAT_POLY_EDGE(poly, 0)->e.seg.ps;
    limits box;
    TOV_TRY(known_edge_limits(last, &box, round));
    if (MAT_REC_TYPE(last) == MAT_CONT_TYPE_CURVE && box.y_max > poly->e.poly.ytop) {
        poly->e.poly.ntop = n - 1;
        poly->e.poly.ytop = box.y_max;
    }
    grow_box(&MAT_POLY_LIM(poly)->e.lim.limits, &box);
    return 0;
}

/* The checks of closing and of the join, in their order. */
static int close_door(const mat_cont_struc *poly)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(poly), POLY_TEST_TEXT("poly"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_ASSERT(poly->e.poly.nedge > 0, MAT_POLY_ERR_ARG);
    return 0;
}

int mat__poly_close_round(mat_cont_struc *poly, char round)
{
    RETURN_IF_REFUSED(close_door(poly));
    TOV_TRY(join_ends(poly, round));
    int island = 1, found = 0;
    if (orient_quick(poly, &island, &found) != 0 || !found)
        island = orient_by_area(poly);
    MAT_POLY_SET_ISLAND(poly, island);
    MAT_POLY_SET_CHECKED(poly, 1);
    return 0;
}

int mat_poly_close_as(mat_cont_struc *poly, char round, int island)
{
    RETURN_IF_REFUSED(close_door(poly));
    /* One or two edges may decide quickly (or log a bad single edge). */
    if (poly->e.poly.nedge <= 2)
        return mat__poly_close_round(poly, round);
    TOV_TRY(join_ends(poly, round));
    MAT_POLY_SET_ISLAND(poly, island != 0);
    MAT_POLY_SET_CHECKED(poly, 1);
    return 0;
}

int mat__poly_close(mat_cont_struc *poly)
{
    RETURN_IF_REFUSED(close_door(poly));
    int st = mat__poly_close_round(poly, 1);
    return TOV_TRACED(st);
}

int mat__poly_join_ends(mat_cont_struc *poly)
{
    RETURN_IF_REFUSED(close_door(poly));
    TOV_TRY(join_ends(poly, 1));
    return 0;
}

/* ------------------------------------------------------------------ */
/* measures and edits of checked polygons                               */
/* ------------------------------------------------------------------ */

/* On: every edge's term comes from mat_poly_edge_area, as the reference
 * for tests (the sum is the same bit for bit). */
static int s_area_per_edge = 0;

/* The term of one edge through the edge function, its failure traced here
 * for both paths. */
static int edge_term(const mat_cont_struc *edge, int y0, double *term)
{
    TOV_TRY(mat_poly_edge_area(edge, y0, term));
    return 0;
}

void mat_poly_area_set_reference(int on)
{
    s_area_per_edge = on ? 1 : 0;
}

int mat__poly_calc_area(const mat_cont_struc *poly, double *area_p)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(poly) && MAT_POLY_GET_CHECKED(poly), CHECKED_TEST_TEXT("poly"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(area_p, MAT_POLY_ERR_ARG);
    int y0 = MAT_POLY_LIM(poly)->e.lim.limits.y_min;
    int n = poly->e.poly.nedge;
    const mat_cont_struc *edge = MAT_POLY_EDGE(poly, 0);
    double sum = 0.0;
    if (s_area_per_edge) {
        for (int i = 0; i < n; i++) {
            double term = 0.0;
            int st = edge_term(edge + i, y0, &term);
            if (st != 0)
                return st;
            sum += term;
        }
        *area_p = sum;
        return 0;
    }
    /*
     * Segments, nearly every edge, take their term here.  seg_term's
     * differences and their sum are exact in doubles (at most 34 bits), so
     * its value is the product (ps.y + pe.y - 2 y0) (pe.x - ps.x) rounded
     * once and halved.  The loop adds the doubled terms (the products
     * themselves, and twice each arc's term) and halves the sum at the end:
     * scaling by two commutes with rounding, so every partial sum is
     * exactly twice the one of the term-by-term sum and the result is the
     * same double.
     */
    const double y0_twice = 2.0 * (double)y0;
    double twice = 0.0;
    for (int i = 0; i < n; i += 2) {
        const mat_cont_struc *e0 = edge + i, *e1 = e0 + 1;
        if (__builtin_expect(i + 1 < n && MAT_REC_TYPE(e0) == MAT_CONT_TYPE_SEG &&
                                 MAT_REC_TYPE(e1) == MAT_CONT_TYPE_SEG, 1)) {
            double t0, t1;
            seg_pair_terms_twice(e0, e1, y0_twice, &t0, &t1);
            twice += t0;
            twice += t1;
            continue;
        }
        for (const mat_cont_struc *e = e0; e < edge + n && e <= e1; e++) {
            if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
                twice += seg_term_twice(&e->e.seg.ps, &e->e.seg.pe, y0_twice);
                continue;
            }
            double term;
            int st = edge_term(e, y0, &term);
            if (st != 0)
                return st;
            twice += 2.0 * term;
        }
    }
    sum = twice * 0.5;
    *area_p = sum;
    return 0;
}

int mat__poly_change_dir(mat_cont_struc *poly)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(poly) && MAT_POLY_GET_CHECKED(poly), CHECKED_TEST_TEXT("poly"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    int n = poly->e.poly.nedge;
    for (int i = 0; i < n; i++) {
        mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        TOV_CHECK(is_edge(e), EDGE_TYPE_TEXT("edge"), MAT_POLY_ERR_ARG);
        point p = e->e.seg.ps;
        e->e.seg.ps = e->e.seg.pe;
        e->e.seg.pe = p;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE)
            e->e.curve.flags ^= MAT_CURVE_CW_BIT;
    }
    for (int i = 0, j = n - 1; i < j; i++, j--) {
        mat_cont_struc t = *MAT_POLY_EDGE(poly, i);
        *MAT_POLY_EDGE(poly, i) = *MAT_POLY_EDGE(poly, j);
        *MAT_POLY_EDGE(poly, j) = t;
    }
    MAT_POLY_SET_ISLAND(poly, !MAT_POLY_GET_ISLAND(poly));
    if (poly->e.poly.ntop >= 0)
        poly->e.poly.ntop = n - 1 - poly->e.poly.ntop;
    return 0;
}

int mat__poly_recalc_limits(mat_cont_struc *poly)
{
    const int bad = 19001;
    TOV_CHECK_PTR(poly, bad);
    TOV_CHECK(is_poly(poly), POLY_TEST_TEXT("poly"), bad);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, bad);
    limits lim = MAT_LIMITS_EMPTY_INIT;
    int ytop = -INT_MAX;
    int ntop = poly->e.poly.ntop;
    for (int i = 0; i < poly->e.poly.nedge; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        int type = MAT_REC_TYPE(e);
        if (type == MAT_CONT_TYPE_DEL)
            continue;
        TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE, EDGE_TYPE_TEXT("edge"), bad);
        limits box;
        if (type == MAT_CONT_TYPE_SEG) {
            TOV_TRY(mat__trans_seg_limits(&e->e.seg, &box));
        } else {
            TOV_TRY(mat__trans_curve_limits(&e->e.curve, &box));
        }
        grow_box(&lim, &box);
        if (e->e.seg.ps.y > ytop) {
            ntop = i;
            ytop = e->e.seg.ps.y;
        }
        if (type == MAT_CONT_TYPE_CURVE) {
            int higher = ytop > e->e.curve.pe.y ? ytop : e->e.curve.pe.y;
            if ((double)box.y_max > (double)higher + 1e-6) {
                ntop = i;
                ytop = box.y_max;
            }
        }
    }
    MAT_POLY_LIM(poly)->e.lim.limits = lim;
    poly->e.poly.ntop = ntop;
    poly->e.poly.ytop = ytop;
    return 0;
}
