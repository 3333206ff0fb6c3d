/*
 * The string toolbox when memory runs out: a host manager refuses the k-th
 * allocation of each call in turn.  Every failure must give the stated
 * status, hand nothing back and leave no block behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tov/container_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"

#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

// refuse_after is the number of allocations still granted before one is refused, and -1 turns
// refusal off. It is set to -1 on both sides of a test, so a test that stops early does not make
// the next one fail. The manager is installed once for all tests of the class.
class StrNoMemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { refusing_manager::install(); }
    void SetUp() override
    {
        log_start();
        refuse_after = -1;
    }
    void TearDown() override { refuse_after = -1; }
};

/* Calls `attempt` refusing its first, second, ... allocation until it
 * succeeds; each failure must give one of the allowed statuses and leave
 * the live count as it was.  Returns the number of failures seen. */
template <typename Attempt, typename Release>
int refuse_each(Attempt attempt, Release release, std::initializer_list<int> allowed)
{
    int failures = 0;
    // k allocations are granted before the refusal. A call with one allocation fails at k = 0 and
    // succeeds at k = 1, so the result is 1: the failures count the allocations. 200 bounds the
    // loop.
    for (int k = 0; k < 200; k++) {
        int before = live;
        refuse_after = k;
        int status = attempt();
        // Switched off before release and the checks, which must run with memory available.
        refuse_after = -1;
        if (status == 0) {
            release();
            EXPECT_EQ(live, before);
            return failures;
        }
        failures++;
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), status), allowed.end()) << k << ": " << status;
        EXPECT_EQ(live, before) << k;
    }
    ADD_FAILURE() << "never succeeded";
    return failures;
}

TEST_F(StrNoMemTest, ListsAndCopies)
{
    std::string many;
    for (int i = 0; i < 25; i++)
        many += "tok" + std::to_string(i) + ",";
    char **list = nullptr;
    int num = 0;
    auto free_list = [&] { tov__str_list_text_free(list, num); };
    auto list_text = [&] {
        int status = tov__str_list_text(many.c_str(), ",", &list, &num);
        // A failed call may not leave a partial list: free_list is not called after it, so a list
        // left behind would be lost.
        EXPECT_TRUE(status == 0 || (list == nullptr && num == 0));
        return status;
    };
    EXPECT_GE(refuse_each(list_text, free_list, {1, 2}), 25);
    EXPECT_GE(refuse_each([&] { return tov__str_list_complete_text(many.c_str(), ",", &list, &num); },
                          free_list, {1, 2}),
              25);
    std::string buf = many;
    EXPECT_GE(refuse_each(
                  [&] {
                      // Splitting writes NULs into buf, so each attempt starts from a fresh copy.
                      buf = many;
                      return tov__str_str2list(buf.data(), ',', &list, &num);
                  },
                  [&] { TOV_FREE(list); }, {2}),
              2);
    char *out = nullptr;
    auto free_out = [&] { TOV_FREE(out); };
    EXPECT_EQ(refuse_each([&] { return tov__str_replace_subst(many.c_str(), ",", ";;", &out); }, free_out, {2}), 1);
    EXPECT_EQ(refuse_each([&] { return tov__str_remove_braces("(x)", &out, "()"); }, free_out, {2}), 1);
    EXPECT_EQ(refuse_each([&] { return tov__str_encode64("abc", &out, 3); }, free_out, {2}), 1);
    int out_len = 0;
    EXPECT_EQ(refuse_each([&] { return tov__str_decode64("TWFu", &out, 4, &out_len); }, free_out, {2}), 1);
    // The arguments 0, 0 release the shared list, so the same function is also the release step
    // here.
    EXPECT_EQ(refuse_each([] { return tov__str_list_complete_text_init(4, 10); },
                          [] { tov__str_list_complete_text_init(0, 0); }, {2}),
              1);
    refuse_after = 0;
    EXPECT_EQ(TOV_STR_DUP("x"), nullptr);
    // 301 digits are long enough that reading them needs an allocation, whose refusal gives status
    // 2.
    std::string digits = "1" + std::string(300, '0');
    double v = 0;
    refuse_after = 0;
    EXPECT_EQ(tov__str_get_double(digits.c_str(), &v, nullptr), 2);
}

TEST_F(StrNoMemTest, GrowingTextBufferIsFreedWhenItCannotGrow)
{
    str_sprintf rec;
    tov__str_init_sprintf(&rec);
    int before = live;
    ASSERT_EQ(tov__str_add_sprintf(&rec, "%s", "first"), 0);
    std::string big(2000000, 'b');
    refuse_after = 0;
    EXPECT_EQ(tov__str_add_sprintf(&rec, "%s", big.c_str()), 2);
    // The earlier text "first" is lost too: the record goes back to its empty state, which is why
    // the next add works without another init.
    EXPECT_EQ(rec.line, nullptr);
    EXPECT_EQ(rec.len, 0);
    EXPECT_EQ(rec.alloc, 0);
    EXPECT_EQ(live, before);
    ASSERT_EQ(tov__str_add_sprintf(&rec, "%s", "again"), 0);
    EXPECT_STREQ(rec.line, "again");
    tov__str_free_sprintf(&rec);
    EXPECT_EQ(live, before);
}

} // namespace
