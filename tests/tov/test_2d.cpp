/* The 2-D box index against brute force, and its documented edge cases. */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <vector>

#include "tov/container_log.h"
#include "tov/tov_2d.h"

namespace {

struct Box {
    int x0, y0, x1, y1;
};

bool meets(const Box &a, const Box &b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool inside(const Box &in, const Box &out)
{
    return in.x0 >= out.x0 && in.x1 <= out.x1 && in.y0 >= out.y0 && in.y1 <= out.y1;
}

Box cover(const Box &a, const Box &b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

/* A board box in board units converted to cells as the callers do. */
Box cells(int x0, int y0, int x1, int y1)
{
    return {tov_2d_cell_lo(x0), tov_2d_cell_lo(y0), tov_2d_cell_hi(x1), tov_2d_cell_hi(y1)};
}

class Index2dTest : public ::testing::Test {
public:
    void SetUp() override
    {
        int warm = 0; /* the descriptor array is kept for good */
        tov__2d_create(nullptr, 0, nullptr, &warm);
        tov__2d_delete(warm);
        log_start();
        blocks_before = live_blocks();
        ASSERT_EQ(tov__sort_ind_list_construct(&hits, 0, 64), 0);
    }
    void TearDown() override
    {
        tov__sort_ind_list_destruct(&hits);
        EXPECT_EQ(live_blocks(), blocks_before);
    }
    int update(int id, const Box &b, int ind) { return tov__2d_update(id, b.x0, b.y0, b.x1, b.y1, ind); }
    std::vector<int> find(int id, const Box &q, int sort = 0)
    {
        EXPECT_EQ(tov__2d_find(id, q.x0, q.y0, q.x1, q.y1, sort, &hits), 0);
        return std::vector<int>(hits.ind, hits.ind + hits.num);
    }
    tov_2d_info info(int id)
    {
        tov_2d_info i;
        memset(&i, 0xff, sizeof i);
        EXPECT_EQ(tov__2d_get_info(id, &i), 0);
        return i;
    }
    ind_list hits;
    int blocks_before = 0;
};

/*
 * Random board-like work: mostly small boxes, some large, negative and
 * near-INT_MAX coordinates, with updates that move objects, removals and
 * finds in between.  Every present object whose stored box meets the query
 * must be found, once; nothing may be found that is not present or that no
 * box the object ever held since it was last entered meets.
 */
void random_work(Index2dTest *t, int id, int objects, int ops, unsigned seed, int block, int sort_every,
                 int find_permille = 30)
{
    tov_2d_set_block_size(block);
    std::mt19937 rng(seed);
    auto coord = [&](void) -> int {
        switch (rng() % 10) {
        case 0: return INT_MAX - (int)(rng() % 3000000);
        case 1: return INT_MIN + (int)(rng() % 3000000);
        default: return (int)(rng() % 400000000) - 200000000;
        }
    };
    auto board_box = [&](void) -> Box {
        int x = coord(), y = coord();
        long long w = rng() % 20 == 0 ? (long long)(rng() % 150000000) : (long long)(rng() % 2000000);
        long long h = rng() % 20 == 0 ? (long long)(rng() % 150000000) : (long long)(rng() % 2000000);
        int x1 = (int)std::min<long long>(INT_MAX, x + w), y1 = (int)std::min<long long>(INT_MAX, y + h);
        return cells(x, y, x1, y1);
    };
    std::vector<Box> stored((size_t)objects);
    std::vector<std::vector<Box>> history((size_t)objects);
    std::vector<bool> present((size_t)objects, false);
    std::vector<bool> reentered((size_t)objects, false);
    for (int op = 0; op < ops; op++) {
        int ind = (int)(rng() % (unsigned)objects);
        int r = (int)(rng() % 100);
        if (r < 70) {
            Box b = board_box();
            if (present[ind] && rng() % 3 == 0) { /* often a box inside the stored one */
                b = stored[ind];
                b.x0 += (b.x1 - b.x0) / 3;
                b.y1 -= (b.y1 - b.y0) / 3;
            }
            ASSERT_EQ(t->update(id, b, ind), 0);
            if (!present[ind]) {
                stored[ind] = b;
                present[ind] = true;
            } else if (!inside(b, stored[ind])) {
                stored[ind] = cover(stored[ind], b);
            }
            history[ind].push_back(stored[ind]);
        } else if (r < 78) {
            if (history[ind].empty())
                continue; /* never entered: may lie beyond the object array */
            ASSERT_EQ(tov__2d_remove(id, ind), 0);
            if (present[ind])
                reentered[ind] = true;
            present[ind] = false;
        } else if (r < 79 && sort_every) {
            ASSERT_EQ(tov__2d_sort(id, (int)(rng() % 2)), 0);
        } else if (r >= 80 && (int)(rng() % 1000) < find_permille * 5) {
            Box q = rng() % 4 == 0 ? board_box() : cells(coord(), coord(), 0, 0);
            if (q.x1 < q.x0)
                std::swap(q.x0, q.x1);
            if (q.y1 < q.y0)
                std::swap(q.y0, q.y1);
            int sort = (int)(rng() % 2);
            std::vector<int> got = t->find(id, q, sort);
            if (sort) {
                ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
            }
            std::set<int> seen;
            for (int g : got) {
                ASSERT_TRUE(seen.insert(g).second) << "reported twice: " << g;
                ASSERT_TRUE(g >= 0 && g < objects && present[g]) << g;
                bool allowed = meets(stored[g], q);
                for (const Box &h : history[g])
                    allowed = allowed || meets(h, q);
                ASSERT_TRUE(allowed) << "object " << g << " met by no box it held";
                if (!reentered[g]) {
                    ASSERT_TRUE(meets(stored[g], q)) << "object " << g;
                }
            }
            for (int o = 0; o < objects; o++) {
                if (present[o] && meets(stored[o], q)) {
                    ASSERT_TRUE(seen.count(o) == 1) << "missed object " << o;
                }
            }
        }
    }
    tov_2d_set_block_size(256);
}

TEST_F(Index2dTest, RandomBoardWorkAgreesWithBruteForce)
{
    struct Case {
        const int *quanta;
        int block;
        int objects;
        int ops;
        unsigned seed;
    };
    static const int engine_quanta[4] = {30, 30, 10000, 30};
    static const int tiny_quanta[4] = {3, 2, 5, 1};
    const Case cases[] = {
        {nullptr, 256, 3000, 30000, 1},
        {engine_quanta, 256, 3000, 30000, 2},
        {engine_quanta, 8, 1500, 20000, 3},   /* many small blocks: splits everywhere */
        {tiny_quanta, 4, 500, 10000, 4},
        {engine_quanta, 0, 1500, 15000, 5},   /* one block per class */
    };
    for (const Case &c : cases) {
        int id = 0;
        ASSERT_EQ(tov__2d_create(nullptr, 0, c.quanta, &id), 0);
        random_work(this, id, c.objects, c.ops, c.seed, c.block, 1);
        if (HasFatalFailure())
            return;
        tov_2d_info i = info(id);
        EXPECT_GT(i.num_merges, 1);
        ASSERT_EQ(tov__2d_delete(id), 0);
    }
    EXPECT_EQ(internal_records(), 0);
}

TEST_F(Index2dTest, HundredThousandBoxesInterleaved)
{
    static const int engine_quanta[4] = {30, 30, 10000, 30};
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, engine_quanta, &id), 0);
    /* 10^5 objects entered, moved and removed, with a find every ~250 steps
     * (each checked against all objects). */
    random_work(this, id, 100000, 140000, 9, 256, 0, 4);
    ASSERT_EQ(tov__2d_delete(id), 0);
    EXPECT_EQ(internal_records(), 0);
}

TEST_F(Index2dTest, CellsOfExtremeCoordinatesDoNotOverflow)
{
    EXPECT_EQ(tov_2d_cell_lo(0), -1);
    EXPECT_EQ(tov_2d_cell_hi(0), 0);
    EXPECT_EQ(tov_2d_cell_hi(65535), 1);
    EXPECT_EQ(tov_2d_cell_hi(INT_MAX), 32767);  /* 32768 would wrap to -32768 */
    EXPECT_EQ(tov_2d_cell_lo(INT_MIN), -32768);
    EXPECT_EQ(tov_2d_cell_lo(INT_MIN + 1), -32768);
    EXPECT_EQ(tov_2d_cell_lo(-65536), -2);
    Box b = cells(0, 0, 70000, 70000); /* 70,000 units: two cells wide */
    EXPECT_EQ(b.x1 - b.x0, 2);
}

TEST_F(Index2dTest, SizeClassesOrderUnsortedHits)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    /* 21 wide lands in the second x class, 20 wide in the first: the first
     * class's hits come first.  A tall query searches the x copy. */
    ASSERT_EQ(update(id, {0, 0, 21, 1}, 0), 0);
    ASSERT_EQ(update(id, {0, 0, 20, 1}, 1), 0);
    ASSERT_EQ(tov__2d_sort(id, 1), 0);
    EXPECT_EQ(find(id, {5, -10, 6, 10}), (std::vector<int>{1, 0}));
    EXPECT_EQ(find(id, {5, -10, 6, 10}, 1), (std::vector<int>{0, 1}));
    ASSERT_EQ(tov__2d_delete(id), 0);

    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    Box narrow = cells(0, 0, 70000, 70000);
    ASSERT_EQ(update(id, narrow, 0), 0);                   /* 2 wide: first class */
    ASSERT_EQ(update(id, {narrow.x0, 0, narrow.x0 + 21, 1}, 1), 0);
    ASSERT_EQ(tov__2d_sort(id, 1), 0);
    EXPECT_EQ(find(id, {0, -10, 0, 10}), (std::vector<int>{0, 1}));
    ASSERT_EQ(tov__2d_delete(id), 0);
}

