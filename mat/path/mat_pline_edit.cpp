/*
 * mat_pline_edit.cpp -- editing plines: sets, copies, reversal, joining two
 * plines, an edge in front, cutting at a point.
 */
#include "mat/path/mat_pline.h"

#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/path/mat_pline_int.h"
#include "tov/tov_mem.h"

/* Spare edge slots above which a pline entering a set is shrunk. */
#define PL_SPARE_SLOTS 100

/* Shrinks an array to `count` elements; a refused shrink keeps it as it
 * is, which is still sound. */
static void pl_shrink(void **arr, int *cap, int count, int size)
{
    // A zero count is freed here because a reallocation to zero bytes may return NULL, which would
    // read as a refused shrink.
    if (count == 0) {
        TOV_FREE(*arr);
        *arr = NULL;
        *cap = 0;
        return;
    }
    void *p = TOV_REALLOC(*arr, (long long)count * size);
    if (p != NULL) {
        *arr = p;
        *cap = count;
    }
}

// The set takes over the arrays by a plain struct copy, so the caller must not free its pline
// afterwards but start it afresh, as mat_pline_grow_chain does. If growth fails, set and pline are
// unchanged and the caller still owns the arrays.
int mat_pline_set_add(pline *pline, plines *plines)
{
    PL_CHECK_PLINE(pline, "((unsigned int)(pline) > 1000)");
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    // One slot stays spare. The growth is twice the capacity within 1000..1,000,000: 0 slots
    // become 1000, and 1000 become 3000.
    if (plines->num + 1 >= plines->n_alloc) {
        long long g = 2LL * plines->n_alloc;
        g = g < 1000 ? 1000 : g > 1000000 ? 1000000 : g;
        const long long want = plines->n_alloc + g;
        void *_new_buf = want > INT_MAX ? NULL : TOV_REALLOC(plines->pline, want * (long long)sizeof(struct pline));
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", MAT_PLINE_ERR_MEM);
        plines->pline = (struct pline *)_new_buf;
        plines->n_alloc = (int)want;
    }
    // The shrinking acts on the caller's pline before it is copied, so both hold the same
    // pointers. With 300 slots and 12 edges, 288 are spare and 12 slots remain.
    if (pline->n_alloc - pline->num > PL_SPARE_SLOTS) {
        pl_shrink((void **)&pline->edge, &pline->n_alloc, pline->num, (int)sizeof(mat_cont_struc));
        if (pline->id_alloc > pline->num) {
            pl_shrink((void **)&pline->ids, &pline->id_alloc, pline->num, (int)sizeof(int));
            if (pline->id_num > pline->id_alloc)
                pline->id_num = pline->id_alloc;
        }
    }
    plines->pline[plines->num++] = *pline;
    return 0;
}

// The order is kept but positions change, so relations holding pline indices are stale afterwards.
int mat_pline_set_compact(plines *plines)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    int kept = 0;
    for (int i = 0; i < plines->num; i++)
        if (plines->pline[i].num > 0)
            plines->pline[kept++] = plines->pline[i];
    // The tail still holds copies of plines moved forward; zeroing it leaves their arrays with one
    // owner.
    for (int i = kept; i < plines->num; i++)
        memset(&plines->pline[i], 0, sizeof plines->pline[i]);
    plines->num = kept;
    return 0;
}

// The copy is built aside and assigned at the end, so a failure leaves a separate dst empty and
// not half filled. What dst held before is not freed here, so it must own nothing.
int mat_pline_copy(const pline *src, pline *dst)
{
    PL_CHECK_PLINE(src, "((unsigned int)(src) > 1000)");
    TOV_CHECK_PTR(dst, PL_ERR);
    if (dst != src)
        mat__pline_init(dst); /* a valid empty pline also after a failure */
    pline out;
    mat__pline_init(&out);
    const int st = mat_pline_reserve(&out, src->num, src->id_num > src->num ? src->id_num : src->num);
    if (st != 0) {
        mat_pline_free(&out);
        return TOV_TRACED(st);
    }
    if (src->num > 0)
        memcpy(out.edge, src->edge, (size_t)src->num * sizeof(mat_cont_struc));
    if (src->id_num > 0)
        memcpy(out.ids, src->ids, (size_t)src->id_num * sizeof(int));
    out.id_num = src->id_num;
    out.num = src->num;
    out.link1 = src->link1;
    out.link2 = src->link2;
    out.closed = src->closed;
    out.finished = src->finished;
    *dst = out;
    return 0;
}

