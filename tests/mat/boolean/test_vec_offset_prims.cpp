/*
 * Offset primitives: edge offsets, corners, sides, prolongations, trims,
 * the module tolerance, the growable edge arrays and the box tree of the
 * offset line.  Expected values come from closed-form geometry (exact radii,
 * exact normals) or, for the box tree, from testing every box.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../../support/case_count.h"
#include "../../support/log_recorder.h"
#include "mat/boolean/mat_vec.h"
#include "mat/boolean/mat_vec_boxtree.h"
#include "mat/boolean/mat_vec_int.h"
#include "mat/query/mat_int.h"

namespace {

mat_cont_struc seg_rec(int x0, int y0, int x1, int y1)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
    r.e.seg.ps = {x0, y0};
    r.e.seg.pe = {x1, y1};
    return r;
}

mat_cont_struc arc_rec(point ps, point pe, point pc, bool cw)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_CURVE);
    r.e.curve.ps = ps;
    r.e.curve.pe = pe;
    r.e.curve.pc = pc;
    MAT_CURVE_SET_CW(r.e.curve.flags, cw);
    return r;
}

double radius(const mat_curve &c, bool at_end)
{
    const point p = at_end ? c.pe : c.ps;
    return hypot((double)p.x - c.pc.x, (double)p.y - c.pc.y);
}

class VecPrims : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        mat_vec_reset_tolerances();
    }
};

TEST_F(VecPrims, SegmentOffsetBothSides)
{
    struct {
        double d;
        mat_seg want;
    } cases[] = {{10, {{0, 10}, {1000, 10}}}, {-10, {{0, -10}, {1000, -10}}}};
    const mat_seg s = {{0, 0}, {1000, 0}};
    for (const auto &c : cases) {
        mat_seg out;
        ASSERT_EQ(mat__vec_offset_seg(&s, c.d, 1, &out), 0);
        EXPECT_EQ(memcmp(&out, &c.want, sizeof out), 0) << c.d;
    }
    /* A point segment and a result beyond the range are internal errors. */
    const mat_seg dot = {{5, 5}, {5, 5}};
    mat_seg out;
    EXPECT_EQ(mat__vec_offset_seg(&dot, 10, 1, &out), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("len > 0.000001"), 1);
    const mat_seg edge = {{0, 2147483000}, {1000, 2147483000}};
    EXPECT_EQ(mat__vec_offset_seg(&edge, 1000, 1, &out), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::checks().size(), 2u);
}

/* Half away from zero as floor and ceiling give it, clamped to +-INT_MAX,
 * NaN to 0. */
static int round_half_away(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    return r >= 2147483647.0 ? INT_MAX : (r <= -2147483647.0 ? -INT_MAX : (int)r);
}

/* mat_round is half away from zero with its clamp, and the offset's
 * rounding of values known to lie below 2^31 - 1 in magnitude gives the
 * same integer: at and beside halves (where adding a half itself rounds),
 * about zero, at and past the ends of the range, infinities and NaN, and
 * on random values of every scale. */
TEST_F(VecPrims, InRangeRoundingMatchesMatRound)
{
    std::vector<double> vals = {0.0, -0.0, 1e-300, -1e-300, 0.49999999999999994, -0.49999999999999994,
                                2147483646.5, -2147483646.5, nextafter(2147483647.0, 0), -nextafter(2147483647.0, 0),
                                4503599627370.5 / 4096, 1073741823.5, -1073741824.5,
                                2147483646.49999976, 2147483647.0, -2147483647.0, 2147483648.0, -2147483648.5,
                                1e300, -1e300, INFINITY, -INFINITY, NAN};
    for (double h = 0.5; h < 2147483647.0; h = h * 2 + 0.5)
        for (double v : {h, nextafter(h, 0), nextafter(h, 1e10)}) {
            vals.push_back(v);
            vals.push_back(-v);
        }
    std::mt19937_64 rng(20261216);
    for (int k = 0; k < 20000; k++) {
        const double scale = ldexp(1.0, (int)(rng() % 32));
        vals.push_back(((double)(rng() >> 11) * 0x1p-53 * 2 - 1) * scale);
        vals.push_back(std::floor(vals.back()) + 0.5);
    }
    int compared = 0;
    for (double v : vals) {
        ASSERT_EQ(mat_round(v), round_half_away(v)) << std::hexfloat << v;
        if (!(fabs(v) < 2147483647.0))
            continue;
        ASSERT_EQ(mat_vec_round_in(v), mat_round(v)) << std::hexfloat << v;
        compared++;
    }
    EXPECT_GT(compared, 40000);
}

/* An arc whose chord or radius (+ 0.5) is within the tolerance becomes a
 * segment, by the lengths hypot gives: on chords and radii about the bound
 * (whole sums of squares either side of (tol - 0.5)^2), tolerances below
 * one and coordinates past 2^19, the arc is fixed exactly when the test in
 * doubles says so. */
