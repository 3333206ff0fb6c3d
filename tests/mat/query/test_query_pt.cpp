/* Point containment: documented cases and Boost.Geometry as the oracle. */
#include <gtest/gtest.h>

#include <math.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <random>
#include <vector>

#include "mat/query/mat_query.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"

namespace bg = boost::geometry;
typedef bg::model::d2::point_xy<double> BPoint;
typedef bg::model::polygon<BPoint, false, true> BPoly; /* counter-clockwise rings, closed */

namespace {

int in_cont(const mat_cont_struc *c, int x, int y)
{
    point p = {x, y};
    int in = -1;
    EXPECT_EQ(mat__query_point_in_cont(c, &p, &in), 0);
    return in;
}

int in_poly(const mat_cont_struc *c, int x, int y)
{
    point p = {x, y};
    int in = -1;
    EXPECT_EQ(mat__query_point_in_cont_poly(c, &p, &in), 0);
    return in;
}

} // namespace

TEST(QueryPt, SegmentPolygonCases)
{
    log_clear();
    int blocks = live_blocks();
    /* A diamond with a notch: vertices at the ray's height on both sides. */
    mat_cont_struc *d = fx_poly_pts({{0, 0}, {-10, 10}, {0, 20}, {10, 10}}, true);
    EXPECT_EQ(in_poly(d, 0, 10), 1);
    EXPECT_EQ(in_poly(d, -10, 10), 1); /* a vertex */
    EXPECT_EQ(in_poly(d, -5, 15), 1);  /* on an edge */
    EXPECT_EQ(in_poly(d, 5, 5), 1);
    EXPECT_EQ(in_poly(d, -11, 10), 0); /* outside the box */
    EXPECT_EQ(in_poly(d, -9, 0), 0);   /* on the box edge, outside */
    EXPECT_EQ(in_poly(d, -20, 10), 0);
    EXPECT_EQ(in_poly(d, 0, 21), 0);
    EXPECT_EQ(in_poly(d, 0, 0), 1);
    EXPECT_EQ(in_poly(d, 0, 20), 1);

    /* Horizontal edges at the ray's height add nothing; points on them are in. */
    mat_cont_struc *u = fx_poly_pts({{0, 0}, {0, 10}, {10, 10}, {10, 5}, {20, 5}, {20, 10}, {30, 10}, {30, 0}}, true);
    EXPECT_EQ(in_poly(u, 15, 5), 1);
    EXPECT_EQ(in_poly(u, 5, 5), 1);
    EXPECT_EQ(in_poly(u, 15, 7), 0);
    EXPECT_EQ(in_poly(u, 5, 10), 1);
    EXPECT_EQ(in_poly(u, 15, 10), 0);
    EXPECT_EQ(in_poly(u, -1, 10), 0);
    EXPECT_EQ(in_poly(u, -1, 5), 0);

    /* Contours: a point on a hole's boundary inside its island is outside;
     * a free-standing hole answers for its own area. */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(20, 20, 40, 40, false)});
    EXPECT_EQ(in_cont(c, 10, 10), 1);
    EXPECT_EQ(in_cont(c, 30, 30), 0);
    EXPECT_EQ(in_cont(c, 20, 30), 0);
    EXPECT_EQ(in_cont(c, 0, 50), 1);
    EXPECT_EQ(in_cont(c, 100, 100), 1);
    EXPECT_EQ(in_cont(c, 101, 50), 0);
    mat_cont_struc *hole = fx_rect(20, 20, 40, 40, false);
    EXPECT_EQ(in_cont(hole, 30, 30), 1);
    EXPECT_EQ(in_cont(hole, 50, 30), 0);
    /* DEL records between polygons are passed over. */
    mat_cont_struc *c2 = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(20, 20, 40, 40, false),
                                  fx_rect(50, 50, 60, 60, false)});
    for (int i = 8; i < 14; i++)
        MAT_REC_SET_TYPE(&c2[i], MAT_CONT_TYPE_DEL);
    EXPECT_EQ(in_cont(c2, 30, 30), 1);
    EXPECT_EQ(in_cont(c2, 55, 55), 0);

    point p = {1, 1};
    int in = 0;
    EXPECT_EQ(mat__query_point_in_cont(c, &p, nullptr), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(point) > 1000) && ((unsigned int)(in_cont_p) > 1000)"), 1);
    EXPECT_EQ(mat__query_point_in_cont(nullptr, &p, &in), 19001);
    MAT_POLY_SET_CHECKED(&c[2], 0);
    EXPECT_EQ(mat__query_point_in_cont(c, &p, &in), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(poly) > 1000) && ((unsigned int)(point) > 1000) && ( ((((mat_cont_struc "
                                 "*) (poly))->flags.type) == 1 && (((mat_cont_struc *) ((poly)+1))->flags.type) == 2 ) "
                                 "&& (((mat_cont_struc *) (poly))->e.poly.flags.is_checked))"),
              1);
    MAT_POLY_SET_CHECKED(&c[2], 1);
    MAT_REC_SET_TYPE(&d[3], 7);
    EXPECT_EQ(mat__query_point_in_cont_poly(d, &p, &in), 17001);
    EXPECT_EQ(log_internal_count("(((mat_cont_struc *) (edge))->flags.type) != (((mat_cont_struc *) "
                                 "(edge))->flags.type)"),
              1);
    for (mat_cont_struc *x : {d, u, c, hole, c2})
        mat__cont_free(x);
    EXPECT_EQ(live_blocks(), blocks);
}

TEST(QueryPt, RayCrossSegmentRules)
{
    log_clear();
    mat_seg ray = {{0, 0}, {1000, 0}};
    struct {
        mat_seg e;
        int count;
        char on;
    } cases[] = {
        {{{5, -5}, {5, 5}}, 1, 0},   /* crossing right of P */
        {{{5, 0}, {5, 5}}, 0, 0},    /* lower end on the ray: nothing */
        {{{5, -5}, {5, 0}}, 1, 0},   /* upper end on the ray right of P: one */
        {{{5, 0}, {9, 0}}, 0, 0},    /* horizontal at the height, right of P */
        {{{-5, 0}, {9, 0}}, 0, 1},   /* horizontal through P */
        {{{0, -3}, {0, 3}}, 0, 1},   /* vertical through P */
        {{{-2, -2}, {2, 2}}, 0, 1},  /* sloped through P */
        {{{-2, -2}, {4, 2}}, 1, 0},  /* sloped, crossing at x = 1 */
        {{{-4, -2}, {2, 2}}, 0, 0},  /* sloped, crossing at x = -1 */
        {{{0, 0}, {3, 7}}, 0, 1},    /* P at an end */
    };
    for (auto &k : cases) {
        int count = 0;
        char on = 9;
        ASSERT_EQ(mat_query_ray_cross_seg(&k.e, &ray, &count, &on), 0);
        EXPECT_EQ(count, k.count) << k.e.ps.x << "," << k.e.ps.y << " " << k.e.pe.x << "," << k.e.pe.y;
        EXPECT_EQ(on, k.on) << k.e.ps.x << "," << k.e.ps.y << " " << k.e.pe.x << "," << k.e.pe.y;
    }
    /* A crossing within 1e-6 of P decided exactly at large coordinates:
     * the edge passes (2^30 + 1, ...) one unit right of the point. */
    mat_seg big_ray = {{1073741824, 1}, {2147483647, 1}};
    mat_seg e = {{1073741825, -1073741823}, {1073741825 + 2, 1073741825}};
    int count = 0;
    char on = 0;
    ASSERT_EQ(mat_query_ray_cross_seg(&e, &big_ray, &count, &on), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(on, 0);
}

TEST(QueryPt, ArcPolygonCases)
{
    log_clear();
    /* A disc of radius 1000 around the origin made of two half-circle arcs,
     * clockwise (an island), ends at (+-1000, 0) on the rays of y = 0. */
    FxEdge a, b;
    a.p = {-1000, 0};
    a.is_arc = true;
    a.c = {0, 0};
    a.cw = true;
    b = a;
    b.p = {1000, 0};
    mat_cont_struc *disc = fx_poly({a, b}, true);
    EXPECT_EQ(in_poly(disc, 0, 0), 1);
    EXPECT_EQ(in_poly(disc, -999, 0), 1);
    EXPECT_EQ(in_poly(disc, -1000, 0), 1); /* an arc end */
    EXPECT_EQ(in_poly(disc, 1000, 0), 1);
    EXPECT_EQ(in_poly(disc, 0, 1000), 1);  /* top of the circle, on the arc */
    EXPECT_EQ(in_poly(disc, 0, -1000), 1);
    EXPECT_EQ(in_poly(disc, -500, 999), 0);  /* ray tangent region: above the circle there */
    EXPECT_EQ(in_poly(disc, 707, 707), 1);
    EXPECT_EQ(in_poly(disc, 708, 708), 0);
    EXPECT_EQ(in_poly(disc, -1000, 1), 0);   /* box corner area outside the disc */
    EXPECT_EQ(in_poly(disc, -999, 44), 1);
    EXPECT_EQ(in_poly(disc, -999, 45), 0);
    EXPECT_EQ(in_poly(disc, 600, 799), 1);
    /* Rays tangent to the bottom and the top of the circle add nothing. */
    EXPECT_EQ(in_poly(disc, -1000, -1000), 0);
    EXPECT_EQ(in_poly(disc, -1000, 1000), 0);
    EXPECT_EQ(in_poly(disc, -1, -1000), 0);

    /* The same disc as one closed circle arc. */
    FxEdge full;
    full.p = {1000, 0};
    full.is_arc = true;
    full.c = {0, 0};
    full.cw = true;
    mat_cont_struc *circ = fx_poly({full}, true);
    EXPECT_EQ(in_poly(circ, 0, 0), 1);
    EXPECT_EQ(in_poly(circ, 999, 0), 1);
    EXPECT_EQ(in_poly(circ, 0, 999), 1);
    EXPECT_EQ(in_poly(circ, 0, 1000), 1);
    EXPECT_EQ(in_poly(circ, 1, 1000), 0);
    EXPECT_EQ(in_poly(circ, -1000, 0), 1);
    EXPECT_EQ(in_poly(circ, -707, -708), 0);
    EXPECT_EQ(in_poly(circ, -1000, -1000), 0);
    EXPECT_EQ(in_poly(circ, -1000, 1000), 0);

    /* A D shape: segment on the left, half circle bulging right; the ray
     * through the arc's ends. */
    FxEdge s, h;
    s.p = {0, -100};
    h.p = {0, 100};
    h.is_arc = true;
    h.c = {0, 0};
    h.cw = true;
    mat_cont_struc *dee = fx_poly({s, h}, true);
    EXPECT_EQ(in_poly(dee, 50, 0), 1);
    EXPECT_EQ(in_poly(dee, -1, 0), 0);
    EXPECT_EQ(in_poly(dee, -1, 100), 0);
    EXPECT_EQ(in_poly(dee, -1, -100), 0);
    EXPECT_EQ(in_poly(dee, 0, 100), 1);
    EXPECT_EQ(in_poly(dee, 50, 99), 0);
    EXPECT_EQ(in_poly(dee, 10, 99), 1);
    EXPECT_EQ(in_poly(dee, 100, 0), 1);
    EXPECT_EQ(in_poly(dee, 101, 0), 0);
    for (mat_cont_struc *x : {disc, circ, dee})
        mat__cont_free(x);
}

namespace {

/* A star-shaped ring of n vertices around c with radii in [r0, r1]. */
std::vector<point> star(std::mt19937_64 &rng, point c, int n, int r0, int r1)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> angs;
    for (int i = 0; i < n; i++)
        angs.push_back(u(rng) * 2 * M_PI);
    std::sort(angs.begin(), angs.end());
    std::vector<point> pts;
    for (double t : angs) {
        double r = r0 + (r1 - r0) * u(rng);
        point p = {c.x + (int)lround(r * cos(t)), c.y + (int)lround(r * sin(t))};
        if (!pts.empty() && pts.back().x == p.x && pts.back().y == p.y)
            continue;
        pts.push_back(p);
    }
    return pts;
}

BPoly to_boost(const std::vector<point> &ccw)
{
    BPoly poly;
    for (const point &p : ccw)
        bg::append(poly.outer(), BPoint(p.x, p.y));
    bg::append(poly.outer(), BPoint(ccw[0].x, ccw[0].y));
    return poly;
}

} // namespace

/* Random contours of islands with holes against Boost.Geometry: each
 * polygon is inside when Boost covers the point (boundary included), the
 * contour when an odd number of its polygons do.  Points are random,
 * on vertices, at vertex heights and on edges. */
TEST(QueryPt, ContoursMatchBoost)
{
    std::mt19937_64 rng(31);
    std::uniform_int_distribution<int> small(-3, 3);
    int mismatches = 0, inside = 0, total = 0;
    for (int iter = 0; iter < 300; iter++) {
        std::vector<std::vector<point>> rings; /* counter-clockwise */
        std::vector<bool> island;
        point c = {(int)(rng() % 2000000) - 1000000, (int)(rng() % 2000000) - 1000000};
        int scale = iter % 3 == 0 ? 20 : 100000;
        rings.push_back(star(rng, c, 3 + (int)(rng() % 20), scale / 2, scale));
        island.push_back(true);
        rings.push_back(star(rng, c, 3 + (int)(rng() % 10), scale / 10, scale / 4));
        island.push_back(false);
        point c2 = {c.x + scale * 3, c.y};
        rings.push_back(star(rng, c2, 3 + (int)(rng() % 10), scale / 2, scale));
        island.push_back(true);
        std::vector<mat_cont_struc *> polys;
        std::vector<BPoly> bpolys;
        for (size_t k = 0; k < rings.size(); k++) {
            if (rings[k].size() < 3)
                continue;
            std::vector<point> ring = rings[k];
            bpolys.push_back(to_boost(ring));
            if (island[k])
                std::reverse(ring.begin(), ring.end()); /* islands run clockwise */
            polys.push_back(fx_poly_pts(ring, island[k]));
        }
        mat_cont_struc *cont = fx_cont(polys);
        std::vector<point> probes;
        for (int i = 0; i < 200; i++)
            probes.push_back({c.x + (int)((long long)(rng() % (8 * scale)) - 2 * scale),
                              c.y + (int)((long long)(rng() % (4 * scale)) - 2 * scale)});
        for (auto &ring : rings)
            for (size_t i = 0; i < ring.size(); i++) {
                const point &p = ring[i], &q = ring[(i + 1) % ring.size()];
                probes.push_back(p);
                probes.push_back({p.x + small(rng), p.y});
                probes.push_back({p.x - (int)(rng() % (2 * scale)), p.y});
                /* lattice points on the edge */
                long long dx = (long long)q.x - p.x, dy = (long long)q.y - p.y;
                long long g = std::gcd(llabs(dx), llabs(dy));
                if (g > 1) {
                    long long k = 1 + (long long)(rng() % (g - 1));
                    probes.push_back({(int)(p.x + k * dx / g), (int)(p.y + k * dy / g)});
                }
            }
        for (const point &p : probes) {
            int count = 0;
            for (const BPoly &bp : bpolys)
                count += bg::covered_by(BPoint(p.x, p.y), bp);
            int want = count & 1, got = in_cont(cont, p.x, p.y);
            inside += want;
            total++;
            if (got != want && mismatches++ < 5)
                ADD_FAILURE() << "iteration " << iter << " point (" << p.x << "," << p.y << ") got " << got;
        }
        mat__cont_free(cont);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(inside, total / 5);
}

/* Polygons with arc edges against their densified rings in Boost, at points
 * more than three units away from every arc circle (the densified chords lie
 * within two units of the arcs). */
TEST(QueryPt, ArcPolygonsMatchDensifiedBoost)
{
    std::mt19937_64 rng(57);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int mismatches = 0, total = 0, inside = 0;
    for (int iter = 0; iter < 60; iter++) {
        /* A convex-ish ring of vertices, every other edge an arc bulging out
         * or in by a random amount. */
        point c = {(int)(u(rng) * 2e6) - 1000000, (int)(u(rng) * 2e6) - 1000000};
        int n = 3 + (int)(u(rng) * 6);
        double R = 10000 + u(rng) * 100000;
        std::vector<point> v;
        for (int i = 0; i < n; i++) {
            double t = -2 * M_PI * (i + 0.3 * u(rng)) / n; /* clockwise */
            v.push_back({c.x + (int)lround(R * cos(t)), c.y + (int)lround(R * sin(t))});
        }
        std::vector<FxEdge> edges;
        std::vector<std::vector<long double>> arcs; /* cx, cy, r for the distance filter */
        BPoly bp;
        auto add_b = [&](long double x, long double y) { bg::append(bp.outer(), BPoint((double)x, (double)y)); };
        for (int i = 0; i < n; i++) {
            const point &p = v[i], &q = v[(i + 1) % n];
            FxEdge e;
            e.p = p;
            add_b(p.x, p.y);
            if (i % 2 == 0) {
                /* centre on the chord's bisector; bulge out (cw arc around
                 * an inner centre) or in */
                double mx = (p.x + q.x) / 2.0, my = (p.y + q.y) / 2.0;
                double dx = q.x - p.x, dy = q.y - p.y, len = hypot(dx, dy);
                double off = (u(rng) - 0.3) * len; /* signed distance of the centre from the chord */
                double nx = -dy / len, ny = dx / len; /* left normal: inward for a clockwise ring */
                point cc = {(int)lround(mx + off * nx), (int)lround(my + off * ny)};
                /* the end is moved onto the circle of ps exactly enough for
                 * the kernel's re-centring; keep the ring's vertices */
                e.is_arc = true;
                e.c = cc;
                e.cw = true; /* clockwise around a centre on the inner side bulges outward */
                if (off < 0)
                    e.cw = false;
                long double rr = hypotl((long double)p.x - cc.x, (long double)p.y - cc.y);
                arcs.push_back({(long double)cc.x, (long double)cc.y, rr});
                /* densify the way the arc runs */
                long double a0 = atan2l(p.y - cc.y, p.x - cc.x), a1 = atan2l(q.y - cc.y, q.x - cc.x);
                long double sw = a1 - a0;
                if (e.cw)
                    while (sw > 0) sw -= 2 * M_PI;
                else
                    while (sw < 0) sw += 2 * M_PI;
                for (int k = 1; k < 300; k++) {
                    long double t = a0 + sw * k / 300;
                    add_b(cc.x + rr * cosl(t), cc.y + rr * sinl(t));
                }
            }
            edges.push_back(e);
        }
        add_b(v[0].x, v[0].y);
        bg::correct(bp);
        if (!bg::is_valid(bp))
            continue;
        double area = bg::area(bp);
        (void)area;
        mat_cont_struc *poly = fx_poly(edges, true);
        /* the fixture's box is loose; the kernel's box test needs a box that
         * holds the figure, which it does */
        for (int k = 0; k < 400; k++) {
            point p = {c.x + (int)lround((u(rng) * 2 - 1) * R * 1.6), c.y + (int)lround((u(rng) * 2 - 1) * R * 1.6)};
            if (k % 4 == 0)
                p.y = v[(size_t)k / 4 % n].y; /* at a vertex's height */
            bool close = false;
            for (auto &a : arcs)
                close = close || fabsl(hypotl(p.x - a[0], p.y - a[1]) - a[2]) < 3.0L;
            if (close)
                continue;
            int want = bg::covered_by(BPoint(p.x, p.y), bp);
            int got = in_poly(poly, p.x, p.y);
            total++;
            inside += want;
            if (got != want && mismatches++ < 5)
                ADD_FAILURE() << "iteration " << iter << " point (" << p.x << "," << p.y << ") got " << got;
        }
        mat__cont_free(poly);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(total, 8000);
    EXPECT_GT(inside, total / 10);
}

/* Boxes reaching the int limits: the ray's far end stays in range and the
 * answers stay right. */
TEST(QueryPt, RayNearIntMax)
{
    mat_cont_struc *p = fx_rect(INT_MAX - 1000, 0, INT_MAX, 1000, true);
    EXPECT_EQ(in_poly(p, INT_MAX - 500, 500), 1);
    EXPECT_EQ(in_poly(p, INT_MAX, 500), 1);
    EXPECT_EQ(in_poly(p, INT_MAX - 1001, 500), 0);
    EXPECT_EQ(in_poly(p, INT_MAX - 500, 1001), 0);
    mat_cont_struc *t = fx_poly_pts({{INT_MAX - 2000, 0}, {INT_MAX - 1000, 1000}, {INT_MAX, 0}}, true);
    EXPECT_EQ(in_poly(t, INT_MAX - 1000, 500), 1);
    EXPECT_EQ(in_poly(t, INT_MAX - 100, 500), 0);
    EXPECT_EQ(in_poly(t, INT_MAX - 1000, 1000), 1);
    mat__cont_free(p);
    mat__cont_free(t);
}
