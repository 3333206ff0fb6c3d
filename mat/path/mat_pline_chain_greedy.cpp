/*
 * mat_pline_chain_greedy.cpp -- chaining loose edges: the greedy passes,
 * overlapping continuations and the extension of open chains with doubled
 * edges.
 */
#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/path/mat_pline.h"
#include "mat/path/mat_pline_chain_int.h"
#include "mat/path/mat_pline_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"

/* The candidates at a chain's end, the exact ones among them and the hits
 * of the overlap search; the look-ahead copies the exact list before the
 * nested search reuses them. */
static thread_local tov_scratch_ind_list pl_cands;
static thread_local tov_scratch_ind_list pl_exact;
static thread_local tov_scratch_ind_list pl_over_hits;

/* Test hook: the overlap search queries at every sample. */
static thread_local bool pl_overlap_every_sample = false;
void mat_pline_overlap_reference(int on) { pl_overlap_every_sample = on != 0; }

// Gives the caller an empty list for this thread. The first call on a thread finds no magic in the
// zeroed static and constructs the list; every call then clears it, so whatever an earlier search
// left in the list is gone once this returns.
static int pl_scratch(tov_scratch_ind_list *l)
{
    if (l->magic != TOV_SORT_IND_LIST_MAGIC)
        TOV_TRY(tov__sort_ind_list_construct(l, 100, 100));
    return tov__sort_ind_list_clear(l);
}

/* Element v of the end-point index and its edge. */
#define PL_ELM_EDGE(es, v, k_out)                                                                         \
    do {                                                                                                  \
        TOV_CHECK((v) >= 0 && (v) < (es)->index.num, "_v >= 0 && _v < (edge_set)->index.num", PL_ERR);    \
        (k_out) = (es)->index.elm[v].id;                                                                  \
        TOV_CHECK((k_out) >= 0 && (k_out) < (es)->num, "_id_i >= 0 && _id_i < (edge_set)->num", PL_ERR);  \
    } while (0)

// Yields -1 for an empty chain. The value is an orig_id as handed to mat_pline_append_edge, not
// necessarily a position in the edge set.
static int pl_last_id(const pline *pl) { return pl->num > 0 ? pl_id_at(pl, pl->num - 1) : -1; }

/* A full-circle CURVE whose bulge from its chord is below 10 units is seen
 * as a SEG (the view only). */
static int pl_flat_view(mat_cont_struc *e)
{
    if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE || !pl_coincide(pl_cps(e), pl_cpe(e)))
        return 0;
    // The centre is taken through the double record, adjusted there for the integer ends and
    // rounded back, so e may change even when it stays a CURVE. Callers therefore pass a copy and
    // not the edge of the set or chain.
    dcurve dc;
    dc.ps.x = e->e.curve.ps.x;
    dc.ps.y = e->e.curve.ps.y;
    dc.pe.x = e->e.curve.pe.x;
    dc.pe.y = e->e.curve.pe.y;
    dc.pc.x = e->e.curve.pc.x;
    dc.pc.y = e->e.curve.pc.y;
    dc.flags = e->e.curve.flags;
    double r;
    TOV_TRY(mat__trans_dcurve_round(&dc, &r));
    e->e.curve.pc.x = mat_round(dc.pc.x);
    e->e.curve.pc.y = mat_round(dc.pc.y);
    double bulge;
    TOV_TRY(mat__vec_bulge(&e->e.curve.ps, &e->e.curve.pe, &e->e.curve.pc,
                           MAT_CURVE_GET_CW(e->e.curve.flags) ? 1 : -1, &bulge));
    // The sign of the bulge depends on the sense of the arc, so its size is what counts.
    if (fabs(bulge) < EXACT_COINCIDENCE) {
        // The ends have to be saved first, because the memset wipes the whole record, including
        // the CURVE they are read from.
        const point ps = e->e.curve.ps, pe = e->e.curve.pe;
        memset(e, 0, sizeof *e);
        MAT_REC_SET_TYPE(e, MAT_CONT_TYPE_SEG);
        e->e.seg.ps = ps;
        e->e.seg.pe = pe;
    }
    return 0;
}

/* ======================================================================
 * Tie-breaks among exact candidates
 * ====================================================================== */

int mat_pline_input_neighbour(const pline *pline, const edge_set *edge_set, const ind_list *ind_list, int *ci_p)
{
    *ci_p = -1;
    // Takes the first candidate in list order whose orig_id differs by one from that of the
    // chain's last edge, in either direction. With last 7 and candidates of orig_id 3, 8 and 6 the
    // one with 8 is chosen; the one with 6 would also qualify but comes later.
    const int last = pl_last_id(pline);
    if (last < 0)
        return 0;
    for (int i = 0; i < ind_list->num; i++) {
        const int id = ind_list->ind[i];
        TOV_CHECK(id >= 0 && id < edge_set->num, "id >= 0 && id < edge_set->num", PL_ERR);
        // Widened before subtracting, so the difference of two ids cannot overflow an int.
        const long long d = (long long)edge_set->orig_id[id] - last;
        if (d == 1 || d == -1) {
            *ci_p = id;
            return 0;
        }
    }
    return 0;
}

// Tries each candidate on a copy of the chain and strikes out those after which
// mat_pline_next_edge finds no further edge. A choice is made only when exactly one candidate
// survives; with none or several left *ci_p stays -1 and the caller goes on to its next tie-break.
// The nested search can come back here through mat_pline_choose_next, so the work branches, and
// mat_pline_count_exceeded is what bounds it.
int mat_pline_look_ahead(edge_set *edge_set, const pline *pline, const ind_list *ind_list, int tol, int *ci_p)
{
    *ci_p = -1;
    struct ind_list dup;
    memset(&dup, 0, sizeof dup);
    // Candidates are struck out of this private copy, so the caller's list stays whole for the
    // tie-break that follows.
    TOV_TRY(tov__sort_ind_list_dup(ind_list, &dup));
    int st = 0;
    bool spent = false;
    for (int i = 0; st == 0 && i < dup.num;) {
        const int k = dup.ind[i];
        if (!(k >= 0 && k < edge_set->num)) {
            tov__log_assert("id >= 0 && id < edge_set->num", __FILE__, __LINE__);
            st = PL_ERR;
            break;
        }
        if (mat_pline_count_exceeded()) {
            spent = true; /* the budget is spent: the caller's last tie-break decides */
            break;
        }
        struct pline copy;
        memset(&copy, 0, sizeof copy);
        st = mat_pline_copy(pline, &copy);
        if (st != 0)
            break;
        st = mat_pline_append_edge(&copy, &edge_set->edge[k], edge_set->orig_id[k]);
        int r = -1;
        if (st == 0) {
            // The candidate is marked only for the length of the trial, so that the nested search
            // cannot pick it as its own continuation. The mark is taken back before the status is
            // looked at, which keeps the set's marks right on failure too.
            edge_set->used[k] = 1;
            // Extended is 0 here: the overlap search trims the edge it returns, and a trial must
            // not cut edges of the set.
            st = mat_pline_next_edge(edge_set, tol, &copy, 0, &r);
            edge_set->used[k] = 0;
        }
        mat_pline_free(&copy);
        if (st != 0)
            break;
        if (r == -1)
            st = tov__sort_ind_list_del(&dup, k); /* the next one moves into slot i */
        else
            i++;
    }
    // After the budget ran out some candidates are untested, so a count of one would prove nothing
    // then.
    if (st == 0 && !spent && dup.num == 1)
        *ci_p = dup.ind[0];
    tov__sort_ind_list_destruct(&dup);
    return TOV_TRACED(st);
}

