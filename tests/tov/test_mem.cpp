/* The default memory manager: frames, holders, statistics, reports. */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The model test compares block and byte totals at operations divisible by 100000, so this shorter
// count still gives two comparisons, at 0 and 100000, where the longer one gives ten.
constexpr int kRandomOps = 200000;
#else
constexpr int kRandomOps = 1000000;
#endif

// Goes by the manager's own statistics, and the figure includes the 16-byte frame of a block as
// well as its rounded user area.
int live_bytes()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_size;
}

// Holds each test to a net change of zero live blocks. The baseline is taken at the start rather
// than assumed to be zero, so blocks that were already live do not count. Since TearDown compares
// it again, a refused free has to be followed by one that succeeds, and a block with several
// holders needs one free for each of them.
class Mem : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        // Drops records left by earlier tests, because many tests compare the whole list of checks
        // or expect it to be empty.
        log_recorder::clear();
        baseline = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), baseline); }
    int baseline = 0;
};

TEST_F(Mem, BlocksAreFramedAlignedAndCounted)
{
    int bytes = live_bytes();
    char *p = (char *)TOV_MALLOC(13);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    // The start sentinel lies 8 bytes before the user pointer and the block's total 4 bytes before
    // it. After the rounded user area come the index and the end sentinel, 4 bytes each, which
    // makes up the 16-byte frame.
    uint32_t start;
    memcpy(&start, p - 8, 4);
    EXPECT_EQ(start, 0x23242526u);
    EXPECT_EQ(live_blocks(), baseline + 1);
    EXPECT_EQ(live_bytes(), bytes + 16 + 16); /* 13 rounded to 16, plus the frame */
    memset(p, 0xab, 13);
    EXPECT_EQ(tov__mem_validate(), 0);
    TOV_FREE(p);
    EXPECT_TRUE(log_recorder::checks().empty());
}

TEST_F(Mem, ZeroSizeMallocIsServedWithQuietRecords)
{
    void *p = tov__mem_malloc(0, 1, "mod.cpp", 9);
    ASSERT_NE(p, nullptr);
    // The check is recorded, yet the request is still served: a zero size is noted, whereas a
    // negative one is refused.
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"size > 0"});
    EXPECT_EQ(log_recorder::count_text("malloc(0) at mod.cpp 9\n"), 1);
    EXPECT_EQ(log_recorder::records().back().format, "malloc(0) at %s %d\n");
    // A zero size does not turn realloc into a free. It hands back a block that the caller must
    // still release.
    p = tov__mem_realloc(p, 0, 1, "mod.cpp", 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(log_recorder::records().back().format, "realloc(0) at %s %d\n");
    TOV_FREE(p);
}

TEST_F(Mem, DamagedFramesAndStrayPointersNeverCrash)
{
    /* Pointers just above 1000 whose frame would start at or below 1000. */
    tov__mem_free((void *)1004, 1, "x.cpp", 1);
    // 1004 itself passes a test for being above 1000, but its frame would start at 1004 - 8 = 996.
    // The recorded check therefore has to be about the frame's address, and it appears once for
    // the free and once for this call.
    EXPECT_EQ(tov__mem_link_add((void *)1004), TOV_MEM_ERR_BLOCK);
    EXPECT_EQ(log_recorder::checks(), (std::vector<std::string>{"((unsigned int)(p) > 1000)",
                                                                "((unsigned int)(p) > 1000)"}));
    log_recorder::clear();

    /* A damaged total cannot send the checks outside the block. */
    char *p = (char *)TOV_MALLOC(40);
    int32_t saved;
    memcpy(&saved, p - 4, 4);
    // Too large, too small and negative totals would all misplace the end sentinel if they were
    // used to find it. The block has to survive each refused free, since the next round uses it
    // again.
    for (int32_t bad : {0x40000000, 9999996, 8, -16}) {
        memcpy(p - 4, &bad, 4);
        TOV_FREE(p);
        EXPECT_EQ(tov__mem_link_add(p), TOV_MEM_ERR_BLOCK);
        EXPECT_EQ(tov__mem_validate(), 1);
    }
    // Four bad totals, each met by one free and one link_add, give 4 * 2 = 8 records.
    EXPECT_EQ(log_recorder::count_text("(*esentinel_p) == 0x23242526"), 8);
    // With the true total back in place the same block can be freed, which shows that the refusals
    // left its bookkeeping intact.
    memcpy(p - 4, &saved, 4);
    TOV_FREE(p);
}

