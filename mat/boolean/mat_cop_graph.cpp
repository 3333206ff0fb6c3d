/*
 * mat_cop_graph.cpp -- the record pool, the graph chain and its box index,
 * edge values, and the engine's per-thread state.
 *
 * The pool grows by realloc, by 1000 records at first and then by its own
 * size: indexes stay valid, and a large pool (the clean-up union of a long
 * offset line) is not copied once per thousand records.  A graph is
 * emptied by splicing its whole chain onto the free list.
 */
#include "mat/boolean/mat_cop_graph.h"

#include <limits.h>
#include <string.h>

#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_exact.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/query/mat_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM

/* ------------------------------------------------------------------ */
/* pools                                                                */
/* ------------------------------------------------------------------ */

void mat_cop_pool_wire(local_edges_store *store, local_edges_control *pool)
{
    store->local_edges = nullptr;
    store->alloc_local_edges = 0;
    store->free_local_edges = -1;
    store->num_free = 0;
    store->num_made = 0;
    pool->num_free = &store->num_free;
    pool->num_made = &store->num_made;
    pool->num_alloc = &store->alloc_local_edges;
    pool->free_local_edges = &store->free_local_edges;
    pool->local_edges = &store->local_edges;
}

void mat_cop_pool_release(local_edges_control *pool)
{
    if (*pool->local_edges != nullptr)
        TOV_FREE(*pool->local_edges);
    *pool->local_edges = nullptr;
    *pool->num_alloc = 0;
    *pool->free_local_edges = -1;
    *pool->num_free = 0;
    *pool->num_made = 0;
}

void mat_cop_graph_init(g_cont *g)
{
    g->first = -1;
    g->last = -1;
    g->num = 0;
    g->index_id = -1;
    g->first_touched = -1;
    g->num_touched = 0;
    g->limits = mat_cop_dlimits_empty();
}

/* Adds records: MAT_COP_POOL_STEP at first, then as many as the pool
 * holds, so that a large pool is not copied once per step.  The new ones
 * are only counted: each is cleared when it is first handed out, so that
 * memory the pool never reaches is never written.  Only the records made
 * so far move (a large pool to memory fit for dense writes).  A refused
 * growth changes nothing. */
static int pool_grow(local_edges_control *pool)
{
    const int old = *pool->num_alloc;
    const int step = old < MAT_COP_POOL_STEP || old > INT_MAX / 2 ? MAT_COP_POOL_STEP : old;
    const long long bytes = ((long long)old + step) * (long long)sizeof(local_edge);
    const long long made = (long long)*pool->num_made * (long long)sizeof(local_edge);
    local_edge *_new_buf = (local_edge *)TOV_REALLOC_DENSE(*pool->local_edges, made, bytes);
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    *pool->local_edges = _new_buf;
    *pool->num_alloc = old + step;
    *pool->num_free += step;
    return 0;
}

/* Given-back records go first, most recent first; then the never handed
 * out ones in index order (the order a chain of fresh records behind the
 * given-back ones would hand them out in). */
int mat_cop_alloc_edge(local_edges_control *pool, int *num_edge_p)
{
    local_edges_control *local_edges_control = pool;
    TOV_CHECK(TOV_PTR_OK(num_edge_p) && TOV_PTR_OK(local_edges_control),
              "((unsigned int)(num_edge_p) > 1000) && ((unsigned int)(local_edges_control) > 1000)", ERR_ARG);
    int head = *pool->free_local_edges;
    if (head == -1) {
        if (*pool->num_made == *pool->num_alloc)
            TOV_TRY(pool_grow(pool));
        head = (*pool->num_made)++;
        memset(&(*pool->local_edges)[head], 0, sizeof(local_edge));
    } else {
        TOV_CHECK(head >= 0 && head < *pool->num_made, "*free_local_edges < *alloc_local_edges", ERR_ARG);
        *pool->free_local_edges = (*pool->local_edges)[head].next;
    }
    local_edge *e = &(*pool->local_edges)[head];
    (*pool->num_free)--;
    e->f = (uint16_t)(e->f & ~(MAT_COP_F_DEL | MAT_COP_F_MOVED | MAT_COP_F_TOUCHED));
    e->next = -1;
    e->prev = -1;
    e->next_touched = -1;
    *num_edge_p = head;
    return 0;
}

void mat_cop_free_edge(local_edges_control *pool, int index)
{
    local_edge *e = &(*pool->local_edges)[index];
    e->next = *pool->free_local_edges;
    e->prev = -1;
    *pool->free_local_edges = index;
    (*pool->num_free)++;
}

