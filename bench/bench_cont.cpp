/*
 * The island/hole hierarchy and the contours of shapes.
 *
 * Single-island ordering: one island of 10^3 segments with 10^4 or 10^5
 * ten-edge holes; the peer tests the same hole start points against the
 * same island with Boost.Geometry `within`.  General ordering: 10^3 to 10^5
 * polygons nested two deep (islands each holding a hole, in shuffled
 * order).  Contours of shapes: 10^6 board-like shapes (60% lines, 20%
 * circles, 10% rectangles, 10% arcs); the peer builds the same polygons
 * from precomputed edges.
 */
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_poly.h"
#include "tests/mat/mat_test_fixtures.h"

namespace bg = boost::geometry;
using BPt = bg::model::d2::point_xy<double>;
using BPoly = bg::model::polygon<BPt, true, false>;

namespace {

/* A star island of 10^3 vertices and n ten-edge holes on a grid inside
 * its inscribed square. */
struct Plane {
    // Owned by the Plane and released in the destructor, so a Plane must not be copied: both
    // objects would free the same contour.
    mat_cont_struc *cont = nullptr;
    BPoly island;
    // The first vertex of each hole, in the order the holes are added. The peer tests exactly
    // these points.
    std::vector<BPt> starts;
    explicit Plane(int holes)
    {
        // The fixed seed gives the same star on each run, so timings can be compared.
        std::mt19937_64 rng(5);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double R = 4e8;
        std::vector<point> outer;
        for (int i = 0; i < 1000; i++) {
            // The negative angle makes the ring clockwise, which is the order BPoly declares.
            // BPoly is also declared open, so the first point is not repeated at the end. The
            // radius varies between 0.95 R and R.
            const double t = -2 * M_PI * i / 1000, r = R * (0.95 + 0.05 * u(rng));
            outer.push_back({(int)lround(r * cos(t)), (int)lround(r * sin(t))});
        }
        std::vector<mat_cont_struc *> polys = {fx_poly_pts(outer, true)};
        for (const point &p : outer)
            bg::append(island.outer(), BPt(p.x, p.y));
        // The smallest square grid that takes all holes: 100000 gives side 317, whose last row
        // stays empty.
        const int side = (int)ceil(sqrt((double)holes));
        // The hole grid spans -0.6 R to 0.6 R. Its corners are about 0.85 R from the centre, below
        // the star's smallest vertex radius of 0.95 R, so no hole reaches the outline.
        const double half = R * 0.6, step = 2 * half / side;
        for (int k = 0; k < holes; k++) {
            // Centres lie in the middle of their cells. With 10000 holes step is 4.8e6, so the
            // first centre is at -2.4e8 + 2.4e6 = -2.376e8 on both axes. The radius of 0.3 step
            // leaves at least 0.4 step between neighbours.
            const double cx = -half + step * (k % side + 0.5), cy = -half + step * (k / side + 0.5);
            std::vector<point> ring;
            for (int j = 0; j < 10; j++) {
                const double t = 2 * M_PI * j / 10; /* counter-clockwise */
                ring.push_back({(int)lround(cx + step * 0.3 * cos(t)), (int)lround(cy + step * 0.3 * sin(t))});
            }
            starts.push_back(BPt(ring[0].x, ring[0].y));
            polys.push_back(fx_poly_pts(ring, false));
        }
        cont = fx_cont(polys);
    }
    ~Plane() { mat__cont_free(cont); }
};

/* n polygons: islands each holding one hole, shuffled. */
struct Nest {
    mat_cont_struc *cont = nullptr;
    explicit Nest(int n)
    {
        std::mt19937_64 rng(6);
        // An odd n loses one polygon, since only whole island and hole pairs are made.
        const int pairs = n / 2, side = (int)ceil(sqrt((double)pairs));
        std::vector<mat_cont_struc *> polys;
        for (int k = 0; k < pairs; k++) {
            // A pitch of 200000 against islands of 150000 leaves gaps of 50000, so islands never
            // touch and each hole has exactly one possible parent.
            const int x = (k % side) * 200000, y = (k / side) * 200000;
            polys.push_back(fx_rect(x, y, x + 150000, y + 150000, true));
            polys.push_back(fx_rect(x + 20000, y + 20000, x + 60000, y + 60000, false));
        }
        // After the shuffle a hole may come before its island or far from it, so the parent has to
        // be found from the geometry and not from the order of the input.
        std::shuffle(polys.begin(), polys.end(), rng);
        cont = fx_cont(polys);
    }
    ~Nest() { mat__cont_free(cont); }
};

} // namespace

