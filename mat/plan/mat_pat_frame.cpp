/*
 * mat_pat_frame.cpp -- solid frame strips: a band of width cont_frame
 * inside each island outline and one of width island_frame around each
 * hole, the hole bands merged first so that they never overlap, each band
 * decomposed into simple polygons.
 */
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_fill.h"
#include "mat/plan/mat_pat.h"
#include "mat/plan/mat_pat_int.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Builds the solid frame bands of a contour as polygons in a shape array. mat_pat_frame_strips
// visits the polygons in turn: an outline band is decomposed straight into the array, while hole
// bands are collected, united and decomposed at the end. A band is a ring made by mat_pat_ring
// from a polygon and its offset running the opposite way. A null ring with success means that
// there is no offset, which outlines and holes treat differently. Temporary contours belong to the
// function that made them, and the decomposed polygons pass to the array.
#define ERR_GEOM MAT_PAT_ERR_GEOM
#define ERR_CHECK MAT_PAT_ERR_CHECK

int mat_pat_add_pieces(sa *sa, const mat_cont_struc *cont)
{
    TOV_CHECK(TOV_PTR_OK(sa), "((unsigned int)(shapes_p) > 1000)", ERR_CHECK);
    fill_poly_list list;
    memset(&list, 0, sizeof list);
    TOV_TRY(mat__fill_decompose(cont, 0, 0, &list));
    // No pieces is acceptable for a contour without area, and nothing is added. For a positive
    // area it is reported as an error.
    if (list.num == 0) {
        double area = 0.0;
        mat__cont_calc_area(cont, &area);
        mat__fill_free_poly_list(&list, 1);
        TOV_CHECK(area <= 0.0, "poly_list.num>0", ERR_CHECK);
        return 0;
    }
    /* Room for every piece first, so that none is left without an owner. */
    const long long need = (long long)sa->n + list.num + 1;
    int st = 0;
    // Growing in one step means that the loop below cannot fail halfway. With sa->n 4 and 3
    // pieces, need is 8: a capacity of 10 is enough, while a capacity of 8 is raised to 108.
    if (need >= sa->capacity) {
        st = need + 100 > INT_MAX ? ERR_CHECK : mat_pat_sa_grow(sa, (int)(need + 100));
        if (st != 0) {
            mat__fill_free_poly_list(&list, 1);
            return TOV_TRACED(ERR_CHECK);
        }
    }
    for (int i = 0; i < list.num; i++) {
        shape s;
        memset(&s, 0, sizeof s);
        s.type = MAT_SHAPE_CONT;
        s.s.cont = list.polys[i];
        sa->s[sa->n++] = s;
    }
    TOV_TRY(mat__fill_free_poly_list(&list, 0));
    return 0;
}

// For an outline a negative d places the ring inside; for a hole a positive d places it around the
// hole. Success with a null *border_p means that d was 0 or the offset left nothing, so callers
// must test for it.
int mat_pat_ring(int d, const mat_cont_struc *poly, mat_cont_struc **border_p)
{
    TOV_CHECK(TOV_PTR_OK(poly) && mat_cont_is_poly(poly), MAT_POLY_TEST_TEXT("poly"), ERR_CHECK);
    TOV_CHECK_PTR(border_p, ERR_CHECK);
    *border_p = NULL;
    if (d == 0)
        return 0;
    /* A hole's ring lies around it: the hole grown, which is its material
     * shrunk. */
    const int off_d = (!MAT_POLY_GET_ISLAND(poly) && d > 0) ? -d : d;
    mat_cont_struc *off = NULL;
    TOV_TRY(mat_pat_offset(poly, off_d, &off));
    if (!off)
        return 0;
    mat_cont_poly_entry *list = NULL;
    int num = 0, nrec = 0;
    int st = mat__cont_get_sorted_poly(off, &list, &num);
    if (st == 0)
        st = mat__cont_get_nrec(off, &nrec);
    mat_cont_struc *ring = NULL;
    if (st == 0)
        st = mat__cont_create(2 * nrec + poly->e.poly.nedge + 10, &ring);
    if (st == 0)
        st = mat__cont_add_phys_poly(poly, &ring);
    for (int i = 0; st == 0 && i < num; i++) {
        // A polygon occupies nedge + 2 consecutive records, so a triangle takes 5. It is copied
        // out of off because its direction may have to change.
        const int n = off[list[i].nr].e.poly.nedge + 2;
        mat_cont_struc *rev = NULL;
        st = mat__poly_create(n, &rev);
        if (st == 0) {
            memcpy(rev, off + list[i].nr, (size_t)n * sizeof *rev);
            // The copy brought the source's nalloc along; it is set back to the room this block
            // really has.
            rev->e.poly.nalloc = n;
            /* the offset runs against the polygon, so the two bound the strip */
            if ((MAT_POLY_GET_ISLAND(rev) != 0) == (MAT_POLY_GET_ISLAND(poly) != 0))
                st = mat__poly_change_dir(rev);
        }
        if (st == 0)
            st = mat__cont_add_phys_poly(rev, &ring);
        mat_pat_drop(&rev);
    }
    TOV_FREE_SOME(list);
    mat_pat_drop(&off);
    if (st != 0) {
        mat_pat_drop(&ring);
        return TOV_TRACED(st);
    }
    *border_p = ring;
    return 0;
}

