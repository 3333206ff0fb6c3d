/*
 * mat_cont_edit.cpp -- contour edits through the boolean engine.
 *
 * A contour is enlarged or stretched island by island: each island step
 * offsets the island and its holes separately (holes reversed so that the
 * offset engine only ever sees islands), unites that island's pieces, and
 * the driver unites one contour per island at the end.
 */
#include "mat/contour/mat_cont_edit.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/boolean/mat_vec_stretch.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_sip.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_CONT_ERR_ARG
#define ERR_MEM MAT_CONT_ERR_MEM
#define ERR_STOP MAT_CONT_ERR_STOP

#define OPS_TEXT "((unsigned int)(cont_op) > 1000)"

/* Progress frames of the island steps (message keys of the contour
 * module). */
static const char ENLARGE_FRAME[] = "@$@#mat/mat_cont@$@#GENERAL@$@#3715@$@#Enlarging...";
static const char STRETCH_FRAME[] = "@$@#mat/mat_cont@$@#GENERAL@$@#3460@$@#Stretch...";

/* ------------------------------------------------------------------ */
/* helpers                                                              */
/* ------------------------------------------------------------------ */

static int cont_or_poly(const mat_cont_struc *c)
{
    return mat_cont_is_cont(c) || mat_cont_is_poly(c);
}

static shape cont_shape(const mat_cont_struc *c)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    s.s.cont = (mat_cont_struc *)c;
    return s;
}

/* A zeroed operand array of n entries (at least one); null when memory is
 * exhausted. */
static cont_op *ops_alloc(int n)
{
    void *p = TOV_MALLOC((size_t)(n > 0 ? n : 1) * sizeof(cont_op));
    if (!TOV_PTR_OK(p))
        return nullptr;
    memset(p, 0, (size_t)(n > 0 ? n : 1) * sizeof(cont_op));
    return (cont_op *)p;
}

/* Frees the contours the entries point to and the array. */
static void ops_free(cont_op *ops, int num)
{
    if (!ops)
        return;
    for (int i = 0; i < num; i++)
        mat__cont_free(ops[i].shape.s.cont);
    TOV_FREE(ops);
}

/* A free-standing polygon wrapped into a contour of its own (the polygon is
 * freed); a contour is left as it is. */
static int wrap_poly(mat_cont_struc **res_p)
{
    mat_cont_struc *res = *res_p;
    if (!mat_cont_is_poly(res))
        return 0;
    mat_cont_struc *cont = nullptr;
    TOV_TRY(mat__cont_create(res->e.poly.nedge + 4, &cont));
    int st = mat__cont_add_phys_poly(res, &cont);
    if (st != 0) {
        mat__cont_free(cont);
        return TOV_TRACED(st);
    }
    mat__cont_free(res);
    *res_p = cont;
    return 0;
}

/* Unites the entries into a new contour in hierarchy order. */
static int unite(cont_op *ops, int num, mat_cont_struc **res_p)
{
    mat_cont_struc *res = nullptr;
    TOV_TRY(mat__cop_do(ops, num, &res, nullptr));
    int st = wrap_poly(&res);
    if (st == 0)
        st = mat__cont_make_inh(&res);
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    *res_p = res;
    return 0;
}

static int frame_close(const char *name)
{
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_close(name, __FILE__, __LINE__, &stop));
    return stop ? ERR_STOP : 0;
}

/* Puts the result of a lone polygon's edit in place of the caller's
 * polygon: the result itself (*ok_p 1), or an empty contour when nothing
 * is left of it. */
static int poly_finish(mat_cont_struc *res, mat_cont_struc **cont_p, char *ok_p)
{
    if (!TOV_PTR_OK(res)) {
        mat_cont_struc *empty = nullptr;
        TOV_TRY(mat__cont_create(2, &empty));
        mat__cont_free(*cont_p);
        *cont_p = empty;
        return 0;
    }
    mat__cont_free(*cont_p);
    *cont_p = res;
    *ok_p = 1;
    return 0;
}

