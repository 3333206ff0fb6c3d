/*
 * Offset drivers: the retry ladder and its records, the rotate-and-retry
 * step, the island drivers, the clean-up and its precision switch, and the
 * report of an enlarging offset that ends without a result.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "../../support/log_recorder.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/boolean/mat_vec_int.h"
#include "mat/boolean/vec_offset_util.h"
#include "mat/contour/mat_cont_trans.h"
#include "tov/tov_cfg.h"
#include "tov/tov_mem.h"

namespace {

struct Freer {
    mat_cont_struc *p;
    ~Freer()
    {
        if (p)
            mat__cont_free(p);
    }
};

class VecDrive : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        mat_vec_test_fail_engine(0);
        mat_vec_test_null_engine(0);
        mat__cop_set_normal_prec();
    }
    void TearDown() override
    {
        mat_vec_test_fail_engine(0);
        mat_vec_test_null_engine(0);
    }
    static mat_cont_struc *square(int side)
    {
        return off_poly_pts({{0, 0}, {0, side}, {side, side}, {side, 0}});
    }
};

std::vector<std::string> retry_records()
{
    std::vector<std::string> out;
    for (const auto &r : log_recorder::records())
        if (r.text.find("Offset params") != std::string::npos)
            out.push_back(r.text);
    return out;
}

limits box_of(const mat_cont_struc *c)
{
    limits b;
    EXPECT_EQ(mat__cont_get_cont_limits(c, &b), 0);
    return b;
}

TEST_F(VecDrive, FirstTrySucceedsQuietly)
{
    mat_cont_struc *sq = square(100000);
    Freer f{sq};
    const int before = mat_vec_test_engine_calls();
    mat_cont_struc *out = nullptr;
    ASSERT_EQ(mat__vec_offset_poly(sq, 5000, 0, &out), 0);
    Freer g{out};
    EXPECT_EQ(mat_vec_test_engine_calls() - before, 1);
    EXPECT_TRUE(log_recorder::records().empty());
}

TEST_F(VecDrive, RetriesLogTheirDistances)
{
    mat_cont_struc *sq = square(100000);
    Freer f{sq};
    struct {
        double d;
        int fails;
        std::vector<std::string> records;
        int x_min; /* of the result: the distance finally used */
    } cases[] = {
        {5000, 1, {"Offset params: 5000 5000 RO"}, -5000},
        {5000, 2, {"Offset params: 5000 5000 RO", "Offset params: 5000 5500 RO"}, -5500},
        {20000, 2, {"Offset params: 20000 20000 RO", "Offset params: 20000 21016 RO"}, -21016},
        /* A failed shrink without a result: the distance grows by a tenth
         * (toward zero), silently. */
        {-5000, 2, {}, 4500},
    };
    for (const auto &c : cases) {
        log_recorder::clear();
        mat_vec_test_fail_engine(c.fails);
        mat_cont_struc *out = nullptr;
        ASSERT_EQ(mat__vec_offset_poly(sq, c.d, 0, &out), 0) << c.d;
        Freer g{out};
        EXPECT_EQ(retry_records(), c.records) << c.d;
        ASSERT_TRUE(out);
        EXPECT_EQ(box_of(out).x_min, c.x_min) << c.d;
    }
    /* Every try failing: the last status comes back, nothing is left. */
    mat_vec_test_fail_engine(100);
    mat_cont_struc *out = (mat_cont_struc *)1;
    EXPECT_EQ(mat__vec_offset_poly(sq, 5000, 0, &out), MAT_VEC_ERR_ARG);
    EXPECT_EQ(out, nullptr);
}

