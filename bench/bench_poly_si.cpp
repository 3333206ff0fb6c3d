/*
 * The self-intersection test of polygons and the shape-chain legality test.
 *
 * BM_SiBoard: mat__poly_si on a simple polygon of 10^5 segment edges of
 * 10^4 to 10^6 units (a ragged ring, board-like), against the
 * self-intersection search of Boost.Geometry on the same ring in doubles
 * (boost::geometry::intersects of the ring alone), timed in turns in the
 * same run as thread CPU time (counters tov_ms, boost_ms, ratio; ref_ms is
 * the scan that queries the box index edge by edge, kept as the reference).
 * boost::geometry::is_simple is no peer: on a ring it only looks for
 * repeated consecutive points (self-crossings are a validity question),
 * which is why it took a fraction of a millisecond.
 * BM_SiDense: the same on 10^5 chords of a circle of radius 10^7 (about a
 * hundred edges per index cell); counter pairs_per_edge is the number of
 * candidate pairs the index hands the scan per edge.
 * BM_CheckShapes/<n>: mat__poly_check_shapes on a closed chain of n
 * segments (every pair is intersected: quadratic by design).
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <time.h>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include "mat/shape/mat_dipoly.h"
#include "bench_poly.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_check.h"
#include "tov/tov_mem.h"

namespace {

typedef boost::geometry::model::d2::point_xy<double> bpt;
typedef boost::geometry::model::ring<bpt, true, false> bring;

/* A ragged simple ring: vertices at increasing angles (so it stays
 * simple) with log-uniform gaps and a varying radius of about 1.5 * 10^9,
 * so that the edges run from a few 10^3 to a few 10^5 units (the int range
 * holds no ring of 10^5 edges averaging more). */
std::vector<point> board_ring(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> gap(n);
    double total = 0;
    for (double &g : gap) {
        g = exp(log(1e4) + u(rng) * (log(1e6) - log(1e4)));
        total += g;
    }
    std::vector<point> v;
    double a = 0;
    for (int i = 0; i < n; i++) {
        const double r = 1.5e9 + 3e5 * u(rng);
        v.push_back({(int)lround(r * cos(-a)), (int)lround(r * sin(-a))});
        a += 2 * M_PI * gap[i] / total;
    }
    return v;
}

std::vector<point> dense_ring(int n)
{
    std::vector<point> v;
    for (int i = 0; i < n; i++) {
        const double a = -2 * M_PI * i / n;
        v.push_back({(int)lround(1e7 * cos(a)), (int)lround(1e7 * sin(a))});
    }
    return v;
}

double cpu_now()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

void run_against_boost(benchmark::State &state, const std::vector<point> &v)
{
    mat_cont_struc *p = bench::poly_of(v);
    bring ring;
    for (const point &q : v)
        ring.push_back(bpt(q.x, q.y));
    double tov_s = 0, boost_s = 0, ref_s = 0;
    int found = -1, found_ref = -1;
    bool crossed = true;
    for (auto _ : state) {
        /* the reference first, so that neither scan runs on memory the
         * other has just warmed */
        double t0 = cpu_now();
        mat_dipoly_set_edge_queries(1);
        int n_ref = 0;
        mat__poly_si(p, false, nullptr, &n_ref);
        mat_dipoly_set_edge_queries(0);
        double t1 = cpu_now();
        crossed = boost::geometry::intersects(ring);
        double t2 = cpu_now();
        int n = 0;
        mat__poly_si(p, false, nullptr, &n);
        double t3 = cpu_now();
        ref_s += t1 - t0;
        boost_s += t2 - t1;
        tov_s += t3 - t2;
        found = n;
        found_ref = n_ref;
    }
    const double it = (double)state.iterations();
    state.counters["tov_ms"] = tov_s / it * 1e3;
    state.counters["boost_ms"] = boost_s / it * 1e3;
    state.counters["ref_ms"] = ref_s / it * 1e3;
    state.counters["ratio"] = tov_s / boost_s;
    state.counters["points"] = found;
    state.counters["points_ref"] = found_ref;
    state.counters["boost_crossed"] = crossed;

    /* candidate pairs the index gives per edge */
    dpoly dp;
    mat__dipoly_init(&dp);
    mat__dipoly_create(&dp, p);
    ind_list cand;
    memset(&cand, 0, sizeof cand);
    tov__sort_ind_list_construct(&cand, 10, 10);
    long long pairs = 0;
    for (int i = 0; i + 1 < dp.nedge; i++) {
        mat_dipoly_candidates(&dp, i, &cand);
        pairs += cand.num;
    }
    tov__sort_ind_list_destruct(&cand);
    state.counters["pairs_per_edge"] = (double)pairs / dp.nedge;
    mat__dipoly_free(&dp);
    mat__poly_free(p);
}

void BM_SiBoard(benchmark::State &state) { run_against_boost(state, board_ring(100000)); }
BENCHMARK(BM_SiBoard)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SiDense(benchmark::State &state) { run_against_boost(state, dense_ring(100000)); }
BENCHMARK(BM_SiDense)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CheckShapes(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<point> v = dense_ring(n);
    std::vector<shape> shapes(n);
    for (int i = 0; i < n; i++) {
        memset(&shapes[i], 0, sizeof shapes[i]);
        shapes[i].type = MAT_SHAPE_SEG;
        shapes[i].s.seg = {v[i], v[(i + 1) % n]};
    }
    unsigned char legal = 0;
    for (auto _ : state)
        mat__poly_check_shapes(shapes.data(), n, 0, &legal);
    state.counters["legal"] = legal;
}
BENCHMARK(BM_CheckShapes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
