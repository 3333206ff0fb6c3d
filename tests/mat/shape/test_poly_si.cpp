/*
 * Self-intersection test of polygons: the indexed scan against a brute-force
 * exact oracle over all segment pairs (128-bit), against the module's own
 * unindexed exhaustive scan for polygons with arcs, and the contact rules
 * (shared vertices, spikes, 9.5 units, start vertex, stop at first).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mat/query/mat_int.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/shape/mat_trans.h"
#include "poly_test_util.h"
#include "support/log_recorder.h"
#include "tov/tov_2d.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
const int kScale = 4;
#else
const int kScale = 1;
#endif

typedef __int128 i128;

std::vector<point> si_points(const mat_cont_struc *p, bool stop = false)
{
    point *pts = nullptr;
    int n = -1;
    EXPECT_EQ(mat__poly_si(p, stop, &pts, &n), 0);
    std::vector<point> out(pts, pts + (n > 0 ? n : 0));
    if (pts)
        tov__mem_free(pts, 1, __FILE__, __LINE__);
    else
        EXPECT_EQ(n, 0);
    return out;
}

bool pt_less(const point &a, const point &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

/* Takes p out of pool: an equal point first, else one within a unit per
 * coordinate (rounding of halves). */
bool take(std::vector<point> &pool, const point &p)
{
    for (int pass = 0; pass < 2; pass++) {
        const long long tol = pass;
        for (size_t k = 0; k < pool.size(); k++) {
            if (llabs((long long)pool[k].x - p.x) <= tol && llabs((long long)pool[k].y - p.y) <= tol) {
                pool.erase(pool.begin() + (long)k);
                return true;
            }
        }
    }
    return false;
}

/* Every required point found, every other found point optional. */
bool matches(const std::vector<point> &got, std::vector<point> required, std::vector<point> optional)
{
    std::vector<point> extra;
    for (const point &p : got)
        if (!take(required, p))
            extra.push_back(p);
    if (!required.empty())
        return false;
    for (const point &p : extra)
        if (!take(optional, p))
            return false;
    return true;
}

int round_half_away(long double v) { return (int)(v >= 0 ? floorl(v + 0.5L) : ceill(v - 0.5L)); }

struct opt {
    long double x, y;
    bool optional = false;
};

/* Exact contacts of two integer segments: a proper crossing or touch gives
 * one point; a collinear overlap its two ends (one when it is a point). */