TEST_F(VecPrims, ArcFixMatchesLengthBound)
{
    std::mt19937_64 rng(20261216);
    int turned = 0, kept = 0;
    for (int k = 0; k < 20000; k++) {
        const int tol = k % 50 == 0 ? -(int)(rng() % 3) : 1 + (int)(rng() % (k % 7 == 0 ? 3000000 : 3000));
        /* A vector whose length is about tol - 0.5 (or far off). */
        auto near_bound = [&]() {
            const double want = tol - 0.5 + (k % 3 == 0 ? (double)(rng() % 2000) - 1000 : 0);
            const double a = (double)(rng() % 6283) / 1000;
            long long dx = llround(want * cos(a)), dy = llround(want * sin(a));
            dy += (long long)(rng() % 3) - 1;
            return std::pair<long long, long long>(dx, dy);
        };
        const auto chord = near_bound(), rad = near_bound();
        const point pc = {(int)(rng() % 2000000) - 1000000, (int)(rng() % 2000000) - 1000000};
        const point pe = {pc.x + (int)rad.first, pc.y + (int)rad.second};
        const point ps = {pe.x - (int)chord.first, pe.y - (int)chord.second};
        mat_cont_struc arc = arc_rec(ps, pe, pc, rng() & 1);
        const bool want = hypot((double)chord.first, (double)chord.second) + 0.5 <= tol ||
                          hypot((double)rad.first, (double)rad.second) + 0.5 <= tol;
        mat_vec_tol = tol;
        mat_vec_fix_arc(&arc);
        mat_vec_reset_tolerances();
        const bool got = MAT_REC_TYPE(&arc) == MAT_CONT_TYPE_SEG;
        ASSERT_EQ(got, want) << "tol " << tol << " chord " << chord.first << "," << chord.second << " radius "
                             << rad.first << "," << rad.second;
        (got ? turned : kept)++;
    }
    EXPECT_GT(turned, 2000);
    EXPECT_GT(kept, 2000);
}

TEST_F(VecPrims, ArcOffsetChangesRadiusByDirection)
{
    /* A quarter arc of radius 1000: counter-clockwise from (1000,0) to
     * (0,1000), clockwise the other way; +200 moves it to its left. */
    struct {
        bool cw;
        double d;
        double want_r;
    } cases[] = {{false, 200, 800}, {true, 200, 1200}, {false, -200, 1200}, {false, 1500, 0}};
    for (const auto &c : cases) {
        mat_curve a;
        a.ps = c.cw ? point{0, 1000} : point{1000, 0};
        a.pe = c.cw ? point{1000, 0} : point{0, 1000};
        a.pc = {0, 0};
        a.flags = c.cw ? MAT_CURVE_CW_BIT : 0;
        mat_curve out;
        ASSERT_EQ(mat__vec_offset_curve(&a, c.d, 1, &out), 0);
        EXPECT_NEAR(radius(out, false), c.want_r, 1.0) << c.cw << " " << c.d;
        EXPECT_NEAR(radius(out, true), c.want_r, 1.0);
        EXPECT_EQ(out.flags, a.flags);
    }
}

TEST_F(VecPrims, EdgeOffsetTurnsTinyArcIntoSegment)
{
    /* Radius 1000, 10 degrees: offset by -950 the chord is ~9 units, below
     * the tolerance 100, and the sweep is short: a segment. */
    const double a = 10.0 * M_PI / 180.0;
    mat_cont_struc arc = arc_rec({1000, 0}, {(int)lround(1000 * cos(a)), (int)lround(1000 * sin(a))}, {0, 0}, false);
    mat_cont_struc out;
    ASSERT_EQ(mat__vec_offset_edge(&arc, 950, &out), 0);
    EXPECT_EQ(mat_vec_tol, 100);
    EXPECT_EQ(MAT_REC_TYPE(&out), MAT_CONT_TYPE_SEG);
    /* The same arc by a small distance stays an arc. */
    ASSERT_EQ(mat__vec_offset_edge(&arc, 20, &out), 0);
    EXPECT_EQ(MAT_REC_TYPE(&out), MAT_CONT_TYPE_CURVE);
    EXPECT_NEAR(radius(out.e.curve, false), 980, 1.0);
}

TEST_F(VecPrims, NormalOfPointSegmentFailsQuietly)
{
    mat_cont_struc dot = seg_rec(7, 7, 7, 7);
    dpt n;
    EXPECT_EQ(mat__vec_norm_to_edge(&dot, 1, &n), MAT_VEC_ERR_ARG);
    EXPECT_TRUE(log_recorder::records().empty());
}

