/*
 * mat_pline_chain.cpp -- chaining loose edges: the edge set and its
 * end-point index, doubled edges, the exact pass in input order, and the
 * driver with its clean-up, progress and cancel.
 */
#include <stdlib.h>
#include <string.h>

#include "mat/path/mat_pline.h"
#include "mat/path/mat_pline_chain_int.h"
#include "mat/path/mat_pline_int.h"
#include "mat/boolean/mat_vec.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_cfg.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

// Look-ahead counter, one per thread, so chaining runs on different threads do not eat into each
// other's budget. It rests at -1 between runs; mat_pline_count_scope moves it and
// mat_pline_count_exceeded both advances and tests it.
static thread_local int pl_lookahead_count = -1;

// Turning the scope on adds one instead of assigning zero: from rest, -1 becomes 0. Turning it off
// goes straight back to -1 whatever was counted, so each run that starts from rest gets the full
// budget.
void mat_pline_count_scope(int on)
{
    if (on)
        pl_lookahead_count++;
    else
        pl_lookahead_count = -1;
}

// Asking is what spends the budget, so call it once for each unit of work. Counting from 0, the
// first PL_LOOKAHEAD_BUDGET calls return 0 and the next one returns 1.
int mat_pline_count_exceeded(void)
{
    pl_lookahead_count++;
    return pl_lookahead_count > PL_LOOKAHEAD_BUDGET;
}

/* ======================================================================
 * Edge set
 * ====================================================================== */

static void pl_edge_set_arrays_free(edge_set *es)
{
    TOV_FREE_SOME(es->used);
    TOV_FREE_SOME(es->overlapped);
    TOV_FREE_SOME(es->f_id);
    TOV_FREE_SOME(es->orig_id);
    TOV_FREE_SOME(es->edge);
    // This wipes the embedded index and num as well as the array pointers. A live 2D index
    // therefore has to be deleted first, as mat_pline_edge_set_free does, or its id is lost.
    memset(es, 0, sizeof *es);
}

// Expects a zeroed set, because any failure frees all five arrays, including those not yet
// allocated. It leaves num alone; the caller sets that once the records are filled.
int mat_pline_edge_set_alloc(edge_set *es, int n)
{
    es->used = (unsigned char *)TOV_CALLOC(n, 1);
    if (!TOV_PTR_OK(es->used))
        es->used = NULL;
    es->overlapped = es->used ? (unsigned char *)TOV_CALLOC(n, 1) : NULL;
    if (!TOV_PTR_OK(es->overlapped) || !TOV_PTR_OK(es->used)) {
        // A pointer that fails TOV_PTR_OK may still be non-null, so it is replaced by NULL before
        // the common release sees it. The same is done for each array below.
        es->overlapped = NULL;
        pl_edge_set_arrays_free(es);
        TOV_CHECK(false, "((unsigned int)(edge_set->used) > 1000)", MAT_PLINE_ERR_MEM);
    }
    es->f_id = (int *)TOV_MALLOC((size_t)n * sizeof(int));
    if (!TOV_PTR_OK(es->f_id)) {
        es->f_id = NULL;
        pl_edge_set_arrays_free(es);
        TOV_CHECK(false, "((unsigned int)(edge_set->f_id) > 1000)", MAT_PLINE_ERR_MEM);
    }
    es->orig_id = (int *)TOV_MALLOC((size_t)n * sizeof(int));
    if (!TOV_PTR_OK(es->orig_id)) {
        es->orig_id = NULL;
        pl_edge_set_arrays_free(es);
        TOV_CHECK(false, "((unsigned int)(edge_set->orig_id) > 1000)", MAT_PLINE_ERR_MEM);
    }
    es->edge = (mat_cont_struc *)TOV_CALLOC(n, sizeof(mat_cont_struc));
    if (!TOV_PTR_OK(es->edge)) {
        es->edge = NULL;
        pl_edge_set_arrays_free(es);
        TOV_CHECK(false, "((unsigned int)(edge_set->edge) > 1000)", MAT_PLINE_ERR_MEM);
    }
    // -1 means no id. f_id keeps it when the caller passes no id array, while orig_id is
    // overwritten for each edge as it is built.
    for (int i = 0; i < n; i++)
        es->f_id[i] = es->orig_id[i] = -1;
    return 0;
}

/* The record of one shape: a SEG, or a CURVE re-centred and flattened to
 * a SEG when it bulges at most one unit from its chord. */
static int pl_shape_edge(const shape *s, mat_cont_struc *rec)
{
    memset(rec, 0, sizeof *rec);
    switch (s->type) {
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_LINE: {
        const mat_seg *sg = s->type == MAT_SHAPE_SEG ? &s->s.seg : &s->s.line.seg;
        MAT_REC_SET_TYPE(rec, MAT_CONT_TYPE_SEG);
        rec->e.seg = *sg;
        return 0;
    }
    case MAT_SHAPE_CURVE:
    case MAT_SHAPE_ARC: {
        const mat_curve *c = &s->s.curve; /* an ARC starts with the curve fields */
        MAT_REC_SET_TYPE(rec, MAT_CONT_TYPE_CURVE);
        rec->e.curve.ps = c->ps;
        rec->e.curve.pe = c->pe;
        rec->e.curve.pc = c->pc;
        rec->e.curve.flags = c->flags;
        // The centre is corrected in double precision from both end points and only then rounded
        // back to integers. The end points in the record stay exactly as given, so joints with
        // neighbouring edges are not disturbed.
        dcurve dc;
        dc.ps.x = c->ps.x;
        dc.ps.y = c->ps.y;
        dc.pe.x = c->pe.x;
        dc.pe.y = c->pe.y;
        dc.pc.x = c->pc.x;
        dc.pc.y = c->pc.y;
        dc.flags = c->flags;
        double r;
        TOV_TRY(mat__trans_dcurve_round(&dc, &r));
        rec->e.curve.pc.x = mat_round(dc.pc.x);
        rec->e.curve.pc.y = mat_round(dc.pc.y);
        mat_curve cc = rec->e.curve;
        double w, ang, sweep;
        TOV_TRY(mat__trans_curve_representation(0, &cc, &w, &ang, &sweep));
        const double a = fabs(sweep);
        // The bulge is (1 - cos(a/2)) times half of w, and sweeps of 45 degrees or more are never
        // flattened. With a = 0.2 and w = 400 it is 0.00500 * 200 = 0.999, so the arc becomes a
        // segment; with w = 402 it is 1.004 and the arc stays.
        if (a < 0.785398163397448 && (1.0 - cos(a / 2.0)) * w * 0.5 <= 1.0) {
            // The ends are copied out first because the memset clears the record that holds them.
            const point ps = rec->e.curve.ps, pe = rec->e.curve.pe;
            memset(rec, 0, sizeof *rec);
            MAT_REC_SET_TYPE(rec, MAT_CONT_TYPE_SEG);
            rec->e.seg.ps = ps;
            rec->e.seg.pe = pe;
        }
        return 0;
    }
    default:
        TOV_CHECK(false, "1!=1", PL_ERR);
    }
}

