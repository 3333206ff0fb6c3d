/*
 * Families of repeated shape groups: a generated layer whose answer the
 * generator knows, the scenarios of filing and matching, statuses, progress
 * with stop, and the life cycle of tables and results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mat/mat_test_log.h"
#include "mat/plan/sort_test_util.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

namespace {

/* ---- generated layer ---------------------------------------------------- */

struct Copy {
    // The shift from the reference group to this copy, before any jitter of its shapes.
    int ox, oy;
    std::vector<int> keys;  /* in the order of the reference shapes */
};

// What generate() hands to a test: the shuffled input and the answer expected from it. The
// distractors appear only in `filed`, so a family that picks one up no longer agrees with
// `copies`.
struct Layer {
    std::vector<Filed> filed;
    std::vector<shape> ref;  /* ascending x of their positions, the first at (0, 0) */
    std::vector<Copy> copies;
};

// Both bounds are included. The engine is fixed by the standard but the distribution is not, so
// one seed can give different layers with different standard libraries; no test may rely on a
// particular drawn value.
int uni(std::mt19937 &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

/* A reference group of five shapes with attr 7 (its first at the origin),
 * 20 shifted copies with known keys, and 100 distractors: ten partial
 * copies that miss one shape, loose shapes with the first shape's norm, and
 * random shapes anywhere, also among the copies.  `jitter` enlarges each
 * copied CIRCLE and SQUARE by 0 to that many units, so any two sizes of one
 * shape stay within `jitter` of each other (equal norms are shared at filing,
 * and a shared norm must stay equal to the reference's), and moves every
 * copied shape by up to half as much, so the places within a copy stay
 * within `jitter` of each other. */
Layer generate(unsigned seed, int jitter)
{
    std::mt19937 rng(seed);
    // Copies start in the first half of their cell and a group reaches less than a quarter of a
    // cell from its start, so two copies never mix. The reference group sits at the origin,
    // outside the cells used for copies.
    const int cell = 4000000;
    Layer L;
    L.ref.push_back(sh_circle(0, 0, uni(rng, 20000, 80000)));
    // The x ranges of the five positions do not meet (0, then from 100000, 250000, 400000 and
    // 550000), so the shapes are in ascending x whatever is drawn. The line and the arc end at
    // least 10000 to the right of their start, which keeps that end as their position.
    int x1 = uni(rng, 100000, 200000), y1 = uni(rng, -300000, 300000);
    L.ref.push_back(sh_line(x1, y1, x1 + uni(rng, 10000, 400000), uni(rng, -300000, 300000), uni(rng, 5000, 30000),
                            uni(rng, 0, 1)));
    L.ref.push_back(sh_square(uni(rng, 250000, 350000), uni(rng, -300000, 300000), uni(rng, 20000, 80000)));
    int x3 = uni(rng, 400000, 500000), y3 = uni(rng, -300000, 300000);
    point pe3 = {x3 + uni(rng, 10000, 300000), y3 + uni(rng, -300000, 300000)};
    point pc3 = {(x3 + pe3.x) / 2 + uni(rng, -50000, 50000), (y3 + pe3.y) / 2 + uni(rng, -50000, 50000)};
    L.ref.push_back(sh_arc({x3, y3}, pe3, pc3, uni(rng, 0, 1), uni(rng, 5000, 30000), uni(rng, 0, 1)));
    /* nearly vertical: its start is the lower end */
    int x4 = uni(rng, 550000, 650000), y4 = uni(rng, -300000, 0);
    L.ref.push_back(sh_line(x4, y4, x4 + uni(rng, -4, 4), y4 + uni(rng, 10000, 300000), uni(rng, 5000, 30000)));
    // Keys 1 to 5 belong to the reference. Copies get keys from 1000 on, so a test can tell when a
    // reference shape slipped into a group.
    for (int i = 0; i < 5; i++)
        L.filed.push_back({1 + i, 7, L.ref[i]});

    // The 20 full copies use 100 keys and the 10 partial ones 40, so 200 are enough. The shuffle
    // keeps key order unrelated to position order. The largest key is 2393, well below the 100000
    // of the loose shapes.
    std::vector<int> keys;
    for (int k = 0; k < 200; k++)
        keys.push_back(1000 + 7 * k);
    std::shuffle(keys.begin(), keys.end(), rng);
    int next_key = 0;

    // With jitter 5 the integer division gives shifts of -2 to 2, so two places differ by at most
    // 4. The radius only grows, by 0 to 5, so two radii differ by at most 5. Lines and arcs are
    // moved but not resized.
    auto jittered = [&](shape s) {
        if (jitter == 0)
            return s;
        s = sh_shift(s, uni(rng, -jitter / 2, jitter / 2), uni(rng, -jitter / 2, jitter / 2));
        int d = uni(rng, 0, jitter);
        if (s.type == MAT_SHAPE_CIRCLE)
            s.s.circle.r += d;
        else if (s.type == MAT_SHAPE_SQUARE)
            s.s.square.r += d;
        return s;
    };
    for (int c = 0; c < 20; c++) {
        Copy cp;
        cp.ox = (1 + c % 5) * cell + uni(rng, 0, cell / 2);
        cp.oy = (1 + c / 5) * cell + uni(rng, 0, cell / 2);
        for (int i = 0; i < 5; i++) {
            // Keys are noted in the order of the reference shapes, which is the order a group is
            // expected to list them in.
            cp.keys.push_back(keys[next_key++]);
            L.filed.push_back({cp.keys.back(), INT_MAX, jittered(sh_shift(L.ref[i], cp.ox, cp.oy))});
        }
        L.copies.push_back(cp);
    }
    int distractors = 0;
    for (int c = 0; c < 10; c++) {
        int ox = (1 + c % 5) * cell + uni(rng, 0, cell / 2), oy = (6 + c / 5) * cell + uni(rng, 0, cell / 2);
        // Four of the five shapes are filed. Whichever is missing, the rest must not become a
        // group. These copies use rows 6 and 7, clear of the full ones in rows 1 to 4.
        int missing = uni(rng, 0, 4);
        for (int i = 0; i < 5; i++) {
            if (i != missing) {
                L.filed.push_back({keys[next_key++], INT_MAX, sh_shift(L.ref[i], ox, oy)});
                distractors++;
            }
        }
    }
    // The ten partial copies count for 40, so 60 loose shapes follow, twelve of each kind. The
    // count also makes their keys, 100040 to 100099.
    for (; distractors < 100; distractors++) {
        int x = uni(rng, 0, 8 * cell), y = uni(rng, 0, 8 * cell);
        shape s;
        switch (distractors % 5) {
        case 0: s = sh_circle(x, y, L.ref[0].s.circle.r); break;
        case 1: s = sh_circle(x, y, uni(rng, 20000, 80000)); break;
        case 2: s = sh_square(x, y, uni(rng, 20000, 80000)); break;
        case 3: s = sh_line(x, y, x + uni(rng, 10000, 400000), y + uni(rng, -300000, 300000), uni(rng, 5000, 30000)); break;
        default:
            s = sh_arc({x, y}, {x + uni(rng, 10000, 300000), y}, {x + 5000, y + 70000}, uni(rng, 0, 1), 9000);
        }
        L.filed.push_back({100000 + distractors, INT_MAX, s});
    }
    // Filing order is mixed last, so neither the reference nor a copy arrives as a run.
    std::shuffle(L.filed.begin(), L.filed.end(), rng);
    return L;
}

class SortTest : public ::testing::Test {
protected:
    // The log is shared by the tests, so counts of logged checks mean something only if each test
    // starts with it empty.
    void SetUp() override { log_clear(); }
};

TEST_F(SortTest, GeneratedLayerGivesExactlyTheCopies)
{
    for (unsigned seed = 1; seed <= 20; seed++) {
        Layer L = generate(seed, 0);
        // The two numbers after the layer are the norm tolerance and the position tolerance, the
        // last is the mode.
        SortRun r = sort_run(L.filed, 0, 0, 0);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.num, 1) << "seed " << seed;
        const fam &F = r.families[0];
        ASSERT_EQ(F.num_groups, 20) << "seed " << seed;
        EXPECT_EQ(F.alloc_groups, 20);
        ASSERT_EQ(F.num_shapes, 5);
        EXPECT_EQ(F.filled, 1);

        // Groups are expected by ascending x, then y, while the copies were generated cell by
        // cell.
        std::vector<Copy> want = L.copies;
        std::sort(want.begin(), want.end(),
                  [](const Copy &a, const Copy &b) { return a.ox != b.ox ? a.ox < b.ox : a.oy < b.oy; });
        std::set<int> group_numbers;
        for (int g = 0; g < 20; g++) {
            const group &G = F.groups[g];
            EXPECT_EQ(G.x, want[g].ox);
            EXPECT_EQ(G.y, want[g].oy);
            // The only attribute filed is 7, and each group found gets a number of its own above
            // it. The set checks that no number is given twice.
            EXPECT_GT(G.attr, 7);
            group_numbers.insert(G.attr);
            ASSERT_EQ(G.num_keys, 5);
            EXPECT_EQ(G.alloc_keys, 5);
            for (int i = 0; i < 5; i++) {
                EXPECT_EQ(G.keys[i], want[g].keys[i]) << "seed " << seed << " group " << g;
                EXPECT_GE(G.keys[i], 1000) << "a reference shape in a group";
                // Family shapes are stored relative to the group's position, so one list serves
                // all groups: shifted by G.x and G.y it must give that copy.
                shape placed = sh_shift(F.shapes[i].shape, G.x, G.y);
                EXPECT_TRUE(sh_equal(placed, sh_shift(L.ref[i], G.x, G.y)))
                    << sh_text(placed) << " vs " << sh_text(sh_shift(L.ref[i], G.x, G.y));
            }
        }
        EXPECT_EQ(group_numbers.size(), 20u);
        // Keys and attribute of the family's shapes are taken from its first group, the one with
        // the lowest x, and not from the reference.
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(F.shapes[i].key, want[0].keys[i]);
            EXPECT_EQ(F.shapes[i].attr, F.groups[0].attr);
            EXPECT_EQ(F.shapes[i].polarity, 0);
        }
        // F points into the result, so it must not be used after this call.
        sort_release(r);
        EXPECT_EQ(r.families, nullptr);
        EXPECT_EQ(r.num, 0);
    }
}

