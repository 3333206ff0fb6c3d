/*
 * Refusals of panel placement: the entry's argument checks in order with
 * their records, outlines without area, coordinates beyond 2^30 either way,
 * borders with zones, panels too small for a copy, and step-and-repeat
 * lists that name missing blocks or nest too deep.
 */
#include <gtest/gtest.h>

#include "mat/mat_test_log.h"
#include "place_test_util.h"

using namespace place_test;

namespace {

// Calls mat__place and its helpers with input they must refuse, or that sits just inside a limit,
// and checks the status, the outputs and the log together. Call holds one complete set of valid
// arguments whose outputs start with marker values; a test spoils one argument, calls run() and
// then expect_cleared(), or release() when a layout came back. The log is cleared before a case
// whose records are counted, because the counts are exact. The last test leaves mat__place aside
// and hands hand-made lists to the counting and expanding functions.
const int MM = 400000;

// One set of arguments for mat__place, valid until a test changes it. p points into pts, so a test
// can move points in place, but a copied Call would still refer to the points of its source.
struct Call {
    std::vector<point> pts;
    poly p;
    border b = {};
    place_constraints c = {};
    // Markers that differ from every cleared value, so an output that was never written shows up.
    // They must not be dereferenced.
    pack *blocks = (pack *)(uintptr_t)0x55;
    sr *list = (sr *)(uintptr_t)0x55;
    int num_pack = 77, num_sr = 77;
    double util = 7.0;

