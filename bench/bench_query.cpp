/*
 * The sector test on 10^6 random (point, arc) pairs, and point containment
 * in a contour of 10^5 edges (a star polygon with a hole).
 */
#include <benchmark/benchmark.h>

#include <math.h>

#include <random>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/query/mat_query.h"
#include "tests/mat/mat_test_fixtures.h"

namespace {

const int kPairs = 1000000;

// Entry i of p is tested against entry i of a. Each point is placed on its arc's own circle, up to
// rounding, so the angle decides the result rather than the distance. The fixed seed gives the
// same pairs in every run.
struct SectorPairs {
    std::vector<dpt> p;
    std::vector<dcurve> a;
    SectorPairs()
    {
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int i = 0; i < kPairs; i++) {
            dpt c = {u(rng) * 2e6 - 1e6, u(rng) * 2e6 - 1e6};
            // The radius starts at 10, which keeps a circle from shrinking to a point.
            double r = 10 + u(rng) * 1e6, t0 = u(rng) * 2 * M_PI, t1 = u(rng) * 2 * M_PI, t = u(rng) * 2 * M_PI;
            dcurve d;
            d.pc = c;
            d.ps = {c.x + r * cos(t0), c.y + r * sin(t0)};
            d.pe = {c.x + r * cos(t1), c.y + r * sin(t1)};
            d.flags = (int)(rng() & 1);
            a.push_back(d);
            p.push_back({c.x + r * cos(t), c.y + r * sin(t)});
        }
    }
};

/* A star-shaped island of n vertices and a hole inside it. */
struct BigContour {
    mat_cont_struc *cont = nullptr;
    std::vector<point> probes;
    BigContour(int n)
    {
        std::mt19937_64 rng(4);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<point> outer, inner;
        for (int i = 0; i < n; i++) {
            // The angle only ever steps one way, so the outline cannot cross itself however the
            // radius jumps. That radius stays at 5e6 or more while the hole's stays below 2e6, so
            // the hole lies strictly inside.
            double t = -2 * M_PI * i / n, r = 5e6 + 4e6 * u(rng);
            outer.push_back({(int)lround(r * cos(t)), (int)lround(r * sin(t))});
        }
        for (int i = 0; i < 1000; i++) {
            double t = 2 * M_PI * i / 1000, r = 1e6 + 1e6 * u(rng);
            inner.push_back({(int)lround(r * cos(t)), (int)lround(r * sin(t))});
        }
        cont = fx_cont({fx_poly_pts(outer, true), fx_poly_pts(inner, false)});
        // The probes fill a square of half-width 1e7, wider than the star's 9e6 reach, so some
        // fall outside. Their count must stay a power of two to match the 1023 mask in the query
        // loop.
        for (int i = 0; i < 1024; i++)
            probes.push_back({(int)lround((u(rng) * 2 - 1) * 1e7), (int)lround((u(rng) * 2 - 1) * 1e7)});
    }
    ~BigContour() { mat__cont_free(cont); }
};

} // namespace

static void BM_DptInDcurve(benchmark::State &state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the pairs are built once, outside the timed loop.
    static SectorPairs s;
    long long in = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; i++) {
            int code = 0;
            mat__query_dpt_in_dcurve(&s.p[i], &s.a[i], &code);
            in += code != 0;
        }
    }
    benchmark::DoNotOptimize(in);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_DptInDcurve)->Unit(benchmark::kMillisecond);

static void BM_PointInCont100k(benchmark::State &state)
{
    static BigContour c(100000);
    size_t k = 0;
    long long in = 0;
    for (auto _ : state) {
        int r = 0;
        // The mask wraps the index: after probe 1023, k = 1024 gives 0 again.
        mat__query_point_in_cont(c.cont, &c.probes[k++ & 1023], &r);
        in += r;
    }
    benchmark::DoNotOptimize(in);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointInCont100k)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