void oracle_seg_pair(point a, point b, point c, point d, std::vector<opt> &out)
{
    i128 rx = (i128)b.x - a.x, ry = (i128)b.y - a.y, sx = (i128)d.x - c.x, sy = (i128)d.y - c.y;
    i128 qx = (i128)c.x - a.x, qy = (i128)c.y - a.y;
    i128 den = rx * sy - ry * sx;
    i128 tn = qx * sy - qy * sx, un = qx * ry - qy * rx;
    if (den != 0 && (rx == 0 || ry == 0 || sx == 0 || sy == 0) && !((rx == 0 || ry == 0) && (sx == 0 || sy == 0))) {
        /* one segment axis-parallel: the crossing of the other with its
         * line is rounded onto that line first, then tested against its
         * range (the pair routine's rule for axis-parallel segments) */
        bool first_axis = rx == 0 || ry == 0;
        point p0 = first_axis ? a : c, p1 = first_axis ? b : d, q0 = first_axis ? c : a, q1 = first_axis ? d : b;
        bool horiz = p0.y == p1.y;
        long long line = horiz ? p0.y : p0.x;
        long long q0a = horiz ? q0.y : q0.x, q1a = horiz ? q1.y : q1.x;
        long long q0b = horiz ? q0.x : q0.y, q1b = horiz ? q1.x : q1.y;
        if (line < std::min(q0a, q1a) || line > std::max(q0a, q1a))
            return;
        long double other = q0b + (long double)(q1b - q0b) * (long double)(line - q0a) / (long double)(q1a - q0a);
        long long r = round_half_away(other);
        long long p0b = horiz ? p0.x : p0.y, p1b = horiz ? p1.x : p1.y;
        if (r < std::min(p0b, p1b) || r > std::max(p0b, p1b))
            return;
        out.push_back(horiz ? opt{other, (long double)line} : opt{(long double)line, other});
        return;
    }
    /* Sloped segments whose slopes differ by at most 1e-6 are parallel to
     * the pair routine: their contacts are left optional here. */
    const bool near_parallel = rx != 0 && sx != 0 && ry != 0 && sy != 0 &&
                               (den < 0 ? -den : den) * 1000000 <= (rx * sx < 0 ? -rx * sx : rx * sx);
    if (near_parallel) {
        std::vector<opt> tmp;
        if (den != 0) {
            i128 dd = den, tt = tn, uu = un;
            if (dd < 0) {
                dd = -dd;
                tt = -tt;
                uu = -uu;
            }
            if (tt >= 0 && tt <= dd && uu >= 0 && uu <= dd) {
                long double t = (long double)tt / (long double)dd;
                out.push_back({a.x + t * (long double)rx, a.y + t * (long double)ry, true});
            }
        }
        /* ends of one segment lying within a unit of the other */
        auto close_to = [](point p, point s0, point s1) {
            long double dx = (long double)s1.x - s0.x, dy = (long double)s1.y - s0.y;
            long double t = ((p.x - s0.x) * dx + (p.y - s0.y) * dy) / (dx * dx + dy * dy);
            if (t < 0 || t > 1)
                return false;
            return hypotl(s0.x + t * dx - p.x, s0.y + t * dy - p.y) <= 1.0L;
        };
        for (point p : {c, d})
            if (close_to(p, a, b))
                out.push_back({(long double)p.x, (long double)p.y, true});
        for (point p : {a, b})
            if (close_to(p, c, d))
                out.push_back({(long double)p.x, (long double)p.y, true});
        return;
    }
    if (den != 0) {
        if (den < 0) {
            den = -den;
            tn = -tn;
            un = -un;
        }
        if (tn < 0 || tn > den || un < 0 || un > den)
            return;
        long double t = (long double)tn / (long double)den;
        out.push_back({a.x + t * (long double)rx, a.y + t * (long double)ry});
        return;
    }
    if (qx * ry - qy * rx != 0)
        return; /* parallel, apart */
    /* collinear: parameters of c and d along a-b */
    i128 rr = rx * rx + ry * ry;
    if (rr == 0)
        return;
    i128 tc = qx * rx + qy * ry, td = ((i128)d.x - a.x) * rx + ((i128)d.y - a.y) * ry;
    i128 lo = std::max<i128>(0, std::min(tc, td)), hi = std::min<i128>(rr, std::max(tc, td));
    if (lo > hi)
        return;
    auto at = [&](i128 t) {
        long double f = (long double)t / (long double)rr;
        return opt{a.x + f * (long double)rx, a.y + f * (long double)ry};
    };
    out.push_back(at(lo));
    if (hi != lo)
        out.push_back(at(hi));
}

bool near_end(point e, const opt &p) { return hypotl(e.x - p.x, e.y - p.y) + 0.5L < 10.0L; }

struct oracle_result {
    std::vector<point> required, optional;
};

oracle_result oracle_si(const std::vector<point> &v)
{
    const int n = (int)v.size();
    oracle_result res;
    for (int i = 0; i + 1 < n; i++) {
        for (int j = i + 1; j < n; j++) {
            std::vector<opt> pts;
            oracle_seg_pair(v[i], v[(i + 1) % n], v[j], v[(j + 1) % n], pts);
            for (const opt &p : pts) {
                if (j == i + 1 && near_end(v[(i + 1) % n], p))
                    continue;
                if (i == 0 && j == n - 1 && near_end(v[0], p))
                    continue;
                (p.optional ? res.optional : res.required).push_back({round_half_away(p.x), round_half_away(p.y)});
            }
        }
    }
    return res;
}

