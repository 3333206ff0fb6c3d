/*
 * The planar contour's decomposition steps on board planes, beside the
 * horizontal trapezoids of Boost.Polygon on the same (flattened) region.
 *
 *   BM_Dcont/<input>/<m>
 *     decompose   load, arc split, cuts from vertices (flag 1),
 *                 subdivision (8 edges) and the pieces
 *     normalize   load and write straight back
 *     convex      mat__decompose_convex type 3, 8 edges: the driver (copy,
 *                 island/hole order, islands of 5000 records or more cut
 *                 into overlapping strips, each strip through the same
 *                 steps)
 *     boost       polygon_set_data::get_trapezoids(out, HORIZONTAL) on the
 *                 flattened region (the same horizontal slicing)
 *     plain       mat__decompose_controlled without the flag: the fill-line
 *                 engine's cuts from every vertex (type 2)
 *     flag        mat__decompose_controlled with the flag and a = 0: cuts
 *                 from the x-extreme vertices of the holes, cleaned (type 1)
 *     grown       the same with a = 5080: every piece grown by a / 2 into
 *                 its neighbours; counter growth_share: the share of the
 *                 growth pass (its own time, taken on the pieces of "flag"
 *                 in the same child after the timed call)
 *     growth      the growth pass alone on the pieces of "flag" (cold)
 *     geos_grow   its peer: per piece of "flag", GEOS buffer by a / 2 and
 *                 intersection with the region
 *   inputs: plane   the plane of board_layer.h with m holes, native (round
 *                   holes as arcs) and flat (its result flattened at 20
 *                   units of sagitta, segments only);
 *           gear    one gear outline of about 10^5 edges, segments and
 *                   arcs (gear_flat: flattened), m its edge count
 *           comb    one island of m records (a comb, segments only)
 *
 * Times are CPU seconds of a cold call in a fresh child (fork), which also
 * gives the peak RSS.  Counters: seconds, pieces, edges of the input,
 * peak_rss_mb, and for the larger plane the exponent of the time over the
 * 10x smaller one (log10 of the ratio).
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <time.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/polygon/polygon.hpp>

#include "bench_child.h"
#include "bench_geos.h"
#include "bench_poly.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_dcont.h"
#include "mat/fill/mat_decompose.h"
#include "mat/fill/mat_decompose_int.h"
#include "mat/shape/mat_poly.h"

namespace {

namespace bp = boost::polygon;

struct report {
    double seconds = 0;
    double pieces = 0;
    double edges = 0;
    double status = 0;
    double share = -1;
};

double cpu_now()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

/* The plane less its holes, through the boolean engine (arcs kept). */
mat_cont_struc *plane_native(int m)
{
    const board::layer &L = board::plane_with_holes(m);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(L, &owned);
    for (size_t i = 1; i < ops.size(); i++)
        ops[i].op = MAT_COP_OP_DIFF;
    mat_cont_struc *res = nullptr;
    if (mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr) != 0)
        res = nullptr;
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    return res;
}

/* One polygon as points, arcs as chords of at most 20 units of sagitta
 * (the flattening of the peers in board_layer.h). */
board::ring ring_of(const mat_cont_struc *poly)
{
    return board::ring_of(poly, 20.0, 1);
}

/* A contour of segments only: every polygon flattened at 20 units. */
mat_cont_struc *flatten(const mat_cont_struc *c)
{
    mat_cont_struc *out = nullptr;
    if (c == nullptr || mat__cont_create(2, &out) != 0)
        return nullptr;
    for (const mat_cont_struc *p : bench::polys_of(c)) {
        board::ring r = ring_of(p);
        std::vector<point> pts;
        for (const board::xy &q : r) {
            point pt = {(int)lround(q.x), (int)lround(q.y)};
            if (pts.empty() || pts.back().x != pt.x || pts.back().y != pt.y)
                pts.push_back(pt);
        }
        mat_cont_struc *poly = bench::poly_by_edges(bench::seg_ring(pts), (int)r.size() + 2);
        mat__cont_add_phys_poly(poly, &out);
        mat__poly_free(poly);
    }
    return out;
}

