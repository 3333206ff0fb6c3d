/*
 * mat_tsp_uncross.cpp -- drill-path ordering: crossing removal.
 *
 * The route's legs are kept in a 2-D box index; each leg in turn is tested
 * against the legs whose boxes meet its box, and the exchange that removes
 * a crossing (or a touching, T-junctions included) and gains most is made
 * on an interval chain.  Sweeps repeat until one gains nothing, at most
 * 1000.  The route is treated as a path: its closing leg is never touched,
 * and its first hole is kept first (its last hole last as well when the two
 * are neighbours, as with fixed start and end points).
 */
#include <stdlib.h>
#include <string.h>

#include "mat/plan/mat_tsp_int.h"
#include "mat/query/mat_int.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

/* Scratch of the crossing removal, kept for the life of the thread. */
struct tsp_uncross_scratch {
    ip cross;         /* intersection points of one leg test */
    ind_list hits;    /* legs found in the index */
    int *hit_pos;     /* per hit: the position of the leg's first point */
    int hit_pos_cap;
    chain work;
    // Set last in tsp_uncross_ready(), once cross, hits and hit_pos all exist. The destructor
    // reads it to decide whether the two lists need destructing, while hit_pos and work are freed
    // on their own terms.
    int ready;
    tsp_uncross_scratch() : hit_pos(NULL), hit_pos_cap(0), ready(0)
    {
        memset(&cross, 0, sizeof cross);
        memset(&hits, 0, sizeof hits);
        memset(&work, 0, sizeof work);
    }
    ~tsp_uncross_scratch()
    {
        if (ready) {
            mat__int_destruct(&cross);
            tov__sort_ind_list_destruct(&hits);
        }
        if (hit_pos != NULL)
            TOV_FREE(hit_pos);
        mat_tsp_chain_free(&work);
    }
};
static thread_local tsp_uncross_scratch xs;

// Makes the thread's scratch on first use and returns at once afterwards. A step that fails undoes
// the ones before it and leaves ready at 0, so a later call starts again from the beginning.
static int tsp_uncross_ready(void)
{
    if (xs.ready)
        return 0;
    TOV_TRY(mat__int_construct(&xs.cross, 10));
    int st = tov__sort_ind_list_construct(&xs.hits, 100, 100);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        mat__int_destruct(&xs.cross);
        return st;
    }
    xs.hit_pos = (int *)TOV_MALLOC(100 * (long long)sizeof(int));
    if (!TOV_PTR_OK(xs.hit_pos)) {
        mat__int_destruct(&xs.cross);
        tov__sort_ind_list_destruct(&xs.hits);
        tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
        return MAT_TSP_ERR;
    }
    xs.hit_pos_cap = 100;
    xs.ready = 1;
    return 0;
}

// Grows hit_pos to hold at least need entries. The step is twice the present capacity, held
// between 100 and 1000000, unless need asks for more: from 100, a need of 250 gives 300 and a need
// of 1000 gives exactly 1000.
static int tsp_hit_pos_reserve(int need)
{
    if (need <= xs.hit_pos_cap)
        return 0;
    long long grow = 2LL * xs.hit_pos_cap;
    grow = grow > 1000000 ? 1000000 : grow;
    if (grow < need - xs.hit_pos_cap)
        grow = need - xs.hit_pos_cap;
    if (grow < 100)
        grow = 100;
    long long cap = xs.hit_pos_cap + grow;
    // The result goes to a separate variable first, so that a failed reallocation leaves
    // xs.hit_pos pointing at the old buffer with its old capacity.
    void *_new_buf = TOV_REALLOC(xs.hit_pos, cap * (long long)sizeof(int));
    TOV_CHECK_PTR(_new_buf, MAT_TSP_ERR);
    xs.hit_pos = (int *)_new_buf;
    xs.hit_pos_cap = (int)cap;
    return 0;
}

/* ---- the leg index ------------------------------------------------------------ */

static void tsp_leg_box(point a, point b, int box[4])
{
    // The corners are taken by minimum and maximum, so a leg and its reverse give the same box.
    box[0] = tov_2d_cell_lo(a.x < b.x ? a.x : b.x);
    box[1] = tov_2d_cell_lo(a.y < b.y ? a.y : b.y);
    box[2] = tov_2d_cell_hi(a.x > b.x ? a.x : b.x);
    box[3] = tov_2d_cell_hi(a.y > b.y ? a.y : b.y);
}

