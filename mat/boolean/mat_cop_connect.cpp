/*
 * mat_cop_connect.cpp -- side and corner connection of two polygons.
 */
#include "mat/boolean/mat_cop_connect.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/query/mat_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"

#define ERR_ARG MAT_COP_ERR_ARG

static bool same_pt(point a, point b)
{
    return llabs((long long)a.x - b.x) <= 1 && llabs((long long)a.y - b.y) <= 1;
}

static bool is_arc(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE;
}

static bool checked_poly(const mat_cont_struc *p)
{
    return TOV_PTR_OK(p) && MAT_REC_TYPE(p) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(p + 1) == MAT_CONT_TYPE_LIM &&
           MAT_POLY_GET_CHECKED(p) && mat_poly_run_ok(p);
}

/* Box of an edge: a segment's ends, an arc's whole circle. */
static limits edge_box(const mat_cont_struc *e)
{
    limits b;
    if (is_arc(e)) {
        const mat_curve *c = &e->e.curve;
        const long long r = mat_round(hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y));
        b.x_min = mat_clamp(c->pc.x - r);
        b.x_max = mat_clamp(c->pc.x + r);
        b.y_min = mat_clamp(c->pc.y - r);
        b.y_max = mat_clamp(c->pc.y + r);
    } else {
        const mat_seg *s = &e->e.seg;
        b.x_min = s->ps.x < s->pe.x ? s->ps.x : s->pe.x;
        b.x_max = s->ps.x < s->pe.x ? s->pe.x : s->ps.x;
        b.y_min = s->ps.y < s->pe.y ? s->ps.y : s->pe.y;
        b.y_max = s->ps.y < s->pe.y ? s->pe.y : s->ps.y;
    }
    return b;
}

static bool boxes_meet(const limits &a, const limits &b)
{
    return a.x_min <= b.x_max && b.x_min <= a.x_max && a.y_min <= b.y_max && b.y_min <= a.y_max;
}

/* The crossing points of two edges into `list` (emptied first); none when
 * their boxes neither overlap nor touch. */
static int edge_cross(const mat_cont_struc *a, const mat_cont_struc *b, ip *list)
{
    list->num = 0;
    if (!boxes_meet(edge_box(a), edge_box(b)))
        return 0;
    if (!is_arc(a) && !is_arc(b))
        TOV_TRY(mat__int_seg2seg(&a->e.seg, &b->e.seg, list, 0));
    else if (!is_arc(a))
        TOV_TRY(mat__int_seg2curve(&a->e.seg, &b->e.curve, list, 0));
    else if (!is_arc(b))
        TOV_TRY(mat__int_seg2curve(&b->e.seg, &a->e.curve, list, 0));
    else
        TOV_TRY(mat__int_curve2curve(&a->e.curve, &b->e.curve, list, 0));
    return 0;
}

/* Position of a point along an edge: the distance from its start for a
 * segment, |radius x sweep| from its start for an arc; rounded. */
static int position(const mat_cont_struc *e, point p, long long *pos)
{
    if (same_pt(e->e.seg.ps, p)) {
        *pos = 0;
        return 0;
    }
    if (!is_arc(e)) {
        *pos = (long long)(hypot((double)p.x - e->e.seg.ps.x, (double)p.y - e->e.seg.ps.y) + 0.5);
        return 0;
    }
    mat_curve part = e->e.curve;
    part.pe = p;
    double w = 0, ang = 0, sweep = 0;
    TOV_TRY(mat__trans_curve_representation(0, &part, &w, &ang, &sweep));
    *pos = (long long)(fabs(w / 2 * sweep) + 0.5);
    return 0;
}

/* Does edge e meet any edge of poly? */
static int meets_poly(const mat_cont_struc *e, const mat_cont_struc *poly, ip *list, bool *meets)
{
    *meets = false;
    for (int j = 0; j < poly->e.poly.nedge && !*meets; j++) {
        TOV_TRY(edge_cross(e, MAT_POLY_EDGE(poly, j), list));
        *meets = list->num > 0;
    }
    return 0;
}

/* Appends the edge with its ends moved to from and to (an arc keeps its
 * centre); a piece whose ends are the same point is left out. */
static int add_piece(mat_cont_struc **work, const mat_cont_struc *e, point from, point to)
{
    if (same_pt(from, to))
        return 0;
    mat_cont_struc piece = *e;
    piece.e.seg.ps = from;
    piece.e.seg.pe = to;
    TOV_TRY(mat__poly_add_edges(work, &piece, 1));
    return 0;
}