TEST_F(VecDrive, TinyShrinkIsRetriedOnTurnedPolygon)
{
    /* An L-shaped island; the three tries of the ladder give nothing, so
     * the shrink is retried on the polygon turned by 90 degrees about its
     * box centre and turned back. */
    mat_cont_struc *l = off_poly_pts({{0, 0}, {0, 80000}, {30000, 80000}, {30000, 30000}, {60000, 30000}, {60000, 0}});
    ASSERT_TRUE(l);
    Freer f{l};
    mat_vec_test_null_engine(3);
    const int before = mat_vec_test_engine_calls();
    mat_cont_struc *out = nullptr;
    ASSERT_EQ(mat__vec_offset_poly(l, -3000, 0, &out), 0);
    Freer g{out};
    EXPECT_EQ(mat_vec_test_engine_calls() - before, 4);
    ASSERT_TRUE(out);

    /* The reference: the same polygon turned by hand, offset, turned back. */
    mat_cont_struc *turned = nullptr;
    ASSERT_EQ(mat__cont_dup(l, &turned), 0);
    Freer h{turned};
    const point centre = {30000, 40000};
    ASSERT_EQ(mat__cont_rotate_fi(turned, &centre, M_PI / 2), 0);
    mat_cont_struc *ref = nullptr;
    ASSERT_EQ(mat_vec_offset_core(turned, -3000, -1, 0, 0, &ref, 1), 0);
    Freer k{ref};
    ASSERT_TRUE(ref);
    ASSERT_EQ(mat__cont_rotate_fi(ref, &centre, 270 * M_PI / 180.0), 0);
    char eq = 0;
    ASSERT_EQ(mat__cont_compare(out, ref, 0, &eq), 0);
    EXPECT_TRUE(eq);
    const limits b = box_of(out);
    EXPECT_NEAR(b.x_min, 3000, 2);
    EXPECT_NEAR(b.y_max, 77000, 2);
}