TEST_F(SortTest, GeneratedLayerWithinTolerances)
{
    for (unsigned seed = 21; seed <= 30; seed++) {
        Layer L = generate(seed, 5);
        SortRun r = sort_run(L.filed, 5, 5, 0);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.num, 1);
        const fam &F = r.families[0];
        ASSERT_EQ(F.num_groups, 20) << "seed " << seed;
        // Only the keys are compared, as sets: the jitter moves the first shape of a copy, so a
        // group's x and y can differ from ox and oy, and with them the order of the groups.
        std::set<std::vector<int>> got, want;
        for (int g = 0; g < 20; g++)
            got.insert(std::vector<int>(F.groups[g].keys, F.groups[g].keys + F.groups[g].num_keys));
        for (const Copy &c : L.copies)
            want.insert(c.keys);
        EXPECT_EQ(got, want);
        sort_release(r);
    }
    /* Past the tolerances nothing matches. */
    Layer L = generate(31, 40);
    SortRun r = sort_run(L.filed, 0, 0, 0);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.num, 1);
    EXPECT_LT(r.families[0].num_groups, 20);
    sort_release(r);
}

/* ---- scenarios ---------------------------------------------------------- */

TEST_F(SortTest, LowerAttributeTakesACopyFirst)
{
    // Both attributes describe the same circle and square, and keys 10 and 11 are the only free
    // copy. It can be given out once, so the order of the attributes decides who gets it.
    std::vector<Filed> in = {
        {1, 5, sh_circle(0, 0, 100)},          {2, 5, sh_square(1000, 0, 50)},
        {3, 3, sh_circle(0, 90000, 100)},      {4, 3, sh_square(1000, 90000, 50)},
        {10, INT_MAX, sh_circle(50000, 7, 100)}, {11, INT_MAX, sh_square(51000, 7, 50)},
    };
    SortRun r = sort_run(in, 0, 0, 0);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.num, 2);
    /* family 0 is attribute 3, family 1 attribute 5, which finds nothing */
    ASSERT_EQ(r.families[0].num_groups, 1);
    EXPECT_EQ(r.families[0].groups[0].x, 50000);
    EXPECT_EQ(r.families[0].groups[0].y, 7);
    // The highest filed attribute is 5, so the first new group is number 6, although it belongs to
    // attribute 3.
    EXPECT_EQ(r.families[0].groups[0].attr, 6);
    // A family without groups keeps its slot and is zero throughout, padding included, as memcmp
    // compares every byte.
    fam zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&r.families[1], &zero, sizeof zero), 0);
    sort_release(r);
}

