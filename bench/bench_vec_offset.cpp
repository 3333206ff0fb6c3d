/*
 * Offsetting single long outlines.
 *
 * BM_OffsetOurs, BM_OffsetGeos, BM_OffsetClipper, each /<edges>/<grow>: one crenellated outline of 10^3, 10^4 or 10^5
 * edges (about 2000 units per edge, battlements 3000 units deep, every
 * fifth edge an arc bulging outward) offset by +1000 (grow 1) or -600
 * (grow 0).  Ours is mat__vec_offset_poly; the peers are GEOS's
 * GEOSBufferWithStyle_r and Clipper 1's ClipperOffset with mitre joins
 * (limit 10) on the same outline flattened to a sagitta of 20 units.  The
 * input is converted outside the clock.  Counters: edges, out_vertices
 * and, for ours, engine_calls (tries of the retry ladder per offset) and
 * result_hash (FNV-1a of the result's records, 32 bits, to compare builds);
 * for ours and GEOS, minor_faults (page faults per offset, which cost
 * CPU time that instruction counts do not show).
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <sys/resource.h>

#include <vector>

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include "mat/boolean/mat_vec_drive.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"

namespace {

struct Outline {
    std::vector<mat_cont_struc> edges;
    std::vector<point> flat; /* the flattened ring, clockwise */
};

/* Crenellated clockwise ring of n edges. */
Outline make_outline(int n)
{
    Outline o;
    const double R = n * 2000.0 / (2 * M_PI);
    std::vector<point> v((size_t)n);
    for (int i = 0; i < n; i++) {
        const double a = -2 * M_PI * i / n;
        const double r = (i / 2) % 2 ? R - 3000 : R;
        v[(size_t)i] = {(int)lround(r * cos(a)), (int)lround(r * sin(a))};
    }
    for (int i = 0; i < n; i++) {
        mat_cont_struc e;
        memset(&e, 0, sizeof e);
        const point ps = v[(size_t)i], pe = v[(size_t)((i + 1) % n)];
        const bool arc = i % 5 == 0 && (i / 2) % 2 == 0;
        if (arc) {
            /* Centre on the inner side, radius twice the chord. */
            const double mx = (ps.x + pe.x) / 2.0, my = (ps.y + pe.y) / 2.0;
            const double cx = pe.x - ps.x, cy = pe.y - ps.y, c = hypot(cx, cy);
            const double h = sqrt(4 * c * c - c * c / 4);
            MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_CURVE);
            e.e.curve.ps = ps;
            e.e.curve.pe = pe;
            e.e.curve.pc = {(int)lround(mx - cy / c * h), (int)lround(my + cx / c * h)};
            MAT_CURVE_SET_CW(e.e.curve.flags, 1);
            const double r = 2 * c, a0 = atan2(ps.y - e.e.curve.pc.y, ps.x - e.e.curve.pc.x);
            const double a1 = atan2(pe.y - e.e.curve.pc.y, pe.x - e.e.curve.pc.x);
            double sw = a1 - a0;
            while (sw > 0)
                sw -= 2 * M_PI;
            const int k = (int)ceil(fabs(sw) / (2 * acos(1 - 20 / r)));
            o.flat.push_back(ps);
            for (int j = 1; j < k; j++) {
                const double t = a0 + sw * j / k;
                o.flat.push_back({(int)lround(e.e.curve.pc.x + r * cos(t)), (int)lround(e.e.curve.pc.y + r * sin(t))});
            }
        } else {
            MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
            e.e.seg.ps = ps;
            e.e.seg.pe = pe;
            o.flat.push_back(ps);
        }
        o.edges.push_back(e);
    }
    return o;
}

mat_cont_struc *to_poly(Outline &o)
{
    mat_cont_struc *p = nullptr;
    if (mat__poly_create((int)o.edges.size() + 2, &p) != 0)
        return nullptr;
    std::vector<mat_cont_struc> copy = o.edges;
    if (mat__poly_add_edges(&p, copy.data(), (int)copy.size()) != 0 || mat__poly_close(p) != 0)
        return nullptr;
    return p;
}