TEST_F(Index2dTest, SearchAxisFollowsTheNarrowSide)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    ASSERT_EQ(update(id, {0, 10, 1, 11}, 0), 0);  /* A: left, high */
    ASSERT_EQ(update(id, {10, 0, 11, 1}, 1), 0);  /* B: right, low */
    ASSERT_EQ(tov__2d_sort(id, 1), 0);
    /* Taller than wide: x copy, highest x start first. */
    EXPECT_EQ(find(id, {0, 0, 11, 12}), (std::vector<int>{1, 0}));
    /* Square: y copy, highest y start first. */
    EXPECT_EQ(find(id, {0, 0, 11, 11}), (std::vector<int>{0, 1}));
    /* Touching an edge or a corner meets. */
    EXPECT_EQ(find(id, {11, 1, 20, 20}, 1), (std::vector<int>{1}));
    EXPECT_EQ(find(id, {-5, 11, 0, 20}, 1), (std::vector<int>{0}));
    EXPECT_EQ(find(id, {2, 2, 9, 9}), (std::vector<int>{}));
    ASSERT_EQ(tov__2d_delete(id), 0);
}

TEST_F(Index2dTest, FirstSortAndMergeThresholds)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    for (int i = 0; i < 150; i++)
        ASSERT_EQ(update(id, {i, 0, i + 1, 1}, i), 0);
    EXPECT_EQ(find(id, {10, 0, 10, 0}, 1), (std::vector<int>{9, 10}));
    tov_2d_info i = info(id);
    EXPECT_EQ(i.num_merges, 0); /* 150 < 200: found by scanning the queue */
    EXPECT_EQ(i.num_index, 0);
    EXPECT_EQ(i.num_b_unsort, 150);
    EXPECT_EQ(i.num_d_groups, 9);
    EXPECT_EQ(i.reserved, 0);
    ASSERT_EQ(tov__2d_delete(id), 0);

    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    for (int k = 0; k < 200; k++)
        ASSERT_EQ(update(id, {k, 0, k + 1, 1}, k), 0);
    EXPECT_EQ(info(id).num_merges, 0); /* not in find mode yet */
    EXPECT_EQ(find(id, {10, 0, 10, 0}, 1), (std::vector<int>{9, 10}));
    i = info(id);
    EXPECT_EQ(i.num_merges, 1);
    EXPECT_EQ(i.num_index, 200);
    EXPECT_EQ(i.alloc_index, 400); /* queued objects + unsort_quant */
    EXPECT_EQ(i.num_b_unsort, 0);
    EXPECT_EQ(i.alloc_b_unsort, 0);
    /* In find mode the 200th queued object merges at its own update. */
    for (int k = 200; k < 399; k++)
        ASSERT_EQ(update(id, {k, 5, k + 1, 6}, k), 0);
    EXPECT_EQ(info(id).num_merges, 1);
    EXPECT_EQ(info(id).num_b_unsort, 199);
    ASSERT_EQ(update(id, {399, 5, 400, 6}, 399), 0);
    i = info(id);
    EXPECT_EQ(i.num_merges, 2);
    EXPECT_EQ(i.num_index, 400);
    EXPECT_EQ(i.num_b_unsort, 0);
    /* set_find_mode 0 stops the automatic steps until the next find. */
    ASSERT_EQ(tov__2d_set_find_mode(id, 0), 0);
    for (int k = 400; k < 700; k++)
        ASSERT_EQ(update(id, {k, 5, k + 1, 6}, k), 0);
    EXPECT_EQ(info(id).num_b_unsort, 300);
    EXPECT_EQ(find(id, {650, 5, 650, 5}, 1), (std::vector<int>{649, 650}));
    EXPECT_EQ(info(id).num_merges, 3);
    ASSERT_EQ(tov__2d_delete(id), 0);
}