TEST_F(Mem, LargeHealthyBlockIsOnlyReportedAsLarge)
{
    char *big = (char *)TOV_MALLOC(20000000);
    ASSERT_NE(big, nullptr);
    // Validate counts an oversized block as an error although its frame is intact, so a result of
    // 1 does not by itself mean damage. The texts checked below tell the two cases apart.
    EXPECT_EQ(tov__mem_validate(), 1);
    EXPECT_EQ(log_recorder::count_text("*VALIDATE-ERR* Ridiculously large buffer size\n"), 1);
    EXPECT_EQ(log_recorder::count_text("corrupted"), 0);
    TOV_FREE(big);
}

TEST_F(Mem, NullManagerIsRefused)
{
    EXPECT_EQ(tov__mem_set_external_manager(nullptr), TOV_MEM_ERR_ARG);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"((unsigned int)(manager) > 1000)"});
    void *p = TOV_MALLOC(8); /* still the default manager */
    int count = 0;
    EXPECT_EQ(tov__mem_link_get(p, &count), 0);
    EXPECT_EQ(count, 1);
    TOV_FREE(p);
}

TEST_F(Mem, NegativeAndOversizedRequestsAreRefused)
{
    EXPECT_EQ(tov__mem_malloc(-1, 1, __FILE__, __LINE__), nullptr);
    // The product is 4900000000. Cut to 32 bits it would be 605032704, a positive number that
    // passes a sign check, so the refusal shows that the product is not simply wrapped.
    EXPECT_EQ(tov__mem_calloc(70000, 70000, 1, __FILE__, __LINE__), nullptr);
    // 0x7ffffff0 fits an int, but adding the 16-byte frame gives 0x80000000, one more than the
    // largest int.
    EXPECT_EQ(tov__mem_malloc(0x7ffffff0, 1, __FILE__, __LINE__), nullptr);
    // Cut to 32 bits, 5000000000 would become 705032704 and look like an ordinary request, so the
    // macro must not lose the upper bits before the size is checked.
    EXPECT_EQ(TOV_MALLOC(5000000000LL), nullptr);
    auto checks = log_recorder::checks();
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0], "size >= 0");
    EXPECT_EQ(checks[1], "csize >= 0");
    EXPECT_EQ(checks[3], "size >= 0");
}

TEST_F(Mem, CallocZeroFillsAndAllowsZeroProduct)
{
    unsigned char *p = (unsigned char *)TOV_CALLOC(100, 3);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(p[i], 0);
    void *z = TOV_CALLOC(0, 8);
    EXPECT_NE(z, nullptr);
    void *z2 = tov__mem_calloc(-2, 0, 1, __FILE__, __LINE__); /* only the product counts */
    EXPECT_NE(z2, nullptr);
    TOV_FREE(z2);
    // Unlike malloc of zero bytes, calloc with a zero product leaves no record at all.
    EXPECT_TRUE(log_recorder::records().empty());
    TOV_FREE(p);
    TOV_FREE(z);
}

TEST_F(Mem, FreeOfNullWritesAssertionAndMemoryRecord)
{
    tov__mem_free(nullptr, 1, "host.c", 77);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"((unsigned int)(p) > 1000)"});
    EXPECT_EQ(log_recorder::count_text("tov__mem_free/ error at file host.c - line 77\n"), 1);
}