/* Whether candidate e runs L again: same kind and ends, and for arcs about
 * L's centre along L's arc. */
static bool pl_repeats(const mat_cont_struc *L, const mat_cont_struc *e)
{
    // Two edges of different kinds are not compared further, even when they share both ends.
    if (MAT_REC_TYPE(L) != MAT_REC_TYPE(e))
        return false;
    const bool same = pl_coincide(pl_cps(e), pl_cps(L)) && pl_coincide(pl_cpe(e), pl_cpe(L));
    const bool cross = pl_coincide(pl_cps(e), pl_cpe(L)) && pl_coincide(pl_cpe(e), pl_cps(L));
    if (!same && !cross)
        return false;
    if (MAT_REC_TYPE(L) == MAT_CONT_TYPE_SEG)
        return true;
    if (!pl_coincide(&e->e.curve.pc, &L->e.curve.pc))
        return false;
    // An arc from A to B clockwise covers the same points as one from B to A anticlockwise, so
    // equal ends need the same sense and swapped ends the opposite one. Otherwise the two arcs are
    // the complementary parts of one circle and do not repeat each other.
    const bool same_sense = MAT_CURVE_GET_CW(e->e.curve.flags) == MAT_CURVE_GET_CW(L->e.curve.flags);
    return (pl_coincide(pl_cps(e), pl_cps(L)) && same_sense) || (pl_coincide(pl_cpe(e), pl_cps(L)) && !same_sense);
}

// The last tie-break: the candidate with the longest chord wins, leaving out those that repeat the
// chain's last edge. Since best starts at -1, even a chord of length 0 can win, and on equal
// chords the earlier one in the list stays. *ci_p remains -1 when the list is empty or every
// candidate repeats the last edge.
int mat_pline_longest_candidate(const pline *pline, const ind_list *ind_list, const edge_set *edge_set, int *ci_p)
{
    *ci_p = -1;
    const mat_cont_struc *L = pline->num > 0 ? &pline->edge[pline->num - 1] : NULL;
    int best = -1;
    for (int i = 0; i < ind_list->num; i++) {
        const int id = ind_list->ind[i];
        TOV_CHECK(id >= 0 && id < edge_set->num, "id >= 0 && id < edge_set->num", PL_ERR);
        const mat_cont_struc *e = &edge_set->edge[id];
        if (L != NULL && pl_repeats(L, e))
            continue;
        // This is the distance between the ends, not the length along the arc: a nearly closed arc
        // counts as short.
        const int len = pl_rdist(pl_cps(e), pl_cpe(e));
        if (len > best) {
            best = len;
            *ci_p = id;
        }
    }
    return 0;
}

/* ======================================================================
 * The choice of the next edge
 * ====================================================================== */

int mat_pline_input_successor(const pline *pline, const edge_set *edge_set, int *ci_p)
{
    // The shortcut tried before any index query: if the edge stored right after the chain's last
    // one is free, starts where the chain ends and does not go back over it, it is taken without
    // looking at rivals.
    TOV_CHECK_PTR(ci_p, PL_ERR);
    *ci_p = -1;
    // In the test below the bounds on i come before orig_id[i] and used[i + 1] are read; the order
    // of the conditions matters.
    const int i = pl_last_id(pline);
    /* ids are positions of the working sequence: in a set of doubles they
     * name no position of the set */
    if (i < 0 || i + 1 >= edge_set->num || edge_set->orig_id[i] != i || edge_set->used[i + 1])
        return 0;
    const mat_cont_struc *L = &pline->edge[pline->num - 1];
    const mat_cont_struc *n = &edge_set->edge[i + 1];
    // Only the start of the next edge is compared. An edge stored the other way round is not
    // turned here but left to the index search.
    if (!pl_coincide(pl_cps(n), pl_cpe(L)))
        return 0;
    int back;
    TOV_TRY(mat_pline_goes_back(L, n, &back));
    if (back)
        return 0;
    // Since orig_id[i] equals i at this point, the neighbour must have orig_id i + 1 or i - 1. For
    // i = 4 and orig_id[5] = 5 the difference is 1 and edge 5 is returned.
    const long long d = (long long)edge_set->orig_id[i + 1] - edge_set->orig_id[i];
    if (d == 1 || d == -1)
        *ci_p = i + 1;
    return 0;
}

/* The screening of one candidate SEG against the last SEG: 1 when it would
 * run back along L's line. */
static bool pl_runs_back_on_line(const mat_cont_struc *L, const mat_cont_struc *k, bool forward)
{
    // The direction of k as the chain would run it, from its near end to its far end, whichever
    // way it is stored.
    const double dx = forward ? (double)k->e.seg.pe.x - k->e.seg.ps.x : (double)k->e.seg.ps.x - k->e.seg.pe.x;
    const double dy = forward ? (double)k->e.seg.pe.y - k->e.seg.ps.y : (double)k->e.seg.ps.y - k->e.seg.pe.y;
    const double lx = (double)L->e.seg.pe.x - L->e.seg.ps.x, ly = (double)L->e.seg.pe.y - L->e.seg.ps.y;
    bool same_slope = false;
    // Slopes are formed by dividing by the larger component of each vector, which keeps the
    // quotients at most 1 in size, and steep lines are compared as dx / dy in the other branch.
    if (fabs(lx) > fabs(ly) && fabs(dx) >= fabs(dy))
        same_slope = fabs(dy / dx - ly / lx) < 0.0001;
    else if (fabs(lx) < fabs(ly) && fabs(dy) >= fabs(dx))
        same_slope = fabs(dx / dy - lx / ly) < 0.0001;
    // Equal slope alone also fits a straight continuation; the negative dot product singles out
    // the reversal. L from (0,0) to (100,0) and k from (100,0) to (40,0) give 100 * -60 = -6000,
    // so k runs back.
    return same_slope && lx * dx + ly * dy < 0;
}

