/* Contour records: lifecycle, appends, accessors, classification. */
#include <gtest/gtest.h>

#include <math.h>

#include "mat/contour/mat_cont.h"
#include "tov/tov_2d.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"

// Exercises the record arrays that hold contours: creating, linking, copying, appending, walking,
// comparing, measuring and classifying them. Record 0 is the header and record 1 the box. Polygons
// follow, each with its own header, box and edges, so a rectangle takes six records and three of
// them start at 2, 8 and 14. Tests check status, outputs and logged text: 19001 stands for a
// refused argument or record, 19002 for lack of memory. SetUp empties the log and counts live
// blocks, and TearDown demands the same count, so a test must free what it builds.
class ContTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_clear();
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

TEST_F(ContTest, CreateChecksAndEmptyContour)
{
    mat_cont_struc *c = nullptr;
    // A contour needs at least two records, one for its header and one for its box. The refusal
    // leaves c null.
    EXPECT_EQ(mat__cont_create(1, &c), 19001);
    EXPECT_EQ(log_internal_count("nalloc >=2"), 1);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(mat__cont_create(2, nullptr), 19001);
    EXPECT_EQ(log_internal_count("((unsigned int)(cont_p) > 1000)"), 1);

    ASSERT_EQ(mat__cont_create(2, &c), 0);
    EXPECT_EQ(MAT_REC_TYPE(&c[0]), MAT_CONT_TYPE_HDR);
    EXPECT_EQ(c[0].e.hdr.nrec, 2);
    EXPECT_EQ(c[0].e.hdr.nalloc, 2);
    EXPECT_EQ(c[0].e.hdr.h_ind_id, -1);
    EXPECT_EQ(c[0].e.hdr.flags, 0);
    EXPECT_EQ(c[0].e.hdr.ndel, 0);
    EXPECT_EQ(MAT_REC_TYPE(&c[1]), MAT_CONT_TYPE_LIM);
    EXPECT_EQ(c[1].e.lim.xff, 0);
    EXPECT_EQ(c[1].e.lim.yff, 0);
    limits l;
    ASSERT_EQ(mat__cont_get_cont_limits(c, &l), 0);
    // The empty box is inside out, with minima above maxima, so merging the first polygon's box by
    // minimum and maximum replaces it whole. The maxima are -INT_MAX, one above INT_MIN.
    EXPECT_EQ(l.x_min, INT_MAX);
    EXPECT_EQ(l.y_min, INT_MAX);
    EXPECT_EQ(l.x_max, -2147483647);
    EXPECT_EQ(l.y_max, -2147483647);
    int type = 0;
    ASSERT_EQ(mat__cont_get_type(c, &type), 0);
    EXPECT_EQ(type, MAT_CONT_KIND_EMPTY);
    EXPECT_EQ(mat__cont_free(c), 0);
}

TEST_F(ContTest, FreeOfSmallPointersDoesNothing)
{
    EXPECT_EQ(mat__cont_free(nullptr), 0);
    // 1000 is the largest value that the condition pointer > 1000 rejects. Free takes such a
    // pointer as nothing to free, with status 0 and no log record, where link or create would
    // answer 19001.
    EXPECT_EQ(mat__cont_free((mat_cont_struc *)(uintptr_t)1000), 0);
    EXPECT_TRUE(log_records().empty());
}

TEST_F(ContTest, LinkOnceFreeTwice)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10, 10, true)});
    int before = live_blocks();
    ASSERT_EQ(mat__cont_link(c), 0);
    int holders = 0;
    ASSERT_EQ(tov__mem_link_get(c, &holders), 0);
    EXPECT_EQ(holders, 2);
    // With two holders the first free only lowers the link count to 1, and the block stays for the
    // other holder. The second free releases it.
    EXPECT_EQ(mat__cont_free(c), 0);
    EXPECT_EQ(live_blocks(), before);
    ASSERT_EQ(tov__mem_link_get(c, &holders), 0);
    EXPECT_EQ(holders, 1);
    EXPECT_EQ(mat__cont_free(c), 0);
    EXPECT_EQ(live_blocks(), before - 1);

    mat_cont_struc bad[2];
    memset(bad, 0, sizeof bad);
    MAT_REC_SET_TYPE(&bad[0], MAT_CONT_TYPE_SEG);
    EXPECT_EQ(mat__cont_link(bad), 19001);
    EXPECT_EQ(log_internal_count(MAT_CONT_OR_POLY_TEXT("contour_p")), 1);
}

TEST_F(ContTest, AppendGrowsByRunPlusHundred)
{
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cont_create(2, &c), 0);
    // The mark is set on the empty contour so that the append can be seen to clear it: a contour
    // that gained a polygon no longer counts as ordered.
    MAT_HDR_SET_INH(c, 1);
    mat_cont_struc *p = fx_poly_pts({{0, 0}, {0, 10}, {5, 20}, {10, 20}, {20, 10}, {20, 0}, {15, -5}, {5, -5}}, true);
    p[0].e.poly.next_isl = 77;
    ASSERT_EQ(p[0].e.poly.nedge, 8);
    ASSERT_EQ(mat__cont_add_phys_poly(p, &c), 0);
    // Eight edges and two leading records make a run of 10. The 2 records in use grow by 10 plus
    // 100 spare to 112, of which 12 are used.
    EXPECT_EQ(c[0].e.hdr.nalloc, 112);
    EXPECT_EQ(c[0].e.hdr.nrec, 12);
    EXPECT_EQ(MAT_HDR_GET_INH(c), 0);
    EXPECT_EQ(c[2].e.poly.next_isl, 77);
    EXPECT_EQ(c[2].e.poly.flags, p[0].e.poly.flags);
    limits l = c[1].e.lim.limits;
    EXPECT_EQ(l.x_min, 0);
    EXPECT_EQ(l.y_min, -5);
    EXPECT_EQ(l.x_max, 20);
    EXPECT_EQ(l.y_max, 20);
    /* A second append fits in the spare room: no growth. */
    ASSERT_EQ(mat__cont_add_phys_poly(p, &c), 0);
    EXPECT_EQ(c[0].e.hdr.nalloc, 112);
    EXPECT_EQ(c[0].e.hdr.nrec, 22);
    EXPECT_EQ(memcmp(&c[12], p, 10 * sizeof(mat_cont_struc)), 0);

    /* Copy of a polygon of the contour to its end: the box is not touched. */
    c[1].e.lim.limits = (limits)MAT_LIMITS_EMPTY_INIT;
    // Index 12 is the header of the second copy, at 2 + 10; the new copy goes to record 22. The
    // box was emptied just before, so the INT_MAX below shows that this call does not widen it,
    // unlike mat__cont_add_phys_poly.
    ASSERT_EQ(mat_cont_copy_poly_to_end(12, &c), 0);
    EXPECT_EQ(c[0].e.hdr.nrec, 32);
    EXPECT_EQ(memcmp(&c[22], p, 10 * sizeof(mat_cont_struc)), 0);
    EXPECT_EQ(c[1].e.lim.limits.x_min, INT_MAX);
    EXPECT_EQ(mat_cont_copy_poly_to_end(0, &c), 19001);
    EXPECT_EQ(log_internal_count("index > 0 && index < (((mat_cont_struc *) (cont))->e.hdr.nrec)"), 1);
    // Index 3 is in range but holds the first polygon's box record instead of a polygon header, so
    // it is refused too.
    EXPECT_EQ(mat_cont_copy_poly_to_end(3, &c), 19001);
    mat__cont_free(p);
    mat__cont_free(c);
}

