/*
 * mat_poly_list.cpp -- polygon lists and the edge marks of the contour
 * validation.
 *
 * A poly_list gathers the output pieces of the decomposition; elements are
 * released through the contour free function, which honours shared holders
 * and takes a contour's hole index with it.
 */
#include "mat/shape/mat_poly.h"

#include <math.h>
#include <stdlib.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_trans.h"
#include "mat/boolean/mat_vec.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define CHECKED_POLY_TEXT                                                                           \
    "( ((((mat_cont_struc *) (poly_in))->flags.type) == 1 && (((mat_cont_struc *) ((poly_in)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (poly_in))->e.poly.flags.is_checked))"

static inline int is_checked_poly(const mat_cont_struc *p)
{
    return MAT_REC_TYPE(p) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(p + 1) == MAT_CONT_TYPE_LIM &&
           MAT_POLY_GET_CHECKED(p);
}

static inline int is_contour(const mat_cont_struc *p)
{
    return MAT_REC_TYPE(p) == MAT_CONT_TYPE_HDR && MAT_REC_TYPE(p + 1) == MAT_CONT_TYPE_LIM;
}

/* ------------------------------------------------------------------ */
/* lists                                                                */
/* ------------------------------------------------------------------ */

/* The counts of a caller's list, checked before they are used: a count
 * inside the room, and the pointer array present exactly when there is
 * room.  Each failure is one record and 20001. */
static int list_counts_check(const poly_list *list)
{
    TOV_CHECK(list->num >= 0 && list->num <= list->num_alloc, "list->num >= 0 && list->num <= list->num_alloc",
              MAT_POLY_ERR_ARG);
    TOV_CHECK(list->num_alloc > 0 ? TOV_PTR_OK(list->polys) : list->polys == NULL,
              "list->num_alloc > 0 ? ((unsigned int)(list->polys) > 1000) : list->polys == ((void *)0)",
              MAT_POLY_ERR_ARG);
    return 0;
}

#define CHECK_LIST_COUNTS(list)                              \
    do {                                                     \
        int counts_status_ = list_counts_check(list);        \
        if (counts_status_ != 0)                             \
            return counts_status_; /* its record only */     \
    } while (0)

int mat__poly_list_add(poly_list *list, mat_cont_struc *element)
{
    TOV_CHECK_PTR(list, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(element, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_contour(element) || is_checked_poly(element),
              "( ((((mat_cont_struc *) (element))->flags.type) == 0 && (((mat_cont_struc *) ((element)+1))->flags.type) == 2 ) ) || ( ((((mat_cont_struc *) (element))->flags.type) == 1 && (((mat_cont_struc *) ((element)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (element))->e.poly.flags.is_checked))",
              MAT_POLY_ERR_ARG);
    TOV_ASSERT(list->num <= 0 || list->magic == POLY_LIST_MAGIC, MAT_POLY_ERR_ARG);
    CHECK_LIST_COUNTS(list);
    if (list->num >= list->num_alloc) {
        list->magic = POLY_LIST_MAGIC;
        long long count = (long long)list->num_alloc + MAT_POLY_LIST_GROW;
        void *grown = TOV_REALLOC(list->polys, count * (long long)sizeof(mat_cont_struc *));
        TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(polys) > 1000)", MAT_POLY_ERR_MEM);
        list->polys = (mat_cont_struc **)grown;
        list->num_alloc = (int)count;
    }
    list->polys[list->num++] = element;
    return 0;
}

int mat__poly_list_truncate(int start, poly_list *list)
{
    TOV_CHECK_PTR(list, MAT_POLY_ERR_ARG);
    if (list->num > 0) {
        TOV_CHECK_PTR(list->polys, MAT_POLY_ERR_ARG);
        TOV_ASSERT(list->magic == POLY_LIST_MAGIC, MAT_POLY_ERR_ARG);
    }
    CHECK_LIST_COUNTS(list);
    TOV_ASSERT(start >= 0 && start <= list->num, MAT_POLY_ERR_ARG);
    for (int i = start; i < list->num; i++) {
        TOV_TRY(mat__cont_free(list->polys[i]));
        list->polys[i] = NULL;
    }
    list->num = start;
    return 0;
}

int mat__poly_list_free(poly_list *list, char free_polys)
{
    TOV_CHECK_PTR(list, MAT_POLY_ERR_ARG);
    TOV_ASSERT(list->num <= 0 || list->magic == POLY_LIST_MAGIC, MAT_POLY_ERR_ARG);
    CHECK_LIST_COUNTS(list);
    if (free_polys)
        TOV_TRY(mat__poly_list_truncate(0, list));
    list->num_alloc = 0;
    list->num = 0;
    if (list->polys != NULL) {
        TOV_FREE(list->polys);
        list->polys = NULL;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* edge marks                                                           */
/* ------------------------------------------------------------------ */

/* Integer midpoint of an edge's two ends (the chord's for an arc). */
static point chord_mid(const mat_cont_struc *e)
{
    point m;
    m.x = (int)(((long long)e->e.seg.ps.x + e->e.seg.pe.x) / 2);
    m.y = (int)(((long long)e->e.seg.ps.y + e->e.seg.pe.y) / 2);
    return m;
}

/* Length of an edge: a segment's plus 0.5, truncated; an arc's radius times
 * its absolute sweep, truncated.  Another record kind fails silently. */
static int edge_length(const mat_cont_struc *e, int *len)
{
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
        double dx = (double)e->e.seg.pe.x - e->e.seg.ps.x, dy = (double)e->e.seg.pe.y - e->e.seg.ps.y;
        *len = mat_trunc(sqrt(dx * dx + dy * dy) + 0.5);
        return 0;
    }
    if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
        return MAT_POLY_ERR_ARG;
    mat_curve c = e->e.curve;
    double w = 0, ang = 0, sweep = 0;
    TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
    *len = mat_trunc(w / 2.0 * fabs(sweep));
    return 0;
}

int mat__poly_short_edge_marks(const mat_cont_struc *poly_in, int stop_at_first, int min_len,
                               struct mat_cont_violation_list *list)
{
    TOV_CHECK(TOV_PTR_OK(poly_in) && is_checked_poly(poly_in), CHECKED_POLY_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly_in), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(list, MAT_POLY_ERR_ARG);
    for (int i = 0; i < poly_in->e.poly.nedge; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly_in, i);
        int len = 0;
        int st = edge_length(e, &len);
        if (st != 0)
            return st; /* an edge of another kind: refused without a record */
        if (len >= min_len)
            continue;
        point m = chord_mid(e);
        TOV_TRY(mat__cont_push_violation(list, MAT_CONT_VIOL_SHORT_EDGE, &m));
        if (stop_at_first)
            break;
    }
    return 0;
}

