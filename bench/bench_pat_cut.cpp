/*
 * The pattern fill's border work on a plane less its clearance holes,
 * beside GEOS doing the same, in the same run.
 *
 *   BM_PatCut/<case>/M       the plane of board::plane_with_holes(M) less
 *                            its holes (one mat__cop_do outside the
 *                            clock), its first island, a
 *                            pattern of 0.6 mm dots and 0.2 mm strokes at
 *                            1.1 mm pitch over its box; the shapes that
 *                            cross the island's border (decided by GEOS
 *                            outside the clock):
 *       cut      mat_pat_cut_shapes: one boolean operation (union of the
 *                shapes, intersected with the island) and the
 *                decomposition of the result
 *       engine   the same boolean operation alone (mat__cop_do)
 *       geos     GEOSUnaryUnion_r of the shapes, then GEOSIntersection_r
 *                with the island
 *   BM_PatStrips/<case>/M    0.2 mm frame strips around every hole:
 *       strips   mat_pat_frame_strips (rings, their union, decomposition)
 *       geos     GEOS buffers of the holes, united, less the holes
 *   BM_PatClip/<mode>/M      every stroke of the pattern clipped to the
 *                            island eroded by its reach
 *                            (mat_pat_clip_lines): with a 2-D index of
 *                            the eroded island's edges, or walking them
 *   BM_PatRelation/<mode>/M  the relation of every pattern shape on the
 *                            island's box to the island through the
 *                            distance query, DIST_MODE_FULL or
 *                            DIST_MODE_FULL_BOUND with bound 1.
 *
 * Times are CPU seconds of a cold call in a forked child.  Counters:
 * seconds, shapes, result pieces, peak RSS.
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
#include "mat/plan/mat_pat_int.h"
#include "mat/query/mat_dist.h"
#include "tov/tov_mem.h"

namespace {

// Holds plain numbers only, no pointers, because it is carried out of a forked child where a
// pointer would mean nothing to the parent. The fields start at zero, so a case that never sets
// one reports 0. status holds a return code in the cut, strips and clip cases but a count of
// failed queries in relation_case.
struct report {
    double seconds = 0;
    double shapes = 0, pieces = 0, status = 0;
};

// Reads the CPU time of the whole process, so time spent waiting is left out and the work of
// several threads would be summed. Only the difference of two readings is used.
double cpu_now()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Installed as both the notice and the error handler, so GEOS prints nothing. A failing GEOS call
// then shows only in its return value.
void geos_quiet(const char *, ...) {}

/* The plane less its holes in one boolean operation; its first island. */
mat_cont_struc *plane_less_holes(int m)
{
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(board::plane_with_holes(m), &owned);
    // Operand 0 is the plane and each later operand is one hole, so the single call computes the
    // plane minus all the holes.
    ops[0].op = MAT_COP_OP_UNION;
    for (size_t i = 1; i < ops.size(); i++)
        ops[i].op = MAT_COP_OP_DIFF;
    mat_cont_struc *cont = nullptr, *island = nullptr;
    if (mat__cop_do(ops.data(), (int)ops.size(), &cont, nullptr) != 0 || cont == nullptr)
        return nullptr;
    // The whole contour is freed while the island is returned, so this relies on
    // mat__cont_get_island giving a contour of its own. The caller then owns the island. Null
    // stands for any failed step.
    if (mat__cont_make_inh(&cont) != 0 || mat__cont_get_island(cont, 0, &island) != 0)
        return nullptr;
    mat__cont_free(cont);
    return island;
}

