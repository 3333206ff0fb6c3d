/*
 * Placement check: lifecycle and statuses, a SOIC-8 among the pads of a
 * generated board (turned, mirrored, off its place, exact, marked used),
 * scores, the fit test's pin weights and shared pads, and the wire check.
 * Pin positions are checked with the test's own transform code.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <vector>

#include "bench/board_layer.h"
#include "mat/mat_test_log.h"
#include "mat/plan/mat_plcm.h"
#include "mat/plan/mat_plcm_int.h"
#include "tov/tov_mem.h"

namespace {

// Board units per millimetre: the 0.3 mm miss used further down is 0.3 * 400000 = 120000 units.
const int MM = 400000;

// Reference transform in a fixed order: subtract the origin, turn, mirror, add the offset. One
// quarter turn sends (x, y) to (y, -x), so (1, 0) becomes (0, -1). An angle of -1 skips the loop
// and leaves the point unturned, so callers need an angle of 0 or more.
point own_map(point p, const trans &t)
{
    // Widened to 64 bits before subtracting, since the difference of two int coordinates may not
    // fit in an int.
    int64_t x = (int64_t)p.x - t.org_x, y = (int64_t)p.y - t.org_y;
    for (int k = 0; k < t.angle; k++) {
        int64_t nx = y, ny = -x;
        x = nx;
        y = ny;
    }
    // Mirroring has to follow the turn. For one quarter turn this order gives (-y, -x), while
    // mirroring first would give (y, x).
    if (t.mirror)
        x = -x;
    return {(int)(x + t.off_x), (int)(y + t.off_y)};
}

// Takes the centre but stores the lower left corner. Half of an odd size is cut down here and
// again in centre(), so the centre comes back exactly.
shape rect_at(int cx, int cy, int w, int h)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_RECT;
    s.s.rect.pll = {cx - w / 2, cy - h / 2};
    s.s.rect.w = w;
    s.s.rect.h = h;
    return s;
}

shape circle_at(int cx, int cy, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle.pc = {cx, cy};
    s.s.circle.r = r;
    return s;
}

shape square_at(int cx, int cy, int r)
{
    // r is half the side: a SQUARE with r 150000 fills the same box as a RECT of 300000 by 300000.
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SQUARE;
    s.s.square.pc = {cx, cy};
    s.s.square.r = r;
    return s;
}

/* SOIC-8 centred on its origin: body, then pins 1-4 along the bottom row
 * left to right and 5-8 along the top row right to left. */
std::vector<shape> soic8()
{
    // Element 0 is the body, so a pin's index equals its pin number. The layout maps onto itself
    // under a half turn: pin 1 at (-762000, -1080000) lands on pin 5 at (762000, 1080000), which
    // is why full fits come in pairs in the tests.
    std::vector<shape> s;
    s.push_back(rect_at(0, 0, 5 * MM, 4 * MM));
    // 508000 units are 1.27 mm between neighbouring pins, and 1080000 are 2.7 mm from the centre
    // line to a row.
    const int pitch = 508000, row = 1080000;
    for (int i = 0; i < 4; i++)
        s.push_back(rect_at(-3 * pitch / 2 + i * pitch, -row, 240000, 600000));
    for (int i = 0; i < 4; i++)
        s.push_back(rect_at(3 * pitch / 2 - i * pitch, row, 240000, 600000));
    return s;
}

point centre(const shape &s)
{
    // The default branch reads the shape as a SQUARE, so a further shape type built by a helper
    // needs its own case here.
    switch (s.type) {
    case MAT_SHAPE_RECT:
        return {s.s.rect.pll.x + s.s.rect.w / 2, s.s.rect.pll.y + s.s.rect.h / 2};
    case MAT_SHAPE_CIRCLE:
        return s.s.circle.pc;
    default:
        return s.s.square.pc;
    }
}

/* Pads under the footprint's pins placed by t, a little larger than the
 * pins (width and height exchanged by odd quarter turns). */
std::vector<shape> pads_for(const std::vector<shape> &fp, const trans &t, int grow)
{
    std::vector<shape> pads;
    // Starts at 1 because the body gets no pad. The pins are read as rectangles without looking at
    // their type, so this works for RECT pins such as those of soic8().
    for (size_t i = 1; i < fp.size(); i++) {
        point c = own_map(centre(fp[i]), t);
        // grow is added to the whole width and height, so half of it falls on each side: 40000
        // leaves a pin 20000 units of play either way.
        int w = fp[i].s.rect.w + grow, h = fp[i].s.rect.h + grow;
        if (t.angle % 2)
            std::swap(w, h);
        pads.push_back(rect_at(c.x, c.y, w, h));
    }
    return pads;
}

/* The round and axis-parallel rectangular pads of a generated layer. */
std::vector<shape> board_pads(int n, long long *side)
{
    // The side length goes out through *side so that a caller can place its own pads beyond the
    // generated ones. Rectangles with a rotation are passed over, because rect_at() can only
    // express axis-parallel ones.
    const board::layer &L = board::cached_layer(n);
    *side = L.side;
    std::vector<shape> pads;
    for (const board::feature &f : L.f) {
        if (f.k == board::PAD_ROUND)
            pads.push_back(circle_at((int)f.x, (int)f.y, (int)(f.d / 2)));
        else if (f.k == board::PAD_RECT && f.rot == 0)
            pads.push_back(rect_at((int)f.x, (int)f.y, (int)f.w, (int)f.h));
    }
    return pads;
}

