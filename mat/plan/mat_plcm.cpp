/*
 * mat_plcm.cpp -- placement check: state, workspace, pad lookup, candidate
 * records and the fit test.
 *
 * Pads are filed in a 2-D box index in coarse cells of 65,536 units.  A pin
 * looks for its pad among the pads whose cells meet its box (or among the
 * few pads of the running check's search box), filters them cheaply by tag,
 * type, kind and size, and only then runs the exact touch test.
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "mat/contour/mat_cont.h"
#include "mat/plan/mat_plcm_int.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Tests whether a candidate, a body with its pins, lands on the pads of a workspace. Everything
// shares the one static record below: mat__plcm_ctor sets it up, then mat__plcm_set_workspace
// files the pads in the box index. Moves of a candidate are queued and reach its shapes in
// plcm_cand_apply; plcm_fit_test then seeks a pad for the pins through plcm_lookup. Tags set by
// mat__plcm_mark_id and pads used up by mat__plcm_mark_used change what later lookups return, so
// the order of these calls matters.
static plcm_data g_plcm;

plcm_data *plcm_state(void) { return &g_plcm; }

#define PLCM_CHECK_INIT(data, ret)                                                        \
    TOV_CHECK(TOV_PTR_OK(data) && (data)->init,                                           \
              "(((unsigned int)(data) > 1000) && (data)->init)", ret)
#define PLCM_CHECK_WSPC(wspc, ret)                                                         \
    TOV_CHECK(TOV_PTR_OK(wspc) && (wspc)->magic == PLCM_WSPC_MAGIC,                        \
              "(((unsigned int)(wspc) > 1000) && (wspc)->magic == 1234321)", ret)
#define PLCM_CHECK_CAND(cand, ret)                                                         \
    TOV_CHECK(TOV_PTR_OK(cand) && (cand)->magic == PLCM_CAND_MAGIC,                        \
              "(((unsigned int)(cand) > 1000) && ((cand)->magic == 757575))", ret)

/* ---- small geometry helpers ------------------------------------------- */

static int plcm_coarse_lo(int v) { return tov_2d_cell_clamp(((long long)v >> 16) - 1); }
static int plcm_coarse_hi(int v) { return tov_2d_cell_clamp(((long long)v >> 16) + 1); }

static limits shape_box(const shape *s)
{
    limits lim = MAT_LIMITS_EMPTY_INIT;
    mat__trans_shape_limits(s, &lim);
    return lim;
}

// Widened to 64 bits before subtracting: a box from -2000000000 to 2000000000 is 4000000000 wide,
// which an int cannot hold.
static int64_t box_w(const limits *b) { return (int64_t)b->x_max - b->x_min; }
static int64_t box_h(const limits *b) { return (int64_t)b->y_max - b->y_min; }

static point shape_centre(const shape *s)
{
    point c = {0, 0};
    mat__trans_shape_center(s, &c);
    return c;
}

// Says whether a pin of one shape type may sit on a pad of the other. Circle goes with square and
// square with rectangle, but circle does not go with rectangle; a contour goes with every type.
// Or-ing the two types makes the order of the arguments irrelevant.
int plcm_compatible(const plcm_data *data, int t1, int t2)
{
    if (data->any_shape || t1 == t2)
        return 1;
    int both = t1 | t2;
    if (both == (MAT_SHAPE_CIRCLE | MAT_SHAPE_SQUARE) || both == (MAT_SHAPE_SQUARE | MAT_SHAPE_RECT))
        return 1;
    return t1 == MAT_SHAPE_CONT || t2 == MAT_SHAPE_CONT;
}

/* A copy of src moved by tr that owns its contour when it has one (a CONT
 * source is mapped into a new contour, the source's stays). */
static int shape_moved_copy(const shape *src, const trans *tr, shape *out)
{
    *out = *src;
    if (src->type == MAT_SHAPE_CONT)
        return TOV_TRACED(mat__trans_shape(out, tr));
    return TOV_TRACED(mat__trans_shape2(out, tr));
}

static void shape_release(shape *s)
{
    if (s->type == MAT_SHAPE_CONT && TOV_PTR_OK(s->s.cont))
        mat__cont_free(s->s.cont);
    // The null type makes a second release of the same shape do nothing.
    s->type = MAT_SHAPE_NULL;
}

/* A copy of a host shape whose contour (if any) the copy owns. */
static int shape_dup(const shape *src, shape *out)
{
    *out = *src;
    if (src->type == MAT_SHAPE_CONT) {
        // The struct copy above brought the source's contour pointer along. It is cleared before
        // the duplication so that a failure does not leave two shapes owning one contour.
        out->s.cont = nullptr;
        TOV_TRY(mat__cont_dup(src->s.cont, &out->s.cont));
    }
    return 0;
}

/* ---- box queries and pad lookup ---------------------------------------- */

