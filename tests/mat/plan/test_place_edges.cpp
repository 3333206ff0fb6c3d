/*
 * Rows along the border edges (angle 0 to 3) through mat__place: every copy
 * of a rectangular or circular board has its grown box on the edge that its
 * turn names (bottom row: the angle's turn, left column one more, top row
 * two more, right column three more), L-shaped boards put the copies of the
 * bottom row (or left column) on their edge, a working area lower than two
 * boxes gives a single row, and with fixed gaps a row touches its edge and
 * is centred along it.
 */
#include <gtest/gtest.h>

#include <random>

#include "mat/mat_test_log.h"
#include "place_test_util.h"

using namespace place_test;

namespace {

// Boards go through run_place, the result is expanded into copies, and each copy's bounding box is
// compared with the area it should touch. copy_box boxes and grows the placed outline,
// working_area gives the target rectangle, and on_edge compares one side of the two. That side
// follows from the copy's turn relative to kRowTurn[angle], so a turn means nothing without its
// angle. One test draws random cases; the other two use fixed boards whose counts and gaps can be
// worked out by hand.
const ll MM = 400000;
// Turn of the bottom row for each angle. A copy's edge index is its turn minus this value, modulo
// 4: at angle 2 a copy of turn 0 gives (0 - 3) mod 4 = 1, the left column.
const int kRowTurn[4] = {1, 0, 3, 2};

struct Box {
    ll x0, y0, x1, y1;
};

Box copy_box(const std::vector<Pt> &outline, const Copy &c, ll grow)
{
    // Inverted limits let the first point set all four sides, so the outline needs at least one
    // point.
    Box b = {LLONG_MAX, LLONG_MAX, LLONG_MIN, LLONG_MIN};
    for (Pt p : place_copy(outline, c))
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y), b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    return {b.x0 - grow, b.y0 - grow, b.x1 + grow, b.y1 + grow};
}

/* The working area of mat__place for spacings of 0 or more. */
Box working_area(const border &b, const place_constraints &c)
{
    // The grown box already carries half the x spacing, so the inset is reduced by that half. With
    // a border distance of 5 * MM and a spacing of 4 * MM the inset is 3 * MM, and a box grown by
    // 2 * MM that touches it has its board 5 * MM from the border. A spacing above twice the
    // border distance makes d negative and the area larger than the border.
    ll d = c.border_dist - c.poly_dist_x / 2;
    return {b.border.pll.x + d, b.border.pll.y + d, (ll)b.border.pll.x + b.border.w - d, (ll)b.border.pll.y + b.border.h - d};
}

/* Does the grown box lie on edge k (0 bottom, 1 left, 2 top, 3 right)? */
bool on_edge(const Box &box, const Box &wa, int k)
{
    // Only the named side is compared, so a copy may stand anywhere along its edge. The two units
    // of slack allow for rounding.
    switch (k) {
    case 0: return llabs(box.y0 - wa.y0) <= 2;
    case 1: return llabs(box.x0 - wa.x0) <= 2;
    case 2: return llabs(box.y1 - wa.y1) <= 2;
    default: return llabs(box.x1 - wa.x1) <= 2;
    }
}

TEST(PlaceEdges, CopiesOnTheirEdges)
{
    log_clear();
    int live = live_blocks();
    std::mt19937_64 rng(23);
    auto uni = [&](ll lo, ll hi) { return std::uniform_int_distribution<ll>(lo, hi)(rng); };
    int columns = 0, two_rows = 0, l_checked = 0;
    // The flags are digits of n and repeat after 72 cases. Case 37 has angle 1, fixed gaps, stand
    // without lay (37 / 8 = 4, 4 % 3 = 1) and a circle (37 / 24 = 1).
    for (int n = 0; n < 400; n++) {
        border b = {};
        b.border = {{(int)uni(-100 * MM, 100 * MM), (int)uni(-100 * MM, 100 * MM)}, (int)uni(30 * MM, 300 * MM),
                    (int)uni(30 * MM, 300 * MM)};
        place_constraints c = {};
        c.border_dist = (int)uni(0, 5 * MM);
        c.poly_dist_x = (int)uni(0, 4 * MM);
        // Since the angle is n % 4, odd angles run with equal spacings and even angles with
        // independent ones.
        c.poly_dist_y = n % 2 ? c.poly_dist_x : (int)uni(0, 4 * MM);
        c.angle = n % 4;
        c.fixed_gaps = (char)((n / 4) % 2);
        c.lay = (n / 8) % 3 != 1;
        c.stand = (n / 8) % 3 != 2;
        int kind = (n / 24) % 3;
        ll w = uni(5 * MM, 50 * MM), h = uni(5 * MM, 50 * MM);
        std::vector<Pt> outline = kind == 0   ? rect_outline(uni(-50 * MM, 50 * MM), uni(-50 * MM, 50 * MM), w, h)
                                  : kind == 1 ? circle_outline(uni(-50 * MM, 50 * MM), 0, w / 2)
                                              : l_outline(0, 0, w, h, w * uni(40, 70) / 100, h * uni(40, 70) / 100, (int)uni(0, 3));
        SCOPED_TRACE(::testing::Message() << "case " << n << " kind " << kind << " angle " << c.angle << " fixed "
                                          << (int)c.fixed_gaps << " lay " << c.lay << " stand " << c.stand);
        Result r;
        run_place(outline, b, c, r);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.num_pack, 0);
        Box wa = working_area(b, c);
        // Halved as an integer, as in working_area, so an odd spacing loses the same half unit on
        // both sides of the comparison.
        ll grow = c.poly_dist_x / 2;
        std::vector<Copy> copies = r.copies();
        for (const Copy &cp : copies) {
            // The remainder of a negative difference is negative in C++, hence the added 4 before
            // the second modulo.
            int k = ((cp.rot - kRowTurn[c.angle]) % 4 + 4) % 4;
            // Both counters run before the L partners are skipped, so they include copies whose
            // edge is not checked.
            columns += k == 1;
            two_rows += k == 2;
            if (kind == 2 && k >= 2)
                continue; /* the partners of an L pair */
            l_checked += kind == 2;
            Box cb = copy_box(outline, cp, grow);
            ASSERT_TRUE(on_edge(cb, wa, k)) << "turn " << cp.rot << " edge " << k << " box " << cb.x0 - wa.x0 << " "
                                            << cb.y0 - wa.y0 << " " << cb.x1 - wa.x0 << " " << cb.y1 - wa.y0 << " area "
                                            << wa.x1 - wa.x0 << " " << wa.y1 - wa.y0 << " dist " << c.poly_dist_x << " "
                                            << c.poly_dist_y << " sr " << r.list[0].nx << "x" << r.list[0].ny << " n "
                                            << r.num_sr;
        }
    }
    // These minimums keep the loop from passing on layouts that hardly ever have a second column,
    // a second row or an L to check.
    EXPECT_GT(columns, 100);
    EXPECT_GT(two_rows, 100);
    EXPECT_GT(l_checked, 100);
    EXPECT_EQ(live_blocks(), live);
}

