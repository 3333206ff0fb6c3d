/*
 * Vector module: projections onto segments, arcs and edges, arc heights,
 * and the tangent point of a segment and an arc that rests on them.
 * Oracles are exact integer arithmetic (__int128) and long double.
 */
#include <gtest/gtest.h>
#include <math.h>

#include "mat/boolean/mat_vec.h"
#include "mat/shape/trans_test_util.h"

namespace {

mat_seg make_seg(int x0, int y0, int x1, int y1)
{
    mat_seg s;
    s.ps = {x0, y0};
    s.pe = {x1, y1};
    return s;
}

mat_cont_struc rec_of(int type)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, type);
    return r;
}

/* Round half away from zero of an exact value, with a flag for values so
 * near a half that a double computation may honestly fall either way. */
long long round_ld(long double v, bool *near_half)
{
    const long double f = fabsl(v - truncl(v));
    *near_half = fabsl(f - 0.5L) < 1e-6L * (1.0L + fabsl(v) * 1e-9L);
    return (long long)(v >= 0 ? floorl(v + 0.5L) : ceill(v - 0.5L));
}

void expect_rounded(int got, long double exact, const char *what)
{
    bool near_half = false;
    const long long want = round_ld(exact, &near_half);
    if (near_half)
        EXPECT_LE(llabs((long long)got - want), 1) << what << " exact " << (double)exact;
    else
        EXPECT_EQ(got, want) << what << " exact " << (double)exact;
}

/* ---------------------------------------------------------------------
 * Projection onto a segment
 * --------------------------------------------------------------------- */

struct seg_case {
    point pt;
    mat_seg seg;
    point foot;
    int inside;
};

TEST(VecProjectSeg, Table)
{
    const seg_case cases[] = {
        {{500, 300}, make_seg(0, 0, 1000, 0), {500, 0}, 1},
        /* One unit off ps in both axes: ps, on the segment, although the
         * foot would fall before ps. */
        {{-1, 1}, make_seg(0, 0, 1000, 0), {0, 0}, 1},
        {{-1, -1}, make_seg(0, 0, 1000, 0), {0, 0}, 1},
        {{1001, -1}, make_seg(0, 0, 1000, 0), {1000, 0}, 1},
        /* Two units off: the plain foot, off the segment. */
        {{-2, 1}, make_seg(0, 0, 1000, 0), {-2, 0}, 0},
        {{1002, 7}, make_seg(0, 0, 1000, 0), {1002, 0}, 0},
        /* The ends themselves belong to the segment. */
        {{1000, 50}, make_seg(0, 0, 1000, 0), {1000, 0}, 1},
        {{0, -50}, make_seg(0, 0, 1000, 0), {0, 0}, 1},
        /* Foot (1.8, 0.6) and its mirror round to the nearest unit. */
        {{1, 3}, make_seg(0, 0, 3, 1), {2, 1}, 1},
        {{-1, -3}, make_seg(0, 0, -3, -1), {-2, -1}, 1},
        {{50, 50}, make_seg(0, 0, 100, 50), {60, 30}, 1},
        {{100, 100}, make_seg(0, 0, 100, 50), {120, 60}, 0},
        /* A point within a unit of ps of a too-short segment is ps. */
        {{1, 1}, make_seg(0, 0, 0, 0), {0, 0}, 1},
    };
    for (const seg_case &c : cases) {
        point foot = {-7, -7};
        int inside = -7;
        ASSERT_EQ(mat__vec_project_on_seg(&c.pt, &c.seg, &foot, &inside), 0);
        EXPECT_EQ(foot.x, c.foot.x) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(foot.y, c.foot.y) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(inside, c.inside) << c.pt.x << "," << c.pt.y;

        dpt dfoot = {-7, -7};
        char dinside = 7;
        ASSERT_EQ(mat__vec_dproject_on_seg(&c.pt, &c.seg, &dfoot, &dinside), 0);
        EXPECT_NEAR(dfoot.x, c.foot.x, 0.5001);
        EXPECT_NEAR(dfoot.y, c.foot.y, 0.5001);
        EXPECT_EQ(dinside, c.inside);
    }
    /* The double variant is not rounded. */
    const point pt = {101, 0};
    const mat_seg s = make_seg(0, 0, 100, 100);
    dpt dfoot;
    char dinside;
    ASSERT_EQ(mat__vec_dproject_on_seg(&pt, &s, &dfoot, &dinside), 0);
    EXPECT_NEAR(dfoot.x, 50.5, 1e-9);
    EXPECT_NEAR(dfoot.y, 50.5, 1e-9);
}