static int add_whole(mat_cont_struc **work, const mat_cont_struc *e)
{
    mat_cont_struc copy = *e;
    TOV_TRY(mat__poly_add_edges(work, &copy, 1));
    return 0;
}

/* poly2's boundary from p1 on edge e1 to p2 on edge e2. */
static int add_detour(mat_cont_struc **work, const mat_cont_struc *poly2, int e1, point p1, int e2, point p2)
{
    const mat_cont_struc *E1 = MAT_POLY_EDGE(poly2, e1), *E2 = MAT_POLY_EDGE(poly2, e2);
    if (e1 == e2) {
        long long a = 0, b = 0;
        TOV_TRY(position(E1, p1, &a));
        TOV_TRY(position(E1, p2, &b));
        if (a < b) {
            TOV_TRY(add_piece(work, E1, p1, p2));
            return 0;
        }
    }
    const int n2 = poly2->e.poly.nedge;
    TOV_TRY(add_piece(work, E1, p1, E1->e.seg.pe));
    for (int j = (e1 + 1) % n2; j != e2; j = (j + 1) % n2)
        TOV_TRY(add_whole(work, MAT_POLY_EDGE(poly2, j)));
    TOV_TRY(add_piece(work, E2, E2->e.seg.ps, p2));
    return 0;
}

/* The work records of one connection. */
typedef struct connect_work {
    mat_cont_struc *work; /* the polygon being built */
    mat_cont_struc *res;  /* the result contour */
    ip list;
} connect_work;

static void work_free(connect_work *w)
{
    mat__poly_free(w->work);
    mat__cont_free(w->res);
    w->work = NULL;
    w->res = NULL;
    if (w->list.magic == MAT_INT_MAGIC)
        mat__int_destruct(&w->list);
}

static int work_begin(connect_work *w, const mat_cont_struc *poly1, const mat_cont_struc *poly2)
{
    memset(w, 0, sizeof *w);
    const int n = poly1->e.poly.nedge + poly2->e.poly.nedge;
    TOV_TRY(mat__poly_create(n + 4, &w->work));
    int st = mat__cont_create(n + 10, &w->res);
    if (st == 0)
        st = mat__int_construct(&w->list, 2);
    if (st != 0) {
        work_free(w);
        return TOV_TRACED(st);
    }
    return 0;
}

/* poly1's edges from `from` on, cyclically, up to and without `stop`, each
 * tested against poly2; *clear false when one meets it. */
static int add_rest(connect_work *w, const mat_cont_struc *poly1, const mat_cont_struc *poly2, int from, int stop,
                    bool *clear)
{
    *clear = true;
    const int n1 = poly1->e.poly.nedge;
    for (int j = from % n1; j != stop; j = (j + 1) % n1) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly1, j);
        bool meets = false;
        TOV_TRY(meets_poly(e, poly2, &w->list, &meets));
        if (meets) {
            *clear = false;
            return 0;
        }
        TOV_TRY(add_whole(&w->work, e));
    }
    return 0;
}

/* The joined outline: edge ea of poly1 up to p1, poly2's boundary from p1
 * on edge e1 to p2 on edge e2, edge eb on from p2, then poly1's remaining
 * edges from the one after eb up to and without `stop`; *joined false when
 * one of those meets poly2. */
static int splice(connect_work *w, const mat_cont_struc *poly1, const mat_cont_struc *poly2, int ea, point p1, int e1,
                  int eb, point p2, int e2, int stop, bool *joined)
{
    const mat_cont_struc *Ea = MAT_POLY_EDGE(poly1, ea);
    const mat_cont_struc *Eb = MAT_POLY_EDGE(poly1, eb);
    TOV_TRY(add_piece(&w->work, Ea, Ea->e.seg.ps, p1));
    TOV_TRY(add_detour(&w->work, poly2, e1, p1, e2, p2));
    TOV_TRY(add_piece(&w->work, Eb, p2, Eb->e.seg.pe));
    bool clear = false;
    TOV_TRY(add_rest(w, poly1, poly2, eb + 1, stop, &clear));
    *joined = clear;
    return 0;
}

/* Closes the work polygon, unites it into the result contour and hands it
 * over. */
static int work_finish(connect_work *w, mat_cont_struc **res_p, char *joined_p)
{
    TOV_TRY(mat__poly_close(w->work));
    TOV_TRY(mat__cont_add_poly(w->work, &w->res));
    *res_p = w->res;
    w->res = NULL;
    *joined_p = 1;
    return 0;
}

