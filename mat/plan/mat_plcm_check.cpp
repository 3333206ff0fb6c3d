/*
 * mat_plcm_check.cpp -- placement check: the search for fitting placements,
 * their optimisation and scoring, the response list, and the two-pin wire
 * check.
 *
 * A check first tries the expected placement under the four quarter turns
 * (about the candidate's origin and, when that differs, about its box
 * centre); when too little fits it anchors the first pin on each pad near
 * the expected position.  Every placement that fits is shifted towards the
 * pads assigned to its pins before it is scored.
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "mat/plan/mat_plcm_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

// Drives one check from a candidate to a ranked list of responses, all held in the module's single
// state record. plcm_search loads base_cand, gathers the pads around the expected position, then
// tries placements on copies in test_cand. A placement that fits goes to add_response, which
// optimises a further copy in resp_cand, scores it and appends it to the list. The wire check
// either writes one response straight from a reference footprint or repeats the search while it
// moves the pins apart or together. The entry points sort before they hand the list over, and a
// failure empties the state through check_failed.
enum { PLCM_SEARCH_MARGIN = 10160, PLCM_MAX_SIZE = 10160000, PLCM_GOOD_DIST = 1016000 };

// Tests the pointer before it reads init, so a state that was not constructed gives ret instead of
// a read through a bad pointer.
#define PLCM_CHECK_INIT(data, ret)                                                        \
    TOV_CHECK(TOV_PTR_OK(data) && (data)->init,                                           \
              "(((unsigned int)(data) > 1000) && (data)->init)", ret)

static limits box_of(const shape *s)
{
    limits lim = MAT_LIMITS_EMPTY_INIT;
    mat__trans_shape_limits(s, &lim);
    return lim;
}

static point centre_of(const shape *s)
{
    point c = {0, 0};
    mat__trans_shape_center(s, &c);
    return c;
}

// The lower bound is -INT_MAX rather than INT_MIN, so that callers can negate a clamped shift, as
// plcm_optimise does to undo a move, without overflow.
static int clamp_int(int64_t v) { return (int)std::clamp<int64_t>(v, -INT_MAX, INT_MAX); }

// The coordinates arrive as doubles, so the differences cannot overflow as they could between two
// ints at opposite ends of the range.
static double dist_of(double x1, double y1, double x2, double y2)
{
    return sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

/* ---- optimisation ------------------------------------------------------- */

static int perimeter_correction(plcm_data *data, cand *c)
{
    const int n = c->pins.num;
    // Each of the four sides must hold at least three pins further down, so fewer than twelve pins
    // could not pass and the work is spared.
    if (n <= 11)
        return 0;
    TOV_TRY(plcm_cand_apply(c));
    limits box = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < n; i++) {
        point p = centre_of(&c->pins.items[i]);
        mat__trans_expand_limits_p(&box, &p);
    }
    enum { LEFT, RIGHT, BOTTOM, TOP, INTERIOR };
    int count[5] = {0, 0, 0, 0, 0};
    int64_t pin_x = 0, pad_x = 0, pin_y = 0, pad_y = 0;
    int m = 0, nn = 0;
    for (int i = 0; i < n; i++) {
        point p = centre_of(&c->pins.items[i]);
        // The first match wins, so a corner pin counts as left or right and not as bottom or top.
        // The comparison is exact: the box was built from these same centres, and a pin one unit
        // inside the edge is already INTERIOR.
        int side = p.x == box.x_min   ? LEFT
                   : p.x == box.x_max ? RIGHT
                   : p.y == box.y_min ? BOTTOM
                   : p.y == box.y_max ? TOP
                                      : INTERIOR;
        count[side]++;
        const int pad = c->pads.items[i].pad;
        if (pad < 0 || side == INTERIOR)
            continue;
        point q = centre_of(&data->wspc.shapes[pad]);
        // Left and right pins contribute just to the y shift, bottom and top pins just to the x
        // shift, so each axis is corrected by the pins lined up along it. Pins without a pad were
        // skipped but still count towards their side.
        if (side == LEFT || side == RIGHT) {
            pin_y += p.y;
            pad_y += q.y;
            nn++;
        } else {
            pin_x += p.x;
            pad_x += q.x;
            m++;
        }
    }
    // One interior pin is tolerated; with two or more the pin pattern is not treated as a
    // perimeter.
    if (count[INTERIOR] > 1)
        return 0;
    for (int s = LEFT; s <= TOP; s++)
        if (count[s] <= 2)
            return 0;
    const double saved = c->misplacement;
    if (m == 0 || nn == 0)
        return 0;
    // Each average is divided on its own and truncates: with m = 4, pad_x = 410 and pin_x = 400
    // the shift is 102 - 100 = 2.
    int64_t dx = pad_x / m - pin_x / m, dy = pad_y / nn - pin_y / nn;
    if (dx == 0 && dy == 0)
        return 0;
    TOV_TRY(plcm_cand_move(c, clamp_int(dx), clamp_int(dy), 0, 0));
    int ok = 0, processed = 0;
    TOV_TRY(plcm_fit_test(data, c, &ok, &processed));
    // The shift stays if the candidate still fits and its misplacement is strictly smaller; an
    // equal result is undone.
    if (ok && c->misplacement < saved)
        return 0;
    // After moving back, the pins are fitted again so that the pad assignments belong to the
    // restored placement and not to the rejected one.
    TOV_TRY(plcm_cand_move(c, clamp_int(-dx), clamp_int(-dy), 0, 0));
    ok = 1;
    return TOV_TRACED(plcm_fit_pins(data, c, &ok, &processed));
}

