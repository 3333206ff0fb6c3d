/*
 * mat_dcont.cpp -- the planar double-precision contour: handles, edges and
 * their control points, the order of the control points, loading (with
 * the cusp trimming), the write-back and the normalisation.  The loops are
 * in mat_dcont_loop.cpp, the arc split, cuts and subdivision in
 * mat_dcont_cut.cpp.
 */
#include "mat/fill/mat_dcont.h"

#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop_edge.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_dcont_int.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_DCONT_ERR_ARG
#define ERR_MEM MAT_DCONT_ERR_MEM
#define ERR_ODD MAT_DCONT_ERR_ODD
#define EPS MAT_DCONT_EPS

/* The handle table: one pointer per slot, null when free.  Process-wide and
 * without a lock, like the module's other users: one thread at a time. */
static dcont **dcont_table;
// Capacity of the table. Handles are valid only for slots below it; it grows in mat__dcont_create
// and does not shrink when contours are freed.
static int dcont_table_alloc;
static int dcont_table_live;

int mat_dcont_table_alloc(void) { return dcont_table_alloc; }

/* ---- handles ------------------------------------------------------------ */

dcont *mat_dcont_get(int dcd)
{
    // The slot is the handle less the base, so base + 3 names slot 3. The subtraction is done in
    // 64 bits so that a very negative handle cannot overflow before the range test.
    long long slot = (long long)dcd - MAT_DCONT_HANDLE_BASE;
    if (!(slot >= 0 && slot < dcont_table_alloc)) {
        tov__log_assert("((dcd) - 50000 >= 0 && (dcd) - 50000 < dcont_table_alloc)", __FILE__, __LINE__);
        return NULL;
    }
    dcont *dc = dcont_table[slot];
    // mat__dcont_free nulls its slot, so a stale handle is refused here until the slot is given
    // out again. After that the same number names the new contour.
    if (!TOV_PTR_OK(dc)) {
        tov__log_assert("((unsigned int)(dcont) > 1000)", __FILE__, __LINE__);
        return NULL;
    }
    if (!dc->inited) {
        tov__log_assert("dcont->inited", __FILE__, __LINE__);
        return NULL;
    }
    return dc;
}

/* Growth by twice the capacity, held to [lo, hi]. */
long long mat_dcont_grown(long long alloc, long long lo, long long hi)
{
    // Worked through with lo 100: a capacity of 0 adds 100 and gives 100, 100 adds 200 and gives
    // 300, 300 adds 600 and gives 900. From half of hi upward the step is the constant hi. The sum
    // is 64 bits wide, so callers that keep an int capacity compare it with INT_MAX first.
    long long add = 2 * alloc;
    if (add < lo)
        add = lo;
    if (add > hi)
        add = hi;
    return alloc + add;
}

int mat__dcont_create(int *dcd)
{
    TOV_CHECK_PTR(dcd, ERR_ARG);
    int slot = -1;
    // The lowest free slot is taken, so the table grows only when no slot is free.
    for (int i = 0; i < dcont_table_alloc; i++)
        if (dcont_table[i] == NULL) {
            slot = i;
            break;
        }
    if (slot < 0) {
        long long n = mat_dcont_grown(dcont_table_alloc, 100, 1000000);
        dcont **nt = (dcont **)TOV_REALLOC(dcont_table, n * (long long)sizeof(dcont *));
        // The result is tested before dcont_table is touched, so a failed growth leaves the old
        // table and its handles usable.
        TOV_CHECK(TOV_PTR_OK(nt), "((unsigned int)(dcont_table) > 1000)", ERR_MEM);
        // The new slots must be null, because null is what marks a slot as free in the search
        // above.
        memset(nt + dcont_table_alloc, 0, (size_t)(n - dcont_table_alloc) * sizeof(dcont *));
        slot = dcont_table_alloc;
        dcont_table = nt;
        dcont_table_alloc = (int)n;
    }
    dcont *dc = (dcont *)TOV_CALLOC(1, sizeof(dcont));
    TOV_CHECK(TOV_PTR_OK(dc), "((unsigned int)(dcont) > 1000)", ERR_ARG);
    // Edge numbers start at 0, so "none" has to be -1. The zeros left by the calloc would name a
    // real edge.
    dc->first_edge = -1;
    dc->last_edge = -1;
    dc->nedges = 0;
    dc->index_id = -1;
    // mat_dcont_register_edge only widens this box by comparing, so it has to start from the empty
    // box and not from zeros, which would pull the origin into it.
    dc->limits = mat_cop_dlimits_empty();
    dc->loop_iter = -1;
    dc->loop_iter_end = -1;
    // mat_dcont_get refuses a contour without this mark, so it is set once the fields above hold
    // their starting values.
    dc->inited = 1;
    dcont_table[slot] = dc;
    dcont_table_live++;
    *dcd = MAT_DCONT_HANDLE_BASE + slot;
    return 0;
}

int mat__dcont_free(int dcd)
{
    // Handle 0 means that no contour was made, so a caller can free unconditionally in its
    // clean-up.
    if (dcd == 0)
        return 0;
    dcont *dc = mat_dcont_get(dcd);
    if (dc == NULL)
        return ERR_ARG;
    // A failure to delete the index is remembered and returned, but the memory is released and the
    // slot cleared all the same. The handle is dead whatever the status.
    int status = 0;
    if (dc->index_id >= 0 && tov__2d_is_valid(dc->index_id)) {
        status = tov__2d_delete(dc->index_id);
        if (status != 0)
            status_check(__FILE__, __LINE__);
    }
    mat_dcont_rows_drop(dc);
    TOV_FREE_SOME(dc->cp_array);
    TOV_FREE_SOME(dc->local_edges);
    TOV_FREE(dc);
    dcont_table[dcd - MAT_DCONT_HANDLE_BASE] = NULL;
    dcont_table_live--;
    return status;
}

/* ---- edges ------------------------------------------------------------- */

static void seg_classify(dcont_local_edge *e)
{
    const dpt ps = e->geom.ps, pe = e->geom.pe;
    // Only the two class bits are cleared, so marks such as the end of a polygon survive when an
    // edge is classified again after its ends moved.
    e->f &= (uint16_t) ~(MAT_DCONT_F_HORIZ | MAT_DCONT_F_SLANTED);
    e->slope_or_r = 0.0;
    e->icept_or_ang = 0.0;
    // The x test comes first, so a segment within the tolerance in both directions counts as
    // vertical. A vertical segment carries neither class bit and keeps slope and intercept 0,
    // which avoids the division by a vanishing x difference below.
    if (fabs(ps.x - pe.x) <= EPS) {
        /* vertical */
    } else if (fabs(ps.y - pe.y) <= EPS) {
        e->f |= MAT_DCONT_F_HORIZ;
    } else {
        e->f |= MAT_DCONT_F_SLANTED;
        // For example (2,1) to (4,5) gives slope -4 / -2 = 2 and intercept 1 - 2 * 2 = -3.
        e->slope_or_r = (ps.y - pe.y) / (ps.x - pe.x);
        e->icept_or_ang = ps.y - ps.x * e->slope_or_r;
    }
    dseg s = {ps, pe};
    mat__trans_dseg_limits(&s, &e->limits);
}