// Enters one leg under the id index->num, which is also its slot in start and end; that shared
// number is how a hit is turned back into two nodes. Slots of removed legs are not reused, so num
// counts the legs ever added, not those still present.
static int tsp_seg_index_push(seg_index *index, const tsp_points *points, int start_node, int end_node)
{
    if (index->num >= index->capacity) {
        long long grow = 2LL * index->capacity;
        grow = grow < 100 ? 100 : grow > 1000000 ? 1000000 : grow;
        long long cap = (long long)index->capacity + grow;
        void *s = TOV_REALLOC(index->start, cap * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(s), "((unsigned int)(index.start) > 1000)", MAT_TSP_ERR);
        // Stored before end is resized, because the old start block is already gone if the second
        // reallocation fails. The capacity rises only when both arrays have grown.
        index->start = (int *)s;
        void *e = TOV_REALLOC(index->end, cap * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(e), "((unsigned int)(index.end) > 1000)", MAT_TSP_ERR);
        index->end = (int *)e;
        index->capacity = (int)cap;
    }
    int box[4];
    tsp_leg_box(points[start_node].p, points[end_node].p, box);
    // Done before the slot is filled and num is raised, so a failed insertion leaves the number
    // free for the next leg.
    TOV_TRY(tov__2d_update(index->handle, box[0], box[1], box[2], box[3], index->num));
    index->start[index->num] = start_node;
    index->end[index->num] = end_node;
    index->num++;
    return 0;
}

// Releases the arrays and the box index and resets all fields, even when deleting the box index
// fails. A second call then finds null pointers and handle -1 and has nothing left to release.
int mat_tsp_seg_index_free(seg_index *index)
{
    TOV_CHECK_PTR(index, MAT_TSP_ERR);
    if (index->start != NULL)
        TOV_FREE(index->start);
    if (index->end != NULL)
        TOV_FREE(index->end);
    index->start = index->end = NULL;
    int status = 0;
    if (index->handle >= 0)
        status = tov__2d_delete(index->handle);
    index->handle = -1;
    index->num = index->capacity = 0;
    return TOV_TRACED(status);
}

// Fills a new index with the legs of r, where num is the number of points and bounds the node
// numbers. Whatever index held before is overwritten without being freed. On failure all that was
// made is released again.
int mat_tsp_seg_index_build(int num, const rout *r, const tsp_points *points, seg_index *index)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(index, MAT_TSP_ERR);
    TOV_ASSERT(num>=0, MAT_TSP_ERR);
    TOV_ASSERT(r->num <= num, MAT_TSP_ERR);
    memset(index, 0, sizeof *index);
    // Zero would count as a real handle in mat_tsp_seg_index_free(), so "none" has to be written
    // explicitly after the memset.
    index->handle = -1;
    // An exchange adds two entries and reclaims none, so twice the point count leaves at least num
    // spare slots before the arrays must grow. The 1 avoids a request for zero bytes.
    int cap = 2 * num > 0 ? 2 * num : 1;
    index->start = (int *)TOV_MALLOC((long long)cap * (long long)sizeof(int));
    index->end = (int *)TOV_MALLOC((long long)cap * (long long)sizeof(int));
    if (!TOV_PTR_OK(index->start) || !TOV_PTR_OK(index->end)) {
        tov__log_assert(!TOV_PTR_OK(index->start) ? "((unsigned int)(index.start) > 1000)"
                                                  : "((unsigned int)(index.end) > 1000)",
                        __FILE__, __LINE__);
        mat_tsp_seg_index_free(index);
        return MAT_TSP_ERR;
    }
    index->capacity = cap;
    int status = tov__2d_create(NULL, 0, NULL, &index->handle);
    if (status != 0)
        index->handle = -1;
    // The last step wraps round to the first hole: route 5, 2, 7 gives legs 5-2, 2-7 and 7-5. The
    // closing leg is needed here because tsp_restore_ends() may rotate the route and turn it into
    // an ordinary leg.
    for (int e = 0; e < r->num && status == 0; e++) {
        int a = r->rout[e], b = r->rout[e + 1 < r->num ? e + 1 : 0];
        status = (a >= 0 && a < num && b >= 0 && b < num) ? tsp_seg_index_push(index, points, a, b) : MAT_TSP_ERR;
    }
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        mat_tsp_seg_index_free(index);
        return status;
    }
    return 0;
}

