/*
 * mat_dist_cont.cpp -- distances of contours and outlines: contour against
 * contour, outline against contour (both also through the hole index of a
 * contour in hierarchy order), outline against outline, the ring contour of
 * a stroked arc, the inclusion and overlap tests of whole surfaces and the
 * touch tests of a circle against a stroke.
 *
 * The edge pairs are measured in the order of the double loop over the
 * first side's edges (outer) and the second side's (inner); a pair replaces
 * the best only when strictly nearer, so the first of equal pairs stays,
 * and the first touching pair ends the search.  Without a bound every pair
 * belongs to the loop; a pair whose boxes lie farther apart than the best
 * distance already known (plus a margin for the rounding of the pair
 * routines) cannot change what the loop ends with and is passed over.  An
 * upper bound found before the loop starts (the pair of edges nearest by
 * box) lets the passing over start at once.
 *
 * Inclusion is decided from one test point per polygon; holes of an
 * indexed contour are searched from the other side's box outward.
 */
#include "mat/query/mat_dist_cont.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_box.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_sort.h"

#define ERR_ARG MAT_DIST_ERR_ARG
#define ERR_PAIR MAT_DIST_ERR_PAIR

#define PTR(p) "((unsigned int)(" p ") > 1000)"
#define AND " && "

/* The contour-or-checked-polygon test and its check text. */
#define CONT_OR_POLY_TEXT(p)                                                                                   \
    "(((((mat_cont_struc *) (" p "))->flags.type) == 0 && (((mat_cont_struc *) ((" p ")+1))->flags.type) == 2) " \
    "|| ( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) "  \
    "== 2 ) && (((mat_cont_struc *) (" p "))->e.poly.flags.is_checked)))"

#define OUTLINE_PIECES_TEXT "outline->num <= outline->n_alloc && outline->s != ((void *)0)"

/* Reported distances lie at most about 2.3 units below the true gap of two
 * pieces (rounded feet, truncated radii); boxes farther apart than the
 * best distance plus this cannot hold a nearer pair. */
#define PRUNE_MARGIN 8

/* Smallest first widening of the hole search around the other side's box;
 * the search starts at the box's own size and grows fourfold, so a plane
 * of many small holes is asked only for the few around the box. */
#define HOLE_STEP_FIRST 256

static const mat_dist k_best_init = {{0, 0}, {0, 0}, INT_MAX, 0, 0};

static inline int cont_or_poly(const mat_cont_struc *c) { return mat_cont_is_cont(c) || mat_cont_is_poly(c); }

static inline int is_edge(const mat_cont_struc *r)
{
    return MAT_REC_TYPE(r) == MAT_CONT_TYPE_SEG || MAT_REC_TYPE(r) == MAT_CONT_TYPE_CURVE;
}

/* ------------------------------------------------------------------ */
/* module state                                                        */
/* ------------------------------------------------------------------ */

/* The calling thread's candidate and hole lists and the nesting depth of
 * the indexed contour search. */
struct cont_state {
    ind_list cand1, cand2, cand_outline;
    ind_list holes_cont, holes_outline;
    int nesting;

    ~cont_state()
    {
        ind_list *lists[] = {&cand1, &cand2, &cand_outline, &holes_cont, &holes_outline};
        for (ind_list *l : lists)
            if (l->magic == TOV_SORT_IND_LIST_MAGIC)
                tov__sort_ind_list_destruct(l);
    }
};
static thread_local cont_state s_cs;

static int s_exhaustive = 0;

void mat_dist_cont_set_exhaustive(int on) { s_exhaustive = on != 0; }

/* A module list ready for use: made on first use, emptied afterwards. */
static int list_ready(ind_list *list, int init_alloc, int add_alloc)
{
    if (list->magic != TOV_SORT_IND_LIST_MAGIC) {
        TOV_TRY(tov__sort_ind_list_construct(list, init_alloc, add_alloc));
        return 0;
    }
    TOV_TRY(tov__sort_ind_list_clear(list));
    return 0;
}

/* ------------------------------------------------------------------ */
/* boxes                                                               */
/* ------------------------------------------------------------------ */

/* The candidate box of an edge record: a segment's box, or the square
 * around an arc's centre that holds its whole circle. */
static inline mat_int_box edge_box(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG ? mat_int_seg_box(&e->e.seg) : mat_int_curve_box(&e->e.curve);
}

static inline mat_int_box widen(const mat_int_box &b, long long w)
{
    return mat_int_box{b.x0 - w, b.y0 - w, b.x1 + w, b.y1 + w};
}

static inline mat_int_box lim_box(const mat_cont_struc *cont) { return mat_int_limits_box(&cont[1].e.lim.limits); }

/* The gap between two boxes on each axis (0 when they overlap there). */
static inline void box_gaps(const mat_int_box &a, const mat_int_box &b, double *gx, double *gy)
{
    long long dx = a.x0 - b.x1 > b.x0 - a.x1 ? a.x0 - b.x1 : b.x0 - a.x1;
    long long dy = a.y0 - b.y1 > b.y0 - a.y1 ? a.y0 - b.y1 : b.y0 - a.y1;
    *gx = dx > 0 ? (double)dx : 0.0;
    *gy = dy > 0 ? (double)dy : 0.0;
}

/* Squared Euclidean gap between two boxes. */
static inline double box_gap2(const mat_int_box &a, const mat_int_box &b)
{
    double gx, gy;
    box_gaps(a, b, &gx, &gy);
    return gx * gx + gy * gy;
}

/* Largest axis gap between two boxes. */
static inline long long box_cheb(const mat_int_box &a, const mat_int_box &b)
{
    double gx, gy;
    box_gaps(a, b, &gx, &gy);
    return (long long)(gx > gy ? gx : gy);
}

/* The squared distance beyond which boxes are passed over, for a best
 * distance already known. */
static inline double prune_limit2(long long best)
{
    double t = (double)(best < 0 ? 0 : best) + PRUNE_MARGIN;
    return t * t;
}

static inline mat_int_box piece_box(const shape *s)
{
    switch (s->type) {
    case MAT_SHAPE_POINT:
        return mat_int_box{s->s.point.x, s->s.point.y, s->s.point.x, s->s.point.y};
    case MAT_SHAPE_SEG:
        return mat_int_seg_box(&s->s.seg);
    case MAT_SHAPE_CURVE:
        return mat_int_curve_box(&s->s.curve);
    default:
        return mat_int_circle_box(&s->s.circle);
    }
}

/* ------------------------------------------------------------------ */
/* test points and polygon walks                                       */
/* ------------------------------------------------------------------ */

int mat_dist_edge_test_point(const mat_cont_struc *edge, point *p)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(p), PTR("edge") AND PTR("p"), ERR_ARG);
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        const mat_seg *s = &edge->e.seg;
        p->x = (int)(((long long)s->ps.x + s->pe.x) / 2);
        p->y = (int)(((long long)s->ps.y + s->pe.y) / 2);
        return 0;
    }
    TOV_CHECK(MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE, "(((mat_cont_struc *) (edge))->flags.type) == 4", ERR_ARG);
    const mat_curve *c = &edge->e.curve;
    const point m = {(int)(((long long)c->ps.x + c->pe.x) / 2), (int)(((long long)c->ps.y + c->pe.y) / 2)};
    const double mx = ((double)c->ps.x + c->pe.x) / 2 - c->pc.x, my = ((double)c->ps.y + c->pe.y) / 2 - c->pc.y;
    const long long r = (long long)floor(hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y) + 0.5);
    long long d = (long long)floor(hypot(mx, my) + 0.5);
    TOV_CHECK(r >= 0, "r >= 0", ERR_ARG);
    TOV_CHECK(d >= 0, "dist >= 0", ERR_ARG);
    TOV_CHECK(d <= r + 2, "dist <= r+2", ERR_ARG);
    if (d > r)
        d = r;
    const int cw = MAT_CURVE_GET_CW(c->flags);
    const long long vx = (long long)c->ps.x - c->pc.x, vy = (long long)c->ps.y - c->pc.y;
    if (d < 2) {
        /* a half circle: a quarter turn from the start in the arc's
         * direction */
        p->x = mat_clamp(cw ? c->pc.x + vy : c->pc.x - vy);
        p->y = mat_clamp(cw ? c->pc.y - vx : c->pc.y + vx);
        return 0;
    }
    if (d + 1 < r) {
        /* the middle of the minor arc, reflected for the major one */
        const double k = (double)r / (double)d;
        point q = {mat_round(c->pc.x + mx * k), mat_round(c->pc.y + my * k)};
        const double cx = (double)c->pe.x - c->ps.x, cy = (double)c->pe.y - c->ps.y;
        const double X = cx * ((double)q.y - c->ps.y) - cy * ((double)q.x - c->ps.x);
        if (fabs(X) < 1 || (fabs(cx) < 10 && fabs(cy) < 10)) {
            *p = c->ps;
            return 0;
        }
        if ((cw && X < 0) || (!cw && X > 0)) {
            q.x = mat_round(2.0 * c->pc.x - q.x);
            q.y = mat_round(2.0 * c->pc.y - q.y);
        }
        *p = q;
        return 0;
    }
    /* the chord's middle lies on the circle: the ends (nearly) meet */
    const double X = ((double)c->pc.x - c->ps.x) * ((double)c->pe.y - c->ps.y) -
                     ((double)c->pc.y - c->ps.y) * ((double)c->pe.x - c->ps.x);
    if ((cw && X < 0) || (!cw && X > 0)) {
        p->x = mat_clamp(2 * (long long)c->pc.x - c->ps.x);
        p->y = mat_clamp(2 * (long long)c->pc.y - c->ps.y);
    } else {
        *p = m;
    }
    return 0;
}