TEST_F(VecPrims, Projections)
{
    /* One unit off ps in both axes, before the segment: ps with flag 1. */
    const point pt = {-1, 1};
    const mat_seg s = {{0, 0}, {1000, 0}};
    point foot;
    int inside = 0;
    ASSERT_EQ(mat__vec_project_on_seg(&pt, &s, &foot, &inside), 0);
    EXPECT_EQ(foot.x, 0);
    EXPECT_EQ(foot.y, 0);
    EXPECT_EQ(inside, 1);
    /* The centre of a counter-clockwise quarter arc projects to its
     * midpoint; the flag stays as it was. */
    mat_curve a = {{1000, 0}, {0, 1000}, {0, 0}, 0};
    int flag = 77;
    ASSERT_EQ(mat__vec_project_on_curve(&a.pc, &a, &foot, &flag), 0);
    EXPECT_NEAR(foot.x, 707.1, 1.0);
    EXPECT_NEAR(foot.y, 707.1, 1.0);
    EXPECT_EQ(flag, 77);
}

TEST_F(VecPrims, CornersAndSides)
{
    /* Right angle at the origin with sides 100 and 300: the bisector runs
     * diagonally, the short side scaled to 300. */
    mat_seg s1 = {{0, 100}, {0, 0}}, s2 = {{0, 0}, {300, 0}}, split;
    ASSERT_EQ(mat__vec_bissec(&s1, &s2, &split), 0);
    EXPECT_EQ(split.ps.x, 0);
    EXPECT_EQ(split.pe.x, 300);
    EXPECT_EQ(split.pe.y, 300);
    double cp = 0;
    ASSERT_EQ(mat__vec_corner_point(0, 100, 0, 0, 300, 0, &cp), 0);
    EXPECT_NEAR(cp, 1.0, 1e-12);
    ASSERT_EQ(mat__vec_corner_point(-100, -100, 0, 0, 300, 0, &cp), 0);
    EXPECT_NEAR(cp, sqrt(0.5), 1e-12);
    mat_seg s3 = {{1, 1}, {300, 0}};
    EXPECT_EQ(mat__vec_bissec(&s1, &s3, &split), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("s1->pe.x == s2->ps.x && s1->pe.y == s2->ps.y"), 1);
    EXPECT_EQ(mat__vec_corner_split(0, 0, 0, 0, 5, 5, &split), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("len1 > 0.0 && len2 > 0.0"), 1);

    /* Side: left positive, exact for coordinates at the range's ends. */
    const point ps = {-2147483647, -2147483647}, pe = {2147483647, 2147483647};
    const point left = {-2147483647, 2147483647}, right = {2147483647, -2147483647};
    double d = 0;
    ASSERT_EQ(mat__vec_on_which_side(&ps, &pe, &left, &d), 0);
    EXPECT_NEAR(d, 2147483647.0 * sqrt(2.0), 1.0);
    ASSERT_EQ(mat__vec_on_which_side(&ps, &pe, &right, &d), 0);
    EXPECT_LT(d, 0);
    /* A line whose ends coincide is refused and *dist_p left alone. */
    log_recorder::clear();
    d = 12345;
    EXPECT_EQ(mat__vec_on_which_side(&ps, &ps, &left, &d), MAT_VEC_ERR_ARG);
    EXPECT_EQ(d, 12345);
    EXPECT_EQ(log_recorder::count_type("INTERNAL"), 1);
}

TEST_F(VecPrims, ProlongAndLineCrossing)
{
    /* Segment prolonged at both ends; an arc gives its tangent piece. */
    mat_cont_struc s = seg_rec(0, 0, 1000, 0), out;
    ASSERT_EQ(mat__vec_prolong_edge(&s, 500, 0, &out), 0);
    EXPECT_EQ(out.e.seg.pe.x, 1500);
    EXPECT_EQ(out.e.seg.ps.x, 0);
    ASSERT_EQ(mat__vec_prolong_edge(&s, 500, 1, &out), 0);
    EXPECT_EQ(out.e.seg.ps.x, -500);
    mat_cont_struc a = arc_rec({1000, 0}, {0, 1000}, {0, 0}, false);
    ASSERT_EQ(mat__vec_prolong_edge(&a, 300, 0, &out), 0);
    EXPECT_EQ(MAT_REC_TYPE(&out), MAT_CONT_TYPE_SEG);
    EXPECT_EQ(out.e.seg.ps.x, 0);
    EXPECT_EQ(out.e.seg.pe.x, -300);
    EXPECT_EQ(out.e.seg.pe.y, 1000);
    ASSERT_EQ(mat__vec_prolong_edge(&a, 300, 1, &out), 0);
    EXPECT_EQ(out.e.seg.ps.x, 1000);
    EXPECT_EQ(out.e.seg.ps.y, -300);
    /* Beyond the range: 23003, no record. */
    mat_cont_struc far = seg_rec(0, 2147480000, 0, 2147483000);
    EXPECT_EQ(mat__vec_prolong_edge(&far, 10000, 0, &out), MAT_VEC_ERR_RANGE);
    EXPECT_TRUE(log_recorder::records().empty());

    ip list;
    ASSERT_EQ(mat__int_construct(&list, 4), 0);
    const mat_seg l1 = {{0, 0}, {1000, 0}}, l2 = {{2000, 1000}, {2000, 2000}};
    ASSERT_EQ(mat__vec_find_line_inter(&l1, &l2, 1500, &list), 0);
    ASSERT_EQ(list.num, 1);
    EXPECT_EQ(list.pt[0].x, 2000);
    EXPECT_EQ(list.pt[0].y, 0);
    const mat_seg l3 = {{0, 2147480000}, {0, 2147483000}};
    ASSERT_EQ(mat__vec_find_line_inter(&l3, &l2, 100000, &list), 0);
    EXPECT_EQ(list.num, 0);
    EXPECT_TRUE(log_recorder::records().empty());
    mat__int_destruct(&list);
}

