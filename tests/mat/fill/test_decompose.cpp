/*
 * test_decompose.cpp -- the repair of holes that meet another polygon and
 * the decomposition of contours into simple pieces, held against GEOS.
 */
#include <gtest/gtest.h>

#include "mat/contour/mat_cont_inh.h"
#include "mat/fill/dcont_test_util.h"
#include "mat/fill/mat_dcont.h"
#include "support/log_recorder.h"

namespace {

/* A contour of the polygons in island/hole order (the polygons are freed). */
mat_cont_struc *inh_cont(const std::vector<mat_cont_struc *> &polys)
{
    mat_cont_struc *c = fx_cont(polys);
    EXPECT_EQ(mat__cont_make_inh(&c), 0);
    return c;
}

/* Small holes far from everything else: they only make the edge set large
 * enough for the box index. */
void add_far_holes(std::vector<mat_cont_struc *> &polys, int n)
{
    for (int i = 0; i < n; i++)
        polys.push_back(fx_rect(500 + 600 * i, 500, 800 + 600 * i, 800, false));
}

/* GEOS region of the first polygon less all the others. */
GEOSGeometry *island_less_holes(DGeos &g, const std::vector<const mat_cont_struc *> &polys)
{
    GEOSGeometry *acc = g.poly1(polys[0]);
    for (size_t i = 1; i < polys.size(); i++) {
        GEOSGeometry *hp = g.poly1(polys[i]);
        GEOSGeometry *d = GEOSDifference_r(g.h, acc, hp);
        GEOSGeom_destroy_r(g.h, hp);
        GEOSGeom_destroy_r(g.h, acc);
        acc = d;
    }
    return acc;
}

struct HoleCase {
    const char *name;
    std::vector<point> island;
    std::vector<point> hole; /* counter-clockwise */
    bool bad;
};

const std::vector<HoleCase> &hole_cases()
{
    static const std::vector<HoleCase> cases = {
        {"pokes through one edge",
         {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}},
         {{8000, 4000}, {12000, 4000}, {12000, 6000}, {8000, 6000}},
         true},
        {"vertex on an edge's inside",
         {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}},
         {{7000, 4000}, {10000, 5000}, {7000, 6000}},
         true},
        {"edge through an island vertex",
         {{0, 0}, {0, 10000}, {5000, 10000}, {5000, 5000}, {10000, 5000}, {10000, 0}},
         {{3000, 3000}, {6000, 4000}, {4000, 6000}},
         false},
        {"crosses near a corner over two edges",
         {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}},
         {{9000, 9000}, {11000, 9000}, {11000, 11000}, {9000, 11000}},
         false},
        {"inside, no contact",
         {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}},
         {{4000, 4000}, {6000, 4000}, {6000, 6000}, {4000, 6000}},
         false},
    };
    return cases;
}

TEST(DcontFixBadHoles, VerdictsWithAndWithoutIndex)
{
    for (const HoleCase &hc : hole_cases()) {
        for (int extra : {0, 3}) {
            const std::string what = std::string(hc.name) + (extra ? " (indexed)" : " (plain)");
            std::vector<mat_cont_struc *> polys = {fx_poly_pts(hc.island, true), fx_poly_pts(hc.hole, false)};
            /* A second, ordinary hole that must survive the repair. */
            polys.push_back(fx_rect(2000, 6500, 3000, 7500, false));
            add_far_holes(polys, extra);
            std::vector<mat_cont_struc *> keep;
            for (mat_cont_struc *p : polys) {
                mat_cont_struc *d = nullptr;
                ASSERT_EQ(mat__cont_dup(p, &d), 0);
                keep.push_back(d);
            }
            mat_cont_struc *c = inh_cont(polys);
            mat_cont_struc *before = c;
            mat_cont_struc *copy = nullptr;
            ASSERT_EQ(mat__cont_dup(c, &copy), 0);
            ASSERT_EQ(mat__dcont_fix_bad_holes(&c), 0) << what;
            if (!hc.bad) {
                EXPECT_EQ(c, before) << what;
                char equal = 0;
                ASSERT_EQ(mat__cont_compare(c, copy, 0, &equal), 0);
                EXPECT_TRUE(equal) << what;
            } else {
                EXPECT_NE(c, before) << what;
                EXPECT_TRUE(MAT_HDR_GET_INH(c)) << what;
                int nholes = -1, nisl = -1;
                ASSERT_EQ(mat__cont_holes_isls(c, &nholes, &nisl, nullptr), 0);
                EXPECT_EQ(nisl, 1) << what;
                EXPECT_EQ(nholes, 1 + extra) << what;
                DGeos g;
                std::vector<const mat_cont_struc *> kp(keep.begin(), keep.end());
                GEOSGeometry *want = island_less_holes(g, kp);
                GEOSGeometry *got = g.region1(c);
                GEOSGeometry *ring = g.ring1(keep[0]);
                EXPECT_LE(g.sym_area(want, got), 1.0 * g.length(ring)) << what;
                GEOSGeom_destroy_r(g.h, ring);
                GEOSGeom_destroy_r(g.h, want);
                GEOSGeom_destroy_r(g.h, got);
            }
            mat__cont_free(c);
            mat__cont_free(copy);
            for (mat_cont_struc *p : keep)
                mat__cont_free(p);
        }
    }
}

TEST(DcontFixBadHoles, WithoutHolesTheContourKeepsItsAddress)
{
    mat_cont_struc *c = inh_cont({fx_rect(0, 0, 100, 100, true), fx_rect(200, 0, 300, 100, true)});
    mat_cont_struc *before = c;
    EXPECT_EQ(mat__dcont_fix_bad_holes(&c), 0);
    EXPECT_EQ(c, before);
    mat__cont_free(c);
}

TEST(DcontFixBadHoles, RefusesAContourNotInIslandHoleOrder)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10000, 10000, true), fx_rect(8000, 4000, 12000, 6000, false)});
    ASSERT_FALSE(MAT_HDR_GET_INH(c));
    mat_cont_struc *before = c;
    log_recorder::install();
    log_recorder::clear();
    EXPECT_EQ(mat__dcont_fix_bad_holes(&c), 19001);
    EXPECT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(c, before);
    mat__cont_free(c);
    mat_cont_struc **null_p = nullptr;
    EXPECT_EQ(mat__dcont_fix_bad_holes(null_p), 19001);
}

} // namespace
