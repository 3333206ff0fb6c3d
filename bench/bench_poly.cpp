/*
 * Building polygons edge by edge, and smoothing them.
 *
 * BM_Build/<edges per polygon>/<arc percent>: 10^6 edges appended one at a
 * time and closed, as 10^5 polygons of 10, 10^3 of 10^3 or one of 10^6.
 * Counters: edges/s, grows (reallocations of a polygon array) and moved
 * (those that had to move the block; the rest grew in place).
 * BM_BuildOne/<edges>: one polygon of 10^4 .. 10^6 edges, to see that the
 * time per edge stays flat (growth by a fixed 300 records is linear only
 * while the allocator can extend the block in place).
 * BM_Smooth*: mat__poly_simplify_and_smoothen at tol 254 and 2540; the
 * ArcFit ones reach the arc fitting (counters edges_in, edges_out,
 * arcs_out).
 * BM_AreaAgainstBoost: mat__poly_calc_area of one polygon of 10^6 segment
 * edges against boost::geometry::area of the same ring in doubles, timed
 * in turns in the same run (counters tov_ns, boost_ns, ratio per 10^6
 * edges; ref_ns is the edge-by-edge reference path).
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <chrono>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include "mat/shape/mat_poly.h"
#include "tov/tov_log.h"

namespace {

struct BuildStats {
    long long grows = 0;
    long long moved = 0;
};

/* Vertices of a circle-like polygon (jittered radius), clockwise. */
std::vector<point> ring(int n, double r, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> jitter(-0.002, 0.002);
    std::vector<point> v((size_t)n);
    for (int i = 0; i < n; i++) {
        double a = -2 * M_PI * i / n;
        double rr = r * (1 + jitter(rng));
        v[(size_t)i] = {(int)lround(rr * cos(a)), (int)lround(rr * sin(a))};
    }
    return v;
}

/* Builds one polygon through the vertices, one edge per call; every
 * arc_every-th edge is an arc about the ring's centre. */
mat_cont_struc *build(const std::vector<point> &v, int arc_percent, BuildStats *stats)
{
    mat_cont_struc *p = nullptr;
    mat__poly_create(2, &p);
    int n = (int)v.size();
    for (int i = 0; i < n; i++) {
        mat_cont_struc e;
        memset(&e, 0, sizeof e);
        bool arc = arc_percent > 0 && (i * 37 % 100) < arc_percent;
        MAT_REC_SET_TYPE(&e, arc ? MAT_CONT_TYPE_CURVE : MAT_CONT_TYPE_SEG);
        e.e.seg.ps = v[(size_t)i];
        if (arc) {
            e.e.curve.pc = {0, 0};
            e.e.curve.flags = MAT_CURVE_CW_BIT;
        }
        int nalloc = p->e.poly.nalloc;
        mat_cont_struc *before = p;
        if (mat__poly_add_edges(&p, &e, 1) != 0)
            return p;
        if (p->e.poly.nalloc != nalloc) {
            stats->grows++;
            stats->moved += p != before;
        }
    }
    mat__poly_close(p);
    return p;
}

void BM_Build(benchmark::State &state)
{
    int per_poly = (int)state.range(0);
    int arc_percent = (int)state.range(1);
    int npolys = 1000000 / per_poly;
    std::mt19937 rng(1);
    /* A few distinct vertex rings, reused: the cost measured is the build. */
    std::vector<std::vector<point>> rings;
    for (int k = 0; k < 4; k++)
        rings.push_back(ring(per_poly, 4e7 + 1e6 * k, rng));
    BuildStats stats;
    for (auto _ : state) {
        for (int k = 0; k < npolys; k++) {
            mat_cont_struc *p = build(rings[(size_t)(k & 3)], arc_percent, &stats);
            benchmark::DoNotOptimize(p);
            mat__poly_free(p);
        }
    }
    double iters = (double)state.iterations();
    state.counters["edges/s"] = benchmark::Counter(1e6 * iters, benchmark::Counter::kIsRate);
    state.counters["grows"] = stats.grows / iters;
    state.counters["moved"] = stats.moved / iters;
}
BENCHMARK(BM_Build)
    ->Args({10, 0})
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({10, 30})
    ->Args({1000, 30})
    ->Args({1000000, 30})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_BuildOne(benchmark::State &state)
{
    int n = (int)state.range(0);
    std::mt19937 rng(2);
    std::vector<point> v = ring(n, 4e8, rng);
    BuildStats stats;
    for (auto _ : state) {
        mat_cont_struc *p = build(v, 0, &stats);
        benchmark::DoNotOptimize(p);
        mat__poly_free(p);
    }
    double iters = (double)state.iterations();
    state.counters["ns/edge"] = benchmark::Counter(n * iters, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["grows"] = stats.grows / iters;
    state.counters["moved"] = stats.moved / iters;
}
BENCHMARK(BM_BuildOne)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/* A staircase of n edges from (0,0) up to the right, closed along two long
 * sides; steps of `step` units. */
mat_cont_struc *staircase(int n, int step)
{
    std::vector<point> v;
    int x = 0, y = 0;
    v.push_back({0, 0});
    for (int i = 0; i < n - 2; i++) {
        if (i & 1)
            x += step;
        else
            y += step;
        v.push_back({x, y});
    }
    v.push_back({x, 0});
    BuildStats s;
    return build(v, 0, &s);
}

mat_cont_struc *chord_circle(int n)
{
    std::vector<point> v;
    for (int i = 0; i < n; i++) {
        double a = -2 * M_PI * i / n;
        v.push_back({(int)lround(2e7 * cos(a)), (int)lround(2e7 * sin(a))});
    }
    BuildStats s;
    return build(v, 0, &s);
}

/* A rectangle outline with sides cut into jittered pieces: the
 * vertex reduction path. */
mat_cont_struc *jittered_rect(int n)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> jitter(-2, 2);
    const int w = 300000000, h = 200000000;
    std::vector<point> v;
    int per_side = n / 4;
    point c[] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    for (int s = 0; s < 4; s++) {
        point a = c[s], b = c[(s + 1) % 4];
        for (int i = 0; i < per_side; i++) {
            double t = (double)i / per_side;
            int off = jitter(rng);
            int x = (int)lround(a.x + (b.x - a.x) * t) + (a.x == b.x ? off : 0);
            int y = (int)lround(a.y + (b.y - a.y) * t) + (a.y == b.y ? off : 0);
            v.push_back({x, y});
        }
    }
    BuildStats st;
    return build(v, 0, &st);
}

