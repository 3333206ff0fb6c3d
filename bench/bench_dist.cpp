/*
 * Distances on 10^6 random pairs: segment/segment, segment/arc and
 * arc/arc, in DIST_MODE_FULL (with the exact crossing test) and
 * DIST_MODE_NON_INT, beside Boost.Geometry's distance of the same segment
 * pairs, and the same pairs through the dispatcher mat__dist.  Items per
 * second is the figure to read.
 */
#include <benchmark/benchmark.h>

#include <math.h>

#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/segment.hpp>

#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"

namespace bg = boost::geometry;
using BPt = bg::model::d2::point_xy<double>;
using BSeg = bg::model::segment<BPt>;

namespace {

const int kPairs = 1000000;

struct Pairs {
    std::vector<mat_seg> a, b;
    std::vector<mat_curve> c, d;
    std::vector<BSeg> ba, bb;
    Pairs()
    {
        std::mt19937_64 rng(5);
        std::uniform_int_distribution<int> pos(-1000000, 1000000), len(-200000, 200000);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        auto curve = [&](point m) {
            double r = 1000 + u(rng) * 100000, t0 = u(rng) * 2 * M_PI, t1 = u(rng) * 2 * M_PI;
            point pc = {m.x + len(rng) / 2, m.y + len(rng) / 2};
            mat_curve k;
            k.pc = pc;
            k.ps = point{(int)lround(pc.x + r * cos(t0)), (int)lround(pc.y + r * sin(t0))};
            k.pe = point{(int)lround(pc.x + r * cos(t1)), (int)lround(pc.y + r * sin(t1))};
            k.flags = (int)(rng() & 1);
            return k;
        };
        for (int i = 0; i < kPairs; i++) {
            point p = {pos(rng), pos(rng)}, q = {p.x + len(rng), p.y + len(rng)};
            point m = {p.x + len(rng), p.y + len(rng)};
            point s = {m.x + len(rng), m.y + len(rng)};
            a.push_back({p, q});
            b.push_back({m, s});
            c.push_back(curve(p));
            d.push_back(curve(m));
            ba.push_back(BSeg(BPt(p.x, p.y), BPt(q.x, q.y)));
            bb.push_back(BSeg(BPt(m.x, m.y), BPt(s.x, s.y)));
        }
    }
};

const Pairs &pairs()
{
    static Pairs p;
    return p;
}

} // namespace

static void BM_SegToSeg(benchmark::State &state)
{
    const Pairs &p = pairs();
    const int mode = (int)state.range(0);
    mat_dist_init();
    long long sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++) {
            point p1, p2;
            int dist = 0, intersect = 0;
            mat_dist_seg2seg(&p.a[i], &p.b[i], mode, &p1, &p2, &dist, &intersect);
            sum += dist;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_SegToSeg)->Arg(DIST_MODE_FULL)->Arg(DIST_MODE_NON_INT)->Unit(benchmark::kMillisecond);

static void BM_SegToSegBoost(benchmark::State &state)
{
    const Pairs &p = pairs();
    double sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++)
            sum += bg::distance(p.ba[i], p.bb[i]);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_SegToSegBoost)->Unit(benchmark::kMillisecond);

static void BM_SegToCurve(benchmark::State &state)
{
    const Pairs &p = pairs();
    const int mode = (int)state.range(0);
    mat_dist_init();
    long long sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++) {
            point p1, p2;
            int dist = 0, intersect = 0;
            mat_dist_seg2curve(&p.b[i], &p.c[i], mode, &p1, &p2, &dist, &intersect);
            sum += dist;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_SegToCurve)->Arg(DIST_MODE_FULL)->Arg(DIST_MODE_NON_INT)->Unit(benchmark::kMillisecond);

static void BM_CurveToCurve(benchmark::State &state)
{
    const Pairs &p = pairs();
    const int mode = (int)state.range(0);
    mat_dist_init();
    long long sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++) {
            point p1, p2;
            int dist = 0, intersect = 0;
            mat_dist_curve2curve(&p.c[i], &p.d[i], mode, &p1, &p2, &dist, &intersect);
            sum += dist;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CurveToCurve)->Arg(DIST_MODE_FULL)->Arg(DIST_MODE_NON_INT)->Unit(benchmark::kMillisecond);

/* The same pairs through the dispatcher (kind 0: SEG/SEG, 1: SEG/CURVE,
 * 2: CURVE/CURVE); the direct calls above are its peer. */
namespace {
struct ShapePairs {
    std::vector<shape> ss, cc, dd, bb;
    ShapePairs()
    {
        const Pairs &p = pairs();
        for (int i = 0; i < kPairs; i++) {
            shape s;
            s.type = MAT_SHAPE_SEG;
            s.s.seg = p.a[i];
            ss.push_back(s);
            s.s.seg = p.b[i];
            bb.push_back(s);
            s.type = MAT_SHAPE_CURVE;
            s.s.curve = p.c[i];
            cc.push_back(s);
            s.s.curve = p.d[i];
            dd.push_back(s);
        }
    }
};
const ShapePairs &shape_pairs()
{
    static ShapePairs p;
    return p;
}
} // namespace

static void BM_Dispatch(benchmark::State &state)
{
    const ShapePairs &p = shape_pairs();
    const int kind = (int)state.range(0), mode = (int)state.range(1);
    const std::vector<shape> &first = kind == 2 ? p.cc : kind == 1 ? p.bb : p.ss;
    const std::vector<shape> &second = kind == 0 ? p.bb : kind == 1 ? p.cc : p.dd;
    mat_dist_init();
    long long sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++) {
            mat_dist d;
            mat__dist(&first[i], &second[i], &d, mode);
            sum += d.dist;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Dispatch)
    ->Args({0, DIST_MODE_FULL})
    ->Args({0, DIST_MODE_NON_INT})
    ->Args({1, DIST_MODE_FULL})
    ->Args({1, DIST_MODE_NON_INT})
    ->Args({2, DIST_MODE_FULL})
    ->Args({2, DIST_MODE_NON_INT})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
