/* Index lists and the hash, index and text tables against reference maps. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tov/container_log.h"
#include "tov/tov_sort.h"

namespace {

// Fixture shared by the tests below. It takes a block count once the module's lasting arrays
// exist, so a test can compare live_blocks() with blocks_before at its end and see only blocks of
// its own. Tests must destroy the tables they make: some expect the first handle of a kind, which
// needs the first slot to be free.
class SortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        /* The descriptor arrays are made on first use and kept for good. */
        int hd = 0, id = 0, td = 0;
        // One table of each kind is made and destroyed, which leaves the descriptor arrays
        // allocated and their first slots free again.
        tov__sort_hcreate(1, 0, &hd);
        tov__sort_icreate(0, &id);
        tov__sort_tcreate(&td, "warm-up", 1, 0);
        tov__sort_hdestroy(hd);
        tov__sort_idestroy(id);
        tov__sort_tdestroy(td);
        // Starts the log afresh, since several tests compare exact counts of logged checks.
        log_start();
        // Has to come after the warm-up tables are destroyed; counted earlier, their blocks would
        // raise the baseline and hide a leak of the same size.
        blocks_before = live_blocks();
    }
    int blocks_before = 0;
};

// Copies the num entries in use, not the num_alloc reserved ones. A list with a null ind and num 0
// gives an empty vector.
std::vector<int> values(const ind_list &l)
{
    return std::vector<int>(l.ind, l.ind + l.num);
}

/* ---- index lists ---- */

TEST_F(SortTest, IndListGrowthFollowsStepAndDoubling)
{
    ind_list l;
    ASSERT_EQ(tov__sort_ind_list_construct(&l, 0, 10), 0);
    EXPECT_EQ(l.ind, nullptr);
    EXPECT_EQ(l.num_alloc, 0);
    EXPECT_EQ(l.magic, TOV_SORT_IND_LIST_MAGIC);
    // The first add to a list without room grows it by max(10, 2 * 0) = 10.
    ASSERT_EQ(tov__sort_ind_list_add(&l, 7), 0);
    EXPECT_EQ(l.num_alloc, 10);
    ASSERT_EQ(tov__sort_ind_list_destruct(&l), 0);

    ASSERT_EQ(tov__sort_ind_list_construct(&l, 4, 10), 0);
    // Four entries fit the initial room; the fifth forces the growth.
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(tov__sort_ind_list_add(&l, i), 0);
    EXPECT_EQ(l.num_alloc, 14); /* max(10, 2 * 4) more */
    // Ten more adds bring the count to 15, one more than the 14 reserved, so the list grows by
    // max(10, 2 * 14) = 28 to 42.
    for (int i = 5; i < 15; i++)
        ASSERT_EQ(tov__sort_ind_list_add(&l, i), 0);
    EXPECT_EQ(l.num_alloc, 14 + 28);
    EXPECT_EQ(l.num, 15);
    // Clearing drops the entries but keeps the room, so the list can be refilled without
    // allocating.
    ASSERT_EQ(tov__sort_ind_list_clear(&l), 0);
    EXPECT_EQ(l.num, 0);
    EXPECT_EQ(l.num_alloc, 42);
    ASSERT_EQ(tov__sort_ind_list_destruct(&l), 0);
    // With the magic gone, a destructed list no longer passes the check that the other list calls
    // make first.
    EXPECT_EQ(l.magic, 0);
    EXPECT_EQ(l.ind, nullptr);
    EXPECT_EQ(l.num_alloc, 0);
    EXPECT_EQ(live_blocks(), blocks_before);
}

TEST_F(SortTest, IndListDelKeepsOrderAndDupCopies)
{
    // d is left unconstructed on purpose: dup sets up its target itself and needs only a valid
    // source.
    ind_list l, d;
    ASSERT_EQ(tov__sort_ind_list_construct(&l, 2, 3), 0);
    for (int v : {1, 2, 3, 2})
        ASSERT_EQ(tov__sort_ind_list_add(&l, v), 0);
    // Deletion goes by value, not by position, and takes out both 2s: 1, 2, 3, 2 becomes 1, 3.
    ASSERT_EQ(tov__sort_ind_list_del(&l, 2), 0);
    EXPECT_EQ(values(l), (std::vector<int>{1, 3}));
    ASSERT_EQ(tov__sort_ind_list_dup(&l, &d), 0);
    EXPECT_EQ(values(d), (std::vector<int>{1, 3}));
    // The copy takes over the room and the growth step as well as the entries, but has an array of
    // its own, so both lists must be destructed.
    EXPECT_EQ(d.num_alloc, l.num_alloc);
    EXPECT_EQ(d.add_alloc, 3);
    EXPECT_NE(d.ind, l.ind);
    tov__sort_ind_list_destruct(&l);
    tov__sort_ind_list_destruct(&d);
    EXPECT_EQ(live_blocks(), blocks_before);
}

