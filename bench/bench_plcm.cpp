/*
 * Placement check and point-set registration against plain references in
 * the same run.
 *
 *  BM_PlcmPerCheck/n   500 components (SOIC-8, QFP-32..100, BGA of 4 to
 *                      1,000 balls) placed among the round and straight
 *                      rectangular pads of a generated layer of n features,
 *                      each checked 0.3 mm off its place and marked used.
 *                      Counters: us_per_check, found (best response with
 *                      every pin seated).
 *  BM_PlcmBga1000      one check of a 1,000-ball BGA 0.3 mm off, against one
 *                      Boost.Geometry rtree query per ball at the true
 *                      place (the tree built outside the timing).  Counters:
 *                      check_s, rtree_s, ratio.
 *  BM_PlcmReg/n/match  registration of n points (a turned, mirrored and
 *                      shifted copy when match is 1, an unrelated set when
 *                      0) against a reference that sorts the reference and
 *                      tests every register point under the true transform.
 *                      Counters: reg_s, ref_s, ratio, matched.
 */
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "bench/board_layer.h"
#include "mat/plan/mat_plcm.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_mem.h"

namespace {

using clock_type = std::chrono::steady_clock;
// Coordinates are integers at 400,000 units to the millimetre, so an int reaches about 5,368 mm
// either side of zero.
const int MM = 400000;

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Takes the centre, while the shape stores its lower-left corner. The halving is in integers, so
// an odd w or h puts the true centre half a unit off.
shape rect_at(int cx, int cy, int w, int h)
{
    shape s{};
    s.type = MAT_SHAPE_RECT;
    s.s.rect.pll = {cx - w / 2, cy - h / 2};
    s.s.rect.w = w;
    s.s.rect.h = h;
    return s;
}

shape circle_at(int cx, int cy, int r)
{
    shape s{};
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle.pc = {cx, cy};
    s.s.circle.r = r;
    return s;
}

/* A footprint in its own coordinates (body first) and its pads at (x, y). */
struct Part {
    // Entry 0 is the body outline and the pins start at index 1; add_pads and the rtree loop rely
    // on that order.
    std::vector<shape> fp;
    int x, y;
};

// The bottom row runs left to right (x = -762000, -254000, 254000, 762000) and the top row right
// to left, so the pins go counter-clockwise round the body.
Part soic(int x, int y)
{
    Part p{{rect_at(0, 0, 5 * MM, 4 * MM)}, x, y};
    for (int i = 0; i < 4; i++)
        p.fp.push_back(rect_at(-762000 + i * 508000, -1080000, 240000, 600000));
    for (int i = 0; i < 4; i++)
        p.fp.push_back(rect_at(762000 - i * 508000, 1080000, 240000, 600000));
    return p;
}

// With per_side = 8, half is 8 * 200000 / 2 + 400000 = 1,200,000 and the pins of a side sit at
// -700000 to 700000. Each pin is centred on the body's edge, so half its length lies outside the
// body.
Part qfp(int x, int y, int per_side)
{
    const int pitch = 200000, half = per_side * pitch / 2 + 400000;
    Part p{{rect_at(0, 0, 2 * half, 2 * half)}, x, y};
    for (int s = 0; s < 4; s++)
        for (int i = 0; i < per_side; i++) {
            // Offset along the side, symmetric about 0. Sides 2 and 3 negate it, which keeps the
            // pins running counter-clockwise.
            int a = -(per_side - 1) * pitch / 2 + i * pitch;
            if (s == 0)
                p.fp.push_back(rect_at(a, -half, 100000, 400000));
            else if (s == 1)
                p.fp.push_back(rect_at(half, a, 400000, 100000));
            else if (s == 2)
                p.fp.push_back(rect_at(-a, half, 100000, 400000));
            else
                p.fp.push_back(rect_at(-half, -a, 400000, 100000));
        }
    return p;
}

// Balls fill a square grid row by row from the lower left. For 1,000 balls side stops at 32, since
// 31 * 31 = 961 is too few; 31 rows are full and the last holds 8.
Part bga(int x, int y, int balls)
{
    int side = 2;
    while (side * side < balls)
        side++;
    const int pitch = 400000, half = side * pitch / 2 + 200000;
    Part p{{rect_at(0, 0, 2 * half, 2 * half)}, x, y};
    for (int k = 0; k < balls; k++)
        p.fp.push_back(circle_at(-(side - 1) * pitch / 2 + (k % side) * pitch,
                                 -(side - 1) * pitch / 2 + (k / side) * pitch, 100000));
    return p;
}

/* The pads of a part at its place: a little larger than its pins. */
void add_pads(const Part &p, std::vector<shape> *pads)
{
    // Starts at 1 because the body gets no pad.
    for (size_t i = 1; i < p.fp.size(); i++) {
        shape s = p.fp[i];
        if (s.type == MAT_SHAPE_RECT) {
            // Moving the corner back by 20000 and growing the size by 40000 keeps the pad centred
            // on its pin, with a 0.05 mm margin on each side.
            s.s.rect.pll.x += p.x - 20000;
            s.s.rect.pll.y += p.y - 20000;
            s.s.rect.w += 40000;
            s.s.rect.h += 40000;
        } else {
            s.s.circle.pc.x += p.x;
            s.s.circle.pc.y += p.y;
            s.s.circle.r += 20000;
        }
        pads->push_back(s);
    }
}

// Returns fewer than n shapes when the layer has other features, since only round pads and
// unrotated rectangles are kept. The layer's side length goes out through side.
std::vector<shape> layer_pads(int n, long long *side)
{
    const board::layer &L = board::cached_layer(n);
    *side = L.side;
    std::vector<shape> pads;
    for (const board::feature &f : L.f) {
        if (f.k == board::PAD_ROUND)
            pads.push_back(circle_at((int)f.x, (int)f.y, (int)(f.d / 2)));
        else if (f.k == board::PAD_RECT && f.rot == 0)
            pads.push_back(rect_at((int)f.x, (int)f.y, (int)f.w, (int)f.h));
    }
    return pads;
}

/* 500 parts in a band beside the layer (so that their pads do not lie on
 * the layer's own), each a fresh spot. */
std::vector<Part> make_parts(long long side)
{
    std::vector<Part> parts;
    // A fixed seed gives the same parts on every call, so runs can be compared.
    std::mt19937 rng(7);
    for (int i = 0; i < 500; i++) {
        // Centres lie in 25 columns and 20 rows, 20 mm apart. Part 0 is at side / 2 - 240 mm, side
        // + 10 mm, and part 499 at side / 2 + 240 mm, side + 390 mm.
        const int x = (int)(side / 2) + (i % 25 - 12) * 20 * MM, y = (int)side + 10 * MM + (i / 25) * 20 * MM;
        // The kinds take turns. A QFP gets 8 to 25 pins a side; part 2 is the 1,000-ball BGA and
        // draws no random number.
        const int kind = i % 3;
        if (kind == 0)
            parts.push_back(soic(x, y));
        else if (kind == 1)
            parts.push_back(qfp(x, y, 8 + (int)(rng() % 18)));
        else
            parts.push_back(bga(x, y, i == 2 ? 1000 : 2 + (int)(rng() % 120)));
    }
    return parts;
}

void BM_PlcmPerCheck(benchmark::State &state)
{
    const int n = (int)state.range(0);
    long long side = 0;
    std::vector<shape> base = layer_pads(n, &side);
    std::vector<Part> parts = make_parts(side);
    for (auto _ : state) {
        // Copied afresh on each iteration and not resized after mat__plcm_set_workspace gets its
        // pointer, which therefore stays valid throughout the checks.
        std::vector<shape> pads = base;
        for (const Part &p : parts)
            add_pads(p, &pads);
        mat__plcm_ctor();
        mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr);
        plcm_hints hints{};
        hints.id = -1;
        int found = 0;
        // The clock starts after the workspace is set and stops before mat__plcm_dtor, so it
        // covers the checks, the marking and the freeing of responses.
        auto t0 = clock_type::now();
        for (Part &p : parts) {
            resp r{};
            mat__plcm_check(p.fp.data(), (int)p.fp.size(), nullptr, p.x + 120000, p.y, 0, 0, &hints, &r);
            if (r.r.num > 0) {
                // Looks at the first response only and adds 1 when none of its pins is outside.
                found += r.r.items[0].pins_outside == 0;
                // Reads the transform out of items, so it must come before the free below. The
                // part is marked even when some pins are outside.
                mat__plcm_mark_used(p.fp.data(), (int)p.fp.size(), nullptr, &r.r.items[0].trans);
            }
            // Tests the pointer rather than num, so an array that came back with no responses is
            // freed too.
            if (r.r.items != nullptr)
                tov__mem_free(r.r.items, 1, __FILE__, __LINE__);
        }
        const double s = seconds_since(t0);
        mat__plcm_dtor();
        state.SetIterationTime(s);
        // Seconds over 500 parts, in microseconds: 0.05 s gives 100.
        state.counters["us_per_check"] = s / parts.size() * 1e6;
        state.counters["found"] = found;
    }
}
BENCHMARK(BM_PlcmPerCheck)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using bpoint = bg::model::point<double, 2, bg::cs::cartesian>;
using bbox = bg::model::box<bpoint>;

