/* A whole operation on a small mixed array with the host memory manager
 * refusing the k-th allocation, for every k: status 0 with the right
 * result (from shifted operands after a failed try), or a failure status with a null result; once the engine's
 * thread has ended every block is back. */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

class CopDoNoMem : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { refusing_manager::install(); }
};

int run(mat_cont_struc **res)
{
    std::vector<cont_op> ops = {rect_op(0, 0, 10000, 10000, 1), circle_op(9000, 5000, 3000, 1),
                                line_op(-2000, 5000, 12000, 5000, 500, 0, 1), rect_op(2000, 2000, 1000, 1000, 3),
                                rect_op(5000, -1000, 1000, 13000, 2)};
    return mat__cop_do(ops.data(), (int)ops.size(), res, nullptr);
}

/* The result's area (the contour freed); -1 for no result. */
double area_of(mat_cont_struc *res)
{
    double a = -1;
    if (res != nullptr) {
        mat__cont_calc_area(res, &a);
        mat__cont_free(res);
    }
    return a;
}

TEST_F(CopDoNoMem, EveryRefusalOfAnOperation)
{
    log_recorder::install();
    double want = 0;
    std::thread warm([&] {
        mat_cont_struc *res = nullptr;
        EXPECT_EQ(run(&res), 0);
        want = area_of(res);
    });
    warm.join();
    ASSERT_GT(want, 0);
    const int baseline = live;
    for (int k = 0; k < 100000; k++) {
        int st = 0;
        double area = 0;
        bool refused = false;
        std::thread t([&] {
            mat_cont_struc *res = nullptr;
            refuse_after = k;
            st = run(&res);
            refused = refuse_after < 0;
            refuse_after = -1;
            area = area_of(res);
        });
        t.join();
        EXPECT_EQ(live, baseline) << "k " << k;
        if (st == 0)
            EXPECT_NEAR(area, want, 0.01 * want) << "k " << k; /* a retry works on shifted operands */
        else
            EXPECT_EQ(area, -1) << "k " << k;
        if (!refused) {
            EXPECT_EQ(st, 0);
            break;
        }
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
