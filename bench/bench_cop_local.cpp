/*
 * A plane less its clearance holes, one boolean call per hole, beside one
 * call of all holes and the public polygon libraries, in the same run.
 *
 *   BM_PlaneHoles/<case>/M   the plane generator of the engine-pass
 *                            benchmark (board_layer.h) with M holes:
 *       local     one mat__cop_do per hole ({CONT plane, op 1}, {CIRCLE,
 *                 op 3}) with local_diff set, on the plane as an indexed
 *                 contour (one rectangle island and its hole index)
 *       hole      the same with the default setup (the hole fast path,
 *                 whose result is a copy of the contour)
 *       full      one mat__cop_do of the rectangle and all holes (op 3), no
 *                 index
 *       clipper   one Execute(ctDifference): subject the board, clip all
 *                 holes flattened at 20 units of sagitta, pftNonZero
 *       clipper_fine  the same at 1 unit of sagitta (its counts show
 *                 what the coarser flattening separates or merges)
 *       geos      GEOSUnaryUnion_r of the flattened holes, then
 *                 GEOSDifference_r from the board
 *
 * Times are CPU seconds.  Every case runs in a child process (fork) so
 * that its peak RSS (wait4) is its own.  Counters: seconds, us per hole,
 * fast-path results, declines (trailing-island declines apart), results
 * that also cut trailing islands, restores and preserves,
 * the holes and islands of the result, peak RSS in MB.  The default path at
 * 10^5 holes and the full engine above 5,000 run only with
 * COP_LOCAL_BENCH_LARGE set (they copy, or rebuild, the whole plane).
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include "bench_child.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_local.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"

namespace {

struct report {
    double seconds = 0;
    double taken = 0, declined = 0, trailing = 0, cuts = 0, restores = 0, preserves = 0;
    double holes = 0, islands = 0, status = 0;
    double area = 0; /* of the result, square units */
};

/* CPU seconds of the process (the machine is shared: wall time would
 * count other jobs' load). */
struct cpu_clock {
    static double now()
    {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
    }
};

double since(double t0)
{
    return cpu_clock::now() - t0;
}


void in_child(benchmark::State &state, int m, const std::function<report()> &fn)
{
    report r;
    if (!bench::run_in_child(state, fn, &r))
        return;
    state.counters["us_per_hole"] = r.seconds * 1e6 / m;
    state.counters["taken"] = r.taken;
    state.counters["declined"] = r.declined;
    state.counters["trailing_declines"] = r.trailing;
    state.counters["trailing_cuts"] = r.cuts;
    state.counters["restores"] = r.restores;
    state.counters["preserves"] = r.preserves;
    state.counters["holes"] = r.holes;
    state.counters["islands"] = r.islands;
    state.counters["area_mm2"] = r.area / ((double)board::MM * board::MM);
    if (r.status != 0)
        state.counters["status"] = r.status;
}

/* The rectangle of the plane as an indexed contour (an empty hole index
 * made for it: a contour of one polygon gets none by itself). */
mat_cont_struc *indexed_board(const board::layer &L, int m)
{
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(L, &owned);
    mat_cont_struc *rect = nullptr, *cont = nullptr;
    if (mat__cont_shape(&ops[0].shape, &rect) != 0 || mat__cont_create(100, &cont) != 0 ||
        mat__cont_add_phys_poly(rect, &cont) != 0 || mat__cont_make_inh(&cont) != 0)
        return nullptr;
    mat__cont_free(rect);
    if (cont->e.hdr.h_ind_id == -1) {
        int id = -1;
        if (mat_cont_create_hole_index(m, &id) != 0 || mat_cont_build_hole_index(cont, id) != 0)
            return nullptr;
    }
    return cont;
}

void count_result(const mat_cont_struc *c, report *r)
{
    int holes = 0, islands = 0;
    mat__cont_holes_isls(c, &holes, &islands, nullptr);
    r->holes = holes;
    r->islands = islands;
    double a = 0;
    mat__cont_calc_area(c, &a);
    r->area = fabs(a);
}

report incremental(int m, bool local)
{
    const board::layer &L = board::plane_with_holes(m);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> holes = board::native_operands(L, &owned);
    mat_cont_struc *cont = indexed_board(L, m);
    report r;
    if (cont == nullptr) {
        r.status = -1;
        return r;
    }
    cop_setup setup;
    mat__cop_default_setup(&setup);
    setup.local_diff = local ? 1 : 0;
    mat_cop_local_stats *st = mat_cop_local_stats_get();
    const mat_cop_local_stats s0 = *st;
    const double t0 = cpu_clock::now();
    for (size_t i = 1; i < holes.size(); i++) {
        cont_op ops[2];
        memset(ops, 0, sizeof ops);
        ops[0].shape.type = MAT_SHAPE_CONT;
        ops[0].shape.s.cont = cont;
        ops[0].op = MAT_COP_OP_UNION;
        ops[1] = holes[i];
        ops[1].op = MAT_COP_OP_DIFF;
        mat_cont_struc *res = nullptr;
        const int status = mat__cop_do(ops, 2, &res, &setup);
        if (status != 0 || res == nullptr) {
            r.status = status != 0 ? status : -2;
            break;
        }
        /* The in-place result is the operand's contour (its block may have
         * moved); any other result replaces it. */
        if (res != ops[0].shape.s.cont)
            mat__cont_free(ops[0].shape.s.cont);
        cont = res;
    }
    r.seconds = since(t0);
    r.taken = (double)(st->taken - s0.taken);
    r.declined = (double)(st->declined - s0.declined);
    r.trailing = (double)(st->trailing - s0.trailing);
    r.cuts = (double)(st->trailing_cuts - s0.trailing_cuts);
    r.restores = (double)(st->restores - s0.restores);
    r.preserves = (double)(st->preserves - s0.preserves);
    count_result(cont, &r);
    mat__cont_free(cont);
    return r;
}

