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
 *   BM_FillPieces/<filler>/M  every piece of the partitioned and traced
 *       native plane (inch template; partition, tracing, simplification
 *       and the stroke indexes outside the clock):
 *         ours       classified and filled through the dispatch
 *         geos       the same pieces flattened (20 units of sagitta), each
 *                    buffered by -u (u: the largest allowed round radius
 *                    not above half its height) and cut by horizontal
 *                    lines at a pitch of 2u - overlap (one
 *                    GEOSIntersection_r with a MultiLineString): a hatch
 *                    without our corner refinement
 *       Counters: seconds, pieces (cuts), strokes (yes; GEOS: hatch
 *       segments), pieces that failed (status).
 *
 *   BM_FillContour/<prefill>/M  mat__fill_contour of the native plane
 *       (made outside the clock) with the inch template, the small-hole
 *       pre-fill on or off (MAT_FILL_NO_ROUND_TO_SQUARE).  Counters:
 *       seconds, peak RSS, strokes (arcs among them), strokes per second,
 *       islands, status, and the attempts the driver opened per island
 *       (largest, mean, islands tried and islands that needed more than
 *       one), counted through the driver's measurement hook, and the
 *       slowest island's seconds and attempts.
 *   BM_FillPeer/M  a plain scanline hatch with its outline ring on the
 *       flattened plane: GEOS buffer by -max_round, cut by horizontal lines
 *       at a pitch of 2 max_round - overlap, and the boundary of the buffer
 *       by -(the smallest usable radius) as the ring.  Counters: seconds,
 *       peak RSS, strokes (line pieces).
 *   BM_Prefill/M  the small-hole pre-fill alone (mat__fopt_main) on the
 *       native plane in island/hole order (made outside the clock), inch
 *       template: its clearance tests go through the hole index, so the
 *       time per hole should not grow with M.  Counters: seconds, strokes,
 *       islands.
 *   With BENCH_FILL_QUALITY set, outside the clock and for both: the area
 *   of the opening by min_round left uncovered and the overfill beyond the
 *   copper (GEOS, strokes as 8-segment buffers, compared tile by tile), in
 *   mm2, in units^2 and as fractions of the copper area, and the seconds
 *   the comparison took.  It runs in the same child after the clock, so
 *   the peak RSS of such a run counts GEOS as well: take RSS from a run
 *   without it.  BENCH_FILL_QUADSEGS sets the segments per quarter circle
 *   of the buffers (8).
 *
 * Every case runs in a forked child (bench_child.h): a cold call, its peak
 * RSS its own.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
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
#include "mat/contour/mat_cont_inh.h"
#include "mat/fill/mat_fill.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/fill/mat_fopt.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"

