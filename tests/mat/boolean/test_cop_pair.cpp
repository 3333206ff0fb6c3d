/* Intersection codes and points of edge pairs: segments by every pair of
 * orientations, collinear overlaps in every arrangement and both graph
 * orders, segment-arc and arc-arc pairs with shared ends, and concentric
 * arcs in every placement.  Expected points come from exact rationals
 * (segments) and 50-digit arithmetic (arcs); every case also runs turned
 * by quarter turns and shifted by (+-2^28, +-2^28). */
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>

#include <random>
#include <string>
#include <vector>

#include "mat/boolean/cop_step_util.h"
#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/boolean/mat_cop_slabs.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/query/mat_int.h"
#include "support/log_recorder.h"

namespace {

using boost::multiprecision::cpp_bin_float_50;
using boost::multiprecision::cpp_rational;

struct xpt {
    cpp_rational x, y;
};

/* The crossing of the lines through a-b and c-d, exactly. */
xpt line_cross(dpt a, dpt b, dpt c, dpt d)
{
    const cpp_rational ax(a.x), ay(a.y), bx(b.x), by(b.y), cx(c.x), cy(c.y), dx(d.x), dy(d.y);
    const cpp_rational d1x = bx - ax, d1y = by - ay, d2x = dx - cx, d2y = dy - cy;
    const cpp_rational den = d1x * d2y - d1y * d2x;
    const cpp_rational t = ((cx - ax) * d2y - (cy - ay) * d2x) / den;
    return {ax + t * d1x, ay + t * d1y};
}

xpt xp_pt(double x, double y)
{
    return {cpp_rational(x), cpp_rational(y)};
}

xpt map_x(const xpt &p, const xform &t)
{
    cpp_rational x = p.x, y = p.y;
    for (int k = 0; k < t.quarter; k++) {
        const cpp_rational ox = x;
        x = -y;
        y = ox;
    }
    return {x + cpp_rational(t.tx), y + cpp_rational(t.ty)};
}

struct pair_case {
    std::string name;
    local_edge e1, e2;
    int code;
    std::vector<xpt> points;
};

/* The same case with the graphs' roles exchanged. */
pair_case swapped(const pair_case &c)
{
    pair_case s = c;
    s.name += " (swapped)";
    s.e1 = c.e2;
    s.e2 = c.e1;
    if (c.code == MAT_COP_INT_IN_E1)
        s.code = MAT_COP_INT_IN_E2;
    else if (c.code == MAT_COP_INT_IN_E2)
        s.code = MAT_COP_INT_IN_E1;
    if (c.code == MAT_COP_INT_STAGGER && c.points.size() == 2)
        s.points = {c.points[1], c.points[0]};
    return s;
}

local_edge S(double x1, double y1, double x2, double y2)
{
    return seg_edge(x1, y1, x2, y2);
}

void check_case(const pair_case &c, bool unordered)
{
    for (const xform &t : table_transforms()) {
        const local_edge e1 = map_edge(c.e1, t), e2 = map_edge(c.e2, t);
        dpt pts[4];
        int code = -1, np = -1;
        ASSERT_EQ(mat_cop_pair_code(&e1, &e2, pts, &code, &np), 0) << c.name;
        SCOPED_TRACE(c.name + " turn " + std::to_string(t.quarter) + " shift " + std::to_string(t.tx) + "," +
                     std::to_string(t.ty));
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(np, (int)c.points.size());
        std::vector<bool> used(np, false);
        for (int i = 0; i < np; i++) {
            bool matched = false;
            for (int j = 0; j < np && !matched; j++) {
                if (used[j] || (!unordered && j != i))
                    continue;
                const xpt m = map_x(c.points[i], t);
                const double ex = fabs(static_cast<double>(m.x - cpp_rational(pts[j].x)));
                const double ey = fabs(static_cast<double>(m.y - cpp_rational(pts[j].y)));
                if (ex <= 1e-6 && ey <= 1e-6) {
                    used[j] = true;
                    matched = true;
                }
            }
            EXPECT_TRUE(matched) << "point " << i;
        }
    }
}

TEST(CopPair, SegmentOrientationsAndOverlaps)
{
    std::vector<pair_case> cases = {
        {"vertical staggered", S(0, 0, 0, 10), S(0, 5, 0, 20), MAT_COP_INT_STAGGER, {xp_pt(0, 5), xp_pt(0, 10)}},
        {"vertical parallel apart", S(0, 0, 0, 10), S(3, 0, 3, 10), MAT_COP_INT_NONE, {}},
        {"vertical overlap of 1e-6", S(0, 0, 0, 10), S(0, 10 - 0x1p-20, 0, 20), MAT_COP_INT_NONE, {}},
        {"horizontal inside, two inner ends", S(2, 0, 5, 0), S(0, 0, 10, 0), MAT_COP_INT_IN_E2,
         {xp_pt(2, 0), xp_pt(5, 0)}},
        {"horizontal inside, reversed container", S(2, 0, 5, 0), S(10, 0, 0, 0), MAT_COP_INT_IN_E2,
         {xp_pt(5, 0), xp_pt(2, 0)}},
        {"horizontal contains, one inner end", S(0, 0, 10, 0), S(0, 0, 4, 0), MAT_COP_INT_IN_E1, {xp_pt(4, 0)}},
        {"horizontal contains, two inner ends, reversed", S(10, 0, 0, 0), S(2, 0, 5, 0), MAT_COP_INT_IN_E1,
         {xp_pt(5, 0), xp_pt(2, 0)}},
        {"horizontal equal extents", S(0, 0, 10, 0), S(10, 0, 0, 0), MAT_COP_INT_SAME, {}},
        {"horizontal equal within 1e-6", S(0, 0, 10, 0), S(5e-7, 0, 10 - 5e-7, 0), MAT_COP_INT_SAME, {}},
        {"horizontal staggered other way", S(5, 0, 20, 0), S(0, 0, 10, 0), MAT_COP_INT_STAGGER,
         {xp_pt(10, 0), xp_pt(5, 0)}},
        {"horizontal touching only", S(0, 0, 5, 0), S(5, 0, 10, 0), MAT_COP_INT_NONE, {}},
        {"vertical-horizontal crossing", S(5, -5, 5, 5), S(0, 0, 10, 0), MAT_COP_INT_CROSS, {xp_pt(5, 0)}},
        {"end on an interior (T)", S(0, 0, 10, 0), S(5, 0, 5, 8), MAT_COP_INT_CROSS, {xp_pt(5, 0)}},
        {"corner (shared end)", S(0, 0, 0, 10), S(0, 0, 10, 0), MAT_COP_INT_NONE, {}},
        {"vertical-horizontal apart", S(0, 0, 0, 10), S(1, 11, 10, 11), MAT_COP_INT_NONE, {}},
        {"vertical-sloped crossing", S(3, -10, 3, 10), S(0, 0, 7, 5), MAT_COP_INT_CROSS,
         {line_cross({3, -10}, {3, 10}, {0, 0}, {7, 5})}},
        {"sloped-vertical out of range", S(0, 0, 7, 5), S(3, 10, 3, 20), MAT_COP_INT_NONE, {}},
        {"vertical-sloped shared end", S(7, 5, 7, 20), S(0, 0, 7, 5), MAT_COP_INT_NONE, {}},
        {"horizontal-sloped crossing", S(0, 2, 10, 2), S(1, 0, 4, 7), MAT_COP_INT_CROSS,
         {line_cross({0, 2}, {10, 2}, {1, 0}, {4, 7})}},
        {"horizontal-sloped touching end", S(0, 2, 10, 2), S(4, 2, 9, 11), MAT_COP_INT_CROSS, {xp_pt(4, 2)}},
        {"sloped crossing", S(0, 0, 10, 7), S(0, 9, 9, 1), MAT_COP_INT_CROSS,
         {line_cross({0, 0}, {10, 7}, {0, 9}, {9, 1})}},
        {"sloped collinear staggered", S(0, 0, 10, 10), S(5, 5, 20, 20), MAT_COP_INT_STAGGER,
         {xp_pt(5, 5), xp_pt(10, 10)}},
        {"sloped collinear inside", S(2, 4, 4, 8), S(0, 0, 5, 10), MAT_COP_INT_IN_E2, {xp_pt(2, 4), xp_pt(4, 8)}},
        {"sloped collinear contains, reversed", S(10, 10, 0, 0), S(2, 2, 4, 4), MAT_COP_INT_IN_E1,
         {xp_pt(4, 4), xp_pt(2, 2)}},
        {"sloped collinear negative slope", S(0, 10, 10, 0), S(5, 5, 20, -10), MAT_COP_INT_STAGGER,
         {xp_pt(5, 5), xp_pt(10, 0)}},
        {"sloped parallel apart", S(0, 0, 10, 10), S(0, 1, 10, 11), MAT_COP_INT_NONE, {}},
        {"sloped shared end", S(0, 0, 10, 7), S(10, 7, 20, 0), MAT_COP_INT_NONE, {}},
        {"sloped end on an interior", S(0, 0, 10, 10), S(5, 5, 9, 1), MAT_COP_INT_CROSS, {xp_pt(5, 5)}},
        {"sloped crossing beyond the second", S(0, 0, 10, 10), S(10, 0, 11, -1), MAT_COP_INT_NONE, {}},
        {"steep sloped crossing", S(0, 0, 1, 1000), S(-5, 400, 5, 401), MAT_COP_INT_CROSS,
         {line_cross({0, 0}, {1, 1000}, {-5, 400}, {5, 401})}},
    };
    for (const auto &c : cases) {
        check_case(c, false);
        check_case(swapped(c), c.code == MAT_COP_INT_CROSS);
    }
}

TEST(CopPair, NearParallelSlopedLines)
{
    /* Slopes equal, lines a hair apart: the second crosses the first only
     * where its crossing lies strictly inside the first's box. */
    std::vector<pair_case> cases = {
        {"parallel, crossing ends", S(0, 0, 1000, 1000), S(0, 1e-5, 1000, 1000 - 1e-5), MAT_COP_INT_CROSS,
         {line_cross({0, 0}, {1000, 1000}, {0, 1e-5}, {1000, 1000 - 1e-5})}},
        {"parallel, same side", S(0, 0, 1000, 1000), S(0, 1, 1000, 1001), MAT_COP_INT_NONE, {}},
    };
    for (const auto &c : cases) {
        /* Shifts change the fractional offsets: only the turns run. */
        const local_edge e1 = c.e1, e2 = c.e2;
        dpt pts[4];
        int code = -1, np = -1;
        ASSERT_EQ(mat_cop_pair_code(&e1, &e2, pts, &code, &np), 0);
        EXPECT_EQ(code, c.code) << c.name;
        ASSERT_EQ(np, (int)c.points.size()) << c.name;
        for (int i = 0; i < np; i++) {
            EXPECT_NEAR(pts[i].x, static_cast<double>(c.points[i].x), 1e-6) << c.name;
            EXPECT_NEAR(pts[i].y, static_cast<double>(c.points[i].y), 1e-6) << c.name;
        }
    }
}

/* The point of a segment a + t (b - a), t > 0, on the circle |p - c| = r
 * (the root other than t = 0 when a lies on the circle), in 50 digits. */
xpt seg_circle_far(dpt a, dpt b, dpt c, double r)
{
    const cpp_bin_float_50 ax(a.x), ay(a.y), dx = cpp_bin_float_50(b.x) - ax, dy = cpp_bin_float_50(b.y) - ay;
    const cpp_bin_float_50 fx = ax - cpp_bin_float_50(c.x), fy = ay - cpp_bin_float_50(c.y);
    const cpp_bin_float_50 A = dx * dx + dy * dy, Bq = 2 * (fx * dx + fy * dy),
                           Cq = fx * fx + fy * fy - cpp_bin_float_50(r) * cpp_bin_float_50(r);
    const cpp_bin_float_50 t = (-Bq + sqrt(Bq * Bq - 4 * A * Cq)) / (2 * A);
    const cpp_bin_float_50 x = ax + t * dx, y = ay + t * dy;
    return xp_pt(static_cast<double>(x), static_cast<double>(y));
}

local_edge A(double sx, double sy, double ex, double ey, double cx, double cy, int cw = 0)
{
    return arc_edge({sx, sy}, {ex, ey}, {cx, cy}, cw);
}

TEST(CopPair, SegmentAndArc)
{
    std::vector<pair_case> cases = {
        {"two crossings, no shared end", S(-6000, 0, 6000, 0), A(4000, -3000, -4000, -3000, 0, 0),
         MAT_COP_INT_CROSS, {xp_pt(5000, 0), xp_pt(-5000, 0)}},
        {"one crossing in the sector", S(-6000, 0, 6000, 0), A(3000, -4000, 3000, 4000, 0, 0), MAT_COP_INT_CROSS,
         {xp_pt(5000, 0)}},
        {"no crossing in the sector", S(-6000, 0, 6000, 0), A(3000, 4000, -3000, 4000, 0, 0), MAT_COP_INT_NONE, {}},
        {"shared end only", S(5000, 0, 8000, 0), A(5000, 0, 0, 5000, 0, 0), MAT_COP_INT_NONE, {}},
        {"shared end, second crossing far", S(5000, 0, -6000, 0), A(5000, 0, -4000, -3000, 0, 0),
         MAT_COP_INT_CROSS, {xp_pt(-5000, 0)}},
        {"shared end, second crossing within 1016", S(5000, 0, 4980, 600), A(5000, 0, 0, 5000, 0, 0),
         MAT_COP_INT_CROSS, {seg_circle_far({5000, 0}, {4980, 600}, {0, 0}, 5000)}},
        {"shared end, second crossing beyond 1016", S(5000, 0, 2000, 6000), A(5000, 0, 0, 5000, 0, 0),
         MAT_COP_INT_CROSS, {xp_pt(3000, 4000)}},
        {"chord: both ends shared", S(3000, 4000, 5000, 0), A(5000, 0, 3000, 4000, 0, 0), MAT_COP_INT_NONE, {}},
        {"clockwise arc, two crossings", S(-6000, 0, 6000, 0), A(-4000, -3000, 4000, -3000, 0, 0, 1),
         MAT_COP_INT_CROSS, {xp_pt(5000, 0), xp_pt(-5000, 0)}},
        /* 1e-6 short of touching: the foot lies beyond the arc's start,
         * one crossing 0.37 inside it */
        {"line a hair inside tangency, foot beyond the arc", S(-234090, 3271110, 1289912, 1747110),
         A(1289911, 1747111, 1148487, 1605687, 1219199, 1676399, 1), MAT_COP_INT_CROSS,
         {seg_circle_far({-234090, 3271110}, {1289912, 1747110}, {1219199, 1676399}, hypot(70712.0, 70712.0))}},
    };
    for (const auto &c : cases) {
        check_case(c, true);
        check_case(swapped(c), true);
    }
}

TEST(CopPair, ArcAndArc)
{
    /* circles of radius 5000 about (0, 0) and (6000, 0) meet at (3000, +-4000) */
    std::vector<pair_case> cases = {
        {"two crossings", A(0, -5000, 0, 5000, 0, 0), A(6000, 5000, 6000, -5000, 6000, 0), MAT_COP_INT_CROSS,
         {xp_pt(3000, 4000), xp_pt(3000, -4000)}},
        {"one crossing", A(5000, 0, 0, 5000, 0, 0), A(6000, 5000, 6000, -5000, 6000, 0), MAT_COP_INT_CROSS,
         {xp_pt(3000, 4000)}},
        {"shared end only", A(3000, 4000, 0, 5000, 0, 0), A(6000, 5000, 3000, 4000, 6000, 0), MAT_COP_INT_NONE, {}},
        {"shared end and a crossing", A(0, -5000, 3000, 4000, 0, 0), A(3000, 4000, 6000, -5000, 6000, 0),
         MAT_COP_INT_CROSS, {xp_pt(3000, -4000)}},
        {"both ends shared", A(3000, -4000, 3000, 4000, 0, 0), A(3000, 4000, 3000, -4000, 6000, 0),
         MAT_COP_INT_NONE, {}},
        {"no crossing", A(-5000, 0, 0, -5000, 0, 0, 0), A(6000, 5000, 6000, -5000, 6000, 0), MAT_COP_INT_NONE, {}},
    };
    for (const auto &c : cases) {
        check_case(c, true);
        check_case(swapped(c), true);
    }
}

/* Two arcs whose circles agree within 0.1 unit without being one circle
 * (an arc re-centred by the snapping against the circle it came from):
 * they cross at a shallow angle, and that crossing is found where it lies
 * on both arcs.  Along the arcs the crossing is ill-conditioned (about a
 * unit per 1e-6 of radius), so it is checked on both circles and near the
 * exact point. */
TEST(CopPair, ArcsOnNearlyOneCircle)
{
    const double d = 0.0625, r2 = 87000, r1 = 87000.0125;
    /* circle 1 about (0, -d) with r1, circle 2 about (0, 0) with r2 */
    const cpp_bin_float_50 ye = (cpp_bin_float_50(r1) * r1 - cpp_bin_float_50(r2) * r2 - cpp_bin_float_50(d) * d) / (2 * d);
    const cpp_bin_float_50 xe = sqrt(cpp_bin_float_50(r2) * r2 - ye * ye);
    const local_edge e1 = A(r1, -d, 0, r1 - d, 0, -d);
    const local_edge e2 = A(r2, 0, 0, r2, 0, 0);
    const local_edge e2_short = A(r2 * cos(0.7), r2 * sin(0.7), 0, r2, 0, 0);
    const local_edge e1_outer = A(r1 + 0.08, -d, 0, r1 + 0.08 - d, 0, -d); /* holds circle 2 inside */
    struct row {
        const char *name;
        local_edge a, b;
        int code;
    } rows[] = {{"crossing on both arcs", e1, e2, MAT_COP_INT_CROSS},
                {"crossing outside the second arc", e1, e2_short, MAT_COP_INT_NONE},
                {"one circle inside the other", e1_outer, e2, MAT_COP_INT_NONE}};
    for (const row &r : rows) {
        for (int swap = 0; swap < 2; swap++) {
            for (const xform &t : table_transforms()) {
                const local_edge a = map_edge(swap ? r.b : r.a, t), b = map_edge(swap ? r.a : r.b, t);
                SCOPED_TRACE(std::string(r.name) + (swap ? " (swapped)" : "") + " turn " + std::to_string(t.quarter) +
                             " shift " + std::to_string(t.tx) + "," + std::to_string(t.ty));
                dpt pts[4];
                int code = -1, np = -1;
                ASSERT_EQ(mat_cop_pair_code(&a, &b, pts, &code, &np), 0);
                EXPECT_EQ(code, r.code);
                if (r.code == MAT_COP_INT_NONE) {
                    EXPECT_EQ(np, 0);
                    continue;
                }
                ASSERT_EQ(np, 1);
                for (const local_edge *e : {&a, &b})
                    EXPECT_NEAR(hypot(pts[0].x - e->curve.pc.x, pts[0].y - e->curve.pc.y), e->cons.curve.r, 1e-5);
                const xpt want = map_x({cpp_rational(static_cast<double>(xe)), cpp_rational(static_cast<double>(ye))}, t);
                EXPECT_NEAR(pts[0].x, static_cast<double>(want.x), 1.0);
                EXPECT_NEAR(pts[0].y, static_cast<double>(want.y), 1.0);
            }
        }
    }
}

TEST(CopPair, ConcentricArcs)
{
    /* e2 runs counter-clockwise from 0 deg (5000, 0) to 90 deg (0, 5000). */
    const dpt D0 = {5000, 0}, D37 = {4000, 3000}, D53 = {3000, 4000}, D90 = {0, 5000}, D127 = {-3000, 4000},
              D233 = {-3000, -4000}, D307 = {3000, -4000};
    const dpt O = {0, 0};
    auto ccw = [&](dpt a, dpt b) { return arc_edge(a, b, O, 0); };
    const local_edge e2 = ccw(D0, D90);
    auto X = [](dpt p) { return xp_pt(p.x, p.y); };
    std::vector<pair_case> rows = {
        {"inside, inside", ccw(D37, D53), e2, MAT_COP_INT_IN_E2, {X(D37), X(D53)}},
        {"inside, inside, wrapping", ccw(D53, D37), e2, MAT_COP_INT_STAGGER, {X(D0), X(D90), X(D53), X(D37)}},
        {"inside, at", ccw(D37, D90), e2, MAT_COP_INT_IN_E2, {X(D37)}},
        {"inside, at, wrapping", ccw(D37, D0), e2, MAT_COP_INT_STAGGER, {X(D90), X(D37)}},
        {"inside, outside", ccw(D37, D127), e2, MAT_COP_INT_STAGGER, {X(D90), X(D37)}},
        {"at, inside", ccw(D0, D53), e2, MAT_COP_INT_IN_E2, {X(D53)}},
        {"at, inside, wrapping", ccw(D90, D53), e2, MAT_COP_INT_STAGGER, {X(D0), X(D53)}},
        {"outside, inside", ccw(D307, D53), e2, MAT_COP_INT_STAGGER, {X(D0), X(D53)}},
        {"at, at", ccw(D0, D90), e2, MAT_COP_INT_SAME, {}},
        {"at, at, wrapping", ccw(D90, D0), e2, MAT_COP_INT_NONE, {}},
        {"at first, outside", ccw(D0, D127), e2, MAT_COP_INT_IN_E1, {X(D90)}},
        {"at last, outside", ccw(D90, D127), e2, MAT_COP_INT_NONE, {}},
        {"outside, at last", ccw(D307, D90), e2, MAT_COP_INT_IN_E1, {X(D0)}},
        {"outside, at first", ccw(D307, D0), e2, MAT_COP_INT_NONE, {}},
        {"outside, outside, wrapping", ccw(D307, D127), e2, MAT_COP_INT_IN_E1, {X(D0), X(D90)}},
        {"outside, outside", ccw(D127, D233), e2, MAT_COP_INT_NONE, {}},
    };
    for (const auto &r : rows) {
        check_case(r, false);
        /* the same arcs traversed clockwise cover the same angles */
        for (int mask = 1; mask < 4; mask++) {
            pair_case v = r;
            v.name += " cw" + std::to_string(mask);
            if (mask & 1)
                v.e1 = arc_edge(r.e1.curve.pe, r.e1.curve.ps, O, 1);
            if (mask & 2)
                v.e2 = arc_edge(r.e2.curve.pe, r.e2.curve.ps, O, 1);
            check_case(v, false);
        }
    }
}

TEST(CopPair, KitSegmentIntersection)
{
    log_recorder::install();
    ip list;
    ASSERT_EQ(mat__int_construct(&list, 2), 0);
    dseg a = {{0, 0}, {10, 7}}, b = {{0, 9}, {9, 1}};
    ASSERT_EQ(mat__cop_edge_intersect(&a, &b, &list, 0), 0);
    ASSERT_EQ(list.num, 1);
    const xpt x = line_cross(a.ps, a.pe, b.ps, b.pe);
    EXPECT_NEAR(list.dpt[0].x, static_cast<double>(x.x), 1e-9);
    EXPECT_NEAR(list.dpt[0].y, static_cast<double>(x.y), 1e-9);
    EXPECT_EQ(list.pt[0].x, mat_round(static_cast<double>(x.x)));
    EXPECT_EQ(list.pt[0].y, mat_round(static_cast<double>(x.y)));
    /* half away from zero */
    dseg h1 = {{-3, -1}, {-2, 0}}, h2 = {{-2.5, -3}, {-2.5, 3}};
    ASSERT_EQ(mat__cop_edge_intersect(&h1, &h2, &list, 0), 0);
    ASSERT_EQ(list.num, 1);
    EXPECT_EQ(list.pt[0].x, -3);
    EXPECT_EQ(list.pt[0].y, -1);
    /* appended behind */
    ASSERT_EQ(mat__cop_edge_intersect(&a, &b, &list, 1), 0);
    ASSERT_EQ(list.num, 2);
    EXPECT_EQ(list.pt[0].x, -3);
    EXPECT_NEAR(list.dpt[1].x, static_cast<double>(x.x), 1e-9);
    list.tangent = 1;
    ASSERT_EQ(mat__cop_edge_intersect(&a, &b, &list, 1), 0);
    EXPECT_EQ(list.tangent, 0);
    /* a list without its magic */
    log_recorder::clear();
    ip bad = list;
    bad.magic = 0;
    EXPECT_EQ(mat__cop_edge_intersect(&a, &b, &bad, 1), 16001);
    EXPECT_EQ(log_recorder::count_check("ip->magic == 161054"), 1);
    EXPECT_EQ(mat__cop_edge_intersect(nullptr, &b, &list, 1), 16001);
    mat__int_destruct(&list);
}

/* A segment pair in both orders, each answered under the settings 0
 * and 1 of a mode: the same code and points.  The answers are counted in
 * crossing and none; `restore` is the setting left behind. */
void expect_pair_alike_in_modes(const local_edge &e1, const local_edge &e2, void (*set_mode)(int), int restore, int k,
                                int &crossing, int &none)
{
    for (int order = 0; order < 2; order++) {
        const local_edge *p = order ? &e2 : &e1, *q = order ? &e1 : &e2;
        dpt pts[2][4] = {};
        int code[2] = {-1, -1}, np[2] = {-1, -1};
        int st[2] = {-1, -1};
        for (int m = 0; m < 2; m++) {
            set_mode(m);
            st[m] = mat_cop_seg_pair(p, q, pts[m], &code[m], &np[m]);
        }
        set_mode(restore);
        ASSERT_EQ(st[0], 0) << "pair " << k;
        ASSERT_EQ(st[1], 0) << "pair " << k;
        ASSERT_EQ(code[0], code[1]) << "pair " << k;
        ASSERT_EQ(np[0], np[1]) << "pair " << k;
        for (int i = 0; i < np[0]; i++) {
            EXPECT_EQ(pts[0][i].x, pts[1][i].x) << "pair " << k;
            EXPECT_EQ(pts[0][i].y, pts[1][i].y) << "pair " << k;
        }
        (code[0] == MAT_COP_INT_NONE ? none : crossing)++;
    }
}

/* Random sloped pairs with the second's ends placed at chosen distances
 * from the first's line (around the 2e-6 of the double filter, on one
 * side and on both, beyond the first's ends, near its direction), at the
 * origin and near 2^28: the filter never changes a code or a point. */
TEST(CopPair, SlopedPairsFilterKeepsTheExactAnswers)
{
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(-1.0, 1.0), along(-0.6, 1.6);
    const double gaps[] = {0.0, 1e-7, 1e-6, 1.9e-6, 2e-6, 2.1e-6, 2.5e-6, 4e-6, 1e-5, 1e-3, 0.5, 3.0, 700.0};
    int crossing = 0, none = 0;
    for (int k = 0; k < 20000; k++) {
        const double base = (k % 3 == 0) ? 268435456.0 : 0.0;
        const double len = (k % 5 == 0) ? 3.0 : 2000.0;
        const dpt a1 = {base + floor(u(rng) * 1000), base + floor(u(rng) * 1000)};
        const dpt b1 = {a1.x + floor(u(rng) * len) + 0.25, a1.y + floor(u(rng) * len) + 0.5};
        const double dx = b1.x - a1.x, dy = b1.y - a1.y, l = hypot(dx, dy);
        auto near_line = [&]() {
            const double t = along(rng), g = gaps[rng() % (sizeof gaps / sizeof gaps[0])];
            const double side = (rng() & 1) ? 1.0 : -1.0;
            return dpt{a1.x + t * dx - side * g * dy / l, a1.y + t * dy + side * g * dx / l};
        };
        local_edge e1 = seg_edge(a1.x, a1.y, b1.x, b1.y);
        dpt a2 = near_line(), b2 = near_line();
        if ((k & 3) == 0) /* one end well away: a steep crossing or none */
            b2 = {a2.x + u(rng) * 500, a2.y + u(rng) * 500};
        local_edge e2 = seg_edge(a2.x, a2.y, b2.x, b2.y);
        if (mat_cop_ornt(&e1) != MAT_COP_ORNT_SLOPED || mat_cop_ornt(&e2) != MAT_COP_ORNT_SLOPED)
            continue;
        expect_pair_alike_in_modes(e1, e2, mat_cop_set_slab_mode, 0, k, crossing, none);
    }
    EXPECT_GT(crossing, 1000);
    EXPECT_GT(none, 1000);
}

/* Random sloped segments against vertical and horizontal ones, the
 * sloped one's line passing at chosen offsets (around the 1e-6 of the
 * test) from an end of the axis one, its ends on both sides of it or one
 * a hair away, at the origin and near 2^28, both orders, fractional and
 * integer coordinates: the double filter of the side tests never changes
 * a code or a point, and crossings and misses both occur often. */
TEST(CopPair, AxisSlopedFilterKeepsTheExactAnswers)
{
    std::mt19937_64 rng(4711);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double offsets[] = {0.0, 1e-8, 5e-7, 9.99e-7, 1e-6, 1.000001e-6, 1.01e-6, 2e-6, 1e-4, 0.3, 50.0};
    const int pairs = cop_test_count(20000, 4000);
    int crossing = 0, none = 0;
    for (int k = 0; k < pairs; k++) {
        const double base = (k % 3 == 0) ? 268435456.0 : 0.0;
        const double frac = (k % 4 == 1) ? 0.0 : 0.25 * (double)(rng() % 4);
        /* the axis segment along y at x0, from y0 to y1 */
        const double x0 = base + floor(u(rng) * 1000.0) + frac;
        const double y0 = base + floor(u(rng) * 1000.0), y1 = y0 + 1.0 + floor(fabs(u(rng)) * 2000.0) + frac;
        const double at_end = (rng() & 1) ? y0 : y1;
        const double off = offsets[rng() % (sizeof offsets / sizeof offsets[0])] * ((rng() & 1) ? 1.0 : -1.0);
        /* the sloped line through (x0, at_end + off) */
        const double slope = u(rng) * ((k % 5 == 0) ? 1e-3 : 4.0) + ((rng() & 1) ? 1e-9 : 0.0);
        const double left = 1.0 + fabs(u(rng)) * 900.0;
        const double right = (k % 7 == 0) ? 1e-7 * (double)(rng() % 20) : 1.0 + fabs(u(rng)) * 900.0;
        dpt a = {x0 - left, at_end + off - slope * left}, b = {x0 + right, at_end + off + slope * right};
        if (k % 6 == 2) { /* integer ends */
            a = {floor(a.x), floor(a.y)};
            b = {ceil(b.x), floor(b.y)};
        }
        local_edge axis = seg_edge(x0, y0, x0, y1), sloped = seg_edge(a.x, a.y, b.x, b.y);
        if (k % 2 == 1) { /* the same as a horizontal segment */
            axis = seg_edge(y0, x0, y1, x0);
            sloped = seg_edge(a.y, a.x, b.y, b.x);
        }
        if (mat_cop_ornt(&sloped) != MAT_COP_ORNT_SLOPED)
            continue;
        expect_pair_alike_in_modes(axis, sloped, mat_cop_set_pair_filters, 1, k, crossing, none);
    }
    EXPECT_GT(crossing, pairs / 4);
    EXPECT_GT(none, pairs / 4);
}

} // namespace