// Shifts the candidate by the mean offset between its pins and their assigned pads, refits, and
// repeats while that does not make the misplacement worse, for at most ten shifts. When a pin type
// has bit 2 set, just those pins count and a single full shift is made. The candidate comes back
// at the last accepted placement; c must already be fitted, because the first pass uses its pads
// and misplacement.
int plcm_optimise(plcm_data *data, cand *c)
{
    PLCM_CHECK_INIT(data, MAT_PLCM_ERR_CHECK);
    const int n = c->pins.num;
    bool anchor = false;
    int n4 = 0;
    for (int i = 0; i < n; i++) {
        anchor = anchor || (c->pin_types[i] & 2) != 0;
        n4 += (c->pin_types[i] & 4) != 0;
    }
    // Bit-4 pins are left out when no bit-2 pin exists, the reference's pin count is known and
    // differs from n, and they make up no more than half of more than two pins. With n = 5, n / 2
    // is 2, so up to two such pins may be left out.
    const bool skip4 = !anchor && data->num_ref_pins > 0 && n != data->num_ref_pins && n4 > 0 &&
                       n > 2 && n / 2 >= n4;
    double best = c->misplacement;
    // A non-zero first weight marks the table as filled; pins beyond PLCM_NUM_WEIGHTS count with
    // weight 1.
    const bool weighted = data->pins_w[0] != 0;
    for (int steps = 0;;) {
        TOV_TRY(plcm_cand_apply(c));
        double pad_x = 0, pad_y = 0, pin_x = 0, pin_y = 0, vsum = 0;
        for (int i = 0; i < n && i < c->pads.num; i++) {
            const int t = c->pin_types[i];
            if ((anchor && !(t & 2)) || (skip4 && (t & 4)))
                continue;
            const int pad = c->pads.items[i].pad;
            if (pad < 0)
                continue;
            const double w = weighted && i < PLCM_NUM_WEIGHTS ? data->pins_w[i] : 1.0;
            const double v = data->max_pins_out <= 0 ? c->pads.items[i].value : 1.0;
            point q = centre_of(&data->wspc.shapes[pad]), p = centre_of(&c->pins.items[i]);
            pad_x += w * v * q.x;
            pad_y += w * v * q.y;
            pin_x += w * v * p.x;
            pin_y += w * v * p.y;
            vsum += v;
        }
        // No pin that counts has a pad, so there is nothing to aim at and the divisions below
        // would be by zero.
        if (vsum == 0)
            return 0;
        double mx = (double)mat_round(pad_x / vsum) - (double)mat_round(pin_x / vsum);
        double my = (double)mat_round(pad_y / vsum) - (double)mat_round(pin_y / vsum);
        // Without bit-2 pins each pass covers three quarters of the offset, so that pads can be
        // reassigned on the way. If the pads stay the same and weigh equally, an x offset of 1000
        // shrinks by 750, 187, 47, 12 and 3 to 1, and 0.75 is below the limit of 2 that ends the
        // loop.
        if (!anchor) {
            mx *= 0.75;
            my *= 0.75;
        }
        if (fabs(mx) + fabs(my) < 2)
            break;
        const int dx = clamp_int((int64_t)mx), dy = clamp_int((int64_t)my);
        TOV_TRY(plcm_cand_move(c, dx, dy, 0, 0));
        int ok = 0, processed = 0;
        data->skip_type4 = skip4;
        int st = plcm_fit_test(data, c, &ok, &processed);
        // Cleared before the status is looked at, so that a failed fit test does not leave the
        // flag set for later checks.
        data->skip_type4 = 0;
        TOV_TRY(st);
        // With bit-2 pins a larger misplacement is accepted as long as the candidate fits;
        // otherwise the shift is reversed and the pins are refitted at the old place.
        if (!ok || (!anchor && c->misplacement > best)) {
            TOV_TRY(plcm_cand_move(c, -dx, -dy, 0, 0));
            ok = 1;
            data->skip_type4 = skip4;
            st = plcm_fit_pins(data, c, &ok, &processed);
            data->skip_type4 = 0;
            TOV_TRY(st);
            break;
        }
        best = c->misplacement;
        if (anchor)
            break;
        if (++steps >= 10)
            break;
    }
    // A misplacement of zero leaves nothing to improve, and a placement set by bit-2 pins must not
    // be pulled away by the others.
    if (best > 0 && !anchor)
        TOV_TRY(perimeter_correction(data, c));
    return 0;
}

/* ---- responses ---------------------------------------------------------- */