TEST_F(VecPrims, TrimArcToShortChordGivesSegment)
{
    mat_vec_set_tolerances(20);
    ASSERT_EQ(mat_vec_tol, 10);
    mat_cont_struc a = arc_rec({1000, 0}, {0, 1000}, {0, 0}, false), out;
    const point p = {(int)lround(1000 * cos(0.3)), (int)lround(1000 * sin(0.3))}; /* chord ~299 */
    ASSERT_EQ(mat__vec_trim_edge(&a, &p, 0, &out), 0);
    EXPECT_EQ(mat_vec_tol, 400);
    EXPECT_EQ(MAT_REC_TYPE(&out), MAT_CONT_TYPE_SEG);
    EXPECT_EQ(out.e.seg.pe.x, p.x);
    /* A long trim keeps the arc. */
    const point q = {0, 1000};
    const point r = {(int)lround(1000 * cos(1.0)), (int)lround(1000 * sin(1.0))};
    ASSERT_EQ(mat__vec_trim_edge(&a, &r, 1, &out), 0);
    EXPECT_EQ(MAT_REC_TYPE(&out), MAT_CONT_TYPE_CURVE);
    EXPECT_EQ(out.e.curve.pe.x, q.x);
    int dist = 0;
    ASSERT_EQ(mat__vec_pt2start(&q, &a, &dist), 0);
    EXPECT_EQ(dist, 1414);
}

TEST_F(VecPrims, ToleranceSteps)
{
    struct {
        double d;
        int tol;
    } cases[] = {{0, 10}, {20, 10}, {-20, 10}, {100, 50}, {-100, 50}, {199, 100}, {1e6, 100}};
    for (const auto &c : cases) {
        mat_vec_set_tolerances(c.d);
        EXPECT_EQ(mat_vec_tol, c.tol) << c.d;
        EXPECT_EQ(mat_vec_tol_base, c.tol);
    }
    mat_vec_reset_tolerances();
    EXPECT_EQ(mat_vec_tol, 400);
    EXPECT_EQ(mat_vec_tol_base, 400);
}

TEST_F(VecPrims, EdgeArrayAppendAbsorbsTinyEdges)
{
    sa line;
    ASSERT_EQ(mat_vec_sa_init(&line, 2), 0);
    /* As the first record a 9-unit segment is dropped. */
    mat_cont_struc tiny = seg_rec(0, 0, 9, 0);
    ASSERT_EQ(mat_vec_sa_append(&tiny, &line, 3), 0);
    EXPECT_EQ(line.num, 0);
    mat_cont_struc a = seg_rec(0, 0, 1000, 0), b = seg_rec(1000, 0, 1009, 0);
    ASSERT_EQ(mat_vec_sa_append(&a, &line, 3), 0);
    ASSERT_EQ(mat_vec_sa_append(&b, &line, 3), 0);
    EXPECT_EQ(line.num, 1);
    EXPECT_EQ(line.s[0].e.seg.pe.x, 1009);
    /* Growth, cut, copy, delete. */
    for (int i = 0; i < 6; i++) {
        mat_cont_struc e = seg_rec(1009 + 100 * i, 0, 1109 + 100 * i, 0);
        ASSERT_EQ(mat_vec_sa_append(&e, &line, 3), 0);
    }
    EXPECT_EQ(line.num, 7);
    EXPECT_GE(line.n_alloc, 8);
    sa cut;
    ASSERT_EQ(mat_vec_sa_init(&cut, 1), 0);
    ASSERT_EQ(mat_vec_sa_cut(&line, 2, 4, &cut), 0);
    EXPECT_EQ(cut.num, 3);
    EXPECT_EQ(line.num, 4);
    EXPECT_EQ(cut.s[0].e.seg.ps.x, 1109);
    EXPECT_EQ(line.s[2].e.seg.ps.x, 1409);
    sa copy;
    ASSERT_EQ(mat_vec_sa_copy(&copy, &line), 0);
    EXPECT_EQ(copy.num, 4);
    EXPECT_NE(copy.s, line.s);
    EXPECT_EQ(mat_vec_sa_delete(&copy, 0, 4), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("last >= 0 && last < sa->num"), 1);
    mat_vec_loops set = {2, 2, nullptr};
    set.loops = (sa *)tov__mem_malloc(2 * (int)sizeof(sa), 1, __FILE__, __LINE__);
    set.loops[0] = copy;
    set.loops[1] = cut;
    ASSERT_EQ(mat_vec_loops_free(&set), 0);
    EXPECT_EQ(set.n_alloc, 0);
    ASSERT_EQ(mat_vec_sa_free(&line), 0);
    EXPECT_EQ(line.magic, 0);
    /* A freed array is refused with the array's check text. */
    EXPECT_EQ(mat_vec_sa_append(&a, &line, 3), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check(
                  "( ((unsigned int)(sa) > 1000) && ((sa)->magic == 123456789) && ((sa)->n_alloc > 0) && "
                  "((unsigned int)((sa)->s) > 1000) )"),
              1);
}

