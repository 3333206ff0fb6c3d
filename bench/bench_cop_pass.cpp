/*
 * Whole boolean operations on board layers of the seeded generator
 * (board_layer.h), beside the public polygon libraries in the same run.
 *
 *   BM_Union/<peer>/N   the union of every feature of an N-feature layer:
 *       engine_native     mat__cop_do with native operands (circles, rects,
 *                         round-cap lines, arcs), normal precision
 *       engine_native_uhp the same in ultra-high precision
 *       engine_plain      native, normal precision, a plain host allocator
 *                         installed instead of the tracked one
 *       engine_flat       the flattened rings as CONT operands
 *       geos              GEOSUnaryUnion_r of the flattened rings
 *       geos_grid1        the same with grid size 1 (10^3 and 10^4)
 *       clipper           one Execute(ctUnion) of all rings, pftNonZero
 *       boost             polygon_set_data += every ring, then get
 *   BM_Plane/<peer>/M   a board-sized plane less M clearance holes in one
 *                       call (engine, Clipper's ctDifference, GEOS's union
 *                       of the holes then the difference)
 *
 * Every case runs in a child process (fork), so that its peak RSS is its
 * own; the input is generated once in the parent and converted in the
 * child outside the clock.  Counters: seconds, peak RSS (MB, read when the
 * clock stops, so the result checks after it are not charged to the case),
 * output vertices, rings and holes, the engine's failed tries;
 * outside the clock, for the native engine at 10^3 (and at 10^4 with
 * COP_BENCH_CHECK_LARGE set) and for the plane cases, the symmetric
 * difference against GEOS's result on the flattened input divided by its
 * perimeter, GEOS's island and hole counts, and our hole loops (holes
 * split where a ring passes a vertex twice).
 *
 * Every contestant is timed alike: the headline figure is a cold call (the
 * child has called nothing of the measured library before its clock).  With
 * COP_BENCH_WARM set, every contestant (engine and peers alike) runs its
 * operation once on its own copy of the input before the clock; each child
 * reports whether it warmed up, and a case whose child disagrees with the
 * run's setting is refused rather than reported.
 *
 * Sizes: 10^3 and 10^4 for everyone; 10^5 for the native engine, and for
 * the peers with COP_BENCH_LARGE set (they take minutes there); 10^6 for
 * the native engine with COP_BENCH_HUGE set.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include <boost/polygon/polygon.hpp>
#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include "bench_child.h"
#include "bench_geos.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/contour/mat_cont.h"
#include "peak_manager.h"

namespace {

/* What a child reports. */
struct report {
    double seconds = 0;
    double cpu_seconds = 0; /* of the clocked part: the machine may be shared */
    double vertices = 0, rings = 0, holes = 0;
    double tries = 0, status = 0;
    double symdiff_per_perimeter = -1, geos_islands = -1, geos_holes = -1;
    double hole_loops = -1; /* our holes split where a ring passes a vertex twice */
    double last_pass_cpu = -1; /* CPU seconds of the engine's last (successful) pass */
    double warmed = 0;         /* 1 when the operation ran once before the clock */
    double clock_rss_mb = -1;  /* peak RSS when the clock stopped (before any check) */
};

/* COP_BENCH_WARM: every contestant runs its operation once before the clock. */
bool warm_run()
{
    return getenv("COP_BENCH_WARM") != nullptr;
}


/* Runs fn in a child; fills the state's counters from its report and its
 * peak RSS. */
void in_child(benchmark::State &state, const std::function<report()> &fn)
{
    report r;
    if (!bench::run_in_child(state, fn, &r))
        return;
    /* a case timed differently from its peers is no comparison */
    if ((r.warmed != 0) != warm_run()) {
        state.SkipWithError("warm-up differs from the other contestants");
        return;
    }
    state.counters["warm"] = r.warmed;
    if (r.clock_rss_mb >= 0)
        state.counters["peak_rss_mb"] = r.clock_rss_mb;
    state.counters["cpu_seconds"] = r.cpu_seconds;
    state.counters["vertices"] = r.vertices;
    state.counters["rings"] = r.rings;
    state.counters["holes"] = r.holes;
    if (r.tries >= 0)
        state.counters["failed_tries"] = r.tries;
    if (r.last_pass_cpu >= 0)
        state.counters["last_pass_cpu"] = r.last_pass_cpu;
    if (r.status != 0)
        state.counters["status"] = r.status;
    if (r.hole_loops >= 0)
        state.counters["hole_loops"] = r.hole_loops;
    if (r.symdiff_per_perimeter >= 0) {
        state.counters["symdiff_per_perimeter"] = r.symdiff_per_perimeter;
        state.counters["geos_islands"] = r.geos_islands;
        state.counters["geos_holes"] = r.geos_holes;
    }
}

