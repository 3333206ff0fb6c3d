/* Polygon rotation, scale, the zero-length filter, grid snapping, the
 * thinness test and the offset fronts. */
#include <geos_c.h>
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "mat/shape/poly_test_util.h"

namespace {

// Runs the polygon editing functions on small polygons with known results and on random ones, and
// checks the edges, limits, flags and areas they leave. Random results are held against an
// independent answer: the affine map in model, the area before the edit, or distances measured by
// GEOS. The fixture compares the number of live blocks before and after each test, so a test has
// to free what it builds. Where a called module keeps work memory between calls, the test lets it
// allocate first and then takes blocks_ again.
class PolyEdit : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_clear();
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

// Starts are listed in edge order, so a comparison also fails when the first edge or the direction
// changes.
std::string starts_str(const mat_cont_struc *p)
{
    std::string s;
    for (const Edge &e : edges_of(p))
        s += "(" + std::to_string(e.ps.x) + "," + std::to_string(e.ps.y) + ")";
    return s;
}

/* A random simple polygon: a star of vertices about a centre, some edges
 * bulging out as flat arcs (at most a sixth of a turn). */
mat_cont_struc *random_poly(Rng &rng, bool arcs)
{
    const int n = (int)rng.range(3, 12);
    const double cx = rng.range(-1000000, 1000000), cy = rng.range(-1000000, 1000000);
    const double rad = rng.range(100000, 500000);
    std::vector<point> v;
    for (int i = 0; i < n; i++) {
        // Each vertex stays within its own nth of the turn, at 0.1 to 0.9 of it, so the angles
        // keep falling and the vertices cannot change order.
        const double a = -2 * M_PI * (i + rng.real(0.1, 0.9)) / n; /* clockwise */
        const double r = rad * rng.real(0.6, 1.0);
        v.push_back({(int)lround(cx + r * cos(a)), (int)lround(cy + r * sin(a))});
    }
    std::vector<PEdge> edges;
    for (int i = 0; i < n; i++) {
        PEdge e;
        e.p = v[i];
        if (arcs && rng.coin()) {
            const point q = v[(i + 1) % n];
            const double mx = (v[i].x + q.x) / 2.0, my = (v[i].y + q.y) / 2.0;
            const double dx = q.x - v[i].x, dy = q.y - v[i].y, len = hypot(dx, dy);
            const double half = rng.real(0.1, M_PI / 6); /* half the sweep */
            // Half the chord over the tangent of half the sweep gives the distance from chord to
            // centre. A chord of 1000 with half a sweep of pi/6 gives 866 and a radius of 1000.
            const double h = len / 2 / tan(half);    /* centre behind the chord */
            /* clockwise polygon: the outside is to the left of each edge */
            e.arc = true;
            e.cw = true;
            // (dy, -dx) / len is the unit vector to the right of the edge. For an edge from (0,0)
            // to (0,1000) the centre becomes (h, 500), inside a clockwise polygon, and the arc
            // bulges to the left.
            e.c = {(int)lround(mx + dy / len * h), (int)lround(my - dx / len * h)};
        }
        edges.push_back(e);
    }
    return build_poly(edges, false);
}

/* The point halfway along an arc edge. */
dpt arc_middle(const Edge &e)
{
    const mat_curve c = {e.ps, e.pe, e.pc, e.cw ? MAT_CURVE_CW_BIT : 0};
    const double a0 = atan2((double)e.ps.y - e.pc.y, (double)e.ps.x - e.pc.x);
    const double r = hypot((double)e.ps.x - e.pc.x, (double)e.ps.y - e.pc.y);
    // Half the sweep from the start angle gives the middle whichever way the arc runs, as the
    // angle is simply added to a0.
    const double a = a0 + arc_sweep(c) / 2;
    return {e.pc.x + r * cos(a), e.pc.y + r * sin(a)};
}

/* The long-double image of a point under a clockwise turn about c and a
 * scale about c. */
void model(const point &p, long double cx, long double cy, long double s, long double c, long double sx,
           long double sy, long double *x, long double *y)
{
    // The subtraction is done in long double, so far points cannot overflow an int. With s 1 and c
    // 0 the offset (-5, -5) becomes (-5, 5), a quarter turn clockwise.
    const long double dx = p.x - cx, dy = p.y - cy;
    *x = cx + (dx * c + dy * s) * sx;
    *y = cy + (dy * c - dx * s) * sy;
}

} // namespace