// Turns each shape into a record at the same position, so orig_id[i] == i for every edge of a
// built set; pl_release and the quick path of pl_position_of lean on that. On an error or a stop
// the set is left freed and zeroed.
int mat_pline_edge_set_build(edge_set *edge_set, const shape *s_arr, const int *s_arr_f_ind, int n_in_set, int steps,
                             const char *frame, ind_list *dupl_p)
{
    TOV_CHECK_PTR(s_arr, PL_ERR);
    TOV_CHECK_PTR(edge_set, PL_ERR);
    if (dupl_p != NULL)
        dupl_p->num = 0;
    // Needed before the early return and before the allocation: an empty set must be valid to
    // free, and the allocator's failure path reads the pointers.
    memset(edge_set, 0, sizeof *edge_set);
    if (n_in_set <= 0)
        return 0;
    TOV_TRY(mat_pline_edge_set_alloc(edge_set, n_in_set));
    ind_list zero;
    memset(&zero, 0, sizeof zero);
    int st = tov__sort_ind_list_construct(&zero, 100, 100);
    if (st != 0) {
        pl_edge_set_arrays_free(edge_set);
        return TOV_TRACED(st);
    }
    // Number of edges between two progress steps: 100 edges in 20 steps gives 5. Fewer edges than
    // steps gives 0, which turns off both progress and the stop test in this loop; steps below 1
    // reports on every edge.
    const int per = steps < 1 ? 1 : n_in_set / steps;
    int counter = 0;
    for (int i = 0; i < n_in_set; i++) {
        if (per > 0 && ++counter >= per && TOV_PTR_OK(frame)) {
            counter = 0;
            unsigned char stop = 0;
            tov__com_progress_step_open(frame, 1, 1, __FILE__, __LINE__, &stop);
            if (stop) {
                tov__sort_ind_list_destruct(&zero);
                pl_edge_set_arrays_free(edge_set);
                return MAT_PLINE_ERR_STOP;
            }
        }
        mat_cont_struc rec;
        st = pl_shape_edge(&s_arr[i], &rec);
        if (st == 0) {
            edge_set->edge[i] = rec;
            if (s_arr_f_ind != NULL)
                edge_set->f_id[i] = s_arr_f_ind[i];
            edge_set->orig_id[i] = i;
            // A segment without length has no direction to chain by, so it is marked used from the
            // start and its position is listed. A curve with coinciding ends is left unused, since
            // it can be a full circle.
            if (MAT_REC_TYPE(&rec) == MAT_CONT_TYPE_SEG && pl_coincide(pl_cps(&rec), pl_cpe(&rec))) {
                edge_set->used[i] = 1;
                st = tov__sort_ind_list_add(&zero, i);
            }
        }
        if (st != 0) {
            tov__sort_ind_list_destruct(&zero);
            pl_edge_set_arrays_free(edge_set);
            return TOV_TRACED(st);
        }
    }
    // Set only after every record is in place, so a set with a non-zero num is fully built.
    edge_set->num = n_in_set;
    // The struct copy hands the list's storage to the caller, who must destruct it. Only when
    // nobody wants the list is it destroyed here.
    if (dupl_p != NULL)
        *dupl_p = zero;
    else
        tov__sort_ind_list_destruct(&zero);
    return 0;
}

// Also accepts a zeroed set that was never built, which the guard in the driver depends on. The
// arrays are released even when deleting the index fails; that status is returned afterwards.
int mat_pline_edge_set_free(edge_set *edge_set)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    int st = 0;
    if (edge_set->num > 0 || edge_set->used || edge_set->edge)
        st = mat_pline_edge_set_index_free(&edge_set->index);
    pl_edge_set_arrays_free(edge_set);
    return TOV_TRACED(st);
}

int mat_pline_edge_set_index_free(pline_end_index *index)
{
    TOV_CHECK_PTR(index, PL_ERR);
    if (index->num > 0)
        TOV_CHECK(TOV_PTR_OK(index->elm), "((unsigned int)(index->elm) > 1000)", PL_ERR);
    TOV_FREE_SOME(index->elm);
    int st = 0;
    // An ind_id of 0 means no 2D index was created, as when all edges were used at build time.
    if (index->ind_id > 0)
        st = tov__2d_delete(index->ind_id);
    memset(index, 0, sizeof *index);
    return TOV_TRACED(st);
}