/* Recomputes what derives from the ends of an edge whose ends moved (the
 * centre and radius of an arc stay). */
int mat_dcont_edge_refresh(dcont_local_edge *e)
{
    // The two shared fields change meaning with the type: slope and intercept for a slanted
    // segment, radius and start data of the representation for an arc. An arc's radius is read
    // from slope_or_r below, so it must already be set.
    if (e->type == MAT_CONT_TYPE_SEG) {
        seg_classify(e);
        return 0;
    }
    double w, ang, sweep;
    TOV_TRY(mat__trans_dcurve_representation(0, &e->geom, &w, &ang, &sweep));
    e->icept_or_ang = ang;
    e->sweep = sweep;
    TOV_TRY(mat__trans_dcurve_limits(&e->geom, e->slope_or_r, &e->limits));
    return 0;
}

/* Builds an edge from a segment or an arc; `strict` is the chord rule of
 * edges made by the edits (length as well as sagitta within one unit). */
static int edge_make(const dcurve *g, int is_arc, int strict, dcont_local_edge *e)
{
    memset(e, 0, sizeof(*e));
    e->geom = *g;
    // Links and control point positions use -1 for "none", since 0 is a valid index in both
    // arrays.
    e->next = e->prev = e->ps = e->pe = -1;
    e->f = MAT_DCONT_F_NEW;
    if (is_arc) {
        double r = 0.0, w, ang, sweep;
        // Works on the edge's own copy of the geometry, so the caller's curve stays as it was. The
        // radius obtained here is what ends up in slope_or_r.
        TOV_TRY(mat__trans_dcurve_recenter_axis(&e->geom, &r));
        TOV_TRY(mat__trans_dcurve_representation(0, &e->geom, &w, &ang, &sweep));
        const double as = fabs(sweep);
        // Here w / 2 acts as the radius. With radius 100 and a sweep of 0.2 the sagitta is (1 -
        // cos 0.1) * 100, about 0.5, so the loose rule makes a chord of it. The length is 20, so
        // the strict rule keeps the arc.
        const double sag = (1.0 - cos(as / 2.0)) * w / 2.0;
        bool chord = strict ? (as < M_PI / 4 && sag <= 1.0 + EPS && as * w / 2.0 <= 1.0 + EPS)
                            : (as < M_PI / 4 && sag <= 1.0);
        if (!chord) {
            e->type = MAT_CONT_TYPE_CURVE;
            e->slope_or_r = r;
            e->icept_or_ang = ang;
            e->sweep = sweep;
            TOV_TRY(mat__trans_dcurve_limits(&e->geom, r, &e->limits));
            return 0;
        }
        // An arc that became a chord must not carry its old centre and sense along, as later steps
        // pass both on from the geometry without asking where the edge came from.
        e->geom.pc.x = e->geom.pc.y = 0.0;
        e->geom.flags = 0;
    }
    e->type = MAT_CONT_TYPE_SEG;
    seg_classify(e);
    return 0;
}

int mat_dcont_edge_from_record(const mat_cont_struc *record, dcont_local_edge *edge)
{
    TOV_CHECK(TOV_PTR_OK(record) && TOV_PTR_OK(edge),
              "((unsigned int)(record) > 1000) && ((unsigned int)(edge) > 1000)", ERR_ARG);
    // A segment fills in only its ends, so the centre and flags have to be zero beforehand.
    dcurve g;
    memset(&g, 0, sizeof(g));
    switch (MAT_REC_TYPE(record)) {
    case MAT_CONT_TYPE_SEG:
        g.ps = {(double)record->e.seg.ps.x, (double)record->e.seg.ps.y};
        g.pe = {(double)record->e.seg.pe.x, (double)record->e.seg.pe.y};
        return edge_make(&g, 0, 0, edge);
    case MAT_CONT_TYPE_CURVE:
        g.ps = {(double)record->e.curve.ps.x, (double)record->e.curve.ps.y};
        g.pe = {(double)record->e.curve.pe.x, (double)record->e.curve.pe.y};
        g.pc = {(double)record->e.curve.pc.x, (double)record->e.curve.pc.y};
        // Only the sense of rotation is taken over from the record; its other flag bits are
        // dropped.
        g.flags = MAT_CURVE_GET_CW(record->e.curve.flags) ? MAT_CURVE_CW_BIT : 0;
        return edge_make(&g, 1, 0, edge);
    default:
        // Other record types, such as the header records of a polygon, are not edges and are
        // refused.
        TOV_CHECK(0, "0", ERR_ARG);
    }
    return ERR_ARG;
}

int mat_dcont_edge_from_dshape(const dshape *ds, int reverse, dcont_local_edge *edge)
{
    TOV_CHECK(TOV_PTR_OK(ds) && TOV_PTR_OK(edge), "((unsigned int)(dshape) > 1000) && ((unsigned int)(edge) > 1000)",
              ERR_ARG);
    dcurve g;
    memset(&g, 0, sizeof(g));
    if (ds->type == MAT_SHAPE_SEG) {
        // A segment is turned round by swapping its ends alone.
        g.ps = reverse ? ds->s.seg.pe : ds->s.seg.ps;
        g.pe = reverse ? ds->s.seg.ps : ds->s.seg.pe;
        return edge_make(&g, 0, 1, edge);
    }
    TOV_CHECK(ds->type == MAT_SHAPE_CURVE, "0", ERR_ARG);
    g = ds->s.curve;
    g.flags &= MAT_CURVE_CW_BIT;
    if (reverse) {
        g.ps = ds->s.curve.pe;
        g.pe = ds->s.curve.ps;
        // Swapping the ends of an arc without flipping its sense would describe the other part of
        // the circle. With both changed, the same points are run through backwards.
        g.flags ^= MAT_CURVE_CW_BIT;
    }
    return edge_make(&g, 1, 1, edge);
}

static int grow_edges(dcont *dc)
{
    // Makes room for one more edge only, so it is called before each single addition. When it does
    // grow, the array may move, and pointers into local_edges taken earlier are no longer valid.
    if (dc->local_edges_num < dc->alloc_local_edges)
        return 0;
    long long n = mat_dcont_grown(dc->alloc_local_edges, 1000, 1000000);
    void *nb = n > INT_MAX ? NULL : TOV_REALLOC(dc->local_edges, n * (long long)sizeof(dcont_local_edge));
    TOV_CHECK(TOV_PTR_OK(nb), "((unsigned int)(dcont->local_edges) > 1000)", ERR_MEM);
    dc->local_edges = (dcont_local_edge *)nb;
    // The tail is zeroed before the new capacity is recorded, so slots between local_edges_num and
    // the capacity hold zeros and not leftovers.
    memset(dc->local_edges + dc->alloc_local_edges, 0,
           (size_t)(n - dc->alloc_local_edges) * sizeof(dcont_local_edge));
    dc->alloc_local_edges = (int)n;
    return 0;
}

