/*
 * mat_dcont_holes.cpp -- repair of holes that meet another polygon.
 *
 * Cutting an island into strips can leave a hole lying against the outline
 * of its island (or of another polygon) along one edge, or poking through
 * it.  Such a hole meets exactly one edge of another polygon at exactly two
 * points; the repair subtracts it from its island through the boolean
 * engine.  The work is done on a double-precision edge set of its own,
 * indexed by a box index when it holds more than 10 edges.
 */
#include "mat/fill/mat_dcont.h"

#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/query/mat_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

#define ERR_WORK MAT_DCONT_HOLES_ERR
#define ERR_ARG MAT_CONT_ERR_ARG

namespace {

/* One edge of the set. */
struct dcont_dedge {
    int32_t poly;    /* position of its polygon in the sorted list */
    int32_t edge_no; /* number within its polygon */
    limits lim;      /* integer box of the record */
    struct dshape dshape; /* type 2 segment or type 4 arc (centre equidistant) */
};

struct dcont_edge_set {
    int32_t index_id; /* box index over the edges, 0 when none */
    int32_t npoly;
    int32_t nedge;
    dcont_dedge *edge;
    ind_list query; /* results of index queries (with the index only) */
    int32_t *poly_start; /* first edge of each polygon, npoly + 1 entries */
};

void edge_set_free(dcont_edge_set *set)
{
    if (set->index_id != 0)
        tov__2d_delete(set->index_id);
    if (set->query.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&set->query);
    TOV_FREE_SOME(set->edge);
    TOV_FREE_SOME(set->poly_start);
    memset(set, 0, sizeof *set);
}

} // namespace

/* Builds the edge set of the sorted polygons. */
static int mat_dcont_hole_edges(const mat_cont_struc *cont, const mat_cont_poly_entry *list, int npoly,
                                dcont_edge_set *set)
{
    long long total = 0;
    for (int i = 0; i < npoly; i++) {
        mat_cont_struc *poly = NULL;
        int n = 0;
        TOV_TRY(mat__cont_get_poly(cont, list[i].nr, &poly));
        TOV_TRY(mat__poly_get_nedges(poly, &n));
        total += n;
    }
    TOV_CHECK(total <= 100000000, "nedge <= 100000000", ERR_WORK);
    set->npoly = npoly;
    set->nedge = (int)total;
    set->poly_start = (int32_t *)TOV_CALLOC((long long)npoly + 1, sizeof(int32_t));
    TOV_CHECK(TOV_PTR_OK(set->poly_start), "((unsigned int)(dcont->edge) > 1000)", ERR_WORK);
    if (set->nedge > 0) {
        set->edge = (dcont_dedge *)TOV_CALLOC(set->nedge, sizeof(dcont_dedge));
        TOV_CHECK(TOV_PTR_OK(set->edge), "((unsigned int)(dcont->edge) > 1000)", ERR_WORK);
    }
    if (set->nedge > 10) {
        TOV_TRY(tov__2d_create(NULL, 0, NULL, &set->index_id));
        TOV_TRY(tov__2d_set_init_quant(set->index_id, set->nedge));
        TOV_TRY(tov__sort_ind_list_construct(&set->query, 10, 10));
    }
    int nd = 0;
    for (int i = 0; i < npoly; i++) {
        mat_cont_struc *poly = NULL;
        int n = 0;
        TOV_TRY(mat__cont_get_poly(cont, list[i].nr, &poly));
        TOV_TRY(mat__poly_get_nedges(poly, &n));
        set->poly_start[i] = nd;
        for (int k = 0; k < n; k++, nd++) {
            TOV_CHECK(nd < set->nedge, "nd < dcont->nedge", ERR_WORK);
            const mat_cont_struc *rec = &poly[k + 2];
            dcont_dedge *e = &set->edge[nd];
            e->poly = i;
            e->edge_no = k;
            TOV_TRY(mat__trans_edge_limits(rec, &e->lim));
            if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_SEG) {
                e->dshape.type = MAT_SHAPE_SEG;
                e->dshape.s.seg.ps = {(double)rec->e.seg.ps.x, (double)rec->e.seg.ps.y};
                e->dshape.s.seg.pe = {(double)rec->e.seg.pe.x, (double)rec->e.seg.pe.y};
            } else {
                e->dshape.type = MAT_SHAPE_CURVE;
                dcurve *c = &e->dshape.s.curve;
                c->ps = {(double)rec->e.curve.ps.x, (double)rec->e.curve.ps.y};
                c->pe = {(double)rec->e.curve.pe.x, (double)rec->e.curve.pe.y};
                c->pc = {(double)rec->e.curve.pc.x, (double)rec->e.curve.pc.y};
                c->flags = MAT_CURVE_GET_CW(rec->e.curve.flags);
                double r = 0;
                TOV_TRY(mat__trans_dcurve_round(c, &r));
            }
            if (set->index_id != 0)
                TOV_TRY(tov__2d_update(set->index_id, tov_2d_cell_lo(e->lim.x_min), tov_2d_cell_lo(e->lim.y_min),
                                       tov_2d_cell_hi(e->lim.x_max), tov_2d_cell_hi(e->lim.y_max), nd));
        }
    }
    set->poly_start[npoly] = nd;
    if (set->index_id != 0)
        TOV_TRY(tov__2d_sort(set->index_id, 0));
    return 0;
}