TEST_F(Mem, HoldersKeepASharedBlockAlive)
{
    int *p = (int *)TOV_MALLOC(sizeof(int));
    *p = 41;
    EXPECT_EQ(tov__mem_link_add(p), 0);
    int count = 0;
    EXPECT_EQ(tov__mem_link_get(p, &count), 0);
    EXPECT_EQ(count, 2);
    // With two holders a free gives up one hold. The block stays live, its contents stay readable,
    // and the second free releases it.
    TOV_FREE(p);
    EXPECT_EQ(tov__mem_link_get(p, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(*p, 41);
    EXPECT_EQ(live_blocks(), baseline + 1);
    TOV_FREE(p);
    // Null is a valid question here, answered with a count of 0 and no check. A small non-null
    // pointer such as 500 is an argument error instead.
    EXPECT_EQ(tov__mem_link_get(nullptr, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(log_recorder::checks().empty());
}

TEST_F(Mem, LinkGetChecksItsArguments)
{
    int count = 5;
    EXPECT_EQ(tov__mem_link_get((void *)500, &count), TOV_MEM_ERR_ARG);
    int *p = (int *)TOV_MALLOC(8);
    EXPECT_EQ(tov__mem_link_get(p, nullptr), TOV_MEM_ERR_ARG);
    EXPECT_EQ(log_recorder::checks(),
              (std::vector<std::string>{"((unsigned int)(user_p) > 1000)",
                                        "((unsigned int)(link_count_p) > 1000)"}));
    TOV_FREE(p);
}

TEST_F(Mem, ReallocOfSharedBlockGivesPrivateCopy)
{
    char *p = (char *)TOV_MALLOC(64);
    for (int i = 0; i < 64; i++)
        p[i] = (char)i;
    tov__mem_link_add(p);
    // The caller's hold moves to the new block. The old one goes from two holders to one and must
    // keep its address and contents for the holder that remains.
    char *grown = (char *)TOV_REALLOC(p, 128);
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, p);
    EXPECT_EQ(memcmp(grown, p, 64), 0);
    int count = 0;
    tov__mem_link_get(p, &count);
    EXPECT_EQ(count, 1);

    /* Shrinking a shared block copies only the new size. */
    tov__mem_link_add(p);
    // The source has 64 bytes but the new block has room for 8, so copying the old size would
    // write past its end.
    char *small = (char *)TOV_REALLOC(p, 8);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(memcmp(small, p, 8), 0);
    tov_mem_info info;
    tov__mem_get_info(&info);
    TOV_FREE(small);
    TOV_FREE(grown);
    TOV_FREE(p);
}

TEST_F(Mem, FailedReallocLeavesTheOldBlockValidAndHeld)
{
    char *p = (char *)TOV_MALLOC(32);
    strcpy(p, "keep me");
    tov__mem_test_fail_heap(2); /* the first try and the retry */
    EXPECT_EQ(TOV_REALLOC(p, 4096), nullptr);
    EXPECT_STREQ(p, "keep me");
    EXPECT_EQ(log_recorder::count_text("System realloc call error"), 1);
    // The heap is compacted once, between the failed first try and the retry. Both have to fail
    // for the caller to see null.
    EXPECT_EQ(log_recorder::count_text("Compacted heap"), 1);
    EXPECT_EQ(log_recorder::count_text("Allocation of size"), 1);
    int count = 0;
    EXPECT_EQ(tov__mem_link_get(p, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tov__mem_validate(), 0);

    /* A shared block whose copy fails keeps the caller's hold too. */
    tov__mem_link_add(p);
    tov__mem_test_fail_heap(2);
    // The hold on the old block may be given up only after the copy exists. The count stays at 2
    // here, which is why two frees follow.
    EXPECT_EQ(TOV_REALLOC(p, 64), nullptr);
    tov__mem_link_get(p, &count);
    EXPECT_EQ(count, 2);
    TOV_FREE(p);
    TOV_FREE(p);
}

TEST_F(Mem, FailedMallocWritesTheCallersPlace)
{
    tov__mem_test_fail_heap(2);
    EXPECT_EQ(tov__mem_malloc(100, 1, "geo.cpp", 31), nullptr);
    EXPECT_EQ(log_recorder::count_text("System malloc call error"), 1);
    EXPECT_EQ(log_recorder::count_text("Failed to allocate 100 bytes of memory \nat geo.cpp:31"), 1);
}

TEST_F(Mem, ReallocOfNullAllocatesAndGrowingKeepsContents)
{
    int *p = (int *)TOV_REALLOC(nullptr, 4 * sizeof(int));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; i++)
        p[i] = i * 7;
    // The sizes run from 32 to 262144 bytes. Only the first four ints are compared, because the
    // grown part is never written.
    for (int n = 8; n <= 1 << 16; n *= 2) {
        p = (int *)TOV_REALLOC(p, n * (int)sizeof(int));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(p[i], i * 7);
    }
    EXPECT_EQ(tov__mem_validate(), 0);
    TOV_FREE(p);
}

/* The VmFlags of the mapping holding addr ("" when none is found). */
std::string vm_flags_at(const void *addr)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long lo = 0, hi = 0;
        // A header has its first colon in the device number, after a space, while a field line
        // such as "Size: 4 kB" has the colon before any space. This keeps field lines from being
        // taken for address ranges.
        if (sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' '))
            inside = (uintptr_t)addr >= lo && (uintptr_t)addr < hi;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return "";
}

/* Work-array growth: small blocks are a plain resize; large ones move to a
 * new block with only the asked prefix copied, the hint for large pages on
 * its aligned interior, and the resize contract kept (a refusal leaves the
 * old block held and intact, a shared block gives a private copy). */
TEST_F(Mem, DenseReallocKeepsTheAskedPrefix)
{
    const int big = 6 << 20, prefix = 5000;
    char *p = (char *)TOV_REALLOC_DENSE(nullptr, 0, 64);
    ASSERT_NE(p, nullptr);
    memset(p, 7, 64);
    p = (char *)TOV_REALLOC_DENSE(p, 0, 128); /* a plain resize keeps everything */
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 7);
    // The 64 bytes must now be asked for by name, since a move to a large block promises nothing
    // beyond the prefix.
    p = (char *)TOV_REALLOC_DENSE(p, 64, big);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 7);
    for (int i = 0; i < prefix; i++)
        p[i] = (char)(i * 13);
    EXPECT_EQ(live_blocks(), baseline + 1);

    char *q = (char *)TOV_REALLOC_DENSE(p, prefix, 2 * big);
    ASSERT_NE(q, nullptr);
    // The count has not risen, so the old block was released after its prefix was copied.
    EXPECT_EQ(live_blocks(), baseline + 1);
    for (int i = 0; i < prefix; i++)
        ASSERT_EQ(q[i], (char)(i * 13)) << i;
    // A kernel without transparent large pages cannot carry the hint, so the flag is not looked
    // for there.
    if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) == 0) {
        // Rounds q up to the next 2 MiB boundary: an address ending in 0x000010 moves to one
        // ending in 0x200000. The step is under 2 MiB and the block is 12 MiB, so inner stays
        // within it. The mask must be as wide as a pointer, or the upper address bits would be
        // cleared.
        const uintptr_t large = 2u << 20, inner = ((uintptr_t)q + large - 1) & ~(large - 1);
        EXPECT_NE(vm_flags_at((const void *)inner).find(" hg"), std::string::npos);
    }

    tov__mem_test_fail_heap(2);
    EXPECT_EQ(TOV_REALLOC_DENSE(q, prefix, 3 * big), nullptr);
    EXPECT_EQ(q[prefix - 1], (char)((prefix - 1) * 13));
    EXPECT_EQ(live_blocks(), baseline + 1);

    tov__mem_link_add(q);
    char *own = (char *)TOV_REALLOC_DENSE(q, prefix, big);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, q);
    EXPECT_EQ(memcmp(own, q, prefix), 0);
    int count = 0;
    tov__mem_link_get(q, &count);
    EXPECT_EQ(count, 1);
    TOV_FREE(own);
    TOV_FREE(q);
}