/* Random segments against the exact foot ps + e (e . v) / |e|^2. */
TEST(VecProjectSeg, ExactOracle)
{
    test_rng rng(0x5e9f00d);
    for (int i = 0; i < 20000; i++) {
        const int span = i % 2 ? 1000000 : 1000000000;
        auto coord = [&] { return (int)(rng.next() % (2ull * span + 1)) - span; };
        const mat_seg s = make_seg(coord(), coord(), coord(), coord());
        const point pt = {coord(), coord()};
        const __int128 ex = (__int128)s.pe.x - s.ps.x, ey = (__int128)s.pe.y - s.ps.y;
        const __int128 vx = (__int128)pt.x - s.ps.x, vy = (__int128)pt.y - s.ps.y;
        const __int128 dot = ex * vx + ey * vy, len2 = ex * ex + ey * ey;
        if (len2 == 0)
            continue;
        const long double sp = (long double)dot / sqrtl((long double)len2);
        if (fabsl(fabsl(sp) - 2147483647.0L) < 1.0L)
            continue;
        if (fabsl(sp) > 2147483647.0L) {
            /* So far along a short segment that the foot leaves the range. */
            point foot;
            int inside;
            int st = 0;
            auto checks = checks_of([&] { st = mat__vec_project_on_seg(&pt, &s, &foot, &inside); });
            EXPECT_EQ(st, MAT_VEC_ERR_ARG);
            ASSERT_EQ(checks.size(), 1u);
            EXPECT_EQ(checks[0], "((sp)>0 ? (sp) : -(sp)) < 0x7fffffff");
            continue;
        }
        const long double t = (long double)dot / (long double)len2;
        const long double fx = s.ps.x + (long double)ex * t, fy = s.ps.y + (long double)ey * t;
        if (fabsl(fx) >= 2147483647.0L || fabsl(fy) >= 2147483647.0L)
            continue;
        point foot;
        int inside = -1;
        ASSERT_EQ(mat__vec_project_on_seg(&pt, &s, &foot, &inside), 0);
        expect_rounded(foot.x, fx, "x");
        expect_rounded(foot.y, fy, "y");
        dpt dfoot;
        char dinside = -1;
        ASSERT_EQ(mat__vec_dproject_on_seg(&pt, &s, &dfoot, &dinside), 0);
        const double tol = 1e-9 * (fabs((double)fx) + fabs((double)fy) + span);
        EXPECT_NEAR(dfoot.x, (double)fx, tol);
        EXPECT_NEAR(dfoot.y, (double)fy, tol);
        /* The flag, away from the two ends where doubles may tip it. */
        const long double margin = 1e-9L * (long double)len2;
        if (fabsl((long double)dot) > margin && fabsl((long double)(dot - len2)) > margin) {
            const int want = dot >= 0 && dot <= len2;
            EXPECT_EQ(inside, want);
            EXPECT_EQ(dinside, want);
        }
    }
}

