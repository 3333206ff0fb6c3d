/* Point location against edge graphs: random segment polygons against
 * GEOS's prepared point-in-polygon, random polygons with arcs against an
 * exact test in 50-digit arithmetic, boundary points, rays through
 * vertices, and points a hair from a steep edge at 2^28 against the exact
 * value of the test.  Every corpus runs with and without the box index. */
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>

#include <initializer_list>
#include <random>
#include <vector>

#include <geos_c.h>

#include "mat/boolean/cop_step_util.h"
#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_box_walk.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/boolean/mat_cop_reach.h"
#include "mat/boolean/mat_cop_slabs.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/contour/mat_cont.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"

namespace {

using boost::multiprecision::cpp_bin_float_50;
using boost::multiprecision::cpp_rational;
typedef cpp_bin_float_50 F;

void geos_quiet(const char *, ...) {}

/* The engine's g_c1 emptied, with or without a box index. */
g_cont *fresh_graph(bool indexed)
{
    reset_engine_graphs();
    g_cont *g = &mat_cop_eng()->g_c1;
    if (indexed) {
        int id = -1;
        static const int quanta[4] = {30, 30, 10000, 30};
        EXPECT_EQ(tov__2d_create(nullptr, 0, quanta, &id), 0);
        g->index_id = id;
    }
    return g;
}

char locate(g_cont *g, double x, double y)
{
    char bv = 9;
    const dpt p = {x, y};
    EXPECT_EQ(mat_cop_locate_point(&p, g, &bv, nullptr), 0);
    return bv;
}

/* A star-shaped ring about (cx, cy): n vertices at sorted angles. */
std::vector<dpt> star(std::mt19937_64 &rng, double cx, double cy, double rmin, double rmax, int n)
{
    std::uniform_real_distribution<double> ang(0.0, 2.0 * M_PI), rad(rmin, rmax);
    std::vector<double> a(n);
    for (auto &v : a)
        v = ang(rng);
    std::sort(a.begin(), a.end());
    std::vector<dpt> pts;
    for (int i = 0; i < n; i++) {
        const double r = rad(rng);
        const dpt p = {floor(cx + r * cos(a[i])), floor(cy + r * sin(a[i]))};
        if (!pts.empty() && p.x == pts.back().x && p.y == pts.back().y)
            continue;
        pts.push_back(p);
    }
    return pts;
}

double seg_dist(dpt p, dpt a, dpt b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double edge_dist(dpt p, const local_edge &e)
{
    if (e.type != MAT_CONT_TYPE_CURVE)
        return seg_dist(p, e.curve.ps, e.curve.pe);
    const double d = hypot(p.x - e.curve.pc.x, p.y - e.curve.pc.y);
    int in = 0;
    const dpt on = {e.curve.pc.x + (p.x - e.curve.pc.x) * e.cons.curve.r / d,
                    e.curve.pc.y + (p.y - e.curve.pc.y) * e.cons.curve.r / d};
    mat__query_dpt_in_dcurve(&on, &e.curve, &in);
    const double ends = std::min(hypot(p.x - e.curve.ps.x, p.y - e.curve.ps.y),
                                 hypot(p.x - e.curve.pe.x, p.y - e.curve.pe.y));
    return in ? std::min(fabs(d - e.cons.curve.r), ends) : ends;
}

TEST(CopLocate, SegmentPolygonsAgainstGeos)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    std::mt19937_64 rng(2024);
    const int polygons = 10, points = cop_test_count(1000, 150);
    int compared = 0;
    for (int k = 0; k < polygons; k++) {
        const double base = (k % 2) ? 268435456.0 : 0.0;
        const double scale = (k % 3 == 0) ? 1e3 : 1e6;
        std::vector<dpt> outer = star(rng, base, base, 0.3 * scale, scale, 40 + k * 20);
        std::vector<dpt> inner = star(rng, base, base, 0.05 * scale, 0.25 * scale, 12);
        std::reverse(outer.begin(), outer.end()); /* clockwise */
        auto ring = [&](const std::vector<dpt> &pts) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pts.size() + 1, 2);
            for (unsigned i = 0; i <= pts.size(); i++)
                GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].x - base, pts[i % pts.size()].y - base);
            return GEOSGeom_createLinearRing_r(h, s);
        };
        GEOSGeometry *hole = ring(inner);
        GEOSGeometry *poly = GEOSGeom_createPolygon_r(h, ring(outer), &hole, 1);
        const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, poly);
        for (int indexed = 0; indexed < 2; indexed++) {
            g_cont *g = fresh_graph(indexed != 0);
            graph_add_ring(g, outer);
            graph_add_ring(g, inner);
            std::vector<local_edge> edges;
            for (int i : chain_of(*g))
                edges.push_back(*edge_at(i));
            std::mt19937_64 prng(77 + k);
            std::uniform_real_distribution<double> u(-1.1 * scale, 1.1 * scale);
            for (int n = 0; n < points; n++) {
                const dpt p = {base + u(prng), base + u(prng)};
                double dmin = 1e300;
                for (const auto &e : edges)
                    dmin = std::min(dmin, edge_dist(p, e));
                if (dmin <= 1e-3)
                    continue;
                GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, 1, 2);
                GEOSCoordSeq_setXY_r(h, s, 0, p.x - base, p.y - base);
                GEOSGeometry *pt = GEOSGeom_createPoint_r(h, s);
                const bool in = GEOSPreparedContains_r(h, prep, pt) == 1;
                GEOSGeom_destroy_r(h, pt);
                ASSERT_EQ(locate(g, p.x, p.y), in ? MAT_COP_BV_IN : MAT_COP_BV_OUT)
                    << "polygon " << k << " point " << p.x << " " << p.y << " indexed " << indexed;
                compared++;
            }
        }
        GEOSPreparedGeom_destroy_r(h, prep);
        GEOSGeom_destroy_r(h, poly);
    }
    EXPECT_GT(compared, polygons * points);
    reset_engine_graphs();
    GEOS_finish_r(h);
}

/* An arc edge from integer ends and centre, re-centred as the engine does. */
local_edge rounded_arc(dpt a, dpt b, dpt c, int cw)
{
    local_edge e = arc_edge(a, b, c, cw);
    double r = 0.0;
    EXPECT_EQ(mat__trans_dcurve_round(&e.curve, &r), 0);
    e.cons.curve.r = r;
    mat__trans_dcurve_limits(&e.curve, r, &e.limits);
    mat_cop_arc_angles(&e);
    return e;
}

/* The edges of a ring: each side a segment with odds seg_odds (or when
 * shorter than 50 units), else an arc through its ends bulging to a random
 * side, of the radius radius_of(side length) (at least half the side),
 * its centre rounded.  Draws from rng in the order: segment coin, radius,
 * side coin. */
template <class Radius>
std::vector<local_edge> ring_edges(std::mt19937_64 &rng, const std::vector<dpt> &ring, double seg_odds, Radius radius_of)
{
    std::vector<local_edge> edges;
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    for (size_t i = 0; i < ring.size(); i++) {
        const dpt a = ring[i], b = ring[(i + 1) % ring.size()];
        const double L = hypot(b.x - a.x, b.y - a.y);
        if (coin(rng) < seg_odds || L < 50) {
            edges.push_back(seg_edge(a.x, a.y, b.x, b.y));
            continue;
        }
        const double R = radius_of(L), d = sqrt(R * R - 0.25 * L * L);
        const double nx = -(b.y - a.y) / L, ny = (b.x - a.x) / L, side = coin(rng) < 0.5 ? 1.0 : -1.0;
        const dpt c = {round((a.x + b.x) / 2 + side * nx * d), round((a.y + b.y) / 2 + side * ny * d)};
        const double cross = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
        edges.push_back(rounded_arc(a, b, c, cross < 0));
    }
    return edges;
}

/* Parity of the region bounded by the edges at p, in 50 digits: inside
 * the chord polygon, XOR inside each arc's circular segment. */
bool exact_inside(const std::vector<local_edge> &edges, dpt p)
{
    const F px(p.x), py(p.y);
    bool in = false;
    for (const auto &e : edges) {
        const F ax(e.curve.ps.x), ay(e.curve.ps.y), bx(e.curve.pe.x), by(e.curve.pe.y);
        if ((ay > py) != (by > py)) {
            const F xc = ax + (py - ay) * (bx - ax) / (by - ay);
            if (xc > px)
                in = !in;
        }
        if (e.type == MAT_CONT_TYPE_CURVE) {
            const F cx(e.curve.pc.x), cy(e.curve.pc.y), r(e.cons.curve.r);
            const F d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            const F side_p = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
            const F side_c = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
            /* a minor arc bulges away from its centre */
            if (d2 < r * r && ((side_p > 0) != (side_c > 0)))
                in = !in;
        }
    }
    return in;
}

