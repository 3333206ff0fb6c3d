/*
 * The fill driver's control paths: a stop answered at every progress call
 * of a run, memory refused at every allocation, the precision and metric
 * switches restored on every return, bad arguments.  Each ends with the
 * right status, normal precision, a clear metric flag, only whole islands'
 * strokes in the list and no block left behind.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/fill_driver_util.h"
#include "support/refusing_manager.h"
#include "tov/tov_cfg.h"
#include "tov/tov_com.h"

namespace {

int progress_calls = 0;
int stop_from = -1;

void progress_cb(const char *, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
                 unsigned char, unsigned char *stop)
{
    progress_calls++;
    if (stop != nullptr && stop_from >= 0 && progress_calls > stop_from)
        *stop = 1;
}

void progress_setup()
{
    static const int st = tov__com_progress_init(progress_cb, 0, 0, 1, 1, 1000000000);
    ASSERT_EQ(st, 0);
}

/* The two run switches as configuration keys, "no" until a test sets
 * them. */
void keys_setup()
{
    static const int st = [] {
        tov_cfg_prm prm[2];
        memset(prm, 0, sizeof prm);
        prm[0].type = TOV_CFG_TYPE_BOOL;
        prm[0].name = "edt_ultra_hi_prec";
        prm[0].loc_mask = TOV_CFG_USER | TOV_CFG_DC | TOV_CFG_HOST | TOV_CFG_SYS | TOV_CFG_USER2;
        prm[0].def_val = "no";
        prm[1] = prm[0];
        prm[1].name = "round_fill_aperture_in_metric";
        return tov__cfg_add_prms(prm, 2);
    }();
    ASSERT_EQ(st, 0);
}

void set_keys(const char *ultra, const char *metric)
{
    ASSERT_EQ(tov__cfg_set("edt_ultra_hi_prec", ultra, TOV_CFG_USER), 0);
    ASSERT_EQ(tov__cfg_set("round_fill_aperture_in_metric", metric, TOV_CFG_USER), 0);
}

void expect_switches_off(const char *what, int k)
{
    int accuracy = -1;
    ASSERT_EQ(mat__cop_get_accuracy(&accuracy), 0);
    EXPECT_EQ(accuracy, 0) << what << " " << k;
    EXPECT_EQ(mat_fill_st()->metric, 0) << what << " " << k;
}

struct DriverControl : ::testing::Test {
    fill_lines fl;
    void SetUp() override
    {
        refusing_manager::refuse_after = -1;
        fill_test_fillers();
        keys_setup();
        progress_setup();
        ASSERT_EQ(mat__fill_construct(&fl, 0), 0);
    }
    void TearDown() override
    {
        stop_from = -1;
        refusing_manager::refuse_after = -1;
        set_keys(nullptr, nullptr);
        mat__fill_destruct(&fl);
    }
};

TEST_F(DriverControl, StopAtEveryProgressCallLeavesWholeIslandsOnly)
{
    set_keys("yes", "no");
    mat_cont_struc *both = fill_plates({{0, 0, 3000000, 2, 300000}, {4000000, 0, 1000000, 0, 0}});
    /* the islands alone, and the whole run (which also makes the module's
     * work records) */
    mat_cont_struc *only_a = fill_plate_with_holes(0, 0, 3000000, 2, 300000);
    mat_cont_struc *only_b = fill_plate_with_holes(4000000, 0, 1000000, 0, 0);
    ASSERT_EQ(mat__fill_contour(only_a, &fl, nullptr), 0);
    const int na = fl.num;
    ASSERT_EQ(mat__fill_contour(only_b, &fl, nullptr), 0);
    const int nb = fl.num;
    progress_calls = 0;
    ASSERT_EQ(mat__fill_contour(both, &fl, nullptr), 0);
    const int calls = progress_calls;
    ASSERT_EQ(mat__fill_contour(both, &fl, nullptr), 0);
    ASSERT_EQ(fl.num, na + nb);
    ASSERT_GT(calls, 10);
    const std::set<int> whole = {0, na, nb, na + nb};
    const int base = refusing_manager::live;
    for (int k = 0; k < calls; k++) {
        progress_calls = 0;
        stop_from = k;
        const int st = mat__fill_contour(both, &fl, nullptr);
        stop_from = -1;
        ASSERT_EQ(tov__com_progress_unwind(0), 0);
        EXPECT_EQ(st, MAT_FILL_ERR_STOP) << "stop at " << k;
        EXPECT_TRUE(whole.count(fl.num)) << "stop at " << k << ": " << fl.num << " strokes";
        expect_switches_off("stop at", k);
        /* The module's indexes hold what the stopped island put in them;
         * after a whole run they hold what they held before. */
        ASSERT_EQ(mat__fill_contour(both, &fl, nullptr), 0);
        EXPECT_EQ(refusing_manager::live, base) << "stop at " << k;
    }
    mat__cont_free(both);
    mat__cont_free(only_a);
    mat__cont_free(only_b);
}