TEST(VecProjectSeg, FailedChecks)
{
    const point pt = {5, 5};
    const mat_seg s = make_seg(0, 0, 1000, 0);
    const mat_seg dot = make_seg(0, 0, 0, 0);
    /* |t| reaches 0x7fffffff on a one-unit segment at the far left. */
    const mat_seg tiny = make_seg(-2147483647, 0, -2147483646, 0);
    const point far_pt = {2147483647, 0};
    point foot = {-7, -7};
    int inside = -7;
    dpt dfoot = {-7, -7};
    char dinside = 7;
    struct bad_case {
        std::function<int()> call;
        const char *text;
    };
    const bad_case cases[] = {
        {[&] { return mat__vec_project_on_seg(BAD_PTR(point), &s, &foot, &inside); }, "((unsigned int)(pt) > 1000)"},
        {[&] { return mat__vec_project_on_seg(&pt, nullptr, &foot, &inside); }, "((unsigned int)(seg) > 1000)"},
        {[&] { return mat__vec_project_on_seg(&pt, &s, (point *)(uintptr_t)1000, &inside); },
         "((unsigned int)(pt_p) > 1000)"},
        {[&] { return mat__vec_project_on_seg(&pt, &s, &foot, nullptr); }, "((unsigned int)(inside_p) > 1000)"},
        {[&] { return mat__vec_project_on_seg(&pt, &dot, &foot, &inside); }, "len >= 1.0"},
        {[&] { return mat__vec_project_on_seg(&far_pt, &tiny, &foot, &inside); },
         "((sp)>0 ? (sp) : -(sp)) < 0x7fffffff"},
        {[&] { return mat__vec_dproject_on_seg(nullptr, &s, &dfoot, &dinside); }, "((unsigned int)(pt) > 1000)"},
        {[&] { return mat__vec_dproject_on_seg(&pt, BAD_PTR(mat_seg), &dfoot, &dinside); },
         "((unsigned int)(seg) > 1000)"},
        {[&] { return mat__vec_dproject_on_seg(&pt, &s, nullptr, &dinside); }, "((unsigned int)(pt_p) > 1000)"},
        {[&] { return mat__vec_dproject_on_seg(&pt, &s, &dfoot, BAD_PTR(char)); },
         "((unsigned int)(inside_p) > 1000)"},
        {[&] { return mat__vec_dproject_on_seg(&pt, &dot, &dfoot, &dinside); }, "len >= 1.0"},
        {[&] { return mat__vec_dproject_on_seg(&far_pt, &tiny, &dfoot, &dinside); },
         "((sp)>0 ? (sp) : -(sp)) < 0x7fffffff"},
    };
    for (const bad_case &c : cases) {
        int st = 0;
        auto checks = checks_of([&] { st = c.call(); });
        EXPECT_EQ(st, MAT_VEC_ERR_ARG) << c.text;
        ASSERT_EQ(checks.size(), 1u) << c.text;
        EXPECT_EQ(checks[0], c.text);
    }
    /* Nothing was written by a failed call. */
    EXPECT_EQ(foot.x, -7);
    EXPECT_EQ(inside, -7);
    EXPECT_EQ(dfoot.x, -7);
    EXPECT_EQ(dinside, 7);
}

/* ---------------------------------------------------------------------
 * Projection onto an arc
 * --------------------------------------------------------------------- */

struct curve_case {
    point pt;
    mat_curve curve;
    point out;
    int inside; /* -7: left unwritten */
};

TEST(VecProjectCurve, Table)
{
    const mat_curve quarter_ccw = make_curve(1000, 0, 0, 1000, 0, 0, 0);
    const mat_curve quarter_cw = make_curve(1000, 0, 0, 1000, 0, 0, 1);
    const mat_curve upper = make_curve(1000, 0, -1000, 0, 0, 0, 0);
    const mat_curve upper_cw = make_curve(-1000, 0, 1000, 0, 0, 0, 1);
    const mat_curve full = make_curve(1000, 0, 1000, 0, 0, 0, 0);
    const mat_curve full_cw = make_curve(1000, 0, 1000, 0, 0, 0, 1);
    const mat_curve point_arc = make_curve(5, 5, 10, 5, 5, 5, 0);
    const curve_case cases[] = {
        {{300, 400}, quarter_ccw, {600, 800}, 1},
        {{300, -400}, quarter_ccw, {600, -800}, 0},
        {{300, -400}, quarter_cw, {600, -800}, 1},
        {{300, 400}, quarter_cw, {600, 800}, 0},
        /* The ends belong to the arc. */
        {{5000, 0}, quarter_ccw, {1000, 0}, 1},
        {{0, 7}, quarter_ccw, {0, 1000}, 1},
        /* Half circles: C = 0. */
        {{0, 500}, upper, {0, 1000}, 1},
        {{0, -500}, upper, {0, -1000}, 0},
        {{0, 500}, upper_cw, {0, 1000}, 1},
        {{0, -500}, upper_cw, {0, -1000}, 0},
        /* A full circle holds every point of its circle. */
        {{0, -500}, full, {0, -1000}, 1},
        {{-300, 400}, full_cw, {-600, 800}, 1},
        {{3000, 0}, full, {1000, 0}, 1},
        /* The centre (within a unit) gives the midpoint, flag untouched. */
        {{0, 0}, quarter_ccw, {707, 707}, -7},
        {{1, -1}, quarter_ccw, {707, 707}, -7},
        {{-1, 1}, quarter_cw, {-707, -707}, -7},
        {{0, 0}, full, {-1000, 0}, -7},
        /* A radius below 1 gives the centre, flag untouched. */
        {{100, 100}, point_arc, {5, 5}, -7},
    };
    for (const curve_case &c : cases) {
        point out = {-7, -7};
        int inside = -7;
        ASSERT_EQ(mat__vec_project_on_curve(&c.pt, &c.curve, &out, &inside), 0);
        EXPECT_EQ(out.x, c.out.x) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(out.y, c.out.y) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(inside, c.inside) << c.pt.x << "," << c.pt.y;
        /* The flag is optional. */
        point out2 = {-7, -7};
        ASSERT_EQ(mat__vec_project_on_curve(&c.pt, &c.curve, &out2, nullptr), 0);
        EXPECT_EQ(out2.x, c.out.x);
        EXPECT_EQ(out2.y, c.out.y);
    }
}