TEST_F(ContTest, CopyToEndFromInsideTheMovingArray)
{
    /* The array must grow while the source polygon lies inside it. */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10, 10, true)});
    int nalloc = c[0].e.hdr.nalloc;
    // Copies until fewer than six records are spare, so the next copy is bound to grow the array.
    for (int i = 0; c[0].e.hdr.nrec + 6 <= nalloc; i++)
        ASSERT_EQ(mat_cont_copy_poly_to_end(2, &c), 0);
    // The source at record 2 lies in the block that growth may move, so it has to be found again
    // by index, not through a pointer into the old block.
    ASSERT_EQ(mat_cont_copy_poly_to_end(2, &c), 0);
    EXPECT_GT(c[0].e.hdr.nalloc, nalloc);
    int n = c[0].e.hdr.nrec;
    EXPECT_EQ(memcmp(&c[n - 6], &c[2], 6 * sizeof(mat_cont_struc)), 0);
    mat__cont_free(c);
}

TEST_F(ContTest, AppendFailureLeavesContour)
{
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cont_create(2, &c), 0);
    mat_cont_struc *p = fx_rect(0, 0, 10, 10, true);
    // Kept to show that a failed growth leaves the caller's pointer and counts as they were, so
    // the contour can still be used and freed.
    mat_cont_struc *old = c;
    tov__mem_test_fail_heap(2); /* the allocation and its one retry */
    EXPECT_EQ(mat__cont_add_phys_poly(p, &c), 19002);
    tov__mem_test_fail_heap(0);
    EXPECT_EQ(c, old);
    EXPECT_EQ(c[0].e.hdr.nrec, 2);
    EXPECT_EQ(c[0].e.hdr.nalloc, 2);
    EXPECT_EQ(log_internal_count("((unsigned int)(cont) > 1000)"), 1);

    /* Growth to a size the memory service cannot take fails the same way
     * (the polygon's edges are never read: only its header is real, and it
     * claims the records of its run). */
    mat_cont_struc huge[2];
    memset(huge, 0, sizeof huge);
    MAT_REC_SET_TYPE(&huge[0], MAT_CONT_TYPE_POLY);
    MAT_REC_SET_TYPE(&huge[1], MAT_CONT_TYPE_LIM);
    // The first count asks for 67108800 + 2 records for the run, 2 in use and 100 spare, 67108904
    // in all. The second has a run of INT_MAX, so adding the two used records already leaves the
    // int range; a sum that wrapped to a small size must not pass as a valid growth.
    const int huge_nedge[] = {67108800, INT_MAX - 2};
    for (int nedge : huge_nedge) {
        log_clear();
        huge[0].e.poly.nedge = nedge;
        huge[0].e.poly.nalloc = nedge + 2;
        EXPECT_EQ(mat__cont_add_phys_poly(huge, &c), 19002) << nedge;
        EXPECT_EQ(log_internal_count("((unsigned int)(cont) > 1000)"), 1) << nedge;
        int internal = 0;
        for (const LogRecord &r : log_records())
            internal += r.type == "INTERNAL";
        EXPECT_EQ(internal, 1) << nedge;
        EXPECT_EQ(c, old);
        EXPECT_EQ(c[0].e.hdr.nrec, 2);
        EXPECT_EQ(c[0].e.hdr.nalloc, 2);
    }
    /* A run no polygon can hold is refused before any growth. */
    log_clear();
    // Here nedge + 2 is past INT_MAX, so no nalloc can cover it: the polygon itself is refused
    // with 19001, not the growth with 19002.
    huge[0].e.poly.nedge = INT_MAX;
    huge[0].e.poly.nalloc = INT_MAX;
    EXPECT_EQ(mat__cont_add_phys_poly(huge, &c), 19001);
    EXPECT_EQ(log_internal_count("nedge + 2 <= nalloc"), 1);
    EXPECT_EQ(log_records().size(), 1u);
    EXPECT_EQ(c, old);
    mat__cont_free(p);
    mat__cont_free(c);
}

TEST_F(ContTest, DuplicateTakesUsedRecordsOnly)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(10, 10, 20, 20, false),
                                 fx_rect(30, 30, 40, 40, false)});
    MAT_HDR_SET_INH(c, 1);
    c[0].e.hdr.ndel = 3;
    c[0].e.hdr.h_ind_id = 5; /* a hole index handle, never dereferenced here */
    int type = 0;
    ASSERT_EQ(mat__cont_get_type(c, &type), 0);
    EXPECT_EQ(type, MAT_CONT_KIND_IND_ONE);
    char ind = 0;
    ASSERT_EQ(mat__cont_is_ind_inh(c, &ind), 0);
    EXPECT_EQ(ind, 1);

    mat_cont_struc *d = nullptr;
    ASSERT_EQ(mat__cont_dup(c, &d), 0);
    // Two leading records and three runs of six make 20; spare room in the source is not copied.
    EXPECT_EQ(d[0].e.hdr.nalloc, 20);
    EXPECT_EQ(d[0].e.hdr.nrec, 20);
    // The copy gets no index handle, since two headers with one handle would both delete the index
    // on their last free. The hierarchy mark is kept, so the kind falls from IND_ONE to INH_ONE.
    EXPECT_EQ(d[0].e.hdr.h_ind_id, -1);
    EXPECT_EQ(MAT_HDR_GET_INH(d), 1);
    EXPECT_EQ(d[0].e.hdr.ndel, 3);
    EXPECT_EQ(memcmp(&d[1], &c[1], 19 * sizeof(mat_cont_struc)), 0);
    ASSERT_EQ(mat__cont_get_type(d, &type), 0);
    EXPECT_EQ(type, MAT_CONT_KIND_INH_ONE);
    ASSERT_EQ(mat__cont_is_ind_inh(d, &ind), 0);
    EXPECT_EQ(ind, 0);

    /* A polygon copy. */
    mat_cont_struc *p = fx_rect(0, 0, 5, 5, false), *pd = nullptr;
    ASSERT_EQ(mat__cont_dup(p, &pd), 0);
    EXPECT_EQ(pd[0].e.poly.nalloc, 6);
    EXPECT_EQ(memcmp(&pd[1], &p[1], 5 * sizeof(mat_cont_struc)), 0);

    // Handle 5 was made up. It has to go before the free, because the last free deletes the index
    // that the header names.
    c[0].e.hdr.h_ind_id = -1;
    mat__cont_free(c);
    mat__cont_free(d);
    mat__cont_free(p);
    mat__cont_free(pd);
}