// Enters both ends of every unused edge into elm and into a 2D index whose hits are positions in
// elm, not edge numbers. It is a snapshot: edges used later keep their entries, so whoever queries
// it must still look at the used flags.
int mat_pline_edge_set_index(const mat_cont_struc *edge, const unsigned char *used, int num_edges, int tol,
                             pline_end_index *index)
{
    TOV_CHECK(num_edges >= 0, "num_edges >= 0", PL_ERR);
    TOV_CHECK_PTR(used, PL_ERR);
    TOV_CHECK(TOV_PTR_OK(edge), "((unsigned int)(s_arr) > 1000)", PL_ERR);
    TOV_CHECK_PTR(index, PL_ERR);
    memset(index, 0, sizeof *index);
    int u = 0;
    for (int k = 0; k < num_edges; k++)
        u += !used[k];
    if (u == 0)
        return 0;
    const long long n2 = 2LL * u;
    // The quanta below add up to 200 to the entry count in int, so the sum is checked in 64 bits
    // before anything is narrowed.
    TOV_CHECK(n2 + 200 <= INT_MAX, "j < index->num", MAT_PLINE_ERR_MEM);
    index->elm = (pline_end_elm *)TOV_CALLOC((size_t)n2, sizeof(pline_end_elm));
    if (!TOV_PTR_OK(index->elm)) {
        index->elm = NULL;
        TOV_CHECK(false, "((unsigned int)(index->elm) > 1000)", MAT_PLINE_ERR_MEM);
    }
    index->num = (int)n2;
    index->tolerance = tol;
    const int quanta[4] = {(int)n2 + 200, (int)n2 + 200, (int)n2 + 100, (int)n2 + 100};
    int id = 0;
    int st = tov__2d_create(NULL, 0, quanta, &id);
    if (st != 0) {
        TOV_FREE(index->elm);
        memset(index, 0, sizeof *index);
        return TOV_TRACED(st);
    }
    index->ind_id = id;
    // Each end is entered with a box of at least 1, even for a zero tolerance.
    const int box = tol > 0 ? tol : 1;
    int j = 0;
    for (int k = 0; st == 0 && k < num_edges; k++) {
        if (used[k])
            continue;
        if (!(j + 1 < index->num)) {
            tov__log_assert("j+1 < index->num", __FILE__, __LINE__);
            st = PL_ERR;
            break;
        }
        // The ends are read through e.seg for curves too, which holds only as long as both record
        // kinds begin with the same two points. Entries 2m and 2m + 1 are the start and end of the
        // m-th unused edge.
        index->elm[j] = {k, 1, edge[k].e.seg.ps.x, edge[k].e.seg.ps.y};
        index->elm[j + 1] = {k, 0, edge[k].e.seg.pe.x, edge[k].e.seg.pe.y};
        st = mat_pline_index_add_point(&edge[k].e.seg.ps, box, id, j);
        if (st == 0)
            st = mat_pline_index_add_point(&edge[k].e.seg.pe, box, id, j + 1);
        j += 2;
    }
    // Sorting comes once, after the last point is added and before the first query.
    if (st == 0)
        st = tov__2d_sort(id, 1);
    if (st != 0) {
        tov__2d_delete(id);
        TOV_FREE(index->elm);
        memset(index, 0, sizeof *index);
        return TOV_TRACED(st);
    }
    return 0;
}

// Searches upwards from *id_p, that position included, and writes back the first edge that can
// start a chain, or -1 when there is none.
int mat_pline_next_seed(const edge_set *edge_set, int *id_p)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK_PTR(id_p, PL_ERR);
    const int i0 = *id_p;
    *id_p = -1;
    // The starting position must lie inside the set. Passing the last seed plus one is an error
    // once it reaches num, so callers have to test for the end themselves. *id_p is already -1
    // when this fails.
    TOV_CHECK(i0 >= 0 && i0 < edge_set->num, "seed >= 0 && seed < edge_set->num", PL_ERR);
    for (int i = i0; i < edge_set->num; i++) {
        const mat_cont_struc *e = &edge_set->edge[i];
        if (edge_set->used[i])
            continue;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG && pl_coincide(pl_cps(e), pl_cpe(e)))
            continue;
        *id_p = i;
        return 0;
    }
    return 0;
}

// Tests a square, borders included, not a circle: with r = 3 an offset of (3, 3) is inside
// although its distance is about 4.2. The differences are taken in 64 bits because two int
// coordinates can be further apart than an int can hold.
static bool pl_within_box(const point *a, const point *b, int r)
{
    const long long dx = (long long)a->x - b->x, dy = (long long)a->y - b->y;
    return dx >= -r && dx <= r && dy >= -r && dy <= r;
}

/* The index's box query of a point widened by r, hits ascending. */
int mat_pline_index_query(const pline_end_index *index, const point *pt, long long r, ind_list *list)
{
    // The index works in cells of 65536 units, and 64-bit sums keep x - r and x + r from
    // overflowing. For x = 65540 and r = 10 the range 65530 to 65550 covers cells 0 and 1. Hits
    // can thus lie well outside r and need an exact test afterwards.
    const long long x = pt->x, y = pt->y;
    return tov__2d_find(index->ind_id, tov_2d_cell_clamp((x - r) >> 16), tov_2d_cell_clamp((y - r) >> 16),
                        tov_2d_cell_clamp((x + r) >> 16), tov_2d_cell_clamp((y + r) >> 16), 1, list);
}

// Fills list with positions in index.elm, which callers map to edges through elm[v].id. It does
// not test the used flags. An index that was never filled gives an empty list, not an error.
int mat_pline_candidates_at(int radius, const edge_set *edge_set, const point *pt, ind_list *list)
{
    TOV_CHECK_PTR(pt, PL_ERR);
    TOV_CHECK(TOV_PTR_OK(list), "((unsigned int)(ind_list) > 1000)", PL_ERR);
    TOV_CHECK(TOV_PTR_OK(edge_set), "((unsigned int)(index) > 1000)", PL_ERR);
    const pline_end_index *index = &edge_set->index;
    TOV_CHECK(index->ind_id >= 0, "index->ind_id>=0", PL_ERR);
    TOV_TRY(tov__sort_ind_list_clear(list));
    if (index->ind_id == 0)
        return 0;
    TOV_TRY(mat_pline_index_query(index, pt, radius, list));
    int keep = 0;
    for (int i = 0; i < list->num; i++) {
        const int v = list->ind[i];
        TOV_CHECK(v >= 0 && v < index->num, "_v >= 0 && _v < (edge_set)->index.num", PL_ERR);
        const int k = index->elm[v].id;
        TOV_CHECK(k >= 0 && k < edge_set->num, "_id_i >= 0 && _id_i < (edge_set)->num", PL_ERR);
        const mat_cont_struc *e = &edge_set->edge[k];
        // The edge passes when either of its ends is near, not necessarily the end that this entry
        // stands for, so one edge can appear twice in the list. The records are consulted rather
        // than the coordinates in elm, which date from when the index was built. Compacting in
        // place is possible because keep never passes i, and it preserves the ascending order.
        if (pl_within_box(pl_cps(e), pt, radius) || pl_within_box(pl_cpe(e), pt, radius))
            list->ind[keep++] = v;
    }
    list->num = keep;
    return 0;
}

