/* Clipping on several threads at once: each thread cuts strokes, sorts
 * pads and clips the short stroke pieces as areas against its own regions,
 * with the per-thread work records of the cutting and the edge index, and
 * gets the answers of one thread alone. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_clip.h"
#include "tov/tov_mem.h"

namespace {

const int k_threads = 4;
const int k_rounds = 20;

struct Input {
    mat_cont_struc *region = nullptr;
    std::vector<shape> shapes;
};

Input make_input(unsigned seed)
{
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Input in;
    std::vector<point> pts;
    const int n = 24;
    for (int k = 0; k < n; k++) {
        const double a = -2 * M_PI * k / n, r = uni(300000, 450000);
        pts.push_back({(int)lround(500000 + r * cos(a)), (int)lround(500000 + r * sin(a))});
    }
    in.region = fx_cont({fx_poly_pts(pts, true), fx_rect(450000, 450000, 550000, 550000, false)});
    for (int i = 0; i < 200; i++) {
        shape s;
        memset(&s, 0, sizeof s);
        const point a = {uni(0, 1000000), uni(0, 1000000)}, b = {uni(0, 1000000), uni(0, 1000000)};
        switch (i % 5) {
        case 0:
            s.type = MAT_SHAPE_SEG;
            s.s.seg = {a, b};
            break;
        case 1:
            s.type = MAT_SHAPE_LINE;
            s.s.line = {{a, b}, MAT_W_MAKE(uni(100, 5000), uni(0, 1))};
            break;
        case 2: {
            s.type = MAT_SHAPE_CURVE;
            const double r = uni(50000, 300000), t0 = uni(0, 628) / 100.0, t1 = t0 + uni(30, 550) / 100.0;
            s.s.curve.pc = a;
            s.s.curve.ps = {(int)lround(a.x + r * cos(t0)), (int)lround(a.y + r * sin(t0))};
            s.s.curve.pe = {(int)lround(a.x + r * cos(t1)), (int)lround(a.y + r * sin(t1))};
            break;
        }
        case 3:
            s.type = MAT_SHAPE_CIRCLE;
            s.s.circle = {a, uni(1000, 50000)};
            break;
        default:
            s.type = MAT_SHAPE_POINT;
            s.s.point = a;
            break;
        }
        in.shapes.push_back(s);
    }
    return in;
}

/* A result as compared: a contour by its area (its address differs). */
struct Out {
    clip_result r;
    double area;
};

std::vector<Out> run(const Input &in, int mode, int *st)
{
    shape clipper;
    clipper.type = MAT_SHAPE_CONT;
    clipper.s.cont = in.region;
    clip_result *res = nullptr;
    int num = 0;
    *st = mat__clip(in.shapes.data(), (int)in.shapes.size(), &clipper, 0, mode, &res, &num);
    std::vector<Out> out;
    if (*st == 0 && res) {
        for (int i = 0; i < num; i++) {
            Out o = {res[i], 0.0};
            if (o.r.shape.type == MAT_SHAPE_CONT) {
                mat__cont_calc_area(o.r.shape.s.cont, &o.area);
                o.r.shape.s.cont = nullptr;
            }
            out.push_back(o);
        }
        mat__clip_free(num, res);
        tov__mem_free(res, 1, __FILE__, __LINE__);
    }
    return out;
}

bool same(const std::vector<Out> &a, const std::vector<Out> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (memcmp(&a[i].r, &b[i].r, sizeof a[i].r) != 0 || fabs(a[i].area - b[i].area) > 1e-9 * fabs(b[i].area))
            return false;
    return true;
}

TEST(ClipThreads, IndependentClipsMatchOneThread)
{
    std::vector<Input> inputs;
    std::vector<std::vector<Out>> expected;
    for (int k = 0; k < k_threads * 2; k++) {
        inputs.push_back(make_input(640 + k));
        int st = -1;
        expected.push_back(run(inputs.back(), 1 + k % 2, &st));
        ASSERT_EQ(st, 0);
        ASSERT_FALSE(expected.back().empty());
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < k_rounds; round++) {
                const int k = (t + round) % (int)inputs.size();
                int st = -1;
                if (!same(run(inputs[(size_t)k], 1 + k % 2, &st), expected[(size_t)k]) || st != 0)
                    failures++;
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    for (Input &in : inputs)
        mat__cont_free(in.region);
}

} // namespace
