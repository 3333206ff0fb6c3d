/*
 * mat_pline_rel.cpp -- relations between the edges of plines: relation
 * lists, edge indexes over the 2-D box index, the meeting points of two
 * edge records, and the search for meeting edges near the plines' ends.
 */
#include "mat/path/mat_pline.h"

#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/path/mat_pline_int.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"

/* Whole plines are indexed at this tolerance. */
#define PL_ALL_EDGES 0x7fffffff

// The two point buffers must stay separate: mat_pline_edge_hits passes the points of pl_pair_ip as
// the output of mat_pline_edge_intersect, which fills pl_meet_ip while that output is in use.
static thread_local mat_int_scratch pl_pair_ip;  /* the pair search's points */
static thread_local mat_int_scratch pl_meet_ip;  /* inside the edge intersection */
static thread_local tov_scratch_ind_list pl_hits; /* the pair search's hits */
static thread_local tov_scratch_block<int> pl_zones; /* front and back of each pline's end zones */

// The amount to add to a capacity, not the new capacity: twice the present one, held between 100
// and 1000000. From 0 an array thus grows to 100, then 300, then 900.
static long long pl_step(int cap)
{
    long long g = 2LL * cap;
    return g < 100 ? 100 : g > 1000000 ? 1000000 : g;
}

static int pl_grow_array(void **arr, int *cap, int size)
{
    // The new size is worked out in 64 bits, and one above INT_MAX is treated like a failed
    // allocation. The caller's pointer and capacity change only after the check, so they always
    // change together.
    const long long want = (long long)*cap + pl_step(*cap);
    void *_new_buf = want > INT_MAX ? NULL : TOV_REALLOC(*arr, want * size);
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", PL_ERR);
    *arr = _new_buf;
    *cap = (int)want;
    return 0;
}

/* ---- relation lists ---- */

int mat_pline_int_free(pline_int *pint)
{
    TOV_CHECK_PTR(pint, PL_ERR);
    // Only a list with a positive n_alloc has its array freed. The fields are then cleared, so a
    // second call finds nothing to release.
    if (pint->n_alloc > 0 && pint->ip != NULL)
        TOV_FREE(pint->ip);
    pint->ip = NULL;
    pint->num = pint->n_alloc = 0;
    return 0;
}

// With n_alloc at 0 the count must also be 0, and the pointer is not looked at. A zeroed list is
// therefore valid and gets its array on the first add.
static bool pl_int_ok(const pline_int *l)
{
    return l->num >= 0 && l->num <= l->n_alloc && (l->n_alloc <= 0 || TOV_PTR_OK(l->ip));
}

int mat_pline_int_add(pline_int *int_ind, const pline_rel *rel)
{
    TOV_CHECK_PTR(int_ind, PL_ERR);
    TOV_CHECK_PTR(rel, PL_ERR);
    TOV_CHECK(pl_int_ok(int_ind), PL_INT_DOOR_TEXT, PL_ERR);
    // Grows one slot early: at a capacity of 100 this happens when 99 relations are held. Growing
    // may move the array before *rel is read, so rel must not point into this same list.
    if (int_ind->num + 1 >= int_ind->n_alloc)
        TOV_TRY(pl_grow_array((void **)&int_ind->ip, &int_ind->n_alloc, (int)sizeof(pline_rel)));
    int_ind->ip[int_ind->num++] = *rel;
    return 0;
}

// Orders by the first edge's pline and edge number, then by the second's. The fields are compared
// instead of subtracted, so large values cannot overflow. As an example, (0,3,1,0) comes before
// (0,3,1,2).
int mat_pline_rel_compare(const void *a, const void *b)
{
    const pline_rel *r1 = (const pline_rel *)a, *r2 = (const pline_rel *)b;
    const int k1[4] = {r1->ind1.p, r1->ind1.n, r1->ind2.p, r1->ind2.n};
    const int k2[4] = {r2->ind1.p, r2->ind1.n, r2->ind2.p, r2->ind2.n};
    for (int i = 0; i < 4; i++)
        if (k1[i] != k2[i])
            return k1[i] < k2[i] ? -1 : 1;
    return 0;
}

