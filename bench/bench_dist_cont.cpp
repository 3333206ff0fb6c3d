/*
 * Distances against a plane of one 10^3-edge island with 10^3, 10^4 and
 * 10^5 ten-edge holes (radius 25000 units, 100000 apart: about 0.25 mm): small shapes (a circle, a stroke, a small contour)
 * measured against the plane with its hole index, against its unindexed
 * duplicate, and GEOS's distance of the same shapes to the same polygon
 * with holes.  Then two 10^4-edge contours 50 units apart, bounded
 * (bound 100) against unbounded.  Items per second is the figure to read.
 */
#include <benchmark/benchmark.h>

#include <geos_c.h>
#include <math.h>
#include <string.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_cont.h"
#include "tov/tov_mem.h"

namespace {

// Both the query lists and the item counts use this number, so items per second means single
// distance queries in all three plane benchmarks.
const int kQueries = 64;

// Lays out one closed polygon as a record array: header in record 0, bounding box in record 1,
// then one segment per point. Orientation is not checked, so the caller must order the points to
// suit the flag: here islands run clockwise and holes counter-clockwise. The caller frees the
// result with mat__cont_free.
mat_cont_struc *poly_of(const std::vector<point> &pts, bool island)
{
    const int n = (int)pts.size();
    mat_cont_struc *p = (mat_cont_struc *)tov__mem_malloc((n + 2) * (int)sizeof(mat_cont_struc), 0, __FILE__, __LINE__);
    memset(p, 0, (size_t)(n + 2) * sizeof(mat_cont_struc));
    MAT_REC_SET_TYPE(&p[0], MAT_CONT_TYPE_POLY);
    p[0].e.poly.nedge = n;
    p[0].e.poly.nalloc = n + 2;
    p[0].e.poly.ntop = -1;
    p[0].e.poly.ytop = -INT_MAX;
    p[0].e.poly.next_isl = -1;
    MAT_POLY_SET_ISLAND(&p[0], island);
    MAT_POLY_SET_CHECKED(&p[0], 1);
    MAT_REC_SET_TYPE(&p[1], MAT_CONT_TYPE_LIM);
    limits lim = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < n; i++) {
        mat_cont_struc *r = &p[i + 2];
        MAT_REC_SET_TYPE(r, MAT_CONT_TYPE_SEG);
        r->e.seg.ps = pts[i];
        // The modulo closes the outline: with n = 4 the last segment, i = 3, runs from pts[3] back
        // to pts[0].
        r->e.seg.pe = pts[(i + 1) % n];
        lim.x_min = std::min(lim.x_min, pts[i].x);
        lim.y_min = std::min(lim.y_min, pts[i].y);
        lim.x_max = std::max(lim.x_max, pts[i].x);
        lim.y_max = std::max(lim.y_max, pts[i].y);
    }
    p[1].e.lim.limits = lim;
    return p;
}

/* n points on a circle, counter-clockwise unless cw. */
std::vector<point> ngon(point c, double r, int n, bool cw)
{
    std::vector<point> v;
    for (int k = 0; k < n; k++) {
        // The sign of the angle sets the direction. With c at the origin, r = 10, n = 4 and cw
        // set, the points are (10,0), (0,-10), (-10,0), (0,10).
        const double a = 2 * M_PI * k / n * (cw ? -1 : 1);
        v.push_back(point{(int)lround(c.x + r * cos(a)), (int)lround(c.y + r * sin(a))});
    }
    return v;
}

// GEOS accepts a linear ring only when its last coordinate equals its first, so the first point is
// repeated: ten points become eleven coordinates. The points must not be empty. The ring takes
// over the coordinate sequence, and the caller owns the ring until a polygon takes it.
GEOSGeometry *ring(GEOSContextHandle_t h, const std::vector<point> &pts)
{
    std::vector<double> xy;
    for (const point &p : pts) {
        xy.push_back(p.x);
        xy.push_back(p.y);
    }
    xy.push_back(pts[0].x);
    xy.push_back(pts[0].y);
    return GEOSGeom_createLinearRing_r(h, GEOSCoordSeq_copyFromBuffer_r(h, xy.data(), (unsigned)xy.size() / 2, 0, 0));
}

struct Plane {
    GEOSContextHandle_t h = GEOS_init_r();
    mat_cont_struc *indexed = nullptr, *plain = nullptr;
    GEOSGeometry *geos = nullptr;
    /* the queries: outlines of circles and strokes, small contours */
    std::vector<shape> shapes;
    // One entry per shape, so index q fits both vectors; entries for contour shapes stay zeroed.
    // smalls has entries for contour shapes only and needs its own counter.
    std::vector<outline> outlines;
    std::vector<mat_cont_struc *> smalls;
    std::vector<GEOSGeometry *> geos_queries;