using bench::cpu_now;
using bench::since;

/* ---- conversions ---- */

std::vector<cont_op> flat_operands(const std::vector<board::ring> &rings, int op_first, int op_rest)
{
    std::vector<cont_op> out;
    for (size_t k = 0; k < rings.size(); k++) {
        const board::ring &r = rings[k];
        mat_cont_struc *poly = nullptr;
        mat__poly_create((int)r.size() + 4, &poly);
        /* clockwise: the rings run counter-clockwise */
        for (size_t i = r.size(); i-- > 0;) {
            mat_cont_struc e;
            memset(&e, 0, sizeof e);
            MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
            e.e.seg.ps = {(int)llround(r[i].x), (int)llround(r[i].y)};
            e.e.seg.pe = e.e.seg.ps;
            mat__poly_add_edges(&poly, &e, 1);
        }
        mat__poly_close(poly);
        cont_op c;
        memset(&c, 0, sizeof c);
        c.shape.type = MAT_SHAPE_CONT;
        c.shape.s.cont = poly;
        c.op = (int16_t)(k == 0 ? op_first : op_rest);
        out.push_back(c);
    }
    return out;
}

GEOSGeometry *geos_collection(const std::vector<board::ring> &rings, size_t from = 0)
{
    std::vector<GEOSGeometry *> polys;
    for (size_t i = from; i < rings.size(); i++)
        polys.push_back(bench::geos_polygon(rings[i]));
    return GEOSGeom_createCollection_r(bench::geos(), GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
}

GEOSGeometry *linear_ring(const board::ring &r)
{
    GEOSContextHandle_t h = bench::geos();
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, (unsigned)r.size() + 1, 2);
    for (unsigned i = 0; i <= r.size(); i++)
        GEOSCoordSeq_setXY_r(h, seq, i, r[i % r.size()].x, r[i % r.size()].y);
    return GEOSGeom_createLinearRing_r(h, seq);
}

void collect_index(void *item, void *userdata)
{
    static_cast<std::vector<size_t> *>(userdata)->push_back((size_t)(uintptr_t)item);
}

/* The result contour as a GEOS multipolygon: every hole goes to the
 * smallest island that covers it (islands inside holes stay polygons of
 * their own).  Building the region by overlays of single rings instead is
 * quadratic in GEOS's hole assignment and takes many minutes at 10^4
 * features. */
GEOSGeometry *region_of(const mat_cont_struc *c)
{
    GEOSContextHandle_t h = bench::geos();
    std::vector<board::ring> isl, hol;
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(c, &idx, &poly) == 0 && poly != nullptr) {
        board::ring r = board::ring_of(poly);
        if (r.size() >= 3)
            (MAT_POLY_GET_ISLAND(&poly[0]) ? isl : hol).push_back(r);
        if (idx < 0)
            break;
    }
    if (isl.empty())
        return GEOSGeom_createEmptyPolygon_r(h);
    std::vector<GEOSGeometry *> shells;
    std::vector<const GEOSPreparedGeometry *> prepared;
    std::vector<double> areas;
    GEOSSTRtree *tree = GEOSSTRtree_create_r(h, 10);
    for (size_t i = 0; i < isl.size(); i++) {
        shells.push_back(GEOSGeom_createPolygon_r(h, linear_ring(isl[i]), nullptr, 0));
        prepared.push_back(GEOSPrepare_r(h, shells[i]));
        double a = 0;
        GEOSArea_r(h, shells[i], &a);
        areas.push_back(a);
        GEOSSTRtree_insert_r(h, tree, shells[i], (void *)(uintptr_t)i);
    }
    std::vector<std::vector<size_t>> holes_of(isl.size());
    for (size_t k = 0; k < hol.size(); k++) {
        GEOSGeometry *hp = GEOSGeom_createPolygon_r(h, linear_ring(hol[k]), nullptr, 0);
        std::vector<size_t> cand;
        GEOSSTRtree_query_r(h, tree, hp, collect_index, &cand);
        size_t best = isl.size();
        for (size_t i : cand)
            if ((best == isl.size() || areas[i] < areas[best]) && GEOSPreparedCovers_r(h, prepared[i], hp))
                best = i;
        if (best < isl.size())
            holes_of[best].push_back(k);
        GEOSGeom_destroy_r(h, hp);
    }
    GEOSSTRtree_destroy_r(h, tree);
    std::vector<GEOSGeometry *> polys;
    for (size_t i = 0; i < isl.size(); i++) {
        GEOSPreparedGeom_destroy_r(h, prepared[i]);
        GEOSGeom_destroy_r(h, shells[i]);
        std::vector<GEOSGeometry *> inner;
        for (size_t k : holes_of[i])
            inner.push_back(linear_ring(hol[k]));
        polys.push_back(GEOSGeom_createPolygon_r(h, linear_ring(isl[i]), inner.data(), (unsigned)inner.size()));
    }
    return GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
}

