/*
 * The class fillers when memory runs out: a host manager refuses one
 * allocation at a time while a piece is filled (stroke appends, the lens's
 * part polygons, the generic filler's operand array and boolean engine,
 * the bottleneck split's shrinks).  Every refusal comes back as a memory
 * status (ours or the refused callee's) and nothing is left behind.
 */
#include <gtest/gtest.h>

#include <set>

#include "mat/fill/fill_test_util.h"
#include "mat/shape/mat_poly.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

using refusing_manager::live;
using refusing_manager::refuse_after;

namespace {

/* Memory statuses of the fill and of its callees (polygon, contour, arc
 * sampling (whose module reports every failure as 18001),
 * boolean engine, raster, fast contourizer, box index, index list,
 * intersection list, offset). */
const std::set<int> memory_statuses = {MAT_FILL_ERR_MEM, 18001, 19002, 20002, 21002, 26002, 277002, 11002,
                                       12001,            12002, 16001, 16004, 23002};

const auto S = fx_seg;
const auto A = fx_arc;

mat_cont_struc *nomem_piece(const std::vector<FxEdge> &edges)
{
    mat_cont_struc *p = fx_poly(edges, true);
    mat__poly_recalc_limits(p);
    return p;
}

/* Loads `region` (or the piece itself) as the fill's graph. */
void load_region(mat_cont_struc *p, const mat_cont_struc *region, const fill_setup *setup)
{
    if (region) {
        ASSERT_EQ(fill_graph_load(region, true, setup), 0);
        return;
    }
    mat_cont_struc *copy = nullptr;
    ASSERT_EQ(mat__poly_create(p[0].e.poly.nalloc, &copy), 0);
    memcpy(copy, p, (size_t)p[0].e.poly.nalloc * sizeof(mat_cont_struc));
    mat_cont_struc *c = fx_cont({copy});
    ASSERT_EQ(fill_graph_load(c, true, setup), 0);
    mat__cont_free(c);
}

TEST(FillPiecesNoMem, EveryRefusalIsAMemoryStatusWithNothingLeaked)
{
    refusing_manager::install();
    log_recorder::install();
    fill_setup round_only = mat_fill_inch_setup;
    round_only.min_square = round_only.max_square = 0;
    fill_setup low = round_only;
    low.min_round = 5080;
    mat_cont_struc *wide = fx_cont({fx_rect(-20000, -20000, 220000, 20100, true)});
    struct Case {
        const char *name;
        std::vector<FxEdge> edges;
        const fill_setup *setup;
        const mat_cont_struc *region;
        int split_y; /* > 0: the bottleneck split at that height */
    };
    const std::vector<Case> cases = {
        {"rectangle rows", {S(0, 0), S(0, 400000), S(300000, 400000), S(300000, 0)}, &round_only, nullptr, 0},
        {"rectangle squares", {S(0, 0), S(0, 400000), S(300000, 400000), S(300000, 0)}, &mat_fill_inch_setup,
         nullptr, 0},
        {"circle", {A(400000, 0, 0, 0, true)}, &round_only, nullptr, 0},
        {"chord and arc", {A(-400000, 0, 0, 0, true), S(400000, 0)}, &round_only, nullptr, 0},
        {"lens", {A(0, -240000, 320000, 0, true), A(0, 240000, -320000, 0, true)}, &round_only, nullptr, 0},
        {"generic", {S(0, 0), S(0, 100), S(200000, 100), S(200000, 0)}, &low, wide, 0},
        {"bottleneck",
         {S(0, 0), S(0, 400000), A(400000, 400000, 400000, 200000, false), S(400000, 0)},
         &round_only,
         nullptr,
         200000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mat_cont_struc *p = nomem_piece(c.edges);
        load_region(p, c.region, c.setup);
        fill_lines lines;
        ASSERT_EQ(mat__fill_construct(&lines, 1), 0);
        auto run = [&]() {
            lines.num = lines.num_arcs = 0;
            if (c.split_y > 0)
                return mat_fill_bottleneck_split(p, c.split_y, 5000, &lines);
            if (c.region) {
                /* One stroke laid beforehand, for the filler to subtract. */
                const point a = {0, 50}, b = {100000, 50};
                const int s = mat_fill_add_line(&lines, 0, &a, &b, 5080);
                if (s != 0)
                    return s;
                return mat_fill_generic(p, &lines);
            }
            return mat_fill_fill_poly(p, &lines);
        };
        /* A warm-up run sets up the module's lists and grows the stroke
         * list; the refusals then hit the filler's own allocations. */
        refuse_after = -1;
        ASSERT_EQ(run(), 0);
        const int want = lines.num;
        ASSERT_GT(want, 0);
        mat__fill_destruct(&lines);
        ASSERT_EQ(mat__fill_construct(&lines, 1), 0);
        const int base = live;
        int refused = 0;
        for (int k = 0; k < 100000; k++) {
            refuse_after = k;
            log_recorder::clear();
            const int st = run();
            const bool was_refused = refuse_after == -1;
            refuse_after = -1;
            if (!was_refused) {
                EXPECT_EQ(st, 0);
                EXPECT_EQ(lines.num, want);
                break;
            }
            refused++;
            if (st != 0) {
                EXPECT_TRUE(memory_statuses.count(st)) << "refusal " << k << " status " << st;
            }
            EXPECT_EQ(live, base) << "refusal " << k;
            /* Back to a list of one stroke for the next refusal. */
            mat__fill_destruct(&lines);
            ASSERT_EQ(mat__fill_construct(&lines, 1), 0);
        }
        EXPECT_GT(refused, 0);
        mat__fill_destruct(&lines);
        mat__poly_free(p);
    }
    mat__cont_free(wide);
    fill_graph_reset(&round_only);
}

/* A stroke that cannot be stored during a retry sweep reaches the caller. */
TEST(FillPiecesNoMem, RetrySweepPassesUpAStrokeThatCannotBeStored)
{
    refusing_manager::install();
    log_recorder::install();
    fill_setup setup = mat_fill_inch_setup;
    setup.min_square = setup.max_square = 0;
    mat_cont_struc *p = nomem_piece({S(0, 0), S(0, 100000), S(100000, 100000), S(100000, 0)});
    load_region(p, nullptr, &setup);
    fill_lines lines;
    ASSERT_EQ(mat__fill_construct(&lines, 1), 0);
    /* A full list: the next stroke needs a larger array. */
    const point a = {0, 0};
    ASSERT_EQ(mat_fill_add_line(&lines, 0, &a, &a, 100), 0);
    const mat_cont_struc *edge[4] = {&p[2], &p[3], &p[4], &p[5]};
    refuse_after = 0;
    EXPECT_EQ(mat_fill_retry_sweep(p, 0, 2, edge, 0, &lines), MAT_FILL_ERR_MEM);
    refuse_after = -1;
    EXPECT_EQ(lines.num, 1);
    mat__fill_destruct(&lines);
    mat__poly_free(p);
    fill_graph_reset(&setup);
}

} // namespace