int mat_pline_int_sort(pline_int *pline_int)
{
    TOV_CHECK_PTR(pline_int, PL_ERR);
    TOV_CHECK(pl_int_ok(pline_int), "pline_int->num >= 0 && pline_int->num <= pline_int->n_alloc", PL_ERR);
    if (pline_int->num < 2)
        return 0;
    // One linear pass looks for the first pair out of order, so a list that is already sorted
    // costs no qsort.
    int i = 1;
    while (i < pline_int->num && mat_pline_rel_compare(&pline_int->ip[i - 1], &pline_int->ip[i]) <= 0)
        i++;
    if (i == pline_int->num)
        return 0; /* already in order (as a search gives them) */
    /* a strict order on all four fields: equal relations are the same */
    qsort(pline_int->ip, (size_t)pline_int->num, sizeof(pline_rel), mat_pline_rel_compare);
    return 0;
}

/* ---- edge indexes ---- */

int mat_pline_index_free(p_index *ind)
{
    TOV_CHECK_PTR(ind, PL_ERR);
    if (ind->n_alloc > 0 && ind->ind != NULL)
        TOV_FREE(ind->ind);
    // The id is saved before the struct is wiped. Wiping comes before the delete, so even if the
    // delete fails the caller is left with an empty index and no stale pointer or id.
    const int id = ind->ind_id;
    memset(ind, 0, sizeof *ind);
    if (id > 0)
        TOV_TRY(tov__2d_delete(id));
    return 0;
}

/* A board coordinate in 64 bits to its 16-bit cell. */
static int pl_cell(long long v) { return tov_2d_cell_clamp(v >> 16); }

int mat_pline_index_add_point(const point *p, int tol, int ind_id, int id)
{
    TOV_CHECK_PTR(p, PL_ERR);
    TOV_CHECK(tol > 0, "tol> 0", PL_ERR);
    TOV_ASSERT(id >= 0, PL_ERR);
    TOV_ASSERT(ind_id > 0, PL_ERR);
    // The box reaches tol + 1 to each side of the point. The sum is 64-bit because both tol + 1
    // and a coordinate near the int limits could overflow. At x = 0 with tol 65535, h is 65536 and
    // the cells run from -1 to 1 before clamping.
    const long long h = (long long)tol + 1;
    TOV_TRY(tov__2d_update(ind_id, pl_cell(p->x - h), pl_cell(p->y - h), pl_cell(p->x + h), pl_cell(p->y + h), id));
    return 0;
}

// The entry's position in ind doubles as its id in the 2-D index, which is how a hit is later
// turned back into a pline and edge number. Adding may move ind, so p_ref pointers into it do not
// outlive this call.
int mat_pline_index_add_edge(const mat_cont_struc *edge, int pl_num, int edge_num, p_index *p_index)
{
    TOV_CHECK_PTR(edge, PL_ERR);
    TOV_CHECK_PTR(p_index, PL_ERR);
    TOV_ASSERT(pl_num >= 0 && edge_num >= 0, PL_ERR);
    TOV_CHECK(p_index->num >= 0 && p_index->num <= p_index->n_alloc && (p_index->n_alloc <= 0 || p_index->ind),
              "p_index->num >= 0 && p_index->num <= p_index->n_alloc", PL_ERR);
    limits lim;
    TOV_TRY(mat__trans_edge_limits(edge, &lim));
    if (p_index->num >= p_index->n_alloc)
        TOV_TRY(pl_grow_array((void **)&p_index->ind, &p_index->n_alloc, (int)sizeof(p_ref)));
    p_index->ind[p_index->num].p = pl_num;
    p_index->ind[p_index->num].n = edge_num;
    TOV_TRY(tov__2d_update(p_index->ind_id, tov_2d_cell_lo(lim.x_min), tov_2d_cell_lo(lim.y_min),
                           tov_2d_cell_hi(lim.x_max), tov_2d_cell_hi(lim.y_max), p_index->num));
    // Counted only after the 2-D index has taken the box, so a failed update leaves the new slot
    // outside the valid range.
    p_index->num++;
    return 0;
}

/* The end zones of a pline: edges [0, *front) and [*back, num).  From the
 * start, edges are taken while the point reached lies within tol of the
 * start; from the end likewise, never taking an edge twice. */