    explicit Call(const std::vector<Pt> &outline) : pts(to_points(outline))
    {
        p = {pts.data(), (int)pts.size()};
        b.border = {{0, 0}, 200 * MM, 150 * MM};
        c.angle = -1;
        c.poly_dist_x = c.poly_dist_y = 2 * MM;
        c.border_dist = 5 * MM;
    }
    int run() { return mat__place(&p, &b, &c, &blocks, &num_pack, &list, &num_sr, &util); }
    /* The out-pointers as set at entry (the utilisation is cleared by the
     * last of the entry's checks). */
    void expect_cleared(bool util_cleared = true) const
    {
        EXPECT_EQ(blocks, nullptr);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(num_pack, 0);
        EXPECT_EQ(num_sr, 0);
        EXPECT_EQ(util, util_cleared ? 0.0 : 7.0);
    }
    // Only valid after run(), since the counts start at 77 and would lead the loop through the
    // marker pointers. The list of each block is freed before the array that holds it. Resetting
    // the counts makes a second call do nothing.
    void release()
    {
        for (int i = 0; i < num_pack; i++)
            tov__mem_free(blocks[i].sr, 1, __FILE__, __LINE__);
        if (num_pack > 0)
            tov__mem_free(blocks, 1, __FILE__, __LINE__);
        if (num_sr > 0)
            tov__mem_free(list, 1, __FILE__, __LINE__);
        blocks = nullptr;
        list = nullptr;
        num_pack = num_sr = 0;
    }
};

std::vector<Pt> board() { return rect_outline(0, 0, 30 * MM, 20 * MM); }

TEST(PlaceErrors, EntryChecksInOrder)
{
    log_clear();
    Call k(board());
    pack *blocks = nullptr;
    sr *list = nullptr;
    int n1 = 0, n2 = 0;
    double util = 0;
    struct Case {
        int status;
        const char *text;
    };
    // One argument is null in each call, in parameter order, so the records collected below also
    // show the order of the checks.
    EXPECT_EQ(mat__place(nullptr, &k.b, &k.c, &blocks, &n1, &list, &n2, &util), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(mat__place(&k.p, nullptr, &k.c, &blocks, &n1, &list, &n2, &util), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(mat__place(&k.p, &k.b, nullptr, &blocks, &n1, &list, &n2, &util), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(mat__place(&k.p, &k.b, &k.c, nullptr, &n1, &list, &n2, &util), MAT_PLACE_ERR_ARG);
    // The output gets a marker and the next argument is null: finding it cleared proves that each
    // output is reset before the following argument is checked. The same is done for n1 and list.
    blocks = (pack *)(uintptr_t)0x55;
    EXPECT_EQ(mat__place(&k.p, &k.b, &k.c, &blocks, nullptr, &list, &n2, &util), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(blocks, nullptr);
    n1 = 5;
    EXPECT_EQ(mat__place(&k.p, &k.b, &k.c, &blocks, &n1, nullptr, &n2, &util), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(n1, 0);
    list = (sr *)(uintptr_t)0x55;
    EXPECT_EQ(mat__place(&k.p, &k.b, &k.c, &blocks, &n1, &list, nullptr, &util), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(mat__place(&k.p, &k.b, &k.c, &blocks, &n1, &list, &n2, nullptr), MAT_PLACE_ERR_ARG);
    std::vector<std::string> want = {"((unsigned int)(poly) > 1000)",       "((unsigned int)(border) > 1000)",
                                     "((unsigned int)(cont) > 1000)",       "((unsigned int)(pack_p) > 1000)",
                                     "((unsigned int)(num_pack_p) > 1000)", "((unsigned int)(sr_p) > 1000)",
                                     "((unsigned int)(num_sr_p) > 1000)",   "((unsigned int)(util_p) > 1000)"};
    // Comparing the whole list also rules out extra records, such as a second check failing in the
    // same call.
    EXPECT_EQ(log_recorder::checks(), want);

    // Each row breaks one argument and names the record it must cause. The distances sit exactly
    // on their exclusive limits, 0x7fffffff / 2 = 1073741823 and its negative. One point fails the
    // count check, while two points pass it and fail later for want of area. util_cleared tells
    // whether the failing check comes after the utilisation is reset.
    struct Bad {
        void (*spoil)(Call &);
        const char *text;
        bool util_cleared;
    } bad[] = {
        {[](Call &c) { c.p.num_p = 1; }, "poly->num_p >=2", false},
        {[](Call &c) { c.c.border_dist = 0x7fffffff / 2; },
         "cont->border_dist < 0x7fffffff/2 && cont->border_dist > (-0x7fffffff/2)", false},
        {[](Call &c) { c.c.poly_dist_x = -0x7fffffff / 2; },
         "cont->poly_dist_x > (-0x7fffffff/2) && cont->poly_dist_x < 0x7fffffff/2", false},
        {[](Call &c) { c.c.poly_dist_y = 0x7fffffff / 2; },
         "cont->poly_dist_y > (-0x7fffffff/2) && cont->poly_dist_y < 0x7fffffff/2", false},
        {[](Call &c) { c.b.border.h = 1; }, PLACE_RECT_TEXT("&border->border"), false},
        {[](Call &c) { c.b.border.pll.x = -0x7fffffff / 2; }, PLACE_RECT_TEXT("&border->border"), false},
        {[](Call &c) { c.p.num_p = 2; }, "area >1", true},
        {[](Call &c) { c.pts[2] = {0, 20 * MM}; c.pts[1] = {0, 10 * MM}; c.pts[3] = {0, 5}; }, "area >1", true},
        {[](Call &c) { c.c.angle = 7; }, "angle>=-1&&angle<=3", true},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text);
        log_clear();
        // A fresh set for each row, so that one spoiled argument cannot hide the check of the
        // next.
        Call k(board());
        b.spoil(k);
        EXPECT_EQ(k.run(), MAT_PLACE_ERR_ARG);
        k.expect_cleared(b.util_cleared);
        EXPECT_EQ(log_internal_count(b.text), 1);
    }
}

TEST(PlaceErrors, CoordinatesWithin2To30BothWays)
{
    for (int sign = -1; sign <= 1; sign += 2) {
        log_clear();
        /* A board with a corner just beyond 2^30 - 1, and one near it
         * (whose grown envelope stays within the packers' range). */
        ll beyond = sign > 0 ? 1073741823LL - 15 * MM : -1073741823LL - 15 * MM;
        Call k(rect_outline(beyond, 0, 30 * MM, 20 * MM));
        EXPECT_EQ(k.run(), MAT_PLACE_ERR_ARG);
        k.expect_cleared();
        // This refusal is silent: the status is the only sign of it. The cleared utilisation shows
        // that the entry checks had passed.
        EXPECT_EQ(log_recorder::checks().size(), 0u);
        // Both boards end 10 * MM inside the limit, which leaves room for growing by half the
        // spacing of 2 * MM.
        ll within = sign > 0 ? 1073741823LL - 40 * MM : -1073741823LL + 10 * MM;
        Call ok(rect_outline(within, 0, 30 * MM, 20 * MM));
        EXPECT_EQ(ok.run(), 0);
        EXPECT_GT(ok.num_sr, 0);
        ok.release();
    }
}

TEST(PlaceErrors, ZonesAreRefusedWithARecord)
{
    int live = live_blocks();
    // A row sets either message or check, and the other stays null. The two L rows at angle -1
    // differ only in the y spacing: equal spacings give the message, a larger y spacing gives the
    // check record.
    struct Zone {
        std::vector<Pt> outline;
        int angle, dist_y;
        const char *message;
        const char *check;
    } zones[] = {
        {rect_outline(0, 0, 30 * MM, 20 * MM), -1, 2 * MM, "Place rectangle into border currently not implemented ", nullptr},
        {circle_outline(0, 0, 15 * MM), -1, 2 * MM, "Place circle into border currently not implemented ", nullptr},
        {l_outline(0, 0, 30 * MM, 20 * MM, 15 * MM, 10 * MM, 0), -1, 2 * MM,
         "Place l-shape into border currently not implemented ", nullptr},
        {l_outline(0, 0, 30 * MM, 20 * MM, 15 * MM, 10 * MM, 0), -1, 3 * MM, nullptr, "border->zones == ((void *)0)"},
        {rect_outline(0, 0, 30 * MM, 20 * MM), 2, 2 * MM, "Place rect touching border currently not implemented ", nullptr},
        {l_outline(0, 0, 30 * MM, 20 * MM, 15 * MM, 10 * MM, 0), 1, 2 * MM,
         "Place l touching border currently not implemented ", nullptr},
    };
    // Only the address matters, as a zones pointer that is not null.
    int zone_data = 0;
    for (const Zone &z : zones) {
        SCOPED_TRACE(z.angle);
        log_clear();
        Call k(z.outline);
        k.b.zones = &zone_data;
        k.c.angle = z.angle;
        k.c.poly_dist_y = z.dist_y;
        EXPECT_EQ(k.run(), MAT_PLACE_ERR_ARG);
        k.expect_cleared();
        if (z.message != nullptr) {
            ASSERT_EQ(log_recorder::count_text(z.message), 1);
            for (const auto &r : log_records()) {
                if (r.text.find(z.message) != std::string::npos) {
                    EXPECT_EQ(r.level, 5);
                }
            }
        } else {
            EXPECT_EQ(log_internal_count(z.check), 1);
        }
    }
    // No row calls release(), so an equal count means that a refusal leaves nothing allocated.
    EXPECT_EQ(live_blocks(), live);
}

TEST(PlaceErrors, NothingFitsAndEdgeCasesOfTheFlags)
{
    log_clear();
    Call small(board());
    // Inside the border distance of 5 * MM the panel offers 15 * MM by 30 * MM, too narrow for the
    // board's shorter side of 20 * MM. That is a success without copies, not an error.
    small.b.border = {{0, 0}, 25 * MM, 40 * MM};
    EXPECT_EQ(small.run(), 0);
    small.expect_cleared();

    /* A border distance that leaves no working area. */
    Call none(board());
    // Two distances of 80 * MM exceed the height of 150 * MM even after half the spacing is given
    // back, and this is an error, unlike a panel that is merely too small.
    none.c.border_dist = 80 * MM;
    EXPECT_EQ(none.run(), MAT_PLACE_ERR_ARG);
    none.expect_cleared();

    /* lay = stand = 0 is both set. */
    Call both(board()), zero(board());
    both.c.lay = both.c.stand = 1;
    ASSERT_EQ(both.run(), 0);
    ASSERT_EQ(zero.run(), 0);
    ASSERT_EQ(both.num_sr, zero.num_sr);
    // Compared byte for byte, so the order and every field of the entries must agree, not just the
    // number of copies.
    EXPECT_EQ(memcmp(both.list, zero.list, sizeof(sr) * both.num_sr), 0);
    EXPECT_EQ(both.util, zero.util);
    both.release();
    zero.release();

    /* Fixed gaps centre the block in the working area. */
    Call centred(board());
    centred.c.fixed_gaps = 1;
    ASSERT_EQ(centred.run(), 0);
    limits lim;
    ASSERT_EQ(mat_place_copies_limits(&centred.p, centred.list, centred.num_sr, centred.blocks, centred.num_pack, &lim), 0);
    // Half the spacing is MM, so the working area runs from 4 * MM to 196 * MM and the box of the
    // copies is grown by MM on each side. An odd free width leaves a difference of one unit.
    ll wa0 = 5 * MM - MM, wa1 = 200 * MM - 5 * MM + MM, left = lim.x_min - MM - wa0, right = wa1 - (lim.x_max + MM);
    EXPECT_LE(llabs(left - right), 1);
    centred.release();
}

TEST(PlaceErrors, MissingBlocksAndDeepNesting)
{
    log_clear();
    sr inner[1];
    mat_place_sr_set(0, &inner[0], 0, 0, 2, 1, 10, 0);
    pack blocks[1] = {{inner, 1}};
    // Names block 3 while only block 0 exists.
    sr outer = {3, 0, 0, 2, 2, 100, 100, 0};
    int n = -1;
    EXPECT_EQ(mat_place_count_copies_top(&outer, 1, blocks, 1, &n), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(log_internal_count("( sr[i].sr_num >= 0 && sr[i].sr_num < num_pack &&((unsigned int)(pack) > 1000))"), 1);
    trans *tr = nullptr;
    int ntr = -1;
    point origin = {0, 0};
    log_clear();
    // The same bad index gives a different status here than in the count above, and the outputs
    // are still reset.
    EXPECT_EQ(mat_place_sr_trans(&outer, blocks, 1, &origin, 0, &tr, &ntr), MAT_PLACE_ERR_PACK);
    EXPECT_EQ(tr, nullptr);
    EXPECT_EQ(ntr, 0);

    /* A valid nesting: 2 x 2 steps of a block of 2 copies. */
    outer.sr_num = 0;
    // The outer steps give 2 * 2 = 4 places and the block holds 2 * 1 copies, hence 8.
    ASSERT_EQ(mat_place_count_copies_top(&outer, 1, blocks, 1, &n), 0);
    EXPECT_EQ(n, 8);
    ASSERT_EQ(mat_place_sr_trans(&outer, blocks, 1, &origin, 1, &tr, &ntr), 0);
    ASSERT_EQ(ntr, 8);
    std::vector<Copy> copies;
    ASSERT_TRUE(expand(&outer, 1, blocks, 1, {0, 0}, 1, copies));
    // Matched index by index, so the module must list its copies in the same order as the test's
    // own expansion.
    for (int i = 0; i < ntr; i++) {
        EXPECT_EQ(tr[i].off_x, copies[i].ox);
        EXPECT_EQ(tr[i].off_y, copies[i].oy);
        EXPECT_EQ(tr[i].angle, copies[i].rot);
    }
    tov__mem_free(tr, 1, __FILE__, __LINE__);

    /* A block naming itself: counting stops after three nested levels,
     * expansion after two. */
    log_clear();
    sr self = {0, 0, 0, 1, 1, 0, 0, 0};
    pack loop[1] = {{&self, 1}};
    EXPECT_EQ(mat_place_count_copies_top(&self, 1, loop, 1, &n), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(log_internal_count("RECURSION_LEVEL_N_SHAPES <= 3"), 1);
    // tr and ntr were last set by the successful expansion, so the null below shows that the
    // refused call reset tr.
    EXPECT_EQ(mat_place_sr_trans(&self, loop, 1, &origin, 0, &tr, &ntr), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(tr, nullptr);
}

} // namespace
