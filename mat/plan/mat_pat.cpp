/*
 * mat_pat.cpp -- pattern fill: the entry, the working copy of the input,
 * the margins, the loop over islands and the joining of their results.
 */
#include "mat/plan/mat_pat.h"

#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/plan/mat_pat_int.h"
#include "mat/query/mat_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Turns a contour or a single polygon into two shape arrays, one for the fill and one for the
// border. The input is copied into a working contour, each polygon is offset by its margin, and
// the offset polygons are combined by union and difference. Each island of the result is then
// handed to mat_pat_island, whose arrays are joined to the running ones. The per-thread state
// below carries the display callback and two intersection lists, which must be built before the
// islands are worked on and are destroyed on success and failure alike. The caller's outputs are
// written only when the whole call succeeds.
thread_local mat_pat_state_t mat_pat_state;

#define ERR_GEOM MAT_PAT_ERR_GEOM
#define ERR_CHECK MAT_PAT_ERR_CHECK

/* ---- shared helpers ------------------------------------------------------ */

void mat_pat_drop(mat_cont_struc **c)
{
    // Clearing the pointer afterwards lets a clean-up path drop a contour that was never made or
    // is already gone.
    if (TOV_PTR_OK(*c))
        mat__cont_free(*c);
    *c = NULL;
}

// Frees the contours of the first n shapes before the array, which holds the pointers to them. An
// invalid or null array is ignored.
void mat_pat_free_shapes(shape *shapes, int n)
{
    if (!TOV_PTR_OK(shapes))
        return;
    for (int i = 0; i < n; i++)
        if (shapes[i].type == MAT_SHAPE_CONT && TOV_PTR_OK(shapes[i].s.cont))
            mat__cont_free(shapes[i].s.cont);
    TOV_FREE(shapes);
}

/* A free-standing copy of one polygon run (of a contour or on its own). */
static int pat_poly_copy(const mat_cont_struc *poly, mat_cont_struc **copy_p)
{
    // A polygon takes its own record, a limits record and one record per edge, so a triangle
    // copies 5 records.
    const int n = poly->e.poly.nedge + 2;
    TOV_ASSERT(poly->e.poly.nedge >= 0, ERR_CHECK);
    mat_cont_struc *copy = NULL;
    TOV_TRY(mat__poly_create(n, &copy));
    memcpy(copy, poly, (size_t)n * sizeof *copy);
    // The copied record still carries the source's allocation size. It must give the size of this
    // block, or later growth would count on records that are not there.
    copy->e.poly.nalloc = n;
    *copy_p = copy;
    return 0;
}

// Success can come with a null *out_p: the status is 0 when the offset leaves nothing. Callers
// must test the pointer as well as the status.
int mat_pat_offset(const mat_cont_struc *poly, int d, mat_cont_struc **out_p)
{
    *out_p = NULL;
    /* The region of the polygon as material: a hole turned round, its
     * offset taken the other way. */
    mat_cont_struc *copy = NULL, *c = NULL;
    TOV_TRY(pat_poly_copy(poly, &copy));
    const int hole = !MAT_POLY_GET_ISLAND(copy);
    int st = hole ? mat__poly_change_dir(copy) : 0;
    if (st == 0)
        st = mat__cont_create(copy->e.poly.nedge + 102, &c);
    if (st == 0)
        st = mat__cont_add_phys_poly(copy, &c);
    mat_pat_drop(&copy);
    // Stays set when the offset is 0, so the polygon then passes through without the enlarge step.
    char ok = 1;
    const int dd = hole ? -d : d;
    if (st == 0 && dd != 0)
        st = mat__cont_enlarge(&c, dd, &ok);
    int n = 0;
    if (st == 0 && ok)
        st = mat__cont_count_poly(c, &n);
    // Covers both a real failure and a polygon that has vanished; only st tells them apart, and it
    // is returned as it stands.
    if (st != 0 || !ok || n <= 0) {
        mat_pat_drop(&c);
        return TOV_TRACED(st);
    }
    *out_p = c;
    return 0;
}