static int pl_end_zones(const pline *pl, int tol, int *front, int *back)
{
    // Both edge[0] and edge[num - 1] are read below, so an empty pline cannot be handled.
    TOV_ASSERT(pl->num > 0, PL_ERR);
    const point *s = pl_cps(&pl->edge[0]);
    // The first edge is taken whatever its length. If edges 0, 1 and 2 end at distances 4, 8 and
    // 30 from the start and tol is 10, f stops at 3: edge 2 is included because it begins within
    // reach.
    int f = 1;
    while (f < pl->num && pl_rdist_within(s, pl_cpe(&pl->edge[f - 1]), tol))
        f++;
    const point *e = pl_cpe(&pl->edge[pl->num - 1]);
    int b = pl->num;
    // The back zone may only use edges the front zone left over, which keeps f <= b. When the
    // front took the whole pline, b stays at num and the back zone is empty.
    if (b - 1 >= f) {
        b--;
        while (b - 1 >= f && pl_rdist_within(e, pl_cps(&pl->edge[b]), tol))
            b--;
    }
    *front = f;
    *back = b;
    return 0;
}

// Builds the index in two passes, one to count the zone edges and one to enter them. Closed plines
// are left out unless all is set. An empty set gives a zeroed index with no 2-D index behind it,
// which mat_pline_index_free accepts. On success the caller must free the index.
int mat_pline_edge_index_build(const plines *plines, int tolerance, int all, p_index *p_index_p)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(p_index_p, PL_ERR);
    TOV_ASSERT(tolerance >= 0, PL_ERR);
    memset(p_index_p, 0, sizeof *p_index_p);
    if (plines->num == 0)
        return 0;
    /* the zones found while counting are kept for the entering pass when
     * the work array can hold them (else they are found again) */
    const long long want = 2LL * plines->num;
    // The work array belongs to the thread and is kept between calls. Failing to enlarge it is no
    // error; kept is then false and the second pass measures the zones again.
    if (want > pl_zones.cap && want <= INT_MAX / (long long)sizeof(int)) {
        void *grown = tov__mem_realloc(pl_zones.p, (int)(want * (long long)sizeof(int)), 0, __FILE__, __LINE__);
        if (grown != NULL) {
            pl_zones.p = (int *)grown;
            pl_zones.cap = (int)want;
        }
    }
    const bool kept = pl_zones.cap >= want;
    long long count = 0;
    for (int i = 0; i < plines->num; i++) {
        const pline *pl = &plines->pline[i];
        if (pl->closed && !all)
            continue;
        TOV_CHECK(pl_door_ok(pl), PL_DOOR_TEXT, PL_ERR);
        int f, b;
        TOV_TRY(pl_end_zones(pl, tolerance, &f, &b));
        count += f + (pl->num - b);
        // Slots are numbered by pline, so a skipped pline leaves old values in its pair. The
        // entering pass must use the same skip test, or it would read them.
        if (kept) {
            pl_zones.p[2 * i] = f;
            pl_zones.p[2 * i + 1] = b;
        }
    }
    int id = 0;
    // Returns above this point have nothing to release. From here on the id is stored in the
    // index, so the failure branch at the end can delete it through mat_pline_index_free.
    TOV_TRY(tov__2d_create(NULL, 0, NULL, &id));
    p_index_p->ind_id = id;
    int st = 0;
    if (count > 0)
        st = tov__2d_set_init_quant(id, count > 1000000 ? 1000000 : (int)count);
    /* entered in edge order, pline by pline, so that the relations of a
     * search come out in their sorted order */
    for (int i = 0; st == 0 && i < plines->num; i++) {
        const pline *pl = &plines->pline[i];
        if (pl->closed && !all)
            continue;
        int f = 0, b = 0;
        if (kept) {
            f = pl_zones.p[2 * i];
            b = pl_zones.p[2 * i + 1];
        } else {
            st = pl_end_zones(pl, tolerance, &f, &b);
        }
        // Front zone first, then back zone: since f <= b, the edge numbers rise and no edge is
        // entered twice.
        for (int k = 0; st == 0 && k < f; k++)
            st = mat_pline_index_add_edge(&pl->edge[k], i, k, p_index_p);
        for (int k = b; st == 0 && k < pl->num; k++)
            st = mat_pline_index_add_edge(&pl->edge[k], i, k, p_index_p);
    }
    if (st == 0)
        st = tov__2d_sort(id, 1);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        mat_pline_index_free(p_index_p);
        return st;
    }
    return 0;
}