TEST(CopLocate, ArcPolygonsAgainstExactParity)
{
    std::mt19937_64 rng(99);
    const int polygons = 12, points = cop_test_count(700, 100);
    int compared = 0;
    for (int k = 0; k < polygons; k++) {
        const double base = (k % 2) ? -268435456.0 : 0.0;
        const double scale = k < 4 ? 2e4 : (k < 8 ? 1e6 : 1e7);
        std::vector<dpt> ring = star(rng, base, base, 0.4 * scale, scale, 24);
        std::reverse(ring.begin(), ring.end());
        std::uniform_real_distribution<double> logr(2.0, 8.0);
        const std::vector<local_edge> edges =
            ring_edges(rng, ring, 0.4, [&](double L) { return std::max(pow(10.0, logr(rng)), 0.5 * L * 1.02); });
        for (int indexed = 0; indexed < 2; indexed++) {
            g_cont *g = fresh_graph(indexed != 0);
            for (const auto &e : edges)
                graph_add(g, e);
            std::mt19937_64 prng(500 + k);
            std::uniform_real_distribution<double> u(-1.3 * scale, 1.3 * scale);
            for (int n = 0; n < points; n++) {
                const dpt p = {base + u(prng), base + u(prng)};
                double dmin = 1e300;
                for (const auto &e : edges)
                    dmin = std::min(dmin, edge_dist(p, e));
                if (dmin <= 1e-3)
                    continue;
                const bool in = exact_inside(edges, p);
                ASSERT_EQ(locate(g, p.x, p.y), in ? MAT_COP_BV_IN : MAT_COP_BV_OUT)
                    << "polygon " << k << " point " << p.x << " " << p.y << " indexed " << indexed;
                compared++;
            }
        }
    }
    EXPECT_GT(compared, polygons * points);
    reset_engine_graphs();
}

TEST(CopLocate, BoundaryPointsAndVertexRays)
{
    for (int indexed = 0; indexed < 2; indexed++) {
        for (double base : {0.0, 268435456.0}) {
            /* A clockwise zigzag polygon: vertices level with each other. */
            std::vector<dpt> z = {{0, 0}, {0, 100}, {50, 50}, {100, 100}, {150, 50}, {200, 100}, {200, 0}};
            for (auto &p : z) {
                p.x += base;
                p.y += base;
            }
            g_cont *g = fresh_graph(indexed != 0);
            graph_add_ring(g, z);
            for (const auto &v : z)
                EXPECT_EQ(locate(g, v.x, v.y), MAT_COP_BV_BOUNDARY);
            EXPECT_EQ(locate(g, base + 0, base + 37), MAT_COP_BV_BOUNDARY);     /* vertical */
            EXPECT_EQ(locate(g, base + 111, base + 0), MAT_COP_BV_BOUNDARY);    /* horizontal */
            EXPECT_EQ(locate(g, base + 25, base + 75), MAT_COP_BV_BOUNDARY);    /* sloped */
            EXPECT_EQ(locate(g, base + 175, base + 75), MAT_COP_BV_BOUNDARY);
            /* rays level with vertices: y = 50 passes two valley vertices, y =
             * 100 three peaks, y = 0 the bottom corners */
            EXPECT_EQ(locate(g, base - 10, base + 50), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base + 10, base + 50), MAT_COP_BV_IN);
            EXPECT_EQ(locate(g, base + 60, base + 50), MAT_COP_BV_IN);
            EXPECT_EQ(locate(g, base + 160, base + 50), MAT_COP_BV_IN);
            EXPECT_EQ(locate(g, base + 210, base + 50), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base - 10, base + 100), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base + 50, base + 100), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base + 120, base + 100), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base - 10, base + 0), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base + 300, base + 0), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base + 100, base + 1e-7), MAT_COP_BV_BOUNDARY);

            /* A segment and an arc meeting at a vertex level with the ray:
             * the half-open rule of the segment and the end code of the arc
             * agree.  A clockwise half disc right of x = 0 whose arc runs from
             * its top end (0, 1000) down to (0, -1000). */
            g = fresh_graph(indexed != 0);
            const dpt top = {base, base + 1000}, bottom = {base, base - 1000}, c = {base, base};
            graph_add(g, arc_edge(top, bottom, c, 1));
            graph_add(g, seg_edge(bottom.x, bottom.y, top.x, top.y));
            EXPECT_EQ(locate(g, base - 5, base + 1000), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base - 5, base - 1000), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base + 5, base + 999), MAT_COP_BV_IN);
            EXPECT_EQ(locate(g, base - 5, base + 0), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base + 999, base + 0), MAT_COP_BV_IN);
            EXPECT_EQ(locate(g, base + 1000, base + 0), MAT_COP_BV_BOUNDARY);
            EXPECT_EQ(locate(g, base + 600, base + 800), MAT_COP_BV_BOUNDARY);
            /* a triangle whose apex is the arc's top end continues upward */
            g = fresh_graph(indexed != 0);
            graph_add(g, arc_edge(top, bottom, c, 1));
            graph_add(g, seg_edge(bottom.x, bottom.y, base - 500, base));
            graph_add(g, seg_edge(base - 500, base, top.x, top.y));
            EXPECT_EQ(locate(g, base - 600, base + 1000), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base - 600, base + 0), MAT_COP_BV_OUT);
            EXPECT_EQ(locate(g, base - 400, base + 0), MAT_COP_BV_IN);
            EXPECT_EQ(locate(g, base - 400, base - 1000), MAT_COP_BV_OUT);
        }
    }
    reset_engine_graphs();
}

TEST(CopLocate, QuarterDiscInEveryPosition)
{
    /* A quarter disc: O (0, 0) -> A (1000, 0), the arc A -> B (0, 1000)
     * about O, B -> O; turned by quarter turns (so that the arc's ends lie
     * at its top, bottom, left and right), shifted, and walked both ways.
     * Query points level with the vertices test the arc's end codes
     * against the segments' half-open rule. */
    const std::vector<dpt> queries = {{-5, 0},     {1005, 0},  {2000, 0},   {-5, 1000},  {5, 1000},
                                      {1005, 1000}, {-5, 500},  {5, 500},    {995, 500},  {800, 500},
                                      {-5, 999.9}, {10, 999.9}, {500, 1e-3}, {500, -1e-3}, {999, 1},
                                      {-1e-3, 500}, {600, 800.001}, {600, 799.999}};
    for (int indexed = 0; indexed < 2; indexed++)
        for (const xform &t : table_transforms()) {
            for (int reversed = 0; reversed < 2; reversed++) {
                g_cont *g = fresh_graph(indexed != 0);
                const dpt O = t.map({0, 0}), Ap = t.map({1000, 0}), Bp = t.map({0, 1000});
                if (!reversed) {
                    graph_add(g, seg_edge(O.x, O.y, Ap.x, Ap.y));
                    graph_add(g, arc_edge(Ap, Bp, O, 0));
                    graph_add(g, seg_edge(Bp.x, Bp.y, O.x, O.y));
                } else {
                    graph_add(g, seg_edge(O.x, O.y, Bp.x, Bp.y));
                    graph_add(g, arc_edge(Bp, Ap, O, 1));
                    graph_add(g, seg_edge(Ap.x, Ap.y, O.x, O.y));
                }
                for (const dpt &q : queries) {
                    const bool in = q.x > 0 && q.y > 0 && q.x * q.x + q.y * q.y < 1e6;
                    const dpt m = t.map(q);
                    EXPECT_EQ(locate(g, m.x, m.y), in ? MAT_COP_BV_IN : MAT_COP_BV_OUT)
                        << q.x << " " << q.y << " turn " << t.quarter << " shift " << t.tx << " rev " << reversed
                        << " indexed " << indexed;
                }
                for (const dpt &v : {dpt{0, 0}, dpt{1000, 0}, dpt{0, 1000}, dpt{600, 800}, dpt{0, 300}}) {
                    const dpt m = t.map(v);
                    EXPECT_EQ(locate(g, m.x, m.y), MAT_COP_BV_BOUNDARY) << v.x << " " << v.y;
                }
            }
        }
    reset_engine_graphs();
}

/* The exact value of the location rules of one sloped segment for point
 * (x, y): 2 on the line (within 1e-6 along the axis the line runs
 * across: in y for a flat line, in x for a steep one), 1 a crossing to the
 * right, 0 none. */
int exact_sloped(dpt a, dpt b, double x, double y)
{
    const cpp_rational c(1e-6);
    const cpp_rational dx = cpp_rational(b.x) - cpp_rational(a.x), dy = cpp_rational(b.y) - cpp_rational(a.y);
    const cpp_rational D = (cpp_rational(y) - cpp_rational(a.y)) * dx - (cpp_rational(x) - cpp_rational(a.x)) * dy;
    if (abs(D) < c * (abs(dy) > abs(dx) ? abs(dy) : abs(dx)))
        return 2;
    /* x at height y, right of x + c */
    const cpp_rational xat = cpp_rational(a.x) + (cpp_rational(y) - cpp_rational(a.y)) * dx / dy;
    return xat - cpp_rational(x) > c ? 1 : 0;
}

TEST(CopLocate, SteepEdgeAtTwoToThe28)
{
    const double B = 268435456.0;
    const dpt a = {B, B}, b = {B + 1000, B + 1000000}, c = {B + 1000, B};
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> ux(1.0, 999.0);
    const double offs[] = {-5e-6, -1.01e-6, -0.99e-6, -0.5e-6, 0.0, 0.5e-6, 0.99e-6, 1.01e-6, 5e-6, 2e-4, 2e-3, 0.5};
    int on = 0, right = 0, none = 0;
    for (int indexed = 0; indexed < 2; indexed++) {
        g_cont *g = fresh_graph(indexed != 0);
        /* clockwise: a -> b -> c */
        graph_add(g, seg_edge(a.x, a.y, b.x, b.y));
        graph_add(g, seg_edge(b.x, b.y, c.x, c.y));
        graph_add(g, seg_edge(c.x, c.y, a.x, a.y));
        for (int n = 0; n < 200; n++) {
            const double x0 = B + ux(rng);
            const double yline = B + (x0 - B) * 1000.0;
            /* offsets across the line in y, then in x: a point a hair left
             * of it is on it, never outside */
            for (int k = 0; k < 2 * (int)(sizeof offs / sizeof offs[0]); k++) {
                const double o = offs[k % (sizeof offs / sizeof offs[0])];
                const bool across_x = k >= (int)(sizeof offs / sizeof offs[0]);
                const double x = across_x ? x0 + o : x0, y = across_x ? yline : yline + o;
                const int t = exact_sloped(a, b, x, y);
                /* the vertical edge at x = B + 1000 lies to the right */
                const int expected = t == 2 ? MAT_COP_BV_BOUNDARY : (((t + 1) & 1) ? MAT_COP_BV_IN : MAT_COP_BV_OUT);
                ASSERT_EQ(locate(g, x, y), expected) << x << " " << y;
                on += t == 2;
                right += t == 1;
                none += t == 0;
            }
        }
    }
    EXPECT_GT(on, 0);
    EXPECT_GT(right, 0);
    EXPECT_GT(none, 0);
    reset_engine_graphs();
}