// Builds a contour in which each polygon counts as material by turning the holes round. A hole can
// then serve as the operand of a difference.
int mat_pat_material(const mat_cont_struc *c, mat_cont_struc **out_p)
{
    *out_p = NULL;
    mat_cont_poly_entry *list = NULL;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(c, &list, &num));
    mat_cont_struc *out = NULL;
    int st = mat__cont_create(num * 4 + 10, &out);
    for (int i = 0; st == 0 && i < num; i++) {
        mat_cont_struc *copy = NULL;
        // nr is the offset in records from the start of c to the polygon.
        st = pat_poly_copy(c + list[i].nr, &copy);
        if (st == 0 && !MAT_POLY_GET_ISLAND(copy))
            st = mat__poly_change_dir(copy);
        if (st == 0)
            st = mat__cont_add_phys_poly(copy, &out);
        // Dropped on each pass, also after a failure, since the polygon was added from this copy
        // and the loop ends only at its next test.
        mat_pat_drop(&copy);
    }
    TOV_FREE_SOME(list);
    if (st != 0) {
        mat_pat_drop(&out);
        return TOV_TRACED(st);
    }
    *out_p = out;
    return 0;
}

/* ---- working copy --------------------------------------------------------- */

int mat_pat_circle_poly(const mat_cont_struc *poly, mat_cont_struc **circle_p)
{
    // Record 2 is the first edge. Its arc is replaced by two halves, from the top point to the
    // bottom and back. With the centre at (0, 0) and ps at (300, 400), r is 500 and the halves
    // meet at (0, 500) and (0, -500).
    const mat_curve *arc = &poly[2].e.curve;
    const double dx = (double)arc->ps.x - arc->pc.x, dy = (double)arc->ps.y - arc->pc.y;
    const long long r = (long long)(sqrt(dx * dx + dy * dy) + 0.5);
    const long long top = (long long)arc->pc.y + r, bottom = (long long)arc->pc.y - r;
    // Tested in 64 bits, so the casts to int below cannot cut the value short.
    TOV_ASSERT(top < INT_MAX && bottom > -INT_MAX, ERR_CHECK);
    mat_cont_struc edges[2];
    memset(edges, 0, sizeof edges);
    for (int k = 0; k < 2; k++) {
        // Copying the whole record keeps the arc's flags on both halves; only their end points are
        // replaced below.
        edges[k] = poly[2];
        edges[k].e.curve.pc = arc->pc;
    }
    edges[0].e.curve.ps = {arc->pc.x, (int)top};
    edges[0].e.curve.pe = {arc->pc.x, (int)bottom};
    edges[1].e.curve.ps = {arc->pc.x, (int)bottom};
    edges[1].e.curve.pe = {arc->pc.x, (int)top};
    mat_cont_struc *circle = NULL;
    TOV_TRY(mat__poly_create(10, &circle));
    int st = mat__poly_add_edges(&circle, edges, 2);
    if (st == 0)
        st = mat__poly_close(circle);
    if (st != 0) {
        mat_pat_drop(&circle);
        return TOV_TRACED(st);
    }
    *circle_p = circle;
    return 0;
}

// A polygon with a single edge must be a circle, and it goes in as two half circles. Polygons with
// more edges are added as they are, and one with no edge is refused.
int mat_pat_add_poly(const mat_cont_struc *poly, mat_cont_struc **cont_p)
{
    TOV_ASSERT(poly->e.poly.nedge >= 1, ERR_CHECK);
    if (poly->e.poly.nedge > 1) {
        TOV_TRY(mat__cont_add_phys_poly(poly, cont_p));
        return 0;
    }
    TOV_CHECK(MAT_REC_TYPE(&poly[2]) == MAT_CONT_TYPE_CURVE,
              "(((mat_cont_struc *) (edge))->flags.type) == 4", ERR_CHECK);
    mat_cont_struc *circle = NULL;
    TOV_TRY(mat_pat_circle_poly(poly, &circle));
    const int st = mat__cont_add_phys_poly(circle, cont_p);
    mat_pat_drop(&circle);
    return TOV_TRACED(st);
}

// Accepts a contour or a bare polygon and produces a contour for both, so the later steps deal
// with one form.
int mat_pat_copy_cont(const mat_cont_struc *in_cont, mat_cont_struc **copy_p)
{
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(in_cont, &nrec));
    mat_cont_struc *copy = NULL;
    TOV_TRY(mat__cont_create(nrec + 100, &copy));
    int st = 0;
    if (mat_cont_is_poly(in_cont)) {
        st = mat_pat_add_poly(in_cont, &copy);
    } else {
        mat_cont_poly_entry *list = NULL;
        int num = 0;
        st = mat__cont_get_sorted_poly(in_cont, &list, &num);
        // mat__pat has already returned for a contour of two records or fewer, so finding no
        // polygon here is an error and not an empty fill.
        if (st == 0 && num <= 0) {
            tov__log_assert("poly_num>0", __FILE__, __LINE__);
            st = ERR_GEOM;
        }
        for (int i = 0; st == 0 && i < num; i++)
            st = mat_pat_add_poly(in_cont + list[i].nr, &copy);
        TOV_FREE_SOME(list);
    }
    if (st != 0) {
        mat_pat_drop(&copy);
        return TOV_TRACED(st);
    }
    *copy_p = copy;
    return 0;
}