TEST_F(SortTest, IndListRefusals)
{
    // The check text as it is logged, with macros already expanded. Changing the condition, the
    // magic number or the definition of NULL changes this string.
    const char *magic_text = "ind_list != ((void *)0) && ind_list->magic == 12121212";
    ind_list l;
    // A zeroed list has magic 0 and so stands for one that was not constructed.
    memset(&l, 0, sizeof l);
    // The calls run while this array is initialised, in the order written, so all the statuses and
    // log records exist before the loop looks at them.
    struct Case {
        int status;
        const char *check;
    } cases[] = {
        {tov__sort_ind_list_add(&l, 1), magic_text},
        {tov__sort_ind_list_clear(&l), magic_text},
        {tov__sort_ind_list_del(&l, 1), magic_text},
        {tov__sort_ind_list_destruct(&l), magic_text},
        {tov__sort_ind_list_add(nullptr, 1), magic_text},
        {tov__sort_ind_list_construct(&l, 0, 0), "ind_list != ((void *)0) && add_alloc > 0"},
        {tov__sort_ind_list_construct(nullptr, 0, 5), "ind_list != ((void *)0) && add_alloc > 0"},
        {tov__sort_ind_list_dup(&l, &l), "src_list->magic == 12121212"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.status, TOV_SORT_ERR) << c.check;
        // Five cases share magic_text, so the log holds it more than once; hence at least one
        // rather than exactly one.
        EXPECT_GE(checks_logged(c.check), 1) << c.check;
    }
    // The source is a valid list here, so the refusal can come only from the null target.
    ind_list src, dst;
    ASSERT_EQ(tov__sort_ind_list_construct(&src, 1, 1), 0);
    EXPECT_EQ(tov__sort_ind_list_dup(&src, nullptr), TOV_SORT_ERR);
    tov__sort_ind_list_destruct(&src);
    (void)dst;
}

// Runs the same random operations on the list and on a vector. The seed is fixed, so a failure can
// be repeated. Sizes are compared after each operation, contents once at the end.
TEST_F(SortTest, IndListRandomAgainstVector)
{
    std::mt19937 rng(5);
    ind_list l;
    ASSERT_EQ(tov__sort_ind_list_construct(&l, 0, 3), 0);
    std::vector<int> ref;
    for (int op = 0; op < 20000; op++) {
        int r = (int)(rng() % 10);
        // Only 50 different values, so the list soon holds duplicates and a deletion often removes
        // several entries.
        int v = (int)(rng() % 50);
        if (r < 7) {
            ASSERT_EQ(tov__sort_ind_list_add(&l, v), 0);
            ref.push_back(v);
        } else if (r < 9) {
            ASSERT_EQ(tov__sort_ind_list_del(&l, v), 0);
            // Erase-remove drops all copies of v and keeps the order of the rest, as the list's
            // deletion does.
            ref.erase(std::remove(ref.begin(), ref.end(), v), ref.end());
        } else if (rng() % 50 == 0) {
            ASSERT_EQ(tov__sort_ind_list_clear(&l), 0);
            ref.clear();
        }
        ASSERT_EQ(l.num, (int)ref.size());
        ASSERT_LE(l.num, l.num_alloc);
    }
    EXPECT_EQ(values(l), ref);
    tov__sort_ind_list_destruct(&l);
    EXPECT_EQ(live_blocks(), blocks_before);
}

/* ---- hash tables ---- */