plcm_hints no_hints()
{
    // Zero serves for the other hints, but id needs -1: pad tags are stored as id plus one, so an
    // id of 0 would name a part, while -1 corresponds to tag 0.
    plcm_hints h;
    memset(&h, 0, sizeof h);
    h.id = -1;
    return h;
}

// Ties the module's shared state to a scope. A failing ASSERT returns from the test early, and the
// destructor still takes the state down, so the next test can construct it afresh.
struct State {
    State() { EXPECT_EQ(mat__plcm_ctor(), 0); }
    ~State() { mat__plcm_dtor(); }
};

// The caller owns the items array that a check hands out. Zeroing the struct afterwards lets the
// same resp go into the next check and makes a second call harmless.
void free_resp(resp *r)
{
    if (r->r.items != nullptr)
        tov__mem_free(r->r.items, 1, __FILE__, __LINE__);
    memset(r, 0, sizeof *r);
}

TEST(PlcmCheck, LifecycleAndStatuses)
{
    // Emptied first so that the assertion counts of 1 below refer to this test's calls alone.
    log_clear();
    std::vector<shape> fp = soic8();
    plcm_hints hints = no_hints();
    resp r;
    memset(&r, 0, sizeof r);
    trans t;
    memset(&t, 0, sizeof t);
    mat__plcm_dtor(); /* whatever an earlier test left */
    // Before the constructor has run, both checking and setting a workspace are refused with a
    // status.
    EXPECT_EQ(mat__plcm_check(fp.data(), 9, nullptr, 0, 0, 0, 0, &hints, &r), MAT_PLCM_ERR_CHECK);
    EXPECT_EQ(mat__plcm_set_workspace(fp.data(), 1, nullptr), MAT_PLCM_ERR_CHECK);
    ASSERT_EQ(mat__plcm_ctor(), 0);
    EXPECT_EQ(mat__plcm_set_workspace(fp.data(), 0, nullptr), MAT_PLCM_ERR_MEM);
    EXPECT_EQ(log_internal_count("num_shps > 0"), 1);
    // t is still all zero, so the pads lie exactly under the untransformed pins.
    std::vector<shape> pads = pads_for(fp, t, 40000);
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr), 0);
    /* One shape: *resp untouched. */
    r.good = 77;
    EXPECT_EQ(mat__plcm_check(fp.data(), 1, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    EXPECT_EQ(r.good, 77);
    memset(&r, 0, sizeof r);
    EXPECT_EQ(mat__plcm_check(fp.data(), 9, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    ASSERT_GT(r.r.num, 0);
    // A check has already run on this workspace, and tagging is now refused. PadTags therefore
    // does its tagging before its first check.
    EXPECT_EQ(mat__plcm_mark_id(fp.data(), 9, 3), MAT_PLCM_ERR_CHECK);
    EXPECT_EQ(log_internal_count("data->sbset.num == 0"), 1);
    // One more than the allocated entries and a negative count are range errors, whereas a null
    // response has a status of its own.
    EXPECT_EQ(mat__plcm_resp_print(&r, r.r.n_alloc + 1), MAT_PLCM_ERR_INDEX);
    EXPECT_EQ(mat__plcm_resp_print(&r, -1), MAT_PLCM_ERR_INDEX);
    EXPECT_EQ(mat__plcm_resp_print(nullptr, 1), MAT_PLCM_ERR_CHECK);
    // The first call uses up the pads under the placement, so repeating it with the same placement
    // is refused. Both calls read the placement out of r, which is why r is freed only afterwards.
    // A body without pins is refused too.
    EXPECT_EQ(mat__plcm_mark_used(fp.data(), 9, nullptr, &r.r.items[0].trans), 0);
    EXPECT_EQ(mat__plcm_mark_used(fp.data(), 9, nullptr, &r.r.items[0].trans), MAT_PLCM_ERR_CHECK);
    EXPECT_EQ(mat__plcm_mark_used(fp.data(), 1, nullptr, &t), MAT_PLCM_ERR_CHECK);
    free_resp(&r);
    EXPECT_EQ(mat__plcm_dtor(), 0);
    EXPECT_EQ(mat__plcm_dtor(), MAT_PLCM_ERR_CHECK);
}

TEST(PlcmCheck, SecondWorkspaceIsTheOneChecked)
{
    State st;
    std::vector<shape> fp = soic8();
    trans t;
    memset(&t, 0, sizeof t);
    std::vector<shape> first = pads_for(fp, t, 40000);
    // Only the offset changes between the two pad sets, so the same footprint fits either of them,
    // 50 mm apart.
    t.off_x = 50 * MM;
    std::vector<shape> second = pads_for(fp, t, 40000);
    ASSERT_EQ(mat__plcm_set_workspace(first.data(), (int)first.size(), nullptr), 0);
    ASSERT_EQ(mat__plcm_set_workspace(second.data(), (int)second.size(), nullptr), 0);
    plcm_hints hints = no_hints();
    resp r;
    memset(&r, 0, sizeof r);
    // The expected position is where the first set lay. A response here would mean that the second
    // call had added to the workspace instead of replacing it.
    ASSERT_EQ(mat__plcm_check(fp.data(), 9, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    EXPECT_EQ(r.r.num, 0);
    free_resp(&r);
    ASSERT_EQ(mat__plcm_check(fp.data(), 9, nullptr, 50 * MM, 0, 0, 0, &hints, &r), 0);
    ASSERT_GT(r.r.num, 0);
    EXPECT_EQ(r.r.items[0].qual, 10000);
    free_resp(&r);
}

// angle counts quarter turns, as trans does; mirror is 0 or 1.
struct SoicCase {
    int angle, mirror;
};

class SoicOnBoard : public ::testing::TestWithParam<SoicCase> {};

TEST_P(SoicOnBoard, FoundOffItsPlaceExactAndMarked)
{
    State st;
    long long side = 0;
    std::vector<shape> pads = board_pads(3200, &side);
    std::vector<shape> fp = soic8();
    trans truth;
    memset(&truth, 0, sizeof truth);
    truth.angle = GetParam().angle;
    truth.mirror = GetParam().mirror;
    // The part's own pads go 20 mm past the side length, at half height, to keep them apart from
    // the generated pads.
    truth.off_x = (int)side + 20 * MM;
    truth.off_y = (int)(side / 2);
    // Pads from this index on belong to the part. They are known to be rectangles, which the
    // search for hit pads below relies on.
    const size_t first_own = pads.size();
    for (const shape &p : pads_for(fp, truth, 40000))
        pads.push_back(p);
    // Guards the point of the test: the part has to be picked out among at least 2000 foreign
    // pads.
    ASSERT_GE(first_own, 2000u);
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr), 0);
    plcm_hints hints = no_hints();
    // The check takes degrees while trans holds quarter turns, so 3 becomes 270.
    const double angle = 90.0 * truth.angle;

    /* 0.3 mm off. */
    resp r;
    memset(&r, 0, sizeof r);
    // A miss of 120000 units is well beyond the 20000 units of play around a pin, so the expected
    // position itself does not fit and the check has to move the part.
    ASSERT_EQ(mat__plcm_check(fp.data(), 9, nullptr, truth.off_x + 120000, truth.off_y, angle,
                              truth.mirror, &hints, &r),
              0);
    ASSERT_GT(r.r.num, 0);
    // Responses come sorted from best to worst; reading items[0] as the best depends on it.
    for (int i = 1; i < r.r.num; i++)
        EXPECT_GE(r.r.items[i - 1].qual, r.r.items[i].qual);
    const plcm_response &best = r.r.items[0];
    EXPECT_EQ(best.pins_outside, 0);
    // The wire check reports -1 for an angle that is no quarter turn, and own_map() would silently
    // leave such a placement unturned.
    ASSERT_GE(best.trans.angle, 0);
    // Collects the pads that contain a pin centre. Eight distinct entries for eight pins mean that
    // no two pins share a pad, which the distances alone would not state.
    std::set<size_t> hit;
    for (int i = 1; i <= 8; i++) {
        // Comparing pin by pin also rules out the half turn, which covers the same pads but with
        // pin 1 on pin 5's pad.
        point got = own_map(centre(fp[i]), best.trans), want = own_map(centre(fp[i]), truth);
        EXPECT_LE(std::llabs((int64_t)got.x - want.x), 10) << i;
        EXPECT_LE(std::llabs((int64_t)got.y - want.y), 10) << i;
        for (size_t j = first_own; j < pads.size(); j++) {
            const mat_rect &pr = pads[j].s.rect;
            if (got.x > pr.pll.x && got.x < pr.pll.x + pr.w && got.y > pr.pll.y && got.y < pr.pll.y + pr.h)
                hit.insert(j);
        }
    }
    EXPECT_EQ(hit.size(), 8u);
    free_resp(&r);

    /* Exact: perfect, and the half turn fits too. */
    ASSERT_EQ(mat__plcm_check(fp.data(), 9, nullptr, truth.off_x, truth.off_y, angle, truth.mirror,
                              &hints, &r),
              0);
    // The second response is the half turn. It loses 9 points per quarter turn from the expected
    // angle, hence 10000 - 18 = 9982, and it still counts as good.
    ASSERT_GE(r.r.num, 2);
    EXPECT_EQ(r.r.items[0].qual, 10000);
    EXPECT_EQ(mat__plcm_quality2score(r.r.items[0].qual), 100);
    EXPECT_EQ(r.r.items[1].qual, 9982);
    EXPECT_EQ(r.good, 2);
    EXPECT_EQ(mat__plcm_resp_print(&r, 2), 0);

    /* Marked used: no full fit any more. */
    ASSERT_EQ(mat__plcm_mark_used(fp.data(), 9, nullptr, &r.r.items[0].trans), 0);
    free_resp(&r);
    ASSERT_EQ(mat__plcm_check(fp.data(), 9, nullptr, truth.off_x, truth.off_y, angle, truth.mirror,
                              &hints, &r),
              0);
    // Partial fits may still be reported, or none at all; what must not appear is a response with
    // every pin on a pad.
    for (int i = 0; i < r.r.num; i++)
        EXPECT_GT(r.r.items[i].pins_outside, 0);
    free_resp(&r);
}

INSTANTIATE_TEST_SUITE_P(Turns, SoicOnBoard,
                         ::testing::Values(SoicCase{0, 0}, SoicCase{1, 1}, SoicCase{3, 1}, SoicCase{2, 0}));

TEST(PlcmCheck, QualityToScore)
{
    // The expected score is 100 * (1 - (ln(10001 - q) / ln(2147493647))^2), rounded. For 10000 the
    // logarithm is 0 and the score 100; for 9000 the ratio is about 0.3215 and the score 90; for 0
    // it is about 0.4286 and the score 82. The lowest quality makes the ratio practically 1 and
    // the score 0.
    for (int q : {10000, 9000, 0, -2147483647}) {
        // Computed in long double because 10001 - q exceeds the int range for the lowest quality.
        long double v = logl(10001.0L - q) / logl(2147493647.0L);
        long double s = (1 - v * v) * 100;
        EXPECT_EQ(mat__plcm_quality2score(q), (int)lroundl(s)) << q;
    }
    EXPECT_EQ(mat__plcm_quality2score(10000), 100);
    EXPECT_EQ(mat__plcm_quality2score(-2147483647), 0);
}

/* A four-fold symmetric part: four SQUARE pins at the corners of a square;
 * turned 270 degrees from the expected angle it loses 9 points. */
TEST(PlcmCheck, TurnAndSquarePadTerms)
{
    State st;
    std::vector<shape> fp = {rect_at(0, 0, 8 * MM, 8 * MM)};
    const int d = 3 * MM;
    fp.push_back(square_at(-d, -d, 100000));
    fp.push_back(square_at(d, -d, 100000));
    fp.push_back(square_at(d, d, 100000));
    fp.push_back(square_at(-d, d, 100000));
    std::vector<shape> pads;
    // Pads reach 50000 units further than the pins on every side, so each of the four turns is a
    // full fit.
    for (size_t i = 1; i < fp.size(); i++)
        pads.push_back(square_at(centre(fp[i]).x, centre(fp[i]).y, 150000));
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr), 0);
    plcm_hints hints = no_hints();
    resp r;
    memset(&r, 0, sizeof r);
    ASSERT_EQ(mat__plcm_check(fp.data(), 5, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    ASSERT_EQ(r.r.num, 4);
    EXPECT_EQ(r.r.items[0].qual, 10000);
    std::vector<int> quals;
    for (int i = 0; i < 4; i++)
        quals.push_back(r.r.items[i].qual);
    // A quarter turn either way loses 90 / 10 = 9 points and the half turn 180 / 10 = 18. The turn
    // by 270 degrees counts by its shorter way round, as 90.
    EXPECT_EQ(quals, (std::vector<int>{10000, 9991, 9991, 9982}));
    free_resp(&r);

    /* The first-pin distance, measured to the reference's first pin
     * 80,000 units away, counts four fifths over a SQUARE pad: scale =
     * (8 + 8 mm) / 4000 / 10 = 160, so 10000 - 64000 / 160 = 9600; over a
     * RECT pad of the same box 10000 - 80000 / 160 = 9500. */
    std::vector<shape> ref = {fp[0], square_at(-d + 80000, -d, 100000)};
    // These hints stay set for the second check as well, so the pad's type is the one thing that
    // differs between 9600 and 9500.
    hints.ref_pin = 1;
    hints.ref_shapes = ref.data();
    hints.num_ref = 2;
    ASSERT_EQ(mat__plcm_check(fp.data(), 5, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    ASSERT_GT(r.r.num, 0);
    EXPECT_EQ(r.r.items[0].qual, 9600);
    free_resp(&r);
    // The same box as the SQUARE pad it replaces. The workspace must be set again for the change
    // to take effect.
    pads[0] = rect_at(-d, -d, 300000, 300000);
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr), 0);
    ASSERT_EQ(mat__plcm_check(fp.data(), 5, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    ASSERT_GT(r.r.num, 0);
    EXPECT_EQ(r.r.items[0].qual, 9500);
    free_resp(&r);
}

TEST(PlcmCheck, SmallPartScoresLowest)
{
    State st;
    /* Width plus height below 40,000 units: scale 0. */
    std::vector<shape> fp = {rect_at(0, 0, 10000, 10000), circle_at(-3000, 0, 1000),
                             circle_at(3000, 0, 1000)};
    std::vector<shape> pads = {circle_at(-3000, 0, 1200), circle_at(3000, 0, 1200)};
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), 2, nullptr), 0);
    plcm_hints hints = no_hints();
    resp r;
    memset(&r, 0, sizeof r);
    ASSERT_EQ(mat__plcm_check(fp.data(), 3, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    ASSERT_GT(r.r.num, 0);
    EXPECT_EQ(r.r.items[0].qual, -2147483647);
    EXPECT_EQ(mat__plcm_quality2score(r.r.items[0].qual), 0);
    free_resp(&r);
}

TEST(PlcmCheck, PinWeights)
{
    State st;
    struct Case {
        std::vector<point> pins;
        std::vector<double> w;
    };
    // Four corners weigh the same. In the triangle the single top pin weighs as much as the two
    // base pins together. Five pins on one line get no weights at all.
    const std::vector<Case> cases = {
        {{{0, 0}, {400000, 0}, {400000, 400000}, {0, 400000}}, {1, 1, 1, 1}},
        {{{0, 0}, {400000, 0}, {200000, 300000}}, {1, 1, 2}},
        {{{0, 0}, {300000, 0}, {600000, 0}, {900000, 0}, {1200000, 0}}, {0, 0, 0, 0, 0}},
    };
    // Works on the module's internal state directly; computing weights takes a loaded candidate
    // and no workspace.
    plcm_data *data = plcm_state();
    for (const Case &c : cases) {
        std::vector<shape> fp = {rect_at(0, 0, 100, 100)};
        for (const point &p : c.pins)
            fp.push_back(circle_at(p.x, p.y, 1000));
        // The order matters: the candidate is emptied, then loaded, and the weights are derived
        // from what is loaded. The body at index 0 gets no weight, so there are as many weights as
        // points.
        ASSERT_EQ(plcm_cand_reset(&data->base_cand), 0);
        ASSERT_EQ(plcm_cand_load(&data->base_cand, fp.data(), (int)fp.size(), nullptr), 0);
        ASSERT_EQ(plcm_pin_weights(data), 0);
        /* Weights are kept in loaded order (the first pin, then farthest
         * first): compare them sorted.  All 0 means off (each pin counts 1). */
        std::vector<double> got(data->pins_w, data->pins_w + c.pins.size()), want = c.w;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-12) << i;
        // Empties the candidate again so that neither the next case nor the teardown meets this
        // one's pins.
        plcm_cand_reset(&data->base_cand);
    }
}

/* Two pins over one pad: the fit fails, unless one pin may lack a pad. */
TEST(PlcmCheck, SharedPadNeedsMaxPinsOut)
{
    State st;
    // The first two pins are 100000 units apart. The first pad spans y from -150000 to 250000 and
    // so contains both, while the third pin has a pad to itself.
    std::vector<shape> fp = {rect_at(0, 0, 6 * MM, 6 * MM), circle_at(-2 * MM, 0, 50000),
                             circle_at(-2 * MM, 100000, 50000), circle_at(2 * MM, 0, 50000)};
    std::vector<shape> pads = {rect_at(-2 * MM, 50000, 400000, 400000), circle_at(2 * MM, 0, 80000)};
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), 2, nullptr), 0);
    plcm_hints hints = no_hints();
    hints.any_shape = 1;
    hints.one_turn = 1;
    resp r;
    memset(&r, 0, sizeof r);
    ASSERT_EQ(mat__plcm_check(fp.data(), 4, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    EXPECT_EQ(r.r.num, 0);
    free_resp(&r);
    // The one change between the two checks, so the tolerance for a pin without a pad alone
    // decides between no response and some.
    hints.max_pins_out = 1;
    ASSERT_EQ(mat__plcm_check(fp.data(), 4, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    EXPECT_GT(r.r.num, 0);
    free_resp(&r);
}

/* A wire: body and two round pins on one horizontal line, the first right
 * of the second. */
std::vector<shape> wire(int half)
{
    // The pins are 2 * half apart, and the body reaches 100000 units beyond each pin centre.
    return {rect_at(0, 0, 2 * half + 200000, 200000), circle_at(half, 0, 50000), circle_at(-half, 0, 50000)};
}

TEST(PlcmWire, FromReference)
{
    State st;
    std::vector<shape> pads = {circle_at(0, 0, 100000)};
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), 1, nullptr), 0);
    std::vector<shape> fp = wire(200000);
    // Body first, then the two ends of the reference wire. They lie diagonally, at 45 degrees,
    // which no quarter turn can express.
    std::vector<shape> ref = {rect_at(0, 0, 10, 10), circle_at(1000000, 1000000, 50000), circle_at(0, 0, 50000)};
    plcm_hints hints = no_hints();
    hints.ref_wire = 1;
    hints.ref_shapes = ref.data();
    hints.num_ref = 3;
    resp r;
    memset(&r, 0, sizeof r);
    // A value no distance can have, so an untouched output can be told from a written one.
    int pin_dist = -5;
    ASSERT_EQ(mat__plcm_check_wire(fp.data(), 3, nullptr, 0, 0, 0, 0, &hints, 100000, 10000, 900000, &r, &pin_dist), 0);
    ASSERT_EQ(r.r.num, 1);
    EXPECT_EQ(r.r.items[0].qual, 10000);
    // -1 stands for a free angle. The offset is the midpoint of the two ends, (1000000 + 0) / 2 =
    // 500000, and the distance is 1414213 after truncation. That is above the limit of 900000
    // passed in, so it comes from the reference and not from stepping.
    EXPECT_EQ(r.r.items[0].trans.angle, -1);
    EXPECT_EQ(pin_dist, (int)sqrtl(2.0L * 1e12L));
    EXPECT_EQ(r.r.items[0].trans.off_x, 500000);
    EXPECT_EQ(r.min_dist, 0);
    free_resp(&r);

    /* Vertical, r1 above r2: three quarter turns, the vertical distance. */
    ref[1] = circle_at(300000, 900000, 50000);
    ref[2] = circle_at(300000, 100000, 50000);
    ASSERT_EQ(mat__plcm_check_wire(fp.data(), 3, nullptr, 0, 0, 0, 0, &hints, 100000, 10000, 900000, &r, &pin_dist), 0);
    ASSERT_EQ(r.r.num, 1);
    // Three quarter turns take the first pin from (h, 0) over (0, -h) and (-h, 0) to (0, h), so it
    // ends up on top, like r1. The distance is 900000 - 100000 = 800000, although the only pad
    // lies under neither end.
    EXPECT_EQ(r.r.items[0].trans.angle, 3);
    EXPECT_EQ(pin_dist, 800000);
    free_resp(&r);
}

TEST(PlcmWire, StepsUntilGoodEnough)
{
    State st;
    log_clear();
    /* Two pads 0.8 mm apart centre to centre. */
    std::vector<shape> pads = {circle_at(400000, 0, 100000), circle_at(-400000, 0, 100000)};
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), 2, nullptr), 0);
    plcm_hints hints = no_hints();
    resp r;
    memset(&r, 0, sizeof r);
    int pin_dist = -5;
    std::vector<shape> fp = wire(100000);
    // A step of 0 would never get from the start to the limit and is refused, as is a wire with
    // fewer than three shapes. Neither call may write the pin distance.
    EXPECT_EQ(mat__plcm_check_wire(fp.data(), 3, nullptr, 0, 0, 0, 0, &hints, 200000, 0, 900000, &r, &pin_dist),
              MAT_PLCM_ERR_CHECK);
    EXPECT_EQ(mat__plcm_check_wire(fp.data(), 2, nullptr, 0, 0, 0, 0, &hints, 200000, 10, 900000, &r, &pin_dist),
              MAT_PLCM_ERR_CHECK);
    EXPECT_EQ(pin_dist, -5);

    ASSERT_EQ(mat__plcm_check_wire(fp.data(), 3, nullptr, 0, 0, 0, 0, &hints, 200000, 50000, 2000000, &r, &pin_dist), 0);
    ASSERT_GT(r.r.num, 0);
    // The distance between the pads that were found, not the distance at which the stepping
    // stopped.
    EXPECT_EQ(pin_dist, 800000);
    // The check moves the pins of the caller's footprint while it steps, so the final distance can
    // be read back from fp.
    const int d = centre(fp[1]).x - centre(fp[2]).x; /* where the stepping stopped */
    // The quality that is good enough falls with the wire's length, by 10 points per 10160 units.
    // At 800000 units it is 10000 - 787.4, cut to 9212.
    EXPECT_GE(r.r.items[0].qual, (int)(10000 - 10 * (d / 10160.0)));
    EXPECT_LE(d, 800000 + 300000);
    /* One step earlier was not good enough: rerun from there. */
    free_resp(&r);
    std::vector<shape> earlier = wire((d - 50000) / 2);
    int pd2 = -5;
    // Start and limit are equal, so this single distance is tried. No response here proves that
    // the first run stopped at the earliest distance that was good enough.
    ASSERT_EQ(mat__plcm_check_wire(earlier.data(), 3, nullptr, 0, 0, 0, 0, &hints, d - 50000, 50000, d - 50000, &r, &pd2), 0);
    EXPECT_EQ(r.r.num, 0);
    EXPECT_EQ(pd2, -5);
    free_resp(&r);

    /* Nowhere near a pad: nothing, pin distance untouched; a distance near
     * the int limit ends. */
    fp = wire(100000);
    pin_dist = -5;
    ASSERT_EQ(mat__plcm_check_wire(fp.data(), 3, nullptr, 90 * MM, 0, 0, 0, &hints, 200000, 100000, 1000000, &r, &pin_dist), 0);
    EXPECT_EQ(r.r.num, 0);
    EXPECT_EQ(pin_dist, -5);
    fp = wire(100000);
    // From INT_MAX - 5 one step of 4 reaches the limit INT_MAX - 1 exactly. A further step would
    // overflow an int, so the loop has to end without computing it.
    ASSERT_EQ(mat__plcm_check_wire(fp.data(), 3, nullptr, 90 * MM, 0, 0, 0, &hints, INT_MAX - 5, 4, INT_MAX - 1, &r, &pin_dist), 0);
    EXPECT_EQ(r.r.num, 0);
    EXPECT_EQ(pin_dist, -5);
}