/* Random arcs against a long double foot and an angle-based sector test. */
TEST(VecProjectCurve, Oracle)
{
    test_rng rng(0xa5c);
    const long double two_pi = 2.0L * 3.14159265358979323846264338327950288L;
    int flags_seen[2] = {0, 0};
    for (int i = 0; i < 20000; i++) {
        auto uni = [&] { return (long double)(rng.next() >> 11) / (long double)(1ull << 53); };
        const point pc = {(int)(rng.next() % 2000001) - 1000000, (int)(rng.next() % 2000001) - 1000000};
        const long double R = 10.0L + uni() * 1e6L;
        const long double a0 = uni() * two_pi, a1 = uni() * two_pi;
        const int cw = (int)(rng.next() & 1);
        mat_curve c;
        c.pc = pc;
        c.ps = {(int)lrintl(pc.x + R * cosl(a0)), (int)lrintl(pc.y + R * sinl(a0))};
        c.pe = i % 50 == 0 ? c.ps : point{(int)lrintl(pc.x + R * cosl(a1)), (int)lrintl(pc.y + R * sinl(a1))};
        c.flags = cw ? MAT_CURVE_CW_BIT : 0;
        const point pt = {(int)(rng.next() % 4000001) - 2000000 + pc.x, (int)(rng.next() % 4000001) - 2000000 + pc.y};
        if (llabs((long long)pt.x - pc.x) <= 1 && llabs((long long)pt.y - pc.y) <= 1)
            continue;
        const long double sx = (long double)c.ps.x - pc.x, sy = (long double)c.ps.y - pc.y;
        bool near_half;
        const long long r = round_ld(sqrtl(sx * sx + sy * sy), &near_half);
        if (near_half)
            continue;
        const long double vx = (long double)pt.x - pc.x, vy = (long double)pt.y - pc.y;
        const long double vl = sqrtl(vx * vx + vy * vy);
        const long double fx = pc.x + r * vx / vl, fy = pc.y + r * vy / vl;
        point out;
        int inside = -7;
        ASSERT_EQ(mat__vec_project_on_curve(&pt, &c, &out, &inside), 0);
        expect_rounded(out.x, fx, "x");
        expect_rounded(out.y, fy, "y");
        /* Sector by angles measured in the arc's direction from ps. */
        auto ang = [&](long double x, long double y) {
            long double a = atan2l(y, x);
            return a < 0 ? a + two_pi : a;
        };
        const long double as = ang(sx, sy);
        const long double ae = ang((long double)c.pe.x - pc.x, (long double)c.pe.y - pc.y);
        const long double aq = ang((long double)out.x - pc.x, (long double)out.y - pc.y);
        auto along = [&](long double a) {
            long double d = cw ? as - a : a - as;
            while (d < 0)
                d += two_pi;
            while (d >= two_pi)
                d -= two_pi;
            return d;
        };
        const long double sweep = c.ps.x == c.pe.x && c.ps.y == c.pe.y ? two_pi : along(ae);
        const long double dq = along(aq);
        const long double eps = 1e-9L;
        if (dq < eps || fabsl(dq - sweep) < eps || two_pi - dq < eps)
            continue;
        EXPECT_EQ(inside, dq <= sweep ? 1 : 0) << i;
        flags_seen[dq <= sweep ? 1 : 0]++;
    }
    /* Both answers were checked many times, not skipped away. */
    EXPECT_GT(flags_seen[0], 5000);
    EXPECT_GT(flags_seen[1], 5000);
}