/* A gear of `teeth` teeth: a flank segment out, an arc over the tip, a
 * flank in and an arc along the root, four edges a tooth, clockwise. */
mat_cont_struc *gear(int teeth)
{
    const double pitch = 4000.0, R = teeth * pitch / (2 * M_PI), h = 1500.0;
    auto at = [&](double r, double a) { return point{(int)lround(r * cos(a)), (int)lround(r * sin(a))}; };
    std::vector<point> v;
    std::vector<bool> arc;
    for (int t = 0; t < teeth; t++) {
        const double a0 = -2 * M_PI * t / teeth, da = -2 * M_PI / teeth;
        v.push_back(at(R, a0));
        arc.push_back(false);
        v.push_back(at(R + h, a0 + 0.1 * da));
        arc.push_back(true);
        v.push_back(at(R + h, a0 + 0.45 * da));
        arc.push_back(false);
        v.push_back(at(R, a0 + 0.55 * da));
        arc.push_back(true);
    }
    std::vector<mat_cont_struc> edges = bench::seg_ring(v);
    for (size_t k = 0; k < v.size(); k++) {
        if (!arc[k])
            continue;
        mat_cont_struc &e = edges[k];
        MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_CURVE);
        e.e.curve.pc = {0, 0};
        MAT_CURVE_SET_CW(e.e.curve.flags, 1);
    }
    return bench::cont_of(bench::poly_by_edges(edges, (int)v.size() + 2));
}

int edges_of(const mat_cont_struc *c)
{
    int holes = 0, isls = 0, edges = 0;
    mat__cont_holes_isls(c, &holes, &isls, &edges);
    return edges;
}

report decompose(const mat_cont_struc *c)
{
    report r;
    r.edges = edges_of(c);
    const double t0 = cpu_now();
    int dcd = 0;
    int st = mat__dcont_create(&dcd);
    if (st == 0)
        st = mat__dcont_load_cont(c, dcd);
    if (st == 0)
        st = mat__dcont_split_arcs(dcd);
    if (st == 0)
        st = mat__dcont_cut_from_vertices(dcd, 1);
    if (st == 0)
        st = mat__dcont_subdivide(dcd, 8);
    mat_cont_struc **polys = nullptr;
    int num = 0;
    if (st == 0)
        st = mat__dcont_to_poly_list(dcd, &polys, &num);
    mat__dcont_free(dcd);
    r.seconds = cpu_now() - t0;
    r.pieces = num;
    r.status = st;
    return r;
}

report convex(const mat_cont_struc *c)
{
    report r;
    r.edges = edges_of(c);
    const double t0 = cpu_now();
    poly_list list = {};
    r.status = mat__decompose_convex(c, 8, 3, &list);
    r.seconds = cpu_now() - t0;
    r.pieces = list.num;
    mat__poly_list_free(&list, 1);
    return r;
}

report normalize(const mat_cont_struc *c)
{
    report r;
    r.edges = edges_of(c);
    const double t0 = cpu_now();
    mat_cont_struc *n = nullptr;
    r.status = mat__dcont_normalize_cont(c, &n);
    r.seconds = cpu_now() - t0;
    int holes = 0, isls = 0, edges = 0;
    if (n)
        mat__cont_holes_isls(n, &holes, &isls, &edges);
    r.pieces = holes + isls;
    return r;
}

report controlled(const mat_cont_struc *c, char flag, int a)
{
    report r;
    r.edges = edges_of(c);
    const double t0 = cpu_now();
    poly_list list = {};
    r.status = mat__decompose_controlled(c, a, 0, flag, 800, &list);
    r.seconds = cpu_now() - t0;
    r.pieces = list.num;
    mat__poly_list_free(&list, 1);
    if (a > 0 && r.status == 0 && r.seconds > 0) {
        /* The growth pass on its own, on the pieces before growth. */
        list = {};
        if (mat__decompose_controlled(c, 0, 0, 1, 800, &list) == 0) {
            dec_setup setup;
            mat_decompose_default_setup(&setup);
            setup.simplify_tol = 800;
            const double t1 = cpu_now();
            if (mat_decompose_overlap_pass(c, a, &setup, &list) == 0)
                r.share = (cpu_now() - t1) / r.seconds;
        }
        mat__poly_list_free(&list, 1);
    }
    return r;
}

