/* The shape-pair dispatch: symmetry over every pair of kinds, the keys it
 * refuses, coarse-box rejection, tangent edges and empty contours. */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "mat/query/mat_int.h"
#include "mat/query/shape_test_util.h"

namespace {

// Integer coordinates only: pairs sort and compare with the standard operators, and the double
// values in dpt are not looked at here.
typedef std::vector<std::pair<int, int>> PointSet;

// Sorting makes the result independent of the order in which a routine found its points.
// Duplicates are kept on purpose, so a point reported twice still makes two sets differ and shows
// up as equal neighbours.
PointSet points_of(const ip &list)
{
    PointSet out;
    for (int i = 0; i < list.num; i++)
        out.push_back({list.pt[i].x, list.pt[i].y});
    std::sort(out.begin(), out.end());
    return out;
}

// Each test gets its own zeroed and constructed list and an empty log, so counts of logged checks
// start from nothing.
class IntShape : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_clear();
        // If this fails, the test body is skipped but TearDown still runs, on the list zeroed by
        // its initialiser.
        ASSERT_EQ(mat__int_construct(&list, 4), 0);
    }
    void TearDown() override { mat__int_destruct(&list); }
    ip list = {};
};

/* Every pair of kinds of the table gives the same points whichever shape
 * comes first. */
TEST_F(IntShape, EveryPairGivesTheSamePointsInEitherOrder)
{
    // The fixed seed repeats the same shapes on every run, so the case number in a failure message
    // is enough to find the pair again.
    Rng rng(1601);
    ShapeGen gen{rng, 20000, false};
    const int per_pair = test_count(150, 25);
    ip other = {};
    ASSERT_EQ(mat__int_construct(&other, 4), 0);
    int with_points = 0, pairs = 0;
    for (int ka : k_kinds)
        for (int kb : k_kinds) {
            // Both orders are called inside the loop, so the mirrored pair would only repeat the
            // work. A kind paired with itself stays in.
            if (kb < ka)
                continue;
            pairs++;
            for (int n = 0; n < per_pair; n++) {
                shape a = gen.make(ka), b = gen.make(kb);
                ASSERT_EQ(mat__int(&a, &b, &list, 0), 0) << ka << " " << kb;
                ASSERT_EQ(mat__int(&b, &a, &other, 0), 0) << ka << " " << kb;
                PointSet p1 = points_of(list), p2 = points_of(other);
                EXPECT_EQ(p1, p2) << "kinds " << ka << ", " << kb << " case " << n;
                // Two empty results also compare equal, so the cases that really meet are counted
                // and checked after the loops.
                with_points += !p1.empty();
                /* the list holds no point twice where outlines are walked */
                if ((ka | kb) & (MAT_SHAPE_LINE | MAT_SHAPE_CONT | MAT_SHAPE_ARC)) {
                    // Equal points are neighbours after sorting, so finding no equal neighbours
                    // proves there is no duplicate in the whole list.
                    EXPECT_EQ(std::adjacent_find(p1.begin(), p1.end()), p1.end()) << ka << " " << kb;
                }
                free_shape(a);
                free_shape(b);
            }
        }
    // Eight kinds give 8 * 9 / 2 = 36 unordered pairs; a kind added to the table changes this
    // number.
    EXPECT_EQ(pairs, 36);
    // At least an eighth of the cases must meet, or the comparison above says little: with 150
    // cases a pair, more than 675 of 5400.
    EXPECT_GT(with_points, pairs * per_pair / 8);
    mat__int_destruct(&other);
    EXPECT_TRUE(log_recorder::checks().empty());
}

