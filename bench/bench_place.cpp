/*
 * Panel placement of one detailed board outline with fixed gaps (the
 * centring expands every copy), on panels that take about 10, 100 and
 * 1,000 copies, for outlines of 10^4 and 10^3 vertices.
 *
 *   BM_Place/<vertices>/<copies>      mat__place
 *   BM_Reference/<vertices>/<copies>  one plain pass mapping every outline
 *                                     point of every copy through its
 *                                     transform, twice (the centring and the
 *                                     final check); compare BM_Place with it
 *                                     (target: at most 5x)
 *   BM_NotchProbe/<vertices>          the L envelope (its three notch
 *                                     probes); 10^4 against 10^3 vertices
 *                                     should stay within 12x
 *
 * The board is an L of 40 x 30 mm with a 20 x 15 mm notch whose edges wave
 * by 0.05 mm; the copies counter gives the copies placed.
 */
#include <benchmark/benchmark.h>
#include <math.h>

#include <vector>

#include "mat/plan/mat_place.h"
#include "mat/plan/mat_place_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_mem.h"

static const int MM = 400000;

/* The L's six corners, counter-clockwise, each edge cut into equal runs
 * with a small wave across it. */
static std::vector<point> wavy_l(int vertices)
{
    const point corner[6] = {{0, 0}, {40 * MM, 0}, {40 * MM, 15 * MM}, {20 * MM, 15 * MM}, {20 * MM, 30 * MM}, {0, 30 * MM}};
    std::vector<point> out;
    for (int e = 0; e < 6; e++) {
        const point a = corner[e], b = corner[(e + 1) % 6];
        int n = vertices / 6 + (e < vertices % 6 ? 1 : 0);
        double len = hypot((double)b.x - a.x, (double)b.y - a.y);
        double nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;
        for (int i = 0; i < n; i++) {
            double t = (double)i / n;
            double wave = (i == 0) ? 0.0 : 0.05 * MM * sin(t * 40 * M_PI);
            out.push_back({(int)lround(a.x + t * (b.x - a.x) + wave * nx), (int)lround(a.y + t * (b.y - a.y) + wave * ny)});
        }
    }
    return out;
}

static place_constraints constraints();
static int copies_on(const std::vector<point> &pts, const border &b);

/* The smallest square panel (in whole millimetres) that takes at least
 * `copies` boards. */
static border panel_for(const std::vector<point> &pts, int copies)
{
    border b = {};
    int side = (int)lround(sqrt(copies * 900.0));
    do {
        b.border = {{0, 0}, side * MM, side * MM};
        side++;
    } while (copies_on(pts, b) < copies);
    return b;
}

static place_constraints constraints()
{
    place_constraints c = {};
    c.fixed_gaps = 1;
    c.poly_dist_x = c.poly_dist_y = 2 * MM;
    c.border_dist = 5 * MM;
    c.angle = -1;
    c.lay = c.stand = 1;
    return c;
}

static void release(pack *blocks, int num_pack, sr *list)
{
    for (int i = 0; i < num_pack; i++)
        tov__mem_free(blocks[i].sr, 1, __FILE__, __LINE__);
    if (blocks != nullptr)
        tov__mem_free(blocks, 1, __FILE__, __LINE__);
    if (list != nullptr)
        tov__mem_free(list, 1, __FILE__, __LINE__);
}

static int copies_on(const std::vector<point> &pts, const border &b)
{
    poly outline = {(point *)pts.data(), (int)pts.size()};
    place_constraints c = constraints();
    pack *blocks = nullptr;
    sr *list = nullptr;
    int num_pack = 0, num_sr = 0, copies = 0;
    double util = 0;
    if (mat__place(&outline, &b, &c, &blocks, &num_pack, &list, &num_sr, &util) != 0)
        return -1;
    mat_place_count_copies_top(list, num_sr, blocks, num_pack, &copies);
    release(blocks, num_pack, list);
    return copies;
}

static void BM_Place(benchmark::State &state)
{
    std::vector<point> pts = wavy_l((int)state.range(0));
    poly outline = {pts.data(), (int)pts.size()};
    border b = panel_for(pts, (int)state.range(1));
    place_constraints c = constraints();
    double util = 0;
    int copies = 0;
    for (auto _ : state) {
        pack *blocks = nullptr;
        sr *list = nullptr;
        int num_pack = 0, num_sr = 0;
        int status = mat__place(&outline, &b, &c, &blocks, &num_pack, &list, &num_sr, &util);
        if (status != 0) {
            state.SkipWithError("mat__place failed");
            return;
        }
        mat_place_count_copies_top(list, num_sr, blocks, num_pack, &copies);
        release(blocks, num_pack, list);
    }
    state.counters["copies"] = copies;
    state.counters["util"] = util;
}
BENCHMARK(BM_Place)->ArgsProduct({{10000, 1000}, {10, 100, 1000}})->Unit(benchmark::kMicrosecond);

static void BM_Reference(benchmark::State &state)
{
    std::vector<point> pts = wavy_l((int)state.range(0));
    poly outline = {pts.data(), (int)pts.size()};
    border b = panel_for(pts, (int)state.range(1));
    place_constraints c = constraints();
    pack *blocks = nullptr;
    sr *list = nullptr;
    int num_pack = 0, num_sr = 0;
    double util = 0;
    if (mat__place(&outline, &b, &c, &blocks, &num_pack, &list, &num_sr, &util) != 0) {
        state.SkipWithError("mat__place failed");
        return;
    }
    std::vector<trans> copies;
    const point origin = {0, 0};
    for (int i = 0; i < num_sr; i++) {
        trans *tr = nullptr;
        int ntr = 0;
        mat_place_sr_trans(&list[i], blocks, num_pack, &origin, 0, &tr, &ntr);
        copies.insert(copies.end(), tr, tr + ntr);
        tov__mem_free(tr, 1, __FILE__, __LINE__);
    }
    release(blocks, num_pack, list);
    for (auto _ : state) {
        limits box = {INT_MAX, INT_MAX, -INT_MAX, -INT_MAX};
        for (int pass = 0; pass < 2; pass++)
            for (const trans &t : copies)
                for (const point &p : pts) {
                    int x = p.x, y = p.y;
                    mat__trans_local2world(&x, &y, &t);
                    box.x_min = x < box.x_min ? x : box.x_min;
                    box.x_max = x > box.x_max ? x : box.x_max;
                    box.y_min = y < box.y_min ? y : box.y_min;
                    box.y_max = y > box.y_max ? y : box.y_max;
                }
        benchmark::DoNotOptimize(box);
    }
    state.counters["copies"] = (double)copies.size();
}
BENCHMARK(BM_Reference)->ArgsProduct({{10000, 1000}, {10, 100, 1000}})->Unit(benchmark::kMicrosecond);

static void BM_NotchProbe(benchmark::State &state)
{
    std::vector<point> pts = wavy_l((int)state.range(0));
    poly outline = {pts.data(), (int)pts.size()};
    for (auto _ : state) {
        place_env env;
        if (mat_place_l_env(&outline, &env) != 0) {
            state.SkipWithError("mat_place_l_env failed");
            return;
        }
        benchmark::DoNotOptimize(env);
    }
}
BENCHMARK(BM_NotchProbe)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