/* A merge that does not fit grows the copies to num_index + twice the new
 * entries; queue entries that bring none (repeats) do not count. */
TEST_F(Index2dTest, MergeGrowsByTheEntriesItBrings)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    for (int k = 0; k < 200; k++)
        ASSERT_EQ(update(id, {k, 0, k + 1, 1}, k), 0);
    find(id, {0, 0, 0, 0});
    EXPECT_EQ(info(id).alloc_index, 400);
    /* Two batches of one object queued 200 times with a growing box: one
     * entry per copy each. */
    for (int ind = 500; ind < 502; ind++)
        for (int j = 0; j < 200; j++)
            ASSERT_EQ(update(id, {0, ind, 1 + j, ind}, ind), 0);
    tov_2d_info i = info(id);
    EXPECT_EQ(i.num_merges, 3);
    EXPECT_EQ(i.num_index, 202);
    EXPECT_EQ(i.alloc_index, 400); /* 202 fits: no growth */
    /* 200 new objects do not fit: 202 + 2 * 200. */
    for (int k = 1000; k < 1200; k++)
        ASSERT_EQ(update(id, {k, 20, k, 20}, k), 0);
    i = info(id);
    EXPECT_EQ(i.num_merges, 4);
    EXPECT_EQ(i.num_index, 402);
    EXPECT_EQ(i.alloc_index, 602);
    EXPECT_EQ(find(id, {150, 500, 150, 501}, 1), (std::vector<int>{500, 501}));
    ASSERT_EQ(tov__2d_delete(id), 0);
}

