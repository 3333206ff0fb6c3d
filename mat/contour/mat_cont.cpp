/*
 * mat_cont.cpp -- contour records: creation, copies, sharing, appends,
 * accessors, iterators, classification, comparison and area.
 *
 * Walkers never trust a record count blindly: every jump over a polygon run
 * advances by at least one record and stops at nrec, so a damaged nedge
 * cannot make a walk loop or leave the array.
 */
#include "mat/contour/mat_cont.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#include "mat/contour/mat_cont_inh.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"

#define ERR_ARG MAT_CONT_ERR_ARG
#define ERR_MEM MAT_CONT_ERR_MEM

/* Spare records added to every growth of a contour array. */
#define CONT_GROW_SPARE 100
/* Entries added to the polygon list each time it fills. */
#define POLY_LIST_STEP 1000

#define EITHER_TEXT MAT_CONT_OR_POLY_TEXT("cont")

// Accepts both kinds of record array by their leading records only; the counts in them still have
// to pass check_counts before a walk.
static int cont_is_either(const mat_cont_struc *c)
{
    return mat_cont_is_cont(c) || mat_cont_is_poly(c);
}

/* Records a polygon run starting at c[i] spans: nedge + 2, at least one. */
static int run_len(const mat_cont_struc *c, int i)
{
    // A damaged nedge of -5 would give -3 and is raised to 1, so a walk still moves forward; a
    // value near INT_MAX is capped instead of wrapping.
    long long n = (long long)c[i].e.poly.nedge + 2;
    return n < 1 ? 1 : (n > INT_MAX ? INT_MAX : (int)n);
}

/* The record a walk bounded by nrec goes on with after the polygon run at
 * c[i]; computed in 64 bits, so that a damaged nedge can neither wrap the
 * index nor carry it past nrec. */
static int walk_past_run(const mat_cont_struc *c, int i, int nrec)
{
    // A run at record 4 with three edges leads to record 9; if nrec is 8 the walk is stopped at 8.
    long long next = (long long)i + run_len(c, i);
    return next > nrec ? nrec : (int)next;
}

/* The counts every walker relies on, for a record that passed
 * cont_is_either: a contour's used records lie inside its array, a
 * free-standing polygon's edge run inside its records.  0 or 19001. */
static int check_counts(const mat_cont_struc *c)
{
    if (mat_cont_is_cont(c)) {
        // The minimum of 2 stands for the header and the limits record, which exist even in an
        // empty contour.
        TOV_CHECK(c->e.hdr.nrec >= 2 && c->e.hdr.nrec <= c->e.hdr.nalloc, "nrec >= 2 && nrec <= nalloc", ERR_ARG);
    } else {
        TOV_CHECK(c->e.poly.nedge >= 0, "nedge >= 0", ERR_ARG);
        TOV_CHECK(mat_poly_run_ok(c), "nedge + 2 <= nalloc", ERR_ARG);
    }
    return 0;
}

// Leaves the enclosing function with the status of check_counts, so it has to stand before
// anything that would need freeing. The failed check has already written its record.
#define CHECK_COUNTS(c)                      \
    do {                                     \
        int counts_status_ = check_counts(c); \
        if (counts_status_ != 0)             \
            return counts_status_;           \
    } while (0)

/* The polygon run starting at record i of a contour ends inside its used
 * records. */
static int run_fits(const mat_cont_struc *cont, int i)
{
    long long nedge = cont[i].e.poly.nedge;
    // A run at record 2 with four edges takes 4 + 2 records and fits exactly when nrec is 8. A
    // negative nedge is refused, unlike in run_len, which only has to keep a walk moving.
    return nedge >= 0 && (long long)i + nedge + 2 <= cont->e.hdr.nrec;
}

/* Used records of a contour or polygon that passed cont_is_either. */
static int used_records(const mat_cont_struc *c)
{
    // A contour states its used records in nrec; a free-standing polygon has no such field, so its
    // length follows from nedge.
    return mat_cont_is_cont(c) ? c->e.hdr.nrec : run_len(c, 0);
}

/* ------------------------------------------------------------------ */
/* life of a contour                                                   */
/* ------------------------------------------------------------------ */

int mat__cont_create_fn(int nalloc, mat_cont_struc **cont_p, const char *file, int line)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    // Two records are the least that can hold the header and the limits written below.
    TOV_CHECK(nalloc >= 2, "nalloc >=2", ERR_ARG);

    // file and line are those passed in by the caller, so the block is allocated under the place
    // that asked for it and not under this function.
    mat_cont_struc *cont =
        (mat_cont_struc *)tov__mem_malloc(tov_mem_isize((long long)nalloc * sizeof(mat_cont_struc)), 0, file, line);
    if (!TOV_PTR_OK(cont))
        return ERR_MEM;

    // Only the first two records are cleared; the others stay undefined until an append fills
    // them, and nrec tells how far the array may be read.
    memset(cont, 0, 2 * sizeof(mat_cont_struc));
    MAT_REC_SET_TYPE(&cont[0], MAT_CONT_TYPE_HDR);
    cont[0].e.hdr.nrec = 2;
    cont[0].e.hdr.nalloc = nalloc;
    // -1 means that no hole index exists; mat__cont_free and mat__cont_get_type both test for this
    // value.
    cont[0].e.hdr.h_ind_id = -1;
    MAT_REC_SET_TYPE(&cont[1], MAT_CONT_TYPE_LIM);
    // Starting from an empty box lets append_run widen it by plain comparisons, with no special
    // case for the first polygon.
    cont[1].e.lim.limits = (limits)MAT_LIMITS_EMPTY_INIT;
    *cont_p = cont;
    return 0;
}