/* Starts a run over the islands of a contour: the hierarchy built when it
 * is missing, the island count and room for one engine operand each. */
static int islands_begin(mat_cont_struc **cont_p, int *nisl_p, cont_op **ops_p)
{
    if (!MAT_HDR_GET_INH(*cont_p))
        TOV_TRY(mat__cont_make_inh(cont_p));
    TOV_TRY(mat__cont_get_nislands(*cont_p, nisl_p));
    *ops_p = ops_alloc(*nisl_p);
    TOV_CHECK(*ops_p != nullptr, OPS_TEXT, ERR_ARG);
    return 0;
}

/* Ends a run over the islands of a contour: unites the island results and
 * puts the union in place of the caller's contour (*ok_p 1); with no result
 * the contour stays as it was.  The operands are freed in every case. */
static int islands_finish(int st, cont_op *ops, int nops, mat_cont_struc **cont_p, char *ok_p)
{
    mat_cont_struc *res = nullptr;
    if (st == 0 && nops > 0)
        st = unite(ops, nops, &res);
    ops_free(ops, nops);
    if (st != 0)
        return TOV_TRACED(st);
    if (!res)
        return 0;
    mat__cont_free(*cont_p);
    *cont_p = res;
    *ok_p = 1;
    return 0;
}

/* Starts a per-polygon run over the island copy: its polygons in sorted
 * order, the progress frame opened with one step each and room for one
 * engine operand per polygon.  Nothing is left open on a failure. */
static int pieces_begin(const mat_cont_struc *isl, const char *frame, mat_cont_poly_entry **list_p, int *num_p,
                        cont_op **ops_p)
{
    mat_cont_poly_entry *list = nullptr;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(isl, &list, &num));
    unsigned char stop = 0;
    int st = tov__com_progress_frame_open(frame, num > 0 ? num : 1, __FILE__, __LINE__, &stop);
    if (st != 0) {
        TOV_FREE(list);
        return TOV_TRACED(st);
    }
    cont_op *ops = ops_alloc(num);
    if (!ops) {
        tov__log_assert(OPS_TEXT, __FILE__, __LINE__);
        TOV_FREE(list);
        frame_close(frame);
        return ERR_ARG;
    }
    *list_p = list;
    *num_p = num;
    *ops_p = ops;
    return 0;
}

/* Ends a per-polygon run: unites the collected pieces when an island is
 * among them (*ok 1 then), frees the pieces and the polygon list and
 * closes the progress frame.  st is the run's status so far; on a failure
 * nothing is left in *res and *ok is 0. */
static int pieces_finish(int st, cont_op *ops, int nops, int nisl, mat_cont_poly_entry *list, const char *frame,
                         mat_cont_struc **res, char *ok)
{
    if (st == 0 && nops > 0 && nisl > 0) {
        st = unite(ops, nops, res);
        if (st == 0)
            *ok = 1;
    }
    ops_free(ops, nops);
    TOV_FREE(list);
    int st_close = frame_close(frame);
    if (st == 0 && st_close != 0)
        st = st_close;
    if (st != 0) {
        if (*res)
            mat__cont_free(*res);
        *res = nullptr;
        *ok = 0;
        return TOV_TRACED(st);
    }
    return 0;
}

static int step_open(const char *name)
{
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_step_open(name, 1, 0, __FILE__, __LINE__, &stop));
    return 0;
}

static int step_close(const char *name)
{
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_step_close(name, 0, __FILE__, __LINE__, &stop));
    return stop ? ERR_STOP : 0;
}

/* The repair of overlapping edges of one offset result: spikes and
 * stretches the offset runs there and back are cut out, in place. */
static int repair_overlaps(mat_cont_struc **poly_p)
{
    TOV_TRY(mat__sip_fix_simple(poly_p, nullptr, nullptr));
    return 0;
}

/* ------------------------------------------------------------------ */
/* add and subtract                                                     */
/* ------------------------------------------------------------------ */