TEST_F(PolyEdit, QuarterTurnOfASquare)
{
    mat_cont_struc *p = build_pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->e.poly.ntop, 1);
    const point c = {5, 5};
    ASSERT_EQ(mat__poly_rotate(p, &c, 1.0, 0.0), 0);
    // The edges keep their order and only the points move: (0,0) about (5,5) goes to (0,10), so
    // the list starts there.
    EXPECT_EQ(starts_str(p), "(0,10)(10,10)(10,0)(0,0)");
    EXPECT_EQ(p[1].e.lim.limits.x_min, 0);
    EXPECT_EQ(p[1].e.lim.limits.y_max, 10);
    /* the top follows the turned boundary */
    EXPECT_EQ(p->e.poly.ntop, 0);
    // Edge 0 now starts at y 10, so ntop has to move from 1 to 0. A ntop left at 1 would still
    // name a point at y 10, here the end of that edge.
    EXPECT_EQ(p->e.poly.ytop, 10);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    EXPECT_TRUE(MAT_POLY_GET_CHECKED(p));

    /* a pair that is not a turn: refused, nothing changed */
    std::vector<mat_cont_struc> before(p, p + 6);
    // The squares add up to 1.001, which is 0.001 off and far beyond the 0.000001 allowed.
    EXPECT_EQ(mat__poly_rotate(p, &c, sqrt(0.5), sqrt(0.501)), 20001);
    // Six records are the header, the limits and the four edges, so this covers the whole polygon.
    EXPECT_EQ(memcmp(before.data(), p, 6 * sizeof(mat_cont_struc)), 0);
    EXPECT_EQ(log_internal_count("abs(sin_fi*sin_fi + cos_fi*cos_fi -1) < 0.000001"), 1);
    mat__poly_free(p);
}

TEST_F(PolyEdit, ScaleSmallChangeOnlyMoves)
{
    /* 1 mm square about a far point: by 1.01 the size changes by 4,000
     * units, below 5,080: only moved; by 1.02 scaled. */
    mat_cont_struc *p = build_pts({{0, 0}, {0, 400000}, {400000, 400000}, {400000, 0}});
    ASSERT_EQ(mat__poly_scale(p, 1.01, 1.01, -1000000, -2000000), 0);
    limits l = p[1].e.lim.limits;
    EXPECT_EQ(l.x_max - l.x_min, 400000);
    EXPECT_EQ(l.y_max - l.y_min, 400000);
    // The size stays, but the middle of the box follows the scale about the far point: 1200000 *
    // 1.01 - 1000000 is about 212000.
    EXPECT_EQ((l.x_min + l.x_max) / 2, (int)trunc(1.01 * (200000 + 1000000.0) - 1000000.0));
    EXPECT_EQ((l.y_min + l.y_max) / 2, (int)trunc(1.01 * (200000 + 2000000.0) - 2000000.0));
    mat__poly_free(p);

    p = build_pts({{0, 0}, {0, 400000}, {400000, 400000}, {400000, 0}});
    ASSERT_EQ(mat__poly_scale(p, 1.02, 1.02, 0, 0), 0);
    l = p[1].e.lim.limits;
    // 400000 * 1.02 is 408000. The growth of 8000 passes the 5080 limit, so this time the edges
    // are scaled.
    EXPECT_EQ(l.x_max - l.x_min, 408000);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));

    // Both axes are tried with zero and with a negative factor. The log is cleared for each
    // factor, hence a count of 2 and not 4.
    for (double f : {0.0, -1.0}) {
        log_clear();
        EXPECT_EQ(mat__poly_scale(p, f, 1.0, 0, 0), 20001);
        EXPECT_EQ(mat__poly_scale(p, 1.0, f, 0, 0), 20001);
        EXPECT_EQ(log_internal_count("scale_x > 0 && scale_y > 0"), 2);
    }
    mat__poly_free(p);
}

