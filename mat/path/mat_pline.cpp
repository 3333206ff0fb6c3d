/*
 * mat_pline.cpp -- polyline records: creating and freeing plines and sets,
 * appending one edge, closing one pline.
 */
#include "mat/path/mat_pline.h"

#include <string.h>

#include "mat/path/mat_pline_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_mem.h"

/* Sweep beyond which a lone arc near closing becomes a full circle. */
#define PL_FULL_SWEEP 4.71238898038469

static thread_local int pl_join_tol = 1;

void mat_pline_set_join_tolerance(int tol) { pl_join_tol = tol < 0 ? 0 : tol; }
int mat_pline_join_tolerance(void) { return pl_join_tol; }

int mat__pline_init(pline *pline)
{
    TOV_CHECK_PTR(pline, PL_ERR);
    memset(pline, 0, sizeof *pline);
    pline->link1 = pline->link2 = -1;
    return 0;
}

int mat_pline_set_init(plines *pset)
{
    TOV_CHECK_PTR(pset, PL_ERR);
    pset->pline = NULL;
    pset->num = pset->n_alloc = 0;
    return 0;
}

int mat_pline_free(pline *pline)
{
    PL_CHECK_PLINE(pline, "((unsigned int)(pline) > 1000)");
    // An array is freed only when its capacity is positive. With a capacity of 0 the pointer is
    // just cleared and its memory is left alone.
    if (pline->id_alloc > 0 && pline->ids != NULL)
        TOV_FREE(pline->ids);
    if (pline->n_alloc > 0 && pline->edge != NULL)
        TOV_FREE(pline->edge);
    // Counts and pointers at 0 let the record be freed again without effect. The links are now 0
    // too, not -1, so mat__pline_init must run before the record is reused.
    memset(pline, 0, sizeof *pline);
    return 0;
}

int mat__pline_free_set(plines *pset)
{
    PL_CHECK_SET(pset, "((unsigned int)(pset) > 1000)");
    for (int i = 0; i < pset->num; i++)
        TOV_TRY(mat_pline_free(&pset->pline[i]));
    if (pset->n_alloc > 0 && pset->pline != NULL)
        TOV_FREE(pset->pline);
    pset->pline = NULL;
    pset->num = pset->n_alloc = 0;
    return 0;
}

void mat_pline_turn_edge(mat_cont_struc *e)
{
    // The ends are swapped through the SEG view for a CURVE too, which relies on both records
    // keeping ps and pe in the same place. An arc walked from its other end runs in the opposite
    // sense; without the flipped bit the record would describe the rest of the circle.
    const point t = e->e.seg.ps;
    e->e.seg.ps = e->e.seg.pe;
    e->e.seg.pe = t;
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE)
        e->e.curve.flags ^= MAT_CURVE_CW_BIT;
}

int mat_pline_move_end(mat_cont_struc *e, const point *pt, int at_start)
{
    point *end = at_start ? pl_ps(e) : pl_pe(e);
    if (pl_same(end, pt))
        return 0;
    *end = *pt;
    if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
        return 0;
    // The new end is already stored here, so dc pairs it with the old centre, and the rounding
    // call supplies a centre that fits. If that call fails, the edge keeps the moved end with its
    // old centre.
    const mat_curve *c = &e->e.curve;
    dcurve dc;
    dc.ps.x = c->ps.x;
    dc.ps.y = c->ps.y;
    dc.pe.x = c->pe.x;
    dc.pe.y = c->pe.y;
    dc.pc.x = c->pc.x;
    dc.pc.y = c->pc.y;
    dc.flags = c->flags & MAT_CURVE_CW_BIT;
    double r;
    TOV_TRY(mat__trans_dcurve_round(&dc, &r));
    e->e.curve.pc.x = mat_round(dc.pc.x);
    e->e.curve.pc.y = mat_round(dc.pc.y);
    return 0;
}

/* Grows an array of `size`-byte elements from *cap to *cap + grow,
 * filling new int slots with -1 when fill_ids. */