TEST_F(ContTest, NineKinds)
{
    struct Case {
        const char *name;
        std::vector<bool> islands; /* polygon kinds in record order */
        bool inh;
        int ind;
        int expect;
    };
    // The polygon count comes first: a lone hole stays ONE_POLY even with mark and index. Without
    // holes the kind is ISLANDS, marked or not. Otherwise an index gives the IND kinds and the
    // mark alone the INH kinds, one or many by the number of islands; without either the contour
    // is MIXED.
    const Case cases[] = {
        {"empty", {}, false, -1, MAT_CONT_KIND_EMPTY},
        {"one island", {true}, false, -1, MAT_CONT_KIND_ONE_POLY},
        {"one hole", {false}, true, 4, MAT_CONT_KIND_ONE_POLY},
        {"islands", {true, true, true}, false, -1, MAT_CONT_KIND_ISLANDS},
        {"islands inh", {true, true}, true, -1, MAT_CONT_KIND_ISLANDS},
        {"inh one", {true, false, false}, true, -1, MAT_CONT_KIND_INH_ONE},
        {"inh many", {true, false, true, false}, true, -1, MAT_CONT_KIND_INH_MANY},
        {"ind one", {true, false}, true, 3, MAT_CONT_KIND_IND_ONE},
        {"ind many", {true, false, true}, true, 3, MAT_CONT_KIND_IND_MANY},
        {"mixed", {false, true}, false, -1, MAT_CONT_KIND_MIXED},
    };
    for (const Case &k : cases) {
        std::vector<mat_cont_struc *> polys;
        int x = 0;
        for (bool isl : k.islands) {
            // The rectangles lie side by side, 10 wide at steps of 20, so no hole is inside an
            // island: the kind follows from flags and counts, not from geometry.
            polys.push_back(fx_rect(x, 0, x + 10, 10, isl));
            x += 20;
        }
        mat_cont_struc *c = fx_cont(polys);
        MAT_HDR_SET_INH(c, k.inh);
        c[0].e.hdr.h_ind_id = k.ind;
        int type = 0;
        ASSERT_EQ(mat__cont_get_type(c, &type), 0) << k.name;
        EXPECT_EQ(type, k.expect) << k.name;
        c[0].e.hdr.h_ind_id = -1;
        mat__cont_free(c);
    }
    mat_cont_struc *p = fx_rect(0, 0, 10, 10, false);
    int type = 0;
    ASSERT_EQ(mat__cont_get_type(p, &type), 0);
    EXPECT_EQ(type, MAT_CONT_KIND_POLY);
    mat__cont_free(p);

    /* Holes and a hole index without the hierarchy mark is a broken contour. */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(10, 10, 20, 20, false)});
    c[0].e.hdr.h_ind_id = 2;
    EXPECT_EQ(mat__cont_get_type(c, &type), 19001);
    EXPECT_EQ(log_internal_count("(((mat_cont_struc *) (cont))->e.hdr.flags.is_inh)"), 1);
    c[0].e.hdr.h_ind_id = -1;
    mat__cont_free(c);
}

/* A contour whose second polygon was deleted: its records are DEL. */
static mat_cont_struc *cont_with_deleted()
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(10, 10, 20, 20, false),
                                 fx_rect(30, 30, 40, 40, false)});
    // Records 8 to 13 are the whole second polygon: header, box and four edges. As its header is
    // no longer a polygon, a walk has to pass these records without relying on a run length.
    for (int i = 8; i < 14; i++)
        MAT_REC_SET_TYPE(&c[i], MAT_CONT_TYPE_DEL);
    return c;
}

