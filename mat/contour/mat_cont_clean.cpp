/*
 * mat_cont_clean.cpp -- small-hole and small-polygon cleaning.
 */
#include "mat/contour/mat_cont_clean.h"

#include <math.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// Walks a contour's records from index 2, stepping over each polygon as a block, and puts polygons
// through one shared size test. The hole cleaner marks small holes in the contour itself and
// compacts once after the walk. The other cleaner first looks for any small polygon, and only then
// copies the survivors into a new contour that replaces the caller's.
#define ERR_ARG MAT_CONT_ERR_ARG

// With size 20, a box 10 wide and 500 high is small for type 0, but not for type 1, nor for type 2
// if it fills its box (5000 against 400).
int mat_cont_poly_is_small(const mat_cont_struc *poly, int size, int type, int *small)
{
    const limits *b = &poly[1].e.lim.limits;
    // Widened before subtracting, because a box from -2000000000 to 2000000000 has a width that
    // overflows an int.
    const long long w = (long long)b->x_max - b->x_min, h = (long long)b->y_max - b->y_min;
    switch (type) {
    case 0:
        *small = w <= size || h <= size;
        return 0;
    case 1:
        *small = w <= size && h <= size;
        return 0;
    case 2: {
        double area = 0.0;
        TOV_TRY(mat__poly_calc_area(poly, &area));
        *small = fabs(area) < (double)size * (double)size;
        return 0;
    }
    default:
        *small = 0;
        return 0;
    }
}

/* The polygon at record i lies whole in the used records and is checked. */
static int poly_ok(const mat_cont_struc *cont, int i)
{
    int nrec = cont->e.hdr.nrec;
    // A polygon takes nedge + 2 records: at i = 2 with 4 edges it fills 2 to 7, so nrec must be at
    // least 8. The sum is widened so that a damaged nedge cannot wrap it.
    return i + 1 < nrec && mat_cont_is_poly(&cont[i]) && cont[i].e.poly.nedge >= 0 &&
           (long long)i + cont[i].e.poly.nedge + 2 <= nrec;
}

#define EITHER_TEXT MAT_CONT_OR_POLY_TEXT("*cont_p")
#define COUNTS_OK(c) ((c)->e.hdr.nrec >= 2 && (c)->e.hdr.nrec <= (c)->e.hdr.nalloc)

int mat__cont_clean_holes(mat_cont_struc **cont_p, int size, int type)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), EITHER_TEXT, ERR_ARG);
    if (mat_cont_is_poly(cont) || cont->e.hdr.nrec == 2)
        return 0;
    TOV_CHECK(COUNTS_OK(cont), "nrec >= 2 && nrec <= nalloc", ERR_ARG);
    int nrec = cont->e.hdr.nrec;
    for (int i = 2; i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        TOV_CHECK(poly_ok(cont, i), MAT_POLY_TEST_TEXT("&cont[i]"), ERR_ARG);
        // Taken before the deletion, so the walk does not depend on what that leaves in the
        // record.
        int next = i + cont[i].e.poly.nedge + 2;
        if (!MAT_POLY_GET_ISLAND(&cont[i])) {
            int small = 0;
            TOV_TRY(mat_cont_poly_is_small(&cont[i], size, type, &small));
            if (small)
                TOV_TRY(mat__cont_del_hole(cont, i));
        }
        i = next;
    }
    // Compacting waits until the walk is over, since moving records earlier would invalidate i and
    // nrec.
    if (cont->e.hdr.ndel > 0)
        TOV_TRY(mat_cont_reset_hole_index(cont));
    return 0;
}

int mat__cont_clean_islands_holes(mat_cont_struc **cont_p, int size, int type)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), EITHER_TEXT, ERR_ARG);
    if (mat_cont_is_poly(cont)) {
        int small = 0;
        TOV_TRY(mat_cont_poly_is_small(cont, size, type, &small));
        if (!small)
            return 0;
        mat_cont_struc *empty = nullptr;
        // Created before the polygon is released, so a failure here leaves the caller's polygon in
        // place.
        TOV_TRY(mat__cont_create_fn(2, &empty, __FILE__, __LINE__));
        *cont_p = empty;
        TOV_TRY(mat__cont_free(cont));
        return 0;
    }
    if (cont->e.hdr.nrec == 2)
        return 0;
    TOV_CHECK(COUNTS_OK(cont), "nrec >= 2 && nrec <= nalloc", ERR_ARG);
    int nrec = cont->e.hdr.nrec;
    int any = 0;
    // Stops at the first small polygon; when there is none, nothing is allocated.
    for (int i = 2; i < nrec && !any;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        TOV_CHECK(poly_ok(cont, i), MAT_POLY_TEST_TEXT("&cont[i]"), ERR_ARG);
        TOV_TRY(mat_cont_poly_is_small(&cont[i], size, type, &any));
        i += cont[i].e.poly.nedge + 2;
    }
    if (!any)
        return 0;
    mat_cont_struc *res = nullptr;
    // The survivors are a subset of the old records, so nrec is room enough.
    TOV_TRY(mat__cont_create_fn(nrec, &res, __FILE__, __LINE__));
    int st = 0;
    for (int i = 2; st == 0 && i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        // Checked again because the first pass ended early and never reached the later polygons.
        // Failures now go through st so that res gets freed.
        if (!poly_ok(cont, i)) {
            tov__log_assert(MAT_POLY_TEST_TEXT("&cont[i]"), __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        int small = 0;
        st = mat_cont_poly_is_small(&cont[i], size, type, &small);
        if (st == 0 && !small)
            st = mat__cont_add_phys_poly(&cont[i], &res);
        i += cont[i].e.poly.nedge + 2;
    }
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    *cont_p = res;
    TOV_TRY(mat__cont_free(cont));
    return 0;
}