/* A sort that leaves the queue standing (no room from a negative
 * unsort_quant) must not drop the queued objects when asked to release the
 * queue's storage. */
TEST_F(Index2dTest, SortWithReleaseKeepsAStandingQueue)
{
    const int quanta[4] = {200, 200, 1000, -10};
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, quanta, &id), 0);
    for (int k = 0; k < 5; k++)
        ASSERT_EQ(update(id, {k, 0, k, 0}, k), 0);
    ASSERT_EQ(tov__2d_sort(id, 1), 0);
    EXPECT_EQ(info(id).num_b_unsort, 5);
    EXPECT_EQ(find(id, {0, 0, 10, 0}, 1), (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(tov__2d_delete(id), 0);
}

TEST_F(Index2dTest, UpdatesOfPresentObjects)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    ASSERT_EQ(update(id, {0, 0, 10, 10}, 7), 0);
    ASSERT_EQ(tov__2d_sort(id, 1), 0);
    /* A box inside the stored one changes nothing and queues nothing. */
    ASSERT_EQ(update(id, {2, 2, 5, 5}, 7), 0);
    EXPECT_EQ(info(id).num_b_unsort, 0);
    /* A box outside: queued; found at the new place and the old, once. */
    ASSERT_EQ(update(id, {100, 100, 101, 101}, 7), 0);
    EXPECT_EQ(info(id).num_b_unsort, 1);
    EXPECT_EQ(find(id, {100, 100, 100, 100}), (std::vector<int>{7}));
    EXPECT_EQ(find(id, {0, 0, 0, 0}), (std::vector<int>{7}));
    EXPECT_EQ(find(id, {-5, -5, 200, 200}), (std::vector<int>{7})); /* sorted copy and queue */
    ASSERT_EQ(tov__2d_sort(id, 0), 0);
    EXPECT_EQ(info(id).num_index, 2); /* entries are never taken out */
    EXPECT_EQ(find(id, {100, 100, 100, 100}), (std::vector<int>{7}));
    /* Removed: not reported; entered again: reported at its new box. */
    ASSERT_EQ(tov__2d_remove(id, 7), 0);
    EXPECT_EQ(find(id, {-5, -5, 200, 200}), (std::vector<int>{}));
    ASSERT_EQ(update(id, {-300, -300, -299, -299}, 7), 0);
    EXPECT_EQ(find(id, {-300, -300, -300, -300}), (std::vector<int>{7}));
    ASSERT_EQ(tov__2d_delete(id), 0);
}

