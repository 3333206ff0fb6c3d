/* Nesting loose island polygons into a contour: order and reversal of the
 * nested ones, random nests of squares against their counted containers,
 * the separation of touching polygons, and the thinness test of polygons. */
#include <gtest/gtest.h>

#include <geos_c.h>

/* Boost's rescale policy trips GCC's uninitialized-use analysis at -O2
 * (clang has no such warning). */
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#include <math.h>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <random>
#include <utility>
#include <vector>

#include "mat/contour/cont_nest_gen.h"
#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/contour/mat_cont_npoly.h"
#include "mat/contour/mat_cont_points.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_valid.h"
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
    rows.push_back({"overlap 3000: the second try lies beside the other, but the squares still cross",
                    {square_poly(0, 0, 5000), square_poly(7000, 0, 5000)}, 2500, MAT_CONT_ERR_ARG, 0, 0, {}});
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

/* Results that the nesting left crossing or wrongly nested are refused
 * with the WARNING record, whatever sep_max: a circle whose boundary runs
 * through two concentric squares (the separation moves the small square
 * and leaves it crossing the circle), and three concentric circles two of
 * which are equal (the third nests under the wrong one).  Whatever comes
 * back with status 0 is free of crossings and nested right. */
TEST(ContNpoly, ResultsAreValidatedBeforeSuccess)
{
    auto circle_poly = [](int x, int y, int r) {
        const mat_circle c = {{x, y}, r};
        mat_cont_struc *p = nullptr;
        EXPECT_EQ(mat__cont_circle(&c, &p), 0);
        return p;
    };
    struct row {
        const char *what;
        std::vector<mat_cont_struc *> polys;
        int sep_max;
    };
    std::vector<row> rows;
    for (const int sep : {0, 1016, 5000})
        rows.push_back({"circle through two squares",
                        {circle_poly(-12671375, 9002809, 15456914), square_poly(-236164, -254938, 23000),
                         square_poly(-236164, -254938, 36000)},
                        sep});
    rows.push_back({"three concentric circles, two equal",
                    {circle_poly(-5032812, -5032812, 1781212), circle_poly(-5032812, -5032812, 1781212),
                     circle_poly(-5032812, -5032812, 1781180)},
                    -1});
    for (row &r : rows) {
        SCOPED_TRACE(std::string(r.what) + ", sep_max " + std::to_string(r.sep_max));
        nest_case c;
        c.polys = r.polys;
        log_clear();
        mat_cont_struc *res = nullptr;
        const int st = mat__cont_create_from_npoly(c.polys.data(), (int)c.polys.size(), r.sep_max, &res);
        if (st != 0) {
            EXPECT_EQ(st, MAT_CONT_ERR_ARG);
            EXPECT_EQ(res, nullptr);
            EXPECT_EQ(warnings_seen(), 1);
            continue;
        }
        int n = -1, *kinds = nullptr;
        shape *marks = nullptr;
        ASSERT_EQ(mat__cont_validate_control(res, 0, 0, 0, 0, 0, 0, &n, &kinds, &marks), 0);
        for (int k = 0; k < n; k++)
            ADD_FAILURE() << "violation of kind " << kinds[k];
        if (kinds != nullptr)
            tov__mem_free(kinds, 1, __FILE__, __LINE__);
        if (marks != nullptr)
            tov__mem_free(marks, 1, __FILE__, __LINE__);
        mat__cont_free(res);
    }
}

/* The merging builder: polygons touching side by side are united first;
 * a polygon still touching a larger one is shrunk and nested inside it. */
