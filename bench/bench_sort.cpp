/*
 * Families of repeated shape groups against a hash-based matcher written
 * here, in the same run.
 *
 * Layer: n filed shapes on a 400 x 400 mm panel.  g reference groups
 * (components of 3 to 8 pads on a 0.5 mm grid, pads drawn from 200 shared
 * CIRCLE, SQUARE and LINE sizes), copies of random groups at random places
 * making up 80% of the shapes, and loose pads of the same sizes for the rest.
 *
 *  BM_Families/n/g/tol   file, process (norm and position tolerance `tol`)
 *                        and free; the hash matcher finds the copies of the
 *                        same layer exactly (tolerance 0 only): it maps
 *                        every (norm, x, y) to its shapes and tries each
 *                        shape with a group's first norm as a start.
 *                        Counters: file_s, process_s (the library), hash_s
 *                        (the reference, its norm hashing included),
 *                        ratio = (file_s + process_s) / hash_s, groups and
 *                        hash_groups (occurrences found).
 *  BM_StartScan/n/g/plain  the process alone, with the start scan by norm
 *                        lists (plain 0) or over every free shape for each
 *                        reference group (plain 1), the rest indexed.
 *                        Counter process_s.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <unordered_map>
#include <vector>

#include "mat/plan/mat_sort.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

struct Pad {
    int type, r, cap, dx, dy;
};

struct Layer {
    std::vector<sort_shape> shapes;
};

shape pad_shape(const Pad &p, int x, int y)
{
    shape s{};
    s.type = p.type;
    if (p.type == MAT_SHAPE_CIRCLE) {
        s.s.circle.pc = {x, y};
        s.s.circle.r = p.r;
    } else if (p.type == MAT_SHAPE_SQUARE) {
        s.s.square.pc = {x, y};
        s.s.square.r = p.r;
    } else {
        s.s.line.seg.ps = {x, y};
        s.s.line.seg.pe = {x + p.dx, y + p.dy};
        s.s.line.w = MAT_W_MAKE(p.r, p.cap);
    }
    return s;
}

Layer make_layer(int n, int groups, unsigned seed)
{
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int mm = 400000, board = 400 * mm;
    std::vector<Pad> pads;
    for (int i = 0; i < 200; i++) {
        int t = i % 3;
        pads.push_back({t == 0 ? MAT_SHAPE_CIRCLE : t == 1 ? MAT_SHAPE_SQUARE : MAT_SHAPE_LINE,
                        20000 + 500 * i, i % 2, 100000 + 1000 * i, (i % 7) * 10000});
    }
    struct Component {
        std::vector<int> pad;
        std::vector<point> at;
    };
    std::vector<Component> components;
    Layer L;
    int key = 1;
    for (int g = 0; g < groups; g++) {
        Component comp;
        int m = uni(3, 8);
        std::vector<int> cells;
        while ((int)cells.size() < m) {
            int c = uni(0, 99);
            if (std::find(cells.begin(), cells.end(), c) == cells.end())
                cells.push_back(c);
        }
        for (int c : cells) {
            comp.pad.push_back(uni(0, 199));
            comp.at.push_back({(c % 10) * mm / 2, (c / 10) * mm / 2});
        }
        for (int i = 0; i < m; i++)
            L.shapes.push_back({key++, g + 1, pad_shape(pads[comp.pad[i]], comp.at[i].x, comp.at[i].y), 0});
        components.push_back(comp);
    }
    while ((int)L.shapes.size() < n * 8 / 10) {
        const Component &comp = components[(size_t)uni(0, groups - 1)];
        int ox = uni(0, board), oy = uni(0, board);
        for (size_t i = 0; i < comp.pad.size(); i++)
            L.shapes.push_back({key++, INT_MAX, pad_shape(pads[comp.pad[i]], ox + comp.at[i].x, oy + comp.at[i].y), 0});
    }
    while ((int)L.shapes.size() < n)
        L.shapes.push_back({key++, INT_MAX, pad_shape(pads[(size_t)uni(0, 199)], uni(0, board), uni(0, board)), 0});
    std::shuffle(L.shapes.begin(), L.shapes.end(), rng);
    return L;
}

/* ---- the hash matcher ---------------------------------------------------- */

struct NormKey {
    int type, r, dx, dy;
    unsigned w;
    bool operator==(const NormKey &o) const
    {
        return type == o.type && r == o.r && dx == o.dx && dy == o.dy && w == o.w;
    }
};

struct PlaceKey {
    int norm, x, y;
    bool operator==(const PlaceKey &o) const { return norm == o.norm && x == o.x && y == o.y; }
};

struct Mix {
    size_t operator()(unsigned long long v) const
    {
        v ^= v >> 31;
        v *= 0x9E3779B97F4A7C15ull;
        return (size_t)(v ^ (v >> 29));
    }
    size_t operator()(const NormKey &k) const
    {
        return (*this)(((unsigned long long)(unsigned)k.type << 40) ^ ((unsigned long long)(unsigned)k.r << 20) ^
                       (unsigned)k.dx ^ ((unsigned long long)(unsigned)k.dy << 32) ^ k.w);
    }
    size_t operator()(const PlaceKey &k) const
    {
        return (*this)(((unsigned long long)(unsigned)k.x << 32 | (unsigned)k.y) ^ ((unsigned long long)k.norm << 17));
    }
};