TEST(VecProjectCurve, FailedChecks)
{
    const point pt = {5, 5};
    const mat_curve c = make_curve(1000, 0, 0, 1000, 0, 0, 0);
    /* Radius 10000 about a centre near the right edge of the range. */
    const mat_curve right = make_curve(2147475000, 0, 2147475000, 20000, 2147475000, 10000, 0);
    const mat_curve top = make_curve(0, 2147475000, 20000, 2147475000, 10000, 2147475000, 0);
    const point to_right = {2147483647, 10000};
    const point to_top = {10000, 2147483647};
    point out = {-7, -7};
    int inside = -7;
    struct bad_case {
        std::function<int()> call;
        const char *text;
    };
    const bad_case cases[] = {
        {[&] { return mat__vec_project_on_curve(nullptr, &c, &out, &inside); }, "((unsigned int)(point) > 1000)"},
        {[&] { return mat__vec_project_on_curve(&pt, BAD_PTR(mat_curve), &out, &inside); },
         "((unsigned int)(curve) > 1000)"},
        {[&] { return mat__vec_project_on_curve(&pt, &c, nullptr, &inside); }, "((unsigned int)(out) > 1000)"},
        {[&] { return mat__vec_project_on_curve(&to_right, &right, &out, &inside); },
         "((dpx)>0 ? (dpx) : -(dpx)) < 0x7fffffff"},
        {[&] { return mat__vec_project_on_curve(&to_top, &top, &out, &inside); },
         "((dpy)>0 ? (dpy) : -(dpy)) < 0x7fffffff"},
    };
    for (const bad_case &c : cases) {
        int st = 0;
        auto checks = checks_of([&] { st = c.call(); });
        EXPECT_EQ(st, MAT_VEC_ERR_ARG) << c.text;
        ASSERT_EQ(checks.size(), 1u) << c.text;
        EXPECT_EQ(checks[0], c.text);
    }
    EXPECT_EQ(out.x, -7);
    EXPECT_EQ(inside, -7);
}

/* ---------------------------------------------------------------------
 * Projection onto an edge record
 * --------------------------------------------------------------------- */

TEST(VecProjectEdge, PassesOn)
{
    mat_cont_struc seg = rec_of(MAT_CONT_TYPE_SEG);
    seg.e.seg = make_seg(0, 0, 1000, 0);
    mat_cont_struc arc = rec_of(MAT_CONT_TYPE_CURVE);
    arc.e.curve = make_curve(1000, 0, 0, 1000, 0, 0, 0);

    const point above = {500, 300};
    point out = {-7, -7};
    bool inside = false;
    ASSERT_EQ(mat__vec_project_on_edge(&above, &seg, &out, &inside), 0);
    EXPECT_EQ(out.x, 500);
    EXPECT_EQ(out.y, 0);
    EXPECT_TRUE(inside);
    const point beyond = {1500, 300};
    ASSERT_EQ(mat__vec_project_on_edge(&beyond, &seg, &out, &inside), 0);
    EXPECT_EQ(out.x, 1500);
    EXPECT_FALSE(inside);

    const point pq = {300, 400};
    inside = false;
    ASSERT_EQ(mat__vec_project_on_edge(&pq, &arc, &out, &inside), 0);
    EXPECT_EQ(out.x, 600);
    EXPECT_EQ(out.y, 800);
    EXPECT_TRUE(inside);
    const point below = {300, -400};
    ASSERT_EQ(mat__vec_project_on_edge(&below, &arc, &out, &inside), 0);
    EXPECT_FALSE(inside);
    /* The centre: the arc's midpoint, the flag left as it was. */
    const point centre = {0, 0};
    inside = true;
    ASSERT_EQ(mat__vec_project_on_edge(&centre, &arc, &out, &inside), 0);
    EXPECT_EQ(out.x, 707);
    EXPECT_EQ(out.y, 707);
    EXPECT_TRUE(inside);
    /* An arc does not need the flag. */
    ASSERT_EQ(mat__vec_project_on_edge(&pq, &arc, &out, nullptr), 0);
    EXPECT_EQ(out.x, 600);
}

