/*
 * mat_fill.cpp -- the fill's module state and set-up, the stroke list, the
 * setup templates and the rounding of apertures to the 200-unit grid.
 */
#include "mat/fill/mat_fill.h"

#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_cop_graph.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_mem.h"

// Keeps one working state per thread and supplies what the fill operations build on: parameter
// templates, their rounding to the 200-unit grid, and the growing stroke list that receives the
// result. Code reaches the state through mat_fill_st, which wires it on first use; mat_fill_init
// then adds the lists that need memory. The metric flag in that state selects the template, so it
// has to be set before mat_fill_template is called. Stroke lists belong to the caller and are
// checked again on every append.
#define ERR_ARG MAT_FILL_ERR
#define ERR_MEM MAT_FILL_ERR_MEM

/* ------------------------------------------------------------------ */
/* module state                                                         */
/* ------------------------------------------------------------------ */

static thread_local mat_fill_state fill_state;
static thread_local int fill_state_wired = 0;

// The cps and ces views hold pointers into the same record, so the state must be used in place and
// never copied: a copy's views would still count in the original.
mat_fill_state *mat_fill_st(void)
{
    mat_fill_state *st = &fill_state;
    if (!fill_state_wired) {
        memset(st, 0, sizeof *st);
        mat_cop_graph_init(&st->graph);
        mat_cop_pool_wire(&st->store, &st->pool);
        st->cps.num = &st->cp_array_num;
        st->cps.alloc = &st->cp_alloc;
        st->cps.cp_array = &st->cp_array;
        st->ces.num = &st->ce_array_num;
        st->ces.alloc = &st->ce_alloc;
        st->ces.ce_array = &st->ce_array;
        st->line_index = -1;
        st->arc_index = -1;
        fill_state_wired = 1;
    }
    return st;
}

// Does its work once per thread: inited turns later calls into no-ops. When either hit list cannot
// be built, what was constructed so far is released and inited stays 0, so a later call starts
// again.
int mat_fill_init(void)
{
    mat_fill_state *st = mat_fill_st();
    if (st->inited)
        return 0;
    TOV_TRY(mat__int_construct(&st->ip_list, 2));
    int status = tov__sort_ind_list_construct(&st->hits, 1000, 1000);
    if (status == 0)
        status = tov__sort_ind_list_construct(&st->hits2, 1000, 1000);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        mat__int_destruct(&st->ip_list);
        if (st->hits.magic != 0)
            tov__sort_ind_list_destruct(&st->hits);
        return ERR_MEM;
    }
    mat_cop_graph_init(&st->graph);
    st->graph.limits = mat_cop_dlimits_empty();
    st->cp_array_num = 0;
    st->ce_array_num = 0;
    st->num_vertices = 0;
    // The variable's presence counts, not its text, and a thread that is already initialised does
    // not look at it again.
    st->verbose = getenv("MAT_FILL_PRINT") != nullptr;
    st->inited = 1;
    return 0;
}

// Drops the points, edges and vertices by their counts alone; arrays and capacities stay for
// reuse, and the cps and ces views see the zeros through their pointers.
void mat_fill_reset_points(void)
{
    mat_fill_state *st = mat_fill_st();
    st->cp_array_num = 0;
    st->ce_array_num = 0;
    st->num_vertices = 0;
}

/* ------------------------------------------------------------------ */
/* setups                                                               */
/* ------------------------------------------------------------------ */

const fill_setup mat_fill_inch_setup = {1, {30, 30, 10000, 30}, 0, 1270, 1270, 79, 127000, 1270, 127000, 1270, 0};
// Values follow the field order of fill_setup. Minimum radii, maxima and overlap are multiples of
// 200 here, so mat_fill_round_apertures leaves them as they are, while it turns the inch
// template's overlap of 1270 into 1400 and its min_round of 79 into 200.
const fill_setup mat_fill_metric_setup = {1, {30, 30, 10000, 30}, 0, 1800, 1270, 200, 127000, 1800, 127000, 1270, 0};