TEST_F(Mem, DamagedStartSentinelIsCaughtByFreeAndValidate)
{
    char *p = (char *)TOV_MALLOC(24);
    uint32_t saved;
    memcpy(&saved, p - 8, 4);
    memset(p - 8, 0, 4);
    TOV_FREE(p);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"(*ssentinel_p) == 0x23242526"});
    EXPECT_EQ(log_recorder::count_text("tov__mem_free/ error at file"), 1);
    // The refused free has not touched the count, so the block is still held and can be repaired.
    EXPECT_EQ(live_blocks(), baseline + 1);
    log_recorder::clear();
    EXPECT_EQ(tov__mem_validate(), 1);
    EXPECT_EQ(log_recorder::count_text("*VALIDATE-ERR* Start sentinel corrupted\n"), 1);
    EXPECT_EQ(log_recorder::count_text("*VALIDATE* 1 errors found\n"), 1);
    memcpy(p - 8, &saved, 4);
    TOV_FREE(p);
}

TEST_F(Mem, DamagedEndSentinelIsCaught)
{
    char *p = (char *)TOV_MALLOC(10); /* user area rounded to 12 */
    p[12 + 4] ^= 0x55;                /* the end sentinel follows the index */
    TOV_FREE(p);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"(*esentinel_p) == 0x23242526"});
    // The same XOR again restores the byte, so the free below is accepted.
    p[12 + 4] ^= 0x55;
    TOV_FREE(p);
}