/* ======================================================================
 * Doubled edges
 * ====================================================================== */

static int pl_end_point_compare(const void *a, const void *b)
{
    const pline_end_elm *p = (const pline_end_elm *)a, *q = (const pline_end_elm *)b;
    // Values are compared rather than subtracted, as the difference of two coordinates may
    // overflow.
    if (p->x != q->x)
        return p->x < q->x ? -1 : 1;
    if (p->y != q->y)
        return p->y < q->y ? -1 : 1;
    // Among ends at the same coordinates the lower edge position comes first.
    // mat_pline_mark_doubles lets the earlier entry survive, so this decides which copy is kept.
    if (p->id != q->id)
        return p->id < q->id ? -1 : 1;
    return (int)q->start - (int)p->start; /* the start first */
}

int mat_pline_sort_end_points(pline_end_elm *eps, int count)
{
    TOV_CHECK_PTR(eps, PL_ERR);
    if (count >= 2)
        qsort(eps, (size_t)count, sizeof *eps, pl_end_point_compare);
    return 0;
}

/* Whether edge b doubles edge a, b met at a's end `a_start`/b's end
 * `b_start` and their other ends coinciding. */
static bool pl_is_double(const mat_cont_struc *a, int a_start, const mat_cont_struc *b, int b_start)
{
    const point *a_other = a_start ? pl_cpe(a) : pl_cps(a);
    const point *b_other = b_start ? pl_cpe(b) : pl_cps(b);
    if (!pl_coincide(a_other, b_other) || MAT_REC_TYPE(a) != MAT_REC_TYPE(b))
        return false;
    if (MAT_REC_TYPE(a) == MAT_CONT_TYPE_SEG)
        return true;
    // Same ends but another centre means a different arc, for example one with a flatter bulge.
    if (!pl_coincide(&a->e.curve.pc, &b->e.curve.pc))
        return false;
    // Two arcs from P to Q and from Q to P, both clockwise about one centre, are the two halves of
    // a circle and not doubles. If the second runs counter-clockwise, it covers the first again.
    const bool same_sense = MAT_CURVE_GET_CW(a->e.curve.flags) == MAT_CURVE_GET_CW(b->e.curve.flags);
    /* crosswise: the same arc run backwards; in order: the same arc again */
    return a_start == b_start ? same_sense : !same_sense;
}

// Sorts both ends of all edges so that edges meeting at a point become neighbours, then compares
// each unused edge with those that follow it in the same run. Only list is written conditionally:
// with flag set it must be a constructed list, and the positions are appended to what it already
// holds.
int mat_pline_mark_doubles(edge_set *edge_set, int flag, ind_list *list)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    if (edge_set->num < 2)
        return 0;
    TOV_CHECK_PTR(edge_set->used, PL_ERR);
    TOV_CHECK_PTR(edge_set->edge, PL_ERR);
    const int n = edge_set->num;
    pline_end_elm *eps = (pline_end_elm *)TOV_MALLOC((size_t)n * 2 * sizeof(pline_end_elm));
    TOV_CHECK(TOV_PTR_OK(eps), "((unsigned int)(_new_buf) > 1000)", MAT_PLINE_ERR_MEM);
    for (int i = 0; i < n; i++) {
        eps[2 * i] = {i, 1, edge_set->edge[i].e.seg.ps.x, edge_set->edge[i].e.seg.ps.y};
        eps[2 * i + 1] = {i, 0, edge_set->edge[i].e.seg.pe.x, edge_set->edge[i].e.seg.pe.y};
    }
    int st = mat_pline_sort_end_points(eps, 2 * n);
    for (int i = 0; st == 0 && i < 2 * n - 1; i++) {
        const pline_end_elm *a = &eps[i];
        if (!(a->id >= 0 && a->id < n)) {
            tov__log_assert("eps[i].id >= 0 && eps[i].id < edge_set->num", __FILE__, __LINE__);
            st = PL_ERR;
            break;
        }
        // Edges already in a chain are skipped on both sides, so neither they nor copies of them
        // are marked here.
        if (edge_set->used[a->id])
            continue;
        const point pa = {a->x, a->y};
        for (int j = i + 1; st == 0 && j < 2 * n; j++) {
            const pline_end_elm *b = &eps[j];
            const point pb = {b->x, b->y};
            // The sort places coinciding ends together, so the first one that differs ends the
            // run. This keeps the pass far below comparing all pairs.
            if (!pl_coincide(&pa, &pb))
                break;
            if (!(b->id >= 0 && b->id < n)) {
                tov__log_assert("eps[j].id>=0 && eps[j].id < edge_set->num", __FILE__, __LINE__);
                st = PL_ERR;
                break;
            }
            if (edge_set->used[b->id])
                continue;
            // The other end of the same edge turns up here when the edge is closed, such as a full
            // circle. Meeting the same end twice would mean the table is corrupt.
            if (b->id == a->id) {
                if (a->start == b->start) {
                    tov__log_assert("eps[i].start != eps[j].start", __FILE__, __LINE__);
                    st = PL_ERR;
                }
                continue;
            }
            if (!pl_is_double(&edge_set->edge[a->id], a->start, &edge_set->edge[b->id], b->start))
                continue;
            // used takes the copy out of the pool for later passes, while overlapped records that
            // it is a double and not part of a chain.
            edge_set->used[b->id] = 1;
            edge_set->overlapped[b->id] = 1;
            if (flag)
                st = TOV_TRACED(tov__sort_ind_list_add(list, b->id));
        }
    }
    TOV_FREE(eps);
    return st;
}

