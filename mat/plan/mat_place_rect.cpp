/*
 * mat_place_rect.cpp -- rectangle rows into the border and the geometry of
 * step-and-repeat records.
 *
 * An item rectangle (an envelope grown by half the spacing) is packed into
 * an area in two kinds of rows: laying rows at 0 degrees on the left and
 * standing rows turned a quarter turn on the right, split at a vertical
 * boundary chosen by sweeping over multiples of the item width.  Rows of
 * one item add s = 2a between rows; rows of two items (the L pairs) add
 * nothing.  Without fixed gaps the free space is spread evenly; the pitch
 * across the rows keeps the extra gap s in both modes.
 *
 * Positions are relative to the area's lower-left corner; the outline's own
 * origin is placed so that the item's box lands on the computed corner.
 * Record fields are computed in 64 bits and stored clamped.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/plan/mat_place_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

/* ---- step-and-repeat geometry ---- */

void mat_place_sr_set(int rotation, struct sr *sr, int x, int y, int nx, int ny, int dx, int dy)
{
    TOV_CHECK_PTR(sr, );
    if (!(rotation >= -1 && rotation <= 3))
        tov__log_assert("angle>=-1&&angle<=3", __FILE__, __LINE__);
    sr->sr_num = -1;
    sr->x = x;
    sr->y = y;
    sr->nx = nx;
    sr->ny = ny;
    sr->dx = dx;
    sr->dy = dy;
    sr->rotation = rotation;
}

point mat_place_rect_turn_corner(const place_rect *rect, int k)
{
    point c = {0, 0};
    if (!TOV_PTR_OK(rect))
        return c;
    long long x = rect->pll.x, y = rect->pll.y, w = rect->w, h = rect->h;
    switch (k) {
    case 0: c.x = place_clamp(x), c.y = place_clamp(y); break;
    case 1: c.x = place_clamp(y), c.y = place_clamp(-(x + w)); break;
    case 2: c.x = place_clamp(-(x + w)), c.y = place_clamp(-(y + h)); break;
    case 3: c.x = place_clamp(-(y + h)), c.y = place_clamp(x); break;
    default:
        if (!(k >= -1 && k <= 3))
            tov__log_assert("angle>=-1 &&angle<=3", __FILE__, __LINE__);
        break;
    }
    return c;
}

int mat_place_sr_rotate(struct sr *rot_sr, const struct sr *sr, int k)
{
    TOV_CHECK_PTR(rot_sr, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr, MAT_PLACE_ERR_ARG);
    TOV_CHECK(k >= -1 && k <= 3, "k>=-1 &&k<=3", MAT_PLACE_ERR_ARG);
    struct sr r = *sr;
    long long x = sr->x, y = sr->y;
    long long run_x = ((long long)sr->nx - 1) * sr->dx, run_y = ((long long)sr->ny - 1) * sr->dy;
    if (k == 1 || k == 2)
        TOV_CHECK(fabsf((float)sr->dx * (float)((long long)sr->nx - 1)) < (float)(0x7fffffff / 2) && llabs(run_x) < 0x7fffffff / 2,
                  k == 1 ? "abs((float)rot_sr.dy * (rot_sr.ny-1))< 0x7fffffff/2"
                         : "abs((float)rot_sr.dx * (rot_sr.nx-1))< 0x7fffffff/2",
                  MAT_PLACE_ERR_ARG);
    if (k == 2 || k == 3)
        TOV_CHECK(fabsf((float)sr->dy * (float)((long long)sr->ny - 1)) < (float)(0x7fffffff / 2) && llabs(run_y) < 0x7fffffff / 2,
                  k == 3 ? "abs((float)rot_sr.dx * (rot_sr.nx-1))< 0x7fffffff/2"
                         : "abs((float)rot_sr.dy * (rot_sr.ny-1))< 0x7fffffff/2",
                  MAT_PLACE_ERR_ARG);
    switch (k) {
    case 1:
        r.x = place_clamp(y);
        r.y = place_clamp(-x - run_x);
        r.nx = sr->ny, r.ny = sr->nx;
        r.dx = sr->dy, r.dy = sr->dx;
        break;
    case 2:
        r.x = place_clamp(-x - run_x);
        r.y = place_clamp(-y - run_y);
        break;
    case 3:
        r.x = place_clamp(-y - run_y);
        r.y = place_clamp(x);
        r.nx = sr->ny, r.ny = sr->nx;
        r.dx = sr->dy, r.dy = sr->dx;
        break;
    default: break;
    }
    r.rotation = (int)(((long long)k + sr->rotation) % 4);
    *rot_sr = r;
    return 0;
}

