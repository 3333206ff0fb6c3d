/*
 * mat_place_edge.cpp -- rows along the border edges.
 *
 * Every copy touches an edge of the working area, turned so that a chosen
 * side of the board faces the edge: one row along the bottom edge (and a
 * second, half-turned row along the top edge when there is room), or
 * columns along the left and right edges.  Rectangular and circular boards
 * go by their grown box, L-shaped boards by the box of an interlocked pair,
 * the two copies of each pair going into the two rows.
 *
 * With fixed gaps the copies of a row touch and the row is centred along
 * its edge (the entry does not centre these layouts across the edges).
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/plan/mat_place_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

int mat_place_edge_rotation(int angle)
{
    switch (angle) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
    }
}

/* The box's extent along the edge it touches, and away from it. */
static void place_face_side(const place_rect *box, int angle, long long *face_len, long long *side_len)
{
    if (angle == 0 || angle == 2) {
        *face_len = box->h;
        *side_len = box->w;
    } else {
        *face_len = box->w;
        *side_len = box->h;
    }
}

/* One copy whose box has its lower-left corner at (0, 0). */
static struct sr place_edge_template(const place_rect *box)
{
    struct sr t;
    mat_place_sr_set(0, &t, place_clamp(-(long long)box->pll.x), place_clamp(-(long long)box->pll.y), 1, 1, box->w,
                     box->h);
    return t;
}

int mat_place_edge_row(int face_len, const place_rect *rect, int bw, int n, int rotation, const struct sr *templ,
                       struct sr *out)
{
    TOV_CHECK_PTR(templ, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_PLACE_ERR_ARG);
    TOV_CHECK(n >= 0, "n>=0", MAT_PLACE_ERR_ARG);
    PLACE_CHECK_RECT(rect, MAT_PLACE_ERR_ARG);
    TOV_CHECK(rotation >= -1 && rotation <= 3, "rotation>=-1 &&rotation<=3", MAT_PLACE_ERR_ARG);
    long long free_len = (long long)bw - (long long)face_len * n;
    long long spacing = free_len / (n + 1), first = spacing;
    TOV_CHECK(spacing >= 0, "spacing>=0", MAT_PLACE_ERR_ARG);
    if (mat_place_fixed_gaps()) {
        spacing = 0;
        first = free_len / 2;
    }
    struct sr row;
    TOV_TRY(mat_place_sr_turn(rotation, templ, &row, rect));
    row.x = place_clamp(row.x + first);
    row.dx = place_clamp(row.dx + spacing);
    row.nx = n;
    *out = row;
    return 0;
}

int mat_place_edge_column(int s, const place_rect *rect, int bh, int face_len, int n, int rotation,
                          const struct sr *templ, struct sr *out)
{
    TOV_CHECK_PTR(templ, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_PLACE_ERR_ARG);
    TOV_CHECK(n >= 0, "n>=0", MAT_PLACE_ERR_ARG);
    TOV_CHECK(rotation >= -1 && rotation <= 3, "rotation >= -1 &&rotation <= 3", MAT_PLACE_ERR_ARG);
    PLACE_CHECK_RECT(rect, MAT_PLACE_ERR_ARG);
    TOV_CHECK(llabs((long long)n * face_len) < 0x7fffffff, "abs(n*face_len)<0x7fffffff", MAT_PLACE_ERR_ARG);
    long long gap = ((long long)bh + s - (long long)n * ((long long)face_len + s)) / (n + 1);
    TOV_CHECK(gap >= 0, "spacing>=0", MAT_PLACE_ERR_ARG);
    /* Copies stacked in a column keep the extra gap s between them. */
    long long pitch = (long long)face_len + s + gap, first = gap / 2;
    if (mat_place_fixed_gaps()) {
        pitch = (long long)face_len + s;
        first = ((long long)bh - (long long)n * face_len - (n > 0 ? (long long)(n - 1) * s : 0)) / 2;
    }
    struct sr col;
    TOV_TRY(mat_place_sr_turn(rotation, templ, &col, rect));
    col.dy = place_clamp(pitch);
    col.ny = n;
    col.y = place_clamp(col.y + first);
    *out = col;
    return 0;
}