TEST(PlaceEdges, LowAreaGivesOneRowAndFixedGapsCentreIt)
{
    log_clear();
    std::vector<Pt> outline = rect_outline(0, 0, 20 * MM, 10 * MM);
    for (int fixed = 0; fixed < 2; fixed++)
        for (int angle = 0; angle < 4; angle++) {
            SCOPED_TRACE(::testing::Message() << "angle " << angle << " fixed " << fixed);
            border b = {};
            /* Room for 1.5 boxes across the rows and many along them. */
            ll side = angle % 2 ? 10 * MM : 20 * MM, face = angle % 2 ? 20 * MM : 10 * MM;
            // All distances are 0, so the working area is the whole border. At angle 0 the board
            // stands 10 * MM wide and 20 * MM high: 11 faces and a third fit along the width, and
            // a height of 30 * MM has no room for a second row.
            b.border = {{0, 0}, (int)(11 * face + face / 3), (int)(side * 3 / 2)};
            place_constraints c = {};
            c.angle = angle;
            c.fixed_gaps = (char)fixed;
            c.lay = 1;
            c.stand = 0;
            Result r;
            run_place(outline, b, c, r);
            ASSERT_EQ(r.status, 0);
            ASSERT_EQ(r.num_sr, 1);
            std::vector<Copy> copies = r.copies();
            ASSERT_EQ(copies.size(), 11u);
            Box first = copy_box(outline, copies.front(), 0), last = copy_box(outline, copies.back(), 0);
            for (const Copy &cp : copies) {
                EXPECT_EQ(cp.rot, kRowTurn[angle]);
                // The row rests on the bottom for every angle, because the angle changes the turn
                // of the bottom row and not its place.
                EXPECT_EQ(copy_box(outline, cp, 0).y0, 0);
            }
            if (fixed) {
                /* Touching copies, the row centred along the edge. */
                EXPECT_EQ(r.list[0].dx, face);
                // The first and last copy may come in either order along x, so the outer sides are
                // taken from both.
                ll left = std::min(first.x0, last.x0), right = b.border.w - std::max(first.x1, last.x1);
                // An odd remainder cannot be split evenly: at angle 0 the spare 1333333 units
                // become 666666 and 666667.
                EXPECT_LE(llabs(left - right), 1);
            }
        }
}

TEST(PlaceEdges, LPairsWithTheLargerYSpacingStayOnTheirEdges)
{
    log_clear();
    Geos geos;
    for (int angle = 0; angle < 4; angle++)
        for (int corner = 0; corner < 4; corner++)
            for (int height = 0; height < 2; height++) {
                SCOPED_TRACE(::testing::Message() << "angle " << angle << " corner " << corner << " height " << height);
                std::vector<Pt> outline = l_outline(0, 0, 20 * MM, 15 * MM, 12 * MM, 9 * MM, corner);
                border b = {};
                b.border = {{0, 0}, (int)(200 * MM), (int)(height ? 60 * MM : 40 * MM)};
                place_constraints c = {};
                c.angle = angle;
                // The x spacing and the border distance stay 0, so the boxes are not grown and the
                // working area equals the panel.
                c.poly_dist_y = 2 * MM;
                c.lay = 1;
                Result r;
                run_place(outline, b, c, r);
                ASSERT_EQ(r.status, 0);
                std::vector<Copy> copies = r.copies();
                ASSERT_GT(copies.size(), 10u);
                Box wa = working_area(b, c);
                for (const Copy &cp : copies) {
                    int k = ((cp.rot - kRowTurn[angle]) % 4 + 4) % 4;
                    // Copies turned by two are held to the top edge only in the higher panel; in
                    // the lower one they can be the partners of the bottom row.
                    if (k == 0 || (k == 2 && height)) {
                        EXPECT_TRUE(on_edge(copy_box(outline, cp, 0), wa, k)) << "turn " << cp.rot;
                    }
                }
                // The required distance is 0, the smaller of the two spacings, so this finds
                // overlaps and copies outside the panel.
                LayoutCheck chk = check_layout(geos, outline, copies, b.border, 0, 0);
                EXPECT_EQ(chk.fault, "");
            }
}

} // namespace
