/*
 * From chains to contours when memory runs out or the host stops: the
 * host manager refuses the k-th allocation, for every k, and every run
 * leaves no block behind once its results are freed; a stop answered at
 * any progress report ends the join and the nesting with 274003.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <thread>
#include <vector>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_pline.h"
#include "mat/path/mat_util.h"
#include "mat/path/pline_test_util.h"
#include "mat/shape/mat_poly.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

/* Runs call with each allocation refused in turn until it runs through;
 * the number of refusals seen.  Every run has a thread of its own, so the
 * per-thread work lists of the engines it calls go with it. */
int every_refusal(const std::function<int()> &call)
{
    int st0 = -1;
    std::thread warm([&] { st0 = call(); });
    warm.join();
    EXPECT_EQ(st0, 0);
    const int base = live;
    for (int k = 0; k < 20000; k++) {
        int st = 0;
        bool refused = false;
        log_recorder::clear();
        std::thread t([&] {
            refuse_after = k;
            st = call();
            refused = refuse_after < 0;
            refuse_after = -1;
        });
        t.join();
        EXPECT_EQ(live, base) << "k " << k << " status " << st;
        if (!refused) {
            EXPECT_EQ(st, 0) << "k " << k;
            return k;
        }
    }
    ADD_FAILURE() << "never ran through";
    return 0;
}

void free_block(void *p)
{
    if (p)
        tov__mem_free(p, 1, __FILE__, __LINE__);
}

/* Chains of a square overshooting at two corners, and two chains 30 apart. */
int join_and_convert()
{
    plines set;
    mat_pline_set_init(&set);
    const std::vector<std::vector<point>> paths = {{{-50, 0}, {100000, 0}, {100000, 100060}},
                                                   {{100070, 100000}, {0, 100000}, {0, -40}},
                                                   {{500000, 0}, {600000, 0}},
                                                   {{600021, 21}, {600021, 90000}}};
    int st = 0;
    for (const auto &p : paths) {
        pline pl = pt_path(p);
        if (pl.num != (int)p.size() - 1) {
            mat_pline_free(&pl);
            st = -1;
            continue;
        }
        if (mat_pline_set_add(&pl, &set) != 0) {
            mat_pline_free(&pl);
            st = -1;
        }
    }
    if (st == 0)
        st = mat__pline_join_set(&set, 0, 100, 0, 1);
    mat_cont_struc **polys = nullptr;
    int *ids = nullptr, n = 0;
    if (st == 0)
        st = mat__pline_plines2polys(&set, 0, 0, &polys, &ids, &n);
    for (int k = 0; k < n; k++)
        mat__poly_free(polys[k]);
    free_block(polys);
    free_block(ids);
    mat__pline_free_set(&set);
    return st;
}

/* Three nested squares and a disjoint one, made before any refusal (the
 * nesting only reads them). */
std::vector<mat_cont_struc *> &nest()
{
    static std::vector<mat_cont_struc *> polys;
    if (polys.empty())
        polys = {fx_rect(0, 0, 9000, 9000, true), fx_rect(1000, 1000, 8000, 8000, true), fx_rect(3000, 3000, 5000, 5000, true),
                 fx_rect(20000, 0, 21000, 1000, true)};
    return polys;
}

int sort_nest(bool levels)
{
    std::vector<mat_cont_struc *> &polys = nest();
    int st = 0;
    if (levels) {
        int *level = nullptr;
        st = mat__pline_sort_polys_levels(polys.data(), 4, &level);
        free_block(level);
    } else {
        mat_cont_struc **conts = nullptr;
        int nc = 0;
        ind_list *lists = nullptr;
        st = mat__pline_sort_polys(polys.data(), 4, 0, &conts, &nc, &lists);
        for (int k = 0; k < nc; k++) {
            mat__cont_free(conts[k]);
            tov__sort_ind_list_destruct(&lists[k]);
        }
        free_block(conts);
        free_block(lists);
    }
    return st;
}

shape seg(int x1, int y1, int x2, int y2, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = r > 0 ? MAT_SHAPE_LINE : MAT_SHAPE_SEG;
    s.s.seg = {{x1, y1}, {x2, y2}};
    if (r > 0)
        s.s.line.w = MAT_W_MAKE(r, 0);
    return s;
}

int outline(int level, int r)
{
    std::vector<shape> v = {seg(0, 0, 100000, 0, r),           seg(100000, 0, 100000, 100000, r),
                            seg(100000, 100000, 0, 100000, r), seg(0, 100000, 0, 0, r),
                            seg(20000, 20000, 50000, 20000, r), seg(50000, 20000, 50000, 50000, r),
                            seg(50000, 50000, 20000, 50000, r), seg(20000, 50000, 20000, 20000, r)};
    shape out;
    memset(&out, 0, sizeof out);
    const int st = mat__util_shapes_to_outline(v.data(), (int)v.size(), 100, 0, level, 0x02, &out);
    if (out.type == MAT_SHAPE_CONT)
        mat__cont_free(out.s.cont);
    return st;
}

TEST(PlineContoursNoMem, EveryRefusalLeavesNoBlock)
{
    refusing_manager::install();
    log_recorder::install();
    nest();
    {
        /* the raster contourizer, the engine's last try, keeps a process-wide
         * handle table: let it be made before counting */
        cont_op op;
        memset(&op, 0, sizeof op);
        op.shape.type = MAT_SHAPE_CIRCLE;
        op.shape.s.circle = {{0, 0}, 10000};
        op.op = 1;
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__blaze_do(&op, 1, &res, nullptr), 0);
        mat__cont_free(res);
    }
    EXPECT_GT(every_refusal(join_and_convert), 10);
    EXPECT_GT(every_refusal([] { return sort_nest(false); }), 10);
    EXPECT_GT(every_refusal([] { return sort_nest(true); }), 3);
    EXPECT_GT(every_refusal([] { return outline(1, 0); }), 10);
    EXPECT_GT(every_refusal([] { return outline(2, 2000); }), 10);
    for (mat_cont_struc *p : nest())
        mat__poly_free(p);
    nest().clear();
}

/* ---- the host's stop ------------------------------------------------------ */

int reports = 0, stop_at = -1;
void stop_cb(const char *, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
             unsigned char, unsigned char *stop)
{
    if (stop == nullptr)
        return;
    if (++reports == stop_at)
        *stop = 1;
}

TEST(PlineContoursStop, EveryReportCanStop)
{
    refusing_manager::install();
    ASSERT_EQ(tov__com_progress_init(stop_cb, 0, 0, 1, 1, 100), 0);
    const std::function<int()> calls[] = {join_and_convert, [] { return sort_nest(false); },
                                          [] { return sort_nest(true); }};
    for (const auto &call : calls) {
        reports = 0;
        stop_at = -1;
        ASSERT_EQ(call(), 0);
        const int n = reports;
        EXPECT_GE(n, &call == &calls[0] ? 4 : 1) << "a report at each step of the join";
        for (int k = 1; k <= n; k++) {
            const int base = live;
            reports = 0;
            stop_at = k;
            EXPECT_EQ(call(), MAT_PLINE_ERR_STOP) << "report " << k;
            EXPECT_EQ(live, base);
            unsigned char hit;
            tov__com_get_stop_was_hit(&hit);
        }
        stop_at = -1;
    }
    for (mat_cont_struc *p : nest())
        mat__poly_free(p);
    nest().clear();
}

} // namespace