    explicit Plane(int holes)
    {
        // The holes fill a g by g grid row by row. For 1000 holes g is 32 and side is 3300000: 31
        // full rows and a last one of 8, with centres from 100000 to 3200000.
        const int g = (int)ceil(sqrt((double)holes)), pitch = 100000, side = g * pitch + pitch;
        /* the island: a square border of 1000 segments, clockwise */
        std::vector<point> border;
        for (int k = 0; k < 250; k++)
            border.push_back(point{0, side * k / 250});
        for (int k = 0; k < 250; k++)
            border.push_back(point{side * k / 250, side});
        for (int k = 0; k < 250; k++)
            border.push_back(point{side, side - side * k / 250});
        for (int k = 0; k < 250; k++)
            border.push_back(point{side - side * k / 250, 0});
        // Each ten-edge hole takes 12 records, and the border 1002, because of the header and box
        // records. This only reserves room: TwoLarge starts from 2 and adds polygons of 10002
        // records.
        mat__cont_create(2 + (int)(1002 + (size_t)holes * 12), &indexed);
        mat_cont_struc *isl = poly_of(border, true);
        mat__cont_add_phys_poly(isl, &indexed);
        mat__cont_free(isl);
        std::vector<GEOSGeometry *> geos_holes;
        for (int i = 0; i < holes; i++) {
            const point c = {pitch + (i % g) * pitch, pitch + (i / g) * pitch};
            const std::vector<point> pts = ngon(c, 25000, 10, false);
            mat_cont_struc *hole = poly_of(pts, false);
            mat__cont_add_phys_poly(hole, &indexed);
            mat__cont_free(hole);
            geos_holes.push_back(ring(h, pts));
        }
        mat__cont_make_inh(&indexed);
        // Duplicated after mat__cont_make_inh, so the copy derives from the prepared contour and
        // not from the order in which the holes were added.
        mat__cont_dup(indexed, &plain);
        // The polygon takes ownership of the border ring and the hole rings, so the destructor
        // destroys geos alone and never the rings.
        geos = GEOSGeom_createPolygon_r(h, ring(h, border), geos_holes.data(), (unsigned)geos_holes.size());

        // The fixed seed repeats the same queries on each run with the same standard library. An
        // extra draw anywhere in the loop would shift every later query.
        std::mt19937_64 rng(7);
        // Centres keep 50000 away from the edge of the square, so circles stay inside it, but a
        // stroke can reach 60000 along each axis and may cross the border.
        std::uniform_int_distribution<int> pos(pitch / 2, side - pitch / 2), len(-60000, 60000);
        for (int q = 0; q < kQueries; q++) {
            const point c = {pos(rng), pos(rng)};
            shape s;
            memset(&s, 0, sizeof s);
            // The three kinds take turns: 64 queries give 22 circles, 21 strokes and 21 contours.
            if (q % 3 == 0) {
                s.type = MAT_SHAPE_CIRCLE;
                s.s.circle = mat_circle{c, 10000};
                GEOSGeometry *p = GEOSGeom_createPointFromXY_r(h, c.x, c.y);
                // With 16 segments per quarter the buffer is a 64-gon inscribed in the circle. Its
                // edges lie up to about 12 units inside radius 10000, so GEOS distances can differ
                // slightly from the others.
                geos_queries.push_back(GEOSBuffer_r(h, p, 10000, 16));
                GEOSGeom_destroy_r(h, p);
            } else if (q % 3 == 1) {
                s.type = MAT_SHAPE_LINE;
                s.s.line.seg = mat_seg{c, {c.x + len(rng), c.y + len(rng)}};
                s.s.line.w = MAT_W_MAKE(3000, MAT_CAP_ROUND);
                double xy[4] = {(double)c.x, (double)c.y, (double)s.s.line.seg.pe.x, (double)s.s.line.seg.pe.y};
                GEOSGeometry *l =
                    GEOSGeom_createLineString_r(h, GEOSCoordSeq_copyFromBuffer_r(h, xy, 2, 0, 0));
                geos_queries.push_back(GEOSBuffer_r(h, l, 3000, 16));
                GEOSGeom_destroy_r(h, l);
            } else {
                // The shape carries only its type here; the geometry goes to smalls, and pass()
                // pairs the two by order.
                s.type = MAT_SHAPE_CONT;
                const std::vector<point> pts = ngon(c, 15000, 8, true);
                mat_cont_struc *small = nullptr;
                mat__cont_create(12, &small);
                mat_cont_struc *p = poly_of(pts, true);
                mat__cont_add_phys_poly(p, &small);
                mat__cont_free(p);
                smalls.push_back(small);
                geos_queries.push_back(GEOSGeom_createPolygon_r(h, ring(h, pts), nullptr, 0));
            }
            shapes.push_back(s);
            outline o;
            // Zeroing leaves o.s null for contour shapes, which the destructor tests before
            // freeing. Outlines are computed here to keep that work out of the timed loop.
            memset(&o, 0, sizeof o);
            if (s.type != MAT_SHAPE_CONT)
                mat_dist_shape_outline(&s, &o);
            outlines.push_back(o);
        }
    }
    // The GEOS objects must go before GEOS_finish_r, since destroying them needs the live handle.
    ~Plane()
    {
        for (outline &o : outlines)
            if (o.s)
                TOV_FREE(o.s);
        for (mat_cont_struc *c : smalls)
            mat__cont_free(c);
        for (GEOSGeometry *g : geos_queries)
            GEOSGeom_destroy_r(h, g);
        GEOSGeom_destroy_r(h, geos);
        mat__cont_free(indexed);
        mat__cont_free(plain);
        GEOS_finish_r(h);
    }