TEST_F(VecDrive, IslandRetriesWithLargerDistance)
{
    mat_cont_struc *sq = square(100000);
    Freer f{sq};
    /* The first ladder (three tries) ends empty; the island is offset again
     * by round(1.03 d). */
    mat_vec_test_null_engine(3);
    mat_cont_struc *out = nullptr;
    ASSERT_EQ(mat__vec_offset_island(sq, 10000, &out), 0);
    Freer g{out};
    ASSERT_TRUE(out);
    EXPECT_EQ(box_of(out).x_min, -10300);
    /* An enlarged island for which the engine finds nothing gets its
     * round offset, not an empty success. */
    log_recorder::clear();
    mat_vec_test_null_engine(100);
    out = nullptr;
    ASSERT_EQ(mat__vec_offset_island(sq, 10000, &out), 0);
    {
        Freer r{out};
        ASSERT_TRUE(out);
        const limits rb = box_of(out);
        EXPECT_EQ(rb.x_min, -10000);
        EXPECT_EQ(rb.y_max, 110000);
        EXPECT_EQ(log_recorder::count_type("INTERNAL"), 0);
    }
    /* The first-written drivers report it as an error. */
    mat_vec_test_literal_rules(1);
    log_recorder::clear();
    mat_vec_test_null_engine(100);
    out = (mat_cont_struc *)1;
    EXPECT_EQ(mat__vec_offset_island(sq, 10000, &out), MAT_VEC_ERR_ARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(log_recorder::count_type("INTERNAL"), 1);
    mat_vec_test_null_engine(100);
    EXPECT_EQ(mat__vec_offset_poly(sq, 10000, 0, &out), MAT_VEC_ERR_ARG);
    mat_vec_test_null_engine(100);
    EXPECT_EQ(mat__vec_offset_island_2(sq, 10000, 1.0, &out), MAT_VEC_ERR_ARG);
    mat_vec_test_literal_rules(0);
    /* A shrink may vanish. */
    mat_vec_test_null_engine(100);
    EXPECT_EQ(mat__vec_offset_island(sq, -10000, &out), 0);
    EXPECT_EQ(out, nullptr);
    /* Holes are refused by the island drivers. */
    mat_cont_struc *hole = off_poly_pts({{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}});
    Freer h{hole};
    EXPECT_EQ(mat__vec_offset_island(hole, 1000, &out), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("(((mat_cont_struc *) (poly))->e.poly.flags.is_island)"), 1);
}

TEST_F(VecDrive, CleanUpOfIslandsAndHoles)
{
    /* Islands only, force 0: the very same contour comes back. */
    mat_cont_struc *cont = nullptr;
    ASSERT_EQ(mat__cont_create(20, &cont), 0);
    mat_cont_struc *a = square(1000);
    ASSERT_EQ(mat__cont_add_phys_poly(a, &cont), 0);
    mat_cont_struc *keep = cont;
    ASSERT_EQ(mat_vec_cop_clean(&cont, 0, 1), 0);
    EXPECT_EQ(cont, keep);
    /* Holes only: nothing is left. */
    mat_cont_struc *holes = nullptr;
    ASSERT_EQ(mat__cont_create(20, &holes), 0);
    mat_cont_struc *h = off_poly_pts({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    ASSERT_EQ(mat__cont_add_phys_poly(h, &holes), 0);
    ASSERT_EQ(mat_vec_cop_clean(&holes, 0, 1), 0);
    EXPECT_EQ(holes, nullptr);

    /* An island with a hole, with ultra-high precision asked for: the
     * accuracy is normal again afterwards, whether the union succeeds or
     * fails. */
    tov_cfg_prm prm;
    memset(&prm, 0, sizeof prm);
    prm.type = TOV_CFG_TYPE_BOOL;
    prm.name = "edt_ultra_hi_prec";
    prm.loc_mask = TOV_CFG_USER | TOV_CFG_DC | TOV_CFG_HOST | TOV_CFG_SYS | TOV_CFG_USER2;
    prm.def_val = "yes";
    ASSERT_EQ(tov__cfg_add_prms(&prm, 1), 0);
    mat_cont_struc *big = square(10000);
    mat_cont_struc *small = off_poly_pts({{2000, 2000}, {8000, 2000}, {8000, 8000}, {2000, 8000}});
    ASSERT_EQ(mat__cont_add_phys_poly(big, &cont), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(small, &cont), 0);
    const int st = mat_vec_cop_clean(&cont, 0, 1);
    int accuracy = -1;
    ASSERT_EQ(mat__cop_get_accuracy(&accuracy), 0);
    EXPECT_EQ(accuracy, 0);
    ASSERT_EQ(st, 0);
    double area = 0;
    ASSERT_EQ(mat__cont_calc_area(cont, &area), 0);
    /* the first island lies inside the big one: the big square less the hole */
    EXPECT_NEAR(fabs(area), 1e8 - 36e6, 1.0);
    mat__cont_free(cont);
    mat__poly_free(a);
    mat__poly_free(h);
    mat__poly_free(big);
    mat__poly_free(small);
}

/* The clip of a contour by a polygon keeps their overlap; the contour
 * stays the caller's as it was, the polygon is the call's to free: a
 * second clip leaves as many live blocks as the first (the engine keeps
 * what it reuses from pass to pass). */
TEST_F(VecDrive, ClipByBoundKeepsTheOverlapAndLeavesTheContour)
{
    mat_cont_struc *cont = nullptr;
    ASSERT_EQ(mat__cont_create(20, &cont), 0);
    Freer keep_cont{cont};
    mat_cont_struc *a = square(1000);
    ASSERT_EQ(mat__cont_add_phys_poly(a, &cont), 0);
    keep_cont.p = cont;
    mat__poly_free(a);
    int live[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        mat_cont_struc *bound = off_poly_pts({{500, 500}, {500, 1500}, {1500, 1500}, {1500, 500}});
        mat_cont_struc *clip = nullptr;
        ASSERT_EQ(mat_vec_cop_clip(cont, bound, 0, &clip), 0);
        ASSERT_NE(clip, nullptr);
        double area = 0;
        ASSERT_EQ(mat__cont_calc_area(clip, &area), 0);
        EXPECT_NEAR(fabs(area), 500.0 * 500.0, 1.0);
        const limits b = box_of(clip);
        EXPECT_EQ(b.x_min, 500);
        EXPECT_EQ(b.y_min, 500);
        EXPECT_EQ(b.x_max, 1000);
        EXPECT_EQ(b.y_max, 1000);
        mat__cont_free(clip);
        ASSERT_EQ(mat__cont_calc_area(cont, &area), 0);
        EXPECT_NEAR(fabs(area), 1e6, 1.0);
        tov_mem_info info;
        ASSERT_EQ(tov__mem_get_info(&info), 0);
        live[k] = info.alloc_num;
    }
    EXPECT_EQ(live[1], live[0]);
}

} // namespace

namespace {

/* A circle a little narrower than twice the shrink vanishes at the first
 * try and stays vanished: the retry at a distance smaller by a tenth
 * would leave a circle of radius 516 (a clearance hole that stays open). */
TEST_F(VecDrive, ShrinkBelowTheWidthVanishes)
{
    for (bool cw : {true, false}) {
        mat_cont_struc *c = off_circle({0, 0}, 19500, cw);
        ASSERT_TRUE(c);
        Freer f{c};
        ASSERT_EQ(MAT_POLY_GET_ISLAND(c) != 0, cw);
        const double d = cw ? -20000 : 20000;
        log_recorder::clear();
        int before = mat_vec_test_engine_calls();
        mat_cont_struc *out = (mat_cont_struc *)1;
        ASSERT_EQ(mat__vec_offset_poly(c, d, 0, &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(mat_vec_test_engine_calls() - before, 1);
        if (cw) {
            before = mat_vec_test_engine_calls();
            ASSERT_EQ(mat__vec_offset_island(c, d, &out), 0);
            EXPECT_EQ(out, nullptr);
            /* The island driver's own retry at 1.03 d vanishes too. */
            EXPECT_EQ(mat_vec_test_engine_calls() - before, 2);
        }
        EXPECT_TRUE(log_recorder::records().empty());
    }
    /* Just wider than twice the shrink: a circle of the remaining radius. */
    mat_cont_struc *c = off_circle({0, 0}, 20500, true);
    ASSERT_TRUE(c);
    Freer f{c};
    mat_cont_struc *out = nullptr;
    ASSERT_EQ(mat__vec_offset_poly(c, -20000, 0, &out), 0);
    Freer g{out};
    ASSERT_TRUE(out);
    const limits b = box_of(out);
    EXPECT_NEAR(b.x_max, 500, 1);
}

TEST_F(VecDrive, ShrinkPastTheInradiusOfAWideBoxVanishes)
{
    /* Polygons whose box is wider than twice the shrink though their
     * inradius is smaller: a right isosceles triangle with legs a
     * (inradius a (2 - sqrt 2) / 2 = 39,958.5 for a = 136,426) and a strip
     * 78,449 wide at 45 degrees (inradius 39,224.5). */
    const int a = 136426;
    const double w = 78449, len = 400000, k = M_SQRT1_2;
    auto at = [&](double s, double t) { return point{(int)lround((s - t) * k), (int)lround((s + t) * k)}; };
    struct {
        const char *name;
        std::vector<point> pts;
        double inradius;
    } shapes[] = {
        {"triangle", {{0, 0}, {0, a}, {a, 0}}, a * (2 - M_SQRT2) / 2},
        {"slanted strip", {at(0, 0), at(0, w), at(len, w), at(len, 0)}, w / 2},
    };
    for (const auto &sh : shapes) {
        mat_cont_struc *poly = off_poly_pts(sh.pts);
        ASSERT_TRUE(poly) << sh.name;
        Freer f{poly};
        ASSERT_TRUE(MAT_POLY_GET_ISLAND(poly)) << sh.name;
        /* Past the inradius nothing is left, not the piece that a shrink
         * smaller by the retry's step would leave. */
        mat_cont_struc *out = (mat_cont_struc *)1;
        ASSERT_EQ(mat__vec_offset_poly(poly, -40000, 0, &out), 0) << sh.name;
        EXPECT_EQ(out, nullptr) << sh.name;
        if (out)
            mat__cont_free(out);
        ASSERT_EQ(mat__vec_offset_island(poly, -40000, &out), 0) << sh.name;
        EXPECT_EQ(out, nullptr) << sh.name;
        if (out)
            mat__cont_free(out);
        /* Short of it a piece stays. */
        const double d = -(sh.inradius - 600);
        ASSERT_EQ(mat__vec_offset_poly(poly, d, 0, &out), 0) << sh.name;
        Freer g{out};
        EXPECT_TRUE(out) << sh.name;
    }
}

} // namespace