static int pl_grow(void **arr, int *cap, long long grow, int size, bool fill_ids)
{
    // The sum is formed in 64 bits, so a size beyond INT_MAX counts as a failed growth instead of
    // wrapping. *arr and *cap change only after success, which leaves the old array usable on
    // failure.
    const long long want = (long long)*cap + grow;
    void *_new_buf = want > INT_MAX ? NULL : TOV_REALLOC(*arr, want * size);
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", PL_ERR);
    if (fill_ids)
        for (long long i = *cap; i < want; i++)
            ((int *)_new_buf)[i] = -1;
    *arr = _new_buf;
    *cap = (int)want;
    return 0;
}

static long long pl_step(int cap)
{
    // The step is twice the capacity, held to 100..1000000: capacity 0 grows to 100, then 300,
    // then 900. From 500000 on, each growth adds 1000000.
    long long g = 2LL * cap;
    return g < 100 ? 100 : g > 1000000 ? 1000000 : g;
}

int mat_pline_room_for_one(pline *pl, bool edges, bool ids)
{
    // Growth starts while one slot is still spare: with capacity 100 it happens at num 99. The ids
    // therefore keep a -1 behind the last edge.
    if (edges && pl->num + 1 >= pl->n_alloc)
        TOV_TRY(pl_grow((void **)&pl->edge, &pl->n_alloc, pl_step(pl->n_alloc), (int)sizeof(mat_cont_struc), false));
    if (ids && pl->num + 1 >= pl->id_alloc)
        TOV_TRY(pl_grow((void **)&pl->ids, &pl->id_alloc, pl_step(pl->id_alloc), (int)sizeof(int), true));
    return 0;
}

int mat_pline_reserve(pline *pl, int edges, int ids)
{
    if (edges > pl->n_alloc) {
        long long g = 2LL * pl->n_alloc;
        g = g > 1000000 ? 1000000 : g;
        // The larger of need and twice the capacity is added. At capacity 100, a request for 150
        // gives need 60 against 200, so 300 slots; a request for 500 gives need 410, so 510.
        const long long need = (long long)edges - pl->n_alloc + 10;
        TOV_TRY(pl_grow((void **)&pl->edge, &pl->n_alloc, need > g ? need : g, (int)sizeof(mat_cont_struc), false));
    }
    if (ids > pl->id_alloc) {
        long long g = 2LL * pl->id_alloc;
        g = g > 1000000 ? 1000000 : g;
        const long long need = (long long)ids - pl->id_alloc + 10;
        TOV_TRY(pl_grow((void **)&pl->ids, &pl->id_alloc, need > g ? need : g, (int)sizeof(int), true));
    }
    return 0;
}

int mat_pline_append_edge(pline *pline, const mat_cont_struc *new_cont, int id)
{
    TOV_CHECK_PTR(pline, PL_ERR);
    TOV_CHECK_PTR(new_cont, PL_ERR);
    TOV_ASSERT(pline->num >= 0, PL_ERR);
    TOV_CHECK(pl_door_ok(pline), PL_DOOR_TEXT, PL_ERR);
    // Turning and joining alter the edge, so they work on a copy. Taking it before the growth also
    // matters if new_cont points into pline->edge, which may move.
    mat_cont_struc e = *new_cont;
    if (pl_short(pl_ps(&e), pl_pe(&e)) && (MAT_REC_TYPE(&e) != MAT_CONT_TYPE_CURVE || pline->num > 0))
        return 0;
    // Room is made before `last` is taken, since a reallocation would leave that pointer dangling.
    TOV_TRY(mat_pline_room_for_one(pline, true, false));
    if (pline->num > 0) {
        mat_cont_struc *last = &pline->edge[pline->num - 1];
        // With the chain ending at (0,0), an edge from (100,0) to (3,0) is turned, as 100 > 3. On
        // a tie it keeps its direction.
        if (pl_rdist(pl_ps(&e), pl_pe(last)) > pl_rdist(pl_pe(&e), pl_pe(last)))
            mat_pline_turn_edge(&e);
        // Kept from before the joint moves its end, so that mat_pline_drop_degenerate can put the
        // old edge back.
        const mat_cont_struc saved = *last;
        point joint;
        TOV_TRY(mat_pline_edge_junction(&e, last, &joint));
        TOV_TRY(mat_pline_move_end(last, &joint, 0));
        TOV_TRY(mat_pline_move_end(&e, &joint, 1));
        int skip = 0;
        TOV_TRY(mat_pline_drop_degenerate(&e, pline, &saved, &skip));
        if (skip)
            return 0;
    }
    TOV_TRY(mat_pline_room_for_one(pline, false, true));
    // num is read afresh: if the last edge was dropped above, the new one takes over its slot.
    pline->edge[pline->num] = e;
    pline->ids[pline->num] = id;
    pline->num++;
    pline->id_num = pline->num;
    return 0;
}