// A chain A-B, B-C becomes C-B, B-A: the swap turns the order round and mat_pline_turn_edge the
// direction of the edges. Without the second step consecutive edges would no longer meet.
int mat_pline_reverse(pline *pline)
{
    PL_CHECK_PLINE(pline, "((unsigned int)(pline) > 1000)");
    for (int i = 0, j = pline->num - 1; i < j; i++, j--) {
        const mat_cont_struc t = pline->edge[i];
        pline->edge[i] = pline->edge[j];
        pline->edge[j] = t;
    }
    for (int i = 0; i < pline->num; i++)
        mat_pline_turn_edge(&pline->edge[i]);
    /* ids follow their edges; slots the id array does not reach count as
     * -1 */
    const int n = pline->num < pline->id_alloc ? pline->num : pline->id_alloc;
    for (int i = 0, j = n - 1; i < j; i++, j--) {
        const int t = pline->ids[i];
        pline->ids[i] = pline->ids[j];
        pline->ids[j] = t;
    }
    return 0;
}

/* Both ends to their midpoint: the end of p1's last edge and the start of
 * p2's first. */
static int pl_meet_at_mid(pline *p1, pline *p2)
{
    mat_cont_struc *last = &p1->edge[p1->num - 1], *first = &p2->edge[0];
    const point m = pl_mid(pl_pe(last), pl_ps(first));
    TOV_TRY(mat_pline_move_end(last, &m, 0));
    TOV_TRY(mat_pline_move_end(first, &m, 1));
    return 0;
}

// p2 keeps its own arrays and remains the caller's to free, but the start of its first edge moves
// to the shared midpoint.
int mat_pline_append_pline(pline *p1, pline *p2)
{
    PL_CHECK_PLINE(p1, "((unsigned int)(p1) > 1000)");
    PL_CHECK_PLINE(p2, "((unsigned int)(p2) > 1000)");
    TOV_ASSERT(p1->num > 0 && p2->num > 0, PL_ERR);
    const point pe = *pl_pe(&p1->edge[p1->num - 1]), ps = *pl_ps(&p2->edge[0]);
    TOV_CHECK(pl_coincide(&pe, &ps),
              "( (((&pe))->x >= ((&ps))->x - (EXACT_COINCIDENCE) ) && (((&pe))->x <= ((&ps))->x + "
              "(EXACT_COINCIDENCE) ) && (((&pe))->y >= ((&ps))->y - (EXACT_COINCIDENCE) ) && (((&pe))->y <= "
              "((&ps))->y + (EXACT_COINCIDENCE) ) )",
              PL_ERR);
    const long long total = (long long)p1->num + p2->num;
    TOV_CHECK(total < INT_MAX - 20, "((unsigned int)(_new_buf) > 1000)", PL_ERR);
    // Room comes first, so a failed growth leaves both plines with their old ends.
    TOV_TRY(mat_pline_reserve(p1, (int)total, (int)total));
    // The ends must meet before the copy below, which carries p2's first edge over with its moved
    // start.
    TOV_TRY(pl_meet_at_mid(p1, p2));
    memcpy(p1->edge + p1->num, p2->edge, (size_t)p2->num * sizeof(mat_cont_struc));
    // Edges of p1 past its ids get -1, so that p2's ids land beside their own edges: with 3 edges
    // and 1 id, slots 1 and 2 are filled.
    for (int i = p1->id_num; i < p1->num; i++)
        p1->ids[i] = -1;
    for (int i = 0; i < p2->num; i++)
        p1->ids[p1->num + i] = pl_id_at(p2, i);
    p1->num = (int)total;
    p1->id_num = p1->num;
    return 0;
}

/* *p1 = copy of `head` (reversed when asked) with the old p1 appended;
 * the old p1 is freed. */
static int pl_put_in_front(pline *p1, const pline *head, bool reversed)
{
    pline joined;
    TOV_TRY(mat_pline_copy(head, &joined));
    int st = reversed ? mat_pline_reverse(&joined) : 0;
    if (st == 0)
        st = mat_pline_append_pline(&joined, p1);
    if (st != 0) {
        mat_pline_free(&joined);
        return TOV_TRACED(st);
    }
    TOV_TRY(mat_pline_free(p1));
    *p1 = joined;
    return 0;
}

// p1 keeps its direction; p2 goes before or behind it and is turned when two starts or two ends
// meet. If several pairs coincide, as when the two form a ring, the first test that holds decides.
// p2 stays with the caller to free.
int mat_pline_merge(pline *p1, pline *p2)
{
    PL_CHECK_PLINE(p1, "((unsigned int)(p1) > 1000)");
    PL_CHECK_PLINE(p2, "((unsigned int)(p2) > 1000)");
    if (p2->num == 0)
        return 0;
    if (p1->num == 0) {
        pline copy;
        TOV_TRY(mat_pline_copy(p2, &copy));
        TOV_TRY(mat_pline_free(p1));
        *p1 = copy;
        return 0;
    }
    const point a = *pl_ps(&p1->edge[0]), b = *pl_pe(&p1->edge[p1->num - 1]);
    const point c = *pl_ps(&p2->edge[0]), d = *pl_pe(&p2->edge[p2->num - 1]);
    if (pl_coincide(&a, &d)) {
        TOV_TRY(pl_put_in_front(p1, p2, false));
        return 0;
    }
    if (pl_coincide(&b, &c)) {
        TOV_TRY(mat_pline_append_pline(p1, p2));
        return 0;
    }
    // Turning a copy leaves p2's own direction as it was. `rev` is freed before the status is
    // tested, so an error does not leak it.
    if (pl_coincide(&b, &d)) {
        pline rev;
        TOV_TRY(mat_pline_copy(p2, &rev));
        int st = mat_pline_reverse(&rev);
        if (st == 0)
            st = mat_pline_append_pline(p1, &rev);
        mat_pline_free(&rev);
        TOV_TRY(st);
        return 0;
    }
    if (pl_coincide(&a, &c)) {
        TOV_TRY(pl_put_in_front(p1, p2, true));
        return 0;
    }
    tov__log_assert("1!=1", __FILE__, __LINE__); /* the plines do not meet */
    return PL_ERR;
}