static int resp_append(plcm_data *data, int qual, int out, const trans *tr)
{
    auto *r = &data->resp.r;
    // Keeps spare slots behind the new item. The capacity goes 0, 1, 3 on the first append, to 9
    // on the second and to 27 on the eighth; growth per pass is capped at a million items.
    while (r->num + 2 >= r->n_alloc) {
        int64_t grow = std::clamp<int64_t>(2 * (int64_t)r->n_alloc, 1, 1000000);
        int64_t n_alloc = r->n_alloc + grow;
        plcm_response *items = nullptr;
        if (n_alloc <= INT_MAX / (int64_t)sizeof(plcm_response))
            items = (plcm_response *)TOV_REALLOC(r->items, sizeof(plcm_response) * (size_t)n_alloc);
        // The old list is replaced after this check, so on failure r->items still points to valid
        // memory that check_failed can clear. A size that would exceed INT_MAX bytes leaves items
        // null and ends here too.
        TOV_CHECK(items != nullptr, "resp->r.items != ((void *)0)", MAT_PLCM_ERR_GROW);
        r->items = items;
        r->n_alloc = (int)n_alloc;
    }
    r->items[r->num].qual = qual;
    r->items[r->num].pins_outside = out;
    r->items[r->num].trans = *tr;
    r->num++;
    return 0;
}

// Besides equal types, square and rectangle match each other in either role, and a contour matches
// anything. Circle and square match for the first pin alone, as its pad may be shaped differently
// to mark it.
static int kinds_match(int pin, int pad, bool first)
{
    if (pin == pad)
        return 1;
    int both = pin | pad;
    if (first && both == (MAT_SHAPE_CIRCLE | MAT_SHAPE_SQUARE))
        return 1;
    return both == (MAT_SHAPE_SQUARE | MAT_SHAPE_RECT) || pin == MAT_SHAPE_CONT ||
           pad == MAT_SHAPE_CONT;
}

// Counts pins whose shape kind differs from their pad's, then pairs of equally sized pins that sit
// on pads of different sizes. Three equal pins on two equal pads and a larger one give 2, one for
// each pair with the larger pad. The pins must already be placed, since their boxes are compared
// with board pads.
static int mismatches(const plcm_data *data, const cand *c)
{
    int n = 0;
    const int np = c->pins.num;
    for (int i = 0; i < np; i++) {
        const int pad = c->pads.items[i].pad;
        if (pad < 0 || data->any_shape)
            continue;
        if (!kinds_match(c->pins.items[i].type, data->wspc.shapes[pad].type, i == 0))
            n++;
    }
    for (int i = 0; i < np; i++)
        for (int j = i + 1; j < np; j++) {
            const int pi = c->pads.items[i].pad, pj = c->pads.items[j].pad;
            if (pi < 0 || pj < 0)
                continue;
            limits a = box_of(&c->pins.items[i]), b = box_of(&c->pins.items[j]);
            if ((int64_t)a.x_max - a.x_min != (int64_t)b.x_max - b.x_min ||
                (int64_t)a.y_max - a.y_min != (int64_t)b.y_max - b.y_min)
                continue;
            limits pa = box_of(&data->wspc.shapes[pi]), pb = box_of(&data->wspc.shapes[pj]);
            if ((int64_t)pa.x_max - pa.x_min != (int64_t)pb.x_max - pb.x_min ||
                (int64_t)pa.y_max - pa.y_min != (int64_t)pb.y_max - pb.y_min)
                n++;
        }
    return n;
}

static double placement_degrees(const trans *t)
{
    // An angle of -1 means that the turn is held in rad; otherwise angle counts quarter turns, so
    // 2 gives 180.
    if (t->angle == -1)
        return t->rad * 180.0 / M_PI;
    return t->angle * 90.0;
}