namespace {

struct report {
    double seconds = 0;
    double vertices = 0, cuts = 0, yes = 0, status = 0;
    double strokes = 0, islands = 0, uncovered_mm2 = -1, overfill_mm2 = -1;
    double uncovered_u2 = 0, overfill_u2 = 0, copper_u2 = 0, quality_seconds = 0;
    double arcs = 0, attempts_max = 0, attempts_mean = 0, attempts_islands = 0, retried = 0;
    double slowest_island_s = 0, slowest_island_attempts = 0;
};

/* The attempts the driver opened, island by island, and when each island
 * was left (the child's own). */
std::vector<int> attempts_seen;
std::vector<std::chrono::steady_clock::time_point> islands_left;
void count_attempts(int n)
{
    attempts_seen.push_back(n);
    islands_left.push_back(std::chrono::steady_clock::now());
}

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

/* ---- piece fillers ---- */

/* The pieces of the partitioned native plane as the fill would hand them
 * to the dispatch (traced, filtered, simplified), with the stroke indexes
 * of the cut strokes. */
std::vector<mat_cont_struc *> plane_pieces(int m, fill_lines *lines)
{
    std::vector<mat_cont_struc *> out;
    mat_cont_struc *c = plane_contour(m, false);
    if (c == nullptr || copy_and_partition(c, lines) != 0)
        return out;
    mat__cont_free(c);
    mat_fill_state *st = mat_fill_st();
    mat_fill_index_lines(lines, &st->line_index);
    mat_fill_index_arcs(lines, &st->arc_index);
    if (mat_fill_add_cps(&st->graph) != 0 || mat_fill_sort_points() != 0)
        return out;
    for (int k = 0; k < st->cp_array_num; k++) {
        const crit_point *p = &st->cp_array[k];
        if (!mat_cop_cp_start(p) || mat_cop_cp_use(p) < 2)
            continue;
        mat_cont_struc *poly = nullptr;
        int n = 0;
        if (mat_fill_build_piece(k, &poly, &n) != 0)
            break;
        long long w = 0, h = 0;
        mat_fill_poly_extents(poly, &w, &h);
        if (w == 0 || h == 0 || (w <= 79 && h <= 79) || !mat_cont_is_poly(poly) || mat__poly_simplify(&poly) != 0) {
            mat__poly_free(poly);
            continue;
        }
        out.push_back(poly);
    }
    return out;
}

report fill_pieces_ours(int m)
{
    report r;
    fill_lines lines;
    mat__fill_construct(&lines, 1000);
    std::vector<mat_cont_struc *> pieces = plane_pieces(m, &lines);
    const int before = lines.num + lines.num_arcs;
    const auto t0 = std::chrono::steady_clock::now();
    for (mat_cont_struc *p : pieces)
        r.status += mat_fill_fill_poly(p, &lines) != 0;
    r.seconds = since(t0);
    /* BENCH_FILL_FAILURES lists the pieces that failed (a second fill,
     * after the clock). */
    if (getenv("BENCH_FILL_FAILURES"))
        for (mat_cont_struc *p : pieces) {
            int cls = -1;
            mat_fill_classify_piece(p, &cls);
            const int st = mat_fill_piece(p, cls, &lines);
            if (st != 0)
                fprintf(stderr, "failed: class %d status %d box %d %d %d %d\n", cls, st, p[1].e.lim.limits.x_min,
                        p[1].e.lim.limits.y_min, p[1].e.lim.limits.x_max, p[1].e.lim.limits.y_max);
        }
    r.cuts = (double)pieces.size();
    r.yes = lines.num + lines.num_arcs - before;
    for (mat_cont_struc *p : pieces)
        mat__poly_free(p);
    mat__fill_destruct(&lines);
    return r;
}

/* A piece as a GEOS polygon, arcs flattened to a sagitta of 20 units. */
GEOSGeometry *geos_piece(GEOSContextHandle_t h, const mat_cont_struc *poly)
{
    std::vector<double> xy;
    for (int k = 0; k < poly[0].e.poly.nedge; k++) {
        const mat_cont_struc *e = &poly[2 + k];
        xy.push_back(e->e.seg.ps.x);
        xy.push_back(e->e.seg.ps.y);
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
            continue;
        const mat_curve &c = e->e.curve;
        const double R = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
        const double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
        const double a1 = atan2((double)c.pe.y - c.pc.y, (double)c.pe.x - c.pc.x);
        double sw = a1 - a0;
        const bool cw = MAT_CURVE_GET_CW(c.flags);
        if (c.ps.x == c.pe.x && c.ps.y == c.pe.y)
            sw = cw ? -2 * M_PI : 2 * M_PI;
        else if (cw && sw > 0)
            sw -= 2 * M_PI;
        else if (!cw && sw < 0)
            sw += 2 * M_PI;
        const double step = R > 20 ? 2 * acos(1 - 20 / R) : M_PI / 4;
        const int n = std::max(1, (int)ceil(fabs(sw) / step));
        for (int i = 1; i < n; i++) {
            xy.push_back(c.pc.x + R * cos(a0 + sw * i / n));
            xy.push_back(c.pc.y + R * sin(a0 + sw * i / n));
        }
    }
    const unsigned n = (unsigned)xy.size() / 2;
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, n + 1, 2);
    for (unsigned i = 0; i <= n; i++)
        GEOSCoordSeq_setXY_r(h, seq, i, xy[2 * (i % n)], xy[2 * (i % n) + 1]);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

report fill_pieces_geos(int m)
{
    report r;
    fill_lines lines;
    mat__fill_construct(&lines, 1000);
    std::vector<mat_cont_struc *> pieces = plane_pieces(m, &lines);
    GEOSContextHandle_t h = bench::geos();
    const fill_setup &s = mat_fill_inch_setup;
    struct job {
        GEOSGeometry *poly, *hatch;
        int u;
    };
    std::vector<job> jobs;
    for (mat_cont_struc *p : pieces) {
        const limits b = p[1].e.lim.limits;
        int u = 0;
        mat_fill_step_aperture(&s, (int)(((long long)b.y_max - b.y_min) / 2), &u, -1, 0);
        const long long pitch = std::max(1LL, 2LL * u - s.overlap);
        std::vector<GEOSGeometry *> rows;
        for (long long y = (long long)b.y_min + u; y <= (long long)b.y_max - u; y += pitch) {
            GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, seq, 0, b.x_min - 1.0, (double)y);
            GEOSCoordSeq_setXY_r(h, seq, 1, b.x_max + 1.0, (double)y);
            rows.push_back(GEOSGeom_createLineString_r(h, seq));
        }
        GEOSGeometry *hatch = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, rows.empty() ? nullptr : rows.data(),
                                                          (unsigned)rows.size());
        jobs.push_back({geos_piece(h, p), hatch, u});
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (job &j : jobs) {
        GEOSGeometry *inner = GEOSBuffer_r(h, j.poly, -(double)j.u, 8);
        GEOSGeometry *cut = inner ? GEOSIntersection_r(h, inner, j.hatch) : nullptr;
        if (cut)
            r.yes += GEOSGetNumGeometries_r(h, cut) > 0 && !GEOSisEmpty_r(h, cut) ? GEOSGetNumGeometries_r(h, cut) : 0;
        else
            r.status++;
        GEOSGeom_destroy_r(h, cut);
        GEOSGeom_destroy_r(h, inner);
    }
    r.seconds = since(t0);
    r.cuts = (double)jobs.size();
    for (job &j : jobs) {
        GEOSGeom_destroy_r(h, j.poly);
        GEOSGeom_destroy_r(h, j.hatch);
    }
    for (mat_cont_struc *p : pieces)
        mat__poly_free(p);
    mat__fill_destruct(&lines);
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

/* ---- whole fills ---- */

const double MM2 = 400000.0 * 400000.0;

/* Segments per quarter circle of the GEOS buffers of the quality figures
 * (BENCH_FILL_QUADSEGS, 8 by default): the buffers are inscribed, so few
 * segments make the uncovered area larger and the overfill smaller. */
int quadsegs()
{
    const char *v = getenv("BENCH_FILL_QUADSEGS");
    return v != nullptr && atoi(v) > 0 ? atoi(v) : 8;
}

/* The uncovered opening and the overfill of a stroke union against the
 * flattened plane (outside the clock).  The union of 10^6 stroke outlines
 * at once is slow, so the box of the plane is cut into tiles of about
 * 2000 strokes: in each tile the strokes, the opening and the plane are
 * clipped to the tile and compared there, and the areas add up. */
void quality(GEOSContextHandle_t h, const GEOSGeometry *plane, const std::vector<GEOSGeometry *> &strokes, report *r)
{
    const fill_setup &s = mat_fill_inch_setup;
    GEOSGeometry *in = GEOSBuffer_r(h, plane, -s.min_round, quadsegs());
    GEOSGeometry *opened = GEOSBuffer_r(h, in, s.min_round, quadsegs());
    auto bounds = [&](const GEOSGeometry *g, double *xa, double *ya, double *xb, double *yb) {
        GEOSGeom_getXMin_r(h, g, xa);
        GEOSGeom_getYMin_r(h, g, ya);
        GEOSGeom_getXMax_r(h, g, xb);
        GEOSGeom_getYMax_r(h, g, yb);
    };
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bounds(plane, &x0, &y0, &x1, &y1);
    for (GEOSGeometry *g : strokes) {
        double a = 0, b = 0, c = 0, d = 0;
        bounds(g, &a, &b, &c, &d);
        x0 = std::min(x0, a), y0 = std::min(y0, b), x1 = std::max(x1, c), y1 = std::max(y1, d);
    }
    x0 -= 1, y0 -= 1, x1 += 1, y1 += 1;
    const int k = std::max(1, (int)ceil(sqrt(strokes.size() / 2000.0)));
    std::vector<std::vector<GEOSGeometry *>> tiles((size_t)k * k);
    const double tw = (x1 - x0) / k, th = (y1 - y0) / k;
    for (GEOSGeometry *g : strokes) {
        double a = 0, b = 0, c = 0, d = 0;
        bounds(g, &a, &b, &c, &d);
        const int i0 = std::max(0, (int)floor((a - x0) / tw)), i1 = std::min(k - 1, (int)floor((c - x0) / tw));
        const int j0 = std::max(0, (int)floor((b - y0) / th)), j1 = std::min(k - 1, (int)floor((d - y0) / th));
        for (int j = j0; j <= j1; j++)
            for (int i = i0; i <= i1; i++)
                tiles[(size_t)j * k + i].push_back(g);
    }
    double bare = 0, over = 0;
    for (int j = 0; j < k; j++)
        for (int i = 0; i < k; i++) {
            const double ax = x0 + i * tw, ay = y0 + j * th;
            const double bx = i == k - 1 ? x1 : ax + tw, by = j == k - 1 ? y1 : ay + th;
            std::vector<GEOSGeometry *> parts;
            for (GEOSGeometry *g : tiles[(size_t)j * k + i]) {
                GEOSGeometry *c = GEOSClipByRect_r(h, g, ax, ay, bx, by);
                if (c != nullptr && !GEOSisEmpty_r(h, c))
                    parts.push_back(c);
                else
                    GEOSGeom_destroy_r(h, c);
            }
            GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                             (unsigned)parts.size());
            GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
            GEOSGeometry *op = GEOSClipByRect_r(h, opened, ax, ay, bx, by);
            GEOSGeometry *pl = GEOSClipByRect_r(h, plane, ax, ay, bx, by);
            GEOSGeometry *d1 = GEOSDifference_r(h, op, u);
            GEOSGeometry *d2 = GEOSDifference_r(h, u, pl);
            double a = 0, b = 0;
            GEOSArea_r(h, d1, &a);
            GEOSArea_r(h, d2, &b);
            bare += a;
            over += b;
            for (GEOSGeometry *g : {coll, u, op, pl, d1, d2})
                GEOSGeom_destroy_r(h, g);
        }
    double copper = 0;
    GEOSArea_r(h, plane, &copper);
    r->copper_u2 = copper;
    r->uncovered_u2 = bare;
    r->overfill_u2 = over;
    r->uncovered_mm2 = bare / MM2;
    r->overfill_mm2 = over / MM2;
    for (GEOSGeometry *g : {in, opened})
        GEOSGeom_destroy_r(h, g);
}