/* ======================================================================
 * Exact pass in input order
 * ====================================================================== */

int mat_pline_goes_back(const mat_cont_struc *edge1, const mat_cont_struc *edge2, int *go_back_flag_p)
{
    // Tells whether edge2 would run back along edge1. It expects the pair already turned so that
    // edge1 ends where edge2 starts. Edges of different kinds, and curves turning the same way,
    // never count as going back.
    TOV_CHECK_PTR(edge1, PL_ERR);
    TOV_CHECK_PTR(edge2, PL_ERR);
    TOV_CHECK_PTR(go_back_flag_p, PL_ERR);
    *go_back_flag_p = 0;
    if (MAT_REC_TYPE(edge1) != MAT_REC_TYPE(edge2))
        return 0;
    if (MAT_REC_TYPE(edge1) == MAT_CONT_TYPE_CURVE &&
        MAT_CURVE_GET_CW(edge1->e.curve.flags) == MAT_CURVE_GET_CW(edge2->e.curve.flags))
        return 0;
    // A closed edge2 leads nowhere, so it is reported as going back, which keeps the exact pass
    // from appending it.
    if (pl_coincide(pl_cps(edge2), pl_cpe(edge2))) {
        *go_back_flag_p = 1;
        return 0;
    }
    double l1, l2;
    TOV_TRY(mat_pline_edge_length(edge1, &l1));
    TOV_TRY(mat_pline_edge_length(edge2, &l2));
    // On very short edges rounding to integer coordinates dominates the direction, so the test
    // below would say little. They are let through as not going back.
    if (l1 < PL_SHORT_EDGE || l2 < PL_SHORT_EDGE)
        return 0;
    // The flag needs nearly parallel vectors that point opposite ways. For u = (1, 0) and v = (-1,
    // 0.005) the cross product is 0.005 and the dot product -1, so it is set; for v = (1, 0) the
    // dot product is 1 and it stays clear.
    dpt u, v;
    TOV_TRY(mat__vec_norm_to_edge(edge1, 0, &u));
    TOV_TRY(mat__vec_norm_to_edge(edge2, 1, &v));
    *go_back_flag_p = fabs(u.x * v.y - u.y * v.x) < 0.01 && u.x * v.x + u.y * v.y < 0;
    return 0;
}

/* Adds a chain to the set, split at its self-crossings with split_flag.
 * The set takes the pline over in every case. */
int mat_pline_chain_to_set(plines *plines, pline *pl, int split_flag, int tol)
{
    if (split_flag)
        return TOV_TRACED(mat_pline_split_into_set(plines, pl, tol));
    const int st = mat_pline_set_add(pl, plines);
    // A successful add makes the set the owner, so the pline is freed only on failure. Callers
    // must not free it in either case.
    if (st != 0)
        mat_pline_free(pl);
    return TOV_TRACED(st);
}

/* The position in the edge set of the edge with working-sequence id `id`,
 * or -1. */
static int pl_position_of(const edge_set *es, int id)
{
    // In a set straight from mat_pline_edge_set_build the id is the position, and no search is
    // needed.
    if (id >= 0 && id < es->num && es->orig_id[id] == id)
        return id;
    for (int k = 0; k < es->num; k++) /* a set of doubles: rare, and small */
        if (es->orig_id[k] == id)
            return k;
    return -1;
}

// Offers one edge to the chain and keeps the used flags in step with what the chain really holds.
// added_p stays 0 when the edge was not taken, and its flag is then left alone.
int mat_pline_chain_append(pline *pl, edge_set *es, int pos, int *added_p)
{
    const int before = pl->num;
    // Must be read before the append, which may drop the last edge and put the new one in its
    // slot.
    const int last_id = before > 0 ? pl_id_at(pl, before - 1) : -1;
    TOV_TRY(mat_pline_try_append(pl, &es->edge[pos], es->orig_id[pos], added_p));
    if (*added_p)
        es->used[pos] = 1;
    /* the joint squeezed the last edge to a point and the append dropped
     * it: it goes back to the pool instead of being lost */
    if (*added_p && before > 0 && pl->num == before) {
        // An unchanged num after a successful append shows that one edge replaced another. Without
        // clearing the flag, the replaced edge would be in no chain and yet unavailable to later
        // passes.
        const int k = pl_position_of(es, last_id);
        if (k >= 0)
            es->used[k] = 0;
    }
    return 0;
}

