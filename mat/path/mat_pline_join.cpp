/*
 * mat_pline_join.cpp -- joining open chains into closed outlines: the
 * driver, the trimming of overshoots at crossings near the chain ends, and
 * the connection of chain ends to their nearest partners.
 */
#include "mat/path/mat_pline.h"

#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/path/mat_pline_int.h"
#include "mat/query/mat_int_scratch.h"
#include "tov/tov_2d.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"

#define PL_JOIN_FRAME "Chains to contours..."

static thread_local mat_int_scratch pl_cross_ip; /* crossing points */
static thread_local tov_scratch_ind_list pl_end_hits; /* end-index hits */

/* The relation list, released on every return. */
struct pl_int_guard {
    // Zeroed, so that a list nothing was added to can be freed as well. The destructor also runs
    // after the explicit frees in mat__pline_join_set and relies on those leaving the list empty.
    pline_int l;
    pl_int_guard() { memset(&l, 0, sizeof l); }
    ~pl_int_guard() { mat_pline_int_free(&l); }
};

/* The frame, closed on every return. */
struct pl_join_frame {
    ~pl_join_frame() { tov__com_progress_frame_close(PL_JOIN_FRAME, __FILE__, __LINE__, NULL); }
};

static bool pl_join_step(void)
{
    unsigned char stop = 0;
    tov__com_progress_step_open(PL_JOIN_FRAME, 1, 1, __FILE__, __LINE__, &stop);
    return stop != 0;
}

static const point *pl_first_pt(const pline *pl) { return pl_cps(&pl->edge[0]); }
static const point *pl_last_pt(const pline *pl) { return pl_cpe(&pl->edge[pl->num - 1]); }

// Two phases work on the same set: first overshoots near crossings are cut off, then loose ends
// are connected to near partners. A failure or stop in between leaves the set with the work done
// so far.
int mat__pline_join_set(plines *plines, int det_tol, int con_tol, int rad_tol, int flag)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK(det_tol >= 0 && det_tol <= 0x7fffffff / 2, "det_tol>= 0 && det_tol <= 0x7fffffff/2", PL_ERR);
    TOV_CHECK(con_tol >= 0 && con_tol <= 0x7fffffff / 2, "con_tol>= 0 && con_tol <= 0x7fffffff/2", PL_ERR);
    TOV_CHECK(rad_tol >= 0 && rad_tol <= 0x7fffffff / 2, "rad_tol>= 0 && rad_tol <= 0x7fffffff/2", PL_ERR);

    // mat_pline_edge_junction takes from this tolerance how far it prolongs straight edges, so it
    // is set before the first closing.
    mat_pline_set_join_tolerance(con_tol);
    // Relations found below name plines by position, so empty slots go now; they must not be
    // removed while such a list is in use.
    TOV_TRY(mat_pline_set_compact(plines));
    // Chains whose ends already meet are closed first, which takes them out of the search for
    // loose ends.
    TOV_TRY(mat__pline_close_set(plines, 0, EXACT_COINCIDENCE));

    unsigned char stop = 0;
    tov__com_progress_frame_open(PL_JOIN_FRAME, 6, __FILE__, __LINE__, &stop);
    pl_join_frame frame;

    if (plines->num > 0) {
        pl_int_guard rel;
        TOV_TRY(mat_pline_find_intersections(plines, con_tol, &rel.l));
        if (pl_join_step())
            return MAT_PLINE_ERR_STOP;
        int n_joined;
        TOV_TRY(mat_pline_trim_overshoots(&n_joined, plines, &rel.l, con_tol));
        if (pl_join_step())
            return MAT_PLINE_ERR_STOP;
        // Cutting may have renumbered edges, so these relations no longer fit the set.
        mat_pline_int_free(&rel.l);
        TOV_TRY(mat__pline_close_set(plines, 0, EXACT_COINCIDENCE));
    }

    mat_pline_set_join_tolerance(con_tol);
    pl_int_guard conn;
    int *ref = NULL, n_ref = 0;
    const int st = mat_pline_conn_build(&conn.l, plines, con_tol, &ref, &n_ref);
    // mat_pline_conn_build hands out ref before its later steps can fail, so it must be released
    // here on an error too.
    if (st != 0) {
        if (TOV_PTR_OK(ref))
            TOV_FREE(ref);
        return TOV_TRACED(st);
    }
    if (pl_join_step()) {
        TOV_FREE(ref);
        return MAT_PLINE_ERR_STOP;
    }
    const int js = mat_pline_join_chains(&conn.l, plines, ref, n_ref, con_tol, flag);
    TOV_FREE(ref);
    mat_pline_int_free(&conn.l);
    TOV_TRY(js);
    if (pl_join_step())
        return MAT_PLINE_ERR_STOP;
    // Chains that found no partner may still be closed on themselves across a gap up to con_tol.
    TOV_TRY(mat__pline_close_set(plines, 0, con_tol));
    return 0;
}

