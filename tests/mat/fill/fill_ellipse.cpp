/*
 * The ellipse fill: strokes on the major axis, symmetric, inside the
 * ellipse (the distance of each end disc's centre from the analytic
 * ellipse in long double), close to it (Hausdorff distance against GEOS),
 * the union contour against GEOS's union, the stroke cap, bad arguments
 * and memory refusals.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "fill_test_util.h"
#include "mat/contour/mat_cont.h"
#include "support/refusing_manager.h"

namespace {

/* Distance from (x0, y0) to the ellipse x^2/a^2 + y^2/b^2 = 1: the best of
 * dense samples, refined by golden-section search. */
long double ellipse_distance(long double x0, long double y0, long double a, long double b)
{
    auto d2 = [&](long double t) {
        const long double dx = a * cosl(t) - x0, dy = b * sinl(t) - y0;
        return dx * dx + dy * dy;
    };
    const int n = 4096;
    const long double step = 2 * M_PIl / n;
    int best = 0;
    for (int k = 1; k < n; k++)
        if (d2(k * step) < d2(best * step))
            best = k;
    long double lo = (best - 1) * step, hi = (best + 1) * step;
    const long double g = (sqrtl(5.0L) - 1) / 2;
    for (int it = 0; it < 200; it++) {
        const long double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        if (d2(m1) < d2(m2))
            hi = m2;
        else
            lo = m1;
    }
    return sqrtl(d2((lo + hi) / 2));
}

struct EllipseCase {
    int width, height, tolerance;
};

class EllipseFill : public ::testing::TestWithParam<EllipseCase> {
  protected:
    void SetUp() override { refusing_manager::refuse_after = -1; }
};

TEST_P(EllipseFill, StrokesOnTheAxisInsideAndCloseToTheEllipse)
{
    const EllipseCase c = GetParam();
    fill_lines fl;
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__fill_ellipse(c.width, c.height, c.tolerance, &fl, &res), 0);
    ASSERT_GE(fl.num, 2);
    EXPECT_EQ(fl.num_arcs, 0);
    EXPECT_LE(fl.num, 501);
    const bool vertical = c.height > c.width;
    const long double a = (vertical ? c.height : c.width) / 2, b = (vertical ? c.width : c.height) / 2;
    FillGeos geos;
    std::vector<GEOSGeometry *> discs;
    for (int k = 0; k < fl.num; k++) {
        const mat_line &l = fl.lines[k];
        EXPECT_EQ(MAT_W_GET_CAP(l.w), MAT_CAP_ROUND);
        /* on the major axis, symmetric about the origin */
        const int along_s = vertical ? l.seg.ps.y : l.seg.ps.x, along_e = vertical ? l.seg.pe.y : l.seg.pe.x;
        const int across_s = vertical ? l.seg.ps.x : l.seg.ps.y, across_e = vertical ? l.seg.pe.x : l.seg.pe.y;
        EXPECT_EQ(across_s, 0) << "stroke " << k;
        EXPECT_EQ(across_e, 0) << "stroke " << k;
        EXPECT_EQ(along_s, -along_e) << "stroke " << k;
        /* the end disc lies inside the ellipse within 2 units */
        const long double r = MAT_W_GET_R(l.w);
        EXPECT_GE(ellipse_distance(fabsl((long double)along_e), 0, a, b), r - 2) << "stroke " << k;
        const bool flash = l.seg.ps.x == l.seg.pe.x && l.seg.ps.y == l.seg.pe.y;
        GEOSGeometry *axis = flash ? geos.pt(l.seg.ps.x, l.seg.ps.y)
                                   : geos.seg(l.seg.ps.x, l.seg.ps.y, l.seg.pe.x, l.seg.pe.y);
        discs.push_back(GEOSBuffer_r(geos.h, axis, (double)r, 256));
        GEOSGeom_destroy_r(geos.h, axis);
    }
    GEOSGeometry *coll = GEOSGeom_createCollection_r(geos.h, GEOS_GEOMETRYCOLLECTION, discs.data(),
                                                     (unsigned)discs.size());
    GEOSGeometry *uni = GEOSUnaryUnion_r(geos.h, coll);
    GEOSGeom_destroy_r(geos.h, coll);
    /* the ellipse as a 1024-gon with its vertices on the curve */
    const int n = 1024;
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(geos.h, n + 1, 2);
    for (int k = 0; k <= n; k++) {
        const double t = 2 * M_PI * (k % n) / n;
        const double x = (double)a * cos(t), y = (double)b * sin(t);
        GEOSCoordSeq_setXY_r(geos.h, s, k, vertical ? y : x, vertical ? x : y);
    }
    GEOSGeometry *ell = GEOSGeom_createPolygon_r(geos.h, GEOSGeom_createLinearRing_r(geos.h, s), nullptr, 0);
    GEOSGeometry *ub = GEOSBoundary_r(geos.h, uni), *eb = GEOSBoundary_r(geos.h, ell);
    double hd = 0;
    ASSERT_EQ(GEOSHausdorffDistance_r(geos.h, ub, eb, &hd), 1);
    EXPECT_LE(hd, c.tolerance + 2);
    /* the union contour (made again in ultra-high precision, where the
     * engine keeps its arcs) has GEOS's area within a unit per unit of
     * outline */
    ASSERT_NE(res, nullptr);
    mat__cont_free(res);
    res = nullptr;
    mat__cop_set_ultra_hi_prec();
    const int ust = mat__fill_ellipse(c.width, c.height, c.tolerance, nullptr, &res);
    mat__cop_set_normal_prec();
    ASSERT_EQ(ust, 0);
    double area = 0, garea = 0, perim = 0;
    ASSERT_EQ(mat__cont_calc_area(res, &area), 0);
    GEOSArea_r(geos.h, uni, &garea);
    GEOSLength_r(geos.h, uni, &perim);
    EXPECT_NEAR(fabs(area), garea, perim);
    GEOSGeom_destroy_r(geos.h, ub);
    GEOSGeom_destroy_r(geos.h, eb);
    GEOSGeom_destroy_r(geos.h, ell);
    GEOSGeom_destroy_r(geos.h, uni);
    mat__cont_free(res);
    EXPECT_EQ(mat__fill_destruct(&fl), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EllipseFill,
                         ::testing::Values(EllipseCase{400000, 200000, 1000}, EllipseCase{200000, 400000, 1000},
                                           EllipseCase{300000, 299000, 400}, EllipseCase{400000, 40000, 200},
                                           EllipseCase{160000, 160000, 500}, EllipseCase{2001, 1001, 20},
                                           EllipseCase{500000, 120000, 30}));