/* The 61 doubles from 30 ulps below centre (as a double) to 30 above. */
std::vector<double> ulps_about(long double centre)
{
    double x = (double)centre;
    for (int k = 0; k < 30; k++)
        x = nextafter(x, -HUGE_VAL);
    std::vector<double> xs;
    for (int k = 0; k < 61; k++, x = nextafter(x, HUGE_VAL))
        xs.push_back(x);
    return xs;
}

/* The ray test of e from (x, y) with the double filters gives the exact
 * test's answer, status and boundary point; *exact_p the exact answer. */
void expect_filtered_ray_test(const local_edge &e, double x, double y, int *exact_p)
{
    dpt bp_exact = {0.0, 0.0}, bp_filtered = {0.0, 0.0};
    int st_exact = 0, st_filtered = 0;
    mat_cop_set_ray_filters(0);
    const int exact = mat_cop_ray_edge_test(&e, x, y, &bp_exact, &st_exact);
    mat_cop_set_ray_filters(1);
    const int filtered = mat_cop_ray_edge_test(&e, x, y, &bp_filtered, &st_filtered);
    *exact_p = exact;
    ASSERT_EQ(filtered, exact) << x << " " << y;
    ASSERT_EQ(st_filtered, st_exact);
    if (exact == -1) {
        ASSERT_EQ(bp_filtered.x, bp_exact.x);
        ASSERT_EQ(bp_filtered.y, bp_exact.y);
    }
}

/* Sloped segments at several scales against points swept ulp by ulp
 * across the two lines where the answer changes (the 1e-6 band's side and
 * its far side, where the ray starts to count the crossing): the double
 * filter of the sloped test gives the exact test's answers and boundary
 * points, and both agree with the rational computation. */
TEST(CopLocate, SlopedFilterGivesTheExactAnswers)
{
    const int kCases = cop_test_count(300, 40);
    const double C = 1e-6;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double bases[] = {0.0, 1000.0, 268435456.0, -1073741824.0};
    int boundary = 0, crossing = 0, missed = 0;
    for (int c = 0; c < kCases; c++) {
        const double base = bases[c % 4];
        const double len = c % 3 == 0 ? 1.0 : (c % 3 == 1 ? 1000.0 : 1e6);
        /* steep and shallow, both directions; the ends need not be integers */
        const double ang = 2.0 * M_PI * unit(rng);
        const dpt a = {base + len * unit(rng), base + len * unit(rng)};
        const dpt b = {a.x + len * cos(ang), a.y + len * sin(ang)};
        if (a.x == b.x || a.y == b.y)
            continue;
        const local_edge e = seg_edge(a.x, a.y, b.x, b.y);
        const bool steep = fabs(b.y - a.y) > fabs(b.x - a.x);
        const double t = 0.1 + 0.8 * unit(rng);
        const double y = a.y + t * (b.y - a.y);
        const long double xline = (long double)a.x + ((long double)y - a.y) * ((long double)b.x - a.x) / ((long double)b.y - a.y);
        /* a shallow line's band is measured in y: across it in x it is
         * |dx / dy| times as wide */
        const long double w = steep ? C : C * fabsl(((long double)b.x - a.x) / ((long double)b.y - a.y));
        const long double centres[] = {xline - w, xline + w, xline - C, xline + C};
        for (long double centre : centres) {
            const std::vector<double> xs = ulps_about(centre);
            for (size_t k = 0; k < xs.size(); k++) {
                const double x = xs[k];
                int exact = 0;
                ASSERT_NO_FATAL_FAILURE(expect_filtered_ray_test(e, x, y, &exact)) << c;
                boundary += exact == -1;
                crossing += exact == 1;
                missed += exact == 0;
                if (k % 8 == 0) {
                    const int r = exact_sloped(a, b, x, y);
                    ASSERT_EQ(exact, r == 2 ? -1 : r) << c << " " << x << " " << y;
                }
            }
        }
    }
    EXPECT_GT(boundary, 0);
    EXPECT_GT(crossing, 0);
    EXPECT_GT(missed, 0);
}

/* Arcs at several scales against points swept ulp by ulp across both
 * sides of the 1e-6 ring about their circle: the double filter of the
 * circle test gives the exact test's answers and boundary points. */
TEST(CopLocate, CircleFilterGivesTheExactAnswers)
{
    const int kCases = cop_test_count(300, 40);
    const double C = 1e-6;
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double bases[] = {0.0, 1000.0, 268435456.0, -1073741824.0};
    const double radii[] = {0.5, 700.0, 3e5};
    int boundary = 0, other = 0;
    for (int c = 0; c < kCases; c++) {
        const double base = bases[c % 4], r = radii[c % 3];
        const dpt pc = {base + floor(1000.0 * unit(rng)), base + floor(1000.0 * unit(rng))};
        const double a0 = 2.0 * M_PI * unit(rng);
        const dpt ps = {pc.x + r * cos(a0), pc.y + r * sin(a0)};
        const dpt pe = {pc.x + r * cos(a0 + 1.5), pc.y + r * sin(a0 + 1.5)};
        const local_edge e = arc_edge(ps, pe, pc, 0);
        const double am = a0 + 0.2 + 1.1 * unit(rng);
        const double y = pc.y + r * sin(am);
        const long double dy = (long double)y - pc.y, rr = e.cons.curve.r;
        const long double half = sqrtl(rr * rr - dy * dy);
        /* the ray's height crosses the circle here, on the point's side */
        const long double xc = cos(am) >= 0 ? pc.x + half : pc.x - half;
        for (long double centre : {xc - C, xc + C}) {
            for (double x : ulps_about(centre)) {
                int exact = 0;
                ASSERT_NO_FATAL_FAILURE(expect_filtered_ray_test(e, x, y, &exact)) << c;
                boundary += exact == -1;
                other += exact != -1;
            }
        }
    }
    EXPECT_GT(boundary, 0);
    EXPECT_GT(other, 0);
}