int mat_pat_outline_strip(int d, sa *sa, const mat_cont_struc *poly)
{
    TOV_CHECK(TOV_PTR_OK(poly) && mat_cont_is_poly(poly), MAT_POLY_TEST_TEXT("poly"), ERR_CHECK);
    TOV_CHECK_PTR(sa, ERR_CHECK);
    // A width of 0 has to leave here: mat_pat_ring would return null for it, and null is taken
    // below to mean that the band fills the whole outline.
    if (d == 0)
        return 0;
    mat_cont_struc *ring = NULL;
    TOV_TRY(mat_pat_ring(d, poly, &ring));
    int st;
    if (ring) {
        st = mat_pat_add_pieces(sa, ring);
    } else {
        /* The inward offset leaves nothing: the whole outline is the strip. */
        const int n = poly->e.poly.nedge + 2;
        // poly may be part of a larger contour, so it is copied into a block of its own. ring is
        // then owned in both branches and dropped once at the end.
        st = mat__poly_create(n, &ring);
        if (st == 0) {
            memcpy(ring, poly, (size_t)n * sizeof *ring);
            ring->e.poly.nalloc = n;
            st = mat_pat_add_pieces(sa, ring);
        }
    }
    mat_pat_drop(&ring);
    return TOV_TRACED(st);
}

// Appends copies of the outlines or of the holes of cont to a set shared between calls. The first
// *count entries are owned copies, and that holds after a failure too, so the caller can free the
// set by its count.
int mat_pat_collect_polys(const mat_cont_struc *cont, int is_island, mat_cont_struc ***cont_set, int *count,
                          int *capacity)
{
    TOV_CHECK_PTR(cont_set, ERR_CHECK);
    TOV_CHECK_PTR(count, ERR_CHECK);
    TOV_CHECK_PTR(capacity, ERR_CHECK);
    mat_cont_poly_entry *list = NULL;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &num));
    if (num <= 0) {
        TOV_FREE_SOME(list);
        TOV_CHECK(0, "poly_num>0", ERR_GEOM);
    }
    int st = 0;
    for (int i = 0; st == 0 && i < num; i++) {
        if ((list[i].is_island != 0) != (is_island != 0))
            continue;
        // Growing by num covers whatever this contour can still add, so one call reallocates at
        // most once.
        if (*count >= *capacity) {
            const long long grown = (long long)*capacity + num;
            mat_cont_struc **g =
                grown > INT_MAX ? NULL
                                : (mat_cont_struc **)TOV_REALLOC(*cont_set, grown * (long long)sizeof(mat_cont_struc *));
            if (!TOV_PTR_OK(g)) {
                tov__log_assert("((unsigned int)(cont_set) > 1000)", __FILE__, __LINE__);
                st = ERR_CHECK;
                break;
            }
            *cont_set = g;
            *capacity = (int)grown;
        }
        const int n = cont[list[i].nr].e.poly.nedge + 2;
        mat_cont_struc *copy = NULL;
        st = mat__poly_create(n, &copy);
        if (st == 0) {
            memcpy(copy, cont + list[i].nr, (size_t)n * sizeof *copy);
            copy->e.poly.nalloc = n;
            // A hole is turned round so that it can serve as an operand with an area of its own,
            // which mat_pat_unite_rings subtracts.
            if (!is_island)
                st = mat__poly_change_dir(copy);
            if (st != 0)
                mat_pat_drop(&copy);
        }
        if (st == 0)
            (*cont_set)[(*count)++] = copy;
    }
    TOV_FREE(list);
    return TOV_TRACED(st);
}

static void pat_free_set(mat_cont_struc **set, int n)
{
    for (int i = 0; i < n; i++)
        mat_pat_drop(&set[i]);
    TOV_FREE_SOME(set);
}