/* The candidates of edge nd: the edges of other polygons near it.  With an
 * index they land in set->query; without one *all is set and the caller
 * walks every edge of the other polygons. */
static int mat_dcont_edge_candidates(dcont_edge_set *set, int nd, bool *all)
{
    *all = set->index_id == 0;
    if (*all)
        return 0;
    const dcont_dedge *e = &set->edge[nd];
    TOV_TRY(tov__sort_ind_list_clear(&set->query));
    TOV_TRY(tov_2d_find_unordered(set->index_id, tov_2d_cell_lo(e->lim.x_min), tov_2d_cell_lo(e->lim.y_min),
                                  tov_2d_cell_hi(e->lim.x_max), tov_2d_cell_hi(e->lim.y_max), &set->query));
    int kept = 0;
    for (int i = 0; i < set->query.num; i++) {
        const int c = set->query.ind[i];
        if (c >= 0 && c < set->nedge && set->edge[c].poly != e->poly)
            set->query.ind[kept++] = c;
    }
    set->query.num = kept;
    return 0;
}

/* Intersection points of two edges into pts (emptied first). */
static int mat_dcont_dedge_int(const dcont_dedge *a, const dcont_dedge *b, ip *pts)
{
    pts->num = 0;
    if (a->lim.x_max < b->lim.x_min || b->lim.x_max < a->lim.x_min || a->lim.y_max < b->lim.y_min ||
        b->lim.y_max < a->lim.y_min)
        return 0;
    const bool a_seg = a->dshape.type == MAT_SHAPE_SEG, b_seg = b->dshape.type == MAT_SHAPE_SEG;
    if (a_seg && b_seg)
        return TOV_TRACED(mat__int_dseg2dseg(&a->dshape.s.seg, &b->dshape.s.seg, pts, 0));
    if (a_seg)
        return TOV_TRACED(mat__int_dseg2dcurve(&a->dshape.s.seg, &b->dshape.s.curve, pts, 0));
    if (b_seg)
        return TOV_TRACED(mat__int_dseg2dcurve(&b->dshape.s.seg, &a->dshape.s.curve, pts, 0));
    return TOV_TRACED(mat__int_dcurve2dcurve(&a->dshape.s.curve, &b->dshape.s.curve, pts, 0));
}

/* Appends one entry per contact point of polygon np with the edges of the
 * other polygons.  The walk stops once more than two contacts are known:
 * such a hole is not bad whatever follows. */
static int mat_dcont_poly_contacts(dcont_edge_set *set, int np, ind_list *contacts, ip *pts)
{
    const int npoly = set->npoly;
    const int np_check = np;
    TOV_CHECK(np_check >= 0 && np_check < npoly, "np_check >= 0 && np_check < npoly", ERR_WORK);
    const int nd_start = set->poly_start[np], nd_end = set->poly_start[np + 1];
    TOV_CHECK(nd_start >= 0, "nd_start >= 0", ERR_WORK);
    for (int nd = nd_start; nd < nd_end && contacts->num <= 2; nd++) {
        bool all = false;
        TOV_TRY(mat_dcont_edge_candidates(set, nd, &all));
        const int ncand = all ? set->nedge : set->query.num;
        for (int k = 0; k < ncand && contacts->num <= 2; k++) {
            const int c = all ? k : set->query.ind[k];
            if (set->edge[c].poly == np)
                continue;
            TOV_TRY(mat_dcont_dedge_int(&set->edge[nd], &set->edge[c], pts));
            for (int p = 0; p < pts->num; p++)
                TOV_TRY(tov__sort_ind_list_add(contacts, c));
        }
    }
    return 0;
}