/* ------------------------------------------------------------------ */
/* graph chain                                                          */
/* ------------------------------------------------------------------ */

int mat_cop_clear_graph(g_cont *g_cont, local_edges_control *pool)
{
    local_edges_control *local_edges_control = pool;
    TOV_CHECK(TOV_PTR_OK(g_cont) && TOV_PTR_OK(local_edges_control),
              "((unsigned int)(g_cont) > 1000) && ((unsigned int)(local_edges_control) > 1000)", ERR_ARG);
    g_cont->limits = mat_cop_dlimits_empty();
    mat_cop_rays_cleared(g_cont);
    if (g_cont->first == -1)
        return 0;
    const int last = g_cont->last;
    TOV_CHECK(last >= 0 && last < *local_edges_control->num_alloc,
              "last >= 0 && last < *(local_edges_control->num_alloc)", ERR_ARG);
    if (g_cont->index_id >= 0) {
        mat_cop_eng()->index_changes++;
        TOV_TRY(tov__2d_clear(g_cont->index_id));
    }
    local_edge *edges = *pool->local_edges;
    edges[last].next = *pool->free_local_edges;
    *pool->free_local_edges = g_cont->first;
    *pool->num_free += g_cont->num;
    g_cont->first = -1;
    g_cont->last = -1;
    g_cont->first_touched = -1;
    g_cont->num = 0;
    g_cont->num_touched = 0;
    return 0;
}

int mat_cop_grid_edge(g_cont *g_cont, const local_edge *edge, int index, int op)
{
    TOV_CHECK(g_cont->index_id >= 0, "cont->index_id >= 0", ERR_ARG);
    mat_cop_eng()->index_changes++;
    /* A moved edge is counted by no cached block (the blocks skip it), so
     * filing or dropping it leaves them right; the snap and the value
     * reset drop its blocks when the flag goes. */
    if (!mat_cop_moved(edge))
        mat_cop_rays_touch_edge(g_cont, index, &edge->limits);
    if (op == 0) {
        const dlimits *l = &edge->limits;
        const int xmin = mat_cop_cell_lo(l->x_min), ymin = mat_cop_cell_lo(l->y_min);
        const int xmax = mat_cop_cell_hi(l->x_max), ymax = mat_cop_cell_hi(l->y_max);
        if (ymax < ymin) {
            tov__log_disable_stdout();
            tov__log_assert("ymax >= ymin", __FILE__, __LINE__);
            tov__log_enable_stdout();
            return ERR_ARG;
        }
        TOV_TRY(tov__2d_update(g_cont->index_id, xmin, ymin, xmax, ymax, index));
        mat_cop_rays_filed(g_cont, index, 1);
        return 0;
    }
    if (op == 1) {
        TOV_TRY(tov__2d_remove(g_cont->index_id, index));
        mat_cop_rays_filed(g_cont, index, 0);
        return 0;
    }
    TOV_CHECK(0, "op != op", ERR_ARG);
    return ERR_ARG;
}

int mat_cop_append_edge(int index, local_edges_control *pool, g_cont *g_cont, local_edge *edge, char no_limits)
{
    struct g_cont *cont = g_cont;
    local_edges_control *local_edges_control = pool;
    TOV_CHECK(TOV_PTR_OK(cont) && TOV_PTR_OK(edge) && TOV_PTR_OK(local_edges_control),
              "((unsigned int)(cont) > 1000) && ((unsigned int)(edge) > 1000) && "
              "((unsigned int)(local_edges_control) > 1000)",
              ERR_ARG);
    TOV_CHECK(index >= 0 && index < *pool->num_alloc, "edge_index < *(local_edges_control->num_alloc)", ERR_ARG);
    local_edge *edges = *pool->local_edges;
    const int last = cont->last;
    if (last == -1) {
        TOV_CHECK(cont->first == -1, "cont->first == -1", ERR_ARG);
        cont->first = index;
    } else {
        TOV_CHECK(last >= 0 && last < *local_edges_control->num_alloc, "last < *(local_edges_control->num_alloc)",
                  ERR_ARG);
        edges[last].next = index;
    }
    edges[index].next = -1;
    edges[index].prev = last;
    cont->last = index;
    cont->num++;
    if (!no_limits)
        mat_cop_dlimits_add(&cont->limits, &edge->limits);
    if (cont->index_id >= 0)
        TOV_TRY(mat_cop_grid_edge(cont, edge, index, 0));
    return 0;
}

