/* The engine's graph, kit and preprocessing when memory runs out: a host
 * manager refuses the k-th allocation, for every k.  Each refusal must come
 * back as a memory status (the engine's 21002 or its callee's own), leave
 * what the caller holds usable, and leave no block behind. */
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_poly.h"
#include "support/every_refusal.h"
#include "tov/tov_2d.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

class CopNoMem : public refusal_test {
  protected:
    /* Every refused run must fail; `reset` puts the inputs back before each
     * run.  Returns the statuses seen. */
    std::set<int> every_refusal(const std::function<void()> &reset, const std::function<int()> &call)
    {
        const std::set<int> seen =
            refusing_manager::every_refusal(call, 500, refusing_manager::NO_WARM_UP | refusing_manager::MUST_FAIL, reset);
        EXPECT_EQ(seen.count(MAT_COP_ERR_ARG), 0u); /* a refusal is no argument fault */
        return seen;
    }
};

TEST_F(CopNoMem, RefusedPoolGrowthLeavesThePool)
{
    local_edges_store store;
    local_edges_control pool;
    mat_cop_pool_wire(&store, &pool);
    int i = -1;
    refuse_after = 0;
    log_recorder::clear();
    EXPECT_EQ(mat__cop_alloc_local_edge(&i, &pool), MAT_COP_ERR_MEM);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(_new_buf) > 1000)"), 1);
    EXPECT_EQ(store.local_edges, nullptr);
    EXPECT_EQ(store.alloc_local_edges, 0);
    EXPECT_EQ(store.free_local_edges, -1);
    EXPECT_EQ(store.num_free, 0);

    for (int k = 0; k < 1000; k++)
        ASSERT_EQ(mat__cop_alloc_local_edge(&i, &pool), 0);
    const local_edges_store full = store;
    refuse_after = 0;
    EXPECT_EQ(mat__cop_alloc_local_edge(&i, &pool), MAT_COP_ERR_MEM);
    EXPECT_EQ(memcmp(&store, &full, sizeof store), 0);
    refuse_after = -1;
    ASSERT_EQ(mat__cop_alloc_local_edge(&i, &pool), 0);
    EXPECT_EQ(i, 1000);
    EXPECT_EQ(store.alloc_local_edges, 2000);
    mat_cop_pool_release(&pool);
}

TEST_F(CopNoMem, EngineSetUpOnAFreshThread)
{
    /* A thread's engine state is built on first use and given back when
     * the thread ends. */
    for (int k = 0; k < 50; k++) {
        const int base = live;
        int st = -1;
        bool refused = false;
        std::thread t([&] {
            refuse_after = k;
            st = mat_cop_engine_init();
            refused = refuse_after < 0;
            refuse_after = -1;
            if (st == 0)
                st = mat_cop_engine_init(); /* once only */
            if (st == 0 && mat_cop_eng()->ready != 1)
                st = -1;
        });
        t.join();
        EXPECT_EQ(live, base) << k;
        if (!refused) {
            EXPECT_EQ(st, 0);
            return;
        }
        EXPECT_NE(st, 0) << k;
    }
    ADD_FAILURE() << "never ran through";
}

TEST_F(CopNoMem, ShapesToGraph)
{
    local_edges_store store;
    local_edges_control pool;
    mat_cop_pool_wire(&store, &pool);
    g_cont g;
    mat_cop_graph_init(&g);
    cont_op arc;
    memset(&arc, 0, sizeof arc);
    arc.shape.type = MAT_SHAPE_ARC;
    arc.shape.s.arc.ps = {100000, 0};
    arc.shape.s.arc.pe = {0, 100000};
    arc.shape.s.arc.w = MAT_W_MAKE(3000, 0);
    const shape shapes[] = {line_op(0, 0, 50000, 20000, 4000, 0, 1).shape, circle_op(5, 5, 9000, 1).shape,
                            rect_op(0, 0, 500, 700, 1).shape, arc.shape};
    /* Warm up: the pool and the builders' own per-thread lists. */
    for (const shape &s : shapes)
        ASSERT_EQ(mat_cop_shape_to_graph(&s, &g, 0, 1, MAT_COP_BV_OUT, &pool), 0);
    std::set<int> all;
    for (const shape &s : shapes) {
        const std::set<int> seen = every_refusal([&] { mat_cop_clear_graph(&g, &pool); },
                                                 [&] { return mat_cop_shape_to_graph(&s, &g, 1, 0, MAT_COP_BV_OUT, &pool); });
        all.insert(seen.begin(), seen.end());
    }
    EXPECT_FALSE(all.empty());
    /* Into a graph with a box index, made and deleted inside each run (the
     * index module's table of indexes is process-wide: grown first). */
    int warm = -1;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &warm), 0);
    tov__2d_delete(warm);
    const std::set<int> indexed = every_refusal([&] { mat_cop_clear_graph(&g, &pool); },
                                                [&] {
                                                    const int quanta[4] = {30, 30, 10000, 30};
                                                    int st = tov__2d_create(nullptr, 0, quanta, &g.index_id);
                                                    if (st != 0) {
                                                        g.index_id = -1;
                                                        return st;
                                                    }
                                                    for (const shape &s : shapes)
                                                        if (st == 0)
                                                            st = mat_cop_shape_to_graph(&s, &g, 0, 1, MAT_COP_BV_OUT, &pool);
                                                    tov__2d_delete(g.index_id);
                                                    g.index_id = -1;
                                                    return st;
                                                });
    EXPECT_FALSE(indexed.empty());
    /* A new pool: the growth itself is refused. */
    local_edges_store fresh_store;
    local_edges_control fresh;
    mat_cop_pool_wire(&fresh_store, &fresh);
    g_cont h;
    mat_cop_graph_init(&h);
    const std::set<int> seen = every_refusal(
        [&] {
            mat_cop_clear_graph(&h, &fresh);
            mat_cop_pool_release(&fresh);
        },
        [&] {
            const int st = mat_cop_shape_to_graph(&shapes[1], &h, 0, 0, MAT_COP_BV_OUT, &fresh);
            mat_cop_clear_graph(&h, &fresh);
            mat_cop_pool_release(&fresh);
            return st;
        });
    EXPECT_EQ(seen.count(MAT_COP_ERR_MEM), 1u);
    mat_cop_pool_release(&pool);
}