TEST_F(Index2dTest, StampWrapStillReportsOnce)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    for (int k = 0; k < 5; k++)
        ASSERT_EQ(update(id, {0, 0, 4, 4}, k), 0);
    ASSERT_EQ(tov__2d_sort(id, 1), 0);
    ASSERT_EQ(update(id, {0, 0, 8, 8}, 2), 0); /* in both the copies and the queue */
    for (int f = 0; f < 16383 + 20; f++) {
        ASSERT_EQ(tov__2d_find(id, 0, 0, 1, 1, 0, &hits), 0);
        std::vector<int> got(hits.ind, hits.ind + hits.num);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4})) << "find " << f;
    }
    ASSERT_EQ(tov__2d_delete(id), 0);
}

TEST_F(Index2dTest, ObjectArrayGrowthAndInitQuant)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    ASSERT_EQ(update(id, {0, 0, 1, 1}, 0), 0); /* 0 + b_quant 1000 records */
    int alloc0 = 0, used0 = 0, alloc1 = 0, used1 = 0;
    ASSERT_EQ(tov__2d_get_alloc_info(id, &alloc0, &used0), 0);
    EXPECT_EQ(tov__2d_remove(id, 999), 0);
    EXPECT_EQ(tov__2d_remove(id, 1000), TOV_2D_ERR);
    EXPECT_EQ(checks_logged("ind >= 0 && ind < indx->alloc_b"), 1);
    ASSERT_EQ(update(id, {0, 0, 1, 1}, 5000), 0); /* grows to 5000 + cur_quant */
    EXPECT_EQ(tov__2d_remove(id, 5999), 0);
    EXPECT_EQ(tov__2d_remove(id, 6000), TOV_2D_ERR);
    ASSERT_EQ(tov__2d_get_alloc_info(id, &alloc1, &used1), 0);
    EXPECT_EQ((alloc1 - alloc0) % 5000, 0);
    EXPECT_GT(alloc1, alloc0);
    EXPECT_GE(alloc1, used1);
    ASSERT_EQ(tov__2d_delete(id), 0);

    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    ASSERT_EQ(tov__2d_set_init_quant(id, 250), 0); /* rounded up to 300 */
    ASSERT_EQ(update(id, {0, 0, 1, 1}, 0), 0);
    EXPECT_EQ(tov__2d_remove(id, 299), 0);
    EXPECT_EQ(tov__2d_remove(id, 300), TOV_2D_ERR);
    ASSERT_EQ(tov__2d_delete(id), 0);
}