// Links edges that follow each other in the input and whose ends coincide, turning them as needed.
// It never looks beyond the next position, so it is linear; edges it cannot link stay unused for
// the index-based passes.
int mat_pline_chain_exact(edge_set *edge_set, int tol, int split_flag, plines *plines)
{
    TOV_CHECK_PTR(edge_set, PL_ERR);
    TOV_CHECK(edge_set->num == 0 || TOV_PTR_OK(edge_set->edge), "((unsigned int)(edge_set->edge) > 1000)", PL_ERR);
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK(edge_set->num >= 0, "edge_set->num >=0", PL_ERR);
    const int n = edge_set->num;
    mat_cont_struc *ed = edge_set->edge;
    int i = 0;
    // A chain starts from a pair, so the last edge is never tried as a start; it can only join a
    // chain that reaches it.
    while (i < n - 1) {
        mat_cont_struc *e = &ed[i], *nx = &ed[i + 1];
        if (edge_set->used[i] || edge_set->used[i + 1] || pl_coincide(pl_cps(e), pl_cpe(e)) ||
            pl_coincide(pl_cps(nx), pl_cpe(nx))) {
            i++;
            continue;
        }
        // If the end of e touches neither end of the next edge, its other end is tried by turning
        // it. When that fails as well, e simply stays turned, which only changes its direction.
        if (!pl_coincide(pl_cpe(e), pl_cps(nx)) && !pl_coincide(pl_cpe(e), pl_cpe(nx))) {
            mat_pline_turn_edge(e);
            if (!pl_coincide(pl_cpe(e), pl_cps(nx)) && !pl_coincide(pl_cpe(e), pl_cpe(nx))) {
                i++;
                continue;
            }
        }
        // Turned so that the next edge starts where e ends, the layout mat_pline_goes_back
        // expects.
        if (pl_coincide(pl_cpe(e), pl_cpe(nx)))
            mat_pline_turn_edge(nx);
        int back;
        TOV_TRY(mat_pline_goes_back(e, nx, &back));
        if (back) {
            i++;
            continue;
        }
        pline pl;
        mat__pline_init(&pl);
        // Position i serves directly as the id, since built sets have orig_id[i] == i. From here
        // on i always moves past this edge, so the outer loop makes progress even if nothing else
        // joins.
        int st = mat_pline_append_edge(&pl, e, i);
        if (st != 0) {
            mat_pline_free(&pl);
            return TOV_TRACED(st);
        }
        edge_set->used[i] = 1;
        i++;
        point end = *pl_cpe(e);
        while (i < n && !edge_set->used[i]) {
            mat_cont_struc *o = &ed[i];
            if (!pl_coincide(pl_cps(o), &end)) {
                if (!pl_coincide(pl_cpe(o), &end))
                    break;
                mat_pline_turn_edge(o);
            }
            // The comparison uses the chain's own last edge, not the array record, because the
            // chain holds its own edges and the last one may have been replaced by an append.
            if (pl.num > 0) {
                st = mat_pline_goes_back(&pl.edge[pl.num - 1], o, &back);
                if (st != 0 || back)
                    break;
            }
            int added = 0;
            st = mat_pline_chain_append(&pl, edge_set, i, &added);
            if (st != 0)
                break;
            // An edge that was not added leaves end where it was and stays unused, and the next
            // input edge is tried against the same point.
            if (added) {
                end = *pl_cpe(o);
                // The chain has returned to its start, so it is finished and a further touching
                // edge must not extend it. i still points at the edge just used; the outer loop
                // steps over it because of its used flag. For a square at positions 0 to 3 the
                // chain ends with i = 3.
                if (pl.num > 1 && pl_coincide(pl_cpe(&pl.edge[pl.num - 1]), pl_cps(&pl.edge[0])))
                    break;
            }
            i++;
        }
        if (st != 0) {
            mat_pline_free(&pl);
            return TOV_TRACED(st);
        }
        // Ownership passes on whatever the result, so there is no free here, unlike the error path
        // above.
        TOV_TRY(mat_pline_chain_to_set(plines, &pl, split_flag, tol));
    }
    return 0;
}

/* ======================================================================
 * Giving edges back
 * ====================================================================== */

static int pl_release(plines *plines, edge_set *es, bool single_only)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(es, PL_ERR);
    for (int p = 0; p < plines->num; p++) {
        pline *pl = &plines->pline[p];
        // Closed chains are finished results and keep their edges. With single_only, open chains
        // of two or more edges are kept as well.
        if (pl->closed || (single_only && pl->num != 1))
            continue;
        for (int k = 0; k < pl->num; k++) {
            const int id = pl_id_at(pl, k);
            // The id is used as a position, so this works only on a set where the two are equal.
            // An id whose edge is not marked used means the flags and the chains have drifted
            // apart.
            TOV_CHECK(id >= 0 && id < es->num, "id>=0 && id<edge_set->num", PL_ERR);
            TOV_CHECK(es->used[id], "edge_set->used[id]", PL_ERR);
            es->used[id] = 0;
        }
        // The emptied pline keeps its slot in the set, so the driver calls mat_pline_set_compact
        // after each release.
        TOV_TRY(mat_pline_free(pl));
    }
    return 0;
}

// Undoes every open chain, which lets the greedy pass join those edges anew instead of being bound
// by input order.
int mat_pline_release_open(plines *plines, edge_set *edge_set) { return pl_release(plines, edge_set, false); }
// Gives back only lone edges, so the closing passes can still attach them while longer open chains
// survive.
int mat_pline_release_single(plines *plines, edge_set *edge_set) { return pl_release(plines, edge_set, true); }

/* ======================================================================
 * Driver
 * ====================================================================== */

#define PL_FRAME "Bring edges into chains ..."

/* Closes the frame on every return. */
struct pl_frame_guard {
    // Becomes true only after the frame has been opened, so a return before that closes nothing.
    bool open = false;
    ~pl_frame_guard()
    {
        if (open)
            tov__com_progress_frame_close(PL_FRAME, __FILE__, __LINE__, NULL);
    }
};

/* The edge set is released on every return. */
struct pl_edge_set_guard {
    edge_set es;
    // Zeroed so that the destructor can run even if the build never got started.
    pl_edge_set_guard() { memset(&es, 0, sizeof es); }
    ~pl_edge_set_guard() { mat_pline_edge_set_free(&es); }
};