/* Scores the fitted test_cand (optimised in resp_cand) and appends it. */
static int add_response(plcm_data *data, const plcm_hints *hints)
{
    cand *tc = &data->test_cand, *rc = &data->resp_cand;
    if (tc->pads.num == 0)
        return 0;
    TOV_TRY(plcm_cand_copy(rc, tc));
    TOV_TRY(plcm_optimise(data, rc));
    TOV_TRY(plcm_cand_apply(rc));
    // A placement whose first pin found no pad is dropped without an error, except for the
    // candidates flagged by pins3or5.
    if (rc->pads.items[0].pad < 0 && !data->pins3or5) {
        plcm_cand_release(rc);
        return 0;
    }
    const limits *bb = &data->base_cand.box;
    const int64_t size =
        std::min<int64_t>((int64_t)bb->x_max - bb->x_min + ((int64_t)bb->y_max - bb->y_min), PLCM_MAX_SIZE);
    const int n = rc->pins.num;
    int out = 0;
    for (int i = 0; i < rc->pads.num; i++)
        out += rc->pads.items[i].value > 1.0;
    int64_t scale;
    double factor, extra = 0;
    // With 16 pins one unseated pin still passes (8 < 16) and two do not (16 < 16). The good
    // branch divides distances by a scale ten times finer, so the same distance costs about ten
    // times as much, and multiplies the cost by 1, 4, 9 for 0, 1, 2 unseated pins. The other
    // branch charges the misplacement instead.
    if (8 * (int64_t)out < n) {
        data->resp.good++;
        scale = size / 4000 / 10;
        factor = (double)(out + 1) * (out + 1);
        if (n <= 5 && data->max_pins_out == 0 && out == 0)
            extra = 2.0 * mismatches(data, rc);
    } else {
        double v = rc->misplacement / sqrt((double)n);
        TOV_CHECK(v >= 0.0, "dmplcm >= 0.0", MAT_PLCM_ERR_CHECK);
        scale = size / 4000;
        factor = 1;
        extra = (double)(int64_t)std::min(100.0 * v, 2147483647.0);
    }
    /* First-pin distance. */
    double pin_dist = 0;
    const shape *pin0 = &rc->pins.items[0];
    const int pad0 = rc->pads.items[0].pad;
    const point p0 = centre_of(pin0);
    if (pad0 >= 0) {
        // With ref_pin set the distance is taken to the reference footprint's first pin, even
        // though the pin was seated on a board pad.
        point q = hints->ref_pin && TOV_PTR_OK(hints->ref_shapes) && hints->num_ref >= 2
                      ? centre_of(&hints->ref_shapes[1])
                      : centre_of(&data->wspc.shapes[pad0]);
        pin_dist = dist_of(p0.x, p0.y, q.x, q.y);
    }
    if (hints->loose_pin1)
        pin_dist /= 10;
    if (hints->pin_origin)
        pin_dist *= 1.25;
    if ((pad0 >= 0 ? data->wspc.shapes[pad0].type : pin0->type) == MAT_SHAPE_SQUARE)
        pin_dist *= 0.8;
    /* Position term. */
    point origin = {0, 0};
    mat__trans_local2world_p(&origin, &rc->placement);
    // The distance between where the candidate's origin lands and the expected position. Beyond
    // the search box's diagonal, e * scale is added; the division by scale below cancels it, so
    // every unit of distance then costs a whole quality point, before factor.
    const double e = dist_of(origin.x, origin.y, data->x, data->y);
    const double pen = e > data->search_diag ? e * (double)scale : 0;
    double pos = e + pen;
    // The origin says little when the position is given for the first pin, so that pin's distance
    // replaces it, counted double.
    if (hints->pin_origin)
        pos = 2 * (pen + dist_of(p0.x, p0.y, data->x, data->y));
    /* Turn away from the expected angle. */
    double rot = mat__trans_mod_rot(data->angle - placement_degrees(&rc->placement));
    if (rot > 180)
        rot = mat__trans_rev_rot(rot);
    double q = -2147483647.0;
    // A small box can give scale 0, on the good branch when width plus height is below 40000; the
    // division is skipped and the lowest quality stands.
    if (scale != 0) {
        // With width plus height 4064000 the good scale is 4064000 / 4000 / 10 = 101. A pin
        // distance of 1010 and a position term of 2020 cost 30 points, and a turn of 90 degrees
        // costs 9, giving 9961. With one pin unseated the 30 become 120 and the result is 9871.
        q = 10000.0 - ((pin_dist + pos) / (double)scale + extra) * factor - rot / 10;
        q = std::max(q, -2147483647.0);
    }
    const int qual = (int)q;
    // Kept over the whole list, so the smallest distance may come from another response than the
    // best one; run_trial uses it to decide whether the search can stop early.
    data->resp.min_dist = (int)std::min<double>(data->resp.min_dist, pin_dist);
    int st = resp_append(data, qual, out, &rc->placement);
    plcm_cand_release(rc);
    return TOV_TRACED(st);
}

/* ---- search ------------------------------------------------------------- */

static int search_box(plcm_data *data, const plcm_hints *hints, int x, int y)
{
    const int64_t m = hints->margin_set ? hints->margin : PLCM_SEARCH_MARGIN;
    int64_t x0, y0, x1, y1;
    // A reference footprint, when given, sets the search area by its own extent. With pin_origin
    // the position is that of the first pin, so the area is built around (x, y) instead.
    if (hints->num_ref >= 2 && !hints->pin_origin) {
        TOV_CHECK_PTR(hints->ref_shapes, MAT_PLCM_ERR_CHECK);
        limits b = MAT_LIMITS_EMPTY_INIT;
        TOV_TRY(mat__trans_shapes_limits(hints->ref_shapes, hints->num_ref, &b));
        x0 = b.x_min - m;
        y0 = b.y_min - m;
        x1 = b.x_max + m;
        y1 = b.y_max + m;
    } else {
        limits pt = {x, y, x, y};
        TOV_TRY(plcm_query(data, &pt, &data->pad_set));
        shape probe;
        memset(&probe, 0, sizeof probe);
        probe.type = MAT_SHAPE_RECT;
        probe.s.rect.pll = {x, y};
        // Any pad under the expected point counts here, whatever its type; the flag is put back
        // before the status is tested.
        const unsigned char saved = data->any_shape;
        data->any_shape = 1;
        int pad = -1, found = 0;
        int st = plcm_lookup(data, &probe, -1, 0, 0, &data->pad_set, &pad, &found, nullptr);
        data->any_shape = saved;
        TOV_TRY(st);
        const limits *bb = &data->base_cand.box;
        // With a box of 400000 by 200000 and the default margin the half width is 410160. It is
        // halved to 205080 when no pad lies at the expected position.
        int64_t r = m + std::max((int64_t)bb->x_max - bb->x_min, (int64_t)bb->y_max - bb->y_min);
        if (!found)
            r /= 2;
        x0 = (int64_t)x - r;
        y0 = (int64_t)y - r;
        x1 = (int64_t)x + r;
        y1 = (int64_t)y + r;
    }
    if (hints->ref_pin && TOV_PTR_OK(hints->ref_shapes) && hints->num_ref >= 2) {
        limits b = box_of(&hints->ref_shapes[1]);
        TOV_TRY(plcm_query(data, &b, &data->ref_set));
    } else {
        // An empty ref_set is what makes anchor_on_pads fall back to the pads of the whole search
        // box.
        TOV_TRY(tov__sort_ind_list_clear(&data->ref_set));
    }
    limits box = {clamp_int(x0), clamp_int(y0), clamp_int(x1), clamp_int(y1)};
    if (box.x_min < box.x_max && box.y_min < box.y_max) {
        TOV_TRY(plcm_query(data, &box, &data->sbset));
        double w = (double)box.x_max - box.x_min, h = (double)box.y_max - box.y_min;
        data->search_diag = (int)std::min(sqrt(w * w + h * h), (double)INT_MAX);
    }
    return 0;
}