TEST(CopLocate, EmptyGraphAndMovedEdges)
{
    g_cont *g = fresh_graph(false);
    EXPECT_EQ(locate(g, 5, 5), MAT_COP_BV_OUT);
    graph_add_ring(g, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EXPECT_EQ(locate(g, 5, 5), MAT_COP_BV_IN);
    /* edges moved in during the current step are not part of the region */
    for (int i : chain_of(*g))
        mat_cop_set_moved(edge_at(i), 1);
    EXPECT_EQ(locate(g, 5, 5), MAT_COP_BV_OUT);
    reset_engine_graphs();
}

/* A random layer of pads, round-cap strokes and rectangles spread over
 * many rows and column blocks of the box index, on a coarse lattice so
 * that ends and vertices often lie level with each other.  Ops 1 and 3. */
std::vector<cont_op> spread_layer(std::mt19937_64 &rng, int n, int cells = 320 /* 16e6 units: ten blocks of columns */,
                                  int high_cells = 0 /* as wide */)
{
    const int step = 50000;
    std::uniform_int_distribution<int> at(0, cells - 1), up(0, (high_cells > 0 ? high_cells : cells) - 1);
    std::uniform_int_distribution<int> size(2, 18), pick(0, 9);
    std::vector<cont_op> ops;
    for (int k = 0; k < n; k++) {
        const int x = at(rng) * step, y = up(rng) * step, s = size(rng) * step;
        const int op = k == 0 || pick(rng) < 7 ? 1 : 3;
        switch (pick(rng) % 4) {
        case 0:
            ops.push_back(circle_op(x, y, s / 2, op));
            break;
        case 1:
            ops.push_back(rect_op(x, y, s, size(rng) * step, op));
            break;
        case 2: /* a horizontal, vertical or diagonal stroke, often long */
        {
            const int len = size(rng) * step * (pick(rng) < 3 ? 6 : 1), dir = pick(rng) % 3;
            ops.push_back(line_op(x, y, x + (dir != 1 ? len : 0), y + (dir != 0 ? len : 0), step / 2,
                                  MAT_CAP_ROUND, op));
            break;
        }
        default: { /* a stroke at a random slope */
            /* one draw per statement: the order of a call's arguments is the compiler's */
            const int rise = size(rng), run = size(rng);
            ops.push_back(line_op(x, y, x + run * step, y - rise * step * 2 / 3, step / 4, MAT_CAP_ROUND, op));
        }
        }
    }
    return ops;
}

/* Status and bytes of the result of one whole operation. */
std::vector<unsigned char> operation_bytes(const std::vector<cont_op> &layer, int *status)
{
    std::vector<cont_op> ops = layer;
    mat_cont_struc *res = nullptr;
    *status = mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
    std::vector<unsigned char> bytes;
    if (res != nullptr) {
        const int n = mat_cont_is_cont(res) ? res[0].e.hdr.nrec : res[0].e.poly.nedge + 2;
        bytes.assign((const unsigned char *)res, (const unsigned char *)(res + n));
        mat__cont_free(res);
    }
    return bytes;
}

/* Status and bytes of the operation on one random layer in each of
 * `modes` (set by set_mode), into bytes[mode] and status[mode]: the layer
 * is drawn afresh from the same state of rng for every run (a retry may
 * rewrite its operands) and its contours freed after; rng is left where
 * the last draw left it. */
template <class Draw, class SetMode>
void operation_in_modes(std::mt19937_64 &rng, std::initializer_list<int> modes, Draw draw, SetMode set_mode,
                        std::vector<unsigned char> *bytes, int *status)
{
    const std::mt19937_64 at_list = rng;
    for (const int mode : modes) {
        rng = at_list;
        const std::vector<cont_op> layer = draw(rng);
        set_mode(mode);
        bytes[mode] = operation_bytes(layer, &status[mode]);
        for (const cont_op &c : layer)
            if (c.shape.type == MAT_SHAPE_CONT)
                mat__cont_free(c.shape.s.cont);
    }
}

/* The cache of far crossings answers every ray as the ray through the
 * whole index does (checked ray by ray), and whole operations give the
 * same bytes with and without it, with the start block's edges from its
 * kept list or from the index, with kept lists mended after changes or
 * made again (each mended list checked against a list made again), with
 * blocks filled one by one or a row's together, with super-blocks
 * edited by their blocks' mends or merged again (each edited one checked
 * against a merge), with super-blocks keeping every height of their
 * blocks or only those held an odd number of times, and with a ray's walk
 * reading the run that holds the graph's right side as a super-block or
 * block by block, and with rows of blocks over several cell rows of the
 * index or one. */
TEST(CopLocate, CachedRaysGiveTheWholeRaysAnswers)
{
    std::mt19937_64 rng(4242);
    const int lists = cop_test_count(8, 2), n = cop_test_count(160, 60), wide_n = cop_test_count(200, 80);
    mat_cop_set_ray_cache_min(0);
    const long long mismatches = mat_cop_ray_mismatches(), served = mat_cop_rays_served();
    const long long supers = mat_cop_rays_supers_used(), listed = mat_cop_rays_start_lists_used();
    const long long ordered = mat_cop_rays_ordered(), mended = mat_cop_rays_lists_mended();
    const long long mended_blocks = mat_cop_rays_blocks_mended();
    const long long row_fills = mat_cop_rays_row_fills(), row_filled = mat_cop_rays_row_filled();
    const long long supers_edited = mat_cop_rays_supers_edited();
    const long long touches_skipped = mat_cop_rays_touches_skipped();
    /* the last two lists are wide (57 blocks of columns) and low (a few
     * rows), so that rays cross whole super-blocks and their blocks change
     * while they are in use */
    for (int k = 0; k < lists + 2; k++) {
        const std::vector<cont_op> layer = spread_layer(rng, k < lists ? n : wide_n, k < lists ? 320 : 2400, k < lists ? 0 : 8);
        /* whole rays; checked ray by ray; cached; the start block found in
         * the index, not listed; start lists made again from the index
         * after every change; mended lists checked against such a list;
         * each block's heights from a find of its own, not filled with the
         * other blocks of its row that a ray needs; super-blocks merged
         * again after every change of their blocks; every touch over its
         * blocks and every edit whole; super-blocks keeping every height;
         * a ray's walk reading single blocks outside its whole runs; a
         * row of blocks per cell row of the index */
        const int modes[] = {MAT_COP_RAYS_WHOLE,        MAT_COP_RAYS_CHECKED,       MAT_COP_RAYS_CACHED,
                             MAT_COP_RAYS_FIND_START,   MAT_COP_RAYS_DROP_LISTS,    MAT_COP_RAYS_CHECKED_LISTS,
                             MAT_COP_RAYS_BLOCK_FILLS,  MAT_COP_RAYS_MERGE_SUPERS,  MAT_COP_RAYS_WHOLE_EDITS,
                             MAT_COP_RAYS_FULL_SUPERS,  MAT_COP_RAYS_BLOCK_WALK,    MAT_COP_RAYS_CELL_ROWS};
        std::vector<unsigned char> bytes[sizeof modes / sizeof modes[0]];
        int status[sizeof modes / sizeof modes[0]];
        for (size_t m = 0; m < sizeof modes / sizeof modes[0]; m++) {
            status[m] = -1;
            mat_cop_set_ray_mode(modes[m]);
            bytes[m] = operation_bytes(layer, &status[m]);
        }
        mat_cop_set_ray_mode(MAT_COP_RAYS_CACHED);
        ASSERT_EQ(status[0], 0) << "list " << k;
        EXPECT_FALSE(bytes[0].empty()) << "list " << k;
        for (size_t m = 1; m < sizeof modes / sizeof modes[0]; m++) {
            EXPECT_EQ(status[m], 0) << "list " << k << " mode " << modes[m];
            EXPECT_EQ(bytes[m], bytes[0]) << "list " << k << " mode " << modes[m];
        }
        EXPECT_EQ(mat_cop_ray_mismatches(), mismatches) << "list " << k;
    }
    /* start lists and blocks' heights were mended from their changed
     * edges, not made again */
    EXPECT_GT(mat_cop_rays_lists_mended(), mended + 5 * lists);
    EXPECT_GT(mat_cop_rays_blocks_mended(), mended_blocks + 5 * lists);
    /* blocks of a row were filled together (and, in the checked-lists
     * mode, each checked against a fill of its own) */
    EXPECT_GT(mat_cop_rays_row_fills(), row_fills + lists);
    EXPECT_GT(mat_cop_rays_row_filled(), row_filled + 2 * (mat_cop_rays_row_fills() - row_fills));
    EXPECT_GT(mat_cop_rays_served(), served + 100 * lists);
    EXPECT_GT(mat_cop_rays_supers_used(), supers + 100);
    EXPECT_GT(mat_cop_rays_supers_edited(), supers_edited + 20);
    /* touches of an edge that repeated one since the last read */
    EXPECT_GT(mat_cop_rays_touches_skipped(), touches_skipped + 100 * lists);
    EXPECT_GT(mat_cop_rays_start_lists_used(), listed + 100 * lists);
    /* rays on a vertex of the graph took the first of its edges from the
     * index's order */
    EXPECT_GT(mat_cop_rays_ordered(), ordered + lists);
    mat_cop_set_ray_cache_min(2048);
    reset_engine_graphs();
}

/* A touch's plain cell conversions give the range-safe ones' spans: at
 * cell and block edges, around the plain range's limit, at the int range's
 * ends and beyond (where the safe ones clamp), for NaN and infinities,
 * and for random boxes. */
TEST(CopLocate, TouchSpansMatchTheRangeSafeCells)
{
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 3.0, 4.0, 5.0, -3.0, -4.0, -5.0, 0.5, -0.5,
                                  1.9999e9, -1.9999e9, 2.0e9, -2.0e9, 2.0e9 + 8, -2.0e9 - 8, 2147483647.0,
                                  -2147483648.0, 4.0e15, -4.0e15, 1e300, -1e300, NAN, INFINITY, -INFINITY};
    /* the units about every 16th cell edge and block edge, up to 2^31 */
    for (double edge = 65536.0; edge < 2147483648.0; edge *= 16.0)
        for (double at : {edge, edge * 32.0})
            for (double d = -6.0; d <= 6.0; d += 0.5) {
                values.push_back(at + d);
                values.push_back(-at + d);
            }
    std::mt19937_64 rng(2424);
    std::uniform_real_distribution<double> any(-2.2e9, 2.2e9), size(0.0, 3.0e6);
    const int random_boxes = cop_test_count(20000, 4000);
    std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
    for (int k = 0; k < random_boxes; k++) {
        /* a random box, or one with its sides from the table */
        dlimits box;
        double x_min_hi;
        if (k % 2 == 0) {
            box.x_min = any(rng);
            box.y_min = any(rng);
            box.x_max = box.x_min + size(rng);
            box.y_max = box.y_min + size(rng);
            x_min_hi = k % 4 == 0 ? box.x_min : box.x_min + size(rng) / 8.0;
        } else {
            box = {values[pick(rng)], values[pick(rng)], values[pick(rng)], values[pick(rng)]};
            x_min_hi = k % 3 == 0 ? box.x_min : values[pick(rng)];
        }
        int plain[5], safe[5];
        mat_cop_rays_touch_spans(&box, x_min_hi, 0, plain);
        mat_cop_rays_touch_spans(&box, x_min_hi, 1, safe);
        for (int j = 0; j < 5; j++)
            ASSERT_EQ(plain[j], safe[j]) << "span " << j << " of box (" << box.x_min << ", " << box.y_min << ", "
                                         << box.x_max << ", " << box.y_max << ") to " << x_min_hi;
    }
}

/* A clockwise polygon operand of the ring's vertices (given counter-
 * clockwise), each vertex rounded to the unit. */
cont_op ring_op(const std::vector<dpt> &ring, int op)
{
    mat_cont_struc *poly = nullptr;
    EXPECT_EQ(mat__poly_create((int)ring.size() + 4, &poly), 0);
    for (size_t i = ring.size(); i-- > 0;) {
        mat_cont_struc e;
        memset(&e, 0, sizeof e);
        MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
        e.e.seg.ps = {(int)llround(ring[i].x), (int)llround(ring[i].y)};
        e.e.seg.pe = e.e.seg.ps;
        mat__poly_add_edges(&poly, &e, 1);
    }
    mat__poly_close(poly);
    return cont_shape_op(poly, op);
}

