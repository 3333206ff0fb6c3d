/*
 * test_decompose_nomem.cpp -- the decomposition when memory runs out: a
 * host manager refuses one allocation at a time over a whole run (strips,
 * bad-hole repair, planar engine, rotations).  Every refusal comes back as
 * a memory status (ours or the refused callee's) or a failed check of a
 * record that could not be made, with an empty list and nothing left
 * behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "mat/contour/mat_cont_inh.h"
#include "mat/fill/mat_decompose.h"
#include "mat/mat_test_fixtures.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

using refusing_manager::live;
using refusing_manager::refuse_after;

namespace {

/* Memory statuses of the decomposition and of its callees (contour,
 * polygon, planar contour, boolean engine, raster, fast contourizer, box
 * index, index list, intersection list). */
const std::set<int> memory_statuses = {MAT_DEC_ERR_MEM, 19002, 20002, 709001, 21002, 26002, 277002,
                                       11002,           12001, 12002, 16001,  16004, 23002};

/* Two islands, one a comb with a hole: the island split, the planar
 * engine and the rotations all run. */
mat_cont_struc *fixture()
{
    std::vector<point> pts = {{0, 0}};
    for (int k = 0; k < 13; k++) {
        pts.push_back({k * 2000, 40000});
        pts.push_back({k * 2000 + 1000, 40000});
        pts.push_back({k * 2000 + 1000, 10000});
        pts.push_back({(k + 1) * 2000, 10000});
    }
    pts.push_back({26000, 0});
    mat_cont_struc *c = fx_cont({fx_poly_pts(pts, true), fx_rect(8600, 2000, 8800, 8000, false),
                                 fx_rect(40000, 0, 50000, 10000, true)});
    mat__cont_make_inh(&c);
    return c;
}

TEST(DecomposeNoMem, EveryRefusalIsAStatusWithAnEmptyListAndNothingLeaked)
{
    refusing_manager::install();
    log_recorder::install();
    mat_cont_struc *c = fixture();
    refuse_after = -1;
    poly_list list = {};
    ASSERT_EQ(mat__decompose_convex(c, 0, 3, &list), 0);
    const int want = list.num;
    ASSERT_GT(want, 10);
    mat__poly_list_free(&list, 1);
    const int base = live;
    int refused = 0;
    for (int k = 0; k < 100000; k++) {
        refuse_after = k;
        log_recorder::clear();
        list = {};
        const int st = mat__decompose_convex(c, 0, 3, &list);
        const bool was_refused = refuse_after == -1;
        refuse_after = -1;
        if (!was_refused) {
            EXPECT_EQ(st, 0);
            EXPECT_EQ(list.num, want);
            mat__poly_list_free(&list, 1);
            EXPECT_EQ(live, base);
            break;
        }
        refused++;
        if (st == 0) {
            /* A refusal that a retry made good: the boolean engine's
             * own tries, or a turn of the island after the planar engine
             * reported the refusal as a failed check of its records. */
            EXPECT_GT(list.num, 0) << "refusal " << k;
            mat__poly_list_free(&list, 1);
            EXPECT_EQ(live, base) << "refusal " << k;
            continue;
        }
        EXPECT_TRUE(memory_statuses.count(st) || st == MAT_DEC_ERR_ARG || st == 709000)
            << "refusal " << k << " status " << st;
        EXPECT_EQ(list.num, 0) << "refusal " << k;
        EXPECT_EQ(list.polys, nullptr) << "refusal " << k;
        EXPECT_EQ(live, base) << "refusal " << k;
    }
    EXPECT_GT(refused, 50);
    mat__cont_free(c);
}


/* The same for the fill-line engine: the plain cuts, the cleaned and grown
 * pieces, and the cut strokes with their outlines. */
TEST(DecomposeNoMem, TheFillLineEntriesToo)
{
    refusing_manager::install();
    log_recorder::install();
    mat_cont_struc *c = fixture();
    struct entry {
        const char *name;
        std::function<int(poly_list *)> run;
    };
    const std::vector<entry> entries = {
        {"controlled", [&](poly_list *l) { return mat__decompose_controlled(c, 0, 0, 0, 0, l); }},
        {"controlled with the flag", [&](poly_list *l) { return mat__decompose_controlled(c, 0, 0, 1, 0, l); }},
        {"controlled grown", [&](poly_list *l) { return mat__decompose_controlled(c, 5080, 0, 1, 800, l); }},
        {"overlap with strokes", [&](poly_list *l) { return mat__decompose_overlap(c, 5080, 0, l); }},
    };
    for (const entry &e : entries) {
        refuse_after = -1;
        poly_list list = {};
        ASSERT_EQ(e.run(&list), 0) << e.name;
        const int want = list.num;
        ASSERT_GT(want, 2) << e.name;
        mat__poly_list_free(&list, 1);
        const int base = live;
        int refused = 0;
        for (int k = 0; k < 100000; k++) {
            refuse_after = k;
            log_recorder::clear();
            list = {};
            const int st = e.run(&list);
            const bool was_refused = refuse_after == -1;
            refuse_after = -1;
            if (!was_refused) {
                EXPECT_EQ(st, 0) << e.name;
                EXPECT_EQ(list.num, want) << e.name;
                mat__poly_list_free(&list, 1);
                EXPECT_EQ(live, base) << e.name;
                break;
            }
            refused++;
            if (st == 0) {
                EXPECT_GT(list.num, 0) << e.name << " refusal " << k;
                mat__poly_list_free(&list, 1);
                EXPECT_EQ(live, base) << e.name << " refusal " << k;
                continue;
            }
            EXPECT_TRUE(memory_statuses.count(st) || st == MAT_DEC_ERR_ARG || st == 709000)
                << e.name << " refusal " << k << " status " << st;
            EXPECT_EQ(list.num, 0) << e.name << " refusal " << k;
            EXPECT_EQ(list.polys, nullptr) << e.name << " refusal " << k;
            /* The boolean engine keeps its graphs' box indexes from call to
             * call, and a failed call may leave them larger or smaller:
             * leaks show after a run that succeeds. */
            ASSERT_EQ(e.run(&list), 0) << e.name;
            mat__poly_list_free(&list, 1);
            EXPECT_EQ(live, base) << e.name << " refusal " << k << " status " << st;
        }
        EXPECT_GT(refused, 20) << e.name;
    }
    mat__cont_free(c);
}

} // namespace