/* The neighbour of edge `ne` one step `dir` (+1 or -1) round the polygon,
 * passing over deleted records. */
static const mat_cont_struc *neighbour(const mat_cont_struc *poly, int ne, int dir)
{
    int n = poly->e.poly.nedge;
    int i = ne;
    for (int step = 0; step < n - 1; step++) {
        i = (i + dir + n) % n;
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_DEL)
            return e;
    }
    return MAT_POLY_EDGE(poly, (ne + dir + n) % n);
}

/* Distance from a point to a SEG or CURVE edge. */
static int point_to_edge(const point *p, const mat_cont_struc *e, int *dist)
{
    point foot;
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
        TOV_TRY(mat__dist_pt2curve(p, &e->e.curve, &foot, dist));
    } else {
        TOV_TRY(mat__dist_pt2seg(p, &e->e.seg, &foot, dist));
    }
    return 0;
}

/* Whether P and N, the edges round a short edge, run against each other:
 * the normal at P's end (as the start normal of P reversed) and the normal
 * at N's start point the same way. */
static int run_against(const mat_cont_struc *prev, const mat_cont_struc *next, int *against)
{
    mat_cont_struc reversed = *prev;
    reversed.e.seg.ps = prev->e.seg.pe;
    reversed.e.seg.pe = prev->e.seg.ps;
    if (MAT_REC_TYPE(prev) == MAT_CONT_TYPE_CURVE)
        reversed.e.curve.flags ^= MAT_CURVE_CW_BIT;
    dpt n1, n2;
    TOV_TRY(mat__vec_norm_to_edge(&reversed, 1, &n1));
    TOV_TRY(mat__vec_norm_to_edge(next, 1, &n2));
    double c = n1.x * n2.x + n1.y * n2.y;
    *against = 1.0 - c < 0.001;
    return 0;
}

/* Narrow test of edge `ne`: 0 none, 1 its start, 2 its end, 3 both. */
static int narrow_edge_test(const mat_cont_struc *poly, int ne, int len_tol, int dist_tol, int *code)
{
    *code = 0;
    const mat_cont_struc *e = MAT_POLY_EDGE(poly, ne);
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_DEL)
        return 0;
    const mat_cont_struc *prev = neighbour(poly, ne, -1);
    const mat_cont_struc *next = neighbour(poly, ne, +1);
    long long dx = llabs((long long)e->e.seg.pe.x - e->e.seg.ps.x);
    long long dy = llabs((long long)e->e.seg.pe.y - e->e.seg.ps.y);
    double len = sqrt((double)dx * dx + (double)dy * dy) + 0.5;
    if (dx > len_tol || dy > len_tol || len > len_tol)
        return 0;

    int against = -1; /* computed once, when first needed */
    int d1 = 0;
    TOV_TRY(point_to_edge(&e->e.seg.ps, next, &d1));
    if (d1 <= dist_tol) {
        int hit = len / 2.0 >= d1;
        if (!hit && len <= dist_tol) {
            TOV_TRY(run_against(prev, next, &against));
            hit = against;
        }
        if (hit)
            *code = 1;
    }
    int d2 = 0;
    TOV_TRY(point_to_edge(&e->e.seg.pe, prev, &d2));
    if (d2 <= dist_tol) {
        int hit = len / 2.0 >= d2;
        if (!hit && len <= dist_tol) {
            if (against < 0)
                TOV_TRY(run_against(prev, next, &against));
            hit = against;
        }
        if (hit)
            *code = *code == 1 ? 3 : 2;
    }
    return 0;
}

int mat__poly_narrow_edge_marks(const mat_cont_struc *poly_in, int stop_at_first, int len_tol, int dist_tol,
                                struct mat_cont_violation_list *list)
{
    TOV_CHECK(TOV_PTR_OK(poly_in) && is_checked_poly(poly_in), CHECKED_POLY_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly_in), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(list, MAT_POLY_ERR_ARG);
    int n = poly_in->e.poly.nedge;
    if (n <= 3)
        return 0;
    for (int i = 0; i < n; i++) {
        int code = 0;
        TOV_TRY(narrow_edge_test(poly_in, i, len_tol, dist_tol, &code));
        if (code == 0)
            continue;
        const mat_cont_struc *e = MAT_POLY_EDGE(poly_in, i);
        point m = code == 1 ? e->e.seg.ps : (code == 2 ? e->e.seg.pe : chord_mid(e));
        TOV_TRY(mat__cont_push_violation(list, MAT_CONT_VIOL_NARROW_EDGE, &m));
        if (stop_at_first)
            break;
    }
    return 0;
}
