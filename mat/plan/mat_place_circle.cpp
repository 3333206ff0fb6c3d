/*
 * mat_place_circle.cpp -- circle rows into the border.
 *
 * A circular board is packed in staggered rows: a first family of rows at
 * 0, 2e, 4e, ... and a second family at e, 3e, ... shifted by a radius along
 * the row, e being the hexagonal row step (sqrt(3)/2 of the diameter, plus
 * one).  Both orientations are estimated and the better one is built; a
 * plain square grid of the circle's bounding square wins when it holds as
 * many copies.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/plan/mat_place_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

/* The quantities of the staggered rows. */
typedef struct place_hex {
    // The `_1` fields describe the unshifted family of rows and the `_2` fields the shifted one; a
    // cols value counts the copies in one row of its family. `long long` keeps 2 * r and the count
    // products clear of int overflow.
    long long diam, basic_row_step, rows_1, rows_2, cols_1, cols_2;
} place_hex;

// Counts both families for a strip `across` deep and `along` long. With r = 10, across 110 and
// along 100: d = 20, e = 18, three rows in each family, five and four columns, so 27 copies. r
// must be positive on entry, because d is a divisor here.
static void place_hex_counts(long long across, long long along, long long r, place_hex *h)
{
    h->diam = 2 * r;
    // The added 1 outweighs the truncation, so e is not below the exact hexagonal step and circles
    // of neighbouring rows do not overlap: 17.32 becomes 18 for d = 20.
    h->basic_row_step = (long long)(sqrt(3.0) * 0.5 * (double)h->diam + 1.0);
    long long d = h->diam, e = h->basic_row_step;
    h->rows_1 = 0;
    if (across >= d) {
        // Rows of one family lie 2e apart and the last still needs a full diameter. The +1 lets a
        // row count when it is one unit short.
        h->rows_1 = (across - d + 1) / (2 * e) + 1;
        if (h->rows_1 < 0)
            h->rows_1 = 0;
    }
    h->rows_2 = 0;
    if (across - e >= d) {
        h->rows_2 = (across - e - d + 1) / (2 * e) + 1;
        if (h->rows_2 < 0)
            h->rows_2 = 0;
    }
    h->cols_1 = (along + 1) / d;
    if (h->cols_1 < 0)
        h->cols_1 = 0;
    // Shifted rows start a radius later, so they hold as many copies as the others or one fewer.
    h->cols_2 = (along - r + 1) / d;
    if (h->cols_2 < 0)
        h->cols_2 = 0;
}

int mat_place_circle_rows(int across, int along, int r, int *estimate)
{
    TOV_CHECK_PTR(estimate, MAT_PLACE_ERR_ARG);
    *estimate = 0;
    place_hex h;
    place_hex_counts(across, along, r, &h);
    TOV_CHECK(h.diam > 1 && h.basic_row_step > 1, "diam>1&&basic_row_step>1", MAT_PLACE_ERR_ARG);
    // The total must stay below INT_MAX so that the cast to int that follows keeps its value.
    TOV_CHECK((float)h.rows_1 * h.cols_1 + (float)h.rows_2 * h.cols_2 < (float)0x7fffffff &&
                  h.rows_1 * h.cols_1 + h.rows_2 * h.cols_2 < INT_MAX,
              "(float)rows_1*cols_1 + (float)rows_2*cols_2<0x7fffffff", MAT_PLACE_ERR_ARG);
    *estimate = (int)(h.rows_1 * h.cols_1 + h.rows_2 * h.cols_2);
    return 0;
}