/* The edge an index entry names, with the range checks of its numbers. */
static int pl_entry_edge(const plines *plines, const p_index *p_index, int ind_id, const p_ref **ref,
                         const mat_cont_struc **edge)
{
    // The id is checked against the index, and then the stored pline and edge numbers against the
    // set, since the set may differ from the one indexed. The returned pointers reach into both
    // and hold only while neither is changed.
    TOV_ASSERT(ind_id >= 0 && ind_id < p_index->num, PL_ERR);
    TOV_CHECK(p_index->ind[ind_id].p >= 0 && p_index->ind[ind_id].p < plines->num,
              "(&(p_index)->ind[ind_id])->p >=0 && (&(p_index)->ind[ind_id])->p < (plines)->num", PL_ERR);
    const pline *_pl = &plines->pline[p_index->ind[ind_id].p];
    TOV_CHECK(p_index->ind[ind_id].n >= 0 && p_index->ind[ind_id].n < _pl->num,
              "(&(p_index)->ind[ind_id])->n >=0 && (&(p_index)->ind[ind_id])->n < _pl->num", PL_ERR);
    *ref = &p_index->ind[ind_id];
    *edge = &_pl->edge[p_index->ind[ind_id].n];
    return 0;
}

/* Two segments whose boxes do not meet have no point in common: the cells
 * of the index are coarse, so most of its hits end here.  (An arc's
 * intersection first re-centres it, which can move it: arcs are always
 * intersected.) */
static bool pl_segs_apart(const mat_cont_struc *a, const mat_cont_struc *b)
{
    if (MAT_REC_TYPE(a) != MAT_CONT_TYPE_SEG || MAT_REC_TYPE(b) != MAT_CONT_TYPE_SEG)
        return false;
    const mat_seg *s = &a->e.seg, *t = &b->e.seg;
    const int ax0 = s->ps.x < s->pe.x ? s->ps.x : s->pe.x, ax1 = s->ps.x < s->pe.x ? s->pe.x : s->ps.x;
    const int bx0 = t->ps.x < t->pe.x ? t->ps.x : t->pe.x, bx1 = t->ps.x < t->pe.x ? t->pe.x : t->ps.x;
    // The test is strict, so touching boxes are not apart: x ranges 0..10 and 10..20 go on to the
    // intersection, while 0..10 and 11..20 are rejected here.
    if (ax1 < bx0 || bx1 < ax0)
        return true;
    const int ay0 = s->ps.y < s->pe.y ? s->ps.y : s->pe.y, ay1 = s->ps.y < s->pe.y ? s->pe.y : s->ps.y;
    const int by0 = t->ps.y < t->pe.y ? t->ps.y : t->pe.y, by1 = t->ps.y < t->pe.y ? t->pe.y : t->ps.y;
    return ay1 < by0 || by1 < ay0;
}

// Asks the 2-D index for candidates and narrows the list in place to the entries that really meet
// the edge. own_entry is the edge's own place in the index; a negative value means it has none,
// which switches off the neighbour rule.
int mat_pline_edge_hits(const mat_cont_struc *edge, int own_entry, const plines *plines, const p_index *p_index,
                        ind_list *list)
{
    TOV_CHECK_PTR(edge, PL_ERR);
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(p_index, PL_ERR);
    TOV_CHECK_PTR(list, PL_ERR);
    TOV_TRY(tov__sort_ind_list_clear(list));
    limits lim;
    TOV_TRY(mat__trans_edge_limits(edge, &lim));
    /* the box narrowed by one unit and taken to cells as entered, which
     * widens it by one again */
    TOV_TRY(tov__2d_find(p_index->ind_id, pl_cell(lim.x_min), pl_cell(lim.y_min), pl_cell(lim.x_max),
                         pl_cell(lim.y_max), 1, list));
    const p_ref *own = NULL;
    if (own_entry >= 0 && own_entry < p_index->num)
        own = &p_index->ind[own_entry];
    ip *pts;
    TOV_TRY(pl_pair_ip.get(4, &pts));
    int kept = 0;
    for (int i = 0; i < list->num; i++) {
        const int ind_id = list->ind[i];
        if (ind_id == own_entry)
            continue;
        const p_ref *ref;
        const mat_cont_struc *other;
        TOV_TRY(pl_entry_edge(plines, p_index, ind_id, &ref, &other));
        // Another entry for the very same edge is kept without intersecting it.
        // mat_pline_find_intersections drops such hits itself.
        if (own != NULL && ref->p == own->p && ref->n == own->n) {
            list->ind[kept++] = ind_id;
            continue;
        }
        if (pl_segs_apart(edge, other))
            continue; /* what the intersection would find: no point */
        pline_meet meet;
        TOV_TRY(mat_pline_edge_intersect(edge, other, pts, &meet));
        if (pts->num == 0)
            continue;
        // Edges 4 and 5 of one pline share a vertex, so a single meeting point is no relation, but
        // two points mean a real overlap or second crossing and are kept. Neighbours are told by
        // edge number alone, so the first and last edge of a longer pline do not count as such.
        if (own != NULL && ref->p == own->p && abs(ref->n - own->n) == 1 && pts->num == 1) {
            /* neighbours meeting at their common vertex only */
            if (!pl_coincide(&pts->pt[0], pl_cps(edge)) && !pl_coincide(&pts->pt[0], pl_cpe(edge)))
                tov__log_assert("pl_coincide(&ip->pt[0], &edge->ps) || pl_coincide(&ip->pt[0], &edge->pe)",
                                __FILE__, __LINE__);
            continue;
        }
        // kept cannot run ahead of i, so writing here does not overwrite a hit still to be read.
        list->ind[kept++] = ind_id;
    }
    list->num = kept;
    return 0;
}

