/*
 * Polylines: building chains edge by edge, the relation search near the
 * chains' ends, and splitting a chain at its self-crossings.
 *
 * The workload is the ring edges (segments and arcs) of the engine's union
 * of board_layer.h's layer of N features (N = 10^3, 10^4), tiled side by
 * side up to the number of edges asked; made once, outside the clock.  Every
 * case runs in a fresh child (cold, no warm-up for anyone); the clock covers
 * the call measured only.
 *
 * BM_Build/<peer>/<layer>/<edges>: every ring appended edge by edge,
 *   ours: mat__pline_add_edge into one pline per ring;
 *   poly: mat__poly_add_edges (one edge per call) into one polygon per ring.
 * BM_Relations/<peer>/<layer>/<edges>: the rings cut into open plines of
 *   10 edges, tolerance 0 (the end zones: the first and last edge),
 *   ours:  mat_pline_find_intersections;
 *   rtree: a Boost.Geometry rtree (packing constructor) of the same end-zone
 *          edges' boxes, queried with each box, bg::intersects of the two
 *          edges (arcs as their chords) on every hit pair.
 *   Counter: pairs (relations, or intersecting hit pairs).
 * BM_Split/<peer>/<crossings>: one x-monotone chain of 10^4 segments with
 *   10 or 100 loops, each crossing the chain once,
 *   ours: mat__pline_split_self_inter;
 *   geos: GEOSNode_r of the same linestring.
 *   Counter: pieces.
 * BM_Chain/<peer>/<layer>/<edges>/<shuffled>: the ring edges as loose
 *   shapes, chained into polylines,
 *   ours:  mat__pline_edges2plines, tolerance 40; shuffled 1: the edges
 *          shuffled, half of them reversed, ends jittered by up to 5 units
 *          and 5 % drawn twice (half of them reversed); shuffled 0: the edges
 *          in chain order;
 *   geos:  GEOSLineMerge_r of the same edges in the same order, each arc
 *          replaced by its chord, without jitter or duplicates.
 *   Counter: chains.
 * BM_Nest/<peer>/<n>: the board of bench_cont_nest (one outline, ten-edge
 *   cut-outs on a grid, a ten-edge island in every other one), n polygons,
 *   ours:   mat__pline_sort_polys (contours with holes and islands);
 *   levels: mat__pline_sort_polys_levels alone (the containment pass; the
 *           rest of ours is the boolean engine's share);
 *   inh:    mat__cont_make_inh_by_nesting on one contour of the polygons;
 *   geos:   GEOSBuildArea_r of the same rings as linework (not at 10^5).
 *   Counter: contours (polygons for inh, parts for geos).
 * BM_Join/<peer>/<layer>/<edges>: the ring edges cut into 2-5 open chains
 *   per ring, each chain's ends pulled back along their edges by up to 20
 *   units (gaps below con_tol / 2, con_tol 100),
 *   ours: mat__pline_join_set then mat__pline_plines2polys;
 *   geos: GEOSPolygonize_r of the same chains with their gaps closed (arcs
 *         as chords).
 *   Counter: polygons.
 * BM_Outline/<peer>/<strokes>: a rout-like outline (a rectangle with
 *   rounded corners, 1 mm strokes) cut into n LINE strokes whose ends are
 *   jittered by a few units, so that they form no exact chain,
 *   ours:   mat__util_shapes_to_outline at level 2 (the thick union);
 *   nopass: the same with flag 0x01 (no connection passes: the contact
 *           search's share is the difference);
 *   geos:   GEOSBufferWithStyle_r of the strokes' multilinestring, round
 *           caps and joins, by the stroke's half width.
 *   Counter: area in mm^2.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <geos_c.h>

#include "bench_child.h"
#include "bench_geos.h"
#include "bench_poly.h"
#include "board_layer.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_npoly.h"
#include "mat/path/mat_pline.h"
#include "mat/path/mat_util.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_mem.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
typedef bg::model::point<double, 2, bg::cs::cartesian> bpt;
typedef bg::model::box<bpt> bbox;
typedef bg::model::segment<bpt> bseg;

struct report {
    double seconds = 0;
    double count = 0;
    double status = 0;
};

using bench::since;

/* One cold run of fn in a fresh child per iteration: counters count, status
 * (where not 0) and, for the cases of range(1) edges, edges_per_s. */