/* Random polygons with crossings, touching vertices, spikes and
 * figure-eights: a star around the centre, perturbed. */
std::vector<point> random_star(std::mt19937 &rng, int n, int radius, int mode)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> ang(n);
    for (double &a : ang)
        a = u(rng) * 2 * M_PI;
    std::sort(ang.begin(), ang.end());
    std::vector<point> v;
    for (int i = 0; i < n; i++) {
        double r = radius * (0.3 + 0.7 * u(rng));
        point p = {(int)lround(r * cos(ang[i])) - radius / 3, (int)lround(r * sin(ang[i]))};
        if (mode == 1 && i > 2 && u(rng) < 0.05)
            p = v[std::uniform_int_distribution<int>(0, i - 2)(rng)]; /* touching vertex */
        if (mode == 2 && i > 1 && u(rng) < 0.05) {
            /* spike: back along the previous edge, then on */
            point a = v[i - 2], b = v[i - 1];
            p = {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3};
        }
        if (mode == 3 && u(rng) < 0.03)
            p = {(int)lround(-r * cos(ang[i])), (int)lround(-r * sin(ang[i]))}; /* across: crossings */
        if (!v.empty() && v.back().x == p.x && v.back().y == p.y)
            continue;
        v.push_back(p);
    }
    while (v.size() > 3 && v.back().x == v[0].x && v.back().y == v[0].y)
        v.pop_back();
    return v;
}

class PolySi : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        mat_dipoly_set_reference(0, 0);
    }
    void TearDown() override
    {
        mat_dipoly_set_reference(0, 0);
        mat_dipoly_set_edge_queries(0);
    }
};

TEST_F(PolySi, SegmentPolygonsMatchTheExactOracle)
{
    std::mt19937 rng(20261215);
    const int rounds = 240 / kScale;
    int with_points = 0;
    for (int r = 0; r < rounds; r++) {
        const int n = r % 12 == 0 ? 2000 / kScale : 4 + (int)(rng() % 120);
        const int radius = r % 3 == 0 ? 200 : (r % 3 == 1 ? 100000 : 500000000);
        std::vector<point> v = random_star(rng, n, radius, r % 4);
        if (v.size() < 3)
            continue;
        mat_cont_struc *p = build_pts(v);
        ASSERT_NE(p, nullptr);
        /* the polygon as stored (closing keeps the vertices) */
        std::vector<point> stored;
        for (int i = 0; i < p->e.poly.nedge; i++)
            stored.push_back(MAT_POLY_EDGE(p, i)->e.seg.ps);
        std::vector<point> got = si_points(p);
        oracle_result want = oracle_si(stored);
        EXPECT_TRUE(matches(got, want.required, want.optional))
            << "round " << r << " edges " << stored.size() << " got " << got.size() << " want "
            << want.required.size() << " + " << want.optional.size() << " optional";
        with_points += !want.required.empty();
        mat__poly_free(p);
    }
    EXPECT_GT(with_points, rounds / 3);
}

/* A star polygon whose edges are arcs (bulging either way) every so often. */
mat_cont_struc *random_arc_poly(std::mt19937 &rng, int n, int radius, int mode)
{
    std::vector<point> v = random_star(rng, n, radius, mode);
    std::vector<PEdge> e;
    for (size_t i = 0; i < v.size(); i++) {
        PEdge x;
        x.p = v[i];
        point q = v[(i + 1) % v.size()];
        double len = hypot((double)q.x - x.p.x, (double)q.y - x.p.y);
        if (rng() % 3 == 0 && len > 50) {
            double k = (rng() % 2 ? 1.0 : -1.0) * (0.3 + (rng() % 100) / 50.0);
            double mx = (x.p.x + q.x) / 2.0, my = (x.p.y + q.y) / 2.0;
            x.arc = true;
            x.c = {(int)lround(mx - k * (q.y - x.p.y)), (int)lround(my + k * (q.x - x.p.x))};
            x.cw = rng() % 2;
        }
        e.push_back(x);
    }
    return build_poly(e);
}