static int add_or_subtract(const mat_cont_struc *poly, mat_cont_struc **cont_p, int op)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    TOV_CHECK(cont_or_poly(cont), MAT_CONT_OR_POLY_TEXT("*cont_p"), ERR_ARG);
    TOV_CHECK(cont_or_poly(poly), MAT_CONT_OR_POLY_TEXT("poly"), ERR_ARG);
    /* Damaged counts are refused here: the engine passes over an empty
     * operand without reading them. */
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    TOV_TRY(mat__cont_get_nrec(poly, &nrec));
    /* With is_inh clear the engine takes its general path and never hands
     * back or edits the first operand itself; the flag comes back on
     * every failure. */
    int was_inh = 0;
    if (mat_cont_is_cont(cont)) {
        was_inh = MAT_HDR_GET_INH(cont) ? 1 : 0;
        MAT_HDR_SET_INH(cont, 0);
    }
    cont_op ops[2];
    memset(ops, 0, sizeof ops);
    ops[0].shape = cont_shape(cont);
    ops[0].op = 1;
    ops[1].shape = cont_shape(poly);
    ops[1].op = (int16_t)op;
    mat_cont_struc *res = nullptr;
    int st = mat__cop_do(ops, 2, &res, nullptr);
    if (st != 0) {
        if (mat_cont_is_cont(cont))
            MAT_HDR_SET_INH(cont, was_inh);
        return TOV_TRACED(st);
    }
    mat__cont_free(cont);
    *cont_p = res;
    return 0;
}

int mat__cont_add_poly(const mat_cont_struc *poly, mat_cont_struc **cont_p)
{
    TOV_TRY(add_or_subtract(poly, cont_p, 1));
    return 0;
}

int mat__cont_subtract_poly(const mat_cont_struc *poly, mat_cont_struc **cont_p)
{
    TOV_TRY(add_or_subtract(poly, cont_p, 3));
    return 0;
}

/* ------------------------------------------------------------------ */
/* enlarge                                                              */
/* ------------------------------------------------------------------ */

/* Offsets an island-oriented polygon with the operation round_flag and
 * no_simplify select. */
static int offset_island(const mat_cont_struc *poly, int distance, int round_flag, int no_simplify,
                         mat_cont_struc **res)
{
    *res = nullptr;
    double d = (double)distance;
    int st;
    if ((char)round_flag)
        st = no_simplify ? mat__vec_offset_island_no_simplify(poly, d, res) : mat__vec_offset_island(poly, d, res);
    else
        st = no_simplify ? mat__vec_offset_island_2_no_simplify(poly, d, 1.0, res)
                         : mat__vec_offset_island_2(poly, d, 1.0, res);
    if (st != 0) {
        *res = nullptr;
        return TOV_TRACED(st);
    }
    if (!TOV_PTR_OK(*res))
        *res = nullptr;
    return 0;
}

static int apply_filter(const mat_cont_enlarge_filter *filter, const mat_cont_struc *poly, int is_island,
                        int holes_margin, char *passed, int *enlarge_hole_by)
{
    *passed = 1;
    *enlarge_hole_by = 0;
    if (!TOV_PTR_OK(filter))
        return 0;
    if (is_island) {
        if (TOV_PTR_OK(filter->islands_filter))
            TOV_TRY(filter->islands_filter(poly, filter->islands_data, passed));
    } else if (TOV_PTR_OK(filter->holes_filter)) {
        TOV_TRY(filter->holes_filter(poly, filter->holes_data, passed, holes_margin, enlarge_hole_by));
    }
    return 0;
}

/* One island copy (island first, then its holes): offset every polygon and
 * unite the pieces into *res (ok 1), or nothing when no island piece is
 * left.  The copy's holes are reversed in place. */
