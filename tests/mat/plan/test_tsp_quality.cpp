/* Drill-path ordering: tour quality on the TSPLIB drilling instances,
 * against an independent 2-opt and Or-opt heuristic. */
#include <gtest/gtest.h>

#include "mat/plan/mat_tsp.h"
#include "mat/plan/tsp_reference.h"
#include "mat/plan/tsp_test_util.h"
#include "tov/tov_mem.h"

using namespace tsp_test;

namespace {

#ifdef __SANITIZE_ADDRESS__
// GCC defines this macro under AddressSanitizer; the test then passes over instances above 500
// holes, which leaves pcb442 and d493.
const bool sanitized = true;
#else
const bool sanitized = false;
#endif

// On success the caller owns r->rout and releases it with tov__mem_free.
int run_like_host(const std::vector<tsp_points> &pts, const constr &c, rout *r)
{
    space s = equal_space();
    return mat__tsp(&s, pts.data(), (int)pts.size(), &c, -1, 0, r);
}

TEST(TspQuality, DrillingInstancesAgainstTheReference)
{
    for (const known &k : drilling_instances()) {
        instance in;
        // GTEST_SKIP returns from the whole test, so one unreadable file also drops the instances
        // after it.
        if (!load(k, &in))
            GTEST_SKIP() << "TSPLIB data missing";
        if (sanitized && in.x.size() > 500)
            continue;
        std::vector<point> xy = as_units(in);
        const int n = (int)xy.size();
        std::vector<int> ref = tsp_ref::solve(xy);
        // Both tours are measured with the same rounded metric on the original coordinates, so the
        // scaling to units does not enter the comparison.
        long ref_len = euc2d_tour(in, ref.data(), n);
        // The first pass gives each hole its own set value, 4000000 for hole 0 and 4000007 for
        // hole 7; the second keeps the zeros from from_xy.
        for (int coding = 0; coding < 2; coding++) {
            std::vector<tsp_points> pts = from_xy(xy);
            if (coding == 0)
                for (int i = 0; i < n; i++)
                    pts[(size_t)i].set = 4000000 + i;
            rout r;
            ASSERT_EQ(run_like_host(pts, free_ends(2540), &r), 0);
            ASSERT_TRUE(is_permutation(r, n));
            long len = euc2d_tour(in, r.rout, n);
            printf("%-8s %-6s length %7ld (%.2f %% over the optimum), reference %7ld (%.2f %%)\n", k.name,
                   coding == 0 ? "solver" : "host", len, 100.0 * ((double)len / in.optimum - 1), ref_len,
                   100.0 * ((double)ref_len / in.optimum - 1));
            /* The target is to beat the reference; the figures are
             * recorded, and a regression beyond them fails. */
            EXPECT_LE((double)len, 1.025 * (double)ref_len) << k.name;
            tov__mem_free(r.rout, 1, __FILE__, __LINE__);
        }
    }
}

} // namespace
