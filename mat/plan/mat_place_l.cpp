/*
 * mat_place_l.cpp -- L-shape pairs into the border.
 *
 * Two copies of an L, the second turned a half turn about the centre of the
 * pair's box, interlock so that the leg of each fills the notch of the
 * other; the pair's box is then packed like a rectangle and every row
 * refers to a pack block holding the two copies.  Placement into the border
 * chooses between single copies (packed by their box) and pairs stacked in
 * y or set side by side in x, whichever holds most copies; equal counts
 * prefer single copies.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/plan/mat_place_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

/* The offset's validity: the notch not left of or below the box, and
 * narrower and lower than it. */
static int place_l_offset_status(const place_l *l)
{
    // Both size tests are strict here, while mat_place_l_valid accepts a notch smaller in just one
    // direction. An inward offset fails once the box has shrunk to the notch, because the notch
    // keeps its size.
    return (l->int_rect.pll.x >= l->ext_rect.pll.x && l->int_rect.pll.y >= l->ext_rect.pll.y &&
            l->int_rect.w < l->ext_rect.w && l->int_rect.h < l->ext_rect.h)
               ? 0
               : MAT_PLACE_ERR_ARG;
}

/* The notch moved by (gx, gy) towards its corner. */
static int place_l_notch_move(int type, long long mx, long long my, long long *gx, long long *gy)
{
    // The signs follow the corner the notch sits in, so its outer sides stay flush with the box
    // when the box grows. Negative margins move it the opposite way, which serves the inward
    // offset. A type outside the four kinds is logged and leaves gx and gy unset.
    switch (type) {
    case PLACE_ENV_L_UR: *gx = mx, *gy = my; return 0;
    case PLACE_ENV_L_LR: *gx = mx, *gy = -my; return 0;
    case PLACE_ENV_L_LL: *gx = -mx, *gy = -my; return 0;
    case PLACE_ENV_L_UL: *gx = -mx, *gy = my; return 0;
    default:
        tov__log_assert("type == 300 || type == 310 || type == 320 || type == 400", __FILE__, __LINE__);
        return MAT_PLACE_ERR_ARG;
    }
}

// The box gains mx and my on each side while the notch is only shifted, so both legs get thicker
// by twice the margin. A 100 x 80 box at (0, 0) with a 40 x 30 notch at (60, 50), upper right,
// grown by 5 becomes 110 x 90 at (-5, -5) with the notch at (65, 55); both right edges are then at
// 105.
static void place_l_grow(const place_l *l, long long mx, long long my, long long gx, long long gy, place_l *out)
{
    out->ext_rect.pll.x = place_clamp(l->ext_rect.pll.x - mx);
    out->ext_rect.pll.y = place_clamp(l->ext_rect.pll.y - my);
    out->ext_rect.w = place_clamp(l->ext_rect.w + 2 * mx);
    out->ext_rect.h = place_clamp(l->ext_rect.h + 2 * my);
    out->int_rect.pll.x = place_clamp(l->int_rect.pll.x + gx);
    out->int_rect.pll.y = place_clamp(l->int_rect.pll.y + gy);
    out->int_rect.w = l->int_rect.w;
    out->int_rect.h = l->int_rect.h;
}

// Uniform growth by d, or shrinking when inward is set. The result is built in a local copy, so
// l_p may be the same record as l. It is stored before the validity test, so *l_p has changed even
// when that test returns an error.
int mat_place_l_offset(const place_env *l, int inward, int type, int d, place_env *l_p)
{
    TOV_CHECK(TOV_PTR_OK(l) && TOV_PTR_OK(l_p), "((unsigned int)(l) > 1000)&&((unsigned int)(l_p) > 1000)",
              MAT_PLACE_ERR_ARG);
    // Widened before the sign change, so negating the smallest int cannot overflow.
    long long g = inward ? -(long long)d : (long long)d, gx, gy;
    TOV_TRY(place_l_notch_move(type, g, g, &gx, &gy));
    place_env out = *l;
    out.type = type;
    place_l_grow(&l->s.l, g, g, gx, gy, &out.s.l);
    *l_p = out;
    return place_l_offset_status(&l_p->s.l);
}