static int enlarge_island(mat_cont_struc *isl, int margin, int holes_margin, const mat_cont_enlarge_filter *filter,
                          int round_flag, mat_cont_struc **res, char *ok)
{
    TOV_CHECK_PTR(isl, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(isl), MAT_CONT_TEST_TEXT("island_cont"), ERR_ARG);
    *ok = 0;
    *res = nullptr;
    mat_cont_poly_entry *list = nullptr;
    int num = 0;
    cont_op *ops = nullptr;
    TOV_TRY(pieces_begin(isl, ENLARGE_FRAME, &list, &num, &ops));
    int st = 0;
    int nops = 0, nisl = 0;
    for (int i = 0; st == 0 && i < num; i++) {
        st = step_open(ENLARGE_FRAME);
        mat_cont_struc *poly = nullptr;
        if (st == 0)
            st = mat__cont_get_poly(isl, list[i].nr, &poly);
        char passed = 1;
        int by = 0;
        int is_island = st == 0 && MAT_POLY_GET_ISLAND(poly) ? 1 : 0;
        if (st == 0)
            st = apply_filter(filter, poly, is_island, holes_margin, &passed, &by);
        int dist = 0;
        if (st == 0) {
            if (is_island) {
                dist = margin;
            } else {
                st = mat__poly_change_dir(poly);
                dist = passed ? mat_clamp((long long)by - holes_margin) : 0;
            }
        }
        mat_cont_struc *off = nullptr;
        if (st == 0)
            st = offset_island(poly, dist, round_flag, 0, &off);
        if (st != 0 || !off)
            continue;
        /* A hole's piece stays in island orientation: the engine reads a
         * subtracted operand as the area it covers. */
        st = repair_overlaps(&off);
        if (st != 0) {
            mat__cont_free(off);
            break;
        }
        ops[nops].shape = cont_shape(off);
        ops[nops].op = is_island ? 1 : 3;
        nops++;
        nisl += is_island;
        st = step_close(ENLARGE_FRAME);
    }
    return pieces_finish(st, ops, nops, nisl, list, ENLARGE_FRAME, res, ok);
}

static int enlarge_run(mat_cont_struc **cont_p, int margin, int holes_margin, const mat_cont_enlarge_filter *filter,
                       int round_flag, int no_simplify, char *ok_p)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    TOV_CHECK_PTR(ok_p, ERR_ARG);
    TOV_CHECK(cont_or_poly(*cont_p), MAT_CONT_OR_POLY_TEXT("*cont_p"), ERR_ARG);
    *ok_p = 0;
    if (margin == 0 && holes_margin == 0 && !TOV_PTR_OK(filter)) {
        *ok_p = 1;
        return 0;
    }
    if (mat_cont_is_poly(*cont_p)) {
        if (margin == 0)
            return 0;
        mat_cont_struc *res = nullptr;
        TOV_TRY(offset_island(*cont_p, margin, round_flag, no_simplify, &res));
        return poly_finish(res, cont_p, ok_p);
    }
    int nisl = 0;
    cont_op *ops = nullptr;
    TOV_TRY(islands_begin(cont_p, &nisl, &ops));
    mat_cont_struc *cont = *cont_p;
    int nops = 0;
    int st = 0;
    for (int i = 0; st == 0 && i < nisl; i++) {
        mat_cont_struc *isl = nullptr;
        st = mat__cont_get_island(cont, i, &isl);
        if (st != 0)
            break;
        mat_cont_struc *res = nullptr;
        char ok = 0;
        st = enlarge_island(isl, margin, holes_margin, filter, round_flag, &res, &ok);
        mat__cont_free(isl);
        if (st == 0 && ok) {
            MAT_HDR_SET_INH(res, 0);
            ops[nops].shape = cont_shape(res);
            ops[nops].op = 1;
            nops++;
        }
    }
    return islands_finish(st, ops, nops, cont_p, ok_p);
}

int mat__cont_enlarge(mat_cont_struc **cont_p, int margin, char *ok_p)
{
    TOV_TRY(enlarge_run(cont_p, margin, margin, nullptr, 1, 0, ok_p));
    return 0;
}