TEST(EllipseFillRecords, SwappedExtentsTurnTheStrokesAQuarter)
{
    fill_lines wide, tall;
    ASSERT_EQ(mat__fill_ellipse(600000, 250000, 700, &wide, nullptr), 0);
    ASSERT_EQ(mat__fill_ellipse(250000, 600000, 700, &tall, nullptr), 0);
    ASSERT_EQ(wide.num, tall.num);
    for (int k = 0; k < wide.num; k++) {
        const mat_line &w = wide.lines[k], &t = tall.lines[k];
        EXPECT_EQ(w.w, t.w);
        /* a quarter turn about the origin, either sense */
        EXPECT_EQ(abs(t.seg.ps.y), abs(w.seg.ps.x));
        EXPECT_EQ(t.seg.ps.x, 0);
        EXPECT_EQ(t.seg.ps.y, -t.seg.pe.y);
    }
    mat__fill_destruct(&wide);
    mat__fill_destruct(&tall);
}

TEST(EllipseFillRecords, CircleFirstStrokeIsAFlashOfTheRadius)
{
    fill_lines fl;
    ASSERT_EQ(mat__fill_ellipse(100000, 100000, 100, &fl, nullptr), 0);
    ASSERT_GE(fl.num, 2);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(fl.lines[k].seg.ps.x, 0);
        EXPECT_EQ(fl.lines[k].seg.pe.x, 0);
        EXPECT_EQ(MAT_W_GET_R(fl.lines[k].w), 50000);
    }
    mat__fill_destruct(&fl);
}

TEST(EllipseFillRecords, TheStrokeCapHolds)
{
    /* A tolerance far below what 500 strokes can reach on a long ellipse. */
    fill_lines fl;
    ASSERT_EQ(mat__fill_ellipse(8000000, 4000000, 2, &fl, nullptr), 0);
    EXPECT_EQ(fl.num, 501);
    mat__fill_destruct(&fl);
    /* A tolerance of 0 runs until the grid leaves no room between two
     * touch points, or the cap. */
    ASSERT_EQ(mat__fill_ellipse(20000, 10000, 0, &fl, nullptr), 0);
    EXPECT_GT(fl.num, 2);
    EXPECT_LE(fl.num, 501);
    mat__fill_destruct(&fl);
}

TEST(EllipseFillRecords, BadArguments)
{
    struct {
        int width, height, tolerance;
    } bad[] = {{1000, 400, 200}, {1000, 400, 250}, {400, 1000, 200}, {1000, 400, -1}, {0, 0, 0},
               {1, 1, -1},       {1000, 1, 0},     {-1000, -400, 10}};
    for (const auto &b : bad) {
        fill_lines fl;
        memset(&fl, 0, sizeof fl);
        mat_cont_struc *res = (mat_cont_struc *)&fl;
        EXPECT_EQ(mat__fill_ellipse(b.width, b.height, b.tolerance, nullptr, &res), MAT_FILL_ERR)
            << b.width << " " << b.height << " " << b.tolerance;
        if (b.tolerance >= 0) {
            EXPECT_EQ(res, nullptr);
        }
    }
    mat_cont_struc *res = nullptr;
    EXPECT_EQ(mat__fill_ellipse(1000, 400, 10, (fill_lines *)8, &res), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_ellipse(1000, 400, 10, nullptr, (mat_cont_struc **)8), MAT_FILL_ERR);
    /* the call's own list: nothing comes back but the contour */
    ASSERT_EQ(mat__fill_ellipse(1000, 400, 10, nullptr, &res), 0);
    ASSERT_NE(res, nullptr);
    mat__cont_free(res);
}

TEST(EllipseFillRecords, EveryRefusalIsAMemoryStatusWithNothingLeft)
{
    /* the refinement's intersection list and the boolean engine's work
     * records are made at their first use */
    mat_cont_struc *warm = nullptr;
    ASSERT_EQ(mat__fill_ellipse(300000, 120000, 300, nullptr, &warm), 0);
    mat__cont_free(warm);
    const int base = refusing_manager::live;
    int refused = 0;
    for (int k = 0; k < 100000; k++) {
        refusing_manager::refuse_after = k;
        mat_cont_struc *res = nullptr;
        const int st = mat__fill_ellipse(300000, 120000, 300, nullptr, &res);
        const bool was_refused = refusing_manager::refuse_after == -1;
        refusing_manager::refuse_after = -1;
        if (res != nullptr)
            mat__cont_free(res);
        EXPECT_EQ(refusing_manager::live, base) << "refusal " << k;
        if (!was_refused) {
            EXPECT_EQ(st, 0);
            break;
        }
        refused++;
        if (st != 0) {
            EXPECT_TRUE(st % 1000 == 2 || st == 16001 || st == 16004 || st == 12001) << "refusal " << k << " " << st;
        }
    }
    EXPECT_GT(refused, 3);
}

} // namespace
