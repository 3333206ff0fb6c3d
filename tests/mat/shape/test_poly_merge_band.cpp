/* Segment merging (and the joint repair's merging of short segments)
 * through the run's convex hull against the reference that scans every
 * polygon edge of a run at every step: the same tables and the same
 * smoothed polygons, byte for byte, on jittered rectangles, staircases of
 * short steps,
 * staircases, chorded rounded rectangles (some with true arc corners),
 * noisy circles and far-out zigzags whose runs end within a hair of the
 * tolerance, tolerances 501 .. 5000, near the origin and far out. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

int pick(std::mt19937 &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

point place(point origin, double x, double y, double cs, double sn)
{
    return {(int)lround(origin.x + x * cs - y * sn), (int)lround(origin.y + x * sn + y * cs)};
}

/* A turned rectangle, its sides cut into pieces with perpendicular jitter. */
std::vector<PEdge> jittered_rect(std::mt19937 &rng, point origin, int tol)
{
    double w = 1e4 + pick(rng, 0, 2000000), h = 1e4 + pick(rng, 0, 1000000);
    double turn = rng() % 3 == 0 ? 0.0 : 0.001 * pick(rng, 0, 6283);
    int pieces = 40 + pick(rng, 0, 300);
    double piece = (w + h) * 2 / pieces;
    static const double share[] = {0.0, 0.05, 0.5, 0.95, 1.0, 1.05, 2.0};
    int jitter = (int)(share[rng() % 7] * tol);
    const double cs = cos(turn), sn = sin(turn), cx[] = {0, 0, w, w}, cy[] = {0, h, h, 0};
    std::vector<PEdge> v;
    for (int s = 0; s < 4; s++) {
        double ax = cx[s], ay = cy[s], bx = cx[(s + 1) % 4], by = cy[(s + 1) % 4];
        double len = hypot(bx - ax, by - ay), ux = (bx - ax) / len, uy = (by - ay) / len;
        for (double t = 0; t < len - piece / 2; t += piece * (0.5 + 0.001 * pick(rng, 0, 1000))) {
            int o = pick(rng, -jitter, jitter);
            PEdge e;
            e.p = place(origin, ax + ux * t - uy * o, ay + uy * t + ux * o, cs, sn);
            v.push_back(e);
        }
    }
    return v;
}

/* A staircase closed by two long sides: jagged nearly straight runs. */
std::vector<PEdge> staircase(std::mt19937 &rng, point origin, int tol)
{
    int steps = 10 + pick(rng, 0, 200), run = 100 + pick(rng, 0, 8000), rise = 1 + pick(rng, 0, tol + 200);
    std::vector<PEdge> v;
    int x = origin.x, y = origin.y;
    for (int i = 0; i < steps; i++) {
        PEdge a, b;
        a.p = {x, y};
        x += run + pick(rng, 0, 2);
        b.p = {x, y};
        y += rise;
        v.push_back(a);
        v.push_back(b);
    }
    PEdge c, d;
    c.p = {x, y};
    d.p = {x, origin.y - 5 * rise - 1000};
    v.push_back(c);
    v.push_back(d);
    return v;
}

/* A rounded rectangle: sides in pieces, corners as chords or true arcs. */
std::vector<PEdge> rounded_rect(std::mt19937 &rng, point origin, int tol)
{
    double rc = 2000.0 + pick(rng, 0, 2000000), w = 2 * rc + pick(rng, 0, 3000000), h = 2 * rc + pick(rng, 0, 3000000);
    bool true_arcs = rng() % 4 == 0;
    int per_corner = 3 + pick(rng, 0, 60), per_side = 1 + pick(rng, 0, 40);
    int jitter = rng() % 2 ? 0 : pick(rng, 0, tol);
    const double cx[] = {w - rc, rc, rc, w - rc}, cy[] = {h - rc, h - rc, rc, rc};
    std::vector<PEdge> v;
    for (int c = 0; c < 4; c++) {
        double a0 = M_PI / 2 * c;
        point ps = {(int)lround(origin.x + cx[c] + rc * cos(a0)), (int)lround(origin.y + cy[c] + rc * sin(a0))};
        if (true_arcs) {
            PEdge e;
            e.p = ps;
            e.arc = true;
            e.c = {(int)lround(origin.x + cx[c]), (int)lround(origin.y + cy[c])};
            v.push_back(e);
        } else {
            for (int i = 0; i < per_corner; i++) {
                double a = a0 + M_PI / 2 * i / per_corner;
                PEdge e;
                e.p = {(int)lround(origin.x + cx[c] + rc * cos(a)), (int)lround(origin.y + cy[c] + rc * sin(a))};
                v.push_back(e);
            }
        }
        double a1 = a0 + M_PI / 2;
        double x0 = cx[c] + rc * cos(a1), y0 = cy[c] + rc * sin(a1);
        double x1 = cx[(c + 1) % 4] + rc * cos(a1), y1 = cy[(c + 1) % 4] + rc * sin(a1);
        for (int i = 0; i < per_side; i++) {
            double t = (double)i / per_side;
            int o = i == 0 ? 0 : pick(rng, -jitter, jitter);
            PEdge e;
            e.p = {(int)lround(origin.x + x0 + (x1 - x0) * t + o * cos(a1)),
                   (int)lround(origin.y + y0 + (y1 - y0) * t + o * sin(a1))};
            v.push_back(e);
        }
    }
    return v;
}