int mat_cop_unlink_edge(g_cont *g_cont, int index, char keep, local_edges_control *pool)
{
    const int alloc_local_edges = *pool->num_alloc;
    const int num_edge = index;
    TOV_CHECK(num_edge >= 0 && num_edge < alloc_local_edges, "num_edge >= 0 && num_edge <alloc_local_edges",
              ERR_ARG);
    local_edge *local_edges = *pool->local_edges;
    const int num_prev = local_edges[num_edge].prev, num_next = local_edges[num_edge].next;
    /* Every link is checked before anything changes. */
    if (num_prev != -1) {
        TOV_CHECK(num_prev >= 0 && num_prev < alloc_local_edges, "num_prev < alloc_local_edges", ERR_ARG);
        TOV_CHECK(local_edges[num_prev].next == num_edge, "local_edges[num_prev].next == num_edge", ERR_ARG);
    }
    if (num_next != -1) {
        TOV_CHECK(num_next >= 0 && num_next < alloc_local_edges, "num_next < alloc_local_edges", ERR_ARG);
        TOV_CHECK(local_edges[num_next].prev == num_edge, "local_edges[num_next].prev == num_edge", ERR_ARG);
    }
    if (g_cont->last == num_edge)
        TOV_CHECK(num_next == -1, "num_next == -1", ERR_ARG);
    if (g_cont->first == num_edge)
        TOV_CHECK(num_prev == -1, "num_prev == -1", ERR_ARG);

    if (g_cont->index_id >= 0)
        TOV_TRY(mat_cop_grid_edge(g_cont, &local_edges[num_edge], num_edge, 1));
    if (num_prev != -1)
        local_edges[num_prev].next = num_next;
    if (num_next != -1)
        local_edges[num_next].prev = num_prev;
    if (g_cont->last == num_edge)
        g_cont->last = num_prev;
    if (g_cont->first == num_edge)
        g_cont->first = num_next;
    if (mat_cop_touched(&local_edges[num_edge]))
        g_cont->num_touched--;
    g_cont->num--;
    local_edges[num_edge].next = -1;
    local_edges[num_edge].prev = -1;
    if (!keep)
        mat_cop_free_edge(pool, num_edge);
    return 0;
}

void mat_cop_touch_edge(g_cont *g_cont, local_edges_control *pool, int index)
{
    local_edge *e = &(*pool->local_edges)[index];
    if (mat_cop_touched(e))
        return;
    mat_cop_set_touched(e, 1);
    e->next_touched = g_cont->first_touched;
    g_cont->first_touched = index;
    g_cont->num_touched++;
}

/* ------------------------------------------------------------------ */
/* edge values                                                          */
/* ------------------------------------------------------------------ */

void mat_cop_seg_values(local_edge *e)
{
    const double xs = e->curve.ps.x, ys = e->curve.ps.y, xe = e->curve.pe.x, ye = e->curve.pe.y;
    e->limits.x_min = xs < xe ? xs : xe;
    e->limits.x_max = xs < xe ? xe : xs;
    e->limits.y_min = ys < ye ? ys : ye;
    e->limits.y_max = ys < ye ? ye : ys;
    if (fabs(xs - xe) <= MAT_COP_EPS) {
        mat_cop_set_ornt(e, MAT_COP_ORNT_VERTICAL);
    } else if (fabs(ys - ye) <= MAT_COP_EPS) {
        mat_cop_set_ornt(e, MAT_COP_ORNT_HORIZONTAL);
    } else {
        mat_cop_set_ornt(e, MAT_COP_ORNT_SLOPED);
        e->cons.seg.slope = (ys - ye) / (xs - xe);
        e->cons.seg.intercept = ys - e->cons.seg.slope * xs;
    }
}

int mat_cop_arc_angles(local_edge *e)
{
    double ang = 0.0, sweep = 0.0;
    TOV_CHECK(mat_cop_arc_sweep(&e->curve, &ang, &sweep) == 0,
              "(dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.)", ERR_ARG);
    e->cons.curve.ang = ang;
    e->cons.curve.sweep = sweep;
    return 0;
}

/* ------------------------------------------------------------------ */
/* adding edges                                                         */
/* ------------------------------------------------------------------ */

int mat_cop_add_seg(double xs, double ys, double xe, double ye, int bv, g_cont *g, local_edges_control *pool,
                    int *index_p)
{
    int index = -1;
    TOV_TRY(mat_cop_alloc_edge(pool, &index));
    local_edge *e = &(*pool->local_edges)[index];
    e->curve.ps.x = xs;
    e->curve.ps.y = ys;
    e->curve.pe.x = xe;
    e->curve.pe.y = ye;
    e->curve.pc.x = 0.0;
    e->curve.pc.y = 0.0;
    e->curve.flags = 0;
    e->type = MAT_CONT_TYPE_SEG;
    mat_cop_set_bvs(e, bv);
    mat_cop_seg_values(e);
    if (index_p != nullptr)
        *index_p = index;
    if (g != nullptr)
        TOV_TRY(mat_cop_append_edge(index, pool, g, e, 0));
    return 0;
}

