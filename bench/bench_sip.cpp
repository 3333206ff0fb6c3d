/*
 * The edge repair of polygons that cross themselves.
 *
 * BM_SipPairPass/<n>: mat__sip_fix_simple on a board outline of n segments
 * (a rectangle with small teeth along every side) that needs no repair:
 * the edge collection and the pair pass over every segment.  Peer in the
 * same run: boost::geometry::is_valid on the same polygon in doubles.
 * Counters tov_ms, boost_ms (thread CPU time per run) and ratio.
 * BM_SipSpikes/<n>: the same outline with five spikes (the outline runs
 * out along an edge and back), so the repair also rebuilds the contour;
 * the peer is the same is_valid of the clean outline.
 * BM_SipLiteral/<n>: the clean outline with the plain loop over all later
 * segments (the reference of the indexed pass), for the record.
 */
#include <benchmark/benchmark.h>
#include <string.h>
#include <time.h>

#include <numeric>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_sip.h"
#include "bench_poly.h"
#include "mat/shape/mat_poly.h"

namespace {

typedef boost::geometry::model::d2::point_xy<double> bpt;
typedef boost::geometry::model::polygon<bpt> bpoly; /* clockwise, closed */

double cpu_now()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

/* Clockwise (y up) outline of a 2e8 x 1.5e8 board with n vertices: every
 * side is cut into teeth of 500 units depth. */
std::vector<point> board_outline(int n)
{
    const int w = 200000000, h = 150000000;
    const long long perim = 2LL * (w + h);
    std::vector<point> v;
    for (int i = 0; i < n; i++) {
        long long s = perim * i / n;
        int depth = (i % 2) ? 500 : 0;
        point p;
        if (s < h)
            p = {depth, (int)s};
        else if (s < h + w)
            p = {(int)(s - h), h - depth};
        else if (s < 2LL * h + w)
            p = {w - depth, (int)(h - (s - h - w))};
        else
            p = {(int)(w - (s - 2LL * h - w)), depth};
        v.push_back(p);
    }
    return v;
}

/* Five spikes: after vertex k the outline runs on along its incoming edge
 * for about 20,000 units and comes back to the vertex. */
std::vector<point> with_spikes(const std::vector<point> &v)
{
    std::vector<point> out;
    const size_t n = v.size();
    for (size_t i = 0; i < n; i++) {
        out.push_back(v[i]);
        if (i % (n / 5) == n / 10) {
            const point &p = v[i - 1], &q = v[i];
            long long dx = (long long)q.x - p.x, dy = (long long)q.y - p.y;
            long long g = std::gcd(llabs(dx), llabs(dy));
            if (g == 0)
                continue;
            dx /= g;
            dy /= g;
            /* whole lattice steps along the edge, so the tip lies exactly on
             * its line */
            long long m = 20000 / (llabs(dx) + llabs(dy)) + 1;
            point tip = {(int)(q.x + m * dx), (int)(q.y + m * dy)};
            out.push_back(tip);
            out.push_back(q);
        }
    }
    return out;
}

mat_cont_struc *cont_of(const std::vector<point> &v)
{
    mat_cont_struc *p = bench::poly_of(v);
    mat_cont_struc *c = nullptr;
    mat__cont_create(2, &c);
    mat__cont_add_phys_poly(p, &c);
    mat__poly_free(p);
    return c;
}

void run(benchmark::State &state, bool spikes, bool literal)
{
    const int n = (int)state.range(0);
    std::vector<point> clean = board_outline(n);
    std::vector<point> v = spikes ? with_spikes(clean) : clean;
    bpoly bp;
    for (const point &q : clean)
        bp.outer().push_back(bpt(q.x, q.y));
    bp.outer().push_back(bp.outer().front());
    mat_sip_set_reference(literal ? 1 : 0);
    double tov_s = 0, boost_s = 0;
    int found = -1, fixed = -1;
    bool valid = false;
    for (auto _ : state) {
        state.PauseTiming();
        mat_cont_struc *c = cont_of(v);
        state.ResumeTiming();
        double t0 = cpu_now();
        char f = 0, x = 0;
        mat__sip_fix_simple(&c, &f, &x);
        double t1 = cpu_now();
        valid = boost::geometry::is_valid(bp);
        double t2 = cpu_now();
        tov_s += t1 - t0;
        boost_s += t2 - t1;
        found = f;
        fixed = x;
        state.PauseTiming();
        mat__cont_free(c);
        state.ResumeTiming();
    }
    mat_sip_set_reference(0);
    const double it = (double)state.iterations();
    state.counters["tov_ms"] = tov_s / it * 1e3;
    state.counters["boost_ms"] = boost_s / it * 1e3;
    state.counters["ratio"] = tov_s / boost_s;
    state.counters["found"] = found;
    state.counters["fixed"] = fixed;
    state.counters["boost_valid"] = valid;
}

void BM_SipPairPass(benchmark::State &state) { run(state, false, false); }
BENCHMARK(BM_SipPairPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SipSpikes(benchmark::State &state) { run(state, true, false); }
BENCHMARK(BM_SipSpikes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SipLiteral(benchmark::State &state) { run(state, false, true); }
BENCHMARK(BM_SipLiteral)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
