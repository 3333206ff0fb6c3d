/*
 * Side and corner connection: joined outlines against GEOS's union of the
 * two polygons, and the cases that join nothing.
 */
#include <gtest/gtest.h>

#include "mat/boolean/mat_cop_connect.h"
#include "mat/boolean/vec_offset_util.h"
#include "support/log_recorder.h"

namespace {

// Frees the contour it holds at scope exit, so a failed ASSERT that leaves the test early still
// releases it. The pointer is taken at construction, so build the holder after the call that fills
// the result. Keep one holder per contour, since a copy would free it twice.
struct Freer {
    mat_cont_struc *p;
    ~Freer()
    {
        if (p)
            mat__cont_free(p);
    }
};

class CopConnect : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
    OffGeos geos;

    mat_cont_struc *rect(int x0, int y0, int x1, int y1)
    {
        // This corner order numbers the edges 0 left, 1 top, 2 right, 3 bottom, and the edge
        // indices passed by the tests rely on it.
        return off_poly_pts({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
    }

    /* The result is the union of the two polygons (one island). */
    void expect_union(const mat_cont_struc *res, const mat_cont_struc *a, const mat_cont_struc *b, bool exact_area)
    {
        // An ASSERT here ends only this helper; the calling test goes on.
        ASSERT_TRUE(res);
        // Starting at -1 keeps counts that were not filled in from passing as zero holes.
        int holes = -1, islands = -1;
        ASSERT_EQ(mat__cont_holes_isls(res, &holes, &islands, nullptr), 0);
        EXPECT_EQ(islands, 1);
        EXPECT_EQ(holes, 0);
        GEOSGeometry *ga = geos.area(a, 0.1), *gb = geos.area(b, 0.1);
        GEOSGeometry *want = GEOSUnion_r(geos.h, ga, gb);
        GEOSGeometry *got = geos.area(res, 0.1);
        double area = 0;
        ASSERT_EQ(mat__cont_calc_area(res, &area), 0);
        // Straight-sided operands with integer corners have an exact area: for the first test 1e8
        // + 8e6 - 4e6 = 1.04e8. With a circle, GEOS sees only a polygon near the arc, so the area
        // may differ by one part in 10,000.
        if (exact_area)
            EXPECT_DOUBLE_EQ(area, geos.area_of(want));
        else
            EXPECT_NEAR(area, geos.area_of(want), geos.area_of(want) * 1e-4);
        // Equal areas could still belong to different shapes, so the outlines must also lie within
        // one unit of each other.
        EXPECT_LE(geos.hausdorff(want, got), 1.0);
        for (GEOSGeometry *g : {ga, gb, want, got})
            GEOSGeom_destroy_r(geos.h, g);
    }
};

TEST_F(CopConnect, SideConnectionDetoursAroundTheSecondPolygon)
{
    mat_cont_struc *sq = rect(0, 0, 10000, 10000), *small = rect(4000, 8000, 6000, 12000);
    ASSERT_TRUE(sq && small);
    Freer f1{sq}, f2{small};
    /* Edge 1 is the top edge (0,10000) -> (10000,10000). */
    mat_cont_struc *res = nullptr;
    // Neither 0 nor 1, so the check below shows that the call wrote the flag.
    char joined = 7;
    ASSERT_EQ(side_connect(sq, small, 1, 1, &res, &joined), 0);
    Freer g{res};
    EXPECT_EQ(joined, 1);
    expect_union(res, sq, small, true);

    /* The contour entry finds the same edge (edge 0 does not meet it). */
    mat_cont_struc *res2 = nullptr;
    ASSERT_EQ(mat__cop_side_connect(sq, small, &res2, 1, &joined), 0);
    Freer g2{res2};
    EXPECT_EQ(joined, 1);
    expect_union(res2, sq, small, true);

    /* A second polygon running the other way is turned by flag 0 and stays
     * turned. */
    ASSERT_EQ(mat__poly_change_dir(small), 0);
    // Confirms the reversal cleared the island flag, so finding it set again after the call shows
    // that side_connect turned the polygon itself.
    ASSERT_FALSE(MAT_POLY_GET_ISLAND(small));
    mat_cont_struc *res3 = nullptr;
    ASSERT_EQ(side_connect(sq, small, 1, 0, &res3, &joined), 0);
    Freer g3{res3};
    EXPECT_EQ(joined, 1);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(small));
    expect_union(res3, sq, small, true);
}

TEST_F(CopConnect, SideConnectionOfACircle)
{
    // The circle is centred on the top edge and crosses it at x = 3500 and x = 6500, so half of
    // the disc is added above the square.
    mat_cont_struc *sq = rect(0, 0, 10000, 10000), *circle = off_circle({5000, 10000}, 1500, true);
    ASSERT_TRUE(sq && circle);
    Freer f1{sq}, f2{circle};
    mat_cont_struc *res = nullptr;
    char joined = 0;
    ASSERT_EQ(mat__cop_side_connect(sq, circle, &res, 1, &joined), 0);
    Freer g{res};
    EXPECT_EQ(joined, 1);
    expect_union(res, sq, circle, false);
}

TEST_F(CopConnect, CornerConnectionReplacesTheCorner)
{
    // The cover holds the corner (10000,10000) and crosses the top edge at (8000,10000) and the
    // right edge at (10000,8000), one crossing on each side of the corner. The union's area is 1e8
    // + 1.6e7 - 4e6 = 1.12e8.
    mat_cont_struc *sq = rect(0, 0, 10000, 10000), *cover = rect(8000, 8000, 12000, 12000);
    ASSERT_TRUE(sq && cover);
    Freer f1{sq}, f2{cover};
    mat_cont_struc *res = nullptr;
    char joined = 0;
    /* The corner between the top edge (1) and the right edge (2). */
    ASSERT_EQ(corner_connect(sq, cover, 1, 1, &res, &joined), 0);
    Freer g{res};
    EXPECT_EQ(joined, 1);
    expect_union(res, sq, cover, true);
    mat_cont_struc *res2 = nullptr;
    ASSERT_EQ(mat__cop_corner_connect(sq, cover, &res2, 1, &joined), 0);
    Freer g2{res2};
    EXPECT_EQ(joined, 1);
    expect_union(res2, sq, cover, true);
}

TEST_F(CopConnect, NothingJoined)
{
    mat_cont_struc *sq = rect(0, 0, 10000, 10000);
    ASSERT_TRUE(sq);
    Freer f{sq};
    // One refusal: the second polygon's points, which connection to try, and the index ne of the
    // square's edge.
    struct Case {
        const char *what;
        std::vector<point> pts;
        bool corner;
        int ne;
    };
    // All four polygons do meet the square, but not in a joinable way. The second crosses the top
    // edge at x = 3000, 4000, 6000 and 7000; the third crosses it only at x = 2000 and leaves
    // through the left side. The last crosses the top edge twice but never reaches the right edge,
    // which a corner at edge 1 needs.
    const Case cases[] = {
        {"crosses the bottom edge too", {{4000, -1000}, {4000, 11000}, {6000, 11000}, {6000, -1000}}, false, 1},
        {"edge crosses four times",
         {{3000, 9000}, {3000, 11000}, {7000, 11000}, {7000, 9000}, {6000, 9000}, {6000, 10500}, {4000, 10500},
          {4000, 9000}},
         false,
         1},
        {"one crossing only", {{-1000, 8000}, {-1000, 12000}, {2000, 12000}, {2000, 8000}}, false, 1},
        {"no crossing on the next edge", {{4000, 8000}, {4000, 12000}, {6000, 12000}, {6000, 8000}}, true, 1},
    };
    for (const Case &c : cases) {
        mat_cont_struc *p2 = off_poly_pts(c.pts);
        ASSERT_TRUE(p2) << c.what;
        Freer g{p2};
        // Starts non-null, so the null check below proves that the call cleared the result. The
        // square stays owned by its own holder.
        mat_cont_struc *res = sq;
        char joined = 5;
        const int st = c.corner ? corner_connect(sq, p2, c.ne, 1, &res, &joined) : side_connect(sq, p2, c.ne, 1, &res, &joined);
        EXPECT_EQ(st, 0) << c.what;
        EXPECT_EQ(joined, 0) << c.what;
        EXPECT_EQ(res, nullptr) << c.what;
    }
    /* Polygons that do not meet. */
    mat_cont_struc *far = rect(20000, 0, 30000, 10000);
    Freer g{far};
    mat_cont_struc *res = sq;
    char joined = 5;
    EXPECT_EQ(mat__cop_side_connect(sq, far, &res, 1, &joined), 0);
    EXPECT_EQ(joined, 0);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(mat__cop_corner_connect(sq, far, &res, 1, &joined), 0);
    EXPECT_EQ(joined, 0);
    /* A first polygon of one edge has no corner. */
    mat_cont_struc *circle = off_circle({5000, 5000}, 3000, true);
    Freer h{circle};
    EXPECT_EQ(corner_connect(circle, sq, 0, 1, &res, &joined), 0);
    EXPECT_EQ(joined, 0);
    EXPECT_EQ(res, nullptr);
}

TEST_F(CopConnect, RefusesBadArguments)
{
    mat_cont_struc *sq = rect(0, 0, 10000, 10000);
    Freer f{sq};
    mat_cont_struc *res = nullptr;
    char joined = 0;
    EXPECT_EQ(side_connect(sq, nullptr, 1, 1, &res, &joined), 21001);
    EXPECT_EQ(side_connect(sq, sq, 1, 1, nullptr, &joined), 21001);
    // The square's edges run from 0 to 3, so 4 is the first index past the end; the next call
    // tries the one below the range.
    EXPECT_EQ(side_connect(sq, sq, 4, 1, &res, &joined), 21001);
    EXPECT_EQ(corner_connect(sq, sq, -1, 1, &res, &joined), 21001);
    EXPECT_EQ(mat__cop_side_connect(nullptr, sq, &res, 1, &joined), 21001);
    EXPECT_EQ(res, nullptr);
}

} // namespace
