/*
 * bench_sliver.cpp -- sliver detection over the united copper of a board
 * layer with 100 planted gaps of 0.05 mm between pad pairs.
 *
 * screen: the island-pair candidate screen (MAT_SLIVER_DIFF_NET_MEASURE,
 *   no region analysis for island pairs) against GEOS in the same run: an
 *   STRtree of the islands' boxes widened by the search distance and
 *   GEOSDistance_r for every pair it gives.
 * full: mode 0 with the region analysis; counters: the planted gaps found
 *   in the slivers list, candidates per second and boolean calls per
 *   candidate.  full_whole_islands: the same with every island pair's
 *   window analysed on the whole islands (the reference of the window
 *   part of the islands that full uses).
 * Each case is a cold call in a fresh child; the layer's union and the
 * conversions are made outside the clock.
 */
#include <chrono>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include "bench_child.h"
#include "bench_geos.h"
#include "board_layer.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/path/mat_sliver.h"
#include "mat/path/mat_sliver_int.h"
#include "tov/tov_mem.h"

namespace {

// Times the search for narrow gaps between copper islands and sets it against a GEOS search over
// the same input. BM_Sliver picks one of four variants and hands it to a child process; there
// input builds the united layer and the planted pads, ours or geos_screen times its search, and a
// report carries the figures to the counters. ours sets a global switch of the library and zeroes
// its global tallies before the call, so the figures belong to that call. PLANTED_GAP must not
// exceed SEARCH, or the planted pairs would be out of reach.
const int SEARCH = 40000;      /* 0.1 mm */
const int PLANTED_GAP = 20000; /* 0.05 mm */
const int PAD = 400000;        /* 1 mm pads */

// Plain doubles without pointers, since the figures are made in a child whose addresses mean
// nothing to the parent. What a variant does not measure stays 0.
struct report {
    double seconds = 0;
    double status = 0, found = 0, candidates = 0, bool_calls = 0, pairs = 0, islands = 0, region_share = 0;
};

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/* The united layer and the planted pad pairs beyond its right side. */
std::vector<mat_cont_struc *> input(int n, limits *planted)
{
    const board::layer &L = board::cached_layer(n);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(L, &owned);
    mat_cont_struc *u = nullptr;
    mat__cop_do(ops.data(), (int)ops.size(), &u, nullptr);
    for (mat_cont_struc *c : owned)
        mat__cont_free(c);
    std::vector<mat_cont_struc *> conts;
    limits box = {0, 0, 0, 0};
    // Without a union result the box stays at zero and the input is just the planted pads.
    if (u) {
        mat__cont_get_cont_limits(u, &box);
        conts.push_back(u);
    }
    // The pads start 1,600,000 units right of the layer, 40 times SEARCH, so a pad and a layer
    // island never come close enough to be a candidate.
    const int x0 = box.x_max + 4 * PAD;
    *planted = {x0, box.y_min, x0 + 2 * PAD + PLANTED_GAP, box.y_min + 100 * 2 * PAD};
    for (int i = 0; i < 100; i++) {
        for (int k = 0; k < 2; k++) {
            // The second pad starts 420,000 units after the first, which leaves the gap of 20,000.
            // Rows follow every 800,000 units, so 400,000 stay free between them, ten times
            // SEARCH, and pads of different rows do not pair up.
            mat_rect r = {{x0 + k * (PAD + PLANTED_GAP), box.y_min + i * 2 * PAD}, PAD, PAD};
            mat_cont_struc *poly = nullptr, *c = nullptr;
            mat__cont_rect(&r, &poly);
            mat__cont_create(2, &c);
            mat__cont_add_phys_poly(poly, &c);
            mat__cont_free(poly);
            conts.push_back(c);
        }
    }
    return conts;
}

report ours(int n, int full, int literal = 0)
{
    mat_sliver_literal_windows = literal;
    limits planted;
    std::vector<mat_cont_struc *> conts = input(n, &planted);
    sliver_param p = {};
    p.mode = 0;
    p.diff_net_mode = full ? 0 : MAT_SLIVER_DIFF_NET_MEASURE;
    p.search_dist = SEARCH;
    p.min_perim_dist = 1;
    p.size = 2 * SEARCH;
    p.dist2sliver_min = full ? 1.0 : 0.0;
    sliver_list s = {}, r = {};
    // Zeroed after input has run, so the work of preparing the layer cannot enter the figures.
    mat_sliver_bool_calls = 0;
    mat_sliver_region_seconds = 0;
    report out;
    const auto t0 = std::chrono::steady_clock::now();
    out.status = mat__sliver(conts.data(), (int)conts.size(), &p, &s, &r);
    out.seconds = since(t0);
    // Both result lists count as candidates, while the loop below looks for planted gaps in s
    // alone.
    out.candidates = s.num + r.num;
    out.bool_calls = (double)mat_sliver_bool_calls;
    out.region_share = out.seconds > 0 ? mat_sliver_region_seconds / out.seconds : 0;
    for (int i = 0; i < s.num; i++) {
        const mat_seg &g = s.arr[i].s.seg;
        const int mx = (g.ps.x + g.pe.x) / 2, my = (g.ps.y + g.pe.y) / 2;
        // The planted gaps are axis-parallel with whole coordinates, so an exact comparison works.
        // The middle of the segment must also lie in the planted box, which keeps out gaps of the
        // same width in the layer.
        if (s.gap[i] == PLANTED_GAP && mx >= planted.x_min && mx <= planted.x_max && my >= planted.y_min &&
            my <= planted.y_max)
            out.found++;
    }
    return out;
}

/* GEOS polygons of the islands of every contour. */
std::vector<GEOSGeometry *> geos_islands(const std::vector<mat_cont_struc *> &conts)
{
    GEOSContextHandle_t h = bench::geos();
    std::vector<GEOSGeometry *> out;
    for (mat_cont_struc *c : conts) {
        mat__cont_make_inh(&c);
        int nisl = 0;
        mat__cont_get_nislands(c, &nisl);
        for (int i = 0; i < nisl; i++) {
            mat_cont_struc *isl = nullptr;
            mat__cont_get_island(c, i, &isl);
            mat_cont_poly_entry *list = nullptr;
            int np = 0;
            // The loop below takes entry 0 as the outline and the rest as holes, so it relies on
            // the sorted order putting the outer polygon first.
            mat__cont_get_sorted_poly(isl, &list, &np);
            GEOSGeometry *shell = nullptr;
            std::vector<GEOSGeometry *> holes;
            for (int k = 0; k < np; k++) {
                mat_cont_struc *poly = nullptr;
                mat__cont_get_poly(isl, list[k].nr, &poly);
                board::ring r = board::ring_of(poly);
                GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, (unsigned)r.size() + 1, 2);
                for (unsigned j = 0; j <= r.size(); j++)
                    GEOSCoordSeq_setXY_r(h, seq, j, r[j % r.size()].x, r[j % r.size()].y);
                GEOSGeometry *ring = GEOSGeom_createLinearRing_r(h, seq);
                if (k == 0)
                    shell = ring;
                else
                    holes.push_back(ring);
            }
            // The polygon takes over the shell and the hole rings. An island without polygons has
            // no shell and is left out.
            if (shell)
                out.push_back(
                    GEOSGeom_createPolygon_r(h, shell, holes.empty() ? nullptr : holes.data(), (unsigned)holes.size()));
            if (list)
                tov__mem_free(list, 1, __FILE__, __LINE__);
            mat__cont_free(isl);
        }
    }
    return out;
}