int mat_dcont_append_edge(const dcont_local_edge *edge, dcont *dc, int *index)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(dc) && TOV_PTR_OK(index),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(dcont) > 1000) && ((unsigned int)(index) > 1000)",
              ERR_ARG);
    // The growth comes before the copy from edge, so edge must not point into dc->local_edges,
    // which may have moved by then.
    TOV_TRY(grow_edges(dc));
    // Append, insert and remove each set this back to -1, the value it has in a new contour,
    // because they change the edges.
    dc->loop_iter_end = -1;
    const int idx = dc->local_edges_num++;
    dcont_local_edge *e = &dc->local_edges[idx];
    *e = *edge;
    e->next = -1;
    e->prev = -1;
    // The edge is tied to the chain here, but first_edge, last_edge and nedges move only in
    // mat_dcont_register_edge. Each append therefore needs its registration before the next one;
    // otherwise the next append finds last->next already taken and fails.
    if (dc->nedges > 0 && dc->last_edge >= 0) {
        TOV_CHECK(dc->last_edge < dc->alloc_local_edges, "last_edge_num < dcont->alloc_local_edges", ERR_ARG);
        dcont_local_edge *last = &dc->local_edges[dc->last_edge];
        TOV_CHECK(last->next == -1, "last_edge->next == -1", ERR_ARG);
        last->next = idx;
        e->prev = dc->last_edge;
    }
    *index = idx;
    return 0;
}

int mat_dcont_insert_edge_after(const dcont_local_edge *edge, dcont *dc, int after, int *index)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(dc) && TOV_PTR_OK(index),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(dcont) > 1000) && ((unsigned int)(index) > 1000)",
              ERR_ARG);
    *index = -1;
    // A negative position is no error: nothing is inserted and *index tells so by staying -1.
    if (after < 0)
        return 0;
    TOV_CHECK(after < dc->alloc_local_edges, "edge_num_in < dcont->alloc_local_edges", ERR_ARG);
    // As with append, edge must lie outside dc->local_edges, since the array can move before it is
    // copied.
    TOV_TRY(grow_edges(dc));
    dc->loop_iter_end = -1;
    const int idx = dc->local_edges_num++;
    dcont_local_edge *e = &dc->local_edges[idx];
    *e = *edge;
    // With a chain 0, 1 and an insertion after 0, the new edge gets number 2 and the chain reads
    // 0, 2, 1. Numbers tell the order of creation, not the place in the chain. Behind the last
    // edge next_num is -1, and the registration then makes the new edge last_edge.
    const int next_num = dc->local_edges[after].next;
    TOV_CHECK(next_num < dc->alloc_local_edges, "next_num < dcont->alloc_local_edges", ERR_ARG);
    e->prev = after;
    e->next = next_num;
    dc->local_edges[after].next = idx;
    if (next_num >= 0)
        dc->local_edges[next_num].prev = idx;
    *index = idx;
    return 0;
}

int mat_dcont_register_edge(int index, dcont *dc)
{
    TOV_CHECK_PTR(dc, ERR_ARG);
    TOV_CHECK(index >= 0 && index < dc->alloc_local_edges, "edge_num >= 0 && edge_num < dcont->alloc_local_edges",
              ERR_ARG);
    dcont_local_edge *e = &dc->local_edges[index];
    if (dc->first_edge == -1)
        dc->first_edge = index;
    // An edge without a follower is the end of the chain. This relies on append or insert having
    // set the links before the registration.
    if (e->next == -1)
        dc->last_edge = index;
    if (dc->index_id >= 0) {
        const dlimits *l = &e->limits;
        // The edge number is the key of the index entry, so mat_dcont_remove_edge can take it out
        // again with the number alone. A contour without an index skips this step.
        TOV_TRY(tov__2d_update(dc->index_id, mat_cop_cell_lo(l->x_min), mat_cop_cell_lo(l->y_min),
                               mat_cop_cell_hi(l->x_max), mat_cop_cell_hi(l->y_max), index));
    }
    // The box only grows. Removing an edge does not shrink it, so after removals it can be larger
    // than the edges that are left.
    dlimits *dl = &dc->limits;
    if (e->limits.x_min < dl->x_min)
        dl->x_min = e->limits.x_min;
    if (e->limits.y_min < dl->y_min)
        dl->y_min = e->limits.y_min;
    if (e->limits.x_max > dl->x_max)
        dl->x_max = e->limits.x_max;
    if (e->limits.y_max > dl->y_max)
        dl->y_max = e->limits.y_max;
    dc->nedges++;
    TOV_TRY(mat_dcont_rows_add(dc, index));
    return 0;
}

int mat_dcont_remove_edge(dcont *dc, int index, int unlink)
{
    TOV_CHECK_PTR(dc, ERR_ARG);
    TOV_CHECK(index >= 0 && index < dc->alloc_local_edges, "edge_num >= 0 && edge_num < dcont->alloc_local_edges",
              ERR_ARG);
    dcont_local_edge *e = &dc->local_edges[index];
    dc->loop_iter_end = -1;
    // Without unlink the edge keeps its links and its neighbours still lead to it, so a walk along
    // the chain still meets it; only the count, the mark, the index and the control points change.
    if (unlink) {
        const int next = e->next, prev = e->prev;
        TOV_CHECK(next < dc->alloc_local_edges, "next_edge_num < dcont->alloc_local_edges", ERR_ARG);
        TOV_CHECK(prev < dc->alloc_local_edges, "prev_edge_num < dcont->alloc_local_edges", ERR_ARG);
        if (prev >= 0)
            dc->local_edges[prev].next = next;
        if (next >= 0)
            dc->local_edges[next].prev = prev;
        if (dc->first_edge == index)
            dc->first_edge = next;
        if (dc->last_edge == index)
            dc->last_edge = prev;
        e->next = e->prev = -1;
    }
    dc->nedges--;
    // The slot is not given out again: local_edges_num stays, so the numbers of the other edges
    // remain valid.
    e->f |= MAT_DCONT_F_REMOVED;
    if (dc->index_id >= 0 && tov__2d_is_valid(dc->index_id))
        TOV_TRY(tov__2d_remove(dc->index_id, index));
    // The control points are only marked here, because taking them out would shift the positions
    // stored in other edges. The next sorting run of mat_dcont_sort_cps drops them and renumbers
    // the rest. The range test also covers edges that never had points (-1).
    if (e->ps >= 0 && e->ps < dc->cp_array_num)
        dc->cp_array[e->ps].nlocal_edge = -1;
    if (e->pe >= 0 && e->pe < dc->cp_array_num)
        dc->cp_array[e->pe].nlocal_edge = -1;
    return 0;
}

int mat_dcont_next_edge(int *index, dcont *dc, dcont_local_edge **edge)
{
    if (!TOV_PTR_OK(index) || !TOV_PTR_OK(dc) || !TOV_PTR_OK(edge))
        return 0;
    // A negative *index starts the walk, and the end sets it back to -1, so one call more begins
    // again from the front. The follower is read at the time of the call: an edge inserted behind
    // the current one is still visited, while unlinking the current edge ends the walk.
    const int next = *index < 0 ? dc->first_edge
                                : (*index < dc->local_edges_num ? dc->local_edges[*index].next : -1);
    if (next < 0 || next >= dc->local_edges_num) {
        *index = -1;
        *edge = NULL;
        return 0;
    }
    *index = next;
    *edge = &dc->local_edges[next];
    return 1;
}