// start_id and end_id are positions in base_rout, not node numbers; num bounds the nodes found
// there.
int mat_tsp_seg_index_add(const rout *base_rout, const tsp_points *points, int start_id, seg_index *index, int num,
                          int end_id)
{
    TOV_CHECK_PTR(base_rout, MAT_TSP_ERR);
    TOV_CHECK_PTR(index, MAT_TSP_ERR);
    TOV_ASSERT(start_id>=0 && start_id < base_rout->num, MAT_TSP_ERR);
    TOV_ASSERT(end_id>=0 && end_id < base_rout->num, MAT_TSP_ERR);
    int start_node = base_rout->rout[start_id], end_node = base_rout->rout[end_id];
    TOV_ASSERT(start_node>=0 && start_node < num, MAT_TSP_ERR);
    TOV_ASSERT(end_node>=0 && end_node < num, MAT_TSP_ERR);
    TOV_TRY(tsp_seg_index_push(index, points, start_node, end_node));
    return 0;
}

// Collects the ids of the legs whose boxes meet that of seg. The list handed out is the thread's
// own scratch: the caller must not free it, and the next search refills it. Either output pointer
// may be null.
int mat_tsp_seg_index_find(const mat_seg *seg, seg_index *index, ind_list **hits_p, int *count)
{
    TOV_CHECK_PTR(seg, MAT_TSP_ERR);
    TOV_CHECK_PTR(index, MAT_TSP_ERR);
    TOV_TRY(tsp_uncross_ready());
    int box[4];
    tsp_leg_box(seg->ps, seg->pe, box);
    TOV_TRY(tov__2d_find(index->handle, box[0], box[1], box[2], box[3], 1, &xs.hits));
    for (int i = 0; i < xs.hits.num; i++) {
        int node = xs.hits.ind[i];
        // Callers use the ids directly as subscripts of start and end.
        TOV_ASSERT(node>=0 && node < index->num, MAT_TSP_ERR);
    }
    if (hits_p != NULL)
        *hits_p = &xs.hits;
    if (count != NULL)
        *count = xs.hits.num;
    return 0;
}

/* ---- one exchange ---------------------------------------------------------------- */

static int tsp_legs_meet(const tsp_points *points, const rout *R, int s, const mat_seg *s1, int *meet)
{
    mat_seg s2 = {points[R->rout[s]].p, points[R->rout[s + 1]].p};
    TOV_TRY(mat__int_seg2seg(s1, &s2, &xs.cross, 0));
    *meet = xs.cross.num > 0;
    return 0;
}

