/*
 * Stroke lists, setup templates, the 200-unit rounding and the aperture
 * stepping of the fill.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <random>

#include "mat/fill/mat_fill.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/mat_test_log.h"
#include "support/case_count.h"
#include "support/refusing_manager.h"
#include "tov/tov_mem.h"

/* The host manager serves the whole program (it never refuses unless a test
 * asks), so a refusal can be placed on one allocation. */
static const bool manager_installed = (refusing_manager::install(), true);

namespace {

// Every test starts with an empty log and the metric switch off. The switch and the refusal
// counter outlive a test, so each test sets them to a known state itself.
struct FillRecords : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(manager_installed);
        log_clear();
        mat_fill_clear_metric();
    }
    // This runs even when an ASSERT leaves a test early, so a refusal still pending cannot hit an
    // allocation of the next test.
    void TearDown() override { refusing_manager::refuse_after = -1; }
};

TEST_F(FillRecords, ConstructSizes)
{
    fill_lines fl;
    // The pattern makes every field non-zero beforehand, so the zero and null checks below hold
    // only if the constructor wrote those fields.
    memset(&fl, 0x5a, sizeof fl);
    ASSERT_EQ(mat__fill_construct(&fl, 0), 0);
    EXPECT_EQ(fl.magic, FILL_LINES_MAGIC);
    EXPECT_EQ(fl.lines, nullptr);
    EXPECT_EQ(fl.arcs, nullptr);
    EXPECT_EQ(fl.num_alloc, 0);
    EXPECT_EQ(fl.num_alloc_arcs, 0);
    EXPECT_EQ(fl.num, 0);
    EXPECT_EQ(fl.num_arcs, 0);
    /* A list constructed with 0 takes no single strokes. */
    point a = {0, 0}, b = {10, 0};
    EXPECT_EQ(mat_fill_add_line(&fl, 0, &a, &b, 5), MAT_FILL_ERR);
    EXPECT_EQ(mat_fill_add_arc(&fl, 0, &a, &b, &a, 1, 5), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_destruct(&fl), 0);
    // A second destruct of the same record must also return 0, so a cleanup path may run twice on
    // one list.
    EXPECT_EQ(mat__fill_destruct(&fl), 0);

    fill_lines bad;
    memset(&bad, 0x33, sizeof bad);
    const fill_lines before = bad;
    log_clear();
    // A negative count must be refused before the record is written; the comparison with the 0x33
    // copy would show any byte that changed.
    EXPECT_EQ(mat__fill_construct(&bad, -1), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("lines == 0"), 1);
    EXPECT_EQ(memcmp(&bad, &before, sizeof bad), 0);
    EXPECT_EQ(mat__fill_construct(nullptr, 10), MAT_FILL_ERR);
}

TEST_F(FillRecords, GrowthAtThe1001stLine)
{
    fill_lines fl;
    ASSERT_EQ(mat__fill_construct(&fl, 1000), 0);
    EXPECT_EQ(fl.num_alloc, 1000);
    EXPECT_EQ(fl.num_alloc_arcs, 1000);
    for (int i = 0; i < 1000; i++) {
        point a = {i, 2 * i}, b = {i + 7, -i};
        // The cap argument runs from 0 to 3 here, but the check further down expects i & 1: only
        // its lowest bit is kept. Cap 2 is stored as 0 and cap 3 as 1.
        ASSERT_EQ(mat_fill_add_line(&fl, i & 3, &a, &b, i), 0);
    }
    EXPECT_EQ(fl.num_alloc, 1000);
    point a = {1, 2}, b = {3, 4};
    // The list is exactly full with 1000 lines, so this call has to grow it. Capacity goes up by
    // 1000 to 2000, not by one.
    ASSERT_EQ(mat_fill_add_line(&fl, 1, &a, &b, 77), 0);
    EXPECT_EQ(fl.num_alloc, 2000);
    EXPECT_EQ(fl.num, 1001);
    // The growth must carry the old strokes over, so coordinates, radius and cap of each earlier
    // line are read back.
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(fl.lines[i].seg.ps.x, i);
        ASSERT_EQ(fl.lines[i].seg.pe.y, -i);
        ASSERT_EQ(MAT_W_GET_R(fl.lines[i].w), i);
        ASSERT_EQ(MAT_W_GET_CAP(fl.lines[i].w), i & 1);
    }
    EXPECT_EQ(fl.lines[1000].w, MAT_W_MAKE(77, 1));
    EXPECT_EQ(mat__fill_destruct(&fl), 0);
    EXPECT_EQ(fl.num_alloc, 0);
    EXPECT_EQ(fl.lines, nullptr);
}

