/*
 * The small-hole pre-fill against GEOS: round holes far from everything
 * become rectangles half a band larger than their box, and the material
 * the rectangles take away is covered by the corner strokes (the coverage
 * rule of the fill), every stroke staying in the old copper; round holes
 * near the outline or another hole, and holes below the smallest brush,
 * become exact one-arc circles; square holes stay; large holes under a
 * fine aperture step end.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "fill_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/fill/mat_fopt.h"
#include "support/log_recorder.h"

namespace {

/* An n-gon hole (counter-clockwise) with its vertices on the circle. */
mat_cont_struc *ngon_hole(int xc, int yc, int r, int n)
{
    std::vector<point> pts;
    for (int k = 0; k < n; k++) {
        const double a = 2 * M_PI * k / n + M_PI / n;
        pts.push_back({xc + (int)lround(r * cos(a)), yc + (int)lround(r * sin(a))});
    }
    return fx_poly_pts(pts, false);
}

/* A square plate 0 .. size with the given holes, in hierarchy order. */
mat_cont_struc *plate(int size, std::vector<mat_cont_struc *> holes)
{
    holes.insert(holes.begin(), fx_rect(0, 0, size, size, true));
    mat_cont_struc *c = fx_cont(holes);
    mat__cont_make_inh(&c);
    return c;
}

struct Hole {
    int kind; /* 0 polygon, 1 rectangle, 2 circle */
    limits box;
    int nedge;
};

std::vector<Hole> holes_of(const mat_cont_struc *c)
{
    std::vector<Hole> out;
    for (const mat_cont_struc *p : polys_of(c)) {
        if (MAT_POLY_GET_ISLAND(p))
            continue;
        Hole h = {0, p[1].e.lim.limits, p[0].e.poly.nedge};
        if (h.nedge == 1 && MAT_REC_TYPE(&p[2]) == MAT_CONT_TYPE_CURVE)
            h.kind = 2;
        else if (h.nedge == 4)
            h.kind = 1;
        out.push_back(h);
    }
    return out;
}

struct Prefill : ::testing::Test {
    fill_lines fl;
    fill_setup setup = mat_fill_inch_setup;
    FillGeos geos;
    void SetUp() override
    {
        mat_fill_clear_metric();
        ASSERT_EQ(mat__fill_construct(&fl, 100), 0);
    }
    void TearDown() override { mat__fill_destruct(&fl); }

    /* The pre-fill of a copy of c; the copy comes back. */
    mat_cont_struc *run(const mat_cont_struc *c, int want = 0)
    {
        mat_cont_struc *copy = nullptr;
        EXPECT_EQ(mat__cont_dup(c, &copy), 0);
        EXPECT_EQ(mat__fopt_main(&copy, &setup, &fl), want);
        return copy;
    }

    GEOSGeometry *strokes()
    {
        std::vector<GEOSGeometry *> parts;
        for (int k = 0; k < fl.num; k++)
            parts.push_back(geos.line_stroke(fl.lines[k]));
        GEOSGeometry *coll = GEOSGeom_createCollection_r(geos.h, GEOS_GEOMETRYCOLLECTION,
                                                         parts.empty() ? nullptr : parts.data(), (unsigned)parts.size());
        GEOSGeometry *u = GEOSUnaryUnion_r(geos.h, coll);
        GEOSGeom_destroy_r(geos.h, coll);
        return u;
    }

    /* Coverage of what the pre-fill took away, containment of every stroke
     * in the old copper, and the legality of the radii. */
    void check_strokes(const mat_cont_struc *before, const mat_cont_struc *after, bool coverage = true)
    {
        GEOSGeometry *old_region = geos.region(before), *new_region = geos.region(after);
        GEOSGeometry *removed = GEOSDifference_r(geos.h, old_region, new_region);
        if (coverage) {
            GEOSGeometry *u = strokes();
            GEOSGeometry *bare = GEOSDifference_r(geos.h, removed, u);
            GEOSGeometry *core = GEOSBuffer_r(geos.h, bare, -(setup.accuracy / 2 + 2), 8);
            double bare_area = 0;
            GEOSArea_r(geos.h, core, &bare_area);
            EXPECT_EQ(GEOSisEmpty_r(geos.h, core), 1) << "uncovered area " << bare_area;
            for (GEOSGeometry *g : {u, bare, core})
                GEOSGeom_destroy_r(geos.h, g);
        }
        GEOSGeometry *grown = GEOSBuffer_r(geos.h, old_region, 4, 16);
        const GEOSPreparedGeometry *in = GEOSPrepare_r(geos.h, grown);
        for (int k = 0; k < fl.num; k++) {
            const mat_line &l = fl.lines[k];
            GEOSGeometry *s = geos.line_stroke(l);
            EXPECT_TRUE(GEOSPreparedContains_r(geos.h, in, s) == 1)
                << "stroke " << k << " " << l.seg.ps.x << "," << l.seg.ps.y << " - " << l.seg.pe.x << ","
                << l.seg.pe.y << " r " << MAT_W_GET_R(l.w) << " cap " << MAT_W_GET_CAP(l.w);
            GEOSGeom_destroy_r(geos.h, s);
            const int r = MAT_W_GET_R(l.w);
            if (MAT_W_GET_CAP(l.w) == MAT_CAP_SQUARE) {
                EXPECT_GT(setup.max_square, 0);
                EXPECT_GE(r, setup.min_square);
            } else {
                EXPECT_GE(r, setup.min_round);
            }
        }
        GEOSPreparedGeom_destroy_r(geos.h, in);
        for (GEOSGeometry *g : {old_region, new_region, removed, grown})
            GEOSGeom_destroy_r(geos.h, g);
    }
};