TEST_F(ContTest, PolygonAccess)
{
    mat_cont_struc *c = cont_with_deleted();
    mat_cont_struc *poly = nullptr;
    // -1 asks for no polygon and gives success with a null result, not a refusal.
    ASSERT_EQ(mat__cont_get_poly(c, -1, &poly), 0);
    EXPECT_EQ(poly, nullptr);
    ASSERT_EQ(mat__cont_get_poly(c, 14, &poly), 0);
    EXPECT_EQ(poly, &c[14]);
    // 20 is nrec, the first index outside. Index 3 below is inside but holds a box record, and is
    // refused as well.
    EXPECT_EQ(mat__cont_get_poly(c, 20, &poly), 19001);
    EXPECT_EQ(log_internal_count("np >= 0 && np < (((mat_cont_struc *) (cont))->e.hdr.nrec)"), 1);
    EXPECT_EQ(mat__cont_get_poly(c, 3, &poly), 19001);
    ASSERT_EQ(mat__cont_get_first_poly(c, &poly), 0);
    EXPECT_EQ(poly, &c[2]);

    // The walk starts from 0, and idx then holds the record of the polygon handed out. It goes
    // from 2 to 14 past the deleted run and ends with a null polygon and idx at -1.
    int idx = 0;
    std::vector<int> seen;
    for (;;) {
        ASSERT_EQ(mat__cont_get_next_poly(c, &idx, &poly), 0);
        if (!poly)
            break;
        EXPECT_EQ(poly, &c[idx]);
        seen.push_back(idx);
    }
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(seen, (std::vector<int>{2, 14}));

    mat_cont_poly_entry *list = nullptr;
    int num = 0, count = 0;
    // The list is a block of its own that the caller frees with tov__mem_free. For an empty
    // contour it is null with num 0.
    ASSERT_EQ(mat__cont_get_sorted_poly(c, &list, &num), 0);
    ASSERT_EQ(num, 2);
    EXPECT_EQ(list[0].nr, 2);
    EXPECT_EQ(list[0].is_island, 1);
    EXPECT_EQ(list[1].nr, 14);
    EXPECT_EQ(list[1].is_island, 0);
    tov__mem_free(list, 1, __FILE__, __LINE__);
    ASSERT_EQ(mat__cont_count_poly(c, &count), 0);
    EXPECT_EQ(count, 2);
    int nh = -1, ni = -1, ne = -1;
    ASSERT_EQ(mat__cont_holes_isls(c, &nh, &ni, &ne), 0);
    EXPECT_EQ(nh, 1);
    EXPECT_EQ(ni, 1);
    // Two live rectangles have four edges each; the deleted one adds nothing. The next call shows
    // that unwanted outputs may be null.
    EXPECT_EQ(ne, 8);
    ASSERT_EQ(mat__cont_holes_isls(c, nullptr, &ni, nullptr), 0);

    mat_cont_struc *empty = nullptr;
    mat__cont_create(2, &empty);
    ASSERT_EQ(mat__cont_get_sorted_poly(empty, &list, &num), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(num, 0);
    // Asking an empty contour for its first polygon is an error, whereas listing its polygons
    // succeeds with none.
    EXPECT_EQ(mat__cont_get_first_poly(empty, &poly), 19001);
    EXPECT_EQ(log_internal_count("nr < nrec"), 1);

    /* A free-standing polygon answers itself. */
    mat_cont_struc *p = fx_rect(0, 0, 5, 5, false);
    // A free-standing polygon looks nothing up, so 12345 and even -1 give the polygon itself,
    // where the contour above refuses an index past nrec and answers null for -1.
    ASSERT_EQ(mat__cont_get_poly(p, 12345, &poly), 0);
    EXPECT_EQ(poly, p);
    ASSERT_EQ(mat__cont_get_poly(p, -1, &poly), 0);
    EXPECT_EQ(poly, p);
    // For a bare polygon idx works as a counter: 0 hands the polygon out and becomes 1, the next
    // call answers null and leaves 2.
    idx = 0;
    ASSERT_EQ(mat__cont_get_next_poly(p, &idx, &poly), 0);
    EXPECT_EQ(poly, p);
    EXPECT_EQ(idx, 1);
    ASSERT_EQ(mat__cont_get_next_poly(p, &idx, &poly), 0);
    EXPECT_EQ(poly, nullptr);
    EXPECT_EQ(idx, 2);
    /* The largest index neither wraps nor reaches outside the array. */
    idx = INT_MAX;
    ASSERT_EQ(mat__cont_get_next_poly(p, &idx, &poly), 0);
    EXPECT_EQ(poly, nullptr);
    EXPECT_EQ(idx, INT_MAX);
    idx = INT_MAX;
    // poly starts as p, so the null shows that the call clears it. The contour ends its walk with
    // idx at -1, whereas the bare polygon above keeps INT_MAX instead of adding one.
    poly = p;
    ASSERT_EQ(mat__cont_get_next_poly(c, &idx, &poly), 0);
    EXPECT_EQ(poly, nullptr);
    EXPECT_EQ(idx, -1);
    ASSERT_EQ(mat__cont_get_sorted_poly(p, &list, &num), 0);
    ASSERT_EQ(num, 1);
    EXPECT_EQ(list[0].nr, 0);
    EXPECT_EQ(list[0].is_island, 0);
    tov__mem_free(list, 1, __FILE__, __LINE__);
    ASSERT_EQ(mat__cont_holes_isls(p, &nh, &ni, &ne), 0);
    EXPECT_EQ(nh, 1);
    EXPECT_EQ(ni, 0);
    EXPECT_EQ(ne, 4);
    int nrec = 0;
    ASSERT_EQ(mat__cont_get_nrec(p, &nrec), 0);
    EXPECT_EQ(nrec, 6);

    mat_cont_struc bad[2];
    memset(bad, 0, sizeof bad);
    MAT_REC_SET_TYPE(&bad[0], MAT_CONT_TYPE_SEG);
    EXPECT_EQ(mat__cont_get_poly(bad, 0, &poly), 19001);
    EXPECT_EQ(log_internal_count("type != type"), 1);

    mat__cont_free(p);
    mat__cont_free(empty);
    mat__cont_free(c);
}

TEST_F(ContTest, EdgeIteratorSkipsDeleted)
{
    mat_cont_struc *c = cont_with_deleted();
    int serial = 0;
    mat_cont_struc edge;
    std::vector<int> starts;
    for (;;) {
        ASSERT_EQ(mat__cont_get_next_edge(c, &serial, &edge), 0);
        if (serial == -1)
            break;
        // serial is where the next search starts, one past the edge handed out, so the edge itself
        // is at serial - 1. That gives 4 to 7 and 16 to 19; headers, boxes and the deleted run are
        // passed over.
        starts.push_back(serial - 1);
    }
    EXPECT_EQ(starts, (std::vector<int>{4, 5, 6, 7, 16, 17, 18, 19}));

    serial = -1;
    // The pattern would reveal a write to edge. A finished iterator leaves the edge alone, and -1
    // stays -1 instead of starting again.
    memset(&edge, 0x5a, sizeof edge);
    mat_cont_struc untouched = edge;
    ASSERT_EQ(mat__cont_get_next_edge(c, &serial, &edge), 0);
    EXPECT_EQ(serial, -1);
    EXPECT_EQ(memcmp(&edge, &untouched, sizeof edge), 0);
    serial = 20;
    ASSERT_EQ(mat__cont_get_next_edge(c, &serial, &edge), 0);
    EXPECT_EQ(serial, -1);

    serial = 0;
    point pt;
    ASSERT_EQ(mat__cont_get_next_point(c, &serial, &pt), 0);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 0);
    EXPECT_EQ(serial, 5);
    serial = 19;
    ASSERT_EQ(mat__cont_get_next_point(c, &serial, &pt), 0);
    EXPECT_EQ(serial, 20);
    // Record 19 was the last edge, so the next call finds nothing, sets serial to -1 and keeps the
    // old point.
    point before = pt;
    ASSERT_EQ(mat__cont_get_next_point(c, &serial, &pt), 0);
    EXPECT_EQ(serial, -1);
    EXPECT_EQ(pt.x, before.x);
    EXPECT_EQ(pt.y, before.y);

    // A type the iterator does not accept. Record 16 still comes out, and the error appears when
    // the walk reaches 17. The type is put back before the free.
    MAT_REC_SET_TYPE(&c[17], 9);
    serial = 16;
    EXPECT_EQ(mat__cont_get_next_edge(c, &serial, &edge), 0);
    EXPECT_EQ(mat__cont_get_next_edge(c, &serial, &edge), 19001);
    EXPECT_EQ(log_internal_count("type != type"), 1);
    MAT_REC_SET_TYPE(&c[17], MAT_CONT_TYPE_SEG);
    mat__cont_free(c);
}