TEST_F(CopNoMem, CriticalArrays)
{
    int cp_num = 0, cp_alloc = 0, ce_num = 0, ce_alloc = 0;
    crit_point *cp = nullptr;
    crit_edge *ce = nullptr;
    cp_control cpc = {&cp_num, &cp_alloc, &cp};
    ce_control cec = {&ce_num, &ce_alloc, &ce};
    local_edge e;
    memset(&e, 0, sizeof e);
    e.type = MAT_CONT_TYPE_SEG;
    e.curve.pe = {5, 5};
    const std::set<int> seen = every_refusal(
        [&] {
            if (cp)
                TOV_FREE(cp);
            if (ce)
                TOV_FREE(ce);
            cp = nullptr;
            ce = nullptr;
            cp_num = cp_alloc = ce_num = ce_alloc = 0;
        },
        [&] {
            const int st = mat__cop_add_edge_cps(&e, 0, &cpc, &cec);
            if (st == 0 && (cp_num != 2 || ce_num != 1))
                return -1;
            /* what the caller holds stays usable either way */
            if (cp)
                TOV_FREE(cp);
            if (ce)
                TOV_FREE(ce);
            cp = nullptr;
            ce = nullptr;
            return st;
        });
    EXPECT_EQ(seen, (std::set<int>{MAT_COP_ERR_MEM}));
}

TEST_F(CopNoMem, Preprocessing)
{
    /* The mark array and the duplicate work list. */
    std::vector<cont_op> ops;
    for (int i = 0; i < 40; i++)
        ops.push_back(line_op(i % 7 * 100, 0, i % 7 * 100 + 50, 0, 10, 0, 1));
    std::vector<cont_op> work;
    const std::set<int> seen = every_refusal(
        [&] {
            work = ops;
            /* the marks never shrink: start each run from none */
            mat_cop_marks *m = mat_cop_op_marks();
            if (m->ignored)
                TOV_FREE(m->ignored);
            m->ignored = nullptr;
            m->alloc = 0;
        },
        [&] {
            int n = 0;
            int st = mat_cop_mark_no_area(work.data(), 40);
            if (st == 0)
                st = mat_cop_remove_duplicates(work.data(), 40, &n);
            if (st == 0)
                st = mat_cop_merge_strokes(work.data(), 40, &n);
            /* the marks persist: drop them so the count stays */
            mat_cop_marks *m = mat_cop_op_marks();
            TOV_FREE(m->ignored);
            m->ignored = nullptr;
            m->alloc = 0;
            return st;
        });
    EXPECT_EQ(seen, (std::set<int>{MAT_COP_ERR_MEM}));

    /* A shift moves an indexed contour, whose hole index is refilled; the
     * contour is built and freed inside each run (a refused refill drops
     * the contour's index). */
    auto indexed = [] {
        mat_cont_struc *c = nullptr, *p = nullptr;
        if (mat__cont_create(2, &c) != 0)
            return (mat_cont_struc *)nullptr;
        const mat_square outer = {{0, 0}, 1000000};
        mat__cont_square(&outer, &p);
        mat__cont_add_phys_poly(p, &c);
        mat__cont_free(p);
        for (int k = 0; k < 12; k++) {
            const mat_circle hole = {{-800000 + 140000 * k, 0}, 20000};
            mat__cont_circle(&hole, &p);
            mat__poly_change_dir(p);
            mat__cont_add_phys_poly(p, &c);
            mat__cont_free(p);
        }
        mat__cont_make_inh(&c);
        return c;
    };
    mat_cont_struc *probe = indexed();
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(probe->e.hdr.h_ind_id, -1);
    mat__cont_free(probe);
    int first_k = 0;
    for (int k = 0; k < 200; k++) {
        const int base = live;
        mat_cont_struc *c = indexed();
        ASSERT_NE(c, nullptr);
        std::vector<cont_op> two = {circle_op(0, 0, 5, 1), cont_shape_op(c, 3)};
        refuse_after = k;
        const int st = mat_cop_shift(two.data(), 2, 3);
        const bool refused = refuse_after < 0;
        refuse_after = -1;
        mat__cont_free(c);
        EXPECT_EQ(live, base) << k;
        if (!refused) {
            EXPECT_EQ(st, 0);
            first_k = k;
            break;
        }
        EXPECT_NE(st, 0) << k;
        EXPECT_NE(st, MAT_COP_ERR_ARG) << k;
    }
    EXPECT_GT(first_k, 0);
}

} // namespace