/* Dots and strokes at 1.1 mm pitch over the box. */
std::vector<shape> pattern_over(const limits &box)
{
    // r is the dot radius and hw half the stroke width. In a cell starting at 0, the dot covers 0
    // to 0.6 mm and the stroke's centre line runs from 0.6 to 1.1 mm. Its round caps add 0.1 mm at
    // both ends, so it overlaps this dot and the next one. Each row is therefore one connected
    // chain, while rows stay 0.5 mm apart.
    const int pitch = (int)(1.1 * board::MM), r = (int)(0.3 * board::MM), hw = (int)(0.1 * board::MM);
    std::vector<shape> v;
    // The counters are 64-bit so that the step past x_max or y_max cannot wrap around and keep the
    // loop running. The bounds are inclusive, so the last column and row may stick out of the box.
    for (long long x = box.x_min; x <= box.x_max; x += pitch)
        for (long long y = box.y_min; y <= box.y_max; y += pitch) {
            shape c;
            memset(&c, 0, sizeof c);
            c.type = MAT_SHAPE_CIRCLE;
            c.s.circle = {{(int)x + r, (int)y + r}, r};
            v.push_back(c);
            shape l;
            memset(&l, 0, sizeof l);
            l.type = MAT_SHAPE_LINE;
            l.s.line.seg = {{(int)x + 2 * r, (int)y + r}, {(int)x + pitch, (int)y + r}};
            // The packed width carries the half width, not the full one; geos_shape reads it back
            // with MAT_W_GET_R and uses it directly as a buffer radius.
            l.s.line.w = MAT_W_MAKE(hw, MAT_CAP_ROUND);
            v.push_back(l);
        }
    return v;
}

// Turns a pattern shape into a polygon that the caller must destroy. Anything that is not a circle
// is read as a line, which holds for what pattern_over makes. With 8 segments per quarter turn a
// dot becomes a 32-sided polygon with its corners on the circle, so it is slightly smaller than
// the true dot: about 0.0014 mm at the middle of a side for r = 0.3 mm.
GEOSGeometry *geos_shape(GEOSContextHandle_t h, const shape &s)
{
    if (s.type == MAT_SHAPE_CIRCLE) {
        GEOSGeometry *p = GEOSGeom_createPointFromXY_r(h, s.s.circle.pc.x, s.s.circle.pc.y);
        GEOSGeometry *b = GEOSBuffer_r(h, p, s.s.circle.r, 8);
        GEOSGeom_destroy_r(h, p);
        return b;
    }
    GEOSCoordSequence *q = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, q, 0, s.s.line.seg.ps.x, s.s.line.seg.ps.y);
    GEOSCoordSeq_setXY_r(h, q, 1, s.s.line.seg.pe.x, s.s.line.seg.pe.y);
    GEOSGeometry *l = GEOSGeom_createLineString_r(h, q);
    GEOSGeometry *b = GEOSBuffer_r(h, l, MAT_W_GET_R(s.s.line.w), 8);
    // The line string took over the coordinate sequence, so destroying the line frees both.
    GEOSGeom_destroy_r(h, l);
    return b;
}

/* A GEOS polygon of one ring of a contour polygon, arcs flattened. */
GEOSGeometry *geos_ring_poly(GEOSContextHandle_t h, const mat_cont_struc *poly)
{
    std::vector<std::pair<double, double>> pts;
    for (int e = 0; e < poly->e.poly.nedge; e++) {
        // The edge records of a polygon begin two records after its head record.
        const mat_cont_struc *rec = &poly[2 + e];
        // Only the start point of an edge is stored, since its end is the start of the next edge.
        if (MAT_REC_TYPE(rec) != MAT_CONT_TYPE_CURVE) {
            pts.push_back({(double)rec->e.seg.ps.x, (double)rec->e.seg.ps.y});
            continue;
        }
        const mat_curve &c = rec->e.curve;
        const double r = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
        double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
        double a1 = atan2((double)c.pe.y - c.pc.y, (double)c.pe.x - c.pc.x);
        const bool cw = MAT_CURVE_GET_CW(c.flags);
        double sweep = cw ? a0 - a1 : a1 - a0;
        // Both angles lie between -pi and pi, so an arc across the cut gives a negative
        // difference. Counter-clockwise from 170 to -170 degrees gives -340, corrected to 20.
        // Equal start and end points give 0, which becomes a full circle.
        if (sweep <= 0)
            sweep += 2 * M_PI;
        // Every arc gets 16 points whatever its sweep, so a full circle is stepped by 22.5
        // degrees. The loop stops before the end point, which the next edge supplies; adding it
        // here would duplicate a vertex.
        const int n = 16;
        for (int k = 0; k < n; k++) {
            const double a = a0 + (cw ? -1 : 1) * sweep * k / n;
            pts.push_back({c.pc.x + r * cos(a), c.pc.y + r * sin(a)});
        }
    }
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pts.size() + 1, 2);
    // The index wraps at the end to repeat the first point, as GEOS requires a linear ring to be
    // closed.
    for (unsigned i = 0; i <= pts.size(); i++)
        GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].first, pts[i % pts.size()].second);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