/* A circle of radius 2e7 drawn with n chords over all but 0.5 rad, closed
 * by one straight cut: no near-circle, so tol > 500 fits arcs. */
mat_cont_struc *cut_chord_circle(int n)
{
    std::vector<point> v;
    for (int i = 0; i <= n - 1; i++) {
        double a = 0.25 + (2 * M_PI - 0.5) * i / (n - 1);
        v.push_back({(int)lround(2e7 * cos(a)), (int)lround(2e7 * sin(a))});
    }
    BuildStats s;
    return build(v, 0, &s);
}

/* A 1.2e8 x 8e7 rectangle with corners of radius 2e7: 2,400 chords per
 * corner and 100 pieces per side, 10^4 chords in all; it starts in the
 * middle of a side. */
mat_cont_struc *chorded_rounded_rect(int n)
{
    const int per_corner = (n - 400) / 4;
    const double w = 1.2e8, h = 8e7, rc = 2e7;
    const double cx[] = {w / 2 - rc, -w / 2 + rc, -w / 2 + rc, w / 2 - rc};
    const double cy[] = {h / 2 - rc, h / 2 - rc, -h / 2 + rc, -h / 2 + rc};
    std::vector<point> v;
    for (int c = 0; c < 4; c++) {
        /* the side that leads into corner c, in 100 pieces */
        double x0 = c == 0 ? w / 2 : cx[(c + 3) % 4] + rc * cos(M_PI / 2 * c);
        double y0 = c == 0 ? 0 : cy[(c + 3) % 4] + rc * sin(M_PI / 2 * c);
        double x1 = cx[c] + rc * cos(M_PI / 2 * c), y1 = cy[c] + rc * sin(M_PI / 2 * c);
        int pieces = c == 0 ? 50 : 100;
        for (int i = 0; i < pieces; i++)
            v.push_back({(int)lround(x0 + (x1 - x0) * i / pieces), (int)lround(y0 + (y1 - y0) * i / pieces)});
        for (int i = 0; i < per_corner; i++) {
            double a = M_PI / 2 * c + M_PI / 2 * i / per_corner;
            v.push_back({(int)lround(cx[c] + rc * cos(a)), (int)lround(cy[c] + rc * sin(a))});
        }
    }
    /* the first side's lower half */
    double x0 = cx[3] + rc, y0 = cy[3];
    for (int i = 0; i < 50; i++)
        v.push_back({(int)lround(x0), (int)lround(y0 + (0 - y0) * i / 50)});
    BuildStats s;
    return build(v, 0, &s);
}

template <mat_cont_struc *(*make)(int)> void smooth_bench(benchmark::State &state, int n)
{
    int tol = (int)state.range(0);
    mat_cont_struc *src = make(n);
    int nedge = src->e.poly.nedge;
    int result_edges = -1, result_arcs = 0, status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mat_cont_struc *p = nullptr;
        mat__poly_create(nedge + 2, &p);
        memcpy(p, src, (size_t)(nedge + 2) * sizeof(mat_cont_struc));
        p->e.poly.nalloc = nedge + 2;
        state.ResumeTiming();
        status = mat__poly_simplify_and_smoothen(&p, tol, tol, 2147483647, 1);
        result_edges = p->e.poly.nedge;
        result_arcs = 0;
        for (int i = 0; i < result_edges; i++)
            result_arcs += MAT_REC_TYPE(MAT_POLY_EDGE(p, i)) == MAT_CONT_TYPE_CURVE;
        mat__poly_free(p);
    }
    mat__poly_free(src);
    state.counters["edges_in"] = nedge;
    state.counters["edges_out"] = result_edges;
    state.counters["arcs_out"] = result_arcs;
    if (status != 0)
        state.SkipWithError(status == 20001 ? "status 20001 (near-circle test needs the circle intersections)"
                                            : "smoothing failed");
}