// Each refused pair starts from a list that holds one point and a set tangent flag, which shows
// what a refusal clears: the point goes only without append, the flag in both modes.
TEST_F(IntShape, KeysWithoutARoutineAreRefused)
{
    shape seg = {MAT_SHAPE_SEG, {}}, pt = {MAT_SHAPE_POINT, {}}, poly = {MAT_SHAPE_POLY, {}},
          null_shape = {MAT_SHAPE_NULL, {}};
    seg.s.seg = mat_seg{{0, 0}, {10, 10}};
    const shape *bad[][2] = {{&pt, &seg}, {&seg, &pt}, {&poly, &seg}, {&seg, &null_shape}, {&null_shape, &null_shape}};
    for (auto &pair : bad) {
        for (int append : {0, 1}) {
            list.num = 0;
            ASSERT_EQ(MAT_INT_ADD_POINT(&list, 1, 2, 1.0, 2.0), 0);
            list.tangent = 1;
            // Cleared after the point is added, so that the log holds only what the dispatch
            // itself reports.
            log_clear();
            EXPECT_EQ(mat__int(pair[0], pair[1], &list, append), 16002);
            EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"0"});
            EXPECT_EQ(list.num, append ? 1 : 0) << "emptied only without append";
            EXPECT_EQ(list.tangent, 0);
        }
    }
    log_clear();
    EXPECT_EQ(mat__int(nullptr, &seg, &list, 0), 16001);
    // A null pointer fails the address comparison, and both shapes share one check, so the text
    // appears once whichever is bad.
    EXPECT_EQ(log_internal_count("((unsigned int)(shape1) > 1000) && ((unsigned int)(shape2) > 1000)"), 1);
    ip unbuilt = {};
    EXPECT_EQ(mat__int(&seg, &seg, &unbuilt, 0), 16001);
}

/* A mixed pair takes its first payload from the shape of the routine's
 * first kind, whatever the order. */
TEST_F(IntShape, MixedPairsReachTheirRoutineInItsOrder)
{
    shape seg = {MAT_SHAPE_SEG, {}}, circle = {MAT_SHAPE_CIRCLE, {}};
    seg.s.seg = mat_seg{{-100, 0}, {100, 0}};
    circle.s.circle = mat_circle{{0, 0}, 50};
    // The circle comes first here although the routine takes the segment first. The segment runs
    // through the centre, so it crosses at (-50, 0) and (50, 0).
    ASSERT_EQ(mat__int(&circle, &seg, &list, 0), 0);
    ASSERT_EQ(list.num, 2);
    ip direct = {};
    ASSERT_EQ(mat__int_construct(&direct, 4), 0);
    ASSERT_EQ(mat__int_seg2circle(&seg.s.seg, &circle.s.circle, &direct, 0), 0);
    ASSERT_EQ(direct.num, 2);
    // Compared index by index, not as sorted sets: both calls should end in the same routine with
    // the same argument order, so the order of the points must agree too.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(list.pt[i].x, direct.pt[i].x);
        EXPECT_EQ(list.pt[i].y, direct.pt[i].y);
    }
    mat__int_destruct(&direct);
}

/* Boxes that only touch are still intersected; one unit apart nothing is
 * computed and the list is left empty. */
TEST_F(IntShape, CoarseBoxesThatTouchAreIntersected)
{
    const mat_rect rect = {{0, 0}, 100, 100};
    // The round cap reaches 110 - 10 = 100, exactly the right side of the rectangle.
    mat_line line = {{{110, 50}, {200, 50}}, MAT_W_MAKE(10, MAT_CAP_ROUND)};
    ASSERT_EQ(mat__int_line2rect(&line, &rect, &list, 0), 0);
    ASSERT_EQ(list.num, 1);
    EXPECT_EQ(list.pt[0].x, 100);
    EXPECT_EQ(list.pt[0].y, 50);
    line.seg.ps.x = 111;
    // Planted so that a count of zero proves the list was emptied by a call that computes nothing.
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 7, 7, 7.0, 7.0), 0);
    ASSERT_EQ(mat__int_line2rect(&line, &rect, &list, 0), 0);
    EXPECT_EQ(list.num, 0);

    /* a contour's box the same way */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true)});
    mat_circle circle = {{150, 50}, 50};
    ASSERT_EQ(mat__int_circle2cont(&circle, c, &list, 0), 0);
    EXPECT_EQ(points_of(list), (PointSet{{100, 50}}));
    // The leftmost point moves from 150 - 50 = 100 to 101, one unit clear of the contour.
    circle.pc.x = 151;
    ASSERT_EQ(mat__int_circle2cont(&circle, c, &list, 0), 0);
    EXPECT_EQ(list.num, 0);
    mat__cont_free(c);
}

/* A square cap reaches 1.41 r past the axis box on a diagonal: its coarse
 * box is grown by 1.42 r (truncated), a round cap's by r. */