// Starts from the inch template for the index, print and arc fields and replaces every size. Unit
// types 1 and 3 give a = 10000, hence minimum radii 5000, overlap and accuracy 2500, maxima 640000
// and step 1600; any other type gives a = 10160, hence 5080, 2540, 650240 and step 10160. The
// thread's metric flag plays no part.
int mat__fill_default_setup(fill_setup *fill_setup, int unit_type)
{
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    *fill_setup = mat_fill_inch_setup;
    const int metric_like = unit_type == 1 || unit_type == 3;
    const int a = metric_like ? 10000 : 10160;
    fill_setup->aperture_step = metric_like ? 1600 : 10160;
    fill_setup->min_round = fill_setup->min_square = a / 2;
    fill_setup->overlap = fill_setup->accuracy = a / 4;
    fill_setup->max_round = fill_setup->max_square = a * 64;
    return 0;
}

int mat_fill_set_metric(void)
{
    mat_fill_st()->metric = 1;
    return 0;
}

int mat_fill_clear_metric(void)
{
    mat_fill_st()->metric = 0;
    return 0;
}

// Yes means that the key was found and the first byte of its value is 1. The result is set to 0
// before the lookup, so a missing key or a failed lookup leaves a plain no.
int mat_fill_cfg_flag(const char *key, int *yes_p)
{
    union {
        char byte;
        int i;
        double d;
        const char *text;
    } value;
    value.d = 0;
    int found = 0;
    *yes_p = 0;
    TOV_TRY(tov__cfg_get(key, &value, &found));
    *yes_p = found && value.byte == 1;
    return 0;
}

const fill_setup *mat_fill_template(void)
{
    return mat_fill_st()->metric ? &mat_fill_metric_setup : &mat_fill_inch_setup;
}

// Division truncates toward zero, so the names hold for values from 0 up: 1270 gives 1200 down and
// 1400 up, and 1400 stays 1400 both ways.
static int grid_lo(int v) { return 200 * (v / 200); }
static int grid_up(int v) { return v == grid_lo(v) ? v : grid_lo(v) + 200; }

/* Minimum up, maximum down, swapped when they cross. */
static void round_pair(int32_t *min_p, int32_t *max_p)
{
    *min_p = grid_up(*min_p);
    *max_p = grid_lo(*max_p);
    // A narrow range can turn round: 250 to 390 becomes 400 and 200, which is stored as 200 to
    // 400.
    if (*min_p > *max_p) {
        const int32_t t = *min_p;
        *min_p = *max_p;
        *max_p = t;
    }
}

// Changes the caller's record in place. Accuracy and aperture_step keep their values, and a step
// of 200 leaves the whole record alone. A second call finds multiples of 200 and changes nothing.
int mat_fill_round_apertures(fill_setup *fill_setup)
{
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    if (fill_setup->aperture_step == 200)
        return 0;
    round_pair(&fill_setup->min_round, &fill_setup->max_round);
    /* max_square 0 means no squares at all: swapping a rounded-up minimum
     * into it would switch squares on. */
    if (fill_setup->max_square != 0)
        round_pair(&fill_setup->min_square, &fill_setup->max_square);
    else
        fill_setup->min_square = grid_up(fill_setup->min_square);
    fill_setup->overlap = grid_up(fill_setup->overlap);
    return 0;
}

/* ------------------------------------------------------------------ */
/* stroke lists                                                         */
/* ------------------------------------------------------------------ */

int mat_fill_lines_ok(const fill_lines *fl)
{
    TOV_CHECK(TOV_PTR_OK(fl) && fl->magic == FILL_LINES_MAGIC,
              "((unsigned int)(fill_lines) > 1000) && fill_lines->magic == 120558", ERR_ARG);
    TOV_CHECK(fl->num_alloc >= 0 && fl->num >= 0 && fl->num <= fl->num_alloc &&
                  (fl->num_alloc == 0 || TOV_PTR_OK(fl->lines)),
              "fill_lines->num >= 0 && fill_lines->num <= fill_lines->num_alloc && "
              "(fill_lines->num_alloc == 0 || ((unsigned int)(fill_lines->lines) > 1000))",
              ERR_ARG);
    TOV_CHECK(fl->num_alloc_arcs >= 0 && fl->num_arcs >= 0 && fl->num_arcs <= fl->num_alloc_arcs &&
                  (fl->num_alloc_arcs == 0 || TOV_PTR_OK(fl->arcs)),
              "fill_lines->num_arcs >= 0 && fill_lines->num_arcs <= fill_lines->num_alloc_arcs && "
              "(fill_lines->num_alloc_arcs == 0 || ((unsigned int)(fill_lines->arcs) > 1000))",
              ERR_ARG);
    return 0;
}

