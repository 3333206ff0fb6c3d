/*
 * The fill driver on clearances that touch at a point, as rows of touching
 * clearances on a board plane come out of a turned attempt: two round holes
 * of a plate meeting at one point, the plate turned about it.  Every run
 * returns 0 without an internal record, its strokes stay in the copper and
 * cover it (GEOS).
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fill_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/fill/fill_driver_util.h"
#include "support/log_recorder.h"

namespace {

/* A plate less two holes of radius r touching at (r, 0), turned by
 * `degrees` about the plate's box centre (the touching point). */
mat_cont_struc *touching_holes(double degrees)
{
    const int r = 254000, margin = 600000;
    mat_cont_struc *c = fill_region_of({rect_op(-margin, -margin, 2 * margin + 2 * r, 2 * margin, MAT_COP_OP_UNION),
                                        circle_op(0, 0, r, MAT_COP_OP_DIFF), circle_op(2 * r, 0, r, MAT_COP_OP_DIFF)});
    if (c == nullptr)
        return nullptr;
    const limits box = c[1].e.lim.limits;
    const point centre = {(int)(((long long)box.x_min + box.x_max) / 2),
                          (int)(((long long)box.y_min + box.y_max) / 2)};
    if (mat__cont_rotate_fi(c, &centre, degrees * M_PI / 180.0) != 0) {
        mat__cont_free(c);
        return nullptr;
    }
    return c;
}

struct FillTouchingHoles : ::testing::Test {
    fill_lines fl;
    FillGeos geos;
    void SetUp() override
    {
        fill_test_fillers();
        log_recorder::install();
        setenv("MAT_FILL_NO_ROUND_TO_SQUARE", "0", 1);
        ASSERT_EQ(mat__fill_construct(&fl, 0), 0);
    }
    void TearDown() override
    {
        unsetenv("MAT_FILL_NO_ROUND_TO_SQUARE");
        mat__fill_destruct(&fl);
    }

    /* Fills the plate turned by `degrees` under `setup`: status 0, no
     * internal record, every stroke within the copper grown by the accuracy
     * and the copper opened by the smallest round aperture covered. */
    void check(double degrees, const fill_setup &base)
    {
        const std::string name = "turned by " + std::to_string((int)degrees) + (base.max_square > 0 ? ", squares" : "");
        mat_cont_struc *c = touching_holes(degrees);
        ASSERT_NE(c, nullptr) << name;
        fill_setup setup = base;
        log_recorder::clear();
        EXPECT_EQ(mat__fill_contour(c, &fl, &setup), 0) << name;
        EXPECT_EQ(log_recorder::count_type("INTERNAL"), 0) << name;
        for (const std::string &check : log_recorder::checks())
            ADD_FAILURE() << name << ": " << check;
        EXPECT_GT(fl.num, 0) << name;
        const FillGeos::fill_verdict v = geos.judge_fill(c, fl, setup);
        for (int k : v.outside)
            ADD_FAILURE() << name << " stroke " << k << " outside the copper";
        EXPECT_TRUE(v.covered) << name << " uncovered " << v.bare_area;
        mat__cont_free(c);
    }
};

fill_setup round_only_setup()
{
    fill_setup s = mat_fill_inch_setup;
    s.min_square = 0;
    s.max_square = 0;
    return s;
}

/* Turned by 45 or 135 degrees the horizontal scan from the touching point
 * meets the other hole's arc at that very point.  It was taken for a cut
 * end a rounding step away, so the two holes' ends there differed in the
 * last bit, the tracing took them for two places and ran off through the
 * point ("cont_np >= 0" in every quarter-turned attempt). */
TEST_F(FillTouchingHoles, AScanMeetingAnArcAtItsOwnVertexCutsNothing)
{
    if (fill_fillers_are_stand_ins())
        GTEST_SKIP() << "the class fillers are not in this build";
    for (double degrees : {45.0, 135.0}) {
        check(degrees, round_only_setup());
        check(degrees, mat_fill_inch_setup);
    }
}

/* Turned by 33 or 39 degrees the two holes' rounded centres make their
 * tangents at the touching point differ by a few 1e-6 clock units: a turn
 * rule that took a way out as running back along the way in only within
 * 1e-6 turned through the point into the other wedge ("cont_np >= 0",
 * "class != class"). */
TEST_F(FillTouchingHoles, ArcsTangentWithinTheirCentresRoundingTurnBackAtTheirPoint)
{
    if (fill_fillers_are_stand_ins())
        GTEST_SKIP() << "the class fillers are not in this build";
    for (double degrees : {33.0, 39.0})
        check(degrees, round_only_setup());
}

} // namespace