// Screens the hits and then decides in stages. One candidate touching the chain's end wins at
// once; several go through the neighbour, look-ahead and longest tie-breaks; with none touching,
// the nearest within tol is taken if it is alone or clearly nearer than the next. *ci_p is -1 when
// nothing qualifies. The entries of ind_list are positions in the end-point index, while *ci_p is
// a position in the edge set. Candidates may be turned round in the set itself, even those not
// chosen in the end.
int mat_pline_choose_next(const pline *pline, edge_set *edge_set, const ind_list *ind_list, int tol, int *ci_p)
{
    TOV_CHECK_PTR(pline, PL_ERR);
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(ind_list, PL_ERR);
    TOV_CHECK_PTR(ci_p, PL_ERR);
    *ci_p = -1;
    TOV_TRY(pl_scratch(&pl_exact));
    // Without a chain there is no end to measure from, so the first free edge among the hits will
    // do.
    if (pline->num == 0) {
        for (int i = 0; i < ind_list->num; i++) {
            int k;
            PL_ELM_EDGE(edge_set, ind_list->ind[i], k);
            if (!edge_set->used[k]) {
                *ci_p = k;
                return 0;
            }
        }
        return 0;
    }
    const point S = *pl_cps(&pline->edge[0]);
    const point E = *pl_cpe(&pline->edge[pline->num - 1]);
    // L is a copy, so the flat view below leaves the chain's own edge as it is.
    mat_cont_struc L = pline->edge[pline->num - 1];
    TOV_TRY(pl_flat_view(&L));
    // A chain that already meets its own start is complete and gets no further edge.
    if (pl_coincide(&S, &E))
        return 0;
    const int last_id = pl_last_id(pline);
    int accepted = 0, n_exact = 0, last_exact = -1, last_acc = -1, best = -1;
    // 0x7fffffff stands for no distance found yet, both for the nearest and for the second nearest
    // candidate.
    int min_d = 0x7fffffff, runner = 0x7fffffff;
    for (int i = 0; i < ind_list->num; i++) {
        int k;
        PL_ELM_EDGE(edge_set, ind_list->ind[i], k);
        mat_cont_struc *ke = &edge_set->edge[k];
        // True when the start of k is at least as near to the chain's end as its other end; on a
        // tie the edge keeps its stored direction.
        const bool forward = pl_rdist(&E, pl_cpe(ke)) >= pl_rdist(&E, pl_cps(ke));
        if (edge_set->used[k] || edge_set->orig_id[k] == last_id)
            continue;
        mat_cont_struc view = *ke;
        TOV_TRY(pl_flat_view(&view));
        // An edge can turn up through more than one index element. Accepted twice in a row, a lone
        // edge near the end would become its own runner-up at the same distance and be refused by
        // the comparison at the bottom.
        if (k == last_acc)
            continue;
        if (pl_short(pl_cps(&view), pl_cpe(&view)))
            continue;
        // The direction screening applies to two edges of the same kind. A SEG after a CURVE, or
        // the reverse, is accepted as it lies and is not turned here.
        if (MAT_REC_TYPE(&view) == MAT_REC_TYPE(&L)) {
            if (MAT_REC_TYPE(&L) == MAT_CONT_TYPE_SEG) {
                if (pl_runs_back_on_line(&L, &view, forward))
                    continue;
                if (!forward)
                    mat_pline_turn_edge(ke);
            } else if (!pl_coincide(&view.e.curve.pc, &L.e.curve.pc)) {
                if (!forward)
                    mat_pline_turn_edge(ke);
            } else {
                // On arcs about the same centre the chain must keep its sense of rotation. Running
                // an arc from its other end reverses its sense, so a backward candidate has to be
                // of the opposite sense as stored: after a clockwise L, an anticlockwise arc met
                // at its end passes and is turned, while one met at its start is skipped.
                const bool same_sense = MAT_CURVE_GET_CW(view.e.curve.flags) == MAT_CURVE_GET_CW(L.e.curve.flags);
                if (forward != same_sense)
                    continue;
                if (!forward)
                    mat_pline_turn_edge(ke);
            }
            // The edge may just have been turned, which the earlier view does not show.
            view = *ke;
            TOV_TRY(pl_flat_view(&view));
            int back;
            TOV_TRY(mat_pline_goes_back(&L, &view, &back));
            if (back)
                continue;
            // A candidate that leads to L's start would bring the chain straight back along the
            // SEG it just ran.
            if (MAT_REC_TYPE(&L) == MAT_CONT_TYPE_SEG && pl_same(pl_cpe(ke), pl_cps(&L)))
                continue;
        }
        /* accepted */
        last_acc = k;
        if (best < 0)
            best = k;
        accepted++;
        // Both ends are tested because a candidate of the other kind has not been turned to start
        // at E.
        if (pl_coincide(pl_cps(ke), &E) || pl_coincide(pl_cpe(ke), &E)) {
            n_exact++;
            last_exact = k;
            TOV_TRY(tov__sort_ind_list_add(&pl_exact, k));
        } else {
            // Worked out afresh, since the turning above may have swapped the ends after forward
            // was computed.
            const bool fwd_now = pl_rdist(&E, pl_cpe(ke)) >= pl_rdist(&E, pl_cps(ke));
            const int d = pl_rdist(&E, fwd_now ? pl_cps(ke) : pl_cpe(ke));
            // Keeps the two smallest distances in one pass. For 30, 12, 20 the nearest goes 30,
            // 12, 12 and the runner-up ends at 20, having been 30 in between.
            if (d < min_d) {
                runner = min_d;
                min_d = d;
                best = k;
            } else if (d < runner) {
                runner = d;
            }
        }
    }
    if (n_exact == 1) {
        TOV_CHECK(last_exact >= 0 && last_exact < edge_set->num, "last_exact_id >= 0 && last_exact_id < edge_set->num",
                  PL_ERR);
        *ci_p = last_exact;
        return 0;
    }
    if (n_exact > 1) {
        /* the nested searches of the look-ahead reuse the exact list */
        struct ind_list exact;
        memset(&exact, 0, sizeof exact);
        TOV_TRY(tov__sort_ind_list_dup(&pl_exact, &exact));
        int r = -1;
        int st = mat_pline_input_neighbour(pline, edge_set, &exact, &r);
        // Each tie-break runs only if the one before left r at -1. The last can leave it so as
        // well, when all exact candidates repeat the last edge; then the chain gets no edge from
        // this call.
        if (st == 0 && r < 0)
            st = mat_pline_look_ahead(edge_set, pline, &exact, tol, &r);
        if (st == 0 && r < 0)
            st = mat_pline_longest_candidate(pline, &exact, edge_set, &r);
        // Released before the status is passed on, so an error in a tie-break does not leak the
        // copy.
        tov__sort_ind_list_destruct(&exact);
        TOV_TRY(st);
        TOV_CHECK(r < edge_set->num, "next_id < edge_set->num", PL_ERR);
        *ci_p = r;
        return 0;
    }
    // From here on no candidate touches E, so each accepted one has been measured into min_d.
    if (accepted == 0 || min_d >= tol)
        return 0;
    if (accepted == 1) {
        TOV_CHECK(last_acc >= 0 && last_acc < edge_set->num, "last_id >=0 && last_id < edge_set->num", PL_ERR);
        *ci_p = last_acc;
        return 0;
    }
    if (runner == 0x7fffffff || min_d >= runner)
        return 0;
    // Guards the division below. Candidates at distance 0 count as exact and were dealt with
    // above.
    TOV_CHECK(min_d > 0, "best_dist > 0", PL_ERR);
    // The nearest must be at least twice as near as the second. Distances 12 and 20 give 1.67 and
    // nothing is chosen; 10 and 20 give 2.0 and the nearest is taken.
    if ((double)runner / min_d >= 2.0) {
        TOV_CHECK(best >= 0 && best < edge_set->num, "best_id >=0 && best_id < edge_set->num", PL_ERR);
        *ci_p = best;
    }
    return 0;
}

