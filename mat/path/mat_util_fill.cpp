/*
 * mat_util_fill.cpp -- the concentric fill: rings of round strokes laid
 * along ever smaller inward offsets of a contour.
 */
#include <limits.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/fill/mat_fill.h"
#include "mat/path/mat_util.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* The offset engine leaves offsets below this many units undone: a smaller
 * shrink would lay the first ring on the boundary, or the same ring again
 * and again until memory runs out. */
static const int UTIL_FILL_MIN_STEP = 100;

/* Capacity after growing an array of `cap` items: by twice the capacity,
 * the increment kept within 10 .. 1,000,000 items. */
static long long util_fill_grown(int cap)
{
    long long inc = 2LL * cap;
    if (inc < 10)
        inc = 10;
    if (inc > 1000000)
        inc = 1000000;
    return (long long)cap + inc;
}

/* Grows *array_p (cap items of `size` bytes) when `used` fills it; the
 * array is kept as it was when memory is refused (30102). */
static int util_fill_make_room(void **array_p, int32_t *cap_p, int used, int size)
{
    if (used < *cap_p)
        return 0;
    const long long want = util_fill_grown(*cap_p);
    void *_new_buf = nullptr;
    if (want <= INT_MAX)
        _new_buf = *array_p ? TOV_REALLOC(*array_p, want * size) : TOV_MALLOC(want * size);
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", MAT_UTIL_ERR_MEM);
    *array_p = _new_buf;
    *cap_p = (int32_t)want;
    return 0;
}

/* Appends a stroke (LINE or ARC) to the matching list. */
static int util_fill_append(fill_lines *fl, const shape &stroke)
{
    if (stroke.type == MAT_SHAPE_LINE) {
        TOV_TRY(util_fill_make_room((void **)&fl->lines, &fl->num_alloc, fl->num, (int)sizeof(mat_line)));
        fl->lines[fl->num++] = stroke.s.line;
        return 0;
    }
    TOV_CHECK(stroke.type == MAT_SHAPE_ARC, "edge->type & 0", MAT_UTIL_ERR_ARG);
    TOV_TRY(util_fill_make_room((void **)&fl->arcs, &fl->num_alloc_arcs, fl->num_arcs, (int)sizeof(mat_arc)));
    fl->arcs[fl->num_arcs++] = stroke.s.arc;
    return 0;
}

/* Every edge of the ring widened into a round stroke `width` wide. */
static int util_fill_ring(const mat_cont_struc *ring, int width, fill_lines *fl)
{
    int serial = 0;
    for (;;) {
        mat_cont_struc edge;
        TOV_TRY(mat__cont_get_next_edge(ring, &serial, &edge));
        if (serial < 0)
            return 0;
        shape e;
        TOV_TRY(mat__cont_edge2shape(&edge, &e));
        TOV_TRY(mat__util_thick_edge(&e, &e, width, 0));
        TOV_TRY(util_fill_append(fl, e));
    }
}

/* Shrinks the work copy by the step of the stroke radius b; *ok_p = 0 when
 * nothing is left.  A true inward offset by 100 units or more loses area;
 * the offset engine returns a small round island of about the step's
 * radius unchanged, which would lay the same ring until memory runs out, so
 * a shrink that loses no area counts as nothing left.  (Such an island
 * next to others that still shrink is laid again with them, a bounded
 * number of times.) */
static int util_fill_shrink(mat_cont_struc **copy_p, int b, char *ok_p)
{
    const int step = b > UTIL_FILL_MIN_STEP ? b : UTIL_FILL_MIN_STEP;
    *ok_p = 0;
    double before = 0, after = 0;
    TOV_TRY(mat__cont_calc_area(*copy_p, &before));
    TOV_TRY(mat__cont_enlarge(copy_p, -step, ok_p));
    if (!*ok_p)
        return 0;
    TOV_TRY(mat__cont_calc_area(*copy_p, &after));
    if (!(after < before))
        *ok_p = 0;
    return 0;
}

int mat__util_fill(const mat_cont_struc *cont, fill_lines *fill_lines, const fill_setup *fill_setup)
{
    TOV_CHECK(TOV_PTR_OK(cont), "((unsigned int)(cont) > 1000)", MAT_UTIL_ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(fill_lines), "((unsigned int)(fill_lines) > 1000)", MAT_UTIL_ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(fill_setup), "((unsigned int)(fill_setup) > 1000)", MAT_UTIL_ERR_ARG);
    /* a step of 0 or less never ends; a largest aperture at or below the
     * smallest is no range */
    TOV_CHECK(fill_setup->min_round > 0 && fill_setup->max_round > fill_setup->min_round,
              "fill_setup->min_round > 0 && fill_setup->max_round > fill_setup->min_round", MAT_UTIL_ERR_ARG);
    TOV_TRY(mat__fill_destruct(fill_lines));

    int b = fill_setup->min_round;
    int f = 2;
    int ring = 0;
    long long prev_total = 0;
    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat__cont_dup(cont, &copy));
    char ok = 0;
    int st = util_fill_shrink(&copy, b, &ok);
    while (st == 0 && ok) {
        const long long width = (long long)b * f;
        if (width > INT_MAX) {
            tov__log_assert("b * f <= INT_MAX", __FILE__, __LINE__);
            st = MAT_UTIL_ERR_ARG;
            break;
        }
        st = util_fill_ring(copy, (int)width, fill_lines);
        if (st != 0)
            break;
        /* the first three rings lie one smallest aperture apart; from then
         * on wider strokes and a doubling step, up to a quarter of the
         * largest aperture */
        if (ring > 1) {
            f = 4;
            const long long twice = 2LL * b;
            const int cap = fill_setup->max_round / 4;
            b = twice < cap ? (int)twice : cap;
        }
        ring++;
        const long long total = (long long)fill_lines->num + fill_lines->num_arcs;
        if (total == prev_total)
            break;
        prev_total = total;
        st = util_fill_shrink(&copy, b, &ok);
    }
    mat__cont_free(copy);
    return TOV_TRACED(st);
}