/* ---- margins ----------------------------------------------------------------- */

/* The operand of one polygon: its region offset by d (or a copy of it) as
 * material; null when the polygon drops out. */
static int pat_margin_operand(const mat_cont_struc *poly, int d, int is_island, mat_cont_struc **op_p)
{
    *op_p = NULL;
    const limits *lim = &poly[1].e.lim.limits;
    // The shorter side of the polygon's box, worked out in 64 bits because the difference of two
    // ints can exceed an int.
    const long long side = (long long)lim->x_max - lim->x_min < (long long)lim->y_max - lim->y_min
                               ? (long long)lim->x_max - lim->x_min
                               : (long long)lim->y_max - lim->y_min;
    // Compares with the size of d, so growing and shrinking drop a polygon alike. With d = -500 a
    // shorter side of 2000 drops out and 2001 stays.
    if (side <= 4LL * (d < 0 ? -(long long)d : (long long)d))
        return 0;
    mat_cont_struc *off = NULL;
    TOV_TRY(mat_pat_offset(poly, d, &off));
    if (off) {
        *op_p = off;
        return 0;
    }
    if (is_island && d < 0)
        return 0; /* the island shrinks away: no pattern, no copy past its outline */
    // Reached when the offset left nothing. A hole, or an island that was not being shrunk, then
    // takes part with its outline unmoved.
    TOV_TRY(mat_pat_material(poly, op_p));
    return 0;
}

int mat_pat_margin_cont(const mat_cont_struc *cont, const pat_const *pc, mat_cont_struc **margined_p)
{
    // A margin of 1000 means no offset. A cont_margin of 1500 gives -500 and shrinks the islands;
    // an island_margin of 1500 also gives -500, which mat_pat_offset reverses for a hole, so the
    // hole grows by 500.
    const int d_island = 1000 - pc->cont_margin, d_hole = 1000 - pc->island_margin;
    // With nothing to offset the contour is simply duplicated, which also skips the size test that
    // drops narrow polygons.
    if (d_island == 0 && d_hole == 0) {
        TOV_TRY(mat__cont_dup(cont, margined_p));
        return 0;
    }
    mat_cont_poly_entry *list = NULL;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &num));
    // Holes are applied as differences and need material to cut from, so a list that is empty or
    // starts with a hole is refused.
    if (num <= 0 || !list[0].is_island) {
        TOV_FREE_SOME(list);
        tov__log_assert("is_island==1", __FILE__, __LINE__);
        return ERR_GEOM;
    }
    /* The operands, and behind them the polygons they own (the engine may
     * rewrite the operand records). */
    cont_op *ops = (cont_op *)TOV_CALLOC(2LL * num, (long long)sizeof(cont_op));
    if (!TOV_PTR_OK(ops)) {
        TOV_FREE(list);
        tov__log_assert("((unsigned int)(cont_op) > 1000)", __FILE__, __LINE__);
        return 19001;
    }
    int n_ops = 0, st = 0;
    for (int i = 0; st == 0 && i < num; i++) {
        const int isl = list[i].is_island;
        mat_cont_struc *op = NULL;
        st = pat_margin_operand(cont + list[i].nr, isl ? d_island : d_hole, isl, &op);
        if (st == 0 && op) {
            ops[n_ops].shape.type = MAT_SHAPE_CONT;
            ops[n_ops].shape.s.cont = op;
            ops[n_ops].op = isl ? MAT_COP_OP_UNION : MAT_COP_OP_DIFF;
            // With num 5 and three operands, entries 0 to 2 go to the engine and entries 5 to 7
            // keep the pointers for the clean-up below.
            ops[num + n_ops] = ops[n_ops];
            n_ops++;
        }
    }
    TOV_FREE(list);
    mat_cont_struc *res = NULL;
    // When no polygon survives its margin the call fails with ERR_GEOM; it does not return an
    // empty contour.
    if (st == 0 && n_ops == 0) {
        tov__log_assert("n_op>0", __FILE__, __LINE__);
        st = ERR_GEOM;
    } else if (st == 0 && n_ops == 1) {
        // A lone operand needs no boolean step. If its duplicate is a bare polygon it is wrapped
        // in a contour, the form the island loop works on.
        st = mat__cont_dup(ops[0].shape.s.cont, &res);
        if (st == 0 && mat_cont_is_poly(res)) {
            mat_cont_struc *poly = res;
            res = NULL;
            st = mat__cont_create(poly->e.poly.nedge + 102, &res);
            if (st == 0)
                st = mat_pat_add_poly(poly, &res);
            mat_pat_drop(&poly);
        }
        if (st != 0)
            st = ERR_GEOM;
    } else if (st == 0) {
        // Whatever status the engine gives, the caller sees ERR_GEOM.
        st = mat__cop_do(ops, n_ops, &res, NULL) != 0 ? ERR_GEOM : 0;
    }
    for (int i = 0; i < n_ops; i++)
        mat_pat_drop(&ops[num + i].shape.s.cont);
    TOV_FREE(ops);
    if (st != 0) {
        mat_pat_drop(&res);
        return TOV_TRACED(st);
    }
    *margined_p = res;
    return 0;
}