// Looks for the continuation in three steps, each used only when the one before found nothing: the
// stored successor, the edges with an end near the chain's end, and, if extended is set, an edge
// running alongside the last one. An empty chain yields -1. The chain itself is not changed; the
// edge set can be, as edges get turned or trimmed.
int mat_pline_next_edge(edge_set *edge_set, int tol, const pline *pline, int extended, int *ci_p)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(pline, PL_ERR);
    TOV_CHECK(edge_set->num > 0, "edge_set->num > 0", PL_ERR);
    *ci_p = -1;
    if (pline->num == 0)
        return 0;
    int r;
    TOV_TRY(mat_pline_input_successor(pline, edge_set, &r));
    if (r == -1) {
        TOV_TRY(pl_scratch(&pl_cands));
        const point E = *pl_cpe(&pline->edge[pline->num - 1]);
        // The query uses the tolerance the index was built with; the caller's tol is applied
        // afterwards in mat_pline_choose_next.
        TOV_TRY(mat_pline_candidates_at(edge_set->index.tolerance, edge_set, &E, &pl_cands));
        TOV_TRY(mat_pline_choose_next(pline, edge_set, &pl_cands, tol, &r));
    }
    if (r == -1 && extended)
        TOV_TRY(mat_pline_overlap_search(&pline->edge[pline->num - 1], edge_set, pl_last_id(pline), tol, &r));
    *ci_p = r;
    return 0;
}

// Grows the chain at its end only, until nothing follows or it closes. It must start with exactly
// one edge, which is why callers put a single edge into a fresh pline and merge the result
// afterwards.
int mat_pline_extend(pline *pline, edge_set *edge_set, int tol)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(pline, PL_ERR);
    TOV_CHECK(edge_set->num > 0, "edge_set->num > 0", PL_ERR);
    TOV_CHECK(pline->num == 1, "pline->num == 1", PL_ERR);
    // The number of edges bounds the rounds, so the loop also ends when appends keep adding
    // nothing.
    for (int n = 0; n < edge_set->num; n++) {
        int c;
        TOV_TRY(mat_pline_next_edge(edge_set, tol, pline, 1, &c));
        if (c == -1)
            break;
        TOV_CHECK(c < edge_set->num, "ci < edge_set->num", PL_ERR);
        int added = 0;
        TOV_TRY(mat_pline_chain_append(pline, edge_set, c, &added));
        if (!added)
            continue;
        // Stops once the end is back at the start within EXACT_COINCIDENCE. The count is checked
        // first because a lone short edge has near ends without being a closed chain.
        if (pline->num > 1 &&
            EXACT_COINCIDENCE > pl_ddist(pl_cps(&pline->edge[0]), pl_cpe(&pline->edge[pline->num - 1])) + 0.5)
            break;
    }
    return 0;
}

/* Removes the first edge of a pline (edges and ids shift down). */
static void pl_drop_first(pline *pl)
{
    // The pline must hold at least one edge. The ids have a count of their own, so they are
    // shifted separately and the slot that falls free is reset to -1.
    memmove(pl->edge, pl->edge + 1, (size_t)(pl->num - 1) * sizeof *pl->edge);
    if (pl->id_num > 0) {
        memmove(pl->ids, pl->ids + 1, (size_t)(pl->id_num - 1) * sizeof *pl->ids);
        pl->ids[pl->id_num - 1] = -1;
        pl->id_num--;
    }
    pl->num--;
}