void in_child(benchmark::State &state, const std::function<report()> &fn, bool per_edge = true)
{
    bench::each_in_child(state, fn, [&](const report &r) {
        state.counters["count"] = r.count;
        if (r.status != 0)
            state.counters["status"] = r.status;
        if (per_edge)
            state.counters["edges_per_s"] = state.range(1) / (r.seconds > 0 ? r.seconds : 1e-9);
    });
}

using bench::geos_start;

GEOSGeometry *line_of(GEOSContextHandle_t h, const std::vector<point> &pts, bool close)
{
    return GEOSGeom_createLineString_r(h, bench::geos_coords(h, pts, close));
}

GEOSGeometry *multiline(GEOSContextHandle_t h, std::vector<GEOSGeometry *> &lines)
{
    return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), (unsigned)lines.size());
}

/* Times op on the peer's input g, counting the parts of its result (-1
 * when it gave none); frees both and ends the context h. */
template <class Op> report geos_parts(GEOSContextHandle_t h, GEOSGeometry *g, const Op &op)
{
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    GEOSGeometry *out = op(g);
    r.seconds = since(t0);
    r.count = out ? GEOSGetNumGeometries_r(h, out) : -1;
    if (out)
        GEOSGeom_destroy_r(h, out);
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return r;
}

/* ---- building ---- */

report build_ours(const std::vector<std::vector<mat_cont_struc>> &rings)
{
    report r;
    std::vector<pline> pls(rings.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < rings.size(); i++) {
        mat__pline_init(&pls[i]);
        for (size_t k = 0; k < rings[i].size(); k++)
            if (mat__pline_add_edge(&pls[i], &rings[i][k], (int)k) != 0)
                r.status = 1;
    }
    r.seconds = since(t0);
    for (pline &pl : pls) {
        r.count += pl.num;
        mat_pline_free(&pl);
    }
    return r;
}

report build_poly(const std::vector<std::vector<mat_cont_struc>> &rings)
{
    report r;
    std::vector<mat_cont_struc *> polys(rings.size(), nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < rings.size(); i++) {
        if (mat__poly_create(100, &polys[i]) != 0) {
            r.status = 1;
            continue;
        }
        for (size_t k = 0; k < rings[i].size(); k++) {
            mat_cont_struc e = rings[i][k];
            if (mat__poly_add_edges(&polys[i], &e, 1) != 0)
                r.status = 1;
        }
    }
    r.seconds = since(t0);
    for (mat_cont_struc *p : polys)
        if (p != nullptr) {
            r.count += p[0].e.poly.nedge;
            mat__cont_free(p);
        }
    return r;
}

void BM_Build(benchmark::State &state, bool ours)
{
    const auto rings = board::tiled_ring_edges((int)state.range(0), state.range(1));
    in_child(state, [&] { return ours ? build_ours(rings) : build_poly(rings); });
}

/* ---- relation search ---- */

/* Appends to the set a pline of edges[from, to), each edge's id its index. */
void add_pline(const std::vector<mat_cont_struc> &edges, size_t from, size_t to, plines *set)
{
    pline pl;
    mat__pline_init(&pl);
    for (size_t j = from; j < to; j++)
        mat__pline_add_edge(&pl, &edges[j], (int)j);
    if (pl.num > 0)
        mat_pline_set_add(&pl, set);
    else
        mat_pline_free(&pl);
}

/* Open plines of 10 edges cut from the rings. */
plines cut_plines(const std::vector<std::vector<mat_cont_struc>> &rings)
{
    plines set;
    mat_pline_set_init(&set);
    for (const auto &ring : rings)
        for (size_t k = 0; k < ring.size(); k += 10)
            add_pline(ring, k, std::min(ring.size(), k + 10), &set);
    return set;
}

report rel_ours(const plines &set)
{
    report r;
    pline_int rels{};
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat_pline_find_intersections(&set, 0, &rels);
    r.seconds = since(t0);
    r.count = rels.num;
    mat_pline_int_free(&rels);
    return r;
}

bseg chord(const mat_cont_struc &e)
{
    return bseg(bpt(e.e.seg.ps.x, e.e.seg.ps.y), bpt(e.e.seg.pe.x, e.e.seg.pe.y));
}

