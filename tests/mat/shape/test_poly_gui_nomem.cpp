/* Drawing arrays when memory runs out: the host's manager refuses one
 * allocation after another. */
#include <gtest/gtest.h>

#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

namespace {

// Puts the refusing manager and the recorder in place once, before the first test runs. The tests
// below depend on it for counting live blocks and refusing requests.
class Env : public ::testing::Environment {
  public:
    void SetUp() override
    {
        refusing_manager::install();
        log_recorder::install();
    }
};
// Registered during static initialisation, so it is known before the tests start; GoogleTest takes
// ownership of the object.
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

/* A full circle of 721 points at ratio 10: the array grows four times. */
mat_cont_struc *big_circle()
{
    PEdge e;
    e.p = {-100000, 0};
    e.arc = true;
    e.c = {0, 0};
    e.cw = true;
    return build_poly({e});
}

TEST(PolyGuiNoMem, FailedGrowthFreesTheArray)
{
    mat_cont_struc *circ = big_circle();
    ASSERT_NE(circ, nullptr);
    const int base = refusing_manager::live;
    // Each round lets k allocations through and refuses the next, so the growth to 200, 400, 600
    // and 800 points fails once at each stage.
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        point *pts = nullptr;
        // The odd start value of num shows that the count is set to 0 even when the very first
        // allocation fails.
        int num = -5, alloc = 0;
        log_recorder::clear();
        refusing_manager::refuse_after = k;
        EXPECT_EQ(mat__poly_gui_array(circ, 0, nullptr, 10.0, &pts, &num, &alloc), 20001);
        // Refusal must be switched off before the triple is used again below.
        refusing_manager::refuse_after = -1;
        EXPECT_EQ(pts, nullptr);
        EXPECT_EQ(alloc, 0);
        EXPECT_EQ(num, 0);
        EXPECT_EQ(log_recorder::count_check("((unsigned int)(*points) > 1000)"), 1);
        EXPECT_EQ(refusing_manager::live, base);

        /* the same triple serves the next call */
        ASSERT_EQ(mat__poly_gui_array(circ, 0, nullptr, 10.0, &pts, &num, &alloc), 0);
        EXPECT_EQ(num, 721);
        EXPECT_EQ(alloc, 800);
        tov__mem_free(pts, 1, __FILE__, __LINE__);
        EXPECT_EQ(refusing_manager::live, base);
    }

    /* an array handed in is given back too when it cannot grow */
    point *pts = nullptr;
    int num = 0, alloc = 0;
    mat_cont_struc *sq = build_pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    // A new baseline, because the square was built after the first one.
    const int with_square = refusing_manager::live;
    ASSERT_EQ(mat__poly_gui_array(sq, 0, nullptr, 1.0, &pts, &num, &alloc), 0);
    EXPECT_EQ(refusing_manager::live, with_square + 1);
    // The array has room for 200 points, so the circle's first growth is refused while the
    // caller's block is in use.
    refusing_manager::refuse_after = 0;
    EXPECT_EQ(mat__poly_gui_array(circ, 1, nullptr, 10.0, &pts, &num, &alloc), 20001);
    refusing_manager::refuse_after = -1;
    EXPECT_EQ(pts, nullptr);
    EXPECT_EQ(alloc, 0);
    EXPECT_EQ(refusing_manager::live, with_square);
    mat__poly_free(sq);
    mat__poly_free(circ);
}

TEST(PolyGuiNoMem, PointListsAndChordPolygons)
{
    mat_cont_struc *circ = big_circle();
    ASSERT_NE(circ, nullptr);
    const int base = refusing_manager::live;

    // The number of allocations is not known here, so k rises until a call meets no refusal. The
    // limit of 100 stops a call that keeps failing.
    for (int k = 0;; k++) {
        mat_point_list simple = {(point *)1234, 7};
        refusing_manager::refuse_after = k;
        // Tolerance 0.1 corresponds to ratio 10, hence the same 721 points.
        int st = mat__poly_cont2simple_tol(circ, &simple, 0.1);
        refusing_manager::refuse_after = -1;
        if (st == 0) {
            EXPECT_EQ(simple.num_p, 721);
            tov__mem_free(simple.p, 1, __FILE__, __LINE__);
            EXPECT_EQ(refusing_manager::live, base);
            break;
        }
        EXPECT_EQ(st, 20001) << k;
        EXPECT_EQ(simple.p, nullptr);
        EXPECT_EQ(simple.num_p, 0);
        EXPECT_EQ(refusing_manager::live, base) << k;
        ASSERT_LT(k, 100);
    }

    for (int k = 0;; k++) {
        mat_cont_struc *segs = (mat_cont_struc *)1234;
        refusing_manager::refuse_after = k;
        int st = mat__poly_break_curves(circ, 10.0, &segs);
        refusing_manager::refuse_after = -1;
        if (st == 0) {
            EXPECT_EQ(segs->e.poly.nedge, 720);
            mat__poly_free(segs);
            EXPECT_EQ(refusing_manager::live, base);
            break;
        }
        // Which of the two statuses comes back depends on the allocation that was refused.
        EXPECT_TRUE(st == 20001 || st == 20002) << k << " " << st;
        EXPECT_EQ(segs, nullptr) << k;
        EXPECT_EQ(refusing_manager::live, base) << k;
        ASSERT_LT(k, 100);
    }
    mat__poly_free(circ);
}

} // namespace