// Grows a chain in both directions from one seed. A starts with the seed and grows at its end;
// unless that closes the chain, the seed is turned and B grows from the other side, then the
// halves are merged into B. On success *pline takes over the buffers of the resulting chain and
// the caller owns them; on failure both halves are freed and *pline is not written.
int mat_pline_grow_from_seed(int seed_id, edge_set *edge_set, int tol, pline *pline)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(edge_set->edge, PL_ERR);
    TOV_CHECK_PTR(pline, PL_ERR);
    TOV_CHECK(edge_set->num >= 0, "edge_set->num >=0", PL_ERR);
    TOV_CHECK(seed_id >= 0 && seed_id < edge_set->num, "seed_id >=0 && seed_id < edge_set->num", PL_ERR);
    struct pline A, B;
    mat__pline_init(&A);
    mat__pline_init(&B);
    mat_cont_struc *seed = &edge_set->edge[seed_id];
    struct pline *chain = &B;
    int st = 0;
    // A full circle is a complete chain by itself and is not extended.
    if (MAT_REC_TYPE(seed) == MAT_CONT_TYPE_CURVE && pl_coincide(pl_cps(seed), pl_cpe(seed))) {
        st = mat_pline_append_edge(&B, seed, edge_set->orig_id[seed_id]);
        edge_set->used[seed_id] = 1;
    } else {
        st = mat_pline_append_edge(&A, seed, edge_set->orig_id[seed_id]);
        if (st == 0) {
            edge_set->used[seed_id] = 1;
            // The append may leave A empty, and mat_pline_extend insists on exactly one edge.
            st = A.num == 1 ? mat_pline_extend(&A, edge_set, tol) : 0;
        }
        if (st == 0 && A.num > 0 && pl_coincide(pl_cpe(&A.edge[A.num - 1]), pl_cps(&A.edge[0]))) {
            chain = &A;
        } else if (st == 0) {
            // Turns the seed in the edge set itself, so it stays reversed there afterwards.
            mat_pline_turn_edge(seed);
            st = mat_pline_append_edge(&B, seed, edge_set->orig_id[seed_id]);
            if (st == 0 && B.num == 1)
                st = mat_pline_extend(&B, edge_set, tol);
            const int seed_oid = edge_set->orig_id[seed_id];
            if (st == 0 && B.num > 1 && A.num > 0) {
                /* the common point: the seed's start as moved by B's first
                 * joint (or B's start when that joint squeezed the seed out) */
                if (pl_id_at(&B, 0) == seed_oid) {
                    // Both halves contain the seed, so B's copy goes and A's stays. B holds it
                    // reversed, so its end there is the seed's start: for a seed (0,0) to (100,0)
                    // whose first joint in B moved (0,0) to (0,3), A's seed now starts at (0,3) as
                    // well. Writing through e.seg serves arcs too, which relies on SEG and CURVE
                    // keeping their ends in the same place.
                    A.edge[0].e.seg.ps = B.edge[0].e.seg.pe;
                    pl_drop_first(&B);
                } else {
                    A.edge[0].e.seg.ps = B.edge[0].e.seg.ps;
                }
                if (pl_id_at(&A, 0) == seed_oid && pl_coincide(pl_cps(&A.edge[0]), pl_cpe(&A.edge[0]))) {
                    /* the two joints squeezed the seed to a point: it leaves
                     * the chain and goes back to the pool whole */
                    pl_drop_first(&A);
                }
                st = A.num > 0 ? mat_pline_merge(&B, &A) : 0;
            } else if (st == 0 && B.num > 1) {
                /* the forward half squeezed the seed out and kept nothing */
                if (pl_id_at(&B, 0) == seed_oid)
                    pl_drop_first(&B);
            } else if (st == 0) {
                /* nothing grew backwards: the forward half is the chain */
                mat_pline_free(&B);
                // Hands A's buffers to B. A has to be initialised again, or the free below would
                // release what B now holds.
                B = A;
                mat__pline_init(&A);
            }
            mat_pline_free(&A);
        }
    }
    if (st == 0 && chain->num > 1) {
        mat_cont_struc *first = &chain->edge[0], *last = &chain->edge[chain->num - 1];
        const int gap = pl_rdist(pl_cps(first), pl_cpe(last));
        // A gap of 0 needs no joint, and one of tol or more leaves the chain open.
        if (gap > 0 && gap < tol) {
            point p;
            st = mat_pline_edge_junction(first, last, &p);
            /* a joint that would squeeze an end edge to a point is not made */
            if (st == 0 && !pl_coincide(pl_cps(last), &p) && !pl_coincide(pl_cpe(first), &p)) {
                // Both edges are moved to the same point p, the last by its end (0) and the first
                // by its start (1), so the chain closes without a remaining gap.
                st = mat_pline_move_end(last, &p, 0);
                if (st == 0)
                    st = mat_pline_move_end(first, &p, 1);
            }
        }
    }
    if (st != 0) {
        mat_pline_free(&A);
        mat_pline_free(&B);
        return TOV_TRACED(st);
    }
    /* the edges now in the chain are used and no others of those touched:
     * a seed the joints squeezed out goes back to the pool */
    edge_set->used[seed_id] = 0;
    for (int k = 0; k < chain->num; k++) {
        const int id = pl_id_at(chain, k);
        if (id == edge_set->orig_id[seed_id])
            edge_set->used[seed_id] = 1;
    }
    *pline = *chain;
    // Only the half that was not handed over is freed; *pline now shares its buffers with chain.
    if (chain == &A)
        mat_pline_free(&B);
    else
        mat_pline_free(&A);
    return 0;
}

// Makes chains from seeds until no seed is left, handing each to plines. Progress is counted in
// edges: with 1000 edges and 20 steps size is 50, so a chain of 120 edges reports 2 steps and
// carries 20 over to the next one.
int mat_pline_chain_greedy(int steps, edge_set *edge_set, const char *frame, int split_flag, int tol,
                           plines *plines)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(plines, PL_ERR);
    const int n = edge_set->num;
    int size = steps >= 1 ? n / steps : 1;
    if (size < 1)
        size = 1;
    int seed = 0, pass = 0, acc = 0;
    while (n > 0) {
        TOV_TRY(mat_pline_next_seed(edge_set, &seed));
        // A seed may go back to the pool instead of staying in its chain, so this limit turns a
        // run that makes no headway into an error rather than an endless loop.
        TOV_CHECK(pass <= edge_set->num, "pass <= edge_set->num", PL_ERR);
        if (seed == -1)
            return 0;
        pline pl;
        TOV_TRY(mat_pline_grow_from_seed(seed, edge_set, tol, &pl));
        acc += pl.num;
        TOV_TRY(mat_pline_chain_to_set(plines, &pl, split_flag, tol));
        if (acc >= size && TOV_PTR_OK(frame)) {
            const int progress_step = acc / size;
            TOV_CHECK(progress_step > 0, "progress_step>0", PL_ERR);
            unsigned char stop = 0;
            tov__com_progress_step_open(frame, progress_step, 1, __FILE__, __LINE__, &stop);
            // The chains handed over so far stay in plines when the run is stopped.
            if (stop)
                return MAT_PLINE_ERR_STOP;
            acc %= size;
        }
        pass++;
    }
    return 0;
}