/* The symmetric difference of our result against GEOS's region `want`,
 * divided by want's perimeter, and want's island and hole counts. */
void compare_region(const mat_cont_struc *res, const GEOSGeometry *want, report *r)
{
    GEOSContextHandle_t h = bench::geos();
    GEOSGeometry *ours = region_of(res);
    GEOSGeometry *sym = GEOSSymDifference_r(h, want, ours);
    double a = 0, len = 0;
    if (sym != nullptr)
        GEOSArea_r(h, sym, &a);
    GEOSLength_r(h, want, &len);
    r->symdiff_per_perimeter = sym == nullptr ? -2 : (len > 0 ? a / len : 0);
    report g;
    bench::count_geos(want, &g);
    r->geos_islands = GEOSGetNumGeometries_r(h, want);
    r->geos_holes = g.holes;
    GEOSGeom_destroy_r(h, ours);
    if (sym != nullptr)
        GEOSGeom_destroy_r(h, sym);
}

void compare_with_geos(const mat_cont_struc *res, const board::layer &L, report *r)
{
    GEOSContextHandle_t h = bench::geos();
    GEOSGeometry *coll = geos_collection(board::flattened(L));
    GEOSGeometry *want = GEOSUnaryUnion_r(h, coll);
    compare_region(res, want, r);
    GEOSGeom_destroy_r(h, coll);
    GEOSGeom_destroy_r(h, want);
}

void count_ours(const mat_cont_struc *res, report *r)
{
    int holes = 0, islands = 0, edges = 0;
    mat__cont_holes_isls(res, &holes, &islands, &edges);
    r->rings = holes + islands;
    r->holes = holes;
    r->vertices = edges;
    /* GEOS keeps holes that touch at a point apart; ours may be one ring
     * through the point twice: count its loops for the comparison */
    r->hole_loops = 0;
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(res, &idx, &poly) == 0 && poly != nullptr) {
        if (!MAT_POLY_GET_ISLAND(&poly[0])) {
            std::vector<std::pair<int, int>> pts;
            for (int k = 0; k < poly[0].e.poly.nedge; k++)
                pts.push_back({poly[k + 2].e.seg.ps.x, poly[k + 2].e.seg.ps.y});
            std::sort(pts.begin(), pts.end());
            r->hole_loops += 1 + (double)(pts.size() - (size_t)(std::unique(pts.begin(), pts.end()) - pts.begin()));
        }
        if (idx < 0)
            break;
    }
}

/* FNV-1a of the result's polygons (island flags and edge records), printed
 * to stderr when COP_BENCH_HASH is set: runs of two builds give equal
 * hashes exactly when their contours are byte-identical. */
void print_hash(const char *what, int n, const mat_cont_struc *res)
{
    if (getenv("COP_BENCH_HASH") == nullptr)
        return;
    unsigned long long h = 1469598103934665603ULL;
    auto mix = [&h](const void *p, size_t len) {
        for (size_t k = 0; k < len; k++) {
            h ^= ((const unsigned char *)p)[k];
            h *= 1099511628211ULL;
        }
    };
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(res, &idx, &poly) == 0 && poly != nullptr) {
        const int island = MAT_POLY_GET_ISLAND(&poly[0]) ? 1 : 0;
        mix(&island, sizeof island);
        mix(&poly[2], (size_t)poly[0].e.poly.nedge * sizeof(mat_cont_struc));
        if (idx < 0)
            break;
    }
    const mat_cop_stats &st = mat_cop_eng()->stats;
    fprintf(stderr,
            "hash %s/%d %016llx rays %lld located %lld %lld splits %lld far parts cached %lld clean %lld wrong %lld repaired %lld\n",
            what, n, h, st.rays, st.located[1], st.located[2], st.splits, mat_cop_rays_served(), mat_cop_clean_skips(),
            mat_cop_clean_mismatches(), st.conflicts);
}