TEST_F(IntShape, SquareCapBoxesGrowByOnePointFourTwoR)
{
    /* axis (0,0)-(1000,1000), r 100: the square end's far corner lies at
     * x = 1000 + 100 sqrt 2 = 1141.42 */
    mat_line sq = {{{0, 0}, {1000, 1000}}, MAT_W_MAKE(100, MAT_CAP_SQUARE)};
    // With growth by r alone the box would end at 1100 and this rectangle would be rejected,
    // losing the corner at (1141.42, 1000).
    const mat_rect touching = {{1141, 990}, 50, 20};
    ASSERT_EQ(mat__int_line2rect(&sq, &touching, &list, 0), 0);
    ASSERT_EQ(list.num, 1) << "the corner, rounded, lies on the left side";
    EXPECT_EQ(list.pt[0].x, 1141);
    // The box grown by 142 still touches x = 1142, so here it is the outlines that miss: the
    // corner stops at 1141.42.
    const mat_rect beyond = {{1142, 990}, 50, 20};
    ASSERT_EQ(mat__int_line2rect(&sq, &beyond, &list, 0), 0);
    EXPECT_EQ(list.num, 0);

    mat_line round = {{{0, 0}, {1000, 1000}}, MAT_W_MAKE(100, MAT_CAP_ROUND)};
    // The corner lies 70 * sqrt 2 = 98.99 from the cap's centre, just inside radius 100, so the
    // arc cuts both sides that meet there, near (1070, 1071) and (1071, 1070).
    const mat_rect at_cap = {{1070, 1070}, 100, 100}; /* box corner at the cap */
    ASSERT_EQ(mat__int_line2rect(&round, &at_cap, &list, 0), 0);
    EXPECT_EQ(list.num, 2);
    // One unit past the cap's reach of 1000 + 100 = 1100.
    const mat_rect past = {{1101, 1000}, 50, 50};
    ASSERT_EQ(mat__int_line2rect(&round, &past, &list, 0), 0);
    EXPECT_EQ(list.num, 0);
}

/* A piece end lying on the other shape is reported once. */
TEST_F(IntShape, MeetingPiecesGiveOnePoint)
{
    // The diagonal passes through two corners, each the end of two sides, so four side hits must
    // come down to two points.
    const mat_rect rect = {{0, 0}, 100, 100};
    const mat_seg diag = {{-50, -50}, {150, 150}};
    ASSERT_EQ(mat__int_seg2rect(&diag, &rect, &list, 0), 0);
    EXPECT_EQ(points_of(list), (PointSet{{0, 0}, {100, 100}}));
}

// The segment at y = 100 touches the top of the arc at (0, 100). The last argument decides whether
// such a tangency is kept, the one before it whether the list is appended to.
TEST_F(IntShape, TangentEdgesWithAndWithoutKeepTangent)
{
    mat_cont_struc seg = {}, arc = {};
    MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
    seg.e.seg = mat_seg{{-100, 100}, {100, 100}};
    MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
    arc.e.curve = mat_curve{{100, 0}, {-100, 0}, {0, 0}, 0}; /* the upper half, counter-clockwise */
    // Both variants of the edge routine must behave alike, and the edges are passed in either
    // order.
    for (int round = 0; round < 2; round++) {
        auto call = round ? mat__int_edge2edge_round : mat__int_edge2edge;
        ASSERT_EQ(call(&seg, &arc, &list, 0, 0), 0);
        EXPECT_EQ(list.num, 0);
        ASSERT_EQ(call(&arc, &seg, &list, 0, 1), 0);
        ASSERT_EQ(list.num, 1);
        EXPECT_EQ(list.pt[0].x, 0);
        EXPECT_EQ(list.pt[0].y, 100);
        EXPECT_EQ(list.tangent, 1);
        /* a held point stays when the tangency is dropped */
        ASSERT_EQ(call(&seg, &arc, &list, 1, 0), 0);
        EXPECT_EQ(list.num, 1);
        /* the stale count of a list emptied by the call does not hide the
         * tangency */
        ASSERT_EQ(call(&seg, &arc, &list, 0, 0), 0);
        EXPECT_EQ(list.num, 0);
    }
    /* two segments: no tangent treatment */
    mat_cont_struc seg2 = seg;
    // Crosses the first segment at (0, 100); the point is reported although the keep-tangent
    // argument is 0.
    seg2.e.seg = mat_seg{{0, 0}, {0, 200}};
    ASSERT_EQ(mat__int_edge2edge(&seg, &seg2, &list, 0, 0), 0);
    EXPECT_EQ(list.num, 1);

    log_clear();
    mat_cont_struc lim = {};
    MAT_REC_SET_TYPE(&lim, MAT_CONT_TYPE_LIM);
    EXPECT_EQ(mat__int_edge2edge(&lim, &seg, &list, 0, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(edge1) > 1000)&&( ((((mat_cont_struc *) (edge1))->flags.type) == 3) "
                                 "|| ((((mat_cont_struc *) (edge1))->flags.type) == 4))"),
              1);
}