TEST_F(SortTest, KeyRuleOfMode1)
{
    // The reference has keys 10, 11, 12 and the copy the given ones, in order of x. `copy_keys`
    // must hold at least n entries. The circles are all alike, so only places and keys can decide
    // a match.
    auto layer = [](int n, std::vector<int> copy_keys) {
        std::vector<Filed> in;
        for (int i = 0; i < n; i++) {
            in.push_back({10 + i, 1, sh_circle(i * 1000, 0, 77)});
            in.push_back({copy_keys[i], INT_MAX, sh_circle(500000 + i * 1000, 0, 77)});
        }
        return in;
    };
    // A fixed step means one key difference for the whole group: 15, 16, 17 against 10, 11, 12 is
    // 5 each time, while 15, 17, 16 gives 5, 6, 4. For two shapes 5, 6 keeps the step of -5 and
    // passes, but 15, 14 gives 5 and 3 and fails.
    struct Case {
        int n;
        std::vector<int> keys;
        int mode;
        int groups;
    } cases[] = {
        {3, {5, 6, 7}, 1, 0},    /* keys run below the reference: none */
        {2, {5, 6}, 1, 1},       /* a two-shape group may run below */
        {3, {15, 16, 17}, 1, 1}, /* keys above by a fixed step */
        {3, {15, 17, 16}, 1, 0},
        {3, {5, 6, 7}, 0, 1},    /* mode 0 has no key rule */
        {2, {15, 14}, 1, 0},
    };
    for (const Case &c : cases) {
        SortRun r = sort_run(layer(c.n, c.keys), 0, 0, c.mode);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.num, 1);
        EXPECT_EQ(r.families[0].num_groups, c.groups) << c.n << " keys " << c.keys[0] << " mode " << c.mode;
        sort_release(r);
    }
}

TEST_F(SortTest, TableWithoutAttributeOrShapes)
{
    std::vector<Filed> in = {{1, INT_MAX, sh_circle(0, 0, 10)}, {2, INT_MAX, sh_circle(100, 0, 10)}};
    // Two layers: one with shapes but no attribute to look for, and one with no shapes at all.
    // Both are a success with no result, and freeing that empty result must succeed as well.
    for (const auto &layer : {in, std::vector<Filed>{}}) {
        fam *families = (fam *)&in; /* must be overwritten */
        // Starts at -1 so that the 0 checked below must come from the call.
        int num = -1;
        int sortd = 0;
        ASSERT_EQ(mat__sort_init(&sortd), 0);
        for (const Filed &f : layer) {
            sort_shape s{f.key, f.attr, f.s, 0};
            ASSERT_EQ(mat__sort_shape(sortd, 0, &s), 0);
        }
        EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, &num, 0), 0);
        EXPECT_EQ(families, nullptr);
        EXPECT_EQ(num, 0);
        EXPECT_EQ(mat__sort_res_free(&families, &num), 0);
        EXPECT_EQ(mat__sort_free(sortd), 0);
    }
}

