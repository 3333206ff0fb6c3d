/* A whole operation on a small mixed array with the host memory manager
 * refusing the k-th allocation, for every k: status 0 with the right
 * result (from shifted operands after a failed try), or a failure status with a null result; once the engine's
 * thread has ended every block is back. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/mat_cont.h"
#include "mat/boolean/mat_cop_local.h"
#include "tov/tov_mem.h"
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

/* Try 0 records a critical point and fails; the duplicate removal that
 * prepares try 1 is then refused its memory. */
int record_and_fail(int try_num, void *)
{
    if (try_num != 0)
        return 0;
    mat_cop_err_add_point(10160000, 5080000, 1);
    refuse_after = 0;
    return MAT_COP_ERR_ARG;
}

/* A call that fails for good keeps its error record, readable but
 * inactive, until the next call starts; a call that succeeds leaves none. */
TEST_F(CopDoNoMem, ErrorRecordOutlivesAFailedCall)
{
    log_recorder::install();
    {
        setenv("MAT_COP_ERR_DEBUG", "1", 1);
        std::vector<cont_op> ops = {line_op(0, 0, 10000, 0, 500, 0, 1), line_op(0, 0, 10000, 0, 500, 0, 1)};
        mat_cont_struc *res = nullptr;
        mat_cop_set_pass_hook(record_and_fail, nullptr);
        EXPECT_EQ(mat__cop_do(ops.data(), 2, &res, nullptr), MAT_COP_ERR_MEM);
        mat_cop_set_pass_hook(nullptr, nullptr);
        refuse_after = -1;
        EXPECT_EQ(res, nullptr);
        const mat_cop_call *kept = mat_cop_current_call();
        ASSERT_EQ(kept->err_num, 1);
        EXPECT_EQ(kept->err_on, 0);
        EXPECT_EQ(kept->err[0].where.s.point.x, 10160000);
        log_recorder::clear();
        mat_cop_err_print();
        ASSERT_FALSE(log_recorder::records().empty());
        EXPECT_EQ(log_recorder::records()[0].text, "\n ******** 1 critical points: ********\n");

        /* loose edges chained outside any call leave it as it is */
        mat_cont_struc sq[4];
        const point corners[5] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
        memset(sq, 0, sizeof sq);
        for (int k = 0; k < 4; k++) {
            MAT_REC_SET_TYPE(&sq[k], MAT_CONT_TYPE_SEG);
            sq[k].e.seg.ps = corners[k];
            sq[k].e.seg.pe = corners[k + 1];
        }
        ASSERT_EQ(mat__cop_edges_to_cont(sq, 4, &res), 0);
        mat__cont_free(res);
        EXPECT_EQ(mat_cop_current_call()->err_num, 1);

        /* the next call clears it */
        ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, nullptr), 0);
        mat__cont_free(res);
        EXPECT_EQ(mat_cop_current_call()->err_num, 0);
        unsetenv("MAT_COP_ERR_DEBUG");
        unlink("/tmp/mat_cop"); /* the failed call's operand dump */
    }
}

/* The indexed plane of 4 x 4 holes (radius 5000 at 12500 + 25000 k) less
 * the prepared shapes, each cut in place. */
mat_cont_struc *prepared_plane(const std::vector<cont_op> &prep, const cop_setup *setup)
{
    mat_cont_struc *plane = indexed_plane(100000, 4, 5000);
    for (const cont_op &o : prep) {
        if (plane == nullptr)
            return nullptr;
        std::vector<cont_op> ops = {cont_shape_op(plane, 1), o};
        mat_cont_struc *res = nullptr;
        if (mat__cop_do(ops.data(), 2, &res, const_cast<cop_setup *>(setup)) != 0 || res != ops[0].shape.s.cont) {
            mat__cont_free(res);
            mat__cont_free(ops[0].shape.s.cont);
            return nullptr;
        }
        plane = res;
    }
    return plane;
}

/* A local difference on an indexed plane with the k-th allocation refused:
 * the caller's contour is either record for record as it was or correctly
 * changed, never released; a result is right; nothing is left behind.
 * The test's own thread runs every k (the contour modules keep work
 * tables for the thread's life). */
