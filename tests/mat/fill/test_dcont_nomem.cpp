/*
 * test_dcont_nomem.cpp -- the planar contour when memory runs out: a host
 * manager refuses one allocation at a time over load, arc split, cuts,
 * subdivision, the pieces and the write-back.  Every refusal comes back as
 * 709001 or the refused callee's own memory status, and nothing is left
 * behind once the planar contour and the results are freed.
 */
#include <gtest/gtest.h>

#include <set>

#include "mat/boolean/mat_cop.h"
#include "mat/shape/mat_poly.h"
#include "mat/fill/mat_dcont.h"
#include "mat/fill/mat_fill.h"
#include "mat/mat_test_fixtures.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

using refusing_manager::live;
using refusing_manager::refuse_after;

namespace {

/* The statuses of a refused allocation: ours, and those the callees give
 * for theirs (contour, polygon, box index, index list, intersection list). */
const std::set<int> memory_statuses = {MAT_DCONT_ERR_MEM, 19002, 20002, 11002, 12001, 12002, 16001, 16004};

/* An island with a round hole and an arc side, a comb-like zigzag edge. */
mat_cont_struc *fixture()
{
    std::vector<FxEdge> isl(6);
    isl[0].p = {0, 0};
    isl[1].p = {60000, 1000000};
    isl[2].p = {0, 2000000};
    isl[3].p = {2000000, 2000000};
    isl[3].is_arc = true;
    isl[3].c = {2000000, 1000000};
    isl[3].cw = true;
    isl[4].p = {2000000, 0};
    isl[5].p = {1000000, 100000};
    std::vector<FxEdge> hole(1);
    hole[0].p = {1300000, 1000000};
    hole[0].is_arc = true;
    hole[0].c = {1000000, 1000000};
    hole[0].cw = false;
    return fx_cont({fx_poly(isl, true), fx_poly(hole, false)});
}

/* One run of every operation; the status of the first failure. */
int run(const mat_cont_struc *c, int *pieces)
{
    int dcd = 0;
    int st = mat__dcont_create(&dcd);
    if (st != 0)
        return st;
    st = mat__dcont_load_cont(c, dcd);
    if (st == 0)
        st = mat__dcont_split_arcs(dcd);
    if (st == 0)
        st = mat__dcont_cut_from_vertices(dcd, 1);
    if (st == 0)
        st = mat__dcont_subdivide(dcd, 3);
    mat_cont_struc **polys = nullptr;
    int num = 0;
    if (st == 0)
        st = mat__dcont_to_poly_list(dcd, &polys, &num);
    if (st != 0) {
        EXPECT_EQ(polys, nullptr);
    }
    for (int i = 0; i < num; i++)
        mat__cont_free(polys[i]);
    if (polys)
        tov__mem_free(polys, 1, __FILE__, __LINE__);
    *pieces = num;
    mat_cont_struc *back = nullptr;
    if (st == 0) {
        st = mat__dcont_to_cont(dcd, &back);
        if (st != 0) {
            EXPECT_EQ(back, nullptr);
        }
        mat__cont_free(back);
    }
    EXPECT_EQ(mat__dcont_free(dcd), 0);
    if (st == 0) {
        mat_cont_struc *n = nullptr;
        st = mat__dcont_normalize_cont(c, &n);
        if (st != 0) {
            EXPECT_EQ(n, nullptr);
        }
        mat__cont_free(n);
    }
    return st;
}

TEST(DcontNoMem, EveryRefusalIsAStatusWithNothingLeaked)
{
    refusing_manager::install();
    log_recorder::install();
    mat_cont_struc *c = fixture();
    /* The undisturbed run, twice: the first grows the handle table and the
     * callees' per-thread scratch, which stay. */
    int want = 0;
    refuse_after = -1;
    ASSERT_EQ(run(c, &want), 0);
    ASSERT_GT(want, 3);
    const int base = live;
    int again = 0;
    ASSERT_EQ(run(c, &again), 0);
    ASSERT_EQ(live, base);
    int refused = 0;
    for (int k = 0; k < 5000; k++) {
        refuse_after = k;
        int got = 0;
        log_recorder::clear();
        const int st = run(c, &got);
        const bool was_refused = refuse_after == -1;
        refuse_after = -1;
        EXPECT_EQ(live, base) << "refusal " << k;
        if (!was_refused) {
            EXPECT_EQ(st, 0);
            EXPECT_EQ(got, want);
            break;
        }
        refused++;
        /* A refused planar-contour record is a failed check of the
         * creation (709000), as the module documents. */
        const bool record_refused =
            st == MAT_DCONT_ERR_ARG && log_recorder::count_check("((unsigned int)(dcont) > 1000)") == 1;
        EXPECT_TRUE(st == 0 || memory_statuses.count(st) || record_refused) << "refusal " << k << " status " << st;
    }
    EXPECT_GT(refused, 20);
    mat__cont_free(c);
}

/* The pieces' array is the first block the conversion asks for: refused,
 * it is 709001 with nothing handed out. */
TEST(DcontNoMem, RefusedPieceArray)
{
    refusing_manager::install();
    log_recorder::install();
    mat_cont_struc *c = fixture();
    int dcd = 0;
    ASSERT_EQ(mat__dcont_create(&dcd), 0);
    ASSERT_EQ(mat__dcont_load_cont(c, dcd), 0);
    const int base = live;
    mat_cont_struc **polys = (mat_cont_struc **)8;
    int num = 5;
    refuse_after = 0;
    EXPECT_EQ(mat__dcont_to_poly_list(dcd, &polys, &num), MAT_DCONT_ERR_MEM);
    refuse_after = -1;
    EXPECT_EQ(polys, nullptr);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(live, base);
    EXPECT_EQ(mat__dcont_free(dcd), 0);
    mat__cont_free(c);
}

/* The fill's decomposition under the same refusals: every refusal ends in
 * 0 (a later angle succeeded, or none did and the list is empty) or a
 * memory status (22002 for its own arrays, which ends the call) with the
 * list empty; nothing accumulates and the engine is in normal precision
 * afterwards. */
TEST(FillDecomposeNoMem, EveryRefusalLeavesAnEmptyListOrPieces)
{
    refusing_manager::install();
    log_recorder::install();
    mat_cont_struc *c = fixture();
    fill_poly_list list = {0, nullptr, 0, 0};
    refuse_after = -1;
    ASSERT_EQ(mat__fill_decompose(c, 0, 0, &list), 0);
    ASSERT_GT(list.num, 3);
    /* Pieces found under a later angle come back turned: the same area in
     * the same box as the undisturbed pieces. */
    auto measure = [](const fill_poly_list &l, double *area_p, limits *box_p) {
        *area_p = 0;
        *box_p = MAT_LIMITS_EMPTY_INIT;
        for (int i = 0; i < l.num; i++) {
            double a = 0;
            mat__poly_calc_area(l.polys[i], &a);
            *area_p += a;
            const limits &b = l.polys[i][1].e.lim.limits;
            box_p->x_min = std::min(box_p->x_min, b.x_min);
            box_p->y_min = std::min(box_p->y_min, b.y_min);
            box_p->x_max = std::max(box_p->x_max, b.x_max);
            box_p->y_max = std::max(box_p->y_max, b.y_max);
        }
    };
    double want_area = 0;
    limits want_box;
    measure(list, &want_area, &want_box);
    ASSERT_EQ(mat__fill_free_poly_list(&list, 1), 0);
    list = {0, nullptr, 0, 0};
    ASSERT_EQ(mat__fill_decompose(c, 0, 0, &list), 0);
    ASSERT_EQ(mat__fill_free_poly_list(&list, 1), 0);
    const int base = live;
    const std::set<int> statuses = {22002, 21002, 20002, 19002, 23002, 11002, 12001, 12002, 16004};
    int refused = 0;
    for (int k = 0; k < 20000; k++) {
        list = {0, nullptr, 0, 0};
        refuse_after = k;
        log_recorder::clear();
        const int st = mat__fill_decompose(c, 0, 0, &list);
        const bool was_refused = refuse_after == -1;
        refuse_after = -1;
        if (st != 0) {
            EXPECT_TRUE(statuses.count(st)) << "refusal " << k << " status " << st;
            EXPECT_EQ(list.num, 0);
            EXPECT_EQ(list.polys, nullptr);
        }
        if (st == 0 && list.num > 0) {
            double area = 0;
            limits box;
            measure(list, &area, &box);
            EXPECT_NEAR(area, want_area, 1e-3 * want_area) << "refusal " << k;
            EXPECT_NEAR(box.x_min, want_box.x_min, 4) << "refusal " << k;
            EXPECT_NEAR(box.y_min, want_box.y_min, 4) << "refusal " << k;
            EXPECT_NEAR(box.x_max, want_box.x_max, 4) << "refusal " << k;
            EXPECT_NEAR(box.y_max, want_box.y_max, 4) << "refusal " << k;
        }
        if (list.magic == FILL_POLY_LIST_MAGIC) {
            EXPECT_EQ(mat__fill_free_poly_list(&list, 1), 0);
        }
        /* A failed attempt sends the next one through the rotation, whose
         * callees keep a few scratch blocks of their own: no more than
         * those, and no growth from refusal to refusal. */
        EXPECT_LE(live, base + 8) << "refusal " << k << " status " << st;
        int accuracy = -1;
        EXPECT_EQ(mat__cop_get_accuracy(&accuracy), 0);
        EXPECT_EQ(accuracy, 0);
        if (!was_refused) {
            EXPECT_EQ(st, 0);
            break;
        }
        refused++;
    }
    EXPECT_GT(refused, 10);
    mat__cont_free(c);
}

} // namespace