TEST_F(SortTest, HashHandlesStartAt20000AndSlotsAreReused)
{
    int a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(tov__sort_hcreate(7, 0, &a), 0);
    ASSERT_EQ(tov__sort_hcreate(7, 10, &b), 0);
    ASSERT_EQ(tov__sort_hcreate(7, 0, &c), 0);
    EXPECT_EQ(a, 20000);
    EXPECT_EQ(b, 20001);
    EXPECT_EQ(c, 20002);
    ASSERT_EQ(tov__sort_hdestroy(b), 0);
    unsigned char found = 9;
    // The slot of b is still within the range of handles, so this call gets past the range check
    // and is stopped by the busy check.
    EXPECT_EQ(tov__sort_hadd(b, 1, 1, 1, &found, nullptr), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("htable->busy"), 1);
    // The new table takes the free slot in the middle, 20001, although 20002 is in use; an old
    // copy of b would now address this table.
    ASSERT_EQ(tov__sort_hcreate(3, 0, &d), 0);
    EXPECT_EQ(d, 20001);
    // One step outside on either side: with three slots, 20003 gives index 3 and 19999 gives index
    // -1.
    EXPECT_EQ(tov__sort_hdel(20003, 1, &found), TOV_SORT_ERR);
    EXPECT_EQ(tov__sort_hdel(19999, 1, &found), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("((((hd) - 20000)) >= 0 && (((hd) - 20000)) < (hash_table_num))"), 2);
    EXPECT_EQ(tov__sort_hadd(a, 1, 1, 1, nullptr, nullptr), TOV_SORT_ERR);
    // The pointer check wants an address above 1000, so it catches small values such as 8 as well
    // as null.
    EXPECT_EQ(tov__sort_hdel(a, 1, (unsigned char *)8), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("((unsigned int)(found) > 1000)"), 2);
    int h = 0;
    EXPECT_EQ(tov__sort_hcreate(0, 0, &h), TOV_SORT_ERR);
    EXPECT_EQ(tov__sort_hcreate(5, 0, nullptr), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("nhe > 0 && ((unsigned int)(hd_p) > 1000)"), 2);
    // d sits in the slot that b had, so b itself must not be destroyed again.
    for (int hd : {a, c, d})
        ASSERT_EQ(tov__sort_hdestroy(hd), 0);
    EXPECT_EQ(live_blocks(), blocks_before);
}

