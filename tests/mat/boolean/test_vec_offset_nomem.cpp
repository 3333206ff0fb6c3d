/* The offset drivers when memory runs out: a host manager refuses the k-th
 * allocation, for every k.  A refusal comes back as a status (the drivers'
 * 23001 or a callee's own) or is overcome by a later retry; no block is
 * left behind and the boolean engine's precision is normal again. */
#include <gtest/gtest.h>

#include <functional>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/boolean/vec_offset_util.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

class VecNoMem : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { refusing_manager::install(); }
    void SetUp() override { log_recorder::install(); }

    void every_refusal(const std::function<int(mat_cont_struc **)> &call)
    {
        /* A first run builds the module's scratch lists, which live on. */
        mat_cont_struc *warm = nullptr;
        ASSERT_EQ(call(&warm), 0);
        mat__cont_free(warm);
        for (int k = 0; k < 2000; k++) {
            const int base = live;
            refuse_after = k;
            mat_cont_struc *out = nullptr;
            const int st = call(&out);
            const bool refused = refuse_after < 0;
            refuse_after = -1;
            if (out)
                mat__cont_free(out);
            EXPECT_EQ(live, base) << "k " << k;
            int accuracy = -1;
            mat__cop_get_accuracy(&accuracy);
            EXPECT_EQ(accuracy, 0) << "k " << k;
            if (st != 0) {
                EXPECT_EQ(out, nullptr) << "k " << k;
            }
            if (!refused) {
                EXPECT_EQ(st, 0) << "k " << k;
                EXPECT_GT(k, 1); /* the refusals did reach the drivers */
                return;
            }
        }
        ADD_FAILURE() << "never ran through";
    }
};

TEST_F(VecNoMem, DriversRecoverOrReport)
{
    mat_cont_struc *notch = off_poly_pts({{0, 0},
                                          {0, 100000},
                                          {49000, 100000},
                                          {49000, 40000},
                                          {51000, 40000},
                                          {51000, 100000},
                                          {100000, 100000},
                                          {100000, 0}});
    mat_cont_struc *circle = off_circle({0, 0}, 50000, true);
    /* Its highest start edge is cut away by its neighbours: the engine
     * runs the line a second time from another start. */
    mat_cont_struc *cut_back = off_poly_pts({{212154, -49200}, {223737, -124592}, {161199, -203240}, {177000, -333181},
                                             {-70634, -257406}, {-329594, -38334}, {-110297, 33456}, {-91123, 364498},
                                             {40867, 384305}, {51147, 197123}, {201742, 252914}, {291684, 224717},
                                             {285585, 162388}});
    ASSERT_TRUE(notch && circle && cut_back);
    every_refusal([&](mat_cont_struc **out) { return mat__vec_offset_poly(notch, -1500, 0, out); });
    every_refusal([&](mat_cont_struc **out) { return mat__vec_offset_poly(notch, 3000, 1, out); });
    every_refusal([&](mat_cont_struc **out) { return mat__vec_offset_island(notch, 2000, out); });
    every_refusal([&](mat_cont_struc **out) { return mat__vec_offset_island_2_no_simplify(notch, -2000, 1.0, out); });
    every_refusal([&](mat_cont_struc **out) { return mat__vec_offset_poly(circle, -20000, 0, out); });
    every_refusal([&](mat_cont_struc **out) { return mat__vec_offset_poly(cut_back, -76913.044028660937, 0, out); });
    mat__cont_free(notch);
    mat__cont_free(circle);
    mat__cont_free(cut_back);
}

} // namespace
