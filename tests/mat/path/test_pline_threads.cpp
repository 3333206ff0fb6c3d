/* Polylines built and closed on several threads at once: the join
 * tolerance and the joints' work list are per thread, so every thread's
 * chains equal the ones built alone with its tolerance.  Also built with
 * ThreadSanitizer (label "tsan"). */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mat/path/mat_pline.h"
#include "mat/path/mat_util.h"
#include "mat/path/pline_test_util.h"

namespace {

/* Chains of two segments overshooting or missing each other by up to 900
 * units, plus an arc, closed as a set; the joints depend on the tolerance. */
std::vector<mat_cont_struc> build_and_close(int join_tol)
{
    mat_pline_set_join_tolerance(join_tol);
    plines set;
    mat_pline_set_init(&set);
    for (int k = 0; k < 60; k++) {
        pline pl;
        mat__pline_init(&pl);
        const int s = (k * 37) % 1800 - 900;
        mat_cont_struc a = pt_seg(0, 0, 10000 + s, 0);
        mat_cont_struc b = pt_seg(10000, 300 - s / 3, 10000, 9000);
        mat_cont_struc c = pt_arc({10000, 9000}, {0, 9000}, {5000, 9000}, false);
        mat__pline_add_edge(&pl, &a, 0);
        mat__pline_add_edge(&pl, &b, 1);
        mat__pline_add_edge(&pl, &c, 2);
        mat_pline_set_add(&pl, &set);
    }
    mat__pline_close_set(&set, 1, 0);
    std::vector<mat_cont_struc> out;
    for (int i = 0; i < set.num; i++)
        out.insert(out.end(), set.pline[i].edge, set.pline[i].edge + set.pline[i].num);
    mat__pline_free_set(&set);
    return out;
}

TEST(PlineThreads, JoinTolerancePerThread)
{
    const int tols[4] = {1, 100, 450, 1000};
    std::vector<std::vector<mat_cont_struc>> alone;
    for (int t : tols)
        alone.push_back(build_and_close(t));
    EXPECT_NE(memcmp(alone[0].data(), alone[3].data(), alone[0].size() * sizeof(mat_cont_struc)), 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; round++) {
                const int w = (i + round) % 4;
                const std::vector<mat_cont_struc> got = build_and_close(tols[w]);
                if (got.size() != alone[w].size() ||
                    memcmp(got.data(), alone[w].data(), got.size() * sizeof(mat_cont_struc)) != 0)
                    failures++;
            }
        });
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

/* The arc-centre refinement's crossing list is per thread: every thread
 * gets the centres computed alone. */
TEST(UtilThreads, ArcCentrePerThread)
{
    auto centres = [](int seed) {
        std::vector<point> out;
        for (int i = 0; i < 400; i++) {
            const int r = 100000 + 37 * i + seed;
            int x = 0, y = 0;
            mat__util_find_accurate_arc_center(r, 0, 0, r + 50 + i % 300, 0, i % 7, &x, &y);
            out.push_back({x, y});
        }
        return out;
    };
    std::vector<std::vector<point>> alone;
    for (int t = 0; t < 4; t++)
        alone.push_back(centres(t));
    std::vector<std::vector<point>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 5; k++)
                got[(size_t)t] = centres(t);
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < 4; t++) {
        ASSERT_EQ(got[(size_t)t].size(), alone[(size_t)t].size());
        for (size_t i = 0; i < got[(size_t)t].size(); i++) {
            EXPECT_EQ(got[(size_t)t][i].x, alone[(size_t)t][i].x);
            EXPECT_EQ(got[(size_t)t][i].y, alone[(size_t)t][i].y);
        }
    }
}

} // namespace
