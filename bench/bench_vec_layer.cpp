/*
 * Offsetting whole copper layers.
 *
 * BM_LayerOffset/<peer>/<features>/<grow>: the union of an N-feature layer
 * of board_layer.h (N = 10^3, 10^4; 10^5 with VEC_BENCH_LARGE set) enlarged
 * by 0.1 mm (grow 1, +40,000 units) or by -0.05 mm (grow 0, -20,000 units).
 *
 *   ours          the engine's own union of the layer (native arcs)
 *                 enlarged by mat__cont_enlarge: each island offset with
 *                 mitre corners, its holes the other way, the pieces
 *                 united by the boolean engine;
 *   geos_round    GEOSBufferWithStyle_r with round joins, as many segments
 *                 a quarter turn as keep the chord within 20 units;
 *   geos_mitre    the same with mitre joins (limit 10);
 *   clipper_round ClipperOffset, jtRound with an arc tolerance of 20 units;
 *   clipper_mitre ClipperOffset, jtMiter with limit 10.
 *
 * The peers offset their own union of the layer flattened to a sagitta of
 * 20 units.  Every union and conversion is made outside the clock, single
 * threaded, each case in a child process.  Counters: seconds (wall) and
 * cpu_seconds of the clocked part, peak RSS,
 * output vertices, rings and holes; failed when the enlarge gave a status
 * or ok 0.  For ours at 10^3 features (10^4 with VEC_BENCH_COMPARE set),
 * outside the clock, against GEOS's mitre buffer of the layer flattened
 * to 1 unit of sagitta: the symmetric difference divided by the buffer's
 * perimeter, GEOS's island and hole counts, and the greatest distance of
 * our straight parts from the buffer's boundary (straight_hausdorff;
 * straight_over_2 and straight_over_100 count sample points beyond 2 and
 * 100 units), and, independent of GEOS's buffer, the most by which a
 * sample of our straight parts lies closer than |d| to the input region's
 * boundary (straight_short_by).
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include "bench_child.h"
#include "bench_geos.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/shape/mat_poly.h"

namespace {

const double GROW = 40000, SHRINK = -20000;

struct report {
    double seconds = 0, cpu_seconds = 0;
    double vertices = 0, rings = 0, holes = 0, status = 0, failed = 0;
    double symdiff_per_perimeter = -1, geos_islands = -1, geos_holes = -1;
    double straight_hausdorff = -1, straight_over_2 = 0, straight_over_100 = 0, straight_short_by = 0;
};

using bench::cpu_now;
using bench::since;

void in_child(benchmark::State &state, const std::function<report()> &fn)
{
    report r;
    if (!bench::run_in_child(state, fn, &r))
        return;
    state.counters["cpu_seconds"] = r.cpu_seconds;
    state.counters["vertices"] = r.vertices;
    state.counters["rings"] = r.rings;
    state.counters["holes"] = r.holes;
    if (r.status != 0)
        state.counters["status"] = r.status;
    if (r.failed != 0)
        state.counters["failed"] = r.failed;
    if (r.symdiff_per_perimeter >= 0) {
        state.counters["symdiff_per_perimeter"] = r.symdiff_per_perimeter;
        state.counters["geos_islands"] = r.geos_islands;
        state.counters["geos_holes"] = r.geos_holes;
        state.counters["straight_hausdorff"] = r.straight_hausdorff;
        state.counters["straight_over_2"] = r.straight_over_2;
        state.counters["straight_over_100"] = r.straight_over_100;
        state.counters["straight_short_by"] = r.straight_short_by;
    }
}

/* ---- GEOS ---- */

