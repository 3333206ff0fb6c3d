/*
 * The packers into the border, one by one: step-and-repeat turning against
 * the test's own expansion, rectangle rows against a brute-force best split,
 * the transposed try, circle rows against the square grid, and L-shape pairs
 * (GEOS: no overlap, interlock) with the choice between singles and pairs.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "mat/mat_test_log.h"
#include "place_test_util.h"

using namespace place_test;

namespace {

// The switch is module-wide state, so it is held by scope: a failed ASSERT returns from the test
// at once and the destructor still resets it. The destructor writes 0 and not the earlier value,
// so an inner Fixed would also end the effect of an outer one.
struct Fixed {
    explicit Fixed(int on) { mat_place_set_fixed_gaps(on); }
    ~Fixed() { mat_place_set_fixed_gaps(0); }
};

// Owns what a packer hands out; the tests pass the addresses of these members as its out-pointers.
// Use one object for one packer call, since a second call would overwrite pointers that are still
// to be freed, and do not copy it, since both copies would free the same blocks.
struct Srs {
    sr *list = nullptr;
    int num = 0;
    pack *blocks = nullptr;
    int num_pack = 0;
    ~Srs()
    {
        if (list != nullptr)
            tov__mem_free(list, 1, __FILE__, __LINE__);
        // The contents of the blocks go before the array itself, because this call still needs the
        // array.
        mat_place_pack_free(blocks, num_pack);
        if (blocks != nullptr)
            tov__mem_free(blocks, 1, __FILE__, __LINE__);
    }
    // Goes through the test's own expansion, with no shift and no turn. A failed expansion is
    // reported but does not stop the caller: ASSERT needs a function that returns void.
    std::vector<Copy> copies() const
    {
        std::vector<Copy> out;
        EXPECT_TRUE(expand(list, num, blocks, num_pack, {0, 0}, 0, out));
        return out;
    }
    // Asks the module's own counter, so a test that compares this number with its own formula
    // checks the counter along with the packer.
    int count() const
    {
        int n = 0;
        EXPECT_EQ(mat_place_count_copies_top(list, num, blocks, num_pack, &n), 0);
        return n;
    }
};

/* Two record lists hold the same records. */
bool same_records(const sr *a, const sr *b, int n) { return n == 0 || memcmp(a, b, sizeof(sr) * n) == 0; }

// A multiset drops the order of the copies but still counts two copies on one spot as two.
std::multiset<std::tuple<ll, ll, int>> as_set(const std::vector<Copy> &v)
{
    std::multiset<std::tuple<ll, ll, int>> s;
    for (const Copy &c : v)
        s.insert({c.ox, c.oy, c.rot});
    return s;
}

