/*
 * mat_sliver.cpp -- sliver and neck detection: the entry point, the
 * preparation of the islands and the search driver.
 *
 * Every island of the input becomes a dicont: one dpoly per polygon (with
 * an edge index above ten edges), an index over its polygons' boxes when it
 * has holes, and its own copy of the island contour.  A window index over
 * the islands' boxes pairs each island with the later ones within the
 * search distance; then each island is searched against itself.
 */
#include "mat/path/mat_sliver.h"

#include <limits.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/path/mat_sliver_int.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

// Runs the detection in three stages driven by mat__sliver: mat_sliver_preprocess fills an array
// of diconts and a window index, mat_sliver_search walks them and gathers shapes, and
// mat_sliver_free releases both along with the key arrays. An island's number in the window index
// is its position in the array, so the two belong together. Searching takes entries out of the
// indexes, which makes a prepared set good for one search. A failed stage leaves its half-built
// data to mat_sliver_free.
static const char *const FRAME_MAIN = TOV_MSG("mat_sliver", "Local Minimum Detection");
static const char *const FRAME_PRE = TOV_MSG("mat_sliver", "Local Minimum - preprocess");
static const char *const FRAME_SEARCH = TOV_MSG("mat_sliver", "Local Minimum - search");

/* A box in index cells: widened by `margin` units (one more for entries)
 * and shifted right by 16 bits. */
static void sliver_cells(const limits *lim, long long margin, int cells[4])
{
    // Widening in 64 bits keeps a box near the int limits from wrapping. With margin 1 a box from
    // 70000 to 140000 covers cells 1 to 2, and one that ends at 65535 also reaches cell 1; a query
    // with margin 5000 moves 70000 down into cell 0.
    cells[0] = mat_clamp(((long long)lim->x_min - margin) >> 16);
    cells[1] = mat_clamp(((long long)lim->y_min - margin) >> 16);
    cells[2] = mat_clamp(((long long)lim->x_max + margin) >> 16);
    cells[3] = mat_clamp(((long long)lim->y_max + margin) >> 16);
}

/* ---- diconts ---------------------------------------------------------- */

static void sliver_dicont_release(dicont *dc)
{
    // Copes with a dicont built halfway: each member is tested on its own, and only the n_dipoly
    // polygons counted so far are freed. The zeroing at the end makes a second release find
    // nothing.
    if (TOV_PTR_OK(dc->dipoly_arr)) {
        for (int i = 0; i < dc->n_dipoly; i++)
            mat__dipoly_free(&dc->dipoly_arr[i]);
        TOV_FREE(dc->dipoly_arr);
    }
    if (dc->index > 0)
        tov__2d_delete(dc->index);
    if (dc->ind_list.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&dc->ind_list);
    if (TOV_PTR_OK(dc->cont))
        mat__cont_free(dc->cont);
    memset(dc, 0, sizeof *dc);
}