/* One trial placement of base_cand: test_cand = base_cand placed by tr. */
static int run_trial(plcm_data *data, const plcm_hints *hints, const trans *tr, int *ok)
{
    // No pad is prescribed for the first pin in these trials, unlike in anchor_on_pads. Working on
    // a copy leaves base_cand unchanged for the next turn.
    data->pad1shape = -1;
    TOV_TRY(plcm_cand_copy(&data->test_cand, &data->base_cand));
    // The hint's transform goes first, so the trial's turn and shift act on its result.
    if (hints->use_trans && !hints->pin_origin)
        TOV_TRY(plcm_cand_add_transform(&data->test_cand, &hints->trans));
    TOV_TRY(plcm_cand_add_transform(&data->test_cand, tr));
    int fit = 0, processed = 0;
    TOV_TRY(plcm_fit_test(data, &data->test_cand, &fit, &processed));
    *ok = 0;
    if (!fit)
        return 0;
    // Success is judged on the whole list so far: one good response and one first-pin distance
    // within 1016000 units, a tenth of an inch.
    TOV_TRY(add_response(data, hints));
    *ok = data->resp.good > 0 && data->resp.min_dist <= PLCM_GOOD_DIST;
    return 0;
}

static int rotation_trials(plcm_data *data, const plcm_hints *hints, int x, int y, double angle,
                           int mirror, int *ok_p)
{
    cand *base = &data->base_cand;
    trans t0, t1;
    memset(&t0, 0, sizeof t0);
    memset(&t1, 0, sizeof t1);
    t0.off_x = x;
    t0.off_y = y;
    t0.mirror = mirror != 0;
    // With both hints the candidate turns about its first pin and that pin is put on the
    // reference's first pin; t1 stays zero, so there is no second trial per turn.
    if (hints->ref_pin && hints->pin_origin && TOV_PTR_OK(hints->ref_shapes) && hints->num_ref >= 2) {
        point o = centre_of(&base->pins.items[0]), r = centre_of(&hints->ref_shapes[1]);
        t0.org_x = o.x;
        t0.org_y = o.y;
        t0.off_x = r.x;
        t0.off_y = r.y;
    } else {
        const limits *b = &base->box;
        int64_t cx = ((int64_t)b->x_min + b->x_max) / 2, cy = ((int64_t)b->y_min + b->y_max) / 2;
        limits p0 = box_of(&base->pins.items[0]);
        // The box centre gets a trial of its own if it lies at least the first pin's width or
        // height away from the origin. For a pin 6000 wide and high, a centre at (5000, 0) is
        // skipped and one at (7000, 0) is tried.
        if (!(std::llabs(cx) < (int64_t)p0.x_max - p0.x_min &&
              std::llabs(cy) < (int64_t)p0.y_max - p0.y_min)) {
            t1 = t0;
            t1.org_x = (int)cx;
            t1.org_y = (int)cy;
        }
    }
    int ok = 0;
    // All four turns are run even after a success, so that the list can offer the alternatives as
    // well.
    for (int q = 0; q < 4; q++) {
        const double a = angle + 90.0 * q;
        for (int k = 0; k < 2; k++) {
            trans t = k == 0 ? t0 : t1;
            // An origin of (0, 0) marks a t1 that was not filled in above.
            if (k == 1 && t.org_x == 0 && t.org_y == 0)
                continue;
            mat__trans_set_angle2(&t, a, 0);
            int one = 0;
            TOV_TRY(run_trial(data, hints, &t, &one));
            ok = ok || one;
        }
    }
    *ok_p = ok;
    return 0;
}