static int check_args(mat_cont_struc *poly1, mat_cont_struc *poly2, mat_cont_struc **res_p, char *joined_p)
{
    TOV_CHECK(TOV_PTR_OK(res_p) && TOV_PTR_OK(joined_p),
              "((unsigned int)(res_p) > 1000) && ((unsigned int)(joined_p) > 1000)", ERR_ARG);
    *joined_p = 0;
    *res_p = NULL;
    TOV_CHECK(checked_poly(poly1), "((unsigned int)(poly1) > 1000) && " MAT_POLY_TEST_TEXT("poly1"), ERR_ARG);
    TOV_CHECK(checked_poly(poly2), "((unsigned int)(poly2) > 1000) && " MAT_POLY_TEST_TEXT("poly2"), ERR_ARG);
    return 0;
}

static int side_build(connect_work *w, mat_cont_struc *poly1, const mat_cont_struc *poly2, int ne, bool *joined)
{
    *joined = false;
    const mat_cont_struc *E = MAT_POLY_EDGE(poly1, ne);
    /* The two crossing points of E with poly2's boundary. */
    point p1 = {0, 0}, p2 = {0, 0};
    int e1 = -1, e2 = -1;
    for (int j = 0; j < poly2->e.poly.nedge; j++) {
        TOV_TRY(edge_cross(E, MAT_POLY_EDGE(poly2, j), &w->list));
        for (int k = 0; k < w->list.num; k++) {
            const point p = w->list.pt[k];
            if (e1 < 0) {
                p1 = p;
                e1 = j;
            } else if (same_pt(p, p1) || (e2 >= 0 && same_pt(p, p2)))
                continue;
            else if (e2 < 0) {
                p2 = p;
                e2 = j;
            } else
                return 0; /* a third point */
        }
    }
    if (e2 < 0)
        return 0;
    long long a = 0, b = 0;
    TOV_TRY(position(E, p1, &a));
    TOV_TRY(position(E, p2, &b));
    if (b < a) {
        const point tp = p1;
        p1 = p2;
        p2 = tp;
        const int te = e1;
        e1 = e2;
        e2 = te;
    }
    return splice(w, poly1, poly2, ne, p1, e1, ne, p2, e2, ne, joined);
}

typedef int (*connect_build_fn)(connect_work *w, mat_cont_struc *poly1, const mat_cont_struc *poly2, int ne,
                                bool *joined);

/* The common run of both connections after their argument checks: poly2
 * turned when flag is clear, the builder run over the work lists and the
 * joined polygon, if any, handed to the caller. */
static int connect_run(connect_build_fn build, mat_cont_struc *poly1, mat_cont_struc *poly2, int ne, char flag,
                       mat_cont_struc **res_p, char *joined_p)
{
    if (!flag)
        TOV_TRY(mat__poly_change_dir(poly2));
    connect_work w;
    TOV_TRY(work_begin(&w, poly1, poly2));
    bool joined = false;
    int st = build(&w, poly1, poly2, ne, &joined);
    if (st == 0 && joined)
        st = work_finish(&w, res_p, joined_p);
    work_free(&w);
    return st;
}

int side_connect(mat_cont_struc *poly1, mat_cont_struc *poly2, int ne, char flag, mat_cont_struc **res_p,
                 char *joined_p)
{
    TOV_TRY(check_args(poly1, poly2, res_p, joined_p));
    TOV_CHECK(ne >= 0 && ne < poly1->e.poly.nedge, "ne >= 0 && ne < nedges", ERR_ARG);
    return TOV_TRACED(connect_run(side_build, poly1, poly2, ne, flag, res_p, joined_p));
}

static int corner_build(connect_work *w, mat_cont_struc *poly1, const mat_cont_struc *poly2, int ne, bool *joined)
{
    *joined = false;
    const int n1 = poly1->e.poly.nedge;
    const int nb = (ne + 1) % n1;
    const mat_cont_struc *Ea = MAT_POLY_EDGE(poly1, ne), *Eb = MAT_POLY_EDGE(poly1, nb);
    /* The first crossing along Ea and the last along Eb. */
    point p1 = {0, 0}, p2 = {0, 0};
    int e1 = -1, e2 = -1;
    long long pos1 = 0, pos2 = 0;
    for (int j = 0; j < poly2->e.poly.nedge; j++) {
        TOV_TRY(edge_cross(Ea, MAT_POLY_EDGE(poly2, j), &w->list));
        for (int k = 0; k < w->list.num; k++) {
            const point p = w->list.pt[k];
            if (e1 >= 0 && same_pt(p, p1))
                continue;
            long long pos = 0;
            TOV_TRY(position(Ea, p, &pos));
            if (e1 < 0 || pos < pos1) {
                p1 = p;
                e1 = j;
                pos1 = pos;
            }
        }
        TOV_TRY(edge_cross(Eb, MAT_POLY_EDGE(poly2, j), &w->list));
        for (int k = 0; k < w->list.num; k++) {
            const point p = w->list.pt[k];
            if (e2 >= 0 && same_pt(p, p2))
                continue;
            long long pos = 0;
            TOV_TRY(position(Eb, p, &pos));
            if (e2 < 0 || pos > pos2) {
                p2 = p;
                e2 = j;
                pos2 = pos;
            }
        }
    }
    if (e1 < 0 || e2 < 0)
        return 0;
    return splice(w, poly1, poly2, ne, p1, e1, nb, p2, e2, ne, joined);
}