/* The island as one GEOS polygon, and its holes. */
GEOSGeometry *geos_island(GEOSContextHandle_t h, const mat_cont_struc *island, std::vector<GEOSGeometry *> *holes)
{
    // The list gives each polygon's record offset within the island and tells the outer ring from
    // the holes. It is allocated by the call and freed here once the rings are converted.
    mat_cont_poly_entry *list = nullptr;
    int n = 0;
    mat__cont_get_sorted_poly(island, &list, &n);
    GEOSGeometry *outer = nullptr;
    std::vector<GEOSGeometry *> hs;
    for (int i = 0; i < n; i++) {
        GEOSGeometry *g = geos_ring_poly(h, island + list[i].nr);
        if (list[i].is_island)
            outer = g;
        else
            hs.push_back(g);
    }
    tov__mem_free(list, 1, __FILE__, __LINE__);
    // The collection takes ownership of the hole polygons, so destroying it below frees them too.
    // Uniting them first means one difference call is enough, and the parts of the union serve as
    // the separate holes handed out.
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, hs.data(), (unsigned)hs.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
    GEOSGeometry *d = GEOSDifference_r(h, outer, u);
    GEOSGeom_destroy_r(h, coll);
    GEOSGeom_destroy_r(h, outer);
    if (holes) {
        const int k = GEOSGetNumGeometries_r(h, u);
        // GEOSGetGeometryN_r returns a part still owned by the union, which is destroyed right
        // after, so each hole is cloned for the caller.
        for (int i = 0; i < k; i++)
            holes->push_back(GEOSGeom_clone_r(h, GEOSGetGeometryN_r(h, u, i)));
    }
    GEOSGeom_destroy_r(h, u);
    return d;
}

/* The pattern shapes that cross the island's border. */
std::vector<shape> crossing_shapes(GEOSContextHandle_t h, const mat_cont_struc *island, GEOSGeometry *g_island)
{
    std::vector<shape> all = pattern_over(island[1].e.lim.limits), out;
    // Preparing the island once lets the tests on all the shapes reuse its index. The island must
    // outlive the prepared geometry.
    const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, g_island);
    for (const shape &s : all) {
        GEOSGeometry *g = geos_shape(h, s);
        // A shape wholly outside fails the first test and one strictly inside fails the second. A
        // shape that lies inside but touches the border is kept, because proper containment allows
        // no contact with the boundary.
        if (GEOSPreparedIntersects_r(h, prep, g) == 1 && GEOSPreparedContainsProperly_r(h, prep, g) != 1)
            out.push_back(s);
        GEOSGeom_destroy_r(h, g);
    }
    GEOSPreparedGeom_destroy_r(h, prep);
    return out;
}

