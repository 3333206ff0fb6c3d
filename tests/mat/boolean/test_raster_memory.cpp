/* Memory held by the raster and the fast contourizer on large inputs: the
 * raster holds its inputs and one slice while every line is read, and the
 * contourizer's work arrays shrink back after each partial tracing. */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_blaze_int.h"
#include "mat/boolean/mat_raster.h"
#include "mat/boolean/raster_test_util.h"
#include "mat/contour/mat_cont.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

raster_shape circle_in(int x, int y, int r, int pol)
{
    raster_shape s{};
    s.polarity = (uint8_t)pol;
    s.kind = 1;
    s.s.shape.type = MAT_SHAPE_CIRCLE;
    s.s.shape.s.circle = {{x, y}, r};
    return s;
}

/* Live blocks' bytes as the refusing manager sees them are not tracked;
 * the memory service's own statistics are. */
long long live_bytes()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_size;
}

TEST(RasterMemory, RasterHoldsInputsAndOneSlice)
{
    /* 10^4 pads over a 100 mm board at a pixel of 2540. */
    const int board = 40000000, res = 2540;
    setup_st su = rt::make_setup(0, 0, board, board, res, 0);
    int rsd = -1;
    ASSERT_EQ(mat__raster_get(&su, &rsd), 0);
    for (int i = 0; i < 10000; i++) {
        raster_shape s = circle_in((i % 100) * 400000 + 200000, (i / 100) * 400000 + 200000, 60000 + (i % 7) * 1000, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &s), 0);
    }
    const long long after_inputs = live_bytes();
    long long high = 0, at_tenth = 0;
    int count = 0;
    for (;;) {
        raster_line *l = nullptr;
        ASSERT_EQ(mat__raster_get_line(rsd, &l), 0);
        if (l == nullptr)
            break;
        ASSERT_FALSE(l->num > 100);
        high = std::max(high, live_bytes());
        if (++count == 1575)
            at_tenth = high;
    }
    EXPECT_EQ(count, board / res + 1);
    /* One slice of runs, the merge buffers and the circle tables: well
     * below the inputs themselves, and no growth with the rows read. */
    EXPECT_LT(high - after_inputs, after_inputs / 2);
    EXPECT_LE(high, at_tenth + 4096);
    ASSERT_EQ(mat__raster_close(rsd), 0);
}

/* The contourizer's point and segment arrays shrink back after each
 * partial tracing: twice the rows of pads need no larger arrays. */
TEST(RasterMemory, ContourizerWorkArraysStayBounded)
{
#ifdef __SANITIZE_ADDRESS__
    const int base_rows = 32;
#else
    const int base_rows = 40;
#endif
    mat_blaze_stats st[2];
    for (int pass = 0; pass < 2; pass++) {
        const int rows = base_rows * (pass + 1);
        std::vector<cont_op> ops;
        for (int gy = 0; gy < rows; gy++)
            for (int gx = 0; gx < 100; gx++) {
                cont_op o;
                memset(&o, 0, sizeof o);
                o.shape.type = MAT_SHAPE_CIRCLE;
                o.shape.s.circle = {{gx * 40000, gy * 40000}, 12000};
                o.op = 1;
                ops.push_back(o);
            }
        cop_setup su;
        mat__cop_default_setup(&su);
        su.simplify_tol = 2540;
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__blaze_do(ops.data(), (int)ops.size(), &res, &su), 0);
        int isl = 0, hol = 0, ned = 0;
        ASSERT_EQ(mat__cont_holes_isls(res, &hol, &isl, &ned), 0);
        EXPECT_EQ(isl, rows * 100);
        mat__cont_free(res);
        mat_blaze_get_stats(&st[pass]);
    }
    EXPECT_GE(st[0].partial_traces, 1);
    EXPECT_GE(st[1].partial_traces, 2 * st[0].partial_traces);
    EXPECT_LE(st[1].peak_pnt_alloc, st[0].peak_pnt_alloc * 3 / 2);
    EXPECT_LE(st[1].peak_seg_alloc, st[0].peak_seg_alloc * 3 / 2);
}

} // namespace