/* An arc edge from a CURVE record. */
static int add_arc(int bv, const mat_curve *c, g_cont *g, char reverse, local_edges_control *pool)
{
    const int xs = c->ps.x, ys = c->ps.y, xe = c->pe.x, ye = c->pe.y, xc = c->pc.x, yc = c->pc.y;
    if (xs == xc && ys == yc) {
        TOV_CHECK(xe == xc && ye == yc, "xe == xc && ye == yc", ERR_ARG);
        return 0;
    }
    int index = -1;
    TOV_TRY(mat_cop_alloc_edge(pool, &index));
    local_edge *e = &(*pool->local_edges)[index];
    const point ps = reverse ? c->pe : c->ps, pe = reverse ? c->ps : c->pe;
    const int cw = MAT_CURVE_GET_CW(c->flags) ^ (reverse ? 1 : 0);
    e->curve.ps.x = ps.x;
    e->curve.ps.y = ps.y;
    e->curve.pe.x = pe.x;
    e->curve.pe.y = pe.y;
    e->curve.pc.x = xc;
    e->curve.pc.y = yc;
    e->curve.flags = cw ? MAT_CURVE_CW_BIT : 0;
    e->type = MAT_CONT_TYPE_CURVE;
    mat_cop_set_bvs(e, bv);
    double r = 0.0;
    int st = mat__trans_dcurve_round(&e->curve, &r);
    if (st == 0)
        st = mat__trans_dcurve_limits(&e->curve, r, &e->limits);
    if (st == 0) {
        e->cons.curve.r = r;
        st = mat_cop_arc_angles(e);
    }
    if (st != 0) {
        mat_cop_free_edge(pool, index);
        return TOV_TRACED(st);
    }
    TOV_TRY(mat_cop_append_edge(index, pool, g, e, 0));
    return 0;
}

int mat_cop_add_edge(int bv, const mat_cont_struc *record, g_cont *g, char reverse, local_edges_control *pool)
{
    const int type = MAT_REC_TYPE(record);
    if (type == MAT_CONT_TYPE_SEG) {
        const mat_seg *s = &record->e.seg;
        if (reverse)
            TOV_TRY(mat_cop_add_seg(s->pe.x, s->pe.y, s->ps.x, s->ps.y, bv, g, pool, nullptr));
        else
            TOV_TRY(mat_cop_add_seg(s->ps.x, s->ps.y, s->pe.x, s->pe.y, bv, g, pool, nullptr));
        return 0;
    }
    if (type == MAT_CONT_TYPE_CURVE) {
        TOV_TRY(add_arc(bv, &record->e.curve, g, reverse, pool));
        return 0;
    }
    TOV_CHECK(0, "type != type", ERR_ARG);
    return ERR_ARG;
}

/* ------------------------------------------------------------------ */
/* engine state                                                         */
/* ------------------------------------------------------------------ */

namespace {

/* A thread's engine state before its first use: no blocks, empty graphs
 * and pool, the critical arrays wired to their counts. */
void wire_state(mat_cop_state *eng)
{
    memset(eng, 0, sizeof *eng);
    mat_cop_graph_init(&eng->g_c1);
    mat_cop_graph_init(&eng->g_c2);
    mat_cop_pool_wire(&eng->store, &eng->pool);
    eng->cps.num = &eng->cp_array_num;
    eng->cps.alloc = &eng->cp_alloc;
    eng->cps.cp_array = &eng->cp_array;
    eng->ces.num = &eng->ce_array_num;
    eng->ces.alloc = &eng->ce_alloc;
    eng->ces.ce_array = &eng->ce_array;
}

/* Gives back every block the state holds (the box index included). */
void free_blocks(mat_cop_state *eng)
{
    if (eng->g_c1.index_id >= 0)
        tov__2d_delete(eng->g_c1.index_id);
    if (eng->ready) {
        mat__int_destruct(&eng->ip);
        tov__sort_ind_list_destruct(&eng->hits);
    }
    if (eng->cls_ready)
        tov__sort_ind_list_destruct(&eng->cls_hits);
    if (eng->box_ready)
        tov__sort_ind_list_destruct(&eng->box_hits);
    if (eng->box_far != nullptr)
        TOV_FREE(eng->box_far);
    if (eng->cp_array != nullptr)
        TOV_FREE(eng->cp_array);
    if (eng->ce_array != nullptr)
        TOV_FREE(eng->ce_array);
    if (eng->end_splits != nullptr)
        TOV_FREE(eng->end_splits);
    mat_cop_pool_release(&eng->pool);
}

struct engine_holder {
    mat_cop_state eng;