/* A circle of chords with radial noise. */
std::vector<PEdge> noisy_circle(std::mt19937 &rng, point origin, int tol)
{
    double r = 1e4 * pow(10.0, 0.01 * pick(rng, 0, 300));
    int n = 30 + pick(rng, 0, 300);
    int noise = pick(rng, 0, 2 * tol);
    double sweep = rng() % 2 ? 2 * M_PI : M_PI + 0.01 * pick(rng, 0, 300);
    std::vector<PEdge> v;
    for (int i = 0; i < n; i++) {
        double a = sweep * i / n, rr = r + pick(rng, -noise, noise);
        PEdge e;
        e.p = {(int)lround(origin.x + rr * cos(a)), (int)lround(origin.y + rr * sin(a))};
        v.push_back(e);
    }
    return v;
}

/* A long thin shape far out, turned a hair off the axes, whose long sides
 * zigzag by about the tolerance: the farthest end of a merged run often
 * lies within a unit or two of the tolerance, where the distance
 * dispatcher alone decides, or (one shape in two) about the hull test's
 * margin inside or outside it, where the hull decides alone. */
std::vector<PEdge> far_zigzag(std::mt19937 &rng, int tol)
{
    point origin = {pick(rng, 0, 1000) + (rng() & 1 ? 1000000000 : -1400000000),
                    pick(rng, 0, 1000) + (rng() & 1 ? 1400000000 : -900000000)};
    int n = 20 + pick(rng, 0, 200);
    double piece = 1000.0 + pick(rng, 0, 2000000);
    double turn = rng() % 3 == 0 ? 0.0 : 1e-7 * pick(rng, 1, 20000);
    const double cs = cos(turn), sn = sin(turn), len = n * piece, h = 3.0 * tol + pick(rng, 0, 100000);
    const int window = rng() % 2 ? 0 : (rng() & 1 ? 1 : -1) * MAT_POLY_BAND_MARGIN;
    std::vector<PEdge> v;
    for (int side = 0; side < 2; side++)
        for (int i = 0; i <= n; i++) {
            double x = side == 0 ? i * piece : len - i * piece;
            double off = (i % 2 ? 1.0 : 0.0) * (tol + window + pick(rng, -2, 1)) + 0.001 * pick(rng, -500, 500);
            PEdge e;
            e.p = place(origin, x, side == 0 ? off : h - off, cs, sn);
            v.push_back(e);
        }
    return v;
}

/* A staircase of steps shorter than the tolerance, turned and with some
 * jitter, closed by two long sides: the joint repair takes its short
 * segments into long runs one by one. */
std::vector<PEdge> short_steps(std::mt19937 &rng, point origin, int tol)
{
    const int steps = 20 + pick(rng, 0, 300), run = 20 + pick(rng, 0, tol / 2), rise = 20 + pick(rng, 0, tol / 2);
    const int jitter = rng() % 2 ? 0 : pick(rng, 0, tol / 3);
    const double turn = rng() % 3 == 0 ? 0.0 : 0.001 * pick(rng, 0, 6283), cs = cos(turn), sn = sin(turn);
    std::vector<PEdge> v;
    double x = 0, y = 0;
    for (int i = 0; i < steps; i++) {
        PEdge e;
        e.p = place(origin, x, y + pick(rng, -jitter, jitter), cs, sn);
        v.push_back(e);
        if (i & 1)
            y += rise;
        else
            x += run;
    }
    PEdge c, d;
    c.p = place(origin, x + 3.0 * tol, y, cs, sn);
    d.p = place(origin, x + 3.0 * tol, -3.0 * tol, cs, sn);
    v.push_back(c);
    v.push_back(d);
    return v;
}

