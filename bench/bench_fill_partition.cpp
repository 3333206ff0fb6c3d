/*
 * The fill's copy and partition, and its region queries, on board planes
 * of the seeded generator (board_layer.h), beside peers in the same run.
 *
 *   BM_Partition/<input>/M  a board plane less M clearance holes, made by
 *       mat__cop_do outside the clock:
 *         native     our copy ("Copying...") and partition on the engine's
 *                    result with native arcs, box index as the fill sets it
 *         flat       the same on the plane made from the flattened rings
 *                    (20 units of sagitta)
 *         literal    flat, with the literal backward vertex search
 *         boost      Boost.Polygon get_trapezoids(out, HORIZONTAL) of the
 *                    flattened plane (the polygon_set_data built outside
 *                    the clock)
 *       Counters: seconds, peak RSS, vertices, cuts (ours: cut edge pairs;
 *       Boost: trapezoids).
 *   BM_Queries/<peer>/M     10^6 (BENCH_FILL_QUERIES) queries at seeded
 *       points of the partitioned native plane:
 *         disc       mat_fill_disc_free with radii 0.1-1 mm
 *         stroke     mat_fill_stroke_clear of 1 mm lines, the same radii
 *         geos       GEOSPreparedContains_r of the same discs as 32-gons
 *                    in the flattened plane (prepared outside the clock)
 *       Counters: seconds, microseconds per query, answers that were yes.
 *
 *   BM_Decompose/<input>/M  mat__fill_decompose with margins 0 of the
 *       same planes (native, flat), the contour made outside the clock;
 *       the peer is BM_Partition/boost above (the same horizontal
 *       slicing).  Counters: seconds, peak RSS, pieces (cuts).
 *   BM_SortTrace/M  on the partitioned native plane: the critical points
 *       entered, ordered and every piece traced.  Counters: seconds,
 *       points (vertices), pieces (cuts).
 *
 * Every case runs in a forked child (bench_child.h): a cold call, its peak
 * RSS its own.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include <boost/polygon/polygon.hpp>
#include <geos_c.h>

#include "bench_child.h"
#include "bench_geos.h"
#include "board_layer.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_fill.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"

namespace {

struct report {
    double seconds = 0;
    double vertices = 0, cuts = 0, yes = 0, status = 0;
};

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/* The plane less its holes by the engine: native operands, or the
 * flattened rings as polygons. */
mat_cont_struc *plane_contour(int m, bool flat)
{
    const board::layer &P = board::plane_with_holes(m);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops;
    if (flat) {
        const std::vector<board::ring> rings = board::flattened(P);
        for (size_t k = 0; k < rings.size(); k++) {
            const board::ring &r = rings[k];
            mat_cont_struc *poly = nullptr;
            mat__poly_create((int)r.size() + 4, &poly);
            for (size_t i = r.size(); i-- > 0;) {
                mat_cont_struc e;
                memset(&e, 0, sizeof e);
                MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
                e.e.seg.ps = {(int)llround(r[i].x), (int)llround(r[i].y)};
                e.e.seg.pe = e.e.seg.ps;
                mat__poly_add_edges(&poly, &e, 1);
            }
            mat__poly_close(poly);
            owned.push_back(poly);
            cont_op c;
            memset(&c, 0, sizeof c);
            c.shape.type = MAT_SHAPE_CONT;
            c.shape.s.cont = poly;
            c.op = (int16_t)(k == 0 ? MAT_COP_OP_UNION : MAT_COP_OP_DIFF);
            ops.push_back(c);
        }
    } else {
        ops = board::native_operands(P, &owned);
        for (size_t i = 1; i < ops.size(); i++)
            ops[i].op = MAT_COP_OP_DIFF;
    }
    mat_cont_struc *res = nullptr;
    mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    return res;
}

/* Copies and partitions a contour as the fill does: the graph indexed with
 * the template's quanta, the template as the current setup. */
int copy_and_partition(const mat_cont_struc *c, fill_lines *lines)
{
    if (mat_fill_init() != 0)
        return -1;
    mat_fill_state *st = mat_fill_st();
    st->cur_setup = &mat_fill_inch_setup;
    if (st->graph.index_id < 0 &&
        tov__2d_create(nullptr, 0, mat_fill_inch_setup.quanta, &st->graph.index_id) != 0)
        return -1;
    mat_fill_reset_points();
    int s = mat_fill_copy_graph(&st->graph, c, 0, 0, 3);
    if (s == 0)
        s = mat_fill_partition(lines, 1, 0);
    return s;
}