int mat_pline_prepend_edge(const mat_cont_struc *new_cont, pline *pline, int id)
{
    TOV_CHECK_PTR(new_cont, PL_ERR);
    PL_CHECK_PLINE(pline, "((unsigned int)(pline) > 1000)");
    TOV_ASSERT(pline->num >= 0, PL_ERR);
    mat_cont_struc e = *new_cont;
    // Too short an edge is passed over with a success code, so a caller cannot count on num having
    // grown.
    if (pl_short(pl_ps(&e), pl_pe(&e)))
        return 0;
    TOV_TRY(mat_pline_room_for_one(pline, true, true));
    if (pline->num > 0) {
        mat_cont_struc *first = &pline->edge[0];
        const point *f = pl_ps(first);
        bool keep = pl_coincide(pl_pe(&e), f);
        // When both ends lie in the coincidence box of f the nearer one is joined, the end winning
        // a tie.
        if (keep && pl_coincide(pl_ps(&e), f))
            keep = pl_rdist(pl_pe(&e), f) <= pl_rdist(pl_ps(&e), f);
        if (!keep)
            mat_pline_turn_edge(&e);
        const point m = pl_mid(pl_pe(&e), f);
        TOV_TRY(mat_pline_move_end(&e, &m, 0));
        TOV_TRY(mat_pline_move_end(first, &m, 1));
        memmove(pline->edge + 1, pline->edge, (size_t)pline->num * sizeof(mat_cont_struc));
        // Going from the back reads a slot before it is overwritten; id_num still has its old
        // value here, so missing ids read as -1.
        for (int i = pline->num; i > 0; i--)
            pline->ids[i] = pl_id_at(pline, i - 1);
    }
    pline->edge[0] = e;
    pline->ids[0] = id;
    pline->num++;
    pline->id_num = pline->num;
    return 0;
}

int mat_pline_trim_edge_at(mat_cont_struc *new_edge, const mat_cont_struc *edge, const point *pt, int at_start)
{
    TOV_CHECK_PTR(new_edge, PL_ERR);
    TOV_CHECK_PTR(edge, PL_ERR);
    TOV_CHECK_PTR(pt, PL_ERR);
    point foot;
    bool inside = false;
    TOV_TRY(mat__vec_project_on_edge(pt, edge, &foot, &inside));
    TOV_TRY(mat__vec_trim_edge(edge, &foot, (char)(at_start ? 1 : 0), new_edge));
    return 0;
}

// With 4 edges and v = 1, `after` gives the rest of edge 1 from the cut, then 2 and 3; otherwise
// edge 0 and edge 1 up to the cut. The source is not changed, and *pl_out_p is written only on
// success.
int mat_pline_cut(const point *pt, const pline *pl, int after, int v, pline *pl_out_p)
{
    PL_CHECK_PLINE(pl, "((unsigned int)(pl) > 1000)");
    TOV_CHECK(pt == NULL || TOV_PTR_OK(pt), "pt == ((void *)0) || ((unsigned int)(pt) > 1000)", PL_ERR);
    TOV_CHECK_PTR(pl_out_p, PL_ERR);
    TOV_ASSERT(v >= 0 && v < pl->num, PL_ERR);
    const point at = pt != NULL ? *pt : *pl_cps(&pl->edge[v]);
    mat_cont_struc trimmed;
    TOV_TRY(mat_pline_trim_edge_at(&trimmed, &pl->edge[v], &at, after ? 1 : 0));
    pline out;
    mat__pline_init(&out);
    int st = 0;
    if (after) {
        st = mat_pline_append_edge(&out, &trimmed, pl_id_at(pl, v));
        for (int i = v + 1; st == 0 && i < pl->num; i++)
            st = mat_pline_append_edge(&out, &pl->edge[i], pl_id_at(pl, i));
    } else {
        for (int i = 0; st == 0 && i < v; i++)
            st = mat_pline_append_edge(&out, &pl->edge[i], pl_id_at(pl, i));
        if (st == 0)
            st = mat_pline_append_edge(&out, &trimmed, pl_id_at(pl, v));
    }
    if (st != 0) {
        mat_pline_free(&out);
        return TOV_TRACED(st);
    }
    *pl_out_p = out;
    return 0;
}