report full_engine(int m)
{
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(board::plane_with_holes(m), &owned);
    for (size_t i = 1; i < ops.size(); i++)
        ops[i].op = MAT_COP_OP_DIFF;
    report r;
    mat_cont_struc *res = nullptr;
    const double t0 = cpu_clock::now();
    r.status = mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
    r.seconds = since(t0);
    if (res != nullptr) {
        count_result(res, &r);
        mat__cont_free(res);
    }
    return r;
}

ClipperLib::Path clipper_path(const board::ring &rg)
{
    ClipperLib::Path p;
    for (const board::xy &q : rg)
        p.push_back({(ClipperLib::cInt)llround(q.x), (ClipperLib::cInt)llround(q.y)});
    return p;
}

report clipper(int m, double sag = 20.0)
{
    const std::vector<board::ring> rings = board::flattened(board::plane_with_holes(m), sag);
    ClipperLib::Paths subj, clip;
    subj.push_back(clipper_path(rings[0]));
    for (size_t i = 1; i < rings.size(); i++)
        clip.push_back(clipper_path(rings[i]));
    report r;
    const double t0 = cpu_clock::now();
    ClipperLib::Clipper c;
    c.AddPaths(subj, ClipperLib::ptSubject, true);
    c.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    c.Execute(ClipperLib::ctDifference, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    r.seconds = since(t0);
    for (ClipperLib::PolyNode *n = tree.GetFirst(); n != nullptr; n = n->GetNext()) {
        (n->IsHole() ? r.holes : r.islands) += 1;
        r.area += (n->IsHole() ? -1 : 1) * fabs(ClipperLib::Area(n->Contour));
    }
    return r;
}

void geos_quiet(const char *, ...) {}

GEOSGeometry *geos_ring_polygon(GEOSContextHandle_t h, const board::ring &rg)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)rg.size() + 1, 2);
    for (unsigned i = 0; i <= rg.size(); i++)
        GEOSCoordSeq_setXY_r(h, s, i, rg[i % rg.size()].x, rg[i % rg.size()].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

report geos(int m)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    const std::vector<board::ring> rings = board::flattened(board::plane_with_holes(m));
    GEOSGeometry *board_poly = geos_ring_polygon(h, rings[0]);
    std::vector<GEOSGeometry *> hs;
    for (size_t i = 1; i < rings.size(); i++)
        hs.push_back(geos_ring_polygon(h, rings[i]));
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, hs.data(), (unsigned)hs.size());
    report r;
    const double t0 = cpu_clock::now();
    GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
    GEOSGeometry *d = GEOSDifference_r(h, board_poly, u);
    r.seconds = since(t0);
    GEOSArea_r(h, d, &r.area);
    const int n = GEOSGetNumGeometries_r(h, d);
    r.islands = n;
    for (int i = 0; i < n; i++)
        r.holes += GEOSGetNumInteriorRings_r(h, GEOSGetGeometryN_r(h, d, i));
    return r;
}

void BM_PlaneHoles(benchmark::State &state, int which)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    for (auto _ : state)
        in_child(state, m, [&]() -> report {
            switch (which) {
            case 0:
                return incremental(m, true);
            case 1:
                return incremental(m, false);
            case 2:
                return full_engine(m);
            case 3:
                return clipper(m);
            case 5:
                return clipper(m, 1.0);
            default:
                return geos(m);
            }
        });
}

const bool large = getenv("COP_LOCAL_BENCH_LARGE") != nullptr;

void sizes(benchmark::internal::Benchmark *b, int upto)
{
    for (int m : {1000, 5000, 10000, 100000})
        if (m <= upto || large)
            b->Arg(m);
    b->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_PlaneHoles, local, 0)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, 100000); });
BENCHMARK_CAPTURE(BM_PlaneHoles, hole, 1)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, 10000); });
BENCHMARK_CAPTURE(BM_PlaneHoles, full, 2)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, 5000); });
BENCHMARK_CAPTURE(BM_PlaneHoles, clipper, 3)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, 100000); });
BENCHMARK_CAPTURE(BM_PlaneHoles, clipper_fine, 5)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, 10000); });
BENCHMARK_CAPTURE(BM_PlaneHoles, geos, 4)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, 100000); });

} // namespace
BENCHMARK_MAIN();