// Tries leg a, from P to Q, against the legs near it and makes at most one exchange, the one that
// gains most. It relies on points[].index giving each hole's present position in R. gain_p
// receives a positive value only when R was changed; otherwise it gets -1 or the best gain found,
// which is then zero or less.
int mat_tsp_uncross_at(rout *R, tsp_points *points, int a, int n, seg_index *index, rout *help_rout, int *gain_p)
{
    TOV_CHECK_PTR(R, MAT_TSP_ERR);
    TOV_CHECK_PTR(gain_p, MAT_TSP_ERR);
    TOV_ASSERT(a >= 0 && a + 1 < R->num, MAT_TSP_ERR);
    *gain_p = -1;
    const int P = R->rout[a], Q = R->rout[a + 1];
    const mat_seg s1 = {points[P].p, points[Q].p};
    const double pq = mat_tsp_dist(s1.ps, s1.pe);

    ind_list *hits;
    int count;
    TOV_TRY(mat_tsp_seg_index_find(&s1, index, &hits, &count));
    TOV_TRY(tsp_hit_pos_reserve(count));
    int s1_2did = -1, best_s2_2did = -1, best_s = -1;
    long long best_gain = 0;
    int have = 0;
    for (int i = 0; i < count; i++) {
        const int h = hits->ind[i];
        const int u = index->start[h], v = index->end[h];
        // Finds the index entry of leg a itself, in either direction, since it must be removed if
        // an exchange is made.
        if ((u == P && v == Q) || (u == Q && v == P))
            s1_2did = h;
        /* The leg as it lies on the route now: earlier exchanges may have
         * reversed it.  The closing leg is not a leg of the path. */
        const int pu = points[u].index, pv = points[v].index;
        xs.hit_pos[i] = pu < pv ? pu : pv;
        // In a route of ten holes the closing leg joins positions 9 and 0, which differ by 9, so
        // it drops out here.
        if (pu - pv != 1 && pv - pu != 1)
            continue;
        const int s = xs.hit_pos[i];
        // Leg a itself and its direct neighbours share a hole with it and would count as touching
        // every time.
        if (abs(s - a) <= 1)
            continue;
        int meet;
        TOV_TRY(tsp_legs_meet(points, R, s, &s1, &meet));
        if (!meet)
            continue;
        const point ps = points[R->rout[s]].p, pt = points[R->rout[s + 1]].p;
        // Legs P-Q and S-T would become P-S and Q-T. With lengths 50 and 50 against 30 and 30 the
        // gain is 40. The cast drops the fraction, so a saving of less than one unit counts as 0
        // and causes no exchange.
        long long g = (long long)(pq + mat_tsp_dist(ps, pt) - mat_tsp_dist(s1.ps, ps) - mat_tsp_dist(s1.pe, pt));
        if (!have || g > best_gain) {
            have = 1;
            best_gain = g;
            best_s = s;
            best_s2_2did = h;
        }
    }
    if (s1_2did < 0 || !have) {
        *gain_p = -1;
        return 0;
    }
    if (best_gain <= 0) {
        *gain_p = (int)(best_gain < -2147483647 ? -2147483647 : best_gain);
        return 0;
    }

    chain *ch = &xs.work;
    TOV_TRY(mat_tsp_chain_init(ch, R));
    int ok, other;
    // Cuts the chain behind a and behind best_s, then joins the loose ends crosswise. With a = 2
    // and best_s = 6 in a route of ten, the order 0 1 2 | 3 4 5 6 | 7 8 9 becomes 0 1 2 6 5 4 3 7
    // 8 9, with new legs 2-6 and 3-7.
    TOV_TRY(mat_tsp_chain_split(ch, a, 0, &ok, &other));
    TOV_CHECK(ok && other == a + 1, "ok && (tour_start = start_id +1)", MAT_TSP_ERR);
    TOV_TRY(mat_tsp_chain_split(ch, best_s, 0, &ok, &other));
    TOV_CHECK(ok && other == best_s + 1, "ok && (x_end = best_end)", MAT_TSP_ERR);
    TOV_ASSERT(best_s2_2did >=0 && s1_2did >= 0, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_chain_link(ch, best_s, best_s + 1, a + 1, a, 1));
    TOV_TRY(tov__2d_remove(index->handle, best_s2_2did));
    TOV_TRY(tov__2d_remove(index->handle, s1_2did));
    // Both additions look up their holes by position in the old order, so they must come before
    // mat_tsp_chain_apply() rewrites R.
    TOV_TRY(mat_tsp_seg_index_add(R, points, a, index, n, best_s));
    TOV_TRY(mat_tsp_seg_index_add(R, points, a + 1, index, n, best_s + 1));
    TOV_TRY(mat_tsp_chain_apply(ch, points, n, help_rout, R));
    *gain_p = (int)(best_gain > 2147483647 ? 2147483647 : best_gain);
    return 0;
}

/* ---- sweeps ------------------------------------------------------------------------ */