int mat_place_rect_edge_rows(const place_rect *rect, const place_rect *border, int angle, int diff, int lay, int stand,
                             struct sr **sr_p, int *num_sr_p)
{
    PLACE_CHECK_RECT(rect, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK(angle >= -1 && angle <= 3, "angle>=-1&&angle<=3", MAT_PLACE_ERR_ARG);
    long long face_len, side_len;
    place_face_side(rect, angle, &face_len, &side_len);
    TOV_CHECK((face_len > 1) && (side_len > 1), "((face_len > 1)&&(side_len > 1))", MAT_PLACE_ERR_ENV);
    *sr_p = NULL;
    *num_sr_p = 0;

    const long long s = 2 * (long long)diff, bw = border->w, bh = border->h;
    TOV_CHECK(face_len + s > 0, "face_len + s > 0", MAT_PLACE_ERR_ARG);
    /* Rows: a second, half-turned row needs room for two boxes and the gap
     * s between them. */
    long long n_rows = bw / face_len;
    if (bh - s < side_len)
        n_rows = 0;
    int two_rows = bh - 2 * s >= 2 * side_len && bh - s >= 2 * side_len;
    if (two_rows)
        n_rows *= 2;
    long long n_cols = (bh + s) / (face_len + s);
    if (bw < side_len) {
        n_cols = 0;
        if (n_rows <= 0)
            return 0;
    }
    int two_cols = bw >= 2 * side_len;
    if (two_cols)
        n_cols *= 2;
    if (n_rows <= 0 && n_cols <= 0)
        return 0;

    const struct sr templ = place_edge_template(rect);
    const int rotation = mat_place_edge_rotation(angle);
    struct sr first, second;
    int num = 0;
    if (lay && (!stand || n_cols < n_rows)) {
        if (n_rows <= 0 || bh < side_len)
            return 0;
        TOV_CHECK(n_rows < INT_MAX, "n>=0", MAT_PLACE_ERR_ARG);
        if (!two_rows) {
            TOV_TRY(mat_place_edge_row((int)face_len, rect, (int)bw, (int)n_rows, rotation, &templ, &first));
            num = 1;
        } else {
            TOV_TRY(mat_place_edge_row((int)face_len, rect, (int)bw, (int)(n_rows / 2), rotation, &templ, &first));
            TOV_TRY(mat_place_sr_turn(2, &first, &second, rect));
            second.y = place_clamp(second.y + bh - side_len);
            num = 2;
        }
    } else if (stand && (!lay || n_cols >= n_rows)) {
        if (n_cols <= 0 || bw < side_len)
            return 0;
        TOV_CHECK(n_cols < INT_MAX, "n>=0", MAT_PLACE_ERR_ARG);
        const int col_rotation = (rotation + 1) % 4;
        if (!two_cols) {
            TOV_TRY(mat_place_edge_column((int)s, rect, (int)bh, (int)face_len, (int)n_cols, col_rotation, &templ,
                                          &first));
            num = 1;
        } else {
            TOV_TRY(mat_place_edge_column((int)s, rect, (int)bh, (int)face_len, (int)(n_cols / 2), col_rotation,
                                          &templ, &first));
            TOV_TRY(mat_place_sr_turn(2, &first, &second, rect));
            second.x = place_clamp(second.x + bw - side_len);
            num = 2;
        }
    } else {
        tov__log_assert("IMPOSSIBLE_CASE == 0", __FILE__, __LINE__);
        return MAT_PLACE_ERR_ARG;
    }
    struct sr *list = (struct sr *)TOV_CALLOC(num, (long long)sizeof(struct sr));
    TOV_CHECK(TOV_PTR_OK(list), "((unsigned int)(sr) > 1000)", MAT_PLACE_ERR_ARG);
    list[0] = first;
    if (num == 2)
        list[1] = second;
    *sr_p = list;
    *num_sr_p = num;
    return 0;
}

/* Zones are not served: the host hears so instead of "nothing fits". */
static int mat_place_rect_touching_zones(void)
{
    tov__log_write("ERROR", TOV_MSG("GENERAL", "Place rect touching border currently not implemented "));
    return MAT_PLACE_ERR_ARG;
}

int mat_place_rect_touching(const place_rect *rect, const struct border *lim, int angle, int diff, int lay, int stand,
                            struct pack **pack_p, int *num_pack_p, struct sr **sr_p, int *num_sr_p)
{
    PLACE_CHECK_RECT(rect, MAT_PLACE_ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(lim), "((unsigned int)(border) > 1000)", MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK(angle >= -1 && angle <= 3, "angle>=-1 &&angle<=3", MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    *num_pack_p = 0;
    *sr_p = NULL;
    *num_sr_p = 0;
    if (lim->zones != NULL)
        return mat_place_rect_touching_zones();
    return TOV_TRACED(mat_place_rect_edge_rows(rect, &lim->border, angle, diff, lay, stand, sr_p, num_sr_p));
}

/* ---- L-shapes along the edges ---- */

int mat_place_l_edge_rows(const place_env *l, const place_rect *pair_box, const place_rect *border, int angle,
                          struct sr **sr_p, int *num_sr_p)
{
    TOV_CHECK_PTR(l, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(border, MAT_PLACE_ERR_ARG);
    PLACE_CHECK_RECT(pair_box, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK(angle >= -1 && angle <= 3, "angle>=-1&&angle<=3", MAT_PLACE_ERR_ARG);
    *sr_p = NULL;
    *num_sr_p = 0;

    long long face_len, side_len;
    place_face_side(pair_box, angle, &face_len, &side_len);
    const long long bw = border->w, bh = border->h;
    const place_l *shape = &l->s.l;
    long long gap = bh - side_len;
    if (bh < 2 * side_len) {
        if (bh < side_len)
            return 0;
        /* The rows share height: a partner may only slide along its pair
         * as far as the notches allow.  When the box side is neither side
         * of the L the slide is not bounded, and the partner stays where
         * the pair put it. */
        if (shape->ext_rect.w != face_len && shape->ext_rect.h != face_len) {
            long long interlock = 0;
            if (side_len == shape->ext_rect.w)
                interlock = 2 * (long long)shape->int_rect.w - side_len;
            else if (side_len == shape->ext_rect.h)
                interlock = 2 * (long long)shape->int_rect.h - side_len;
            if (interlock < 0)
                interlock = 0;
            if (interlock < gap)
                gap = interlock;
        }
    }
    if (mat_place_fixed_gaps())
        gap = 0;
    TOV_CHECK((face_len > 1) && (side_len > 1), "((face_len > 1)&&(side_len > 1))", MAT_PLACE_ERR_ENV);
    long long n = bw / face_len;
    if (n <= 0)
        return 0;

    const struct sr templ = place_edge_template(pair_box);
    struct sr bottom, top;
    TOV_TRY(mat_place_edge_row((int)face_len, pair_box, (int)bw, (int)n, mat_place_edge_rotation(angle), &templ,
                               &bottom));
    TOV_TRY(mat_place_sr_turn(2, &bottom, &top, pair_box));
    top.y = place_clamp(top.y + gap);
    struct sr *list = (struct sr *)TOV_CALLOC(2, (long long)sizeof(struct sr));
    TOV_CHECK(TOV_PTR_OK(list), "((unsigned int)(sr) > 1000)", MAT_PLACE_ERR_ARG);
    list[0] = bottom;
    list[1] = top;
    *sr_p = list;
    *num_sr_p = 2;
    return 0;
}

int mat_place_l_edge_count(const place_env *l, const place_rect *pair_box, const place_rect *border, int angle,
                           struct sr **sr_p, int *num_sr_p, int *copies)
{
    TOV_CHECK_PTR(copies, MAT_PLACE_ERR_ARG);
    *copies = 0;
    TOV_TRY(mat_place_l_edge_rows(l, pair_box, border, angle, sr_p, num_sr_p));
    if (*num_sr_p <= 0)
        return 0;
    int status = mat_place_count_copies_top(*sr_p, *num_sr_p, NULL, 0, copies);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        TOV_FREE(*sr_p);
        *sr_p = NULL;
        *num_sr_p = 0;
    }
    return status;
}

/* Zones are not served: the host hears so instead of "nothing fits". */
static int mat_place_l_touching_zones(void)
{
    tov__log_write("ERROR", TOV_MSG("GENERAL", "Place l touching border currently not implemented "));
    return MAT_PLACE_ERR_ARG;
}

/* A pair's box for the rows along the edges (its blocks are not needed). */
static int place_pair_box(const place_env *l, int flag, int a, place_rect *box)
{
    struct pack *blocks = NULL;
    int num = 0, offset_y = 0;
    TOV_TRY(mat_place_l_pair(l, flag, a, &blocks, &num, box, &offset_y));
    mat_place_pack_free(blocks, num);
    if (blocks != NULL)
        TOV_FREE(blocks);
    return 0;
}

/* Does the pair's unturned copy (the L's own box) reach the side of the pair
 * box that the row puts on the edge?  The box is padded by pad above and
 * below.  Where the pair staggers its copies, the partner may be the one
 * that reaches it; such a pair is not used. */
static int place_pair_on_edge(const place_l *shape, const place_rect *box, int pad, int rotation)
{
    const place_rect *own = &shape->ext_rect;
    switch (rotation) {
    case 0: return (long long)own->pll.y == (long long)box->pll.y + pad;
    case 1: return (long long)own->pll.x + own->w == (long long)box->pll.x + box->w;
    case 2: return (long long)own->pll.y + own->h == (long long)box->pll.y + box->h - pad;
    default: return own->pll.x == box->pll.x;
    }
}

int mat_place_l_touching(const place_env *l, const struct border *lim, int angle, int diff, int lay, int stand,
                         struct sr **sr_p, int *num_sr_p)
{
    TOV_CHECK_PTR(l, MAT_PLACE_ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(lim), "((unsigned int)(border) > 1000)", MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK(angle >= -1 && angle <= 3, "angle>=-1 &&angle<=3", MAT_PLACE_ERR_ARG);
    *sr_p = NULL;
    *num_sr_p = 0;

    const long long bh = lim->border.h;
    const place_rect a0 = {{0, 0}, lim->border.w, lim->border.h};
    const place_rect a1 = {{0, 0}, lim->border.h, lim->border.w};
    const int type = l->type;

    /* The partner of the bottom row's copy must not take the edge.  The
     * pair's box is padded by diff above and below for the extra y gap; a
     * negative diff would cut into the copies, whose grown outlines already
     * keep the smaller y spacing. */
    int y_ok = !((type == PLACE_ENV_L_LL && angle == 1) || (type == PLACE_ENV_L_LR && angle == 1) ||
                 (type == PLACE_ENV_L_UR && angle == 3) || (type == PLACE_ENV_L_UL && angle == 3));
    int x_ok = !((type == PLACE_ENV_L_UR && angle == 0) || (type == PLACE_ENV_L_LR && angle == 0) ||
                 (type == PLACE_ENV_L_LL && angle == 2) || (type == PLACE_ENV_L_UL && angle == 2));
    int pad = diff > 0 ? diff : 0, rotation = mat_place_edge_rotation(angle);
    place_rect box_y, box_x;
    int made_y = 0, made_x = 0;
    if (y_ok) {
        TOV_TRY(place_pair_box(l, 1, pad, &box_y));
        made_y = place_pair_on_edge(&l->s.l, &box_y, pad, rotation);
    }
    if (x_ok) {
        TOV_TRY(place_pair_box(l, 0, pad, &box_x));
        made_x = place_pair_on_edge(&l->s.l, &box_x, pad, rotation);
    }
    if (lim->zones != NULL)
        return mat_place_l_touching_zones();

    struct sr *best = NULL;
    int num_best = 0, best_count = 0, best_turned = 0, best_candidate = -1;
    for (int c = 0; c < 5; c++) {
        struct sr *list = NULL;
        int num = 0, count = 0, allowed, turned = c == 1 || c == 3;
        int status;
        if (c < 4) {
            int made = c < 2 ? made_y : made_x;
            if (!made)
                continue;
            allowed = turned ? stand : lay;
            status = mat_place_l_edge_count(l, c < 2 ? &box_y : &box_x, turned ? &a1 : &a0, angle, &list, &num,
                                            &count);
        } else {
            allowed = 1;
            status = mat_place_rect_edge_rows(&l->s.l.ext_rect, &a0, angle, diff, lay, stand, &list, &num);
            if (status == 0)
                status = mat_place_count_copies_top(list, num, NULL, 0, &count);
        }
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            if (list != NULL)
                TOV_FREE(list);
            if (best != NULL)
                TOV_FREE(best);
            return status;
        }
        if (allowed && count > best_count) {
            if (best != NULL)
                TOV_FREE(best);
            best = list;
            num_best = num;
            best_count = count;
            best_turned = turned;
            best_candidate = c;
        } else if (list != NULL) {
            TOV_FREE(list);
        }
    }
    if (best_count <= 0) {
        if (best != NULL)
            TOV_FREE(best);
        return 0;
    }
    if (best_candidate < 4 && pad > 0 && rotation % 2 == 0 && num_best == 2) {
        /* The pad of the pair's box lies across the edges here: the rows
         * move onto their edges, the pairs unchanged; rows apart from each
         * other stay apart. */
        const place_rect *area = best_turned ? &a1 : &a0;
        long long face_len, side_len;
        place_face_side(best_candidate < 2 ? &box_y : &box_x, angle, &face_len, &side_len);
        best[0].y = place_clamp((long long)best[0].y - pad);
        best[1].y = place_clamp((long long)best[1].y - pad + (area->h >= 2 * side_len ? 2LL * pad : 0));
    }
    if (best_turned) {
        /* Rows of the transposed area become columns at the left and right
         * edges. */
        point move = {0, place_clamp(bh)};
        int status = mat_place_sr_list_rotate(best, num_best, 1, move);
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            TOV_FREE(best);
            return status;
        }
    }
    *sr_p = best;
    *num_sr_p = num_best;
    return 0;
}
