/* Compare, copy and date functions and the string pool. */
#include <gtest/gtest.h>

#include <time.h>

#include "tov/container_log.h"
#include "tov/tov_sort.h"
#include "tov/tov_str.h"

namespace {

// Starts the log before each test body, so the record counts checked later belong to that test
// alone.
class StrTest : public ::testing::Test {
protected:
    void SetUp() override { log_start(); }
};

TEST_F(StrTest, CompareAndEquality)
{
    // The expected order treats null as the empty text, and likewise a pointer value such as 5
    // that is not above 1000. Bytes compare unsigned: 0xE9 is 233 and sorts after 'a', which is
    // 97.
    struct Case {
        const char *a, *b;
        int expect;
    } cases[] = {
        {nullptr, "", 0}, {"a", nullptr, 1}, {nullptr, "a", -1}, {"\xe9", "a", 1},
        {"ab", "abc", -1}, {"abc", "abc", 0}, {"b", "abc", 1}, {(const char *)5, "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tov__str_strcmp(c.a, c.b), c.expect) << (c.a ? "" : "null");
    EXPECT_TRUE(tov__str_eq("x", "x"));
    EXPECT_FALSE(tov__str_eq("x", "X"));
    EXPECT_EQ(internal_records(), 0);
    // Unlike the compare above, equality logs a failed check for a null or tiny pointer. This call
    // and the next make the two records, though both still return an answer.
    EXPECT_FALSE(tov__str_eq("x", nullptr));
    EXPECT_TRUE(tov__str_eq(nullptr, (const char *)7));
    EXPECT_EQ(checks_logged("((unsigned int)(s1) > 1000) && ((unsigned int)(s2) > 1000)"), 2);
}

TEST_F(StrTest, BoundedCopyAndAppend)
{
    char buf[16];
    // The count excludes the terminator, so the target needs one byte more than the count. Zero
    // and negative counts both give an empty text.
    tov__str_ncpy(buf, "abcdef", 3);
    EXPECT_STREQ(buf, "abc");
    tov__str_ncpy(buf, "abcdef", 0);
    EXPECT_STREQ(buf, "");
    tov__str_ncpy(buf, "abcdef", -4);
    EXPECT_STREQ(buf, "");
    tov__str_ncpy(buf, "ab", 10);
    EXPECT_STREQ(buf, "ab");

    // Here n limits the whole joined text, not the part added. With "abc" and n = 5 there is room
    // for 2 bytes: "de" fits, while "defg" logs this check and is cut to "de". The result points
    // to where the added part begins.
    const char *check = "((s2)?(int)strlen(s2):0) <= n-len";
    strcpy(buf, "abc");
    EXPECT_EQ(tov__str_ncat(buf, "de", 5), buf + 3);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(checks_logged(check), 0);
    strcpy(buf, "abc");
    EXPECT_EQ(tov__str_ncat(buf, "defg", 5), buf + 3);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(checks_logged(check), 1);
    strcpy(buf, "abcdef");
    tov__str_ncat(buf, "x", 3); /* already longer: cut */
    EXPECT_STREQ(buf, "abc");
    strcpy(buf, "ab");
    tov__str_ncat(buf, nullptr, 5);
    EXPECT_STREQ(buf, "ab");

    tov__str_lower_copy(buf, "AbC\xc9z");
    EXPECT_STREQ(buf, "abc\xc9z");
}

TEST_F(StrTest, CurrentDate)
{
    // The clock is read on both sides of the calls, so a minute that turns over in between still
    // matches one of the two texts.
    char before[32], after[32];
    time_t t = time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    strftime(before, sizeof before, "%d%b%Y.%H%M", &tm);
    std::string long_year = tov__str_cur_date(true);
    std::string short_year = tov__str_cur_date(false);
    t = time(nullptr);
    localtime_r(&t, &tm);
    strftime(after, sizeof after, "%d%b%Y.%H%M", &tm);
    EXPECT_TRUE(long_year == before || long_year == after) << long_year;
    ASSERT_EQ(short_year.size(), long_year.size() - 2);
    // With a three-letter month, 05Mar2024.0917 shortens to 05Mar24.0917. The first five
    // characters agree, and the rest agrees once the two century digits are skipped.
    EXPECT_EQ(short_year.substr(0, 5), long_year.substr(0, 5));
    EXPECT_EQ(short_year.substr(5), long_year.substr(7));
}

TEST_F(StrTest, StringPool)
{
    int warm = 0; /* the text-table descriptors are kept for good */
    tov__sort_tcreate(&warm, "warm-up", 1, 1);
    tov__sort_tdestroy(warm);
    // The baseline is taken after the warm-up; otherwise the descriptors that remain would look
    // like a leak in the final block count.
    int blocks = live_blocks();
    str_sprintf pool;
    ASSERT_EQ(tov__str_init_sprintf(&pool), 0);
    int ix = -1;
    ASSERT_EQ(tov__str_add_str(&pool, "first", &ix), 0);
    // Offset 0 holds a lone terminator that stands for empty and null texts, so real texts start
    // at 1. "first" takes 6 bytes, which puts the next stored text at 7.
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(pool.alloc, 1000);
    ASSERT_EQ(tov__str_add_str(&pool, "", &ix), 0);
    EXPECT_EQ(ix, 0);
    ASSERT_EQ(tov__str_add_str(&pool, nullptr, &ix), 0);
    EXPECT_EQ(ix, 0);
    ASSERT_EQ(tov__str_add_str(&pool, "first", &ix), 0);
    EXPECT_EQ(ix, 7); /* no sharing: stored anew */
    /* Offsets stay valid while the pool grows. */
    std::vector<std::pair<int, std::string>> kept;
    // These texts need 7890 bytes with their terminators, far beyond the first 1000, so the buffer
    // must grow. Callers therefore keep offsets, not pointers.
    for (int i = 0; i < 500; i++) {
        std::string s = "text number " + std::to_string(i);
        ASSERT_EQ(tov__str_add_str(&pool, s.c_str(), &ix), 0);
        kept.emplace_back(ix, s);
    }
    std::string big(2500, 'q');
    ASSERT_EQ(tov__str_add_str(&pool, big.c_str(), &ix), 0);
    kept.emplace_back(ix, big);
    for (const auto &k : kept)
        ASSERT_STREQ(pool.line + k.first, k.second.c_str());
    EXPECT_EQ(pool.line[0], '\0');
    /* A text of the pool itself added again while the pool grows: it is
     * read from its new place, not from the freed buffer. */
    int first_ix = kept.front().first;
    int first_need = (int)kept.front().second.size() + 1;
    // Each "x" takes 2 bytes and the text needs 14, so the filling stops before it can cause
    // growth itself. An exact fit also ends the loop, and the next add is expected to grow even
    // then.
    while (pool.len + first_need < pool.alloc)
        ASSERT_EQ(tov__str_add_str(&pool, "x", &ix), 0);
    int old_alloc = pool.alloc;
    ASSERT_EQ(tov__str_add_str(&pool, pool.line + first_ix, &ix), 0);
    EXPECT_GT(pool.alloc, old_alloc);
    EXPECT_STREQ(pool.line + ix, kept.front().second.c_str());
    ASSERT_EQ(tov__str_free_sprintf(&pool), 0);
    EXPECT_EQ(pool.line, nullptr);
    EXPECT_EQ(pool.len, 0);

    /* Sharing texts up to share_len. */
    ASSERT_EQ(tov__str_init_sprintf(&pool), 0);
    // Set after init and before the first add, so that "abc", exactly 3 long, is already entered
    // in the tree and found again.
    pool.share_len = 3;
    int a = 0, b = 0;
    ASSERT_EQ(tov__str_add_str(&pool, "abc", &a), 0);
    EXPECT_EQ(a, 1);
    EXPECT_NE(pool.tree, 0);
    ASSERT_EQ(tov__str_add_str(&pool, "abc", &b), 0);
    EXPECT_EQ(b, a);
    ASSERT_EQ(tov__str_add_str(&pool, "ABC", &b), 0); /* sharing is case-sensitive */
    EXPECT_NE(b, a);
    ASSERT_EQ(tov__str_add_str(&pool, "abcd", &a), 0);
    ASSERT_EQ(tov__str_add_str(&pool, "abcd", &b), 0);
    EXPECT_NE(b, a); /* longer than share_len: not shared */
    ASSERT_EQ(tov__str_free_sprintf(&pool), 0);
    EXPECT_EQ(pool.tree, 0);
    EXPECT_EQ(tov__str_free_sprintf(nullptr), 0);
    EXPECT_EQ(live_blocks(), blocks);

    // Init and add refuse a null pool and log one record each, while free accepted null above
    // without adding to that count.
    EXPECT_EQ(tov__str_init_sprintf(nullptr), TOV_STR_ERR_ARG);
    EXPECT_EQ(tov__str_add_str(nullptr, "x", &ix), TOV_STR_ERR_ARG);
    EXPECT_EQ(tov__str_add_str(&pool, "x", nullptr), TOV_STR_ERR_ARG);
    EXPECT_EQ(checks_logged("((unsigned int)(rec) > 1000)"), 2);
    EXPECT_EQ(checks_logged("((unsigned int)(ix_p) > 1000)"), 1);
}

} // namespace
