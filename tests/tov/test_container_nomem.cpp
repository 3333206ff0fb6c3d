/*
 * The containers when memory runs out: a host manager that refuses chosen
 * allocations.  Every failure must come back as the module's memory status
 * and leave the container usable and right.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "tov/container_log.h"
#include "tov/tov_2d.h"
#include "tov/tov_sort.h"

#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

// Each test begins with no refusal armed. A countdown of -1 refuses nothing, 0 refuses the next
// allocation and 1 the one after it. A refusal happens once, so a retry right after it succeeds
// without a reset.
class NoMemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        refusing_manager::install();
    }
    void SetUp() override
    {
        log_start();
        refuse_after = -1;
    }
};

TEST_F(NoMemTest, IndexLists)
{
    ind_list l;
    refuse_after = 0;
    EXPECT_EQ(tov__sort_ind_list_construct(&l, 8, 4), TOV_SORT_ERR);
    // The magic value marks a built list, so a failed construct must not leave it in place.
    EXPECT_NE(l.magic, TOV_SORT_IND_LIST_MAGIC);
    // With a first size of 1 the first add fits and the second has to allocate, which is where the
    // refusal lands.
    ASSERT_EQ(tov__sort_ind_list_construct(&l, 1, 4), 0);
    ASSERT_EQ(tov__sort_ind_list_add(&l, 1), 0);
    refuse_after = 0;
    EXPECT_EQ(tov__sort_ind_list_add(&l, 2), TOV_SORT_ERR_MEM);
    EXPECT_EQ(checks_logged("((unsigned int)(_new_buf) > 1000)"), 1);
    ASSERT_EQ(tov__sort_ind_list_add(&l, 3), 0);
    // The refused 2 neither moved num nor left a gap, so 3 sits right behind 1.
    EXPECT_EQ(std::vector<int>(l.ind, l.ind + l.num), (std::vector<int>{1, 3}));
    tov__sort_ind_list_destruct(&l);
}

TEST_F(NoMemTest, TablesStayAsTheyWere)
{
    int hd = 0, first = 0;
    ASSERT_EQ(tov__sort_hcreate(5, 0, &first), 0);
    refuse_after = 0;
    EXPECT_EQ(tov__sort_hcreate(5, 0, &hd), TOV_SORT_ERR_MEM);
    ASSERT_EQ(tov__sort_hcreate(5, 0, &hd), 0);
    EXPECT_EQ(hd, first + 1); /* the failed create left no table */
    unsigned char found = 0;
    refuse_after = 0;
    EXPECT_EQ(tov__sort_hadd(hd, 9, 1, 1, &found, nullptr), TOV_SORT_ERR_MEM);
    // With a fourth argument of 0 the key is only looked up, so found tells whether the refused
    // add left 9 behind.
    ASSERT_EQ(tov__sort_hadd(hd, 9, 1, 0, &found, nullptr), 0);
    EXPECT_EQ(found, 0);
    ASSERT_EQ(tov__sort_hadd(hd, 9, 1, 1, &found, nullptr), 0);
    refuse_after = 0; /* the free list cannot grow: the key stays */
    EXPECT_EQ(tov__sort_hdel(hd, 9, &found), TOV_SORT_ERR_MEM);
    ASSERT_EQ(tov__sort_hadd(hd, 9, 1, 0, &found, nullptr), 0);
    EXPECT_EQ(found, 1);
    tov__sort_hdestroy(hd);
    tov__sort_hdestroy(first);

    int td = 0;
    ASSERT_EQ(tov__sort_tcreate(&td, "t", 3, 1), 0);
    refuse_after = 0; /* the entry array */
    EXPECT_EQ(tov__sort_tadd(td, "abc", 1), TOV_SORT_ERR_MEM);
    refuse_after = 1; /* the string pool behind it */
    // Here the entry array gets its memory and the next allocation fails, which gives the plain
    // status 2. The find below shows that no half-made entry remains.
    EXPECT_EQ(tov__sort_tadd(td, "abc", 1), 2);
    int value = 0;
    ASSERT_EQ(tov__sort_tfind(td, "abc", &value, &found), 0);
    EXPECT_EQ(found, 0);
    ASSERT_EQ(tov__sort_tadd(td, "abc", 4), 0);
    ASSERT_EQ(tov__sort_tfind(td, "abc", &value, &found), 0);
    EXPECT_EQ(value, 4);
    tov__sort_tdestroy(td);
}

