/*
 * mat_pline_poly.cpp -- closed plines of a set turned into clockwise
 * polygons.
 */
#include "mat/path/mat_pline.h"

#include <string.h>

#include "mat/path/mat_pline_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "tov/tov_mem.h"

/* The polygon of one pline in *poly_p, or null when it degenerates.  The
 * pline's edges are copied into the polygon's own array, so the set is not
 * touched. */
static int pl_one_poly(const pline *pl, mat_cont_struc **poly_p)
{
    *poly_p = NULL;
    mat_cont_struc *poly = NULL;
    // The polygon starts with room for pl->num edge records plus 12 more, because the copy below
    // writes straight into its edge array.
    TOV_TRY(mat__poly_create_fn(pl->num + 12, &poly, __FILE__, __LINE__));
    memcpy(MAT_POLY_EDGE(poly, 0), pl->edge, (size_t)pl->num * sizeof(mat_cont_struc));
    // The call gets the address of poly, so later code must read the polygon through this variable
    // and take edge pointers only afterwards.
    int st = mat_poly_append_placed(&poly, 1, 0, pl->num);
    if (st == 0)
        st = mat__poly_filter_zero_length(poly);
    // Until the last assignment this function owns poly, so each early exit frees it and leaves
    // *poly_p null.
    if (st != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    const int ne = poly->e.poly.nedge;
    const mat_cont_struc *e0 = MAT_POLY_EDGE(poly, 0);
    // After the zero-length filter, nothing is left or just one segment with equal ends. A lone
    // curve with equal ends passes on to the closing step.
    if (ne == 0 || (ne == 1 && MAT_REC_TYPE(e0) == MAT_CONT_TYPE_SEG && pl_same(pl_cps(e0), pl_cpe(e0)))) {
        mat__poly_free(poly);
        return 0;
    }
    /* a polygon that cannot be closed is dropped without an error */
    const bool closed = mat__poly_close(poly) == 0 && MAT_REC_TYPE(poly) == MAT_CONT_TYPE_POLY &&
                        MAT_POLY_GET_CHECKED(poly) && MAT_REC_TYPE(poly + 1) == MAT_CONT_TYPE_LIM;
    if (!closed) {
        mat__poly_free(poly);
        return 0;
    }
    // A polygon without the island flag is turned round. Failure here is a real error, unlike a
    // failed close.
    if (!MAT_POLY_GET_ISLAND(poly)) {
        st = mat__poly_change_dir(poly);
        if (st != 0) {
            mat__poly_free(poly);
            return TOV_TRACED(st);
        }
    }
    *poly_p = poly;
    return 0;
}

// Counts the closed, unconverted plines, then converts them into two parallel arrays: polys[k]
// comes from pline pline_ids[k]. If plines 0, 2 and 5 qualify and 2 degenerates, the ids are 0 and
// 5 and the count is 2.
int mat__pline_plines2polys(plines *plines, int ignored1, int ignored2, mat_cont_struc ***polys_p,
                            int **pline_ids_p, int *num_polys_p)
{
    (void)ignored1;
    (void)ignored2;
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK_PTR(polys_p, PL_ERR);
    TOV_CHECK_PTR(pline_ids_p, PL_ERR);
    TOV_CHECK_PTR(num_polys_p, PL_ERR);
    *polys_p = NULL;
    *pline_ids_p = NULL;
    *num_polys_p = 0;
    int n_poly = 0;
    for (int i = 0; i < plines->num; i++) {
        const pline *pl = &plines->pline[i];
        if (!pl_door_ok(pl)) {
            TOV_CHECK(false, PL_DOOR_TEXT, PL_ERR);
        }
        n_poly += pl->closed && !pl->converted;
    }
    if (n_poly == 0)
        return 0;
    mat_cont_struc **polys = (mat_cont_struc **)TOV_CALLOC(n_poly, sizeof(mat_cont_struc *));
    int *pline_ids = (int *)TOV_CALLOC(n_poly, sizeof(int));
    // Either allocation may have failed alone, so both are released before the checks below report
    // which one it was.
    if (!TOV_PTR_OK(polys) || !TOV_PTR_OK(pline_ids)) {
        TOV_FREE_SOME(polys);
        TOV_FREE_SOME(pline_ids);
        TOV_CHECK(TOV_PTR_OK(polys), "((unsigned int)(polys) > 1000)", MAT_PLINE_ERR_MEM);
        TOV_CHECK(false, "((unsigned int)(pline_ids) > 1000)", MAT_PLINE_ERR_MEM);
    }
    int c_poly = 0, st = 0;
    for (int i = 0; i < plines->num && st == 0; i++) {
        pline *pl = &plines->pline[i];
        if (!pl->closed || pl->converted)
            continue;
        mat_cont_struc *poly;
        st = pl_one_poly(pl, &poly);
        // One continue serves two cases: an error ends the loop through its st == 0 condition,
        // while a null polygon just moves on to the next pline.
        if (st != 0 || poly == NULL)
            continue;
        if (c_poly >= n_poly) {
            mat__poly_free(poly);
            tov__log_assert("c_poly < n_poly", __FILE__, __LINE__);
            st = PL_ERR;
            break;
        }
        // Marked only once a polygon exists, so a dropped pline stays unconverted and is tried
        // again by a later call.
        pl->converted = 1;
        polys[c_poly] = poly;
        pline_ids[c_poly++] = i;
    }
    if (st != 0) {
        for (int k = 0; k < c_poly; k++)
            mat__poly_free(polys[k]);
        TOV_FREE(polys);
        TOV_FREE(pline_ids);
        return TOV_TRACED(st);
    }
    if (c_poly == 0) {
        TOV_FREE(polys);
        polys = NULL;
    }
    *polys_p = polys;
    *pline_ids_p = pline_ids;
    *num_polys_p = c_poly;
    return 0;
}