report rel_rtree(const plines &set)
{
    /* the same end-zone edges as ours, gathered outside the clock */
    p_index ind;
    std::vector<const mat_cont_struc *> edges;
    std::vector<std::pair<bbox, unsigned>> boxes;
    if (mat_pline_edge_index_build(&set, 0, 0, &ind) == 0) {
        for (int i = 0; i < ind.num; i++) {
            const mat_cont_struc *e = &set.pline[ind.ind[i].p].edge[ind.ind[i].n];
            limits lim;
            mat__trans_edge_limits(e, &lim);
            edges.push_back(e);
            boxes.emplace_back(bbox(bpt(lim.x_min, lim.y_min), bpt(lim.x_max, lim.y_max)), (unsigned)i);
        }
        mat_pline_index_free(&ind);
    }
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    bgi::rtree<std::pair<bbox, unsigned>, bgi::quadratic<16>> tree(boxes.begin(), boxes.end());
    std::vector<std::pair<bbox, unsigned>> hits;
    for (size_t i = 0; i < boxes.size(); i++) {
        hits.clear();
        tree.query(bgi::intersects(boxes[i].first), std::back_inserter(hits));
        const bseg a = chord(*edges[i]);
        for (const auto &h : hits)
            if (h.second != i && bg::intersects(a, chord(*edges[h.second])))
                r.count++;
    }
    r.seconds = since(t0);
    return r;
}

void BM_Relations(benchmark::State &state, bool ours)
{
    const auto rings = board::tiled_ring_edges((int)state.range(0), state.range(1));
    plines set = cut_plines(rings);
    in_child(state, [&] { return ours ? rel_ours(set) : rel_rtree(set); });
    mat__pline_free_set(&set);
}

/* ---- splitting ---- */

/* An x-monotone chain of 10^4 segments with `loops` loops spread along it,
 * each doubling back across the chain once. */
std::vector<point> looped_chain(int loops)
{
    std::mt19937 rng(60115);
    std::uniform_int_distribution<int> wiggle(-300, 300);
    std::vector<point> pts = {{0, 0}};
    const int n = 10000, every = n / (loops + 1);
    int x = 0;
    while ((int)pts.size() - 1 < n) {
        const int i = (int)pts.size() - 1;
        if (i > 0 && i % every == 0 && loops-- > 0 && i + 5 < n) {
            const int y = pts.back().y;
            const int x0 = x;
            pts.push_back({x0 + 3000, y});
            pts.push_back({x0 + 3000, y + 3000});
            pts.push_back({x0 + 1500, y + 3000});
            pts.push_back({x0 + 1500, y - 3000});
            pts.push_back({x0 + 5000, y - 3000});
            x = x0 + 5000;
            continue;
        }
        x += 1000;
        pts.push_back({x, wiggle(rng)});
    }
    return pts;
}

report split_ours(const std::vector<point> &pts)
{
    pline pl;
    mat__pline_init(&pl);
    for (size_t i = 0; i + 1 < pts.size(); i++) {
        mat_cont_struc e;
        memset(&e, 0, sizeof e);
        MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
        e.e.seg.ps = pts[i];
        e.e.seg.pe = pts[i + 1];
        mat__pline_add_edge(&pl, &e, (int)i);
    }
    report r;
    plines pieces;
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__pline_split_self_inter(&pl, 0, nullptr, &pieces);
    r.seconds = since(t0);
    if (r.status == 0) {
        r.count = pieces.num;
        mat__pline_free_set(&pieces);
    }
    return r;
}

report split_geos(const std::vector<point> &pts)
{
    GEOSContextHandle_t h = GEOS_init_r();
    return geos_parts(h, line_of(h, pts, false), [&](GEOSGeometry *g) { return GEOSNode_r(h, g); });
}

void BM_Split(benchmark::State &state, bool ours)
{
    const std::vector<point> pts = looped_chain((int)state.range(0));
    in_child(state, [&] { return ours ? split_ours(pts) : split_geos(pts); }, false);
}

void layer_args(benchmark::internal::Benchmark *b)
{
    for (int n : {1000, 10000})
        for (long long e : {10000LL, 100000LL, 1000000LL})
            b->Args({n, e});
}

/* ---- chaining loose edges ---- */

shape edge_shape(const mat_cont_struc &e)
{
    shape s;
    memset(&s, 0, sizeof s);
    if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE) {
        s.type = MAT_SHAPE_CURVE;
        s.s.curve = e.e.curve;
    } else {
        s.type = MAT_SHAPE_SEG;
        s.s.seg = e.e.seg;
    }
    return s;
}

/* The loose shapes: in chain order, or shuffled, reversed, jittered and
 * partly doubled. */