report geos_screen(int n)
{
    limits planted;
    std::vector<mat_cont_struc *> conts = input(n, &planted);
    std::vector<GEOSGeometry *> isl = geos_islands(conts);
    GEOSContextHandle_t h = bench::geos();
    report out;
    out.islands = (double)isl.size();
    const auto t0 = std::chrono::steady_clock::now();
    GEOSSTRtree *tree = GEOSSTRtree_create_r(h, 10);
    std::vector<GEOSGeometry *> boxes;
    for (size_t i = 0; i < isl.size(); i++) {
        GEOSGeometry *env = GEOSEnvelope_r(h, isl[i]);
        // Buffering the box and taking the envelope again moves each side out by SEARCH: 0 to
        // 400,000 becomes -40,000 to 440,000.
        GEOSGeometry *wide = GEOSBuffer_r(h, env, SEARCH, 1);
        GEOSGeom_destroy_r(h, env);
        GEOSGeometry *box = GEOSEnvelope_r(h, wide);
        GEOSGeom_destroy_r(h, wide);
        boxes.push_back(box);
        // The item is the island's index cast to a pointer, which the query callback casts back.
        GEOSSTRtree_insert_r(h, tree, box, (void *)i);
    }
    struct ctx {
        GEOSContextHandle_t h;
        std::vector<GEOSGeometry *> *isl;
        size_t self;
        report *out;
    };
    // Tree boxes and query boxes are both widened, so islands 60,000 apart still meet here. They
    // count as a pair, and the distance test then rejects them as candidates.
    for (size_t i = 0; i < isl.size(); i++) {
        // GEOS takes a plain C callback, so the lambda captures nothing and gets its state through
        // this struct.
        ctx c = {h, &isl, i, &out};
        GEOSSTRtree_query_r(
            h, tree, boxes[i],
            [](void *item, void *data) {
                ctx *c = (ctx *)data;
                size_t j = (size_t)item;
                // Skips the island itself and counts each pair once: 3 and 7 are measured in the
                // query of 3 and passed over in the query of 7.
                if (j <= c->self)
                    return;
                double d = 0;
                GEOSDistance_r(c->h, (*c->isl)[c->self], (*c->isl)[j], &d);
                c->out->pairs++;
                // Islands that touch or overlap have distance 0 and leave no gap, so they are not
                // candidates.
                if (d > 0 && d <= SEARCH)
                    c->out->candidates++;
            },
            &c);
    }
    // Building the tree is inside the clock, destroying it is not.
    out.seconds = since(t0);
    GEOSSTRtree_destroy_r(h, tree);
    for (GEOSGeometry *g : boxes)
        GEOSGeom_destroy_r(h, g);
    return out;
}