TEST(PlaceSrGeometry, RotateAndTurnAgainstExpansion)
{
    std::mt19937_64 rng(3);
    for (int n = 0; n < 2000; n++) {
        sr s;
        mat_place_sr_set((int)(rng() % 4), &s, (int)(rng() % 2000001) - 1000000, (int)(rng() % 2000001) - 1000000,
                         1 + (int)(rng() % 4), 1 + (int)(rng() % 4), (int)(rng() % 200001) - 100000,
                         (int)(rng() % 200001) - 100000);
        int k = (int)(rng() % 4);
        sr r;
        ASSERT_EQ(mat_place_sr_rotate(&r, &s, k), 0);
        std::vector<Copy> a, b;
        // The original record expanded with the turn must give the same copies as the turned
        // record expanded without one. Pitches run from -100000 to 100000, so rows that step
        // backwards are covered too.
        ASSERT_TRUE(expand(&s, 1, nullptr, 0, {0, 0}, k, a));
        ASSERT_TRUE(expand(&r, 1, nullptr, 0, {0, 0}, 0, b));
        ASSERT_EQ(as_set(a), as_set(b));
        // The pitch keeps its sign in both quarter turns, so the record must start at the other
        // end where the turn reverses an axis. Three rows at y 0, 10, 20 land at x 0, -10, -20 in
        // one of the turns; a pitch of +10 then needs a start at -20. The copies come out in
        // another order, hence the comparison as sets.
        if (k == 1 || k == 3) {
            EXPECT_EQ(r.dx, s.dy);
            EXPECT_EQ(r.nx, s.ny);
        }

        /* Turning in place keeps the first copy's box corner. */
        place_rect box = {{(int)(rng() % 20001) - 10000, (int)(rng() % 20001) - 10000}, 2 + (int)(rng() % 5000),
                          2 + (int)(rng() % 5000)};
        sr t;
        ASSERT_EQ(mat_place_sr_turn(k, &s, &t, &box), 0);
        point c0 = mat_place_rect_turn_corner(&box, s.rotation), c1 = mat_place_rect_turn_corner(&box, t.rotation);
        EXPECT_EQ((ll)s.x + c0.x, (ll)t.x + c1.x);
        EXPECT_EQ((ll)s.y + c0.y, (ll)t.y + c1.y);
    }
    /* The turned corner is the lower-left corner of the turned box. */
    place_rect box = {{3, 5}, 7, 11};
    // The box spans 3 to 10 in x and 5 to 16 in y, so a half turn must report (-10, -16).
    for (int k = 0; k < 4; k++) {
        std::vector<Pt> corners = rect_outline(3, 5, 7, 11);
        ll mx = LLONG_MAX, my = LLONG_MAX;
        for (Pt p : corners) {
            Pt q = turn(p, k);
            mx = std::min(mx, q.x), my = std::min(my, q.y);
        }
        point c = mat_place_rect_turn_corner(&box, k);
        EXPECT_EQ(c.x, mx);
        EXPECT_EQ(c.y, my);
    }
    log_clear();
    // After the quarter turn the x pitch becomes the y pitch. Two rows span 1 * 0x7fffffff/2,
    // which equals the limit, and the check is strict, so the record is refused.
    sr s = {-1, 0, 0, 2, 2, 0x7fffffff / 2, 10, 0}, r;
    EXPECT_EQ(mat_place_sr_rotate(&r, &s, 1), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(log_internal_count("abs((float)rot_sr.dy * (rot_sr.ny-1))< 0x7fffffff/2"), 1);
}

/* Best copies of the one-item rows over every boundary that is a multiple
 * of the item width, written from the counts' definitions. */
ll brute_rows(ll rw, ll rh, ll bw, ll bh, ll s, bool stand, bool lay)
{
    // n rows need n heights and n - 1 gaps, which is why one gap is added to both sides of the
    // division. With height 4, gap 2 and area 16 this gives (16 + 2) / (4 + 2) = 3 rows, and 3 * 4
    // + 2 * 2 = 16 just fits. An item exactly as wide as the area gets no row.
    ll d = rh >= bw ? 0 : (bh + s) / (rw + s); /* standing rows */
    ll e = rw >= bw ? 0 : (bh + s) / (rh + s); /* laying rows */
    if (d <= 0 && e <= 0)
        return 0;
    if (stand && !lay)
        return (bw / rh) * d;
    if (lay && !stand)
        return (bw / rw) * e;
    // Reached with both orientations allowed and also with neither. Laying items fill the first b
    // units and standing ones the rest. Multiples of rw are enough: between two of them the laying
    // count stays the same while the standing side only shrinks. With rw 3, rh 5, bw 10, e 2 and d
    // 3 the splits at 0, 3, 6, 9 give 6, 5, 4, 6.
    ll best = 0;
    for (ll b = 0; b <= bw; b += rw)
        best = std::max(best, (b / rw) * e + ((bw - b) / rh) * d);
    return best;
}

/* Grown boxes of the copies of a one-item layout, inside the area and
 * apart (the extra gap s only between rows of equal orientation). */
void check_boxes(const std::vector<Copy> &copies, const place_rect &item, const place_rect &area, ll s)
{
    struct Box {
        ll x0, y0, x1, y1;
        int rot;
    };
    std::vector<Box> boxes;
    for (const Copy &c : copies) {
        std::vector<Pt> corners = place_copy(rect_outline(item.pll.x, item.pll.y, item.w, item.h), c);
        Box b = {LLONG_MAX, LLONG_MAX, LLONG_MIN, LLONG_MIN, c.rot};
        for (Pt p : corners)
            b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y), b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next check.
        ASSERT_GE(b.x0, 0);
        ASSERT_GE(b.y0, 0);
        ASSERT_LE(b.x1, area.w);
        ASSERT_LE(b.y1, area.h);
        boxes.push_back(b);
    }
    for (size_t i = 0; i < boxes.size(); i++)
        for (size_t j = i + 1; j < boxes.size(); j++) {
            const Box &a = boxes[i], &b = boxes[j];
            // The gap applies in y alone. Boxes side by side may touch, and so may boxes of
            // different orientation one above the other.
            ll gy = a.rot == b.rot ? s : 0;
            bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 + gy <= b.y0 || b.y1 + gy <= a.y0;
            ASSERT_TRUE(apart) << i << " " << j;
        }
}