/* ======================================================================
 * Trimming overshoots
 * ====================================================================== */

static bool pl_open_valid(const plines *plines, int p)
{
    return p >= 0 && p < plines->num && !plines->pline[p].closed;
}

// Scans the relations of one pline from start_id, which must be the first of its group, and picks
// the crossing on edge v_num nearest the chosen end. Without one, *ip_dsc_num_p is -1 and *pt_p is
// left alone.
int mat_pline_crossing_point(const plines *plines, const pline_int *pline_int, int pline_id, int v_num,
                             int start_id, int single, int first, int con_tol, point *pt_p, int *ip_dsc_num_p)
{
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK_PTR(pline_int, PL_ERR);
    TOV_CHECK_PTR(pt_p, PL_ERR);
    TOV_CHECK_PTR(ip_dsc_num_p, PL_ERR);
    /* an index equal to the count is refused as well */
    TOV_CHECK(pline_id >= 0 && pline_id < plines->num, "pline_id >= 0 && pline_id <= plines->num", PL_ERR);
    TOV_CHECK(start_id >= 0 && start_id < pline_int->num, "start_id >= 0 && start_id <= pline_int->num", PL_ERR);
    TOV_CHECK(pline_int->ip[start_id].ind1.p == pline_id, "pline_int->ip[start_id].ind1.p == pline_id", PL_ERR);
    const pline *pl = &plines->pline[pline_id];
    TOV_CHECK(pl->num > v_num && v_num >= 0, "plines->pline[pline_id].num > v_num && v_num >= 0", PL_ERR);
    *ip_dsc_num_p = -1;

    // Turning the copy makes it start at the side of the chain's end, so mat__vec_pt2start
    // measures from the outer side in both cases.
    mat_cont_struc work = pl->edge[v_num];
    if (!first)
        mat_pline_turn_edge(&work);
    const point r = first ? *pl_first_pt(pl) : *pl_last_pt(pl);
    ip *list;
    TOV_TRY(pl_cross_ip.get(4, &list));

    // Twice con_tol as a start value lets the first distance within con_tol win; in 64 bits it
    // cannot overflow. With con_tol 100, distances 80, 30, 30 choose the second, as a tie keeps
    // the earlier. With con_tol 0 no crossing is taken.
    long long best = 2LL * con_tol;
    int chosen = -1;
    point chosen_pt = {0, 0};
    for (int k = start_id; k < pline_int->num && pline_int->ip[k].ind1.p == pline_id; k++) {
        const pline_rel *rel = &pline_int->ip[k];
        if (rel->ind1.n != v_num || (single != -1 && rel->ind2.p != single))
            continue;
        TOV_CHECK(rel->ind2.p >= 0 && rel->ind2.p < plines->num, "rel->ind2.p >= 0 && rel->ind2.p < plines->num",
                  PL_ERR);
        const pline *other = &plines->pline[rel->ind2.p];
        TOV_CHECK(rel->ind2.n >= 0 && rel->ind2.n < other->num, "rel->ind2.n >= 0 && rel->ind2.n < _pl->num",
                  PL_ERR);
        TOV_TRY(mat_pline_edge_intersect_ordered(list, &other->edge[rel->ind2.n], &work));
        TOV_CHECK(list->num > 0, "ip.num > 0", PL_ERR);
        int m;
        TOV_TRY(mat__vec_pt2start(&list->pt[0], &work, &m));
        if (m <= con_tol && m < best) {
            best = m;
            chosen = k;
            chosen_pt = list->pt[0];
        }
    }
    // m was measured from the start of edge v_num, which need not be the chain's end. If edge 0
    // runs (0,0)-(50,0) and edge 1 is crossed at (60,0), m is 10 but the end is 60 away, so
    // con_tol 40 rejects the point.
    if (chosen >= 0 && pl_rdist_within(&chosen_pt, &r, con_tol)) {
        *ip_dsc_num_p = chosen;
        *pt_p = chosen_pt;
    }
    return 0;
}

