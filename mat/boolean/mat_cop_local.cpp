/*
 * mat_cop_local.cpp -- the choice between the local-difference fast paths
 * and the hole fast path (a shape clear of everything becomes a new hole).
 */
#include "mat/boolean/mat_cop_local.h"
#include "mat/boolean/mat_cop_local_int.h"

#include <string.h>

#include "mat/boolean/mat_cop_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM

static thread_local mat_cop_local_stats stats;

mat_cop_local_stats *mat_cop_local_stats_get(void)
{
    return &stats;
}

unsigned char mat_cop_local_mark(int i)
{
    const mat_cop_marks *m = mat_cop_op_marks();
    return i < m->alloc ? m->ignored[i] : (unsigned char)MAT_COP_IGN_NONE;
}

bool mat_cop_local_entry(const cont_op *cont_op, int num)
{
    if (num != 2 || cont_op[1].op != MAT_COP_OP_DIFF || cont_op[0].shape.type != MAT_SHAPE_CONT)
        return false;
    const mat_cont_struc *cont = cont_op[0].shape.s.cont;
    if (!TOV_PTR_OK(cont) || MAT_REC_TYPE(cont) != MAT_CONT_TYPE_HDR)
        return false;
    return mat_cop_local_mark(0) == MAT_COP_IGN_NONE;
}

int mat_cop_local_indexed(const mat_cont_struc *cont, bool *indexed, bool *trailing)
{
    *indexed = false;
    *trailing = false;
    char ind = 0;
    TOV_TRY(mat__cont_is_ind_inh(cont, &ind));
    if (!ind)
        return 0;
    *indexed = true;
    /* The main island's chain link names the first trailing island (no
     * walk along the chain: it grows with the plane). */
    *trailing = cont->e.hdr.nrec > 2 && MAT_REC_TYPE(&cont[2]) == MAT_CONT_TYPE_POLY && cont[2].e.poly.next_isl != -1;
    return 0;
}

void mat_cop_local_cells(const limits *lim, int cell[4])
{
    cell[0] = tov_2d_cell_lo(lim->x_min);
    cell[1] = tov_2d_cell_lo(lim->y_min);
    cell[2] = tov_2d_cell_hi(lim->x_max);
    cell[3] = tov_2d_cell_hi(lim->y_max);
}

int mat_cop_fast_paths(cont_op *cont_op, int num, mat_cont_struc **cres_p, const cop_setup *setup, int *done)
{
    TOV_CHECK_PTR(done, ERR_ARG);
    *done = 0;
    if (!TOV_PTR_OK(cont_op) || !mat_cop_local_entry(cont_op, num))
        return 0;
    stats.offered++;
    if (setup->local_diff)
        TOV_TRY(mat_cop_local_diff(cont_op, num, cres_p, setup));
    else
        TOV_TRY(mat_cop_hole_fast_path(cont_op, num, cres_p));
    if (*cres_p != nullptr) {
        *done = 1;
        stats.taken++;
    } else
        stats.declined++;
    return 0;
}

/* ---- the hole fast path ---- */

/* Holes of the contour whose index cells meet the shape's box (a work list
 * of the thread, built once; a nested use gets a list of its own). */
namespace {
/* The thread's hole list, given back when the thread ends. */
struct hole_store {
    ind_list list{};
    bool busy = false;
    ~hole_store()
    {
        if (list.magic != 0)
            tov__sort_ind_list_destruct(&list);
    }
};
thread_local hole_store store;

struct hole_list {
    ind_list *list = nullptr;
    ind_list own{};
    bool borrowed = false;
    int take()
    {
        if (!store.busy) {
            if (store.list.magic == 0)
                TOV_TRY(tov__sort_ind_list_construct(&store.list, 10, 100));
            store.busy = true;
            borrowed = true;
            list = &store.list;
        } else {
            TOV_TRY(tov__sort_ind_list_construct(&own, 10, 100));
            list = &own;
        }
        return 0;
    }
    ~hole_list()
    {
        if (borrowed)
            store.busy = false;
        else if (list == &own)
            tov__sort_ind_list_destruct(&own);
    }
};
} // namespace

/* The shape measured against a hole turned into an island: *clear when it
 * stays 10 units or more away and neither holds the other. */
static int clear_of_hole(const mat_cont_struc *hole, const shape *shp, bool *clear)
{
    *clear = false;
    mat_cont_struc *isl = nullptr;
    TOV_TRY(mat__cont_dup(hole, &isl));
    int st = mat__poly_change_dir(isl);
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = 10;
    if (st == 0) {
        shape s;
        memset(&s, 0, sizeof s);
        s.type = MAT_SHAPE_CONT;
        s.s.cont = isl;
        st = mat__dist(&s, shp, &d, DIST_MODE_FULL_BOUND);
    }
    mat__cont_free(isl);
    TOV_TRY(st);
    *clear = d.dist >= 10 && !d.intersect && d.inclusion == MAT_DIST_INC_NONE;
    return 0;
}

