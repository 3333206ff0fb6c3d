/*
 * mat_int_cont.cpp -- intersections with contours: an outline against the
 * edges of a contour (through the hole index where there is one), two
 * contours edge by edge, and two contour edge records.
 *
 * The edge pairs of two contours are reported in the order of the double
 * loop over the first contour's edges and the second's.  Most pairs of two
 * large contours lie far apart, so only the pairs whose boxes (widened
 * beyond any point a pair routine can report) meet are handed to the pair
 * routines, in that same order; the last pair of the loop is always called,
 * so the list's tangent flag ends as the loop leaves it.
 */
#include <stdlib.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_box.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

#define ERR_ARG MAT_INT_ERR_ARG
#define ERR_PAIR MAT_INT_ERR_PAIR

#define CHECK_LIST(list) TOV_CHECK(MAT_INT_IS_VALID(list), MAT_INT_IS_VALID_TEXT, ERR_ARG)

/* The contour-or-checked-polygon test and its check text. */
#define CONT_OR_POLY_TEXT(p)                                                                                   \
    "(((((mat_cont_struc *) (" p "))->flags.type) == 0 && (((mat_cont_struc *) ((" p ")+1))->flags.type) == 2) " \
    "|| ( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) "  \
    "== 2 ) && (((mat_cont_struc *) (" p "))->e.poly.flags.is_checked)))"

static inline int cont_or_poly(const mat_cont_struc *c) { return mat_cont_is_cont(c) || mat_cont_is_poly(c); }

static inline void frame_start(ip *list, int append)
{
    if (!append)
        list->num = 0;
    list->tangent = 0;
}

/* The candidate holes of an indexed search, the calling thread's. */
struct hole_list {
    ind_list list;

    ~hole_list()
    {
        if (list.magic == TOV_SORT_IND_LIST_MAGIC)
            tov__sort_ind_list_destruct(&list);
    }
};
static thread_local hole_list s_holes;

/* ------------------------------------------------------------------ */
/* outline against contour                                             */
/* ------------------------------------------------------------------ */

/* One contour edge against every piece of the outline, appended. */
static int edge_against_pieces(const mat_cont_struc *edge, const outline *o, ip *list)
{
    for (int k = 0; k < o->num; k++) {
        const shape *piece = &o->s[k];
        int st = 0;
        if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
            const mat_seg *seg = &edge->e.seg;
            if (piece->type == MAT_SHAPE_SEG)
                st = mat__int_seg2seg(seg, &piece->s.seg, list, 1);
            else if (piece->type == MAT_SHAPE_CURVE)
                st = mat__int_seg2curve(seg, &piece->s.curve, list, 1);
            else if (piece->type == MAT_SHAPE_CIRCLE)
                st = mat__int_seg2circle(seg, &piece->s.circle, list, 1);
            else {
                tov__log_assert("0", __FILE__, __LINE__);
                return ERR_PAIR;
            }
        } else {
            const mat_curve *curve = &edge->e.curve;
            if (piece->type == MAT_SHAPE_SEG)
                st = mat__int_seg2curve(&piece->s.seg, curve, list, 1);
            else if (piece->type == MAT_SHAPE_CURVE)
                st = mat__int_curve2curve(curve, &piece->s.curve, list, 1);
            else if (piece->type == MAT_SHAPE_CIRCLE)
                st = mat__int_circle2curve(&piece->s.circle, curve, list, 1);
            else {
                tov__log_assert("0", __FILE__, __LINE__);
                return ERR_PAIR;
            }
        }
        if (st != 0)
            return TOV_TRACED(st);
    }
    return 0;
}

/* Every SEG and CURVE record of the first nrec whose coarse box meets the
 * outline's box, against the outline. */
static int walk_edges(const mat_cont_struc *cont, int nrec, const outline *o, ip *list)
{
    const mat_int_box obox = mat_int_limits_box(&o->lim);
    for (int i = 2; i < nrec; i++) {
        const mat_cont_struc *e = &cont[i];
        const int kind = MAT_REC_TYPE(e);
        if (kind == MAT_CONT_TYPE_SEG) {
            if (!mat_int_boxes_meet(mat_int_seg_box(&e->e.seg), obox))
                continue;
        } else if (kind == MAT_CONT_TYPE_CURVE) {
            if (!mat_int_boxes_meet(mat_int_curve_box(&e->e.curve), obox))
                continue;
        } else {
            continue;
        }
        TOV_TRY(edge_against_pieces(e, o, list));
    }
    return 0;
}

