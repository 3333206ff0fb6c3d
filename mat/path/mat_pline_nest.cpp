/*
 * mat_pline_nest.cpp -- nesting closed polygons: which polygon lies inside
 * which, the nesting level of each, and one contour per outermost polygon
 * with the polygons inside it as alternating holes and islands.
 */
#include "mat/path/mat_pline.h"

#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/path/mat_pline_int.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

// The open, step and close calls of one progress frame all get the same string. The second pass in
// pl_sort_core must therefore step with the name it gave to pl_nest_levels.
#define PL_NEST_FRAME "Order polygones into contours..."
#define PL_LEVEL_FRAME "Order polygones accoring to inclusion..."

// Wraps the contour without copying it and casts the const away, so the shape only borrows the
// pointer. It may go to pl_free_ops only when the contour is a private copy, as in pl_add_poly_op.
static shape pl_cont_shape(const mat_cont_struc *c)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    s.s.cont = (mat_cont_struc *)c;
    return s;
}

// Enters the bounding box of the shape under id, in index cells of 65536 units, widened by tol
// plus one unit on each side. Two boxes that merely touch at a cell border thus still share a
// cell. With tol 1, x_min 65536 becomes 65534 and falls in cell 0 instead of cell 1.
int mat_pline_index_add_shape(const shape *s, int tol, int ind_id, int id)
{
    TOV_CHECK_PTR(s, PL_ERR);
    TOV_ASSERT(ind_id > 0 && id >= 0, PL_ERR);
    limits lim;
    TOV_TRY(mat__trans_shape_limits(s, &lim));
    // A negative tolerance counts as zero. The sums are done in long long so that limits near the
    // ends of the int range cannot overflow before the shift.
    const long long t = tol < 0 ? 0 : tol;
    TOV_TRY(tov__2d_update(ind_id, tov_2d_cell_clamp(((long long)lim.x_min - t - 1) >> 16),
                           tov_2d_cell_clamp(((long long)lim.y_min - t - 1) >> 16),
                           tov_2d_cell_clamp(((long long)lim.x_max + t + 1) >> 16),
                           tov_2d_cell_clamp(((long long)lim.y_max + t + 1) >> 16), id));
    return 0;
}