int mat_place_sr_turn(int k, const struct sr *sr, struct sr *out, const place_rect *rect)
{
    TOV_CHECK_PTR(sr, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_PLACE_ERR_ARG);
    if (!mat_place_rect_ok(rect))
        tov__log_assert(PLACE_RECT_TEXT("rect"), __FILE__, __LINE__);
    if (!(sr->rotation >= -1 && sr->rotation <= 3))
        tov__log_assert("rotation>=-1 &&rotation<=3", __FILE__, __LINE__);
    struct sr r;
    TOV_TRY(mat_place_sr_rotate(&r, sr, k));
    /* Keep the lower-left corner of the first copy's box. */
    point before = mat_place_rect_turn_corner(rect, sr->rotation);
    point after = mat_place_rect_turn_corner(rect, r.rotation);
    point move = {place_clamp((long long)sr->x + before.x - r.x - after.x),
                  place_clamp((long long)sr->y + before.y - r.y - after.y)};
    *out = mat_place_sr_move(r, move);
    return 0;
}

int mat_place_sr_list_rotate(struct sr *list, int num, int k, point move)
{
    for (int i = 0; i < num; i++) {
        struct sr r;
        TOV_TRY(mat_place_sr_rotate(&r, &list[i], k));
        list[i] = mat_place_sr_move(r, move);
    }
    return 0;
}

/* ---- rows of one or two items ---- */

/* Check texts of the two forms. */
typedef struct place_rows_texts {
    const char *guard_counts; /* step 3 */
    const char *guard_sweep;  /* step 4 */
    const char *guard_cols;   /* step 6 */
} place_rows_texts;

static const place_rows_texts place_rows_one = {
    "((float)border->h-(float)rect->w * rows_standing<0x7fffffff) &&((float)border->h-(float)rect->h * "
    "rows_laying<0x7fffffff)",
    "((float)((int)(boundary/rect->w))* rows_laying + (float)((int)((border->w-boundary)/rect->h)) * "
    "rows_standing)<0x7fffffff",
    "(float)rect->w* n_lay<0x7fffffff && (float)rect->h * n_stand<0x7fffffff"};

static const place_rows_texts place_rows_two = {
    "((float)border->h-(float)rect90->w * rows_standing<0x7fffffff) &&((float)border->h-(float)rect0->h * "
    "rows_laying<0x7fffffff)",
    "((float)((int)(boundary/rect0->w))* rows_laying + (float)((int)((border->w-boundary)/rect90->h)) * "
    "rows_standing)<0x7fffffff",
    "(float)rect0->w * n_lay < 0x7fffffff && (float)rect90->h * n_stand<0x7fffffff"};

/*
 * The rows: laying item rect0 (w0 x h0), standing item rect90 given in its
 * own unturned frame (it takes h90 in x and w90 in y), extra gap s between
 * rows.  The arguments are checked by the callers.
 */