/*
 * A contour in hierarchy order with a hole index and a single island.  The
 * hole index exists only in hierarchy order, where the islands are chained
 * from record 2, so the header and the main island's link tell it without
 * counting the polygons.
 */
static int indexed_one_island(const mat_cont_struc *cont, int nrec)
{
    if (!mat_cont_is_cont(cont) || cont->e.hdr.h_ind_id == -1 || !MAT_HDR_GET_INH(cont) || nrec <= 2)
        return 0;
    const mat_cont_struc *island = &cont[2];
    return MAT_REC_TYPE(island) == MAT_CONT_TYPE_POLY && island->e.poly.next_isl == -1 &&
           (long long)nrec != (long long)island->e.poly.nedge + 4;
}

/* The polygon run at record h lies whole in the contour's used records. */
static int run_fits(const mat_cont_struc *cont, int h, int nrec)
{
    long long nedge = cont[h].e.poly.nedge;
    return nedge >= 0 && (long long)h + nedge + 2 <= nrec;
}

int mat_int_outline2cont(const outline *outline, const mat_cont_struc *cont, ip *ip)
{
    TOV_CHECK(TOV_PTR_OK(outline) && TOV_PTR_OK(cont),
              "((unsigned int)(outline) > 1000) && ((unsigned int)(cont) > 1000)", ERR_ARG);
    TOV_CHECK(cont_or_poly(cont), CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    TOV_CHECK(outline->num <= 0 || (TOV_PTR_OK(outline->s) && outline->num <= outline->n_alloc),
              "outline->num <= 0 || (outline->s != ((void *)0) && outline->num <= outline->n_alloc)", ERR_ARG);
    CHECK_LIST(ip);

    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    if (indexed_one_island(cont, nrec)) {
        ind_list *holes = &s_holes.list;
        if (holes->magic != TOV_SORT_IND_LIST_MAGIC)
            TOV_TRY(tov__sort_ind_list_construct(holes, 10, 100));
        else
            TOV_TRY(tov__sort_ind_list_clear(holes));
        TOV_TRY(mat__cont_get_touching_rough(cont, &outline->lim, holes));
        for (int k = 0; k < holes->num; k++) {
            const int h_ind = holes->ind[k];
            TOV_CHECK(h_ind > 2 && h_ind < nrec, "h_ind > 2 && h_ind < nrec", ERR_ARG);
            TOV_CHECK(run_fits(cont, h_ind, nrec), "h_ind + nedge + 2 <= nrec", ERR_ARG);
            TOV_TRY(mat_int_outline2cont(outline, &cont[h_ind], ip));
        }
        TOV_CHECK(run_fits(cont, 2, nrec), "2 + nedge + 2 <= nrec", ERR_ARG);
        int st = mat_int_outline2cont(outline, &cont[2], ip);
        return TOV_TRACED(st);
    }
    if (mat_cont_is_cont(cont)) {
        /* Only the failures of the kind's reading matter on this road. */
        int kind = 0;
        TOV_TRY(mat__cont_get_type(cont, &kind));
    }
    TOV_TRY(walk_edges(cont, nrec, outline, ip));
    TOV_TRY(mat_int_ip_unique(ip));
    return 0;
}

/* ------------------------------------------------------------------ */
/* contour against contour                                             */
/* ------------------------------------------------------------------ */

static int s_cont2cont_exhaustive = 0;

void mat_int_cont2cont_set_exhaustive(int on) { s_cont2cont_exhaustive = on != 0; }

static inline int is_edge(const mat_cont_struc *r)
{
    return MAT_REC_TYPE(r) == MAT_CONT_TYPE_SEG || MAT_REC_TYPE(r) == MAT_CONT_TYPE_CURVE;
}

/* The pair routine of two contour edges, appended. */
static int edge_pair(const mat_cont_struc *a, const mat_cont_struc *b, ip *list)
{
    int st;
    if (MAT_REC_TYPE(a) == MAT_CONT_TYPE_SEG && MAT_REC_TYPE(b) == MAT_CONT_TYPE_SEG)
        st = mat__int_seg2seg(&a->e.seg, &b->e.seg, list, 1);
    else if (MAT_REC_TYPE(a) == MAT_CONT_TYPE_SEG)
        st = mat__int_seg2curve(&a->e.seg, &b->e.curve, list, 1);
    else if (MAT_REC_TYPE(b) == MAT_CONT_TYPE_SEG)
        st = mat__int_seg2curve(&b->e.seg, &a->e.curve, list, 1);
    else
        st = mat__int_curve2curve(&a->e.curve, &b->e.curve, list, 1);
    return TOV_TRACED(st);
}

static int cont2cont_exhaustive(const mat_cont_struc *c1, int n1, const mat_cont_struc *c2, int n2, ip *list)
{
    for (int i = 2; i < n1; i++) {
        if (!is_edge(&c1[i]))
            continue;
        for (int j = 2; j < n2; j++)
            if (is_edge(&c2[j]))
                TOV_TRY(edge_pair(&c1[i], &c2[j], list));
    }
    return 0;
}

/* Margin around an edge's box: a segment's points may lie a unit past its
 * ends (arc slack) and are rounded; an arc's are rounded or truncated. */
#define EDGE_MARGIN 4

/* A box holding every point a pair routine can report on the edge: a
 * segment's box, or the box of an arc's whole circle at the larger of its
 * two end radii. */
static mat_int_box edge_reach(const mat_cont_struc *r)
{
    if (MAT_REC_TYPE(r) == MAT_CONT_TYPE_SEG) {
        mat_int_box b = mat_int_seg_box(&r->e.seg);
        return mat_int_box{b.x0 - EDGE_MARGIN, b.y0 - EDGE_MARGIN, b.x1 + EDGE_MARGIN, b.y1 + EDGE_MARGIN};
    }
    const mat_curve *c = &r->e.curve;
    double rs = hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y);
    double re = hypot((double)c->pe.x - c->pc.x, (double)c->pe.y - c->pc.y);
    return mat_int_box_around(c->pc, (long long)ceil(rs > re ? rs : re) + EDGE_MARGIN);
}