TEST_F(ContTest, EdgesToShapes)
{
    FxEdge e0, e1, e2;
    e0.p = {0, 0};
    e1.p = {100, 0};
    e1.is_arc = true;
    e1.c = {50, 0};
    e1.cw = false;
    e2.p = {0, 0};
    /* A half disc: segment along the x axis, then the arc back over the top. */
    mat_cont_struc *p = fx_poly({e0, e1}, false);
    (void)e2;
    shape *shapes = nullptr;
    int n = -1;
    ASSERT_EQ(mat__cont_edges2shapes(p, 0, &shapes, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(shapes[0].type, MAT_SHAPE_SEG);
    EXPECT_EQ(shapes[0].s.seg.pe.x, 100);
    EXPECT_EQ(shapes[1].type, MAT_SHAPE_CURVE);
    EXPECT_EQ(shapes[1].s.curve.pc.x, 50);
    tov__mem_free(shapes, 1, __FILE__, __LINE__);

    // A radius above 0 turns the bare SEG and CURVE into the strokes LINE and ARC. Their w is 2 *
    // 7 = 14 and reads back as radius 7 with a round cap, so that cap adds nothing to the number.
    ASSERT_EQ(mat__cont_edges2shapes(p, 7, &shapes, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(shapes[0].type, MAT_SHAPE_LINE);
    EXPECT_EQ(shapes[0].s.line.w, 14u);
    EXPECT_EQ(MAT_W_GET_R(shapes[0].s.line.w), 7);
    EXPECT_EQ(MAT_W_GET_CAP(shapes[0].s.line.w), MAT_CAP_ROUND);
    EXPECT_EQ(shapes[1].type, MAT_SHAPE_ARC);
    EXPECT_EQ(shapes[1].s.arc.w, 14u);
    EXPECT_EQ(shapes[1].s.arc.pe.x, 0);
    tov__mem_free(shapes, 1, __FILE__, __LINE__);

    EXPECT_EQ(mat__cont_edges2shapes(p, -1, &shapes, &n), 19001);
    EXPECT_EQ(log_internal_count("r >= 0"), 1);

    mat_cont_struc *empty = nullptr;
    mat__cont_create(2, &empty);
    shapes = (shape *)(uintptr_t)1;
    ASSERT_EQ(mat__cont_edges2shapes(empty, 0, &shapes, &n), 0);
    EXPECT_EQ(shapes, nullptr);
    EXPECT_EQ(n, 0);

    shape s;
    ASSERT_EQ(mat__cont_edge2shape(&p[2], &s), 0);
    EXPECT_EQ(s.type, MAT_SHAPE_SEG);
    // Record 2 is the first edge of a bare polygon, but record 1 is its box and cannot become a
    // shape.
    EXPECT_EQ(mat__cont_edge2shape(&p[1], &s), 19001);
    EXPECT_EQ(log_internal_count("(((mat_cont_struc *) (edge))->flags.type) & 0"), 1);
    mat__cont_free(empty);
    mat__cont_free(p);
}

TEST_F(ContTest, CompareWithTolerance)
{
    FxEdge a, b, c;
    a.p = {0, 0};
    b.p = {0, 100};
    c.p = {100, 100};
    c.is_arc = true;
    c.c = {50, 50};
    c.cw = true;
    // Records 0 to 3 are the headers and boxes of contour and polygon. The edges are 4 and 5, both
    // segments, and 6, the arc; the changes below go by these indices.
    mat_cont_struc *c1 = fx_cont({fx_poly({a, b, c}, true)});
    mat_cont_struc *c2 = nullptr;
    ASSERT_EQ(mat__cont_dup(c1, &c2), 0);
    char eq = 9;

    c2[1].e.lim.xff = 77;                           /* not compared */
    MAT_POLY_SET_CHECKED(&c2[2], 0);                /* not compared */
    MAT_CURVE_SET_CONVEXITY(c2[6].e.curve.flags, 1); /* not compared */
    c2[0].e.hdr.ndel = 4;                           /* HDR not compared */
    ASSERT_EQ(mat__cont_compare(c1, c2, 0.0, &eq), 0);
    EXPECT_EQ(eq, 1);

    // Moved by 2, the point is unequal at tolerance 1.0 and equal at 2.0, so the bound itself is
    // included.
    c2[4].e.seg.ps.x += 2;
    ASSERT_EQ(mat__cont_compare(c1, c2, 1.0, &eq), 0);
    EXPECT_EQ(eq, 0);
    ASSERT_EQ(mat__cont_compare(c1, c2, 2.0, &eq), 0);
    EXPECT_EQ(eq, 1);

    // The turning direction has to match exactly, as does the island flag below; a tolerance of 10
    // does not bridge either.
    MAT_CURVE_SET_CW(c2[6].e.curve.flags, 0);
    ASSERT_EQ(mat__cont_compare(c1, c2, 10.0, &eq), 0);
    EXPECT_EQ(eq, 0);
    MAT_CURVE_SET_CW(c2[6].e.curve.flags, 1);
    MAT_POLY_SET_ISLAND(&c2[2], 0);
    ASSERT_EQ(mat__cont_compare(c1, c2, 10.0, &eq), 0);
    EXPECT_EQ(eq, 0);
    MAT_POLY_SET_ISLAND(&c2[2], 1);

    // This contour has eight records against seven, and a different length makes contours unequal
    // even at a tolerance of 1e9.
    mat_cont_struc *c3 = fx_cont({fx_rect(0, 0, 1, 1, true)});
    ASSERT_EQ(mat__cont_compare(c1, c3, 1e9, &eq), 0);
    EXPECT_EQ(eq, 0);
    EXPECT_EQ(mat__cont_compare(c1, c2, 0.0, nullptr), 19001);
    EXPECT_EQ(log_internal_count("((unsigned int)(equal_p) > 1000)"), 1);
    mat__cont_free(c1);
    mat__cont_free(c2);
    mat__cont_free(c3);
}

TEST_F(ContTest, AreaOfIslandsHolesAndArcs)
{
    // Islands add and holes subtract by their flag, wherever they lie: 10000 - 10000 is 0 although
    // the hole is beside the island. area starts at -1, so that 0 was written by the call.
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(200, 0, 300, 100, false)});
    double area = -1;
    ASSERT_EQ(mat__cont_calc_area(c, &area), 0);
    EXPECT_DOUBLE_EQ(area, 0.0);
    mat__cont_free(c);

    c = fx_cont({fx_rect(0, 0, 100, 50, true), fx_rect(10, 10, 20, 20, false)});
    ASSERT_EQ(mat__cont_calc_area(c, &area), 0);
    EXPECT_DOUBLE_EQ(area, 5000.0 - 100.0);
    mat__cont_free(c);

    /* Half disc of radius 1000 above the x axis, run clockwise: an island. */
    FxEdge s, a;
    // The polygon's two corners alone enclose nothing, so the whole area, pi * 1000 * 1000 / 2,
    // has to come from the arc, which runs clockwise over the top from (-1000, 0) to (1000, 0).
    s.p = {1000, 0};
    a.p = {-1000, 0};
    a.is_arc = true;
    a.c = {0, 0};
    a.cw = true;
    mat_cont_struc *p = fx_poly({s, a}, true);
    ASSERT_EQ(mat__cont_calc_area(p, &area), 0);
    EXPECT_NEAR(area, M_PI * 1000.0 * 1000.0 / 2.0, 1e-6);
    mat__cont_free(p);

    mat_cont_struc *empty = nullptr;
    mat__cont_create(2, &empty);
    ASSERT_EQ(mat__cont_calc_area(empty, &area), 0);
    EXPECT_EQ(area, 0.0);
    mat__cont_free(empty);
}

TEST_F(ContTest, Orderings)
{
    double d[] = {3.5, -1.0, 2.0};
    qsort(d, 3, sizeof(double), mat_cont_cmp_double);
    EXPECT_EQ(d[0], -1.0);
    EXPECT_EQ(d[2], 3.5);
    // A comparison by subtraction would overflow on INT_MAX and -INT_MAX and could sort them the
    // wrong way.
    int i[] = {INT_MAX, -INT_MAX, 0};
    qsort(i, 3, sizeof(int), mat_cont_cmp_int);
    EXPECT_EQ(i[0], -INT_MAX);
    EXPECT_EQ(i[2], INT_MAX);
    int pairs[][2] = {{1, 9}, {2, -3}, {3, 4}};
    qsort(pairs, 3, sizeof(pairs[0]), mat_cont_cmp_int2_second);
    EXPECT_EQ(pairs[0][0], 2);
    EXPECT_EQ(pairs[2][0], 1);
    // The smaller x_min goes first, then the smaller y_min: p3 at (0, 1), p2 at (0, 3), p1 at (5,
    // 0). The sorted array holds pointers, so the comparison gets pointers to pointers.
    mat_cont_struc *p1 = fx_rect(5, 0, 9, 9, true), *p2 = fx_rect(0, 3, 9, 9, true), *p3 = fx_rect(0, 1, 9, 9, true);
    mat_cont_struc *ps[] = {p1, p2, p3};
    qsort(ps, 3, sizeof(ps[0]), mat_cont_cmp_poly_box);
    EXPECT_EQ(ps[0], p3);
    EXPECT_EQ(ps[1], p2);
    EXPECT_EQ(ps[2], p1);
    mat__cont_free(p1);
    mat__cont_free(p2);
    mat__cont_free(p3);
}

TEST_F(ContTest, HoleIndexDeletedWithLastHolder)
{
    /* The index module keeps its table of handles for good: make it first. */
    int warm = -1;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &warm), 0);
    ASSERT_EQ(tov__2d_delete(warm), 0);
    // Counted again, since the handle table just made stays allocated and would look like a leak
    // in TearDown.
    blocks_ = live_blocks();
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(10, 10, 20, 20, false)});
    int id = -1;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    ASSERT_EQ(tov__2d_update(id, 0, 0, 0, 0, 8), 0);
    c[0].e.hdr.h_ind_id = id;
    MAT_HDR_SET_INH(c, 1);
    // A second holder keeps the two frees apart: the first must leave the index and the handle in
    // the header alone, the last deletes the index.
    ASSERT_EQ(mat__cont_link(c), 0);
    EXPECT_EQ(mat__cont_free(c), 0);
    tov_2d_info info;
    EXPECT_EQ(tov__2d_get_info(id, &info), 0) << "the index must outlive the first free";
    EXPECT_EQ(c[0].e.hdr.h_ind_id, id);
    log_clear();
    EXPECT_EQ(mat__cont_free(c), 0);
    EXPECT_TRUE(log_records().empty());
    EXPECT_NE(tov__2d_get_info(id, &info), 0) << "the last free deletes the index";
    log_clear();
}