int plcm_query(plcm_data *data, const limits *box, ind_list *list)
{
    TOV_TRY(tov__sort_ind_list_clear(list));
    // Without an index the result is an empty list and success, so a lookup then reports "not
    // found" rather than an error.
    if (data->wspc.index == 0)
        return 0;
    TOV_TRY(tov__2d_find(data->wspc.index, plcm_coarse_lo(box->x_min), plcm_coarse_lo(box->y_min),
                         plcm_coarse_hi(box->x_max), plcm_coarse_hi(box->y_max), 0, list));
    return 0;
}

// Sums the squares of the lengths by which box s sticks out of box p, side by side. With s from 0
// to 10 and p from 2 to 7 in x, and s within p in y, the sides give 2 and 3, so the result is 4 +
// 9 = 13. A box that is fully covered gives 0.
static double overhang2(const limits *s, const limits *p)
{
    double sum = 0;
    double d[4] = {(double)p->x_min - s->x_min, (double)p->y_min - s->y_min,
                   (double)s->x_max - p->x_max, (double)s->y_max - p->y_max};
    for (double v : d)
        if (v > 0)
            sum += v * v;
    return sum;
}

int plcm_lookup(plcm_data *data, const shape *shp, int pin, int type_mask, int size_flag,
                const ind_list *cands, int *pad_p, int *found_p, double *term_p)
{
    // Finding no pad is a normal result: the function returns 0 with *found_p = 0 and *pad_p = -1.
    // A nonzero return means that a query or a distance call failed.
    plcm_wspc *wspc = &data->wspc;
    *pad_p = -1;
    *found_p = 0;
    if (term_p != nullptr)
        *term_p = 0;
    limits sbox = shape_box(shp);
    if (cands == nullptr) {
        // The caller's own list comes first, then sbset if it holds 1 to 10 pads, and otherwise a
        // fresh index query. That query overwrites data->pad_set, so a caller must not rely on its
        // contents across a lookup.
        if (data->sbset.num >= 1 && data->sbset.num <= 10) {
            cands = &data->sbset;
        } else {
            TOV_TRY(plcm_query(data, &sbox, &data->pad_set));
            cands = &data->pad_set;
        }
    }
    const int64_t w = box_w(&sbox), h = box_h(&sbox);
    int best = -1, best_inside = 0, best_tagged = 0;
    double best_m = 0;
    limits best_box = MAT_LIMITS_EMPTY_INIT;
    for (int k = 0; k < cands->num; k++) {
        const int j = cands->ind[k];
        TOV_CHECK(j >= 0 && j < wspc->num, "((j) >= 0 && (j) < ((&data->wspc)->num))",
                  MAT_PLCM_ERR_CHECK);
        const int tag = wspc->shapes_id[j];
        // A running id above 0 rules out pads tagged for another id. With id 3, a pad tagged 5 is
        // skipped, while tags 3, 0 and -1 stay open.
        if (tag > 0 && tag != data->id && data->id > 0)
            continue;
        // A zero on either side means no restriction. Otherwise one common bit is enough: mask 4
        // accepts a pad of type 6 and rejects one of type 3.
        if (type_mask != 0 && wspc->pad_types[j] != 0 && (type_mask & wspc->pad_types[j]) == 0)
            continue;
        const shape *pad = &wspc->shapes[j];
        if (!plcm_compatible(data, shp->type, pad->type))
            continue;
        limits pbox = shape_box(pad);
        bool size_test = (size_flag && !data->any_shape) ||
                         (data->any_shape && data->base_cand.pins.num < data->num_ref_pins &&
                          cands->num > 1);
        // Drops pads less than half as wide or as high as the pin. For a pin 100 high, a pad of 49
        // fails (98 < 100) and one of 50 passes.
        if (size_test && (box_h(&pbox) * 2 < h || box_w(&pbox) * 2 < w))
            continue;
        mat_dist d;
        memset(&d, 0, sizeof d);
        d.dist = 65536;
        TOV_TRY(mat__dist(shp, pad, &d, DIST_MODE_FULL_BOUND));
        // A distance above 0 is a gap; the pad must touch or overlap the pin to stay in the
        // running.
        if (d.dist > 0)
            continue;
        const double m = overhang2(&sbox, &pbox);
        const int inside = d.inclusion == MAT_DIST_INC_1_IN_2;
        const int tagged = tag > 0;
        // Ranking among touching pads: with a running id a tagged pad beats an untagged one, then
        // a pad that contains the pin beats one that does not, then the smaller overhang wins. The
        // strict comparison keeps the earlier pad on a tie.
        bool take = best < 0;
        if (!take) {
            if (data->id > 0 && tagged != best_tagged)
                take = tagged != 0;
            else if (inside != best_inside)
                take = inside != 0;
            else
                take = m < best_m;
        }
        if (take) {
            best = j;
            best_inside = inside;
            best_tagged = tagged;
            best_m = m;
            best_box = pbox;
        }
    }
    if (best < 0)
        return 0;
    *pad_p = best;
    *found_p = 1;
    // A contained pin costs nothing even if its box sticks out of the pad's box; otherwise the
    // squared overhang is handed back for the caller to add up.
    if (term_p != nullptr)
        *term_p = best_inside ? 0 : best_m;
    // The margin is taken from a pad at most once, while it is still 0: half the longer side of
    // the pad's box, so a 300 by 200 pad gives 150.
    if (best_inside && pin == -1 && data->num_ref_pins < 0 && data->margin == 0)
        data->margin = (int)(std::max(box_w(&best_box), box_h(&best_box)) / 2);
    return 0;
}

