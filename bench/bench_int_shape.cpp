/*
 * The shape-pair dispatch and the contour intersections:
 * - mat__int on 10^6 SEG/SEG and SEG/CURVE pairs against the pair routines
 *   called directly (the dispatch's own cost is the ratio);
 * - a circle against a plane of one island and 10^3, 10^4, 10^5 holes,
 *   through the hole index and with the index taken away (per query);
 * - two 10^4-edge contours crossing 10^3 times, beside GEOS intersecting
 *   the two boundaries.
 */
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <math.h>
#include <string.h>

#include <random>
#include <utility>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/query/mat_int.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_mem.h"

namespace {

// Compares ways of intersecting shapes on inputs that are built once and kept in function-local
// statics, so the building falls in the first benchmark to ask for them, ahead of its timed loop.
// Dispatched and direct runs read the same ShapePairs, indexed and unindexed circle queries the
// same Plane sizes, and the contour run and its GEOS peer the same Rings, which is what makes the
// figures comparable. Each run but the GEOS one collects results in a List reused from query to
// query. The random generators have fixed seeds, so a rerun meets the same geometry.
const int kPairs = 1000000;

struct List {
    ip l;
    List()
    {
        // Cleared first, so that mat__int_construct starts from zeros and not from stack garbage.
        memset(&l, 0, sizeof l);
        mat__int_construct(&l, 8);
    }
    ~List() { mat__int_destruct(&l); }
};

/* Segment pairs and segment/arc pairs near each other, as shapes. */
struct ShapePairs {
    // Entries with the same index belong together: seg_b[i] and curve[i] are both placed around
    // the midpoint of seg_a[i].
    std::vector<shape> seg_a, seg_b, curve;
    ShapePairs()
    {
        std::mt19937_64 rng(3);
        std::uniform_int_distribution<int> c(-1000000, 1000000), d(-200000, 200000);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int i = 0; i < kPairs; i++) {
            shape a, b, k;
            a.type = b.type = MAT_SHAPE_SEG;
            k.type = MAT_SHAPE_CURVE;
            // Braced initialisers are evaluated left to right, so the order of the random draws,
            // and with it the geometry, is fixed.
            point p = {c(rng), c(rng)}, q = {p.x + d(rng), p.y + d(rng)};
            point m = {p.x + (q.x - p.x) / 2, p.y + (q.y - p.y) / 2};
            a.s.seg = mat_seg{p, q};
            // The four draws are independent, so m need not be the midpoint of b; each end lies
            // within 100000 units of m per axis. With m.x = 0 and x draws of 50000 and 80000, b
            // runs from -25000 to 40000 in x.
            b.s.seg = mat_seg{{m.x - d(rng) / 2, m.y - d(rng) / 2}, {m.x + d(rng) / 2, m.y + d(rng) / 2}};
            double r = 1000 + u(rng) * 100000, t0 = u(rng) * 2 * M_PI, t1 = u(rng) * 2 * M_PI;
            // The centre stays within 50000 units of m per axis while the radius runs from 1000 to
            // 101000, so some arcs meet the segment and others miss it.
            point pc = {m.x + (int)(d(rng) / 4), m.y + (int)(d(rng) / 4)};
            k.s.curve.pc = pc;
            k.s.curve.ps = point{(int)lround(pc.x + r * cos(t0)), (int)lround(pc.y + r * sin(t0))};
            k.s.curve.pe = point{(int)lround(pc.x + r * cos(t1)), (int)lround(pc.y + r * sin(t1))};
            // A random low bit, so both flag values turn up about equally often.
            k.s.curve.flags = (int)(rng() & 1);
            seg_a.push_back(a);
            seg_b.push_back(b);
            curve.push_back(k);
        }
    }
};

const ShapePairs &shape_pairs()
{
    static ShapePairs p;
    return p;
}

} // namespace

static void BM_DispatchSegSeg(benchmark::State &state)
{
    const ShapePairs &p = shape_pairs();
    List L;
    long long found = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++) {
            // One benchmark iteration covers all the pairs; SetItemsProcessed below turns the time
            // into a rate per pair.
            mat__int(&p.seg_a[i], &p.seg_b[i], &L.l, 0);
            found += L.l.num;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_DispatchSegSeg)->Unit(benchmark::kMillisecond);

static void BM_DirectSegSeg(benchmark::State &state)
{
    const ShapePairs &p = shape_pairs();
    List L;
    long long found = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++) {
            // Same pairs, same order and same last argument as BM_DispatchSegSeg, so the
            // difference in time is the cost of going through mat__int.
            mat__int_seg2seg(&p.seg_a[i].s.seg, &p.seg_b[i].s.seg, &L.l, 0);
            found += L.l.num;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_DirectSegSeg)->Unit(benchmark::kMillisecond);