std::vector<PEdge> random_outline(std::mt19937 &rng, int tol, int kind)
{
    static const int reach[] = {0, 0, 1000000, 100000000, 900000000, 1500000000};
    int far = reach[rng() % 6];
    point origin = {pick(rng, -1000, 1000) + (rng() & 1 ? far / 3 : -far / 2),
                    pick(rng, -1000, 1000) + (rng() & 1 ? far / 3 : -far / 2)};
    std::vector<PEdge> v;
    switch (kind) {
    case 4: v = far_zigzag(rng, tol); break;
    case 0: v = jittered_rect(rng, origin, tol); break;
    case 1: v = staircase(rng, origin, tol); break;
    case 2: v = rounded_rect(rng, origin, tol); break;
    default: v = noisy_circle(rng, origin, tol); break;
    }
    bool has_arc = std::any_of(v.begin(), v.end(), [](const PEdge &e) { return e.arc; });
    if (!has_arc && (rng() & 1))
        std::reverse(v.begin(), v.end());
    return v;
}

class MergeBand : public ::testing::Test {
  protected:
    void SetUp() override { log_recorder::install(); }
    void TearDown() override { mat_poly_merge_set_exhaustive(0); }
};

mat_cont_struc *smoothed(const mat_cont_struc *src, int tol, bool exhaustive, int *status)
{
    mat_cont_struc *p = dup_poly(src);
    if (p == nullptr)
        return nullptr;
    mat_poly_merge_set_exhaustive(exhaustive ? 1 : 0);
    *status = mat__poly_simplify_and_smoothen(&p, tol, tol, 2147483647, 1);
    mat_poly_merge_set_exhaustive(0);
    return p;
}