/* ---- the entry ------------------------------------------------------------------- */

/* Appends an island's array to a running one; the island's array is taken
 * over or released (its contours pass to the running array). */
static int pat_join(shape **run, int *n_run, shape *add, int n_add, const char *text)
{
    // An array can exist with no shapes in it, so it is released even though nothing is appended.
    if (n_add <= 0) {
        TOV_FREE_SOME(add);
        return 0;
    }
    // The first array that holds shapes is adopted whole, without copying.
    if (*n_run == 0) {
        TOV_FREE_SOME(*run);
        *run = add;
        *n_run = n_add;
        return 0;
    }
    const long long total = (long long)*n_run + n_add;
    // The total is formed in 64 bits, and one beyond the int range is handled like a failed
    // allocation. The added shapes are then freed here, while the running array stays with the
    // caller.
    shape *grown = total > INT_MAX ? NULL : (shape *)TOV_REALLOC(*run, total * (long long)sizeof(shape));
    if (!TOV_PTR_OK(grown)) {
        mat_pat_free_shapes(add, n_add);
        tov__log_assert(text, __FILE__, __LINE__);
        return ERR_CHECK;
    }
    memcpy(grown + *n_run, add, (size_t)n_add * sizeof(shape));
    // Frees the array alone. Its contours now belong to the copied entries and must not be freed
    // with it.
    TOV_FREE(add);
    *run = grown;
    *n_run = (int)total;
    return 0;
}

// Runs before mat__pat changes the thread state or writes an output, so a refused call leaves both
// as they were.
static int pat_check_args(const mat_cont_struc *in_cont, const pat *pat, const pat_const *pc, shape **fill_shape_p,
                          int *num_fill_shape_p, shape **border_shape_p, int *num_border_shape_p,
                          mat_pat_disp_fn disp)
{
    TOV_CHECK(TOV_PTR_OK(in_cont) && (mat_cont_is_cont(in_cont) || mat_cont_is_poly(in_cont)),
              MAT_CONT_OR_POLY_TEXT("in_cont"), ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(pat) && pat->n_shapes > 0 && pat->dx > 2 && pat->dy > 2,
              "((unsigned int)(pat) > 1000) &&pat->n_shapes>0 &&pat->dx>2 &&pat->dy>2", ERR_CHECK);
    TOV_CHECK_PTR(pat->shapes, ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(pc) && pc->cont_margin >= 0 && pc->island_margin >= 0,
              "((unsigned int)(pat_const) > 1000) &&pat_const->cont_margin>=0 &&pat_const->island_margin>=0",
              ERR_CHECK);
    TOV_CHECK_PTR(fill_shape_p, ERR_CHECK);
    TOV_CHECK_PTR(num_fill_shape_p, ERR_CHECK);
    TOV_CHECK_PTR(border_shape_p, ERR_CHECK);
    TOV_CHECK_PTR(num_border_shape_p, ERR_CHECK);
    TOV_CHECK(disp == NULL || TOV_PTR_OK(disp),
              "disp_shape_ptr == ((void *)0) || ((unsigned int)(disp_shape_ptr) > 1000)", ERR_CHECK);
    return 0;
}