// The selector picks 0 for the pattern cut, 1 for the boolean operation alone and 2 for GEOS. All
// three get the same list of crossing shapes, built before the clock starts, so their times can be
// compared.
report cut_case(int m, int which)
{
    report r;
    mat_cont_struc *island = plane_less_holes(m);
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    GEOSGeometry *g_island = geos_island(h, island, nullptr);
    std::vector<shape> cut = crossing_shapes(h, island, g_island);
    r.shapes = (double)cut.size();
    if (which == 0) {
        int n = 1, cap = 100;
        shape *fill = (shape *)tov__mem_malloc(cap * (int)sizeof(shape), 1, __FILE__, __LINE__);
        n = 0;
        const double t0 = cpu_now();
        // n goes in by value as 0 and comes back through its address as the number of pieces. The
        // array and its capacity also go in by address, so fill must be read again after the call.
        r.status = mat_pat_cut_shapes(island, &fill, n, cap, cut.data(), (int)cut.size(), &n, &cap);
        r.seconds = cpu_now() - t0;
        r.pieces = n;
        mat_pat_free_shapes(fill, n);
    } else if (which == 1) {
        // One slot more than there are shapes: 500 shapes give 501 operands, with the island last.
        // It has to follow the unions so that the intersection applies to all of them together.
        // The operand borrows the island and does not copy it.
        std::vector<cont_op> ops(cut.size() + 1);
        for (size_t i = 0; i < cut.size(); i++) {
            memset(&ops[i], 0, sizeof ops[i]);
            ops[i].shape = cut[i];
            ops[i].op = MAT_COP_OP_UNION;
        }
        memset(&ops.back(), 0, sizeof ops.back());
        ops.back().shape.type = MAT_SHAPE_CONT;
        ops.back().shape.s.cont = island;
        ops.back().op = MAT_COP_OP_INTERSECT;
        mat_cont_struc *res = nullptr;
        const double t0 = cpu_now();
        r.status = mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
        r.seconds = cpu_now() - t0;
        // This counts polygons of the result contour, not decomposed shapes, so it need not match
        // the pieces of the cut case. A null result counts as 0.
        int np = 0;
        if (res)
            mat__cont_count_poly(res, &np);
        r.pieces = np;
    } else {
        std::vector<GEOSGeometry *> gs;
        for (const shape &s : cut)
            gs.push_back(geos_shape(h, s));
        // The shapes are converted and collected before the clock starts, so only the union and
        // the intersection are timed.
        GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, gs.data(), (unsigned)gs.size());
        const double t0 = cpu_now();
        GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
        GEOSGeometry *x = GEOSIntersection_r(h, u, g_island);
        r.seconds = cpu_now() - t0;
        r.pieces = GEOSGetNumGeometries_r(h, x);
    }
    GEOS_finish_r(h);
    return r;
}

report strips_case(int m, int which)
{
    report r;
    mat_cont_struc *island = plane_less_holes(m);
    const int frame = (int)(0.2 * board::MM);
    if (which == 0) {
        pat_const pc;
        memset(&pc, 0, sizeof pc);
        pc.cont_margin = pc.island_margin = 1000;
        pc.island_frame = frame;
        sa border;
        const double t0 = cpu_now();
        r.status = mat_pat_frame_strips(island, &pc, &border);
        r.seconds = cpu_now() - t0;
        r.pieces = border.n;
        // The strip array is freed only when the call succeeded, after its count has been read.
        if (r.status == 0)
            mat_pat_sa_free(&border);
        return r;
    }
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    std::vector<GEOSGeometry *> holes;
    // Only the holes are wanted here; the island polygon that is returned is not used.
    geos_island(h, island, &holes);
    const double t0 = cpu_now();
    std::vector<GEOSGeometry *> grown;
    // Mitred joins keep corners sharp, and the limit of 5 cuts off only very acute ones. A 1 mm
    // square hole with a 0.2 mm frame grows to a 1.4 mm square, which leaves a strip of 0.96
    // square mm once the hole is subtracted.
    for (GEOSGeometry *g : holes)
        grown.push_back(GEOSBufferWithStyle_r(h, g, frame, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 5));
    GEOSGeometry *c1 = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, grown.data(), (unsigned)grown.size());
    GEOSGeometry *c2 = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, holes.data(), (unsigned)holes.size());
    // All holes are united before the difference so that a frame reaching into a neighbouring hole
    // is cut there as well. Frames that overlap merge, so holes less than 0.4 mm apart can share
    // one piece.
    GEOSGeometry *u1 = GEOSUnaryUnion_r(h, c1), *u2 = GEOSUnaryUnion_r(h, c2);
    GEOSGeometry *d = GEOSDifference_r(h, u1, u2);
    r.seconds = cpu_now() - t0;
    r.pieces = GEOSGetNumGeometries_r(h, d);
    GEOS_finish_r(h);
    return r;
}

report relation_case(int m, int mode)
{
    report r;
    mat_cont_struc *island = plane_less_holes(m);
    std::vector<shape> all = pattern_over(island[1].e.lim.limits);
    shape is;
    memset(&is, 0, sizeof is);
    is.type = MAT_SHAPE_CONT;
    is.s.cont = island;
    r.shapes = (double)all.size();
    const double t0 = cpu_now();
    for (const shape &s : all) {
        // The record is both input and output, so it is cleared and given its bound of 1 again for
        // each shape; otherwise one query's result would feed the next.
        mat_dist d;
        memset(&d, 0, sizeof d);
        d.dist = 1;
        if (mat__dist(&s, &is, &d, mode) != 0)
            r.status++;
        // Adds 1 for a shape that meets the island or surrounds it. The pattern shape is argument
        // 1 and the island argument 2, so 2_IN_1 means the island lies within the shape.
        r.pieces += d.intersect || d.inclusion == MAT_DIST_INC_2_IN_1;
    }
    r.seconds = cpu_now() - t0;
    return r;
}