TEST_F(PolySi, IndexedScanAgreesWithTheUnindexedOne)
{
    std::mt19937 rng(77);
    const int rounds = 120 / kScale;
    int with_points = 0;
    for (int r = 0; r < rounds; r++) {
        const int n = r % 10 == 0 ? 1500 / kScale : 11 + (int)(rng() % 200);
        mat_cont_struc *p = random_arc_poly(rng, n, r % 2 ? 300000 : 5000000, r % 4);
        ASSERT_NE(p, nullptr);
        std::vector<point> fast = si_points(p);
        mat_dipoly_set_reference(1, 1);
        std::vector<point> ref = si_points(p);
        mat_dipoly_set_reference(0, 0);
        std::sort(fast.begin(), fast.end(), pt_less);
        std::sort(ref.begin(), ref.end(), pt_less);
        ASSERT_EQ(fast.size(), ref.size()) << "round " << r;
        for (size_t k = 0; k < fast.size(); k++)
            EXPECT_TRUE(fast[k].x == ref[k].x && fast[k].y == ref[k].y) << "round " << r;
        with_points += !ref.empty();
        mat__poly_free(p);
    }
    EXPECT_GT(with_points, rounds / 4);
}

TEST_F(PolySi, SweptScanGivesTheIndexScansPointsInOrder)
{
    /* the sweep over the sorted boxes against the scan edge by edge over
     * the box index: the same points in the same order, and the same
     * first point when the scan stops there; polygons of a few edges (no
     * index) to 1,000, small and spanning many index cells, straddling 0 */
    std::mt19937 rng(4242);
    const int rounds = 120 / kScale;
    int with_points = 0;
    for (int r = 0; r < rounds; r++) {
        const int n = r % 15 == 0 ? 1000 / kScale : 3 + (int)(rng() % 200);
        const int radius = (int[]){300, 70000, 300000, 5000000, 400000000}[r % 5];
        mat_cont_struc *p = random_arc_poly(rng, n, radius, r % 4);
        ASSERT_NE(p, nullptr);
        for (bool stop : {false, true}) {
            std::vector<point> fast = si_points(p, stop);
            mat_dipoly_set_edge_queries(1);
            std::vector<point> ref = si_points(p, stop);
            mat_dipoly_set_edge_queries(0);
            ASSERT_EQ(fast.size(), ref.size()) << "round " << r << " stop " << stop;
            for (size_t k = 0; k < fast.size(); k++)
                ASSERT_TRUE(fast[k].x == ref[k].x && fast[k].y == ref[k].y) << "round " << r << " point " << k;
            with_points += !stop && !ref.empty();
        }
        mat__poly_free(p);
    }
    EXPECT_GT(with_points, rounds / 4);
    EXPECT_TRUE(log_recorder::checks().empty());
}

TEST_F(PolySi, ContactRules)
{
    /* simple square: nothing */
    mat_cont_struc *sq = build_pts({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}});
    EXPECT_TRUE(si_points(sq).empty());
    mat__poly_free(sq);

    /* figure-eight: the crossing once */
    mat_cont_struc *eight = build_pts({{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}});
    std::vector<point> e8 = si_points(eight);
    ASSERT_EQ(e8.size(), 1u);
    EXPECT_EQ(e8[0].x, 500);
    EXPECT_EQ(e8[0].y, 500);
    mat__poly_free(eight);

    /* a vertex touching a non-adjacent edge is reported */
    mat_cont_struc *touch = build_pts({{0, 0}, {0, 1000}, {500, 0}, {1000, 1000}, {1000, 0}});
    std::vector<point> t = si_points(touch);
    ASSERT_EQ(t.size(), 2u); /* both edges at the vertex meet the bottom edge: once per pair */
    for (const point &q : t) {
        EXPECT_EQ(q.x, 500);
        EXPECT_EQ(q.y, 0);
    }
    mat__poly_free(touch);

    /* a spike folding back along the edge before reports the far end */
    mat_cont_struc *spike = build_pts({{0, 0}, {0, 1000}, {0, 400}, {1000, 400}, {1000, 0}});
    std::vector<point> s = si_points(spike);
    ASSERT_EQ(s.size(), 2u); /* the overlap's far end, and the same point on edge 2 */
    for (const point &q : s) {
        EXPECT_EQ(q.x, 0);
        EXPECT_EQ(q.y, 400);
    }
    mat__poly_free(spike);
}