TEST(ContNpolyInt, MergesTouchingAndShrinksHoles)
{
    struct row {
        const char *what;
        std::vector<mat_cont_struc *> polys;
        bool no_merge;
        int islands, holes;
        double area;      /* of the result, signed sum */
        limits hole_box;  /* of the first hole, when there is one */
    };
    std::vector<row> rows;
    rows.push_back({"two squares sharing a side and a free one",
                    {box_poly(0, 0, 4000, 4000), box_poly(4000, 0, 8000, 4000), box_poly(20000, 0, 21000, 1000)},
                    false, 2, 0, 32e6 + 1e6, {}});
    rows.push_back({"a chain of three: the third meets only the part of the second",
                    {box_poly(0, 0, 4000, 4000), box_poly(4000, 0, 8000, 4000), box_poly(8000, 0, 12000, 4000)},
                    false, 1, 0, 48e6, {}});
    rows.push_back({"overlapping squares stand as their union",
                    {box_poly(0, 0, 10000, 10000), box_poly(5000, 5000, 15000, 15000)}, false, 1, 0, 175e6, {}});
    rows.push_back({"a hole on its island's edge is shrunk and nested",
                    {box_poly(0, 0, 10000, 10000), box_poly(2000, 0, 6000, 4000)}, true, 1, 1,
                    1e8 - 1968.0 * 1968.0, {3016, 1016, 4984, 2984}});
    rows.push_back({"three nested squares, nothing touching",
                    {box_poly(4000, 4000, 6000, 6000), box_poly(0, 0, 10000, 10000), box_poly(2000, 2000, 8000, 8000)},
                    false, 2, 1, 1e8 - 36e6 + 4e6, {2000, 2000, 8000, 8000}});
    for (row &r : rows) {
        SCOPED_TRACE(r.what);
        nest_case c;
        c.polys = r.polys;
        log_clear();
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cont_create_from_npoly_int(c.polys.data(), (int)c.polys.size(), r.no_merge, &res), 0);
        EXPECT_EQ(warnings_seen(), 0);
        int isl = 0, hol = 0;
        const mat_cont_struc *first_hole = nullptr;
        for (const mat_cont_struc *p : polys_of(res)) {
            if (MAT_POLY_GET_ISLAND(p)) {
                isl++;
            } else if (hol++ == 0) {
                first_hole = p;
            }
        }
        EXPECT_EQ(isl, r.islands);
        EXPECT_EQ(hol, r.holes);
        double area = 0.0;
        ASSERT_EQ(mat__cont_calc_area(res, &area), 0);
        EXPECT_NEAR(area, r.area, 1e-9 * fabs(r.area) + 1.0);
        if (first_hole != nullptr) {
            const limits &l = first_hole[1].e.lim.limits;
            EXPECT_EQ(std::make_tuple(l.x_min, l.y_min, l.x_max, l.y_max),
                      std::make_tuple(r.hole_box.x_min, r.hole_box.y_min, r.hole_box.x_max, r.hole_box.y_max));
        }
        mat__cont_free(res);
    }
    log_clear();
    nest_case c;
    c.polys = {box_poly(0, 0, 10, 10)};
    mat_cont_struc *res = nullptr;
    EXPECT_EQ(mat__cont_create_from_npoly_int(c.polys.data(), 0, false, &res), MAT_CONT_ERR_ARG);
    EXPECT_EQ(log_internal_count("num_polys > 0"), 1);
    mat__poly_change_dir(c.polys[0]);
    EXPECT_EQ(mat__cont_create_from_npoly_int(c.polys.data(), 1, false, &res), MAT_CONT_ERR_ARG);
    EXPECT_EQ(res, nullptr);
}

namespace bg = boost::geometry;
using BPt = bg::model::d2::point_xy<double>;
using BPoly = bg::model::polygon<BPt, false>; /* counter-clockwise */

/* Containment only: chords within 20 units of the arcs (the nests keep
 * 100 units and more apart). */
BPoly boost_of(const mat_cont_struc *poly)
{
    BPoly b;
    for (const dpt &q : densify_sagitta(poly, 20.0))
        b.outer().push_back(BPt(q.x, q.y));
    bg::correct(b);
    return b;
}

/* Exact area enclosed by a polygon's edges: the vertex chain plus the
 * circular segment of each arc, r^2 / 2 (s - sin s) for the signed sweep. */
double exact_area(const mat_cont_struc *poly)
{
    long double a = 0;
    for (int i = 0; i < poly->e.poly.nedge; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        const point &p = e->e.seg.ps, &q = e->e.seg.pe;
        a += ((long double)p.x * q.y - (long double)q.x * p.y) / 2;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
            const mat_curve &c = e->e.curve;
            const long double r = hypotl((long double)c.ps.x - c.pc.x, (long double)c.ps.y - c.pc.y);
            const long double sw = arc_sweep(c);
            a += r * r / 2 * (sw - sinl(sw));
        }
    }
    return fabs((double)a);
}

