/*
 * mat_pline_split.cpp -- splitting a pline whose path crosses itself into
 * pieces: the first crossing along the chain is cut out as a loop, and
 * every loop is examined in its turn.
 */
#include "mat/path/mat_pline.h"

#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/path/mat_pline_int.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "tov/tov_mem.h"

// Cuts a pline that crosses itself into pieces and gathers them in a set. mat_pline_split_into_set
// hands its pline to mat__pline_split_self_inter, which calls mat_pline_split_once in rounds; a
// round picks one relation of an unfinished pline and lets mat_pline_cut_loop make a rest and a
// loop of it. The finished flag carries the state between rounds, as marked plines are passed
// over. Ownership moves along with the pieces, so a failure has to free exactly those that no set
// has taken yet.
#define PL_ALL_EDGES 0x7fffffff

static thread_local mat_int_scratch pl_split_ip;

/* p1's last edge cut back to end at x, dropped when that leaves a point. */
static int pl_end_last_at(pline *p1, const point *x)
{
    mat_cont_struc t;
    TOV_TRY(mat__vec_trim_edge(&p1->edge[p1->num - 1], x, 0, &t));
    if (pl_coincide(pl_ps(&t), pl_pe(&t)))
        p1->num--;
    else
        p1->edge[p1->num - 1] = t;
    // Dropping the edge may leave id_num above the edge count; it is cut back so that the appends
    // that follow start in step.
    if (p1->id_num > p1->num)
        p1->id_num = p1->num;
    return 0;
}

/* The rest after the loop: p1 (the chain before X) cut down to its edges
 * 0..min_v ending at X, then the input's edge max_v from X on and the
 * input's edges after it. */
static int pl_rest_after_loop(pline *p1, const pline *in, int min_v, int max_v, const point *x)
{
    // With six edges, min_v 1 and max_v 4, edges 0 and 1 stay, 1 ending at X, then come the part
    // of edge 4 behind X and edge 5: four edges. pl_end_last_at trims the last edge, so num has to
    // be set first.
    p1->num = min_v + 1;
    TOV_TRY(pl_end_last_at(p1, x));
    mat_cont_struc from_x;
    TOV_TRY(mat__vec_trim_edge(&in->edge[max_v], x, 1, &from_x));
    if (!pl_coincide(pl_ps(&from_x), pl_pe(&from_x)))
        TOV_TRY(mat_pline_append_edge(p1, &from_x, pl_id_at(in, max_v)));
    for (int i = max_v + 1; i < in->num; i++)
        TOV_TRY(mat_pline_append_edge(p1, &in->edge[i], pl_id_at(in, i)));
    p1->finished = 1;
    return 0;
}

// The crossing point is computed anew, since only edge numbers come in. p1 receives the rest and
// p2 the loop, both written only after every step has succeeded; pline stays with the caller.
// min_v_num has to be the lower number, because the loop is cut out of the chain that ends on edge
// max_v_num.
int mat_pline_cut_loop(int min_v_num, const pline *pline, int max_v_num, struct pline *p1, struct pline *p2)
{
    PL_CHECK_PLINE(pline, "((unsigned int)(pline) > 1000)");
    TOV_CHECK_PTR(p1, PL_ERR);
    TOV_CHECK_PTR(p2, PL_ERR);
    TOV_ASSERT(min_v_num >= 0 && min_v_num < pline->num, PL_ERR);
    TOV_ASSERT(max_v_num >= 0 && max_v_num < pline->num, PL_ERR);
    TOV_ASSERT(min_v_num != max_v_num, PL_ERR);
    ip *pts;
    TOV_TRY(pl_split_ip.get(4, &pts));
    pline_meet meet;
    TOV_TRY(mat_pline_edge_intersect(&pline->edge[min_v_num], &pline->edge[max_v_num], pts, &meet));
    TOV_CHECK(pts->num > 0, "ip.num > 0", PL_ERR);
    const point x = meet.cls == 2 && pts->num == 2 ? pts->pt[1] : pts->pt[0];
    struct pline before, loop;
    TOV_TRY(mat_pline_cut(&x, pline, 0, max_v_num, &before));
    int st = mat_pline_cut(&x, &before, 1, min_v_num, &loop);
    if (st != 0) {
        mat_pline_free(&before);
        return TOV_TRACED(st);
    }
    st = pl_rest_after_loop(&before, pline, min_v_num, max_v_num, &x);
    if (st != 0) {
        mat_pline_free(&before);
        mat_pline_free(&loop);
        return TOV_TRACED(st);
    }
    *p1 = before;
    *p2 = loop;
    return 0;
}

