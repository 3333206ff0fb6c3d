/*
 * The cell bitmap of the pattern fill on a plane less its clearance holes,
 * beside GEOS deciding the same cells one by one, in the same run.
 *
 *   BM_PatBitmap/<case>/M/P   the plane of board::plane_with_holes(M) less
 *                             its holes (mat__cop_do, one call per hole,
 *                             outside the clock), its first island, cells
 *                             of pitch P/100 mm and a pattern box of 0.6
 *                             cell:
 *       bitmap   mat_pat_r2p_rects and mat_pat_build_bitmap: the trace of
 *                the outline and every hole, the flood fills and the pocket
 *                removal
 *       geos     GEOSPreparedContainsProperly_r of the same island
 *                (flattened at 20 units of sagitta, prepared outside the
 *                clock) against the copy box of every lattice cell of the
 *                island's box: the decision the clear bits stand for
 *
 * Times are CPU seconds of a cold call in a forked child.  Counters:
 * seconds, cells, trace entries (bitmap), clear cells (both: the bitmap's
 * are the cells whose copy lies inside and reaches no boundary point,
 * GEOS's the cells whose copy box lies inside), peak tracked memory of the
 * build in MB, peak RSS.  M = 10^5 runs only with PAT_BENCH_LARGE set.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>
#include <time.h>

#include <functional>
#include <vector>

#include <geos_c.h>

#include "bench_child.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/plan/mat_pat_bmp.h"
#include "peak_manager.h"

namespace {

struct report {
    double seconds = 0;
    double cells = 0, entries = 0, clear = 0, peak_mb = 0, status = 0;
};

double cpu_now()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

/* The plane less its holes, one hole at a time from the rectangle. */
mat_cont_struc *plane_less_holes(int m)
{
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(board::plane_with_holes(m), &owned);
    mat_cont_struc *cont = nullptr;
    if (mat__cont_shape(&ops[0].shape, &cont) != 0)
        return nullptr;
    for (size_t i = 1; i < ops.size(); i++) {
        cont_op two[2];
        memset(two, 0, sizeof two);
        two[0].shape.type = MAT_SHAPE_CONT;
        two[0].shape.s.cont = cont;
        two[0].op = 1;
        two[1] = ops[i];
        two[1].op = 3;
        mat_cont_struc *res = nullptr;
        if (mat__cop_do(two, 2, &res, nullptr) != 0 || res == nullptr)
            return nullptr;
        if (res != two[0].shape.s.cont)
            mat__cont_free(two[0].shape.s.cont);
        cont = res;
    }
    mat_cont_struc *island = nullptr;
    if (mat__cont_make_inh(&cont) != 0 || mat__cont_get_island(cont, 0, &island) != 0)
        return nullptr;
    mat__cont_free(cont);
    return island;
}

int cell_of(int pitch100) { return (int)(board::MM * pitch100 / 100); }

report bitmap_case(int m, int pitch100)
{
    peak_manager::install();
    report r;
    mat_cont_struc *island = plane_less_holes(m);
    if (island == nullptr) {
        r.status = -1;
        return r;
    }
    const int a = cell_of(pitch100), box = a * 6 / 10;
    mat_pat_bmp_set_env(box, box, nullptr);
    const point origin = {0, 0};
    const long long live0 = peak_manager::live;
    peak_manager::peak = live0;
    const double t0 = cpu_now();
    r2p *rects = nullptr;
    int n_rects = 0, n = 0;
    bmp bm;
    trace_buff *buf = nullptr;
    int st = mat_pat_r2p_rects(island, &origin, a, a, &rects, &n_rects);
    if (st == 0)
        st = mat_pat_build_bitmap(rects, n_rects, a, a, &bm, &buf, &n);
    r.seconds = cpu_now() - t0;
    r.peak_mb = (double)(peak_manager::peak - live0) / (1 << 20);
    r.status = st;
    if (st == 0) {
        r.cells = bm.max_id + 1.0;
        r.entries = n;
        for (int id = 0; id <= bm.max_id; id++)
            if (!((bm.bmp[id >> 3] >> (id & 7)) & 1))
                r.clear++;
        mat_pat_bmp_free(&bm);
        tov__mem_free(buf, 1, __FILE__, __LINE__);
    }
    if (rects != nullptr)
        tov__mem_free(rects, 1, __FILE__, __LINE__);
    mat__cont_free(island);
    return r;
}