static int place_rows(const place_rect *rect0, const place_rect *rect90, const place_rect *border, long long s,
                      int stand, int lay, const place_rows_texts *texts, struct sr **sr_p, int *num_sr_p)
{
    const long long bw = border->w, bh = border->h;
    const long long w0 = rect0->w, h0 = rect0->h, w90 = rect90->w, h90 = rect90->h;
    TOV_CHECK(w90 + s > 0 && h0 + s > 0, "rect->w + 2*a > 0 && rect->h + 2*a > 0", MAT_PLACE_ERR_ARG);

    long long rows_standing = h90 >= bw ? 0 : (bh + s) / (w90 + s); /* D */
    long long rows_laying = w0 >= bw ? 0 : (bh + s) / (h0 + s);     /* E */
    if (rows_standing <= 0 && rows_laying <= 0)
        return 0;
    if (rows_standing < 0)
        rows_standing = 0;
    if (rows_laying < 0)
        rows_laying = 0;
    TOV_CHECK((float)bh - (float)w90 * rows_standing < (float)0x7fffffff &&
                  (float)bh - (float)h0 * rows_laying < (float)0x7fffffff,
              texts->guard_counts, MAT_PLACE_ERR_ARG);
    long long spacing_stand_y = (bh + s - (w90 + s) * rows_standing) / (rows_standing + 1); /* K */
    long long spacing_lay_y = (bh + s - (h0 + s) * rows_laying) / (rows_laying + 1);       /* L */
    TOV_CHECK(spacing_stand_y >= 0 && spacing_lay_y >= 0, "spacing_stand_y >= 0 && spacing_lay_y >= 0",
              MAT_PLACE_ERR_ARG);

    /* The boundary between the laying and the standing part. */
    long long boundary, best;
    if (stand && !lay) {
        boundary = 0;
        best = (bw / h90) * rows_standing;
    } else if (lay && !stand) {
        boundary = bw;
        best = (bw / w0) * rows_laying;
    } else {
        boundary = 0;
        best = 0;
        for (long long b = 0; b <= bw; b += w0) {
            long long n_lay = b / w0, n_stand = (bw - b) / h90;
            TOV_CHECK((float)n_lay * rows_laying + (float)n_stand * rows_standing < (float)0x7fffffff &&
                          n_lay * rows_laying + n_stand * rows_standing < INT_MAX,
                      texts->guard_sweep, MAT_PLACE_ERR_ARG);
            long long count = n_lay * rows_laying + n_stand * rows_standing;
            if (count > best) {
                best = count;
                boundary = b;
            }
        }
    }
    if (best <= 0)
        return 0;
    if (rows_standing == 0)
        boundary = bw;
    else if (rows_laying == 0)
        boundary = 0;

    long long n_lay = boundary / w0, n_stand = (bw - boundary) / h90; /* Q, P */
    if (n_lay <= 0 && n_stand <= 0)
        return 0;
    TOV_CHECK((float)w0 * n_lay < (float)0x7fffffff && (float)h90 * n_stand < (float)0x7fffffff, texts->guard_cols,
              MAT_PLACE_ERR_ARG);
    long long spacing_x = (bw - h90 * n_stand - w0 * n_lay) / (n_lay + n_stand + 1); /* R */
    TOV_CHECK(spacing_x >= 0, "spacing_x>=0", MAT_PLACE_ERR_ARG);

    /* The pitch across the rows is the item, the gap s and the share of the
     * free space; with fixed gaps the share is 0 and rows start at s. */
    long long pitch_lay_y, pitch_stand_y;
    if (mat_place_fixed_gaps()) {
        spacing_x = 0;
        spacing_stand_y = spacing_lay_y = s;
        pitch_lay_y = h0 + s;
        pitch_stand_y = w90 + s;
    } else {
        pitch_lay_y = h0 + s + spacing_lay_y;
        pitch_stand_y = w90 + s + spacing_stand_y;
    }

    int make_lay, make_stand;
    if (boundary >= w0) {
        make_lay = 1;
        make_stand = boundary <= bw - h90;
    } else {
        make_lay = 0;
        make_stand = bw - h90 > 0;
    }
    if (!make_lay && !make_stand)
        return 0;

    struct sr lay_sr, stand_sr;
    mat_place_sr_set(0, &lay_sr, place_clamp(spacing_x - rect0->pll.x), place_clamp(spacing_lay_y - rect0->pll.y),
                     (int)n_lay, (int)rows_laying, place_clamp(w0 + spacing_x), place_clamp(pitch_lay_y));
    long long stand_x = make_lay ? boundary + (n_lay + 1) * spacing_x : boundary + spacing_x;
    mat_place_sr_set(1, &stand_sr, place_clamp(stand_x - rect90->pll.y),
                     place_clamp(spacing_stand_y + (long long)rect90->pll.x + w90), (int)n_stand, (int)rows_standing,
                     place_clamp(h90 + spacing_x), place_clamp(pitch_stand_y));

    if (make_lay && make_stand && mat_place_fixed_gaps()) {
        /* Centre the lower block on the higher one. */
        long long e = rows_laying * (s + h0), d = rows_standing * (s + w90);
        if (e < d)
            lay_sr.y = place_clamp(lay_sr.y + (d - e) / 2);
        else
            stand_sr.y = place_clamp(stand_sr.y + (e - d) / 2);
    }

    int num = make_lay + make_stand;
    struct sr *list = (struct sr *)TOV_CALLOC(num, (long long)sizeof(struct sr));
    TOV_CHECK(TOV_PTR_OK(list), "((unsigned int)(sr) > 1000)", MAT_PLACE_ERR_ARG);
    int at = 0;
    if (make_lay)
        list[at++] = lay_sr;
    if (make_stand)
        list[at++] = stand_sr;
    *sr_p = list;
    *num_sr_p = num;
    return 0;
}

