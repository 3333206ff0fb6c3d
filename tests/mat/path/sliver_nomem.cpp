/* Sliver detection when memory runs out: the host manager refuses the k-th
 * allocation, for every k; each run ends with a status, its lists zeroed
 * on a failure, and no run leaves a block behind once the host has freed
 * its contours. */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_sliver.h"
#include "mat/query/mat_dist.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"
#include "tov/tov_mem.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

const int MIL = 10160;

void release(sliver_list &l)
{
    for (int i = 0; i < l.num; i++)
        if (l.arr[i].type == MAT_SHAPE_CONT)
            mat__cont_free(l.arr[i].s.cont);
    if (l.arr)
        tov__mem_free(l.arr, 1, __FILE__, __LINE__);
    if (l.gap)
        tov__mem_free(l.gap, 1, __FILE__, __LINE__);
}

/* Two pads 3 mil apart and an island with a 2-mil slot. */
std::vector<mat_cont_struc *> layer()
{
    const int H = 200 * MIL, a = 90 * MIL, w = 2 * MIL, d = 100 * MIL, x = 300 * MIL;
    return {
        fx_cont({fx_rect(0, 0, 100 * MIL, 100 * MIL, true)}),
        fx_cont({fx_rect(103 * MIL, 0, 200 * MIL, 100 * MIL, true)}),
        fx_cont({fx_poly_pts(
            {{x, 0}, {x, H}, {x + a, H}, {x + a, H - d}, {x + a + w, H - d}, {x + a + w, H}, {x + H, H}, {x + H, 0}},
            true)})};
}

/* The distance module keeps its candidate lists for the life of the
 * thread, made at the first bounded distance of two contours; the search
 * reaches that only when the offset engine retries after a refusal. */
void make_distance_scratch()
{
    std::vector<mat_cont_struc *> a = layer();
    shape s1, s2;
    memset(&s1, 0, sizeof s1);
    memset(&s2, 0, sizeof s2);
    s1.type = s2.type = MAT_SHAPE_CONT;
    s1.s.cont = a[0];
    s2.s.cont = a[1];
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = 10 * MIL;
    EXPECT_EQ(mat__dist(&s1, &s2, &d, DIST_MODE_FULL_BOUND), 0);
    EXPECT_EQ(d.dist, 3 * MIL);
    for (mat_cont_struc *c : a)
        mat__cont_free(c);
}

TEST(SliverNoMem, EveryRefusalLeavesNoBlock)
{
    refusing_manager::install();
    log_recorder::install();
    make_distance_scratch();
    for (int mode : {1, 3}) {
        sliver_param p;
        memset(&p, 0, sizeof p);
        p.mode = mode;
        p.diff_net_mode = mode == 3 ? MAT_SLIVER_DIFF_NET_MEASURE : 0;
        p.search_dist = 5 * MIL;
        p.min_perim_dist = 1;
        p.size = 20 * MIL;
        p.dist2sliver_min = 1.0;
        bool through = false;
        /* a first full run, so that tables the services keep for the life
         * of the process (index handles, message texts) exist */
        for (int k = -1; k < 20000 && !through; k++) {
            const int base = live;
            std::vector<mat_cont_struc *> conts = layer();
            sliver_list s, r;
            log_recorder::clear();
            refuse_after = k;
            const int st = mat__sliver(conts.data(), (int)conts.size(), &p, &s, &r);
            through = k >= 0 && refuse_after >= 0;
            refuse_after = -1;
            if (through) {
                EXPECT_EQ(st, 0);
                EXPECT_GT(s.num + r.num, 0);
            }
            if (st != 0) {
                EXPECT_EQ(s.num, 0) << k;
                EXPECT_EQ(r.num, 0) << k;
                EXPECT_EQ(s.arr, nullptr) << k;
            }
            release(s);
            release(r);
            for (mat_cont_struc *c : conts)
                mat__cont_free(c);
            /* whether the call failed or absorbed the refusal, nothing of
             * it stays behind */
            if (k < 0)
                continue;
            EXPECT_EQ(live, base) << "mode " << mode << " k " << k << " status " << st;
            if (live != base)
                break;
        }
        EXPECT_TRUE(through) << mode;
    }
}

} // namespace