TEST(VecProjectEdge, FailedChecks)
{
    mat_cont_struc seg = rec_of(MAT_CONT_TYPE_SEG);
    seg.e.seg = make_seg(0, 0, 1000, 0);
    mat_cont_struc dot = rec_of(MAT_CONT_TYPE_SEG);
    dot.e.seg = make_seg(3, 3, 3, 3);
    const mat_cont_struc lim = rec_of(MAT_CONT_TYPE_LIM);
    const mat_cont_struc poly = rec_of(MAT_CONT_TYPE_POLY);
    const point pt = {500, 300};
    point out = {-7, -7};
    bool inside = true;
    const char *type_text =
        "( ((((mat_cont_struc *) (e))->flags.type) == 3) || ((((mat_cont_struc *) (e))->flags.type) == 4))";
    struct bad_case {
        std::function<int()> call;
        const char *text;
    };
    const bad_case cases[] = {
        {[&] { return mat__vec_project_on_edge(nullptr, &seg, &out, &inside); }, "((unsigned int)(pt) > 1000)"},
        {[&] { return mat__vec_project_on_edge(&pt, BAD_PTR(mat_cont_struc), &out, &inside); },
         "((unsigned int)(e) > 1000)"},
        {[&] { return mat__vec_project_on_edge(&pt, &seg, nullptr, &inside); }, "((unsigned int)(pt_p) > 1000)"},
        {[&] { return mat__vec_project_on_edge(&pt, &seg, &out, nullptr); }, "((unsigned int)(inside_p) > 1000)"},
        {[&] { return mat__vec_project_on_edge(&pt, &lim, &out, &inside); }, type_text},
        {[&] { return mat__vec_project_on_edge(&pt, &poly, &out, &inside); }, type_text},
        /* The segment projection's own failure is passed on unchanged. */
        {[&] { return mat__vec_project_on_edge(&pt, &dot, &out, &inside); }, "len >= 1.0"},
    };
    for (const bad_case &c : cases) {
        int st = 0;
        auto checks = checks_of([&] { st = c.call(); });
        EXPECT_EQ(st, MAT_VEC_ERR_ARG) << c.text;
        ASSERT_EQ(checks.size(), 1u) << c.text;
        EXPECT_EQ(checks[0], c.text);
    }
    EXPECT_EQ(out.x, -7);
    EXPECT_TRUE(inside);
}

/* ---------------------------------------------------------------------
 * Arc heights
 * --------------------------------------------------------------------- */

