/*
 * Shape utilities: the profile cut by a rout path and the area swept by a
 * tool.  Every case runs in a fresh child (cold, no warm-up for anyone);
 * the workload is made outside the clock.
 *
 * BM_Rout/<peer>/<strokes>/<gaps>: a ring of round-capped LINE strokes 2 mm
 *   wide along a 300 x 200 mm outline with 10 mm corner radii, closed (0)
 *   or with 20 bridges left standing (20),
 *   ours: mat__util_rout2prf;
 *   geos: (closed ring only) GEOSBufferWithStyle_r of the centre lines with
 *         round caps, its exterior ring as a polygon buffered by -r.
 *   Counter: area of the profile.
 * BM_Drive/<peer>/<trajectory>: a 0.2 mm square tool along a 100 mm SEG (0)
 *   or a quarter ARC of that length (1),
 *   ours: mat__util_drive;
 *   geos: GEOSUnaryUnion_r of the same tool copies our call lays (one every
 *         L / trunc(5 L W H / (A min(W, H))) along the segment, every chord
 *         of the arc likewise).
 *   Counter: area.
 * BM_Fill/<peer>/<pad>: a 50 mm square (0) or round (1) pad filled at
 *   min_round 0.1 mm, max_round 2 mm,
 *   ours: mat__util_fill;
 *   geos: GEOSBuffer_r steps inward by the same distances (0.1 mm three
 *         times, then doubling up to 0.5 mm), each from the ring before,
 *         the round pad as a 256-gon, quadrant segments 8.
 *   Counters: rings (geos) or strokes (ours).
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <vector>

#include <geos_c.h>

#include "bench_child.h"
#include "tov/tov_log.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/fill/mat_fill.h"
#include "mat/path/mat_util.h"
#include "mat/shape/mat_poly.h"

namespace {

const double MM = 400000.0; /* units per millimetre */
const int R_CUT = 40000;     /* a 2 mm cutter */

struct report {
    double seconds = 0;
    double area = 0;
    double status = 0;
    double count = 0;
};

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void in_child(benchmark::State &state, const std::function<report()> &fn)
{
    for (auto _ : state) {
        report r;
        const std::function<report()> quiet = [&] {
            tov__log_disable_stdout(); /* the engine's progress lines */
            return fn();
        };
        if (!bench::run_in_child(state, quiet, &r))
            return;
        state.counters["area"] = r.area;
        if (r.status != 0)
            state.counters["status"] = r.status;
        if (r.count != 0)
            state.counters["count"] = r.count;
    }
}

/* n points clockwise along a rounded rectangle's centre line. */
std::vector<point> outline(int n)
{
    const double w = 300 * MM, h = 200 * MM, rc = 10 * MM;
    const double straight = 2 * (w - 2 * rc) + 2 * (h - 2 * rc), perim = straight + 2 * M_PI * rc;
    std::vector<point> pts;
    for (int i = 0; i < n; i++) {
        double s = perim * i / n;
        /* walk: left side up, top-left arc, top right, ... (clockwise) */
        const double seg[8] = {h - 2 * rc, M_PI * rc / 2, w - 2 * rc, M_PI * rc / 2,
                               h - 2 * rc, M_PI * rc / 2, w - 2 * rc, M_PI * rc / 2};
        int k = 0;
        while (k < 7 && s > seg[k]) {
            s -= seg[k];
            k++;
        }
        double x = 0, y = 0;
        const double t = s / rc;
        switch (k) {
        case 0: x = 0, y = rc + s; break;
        case 1: x = rc - rc * cos(t), y = h - rc + rc * sin(t); break;
        case 2: x = rc + s, y = h; break;
        case 3: x = w - rc + rc * sin(t), y = h - rc + rc * cos(t); break;
        case 4: x = w, y = h - rc - s; break;
        case 5: x = w - rc + rc * cos(t), y = rc - rc * sin(t); break;
        case 6: x = w - rc - s, y = 0; break;
        default: x = rc - rc * sin(t), y = rc - rc * cos(t); break;
        }
        pts.push_back({(int)lround(x), (int)lround(y)});
    }
    return pts;
}