int mat_pline_end_crossing(int single, const plines *plines, int pline_id, const pline_int *pline_int,
                           int start_id, int con_tol, int first, int *int_id_p, point *pt_p)
{
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK_PTR(pline_int, PL_ERR);
    TOV_CHECK_PTR(int_id_p, PL_ERR);
    TOV_CHECK_PTR(pt_p, PL_ERR);
    TOV_CHECK(start_id >= 0 && start_id < pline_int->num, "start_id < pline_int->num", PL_ERR);
    TOV_CHECK(pline_id >= 0 && pline_id < plines->num, "pline_id >= 0 && pline_id < plines->num", PL_ERR);
    TOV_CHECK(pline_id == pline_int->ip[start_id].ind1.p, "pline_id == rel->ind1.p", PL_ERR);
    TOV_CHECK(single >= -1 && single < plines->num, "single >= -1 && single < plines->num", PL_ERR);
    *int_id_p = -1;
    int v = -1;
    for (int k = start_id; k < pline_int->num && pline_int->ip[k].ind1.p == pline_id; k++) {
        const pline_rel *rel = &pline_int->ip[k];
        if ((single != -1 && rel->ind2.p != single) || !pl_open_valid(plines, rel->ind2.p))
            continue;
        // From crossings on edges 2, 5 and 7 the start takes 2 and the end takes 7, the ones lying
        // outermost.
        if (v < 0 || (first ? rel->ind1.n < v : rel->ind1.n > v))
            v = rel->ind1.n;
    }
    if (v < 0)
        return 0;
    TOV_TRY(mat_pline_crossing_point(plines, pline_int, pline_id, v, start_id, single, first, con_tol, pt_p,
                                     int_id_p));
    return 0;
}

// An output pair is written only if its end has a crossing, so the caller must preset the ids to
// -1.
int mat_pline_find_end_crossings(int pline_id, int start_id, const plines *plines, const pline_int *pline_int,
                                 int con_tol, int *first_p, point *f_pt_p, int *secnd_p, point *s_pt_p)
{
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK(pline_id >= 0 && pline_id < plines->num, "pline_id >= 0 && pline_id < plines->num", PL_ERR);
    TOV_CHECK_PTR(pline_int, PL_ERR);
    TOV_CHECK(start_id >= 0 && start_id < pline_int->num, "start_id < pline_int->num", PL_ERR);
    TOV_CHECK_PTR(first_p, PL_ERR);
    TOV_CHECK_PTR(f_pt_p, PL_ERR);
    TOV_CHECK_PTR(secnd_p, PL_ERR);
    TOV_CHECK_PTR(s_pt_p, PL_ERR);
    TOV_CHECK(pline_id == pline_int->ip[start_id].ind1.p, "pline_id == rel->ind1.p", PL_ERR);
    int single = -1;
    // One crossing of the chain with itself makes `single` the chain, and crossings with other
    // chains are then ignored for both ends.
    for (int k = start_id; k < pline_int->num && pline_int->ip[k].ind1.p == pline_id; k++)
        if (pline_int->ip[k].ind2.p == pline_id)
            single = pline_id;
    int id;
    point pt;
    TOV_TRY(mat_pline_end_crossing(single, plines, pline_id, pline_int, start_id, con_tol, 1, &id, &pt));
    if (id >= 0) {
        *first_p = id;
        *f_pt_p = pt;
    }
    TOV_TRY(mat_pline_end_crossing(single, plines, pline_id, pline_int, start_id, con_tol, 0, &id, &pt));
    if (id >= 0) {
        *secnd_p = id;
        *s_pt_p = pt;
    }
    return 0;
}

// A crossing counts when the other chain has also chosen one with this chain at either of its
// ends. If chain 3 chose a crossing with 7 but both ends of 7 chose chain 9, the result is 0 and 3
// is not cut there. It is the chains that are compared, not the crossing points.
int mat_pline_crossing_partner(int pl_id, int int_id, const int *first_int, const int *last_int,
                               const plines *plines, const pline_int *pline_int, int *partner_p)
{
    TOV_CHECK(int_id >= 0 && int_id < pline_int->num, "int_id >=0 && int_id < pline_int->num", PL_ERR);
    const pline_rel *rel = &pline_int->ip[int_id];
    TOV_CHECK(rel->ind1.p == pl_id, "rel->ind1.p == pl_id", PL_ERR);
    const int s_pl = rel->ind2.p;
    TOV_CHECK(s_pl < plines->num && s_pl >= 0, "s_pl < plines->num && s_pl >= 0", PL_ERR);
    *partner_p = 0;
    if (s_pl == pl_id) { /* a chain crossing itself */
        *partner_p = 1;
        return 0;
    }
    const int chosen[2] = {first_int[s_pl], last_int[s_pl]};
    for (int k = 0; k < 2; k++) {
        const int int_id2 = chosen[k];
        if (int_id2 < 0)
            continue;
        TOV_CHECK(int_id2 >= 0 && int_id2 < pline_int->num, "int_id2 >=0 && int_id2 < pline_int->num", PL_ERR);
        const pline_rel *rel2 = &pline_int->ip[int_id2];
        TOV_CHECK(rel2->ind1.p == s_pl, "rel2->ind1.p == s_pl", PL_ERR);
        if (rel2->ind2.p == pl_id)
            *partner_p = 1;
    }
    return 0;
}