static int anchor_on_pads(plcm_data *data, const plcm_hints *hints, double angle, int mirror)
{
    cand *base = &data->base_cand;
    /* The lookups of the fit test may refill the query lists: walk a copy. */
    const ind_list *src = data->ref_set.num > 0 ? &data->ref_set : &data->sbset;
    ind_list pads;
    memset(&pads, 0, sizeof pads);
    TOV_TRY(tov__sort_ind_list_dup(src, &pads));
    const point c0 = base->c[0];
    int st = 0;
    for (int k = 0; st == 0 && k < pads.num; k++) {
        const int p = pads.ind[k];
        if (!(p >= 0 && p < data->wspc.num)) {
            // Logged by hand rather than with a macro that returns, because the copied pad list
            // must still be released below.
            tov__log_assert("((j) >= 0 && (j) < ((&data->wspc)->num))", __FILE__, __LINE__);
            st = MAT_PLCM_ERR_CHECK;
            break;
        }
        data->pad1shape = p;
        const shape *pad = &data->wspc.shapes[p];
        if (!plcm_compatible(data, base->pins.items[0].type, pad->type))
            continue;
        point pc = centre_of(pad);
        st = plcm_cand_copy(&data->test_cand, base);
        // Brings the first pin's centre onto the pad's: from (100, 0) to a pad at (5100, 2000) the
        // shift is (5000, 2000).
        if (st == 0)
            st = plcm_cand_move(&data->test_cand, clamp_int((int64_t)pc.x - c0.x),
                                clamp_int((int64_t)pc.y - c0.y), angle, mirror);
        for (int turn = 0; st == 0 && turn < 4; turn++) {
            // The turns add up on the same test_cand, so the fourth pass stands 270 degrees from
            // the expected angle. add_response optimises its own copy and leaves this placement as
            // it was.
            if (turn > 0)
                st = plcm_cand_move(&data->test_cand, 0, 0, 90, 0);
            int fit = 0, processed = 0;
            if (st == 0)
                st = plcm_fit_test(data, &data->test_cand, &fit, &processed);
            if (st == 0 && fit)
                st = add_response(data, hints);
            if (hints->one_turn)
                break;
        }
    }
    tov__sort_ind_list_destruct(&pads);
    return TOV_TRACED(st);
}

int plcm_search(plcm_data *data, const shape *candidate, int num_shps, const int *pin_types, int x,
                int y, double angle, int mirror, const plcm_hints *hints, int anchor)
{
    TOV_TRY(plcm_cand_reset(&data->base_cand));
    TOV_TRY(plcm_cand_reset(&data->test_cand));
    TOV_TRY(plcm_cand_load(&data->base_cand, candidate, num_shps, pin_types));
    TOV_TRY(plcm_pin_weights(data));
    data->angle = angle;
    // Shifted by one so that the hint's -1, which disables pad tags, becomes 0.
    data->id = hints->id + 1;
    data->x = x;
    data->y = y;
    data->pad1shape = -1;
    data->any_shape = hints->any_shape;
    data->max_pins_out = hints->max_pins_out;
    data->margin = hints->margin_set ? hints->margin : 0;
    // The body is not a pin. Without a reference this is -1, which makes the reference tests in
    // plcm_optimise and below fail, while pins3or5 is then set for any candidate of three or five
    // pins.
    data->num_ref_pins = hints->num_ref - 1;
    const int np = data->base_cand.pins.num;
    data->pins3or5 = (np == 3 || np == 5) && np != data->num_ref_pins;
    // Needs base_cand loaded, as the size of the area comes from its box, and must precede the
    // trials, which use search_diag for scoring.
    TOV_TRY(search_box(data, hints, x, y));
    int ok = 0;
    TOV_TRY(rotation_trials(data, hints, x, y, angle, mirror, &ok));
    // Anchoring follows when no trial was good and near enough, or when the candidate has fewer
    // pins than the reference.
    if (anchor && (!ok || np < data->num_ref_pins))
        TOV_TRY(anchor_on_pads(data, hints, angle, mirror));
    return 0;
}

static void resp_sort(plcm_data *data)
{
    auto *r = &data->resp.r;
    // A stable sort keeps equal qualities in the order found, so the trial made earlier, starting
    // with the expected turn, stays ahead.
    if (r->num > 1)
        std::stable_sort(r->items, r->items + r->num,
                         [](const plcm_response &a, const plcm_response &b) { return a.qual > b.qual; });
}

/* Hands the module's response header to the host and empties it. */
static void resp_hand_over(plcm_data *data, resp *out)
{
    *out = data->resp;
    // The host now owns the items; dropping the pointer keeps a later check from freeing them.
    data->resp.r.items = nullptr;
    data->resp.r.num = 0;
    data->resp.r.n_alloc = 0;
    data->resp.good = 0;
    data->resp.min_dist = INT_MAX;
}

/* A failed check keeps nothing: its responses and candidates go. */
static int check_failed(plcm_data *data, int st)
{
    // Hands st back, so callers can clean up and return in one expression, including inside
    // TOV_ASSERT.
    plcm_resp_clear(data);
    plcm_cand_reset(&data->base_cand);
    plcm_cand_reset(&data->test_cand);
    plcm_cand_release(&data->resp_cand);
    plcm_cand_reset(&data->resp_cand);
    return st;
}

int mat__plcm_check(shape *candidate, int num_shps, int *pin_types, int x, int y, double angle,
                    int mirror, plcm_hints *hints, resp *resp)
{
    plcm_data *data = plcm_state();
    TOV_CHECK(TOV_PTR_OK(candidate) && TOV_PTR_OK(hints) && TOV_PTR_OK(resp),
              "((unsigned int)(candidate) > 1000) && ((unsigned int)(hints) > 1000) && "
              "((unsigned int)(resp) > 1000)",
              MAT_PLCM_ERR_CHECK);
    PLCM_CHECK_INIT(data, MAT_PLCM_ERR_CHECK);
    if (num_shps <= 1)
        return 0;
    // Clears leftovers first, because plcm_search appends to the list and does not empty it.
    plcm_resp_clear(data);
    int st = plcm_search(data, candidate, num_shps, pin_types, x, y, angle, mirror, hints, 1);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        return check_failed(data, st);
    }
    plcm_cand_reset(&data->base_cand);
    plcm_cand_reset(&data->test_cand);
    resp_sort(data);
    resp_hand_over(data, resp);
    return 0;
}