std::vector<shape> ring(int n, int gaps)
{
    const std::vector<point> pts = outline(n);
    std::vector<shape> s((size_t)n);
    for (int i = 0; i < n; i++) {
        memset(&s[(size_t)i], 0, sizeof(shape));
        s[(size_t)i].type = MAT_SHAPE_LINE;
        point a = pts[(size_t)i], b = pts[(size_t)((i + 1) % n)];
        if (gaps > 0 && i % (n / gaps) == n / gaps / 2) /* a bridge: the stroke stops halfway */
            b = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        s[(size_t)i].s.line.seg = {a, b};
        s[(size_t)i].s.line.w = MAT_W_MAKE(R_CUT, MAT_CAP_ROUND);
    }
    return s;
}

report rout_ours(const std::vector<shape> &s)
{
    report r;
    mat_cont_struc *prof = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__util_rout2prf(s.data(), (int)s.size(), (int)(5 * MM), &prof);
    r.seconds = since(t0);
    if (prof) {
        mat__cont_calc_area(prof, &r.area);
        r.area = fabs(r.area);
    }
    mat__cont_free(prof);
    return r;
}

report rout_geos(const std::vector<shape> &s)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> lines;
    for (const shape &x : s) {
        GEOSCoordSequence *cs = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, cs, 0, x.s.line.seg.ps.x, x.s.line.seg.ps.y);
        GEOSCoordSeq_setXY_r(h, cs, 1, x.s.line.seg.pe.x, x.s.line.seg.pe.y);
        lines.push_back(GEOSGeom_createLineString_r(h, cs));
    }
    GEOSGeometry *ml = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), (unsigned)lines.size());
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    GEOSGeometry *cut = GEOSBufferWithStyle_r(h, ml, R_CUT, 8, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5.0);
    const GEOSGeometry *poly = GEOSGetNumGeometries_r(h, cut) > 1 ? GEOSGetGeometryN_r(h, cut, 0) : cut;
    GEOSGeometry *shell = GEOSGeom_createPolygon_r(h, GEOSGeom_clone_r(h, GEOSGetExteriorRing_r(h, poly)), nullptr, 0);
    GEOSGeometry *prof = GEOSBuffer_r(h, shell, -R_CUT, 8);
    r.seconds = since(t0);
    GEOSArea_r(h, prof, &r.area);
    for (GEOSGeometry *g : {ml, cut, shell, prof})
        GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return r;
}

void BM_Rout(benchmark::State &state)
{
    const std::vector<shape> s = ring((int)state.range(1), (int)state.range(2));
    if (state.range(0) == 0)
        in_child(state, [&] { return rout_ours(s); });
    else
        in_child(state, [&] { return rout_geos(s); });
}
BENCHMARK(BM_Rout)
    ->ArgNames({"geos", "strokes", "gaps"})
    ->Args({0, 1000, 0})
    ->Args({1, 1000, 0})
    ->Args({0, 1000, 20})
    ->Args({0, 10000, 0})
    ->Args({1, 10000, 0})
    ->Args({0, 10000, 20})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/* ---- swept area ---- */

const int TOOL = 40000; /* half side of a 0.2 mm square */

shape trajectory(int kind)
{
    shape t;
    memset(&t, 0, sizeof(t));
    const double L = 100 * MM;
    if (kind == 0) {
        t.type = MAT_SHAPE_SEG;
        t.s.seg = {{0, 0}, {(int)L, (int)(L / 3)}};
    } else {
        const int R = (int)lround(L / (M_PI / 2));
        t.type = MAT_SHAPE_CURVE;
        t.s.curve = {{R, 0}, {0, R}, {0, 0}, 0};
    }
    return t;
}

/* The copies our call lays along one segment. */
void seg_copies(point ps, point pe, std::vector<point> *out)
{
    const double L = hypot((double)ps.x - pe.x, (double)ps.y - pe.y);
    const int n = (int)trunc(L * 5.0 / (2.0 * TOOL));
    for (int k = 0; k <= n; k++) {
        const double t = (double)k / (n > 0 ? n : 1);
        out->push_back({(int)trunc(t * ps.x + (1 - t) * pe.x), (int)trunc(t * ps.y + (1 - t) * pe.y)});
    }
}

report drive_ours(const shape &t)
{
    report r;
    mat_cont_struc *tool = nullptr;
    mat__cont_limits2poly(-TOOL, -TOOL, TOOL, TOOL, &tool);
    mat_cont_struc *res = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__util_drive(tool, &t, &res);
    r.seconds = since(t0);
    if (res)
        mat__cont_calc_area(res, &r.area);
    r.area = fabs(r.area);
    mat__cont_free(res);
    mat__cont_free(tool);
    return r;
}