/* The growth pass alone, or its GEOS peer, on the pieces of type 1. */
report growth(const mat_cont_struc *c, bool geos_peer)
{
    const int a = 5080;
    report r;
    r.edges = edges_of(c);
    poly_list list = {};
    r.status = mat__decompose_controlled(c, 0, 0, 1, 800, &list);
    if (r.status != 0)
        return r;
    if (!geos_peer) {
        dec_setup setup;
        mat_decompose_default_setup(&setup);
        setup.simplify_tol = 800;
        const double t0 = cpu_now();
        r.status = mat_decompose_overlap_pass(c, a, &setup, &list);
        r.seconds = cpu_now() - t0;
        r.pieces = list.num;
        mat__poly_list_free(&list, 1);
        return r;
    }
    GEOSContextHandle_t h = bench::geos();
    /* The region and the pieces as GEOS polygons, arcs flattened alike. */
    std::vector<GEOSGeometry *> rings;
    for (const mat_cont_struc *p : bench::polys_of(c))
        rings.push_back(bench::geos_polygon(ring_of(p)));
    std::vector<GEOSGeometry *> pieces;
    for (int i = 0; i < list.num; i++)
        pieces.push_back(bench::geos_polygon(ring_of(list.polys[i])));
    mat__poly_list_free(&list, 1);
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, rings.data(), (unsigned)rings.size());
    GEOSGeometry *region = GEOSGeom_createEmptyPolygon_r(h);
    for (unsigned k = 0; k < rings.size(); k++) {
        GEOSGeometry *x = GEOSSymDifference_r(h, region, GEOSGetGeometryN_r(h, coll, (int)k));
        GEOSGeom_destroy_r(h, region);
        region = x;
    }
    const double t0 = cpu_now();
    int kept = 0;
    for (GEOSGeometry *gp : pieces) {
        GEOSGeometry *b = GEOSBuffer_r(h, gp, a / 2.0, 8);
        GEOSGeometry *x = b ? GEOSIntersection_r(h, b, region) : nullptr;
        if (x != nullptr && !GEOSisEmpty_r(h, x))
            kept++;
        if (x)
            GEOSGeom_destroy_r(h, x);
        if (b)
            GEOSGeom_destroy_r(h, b);
    }
    r.seconds = cpu_now() - t0;
    r.pieces = kept;
    for (GEOSGeometry *gp : pieces)
        GEOSGeom_destroy_r(h, gp);
    GEOSGeom_destroy_r(h, region);
    GEOSGeom_destroy_r(h, coll);
    return r;
}

/* One island of about m records: a comb of m / 4 teeth. */
mat_cont_struc *comb(int m)
{
    const int teeth = m / 4, pitch = 2000, height = 40000;
    std::vector<point> pts = {{0, 0}};
    for (int k = 0; k < teeth; k++) {
        pts.push_back({k * pitch, height});
        pts.push_back({k * pitch + pitch / 2, height});
        pts.push_back({k * pitch + pitch / 2, height / 4});
        pts.push_back({(k + 1) * pitch, height / 4});
    }
    pts.push_back({teeth * pitch, 0});
    return bench::cont_of(bench::poly_by_edges(bench::seg_ring(pts), m + 8));
}

report trapezoids(const mat_cont_struc *c)
{
    report r;
    r.edges = edges_of(c);
    std::vector<std::pair<bp::polygon_data<int>, bool>> rings;
    for (const mat_cont_struc *p : bench::polys_of(c)) {
        std::vector<bp::point_data<int>> pts;
        for (int k = 0; k < p[0].e.poly.nedge; k++)
            pts.push_back(bp::point_data<int>(p[k + 2].e.seg.ps.x, p[k + 2].e.seg.ps.y));
        bp::polygon_data<int> poly;
        poly.set(pts.begin(), pts.end());
        rings.push_back({poly, !MAT_POLY_GET_ISLAND(p)});
    }
    const double t0 = cpu_now();
    bp::polygon_set_data<int> ps;
    for (const auto &rg : rings)
        ps.insert(rg.first, rg.second);
    std::vector<bp::polygon_data<int>> out;
    ps.get_trapezoids(out, bp::HORIZONTAL);
    r.seconds = cpu_now() - t0;
    r.pieces = (double)out.size();
    return r;
}