// Searches each indexed edge against the whole index, so a meeting pair can appear in both orders.
// Relations are appended to what the list already holds, and the final sort covers old and new
// together.
int mat_pline_find_intersections(const plines *plines, int tolerance, pline_int *pline_int)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(pline_int, PL_ERR);
    TOV_CHECK(pl_int_ok(pline_int), "pline_int->num >= 0 && pline_int->num <= pline_int->n_alloc", PL_ERR);
    p_index index;
    TOV_TRY(mat_pline_edge_index_build(plines, tolerance, 0, &index));
    if (index.num == 0) {
        TOV_TRY(mat_pline_index_free(&index));
        return 0;
    }
    int st = 0;
    // The hit list is constructed once per thread, recognised by its magic value, and reused by
    // later searches.
    if (pl_hits.magic != TOV_SORT_IND_LIST_MAGIC)
        st = tov__sort_ind_list_construct(&pl_hits, 100, 100);
    for (int i = 0; st == 0 && i < index.num; i++) {
        const p_ref *ref;
        const mat_cont_struc *edge;
        st = pl_entry_edge(plines, &index, i, &ref, &edge);
        if (st == 0)
            st = mat_pline_edge_hits(edge, i, plines, &index, &pl_hits);
        for (int k = 0; st == 0 && k < pl_hits.num; k++) {
            const int int_id = pl_hits.ind[k];
            if (!(int_id >= 0 && int_id < index.num)) {
                tov__log_assert("int_id >= 0 && int_id < p_index.num", __FILE__, __LINE__);
                st = PL_ERR;
                break;
            }
            const p_ref *hit = &index.ind[int_id];
            if (hit->p == ref->p && hit->n == ref->n)
                continue;
            pline_rel rel;
            rel.ind1 = *ref;
            rel.ind2 = *hit;
            st = mat_pline_int_add(pline_int, &rel);
        }
    }
    // The index is released on failure too, but relations added before the error stay in the
    // caller's list, unsorted.
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        mat_pline_index_free(&index);
        return st;
    }
    TOV_TRY(mat_pline_index_free(&index));
    TOV_TRY(mat_pline_int_sort(pline_int));
    return 0;
}

/* ---- meeting points of two edges ---- */

static int pl_put(ip *out, const point *p)
{
    return MAT_INT_ADD_POINT_ST(out, p->x, p->y, (double)p->x, (double)p->y, PL_ERR, PL_ERR);
}