using Box = std::tuple<int, int, int, int>;
Box box_of(const mat_cont_struc *poly)
{
    const limits &l = poly[1].e.lim.limits;
    return {l.x_min, l.y_min, l.x_max, l.y_max};
}

} // namespace

/* Random nests (depth up to 4, stars of segments and circles of arcs)
 * against Boost.Geometry: every polygon nested in an odd number of others
 * is a hole that follows its container, the innermost polygon `within`
 * finds; orientation and area as the even-odd region.  All three nesting
 * entries must agree on such input. */
TEST(ContNpoly, RandomNestsAgainstBoost)
{
    Rng rng(2024);
    const int sets = test_count(1000, 60);
    for (int t = 0; t < sets; t++) {
        std::vector<mat_cont_struc *> polys;
        const int roots = (int)rng.range(1, 3);
        for (int k = 0; k < roots; k++)
            grow_nest(rng, 3e6 * k, rng.real(-1e5, 1e5), rng.real(5e5, 1.2e6), 0, &polys);
        std::shuffle(polys.begin(), polys.end(), rng.g);
        const int n = (int)polys.size();
        /* the oracle: containers by `within`, the innermost by area */
        std::vector<BPoly> bp;
        for (auto *p : polys)
            bp.push_back(boost_of(p));
        std::map<Box, int> by_box;
        std::vector<int> level(n, 0), parent(n, -1);
        double want_area = 0.0;
        for (int i = 0; i < n; i++) {
            by_box[box_of(polys[i])] = i;
            for (int k = 0; k < n; k++) {
                const Box bi = box_of(polys[i]), bk = box_of(polys[k]);
                const bool box_in = std::get<0>(bk) <= std::get<0>(bi) && std::get<1>(bk) <= std::get<1>(bi) &&
                                    std::get<2>(bk) >= std::get<2>(bi) && std::get<3>(bk) >= std::get<3>(bi);
                if (k == i || !box_in || !bg::within(bp[i], bp[k]))
                    continue;
                level[i]++;
                if (parent[i] < 0 || exact_area(polys[k]) < exact_area(polys[parent[i]]))
                    parent[i] = k;
            }
        }
        for (int i = 0; i < n; i++)
            want_area += (level[i] % 2 ? -1 : 1) * exact_area(polys[i]);
        ASSERT_EQ((int)by_box.size(), n);

        auto check = [&](const mat_cont_struc *res, const char *who) {
            SCOPED_TRACE(who);
            auto out = polys_of(res);
            ASSERT_EQ((int)out.size(), n) << "set " << t;
            int last_island = -1;
            for (const mat_cont_struc *p : out) {
                auto it = by_box.find(box_of(p));
                ASSERT_NE(it, by_box.end()) << "set " << t;
                const int i = it->second;
                const bool hole = level[i] % 2 == 1;
                EXPECT_EQ(MAT_POLY_GET_ISLAND(p) ? 0 : 1, hole ? 1 : 0) << "set " << t;
                double a = 0.0;
                ASSERT_EQ(mat__poly_calc_area(p, &a), 0);
                EXPECT_EQ(a < 0, hole) << "set " << t;
                if (hole)
                    EXPECT_EQ(last_island, parent[i]) << "set " << t;
                else
                    last_island = i;
            }
            double area = 0.0;
            ASSERT_EQ(mat__cont_calc_area(res, &area), 0);
            EXPECT_NEAR(area, want_area, 1e-6 * fabs(want_area)) << "set " << t;
        };

        /* the caller's polygons at odd levels are reversed in place: each
         * entry gets copies */
        auto copies = [&]() {
            std::vector<mat_cont_struc *> v;
            for (auto *p : polys) {
                mat_cont_struc *q = nullptr;
                EXPECT_EQ(mat__cont_dup(p, &q), 0);
                v.push_back(q);
            }
            return v;
        };
        {
            nest_case c;
            c.polys = copies();
            mat_cont_struc *res = nullptr;
            ASSERT_EQ(mat__cont_create_from_npoly(c.polys.data(), n, -1, &res), 0) << "set " << t;
            check(res, "from polygons");
            mat__cont_free(res);
        }
        for (bool no_merge : {false, true}) {
            nest_case c;
            c.polys = copies();
            mat_cont_struc *res = nullptr;
            ASSERT_EQ(mat__cont_create_from_npoly_int(c.polys.data(), n, no_merge, &res), 0) << "set " << t;
            check(res, no_merge ? "merging builder, no merge" : "merging builder");
            mat__cont_free(res);
        }
        {
            mat_cont_struc *cont = fx_cont(copies());
            ASSERT_EQ(mat__cont_make_inh_by_nesting(&cont), 0) << "set " << t;
            check(cont, "rebuilt contour");
            mat__cont_free(cont);
        }
        for (auto *p : polys)
            mat__poly_free(p);
    }
}