/* ---- candidate records ------------------------------------------------- */

template <typename T, typename L> static int list_reserve(L *list, int need)
{
    // Grows to the largest of the need, twice the present size and 8. From 8 items a need of 9
    // gives 16, and a need of 40 gives 40.
    if (need <= list->n_alloc)
        return 0;
    int64_t n = std::max<int64_t>(need, 2 * (int64_t)list->n_alloc);
    n = std::max<int64_t>(n, 8);
    // Keeps the byte size within an int, which also makes the later cast of n to int lossless.
    if (n > INT_MAX / (int64_t)sizeof(T))
        return MAT_PLCM_ERR_GROW;
    T *items = (T *)TOV_REALLOC(list->items, sizeof(T) * (size_t)n);
    if (items == nullptr)
        return MAT_PLCM_ERR_GROW;
    // The list is changed after the allocation has succeeded, so on failure it still describes its
    // old array.
    list->items = items;
    list->n_alloc = (int)n;
    return 0;
}

void plcm_cand_release(cand *c)
{
    // The magic number guards against a double release. It also means that a record must be zeroed
    // or already set up before its first release or reset, since the field is read here.
    if (c->magic != PLCM_CAND_MAGIC)
        return;
    shape_release(&c->body);
    for (int i = 0; i < c->pins.num; i++)
        shape_release(&c->pins.items[i]);
    TOV_FREE_SOME(c->pins.items);
    TOV_FREE_SOME(c->dists.items);
    TOV_FREE_SOME(c->pads.items);
    TOV_FREE_SOME(c->pin_types);
    c->pins.items = nullptr;
    c->dists.items = nullptr;
    c->pads.items = nullptr;
    c->pin_types = nullptr;
    c->pins.num = c->dists.num = c->pads.num = 0;
    c->magic = 0;
}

int plcm_cand_reset(cand *c)
{
    plcm_cand_release(c);
    memset(c, 0, sizeof *c);
    c->magic = PLCM_CAND_MAGIC;
    c->box = MAT_LIMITS_EMPTY_INIT;
    c->body.type = MAT_SHAPE_NULL;
    // Nothing is pending in a fresh record, so plcm_cand_apply returns at once until a transform
    // is added.
    c->applied = 1;
    return 0;
}

// Rebuilds the box as the union of the pins' boxes and the body's box, if there is a body. It
// reads the shapes as they stand, so queued moves must have been applied to them first.
static int cand_box(cand *c)
{
    limits box = MAT_LIMITS_EMPTY_INIT;
    if (c->pins.num > 0)
        TOV_TRY(mat__trans_shapes_limits(c->pins.items, c->pins.num, &box));
    if (c->body.type != MAT_SHAPE_NULL) {
        limits b = shape_box(&c->body);
        mat__trans_expand_limits(&b, &box);
    }
    c->box = box;
    return 0;
}

// Fills an empty candidate from the host's shapes: shapes[0] becomes the body and the rest become
// pins, copied so that the candidate owns its contours. Pin 0 stays shapes[1]; the others follow
// by falling distance from it. With centres at x = 0, 10, 50 and 30 for shapes 1 to 4, the pins
// come out as shapes 1, 3, 4, 2.
int plcm_cand_load(cand *c, const shape *shapes, int num_shps, const int *pin_types)
{
    PLCM_CHECK_CAND(c, MAT_PLCM_ERR_CHECK);
    TOV_ASSERT(num_shps >= 2, MAT_PLCM_ERR_CHECK);
    TOV_CHECK(c->pins.num == 0, "cand->pins.num == 0", MAT_PLCM_ERR_CHECK);
    const int npins = num_shps - 1;
    TOV_TRY(shape_dup(&shapes[0], &c->body));
    if (list_reserve<plcm_dist>(&c->dists, num_shps) != 0 ||
        list_reserve<shape>(&c->pins, npins) != 0) {
        tov__log_assert("cand->pins.n_alloc >= num_shps - 1", __FILE__, __LINE__);
        return MAT_PLCM_ERR_GROW;
    }
    c->pin_types = (int *)TOV_CALLOC(npins, sizeof(int));
    TOV_CHECK(c->pin_types != nullptr, "cand->pin_types != ((void *)0)", MAT_PLCM_ERR_MEM);
    const point c1 = shape_centre(&shapes[1]);
    c->dists.num = 0;
    for (int k = 2; k < num_shps; k++) {
        point ck = shape_centre(&shapes[k]);
        // The differences are taken in double because both they and their squares can exceed an
        // int.
        double dx = (double)ck.x - c1.x, dy = (double)ck.y - c1.y;
        c->dists.items[c->dists.num++] = {dx * dx + dy * dy, k};
    }
    /* Farthest first; equal distances keep the shapes' order. */
    std::stable_sort(c->dists.items, c->dists.items + c->dists.num,
                     [](const plcm_dist &a, const plcm_dist &b) { return a.d2 > b.d2; });
    for (int i = 0; i < npins; i++) {
        int k = i == 0 ? 1 : c->dists.items[i - 1].shp;
        TOV_TRY(shape_dup(&shapes[k], &c->pins.items[i]));
        // The count rises after each copy, so a release after a failure frees just the pins that
        // were built.
        c->pins.num = i + 1;
        // The host's types follow its own pin order without the body, hence k - 1 and not the
        // sorted position i.
        c->pin_types[i] = TOV_PTR_OK(pin_types) ? pin_types[k - 1] : 0;
    }
    TOV_TRY(cand_box(c));
    c->c[0] = shape_centre(&c->pins.items[0]);
    // With a single pin both centres coincide, so code that reads c[1] needs no special case.
    c->c[1] = npins > 1 ? shape_centre(&c->pins.items[1]) : c->c[0];
    return 0;
}