std::vector<shape> loose_shapes(const std::vector<std::vector<mat_cont_struc>> &rings, bool shuffled)
{
    std::vector<shape> v;
    for (const auto &ring : rings)
        for (const mat_cont_struc &e : ring)
            v.push_back(edge_shape(e));
    if (!shuffled)
        return v;
    std::mt19937 rng(6102);
    auto reverse = [](shape &s) {
        std::swap(s.s.seg.ps, s.s.seg.pe);
        if (s.type == MAT_SHAPE_CURVE)
            s.s.curve.flags ^= MAT_CURVE_CW_BIT;
    };
    for (shape &s : v) {
        for (point *q : {&s.s.seg.ps, &s.s.seg.pe}) {
            q->x += (int)(rng() % 11) - 5;
            q->y += (int)(rng() % 11) - 5;
        }
        if (rng() & 1)
            reverse(s);
    }
    const size_t n = v.size();
    for (size_t i = 0; i < n / 20; i++) {
        shape d = v[rng() % n];
        if (i & 1)
            reverse(d);
        v.push_back(d);
    }
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

report chain_ours(std::vector<shape> v)
{
    report r;
    plines set;
    ind_list dupl;
    memset(&dupl, 0, sizeof dupl);
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__pline_edges2plines(v.data(), NULL, (int)v.size(), 40, &set, &dupl);
    r.seconds = since(t0);
    r.count = set.num;
    mat__pline_free_set(&set);
    if (dupl.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&dupl);
    return r;
}

report chain_geos(const std::vector<shape> &v)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> lines;
    for (const shape &s : v)
        lines.push_back(line_of(h, {s.s.seg.ps, s.s.seg.pe}, false));
    return geos_parts(h, multiline(h, lines), [&](GEOSGeometry *g) { return GEOSLineMerge_r(h, g); });
}

void BM_Chain(benchmark::State &state, bool ours)
{
    const auto rings = board::tiled_ring_edges((int)state.range(0), state.range(1));
    const std::vector<shape> v = loose_shapes(rings, ours && state.range(2) != 0);
    in_child(state, [&] { return ours ? chain_ours(v) : chain_geos(v); });
}

void chain_args(benchmark::internal::Benchmark *b)
{
    for (long long e : {10000LL, 100000LL, 1000000LL})
        for (int shuffled : {1, 0})
            b->Args({1000, e, shuffled});
}


/* ---- nesting polygons into contours ---- */

enum nest_peer { NEST_OURS, NEST_LEVELS, NEST_INH, NEST_GEOS };

report nest_run(const std::vector<std::vector<point>> &rings, nest_peer peer)
{
    if (peer == NEST_GEOS) {
        GEOSContextHandle_t h = geos_start();
        return geos_parts(h, bench::geos_linework(h, rings), [&](GEOSGeometry *g) { return GEOSBuildArea_r(h, g); });
    }
    report r;
    std::vector<mat_cont_struc *> polys;
    for (const auto &ring : rings)
        polys.push_back(bench::poly_of(ring));
    if (peer == NEST_INH) {
        mat_cont_struc *c = nullptr;
        mat__cont_create(2, &c);
        for (mat_cont_struc *p : polys)
            mat__cont_add_phys_poly(p, &c);
        const auto t0 = std::chrono::steady_clock::now();
        r.status = mat__cont_make_inh_by_nesting(&c);
        r.seconds = since(t0);
        int n = 0;
        mat__cont_count_poly(c, &n);
        r.count = n;
        mat__cont_free(c);
    } else if (peer == NEST_LEVELS) {
        int *level = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        r.status = mat__pline_sort_polys_levels(polys.data(), (int)polys.size(), &level);
        r.seconds = since(t0);
        for (size_t i = 0; level && i < polys.size(); i++)
            r.count += level[i] == 0;
        tov__mem_free(level, 1, __FILE__, __LINE__);
    } else {
        mat_cont_struc **conts = nullptr;
        int nc = 0;
        const auto t0 = std::chrono::steady_clock::now();
        r.status = mat__pline_sort_polys(polys.data(), (int)polys.size(), 0, &conts, &nc, nullptr);
        r.seconds = since(t0);
        r.count = nc;
        for (int k = 0; k < nc; k++)
            mat__cont_free(conts[k]);
        tov__mem_free(conts, 1, __FILE__, __LINE__);
    }
    for (mat_cont_struc *p : polys)
        mat__poly_free(p);
    return r;
}

void BM_Nest(benchmark::State &state, nest_peer peer)
{
    const int n = (int)state.range(0);
    if (peer == NEST_GEOS && n > 10000) {
        state.SkipWithError("the peer takes minutes above 10^4");
        return;
    }
    const auto rings = bench::nest_board_rings(n);
    in_child(state, [&] { return nest_run(rings, peer); }, false);
}