// The record is written after both allocations have succeeded, so a failure leaves it as it was.
// Arrays it held before are overwritten unseen; a used list has to go through mat__fill_destruct
// first.
int mat__fill_construct(fill_lines *fl, int lines)
{
    TOV_CHECK_PTR(fl, ERR_ARG);
    TOV_CHECK(lines >= 0, "lines == 0", ERR_ARG);
    mat_line *line_array = nullptr;
    mat_arc *arc_array = nullptr;
    if (lines > 0) {
        line_array = (mat_line *)TOV_MALLOC((long long)lines * (long long)sizeof(mat_line));
        TOV_CHECK(TOV_PTR_OK(line_array), "((unsigned int)(fill_lines->lines) > 1000)", ERR_MEM);
        arc_array = (mat_arc *)TOV_MALLOC((long long)lines * (long long)sizeof(mat_arc));
        if (!TOV_PTR_OK(arc_array)) {
            TOV_FREE(line_array);
            TOV_CHECK(0, "((unsigned int)(fill_lines->arcs) > 1000)", ERR_MEM);
        }
    }
    fl->magic = FILL_LINES_MAGIC;
    fl->lines = line_array;
    fl->num = 0;
    fl->num_alloc = lines;
    fl->arcs = arc_array;
    fl->num_arcs = 0;
    fl->num_alloc_arcs = lines;
    return 0;
}

int mat__fill_destruct(fill_lines *fl)
{
    TOV_CHECK(TOV_PTR_OK(fl) && fl->magic == FILL_LINES_MAGIC,
              "((unsigned int)(fill_lines) > 1000) && fill_lines->magic == 120558", ERR_ARG);
    TOV_CHECK(fl->num_alloc >= 0 && (fl->num_alloc == 0 || TOV_PTR_OK(fl->lines)),
              "((unsigned int)(fill_lines->lines) > 1000)", ERR_ARG);
    TOV_CHECK(fl->num_alloc_arcs >= 0 && (fl->num_alloc_arcs == 0 || TOV_PTR_OK(fl->arcs)),
              "((unsigned int)(fill_lines->arcs) > 1000)", ERR_ARG);
    if (fl->num_alloc > 0)
        TOV_FREE(fl->lines);
    fl->lines = nullptr;
    fl->num_alloc = 0;
    fl->num = 0;
    if (fl->num_alloc_arcs > 0)
        TOV_FREE(fl->arcs);
    fl->arcs = nullptr;
    fl->num_alloc_arcs = 0;
    fl->num_arcs = 0;
    return 0;
}

/* Grows an item array to `want` items of `size` bytes, keeping it when the
 * memory service refuses (22002). */