int mat__cont_enlarge_2(mat_cont_struc **cont_p, int margin, int holes_margin, const mat_cont_enlarge_filter *filter,
                        int round_flag, char *ok_p)
{
    TOV_TRY(enlarge_run(cont_p, margin, holes_margin, filter, round_flag, 0, ok_p));
    return 0;
}

int mat__cont_enlarge_2_filter(mat_cont_struc **cont_p, int margin, int holes_margin,
                               const mat_cont_enlarge_filter *filter, int round_flag, char *ok_p)
{
    TOV_TRY(enlarge_run(cont_p, margin, holes_margin, filter, round_flag, 0, ok_p));
    return 0;
}

int mat__cont_enlarge_no_simplify(mat_cont_struc **cont_p, int margin, int holes_margin, int round_flag, char *ok_p)
{
    TOV_TRY(enlarge_run(cont_p, margin, holes_margin, nullptr, round_flag, 1, ok_p));
    return 0;
}

int mat__cont_enlarge_with_corner_ctrl(mat_cont_struc **cont_p, int margin, int corner_ctrl, char *ok_p)
{
    int round_flag = corner_ctrl == 1 ? 0 : corner_ctrl;
    TOV_TRY(enlarge_run(cont_p, margin, margin, nullptr, round_flag, 0, ok_p));
    return 0;
}

/* ------------------------------------------------------------------ */
/* edge expansion                                                       */
/* ------------------------------------------------------------------ */

static int edge_entry(const mat_cont_struc *edge, int w, cont_op *entry)
{
    memset(entry, 0, sizeof *entry);
    entry->op = 1;
    uint32_t word = (uint32_t)MAT_W_MAKE(w, MAT_CAP_ROUND);
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        entry->shape.type = MAT_SHAPE_LINE;
        entry->shape.s.line.seg = edge->e.seg;
        entry->shape.s.line.w = word;
        return 0;
    }
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE) {
        entry->shape.type = MAT_SHAPE_ARC;
        entry->shape.s.arc.ps = edge->e.curve.ps;
        entry->shape.s.arc.pe = edge->e.curve.pe;
        entry->shape.s.arc.pc = edge->e.curve.pc;
        entry->shape.s.arc.flags = edge->e.curve.flags;
        entry->shape.s.arc.w = word;
        return 0;
    }
    TOV_CHECK(0,
              "(((mat_cont_struc *) (edge))->flags.type) != (((mat_cont_struc *) (edge))->flags.type)",
              ERR_ARG);
    return ERR_ARG;
}

/* Statuses the edge expansion passes up instead of keeping the contour. */
static int must_report(int st)
{
    return st == ERR_STOP || st == MAT_BLAZE_CANCEL || st == ERR_MEM || st == MAT_COP_ERR_MEM ||
           st == MAT_BLAZE_ERR_MEM;
}