// Queues a transform without touching the body, the pins or the box. The two pin centres are moved
// at once, so later moves can be based on them; whoever reads the shapes or the box must call
// plcm_cand_apply first.
int plcm_cand_add_transform(cand *c, const trans *tr)
{
    mat__trans_add(&c->pending, tr);
    c->applied = 0;
    mat__trans_local2world_p(&c->c[0], tr);
    mat__trans_local2world_p(&c->c[1], tr);
    return 0;
}

int plcm_cand_apply(cand *c)
{
    PLCM_CHECK_CAND(c, MAT_PLCM_ERR_CHECK);
    if (c->applied)
        return 0;
    if (c->body.type != MAT_SHAPE_NULL)
        TOV_TRY(mat__trans_shape2(&c->body, &c->pending));
    for (int i = 0; i < c->pins.num; i++)
        TOV_TRY(mat__trans_shape2(&c->pins.items[i], &c->pending));
    // For angle -1 the box is rebuilt from the shapes, which is why this comes after they have
    // been moved. Otherwise the old box is transformed directly.
    if (c->pending.angle == -1)
        TOV_TRY(cand_box(c));
    else
        mat__trans_limits_local2world(&c->box, &c->pending);
    // The pending transform goes into the total placement before it is cleared below; the other
    // way round the move would be lost from the record.
    mat__trans_add(&c->placement, &c->pending);
    c->applied = 1;
    memset(&c->pending, 0, sizeof c->pending);
    return 0;
}

// Makes dst an independent copy with its own contours. The source's queued moves are applied
// first, so src changes too and dst can start with nothing pending. The two must be different
// records, because dst is emptied before src is read, and dst must be zeroed or set up beforehand.
// The distance list is not copied.
int plcm_cand_copy(cand *dst, cand *src)
{
    PLCM_CHECK_CAND(src, MAT_PLCM_ERR_CHECK);
    TOV_TRY(plcm_cand_reset(dst));
    TOV_CHECK(src->pins.num > 0, "src->pins.num > 0", MAT_PLCM_ERR_MEM);
    TOV_TRY(plcm_cand_apply(src));
    const int n = src->pins.num;
    if (list_reserve<shape>(&dst->pins, n) != 0 ||
        list_reserve<plcm_pad>(&dst->pads, std::max(1, src->pads.num)) != 0) {
        tov__log_assert("dst->pins.n_alloc >= src->pins.num", __FILE__, __LINE__);
        return MAT_PLCM_ERR_GROW;
    }
    dst->pin_types = (int *)TOV_CALLOC(n, sizeof(int));
    TOV_CHECK(dst->pin_types != nullptr, "cand->pin_types != ((void *)0)", MAT_PLCM_ERR_MEM);
    dst->box = src->box;
    TOV_TRY(shape_dup(&src->body, &dst->body));
    for (int i = 0; i < n; i++) {
        TOV_TRY(shape_dup(&src->pins.items[i], &dst->pins.items[i]));
        dst->pins.num = i + 1;
    }
    if (src->pads.num > 0)
        memcpy(dst->pads.items, src->pads.items, sizeof(plcm_pad) * (size_t)src->pads.num);
    dst->pads.num = src->pads.num;
    memcpy(dst->pin_types, src->pin_types, sizeof(int) * (size_t)n);
    dst->c[0] = src->c[0];
    dst->c[1] = src->c[1];
    dst->placement = src->placement;
    dst->misplacement = src->misplacement;
    return 0;
}