/* An edge of one contour: its position in record order and its reach. */
struct edge_ref {
    int pos;
    int rec;
    mat_int_box box;
};

/* A growable work array taken from the memory service, the calling
 * thread's. */
template <typename T> struct work_array {
    T *p;
    long long cap;

    int reserve(long long n)
    {
        if (n <= cap)
            return 1;
        long long grown = cap * 2 > n ? cap * 2 : n;
        void *q = TOV_REALLOC(p, grown * (long long)sizeof(T));
        if (!TOV_PTR_OK(q))
            return 0;
        p = (T *)q;
        cap = grown;
        return 1;
    }

    ~work_array()
    {
        if (p != nullptr)
            TOV_FREE(p);
    }
};

static thread_local work_array<edge_ref> s_edges1, s_edges2;
static thread_local work_array<int> s_order1, s_order2;
static thread_local work_array<unsigned long long> s_pairs;

/* The edges of a contour in record order; 0 when the array cannot grow. */
static int collect_edges(const mat_cont_struc *c, int nrec, work_array<edge_ref> *out, work_array<int> *order,
                         int *n_out)
{
    if (!out->reserve(nrec) || !order->reserve(nrec))
        return 0;
    int n = 0;
    for (int i = 2; i < nrec; i++)
        if (is_edge(&c[i])) {
            out->p[n] = edge_ref{n, i, edge_reach(&c[i])};
            order->p[n] = n;
            n++;
        }
    *n_out = n;
    return 1;
}

/* qsort keys: boxes by left side, ties by position (a strict order). */
static thread_local const edge_ref *s_sort_base;

static int cmp_by_x0(const void *pa, const void *pb)
{
    const edge_ref &a = s_sort_base[*(const int *)pa], &b = s_sort_base[*(const int *)pb];
    if (a.box.x0 != b.box.x0)
        return a.box.x0 < b.box.x0 ? -1 : 1;
    return a.pos < b.pos ? -1 : (a.pos > b.pos ? 1 : 0);
}