TEST(PlaceRectRows, BruteForceSplitAndGeometry)
{
    std::mt19937_64 rng(5);
    for (int n = 0; n < 1500; n++) {
        place_rect item = {{(int)(rng() % 2000) - 1000, (int)(rng() % 2000) - 1000}, 2 + (int)(rng() % 400),
                           2 + (int)(rng() % 400)};
        place_rect area = {{0, 0}, 2 + (int)(rng() % 3000), 2 + (int)(rng() % 3000)};
        // A third of the draws keep a at 0 or more, the others start at -10. The grown sides must
        // stay above 1, as they are the divisors in the row counts: width 15 with a = -7 leaves 1,
        // so a falls back to 0.
        int a = (int)(rng() % 40) - (n % 3 == 0 ? 0 : 10);
        if (item.w + 2 * a <= 1 || item.h + 2 * a <= 1)
            a = 0;
        bool stand = rng() % 4 != 0, lay = rng() % 4 != 0;
        Fixed fixed((int)(rng() % 2));
        SCOPED_TRACE(::testing::Message() << "item " << item.w << "x" << item.h << " area " << area.w << "x" << area.h
                                          << " a " << a << " stand " << stand << " lay " << lay << " fixed "
                                          << mat_place_fixed_gaps());
        Srs r;
        ASSERT_EQ(mat_place_rect_rows(&item, &area, a, stand, lay, &r.list, &r.num), 0);
        ll want = brute_rows(item.w, item.h, area.w, area.h, 2 * a, stand, lay);
        ASSERT_EQ(r.count(), want);
        std::vector<Copy> copies = r.copies();
        // The count is checked for each draw, the geometry only with fixed gaps off and a gap that
        // is not negative. The pair check is quadratic, hence the cap on the copies.
        if (!mat_place_fixed_gaps() && a >= 0 && copies.size() <= 400)
            check_boxes(copies, item, area, 2 * a);
        // Rotation 0 is a laying item. With both flags off neither orientation is excluded, as in
        // brute_rows.
        for (const Copy &c : copies)
            ASSERT_TRUE(c.rot == 0 ? lay || !stand : stand || !lay);
    }
}

TEST(PlaceRectRows, TransposedTryWinsOnlyWithMore)
{
    std::mt19937_64 rng(9);
    int wins = 0, ties = 0;
    for (int n = 0; n < 1500; n++) {
        place_rect item = {{0, 0}, 20 + (int)(rng() % 400), 20 + (int)(rng() % 400)};
        border b = {};
        b.border = {{0, 0}, 100 + (int)(rng() % 2000), 100 + (int)(rng() % 2000)};
        int a = (int)(rng() % 8);
        Srs direct, chosen;
        ASSERT_EQ(mat_place_rect_rows(&item, &b.border, a, 1, 1, &direct.list, &direct.num), 0);
        ASSERT_EQ(mat_place_rect_into_border(a, &item, &b, 1, 1, &chosen.blocks, &chosen.num_pack, &chosen.list,
                                             &chosen.num),
                  0);
        /* The transposed problem counted on its own. */
        place_rect grown = {{-a, -a}, item.w + 2 * a, item.h + 2 * a}, area = {{-a, -a}, b.border.h + 2 * a,
                                                                                b.border.w + 2 * a};
        Srs transposed;
        ASSERT_EQ(mat_place_rect_rows(&grown, &area, -a, 1, 1, &transposed.list, &transposed.num), 0);
        int na = direct.count(), nb = transposed.count(), nc = chosen.count();
        ASSERT_EQ(nc, std::max(na, nb));
        // A tie keeps the direct try, and then its records must come back byte for byte.
        if (nb > na) {
            wins++;
            if (nc <= 400)
                check_boxes(chosen.copies(), item, b.border, 2 * a);
        } else {
            ties += nb == na;
            ASSERT_EQ(chosen.num, direct.num);
            ASSERT_TRUE(same_records(chosen.list, direct.list, direct.num));
        }
    }
    // Guards the test itself: if the random ranges stopped producing wins or ties, one branch
    // above would pass without being run.
    EXPECT_GT(wins, 10);
    EXPECT_GT(ties, 10);
}