/* A flattened layer: many-sided pads, stadiums and rectangles with
 * subdivided sides (level vertices, collinear runs), on a coarse lattice
 * so that vertices meet vertices and edges overlap; some operands
 * repeated (boundary on every vertex), ops 1, 2 and 3. */
std::vector<cont_op> flat_layer(std::mt19937_64 &rng, int n, double base)
{
    const int step = 20000;
    std::uniform_int_distribution<int> at(0, 40), size(2, 12), sides(24, 96), pick(0, 9);
    std::vector<cont_op> ops;
    for (int k = 0; k < n; k++) {
        const double x = base + at(rng) * step, y = base + at(rng) * step, r = size(rng) * step / 2.0;
        const int op = k == 0 ? 1 : (pick(rng) < 7 ? 1 : (pick(rng) < 5 ? 2 : 3));
        std::vector<dpt> ring;
        switch (pick(rng) % 3) {
        case 0: { /* a pad of many sides */
            const int m = sides(rng);
            const double turn = pick(rng) * 0.1;
            for (int i = 0; i < m; i++)
                ring.push_back({x + r * cos(turn + 2 * M_PI * i / m), y + r * sin(turn + 2 * M_PI * i / m)});
            break;
        }
        case 1: { /* a stadium from (x, y) along a lattice direction */
            const int dir = pick(rng) % 4, m = sides(rng) / 2;
            const double len = size(rng) * step, w = step / 2.0;
            const double ux = dir == 1 ? 0 : (dir == 3 ? 0.6 : 1), uy = dir == 0 ? 0 : (dir == 3 ? -0.8 : 1);
            const double l = hypot(ux, uy), dx = ux / l, dy = uy / l;
            const double a0 = atan2(dy, dx);
            for (int i = 0; i <= m; i++) /* the far cap */
                ring.push_back({x + len * dx + w * cos(a0 - M_PI / 2 + M_PI * i / m),
                                y + len * dy + w * sin(a0 - M_PI / 2 + M_PI * i / m)});
            for (int i = 0; i <= m; i++) /* the near cap */
                ring.push_back({x + w * cos(a0 + M_PI / 2 + M_PI * i / m), y + w * sin(a0 + M_PI / 2 + M_PI * i / m)});
            break;
        }
        default: { /* a rectangle with every side cut in m pieces */
            const int m = size(rng) * 2;
            const double w = size(rng) * step, h = size(rng) * step;
            for (int i = 0; i < m; i++)
                ring.push_back({x + w * i / m, y});
            for (int i = 0; i < m; i++)
                ring.push_back({x + w, y + h * i / m});
            for (int i = 0; i < m; i++)
                ring.push_back({x + w - w * i / m, y + h});
            for (int i = 0; i < m; i++)
                ring.push_back({x, y + h - h * i / m});
        }
        }
        ops.push_back(ring_op(ring, op));
        if (pick(rng) == 0)
            ops.push_back(ring_op(ring, 1));
    }
    return ops;
}

/* The operation on `lists` layers drawn by draw(k, rng) in each of
 * `modes`: every mode gives the status and bytes of mode 1, the
 * reference, which succeeds with a result. */
template <class Draw, class SetMode>
void modes_agree_on_layers(std::mt19937_64 &rng, int lists, std::initializer_list<int> modes, Draw draw,
                           SetMode set_mode)
{
    for (int k = 0; k < lists; k++) {
        std::vector<unsigned char> bytes[5];
        int status[5] = {-1, -1, -1, -1, -1};
        operation_in_modes(
            rng, modes, [&](std::mt19937_64 &r) { return draw(k, r); }, set_mode, bytes, status);
        EXPECT_EQ(status[1], 0) << "list " << k;
        EXPECT_FALSE(bytes[1].empty()) << "list " << k;
        for (int mode : modes) {
            if (mode == 1)
                continue;
            EXPECT_EQ(status[mode], status[1]) << "list " << k << " mode " << mode;
            EXPECT_EQ(bytes[mode], bytes[1]) << "list " << k << " mode " << mode;
        }
    }
}

/* modes_agree_on_layers on random layers of n features (odd ones
 * flattened, every fourth of those far from the origin; even ones spread
 * with arcs). */
template <class SetMode>
void modes_agree_on_mixed_layers(std::mt19937_64 &rng, int lists, int n, std::initializer_list<int> modes,
                                 SetMode set_mode)
{
    modes_agree_on_layers(
        rng, lists, modes,
        [n](int k, std::mt19937_64 &r) {
            return k % 2 == 1 ? flat_layer(r, n, k % 4 == 3 ? 268435456.0 : 0.0) : spread_layer(r, n, 120);
        },
        set_mode);
}

/* Rays against the operand graph and its edge pairs taken from the slab
 * tables give the same bytes as the walks along its whole chain. */
TEST(CopLocate, SlabTablesGiveTheChainWalksAnswers)
{
    std::mt19937_64 rng(2424);
    const int lists = cop_test_count(12, 3), n = cop_test_count(90, 40);
    const long long rays = mat_cop_slab_rays(), pairs = mat_cop_slab_pairs();
    for (int k = 0; k < lists; k++) {
        std::vector<unsigned char> bytes[2];
        int status[2] = {-1, -1};
        operation_in_modes(
            rng, {1, 0}, [&](std::mt19937_64 &r) { return flat_layer(r, n, k % 3 == 2 ? 268435456.0 : 0.0); },
            mat_cop_set_slab_mode, bytes, status);
        EXPECT_EQ(status[1], 0) << "list " << k;
        EXPECT_EQ(status[0], status[1]) << "list " << k;
        EXPECT_FALSE(bytes[1].empty()) << "list " << k;
        EXPECT_EQ(bytes[0], bytes[1]) << "list " << k;
    }
    EXPECT_GT(mat_cop_slab_rays(), rays + 100 * lists);
    EXPECT_GT(mat_cop_slab_pairs(), pairs + 100 * lists);
    reset_engine_graphs();
}

/* Two copies of a graph holding arcs, one with a slab table that lists
 * them and one walked along its chain, give every point the same value,
 * boundary point and split: random points, vertices, points level with
 * vertices and with the arcs' tops and bottoms, points on the circles.
 * The splits go on in both copies, so the table serves appended edges,
 * goes stale and is built again. */
TEST(CopLocate, ArcSlabTablesGiveTheChainWalksRays)
{
    std::mt19937_64 rng(3131);
    const int polygons = cop_test_count(10, 3), points = cop_test_count(400, 80);
    const long long arc_uses = mat_cop_slab_arc_uses();
    for (int k = 0; k < polygons; k++) {
        const double base = (k % 2) ? 268435456.0 : 0.0, scale = k < 5 ? 3e4 : 3e6;
        std::vector<dpt> ring = star(rng, base, base, 0.4 * scale, scale, 30 + 4 * k);
        std::reverse(ring.begin(), ring.end());
        std::uniform_real_distribution<double> logr(1.0, 7.0);
        const std::vector<local_edge> edges =
            ring_edges(rng, ring, 0.4, [&](double L) { return std::max(pow(10.0, logr(rng)), 0.5 * L * 1.02); });
        reset_engine_graphs();
        g_cont *walked = &mat_cop_eng()->g_c1, *listed = &mat_cop_eng()->g_c2;
        for (const auto &e : edges) {
            graph_add(walked, e);
            graph_add(listed, e);
        }
        mat_cop_slabs_scope slabs;
        mat_cop_slabs_build_with_arcs(&slabs.t, listed, &mat_cop_eng()->pool);
        ASSERT_EQ(mat_cop_slabs_for(listed), &slabs.t) << "polygon " << k;
        ASSERT_TRUE(slabs.t.has_arc) << "polygon " << k;
        std::uniform_real_distribution<double> u(-1.2 * scale, 1.2 * scale), turn(0.0, 2.0 * M_PI);
        std::uniform_int_distribution<size_t> pick_edge(0, edges.size() - 1);
        std::uniform_int_distribution<int> kind(0, 4);
        for (int n = 0; n < points; n++) {
            const local_edge &e = edges[pick_edge(rng)];
            dpt p = {base + u(rng), base + u(rng)};
            switch (kind(rng)) {
            case 0:
                break;
            case 1: /* a vertex */
                p = e.curve.ps;
                break;
            case 2: /* level with a vertex */
                p.y = e.curve.pe.y;
                break;
            case 3: /* level with the box's top or bottom */
                p.y = n % 2 ? e.limits.y_max : e.limits.y_min;
                break;
            default: /* on the circle or line, within the sweep or not */
                if (e.type == MAT_CONT_TYPE_CURVE) {
                    const double a = turn(rng);
                    p = {e.curve.pc.x + e.cons.curve.r * cos(a), e.curve.pc.y + e.cons.curve.r * sin(a)};
                } else {
                    const double t = turn(rng) / (2.0 * M_PI);
                    p = {e.curve.ps.x + t * (e.curve.pe.x - e.curve.ps.x), e.curve.ps.y + t * (e.curve.pe.y - e.curve.ps.y)};
                }
            }
            char bv_walked = 9, bv_listed = 9;
            dpt on_walked = {0.0, 0.0}, on_listed = {0.0, 0.0};
            ASSERT_EQ(mat_cop_locate_point(&p, walked, &bv_walked, &on_walked), 0);
            ASSERT_EQ(mat_cop_locate_point(&p, listed, &bv_listed, &on_listed), 0);
            ASSERT_EQ(bv_listed, bv_walked) << "polygon " << k << " point " << n;
            if (bv_walked == MAT_COP_BV_BOUNDARY) {
                ASSERT_EQ(on_listed.x, on_walked.x) << "polygon " << k << " point " << n;
                ASSERT_EQ(on_listed.y, on_walked.y) << "polygon " << k << " point " << n;
            }
        }
        /* the splits made the same edges in the same chain order */
        const std::vector<int> chain_walked = chain_of(*walked), chain_listed = chain_of(*listed);
        ASSERT_EQ(chain_walked.size(), chain_listed.size()) << "polygon " << k;
        EXPECT_GT(chain_walked.size(), edges.size()) << "polygon " << k;
        for (size_t i = 0; i < chain_walked.size(); i++) {
            const local_edge *a = edge_at(chain_walked[i]), *b = edge_at(chain_listed[i]);
            ASSERT_EQ(a->type, b->type) << "polygon " << k << " edge " << i;
            ASSERT_EQ(memcmp(&a->curve, &b->curve, sizeof a->curve), 0) << "polygon " << k << " edge " << i;
        }
    }
    EXPECT_GT(mat_cop_slab_arc_uses(), arc_uses + polygons * points / 4);
    reset_engine_graphs();
}