namespace {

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

/* ======================================================================
 * Convex hulls and contours of point chains
 * ====================================================================== */

namespace {

std::vector<point> hull_of(const std::vector<point> &pts)
{
    point *out = nullptr;
    int n = -1;
    EXPECT_EQ(mat__cont_points2conv_hull(pts.data(), (int)pts.size(), &out, &n), 0);
    std::vector<point> v(out, out + n);
    tov__mem_free(out, 1, __FILE__, __LINE__);
    return v;
}

bool same_points(const std::vector<point> &a, const std::vector<point> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

long long cross3(point o, point a, point b)
{
    return ((long long)a.x - o.x) * ((long long)b.y - o.y) - ((long long)a.y - o.y) * ((long long)b.x - o.x);
}

void geos_quiet_msg(const char *, ...) {}

} // namespace

TEST(ContPoints, ConvexHullSmallCases)
{
    EXPECT_TRUE(same_points(hull_of({{0, 0}, {1, 1}, {2, 0}}), {{0, 0}, {2, 0}, {1, 1}}));
    EXPECT_TRUE(same_points(hull_of({{0, 0}, {1, 0}, {2, 0}, {1, 1}}), {{0, 0}, {2, 0}, {1, 1}}));
    EXPECT_TRUE(same_points(hull_of({{0, 0}, {1, 0}, {2, 0}}), {{0, 0}, {2, 0}}));
    EXPECT_TRUE(same_points(hull_of({{5, 7}}), {{5, 7}, {5, 7}}));
    /* leftmost, the highest of several */
    EXPECT_TRUE(same_points(hull_of({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 5}}), {{0, 10}, {0, 0}, {10, 0}, {10, 10}}));