TEST_F(FillRecords, ArcOverReusedMemoryHasOnlyItsCwBit)
{
    fill_lines fl;
    ASSERT_EQ(mat__fill_construct(&fl, 4), 0);
    // Stale one-bits in the array would show up in flags if the add only set or cleared the
    // direction bit instead of writing the whole field.
    memset(fl.arcs, 0xff, 4 * sizeof(mat_arc));
    point ps = {100, 0}, pc = {0, 0}, pe = {0, 100};
    ASSERT_EQ(mat_fill_add_arc(&fl, 0, &ps, &pc, &pe, 0, 30), 0);
    // A direction of 7 must end up as flags 1, so no higher bit of the argument leaks into the
    // record.
    ASSERT_EQ(mat_fill_add_arc(&fl, 1, &ps, &pc, &pe, 7, 30), 0);
    EXPECT_EQ(fl.arcs[0].flags, 0);
    EXPECT_EQ(fl.arcs[1].flags, 1);
    EXPECT_EQ(fl.arcs[1].w, MAT_W_MAKE(30, 1));
    EXPECT_EQ(fl.arcs[0].pc.x, 0);
    EXPECT_EQ(fl.arcs[0].pe.y, 100);
    EXPECT_EQ(mat__fill_destruct(&fl), 0);
}

TEST_F(FillRecords, DamagedRecordsAreRefusedAtTheDoor)
{
    fill_lines fl;
    ASSERT_EQ(mat__fill_construct(&fl, 10), 0);
    point a = {0, 0};
    // Each entry breaks one field of a list with capacity 10, for example a count of 11. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Damage {
        const char *name;
        void (*apply)(fill_lines *);
    } damages[] = {
        {"magic", [](fill_lines *f) { f->magic = 1; }},
        {"count above capacity", [](fill_lines *f) { f->num = 11; }},
        {"negative count", [](fill_lines *f) { f->num = -1; }},
        {"arc count above capacity", [](fill_lines *f) { f->num_arcs = 12; }},
        {"capacity without arcs", [](fill_lines *f) { f->arcs = nullptr; }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        // The copy is shallow and shares its arrays with fl. It must therefore not be destructed;
        // fl alone frees the arrays at the end of the test.
        fill_lines copy = fl;
        d.apply(&copy);
        const fill_lines before = copy;
        EXPECT_EQ(mat_fill_add_line(&copy, 0, &a, &a, 1), MAT_FILL_ERR);
        EXPECT_EQ(mat_fill_add_arc(&copy, 0, &a, &a, &a, 0, 1), MAT_FILL_ERR);
        // This compares the record's own fields, pointers included, but not the arrays they point
        // to.
        EXPECT_EQ(memcmp(&copy, &before, sizeof copy), 0);
    }
    fill_lines wrong = fl;
    wrong.magic = 4;
    EXPECT_EQ(mat__fill_destruct(&wrong), MAT_FILL_ERR);
    wrong = fl;
    // Address 8 is not null yet cannot be a real array, so destruct has to return an error instead
    // of passing it on to be freed. The real pointer is still held by fl.
    wrong.lines = (mat_line *)8;
    EXPECT_EQ(mat__fill_destruct(&wrong), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_destruct(nullptr), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_destruct(&fl), 0);
}