static int cmp_u64(const void *pa, const void *pb)
{
    unsigned long long a = *(const unsigned long long *)pa, b = *(const unsigned long long *)pb;
    return a < b ? -1 : (a > b ? 1 : 0);
}

static inline unsigned long long pair_key(int i, int j) { return ((unsigned long long)i << 32) | (unsigned)j; }

/*
 * The pairs (position in the first contour, position in the second) whose
 * boxes meet, each once: a pair whose first box starts no later is found
 * scanning the second list from the first box's left side, the others
 * scanning the first list from the second box's.  0 when out of memory.
 */
static int candidate_pairs(const edge_ref *e1, const int *o1, int n1, const edge_ref *e2, const int *o2, int n2,
                           long long *count)
{
    long long n = 0;
    for (int pass = 0; pass < 2; pass++) {
        const edge_ref *a_set = pass ? e2 : e1, *b_set = pass ? e1 : e2;
        const int *a_ord = pass ? o2 : o1, *b_ord = pass ? o1 : o2;
        const int na = pass ? n2 : n1, nb = pass ? n1 : n2;
        int start = 0;
        for (int ia = 0; ia < na; ia++) {
            const edge_ref &a = a_set[a_ord[ia]];
            /* first b with b.x0 >= a.x0 (pass 0) or b.x0 > a.x0 (pass 1) */
            while (start < nb && (pass ? b_set[b_ord[start]].box.x0 <= a.box.x0 : b_set[b_ord[start]].box.x0 < a.box.x0))
                start++;
            for (int ib = start; ib < nb; ib++) {
                const edge_ref &b = b_set[b_ord[ib]];
                if (b.box.x0 > a.box.x1)
                    break;
                if (b.box.y0 > a.box.y1 || a.box.y0 > b.box.y1)
                    continue;
                if (!s_pairs.reserve(n + 1))
                    return 0;
                s_pairs.p[n++] = pass ? pair_key(b.pos, a.pos) : pair_key(a.pos, b.pos);
            }
        }
    }
    *count = n;
    return 1;
}

/* The double loop restricted to the pairs whose boxes meet; 0 in *done
 * when the work arrays cannot grow (the caller then runs the whole loop). */
static int cont2cont_filtered(const mat_cont_struc *c1, int n1, const mat_cont_struc *c2, int n2, ip *list,
                              int *done)
{
    *done = 0;
    int m1 = 0, m2 = 0;
    if (!collect_edges(c1, n1, &s_edges1, &s_order1, &m1) || !collect_edges(c2, n2, &s_edges2, &s_order2, &m2))
        return 0;
    if (m1 == 0 || m2 == 0) {
        *done = 1;
        return 0;
    }
    s_sort_base = s_edges1.p;
    qsort(s_order1.p, (size_t)m1, sizeof(int), cmp_by_x0);
    s_sort_base = s_edges2.p;
    qsort(s_order2.p, (size_t)m2, sizeof(int), cmp_by_x0);
    long long n_pairs = 0;
    if (!candidate_pairs(s_edges1.p, s_order1.p, m1, s_edges2.p, s_order2.p, m2, &n_pairs))
        return 0;
    if (n_pairs > 0) /* no pair may mean no array: qsort takes none */
        qsort(s_pairs.p, (size_t)n_pairs, sizeof(unsigned long long), cmp_u64);

    *done = 1;
    const unsigned long long last = pair_key(m1 - 1, m2 - 1);
    for (long long k = 0; k < n_pairs; k++) {
        const int i = (int)(s_pairs.p[k] >> 32), j = (int)(s_pairs.p[k] & 0xffffffffu);
        TOV_TRY(edge_pair(&c1[s_edges1.p[i].rec], &c2[s_edges2.p[j].rec], list));
    }
    /* The loop's last pair decides the tangent flag it leaves. */
    if (n_pairs == 0 || s_pairs.p[n_pairs - 1] != last)
        TOV_TRY(edge_pair(&c1[s_edges1.p[m1 - 1].rec], &c2[s_edges2.p[m2 - 1].rec], list));
    return 0;
}

