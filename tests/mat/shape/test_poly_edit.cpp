/* Polygon rotation, scale and the zero-length filter. */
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
            const double h = len / 2 / tan(half);    /* centre behind the chord */
            /* clockwise polygon: the outside is to the left of each edge */
            e.arc = true;
            e.cw = true;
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
    const double a = a0 + arc_sweep(c) / 2;
    return {e.pc.x + r * cos(a), e.pc.y + r * sin(a)};
}

/* The long-double image of a point under a clockwise turn about c and a
 * scale about c. */
void model(const point &p, long double cx, long double cy, long double s, long double c, long double sx,
           long double sy, long double *x, long double *y)
{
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
    EXPECT_EQ(starts_str(p), "(0,10)(10,10)(10,0)(0,0)");
    EXPECT_EQ(p[1].e.lim.limits.x_min, 0);
    EXPECT_EQ(p[1].e.lim.limits.y_max, 10);
    /* the top follows the turned boundary */
    EXPECT_EQ(p->e.poly.ntop, 0);
    EXPECT_EQ(p->e.poly.ytop, 10);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    EXPECT_TRUE(MAT_POLY_GET_CHECKED(p));

    /* a pair that is not a turn: refused, nothing changed */
    std::vector<mat_cont_struc> before(p, p + 6);
    EXPECT_EQ(mat__poly_rotate(p, &c, sqrt(0.5), sqrt(0.501)), 20001);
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
    EXPECT_EQ((l.x_min + l.x_max) / 2, (int)trunc(1.01 * (200000 + 1000000.0) - 1000000.0));
    EXPECT_EQ((l.y_min + l.y_max) / 2, (int)trunc(1.01 * (200000 + 2000000.0) - 2000000.0));
    mat__poly_free(p);

    p = build_pts({{0, 0}, {0, 400000}, {400000, 400000}, {400000, 0}});
    ASSERT_EQ(mat__poly_scale(p, 1.02, 1.02, 0, 0), 0);
    l = p[1].e.lim.limits;
    EXPECT_EQ(l.x_max - l.x_min, 408000);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));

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
            sx = factor();
            sy = kind == 1 ? sx : factor();
            ASSERT_EQ(mat__poly_scale(p, (double)sx, (double)sy, c.x, c.y), 0) << k;
        }
        const std::vector<Edge> after = edges_of(p);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); i++) {
            long double x, y;
            model(before[i].ps, c.x, c.y, s, co, sx, sy, &x, &y);
            EXPECT_LE(hypotl(x - after[i].ps.x, y - after[i].ps.y), 1.0L) << "case " << k << " edge " << i;
            if (before[i].type != MAT_CONT_TYPE_CURVE)
                continue;
            const double r0 = std::max(hypot((double)before[i].ps.x - before[i].pc.x, (double)before[i].ps.y - before[i].pc.y),
                                       hypot((double)before[i].pe.x - before[i].pc.x, (double)before[i].pe.y - before[i].pc.y));
            const double r1 = hypot((double)after[i].ps.x - after[i].pc.x, (double)after[i].ps.y - after[i].pc.y);
            if (kind == 2) {
                /* flat arcs keep at least the radius of the mean scale (the
                 * centre of a flat arc moves with the rounding of its ends) */
                EXPECT_GE(r1, r0 * sqrt((double)(sx * sx + sy * sy) / 2) - std::max(2.0, 1e-4 * r1))
                    << "case " << k << " edge " << i;
                arcs_checked++;
            } else {
                /* the middle of the arc maps onto the middle of the new arc */
                long double x, y;
                const dpt m0 = arc_middle(before[i]), m1 = arc_middle(after[i]);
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
    EXPECT_EQ(starts_str(p), "(0,0)(0,400)(0,1000)(1000,1000)(1000,0)");
    EXPECT_TRUE(MAT_POLY_GET_CHECKED(p));
    mat__poly_free(p);
    /* a 3-unit one stays */
    p = build_pts({{0, 0}, {0, 400}, {0, 403}, {0, 1000}, {1000, 1000}, {1000, 0}});
    ASSERT_EQ(mat__poly_filter_zero_length(p), 0);
    EXPECT_EQ(p->e.poly.nedge, 6);
    mat__poly_free(p);
    /* a spike out of the middle of a side and straight back */
    p = build_pts({{0, 0}, {0, 500}, {-300, 500}, {0, 500}, {0, 1000}, {1000, 1000}, {1000, 0}});
    ASSERT_EQ(mat__poly_filter_zero_length(p), 0);
    EXPECT_EQ(starts_str(p), "(0,0)(0,500)(0,1000)(1000,1000)(1000,0)");
    EXPECT_EQ(p[1].e.lim.limits.x_min, 0);
    mat__poly_free(p);
    /* two 1-unit segments out and back: nothing is left */
    p = build_pts({{0, 0}, {1, 0}});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mat__poly_filter_zero_length(p), 0);
    EXPECT_EQ(p->e.poly.nedge, 0);
    EXPECT_EQ(p[1].e.lim.limits.x_min, INT_MAX);
    EXPECT_EQ(p[1].e.lim.limits.x_max, -INT_MAX);
    mat__poly_free(p);
    EXPECT_EQ(mat__poly_filter_zero_length(nullptr), 20001);
}