/* The union of the layer flattened to sag units of sagitta. */
GEOSGeometry *geos_layer_union(int n, double sag = 20.0)
{
    const std::vector<board::ring> rings = board::flattened(board::cached_layer(n), sag);
    std::vector<GEOSGeometry *> polys;
    for (const board::ring &r : rings)
        polys.push_back(bench::geos_polygon(r));
    GEOSGeometry *coll = GEOSGeom_createCollection_r(bench::geos(), GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(bench::geos(), coll);
    GEOSGeom_destroy_r(bench::geos(), coll);
    return u;
}

/* Segments a quarter turn that keep the chord of a round join of radius d
 * within 20 units of the arc. */
int quad_segs(double d)
{
    const double step = 2 * acos(1 - 20 / fabs(d));
    return std::max(1, (int)ceil(M_PI / 2 / step));
}

GEOSGeometry *geos_buffer(GEOSGeometry *u, double d, bool mitre)
{
    return GEOSBufferWithStyle_r(bench::geos(), u, d, quad_segs(d), GEOSBUF_CAP_ROUND,
                                 mitre ? GEOSBUF_JOIN_MITRE : GEOSBUF_JOIN_ROUND, 10.0);
}

report geos_case(int n, double d, bool mitre)
{
    GEOSGeometry *u = geos_layer_union(n);
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    GEOSGeometry *b = geos_buffer(u, d, mitre);
    r.cpu_seconds = cpu_now() - c0;
    r.seconds = since(t0);
    bench::count_geos(b, &r);
    return r;
}

/* ---- Clipper ---- */

report clipper_case(int n, double d, bool mitre)
{
    const std::vector<board::ring> rings = board::flattened(board::cached_layer(n));
    ClipperLib::Paths paths;
    for (const board::ring &q : rings) {
        ClipperLib::Path p;
        for (const board::xy &v : q)
            p.push_back(ClipperLib::IntPoint((ClipperLib::cInt)llround(v.x), (ClipperLib::cInt)llround(v.y)));
        paths.push_back(p);
    }
    ClipperLib::Clipper c;
    c.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths u;
    c.Execute(ClipperLib::ctUnion, u, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    ClipperLib::ClipperOffset co(10.0, 20.0);
    co.AddPaths(u, mitre ? ClipperLib::jtMiter : ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::PolyTree tree;
    co.Execute(tree, d);
    r.cpu_seconds = cpu_now() - c0;
    r.seconds = since(t0);
    for (ClipperLib::PolyNode *node = tree.GetFirst(); node != nullptr; node = node->GetNext()) {
        r.rings++;
        r.holes += node->IsHole();
        r.vertices += (double)node->Contour.size();
    }
    return r;
}

/* ---- ours ---- */

/* The result contour as a GEOS region (arcs flattened at 1 unit). */
GEOSGeometry *region_of(const mat_cont_struc *c)
{
    GEOSContextHandle_t h = bench::geos();
    std::vector<GEOSGeometry *> rings;
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(c, &idx, &poly) == 0 && poly != nullptr) {
        board::ring r = board::ring_of(poly);
        if (r.size() >= 3)
            rings.push_back(bench::geos_polygon(r));
        if (idx < 0)
            break;
    }
    if (rings.empty())
        return GEOSGeom_createEmptyPolygon_r(h);
    /* Islands and holes nest: the region is the symmetric difference of
     * all rings' interiors, taken by pairs. */
    while (rings.size() > 1) {
        std::vector<GEOSGeometry *> next;
        for (size_t i = 0; i + 1 < rings.size(); i += 2) {
            next.push_back(GEOSSymDifference_r(h, rings[i], rings[i + 1]));
            GEOSGeom_destroy_r(h, rings[i]);
            GEOSGeom_destroy_r(h, rings[i + 1]);
        }
        if (rings.size() % 2)
            next.push_back(rings.back());
        rings = next;
    }
    return rings[0];
}

/* Straight parts of our result against two references.  Sample points at
 * a quarter, half and three quarters of every segment edge, and its start
 * when the edge before it is a segment too (a corner between straight
 * parts); arcs are left out.  *worst is the greatest distance of a sample
 * from the boundary of GEOS's mitre buffer (want), *over and *far count
 * samples beyond 2 and 100 units from it.  Independently of GEOS, *short_by
 * is the most by which a sample lies closer than |d| to the boundary of the
 * input region (in): an offset boundary never comes closer. */
struct straight_check {
    double worst = 0, short_by = 0;
    int over = 0, far = 0;
};

straight_check check_straight(const mat_cont_struc *c, const GEOSGeometry *want, const GEOSGeometry *in, double d)
{
    GEOSContextHandle_t h = bench::geos();
    GEOSGeometry *bound = GEOSBoundary_r(h, want), *in_bound = GEOSBoundary_r(h, in);
    const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, bound), *in_prep = GEOSPrepare_r(h, in_bound);
    straight_check r;
    auto sample = [&](double x, double y) {
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, 1, 2);
        GEOSCoordSeq_setXY_r(h, seq, 0, x, y);
        GEOSGeometry *pt = GEOSGeom_createPoint_r(h, seq);
        double dist = 0;
        if (GEOSPreparedDistance_r(h, prep, pt, &dist) == 1) {
            r.worst = std::max(r.worst, dist);
            r.over += dist > 2.0;
            r.far += dist > 100.0;
        }
        if (GEOSPreparedDistance_r(h, in_prep, pt, &dist) == 1)
            r.short_by = std::max(r.short_by, fabs(d) - dist);
        GEOSGeom_destroy_r(h, pt);
    };
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(c, &idx, &poly) == 0 && poly != nullptr) {
        const int ne = poly->e.poly.nedge;
        for (int k = 0; k < ne; k++) {
            const mat_cont_struc *e = MAT_POLY_EDGE(poly, k), *prev = MAT_POLY_EDGE(poly, (k + ne - 1) % ne);
            if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_SEG)
                continue;
            const double x0 = e->e.seg.ps.x, y0 = e->e.seg.ps.y, x1 = e->e.seg.pe.x, y1 = e->e.seg.pe.y;
            for (double t : {0.25, 0.5, 0.75})
                sample(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
            if (MAT_REC_TYPE(prev) == MAT_CONT_TYPE_SEG)
                sample(x0, y0);
        }
        if (idx < 0)
            break;
    }
    GEOSPreparedGeom_destroy_r(h, prep);
    GEOSPreparedGeom_destroy_r(h, in_prep);
    GEOSGeom_destroy_r(h, bound);
    GEOSGeom_destroy_r(h, in_bound);
    return r;
}