int mat_int_cont2cont(const mat_cont_struc *cont1, const mat_cont_struc *cont2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(cont1) && TOV_PTR_OK(cont2),
              "((unsigned int)(cont1) > 1000) && ((unsigned int)(cont2) > 1000)", ERR_ARG);
    TOV_CHECK(cont_or_poly(cont1), CONT_OR_POLY_TEXT("cont1"), ERR_ARG);
    TOV_CHECK(cont_or_poly(cont2), CONT_OR_POLY_TEXT("cont2"), ERR_ARG);
    CHECK_LIST(ip);

    int n1 = 0, n2 = 0;
    TOV_TRY(mat__cont_get_nrec(cont1, &n1));
    TOV_TRY(mat__cont_get_nrec(cont2, &n2));
    frame_start(ip, append);
    if (n1 == 2 || n2 == 2)
        return 0;
    if (!mat_int_boxes_meet(mat_int_limits_box(&cont1[1].e.lim.limits), mat_int_limits_box(&cont2[1].e.lim.limits)))
        return 0;

    int done = 0;
    if (!s_cont2cont_exhaustive)
        TOV_TRY(cont2cont_filtered(cont1, n1, cont2, n2, ip, &done));
    if (!done)
        TOV_TRY(cont2cont_exhaustive(cont1, n1, cont2, n2, ip));
    TOV_TRY(mat_int_ip_unique(ip));
    return 0;
}

/* ------------------------------------------------------------------ */
/* edge against edge                                                   */
/* ------------------------------------------------------------------ */

#define EDGE_TEXT(p)                                                                              \
    "((unsigned int)(" p ") > 1000)&&( ((((mat_cont_struc *) (" p "))->flags.type) == 3) || "     \
    "((((mat_cont_struc *) (" p "))->flags.type) == 4))"

static int edge2edge(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *list, int append,
                     int keep_tangent, int round, const point *at = NULL, double reach = 0.0)
{
    TOV_CHECK(TOV_PTR_OK(edge1) && is_edge(edge1), EDGE_TEXT("edge1"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(edge2) && is_edge(edge2), EDGE_TEXT("edge2"), ERR_ARG);
    CHECK_LIST(list);

    const int seg1 = MAT_REC_TYPE(edge1) == MAT_CONT_TYPE_SEG, seg2 = MAT_REC_TYPE(edge2) == MAT_CONT_TYPE_SEG;
    if (seg1 && seg2) {
        int st = mat__int_seg2seg(&edge1->e.seg, &edge2->e.seg, list, append);
        return TOV_TRACED(st);
    }
    /* The count the call starts from: what stays of the list after its
     * frame, so a tangency is told by the points this call adds. */
    const int before = append ? list->num : 0;
    int st;
    if (seg1 || seg2) {
        const mat_seg *s = seg1 ? &edge1->e.seg : &edge2->e.seg;
        const mat_curve *c = seg1 ? &edge2->e.curve : &edge1->e.curve;
        if (!round)
            st = mat__int_seg2curve(s, c, list, append);
        else if (at)
            st = mat_int_seg2curve_round_beyond(s, c, *at, reach, list, append);
        else
            st = mat_int_seg2curve_round(s, c, list, append);
    } else {
        st = round ? mat_int_curve2curve_round(&edge1->e.curve, &edge2->e.curve, list, append)
                   : mat__int_curve2curve(&edge1->e.curve, &edge2->e.curve, list, append);
    }
    if (st != 0)
        return TOV_TRACED(st);
    if (!keep_tangent && list->num != before && list->tangent)
        list->num--;
    return 0;
}

int mat__int_edge2edge(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *ip, int append, int keep_tangent)
{
    int st = edge2edge(edge1, edge2, ip, append, keep_tangent, 0);
    return TOV_TRACED(st);
}

int mat__int_edge2edge_round(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *ip, int append,
                             int keep_tangent)
{
    int st = edge2edge(edge1, edge2, ip, append, keep_tangent, 1);
    return TOV_TRACED(st);
}

int mat_int_edge2edge_round_beyond(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *ip, int append,
                                   int keep_tangent, point at, double reach)
{
    int st = edge2edge(edge1, edge2, ip, append, keep_tangent, 1, &at, reach);
    return TOV_TRACED(st);
}