/* FNV-1a over the result's records, folded to 32 bits so that the counter
 * (a double) holds it exactly. */
double result_hash(const mat_cont_struc *c)
{
    int nrec = 0;
    if (mat__cont_get_nrec(c, &nrec) != 0)
        return -1;
    unsigned long long h = 1469598103934665603ull;
    const unsigned char *b = (const unsigned char *)c;
    for (size_t k = 0; k < (size_t)nrec * sizeof(mat_cont_struc); k++)
        h = (h ^ b[k]) * 1099511628211ull;
    return (double)(unsigned)(h ^ (h >> 32));
}

long minor_faults()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double distance_of(const benchmark::State &state)
{
    return state.range(1) ? 1000.0 : -600.0;
}

void BM_OffsetOurs(benchmark::State &state)
{
    Outline o = make_outline((int)state.range(0));
    mat_cont_struc *p = to_poly(o);
    long long out_vertices = 0;
    double hash = 0;
    const int calls0 = mat_vec_test_engine_calls();
    const long faults0 = minor_faults();
    for (auto _ : state) {
        mat_cont_struc *out = nullptr;
        if (mat__vec_offset_poly(p, distance_of(state), 0, &out) != 0 || !out) {
            state.SkipWithError("offset failed");
            break;
        }
        int edges = 0;
        mat__cont_holes_isls(out, nullptr, nullptr, &edges);
        out_vertices = edges;
        hash = result_hash(out);
        mat__cont_free(out);
    }
    mat__cont_free(p);
    state.counters["engine_calls"] = (double)(mat_vec_test_engine_calls() - calls0) / (double)state.iterations();
    state.counters["edges"] = (double)state.range(0);
    state.counters["out_vertices"] = (double)out_vertices;
    state.counters["result_hash"] = hash;
    state.counters["minor_faults"] = (double)(minor_faults() - faults0) / (double)state.iterations();
}

void quiet(const char *, ...) {}

void BM_OffsetGeos(benchmark::State &state)
{
    Outline o = make_outline((int)state.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, quiet);
    GEOSContext_setErrorHandler_r(h, quiet);
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)o.flat.size() + 1, 2);
    for (unsigned i = 0; i <= o.flat.size(); i++)
        GEOSCoordSeq_setXY_r(h, s, i, o.flat[i % o.flat.size()].x, o.flat[i % o.flat.size()].y);
    GEOSGeometry *g = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
    long long out_vertices = 0;
    const long faults0 = minor_faults();
    for (auto _ : state) {
        GEOSGeometry *b = GEOSBufferWithStyle_r(h, g, distance_of(state), 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 10);
        out_vertices = GEOSGetNumCoordinates_r(h, b);
        GEOSGeom_destroy_r(h, b);
    }
    state.counters["minor_faults"] = (double)(minor_faults() - faults0) / (double)state.iterations();
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    state.counters["edges"] = (double)state.range(0);
    state.counters["out_vertices"] = (double)out_vertices;
}

void BM_OffsetClipper(benchmark::State &state)
{
    Outline o = make_outline((int)state.range(0));
    ClipperLib::Path path;
    for (point q : o.flat)
        path.push_back(ClipperLib::IntPoint(q.x, q.y));
    long long out_vertices = 0;
    for (auto _ : state) {
        ClipperLib::ClipperOffset co(10.0, 20.0);
        co.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths sol;
        co.Execute(sol, distance_of(state));
        out_vertices = 0;
        for (const auto &r : sol)
            out_vertices += (long long)r.size();
    }
    state.counters["edges"] = (double)state.range(0);
    state.counters["out_vertices"] = (double)out_vertices;
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int n : {1000, 10000, 100000})
        for (int grow : {1, 0})
            b->Args({n, grow});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_OffsetOurs)->Apply(sizes);
BENCHMARK(BM_OffsetGeos)->Apply(sizes);
BENCHMARK(BM_OffsetClipper)->Apply(sizes);
BENCHMARK_MAIN();