/* An array grown many times, one quantum at a time, keeps every object's
 * box and flags, and its size stays the documented one (the last update's
 * number plus the quantum) however its storage grows. */
TEST_F(Index2dTest, ObjectsSurviveManyGrowthsOfTheirArray)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    std::vector<int> want;
    for (int k = 0; k < 40; k++) {
        const int ind = 1001 * k; /* past the array each time */
        ASSERT_EQ(update(id, {k * 100, 0, k * 100 + 50, 50}, ind), 0);
        want.push_back(ind);
        if (k % 5 == 4) {
            ASSERT_EQ(tov__2d_remove(id, want[want.size() - 3]), 0);
            want.erase(want.end() - 3);
        }
        std::vector<int> got = find(id, {-10, -10, 4100, 100});
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << "after " << ind;
        if (k % 8 == 7) {
            EXPECT_EQ(tov__2d_remove(id, ind + 999), 0);
            EXPECT_EQ(tov__2d_remove(id, ind + 1000), TOV_2D_ERR);
        }
    }
    ASSERT_EQ(tov__2d_delete(id), 0);
}

/* The figures are those of the documented records: descriptor 128 bytes,
 * object 10, index entry 16 (per copy), size class 24 (per axis), queue
 * entry 20, whatever the storage looks like inside. */
TEST_F(Index2dTest, AllocInfoCountsTheDocumentedRecords)
{
    int id = 0, alloc = -1, used = -1;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    ASSERT_EQ(tov__2d_get_alloc_info(id, &alloc, &used), 0);
    EXPECT_EQ(alloc, 128 + 2 * 9 * 24);
    EXPECT_EQ(used, 128 + 2 * 9 * 24);
    ASSERT_EQ(update(id, {0, 0, 1, 1}, 0), 0); /* 1000 objects, queue of 1000 */
    ASSERT_EQ(tov__2d_get_alloc_info(id, &alloc, &used), 0);
    EXPECT_EQ(alloc, 128 + 1000 * 10 + 2 * 9 * 24 + 1000 * 20);
    EXPECT_EQ(used, 128 + 1000 * 10 + 2 * 9 * 24 + 1 * 20);
    ASSERT_EQ(tov__2d_sort(id, 0), 0); /* copies of 1 + unsort_quant entries */
    ASSERT_EQ(tov__2d_get_alloc_info(id, &alloc, &used), 0);
    EXPECT_EQ(alloc, 128 + 1000 * 10 + 2 * 9 * 24 + 2 * 201 * 16);
    EXPECT_EQ(used, 128 + 1000 * 10 + 2 * 9 * 24 + 2 * 1 * 16);
    ASSERT_EQ(tov__2d_delete(id), 0);
}