int mat__plcm_quality2score(int qual)
{
    // Quality 10000 gives ln 1 = 0 and score 100; 9000 gives (6.909 / 21.488)^2 = 0.103 and score
    // 90; the lowest quality gives 0. qual must stay below 10001 for the logarithm to exist.
    double v = log(10001.0 - (double)qual) / log(2147493647.0);
    return (int)mat_round((1 - v * v) * 100);
}

int mat__plcm_resp_print(resp *resp, int n)
{
    TOV_CHECK_PTR(resp, MAT_PLCM_ERR_CHECK);
    TOV_CHECK(n >= 0 && n <= resp->r.n_alloc, "(((i)) >= 0 && ((i)) < ((&(resp)->r)->num))",
              MAT_PLCM_ERR_INDEX);
    // n may go up to the capacity, but just the items in use are printed. Offsets are divided by
    // 10160 and so appear in thousandths of an inch.
    const int count = std::min(n, resp->r.num);
    for (int i = 1; i <= count; i++) {
        const plcm_response *it = &resp->r.items[i - 1];
        tov__log_write_severity(0, "#%3d: p=(%5.0f,%5.0f) a=%3g [%8d/%d%%] out=%2d", i,
                                it->trans.off_x / 10160.0, it->trans.off_y / 10160.0,
                                placement_degrees(&it->trans), it->qual,
                                mat__plcm_quality2score(it->qual), it->pins_outside);
    }
    return 0;
}

/* ---- two-pin wire check ------------------------------------------------- */

/* Moves a host pin along x in place. */
static int move_pin(shape *pin, int64_t dx)
{
    if (dx == 0)
        return 0;
    trans t;
    memset(&t, 0, sizeof t);
    t.off_x = clamp_int(dx);
    return TOV_TRACED(mat__trans_shape2(pin, &t));
}

/* Places the wire by the reference footprint's two pins. */
static int wire_from_reference(plcm_data *data, const plcm_hints *hints, int mirror, int64_t pin_dx,
                               int *pin_dist_p)
{
    const int base_angle = pin_dx > 0 ? 0 : 2;
    const point r1 = centre_of(&hints->ref_shapes[1]), r2 = centre_of(&hints->ref_shapes[2]);
    const int64_t dy = (int64_t)r1.y - r2.y;
    int64_t dx = (int64_t)r1.x - r2.x;
    if (mirror)
        dx = -dx;
    trans t;
    memset(&t, 0, sizeof t);
    t.off_x = clamp_int(((int64_t)r1.x + r2.x) / 2);
    t.off_y = clamp_int(((int64_t)r1.y + r2.y) / 2);
    int64_t dist;
    // One of the two differences is zero, so the absolute sum is the distance. Turns count
    // clockwise: with the first reference pin above the second, dir is 3; a candidate whose first
    // pin lies on the left has base_angle 2, which leaves one quarter turn.
    if (dx == 0 || dy == 0) {
        dist = std::llabs(dx + dy);
        const int dir = dy == 0 ? (dx > 0 ? 0 : 2) : (dy > 0 ? 3 : 1);
        t.angle = dir - base_angle;
        if (t.angle < 0)
            t.angle += 4;
    } else {
        double deg = atan(-(double)dy / (double)dx) * 180.0 / M_PI;
        if (dx < 0)
            deg += 180.0;
        mat__trans_set_angle2(&t, deg, 0);
        dist = (int64_t)sqrt((double)dx * dx + (double)dy * dy);
    }
    // Entered as a perfect answer without a fit test or a look at the board's pads.
    TOV_TRY(resp_append(data, 10000, 0, &t));
    *pin_dist_p = clamp_int(dist);
    if (data->resp.min_dist >= 0)
        data->resp.min_dist = 0;
    data->id = hints->id + 1;
    return 0;
}

/* The pads under the two pins placed by the best response: their distance,
 * or d when a pin has none. */
static int wire_settle(plcm_data *data, shape *candidate, const int *pin_types, int64_t d,
                       int *pin_dist_p)
{
    // Expects a sorted, non-empty list. The result is measured between the pad centres and so can
    // differ from the stepped distance d.
    cand *tc = &data->test_cand;
    TOV_TRY(plcm_cand_reset(tc));
    TOV_TRY(plcm_cand_load(tc, candidate, 3, nullptr));
    TOV_TRY(plcm_cand_add_transform(tc, &data->resp.r.items[0].trans));
    TOV_TRY(plcm_cand_apply(tc));
    int pads[2] = {-1, -1}, found[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        const int type = TOV_PTR_OK(pin_types) ? pin_types[i] : 0;
        TOV_TRY(plcm_lookup(data, &tc->pins.items[i], i, type, 1, nullptr, &pads[i], &found[i], nullptr));
    }
    if (found[0] && found[1]) {
        point a = centre_of(&data->wspc.shapes[pads[0]]), b = centre_of(&data->wspc.shapes[pads[1]]);
        *pin_dist_p = (int)std::min(dist_of(a.x, a.y, b.x, b.y), (double)INT_MAX);
    } else {
        *pin_dist_p = clamp_int(d);
    }
    return 0;
}