int mat_pline_chain_greedy_final(edge_set *edge_set, int split_flag, int tol, plines *plines)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(plines, PL_ERR);
    for (int i = 0; i < edge_set->num;) {
        int seed = i;
        TOV_TRY(mat_pline_next_seed(edge_set, &seed));
        if (seed == -1)
            break;
        pline pl;
        TOV_TRY(mat_pline_grow_from_seed(seed, edge_set, tol, &pl));
        TOV_TRY(mat_pline_chain_to_set(plines, &pl, split_flag, tol));
        // Goes on behind the seed just tried, even if that seed was squeezed out and is free
        // again.
        i = seed + 1;
    }
    return 0;
}

/* ======================================================================
 * Overlapping continuations
 * ====================================================================== */

int mat_pline_point_back_along(const mat_cont_struc *edge, int step, int i, point *current_point_p)
{
    TOV_CHECK_PTR(edge, PL_ERR);
    TOV_CHECK_PTR(current_point_p, PL_ERR);
    // The distance to go back from the edge's end. Step 400 and i = 3 give 1200 units; a step of 0
    // selects the default of 1016.
    const double d = (double)i * (step == 0 ? 1016.0 : (double)step);
    const point ps = *pl_cps(edge), pe = *pl_cpe(edge);
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        // The added 0.5 keeps the divisor above zero for a SEG whose ends are equal.
        const double h = pl_ddist(&ps, &pe) + 0.5;
        point p;
        p.x = mat_round(pe.x + ((double)ps.x - pe.x) * d / h);
        p.y = mat_round(pe.y + ((double)ps.y - pe.y) * d / h);
        // Negative once p has passed beyond ps, in which case the start itself is returned; the
        // walk never leaves the edge.
        const double dot = ((double)ps.x - pe.x) * ((double)ps.x - p.x) + ((double)ps.y - pe.y) * ((double)ps.y - p.y);
        *current_point_p = dot < 0 ? ps : p;
        return 0;
    }
    const point pc = edge->e.curve.pc;
    const double r = pl_ddist(&pc, &pe) + 0.5;
    TOV_CHECK(r > 0, "r > 0", PL_ERR);
    mat_curve c = edge->e.curve;
    double w, ang, sweep;
    TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
    // Distance along the arc divided by the radius gives the angle. At or beyond the full sweep
    // the start is returned, as for a SEG.
    double a = d / r;
    if (fabs(a) >= fabs(sweep)) {
        *current_point_p = ps;
        return 0;
    }
    // Walking back runs against the arc's own sense: a clockwise arc is rotated by a positive
    // angle, an anticlockwise one by a negative angle.
    if (!MAT_CURVE_GET_CW(edge->e.curve.flags))
        a = -a;
    const double vx = (double)pe.x - pc.x, vy = (double)pe.y - pc.y;
    const double tx = vx * cos(a) - vy * sin(a), ty = vx * sin(a) + vy * cos(a);
    const double r0 = hypot(vx, vy), r1 = hypot(tx, ty);
    // A rotation keeps the distance from the centre, so a larger difference means the arithmetic
    // went wrong.
    TOV_CHECK(fabs(r0 - r1) < 0.000001, "((r-r1)>0 ? (r-r1) : -(r-r1)) < 0.000001", PL_ERR);
    current_point_p->x = mat_round(pc.x + tx);
    current_point_p->y = mat_round(pc.y + ty);
    return 0;
}

/* The foot of pt on an edge and whether it lies on the edge. */
static int pl_foot_on(const point *pt, const mat_cont_struc *e, point *foot, bool *on)
{
    bool inside = false;
    TOV_TRY(mat__vec_project_on_edge(pt, e, foot, &inside));
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
        int in = 0;
        // For an arc the answer of the projection is replaced by a test of the foot point against
        // the arc.
        TOV_TRY(mat__query_pt_in_curve(foot, &e->e.curve, &in));
        *on = in == 1;
    } else {
        *on = inside;
    }
    return 0;
}

// Takes the first hit that runs alongside the end of edge. The hit's near end Q must have its foot
// F1 on edge, the end of edge must have its foot F2 on the hit, both within radius, and the two
// overlapping stretches must be about equally long. The chosen edge is then trimmed in the set to
// start at F2, so a call that finds something changes the set.
int mat_pline_overlap_candidate(edge_set *edge_set, const mat_cont_struc *edge, int key, int radius,
                                const ind_list *ind_list, int *ci_p)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(edge, PL_ERR);
    TOV_CHECK_PTR(ind_list, PL_ERR);
    TOV_CHECK_PTR(ci_p, PL_ERR);
    const pline_end_index *index = &edge_set->index;
    TOV_CHECK(index->ind_id >= 0, "index->ind_id>=0", PL_ERR);
    *ci_p = -1;
    const point Lend = *pl_cpe(edge);
    for (int i = 0; i < ind_list->num; i++) {
        int k;
        PL_ELM_EDGE(edge_set, ind_list->ind[i], k);
        const pline_end_elm *el = &index->elm[ind_list->ind[i]];
        if (edge_set->orig_id[k] == key || edge_set->used[k])
            continue;
        const point Q = {el->x, el->y};
        // An edge that begins at the end of this one is an ordinary continuation, not an overlap.
        if (pl_coincide(&Q, &Lend))
            continue;
        point F1;
        bool on;
        TOV_TRY(pl_foot_on(&Q, edge, &F1, &on));
        if (!on || !pl_rdist_within(&Q, &F1, radius))
            continue;
        mat_cont_struc *ke = &edge_set->edge[k];
        /* the edge may have been turned since the index was built */
        if (!pl_coincide(pl_cps(ke), &Q) && pl_coincide(pl_cpe(ke), &Q))
            mat_pline_turn_edge(ke);
        if (pl_coincide(pl_cps(ke), pl_cpe(ke)))
            continue;
        point F2;
        TOV_TRY(pl_foot_on(&Lend, ke, &F2, &on));
        if (!on || !pl_rdist_within(&Lend, &F2, radius))
            continue;
        // The stretches F1 to Lend and Q to F2 are cut from copies, so a candidate that fails the
        // length test keeps its shape.
        mat_cont_struc l1 = *edge, l2 = *ke;
        TOV_TRY(mat_pline_move_end(&l1, &F1, 1));
        TOV_TRY(mat_pline_move_end(&l2, &F2, 0));
        double len1, len2;
        TOV_TRY(mat_pline_edge_length(&l1, &len1));
        TOV_TRY(mat_pline_edge_length(&l2, &len2));
        // The lengths may differ by at most 1% of the larger: 500 and 496 give 0.008 and pass, 500
        // and 490 give 0.02 and fail. A larger length of 0 is refused before it can be a divisor.
        const double larger = len1 > len2 ? len1 : len2;
        if (larger == 0 || fabs(len2 - len1) / larger > 0.01)
            continue;
        /* trimmed to nothing, the edge would drop out of every chain */
        if (pl_coincide(pl_cps(ke), &F2) || pl_coincide(pl_cpe(ke), &F2))
            continue;
        ke->e.seg.ps = F2;
        // With its start moved to a rounded point the arc no longer fits its centre exactly, so
        // the centre is adjusted to the new ends and rounded back.
        if (MAT_REC_TYPE(ke) == MAT_CONT_TYPE_CURVE) {
            dcurve dc;
            dc.ps.x = F2.x;
            dc.ps.y = F2.y;
            dc.pe.x = ke->e.curve.pe.x;
            dc.pe.y = ke->e.curve.pe.y;
            dc.pc.x = ke->e.curve.pc.x;
            dc.pc.y = ke->e.curve.pc.y;
            dc.flags = ke->e.curve.flags;
            double r;
            TOV_TRY(mat__trans_dcurve_round(&dc, &r));
            ke->e.curve.pc.x = mat_round(dc.pc.x);
            ke->e.curve.pc.y = mat_round(dc.pc.y);
        }
        *ci_p = k;
        return 0;
    }
    return 0;
}