TEST_F(SortTest, LineEndsInEitherOrder)
{
    struct Case {
        shape line;
        bool same;
    } cases[] = {
        {sh_line(0, 0, 50000, 20000, 300), true},  /* apart in x */
        {sh_line(0, 0, 6, -90000, 300), true},     /* apart by more than 5 in x */
        {sh_line(0, 0, 4, 90000, 300), true},      /* within 5 in x, apart in y */
        {sh_line(0, 0, -3, -90000, 300, 1), true}, /* square cap */
    };
    // The line's start is its place in the group, and the circle shows which end was taken. If the
    // swapped line started at its other end, the distance to the circle would change and the zero
    // tolerance would reject the copy. With ends (0, 0) and (6, -90000) x decides although y
    // points the other way; with 4 between them in x, y decides.
    for (const Case &c : cases) {
        shape swapped = c.line;
        std::swap(swapped.s.line.seg.ps, swapped.s.line.seg.pe);
        std::vector<Filed> in = {
            {1, 1, c.line},
            {2, 1, sh_circle(200000, 0, 500)},
            {3, INT_MAX, sh_shift(swapped, 3000000, 100)},
            {4, INT_MAX, sh_circle(3200000, 100, 500)},
        };
        SortRun r = sort_run(in, 0, 0, 0);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.families[0].num_groups, 1) << sh_text(c.line);
        sort_release(r);
    }
    /* Ends within 5 units on both axes: pe is the start, so the swapped
     * line lies elsewhere and its family shape runs from pe to ps. */
    std::vector<Filed> in = {{1, 1, sh_line(0, 0, 3, 4, 300)}, {2, INT_MAX, sh_line(500000, 0, 500003, 4, 300)}};
    SortRun r = sort_run(in, 0, 0, 0);
    ASSERT_EQ(r.families[0].num_groups, 1);
    // The copy's pe is (500003, 4), and that is the group's position. Seen from there ps lies at
    // (-3, -4).
    EXPECT_EQ(r.families[0].groups[0].x, 500003);
    EXPECT_EQ(r.families[0].groups[0].y, 4);
    EXPECT_TRUE(sh_equal(r.families[0].shapes[0].shape, sh_line(0, 0, -3, -4, 300)))
        << sh_text(r.families[0].shapes[0].shape);
    sort_release(r);
}

TEST_F(SortTest, FullCircleArc)
{
    /* The same circle given from two different start points. */
    std::vector<Filed> in = {
        {1, 1, sh_arc({0, 1000}, {0, 1000}, {0, 0}, 1, 40)},
        {2, 1, sh_square(5000, 0, 70)},
        {3, INT_MAX, sh_arc({4000, 5000}, {4000, 5000}, {5000, 5000}, 1, 40)},
        {4, INT_MAX, sh_square(10000, 5000, 70)},
    };
    // A full circle has no distinct ends, so its place is taken from the centre and radius. The
    // reference arc counts as starting at (1000, 0), with the square 4000 to the right. The copy
    // has centre (5000, 5000) and radius 1000, so it starts at (6000, 5000), and its square is
    // again 4000 to the right.
    SortRun r = sort_run(in, 0, 0, 0);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.families[0].num_groups, 1);
    const group &G = r.families[0].groups[0];
    EXPECT_EQ(G.x, 6000); /* centre x + radius */
    EXPECT_EQ(G.y, 5000);
    const shape &a = r.families[0].shapes[0].shape;
    ASSERT_EQ(a.type, MAT_SHAPE_ARC);
    EXPECT_EQ(a.s.arc.ps.x, 0);
    EXPECT_EQ(a.s.arc.ps.y, 0);
    EXPECT_EQ(a.s.arc.pe.x, 0);
    EXPECT_EQ(a.s.arc.pe.y, 0);
    // Relative to the start the centre lies one radius to the left; start and end stay equal, so
    // the arc is still a full circle.
    EXPECT_EQ(a.s.arc.pc.x, -1000);
    EXPECT_EQ(a.s.arc.pc.y, 0);
    EXPECT_EQ(MAT_W_GET_R(a.s.arc.w), 40);
    sort_release(r);
}

TEST_F(SortTest, ArcsKeepDirectionWhateverEndComesFirst)
{
    /* the same arc written from either end, clockwise one way and
     * counter-clockwise the other */
    shape fwd = sh_arc({0, 0}, {20000, 0}, {10000, -5000}, 1, 100);
    shape back = sh_arc({20000, 0}, {0, 0}, {10000, -5000}, 0, 100);
    // Same ends and centre as `back` but the other direction, so it is the remaining part of the
    // circle and must not match.
    shape other = sh_arc({20000, 0}, {0, 0}, {10000, -5000}, 1, 100);
    for (auto &c : {std::make_pair(back, 1), std::make_pair(other, 0)}) {
        std::vector<Filed> in = {{1, 1, fwd}, {2, INT_MAX, sh_shift(c.first, 77777, 0)}};
        SortRun r = sort_run(in, 0, 0, 0);
        ASSERT_EQ(r.families[0].num_groups, c.second);
        if (c.second) {
            // The copy was filed from its right end, yet the family shape runs from the left end
            // like `fwd`: swapping the ends has to flip the direction too.
            EXPECT_TRUE(sh_equal(r.families[0].shapes[0].shape, fwd)) << sh_text(r.families[0].shapes[0].shape);
        }
        sort_release(r);
    }
}