/* The one-circle rule against an operand of many edges (a rounded
 * rectangle with cut sides) finds the same corner arcs through the slab
 * table as along the chain: the ends of a small graph's arc, on a circle a
 * hair off the corner's (its centre moved by up to 1e-4), split the
 * corner where they lie within its sweep.  The operand's chain and every
 * located value are the same in both runs. */
TEST(CopLocate, ArcSlabTablesGiveTheChainWalksOneCircleEnds)
{
    std::mt19937_64 rng(3333);
    const int cases = cop_test_count(60, 15);
    const long long arc_uses = mat_cop_slab_arc_uses();
    mat_cop_set_slab_defer_walks(1); /* the table from the first vertex on, whatever the default */
    int split = 0;
    for (int k = 0; k < cases; k++) {
        const double base = (k % 2) ? 268435456.0 : 0.0, r = (k % 3 == 0) ? 20000 : 700;
        std::uniform_int_distribution<int> cuts(6, 12), corner(0, 3);
        std::uniform_real_distribution<double> shift(-1e-4, 1e-4), within(0.1, 0.9), span(0.05, 0.4);
        const int m = cuts(rng), c = corner(rng);
        const double w = 8 * r, h = 6 * r;
        const double shift_x = shift(rng), shift_y = shift(rng), t0 = within(rng), t1 = std::min(0.95, t0 + span(rng));
        const bool twice = k % 4 == 1;
        auto build = [&]() {
            reset_engine_graphs();
            g_cont *a = &mat_cop_eng()->g_c1, *b = &mat_cop_eng()->g_c2;
            /* b: clockwise, the corners' arcs from angle 90 * (c + 1) down */
            const dpt centre[4] = {{base + w - r, base + h - r}, {base + w - r, base + r}, {base + r, base + r},
                                   {base + r, base + h - r}};
            for (int q = 0; q < 4; q++) {
                const double from = M_PI / 2 * (1 - q), to = from - M_PI / 2;
                const dpt ps = {centre[q].x + r * cos(from), centre[q].y + r * sin(from)};
                const dpt pe = {centre[q].x + r * cos(to), centre[q].y + r * sin(to)};
                graph_add(b, arc_edge({round(ps.x), round(ps.y)}, {round(pe.x), round(pe.y)}, centre[q], 1));
                const dpt next = {round(centre[(q + 1) % 4].x + r * cos(to)), round(centre[(q + 1) % 4].y + r * sin(to))};
                for (int i = 0; i < m; i++) {
                    const double f0 = (double)i / m, f1 = (double)(i + 1) / m;
                    const dpt s0 = {round(pe.x + (next.x - pe.x) * f0), round(pe.y + (next.y - pe.y) * f0)};
                    const dpt s1 = {round(pe.x + (next.x - pe.x) * f1), round(pe.y + (next.y - pe.y) * f1)};
                    graph_add(b, seg_edge(s0.x, s0.y, s1.x, s1.y));
                }
            }
            /* a: an arc on corner c's circle, moved, within its sweep, and
             * its chord (twice: a second such arc on the same circle) */
            const dpt ca = {centre[c].x + shift_x, centre[c].y + shift_y};
            const double from = M_PI / 2 * (1 - c);
            auto on_a = [&](double t) {
                const double ang = from - t * M_PI / 2;
                return dpt{ca.x + r * cos(ang), ca.y + r * sin(ang)};
            };
            const dpt p0 = on_a(t0), p1 = on_a(t1);
            local_edge arc = arc_edge(p0, p1, ca, 1);
            arc.cons.curve.r = r;
            graph_add(a, arc);
            if (twice) {
                const dpt p2 = on_a(std::min(0.97, t1 + 0.01));
                local_edge more = arc_edge(p1, p2, ca, 1);
                more.cons.curve.r = r;
                graph_add(a, more);
                graph_add(a, seg_edge(p2.x, p2.y, p0.x, p0.y));
            } else {
                graph_add(a, seg_edge(p1.x, p1.y, p0.x, p0.y));
            }
            return std::make_pair(a, b);
        };
        std::vector<local_edge> result[2];
        for (int on = 0; on < 2; on++) {
            mat_cop_set_slab_arcs(on);
            const auto graphs = build();
            ASSERT_EQ(mat_cop_locate_vertices(graphs.first, graphs.second, 1), 0) << "case " << k;
            for (const g_cont *g : {graphs.first, graphs.second})
                for (int i : chain_of(*g))
                    result[on].push_back(*edge_at(i));
        }
        mat_cop_set_slab_arcs(1);
        ASSERT_EQ(result[0].size(), result[1].size()) << "case " << k;
        for (size_t i = 0; i < result[0].size(); i++) {
            const local_edge &x = result[0][i], &y = result[1][i];
            ASSERT_EQ(x.type, y.type) << "case " << k << " edge " << i;
            ASSERT_EQ(memcmp(&x.curve, &y.curve, sizeof x.curve), 0) << "case " << k << " edge " << i;
            ASSERT_EQ(mat_cop_bv1(&x), mat_cop_bv1(&y)) << "case " << k << " edge " << i;
            ASSERT_EQ(mat_cop_bv2(&x), mat_cop_bv2(&y)) << "case " << k << " edge " << i;
        }
        split += result[1].size() > (size_t)(4 * m + 4 + (twice ? 3 : 2));
    }
    mat_cop_set_slab_defer_walks(MAT_COP_SLABS_DEFER_WALKS);
    EXPECT_GT(split, cases / 2);
    EXPECT_GT(mat_cop_slab_arc_uses(), arc_uses + cases);
    reset_engine_graphs();
}

/* A clockwise rounded rectangle [x, x + w] x [y, y + h] of corner radius
 * r (integer corner centres and ends), each straight side cut in m. */
cont_op rounded_rect_op(int x, int y, int w, int h, int r, int m, int op)
{
    mat_cont_struc *poly = nullptr;
    EXPECT_EQ(mat__poly_create(4 * m + 8, &poly), 0);
    auto add = [&](long long px, long long py, bool arc, long long cx, long long cy) {
        mat_cont_struc e;
        memset(&e, 0, sizeof e);
        MAT_REC_SET_TYPE(&e, arc ? MAT_CONT_TYPE_CURVE : MAT_CONT_TYPE_SEG);
        e.e.curve.ps = {(int)px, (int)py};
        e.e.curve.pe = e.e.curve.ps;
        if (arc) {
            e.e.curve.pc = {(int)cx, (int)cy};
            MAT_CURVE_SET_CW(e.e.curve.flags, 1);
        }
        mat__poly_add_edges(&poly, &e, 1);
    };
    auto side = [&](long long x0, long long y0, long long x1, long long y1) {
        for (int i = 0; i < m; i++)
            add(x0 + (x1 - x0) * i / m, y0 + (y1 - y0) * i / m, false, 0, 0);
    };
    const long long X = x, Y = y, W = w, H = h, R = r;
    side(X + R, Y + H, X + W - R, Y + H);
    add(X + W - R, Y + H, true, X + W - R, Y + H - R);
    side(X + W, Y + H - R, X + W, Y + R);
    add(X + W, Y + R, true, X + W - R, Y + R);
    side(X + W - R, Y, X + R, Y);
    add(X + R, Y, true, X + R, Y + R);
    side(X, Y + R, X, Y + H - R);
    add(X, Y + H - R, true, X + R, Y + H - R);
    mat__poly_close(poly);
    return cont_shape_op(poly, op);
}

/* Rounded rectangles of many edges with a corner about one of a few
 * shared centres, and circles and round-cap strokes of their corner radius
 * about those centres, in random order: the ends of the result's arcs (cut
 * and re-centred pieces of earlier circles) lie on later rectangles'
 * corner arcs, on one circle with them, and the other way round. */