TEST(PlaceCircleRows, StaggeredOnlyWhenMoreThanTheGrid)
{
    std::mt19937_64 rng(13);
    int staggered = 0, grid_won = 0;
    for (int n = 0; n < 1000; n++) {
        mat_circle c = {{(int)(rng() % 2000) - 1000, (int)(rng() % 2000) - 1000}, 10 + (int)(rng() % 300)};
        border b = {};
        b.border = {{0, 0}, 30 + (int)(rng() % 3000), 30 + (int)(rng() % 3000)};
        Srs hex, chosen;
        ASSERT_EQ(mat_place_circle_hex(&c, &b.border, &hex.list, &hex.num), 0);
        ASSERT_EQ(mat_place_circle_into_border(&c, &b, &chosen.blocks, &chosen.num_pack, &chosen.list, &chosen.num), 0);
        ll d = 2 * c.r, grid = (b.border.w / d) * (b.border.h / d);
        int m = hex.count();
        // Only a strictly larger staggered count may replace the grid. Its records are compared
        // whole; for the grid the count is enough.
        if (m > grid) {
            staggered++;
            ASSERT_EQ(chosen.num, hex.num);
            ASSERT_TRUE(same_records(chosen.list, hex.list, hex.num));
        } else {
            grid_won++;
            ASSERT_EQ(chosen.count(), grid);
        }
        /* Circles never closer than a diameter, centres inside the area. */
        std::vector<Copy> copies = chosen.copies();
        std::vector<Pt> centres;
        for (const Copy &cp : copies) {
            // The circle's centre is not at the origin, so the copy's rotation moves it and has to
            // be applied before the offset.
            Pt q = turn({c.pc.x, c.pc.y}, cp.rot);
            centres.push_back({q.x + cp.ox, q.y + cp.oy});
            // One unit of slack is allowed at the border. Between circles only 1e-9 is, for the
            // rounding of hypot.
            ASSERT_GE(centres.back().x - c.r, -1);
            ASSERT_LE(centres.back().x + c.r, b.border.w + 1);
            ASSERT_GE(centres.back().y - c.r, -1);
            ASSERT_LE(centres.back().y + c.r, b.border.h + 1);
        }
        for (size_t i = 0; i < centres.size() && centres.size() <= 400; i++)
            for (size_t j = i + 1; j < centres.size(); j++)
                ASSERT_GE(hypot((double)centres[i].x - centres[j].x, (double)centres[i].y - centres[j].y), d - 1e-9);
    }
    EXPECT_GT(staggered, 50);
    EXPECT_GT(grid_won, 50);
}

TEST(PlaceCircleRows, FixedGapsTouchAndRowsStepE)
{
    Fixed fixed(1);
    mat_circle c = {{0, 0}, 100};
    // The width changes by 37 each time while the expected pitch stays 200: spare width must not
    // be spread between the circles.
    for (int w = 900; w < 1300; w += 37) {
        Srs r;
        ASSERT_EQ(mat_place_circle_sr(w, 1000, &c, &r.list, &r.num), 0);
        ASSERT_EQ(r.num, 2);
        // sqrt(3) / 2 * 200 is 173.2; adding 1 and cutting off gives 174. Rounding up keeps
        // neighbours in adjacent rows apart: 100 across and 174 up is a distance of about 200.7,
        // not below the diameter of 200.
        ll e = (ll)(sqrt(3.0) * 0.5 * 200 + 1.0);
        EXPECT_EQ(r.list[0].dx, 200);       /* touching in a row */
        EXPECT_EQ(r.list[0].dy, 2 * e);     /* a family every 2e */
        EXPECT_EQ(r.list[1].y - r.list[0].y, e); /* the other family e above */
        EXPECT_EQ(r.list[1].x - r.list[0].x, 100);
    }
}

/* The copies of one pair block, expanded. */
std::vector<Copy> pair_copies(const pack &block)
{
    std::vector<Copy> out;
    EXPECT_TRUE(expand(block.sr, block.num_sr, nullptr, 0, {0, 0}, 0, out));
    return out;
}