TEST_F(DriverControl, EveryRefusalIsAMemoryStatusWithNothingLeft)
{
    set_keys("yes", "no");
    mat_cont_struc *c = fill_plate_with_holes(0, 0, 2000000, 1, 300000);
    /* A run through every attempt and repair, then a plain one: the work
     * records the modules keep for the thread are made and settle. */
    auto warm = [&]() {
        {
            fill_all_failing failing;
            EXPECT_EQ(mat__fill_contour(c, &fl, nullptr), MAT_FILL_ERR_PIECE);
        }
        EXPECT_EQ(mat__fill_contour(c, &fl, nullptr), 0);
    };
    warm();
    const int want = fl.num;
    int refused = 0;
    for (int k = 0; k < 100000; k++) {
        /* The same refusal twice: the second leaves as many blocks as the
         * first (work records that a path makes at its first use stay for
         * the thread; a leak would grow). */
        int st = 0, got = 0, live[2] = {0, 0};
        bool was_refused = false;
        for (int round = 0; round < 2; round++) {
            refusing_manager::refuse_after = k;
            fl.num = 0;
            st = mat__fill_contour(c, &fl, nullptr);
            was_refused = refusing_manager::refuse_after == -1;
            refusing_manager::refuse_after = -1;
            expect_switches_off("refusal", k);
            got = fl.num;
            warm();
            live[round] = refusing_manager::live;
            if (!was_refused)
                break;
        }
        fl.num = got;
        if (was_refused) {
            EXPECT_EQ(live[1], live[0]) << "refusal " << k;
        }
        if (!was_refused) {
            EXPECT_EQ(st, 0);
            EXPECT_EQ(fl.num, want);
            break;
        }
        refused++;
        /* a refusal that a later attempt or retry made good */
        if (st == 0)
            continue;
        /* a memory status of the fill or of a callee, or the failed check
         * of a record that could not be made */
        EXPECT_TRUE(st % 1000 == 2 || st == 16001 || st == 16004 || st == 12001 || st == MAT_FILL_ERR ||
                    st == 276002)
            << "refusal " << k << " status " << st;
        EXPECT_EQ(fl.num, 0) << "refusal " << k;
    }
    EXPECT_GT(refused, 50);
    mat__cont_free(c);
}

TEST_F(DriverControl, SwitchesAreUndoneAndTheCallersSetupIsRounded)
{
    mat_cont_struc *c = fill_plate_with_holes(0, 0, 2000000, 1, 200000);
    set_keys("yes", "yes");
    fill_setup setup = mat_fill_inch_setup;
    ASSERT_EQ(mat__fill_contour(c, &fl, &setup), 0);
    EXPECT_GT(fl.num, 0);
    expect_switches_off("success", 0);
    EXPECT_EQ(setup.min_round, 200);
    EXPECT_EQ(setup.min_square, 1400);
    EXPECT_EQ(setup.overlap, 1400);
    EXPECT_EQ(setup.max_round, 127000);
    /* under the metric switch every radius lies on the 200-unit grid */
    for (int k = 0; k < fl.num; k++)
        EXPECT_EQ(MAT_W_GET_R(fl.lines[k].w) % 200, 0) << k;
    /* a failure: a setup no aperture can be picked from */
    set_keys("yes", "no");
    fill_setup broken = mat_fill_inch_setup;
    broken.min_round = -5;
    EXPECT_NE(mat__fill_contour(c, &fl, &broken), 0);
    expect_switches_off("failure", 0);
    /* a stop */
    stop_from = 0;
    EXPECT_EQ(mat__fill_contour(c, &fl, nullptr), MAT_FILL_ERR_STOP);
    stop_from = -1;
    ASSERT_EQ(tov__com_progress_unwind(0), 0);
    expect_switches_off("stop", 0);
    /* ultra-high precision before the call: normal afterwards all the same */
    set_keys("yes", "no");
    ASSERT_EQ(mat__cop_set_ultra_hi_prec(), 0);
    ASSERT_EQ(mat__fill_contour(c, &fl, nullptr), 0);
    expect_switches_off("after ultra", 0);
    mat__cont_free(c);
}

TEST_F(DriverControl, BadArgumentsAndEmptyInput)
{
    mat_cont_struc *c = fill_plate_with_holes(0, 0, 2000000, 0, 0);
    fill_lines bad = fl;
    bad.magic = 7;
    EXPECT_EQ(mat__fill_contour(nullptr, &fl, nullptr), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_contour(c, nullptr, nullptr), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_contour(c, &bad, nullptr), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_contour(c, &fl, (fill_setup *)16), MAT_FILL_ERR);
    mat_cont_struc *not_a_contour = (mat_cont_struc *)tov__mem_calloc(4, (int)sizeof(mat_cont_struc), 0, __FILE__,
                                                                      __LINE__);
    MAT_REC_SET_TYPE(&not_a_contour[0], MAT_CONT_TYPE_SEG);
    EXPECT_EQ(mat__fill_contour(not_a_contour, &fl, nullptr), MAT_FILL_ERR);
    tov__mem_free(not_a_contour, 0, __FILE__, __LINE__);
    /* an empty contour: 0 and no strokes, whatever the list held */
    ASSERT_EQ(mat__fill_contour(c, &fl, nullptr), 0);
    ASSERT_GT(fl.num, 0);
    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    EXPECT_EQ(mat__fill_contour(empty, &fl, nullptr), 0);
    EXPECT_EQ(fl.num, 0);
    EXPECT_EQ(fl.num_arcs, 0);
    /* an island narrower than the smallest round aperture (the stand-in
     * fillers lay a flash on any piece of the turned island) */
    mat_cont_struc *thin = fx_cont({fx_rect(0, 0, 100000, 60, true)});
    EXPECT_EQ(mat__fill_contour(thin, &fl, nullptr), 0);
    if (!fill_fillers_are_stand_ins()) {
        EXPECT_EQ(fl.num, 0);
    }
    mat__cont_free(thin);
    mat__cont_free(empty);
    mat__cont_free(c);
}

} // namespace