TEST_F(SortTest, OtherShapeTypesAreIgnored)
{
    int sortd = 0;
    ASSERT_EQ(mat__sort_init(&sortd), 0);
    shape others[6];
    memset(others, 0, sizeof others);
    int types[6] = {MAT_SHAPE_POINT, MAT_SHAPE_SEG, MAT_SHAPE_CURVE, MAT_SHAPE_RECT, MAT_SHAPE_POLY, MAT_SHAPE_CONT};
    for (int i = 0; i < 6; i++) {
        others[i].type = types[i];
        // Odd entries carry attribute 1, so there would be a group to look for if one of these
        // types were filed. The call still reports 0: an ignored shape is no error.
        sort_shape s{i, i % 2 ? 1 : INT_MAX, others[i], 0};
        EXPECT_EQ(mat__sort_shape(sortd, 0, &s), 0);
    }
    fam *families = nullptr;
    int num = 0;
    EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, &num, 0), 0);
    EXPECT_EQ(families, nullptr); /* nothing was filed */
    EXPECT_EQ(mat__sort_free(sortd), 0);
    EXPECT_TRUE(log_recorder::checks().empty());
}

TEST_F(SortTest, PolarityIsPartOfTheNorm)
{
    // Only the lowest bit counts: 1 and 0xFF match the reference's 1, while 0 and 0xFE do not.
    for (int copy_polarity : {0, 1, 0xFE, 0xFF}) {
        std::vector<Filed> in = {
            {9, 1, sh_circle(0, 0, 300), 1},
            {4, 1, sh_circle(1000, 0, 300), 0},
            {30, INT_MAX, sh_circle(90000, 0, 300), (unsigned char)copy_polarity},
            {20, INT_MAX, sh_circle(91000, 0, 300), 0},
        };
        SortRun r = sort_run(in, 0, 0, 0);
        ASSERT_EQ(r.status, 0);
        bool match = copy_polarity & 1;
        ASSERT_EQ(r.families[0].num_groups, match ? 1 : 0) << copy_polarity;
        if (match) {
            /* polar families list their shapes by key; the group keeps the
             * position order */
            const fam &F = r.families[0];
            // Key 20 lies at 91000 and key 30 at 90000. By key, 20 comes first with a relative x
            // of 1000; by position the group lists 30, then 20. The set polarity is reported as
            // 0xFF even where 1 was filed.
            EXPECT_EQ(F.shapes[0].key, 20);
            EXPECT_EQ(F.shapes[0].polarity, 0);
            EXPECT_EQ(F.shapes[0].shape.s.circle.pc.x, 1000);
            EXPECT_EQ(F.shapes[1].key, 30);
            EXPECT_EQ(F.shapes[1].polarity, 0xFF);
            EXPECT_EQ(F.groups[0].keys[0], 30);
            EXPECT_EQ(F.groups[0].keys[1], 20);
        }
        sort_release(r);
    }
}

TEST_F(SortTest, OneShapeGroupsAndGroupsThatRecurNowhere)
{
    std::vector<Filed> in = {
        {1, 2, sh_square(0, 0, 50)},
        {2, 4, sh_circle(0, 0, 999)},          /* recurs nowhere */
        {3, 9, sh_circle(0, 0, 60)},
    };
    for (int i = 0; i < 7; i++)
        in.push_back({100 + i, INT_MAX, sh_square(1000 * i + 5, -3, 50)});
    in.push_back({200, INT_MAX, sh_circle(3, 3, 60)});
    SortRun r = sort_run(in, 0, 0, 0);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.num, 3);
    ASSERT_EQ(r.families[0].num_groups, 7);
    for (int g = 0; g < 7; g++) {
        EXPECT_EQ(r.families[0].groups[g].num_keys, 1);
        EXPECT_EQ(r.families[0].groups[g].keys[0], 100 + g);
        EXPECT_EQ(r.families[0].groups[g].x, 1000 * g + 5);
        // The highest filed attribute is 9, so the seven groups are numbered 10 to 16.
        EXPECT_EQ(r.families[0].groups[g].attr, 10 + g);
    }
    // The group that recurs nowhere still takes index 1, so attribute 9 stays at index 2: families
    // can be looked up by the rank of their attribute.
    fam zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&r.families[1], &zero, sizeof zero), 0);
    ASSERT_EQ(r.families[2].num_groups, 1);
    EXPECT_EQ(r.families[2].groups[0].keys[0], 200);
    sort_release(r);
}

