/*
 * mat_sliver_cand.cpp -- sliver candidates between edges: edges near a
 * polygon or an island, the pair search of two islands, the hole pairs of
 * the neck search and the search of one polygon against itself.
 */
#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/path/mat_sliver_int.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* Cells of a box widened by margin units. */
static void cand_cells(const limits *lim, long long margin, int c[4])
{
    // The 16-bit shift has to match the one used for the boxes entered by
    // mat_sliver_build_diconts, or queries would look in the wrong cells. The margin comes before
    // the shift: 200000 to 260000 with margin 3000 becomes 197000 to 263000, cells 3 to 4.
    c[0] = mat_clamp(((long long)lim->x_min - margin) >> 16);
    c[1] = mat_clamp(((long long)lim->y_min - margin) >> 16);
    c[2] = mat_clamp(((long long)lim->x_max + margin) >> 16);
    c[3] = mat_clamp(((long long)lim->y_max + margin) >> 16);
}

// Touching counts as meeting: spans 0 to 100 and 150 to 200 meet at margin 50 but not at 49. Each
// axis is widened on its own, so boxes set off diagonally may pass although they are farther apart
// than margin.
static int boxes_meet(const limits *a, const limits *b, long long margin)
{
    return (long long)a->x_min - margin <= b->x_max && (long long)a->x_max + margin >= b->x_min &&
           (long long)a->y_min - margin <= b->y_max && (long long)a->y_max + margin >= b->y_min;
}

/* A constructed query list released on every exit. */
struct cand_list {
    ind_list l;
    cand_list() { memset(&l, 0, sizeof l); }
    ~cand_list()
    {
        if (l.magic == TOV_SORT_IND_LIST_MAGIC)
            tov__sort_ind_list_destruct(&l);
    }
    int open() { return tov__sort_ind_list_construct(&l, 10, 10); }
};

/* A growable array of near-edge records. */
struct cand_recs {
    // rec is owned here until hand_over gives it away; the destructor frees whatever is left, also
    // after a failure halfway.
    mat_dist *rec = NULL;
    int num = 0, cap = 0;
    ~cand_recs()
    {
        if (rec)
            TOV_FREE(rec);
    }
    int add(const mat_dist &r, int step)
    {
        if (num == cap) {
            mat_dist *grown = (mat_dist *)TOV_REALLOC(rec, (long long)(cap + step) * (long long)sizeof(mat_dist));
            TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(_new_buf) > 1000)", MAT_SLIVER_ERR_MEM);
            rec = grown;
            cap += step;
        }
        rec[num++] = r;
        return 0;
    }
    void hand_over(mat_dist **recs_p, int *n_p)
    {
        *recs_p = rec;
        *n_p = num;
        // Cleared so that the destructor does not free the block that now belongs to the caller.
        // Without records the caller gets NULL and 0.
        rec = NULL;
        num = cap = 0;
    }
};

static int edge_limits(const dedge *e, limits *lim)
{
    *lim = e->limits;
    return 0;
}