TEST(PlaceLPairs, NoOverlapAndInterlock)
{
    Geos geos;
    std::mt19937_64 rng(17);
    const int corner_of_type[4] = {0, 1, 2, 3}; /* UR, LR, LL, UL */
    const int types[4] = {PLACE_ENV_L_UR, PLACE_ENV_L_LR, PLACE_ENV_L_LL, PLACE_ENV_L_UL};
    for (int n = 0; n < 800; n++) {
        // The type changes with each case and the flag every fourth, so eight cases in a row cover
        // each type with both flags.
        int t = n % 4, flag = (n / 4) % 2;
        ll x = (ll)(rng() % 2000) - 1000, y = (ll)(rng() % 2000) - 1000;
        ll w = 200 + (ll)(rng() % 2000), h = 200 + (ll)(rng() % 2000);
        bool deep = n % 3 != 0;
        // A deep notch takes 50 to 89 percent of each side, which leaves room for the partner's
        // arm. Every third case takes 10 to 89 percent and is tested for overlap and box only.
        ll wn = w * (deep ? 50 + (ll)(rng() % 40) : 10 + (ll)(rng() % 80)) / 100;
        ll hn = h * (deep ? 50 + (ll)(rng() % 40) : 10 + (ll)(rng() % 80)) / 100;
        std::vector<Pt> outline = l_outline(x, y, w, h, wn, hn, corner_of_type[t]);
        place_env l;
        l.type = types[t];
        l.s.l.ext_rect = {{(int)x, (int)y}, (int)w, (int)h};
        // Types 0 and 1 have the notch on the right, types 0 and 3 at the top; otherwise it starts
        // at the box's own corner.
        ll nx = t == 0 || t == 1 ? x + w - wn : x, ny = t == 0 || t == 3 ? y + h - hn : y;
        l.s.l.int_rect = {{(int)nx, (int)ny}, (int)wn, (int)hn};
        SCOPED_TRACE(::testing::Message() << "type " << l.type << " flag " << flag << " L " << w << "x" << h << " notch "
                                          << wn << "x" << hn);
        Srs pair;
        place_rect box;
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int offset_y = -1;
        ASSERT_EQ(mat_place_l_pair(&l, flag, 0, &pair.blocks, &pair.num_pack, &box, &offset_y), 0);
        ASSERT_EQ(pair.num_pack, 1);
        EXPECT_EQ(offset_y, 0);
        std::vector<Copy> two = pair_copies(pair.blocks[0]);
        ASSERT_EQ(two.size(), 2u);
        GEOSGeometry *a = geos.polygon(place_copy(outline, two[0])), *b = geos.polygon(place_copy(outline, two[1]));
        GEOSGeometry *inter = GEOSIntersection_r(geos.ctx, a, b);
        double overlap = 0;
        GEOSArea_r(geos.ctx, inter, &overlap);
        // The two copies may share an edge, because an intersection without area still gives 0.
        EXPECT_EQ(overlap, 0.0);
        geos.destroy(inter);
        geos.destroy(a);
        geos.destroy(b);
        /* Both copies inside the pair's box. */
        for (const Copy &c : two)
            for (Pt p : place_copy(outline, c)) {
                ASSERT_GE(p.x, box.pll.x);
                ASSERT_GE(p.y, box.pll.y);
                ASSERT_LE(p.x, (ll)box.pll.x + box.w);
                ASSERT_LE(p.y, (ll)box.pll.y + box.h);
            }
        // Two separate outer boxes would take 2 * w * h, so a smaller pair box proves that the
        // copies reach into each other's notch.
        if (deep) {
            EXPECT_LT((double)box.w * box.h, 2.0 * w * h);
        }
    }
}

TEST(PlaceLPairs, PairsOnlyWithStrictlyMoreCopies)
{
    std::mt19937_64 rng(19);
    int pairs = 0, singles = 0;
    for (int n = 0; n < 600; n++) {
        place_env l;
        l.type = PLACE_ENV_L_UR;
        ll w = 200 + (ll)(rng() % 600), h = 200 + (ll)(rng() % 600);
        ll wn = w * (40 + (ll)(rng() % 50)) / 100, hn = h * (40 + (ll)(rng() % 50)) / 100;
        l.s.l.ext_rect = {{0, 0}, (int)w, (int)h};
        l.s.l.int_rect = {{(int)(w - wn), (int)(h - hn)}, (int)wn, (int)hn};
        border b = {};
        b.border = {{0, 0}, 500 + (int)(rng() % 3000), 500 + (int)(rng() % 3000)};
        bool stand = rng() % 3 != 0, lay = rng() % 3 != 0;
        if (!stand && !lay)
            stand = lay = true;
        Srs chosen, single;
        ASSERT_EQ(mat_place_l_into_border(&l, &b, 0, stand, lay, &chosen.blocks, &chosen.num_pack, &chosen.list,
                                          &chosen.num),
                  0);
        // The yardstick is rows of the L's outer box under the same flags and the same zero gap.
        ASSERT_EQ(mat_place_rect_rows(&l.s.l.ext_rect, &b.border, 0, stand, lay, &single.list, &single.num), 0);
        int f = single.count(), got = chosen.count();
        // A layout with blocks is a pair layout: each of its records must name block 0, and it
        // must beat the single count. On a tie the singles stay.
        if (chosen.num_pack > 0) {
            pairs++;
            EXPECT_GT(got, f);
            for (int i = 0; i < chosen.num; i++)
                EXPECT_EQ(chosen.list[i].sr_num, 0);
        } else {
            singles++;
            EXPECT_EQ(got, f);
        }
    }
    EXPECT_GT(pairs, 30);
    EXPECT_GT(singles, 30);
}

} // namespace