TEST_F(PolyEdit, RandomTurnsAndScalesFollowTheAffineMap)
{
    Rng rng(21);
    const int n = test_count(1000, 200);
    int arcs_checked = 0;
    for (int k = 0; k < n; k++) {
        mat_cont_struc *p = random_poly(rng, true);
        ASSERT_NE(p, nullptr) << k;
        const std::vector<Edge> before = edges_of(p);
        double area0 = 0;
        ASSERT_EQ(mat__poly_calc_area(p, &area0), 0);
        const int kind = k % 3; /* 0 turn, 1 uniform scale, 2 non-uniform scale */
        const point c = {(int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000)};
        long double s = 0, co = 1, sx = 1, sy = 1;
        if (kind == 0) {
            const double a = rng.real(-M_PI, M_PI);
            s = sin(a);
            co = cos(a);
            ASSERT_EQ(mat__poly_rotate(p, &c, sin(a), cos(a)), 0) << k;
        } else {
            /* factors away from 1: a change below 5,080 units only moves */
            auto factor = [&rng] { return rng.coin() ? rng.real(0.5, 0.9) : rng.real(1.1, 2.0); };
            // For a uniform scale sx is reused, since a second call of factor would draw another
            // value.
            sx = factor();
            sy = kind == 1 ? sx : factor();
            ASSERT_EQ(mat__poly_scale(p, (double)sx, (double)sy, c.x, c.y), 0) << k;
        }
        const std::vector<Edge> after = edges_of(p);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); i++) {
            long double x, y;
            model(before[i].ps, c.x, c.y, s, co, sx, sy, &x, &y);
            // Rounding each coordinate moves a point by at most about 0.71 units, so one unit
            // leaves only a little room.
            EXPECT_LE(hypotl(x - after[i].ps.x, y - after[i].ps.y), 1.0L) << "case " << k << " edge " << i;
            if (before[i].type != MAT_CONT_TYPE_CURVE)
                continue;
            // The larger of the two end radii is used, because rounding of the centre leaves them
            // slightly different.
            const double r0 = std::max(hypot((double)before[i].ps.x - before[i].pc.x, (double)before[i].ps.y - before[i].pc.y),
                                       hypot((double)before[i].pe.x - before[i].pc.x, (double)before[i].pe.y - before[i].pc.y));
            const double r1 = hypot((double)after[i].ps.x - after[i].pc.x, (double)after[i].ps.y - after[i].pc.y);
            if (kind == 2) {
                /* flat arcs keep at least the radius of the mean scale (the
                 * centre of a flat arc moves with the rounding of its ends) */
                EXPECT_GE(r1, r0 * sqrt((double)(sx * sx + sy * sy) / 2) - std::max(2.0, 1e-4 * r1))
                    << "case " << k << " edge " << i;
                // Only arcs under a non-uniform scale are counted, so the check after the loop
                // shows that this branch was really exercised.
                arcs_checked++;
            } else {
                /* the middle of the arc maps onto the middle of the new arc */
                long double x, y;
                const dpt m0 = arc_middle(before[i]), m1 = arc_middle(after[i]);
                // model takes an integer point. Rounding the middle adds up to 0.71 units before
                // scaling, which is why 2 units are allowed here and 1 for the vertices.
                const point m0i = {(int)lround(m0.x), (int)lround(m0.y)};
                model(m0i, c.x, c.y, s, co, sx, sy, &x, &y);
                EXPECT_LE(hypotl(x - m1.x, y - m1.y), 2.0L) << "case " << k << " edge " << i;
            }
        }
        if (kind < 2) {
            double area1 = 0;
            ASSERT_EQ(mat__poly_calc_area(p, &area1), 0);
            double perimeter = 0;
            for (const Edge &e : after)
                perimeter += hypot((double)e.pe.x - e.ps.x, (double)e.pe.y - e.ps.y);
            // A turn leaves sx * sy at 1. Moving the boundary by up to one unit changes the area
            // by about its length, so the tolerance grows with the perimeter.
            EXPECT_NEAR(area1, area0 * (double)(sx * sy), perimeter * 1.0 + 10) << "case " << k;
        }
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(p)) << k;
        mat__poly_free(p);
    }
    EXPECT_GT(arcs_checked, 100);
}