TEST_F(PolySi, SharedVertexIsExcusedWithinNineAndAHalfUnits)
{
    /* The excuse is measured with mat_dipoly_is_end: 9.4 excused, 9.5 not. */
    dedge de;
    memset(&de, 0, sizeof de);
    de.shape.type = MAT_SHAPE_SEG;
    de.shape.s.seg.pe = {100.0, 100.0};
    const struct {
        double d;
        int is_end;
    } dist_cases[] = {{0.0, 1}, {9.4, 1}, {9.499, 1}, {9.5, 0}, {12.0, 0}};
    for (const auto &c : dist_cases) {
        dpt p = {100.0 + c.d, 100.0};
        int is_end = -1;
        EXPECT_EQ(mat_dipoly_is_end(&de, &p, &is_end), 0);
        EXPECT_EQ(is_end, c.is_end) << c.d;
    }
    /* a polygon whose closing edge and edge 0 overlap near the start
     * vertex: the pair (0, last) excuses the start vertex only */
    mat_cont_struc *p = build_pts({{0, 0}, {1000, 0}, {1000, 1000}, {500, 1000}, {500, 20}, {0, 5}});
    std::vector<point> pts = si_points(p);
    EXPECT_TRUE(pts.empty());
    mat__poly_free(p);
    /* vertex 4 dips onto edge 0: reported for both edges at it */
    mat_cont_struc *q = build_pts({{0, 0}, {1000, 0}, {1000, 1000}, {500, 1000}, {500, 0}, {0, 500}});
    pts = si_points(q);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].x, 500);
    EXPECT_EQ(pts[0].y, 0);
    /* a crossing of consecutive edges: a circle-arc edge recrossing the
     * segment before it at 9 units from their shared vertex is excused, at
     * 30 units it is reported */
    for (int d : {8, 10, 30}) {
        /* edge 1 is three quarters of a circle through (0, 0) and (-d, 0):
         * it crosses edge 0 again at d units from their shared vertex */
        std::vector<PEdge> e(5);
        e[0].p = {-2000, 0};
        e[1].p = {0, 0};
        e[1].arc = true;
        e[1].c = {-d / 2, 0};
        e[1].cw = false;
        e[2].p = {-d / 2, -d / 2};
        e[3].p = {-d / 2, -3000};
        e[4].p = {-2000, -3000};
        mat_cont_struc *a = build_poly(e);
        ASSERT_NE(a, nullptr);
        std::vector<point> got = si_points(a);
        if (d < 10) {
            EXPECT_TRUE(got.empty()) << d;
        } else {
            ASSERT_EQ(got.size(), 1u) << d;
            EXPECT_EQ(got[0].x, -d);
            EXPECT_EQ(got[0].y, 0);
        }
        mat__poly_free(a);
    }
    mat__poly_free(q);
}