/* ---- engine ---- */

enum engine_kind { NATIVE, NATIVE_UHP, PLAIN, FLAT };

report engine_union(int n, engine_kind kind)
{
    if (kind == PLAIN)
        peak_manager::install();
    const board::layer &L = board::cached_layer(n);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops =
        kind == FLAT ? flat_operands(board::flattened(L), 1, 1) : board::native_operands(L, &owned);
    if (kind == NATIVE_UHP)
        mat__cop_set_ultra_hi_prec();
    /* warm: the same union once before the clock, so that the clocked one
     * runs on the work arrays the thread kept */
    const bool warm = warm_run();
    if (warm) {
        std::vector<cont_op> warm =
            kind == FLAT ? flat_operands(board::flattened(L), 1, 1) : board::native_operands(L, &owned);
        mat_cont_struc *warm_res = nullptr;
        if (mat__cop_do(warm.data(), (int)warm.size(), &warm_res, nullptr) == 0)
            mat__cont_free(warm_res);
    }
    const long long tries0 = mat_cop_tries()->tries;
    report r;
    r.warmed = warm;
    mat_cont_struc *res = nullptr;
    /* the CPU time at the start of every pass: the share of the last one */
    static std::vector<double> pass_starts;
    pass_starts.clear();
    mat_cop_set_pass_hook(
        [](int, void *) -> int {
            pass_starts.push_back(cpu_now());
            return 0;
        },
        nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    r.status = mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
    r.seconds = since(t0);
    const double c1 = cpu_now();
    r.cpu_seconds = c1 - c0;
    r.clock_rss_mb = bench::peak_rss_mb_now();
    mat_cop_set_pass_hook(nullptr, nullptr);
    r.last_pass_cpu = pass_starts.empty() ? -1 : c1 - pass_starts.back();
    r.tries = (double)(mat_cop_tries()->tries - tries0);
    if (res != nullptr) {
        count_ours(res, &r);
        print_hash(kind == FLAT ? "union_flat" : (kind == NATIVE_UHP ? "union_uhp" : "union"), n, res);
        /* GEOS's overlays of the check take tens of minutes at 10^4 (about
         * 40k holes on each side): asked for by COP_BENCH_CHECK_LARGE */
        if (kind == NATIVE && (n <= 1000 || (n <= 10000 && getenv("COP_BENCH_CHECK_LARGE") != nullptr)))
            compare_with_geos(res, L, &r);
    }
    return r;
}

/* ---- peers ---- */

report geos_union(int n, bool grid1)
{
    GEOSContextHandle_t h = bench::geos();
    GEOSGeometry *coll = geos_collection(board::flattened(board::cached_layer(n)));
    report r;
    r.tries = -1;
    if (warm_run()) {
        GEOSGeometry *w = grid1 ? GEOSUnaryUnionPrec_r(h, coll, 1.0) : GEOSUnaryUnion_r(h, coll);
        GEOSGeom_destroy_r(h, w);
        r.warmed = 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    GEOSGeometry *u = grid1 ? GEOSUnaryUnionPrec_r(h, coll, 1.0) : GEOSUnaryUnion_r(h, coll);
    r.seconds = since(t0);
    r.cpu_seconds = cpu_now() - c0;
    r.clock_rss_mb = bench::peak_rss_mb_now();
    bench::count_geos(u, &r);
    return r;
}

ClipperLib::Paths clipper_paths(const std::vector<board::ring> &rings, size_t from, size_t to)
{
    ClipperLib::Paths out;
    for (size_t k = from; k < to; k++) {
        ClipperLib::Path p;
        for (const board::xy &q : rings[k])
            p.push_back(ClipperLib::IntPoint((ClipperLib::cInt)llround(q.x), (ClipperLib::cInt)llround(q.y)));
        out.push_back(p);
    }
    return out;
}

void count_clipper(const ClipperLib::PolyTree &tree, report *r)
{
    r->rings = r->holes = r->vertices = 0;
    for (ClipperLib::PolyNode *node = tree.GetFirst(); node != nullptr; node = node->GetNext()) {
        r->rings++;
        r->holes += node->IsHole();
        r->vertices += (double)node->Contour.size();
    }
}

report clipper_union(int n)
{
    const std::vector<board::ring> rings = board::flattened(board::cached_layer(n));
    const ClipperLib::Paths paths = clipper_paths(rings, 0, rings.size());
    report r;
    r.tries = -1;
    if (warm_run()) {
        ClipperLib::Clipper c;
        c.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::PolyTree tree;
        c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        r.warmed = 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    ClipperLib::Clipper c;
    c.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    r.seconds = since(t0);
    r.cpu_seconds = cpu_now() - c0;
    r.clock_rss_mb = bench::peak_rss_mb_now();
    count_clipper(tree, &r);
    return r;
}

report boost_union(int n)
{
    namespace bp = boost::polygon;
    using namespace boost::polygon::operators;
    typedef bp::polygon_data<long long> poly;
    typedef bp::polygon_with_holes_data<long long> poly_h;
    std::vector<poly> in;
    for (const board::ring &rg : board::flattened(board::cached_layer(n))) {
        std::vector<bp::point_data<long long>> pts;
        for (const board::xy &q : rg)
            pts.push_back(bp::point_data<long long>(llround(q.x), llround(q.y)));
        poly p;
        p.set(pts.begin(), pts.end());
        in.push_back(p);
    }
    report r;
    r.tries = -1;
    if (warm_run()) {
        bp::polygon_set_data<long long> set;
        for (const poly &p : in)
            set += p;
        std::vector<poly_h> out;
        set.get(out);
        r.warmed = 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    bp::polygon_set_data<long long> set;
    for (const poly &p : in)
        set += p;
    std::vector<poly_h> out;
    set.get(out);
    r.seconds = since(t0);
    r.cpu_seconds = cpu_now() - c0;
    r.clock_rss_mb = bench::peak_rss_mb_now();
    for (const poly_h &p : out) {
        r.rings += 1 + (double)p.size_holes();
        r.holes += (double)p.size_holes();
        r.vertices += (double)p.size();
    }
    return r;
}

/* ---- plane less holes ---- */

report engine_plane(int m)
{
    const board::layer &P = board::plane_with_holes(m);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(P, &owned);
    for (size_t i = 1; i < ops.size(); i++)
        ops[i].op = MAT_COP_OP_DIFF;
    report r;
    if (warm_run()) {
        std::vector<cont_op> warm = board::native_operands(P, &owned);
        for (size_t i = 1; i < warm.size(); i++)
            warm[i].op = MAT_COP_OP_DIFF;
        mat_cont_struc *warm_res = nullptr;
        if (mat__cop_do(warm.data(), (int)warm.size(), &warm_res, nullptr) == 0)
            mat__cont_free(warm_res);
        r.warmed = 1;
    }
    const long long tries0 = mat_cop_tries()->tries;
    mat_cont_struc *res = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    r.status = mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
    r.seconds = since(t0);
    r.cpu_seconds = cpu_now() - c0;
    r.clock_rss_mb = bench::peak_rss_mb_now();
    r.tries = (double)(mat_cop_tries()->tries - tries0);
    if (res != nullptr) {
        count_ours(res, &r);
        print_hash("plane", m, res);
        /* outside the clock: GEOS's plane less the union of its holes */
        GEOSContextHandle_t h = bench::geos();
        const std::vector<board::ring> rings = board::flattened(P);
        GEOSGeometry *board_poly = bench::geos_polygon(rings[0]);
        GEOSGeometry *holes = geos_collection(rings, 1);
        GEOSGeometry *u = GEOSUnaryUnion_r(h, holes);
        GEOSGeometry *want = GEOSDifference_r(h, board_poly, u);
        compare_region(res, want, &r);
        for (GEOSGeometry *x : {board_poly, holes, u, want})
            GEOSGeom_destroy_r(h, x);
    }
    return r;
}

report clipper_plane(int m)
{
    const std::vector<board::ring> rings = board::flattened(board::plane_with_holes(m));
    const ClipperLib::Paths subj = clipper_paths(rings, 0, 1), clip = clipper_paths(rings, 1, rings.size());
    report r;
    r.tries = -1;
    if (warm_run()) {
        ClipperLib::Clipper c;
        c.AddPaths(subj, ClipperLib::ptSubject, true);
        c.AddPaths(clip, ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        c.Execute(ClipperLib::ctDifference, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        r.warmed = 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    ClipperLib::Clipper c;
    c.AddPaths(subj, ClipperLib::ptSubject, true);
    c.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    c.Execute(ClipperLib::ctDifference, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    r.seconds = since(t0);
    r.cpu_seconds = cpu_now() - c0;
    r.clock_rss_mb = bench::peak_rss_mb_now();
    count_clipper(tree, &r);
    return r;
}

report geos_plane(int m)
{
    GEOSContextHandle_t h = bench::geos();
    const std::vector<board::ring> rings = board::flattened(board::plane_with_holes(m));
    GEOSGeometry *board_poly = bench::geos_polygon(rings[0]);
    GEOSGeometry *holes = geos_collection(rings, 1);
    report r;
    r.tries = -1;
    if (warm_run()) {
        GEOSGeometry *wu = GEOSUnaryUnion_r(h, holes);
        GEOSGeometry *wd = GEOSDifference_r(h, board_poly, wu);
        GEOSGeom_destroy_r(h, wu);
        GEOSGeom_destroy_r(h, wd);
        r.warmed = 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    GEOSGeometry *u = GEOSUnaryUnion_r(h, holes);
    GEOSGeometry *d = GEOSDifference_r(h, board_poly, u);
    r.seconds = since(t0);
    r.cpu_seconds = cpu_now() - c0;
    r.clock_rss_mb = bench::peak_rss_mb_now();
    bench::count_geos(d, &r);
    return r;
}

/* ---- registration ---- */

void BM_Union(benchmark::State &state, int peer)
{
    /* COP_RAY_MODE=1: the engine's location rays through the whole box
     * index (the cache of far crossings off) */
    if (const char *m = getenv("COP_RAY_MODE"))
        mat_cop_set_ray_mode(atoi(m));
    /* COP_CLEAN_MODE=1: the conflict repair asks the box index at every
     * step; 2: it does and counts claims of no conflict found wrong */
    if (const char *m = getenv("COP_CLEAN_MODE"))
        mat_cop_set_clean_mode(atoi(m));
    const int n = (int)state.range(0);
    board::cached_layer(n); /* generated in the parent, outside every child's clock */
    for (auto _ : state) {
        in_child(state, [&]() -> report {
            switch (peer) {
            case 0:
                return engine_union(n, NATIVE);
            case 1:
                return engine_union(n, NATIVE_UHP);
            case 2:
                return engine_union(n, PLAIN);
            case 3:
                return engine_union(n, FLAT);
            case 4:
                return geos_union(n, false);
            case 5:
                return geos_union(n, true);
            case 6:
                return clipper_union(n);
            default:
                return boost_union(n);
            }
        });
    }
}

void BM_Plane(benchmark::State &state, int peer)
{
    const int m = (int)state.range(0);
    if (const char *mode = getenv("COP_RAY_MODE"))
        mat_cop_set_ray_mode(atoi(mode));
    board::plane_with_holes(m);
    for (auto _ : state)
        in_child(state, [&]() -> report {
            return peer == 0 ? engine_plane(m) : (peer == 1 ? clipper_plane(m) : geos_plane(m));
        });
}

void sizes(benchmark::internal::Benchmark *b, bool large, bool huge = false)
{
    b->Arg(1000)->Arg(10000);
    if (large)
        b->Arg(100000);
    if (huge)
        b->Arg(1000000);
    b->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

/* 10^5 features run once and only for the engine unless COP_BENCH_LARGE is
 * set: the peers take minutes there. */
const bool large_peers = getenv("COP_BENCH_LARGE") != nullptr;
/* 10^6 features: the native engine only, and only with COP_BENCH_HUGE set
 * (one run takes hours while the union grows faster than linearly). */
const bool huge_engine = getenv("COP_BENCH_HUGE") != nullptr;

BENCHMARK_CAPTURE(BM_Union, engine_native, 0)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, true, huge_engine); });
BENCHMARK_CAPTURE(BM_Union, engine_native_uhp, 1)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, false); });
BENCHMARK_CAPTURE(BM_Union, engine_plain, 2)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, false); });
BENCHMARK_CAPTURE(BM_Union, engine_flat, 3)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, false); });
BENCHMARK_CAPTURE(BM_Union, geos, 4)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, large_peers); });
BENCHMARK_CAPTURE(BM_Union, geos_grid1, 5)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, false); });
BENCHMARK_CAPTURE(BM_Union, clipper, 6)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, large_peers); });
BENCHMARK_CAPTURE(BM_Union, boost, 7)->Apply([](benchmark::internal::Benchmark *b) { sizes(b, large_peers); });
BENCHMARK_CAPTURE(BM_Plane, engine, 0)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Plane, clipper, 1)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Plane, geos, 2)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