// Shifts first and turns second. The two steps are queued as separate transforms, and a move
// without a turn or mirror ends after the first.
int plcm_cand_move(cand *c, int dx, int dy, double angle, int mirror)
{
    if (dx != 0 || dy != 0) {
        trans t;
        memset(&t, 0, sizeof t);
        t.off_x = dx;
        t.off_y = dy;
        TOV_TRY(plcm_cand_add_transform(c, &t));
    }
    if (fabs(angle) < 1e-6 && mirror == 0)
        return 0;
    trans t;
    memset(&t, 0, sizeof t);
    // Origin and offset are both the first pin's centre as it stands after the shift above, since
    // plcm_cand_add_transform has already moved c[0].
    t.org_x = t.off_x = c->c[0].x;
    t.org_y = t.off_y = c->c[0].y;
    t.mirror = mirror != 0;
    mat__trans_set_angle2(&t, angle, 0);
    return TOV_TRACED(plcm_cand_add_transform(c, &t));
}

/* ---- pin weights and the fit test -------------------------------------- */

int plcm_pin_weights(plcm_data *data)
{
    cand *c = &data->base_cand;
    for (double &w : data->pins_w)
        w = 0;
    const int k = c->pins.num;
    if (k < 3 || k > 5)
        return 0;
    point ctr[PLCM_NUM_WEIGHTS];
    for (int i = 0; i < k; i++)
        ctr[i] = shape_centre(&c->pins.items[i]);
    double m[PLCM_NUM_WEIGHTS], least = 0;
    for (int i = 0; i < k; i++) {
        int a = 0, b = 0;
        for (int j = 0; j < k; j++) {
            // Each pin also counts itself, so a and b are at least 1.
            if (std::llabs((long long)ctr[i].x - ctr[j].x) < 101600)
                a++;
            if (std::llabs((long long)ctr[i].y - ctr[j].y) < 101600)
                b++;
        }
        m[i] = (double)(2 * k - a - b + 1) / k - 1;
        least = i == 0 ? m[i] : std::min(least, m[i]);
    }
    // A pin lined up with too many others brings the least value to 0, as at the corner of an L of
    // three pins: (6 - 2 - 2 + 1) / 3 - 1 = 0. Dividing by it is impossible, so all weights stay
    // 0.
    if (!(least > 0))
        return 0;
    for (int i = 0; i < k; i++) {
        data->pins_w[i] = m[i] / least;
        TOV_ASSERT(data->pins_w[i] > 0, MAT_PLCM_ERR_CHECK);
    }
    return 0;
}

static int cand_pads_fill(cand *c)
{
    if (list_reserve<plcm_pad>(&c->pads, std::max(1, c->pins.num)) != 0) {
        tov__log_assert("cand->pads.n_alloc >= cand->pins.num", __FILE__, __LINE__);
        return MAT_PLCM_ERR_GROW;
    }
    // Pad -1 marks a pin without a pad. It remains for pins that plcm_fit_pins skips, misses or
    // never reaches.
    for (int i = 0; i < c->pins.num; i++)
        c->pads.items[i] = {1.2, -1};
    c->pads.num = c->pins.num;
    return 0;
}

// Looks up a pad for the pins in turn and adds up the misplacement. *ok must be 1 on entry, or the
// loop does not run. *processed is the index of the pin that stopped the run, or the pin count if
// none did; plcm_fit_test relies on this to see that the second pin failed.
int plcm_fit_pins(plcm_data *data, cand *c, int *ok, int *processed)
{
    TOV_TRY(plcm_cand_apply(c));
    TOV_TRY(cand_pads_fill(c));
    double s = 0;
    int missing = 0, i = 0;
    const int n = c->pins.num;
    for (; i < n && *ok; i++) {
        if (data->skip_type4 && (c->pin_types[i] & 4))
            continue;
        const shape *pin = &c->pins.items[i];
        int pad = -1, found = 0;
        double t = 0;
        TOV_TRY(plcm_lookup(data, pin, i, c->pin_types[i], 1, nullptr, &pad, &found, &t));
        s += t;
        if (!found) {
            // If pins may be missing, one without a pad is charged the squared diagonal of its
            // box: 30 by 40 adds 2500. The first pin gets this leniency only when pins3or5 is set.
            if (data->max_pins_out > 0 && (i > 0 || data->pins3or5)) {
                limits b = shape_box(pin);
                double w = (double)box_w(&b), h = (double)box_h(&b);
                missing++;
                s += w * w + h * h;
                continue;
            }
            *ok = 0;
            break;
        }
        // Two pins may not share a pad. Earlier pins without one hold -1 and so never match.
        bool taken = false;
        for (int j = 0; j < i && !taken; j++)
            taken = c->pads.items[j].pad == pad;
        if (taken) {
            *ok = 0;
            if (data->max_pins_out <= 0)
                break;
        }
        c->pads.items[i] = {t < 10 ? 1.0 : 1.2, pad};
        // A doubly used pad counts as a missing pin where these are allowed, and ok goes back to 1
        // so that the loop carries on to the remaining pins.
        if (data->max_pins_out > 0 && !*ok) {
            missing++;
            *ok = 1;
        }
    }
    *processed = i;
    c->misplacement = sqrt(s);
    if (missing > data->max_pins_out)
        *ok = 0;
    return 0;
}

static point pad_centre(const plcm_data *data, int pad) { return shape_centre(&data->wspc.shapes[pad]); }