/* Advances of the first greedy pass, with the host's stop. */
int mat_pline_chain_edges(plines *plines, shape *s_arr, int *s_arr_f_ind, int n_in_set, int tolerance,
                          int chain_tolerance, int dupl_flag, int split_flag, ind_list *dupl_p, ind_list *changed_p)
{
    TOV_CHECK_PTR(s_arr, PL_ERR);
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_CHECK(n_in_set >= 0, "n_in_set>= 0", PL_ERR);
    // The unsigned cast rejects negative values in the same comparison: -1 becomes 0xffffffff. The
    // upper limit leaves room to double the tolerance within an int.
    TOV_CHECK((unsigned int)tolerance <= 0x3fffffffu, "tolerance>= 0 && tolerance <= 0x7fffffff/2", PL_ERR);
    if (dupl_p != NULL)
        TOV_CHECK_PTR(dupl_p, PL_ERR);
    if (changed_p != NULL)
        TOV_CHECK_PTR(changed_p, PL_ERR);
    if (s_arr_f_ind != NULL)
        TOV_CHECK_PTR(s_arr_f_ind, PL_ERR);
    TOV_TRY(mat_pline_set_init(plines));
    if (n_in_set == 0)
        return 0;
    const int t = chain_tolerance < 0 ? 0 : chain_tolerance;
    // Three working tolerances: t joins edges and may be 0, t0 sizes the index boxes and replaces
    // 0 by the default, and t40 is for the closing passes and never falls below the default. With
    // both inputs 0, t is 0 and the other two equal the default.
    const int t0 = tolerance == 0 ? MAT_PLINE_CLOSE_TOL_DEFAULT : tolerance;
    const int t40 = t > MAT_PLINE_CLOSE_TOL_DEFAULT ? t : MAT_PLINE_CLOSE_TOL_DEFAULT;
    // From here on a non-null dupl_p alone means that doubles are to be reported.
    if (!dupl_flag)
        dupl_p = NULL;

    // Declared before the edge set guard, so on return the edge set is released first and the
    // frame closed last.
    pl_frame_guard frame;
    unsigned char stop = 0;
    tov__com_progress_frame_open(PL_FRAME, 100, __FILE__, __LINE__, &stop);
    frame.open = true;
    // The appends take no tolerance argument of their own, so this has to be set before the first
    // chaining pass.
    mat_pline_set_join_tolerance(t);
    tov__com_progress_step_open(PL_FRAME, 20, 0, __FILE__, __LINE__, &stop);
    if (stop)
        return MAT_PLINE_ERR_STOP;

    pl_edge_set_guard g;
    edge_set *es = &g.es;
    // First stage: build the records, chain by input order, mark doubles, close what closes
    // exactly, then dissolve the rest. Only closed chains survive it, and all other edges go back
    // to the pool.
    TOV_TRY(mat_pline_edge_set_build(es, s_arr, s_arr_f_ind, n_in_set, 20, PL_FRAME, dupl_p));
    TOV_TRY(mat_pline_chain_exact(es, t, split_flag, plines));
    // Runs while the open chains still hold their edges, so only edges left over from the exact
    // pass are compared with each other.
    TOV_TRY(mat_pline_mark_doubles(es, dupl_p != NULL, dupl_p));
    TOV_TRY(mat__pline_close_set(plines, 0, EXACT_COINCIDENCE));
    // Has to follow the closing, which decides which chains count as closed, and precede the
    // index, which takes in unused edges only.
    TOV_TRY(mat_pline_release_open(plines, es));
    TOV_TRY(mat_pline_set_compact(plines));

    unsigned char stretch = 0;
    int found = 0;
    // Stretched joints are opt-in: the setting must both exist and be non-zero.
    TOV_TRY(tov__cfg_get("cut_use_join_stretch", &stretch, &found));
    if (found && stretch)
        TOV_TRY(mat_pline_join_stretches(es, s_arr, dupl_p != NULL, dupl_p, changed_p));

    // Built only now because it is a snapshot of the unused edges; releases or stretches made
    // after it would not show up in it.
    TOV_TRY(mat_pline_edge_set_index(es->edge, es->used, es->num, t0, &es->index));
    tov__com_progress_step_close(PL_FRAME, 0, __FILE__, __LINE__, &stop);
    if (stop)
        return MAT_PLINE_ERR_STOP;

    tov__com_progress_step_open(PL_FRAME, 80, 0, __FILE__, __LINE__, NULL);
    // Zero entries means the first stage used up every edge, and there is nothing to search.
    if (es->index.num > 0) {
        TOV_TRY(mat_pline_chain_greedy(80, es, PL_FRAME, split_flag, t, plines));
        TOV_TRY(mat__pline_close_set(plines, 0, EXACT_COINCIDENCE));
    }
    // Greedy chains of one edge joined nothing, so they are dissolved and get another chance with
    // the wider t40.
    TOV_TRY(mat_pline_release_single(plines, es));
    TOV_TRY(mat_pline_set_compact(plines));
    // Doubles are handled once the ordinary chains stand, and before the final greedy pass.
    TOV_TRY(mat_pline_chain_doubles(es, plines, t40, split_flag));
    TOV_TRY(mat_pline_set_compact(plines));
    // index.num still counts the entries from build time, not the edges left, so this only tells
    // whether an index exists.
    if (es->index.num > 0)
        TOV_TRY(mat_pline_chain_greedy_final(es, split_flag, t40, plines));
    tov__com_progress_step_close(PL_FRAME, 0, __FILE__, __LINE__, &stop);
    if (stop) {
        // A stop at this point discards the finished chains too, so the caller gets no result
        // along with the stop status.
        mat__pline_free_set(plines);
        return MAT_PLINE_ERR_STOP;
    }
    return 0;
}

/* The clean-up: what happens to shape i. */
enum { PL_KEEP, PL_DROP, PL_CIRCLE };

// Reads the ends from the field that matches the type and tells arcs from straight shapes. It
// returns false for any other type and then leaves the outputs unset, so they must not be read.
static bool pl_shape_ends(const shape *s, point *ps, point *pe, bool *arc)
{
    switch (s->type) {
    case MAT_SHAPE_SEG:
        *ps = s->s.seg.ps, *pe = s->s.seg.pe, *arc = false;
        return true;
    case MAT_SHAPE_LINE:
        *ps = s->s.line.seg.ps, *pe = s->s.line.seg.pe, *arc = false;
        return true;
    case MAT_SHAPE_CURVE:
    case MAT_SHAPE_ARC:
        *ps = s->s.curve.ps, *pe = s->s.curve.pe, *arc = true;
        return true;
    default:
        return false;
    }
}

