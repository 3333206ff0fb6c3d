/* The raster and the fast contourizer when memory runs out: a host manager
 * refuses the k-th allocation, for every k. */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_blaze_int.h"
#include "mat/boolean/mat_raster.h"
#include "mat/boolean/raster_test_util.h"
#include "mat/contour/mat_cont.h"
#include "support/every_refusal.h"

namespace {

class RasterNoMem : public refusal_test {
  protected:
    /* Every refused run must give a memory status (after one warm-up run
     * that builds the module scratch).  With may_recover, a refused run may
     * also succeed (a retry of the offset drivers got round the refusal). */
    std::set<int> every_refusal(const std::function<int()> &call, bool may_recover = false)
    {
        return refusing_manager::every_refusal(call, 3000, may_recover ? 0 : refusing_manager::MUST_FAIL);
    }
};

raster_shape circle_in(int x, int y, int r, int pol)
{
    raster_shape s{};
    s.polarity = (uint8_t)pol;
    s.kind = 1;
    s.s.shape.type = MAT_SHAPE_CIRCLE;
    s.s.shape.s.circle = {{x, y}, r};
    return s;
}

TEST_F(RasterNoMem, EveryEntryUnderRefusedAllocations)
{
    mat_cont_struc *ring = rt::contour_of({{{0, 0}, {3000, 500}, {2000, 4000}}, {{1000, 1000}, {2000, 1200}, {1500, 2000}}});
    std::set<int> seen = every_refusal([&]() {
        setup_st su = rt::make_setup(-5000, -5000, 9000, 9000, 100, 8);
        int rsd = -1;
        int st = mat__raster_get(&su, &rsd);
        if (st != 0)
            return st;
        raster_shape sym_shapes[2] = {circle_in(0, 0, 800, 1), circle_in(0, 0, 300, 0)};
        raster_sym def{};
        def.sym = 7;
        def.num = 2;
        def.shapes = sym_shapes;
        def.limits = {-800, -800, 800, 800};
        st = mat__raster_add_special(rsd, &def);
        std::vector<raster_shape> in = {rt::rect_input(-4000, -4000, 6000, 3000, 1), circle_in(3000, 3000, 2500, 1)};
        raster_shape c{};
        c.polarity = 0;
        c.kind = 1;
        c.s.shape.type = MAT_SHAPE_CONT;
        c.s.shape.s.cont = ring;
        in.push_back(c);
        raster_shape line{};
        line.polarity = 1;
        line.kind = 1;
        line.s.shape.type = MAT_SHAPE_LINE;
        line.s.shape.s.line = {{{-3000, 5000}, {7000, 8000}}, MAT_W_MAKE(300, MAT_CAP_ROUND)};
        in.push_back(line);
        raster_shape inst{};
        inst.polarity = 1;
        inst.kind = 0;
        inst.s.sym = {5000, -2000, 7};
        if (st == 0)
            in.push_back(inst);
        for (size_t i = 0; st == 0 && i < in.size(); i++)
            st = mat__raster_shape(rsd, &in[i]);
        raster_line *l = nullptr, *prev_copy = nullptr;
        (void)prev_copy;
        while (st == 0) {
            st = mat__raster_get_line(rsd, &l);
            if (st != 0 || l == nullptr)
                break;
            raster_line both{};
            st = mat__raster_int_line(l, l, &both);
            if (both.runs != nullptr)
                tov__mem_free(both.runs, 1, __FILE__, __LINE__);
        }
        int cst = mat__raster_close(rsd);
        return st != 0 ? st : cst;
    });
    for (int st : seen)
        EXPECT_TRUE(st == MAT_RASTER_ERR_MEM || st == MAT_RASTER_ERR_ARG || st == 19002 || st == 16004 || st == 20002)
            << st;
    EXPECT_TRUE(seen.count(MAT_RASTER_ERR_MEM));
    mat__cont_free(ring);
}

TEST_F(RasterNoMem, ContourizerUnderRefusedAllocations)
{
    std::vector<cont_op> ops;
    auto add = [&](shape s, int op) {
        cont_op o;
        memset(&o, 0, sizeof o);
        o.shape = s;
        o.op = (int16_t)op;
        ops.push_back(o);
    };
    for (int i = 0; i < 6; i++) {
        shape c{};
        c.type = MAT_SHAPE_CIRCLE;
        c.s.circle = {{i * 7000, (i % 2) * 5000}, 4000};
        add(c, 1);
    }
    shape hole{};
    hole.type = MAT_SHAPE_CIRCLE;
    hole.s.circle = {{14000, 0}, 1500};
    add(hole, 3);
    /* Two rectangles meeting at a corner along the falling diagonal: their
     * outlines touch and are separated by an inward offset. */
    for (int k = 0; k < 2; k++) {
        shape r{};
        r.type = MAT_SHAPE_RECT;
        r.s.rect = {{k ? 0 : 10000, k ? 45000 : 40000}, 10000, 5000};
        add(r, 1);
    }
    int want_polys = -1;
    /* Partial tracings every few rows, so that they meet refusals too. */
    mat_blaze_test_tracing(200, 0);
    std::set<int> seen = every_refusal(
        [&]() {
            mat_cont_struc *res = nullptr;
            int st = mat__blaze_do(ops.data(), (int)ops.size(), &res, nullptr);
            if (st == 0) {
                /* A run that got round a refusal gives the same outlines. */
                int n = 0, idx = 0;
                mat_cont_struc *p = nullptr;
                while (mat__cont_get_next_poly(res, &idx, &p) == 0 && p != nullptr)
                    n++;
                if (want_polys < 0)
                    want_polys = n;
                EXPECT_EQ(n, want_polys);
                mat__cont_free(res);
            } else {
                EXPECT_EQ(res, nullptr);
            }
            return st;
        },
        true);
    mat_blaze_stats stats;
    mat_blaze_get_stats(&stats);
    mat_blaze_test_tracing(0, 0);
    EXPECT_GE(stats.partial_traces, 2);
    EXPECT_EQ(want_polys, 9); /* six discs, the hole, the two rectangles */
    for (int st : seen)
        EXPECT_NE(st, MAT_BLAZE_CANCEL) << st;
    EXPECT_TRUE(seen.count(MAT_BLAZE_ERR_MEM));
}

} // namespace
