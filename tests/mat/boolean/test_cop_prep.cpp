/* Retry preprocessing of operand arrays: operands without area, duplicate
 * strokes, strokes that continue each other and the shifts between tries.
 * Duplicate removal and merging are checked against a pointwise evaluation
 * of the arrays before and after. */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "support/log_recorder.h"

namespace {

// Drives the in-place preparation steps on small operand arrays and reads back what they did.
// Marks live in one engine-wide array that runs parallel to the operands: mat_cop_mark_no_area
// clears and fills it, so the tests call it before duplicate removal or merging adds further
// marks. Merging also rewrites the coordinates of the stroke that stays, while shifting changes
// coordinates and is tested without marks. The two random tests keep a copy of the array, then ask
// array_holds about a grid of points with and without the marks, and compare points where its
// clear flag stays true.
const unsigned char *marks() { return mat_cop_op_marks()->ignored; }

// Lists the marked positions in ascending order, so a test can compare them with a plain list. Any
// nonzero reason counts here; where the reason matters the test looks at marks() itself. num is
// the length of the array marked last.
std::vector<int> marked(int num)
{
    std::vector<int> out;
    for (int i = 0; i < num; i++)
        if (marks()[i])
            out.push_back(i);
    return out;
}

// Builds a one-polygon contour around (x, y). The checks are EXPECT and not ASSERT because a gtest
// ASSERT returns without a value and does not compile in a function that returns a pointer. The
// temporary polygon is freed here; the caller frees the returned contour.
mat_cont_struc *square_cont(int x, int y, int r)
{
    const mat_square sq = {{x, y}, r};
    mat_cont_struc *poly = nullptr, *c = nullptr;
    EXPECT_EQ(mat__cont_square(&sq, &poly), 0);
    EXPECT_EQ(mat__cont_create(2, &c), 0);
    EXPECT_EQ(mat__cont_add_phys_poly(poly, &c), 0);
    mat__cont_free(poly);
    return c;
}

/* ---- operands without area ---- */

TEST(CopPrep, OperandsWithoutAreaAreMarkedBeforeTheFirstTry)
{
    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    mat_cont_struc *full = square_cont(0, 0, 100);

    // The positions are what the expected list below names, so an operand put in the middle shifts
    // the numbers after it. Up to 7 the operands come in pairs of one kind, one without area and
    // one with it.
    std::vector<cont_op> ops;
    ops.push_back(line_op(0, 0, 100, 0, 0, 0, 1));   /* 0: zero width */
    ops.push_back(line_op(0, 0, 100, 0, 5, 0, 1));   /* 1 */
    ops.push_back(circle_op(0, 0, 0, 1));            /* 2: radius 0 */
    ops.push_back(circle_op(0, 0, 7, 3));            /* 3 */
    ops.push_back(cont_shape_op(empty, 1));          /* 4: empty contour */
    ops.push_back(cont_shape_op(full, 2));           /* 5 */
    ops.push_back(rect_op(0, 0, 10, 0, 1));          /* 6: zero height */
    ops.push_back(rect_op(0, 0, 10, 3, 1));          /* 7 */
    cont_op poly;
    memset(&poly, 0, sizeof poly);
    poly.shape.type = MAT_SHAPE_POLY;
    poly.op = 1;
    ops.push_back(poly);                             /* 8: never marked */
    // These copies inherit the zeroed record, so changing the type alone gives a shape with no
    // extent.
    cont_op pt = poly, seg = poly, sq0 = poly, arc0 = poly;
    pt.shape.type = MAT_SHAPE_POINT;                 /* 9 */
    ops.push_back(pt);
    seg.shape.type = MAT_SHAPE_SEG;                  /* 10 */
    ops.push_back(seg);
    sq0.shape.type = MAT_SHAPE_SQUARE;               /* 11: r 0 */
    ops.push_back(sq0);
    arc0.shape.type = MAT_SHAPE_ARC;                 /* 12: width 0 */
    // The ends differ, so it is the zero width that leaves this arc without area, not a missing
    // length.
    arc0.shape.s.arc.ps = {0, 10};
    arc0.shape.s.arc.pe = {10, 0};
    ops.push_back(arc0);

    // The mark record outlives a single test, so the count starts here from a known value.
    mat_cop_op_marks()->num_ignored = 0;
    ASSERT_EQ(mat_cop_mark_no_area(ops.data(), (int)ops.size()), 0);
    // One operand of each of the first four pairs, then the point, the segment, the square and the
    // arc: eight in all. The polygon at 8 is left out although its record holds nothing but a type
    // and an operation.
    EXPECT_EQ(marked((int)ops.size()), (std::vector<int>{0, 2, 4, 6, 9, 10, 11, 12}));
    EXPECT_EQ(mat_cop_op_marks()->num_ignored, 8);
    for (int i : marked((int)ops.size()))
        EXPECT_EQ(marks()[i], MAT_COP_IGN_NO_AREA);

    /* A fresh call clears the marks of the last. */
    ASSERT_EQ(mat_cop_mark_no_area(ops.data() + 1, 1), 0);
    // The call started one operand further on, so mark 0 now speaks for the stroke of width 5. The
    // first call had set mark 0 for the zero-width stroke.
    EXPECT_EQ(marks()[0], 0);
    EXPECT_EQ(mat_cop_op_marks()->num_ignored, 0);

    /* A contour whose limits cannot be read gives the contour's status. */
    cont_op bad = cont_shape_op((mat_cont_struc *)16, 1);
    log_clear();
    // The address 16 is not null but holds no contour. The expected status is a MAT_CONT one: the
    // error of the contour layer comes through without being turned into a MAT_COP code.
    EXPECT_EQ(mat_cop_mark_no_area(&bad, 1), MAT_CONT_ERR_ARG);
    mat__cont_free(empty);
    mat__cont_free(full);
}

/* ---- duplicate strokes ---- */

TEST(CopPrep, IdenticalStrokesKeepTheLastOnce)
{
    // The filler strokes start 1000 units apart, so no two of them are alike and a mark on one
    // would be a false match.
    std::vector<cont_op> ops;
    for (int i = 0; i < 9; i++)
        ops.push_back(line_op(1000 * i, 0, 1000 * i + 500, 300, 20, 0, 1));
    // Positions 2, 5 and 7 form one group: same ends, width, cap and operation. The last of them,
    // 7, has to stay.
    ops[2] = line_op(0, 5000, 4000, 9000, 40, 0, 1);
    ops[5] = line_op(4000, 9000, 0, 5000, 40, 0, 1); /* drawn the other way */
    ops[7] = line_op(0, 5000, 4000, 9000, 40, 0, 1);
    // Needed before duplicate removal, since marks left from another array would otherwise apply
    // to these positions.
    ASSERT_EQ(mat_cop_mark_no_area(ops.data(), 9), 0);
    int n = -1;
    ASSERT_EQ(mat_cop_remove_duplicates(ops.data(), 9, &n), 0);
    // Three equal strokes less the one that stays.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(marked(9), (std::vector<int>{2, 5}));
    EXPECT_EQ(marks()[2], MAT_COP_IGN_DUPLICATE);
    /* Running again marks nothing new. */
    ASSERT_EQ(mat_cop_remove_duplicates(ops.data(), 9, &n), 0);
    // The count covers new marks, not the total. Positions 2 and 5 are already out of play, which
    // leaves 7 without a partner.
    EXPECT_EQ(n, 0);
}

// A copy may go only if the array still describes the same region, and that depends on the
// operations of both copies and of what lies between them. Codes 1, 2 and 3 act as union,
// intersection and subtraction, applied from left to right.
TEST(CopPrep, DuplicatesRespectTheOperations)
{
    struct Case {
        std::vector<int> ops; /* S T S ... by position; S at the even positions */
        std::vector<int> want;
    };
    // S runs along the x axis and T crosses it at (500, 0). Each covers area the other does not,
    // so S, T, their union and their intersection are four different regions.
    const cont_op S = line_op(0, 0, 1000, 0, 50, 0, 1), T = line_op(500, -500, 500, 500, 50, 0, 1);
    // Turns a row into operands; codes and which must be equally long, and any letter other than S
    // gives T. The operation field has two bytes, hence the cast.
    auto build = [&](const std::vector<int> &codes, const std::vector<char> &which) {
        std::vector<cont_op> v;
        for (size_t i = 0; i < codes.size(); i++) {
            cont_op c = which[i] == 'S' ? S : T;
            c.op = (int16_t)codes[i];
            v.push_back(c);
        }
        return v;
    };
    // want lists the positions to be marked. For the last row, (T u S) n S is S, but without the
    // middle copy it would be T n S, so nothing may go. In TSS with 1, 3, 1 the subtraction is
    // undone by the union after it, so position 1 can go.
    struct Row {
        const char *shapes;
        std::vector<int> codes;
        std::vector<int> want;
    } rows[] = {
        {"STS", {1, 1, 2}, {}},        /* S u T n S is S: both copies stay */
        {"STS", {1, 1, 1}, {0}},       /* the start goes: T adds itself */
        {"STS", {1, 3, 3}, {}},        /* S - T - S is empty, not T - S */
        {"STS", {1, 2, 1}, {}},        /* (S n T) u S is S, not T u S */
        {"TSTS", {1, 1, 2, 1}, {1}},   /* an intersection between does not matter */
        {"TSS", {1, 3, 1}, {1}},       /* 1 and 3 agree: the later decides */
        {"TSS", {1, 2, 2}, {1}},       /* two intersections agree */
        {"TSS", {1, 2, 1}, {}},        /* an intersection does not */
        {"TSS", {1, 1, 2}, {}},
    };
    for (const Row &row : rows) {
        std::vector<char> which(row.shapes, row.shapes + strlen(row.shapes));
        std::vector<cont_op> ops = build(row.codes, which);
        ASSERT_EQ(mat_cop_mark_no_area(ops.data(), (int)ops.size()), 0);
        int n = -1;
        ASSERT_EQ(mat_cop_remove_duplicates(ops.data(), (int)ops.size(), &n), 0);
        // The message reads three codes, so a row needs at least three operands.
        EXPECT_EQ(marked((int)ops.size()), row.want) << row.shapes << " " << row.codes[0] << row.codes[1]
                                                     << row.codes[2];
        // No operand here lacks area, so the marks found are exactly those this call counted.
        EXPECT_EQ(n, (int)row.want.size());
    }
}

/* Marks must never change what an array means. */
TEST(CopPrep, DuplicateRemovalKeepsEveryArraysRegion)
{
    // A fixed seed makes the case number in a failure message enough to find the same array again.
    std::mt19937 rng(4711);
    // The first and fourth strokes differ only in the cap, so they are near copies that must not
    // be taken for equal. The fifth starts and ends at the same point. The operation given here is
    // replaced below.
    const cont_op pool[] = {
        line_op(0, 0, 600, 0, 60, 0, 1),     line_op(300, -300, 300, 300, 50, 0, 1),
        line_op(-100, 200, 500, -100, 40, 1, 1), line_op(0, 0, 600, 0, 60, 1, 1),
        line_op(200, 100, 200, 100, 90, 0, 1),
    };
    const int cases = cop_test_count(1500, 300);
    int marked_any = 0;
    for (int k = 0; k < cases; k++) {
        // Two to seven strokes from a pool of five, so repeats are frequent, and certain from six
        // strokes on.
        const int n = 2 + (int)(rng() % 6);
        std::vector<cont_op> ops;
        for (int i = 0; i < n; i++) {
            cont_op c = pool[rng() % 5];
            // Half the strokes are drawn backwards, because direction must not matter when copies
            // are compared.
            if (rng() % 2)
                std::swap(c.shape.s.line.seg.ps, c.shape.s.line.seg.pe);
            c.op = (int16_t)(1 + rng() % 3);
            ops.push_back(c);
        }
        // The copy is evaluated without marks and gives the region the marked array has to match.
        const std::vector<cont_op> before = ops;
        ASSERT_EQ(mat_cop_mark_no_area(ops.data(), n), 0);
        int m = 0;
        ASSERT_EQ(mat_cop_remove_duplicates(ops.data(), n, &m), 0);
        marked_any += m > 0;
        // The grid reaches 40 units beyond the outermost stroke ends in x on the left and in y on
        // both sides. It has 38 columns and 36 rows, or 1368 points for each case.
        for (double x = -140; x <= 740; x += 23.7)
            for (double y = -340; y <= 340; y += 19.3) {
                // Both evaluations share the flag, so a point is compared only if neither of them
                // cleared it.
                bool clear = true;
                const bool a = array_holds(before, nullptr, x, y, 0.5, &clear);
                const bool b = array_holds(ops, marks(), x, y, 0.5, &clear);
                if (clear) {
                    ASSERT_EQ(a, b) << "case " << k << " at " << x << "," << y;
                }
            }
    }
    // Without this the test would also pass if nothing were ever removed.
    EXPECT_GT(marked_any, cases / 4);
}

/* ---- strokes that continue each other ---- */

TEST(CopPrep, ContinuingStrokesMergeWithTheirRecord)
{
    std::vector<cont_op> ops = {line_op(0, 0, 1000, 0, 30, 0, 1), line_op(1000, 0, 2500, 0, 30, 0, 1)};
    ASSERT_EQ(mat_cop_mark_no_area(ops.data(), 2), 0);
    log_clear();
    // The start value is no possible count, so a call that leaves n unwritten shows up.
    int n = -1;
    ASSERT_EQ(mat_cop_merge_strokes(ops.data(), 2, &n), 0);
    EXPECT_EQ(n, 1);
    // The earlier stroke takes over the whole run from 0 to 2500 and the later one is marked. The
    // operand array itself is changed, so a caller who needs the old ends must keep a copy.
    EXPECT_EQ(ops[0].shape.s.line.seg.ps.x, 0);
    EXPECT_EQ(ops[0].shape.s.line.seg.pe.x, 2500);
    EXPECT_EQ(marked(2), (std::vector<int>{1}));
    EXPECT_EQ(marks()[1], MAT_COP_IGN_MERGED);
    // The record gives the operands before and after: two strokes, of which one is left.
    EXPECT_EQ(log_recorder::count_text("Contourization params: 2 1 GL"), 1);
    /* Written at type "NONE": level 1 and no type word. */
    ASSERT_EQ(log_records().size(), 1u);
    EXPECT_EQ(log_records()[0].level, 1);
    EXPECT_EQ(log_records()[0].type, "");
}

// Each row breaks a condition for joining two strokes that otherwise meet at (1000, 0), so a
// failure names the condition that was dropped.
TEST(CopPrep, StrokesThatDoNotMerge)
{
    struct Row {
        const char *why;
        std::vector<cont_op> ops;
    };
    // The intersection row shows why the operation matters: cutting with both strokes leaves only
    // what they share around x 1000, while cutting with the joined stroke would leave the length
    // from 0 to 2500. In the bent row the second stroke rises 10 in 1000, about 0.57 degrees. In
    // the apart row a circle stands between the two.
    const std::vector<Row> rows = {
        {"widths", {line_op(0, 0, 1000, 0, 30, 0, 1), line_op(1000, 0, 2500, 0, 31, 0, 1)}},
        {"caps", {line_op(0, 0, 1000, 0, 30, 0, 1), line_op(1000, 0, 2500, 0, 30, 1, 1)}},
        {"ops", {line_op(0, 0, 1000, 0, 30, 0, 1), line_op(1000, 0, 2500, 0, 30, 0, 3)}},
        {"apart", {line_op(0, 0, 1000, 0, 30, 0, 1), circle_op(9, 9, 9, 1), line_op(1000, 0, 2500, 0, 30, 0, 1)}},
        {"intersections", {rect_op(-50, -50, 9000, 100, 1), line_op(0, 0, 1000, 0, 30, 0, 2),
                           line_op(1000, 0, 2500, 0, 30, 0, 2)}},
        {"bent", {line_op(0, 0, 1000, 0, 30, 0, 1), line_op(1000, 0, 2000, 10, 30, 0, 1)}},
        {"start subtracted", {line_op(0, 0, 1000, 0, 30, 0, 3), line_op(1000, 0, 2500, 0, 30, 0, 3)}},
    };
    for (const Row &row : rows) {
        // Merging writes into the operands, so it works on a copy of the constant row.
        std::vector<cont_op> ops = row.ops;
        const int num = (int)ops.size();
        ASSERT_EQ(mat_cop_mark_no_area(ops.data(), num), 0);
        int n = -1;
        log_clear();
        ASSERT_EQ(mat_cop_merge_strokes(ops.data(), num, &n), 0);
        EXPECT_EQ(n, 0) << row.why;
        EXPECT_TRUE(marked(num).empty()) << row.why;
        // The record is written even when nothing merges, with the same count twice. The log is
        // cleared for each row, so exactly one is expected.
        const std::string rec = "Contourization params: " + std::to_string(num) + " " + std::to_string(num) + " GL";
        EXPECT_EQ(log_recorder::count_text(rec), 1) << row.why;
    }
}

// Intersections that continue each other stay apart, but a second cut with the same stroke changes
// nothing, so that pair may merge. The second array checks that one merge does not end the search.
TEST(CopPrep, DuplicateIntersectionsMergeAndTheSearchGoesOn)
{
    /* i, a copy of i (op 2, the duplicate row) and a stroke continuing i
     * further on: the copy goes and the search reaches the third. */
    std::vector<cont_op> ops = {rect_op(-50, -50, 9000, 100, 1), line_op(0, 0, 1000, 0, 30, 0, 2),
                                line_op(1000, 0, 0, 0, 30, 0, 2)};
    ASSERT_EQ(mat_cop_mark_no_area(ops.data(), 3), 0);
    int n = -1;
    ASSERT_EQ(mat_cop_merge_strokes(ops.data(), 3, &n), 0);
    EXPECT_EQ(n, 1);
    // Here the earlier copy stays and the later one is marked, the reverse of
    // mat_cop_remove_duplicates, which keeps the last.
    EXPECT_EQ(marked(3), (std::vector<int>{2}));

    // The middle stroke nearly covers the first: its ends are 3 units off and it leans by about
    // 0.34 degrees. It is absorbed, and then the third stroke extends the first to 2000, which
    // makes two merges.
    std::vector<cont_op> run = {line_op(0, 0, 1000, 0, 30, 0, 1), line_op(0, 3, 1000, -3, 30, 0, 1),
                                line_op(1000, 0, 2000, 0, 30, 0, 1)};
    ASSERT_EQ(mat_cop_mark_no_area(run.data(), 3), 0);
    ASSERT_EQ(mat_cop_merge_strokes(run.data(), 3, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(run[0].shape.s.line.seg.pe.x, 2000);
}

TEST(CopPrep, FlatnessDecidesNearlyStraightMerges)
{
    /* Bends of about 0.1 degrees: (105, 3) then (112, 3) merge into 217
     * units (|sin h| L^2 = 84); (145, 5) then (153, 5) make 298 units
     * (160) and stay apart.  The bend is checked against the flatness
     * rule in doubles here. */
    struct Row {
        // (a, b) is the vector of the first stroke and (c, d) that of the second, which starts
        // where the first ends.
        int a, b, c, d;
        int merged;
    } rows[] = {{105, 3, 112, 3, 1}, {145, 5, 153, 5, 0}};
    for (const Row &row : rows) {
        const double h = fabs(atan2(row.d, row.c) - atan2(row.b, row.a));
        // Keeps both rows in the range of bends where the length decides. Smaller bends, as in the
        // last case of this test, merge without regard to length.
        ASSERT_GT(h, 0.02 * M_PI / 180);
        ASSERT_LT(h, 0.2 * M_PI / 180);
        const double len = hypot(row.a + row.c, row.b + row.d);
        // Confirms the expectation of the row from the rule itself before the engine is asked: 84
        // is within the limit of 100, 160 is not.
        ASSERT_EQ(fabs(sin(h)) * len * len <= 100.0, row.merged == 1);
        std::vector<cont_op> ops = {line_op(0, 0, row.a, row.b, 30, 0, 1),
                                    line_op(row.a, row.b, row.a + row.c, row.b + row.d, 30, 0, 1)};
        ASSERT_EQ(mat_cop_mark_no_area(ops.data(), 2), 0);
        int n = -1;
        ASSERT_EQ(mat_cop_merge_strokes(ops.data(), 2, &n), 0);
        EXPECT_EQ(n, row.merged) << row.a;
    }
    /* 0.01 degrees: merged at any length. */
    std::vector<cont_op> ops = {line_op(-500000, 0, 0, 0, 30, 0, 1), line_op(0, 0, 500000, 87, 30, 0, 1)};
    ASSERT_EQ(mat_cop_mark_no_area(ops.data(), 2), 0);
    int n = -1;
    ASSERT_EQ(mat_cop_merge_strokes(ops.data(), 2, &n), 0);
    // By the flatness rule this pair would be far out: 0.000174 times a length of 1e6 squared is
    // about 1.7e8. It merges because the bend is so small.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ops[0].shape.s.line.seg.ps.x, -500000);
    EXPECT_EQ(ops[0].shape.s.line.seg.pe.x, 500000);
    EXPECT_EQ(ops[0].shape.s.line.seg.pe.y, 87);
}

TEST(CopPrep, MergingKeepsEveryArraysRegion)
{
    std::mt19937 rng(99);
    const int cases = cop_test_count(1000, 200);
    int merged_any = 0;
    for (int k = 0; k < cases; k++) {
        /* Strokes along one line through the origin with direction (dx,
         * dy), pieces between random stations, plus a crossing stroke. */
        const int dx = 1 + (int)(rng() % 5), dy = (int)(rng() % 5) - 2;
        // Four stations out of 0, 40, up to 320. With so few, strokes often share an end exactly,
        // overlap or coincide, which is what merging looks for.
        std::vector<int> st;
        for (int i = 0; i < 4; i++)
            st.push_back((int)(rng() % 9) * 40);
        // Drawn once for each array, since strokes that differ in width or cap do not merge.
        const int cap = (int)(rng() % 2), r = 15 + (int)(rng() % 20);
        std::vector<cont_op> ops;
        const int n = 2 + (int)(rng() % 4);
        for (int i = 0; i < n; i++) {
            const int a = st[rng() % 4], b = st[rng() % 4];
            cont_op c = rng() % 5 == 0 ? line_op(100, -200, 150, 300, 25, 0, 1)
                                       : line_op(a * dx, a * dy, b * dx, b * dy, r, cap, 1);
            // Equal stations would give a stroke without length, so its end moves on by 40 steps.
            // With direction (2, 1) and both stations at 80, the stroke runs from (160, 80) to
            // (240, 120).
            if (c.shape.s.line.seg.ps.x == c.shape.s.line.seg.pe.x &&
                c.shape.s.line.seg.ps.y == c.shape.s.line.seg.pe.y)
                c.shape.s.line.seg.pe.x += 40 * dx, c.shape.s.line.seg.pe.y += 40 * dy;
            c.op = (int16_t)(1 + rng() % 3);
            // Merging needs equal operations, and independent draws would seldom give long runs of
            // them. So about half the strokes repeat the operation before them, and a first stroke
            // gets 1.
            if (rng() % 2)
                c.op = ops.empty() ? 1 : ops.back().op;
            ops.push_back(c);
        }
        const std::vector<cont_op> before = ops;
        ASSERT_EQ(mat_cop_mark_no_area(ops.data(), n), 0);
        int m = 0;
        ASSERT_EQ(mat_cop_merge_strokes(ops.data(), n, &m), 0);
        merged_any += m > 0;
        // Stations reach 360 after the extension, so strokes end at most at 1800 in x and 720 in y
        // on either side, plus a width below 35. The grid covers that.
        for (double x = -60; x <= 2000; x += 17.3)
            for (double y = -1000; y <= 1000; y += 21.1) {
                bool clear = true;
                const bool a = array_holds(before, nullptr, x, y, 0.5, &clear);
                const bool b = array_holds(ops, marks(), x, y, 0.5, &clear);
                if (clear) {
                    ASSERT_EQ(a, b) << "case " << k << " at " << x << "," << y;
                }
            }
    }
    EXPECT_GT(merged_any, cases / 5);
}

/* ---- shifts ---- */

TEST(CopPrep, ShiftRowsAndMoves)
{
    std::vector<cont_op> ops = {line_op(0, 0, 10, 0, 5, 0, 1), line_op(0, 0, 10, 0, 5, 0, 1),
                                line_op(0, 0, 10, 0, 5, 0, 1)};
    log_clear();
    // Shift 1 moves operand i by i here, the same amount in x and y.
    ASSERT_EQ(mat_cop_shift(ops.data(), 3, 1), 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ops[i].shape.s.line.seg.ps.x, i);
        EXPECT_EQ(ops[i].shape.s.line.seg.ps.y, i);
        EXPECT_EQ(ops[i].shape.s.line.seg.pe.x, 10 + i);
    }
    // After the number of the try come the first shift 0, the step 1 and the bound 2. The sequence
    // turns round when it reaches the bound on either side.
    EXPECT_EQ(log_recorder::count_text("Contourization params: #1 0 1 2 SK"), 1);

    /* Row 1 runs 0, 1, 2, 1, 0, -1, -2, -1, 0, 1; other kinds keep s. */
    std::vector<cont_op> many;
    for (int i = 0; i < 11; i++)
        many.push_back(i == 4 ? cont_op{} : circle_op(0, 0, 5, 1));
    many[4].shape.type = MAT_SHAPE_POINT;
    ASSERT_EQ(mat_cop_shift(many.data(), 11, 1), 0);
    // Entries 4 and 5 are both 0 because the point at 4 takes no step, so the circle after it gets
    // the value that was due there.
    const int want[] = {0, 1, 2, 1, 0, 0, -1, -2, -1, 0, 1};
    for (int i = 0; i < 11; i++)
        if (i != 4) {
            EXPECT_EQ(many[i].shape.s.circle.pc.x, want[i]) << i;
        }

    // The row depends on the number of operands and the try. The same try 2 gives steps of 2 for
    // 5000 operands and 10 for 20000, and tries 7 and 9 start and step downwards while the bound
    // stays positive.
    int s, d, b;
    mat_cop_shift_row(5000, 2, &s, &d, &b);
    EXPECT_EQ((std::vector<int>{s, d, b}), (std::vector<int>{2, 2, 20}));
    mat_cop_shift_row(5000, 3, &s, &d, &b);
    EXPECT_EQ((std::vector<int>{s, d, b}), (std::vector<int>{10, 10, 200}));
    mat_cop_shift_row(20000, 2, &s, &d, &b);
    EXPECT_EQ((std::vector<int>{s, d, b}), (std::vector<int>{10, 10, 200}));
    mat_cop_shift_row(500, 9, &s, &d, &b);
    EXPECT_EQ((std::vector<int>{s, d, b}), (std::vector<int>{-10, -10, 200}));
    mat_cop_shift_row(500, 7, &s, &d, &b);
    EXPECT_EQ((std::vector<int>{s, d, b}), (std::vector<int>{-2, -2, 20}));

    std::vector<cont_op> big(5000, circle_op(0, 0, 5, 1));
    log_clear();
    ASSERT_EQ(mat_cop_shift(big.data(), 5000, 2), 0);
    ASSERT_EQ(mat_cop_shift(big.data(), 5000, 3), 0);
    EXPECT_EQ(log_recorder::count_text("Contourization params: #2 2 2 20 SK"), 1);
    EXPECT_EQ(log_recorder::count_text("Contourization params: #3 10 10 200 SK"), 1);
    // Shifts add up, since each call moves the operands from where the last one left them: 2 from
    // try 2 and 10 from try 3.
    EXPECT_EQ(big[0].shape.s.circle.pc.x, 12);

    /* One operand: nothing moves and nothing is logged. */
    std::vector<cont_op> one = {line_op(0, 0, 10, 0, 5, 0, 1)};
    log_clear();
    ASSERT_EQ(mat_cop_shift(one.data(), 1, 4), 0);
    EXPECT_EQ(one[0].shape.s.line.seg.ps.x, 0);
    EXPECT_TRUE(log_records().empty());
}

TEST(CopPrep, ShiftMovesEveryKindAndContoursInPlace)
{
    /* An indexed plane with 12 holes. */
    mat_cont_struc *c = square_cont(0, 0, 1000000);
    // The centres run from -800000 to 740000, so with 20000 to each side the holes lie apart from
    // each other and inside the outer square.
    for (int k = 0; k < 12; k++) {
        const mat_square sq = {{-800000 + 140000 * k, 0}, 20000};
        mat_cont_struc *hole = nullptr;
        ASSERT_EQ(mat__cont_square(&sq, &hole), 0);
        // Reversing the direction makes the square a hole when it is added.
        ASSERT_EQ(mat__poly_change_dir(hole), 0);
        ASSERT_EQ(mat__cont_add_phys_poly(hole, &c), 0);
        mat__cont_free(hole);
    }
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    // Without an index the search at the end would not show that the index moved along.
    ASSERT_NE(c->e.hdr.h_ind_id, -1);
    // Taken by value, because the shift changes the contour in its own memory.
    const limits box0 = c[1].e.lim.limits;

    cont_op arc;
    memset(&arc, 0, sizeof arc);
    arc.shape.type = MAT_SHAPE_ARC;
    // Start, end and centre have to move together, or the arc would change its radius.
    arc.shape.s.arc.ps = {100, 0};
    arc.shape.s.arc.pe = {0, 100};
    arc.shape.s.arc.pc = {0, 0};
    arc.shape.s.arc.w = MAT_W_MAKE(10, 0);
    cont_op sq;
    memset(&sq, 0, sizeof sq);
    sq.shape.type = MAT_SHAPE_SQUARE;
    sq.shape.s.square.pc = {5, 5};
    sq.shape.s.square.r = 3;
    std::vector<cont_op> ops = {rect_op(0, 0, 5, 5, 1), arc, sq, cont_shape_op(c, 3)};
    /* Shift 2 (row 2): 1, 2, 3, 4. */
    ASSERT_EQ(mat_cop_shift(ops.data(), 4, 2), 0);
    EXPECT_EQ(ops[0].shape.s.rect.pll.x, 1);
    EXPECT_EQ(ops[1].shape.s.arc.ps.x, 102);
    EXPECT_EQ(ops[1].shape.s.arc.pc.y, 2);
    EXPECT_EQ(ops[2].shape.s.square.pc.x, 8);
    // The operand still points to the same contour, so whoever else holds the pointer sees the
    // moved one.
    EXPECT_EQ(ops[3].shape.s.cont, c);
    EXPECT_EQ(c[1].e.lim.limits.x_min, box0.x_min + 4);
    EXPECT_EQ(c[1].e.lim.limits.y_max, box0.y_max + 4);

    /* The hole index answers at the moved places: a box that touches only
     * the moved edge of the first hole finds it. */
    ind_list hits;
    ASSERT_EQ(tov__sort_ind_list_construct(&hits, 10, 10), 0);
    // The left edge of the first hole was at -820000 and is now at -819996; the box spans one unit
    // to either side of it.
    const limits probe = {-820000 + 4 - 1, 4, -820000 + 4 + 1, 5};
    ASSERT_EQ(mat__cont_get_touching_rough(c, &probe, &hits), 0);
    EXPECT_GE(hits.num, 1);
    tov__sort_ind_list_destruct(&hits);
    mat__cont_free(c);
}

// A shift is all or nothing: if one operand would leave the int range, those before it must not
// have moved either.
TEST(CopPrep, ShiftPastTheRangeMovesNothing)
{
    std::vector<cont_op> ops = {line_op(0, 0, 10, 0, 5, 0, 1), circle_op(INT_MAX - 2, 0, 5, 1),
                                line_op(0, 0, 10, 0, 5, 0, 1)};
    /* Shift 2 moves the circle by 2 (fits) and shift 4 by 2 as well; shift
     * 8 (row 8, s 10, 20) carries it past INT_MAX. */
    const std::vector<cont_op> before = ops;
    log_clear();
    // The first stroke would move by 10 and the circle by 20, which takes its centre from INT_MAX
    // - 2 beyond the range.
    EXPECT_EQ(mat_cop_shift(ops.data(), 3, 8), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("shifted operand within the int range"), 1);
    // The first stroke could have moved on its own, so this catches a check made only as each
    // operand is reached.
    EXPECT_EQ(memcmp(ops.data(), before.data(), ops.size() * sizeof(cont_op)), 0);

    /* An arc centre counts even when the ends are far from the edge. */
    cont_op arc;
    memset(&arc, 0, sizeof arc);
    arc.shape.type = MAT_SHAPE_ARC;
    arc.shape.s.arc.ps = {0, 0};
    arc.shape.s.arc.pe = {10, 0};
    arc.shape.s.arc.pc = {5, -INT_MAX + 3};
    arc.shape.s.arc.w = MAT_W_MAKE(10, 0);
    std::vector<cont_op> two = {line_op(0, 0, 10, 0, 5, 0, 1), arc};
    // Try 9 moves downwards, and -INT_MAX + 3 has room for only four units before it passes
    // INT_MIN.
    EXPECT_EQ(mat_cop_shift(two.data(), 2, 9), MAT_COP_ERR_ARG);
    EXPECT_EQ(two[0].shape.s.line.seg.ps.x, 0);
}

} // namespace