TEST_F(MergeBand, SamePolygonsAsScanningEveryEdge)
{
    std::mt19937 rng(2026);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 600;
#else
    const int cases = 4000;
#endif
    int built = 0, changed = 0;
    for (int t = 0; t < cases; t++) {
        int tol = pick(rng, 501, 5000), kind = t % 5;
        mat_cont_struc *src = build_poly(random_outline(rng, tol, kind));
        if (src == nullptr)
            continue;
        built++;
        int st_ref = -1, st_got = -2;
        mat_cont_struc *ref = smoothed(src, tol, true, &st_ref);
        mat_cont_struc *got = smoothed(src, tol, false, &st_got);
        ASSERT_NE(ref, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(st_got, st_ref) << "case " << t;
        ASSERT_EQ(got->e.poly.nedge, ref->e.poly.nedge) << "case " << t << " kind " << kind << " tol " << tol;
        EXPECT_EQ(memcmp(got, ref, (size_t)(ref->e.poly.nedge + 2) * sizeof(mat_cont_struc)), 0)
            << "case " << t << " kind " << kind << " tol " << tol;
        changed += ref->e.poly.nedge < src->e.poly.nedge;
        mat__poly_free(ref);
        mat__poly_free(got);
        mat__poly_free(src);
    }
    EXPECT_GT(built, cases * 9 / 10);
    EXPECT_GT(changed, built / 2);
}

/* The table after the merging pass alone, entry by entry, from the same
 * table after fitting and joint repair. */
TEST_F(MergeBand, SameTablesAsScanningEveryEdge)
{
    std::mt19937 rng(77);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 300;
#else
    const int cases = 2000;
#endif
    std::vector<mat_poly_smooth_edge> ref_table;
    int merged = 0, refused = 0;
    for (int t = 0; t < cases; t++) {
        int tol = pick(rng, 501, 5000);
        mat_cont_struc *src = build_poly(random_outline(rng, tol, t % 5));
        if (src == nullptr)
            continue;
        mat_poly_smooth_edge *table = nullptr;
        int n = 0, cap = 0, ignored = 0;
        ASSERT_EQ(mat_poly_smooth_edges(src, &table, &n, &cap), 0);
        ASSERT_EQ(mat_poly_reduce_vertices(table, n, tol, &ignored), 0);
        ASSERT_EQ(mat_poly_fit_arcs(src, table, n, tol, tol, 2147483647, tol / 4, 1, &ignored), 0);
        ASSERT_EQ(mat_poly_repair_joints(src, table, n, tol, 1, &ignored), 0);
        std::vector<mat_poly_smooth_edge> before(table, table + n);
        int ignored_ref = ignored, ignored_got = ignored;
        mat_poly_merge_set_exhaustive(1);
        const int st_ref = mat_poly_merge_neighbours(src, table, n, tol, &ignored_ref);
        mat_poly_merge_set_exhaustive(0);
        ref_table.assign(table, table + n);
        memcpy(table, before.data(), (size_t)n * sizeof(mat_poly_smooth_edge));
        EXPECT_EQ(mat_poly_merge_neighbours(src, table, n, tol, &ignored_got), st_ref) << "case " << t;
        refused += st_ref != 0;
        EXPECT_EQ(ignored_got, ignored_ref) << "case " << t;
        EXPECT_EQ(memcmp(table, ref_table.data(), (size_t)n * sizeof(mat_poly_smooth_edge)), 0) << "case " << t;
        merged += ignored_ref > ignored;
        tov__mem_free(table, 0, __FILE__, __LINE__);
        mat__poly_free(src);
    }
    EXPECT_GT(merged, cases / 4);
    RecordProperty("refused_by_the_distance_dispatcher", refused);
    printf("merges refused by the distance dispatcher: %d\n", refused);
}

/* The table after the joint repair alone, entry by entry, from the same
 * table after fitting: its short segments go into their neighbours through
 * the hull as through the full scan. */
TEST_F(MergeBand, SameRepairedTablesAsScanningEveryEdge)
{
    std::mt19937 rng(91);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 100;
#else
    const int cases = 600;
#endif
    std::vector<mat_poly_smooth_edge> ref_table;
    int absorbed = 0;
    for (int t = 0; t < cases; t++) {
        const int tol = pick(rng, 501, 5000);
        static const int reach[] = {0, 0, 1000000, 900000000};
        const int far = reach[rng() % 4];
        const point origin = {pick(rng, -1000, 1000) + (rng() & 1 ? far / 3 : -far / 2),
                              pick(rng, -1000, 1000) + (rng() & 1 ? far / 3 : -far / 2)};
        mat_cont_struc *src =
            build_poly(t % 2 ? short_steps(rng, origin, tol) : random_outline(rng, tol, (t / 2) % 5));
        if (src == nullptr)
            continue;
        mat_poly_smooth_edge *table = nullptr;
        int n = 0, cap = 0, ignored = 0;
        ASSERT_EQ(mat_poly_smooth_edges(src, &table, &n, &cap), 0);
        ASSERT_EQ(mat_poly_reduce_vertices(table, n, tol, &ignored), 0);
        ASSERT_EQ(mat_poly_fit_arcs(src, table, n, tol, tol, 2147483647, tol / 4, 1, &ignored), 0);
        std::vector<mat_poly_smooth_edge> before(table, table + n);
        int ignored_ref = ignored, ignored_got = ignored;
        mat_poly_merge_set_exhaustive(1);
        const int st_ref = mat_poly_repair_joints(src, table, n, tol, 1, &ignored_ref);
        mat_poly_merge_set_exhaustive(0);
        ref_table.assign(table, table + n);
        memcpy(table, before.data(), (size_t)n * sizeof(mat_poly_smooth_edge));
        EXPECT_EQ(mat_poly_repair_joints(src, table, n, tol, 1, &ignored_got), st_ref) << "case " << t;
        EXPECT_EQ(ignored_got, ignored_ref) << "case " << t;
        EXPECT_EQ(memcmp(table, ref_table.data(), (size_t)n * sizeof(mat_poly_smooth_edge)), 0) << "case " << t;
        absorbed += ignored_ref > ignored;
        tov__mem_free(table, 0, __FILE__, __LINE__);
        mat__poly_free(src);
    }
    EXPECT_GT(absorbed, cases / 4);
}

/* A long staircase of steps far shorter than the tolerance (the reference
 * scan is quadratic in its length) smooths to a few sides, the same both
 * ways. */
TEST_F(MergeBand, LongStaircaseOfShortSteps)
{
    std::vector<PEdge> v;
    int x = 0, y = 0;
    for (int i = 0; i < 1500; i++) {
        PEdge e;
        e.p = {x, y};
        v.push_back(e);
        (i & 1 ? y : x) += 100;
    }
    PEdge c, d;
    c.p = {x, y};
    d.p = {x, 0};
    v.push_back(c);
    v.push_back(d);
    mat_cont_struc *src = build_poly(v);
    ASSERT_NE(src, nullptr);
    int st_ref = -1, st_got = -2;
    mat_cont_struc *ref = smoothed(src, 2540, true, &st_ref);
    mat_cont_struc *got = smoothed(src, 2540, false, &st_got);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(st_ref, 0);
    EXPECT_EQ(st_got, 0);
    ASSERT_EQ(got->e.poly.nedge, ref->e.poly.nedge);
    EXPECT_EQ(memcmp(got, ref, (size_t)(ref->e.poly.nedge + 2) * sizeof(mat_cont_struc)), 0);
    EXPECT_LT(got->e.poly.nedge, 10);
    mat__poly_free(ref);
    mat__poly_free(got);
    mat__poly_free(src);
}

} // namespace