int mat_cop_hole_fast_path(cont_op *cont_op, int num, mat_cont_struc **cres_p)
{
    TOV_CHECK(TOV_PTR_OK(cont_op) && TOV_PTR_OK(cres_p),
              "((unsigned int)(cont_op) > 1000) && ((unsigned int)(cres_p) > 1000)", ERR_ARG);
    *cres_p = nullptr;
    if (!mat_cop_local_entry(cont_op, num) || mat_cop_local_mark(1) != MAT_COP_IGN_NONE)
        return 0;
    const shape *shp = &cont_op[1].shape;
    if (shp->type == MAT_SHAPE_CONT) {
        int kind = 0;
        TOV_TRY(mat__cont_get_type(shp->s.cont, &kind));
        if (kind != MAT_CONT_KIND_POLY)
            return 0;
    }
    mat_cont_struc *cont = cont_op[0].shape.s.cont;
    bool indexed = false, trailing = false;
    TOV_TRY(mat_cop_local_indexed(cont, &indexed, &trailing));
    if (!indexed)
        return 0;
    if (trailing) {
        stats.trailing++;
        return 0;
    }
    /* Inside the contour and touching nothing of it. */
    shape whole;
    memset(&whole, 0, sizeof whole);
    whole.type = MAT_SHAPE_CONT;
    whole.s.cont = cont;
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = 1;
    TOV_TRY(mat__dist(&whole, shp, &d, DIST_MODE_FULL_BOUND));
    if (d.intersect || d.inclusion != MAT_DIST_INC_2_IN_1)
        return 0;
    /* At least 10 units from every hole near it. */
    limits lim;
    TOV_TRY(mat__trans_shape_limits(shp, &lim));
    int cell[4];
    mat_cop_local_cells(&lim, cell);
    hole_list holes;
    TOV_TRY(holes.take());
    const int id = cont->e.hdr.h_ind_id;
    TOV_TRY(tov__2d_find(id, cell[0], cell[1], cell[2], cell[3], 0, holes.list));
    for (int k = 0; k < holes.list->num; k++) {
        const int nr = holes.list->ind[k];
        TOV_CHECK(nr > 2 && nr + 1 < cont->e.hdr.nrec && MAT_REC_TYPE(&cont[nr]) == MAT_CONT_TYPE_POLY,
                  "nr > 2 && nr < nrec", ERR_ARG);
        bool clear = false;
        TOV_TRY(clear_of_hole(&cont[nr], shp, &clear));
        if (!clear)
            return 0;
    }
    /* The shape's outline turned into a hole. */
    mat_cont_struc *outline = nullptr;
    TOV_TRY(mat__cont_shape(shp, &outline));
    if (!TOV_PTR_OK(outline) || MAT_REC_TYPE(outline) != MAT_CONT_TYPE_POLY || !MAT_POLY_GET_CHECKED(outline) ||
        outline->e.poly.nedge < 1) {
        mat__cont_free(outline);
        return 0;
    }
    int st = 0;
    if (MAT_POLY_GET_ISLAND(outline))
        st = mat__poly_change_dir(outline);
    /* The new contour: every record of the operand's, then the hole. */
    const int nrec = cont->e.hdr.nrec, run = outline->e.poly.nedge + 2;
    mat_cont_struc *out = nullptr;
    if (st == 0 && mat__cont_create((int)((long long)nrec + run), &out) != 0) {
        tov__log_assert("((unsigned int)(out_cont) > 1000)", __FILE__, __LINE__);
        st = ERR_MEM;
    }
    if (st == 0) {
        memcpy(out, cont, (size_t)nrec * sizeof(mat_cont_struc));
        memcpy(out + nrec, outline, (size_t)run * sizeof(mat_cont_struc));
        out[nrec].e.poly.nalloc = run;
        out[nrec].e.poly.next_isl = -1;
        out->e.hdr.nrec = nrec + run;
        out->e.hdr.nalloc = nrec + run;
        const limits *hl = &outline[1].e.lim.limits;
        mat_cop_local_cells(hl, cell);
        st = tov__2d_update(id, cell[0], cell[1], cell[2], cell[3], nrec);
        if (st == 0) {
            /* The index goes with the new contour. */
            cont->e.hdr.h_ind_id = -1;
            out->e.hdr.h_ind_id = id;
        } else {
            out->e.hdr.h_ind_id = -1;
            mat__cont_free(out);
            out = nullptr;
        }
    }
    mat__cont_free(outline);
    TOV_TRY(st);
    *cres_p = out;
    return 0;
}