std::vector<cont_op> rounded_layer(std::mt19937_64 &rng, int n, double base)
{
    const int step = 50000, r = 20000, at0 = (int)base;
    std::uniform_int_distribution<int> at(0, 24), size(1, 6), cuts(5, 9), pick(0, 9), centre(0, 5);
    int cx[6], cy[6];
    for (int c = 0; c < 6; c++) {
        cx[c] = at0 + at(rng) * step;
        cy[c] = at0 + at(rng) * step;
    }
    std::vector<cont_op> ops;
    for (int k = 0; k < n; k++) {
        const int op = k == 0 || pick(rng) < 8 ? 1 : 3, c = centre(rng), kind = pick(rng);
        if (kind < 4) {
            /* the corner about the centre: bottom left or top right */
            const int w = 2 * r + size(rng) * step, h = 2 * r + size(rng) * step;
            const bool low = pick(rng) < 5;
            const int x = low ? cx[c] - r : cx[c] + r - w, y = low ? cy[c] - r : cy[c] + r - h;
            ops.push_back(rounded_rect_op(x, y, w, h, r, cuts(rng), op));
        } else if (kind < 6) {
            ops.push_back(circle_op(cx[c], cy[c], r, op));
        } else {
            const int ey = at(rng), ex = at(rng); /* drawn in a fixed order */
            ops.push_back(line_op(cx[c], cy[c], at0 + ex * step, at0 + ey * step, r, MAT_CAP_ROUND, op));
        }
    }
    return ops;
}

/* Whole operations on layers whose operands hold arcs among many edges
 * give the same bytes whether location lists the arcs in its slab tables
 * (built at the first search, or after three walks) or walks such an
 * operand's chain. */
TEST(CopLocate, ArcSlabTablesGiveTheChainWalksOperations)
{
    std::mt19937_64 rng(3232);
    const int lists = cop_test_count(6, 2), n = cop_test_count(80, 30);
    const long long arc_uses = mat_cop_slab_arc_uses();
    auto set_mode = [](int mode) {
        mat_cop_set_slab_arcs(mode != 0);
        mat_cop_set_slab_defer_walks(mode == 2 ? 4 : MAT_COP_SLABS_DEFER_WALKS);
    };
    for (int k = 0; k < lists; k++) {
        std::vector<unsigned char> bytes[3];
        int status[3] = {-1, -1, -1};
        operation_in_modes(
            rng, {0, 1, 2}, [&](std::mt19937_64 &r) { return rounded_layer(r, n, k % 2 ? 268435456.0 : 0.0); },
            set_mode, bytes, status);
        EXPECT_EQ(status[0], 0) << "list " << k;
        EXPECT_FALSE(bytes[0].empty()) << "list " << k;
        for (int mode = 1; mode < 3; mode++) {
            EXPECT_EQ(status[mode], status[0]) << "list " << k << " mode " << mode;
            EXPECT_EQ(bytes[mode], bytes[0]) << "list " << k << " mode " << mode;
        }
    }
    set_mode(1);
    EXPECT_GT(mat_cop_slab_arc_uses(), arc_uses + 100 * lists);
    reset_engine_graphs();
}

/* The intersection pass's pairs from the copy of the operand's boxes give
 * the bytes of the pairs taken from the records, with the copy holding
 * the whole chain (its long chains filed in the grid, every chain filed,
 * or every entry compared) and with a copy of eight boxes, always filed,
 * whose chains go on past it.  Layers with arcs (no slab table) and
 * flattened ones (small operands without a table, large ones with it).
 * Filing every copy must leave most entries uncompared (the counts of
 * two modes differ a little anyway: each run starts from the pool the
 * last one left, so its edges' numbers and the order of the pairs
 * differ). */
TEST(CopLocate, OperandBoxCopiesGiveTheRecordsPairs)
{
    std::mt19937_64 rng(5151);
    const int lists = cop_test_count(8, 2), n = cop_test_count(120, 50);
    long long compared[5] = {0, 0, 0, 0, 0};
    int mode_now = 0;
    long long at_switch = mat_cop_pair_scans();
    auto set_mode = [&](int mode) {
        compared[mode_now] += mat_cop_pair_scans() - at_switch;
        at_switch = mat_cop_pair_scans();
        mode_now = mode;
        mat_cop_set_pair_mode(mode);
    };
    modes_agree_on_mixed_layers(rng, lists, n, {1, 0, 2, 3, 4}, set_mode);
    set_mode(0);
    EXPECT_GT(compared[3], 100LL * lists);
    EXPECT_GT(compared[2], 0);
    EXPECT_LT(compared[4], compared[3] * 3 / 4) << compared[4] << " " << compared[3];
    reset_engine_graphs();
}

/* Whole unions with segment splits cut in place give the bytes of the
 * splits built in local copies. */
TEST(CopLocate, InPlaceSplitsGiveTheCopiesResults)
{
    std::mt19937_64 rng(6262);
    const int lists = cop_test_count(4, 2), n = cop_test_count(100, 40);
    modes_agree_on_mixed_layers(rng, lists, n, {1, 0}, mat_cop_set_split_mode);
    mat_cop_set_split_mode(0);
    reset_engine_graphs();
}

/* The strips of an operand's reach: a point they call far lies outside
 * the polygon (exact parity) and farther than the reach from every edge;
 * a box they call far holds no point of an edge.  Polygons of segments
 * and arcs, thin slanted ones among them, at the origin and near 2^28. */
TEST(CopLocate, ReachStripsKeepAwayFromTheEdges)
{
    std::mt19937_64 rng(7171);
    const int polygons = 16, points = cop_test_count(600, 100);
    long long far_points = 0, far_boxes = 0;
    for (int k = 0; k < polygons; k++) {
        const double base = (k % 2) ? 268435456.0 : 0.0, scale = k < 8 ? 3e5 : 3e6;
        std::vector<dpt> ring = star(rng, base, base, 0.3 * scale, scale, 6 + k);
        if (k % 4 == 3) /* a thin slanted stroke: most of its box is far */
            ring = {{base, base}, {base + scale, base + scale}, {base + scale, base + scale + 4e4}, {base, base + 4e4}};
        std::reverse(ring.begin(), ring.end());
        const std::vector<local_edge> edges = ring_edges(rng, ring, 0.5, [](double L) { return 0.5 * L * 1.5; });
        g_cont *g = fresh_graph(false);
        for (const auto &e : edges)
            graph_add(g, e);
        mat_cop_reach reach;
        mat_cop_reach_build(&reach, g, &mat_cop_eng()->pool);
        ASSERT_GT(reach.k, 0) << "polygon " << k;
        EXPECT_TRUE(reach.closed) << "polygon " << k;
        std::uniform_real_distribution<double> u(-1.2 * scale, 1.2 * scale), side(0.0, 0.1 * scale);
        for (int n = 0; n < points; n++) {
            const dpt p = {base + u(rng), base + u(rng)};
            if (mat_cop_reach_far_point(&reach, &p)) {
                far_points++;
                for (const auto &e : edges)
                    ASSERT_GT(edge_dist(p, e), MAT_COP_REACH) << "polygon " << k;
                ASSERT_FALSE(exact_inside(edges, p)) << "polygon " << k;
            }
            const dlimits box = {p.x, p.y, p.x + side(rng), p.y + side(rng)};
            if (mat_cop_reach_far_box(&reach, &box)) {
                far_boxes++;
                for (const auto &e : edges) {
                    /* points along the edge, none in the box */
                    for (int t = 0; t <= 256; t++) {
                        dpt q;
                        if (e.type != MAT_CONT_TYPE_CURVE) {
                            q = {e.curve.ps.x + (e.curve.pe.x - e.curve.ps.x) * t / 256.0,
                                 e.curve.ps.y + (e.curve.pe.y - e.curve.ps.y) * t / 256.0};
                        } else {
                            const double a = e.cons.curve.ang + e.cons.curve.sweep * t / 256.0;
                            q = {e.curve.pc.x + e.cons.curve.r * cos(a), e.curve.pc.y + e.cons.curve.r * sin(a)};
                        }
                        ASSERT_FALSE(q.x >= box.x_min && q.x <= box.x_max && q.y >= box.y_min && q.y <= box.y_max)
                            << "polygon " << k;
                    }
                }
            }
        }
    }
    EXPECT_GT(far_points, polygons * points / 10);
    EXPECT_GT(far_boxes, polygons * points / 10);
    reset_engine_graphs();
}

/* Strokes of one width from a few shared centres, and pads of their
 * round ends' radius on those centres: the ends of the result's arcs lie
 * on the round ends of later operands, on one circle with them. */
std::vector<cont_op> star_layer(std::mt19937_64 &rng, int n)
{
    const int step = 50000, r = 20000;
    std::uniform_int_distribution<int> at(0, 60), centre(0, 5), pick(0, 9);
    int cx[6], cy[6];
    for (int c = 0; c < 6; c++) {
        cx[c] = at(rng) * step;
        cy[c] = at(rng) * step;
    }
    std::vector<cont_op> ops;
    for (int k = 0; k < n; k++) {
        const int c = centre(rng);
        const int op = k == 0 || pick(rng) < 8 ? 1 : 3;
        if (pick(rng) < 2) {
            ops.push_back(circle_op(cx[c], cy[c], r, op));
        } else {
            const int ey = at(rng), ex = at(rng); /* drawn in a fixed order */
            ops.push_back(line_op(cx[c], cy[c], ex * step, ey * step, r, MAT_CAP_ROUND, op));
        }
    }
    return ops;
}

/* Whole operations give the same bytes whether the walks over the result
 * edges in an operand's box skip the edges far from it or visit them all,
 * and whether the result's arc ends are searched in its box index or along
 * its whole chain: long strokes at every slope and strokes from shared
 * centres (native operands), and flattened layers with ops 1, 2 and 3. */