    log_clear();
    point p = {0, 0}, *out = nullptr;
    int n = 0;
    EXPECT_EQ(mat__cont_points2conv_hull(&p, 0, &out, &n), MAT_CONT_ERR_ARG);
    EXPECT_EQ(log_internal_count("npoints > 0"), 1);
    EXPECT_EQ(mat__cont_points2conv_hull(nullptr, 1, &out, &n), MAT_CONT_ERR_ARG);
    EXPECT_EQ(out, nullptr);
}

TEST(ContPoints, ConvexHullAgainstGeos)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet_msg);
    GEOSContext_setErrorHandler_r(h, geos_quiet_msg);
    Rng rng(4711);
    int compared = 0;
    for (int t = 0; t < test_count(10000, 1000); t++) {
        /* a small grid makes duplicates and collinear runs common */
        int span = t % 2 ? 40 : 1000000;
        int n = (int)rng.range(3, 30);
        std::vector<point> pts;
        std::vector<GEOSGeometry *> gp;
        for (int k = 0; k < n; k++) {
            point q = {(int)rng.range(-span, span), (int)rng.range(-span, span)};
            pts.push_back(q);
            gp.push_back(GEOSGeom_createPointFromXY_r(h, q.x, q.y));
        }
        GEOSGeometry *mp = GEOSGeom_createCollection_r(h, GEOS_MULTIPOINT, gp.data(), (unsigned)n);
        GEOSGeometry *gh = GEOSConvexHull_r(h, mp);
        std::vector<point> got = hull_of(pts);
        if (GEOSGeomTypeId_r(h, gh) == GEOS_POLYGON) {
            const GEOSCoordSequence *cs = GEOSGeom_getCoordSeq_r(h, GEOSGetExteriorRing_r(h, gh));
            unsigned m = 0;
            GEOSCoordSeq_getSize_r(h, cs, &m);
            std::vector<point> ring;
            for (unsigned k = 0; k + 1 < m; k++) {
                double x, y;
                GEOSCoordSeq_getXY_r(h, cs, k, &x, &y);
                ring.push_back({(int)lround(x), (int)lround(y)});
            }
            /* the vertex set without collinear middle points */
            std::vector<point> want;
            for (size_t k = 0; k < ring.size(); k++) {
                point a = ring[(k + ring.size() - 1) % ring.size()], b = ring[k], c = ring[(k + 1) % ring.size()];
                if (cross3(a, b, c) != 0)
                    want.push_back(b);
            }
            auto lt = [](point a, point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
            std::vector<point> gs = got;
            std::sort(gs.begin(), gs.end(), lt);
            std::sort(want.begin(), want.end(), lt);
            ASSERT_TRUE(same_points(gs, want)) << "set " << t;
            /* counter-clockwise from the leftmost (highest) point, convex */
            for (const point &q : got)
                EXPECT_TRUE(got[0].x < q.x || (got[0].x == q.x && got[0].y >= q.y));
            for (size_t k = 0; k < got.size(); k++)
                EXPECT_GT(cross3(got[k], got[(k + 1) % got.size()], got[(k + 2) % got.size()]), 0) << "set " << t;
            compared++;
        }
        GEOSGeom_destroy_r(h, gh);
        GEOSGeom_destroy_r(h, mp);
    }
    EXPECT_GT(compared, test_count(9000, 900));
    GEOS_finish_r(h);
}

TEST(ContPoints, ContourOfPointChains)
{
    /* A clockwise chain (an island) that runs up a vertical line and back
     * down part of it: the doubled stretch goes and the square remains. */
    std::vector<point> spike = {{0, 0}, {0, 1500}, {0, 1000}, {1000, 1000}, {1000, 0}};
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cont_points2inh(spike.data(), (int)spike.size(), &c), 0);
    int np = 0;
    ASSERT_EQ(mat__cont_count_poly(c, &np), 0);
    EXPECT_EQ(np, 1);
    double area = 0.0;
    ASSERT_EQ(mat__cont_calc_area(c, &area), 0);
    EXPECT_NEAR(fabs(area), 1e6, 1e-6);
    mat__cont_free(c);

    /* Random simple clockwise star chains: one island of the chain's
     * shoelace area. */
    Rng rng(99);
    for (int t = 0; t < test_count(300, 40); t++) {
        int n = (int)rng.range(3, 40);
        std::vector<point> pts;
        for (int k = 0; k < n; k++) {
            double a = -2 * M_PI * k / n, r = (double)rng.range(20000, 100000);
            pts.push_back({(int)lround(r * cos(a)), (int)lround(r * sin(a))});
        }
        double want = 0.0;
        for (int k = 0; k < n; k++) {
            const point &p = pts[k], &q = pts[(k + 1) % n];
            want += ((double)p.x * q.y - (double)q.x * p.y) / 2;
        }
        mat_cont_struc *cc = nullptr;
        ASSERT_EQ(mat__cont_points2inh(pts.data(), n, &cc), 0) << "chain " << t;
        ASSERT_EQ(mat__cont_count_poly(cc, &np), 0);
        EXPECT_EQ(np, 1) << "chain " << t;
        ASSERT_EQ(mat__cont_calc_area(cc, &area), 0);
        /* The engine's chaining drops a vertex lying within a unit of the
         * chord of its neighbours (seen: 0.64 units, 2.2e-6 of the area). */
        EXPECT_NEAR(fabs(area), fabs(want), 1e-5 * fabs(want)) << "chain " << t;
        mat__cont_free(cc);
    }

    log_clear();
    EXPECT_EQ(mat__cont_points2inh(nullptr, 3, &c), MAT_CONT_ERR_ARG);
    EXPECT_EQ(mat__cont_points2inh(spike.data(), 0, &c), MAT_CONT_ERR_ARG);
    EXPECT_EQ(log_internal_count("npoints > 0"), 1);
}