/* The crossing seen from both sides and nothing else. */
static bool pl_one_crossing(const pline_int *rels)
{
    // Edges 2 and 5 crossing give the records 2-5 and 5-2, which match crosswise; 2-5 followed by
    // 3-7 compares 2 with 7 and fails.
    return rels->num == 1 || (rels->num == 2 && rels->ip[0].ind1.n == rels->ip[1].ind2.n);
}

/* The relation to cut at for pline pl (its relations in rels): the one
 * with the smallest lower edge number, the first on ties; -1 for none.
 * *finish: the pline is done (its only relation is its closing point). */
static int pl_pick_relation(const pline *pl, const pline_int *rels, int *pick, bool *finish)
{
    *pick = -1;
    *finish = false;
    const bool ends_meet = pl_coincide(pl_cps(&pl->edge[0]), pl_cpe(&pl->edge[pl->num - 1]));
    int best_lo = 0;
    for (int i = 0; i < rels->num; i++) {
        const pline_rel *rel = &rels->ip[i];
        TOV_ASSERT(rel->ind1.p == rel->ind2.p, PL_ERR);
        const int min_in_rel = rel->ind1.n < rel->ind2.n ? rel->ind1.n : rel->ind2.n;
        const int max_in_rel = rel->ind1.n < rel->ind2.n ? rel->ind2.n : rel->ind1.n;
        TOV_CHECK(min_in_rel >= 0 && min_in_rel < pl->num, "min_in_rel >= 0 && min_in_rel < pline->num", PL_ERR);
        TOV_CHECK(max_in_rel >= 0 && max_in_rel < pl->num, "max_in_rel >= 0 && max_in_rel < pline->num", PL_ERR);
        // Where the ends meet, the first and last edge are related by the closing point, which is
        // no crossing. They stay a candidate only if the two edges share a second point.
        if (min_in_rel == 0 && max_in_rel == pl->num - 1 && ends_meet) {
            if (rels->num == 1 || (pl->num == 2 && rels->num >= 2 && rels->ip[0].ind1.n == rels->ip[1].ind2.n)) {
                *finish = true;
                return 0;
            }
            ip *pts;
            TOV_TRY(pl_split_ip.get(4, &pts));
            pline_meet meet;
            TOV_TRY(mat_pline_edge_intersect(&pl->edge[0], &pl->edge[pl->num - 1], pts, &meet));
            if (pts->num < 2)
                continue; /* the closing point itself */
        }
        // The strict comparison keeps the earlier record on ties: of 3-7, 1-4 and 1-6, record 1 is
        // picked.
        if (*pick < 0 || min_in_rel < best_lo) {
            *pick = i;
            best_lo = min_in_rel;
        }
    }
    return 0;
}

// Makes at most one cut per call. After a cut *remaining_p counts the plines from the cut one
// onwards, so a single pline split in two gives 2; 0 tells the caller to stop.
int mat_pline_split_once(plines *plines, int min_len, pline_int *work, int *remaining_p)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(work, PL_ERR);
    TOV_CHECK_PTR(remaining_p, PL_ERR);
    *remaining_p = 0;
    for (int i = 0; i < plines->num; i++) {
        pline *pl = &plines->pline[i];
        if (pl->finished)
            continue;
        TOV_CHECK(pl_door_ok(pl), PL_DOOR_TEXT, PL_ERR);
        if (pl->num <= 1 ||
            (pl->num == 2 && MAT_REC_TYPE(&pl->edge[0]) == MAT_CONT_TYPE_SEG &&
             MAT_REC_TYPE(&pl->edge[1]) == MAT_CONT_TYPE_SEG)) {
            pl->finished = 1;
            continue;
        }
        work->num = 0;
        // This set on the stack only borrows pl and must not be freed.
        struct plines one = {pl, 1, 1};
        TOV_TRY(mat_pline_find_intersections(&one, PL_ALL_EDGES, work));
        if (work->num == 0) {
            pl->finished = 1;
            continue;
        }
        int pick;
        bool finish;
        TOV_TRY(pl_pick_relation(pl, work, &pick, &finish));
        if (finish) {
            pl->finished = 1;
            *remaining_p = plines->num - i - 1;
            return 0;
        }
        if (pick < 0)
            continue;
        const pline_rel *rel = &work->ip[pick];
        const int lo = rel->ind1.n < rel->ind2.n ? rel->ind1.n : rel->ind2.n;
        const int hi = rel->ind1.n < rel->ind2.n ? rel->ind2.n : rel->ind1.n;
        if (lo == hi)
            continue;
        pline rest, loop;
        TOV_TRY(mat_pline_cut_loop(lo, pl, hi, &rest, &loop));
        if (pl_one_crossing(work))
            rest.finished = loop.finished = 1;
        int st = mat_pline_free(pl);
        // A rest of one edge, or of two with one shorter than min_len, is thrown away: with
        // min_len 100, lengths 40 and 900 leave only the loop in the slot.
        bool rest_is_tail = rest.num <= 1;
        if (st == 0 && !rest_is_tail && rest.num == 2) {
            double l0, l1;
            st = mat_pline_edge_length(&rest.edge[0], &l0);
            if (st == 0)
                st = mat_pline_edge_length(&rest.edge[1], &l1);
            rest_is_tail = st == 0 && (l0 < min_len || l1 < min_len);
        }
        if (st == 0 && rest_is_tail) {
            *pl = loop;
            mat_pline_free(&rest);
        } else if (st == 0) {
            *pl = rest;
            st = mat_pline_set_add(&loop, plines);
            pl = NULL; /* the set's array may have moved */
            if (st != 0)
                mat_pline_free(&loop);
        } else {
            mat_pline_free(&rest);
            mat_pline_free(&loop);
        }
        TOV_TRY(st);
        *remaining_p = plines->num - i;
        return 0;
    }
    return 0;
}