/* Every present object of `boxes` meeting the query is found, once. */
void expect_finds(int id, const std::vector<std::vector<int>> &boxes, ind_list *hits)
{
    // Queries of side 2 step along the diagonal by 3, so no whole coordinate is skipped. Touching
    // edges count: among the first nine boxes the query 4 to 6 meets box 0 (0 to 4) and box 1 (5
    // to 9).
    for (int q = -5; q < 60; q += 3) {
        ASSERT_EQ(tov__2d_find(id, q, q, q + 2, q + 2, 1, hits), 0);
        std::vector<int> got(hits->ind, hits->ind + hits->num), expect;
        for (int i = 0; i < (int)boxes.size(); i++) {
            const std::vector<int> &b = boxes[i];
            if (b[0] <= q + 2 && b[2] >= q && b[1] <= q + 2 && b[3] >= q)
                expect.push_back(i);
        }
        // The comparison covers order too, so hits must come in rising index order.
        ASSERT_EQ(got, expect) << "query at " << q;
    }
}

TEST_F(NoMemTest, IndexSortAndMergeFailures)
{
    static const int quanta[4] = {10, 10, 100, 10};
    ind_list hits;
    ASSERT_EQ(tov__sort_ind_list_construct(&hits, 0, 16), 0);
    std::vector<std::vector<int>> boxes;
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, quanta, &id), 0);
    for (int i = 0; i < 9; i++) {
        boxes.push_back({i * 5, i * 5, i * 5 + 4, i * 5 + 4});
        ASSERT_EQ(tov__2d_update(id, i * 5, i * 5, i * 5 + 4, i * 5 + 4, i), 0);
    }
    /* Each allocation of the first sort refused in turn. */
    for (int k = 0; k < 6; k++) {
        refuse_after = k;
        int status = tov__2d_sort(id, 0);
        // Disarmed before the checks, or a countdown that the sort did not use up would hit them.
        refuse_after = -1;
        tov_2d_info info;
        ASSERT_EQ(tov__2d_get_info(id, &info), 0);
        if (status == 0) {
            EXPECT_EQ(info.num_merges, 1);
            break;
        }
        EXPECT_EQ(status, TOV_2D_ERR_MEM);
        EXPECT_EQ(info.num_merges, 0);
        EXPECT_EQ(info.num_b_unsort, 9); /* still queued, still found */
        expect_finds(id, boxes, &hits);
    }
    /* Merges refused: the batch stays queued and findable. */
    int refused_merges = 0;
    for (int round = 0; round < 8; round++) {
        for (int j = 0; j < 4; j++) {
            int i = (int)boxes.size();
            // These boxes run across the diagonal: box 25 is 25 to 28 both ways, and the queries
            // meet only those near it.
            boxes.push_back({i, 50 - i, i + 3, 53 - i});
            ASSERT_EQ(tov__2d_update(id, i, 50 - i, i + 3, 53 - i, i), 0);
        }
        refuse_after = round % 3;
        int status = tov__2d_sort(id, 0);
        refuse_after = -1;
        EXPECT_TRUE(status == 0 || status == TOV_2D_ERR_MEM) << status;
        refused_merges += status != 0;
        expect_finds(id, boxes, &hits);
    }
    // The countdowns are 0, 1, 2, 0, 1, 2, 0, 1. A round that makes too few allocations to reach
    // its refusal succeeds, so only half of them must fail.
    EXPECT_GE(refused_merges, 4);
    /* The object array cannot grow: refused, nothing changes. */
    refuse_after = 0;
    // The 41 objects are 0 to 40, so 5000 needs a larger array. The remove then fails because the
    // object was never added.
    EXPECT_EQ(tov__2d_update(id, 0, 0, 1, 1, 5000), TOV_2D_ERR_MEM);
    EXPECT_EQ(tov__2d_remove(id, 5000), TOV_2D_ERR);
    ASSERT_EQ(tov__2d_delete(id), 0);
    tov__sort_ind_list_destruct(&hits);
}

} // namespace