GEOSGeometry *flat_plane(GEOSContextHandle_t h, int m)
{
    const std::vector<board::ring> rings = board::flattened(board::plane_with_holes(m));
    std::vector<GEOSGeometry *> holes;
    for (size_t i = 1; i < rings.size(); i++)
        holes.push_back(bench::geos_polygon(rings[i]));
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, holes.data(), (unsigned)holes.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
    GEOSGeometry *board_poly = bench::geos_polygon(rings[0]);
    GEOSGeometry *plane = GEOSDifference_r(h, board_poly, u);
    GEOSGeom_destroy_r(h, coll);
    GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, board_poly);
    return plane;
}

report fill_contour(int m, bool prefill)
{
    report r;
    setenv("MAT_FILL_NO_ROUND_TO_SQUARE", prefill ? "0" : "1", 1);
    mat_cont_struc *c = plane_contour(m, false);
    fill_lines fl;
    mat__fill_construct(&fl, 0);
    attempts_seen.clear();
    islands_left.clear();
    attempts_seen.reserve(1u << 16);
    islands_left.reserve(1u << 16);
    mat_fill_attempts_observer = count_attempts;
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__fill_contour(c, &fl, nullptr);
    r.seconds = since(t0);
    mat_fill_attempts_observer = nullptr;
    r.strokes = fl.num + fl.num_arcs;
    r.arcs = fl.num_arcs;
    for (int n : attempts_seen) {
        r.attempts_max = std::max(r.attempts_max, (double)n);
        r.attempts_mean += n;
        r.retried += n > 1;
    }
    r.attempts_islands = (double)attempts_seen.size();
    /* an island's time: from the previous island's end (the start for the
     * first), so the set-up before the first island counts with it */
    for (size_t k = 0; k < islands_left.size(); k++) {
        const double t = std::chrono::duration<double>(islands_left[k] - (k ? islands_left[k - 1] : t0)).count();
        if (t > r.slowest_island_s) {
            r.slowest_island_s = t;
            r.slowest_island_attempts = attempts_seen[k];
        }
    }
    if (!attempts_seen.empty())
        r.attempts_mean /= (double)attempts_seen.size();
    mat_cont_struc *inh = nullptr;
    if (mat__cont_dup(c, &inh) == 0 && mat__cont_make_inh(&inh) == 0) {
        int n = 0;
        mat__cont_get_nislands(inh, &n);
        r.islands = n;
    }
    mat__cont_free(inh);
    if (getenv("BENCH_FILL_QUALITY")) {
        GEOSContextHandle_t h = bench::geos();
        std::vector<GEOSGeometry *> parts;
        for (int k = 0; k < fl.num; k++) {
            const mat_line &l = fl.lines[k];
            GEOSCoordSequence *q = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, q, 0, l.seg.ps.x, l.seg.ps.y);
            GEOSCoordSeq_setXY_r(h, q, 1, l.seg.pe.x, l.seg.pe.y);
            GEOSGeometry *ls = GEOSGeom_createLineString_r(h, q);
            parts.push_back(GEOSBufferWithStyle_r(h, ls, MAT_W_GET_R(l.w), quadsegs(),
                                                  MAT_W_GET_CAP(l.w) ? GEOSBUF_CAP_SQUARE : GEOSBUF_CAP_ROUND,
                                                  GEOSBUF_JOIN_MITRE, 5.0));
            GEOSGeom_destroy_r(h, ls);
        }
        const auto q0 = std::chrono::steady_clock::now();
        GEOSGeometry *plane = flat_plane(h, m);
        quality(h, plane, parts, &r);
        r.quality_seconds = since(q0);
        for (GEOSGeometry *g : parts)
            GEOSGeom_destroy_r(h, g);
        GEOSGeom_destroy_r(h, plane);
    }
    mat__fill_destruct(&fl);
    mat__cont_free(c);
    return r;
}