TEST_F(FillRecords, RefusedMemoryLeavesNothingAllocated)
{
    // Other blocks may already be held when the test starts, so the count is compared with this
    // baseline and not with zero.
    const int live = refusing_manager::live;
    fill_lines fl;
    memset(&fl, 0, sizeof fl);
    refusing_manager::refuse_after = 1; /* the line array is served, the arc array refused */
    EXPECT_EQ(mat__fill_construct(&fl, 100), MAT_FILL_ERR_MEM);
    EXPECT_EQ(refusing_manager::live, live);
    // With 0 the very first allocation is refused, so the constructor fails before it holds
    // anything it would have to give back.
    refusing_manager::refuse_after = 0;
    EXPECT_EQ(mat__fill_construct(&fl, 100), MAT_FILL_ERR_MEM);
    EXPECT_EQ(refusing_manager::live, live);
    /* A count whose byte size the memory service cannot hold. */
    EXPECT_EQ(mat__fill_construct(&fl, 0x7fffffff), MAT_FILL_ERR_MEM);
    EXPECT_EQ(refusing_manager::live, live);

    /* A refused growth leaves the list as it was. */
    ASSERT_EQ(mat__fill_construct(&fl, 1), 0);
    point a = {1, 1};
    ASSERT_EQ(mat_fill_add_line(&fl, 0, &a, &a, 3), 0);
    const fill_lines before = fl;
    // The list has capacity 1 and holds one line, so the next add must allocate, and that
    // allocation is the one refused. The test does not disarm the counter itself before the
    // earlier constructs that have to succeed; it counts on a refusal being used up once it has
    // fired.
    refusing_manager::refuse_after = 0;
    EXPECT_EQ(mat_fill_add_line(&fl, 0, &a, &a, 3), MAT_FILL_ERR_MEM);
    // Equal bytes mean the old array pointers and counts are still in place, so the list stays
    // usable and the destruct below can free it.
    EXPECT_EQ(memcmp(&fl, &before, sizeof fl), 0);
    EXPECT_EQ(mat__fill_destruct(&fl), 0);
    EXPECT_EQ(refusing_manager::live, live);
}

// Unlike the single adds, which refuse a list of capacity 0, appending a whole list must be able
// to allocate the first arrays.
TEST_F(FillRecords, BatchGrowthAcceptsAListConstructedWithZero)
{
    fill_lines src, dst;
    ASSERT_EQ(mat__fill_construct(&src, 10), 0);
    ASSERT_EQ(mat__fill_construct(&dst, 0), 0);
    for (int i = 0; i < 5; i++) {
        point a = {i, i}, b = {i + 1, i};
        ASSERT_EQ(mat_fill_add_line(&src, 0, &a, &b, 10 + i), 0);
    }
    point c = {0, 0};
    ASSERT_EQ(mat_fill_add_arc(&src, 0, &c, &c, &c, 1, 9), 0);
    ASSERT_EQ(mat_fill_append_lines(&dst, &src), 0);
    ASSERT_EQ(mat_fill_append_lines(&dst, &src), 0);
    EXPECT_EQ(dst.num, 10);
    EXPECT_EQ(dst.num_arcs, 2);
    // The first append needs room for 5 lines and 1 arc and gets 1000 spare of each, giving 1005
    // and 1001. The second append fits, so the capacities stay.
    EXPECT_EQ(dst.num_alloc, 1005);
    EXPECT_EQ(dst.num_alloc_arcs, 1001);
    EXPECT_EQ(MAT_W_GET_R(dst.lines[9].w), 14);
    EXPECT_EQ(dst.arcs[1].flags, 1);
    EXPECT_EQ(mat__fill_destruct(&src), 0);
    EXPECT_EQ(mat__fill_destruct(&dst), 0);
}