/* ---- joining chains ---- */

/* Each ring cut into 2-5 chains whose ends are pulled back along their
 * edges by up to 20 units (straight end edges only). */
std::vector<std::vector<mat_cont_struc>> cut_chains(const std::vector<std::vector<mat_cont_struc>> &rings)
{
    std::mt19937 rng(7);
    std::vector<std::vector<mat_cont_struc>> out;
    for (const auto &ring : rings) {
        const int n = (int)ring.size();
        const int k = std::min(n, 2 + (int)(rng() % 4));
        int from = 0;
        for (int q = 0; q < k; q++) {
            const int to = q + 1 == k ? n : from + std::max(1, (n - from) / (k - q));
            std::vector<mat_cont_struc> ch(ring.begin() + from, ring.begin() + to);
            for (int end = 0; end < 2 && !ch.empty(); end++) {
                mat_cont_struc &e = end == 0 ? ch.front() : ch.back();
                if (MAT_REC_TYPE(&e) != MAT_CONT_TYPE_SEG)
                    continue;
                point &p = end == 0 ? e.e.seg.ps : e.e.seg.pe;
                const point &o = end == 0 ? e.e.seg.pe : e.e.seg.ps;
                const double l = hypot((double)o.x - p.x, (double)o.y - p.y);
                const double g = (double)(rng() % 21);
                if (l > 4 * g + 100) {
                    p.x += (int)lround(g * (o.x - p.x) / l);
                    p.y += (int)lround(g * (o.y - p.y) / l);
                }
            }
            out.push_back(ch);
            from = to;
        }
    }
    return out;
}

report join_ours(const std::vector<std::vector<mat_cont_struc>> &chains)
{
    plines set;
    mat_pline_set_init(&set);
    for (const auto &ch : chains)
        add_pline(ch, 0, ch.size(), &set);
    report r;
    mat_cont_struc **polys = nullptr;
    int *ids = nullptr, n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__pline_join_set(&set, 0, 100, 0, 0);
    if (r.status == 0)
        r.status = mat__pline_plines2polys(&set, 0, 0, &polys, &ids, &n);
    r.seconds = since(t0);
    r.count = n;
    for (int k = 0; k < n; k++)
        mat__poly_free(polys[k]);
    if (polys)
        tov__mem_free(polys, 1, __FILE__, __LINE__);
    if (ids)
        tov__mem_free(ids, 1, __FILE__, __LINE__);
    mat__pline_free_set(&set);
    return r;
}

report join_geos(const std::vector<std::vector<mat_cont_struc>> &rings)
{
    GEOSContextHandle_t h = geos_start();
    /* the same cuts, without gaps: each chain from its ring's own points */
    std::mt19937 rng(7);
    std::vector<GEOSGeometry *> lines;
    for (const auto &ring : rings) {
        const int n = (int)ring.size();
        const int k = std::min(n, 2 + (int)(rng() % 4));
        int from = 0;
        for (int q = 0; q < k; q++) {
            const int to = q + 1 == k ? n : from + std::max(1, (n - from) / (k - q));
            std::vector<point> pts;
            for (int j = from; j < to; j++)
                pts.push_back(ring[j].e.seg.ps);
            pts.push_back(ring[to - 1].e.seg.pe);
            lines.push_back(line_of(h, pts, false));
            for (int end = 0; end < 2; end++)
                rng(); /* the draws of the gaps */
            from = to;
        }
    }
    return geos_parts(h, multiline(h, lines), [&](GEOSGeometry *g) {
        const GEOSGeometry *one = g;
        return GEOSPolygonize_r(h, &one, 1);
    });
}

void BM_Join(benchmark::State &state, bool ours)
{
    const auto rings = board::tiled_ring_edges((int)state.range(0), state.range(1));
    const auto chains = cut_chains(rings);
    in_child(state, [&] { return ours ? join_ours(chains) : join_geos(rings); });
}

void join_args(benchmark::internal::Benchmark *b)
{
    for (long long e : {10000LL, 100000LL, 1000000LL})
        b->Args({1000, e});
}

/* ---- outline of loose strokes ---- */