report prefill(int m)
{
    report r;
    /* island by island, each in island/hole order afresh with its hole
     * index, as the fill hands it over */
    mat_cont_struc *c = plane_contour(m, false);
    mat__cont_make_inh(&c);
    int n = 0;
    mat__cont_get_nislands(c, &n);
    fill_lines fl;
    mat__fill_construct(&fl, 1000);
    for (int k = 0; k < n && r.status == 0; k++) {
        mat_cont_struc *one = nullptr, *island = nullptr;
        mat__cont_get_island(c, k, &one);
        mat__cont_dup(one, &island);
        mat__cont_free(one);
        if (mat_cont_is_cont(island)) {
            MAT_HDR_SET_INH(island, 0);
            mat__cont_make_inh(&island);
        }
        const auto t0 = std::chrono::steady_clock::now();
        r.status = mat__fopt_main(&island, &mat_fill_inch_setup, &fl);
        r.seconds += since(t0);
        mat__cont_free(island);
    }
    r.strokes = fl.num;
    r.islands = n;
    mat__fill_destruct(&fl);
    mat__cont_free(c);
    return r;
}

report fill_peer(int m)
{
    report r;
    GEOSContextHandle_t h = bench::geos();
    const fill_setup &s = mat_fill_inch_setup;
    GEOSGeometry *plane = flat_plane(h, m);
    const auto t0 = std::chrono::steady_clock::now();
    GEOSGeometry *inner = GEOSBuffer_r(h, plane, -s.max_round, 8);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GEOSGeom_getXMin_r(h, inner, &x0);
    GEOSGeom_getYMin_r(h, inner, &y0);
    GEOSGeom_getXMax_r(h, inner, &x1);
    GEOSGeom_getYMax_r(h, inner, &y1);
    const double pitch = 2.0 * s.max_round - s.overlap;
    std::vector<GEOSGeometry *> rows;
    for (double y = y0 + pitch / 2; y < y1; y += pitch) {
        GEOSCoordSequence *q = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, q, 0, x0 - 1, y);
        GEOSCoordSeq_setXY_r(h, q, 1, x1 + 1, y);
        rows.push_back(GEOSGeom_createLineString_r(h, q));
    }
    GEOSGeometry *lines = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, rows.data(), (unsigned)rows.size());
    GEOSGeometry *hatch = GEOSIntersection_r(h, lines, inner);
    GEOSGeometry *ring_area = GEOSBuffer_r(h, plane, -s.overlap, 8);
    GEOSGeometry *ring = GEOSBoundary_r(h, ring_area);
    r.seconds = since(t0);
    r.strokes = GEOSGetNumGeometries_r(h, hatch) + GEOSGetNumGeometries_r(h, ring);
    if (getenv("BENCH_FILL_QUALITY")) {
        const auto q0 = std::chrono::steady_clock::now();
        std::vector<GEOSGeometry *> parts;
        for (int k = 0; k < GEOSGetNumGeometries_r(h, hatch); k++)
            parts.push_back(GEOSBuffer_r(h, GEOSGetGeometryN_r(h, hatch, k), s.max_round, quadsegs()));
        for (int k = 0; k < GEOSGetNumGeometries_r(h, ring); k++)
            parts.push_back(GEOSBuffer_r(h, GEOSGetGeometryN_r(h, ring, k), s.overlap, quadsegs()));
        quality(h, plane, parts, &r);
        r.quality_seconds = since(q0);
        for (GEOSGeometry *g : parts)
            GEOSGeom_destroy_r(h, g);
    }
    for (GEOSGeometry *g : {plane, inner, lines, hatch, ring_area, ring})
        GEOSGeom_destroy_r(h, g);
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
    if (r.strokes > 0) {
        state.counters["strokes"] = r.strokes;
        state.counters["strokes_per_s"] = r.seconds > 0 ? r.strokes / r.seconds : 0;
        state.counters["islands"] = r.islands;
    }
    if (r.attempts_islands > 0) {
        state.counters["arcs"] = r.arcs;
        state.counters["attempts_max"] = r.attempts_max;
        state.counters["attempts_mean"] = r.attempts_mean;
        state.counters["islands_retried"] = r.retried;
        state.counters["islands_tried"] = r.attempts_islands;
        state.counters["slowest_island_s"] = r.slowest_island_s;
        state.counters["slowest_island_attempts"] = r.slowest_island_attempts;
    }
    if (r.uncovered_mm2 >= 0) {
        state.counters["uncovered_mm2"] = r.uncovered_mm2;
        state.counters["overfill_mm2"] = r.overfill_mm2;
        state.counters["uncovered_u2"] = r.uncovered_u2;
        state.counters["overfill_u2"] = r.overfill_u2;
        state.counters["uncovered_frac"] = r.copper_u2 > 0 ? r.uncovered_u2 / r.copper_u2 : 0;
        state.counters["overfill_frac"] = r.copper_u2 > 0 ? r.overfill_u2 / r.copper_u2 : 0;
        state.counters["quality_s"] = r.quality_seconds;
    }
}