TEST(PlcmCheck, PrintedLinesStartWithTheBest)
{
    State st;
    std::vector<shape> fp = soic8();
    trans t;
    memset(&t, 0, sizeof t);
    // Positions are printed in steps of 10160 units, so this offset shows up as 100.
    t.off_x = 10160 * 100;
    std::vector<shape> pads = pads_for(fp, t, 40000);
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr), 0);
    plcm_hints hints = no_hints();
    resp r;
    memset(&r, 0, sizeof r);
    ASSERT_EQ(mat__plcm_check(fp.data(), 9, nullptr, t.off_x, 0, 0, 0, &hints, &r), 0);
    ASSERT_EQ(r.r.num, 2);
    // Cleared after the check, so the records collected below come from printing alone.
    log_clear();
    ASSERT_EQ(mat__plcm_resp_print(&r, 2), 0);
    std::vector<std::string> lines;
    for (const LogRecord &rec : log_records())
        if (rec.level == 0)
            lines.push_back(rec.text);
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 tests for a prefix, which leaves the rest of the line free. The second
    // line is the half turn, shown in degrees, and its score is left open.
    EXPECT_EQ(lines[0].rfind("#  1: p=(  100,    0) a=  0 [   10000/100%] out= 0", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("#  2: p=(  100,    0) a=180 [    9982/", 0), 0u) << lines[1];
    free_resp(&r);
}