int mat_pline_trim_end(int pl_id, const int *first_int, const int *last_int, int first, plines *plines,
                       const pline_int *pline_int, const point *f_pts, const point *l_pts)
{
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK_PTR(pline_int, PL_ERR);
    TOV_CHECK_PTR(first_int, PL_ERR);
    TOV_CHECK_PTR(last_int, PL_ERR);
    TOV_CHECK(pl_id >= 0 && pl_id < plines->num, "pl_id>=0 && pl_id <= plines->num", PL_ERR);
    const int int_id = first ? first_int[pl_id] : last_int[pl_id];
    int partner;
    TOV_TRY(mat_pline_crossing_partner(pl_id, int_id, first_int, last_int, plines, pline_int, &partner));
    if (!partner)
        return 0;
    pline *pl = &plines->pline[pl_id];
    const int v = pline_int->ip[int_id].ind1.n;
    if (v >= pl->num) /* the end's cut took this edge away */
        return 0;
    pline cut;
    // At the start the part after the crossing is kept, at the end the part before it. The old
    // arrays are freed after the cut has succeeded, so a failed cut leaves the chain whole.
    TOV_TRY(mat_pline_cut(first ? &f_pts[pl_id] : &l_pts[pl_id], pl, first ? 1 : 0, v, &cut));
    mat_pline_free(pl);
    *pl = cut;
    return 0;
}

/* The four work arrays of the trimming. */
struct pl_trim_work {
    int *first_int = NULL, *last_int = NULL;
    point *f_pts = NULL, *l_pts = NULL;
    ~pl_trim_work()
    {
        TOV_FREE_SOME(first_int);
        TOV_FREE_SOME(last_int);
        TOV_FREE_SOME(f_pts);
        TOV_FREE_SOME(l_pts);
    }
};

// All choices are made before the first cut, because the partner test needs the choices of both
// chains and the relations use the edge numbers of the uncut set.
int mat_pline_trim_overshoots(int *n_joined_p, plines *plines, const pline_int *pline_int, int con_tol)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(pline_int, PL_ERR);
    TOV_CHECK_PTR(n_joined_p, PL_ERR);
    *n_joined_p = 0;
    const int n = plines->num;
    if (pline_int->num <= 0 || n <= 0)
        return 0;
    pl_trim_work w;
    w.first_int = (int *)TOV_MALLOC((size_t)n * sizeof(int));
    w.last_int = (int *)TOV_MALLOC((size_t)n * sizeof(int));
    w.f_pts = (point *)TOV_CALLOC(n, sizeof(point));
    w.l_pts = (point *)TOV_CALLOC(n, sizeof(point));
    TOV_CHECK(TOV_PTR_OK(w.first_int) && TOV_PTR_OK(w.last_int) && TOV_PTR_OK(w.f_pts) && TOV_PTR_OK(w.l_pts),
              "((unsigned int)(_new_buf) > 1000)", MAT_PLINE_ERR_MEM);
    for (int i = 0; i < n; i++)
        w.first_int[i] = w.last_int[i] = -1;
    // Relations of a pline must lie together, as the walk takes runs of equal ind1.p; a pline
    // split over two runs would be searched twice, and the later result could overwrite the
    // earlier.
    for (int k = 0; k < pline_int->num;) {
        const int p = pline_int->ip[k].ind1.p;
        int end = k + 1;
        while (end < pline_int->num && pline_int->ip[end].ind1.p == p)
            end++;
        if (pl_open_valid(plines, p))
            TOV_TRY(mat_pline_find_end_crossings(p, k, plines, pline_int, con_tol, &w.first_int[p], &w.f_pts[p],
                                                 &w.last_int[p], &w.l_pts[p]));
        k = end;
    }
    for (int p = 0; p < n; p++) {
        if (plines->pline[p].num <= 0)
            continue;
        // The end is cut before the start: that drops later edges and keeps the numbers of the
        // earlier ones. Of 10 edges with crossings on 1 and 8, edges 0 to 8 remain and 1 is still
        // 1; cutting the start first would turn edge 8 into 7.
        if (w.last_int[p] >= 0)
            TOV_TRY(mat_pline_trim_end(p, w.first_int, w.last_int, 0, plines, pline_int, w.f_pts, w.l_pts));
        if (w.first_int[p] >= 0 && plines->pline[p].num > 0)
            TOV_TRY(mat_pline_trim_end(p, w.first_int, w.last_int, 1, plines, pline_int, w.f_pts, w.l_pts));
    }
    return 0;
}

/* ======================================================================
 * Connecting chain ends
 * ====================================================================== */