// Takes pline over: once the opening checks have passed it belongs to the set or is freed on
// failure, so the caller must not free it again. A closed pline has no relations looked up and
// comes back whole.
int mat__pline_split_self_inter(pline *pline, int min_len, const pline_int *pline_int_in, plines *plines)
{
    PL_CHECK_PLINE(pline, "((unsigned int)(pline) > 1000)");
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK(pline_int_in == NULL || TOV_PTR_OK(pline_int_in), "((unsigned int)(pline_int_in) > 1000)", PL_ERR);
    TOV_TRY(mat_pline_set_init(plines));
    pline_int work = {NULL, 0, 0};
    int st = 0;
    if (!pline->closed) {
        // The given relations are copied because mat_pline_split_once overwrites work.
        if (pline_int_in != NULL) {
            for (int i = 0; st == 0 && i < pline_int_in->num; i++)
                st = mat_pline_int_add(&work, &pline_int_in->ip[i]);
        } else {
            struct plines one = {pline, 1, 1};
            st = mat_pline_find_intersections(&one, PL_ALL_EDGES, &work);
        }
    }
    if (st == 0)
        st = mat_pline_set_add(pline, plines);
    if (st != 0) {
        /* the storage was handed over: it goes with the failure */
        mat_pline_free(pline);
        mat_pline_int_free(&work);
        return TOV_TRACED(st);
    }
    struct pline *in = &plines->pline[0];
    const bool ends_meet = in->num > 0 && pl_coincide(pl_cps(&in->edge[0]), pl_cpe(&in->edge[in->num - 1]));
    if (in->num <= 1 || work.num == 0 ||
        (ends_meet && (work.num == 1 || (work.num == 2 && work.ip[0].ind1.n != work.ip[1].ind2.n)))) {
        mat_pline_int_free(&work);
        return 0;
    }
    in->finished = 0;
    // The count is taken before work is overwritten and bounds the number of cuts. One crossing
    // with two records allows two rounds: the first cuts, the second finds both pieces finished
    // and gives remaining 0.
    const int rounds = work.num;
    for (int k = 0; k < rounds; k++) {
        int remaining = 0;
        st = mat_pline_split_once(plines, min_len, &work, &remaining);
        if (st != 0 || remaining == 0 || work.num == 0)
            break;
    }
    mat_pline_int_free(&work);
    if (st != 0) {
        mat__pline_free_set(plines);
        return TOV_TRACED(st);
    }
    return 0;
}

int mat_pline_split_into_set(plines *plines, pline *pline, int min_len)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    PL_CHECK_PLINE(pline, "((unsigned int)(pline) > 1000)");
    struct plines pieces;
    TOV_TRY(mat__pline_split_self_inter(pline, min_len, NULL, &pieces));
    int st = 0, added = 0;
    for (; st == 0 && added < pieces.num; added++) {
        if (pieces.num > 1)
            pieces.pline[added].split_piece = 1;
        st = mat_pline_set_add(&pieces.pline[added], plines);
    }
    // added has already stepped past the refused piece: with four pieces and index 2 refused it is
    // 3, so pieces 2 and 3 are freed while 0 and 1 stay in the caller's set.
    if (st != 0) {
        /* the pieces not taken by the set are still ours */
        for (int i = added - 1; i < pieces.num; i++)
            mat_pline_free(&pieces.pline[i]);
    }
    // The pieces have been moved or freed by now, so with the count at zero only the array goes.
    pieces.num = 0;
    mat__pline_free_set(&pieces);
    return TOV_TRACED(st);
}