/* ---- control points ------------------------------------------------------ */

int mat_dcont_add_cp_pair(int index, const dcont_local_edge *edge, int one_way, dcont *dc)
{
    TOV_CHECK_PTR(dc, ERR_ARG);
    TOV_CHECK(index >= 0 && index < dc->local_edges_num, "edge_num >= 0 && edge_num < dcont->alloc_local_edges",
              ERR_ARG);
    // A separate edge supplies only geometry and type; the points are still entered for index and
    // their positions stored there.
    if (edge == NULL)
        edge = &dc->local_edges[index];
    const dcurve *g = &edge->geom;
    const bool is_arc = edge->type == MAT_CONT_TYPE_CURVE;
    // A segment without length has no direction, so it gets no points and its positions stay as
    // they are. An arc with equal ends is let through, since it can be a full circle.
    if (!is_arc && mat_dcont_same(g->ps, g->pe))
        return 0;
    // One growth is enough for the pair, because the step is at least 2000 points.
    if (dc->cp_array_num + 2 > dc->cp_array_alloc) {
        long long n = mat_dcont_grown(dc->cp_array_alloc, 2000, 1000000);
        void *nb = n > INT_MAX ? NULL : TOV_REALLOC(dc->cp_array, n * (long long)sizeof(dcont_cp));
        TOV_CHECK(TOV_PTR_OK(nb), "dcont->cp_array", ERR_MEM);
        dc->cp_array = (dcont_cp *)nb;
        memset(dc->cp_array + dc->cp_array_alloc, 0, (size_t)(n - dc->cp_array_alloc) * sizeof(dcont_cp));
        dc->cp_array_alloc = (int)n;
    }
    const int cw = MAT_CURVE_GET_CW(g->flags);
    double ds = 0.0, de = 0.0;
    TOV_TRY(mat__query_edge_dir_clock(is_arc ? MAT_CONT_TYPE_CURVE : MAT_CONT_TYPE_SEG, g->ps.x, g->ps.y, g->pe.x,
                                      g->pe.y, g->pc.x, g->pc.y, cw, &ds, &de));
    uint32_t fl = (is_arc ? MAT_DCONT_CP_ARC : 0u) | (is_arc && cw ? MAT_DCONT_CP_CW : 0u) |
                  (one_way ? MAT_DCONT_CP_ONE_WAY : 0u);
    // The pair lies side by side at the end of the array, out of order. The next sort moves both
    // points and rewrites the two positions in the edge.
    const int s = dc->cp_array_num;
    dcont_cp *cp = &dc->cp_array[s];
    cp[0].x = g->ps.x;
    cp[0].y = g->ps.y;
    cp[0].dir = ds;
    cp[0].nlocal_edge = index;
    cp[0].flags = fl | MAT_DCONT_CP_START;
    cp[1].x = g->pe.x;
    cp[1].y = g->pe.y;
    cp[1].dir = de;
    cp[1].nlocal_edge = index;
    cp[1].flags = fl;
    dc->cp_array_num += 2;
    dc->local_edges[index].ps = s;
    dc->local_edges[index].pe = s + 1;
    return 0;
}

/* The order of the control points: x, then y, within the tolerance, then
 * end points before start points; otherwise equal (the merge keeps the
 * earlier point first).  Whether a goes before b, without branches. */
static inline bool cp_less(const dcont_cp *a, const dcont_cp *b)
{
    // Because of the tolerance, equality does not carry over. With x at 0, 0.8 and 1.6 tolerances
    // the first equals the second and the second the third, yet the first goes before the third.
    // What a sort makes of such points depends on which pairs it compares.
    const double dx = a->x - b->x, dy = a->y - b->y;
    const bool a_end_b_start = !(a->flags & MAT_DCONT_CP_START) & ((b->flags & MAT_DCONT_CP_START) != 0);
    return (dx < -EPS) | ((dx <= EPS) & ((dy < -EPS) | ((dy <= EPS) & a_end_b_start)));
}

/* Stable bottom-up merge sort: the comparison is tolerant, not a strict
 * order, so equal points keep their array order everywhere. */
static int cp_merge_sort(dcont_cp *a, int n)
{
    // Also covers a contour without points, whose array may still be null.
    if (n < 2)
        return 0;
    dcont_cp *tmp = (dcont_cp *)TOV_MALLOC((long long)n * (long long)sizeof(dcont_cp));
    TOV_CHECK(TOV_PTR_OK(tmp), "((unsigned int)(cp_sort_buf) > 1000)", ERR_MEM);
    mat_dcont_merge_sort(a, tmp, n, [](const dcont_cp *x, const dcont_cp *y) { return cp_less(x, y); });
    TOV_FREE(tmp);
    return 0;
}

/* Whether the points of sorted array a fall into classes that make the
 * tolerant order a strict weak one: runs of x within half the tolerance of
 * each other, each more than twice the tolerance above the one before, and
 * within each the same for y (the margins keep the rounding of the
 * comparison's differences out of it).  Then every stable sort gives the
 * same order. */
static bool cp_classes_clear(const dcont_cp *a, int n)
{
    // In units of the tolerance: x values 0, 0.4 and 3 form two clear classes, as 0.4 lies within
    // 0.5 of 0 and 3 is more than 2 above 0.4. Values 0 and 0.8 are neither close enough nor far
    // enough apart, so the answer is no.
    const double in = EPS / 2.0, apart = 2.0 * EPS;
    double x_lo = 0.0, x_hi = 0.0, y_lo = 0.0, y_hi = 0.0;
    for (int i = 0; i < n; i++) {
        const double x = a[i].x, y = a[i].y;
        if (i == 0 || x > x_hi + apart) {
            x_lo = x_hi = x;
            y_lo = y_hi = y;
            continue;
        }
        // The new value is held against both extremes, so the whole class stays within half the
        // tolerance. Comparing with the neighbour only would let a class creep along in small
        // steps.
        if (!(x >= x_hi - in && x <= x_lo + in))
            return false;
        x_lo = x < x_lo ? x : x_lo;
        x_hi = x > x_hi ? x : x_hi;
        if (y > y_hi + apart) {
            y_lo = y_hi = y;
        } else if (y >= y_hi - in && y <= y_lo + in) {
            y_lo = y < y_lo ? y : y_lo;
            y_hi = y > y_hi ? y : y_hi;
        } else {
            // Also reached when y falls back within one x class, which means that the array is not
            // in the expected order.
            return false;
        }
    }
    return true;
}

/* The sort of the control points after an edit: the points of the last
 * sort (first `sorted`, in its order, but for edges since turned round)
 * are put back in order by insertion, the new ones behind them sorted by
 * the merge sort, and both merged, the earlier first among equals.  Where
 * the points' classes show the order to be a strict weak one, that is the
 * order of any stable sort, the merge sort's among them; otherwise (or
 * when the insertion has too much to move) the merge sort of the whole
 * array decides.  *done 0 when the caller is to run that merge sort. */