int corner_connect(mat_cont_struc *poly1, mat_cont_struc *poly2, int ne, char flag, mat_cont_struc **res_p,
                   char *joined_p)
{
    TOV_TRY(check_args(poly1, poly2, res_p, joined_p));
    if (poly1->e.poly.nedge < 2)
        return 0;
    TOV_CHECK(ne >= 0 && ne < poly1->e.poly.nedge, "ne >= 0 && ne < nedges", ERR_ARG);
    return TOV_TRACED(connect_run(corner_build, poly1, poly2, ne, flag, res_p, joined_p));
}

/* The first polygons of both contours and the first edge of the first that
 * meets the second (-1: none). */
static int find_place(mat_cont_struc *cont1, mat_cont_struc *cont2, mat_cont_struc **poly1, mat_cont_struc **poly2,
                      int *ne)
{
    *ne = -1;
    TOV_CHECK(TOV_PTR_OK(cont1) && TOV_PTR_OK(cont2),
              "((unsigned int)(cont1) > 1000) && ((unsigned int)(cont2) > 1000)", ERR_ARG);
    TOV_TRY(mat__cont_get_first_poly(cont1, poly1));
    TOV_TRY(mat__cont_get_first_poly(cont2, poly2));
    TOV_CHECK(checked_poly(*poly1), "((unsigned int)(poly1) > 1000) && " MAT_POLY_TEST_TEXT("poly1"), ERR_ARG);
    TOV_CHECK(checked_poly(*poly2), "((unsigned int)(poly2) > 1000) && " MAT_POLY_TEST_TEXT("poly2"), ERR_ARG);
    ip list;
    memset(&list, 0, sizeof list);
    TOV_TRY(mat__int_construct(&list, 2));
    int st = 0;
    for (int i = 0; i < (*poly1)->e.poly.nedge && st == 0 && *ne < 0; i++) {
        bool meets = false;
        st = meets_poly(MAT_POLY_EDGE(*poly1, i), *poly2, &list, &meets);
        if (st == 0 && meets)
            *ne = i;
    }
    mat__int_destruct(&list);
    return TOV_TRACED(st);
}

static int cont_connect(mat_cont_struc *cont1, mat_cont_struc *cont2, mat_cont_struc **res_cont_p, char flag,
                        char *joined_p, bool corner)
{
    TOV_CHECK(TOV_PTR_OK(res_cont_p) && TOV_PTR_OK(joined_p),
              "((unsigned int)(res_cont_p) > 1000) && ((unsigned int)(joined_p) > 1000)", ERR_ARG);
    *joined_p = 0;
    *res_cont_p = NULL;
    mat_cont_struc *poly1 = NULL, *poly2 = NULL;
    int ne = -1;
    TOV_TRY(find_place(cont1, cont2, &poly1, &poly2, &ne));
    if (ne < 0)
        return 0;
    if (corner)
        TOV_TRY(corner_connect(poly1, poly2, ne, flag, res_cont_p, joined_p));
    else
        TOV_TRY(side_connect(poly1, poly2, ne, flag, res_cont_p, joined_p));
    return 0;
}

int mat__cop_side_connect(mat_cont_struc *cont1, mat_cont_struc *cont2, mat_cont_struc **res_cont_p, char flag,
                          char *joined_p)
{
    TOV_TRY(cont_connect(cont1, cont2, res_cont_p, flag, joined_p, false));
    return 0;
}

int mat__cop_corner_connect(mat_cont_struc *cont1, mat_cont_struc *cont2, mat_cont_struc **res_cont_p, char flag,
                            char *joined_p)
{
    TOV_TRY(cont_connect(cont1, cont2, res_cont_p, flag, joined_p, true));
    return 0;
}