int mat_pline_end_index_build(p_index *p_index, const plines *plines, int tol)
{
    TOV_CHECK_PTR(p_index, PL_ERR);
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    memset(p_index, 0, sizeof *p_index);
    const long long n2 = 2LL * plines->num;
    if (n2 == 0)
        return 0;
    p_index->ind = n2 > INT_MAX / (long long)sizeof(p_ref) ? NULL : (p_ref *)TOV_MALLOC(n2 * sizeof(p_ref));
    TOV_CHECK(TOV_PTR_OK(p_index->ind), "((unsigned int)(p_index->ind) > 1000)", MAT_PLINE_ERR_MEM);
    p_index->n_alloc = (int)n2;
    memset(p_index->ind, 0xff, n2 * sizeof(p_ref));
    int id;
    int st = tov__2d_create(NULL, 0, NULL, &id);
    if (st != 0) {
        mat_pline_index_free(p_index);
        return TOV_TRACED(st);
    }
    p_index->ind_id = id;
    int j = 0;
    for (int p = 0; p < plines->num && st == 0; p++) {
        const pline *pl = &plines->pline[p];
        if (pl->closed || pl->num <= 0)
            continue;
        TOV_CHECK(j + 1 < p_index->n_alloc, "j < p_index->n_alloc", (mat_pline_index_free(p_index), PL_ERR));
        p_index->ind[j] = {p, 0};
        // The tolerance goes in with the stored point, since the search in mat_pline_conn_add_end
        // asks for the single cell of its own point.
        st = mat_pline_index_add_point(pl_first_pt(pl), tol, id, j);
        j++;
        if (st == 0) {
            // For a chain of one edge this is {p, 0} again, so its two ends cannot be told apart
            // by reference.
            p_index->ind[j] = {p, pl->num - 1};
            st = mat_pline_index_add_point(pl_last_pt(pl), tol, id, j);
            j++;
        }
    }
    if (st == 0 && j > 0)
        st = tov__2d_sort(id, 1);
    if (st != 0) {
        mat_pline_index_free(p_index);
        return TOV_TRACED(st);
    }
    p_index->num = j;
    return 0;
}

int mat_pline_conn_add_end(const point *pt, int pl_num, int v_num, const p_index *p_index, pline_int *pline_conn)
{
    TOV_CHECK_PTR(pt, PL_ERR);
    TOV_CHECK_PTR(p_index, PL_ERR);
    TOV_CHECK_PTR(pline_conn, PL_ERR);
    if (pl_end_hits.magic != TOV_SORT_IND_LIST_MAGIC)
        TOV_TRY(tov__sort_ind_list_construct(&pl_end_hits, 100, 100));
    // A cell is 65536 units wide, so x = 200000 falls into cell 3. Hits are therefore rough
    // candidates; the true distance is measured in mat_pline_conn_choose.
    const int cx = tov_2d_cell_clamp((long long)pt->x >> 16), cy = tov_2d_cell_clamp((long long)pt->y >> 16);
    TOV_TRY(tov__2d_find(p_index->ind_id, cx, cy, cx, cy, 1, &pl_end_hits));
    p_ref prev = {-1, -1};
    for (int k = 0; k < pl_end_hits.num; k++) {
        const int int_id = pl_end_hits.ind[k];
        TOV_CHECK(int_id >= 0 && int_id < p_index->num, "int_id >= 0 && int_id < p_index->num", PL_ERR);
        const p_ref hit = p_index->ind[int_id];
        // A one-edge chain is stored twice under the same reference; when both entries are hit one
        // after the other, one relation is enough.
        if (hit.p == prev.p && hit.n == prev.n)
            continue;
        prev = hit;
        // The end itself can be a hit too and must not become its own partner. The chain's other
        // end does stay in, unless the chain has one edge.
        if (hit.p == pl_num && hit.n == v_num)
            continue;
        pline_rel rel;
        rel.ind1 = {pl_num, v_num};
        rel.ind2 = hit;
        TOV_TRY(mat_pline_int_add(pline_conn, &rel));
    }
    return 0;
}

/* The position of the first relation whose ind1 is {p, n} (sorted list;
 * such a relation exists). */
