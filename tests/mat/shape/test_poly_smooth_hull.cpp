/* Vertex reduction through the run's convex hull against the reference
 * that measures every vertex of a run at every step: the same polygons,
 * byte for byte, on random jittered outlines, staircases and chorded
 * circles, with jitter well inside, near and beyond the tolerance, and on
 * gentle bows whose runs pass the tolerance slowly. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

/* A rectangle turned by `turn` radians about `origin`, its sides cut into
 * pieces of piece_lo..piece_hi units with perpendicular jitter of up to
 * `jitter` units. */
std::vector<point> jittered_rect(std::mt19937 &rng, point origin, double w, double h, double turn, int piece_lo,
                                 int piece_hi, int jitter)
{
    std::uniform_int_distribution<int> piece(piece_lo, piece_hi), off(-jitter, jitter);
    const double cs = cos(turn), sn = sin(turn);
    const double cx[] = {0, 0, w, w}, cy[] = {0, h, h, 0};
    std::vector<point> pts;
    for (int s = 0; s < 4; s++) {
        double ax = cx[s], ay = cy[s], bx = cx[(s + 1) % 4], by = cy[(s + 1) % 4];
        double len = hypot(bx - ax, by - ay);
        double ux = (bx - ax) / len, uy = (by - ay) / len;
        for (double t = 0; t < len - piece_hi; t += piece(rng)) {
            int o = off(rng);
            double x = ax + ux * t - uy * o, y = ay + uy * t + ux * o;
            pts.push_back({(int)lround(origin.x + x * cs - y * sn), (int)lround(origin.y + x * sn + y * cs)});
        }
    }
    if (rng() & 1)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

/* A staircase from (0, 0) rising `rise` over `run` units per step, closed
 * by two long sides: nearly straight jagged runs. */
std::vector<point> staircase(std::mt19937 &rng, point origin, int steps, int run, int rise)
{
    std::vector<point> pts;
    int x = origin.x, y = origin.y;
    for (int i = 0; i < steps; i++) {
        pts.push_back({x, y});
        x += run + (int)(rng() % 3);
        pts.push_back({x, y});
        y += rise;
    }
    pts.push_back({x, y});
    pts.push_back({x, origin.y - 5 * rise - 1000});
    if (rng() & 1)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

/* n chords of a circle of radius r, over `sweep` radians, closed by the
 * chord between the ends. */
std::vector<point> chorded_circle(std::mt19937 &rng, point centre, double r, int n, double sweep)
{
    std::uniform_real_distribution<double> wobble(-0.3, 0.3);
    double a0 = (double)(rng() % 628) / 100.0;
    std::vector<point> pts;
    for (int i = 0; i < n; i++) {
        double a = a0 + sweep * (i + (i > 0 && i < n - 1 ? wobble(rng) : 0.0)) / (n - 1);
        pts.push_back({(int)lround(centre.x + r * cos(a)), (int)lround(centre.y + r * sin(a))});
    }
    if (rng() & 1)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

/* A gentle bow of n pieces of `piece` units whose middle stands `sagitta`
 * units off its chord, turned by `turn` about `origin` and closed by a
 * point far on the inner side: the deviation of a run over it grows
 * slowly through the tolerance, so the step where it passes the tolerance
 * is often measured within a unit or two of it; a bow of about the
 * tolerance's height is often taken whole, by a chord between ends at
 * nearly the same height, where the measured distance is least exact. */
std::vector<point> bow(std::mt19937 &rng, point origin, int n, double piece, double sagitta, double turn, int jitter)
{
    std::uniform_int_distribution<int> off(-jitter, jitter);
    const double cs = cos(turn), sn = sin(turn), span = n * piece;
    std::vector<point> pts;
    for (int i = 0; i <= n; i++) {
        double x = i * piece, t = x / span;
        double y = 4.0 * sagitta * t * (1.0 - t) + off(rng);
        pts.push_back({(int)lround(origin.x + x * cs - y * sn), (int)lround(origin.y + x * sn + y * cs)});
    }
    double x = span / 2, y = -span / 3 - 1000.0;
    pts.push_back({(int)lround(origin.x + x * cs - y * sn), (int)lround(origin.y + x * sn + y * cs)});
    if (rng() & 1)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

std::vector<point> random_outline(std::mt19937 &rng, int tol, int kind)
{
    /* origins from the middle of the plane out to the edge of the range
     * the hull test takes and beyond it (the full scan then decides) */
    static const int reach[] = {0, 1000000, 100000000, 900000000, 1070000000, 1500000000};
    int far = reach[rng() % 6];
    point origin = {(int)(rng() % 2001) - 1000 + (rng() & 1 ? far : -far / 2),
                    (int)(rng() % 2001) - 1000 + (rng() & 1 ? far / 3 : -far)};
    /* jitter well inside, close to and beyond the tolerance */
    static const double jitter_share[] = {0.0, 0.01, 0.3, 0.9, 1.0, 1.1, 2.0};
    int tol2 = tol > 200 ? tol : 200;
    int jitter = (int)(jitter_share[rng() % 7] * tol2);
    switch (kind) {
    case 4: {
        /* flat and far out: chords of a run over the whole bow are nearly
         * level, the measured distances off by up to about a hundred units */
        point far_out = {600000000 + (int)(rng() % 1000), 1000000000 + (int)(rng() % 70000000)};
        int n = 20 + (int)(rng() % 200);
        double sagitta = tol2 - (double)(rng() % 150);
        return bow(rng, far_out, n, 4e8 / n, sagitta, 0.0, (int)(rng() % 3));
    }
    case 3: {
        int n = 20 + (int)(rng() % 200);
        double piece = 500.0 + (double)(rng() % 2000000);
        if (piece * n > 4e8)
            piece = 4e8 / n;
        double sagitta = rng() % 2 ? tol2 + (double)(rng() % 121) - 60.0 : tol2 * (0.5 + (double)(rng() % 600) / 100.0);
        double turn = rng() % 2 == 0 ? 0.0 : (rng() % 2 ? 1e-7 * (double)(rng() % 20000) : 0.001 * (double)(rng() % 6284));
        if (origin.x > 1070000000 - 400000000)
            origin.x = 1070000000 - 400000000 - (int)(rng() % 1000);
        return bow(rng, origin, n, piece, sagitta, turn, (int)(rng() % 3));
    }
    case 0: {
        double w = 2e5 + (double)(rng() % 400000000), h = 2e5 + (double)(rng() % 200000000);
        double turn = (rng() % 3 == 0) ? 0.0 : (rng() % 2 ? 1e-6 * (double)(rng() % 2000) : 0.001 * (double)(rng() % 6284));
        int pieces = 30 + (int)(rng() % 120);
        int piece = (int)((w + h) / pieces);
        return jittered_rect(rng, origin, w, h, turn, piece / 2, piece, jitter);
    }
    case 1: {
        int steps = 10 + (int)(rng() % 150);
        int run = 100 + (int)(rng() % 20000);
        int rise = 1 + (int)(rng() % (tol + 200));
        return staircase(rng, origin, steps, run, rise);
    }
    default: {
        double r = 1e4 * pow(10.0, (double)(rng() % 400) / 100.0);
        int n = 40 + (int)(rng() % 300);
        double sweep = rng() % 2 ? 2 * M_PI - 0.5 : 1.0 + (double)(rng() % 300) / 100.0;
        return chorded_circle(rng, origin, r, n, sweep);
    }
    }
}

class SmoothHull : public ::testing::Test {
  protected:
    void SetUp() override { log_recorder::install(); }
    void TearDown() override { mat_poly_reduce_set_exhaustive(0); }
};

/* The smoothing result of `src` with the reference or the hull test. */
mat_cont_struc *smoothed(const mat_cont_struc *src, int tol, bool exhaustive, int *status)
{
    mat_cont_struc *p = dup_poly(src);
    if (p == nullptr)
        return nullptr;
    mat_poly_reduce_set_exhaustive(exhaustive ? 1 : 0);
    *status = mat__poly_simplify_and_smoothen(&p, tol, tol, 2147483647, 1);
    mat_poly_reduce_set_exhaustive(0);
    return p;
}

TEST_F(SmoothHull, SamePolygonsAsMeasuringEveryVertex)
{
    std::mt19937 rng(4242);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 600;
#else
    const int cases = 3000;
#endif
    static const int tols[] = {200, 254, 300, 499, 500, 501, 800, 1000, 2540, 5000};
    int built = 0, reduced = 0;
    for (int t = 0; t < cases; t++) {
        int tol = tols[rng() % 10];
        int kind = t % 5;
        std::vector<point> pts = random_outline(rng, tol, kind);
        mat_cont_struc *src = build_pts(pts);
        if (src == nullptr)
            continue;
        built++;
        int st_ref = -1, st_hull = -1;
        mat_cont_struc *ref = smoothed(src, tol, true, &st_ref);
        mat_cont_struc *got = smoothed(src, tol, false, &st_hull);
        ASSERT_NE(ref, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(st_hull, st_ref) << "case " << t;
        ASSERT_EQ(got->e.poly.nedge, ref->e.poly.nedge) << "case " << t << " kind " << kind << " tol " << tol;
        EXPECT_EQ(memcmp(got, ref, (size_t)(ref->e.poly.nedge + 2) * sizeof(mat_cont_struc)), 0)
            << "case " << t << " kind " << kind << " tol " << tol;
        reduced += ref->e.poly.nedge < src->e.poly.nedge;
        mat__poly_free(ref);
        mat__poly_free(got);
        mat__poly_free(src);
    }
    EXPECT_GT(built, cases * 9 / 10);
    EXPECT_GT(reduced, built / 2);
}

/* The table after the reduction alone, entry by entry: states, ends and
 * the recomputed geometry of the heads. */
TEST_F(SmoothHull, SameTablesAsMeasuringEveryVertex)
{
    std::mt19937 rng(99);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 300;
#else
    const int cases = 1500;
#endif
    std::vector<mat_poly_smooth_edge> ref_table, got_table;
    for (int t = 0; t < cases; t++) {
        int tol2 = 200 + (int)(rng() % 4801);
        mat_cont_struc *src = build_pts(random_outline(rng, tol2, (int[]){0, 3, 4}[t % 3]));
        if (src == nullptr)
            continue;
        mat_poly_smooth_edge *table = nullptr;
        int n = 0, cap = 0;
        ASSERT_EQ(mat_poly_smooth_edges(src, &table, &n, &cap), 0);
        std::vector<mat_poly_smooth_edge> fresh(table, table + n);
        int ignored_ref = 0, ignored_got = 0;
        mat_poly_reduce_set_exhaustive(1);
        ASSERT_EQ(mat_poly_reduce_vertices(table, n, tol2, &ignored_ref), 0);
        mat_poly_reduce_set_exhaustive(0);
        ref_table.assign(table, table + n);
        memcpy(table, fresh.data(), (size_t)n * sizeof(mat_poly_smooth_edge));
        ASSERT_EQ(mat_poly_reduce_vertices(table, n, tol2, &ignored_got), 0);
        EXPECT_EQ(ignored_got, ignored_ref) << "case " << t;
        EXPECT_EQ(memcmp(table, ref_table.data(), (size_t)n * sizeof(mat_poly_smooth_edge)), 0) << "case " << t;
        tov__mem_free(table, 0, __FILE__, __LINE__);
        mat__poly_free(src);
    }
}

} // namespace