// Walks back from the end of edge in steps of 4 * tol, queries the end-point index around each
// sample and returns the first edge mat_pline_overlap_candidate accepts, already trimmed. *ci_p is
// -1 if there is none.
int mat_pline_overlap_search(const mat_cont_struc *edge, edge_set *edge_set, int key, int tol, int *ci_p)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(edge, PL_ERR);
    TOV_CHECK_PTR(ci_p, PL_ERR);
    const pline_end_index *index = &edge_set->index;
    TOV_CHECK(index->ind_id >= 0, "index->ind_id>=0", PL_ERR);
    *ci_p = -1;
    TOV_TRY(pl_scratch(&pl_over_hits));
    // A closed edge has no direction to walk back in, and a tol of 0 or less would make the
    // division by tol below meaningless.
    if (pl_coincide(pl_cps(edge), pl_cpe(edge)) || index->ind_id == 0 || tol <= 0)
        return 0;
    const long long step = 4LL * tol;
    // For tol 9 this gives 11 / 4 = 2 and for tol 10 it gives 12 / 4 = 3.
    const int radius = (int)((tol + 2) / 4); /* tol / 4 rounded half away from zero */
    double len;
    TOV_TRY(mat_pline_edge_length(edge, &len));
    TOV_CHECK(len > 0, "dist > 0", PL_ERR);
    // Counted in units of tol although the step is 4 * tol, so the walk is sure to reach the
    // start. With len 1000 and tol 100 there are 11 samples 400 apart; from i = 3 on they all lie
    // at the start and the cell comparison skips the repeats.
    const double q = floor(len / tol + 0.5);
    // Written as a negated comparison so that a NaN is turned away too, before the conversion to
    // an integer.
    if (!(q < (double)INT_MAX))
        return 0;
    const long long count = (long long)q + 1;
    /* the candidates depend only on the hits, and the hits only on the
     * query's cells: a sample whose cells are those of the one before
     * finds nothing new */
    int prev[4] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    for (long long i = 0; i < count; i++) {
        point P;
        TOV_TRY(mat_pline_point_back_along(edge, step > INT_MAX ? INT_MAX : (int)step, (int)i, &P));
        // The cells, 65536 units wide, that the corners of the query square of half-width step
        // around P fall into.
        const int cells[4] = {tov_2d_cell_clamp(((long long)P.x - step) >> 16),
                              tov_2d_cell_clamp(((long long)P.y - step) >> 16),
                              tov_2d_cell_clamp(((long long)P.x + step) >> 16),
                              tov_2d_cell_clamp(((long long)P.y + step) >> 16)};
        if (!pl_overlap_every_sample && memcmp(cells, prev, sizeof cells) == 0)
            continue;
        memcpy(prev, cells, sizeof cells);
        TOV_TRY(mat_pline_index_query(index, &P, step, &pl_over_hits));
        int c;
        TOV_TRY(mat_pline_overlap_candidate(edge_set, edge, key, radius, &pl_over_hits, &c));
        if (c >= 0) {
            TOV_CHECK(c < edge_set->num, "ci < edge_set->num", PL_ERR);
            *ci_p = c;
            return 0;
        }
    }
    return 0;
}

/* ======================================================================
 * Extending open chains with doubled edges
 * ====================================================================== */

int mat_pline_doubles_set_build(edge_set *over_edge_set, const edge_set *edge_set, int count)
{
    // Collects the edges that are doubled or still free into a set of their own. f_id leads back
    // to the position in edge_set and orig_id is carried over, so chains grown from the new set
    // still name the original edges.
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(over_edge_set, PL_ERR);
    memset(over_edge_set, 0, sizeof *over_edge_set);
    if (count <= 0)
        return 0;
    TOV_TRY(mat_pline_edge_set_alloc(over_edge_set, count));
    int m = 0;
    for (int j = 0; j < edge_set->num; j++) {
        // The same test as in mat_pline_chain_doubles, which supplies count; the two must stay in
        // step, because num is set to count and not to the number copied.
        if (!(edge_set->overlapped[j] || !edge_set->used[j]))
            continue;
        if (!(m < count)) {
            mat_pline_edge_set_free(over_edge_set);
            TOV_CHECK(false, "j<over_num", PL_ERR);
        }
        over_edge_set->edge[m] = edge_set->edge[j];
        over_edge_set->f_id[m] = j;
        over_edge_set->orig_id[m] = edge_set->orig_id[j];
        m++;
    }
    over_edge_set->num = count;
    return 0;
}