/* Far from the expected position only a part of more than ten pins fits
 * (the search box comes from a reference footprint over the pads). */
TEST(PlcmCheck, PositionRule)
{
    // Both rows fit their pads perfectly without being moved, but their bodies are centred about
    // 17 mm and 16 mm from the expected position (0, 0). The pin count is what decides.
    for (int n : {12, 10}) {
        State st;
        const int pitch = 508000, x0 = 10 * MM, span = (n - 1) * pitch;
        std::vector<shape> fp = {rect_at(x0 + span / 2, 0, span + 2 * MM, 2 * MM)};
        std::vector<shape> pads;
        for (int i = 0; i < n; i++) {
            fp.push_back(circle_at(x0 + i * pitch, 0, 120000));
            pads.push_back(circle_at(x0 + i * pitch, 0, 160000));
        }
        // Lies under no pin; it widens the area covered by the pads far to the left.
        pads.push_back(circle_at(-40 * MM, 0, 100000));
        ASSERT_EQ(mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr), 0);
        std::vector<shape> ref = {fp[0], fp[1]};
        plcm_hints hints = no_hints();
        hints.ref_shapes = ref.data();
        hints.num_ref = 2;
        resp r;
        memset(&r, 0, sizeof r);
        ASSERT_EQ(mat__plcm_check(fp.data(), n + 1, nullptr, 0, 0, 0, 0, &hints, &r), 0);
        if (n > 10)
            EXPECT_GT(r.r.num, 0);
        else
            EXPECT_EQ(r.r.num, 0);
        free_resp(&r);
    }
}

