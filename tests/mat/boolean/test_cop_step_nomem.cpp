/* Steps of the boolean engine with the host memory manager refusing the
 * k-th allocation, for every k: each run ends with 21002 or the status of
 * the callee whose allocation was refused (never an argument fault), and
 * once the engine's thread has ended every block is back. */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_step.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

class CopStepNoMem : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { refusing_manager::install(); }
};

int fold(const std::vector<cont_op> &ops)
{
    int st = mat_cop_fold_start(&ops[0], nullptr);
    const int n = (int)ops.size();
    for (int p = 1; p < n && st == 0; p++)
        st = mat_cop_fold_operand(&ops[p], p, (char)(p == n - 1), nullptr);
    if (st == 0)
        st = mat_cop_fold_final(ops[n - 1].op, nullptr);
    return st;
}

TEST_F(CopStepNoMem, EveryRefusalOfAFold)
{
    log_recorder::install();
    /* a square, a circle over its side, a hole, a bar through everything */
    const std::vector<cont_op> ops = {rect_op(0, 0, 10000, 10000, 1), circle_op(9000, 5000, 3000, 1),
                                      rect_op(2000, 2000, 1000, 1000, 3), rect_op(5000, -1000, 1000, 13000, 2)};
    /* A first run makes the process-wide table of box indexes. */
    std::thread warm([&] { EXPECT_EQ(fold(ops), 0); });
    warm.join();
    const int baseline = live;
    std::set<int> seen;
    for (int k = 0; k < 100000; k++) {
        int st = 0;
        bool refused = false;
        std::thread t([&] {
            refuse_after = k;
            st = fold(ops);
            refused = refuse_after < 0;
            refuse_after = -1;
        });
        t.join();
        EXPECT_EQ(live, baseline) << "k " << k;
        if (!refused) {
            EXPECT_EQ(st, 0);
            EXPECT_GT(k, 10);
            break;
        }
        EXPECT_NE(st, 0) << "k " << k;
        EXPECT_NE(st, MAT_COP_ERR_ARG) << "k " << k;
        seen.insert(st);
    }
    EXPECT_TRUE(seen.count(MAT_COP_ERR_MEM) == 1);
}

} // namespace
