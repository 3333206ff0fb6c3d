/* Polygon lists and the short- and narrow-edge marks. */
#include <gtest/gtest.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

// Checks in TearDown that a test leaves as many live blocks as it found. This is how the tests
// below notice list elements that were freed too rarely, since few of them look at the elements
// themselves.
class PolyList : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        blocks_ = live_blocks_now();
    }
    void TearDown() override { EXPECT_EQ(live_blocks_now(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

mat_cont_struc *square(int x, int y, int a) { return build_pts({{x, y}, {x, y + a}, {x + a, y + a}, {x + a, y}}); }

TEST_F(PolyList, FirstAddGetsMagicAndSlots)
{
    // An all-zero record is a valid empty list; the first add stamps the magic number and
    // allocates the slots.
    poly_list list = {};
    mat_cont_struc *p = square(0, 0, 100);
    ASSERT_EQ(mat__poly_list_add(&list, p), 0);
    EXPECT_EQ(list.magic, POLY_LIST_MAGIC);
    EXPECT_EQ(list.magic, 260306);
    EXPECT_EQ(list.num_alloc, 100);
    EXPECT_EQ(list.num, 1);
    EXPECT_EQ(list.polys[0], p);
    /* grows by 100 and takes contours too */
    for (int i = 1; i < 101; i++) {
        // Index 100 is the 101st element, so it doesn't fit the first 100 slots and forces the
        // growth to 200. Being even, it is also a contour.
        mat_cont_struc *e = nullptr;
        if (i % 2) {
            e = square(i, i, 10);
        } else {
            ASSERT_EQ(mat__cont_create(2, &e), 0);
        }
        ASSERT_EQ(mat__poly_list_add(&list, e), 0);
    }
    EXPECT_EQ(list.num, 101);
    EXPECT_EQ(list.num_alloc, 200);
    // The second argument 1 releases the elements along with the slots.
    ASSERT_EQ(mat__poly_list_free(&list, 1), 0);
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(list.num_alloc, 0);
    EXPECT_EQ(list.polys, nullptr);
    // The magic survives the free, unlike in the untouched zero list of the next test, where it
    // stays 0.
    EXPECT_EQ(list.magic, POLY_LIST_MAGIC);
    /* the emptied record can be filled again */
    ASSERT_EQ(mat__poly_list_add(&list, square(0, 0, 5)), 0);
    ASSERT_EQ(mat__poly_list_free(&list, 1), 0);
}

TEST_F(PolyList, FreeOfZeroListAndTruncate)
{
    poly_list list = {};
    ASSERT_EQ(mat__poly_list_free(&list, 1), 0);
    EXPECT_EQ(list.magic, 0);
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(list.num_alloc, 0);
    EXPECT_EQ(list.polys, nullptr);

    for (int i = 0; i < 5; i++)
        ASSERT_EQ(mat__poly_list_add(&list, square(i * 10, 0, 5)), 0);
    // Truncating to the current count is allowed and changes nothing; one more is refused.
    EXPECT_EQ(mat__poly_list_truncate(5, &list), 0);
    EXPECT_EQ(list.num, 5);
    log_recorder::clear();
    EXPECT_EQ(mat__poly_list_truncate(6, &list), 20001);
    EXPECT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(mat__poly_list_truncate(-1, &list), 20001);
    // Elements 2 to 4 are released by the call itself; the leak check at the end would report them
    // otherwise.
    EXPECT_EQ(mat__poly_list_truncate(2, &list), 0);
    EXPECT_EQ(list.num, 2);
    /* a shared element loses one holder only */
    mat_cont_struc *shared = list.polys[1];
    // Adds a second holder, so truncating the list to zero gives up only the list's share and the
    // test frees the last one.
    ASSERT_EQ(mat__cont_link(shared), 0);
    ASSERT_EQ(mat__poly_list_truncate(0, &list), 0);
    int holders = 0;
    ASSERT_EQ(tov__mem_link_get(shared, &holders), 0);
    EXPECT_EQ(holders, 1);
    mat__cont_free(shared);
    /* without free_polys the elements stay with the caller */
    mat_cont_struc *mine = square(0, 0, 7);
    ASSERT_EQ(mat__poly_list_add(&list, mine), 0);
    ASSERT_EQ(mat__poly_list_free(&list, 0), 0);
    EXPECT_EQ(MAT_REC_TYPE(mine), MAT_CONT_TYPE_POLY);
    mat__poly_free(mine);
}

TEST_F(PolyList, RefusedElementsAndLists)
{
    poly_list list = {};
    mat_cont_struc *open = nullptr;
    ASSERT_EQ(mat__poly_create(2, &open), 0);
    // A polygon that has not been closed is refused, and the list stays empty, so there is nothing
    // to free.
    EXPECT_EQ(mat__poly_list_add(&list, open), 20001);
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(mat__poly_list_add(nullptr, open), 20001);
    mat__poly_free(open);
    /* elements but no magic */
    poly_list bad = {};
    mat_cont_struc *p = square(0, 0, 10);
    bad.num = 1;
    bad.num_alloc = 1;
    // The slot array is a local variable here. The calls must refuse the record before they grow
    // or free it, as this address did not come from the memory manager.
    bad.polys = &p;
    EXPECT_EQ(mat__poly_list_add(&bad, p), 20001);
    EXPECT_EQ(mat__poly_list_truncate(0, &bad), 20001);
    EXPECT_EQ(mat__poly_list_free(&bad, 1), 20001);
    EXPECT_EQ(mat__poly_list_free(nullptr, 1), 20001);
    mat__poly_free(p);
}

void free_violations(mat_cont_violation_list *v)
{
    // Pointer and counts are reset as well, so the same record can be passed to the next call as
    // an empty list.
    TOV_FREE(v->item);
    v->item = nullptr;
    v->num = v->n_alloc = 0;
}

TEST_F(PolyList, ShortEdgeMarks)
{
    /* a square with one 5-unit edge: (0,0) (0,1000) (5,1000) (5,1005)...: use
     * a notch so that exactly the 5-unit edges are short */
    mat_cont_struc *p = build_pts({{0, 0}, {0, 1000}, {5, 1000}, {5, 1005}, {1000, 1005}, {1000, 0}});
    ASSERT_NE(p, nullptr);
    mat_cont_violation_list v = {};
    ASSERT_EQ(mat__poly_short_edge_marks(p, 0, 10, &v), 0);
    // Only the edges from (0, 1000) to (5, 1000) and on to (5, 1005) are shorter than 10.
    ASSERT_EQ(v.num, 2);
    EXPECT_EQ(v.item[0].type, 8);
    EXPECT_EQ(v.item[0].mark.type, MAT_SHAPE_POINT);
    EXPECT_EQ(v.item[0].mark.s.point.x, 2); /* (0 + 5) / 2, truncated */
    EXPECT_EQ(v.item[0].mark.s.point.y, 1000);
    EXPECT_EQ(v.item[1].mark.s.point.x, 5);
    // (1000 + 1005) / 2 is 1002.5, cut to 1002.
    EXPECT_EQ(v.item[1].mark.s.point.y, 1002);
    free_violations(&v);
    // With the second argument set, the search ends at the first mark.
    ASSERT_EQ(mat__poly_short_edge_marks(p, 1, 10, &v), 0);
    EXPECT_EQ(v.num, 1);
    free_violations(&v);
    // The limit is exclusive: edges of length 5 are not short for a limit of 5.
    ASSERT_EQ(mat__poly_short_edge_marks(p, 0, 5, &v), 0);
    EXPECT_EQ(v.num, 0);
    free_violations(&v);
    mat__poly_free(p);
    /* an arc's length is radius times sweep */
    PEdge a, b;
    a.p = {0, 0};
    a.arc = true;
    a.c = {3, 0};
    a.cw = true;
    b.p = {6, 0};
    p = build_poly({a, b}); /* half circle r 3: length 9 */
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mat__poly_short_edge_marks(p, 0, 10, &v), 0);
    // The half circle is 3 pi, about 9.4 units, and the closing segment is 6, so both are under
    // 10. With a limit of 7 only the segment remains.
    EXPECT_EQ(v.num, 2);
    free_violations(&v);
    ASSERT_EQ(mat__poly_short_edge_marks(p, 0, 7, &v), 0);
    EXPECT_EQ(v.num, 1);
    free_violations(&v);
    mat__poly_free(p);
    mat_cont_struc *open = nullptr;
    ASSERT_EQ(mat__poly_create(2, &open), 0);
    EXPECT_EQ(mat__poly_short_edge_marks(open, 0, 10, &v), 20001);
    mat__poly_free(open);
}

TEST_F(PolyList, NarrowEdgeMarks)
{
    /* a slot 5 wide and 1000 long: each 5-unit edge marked at its middle */
    mat_cont_struc *p = build_pts({{0, 0}, {0, 1000}, {5, 1000}, {5, 0}});
    ASSERT_NE(p, nullptr);
    mat_cont_violation_list v = {};
    // Both 5-unit ends are marked; the middle x of 2.5 is cut to 2.
    ASSERT_EQ(mat__poly_narrow_edge_marks(p, 0, 10, 10, &v), 0);
    ASSERT_EQ(v.num, 2);
    EXPECT_EQ(v.item[0].type, 7);
    EXPECT_EQ(v.item[0].mark.s.point.x, 2);
    EXPECT_EQ(v.item[0].mark.s.point.y, 1000);
    EXPECT_EQ(v.item[1].mark.s.point.x, 2);
    EXPECT_EQ(v.item[1].mark.s.point.y, 0);
    free_violations(&v);
    ASSERT_EQ(mat__poly_narrow_edge_marks(p, 1, 10, 10, &v), 0);
    EXPECT_EQ(v.num, 1);
    free_violations(&v);
    /* a wider slot is not narrow */
    mat__poly_free(p);
    p = build_pts({{0, 0}, {0, 1000}, {50, 1000}, {50, 0}});
    ASSERT_EQ(mat__poly_narrow_edge_marks(p, 0, 10, 10, &v), 0);
    EXPECT_EQ(v.num, 0);
    mat__poly_free(p);
    /* a triangle never */
    p = build_pts({{0, 0}, {0, 1000}, {5, 0}});
    // Limits far above the 5-unit edge show that the triangle isn't spared because of its size.
    ASSERT_EQ(mat__poly_narrow_edge_marks(p, 0, 1000, 1000, &v), 0);
    EXPECT_EQ(v.num, 0);
    mat__poly_free(p);
    /* a short edge at a spike tip whose end lies near the previous edge */
    p = build_pts({{0, 0}, {0, 1000}, {500, 1000}, {500, 2000}, {503, 2000}, {503, 1000}, {1000, 1000}, {1000, 0}});
    ASSERT_EQ(mat__poly_narrow_edge_marks(p, 0, 10, 10, &v), 0);
    // Only the tip from (500, 2000) to (503, 2000) is marked. The foot of the spike is open, so
    // there is no short edge at y 1000.
    ASSERT_EQ(v.num, 1);
    EXPECT_EQ(v.item[0].mark.s.point.x, 501);
    EXPECT_EQ(v.item[0].mark.s.point.y, 2000);
    free_violations(&v);
    mat__poly_free(p);
}

TEST_F(PolyList, PushViolationGrowth)
{
    mat_cont_violation_list v = {};
    point q = {1, 2};
    std::vector<int> allocs;
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(mat__cont_push_violation(&v, 8, &q), 0);
        // Notes a capacity only when it changes, which leaves the growth steps: room triples from
        // 1 to 3, 9 and 27, and 20 entries need the last.
        if (allocs.empty() || allocs.back() != v.n_alloc)
            allocs.push_back(v.n_alloc);
    }
    std::vector<int> want = {1, 3, 9, 27};
    EXPECT_EQ(allocs, want);
    EXPECT_EQ(v.num, 20);
    // A missing list is reported as 19001, not the 20001 that the polygon list calls return.
    EXPECT_EQ(mat__cont_push_violation(nullptr, 8, &q), 19001);
    free_violations(&v);
}

} // namespace
