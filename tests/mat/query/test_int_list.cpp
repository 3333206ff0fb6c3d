/* The intersection-point list: construction, append step, duplicates. */
#include <gtest/gtest.h>

#include "mat/query/mat_int.h"
#include "mat/mat_test_log.h"

// SetUp empties the log and notes the number of live heap blocks; TearDown expects the same number
// again. A test that builds a list must therefore destroy it before its body ends, and an ASSERT
// that stops a test early can bring a leak report on top of its own failure.
class IpListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_clear();
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

TEST_F(IpListTest, ConstructKeepsTangentAndGrowsBy200)
{
    ip list;
    memset(&list, 0, sizeof list);
    // The flag is set after the memset, which would wipe it, and before the construct call, which
    // has to leave it alone.
    list.tangent = 1;
    ASSERT_EQ(mat__int_construct(&list, 10), 0);
    EXPECT_EQ(list.magic, MAT_INT_MAGIC);
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(list.num_alloc, 10);
    EXPECT_EQ(list.tangent, 1);
    EXPECT_TRUE(MAT_INT_IS_VALID(&list));
    // Ten points fill the capacity of 10 exactly, so the capacity must not move yet. The eleventh
    // point forces the growth: 10 + 200 = 210.
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(MAT_INT_ADD_POINT(&list, i, -i, i + 0.25, -i - 0.25), 0);
    EXPECT_EQ(list.num_alloc, 10);
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 10, -10, 10.5, -10.5), 0);
    EXPECT_EQ(list.num_alloc, 210);
    EXPECT_EQ(list.num, 11);
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(list.pt[i].x, i);
        EXPECT_EQ(list.pt[i].y, -i);
        EXPECT_EQ(list.dpt[i].x, i + (i == 10 ? 0.5 : 0.25));
    }
    ASSERT_EQ(mat__int_destruct(&list), 0);
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(list.num_alloc, 0);
    // The magic number outlives the destruct call while the validity macro turns false, so a
    // matching magic alone does not make a list valid.
    EXPECT_EQ(list.magic, MAT_INT_MAGIC);
    EXPECT_EQ(list.pt, nullptr);
    EXPECT_EQ(list.dpt, nullptr);
    EXPECT_FALSE(MAT_INT_IS_VALID(&list));

    /* A destroyed list that is appended to starts new arrays. */
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 1, 2, 1.0, 2.0), 0);
    // Growth starts from a capacity of 0 here, and 0 + 200 gives 200.
    EXPECT_EQ(list.num_alloc, 200);
    EXPECT_EQ(list.num, 1);
    ASSERT_EQ(mat__int_destruct(&list), 0);

    /* Destroying a list without arrays only zeroes its count. */
    list.num = 3;
    ASSERT_EQ(mat__int_destruct(&list), 0);
    EXPECT_EQ(list.num, 0);
    EXPECT_TRUE(log_records().empty());
}

TEST_F(IpListTest, ChecksAndTexts)
{
    EXPECT_EQ(mat__int_construct(nullptr, 4), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(ip) > 1000)"), 1);
    EXPECT_EQ(mat__int_destruct(nullptr), 16001);
    EXPECT_EQ(mat_int_ip_unique(nullptr), 16001);

    ip list;
    memset(&list, 0, sizeof list);
    EXPECT_EQ(mat__int_destruct(&list), 16001);
    EXPECT_EQ(MAT_INT_ADD_POINT(&list, 0, 0, 0.0, 0.0), 16001);
    EXPECT_EQ(mat_int_ip_unique(&list), 16001);
    // The destruct, append and unique calls on the zeroed list account for the three records. The
    // null calls above log another text and do not count here.
    EXPECT_EQ(log_internal_count("ip->magic == 161054"), 3);
    // The _ST form hands back a code chosen by the caller, here the first of the two passed in.
    EXPECT_EQ(MAT_INT_ADD_POINT_ST(&list, 0, 0, 0.0, 0.0, 21001, 21004), 21001);

    log_clear();
    tov__mem_test_fail_heap(2); /* an allocation and its retry */
    EXPECT_EQ(mat__int_construct(&list, 4), 16001);
    // Setting the hook back to 0 ends the forced failures, so that later allocations succeed
    // again.
    tov__mem_test_fail_heap(0);
    EXPECT_EQ(log_internal_count("ip->pt != ((void *)0)"), 1);
    EXPECT_EQ(list.pt, nullptr);
}

TEST_F(IpListTest, FailedGrowthKeepsTheList)
{
    ip list;
    memset(&list, 0, sizeof list);
    ASSERT_EQ(mat__int_construct(&list, 2), 0);
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 1, 1, 1.0, 1.0), 0);
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 2, 2, 2.0, 2.0), 0);
    tov__mem_test_fail_heap(2);
    // Both slots are taken, so this append has to allocate. Its failure gives 16004, which is
    // distinct from the 16001 of a refused list.
    EXPECT_EQ(MAT_INT_ADD_POINT(&list, 3, 3, 3.0, 3.0), 16004);
    tov__mem_test_fail_heap(0);
    EXPECT_EQ(log_internal_count("((unsigned int)(_new_buf) > 1000)"), 1);
    EXPECT_EQ(list.num, 2);
    EXPECT_EQ(list.num_alloc, 2);
    EXPECT_EQ(list.pt[1].x, 2);
    EXPECT_EQ(list.dpt[1].y, 2.0);
    /* The list stays usable. */
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 3, 3, 3.0, 3.0), 0);
    // The retry grows from the untouched capacity: 2 + 200 = 202.
    EXPECT_EQ(list.num_alloc, 202);
    EXPECT_EQ(list.pt[2].x, 3);
    ASSERT_EQ(mat__int_destruct(&list), 0);
}