TEST_F(Mem, CheckedCopies)
{
    char a[8] = "abcdefg", b[8] = {0};
    // A size of zero gives null without a record, while a null pointer or a negative size gives
    // null with one. Callers cannot tell these apart by the result.
    EXPECT_EQ(tov__mem_memcpy(b, a, 0), nullptr);
    EXPECT_TRUE(log_recorder::records().empty());
    EXPECT_EQ(tov__mem_memcpy(b, a, 8), b);
    EXPECT_STREQ(b, "abcdefg");
    // Source and destination overlap by five bytes. A forward byte copy would spread the first 'a'
    // over the string. The terminator in a[7] is not moved.
    EXPECT_EQ(tov__mem_memmove(a + 1, a, 6), a + 1);
    EXPECT_STREQ(a, "aabcdef");
    EXPECT_EQ(tov__mem_memcpy(b, nullptr, 4), nullptr);
    EXPECT_EQ(tov__mem_memmove(b, a, -1), nullptr);
    EXPECT_EQ(tov__mem_move(b, a, 0), 0);
    EXPECT_EQ(tov__mem_move(nullptr, a, 3), TOV_MEM_ERR_ARG);
    auto checks = log_recorder::checks();
    // The three refused calls are recorded. The two calls with size zero are not.
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0], "((unsigned int)(dest) > 1000) && ((unsigned int)(src) > 1000) && (size > 0)");
    EXPECT_EQ(checks[2], "((unsigned int)(s1) > 1000) && ((unsigned int)(s2) > 1000) && n > 0");
}

TEST_F(Mem, PointerAboveFourGigabytesIsValidWhateverItsLowBits)
{
    void *want = (void *)(uintptr_t)0x100000000ULL;
    void *map = mmap(want, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                     -1, 0);
    // A kernel that does not know MAP_FIXED_NOREPLACE treats the address as a hint and may map
    // elsewhere, so success alone is not enough.
    if (map == MAP_FAILED || map != want)
        GTEST_SKIP() << "cannot map at 4 GiB here";
    // The recorded check text shows a cast to unsigned int, which would turn this address into 16
    // and fail the limit of 1000. The check must therefore weigh the full pointer.
    char *dest = (char *)map + 16; /* low 32 bits: 16 */
    EXPECT_EQ(tov__mem_memcpy(dest, "xyz", 4), dest);
    EXPECT_STREQ(dest, "xyz");
    EXPECT_TRUE(log_recorder::checks().empty());
    munmap(map, 4096);
}

TEST_F(Mem, MarkedBlocksAreLeftOutOfTheReport)
{
    void *before = tov__mem_malloc(40, 1, "before.cpp", 1);
    ::testing::internal::CaptureStdout();
    // Marks the blocks live at this moment, so the order matters: the block made before is hidden
    // from the next report and the one made after is listed.
    tov__mem_mark(1);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("will not be listed in the next memory report\n"), std::string::npos);
    void *after = tov__mem_malloc(40, 1, "after.cpp", 2);

    // A writable array, because mkstemp puts the chosen name in place of the X characters. The
    // descriptor is closed since the report is given the path.
    char path[] = "/tmp/corelumeth_memXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(tov__mem_report(path), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("before.cpp"), std::string::npos);
    EXPECT_NE(text.str().find(" after.cpp - 2\n"), std::string::npos);
    EXPECT_NE(text.str().find("Number of slots in buffer : "), std::string::npos);
    EXPECT_EQ(log_recorder::count_text(std::string("Memory file written to: ") + path), 1);

    /* The report unmarked everything: the next one lists both. */
    EXPECT_EQ(tov__mem_report(path), 0);
    std::ifstream again(path);
    std::stringstream text2;
    text2 << again.rdbuf();
    EXPECT_NE(text2.str().find(" before.cpp - 1\n"), std::string::npos);
    unlink(path);
    EXPECT_EQ(tov__mem_report("/nonexistent-dir/x"), TOV_MEM_ERR_ARG);
    TOV_FREE(before);
    TOV_FREE(after);
}

TEST_F(Mem, SummaryLine)
{
    char line[128];
    int n = mem_log_summary(line);
    // The returned length leaves out the terminator, so the newline checked below is at n - 1.
    EXPECT_EQ(n, (int)strlen(line));
    EXPECT_NE(strstr(line, " Segs - "), nullptr);
    EXPECT_EQ(line[n - 1], '\n');
}