// Takes the y margin before the x margin, the reverse of place_l_grow and place_l_notch_move; two
// swapped ints would compile without complaint. Storing and status work as in mat_place_l_offset.
int mat_place_l_offset_xy(int my, int mx, const place_env *l, int type, place_env *l_p)
{
    TOV_CHECK(TOV_PTR_OK(l) && TOV_PTR_OK(l_p), "((unsigned int)(l) > 1000)&&((unsigned int)(l_p) > 1000)",
              MAT_PLACE_ERR_ARG);
    long long gx, gy;
    TOV_TRY(place_l_notch_move(type, mx, my, &gx, &gy));
    place_env out = *l;
    out.type = type;
    place_l_grow(&l->s.l, mx, my, gx, gy, &out.s.l);
    *l_p = out;
    return place_l_offset_status(&l_p->s.l);
}

/* Releases a pack array with its blocks. */
static void place_pack_release(struct pack *blocks, int num_pack)
{
    if (blocks == NULL)
        return;
    // The sr arrays go first, since they are reachable only through the pack array that is freed
    // next.
    mat_place_pack_free(blocks, num_pack);
    TOV_FREE(blocks);
}

// Builds the interlocked pair: stacked in y when flag is set, side by side in x otherwise. The
// margin a pads the box above and below but does not move the copies apart; what the legs still
// lack is reported in *offset_y_p. On success the caller owns the pack array, which has one block
// when that offset is 0 and two otherwise.
int mat_place_l_pair(const place_env *l, int flag, int a, struct pack **pack_p, int *num_pack_p, place_rect *pack_rect,
                     int *offset_y_p)
{
    TOV_CHECK_PTR(l, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    TOV_CHECK_PTR(num_pack_p, MAT_PLACE_ERR_ARG);
    *num_pack_p = 0;
    TOV_CHECK_PTR(pack_rect, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(offset_y_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK(l->type <= 400 && l->type >= 300, "l->type <= 400 && l->type >= 300", MAT_PLACE_ERR_ARG);
    if (flag)
        TOV_CHECK(2. * (float)l->s.l.int_rect.w < (float)0x7fffffff, "2.*(float)l->s.l.int_rect.w<(float)0x7fffffff",
                  MAT_PLACE_ERR_ARG);
    else
        TOV_CHECK(2. * (float)l->s.l.int_rect.h < (float)0x7fffffff, "2.*(float)l->s.l.int_rect.h<(float)0x7fffffff",
                  MAT_PLACE_ERR_ARG);

    // Everything below is computed in 64 bits and clamped only when stored, so doubled sides and
    // coordinates do not overflow on the way.
    const long long X = l->s.l.ext_rect.pll.x, Y = l->s.l.ext_rect.pll.y;
    const long long W = l->s.l.ext_rect.w, H = l->s.l.ext_rect.h;
    const long long wn = l->s.l.int_rect.w, hn = l->s.l.int_rect.h;
    const int type = l->type;

    // With stacked copies, e is the gap in x that the interlocked legs already have. For W = 100
    // and wn = 60 it is 20, so a = 15 needs 30 and leaves an offset of 10, while a = 10 leaves 0.
    // A notch narrower than half the box gives no gap, and the full 2a remains. When a is 0 the
    // offset is 0 in either case.
    long long e = 2 * wn - W, offset_y;
    if (e < 0)
        offset_y = 2 * (long long)a;
    else
        offset_y = 2 * (long long)a - e > 0 ? 2 * (long long)a - e : 0;
    int blocks = offset_y != 0 ? 2 : 1;

    /* The pair's box. */
    long long bx = X, by = Y - a, bw, bh;
    // Stacking saves the notch height: a 100 x 80 L with a 60 x 30 notch and a = 0 gives a box of
    // 100 x 130 instead of 100 x 160. If the notch is narrower than half the box, the legs would
    // overlap, so the partner moves aside by W - 2wn and the box widens by as much.
    if (flag) {
        bw = W + (W - 2 * wn > 0 ? W - 2 * wn : 0);
        bh = 2 * H - hn + 2 * (long long)a;
        // With the notch at the bottom the partner hangs below the unturned copy, so the box
        // starts lower by the part of the partner that sticks out.
        if (type == PLACE_ENV_L_LR || type == PLACE_ENV_L_LL)
            by = Y - a - (H - hn);
        // A notch on the left sends the sideways shift to the left, so the box origin moves with
        // it.
        if ((type == PLACE_ENV_L_LL || type == PLACE_ENV_L_UL) && W - 2 * wn > 0)
            bx = X - (W - 2 * wn);
    } else {
        // The same scheme with the axes exchanged: the notch width is saved in x. The 100 x 80 L
        // with a 60 x 30 notch and a = 0 gives 140 x 100, the extra 20 in height coming from 80 -
        // 2 * 30.
        bw = 2 * W - wn;
        bh = H + 2 * (long long)a + (H - 2 * hn > 0 ? H - 2 * hn : 0);
        if (type == PLACE_ENV_L_LL || type == PLACE_ENV_L_UL)
            bx = X - (W - wn);
        /* A notch at the bottom puts the partner lower, on either side. */
        if ((type == PLACE_ENV_L_LL || type == PLACE_ENV_L_LR) && H - 2 * hn > 0)
            by = Y - a - (H - 2 * hn);
    }

    struct pack *list = (struct pack *)TOV_CALLOC(blocks, (long long)sizeof(struct pack));
    TOV_CHECK(TOV_PTR_OK(list), "((unsigned int)(pack) > 1000)", MAT_PLACE_ERR_ARG);
    // Each block gets its own sr array, so the second can be changed without touching the first
    // and both are released alike. A failed allocation releases the whole list, including entries
    // whose array was not reached.
    for (int b = 0; b < blocks; b++) {
        list[b].sr = (struct sr *)TOV_CALLOC(2, (long long)sizeof(struct sr));
        if (!TOV_PTR_OK(list[b].sr)) {
            tov__log_assert("((unsigned int)(pack[0].sr) > 1000)", __FILE__, __LINE__);
            place_pack_release(list, blocks);
            return MAT_PLACE_ERR_ARG;
        }
        list[b].num_sr = 2;
    }

    struct sr unturned, turned;
    mat_place_sr_set(0, &unturned, 0, 0, 1, 1, 0, 0);
    // A half turn about the box centre maps x to 2bx + bw - x, and y likewise, so these sums are
    // the origin of the turned copy. The margin a cancels out of the y sum. For the 100 x 130 box
    // at (0, 0) the origin is (100, 130) and the partner covers y from 50 to 130.
    mat_place_sr_set(2, &turned, place_clamp(2 * bx + bw), place_clamp(2 * by + bh), 1, 1, 0, 0);
    // Puts the lower copy first in a stacked pair and the left one first in a side-by-side pair.
    // The shift applied to sr[1] below therefore always moves the upper or right copy, whichever
    // of the two is turned.
    int unturned_second = flag ? (type == PLACE_ENV_L_LR || type == PLACE_ENV_L_LL)
                               : (type == PLACE_ENV_L_LL || type == PLACE_ENV_L_UL);
    list[0].sr[0] = unturned_second ? turned : unturned;
    list[0].sr[1] = unturned_second ? unturned : turned;
    if (blocks == 2) {
        list[1].sr[0] = list[0].sr[0];
        list[1].sr[1] = list[0].sr[1];
        // Only the second block is opened up, by half the offset; the first keeps the tight fit.
        // An offset of 10 raises this copy by 5.
        list[1].sr[1].y = place_clamp(list[1].sr[1].y + offset_y / 2);
    }

    pack_rect->pll.x = place_clamp(bx);
    pack_rect->pll.y = place_clamp(by);
    pack_rect->w = place_clamp(bw);
    pack_rect->h = place_clamp(bh);
    *offset_y_p = place_clamp(offset_y);
    *pack_p = list;
    *num_pack_p = blocks;
    return 0;
}

/* One pair of the L grown by (mx, my), which must make one block. */
static int place_l_one_pair(const place_env *l, int flag, int mx, int my, const char *count_text, struct pack **blocks,
                            int *num, place_rect *box)
{
    place_env grown;
    // The growth carries all the spacing here, so the pair is built with a = 0. That makes the
    // offset 0 and gives a single block.
    TOV_TRY(mat_place_l_offset_xy(my, mx, l, l->type, &grown));
    int offset_y = 0;
    TOV_TRY(mat_place_l_pair(&grown, flag, 0, blocks, num, box, &offset_y));
    if (!(*num <= 1 && *num >= 0)) {
        tov__log_assert(count_text, __FILE__, __LINE__);
        place_pack_release(*blocks, *num);
        *blocks = NULL;
        *num = 0;
        return MAT_PLACE_ERR_ARG;
    }
    return 0;
}

// Hands out one pack array with two blocks: index 0 for lying rows, index 1 for standing rows.
// Each has its own box, because the two are grown by different margins. Both boxes are given in
// the unturned position.
int mat_place_l_pairs_0_90(const place_env *l, int flag, int mx, int my, struct pack **pack_p, int *n_pack_p,
                           place_rect *pack_rect_0, place_rect *pack_rect_90)
{
    TOV_CHECK_PTR(l, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    TOV_CHECK_PTR(pack_rect_0, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_rect_90, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(n_pack_p, MAT_PLACE_ERR_ARG);
    *n_pack_p = 0;
    TOV_CHECK(l->type <= 400 && l->type >= 300, "l->type <= 400 && l->type >= 300", MAT_PLACE_ERR_ARG);

    struct pack *lay_blocks = NULL, *stand_blocks = NULL;
    int n_pack_0 = 0, n_pack_90 = 0;
    TOV_TRY(place_l_one_pair(l, flag, mx, my, "n_pack_0 <= 1 && n_pack_0 >=0", &lay_blocks, &n_pack_0, pack_rect_0));
    /* The standing block turns: its own x takes the y margin. */
    int status = place_l_one_pair(l, flag, my, mx, "n_pack_90 <= 1 && n_pack_90 >=0", &stand_blocks, &n_pack_90,
                                  pack_rect_90);
    // The lying blocks are already owned at this point, so a plain early return would leak them.
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        place_pack_release(lay_blocks, n_pack_0);
        return status;
    }
    // A failed realloc leaves the old block allocated, so lay_blocks must still be released on
    // that path. After success only grown may be used.
    struct pack *grown = (struct pack *)TOV_REALLOC(lay_blocks, 2 * (long long)sizeof(struct pack));
    if (!TOV_PTR_OK(grown)) {
        tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
        place_pack_release(lay_blocks, n_pack_0);
        place_pack_release(stand_blocks, n_pack_90);
        return MAT_PLACE_ERR_ARG;
    }
    // Copying the entry moves its sr array to the new list. Only the outer array is freed
    // afterwards; place_pack_release would also free the records just handed over.
    grown[1] = stand_blocks[0];
    TOV_FREE(stand_blocks);
    *pack_p = grown;
    *n_pack_p = 2;
    return 0;
}

/* ---- into the border ---- */

/* Zones are not served: the host hears so instead of "nothing fits". */
static int mat_place_l_into_zones(void)
{
    tov__log_write("ERROR", TOV_MSG("GENERAL", "Place l-shape into border currently not implemented "));
    return MAT_PLACE_ERR_ARG;
}

/* A candidate layout: its records, its blocks and its copy count. */
typedef struct place_cand {
    // A candidate owns both lists until place_cand_free releases them or place_cand_give passes
    // them on. Single copies have no pack blocks, so pack stays null for them.
    struct sr *sr;
    int num_sr;
    struct pack *pack;
    int num_pack;
    // Counts outline copies, not blocks, so that pairs and single copies can be compared.
    int copies;
} place_cand;

// Leaves the candidate zeroed, so it can be called for one that is empty, already given away or
// already freed.
static void place_cand_free(place_cand *c)
{
    if (c->sr != NULL)
        TOV_FREE(c->sr);
    place_pack_release(c->pack, c->num_pack);
    *c = place_cand{};
}

// Clearing the candidate after the transfer keeps the caller's closing place_cand_free from
// releasing lists that now belong to the receiver.
static void place_cand_give(place_cand *c, struct pack **pack_p, int *num_pack_p, struct sr **sr_p, int *num_sr_p)
{
    *sr_p = c->sr;
    *num_sr_p = c->num_sr;
    *pack_p = c->pack;
    *num_pack_p = c->num_pack;
    *c = place_cand{};
}

/* Rows of a pair box: with one block every record refers to it, with two
 * the standing records (turned 1 or 3) refer to the second. */
static int place_pair_box_rows(const place_rect *box, const place_rect *area, int a, int stand, int lay, place_cand *c)
{
    // On failure the blocks stay in c, and the caller frees the candidate.
    TOV_TRY(mat_place_rect_rows(box, area, a, stand, lay, &c->sr, &c->num_sr));
    long long blocks = 0;
    for (int i = 0; i < c->num_sr; i++) {
        int standing = c->sr[i].rotation == 1 || c->sr[i].rotation == 3;
        c->sr[i].sr_num = c->num_pack == 2 && standing ? 1 : 0;
        blocks += (long long)c->sr[i].nx * c->sr[i].ny;
    }
    // Each block holds two copies: one record of 3 x 2 blocks counts as 12.
    c->copies = place_clamp(2 * blocks);
    return 0;
}

// Builds both pair forms, lays out up to three candidates and hands over one. Returning 0 with
// null lists means that nothing fits; an error also leaves the outputs empty.
int mat_place_l_into_border(const place_env *l, const struct border *border, int a, int stand, int lay,
                            struct pack **pack_p, int *num_pack_p, struct sr **sr_p, int *num_sr_p)
{
    TOV_CHECK_PTR(l, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    *num_pack_p = 0;
    *sr_p = NULL;
    *num_sr_p = 0;

    place_cand pair_y = {}, pair_x = {}, singles = {};
    place_rect box_y, box_x;
    int offset_y_y = 0, offset_y_x = 0;
    TOV_TRY(mat_place_l_pair(l, 1, a, &pair_y.pack, &pair_y.num_pack, &box_y, &offset_y_y));
    // From here on pair_y owns blocks, so errors are collected in status and pass through the
    // clean-up instead of returning directly.
    int status = mat_place_l_pair(l, 0, a, &pair_x.pack, &pair_x.num_pack, &box_x, &offset_y_x);
    if (status == 0 && !mat_place_l_valid(&l->s.l))
        status = MAT_PLACE_ERR_ARG;
    if (status == 0 && border->zones != NULL)
        status = mat_place_l_into_zones();
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        place_cand_free(&pair_y);
        place_cand_free(&pair_x);
        return status;
    }

    /* Quick bound: not even one copy in either orientation. */
    const place_rect *area = &border->border;
    long long W = l->s.l.ext_rect.w, H = l->s.l.ext_rect.h;
    // Rows times columns of the plain box, with a counted above and below. An area 1000 wide and
    // 500 high, an L of 300 x 200 and a = 10 give 2 * 3 = 6 lying and 1 * 5 = 5 standing. The sign
    // tests keep the divisors from being zero.
    long long bound_lay = (H + 2LL * a) > 0 && W > 0 ? (area->h / (H + 2LL * a)) * (area->w / W) : 0;
    long long bound_stand = (W + 2LL * a) > 0 && H > 0 ? (area->h / (W + 2LL * a)) * (area->w / H) : 0;
    if (bound_lay < 1 && bound_stand < 1) {
        place_cand_free(&pair_y);
        place_cand_free(&pair_x);
        return 0;
    }

    // Stacked pairs are tried only with stand set, side-by-side pairs only with lay set. A
    // candidate that is skipped keeps a count of 0.
    if (stand)
        status = place_pair_box_rows(&box_y, area, offset_y_y, stand, lay, &pair_y);
    if (status == 0 && lay)
        status = place_pair_box_rows(&box_x, area, offset_y_x, stand, lay, &pair_x);
    if (status == 0)
        status = mat_place_rect_rows(&l->s.l.ext_rect, area, a, stand, lay, &singles.sr, &singles.num_sr);
    // The null pack is allowed only because these records place the outline itself (sr_num -1) and
    // refer to no block.
    if (status == 0)
        status = mat_place_count_copies_top(singles.sr, singles.num_sr, NULL, 0, &singles.copies);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        place_cand_free(&pair_y);
        place_cand_free(&pair_x);
        place_cand_free(&singles);
        return status;
    }

    // A nonzero a selects the single copies whatever the counts are, so pairs can win only with a
    // = 0. Between equal pair counts the stacked form wins: 10 singles against 12 and 12 hands out
    // pair_y.
    int f = singles.copies, e = pair_x.copies, g = pair_y.copies;
    if (f <= 0 && e <= 0 && g <= 0) {
        /* nothing */
    } else if (f >= (e > g ? e : g) || a != 0) {
        place_cand_give(&singles, pack_p, num_pack_p, sr_p, num_sr_p);
    } else if (g >= (e > f ? e : f)) {
        place_cand_give(&pair_y, pack_p, num_pack_p, sr_p, num_sr_p);
    } else {
        place_cand_give(&pair_x, pack_p, num_pack_p, sr_p, num_sr_p);
    }
    // The winner was emptied when it was given away, so these calls release just the losers.
    place_cand_free(&pair_y);
    place_cand_free(&pair_x);
    place_cand_free(&singles);
    return 0;
}

/* Rows of the two pair blocks of a candidate in the area, the records
 * moved by move. */
static int place_pairs_rows(const place_rect *rect_0, const place_rect *rect_90, const place_rect *area, point move,
                            int stand, int lay, place_cand *c)
{
    // The rows are relative to the corner of the area passed in; the move changes origins only, so
    // the copy count stays valid.
    TOV_TRY(mat_place_pair_rows(lay, rect_0, rect_90, area, stand, &c->sr, &c->num_sr, &c->copies));
    for (int i = 0; i < c->num_sr; i++)
        c->sr[i] = mat_place_sr_move(c->sr[i], move);
    return 0;
}

// Variant for different margins in x and y. The pairs are grown by both margins beforehand and
// packed in an adjusted area, while single copies use the unadjusted one. Every step after the
// first is skipped once status is set, so all errors reach the same clean-up.
int mat_place_l_into_border_spaced(const place_env *l, const struct border *border, int half_x, int half_y, int stand,
                                   int lay, struct pack **pack_p, int *num_pack_p, struct sr **sr_p, int *num_sr_p)
{
    TOV_CHECK_PTR(l, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    *num_pack_p = 0;
    *sr_p = NULL;
    *num_sr_p = 0;
    place_cand pairs_a = {}, pairs_b = {}, singles = {};
    place_rect rect_a0, rect_a90, rect_b0, rect_b90;
    TOV_TRY(mat_place_l_pairs_0_90(l, 1, half_x, half_y, &pairs_a.pack, &pairs_a.num_pack, &rect_a0, &rect_a90));
    int status = mat_place_l_pairs_0_90(l, 0, half_x, half_y, &pairs_b.pack, &pairs_b.num_pack, &rect_b0, &rect_b90);
    if (status == 0 && !mat_place_l_valid(&l->s.l)) {
        tov__log_assert(PLACE_L_VALID_TEXT("&l->s.l"), __FILE__, __LINE__);
        status = MAT_PLACE_ERR_ARG;
    }
    if (status == 0 && border->zones != NULL) {
        tov__log_assert("border->zones == ((void *)0)", __FILE__, __LINE__);
        status = MAT_PLACE_ERR_ARG;
    }

    /* The pairs are grown by half_x in x and half_y in y; the working area
     * (made for items grown by half_x) takes diff more above and below, so
     * the pair rows' corner lies diff below the working area's.  Where not
     * even one such L fits, nothing fits. */
    long long diff = (long long)half_y - half_x;
    place_rect pair_area = border->border;
    // With half_x = 5 and half_y = 8, diff is 3: an area 500 high at y = 0 becomes 506 high at y =
    // -3. A negative diff shrinks the area instead, possibly to nothing, which the test on ah
    // catches.
    long long ay = (long long)border->border.pll.y - diff, ah = (long long)border->border.h + 2 * diff;
    int fits = ah > 1 && ay >= -INT_MAX && ay <= INT_MAX && ah <= INT_MAX;
    place_env grown_xy;
    if (status == 0)
        status = mat_place_l_offset_xy(half_y, half_x, l, l->type, &grown_xy);
    if (status == 0 && fits) {
        pair_area.pll.y = (int)ay;
        pair_area.h = (int)ah;
        // Neither divisor can be zero: the L check requires notch sides above 1, and the offset
        // just succeeded, so the grown box is larger than the notch in both directions.
        long long gw = grown_xy.s.l.ext_rect.w, gh = grown_xy.s.l.ext_rect.h;
        long long b1 = (ah / gh) * (pair_area.w / gw), b2 = (pair_area.w / gh) * (ah / gw);
        fits = (b1 > b2 ? b1 : b2) >= 1;
    }
    if (status == 0 && !fits) {
        place_cand_free(&pairs_a);
        place_cand_free(&pairs_b);
        return 0;
    }

    // Brings the pair records from the adjusted area's corner back to the working area's, so they
    // share an origin with the single copies.
    point move = {0, place_clamp(-diff)};
    if (status == 0 && stand)
        status = place_pairs_rows(&rect_a0, &rect_a90, &pair_area, move, stand, lay, &pairs_a);
    if (status == 0 && lay)
        status = place_pairs_rows(&rect_b0, &rect_b90, &pair_area, move, stand, lay, &pairs_b);
    place_env grown;
    // Single copies are grown by half_x all round, to match the working area, and diff goes in as
    // the extra y margin: 5 + 3 gives the wanted 8.
    if (status == 0)
        status = mat_place_l_offset(l, 0, l->type, half_x, &grown);
    if (status == 0)
        status = mat_place_rect_rows(&grown.s.l.ext_rect, &border->border, (int)diff, stand, lay, &singles.sr,
                                     &singles.num_sr);
    if (status == 0)
        status = mat_place_count_copies_top(singles.sr, singles.num_sr, NULL, 0, &singles.copies);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        place_cand_free(&pairs_a);
        place_cand_free(&pairs_b);
        place_cand_free(&singles);
        return status;
    }

    // Here the counts alone decide. Single copies win ties against pairs, and stacked pairs win
    // ties against side-by-side ones: m = 10, p = 12, q = 12 hands out pairs_a.
    int p = pairs_a.copies, q = pairs_b.copies, m = singles.copies;
    if (p <= 0 && q <= 0 && m <= 0) {
        /* nothing */
    } else if (m >= (p > q ? p : q)) {
        place_cand_give(&singles, pack_p, num_pack_p, sr_p, num_sr_p);
    } else if (p < (q > m ? q : m)) {
        place_cand_give(&pairs_b, pack_p, num_pack_p, sr_p, num_sr_p);
    } else {
        place_cand_give(&pairs_a, pack_p, num_pack_p, sr_p, num_sr_p);
    }
    place_cand_free(&pairs_a);
    place_cand_free(&pairs_b);
    place_cand_free(&singles);
    return 0;
}
