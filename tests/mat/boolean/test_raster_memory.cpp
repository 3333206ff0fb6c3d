/* Memory held by the raster and the fast contourizer on large inputs: the
 * raster holds its inputs and one slice while every line is read, the
 * contourizer's work arrays shrink back after each partial tracing, and an
 * outline that spans the board is not traced again at every tracing. */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <array>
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

/* One shape spans the board (a bar with a tooth at every row of pads, so
 * its outline is never closed below the partial-tracing limit) among rows
 * of separate pads.  The open outline is not walked again at each partial
 * tracing (the literal readiness walk does, and its work grows with the
 * square of the rows), both give the same outlines, and the run holds no
 * polygon that is not part of its result. */
struct spanning_run {
    mat_blaze_stats st;
    std::vector<std::array<long long, 6>> polys; /* island, box, records */
    long long result_bytes;
};

spanning_run run_spanning(int rows, int literal)
{
    std::vector<cont_op> ops;
    auto add = [&](shape sh) {
        cont_op o;
        memset(&o, 0, sizeof o);
        o.shape = sh;
        o.op = 1;
        ops.push_back(o);
    };
    shape bar{};
    bar.type = MAT_SHAPE_RECT;
    bar.s.rect = {{0, 0}, 20000, rows * 40000};
    add(bar);
    for (int gy = 0; gy < rows; gy++) {
        shape tooth{};
        tooth.type = MAT_SHAPE_RECT;
        tooth.s.rect = {{20000, gy * 40000 + 10000}, 30000, 8000};
        add(tooth);
        for (int gx = 0; gx < 20; gx++) {
            shape pad{};
            pad.type = MAT_SHAPE_CIRCLE;
            pad.s.circle = {{100000 + gx * 40000, gy * 40000 + 20000}, 12000};
            add(pad);
        }
    }
    cop_setup su;
    mat__cop_default_setup(&su);
    su.simplify_tol = 2540;
    spanning_run r{};
    mat_blaze_test_tracing(4000, literal);
    mat_cont_struc *res = nullptr;
    EXPECT_EQ(mat__blaze_do(ops.data(), (int)ops.size(), &res, &su), 0);
    mat_blaze_test_tracing(0, 0);
    mat_blaze_get_stats(&r.st);
    if (res == nullptr)
        return r;
    int idx = 0, nrec = 0;
    mat_cont_struc *p = nullptr;
    while (mat__cont_get_next_poly(res, &idx, &p) == 0 && p != nullptr) {
        const limits &l = p[1].e.lim.limits;
        r.polys.push_back({MAT_POLY_GET_ISLAND(p) ? 1 : 0, l.x_min, l.y_min, l.x_max, l.y_max, p->e.poly.nedge});
    }
    std::sort(r.polys.begin(), r.polys.end());
    EXPECT_EQ(mat__cont_get_nrec(res, &nrec), 0);
    r.result_bytes = (long long)nrec * (long long)sizeof(mat_cont_struc);
    mat__cont_free(res);
    return r;
}

TEST(RasterMemory, BoardSpanningOutlineIsNotTracedAgain)
{
#ifdef __SANITIZE_ADDRESS__
    const int rows = 8;
#else
    const int rows = 16;
#endif
    spanning_run by_comp[2], literal[2];
    for (int k = 0; k < 2; k++) {
        by_comp[k] = run_spanning(rows * (k + 1), 0);
        literal[k] = run_spanning(rows * (k + 1), 1);
        /* 20 pads a row and the comb. */
        EXPECT_EQ((int)by_comp[k].polys.size(), rows * (k + 1) * 20 + 1);
        EXPECT_EQ(by_comp[k].polys, literal[k].polys) << k;
        EXPECT_GE(by_comp[k].st.partial_traces, 8 * (k + 1));
        EXPECT_EQ(by_comp[k].st.retraced, 0);
        /* Only outlines of the result are held. */
        EXPECT_LE(by_comp[k].st.peak_poly_bytes, by_comp[k].result_bytes);
    }
    /* The literal walk goes over the open comb again at every tracing. */
    EXPECT_GT(literal[0].st.retraced, 0);
    EXPECT_GT(literal[1].st.retraced, 5 * literal[0].st.retraced / 2);
    /* The work arrays hold the open comb and a few rows: twice the rows,
     * less than twice the bytes besides the result. */
    const long long work0 = by_comp[0].st.peak_bytes - by_comp[0].st.peak_poly_bytes;
    const long long work1 = by_comp[1].st.peak_bytes - by_comp[1].st.peak_poly_bytes;
    EXPECT_LT(work1, 2 * work0);
    printf("rows %d/%d: partial tracings %d/%d, retraced segments literal %lld/%lld, work bytes %lld/%lld, "
           "polygon bytes %lld/%lld\n",
           rows, 2 * rows, by_comp[0].st.partial_traces, by_comp[1].st.partial_traces, literal[0].st.retraced,
           literal[1].st.retraced, work0, work1, by_comp[0].st.peak_poly_bytes, by_comp[1].st.peak_poly_bytes);
}

} // namespace