static int grow_items(void **array_p, int32_t *alloc_p, long long want, int size)
{
    // The new pointer and capacity are stored on success alone. The bound keeps the capacity
    // within its 32-bit field.
    TOV_CHECK(want <= 0x7fffffffLL, "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    void *_new_buf = TOV_REALLOC(*array_p, want * size);
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    *array_p = _new_buf;
    *alloc_p = (int32_t)want;
    return 0;
}

// Appends one stroke; equal end points make a flash. A list constructed with 0 lines has a null
// array and is refused here.
int mat_fill_add_line(fill_lines *fill_lines, int cap, const point *ps, const point *pe, int r)
{
    TOV_CHECK(TOV_PTR_OK(fill_lines) && TOV_PTR_OK(fill_lines->lines),
              "((unsigned int)(fill_lines) > 1000) && ((unsigned int)(fill_lines->lines) > 1000)", ERR_ARG);
    TOV_CHECK_PTR(ps, ERR_ARG);
    TOV_CHECK_PTR(pe, ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    // A full array grows by 1000 items, for example from 1000 to 2000. The growth may move the
    // array, so the item's address is taken afterwards.
    if (fill_lines->num >= fill_lines->num_alloc)
        TOV_TRY(grow_items((void **)&fill_lines->lines, &fill_lines->num_alloc, (long long)fill_lines->num_alloc + 1000,
                           (int)sizeof(mat_line)));
    mat_line *l = &fill_lines->lines[fill_lines->num++];
    l->seg.ps = *ps;
    l->seg.pe = *pe;
    l->w = MAT_W_MAKE(r, cap & 1);
    return 0;
}

int mat_fill_add_arc(fill_lines *fill_lines, int cap, const point *ps, const point *pc, const point *pe, int cw, int r)
{
    TOV_CHECK(TOV_PTR_OK(fill_lines) && TOV_PTR_OK(fill_lines->arcs),
              "((unsigned int)(fill_lines) > 1000) && ((unsigned int)(fill_lines->arcs) > 1000)", ERR_ARG);
    TOV_CHECK_PTR(ps, ERR_ARG);
    TOV_CHECK_PTR(pc, ERR_ARG);
    TOV_CHECK_PTR(pe, ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    if (fill_lines->num_arcs >= fill_lines->num_alloc_arcs)
        TOV_TRY(grow_items((void **)&fill_lines->arcs, &fill_lines->num_alloc_arcs,
                           (long long)fill_lines->num_alloc_arcs + 1000, (int)sizeof(mat_arc)));
    mat_arc *a = &fill_lines->arcs[fill_lines->num_arcs++];
    a->ps = *ps;
    a->pe = *pe;
    a->pc = *pc;
    a->flags = cw ? MAT_CURVE_CW_BIT : 0;
    a->w = MAT_W_MAKE(r, cap & 1);
    return 0;
}

int mat_fill_append_lines(fill_lines *dst, const fill_lines *src)
{
    TOV_TRY(mat_fill_lines_ok(dst));
    TOV_TRY(mat_fill_lines_ok(src));
    // Growth also happens when the strokes would exactly fill the array: 600 plus 400 in a
    // capacity of 1000 gives 1000 + 400 + 1000 = 2400. The source arrays are read after it, so a
    // list can be appended to itself.
    const int n = src->num, na = src->num_arcs;
    /* Both arrays are made large enough before anything is copied, so a
     * refusal leaves the strokes of dst as they were. */
    if ((long long)dst->num + n >= dst->num_alloc && n > 0)
        TOV_TRY(grow_items((void **)&dst->lines, &dst->num_alloc, (long long)dst->num_alloc + n + 1000,
                           (int)sizeof(mat_line)));
    if ((long long)dst->num_arcs + na >= dst->num_alloc_arcs && na > 0)
        TOV_TRY(grow_items((void **)&dst->arcs, &dst->num_alloc_arcs, (long long)dst->num_alloc_arcs + na + 1000,
                           (int)sizeof(mat_arc)));
    // An empty source may have null arrays, which memcpy must not be given even for 0 bytes.
    if (n > 0)
        memcpy(dst->lines + dst->num, src->lines, (size_t)n * sizeof(mat_line));
    if (na > 0)
        memcpy(dst->arcs + dst->num_arcs, src->arcs, (size_t)na * sizeof(mat_arc));
    dst->num += n;
    dst->num_arcs += na;
    return 0;
}

// Formats in the C locale, so a decimal point stays a point whatever the host has set. uselocale
// switches the calling thread alone, and the old locale is put back before returning. Without a C
// locale the current one is used. The result is vsnprintf's: the full length, which can reach or
// exceed size when the text was cut.
int mat_fill_c_format(char *buf, size_t size, const char *format, ...)
{
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    const locale_t old = c_locale != (locale_t)0 ? uselocale(c_locale) : (locale_t)0;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buf, size, format, args);
    va_end(args);
    if (old != (locale_t)0)
        uselocale(old);
    return n;
}