report clip_case(int m, int walk)
{
    report r;
    mat_cont_struc *island = plane_less_holes(m);
    std::vector<shape> all = pattern_over(island[1].e.lim.limits);
    sa lines, out;
    mat_pat_sa_init(&lines, 100);
    mat_pat_sa_init(&out, 100);
    for (const shape &s : all)
        if (s.type == MAT_SHAPE_LINE)
            mat_pat_sa_add(1000, &lines, &s);
    r.shapes = lines.n;
    // The switch takes no object, so it applies to the whole process and must be set before the
    // call. Running in a forked child keeps it from affecting other cases.
    mat_pat_set_clip_walk(walk);
    const double t0 = cpu_now();
    r.status = mat_pat_clip_lines(&lines, island, &out);
    r.seconds = cpu_now() - t0;
    r.pieces = out.n;
    return r;
}

void BM_PatClip(benchmark::State &state, int walk)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    for (auto _ : state) {
        report r;
        // Each iteration runs the case in a child, and a false return ends the benchmark without
        // setting counters.
        if (!bench::run_in_child<report>(state, [&]() -> report { return clip_case(m, walk); }, &r))
            return;
        state.counters["shapes"] = r.shapes;
        state.counters["pieces"] = r.pieces;
        // The status counter appears only when it is not zero, so its presence in the output marks
        // a failed call.
        if (r.status != 0)
            state.counters["status"] = r.status;
    }
}

void BM_PatCut(benchmark::State &state, int which)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    for (auto _ : state) {
        report r;
        if (!bench::run_in_child<report>(state, [&]() -> report { return cut_case(m, which); }, &r))
            return;
        state.counters["shapes"] = r.shapes;
        state.counters["pieces"] = r.pieces;
        if (r.status != 0)
            state.counters["status"] = r.status;
    }
}

void BM_PatStrips(benchmark::State &state, int which)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    for (auto _ : state) {
        report r;
        if (!bench::run_in_child<report>(state, [&]() -> report { return strips_case(m, which); }, &r))
            return;
        // No shapes counter is given here, because strips_case leaves that field at 0.
        state.counters["pieces"] = r.pieces;
        if (r.status != 0)
            state.counters["status"] = r.status;
    }
}

void BM_PatRelation(benchmark::State &state, int mode)
{
    const int m = (int)state.range(0);
    board::plane_with_holes(m);
    for (auto _ : state) {
        report r;
        if (!bench::run_in_child<report>(state, [&]() -> report { return relation_case(m, mode); }, &r))
            return;
        state.counters["shapes"] = r.shapes;
        // The pieces field is reported as crossing, since relation_case uses it to count shapes
        // and not result parts.
        state.counters["crossing"] = r.pieces;
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int m : {1000, 10000})
        b->Args({m});
    // Manual time is needed because the work happens in another process, which the library's own
    // timers would not measure. One iteration keeps the library from repeating these long runs.
    b->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

// The second argument becomes part of the benchmark's name, as in BM_PatCut/cut/1000, and the
// third is passed as the selector. The number must agree with the branches in cut_case.
BENCHMARK_CAPTURE(BM_PatCut, cut, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PatCut, engine, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PatCut, geos, 2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PatStrips, strips, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PatStrips, geos, 1)->Apply(sizes);
// Here the number is the walk flag: 0 uses the edge index and 1 walks the edges.
BENCHMARK_CAPTURE(BM_PatClip, index, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PatClip, walk, 1)->Apply(sizes);
// The mode constant is passed unchanged to mat__dist.
BENCHMARK_CAPTURE(BM_PatRelation, full, DIST_MODE_FULL)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PatRelation, full_bound, DIST_MODE_FULL_BOUND)->Apply(sizes);

} // namespace
BENCHMARK_MAIN();