/* Every operation that walks, copies or appends to a contour answers 19001
 * for a used-record count outside 2 .. nalloc (a free-standing polygon: a
 * negative edge count) instead of reading or writing beyond the array. */
TEST_F(ContTest, DamagedCountsAreRefused)
{
    const char *text = "nrec >= 2 && nrec <= nalloc";
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(10, 10, 20, 20, false)});
    mat_cont_struc *p = fx_rect(0, 0, 5, 5, true);
    const int nalloc = c[0].e.hdr.nalloc;
    const int bad_nrec[] = {nalloc + 1, nalloc + 40, INT_MAX, 1, 0, -7};
    for (int nrec : bad_nrec) {
        log_clear();
        c[0].e.hdr.nrec = nrec;
        // c_before and the null outputs show below that a refusal changes nothing: not the
        // caller's pointer, not the header counts, not an output pointer.
        mat_cont_struc *c_before = c, *out = nullptr;
        mat_cont_poly_entry *list = nullptr;
        shape *shapes = nullptr;
        int n = -1, serial = 0, idx = 0;
        mat_cont_struc edge;
        point pt;
        double area = 0;
        char eq = 0;
        EXPECT_EQ(mat__cont_dup(c, &out), 19001) << nrec;
        EXPECT_EQ(mat__cont_get_nrec(c, &n), 19001) << nrec;
        EXPECT_EQ(mat__cont_get_sorted_poly(c, &list, &n), 19001) << nrec;
        EXPECT_EQ(mat__cont_count_poly(c, &n), 19001) << nrec;
        EXPECT_EQ(mat__cont_get_poly(c, 2, &out), 19001) << nrec;
        EXPECT_EQ(mat__cont_get_first_poly(c, &out), 19001) << nrec;
        EXPECT_EQ(mat__cont_get_next_poly(c, &idx, &out), 19001) << nrec;
        EXPECT_EQ(mat__cont_get_next_edge(c, &serial, &edge), 19001) << nrec;
        EXPECT_EQ(mat__cont_get_next_point(c, &serial, &pt), 19001) << nrec;
        EXPECT_EQ(mat__cont_edges2shapes(c, 0, &shapes, &n), 19001) << nrec;
        EXPECT_EQ(mat__cont_holes_isls(c, &n, &n, &n), 19001) << nrec;
        EXPECT_EQ(mat__cont_calc_area(c, &area), 19001) << nrec;
        // Both operands are the same damaged contour, yet the call logs one record, as the first
        // refusal ends it. With the other 15 calls that makes the 16 counted below.
        EXPECT_EQ(mat__cont_compare(c, c, 0.0, &eq), 19001) << nrec;
        EXPECT_EQ(mat__cont_get_type(c, &n), 19001) << nrec;
        EXPECT_EQ(mat__cont_add_phys_poly(p, &c), 19001) << nrec;
        EXPECT_EQ(mat_cont_copy_poly_to_end(2, &c), 19001) << nrec;
        EXPECT_EQ(log_internal_count(text), 16) << nrec;
        EXPECT_EQ(c, c_before) << nrec;
        EXPECT_EQ(c[0].e.hdr.nrec, nrec) << nrec;
        EXPECT_EQ(c[0].e.hdr.nalloc, nalloc) << nrec;
        EXPECT_EQ(out, nullptr) << nrec;
        EXPECT_EQ(list, nullptr) << nrec;
        EXPECT_EQ(shapes, nullptr) << nrec;
    }
    c[0].e.hdr.nrec = 14;

    /* A free-standing polygon with a negative edge count. */
    log_clear();
    p[0].e.poly.nedge = -5;
    int n = 0, serial = 0;
    mat_cont_struc *out = nullptr;
    mat_cont_struc edge;
    EXPECT_EQ(mat__cont_get_nrec(p, &n), 19001);
    EXPECT_EQ(mat__cont_dup(p, &out), 19001);
    EXPECT_EQ(mat__cont_get_next_edge(p, &serial, &edge), 19001);
    EXPECT_EQ(log_internal_count("nedge >= 0"), 3);
    p[0].e.poly.nedge = 4;

    /* A polygon whose run reaches past the used records: copying it, handing
     * it out or summing its area would read beyond them. */
    log_clear();
    // The run would end at 8 + 60 + 2 = 70, past the 14 used records. Copying, handing out,
    // measuring and appending each refuse it with a check text of their own.
    c[8].e.poly.nedge = 60;
    double area = 0;
    EXPECT_EQ(mat_cont_copy_poly_to_end(8, &c), 19001);
    EXPECT_EQ(log_internal_count("index + nedge + 2 <= nrec"), 1);
    EXPECT_EQ(c[0].e.hdr.nrec, 14);
    EXPECT_EQ(mat__cont_get_poly(c, 8, &out), 19001);
    EXPECT_EQ(log_internal_count("np + nedge + 2 <= nrec"), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mat__cont_calc_area(c, &area), 19001);
    EXPECT_EQ(log_internal_count("nr + nedge + 2 <= nrec"), 1);
    EXPECT_EQ(mat__cont_add_phys_poly(&c[8], &c), 19001);
    EXPECT_EQ(log_internal_count("poly + nedge + 2 <= cont + nrec"), 1);
    EXPECT_EQ(c[0].e.hdr.nrec, 14);
    /* A polygon header left in the spare room past nrec is not a polygon of
     * the contour either. */
    ASSERT_GE(c[0].e.hdr.nalloc, 22);
    // A whole rectangle, well formed in itself, now sits at records 15 to 20, within nalloc but
    // behind nrec = 14. The log is not emptied in between, so the count goes up to 2.
    memcpy(&c[15], &c[2], 6 * sizeof(mat_cont_struc));
    EXPECT_EQ(mat__cont_add_phys_poly(&c[15], &c), 19001);
    EXPECT_EQ(log_internal_count("poly + nedge + 2 <= cont + nrec"), 2);
    EXPECT_EQ(c[0].e.hdr.nrec, 14);
    c[8].e.poly.nedge = 4;

    /* A run length near the top of the int range (or below zero) is
     * refused by every walk that steps over polygons or hands one out: it
     * must neither wrap the record index nor be counted as a polygon. */
    const int top_nedge[] = {INT_MAX, INT_MAX - 2, INT_MAX - 7, 11, -1, INT_MIN};
    for (int nedge : top_nedge) {
        log_clear();
        // The run starts at record 2, so 10 edges would end exactly at nrec = 14 and 11 are one
        // too many. With INT_MAX - 7 the end is INT_MAX - 3, which does not wrap but is far
        // outside; with INT_MAX - 2 and INT_MAX the sum leaves the int range.
        c[2].e.poly.nedge = nedge;
        mat_cont_poly_entry *list = nullptr;
        int num = -1, count = -1, nh = -1, ni = -1, type = -1, idx = 0;
        mat_cont_struc *handed = nullptr;
        EXPECT_EQ(mat__cont_get_sorted_poly(c, &list, &num), 19001) << nedge;
        EXPECT_EQ(list, nullptr) << nedge;
        EXPECT_EQ(mat__cont_count_poly(c, &count), 19001) << nedge;
        EXPECT_EQ(mat__cont_holes_isls(c, &nh, &ni, nullptr), 19001) << nedge;
        EXPECT_EQ(mat__cont_get_type(c, &type), 19001) << nedge;
        EXPECT_EQ(mat__cont_get_first_poly(c, &handed), 19001) << nedge;
        EXPECT_EQ(mat__cont_get_next_poly(c, &idx, &handed), 19001) << nedge;
        EXPECT_EQ(mat__cont_calc_area(c, &area), 19001) << nedge;
        EXPECT_EQ(handed, nullptr) << nedge;
        // The five outputs still hold their -1, so a refused call leaves them unwritten.
        EXPECT_EQ(num + count + nh + ni + type, -5) << nedge;
        /* one record per refusal, nothing else */
        EXPECT_EQ(log_records().size(), 7u) << nedge;
        EXPECT_EQ(log_recorder::count_type("INTERNAL"), 7) << nedge;
    }
    c[2].e.poly.nedge = 4;

    /* Sound again: everything answers. */
    ASSERT_EQ(mat__cont_get_poly(c, 8, &out), 0);
    EXPECT_EQ(out, &c[8]);
    ASSERT_EQ(mat__cont_calc_area(c, &area), 0);
    EXPECT_DOUBLE_EQ(area, 10000.0 - 100.0);
    ASSERT_EQ(mat_cont_copy_poly_to_end(8, &c), 0);
    EXPECT_EQ(c[0].e.hdr.nrec, 20);
    // The source pointer leads into the array being appended to, so the call has to cope with a
    // growth that moves it.
    ASSERT_EQ(mat__cont_add_phys_poly(&c[8], &c), 0);
    EXPECT_EQ(c[0].e.hdr.nrec, 26);
    EXPECT_EQ(memcmp(&c[20], &c[8], 6 * sizeof(mat_cont_struc)), 0);
    mat__cont_free(p);
    mat__cont_free(c);
}