static int cp_sort_after_edit(dcont_cp *a, int n, int sorted, int *done)
{
    *done = 0;
    const int tail = n - sorted;
    // The insertion works in place. If its result is not used, the full merge sort must see the
    // points in their former order, because that order decides between equal points.
    dcont_cp *saved = (dcont_cp *)TOV_MALLOC((long long)n * (long long)sizeof(dcont_cp));
    TOV_CHECK(TOV_PTR_OK(saved), "((unsigned int)(cp_sort_buf) > 1000)", ERR_MEM);
    dcont_cp *out = (dcont_cp *)TOV_MALLOC((long long)n * (long long)sizeof(dcont_cp));
    if (!TOV_PTR_OK(out)) {
        TOV_FREE(saved);
        TOV_CHECK(0, "((unsigned int)(cp_sort_buf) > 1000)", ERR_MEM);
    }
    memcpy(saved, a, (size_t)n * sizeof(dcont_cp));
    long long moves = 0;
    // The limit keeps a badly disturbed array from costing quadratic time: with 8000 points at
    // most about 2000 moves are made before the full sort takes over.
    const long long max_moves = (long long)n / 8 + 1000;
    for (int i = 1; i < sorted && moves <= max_moves; i++) {
        if (!cp_less(&a[i], &a[i - 1]))
            continue;
        const dcont_cp v = a[i];
        int j = i;
        while (j > 0 && cp_less(&v, &a[j - 1]) && moves <= max_moves) {
            a[j] = a[j - 1];
            j--;
            moves++;
        }
        // The point is put back even when the move limit stopped the inner loop, so the array
        // never loses one; the saved copy replaces it below in that case.
        a[j] = v;
    }
    if (moves <= max_moves) {
        // out serves as the work buffer for sorting the new points and only afterwards receives
        // the merged result.
        if (tail > 1)
            mat_dcont_merge_sort(a + sorted, out, tail,
                                 [](const dcont_cp *x, const dcont_cp *y) { return cp_less(x, y); });
        int i = 0, j = sorted, k = 0;
        // A new point goes first only when it is strictly before the old one, so among equals the
        // old point wins.
        while (i < sorted && j < n)
            out[k++] = cp_less(&a[j], &a[i]) ? a[j++] : a[i++];
        while (i < sorted)
            out[k++] = a[i++];
        while (j < n)
            out[k++] = a[j++];
        if (cp_classes_clear(out, n)) {
            memcpy(a, out, (size_t)n * sizeof(dcont_cp));
            *done = 1;
        }
    }
    if (!*done)
        memcpy(a, saved, (size_t)n * sizeof(dcont_cp));
    TOV_FREE(out);
    TOV_FREE(saved);
    return 0;
}

int mat_dcont_sort_cps(dcont *dc, int with_comparison)
{
    TOV_CHECK_PTR(dc, ERR_ARG);
    // Without the comparison the order is taken as it stands, and only the group counts below are
    // renewed.
    if (with_comparison) {
        int done = 0;
        // The quicker way needs a former sort to build on and pays only for larger arrays. Short
        // arrays, a first sort and the reference mode go straight to the merge sort.
        if (!mat_dcont_reference_rays() && dc->cps_sorted > 0 && dc->cps_sorted <= dc->cp_array_num &&
            dc->cp_array_num >= 1024)
            TOV_TRY(cp_sort_after_edit(dc->cp_array, dc->cp_array_num, dc->cps_sorted, &done));
        if (!done)
            TOV_TRY(cp_merge_sort(dc->cp_array, dc->cp_array_num));
        // Compacts the array in place. kept never passes i, so no point is overwritten before it
        // has been read.
        int kept = 0;
        for (int i = 0; i < dc->cp_array_num; i++) {
            dcont_cp cp = dc->cp_array[i];
            // Drops the old group count and everything else above the low eight bits. The count
            // loop below keeps bit 8 as well, so that bit survives a mere recount but not a sort.
            cp.flags &= 0xffu;
            if (cp.nlocal_edge == -1)
                continue;
            TOV_CHECK(cp.nlocal_edge >= 0 && cp.nlocal_edge < dc->alloc_local_edges,
                      "nlocal_edge < dcont->alloc_local_edges", ERR_ARG);
            // The edges learn the new places of their points here; positions read before the sort
            // are out of date.
            if (cp.flags & MAT_DCONT_CP_START)
                dc->local_edges[cp.nlocal_edge].ps = kept;
            else
                dc->local_edges[cp.nlocal_edge].pe = kept;
            dc->cp_array[kept++] = cp;
        }
        dc->cp_array_num = kept;
        dc->cps_sorted = kept;
    }
    for (int i = 0; i < dc->cp_array_num;) {
        // Members are compared with the first point of the group, not with their neighbour, so a
        // group cannot drift away from its start.
        const dcont_cp *g = &dc->cp_array[i];
        int j = i + 1;
        while (j < dc->cp_array_num && mat_dcont_same_xy(dc->cp_array[j].x, dc->cp_array[j].y, g->x, g->y))
            j++;
        const int ng = j - i;
        // Where closed polygons pass, each visit brings one end and one start. A plain corner
        // counts 2 and two polygons touching at a corner count 4. A count of 3 means that some
        // edge end has no partner, and the contour is refused with a status of its own.
        TOV_CHECK(ng % 2 == 0, "ng % 2 == 0", ERR_ODD);
        for (int k = i; k < j; k++)
            dc->cp_array[k].flags = (dc->cp_array[k].flags & 0x1ffu) | ((uint32_t)ng << MAT_DCONT_CP_NT_SHIFT);
        i = j;
    }
    return 0;
}

/* ---- cusp trimming ----------------------------------------------------- */

/* Forward direction of an edge at point p (a segment: pe - ps; an arc: its
 * tangent in its sense). */
static dpt edge_forward(const dcont_local_edge *e, dpt p)
{
    const dcurve *g = &e->geom;
    if (e->type == MAT_CONT_TYPE_SEG)
        return {g->pe.x - g->ps.x, g->pe.y - g->ps.y};
    // The radius turned by a quarter. With the centre at (0,0) and p at (1,0) this gives (0,-1),
    // the clockwise direction; the other sense is its negative. The length is the distance from
    // the centre, not 1.
    dpt d = {p.y - g->pc.y, g->pc.x - p.x};
    if (!MAT_CURVE_GET_CW(g->flags)) {
        d.x = -d.x;
        d.y = -d.y;
    }
    return d;
}

static bool tiny_dir(dpt d) { return fabs(d.x) < EPS && fabs(d.y) < EPS; }