TEST(PlcmCheck, PadTags)
{
    State st;
    /* Two two-pin parts side by side; pad 2 is claimed by both. */
    std::vector<shape> pads = {circle_at(0, 0, 100000), circle_at(MM, 0, 100000), circle_at(2 * MM, 0, 100000),
                               circle_at(3 * MM, 0, 100000)};
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), 4, nullptr), 0);
    plcm_data *data = plcm_state();
    std::vector<shape> a = {rect_at(MM / 2, 0, 2 * MM, MM), circle_at(0, 0, 50000), circle_at(MM, 0, 50000),
                            circle_at(2 * MM, 0, 50000)};
    std::vector<shape> b = {circle_at(2 * MM, 0, 50000), circle_at(3 * MM, 0, 50000)};
    // A tag is the part's id plus one: 4 gives 5 and 7 gives 8. The second claim turns pad 2 from
    // 5 into -1, so a negative tag marks a shared pad and no longer names an owner.
    ASSERT_EQ(mat__plcm_mark_id(a.data(), 4, 4), 0);
    ASSERT_EQ(mat__plcm_mark_id(b.data(), 2, 7), 0);
    EXPECT_EQ(data->wspc.shapes_id[0], 5);
    EXPECT_EQ(data->wspc.shapes_id[1], 5);
    EXPECT_EQ(data->wspc.shapes_id[2], -1);
    EXPECT_EQ(data->wspc.shapes_id[3], 8);
    /* A single shape over two pads' cells tags nothing. */
    std::vector<shape> one = {circle_at(MM / 2, 0, MM / 2)};
    ASSERT_EQ(mat__plcm_mark_id(one.data(), 1, 9), 0);
    EXPECT_EQ(data->wspc.shapes_id[0], 5);

    /* Part b (id 7) cannot use part a's pads. */
    plcm_hints hints = no_hints();
    // Id 7 looks for tag 8, but the pads under both pins carry 5. With id 4 further down the tags
    // match and the same footprint fits perfectly.
    hints.id = 7;
    hints.any_shape = 1;
    std::vector<shape> two = {rect_at(MM / 2, 0, 2 * MM, MM), circle_at(0, 0, 50000), circle_at(MM, 0, 50000)};
    resp r;
    memset(&r, 0, sizeof r);
    ASSERT_EQ(mat__plcm_check(two.data(), 3, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    EXPECT_EQ(r.r.num, 0);
    free_resp(&r);
    hints.id = 4;
    ASSERT_EQ(mat__plcm_check(two.data(), 3, nullptr, 0, 0, 0, 0, &hints, &r), 0);
    ASSERT_GT(r.r.num, 0);
    EXPECT_EQ(r.r.items[0].qual, 10000);
    free_resp(&r);
    /* The shared pad gives up one claim when used, and stays. */
    trans t;
    memset(&t, 0, sizeof t);
    // The shift puts the two pins on pads 2 and 3. Using the shared pad takes its tag from -1 to
    // 0.
    t.off_x = 2 * MM;
    std::vector<shape> two_b = {rect_at(MM / 2, 0, 2 * MM, MM), circle_at(0, 0, 50000), circle_at(MM, 0, 50000)};
    ASSERT_EQ(mat__plcm_mark_used(two_b.data(), 3, nullptr, &t), 0);
    EXPECT_EQ(data->wspc.shapes_id[2], 0);
}

/* Fits the two-pin candidate at its own place and optimises it; the
 * placement's offset after the optimisation. */
point optimised_offset(std::vector<shape> &fp, std::vector<int> types, double *mis)
{
    // Drives the internal steps by hand. No hints pass through here, so these fields of the shared
    // state are given fixed values instead of whatever an earlier call left in them.
    plcm_data *data = plcm_state();
    data->num_ref_pins = -1;
    data->max_pins_out = 0;
    data->pad1shape = -1;
    EXPECT_EQ(plcm_cand_reset(&data->base_cand), 0);
    // types has one entry per pin and none for the body: two entries go with three shapes.
    EXPECT_EQ(plcm_cand_load(&data->base_cand, fp.data(), (int)fp.size(), types.data()), 0);
    EXPECT_EQ(plcm_pin_weights(data), 0);
    // The fit and the optimisation work on a copy, and the loaded candidate remains as the base.
    // The offset is read after the result has been applied and before the reset.
    EXPECT_EQ(plcm_cand_copy(&data->resp_cand, &data->base_cand), 0);
    int ok = 0, processed = 0;
    EXPECT_EQ(plcm_fit_test(data, &data->resp_cand, &ok, &processed), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(plcm_optimise(data, &data->resp_cand), 0);
    EXPECT_EQ(plcm_cand_apply(&data->resp_cand), 0);
    point off = {data->resp_cand.placement.off_x, data->resp_cand.placement.off_y};
    *mis = data->resp_cand.misplacement;
    // Both candidates are emptied because a test may call this function twice on the same state.
    plcm_cand_reset(&data->resp_cand);
    plcm_cand_reset(&data->base_cand);
    return off;
}

/* Pins of type bit 2 pull the candidate onto their pads in one full step. */
TEST(PlcmOptimise, AnchorPinsGiveOneUndampedStep)
{
    State st;
    // The pads are off by 30001 and -10000 units. Pins have 50000 units of play, so the unmoved
    // part fits, and after a full step of 30001 the second pin is 40001 off and still inside.
    std::vector<shape> pads = {rect_at(30001, 0, 200000, 200000), rect_at(MM - 10000, 0, 200000, 200000)};
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), 2, nullptr), 0);
    std::vector<shape> fp = {rect_at(MM / 2, 0, 2 * MM, MM), rect_at(0, 0, 100000, 100000), rect_at(MM, 0, 100000, 100000)};
    double mis = -1;
    point off = optimised_offset(fp, {2, 0}, &mis);
    // The exact odd value shows that the second pin has no say and that the step is not damped.
    EXPECT_EQ(off.x, 30001);
    EXPECT_EQ(off.y, 0);
    off = optimised_offset(fp, {0, 0}, &mis);
    EXPECT_NE(off.x, 30001);
    // Without an anchor both pins pull, and the result settles near the mean, (30001 - 10000) / 2,
    // or about 10000.
    EXPECT_LT(std::abs(off.x - 10000), 3000);
}