// Binary search, so the entries must be in ascending order. The filtering in mat_pline_inside_list
// keeps the order of the entries it retains.
static bool pl_list_has(const ind_list *l, int v)
{
    int lo = 0, hi = l->num - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (l->ind[mid] == v)
            return true;
        if (l->ind[mid] < v)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

// Reduces the index hits for poly_id to the polygons that lie inside it, then raises the level of
// each by one. Once this has run for every polygon, level[j] is the number of polygons around j.
// If A holds B and B holds C, the lists are A: B, C; B: C; C: empty, and the levels are 0, 1 and
// 2. The list must be constructed, the index sorted and the levels zeroed beforehand, and a second
// run for the same polygon would count twice.
int mat_pline_inside_list(int poly_id, mat_cont_struc *const *poly_set, int n_poly, int ind_id,
                          ind_list *int_list_set, int *level)
{
    TOV_CHECK(poly_id >= 0 && poly_id < n_poly, "poly_id >= 0 && poly_id < n_poly", PL_ERR);
    TOV_CHECK_PTR(poly_set, PL_ERR);
    TOV_CHECK_PTR(int_list_set, PL_ERR);
    TOV_CHECK_PTR(level, PL_ERR);
    const mat_cont_struc *pi = poly_set[poly_id];
    limits bi;
    TOV_TRY(mat__cont_get_cont_limits(pi, &bi));
    ind_list *list = &int_list_set[poly_id];
    // The query box needs no widening, because the boxes were widened when they were entered in
    // the index.
    TOV_TRY(tov__2d_find(ind_id, tov_2d_cell_clamp((long long)bi.x_min >> 16),
                         tov_2d_cell_clamp((long long)bi.y_min >> 16), tov_2d_cell_clamp((long long)bi.x_max >> 16),
                         tov_2d_cell_clamp((long long)bi.y_max >> 16), 1, list));
    const shape si = pl_cont_shape(pi);
    int kept = 0;
    for (int k = 0; k < list->num; k++) {
        const int j = list->ind[k];
        TOV_CHECK(j >= 0 && j < n_poly, "j >= 0 && j < n_poly", PL_ERR);
        if (j == poly_id)
            continue;
        // Two polygons cannot hold each other, so a known inclusion the other way spares the
        // costly distance test. Only lists of lower ids are consulted: polygons are handled in
        // ascending order, and later lists are not yet constructed.
        if (j < poly_id && pl_list_has(&int_list_set[j], poly_id))
            continue; /* j holds i */
        limits bj;
        TOV_TRY(mat__poly_get_limits(poly_set[j], &bj));
        // The box of j must be strictly smaller on all four sides. A box from 0 to 50 in x is
        // rejected against one from 0 to 100, since 0 > 0 is false. Two identical polygons
        // therefore never hold each other.
        if (!(bj.x_min > bi.x_min && bj.y_min > bi.y_min && bj.x_max < bi.x_max && bj.y_max < bi.y_max))
            continue;
        const shape sj = pl_cont_shape(poly_set[j]);
        mat_dist d;
        memset(&d, 0, sizeof d);
        d.dist = 1;
        TOV_TRY(mat__dist(&si, &sj, &d, DIST_MODE_FULL_BOUND));
        // Polygon i was passed first and j second, so this result alone means that j lies in i.
        if (d.inclusion != MAT_DIST_INC_2_IN_1)
            continue;
        // Compacts in place: kept never exceeds k, so no entry is overwritten before it is read.
        list->ind[kept++] = j;
    }
    list->num = kept;
    // Levels change only after all candidates have been tested, so a failure above leaves them as
    // they were.
    for (int k = 0; k < kept; k++)
        level[list->ind[k]]++;
    return 0;
}

// Appends the edge shapes of one polygon as operands with the same op as the polygon itself. The
// array may move while growing, so the caller must go on with the updated pointer, count and
// capacity. After a failure the count still covers just the entries that pl_free_ops has to
// release.
int mat_pline_add_thick_ops(cont_op **cont_op_p, int *c_cop_id_p, int *cop_n_alloc_p, const mat_pline_th_edges *edges,
                            int op)
{
    TOV_CHECK_PTR(cont_op_p, PL_ERR);
    TOV_CHECK_PTR(c_cop_id_p, PL_ERR);
    TOV_CHECK_PTR(cop_n_alloc_p, PL_ERR);
    TOV_CHECK(op == 1 || op == 3, "op == 1 || op == 3", PL_ERR);
    if (edges == NULL || edges->num <= 0)
        return 0;
    TOV_CHECK_PTR(edges->shapes, PL_ERR);
    for (int k = 0; k < edges->num; k++) {
        if (*c_cop_id_p >= *cop_n_alloc_p) {
            // Grows by twice the capacity, but by at least 1000 and at most 1000000 entries: 5
            // becomes 1005, then 3015. A size in bytes beyond INT_MAX is treated like a failed
            // allocation.
            long long g = 2LL * *cop_n_alloc_p;
            g = g < 1000 ? 1000 : g > 1000000 ? 1000000 : g;
            const long long want = *cop_n_alloc_p + g;
            void *nb = want > INT_MAX / (long long)sizeof(cont_op) ? NULL
                                                                   : TOV_REALLOC(*cont_op_p, want * sizeof(cont_op));
            // The old array stays valid when the reallocation fails, and *cont_op_p still points
            // to it, so the caller can free it.
            TOV_CHECK(TOV_PTR_OK(nb), "((unsigned int)(cont_op) > 1000)", PL_ERR);
            *cont_op_p = (cont_op *)nb;
            *cop_n_alloc_p = (int)want;
        }
        cont_op *o = &(*cont_op_p)[(*c_cop_id_p)++];
        memset(o, 0, sizeof *o);
        o->shape = edges->shapes[k];
        o->op = (int16_t)op;
        if (o->shape.type == MAT_SHAPE_CONT && TOV_PTR_OK(o->shape.s.cont)) {
            /* the engine may move its operands: it gets a copy */
            mat_cont_struc *dup = NULL;
            const int st = mat__cont_dup_fn(o->shape.s.cont, &dup, __FILE__, __LINE__);
            // The slot still holds the contour that belongs to edges. Taking it out of the count
            // keeps pl_free_ops from freeing that contour.
            if (st != 0) {
                (*c_cop_id_p)--;
                return TOV_TRACED(st);
            }
            o->shape.s.cont = dup;
        }
    }
    return 0;
}

/* Frees the copies that the operands hold. */
static void pl_free_ops(cont_op *ops, int n)
{
    if (ops == NULL)
        return;
    // n must be the number of filled entries, not the capacity, as the rest of the array is
    // uninitialised.
    for (int k = 0; k < n; k++)
        if (ops[k].shape.type == MAT_SHAPE_CONT)
            mat__cont_free(ops[k].shape.s.cont);
    TOV_FREE(ops);
}

// Does not check the capacity: the caller must have room for one more entry. The count rises only
// after the copy succeeded, so a failure leaves nothing to undo.
static int pl_add_poly_op(cont_op *ops, int *c, const mat_cont_struc *poly, int op)
{
    mat_cont_struc *dup = NULL;
    TOV_TRY(mat__cont_dup_fn(poly, &dup, __FILE__, __LINE__));
    memset(&ops[*c], 0, sizeof ops[*c]);
    ops[*c].shape = pl_cont_shape(dup);
    ops[*c].op = (int16_t)op;
    (*c)++;
    return 0;
}

// Builds an operand list of the outer polygon, then its inner polygons level by level, and lets
// the boolean engine combine them. Levels count from the outermost polygon, so the choice of op is
// right only if cur_poly_num has level 0. With outline_only the inner polygons and their edges are
// left out. The caller owns the result, and *cnt_p stays NULL on failure.
int mat_pline_poly_contour(mat_cont_struc *const *polys, int n_polys, int cur_poly_num, const ind_list *int_list,
                           const int *level, const mat_pline_th_edges *th_edges, int outline_only,
                           mat_cont_struc **cnt_p)
{
    TOV_CHECK_PTR(polys, PL_ERR);
    TOV_CHECK(cur_poly_num >= 0 && cur_poly_num < n_polys, "cur_poly_num >= 0 && cur_poly_num < n_polys", PL_ERR);
    TOV_CHECK_PTR(int_list, PL_ERR);
    TOV_CHECK_PTR(level, PL_ERR);
    TOV_CHECK_PTR(cnt_p, PL_ERR);
    if (th_edges != NULL)
        TOV_CHECK_PTR(th_edges, PL_ERR);
    *cnt_p = NULL;
    const mat_pline_th_edges *own_th = th_edges ? &th_edges[cur_poly_num] : NULL;
    // Nothing to combine, so a plain copy does without the engine.
    if (int_list->num == 0 && (own_th == NULL || own_th->num <= 0)) {
        TOV_TRY(mat__cont_dup_fn(polys[cur_poly_num], cnt_p, __FILE__, __LINE__));
        return 0;
    }
    int max_level = 0;
    for (int k = 0; k < int_list->num; k++) {
        const int c_id = int_list->ind[k];
        TOV_CHECK(c_id >= 0 && c_id < n_polys, "c_id >= 0 && c_id < n_polys", PL_ERR);
        // Each polygon in the list is held by at least the current one. A level of 0 would mean
        // that lists and levels do not belong together.
        TOV_CHECK(level[c_id] > 0, "level[c_id] > 0", PL_ERR);
        if (level[c_id] > max_level)
            max_level = level[c_id];
    }
    // Exactly enough for the outer and the inner polygons; only thick edges make the array grow.
    int n_alloc = int_list->num + 1;
    cont_op *ops = (cont_op *)TOV_MALLOC((size_t)n_alloc * sizeof(cont_op));
    TOV_CHECK(TOV_PTR_OK(ops), "((unsigned int)(cont_op) > 1000)", PL_ERR);
    int c = 0;
    int st = pl_add_poly_op(ops, &c, polys[cur_poly_num], 1);
    if (st == 0 && own_th)
        st = mat_pline_add_thick_ops(&ops, &c, &n_alloc, own_th, 1);
    if (st == 0 && !outline_only) {
        int used = 0, c_level = 1;
        for (; c_level <= max_level && st == 0; c_level++) {
            // Odd levels are holes (op 3), even ones islands (op 1). Going up by level puts a hole
            // before the islands inside it: an outline at level 0, its hole at 1 and an island in
            // that hole at 2 give the ops 1, 3, 1.
            const int op = (c_level & 1) ? 3 : 1;
            for (int k = 0; k < int_list->num && st == 0; k++) {
                const int c_id = int_list->ind[k];
                if (level[c_id] != c_level)
                    continue;
                if (th_edges == NULL && c >= int_list->num + 1) {
                    tov__log_assert("c_cop_id < int_list -> num+1", __FILE__, __LINE__);
                    st = PL_ERR;
                    break;
                }
                if (c >= n_alloc) {
                    long long g = 2LL * n_alloc;
                    g = g < 1000 ? 1000 : g > 1000000 ? 1000000 : g;
                    const long long want = n_alloc + g;
                    void *nb = want > INT_MAX / (long long)sizeof(cont_op) ? NULL
                                                                           : TOV_REALLOC(ops, want * sizeof(cont_op));
                    if (!TOV_PTR_OK(nb)) {
                        tov__log_assert("((unsigned int)(cont_op) > 1000)", __FILE__, __LINE__);
                        st = PL_ERR;
                        break;
                    }
                    ops = (cont_op *)nb;
                    n_alloc = (int)want;
                }
                st = pl_add_poly_op(ops, &c, polys[c_id], op);
                if (st == 0 && th_edges)
                    st = mat_pline_add_thick_ops(&ops, &c, &n_alloc, &th_edges[c_id], op);
                used++;
            }
        }
        // Every inner polygon must have been taken exactly once, and the loop must have passed the
        // highest level.
        if (st == 0 && !(used == int_list->num && c_level == max_level + 1)) {
            tov__log_assert("n_unused == 0 && (c_level == max_level+1)", __FILE__, __LINE__);
            st = PL_ERR;
        }
        if (st == 0 && th_edges == NULL && c != int_list->num + 1) {
            tov__log_assert("c_cop_id == int_list->num+1", __FILE__, __LINE__);
            st = PL_ERR;
        }
    }
    mat_cont_struc *res = NULL;
    if (st == 0)
        st = mat__cop_do(ops, c, &res, NULL);
    // The operand copies are released whether or not the engine succeeded.
    pl_free_ops(ops, c);
    if (st == 0 && res != NULL)
        st = mat__cont_make_inh(&res);
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    *cnt_p = res;
    return 0;
}

/* The work of one nesting: index, lists and levels. */
struct pl_nest_work {
    int n = 0;
    int ind_id = 0;
    ind_list *lists = NULL;
    int *level = NULL;
    const char *frame = NULL;
    // Runs on every way out of the function that holds the struct, so early returns need no
    // cleanup of their own. It frees only what was acquired up to then.
    ~pl_nest_work()
    {
        if (lists) {
            for (int i = 0; i < n; i++)
                if (lists[i].magic == TOV_SORT_IND_LIST_MAGIC)
                    tov__sort_ind_list_destruct(&lists[i]);
            TOV_FREE(lists);
        }
        TOV_FREE_SOME(level);
        if (ind_id > 0)
            tov__2d_delete(ind_id);
        if (frame)
            tov__com_progress_frame_close(frame, __FILE__, __LINE__, NULL);
    }
};

// Returns true if the progress callback asks to stop.
static bool pl_nest_step(const char *frame, int size)
{
    unsigned char stop = 0;
    tov__com_progress_step_open(frame, size, 1, __FILE__, __LINE__, &stop);
    return stop != 0;
}

/* Index, lists and levels of every polygon (with the progress steps of the
 * first pass). */
static int pl_nest_levels(mat_cont_struc *const *polys, int n_polys, const char *frame, pl_nest_work *w)
{
    w->n = n_polys;
    w->frame = frame;
    unsigned char stop = 0;
    tov__com_progress_frame_open(frame, 3 * n_polys, __FILE__, __LINE__, &stop);
    // The zeroed memory matters: levels are counted up from 0, and the destructor reads the magic
    // of each list.
    w->lists = (ind_list *)TOV_CALLOC(n_polys, sizeof(ind_list));
    w->level = (int *)TOV_CALLOC(n_polys, sizeof(int));
    TOV_CHECK(TOV_PTR_OK(w->lists) && TOV_PTR_OK(w->level), "((unsigned int)(int_list) > 1000)", PL_ERR);
    TOV_TRY(tov__2d_create(NULL, 0, NULL, &w->ind_id));
    for (int i = 0; i < n_polys; i++) {
        TOV_CHECK(TOV_PTR_OK(polys[i]), "((unsigned int)(polys[i]) > 1000)", PL_ERR);
        const shape s = pl_cont_shape(polys[i]);
        TOV_TRY(mat_pline_index_add_shape(&s, 1, w->ind_id, i));
    }
    // All boxes must be in the index before it is sorted, and it is sorted before the first
    // search.
    TOV_TRY(tov__2d_sort(w->ind_id, 1));
    // Limits how often progress is reported: 250 polygons give an interval of 2, fewer than 200
    // give 1.
    const int interval = n_polys / 100 > 1 ? n_polys / 100 : 1;
    for (int i = 0; i < n_polys; i++) {
        TOV_TRY(tov__sort_ind_list_construct(&w->lists[i], 0, 100));
        TOV_TRY(mat_pline_inside_list(i, polys, n_polys, w->ind_id, w->lists, w->level));
        if ((i + 1) % interval == 0 && pl_nest_step(frame, 1))
            return MAT_PLINE_ERR_STOP;
    }
    return 0;
}

/* Contours made so far and the list array, released on a failure. */
struct pl_nest_out {
    mat_cont_struc **conts = NULL;
    int n_cont = 0;
    ind_list *c_lists = NULL;
    int n_lists = 0;
    // Must be called by hand on failure, as there is no destructor; on success the arrays pass to
    // the caller.
    void release()
    {
        if (conts) {
            for (int k = 0; k < n_cont; k++)
                mat__cont_free(conts[k]);
            TOV_FREE(conts);
        }
        if (c_lists) {
            for (int k = 0; k < n_lists; k++)
                if (c_lists[k].magic == TOV_SORT_IND_LIST_MAGIC)
                    tov__sort_ind_list_destruct(&c_lists[k]);
            TOV_FREE(c_lists);
        }
        conts = NULL;
        c_lists = NULL;
    }
};

// Works in two passes: pl_nest_levels finds the inclusions, then each polygon of level 0 yields
// one contour from itself and its list. With A holding B, and D apart, there are two contours. No
// polygons is a success with empty outputs.
static int pl_sort_core(mat_cont_struc *const *polys, const mat_pline_th_edges *th_edges, int n_polys,
                        int outline_only, mat_cont_struc ***conts_p, int *n_cont_p, ind_list **c_lists_p)
{
    if (n_polys > 0)
        TOV_CHECK_PTR(polys, PL_ERR);
    TOV_CHECK_PTR(conts_p, PL_ERR);
    TOV_CHECK_PTR(n_cont_p, PL_ERR);
    if (c_lists_p != NULL)
        TOV_CHECK_PTR(c_lists_p, PL_ERR);
    if (th_edges != NULL)
        TOV_CHECK_PTR(th_edges, PL_ERR);
    *conts_p = NULL;
    *n_cont_p = 0;
    if (c_lists_p)
        *c_lists_p = NULL;
    if (n_polys <= 0)
        return 0;
    pl_nest_work w;
    TOV_TRY(pl_nest_levels(polys, n_polys, PL_NEST_FRAME, &w));

    int n_cont_max = 0;
    for (int i = 0; i < n_polys; i++)
        n_cont_max += w.level[i] == 0;
    pl_nest_out out;
    out.conts = (mat_cont_struc **)TOV_CALLOC(n_cont_max > 0 ? n_cont_max : 1, sizeof(mat_cont_struc *));
    TOV_CHECK(TOV_PTR_OK(out.conts), "((unsigned int)(conts) > 1000)", PL_ERR);
    if (c_lists_p) {
        out.c_lists = (ind_list *)TOV_CALLOC(n_cont_max > 0 ? n_cont_max : 1, sizeof(ind_list));
        if (!TOV_PTR_OK(out.c_lists)) {
            out.release();
            TOV_CHECK(false, "((unsigned int)(c_lists) > 1000)", PL_ERR);
        }
    }
    const int interval = n_polys / 100 > 1 ? n_polys / 100 : 1;
    int st = 0;
    for (int i = 0; i < n_polys && st == 0; i++) {
        if (w.level[i] != 0)
            continue;
        if (out.n_cont >= n_cont_max) {
            tov__log_assert("n_cont < n_cont_max", __FILE__, __LINE__);
            st = PL_ERR;
            break;
        }
        st = mat_pline_poly_contour(polys, n_polys, i, &w.lists[i], w.level, th_edges, outline_only,
                                    &out.conts[out.n_cont]);
        if (st != 0)
            break;
        // Counted only once the contour is complete, so release() covers the finished ones.
        out.n_cont++;
        if (c_lists_p) {
            ind_list *l = &out.c_lists[out.n_lists];
            // The list of a contour names its source polygons: a copy of the inner ids, plus the
            // outer polygon's own id. It is counted before the id is added, so that release()
            // destroys it even if adding fails.
            st = tov__sort_ind_list_dup(&w.lists[i], l);
            if (st == 0) {
                out.n_lists++;
                st = tov__sort_ind_list_add(l, i);
            }
        }
        if (st == 0 && out.n_cont % interval == 0 && pl_nest_step(PL_NEST_FRAME, 2))
            st = MAT_PLINE_ERR_STOP;
    }
    if (st != 0) {
        out.release();
        // A stop is passed on without a trace, since it is a request and not an error.
        return st == MAT_PLINE_ERR_STOP ? st : TOV_TRACED(st);
    }
    if (c_lists_p)
        *c_lists_p = out.c_lists;
    *conts_p = out.conts;
    *n_cont_p = out.n_cont;
    return 0;
}

int mat__pline_sort_polys(mat_cont_struc **polys, int n_polys, int outline_only, mat_cont_struc ***conts_p,
                          int *n_cont_p, ind_list **c_lists)
{
    if (n_polys > 0)
        TOV_CHECK_PTR(polys, PL_ERR);
    TOV_CHECK_PTR(conts_p, PL_ERR);
    TOV_CHECK_PTR(n_cont_p, PL_ERR);
    if (c_lists != NULL)
        TOV_CHECK_PTR(c_lists, PL_ERR);
    TOV_TRY(pl_sort_core(polys, NULL, n_polys, outline_only, conts_p, n_cont_p, c_lists));
    return 0;
}

// th_edges is indexed by polygon id and so needs n_polys entries, in the order of polys; an entry
// with num 0 adds nothing.
int mat__pline_sort_thick_polys(mat_cont_struc **polys, const mat_pline_th_edges *th_edges, int n_polys,
                                int outline_only, mat_cont_struc ***conts_p, int *n_cont_p, ind_list **c_lists)
{
    if (n_polys > 0)
        TOV_CHECK_PTR(polys, PL_ERR);
    TOV_CHECK_PTR(conts_p, PL_ERR);
    TOV_CHECK_PTR(n_cont_p, PL_ERR);
    if (c_lists != NULL)
        TOV_CHECK_PTR(c_lists, PL_ERR);
    TOV_TRY(pl_sort_core(polys, th_edges, n_polys, outline_only, conts_p, n_cont_p, c_lists));
    return 0;
}

// Runs only the first pass and hands over the level array, which the caller must free. *level_p is
// written only on success with at least one polygon.
int mat__pline_sort_polys_levels(mat_cont_struc **polys, int n_polys, int **level_p)
{
    if (n_polys > 0)
        TOV_CHECK_PTR(polys, PL_ERR);
    TOV_CHECK_PTR(level_p, PL_ERR);
    if (n_polys <= 0)
        return 0;
    pl_nest_work w;
    const int st = pl_nest_levels(polys, n_polys, PL_LEVEL_FRAME, &w);
    if (st != 0)
        return st == MAT_PLINE_ERR_STOP ? st : TOV_TRACED(st);
    *level_p = w.level;
    // Ownership has moved to the caller; without this the destructor of w would free the array
    // just returned.
    w.level = NULL;
    return 0;
}