report drive_geos(const shape &t)
{
    std::vector<point> at;
    if (t.type == MAT_SHAPE_SEG) {
        seg_copies(t.s.seg.ps, t.s.seg.pe, &at);
    } else {
        double *p = nullptr;
        int n = 0;
        mat__util_break_arc(&t.s.curve, 10000, &p, &n);
        std::vector<point> pts;
        for (int i = 0; i + 1 < n; i += 2)
            pts.push_back({(int)lround(p[i]), (int)lround(p[i + 1])});
        for (size_t i = 0; i + 1 < pts.size(); i++)
            seg_copies(pts[i], pts[i + 1], &at);
    }
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> sq;
    for (const point &c : at) {
        GEOSCoordSequence *cs = GEOSCoordSeq_create_r(h, 5, 2);
        const double xs[5] = {-1, -1, 1, 1, -1}, ys[5] = {-1, 1, 1, -1, -1};
        for (unsigned k = 0; k < 5; k++)
            GEOSCoordSeq_setXY_r(h, cs, k, c.x + xs[k] * TOOL, c.y + ys[k] * TOOL);
        sq.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0));
    }
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, sq.data(), (unsigned)sq.size());
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
    r.seconds = since(t0);
    GEOSArea_r(h, u, &r.area);
    GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, coll);
    GEOS_finish_r(h);
    return r;
}

void BM_Drive(benchmark::State &state)
{
    const shape t = trajectory((int)state.range(1));
    if (state.range(0) == 0)
        in_child(state, [&] { return drive_ours(t); });
    else
        in_child(state, [&] { return drive_geos(t); });
}
BENCHMARK(BM_Drive)
    ->ArgNames({"geos", "arc"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/* ---- concentric fill ---- */

const int FILL_MIN = 40000, FILL_MAX = 800000; /* 0.1 mm, 2 mm */
const int PAD_HALF = 10000000;                 /* a 50 mm pad */

mat_cont_struc *fill_pad(int round)
{
    mat_cont_struc *c = nullptr;
    if (!round) {
        mat__cont_limits2poly(-PAD_HALF, -PAD_HALF, PAD_HALF, PAD_HALF, &c);
        return c;
    }
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle = {{0, 0}, PAD_HALF};
    mat__cont_shape(&s, &c);
    return c;
}

report fill_ours(int round)
{
    report r;
    mat_cont_struc *pad = fill_pad(round);
    fill_lines fl;
    mat__fill_construct(&fl, 0);
    fill_setup fs;
    memset(&fs, 0, sizeof(fs));
    fs.min_round = FILL_MIN;
    fs.max_round = FILL_MAX;
    const auto t0 = std::chrono::steady_clock::now();
    r.status = mat__util_fill(pad, &fl, &fs);
    r.seconds = since(t0);
    r.count = fl.num + fl.num_arcs;
    mat__fill_destruct(&fl);
    mat__cont_free(pad);
    return r;
}

report fill_geos(int round)
{
    GEOSContextHandle_t h = GEOS_init_r();
    const int n = round ? 256 : 4;
    GEOSCoordSequence *cs = GEOSCoordSeq_create_r(h, (unsigned)n + 1, 2);
    for (int k = 0; k <= n; k++) {
        const double a = -2 * M_PI * (k % n) / n + (round ? 0 : M_PI / 4);
        const double rad = round ? PAD_HALF : PAD_HALF * M_SQRT2;
        GEOSCoordSeq_setXY_r(h, cs, (unsigned)k, rad * cos(a), rad * sin(a));
    }
    GEOSGeometry *g = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0);
    report r;
    const auto t0 = std::chrono::steady_clock::now();
    int b = FILL_MIN;
    for (int ring = 0;; ring++) {
        GEOSGeometry *next = GEOSBuffer_r(h, g, -(double)(b > 100 ? b : 100), 8);
        GEOSGeom_destroy_r(h, g);
        g = next;
        if (!g || GEOSisEmpty_r(h, g))
            break;
        r.count++;
        if (ring > 1)
            b = 2 * b < FILL_MAX / 4 ? 2 * b : FILL_MAX / 4;
    }
    r.seconds = since(t0);
    if (g)
        GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return r;
}

void BM_Fill(benchmark::State &state)
{
    const int round = (int)state.range(1);
    if (state.range(0) == 0)
        in_child(state, [&] { return fill_ours(round); });
    else
        in_child(state, [&] { return fill_geos(round); });
}
BENCHMARK(BM_Fill)
    ->ArgNames({"geos", "pad"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