TEST_F(SortTest, HashAddFlagsAndFoundValue)
{
    int hd = 0;
    ASSERT_EQ(tov__sort_hcreate(1, 0, &hd), 0); /* one chain: every key collides */
    unsigned char found = 9;
    int old = -5;
    ASSERT_EQ(tov__sort_hadd(hd, 42, 1, 2, &found, &old), 0);
    EXPECT_EQ(found, 0); /* add flag 2 does not add */
    // Add flag 0 only looks up. That the key is still absent shows that the call before stored
    // nothing.
    ASSERT_EQ(tov__sort_hadd(hd, 42, 1, 0, &found, &old), 0);
    EXPECT_EQ(found, 0);
    ASSERT_EQ(tov__sort_hadd(hd, 42, 100, 1, &found, &old), 0);
    EXPECT_EQ(found, 0);
    ASSERT_EQ(tov__sort_hadd(hd, 42, 200, 1, &found, &old), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(old, 100); /* the stored value is reported and kept */
    // The old value may be left out with a null pointer even when the key is present.
    ASSERT_EQ(tov__sort_hadd(hd, 42, 300, 1, &found, nullptr), 0);
    EXPECT_EQ(found, 1);
    // A key with all bits set is a key like any other and is not taken as an empty mark.
    ASSERT_EQ(tov__sort_hadd(hd, 0xFFFFFFFFu, 7, 1, &found, nullptr), 0);
    ASSERT_EQ(tov__sort_hadd(hd, 0xFFFFFFFFu, 0, 0, &found, &old), 0);
    EXPECT_EQ(old, 7);
    // Clearing empties the table but leaves its handle valid, as the lookup after it shows.
    ASSERT_EQ(tov__sort_hclear(hd), 0);
    ASSERT_EQ(tov__sort_hadd(hd, 42, 0, 0, &found, &old), 0);
    EXPECT_EQ(found, 0);
    ASSERT_EQ(tov__sort_hdestroy(hd), 0);
}

// Compares the table with an unordered_map after each add, delete and lookup, using 3000 possible
// keys over 97 chains, about 31 keys to a chain when all are present.
TEST_F(SortTest, HashRandomAgainstUnorderedMap)
{
    std::mt19937 rng(11);
    int hd = 0;
    ASSERT_EQ(tov__sort_hcreate(97, 0, &hd), 0);
    std::unordered_map<unsigned int, int> ref;
    for (int op = 0; op < 60000; op++) {
        // The multiplier is odd, so the 3000 products stay distinct modulo 2^32 while spreading
        // over the whole unsigned range.
        unsigned int key = (unsigned int)(rng() % 3000) * 2654435761u;
        int r = (int)(rng() % 10);
        unsigned char found = 9;
        if (r < 5) {
            int value = (int)rng();
            int old = 0;
            ASSERT_EQ(tov__sort_hadd(hd, key, value, 1, &found, &old), 0);
            auto it = ref.find(key);
            ASSERT_EQ(found, it != ref.end());
            if (it != ref.end()) {
                ASSERT_EQ(old, it->second);
            } else {
                // The reference stores only absent keys, because adding a present key leaves its
                // stored value alone.
                ref[key] = value;
            }
        } else if (r < 8) {
            ASSERT_EQ(tov__sort_hdel(hd, key, &found), 0);
            // erase returns the number of keys removed, 0 or 1, which is just what found must be.
            ASSERT_EQ(found, ref.erase(key));
        } else if (r < 9 || op % 20000 != 0) {
            int old = 0;
            ASSERT_EQ(tov__sort_hadd(hd, key, 0, 0, &found, &old), 0);
            auto it = ref.find(key);
            ASSERT_EQ(found, it != ref.end());
            if (found) {
                ASSERT_EQ(old, it->second);
            }
        } else {
            ASSERT_EQ(tov__sort_hclear(hd), 0);
            ref.clear();
        }
    }
    ASSERT_EQ(tov__sort_hdestroy(hd), 0);
    EXPECT_EQ(internal_records(), 0);
    EXPECT_EQ(live_blocks(), blocks_before);
}

/* ---- index tables ---- */

TEST_F(SortTest, IndexFindAroundKey)
{
    int id = 0;
    ASSERT_EQ(tov__sort_icreate(0, &id), 0);
    EXPECT_EQ(id, 25000);
    ASSERT_EQ(tov__sort_iadd(id, 30, 3), 0);
    ASSERT_EQ(tov__sort_iadd(id, 10, 1), 0);
    ASSERT_EQ(tov__sort_iadd(id, 20, 2), 0);
    ind_list l;
    ASSERT_EQ(tov__sort_ind_list_construct(&l, 0, 4), 0);
    // The keys were added out of order, and a search is refused until the table has been sorted.
    EXPECT_EQ(tov__sort_ifind(id, 20, 0, 15, &l), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("itable->sorted"), 1);
    ASSERT_EQ(tov__sort_isort(id), 0);
    EXPECT_EQ(tov__sort_isort(id), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("!itable->sorted"), 1);
    // The match itself comes first, then the neighbour below (10), then the one above (30); both
    // are 10 away, within the tolerance of 15. The argument 0 before the tolerance makes the
    // result replace the list's content.
    ASSERT_EQ(tov__sort_ifind(id, 20, 0, 15, &l), 0);
    EXPECT_EQ(values(l), (std::vector<int>{2, 1, 3}));
    // 20 is 4 away and within 5; 30 is 6 away and left out.
    ASSERT_EQ(tov__sort_ifind(id, 24, 0, 5, &l), 0);
    EXPECT_EQ(values(l), (std::vector<int>{2}));
    // The tolerance is inclusive: 30 is exactly 6 away and now counts. The argument 1 keeps the 2
    // found before.
    ASSERT_EQ(tov__sort_ifind(id, 24, 1, 6, &l), 0); /* appended */
    EXPECT_EQ(values(l), (std::vector<int>{2, 3, 2})); /* 30, then 20 */
    ASSERT_EQ(tov__sort_iadd(id, 15, 4), 0); /* stays sorted */
    // No new sort is needed after the add: 15 was put in its place between 10 and 20, and both
    // neighbours are exactly 5 away.
    ASSERT_EQ(tov__sort_ifind(id, 15, 0, 5, &l), 0);
    EXPECT_EQ(values(l), (std::vector<int>{4, 1, 2}));
    /* Differences of far keys do not overflow. */
    ASSERT_EQ(tov__sort_iadd(id, INT_MIN, 5), 0);
    ASSERT_EQ(tov__sort_iadd(id, INT_MAX, 6), 0);
    // INT_MAX - INT_MIN is 4294967295, which wraps to -1 in 32 bits and would then pass as a near
    // key.
    ASSERT_EQ(tov__sort_ifind(id, INT_MAX, 0, 10, &l), 0);
    EXPECT_EQ(values(l), (std::vector<int>{6}));
    ASSERT_EQ(tov__sort_ifind(id, INT_MIN, 0, 10, &l), 0);
    EXPECT_EQ(values(l), (std::vector<int>{5}));
    ASSERT_EQ(tov__sort_idestroy(id), 0);
    EXPECT_EQ(tov__sort_iadd(id, 1, 1), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("itable->busy"), 1);
    EXPECT_EQ(tov__sort_iadd(24999, 1, 1), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("((((id) - 25000)) >= 0 && (((id) - 25000)) < (index_table_num))"), 1);
    // The result list belongs to the caller and outlives the table, so it is released separately.
    tov__sort_ind_list_destruct(&l);
    EXPECT_EQ(live_blocks(), blocks_before);
}

// Checks searches on 40 random tables against a multimap. A search need not return all near keys,
// so the test states what must hold: no foreign entry, no entry twice, and the direct neighbours
// present when they are unambiguous.
TEST_F(SortTest, IndexRandomAgainstMultimap)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 40; round++) {
        int id = 0;
        ASSERT_EQ(tov__sort_icreate((int)(rng() % 3) * 50, &id), 0);
        std::multimap<int, int> ref;
        int n = 1 + (int)(rng() % 400);
        int spread = 1 + (int)(rng() % 2000);
        for (int i = 0; i < n; i++) {
            // Keys lie around zero, so negative ones occur; a small spread with many entries gives
            // long runs of equal keys.
            int key = (int)(rng() % (unsigned)spread) - spread / 2;
            // The running number serves as value, so each entry can be told apart even among equal
            // keys.
            ASSERT_EQ(tov__sort_iadd(id, key, i), 0);
            ref.emplace(key, i);
        }
        ASSERT_EQ(tov__sort_isort(id), 0);
        ind_list l;
        ASSERT_EQ(tov__sort_ind_list_construct(&l, 0, 16), 0);
        for (int q = 0; q < 200; q++) {
            // Queries reach 10 beyond either end of the possible keys, which also covers searches
            // that stop at the edge of the table or find nothing.
            int key = (int)(rng() % (unsigned)(spread + 20)) - spread / 2 - 10;
            int tol = (int)(rng() % 8);
            ASSERT_EQ(tov__sort_ifind(id, key, 0, tol, &l), 0);
            std::vector<int> got = values(l), near;
            for (auto it = ref.lower_bound(key - tol); it != ref.end() && it->first <= key + tol; ++it)
                near.push_back(it->second);
            // Both sides are sorted because only membership is compared here; includes and
            // adjacent_find rely on that order.
            std::sort(got.begin(), got.end());
            std::sort(near.begin(), near.end());
            ASSERT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end());
            /* Either the bisection met the key and followed the whole run of
             * near keys, or it tested at most three pairs around its end,
             * among them both neighbours of the key. */
            ASSERT_TRUE(std::includes(near.begin(), near.end(), got.begin(), got.end()));
            if (got != near) {
                ASSERT_LE(got.size(), 3u) << "key " << key << " tol " << tol;
            }
            // With the key itself absent, the nearest greater key must be reported if it is within
            // the tolerance. Keys held more than once are left out, as it is not fixed which of
            // the equal entries is met.
            auto above = ref.upper_bound(key);
            if (ref.count(key) == 0 && above != ref.end() && above->first - key <= tol &&
                ref.count(above->first) == 1) {
                ASSERT_EQ(std::count(got.begin(), got.end(), above->second), 1);
            }
            // For an absent key, lower_bound is the first greater entry and the one before it the
            // nearest smaller. The test against begin() must come before std::prev.
            auto below = ref.lower_bound(key);
            if (ref.count(key) == 0 && below != ref.begin() && key - std::prev(below)->first <= tol &&
                ref.count(std::prev(below)->first) == 1) {
                ASSERT_EQ(std::count(got.begin(), got.end(), std::prev(below)->second), 1);
            }
        }
        tov__sort_ind_list_destruct(&l);
        ASSERT_EQ(tov__sort_idestroy(id), 0);
    }
    EXPECT_EQ(live_blocks(), blocks_before);
}