TEST(ContNpoly, RebuildByNesting)
{
    /* Three nested squares, all stored as islands and the innermost first:
     * rebuilt as island, hole, island from the outside in. */
    mat_cont_struc *c = fx_cont({fx_rect(4000, 4000, 6000, 6000, true), fx_rect(0, 0, 10000, 10000, true),
                                 fx_rect(2000, 2000, 8000, 8000, true)});
    ASSERT_EQ(mat__cont_make_inh_by_nesting(&c), 0);
    std::vector<std::pair<int, int>> got; /* (is_island, x_min) in record order */
    int index = 0;
    mat_cont_struc *p = nullptr;
    while (mat__cont_get_next_poly(c, &index, &p) == 0 && p != nullptr)
        got.push_back({MAT_POLY_GET_ISLAND(p) ? 1 : 0, p[1].e.lim.limits.x_min});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 0}, {0, 2000}, {1, 4000}}));
    double area = 0.0;
    ASSERT_EQ(mat__cont_calc_area(c, &area), 0);
    EXPECT_DOUBLE_EQ(area, 1e8 - 36e6 + 4e6);
    mat__cont_free(c);

    /* An empty contour stays as it is; a null argument is the engine's 21001. */
    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    mat_cont_struc *before = empty;
    EXPECT_EQ(mat__cont_make_inh_by_nesting(&empty), 0);
    EXPECT_EQ(empty, before);
    mat__cont_free(empty);
    log_clear();
    EXPECT_EQ(mat__cont_make_inh_by_nesting(nullptr), 21001);
}

TEST(ContNpoly, PolygonsAsOneContourEach)
{
    /* island A, hole H in it, a second island B; then a hole whose box
     * holds the box of island I, which stops the walk */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10000, 10000, true), fx_rect(2000, 2000, 3000, 3000, false),
                                 fx_rect(20000, 0, 21000, 1000, true), fx_rect(5000, 5000, 9000, 9000, false),
                                 fx_rect(6000, 6000, 7000, 7000, true)});
    mat_cont_struc *out[8] = {};
    bool isl[8] = {}, too_many = true, inner = false;
    int n = -1;
    ASSERT_EQ(mat__cont_poly_dup(c, &n, &too_many, &inner, out, isl, 8), 0);
    EXPECT_TRUE(inner);
    EXPECT_FALSE(too_many);
    ASSERT_EQ(n, 3); /* the copies made before the stop are counted */
    const bool want_isl[3] = {true, false, true};
    const int want_x[3] = {0, 2000, 20000};
    for (int k = 0; k < n; k++) {
        EXPECT_EQ(isl[k], want_isl[k]);
        int np = 0;
        ASSERT_EQ(mat__cont_count_poly(out[k], &np), 0);
        EXPECT_EQ(np, 1);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(&out[k][2])); /* marked island, edges as they were */
        EXPECT_EQ(out[k][1].e.lim.limits.x_min, want_x[k]);
        mat__cont_free(out[k]);
    }
    /* a full array stops with too_many and the two stored */
    ASSERT_EQ(mat__cont_poly_dup(c, &n, &too_many, &inner, out, isl, 2), 0);
    EXPECT_TRUE(too_many);
    EXPECT_FALSE(inner);
    ASSERT_EQ(n, 2);
    for (int k = 0; k < n; k++)
        mat__cont_free(out[k]);
    mat__cont_free(c);

    /* a free-standing hole gives one contour, its kind kept in the array */
    mat_cont_struc *h = fx_rect(0, 0, 10, 10, false);
    ASSERT_EQ(mat__cont_poly_dup(h, &n, &too_many, &inner, out, isl, 1), 0);
    ASSERT_EQ(n, 1);
    EXPECT_FALSE(isl[0]);
    double area = 0.0;
    ASSERT_EQ(mat__poly_calc_area(&out[0][2], &area), 0);
    EXPECT_LT(area, 0.0);
    mat__cont_free(out[0]);
    log_clear();
    EXPECT_EQ(mat__cont_poly_dup(h, &n, &too_many, &inner, out, isl, 0), MAT_CONT_ERR_ARG);
    EXPECT_EQ(log_internal_count("array_dim > 0"), 1);
    mat__cont_free(h);
}

