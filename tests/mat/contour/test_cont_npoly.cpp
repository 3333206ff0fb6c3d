/* Nesting loose island polygons into a contour: order and reversal of the
 * nested ones, random nests of squares against their counted containers,
 * the separation of touching polygons, and the thinness test of polygons. */
#include <gtest/gtest.h>

#include <math.h>

#include <array>
#include <random>
#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/contour/mat_cont_npoly.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"

namespace {

mat_cont_struc *square_poly(int x, int y, int r)
{
    const mat_square sq = {{x, y}, r};
    mat_cont_struc *p = nullptr;
    EXPECT_EQ(mat__cont_square(&sq, &p), 0);
    return p;
}

struct nest_case {
    std::vector<mat_cont_struc *> polys;
    ~nest_case()
    {
        for (auto *p : polys)
            mat__poly_free(p);
    }
};

TEST(ContNpoly, OrderAndReversal)
{
    /* Two disjoint islands: the smaller box first, no hole. */
    {
        nest_case c;
        c.polys = {square_poly(0, 0, 5000), square_poly(20000, 0, 2000)};
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cont_create_from_npoly(c.polys.data(), 2, -1, &res), 0);
        auto polys = polys_of(res);
        ASSERT_EQ(polys.size(), 2u);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[0]) && MAT_POLY_GET_ISLAND(polys[1]));
        EXPECT_EQ(polys[0][1].e.lim.limits.x_min, 18000);
        EXPECT_EQ(MAT_HDR_GET_INH(res), 0);
        mat__cont_free(res);
    }
    /* Three nested squares: outer, middle as a hole, innermost island;
     * the caller's middle square is reversed in place. */
    {
        nest_case c;
        c.polys = {square_poly(0, 0, 1000), square_poly(0, 0, 9000), square_poly(0, 0, 5000)};
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cont_create_from_npoly(c.polys.data(), 3, -1, &res), 0);
        auto polys = polys_of(res);
        ASSERT_EQ(polys.size(), 3u);
        EXPECT_EQ(polys[0][1].e.lim.limits.x_max, 9000);
        EXPECT_EQ(polys[1][1].e.lim.limits.x_max, 5000);
        EXPECT_EQ(polys[2][1].e.lim.limits.x_max, 1000);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[0]));
        EXPECT_FALSE(MAT_POLY_GET_ISLAND(polys[1]));
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[2]));
        EXPECT_FALSE(MAT_POLY_GET_ISLAND(c.polys[2]));
        double area = 0;
        ASSERT_EQ(mat__cont_calc_area(res, &area), 0);
        EXPECT_NEAR(fabs(area), 18000.0 * 18000 - 10000.0 * 10000 + 2000.0 * 2000, 1.0);
        mat__cont_free(res);
    }
    /* Refusals: a hole, no polygons. */
    {
        log_clear();
        nest_case c;
        c.polys = {square_poly(0, 0, 1000)};
        mat__poly_change_dir(c.polys[0]);
        mat_cont_struc *res = nullptr;
        EXPECT_EQ(mat__cont_create_from_npoly(c.polys.data(), 1, -1, &res), MAT_CONT_ERR_ARG);
        EXPECT_EQ(mat__cont_create_from_npoly(c.polys.data(), 0, -1, &res), MAT_CONT_ERR_ARG);
        EXPECT_EQ(res, nullptr);
    }
}

/* Nests of squares that never touch: each polygon ends up a hole exactly
 * when an odd number of the others contain it. */
TEST(ContNpoly, RandomNestsAgainstCountedContainers)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 200; round++) {
        nest_case c;
        std::vector<std::array<int, 3>> sq;
        const int n = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int i = 0; i < n; i++) {
            /* Clusters of concentric squares with distinct radii. */
            const int cl = std::uniform_int_distribution<int>(0, 2)(rng);
            const int r = 1000 * std::uniform_int_distribution<int>(1, 40)(rng) + 10 * i;
            sq.push_back({cl * 200000, 0, r});
            c.polys.push_back(square_poly(cl * 200000, 0, r));
        }
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cont_create_from_npoly(c.polys.data(), n, -1, &res), 0);
        auto polys = polys_of(res);
        ASSERT_EQ((int)polys.size(), n);
        for (const mat_cont_struc *p : polys) {
            const limits &l = p[1].e.lim.limits;
            int containers = 0;
            for (auto &s : sq)
                containers += s[0] == (l.x_min + l.x_max) / 2 && s[2] > (l.x_max - l.x_min) / 2;
            EXPECT_EQ(MAT_POLY_GET_ISLAND(p) ? 0 : 1, containers % 2) << round;
        }
        mat__cont_free(res);
    }
}

/* A closed polygon through the points in order (clockwise: an island). */
mat_cont_struc *poly_of_points(const std::vector<point> &pts)
{
    std::vector<mat_cont_struc> e;
    for (size_t i = 0; i < pts.size(); i++)
        e.push_back(mat_cont_seg_rec(pts[i], pts[(i + 1) % pts.size()]));
    mat_cont_struc *p = nullptr;
    EXPECT_EQ(mat_cont_poly_of_edges(e.data(), (int)e.size(), &p), 0);
    return p;
}