double count_cuts()
{
    mat_fill_state *st = mat_fill_st();
    const local_edge *edges = *st->pool.local_edges;
    double n = 0;
    for (int i = st->graph.first; i >= 0; i = edges[i].next)
        n += mat_cop_bve(&edges[i]) == 0;
    return n / 2;
}

report ours(int m, bool flat, bool literal)
{
    report r;
    mat_cont_struc *c = plane_contour(m, flat);
    if (c == nullptr) {
        r.status = -1;
        return r;
    }
    mat_fill_set_vertex_search_literal(literal);
    fill_lines lines;
    mat__fill_construct(&lines, 1000);
    const auto t0 = std::chrono::steady_clock::now();
    r.status = copy_and_partition(c, &lines);
    r.seconds = since(t0);
    r.vertices = mat_fill_st()->num_vertices;
    r.cuts = count_cuts();
    mat__fill_destruct(&lines);
    mat__cont_free(c);
    return r;
}

report boost_trapezoids(int m)
{
    namespace bp = boost::polygon;
    using namespace boost::polygon::operators;
    typedef bp::polygon_data<int> poly;
    const std::vector<board::ring> rings = board::flattened(board::plane_with_holes(m));
    bp::polygon_set_data<int> plane, holes;
    for (size_t k = 0; k < rings.size(); k++) {
        std::vector<bp::point_data<int>> pts;
        for (const board::xy &q : rings[k])
            pts.push_back(bp::point_data<int>((int)llround(q.x), (int)llround(q.y)));
        poly p;
        p.set(pts.begin(), pts.end());
        (k == 0 ? plane : holes) += p;
    }
    bp::polygon_set_data<int> set = plane - holes;
    set.clean();
    report r;
    std::vector<poly> out;
    const auto t0 = std::chrono::steady_clock::now();
    set.get_trapezoids(out, bp::HORIZONTAL);
    r.seconds = since(t0);
    r.cuts = (double)out.size();
    for (const poly &p : out)
        r.vertices += (double)p.size();
    return r;
}

report decompose(int m, bool flat)
{
    report r;
    mat_cont_struc *c = plane_contour(m, flat);
    if (c == nullptr) {
        r.status = -1;
        return r;
    }
    fill_poly_list list = {0, nullptr, 0, 0};
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__fill_decompose(c, 0, 0, &list);
    r.seconds = since(t0);
    r.cuts = list.num;
    r.vertices = mat_fill_st()->num_vertices;
    mat__fill_free_poly_list(&list, 1);
    mat__cont_free(c);
    return r;
}

report sort_trace(int m)
{
    report r;
    mat_cont_struc *c = plane_contour(m, false);
    fill_lines lines;
    mat__fill_construct(&lines, 1000);
    r.status = c ? copy_and_partition(c, &lines) : -1;
    mat_fill_state *st = mat_fill_st();
    const auto t0 = std::chrono::steady_clock::now();
    if (r.status == 0)
        r.status = mat_fill_add_cps(&st->graph);
    if (r.status == 0)
        r.status = mat_fill_sort_points();
    for (int k = 0; r.status == 0 && k < st->cp_array_num; k++) {
        const crit_point *p = &st->cp_array[k];
        if (!mat_cop_cp_start(p) || mat_cop_cp_use(p) < 2)
            continue;
        mat_cont_struc *poly = nullptr;
        int n = 0;
        r.status = mat_fill_build_piece(k, &poly, &n);
        r.cuts += r.status == 0;
        mat__poly_free(poly);
    }
    r.seconds = since(t0);
    r.vertices = st->cp_array_num;
    mat__fill_destruct(&lines);
    if (c)
        mat__cont_free(c);
    return r;
}

/* ---- queries ---- */

struct query {
    double x, y;
    int r;
};

int num_queries()
{
    const char *v = getenv("BENCH_FILL_QUERIES");
    return v ? atoi(v) : 1000000;
}

/* Seeded query points over the plane's box, radii 0.1 to 1 mm. */
std::vector<query> make_queries(int m)
{
    const board::layer &P = board::plane_with_holes(m);
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto &f : P.f)
        if (f.k == board::PLANE) {
            x0 = std::min(f.x, f.x1);
            x1 = std::max(f.x, f.x1);
            y0 = std::min(f.y, f.y1);
            y1 = std::max(f.y, f.y1);
        }
    std::mt19937 rng(1954 + m);
    std::uniform_real_distribution<double> ux((double)x0, (double)x1), uy((double)y0, (double)y1);
    std::uniform_int_distribution<int> ur((int)(board::MM / 10), (int)board::MM);
    std::vector<query> q(num_queries());
    for (query &x : q)
        x = {floor(ux(rng)), floor(uy(rng)), ur(rng)};
    return q;
}