int mat_dist_edge_mid_in_cont(const mat_cont_struc *cont1, int from, int nrec, const mat_cont_struc *cont2,
                              bool *in_cont_p)
{
    TOV_CHECK(TOV_PTR_OK(cont1) && TOV_PTR_OK(cont2) && TOV_PTR_OK(in_cont_p),
              PTR("cont1") AND PTR("cont2") AND PTR("in_cont_p"), ERR_ARG);
    const mat_cont_struc *edge = nullptr;
    for (int i = from < 0 ? 0 : from; i < nrec; i++)
        if (is_edge(&cont1[i])) {
            edge = &cont1[i];
            break;
        }
    const point *point = edge != nullptr ? &edge->e.seg.ps : nullptr;
    TOV_CHECK(point != nullptr, "point != ((void *)0)", ERR_ARG);
    struct point tp;
    TOV_TRY(mat_dist_edge_test_point(edge, &tp));
    int in = 0;
    TOV_TRY(mat__query_point_in_cont(cont2, &tp, &in));
    *in_cont_p = in != 0;
    return 0;
}

int mat_dist_next_poly_start(const mat_cont_struc *cont, int *cursor, const point **point)
{
    TOV_CHECK(TOV_PTR_OK(cont) && TOV_PTR_OK(cursor) && TOV_PTR_OK(point),
              PTR("cont") AND PTR("cursor") AND PTR("point"), ERR_ARG);
    *point = nullptr;
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    for (int i = *cursor; i >= 0 && i < nrec; i++) {
        const mat_cont_struc *r = &cont[i];
        if (MAT_REC_TYPE(r) != MAT_CONT_TYPE_POLY || r->e.poly.nedge <= 0)
            continue;
        TOV_CHECK(i + 2 < nrec && is_edge(&r[2]),
                  "((((mat_cont_struc *) (poly+2))->flags.type) == 3) || ((((mat_cont_struc *) (poly+2))->flags.type) == 4)",
                  ERR_ARG);
        *point = &r[2].e.seg.ps;
        *cursor = i + 2;
        return 0;
    }
    return 0;
}

int mat_dist_count_polys(const mat_cont_struc *cont, int *n_poly)
{
    TOV_CHECK(TOV_PTR_OK(cont) && TOV_PTR_OK(n_poly), PTR("cont") AND PTR("n_poly"), ERR_ARG);
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    int n = 0;
    for (long long i = mat_cont_is_poly(cont) ? 0 : 2; i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) == MAT_CONT_TYPE_POLY) {
            n++;
            const long long nedge = cont[i].e.poly.nedge;
            i += (nedge > 0 ? nedge : 0) + 2;
        } else {
            i++;
        }
    }
    *n_poly = n;
    return 0;
}

/* The start points of n_poly polygons of cont1 tested by `in_other`. */
template <typename In>
static int polys_in(const mat_cont_struc *cont1, int n_poly, bool *inter_p, bool *rel_p, In in_other)
{
    TOV_CHECK(n_poly > 0, "n_poly > 0", ERR_ARG);
    *inter_p = false;
    int cursor = 0, first = -1;
    for (int k = 0; k < n_poly; k++) {
        const point *point = nullptr;
        TOV_TRY(mat_dist_next_poly_start(cont1, &cursor, &point));
        TOV_CHECK(point != nullptr, "point != ((void *)0)", ERR_ARG);
        int in = 0;
        TOV_TRY(in_other(point, &in));
        in = in != 0;
        if (first < 0) {
            first = in;
        } else if (in != first) {
            *inter_p = true;
            return 0;
        }
    }
    *rel_p = first == 1;
    return 0;
}

int mat_dist_polys_in_cont(const mat_cont_struc *cont1, const mat_cont_struc *cont2, int n_poly, bool *inter_p,
                           bool *rel_p)
{
    TOV_CHECK(TOV_PTR_OK(cont1) && TOV_PTR_OK(cont2) && TOV_PTR_OK(inter_p) && TOV_PTR_OK(rel_p),
              PTR("cont1") AND PTR("cont2") AND PTR("inter_p") AND PTR("rel_p"), ERR_ARG);
    int st = polys_in(cont1, n_poly, inter_p, rel_p,
                      [&](const point *p, int *in) { return mat__query_point_in_cont(cont2, p, in); });
    return TOV_TRACED(st);
}

int mat_dist_polys_in_outline(const mat_cont_struc *cont1, const outline *outline, int n_poly, bool *inter_p,
                              bool *rel_p)
{
    TOV_CHECK(TOV_PTR_OK(cont1) && TOV_PTR_OK(outline) && TOV_PTR_OK(inter_p) && TOV_PTR_OK(rel_p),
              PTR("cont1") AND PTR("outline") AND PTR("inter_p") AND PTR("rel_p"), ERR_ARG);
    int st = polys_in(cont1, n_poly, inter_p, rel_p,
                      [&](const point *p, int *in) { return mat_query_pt_in_outline(outline, 0, p, in); });
    return TOV_TRACED(st);
}

/*
 * The holes of a contour whose boxes meet `box`, in polygon order: the
 * start of each one's first edge is handed to `inside`; the first found
 * inside the other side is returned through *at (found 1).
 */