static dpt unit_dir(dpt d)
{
    // Directions almost along an axis are snapped to it. A direction that is tiny in both parts
    // would come out as an arbitrary vertical one, so mat_dcont_trim_cusp rules it out with
    // tiny_dir first.
    if (fabs(d.x) < EPS)
        return {0.0, d.y > 0 ? 1.0 : -1.0};
    if (fabs(d.y) < EPS)
        return {d.x > 0 ? 1.0 : -1.0, 0.0};
    const double l = sqrt(d.x * d.x + d.y * d.y);
    return {d.x / l, d.y / l};
}

static int sector_code(const dpt *p, const dcurve *g)
{
    int code = 0;
    // A failed query counts as "not in the sector", so the candidate point is dropped and no
    // status goes up.
    if (mat__query_dpt_in_dcurve(p, g, &code) != 0)
        return 0;
    return code;
}

/* Points of a segment's supporting line on an arc's circle, kept when they
 * lie in the arc's sector; n gets 0..2. */
static void line_circle(const dcont_local_edge *seg, const dcont_local_edge *arc, dpt *pts, int *n)
{
    *n = 0;
    const dpt a = seg->geom.ps, b = seg->geom.pe, c = arc->geom.pc;
    const double r = arc->slope_or_r;
    const double dx = b.x - a.x, dy = b.y - a.y, l = sqrt(dx * dx + dy * dy);
    if (l <= 0.0)
        return;
    const double ux = dx / l, uy = dy / l;
    // The circle's centre is projected on the line. For the segment (0,0) to (10,0) and a circle
    // of radius 5 round (5,3), t is 5, the foot (5,0), dist 3 and h 4, which gives the points
    // (1,0) and (9,0).
    const double t = (c.x - a.x) * ux + (c.y - a.y) * uy;
    const dpt foot = {a.x + t * ux, a.y + t * uy};
    const double dist = fabs((c.x - a.x) * uy - (c.y - a.y) * ux);
    if (dist > r + EPS)
        return;
    const double h2 = r * r - dist * dist;
    // dist may exceed r by the tolerance, which makes h2 slightly negative. It is then taken as
    // touching, with the foot as the only point.
    const double h = h2 > 0.0 ? sqrt(h2) : 0.0;
    dpt cand[2];
    int nc = 0;
    if (h <= EPS) {
        cand[nc++] = foot;
    } else {
        cand[nc++] = {foot.x - h * ux, foot.y - h * uy};
        cand[nc++] = {foot.x + h * ux, foot.y + h * uy};
    }
    for (int i = 0; i < nc; i++)
        if (sector_code(&cand[i], &arc->geom) != 0)
            pts[(*n)++] = cand[i];
}

/* Points of two arcs' circles in both sectors.  Two arcs of one circle
 * give nothing: their joint is taken as their meeting point. */
static void circle_circle(const dcont_local_edge *a1, const dcont_local_edge *a2, dpt *pts, int *n)
{
    *n = 0;
    const dpt c1 = a1->geom.pc, c2 = a2->geom.pc;
    const double r1 = a1->slope_or_r, r2 = a2->slope_or_r;
    const double dx = c2.x - c1.x, dy = c2.y - c1.y, d = sqrt(dx * dx + dy * dy);
    if (mat_dcont_same(c1, c2) && fabs(r1 - r2) <= EPS)
        return;
    // The circles lie apart, or one lies inside the other. The test for d also keeps circles with
    // a common centre away from the divisions below.
    if (d > r1 + r2 + EPS || d < fabs(r1 - r2) - EPS || d <= 0.0)
        return;
    // For centres (0,0) and (8,0) with both radii 5, a is 64 / 16 = 4 and h is 3, so the circles
    // meet at (4,3) and (4,-3).
    const double a = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
    const double h2 = r1 * r1 - a * a;
    const double h = h2 > 0.0 ? sqrt(h2) : 0.0;
    const dpt base = {c1.x + a * dx / d, c1.y + a * dy / d};
    dpt cand[2];
    int nc = 0;
    if (h < EPS) {
        cand[nc++] = base;
    } else {
        cand[nc++] = {base.x - h * dy / d, base.y + h * dx / d};
        cand[nc++] = {base.x + h * dy / d, base.y - h * dx / d};
    }
    for (int i = 0; i < nc; i++)
        if (sector_code(&cand[i], &a1->geom) != 0 && sector_code(&cand[i], &a2->geom) != 0)
            pts[(*n)++] = cand[i];
}

/* Length of edge e cut back to end at q; q must lie on e. */
static int cut_length(const dcont_local_edge *e, dpt q, double *len)
{
    int code = 0;
    if (e->type == MAT_CONT_TYPE_SEG) {
        dseg s = {e->geom.ps, e->geom.pe};
        TOV_TRY(mat__query_dpt_on_dseg(&q, &s, &code));
        TOV_CHECK(code != 0, "code != 0", ERR_ARG);
        *len = hypot(q.x - s.ps.x, q.y - s.ps.y);
        return 0;
    }
    TOV_TRY(mat__query_dpt_in_dcurve(&q, &e->geom, &code));
    TOV_CHECK(code != 0, "code != 0", ERR_ARG);
    dcurve c = e->geom;
    // Start, centre and sense stay, so the sweep of the changed copy covers just the part up to q.
    // Length is sweep times radius.
    c.pe = q;
    double w, ang, sweep;
    TOV_TRY(mat__trans_dcurve_representation(0, &c, &w, &ang, &sweep));
    *len = fabs(sweep) * e->slope_or_r;
    return 0;
}

static int cusp_point(const dcont_local_edge *last, const ip *list, dpt joint, dpt *out)
{
    const dpt p0 = list->dpt[0], p1 = list->dpt[1];
    const bool j0 = mat_dcont_same(p0, joint), j1 = mat_dcont_same(p1, joint);
    // When exactly one of the points is the old joint, the other is the one wanted, and no lengths
    // are needed.
    if (j0 != j1) {
        *out = j0 ? p1 : p0;
        return 0;
    }
    double l0 = 0.0, l1 = 0.0;
    TOV_TRY(cut_length(last, p0, &l0));
    // Otherwise the point that leaves less of the last edge is taken; when both lengths agree
    // within the tolerance it is p1. A point that is not on the edge makes cut_length fail.
    TOV_TRY(cut_length(last, p1, &l1));
    *out = l0 < l1 - EPS ? p0 : p1;
    return 0;
}