TEST(CopLocate, ReachOfTheOperandGivesTheWholeBoxAnswers)
{
    std::mt19937_64 rng(2525);
    const int lists = cop_test_count(8, 3), n = cop_test_count(120, 50);
    const long long skipped = mat_cop_reach_skipped(), arc_ends = mat_cop_arc_ends_indexed();
    const long long arc_end_mismatches = mat_cop_arc_end_mismatches();
    const long long box_mismatches = mat_cop_box_walk_mismatches(), box_used = mat_cop_box_walk_used();
    for (int k = 0; k < lists + 2; k++) {
        std::vector<unsigned char> bytes[2];
        int status[2] = {-1, -1};
        const bool flat = k % 2 == 1, star = k >= lists;
        auto draw = [&](std::mt19937_64 &r) {
            return star ? star_layer(r, n) : flat ? flat_layer(r, n, k % 4 == 3 ? 268435456.0 : 0.0) : spread_layer(r, n, 120);
        };
        /* the fast run checks each indexed arc-end search by the walk */
        operation_in_modes(rng, {1, 0}, draw, [](int literal) { mat_cop_set_reach_mode(literal == 1 ? 1 : 2); }, bytes,
                           status);
        EXPECT_EQ(status[1], 0) << "list " << k;
        EXPECT_EQ(status[0], status[1]) << "list " << k;
        EXPECT_FALSE(bytes[1].empty()) << "list " << k;
        EXPECT_EQ(bytes[0], bytes[1]) << "list " << k;
    }
    mat_cop_set_reach_mode(0);
    EXPECT_GT(mat_cop_reach_skipped(), skipped + 5 * lists);
    EXPECT_GT(mat_cop_arc_ends_indexed(), arc_ends);
    EXPECT_EQ(mat_cop_arc_end_mismatches(), arc_end_mismatches);
    /* the intersection pass took the location pass's hits, each time the
     * same as its own find */
    EXPECT_EQ(mat_cop_box_walk_mismatches(), box_mismatches);
    EXPECT_GT(mat_cop_box_walk_used(), box_used + 10 * lists);
    reset_engine_graphs();
}

/* Pads and short strokes over a board, and traces running free across it
 * at every slope: the box of a long trace holds many result edges far
 * from the trace.  Ops 1 and 3. */
std::vector<cont_op> trace_layer(std::mt19937_64 &rng, int n)
{
    const int step = 50000, cells = 160;
    std::uniform_int_distribution<int> at(0, cells - 1), size(1, 4), pick(0, 9);
    std::vector<cont_op> ops;
    for (int k = 0; k < n; k++) {
        const int x = at(rng) * step, y = at(rng) * step;
        const int op = k == 0 || pick(rng) < 8 ? 1 : 3;
        switch (pick(rng) % 3) {
        case 0:
            ops.push_back(circle_op(x, y, step / 3, op));
            break;
        case 1: {
            const int rise = size(rng), run = size(rng); /* drawn in a fixed order */
            ops.push_back(line_op(x, y, x + run * step, y + rise * step, step / 4, MAT_CAP_ROUND, op));
            break;
        }
        default: {
            const int ey = at(rng), ex = at(rng); /* drawn in a fixed order */
            ops.push_back(line_op(x, y, ex * step, ey * step, step / 5, MAT_CAP_ROUND, op));
        }
        }
    }
    return ops;
}

/* Whole operations give the same bytes whether the location's walk over
 * the result edges in an operand's box passes over the ones its finds
 * over the reach's strips did not report, or visits every hit: layers of
 * long traces, and the mixed layers.  Every hit passed over in the
 * checking mode was beside the reach, untouched, and carried values read
 * as outside. */
TEST(CopLocate, WalksPassingOverFarHitsGiveTheWholeBoxAnswers)
{
    std::mt19937_64 rng(2727);
    const int lists = cop_test_count(6, 2), n = cop_test_count(150, 60);
    const long long passed = mat_cop_near_passed(), mismatches = mat_cop_near_mismatches();
    modes_agree_on_layers(
        rng, lists, {1, 2, 0}, [n](int, std::mt19937_64 &r) { return trace_layer(r, n); }, mat_cop_set_near_mode);
    const long long passed_on_traces = mat_cop_near_passed() - passed;
    modes_agree_on_mixed_layers(rng, cop_test_count(4, 2), n, {1, 2}, mat_cop_set_near_mode);
    mat_cop_set_near_mode(0);
    EXPECT_GT(passed_on_traces, 100LL * lists);
    EXPECT_EQ(mat_cop_near_mismatches(), mismatches);
    reset_engine_graphs();
}

/* Whole operations give the same bytes whether the location walk and the
 * intersection pass list the hits they visit and pass over the runs
 * between them at once, or read every hit in turn, and the walks locate
 * the same points with the same ends located on their own (their
 * chaining breaks where they pass over hits): layers of long traces,
 * whose walks meet runs of far hits between near ones, and the mixed
 * layers. */
TEST(CopLocate, ListedHitsGiveTheHitByHitAnswers)
{
    std::mt19937_64 rng(2929);
    const int traces = cop_test_count(6, 2), mixed = cop_test_count(4, 2), n = cop_test_count(150, 60);
    const long long listed = mat_cop_hits_listed();
    for (int k = 0; k < traces + mixed; k++) {
        auto draw = [&](std::mt19937_64 &r) {
            if (k < traces)
                return trace_layer(r, n);
            return k % 2 == 1 ? flat_layer(r, n, k % 4 == 3 ? 268435456.0 : 0.0) : spread_layer(r, n, 120);
        };
        /* the walks' counts from the start of each mode's run; each run
         * starts from a released engine, as the records the pool hands
         * out decide the order of the box index's hits */
        struct counts {
            long long located, rays, lone;
        };
        auto now = []() {
            const mat_cop_stats &st = mat_cop_eng()->stats;
            return counts{st.located[1] + st.located[2], st.rays, mat_cop_lone_ends()};
        };
        counts at_mode[2] = {}, after_literal = {};
        auto set_literal = [&](int literal) {
            if (literal == 0)
                after_literal = now();
            ASSERT_EQ(mat_cop_engine_release(), 0);
            mat_cop_set_hits_literal(literal == 1);
            at_mode[literal] = now();
        };
        std::vector<unsigned char> bytes[2];
        int status[2] = {-1, -1};
        operation_in_modes(rng, {1, 0}, draw, set_literal, bytes, status);
        const counts end = now();
        EXPECT_EQ(status[1], 0) << "list " << k;
        EXPECT_EQ(status[0], status[1]) << "list " << k;
        EXPECT_FALSE(bytes[1].empty()) << "list " << k;
        EXPECT_EQ(bytes[0], bytes[1]) << "list " << k;
        EXPECT_EQ(end.located - at_mode[0].located, after_literal.located - at_mode[1].located) << "list " << k;
        EXPECT_EQ(end.rays - at_mode[0].rays, after_literal.rays - at_mode[1].rays) << "list " << k;
        EXPECT_EQ(end.lone - at_mode[0].lone, after_literal.lone - at_mode[1].lone) << "list " << k;
    }
    mat_cop_set_hits_literal(0);
    EXPECT_GT(mat_cop_hits_listed(), listed + 10LL * traces);
    reset_engine_graphs();
}

TEST(CopLocate, ResolvedConflictsSpareTheRepairsFind)
{
    /* The repair takes the fold's word that the result holds no conflicting
     * edge and asks its box index for nothing: the contours are those of
     * the repair that always asks, and the checking mode finds no
     * conflicting edge where the word was given. */
    std::mt19937_64 rng(2626);
    const int lists = cop_test_count(6, 2), n = cop_test_count(120, 50);
    const long long skips = mat_cop_clean_skips(), mismatches = mat_cop_clean_mismatches();
    modes_agree_on_mixed_layers(rng, lists, n, {0, 1, 2}, mat_cop_set_clean_mode);
    mat_cop_set_clean_mode(0);
    EXPECT_GT(mat_cop_clean_skips(), skips + 10 * lists);
    EXPECT_EQ(mat_cop_clean_mismatches(), mismatches);
    reset_engine_graphs();
}

/* A comb of strips, one bar across all of them (its location leaves far
 * more conflicting edges than are kept) and small features after: the
 * fold judges the conflicts beyond the kept ones from their list, so the
 * later repairs still take its word; the contours are those of the
 * former judgement, and the checking mode finds no word given wrongly. */
TEST(CopLocate, ConflictsBeyondTheKeptOnesKeepTheRepairsWord)
{
    std::mt19937_64 rng(2828);
    const int teeth = 300, step = 40000;
    auto comb = [&](int, std::mt19937_64 &r) {
        std::vector<cont_op> ops;
        for (int t = 0; t < teeth; t++)
            ops.push_back(line_op(t * step, 0, t * step, 1000000, step / 4, MAT_CAP_ROUND, 1));
        ops.push_back(line_op(-step, 1000000, teeth * step, 1000000, step, MAT_CAP_ROUND, 1));
        std::uniform_int_distribution<int> at(0, teeth - 1);
        for (int k = 0; k < 40; k++)
            ops.push_back(circle_op(at(r) * step + step / 2, at(r) % 50 * step, step / 3, 1));
        return ops;
    };
    const long long mismatches = mat_cop_clean_mismatches();
    mat_cop_set_clean_mode(2);
    long long at_mode[2] = {0, 0}; /* the skips when each mode began */
    auto set_literal = [&](int literal) {
        at_mode[literal] = mat_cop_clean_skips();
        mat_cop_set_conflicts_literal(literal);
    };
    modes_agree_on_layers(rng, 1, {1, 0}, comb, set_literal);
    const long long skips_literal = at_mode[0] - at_mode[1], skips = mat_cop_clean_skips() - at_mode[0];
    EXPECT_GT(skips, skips_literal + 10);
    mat_cop_set_conflicts_literal(0);
    mat_cop_set_clean_mode(0);
    EXPECT_EQ(mat_cop_clean_mismatches(), mismatches);
    reset_engine_graphs();
}

} // namespace