report ours_case(int n, double d)
{
    const board::layer &L = board::cached_layer(n);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(L, &owned);
    mat_cont_struc *u = nullptr;
    report r;
    r.status = mat__cop_do(ops.data(), (int)ops.size(), &u, nullptr);
    if (r.status != 0 || u == nullptr)
        return r;
    /* The enlarge works in place: u stays as the input of the checks. */
    mat_cont_struc *res = nullptr;
    r.status = mat__cont_dup(u, &res);
    if (r.status != 0)
        return r;
    char ok = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    r.status = mat__cont_enlarge(&res, (int)d, &ok);
    r.cpu_seconds = cpu_now() - c0;
    r.seconds = since(t0);
    r.failed = r.status != 0 || !ok;
    if (res == nullptr)
        return r;
    int holes = 0, islands = 0, edges = 0;
    mat__cont_holes_isls(res, &holes, &islands, &edges);
    r.rings = holes + islands;
    r.holes = holes;
    r.vertices = edges;
    /* GEOS's symmetric difference of the result's rings takes many minutes
     * on the holes of a 10^4-feature layer: 10^3 by default. */
    if (n <= (getenv("VEC_BENCH_COMPARE") ? 10000 : 1000)) {
        GEOSContextHandle_t h = bench::geos();
        /* The reference flattened finely (1 unit of sagitta), so that
         * the differences are ours rather than the peer's chords. */
        GEOSGeometry *gu = geos_layer_union(n, 1.0);
        GEOSGeometry *want = geos_buffer(gu, d, true);
        GEOSGeometry *got = region_of(res);
        GEOSGeometry *sym = GEOSSymDifference_r(h, want, got);
        double a = 0, len = 0;
        GEOSArea_r(h, sym, &a);
        GEOSLength_r(h, want, &len);
        r.symdiff_per_perimeter = len > 0 ? a / len : 0;
        report g;
        bench::count_geos(want, &g);
        r.geos_islands = GEOSGetNumGeometries_r(h, want);
        r.geos_holes = g.holes;
        GEOSGeometry *in = region_of(u);
        const straight_check sc = check_straight(res, want, in, d);
        GEOSGeom_destroy_r(h, in);
        r.straight_hausdorff = sc.worst;
        r.straight_over_2 = sc.over;
        r.straight_over_100 = sc.far;
        r.straight_short_by = sc.short_by;
        for (GEOSGeometry *x : {gu, want, got, sym})
            GEOSGeom_destroy_r(h, x);
    }
    return r;
}

void BM_LayerOffset(benchmark::State &state, int peer)
{
    const int n = (int)state.range(0);
    const double d = state.range(1) ? GROW : SHRINK;
    board::cached_layer(n);
    for (auto _ : state)
        in_child(state, [&]() -> report {
            switch (peer) {
            case 0:
                return ours_case(n, d);
            case 1:
                return geos_case(n, d, false);
            case 2:
                return geos_case(n, d, true);
            case 3:
                return clipper_case(n, d, false);
            default:
                return clipper_case(n, d, true);
            }
        });
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"features", "grow"});
    for (int g : {1, 0}) {
        b->Args({1000, g})->Args({10000, g});
        if (getenv("VEC_BENCH_LARGE"))
            b->Args({100000, g});
    }
    b->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

} // namespace

BENCHMARK_CAPTURE(BM_LayerOffset, ours, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerOffset, geos_round, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerOffset, geos_mitre, 2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerOffset, clipper_round, 3)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerOffset, clipper_mitre, 4)->Apply(sizes);

BENCHMARK_MAIN();