void local_difference_case(const std::vector<cont_op> &prep, const cont_op &sub, const char *what)
{
    cop_setup setup;
    mat__cop_default_setup(&setup);
    setup.local_diff = 1;
    /* One call through the fast path and one through a failed step and
     * the full engine: the work tables that both keep for the thread are
     * then made (a refusal may drop some, which the next calls remake). */
    double want = 0;
    auto settle = [&]() {
        for (int fail = 0; fail < 2; fail++) {
            mat_cont_struc *plane = prepared_plane(prep, &setup);
            ASSERT_TRUE(plane) << what;
            std::vector<cont_op> ops = {cont_shape_op(plane, 1), sub};
            mat_cont_struc *res = nullptr;
            mat_cop_local_fail_step(fail);
            ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, &setup), 0) << what;
            mat_cop_local_fail_step(0);
            EXPECT_EQ(res == ops[0].shape.s.cont, fail == 0) << what;
            if (res != ops[0].shape.s.cont)
                mat__cont_free(ops[0].shape.s.cont);
            if (fail == 0)
                want = area_of(res);
            else
                mat__cont_free(res);
        }
    };
    settle();
    settle();
    ASSERT_GT(want, 0);
    for (int k = 0; k < 100000; k++) {
        const int baseline = live;
        mat_cont_struc *plane = prepared_plane(prep, &setup), *before = nullptr;
        ASSERT_TRUE(plane) << what;
        ASSERT_EQ(mat__cont_dup(plane, &before), 0);
        std::vector<cont_op> ops = {cont_shape_op(plane, 1), sub};
        mat_cont_struc *res = nullptr;
        refuse_after = k;
        const int st = mat__cop_do(ops.data(), 2, &res, &setup);
        const bool refused = refuse_after < 0;
        refuse_after = -1;
        mat_cont_struc *mine = ops[0].shape.s.cont; /* the caller's contour, where it now is */
        int holders = 0;
        double plane_area = -1, res_area = -1;
        tov__mem_link_get(mine, &holders);
        mat__cont_calc_area(mine, &plane_area);
        const bool unchanged = same_records(mine, before, false);
        if (res != nullptr) {
            mat__cont_calc_area(res, &res_area);
            if (res != mine)
                mat__cont_free(res);
        }
        /* An in-place result: the contour changed; any other answer: the
         * caller's records as they were (the full engine's tries may settle
         * a tie of top vertices anew). */
        if (res == mine)
            EXPECT_NEAR(plane_area, want, 1e-6 * want) << what << " k " << k;
        else
            EXPECT_TRUE(unchanged) << what << " k " << k;
        mat__cont_free(mine);
        mat__cont_free(before);
        settle();
        EXPECT_EQ(live, baseline) << what << " k " << k;
        EXPECT_EQ(holders, 1) << what << " k " << k;
        if (st == 0)
            EXPECT_NEAR(res_area, want, 1e-4 * want) << what << " k " << k;
        else
            EXPECT_EQ(res_area, -1) << what << " k " << k;
        if (!refused) {
            EXPECT_EQ(st, 0);
            EXPECT_GT(k, 3); /* the refusals did reach the fast path */
            break;
        }
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST_F(CopDoNoMem, EveryRefusalOfALocalDifference)
{
    log_recorder::install();
    /* The union way, an island cut, a clear add. */
    local_difference_case({}, rect_op(12000, 8000, 16000, 4000, 3), "two holes");
    local_difference_case({}, rect_op(-5000, 41000, 9000, 4000, 3), "across the outline");
    local_difference_case({}, circle_op(20000, 40000, 3000, 3), "clear");
    /* Three bars join four holes into a U around a small hole; the fourth
     * closes the ring: the enclosed square becomes a trailing island that
     * takes the small hole behind it. */
    const std::vector<cont_op> u = {circle_op(25000, 25000, 2000, 3), rect_op(11500, 12500, 2000, 25000, 3),
                                    rect_op(12500, 36500, 25000, 2000, 3), rect_op(36500, 12500, 2000, 25000, 3)};
    const cont_op closing = rect_op(12500, 11500, 25000, 2000, 3);
    local_difference_case(u, closing, "closing a ring");
    /* With that trailing island: a shape cut out of it and out of the
     * main island's hole around it. */
    std::vector<cont_op> ring = u;
    ring.push_back(closing);
    local_difference_case(ring, circle_op(35000, 25000, 2500, 3), "on the trailing island");
}

} // namespace