/* ---- text tables ---- */

TEST_F(SortTest, TextCaseAndChains)
{
    int ci = 0, cs = 0;
    ASSERT_EQ(tov__sort_tcreate(&ci, "fold", 1, 0), 0);
    // The last argument 1 makes the table tell upper from lower case, 0 makes it fold them. With a
    // single chain, all texts of a table collide.
    ASSERT_EQ(tov__sort_tcreate(&cs, "exact", 1, 1), 0);
    EXPECT_EQ(ci, 30000);
    EXPECT_EQ(cs, ci + 1);
    ASSERT_EQ(tov__sort_tadd(ci, "abc", 5), 0);
    ASSERT_EQ(tov__sort_tadd(cs, "abc", 5), 0);
    int value = -1;
    unsigned char found = 9;
    ASSERT_EQ(tov__sort_tfind(ci, "ABC", &value, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(value, 5);
    ASSERT_EQ(tov__sort_tfind(cs, "ABC", &value, &found), 0);
    EXPECT_EQ(found, 0);
    // A failed search sets the value to 0 instead of leaving the 5 from the search before.
    EXPECT_EQ(value, 0);
    ASSERT_EQ(tov__sort_tadd(ci, "aBc", 6), 0); /* replaces */
    int pos = 0;
    const char *text = nullptr;
    ASSERT_EQ(tov__sort_tnext(ci, &pos, &text, &value), 0);
    EXPECT_STREQ(text, "abc"); /* stored in lower case */
    EXPECT_EQ(value, 6);
    ASSERT_EQ(tov__sort_tnext(ci, &pos, &text, &value), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(pos, -1);
    /* Only deleted entries left: the walk ends at num_entries, then -1. */
    ASSERT_EQ(tov__sort_tdelete(ci, "ABC", &found), 0);
    pos = 0;
    ASSERT_EQ(tov__sort_tnext(ci, &pos, &text, &value), 0);
    EXPECT_EQ(text, nullptr);
    // One entry is counted: adding aBc replaced the value of abc, and deletion only marks an
    // entry, so the walk still has to step over it.
    EXPECT_EQ(pos, 1);
    ASSERT_EQ(tov__sort_tnext(ci, &pos, &text, &value), 0);
    EXPECT_EQ(pos, -1);

    /* Add, delete, add again: two entries, the walk gives the second. */
    ASSERT_EQ(tov__sort_tadd(cs, "x", 1), 0);
    ASSERT_EQ(tov__sort_tdelete(cs, "x", &found), 0);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(tov__sort_tdelete(cs, "x", &found), 0);
    EXPECT_EQ(found, 0);
    // The deleted entry is not revived; a new one is appended behind it, so a text added again
    // moves to the end of the walk.
    ASSERT_EQ(tov__sort_tadd(cs, "x", 2), 0);
    std::vector<std::pair<std::string, int>> walk;
    pos = 0;
    for (;;) {
        ASSERT_EQ(tov__sort_tnext(cs, &pos, &text, &value), 0);
        // Both tests matter: as seen above, a walk that ends on deleted entries gives a null text
        // while pos is not yet -1. The null text must also not reach the std::string below.
        if (text == nullptr || pos == -1)
            break;
        walk.emplace_back(text, value);
    }
    EXPECT_EQ(walk, (std::vector<std::pair<std::string, int>>{{"abc", 5}, {"x", 2}}));
    /* The empty text is a text like any other. */
    ASSERT_EQ(tov__sort_tadd(cs, "", 9), 0);
    ASSERT_EQ(tov__sort_tfind(cs, "", &value, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(value, 9);
    ASSERT_EQ(tov__sort_tdestroy(ci), 0);
    ASSERT_EQ(tov__sort_tdestroy(cs), 0);
    EXPECT_EQ(live_blocks(), blocks_before);
}

TEST_F(SortTest, TextRefusalsAndDestroy2)
{
    int td = 0;
    EXPECT_EQ(tov__sort_tcreate(nullptr, "n", 3, 0), TOV_SORT_ERR);
    EXPECT_EQ(tov__sort_tcreate(&td, "n", 0, 0), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("td_p != ((void *)0) && num_pointers > 0"), 2);
    std::string long_name(120, 'n');
    ASSERT_EQ(tov__sort_tcreate(&td, long_name.c_str(), 3, 0), 0);
    // A name too long for its field is logged, yet the table is created all the same.
    EXPECT_EQ(checks_logged("((name)?(int)strlen(name):0) <= (sizeof(ttable->name)-1)"), 1);
    int pos = 0, value = 0;
    unsigned char found = 0;
    const char *text = nullptr;
    const char *bad = (const char *)16;
    EXPECT_EQ(tov__sort_tadd(td, bad, 1), TOV_SORT_ERR);
    EXPECT_EQ(tov__sort_tfind(td, nullptr, &value, &found), TOV_SORT_ERR);
    EXPECT_EQ(tov__sort_tdelete(td, bad, &found), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("((unsigned int)(text) > 1000)"), 3);
    EXPECT_EQ(tov__sort_tnext(td, &pos, nullptr, &value), TOV_SORT_ERR);
    // Without any entry the first step already gives -1, unlike a table whose entries are all
    // deleted.
    ASSERT_EQ(tov__sort_tnext(td, &pos, &text, &value), 0); /* empty table */
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(text, nullptr);

    int zero = 0;
    // A handle of 0 counts as no table, so the call succeeds and does nothing.
    EXPECT_EQ(tov__sort_tdestroy2(&zero), 0);
    EXPECT_EQ(zero, 0);
    // tdestroy2 zeroes the variable it is given; td keeps the old number for the checks on the
    // freed slot.
    int copy = td;
    EXPECT_EQ(tov__sort_tdestroy2(&copy), 0);
    EXPECT_EQ(copy, 0);
    EXPECT_EQ(tov__sort_tadd(td, "a", 1), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("ttable->busy"), 1);
    EXPECT_EQ(tov__sort_tadd(29999, "a", 1), TOV_SORT_ERR);
    EXPECT_EQ(checks_logged("((((td) - 30000)) >= 0 && (((td) - 30000)) < (text_table_num))"), 1);
    int again = 0;
    // A null name is accepted and counts as length 0.
    ASSERT_EQ(tov__sort_tcreate(&again, nullptr, 2, 1), 0);
    EXPECT_EQ(again, td); /* the freed slot is reused */
    ASSERT_EQ(tov__sort_tdestroy(again), 0);
    EXPECT_EQ(live_blocks(), blocks_before);
}

/* Handles far below every base (where handle - base leaves int) or far
 * above are refused with the range check, never misread. */
TEST_F(SortTest, HandlesAtTheEndsOfIntAreRefused)
{
    // INT_MIN + 19999 leaves int only just, when 20000 is subtracted, and INT_MIN + 29999 does so
    // only for the base 30000. -1 and INT_MAX stay within int but fall outside the tables.
    const int handles[] = {INT_MIN, INT_MIN + 19999, INT_MIN + 29999, -1, INT_MAX};
    unsigned char found = 0;
    int value = 0;
    for (int h : handles) {
        // Restarted for each handle, so the counts below are per handle.
        log_start();
        EXPECT_EQ(tov__sort_hadd(h, 1, 1, 1, &found, nullptr), TOV_SORT_ERR) << h;
        EXPECT_EQ(tov__sort_hdestroy(h), TOV_SORT_ERR) << h;
        EXPECT_EQ(checks_logged("((((hd) - 20000)) >= 0 && (((hd) - 20000)) < (hash_table_num))"), 2);
        EXPECT_EQ(tov__sort_iadd(h, 1, 1), TOV_SORT_ERR) << h;
        EXPECT_EQ(checks_logged("((((id) - 25000)) >= 0 && (((id) - 25000)) < (index_table_num))"), 1);
        EXPECT_EQ(tov__sort_tfind(h, "a", &value, &found), TOV_SORT_ERR) << h;
        EXPECT_EQ(checks_logged("((((td) - 30000)) >= 0 && (((td) - 30000)) < (text_table_num))"), 1);
        int copy = h;
        EXPECT_EQ(tov__sort_tdestroy2(&copy), 0) << h; /* out of range: only zeroed */
        EXPECT_EQ(copy, 0);
        // The hash add and destroy, the index add and the text search log one record apiece;
        // tdestroy2 logs none.
        EXPECT_EQ(internal_records(), 4) << h;
    }
}

/* The reference of a text table: entries in add order with a deleted flag. */
struct TextRef {
    bool fold;
    struct Entry {
        std::string text;
        int value;
        // Deleted entries stay in place, so a text added again gets a new entry at the end, as in
        // the table.
        bool deleted;
    };
    std::vector<Entry> entries;
    // Folds only A to Z, whatever the locale, so bytes such as 0xE9 stay as they are.
    std::string key(std::string s) const
    {
        if (fold)
            for (char &c : s)
                if (c >= 'A' && c <= 'Z')
                    c = (char)(c - 'A' + 'a');
        return s;
    }
    // At most one entry per text is live, since an add changes the live one if there is one. The
    // pointer is valid only until the next push_back to entries.
    Entry *live(const std::string &s)
    {
        std::string k = key(s);
        for (Entry &e : entries)
            if (!e.deleted && e.text == k)
                return &e;
        return nullptr;
    }
};

TEST_F(SortTest, TextRandomAgainstReference)
{
    std::mt19937 rng(17);
    // Seven bytes, two of them above 0x7F; the index modulo 7 leaves out the terminating zero.
    const char letters[] = "aAbB\xe9\x80z";
    for (int fold = 0; fold < 2; fold++) {
        int td = 0;
        // The flags run opposite ways: fold asks for case to be ignored, while the table's
        // argument asks for it to be kept.
        ASSERT_EQ(tov__sort_tcreate(&td, "random", 13, fold ? 0 : 1), 0);
        TextRef ref{fold != 0, {}};
        for (int op = 0; op < 8000; op++) {
            std::string s;
            // Lengths 0 to 3 over seven bytes give 1 + 7 + 49 + 343 = 400 texts, few enough for
            // repeats, and include the empty one.
            int len = (int)(rng() % 4);
            for (int i = 0; i < len; i++)
                s += letters[rng() % 7];
            int r = (int)(rng() % 10);
            int value = 0;
            unsigned char found = 9;
            if (r < 5) {
                value = (int)(rng() % 1000);
                ASSERT_EQ(tov__sort_tadd(td, s.c_str(), value), 0);
                if (TextRef::Entry *e = ref.live(s))
                    e->value = value;
                else
                    ref.entries.push_back({ref.key(s), value, false});
            } else if (r < 7) {
                ASSERT_EQ(tov__sort_tdelete(td, s.c_str(), &found), 0);
                TextRef::Entry *e = ref.live(s);
                ASSERT_EQ(found, e != nullptr);
                if (e)
                    e->deleted = true;
            } else {
                ASSERT_EQ(tov__sort_tfind(td, s.c_str(), &value, &found), 0);
                TextRef::Entry *e = ref.live(s);
                ASSERT_EQ(found, e != nullptr) << s;
                ASSERT_EQ(value, e ? e->value : 0);
            }
        }
        std::vector<std::pair<std::string, int>> walk, expect;
        int pos = 0;
        for (;;) {
            const char *text = nullptr;
            int value = 0;
            ASSERT_EQ(tov__sort_tnext(td, &pos, &text, &value), 0);
            if (text == nullptr || pos == -1)
                break;
            walk.emplace_back(text, value);
        }
        // The walk must give the live entries in the order they were added, not in the order of
        // the chains.
        for (const TextRef::Entry &e : ref.entries)
            if (!e.deleted)
                expect.emplace_back(e.text, e.value);
        EXPECT_EQ(walk, expect);
        ASSERT_EQ(tov__sort_tdestroy(td), 0);
    }
    EXPECT_EQ(internal_records(), 0);
    EXPECT_EQ(live_blocks(), blocks_before);
}

/* ---- arrays ---- */

bool int_eq(const void *a, const void *b)
{
    // The callback answers whether two elements are equal; a three-way comparison, with 0 for
    // equal, would give the opposite result.
    return *(const int *)a == *(const int *)b;
}

TEST_F(SortTest, CompressSortedList)
{
    struct Case {
        std::vector<int> in, out;
    } cases[] = {
        {{1, 1, 2, 3, 3, 3}, {1, 2, 3}},
        {{}, {}},
        {{4}, {4}},
        {{5, 5, 5, 5}, {5}},
        {{1, 2, 3}, {1, 2, 3}},
    };
    for (Case &c : cases) {
        // Starts at -1 so that the empty list must really set it to 0; otherwise the resize below
        // would be asked for a huge size.
        int n = -1;
        std::vector<int> a = c.in;
        // Works in place: the survivors move to the front, n gets their number, and the resize
        // cuts off what lies behind them.
        ASSERT_EQ(tov__sort_compress_sorted_list(a.data(), (int)a.size(), (int)sizeof(int), int_eq, &n), 0);
        a.resize((size_t)n);
        EXPECT_EQ(a, c.out);
    }
    /* The last element of each run survives. */
    struct Pair {
        // The tag tells elements with equal keys apart and so shows which one was kept.
        int key, tag;
    } pairs[] = {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}};
    int n = 0;
    auto key_eq = [](const void *a, const void *b) {
        return ((const Pair *)a)->key == ((const Pair *)b)->key;
    };
    ASSERT_EQ(tov__sort_compress_sorted_list(pairs, 5, (int)sizeof(Pair), key_eq, &n), 0);
    // Keys 1, 1, 2, 2, 2 form two runs, whose last elements carry the tags 1 and 4 and end up at
    // positions 0 and 1.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(pairs[0].tag, 1);
    EXPECT_EQ(pairs[1].tag, 4);
}

} // namespace