TEST_F(FillRecords, DefaultSetups)
{
    // Units 1 and 3 expect the same values, and so do 2 and 0. The member called quarter holds
    // half of min, 2500 against 5000, and is expected in both overlap and accuracy.
    struct {
        int unit;
        int min, quarter, max, step;
    } cases[] = {{1, 5000, 2500, 640000, 1600}, {2, 5080, 2540, 650240, 10160}, {3, 5000, 2500, 640000, 1600},
                 {0, 5080, 2540, 650240, 10160}};
    for (const auto &c : cases) {
        fill_setup s;
        memset(&s, 0x77, sizeof s);
        ASSERT_EQ(mat__fill_default_setup(&s, c.unit), 0);
        EXPECT_EQ(s.min_round, c.min);
        EXPECT_EQ(s.min_square, c.min);
        EXPECT_EQ(s.overlap, c.quarter);
        EXPECT_EQ(s.accuracy, c.quarter);
        EXPECT_EQ(s.max_round, c.max);
        EXPECT_EQ(s.max_square, c.max);
        EXPECT_EQ(s.aperture_step, c.step);
        EXPECT_EQ(s.grid, 1);
        EXPECT_EQ(s.quanta[2], 10000);
        EXPECT_EQ(s.print, 0);
        EXPECT_EQ(s.use_arcs, 0);
    }
    EXPECT_EQ(mat__fill_default_setup(nullptr, 1), MAT_FILL_ERR);
}

TEST_F(FillRecords, RoundingToThe200Grid)
{
    fill_setup s = mat_fill_inch_setup;
    // Minimums and overlap round up to a multiple of 200 and maximums round down: 79 becomes 200,
    // 1270 becomes 1400, and 127000 is already a multiple. Accuracy and step are left alone.
    ASSERT_EQ(mat_fill_round_apertures(&s), 0);
    EXPECT_EQ(s.min_round, 200);
    EXPECT_EQ(s.min_square, 1400);
    EXPECT_EQ(s.overlap, 1400);
    EXPECT_EQ(s.max_round, 127000);
    EXPECT_EQ(s.max_square, 127000);
    EXPECT_EQ(s.accuracy, 1270);
    EXPECT_EQ(s.aperture_step, 1270);

    s = mat_fill_inch_setup;
    // Rounding 12345 up for the minimum gives 12400 and down for the maximum gives 12200. The two
    // are then out of order and get swapped, hence 12200 and 12400.
    s.min_round = s.max_round = 12345;
    ASSERT_EQ(mat_fill_round_apertures(&s), 0);
    EXPECT_EQ(s.min_round, 12200);
    EXPECT_EQ(s.max_round, 12400);

    s = mat_fill_inch_setup;
    // A step of 200 makes the rounding leave the whole setup untouched, even a minimum of 12345
    // that is off the grid.
    s.aperture_step = 200;
    s.min_round = 12345;
    const fill_setup before = s;
    ASSERT_EQ(mat_fill_round_apertures(&s), 0);
    EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);

    /* Squares off stay off: the rounded-up minimum is not swapped into the
     * maximum, and the stepping still accepts the setup. */
    s = mat_fill_inch_setup;
    s.max_square = 0;
    ASSERT_EQ(mat_fill_round_apertures(&s), 0);
    EXPECT_EQ(s.max_square, 0);
    EXPECT_EQ(s.min_square, 1400);
    int r = -1;
    EXPECT_EQ(mat_fill_step_aperture(&s, 5000, &r, 0, MAT_CAP_SQUARE), 0);
    EXPECT_EQ(r, 0);
}

/* ---- stepping ---- */

struct FillStepping : ::testing::Test {
    void SetUp() override
    {
        log_clear();
        mat_fill_clear_metric();
    }
    // The switch is global and changes the results of stepping, so a test must not leave it on for
    // the next one.
    void TearDown() override { mat_fill_clear_metric(); }
};

