/*
 * The pattern fill's cell bitmap when memory runs out: each refused
 * allocation of the rectangles and of the bitmap build comes back as a
 * status with the outputs unwritten and nothing left live; once nothing is
 * refused the result is the undisturbed one.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mat/plan/pat_bitmap_util.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

using namespace pat_test;
using refusing_manager::live;
using refusing_manager::refuse_after;

namespace {

// Runs the rectangle step and then the bitmap build over and over, with refuse_after set to k = 0,
// 1, 2 and so on, so that the allocations fail one after another. A run that leaves refuse_after
// at zero or above met no refusal, which ends the loop. The rectangles from the first loop's clean
// run are the input of the second loop, whose clean run is compared with a build made beforehand.
// `live` is read before a run and must be back at that value after a failed one.
struct Scenario {
    const char *name;
    Ring outline;
    std::vector<Ring> holes;
    int pat_w;
};

TEST(PatBitmapNoMem, EveryRefusalIsAStatusWithNothingLeaked)
{
    refusing_manager::install();
    log_recorder::install();
    const Scenario scenarios[] = {
        {"square with holes",
         rect_ring(0, 0, 30000, 30000),
         {rect_ring(5000, 5000, 9000, 7000), rect_ring(15100, 15100, 15200, 15200)},
         2500},
        {"keyhole",
         {{0, 0}, {0, 20000}, {9850, 20000}, {9850, 12000}, {8500, 12000}, {8500, 9000}, {11500, 9000},
          {11500, 12000}, {10150, 12000}, {10150, 20000}, {20000, 20000}, {20000, 0}},
         {},
         500},
    };
    for (const Scenario &sc : scenarios) {
        SCOPED_TRACE(sc.name);
        Env env(sc.pat_w, sc.pat_w);
        mat_cont_struc *cont = island_cont(sc.outline, sc.holes);
        const point origin = {0, 0};

        /* The rectangles. */
        r2p *rects = nullptr;
        int num = 0;
        int refusals = 0;
        for (int k = 0; k < 100; k++) {
            const int before = live;
            // The markers 0x55 and -7 differ from null and zero, so a failed call that merely
            // cleared its outputs is caught too.
            r2p *got = (r2p *)(uintptr_t)0x55;
            int n = -7;
            refuse_after = k;
            const int status = mat_pat_r2p_rects(cont, &origin, 1000, 1000, &got, &n);
            // Must be read before refuse_after goes back to -1, since after that it would be true
            // for any run.
            const bool refused = refuse_after < 0;
            refuse_after = -1;
            if (!refused) {
                ASSERT_EQ(status, 0);
                rects = got, num = n;
                break;
            }
            refusals++;
            EXPECT_NE(status, 0);
            EXPECT_EQ(got, (r2p *)(uintptr_t)0x55);
            EXPECT_EQ(n, -7);
            EXPECT_EQ(live, before);
        }
        // A loop that ended at k = 0 would have tested no failure path.
        EXPECT_GT(refusals, 0);
        ASSERT_NE(rects, nullptr);

        /* The undisturbed build, then each refusal in turn. */
        bmp want;
        trace_buff *want_buf = nullptr;
        int want_n = 0;
        ASSERT_EQ(mat_pat_build_bitmap(rects, num, 1000, 1000, &want, &want_buf, &want_n), 0);
        refusals = 0;
        for (int k = 0; k < 10000; k++) {
            const int before = live;
            bmp bm;
            // Junk bytes show that the build doesn't depend on a zeroed struct from its caller.
            memset(&bm, 0x5a, sizeof bm);
            trace_buff *buf = (trace_buff *)(uintptr_t)0x55;
            int n = -7;
            refuse_after = k;
            const int status = mat_pat_build_bitmap(rects, num, 1000, 1000, &bm, &buf, &n);
            const bool refused = refuse_after < 0;
            refuse_after = -1;
            if (!refused) {
                ASSERT_EQ(status, 0);
                EXPECT_EQ(n, want_n);
                // Compares the bits the pointers lead to, because the pointers of two live builds
                // differ.
                EXPECT_EQ(memcmp(bm.bmp, want.bmp, (size_t)want.bmp_length), 0);
                for (int i = 0; i < n && i < want_n; i++)
                    EXPECT_EQ(buf[i].id, want_buf[i].id);
                mat_pat_bmp_free(&bm);
                tov__mem_free(buf, 1, __FILE__, __LINE__);
                EXPECT_EQ(live, before);
                break;
            }
            refusals++;
            EXPECT_EQ(status, 25002) << "k " << k;
            EXPECT_EQ(buf, (trace_buff *)(uintptr_t)0x55);
            EXPECT_EQ(n, -7);
            // A build that fails midway also has to take down its stack, or the next k would start
            // with one already there.
            EXPECT_FALSE(mat_pat_stack_exists());
            EXPECT_EQ(live, before) << "k " << k;
        }
        EXPECT_GT(refusals, 3);
        mat_pat_bmp_free(&want);
        tov__mem_free(want_buf, 1, __FILE__, __LINE__);
        tov__mem_free(rects, 1, __FILE__, __LINE__);
        mat__cont_free(cont);
    }
}

} // namespace