int mat__cont_dup_fn(const mat_cont_struc *cont, mat_cont_struc **dup_cont_p, const char *file, int line)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(dup_cont_p, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);

    // Only the used records are copied; the spare room of the source is left behind.
    int n = used_records(cont);
    TOV_ASSERT(n >= 2, ERR_ARG);
    mat_cont_struc *dup =
        (mat_cont_struc *)tov__mem_malloc(tov_mem_isize((long long)n * sizeof(mat_cont_struc)), 0, file, line);
    if (!TOV_PTR_OK(dup))
        return ERR_MEM;

    memcpy(dup, cont, (size_t)n * sizeof(mat_cont_struc));
    if (mat_cont_is_cont(dup)) {
        // The new block holds just n records. Keeping the source's larger nalloc would let
        // append_run write past its end.
        dup->e.hdr.nalloc = n;
        dup->e.hdr.h_ind_id = -1; /* the hole index stays with the source */
    } else {
        // A polygon keeps its allocation count in its own record, and it must describe the new
        // block for the same reason.
        dup->e.poly.nalloc = n;
    }
    *dup_cont_p = dup;
    return 0;
}

int mat__cont_link(mat_cont_struc *contour_p)
{
    TOV_CHECK_PTR(contour_p, ERR_ARG);
    TOV_CHECK(cont_is_either(contour_p), MAT_CONT_OR_POLY_TEXT("contour_p"), ERR_ARG);
    // The block gets another holder instead of a copy, so changes made through one holder are seen
    // by the others. mat__cont_free looks at the holder count before it deletes the hole index.
    TOV_TRY(tov__mem_link_add(contour_p));
    return 0;
}

int mat__cont_free(mat_cont_struc *cont)
{
    // A null contour is accepted and does nothing, so cleanup paths can call this without testing
    // first.
    if (!TOV_PTR_OK(cont))
        return 0;

    // A free-standing polygon has no header record, so the index field below must not be read from
    // it; the polygon module frees it.
    if (MAT_REC_TYPE(&cont[0]) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(&cont[1]) == MAT_CONT_TYPE_LIM) {
        TOV_TRY(mat__poly_free(cont));
        return 0;
    }

    // The cache entry has to go while the block still exists, since a later contour may be given
    // the same address.
    mat_cont_island_cache_forget(cont);
    // The index id is stored in the block itself, so this step must come before the block is
    // freed.
    if (cont->e.hdr.h_ind_id != -1) {
        int holders = 0;
        TOV_TRY(tov__mem_link_get(cont, &holders));
        /* The index is shared with the block: only the last holder ends it. */
        if (holders <= 1)
            TOV_TRY(tov__2d_delete(cont->e.hdr.h_ind_id));
    }
    tov__mem_free(cont, 0, __FILE__, __LINE__);
    return 0;
}

/*
 * Appends the polygon run at `src` (nedge + 2 records) to the contour
 * *cont_p, growing the array by the run plus CONT_GROW_SPARE records when it
 * is too small.  `src` may lie inside the contour itself: it is re-found by
 * its record index after a move.  Clears is_inh; widens the box on request.
 */