namespace {

std::vector<mat_cont_struc> chain_of(const std::vector<point> &pts, bool closed)
{
    std::vector<mat_cont_struc> v;
    size_t n = closed ? pts.size() : pts.size() - 1;
    for (size_t k = 0; k < n; k++) {
        mat_cont_struc r;
        memset(&r, 0, sizeof r);
        MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
        r.e.seg.ps = pts[k];
        r.e.seg.pe = pts[(k + 1) % pts.size()];
        v.push_back(r);
    }
    return v;
}

} // namespace

TEST(ContNpoly, ContourFromLooseEdges)
{
    /* two overlapping clockwise squares and a counter-clockwise hole in the
     * first: the union less the hole */
    std::vector<mat_cont_struc> e = chain_of({{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}}, true);
    std::vector<mat_cont_struc> b = chain_of({{5000, 5000}, {5000, 15000}, {15000, 15000}, {15000, 5000}}, true);
    std::vector<mat_cont_struc> h = chain_of({{1000, 1000}, {3000, 1000}, {3000, 3000}, {1000, 3000}}, true);
    e.insert(e.end(), b.begin(), b.end());
    e.insert(e.end(), h.begin(), h.end());
    /* a chain end within 100 units of its start closes it */
    e[3].e.seg.pe = {60, -40};
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cont_create_from_edges(e.data(), (int)e.size(), &c), 0);
    ASSERT_NE(c, nullptr);
    double area = 0.0;
    ASSERT_EQ(mat__cont_calc_area(c, &area), 0);
    EXPECT_NEAR(area, 175e6 - 4e6, 1.0);
    mat__cont_free(c);

    /* a chain that never closes is one polygon of all its edges, the last
     * edge's end moved back to the start: the triangle (0,0) (0,1000)
     * (1000,1000) */
    std::vector<mat_cont_struc> open = chain_of({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 500}}, false);
    ASSERT_EQ(mat__cont_create_from_edges(open.data(), (int)open.size(), &c), 0);
    ASSERT_NE(c, nullptr);
    int np = 0;
    ASSERT_EQ(mat__cont_count_poly(c, &np), 0);
    EXPECT_EQ(np, 1);
    ASSERT_EQ(mat__cont_calc_area(c, &area), 0);
    EXPECT_NEAR(area, 500000, 1.0);
    mat__cont_free(c);

    /* no edges: null; a record of another kind: 19001 */
    c = (mat_cont_struc *)8;
    ASSERT_EQ(mat__cont_create_from_edges(open.data(), 0, &c), 0);
    EXPECT_EQ(c, nullptr);
    log_clear();
    MAT_REC_SET_TYPE(&open[1], MAT_CONT_TYPE_POLY);
    EXPECT_EQ(mat__cont_create_from_edges(open.data(), 3, &c), MAT_CONT_ERR_ARG);
    EXPECT_EQ(mat__cont_create_from_edges(open.data(), -1, &c), MAT_CONT_ERR_ARG);
    EXPECT_EQ(log_internal_count("n_edges >= 0"), 1);
}

namespace {

GEOSGeometry *geos_ring_poly(GEOSContextHandle_t h, const std::vector<dpt> &ring)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)ring.size() + 1, 2);
    for (unsigned i = 0; i <= ring.size(); i++)
        GEOSCoordSeq_setXY_r(h, s, i, ring[i % ring.size()].x, ring[i % ring.size()].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

/* The even-odd region of a contour's rings as one GEOS geometry. */
GEOSGeometry *geos_of_cont(GEOSContextHandle_t h, const mat_cont_struc *c)
{
    GEOSGeometry *acc = nullptr;
    for (const mat_cont_struc *p : polys_of(c)) {
        GEOSGeometry *g = geos_ring_poly(h, densify_sagitta(p, 1.0));
        if (acc == nullptr) {
            acc = g;
            continue;
        }
        GEOSGeometry *next = GEOSSymDifference_r(h, acc, g);
        GEOSGeom_destroy_r(h, acc);
        GEOSGeom_destroy_r(h, g);
        acc = next;
    }
    return acc;
}

} // namespace