// Handles a joint at which the path turns back almost on itself and at least one side is an arc.
// The supporting curves then may meet a second time, and the joint is moved to that meeting point,
// which cuts off the thin tip. The new edge is changed in place and must not have been appended
// yet. In all other cases both edges stay and the status is 0.
int mat_dcont_trim_cusp(dcont *dc, dcont_local_edge *edge)
{
    TOV_CHECK(TOV_PTR_OK(dc) && TOV_PTR_OK(edge), "((unsigned int)(dcont) > 1000) && ((unsigned int)(edge) > 1000)",
              ERR_ARG);
    if (dc->last_edge < 0)
        return 0;
    dcont_local_edge *last = &dc->local_edges[dc->last_edge];
    const bool arc_last = last->type == MAT_CONT_TYPE_CURVE, arc_new = edge->type == MAT_CONT_TYPE_CURVE;
    if (!arc_last && !arc_new)
        return 0;
    const dpt joint = last->geom.pe;
    // The edges must really be joined, and the new one must not lead back to the start of the
    // last. Two edges that enclose an area by themselves have both meeting points as corners, and
    // moving one would collapse them.
    if (!mat_dcont_same(edge->geom.ps, joint) || mat_dcont_same(edge->geom.pe, last->geom.ps))
        return 0;
    if (arc_last && arc_new && MAT_CURVE_GET_CW(last->geom.flags) != MAT_CURVE_GET_CW(edge->geom.flags))
        return 0;
    // Turned round, the direction of the last edge points away from the joint, as fwd does. For a
    // sharp tip the two then nearly agree.
    dpt back = edge_forward(last, joint);
    back.x = -back.x;
    back.y = -back.y;
    const dpt fwd = edge_forward(edge, edge->geom.ps);
    if (tiny_dir(back) || tiny_dir(fwd))
        return 0;
    const dpt ub = unit_dir(back), uf = unit_dir(fwd);
    // The bracket is the cosine of the angle between the unit directions. It has to exceed 0.999,
    // so only tips narrower than about 2.6 degrees are trimmed.
    if (!(1.0 - (ub.x * uf.x + ub.y * uf.y) < 0.001))
        return 0;

    dpt pts[2];
    int n = 0;
    if (arc_last && arc_new)
        circle_circle(last, edge, pts, &n);
    else if (arc_last)
        line_circle(edge, last, pts, &n);
    else
        line_circle(last, edge, pts, &n);

    ip list;
    memset(&list, 0, sizeof(list));
    TOV_TRY(mat__int_construct(&list, 4));
    // From here on failures are collected in status and not returned at once, because the list has
    // to be destructed on every way out.
    int status = 0;
    for (int i = 0; i < n && status == 0; i++)
        status = MAT_INT_ADD_POINT(&list, mat_round(pts[i].x), mat_round(pts[i].y), pts[i].x, pts[i].y);
    dpt q = joint;
    bool move = false;
    if (status != 0) {
        status_check(__FILE__, __LINE__);
    } else if (list.num > 2) {
        tov__log_assert("ip.num <= 2", __FILE__, __LINE__);
        // Two different points are needed for a move. None or one leaves the joint alone, and more
        // than two cannot come from a line or circle meeting a circle, so that is an error.
        status = ERR_ARG;
    } else if (list.num == 2 && !mat_dcont_same(list.dpt[0], list.dpt[1])) {
        status = cusp_point(last, &list, joint, &q);
        if (status != 0)
            status_check(__FILE__, __LINE__);
        else
            move = true;
    }
    mat__int_destruct(&list);
    if (status != 0 || !move)
        return status;

    // Both edges get the very same point, which keeps the chain closed. Their derived values must
    // be computed anew after that.
    last->geom.pe = q;
    edge->geom.ps = q;
    TOV_TRY(mat_dcont_edge_refresh(last));
    TOV_TRY(mat_dcont_edge_refresh(edge));
    // The last edge already has its control points, while those of the new edge are made later
    // from its changed start. If the stored end stayed at the old joint, the two would not fall
    // into one group and the count in mat_dcont_sort_cps would be odd.
    if (last->pe >= 0 && last->pe < dc->cp_array_num) {
        dcont_cp *cp = &dc->cp_array[last->pe];
        TOV_CHECK(mat_dcont_same_xy(cp->x, cp->y, joint.x, joint.y),
                  "( (cp->x)-(old_ip.x) <= 0.000001 && (cp->x)-(old_ip.x) >= -0.000001 ) && ( "
                  "(cp->y)-(old_ip.y) <= 0.000001 && (cp->y)-(old_ip.y) >= -0.000001 )",
                  ERR_ARG);
        cp->x = q.x;
        cp->y = q.y;
        // The tangent of an arc differs from point to point, so its end direction changes with the
        // cut. A segment that is cut along its own line keeps its direction.
        if (arc_last) {
            const dcurve *g = &last->geom;
            double ds, de;
            TOV_TRY(mat__query_edge_dir_clock(MAT_CONT_TYPE_CURVE, g->ps.x, g->ps.y, g->pe.x, g->pe.y, g->pc.x,
                                              g->pc.y, MAT_CURVE_GET_CW(g->flags), &ds, &de));
            cp->dir = de;
        }
    }
    return 0;
}

/* ---- loading ------------------------------------------------------------ */

int mat_dcont_add_edge(dcont *dc, const mat_cont_struc *record, int first_of_poly)
{
    dcont_local_edge e;
    TOV_TRY(mat_dcont_edge_from_record(record, &e));
    // At the start of a polygon the last edge belongs to the polygon before it, so there is no
    // joint to trim. For later edges the trimming has to come before the append, which stores a
    // copy of e.
    if (!first_of_poly && dc->nedges > 0)
        TOV_TRY(mat_dcont_trim_cusp(dc, &e));
    int idx = -1;
    TOV_TRY(mat_dcont_append_edge(&e, dc, &idx));
    TOV_TRY(mat_dcont_register_edge(idx, dc));
    TOV_TRY(mat_dcont_add_cp_pair(idx, NULL, 0, dc));
    return 0;
}

static int load_polys(dcont *dc, const mat_cont_struc *cont, const mat_cont_poly_entry *list, int num)
{
    // The first pass only counts, so that index and arrays can be made in their final size before
    // the second pass fills them.
    long long total = 0;
    for (int i = 0; i < num; i++) {
        mat_cont_struc *poly = NULL;
        int n = 0;
        TOV_TRY(mat__cont_get_poly(cont, list[i].nr, &poly));
        TOV_TRY(mat__poly_get_nedges(poly, &n));
        total += n;
    }
    // The limit keeps E, and also the 2 * E control points, within the range of int.
    TOV_CHECK(total <= 100000000, "num_edges <= 100000000", ERR_ARG);
    const int E = (int)total;
    // An empty contour gets no index and no arrays; mat__dcont_load_cont then leaves before the
    // sorts, which would need the index.
    if (E == 0)
        return 0;
    const int quanta[4] = {E, 200, E, 200};
    // The index has to exist before the first edge is added, because the registration skips the
    // entry when there is none.
    TOV_TRY(tov__2d_create(NULL, 0, quanta, &dc->index_id));
    dc->cp_array = (dcont_cp *)TOV_CALLOC(2LL * E, sizeof(dcont_cp));
    TOV_CHECK(TOV_PTR_OK(dc->cp_array), "dcont->cp_array", ERR_MEM);
    dc->cp_array_alloc = 2 * E;
    dc->local_edges = (dcont_local_edge *)TOV_CALLOC(E, sizeof(dcont_local_edge));
    TOV_CHECK(TOV_PTR_OK(dc->local_edges), "((unsigned int)(dcont->local_edges) > 1000)", ERR_MEM);
    dc->alloc_local_edges = E;
    for (int i = 0; i < num; i++) {
        mat_cont_struc *poly = NULL;
        int n = 0;
        TOV_TRY(mat__cont_get_poly(cont, list[i].nr, &poly));
        TOV_TRY(mat__poly_get_nedges(poly, &n));
        // The first two records of a polygon are not edges, so edge k is record k + 2.
        for (int k = 0; k < n; k++)
            TOV_TRY(mat_dcont_add_edge(dc, &poly[k + 2], k == 0));
        // All polygons share one chain, and this mark is what tells write_chain where one of them
        // ends.
        if (n > 0 && dc->last_edge >= 0)
            dc->local_edges[dc->last_edge].f |= MAT_DCONT_F_EOP;
    }
    return 0;
}

