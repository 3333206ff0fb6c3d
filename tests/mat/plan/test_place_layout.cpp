/*
 * Layouts of mat__place checked from outside: the returned step-and-repeat
 * lists are expanded by the test's own code, every copy becomes a GEOS
 * polygon, and the layout must lie inside the panel shrunk by the border
 * distance, keep the spacing, hold as many copies as the module counts and
 * report the matching utilisation.  Random rectangle, circle (64-gon) and
 * L boards on random panels, both fixed-gaps modes, every lay/stand
 * combination, into the border and along the edges.
 */
#include <gtest/gtest.h>

#include <random>

#include "mat/mat_test_log.h"
#include "place_test_util.h"

using namespace place_test;

namespace {

#ifdef __SANITIZE_ADDRESS__
// Random panels, spacings and flags are combined with random boards, and each combination goes
// through check_case twice, once into the border and once along a random edge. check_case compares
// the copies, their count and the utilisation with values worked out independently, then has
// check_layout judge the geometry. Stats gathers the outcome for each kind of board, so that the
// end of the test can tell whether enough layouts held copies. Environment variables can change
// the number of cases and the seed, or name a file that receives the packing density.
const int kCases = 40;
#else
// A case makes six layouts, three kinds of board in two modes, so this is 1200 checked runs,
// against 240 with the address sanitizer.
const int kCases = 200;
#endif

const ll MM = 400000;

struct Board {
    const char *kind;
    std::vector<Pt> outline;
};

// The offset puts the outline far from the origin, so a layout that ignores the board's own
// position would fail.
Board random_board(std::mt19937_64 &rng, int kind)
{
    auto uni = [&](ll lo, ll hi) { return std::uniform_int_distribution<ll>(lo, hi)(rng); };
    ll ox = uni(-200 * MM, 200 * MM), oy = uni(-200 * MM, 200 * MM);
    switch (kind) {
    case 0: return {"rect", rect_outline(ox, oy, uni(4 * MM, 60 * MM), uni(4 * MM, 60 * MM))};
    case 1: return {"circle", circle_outline(ox, oy, uni(3 * MM, 30 * MM))};
    default: {
        ll w = uni(8 * MM, 60 * MM), h = uni(8 * MM, 60 * MM);
        // Each notch side is 30 to 70 percent of the board's side. Multiplying before dividing
        // keeps the precision of the integer division.
        ll wn = w * uni(30, 70) / 100, hn = h * uni(30, 70) / 100;
        return {"L", l_outline(ox, oy, w, h, wn, hn, (int)uni(0, 3))};
    }
    }
}

// blocks counts the runs that used blocks, not the blocks themselves.
struct Stats {
    int runs = 0, placed = 0, empty = 0, blocks = 0;
    double ratio_sum = 0;
};

// Runs and judges one layout. A failing ASSERT leaves only this function, so the caller goes on
// with the next combination; runs is raised after the status check and therefore leaves out
// refused calls.
void check_case(const Geos &geos, const Board &board, const border &b, const place_constraints &c, Stats &stats,
                const std::string &label)
{
    SCOPED_TRACE(label);
    Result r;
    run_place(board.outline, b, c, r);
    ASSERT_EQ(r.status, 0);
    stats.runs++;
    std::vector<Copy> copies = r.copies();
    int counted = 0;
    // Without a list the count stays 0, which must still match the empty set of copies.
    if (r.num_sr > 0) {
        ASSERT_EQ(mat_place_count_copies_top(r.list, r.num_sr, r.blocks, r.num_pack, &counted), 0);
    }
    EXPECT_EQ((int)copies.size(), counted);
    double area = ring_area(board.outline);
    // The reference is the full panel, not the part inside the border distance: 10 boards of 20 by
    // 10 on a panel of 100 by 100 give 0.2. The tolerance allows for a different order of the
    // floating-point steps.
    EXPECT_NEAR(r.util, copies.size() * area / (double)b.border.w / (double)b.border.h, 1e-9 * (1 + r.util));
    if (copies.empty()) {
        EXPECT_EQ(r.list, nullptr);
        EXPECT_EQ(r.num_sr, 0);
        EXPECT_EQ(r.util, 0.0);
        stats.empty++;
        return;
    }
    stats.placed++;
    stats.blocks += r.num_pack > 0;
    // With unequal spacings only the smaller one is required between any two copies.
    double min_dist = std::min(c.poly_dist_x, c.poly_dist_y);
    LayoutCheck chk = check_layout(geos, board.outline, copies, b.border, c.border_dist, min_dist);
    EXPECT_EQ(chk.fault, "");
    if (!chk.fault.empty()) {
        /* What the module made, for the diagnosis. */
        std::vector<point> pts = to_points(board.outline);
        poly p = {pts.data(), (int)pts.size()};
        place_env env;
        if (mat_place_envelope(&p, &env) == 0 && env.type >= 300)
            printf("envelope %d box %d %d %d %d notch %d %d %d %d\n", env.type, env.s.l.ext_rect.pll.x,
                   env.s.l.ext_rect.pll.y, env.s.l.ext_rect.w, env.s.l.ext_rect.h, env.s.l.int_rect.pll.x,
                   env.s.l.int_rect.pll.y, env.s.l.int_rect.w, env.s.l.int_rect.h);
        printf("panel %d %d %d %d\n", b.border.pll.x, b.border.pll.y, b.border.w, b.border.h);
        for (int i = 0; i < r.num_sr; i++)
            printf("sr %d: num %d at %d %d n %d %d d %d %d rot %d\n", i, r.list[i].sr_num, r.list[i].x, r.list[i].y,
                   r.list[i].nx, r.list[i].ny, r.list[i].dx, r.list[i].dy, r.list[i].rotation);
    }
}

TEST(PlaceLayout, RandomBoardsKeepInsideAndApart)
{
    log_clear();
    int live = live_blocks();
    Geos geos;
    int cases = kCases;
    unsigned long long seed = 20240611;
    // A count of 0 fails the test, since the check at the end would compare 0 with 0.
    if (getenv("PLACE_CASES") != nullptr)
        cases = atoi(getenv("PLACE_CASES"));
    if (getenv("PLACE_SEED") != nullptr)
        seed = strtoull(getenv("PLACE_SEED"), nullptr, 10);
    // Panels, spacings, boards and edge angles all draw from this one generator. A failing case
    // can be repeated only by running from case 0 with the same seed, and an added draw changes
    // everything after it.
    std::mt19937_64 rng(seed);
    auto uni = [&](ll lo, ll hi) { return std::uniform_int_distribution<ll>(lo, hi)(rng); };
    Stats stats[3];
    FILE *quality = nullptr;
    const char *qpath = getenv("PLACE_QUALITY_FILE");
    if (qpath != nullptr)
        quality = fopen(qpath, "w");
    for (int n = 0; n < cases; n++) {
        border b = {};
        b.border = {{(int)uni(-300 * MM, 300 * MM), (int)uni(-300 * MM, 300 * MM)}, (int)uni(60 * MM, 450 * MM),
                    (int)uni(60 * MM, 450 * MM)};
        place_constraints c = {};
        c.border_dist = (int)uni(0, 10 * MM);
        int spacing_kind = n % 4; /* equal, x larger, y larger, zero */
        ll gap = uni(0, 5 * MM);
        // Both spacings start at gap and one of them is then drawn again from 0 to gap, so the
        // "larger" kinds can also come out equal.
        c.poly_dist_x = c.poly_dist_y = (int)gap;
        if (spacing_kind == 1)
            c.poly_dist_y = (int)uni(0, gap);
        else if (spacing_kind == 2)
            c.poly_dist_x = (int)uni(0, gap);
        else if (spacing_kind == 3)
            c.poly_dist_x = c.poly_dist_y = 0;
        // The three bits are fixed gaps, lay and stand, and with the spacing kind they repeat
        // after 32 cases. Case 23 has combo 5, so fixed gaps and stand without lay, and zero
        // spacing. Combinations with neither lay nor stand are included.
        int combo = (n / 4) % 8;
        c.fixed_gaps = (char)(combo & 1);
        c.lay = (combo >> 1) & 1 ? 1 : 0;
        c.stand = (combo >> 2) & 1 ? 1 : 0;
        for (int kind = 0; kind < 3; kind++) {
            Board board = random_board(rng, kind);
            // Both modes use the same board and panel; only the angle changes.
            for (int edges = 0; edges < 2; edges++) {
                c.angle = edges ? (int)uni(0, 3) : -1;
                char label[200];
                snprintf(label, sizeof label, "case %d %s angle %d fixed %d lay %d stand %d dist %d %d border %d", n,
                         board.kind, c.angle, c.fixed_gaps, c.lay, c.stand, c.poly_dist_x, c.poly_dist_y,
                         c.border_dist);
                check_case(geos, board, b, c, stats[kind], label);
                if (quality != nullptr && !edges) {
                    /* Copies against the area bound of the grown envelope. */
                    Result r;
                    // Placed a second time because check_case keeps its result to itself.
                    run_place(board.outline, b, c, r);
                    place_env env;
                    std::vector<point> pts = to_points(board.outline);
                    poly p = {pts.data(), (int)pts.size()};
                    mat_place_envelope(&p, &env);
                    // The spacing is halved as an integer before it becomes a double, so an odd
                    // value is rounded down. From here on the sums are in double, as the areas
                    // would overflow an int.
                    double hx = c.poly_dist_x / 2, ea;
                    if (env.type == PLACE_ENV_RECT)
                        ea = (env.s.rect.w + 2 * hx) * (env.s.rect.h + 2 * hx);
                    else if (env.type == PLACE_ENV_CIRCLE)
                        ea = M_PI * (env.s.circ.r + hx) * (env.s.circ.r + hx);
                    else
                        ea = (env.s.l.ext_rect.w + 2 * hx) * (env.s.l.ext_rect.h + 2 * hx) -
                             (double)env.s.l.int_rect.w * env.s.l.int_rect.h;
                    // For an envelope of 20 by 10 grown by 1 on each side, a panel of 100 by 100
                    // gives 10000 / 264 = 37.9, so 37. The border distance is not taken off.
                    double bound = floor((double)b.border.w * b.border.h / ea);
                    fprintf(quality, "%s\t%d\t%.0f\t%s\n", board.kind, (int)r.copies().size(), bound, label);
                }
            }
        }
    }
    if (quality != nullptr)
        fclose(quality);
    for (int kind = 0; kind < 3; kind++) {
        printf("%s: %d runs, %d placed, %d empty, %d with blocks\n", kind == 0 ? "rect" : kind == 1 ? "circle" : "L",
               stats[kind].runs, stats[kind].placed, stats[kind].empty, stats[kind].blocks);
        // Empty layouts pass check_case easily, so more than half of the runs must hold copies for
        // the test to mean something.
        EXPECT_GT(stats[kind].placed, stats[kind].runs / 2);
    }
    EXPECT_EQ(live_blocks(), live);
}

} // namespace