void BM_PlcmBga1000(benchmark::State &state)
{
    long long side = 0;
    std::vector<shape> pads = layer_pads(10000, &side);
    // The body reaches 16.5 mm from its centre, so at 20 mm above side it ends 3.5 mm clear of
    // that line.
    Part p = bga((int)(side / 2), (int)side + 20 * MM, 1000);
    const size_t first = pads.size();
    add_pads(p, &pads);
    std::vector<std::pair<bbox, int>> boxes;
    for (size_t i = 0; i < pads.size(); i++) {
        limits b = MAT_LIMITS_EMPTY_INIT;
        mat__trans_shape_limits(&pads[i], &b);
        boxes.push_back({bbox(bpoint(b.x_min, b.y_min), bpoint(b.x_max, b.y_max)), (int)i});
    }
    bgi::rtree<std::pair<bbox, int>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());
    (void)first;
    for (auto _ : state) {
        mat__plcm_ctor();
        mat__plcm_set_workspace(pads.data(), (int)pads.size(), nullptr);
        plcm_hints hints{};
        hints.id = -1;
        resp r{};
        auto t0 = clock_type::now();
        mat__plcm_check(p.fp.data(), (int)p.fp.size(), nullptr, p.x + 120000, p.y, 0, 0, &hints, &r);
        // Read before the response is examined and freed, so unlike BM_PlcmPerCheck this time is
        // the check alone.
        const double check_s = seconds_since(t0);
        const int ok = r.r.num > 0 && r.r.items[0].pins_outside == 0;
        if (r.r.items != nullptr)
            tov__mem_free(r.r.items, 1, __FILE__, __LINE__);
        mat__plcm_dtor();
        t0 = clock_type::now();
        size_t hits = 0;
        for (size_t i = 1; i < p.fp.size(); i++) {
            // Reading the circle member is valid because every entry of a BGA after the body is a
            // circle.
            const mat_circle &c = p.fp[i].s.circle;
            double x = c.pc.x + p.x, y = c.pc.y + p.y;
            // Made anew for each ball, so its allocations count towards rtree_s.
            std::vector<std::pair<bbox, int>> out;
            tree.query(bgi::intersects(bbox(bpoint(x - c.r, y - c.r), bpoint(x + c.r, y + c.r))), std::back_inserter(out));
            hits += out.size();
        }
        const double rtree_s = seconds_since(t0);
        // Keeps the compiler from dropping the queries, whose result is otherwise unused.
        benchmark::DoNotOptimize(hits);
        state.SetIterationTime(check_s);
        state.counters["check_s"] = check_s;
        state.counters["rtree_s"] = rtree_s;
        state.counters["ratio"] = check_s / rtree_s;
        state.counters["found"] = ok;
    }
}
BENCHMARK(BM_PlcmBga1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlcmReg(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const bool matching = state.range(1) != 0;
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> c(-200 * MM, 200 * MM);
    std::vector<point> ref(n), reg(n);
    // The braces fix the order of the two draws, x before y.
    for (point &p : ref)
        p = {c(rng), c(rng)};
    // A match maps (x, y) to (y + 5 mm, -x - 3 mm), a quarter turn clockwise and a shift: (400000,
    // 800000) becomes (2800000, -1600000).
    for (int i = 0; i < n; i++)
        reg[i] = matching ? point{ref[i].y + 5 * MM, -ref[i].x - 3 * MM} : point{c(rng), c(rng)};
    const int tol = 1000;
    for (auto _ : state) {
        plcm_reg_set a{}, g{};
        a.set.num_p = g.set.num_p = n;
        // The sets get their own copies, which mat__plcm_reg_free receives at the end, so the
        // reference pass still reads the untouched vectors.
        a.set.p = (point *)tov__mem_malloc((int)(sizeof(point) * n), 1, __FILE__, __LINE__);
        g.set.p = (point *)tov__mem_malloc((int)(sizeof(point) * n), 1, __FILE__, __LINE__);
        memcpy(a.set.p, ref.data(), sizeof(point) * n);
        memcpy(g.set.p, reg.data(), sizeof(point) * n);
        trans t{};
        char match = 0;
        auto t0 = clock_type::now();
        mat__plcm_reg(&a, &g, 80, tol, &t, &match);
        const double reg_s = seconds_since(t0);
        mat__plcm_reg_free(&a);
        mat__plcm_reg_free(&g);

        /* Reference: sort, then one membership pass under the true map. */
        t0 = clock_type::now();
        // The copy and the sort are inside the clock, as part of the reference's cost.
        std::vector<point> s = ref;
        std::sort(s.begin(), s.end(), [](point p, point q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
        int landed = 0;
        for (const point &g0 : reg) {
            // Undoes the example above: -(-1600000 + 1200000) = 400000 and 2800000 - 2000000 =
            // 800000.
            point m = {-(g0.y + 3 * MM), g0.x - 5 * MM}; /* inverse of the copy */
            // Finds the first point with x at least m.x - tol; the walk then ends once x passes
            // m.x + tol. This needs s sorted by x.
            auto it = std::lower_bound(s.begin(), s.end(), m.x - tol, [](point p, int x) { return p.x < x; });
            for (; it != s.end() && it->x <= m.x + tol; ++it)
                if (std::abs(it->y - m.y) <= tol) {
                    // The break counts a register point once, however many reference points lie
                    // within tol of it.
                    landed++;
                    break;
                }
        }
        const double ref_s = seconds_since(t0);
        benchmark::DoNotOptimize(landed);
        state.SetIterationTime(reg_s);
        state.counters["reg_s"] = reg_s;
        state.counters["ref_s"] = ref_s;
        state.counters["ratio"] = reg_s / ref_s;
        state.counters["matched"] = match;
    }
}
// Each pair is n and the match switch, read back as range(0) and range(1). The reported time is
// what SetIterationTime was given, here reg_s.
BENCHMARK(BM_PlcmReg)->Args({10000, 1})->Args({100000, 1})->Args({10000, 0})->Args({100000, 0})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