report our_queries(int m, bool stroke)
{
    report r;
    mat_cont_struc *c = plane_contour(m, false);
    fill_lines lines;
    mat__fill_construct(&lines, 1000);
    r.status = c ? copy_and_partition(c, &lines) : -1;
    const std::vector<query> q = make_queries(m);
    mat_fill_state *st = mat_fill_st();
    mat_cont_struc edge;
    memset(&edge, 0, sizeof edge);
    MAT_REC_SET_TYPE(&edge, MAT_CONT_TYPE_SEG);
    const auto t0 = std::chrono::steady_clock::now();
    for (const query &x : q) {
        int ok = 0;
        if (stroke) {
            const point a = {(int)x.x, (int)x.y}, b = {(int)x.x + (int)board::MM, (int)x.y};
            if (mat_fill_stroke_clear(MAT_CAP_ROUND, &a, x.r, &edge, &b, 1, &st->graph, &ok) != 0)
                r.status = -2;
        } else if (mat_fill_disc_free(x.x, x.y, x.r, &ok) != 0) {
            r.status = -2;
        }
        r.yes += ok;
    }
    r.seconds = since(t0);
    mat__fill_destruct(&lines);
    if (c)
        mat__cont_free(c);
    return r;
}

report geos_queries(int m)
{
    GEOSContextHandle_t h = bench::geos();
    const std::vector<board::ring> rings = board::flattened(board::plane_with_holes(m));
    std::vector<GEOSGeometry *> holes;
    for (size_t i = 1; i < rings.size(); i++)
        holes.push_back(bench::geos_polygon(rings[i]));
    GEOSGeometry *coll =
        GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, holes.data(), (unsigned)holes.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
    GEOSGeometry *board_poly = bench::geos_polygon(rings[0]);
    GEOSGeometry *plane = GEOSDifference_r(h, board_poly, u);
    const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, plane);
    const std::vector<query> q = make_queries(m);
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    for (const query &x : q) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, 33, 2);
        for (unsigned i = 0; i <= 32; i++) {
            const double a = 2 * M_PI * (i % 32) / 32;
            GEOSCoordSeq_setXY_r(h, s, i, x.x + x.r * cos(a), x.y + x.r * sin(a));
        }
        GEOSGeometry *disc = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
        r.yes += GEOSPreparedContains_r(h, prep, disc) == 1;
        GEOSGeom_destroy_r(h, disc);
    }
    r.seconds = since(t0);
    return r;
}

void in_child(benchmark::State &state, const std::function<report()> &fn, bool queries)
{
    report r;
    for (auto _ : state) {
        if (!bench::run_in_child<report>(state, fn, &r))
            return;
    }
    state.counters["vertices"] = r.vertices;
    state.counters["cuts"] = r.cuts;
    state.counters["status"] = r.status;
    if (queries) {
        state.counters["yes"] = r.yes;
        state.counters["us_per_query"] = r.seconds * 1e6 / num_queries();
    }
}

void BM_Partition(benchmark::State &state, int kind)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m); /* generated in the parent */
    in_child(state, [=]() {
        switch (kind) {
        case 0:
            return ours(m, false, false);
        case 1:
            return ours(m, true, false);
        case 2:
            return ours(m, true, true);
        default:
            return boost_trapezoids(m);
        }
    }, false);
}

void BM_Queries(benchmark::State &state, int kind)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    in_child(state, [=]() { return kind == 2 ? geos_queries(m) : our_queries(m, kind == 1); }, true);
}

void BM_Decompose(benchmark::State &state, bool flat)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    in_child(state, [=]() { return decompose(m, flat); }, false);
}

void BM_SortTrace(benchmark::State &state)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    in_child(state, [=]() { return sort_trace(m); }, false);
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(10000);
    if (getenv("BENCH_FILL_LARGE"))
        b->Arg(100000);
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(BM_Partition, native, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Partition, flat, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Partition, literal, 2)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Partition, boost, 3)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Decompose, native, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Decompose, flat, true)->Apply(sizes);
BENCHMARK(BM_SortTrace)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Queries, disc, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Queries, stroke, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Queries, geos, 2)->Apply(sizes);

BENCHMARK_MAIN();