void BM_FillContour(benchmark::State &state, bool prefill)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    in_child(state, [=]() { return fill_contour(m, prefill); }, false);
}

void BM_Prefill(benchmark::State &state)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    in_child(state, [=]() { return prefill(m); }, false);
}

void BM_FillPeer(benchmark::State &state)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    in_child(state, [=]() { return fill_peer(m); }, false);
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

void BM_FillPieces(benchmark::State &state, bool geos_peer)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    report r;
    for (auto _ : state) {
        if (!bench::run_in_child<report>(state, [=]() { return geos_peer ? fill_pieces_geos(m) : fill_pieces_ours(m); },
                                         &r))
            return;
    }
    state.counters["pieces"] = r.cuts;
    state.counters["strokes"] = r.yes;
    state.counters["failed"] = r.status;
    state.counters["pieces_per_s"] = r.seconds > 0 ? r.cuts / r.seconds : 0;
    state.counters["strokes_per_piece"] = r.cuts > 0 ? r.yes / r.cuts : 0;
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
BENCHMARK_CAPTURE(BM_FillPieces, ours, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FillPieces, geos, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FillContour, prefill_on, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FillContour, prefill_off, false)->Apply(sizes);
BENCHMARK(BM_FillPeer)->Apply(sizes);
BENCHMARK(BM_Prefill)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Queries, disc, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Queries, stroke, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Queries, geos, 2)->Apply(sizes);

BENCHMARK_MAIN();