TEST_F(SortTest, BestPlaceWithinThePositionTolerance)
{
    /* Two candidates for the second shape: the nearer wins, the earlier on
     * ties; beyond the tolerance none qualifies. */
    struct Case {
        // The expected place is (10000, 0). In the first case the offsets are (3, 2) and (1, 1),
        // and the second wins. In the next, 1 + 1 and 2 + 0 are equal sums. An offset of 4 on
        // either axis is beyond a tolerance of 3.
        std::vector<point> candidates;
        int tol;
        int want_key; /* 0: no occurrence */
    } cases[] = {
        {{{10003, 2}, {10001, 1}}, 3, 51},
        {{{10001, 1}, {10002, 0}}, 3, 50},  /* equal scores: the earlier in x */
        {{{9998, 0}, {10002, 0}}, 3, 50},
        {{{10004, 0}, {10000, 4}}, 3, 0},
        {{{10000, 0}, {10000, 0}}, 0, 50},
    };
    for (const Case &c : cases) {
        std::vector<Filed> in = {{1, 1, sh_circle(0, 0, 10)}, {2, 1, sh_circle(10000, 0, 20)},
                                 {3, INT_MAX, sh_circle(0, 0, 10)}};
        // Keys follow the order in the case's list: 50 for the first candidate, 51 for the second.
        for (size_t i = 0; i < c.candidates.size(); i++)
            in.push_back({50 + (int)i, INT_MAX, sh_circle(c.candidates[i].x, c.candidates[i].y, 20)});
        SortRun r = sort_run(in, 0, c.tol, 0);
        ASSERT_EQ(r.status, 0);
        if (c.want_key == 0) {
            EXPECT_EQ(r.families[0].num_groups, 0);
        } else {
            ASSERT_EQ(r.families[0].num_groups, 1);
            EXPECT_EQ(r.families[0].groups[0].keys[1], c.want_key);
        }
        sort_release(r);
    }
}

TEST_F(SortTest, NormTolerance)
{
    for (int d : {0, 3, 5, 6}) {
        // The radius, the line's extent in x and in y and its width are each off by d, so a
        // difference of exactly 5 must pass and 6 must fail. The starts keep their distance of
        // 100, because the position tolerance is 0.
        std::vector<Filed> in = {{1, 1, sh_circle(0, 0, 1000)}, {2, 1, sh_line(100, 0, 5100, 0, 40)},
                                 {3, INT_MAX, sh_circle(70000, 0, 1000 + d)},
                                 {4, INT_MAX, sh_line(70100, 0, 75100 - d, d, 40 - d)}};
        SortRun r = sort_run(in, 5, 0, 0);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.families[0].num_groups, d <= 5 ? 1 : 0) << d;
        sort_release(r);
    }
}

/* ---- statuses ------------------------------------------------------------ */

TEST_F(SortTest, BadArguments)
{
    // Compared with the text the module logs for its failed check, so a change to that condition
    // has to be repeated here.
    const char *handle_check = "((sortd) >= 20000 && (sortd) < 20000 + sort_table_num)";
    sort_shape s{1, 1, sh_circle(0, 0, 1), 0};
    fam *families = nullptr;
    int num = 0;
    int sortd = 0;
    ASSERT_EQ(mat__sort_init(&sortd), 0);
    // 19999 is just below the first valid handle and the last value far above any slot in use.
    // Each of the three calls must log the check once.
    for (int bad : {19999, 0, -1, 20000 + 1000000}) {
        log_clear();
        EXPECT_EQ(mat__sort_shape(bad, 0, &s), MAT_SORT_ERR);
        EXPECT_EQ(mat__sort_process(bad, 0, 0, 0, &families, &num, 0), MAT_SORT_ERR);
        EXPECT_EQ(mat__sort_free(bad), MAT_SORT_ERR);
        EXPECT_EQ(log_internal_count(handle_check), 3);
    }
    log_clear();
    EXPECT_EQ(mat__sort_init(nullptr), MAT_SORT_ERR);
    EXPECT_EQ(mat__sort_init((int *)8), MAT_SORT_ERR);
    EXPECT_EQ(log_internal_count("((unsigned int)(sortd_p) > 1000)"), 2);
    EXPECT_EQ(mat__sort_shape(sortd, 0, nullptr), MAT_SORT_ERR);
    EXPECT_EQ(log_internal_count("((unsigned int)(sort_shape) > 1000)"), 1);
    EXPECT_EQ(mat__sort_shape(sortd, -1, &s), MAT_SORT_ERR);
    EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, nullptr, &num, 0), MAT_SORT_ERR);
    // The check asks for more than 1000, so 1000 itself is the largest address refused.
    EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, (int *)1000, 0), MAT_SORT_ERR);
    EXPECT_EQ(mat__sort_process(sortd, -1, 0, 0, &families, &num, 0), MAT_SORT_ERR);
    EXPECT_EQ(mat__sort_process(sortd, 0, -1, 0, &families, &num, 0), MAT_SORT_ERR);
    for (int mode : {2, -1, 100}) {
        log_clear();
        EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, &num, mode), MAT_SORT_ERR);
        EXPECT_EQ(log_internal_count("mode == 0 || mode == 1"), 1);
    }
    /* Shapes whose differences leave the int range. */
    sort_shape wide{1, 1, sh_line(-2000000000, 0, 2000000000, 0, 1), 0};
    EXPECT_EQ(mat__sort_shape(sortd, 0, &wide), MAT_SORT_ERR);
    sort_shape ring{1, 1, sh_arc({-2000000000, 0}, {-2000000000, 0}, {2000000000, 0}, 1, 1), 0};
    EXPECT_EQ(mat__sort_shape(sortd, 0, &ring), MAT_SORT_ERR);

    /* None of the refusals touched the table: it still processes once. */
    EXPECT_EQ(mat__sort_shape(sortd, 0, &s), 0);
    EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, &num, 0), 0);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(mat__sort_res_free(&families, &num), 0);
    // A table can be processed once. The second call is refused and `families` stays null, as the
    // release left it.
    log_clear();
    EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, &num, 0), MAT_SORT_ERR);
    EXPECT_EQ(log_internal_count("table not processed before"), 1);
    EXPECT_EQ(families, nullptr);
    EXPECT_EQ(mat__sort_free(sortd), 0);

    /* A freed table is not busy. */
    int a = 0, b = 0;
    ASSERT_EQ(mat__sort_init(&a), 0);
    ASSERT_EQ(mat__sort_init(&b), 0);
    // The lower of two tables is freed, so its handle still lies in the valid range and the
    // refusal comes from the busy check, not from the range check.
    ASSERT_LT(a, b);
    EXPECT_EQ(mat__sort_free(a), 0);
    log_clear();
    EXPECT_EQ(mat__sort_shape(a, 0, &s), MAT_SORT_ERR);
    EXPECT_EQ(mat__sort_process(a, 0, 0, 0, &families, &num, 0), MAT_SORT_ERR);
    EXPECT_EQ(mat__sort_free(a), MAT_SORT_ERR);
    EXPECT_EQ(log_internal_count("stable->busy"), 3);
    EXPECT_EQ(mat__sort_free(b), 0);

    /* Result frees. */
    log_clear();
    EXPECT_EQ(mat__sort_res_free(nullptr, &num), MAT_SORT_ERR);
    EXPECT_EQ(mat__sort_res_free(&families, nullptr), MAT_SORT_ERR);
    // The same bad pointer is tried with three counts: 1 and -1 are refused, 0 succeeds without
    // looking at it.
    fam *stray = (fam *)16;
    num = 1;
    EXPECT_EQ(mat__sort_res_free(&stray, &num), MAT_SORT_ERR);
    EXPECT_EQ(log_internal_count("((unsigned int)(*families_p) > 1000)"), 1);
    num = -1;
    EXPECT_EQ(mat__sort_res_free(&stray, &num), MAT_SORT_ERR);
    num = 0;
    EXPECT_EQ(mat__sort_res_free(&stray, &num), 0); /* a count of 0 does nothing */
}