TEST_F(PolyEdit, FilterDropsTinySegmentsAndSpikes)
{
    /* a 2-unit segment inside a side goes, the side stays in two pieces */
    mat_cont_struc *p = build_pts({{0, 0}, {0, 400}, {0, 402}, {0, 1000}, {1000, 1000}, {1000, 0}});
    ASSERT_EQ(p->e.poly.nedge, 6);
    ASSERT_EQ(mat__poly_filter_zero_length(p), 0);
    // The 2-unit piece from (0,400) to (0,402) is gone, and the next edge now starts at (0,400),
    // so the boundary stays joined.
    EXPECT_EQ(starts_str(p), "(0,0)(0,400)(0,1000)(1000,1000)(1000,0)");
    EXPECT_TRUE(MAT_POLY_GET_CHECKED(p));
    mat__poly_free(p);
    /* a 3-unit one stays */
    p = build_pts({{0, 0}, {0, 400}, {0, 403}, {0, 1000}, {1000, 1000}, {1000, 0}});
    ASSERT_EQ(mat__poly_filter_zero_length(p), 0);
    // One unit more and the segment is kept: 2 is the longest that goes.
    EXPECT_EQ(p->e.poly.nedge, 6);
    mat__poly_free(p);
    /* a spike out of the middle of a side and straight back */
    p = build_pts({{0, 0}, {0, 500}, {-300, 500}, {0, 500}, {0, 1000}, {1000, 1000}, {1000, 0}});
    ASSERT_EQ(mat__poly_filter_zero_length(p), 0);
    EXPECT_EQ(starts_str(p), "(0,0)(0,500)(0,1000)(1000,1000)(1000,0)");
    // The tip of the spike was at x -300, so a minimum of 0 shows that the limits were taken again
    // after the removal.
    EXPECT_EQ(p[1].e.lim.limits.x_min, 0);
    mat__poly_free(p);
    /* two 1-unit segments out and back: nothing is left */
    p = build_pts({{0, 0}, {1, 0}});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mat__poly_filter_zero_length(p), 0);
    // An emptied polygon is a success with no edges, not an error. Its limits are inverted,
    // minimum INT_MAX and maximum -INT_MAX, so a box grown from them takes the first point as it
    // is.
    EXPECT_EQ(p->e.poly.nedge, 0);
    EXPECT_EQ(p[1].e.lim.limits.x_min, INT_MAX);
    EXPECT_EQ(p[1].e.lim.limits.x_max, -INT_MAX);
    mat__poly_free(p);
    EXPECT_EQ(mat__poly_filter_zero_length(nullptr), 20001);
}

TEST_F(PolyEdit, FilterKeepsTheArea)
{
    Rng rng(8);
    const int n = test_count(300, 60);
    for (int k = 0; k < n; k++) {
        /* a random polygon with tiny segments and spikes inserted */
        mat_cont_struc *base = random_poly(rng, true);
        ASSERT_NE(base, nullptr);
        std::vector<PEdge> edges;
        for (const Edge &e : edges_of(base)) {
            PEdge x;
            x.p = e.ps;
            x.arc = e.type == MAT_CONT_TYPE_CURVE;
            x.c = e.pc;
            x.cw = e.cw;
            if (!x.arc && rng.coin()) {
                /* a point on the side, then a zero-length segment or a
                 * spike out and straight back */
                const double t = rng.real(0.2, 0.8);
                const point m = {(int)lround(e.ps.x + t * (e.pe.x - e.ps.x)), (int)lround(e.ps.y + t * (e.pe.y - e.ps.y))};
                // The side is cut at m. x runs from the old start to m, and at_m follows either as
                // a zero-length edge or as the way out to the spike's tip. The copy of at_m pushed
                // last goes on from m to the old end.
                edges.push_back(x);
                PEdge at_m;
                at_m.p = m;
                edges.push_back(at_m);
                if (rng.coin()) {
                    PEdge out;
                    out.p = {m.x + (int)rng.range(-5000, 5000), m.y + (int)rng.range(-5000, 5000)};
                    edges.push_back(out);
                }
                x = at_m;
            }
            edges.push_back(x);
        }
        mat__poly_free(base);
        mat_cont_struc *p = build_poly(edges);
        ASSERT_NE(p, nullptr);
        double a0 = 0, a1 = 0;
        // The area is measured on the polygon with the insertions and not on base, because
        // rounding m can bend the side slightly.
        ASSERT_EQ(mat__poly_calc_area(p, &a0), 0);
        ASSERT_EQ(mat__poly_filter_zero_length(p), 0);
        ASSERT_EQ(mat__poly_calc_area(p, &a1), 0);
        // Zero-length edges and spikes enclose nothing, so only floating-point error is allowed
        // for.
        EXPECT_NEAR(a1, a0, 1e-9 * fabs(a0)) << k;
        for (const Edge &e : edges_of(p)) {
            if (e.type == MAT_CONT_TYPE_SEG) {
                // Both differences have to be within 2 for a segment to count as tiny, so a short
                // step along one axis is fine if the other is long. Arcs are not held to this.
                EXPECT_FALSE(llabs((long long)e.pe.x - e.ps.x) <= 2 && llabs((long long)e.pe.y - e.ps.y) <= 2) << k;
            }
        }
        mat__poly_free(p);
    }
}

