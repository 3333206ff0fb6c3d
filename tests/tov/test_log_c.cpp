/* Counted messages on a text table. */
#include <gtest/gtest.h>

#include "tov/container_log.h"
#include "tov/tov_err.h"
#include "tov/tov_sort.h"

namespace {

// Checks a writer that counts messages in a text table and goes silent once a limit is passed.
// Each test gets a fresh table from SetUp, which TearDown destroys, and hands it over in a
// tov_log_c_ctl together with two limits, the status to return and a source position. messages()
// picks the writer's own records out of the log, so traces and failed checks do not disturb the
// counts.
class CountedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(tov__sort_tcreate(&table, "counts", 31, 1), 0);
        log_start();
    }
    void TearDown() override { tov__sort_tdestroy(table); }
    /* The records of the counted writer (ERROR or WARNING with "%s"). */
    std::vector<LoggedRecord> messages()
    {
        std::vector<LoggedRecord> out;
        for (const LoggedRecord &r : logged())
            if ((r.level == 4 || r.level == 5) && r.type == "" && r.format == "%s")
                out.push_back(r);
        return out;
    }
    int table = 0;
};

TEST_F(CountedTest, SilentAfterTheLimitButStillReturnsTheStatus)
{
    // The non-zero status 19001 makes these ERROR records; a status of 0 gives WARNING, as in the
    // next test.
    tov_log_c_ctl ctl = {2, 2, table, 19001, 12, "poly.cpp"};
    for (int call = 0; call < 5; call++)
        EXPECT_EQ(tov__log_write_c(&ctl, "edge too short"), 19001);
    std::vector<LoggedRecord> m = messages();
    ASSERT_EQ(m.size(), 2u);
    for (const LoggedRecord &r : m) {
        EXPECT_EQ(r.level, 5); /* an ERROR record */
        EXPECT_EQ(r.text, "edge too short at line 12 of file poly.cpp");
    }
    EXPECT_STREQ(tov__err_ext_get(19001), "edge too short at line 12 of file poly.cpp");
    /* A format without placeholders is counted once per call. */
    int count = 0;
    unsigned char found = 0;
    ASSERT_EQ(tov__sort_tfind(table, "edge too short", &count, &found), 0);
    // Counting goes on after the output stops: five calls, two records.
    EXPECT_EQ(count, 5);
}

TEST_F(CountedTest, FormatAndTextCountedApart)
{
    // One record per text, three calls per format. The second call brings "bad value 1" to 2 and
    // is silent; the fourth brings the format to 4, over 3, and is silent before its text is
    // counted.
    tov_log_c_ctl ctl = {1, 3, table, 0, 0, nullptr};
    EXPECT_EQ(tov__log_write_c(&ctl, "bad value %d", 1), 0); /* logged */
    EXPECT_EQ(tov__log_write_c(&ctl, "bad value %d", 1), 0); /* text over its limit */
    EXPECT_EQ(tov__log_write_c(&ctl, "bad value %d", 2), 0); /* logged */
    EXPECT_EQ(tov__log_write_c(&ctl, "bad value %d", 3), 0); /* format over its limit */
    std::vector<LoggedRecord> m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].level, 4); /* a WARNING record */
    EXPECT_EQ(m[0].text, "bad value 1");
    EXPECT_EQ(m[1].text, "bad value 2");
    int count = -1;
    unsigned char found = 0;
    ASSERT_EQ(tov__sort_tfind(table, "bad value 3", &count, &found), 0);
    EXPECT_EQ(found, 0); /* left uncounted */
    ASSERT_EQ(tov__sort_tfind(table, "bad value 1", &count, &found), 0);
    EXPECT_EQ(count, 2);

    /* The summary names every entry over the per-format limit. */
    logged().clear();
    ASSERT_EQ(tov__log_report_c(&ctl), 0);
    // Just the format, at 4, is over the limit of 3; "bad value 1" stands at 2 and gets no line.
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_EQ(logged()[0].level, 4);
    EXPECT_EQ(logged()[0].text, "Error \"bad value %d\" occurred 4 times");
    EXPECT_NE(logged()[0].format.find("@$@#GENERAL@$@#"), std::string::npos);
}

TEST_F(CountedTest, EmptyFileNameAndFailingTable)
{
    // An empty file name leaves out the position, even though a line number is given.
    tov_log_c_ctl ctl = {5, 5, table, 7, 3, ""};
    EXPECT_EQ(tov__log_write_c(&ctl, "%s", "plain"), 7);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "plain");
    logged().clear();
    tov_log_c_ctl broken = {5, 5, 12345, 7, 3, nullptr};
    // The table's error replaces the status 7, and the message is not logged.
    EXPECT_EQ(tov__log_write_c(&broken, "x"), TOV_SORT_ERR);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(tov__log_report_c(&broken), TOV_SORT_ERR);
    EXPECT_EQ(tov__log_write_c(nullptr, "x"), TOV_LOG_ERR_FORMAT);
    EXPECT_EQ(tov__log_write_c(&ctl, nullptr), TOV_LOG_ERR_FORMAT);
}

} // namespace