static int wire_steps(plcm_data *data, shape *candidate, int *pin_types, int x, int y, double angle,
                      int mirror, const plcm_hints *hints, int initial_dist, int dist_delta,
                      int max_dist, int64_t pin_dx, int *pin_dist_p)
{
    const int64_t sign = pin_dx > 0 ? 1 : pin_dx < 0 ? -1 : 0;
    // The pins move by equal and opposite amounts, so their midpoint stays. With the first pin
    // 300000 to the left and an initial distance of 400000, s is (-400000 + 300000) / 2 = -50000:
    // one pin goes left, the other right by 50000.
    const int64_t s = (sign * initial_dist - pin_dx) / 2;
    TOV_TRY(move_pin(&candidate[1], s));
    TOV_TRY(move_pin(&candidate[2], -s));
    const int t = hints->pin_origin ? 60 : 10;
    int64_t h = dist_delta / 2;
    if (pin_dx < 0)
        h = -h;
    // Steps up or down depending on the sign of dist_delta; the 64-bit counter can pass a max_dist
    // near INT_MAX without wrapping.
    for (int64_t d = initial_dist; dist_delta > 0 ? d <= max_dist : d >= max_dist; d += dist_delta) {
        TOV_TRY(plcm_search(data, candidate, 3, pin_types, x, y, angle, mirror, hints, 0));
        TOV_TRY(plcm_cand_reset(&data->base_cand));
        TOV_TRY(plcm_cand_reset(&data->test_cand));
        resp_sort(data);
        // Longer wires are accepted at lower quality. At 1016000 units the limit is 10000 - 10 *
        // 100 = 9000, or 4000 with pin_origin.
        const double threshold = 10000.0 - t * ((double)d / 10160.0);
        if (data->resp.r.num > 0 && data->resp.r.items[0].qual >= (int64_t)threshold) {
            TOV_TRY(wire_settle(data, candidate, pin_types, d, pin_dist_p));
            TOV_TRY(plcm_cand_reset(&data->base_cand));
            TOV_TRY(plcm_cand_reset(&data->test_cand));
            return 0;
        }
        TOV_FREE_SOME(data->resp.r.items);
        data->resp.r.items = nullptr;
        data->resp.r.num = data->resp.r.n_alloc = 0;
        TOV_TRY(move_pin(&candidate[1], h));
        TOV_TRY(move_pin(&candidate[2], -h));
    }
    return 0;
}

int mat__plcm_check_wire(shape *candidate, int num_shps, int *pin_types, int x, int y,
                         double angle, int mirror, plcm_hints *hints, int initial_dist,
                         int dist_delta, int max_dist, resp *resp, int *pin_dist_p)
{
    plcm_data *data = plcm_state();
    TOV_CHECK(TOV_PTR_OK(candidate) && TOV_PTR_OK(hints) && TOV_PTR_OK(resp) && TOV_PTR_OK(pin_dist_p),
              "((unsigned int)(candidate) > 1000) && ((unsigned int)(hints) > 1000) && "
              "((unsigned int)(resp) > 1000) && ((unsigned int)(pin_dist_p) > 1000)",
              MAT_PLCM_ERR_CHECK);
    PLCM_CHECK_INIT(data, MAT_PLCM_ERR_CHECK);
    plcm_resp_clear(data);
    TOV_ASSERT(num_shps == 3, check_failed(data, MAT_PLCM_ERR_CHECK));
    // The step must lead towards max_dist; a zero step is refused, as the loop in wire_steps could
    // not end with it.
    TOV_ASSERT((dist_delta > 0 && initial_dist <= max_dist) || (dist_delta < 0 && initial_dist >= max_dist),
               check_failed(data, MAT_PLCM_ERR_CHECK));
    const point p1 = centre_of(&candidate[1]), p2 = centre_of(&candidate[2]);
    const int64_t pin_dy = (int64_t)p1.y - p2.y;
    TOV_ASSERT(pin_dy == 0, check_failed(data, MAT_PLCM_ERR_CHECK));
    const int64_t pin_dx = (int64_t)p1.x - p2.x;
    // The position comes from x, y or the reference, so just the turn and mirror of the hint's
    // transform may act. This changes the host's record.
    if (hints->use_trans) {
        hints->trans.off_x = 0;
        hints->trans.off_y = 0;
    }
    int st;
    int pin_dist = 0;
    bool settled = false;
    if (hints->ref_wire != 0 && hints->num_ref == 3 && TOV_PTR_OK(hints->ref_shapes)) {
        st = wire_from_reference(data, hints, mirror, pin_dx, &pin_dist);
        settled = st == 0;
        if (st == 0) {
            st = plcm_cand_reset(&data->base_cand);
            if (st == 0)
                st = plcm_cand_reset(&data->test_cand);
        }
    } else {
        pin_dist = INT_MIN;
        st = wire_steps(data, candidate, pin_types, x, y, angle, mirror, hints, initial_dist,
                        dist_delta, max_dist, pin_dx, &pin_dist);
        // Running out of steps is no error: the host gets status 0 and an empty list, and
        // *pin_dist_p keeps its value.
        settled = st == 0 && data->resp.r.num > 0;
    }
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        return check_failed(data, st);
    }
    if (settled)
        *pin_dist_p = pin_dist;
    resp_hand_over(data, resp);
    return 0;
}
