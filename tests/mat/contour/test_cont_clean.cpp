/* Small-hole and small-polygon cleaning: the three size tests and what each
 * operation keeps. */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_clean.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "tov/tov_2d.h"

namespace {

// Fixture that turns every test into a leak check: the number of live blocks at the start must be
// reached again at the end, so each test has to free the contours it builds. An ASSERT that
// returns early skips those frees and can report a leak as well.
class ContClean : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Must run before the count is taken, so that blocks allocated here and kept belong to the
        // baseline.
        cont_warm_up();
        log_clear();
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

/* A hole of w by h at (x, y). */
mat_cont_struc *hole(int x, int y, int w, int h) { return fx_rect(x, y, x + w, y + h, false); }

// Collects the limits of the non-island polygons in polys_of order. They are read from p[1], the
// record right after the polygon record.
std::vector<limits> hole_boxes(const mat_cont_struc *c)
{
    std::vector<limits> out;
    for (const mat_cont_struc *p : polys_of(c))
        if (!MAT_POLY_GET_ISLAND(p))
            out.push_back(p[1].e.lim.limits);
    return out;
}

} // namespace

TEST_F(ContClean, SizeTests)
{
    struct Case {
        int w, h, type;
        // Expected result. The cases fit type 0 as either side <= size, type 1 as both sides <=
        // size, and type 2 as area below size squared: 999 x 1000 = 999,000 is small, 1000 x 1000
        // is not.
        int small;
    } cases[] = {
        /* 1000 wide, 50,000 high, size 1000 */
        {1000, 50000, 0, 1}, {1000, 50000, 1, 0}, {1000, 50000, 2, 0},
        /* exactly 1000 by 1000 */
        {1000, 1000, 0, 1}, {1000, 1000, 1, 1}, {1000, 1000, 2, 0},
        {999, 1000, 2, 1}, {1001, 1001, 0, 0}, {1001, 1001, 1, 0},
        /* type 3 and others: never */
        {1, 1, 3, 0}, {1, 1, -1, 0},
    };
    for (const Case &k : cases) {
        mat_cont_struc *p = hole(0, 0, k.w, k.h);
        // Starts at neither 0 nor 1, so a call that leaves the output unset fails the comparison.
        int small = -1;
        ASSERT_EQ(mat_cont_poly_is_small(p, 1000, k.type, &small), 0);
        EXPECT_EQ(small, k.small) << k.w << "x" << k.h << " type " << k.type;
        mat__cont_free(p);
    }
}

TEST_F(ContClean, CleanHolesKeepsIslandsAndRebuildsTheIndex)
{
    std::vector<mat_cont_struc *> polys = {fx_rect(0, 0, 4000000, 4000000, true)};
    // Odd k gives 900 wide holes, which type 0 removes on width alone at size 1000; even k gives
    // 5000 wide ones. Seven of each, stepped diagonally so they don't overlap.
    for (int k = 0; k < 14; k++)
        polys.push_back(hole(10000 + 250000 * k, 10000 + 200000 * k, k % 2 ? 900 : 5000, 5000));
    mat_cont_struc *c = fx_cont(polys);
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    const int id = c->e.hdr.h_ind_id;
    ASSERT_NE(id, -1);
    mat_cont_struc *before = c;
    ASSERT_EQ(mat__cont_clean_holes(&c, 1000, 0), 0);
    // Cleaning happens in place: same contour pointer and same index id, with no deleted records
    // left behind.
    EXPECT_EQ(c, before);
    EXPECT_EQ(c->e.hdr.h_ind_id, id);
    EXPECT_EQ(c->e.hdr.ndel, 0);
    // Two header records plus eight rectangles (the island and seven holes) of six records each.
    EXPECT_EQ(c->e.hdr.nrec, 2 + 8 * 6);
    auto boxes = hole_boxes(c);
    ASSERT_EQ(boxes.size(), 7u);
    for (const limits &b : boxes)
        EXPECT_EQ(b.x_max - b.x_min, 5000);
    for (int i = 0; i < c->e.hdr.nrec; i++)
        EXPECT_NE(MAT_REC_TYPE(&c[i]), MAT_CONT_TYPE_DEL);
    /* the index answers with the new record indices */
    ind_list list;
    memset(&list, 0, sizeof list);
    ASSERT_EQ(tov__sort_ind_list_construct(&list, 10, 10), 0);
    for (const mat_cont_struc *p : polys_of(c)) {
        if (MAT_POLY_GET_ISLAND(p))
            continue;
        // Searching with a hole's own box must at least find that hole. Removal shifts the
        // records, so an index still holding old numbers would miss it or point into the middle of
        // a polygon.
        ASSERT_EQ(mat__cont_get_touching_rough(c, &p[1].e.lim.limits, &list), 0);
        const int nr = (int)(p - c);
        EXPECT_TRUE(std::find(list.ind, list.ind + list.num, nr) != list.ind + list.num);
        for (int i = 0; i < list.num; i++)
            EXPECT_TRUE(MAT_REC_TYPE(&c[list.ind[i]]) == MAT_CONT_TYPE_POLY);
    }
    tov__sort_ind_list_destruct(&list);
    // The first polygon follows the two header records; as the sole island it ends the island
    // chain.
    EXPECT_EQ(c[2].e.poly.next_isl, -1);
    EXPECT_TRUE(MAT_HDR_GET_INH(c));

    /* type 3 removes nothing */
    ASSERT_EQ(mat__cont_clean_holes(&c, 100000000, 3), 0);
    EXPECT_EQ(hole_boxes(c).size(), 7u);
    mat__cont_free(c);
}

