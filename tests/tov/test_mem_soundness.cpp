/*
 * Pointers the memory manager did not hand out, or has taken back: each is
 * refused without the manager reading memory it does not own (under
 * AddressSanitizer any such read fails the test), and a block waiting in
 * the small-block cache is refused by its cleared sentinel.  Also the
 * switches that keep the cache off, and the holder calls from threads.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <thread>
#include <vector>

#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

const char *const kUnknown = "cur_malloc_buf->p == p";
const char *const kCleared = "(*ssentinel_p) == 0x23242526";

class MemSoundness : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        ASSERT_EQ(tov__mem_test_reset(0), 0);
        log_recorder::clear();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), 0); }

    /* The check texts and MEMORY records of one call. */
    static std::vector<std::string> refusal()
    {
        std::vector<std::string> out;
        for (const log_record_seen &r : log_recorder::records())
            out.push_back(r.type == "INTERNAL" ? r.check : r.type + ": " + r.text);
        log_recorder::clear();
        return out;
    }
};

TEST_F(MemSoundness, SecondFreeOfACachedBlockMeetsItsClearedSentinel)
{
    void *p = tov__mem_malloc(40, 1, "a.cpp", 1);
    tov__mem_free(p, 1, "a.cpp", 2);
    ASSERT_TRUE(tov__mem_test_cached(p));
    EXPECT_EQ(live_blocks(), 0); /* a cached block counts as freed */
    tov__mem_free(p, 1, "a.cpp", 3);
    EXPECT_EQ(refusal(), (std::vector<std::string>{kCleared, "MEMORY: tov__mem_free/ error at file a.cpp - line 3\n"}));
    int count = -1;
    EXPECT_EQ(tov__mem_link_add(p), TOV_MEM_ERR_BLOCK);
    EXPECT_EQ(tov__mem_link_get(p, &count), TOV_MEM_ERR_BLOCK);
    EXPECT_EQ(tov__mem_realloc(p, 80, 1, "a.cpp", 4), nullptr);
    EXPECT_EQ(refusal(), (std::vector<std::string>{kCleared, kCleared, kCleared,
                                                   "MEMORY: tov__mem_realloc/ error at file a.cpp - line 4\n"}));
    /* The next block of the class is that one, good as new. */
    void *q = tov__mem_malloc(36, 1, "a.cpp", 5);
    EXPECT_EQ(q, p);
    EXPECT_EQ(tov__mem_link_get(q, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tov__mem_validate(), 0);
    tov__mem_free(q, 1, "a.cpp", 6);
}

/* A block given back to the C library: small (the cache off) or beyond the
 * mmap threshold, whose pages are gone.  Reading either would be a use
 * after free. */
TEST_F(MemSoundness, SecondFreeOfABlockGivenBackIsRefusedUnread)
{
    for (int lfh : {0, 1}) {
        ASSERT_EQ(tov__mem_test_reset(0), 0);
        tov__mem_set_lfh_flag(lfh);
        for (int size : {24, 300, 4 << 20}) {
            void *p = tov__mem_malloc(size, 1, "b.cpp", 1);
            ASSERT_NE(p, nullptr);
            tov__mem_free(p, 1, "b.cpp", 2);
            if (tov__mem_test_cached(p))
                continue; /* the test above */
            log_recorder::clear();
            tov__mem_free(p, 1, "b.cpp", 3);
            EXPECT_EQ(refusal(), (std::vector<std::string>{kUnknown, "MEMORY: tov__mem_free/ error at file b.cpp - line 3\n"}))
                << size;
            int count = -1;
            EXPECT_EQ(tov__mem_link_add(p), TOV_MEM_ERR_TABLE);
            EXPECT_EQ(tov__mem_link_get(p, &count), TOV_MEM_ERR_TABLE);
            EXPECT_EQ(count, -1);
            EXPECT_EQ(tov__mem_realloc(p, 10, 1, "b.cpp", 4), nullptr);
            log_recorder::clear();
        }
    }
}

TEST_F(MemSoundness, PointersIntoABlockOrElsewhereAreUnknown)
{
    char *p = (char *)tov__mem_malloc(200, 1, "c.cpp", 1);
    static char outside[64];
    int on_stack[16];
    for (char *bad : {p + 4, p + 16, p + 96, p - 16, outside + 16, (char *)on_stack, (char *)0x7000}) {
        tov__mem_free(bad, 1, "c.cpp", 2);
        EXPECT_EQ(refusal(), (std::vector<std::string>{kUnknown, "MEMORY: tov__mem_free/ error at file c.cpp - line 2\n"}));
        int count = -1;
        EXPECT_EQ(tov__mem_link_add(bad), TOV_MEM_ERR_TABLE);
        EXPECT_EQ(tov__mem_link_get(bad, &count), TOV_MEM_ERR_TABLE);
        EXPECT_EQ(tov__mem_realloc(bad, 10, 1, "c.cpp", 3), nullptr);
        log_recorder::clear();
    }
    /* Pointers so low that their frame would start at or below 1000 are
     * refused as invalid before any arithmetic on them. */
    for (uintptr_t low : {1001, 1004, 1008}) {
        EXPECT_EQ(tov__mem_realloc((void *)low, 8, 1, "c.cpp", 4), nullptr);
        EXPECT_EQ(refusal(), (std::vector<std::string>{"((unsigned int)(p) > 1000)",
                                                       "MEMORY: tov__mem_realloc/ error at file c.cpp - line 4\n"}));
    }
    int count = 0;
    EXPECT_EQ(tov__mem_link_get(p, &count), 0);
    EXPECT_EQ(count, 1);
    tov__mem_free(p, 1, "c.cpp", 5);
    EXPECT_TRUE(refusal().empty());
}

TEST_F(MemSoundness, CompactionEmptiesTheCache)
{
    std::vector<void *> blocks;
    for (int i = 0; i < 100; i++)
        blocks.push_back(tov__mem_malloc(16 + 16 * (i % 20), 1, "d.cpp", 1));
    for (void *p : blocks)
        tov__mem_free(p, 1, "d.cpp", 2);
    int cached = 0;
    for (void *p : blocks)
        cached += tov__mem_test_cached(p);
    EXPECT_EQ(cached, 100); /* 5 per class, well within 64 */
    tov__mem_heap_compact();
    for (void *p : blocks) {
        EXPECT_FALSE(tov__mem_test_cached(p));
        tov__mem_free(p, 1, "d.cpp", 3);
        EXPECT_EQ(refusal().front(), kUnknown);
    }
}

TEST_F(MemSoundness, ClassesKeepAtMostSixtyFourBlocks)
{
    std::vector<void *> blocks;
    for (int i = 0; i < 100; i++)
        blocks.push_back(tov__mem_malloc(100, 1, "e.cpp", 1));
    for (void *p : blocks)
        tov__mem_free(p, 1, "e.cpp", 2);
    int cached = 0;
    for (void *p : blocks)
        cached += tov__mem_test_cached(p);
    EXPECT_EQ(cached, 64);
    tov__mem_heap_compact();
}

TEST_F(MemSoundness, TheCacheStaysOffWhenAsked)
{
    /* The lfh flag before the first allocation. */
    ASSERT_EQ(tov__mem_test_reset(0), 0);
    EXPECT_EQ(tov__mem_set_lfh_flag(1), 1);
    void *p = tov__mem_malloc(32, 1, "f.cpp", 1);
    tov__mem_free(p, 1, "f.cpp", 2);
    EXPECT_FALSE(tov__mem_test_cached(p));
    /* BRENIC_LFH set. */
    ASSERT_EQ(tov__mem_test_reset(0), 0);
    setenv("BRENIC_LFH", "1", 1);
    p = tov__mem_malloc(32, 1, "f.cpp", 3);
    tov__mem_free(p, 1, "f.cpp", 4);
    EXPECT_FALSE(tov__mem_test_cached(p));
    unsetenv("BRENIC_LFH");
    /* The flag set after the first allocation changes nothing. */
    ASSERT_EQ(tov__mem_test_reset(0), 0);
    p = tov__mem_malloc(32, 1, "f.cpp", 5);
    tov__mem_set_lfh_flag(1);
    tov__mem_free(p, 1, "f.cpp", 6);
    EXPECT_TRUE(tov__mem_test_cached(p));
    tov__mem_heap_compact();
}

/* A refused pointer leaves the statistics and the table as they were. */
TEST_F(MemSoundness, RefusalsChangeNothing)
{
    char *p = (char *)tov__mem_malloc(64, 1, "g.cpp", 1);
    tov_mem_info before, after;
    tov__mem_get_info(&before);
    tov__mem_free(p + 32, 1, "g.cpp", 2);
    tov__mem_get_info(&after);
    EXPECT_EQ(before.alloc_num, after.alloc_num);
    EXPECT_EQ(before.alloc_size, after.alloc_size);
    EXPECT_EQ(tov__mem_validate(), 0);
    tov__mem_free(p, 1, "g.cpp", 3);
    log_recorder::clear();
}

/* link_add and link_get take the manager's lock: holders counted from
 * threads while other threads allocate (and grow the table) come out
 * right. */
TEST_F(MemSoundness, HolderCallsFromThreads)
{
#if defined(__SANITIZE_ADDRESS__)
    const int rounds = 20000;
#else
    const int rounds = 100000;
#endif
    void *shared = tov__mem_malloc(64, 1, "h.cpp", 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t]() {
            std::vector<void *> mine;
            for (int i = 0; i < rounds; i++) {
                if (t % 2 == 0) {
                    tov__mem_link_add(shared);
                    int count = 0;
                    tov__mem_link_get(shared, &count);
                    tov__mem_free(shared, 1, "h.cpp", 2);
                } else {
                    mine.push_back(tov__mem_malloc(16 + i % 200, 1, "h.cpp", 3));
                    if (mine.size() > 50000 || i % 3 == 0) {
                        tov__mem_free(mine.back(), 1, "h.cpp", 4);
                        mine.pop_back();
                    }
                }
            }
            for (void *p : mine)
                tov__mem_free(p, 1, "h.cpp", 5);
        });
    }
    for (std::thread &th : threads)
        th.join();
    int count = 0;
    EXPECT_EQ(tov__mem_link_get(shared, &count), 0);
    EXPECT_EQ(count, 1);
    tov__mem_free(shared, 1, "h.cpp", 6);
    EXPECT_EQ(tov__mem_validate(), 0);
    EXPECT_TRUE(log_recorder::checks().empty());
    log_recorder::clear();
}

} // namespace