/* The arc box's radius ceiling from the sum of squares is the ceiling of
 * hypot: random vectors at every scale up to and past the exact range,
 * whole lengths (Pythagorean triples, axis vectors) and lengths just past a
 * whole number (k^2 + 1), where a root rounded across the integer would
 * show. */
TEST_F(VecPrims, CeilLengthIsCeilingOfHypot)
{
    std::mt19937_64 rng(424242);
    auto same = [](long long dx, long long dy) {
        return mat_vec_ceil_len(dx, dy) == (long long)ceil(hypot((double)dx, (double)dy));
    };
    const int per_scale = test_case_count(20000, 2000);
    for (int bits : {1, 4, 10, 16, 22, 23, 24, 25, 31, 32}) {
        const long long span = 1ll << bits;
        for (int i = 0; i < per_scale; i++) {
            const long long dx = (long long)(rng() % (uint64_t)(2 * span + 1)) - span;
            const long long dy = (long long)(rng() % (uint64_t)(2 * span + 1)) - span;
            ASSERT_TRUE(same(dx, dy)) << dx << " " << dy;
        }
    }
    for (int i = 0; i < per_scale; i++) {
        const long long m = 2 + (long long)(rng() % 2896), n = 1 + (long long)(rng() % (uint64_t)(m - 1));
        const long long a = m * m - n * n, b = 2 * m * n;
        ASSERT_EQ(mat_vec_ceil_len(a, -b), m * m + n * n) << a << " " << b;
        ASSERT_TRUE(same(b, a)) << a << " " << b;
        const long long k = (long long)(rng() % (1ull << 24));
        ASSERT_TRUE(same(k, 1)) << k;
        ASSERT_TRUE(same(0, -k)) << k;
        ASSERT_TRUE(same(k, k)) << k;
    }
}

/* A record array built by the inline push equals one built by the plain
 * appends, and a cut equals the plain appends of the cut records, byte for
 * byte: full-size and tiny segments and arcs, arrays near their room, and
 * tiny records written straight into the source (as moved ends leave
 * them), which the cut must merge as an append does, but for a tiny
 * segment ending more than a unit off the line of the segment before it,
 * or one whose merge would take the middle of the arc before it more than
 * a unit off that arc's circle (kept apart by the line so as not to swing
 * that segment or arc), which stays. */
/* A tiny arc after an arc, its centre on its own end (a round about a
 * vertex a unit wide), where merging it would swing the arc's centre off
 * its circle: it stays a record, as its chord, since the boolean engine
 * refuses an arc whose centre lies on an end (every later clean-up of the
 * outline failed its tries and fell back to the raster contourizer). */
TEST_F(VecPrims, TinyArcKeptAfterArcIsItsChord)
{
    sa line;
    ASSERT_EQ(mat_vec_sa_init(&line, 4), 0);
    const mat_cont_struc big = arc_rec({-1000, 0}, {0, 1000}, {0, 0}, true);
    const mat_cont_struc tiny = arc_rec({0, 1000}, {0, 1009}, {0, 1009}, true);
    ASSERT_EQ(mat_vec_sa_append(&big, &line, 4), 0);
    ASSERT_EQ(mat_vec_sa_append(&tiny, &line, 4), 0);
    ASSERT_EQ(line.num, 2);
    EXPECT_EQ(memcmp(&line.s[0], &big, sizeof big), 0);
    EXPECT_EQ(MAT_REC_TYPE(&line.s[1]), MAT_CONT_TYPE_SEG);
    EXPECT_EQ(line.s[1].e.seg.ps.x, 0);
    EXPECT_EQ(line.s[1].e.seg.ps.y, 1000);
    EXPECT_EQ(line.s[1].e.seg.pe.x, 0);
    EXPECT_EQ(line.s[1].e.seg.pe.y, 1009);
    mat_vec_sa_free(&line);
}

/* A cut of the line keeps a tiny segment apart from the long arc before
 * it where merging would refit the arc onto a circle whose middle lies
 * more than a unit off its own (a segment across the circle, as where a
 * third offset cuts the next one just past the arc's end); one running on
 * along the circle merges into the arc, which keeps its circle. */