static int pl_group_start(const pline_int *conn, int p, int n)
{
    // Half-open search for the lowest match. For ind1 {0,0}, {0,4}, {2,0}, {2,0} and the key
    // {2,0}, mid 2 moves hi to 2, mid 1 moves lo to 2, and 2 is returned.
    int lo = 0, hi = conn->num;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const p_ref r = conn->ip[mid].ind1;
        if (r.p < p || (r.p == p && r.n < n))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ref[2p] and ref[2p + 1] give the first relation for the start and the end of pline p, or -1 if
// it has no candidate. The array belongs to the caller once *ref_p is set, also if a later step
// fails.
int mat_pline_conn_build(pline_int *pline_conn, const plines *plines, int con_tol, int **ref_p, int *n_ref_p)
{
    TOV_CHECK_PTR(ref_p, PL_ERR);
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(pline_conn, PL_ERR);
    TOV_CHECK_PTR(n_ref_p, PL_ERR);
    *ref_p = NULL;
    const int n = plines->num;
    int *ref = (int *)TOV_MALLOC((size_t)(n > 0 ? 2LL * n : 1) * sizeof(int));
    TOV_CHECK(TOV_PTR_OK(ref), "((unsigned int)(ref) > 1000)", MAT_PLINE_ERR_MEM);
    for (int i = 0; i < 2 * n; i++)
        ref[i] = -1;
    *ref_p = ref;
    *n_ref_p = 2 * n;
    pline_conn->num = 0;
    p_index index;
    TOV_TRY(mat_pline_end_index_build(&index, plines, con_tol));
    if (index.num == 0) {
        TOV_TRY(mat_pline_index_free(&index));
        return 0;
    }
    int st = 0;
    for (int p = 0; p < n && st == 0; p++) {
        const pline *pl = &plines->pline[p];
        if (pl->num <= 0)
            continue;
        int first = pline_conn->num;
        if (!pl->closed)
            st = mat_pline_conn_add_end(pl_first_pt(pl), p, 0, &index, pline_conn);
        ref[2 * p] = pline_conn->num == first ? -1 : first;
        const int second = pline_conn->num;
        if (st == 0 && !pl->closed)
            st = mat_pline_conn_add_end(pl_last_pt(pl), p, pl->num - 1, &index, pline_conn);
        ref[2 * p + 1] = pline_conn->num == second ? -1 : second;
    }
    const int fs = mat_pline_index_free(&index);
    TOV_TRY(st);
    TOV_TRY(fs);
    TOV_TRY(mat_pline_int_sort(pline_conn));
    /* The positions were taken before the sort.  Both ends of a pline of one
     * edge are known as edge 0, so the sort merges their candidates into
     * one group, and an end's position may then point into its middle,
     * hiding the candidates sorted before it: every end points at the
     * start of its group. */
    for (int p = 0; p < n; p++)
        for (int k = 0; k < 2; k++)
            if (ref[2 * p + k] >= 0)
                ref[2 * p + k] = pl_group_start(pline_conn, p, k == 0 ? 0 : plines->pline[p].num - 1);
    return 0;
}

int mat_pline_conn_count(const pline_int *pline_conn, int int_id, const plines *plines, int org_pline_num,
                         int *cnt_p)
{
    TOV_CHECK_PTR(pline_conn, PL_ERR);
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK_PTR(cnt_p, PL_ERR);
    TOV_CHECK(int_id >= 0 && int_id < pline_conn->num, "int_id >= 0 && int_id < pline_conn->num", PL_ERR);
    TOV_CHECK(org_pline_num >= 0 && org_pline_num <= plines->num,
              "org_pline_num >= 0 && org_pline_num <= plines->num", PL_ERR);
    const pline_rel *g = &pline_conn->ip[int_id];
    // Starting at 1 counts the relation at int_id itself, which is why the test in the loop counts
    // from the next one on.
    int cnt = 1;
    for (int k = int_id; k < pline_conn->num; k++) {
        const pline_rel *rel = &pline_conn->ip[k];
        if (rel->ind1.p != g->ind1.p || rel->ind1.n != g->ind1.n)
            break;
        const int c_pl_num = rel->ind1.p, oth_pl_num = rel->ind2.p;
        TOV_CHECK(c_pl_num >= 0 && c_pl_num < org_pline_num, "c_pl_num>=0 && c_pl_num <org_pline_num", PL_ERR);
        TOV_CHECK(oth_pl_num >= 0 && oth_pl_num < org_pline_num, "oth_pl_num>=0 && oth_pl_num <org_pline_num",
                  PL_ERR);
        const pline *o = &plines->pline[oth_pl_num];
        if (k > int_id && (!o->closed || o->num > 0))
            cnt++;
    }
    *cnt_p = cnt;
    return 0;
}

// Distances are taken between current ends, not between the ends the relations were made for,
// because `pline` may have grown since. The type says which pair is nearest: 3 for a-c, 2 for a-d,
// 1 for b-c, 0 for b-d.
int mat_pline_conn_choose(int int_id, const pline *pline, const pline_int *pline_conn, const plines *plines,
                          int con_tol, int *cont_num_p, int *connection_type_p)
{
    TOV_CHECK_PTR(pline, PL_ERR);
    TOV_CHECK_PTR(pline_conn, PL_ERR);
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK_PTR(cont_num_p, PL_ERR);
    TOV_CHECK_PTR(connection_type_p, PL_ERR);
    *connection_type_p = -1;
    *cont_num_p = -1;
    if (int_id < 0 || int_id >= pline_conn->num || pline->num <= 0)
        return 0;
    const p_ref g = pline_conn->ip[int_id].ind1;
    const point *a = pl_first_pt(pline), *b = pl_last_pt(pline);
    int best = -1, best_d = 0, best_t = -1;
    for (int k = int_id; k < pline_conn->num; k++) {
        const pline_rel *rel = &pline_conn->ip[k];
        if (rel->ind1.p != g.p || rel->ind1.n != g.n)
            break;
        TOV_CHECK(rel->ind2.p >= 0 && rel->ind2.p < plines->num, "rel->ind2.p >= 0 && rel->ind2.p < plines->num",
                  PL_ERR);
        const struct pline *o = &plines->pline[rel->ind2.p];
        // Partners joined earlier have been freed and stay as empty slots; the slot the growing
        // chain came from is empty as well, so it is not joined to itself.
        if (o->num <= 0)
            continue;
        const point *c = pl_first_pt(o), *d = pl_last_pt(o);
        const int dist[4] = {pl_rdist(a, c), pl_rdist(a, d), pl_rdist(b, c), pl_rdist(b, d)};
        const int type_of[4] = {3, 2, 1, 0};
        int m = 0;
        for (int q = 1; q < 4; q++)
            if (dist[q] < dist[m])
                m = q;
        if (best < 0 || dist[m] < best_d) {
            best = k;
            best_d = dist[m];
            best_t = type_of[m];
        }
    }
    // The limit is strict on rounded distances: with con_tol 10 a gap of 9.4 rounds to 9 and is
    // joined, one of 9.6 rounds to 10 and is not.
    if (best >= 0 && best_d < con_tol) {
        *cont_num_p = best;
        *connection_type_p = best_t;
    }
    return 0;
}

static mat_cont_struc pl_bridge(const point *from, const point *to)
{
    mat_cont_struc e;
    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
    e.e.seg.ps = *from;
    e.e.seg.pe = *to;
    return e;
}

// Joins at most one partner to `pline`. *int_id_p goes in as the group to search and comes out as
// the group of the partner's free end, or -1 when nothing was near enough or that end has no
// candidates.
int mat_pline_join_next(pline *pline, const pline_int *pline_conn, plines *plines, const int *ref, int n_ref,
                        int *int_id_p, int con_tol)
{
    TOV_CHECK_PTR(pline, PL_ERR);
    TOV_CHECK_PTR(pline_conn, PL_ERR);
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK_PTR(ref, PL_ERR);
    TOV_CHECK_PTR(int_id_p, PL_ERR);
    const int int_id = *int_id_p;
    *int_id_p = -1;
    int cont_num, conn_type;
    TOV_TRY(mat_pline_conn_choose(int_id, pline, pline_conn, plines, con_tol, &cont_num, &conn_type));
    if (cont_num < 0)
        return 0;
    TOV_ASSERT(conn_type != -1, PL_ERR);
    TOV_ASSERT(cont_num < pline_conn->num, PL_ERR);
    const pline_rel *rel = &pline_conn->ip[cont_num];
    TOV_CHECK(rel->ind2.p >= 0 && rel->ind2.p < plines->num,
              "(&rel->ind2)->p >=0 && (&rel->ind2)->p < (plines)->num", PL_ERR);
    const int next_p_num = rel->ind2.p;
    struct pline *o = &plines->pline[next_p_num];
    TOV_CHECK(rel->ind2.n >= 0 && rel->ind2.n < o->num, "(&rel->ind2)->n >=0 && (&rel->ind2)->n < _pl->num",
              PL_ERR);
    TOV_CHECK(rel->ind2.n == 0 || rel->ind2.n == o->num - 1,
              "rel->ind2.n == 0 || rel->ind2.n == plines->pline[next_p_num].num-1", PL_ERR);

    // Copies of the points, since bridging and merging change the edges and the partner's old ends
    // are still needed afterwards to see which one was joined.
    const point a = *pl_first_pt(pline), b = *pl_last_pt(pline);
    const point c = *pl_first_pt(o), d = *pl_last_pt(o);
    mat_cont_struc e;
    // A bridge spans the gap so that the ends coincide, as mat_pline_merge demands. With b =
    // (100,0) and c = (108,0), if outside the coincidence box, type 1 appends (100,0)-(108,0).
    // Type 2 puts the bridge at the partner's end, type 3 before the pline's start.
    switch (conn_type) {
    case 0:
        if (!pl_coincide(&b, &d)) {
            e = pl_bridge(&b, &d);
            TOV_TRY(mat_pline_append_edge(pline, &e, -1));
        }
        break;
    case 1:
        if (!pl_coincide(&b, &c)) {
            e = pl_bridge(&b, &c);
            TOV_TRY(mat_pline_append_edge(pline, &e, -1));
        }
        break;
    case 2:
        if (!pl_coincide(&d, &a)) {
            e = pl_bridge(&d, &a);
            TOV_TRY(mat_pline_append_edge(o, &e, -1));
        }
        break;
    default:
        if (!pl_coincide(&c, &a)) {
            e = pl_bridge(&c, &a);
            TOV_TRY(mat_pline_prepend_edge(&e, pline, -1));
        }
        break;
    }
    TOV_TRY(mat_pline_merge(pline, o));
    // The ends are compared afresh, since mat_pline_merge tests the pairs in its own order and may
    // have joined another coinciding pair than conn_type says. If c is at neither end any more,
    // the chain goes on at d: for partner 4 that is ref[9], otherwise ref[8].
    const point *nf = pl_first_pt(pline), *nl = pl_last_pt(pline);
    int next;
    if (!pl_coincide(&c, nf) && !pl_coincide(&c, nl)) {
        /* C was joined: the chain goes on from the partner's end D */
        TOV_CHECK(pl_coincide(&d, nf) || pl_coincide(&d, nl), "1 != 1", PL_ERR);
        TOV_CHECK(2 * next_p_num + 1 < n_ref, "2 * next_p_num + 1 < n_ref", PL_ERR);
        next = ref[2 * next_p_num + 1];
    } else {
        TOV_CHECK(2 * next_p_num < n_ref, "2 * next_p_num < n_ref", PL_ERR);
        next = ref[2 * next_p_num];
    }
    // The slot stays in the set, empty, so that the positions in the relations and in ref remain
    // valid.
    TOV_TRY(mat_pline_free(o));
    *int_id_p = next;
    return 0;
}

/* The chain being grown, freed unless handed to the set. */
struct pl_chain_guard {
    pline w;
    pl_chain_guard() { mat__pline_init(&w); }
    ~pl_chain_guard() { mat_pline_free(&w); }
};

int mat_pline_grow_chain(int pline_num, plines *plines, const pline_int *pline_conn, const int *ref,
                         int org_pline_num, int n_ref, int con_tol, int flag)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK(pline_num >= 0 && pline_num < org_pline_num, "pline_num >= 0 && pline_num < org_pline_num", PL_ERR);
    TOV_CHECK(org_pline_num >= 0 && org_pline_num <= plines->num,
              "org_pline_num >= 0 && org_pline_num <= plines->num", PL_ERR);
    TOV_CHECK_PTR(pline_conn, PL_ERR);
    TOV_CHECK_PTR(ref, PL_ERR);
    TOV_CHECK(2 * pline_num + 1 < n_ref, "2 * pline_num + 1 < n_ref", PL_ERR);
    pl_chain_guard g;
    pline *w = &g.w;
    // The chain grows outside the set. Its slot is emptied before the first search, which keeps it
    // from being found as its own partner.
    TOV_TRY(mat_pline_copy(&plines->pline[pline_num], w));
    TOV_TRY(mat_pline_free(&plines->pline[pline_num]));
    int s = ref[2 * pline_num], e = ref[2 * pline_num + 1];
    // A pass takes in a partner, finds an end exhausted or leaves the loop. s is followed until it
    // runs out, then e; once the two ends of the chain meet it is closed and grows no further.
    for (int pass = 0; pass < org_pline_num; pass++) {
        if (w->num > 0 && pl_coincide(pl_first_pt(w), pl_last_pt(w))) {
            int ok;
            TOV_TRY(mat_pline_close_one(w, 0x7fffffff, 0, &ok));
            break;
        }
        if (s >= 0 && w->num > 0) {
            TOV_TRY(mat_pline_join_next(w, pline_conn, plines, ref, n_ref, &s, con_tol));
            continue;
        }
        if (e >= 0 && w->num > 0) {
            TOV_TRY(mat_pline_join_next(w, pline_conn, plines, ref, n_ref, &e, con_tol));
            continue;
        }
        break;
    }
    if (flag) {
        /* the set takes the chain's storage, also on failure */
        pline moved = *w;
        mat__pline_init(w);
        TOV_TRY(mat_pline_split_into_set(plines, &moved, con_tol));
        return 0;
    }
    // The struct is copied into the set, so w is started afresh to keep the guard from freeing
    // arrays the set now owns. If adding fails, the guard still frees them.
    TOV_TRY(mat_pline_set_add(w, plines));
    mat__pline_init(w);
    return 0;
}

int mat_pline_join_chains(const pline_int *pline_conn, plines *plines, const int *ref, int n_ref, int con_tol,
                          int flag)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(pline_conn, PL_ERR);
    // The relations were made for these plines; chains added by mat_pline_set_add land behind them
    // and are not taken up again.
    const int org_pline_num = plines->num;
    for (int k = 0; k < pline_conn->num; k++) {
        const int cp_line = pline_conn->ip[k].ind1.p;
        TOV_CHECK(cp_line >= 0 && cp_line < plines->num, "cp_line>=0 && cp_line < plines->num", PL_ERR);
        // The first relation of a chain starts its growth; its later ones, and those of partners
        // it took in, find an empty slot here.
        if (plines->pline[cp_line].num <= 0)
            continue;
        int cnt;
        // The call refuses a group that names a pline at or past org_pline_num before the chain is
        // touched.
        TOV_TRY(mat_pline_conn_count(pline_conn, k, plines, org_pline_num, &cnt));
        TOV_TRY(mat_pline_grow_chain(cp_line, plines, pline_conn, ref, org_pline_num, n_ref, con_tol, flag));
    }
    // Emptied slots are removed at the end, when no relation is read any more.
    TOV_TRY(mat_pline_set_compact(plines));
    return 0;
}
