/*
 * Pair intersections on 10^6 random pairs each: segments in integers,
 * segments against arcs and arcs against arcs in doubles.  Pairs are drawn
 * near each other so that a good share of them meet (the points_per_pair
 * counter tells how many); items per second is the figure to read.
 *
 * BM_SegToSegAgainstDouble times mat__int_seg2seg and a plain double
 * segment routine (the crossing of the two lines in doubles, parameters
 * tested against [0, 1], the point rounded) in turns over the same pairs,
 * the fastest of eight rounds per slice of 10^5 pairs kept: counters tov_ns
 * and double_ns per pair, ratio = tov_ns / double_ns, and ref_ns for the
 * exact reference path.
 */
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "mat/query/mat_int.h"

namespace {

const int kPairs = 1000000;

struct SegPairs {
    std::vector<mat_seg> a, b;
    SegPairs()
    {
        std::mt19937_64 rng(1);
        std::uniform_int_distribution<int> c(-1000000, 1000000), d(-200000, 200000);
        for (int i = 0; i < kPairs; i++) {
            point p = {c(rng), c(rng)}, q = {p.x + d(rng), p.y + d(rng)};
            /* the second segment runs through a neighbourhood of the first's middle */
            point m = {p.x + (q.x - p.x) / 2 + d(rng) / 8, p.y + (q.y - p.y) / 2 + d(rng) / 8};
            point dd = {d(rng), d(rng)};
            point r = {m.x - dd.x / 2, m.y - dd.y / 2}, s = {m.x + dd.x / 2, m.y + dd.y / 2};
            if (i % 8 == 0)
                q.y = p.y; /* some axis-parallel ones */
            if (i % 8 == 1)
                s.x = r.x;
            a.push_back({p, q});
            b.push_back({r, s});
        }
    }
};

dcurve random_dcurve(std::mt19937_64 &rng, dpt c, double r)
{
    std::uniform_real_distribution<double> ang(0.0, 2 * M_PI);
    double t0 = ang(rng), t1 = ang(rng);
    dcurve dc;
    dc.pc = c;
    dc.ps = {c.x + r * cos(t0), c.y + r * sin(t0)};
    dc.pe = {c.x + r * cos(t1), c.y + r * sin(t1)};
    dc.flags = (int)(rng() & 1);
    return dc;
}

struct ArcPairs {
    std::vector<dseg> seg;
    std::vector<dcurve> a, b;
    ArcPairs()
    {
        std::mt19937_64 rng(2);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int i = 0; i < kPairs; i++) {
            dpt c = {u(rng) * 2e6 - 1e6, u(rng) * 2e6 - 1e6};
            double r = 1000 + u(rng) * 100000;
            a.push_back(random_dcurve(rng, c, r));
            double r2 = 1000 + u(rng) * 100000, d = (r + r2) * u(rng), t = u(rng) * 2 * M_PI;
            b.push_back(random_dcurve(rng, {c.x + d * cos(t), c.y + d * sin(t)}, r2));
            dpt p = {c.x + 1.5 * r * (u(rng) * 2 - 1), c.y + 1.5 * r * (u(rng) * 2 - 1)};
            seg.push_back({p, {c.x + 1.5 * r * (u(rng) * 2 - 1), c.y + 1.5 * r * (u(rng) * 2 - 1)}});
        }
    }
};

const SegPairs &seg_pairs()
{
    static SegPairs p;
    return p;
}

const ArcPairs &arc_pairs()
{
    static ArcPairs p;
    return p;
}

struct List {
    ip l;
    List()
    {
        memset(&l, 0, sizeof l);
        mat__int_construct(&l, 8);
    }
    ~List() { mat__int_destruct(&l); }
};

} // namespace

static void BM_SegToSeg(benchmark::State &state)
{
    const SegPairs &p = seg_pairs();
    List L;
    long long found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; i++) {
            mat__int_seg2seg(&p.a[i], &p.b[i], &L.l, 0);
            found += L.l.num;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["points_per_pair"] = (double)found / (double)(state.iterations() * kPairs);
}
BENCHMARK(BM_SegToSeg)->Unit(benchmark::kMillisecond);