/* Positions of the bad holes into bad. */
static int mat_dcont_find_bad_holes(dcont_edge_set *set, const mat_cont_poly_entry *list, ind_list *bad)
{
    ind_list contacts;
    memset(&contacts, 0, sizeof contacts);
    ip pts;
    memset(&pts, 0, sizeof pts);
    int status = tov__sort_ind_list_construct(&contacts, 10, 10);
    if (status == 0)
        status = mat__int_construct(&pts, 4);
    for (int np = 0; status == 0 && np < set->npoly; np++) {
        if (list[np].is_island)
            continue;
        contacts.num = 0;
        status = mat_dcont_poly_contacts(set, np, &contacts, &pts);
        if (status != 0 || contacts.num != 2)
            continue;
        const int nd1 = contacts.ind[0], nd2 = contacts.ind[1];
        if (!(nd1 >= 0 && nd1 < set->nedge)) {
            tov__log_assert("nd1 >= 0 && nd1 < dcont->nedge", __FILE__, __LINE__);
            status = ERR_WORK;
        } else if (!(nd2 >= 0 && nd2 < set->nedge)) {
            tov__log_assert("nd2 >= 0 && nd2 < dcont->nedge", __FILE__, __LINE__);
            status = ERR_WORK;
        } else if (set->edge[nd1].poly == set->edge[nd2].poly && set->edge[nd1].edge_no == set->edge[nd2].edge_no) {
            status = tov__sort_ind_list_add(bad, np);
        }
    }
    if (contacts.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&contacts);
    if (pts.magic == MAT_INT_MAGIC)
        mat__int_destruct(&pts);
    return TOV_TRACED(status);
}

static int close_operand(mat_cont_struc *tmp_cont, cont_op *ops, int *nops)
{
    TOV_CHECK(mat_cont_is_cont(tmp_cont),
              "((((mat_cont_struc *) (tmp_cont))->flags.type) == 0 && (((mat_cont_struc *) "
              "((tmp_cont)+1))->flags.type) == 2)",
              ERR_WORK);
    memset(&ops[*nops], 0, sizeof ops[*nops]);
    ops[*nops].shape.type = MAT_SHAPE_CONT;
    ops[*nops].shape.s.cont = tmp_cont;
    ops[*nops].op = MAT_COP_OP_UNION;
    (*nops)++;
    return 0;
}

/* The walk of the rebuild: islands with their good holes as add operands,
 * the bad holes duplicated into bad_hole. */
static int rebuild_walk(const mat_cont_struc *cont, const mat_cont_poly_entry *list, int npoly, const ind_list *bad,
                        cont_op *ops, int *nops, mat_cont_struc **bad_hole, int *nbad)
{
    mat_cont_struc *tmp_cont = NULL;
    int next_bad = 0;
    int status = 0;
    for (int np = 0; status == 0 && np < npoly; np++) {
        mat_cont_struc *poly = NULL;
        status = mat__cont_get_poly(cont, list[np].nr, &poly);
        if (status != 0)
            break;
        if (list[np].is_island) {
            if (tmp_cont != NULL) {
                status = close_operand(tmp_cont, ops, nops);
                if (status != 0)
                    break;
                tmp_cont = NULL;
            }
            status = mat__cont_create_fn(300, &tmp_cont, __FILE__, __LINE__);
            if (status == 0)
                status = mat__cont_add_phys_poly(poly, &tmp_cont);
        } else if (next_bad < bad->num && bad->ind[next_bad] == np) {
            if (!(*nbad < bad->num)) {
                tov__log_assert("nbad < ind_list->num", __FILE__, __LINE__);
                status = ERR_ARG;
                break;
            }
            status = mat__cont_dup_fn(poly, &bad_hole[*nbad], __FILE__, __LINE__);
            if (status == 0)
                (*nbad)++;
            next_bad++;
        } else if (tmp_cont != NULL) {
            status = mat__cont_add_phys_poly(poly, &tmp_cont);
        }
    }
    if (status == 0 && tmp_cont != NULL) {
        status = close_operand(tmp_cont, ops, nops);
        if (status == 0)
            tmp_cont = NULL;
    }
    if (tmp_cont != NULL)
        mat__cont_free(tmp_cont);
    return TOV_TRACED(status);
}