TEST(VecBulge, Values)
{
    const point pc = {0, 0}, top = {0, 1000}, right = {1000, 0};
    const double shorter = 1000.5 - 500.0 * sqrt(2.0), longer = 1000.5 + 500.0 * sqrt(2.0);
    double b = -1;
    /* Clockwise from top to right is the quarter. */
    ASSERT_EQ(mat__vec_bulge(&top, &right, &pc, 1, &b), 0);
    EXPECT_NEAR(b, shorter, 1e-9);
    EXPECT_NEAR(b, 293.39, 0.01);
    ASSERT_EQ(mat__vec_bulge(&right, &top, &pc, 1, &b), 0);
    EXPECT_NEAR(b, longer, 1e-9);
    EXPECT_NEAR(b, 1707.61, 0.01);
    /* Counter-clockwise reverses both. */
    ASSERT_EQ(mat__vec_bulge(&top, &right, &pc, -1, &b), 0);
    EXPECT_NEAR(b, longer, 1e-9);
    ASSERT_EQ(mat__vec_bulge(&right, &top, &pc, -1, &b), 0);
    EXPECT_NEAR(b, shorter, 1e-9);
    /* Direction 0 leaves the radius. */
    ASSERT_EQ(mat__vec_bulge(&right, &top, &pc, 0, &b), 0);
    EXPECT_NEAR(b, 1000.5, 1e-12);
    /* A half circle: the chord passes the centre. */
    const point left = {-1000, 0};
    ASSERT_EQ(mat__vec_bulge(&right, &left, &pc, 1, &b), 0);
    EXPECT_NEAR(b, 1000.5, 1e-12);
    /* Radii 9 units apart pass. */
    const point right9 = {1009, 0};
    ASSERT_EQ(mat__vec_bulge(&top, &right9, &pc, 1, &b), 0);
    EXPECT_NEAR(b, 1000.5 - hypot(504.5, 500.0), 1e-9);

    /* Near-collinear vectors at the edge of the range, where a double cross
     * product cannot tell the turn: (a, a-1) x (-(a-1), -(a-2)) = 1 > 0. */
    const int a = 2147483647;
    const point p1 = {a, a - 1}, p2 = {-(a - 1), -(a - 2)};
    ASSERT_EQ(mat__vec_bulge(&p1, &p2, &pc, 1, &b), 0);
    const long double r1 = hypotl((long double)a, (long double)(a - 1)) + 0.5L;
    EXPECT_NEAR(b, (double)(r1 + sqrtl(0.5L)), 1e-3);
    ASSERT_EQ(mat__vec_bulge(&p2, &p1, &pc, 1, &b), 0);
    const long double r2 = hypotl((long double)(a - 1), (long double)(a - 2)) + 0.5L;
    EXPECT_NEAR(b, (double)(r2 - sqrtl(0.5L)), 1e-3);
}

TEST(VecBulge, RandomAgainstLongDouble)
{
    test_rng rng(77);
    for (int i = 0; i < 20000; i++) {
        const point pc = {(int)(rng.next() % 2000001) - 1000000, (int)(rng.next() % 2000001) - 1000000};
        const long double R = 100 + (long double)(rng.next() % 1000000);
        const long double a0 = (long double)(rng.next() % 1000000) * 6.283185307179586L / 1e6L;
        const long double a1 = (long double)(rng.next() % 1000000) * 6.283185307179586L / 1e6L;
        const point p1 = {(int)lrintl(pc.x + R * cosl(a0)), (int)lrintl(pc.y + R * sinl(a0))};
        const point p2 = {(int)lrintl(pc.x + R * cosl(a1)), (int)lrintl(pc.y + R * sinl(a1))};
        const int dir = rng.next() & 1 ? 1 : -1;
        const __int128 c = (__int128)((long long)p1.x - pc.x) * ((long long)p2.y - pc.y) -
                           (__int128)((long long)p1.y - pc.y) * ((long long)p2.x - pc.x);
        const long double r1 = hypotl((long double)p1.x - pc.x, (long double)p1.y - pc.y) + 0.5L;
        const long double d = hypotl(((long double)p1.x + p2.x) / 2 - pc.x, ((long double)p1.y + p2.y) / 2 - pc.y);
        const long double want = c < 0 ? r1 - dir * d : r1 + dir * d;
        double b = -1;
        ASSERT_EQ(mat__vec_bulge(&p1, &p2, &pc, dir, &b), 0);
        EXPECT_NEAR(b, (double)want, 1e-6);
        /* Against the true height of the arc in that direction. */
        const long double sweep_ccw = fmodl(a1 - a0 + 2 * 6.283185307179586L, 6.283185307179586L);
        const long double sweep = dir < 0 ? sweep_ccw : 6.283185307179586L - sweep_ccw;
        EXPECT_NEAR(b, (double)(R * (1 - cosl(sweep / 2))), 2.0);
    }
}