TEST_F(PolyEdit, ScaleSurfaceMirrorsAndGivesAnIsland)
{
    /* an island with an arc side, mirrored in x */
    std::vector<PEdge> e(4);
    e[0].p = {0, 0};
    e[1].p = {0, 1000};
    e[2].p = {1000, 1000};
    e[2].arc = true;
    // The arc runs clockwise from (1000,1000) to (1000,0) about (1000,500), so its radius is 500
    // and it reaches x 1500.
    e[2].c = {1000, 500};
    e[2].cw = true;
    e[3].p = {1000, 0};
    mat_cont_struc *p = build_poly(e);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(MAT_POLY_GET_ISLAND(p));
    double a0 = 0;
    ASSERT_EQ(mat__poly_calc_area(p, &a0), 0);
    ASSERT_EQ(mat__poly_scale_surface(p, -1.0, 1.0, 0, 0), 0);
    // Mirroring one axis reverses the direction of a boundary, so staying an island means that the
    // edges were put back into clockwise order.
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    EXPECT_TRUE(MAT_POLY_GET_CHECKED(p));
    double a1 = 0;
    ASSERT_EQ(mat__poly_calc_area(p, &a1), 0);
    EXPECT_NEAR(a1, a0, 2.0);
    // The arc's farthest point, x 1500, sets this limit; the corners alone would give -1000.
    EXPECT_EQ(p[1].e.lim.limits.x_min, -1500);
    EXPECT_EQ(p[1].e.lim.limits.x_max, 0);
    /* the arc still bulges away from the body: its middle is at x -1500 */
    int arcs = 0;
    for (const Edge &ed : edges_of(p)) {
        if (ed.type != MAT_CONT_TYPE_CURVE)
            continue;
        arcs++;
        EXPECT_EQ(ed.pc.x, -1000);
        EXPECT_NEAR(arc_middle(ed).x, -1500.0, 1.0);
    }
    EXPECT_EQ(arcs, 1);
    mat__poly_free(p);

    /* a hole comes back an island, scaled */
    mat_cont_struc *h = build_pts({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    // The points run counter-clockwise, which makes the polygon a hole.
    ASSERT_FALSE(MAT_POLY_GET_ISLAND(h));
    ASSERT_EQ(mat__poly_scale_surface(h, 2.0, 3.0, 0, 0), 0);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(h));
    EXPECT_EQ(h[1].e.lim.limits.x_max, 2000);
    EXPECT_EQ(h[1].e.lim.limits.y_max, 3000);
    /* no small-change shortcut: a tiny factor change still scales */
    ASSERT_EQ(mat__poly_scale_surface(h, 1.0005, 1.0005, 0, 0), 0);
    // 2000 * 1.0005 is 2001. A change of one unit would only be a move in mat__poly_scale.
    EXPECT_EQ(h[1].e.lim.limits.x_max, 2001);
    // The factor would take x from 2001 to about 2e13, far beyond an int.
    EXPECT_EQ(mat__poly_scale_surface(h, 1e10, 1.0, 0, 0), 20001);
    MAT_POLY_SET_CHECKED(h, 0);
    // Even factors of 1 are refused once the checked flag is off.
    EXPECT_EQ(mat__poly_scale_surface(h, 1.0, 1.0, 0, 0), 20001);
    mat__poly_free(h);
}

TEST_F(PolyEdit, RoundCoordSnapsToTheGrid)
{
    mat_cont_struc *p = build_pts({{14, -15}, {14, 1006}, {996, 1004}, {1005, -25}});
    ASSERT_EQ(mat__poly_round_coord(p, 1.0), 0);
    // A grid of 1 leaves integer coordinates as they are.
    EXPECT_EQ(starts_str(p), "(14,-15)(14,1006)(996,1004)(1005,-25)");
    ASSERT_EQ(mat__poly_round_coord(p, 10.0), 0);
    // Halves go away from zero: -15 is -1.5 steps and becomes -20, -25 becomes -30, and 1005
    // becomes 1010.
    EXPECT_EQ(starts_str(p), "(10,-20)(10,1010)(1000,1000)(1010,-30)");
    EXPECT_EQ(p[1].e.lim.limits.x_min, 10);
    EXPECT_EQ(p[1].e.lim.limits.y_min, -30);
    EXPECT_EQ(p[1].e.lim.limits.x_max, 1010);
    /* 2.5-unit grid: products rounded again */
    mat__poly_free(p);
    p = build_pts({{1, 1}, {1, 4}, {4, 4}});
    ASSERT_EQ(mat__poly_round_coord(p, 2.5), 0);
    // 1 is 0.4 steps and goes to 0; 4 is 1.6 steps, so 2, and gives 5.
    EXPECT_EQ(starts_str(p), "(0,0)(0,5)(5,5)");
    EXPECT_EQ(mat__poly_round_coord(p, 0.5), 20001);
    EXPECT_EQ(log_internal_count("tol >= 1"), 1);
    mat__poly_free(p);
    /* a snapped value outside the int range is refused, the edge kept */
    p = build_pts({{0, 0}, {0, 2147483000}, {10, 0}});
    std::vector<mat_cont_struc> before(p, p + 5);
    // 2147483000 is about 0.7 steps of 3e9 and rounds to one whole step, which is 3000000000 and
    // above INT_MAX.
    EXPECT_EQ(mat__poly_round_coord(p, 3e9), 20001);
    // Record 2 is the first edge, the one ending at the coordinate that cannot be snapped.
    EXPECT_EQ(memcmp(before.data() + 2, p + 2, sizeof(mat_cont_struc)), 0);
    EXPECT_EQ(mat__poly_round_coord(nullptr, 10.0), 20001);
    mat__poly_free(p);
}

static void geos_quiet(const char *, ...) {}

/* Largest distance from the densified boundary to the segment a-b (GEOS). */
static double geos_max_dist(GEOSContextHandle_t h, const std::vector<dpt> &chain, double ax, double ay, double bx, double by)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, s, 0, ax, ay);
    GEOSCoordSeq_setXY_r(h, s, 1, bx, by);
    // When both corners coincide the line is replaced by a point, which does not use the sequence.
    // In that case s has to be destroyed here, otherwise the line string owns it.
    GEOSGeometry *line = ax == bx && ay == by ? GEOSGeom_createPointFromXY_r(h, ax, ay) : GEOSGeom_createLineString_r(h, s);
    if (ax == bx && ay == by)
        GEOSCoordSeq_destroy_r(h, s);
    double worst = 0;
    for (const dpt &q : chain) {
        GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, q.x, q.y);
        double d = 0;
        GEOSDistance_r(h, pt, line, &d);
        // Each distance is to the nearest place on the segment, and the largest of them tells how
        // far the boundary strays from it.
        worst = std::max(worst, d);
        GEOSGeom_destroy_r(h, pt);
    }
    GEOSGeom_destroy_r(h, line);
    return worst;
}

