/*
 * Contour hierarchy by nesting, and contour validation.
 *
 * BM_NestBoard/<n>: mat__cont_make_inh_by_nesting on a contour of n
 * polygons, all stored as islands: one board outline, ten-edge cut-outs on
 * a grid inside it, and in every other cut-out a ten-edge island (two
 * deep).  Peer in the same run: GEOS GEOSBuildArea_r on the same rings as
 * linework (not run at 10^5, where it takes many minutes).  Counters
 * tov_ms, geos_ms, ratio (tov / geos), polys; times are thread CPU time.
 * BM_ValidHoles/<n>: mat__cont_validate_control (crossings, placement,
 * no size or edge checks) on one island with n ten-edge holes, beside GEOS
 * GEOSisValid_r on the same polygon.  Counters as above, violations.
 */
#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <math.h>
#include <string.h>

#include <time.h>
#include <vector>

#include "bench_geos.h"
#include "bench_poly.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_npoly.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_mem.h"

namespace {

/* CPU seconds of this thread (the machine is shared: wall time is noise). */
double cpu_now()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

void BM_NestBoard(benchmark::State &state)
{
    const auto rings = bench::nest_board_rings((int)state.range(0));
    GEOSContextHandle_t h = bench::geos_start();
    GEOSGeometry *lines = bench::geos_linework(h, rings);
    mat_cont_struc *model = nullptr;
    mat__cont_create(2, &model);
    for (const auto &r : rings) {
        mat_cont_struc *p = bench::poly_of(r);
        mat__cont_add_phys_poly(p, &model);
        mat__poly_free(p);
    }
    double tov_s = 0, geos_s = 0;
    int polys = 0;
    const bool peer_runs = rings.size() <= 10000;
    for (auto _ : state) {
        mat_cont_struc *c = nullptr;
        mat__cont_dup(model, &c);
        const double t0 = cpu_now();
        if (mat__cont_make_inh_by_nesting(&c) != 0)
            state.SkipWithError("nesting failed");
        const double t1 = cpu_now();
        /* the peer grows as about n^1.4 (3 s at 10^4): not run above 10^4 */
        GEOSGeometry *area = peer_runs ? GEOSBuildArea_r(h, lines) : nullptr;
        const double t2 = cpu_now();
        tov_s += t1 - t0;
        geos_s += t2 - t1;
        mat__cont_count_poly(c, &polys);
        if (area != nullptr)
            GEOSGeom_destroy_r(h, area);
        mat__cont_free(c);
    }
    const double it = (double)state.iterations();
    state.counters["tov_ms"] = tov_s / it * 1e3;
    if (peer_runs) {
        state.counters["geos_ms"] = geos_s / it * 1e3;
        state.counters["ratio"] = tov_s / geos_s;
    }
    state.counters["polys"] = polys;
    mat__cont_free(model);
    GEOSGeom_destroy_r(h, lines);
    GEOS_finish_r(h);
}
BENCHMARK(BM_NestBoard)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ValidHoles(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const int side = (int)ceil(sqrt((double)n));
    const int size = (side + 1) * 100000;
    std::vector<std::vector<point>> rings;
    rings.push_back({{0, 0}, {0, size}, {size, size}, {size, 0}});
    for (int k = 0; k < n; k++)
        rings.push_back(bench::decagon(100000.0 * (k % side + 1), 100000.0 * (k / side + 1), 40000));
    std::vector<mat_cont_struc *> polys;
    for (const auto &r : rings)
        polys.push_back(bench::poly_of(r));
    mat_cont_struc *c = nullptr;
    mat__cont_create_from_npoly(polys.data(), (int)polys.size(), -1, &c);
    for (mat_cont_struc *p : polys)
        mat__poly_free(p);

    GEOSContextHandle_t h = bench::geos_start();
    std::vector<GEOSGeometry *> geos_rings;
    for (const auto &r : rings)
        geos_rings.push_back(GEOSGeom_createLinearRing_r(h, bench::geos_coords(h, r, true)));
    GEOSGeometry *gp = GEOSGeom_createPolygon_r(h, geos_rings[0], geos_rings.data() + 1, (unsigned)n);

    double tov_s = 0, geos_s = 0;
    int found = -1;
    char valid = 0;
    for (auto _ : state) {
        int nv = 0, *types = nullptr;
        shape *marks = nullptr;
        const double t0 = cpu_now();
        mat__cont_validate_control(c, 0, 0, 0, 0, 0, 0, &nv, &types, &marks);
        const double t1 = cpu_now();
        valid = GEOSisValid_r(h, gp);
        const double t2 = cpu_now();
        tov_s += t1 - t0;
        geos_s += t2 - t1;
        found = nv;
        if (types)
            tov__mem_free(types, 1, __FILE__, __LINE__);
        if (marks)
            tov__mem_free(marks, 1, __FILE__, __LINE__);
    }
    const double it = (double)state.iterations();
    state.counters["tov_ms"] = tov_s / it * 1e3;
    state.counters["geos_ms"] = geos_s / it * 1e3;
    state.counters["ratio"] = tov_s / geos_s;
    state.counters["violations"] = found;
    state.counters["geos_valid"] = valid;
    GEOSGeom_destroy_r(h, gp);
    GEOS_finish_r(h);
    mat__cont_free(c);
}
BENCHMARK(BM_ValidHoles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
