/* Clipping and hatch cells when memory runs out: a host manager refuses the
 * k-th allocation, for every k; every refused run gives a failure status,
 * leaves the caller's out-pointers alone and leaves no block behind. */
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_clip.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

class ClipNoMem : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { refusing_manager::install(); }
    void SetUp() override { log_recorder::install(); }

    /* The engine keeps caches that a failure inside it may drop: each
     * refused run is followed by a plain one, so that the live blocks are
     * compared in the state a successful call leaves. */
    void every_refusal(const std::function<int()> &call)
    {
        ASSERT_EQ(call(), 0);
        const int base = live;
        for (int k = 0; k < 20000; k++) {
            log_recorder::clear();
            refuse_after = k;
            const int st = call();
            const bool refused = refuse_after < 0;
            refuse_after = -1;
            if (!refused) {
                EXPECT_EQ(st, 0) << "k " << k;
                EXPECT_EQ(live, base) << "k " << k;
                return;
            }
            EXPECT_EQ(call(), 0) << "k " << k;
            EXPECT_EQ(live, base) << "k " << k << " status " << st;
            if (live != base && getenv("CLIP_NOMEM_DUMP"))
                for (const auto &r : log_recorder::records())
                    printf("  %s\n", r.text.c_str());
        }
        ADD_FAILURE() << "never ran through";
    }
};

shape make(int type)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = type;
    return s;
}

/* Runs mat__clip, checks the out-pointers on failure and frees the
 * results on success. */
int clip_and_free(const std::vector<shape> &shapes, const shape &clipper, int mode, char area_clip)
{
    clip_result *res = (clip_result *)4242;
    int num = -7;
    const int st = mat__clip(shapes.data(), (int)shapes.size(), &clipper, area_clip, mode, &res, &num);
    if (st != 0) {
        EXPECT_EQ(res, (clip_result *)4242);
        EXPECT_EQ(num, -7);
        return st;
    }
    if (res) {
        mat__clip_free(num, res);
        tov__mem_free(res, 1, __FILE__, __LINE__);
    }
    return 0;
}

TEST_F(ClipNoMem, ClipEveryKind)
{
    static point pts[4] = {{-10000, 10000}, {-10000, 20000}, {10000, 20000}, {10000, 10000}};
    mat_cont_struc *region = fx_cont({fx_rect(0, 0, 100000, 100000, true), fx_rect(40000, 40000, 60000, 60000, false)});
    mat_cont_struc *inner = fx_cont({fx_rect(30000, 45000, 70000, 55000, true)});
    std::vector<shape> shapes;
    shape s = make(MAT_SHAPE_SEG);
    s.s.seg = {{-50000, 50000}, {150000, 50000}};
    shapes.push_back(s);
    s = make(MAT_SHAPE_CURVE);
    s.s.curve = {{10000, 20000}, {10000, 80000}, {10000, 50000}, MAT_CURVE_CW_BIT};
    shapes.push_back(s);
    s = make(MAT_SHAPE_ARC);
    s.s.arc = {{10000, 20000}, {10000, 80000}, {10000, 50000}, MAT_CURVE_CW_BIT, MAT_W_MAKE(2000, 0)};
    shapes.push_back(s);
    s = make(MAT_SHAPE_LINE);
    s.s.line = {{{-50000, 30000}, {150000, 30000}}, MAT_W_MAKE(1000, 1)};
    shapes.push_back(s);
    s = make(MAT_SHAPE_CIRCLE);
    s.s.circle = {{0, 70000}, 5000};
    shapes.push_back(s);
    s = make(MAT_SHAPE_POLY);
    s.s.poly = {pts, 4};
    shapes.push_back(s);
    s = make(MAT_SHAPE_CONT);
    s.s.cont = inner;
    shapes.push_back(s);
    shape clipper = make(MAT_SHAPE_CONT);
    clipper.s.cont = region;
    for (int mode : {1, 18})
        for (char area_clip : {0, 1})
            every_refusal([&] { return clip_and_free(shapes, clipper, mode, area_clip); });
    shape poly_clipper = make(MAT_SHAPE_POLY);
    static point square[4] = {{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}};
    poly_clipper.s.poly = {square, 4};
    every_refusal([&] { return clip_and_free(shapes, poly_clipper, 2, 0); });
    mat__cont_free(inner);
    mat__cont_free(region);
}

TEST_F(ClipNoMem, HatchCells)
{
    shape limit = make(MAT_SHAPE_RECT);
    limit.s.rect = {{-100000, -100000}, 200000, 200000};
    for (char diagonal : {0, 1}) {
        every_refusal([&] {
            shape pad = make(MAT_SHAPE_CIRCLE);
            pad.s.circle = {{5000, 5000}, 12000};
            mat_cont_struc *res = (mat_cont_struc *)4242;
            const int st = mat__clip_around_pad(0, 0, 10000, 10000, 1000, diagonal, &limit, &pad, &res);
            if (pad.type == MAT_SHAPE_CONT)
                mat__cont_free(pad.s.cont);
            if (st == 0)
                mat__cont_free(res);
            return st;
        });
        every_refusal([&] {
            shape band = make(MAT_SHAPE_RECT);
            band.s.rect = {{5000, 5000}, 50000, 30000};
            clip_result *res = (clip_result *)4242;
            int num = -7;
            const int st = mat__clip_partial_hatch(0, 0, 10000, 10000, 1000, diagonal, &band, &res, &num);
            if (st != 0) {
                EXPECT_EQ(res, (clip_result *)4242);
                EXPECT_EQ(num, -7);
                return st;
            }
            if (res) {
                mat__clip_free(num, res);
                tov__mem_free(res, 1, __FILE__, __LINE__);
            }
            return 0;
        });
    }
}

} // namespace