TEST_F(IntShape, EmptyContoursGiveNothing)
{
    // An empty contour is tried on either side, against a circle and through the dispatch, since
    // each route must return success with an emptied list.
    mat_cont_struc *empty = nullptr, *c = fx_cont({fx_rect(0, 0, 100, 100, true)});
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 1, 1, 1.0, 1.0), 0);
    EXPECT_EQ(mat_int_cont2cont(empty, c, &list, 0), 0);
    EXPECT_EQ(list.num, 0);
    // Every side overlaps itself and meets its neighbours, yet each corner is reported once.
    ASSERT_EQ(mat_int_cont2cont(c, c, &list, 0), 0);
    EXPECT_EQ(list.num, 4) << "a contour against itself meets at its corners";
    EXPECT_EQ(mat_int_cont2cont(c, empty, &list, 0), 0);
    EXPECT_EQ(list.num, 0);
    const mat_circle circle = {{0, 0}, 1000};
    EXPECT_EQ(mat__int_circle2cont(&circle, empty, &list, 0), 0);
    EXPECT_EQ(list.num, 0);
    shape a = {MAT_SHAPE_CONT, {}}, b = {MAT_SHAPE_CONT, {}};
    a.s.cont = empty;
    b.s.cont = c;
    EXPECT_EQ(mat__int(&a, &b, &list, 0), 0);
    EXPECT_EQ(list.num, 0);
    mat__cont_free(empty);
    mat__cont_free(c);
}

// Negative sizes and null pointers are refused with a code that depends on the routine: 16003 for
// the three line routines, 16001 for the others here.
TEST_F(IntShape, ChecksAndTheirTexts)
{
    const mat_circle neg = {{0, 0}, -1};
    const mat_line line = {{{0, 0}, {10, 0}}, MAT_W_MAKE(2, 0)};
    const mat_square sq = {{0, 0}, -1};
    const mat_rect rect = {{0, 0}, -1, 5};
    EXPECT_EQ(mat__int_line2circle(&line, &neg, &list, 0), 16003);
    EXPECT_EQ(mat_int_line2square(&line, &sq, &list, 0), 16003);
    EXPECT_EQ(mat__int_line2rect(&line, &rect, &list, 0), 16003);
    EXPECT_EQ(mat__int_square2circle(&sq, &neg, &list, 0), 16001);
    EXPECT_EQ(mat__int_rect2circle(&rect, &neg, &list, 0), 16001);
    // Both shapes are negative, but one combined check covers them, so it is logged once.
    EXPECT_EQ(log_internal_count("rect->w >= 0 && rect->h >= 0 && circle->r >= 0"), 1);
    log_clear();
    EXPECT_EQ(mat__int_seg2line(nullptr, &line, &list, 0), 16001);
    EXPECT_EQ(log_internal_count(
                  "((unsigned int)(seg) > 1000) && ((unsigned int)(line) > 1000) && ((unsigned int)(ip) > 1000)"),
              1);
    // The radius is negative as well; the text expected below shows that the pointer check
    // reports.
    EXPECT_EQ(mat__int_circle2cont(&neg, nullptr, &list, 0), 16001);
    EXPECT_EQ(log_internal_count(
                  "((unsigned int)(circle) > 1000) && ((unsigned int)(cont) > 1000) && ((unsigned int)(ip) > 1000)"),
              1);
    /* a record that is neither a contour nor a checked polygon */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true)});
    // The check accepts a record of type 0, or one of type 1 with is_checked set, each followed by
    // a record of type 2. Clearing the flag makes the second form fail.
    MAT_POLY_SET_CHECKED(&c[2], 0);
    const mat_circle circle = {{0, 0}, 10};
    log_clear();
    EXPECT_EQ(mat__int_circle2cont(&circle, &c[2], &list, 0), 16001);
    EXPECT_EQ(log_internal_count(
                  "(((((mat_cont_struc *) (cont))->flags.type) == 0 && (((mat_cont_struc *) ((cont)+1))->flags.type) "
                  "== 2) || ( ((((mat_cont_struc *) (cont))->flags.type) == 1 && (((mat_cont_struc *) "
                  "((cont)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (cont))->e.poly.flags.is_checked)))"),
              1);
    mat__cont_free(c);
}

} // namespace