TEST_F(PolyEdit, InvisibleAgreesWithGeos)
{
    /* the distance dispatcher keeps its work outlines from call to call */
    std::vector<PEdge> warm(2);
    warm[0].p = {0, 0};
    warm[0].arc = true;
    warm[0].c = {500, 0};
    warm[1].p = {1000, 0};
    mat_cont_struc *w = build_poly(warm);
    unsigned char ok = 9;
    // The answer does not matter; the call only makes the dispatcher allocate its outlines on a
    // half circle and its chord.
    mat__poly_invisible(w, 100, &ok);
    mat__poly_free(w);
    // Counted after w is freed, so the baseline holds the kept outlines and nothing of this test.
    blocks_ = live_blocks();
    mat_cont_struc *r = build_pts({{0, 0}, {0, 10}, {1000, 10}, {1000, 0}});
    ASSERT_EQ(mat__poly_invisible(r, 20, &ok), 0);
    // The two corners off a diagonal are just under 10 units from it, so the rectangle is thin for
    // 20 and not for 2.
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(mat__poly_invisible(r, 2, &ok), 0);
    EXPECT_EQ(ok, 0);
    // 1073741824 is one above the largest tolerance accepted.
    EXPECT_EQ(mat__poly_invisible(r, 1073741824, &ok), 20001);
    EXPECT_EQ(log_internal_count("tol <= 1073741823"), 1);
    EXPECT_EQ(mat__poly_invisible(r, 0, &ok), 20001);
    mat__poly_free(r);

    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    Rng rng(31);
    const int n = test_count(1000, 150);
    int thin = 0, thick = 0;
    for (int k = 0; k < n; k++) {
        /* slivers along a random direction, some sides bulging as arcs */
        const double len = rng.real(1000, 200000), wid = rng.real(0, 3000), ang = rng.real(0, 2 * M_PI);
        const double ux = cos(ang), uy = sin(ang), cx = rng.real(-1e6, 1e6), cy = rng.real(-1e6, 1e6);
        // Turns a distance a along the sliver and b across it into a rounded point, with (ux, uy)
        // the long axis and (-uy, ux) the axis to its left.
        auto at = [&](double a, double b) {
            return point{(int)lround(cx + a * ux - b * uy), (int)lround(cy + a * uy + b * ux)};
        };
        std::vector<PEdge> e(4);
        e[0].p = at(0, 0);
        e[1].p = at(0, wid);
        e[2].p = at(len, wid);
        e[3].p = at(len, 0);
        for (int i = 0; i < 4; i++) {
            if (rng.range(0, 3) != 0)
                continue;
            const point a = e[i].p, b = e[(i + 1) % 4].p;
            const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0, dx = b.x - a.x, dy = b.y - a.y;
            const double l = hypot(dx, dy);
            // Short sides stay straight, which also keeps a side of length 0 out of the divisions
            // by l.
            if (l < 100)
                continue;
            const double hh = l / 2 / tan(rng.real(0.05, 0.6));
            e[i].arc = true;
            e[i].cw = true;
            e[i].c = {(int)lround(mx + dy / l * hh), (int)lround(my - dx / l * hh)};
        }
        mat_cont_struc *p = build_poly(e);
        // No polygon means nothing to compare or to free.
        if (!p)
            continue;
        const limits l = p[1].e.lim.limits;
        const std::vector<dpt> chain = densify(p, 2000);
        // The segments compared are the two diagonals of the limits box, as a sliver may lean
        // either way.
        const double d1 = geos_max_dist(h, chain, l.x_min, l.y_min, l.x_max, l.y_max);
        const double d2 = geos_max_dist(h, chain, l.x_max, l.y_min, l.x_min, l.y_max);
        const int tol = (int)rng.range(1, 3000);
        /* leave out answers decided within a unit of the limit */
        if (fabs(d1 - tol) < 1.0 || fabs(d2 - tol) < 1.0) {
            mat__poly_free(p);
            continue;
        }
        // One diagonal with the whole boundary closer than tol is enough.
        const bool want = d1 < tol || d2 < tol;
        ASSERT_EQ(mat__poly_invisible(p, tol, &ok), 0);
        EXPECT_EQ(ok, want ? 1 : 0) << "case " << k << " d1 " << d1 << " d2 " << d2 << " tol " << tol;
        (want ? thin : thick)++;
        mat__poly_free(p);
    }
    GEOS_finish_r(h);
    EXPECT_GT(thin, n / 10);
    EXPECT_GT(thick, n / 10);
}