/* The islands of the margined contour, one by one. */
static int pat_islands(mat_cont_struc **margined_p, const pat *pat, const pat_const *pc, shape **fill, int *n_fill,
                       shape **border, int *n_border, mat_pat_disp_fn disp)
{
    // Must come before the islands are counted and fetched. It takes the address of the pointer,
    // so the caller has to drop whatever contour is held there afterwards.
    TOV_TRY(mat__cont_make_inh(margined_p));
    int n_isl = 0;
    TOV_TRY(mat__cont_get_nislands(*margined_p, &n_isl));
    for (int i = 0; i < n_isl; i++) {
        mat_cont_struc *island = NULL;
        TOV_TRY(mat__cont_get_island(*margined_p, i, &island));
        shape *f = NULL, *b = NULL;
        int nf = 0, nb = 0;
        const int st = mat_pat_island(island, pat, pc, &pc->origin, &f, &nf, &b, &nb, disp);
        // The island is dropped before its status is tested, so a failure does not leak it. Shapes
        // joined from earlier islands stay in the running arrays, which mat__pat frees.
        mat_pat_drop(&island);
        TOV_TRY(st);
        const int sf = pat_join(fill, n_fill, f, nf, "((unsigned int)(fill_shape) > 1000)");
        if (sf != 0) {
            // pat_join has already released the fill array it could not append, but this island's
            // border array has not been handed on yet and is freed here.
            mat_pat_free_shapes(b, nb);
            return TOV_TRACED(sf);
        }
        TOV_TRY(pat_join(border, n_border, b, nb, "((unsigned int)(border_shape) > 1000)"));
    }
    return 0;
}

int mat__pat(const mat_cont_struc *in_cont, const pat *pat, const pat_const *pat_const, shape **fill_shape_p,
             int *num_fill_shape_p, shape **border_shape_p, int *num_border_shape_p, mat_pat_disp_fn disp_shape_ptr)
{
    TOV_TRY(pat_check_args(in_cont, pat, pat_const, fill_shape_p, num_fill_shape_p, border_shape_p,
                           num_border_shape_p, disp_shape_ptr));
    // The state is shared by the whole thread, so a display callback must not start another fill
    // on it.
    mat_pat_state.disp = disp_shape_ptr;
    mat_pat_state.pat_w = mat_pat_state.pat_h = 0;
    mat_pat_state.large = 0;
    // A contour with no more than two records has nothing to fill, which counts as success with
    // null arrays and zero counts. A bare polygon does not take this exit.
    if (mat_cont_is_cont(in_cont) && in_cont[0].e.hdr.nrec <= 2) {
        *fill_shape_p = NULL;
        *num_fill_shape_p = 0;
        *border_shape_p = NULL;
        *num_border_shape_p = 0;
        return 0;
    }
    memset(mat_pat_state.ipl, 0, sizeof mat_pat_state.ipl);
    TOV_TRY(mat__int_construct(&mat_pat_state.ipl[0], 8));
    int st = mat__int_construct(&mat_pat_state.ipl[1], 8);
    if (st != 0) {
        // The common clean-up further down is not reached from here, so the first list has to be
        // destroyed on the spot.
        mat__int_destruct(&mat_pat_state.ipl[0]);
        return TOV_TRACED(st);
    }
    mat_cont_struc *work = NULL, *margined = NULL;
    shape *fill = NULL, *border = NULL;
    int n_fill = 0, n_border = 0;
    // Each step runs only if the one before it succeeded, while the clean-up after them runs in
    // either case; contours not yet made are still null and are skipped.
    st = mat_pat_copy_cont(in_cont, &work);
    if (st == 0)
        st = mat_pat_margin_cont(work, pat_const, &margined);
    if (st == 0)
        st = pat_islands(&margined, pat, pat_const, &fill, &n_fill, &border, &n_border, disp_shape_ptr);
    mat__int_destruct(&mat_pat_state.ipl[0]);
    mat__int_destruct(&mat_pat_state.ipl[1]);
    mat_pat_drop(&work);
    mat_pat_drop(&margined);
    if (st != 0) {
        // Some islands may have been finished before the failure, so their shapes are released
        // together with their contours.
        mat_pat_free_shapes(fill, n_fill);
        mat_pat_free_shapes(border, n_border);
        return TOV_TRACED(st);
    }
    *fill_shape_p = fill;
    *num_fill_shape_p = n_fill;
    *border_shape_p = border;
    *num_border_shape_p = n_border;
    return 0;
}