TEST_F(Index2dTest, ClearKeepsTheHandle)
{
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    for (int k = 0; k < 500; k++)
        ASSERT_EQ(update(id, {k, k, k + 3, k + 3}, k), 0);
    EXPECT_EQ(find(id, {0, 0, 1000, 1000}).size(), 500u);
    ASSERT_EQ(update(id, {0, 0, 2000, 2000}, 3), 0);
    ASSERT_EQ(tov__2d_clear(id), 0);
    EXPECT_TRUE(tov__2d_is_valid(id));
    tov_2d_info i = info(id);
    EXPECT_EQ(i.num_index, 0);
    EXPECT_EQ(i.num_b_unsort, 0);
    EXPECT_EQ(find(id, {-32768, -32768, 32767, 32767}), (std::vector<int>{}));
    /* New work after the clear starts unsorted again; the find above put
     * the index in find mode, so the 200th update sorts. */
    for (int k = 0; k < 250; k++)
        ASSERT_EQ(update(id, {k, 0, k, 0}, k), 0);
    EXPECT_EQ(find(id, {3, 0, 3, 0}), (std::vector<int>{3}));
    EXPECT_EQ(info(id).num_index, 200);
    EXPECT_EQ(info(id).num_b_unsort, 50);
    EXPECT_EQ(info(id).num_merges, 1);
    ASSERT_EQ(tov__2d_delete(id), 0);
}

/* After a clear every object is new, wherever its number lies: updated
 * again with a box inside its old one, it is queued and found, not taken
 * for a present object whose box already covers the new one.  The numbers
 * sit at the edges of runs of neighbours and far apart, some written before
 * a larger number made the object array grow past them. */
TEST_F(Index2dTest, ClearedObjectsAreNewWhereverTheyWereWritten)
{
    const std::vector<std::vector<int>> rounds = {
        {31, 32, 63, 0, 1000, 40000, 39999, 64},
        {63, 95, 96, 127, 200000, 31, 1, 40031},
        {0, 31, 32, 63, 64, 95, 96, 127, 128, 4095, 4096},
    };
    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    for (size_t r = 0; r < rounds.size(); r++) {
        std::vector<int> want = rounds[r];
        std::sort(want.begin(), want.end());
        for (int ind : rounds[r])
            ASSERT_EQ(update(id, {0, 0, 100, 100}, ind), 0);
        EXPECT_EQ(find(id, {10, 10, 20, 20}, 1), want) << "round " << r;
        ASSERT_EQ(tov__2d_clear(id), 0);
        EXPECT_EQ(find(id, {-32768, -32768, 32767, 32767}), (std::vector<int>{})) << "round " << r;
        for (int ind : rounds[r])
            ASSERT_EQ(update(id, {10, 10, 20, 20}, ind), 0);
        EXPECT_EQ(find(id, {10, 10, 20, 20}, 1), want) << "round " << r;
        EXPECT_EQ(info(id).num_b_unsort, (int)want.size()) << "round " << r;
        ASSERT_EQ(tov__2d_clear(id), 0);
    }
    ASSERT_EQ(tov__2d_delete(id), 0);
}