static void BM_DispatchSegCurve(benchmark::State &state)
{
    const ShapePairs &p = shape_pairs();
    List L;
    long long found = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++) {
            /* the curve first: the dispatch turns the pair round */
            mat__int(&p.curve[i], &p.seg_a[i], &L.l, 0);
            found += L.l.num;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_DispatchSegCurve)->Unit(benchmark::kMillisecond);

static void BM_DirectSegCurve(benchmark::State &state)
{
    const ShapePairs &p = shape_pairs();
    List L;
    long long found = 0;
    for (auto _ : state)
        for (int i = 0; i < kPairs; i++) {
            // The pair routine takes the segment first, whereas BM_DispatchSegCurve passes the
            // curve first; the ratio of the two therefore includes turning the pair round.
            mat__int_seg2curve(&p.seg_a[i].s.seg, &p.curve[i].s.curve, &L.l, 0);
            found += L.l.num;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_DirectSegCurve)->Unit(benchmark::kMillisecond);

namespace {

/* A square polygon record by record: clockwise for an island. */
mat_cont_struc *box_poly(int x0, int y0, int x1, int y1, bool island)
{
    mat_cont_struc *p = nullptr;
    // Four edges plus two further records, the same edges + 2 sizing that ring_cont uses.
    mat__poly_create(6, &p);
    // Up, right, down and back: clockwise with y pointing up. Swapping v[1] and v[3] keeps the
    // start corner and reverses the direction, which gives a hole.
    point v[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    if (!island)
        std::swap(v[1], v[3]);
    mat_cont_struc e[4];
    memset(e, 0, sizeof e);
    for (int i = 0; i < 4; i++) {
        MAT_REC_SET_TYPE(&e[i], MAT_CONT_TYPE_SEG);
        e[i].e.seg.ps = v[i];
        e[i].e.seg.pe = v[(i + 1) % 4];
    }
    mat__poly_add_edges(&p, e, 4);
    mat__poly_close(p);
    // The caller owns the polygon; Plane frees it as soon as it has been added to the contour.
    return p;
}

/* One island holding a g x g grid of square holes; side and pitch in
 * units. */
struct Plane {
    mat_cont_struc *indexed = nullptr, *plain = nullptr;
    int side = 0;
    explicit Plane(int holes)
    {
        // The grid is square, so the hole count is rounded: 1000 gives g = 32 and 1024 holes,
        // 10000 gives exactly 100 x 100, and 100000 gives g = 316 and 99856 holes.
        const int g = (int)lround(sqrt((double)holes)), pitch = 40000;
        side = g * pitch + pitch;
        mat__cont_create(2, &indexed);
        mat_cont_struc *isl = box_poly(0, 0, side, side, true);
        mat__cont_add_phys_poly(isl, &indexed);
        mat__poly_free(isl);
        for (int i = 0; i < g; i++)
            for (int j = 0; j < g; j++) {
                // Holes are 20000 wide with gaps of 20000 between them. For g = 32 the last one
                // spans 1260000 to 1280000 inside a side of 1320000, so no hole touches the
                // island's edge.
                int x = pitch / 2 + i * pitch, y = pitch / 2 + j * pitch;
                mat_cont_struc *h = box_poly(x, y, x + pitch / 2, y + pitch / 2, false);
                mat__cont_add_phys_poly(h, &indexed);
                mat__poly_free(h);
            }
        // Runs after the last hole has been added, so that the index covers them all; the
        // duplicate for the unindexed runs is taken from the finished contour.
        mat__cont_make_inh(&indexed);
        mat__cont_dup(indexed, &plain);
    }
    ~Plane()
    {
        mat__cont_free(indexed);
        mat__cont_free(plain);
    }
};

Plane &plane_of(int holes)
{
    // All three planes are built on the first call, whichever size is asked for, and any count
    // other than 1000 or 10000 selects the largest.
    static Plane p3(1000), p4(10000), p5(100000);
    return holes == 1000 ? p3 : holes == 10000 ? p4 : p5;
}

void circle_queries(benchmark::State &state, bool indexed)
{
    Plane &pl = plane_of((int)state.range(0));
    // Seeded afresh in each run, so the indexed and unindexed benchmarks of one size query
    // identical circles.
    std::mt19937_64 rng(4);
    std::uniform_int_distribution<int> pos(0, pl.side);
    const int nq = 256;
    std::vector<shape> circles(nq);
    for (shape &c : circles) {
        c.type = MAT_SHAPE_CIRCLE;
        // The circle spans 60000 units against a pitch of 40000, so it reaches only a few holes
        // however large the plane is; the crossings per query stay roughly level while the hole
        // count grows.
        c.s.circle = mat_circle{{pos(rng), pos(rng)}, 30000};
    }
    shape cont;
    cont.type = MAT_SHAPE_CONT;
    cont.s.cont = indexed ? pl.indexed : pl.plain;
    List L;
    long long found = 0;
    for (auto _ : state)
        for (const shape &c : circles) {
            mat__int(&c, &cont, &L.l, 0);
            found += L.l.num;
        }
    benchmark::DoNotOptimize(found);
    // The reported time is for a batch of 256 circles; the item rate is the figure per query.
    state.SetItemsProcessed(state.iterations() * nq);
    state.counters["points_per_query"] = (double)found / (double)(state.iterations() * nq);
}

} // namespace

static void BM_CircleAgainstPlaneIndexed(benchmark::State &state) { circle_queries(state, true); }
BENCHMARK(BM_CircleAgainstPlaneIndexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

static void BM_CircleAgainstPlaneUnindexed(benchmark::State &state) { circle_queries(state, false); }
BENCHMARK(BM_CircleAgainstPlaneUnindexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

namespace {

/* Two closed rings of n vertices: a circle of radius R and a wave about it
 * whose 500 periods cross the circle 1000 times. */
struct Rings {
    std::vector<point> a, b;
    mat_cont_struc *ca = nullptr, *cb = nullptr;
    explicit Rings(int n)
    {
        const double R = 5e6, amp = 2e4;
        for (int i = 0; i < n; i++) {
            double t = -2 * M_PI * i / n; /* clockwise */
            a.push_back({(int)lround(R * cos(t)), (int)lround(R * sin(t))});
            // The phase moves by 2 pi / 20, about 0.314, per vertex when n is 10000. Without the
            // 0.3 offset every tenth vertex of b would fall on a vertex of a; with it the radius
            // goes from about R + 5910 at i = 0 to R - 283 at i = 1, so the crossing lies inside
            // an edge.
            double r = R + amp * sin(500 * t + 0.3);
            b.push_back({(int)lround(r * cos(t)), (int)lround(r * sin(t))});
        }
        ca = ring_cont(a);
        cb = ring_cont(b);
    }
    static mat_cont_struc *ring_cont(const std::vector<point> &v)
    {
        std::vector<mat_cont_struc> e(v.size());
        memset(e.data(), 0, e.size() * sizeof(mat_cont_struc));
        for (size_t i = 0; i < v.size(); i++) {
            MAT_REC_SET_TYPE(&e[i], MAT_CONT_TYPE_SEG);
            e[i].e.seg.ps = v[i];
            // The modulo joins the last vertex to the first, closing the ring.
            e[i].e.seg.pe = v[(i + 1) % v.size()];
        }
        mat_cont_struc *p = nullptr, *c = nullptr;
        mat__poly_create((int)v.size() + 2, &p);
        mat__poly_add_edges(&p, e.data(), (int)e.size());
        mat__poly_close(p);
        mat__cont_create(2, &c);
        mat__cont_add_phys_poly(p, &c);
        mat__poly_free(p);
        return c;
    }
    ~Rings()
    {
        mat__cont_free(ca);
        mat__cont_free(cb);
    }
};

Rings &rings()
{
    static Rings r(10000);
    return r;
}

} // namespace

static void BM_ContourAgainstContour(benchmark::State &state)
{
    Rings &r = rings();
    List L;
    long long found = 0;
    for (auto _ : state) {
        mat_int_cont2cont(r.ca, r.cb, &L.l, 0);
        found += L.l.num;
    }
    state.counters["points"] = (double)found / (double)state.iterations();
}
BENCHMARK(BM_ContourAgainstContour)->Unit(benchmark::kMillisecond);

static void BM_ContourAgainstContourGeos(benchmark::State &state)
{
    Rings &r = rings();
    GEOSContextHandle_t h = GEOS_init_r();
    auto ring = [&](const std::vector<point> &v) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)v.size() + 1, 2);
        // Runs one past the end so that the first vertex is repeated. The rings stay line strings,
        // so the intersection is that of the outlines and not of the areas.
        for (size_t i = 0; i <= v.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, (unsigned)i, v[i % v.size()].x, v[i % v.size()].y);
        return GEOSGeom_createLineString_r(h, s);
    };
    GEOSGeometry *ga = ring(r.a), *gb = ring(r.b);
    long long found = 0;
    for (auto _ : state) {
        GEOSGeometry *x = GEOSIntersection_r(h, ga, gb);
        found += GEOSGetNumGeometries_r(h, x);
        // Freed inside the loop, so the peer's time includes releasing its result.
        GEOSGeom_destroy_r(h, x);
    }
    state.counters["points"] = (double)found / (double)state.iterations();
    // The geometries go before the context, since they are destroyed through it.
    GEOSGeom_destroy_r(h, ga);
    GEOSGeom_destroy_r(h, gb);
    GEOS_finish_r(h);
}
BENCHMARK(BM_ContourAgainstContourGeos)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