TEST_F(Prefill, RoundHolesFarFromEverythingBecomeRectanglesWithCoveredCorners)
{
    /* A 32-gon of radius 0.5 mm, an octagon within the accuracy of its
     * circle, and an exact circle of one arc. */
    std::vector<FxEdge> circle(1);
    circle[0].p = {6000000 - 150000, 2000000};
    circle[0].is_arc = true;
    circle[0].c = {6000000, 2000000};
    mat_cont_struc *c = plate(8000000, {ngon_hole(2000000, 2000000, 200000, 32), ngon_hole(2000000, 6000000, 15000, 8),
                                        fx_poly(circle, false), fx_rect(5900000, 5900000, 6100000, 6100000, false)});
    mat_cont_struc *after = run(c);
    std::vector<Hole> hs = holes_of(after);
    ASSERT_EQ(hs.size(), 4u);
    for (const Hole &h : hs)
        EXPECT_EQ(h.kind, 1);
    /* each new rectangle is the old box grown alike on every side */
    std::vector<Hole> before = holes_of(c);
    for (const Hole &b : before) {
        if (b.box.x_min == 5900000)
            continue; /* the square hole */
        bool found = false;
        for (const Hole &h : hs) {
            const int g = b.box.x_min - h.box.x_min;
            if (g > 0 && b.box.y_min - h.box.y_min == g && h.box.x_max - b.box.x_max == g &&
                h.box.y_max - b.box.y_max == g)
                found = true;
        }
        EXPECT_TRUE(found) << "hole at " << b.box.x_min;
    }
    EXPECT_GT(fl.num, 12);
    check_strokes(c, after);
    mat__cont_free(after);
    mat__cont_free(c);
}

TEST_F(Prefill, SquareHolesAndPolygonsStayUnchanged)
{
    mat_cont_struc *c = plate(4000000, {fx_rect(1000000, 1000000, 1400000, 1400000, false)});
    mat_cont_struc *after = run(c);
    std::vector<Hole> hs = holes_of(after);
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].box.x_min, 1000000);
    EXPECT_EQ(fl.num, 0);
    mat__cont_free(after);
    mat__cont_free(c);
    /* a free-standing polygon has no holes */
    mat_cont_struc *poly = fx_rect(0, 0, 1000, 1000, true);
    mat_cont_struc *same = poly;
    EXPECT_EQ(mat__fopt_main(&same, &setup, &fl), 0);
    EXPECT_EQ(same, poly);
    EXPECT_EQ(fl.num, 0);
    mat__cont_free(poly);
}

TEST_F(Prefill, RoundHolesNearTheOutlineOrBelowTheBrushBecomeCircles)
{
    /* the first hole's grown box reaches the outline; the second is below
     * the smallest brush of this setup */
    setup.min_round = 3000;
    setup.min_square = 3000;
    mat_cont_struc *c = plate(4000000, {ngon_hole(210000, 2000000, 200000, 32), ngon_hole(2000000, 2000000, 2000, 8)});
    mat_cont_struc *after = run(c);
    std::vector<Hole> before = holes_of(c), hs = holes_of(after);
    ASSERT_EQ(hs.size(), 2u);
    for (size_t k = 0; k < hs.size(); k++) {
        EXPECT_EQ(hs[k].kind, 2) << k;
        const limits b = before[k].box;
        const long long w = (long long)b.x_max - b.x_min, h = (long long)b.y_max - b.y_min;
        const int r = (int)((w + h) / 4), xc = (int)(b.x_min + w / 2), yc = (int)(b.y_min + h / 2);
        EXPECT_EQ(hs[k].box.x_min, xc - r);
        EXPECT_EQ(hs[k].box.y_max, yc + r);
    }
    EXPECT_EQ(fl.num, 0);
    /* the rewritten contour is sound: its area is the plate less two discs */
    double area = 0;
    ASSERT_EQ(mat__cont_calc_area(after, &area), 0);
    const double r1 = (holes_of(after)[0].box.x_max - holes_of(after)[0].box.x_min) / 2.0;
    const double r2 = (holes_of(after)[1].box.x_max - holes_of(after)[1].box.x_min) / 2.0;
    EXPECT_NEAR(area, 4000000.0 * 4000000.0 - M_PI * (r1 * r1 + r2 * r2), 1e6);
    mat__cont_free(after);
    mat__cont_free(c);
}