/* The inputs, made in the child that times them. */
mat_cont_struc *input(const std::string &kind, int m)
{
    if (kind == "plane")
        return plane_native(m);
    if (kind == "comb")
        return comb(m);
    if (kind == "plane_flat") {
        mat_cont_struc *n = plane_native(m);
        mat_cont_struc *f = flatten(n);
        mat__cont_free(n);
        return f;
    }
    mat_cont_struc *g = gear(m / 4);
    if (kind == "gear")
        return g;
    mat_cont_struc *f = flatten(g);
    mat__cont_free(g);
    return f;
}

std::map<std::string, double> &seconds_seen()
{
    static std::map<std::string, double> seen;
    return seen;
}

void BM_Dcont(benchmark::State &state, std::string what, std::string kind)
{
    const int m = (int)state.range(0);
    for (auto _ : state) {
        report r;
        const std::function<report()> fn = [&]() {
            mat_cont_struc *c = input(kind, m);
            report rr;
            if (c == nullptr) {
                rr.status = -1;
                return rr;
            }
            rr = what == "decompose"   ? decompose(c)
                 : what == "convex"    ? convex(c)
                 : what == "normalize" ? normalize(c)
                 : what == "plain"     ? controlled(c, 0, 0)
                 : what == "flag"      ? controlled(c, 1, 0)
                 : what == "grown"     ? controlled(c, 1, 5080)
                 : what == "growth"    ? growth(c, false)
                 : what == "geos_grow" ? growth(c, true)
                                       : trapezoids(c);
            return rr;
        };
        if (!bench::run_in_child(state, fn, &r))
            return;
        state.counters["pieces"] = r.pieces;
        state.counters["edges"] = r.edges;
        if (r.status != 0)
            state.counters["status"] = r.status;
        if (r.share >= 0)
            state.counters["growth_share"] = r.share;
        if (r.pieces > 0 && (what == "growth" || what == "geos_grow"))
            state.counters["us_per_piece"] = 1e6 * r.seconds / r.pieces;
        const std::string key = what + "/" + kind;
        auto &seen = seconds_seen();
        auto it = seen.find(key + "/" + std::to_string(m / 10));
        if (it != seen.end() && it->second > 0 && r.seconds > 0)
            state.counters["exponent"] = log10(r.seconds / it->second);
        seen[key + "/" + std::to_string(m)] = r.seconds;
    }
}

/* Registers BM_Dcont/<what>/<kind> at the sizes, one cold run each. */
void add(const std::string &what, const std::string &kind, std::initializer_list<int> sizes)
{
    auto *b = benchmark::RegisterBenchmark(("BM_Dcont/" + what + "/" + kind).c_str(), BM_Dcont, what, kind);
    for (int m : sizes)
        b->Arg(m);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void register_all()
{
    /* The fill-line engine: planes (native and flattened) and one island. */
    for (const char *what : {"plain", "flag", "grown", "growth", "geos_grow"}) {
        for (const char *kind : {"plane", "plane_flat"}) {
            const bool grow = std::string(what).find("grow") != std::string::npos;
            if (grow && std::string(kind) == "plane_flat")
                continue;
            add(what, kind, {1000, 10000});
        }
        if (std::string(what) == "growth" || std::string(what) == "geos_grow")
            continue;
        add(what, "comb", {25000});
    }
    for (const char *what : {"decompose", "convex", "normalize", "boost"}) {
        for (const char *kind : {"plane", "plane_flat"}) {
            if (std::string(what) == "boost" && std::string(kind) == "plane")
                continue;
            add(what, kind, {1000, 10000});
        }
        for (const char *kind : {"gear", "gear_flat"}) {
            if (std::string(what) == "boost" && std::string(kind) == "gear")
                continue;
            add(what, kind, {10000, 100000});
        }
    }
}

const int registered = (register_all(), 0);

} // namespace

BENCHMARK_MAIN();