    engine_holder() { wire_state(&eng); }

    /* A thread that ran the engine gives its blocks back when it ends. */
    ~engine_holder()
    {
        free_blocks(&eng);
        /* the inline accessor must not hand out the state after this */
        mat_cop_eng_reached = nullptr;
    }
};

thread_local engine_holder engine;

} // namespace

thread_local constinit mat_cop_state *mat_cop_eng_reached = nullptr;

mat_cop_state *mat_cop_eng_first(void)
{
    mat_cop_eng_reached = &engine.eng;
    return &engine.eng;
}

int mat_cop_engine_setup(void)
{
    mat_cop_state *eng = mat_cop_eng();
    if (eng->ready)
        return 0;
    TOV_TRY(mat__int_construct(&eng->ip, 2));
    int st = tov__sort_ind_list_construct(&eng->hits, 1000, 1000);
    if (st != 0) {
        mat__int_destruct(&eng->ip);
        return TOV_TRACED(st);
    }
    /* the location pass's kept hits and their flags (mat_cop_box_walk.h):
     * made with the engine, so that later calls add no blocks */
    if (!eng->box_ready) {
        st = tov__sort_ind_list_construct(&eng->box_hits, 1000, 1000);
        if (st == 0) {
            eng->box_far = (unsigned char *)TOV_MALLOC(1000);
            if (!TOV_PTR_OK(eng->box_far)) {
                eng->box_far = nullptr;
                tov__sort_ind_list_destruct(&eng->box_hits);
                tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
                st = ERR_MEM;
            }
        }
        if (st != 0) {
            tov__sort_ind_list_destruct(&eng->hits);
            mat__int_destruct(&eng->ip);
            return TOV_TRACED(st);
        }
        eng->box_far_alloc = 1000;
        eng->box_ready = 1;
    }
    const int index_id = eng->g_c1.index_id;
    mat_cop_graph_init(&eng->g_c1);
    mat_cop_graph_init(&eng->g_c2);
    eng->g_c1.index_id = index_id;
    eng->ready = 1;
    return 0;
}

long long mat_cop_engine_kept_bytes(void)
{
    const mat_cop_state *eng = &engine.eng;
    return (long long)eng->store.alloc_local_edges * (long long)sizeof(local_edge) +
           (long long)eng->cp_alloc * (long long)sizeof(crit_point) +
           (long long)eng->ce_alloc * (long long)sizeof(crit_edge);
}

int mat_cop_engine_release(void)
{
    if (mat_cop_engine_busy()) {
        tov__log_assert("!mat_cop_engine_busy", __FILE__, __LINE__);
        return ERR_ARG;
    }
    mat_cop_state *eng = &engine.eng;
    /* The counters outlive the blocks, and the change count only rises:
     * a find kept from before cannot pass for one of the new index. */
    const mat_cop_stats stats = eng->stats;
    const long long changes = eng->index_changes;
    free_blocks(eng);
    wire_state(eng);
    eng->stats = stats;
    eng->index_changes = changes + 1;
    return 0;
}

int mat_cop_engine_fold_done(void)
{
    mat_cop_state *eng = mat_cop_eng();
    mat_cop_rays_release();
    if (eng->g_c1.index_id < 0)
        return 0;
    /* finds kept from before the clear cannot pass for the empty index's */
    eng->index_changes++;
    /* A clear keeps the queue's room: a queue still standing (a pass that
     * ended after a retry) is folded in first, which gives its room back,
     * so that the engine holds the same blocks after every pass. */
    tov_2d_info info;
    TOV_TRY(tov__2d_get_info(eng->g_c1.index_id, &info));
    if (info.alloc_b_unsort > 0)
        TOV_TRY(tov__2d_sort(eng->g_c1.index_id, 1));
    TOV_TRY(tov__2d_clear(eng->g_c1.index_id));
    return 0;
}

void mat_cop_engine_trim(long long keep_bytes)
{
    if (mat_cop_engine_busy())
        return;
    if (mat_cop_engine_kept_bytes() > keep_bytes)
        (void)mat_cop_engine_release();
}