int mat__pline_add_edge(pline *pline, const mat_cont_struc *new_cont, int id)
{
    return mat_pline_append_edge(pline, new_cont, id);
}

int mat_pline_try_append(pline *pline, const mat_cont_struc *new_cont, int id, int *added_p)
{
    TOV_CHECK_PTR(added_p, PL_ERR);
    *added_p = 1;
    // A skipped edge also returns 0, so the status alone cannot tell whether anything was stored.
    TOV_TRY(mat_pline_append_edge(pline, new_cont, id));
    *added_p = pline->num > 0 && pline->id_num > 0 && pline->ids[pline->id_num - 1] == id;
    return 0;
}

int mat_pline_close_one(pline *pline, int tol, int close_mode, int *ok_p)
{
    TOV_CHECK_PTR(pline, PL_ERR);
    TOV_CHECK_PTR(ok_p, PL_ERR);
    TOV_CHECK(pl_door_ok(pline), PL_DOOR_TEXT, PL_ERR);
    *ok_p = 0;
    if (pline->num == 0)
        return 0;
    mat_cont_struc *first = &pline->edge[0];
    mat_cont_struc *last = &pline->edge[pline->num - 1];
    const int gap = pl_rdist(pl_pe(last), pl_ps(first));
    if (gap >= tol) {
        if (close_mode != 1)
            return 0;
        mat_cont_struc seg;
        memset(&seg, 0, sizeof seg);
        MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
        seg.e.seg.ps = *pl_pe(last);
        seg.e.seg.pe = *pl_ps(first);
        // The append may move the edge array, so `first` and `last` must not be used after it; seg
        // already holds copies of both points.
        TOV_TRY(mat_pline_append_edge(pline, &seg, -1));
        pline->closed = 1;
        return 0;
    }
    if (pline->num == 1) {
        if (MAT_REC_TYPE(first) != MAT_CONT_TYPE_CURVE)
            return 0; /* a single segment is never closed */
        if (!pl_same(pl_ps(first), pl_pe(first))) {
            double w, ang, sweep;
            TOV_TRY(mat__trans_curve_representation(0, &first->e.curve, &w, &ang, &sweep));
            // Close ends alone do not show a nearly full circle, because a tiny arc has them too.
            // A sweep of 300 degrees is completed, one of 20 degrees stays open; fabs covers both
            // senses.
            if (fabs(sweep) <= PL_FULL_SWEEP)
                return 0;
            first->e.curve.pe = first->e.curve.ps;
        }
        pline->closed = 1;
        *ok_p = 1;
        return 0;
    }
    // The second arc turns back over the first, so joining the ends would not enclose an area
    // between them.
    if (pline->num == 2 && MAT_REC_TYPE(first) == MAT_CONT_TYPE_CURVE && MAT_REC_TYPE(last) == MAT_CONT_TYPE_CURVE &&
        pl_coincide(&first->e.curve.pc, &last->e.curve.pc) &&
        MAT_CURVE_GET_CW(first->e.curve.flags) != MAT_CURVE_GET_CW(last->e.curve.flags))
        return 0; /* out and back along one circle */
    point joint;
    // The chain's last edge is the one ending and its first the one starting. They are two
    // different edges here, since a single edge has returned above.
    TOV_TRY(mat_pline_edge_junction(first, last, &joint));
    TOV_TRY(mat_pline_move_end(last, &joint, 0));
    TOV_TRY(mat_pline_move_end(first, &joint, 1));
    pline->closed = 1;
    *ok_p = 1;
    return 0;
}