static int64_t half_away(int64_t a, int64_t b)
{
    double v = ((double)a + (double)b) / 2.0;
    return (int64_t)mat_round(v);
}

// Runs up to three checks and a position rule, and reports the verdict in *ok_p; a nonzero return
// is an error, not a misfit. The candidate may be left shifted by check 3. The first pad is kept
// in data->pad1shape and reused by later calls while it is not negative.
int plcm_fit_test(plcm_data *data, cand *c, int *ok_p, int *processed_p)
{
    PLCM_CHECK_INIT(data, MAT_PLCM_ERR_CHECK);
    PLCM_CHECK_CAND(c, MAT_PLCM_ERR_CHECK);
    const int margin0 = data->margin;
    int ok = 1, processed = 0, second = -1;
    /* Check 1: the first pin, and the pad the second pin should find. */
    if (data->pad1shape < 0) {
        TOV_TRY(plcm_cand_apply(c));
        int pad = -1, found = 0;
        TOV_TRY(plcm_lookup(data, &c->pins.items[0], 0, c->pin_types[0], 1, nullptr, &pad, &found,
                            nullptr));
        if (!found)
            ok = 0;
        else
            data->pad1shape = pad;
    }
    if (ok) {
        TOV_CHECK(data->pad1shape >= 0 && data->pad1shape < data->wspc.num,
                  "((pad1id) >= 0 && (pad1id) < ((&data->wspc)->num))", MAT_PLCM_ERR_CHECK);
        if (c->pins.num >= 2 &&
            (data->any_shape || plcm_compatible(data, c->pins.items[0].type, c->pins.items[1].type))) {
            TOV_TRY(plcm_cand_apply(c));
            const shape *pad1 = &data->wspc.shapes[data->pad1shape];
            limits pbox = shape_box(pad1);
            limits b1 = shape_box(&c->pins.items[1]);
            shape base = *pad1;
            // If pin 2 exceeds pad 1 in either direction, the probe becomes a rectangle of about
            // the pin's size, centred on the pad's box. A 100 by 60 pad and a 140 by 40 pin give
            // gw = 20 and gh = -10, hence 140 by 40.
            if (box_w(&b1) > box_w(&pbox) || box_h(&b1) > box_h(&pbox)) {
                int64_t gw = (box_w(&b1) - box_w(&pbox)) / 2, gh = (box_h(&b1) - box_h(&pbox)) / 2;
                base.type = MAT_SHAPE_RECT;
                base.s.rect.pll.x = (int)std::clamp<int64_t>(pbox.x_min - gw, -INT_MAX, INT_MAX);
                base.s.rect.pll.y = (int)std::clamp<int64_t>(pbox.y_min - gh, -INT_MAX, INT_MAX);
                base.s.rect.w = (int)std::clamp<int64_t>(box_w(&pbox) + 2 * gw, 0, INT_MAX);
                base.s.rect.h = (int)std::clamp<int64_t>(box_h(&pbox) + 2 * gh, 0, INT_MAX);
            }
            trans shift;
            memset(&shift, 0, sizeof shift);
            // The probe is pad 1 moved by the offset from pin 1 to pin 2, so it lies where the
            // second pad is expected even if the candidate sits slightly off.
            shift.off_x = (int)std::clamp<int64_t>((int64_t)c->c[1].x - c->c[0].x, -INT_MAX, INT_MAX);
            shift.off_y = (int)std::clamp<int64_t>((int64_t)c->c[1].y - c->c[0].y, -INT_MAX, INT_MAX);
            shape pred;
            TOV_TRY(shape_moved_copy(&base, &shift, &pred));
            const unsigned char saved = data->any_shape;
            data->any_shape = 1;
            int found = 0;
            int st = plcm_lookup(data, &pred, 1, 0, 0, nullptr, &second, &found, nullptr);
            // Shape types are ignored for the probe alone; the flag is restored before the status
            // is examined, so an error cannot leave it switched on.
            data->any_shape = saved;
            if (pred.type == MAT_SHAPE_CONT)
                shape_release(&pred);
            if (st != 0)
                return TOV_TRACED(st);
            ok = found;
        }
    }
    /* Check 2: every pin's pad. */
    bool ran2 = false;
    // When missing pins are allowed, a failure in check 1 is not final, and ok is set again
    // because plcm_fit_pins needs it.
    if (ok || data->max_pins_out > 0) {
        ok = 1;
        TOV_TRY(plcm_fit_pins(data, c, &ok, &processed));
        ran2 = true;
    }
    /* Check 3: the candidate centred between the first two pads. */
    if (ran2 && !ok && processed == 1 && c->pins.num > 1 && second >= 0) {
        // Reached when the second pin failed although its pad was predicted. The shift brings the
        // midpoint of the pins onto that of the pads: pads at 0 and 110 with pins at 5 and 95 give
        // 55 - 50 = 5.
        point p1 = pad_centre(data, data->pad1shape), p2 = pad_centre(data, second);
        int64_t dx = half_away(p1.x, p2.x) - half_away(c->c[0].x, c->c[1].x);
        int64_t dy = half_away(p1.y, p2.y) - half_away(c->c[0].y, c->c[1].y);
        TOV_TRY(plcm_cand_move(c, (int)std::clamp<int64_t>(dx, -INT_MAX, INT_MAX),
                               (int)std::clamp<int64_t>(dy, -INT_MAX, INT_MAX), 0, 0));
        ok = 1;
        TOV_TRY(plcm_fit_pins(data, c, &ok, &processed));
    }
    /* Position rule. */
    if (!(c->pins.num == data->wspc.num || !ok || data->max_pins_out != 0)) {
        TOV_TRY(plcm_cand_apply(c));
        const limits *b = &c->box;
        bool near = (int64_t)data->x >= (int64_t)b->x_min - margin0 &&
                    (int64_t)data->x <= (int64_t)b->x_max + margin0 &&
                    (int64_t)data->y >= (int64_t)b->y_min - margin0 &&
                    (int64_t)data->y <= (int64_t)b->y_max + margin0;
        if (!near)
            ok = c->pins.num > 10;
    }
    *ok_p = ok;
    if (processed_p != nullptr)
        *processed_p = processed;
    return 0;
}