static int append_run(mat_cont_struc **cont_p, const mat_cont_struc *src, int widen_box)
{
    mat_cont_struc *cont = *cont_p;
    // The run length is computed in 64 bits, as nedge + 2 could wrap an int.
    long long run = (long long)src->e.poly.nedge + 2;
    TOV_ASSERT(run >= 2, ERR_ARG);
    long long need = (long long)cont->e.hdr.nrec + run;

    // With nalloc = 100, nrec = 90 and a polygon of 20 edges, run is 22 and need is 112, so the
    // array grows to 100 + 22 + 100 = 222 records.
    if (need > cont->e.hdr.nalloc) {
        /* nalloc >= nrec (checked by the callers), so this covers need */
        long long nalloc = (long long)cont->e.hdr.nalloc + run + CONT_GROW_SPARE;
        // A source inside this contour is remembered by its record index, because the pointer is
        // invalid once the block has moved.
        long long inside = -1;
        if (src >= cont && src < cont + cont->e.hdr.nrec)
            inside = src - cont;
        /* A size the memory service cannot take is a failed resize too. */
        mat_cont_struc *grown = nullptr;
        // The resize takes its size as an int, so the product is tested by division first; a
        // larger size leaves grown null and fails like any refused resize.
        if (nalloc <= INT_MAX / (long long)sizeof(mat_cont_struc))
            grown = (mat_cont_struc *)tov__mem_realloc(cont, (int)(nalloc * (long long)sizeof(mat_cont_struc)), 0,
                                                       __FILE__, __LINE__);
        // *cont_p and its counts have not been touched yet, so after a failure the caller still
        // holds the old contour.
        if (!TOV_PTR_OK(grown)) {
            tov__log_assert("((unsigned int)(cont) > 1000)", __FILE__, __LINE__);
            return ERR_MEM;
        }
        if (grown != cont)
            mat_cont_island_cache_forget(cont); /* the old address may come back */
        cont = grown;
        *cont_p = cont;
        // The count is raised only after the resize has succeeded, so nalloc does not promise room
        // that is not there.
        cont->e.hdr.nalloc = (int)nalloc;
        if (inside >= 0)
            src = cont + inside;
    }

    int at = cont->e.hdr.nrec;
    // The run includes the polygon's own header and limits records, so the copy is complete in
    // itself. memmove is used because source and target may belong to the same array.
    memmove(&cont[at], src, (size_t)run * sizeof(mat_cont_struc));
    cont->e.hdr.nrec = (int)need;
    if (widen_box) {
        // The limits record of a polygon follows its header directly, hence at + 1 after the copy.
        const limits *pl = &cont[at + 1].e.lim.limits;
        limits *cl = &cont[1].e.lim.limits;
        if (pl->x_min < cl->x_min) cl->x_min = pl->x_min;
        if (pl->y_min < cl->y_min) cl->y_min = pl->y_min;
        if (pl->x_max > cl->x_max) cl->x_max = pl->x_max;
        if (pl->y_max > cl->y_max) cl->y_max = pl->y_max;
    }
    // The flag is dropped with every append. A contour with holes and no hole index is then
    // reported by mat__cont_get_type as MAT_CONT_KIND_MIXED.
    MAT_HDR_SET_INH(&cont[0], 0);
    return 0;
}

int mat__cont_add_phys_poly(const mat_cont_struc *poly, mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    TOV_CHECK(MAT_REC_TYPE(&poly[0]) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(&poly[1]) == MAT_CONT_TYPE_LIM,
              "((((mat_cont_struc *) (poly))->flags.type) == 1 && (((mat_cont_struc *) ((poly)+1))->flags.type) == 2 )",
              ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(*cont_p), MAT_CONT_TEST_TEXT("*cont_p"), ERR_ARG);
    // append_run relies on nalloc being at least nrec when it works out the new size, so the
    // counts are checked before it is called.
    CHECK_COUNTS(*cont_p);
    /* A polygon of the contour itself is copied whole from the array: its run
     * must end inside the used records (records in the spare room past nrec
     * are no polygon, and a growth would move them away under the copy). */
    uintptr_t at = (uintptr_t)poly, base = (uintptr_t)*cont_p;
    // The addresses are compared as integers, because ordering pointers from unrelated arrays has
    // no defined result. The range goes up to nalloc and not nrec, so a source in the spare room
    // is caught as well.
    if (at >= base && at < base + (uintptr_t)(*cont_p)->e.hdr.nalloc * sizeof(mat_cont_struc))
        TOV_CHECK(run_fits(*cont_p, (int)((at - base) / sizeof(mat_cont_struc))), "poly + nedge + 2 <= cont + nrec",
                  ERR_ARG);
    /* The run copied is the polygon's nedge + 2 records: they must be its own. */
    TOV_CHECK(poly->e.poly.nedge >= 0, "nedge >= 0", ERR_ARG);
    // A free-standing polygon must hold its whole run, or the copy would read past its block.
    TOV_CHECK(mat_poly_run_ok(poly), "nedge + 2 <= nalloc", ERR_ARG);
    // The polygon is copied, and the caller keeps its own and still has to free it. *cont_p may
    // change, so earlier pointers into the contour must not be used afterwards.
    TOV_TRY(append_run(cont_p, poly, 1));
    return 0;
}

int mat_cont_copy_poly_to_end(int index, mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    CHECK_COUNTS(cont);
    TOV_CHECK(index > 0 && index < cont->e.hdr.nrec,
              "index > 0 && index < (((mat_cont_struc *) (cont))->e.hdr.nrec)", ERR_ARG);
    // The bound on index + 1 is tested first, so that the record after the polygon header is known
    // to be a used one.
    TOV_CHECK(index + 1 < cont->e.hdr.nrec && mat_cont_is_poly(&cont[index]), MAT_POLY_TEST_TEXT("&cont[index]"),
              ERR_ARG);
    /* The copy reads the whole run: it must lie in the used records. */
    TOV_CHECK(run_fits(cont, index), "index + nedge + 2 <= nrec", ERR_ARG);
    // The box is not widened, because the source run already belongs to this contour. Its index
    // stays valid even if the array moves.
    TOV_TRY(append_run(cont_p, &cont[index], 0));
    return 0;
}

/* ------------------------------------------------------------------ */
/* access and iteration                                                */
/* ------------------------------------------------------------------ */