void BM_Sliver(benchmark::State &state, int which)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        report r;
        std::function<report()> fn = [n, which] {
            return which == 0 ? ours(n, 0) : which == 1 ? geos_screen(n) : ours(n, 1, which == 3);
        };
        if (!bench::run_in_child(state, fn, &r))
            return;
        state.counters["candidates"] = r.candidates;
        // This counter appears only after a failed search, so its presence alone signals the
        // failure.
        if (r.status != 0)
            state.counters["status"] = r.status;
        if (which == 1) {
            state.counters["islands"] = r.islands;
            state.counters["pairs"] = r.pairs;
        } else {
            state.counters["candidates_per_s"] = r.seconds > 0 ? r.candidates / r.seconds : 0;
            state.counters["bool_calls_per_candidate"] = r.candidates > 0 ? r.bool_calls / r.candidates : 0;
        }
        if (which >= 2) {
            state.counters["planted_found"] = r.found;
            state.counters["region_share"] = r.region_share;
        }
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"features"});
    b->Arg(1000)->Arg(10000);
    // With manual time the fork and the preparation stay out of the reported figure. One iteration
    // keeps it a cold call.
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

// The last argument is the value of which that BM_Sliver branches on, so the numbers here and the
// tests there must agree.
BENCHMARK_CAPTURE(BM_Sliver, screen_ours, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Sliver, screen_geos, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Sliver, full_ours, 2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Sliver, full_whole_islands, 3)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