/* Brings F back to the front (and L to the end when they are neighbours). */
static int tsp_restore_ends(rout *R, tsp_points *points, int n, int F, int L)
{
    const int num = R->num;
    if (R->rout[0] == F && R->rout[num - 1] == L)
        return 0;
    // If F directly precedes L, reversing puts L before F, and rotating F to the front then sends
    // L to the end: 1 F L 2 becomes 2 L F 1, then F 1 2 L. If L already precedes F, the rotation
    // alone is enough. Neither step changes the legs of the closed ring, so the leg index still
    // fits.
    int d = points[F].index, c = points[L].index;
    int neighbours = d - c == 1 || c - d == 1;
    int changed = 0;
    if ((neighbours && d < c) || (!neighbours && d != 0)) {
        TOV_TRY(mat_tsp_rout_reverse(R));
        d = num - 1 - d;
        changed = 1;
    }
    if (d != 0) {
        rout rotated;
        TOV_TRY(mat_tsp_rout_rotate(R, d, &rotated));
        // Copied into R's own buffer, so R keeps its storage and the temporary route can be freed.
        memcpy(R->rout, rotated.rout, (size_t)num * sizeof(int));
        mat_tsp_rout_free(&rotated);
        changed = 1;
    }
    // Reversal and rotation move the holes, and the next leg test reads their positions from
    // points.
    if (changed)
        TOV_TRY(mat_tsp_set_index(points, n, R, 0, num - 1));
    return 0;
}

// Runs through the legs until a whole sweep has no positive gain. After an exchange it goes on
// with the next position instead of retrying the same one; crossings left behind or newly made
// wait for the next sweep.
static int tsp_uncross_sweeps(rout *R, tsp_points *points, int n, seg_index *index, rout *help, int *sweeps_p)
{
    *sweeps_p = 0;
    if (R->num < 2)
        return 0;
    const int F = R->rout[0], L = R->rout[R->num - 1];
    int best = 1;
    for (int sweep = 0; sweep < 1000 && best > 0; sweep++) {
        best = -1;
        for (int a = 0; a < R->num - 1; a++) {
            int g;
            TOV_TRY(mat_tsp_uncross_at(R, points, a, n, index, help, &g));
            // Checked after each leg, not after the sweep, so that every test starts from a route
            // with F in front.
            if (R->rout[0] != F || R->rout[R->num - 1] != L)
                TOV_TRY(tsp_restore_ends(R, points, n, F, L));
            if (g > best)
                best = g;
        }
        (*sweeps_p)++;
    }
    return 0;
}

// Sweep count of the thread's last run that completed its sweeps; an empty route or an earlier
// failure leaves the old value.
thread_local int mat_tsp_uncross_sweeps_done = 0;

// Owns the working routes and the index of one pass, so that every early return releases them.
struct tsp_uncross_work {
    rout work, help;
    seg_index index;
    tsp_uncross_work()
    {
        mat_tsp_rout_init(&work);
        mat_tsp_rout_init(&help);
        memset(&index, 0, sizeof index);
        index.handle = -1;
    }
    ~tsp_uncross_work()
    {
        mat_tsp_rout_free(&work);
        mat_tsp_rout_free(&help);
        mat_tsp_seg_index_free(&index);
    }
};

// Works on a copy and replaces r only at the end, so a failure during the sweeps leaves its hole
// order as it was. The index fields in points are rewritten in any case and may then follow the
// abandoned copy.
int mat_tsp_uncross_pass(int n, tsp_points *points, rout *r)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_ASSERT(n>=0, MAT_TSP_ERR);
    TOV_ASSERT(r->num <= n, MAT_TSP_ERR);
    if (r->num == 0)
        return 0;
    TOV_TRY(tsp_uncross_ready());
    TOV_TRY(mat_tsp_set_index(points, n, r, 0, r->num - 1));
    tsp_uncross_work w;
    TOV_TRY(mat_tsp_seg_index_build(n, r, points, &w.index));
    TOV_TRY(mat_tsp_rout_copy(r, &w.work));
    TOV_TRY(mat_tsp_rout_copy(r, &w.help));
    int sweeps = 0;
    TOV_TRY(tsp_uncross_sweeps(&w.work, points, n, &w.index, &w.help, &sweeps));
    mat_tsp_uncross_sweeps_done = sweeps;
    TOV_TRY(mat_tsp_rout_length(&w.work, points, n));
    TOV_TRY(mat_tsp_rout_free(r));
    *r = w.work;
    // r now holds the buffers of w.work; without this reset the destructor of w would free them
    // under the caller.
    mat_tsp_rout_init(&w.work);
    return 0;
}