mat_cont_struc *box_poly(int x0, int y0, int x1, int y1)
{
    return poly_of_points({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

int warnings_seen()
{
    int n = 0;
    for (const LogRecord &r : log_records())
        n += (r.type == "WARNING" || r.level == 4) &&
             r.text.find("Contour may contain illegal self intersection") != std::string::npos;
    return n;
}

/* Polygons whose boundaries touch or cross: the smaller one is offset
 * inward by 1016 units (deeper while sep_max allows) before it is nested. */
TEST(ContNpoly, TouchingPolygonsAreSeparated)
{
    struct row {
        const char *what;
        std::vector<mat_cont_struc *> polys;
        int sep_max;
        int status;       /* expected */
        int islands, holes;
        limits hole_box;  /* of the first hole, when there is one */
    };
    const point dumbbell[] = {{1000, 0},    {1000, 3000}, {4000, 3000}, {4000, 1800}, {6000, 1800}, {6000, 3000},
                              {9000, 3000}, {9000, 0},    {6000, 0},    {6000, 1000}, {4000, 1000}, {4000, 0}};
    std::vector<row> rows;
    rows.push_back({"sides meet; the smaller shrinks away and keeps its place",
                    {square_poly(0, 0, 1000), square_poly(4000, 0, 3000)}, -1, 0, 2, 0, {}});
    rows.push_back({"sides meet; the shrunk copy lies beside the other",
                    {square_poly(0, 0, 3000), square_poly(8000, 0, 5000)}, -1, 0, 2, 0, {}});
    rows.push_back({"a hole on its island's edge becomes the offset copy",
                    {box_poly(0, 0, 10000, 10000), box_poly(2000, 0, 6000, 4000)}, -1, 0, 1, 1,
                    {3016, 1016, 4984, 2984}});
    rows.push_back({"a hole split by the offset gives two holes",
                    {box_poly(0, 0, 10000, 10000),
                     poly_of_points(std::vector<point>(std::begin(dumbbell), std::end(dumbbell)))},
                    -1, 0, 1, 2, {2016, 1016, 2984, 1984}});
    rows.push_back({"overlap by half a side: still crossing after one offset",
                    {square_poly(0, 0, 5000), square_poly(5000, 0, 5000)}, -1, MAT_CONT_ERR_ARG, 0, 0, {}});
    rows.push_back({"overlap 3000: no deepening", {square_poly(0, 0, 5000), square_poly(7000, 0, 5000)}, -1,
                    MAT_CONT_ERR_ARG, 0, 0, {}});
    rows.push_back({"overlap 3000: the second try is not allowed below 2032",
                    {square_poly(0, 0, 5000), square_poly(7000, 0, 5000)}, 2000, MAT_CONT_ERR_ARG, 0, 0, {}});
    rows.push_back({"overlap 3000: the second try separates",
                    {square_poly(0, 0, 5000), square_poly(7000, 0, 5000)}, 2500, 0, 2, 0, {}});
    for (row &r : rows) {
        SCOPED_TRACE(r.what);
        nest_case c;
        c.polys = r.polys;
        log_clear();
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cont_create_from_npoly(c.polys.data(), (int)c.polys.size(), r.sep_max, &res), r.status);
        if (r.status != 0) {
            EXPECT_EQ(res, nullptr);
            EXPECT_EQ(warnings_seen(), 1);
            continue;
        }
        EXPECT_EQ(warnings_seen(), 0);
        int isl = 0, hol = 0;
        const mat_cont_struc *first_hole = nullptr;
        for (const mat_cont_struc *p : polys_of(res)) {
            if (MAT_POLY_GET_ISLAND(p)) {
                isl++;
            } else {
                hol++;
                if (first_hole == nullptr)
                    first_hole = p;
            }
        }
        EXPECT_EQ(isl, r.islands);
        EXPECT_EQ(hol, r.holes);
        if (first_hole != nullptr) {
            const limits &l = first_hole[1].e.lim.limits;
            EXPECT_EQ(l.x_min, r.hole_box.x_min);
            EXPECT_EQ(l.y_min, r.hole_box.y_min);
            EXPECT_EQ(l.x_max, r.hole_box.x_max);
            EXPECT_EQ(l.y_max, r.hole_box.y_max);
        }
        mat__cont_free(res);
    }
}

TEST(PolyInvisible, ThinAlongADiagonal)
{
    mat_cont_struc *p = nullptr;
    const mat_rect r = {{0, 0}, 1000, 10};
    ASSERT_EQ(mat__cont_rect(&r, &p), 0);
    unsigned char ok = 9;
    ASSERT_EQ(mat__poly_invisible(p, 20, &ok), 0);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(mat__poly_invisible(p, 2, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(mat__poly_invisible(p, 0, &ok), 20001);
    EXPECT_EQ(mat__poly_invisible(p, 20, nullptr), 20001);
    mat__poly_free(p);
    /* A circle is thin only when its radius fits the stroke (at a half
     * width equal to the radius the circle touches the stroke's edge,
     * which the measure need not count as inside). */
    const mat_circle c = {{0, 0}, 100};
    ASSERT_EQ(mat__cont_circle(&c, &p), 0);
    ASSERT_EQ(mat__poly_invisible(p, 80, &ok), 0);
    EXPECT_EQ(ok, 0);
    ASSERT_EQ(mat__poly_invisible(p, 110, &ok), 0);
    EXPECT_EQ(ok, 1);
    mat__poly_free(p);
}

} // namespace