TEST_F(PolySi, StopAtFirstAndCountOnly)
{
    std::mt19937 rng(5);
    std::vector<point> v = random_star(rng, 300, 100000, 3);
    mat_cont_struc *p = build_pts(v);
    ASSERT_NE(p, nullptr);
    std::vector<point> all = si_points(p);
    ASSERT_GT(all.size(), 1u);
    std::vector<point> first = si_points(p, true);
    ASSERT_EQ(first.size(), 1u);
    bool listed = false;
    for (const point &q : all)
        listed |= q.x == first[0].x && q.y == first[0].y;
    EXPECT_TRUE(listed);
    int n = -1;
    EXPECT_EQ(mat__poly_si(p, false, nullptr, &n), 0);
    EXPECT_EQ(n, (int)all.size());
    mat__poly_free(p);

    mat_cont_struc *sq = build_pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    point *pts = (point *)1;
    n = -1;
    EXPECT_EQ(mat__poly_si(sq, false, &pts, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(pts, nullptr);
    mat__poly_free(sq);
}

TEST_F(PolySi, TenEdgesUnindexedElevenIndexed)
{
    /* zig-zag that crosses itself; 10 edges and 11 edges */
    for (int n : {10, 11}) {
        std::vector<point> v;
        for (int i = 0; i < n - 1; i++)
            v.push_back({i * 100, (i % 2) * 1000});
        v.push_back({(n - 2) * 50, -500});
        v.back().y = 500; /* the closing edges cut through the zig-zag */
        mat_cont_struc *p = build_pts(v);
        ASSERT_NE(p, nullptr);
        dpoly dp;
        ASSERT_EQ(mat__dipoly_init(&dp), 0);
        ASSERT_EQ(mat__dipoly_create(&dp, p), 0);
        EXPECT_EQ(dp.index != 0, n > 10);
        EXPECT_EQ(dp.nedge, n);
        ASSERT_EQ(mat__dipoly_free(&dp), 0);
        std::vector<point> fast = si_points(p);
        oracle_result want = oracle_si(v);
        EXPECT_TRUE(matches(fast, want.required, want.optional)) << n;
        EXPECT_FALSE(fast.empty());
        mat__poly_free(p);
    }
}

TEST_F(PolySi, LengthsAndCells)
{
    /* segment lengths rounded (5.4 -> 5, 5.5 -> 6 is (3, 4.5)... use exact
     * integer vectors): (5,1) is 5.099 -> 5, (4,4) is 5.657 -> 6, (3,4) 5 */
    mat_cont_struc *p = build_pts({{0, 0}, {5, 1}, {9, 5}, {6, 9}, {0, 9}});
    dpoly dp;
    mat__dipoly_init(&dp);
    ASSERT_EQ(mat__dipoly_create(&dp, p), 0);
    ASSERT_EQ(dp.nedge, 5);
    EXPECT_EQ(dp.edge[0].len, 5);
    EXPECT_EQ(dp.edge[1].len, 6);
    EXPECT_EQ(dp.edge[2].len, 5);
    double total = 0;
    for (int i = 0; i < dp.nedge; i++) {
        EXPECT_EQ(dp.edge[i].cum_len, total);
        total += dp.edge[i].len;
    }
    EXPECT_EQ(dp.total_length, total);
    shape s;
    ASSERT_EQ(mat__dipoly_edge2shape(&dp.edge[1], &s), 0);
    EXPECT_EQ(s.type, MAT_SHAPE_SEG);
    EXPECT_EQ(s.s.seg.ps.x, 5);
    EXPECT_EQ(s.s.seg.pe.y, 5);
    EXPECT_EQ(mat__dipoly_remove_edge(&dp, 5), MAT_DIPOLY_ERR);
    ASSERT_EQ(mat__dipoly_free(&dp), 0);
    mat__poly_free(p);

    /* an arc of radius 10 over 33.8 degrees: length 5.9 -> 5 (truncated) */
    std::vector<PEdge> e(2);
    double a = 5.9 / 10.0;
    e[0].p = {10, 0};
    e[0].arc = true;
    e[0].c = {0, 0};
    e[0].cw = false;
    e[1].p = {(int)lround(10 * cos(a)), (int)lround(10 * sin(a))};
    mat_cont_struc *arc = build_poly(e);
    ASSERT_NE(arc, nullptr);
    mat__dipoly_init(&dp);
    ASSERT_EQ(mat__dipoly_create(&dp, arc), 0);
    double w = 0, ang = 0, sw = 0;
    dcurve dc = dp.edge[0].shape.s.curve;
    mat__trans_dcurve_representation(0, &dc, &w, &ang, &sw);
    EXPECT_EQ(dp.edge[0].len, (int)(w * fabs(sw) * 0.5));
    EXPECT_LT(w * fabs(sw) * 0.5 - dp.edge[0].len, 1.0);
    mat__dipoly_free(&dp);
    mat__poly_free(arc);

    /* a polygon straddling 0: the edges near the axis are found from both
     * cells -1 and 0 */
    std::vector<point> v;
    for (int i = 0; i < 16; i++) {
        double t = i * 2 * M_PI / 16;
        v.push_back({(int)lround(-30000 * cos(t)), (int)lround(30000 * sin(t))});
    }
    mat_cont_struc *c = build_pts(v);
    mat__dipoly_init(&dp);
    ASSERT_EQ(mat__dipoly_create(&dp, c), 0);
    ASSERT_NE(dp.index, 0);
    for (int cx = -1; cx <= 0; cx++) {
        for (int cy = -1; cy <= 0; cy++) {
            ASSERT_EQ(mat__dipoly_find(&dp, cx, cy, cx, cy), 0);
            int want = 0;
            for (int i = 0; i < dp.nedge; i++) {
                const limits &l = dp.edge[i].limits;
                want += tov_2d_cell_lo(l.x_min) <= cx && cx <= tov_2d_cell_hi(l.x_max) &&
                        tov_2d_cell_lo(l.y_min) <= cy && cy <= tov_2d_cell_hi(l.y_max);
            }
            EXPECT_EQ(dp.ind_list.num, want) << cx << " " << cy;
            EXPECT_GT(want, 0);
        }
    }
    ASSERT_EQ(mat__dipoly_find(&dp, -1, -1, 0, 0), 0);
    EXPECT_EQ(dp.ind_list.num, 16);
    ASSERT_EQ(mat__dipoly_remove_edge(&dp, 3), 0);
    ASSERT_EQ(mat__dipoly_find(&dp, -1, -1, 0, 0), 0);
    for (int k = 0; k < dp.ind_list.num; k++)
        EXPECT_NE(dp.ind_list.ind[k], 3);
    mat__dipoly_free(&dp);
    mat__poly_free(c);
}

TEST_F(PolySi, BadArguments)
{
    int n = 0;
    EXPECT_EQ(mat__poly_si(nullptr, false, nullptr, &n), 20001);
    mat_cont_struc *sq = build_pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EXPECT_EQ(mat__poly_si(sq, false, nullptr, nullptr), 20001);
    MAT_POLY_SET_CHECKED(sq, 0);
    EXPECT_EQ(mat__poly_si(sq, false, nullptr, &n), 20001);
    dpoly dp;
    mat__dipoly_init(&dp);
    EXPECT_EQ(mat__dipoly_create(&dp, sq), MAT_DIPOLY_ERR);
    mat__dipoly_free(&dp);
    EXPECT_EQ(mat__dipoly_init(nullptr), MAT_DIPOLY_ERR);
    MAT_POLY_SET_CHECKED(sq, 1);
    ip bad;
    memset(&bad, 0, sizeof bad);
    mat__dipoly_init(&dp);
    ASSERT_EQ(mat__dipoly_create(&dp, sq), 0);
    EXPECT_EQ(mat__dipoly_si(&dp, false, &bad), 16001);
    mat__dipoly_free(&dp);
    mat__poly_free(sq);
    EXPECT_GE(log_recorder::checks().size(), 5u);
}

} // namespace