TEST_F(SortTest, OutOfMemory)
{
    int sortd = 0;
    ASSERT_EQ(mat__sort_init(&sortd), 0);
    sort_shape s{1, 1, sh_circle(0, 0, 1), 0};
    /* The primitive array cannot grow: the table is gone. */
    tov__mem_test_fail_heap(2);
    EXPECT_EQ(mat__sort_shape(sortd, 0, &s), MAT_SORT_ERR_MEM);
    tov__mem_test_fail_heap(0);
    // The handle is already invalid here, so the table needs no mat__sort_free and the variable
    // can be used for a new one.
    EXPECT_EQ(mat__sort_shape(sortd, 0, &s), MAT_SORT_ERR);

    /* The process step: the outputs are untouched when the order fails. */
    ASSERT_EQ(mat__sort_init(&sortd), 0);
    ASSERT_EQ(mat__sort_shape(sortd, 0, &s), 0);
    // The same circle is filed again without an attribute, so the first one has a copy to find in
    // the later, successful run.
    s.attr = INT_MAX;
    ASSERT_EQ(mat__sort_shape(sortd, 0, &s), 0);
    // Recognisable values, neither null nor 0, show that the failed call wrote nothing.
    fam *families = (fam *)&s;
    int num = -5;
    tov__mem_test_fail_heap(2);
    EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, &num, 0), MAT_SORT_ERR_MEM);
    tov__mem_test_fail_heap(0);
    EXPECT_EQ(families, (fam *)&s);
    EXPECT_EQ(num, -5);
    /* Nothing changed yet, so the table can still be processed. */
    families = nullptr;
    EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, &num, 0), 0);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(families[0].num_groups, 1);
    EXPECT_EQ(mat__sort_res_free(&families, &num), 0);
    EXPECT_EQ(mat__sort_free(sortd), 0);

    /* The list that gathers the norm tree's nodes cannot grow: the tree is
     * still emptied (the leak checker of the sanitizer build would see its
     * nodes otherwise). */
    ASSERT_EQ(mat__sort_init(&sortd), 0);
    // Five radii make five different norms, so the tree has more than one node to gather.
    for (int r = 1; r <= 5; r++) {
        sort_shape c{r, INT_MAX, sh_circle(0, 0, r), 0};
        ASSERT_EQ(mat__sort_shape(sortd, 0, &c), 0);
    }
    tov__mem_test_fail_heap(2);
    EXPECT_EQ(mat__sort_free(sortd), 0);
    tov__mem_test_fail_heap(0);
}

/* ---- progress and stop --------------------------------------------------- */

bool stop_armed = false;
// The callback gets no pointer of the test's own, so the frame to stop at and the names seen are
// passed through globals.
std::string stop_frame;
std::set<std::string> frames_seen;