// Writes at most two points to ip. cls is 0 for no meeting, 1 for points without a shared end and
// 2 when an end is shared. second tells whether there is another point: 0 for none, 1 for a
// computed one, 2 when both ends are shared.
int mat_pline_edge_intersect(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *ip, pline_meet *meet)
{
    TOV_CHECK_PTR(edge1, PL_ERR);
    TOV_CHECK_PTR(edge2, PL_ERR);
    TOV_CHECK(pl_is_edge(edge1) && pl_is_edge(edge2),
              "(((((mat_cont_struc *) (edge1))->flags.type) == 3) || ((((mat_cont_struc *) (edge1))->flags.type) "
              "== 4)) && (((((mat_cont_struc *) (edge2))->flags.type) == 3) || ((((mat_cont_struc *) "
              "(edge2))->flags.type) == 4))",
              PL_ERR);
    TOV_CHECK(MAT_INT_IS_VALID(ip) && mat_int_list_ok(ip), MAT_INT_IS_VALID_TEXT, PL_ERR);
    TOV_CHECK_PTR(meet, PL_ERR);
    const point *s1 = pl_cps(edge1), *e1 = pl_cpe(edge1), *s2 = pl_cps(edge2), *e2 = pl_cpe(edge2);
    ip->num = 0;
    const bool start_shared = pl_same(s1, s2) || pl_same(s1, e2);
    const bool end_shared = pl_same(e1, s2) || pl_same(e1, e2);
    // Both ends of edge1 are also ends of edge2, so the answer is known without computing an
    // intersection. This holds for edges running in either direction.
    if (start_shared && end_shared) {
        TOV_TRY(pl_put(ip, s1));
        TOV_TRY(pl_put(ip, e1));
        meet->cls = 2;
        meet->second = 2;
        return 0;
    }
    // The struct keyword is needed because the parameter ip hides the type of the same name.
    struct ip *work;
    TOV_TRY(pl_meet_ip.get(4, &work));
    TOV_TRY(mat__int_edge2edge_round(edge1, edge2, work, 0, 1));
    if (start_shared || end_shared) {
        const point s = start_shared ? *s1 : *e1;
        meet->cls = 2;
        meet->second = 0;
        TOV_TRY(pl_put(ip, &s));
        if (work->num == 1) {
            /* a second point nearer than the reach is the shared end seen
             * twice; the records are left as they are */
            if (!pl_same(&work->pt[0], &s) && pl_rdist(&work->pt[0], &s) >= MAT_PLINE_SHARED_END_REACH) {
                TOV_TRY(pl_put(ip, &work->pt[0]));
                meet->second = 1;
            }
        } else if (work->num == 2) {
            // Of two computed points, the one farther from the shared end is taken, and a point
            // equal to that end is passed over. Distances 3 and 500 select the second point.
            // Starting at -1.0 lets the first candidate win, and equal distances keep the earlier
            // one.
            int far = -1;
            double far_d = -1.0;
            for (int i = 0; i < 2; i++) {
                if (pl_same(&work->pt[i], &s))
                    continue;
                const double d = pl_ddist(&work->pt[i], &s);
                if (d > far_d) {
                    far = i;
                    far_d = d;
                }
            }
            if (far >= 0) {
                TOV_TRY(pl_put(ip, &work->pt[far]));
                meet->second = 1;
            }
        }
        return 0;
    }
    // The computed double coordinates are carried over here, whereas pl_put derives them from the
    // rounded integers.
    const int n = work->num < 2 ? work->num : 2;
    for (int i = 0; i < n; i++)
        TOV_TRY(MAT_INT_ADD_POINT_ST(ip, work->pt[i].x, work->pt[i].y, work->dpt[i].x, work->dpt[i].y, PL_ERR,
                                     PL_ERR));
    meet->cls = work->num > 0 ? 1 : 0;
    meet->second = work->num == 2;
    return 0;
}

/* The sweep from edge1's start to p along edge1 (0 at the start). */
static int pl_sweep_to(const mat_cont_struc *arc, const point *p, double *sweep)
{
    // With equal start and end the curve could mean no sweep or a full turn, so the start is
    // answered directly.
    if (pl_same(p, &arc->e.curve.ps)) {
        *sweep = 0.0;
        return 0;
    }
    // A copy of the arc is cut short at p and measured, so the caller's edge stays unchanged and
    // the sweep is counted from the arc's own start.
    mat_curve c = arc->e.curve;
    c.pe = *p;
    double w, ang;
    TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, sweep));
    return 0;
}