/* ---- exports: life cycle, workspace, tags, used pads -------------------- */

static void wspc_free(plcm_wspc *w)
{
    TOV_FREE_SOME(w->shapes_id);
    TOV_FREE_SOME(w->pad_types);
    if (w->index != 0)
        tov__2d_delete(w->index);
    w->shapes_id = nullptr;
    w->pad_types = nullptr;
    w->index = 0;
    // The shapes belong to the host, so the pointer is dropped and not freed.
    w->shapes = nullptr;
    w->num = 0;
}

void plcm_resp_clear(plcm_data *data)
{
    TOV_FREE_SOME(data->resp.r.items);
    data->resp.r.items = nullptr;
    data->resp.r.num = 0;
    data->resp.r.n_alloc = 0;
    data->resp.good = 0;
    data->resp.min_dist = INT_MAX;
}

int mat__plcm_ctor(void)
{
    plcm_data *data = &g_plcm;
    if (data->init)
        mat__plcm_dtor();
    // Zeroing clears the candidates' magic numbers, so the resets below find nothing to release.
    memset(data, 0, sizeof *data);
    data->init = 1;
    data->wspc.magic = PLCM_WSPC_MAGIC;
    data->pad1shape = -1;
    plcm_cand_reset(&data->base_cand);
    plcm_cand_reset(&data->test_cand);
    plcm_cand_reset(&data->resp_cand);
    data->resp.min_dist = INT_MAX;
    int st = tov__sort_ind_list_construct(&data->sbset, 1000, 1000);
    // A failed list skips the remaining ones. As init is already set, mat__plcm_dtor can still
    // clean up, and it tests each list's magic before destroying it.
    if (st == 0)
        st = tov__sort_ind_list_construct(&data->ref_set, 10, 10);
    if (st == 0)
        st = tov__sort_ind_list_construct(&data->pad_set, 10, 10);
    return TOV_TRACED(st);
}

int mat__plcm_dtor(void)
{
    plcm_data *data = &g_plcm;
    PLCM_CHECK_INIT(data, MAT_PLCM_ERR_CHECK);
    wspc_free(&data->wspc);
    plcm_cand_release(&data->base_cand);
    plcm_cand_release(&data->test_cand);
    plcm_cand_release(&data->resp_cand);
    if (data->sbset.magic != 0)
        tov__sort_ind_list_destruct(&data->sbset);
    if (data->ref_set.magic != 0)
        tov__sort_ind_list_destruct(&data->ref_set);
    if (data->pad_set.magic != 0)
        tov__sort_ind_list_destruct(&data->pad_set);
    plcm_resp_clear(data);
    data->init = 0;
    return 0;
}