static void BM_MakeInhSingleIsland(benchmark::State &state)
{
    Plane plane((int)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        mat_cont_struc *c = nullptr;
        // The ordering works on the contour it is given, so each iteration needs a fresh unordered
        // copy. Copying and freeing are kept out of the measured time.
        mat__cont_dup(plane.cont, &c);
        state.ResumeTiming();
        // Record 2 holds the first polygon. As Plane has a single island, that polygon must end
        // the island chain with -1. The record is read only if the call succeeded.
        if (mat__cont_make_inh(&c) != 0 || c[2].e.poly.next_isl != -1)
            state.SkipWithError("ordering failed");
        state.PauseTiming();
        mat__cont_free(c);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MakeInhSingleIsland)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_BoostWithinPeer(benchmark::State &state)
{
    Plane plane((int)state.range(0));
    for (auto _ : state) {
        int in = 0;
        // The island ring is scanned anew for each point, so the work grows with holes times 1000
        // edges.
        for (const BPt &p : plane.starts)
            in += bg::within(p, plane.island);
        // All start points lie inside by construction, so a lower count means that the test data
        // or the predicate is wrong.
        if (in != (int)plane.starts.size())
            state.SkipWithError("a start point outside");
        benchmark::DoNotOptimize(in);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoostWithinPeer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_MakeInhGeneral(benchmark::State &state)
{
    Nest nest((int)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        mat_cont_struc *c = nullptr;
        mat__cont_dup(nest.cont, &c);
        state.ResumeTiming();
        if (mat__cont_make_inh(&c) != 0)
            state.SkipWithError("ordering failed");
        state.PauseTiming();
        mat__cont_free(c);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Gives Complexity() in the registration below its N for fitting the growth curve. The
    // reference run shares this body but is registered without Complexity(), so no fit is made
    // there.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MakeInhGeneral)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

/* The same through the temporary 2-D box index of the reference mode. */
static void BM_MakeInhGeneralReference(benchmark::State &state)
{
    // The switch is not tied to a contour. It has to be set back to 0 before returning, or
    // benchmarks run later would use the reference mode as well.
    mat_cont_inh_set_reference(1);
    BM_MakeInhGeneral(state);
    mat_cont_inh_set_reference(0);
}
BENCHMARK(BM_MakeInhGeneralReference)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/* ------------------------------------------------------------------ */
/* contours of shapes                                                   */
/* ------------------------------------------------------------------ */

namespace {

const int kShapes = 1000000;

struct Board {
    std::vector<shape> shapes;
    /* the same polygons as edge records (the peer's input): offsets into
     * `edges`, counts */
    std::vector<mat_cont_struc> edges;
    // Polygon i takes edges[first[i]] up to edges[first[i] + count[i] - 1].
    std::vector<int> first, count;
    Board()
    {
        std::mt19937_64 rng(7);
        std::uniform_int_distribution<int> pos(-100000000, 100000000), len(-2000000, 2000000),
            width(5000, 100000), pct(0, 99);
        std::uniform_real_distribution<double> ang(-M_PI, M_PI);
        for (int i = 0; i < kShapes; i++) {
            shape s;
            // Only the union member that belongs to the type is filled below, so the rest is
            // cleared first.
            memset(&s, 0, sizeof s);
            const point p = {pos(rng), pos(rng)};
            const int k = pct(rng);
            // k runs from 0 to 99 and is compared with cumulative shares: 75 is not below 60 but
            // is below 80, so it gives a circle.
            if (k < 60) {
                s.type = MAT_SHAPE_LINE;
                s.s.line.seg = {p, {p.x + len(rng), p.y + len(rng)}};
                s.s.line.w = MAT_W_MAKE(width(rng), 0);
            } else if (k < 80) {
                s.type = MAT_SHAPE_CIRCLE;
                s.s.circle = {p, width(rng)};
            } else if (k < 90) {
                s.type = MAT_SHAPE_RECT;
                s.s.rect = {p, width(rng) * 4, width(rng) * 4};
            } else {
                // The arc has its centre at p and runs clockwise from angle a to a - 1.5 radians.
                // Both ends are rounded to integers, so they are only nearly at distance R from p.
                const double R = 1000000, a = ang(rng), sw = 1.5;
                s.type = MAT_SHAPE_ARC;
                s.s.arc = {{(int)lround(p.x + R * cos(a)), (int)lround(p.y + R * sin(a))},
                           {(int)lround(p.x + R * cos(a - sw)), (int)lround(p.y + R * sin(a - sw))},
                           p,
                           MAT_CURVE_CW_BIT,
                           MAT_W_MAKE(width(rng), 0)};
            }
            shapes.push_back(s);
            mat_cont_struc *poly = nullptr;
            mat__cont_shape(&s, &poly);
            first.push_back((int)edges.size());
            count.push_back(poly->e.poly.nedge);
            // Edges start at record 2 of a polygon. They are copied out here, so the polygon can
            // be freed right after.
            for (int e = 0; e < poly->e.poly.nedge; e++)
                edges.push_back(poly[2 + e]);
            mat__cont_free(poly);
        }
    }
};

Board &board()
{
    // Built on the first call and then shared by both benchmarks, so the million shapes are made
    // once, before either timed loop begins.
    static Board b;
    return b;
}

} // namespace

static void BM_ContShape(benchmark::State &state)
{
    Board &b = board();
    for (auto _ : state) {
        for (const shape &s : b.shapes) {
            mat_cont_struc *c = nullptr;
            mat__cont_shape(&s, &c);
            mat__cont_free(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_ContShape)->Unit(benchmark::kMillisecond);

static void BM_PolyFromEdgesPeer(benchmark::State &state)
{
    Board &b = board();
    // Scratch space reused for all polygons. No shape may yield more than 8 edges, because the
    // copy below does not check the size.
    std::vector<mat_cont_struc> work(8);
    for (auto _ : state) {
        for (int i = 0; i < kShapes; i++) {
            const int n = b.count[i];
            // The edges are passed on as a copy, so the shared board records stay as they were
            // built for the next iteration.
            memcpy(work.data(), &b.edges[b.first[i]], (size_t)n * sizeof(mat_cont_struc));
            mat_cont_struc *p = nullptr;
            // The two extra records are those that come before the first edge.
            mat__poly_create(n + 2, &p);
            mat__poly_add_edges(&p, work.data(), n);
            mat__poly_close(p);
            mat__cont_free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_PolyFromEdgesPeer)->Unit(benchmark::kMillisecond);

/* Freed blocks stay in the heap, so that a run does not time the system's
 * page faults on fresh mappings (very costly on virtual machines, and
 * different from run to run) but the work itself. */
int main(int argc, char **argv)
{
    // Set at the very start of a hand-written main, before the library or a benchmark allocates
    // its data.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