TEST_F(FillStepping, TableOfTheInchTemplate)
{
    // The step 1270 gives grains of 79 below size 158, 158 below 635 and 635 from there on. Size
    // 300 lies between 158 and 316 and goes to the nearer 316; 237 is exactly halfway between them
    // and goes down. Results outside the cap's limits are clamped, so size 10 gives 79 for round
    // and 1270 for square.
    struct {
        int size, dir, cap, metric, want;
    } cases[] = {
        {100, 0, 0, 0, 79},     {100, -1, 0, 0, 79},    {100, 1, 0, 0, 158},   {300, 0, 0, 0, 316},
        {300, -1, 0, 0, 158},   {300, 1, 0, 0, 316},    {2000, 0, 0, 0, 1905}, {237, 0, 0, 0, 158},
        {237, -2, 0, 0, 158},   {237, 2, 0, 0, 316},    {1000, 1, 0, 1, 1200}, {10, -1, 0, 0, 79},
        {10, 1, 1, 0, 1270},    {10000000, 1, 0, 0, 127000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " dir " << c.dir << " cap " << c.cap);
        if (c.metric)
            mat_fill_set_metric();
        else
            mat_fill_clear_metric();
        int r = -1;
        ASSERT_EQ(mat_fill_step_aperture(&mat_fill_inch_setup, c.size, &r, c.dir, c.cap), 0);
        EXPECT_EQ(r, c.want);
    }
    /* Without squares every square request yields 0. */
    fill_setup s = mat_fill_inch_setup;
    s.max_square = 0;
    mat_fill_clear_metric();
    int r = -1;
    ASSERT_EQ(mat_fill_step_aperture(&s, 300, &r, 1, MAT_CAP_SQUARE), 0);
    EXPECT_EQ(r, 0);
}

TEST_F(FillStepping, LimitsAndUsableRadius)
{
    mat_fill_state *st = mat_fill_st();
    // The limit queries take no setup argument; they read the current setup from the shared fill
    // state, so it has to be set first.
    st->cur_setup = &mat_fill_inch_setup;
    int r = 0;
    ASSERT_EQ(mat_fill_min_aperture(&r, 0), 0);
    EXPECT_EQ(r, 79);
    ASSERT_EQ(mat_fill_min_aperture(&r, 1), 0);
    EXPECT_EQ(r, 1270);
    ASSERT_EQ(mat_fill_max_aperture(&r, 1), 0);
    EXPECT_EQ(r, 127000);
    EXPECT_EQ(mat_fill_min_aperture(&r, 2), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("cap != cap"), 1);
    /* 1270 on the grain 635: 1270 itself. */
    ASSERT_EQ(mat_fill_usable_radius(&r, 0), 0);
    EXPECT_EQ(r, 1270);
    fill_setup s = mat_fill_inch_setup;
    s.min_round = 0;
    st->cur_setup = &s;
    EXPECT_EQ(mat_fill_min_aperture(&r, 0), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("fill_setup->min_round > 0"), 1);
    s = mat_fill_inch_setup;
    s.max_square = 0;
    // A round request fails here because of the square limits: a maximum of 0 under a minimum of
    // 1270 is refused, although the stepping accepts 0 as squares switched off.
    EXPECT_EQ(mat_fill_max_aperture(&r, 0), MAT_FILL_ERR);
    // The shared state points at the local setup, which ends with this test, so the pointer has to
    // be dropped here.
    st->cur_setup = nullptr;
}

TEST_F(FillStepping, BadSetupsAndArguments)
{
    const char *whole =
        "((unsigned int)(r_p) > 1000) && (fill_setup->max_square > fill_setup->min_square || "
        "fill_setup->max_square == 0) && fill_setup->max_round > fill_setup->min_round && "
        "fill_setup->min_square >= 0 && fill_setup->min_round > 0";
    // Steps 0 and 1 fail on the grain, not on the limits: for size 10 the grain is step / 2, and 1
    // / 2 is 0 in integer division. The last case shows that a negative square minimum is refused
    // even with squares off.
    struct {
        const char *name;
        void (*apply)(fill_setup *);
        const char *text;
    } cases[] = {
        {"step 0", [](fill_setup *s) { s->aperture_step = 0; }, "q > 0"},
        {"step 1", [](fill_setup *s) { s->aperture_step = 1; }, "q > 0"},
        {"min_round 0", [](fill_setup *s) { s->min_round = 0; }, whole},
        {"max_round below min", [](fill_setup *s) { s->max_round = 50; }, whole},
        {"max_square below min", [](fill_setup *s) { s->max_square = 1000; }, whole},
        {"negative min_square", [](fill_setup *s) { s->min_square = -1; s->max_square = 0; }, whole},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fill_setup s = mat_fill_inch_setup;
        c.apply(&s);
        log_clear();
        // The value -7 is no possible radius, so finding it again proves that a refused call did
        // not write its result.
        int r = -7;
        EXPECT_EQ(mat_fill_step_aperture(&s, 10, &r, 0, 0), MAT_FILL_ERR);
        EXPECT_EQ(r, -7);
        EXPECT_EQ(log_internal_count(c.text), 1);
        log_clear();
        EXPECT_EQ(mat__fill_next_aperture(&r, 0, 10, 0, &s), MAT_FILL_ERR);
    }
    int r = 0;
    // Directions run from -2 to 2, so 3 is the first value past the range.
    EXPECT_EQ(mat_fill_step_aperture(&mat_fill_inch_setup, 10, &r, 3, 0), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("dir != dir"), 1);
    EXPECT_EQ(mat_fill_step_aperture(&mat_fill_inch_setup, 10, nullptr, 0, 0), MAT_FILL_ERR);
}