// Note the parameter order: edge2 comes before edge1, and the result is arranged relative to
// edge1. Overlapping segments, and curves with coinciding pc, are reduced to one middle point;
// other pairs of points are put in order.
int mat_pline_edge_intersect_ordered(ip *ip, const mat_cont_struc *edge2, const mat_cont_struc *edge1)
{
    TOV_CHECK_PTR(ip, PL_ERR);
    pline_meet meet;
    TOV_TRY(mat_pline_edge_intersect(edge1, edge2, ip, &meet));
    TOV_ASSERT(ip->num <= 2, PL_ERR);
    if (ip->num < 2)
        return 0;
    const int t1 = MAT_REC_TYPE(edge1), t2 = MAT_REC_TYPE(edge2);
    // Two segments can only have two points in common when they overlap along a line, so the
    // middle of that stretch stands for the whole meeting.
    if (t1 == MAT_CONT_TYPE_SEG && t2 == MAT_CONT_TYPE_SEG) {
        const point m = pl_mid(&ip->pt[0], &ip->pt[1]);
        ip->num = 0;
        TOV_TRY(pl_put(ip, &m));
        return 0;
    }
    if (t1 == MAT_CONT_TYPE_CURVE && t2 == MAT_CONT_TYPE_CURVE && pl_coincide(&edge1->e.curve.pc, &edge2->e.curve.pc)) {
        double w0, w1, ang, sw;
        // Each copy starts at one of the two meeting points, so w0 and w1 give edge1's width as
        // measured from that point. They must agree, or the points do not lie on the same circle.
        mat_curve c0 = edge1->e.curve, c1 = edge1->e.curve;
        c0.ps = ip->pt[0];
        c1.ps = ip->pt[1];
        TOV_TRY(mat__trans_curve_representation(0, &c0, &w0, &ang, &sw));
        TOV_TRY(mat__trans_curve_representation(0, &c1, &w1, &ang, &sw));
        TOV_CHECK(fabs(w1 - w0) < EXACT_COINCIDENCE, "((w1-w0)>0 ? (w1-w0) : -(w1-w0)) < EXACT_COINCIDENCE", PL_ERR);
        double s0, s1;
        TOV_TRY(pl_sweep_to(edge1, &ip->pt[0], &s0));
        TOV_TRY(pl_sweep_to(edge1, &ip->pt[1], &s1));
        mat_curve c = edge1->e.curve;
        double w, a0, sweep;
        // The first call, with 0, reads w and a0 from the arc. The sweep is then replaced by the
        // mean of the two, and the call with 1 rebuilds the arc so that its end is the wanted
        // middle point. Sweeps of 0.4 and 1.0 give 0.7.
        TOV_TRY(mat__trans_curve_representation(0, &c, &w, &a0, &sweep));
        sweep = (s0 + s1) / 2.0;
        TOV_TRY(mat__trans_curve_representation(1, &c, &w, &a0, &sweep));
        ip->num = 0;
        TOV_TRY(pl_put(ip, &c.pe));
        return 0;
    }
    int d0, d1;
    TOV_TRY(mat__vec_pt2start(&ip->pt[0], edge1, &d0));
    TOV_TRY(mat__vec_pt2start(&ip->pt[1], edge1, &d1));
    // The point with the larger mat__vec_pt2start value goes first: 20 and 75 are swapped, equal
    // values stay as they are. The integer and double forms must move together, or they would
    // describe different points.
    if (d1 > d0) {
        const point p = ip->pt[0];
        const dpt dp = ip->dpt[0];
        ip->pt[0] = ip->pt[1];
        ip->dpt[0] = ip->dpt[1];
        ip->pt[1] = p;
        ip->dpt[1] = dp;
    }
    return 0;
}

int mat_pline_edge_length(const mat_cont_struc *edge, double *dist_p)
{
    TOV_CHECK_PTR(edge, PL_ERR);
    TOV_CHECK_PTR(dist_p, PL_ERR);
    TOV_CHECK(pl_is_edge(edge),
              "((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) == 4)",
              PL_ERR);
    if (pl_coincide(pl_cps(edge), pl_cpe(edge))) {
        *dist_p = 0.0;
        return 0;
    }
    // A segment's length carries an extra 0.5: from (0,0) to (30,40) the result is 50.5.
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        *dist_p = pl_ddist(pl_cps(edge), pl_cpe(edge)) + 0.5;
        return 0;
    }
    // Arc length is radius times sweep, with w as the diameter. The sweep is signed, hence the
    // fabs: w = 200 and a sweep of -1.5 give 150.
    mat_curve c = edge->e.curve;
    double w, ang, sweep;
    TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
    *dist_p = w / 2.0 * fabs(sweep);
    return 0;
}