TEST_F(VecPrims, CutKeepsTinySegmentApartFromArcItWouldBend)
{
    const point pc = {3723, -421};
    const mat_cont_struc arc = arc_rec({3106, 52}, {3414, -1134}, pc, false);
    struct {
        point pe;
        bool apart;
    } cases[] = {{{3413, -1139}, true}, {{3419, -1136}, false}};
    for (const auto &c : cases) {
        const mat_cont_struc tiny = seg_rec(3414, -1134, c.pe.x, c.pe.y);
        sa line, cut;
        ASSERT_EQ(mat_vec_sa_init(&line, 4), 0);
        ASSERT_EQ(mat_vec_sa_init(&cut, 4), 0);
        line.s[0] = arc;
        line.s[1] = tiny;
        line.num = 2;
        ASSERT_EQ(mat_vec_sa_cut(&line, 0, 1, &cut), 0);
        EXPECT_EQ(line.num, 0);
        if (c.apart) {
            ASSERT_EQ(cut.num, 2);
            EXPECT_EQ(memcmp(&cut.s[0], &arc, sizeof arc), 0);
            EXPECT_EQ(memcmp(&cut.s[1], &tiny, sizeof tiny), 0);
        } else {
            ASSERT_EQ(cut.num, 1);
            ASSERT_EQ(MAT_REC_TYPE(&cut.s[0]), MAT_CONT_TYPE_CURVE);
            const mat_curve &m = cut.s[0].e.curve;
            EXPECT_EQ(m.pe.x, c.pe.x);
            EXPECT_EQ(m.pe.y, c.pe.y);
            EXPECT_LE(hypot((double)m.pc.x - pc.x, (double)m.pc.y - pc.y), 1.5);
        }
        mat_vec_sa_free(&line);
        mat_vec_sa_free(&cut);
    }
}