/* Every size in every direction: within the cap's limits, ordered by
 * direction, a multiple of the grain (of 200 under the metric switch) or a
 * limit. */
TEST_F(FillStepping, RandomSizesKeepTheRules)
{
    // The fixed seed gives the same sizes on every run, so a failing case can be repeated.
    std::mt19937 rng(54);
    const int n = test_case_count(200000, 20000);
    const fill_setup setups[] = {mat_fill_inch_setup, mat_fill_metric_setup,
                                 [] {
                                     fill_setup s;
                                     mat__fill_default_setup(&s, 1);
                                     return s;
                                 }(),
                                 [] {
                                     fill_setup s = mat_fill_inch_setup;
                                     s.max_square = 0;
                                     s.aperture_step = 200;
                                     return s;
                                 }()};
    for (int i = 0; i < n; i++) {
        const fill_setup &s = setups[i % 4];
        // The setup changes with each round and the switch after every four, so eight rounds in a
        // row cover all pairs of setup and switch.
        const int metric = (i / 4) & 1;
        if (metric)
            mat_fill_set_metric();
        else
            mat_fill_clear_metric();
        // Sizes reach 1000000, far above the inch template's maximum of 127000, so the upper clamp
        // is exercised as well.
        const int size = (int)(rng() % 1000001);
        const int cap = (int)(rng() % 2);
        int r[5];
        // The result for direction dir lands in r[dir + 2], so r[2] belongs to direction 0.
        for (int dir = -2; dir <= 2; dir++)
            ASSERT_EQ(mat_fill_step_aperture(&s, size, &r[dir + 2], dir, cap), 0);
        const int lo = cap ? s.min_square : s.min_round, hi = cap ? s.max_square : s.max_round;
        const int st = s.aperture_step;
        // The expected grain is worked out here from the size and the step. A step of 200 gives 12
        // below size 25, 25 below 100, and 100 from there on.
        const int q = size < st / 8 ? st / 16 : (size < st / 2 ? st / 8 : st / 2);
        for (int k = 0; k < 5; k++) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " dir " << k - 2 << " cap " << cap
                                              << " setup " << i % 4 << " metric " << metric);
            if (cap && s.max_square == 0) {
                ASSERT_EQ(r[k], 0); /* no squares */
                continue;
            }
            ASSERT_GE(r[k], lo);
            ASSERT_LE(r[k], hi);
            // A limit need not lie on the grid: the inch minimum 79 is no multiple of 200, yet it
            // is a valid result under the metric switch.
            const bool limit = r[k] == lo || r[k] == hi;
            const bool on_grid = (metric && st != 200) ? r[k] % 200 == 0 : r[k] % q == 0;
            ASSERT_TRUE(limit || on_grid);
        }
        ASSERT_LE(r[1], r[2]);
        ASSERT_LE(r[2], r[3]);
        // Directions -2 and -1 must agree, and so must 1 and 2; the larger value does not step
        // further.
        ASSERT_EQ(r[0], r[1]);
        ASSERT_EQ(r[3], r[4]);
    }
    mat_fill_clear_metric();
}

} // namespace