int mat__cont_enlarge_by_expand_edges(mat_cont_struc **cont_p, int margin, int holes_margin, char *ok_p)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    TOV_CHECK_PTR(ok_p, ERR_ARG);
    TOV_CHECK(cont_or_poly(*cont_p), MAT_CONT_OR_POLY_TEXT("*cont_p"), ERR_ARG);
    *ok_p = 0;
    if (margin < 0 || holes_margin < 0)
        return 0;
    if (margin == 0 && holes_margin == 0) {
        *ok_p = 1;
        return 0;
    }
    TOV_TRY(mat__cont_make_inh(cont_p));
    mat_cont_struc *dup = nullptr;
    TOV_TRY(mat__cont_dup(*cont_p, &dup));
    int nrec = 0;
    int st = mat__cont_get_nrec(dup, &nrec);
    cont_op *ops = nullptr;
    if (st == 0) {
        ops = ops_alloc(nrec + 1);
        if (!ops) {
            tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
            st = ERR_MEM;
        }
    }
    int nops = 0;
    if (st == 0) {
        ops[0].shape = cont_shape(dup);
        ops[0].op = 1;
        nops = 1;
        int start = mat_cont_is_poly(dup) ? 0 : 2;
        for (int i = start; st == 0 && i < nrec;) {
            if (MAT_REC_TYPE(&dup[i]) != MAT_CONT_TYPE_POLY) {
                i++;
                continue;
            }
            int w = MAT_POLY_GET_ISLAND(&dup[i]) ? margin : holes_margin;
            int nedge = dup[i].e.poly.nedge;
            for (int e = 0; st == 0 && e < nedge && i + 2 + e < nrec; e++) {
                st = edge_entry(&dup[i + 2 + e], w, &ops[nops]);
                if (st == 0)
                    nops++;
            }
            i += nedge + 2;
        }
    }
    mat_cont_struc *res = nullptr;
    int st_union = 0;
    if (st == 0)
        st_union = mat__cop_do(ops, nops, &res, nullptr);
    if (ops)
        TOV_FREE(ops);
    mat__cont_free(dup);
    if (st != 0)
        return TOV_TRACED(st);
    if (st_union != 0) {
        if (must_report(st_union))
            return TOV_TRACED(st_union);
        status_check(__FILE__, __LINE__);
        return 0;
    }
    mat__cont_free(*cont_p);
    *cont_p = res;
    *ok_p = 1;
    return 0;
}

/* ------------------------------------------------------------------ */
/* stretch                                                              */
/* ------------------------------------------------------------------ */

/* The stretch of a free-standing polygon about the centre of its box. */
static int stretch_free(const mat_cont_struc *poly, int size_x, int size_y, mat_cont_struc **res)
{
    *res = nullptr;
    TOV_TRY(mat__vec_stretch_poly(poly, size_x, size_y, res));
    return 0;
}

/* One polygon's share of the stretch along one axis. */
static double axis_share(int size, int c, int pmin, int pmax, int cmin, int cmax)
{
    double a = (double)c - pmin;
    double b = (double)pmax - c;
    if (b > a)
        return size * (b / ((double)cmax - c));
    return size * (a / ((double)c - cmin));
}