/* Random chains of loose edges (clockwise stars are islands, counter-
 * clockwise ones holes; a chain's last edge ends within 100 units of its
 * start; an unclosed tail chain runs to the last edge) against GEOS: the
 * contour covers the union and difference of the closed chains, in chain
 * order. */
TEST(ContNpoly, LooseEdgesAgainstGeos)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet_msg);
    GEOSContext_setErrorHandler_r(h, geos_quiet_msg);
    Rng rng(515);
    for (int t = 0; t < test_count(300, 30); t++) {
        std::vector<mat_cont_struc> edges;
        GEOSGeometry *want = nullptr;
        const int chains = (int)rng.range(1, 5);
        for (int k = 0; k < chains; k++) {
            const bool island = k == 0 || rng.range(0, 2) != 0;
            const int n = (int)rng.range(5, 14);
            const double cx = rng.real(-4e5, 4e5), cy = rng.real(-4e5, 4e5);
            std::vector<point> pts;
            std::vector<dpt> ring;
            for (int v = 0; v < n; v++) {
                const double a = (island ? -1 : 1) * 2 * M_PI * v / n, r = rng.real(1e5, 4e5);
                pts.push_back({(int)lround(cx + r * cos(a)), (int)lround(cy + r * sin(a))});
                ring.push_back({(double)pts.back().x, (double)pts.back().y});
            }
            std::vector<mat_cont_struc> ch = chain_of(pts, true);
            /* ends off the next start; the last one within 100 units */
            for (size_t v = 0; v + 1 < ch.size(); v++)
                ch[v].e.seg.pe.x += (int)rng.range(-5000, 5000);
            ch.back().e.seg.pe.x += (int)rng.range(-99, 99);
            ch.back().e.seg.pe.y += (int)rng.range(-99, 99);
            if (k == chains - 1 && rng.range(0, 3) == 0)
                ch.back().e.seg.pe.y += 5000; /* never closes: runs to the last edge */
            edges.insert(edges.end(), ch.begin(), ch.end());
            GEOSGeometry *g = geos_ring_poly(h, ring);
            if (!GEOSisValid_r(h, g)) {
                GEOSGeometry *fixed = GEOSBuffer_r(h, g, 0.0, 8);
                GEOSGeom_destroy_r(h, g);
                g = fixed;
            }
            if (want == nullptr) {
                want = g;
                continue;
            }
            GEOSGeometry *next = island ? GEOSUnion_r(h, want, g) : GEOSDifference_r(h, want, g);
            GEOSGeom_destroy_r(h, want);
            GEOSGeom_destroy_r(h, g);
            want = next;
        }
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_create_from_edges(edges.data(), (int)edges.size(), &c), 0) << "set " << t;
        double want_area = 0.0, len = 0.0;
        GEOSArea_r(h, want, &want_area);
        GEOSLength_r(h, want, &len);
        if (c == nullptr) {
            EXPECT_NEAR(want_area, 0.0, 1.0) << "set " << t;
        } else {
            GEOSGeometry *got = geos_of_cont(h, c);
            GEOSGeometry *diff = GEOSSymDifference_r(h, got, want);
            double diff_area = 0.0;
            GEOSArea_r(h, diff, &diff_area);
            /* the engine rounds crossings to the unit grid */
            EXPECT_LT(diff_area, 1.0 * len + 1.0) << "set " << t << " area " << want_area;
            GEOSGeom_destroy_r(h, diff);
            GEOSGeom_destroy_r(h, got);
            mat__cont_free(c);
        }
        GEOSGeom_destroy_r(h, want);
    }
    GEOS_finish_r(h);
}