// Fills dc for island n of cont. A failure leaves it partly built for the caller to release, and
// *next_key moves on only after success. An island without polygons succeeds with n_dipoly 0,
// which the search tests for.
int mat_sliver_build_diconts(mat_cont_struc *cont, int n, dicont *dc, int *next_key)
{
    TOV_CHECK_PTR(cont, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(dc, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(next_key, MAT_SLIVER_ERR);
    memset(dc, 0, sizeof *dc);
    TOV_TRY(mat__cont_get_island(cont, n, &dc->cont));
    mat_cont_poly_entry *polys = NULL;
    int npoly = 0;
    TOV_TRY(mat__cont_get_sorted_poly(dc->cont, &polys, &npoly));
    TOV_TRY(mat__cont_get_cont_limits(dc->cont, &dc->limits));
    // The polygon at place i is searched under the key first_key + i: starting from 1, an island
    // of three polygons takes 1 to 3 and the next one begins at 4.
    dc->first_key = *next_key;
    if (npoly <= 0) {
        if (TOV_PTR_OK(polys))
            TOV_FREE(polys);
        return 0;
    }
    int status = 0;
    // A lone polygon gets no index, and index 0 tells the search to take place 0 directly. From
    // here on errors are kept in status instead of returned, so that polys is freed below.
    if (npoly >= 2) {
        status = tov__2d_create(NULL, 0, NULL, &dc->index);
        if (status == 0)
            status = tov__2d_set_init_quant(dc->index, npoly);
        if (status == 0)
            status = tov__sort_ind_list_construct(&dc->ind_list, 10, 10);
    }
    if (status == 0) {
        dc->dipoly_arr = (dpoly *)TOV_CALLOC(npoly, sizeof(dpoly));
        if (!TOV_PTR_OK(dc->dipoly_arr)) {
            tov__log_assert("((unsigned int)(dc_p->dipoly_arr) > 1000)", __FILE__, __LINE__);
            status = MAT_SLIVER_ERR_MEM;
        }
    }
    for (int i = 0; status == 0 && i < npoly; i++) {
        dpoly *dp = &dc->dipoly_arr[i];
        mat_cont_struc *poly = NULL;
        status = mat__cont_get_poly(dc->cont, polys[i].nr, &poly);
        if (status == 0)
            status = mat__dipoly_init(dp);
        if (status == 0) {
            // Counted before mat__dipoly_create, so that a polygon whose creation fails is still
            // freed with the dicont.
            dc->n_dipoly = i + 1;
            status = mat__dipoly_create(dp, poly);
        }
        if (status == 0 && dc->index > 0) {
            int c[4];
            sliver_cells(&dp->limits, 1, c);
            // The entry number is the place in dipoly_arr. The search treats place 0 as the
            // outline and the others as holes, so it depends on the sorted order of polys.
            status = tov__2d_update(dc->index, c[0], c[1], c[2], c[3], i);
        }
    }
    if (status == 0 && dc->index > 0)
        status = tov__2d_sort(dc->index, 0);
    TOV_FREE(polys);
    if (status != 0)
        return TOV_TRACED(status);
    *next_key += npoly;
    return 0;
}

// Hands out the array, its count and the index as soon as they exist, so that after a failure the
// caller can free what was built.
int mat_sliver_preprocess(mat_cont_struc **cont_p_arr, int num_conts, dicont **dc_arr_p, int *n_dc_p,
                          int *window_index_p)
{
    TOV_CHECK_PTR(cont_p_arr, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(dc_arr_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(n_dc_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(window_index_p, MAT_SLIVER_ERR);
    *dc_arr_p = NULL;
    *n_dc_p = 0;
    *window_index_p = 0;
    if (num_conts <= 0)
        return 0;
    tov__com_progress_frame_open(FRAME_PRE, 50, __FILE__, __LINE__, NULL);
    // The destructor closes the frame on the early returns inside the checking macros too.
    struct frame_guard {
        ~frame_guard() { tov__com_progress_frame_close(FRAME_PRE, __FILE__, __LINE__, NULL); }
    } guard;
    TOV_TRY(tov__2d_create(NULL, 0, NULL, window_index_p));
    TOV_TRY(tov__2d_set_init_quant(*window_index_p, num_conts));
    int cap = num_conts;
    dicont *arr = (dicont *)TOV_CALLOC(cap, sizeof(dicont));
    TOV_CHECK(TOV_PTR_OK(arr), "((unsigned int)(_new_buf) > 1000)", MAT_SLIVER_ERR_MEM);
    *dc_arr_p = arr;
    // 200 contours report a step at every fourth one, 30 contours at each.
    int every = num_conts / 50 > 1 ? num_conts / 50 : 1;
    int next_key = 1;
    for (int c = 0; c < num_conts; c++) {
        if (c % every == 0) {
            tov__com_progress_step_open(FRAME_PRE, 1, 1, __FILE__, __LINE__, NULL);
            tov__com_progress_step_close(FRAME_PRE, 0, __FILE__, __LINE__, NULL);
        }
        TOV_CHECK_PTR(cont_p_arr[c], MAT_SLIVER_ERR);
        TOV_TRY(mat__cont_make_inh(&cont_p_arr[c]));
        int nisl = 0;
        TOV_TRY(mat__cont_get_nislands(cont_p_arr[c], &nisl));
        // Growing by ten times the new islands, or by num_conts if that is larger, makes room for
        // the whole contour: with num_conts and cap 4, three diconts and five new islands, cap
        // becomes 54. The array does not move inside the island loop, so dc stays valid there.
        if (*n_dc_p + nisl > cap) {
            long long grow = 10LL * nisl > num_conts ? 10LL * nisl : num_conts;
            long long new_cap = cap + grow;
            TOV_CHECK(new_cap < INT_MAX / (long long)sizeof(dicont), "((unsigned int)(_new_buf) > 1000)",
                      MAT_SLIVER_ERR_MEM);
            dicont *grown = (dicont *)TOV_REALLOC(arr, new_cap * (long long)sizeof(dicont));
            TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(_new_buf) > 1000)", MAT_SLIVER_ERR_MEM);
            memset(grown + cap, 0, (size_t)(new_cap - cap) * sizeof(dicont));
            arr = grown;
            *dc_arr_p = arr;
            cap = (int)new_cap;
        }
        for (int n = 0; n < nisl; n++) {
            dicont *dc = &arr[*n_dc_p];
            int status = mat_sliver_build_diconts(cont_p_arr[c], n, dc, &next_key);
            (*n_dc_p)++; /* counted so that a partly built dicont is freed */
            if (status != 0)
                return TOV_TRACED(status);
            int cells[4];
            sliver_cells(&dc->limits, 1, cells);
            TOV_TRY(tov__2d_update(*window_index_p, cells[0], cells[1], cells[2], cells[3], *n_dc_p - 1));
        }
    }
    TOV_TRY(tov__2d_sort(*window_index_p, 0));
    return 0;
}

/* ---- lists ------------------------------------------------------------ */

void mat_sliver_list_release(sliver_list *list)
{
    if (!TOV_PTR_OK(list))
        return;
    // Used for lists that a failed search gives up; the contours of CONT entries belong to the
    // list and have to go before the array that names them.
    if (TOV_PTR_OK(list->arr)) {
        for (int i = 0; i < list->num; i++)
            if (list->arr[i].type == MAT_SHAPE_CONT)
                mat__cont_free(list->arr[i].s.cont);
        TOV_FREE(list->arr);
    }
    if (TOV_PTR_OK(list->gap))
        TOV_FREE(list->gap);
    if (TOV_PTR_OK(list->key))
        TOV_FREE(list->key);
    memset(list, 0, sizeof *list);
}

// Runs after success and failure alike. The lists keep arr and gap, which are the caller's
// results; only the key arrays go.
int mat_sliver_free(dicont **dc_arr_p, int n_dc, int *window_index_p, sliver_list *slivers_p, sliver_list *report_p)
{
    if (TOV_PTR_OK(dc_arr_p) && TOV_PTR_OK(*dc_arr_p)) {
        for (int i = 0; i < n_dc; i++)
            sliver_dicont_release(&(*dc_arr_p)[i]);
        TOV_FREE(*dc_arr_p);
        *dc_arr_p = NULL;
    }
    if (TOV_PTR_OK(window_index_p) && *window_index_p > 0)
        tov__2d_delete2(window_index_p);
    sliver_list *lists[2] = {slivers_p, report_p};
    for (sliver_list *l : lists)
        if (TOV_PTR_OK(l) && TOV_PTR_OK(l->key)) {
            TOV_FREE(l->key);
            l->key = NULL;
        }
    return 0;
}

/* ---- search ----------------------------------------------------------- */

static int sliver_search_run(dicont *dc_arr, int n_dc, int window_index, const sliver_param *param_p, ind_list *found,
                             sliver_list *slivers, sliver_list *report)
{
    int every = n_dc / 50 > 1 ? n_dc / 50 : 1;
    for (int i = 0; i < n_dc; i++) {
        if (i % every == 0) {
            tov__com_progress_step_open(FRAME_SEARCH, 1, 1, __FILE__, __LINE__, NULL);
            tov__com_progress_step_close(FRAME_SEARCH, 0, __FILE__, __LINE__, NULL);
        }
        dicont *dc = &dc_arr[i];
        // Taking i out before the query leaves only later islands to find: of three, 0 can find 1
        // and 2, 1 can find 2, and 2 none, so a pair comes up once. Empty islands have to go as
        // well, hence the place ahead of the test below.
        TOV_TRY(tov__2d_remove(window_index, i));
        if (dc->n_dipoly <= 0)
            continue;
        if (param_p->diff_net_mode != MAT_SLIVER_DIFF_NET_IGNORE) {
            int cells[4];
            sliver_cells(&dc->limits, param_p->search_dist, cells);
            // The cells are coarse, so a hit is only a candidate; mat_sliver_dicont_pair measures
            // the real distance.
            TOV_TRY(tov__2d_find(window_index, cells[0], cells[1], cells[2], cells[3], 0, found));
            for (int f = 0; f < found->num; f++) {
                int j = found->ind[f];
                TOV_CHECK(j >= 0 && j < n_dc, "j < n_dicont", MAT_SLIVER_ERR);
                if (dc_arr[j].n_dipoly <= 0)
                    continue;
                TOV_TRY(mat_sliver_dicont_pair(dc, &dc_arr[j], param_p, slivers, report));
            }
        }
        // Has to follow the pairs: searching an island against itself removes entries from its
        // polygon and edge indexes, which the pair search still reads. Later islands keep theirs
        // until their own turn.
        TOV_TRY(mat_sliver_dicont_search(dc, param_p, slivers, report));
    }
    return 0;
}

// Results gather in local lists and reach the caller only after full success. For a null target
// NULL is passed down, so nothing is collected that nobody would free.
int mat_sliver_search(dicont *dc_arr, int n_dc, int window_index, const sliver_param *param_p, sliver_list *slivers_p,
                      sliver_list *report_p)
{
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    TOV_CHECK(n_dc <= 0 || TOV_PTR_OK(dc_arr), "((unsigned int)(dc_arr) > 1000)", MAT_SLIVER_ERR);
    tov__com_progress_frame_open(FRAME_SEARCH, 50, __FILE__, __LINE__, NULL);
    sliver_list slivers, report;
    memset(&slivers, 0, sizeof slivers);
    memset(&report, 0, sizeof report);
    ind_list found;
    memset(&found, 0, sizeof found);
    int status = tov__sort_ind_list_construct(&found, 10, 10);
    if (status == 0 && n_dc > 0) {
        status = sliver_search_run(dc_arr, n_dc, window_index, param_p, &found, TOV_PTR_OK(slivers_p) ? &slivers : NULL,
                                   TOV_PTR_OK(report_p) ? &report : NULL);
    }
    if (found.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&found);
    tov__com_progress_frame_close(FRAME_SEARCH, __FILE__, __LINE__, NULL);
    if (status != 0) {
        mat_sliver_list_release(&slivers);
        mat_sliver_list_release(&report);
        return TOV_TRACED(status);
    }
    if (TOV_PTR_OK(slivers_p))
        *slivers_p = slivers;
    if (TOV_PTR_OK(report_p))
        *report_p = report;
    return 0;
}

/* ---- entry ------------------------------------------------------------ */

int mat__sliver(mat_cont_struc **cont_p_arr, int num_conts, sliver_param *param_p, sliver_list *slivers_p,
                sliver_list *report_p)
{
    tov__com_progress_display_enable(1);
    tov__com_progress_frame_open(FRAME_MAIN, 100, __FILE__, __LINE__, NULL);
    struct frame_guard {
        ~frame_guard() { tov__com_progress_frame_close(FRAME_MAIN, __FILE__, __LINE__, NULL); }
    } guard;
    TOV_CHECK_PTR(cont_p_arr, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    double w = 1.2 * (double)param_p->size;
    // A size of 5000 gives a window of 6000.
    param_p->window = mat_round(w);
    if (TOV_PTR_OK(slivers_p))
        memset(slivers_p, 0, sizeof *slivers_p);
    if (TOV_PTR_OK(report_p))
        memset(report_p, 0, sizeof *report_p);

    dicont *dc_arr = NULL;
    int n_dc = 0;
    int window_index = 0;
    tov__com_progress_step_open(FRAME_MAIN, 50, 0, __FILE__, __LINE__, NULL);
    int status = mat_sliver_preprocess(cont_p_arr, num_conts, &dc_arr, &n_dc, &window_index);
    tov__com_progress_step_close(FRAME_MAIN, 0, __FILE__, __LINE__, NULL);
    if (status == 0) {
        tov__com_progress_step_open(FRAME_MAIN, 50, 0, __FILE__, __LINE__, NULL);
        status = mat_sliver_search(dc_arr, n_dc, window_index, param_p, slivers_p, report_p);
        tov__com_progress_step_close(FRAME_MAIN, 0, __FILE__, __LINE__, NULL);
    }
    // Needed whatever the status, as the array and the index may exist after a failed stage.
    mat_sliver_free(&dc_arr, n_dc, &window_index, slivers_p, report_p);
    return TOV_TRACED(status);
}