TEST_F(VecPrims, EdgeArrayPushAndCutMatchPlainAppends)
{
    std::mt19937 rng(7031);
    auto edge = [&](point ps) {
        const int reach = rng() % 3 == 0 ? 12 : 400;
        const point pe = {ps.x + (int)(rng() % (2 * reach + 1)) - reach, ps.y + (int)(rng() % (2 * reach + 1)) - reach};
        if (rng() % 4)
            return seg_rec(ps.x, ps.y, pe.x, pe.y);
        const point pc = {pe.x + (int)(rng() % 41) - 20, pe.y + (int)(rng() % 41) - 20};
        return arc_rec(ps, pe, pc, rng() % 2);
    };
    /* A tiny segment after a segment, ending more than a unit off its line. */
    auto swings = [](const mat_cont_struc &a, const mat_cont_struc &b) {
        if (MAT_REC_TYPE(&a) != MAT_CONT_TYPE_SEG || MAT_REC_TYPE(&b) != MAT_CONT_TYPE_SEG ||
            mat_vec_edge_size(&b) >= 10 || a.e.seg.pe.x != b.e.seg.ps.x || a.e.seg.pe.y != b.e.seg.ps.y)
            return false;
        const double ux = a.e.seg.pe.x - a.e.seg.ps.x, uy = a.e.seg.pe.y - a.e.seg.ps.y, len = hypot(ux, uy);
        const double off = len > 0 ? fabs(ux * (b.e.seg.pe.y - a.e.seg.ps.y) - uy * (b.e.seg.pe.x - a.e.seg.ps.x)) / len : 0;
        return off > 1;
    };
    /* A tiny segment after an arc that, merged as an append merges it,
     * takes the arc's middle more than a unit off the arc's circle. */
    auto strays = [](const mat_cont_struc &a, const mat_cont_struc &b) {
        if (MAT_REC_TYPE(&a) != MAT_CONT_TYPE_CURVE || MAT_REC_TYPE(&b) != MAT_CONT_TYPE_SEG ||
            mat_vec_edge_size(&b) >= 10 || a.e.curve.pe.x != b.e.seg.ps.x || a.e.curve.pe.y != b.e.seg.ps.y)
            return false;
        sa one;
        if (mat_vec_sa_init(&one, 4) != 0)
            return false;
        bool off = false;
        if (mat_vec_sa_append(&a, &one, 4) == 0 && mat_vec_sa_append(&b, &one, 4) == 0 && one.num == 1 &&
            MAT_REC_TYPE(&one.s[0]) == MAT_CONT_TYPE_CURVE) {
            const mat_curve &m = one.s[0].e.curve;
            const double s0 = atan2(m.ps.y - m.pc.y, m.ps.x - m.pc.x);
            double sw = atan2(m.pe.y - m.pc.y, m.pe.x - m.pc.x) - s0;
            while (MAT_CURVE_GET_CW(m.flags) ? sw > 0 : sw < 0)
                sw += MAT_CURVE_GET_CW(m.flags) ? -2 * M_PI : 2 * M_PI;
            const double r = hypot(m.ps.x - m.pc.x, m.ps.y - m.pc.y);
            const double mx = m.pc.x + r * cos(s0 + sw / 2), my = m.pc.y + r * sin(s0 + sw / 2);
            off = fabs(hypot(mx - a.e.curve.pc.x, my - a.e.curve.pc.y) -
                       hypot(a.e.curve.ps.x - a.e.curve.pc.x, a.e.curve.ps.y - a.e.curve.pc.y)) > 1;
        }
        mat_vec_sa_free(&one);
        return off;
    };
    auto same_records = [](const sa &a, const sa &b) {
        return a.num == b.num && memcmp(a.s, b.s, (size_t)a.num * sizeof(mat_cont_struc)) == 0;
    };
    const int rounds = test_case_count(300, 40);
    for (int round = 0; round < rounds; round++) {
        sa pushed, plain;
        const int room = 1 + (int)(rng() % 6), step = 1 + (int)(rng() % 5);
        ASSERT_EQ(mat_vec_sa_init(&pushed, room), 0);
        ASSERT_EQ(mat_vec_sa_init(&plain, room), 0);
        point tip = {0, 0};
        const int n = 1 + (int)(rng() % 60);
        for (int i = 0; i < n; i++) {
            const mat_cont_struc e = edge(tip);
            tip = e.e.seg.pe;
            ASSERT_EQ(mat_vec_sa_push(&e, &pushed, step), mat_vec_sa_append(&e, &plain, step));
            ASSERT_TRUE(same_records(pushed, plain)) << round << " " << i;
            ASSERT_EQ(pushed.n_alloc, plain.n_alloc);
        }
        if (plain.num == 0) {
            mat_vec_sa_free(&pushed);
            mat_vec_sa_free(&plain);
            continue;
        }
        for (int i = 0; i < plain.num; i++)
            if (rng() % 5 == 0)
                plain.s[i] = edge(plain.s[i].e.seg.ps);
        const int first = (int)(rng() % (unsigned)plain.num);
        const int last = first + (int)(rng() % (unsigned)(plain.num - first));
        sa want;
        ASSERT_EQ(mat_vec_sa_init(&want, plain.num + 3), 0);
        int want_st = 0;
        for (int i = first; i <= last && want_st == 0; i++) {
            const mat_cont_struc &prev = want.s[want.num > 0 ? want.num - 1 : 0];
            if (want.num > 0 && (swings(prev, plain.s[i]) || strays(prev, plain.s[i]))) {
                want.s[want.num++] = plain.s[i];
                continue;
            }
            want_st = mat_vec_sa_append(&plain.s[i], &want, 100);
        }
        sa cut;
        ASSERT_EQ(mat_vec_sa_init(&cut, 1 + (int)(rng() % 80)), 0);
        ASSERT_EQ(mat_vec_sa_cut(&plain, first, last, &cut), want_st) << round;
        ASSERT_TRUE(same_records(cut, want)) << round;
        mat_vec_sa_free(&want);
        mat_vec_sa_free(&cut);
        mat_vec_sa_free(&pushed);
        mat_vec_sa_free(&plain);
    }
    /* A freed array passes to the append, which refuses it as before. */
    sa gone;
    ASSERT_EQ(mat_vec_sa_init(&gone, 4), 0);
    ASSERT_EQ(mat_vec_sa_free(&gone), 0);
    const mat_cont_struc a = seg_rec(0, 0, 1000, 0);
    log_recorder::clear();
    EXPECT_EQ(mat_vec_sa_push(&a, &gone, 3), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check(
                  "( ((unsigned int)(sa) > 1000) && ((sa)->magic == 123456789) && ((sa)->n_alloc > 0) && "
                  "((unsigned int)((sa)->s) > 1000) )"),
              1);
}

TEST_F(VecPrims, LineClip)
{
    const limits box = {0, 0, 1000, 1000};
    dseg s;
    /* Horizontal line shifted down by g h for a left-to-right run. */
    ASSERT_EQ(mat__vec_offset_line_clip(0, 0, 500, 100, 500, 1, 2, 0, &s, &box, 10, 2), 0);
    EXPECT_EQ(s.ps.y, 480);
    EXPECT_EQ(s.ps.x, 0);
    EXPECT_EQ(s.pe.x, 1000);
    /* Diagonal through the box, not shifted: clipped to the box corners. */
    ASSERT_EQ(mat__vec_offset_line_clip(0, -100, -100, 100, 100, 1, 2, 0, &s, &box, 0, 0), 0);
    EXPECT_NEAR(s.ps.x, 0, 1e-9);
    EXPECT_NEAR(s.pe.y, 1000, 1e-9);
    /* Equal sides require the first kind. */
    EXPECT_EQ(mat__vec_offset_line_clip(0, 0, 0, 1, 1, 3, 3, 0, &s, &box, 1, 1), MAT_VEC_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("int_type == 1"), 1);
}

/* The records whose boxes meet q grown by `grow`, highest index first, by
 * testing every box. */