int mat__cont_get_nrec(const mat_cont_struc *cont, int *nrec_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(nrec_p, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    // For a free-standing polygon the count reported is nedge + 2, whatever room its block has.
    CHECK_COUNTS(cont);
    *nrec_p = used_records(cont);
    return 0;
}

int mat__cont_get_cont_limits(const mat_cont_struc *cont, limits *limits_p)
{
    // Both kinds keep their box in record 1, so one read serves both. The counts are not needed
    // for it and are not checked.
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(limits_p, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    *limits_p = cont[1].e.lim.limits;
    return 0;
}

/*
 * The list of mat__cont_get_sorted_poly for a contour or polygon that passed
 * the door checks.  Every polygon run of a contour must end inside its used
 * records; a damaged one is 19001 with `damaged_text` as the only record.
 */
static int list_polys(const mat_cont_struc *cont, mat_cont_poly_entry **poly_list_p, int *poly_num_p,
                      const char *damaged_text)
{
    mat_cont_poly_entry *list = nullptr;
    int num = 0, cap = 0;

    // A free-standing polygon gives a list with a single entry, record 0, so callers can index the
    // array in the same way for both kinds.
    if (mat_cont_is_poly(cont)) {
        list = (mat_cont_poly_entry *)TOV_MALLOC(sizeof(mat_cont_poly_entry));
        if (!TOV_PTR_OK(list))
            return ERR_MEM;
        list[0].nr = 0;
        list[0].is_island = MAT_POLY_GET_ISLAND(cont) ? 1 : 0;
        *poly_list_p = list;
        *poly_num_p = 1;
        return 0;
    }

    int nrec = cont->e.hdr.nrec;
    // The walk starts behind the contour's header and limits. Records that begin no polygon are
    // passed one at a time, polygons by their whole run.
    for (int i = 2; i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        // The damage is found before the polygon enters the list; the entries collected so far are
        // freed and the outputs stay unset.
        if (!run_fits(cont, i)) {
            if (list)
                TOV_FREE(list);
            tov__log_assert(damaged_text, __FILE__, __LINE__);
            return ERR_ARG;
        }
        // The list starts empty and is first allocated when a polygon is met, so a contour without
        // polygons gives a null list, a count of 0 and status 0.
        if (num == cap) {
            mat_cont_poly_entry *grown =
                (mat_cont_poly_entry *)TOV_REALLOC(list, (long long)(cap + POLY_LIST_STEP) * sizeof(*list));
            // The old list is still held when the resize fails and has to be freed here, because
            // the caller never gets to see it.
            if (!TOV_PTR_OK(grown)) {
                if (list)
                    TOV_FREE(list);
                return ERR_MEM;
            }
            list = grown;
            cap += POLY_LIST_STEP;
        }
        // Entries are written in the order of their records in the contour; nr is a record index
        // and not a polygon number.
        list[num].nr = i;
        list[num].is_island = MAT_POLY_GET_ISLAND(&cont[i]) ? 1 : 0;
        num++;
        i = walk_past_run(cont, i, nrec);
    }
    *poly_list_p = list;
    *poly_num_p = num;
    return 0;
}

int mat__cont_get_sorted_poly(const mat_cont_struc *cont, mat_cont_poly_entry **poly_list_p, int *poly_num_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(poly_list_p, ERR_ARG);
    TOV_CHECK_PTR(poly_num_p, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    // On success the list belongs to the caller, who must free it if it is not null.
    return list_polys(cont, poly_list_p, poly_num_p, "i + nedge + 2 <= nrec");
}

/* Counts polygons and islands of a contour by the walk from record 2; a
 * polygon whose run passes the used records is 19001. */
static int count_polys(const mat_cont_struc *cont, int *npoly, int *nisl, long long *nedges)
{
    int np = 0, ni = 0;
    // The edges are summed in 64 bits; callers that do not need them pass null for nedges.
    long long ne = 0;
    int nrec = cont->e.hdr.nrec;
    for (int i = 2; i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        // Each run is checked before it is counted, so the totals are written only if the whole
        // contour is sound.
        TOV_CHECK(run_fits(cont, i), "i + nedge + 2 <= nrec", ERR_ARG);
        np++;
        if (MAT_POLY_GET_ISLAND(&cont[i]))
            ni++;
        ne += cont[i].e.poly.nedge;
        i = walk_past_run(cont, i, nrec);
    }
    *npoly = np;
    *nisl = ni;
    if (nedges)
        *nedges = ne;
    return 0;
}

// Like CHECK_COUNTS, this returns from the enclosing function on failure and belongs where no
// memory is held.
#define COUNT_POLYS(cont, npoly, nisl, nedges)                                 \
    do {                                                                       \
        int count_status_ = count_polys((cont), (npoly), (nisl), (nedges));    \
        if (count_status_ != 0)                                                \
            return count_status_; /* its record is the only one */             \
    } while (0)

int mat__cont_count_poly(const mat_cont_struc *cont, int *count)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(count, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    // A free-standing polygon counts as one, whether it is an island or a hole.
    if (mat_cont_is_poly(cont)) {
        *count = 1;
        return 0;
    }
    int np, ni;
    COUNT_POLYS(cont, &np, &ni, nullptr);
    *count = np;
    return 0;
}

int mat__cont_get_poly(const mat_cont_struc *cont, int np, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(poly_p, ERR_ARG);
    // np is ignored for a free-standing polygon: the polygon itself is returned for any value.
    if (mat_cont_is_poly(cont)) {
        CHECK_COUNTS(cont);
        *poly_p = (mat_cont_struc *)cont;
        return 0;
    }
    TOV_CHECK(mat_cont_is_cont(cont), "type != type", ERR_ARG);
    CHECK_COUNTS(cont);
    // -1 is accepted as "no polygon" and gives a null pointer with status 0, so an index that was
    // never set can be passed through.
    if (np == -1) {
        *poly_p = nullptr;
        return 0;
    }
    // np is a record index, as in the nr of the sorted list. 0 and 1 pass this range test but are
    // refused below, since the header and the limits are no polygon.
    TOV_CHECK(np >= 0 && np < cont->e.hdr.nrec, "np >= 0 && np < (((mat_cont_struc *) (cont))->e.hdr.nrec)",
              ERR_ARG);
    TOV_CHECK(np + 1 < cont->e.hdr.nrec && mat_cont_is_poly(&cont[np]), MAT_POLY_TEST_TEXT("&cont[np]"), ERR_ARG);
    /* Callers walk the polygon's edges: its run must lie in the contour. */
    TOV_CHECK(run_fits(cont, np), "np + nedge + 2 <= nrec", ERR_ARG);
    *poly_p = (mat_cont_struc *)&cont[np];
    return 0;
}

int mat__cont_get_first_poly(const mat_cont_struc *cont, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(poly_p, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    if (mat_cont_is_poly(cont)) {
        *poly_p = (mat_cont_struc *)cont;
        return 0;
    }
    int nrec = cont->e.hdr.nrec;
    int nr = 2;
    while (nr < nrec && MAT_REC_TYPE(&cont[nr]) != MAT_CONT_TYPE_POLY)
        nr++;
    // A contour without any polygon is an error here, whereas mat__cont_get_next_poly answers it
    // with a null pointer and status 0.
    TOV_ASSERT(nr < nrec, ERR_ARG);
    TOV_CHECK(nr + 1 < nrec && mat_cont_is_poly(&cont[nr]), MAT_POLY_TEST_TEXT("&cont[nr]"), ERR_ARG);
    // The pointer handed out lies inside the contour's array, so an append that moves the array
    // makes it invalid.
    TOV_CHECK(run_fits(cont, nr), "nr + nedge + 2 <= nrec", ERR_ARG);
    *poly_p = (mat_cont_struc *)&cont[nr];
    return 0;
}

int mat__cont_get_next_poly(const mat_cont_struc *cont, int *index, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(index, ERR_ARG);
    TOV_CHECK_PTR(poly_p, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    // For a free-standing polygon *index acts as a call counter: 0 returns the polygon, other
    // values return null. Starting at 0 therefore works for polygons and contours alike.
    if (mat_cont_is_poly(cont)) {
        *poly_p = *index == 0 ? (mat_cont_struc *)cont : nullptr;
        if (*index < INT_MAX) /* the count stops at the top of the range */
            (*index)++;
        return 0;
    }
    int nrec = cont->e.hdr.nrec;
    /* index + 1 in 64 bits: a caller's INT_MAX must not wrap to a negative
     * record index */
    long long i = *index < 0 ? 0 : (long long)*index + 1;
    // The search goes record by record from just behind the last polygon header. At the end *index
    // becomes -1, so another call would start again from the beginning.
    for (; i < nrec; i++) {
        if (MAT_REC_TYPE(&cont[i]) == MAT_CONT_TYPE_POLY) {
            /* the caller walks the polygon it is handed */
            TOV_CHECK(run_fits(cont, (int)i), "i + nedge + 2 <= nrec", ERR_ARG);
            *poly_p = (mat_cont_struc *)&cont[i];
            *index = (int)i;
            return 0;
        }
    }
    *poly_p = nullptr;
    *index = -1;
    return 0;
}

int mat__cont_get_next_edge(const mat_cont_struc *cont, int *serial_p, mat_cont_struc *edge)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(serial_p, ERR_ARG);
    TOV_CHECK_PTR(edge, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    int nrec = used_records(cont);

    // A serial outside the used records means the end and not an error: *serial_p becomes -1 and
    // *edge is left untouched.
    if (*serial_p < 0 || *serial_p >= nrec) {
        *serial_p = -1;
        return 0;
    }
    // Start with a serial of 0. The walk runs over all records and steps over headers, limits and
    // deleted records, so it passes from one polygon to the next without a sign.
    for (int i = *serial_p; i < nrec; i++) {
        int type = MAT_REC_TYPE(&cont[i]);
        if (type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE) {
            *edge = cont[i];
            *serial_p = i + 1;
            return 0;
        }
        // A type beyond MAT_CONT_TYPE_DEL belongs to no known record, so the array is damaged and
        // the walk ends with an error.
        TOV_CHECK(type <= MAT_CONT_TYPE_DEL, "type != type", ERR_ARG);
    }
    *serial_p = -1;
    return 0;
}

int mat__cont_get_next_point(const mat_cont_struc *cont, int *serial_p, point *pt)
{
    TOV_CHECK_PTR(pt, ERR_ARG);
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    mat_cont_struc edge;
    TOV_TRY(mat__cont_get_next_edge(cont, serial_p, &edge));
    // At the end of the walk edge has not been filled in, so it must not be read. Only start
    // points are returned, one for each edge.
    if (*serial_p != -1)
        *pt = edge.e.seg.ps; /* a CURVE's ps lies at the same place */
    return 0;
}

int mat__cont_edge2shape(const mat_cont_struc *edge, shape *shp)
{
    TOV_CHECK_PTR(edge, ERR_ARG);
    TOV_CHECK_PTR(shp, ERR_ARG);
    // Gives the plain shape without a width; mat__cont_edges2shapes can produce widened lines and
    // arcs. A record that is no edge is refused and *shp stays unchanged.
    switch (MAT_REC_TYPE(edge)) {
    case MAT_CONT_TYPE_SEG:
        shp->type = MAT_SHAPE_SEG;
        shp->s.seg = edge->e.seg;
        return 0;
    case MAT_CONT_TYPE_CURVE:
        shp->type = MAT_SHAPE_CURVE;
        shp->s.curve = edge->e.curve;
        return 0;
    default:
        tov__log_assert("(((mat_cont_struc *) (edge))->flags.type) & 0", __FILE__, __LINE__);
        return ERR_ARG;
    }
}

int mat__cont_edges2shapes(const mat_cont_struc *cont, int r, shape **edges_p, int *n_edges_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(edges_p, ERR_ARG);
    TOV_CHECK_PTR(n_edges_p, ERR_ARG);
    TOV_ASSERT(r >= 0, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    int nrec = used_records(cont);

    // nrec is an upper bound for the number of edges, which saves a counting pass; the surplus is
    // given back at the end.
    shape *shapes = (shape *)TOV_MALLOC((long long)nrec * sizeof(shape));
    if (!TOV_PTR_OK(shapes))
        return ERR_MEM;

    // One width word with round caps serves all shapes. It is used only when r is above 0; for r =
    // 0 plain segments and curves are made instead.
    uint32_t w = MAT_W_MAKE(r, MAT_CAP_ROUND);
    int n = 0;
    for (int i = 0; i < nrec; i++) {
        int type = MAT_REC_TYPE(&cont[i]);
        if (type == MAT_CONT_TYPE_SEG) {
            if (r == 0) {
                shapes[n].type = MAT_SHAPE_SEG;
                shapes[n].s.seg = cont[i].e.seg;
            } else {
                shapes[n].type = MAT_SHAPE_LINE;
                shapes[n].s.line.seg = cont[i].e.seg;
                shapes[n].s.line.w = w;
            }
            n++;
        } else if (type == MAT_CONT_TYPE_CURVE) {
            if (r == 0) {
                shapes[n].type = MAT_SHAPE_CURVE;
                shapes[n].s.curve = cont[i].e.curve;
            } else {
                const mat_curve *c = &cont[i].e.curve;
                shapes[n].type = MAT_SHAPE_ARC;
                // The arc is filled field by field, because its shape type carries a width beside
                // the curve's data.
                shapes[n].s.arc.ps = c->ps;
                shapes[n].s.arc.pe = c->pe;
                shapes[n].s.arc.pc = c->pc;
                shapes[n].s.arc.flags = c->flags;
                shapes[n].s.arc.w = w;
            }
            n++;
        } else if (type > MAT_CONT_TYPE_DEL) {
            // An unknown record type discards everything converted so far, and the outputs are
            // left unset.
            TOV_FREE(shapes);
            tov__log_assert("type != type", __FILE__, __LINE__);
            return ERR_ARG;
        }
    }
    // Without edges the result is a null array, a count of 0 and status 0; a caller must look at
    // the count before reading.
    if (n == 0) {
        TOV_FREE(shapes);
        shapes = nullptr;
    } else if (n < nrec) {
        // A contour with one polygon of four edges has 8 records, so the array shrinks from 8 to 4
        // shapes.
        shape *shrunk = (shape *)TOV_REALLOC(shapes, (long long)n * sizeof(shape));
        if (TOV_PTR_OK(shrunk)) /* a failed shrink keeps the larger array */
            shapes = shrunk;
    }
    *edges_p = shapes;
    *n_edges_p = n;
    return 0;
}

int mat__cont_holes_isls(const mat_cont_struc *cont, int *nholes, int *nislands, int *nedges)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    int holes = 0, isls = 0;
    long long edges = 0;
    if (mat_cont_is_poly(cont)) {
        // A polygon that is not an island is counted as a hole, so the two counts add up to 1
        // here.
        isls = MAT_POLY_GET_ISLAND(cont) ? 1 : 0;
        holes = 1 - isls;
        edges = cont->e.poly.nedge;
    } else {
        int nrec = cont->e.hdr.nrec;
        for (int i = 2; i < nrec;) {
            if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
                i++;
                continue;
            }
            // The polygon test needs the record behind the header as well, so that one must be
            // within nrec.
            TOV_CHECK(i + 1 < nrec && mat_cont_is_poly(&cont[i]), MAT_POLY_TEST_TEXT("&cont[i]"), ERR_ARG);
            TOV_CHECK(run_fits(cont, i), "i + nedge + 2 <= nrec", ERR_ARG);
            if (MAT_POLY_GET_ISLAND(&cont[i]))
                isls++;
            else
                holes++;
            edges += cont[i].e.poly.nedge;
            i = walk_past_run(cont, i, nrec);
        }
    }
    // Each output may be null, and a caller can ask for just the counts it needs.
    if (TOV_PTR_OK(nholes))
        *nholes = holes;
    if (TOV_PTR_OK(nislands))
        *nislands = isls;
    // The sum is kept in 64 bits and reported as INT_MAX if it does not fit.
    if (TOV_PTR_OK(nedges))
        *nedges = edges > INT_MAX ? INT_MAX : (int)edges;
    return 0;
}

int mat__cont_calc_area(const mat_cont_struc *cont, double *area_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(area_p, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);
    mat_cont_poly_entry *list = nullptr;
    int num = 0;
    /* the area sums each run's edges: all of them must be there */
    int damaged = list_polys(cont, &list, &num, "nr + nedge + 2 <= nrec");
    if (damaged != 0)
        return damaged; /* its record is the only one */
    double sum = 0.0;
    for (int i = 0; i < num; i++) {
        // list_polys gives nr = 0 for a free-standing polygon, so the same expression reaches both
        // kinds.
        const mat_cont_struc *poly = &cont[list[i].nr];
        double a = 0.0;
        int st = mat__poly_calc_area(poly, &a);
        // One failing polygon ends the whole sum: the list is freed, *area_p stays unset and the
        // status is passed on.
        if (st != 0) {
            TOV_FREE(list);
            status_check(__FILE__, __LINE__);
            return st;
        }
        sum += a;
    }
    // The list is null for a contour without polygons, and the area is then 0.
    if (list)
        TOV_FREE(list);
    *area_p = sum;
    return 0;
}

static int within(long long a, long long b, double tol)
{
    // The arguments are 64 bits wide so that the difference of two int coordinates cannot
    // overflow. The limit is inclusive, so a tolerance of 0 demands equal values.
    return fabs((double)(a - b)) <= tol;
}

static int points_within(const point *a, const point *b, double tol)
{
    // The tolerance applies to each coordinate separately; two points may thus lie farther apart
    // than tol along the diagonal.
    return within(a->x, b->x, tol) && within(a->y, b->y, tol);
}

int mat__cont_compare(const mat_cont_struc *cont1, const mat_cont_struc *cont2, double tolerance, char *equal_p)
{
    TOV_CHECK_PTR(cont1, ERR_ARG);
    TOV_CHECK_PTR(cont2, ERR_ARG);
    TOV_CHECK(cont_is_either(cont1), MAT_CONT_OR_POLY_TEXT("cont1"), ERR_ARG);
    TOV_CHECK(cont_is_either(cont2), MAT_CONT_OR_POLY_TEXT("cont2"), ERR_ARG);
    TOV_CHECK_PTR(equal_p, ERR_ARG);

    CHECK_COUNTS(cont1);
    CHECK_COUNTS(cont2);
    // Used records are compared, so different amounts of spare room do not matter.
    int n1 = used_records(cont1), n2 = used_records(cont2);
    if (n1 != n2) {
        *equal_p = 0;
        return 0;
    }
    // Records are compared position by position. The same outline with another starting edge, or
    // the same polygons in another order, therefore counts as different.
    for (int i = 0; i < n1; i++) {
        const mat_cont_struc *a = &cont1[i], *b = &cont2[i];
        int type = MAT_REC_TYPE(a);
        // An unknown type on either side is an error and not just a difference, and *equal_p is
        // left unset.
        TOV_CHECK(type <= MAT_CONT_TYPE_DEL && MAT_REC_TYPE(b) <= MAT_CONT_TYPE_DEL, "type != type", ERR_ARG);
        int same = type == MAT_REC_TYPE(b);
        if (same) {
            switch (type) {
            case MAT_CONT_TYPE_POLY:
                // Only the island flag is compared here; the box and the edges are compared when
                // the walk reaches their own records.
                same = MAT_POLY_GET_ISLAND(a) == MAT_POLY_GET_ISLAND(b);
                break;
            case MAT_CONT_TYPE_LIM: {
                const limits *la = &a->e.lim.limits, *lb = &b->e.lim.limits;
                same = within(la->x_min, lb->x_min, tolerance) && within(la->y_min, lb->y_min, tolerance) &&
                       within(la->x_max, lb->x_max, tolerance) && within(la->y_max, lb->y_max, tolerance);
                break;
            }
            case MAT_CONT_TYPE_SEG:
                same = points_within(&a->e.seg.ps, &b->e.seg.ps, tolerance) &&
                       points_within(&a->e.seg.pe, &b->e.seg.pe, tolerance);
                break;
            case MAT_CONT_TYPE_CURVE:
                same = points_within(&a->e.curve.ps, &b->e.curve.ps, tolerance) &&
                       points_within(&a->e.curve.pe, &b->e.curve.pe, tolerance) &&
                       points_within(&a->e.curve.pc, &b->e.curve.pc, tolerance) &&
                       MAT_CURVE_GET_CW(a->e.curve.flags) == MAT_CURVE_GET_CW(b->e.curve.flags);
                break;
            default: /* HDR and DEL compare equal as they are */
                break;
            }
        }
        // The first difference settles the answer and ends the walk.
        if (!same) {
            *equal_p = 0;
            return 0;
        }
    }
    *equal_p = 1;
    return 0;
}

int mat__cont_get_type(const mat_cont_struc *cont, int *type_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(type_p, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    CHECK_COUNTS(cont);

    // The kinds are tested from the simplest to the most detailed, and each later test relies on
    // the earlier ones having failed.
    if (mat_cont_is_poly(cont)) {
        *type_p = MAT_CONT_KIND_POLY;
        return 0;
    }
    int nrec = cont->e.hdr.nrec;
    if (nrec == 2) {
        *type_p = MAT_CONT_KIND_EMPTY;
        return 0;
    }
    // The 4 stands for the header and limits of the contour plus those of the polygon: with four
    // edges nrec must be 8. Any further record, even a deleted one, leads to the count below.
    if (nrec > 2 && MAT_REC_TYPE(&cont[2]) == MAT_CONT_TYPE_POLY &&
        (long long)nrec == (long long)cont[2].e.poly.nedge + 4) {
        *type_p = MAT_CONT_KIND_ONE_POLY;
        return 0;
    }
    int npoly, nisl;
    COUNT_POLYS(cont, &npoly, &nisl, nullptr);
    // Equal counts mean that there are no holes. This also holds when both are 0, for a contour
    // whose further records are no polygons.
    if (npoly == nisl) {
        *type_p = MAT_CONT_KIND_ISLANDS;
        return 0;
    }
    int inh = MAT_HDR_GET_INH(cont) ? 1 : 0;
    if (cont->e.hdr.h_ind_id != -1) {
        // A hole index is accepted only together with the is_inh flag, so an index on a contour
        // that has lost the flag is reported as an error.
        TOV_CHECK(inh, "(((mat_cont_struc *) (cont))->e.hdr.flags.is_inh)", ERR_ARG);
        *type_p = nisl == 1 ? MAT_CONT_KIND_IND_ONE : MAT_CONT_KIND_IND_MANY;
    } else if (inh) {
        *type_p = nisl == 1 ? MAT_CONT_KIND_INH_ONE : MAT_CONT_KIND_INH_MANY;
    } else {
        *type_p = MAT_CONT_KIND_MIXED;
    }
    return 0;
}

int mat__cont_is_ind_inh(const mat_cont_struc *cont, char *is_ind_inh)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(is_ind_inh, ERR_ARG);
    TOV_CHECK(cont_is_either(cont), EITHER_TEXT, ERR_ARG);
    *is_ind_inh = (char)(mat_cont_is_cont(cont) && MAT_HDR_GET_INH(cont) && cont->e.hdr.h_ind_id != -1);
    return 0;
}

/* ------------------------------------------------------------------ */
/* orderings                                                           */
/* ------------------------------------------------------------------ */

int mat_cont_cmp_double(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    // The difference of two comparisons gives -1, 0 or 1; returning x - y as an int would turn 0.3
    // into 0 and report a tie.
    return (x > y) - (x < y);
}

int mat_cont_cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    // A plain subtraction could overflow, for example for INT_MIN and 1, and reverse the order.
    return (x > y) - (x < y);
}

int mat_cont_cmp_int2_second(const void *a, const void *b)
{
    // The elements are pairs of ints and only the second one decides; pairs that share it compare
    // equal, whatever their first values are.
    int x = ((const int *)a)[1], y = ((const int *)b)[1];
    return (x > y) - (x < y);
}

int mat_cont_cmp_poly_box(const void *a, const void *b)
{
    // The elements sorted are pointers to polygons, so a and b are pointers to those pointers.
    const mat_cont_struc *pa = *(const mat_cont_struc *const *)a;
    const mat_cont_struc *pb = *(const mat_cont_struc *const *)b;
    const limits *la = &pa[1].e.lim.limits, *lb = &pb[1].e.lim.limits;
    // The left side of the box decides and the lower side breaks ties, both ascending. Boxes that
    // share this corner compare equal, so qsort may leave them in either order.
    if (la->x_min != lb->x_min)
        return la->x_min < lb->x_min ? -1 : 1;
    return (la->y_min > lb->y_min) - (la->y_min < lb->y_min);
}