TEST_F(ContClean, CleanHolesNeedsTheHierarchy)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10000, 10000, true), hole(100, 100, 10, 10)});
    // The 10 x 10 hole is small, so it would have to be removed, and that requires the hierarchy
    // mat__cont_make_inh builds. The contour survives the error and stays the caller's to free.
    EXPECT_EQ(mat__cont_clean_holes(&c, 1000, 0), 19001);
    // The text must match the logged condition character for character.
    EXPECT_EQ(log_internal_count("(((mat_cont_struc *) (cont))->e.hdr.flags.is_inh)"), 1);
    /* nothing small: nothing needed */
    EXPECT_EQ(mat__cont_clean_holes(&c, 5, 0), 0);
    mat__cont_free(c);
    /* a polygon and an empty contour stay */
    mat_cont_struc *p = hole(0, 0, 1, 1);
    // A bare polygon has no contour header, hence no hierarchy to demand; it is accepted although
    // 1 x 1 is under the limit.
    EXPECT_EQ(mat__cont_clean_holes(&p, 1000, 0), 0);
    mat__cont_free(p);
}

TEST_F(ContClean, CleanIslandsAndHoles)
{
    /* a small free-standing polygon becomes an empty contour */
    mat_cont_struc *p = fx_rect(0, 0, 999, 1000, true);
    ASSERT_EQ(mat__cont_clean_islands_holes(&p, 1000, 2), 0);
    ASSERT_EQ(MAT_REC_TYPE(p), MAT_CONT_TYPE_HDR);
    // Just the two header records, with no polygons.
    EXPECT_EQ(p->e.hdr.nrec, 2);
    mat__cont_free(p);
    p = fx_rect(0, 0, 1000, 1000, true);
    mat_cont_struc *kept = p;
    ASSERT_EQ(mat__cont_clean_islands_holes(&p, 1000, 2), 0);
    EXPECT_EQ(p, kept);
    mat__cont_free(p);

    /* each polygon on its own: a small island goes, its larger hole stays
     * (it would only be smaller in a real contour) */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100000, 100000, true), hole(1000, 1000, 500, 500),
                                 fx_rect(200000, 0, 200500, 500, true), hole(2000, 2000, 5000, 5000)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    ASSERT_TRUE(MAT_HDR_GET_INH(c));
    kept = c;
    ASSERT_EQ(mat__cont_clean_islands_holes(&c, 1000, 1), 0);
    // Unlike hole cleaning, a removal here yields a new contour through the pointer. The old one
    // is released by the call, otherwise the fixture would count a leak.
    EXPECT_NE(c, kept);
    // The result carries neither hierarchy nor index, so mat__cont_make_inh must run again before
    // anything that needs them.
    EXPECT_FALSE(MAT_HDR_GET_INH(c));
    EXPECT_EQ(c->e.hdr.h_ind_id, -1);
    auto ps = polys_of(c);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0][1].e.lim.limits.x_max, 100000);
    // The 5000 wide hole starting at x = 2000 ends at 7000.
    EXPECT_EQ(ps[1][1].e.lim.limits.x_max, 7000);
    /* nothing small: the same contour */
    kept = c;
    ASSERT_EQ(mat__cont_clean_islands_holes(&c, 10, 0), 0);
    EXPECT_EQ(c, kept);
    mat__cont_free(c);
    EXPECT_EQ(mat__cont_clean_islands_holes(nullptr, 10, 0), 19001);
}