TEST_F(IpListTest, UniqueKeepsFirstOfDuplicates)
{
    ip list;
    memset(&list, 0, sizeof list);
    ASSERT_EQ(mat__int_construct(&list, 8), 0);
    // With 0.1 * i added, the double x values are 5.0, 7.1, 5.2 and 5.3. Duplicates are thus
    // recognised by their integer points, and the 5.0 checked below shows that the first copy
    // survives.
    const int xy[][2] = {{5, 5}, {7, 7}, {5, 5}, {5, 5}};
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(MAT_INT_ADD_POINT(&list, xy[i][0], xy[i][1], xy[i][0] + 0.1 * i, xy[i][1]), 0);
    ASSERT_EQ(mat_int_ip_unique(&list), 0);
    ASSERT_EQ(list.num, 2);
    EXPECT_EQ(list.pt[0].x, 5);
    EXPECT_EQ(list.pt[1].x, 7);
    EXPECT_DOUBLE_EQ(list.dpt[0].x, 5.0);
    EXPECT_DOUBLE_EQ(list.dpt[1].x, 7.1);

    /* Interleaved repeats keep the order of first occurrences. */
    list.num = 0;
    // Dropping repeats from 3 1 3 2 1 4 2 leaves 3 1 2 4, which is neither sorted nor in order of
    // last occurrence.
    const int seq[] = {3, 1, 3, 2, 1, 4, 2};
    for (int v : seq)
        ASSERT_EQ(MAT_INT_ADD_POINT(&list, v, 0, v, 0), 0);
    ASSERT_EQ(mat_int_ip_unique(&list), 0);
    ASSERT_EQ(list.num, 4);
    EXPECT_EQ(list.pt[0].x, 3);
    EXPECT_EQ(list.pt[1].x, 1);
    EXPECT_EQ(list.pt[2].x, 2);
    EXPECT_EQ(list.pt[3].x, 4);
    ASSERT_EQ(mat__int_destruct(&list), 0);
}

/* A list whose count is damaged is refused instead of written or read
 * outside its arrays; a list without capacity is never made. */
TEST_F(IpListTest, DamagedCountsAreRefused)
{
    ip list;
    memset(&list, 0, sizeof list);
    EXPECT_EQ(mat__int_construct(&list, 0), 16001);
    EXPECT_EQ(mat__int_construct(&list, -5), 16001);
    EXPECT_EQ(log_internal_count("num_alloc > 0"), 2);
    EXPECT_EQ(list.pt, nullptr);
    EXPECT_EQ(live_blocks(), blocks_);

    ASSERT_EQ(mat__int_construct(&list, 4), 0);
    // The address is kept to show that a refused append does not replace the array.
    point *pt = list.pt;
    const struct {
        // The capacity is 4, so 5 is the smallest count that is too large; a count of 4 is legal
        // and is tested at the end.
        int num;
        const char *why;
    } bad[] = {{5, "beyond the capacity"}, {1000, "far beyond"}, {-1, "negative"}, {INT_MIN, "most negative"}};
    for (const auto &b : bad) {
        log_clear();
        list.num = b.num;
        EXPECT_EQ(MAT_INT_ADD_POINT(&list, 1, 1, 1.0, 1.0), 16001) << b.why;
        EXPECT_EQ(MAT_INT_ADD_POINT_ST(&list, 1, 1, 1.0, 1.0, 21001, 21004), 21001) << b.why;
        EXPECT_EQ(log_internal_count("ip->num >= 0 && ip->num <= ip->num_alloc"), 2) << b.why;
        EXPECT_EQ(list.num, b.num) << b.why;
        EXPECT_EQ(list.num_alloc, 4) << b.why;
        EXPECT_EQ(list.pt, pt) << b.why;
    }
    log_clear();
    list.num = 9;
    EXPECT_EQ(mat_int_ip_unique(&list), 16001);
    EXPECT_EQ(log_internal_count("ip->num <= ip->num_alloc"), 1);
    // The unique call refuses only a count above the capacity. A negative count returns 0 here,
    // unlike in the append macros.
    list.num = -2;
    EXPECT_EQ(mat_int_ip_unique(&list), 0);

    /* A full list still grows. */
    list.num = 4;
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 4, 4, 4.0, 4.0), 0);
    EXPECT_EQ(list.num_alloc, 204);
    EXPECT_EQ(list.num, 5);
    ASSERT_EQ(mat__int_destruct(&list), 0);
}