// Notes each frame that reports. It raises the stop flag only while stop_armed is set and the name
// has the same text as stop_frame; the comparison is by content, not by pointer.
void progress_cb(const char *name, int, unsigned char, double, double, const char *, unsigned char,
                 unsigned char, unsigned char, unsigned char *stop)
{
    frames_seen.insert(name);
    if (stop_armed && stop != nullptr && stop_frame == name)
        *stop = 1;
}

// Always the same time, so the speed of the machine cannot influence what is measured with this
// clock.
long long frozen_clock(void) { return 1000; }

TEST_F(SortTest, StopDuringIdentify)
{
    tov_com_set_clock(frozen_clock);
    ASSERT_EQ(tov__com_progress_init(progress_cb, 0, 0, 1, 1, 1000000), 0);
    std::vector<Filed> in = {{1, 1, sh_circle(0, 0, 10)}, {2, 1, sh_circle(5, 5, 20)}};
    // 4000 copies of the two-circle group, 100 apart, all with keys and places of their own. The
    // same layer is stopped once in each of the two frames and then run to its end.
    for (int i = 0; i < 4000; i++) {
        in.push_back({100 + 2 * i, INT_MAX, sh_circle(100 * i, 0, 10)});
        in.push_back({101 + 2 * i, INT_MAX, sh_circle(100 * i + 5, 5, 20)});
    }
    for (const char *frame : {"Sort/Identify", "Sort/Families"}) {
        int sortd = 0;
        ASSERT_EQ(mat__sort_init(&sortd), 0);
        for (const Filed &f : in) {
            sort_shape s{f.key, f.attr, f.s, 0};
            ASSERT_EQ(mat__sort_shape(sortd, 0, &s), 0);
        }
        fam *families = nullptr;
        int num = 0;
        // Armed only around this one call. It has to be off again before the next sort, because
        // the callback stays registered.
        stop_armed = true;
        stop_frame = frame;
        frames_seen.clear();
        // Taken with the table filled, so the difference after the stop shows only what processing
        // left behind.
        int before = live_blocks();
        EXPECT_EQ(mat__sort_process(sortd, 0, 0, 0, &families, &num, 0), MAT_SORT_ERR_STOP) << frame;
        stop_armed = false;
        // All partial results must be gone. The order stays with the table and goes when the table
        // is freed.
        EXPECT_EQ(live_blocks(), before + 1); /* only the table's order */
        EXPECT_EQ(families, nullptr);
        EXPECT_EQ(num, 0);
        EXPECT_TRUE(frames_seen.count(frame));
        EXPECT_EQ(mat__sort_free(sortd), 0);
        EXPECT_EQ(live_blocks(), before - 2); /* the primitives and norms too */
    }
    /* Unstopped, the same layer runs through every frame. */
    frames_seen.clear();
    SortRun r = sort_run(in, 0, 0, 0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.families[0].num_groups, 4000);
    EXPECT_TRUE(frames_seen.count("Sort/Identify"));
    EXPECT_TRUE(frames_seen.count("Sort/Families"));
    sort_release(r);
}

/* ---- life cycle ----------------------------------------------------------- */

TEST_F(SortTest, HandlesAreReused)
{
    // Handles are 20000 plus the slot number, and the lowest free slot is taken first. The exact
    // numbers hold only if no other table is live, so a test that leaves one behind in the same
    // process breaks this one.
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(mat__sort_init(&a), 0);
    ASSERT_EQ(mat__sort_init(&b), 0);
    ASSERT_EQ(mat__sort_init(&c), 0);
    EXPECT_EQ(a, 20000);
    EXPECT_EQ(b, 20001);
    EXPECT_EQ(c, 20002);
    EXPECT_EQ(mat__sort_free(b), 0);
    ASSERT_EQ(mat__sort_init(&b), 0);
    // Slot 1 is the only gap below the three, so it must be filled before a fourth slot is opened.
    EXPECT_EQ(b, 20001);
    for (int h : {a, b, c})
        EXPECT_EQ(mat__sort_free(h), 0);
    /* Many at once grow the slot table. */
    std::vector<int> handles(40);
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(mat__sort_init(&handles[i]), 0);
        EXPECT_EQ(handles[i], 20000 + i);
    }
    for (int h : handles)
        EXPECT_EQ(mat__sort_free(h), 0);
    ASSERT_EQ(mat__sort_init(&a), 0);
    EXPECT_EQ(a, 20000);
    EXPECT_EQ(mat__sort_free(a), 0);
}

TEST_F(SortTest, CyclesReturnToTheMemoryBaseline)
{
    Layer L = generate(99, 0);
    // One full run before the baseline lets memory that is allocated once and then kept settle, so
    // it does not count as a leak in the first cycle.
    SortRun warm = sort_run(L.filed, 0, 0, 0);
    sort_release(warm);
    int baseline = live_blocks();
    for (int cycle = 0; cycle < 100; cycle++) {
        // Tolerances and mode change from cycle to cycle, so different matches are released. Only
        // the status and the memory are checked, not the families.
        SortRun r = sort_run(L.filed, cycle % 3, cycle % 2, cycle % 2);
        ASSERT_EQ(r.status, 0);
        /* the families may be released after the table */
        sort_release(r);
        ASSERT_EQ(live_blocks(), baseline) << "cycle " << cycle;
    }
}

} // namespace