mat_cont_struc *staircase_1e5(int n) { return staircase(n, 100); }

void BM_SmoothStaircase(benchmark::State &state) { smooth_bench<staircase_1e5>(state, 100000); }
/* The same staircase at several lengths, to show how the time grows, and
 * the same with the merges of segments scanning every edge of their run at
 * every step (the reference the run's hull replaces). */
void BM_SmoothStaircaseSteps(benchmark::State &state) { smooth_bench<staircase_1e5>(state, (int)state.range(1)); }
void BM_SmoothStaircaseStepsScanning(benchmark::State &state)
{
    mat_poly_merge_set_exhaustive(1);
    smooth_bench<staircase_1e5>(state, (int)state.range(1));
    mat_poly_merge_set_exhaustive(0);
}
void BM_SmoothChordCircle(benchmark::State &state) { smooth_bench<chord_circle>(state, 10000); }
/* Long nearly straight runs: each step of a run tests the whole run
 * against the new chord, in the vertex reduction and, above tol 500, in the
 * merging of neighbours (both through the run's convex hull, so
 * near-linear). */
void BM_SmoothJitteredRect(benchmark::State &state) { smooth_bench<jittered_rect>(state, (int)state.range(1)); }
/* Arc fitting at tol 2540 (stage 3): 10^4 chords of a circle cut open so
 * that it is no near-circle, and a rounded rectangle of 10^4 chords. */
void BM_SmoothArcFitCutCircle(benchmark::State &state) { smooth_bench<cut_chord_circle>(state, 10000); }
void BM_SmoothArcFitRoundedRect(benchmark::State &state) { smooth_bench<chorded_rounded_rect>(state, 10000); }
BENCHMARK(BM_SmoothArcFitCutCircle)->Arg(2540)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothArcFitRoundedRect)->Arg(2540)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothStaircase)->Arg(254)->Arg(2540)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothStaircaseSteps)
    ->Args({2540, 5000})
    ->Args({2540, 10000})
    ->Args({2540, 20000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothStaircaseStepsScanning)->Args({2540, 5000})->Args({2540, 10000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothChordCircle)->Arg(254)->Arg(2540)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothJitteredRect)
    ->Args({254, 10000})
    ->Args({254, 20000})
    ->Args({254, 100000})
    ->Args({2540, 20000})
    ->Args({2540, 100000})
    ->Unit(benchmark::kMillisecond);

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_AreaAgainstBoost(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::mt19937 rng(4);
    std::vector<point> v = ring(n, 4e8, rng);
    BuildStats stats;
    mat_cont_struc *p = build(v, 0, &stats);
    typedef boost::geometry::model::d2::point_xy<double> bpoint;
    boost::geometry::model::ring<bpoint> bring; /* clockwise, closed */
    for (const point &q : v)
        bring.push_back(bpoint(q.x, q.y));
    bring.push_back(bring.front());
    double tov_s = 0, boost_s = 0, ref_s = 0, area = 0, barea = 0;
    const int reps = 20;
    for (auto _ : state) {
        for (int r = 0; r < reps; r++) {
            auto t0 = std::chrono::steady_clock::now();
            mat__poly_calc_area(p, &area);
            benchmark::DoNotOptimize(area);
            tov_s += seconds_since(t0);
            t0 = std::chrono::steady_clock::now();
            barea = boost::geometry::area(bring);
            benchmark::DoNotOptimize(barea);
            boost_s += seconds_since(t0);
            mat_poly_area_set_reference(1);
            t0 = std::chrono::steady_clock::now();
            double ref = 0;
            mat__poly_calc_area(p, &ref);
            benchmark::DoNotOptimize(ref);
            ref_s += seconds_since(t0);
            mat_poly_area_set_reference(0);
        }
    }
    mat__poly_free(p);
    double runs = (double)state.iterations() * reps;
    state.counters["tov_ns"] = tov_s / runs * 1e9 / n;
    state.counters["boost_ns"] = boost_s / runs * 1e9 / n;
    state.counters["ref_ns"] = ref_s / runs * 1e9 / n;
    state.counters["ratio"] = tov_s / boost_s;
    state.counters["rel_diff"] = fabs(area - barea) / fabs(barea);
}
BENCHMARK(BM_AreaAgainstBoost)->Arg(1000000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    /* Failed-check records of the waiting branches would flood the output. */
    tov__log_disable_stdout();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