// Tries to lengthen each open chain at both ends with edges of this set. The work is done on a
// copy, and the original is replaced only if the copy ends up with more edges.
int mat_pline_extend_open(edge_set *edge_set, plines *plines, int tol, int split_flag)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(edge_set->edge, PL_ERR);
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    if (plines->num == 0)
        return 0;
    TOV_TRY(mat__pline_close_set(plines, 0, EXACT_COINCIDENCE));
    // Extended chains are added to the set during the loop; the count taken beforehand keeps the
    // loop to the chains that were there at the start.
    const int before = plines->num;
    for (int i = 0; i < before; i++) {
        if (plines->pline[i].closed || plines->pline[i].num == 0)
            continue;
        pline C;
        memset(&C, 0, sizeof C);
        TOV_TRY(mat_pline_copy(&plines->pline[i], &C));
        const int orig_num = plines->pline[i].num;
        int st = 0;
        /* forward */
        pline Q;
        mat__pline_init(&Q);
        // mat_pline_extend needs a chain of one edge, so the last edge is grown on its own in Q.
        st = mat_pline_append_edge(&Q, &C.edge[C.num - 1], pl_id_at(&C, C.num - 1));
        if (st == 0 && Q.num == 1)
            st = mat_pline_extend(&Q, edge_set, tol);
        if (st == 0 && Q.num > 1) {
            // Q begins with this last edge, its end possibly moved by the new joint, so C's copy
            // gives way before the merge.
            C.num--;
            if (C.id_num > C.num) {
                C.ids[C.id_num - 1] = -1;
                C.id_num--;
            }
            st = C.num > 0 ? mat_pline_merge(&C, &Q) : mat_pline_copy(&Q, &C);
        }
        mat_pline_free(&Q);
        /* backward */
        if (st == 0 && C.num > 0 && !pl_coincide(pl_cpe(&C.edge[C.num - 1]), pl_cps(&C.edge[0]))) {
            pline R;
            mat__pline_init(&R);
            // A turned copy is grown, so that C keeps its own direction.
            mat_cont_struc first = C.edge[0];
            mat_pline_turn_edge(&first);
            st = mat_pline_append_edge(&R, &first, pl_id_at(&C, 0));
            if (st == 0 && R.num == 1)
                st = mat_pline_extend(&R, edge_set, tol);
            if (st == 0 && R.num > 1) {
                // The end of the turned edge in R is the start of C's first edge, moved by the
                // joint. C takes over that point and R drops its duplicate of the edge, so both
                // meet there for the merge.
                C.edge[0].e.seg.ps = R.edge[0].e.seg.pe;
                pl_drop_first(&R);
                st = mat_pline_merge(&C, &R);
            }
            mat_pline_free(&R);
        }
        if (st == 0 && C.num > orig_num) {
            // The freed slot stays in the array, so the positions of the remaining chains hold
            // during the loop; mat_pline_set_compact at the end follows up on it.
            st = mat_pline_free(&plines->pline[i]);
            if (st == 0)
                st = mat_pline_chain_to_set(plines, &C, split_flag, tol);
            else
                mat_pline_free(&C);
        } else {
            mat_pline_free(&C);
        }
        TOV_TRY(st);
    }
    return TOV_TRACED(mat_pline_set_compact(plines));
}

// Gives open chains a second chance with the edges left over, doubled or unused: they are copied
// to a set with its own index, the chains are extended from it, and the edges that ended up in a
// chain are marked back in edge_set.
int mat_pline_chain_doubles(edge_set *edge_set, plines *plines, int tol, int split_flag)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK(edge_set->num == 0 || TOV_PTR_OK(edge_set->edge), "((unsigned int)(edge_set->edge) > 1000)", PL_ERR);
    TOV_CHECK_PTR(plines, PL_ERR);
    if (edge_set->num == 0)
        return 0;
    // count sizes the new set and includes every leftover edge; real leaves out SEGs shrunk to a
    // point. If only such points are left there is nothing to extend with.
    int count = 0, real = 0;
    for (int j = 0; j < edge_set->num; j++) {
        if (!(edge_set->overlapped[j] || !edge_set->used[j]))
            continue;
        count++;
        const mat_cont_struc *e = &edge_set->edge[j];
        if (!(MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG && pl_coincide(pl_cps(e), pl_cpe(e))))
            real++;
    }
    if (real == 0)
        return 0;
    TOV_TRY(mat__pline_close_set(plines, 0, EXACT_COINCIDENCE));
    bool open = false;
    for (int p = 0; p < plines->num && !open; p++)
        open = !plines->pline[p].closed && plines->pline[p].num > 0;
    if (!open)
        return 0;
    struct edge_set over;
    TOV_TRY(mat_pline_doubles_set_build(&over, edge_set, count));
    int st = mat_pline_edge_set_index(over.edge, over.used, over.num, tol, &over.index);
    if (st == 0 && over.index.num > 0)
        st = mat_pline_extend_open(&over, plines, tol, split_flag);
    /* an edge taken by an extension that was then given up stays in the
     * pool: only the edges now in a chain leave it */
    unsigned char *in_chain = NULL;
    if (st == 0) {
        // One byte per edge, indexed by the ids the chains carry. The size is above zero, as an
        // empty set returned early.
        in_chain = (unsigned char *)TOV_CALLOC(edge_set->num, 1);
        if (!TOV_PTR_OK(in_chain)) {
            in_chain = NULL;
            tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
            st = MAT_PLINE_ERR_MEM;
        }
    }
    for (int p = 0; st == 0 && p < plines->num; p++)
        for (int e = 0; e < plines->pline[p].num; e++) {
            // Ids outside the set, such as -1, are passed over so that they cannot index in_chain.
            const int id = pl_id_at(&plines->pline[p], e);
            if (id >= 0 && id < edge_set->num)
                in_chain[id] = 1;
        }
    for (int k = 0; st == 0 && k < over.num; k++) {
        if (!over.used[k])
            continue;
        const int q = over.f_id[k];
        if (!(q >= 0 && q < edge_set->num)) {
            tov__log_assert("id>=0 && id<edge_set->num", __FILE__, __LINE__);
            st = PL_ERR;
            break;
        }
        if (!in_chain[edge_set->orig_id[q]])
            continue;
        // The edge now counts as used and no longer as doubled, so the leftover test above would
        // not select it again.
        edge_set->used[q] = 1;
        edge_set->overlapped[q] = 0;
    }
    // Reached on success and failure alike from the building of the index on, so both the marks
    // and the temporary set are released either way.
    TOV_FREE_SOME(in_chain);
    mat_pline_edge_set_free(&over);
    return TOV_TRACED(st);
}