// Keeps the host's shapes by pointer, so the array must outlive the workspace, whereas pad_types
// is copied and may be null for "no restriction".
int mat__plcm_set_workspace(shape *shapes, int num_shps, int *pad_types)
{
    plcm_data *data = &g_plcm;
    PLCM_CHECK_INIT(data, MAT_PLCM_ERR_CHECK);
    TOV_CHECK_PTR(shapes, MAT_PLCM_ERR_CHECK);
    plcm_wspc *wspc = &data->wspc;
    PLCM_CHECK_WSPC(wspc, MAT_PLCM_ERR_CHECK);
    TOV_ASSERT(num_shps > 0, MAT_PLCM_ERR_MEM);
    /* A second workspace replaces the first. */
    wspc_free(wspc);
    // The lists hold pad numbers of the old workspace, which would point at the wrong pads in the
    // new one.
    TOV_TRY(tov__sort_ind_list_clear(&data->sbset));
    TOV_TRY(tov__sort_ind_list_clear(&data->ref_set));
    TOV_TRY(tov__sort_ind_list_clear(&data->pad_set));
    wspc->shapes = shapes;
    wspc->num = num_shps;
    wspc->shapes_id = (int *)TOV_CALLOC(num_shps, sizeof(int));
    if (wspc->shapes_id == nullptr) {
        wspc_free(wspc);
        TOV_CHECK(false, "wspc->shapes_id != ((void *)0)", MAT_PLCM_ERR_MEM);
    }
    wspc->pad_types = (int *)TOV_CALLOC(num_shps, sizeof(int));
    if (wspc->pad_types == nullptr) {
        wspc_free(wspc);
        TOV_CHECK(false, "wspc->pad_types != ((void *)0)", MAT_PLCM_ERR_MEM);
    }
    if (TOV_PTR_OK(pad_types))
        memcpy(wspc->pad_types, pad_types, sizeof(int) * (size_t)num_shps);
    const int quanta[4] = {num_shps, num_shps, num_shps, num_shps};
    int st = tov__2d_create(nullptr, 0, quanta, &wspc->index);
    for (int j = 0; st == 0 && j < num_shps; j++) {
        limits b = shape_box(&shapes[j]);
        // A shape with an empty box is left out of the index, so queries never return it, but it
        // keeps its number.
        if (b.x_min == INT_MAX)
            continue;
        // Pads are filed under their array position, which lets a lookup use the query's results
        // directly as indices.
        st = tov__2d_update(wspc->index, plcm_coarse_lo(b.x_min), plcm_coarse_lo(b.y_min),
                            plcm_coarse_hi(b.x_max), plcm_coarse_hi(b.y_max), j);
    }
    if (st == 0)
        st = tov__2d_sort(wspc->index, 1);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        wspc_free(wspc);
        return st;
    }
    return 0;
}

// Tags the pads under the given shapes with id + 1, so that 0 can mean untagged. A pad reached by
// two ids becomes -1: after id 4 it holds 5, and id 7 then turns it into -1, where it stays. The
// any_shape flag remains set on return.
int mat__plcm_mark_id(shape *shapes, int num, int id)
{
    plcm_data *data = &g_plcm;
    PLCM_CHECK_INIT(data, MAT_PLCM_ERR_CHECK);
    TOV_CHECK_PTR(shapes, MAT_PLCM_ERR_CHECK);
    PLCM_CHECK_WSPC(&data->wspc, MAT_PLCM_ERR_CHECK);
    TOV_CHECK(data->sbset.num == 0, "data->sbset.num == 0", MAT_PLCM_ERR_CHECK);
    data->any_shape = 1;
    if (num == 1) {
        limits b = shape_box(&shapes[0]);
        TOV_TRY(plcm_query(data, &b, &data->pad_set));
        // A lone shape with several pads in the cells around it is ambiguous, so nothing is
        // tagged.
        if (data->pad_set.num > 1)
            return 0;
    }
    // With more than two shapes the first is passed over, matching plcm_cand_load, where it is the
    // body.
    for (int k = num > 2 ? 1 : 0; k < num; k++) {
        int pad = -1, found = 0;
        TOV_TRY(plcm_lookup(data, &shapes[k], k, 0, 0, nullptr, &pad, &found, nullptr));
        if (!found)
            continue;
        int *t = &data->wspc.shapes_id[pad];
        if (*t == 0)
            *t = id + 1;
        else if (*t > 0 && *t != id + 1)
            *t = -1;
    }
    return 0;
}

int mat__plcm_mark_used(shape *candidate, int num_shps, int *pin_types, trans *tr)
{
    plcm_data *data = &g_plcm;
    PLCM_CHECK_INIT(data, MAT_PLCM_ERR_CHECK);
    TOV_CHECK_PTR(candidate, MAT_PLCM_ERR_CHECK);
    TOV_ASSERT(num_shps >= 2, MAT_PLCM_ERR_CHECK);
    cand *c = &data->test_cand;
    PLCM_CHECK_CAND(c, MAT_PLCM_ERR_CHECK);
    // The test candidate must be empty here and is still loaded on return, so it has to be reset
    // between two calls.
    TOV_CHECK(c->pins.num == 0, "cand->pins.num == 0", MAT_PLCM_ERR_CHECK);
    TOV_TRY(plcm_cand_load(c, candidate, num_shps, pin_types));
    TOV_TRY(plcm_cand_add_transform(c, tr));
    TOV_TRY(plcm_cand_apply(c));
    for (int i = 0; i < c->pins.num; i++) {
        int pad = -1, found = 0;
        TOV_TRY(plcm_lookup(data, &c->pins.items[i], i, c->pin_types[i], 1, nullptr, &pad, &found,
                            nullptr));
        if (!found)
            continue;
        int *t = &data->wspc.shapes_id[pad];
        // A shared pad survives its first use: -1 becomes 0, and the next use removes it. Removal
        // affects the index alone, so the numbers of the other pads do not shift.
        if (*t < 0)
            (*t)++;
        else
            TOV_TRY(tov__2d_remove(data->wspc.index, pad));
    }
    return 0;
}