// Note the argument order: along comes first here, across first in mat_place_circle_rows. The
// caller owns the returned list.
int mat_place_circle_sr(int along, int across, const mat_circle *circle, struct sr **sr_p, int *num_sr_p)
{
    TOV_CHECK(TOV_PTR_OK(circle) && circle->r > 1, "((unsigned int)(circle) > 1000) &&circle->r>1",
              MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    *sr_p = NULL;
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *num_sr_p = 0;
    const long long a = along, b = across, r = circle->r;
    TOV_CHECK(a > 1 && b > 1, "w>1&&h>1", MAT_PLACE_ERR_ARG);
    place_hex h;
    place_hex_counts(b, a, r, &h);
    const long long d = h.diam, e = h.basic_row_step;
    TOV_CHECK(d > 1 && e > 1 && a > 1 && b > 1, "diam>1 &&basic_row_step>1 &&w>1&&h>1", MAT_PLACE_ERR_ARG);

    // The second record is dropped when its family is empty, so no record with a zero count is
    // emitted for it.
    int num = (h.rows_2 != 0 && h.cols_2 != 0) ? 2 : 1;

    long long spacing_x, spacing_y; /* t along the rows, w across them */
    // The family reaching furthest along the row sets the free length. With equal column counts
    // the shifted rows end a radius later, so r is taken off as well: along 118, r = 10 leaves 118
    // - 100 - 10 = 8, shared among six gaps as 1 each.
    if (h.cols_2 >= h.cols_1) {
        TOV_CHECK((float)h.cols_2 * d < (float)0x7fffffff, "(float)cols_2 * diam<(float)0x7fffffff",
                  MAT_PLACE_ERR_ARG);
        spacing_x = (a - h.cols_2 * d - r) / (h.cols_2 + 1);
    } else {
        spacing_x = (a - h.cols_1 * d) / (h.cols_1 + 1);
    }
    // With equal row counts the last row belongs to the shifted family, at (2 * rows_2 - 1) * e;
    // otherwise it is the last unshifted one, at 2 * (rows_1 - 1) * e.
    if (h.rows_2 >= h.rows_1) {
        TOV_CHECK((float)(h.rows_2 - 1) * 2 * e < (float)0x7fffffff,
                  "(float)(rows_2-1) * 2*basic_row_step<(float)0x7fffffff", MAT_PLACE_ERR_ARG);
        spacing_y = (b - (2 * (h.rows_2 - 1) + 1) * e - d) / (h.rows_1 + h.rows_2 + 1);
    } else {
        TOV_CHECK((float)(h.rows_1 - 1) * 2 * e < (float)0x7fffffff,
                  "(float)(rows_1-1) * 2*basic_row_step<(float)0x7fffffff", MAT_PLACE_ERR_ARG);
        spacing_y = (b - 2 * (h.rows_1 - 1) * e - d) / (h.rows_1 + h.rows_2 + 1);
    }
    // This precedes the allocation, so a failure here leaves nothing to free.
    TOV_CHECK(spacing_y >= 0 && spacing_x >= 0, "spacing_y>=0&&spacing_x>=0", MAT_PLACE_ERR_ARG);
    // Fixed gaps drop the spread after the fit has been checked: the rows then start at the corner
    // with pitches d and 2e.
    if (mat_place_fixed_gaps())
        spacing_x = spacing_y = 0;

    struct sr *list = (struct sr *)TOV_CALLOC(num, (long long)sizeof(struct sr));
    TOV_CHECK(TOV_PTR_OK(list), "((unsigned int)(sr) > 1000)", MAT_PLACE_ERR_ARG);
    /* The origins put the outline's circle centre on the row positions. */
    long long x1 = r + spacing_x - circle->pc.x, y1 = r + spacing_y - circle->pc.y;
    mat_place_sr_set(0, &list[0], place_clamp(x1), place_clamp(y1), (int)h.cols_1, (int)h.rows_1,
                     place_clamp(d + spacing_x), place_clamp(2 * e + spacing_y));
    // The second family sits half a pitch further in both directions, which keeps its circles
    // midway between those of the first.
    if (num == 2)
        mat_place_sr_set(0, &list[1], place_clamp(x1 + r + spacing_x / 2), place_clamp(y1 + e + spacing_y / 2),
                         (int)h.cols_2, (int)h.rows_2, place_clamp(d + spacing_x), place_clamp(2 * e + spacing_y));
    *sr_p = list;
    *num_sr_p = num;
    return 0;
}

int mat_place_circle_hex(const mat_circle *circle, const place_rect *border, struct sr **sr_p, int *num_sr_p)
{
    TOV_CHECK(TOV_PTR_OK(circle) && circle->r > 1, "((unsigned int)(circle) > 1000)&&circle->r>1",
              MAT_PLACE_ERR_ARG);
    PLACE_CHECK_RECT(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *sr_p = NULL;
    *num_sr_p = 0;
    long long d = 2 * (long long)circle->r;
    // A panel narrower than one circle is a success with a null list.
    if ((border->w < border->h ? border->w : border->h) < d)
        return 0;
    int g_v = 0, g_h = 0;
    // g_v counts rows running along y, stacked across the width; g_h counts rows running along x.
    // For r = 10 on a panel 100 wide and 110 high they are 25 and 27, so the rows run along x. A
    // tie goes to rows along y.
    TOV_TRY(mat_place_circle_rows(border->w, border->h, circle->r, &g_v));
    TOV_TRY(mat_place_circle_rows(border->h, border->w, circle->r, &g_h));
    if (g_h > g_v)
        return TOV_TRACED(mat_place_circle_sr(border->w, border->h, circle, sr_p, num_sr_p));
    /* Rows along y: built along x in the transposed area, then turned. */
    TOV_TRY(mat_place_circle_sr(border->h, border->w, circle, sr_p, num_sr_p));
    // A clockwise quarter turn takes (x, y) to (y, -x), which puts the block below the x axis;
    // moving it up by the panel height brings it back inside.
    point move = {0, border->h};
    int status = mat_place_sr_list_rotate(*sr_p, *num_sr_p, 1, move);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        TOV_FREE(*sr_p);
        *sr_p = NULL;
        *num_sr_p = 0;
    }
    return status;
}

/* Zones are not served: the host hears so instead of "nothing fits". */
static int mat_place_circle_into_zones(void)
{
    tov__log_write("ERROR", TOV_MSG("GENERAL", "Place circle into border currently not implemented "));
    return MAT_PLACE_ERR_ARG;
}

// Neither layout uses nested blocks, so the pack outputs stay null and 0.
int mat_place_circle_into_border(const mat_circle *circle, const struct border *border, struct pack **pack_p,
                                 int *num_pack_p, struct sr **sr_p, int *num_sr_p)
{
    TOV_CHECK(TOV_PTR_OK(circle) && circle->r > 1, "((unsigned int)(circle) > 1000)&&circle->r>1",
              MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    *num_pack_p = 0;
    *sr_p = NULL;
    *num_sr_p = 0;
    if (border->zones != NULL)
        return mat_place_circle_into_zones();

    long long d = 2 * (long long)circle->r;
    long long cols = border->border.w / d, rows = border->border.h / d;
    TOV_CHECK((float)cols * rows < (float)0x7fffffff && cols * rows < INT_MAX,
              "(float)( (int)(border->border.w/(2*circle->r))) * (int)(border->border.h/(2*circle->r)) < "
              "(float)0x7fffffff",
              MAT_PLACE_ERR_ARG);
    long long grid = cols * rows;

    struct sr *hex = NULL;
    int num_hex = 0, m = 0;
    TOV_TRY(mat_place_circle_hex(circle, &border->border, &hex, &num_hex));
    // The copies in the built list are compared, not the estimate. The grid wins a tie: for r = 10
    // on 100 by 100, 23 staggered copies lose to 25.
    int status = mat_place_count_copies_top(hex, num_hex, NULL, 0, &m);
    if (status != 0 || m > grid) {
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            if (hex != NULL)
                TOV_FREE(hex);
            return status;
        }
        *sr_p = hex;
        *num_sr_p = num_hex;
        return 0;
    }
    if (hex != NULL)
        TOV_FREE(hex);
    /* The square grid of the bounding square. */
    place_rect square = {{place_clamp((long long)circle->pc.x - circle->r), place_clamp((long long)circle->pc.y - circle->r)},
                         place_clamp(d), place_clamp(d)};
    return TOV_TRACED(mat_place_rect_rows(&square, &border->border, 0, 1, 1, sr_p, num_sr_p));
}

// Grows or shrinks the radius by `a` and keeps the centre. The unclamped radius decides the
// status, and `c_p` is written even on failure: r = 10 shrunk by 10 stores 0 and returns
// MAT_PLACE_ERR_ENV.
int mat_place_circle_offset(const mat_circle *c, mat_circle *c_p, int a, int inward)
{
    TOV_CHECK(TOV_PTR_OK(c) && c->r > 1 && TOV_PTR_OK(c_p), "((unsigned int)(c) > 1000)&&c->r>1&&((unsigned int)(c_p) > 1000)",
              MAT_PLACE_ERR_ARG);
    long long r = inward ? (long long)c->r - a : (long long)c->r + a;
    c_p->pc = c->pc;
    c_p->r = place_clamp(r);
    return r > 0 ? 0 : MAT_PLACE_ERR_ENV;
}