TEST(VecBulge, FailedChecks)
{
    const point pc = {0, 0}, top = {0, 1000}, right10 = {1010, 0};
    double b = -7;
    struct bad_case {
        std::function<int()> call;
        const char *text;
    };
    const mat_curve c = make_curve(1000, 0, 0, 1000, 0, 0, 0);
    const bad_case cases[] = {
        {[&] { return mat__vec_bulge(nullptr, &top, &pc, 1, &b); }, "((unsigned int)(p1) > 1000)"},
        {[&] { return mat__vec_bulge(&top, BAD_PTR(point), &pc, 1, &b); }, "((unsigned int)(p2) > 1000)"},
        {[&] { return mat__vec_bulge(&top, &top, nullptr, 1, &b); }, "((unsigned int)(pc) > 1000)"},
        {[&] { return mat__vec_bulge(&top, &top, &pc, 1, nullptr); }, "((unsigned int)(bulge) > 1000)"},
        {[&] { return mat__vec_bulge(&top, &right10, &pc, 1, &b); }, "((r1-r2)>0 ? (r1-r2) : -(r1-r2)) < 10"},
        {[&] { return mat__vec_bulge(&right10, &top, &pc, -1, &b); }, "((r1-r2)>0 ? (r1-r2) : -(r1-r2)) < 10"},
        {[&] { return mat__vec_bulge2(nullptr, &b); }, "((unsigned int)(curve) > 1000)"},
        {[&] { return mat__vec_bulge2(&c, BAD_PTR(double)); }, "((unsigned int)(bulge) > 1000)"},
    };
    for (const bad_case &k : cases) {
        int st = 0;
        auto checks = checks_of([&] { st = k.call(); });
        EXPECT_EQ(st, MAT_VEC_ERR_ARG) << k.text;
        ASSERT_EQ(checks.size(), 1u) << k.text;
        EXPECT_EQ(checks[0], k.text);
    }
    EXPECT_EQ(b, -7);
}

TEST(VecBulge2, Values)
{
    struct {
        mat_curve c;
        double want;
    } cases[] = {
        {make_curve(1000, 0, 0, 1000, 0, 0, 0), 1000.0 * (1 - cos(M_PI / 4))},
        {make_curve(1000, 0, 0, 1000, 0, 0, 1), 1000.0 * (1 - cos(3 * M_PI / 4))},
        {make_curve(1000, 0, -1000, 0, 0, 0, 0), 1000.0},
        {make_curve(1000, 0, 1000, 0, 0, 0, 1), 2000.0},
        {make_curve(5, 5, 10, 5, 5, 5, 0), 0.0},
    };
    for (const auto &k : cases) {
        double b = -1;
        ASSERT_EQ(mat__vec_bulge2(&k.c, &b), 0);
        EXPECT_NEAR(b, k.want, 1e-9);
    }
    /* The same heights as mat__vec_bulge, less its half-unit radius bias. */
    const point pc = {0, 0}, top = {0, 1000}, right = {1000, 0};
    double b1 = 0, b2 = 0;
    ASSERT_EQ(mat__vec_bulge(&right, &top, &pc, -1, &b1), 0);
    const mat_curve q = make_curve(1000, 0, 0, 1000, 0, 0, 0);
    ASSERT_EQ(mat__vec_bulge2(&q, &b2), 0);
    EXPECT_NEAR(b1 - 0.5, b2, 1e-9);
}

/* ---------------------------------------------------------------------
 * The tangent point of a segment and an arc rests on the segment
 * projection and passes its failure on.
 * --------------------------------------------------------------------- */

TEST(VecTangentPoint, ProjectionFailurePassedOn)
{
    /* A one-unit segment at the far left whose line touches an arc at the
     * far right: the centre's foot lies 0x7fffffff or more along it. */
    mat_cont_struc seg = rec_of(MAT_CONT_TYPE_SEG);
    seg.e.seg = make_seg(-2147483647, 100, -2147483646, 100);
    mat_cont_struc arc = rec_of(MAT_CONT_TYPE_CURVE);
    arc.e.curve = make_curve(2147483100, 0, 2147482900, 0, 2147483000, 0, 0);
    point pt = {0, 0};
    bool tangent = true;
    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_seg_curve_tangent_point(&seg, &arc, &pt, &tangent); });
    EXPECT_EQ(st, MAT_VEC_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((sp)>0 ? (sp) : -(sp)) < 0x7fffffff");
    EXPECT_EQ(pt.x, INT_MAX);
    EXPECT_FALSE(tangent);

    /* The ordinary case still finds the foot on the segment. */
    seg.e.seg = make_seg(2147482000, 100, 2147483600, 100);
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&seg, &arc, &pt, &tangent), 0);
    EXPECT_EQ(pt.x, 2147483000);
    EXPECT_EQ(pt.y, 100);
    EXPECT_TRUE(tangent);
}

} // namespace