std::vector<int> boxes_meeting(const std::vector<limits> &box, int num, const limits &q, int grow)
{
    std::vector<int> hits;
    for (int i = num - 1; i >= 0; i--) {
        const limits &b = box[(size_t)i];
        if ((long long)b.x_min - grow <= q.x_max && (long long)q.x_min - grow <= b.x_max &&
            (long long)b.y_min - grow <= q.y_max && (long long)q.y_min - grow <= b.y_max)
            hits.push_back(i);
    }
    return hits;
}

/* A sequence edited at its tail as the offset line is (appends, the last
 * records moved, cuts back to an earlier record, now and then a record
 * changed deep inside or the whole sequence started anew with too small a
 * room hint): after every edit, searches near the tail, anywhere, over
 * everything and at the coordinate limits report exactly the records a
 * test of every box reports, in the same order. */
TEST_F(VecPrims, BoxTreeSearchMatchesTestOfEveryBox)
{
    std::mt19937 rng(20261216);
    const int edits = test_case_count(12000, 1500);
    auto coord = [&](long long v) { return (int)std::max(-2147483647ll, std::min(2147483647ll, v)); };
    /* A box of a step of a walk from p (the walk's next point in *p), which
     * mostly stays in a square 20000 units wide and so meets itself. */
    auto step_box = [&](point *p) {
        const point a = *p;
        const int reach = (rng() % 8 == 0) ? 20000 : 2000;
        auto toward = [&](int v) { return v > 10000 ? -reach / 2 : v < -10000 ? reach / 2 : 0; };
        point c = {coord((long long)a.x + (int)(rng() % (2 * reach + 1)) - reach + toward(a.x)),
                   coord((long long)a.y + (int)(rng() % (2 * reach + 1)) - reach + toward(a.y))};
        /* Now and then a box out to the coordinate limit; the walk stays. */
        const bool far = rng() % 64 == 0;
        if (far)
            c = {coord((long long)(rng() % 2 ? 1 : -1) << 31), a.y};
        *p = far ? a : c;
        return limits{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    };
    /* A corner of a box, kept in the walk's square. */
    auto corner = [](int x, int y) { return point{std::clamp(x, -10000, 10000), std::clamp(y, -10000, 10000)}; };
    mat_vec_box_tree tree;
    std::vector<limits> box;
    point tip = {0, 0};
    int num = 0, searches = 0, several = 0;
    for (int e = 0; e < edits; e++) {
        const unsigned kind = rng() % 1000;
        if (e == 0 || kind == 0) {
            mat_vec_box_tree_clear(&tree, (int)(rng() % 40));
            box.clear();
            num = 0;
            tip = {(int)(rng() % 20000) - 10000, (int)(rng() % 20000) - 10000};
        } else if (kind < 30 && num > 0) {
            /* A cut back to some earlier record. */
            num = std::max(0, num - 1 - (int)(rng() % (rng() % 2 ? 8 : 100)));
            if (num > 0)
                tip = corner(box[(size_t)num - 1].x_max, box[(size_t)num - 1].y_max);
        } else if (kind < 50 && num > 0) {
            /* One record deep inside changes. */
            const int i = (int)(rng() % (unsigned)num);
            point p = corner(box[(size_t)i].x_min, box[(size_t)i].y_min);
            box[(size_t)i] = step_box(&p);
            mat_vec_box_tree_set(&tree, i, box[(size_t)i]);
        } else if (kind < 350 && num > 0) {
            /* The last record moves its end. */
            point p = corner(box[(size_t)num - 1].x_min, box[(size_t)num - 1].y_min);
            box[(size_t)num - 1] = step_box(&p);
            mat_vec_box_tree_set(&tree, num - 1, box[(size_t)num - 1]);
            tip = p;
        }
        /* An append after most edits. */
        if (rng() % 4 != 0) {
            box.resize((size_t)num + 1);
            box[(size_t)num] = step_box(&tip);
            mat_vec_box_tree_set(&tree, num, box[(size_t)num]);
            num++;
        }
        std::vector<limits> queries;
        point near = tip;
        queries.push_back(step_box(&near));
        const int qx = (int)(rng() % 40000) - 20000, qy = (int)(rng() % 40000) - 20000;
        queries.push_back({qx, qy, qx + (int)(rng() % 30000), qy + (int)(rng() % 30000)});
        if (e % 50 == 0) {
            queries.push_back({-2147483647, -2147483647, 2147483647, 2147483647});
            queries.push_back({2147483647, 0, 2147483647, 2147483647});
        }
        std::vector<int> found;
        for (const limits &q : queries) {
            const int upto = (rng() % 8 == 0 && num > 0) ? (int)(rng() % (unsigned)num) : num;
            mat_vec_box_tree_meeting(&tree, upto, q, 2, &found);
            ASSERT_EQ(found, boxes_meeting(box, upto, q, 2)) << "edit " << e << " num " << upto;
            searches++;
            several += found.size() >= 3;
        }
    }
    /* Searches met several records often enough for their order to count. */
    EXPECT_GT(several, searches / 4);
}

} // namespace