// Finds the closest spot between edge_p and the edges of dipoly_p, at a distance above 0 and up to
// s. near_rec is written only together with *near_p = 1, so callers test the flag before reading
// it.
int mat_sliver_edge_near_poly(const dedge *edge_p, int s, dpoly *dipoly_p, int *near_p, mat_dist *near_rec)
{
    TOV_CHECK_PTR(edge_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(dipoly_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(near_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(near_rec, MAT_SLIVER_ERR);
    *near_p = 0;
    shape edge;
    TOV_TRY(mat__dipoly_edge2shape(edge_p, &edge));
    limits lim;
    edge_limits(edge_p, &lim);
    cand_list hits;
    int n = dipoly_p->nedge;
    if (dipoly_p->index > 0) {
        TOV_TRY(hits.open());
        int c[4];
        cand_cells(&lim, s, c);
        TOV_TRY(tov__2d_find(dipoly_p->index, c[0], c[1], c[2], c[3], 0, &hits.l));
        n = hits.l.num;
    }
    for (int i = 0; i < n; i++) {
        int j = dipoly_p->index > 0 ? hits.l.ind[i] : i;
        TOV_ASSERT(j >= 0 && j < dipoly_p->nedge, MAT_SLIVER_ERR);
        shape other;
        TOV_TRY(mat__dipoly_edge2shape(&dipoly_p->edge[j], &other));
        mat_dist d;
        memset(&d, 0, sizeof d);
        // Preset to s + 1, which the test below rejects, so a record that the call leaves as it is
        // does not count as near.
        d.dist = s + 1;
        TOV_TRY(mat__dist(&edge, &other, &d, DIST_MODE_FULL_BOUND));
        // Distance 0 means that the edges touch, which leaves no gap to report; the strict
        // comparison keeps the first edge on ties.
        if (d.dist > 0 && d.dist <= s && (!*near_p || d.dist < near_rec->dist)) {
            *near_p = 1;
            *near_rec = d;
        }
    }
    return 0;
}

// Takes the nearest result over the polygons in reach. Without an index there is just one polygon,
// at place 0, as mat_sliver_build_diconts indexes from two polygons up.
int mat_sliver_edge_near_dicont(const dedge *edge_p, int s, dicont *dicont_p, int *near_p, mat_dist *near_rec)
{
    TOV_CHECK_PTR(edge_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(dicont_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(near_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(near_rec, MAT_SLIVER_ERR);
    *near_p = 0;
    if (dicont_p->n_dipoly <= 0)
        return 0;
    cand_list hits;
    int n = 1;
    if (dicont_p->index > 0) {
        TOV_TRY(hits.open());
        int c[4];
        cand_cells(&edge_p->limits, s, c);
        TOV_TRY(tov__2d_find(dicont_p->index, c[0], c[1], c[2], c[3], 0, &hits.l));
        n = hits.l.num;
    }
    for (int i = 0; i < n; i++) {
        int j = dicont_p->index > 0 ? hits.l.ind[i] : 0;
        TOV_ASSERT(j < dicont_p->n_dipoly, MAT_SLIVER_ERR);
        int near = 0;
        mat_dist d;
        TOV_TRY(mat_sliver_edge_near_poly(edge_p, s, &dicont_p->dipoly_arr[j], &near, &d));
        if (near && (!*near_p || d.dist < near_rec->dist)) {
            *near_p = 1;
            *near_rec = d;
        }
    }
    return 0;
}

/* The edges of dp that may come within s of box: through its index, or
 * all; *all set when no index was asked. */
static int poly_edges_near_box(dpoly *dp, const limits *box, int s, cand_list *hits, int *all)
{
    *all = dp->index <= 0;
    if (*all)
        return 0;
    if (hits->l.magic != TOV_SORT_IND_LIST_MAGIC)
        TOV_TRY(hits->open());
    int c[4];
    cand_cells(box, s, c);
    TOV_TRY(tov__2d_find(dp->index, c[0], c[1], c[2], c[3], 0, &hits->l));
    return 0;
}

// Collects one record for each edge of neighbor_p found within s of dicont1_p, so the count tells
// how many of the neighbour's edges take part. The array is the caller's to free; on a failure
// there is none.
int mat_sliver_dicont_near_edges(dicont *dicont1_p, dicont *neighbor_p, int s, mat_dist **recs_p, int *n_p)
{
    TOV_CHECK_PTR(dicont1_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(neighbor_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(recs_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(n_p, MAT_SLIVER_ERR);
    *recs_p = NULL;
    *n_p = 0;
    cand_recs recs;
    cand_list polys, edges;
    int npoly = neighbor_p->n_dipoly;
    if (neighbor_p->index > 0) {
        TOV_TRY(polys.open());
        int c[4];
        cand_cells(&dicont1_p->limits, s, c);
        TOV_TRY(tov__2d_find(neighbor_p->index, c[0], c[1], c[2], c[3], 0, &polys.l));
        npoly = polys.l.num;
    }
    for (int p = 0; p < npoly; p++) {
        int j = neighbor_p->index > 0 ? polys.l.ind[p] : p;
        TOV_ASSERT(j < neighbor_p->n_dipoly, MAT_SLIVER_ERR);
        dpoly *dp = &neighbor_p->dipoly_arr[j];
        int all = 0;
        TOV_TRY(poly_edges_near_box(dp, &dicont1_p->limits, s, &edges, &all));
        int n = all ? dp->nedge : edges.l.num;
        for (int e = 0; e < n; e++) {
            int k = all ? e : edges.l.ind[e];
            TOV_CHECK(k >= 0 && k < dp->nedge, "j < neighbor_p->nedge", MAT_SLIVER_ERR);
            // Index hits come from cells 65536 units wide; comparing the true boxes sorts out far
            // edges before the costlier measuring.
            if (!all && !boxes_meet(&dp->edge[k].limits, &dicont1_p->limits, s))
                continue;
            int near = 0;
            mat_dist d;
            TOV_TRY(mat_sliver_edge_near_dicont(&dp->edge[k], s, dicont1_p, &near, &d));
            if (near)
                TOV_TRY(recs.add(d, 10));
        }
    }
    recs.hand_over(recs_p, n_p);
    return 0;
}

// Does the same for two single polygons, with one record per edge of k_p near h_p. At most n
// records can arise, so growing by n makes a single allocation enough.
int mat_sliver_poly_near_edges(dpoly *h_p, dpoly *k_p, int s, mat_dist **recs_p, int *n_p)
{
    TOV_CHECK_PTR(h_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(k_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(recs_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(n_p, MAT_SLIVER_ERR);
    *recs_p = NULL;
    *n_p = 0;
    cand_list edges;
    int all = 0;
    TOV_TRY(poly_edges_near_box(k_p, &h_p->limits, s, &edges, &all));
    int n = all ? k_p->nedge : edges.l.num;
    if (n <= 0)
        return 0;
    cand_recs recs;
    for (int e = 0; e < n; e++) {
        int k = all ? e : edges.l.ind[e];
        TOV_CHECK(k >= 0 && k < k_p->nedge, "j < neighbor_p->nedge", MAT_SLIVER_ERR);
        int near = 0;
        mat_dist d;
        TOV_TRY(mat_sliver_edge_near_poly(&k_p->edge[k], s, h_p, &near, &d));
        if (near)
            TOV_TRY(recs.add(d, n));
    }
    recs.hand_over(recs_p, n_p);
    return 0;
}

// Non-zero makes window_island::make hand out the whole island for each window; the setting holds
// for one thread.
thread_local int mat_sliver_literal_windows = 0;

/* An island contour for the region analysis of one window: the island
 * itself when it has one polygon, else its outline and the holes whose
 * boxes meet the window's box, in record order (the index answers in
 * ascending order).  A hole apart from the
 * window cannot meet it, so the window's part of the island is the same,
 * while the boolean work stays proportional to the window. */
struct window_island {
    // Callers read use, which is either the dicont's contour, only borrowed, or own, which the
    // destructor frees. Copying is deleted because two objects would free the same own.
    mat_cont_struc *own = NULL;
    mat_cont_struc *use = NULL;
    window_island() = default;
    window_island(const window_island &) = delete;
    window_island &operator=(const window_island &) = delete;
    ~window_island()
    {
        if (own)
            mat__cont_free(own);
    }
    // hits has to be open if dc has an index. The contour made for the window before is freed
    // first, so use is good only until the next call.
    int make(dicont *dc, const limits *box, cand_list *hits)
    {
        if (own) {
            mat__cont_free(own);
            own = NULL;
        }
        use = dc->cont;
        if (dc->index <= 0 || mat_sliver_literal_windows)
            return 0;
        int c[4];
        cand_cells(box, 1, c);
        TOV_TRY(tov__2d_find(dc->index, c[0], c[1], c[2], c[3], 1, &hits->l));
        // The hit list is reused for the holes that are kept; n never runs ahead of i, so no
        // unread entry is overwritten.
        int *ind = hits->l.ind;
        int n = 0;
        // Room for the new contour is 2, plus the edges of each polygon and 2 more. An outline of
        // 4 edges with two holes of 8 gives 2 + 6 + 10 + 10 = 28.
        long long nrec = 2 + (long long)dc->dipoly_arr[0].poly->e.poly.nedge + 2;
        for (int i = 0; i < hits->l.num; i++) {
            const int k = ind[i];
            TOV_CHECK(k >= 0 && k < dc->n_dipoly, "j < dicont_p->n_dipoly", MAT_SLIVER_ERR);
            if (k == 0 || !boxes_meet(&dc->dipoly_arr[k].limits, box, 0))
                continue;
            ind[n++] = k;
            nrec += (long long)dc->dipoly_arr[k].poly->e.poly.nedge + 2;
        }
        if (n == dc->n_dipoly - 1)
            return 0; /* every hole meets the window */
        TOV_CHECK(nrec < INT_MAX, "nrec < INT_MAX", MAT_SLIVER_ERR);
        TOV_TRY(mat__cont_create((int)nrec, &own));
        TOV_TRY(mat__cont_add_phys_poly(dc->dipoly_arr[0].poly, &own));
        for (int i = 0; i < n; i++)
            TOV_TRY(mat__cont_add_phys_poly(dc->dipoly_arr[ind[i]].poly, &own));
        use = own;
        return 0;
    }
};

// Measures both ways and goes on with the side that gave more records, since a long edge facing
// several short ones yields one record from its side and several from theirs. With 3 records one
// way and 5 the other, the 5 are used; on equal counts it is the edges of dicont2_p.
int mat_sliver_dicont_pair(dicont *dicont1_p, dicont *dicont2_p, const sliver_param *param_p, sliver_list *slivers_p,
                           sliver_list *report_p)
{
    TOV_CHECK_PTR(dicont1_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(dicont2_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    cand_recs b_near_a, a_near_b;
    // The arrays land in rec and num while cap stays 0, so these lists are for reading only and
    // must not be added to. Their destructors free them on every way out.
    TOV_TRY(mat_sliver_dicont_near_edges(dicont1_p, dicont2_p, param_p->search_dist, &b_near_a.rec, &b_near_a.num));
    TOV_TRY(mat_sliver_dicont_near_edges(dicont2_p, dicont1_p, param_p->search_dist, &a_near_b.rec, &a_near_b.num));
    if (b_near_a.num == 0 && a_near_b.num == 0)
        return 0;
    const cand_recs &use = b_near_a.num >= a_near_b.num ? b_near_a : a_near_b;
    const bool regions = param_p->diff_net_mode != MAT_SLIVER_DIFF_NET_MEASURE &&
                         param_p->mode != MAT_SLIVER_FIND_BOTTLENECKS &&
                         param_p->diff_net_mode != MAT_SLIVER_DIFF_NET_IGNORE;
    cand_list hits;
    if (regions && (dicont1_p->index > 0 || dicont2_p->index > 0))
        TOV_TRY(hits.open());
    window_island w1, w2;
    for (int i = 0; i < use.num; i++) {
        w1.use = dicont1_p->cont;
        w2.use = dicont2_p->cont;
        if (regions) {
            limits box;
            mat_sliver_window_box(&use.rec[i], param_p, &box);
            // Both windows can share hits, because make has finished with it when it returns.
            TOV_TRY(w1.make(dicont1_p, &box, &hits));
            TOV_TRY(w2.make(dicont2_p, &box, &hits));
        }
        TOV_TRY(mat_sliver_pair_record(&use.rec[i], w1.use, w2.use, param_p, slivers_p, report_p));
    }
    return 0;
}

// Looks for copper narrower than search_dist between two polygons of one island; k may be 0, the
// outline.
int mat_sliver_hole_pair(dicont *dicont_p, int h, int k, const sliver_param *param_p, sliver_list *slivers_p,
                         sliver_list *report_p)
{
    TOV_CHECK_PTR(dicont_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    TOV_ASSERT(param_p->mode == MAT_SLIVER_FIND_BOTTLENECKS, MAT_SLIVER_ERR);
    TOV_CHECK(h < dicont_p->n_dipoly, "j < dicont_p->n_dipoly", MAT_SLIVER_ERR);
    TOV_CHECK(k < dicont_p->n_dipoly, "k < dicont_p->n_dipoly", MAT_SLIVER_ERR);
    dpoly *hole = &dicont_p->dipoly_arr[h];
    dpoly *other = &dicont_p->dipoly_arr[k];
    int s = param_p->search_dist;
    cand_recs other_near_h, h_near_other;
    TOV_TRY(mat_sliver_poly_near_edges(hole, other, s, &other_near_h.rec, &other_near_h.num));
    TOV_TRY(mat_sliver_poly_near_edges(other, hole, s, &h_near_other.rec, &h_near_other.num));
    if (other_near_h.num == 0 && h_near_other.num == 0)
        return 0;
    int use_h = h_near_other.num >= other_near_h.num;
    const cand_recs &use = use_h ? h_near_other : other_near_h;
    // The records come from the edges of one polygon measured against the other, and near_poly is
    // the one measured against: edges of hole go with other.
    dpoly *near_poly = use_h ? other : hole;
    // No perimeter data goes along, as the two ends lie on different polygons and no way along one
    // boundary joins them.
    for (int i = 0; i < use.num; i++)
        TOV_TRY(mat_sliver_self_record(&use.rec[i], near_poly->poly, 0, (int)near_poly->total_length, param_p,
                                       slivers_p, report_p, NULL));
    return 0;
}

/* The hole's polygon is swapped for a reversed copy for its own search; the
 * swap is undone on every exit. */
struct hole_swap {
    // Only the poly pointer of dp changes; its edges and index stay as they are.
    dpoly *dp;
    const mat_cont_struc *orig;
    mat_cont_struc *copy = NULL;
    explicit hole_swap(dpoly *d) : dp(d), orig(d->poly) {}
    int apply()
    {
        TOV_TRY(mat__cont_dup_fn(orig, &copy, __FILE__, __LINE__));
        TOV_TRY(mat__poly_change_dir(copy));
        dp->poly = copy;
        return 0;
    }
    ~hole_swap()
    {
        // The pointer goes back before the copy is freed, so dp never points at freed memory.
        dp->poly = orig;
        if (copy)
            mat__cont_free(copy);
    }
};

int mat_sliver_dicont_search(dicont *dicont_p, const sliver_param *param_p, sliver_list *slivers_p,
                             sliver_list *report_p)
{
    TOV_CHECK_PTR(dicont_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    int s = param_p->search_dist;
    if (param_p->mode == MAT_SLIVER_FIND_BOTTLENECKS && dicont_p->index > 0) {
        cand_list hits;
        TOV_TRY(hits.open());
        for (int h = 1; h < dicont_p->n_dipoly; h++) {
            // Removing h first makes each pair of polygons come up once. Entry 0 stays in, so the
            // outline is met as well: with holes 1 and 2, h = 1 can find 0 and 2, h = 2 only 0.
            TOV_TRY(tov__2d_remove(dicont_p->index, h));
            int c[4];
            cand_cells(&dicont_p->dipoly_arr[h].limits, s, c);
            TOV_TRY(tov__2d_find(dicont_p->index, c[0], c[1], c[2], c[3], 0, &hits.l));
            for (int i = 0; i < hits.l.num; i++) {
                int k = hits.l.ind[i];
                TOV_CHECK(k >= 0 && k < dicont_p->n_dipoly, "k < dicont_p->n_dipoly", MAT_SLIVER_ERR);
                TOV_TRY(mat_sliver_hole_pair(dicont_p, h, k, param_p, slivers_p, report_p));
            }
        }
    }
    // The self searches come last, since mat_sliver_self_search takes the edges out of the indexes
    // that the hole pairs above query.
    for (int h = 1; h < dicont_p->n_dipoly; h++) {
        hole_swap swap(&dicont_p->dipoly_arr[h]);
        TOV_TRY(swap.apply());
        TOV_TRY(
            mat_sliver_self_search(&dicont_p->dipoly_arr[h], 1, dicont_p->first_key + h, param_p, slivers_p, report_p));
    }
    if (dicont_p->n_dipoly > 0)
        TOV_TRY(mat_sliver_self_search(&dicont_p->dipoly_arr[0], 0, dicont_p->first_key, param_p, slivers_p, report_p));
    return 0;
}

// Goes through the edge pairs q < r, drops those too near each other along the boundary and hands
// the others to mat_sliver_self_pair. An edge index is used up on the way, so whatever else
// queries this polygon has to come before.
int mat_sliver_self_search(dpoly *dipoly_p, int hole, int key, const sliver_param *param_p, sliver_list *slivers_p,
                           sliver_list *report_p)
{
    TOV_CHECK_PTR(dipoly_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    int s = param_p->search_dist;
    int mpd = param_p->min_perim_dist;
    double total = dipoly_p->total_length;
    cand_list hits;
    if (dipoly_p->index > 0)
        TOV_TRY(hits.open());
    for (int q = 0; q < dipoly_p->nedge; q++) {
        const dedge *eq = &dipoly_p->edge[q];
        int n;
        if (dipoly_p->index > 0) {
            // With q and the earlier edges gone, the hits are edges after q. The branch without an
            // index gets the same by counting: 4 edges and q = 1 leave r = 2 and 3.
            TOV_TRY(mat__dipoly_remove_edge(dipoly_p, q));
            int c[4];
            cand_cells(&eq->limits, s, c);
            TOV_TRY(tov__2d_find(dipoly_p->index, c[0], c[1], c[2], c[3], 1, &hits.l));
            n = hits.l.num;
        } else {
            n = dipoly_p->nedge - q - 1;
        }
        for (int i = 0; i < n; i++) {
            int r = dipoly_p->index > 0 ? hits.l.ind[i] : q + 1 + i;
            TOV_CHECK(r >= 0 && r < dipoly_p->nedge, "k < dipoly_p->nedge", MAT_SLIVER_ERR);
            const dedge *er = &dipoly_p->edge[r];
            // o is the way along the boundary from the end of q to r, t the way from the end of r
            // past the starting point back to q. On a 100 by 20 rectangle, edges 0 and 2 start at
            // 0 and 120 of 240, so o = 120 - 0 - 100 = 20 and t = 0 + 240 - 120 - 100 = 20.
            double o = er->cum_len - eq->cum_len - eq->len;
            double t = eq->cum_len + total - er->cum_len - er->len;
            // A way shorter than half of min_perim_dist drops the pair: with 50, the rectangle's 2
            // * 20 is too little. In a hole the pair still goes on if both edges are at least half
            // that distance long, as the 100 long sides are, so the two sides of a narrow slot get
            // compared.
            if ((2.0 * o < mpd || 2.0 * t < mpd) && (hole == 0 || 2LL * eq->len < mpd || 2LL * er->len < mpd))
                continue;
            sliver_perim perim;
            memset(&perim, 0, sizeof perim);
            // Filled only if a way / gap ratio is asked for, else it stays zero. dir 1 stands for
            // the way o, 2 for t.
            if (param_p->dist2sliver_min > 0) {
                perim.edge1 = &dipoly_p->edge[q];
                perim.edge2 = &dipoly_p->edge[r];
                perim.dipoly = dipoly_p;
                perim.approx_perim_dist = o < t ? o : t;
                perim.dir = o <= t ? 1 : 2;
                perim.key = key;
            }
            TOV_TRY(mat_sliver_self_pair(dipoly_p, q, r, hole, &perim, param_p, slivers_p, report_p));
        }
    }
    return 0;
}

/* Distance of p to the segment a-b. */
static double pt_seg_dist(const point &p, const point &a, const point &b)
{
    const double vx = (double)b.x - a.x, vy = (double)b.y - a.y;
    const double wx = (double)p.x - a.x, wy = (double)p.y - a.y;
    const double l2 = vx * vx + vy * vy;
    // A zero-length segment has l2 = 0 and is treated as the point a. Holding t to 0..1 measures
    // to the nearer end: for a (0,0), b (10,0) and p (13,4) it drops from 1.3 to 1, giving 5.
    double t = l2 > 0 ? (wx * vx + wy * vy) / l2 : 0.0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return hypot(wx - t * vx, wy - t * vy);
}

/* Whether the connection ps-pe lies along one straight edge of poly.  The
 * nearest points of two parallel edges may be picked at their ends, where
 * one edge of the polygon joins them (the end of a slot-shaped hole, where
 * the two edges run against each other); such a connection runs along the
 * boundary and passes through no other part of the polygon, and the
 * perimeter test moves it across the middle of the parallel edges. */
static bool along_an_edge(const point &ps, const point &pe, const mat_cont_struc *poly)
{
    const int n = poly->e.poly.nedge;
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_SEG)
            continue;
        if (pt_seg_dist(ps, e->e.seg.ps, e->e.seg.pe) <= 1.0 && pt_seg_dist(pe, e->e.seg.ps, e->e.seg.pe) <= 1.0)
            return true;
    }
    return false;
}

/* The direction in which an edge runs at p: a segment's own, an arc's
 * tangent in its sense of turn. */
static void run_at(const dedge *e, const point &p, double *dx, double *dy)
{
    const dshape &s = e->shape;
    if (s.type != MAT_SHAPE_CURVE) {
        *dx = s.s.seg.pe.x - s.s.seg.ps.x;
        *dy = s.s.seg.pe.y - s.s.seg.ps.y;
        return;
    }
    // The tangent is the radius turned by a quarter: at (10,0) around (0,0) it is (0,-10)
    // clockwise and (0,10) the other way. Its length is the radius, not 1, which run_against
    // allows for.
    const double rx = p.x - s.s.curve.pc.x, ry = p.y - s.s.curve.pc.y;
    *dx = MAT_CURVE_GET_CW(s.s.curve.flags) ? ry : -ry;
    *dy = MAT_CURVE_GET_CW(s.s.curve.flags) ? -rx : rx;
}

/* Whether q at ps and r at pe run against each other within 10 degrees,
 * as the two sides of a slot do on either side of its end (a step in one
 * side of a polygon runs both ways alike, a tapering tip of a hole opens
 * wider). */
static bool run_against(const dedge *q, const point &ps, const dedge *r, const point &pe)
{
    double qx, qy, rx, ry;
    run_at(q, ps, &qx, &qy);
    run_at(r, pe, &rx, &ry);
    const double lq = hypot(qx, qy), lr = hypot(rx, ry);
    // The cosine is about 0.985. Directions (100,0) and (-100,5) give -10000 against about -9860
    // and pass; (-100,20) gives -10000 against about -10043 and fails. A direction of zero length
    // never passes.
    return lq > 0 && lr > 0 && qx * rx + qy * ry < -cos(10.0 * 3.14159265358979323846 / 180.0) * lq * lr;
}

// Shortens ps-pe by about 10 units at each end before intersecting, since both ends lie on the
// boundary and would count as crossings themselves.
int mat_sliver_crosses_poly(const point *ps, const point *pe, const mat_cont_struc *poly, int *crosses)
{
    TOV_CHECK_PTR(ps, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(pe, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(poly, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(crosses, MAT_SLIVER_ERR);
    *crosses = 0;
    long long dx = (long long)pe->x - ps->x, dy = (long long)pe->y - ps->y;
    // Next to nothing is left of so short a connection once both ends are cut back, so it counts
    // as not crossing.
    if (llabs(dx) <= 20 && llabs(dy) <= 20)
        return 0;
    long long mx, my;
    if (dx == 0) {
        mx = 0;
        my = dy > 0 ? 10 : -10;
    } else if (dy == 0) {
        mx = dx > 0 ? 10 : -10;
        my = 0;
    } else {
        // For (30,40) the length is 50 and the step (6,8); the casts drop fractions, so a step may
        // fall a little short of 10.
        double len = sqrt((double)dx * (double)dx + (double)dy * (double)dy);
        mx = (long long)(10.0 * (double)dx / len);
        my = (long long)(10.0 * (double)dy / len);
    }
    shape seg;
    memset(&seg, 0, sizeof seg);
    seg.type = MAT_SHAPE_SEG;
    seg.s.seg.ps.x = mat_clamp(ps->x + mx);
    seg.s.seg.ps.y = mat_clamp(ps->y + my);
    seg.s.seg.pe.x = mat_clamp(pe->x - mx);
    seg.s.seg.pe.y = mat_clamp(pe->y - my);
    shape pshape;
    memset(&pshape, 0, sizeof pshape);
    pshape.type = MAT_SHAPE_CONT;
    pshape.s.cont = (mat_cont_struc *)poly;
    ip pts;
    memset(&pts, 0, sizeof pts);
    TOV_TRY(mat__int_construct(&pts, 4));
    int status = mat__int(&seg, &pshape, &pts, 0);
    if (status == 0)
        *crosses = pts.num > 0;
    mat__int_destruct(&pts);
    return TOV_TRACED(status);
}

// A pair has to pass the distance, the clear line between its two points, the candidate evaluation
// and the choice of copper or gap, in this order, before mat_sliver_self_record sees it.
int mat_sliver_self_pair(dpoly *dipoly_p, int q, int r, int hole, sliver_perim *perim, const sliver_param *param_p,
                         sliver_list *slivers_p, sliver_list *report_p)
{
    TOV_CHECK_PTR(dipoly_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    TOV_CHECK(q >= 0 && q < dipoly_p->nedge && r >= 0 && r < dipoly_p->nedge, "k < dipoly_p->nedge", MAT_SLIVER_ERR);
    const dedge *eq = &dipoly_p->edge[q], *er = &dipoly_p->edge[r];
    shape sq, sr;
    TOV_TRY(mat__dipoly_edge2shape(eq, &sq));
    TOV_TRY(mat__dipoly_edge2shape(er, &sr));
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = param_p->search_dist;
    TOV_TRY(mat__dist(&sq, &sr, &d, DIST_MODE_FULL_BOUND));
    int arcs = (sq.type == MAT_SHAPE_CURVE) + (sr.type == MAT_SHAPE_CURVE);
    // Neighbouring edges share a point and end here with distance 0. The lower limit grows with
    // the arcs: 1 for two segments, 2 with one arc, 3 with two.
    if (d.dist > param_p->search_dist || d.dist <= 1 + arcs)
        return 0;
    const mat_cont_struc *poly = dipoly_p->poly;
    int crosses = 0;
    // In a hole, a connection along the edge that closes a slot would meet that very edge in the
    // crossing test, so it goes on untested; every other connection is tested.
    if (!hole || !along_an_edge(d.ps, d.pe, poly) || !run_against(eq, d.ps, er, d.pe))
        TOV_TRY(mat_sliver_crosses_poly(&d.ps, &d.pe, poly, &crosses));
    if (crosses)
        return 0;
    point mid;
    mid.x = (int)(((long long)d.ps.x + d.pe.x) / 2);
    mid.y = (int)(((long long)d.ps.y + d.pe.y) / 2);
    int inside = 0;
    TOV_TRY(mat__query_point_in_cont_poly(poly, &mid, &inside));
    // Copper lies inside an outline but outside a hole, so the answer turns around for holes.
    int copper = hole ? !inside : inside;
    shape cand;
    memset(&cand, 0, sizeof cand);
    cand.type = MAT_SHAPE_SEG;
    cand.s.seg.ps = d.ps;
    cand.s.seg.pe = d.pe;
    char keep = 0;
    int total = mat_trunc(dipoly_p->total_length);
    TOV_TRY(mat_sliver_eval_candidate(&cand, d.dist, hole, total, param_p, perim, &keep, NULL, NULL, NULL));
    if (!keep)
        return 0;
    // Necks need copper at the midpoint, the other modes a gap. A notch of the outline has its
    // midpoint outside, so copper is 0 and the pair passes in modes 0 to 2 but not in mode 3.
    if ((param_p->mode == MAT_SLIVER_FIND_BOTTLENECKS) != (copper != 0))
        return 0;
    TOV_TRY(mat_sliver_self_record(&d, poly, hole, total, param_p, slivers_p, report_p, perim));
    return 0;
}