/* The step towards the weighted pads would push the second pin off its
 * tight pad: it is taken back. */
TEST(PlcmOptimise, StepRaisingMisplacementIsUndone)
{
    State st;
    // The first pad spans x from -450000 to 50000, so its pin just touches the right edge and is
    // drawn left. The second pad is exactly as large as its pin, so any shift uncovers that pin.
    std::vector<shape> pads = {rect_at(-200000, 0, 500000, 100000), rect_at(MM, 0, 100000, 100000)};
    ASSERT_EQ(mat__plcm_set_workspace(pads.data(), 2, nullptr), 0);
    std::vector<shape> fp = {rect_at(MM / 2, 0, 2 * MM, MM), rect_at(0, 0, 100000, 100000), rect_at(MM, 0, 100000, 100000)};
    double mis = -1;
    point off = optimised_offset(fp, {0, 0}, &mis);
    EXPECT_EQ(off.x, 0);
    EXPECT_EQ(off.y, 0);
    EXPECT_EQ(mis, 0);
}

/* Three pins on each side of a square, pads of the pins' size, the part
 * 30,007 units off (touching): the damped shift stops a unit or two short
 * and the perimeter correction closes the gap, unless more than one pin
 * lies inside the square. */
TEST(PlcmOptimise, PerimeterCorrection)
{
    for (bool interior : {false, true}) {
        State st;
        std::vector<shape> fp = {rect_at(0, 0, 6 * MM, 6 * MM)};
        // The pins stand 2 mm from the centre, on the sides of a square of 4 mm, three to a side
        // and twelve in all.
        for (int i = -1; i <= 1; i++) {
            fp.push_back(rect_at(i * MM, -2 * MM, 100000, 100000));
            fp.push_back(rect_at(2 * MM, i * MM, 100000, 100000));
            fp.push_back(rect_at(-i * MM, 2 * MM, 100000, 100000));
            fp.push_back(rect_at(-2 * MM, -i * MM, 100000, 100000));
        }
        if (interior) {
            // Two pins within the square, one more than the correction tolerates.
            fp.push_back(rect_at(0, MM / 2, 100000, 100000));
            fp.push_back(rect_at(0, -MM / 2, 100000, 100000));
        }
        // The pads are the pins themselves without the body, so offset 0 is the one exact
        // placement.
        std::vector<shape> pads(fp.begin() + 1, fp.end());
        pads.push_back(circle_at(-40 * MM, 0, 100000));
        ASSERT_EQ(mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr), 0);
        plcm_hints hints = no_hints();
        resp r;
        memset(&r, 0, sizeof r);
        ASSERT_EQ(mat__plcm_check(fp.data(), (int)fp.size(), nullptr, 30007, 0, 0, 0, &hints, &r), 0);
        ASSERT_GT(r.r.num, 0);
        const trans &t = r.r.items[0].trans;
        EXPECT_EQ(t.angle, 0);
        // The nonzero offset with inner pins shows what the damped shift reaches alone; without
        // them the correction has to bring it to exactly 0.
        if (interior)
            EXPECT_NE(t.off_x, 0);
        else
            EXPECT_EQ(t.off_x, 0);
        EXPECT_LT(std::abs(t.off_x), 5);
        free_resp(&r);
    }
}

} // namespace