void geos_quiet(const char *, ...) {}

/* The island's polygons as one GEOS polygon (the holes merged first: the
 * generator's holes overlap). */
GEOSGeometry *geos_island(GEOSContextHandle_t h, int m)
{
    const std::vector<board::ring> rings = board::flattened(board::plane_with_holes(m));
    auto polygon = [&](const board::ring &rg) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)rg.size() + 1, 2);
        for (unsigned i = 0; i <= rg.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, i, rg[i % rg.size()].x, rg[i % rg.size()].y);
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
    };
    GEOSGeometry *board_poly = polygon(rings[0]);
    std::vector<GEOSGeometry *> hs;
    for (size_t i = 1; i < rings.size(); i++)
        hs.push_back(polygon(rings[i]));
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, hs.data(), (unsigned)hs.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
    GEOSGeometry *d = GEOSDifference_r(h, board_poly, u);
    GEOSGeom_destroy_r(h, coll);
    GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, board_poly);
    return d;
}

report geos_case(int m, int pitch100)
{
    report r;
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    GEOSGeometry *plane = geos_island(h, m);
    double x0, y0, x1, y1;
    GEOSGeom_getXMin_r(h, plane, &x0);
    GEOSGeom_getYMin_r(h, plane, &y0);
    GEOSGeom_getXMax_r(h, plane, &x1);
    GEOSGeom_getYMax_r(h, plane, &y1);
    const int a = cell_of(pitch100), box = a * 6 / 10;
    const double t0 = cpu_now();
    const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, plane);
    for (double x = floor(x0 / a) * a - 2; x <= x1; x += a)
        for (double y = floor(y0 / a) * a - 2; y <= y1; y += a) {
            GEOSGeometry *cell = GEOSGeom_createRectangle_r(h, x, y, x + box, y + box);
            r.cells++;
            if (GEOSPreparedContainsProperly_r(h, prep, cell) == 1)
                r.clear++;
            GEOSGeom_destroy_r(h, cell);
        }
    r.seconds = cpu_now() - t0;
    GEOSPreparedGeom_destroy_r(h, prep);
    GEOSGeom_destroy_r(h, plane);
    GEOS_finish_r(h);
    return r;
}

void BM_PatBitmap(benchmark::State &state, int which)
{
    const int m = (int)state.range(0), pitch100 = (int)state.range(1);
    board::plane_with_holes(m);
    for (auto _ : state) {
        report r;
        if (!bench::run_in_child<report>(
                state, [&]() -> report { return which == 0 ? bitmap_case(m, pitch100) : geos_case(m, pitch100); },
                &r))
            return;
        state.counters["cells"] = r.cells;
        state.counters["clear"] = r.clear;
        if (which == 0) {
            state.counters["entries"] = r.entries;
            state.counters["peak_tracked_mb"] = r.peak_mb;
        }
        if (r.status != 0)
            state.counters["status"] = r.status;
    }
}

const bool large = getenv("PAT_BENCH_LARGE") != nullptr;

void sizes(benchmark::internal::Benchmark *b)
{
    for (int m : {1000, 10000, 100000})
        for (int p : {100, 25})
            if ((m < 100000 || large) && (p == 100 || m <= 10000))
                b->Args({m, p});
    b->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_PatBitmap, bitmap, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PatBitmap, geos, 1)->Apply(sizes);

} // namespace
BENCHMARK_MAIN();