// Sorts out shapes that would upset the input-order pass before chaining: segments without length,
// there-and-back pairs, and full circles, which are moved behind the rest. The caller's arrays are
// not changed; a filtered copy is chained when something has to go.
static int pl_cleanup_run(shape *s_arr, int *s_arr_f_ind, int n_in_set, int tolerance, int dupl_flag,
                          int split_flag, plines *plines, ind_list *dupl_p)
{
    // The zero fill means PL_KEEP, the first enumerator, so only exceptions are written below.
    unsigned char *fate = (unsigned char *)TOV_CALLOC(n_in_set, 1);
    TOV_CHECK(TOV_PTR_OK(fate), "((unsigned int)(tmp_arr) > 1000)", MAT_PLINE_ERR_MEM);
    bool any = false;
    for (int i = 0; i < n_in_set; i++) {
        if (fate[i] == PL_DROP)
            continue;
        point ps, pe;
        bool arc;
        if (!pl_shape_ends(&s_arr[i], &ps, &pe, &arc))
            continue; /* the edge set refuses it */
        // Coinciding ends mean a full circle for an arc, which is real geometry, but a mere point
        // for a segment.
        if (pl_coincide(&ps, &pe)) {
            fate[i] = arc ? PL_CIRCLE : PL_DROP;
            any = true;
            continue;
        }
        point qs, qe;
        bool qarc;
        // Only direct neighbours are checked, and both go: (0,0) to (5,0) followed by (5,0) to
        // (0,0) cancels out. In a run of three such strokes the first two are dropped and the
        // third stays. A repeat in the same direction is left to mat_pline_mark_doubles.
        if (s_arr[i].type == MAT_SHAPE_SEG && i + 1 < n_in_set && s_arr[i + 1].type == MAT_SHAPE_SEG &&
            pl_shape_ends(&s_arr[i + 1], &qs, &qe, &qarc) && pl_coincide(&ps, &qe) && pl_coincide(&pe, &qs)) {
            fate[i] = fate[i + 1] = PL_DROP;
            any = true;
        }
    }
    int st;
    // Nothing to filter is the cheap case: the caller's arrays are used directly, without a copy.
    if (!any) {
        TOV_FREE(fate);
        st = mat_pline_chain_edges(plines, s_arr, s_arr_f_ind, n_in_set, tolerance, tolerance, dupl_flag,
                                   split_flag, dupl_p, NULL);
        return TOV_TRACED(st);
    }
    shape *tmp_arr = (shape *)TOV_MALLOC((size_t)n_in_set * sizeof(shape));
    if (!TOV_PTR_OK(tmp_arr)) {
        TOV_FREE(fate);
        TOV_CHECK(false, "((unsigned int)(tmp_arr) > 1000)", MAT_PLINE_ERR_MEM);
    }
    int *tmp_ind_arr = NULL;
    if (s_arr_f_ind != NULL) {
        tmp_ind_arr = (int *)TOV_MALLOC((size_t)n_in_set * sizeof(int));
        if (!TOV_PTR_OK(tmp_ind_arr)) {
            TOV_FREE(fate);
            TOV_FREE(tmp_arr);
            TOV_CHECK(false, "((unsigned int)(tmp_ind_arr) > 1000)", MAT_PLINE_ERR_MEM);
        }
    }
    int m = 0;
    // Kept shapes go first in input order, circles after them. A circle between two touching
    // segments would break the exact pass, which looks only at the next position: segment, circle,
    // segment becomes segment, segment, circle. The ids move along with their shapes.
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < n_in_set; i++)
            if (fate[i] == (pass == 0 ? PL_KEEP : PL_CIRCLE)) {
                tmp_arr[m] = s_arr[i];
                if (tmp_ind_arr != NULL)
                    tmp_ind_arr[m] = s_arr_f_ind[i];
                m++;
            }
    TOV_FREE(fate);
    if (m == 0)
        st = mat_pline_set_init(plines);
    else
        st = mat_pline_chain_edges(plines, tmp_arr, tmp_ind_arr, m, tolerance, tolerance, dupl_flag, split_flag,
                                   dupl_p, NULL);
    TOV_FREE(tmp_arr);
    TOV_FREE_SOME(tmp_ind_arr);
    return TOV_TRACED(st);
}

// Checks the arguments, runs the clean-up and chaining inside one look-ahead scope, and passes the
// tolerance on for both the index and the joining. The set is initialised before the count is
// tested, so zero or fewer shapes yield a valid empty set even with a null s_arr.
int mat__pline_edges2plines_c(shape *s_arr, int *s_arr_f_ind, int n_in_set, int tolerance, int dupl_flag,
                              int reserved, int split_flag, plines *plines, ind_list *dupl_p)
{
    (void)reserved;
    TOV_CHECK_PTR(plines, PL_ERR);
    TOV_TRY(mat_pline_set_init(plines));
    if (n_in_set <= 0)
        return 0;
    TOV_CHECK_PTR(s_arr, PL_ERR);
    TOV_CHECK((unsigned int)tolerance <= 0x3fffffffu, "tolerance>= 0 && tolerance <= 0x7fffffff/2", PL_ERR);
    if (dupl_p != NULL)
        TOV_CHECK_PTR(dupl_p, PL_ERR);
    if (s_arr_f_ind != NULL)
        TOV_CHECK_PTR(s_arr_f_ind, PL_ERR);
    // The status is kept in st rather than returned at once, so that the counter goes back to rest
    // after a failure as well.
    mat_pline_count_scope(1);
    const int st = pl_cleanup_run(s_arr, s_arr_f_ind, n_in_set, tolerance, dupl_flag, split_flag, plines, dupl_p);
    mat_pline_count_scope(0);
    return TOV_TRACED(st);
}

// Short form without splitting at self-crossings. Doubles are reported exactly when dupl_p is a
// usable pointer; an unusable one is turned into NULL here, so it does not fail the check in the
// full form.
int mat__pline_edges2plines(shape *s_arr, int *s_arr_f_ind, int n_in_set, int tolerance, plines *plines,
                            ind_list *dupl_p)
{
    return mat__pline_edges2plines_c(s_arr, s_arr_f_ind, n_in_set, tolerance, TOV_PTR_OK(dupl_p) ? 1 : 0, 0, 0,
                                     plines, TOV_PTR_OK(dupl_p) ? dupl_p : NULL);
}