TEST_F(Prefill, SquaresSwitchedOffGiveRoundBrushesOnly)
{
    setup.min_square = 1270;
    setup.max_square = 0;
    mat_cont_struc *c = plate(4000000, {ngon_hole(2000000, 2000000, 200000, 32)});
    mat_cont_struc *after = run(c);
    EXPECT_EQ(holes_of(after)[0].kind, 1);
    ASSERT_GT(fl.num, 0);
    for (int k = 0; k < fl.num; k++)
        EXPECT_EQ(MAT_W_GET_CAP(fl.lines[k].w), MAT_CAP_ROUND) << k;
    /* the square brushes laid round and prolonged cover what they would
     * have covered */
    check_strokes(c, after);
    mat__cont_free(after);
    mat__cont_free(c);
}

TEST_F(Prefill, LargeHoleUnderAFineApertureStepEnds)
{
    /* 8 mm across: corner strokes beyond the largest apertures are laid as
     * bands of several strokes */
    setup.aperture_step = 200;
    mat_cont_struc *c = plate(12000000, {ngon_hole(6000000, 6000000, 1600000, 128)});
    mat_cont_struc *after = run(c);
    EXPECT_EQ(holes_of(after)[0].kind, 1);
    EXPECT_GT(fl.num, 12);
    /* thousands of strokes of the smallest aperture: containment only */
    check_strokes(c, after, false);
    mat__cont_free(after);
    mat__cont_free(c);
}

TEST_F(Prefill, ManyHolesUseTheHoleIndexAndStayApart)
{
    /* a 6 x 6 grid of round holes, close enough that every second grown
     * box would meet its neighbour's rectangle */
    std::vector<mat_cont_struc *> holes;
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            holes.push_back(ngon_hole(600000 + i * 700000, 600000 + j * 700000, 150000, 24));
    mat_cont_struc *c = plate(4800000, holes);
    ASSERT_NE(c->e.hdr.h_ind_id, -1);
    mat_cont_struc *after = run(c);
    std::vector<Hole> hs = holes_of(after);
    ASSERT_EQ(hs.size(), 36u);
    check_strokes(c, after);
    /* the new holes do not overlap */
    GEOSGeometry *region = geos.region(after);
    EXPECT_EQ(GEOSisValid_r(geos.h, region), 1);
    GEOSGeom_destroy_r(geos.h, region);
    mat__cont_free(after);
    mat__cont_free(c);
}

TEST_F(Prefill, BadArguments)
{
    log_recorder::install();
    mat_cont_struc *c = plate(4000000, {ngon_hole(2000000, 2000000, 200000, 32)});
    mat_cont_struc *copy = nullptr;
    EXPECT_EQ(mat__fopt_main(nullptr, &setup, &fl), MAT_FOPT_ERR);
    EXPECT_EQ(mat__fopt_main(&copy, &setup, &fl), MAT_FOPT_ERR);
    ASSERT_EQ(mat__cont_dup(c, &copy), 0);
    fill_lines bad = fl;
    bad.magic = 1;
    EXPECT_EQ(mat__fopt_main(&copy, &setup, &bad), MAT_FOPT_ERR);
    mat__cont_free(copy);
    /* an aperture step of 0 cannot be divided by */
    int r = 0;
    fill_setup s0 = setup;
    s0.aperture_step = 0;
    EXPECT_EQ(mat_fopt_aperture_at_least(&r, 1000, MAT_CAP_ROUND, &s0), MAT_FOPT_ERR);
    EXPECT_EQ(mat_fopt_aperture_at_least(&r, 0, MAT_CAP_ROUND, &setup), MAT_FOPT_ERR);
    /* beyond the largest aperture: the next step above */
    ASSERT_EQ(mat_fopt_aperture_at_least(&r, 200000, MAT_CAP_ROUND, &setup), 0);
    EXPECT_EQ(r, 1270 * (200000 / 1270 + 1));
    /* a square without squares is round */
    fill_setup nosq = setup;
    nosq.max_square = 0;
    ASSERT_EQ(mat_fopt_aperture_at_least(&r, 5000, MAT_CAP_SQUARE, &nosq), 0);
    EXPECT_GE(r, 5000);
    /* brush lines: mode 3 across an axis at the largest aperture, a sloped
     * square, ends beyond the range */
    EXPECT_EQ(mat_fopt_brush(0, 0, 0, 1000000, 127000, MAT_CAP_ROUND, -1, 3, &setup, &fl), MAT_FOPT_ERR);
    EXPECT_EQ(mat_fopt_brush(0, 0, 1000000, 0, 127000, MAT_CAP_ROUND, -1, 3, &setup, &fl), MAT_FOPT_ERR);
    EXPECT_EQ(mat_fopt_brush(0, 0, 1000, 1000, 127000, MAT_CAP_SQUARE, 1, 1, &setup, &fl), MAT_FOPT_ERR);
    EXPECT_EQ(mat_fopt_brush(0, 0, 1016000001LL, 0, 1000, MAT_CAP_ROUND, 0, 0, &setup, &fl), MAT_FOPT_ERR);
    EXPECT_EQ(fl.num, 0);
    mat__cont_free(c);
}

} // namespace