static int stretch_polys(mat_cont_struc *isl, int size_x, int size_y, const point *c, const limits *all,
                         mat_cont_struc **res, char *ok)
{
    TOV_CHECK(mat_cont_is_cont(isl), MAT_CONT_TEST_TEXT("island_cont"), ERR_ARG);
    *ok = 0;
    *res = nullptr;
    mat_cont_poly_entry *list = nullptr;
    int num = 0;
    cont_op *ops = nullptr;
    TOV_TRY(pieces_begin(isl, STRETCH_FRAME, &list, &num, &ops));
    int st = 0;
    int nops = 0, nisl = 0;
    for (int i = 0; st == 0 && i < num; i++) {
        st = step_open(STRETCH_FRAME);
        mat_cont_struc *poly = nullptr;
        if (st == 0)
            st = mat__cont_get_poly(isl, list[i].nr, &poly);
        if (st != 0)
            break;
        int is_island = MAT_POLY_GET_ISLAND(poly) ? 1 : 0;
        if (!is_island)
            st = mat__poly_change_dir(poly);
        if (st != 0)
            break;
        const limits *p = &poly[1].e.lim.limits;
        double sx = axis_share(size_x, c->x, p->x_min, p->x_max, all->x_min, all->x_max);
        double sy = axis_share(size_y, c->y, p->y_min, p->y_max, all->y_min, all->y_max);
        if (!(sx * size_x >= 0)) {
            tov__log_assert("size_x_pol * size_x >= 0", __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        if (!(sy * size_y >= 0)) {
            tov__log_assert("size_y_pol * size_y >= 0", __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        mat_cont_struc *out = nullptr;
        st = mat__vec_stretch_poly_at(poly, sx, sy, *c, &out);
        if (st != 0 || !TOV_PTR_OK(out))
            continue;
        ops[nops].shape = cont_shape(out);
        ops[nops].op = is_island ? 1 : 3;
        nops++;
        nisl += is_island;
        st = step_close(STRETCH_FRAME);
    }
    return pieces_finish(st, ops, nops, nisl, list, STRETCH_FRAME, res, ok);
}

static int stretch_run(mat_cont_struc **cont_p, int size_x, int size_y, char *ok_p)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    TOV_CHECK_PTR(ok_p, ERR_ARG);
    TOV_CHECK(cont_or_poly(*cont_p), MAT_CONT_OR_POLY_TEXT("*cont_p"), ERR_ARG);
    *ok_p = 0;
    if (size_x == 0 && size_y == 0)
        return 0;
    if (mat_cont_is_poly(*cont_p)) {
        mat_cont_struc *res = nullptr;
        TOV_TRY(stretch_free(*cont_p, size_x, size_y, &res));
        return poly_finish(res, cont_p, ok_p);
    }
    int nisl = 0;
    cont_op *ops = nullptr;
    TOV_TRY(islands_begin(cont_p, &nisl, &ops));
    mat_cont_struc *cont = *cont_p;
    limits all;
    int st = mat__cont_get_cont_limits(cont, &all);
    point c = {0, 0};
    c.x = (int)(((long long)all.x_min + all.x_max) / 2);
    c.y = (int)(((long long)all.y_min + all.y_max) / 2);
    int nops = 0;
    for (int i = 0; st == 0 && i < nisl; i++) {
        mat_cont_struc *isl = nullptr;
        st = mat__cont_get_island(cont, i, &isl);
        if (st != 0)
            break;
        mat_cont_struc *res = nullptr;
        char ok = 0;
        st = stretch_polys(isl, size_x, size_y, &c, &all, &res, &ok);
        mat__cont_free(isl);
        if (st == 0 && ok) {
            MAT_HDR_SET_INH(res, 0);
            ops[nops].shape = cont_shape(res);
            ops[nops].op = 1;
            nops++;
        }
    }
    return islands_finish(st, ops, nops, cont_p, ok_p);
}

int mat__cont_stretch(mat_cont_struc **cont_p, int size_x, int size_y, char *ok_p)
{
    int accuracy = 0;
    TOV_TRY(mat__cop_get_accuracy(&accuracy));
    TOV_TRY(mat__cop_set_ultra_hi_prec());
    int st = stretch_run(cont_p, size_x, size_y, ok_p);
    mat__cop_set_accuracy(accuracy);
    if (st != 0)
        return TOV_TRACED(st);
    return 0;
}

/* ------------------------------------------------------------------ */
/* repair                                                               */
/* ------------------------------------------------------------------ */

int mat__cont_repare(const shape *shapes, int n, int margin, mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK(n >= 0, "n >= 0", ERR_ARG);
    TOV_CHECK(n == 0 || TOV_PTR_OK(shapes), "((unsigned int)(shapes) > 1000)", ERR_ARG);
    cont_op *ops = ops_alloc(n);
    if (!ops) {
        tov__log_assert(OPS_TEXT, __FILE__, __LINE__);
        return ERR_MEM;
    }
    for (int i = 0; i < n; i++) {
        ops[i].shape = shapes[i];
        ops[i].op = 1;
    }
    mat_cont_struc *res = nullptr;
    int st = mat__cop_do(ops, n, &res, nullptr);
    TOV_FREE(ops);
    if (st != 0)
        return TOV_TRACED(st);
    char ok = 0;
    st = mat__cont_enlarge_no_simplify(&res, margin, 0, 0, &ok);
    if (st == 0 && !ok)
        st = ERR_ARG;
    if (st == 0)
        st = mat__cont_enlarge_no_simplify(&res, -margin, -margin, 0, &ok);
    if (st == 0 && !ok)
        st = ERR_ARG;
    if (st == 0 && mat_cont_is_cont(res) && !MAT_HDR_GET_INH(res))
        st = mat__cont_make_inh(&res);
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    *cont_p = res;
    return 0;
}