// Splits the rings into outer polygons and holes and rebuilds them as one contour. The rings stay
// with the caller, and *cont_p is written on success alone.
int mat_pat_unite_rings(mat_cont_struc **rings, int n, mat_cont_struc **cont_p)
{
    TOV_CHECK(TOV_PTR_OK(rings) && n > 0, "((unsigned int)(rings) > 1000) && n>0", ERR_CHECK);
    TOV_CHECK_PTR(cont_p, ERR_CHECK);
    for (int i = 0; i < n; i++)
        TOV_CHECK(TOV_PTR_OK(rings[i]) && mat_cont_is_cont(rings[i]), MAT_CONT_TEST_TEXT("rings[i]"), ERR_CHECK);
    mat_cont_struc **isl = NULL, **hol = NULL;
    int n_isl = 0, c_isl = 0, n_hol = 0, c_hol = 0, st = 0;
    for (int i = 0; st == 0 && i < n; i++) {
        st = mat_pat_collect_polys(rings[i], 1, &isl, &n_isl, &c_isl);
        if (st == 0)
            st = mat_pat_collect_polys(rings[i], 0, &hol, &n_hol, &c_hol);
    }
    cont_op *ops = NULL;
    if (st == 0) {
        ops = (cont_op *)TOV_CALLOC((long long)n_isl + n_hol + 1, (long long)sizeof(cont_op));
        if (!TOV_PTR_OK(ops)) {
            tov__log_assert("((unsigned int)(cont_op) > 1000)", __FILE__, __LINE__);
            st = ERR_CHECK;
        }
    }
    mat_cont_struc *res = NULL;
    if (st == 0) {
        int k = 0;
        for (int i = 0; i < n_isl; i++, k++) {
            ops[k].shape.type = MAT_SHAPE_CONT;
            ops[k].shape.s.cont = isl[i];
            ops[k].op = MAT_COP_OP_UNION;
        }
        // The holes are subtracted after all the unions. For two holes 10 apart with bands of
        // width 20, the band of one reaches 10 into the other; subtracting the holes last clears
        // that part, while a later union would fill it again.
        for (int i = 0; i < n_hol; i++, k++) {
            ops[k].shape.type = MAT_SHAPE_CONT;
            ops[k].shape.s.cont = hol[i];
            ops[k].op = MAT_COP_OP_DIFF;
        }
        st = mat__cop_do(ops, k, &res, NULL);
    }
    TOV_FREE_SOME(ops);
    pat_free_set(isl, n_isl);
    pat_free_set(hol, n_hol);
    if (st != 0) {
        mat_pat_drop(&res);
        return TOV_TRACED(st);
    }
    *cont_p = res;
    return 0;
}

int mat_pat_frame_strips(const mat_cont_struc *cont, const pat_const *pc, sa *border)
{
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)), MAT_CONT_OR_POLY_TEXT("cont"),
              ERR_CHECK);
    TOV_CHECK_PTR(pc, ERR_CHECK);
    TOV_CHECK_PTR(border, ERR_CHECK);
    TOV_CHECK(pc->cont_margin >= 0 && pc->island_margin >= 0,
              "pat_const->cont_margin>=0 &&pat_const->island_margin>=0", ERR_GEOM);
    mat_cont_poly_entry *list = NULL;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &num));
    if (num <= 0) {
        TOV_FREE_SOME(list);
        TOV_CHECK(0, "poly_num>0", ERR_GEOM);
    }
    // Whatever border held is overwritten without being released, so it must not own anything on
    // entry.
    memset(border, 0, sizeof *border);
    int st = mat_pat_sa_init(border, num + 100);
    // With both widths 0 this is a success that returns border with its storage already released.
    if (st != 0 || (pc->cont_frame == 0 && pc->island_frame == 0)) {
        TOV_FREE(list);
        mat_pat_sa_free(border);
        return TOV_TRACED(st);
    }
    mat_cont_struc **rings = NULL;
    int n_rings = 0, c_rings = 0;
    for (int i = 0; st == 0 && i < num; i++) {
        const mat_cont_struc *poly = cont + list[i].nr;
        if (list[i].is_island) {
            // The minus sign turns the frame width into an inward offset. A cont_frame of 0 adds
            // nothing, so frames around holes alone work too.
            st = mat_pat_outline_strip(-pc->cont_frame, border, poly);
            continue;
        }
        mat_cont_struc *ring = NULL;
        st = mat_pat_ring(pc->island_frame, poly, &ring);
        if (st != 0 || !ring)
            continue;
        // The first growth makes room for num + 100 rings, more than the loop can collect.
        if (n_rings >= c_rings) {
            const long long grown = (long long)c_rings + num + 100;
            mat_cont_struc **g =
                grown > INT_MAX ? NULL
                                : (mat_cont_struc **)TOV_REALLOC(rings, grown * (long long)sizeof(mat_cont_struc *));
            if (!TOV_PTR_OK(g)) {
                // The new ring is not in the set yet, so the cleanup after the loop would miss it.
                mat_pat_drop(&ring);
                tov__log_assert("((unsigned int)(b_set) > 1000)", __FILE__, __LINE__);
                st = ERR_CHECK;
                break;
            }
            rings = g;
            c_rings = (int)grown;
        }
        rings[n_rings++] = ring;
    }
    TOV_FREE(list);
    if (st == 0 && n_rings > 0) {
        mat_cont_struc *merged = NULL;
        st = mat_pat_unite_rings(rings, n_rings, &merged);
        if (st == 0)
            st = mat_pat_add_pieces(border, merged);
        mat_pat_drop(&merged);
    }
    // The separate rings are released on success and failure alike, as mat_pat_unite_rings leaves
    // them alone.
    pat_free_set(rings, n_rings);
    if (st != 0) {
        mat_pat_sa_free(border);
        return TOV_TRACED(st);
    }
    return 0;
}