TEST_F(Index2dTest, RefusalsAndHandles)
{
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &a), 0);
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &b), 0);
    EXPECT_EQ(a, 10000);
    EXPECT_EQ(b, 10001);
    const int no_top[2] = {10, 100};
    const int one[1] = {0xFFFF};
    EXPECT_EQ(tov__2d_create(no_top, 2, nullptr, &c), TOV_2D_ERR);
    EXPECT_EQ(checks_logged("d_groups[num_d_groups-1] == 0xFFFF"), 1);
    EXPECT_EQ(tov__2d_create(one, 0, nullptr, &c), TOV_2D_ERR);
    EXPECT_EQ(checks_logged("num_d_groups > 0"), 1);
    ASSERT_EQ(tov__2d_create(one, 1, nullptr, &c), 0); /* a single class */
    EXPECT_EQ(c, 10002);
    ASSERT_EQ(update(c, {0, 0, 5000, 1}, 0), 0);
    EXPECT_EQ(find(c, {4000, 0, 4000, 0}), (std::vector<int>{0}));

    EXPECT_EQ(tov__2d_update(a, 5, 0, 4, 0, 1), TOV_2D_ERR);
    EXPECT_EQ(checks_logged("dx >= 0 && dy >= 0"), 1);
    /* Only the low 16 bits count: 65536 + 4 is 4. */
    EXPECT_EQ(tov__2d_update(a, 5, 0, 65536 + 4, 0, 1), TOV_2D_ERR);
    EXPECT_EQ(tov__2d_update(a, 65536 + 5, 0, 6, 0, 1), 0);
    EXPECT_EQ(find(a, {5, 0, 5, 0}), (std::vector<int>{1}));
    ASSERT_EQ(tov__2d_delete(b), 0);
    const char *range = "(((id)-10000) >= 0 && ((id)-10000) < (indx_obj_num))";
    struct Case {
        int status;
        const char *check;
    } cases[] = {
        {tov__2d_update(b, 0, 0, 1, 1, 0), "indx->busy"},
        {tov__2d_remove(b, 0), "indx->busy"},
        {tov__2d_sort(b, 0), "indx->busy"},
        {tov__2d_clear(b), "indx->busy"},
        {tov__2d_delete(b), "indx->busy"},
        {tov__2d_update(9999, 0, 0, 1, 1, 0), range},
        {tov__2d_find(10003, 0, 0, 1, 1, 0, &hits), range},
        {tov__2d_set_find_mode(10003, 1), range},
        {tov__2d_set_init_quant(9999, 100), range},
        {tov__2d_delete2(nullptr), "((unsigned int)(id_p) > 1000)"},
        {tov__2d_get_info(a, nullptr), "((unsigned int)(info_p) > 1000)"},
        {tov__2d_get_alloc_info(a, nullptr, &c),
         "((unsigned int)(mem_alloc_p) > 1000) && ((unsigned int)(mem_used_p) > 1000)"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(k.status, TOV_2D_ERR) << k.check;
        EXPECT_GE(checks_logged(k.check), 1) << k.check;
    }
    /* Handles where id - 10000 leaves int are refused the same way. */
    for (int h : {INT_MIN, INT_MIN + 9999, INT_MAX}) {
        log_start();
        EXPECT_EQ(tov__2d_update(h, 0, 0, 1, 1, 0), TOV_2D_ERR) << h;
        EXPECT_EQ(tov__2d_find(h, 0, 0, 1, 1, 0, &hits), TOV_2D_ERR) << h;
        EXPECT_EQ(tov__2d_set_init_quant(h, 100), TOV_2D_ERR) << h;
        EXPECT_EQ(checks_logged(range), 3) << h;
        EXPECT_FALSE(tov__2d_is_valid(h));
        int copy = h;
        EXPECT_EQ(tov__2d_delete2(&copy), 0) << h;
        EXPECT_EQ(copy, 0);
    }
    /* Find tests only the range: a deleted slot finds nothing. */
    EXPECT_EQ(tov__2d_find(b, 0, 0, 1, 1, 0, &hits), 0);
    EXPECT_EQ(hits.num, 0);
    EXPECT_TRUE(tov__2d_is_valid(b));
    EXPECT_FALSE(tov__2d_is_valid(10003));
    int gone = 42;
    EXPECT_EQ(tov__2d_delete2(&gone), 0); /* out of range: only zeroed */
    EXPECT_EQ(gone, 0);
    int again = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &again), 0);
    EXPECT_EQ(again, b); /* the freed slot is reused */
    int copy = again;
    EXPECT_EQ(tov__2d_delete2(&copy), 0);
    EXPECT_EQ(copy, 0);
    ASSERT_EQ(tov__2d_delete(a), 0);
    ASSERT_EQ(tov__2d_delete(c), 0);
}

} // namespace