/* Random malloc/calloc/realloc/link/free against a model of the live blocks. */
TEST_F(Mem, RandomOperationsAgreeWithAModel)
{
    struct model_block {
        int size;
        int holders;
        unsigned char fill;
    };
    // The fixed seed repeats the same choices on each run.
    std::mt19937 rng(12345);
    std::map<unsigned char *, model_block> live;
    std::vector<unsigned char *> order;
    // Entries of order are not removed when their block dies. A stale entry is overwritten by the
    // last one and dropped when it is drawn, then another draw is made. A reused address can
    // appear twice, which merely makes it likelier to be drawn. Null is returned once order is
    // empty, which cannot happen while live has blocks.
    auto pick = [&]() -> unsigned char * {
        while (!order.empty()) {
            size_t i = rng() % order.size();
            if (live.count(order[i]))
                return order[i];
            order[i] = order.back();
            order.pop_back();
        }
        return nullptr;
    };
    auto check_contents = [&](unsigned char *p, const model_block &m) {
        // Samples the block instead of reading all of it: 200 bytes give a step of 26 and 8
        // samples, and sizes below 8 are read in full. A failed ASSERT leaves the lambda, not the
        // test.
        for (int i = 0; i < m.size; i += 1 + m.size / 8)
            ASSERT_EQ(p[i], m.fill);
    };
    long long expected_bytes = live_bytes();
    for (int op = 0; op < kRandomOps; op++) {
        int kind = rng() % 10;
        // Allocating while fewer than 8 blocks are live ensures that pick finds one in the other
        // branches.
        if (kind < 4 || live.size() < 8) {
            int size = 1 + rng() % 200;
            unsigned char fill = (unsigned char)rng();
            unsigned char *p = (unsigned char *)(kind == 0 ? TOV_CALLOC(size, 1) : TOV_MALLOC(size));
            ASSERT_NE(p, nullptr);
            if (kind == 0) {
                ASSERT_EQ(p[size - 1], 0);
            }
            memset(p, fill, size);
            live[p] = {size, 1, fill};
            order.push_back(p);
            // The expected charge is the size rounded up to 4 plus the frame: 13 bytes count as 16
            // + 16 = 32.
            expected_bytes += ((size + 3) & ~3) + 16;
        } else if (kind < 6) {
            unsigned char *p = pick();
            // A copy, because the entry may be erased below while its size and fill are still
            // needed.
            model_block m = live[p];
            check_contents(p, m);
            int size = 1 + rng() % 400;
            unsigned char *q = (unsigned char *)TOV_REALLOC(p, size);
            ASSERT_NE(q, nullptr);
            int kept = size < m.size ? size : m.size;
            for (int i = 0; i < kept; i += 1 + kept / 8)
                ASSERT_EQ(q[i], m.fill);
            memset(q, m.fill, size);
            expected_bytes += ((size + 3) & ~3) + 16;
            if (m.holders > 1) {
                live[p].holders--;
                live[q] = {size, 1, m.fill};
            } else {
                expected_bytes -= ((m.size + 3) & ~3) + 16;
                // Erase comes before insert because a resize in place returns q equal to p, and
                // the other order would delete the new entry.
                live.erase(p);
                live[q] = {size, 1, m.fill};
            }
            order.push_back(q);
        } else if (kind < 7) {
            unsigned char *p = pick();
            ASSERT_EQ(tov__mem_link_add(p), 0);
            live[p].holders++;
        } else {
            unsigned char *p = pick();
            // A reference, so that the decrement below reaches the model. Its size is read before
            // erase ends its life.
            model_block &m = live[p];
            check_contents(p, m);
            TOV_FREE(p);
            if (--m.holders == 0) {
                expected_bytes -= ((m.size + 3) & ~3) + 16;
                live.erase(p);
            } else {
                int count = 0;
                ASSERT_EQ(tov__mem_link_get(p, &count), 0);
                ASSERT_EQ(count, m.holders);
            }
        }
        if (op % 100000 == 0) {
            ASSERT_EQ(live_blocks(), baseline + (int)live.size());
            ASSERT_EQ(live_bytes(), expected_bytes);
        }
    }
    EXPECT_EQ(live_blocks(), baseline + (int)live.size());
    EXPECT_EQ(live_bytes(), expected_bytes);
    EXPECT_EQ(tov__mem_validate(), 0);
    // One free for each remaining hold brings the count back to the baseline.
    for (auto &[p, m] : live)
        for (int h = 0; h < m.holders; h++)
            TOV_FREE(p);
    EXPECT_TRUE(log_recorder::checks().empty());
}

} // namespace