/* Random damage to a contour's records and counts: every reader answers a
 * status and stays inside the array (the array is an exact-size heap block,
 * so a sanitizer build sees any read past it).  A free-standing polygon's
 * own edge count is trusted (nothing tells it from a polygon inside a
 * contour), so it is kept inside its block. */
TEST_F(ContTest, RandomDamageStaysInsideTheArray)
{
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    // Returns 0 to n - 1, so n must be above zero. The fixed seed repeats the same damage in each
    // run; it must not be 0, because shifts and xors would keep it at 0.
    auto next = [&seed](int n) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return (int)(seed % (uint64_t)n);
    };
    for (int iter = 0; iter < 4000; iter++) {
        log_clear();
        int nalloc = 2 + next(30);
        mat_cont_struc *c = (mat_cont_struc *)malloc((size_t)nalloc * sizeof(mat_cont_struc));
        for (int i = 0; i < nalloc; i++) {
            int32_t *w = (int32_t *)&c[i];
            for (int k = 0; k < 8; k++)
                w[k] = next(400) - 200;
            MAT_REC_SET_TYPE(&c[i], next(8));
            if (MAT_REC_TYPE(&c[i]) == MAT_CONT_TYPE_POLY) {
                int pick = next(8);
                // One count in eight is INT_MAX - 2 to INT_MAX, to reach overflow, and one in
                // eight is -3 to 36, to miss the end by a little. The rest are 0 to 3, so many
                // runs still fit and walks get further into the array.
                c[i].e.poly.nedge = pick == 0 ? INT_MAX - next(3) : pick == 1 ? next(40) - 3 : next(4);
                c[i].e.poly.flags = next(4);
            }
        }
        bool is_poly = next(4) == 0;
        // The first two records get their proper types; otherwise calls would stop at the type and
        // not reach the damaged counts.
        MAT_REC_SET_TYPE(&c[0], is_poly ? MAT_CONT_TYPE_POLY : MAT_CONT_TYPE_HDR);
        MAT_REC_SET_TYPE(&c[1], MAT_CONT_TYPE_LIM);
        if (is_poly) {
            // Gives 0 to nalloc - 2 edges, so with its two leading records the run never leaves
            // the block.
            c[0].e.poly.nedge = nalloc - 2 - next(nalloc - 1);
            c[0].e.poly.flags = 2 | next(2);
        } else {
            c[0].e.hdr.nalloc = next(6) == 0 ? nalloc + next(3) - 1 : nalloc;
            // Five in six counts lie in the valid range 2 to nalloc. The rest run from -4 to
            // nalloc + 5 and so can miss either end.
            c[0].e.hdr.nrec = next(6) == 0 ? next(nalloc + 10) - 4 : 2 + next(nalloc - 1);
            // No index is attached, since a random handle could lead a call to an index that does
            // not belong to this contour.
            c[0].e.hdr.h_ind_id = -1;
            c[0].e.hdr.flags = next(2);
            if (c[0].e.hdr.nalloc > nalloc) /* a count the block does not back: not detectable */
                c[0].e.hdr.nalloc = nalloc;
        }

        int n = 0, st;
        limits lim;
        (void)mat__cont_get_nrec(c, &n);
        (void)mat__cont_get_cont_limits(c, &lim);
        mat_cont_poly_entry *list = nullptr;
        if (mat__cont_get_sorted_poly(c, &list, &n) == 0 && list)
            tov__mem_free(list, 1, __FILE__, __LINE__);
        (void)mat__cont_count_poly(c, &n);
        mat_cont_struc *poly = nullptr;
        (void)mat__cont_get_poly(c, next(nalloc + 4) - 2, &poly);
        (void)mat__cont_get_first_poly(c, &poly);
        int idx = 0;
        // With at most 31 records a sound walk ends well before 64 steps; the limit stops one that
        // fails to advance on damaged records.
        for (int k = 0; k < 64; k++) {
            st = mat__cont_get_next_poly(c, &idx, &poly);
            if (st != 0 || !poly)
                break;
        }
        int serial = 0;
        mat_cont_struc edge;
        for (int k = 0; k < 64; k++) {
            st = mat__cont_get_next_edge(c, &serial, &edge);
            if (st != 0 || serial == -1)
                break;
        }
        serial = 0;
        point pt;
        for (int k = 0; k < 64; k++) {
            st = mat__cont_get_next_point(c, &serial, &pt);
            if (st != 0 || serial == -1)
                break;
        }
        shape *shapes = nullptr;
        if (mat__cont_edges2shapes(c, next(3), &shapes, &n) == 0 && shapes)
            tov__mem_free(shapes, 1, __FILE__, __LINE__);
        int nh, ni, ne;
        (void)mat__cont_holes_isls(c, &nh, &ni, &ne);
        double area;
        (void)mat__cont_calc_area(c, &area);
        char eq;
        (void)mat__cont_compare(c, c, 1.0, &eq);
        int type;
        (void)mat__cont_get_type(c, &type);
        (void)mat__cont_is_ind_inh(c, &eq);
        mat_cont_struc *dup = nullptr;
        if (mat__cont_dup(c, &dup) == 0)
            mat__cont_free(dup);
        // The array came from malloc and goes back with free, whereas the copy made by
        // mat__cont_dup goes through mat__cont_free.
        free(c);
    }
    log_clear();
}