std::vector<shape> rout_strokes(int n)
{
    const int side = 40000000, rad = 2000000, r = 200000; /* 100 mm, 5 mm corners, 1 mm strokes */
    std::vector<point> path;
    const point c[4] = {{side - rad, rad}, {side - rad, side - rad}, {rad, side - rad}, {rad, rad}};
    const int per_corner = 16;
    for (int q = 0; q < 4; q++)
        for (int k = 0; k <= per_corner; k++) {
            const double a = -M_PI / 2 + q * M_PI / 2 + k * (M_PI / 2) / per_corner;
            path.push_back({c[q].x + (int)lround(rad * cos(a)), c[q].y + (int)lround(rad * sin(a))});
        }
    /* resample the closed path into n strokes of equal length */
    std::vector<double> acc = {0};
    for (size_t i = 1; i <= path.size(); i++) {
        const point &a = path[i - 1], &b = path[i % path.size()];
        acc.push_back(acc.back() + hypot((double)b.x - a.x, (double)b.y - a.y));
    }
    auto at = [&](double s) {
        size_t i = std::upper_bound(acc.begin(), acc.end(), s) - acc.begin() - 1;
        if (i >= path.size())
            i = path.size() - 1;
        const point &a = path[i], &b = path[(i + 1) % path.size()];
        const double t = (s - acc[i]) / (acc[i + 1] - acc[i]);
        return point{(int)lround(a.x + t * (b.x - a.x)), (int)lround(a.y + t * (b.y - a.y))};
    };
    std::mt19937 rng(5);
    std::vector<shape> v;
    for (int k = 0; k < n; k++) {
        shape s;
        memset(&s, 0, sizeof s);
        s.type = MAT_SHAPE_LINE;
        s.s.line.seg.ps = at(acc.back() * k / n);
        s.s.line.seg.pe = at(acc.back() * (k + 1) / n);
        s.s.line.seg.pe.x += (int)(rng() % 7) - 3;
        s.s.line.w = MAT_W_MAKE(r, 0);
        v.push_back(s);
    }
    return v;
}

enum outline_peer { OUT_OURS, OUT_NOPASS, OUT_GEOS };

report outline_run(std::vector<shape> v, outline_peer peer)
{
    report r;
    if (peer == OUT_GEOS) {
        GEOSContextHandle_t h = geos_start();
        std::vector<GEOSGeometry *> lines;
        for (const shape &s : v)
            lines.push_back(line_of(h, {s.s.line.seg.ps, s.s.line.seg.pe}, false));
        GEOSGeometry *coll = multiline(h, lines);
        const double half = MAT_W_GET_R(v[0].s.line.w);
        const auto t0 = std::chrono::steady_clock::now();
        GEOSGeometry *buf = GEOSBufferWithStyle_r(h, coll, half, 8, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5);
        r.seconds = since(t0);
        double a = 0;
        if (buf) {
            GEOSArea_r(h, buf, &a);
            GEOSGeom_destroy_r(h, buf);
        }
        r.count = a / 4e5 / 4e5;
        GEOSGeom_destroy_r(h, coll);
        GEOS_finish_r(h);
        return r;
    }
    v.push_back(v[0]); /* room for a closing segment */
    shape out;
    memset(&out, 0, sizeof out);
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__util_shapes_to_outline(v.data(), (int)v.size() - 1, 100, 0, 2, peer == OUT_NOPASS ? 0x03 : 0x02,
                                           &out);
    r.seconds = since(t0);
    if (out.type == MAT_SHAPE_CONT) {
        double a = 0;
        mat__cont_calc_area(out.s.cont, &a);
        r.count = a / 4e5 / 4e5;
        mat__cont_free(out.s.cont);
    }
    return r;
}

void BM_Outline(benchmark::State &state, outline_peer peer)
{
    const auto v = rout_strokes((int)state.range(0));
    in_child(state, [&] { return outline_run(v, peer); }, false);
}

} // namespace

BENCHMARK_CAPTURE(BM_Build, ours, true)->Apply(layer_args)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Build, poly, false)->Apply(layer_args)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Relations, ours, true)
    ->Apply(layer_args)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Relations, rtree, false)
    ->Apply(layer_args)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Split, ours, true)->Arg(10)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Split, geos, false)->Arg(10)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Chain, ours, true)->Apply(chain_args)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Chain, geos, false)->Apply(chain_args)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Nest, ours, NEST_OURS)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nest, levels, NEST_LEVELS)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nest, inh, NEST_INH)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nest, geos, NEST_GEOS)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Join, ours, true)->Apply(join_args)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Join, geos, false)->Apply(join_args)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Outline, ours, OUT_OURS)->Arg(1000)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Outline, nopass, OUT_NOPASS)->Arg(1000)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Outline, geos, OUT_GEOS)->Arg(1000)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