/* Occurrences found by exact hashing of (norm, x, y). */
long long hash_matcher(const Layer &L)
{
    const int n = (int)L.shapes.size();
    std::vector<int> norm(n), x(n), y(n), attr(n);
    std::vector<char> taken(n, 0);
    std::unordered_map<NormKey, int, Mix> norms;
    for (int i = 0; i < n; i++) {
        const shape &s = L.shapes[i].shape;
        NormKey k{s.type, 0, 0, 0, 0};
        if (s.type == MAT_SHAPE_LINE) {
            k.dx = s.s.line.seg.pe.x - s.s.line.seg.ps.x;
            k.dy = s.s.line.seg.pe.y - s.s.line.seg.ps.y;
            k.w = s.s.line.w;
            x[i] = s.s.line.seg.ps.x;
            y[i] = s.s.line.seg.ps.y;
        } else {
            k.r = s.s.circle.r;
            x[i] = s.s.circle.pc.x;
            y[i] = s.s.circle.pc.y;
        }
        norm[i] = norms.emplace(k, (int)norms.size()).first->second;
        attr[i] = L.shapes[i].attr;
    }
    /* every free shape by place (chained), and by norm */
    std::unordered_map<PlaceKey, int, Mix> place;
    place.reserve((size_t)n);
    std::vector<int> next(n, -1);
    std::vector<std::vector<int>> by_norm(norms.size());
    std::unordered_map<int, std::vector<int>> groups;
    for (int i = 0; i < n; i++) {
        if (attr[i] != INT_MAX) {
            groups[attr[i]].push_back(i);
            continue;
        }
        auto it = place.emplace(PlaceKey{norm[i], x[i], y[i]}, i);
        if (!it.second) {
            next[i] = it.first->second;
            it.first->second = i;
        }
        by_norm[norm[i]].push_back(i);
    }
    std::vector<int> order;
    for (auto &g : groups)
        order.push_back(g.first);
    std::sort(order.begin(), order.end());
    long long found = 0;
    std::vector<int> trial;
    for (int a : order) {
        std::vector<int> &ref = groups[a];
        const int r1 = ref[0];
        for (int m : by_norm[norm[r1]]) {
            if (taken[m])
                continue;
            trial.assign(1, m);
            taken[m] = 1;
            for (size_t j = 1; j < ref.size(); j++) {
                int rj = ref[j];
                auto it = place.find(PlaceKey{norm[rj], x[rj] + x[m] - x[r1], y[rj] + y[m] - y[r1]});
                int c = it == place.end() ? -1 : it->second;
                while (c >= 0 && taken[c])
                    c = next[c];
                if (c < 0)
                    break;
                taken[c] = 1;
                trial.push_back(c);
            }
            if (trial.size() == ref.size()) {
                found++;
            } else {
                for (int t : trial)
                    taken[t] = 0;
            }
        }
    }
    return found;
}

/* ---- the library ----------------------------------------------------------- */

struct LibRun {
    double file_s = 0, process_s = 0;
    long long groups = 0;
};

LibRun run_library(const Layer &L, int tol)
{
    LibRun r;
    auto t0 = clock_type::now();
    int sortd = 0;
    mat__sort_init(&sortd);
    for (const sort_shape &s : L.shapes) {
        sort_shape in = s;
        if (mat__sort_shape(sortd, tol, &in) != 0)
            abort();
    }
    r.file_s = seconds_since(t0);
    t0 = clock_type::now();
    fam *families = nullptr;
    int num = 0;
    if (mat__sort_process(sortd, tol, tol, 0, &families, &num, 0) != 0)
        abort();
    for (int f = 0; f < num; f++)
        r.groups += families[f].num_groups;
    mat__sort_res_free(&families, &num);
    mat__sort_free(sortd);
    r.process_s = seconds_since(t0);
    return r;
}

void BM_Families(benchmark::State &state)
{
    const int n = (int)state.range(0), g = (int)state.range(1), tol = (int)state.range(2);
    Layer L = make_layer(n, g, 17);
    LibRun lib;
    double hash_s = 0;
    long long hash_groups = 0;
    run_library(L, tol); /* warm the heap, so the first row is not the odd one out */
    for (auto _ : state) {
        lib = run_library(L, tol);
        if (tol == 0) {
            auto t0 = clock_type::now();
            hash_groups = hash_matcher(L);
            hash_s = seconds_since(t0);
        }
        state.SetIterationTime(lib.file_s + lib.process_s);
    }
    state.counters["file_s"] = lib.file_s;
    state.counters["process_s"] = lib.process_s;
    state.counters["groups"] = (double)lib.groups;
    if (tol == 0) {
        state.counters["hash_s"] = hash_s;
        state.counters["hash_groups"] = (double)hash_groups;
        state.counters["ratio"] = (lib.file_s + lib.process_s) / hash_s;
    }
}

void BM_StartScan(benchmark::State &state)
{
    const int n = (int)state.range(0), g = (int)state.range(1);
    mat_sort_set_reference_mode(state.range(2) ? MAT_SORT_REF_START_SCAN : 0);
    Layer L = make_layer(n, g, 17);
    LibRun lib;
    for (auto _ : state) {
        lib = run_library(L, 0);
        state.SetIterationTime(lib.process_s);
    }
    mat_sort_set_reference_mode(0);
    state.counters["process_s"] = lib.process_s;
    state.counters["groups"] = (double)lib.groups;
}

} // namespace

BENCHMARK(BM_Families)
    ->ArgsProduct({{100000, 1000000}, {100, 1000}, {0, 5}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartScan)
    ->ArgsProduct({{100000, 1000000}, {100, 1000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