TEST_F(PolyEdit, OffsetFronts)
{
    /* the offset engine keeps its work lists from call to call: the second
     * pass is held to the blocks the first one left */
    for (int pass = 0; pass < 2; pass++) {
        // The baseline is taken again only for the second pass, before the square is built, so the
        // first pass may leave the engine's lists allocated.
        if (pass == 1)
            blocks_ = live_blocks();
        log_clear();
        mat_cont_struc *p = build_pts({{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}});
        mat_cont_struc *out = nullptr;
        /* refusals */
        EXPECT_EQ(mat__poly_enlarge(p, 0, &out), 20001);
        EXPECT_EQ(mat__poly_enlarge(p, 1000, nullptr), 20001);
        EXPECT_EQ(mat__poly_shrink(p, 0, &out), 20001);
        EXPECT_EQ(mat__poly_shrink(p, 1000, &out), 20001);
        EXPECT_EQ(mat__poly_enlarge(nullptr, 1000, &out), 20001);
        // Only the call with distance 0 fails this check. The calls without an output or a polygon
        // are refused as well but add nothing to this count.
        EXPECT_EQ(log_internal_count("dist > 0"), 1);
        // Shrinking takes a negative distance, so both 0 and 1000 fail here.
        EXPECT_EQ(log_internal_count("dist < 0"), 2);
        /* the engine's offsets, the input unchanged */
        std::vector<mat_cont_struc> before(p, p + 6);
        // The sign of dist picks the function. The square from 0 to 100000 grown by 5000 spans
        // -5000 to 105000, shrunk it spans 5000 to 95000.
        struct {
            int dist;
            int lo, hi;
        } cases[] = {{5000, -5000, 105000}, {-5000, 5000, 95000}};
        for (const auto &c : cases) {
            out = nullptr;
            ASSERT_EQ(c.dist > 0 ? mat__poly_enlarge(p, c.dist, &out) : mat__poly_shrink(p, c.dist, &out), 0);
            ASSERT_NE(out, nullptr);
            limits l;
            mat_cont_struc *q = out;
            // The result may be a single polygon or a contour with a header. For a contour the
            // limits come from its first polygon, while out itself is kept for the free below.
            if (MAT_REC_TYPE(out) == MAT_CONT_TYPE_HDR) {
                int idx = 0;
                q = nullptr;
                ASSERT_EQ(mat__cont_get_next_poly(out, &idx, &q), 0);
                ASSERT_NE(q, nullptr);
            }
            ASSERT_EQ(mat__poly_get_limits(q, &l), 0);
            EXPECT_NEAR(l.x_min, c.lo, 2);
            EXPECT_NEAR(l.x_max, c.hi, 2);
            // Compared after each offset, so the second case also starts from an unchanged square.
            EXPECT_EQ(memcmp(before.data(), p, 6 * sizeof(mat_cont_struc)), 0);
            mat__cont_free(out);
        }
        out = nullptr;
        ASSERT_EQ(mat__poly_shrink_10(p, &out), 0);
        mat__cont_free(out);
        /* shrunk away: whatever the engine returns for nothing */
        out = (mat_cont_struc *)1;
        // out starts as an invalid non-null pointer, so a result that is never written cannot pass
        // for null. The middle of the square is 50000 from its sides, so 60000 leaves nothing.
        ASSERT_EQ(mat__poly_shrink(p, -60000, &out), 0);
        if (out != nullptr) {
            int n = 0;
            // An empty result may be null, a contour with nrec 2, or a polygon without edges. A
            // failed edge count turns into -1 and does not pass for 0.
            if (MAT_REC_TYPE(out) == MAT_CONT_TYPE_HDR)
                EXPECT_EQ(out->e.hdr.nrec, 2);
            else
                EXPECT_EQ(mat__poly_get_nedges(out, &n) == 0 ? n : -1, 0);
            mat__cont_free(out);
        }
        mat__poly_free(p);
    }
}