/* The contour again, each bad hole subtracted from the islands. */
static int mat_dcont_rebuild_bad_holes(const mat_cont_struc *cont, const mat_cont_poly_entry *list, int npoly,
                                       const ind_list *bad, mat_cont_struc **result)
{
    *result = NULL;
    int nisl = 0;
    for (int i = 0; i < npoly; i++)
        nisl += list[i].is_island ? 1 : 0;
    cont_op *cont_op = (struct cont_op *)TOV_CALLOC((long long)nisl + bad->num, sizeof(struct cont_op));
    TOV_CHECK(TOV_PTR_OK(cont_op), "((unsigned int)(cont_op) > 1000)", ERR_ARG);
    mat_cont_struc **bad_hole = (mat_cont_struc **)TOV_CALLOC(bad->num, sizeof(mat_cont_struc *));
    if (!TOV_PTR_OK(bad_hole)) {
        tov__log_assert("((unsigned int)(bad_hole) > 1000)", __FILE__, __LINE__);
        TOV_FREE(cont_op);
        return ERR_ARG;
    }
    int nops = 0, nbad = 0;
    int status = rebuild_walk(cont, list, npoly, bad, cont_op, &nops, bad_hole, &nbad);
    for (int i = 0; status == 0 && i < nbad; i++) {
        MAT_POLY_SET_CHECKED(bad_hole[i], 1);
        status = mat__poly_change_dir(bad_hole[i]);
        if (status == 0) {
            memset(&cont_op[nops], 0, sizeof cont_op[nops]);
            cont_op[nops].shape.type = MAT_SHAPE_CONT;
            cont_op[nops].shape.s.cont = bad_hole[i];
            cont_op[nops].op = MAT_COP_OP_DIFF;
            nops++;
        }
    }
    if (status == 0 && nops > 0) {
        cop_setup setup;
        status = mat__cop_default_setup(&setup);
        if (status == 0)
            status = mat__cop_do(cont_op, nops, result, &setup);
        if (status != 0 && *result != NULL) {
            mat__cont_free(*result);
            *result = NULL;
        }
    }
    /* The island operands are ours; the bad holes are freed through
     * bad_hole (the engine may have replaced an operand's pointer). */
    for (int i = 0; i < nops; i++)
        if (cont_op[i].op == MAT_COP_OP_UNION)
            mat__cont_free(cont_op[i].shape.s.cont);
    for (int i = 0; i < nbad; i++)
        mat__cont_free(bad_hole[i]);
    TOV_FREE(bad_hole);
    TOV_FREE(cont_op);
    return TOV_TRACED(status);
}

int mat__dcont_fix_bad_holes(mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(*cont_p) && (mat_cont_is_cont(*cont_p) || mat_cont_is_poly(*cont_p)),
              MAT_CONT_OR_POLY_TEXT("*cont_p"), ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    /* A free-standing polygon has no holes: nothing to repair. */
    if (mat_cont_is_poly(cont))
        return 0;
    TOV_CHECK(MAT_HDR_GET_INH(cont), "(((mat_cont_struc *) (*cont_p))->e.hdr.flags.is_inh)", ERR_ARG);

    mat_cont_poly_entry *list = NULL;
    int npoly = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &npoly));
    dcont_edge_set set;
    memset(&set, 0, sizeof set);
    ind_list bad;
    memset(&bad, 0, sizeof bad);
    mat_cont_struc *rebuilt = NULL;
    int status = mat_dcont_hole_edges(cont, list, npoly, &set);
    if (status == 0)
        status = tov__sort_ind_list_construct(&bad, 10, 10);
    if (status == 0)
        status = mat_dcont_find_bad_holes(&set, list, &bad);
    if (status == 0 && bad.num > 0) {
        status = mat_dcont_rebuild_bad_holes(cont, list, npoly, &bad, &rebuilt);
        if (status == 0 && rebuilt != NULL)
            status = mat__cont_make_inh(&rebuilt);
    }
    edge_set_free(&set);
    if (bad.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&bad);
    TOV_FREE_SOME(list);
    if (status != 0) {
        if (rebuilt != NULL)
            mat__cont_free(rebuilt);
        status_check(__FILE__, __LINE__);
        return status;
    }
    if (rebuilt != NULL) {
        mat__cont_free(cont);
        *cont_p = rebuilt;
    }
    return 0;
}