int mat__dcont_load_cont(const mat_cont_struc *cont, int dcd)
{
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)), MAT_CONT_OR_POLY_TEXT("cont"),
              ERR_ARG);
    dcont *dc = mat_dcont_get(dcd);
    if (dc == NULL)
        return ERR_ARG;
    /* A second load would lose the first arrays and index. */
    TOV_CHECK(dc->index_id == -1 && dc->local_edges == NULL && dc->cp_array == NULL && dc->nedges == 0,
              "dcont->index_id == -1 && dcont->local_edges == 0", ERR_ARG);

    mat_cont_poly_entry *list = NULL;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &num));
    // After a failure the arrays and edges loaded so far stay with the handle. It cannot be loaded
    // again, and mat__dcont_free releases them.
    int status = load_polys(dc, cont, list, num);
    TOV_FREE_SOME(list);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        return status;
    }
    if (dc->nedges == 0)
        return 0;
    // The group counts are checked here as well, so a contour whose edge ends do not pair up fails
    // at loading.
    TOV_TRY(mat_dcont_sort_cps(dc, 1));
    TOV_TRY(tov__2d_sort(dc->index_id, 1));
    return 0;
}

/* ---- write-back ----------------------------------------------------------- */

static inline int round_half_away(double v) { return mat_round(v); }

int mat_dcont_edge_record(const dcont_local_edge *e, mat_cont_struc *rec)
{
    memset(rec, 0, sizeof(*rec));
    const dcurve *g = &e->geom;
    if (e->type == MAT_CONT_TYPE_SEG) {
        MAT_REC_SET_TYPE(rec, MAT_CONT_TYPE_SEG);
        // Each end is rounded by itself, so a short segment can shrink to a point: x values 10.2
        // and 10.4 both become 10. write_chain leaves such records out.
        rec->e.seg.ps = {round_half_away(g->ps.x), round_half_away(g->ps.y)};
        rec->e.seg.pe = {round_half_away(g->pe.x), round_half_away(g->pe.y)};
        return 0;
    }
    TOV_CHECK(e->type == MAT_CONT_TYPE_CURVE, "local_edge->type != local_edge->type", ERR_ARG);
    MAT_REC_SET_TYPE(rec, MAT_CONT_TYPE_CURVE);
    rec->e.curve.ps = {round_half_away(g->ps.x), round_half_away(g->ps.y)};
    rec->e.curve.pe = {round_half_away(g->pe.x), round_half_away(g->pe.y)};
    rec->e.curve.pc = {round_half_away(g->pc.x), round_half_away(g->pc.y)};
    MAT_CURVE_SET_CW(rec->e.curve.flags, MAT_CURVE_GET_CW(g->flags));
    return 0;
}

/* Closes a polygon and, when it is a checked polygon higher than 1 unit,
 * appends it to the contour; the polygon is freed in every case. */
static int flush_poly(mat_cont_struc **poly, mat_cont_struc **cont)
{
    // Nothing was collected when the polygon had no edge left after rounding, and that is no
    // error.
    if (*poly == NULL)
        return 0;
    int status = mat__poly_close(*poly);
    // A polygon that is no longer a checked one after closing is dropped without an error, as is
    // one of height 1 or less. The difference is formed in 64 bits because the limits may lie at
    // both ends of the int range.
    if (status == 0 && mat_cont_is_poly(*poly)) {
        const limits *l = &(*poly)[1].e.lim.limits;
        if ((long long)l->y_max - l->y_min > 1)
            status = mat__cont_add_phys_poly(*poly, cont);
    }
    mat__poly_free(*poly);
    *poly = NULL;
    return TOV_TRACED(status);
}

static int write_chain(dcont *dc, mat_cont_struc **cont, mat_cont_struc **poly)
{
    int idx = -1;
    dcont_local_edge *e = NULL;
    while (mat_dcont_next_edge(&idx, dc, &e)) {
        mat_cont_struc rec;
        TOV_TRY(mat_dcont_edge_record(e, &rec));
        // Only segments are tested. An arc whose ends round to the same point may be a full circle
        // and is kept.
        const bool flat = MAT_REC_TYPE(&rec) == MAT_CONT_TYPE_SEG && rec.e.seg.ps.x == rec.e.seg.pe.x &&
                          rec.e.seg.ps.y == rec.e.seg.pe.y;
        if (!flat) {
            // The polygon is made with its first usable edge, so one whose edges all vanish never
            // comes into being.
            if (*poly == NULL)
                TOV_TRY(mat__poly_create_fn(2, poly, __FILE__, __LINE__));
            TOV_TRY(mat__poly_add_edges(poly, &rec, 1));
        }
        // This stands outside the test for flat edges on purpose: the last edge of a polygon may
        // round away, and the polygon must still be ended there, or the next one would be joined
        // to it.
        if (e->f & MAT_DCONT_F_EOP)
            TOV_TRY(flush_poly(poly, cont));
    }
    return 0;
}

int mat__dcont_to_cont(int dcd, mat_cont_struc **cont)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    *cont = NULL;
    dcont *dc = mat_dcont_get(dcd);
    if (dc == NULL)
        return ERR_ARG;
    mat_cont_struc *out = NULL, *poly = NULL;
    TOV_TRY(mat__cont_create_fn(dc->nedges + 2, &out, __FILE__, __LINE__));
    int status = write_chain(dc, &out, &poly);
    // Something is left here after a failure, or when edges follow the last end mark. It is not
    // part of the result and has to be freed.
    if (poly != NULL)
        mat__poly_free(poly);
    if (status != 0) {
        // The caller sees either a complete contour, which it then owns, or a null pointer.
        mat__cont_free(out);
        status_check(__FILE__, __LINE__);
        return status;
    }
    *cont = out;
    return 0;
}

int mat__dcont_normalize_cont(const mat_cont_struc *cont, mat_cont_struc **new_cont)
{
    TOV_CHECK_PTR(new_cont, ERR_ARG);
    *new_cont = NULL;
    int dcd = 0;
    TOV_TRY(mat__dcont_create(&dcd));
    // Nothing is edited between loading and writing back, so the changes come from those two steps
    // alone: flat arcs become chords, cusps are trimmed, coordinates are rounded, and edges or
    // polygons that shrink away are left out.
    int status = mat__dcont_load_cont(cont, dcd);
    if (status == 0)
        status = mat__dcont_to_cont(dcd, new_cont);
    // The handle is released whether or not the steps succeeded. The status returned is that of
    // the loading or the write-back, not that of the release.
    mat__dcont_free(dcd);
    return TOV_TRACED(status);
}