static void BM_DsegToDcurve(benchmark::State &state)
{
    const ArcPairs &p = arc_pairs();
    List L;
    long long found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; i++) {
            mat__int_dseg2dcurve(&p.seg[i], &p.a[i], &L.l, 0);
            found += L.l.num;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["points_per_pair"] = (double)found / (double)(state.iterations() * kPairs);
}
BENCHMARK(BM_DsegToDcurve)->Unit(benchmark::kMillisecond);

static void BM_DcurveToDcurve(benchmark::State &state)
{
    const ArcPairs &p = arc_pairs();
    List L;
    long long found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; i++) {
            mat__int_dcurve2dcurve(&p.a[i], &p.b[i], &L.l, 0);
            found += L.l.num;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["points_per_pair"] = (double)found / (double)(state.iterations() * kPairs);
}
BENCHMARK(BM_DcurveToDcurve)->Unit(benchmark::kMillisecond);

namespace {

/* The routine a user would write: no exact arithmetic, parallel lines
 * (|cross| below a small bound) meet nothing. */
int plain_seg2seg(const mat_seg *a, const mat_seg *b, point *pt, dpt *dp)
{
    double x1 = a->ps.x, y1 = a->ps.y, x2 = a->pe.x, y2 = a->pe.y;
    double x3 = b->ps.x, y3 = b->ps.y, x4 = b->pe.x, y4 = b->pe.y;
    double rx = x2 - x1, ry = y2 - y1, sx = x4 - x3, sy = y4 - y3;
    double d = rx * sy - ry * sx;
    if (fabs(d) < 1e-9)
        return 0;
    double qx = x3 - x1, qy = y3 - y1;
    double t = (qx * sy - qy * sx) / d, u = (qx * ry - qy * rx) / d;
    if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0)
        return 0;
    dp->x = x1 + t * rx;
    dp->y = y1 + t * ry;
    pt->x = (int)lround(dp->x);
    pt->y = (int)lround(dp->y);
    return 1;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

static void BM_SegToSegAgainstDouble(benchmark::State &state)
{
    const SegPairs &p = seg_pairs();
    List L;
    long long found = 0, found_plain = 0;
    point pt[1];
    dpt dp[1];
    /* Rounds of 10^5 pairs time the three in turn; per slice of pairs the
     * fastest round of each is kept, which leaves out other work on the
     * machine, and the slices are summed. */
    const int slice = 100000, slices = kPairs / slice, rounds = 8;
    double tov_s = 0, plain_s = 0, ref_s = 0;
    for (auto _ : state) {
        for (int sl = 0; sl < slices; sl++) {
            double best_tov = 1e30, best_plain = 1e30, best_ref = 1e30;
            int lo = sl * slice, hi = lo + slice;
            for (int round = 0; round < rounds; round++) {
                long long f = 0, fp = 0;
                auto t0 = std::chrono::steady_clock::now();
                for (int i = lo; i < hi; i++) {
                    mat__int_seg2seg(&p.a[i], &p.b[i], &L.l, 0);
                    f += L.l.num;
                }
                best_tov = std::min(best_tov, seconds_since(t0));
                t0 = std::chrono::steady_clock::now();
                for (int i = lo; i < hi; i++) {
                    fp += plain_seg2seg(&p.a[i], &p.b[i], pt, dp);
                    benchmark::DoNotOptimize(pt);
                    benchmark::DoNotOptimize(dp);
                }
                best_plain = std::min(best_plain, seconds_since(t0));
                mat_int_seg2seg_set_reference(1);
                t0 = std::chrono::steady_clock::now();
                for (int i = lo; i < hi; i++)
                    mat__int_seg2seg(&p.a[i], &p.b[i], &L.l, 0);
                best_ref = std::min(best_ref, seconds_since(t0));
                mat_int_seg2seg_set_reference(0);
                if (round == 0) {
                    found += f;
                    found_plain += fp;
                }
            }
            tov_s += best_tov;
            plain_s += best_plain;
            ref_s += best_ref;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["tov_ns"] = tov_s / kPairs * 1e9;
    state.counters["double_ns"] = plain_s / kPairs * 1e9;
    state.counters["ref_ns"] = ref_s / kPairs * 1e9;
    state.counters["ratio"] = tov_s / plain_s;
    state.counters["points_per_pair"] = (double)found / kPairs;
    state.counters["plain_points_per_pair"] = (double)found_plain / kPairs;
}
BENCHMARK(BM_SegToSegAgainstDouble)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