template <typename Inside>
static int hole_inside(const mat_cont_struc *cont, int nrec, const mat_int_box &box, int *found, point *at,
                       Inside inside)
{
    *found = 0;
    for (long long i = mat_cont_is_poly(cont) ? 0 : 2; i < nrec;) {
        const mat_cont_struc *r = &cont[i];
        if (MAT_REC_TYPE(r) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        const long long nedge = r->e.poly.nedge > 0 ? r->e.poly.nedge : 0;
        if (!MAT_POLY_GET_ISLAND(r) && nedge > 0 && i + 1 < nrec &&
            mat_int_boxes_meet(mat_int_limits_box(&r[1].e.lim.limits), box)) {
            TOV_CHECK(i + 2 < nrec && is_edge(&r[2]), "0", ERR_ARG);
            int in = 0;
            TOV_TRY(inside(&r[2].e.seg.ps, &in));
            if (in) {
                *found = 1;
                *at = r[2].e.seg.ps;
                return 0;
            }
        }
        i += nedge + 2;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* outlines of shapes                                                  */
/* ------------------------------------------------------------------ */

int mat_dist_shape_outline(const shape *shp, outline *outline)
{
    TOV_CHECK(TOV_PTR_OK(shp) && TOV_PTR_OK(outline), PTR("shp") AND PTR("outline"), ERR_ARG);
    int st = 0;
    switch (shp->type) {
    case MAT_SHAPE_POINT:
        st = mat__trans_point_outline(&shp->s.point, outline);
        break;
    case MAT_SHAPE_SEG:
        st = mat__trans_seg_outline(&shp->s.seg, outline);
        break;
    case MAT_SHAPE_CURVE:
        st = mat__trans_curve_outline(&shp->s.curve, outline);
        break;
    case MAT_SHAPE_LINE:
        st = mat__trans_line_outline(&shp->s.line, outline);
        break;
    case MAT_SHAPE_CIRCLE:
        st = mat__trans_circle_outline(&shp->s.circle, outline);
        break;
    case MAT_SHAPE_SQUARE:
        st = mat__trans_square_outline(&shp->s.square, outline);
        break;
    case MAT_SHAPE_RECT:
        st = mat__trans_rect_outline(&shp->s.rect, outline);
        break;
    case MAT_SHAPE_ARC:
        st = mat__trans_arc_outline(&shp->s.arc, outline);
        break;
    default:
        TOV_CHECK(0, "shp->type != shp->type", ERR_ARG);
    }
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* contour against contour                                             */
/* ------------------------------------------------------------------ */

/* The distance of two contour edges in the mode: ps on the first edge, pe
 * on the second; only intersect in DIST_MODE_INT_ONLY. */
static int edge_pair(const mat_cont_struc *a, const mat_cont_struc *b, int mode, mat_dist *pair)
{
    int st;
    pair->intersect = 0;
    const int seg_a = MAT_REC_TYPE(a) == MAT_CONT_TYPE_SEG, seg_b = MAT_REC_TYPE(b) == MAT_CONT_TYPE_SEG;
    if (seg_a && seg_b)
        st = mat_dist_seg2seg(&a->e.seg, &b->e.seg, mode, &pair->ps, &pair->pe, &pair->dist, &pair->intersect);
    else if (seg_a)
        st = mat_dist_seg2curve(&a->e.seg, &b->e.curve, mode, &pair->ps, &pair->pe, &pair->dist, &pair->intersect);
    else if (seg_b)
        st = mat_dist_seg2curve(&b->e.seg, &a->e.curve, mode, &pair->pe, &pair->ps, &pair->dist, &pair->intersect);
    else
        st = mat_dist_curve2curve(&a->e.curve, &b->e.curve, mode, &pair->ps, &pair->pe, &pair->dist,
                                  &pair->intersect);
    return TOV_TRACED(st);
}

/* One side of a pair loop: its records, and the candidate list when one is
 * in use (else every record is visited). */
struct side {
    const mat_cont_struc *c;
    int nrec;
    const ind_list *cand;

    int count() const { return cand ? cand->num : nrec; }
    /* the k-th record visited, or null for a record that is no edge */
    const mat_cont_struc *at(int k) const
    {
        const mat_cont_struc *r = cand ? &c[cand->ind[k]] : &c[k];
        return is_edge(r) ? r : nullptr;
    }
    int first() const { return cand ? 0 : 2; }
};

/* The edges of two sides that the loop would measure first and that lie
 * nearest each other by their boxes: an upper bound of the loop's best.
 * found 0 when either side has no edge or the pair fails to measure. */
static void cont_seed(const side &s1, const side &s2, const mat_int_box &box2, int mode, int bound, int lists,
                      long long *upper, int *found)
{
    *found = 0;
    const mat_cont_struc *e1 = nullptr, *e2 = nullptr;
    double g_best = INFINITY;
    for (int k = s1.first(); k < s1.count(); k++) {
        const mat_cont_struc *e = s1.at(k);
        if (e == nullptr)
            continue;
        const double g = box_gap2(edge_box(e), box2);
        if (g < g_best) {
            g_best = g;
            e1 = e;
        }
    }
    if (e1 == nullptr)
        return;
    const mat_int_box b1 = edge_box(e1), b1w = widen(b1, bound > 0 ? bound : 0);
    g_best = INFINITY;
    for (int k = s2.first(); k < s2.count(); k++) {
        const mat_cont_struc *e = s2.at(k);
        if (e == nullptr)
            continue;
        const mat_int_box b = edge_box(e);
        if (lists && !mat_int_boxes_meet(b1w, b))
            continue;
        const double g = box_gap2(b1, b);
        if (g < g_best) {
            g_best = g;
            e2 = e;
        }
    }
    if (e2 == nullptr)
        return;
    mat_dist pair = k_best_init;
    if (edge_pair(e1, e2, mode, &pair) != 0)
        return;
    *upper = pair.intersect ? 0 : pair.dist;
    *found = 1;
}

/*
 * The pair loop of two contours.  *ended is set when a touching pair ended
 * it (best then holds the answer).
 */
static int cont_pair_loop(const side &s1, const side &s2, int mode, int bound, mat_dist *best, int *ended)
{
    *ended = 0;
    const int lists = s1.cand != nullptr;
    const long long widen_by = mode == DIST_MODE_INT_ONLY || bound <= 0 ? 0 : bound;
    const mat_int_box box2 = lim_box(s2.c);
    long long upper = INT_MAX;
    int prune = 0;
    if (!s_exhaustive && mode != DIST_MODE_INT_ONLY)
        cont_seed(s1, s2, box2, mode, bound, lists, &upper, &prune);
    mat_dist pair = *best;
    for (int i = s1.first(); i < s1.count(); i++) {
        const mat_cont_struc *e1 = s1.at(i);
        if (e1 == nullptr)
            continue;
        const mat_int_box b1 = edge_box(e1), b1w = widen(b1, widen_by);
        double limit2 = INFINITY;
        if (prune) {
            limit2 = prune_limit2(best->dist < upper ? best->dist : upper);
            if (box_gap2(b1, box2) > limit2)
                continue;
        }
        for (int j = s2.first(); j < s2.count(); j++) {
            const mat_cont_struc *e2 = s2.at(j);
            if (e2 == nullptr)
                continue;
            if (lists || prune) {
                const mat_int_box b2 = edge_box(e2);
                if (lists && !mat_int_boxes_meet(b1w, b2))
                    continue;
                if (prune && box_gap2(b1, b2) > limit2)
                    continue;
            }
            TOV_TRY(edge_pair(e1, e2, mode, &pair));
            if (pair.intersect || pair.dist == 0) {
                *best = pair;
                best->intersect = 1;
                best->inclusion = 0;
                *ended = 1;
                return 0;
            }
            if (pair.dist < best->dist) {
                *best = pair;
                if (prune)
                    limit2 = prune_limit2(best->dist < upper ? best->dist : upper);
            }
        }
    }
    return 0;
}

/* The SEG and CURVE records of a contour whose candidate boxes meet `box`,
 * in record order. */
static int collect_candidates(const mat_cont_struc *c, int nrec, const mat_int_box &box, ind_list *list)
{
    for (int i = 2; i < nrec; i++)
        if (is_edge(&c[i]) && mat_int_boxes_meet(edge_box(&c[i]), box))
            TOV_TRY(tov__sort_ind_list_add(list, i));
    return 0;
}

/* A contour in hierarchy order that owns a hole index. */
static int indexed(const mat_cont_struc *c, char *is)
{
    TOV_TRY(mat__cont_is_ind_inh(c, is));
    return 0;
}

/* The polygon at record h of a contour lies whole in its used records. */
static inline int run_fits(const mat_cont_struc *c, long long h, int nrec)
{
    const long long nedge = c[h].e.poly.nedge;
    return MAT_REC_TYPE(&c[h]) == MAT_CONT_TYPE_POLY && nedge >= 0 && h + nedge + 2 <= nrec;
}

/* Both boxes, containment with equal sides allowed. */
static inline int box_holds(const mat_int_box &outer, const mat_int_box &inner)
{
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

#define CONT2CONT_TEXT "(" CONT_OR_POLY_TEXT("cont1") ") && (" CONT_OR_POLY_TEXT("cont2") ")"

int mat_dist_cont2cont(const mat_cont_struc *cont1, const mat_cont_struc *cont2, mat_dist *mat_dist, int dist_mode,
                       int bound)
{
    TOV_CHECK(TOV_PTR_OK(cont1) && TOV_PTR_OK(cont2) && TOV_PTR_OK(mat_dist),
              PTR("cont1") AND PTR("cont2") AND PTR("mat_dist"), ERR_ARG);
    /* 1. */
    TOV_CHECK(cont_or_poly(cont1) && cont_or_poly(cont2), CONT2CONT_TEXT, ERR_ARG);
    /* 2. */
    const mat_int_box box1 = lim_box(cont1), box2 = lim_box(cont2);
    const int disjoint = !mat_int_boxes_meet(box1, box2);
    if (disjoint && dist_mode == DIST_MODE_INT_ONLY)
        return 0;
    /* 3. */
    int n1 = 0, n2 = 0;
    TOV_TRY(mat__cont_get_nrec(cont1, &n1));
    TOV_TRY(mat__cont_get_nrec(cont2, &n2));
    char ind1 = 0, ind2 = 0;
    TOV_TRY(indexed(cont1, &ind1));
    TOV_TRY(indexed(cont2, &ind2));
    if (ind1 && (!ind2 || n2 < n1)) {
        struct mat_dist res = *mat_dist;
        TOV_TRY(mat_dist_cont2ind_inh(cont2, cont1, &res, dist_mode, bound));
        const point p = res.ps;
        res.ps = res.pe;
        res.pe = p;
        res.inclusion = -res.inclusion;
        *mat_dist = res;
        return 0;
    }
    if (ind2) {
        int st = mat_dist_cont2ind_inh(cont1, cont2, mat_dist, dist_mode, bound);
        return TOV_TRACED(st);
    }
    /* 4. */
    struct mat_dist best = k_best_init;
    int p1 = 0, p2 = 0;
    if (n1 > 2 && n2 > 2) {
        TOV_TRY(mat_dist_count_polys(cont1, &p1));
        TOV_TRY(mat_dist_count_polys(cont2, &p2));
    }
    if (p1 == 0 || p2 == 0) {
        /* an empty side, or one of deleted polygons only */
        *mat_dist = best;
        return 0;
    }
    /* 5. */
    const int lists = dist_mode == DIST_MODE_INT_ONLY || bound > 0;
    if (lists) {
        const long long w = dist_mode == DIST_MODE_INT_ONLY ? 0 : bound;
        TOV_TRY(list_ready(&s_cs.cand2, 100, 100));
        TOV_TRY(list_ready(&s_cs.cand1, 100, 100));
        TOV_TRY(collect_candidates(cont2, n2, widen(box1, w), &s_cs.cand2));
        TOV_TRY(collect_candidates(cont1, n1, widen(box2, w), &s_cs.cand1));
    }
    /* 6. */
    const side s1 = {cont1, n1, lists ? &s_cs.cand1 : nullptr}, s2 = {cont2, n2, lists ? &s_cs.cand2 : nullptr};
    int ended = 0;
    TOV_TRY(cont_pair_loop(s1, s2, dist_mode, bound, &best, &ended));
    if (ended) {
        *mat_dist = best;
        return 0;
    }
    /* 7. */
    if (!disjoint) {
        const int f = best.dist;
        if (p1 > 1 || p2 > 1) {
            bool inter = false, rel1 = false, rel2 = false;
            TOV_TRY(mat_dist_polys_in_cont(cont1, cont2, p1, &inter, &rel1));
            if (!inter)
                TOV_TRY(mat_dist_polys_in_cont(cont2, cont1, p2, &inter, &rel2));
            if (inter) {
                best.intersect = 1;
                best.inclusion = 0;
                *mat_dist = best;
                return 0;
            }
            if (rel1) {
                best.inclusion = MAT_DIST_INC_1_IN_2;
                best.dist = -f;
            } else if (rel2) {
                best.inclusion = MAT_DIST_INC_2_IN_1;
                best.dist = -f;
            }
        } else if (box_holds(box1, box2) || box_holds(box2, box1)) {
            bool in = false;
            TOV_TRY(mat_dist_edge_mid_in_cont(cont1, 0, n1, cont2, &in));
            if (in) {
                best.inclusion = MAT_DIST_INC_1_IN_2;
                best.dist = -f;
            } else {
                TOV_TRY(mat_dist_edge_mid_in_cont(cont2, 0, n2, cont1, &in));
                if (in) {
                    best.inclusion = MAT_DIST_INC_2_IN_1;
                    best.dist = -f;
                }
            }
        } else if (lists) {
            const ind_list *cands[2] = {&s_cs.cand1, &s_cs.cand2};
            const mat_cont_struc *from[2] = {cont1, cont2}, *against[2] = {cont2, cont1};
            const int nrecs[2] = {n1, n2};
            for (int s = 0; s < 2; s++)
                for (int k = 0; k < cands[s]->num; k++) {
                    bool in = false;
                    TOV_TRY(mat_dist_edge_mid_in_cont(from[s], cands[s]->ind[k], nrecs[s], against[s], &in));
                    if (in) {
                        best.dist = 0;
                        best.intersect = 1;
                        best.inclusion = 0;
                        *mat_dist = best;
                        return 0;
                    }
                }
        }
    }
    /* 8. */
    if (best.inclusion != 0) {
        if (dist_mode == DIST_MODE_INT_ONLY) {
            best.dist = -1;
            best.intersect = 1;
        } else {
            const int one_in_two = best.inclusion == MAT_DIST_INC_1_IN_2;
            const mat_cont_struc *holder = one_in_two ? cont2 : cont1, *held = one_in_two ? cont1 : cont2;
            const int n_holder = one_in_two ? n2 : n1;
            int found = 0;
            point at;
            TOV_TRY(hole_inside(holder, n_holder, lim_box(held), &found, &at,
                                [&](const point *p, int *in) { return mat__query_point_in_cont(held, p, in); }));
            if (found) {
                best.ps = best.pe = at;
                best.dist = 0;
                best.intersect = 1;
                best.inclusion = 0;
            }
        }
    }
    /* 9. */
    *mat_dist = best;
    return 0;
}

/* ------------------------------------------------------------------ */
/* holes of an indexed contour                                         */
/* ------------------------------------------------------------------ */

/* What the hole walk ended with. */
struct hole_walk {
    int answered;    /* 1: `answer` is the result */
    mat_dist answer;
    int kept;        /* 1: `best` is the nearest hole without contact */
    int kept_h;      /* its record */
    mat_dist best;
};

/*
 * The holes of an indexed contour near the other side's box, each measured
 * by `measure` (status, hole polygon, result).  A hole that touches the
 * other side, holds it or lies inside it gives the answer; otherwise the
 * nearest hole is kept (ties to the lower record).
 *
 * With a bound (or single_round) one search of the box widened by the bound
 * is made.  Without one the box is widened step by step until every hole
 * not yet returned lies farther than the nearest one found, or than the
 * island's gap `island_gap`: a hole nearer than either always meets the
 * widened box, so the nearest hole is never missed.  Holes returned by the
 * index but lying beyond the widened box, or provably farther than the
 * nearest hole found, are not measured.
 */
template <typename Measure>
static int walk_holes(const mat_cont_struc *indinh, const mat_int_box &target, int bound, int single_round,
                      long long island_gap, ind_list *list, int overlap_at_ps, hole_walk *walk, Measure measure)
{
    walk->answered = 0;
    walk->kept = 0;
    walk->kept_h = INT_MAX;
    walk->best = k_best_init;
    const int nrec = indinh->e.hdr.nrec;
    const int bounded = bound > 0 || single_round;
    long long w = bound > 0 ? bound : 0, done = -1;
    const long long cap = island_gap < 0 ? 0 : island_gap + PRUNE_MARGIN;
    for (;;) {
        const mat_int_box q = widen(target, w);
        limits ql = {mat_clamp(q.x0), mat_clamp(q.y0), mat_clamp(q.x1), mat_clamp(q.y1)};
        TOV_TRY(mat__cont_get_touching_rough(indinh, &ql, list));
        for (int k = 0; k < list->num; k++) {
            const int h_ind = list->ind[k];
            TOV_CHECK(h_ind > 2 && h_ind < nrec,
                      "h_ind > 2 && h_ind < (((mat_cont_struc *) (indinh))->e.hdr.nrec)", ERR_ARG);
            TOV_CHECK(run_fits(indinh, h_ind, nrec), "h_ind + nedge + 2 <= nrec", ERR_ARG);
            const mat_cont_struc *hole = &indinh[h_ind];
            const mat_int_box hb = lim_box(hole);
            if (!bounded) {
                const long long cheb = box_cheb(hb, target);
                if (cheb <= done || cheb > w)
                    continue; /* measured before, or left to a wider round */
                const long long near = walk->kept && walk->best.dist < island_gap ? walk->best.dist : island_gap;
                if (cheb > 0 && box_gap2(hb, target) > prune_limit2(near))
                    continue;
            }
            mat_dist res = k_best_init;
            TOV_TRY(measure(hole, &res));
            if (res.intersect) {
                walk->answered = 1;
                walk->answer = res;
                return 0;
            }
            if (res.inclusion == MAT_DIST_INC_1_IN_2) {
                /* the other side lies inside the hole */
                walk->answered = 1;
                walk->answer = res;
                walk->answer.inclusion = 0;
                walk->answer.dist = -res.dist;
                return 0;
            }
            if (res.inclusion == MAT_DIST_INC_2_IN_1) {
                /* the hole lies inside the other side: their surfaces
                 * overlap */
                walk->answered = 1;
                walk->answer = res;
                if (overlap_at_ps)
                    walk->answer.pe = res.ps;
                walk->answer.dist = 0;
                walk->answer.intersect = 1;
                walk->answer.inclusion = 0;
                return 0;
            }
            if (res.dist < walk->best.dist || (walk->kept && res.dist == walk->best.dist && h_ind < walk->kept_h)) {
                walk->best = res;
                walk->kept = 1;
                walk->kept_h = h_ind;
            }
        }
        if (bounded)
            return 0;
        done = w;
        if (w >= cap || (walk->kept && walk->best.dist + PRUNE_MARGIN <= w))
            return 0;
        long long first = HOLE_STEP_FIRST;
        const long long side = target.x1 - target.x0 > target.y1 - target.y0 ? target.x1 - target.x0
                                                                            : target.y1 - target.y0;
        if (side > first)
            first = side;
        long long next = walk->kept ? walk->best.dist + PRUNE_MARGIN : (w < first ? first : 4 * w);
        if (next > cap)
            next = cap;
        if (next <= w)
            next = w + 1;
        w = next;
    }
}

/* The nesting depth of the indexed contour search, lowered on every exit. */
struct nesting_guard {
    int level;
    nesting_guard() : level(++s_cs.nesting) {}
    ~nesting_guard() { s_cs.nesting--; }
};

/* A hole list of its own for a nested search, destroyed on every exit. */
struct local_list {
    ind_list list;
    local_list() { memset(&list, 0, sizeof list); }
    ~local_list()
    {
        if (list.magic == TOV_SORT_IND_LIST_MAGIC)
            tov__sort_ind_list_destruct(&list);
    }
};

#define CONT2IND_TEXT MAT_CONT_TEST_TEXT("indinh") " && " CONT_OR_POLY_TEXT("cont")

int mat_dist_cont2ind_inh(const mat_cont_struc *cont, const mat_cont_struc *indinh, mat_dist *mat_dist,
                          int dist_mode, int bound)
{
    TOV_CHECK(TOV_PTR_OK(cont) && TOV_PTR_OK(indinh) && TOV_PTR_OK(mat_dist),
              PTR("cont") AND PTR("indinh") AND PTR("mat_dist"), ERR_ARG);
    /* 1. */
    if (dist_mode == DIST_MODE_INT_ONLY) {
        dist_mode = DIST_MODE_FULL;
        bound = 1;
    }
    TOV_CHECK(mat_cont_is_cont(indinh) && cont_or_poly(cont), CONT2IND_TEXT, ERR_ARG);
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(indinh, &nrec));
    TOV_CHECK(nrec > 2 && run_fits(indinh, 2, nrec), "2 + nedge + 2 <= nrec", ERR_ARG);
    /* 2. */
    struct mat_dist island = k_best_init;
    TOV_TRY(mat_dist_cont2cont(cont, &indinh[2], &island, dist_mode, bound));
    if (island.inclusion != MAT_DIST_INC_1_IN_2) {
        *mat_dist = island;
        return 0;
    }
    /* 3. */
    nesting_guard guard;
    local_list own;
    ind_list *list = &s_cs.holes_cont;
    if (guard.level == 1) {
        TOV_TRY(list_ready(list, 10, 100));
    } else {
        TOV_TRY(tov__sort_ind_list_construct(&own.list, 10, 100));
        list = &own.list;
    }
    /* 4. */
    hole_walk walk;
    TOV_TRY(walk_holes(indinh, lim_box(cont), bound, 0, -(long long)island.dist, list, 1, &walk,
                       [&](const mat_cont_struc *hole, struct mat_dist *res) {
                           int st = mat_dist_cont2cont(cont, hole, res, dist_mode, bound);
                           return TOV_TRACED(st);
                       }));
    if (walk.answered) {
        *mat_dist = walk.answer;
        return 0;
    }
    /* 5. */
    if (walk.kept && (long long)walk.best.dist < -(long long)island.dist) {
        walk.best.dist = -walk.best.dist;
        walk.best.inclusion = MAT_DIST_INC_1_IN_2;
        *mat_dist = walk.best;
        return 0;
    }
    *mat_dist = island;
    return 0;
}

/* ------------------------------------------------------------------ */
/* outline against contour                                             */
/* ------------------------------------------------------------------ */

/* One contour edge against one outline piece: ps on the piece, pe on the
 * edge, inclusion in the order (outline, contour). */
static int piece_pair(const shape *piece, const mat_cont_struc *edge, int mode, mat_dist *pair)
{
    pair->intersect = 0;
    const int seg = MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG;
    int st = 0, inc = 0;
    switch (piece->type) {
    case MAT_SHAPE_POINT:
        pair->ps = piece->s.point;
        pair->inclusion = 0;
        st = seg ? mat_dist_pt2seg(&piece->s.point, &edge->e.seg, &pair->pe, &pair->dist)
                 : mat_dist_pt2curve(&piece->s.point, &edge->e.curve, &pair->pe, &pair->dist);
        break;
    case MAT_SHAPE_SEG:
        pair->inclusion = 0;
        st = seg ? mat_dist_seg2seg(&piece->s.seg, &edge->e.seg, mode, &pair->ps, &pair->pe, &pair->dist,
                                    &pair->intersect)
                 : mat_dist_seg2curve(&piece->s.seg, &edge->e.curve, mode, &pair->ps, &pair->pe, &pair->dist,
                                      &pair->intersect);
        break;
    case MAT_SHAPE_CURVE:
        pair->inclusion = 0;
        st = seg ? mat_dist_seg2curve(&edge->e.seg, &piece->s.curve, mode, &pair->pe, &pair->ps, &pair->dist,
                                      &pair->intersect)
                 : mat_dist_curve2curve(&piece->s.curve, &edge->e.curve, mode, &pair->ps, &pair->pe, &pair->dist,
                                        &pair->intersect);
        break;
    case MAT_SHAPE_CIRCLE:
        if (seg && mode == DIST_MODE_INT_ONLY) {
            st = mat_dist_seg2circle_touch(&edge->e.seg, &piece->s.circle, &pair->intersect);
            break;
        }
        st = seg ? mat_dist_seg2circle(&edge->e.seg, &piece->s.circle, mode, &pair->pe, &pair->ps, &pair->dist,
                                       &pair->intersect, &inc)
                 : mat_dist_curve2circle(&edge->e.curve, &piece->s.circle, mode, &pair->pe, &pair->ps, &pair->dist,
                                         &pair->intersect, &inc);
        pair->inclusion = -inc;
        break;
    default:
        return 0; /* passed over */
    }
    return TOV_TRACED(st);
}

static inline int measured_piece(const shape *piece)
{
    return piece->type == MAT_SHAPE_POINT || piece->type == MAT_SHAPE_SEG || piece->type == MAT_SHAPE_CURVE ||
           piece->type == MAT_SHAPE_CIRCLE;
}

/* An upper bound of the outline loop's best: the edge nearest the outline
 * by box against every piece.  found 0 without edges or on a failure. */
static void outline_seed(const outline *o, const side &s, const mat_int_box &obox, int mode, long long *upper,
                         int *found)
{
    *found = 0;
    const mat_cont_struc *e = nullptr;
    double g_best = INFINITY;
    for (int k = s.first(); k < s.count(); k++) {
        const mat_cont_struc *r = s.at(k);
        if (r == nullptr)
            continue;
        const double g = box_gap2(edge_box(r), obox);
        if (g < g_best) {
            g_best = g;
            e = r;
        }
    }
    if (e == nullptr)
        return;
    long long least = INT_MAX;
    for (int k = 0; k < o->num; k++) {
        if (!measured_piece(&o->s[k]))
            continue;
        mat_dist pair = k_best_init;
        if (piece_pair(&o->s[k], e, mode, &pair) != 0)
            return;
        const long long d = pair.intersect ? 0 : pair.dist;
        if (d < least)
            least = d;
    }
    *upper = least;
    *found = 1;
}

/* Which answer the outline loop ends with. */
enum { LOOP_GO_ON = 0, LOOP_ENDED = 1 };

/* The pair rules of the outline loop after one pair; LOOP_ENDED with the
 * answer in *best. */
static int outline_rule(mat_dist *best, const mat_dist &pair)
{
    if (pair.intersect || pair.dist == 0) {
        *best = pair;
        best->intersect = 1;
        best->inclusion = 0;
        return LOOP_ENDED;
    }
    if (best->dist < 0 && pair.dist > 0) {
        /* the contour's edges lie partly inside a circle piece, partly
         * outside */
        best->ps = best->pe;
        best->dist = 0;
        best->intersect = 1;
        best->inclusion = 0;
        return LOOP_ENDED;
    }
    if (best->dist >= 0 && best->dist != INT_MAX && pair.dist < 0) {
        *best = pair;
        best->ps = pair.pe;
        best->dist = 0;
        best->intersect = 1;
        best->inclusion = 0;
        return LOOP_ENDED;
    }
    const int nearer = pair.dist < 0 && best->dist < 0 ? pair.dist > best->dist : pair.dist < best->dist;
    if (nearer)
        *best = pair;
    return LOOP_GO_ON;
}

static int outline_pair_loop(const outline *o, const side &s, int mode, mat_dist *best, int *ended)
{
    *ended = 0;
    const mat_int_box obox = mat_int_limits_box(&o->lim);
    long long upper = INT_MAX;
    int prune = 0;
    if (!s_exhaustive && mode != DIST_MODE_INT_ONLY)
        outline_seed(o, s, obox, mode, &upper, &prune);
    mat_dist pair = *best;
    for (int i = s.first(); i < s.count(); i++) {
        const mat_cont_struc *e = s.at(i);
        if (e == nullptr)
            continue;
        const mat_int_box eb = edge_box(e);
        /* Passing pairs over is safe only while the best is a distance
         * without contact (a circle piece holding an edge changes the
         * rules). */
        const int may_prune = prune && best->dist >= 0 && best->dist != INT_MAX;
        double limit2 = INFINITY;
        if (may_prune) {
            limit2 = prune_limit2(best->dist < upper ? best->dist : upper);
            if (box_gap2(eb, obox) > limit2)
                continue;
        }
        for (int k = 0; k < o->num; k++) {
            const shape *piece = &o->s[k];
            if (!measured_piece(piece))
                continue;
            if (may_prune && best->dist >= 0 && box_gap2(eb, piece_box(piece)) > limit2)
                continue;
            TOV_TRY(piece_pair(piece, e, mode, &pair));
            if (outline_rule(best, pair) == LOOP_ENDED) {
                *ended = 1;
                return 0;
            }
            if (may_prune && best->dist >= 0)
                limit2 = prune_limit2(best->dist < upper ? best->dist : upper);
        }
    }
    return 0;
}

/* The point of an outline tested for inclusion: its first piece's point,
 * start, or the rightmost point of a circle. */
static int outline_test_point(const outline *o, point *p)
{
    const shape *s = &o->s[0];
    switch (s->type) {
    case MAT_SHAPE_POINT:
        *p = s->s.point;
        return 0;
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_CURVE:
        *p = s->s.seg.ps;
        return 0;
    case MAT_SHAPE_CIRCLE:
        p->x = mat_clamp((long long)s->s.circle.pc.x + s->s.circle.r);
        p->y = s->s.circle.pc.y;
        return 0;
    default:
        TOV_CHECK(0, "outline->s[0].type != outline->s[0].type", ERR_ARG);
    }
    return ERR_ARG;
}

#define OUTLINE2CONT_TEXT "outline->num > 0 && " CONT_OR_POLY_TEXT("cont")

int mat_dist_outline2cont(const outline *outline, bool closed, const mat_cont_struc *cont, int dist_mode, int bound,
                          mat_dist *mat_dist)
{
    TOV_CHECK(TOV_PTR_OK(outline) && TOV_PTR_OK(cont) && TOV_PTR_OK(mat_dist),
              PTR("outline") AND PTR("cont") AND PTR("mat_dist"), ERR_ARG);
    /* 1. */
    TOV_CHECK(outline->num > 0 && cont_or_poly(cont), OUTLINE2CONT_TEXT, ERR_ARG);
    TOV_CHECK(outline->num <= outline->n_alloc && TOV_PTR_OK(outline->s), OUTLINE_PIECES_TEXT, ERR_ARG);
    /* 2. */
    const mat_int_box obox = mat_int_limits_box(&outline->lim), cbox = lim_box(cont);
    if (dist_mode == DIST_MODE_INT_ONLY && !mat_int_boxes_meet(obox, cbox)) {
        mat_dist->intersect = 0;
        mat_dist->inclusion = 0;
        return 0;
    }
    /* 3. */
    char ind = 0;
    TOV_TRY(indexed(cont, &ind));
    if (ind) {
        int st = mat_dist_outline2ind_inh(outline, closed, cont, dist_mode, bound, mat_dist);
        return TOV_TRACED(st);
    }
    /* 4. */
    struct mat_dist best = k_best_init;
    int nrec = 0, n_poly = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    if (nrec > 2)
        TOV_TRY(mat_dist_count_polys(cont, &n_poly));
    if (n_poly == 0) {
        *mat_dist = best;
        return 0;
    }
    const int lists = dist_mode == DIST_MODE_INT_ONLY || bound > 0;
    if (lists) {
        TOV_TRY(list_ready(&s_cs.cand_outline, 100, 100));
        TOV_TRY(collect_candidates(cont, nrec, widen(obox, dist_mode == DIST_MODE_INT_ONLY ? 0 : bound),
                                   &s_cs.cand_outline));
    }
    const side s = {cont, nrec, lists ? &s_cs.cand_outline : nullptr};
    /* 5. */
    int ended = 0;
    TOV_TRY(outline_pair_loop(outline, s, dist_mode, &best, &ended));
    if (ended) {
        *mat_dist = best;
        return 0;
    }
    if (lists && best.inclusion == MAT_DIST_INC_2_IN_1 && !box_holds(obox, cbox)) {
        /* The circle pieces found the measured edges inside the outline,
         * but the contour reaches beyond the outline's box with edges the
         * bound left out: part inside, part outside, as the unbounded
         * search would have found. */
        best.ps = best.pe;
        best.dist = 0;
        best.intersect = 1;
        best.inclusion = 0;
        *mat_dist = best;
        return 0;
    }
    int any_edge = 0;
    for (int k = s.first(); k < s.count() && !any_edge; k++)
        any_edge = s.at(k) != nullptr;
    int point_or_circle = 0;
    for (int k = 0; k < outline->num; k++)
        if (outline->s[k].type == MAT_SHAPE_POINT ||
            (outline->s[k].type == MAT_SHAPE_CIRCLE && dist_mode != DIST_MODE_INT_ONLY))
            point_or_circle = any_edge;
    /* 6. */
    point tp;
    TOV_TRY(outline_test_point(outline, &tp));
    int in = 0;
    TOV_TRY(mat__query_point_in_cont(cont, &tp, &in));
    if (in) {
        /* 7. */
        best.dist = -best.dist;
        best.inclusion = MAT_DIST_INC_1_IN_2;
        if (closed && dist_mode != DIST_MODE_INT_ONLY) {
            int found = 0;
            point at;
            TOV_TRY(hole_inside(cont, nrec, obox, &found, &at, [&](const point *p, int *inside) {
                return mat_query_pt_in_outline(outline, 0, p, inside);
            }));
            if (found) {
                best.ps = best.pe = at;
                best.dist = 0;
                best.intersect = 1;
                best.inclusion = 0;
            }
        }
    } else if (closed && !point_or_circle) {
        /* 8. */
        if (n_poly < 2) {
            const mat_cont_struc *edge = nullptr;
            for (int i = 2; i < nrec && edge == nullptr; i++)
                if (is_edge(&cont[i]))
                    edge = &cont[i];
            const point *point2 = edge != nullptr ? &edge->e.seg.ps : nullptr;
            TOV_CHECK(point2 != nullptr, "point2 != ((void *)0)", ERR_ARG);
            int inside = 0;
            TOV_TRY(mat_query_pt_in_outline(outline, 0, point2, &inside));
            if (inside) {
                best.dist = -best.dist;
                best.inclusion = MAT_DIST_INC_2_IN_1;
            }
        } else {
            bool inter = false, rel = false;
            TOV_TRY(mat_dist_polys_in_outline(cont, outline, n_poly, &inter, &rel));
            if (inter) {
                best.intersect = 1;
                best.dist = 0;
                best.pe = best.ps;
                best.inclusion = 0;
            } else if (rel) {
                best.dist = -best.dist;
                best.inclusion = MAT_DIST_INC_2_IN_1;
            }
        }
    }
    /* 9. */
    if (dist_mode == DIST_MODE_INT_ONLY && best.inclusion != 0)
        best.dist = -1;
    *mat_dist = best;
    return 0;
}

#define OUTLINE2IND_TEXT "outline->num > 0 && " MAT_CONT_TEST_TEXT("cont")

int mat_dist_outline2ind_inh(const outline *outline, bool closed, const mat_cont_struc *cont, int dist_mode,
                             int bound, mat_dist *mat_dist)
{
    TOV_CHECK(TOV_PTR_OK(outline) && TOV_PTR_OK(cont) && TOV_PTR_OK(mat_dist),
              PTR("outline") AND PTR("cont") AND PTR("mat_dist"), ERR_ARG);
    /* 1. */
    TOV_CHECK(outline->num > 0 && mat_cont_is_cont(cont), OUTLINE2IND_TEXT, ERR_ARG);
    TOV_CHECK(outline->num <= outline->n_alloc && TOV_PTR_OK(outline->s), OUTLINE_PIECES_TEXT, ERR_ARG);
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    TOV_CHECK(nrec > 2 && run_fits(cont, 2, nrec), "2 + nedge + 2 <= nrec", ERR_ARG);
    const limits *cl = &cont[1].e.lim.limits, *ol = &outline->lim;
    const int strictly_inside =
        ol->x_min > cl->x_min && ol->y_min > cl->y_min && ol->x_max < cl->x_max && ol->y_max < cl->y_max;

    /* The main island first: the holes matter only when the outline lies
     * inside it, and its gap limits the hole search. */
    struct mat_dist island = k_best_init;
    TOV_TRY(mat_dist_outline2cont(outline, closed, &cont[2], dist_mode, bound, &island));
    if (island.inclusion != MAT_DIST_INC_1_IN_2 || !strictly_inside) {
        *mat_dist = island;
        return 0;
    }
    TOV_TRY(list_ready(&s_cs.holes_outline, 10, 100));
    hole_walk walk;
    TOV_TRY(walk_holes(cont, mat_int_limits_box(ol), bound, dist_mode == DIST_MODE_INT_ONLY,
                       -(long long)island.dist, &s_cs.holes_outline, 0, &walk,
                       [&](const mat_cont_struc *hole, struct mat_dist *res) {
                           int st = mat_dist_outline2cont(outline, closed, hole, dist_mode, bound, res);
                           return TOV_TRACED(st);
                       }));
    if (walk.answered) {
        *mat_dist = walk.answer;
        return 0;
    }
    if (walk.kept && (long long)walk.best.dist < -(long long)island.dist) {
        walk.best.dist = -walk.best.dist;
        walk.best.inclusion = MAT_DIST_INC_1_IN_2;
        *mat_dist = walk.best;
        return 0;
    }
    *mat_dist = island;
    return 0;
}

/* ------------------------------------------------------------------ */
/* outline against outline                                             */
/* ------------------------------------------------------------------ */

/* Two pieces in DIST_MODE_FULL: ps on the first, inclusion in their
 * order. */
static int piece2piece(const shape *a, const shape *b, mat_dist *pair)
{
    pair->intersect = 0;
    pair->inclusion = 0;
    const int key = a->type | b->type;
    const int a_first = a->type <= b->type; /* the lower kind leads the routine */
    const shape *lo = a_first ? a : b, *hi = a_first ? b : a;
    point *p_lo = a_first ? &pair->ps : &pair->pe, *p_hi = a_first ? &pair->pe : &pair->ps;
    int st = 0, inc = 0;
    switch (key) {
    case MAT_SHAPE_POINT:
        pair->ps = a->s.point;
        pair->pe = b->s.point;
        pair->dist = mat_dist_pt_dist(&a->s.point, &b->s.point);
        return 0;
    case MAT_SHAPE_POINT | MAT_SHAPE_SEG:
        *p_lo = lo->s.point;
        st = mat_dist_pt2seg(&lo->s.point, &hi->s.seg, p_hi, &pair->dist);
        break;
    case MAT_SHAPE_SEG:
        st = mat_dist_seg2seg(&a->s.seg, &b->s.seg, DIST_MODE_FULL, &pair->ps, &pair->pe, &pair->dist,
                              &pair->intersect);
        break;
    case MAT_SHAPE_POINT | MAT_SHAPE_CURVE:
        *p_lo = lo->s.point;
        st = mat_dist_pt2curve(&lo->s.point, &hi->s.curve, p_hi, &pair->dist);
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_CURVE:
        st = mat_dist_seg2curve(&lo->s.seg, &hi->s.curve, DIST_MODE_FULL, p_lo, p_hi, &pair->dist,
                                &pair->intersect);
        break;
    case MAT_SHAPE_CURVE:
        st = mat_dist_curve2curve(&a->s.curve, &b->s.curve, DIST_MODE_FULL, &pair->ps, &pair->pe, &pair->dist,
                                  &pair->intersect);
        break;
    case MAT_SHAPE_CIRCLE:
        st = mat_dist_circle2circle(&a->s.circle, &b->s.circle, DIST_MODE_FULL, &pair->ps, &pair->pe,
                                    &pair->dist, &pair->intersect, &pair->inclusion);
        break;
    case MAT_SHAPE_POINT | MAT_SHAPE_CIRCLE:
        *p_lo = lo->s.point;
        st = mat_dist_pt2circle(&hi->s.circle, &lo->s.point, p_hi, &pair->dist, &inc);
        pair->inclusion = a_first ? inc : -inc;
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_CIRCLE:
        st = mat_dist_seg2circle(&lo->s.seg, &hi->s.circle, DIST_MODE_FULL, p_lo, p_hi, &pair->dist,
                                 &pair->intersect, &inc);
        pair->inclusion = a_first ? inc : -inc;
        break;
    case MAT_SHAPE_CURVE | MAT_SHAPE_CIRCLE:
        st = mat_dist_curve2circle(&lo->s.curve, &hi->s.circle, DIST_MODE_FULL, p_lo, p_hi, &pair->dist,
                                   &pair->intersect, &inc);
        pair->inclusion = a_first ? inc : -inc;
        break;
    default:
        TOV_CHECK(0, "0", ERR_PAIR);
    }
    return TOV_TRACED(st);
}

int mat_dist_outline2outline(const outline *outline1, const outline *outline2, mat_dist *mat_dist)
{
    TOV_CHECK(TOV_PTR_OK(outline1) && TOV_PTR_OK(outline2),
              "outline1 != ((void *)0) && outline2 != ((void *)0)", ERR_ARG);
    TOV_CHECK_PTR(mat_dist, ERR_ARG);
    TOV_CHECK((outline1->num <= 0 || (outline1->num <= outline1->n_alloc && TOV_PTR_OK(outline1->s))) &&
                  (outline2->num <= 0 || (outline2->num <= outline2->n_alloc && TOV_PTR_OK(outline2->s))),
              "outline->num <= outline->n_alloc && outline->s != ((void *)0)", ERR_ARG);
    struct mat_dist best = k_best_init, pair = k_best_init;
    for (int i = 0; i < outline1->num; i++)
        for (int j = 0; j < outline2->num; j++) {
            TOV_TRY(piece2piece(&outline1->s[i], &outline2->s[j], &pair));
            if (pair.intersect) {
                *mat_dist = pair;
                return 0;
            }
            if (pair.dist < best.dist)
                best = pair;
        }
    *mat_dist = best;
    return 0;
}

/* ------------------------------------------------------------------ */
/* the ring contour of a stroked arc                                   */
/* ------------------------------------------------------------------ */

/* The buffer still holds the ring template's layout (a six-piece arc's
 * contour may have replaced it). */
static int holds_ring_layout(const mat_cont_struc *c)
{
    return MAT_REC_TYPE(&c[0]) == MAT_CONT_TYPE_HDR && c[0].e.hdr.nrec == 8 && MAT_REC_TYPE(&c[1]) == MAT_CONT_TYPE_LIM &&
           MAT_REC_TYPE(&c[2]) == MAT_CONT_TYPE_POLY && c[2].e.poly.nedge == 1 && MAT_POLY_GET_ISLAND(&c[2]) &&
           MAT_REC_TYPE(&c[3]) == MAT_CONT_TYPE_LIM && MAT_REC_TYPE(&c[4]) == MAT_CONT_TYPE_CURVE &&
           MAT_REC_TYPE(&c[5]) == MAT_CONT_TYPE_POLY && c[5].e.poly.nedge == 1 && !MAT_POLY_GET_ISLAND(&c[5]) &&
           MAT_REC_TYPE(&c[6]) == MAT_CONT_TYPE_LIM && MAT_REC_TYPE(&c[7]) == MAT_CONT_TYPE_CURVE;
}

int mat_dist_arc2cont(mat_cont_struc *cont, bool *is_cont_p, const outline *outline, const mat_arc *arc)
{
    TOV_CHECK(TOV_PTR_OK(outline) && TOV_PTR_OK(is_cont_p),
              PTR("outline") AND PTR("is_cont_p"), ERR_ARG);
    TOV_CHECK(outline->num <= 0 || (outline->num <= outline->n_alloc && TOV_PTR_OK(outline->s)),
              OUTLINE_PIECES_TEXT, ERR_ARG);
    /* 1. */
    const int ring = outline->num == 2 && outline->s[0].type == MAT_SHAPE_CIRCLE &&
                     outline->s[1].type == MAT_SHAPE_CIRCLE;
    if (!ring && outline->num != 6) {
        *is_cont_p = false;
        return 0;
    }
    /* 2. */
    *is_cont_p = true;
    TOV_CHECK_PTR(cont, ERR_ARG);
    if (!ring) {
        /* 3. the contour of the stroke made round, as the outline is */
        TOV_CHECK_PTR(arc, ERR_ARG);
        mat_arc round = *arc;
        round.w = MAT_W_MAKE(MAT_W_GET_R(arc->w), MAT_CAP_ROUND);
        mat_cont_struc *built = nullptr;
        TOV_TRY(mat__cont_arc(&round, &built));
        int n = 0;
        int st = mat__cont_get_nrec(built, &n);
        if (st != 0) {
            mat__cont_free(built);
            return TOV_TRACED(st);
        }
        if (n > MAT_DIST_ANNULUS_RECS) {
            /* does not fit: the caller measures the outline */
            *is_cont_p = false;
        } else {
            memcpy(cont, built, (size_t)n * sizeof(mat_cont_struc));
            if (mat_cont_is_cont(cont))
                cont[0].e.hdr.nalloc = MAT_DIST_ANNULUS_RECS;
            else
                cont[0].e.poly.nalloc = MAT_DIST_ANNULUS_RECS;
        }
        TOV_TRY(mat__cont_free(built));
        return 0;
    }
    /* 4. a ring */
    if (!holds_ring_layout(cont))
        TOV_TRY(mat_dist_init_annulus(cont));
    const mat_circle *outer = &outline->s[0].s.circle, *inner = &outline->s[1].s.circle;
    const int dr = outer->r - inner->r;
    TOV_CHECK(dr > 0, "dr > 0", ERR_ARG);
    const limits lim = outline->lim;
    cont[1].e.lim.limits = lim;
    cont[3].e.lim.limits = lim;
    cont[6].e.lim.limits = limits{mat_clamp((long long)lim.x_min + dr), mat_clamp((long long)lim.y_min + dr),
                                  mat_clamp((long long)lim.x_max - dr), mat_clamp((long long)lim.y_max - dr)};
    const point c = outer->pc;
    cont[4].e.curve.ps = cont[4].e.curve.pe = point{mat_clamp((long long)c.x - outer->r), c.y};
    cont[4].e.curve.pc = c;
    cont[7].e.curve.ps = cont[7].e.curve.pe = point{mat_clamp((long long)c.x - inner->r), c.y};
    cont[7].e.curve.pc = c;
    return 0;
}

/* ------------------------------------------------------------------ */
/* circle against a stroke or a segment                                */
/* ------------------------------------------------------------------ */

int mat_dist_pt2axis(const point *p, const mat_line *line, point *foot, int *d)
{
    int kind = 0;
    TOV_TRY(mat__query_line_type(line, &kind));
    switch (kind) {
    case 0:
        *foot = line->seg.ps;
        *d = mat_dist_pt_dist(p, &line->seg.ps);
        return 0;
    case 1:
        TOV_TRY(mat_dist_pt2vseg(p, &line->seg, foot, d));
        return 0;
    case 2:
        TOV_TRY(mat_dist_pt2hseg(p, &line->seg, foot, d));
        return 0;
    case 3:
        TOV_TRY(mat_dist_pt2dseg(p, &line->seg, foot, d));
        return 0;
    default:
        TOV_CHECK(0, "0", ERR_PAIR);
    }
    return ERR_PAIR;
}

int mat_dist_circle2line_touch(const mat_circle *circle, const mat_line *line, int *touch)
{
    TOV_CHECK(TOV_PTR_OK(circle) && TOV_PTR_OK(line) && TOV_PTR_OK(touch),
              PTR("circle") AND PTR("line") AND PTR("touch"), ERR_ARG);
    if (MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE) {
        mat_dist_pen pen;
        TOV_TRY(mat__trans_sqr_line_shape(line, &pen.s));
        if (pen.s.type == MAT_SHAPE_RECT) {
            TOV_TRY(mat_dist_circle2rect_touch(circle, &pen.s.s.rect, touch));
            return 0;
        }
        TOV_CHECK(pen.s.type == MAT_SHAPE_CONT, "shape.type != shape.type", MAT_DIST_ERR_TRANS);
        mat_dist_work *w = nullptr;
        TOV_TRY(mat_dist_work_get(&w));
        TOV_TRY(mat__trans_circle_outline(circle, &w->outline1));
        struct mat_dist res = k_best_init;
        TOV_TRY(mat_dist_outline2cont(&w->outline1, true, pen.s.s.cont, DIST_MODE_INT_ONLY, 0, &res));
        *touch = res.intersect || res.inclusion;
        return 0;
    }
    point foot;
    int d = 0;
    TOV_TRY(mat_dist_pt2axis(&circle->pc, line, &foot, &d));
    *touch = (long long)d <= (long long)MAT_W_GET_R(line->w) + circle->r;
    return 0;
}

int mat_dist_seg2circle_touch(const mat_seg *seg, const mat_circle *circle, int *touch)
{
    TOV_CHECK(TOV_PTR_OK(seg), PTR("seg"), ERR_ARG);
    const mat_line line = {*seg, MAT_W_MAKE(0, MAT_CAP_ROUND)};
    int st = mat_dist_circle2line_touch(circle, &line, touch);
    return TOV_TRACED(st);
}