int mat_place_rect_rows(const place_rect *rect, const place_rect *border, int a, int stand, int lay, struct sr **sr_p,
                        int *num_sr_p)
{
    PLACE_CHECK_RECT(rect, MAT_PLACE_ERR_ARG);
    PLACE_CHECK_RECT(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    *sr_p = NULL;
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *num_sr_p = 0;
    TOV_CHECK(((rect->w) < (rect->h) ? (rect->w) : (rect->h)) > 1, "((rect->w)<(rect->h)?(rect->w):(rect->h))>1",
              MAT_PLACE_ERR_ENV);
    TOV_CHECK(rect->w > 1 && rect->h > 1, "rect->w > 1 && rect->h > 1", MAT_PLACE_ERR_ARG);
    TOV_CHECK(border->w > 1 && border->h > 1, "border->w > 1 && border->h > 1", MAT_PLACE_ERR_ARG);
    return TOV_TRACED(place_rows(rect, rect, border, 2 * (long long)a, stand, lay, &place_rows_one, sr_p, num_sr_p));
}

int mat_place_rect_pair_rows(const place_rect *rect90, const place_rect *rect0, const place_rect *border, int stand,
                             int lay, struct sr **sr_p, int *num_sr_p)
{
    PLACE_CHECK_RECT(rect0, MAT_PLACE_ERR_ARG);
    PLACE_CHECK_RECT(rect90, MAT_PLACE_ERR_ARG);
    PLACE_CHECK_RECT(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    *sr_p = NULL;
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *num_sr_p = 0;
    TOV_CHECK(((rect90->w) < (rect90->h) ? (rect90->w) : (rect90->h)) > 1,
              "((rect90->w)<(rect90->h)?(rect90->w):(rect90->h))>1", MAT_PLACE_ERR_ENV);
    TOV_CHECK(((rect0->w) < (rect0->h) ? (rect0->w) : (rect0->h)) > 1,
              "((rect0->w)<(rect0->h)?(rect0->w):(rect0->h))>1", MAT_PLACE_ERR_ENV);
    TOV_CHECK(rect0->w > 1 && rect0->h > 1, "rect0->w > 1 && rect0->h > 1", MAT_PLACE_ERR_ARG);
    TOV_CHECK(rect90->w > 1 && rect90->h > 1, "rect90->w > 1 && rect90->h > 1", MAT_PLACE_ERR_ARG);
    TOV_CHECK(border->w > 1 && border->h > 1, "border->w > 1 && border->h > 1", MAT_PLACE_ERR_ARG);
    return TOV_TRACED(place_rows(rect0, rect90, border, 0, stand, lay, &place_rows_two, sr_p, num_sr_p));
}

int mat_place_pair_rows(int lay, const place_rect *rect0, const place_rect *rect90, const place_rect *border,
                        int stand, struct sr **sr_p, int *num_sr_p, int *copies)
{
    TOV_CHECK_PTR(copies, MAT_PLACE_ERR_ARG);
    *copies = 0;
    TOV_TRY(mat_place_rect_pair_rows(rect90, rect0, border, stand, lay, sr_p, num_sr_p));
    long long blocks = 0;
    for (int i = 0; i < *num_sr_p; i++) {
        struct sr *s = &(*sr_p)[i];
        s->sr_num = (s->rotation == 1 || s->rotation == 3) ? 1 : 0;
        blocks += (long long)s->nx * s->ny;
    }
    if (2 * blocks >= INT_MAX) {
        tov__log_assert("2 * blocks < 0x7fffffff", __FILE__, __LINE__);
        TOV_FREE(*sr_p);
        *sr_p = NULL;
        *num_sr_p = 0;
        return MAT_PLACE_ERR_ARG;
    }
    *copies = (int)(2 * blocks);
    return 0;
}

/* ---- a rectangular envelope into the border ---- */

/* Zones are not served: the host hears so instead of "nothing fits". */
static int mat_place_rect_into_zones(void)
{
    tov__log_write("ERROR", TOV_MSG("GENERAL", "Place rectangle into border currently not implemented "));
    return MAT_PLACE_ERR_ARG;
}

int mat_place_rect_into_border(int a, const place_rect *rect, const struct border *border, int stand, int lay,
                               struct pack **pack_p, int *num_pack_p, struct sr **sr_p, int *num_sr_p)
{
    PLACE_CHECK_RECT(rect, MAT_PLACE_ERR_ARG);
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
        return mat_place_rect_into_zones();

    /* Try A: the problem as given. */
    struct sr *list_a = NULL;
    int num_a = 0, count_a = 0;
    TOV_TRY(mat_place_rect_rows(rect, &border->border, a, stand, lay, &list_a, &num_a));
    if (!(stand && lay)) {
        *sr_p = list_a;
        *num_sr_p = num_a;
        return 0;
    }

    /* Try B: the transposed area, the item grown by a so that the gap
     * between rows becomes a gap between columns.  The grown area's corner
     * lies at (-a, -a) in the transposed frame. */
    place_rect rect_b, area_t = {border->border.pll, border->border.h, border->border.w}, area_b;
    struct sr *list_b = NULL;
    int num_b = 0, count_b = 0;
    int status = mat_place_rect_offset(rect, &rect_b, a, 0);
    if (status == 0)
        status = mat_place_rect_offset(&area_t, &area_b, a, 0);
    if (status == 0)
        status = mat_place_rect_rows(&rect_b, &area_b, -a, stand, lay, &list_b, &num_b);
    if (status == 0) {
        point move = {place_clamp(-(long long)a), place_clamp((long long)border->border.h + a)};
        status = mat_place_sr_list_rotate(list_b, num_b, 1, move);
    }
    if (status == 0)
        status = mat_place_count_copies_top(list_a, num_a, NULL, 0, &count_a);
    if (status == 0)
        status = mat_place_count_copies_top(list_b, num_b, NULL, 0, &count_b);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        if (list_a != NULL)
            TOV_FREE(list_a);
        if (list_b != NULL)
            TOV_FREE(list_b);
        return status;
    }
    if (count_b > count_a) {
        if (list_a != NULL)
            TOV_FREE(list_a);
        *sr_p = list_b;
        *num_sr_p = num_b;
    } else {
        if (list_b != NULL)
            TOV_FREE(list_b);
        *sr_p = list_a;
        *num_sr_p = num_a;
    }
    return 0;
}