    /* one pass over the queries against the given contour */
    long long pass(const mat_cont_struc *target) const
    {
        long long sum = 0;
        size_t next_small = 0;
        for (size_t q = 0; q < shapes.size(); q++) {
            mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
            // The counter moves on contour shapes only: q = 2 reads smalls[0], q = 5 reads
            // smalls[1]. This holds as long as the constructor fills smalls in query order.
            if (shapes[q].type == MAT_SHAPE_CONT)
                mat_dist_cont2cont(smalls[next_small++], target, &d, DIST_MODE_FULL, 0);
            else
                mat_dist_outline2cont(&outlines[q], true, target, DIST_MODE_FULL, 0, &d);
            sum += d.dist;
        }
        return sum;
    }
};

// Builds a plane at the first request for a hole count and keeps it until the program exits. The
// library may call a benchmark function several times to settle its iteration count, and the cache
// spares a rebuild each time. Callers fetch the plane before their timed loop.
Plane &plane(int holes)
{
    static std::map<int, std::unique_ptr<Plane>> planes;
    auto &p = planes[holes];
    if (!p)
        p = std::make_unique<Plane>(holes);
    return *p;
}

void BM_PlaneIndexed(benchmark::State &state)
{
    Plane &p = plane((int)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.pass(p.indexed));
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_PlaneUnindexed(benchmark::State &state)
{
    Plane &p = plane((int)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.pass(p.plain));
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_PlaneGeos(benchmark::State &state)
{
    Plane &p = plane((int)state.range(0));
    for (auto _ : state) {
        double sum = 0;
        for (GEOSGeometry *q : p.geos_queries) {
            double d = 0;
            // This is the plain distance call on the unprepared polygon, so no prepared geometry
            // is reused between queries.
            GEOSDistance_r(p.h, q, p.geos, &d);
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(BM_PlaneIndexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneUnindexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneGeos)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

/* Two 10^4-gons of radius 10^6 whose nearest vertices are 50 apart. */
struct TwoLarge {
    mat_cont_struc *a = nullptr, *b = nullptr;
    TwoLarge()
    {
        const int r = 1000000;
        mat__cont_create(2, &a);
        mat__cont_create(2, &b);
        // The first vertex, at angle 0, lies at (-25, 0).
        mat_cont_struc *p = poly_of(ngon(point{-r - 25, 0}, r, 10000, true), true);
        mat__cont_add_phys_poly(p, &a);
        mat__cont_free(p);
        // Vertex 5000, at angle -pi, lies at (25, 0), which gives the gap of 50. This needs an
        // even number of vertices; with an odd one no vertex would face the other contour.
        p = poly_of(ngon(point{r + 25, 0}, r, 10000, true), true);
        mat__cont_add_phys_poly(p, &b);
        mat__cont_free(p);
    }
    ~TwoLarge()
    {
        mat__cont_free(a);
        mat__cont_free(b);
    }
};

void BM_LargePairBounded(benchmark::State &state)
{
    static TwoLarge t;
    for (auto _ : state) {
        mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
        mat_dist_cont2cont(t.a, t.b, &d, DIST_MODE_FULL, 100);
        benchmark::DoNotOptimize(d.dist);
        // The true gap lies within the bound of 100, so bounding must not change the answer.
        if (d.dist != 50)
            state.SkipWithError("bounded distance is not 50");
    }
}

void BM_LargePairUnbounded(benchmark::State &state)
{
    static TwoLarge t;
    for (auto _ : state) {
        mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
        mat_dist_cont2cont(t.a, t.b, &d, DIST_MODE_FULL, 0);
        benchmark::DoNotOptimize(d.dist);
        if (d.dist != 50)
            state.SkipWithError("distance is not 50");
    }
}

/* The literal loop: every pair of the two contours read. */
void BM_LargePairExhaustive(benchmark::State &state)
{
    static TwoLarge t;
    // This switch outlives the function, so it is reset after the loop; otherwise later contour
    // distances would also run exhaustively.
    mat_dist_cont_set_exhaustive(1);
    for (auto _ : state) {
        mat_dist d = {{0, 0}, {0, 0}, 0, 0, 0};
        mat_dist_cont2cont(t.a, t.b, &d, DIST_MODE_FULL, 0);
        benchmark::DoNotOptimize(d.dist);
    }
    mat_dist_cont_set_exhaustive(0);
}

BENCHMARK(BM_LargePairBounded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargePairUnbounded)->Unit(benchmark::kMicrosecond);
// One pass covers 10^4 by 10^4, or 10^8, edge pairs, hence a single iteration and milliseconds.
BENCHMARK(BM_LargePairExhaustive)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
