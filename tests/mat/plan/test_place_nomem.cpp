/*
 * Panel placement when memory runs out: a host manager refuses one chosen
 * allocation at a time.  Every refusal must come back as a status of the
 * module (or of the callee that was refused) with the out-pointers cleared
 * and nothing leaked; once nothing is refused the result is the one of an
 * undisturbed run, and releasing it as the host does leaves no block.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "place_test_util.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

using namespace place_test;
using refusing_manager::live;
using refusing_manager::refuse_after;

namespace {

const int MM = 400000;

struct Scenario {
    const char *name;
    std::vector<Pt> outline;
    int angle, dist_x, dist_y, fixed;
    bool blocks; /* the layout uses pair blocks */
};

TEST(PlaceNoMem, EveryRefusalIsAStatusWithNothingLeaked)
{
    refusing_manager::install();
    log_recorder::install();
    const Scenario scenarios[] = {
        {"rect, both tries", rect_outline(0, 0, 30 * MM, 17 * MM), -1, 2 * MM, 3 * MM, 0, false},
        {"circle", circle_outline(0, 0, 12 * MM), -1, 2 * MM, 2 * MM, 1, false},
        {"L pairs", l_outline(0, 0, 30 * MM, 20 * MM, 18 * MM, 12 * MM, 0), -1, MM, MM, 1, true},
        {"L spaced pairs", l_outline(0, 0, 30 * MM, 20 * MM, 18 * MM, 12 * MM, 2), -1, MM, 3 * MM, 0, true},
        {"L along the edges", l_outline(0, 0, 30 * MM, 20 * MM, 18 * MM, 12 * MM, 1), 1, MM, MM, 0, false},
        {"rect along the edges", rect_outline(0, 0, 30 * MM, 17 * MM), 2, MM, 2 * MM, 1, false},
    };
    for (const Scenario &sc : scenarios) {
        SCOPED_TRACE(sc.name);
        std::vector<point> pts = to_points(sc.outline);
        poly p = {pts.data(), (int)pts.size()};
        border b = {};
        b.border = {{0, 0}, 180 * MM, 120 * MM};
        place_constraints c = {};
        c.angle = sc.angle;
        c.poly_dist_x = sc.dist_x;
        c.poly_dist_y = sc.dist_y;
        c.border_dist = 3 * MM;
        c.fixed_gaps = (char)sc.fixed;
        c.lay = c.stand = 1;

        /* The undisturbed run. */
        Result want;
        want.status = mat__place(&p, &b, &c, &want.blocks, &want.num_pack, &want.list, &want.num_sr, &want.util);
        ASSERT_EQ(want.status, 0);
        ASSERT_GT(want.num_sr, 0);
        EXPECT_EQ(want.num_pack > 0, sc.blocks);
        std::vector<Copy> want_copies = want.copies();

        int refusals = 0;
        for (int k = 0; k < 10000; k++) {
            int live_before = live;
            pack *blocks = (pack *)(uintptr_t)0x55;
            sr *list = (sr *)(uintptr_t)0x55;
            int num_pack = 9, num_sr = 9;
            double util = 9;
            refuse_after = k;
            int status = mat__place(&p, &b, &c, &blocks, &num_pack, &list, &num_sr, &util);
            bool refused = refuse_after < 0;
            refuse_after = -1;
            if (!refused) {
                ASSERT_EQ(status, 0) << "k " << k;
                Result got;
                got.blocks = blocks, got.num_pack = num_pack, got.list = list, got.num_sr = num_sr;
                EXPECT_EQ(util, want.util);
                std::vector<Copy> copies = got.copies();
                ASSERT_EQ(copies.size(), want_copies.size());
                for (size_t i = 0; i < copies.size(); i++)
                    EXPECT_TRUE(copies[i].ox == want_copies[i].ox && copies[i].oy == want_copies[i].oy &&
                                copies[i].rot == want_copies[i].rot);
                got.release();
                EXPECT_EQ(live, live_before);
                break;
            }
            refusals++;
            ASSERT_TRUE(status == MAT_PLACE_ERR_ARG || status == MAT_PLACE_ERR_MEM) << "k " << k << " status " << status;
            EXPECT_EQ(blocks, nullptr);
            EXPECT_EQ(list, nullptr);
            EXPECT_EQ(num_pack, 0);
            EXPECT_EQ(num_sr, 0);
            EXPECT_EQ(util, 0.0);
            EXPECT_EQ(live, live_before) << "k " << k;
        }
        EXPECT_GT(refusals, 5);
        int before = live;
        want.release();
        EXPECT_LT(live, before);
    }
}

} // namespace
