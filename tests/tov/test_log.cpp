/* Log records through the host callback: levels, type texts, formats. */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include "support/log_recorder.h"
#include "tov/tov_api.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

namespace {

// Drives the log writers, the check macros, the version setter and the progress reporter, and
// reads back what reaches the host callback. The fixture installs the recorder and clears it
// before each test, so seen() starts empty and lists records in the order they were written. A
// failed check arrives as a record too, and log_recorder::checks() gives its expression. The
// line-buffered writer and the progress reporter keep state between calls, so the order of calls
// within those tests matters.
class LogCallback : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
    std::vector<log_record_seen> &seen() { return log_recorder::records(); }
};

TEST_F(LogCallback, InternalRecordReachesCallbackUntouched)
{
    tov__log_write("INTERNAL", "(%s) at %s %d\n", "x > 0", "mat/a.cpp", 12);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].level, 5);
    EXPECT_EQ(seen()[0].type, "INTERNAL");
    EXPECT_EQ(seen()[0].format, "(%s) at %s %d\n");
    EXPECT_EQ(seen()[0].text, "(x > 0) at mat/a.cpp 12\n");
}

TEST_F(LogCallback, TypeWordsMapToLevelAndText)
{
    struct {
        const char *word;
        int level;
        const char *text;
    } cases[] = {
        {"NONE", 1, ""},      {"ACTION", 3, ""},     {"SQL", 3, "SQL"},
        {"MEMORY", 3, "MEMORY"}, {"WARNING", 4, ""}, {"ERROR", 5, ""},
        {"INTERNAL", 5, "INTERNAL"}, {nullptr, 2, ""}, {"", 2, ""},
    };
    for (const auto &c : cases) {
        // Without this, the size test and seen()[0] below would still see the previous word's
        // record.
        log_recorder::clear();
        EXPECT_EQ(tov__log_write(c.word, "plain"), 0);
        ASSERT_EQ(seen().size(), 1u) << (c.word ? c.word : "null");
        EXPECT_EQ(seen()[0].level, c.level) << (c.word ? c.word : "null");
        // A type is handed over even when its text is empty; the writers that take a level pass
        // none at all.
        EXPECT_TRUE(seen()[0].has_type);
        EXPECT_EQ(seen()[0].type, c.text);
    }
}

TEST_F(LogCallback, UnknownTypeWordIsAnInternalFaultThenLevelTwo)
{
    tov__log_write("BOGUS", "text %d", 7);
    // The failed check is recorded first, then the caller's text at level 2, the level a null or
    // empty word also gets.
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"log_msg_type != log_msg_type"});
    EXPECT_EQ(seen()[1].level, 2);
    EXPECT_EQ(seen()[1].text, "text 7");
}

TEST_F(LogCallback, LevelWritersPassNoTypeAndContextPassesItsOwn)
{
    tov__log_write_severity(0, "zero");
    tov__log_write_context(4, "CUSTOM", "ctx");
    tov__log_write_override("over");
    ASSERT_EQ(seen().size(), 3u);
    EXPECT_FALSE(seen()[0].has_type);
    EXPECT_EQ(seen()[0].level, 0);
    EXPECT_EQ(seen()[1].type, "CUSTOM");
    EXPECT_EQ(seen()[1].level, 4);
    EXPECT_FALSE(seen()[2].has_type);
    EXPECT_EQ(seen()[2].level, 1);
}

TEST_F(LogCallback, StatusCheckTracesOnlyNonZeroLines)
{
    EXPECT_EQ(status_check("mat/x.cpp", 0), 0);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(status_check("mat/x.cpp", 42), 0);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].level, 1);
    EXPECT_EQ(seen()[0].text, "Status raised : module - mat/x.cpp, line - 42");
}

TEST_F(LogCallback, InvalidFormatGives4001WithAssertionAndTrace)
{
    EXPECT_EQ(tov__log_write("ERROR", (const char *)nullptr), TOV_LOG_ERR_FORMAT);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"((unsigned int)(fmt) > 1000)"});
    EXPECT_EQ(log_recorder::count_text("Status raised : module - tov/tov_log.cpp"), 1);
    // 16 is not null but lies under the 1000 limit of the pointer check, so it is refused like
    // null.
    EXPECT_EQ(tov__log_write_severity(3, (const char *)16), TOV_LOG_ERR_FORMAT);
}

TEST_F(LogCallback, MessageKeyFormatIsHandedOverUntranslated)
{
    const char *key = TOV_MSG("GENERAL", "Error \"%s\" occurred %d times");
    tov__log_write("WARNING", key, "abc", 3);
    ASSERT_EQ(seen().size(), 1u);
    // The format still equals the whole key, while the text holds just the message part with "abc"
    // and 3 filled in.
    EXPECT_EQ(seen()[0].format, key);
    EXPECT_EQ(seen()[0].text, "Error \"abc\" occurred 3 times");
}

TEST_F(LogCallback, LineBufferedWriterWritesWholeLinesAndKeepsTheRest)
{
    tov__log_write_buffer("a");
    EXPECT_TRUE(seen().empty());
    // The newline completes "ab" across two calls and sends it out; "c" stays pending.
    tov__log_write_buffer("b\nc");
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].level, 0);
    EXPECT_EQ(seen()[0].format, "%s");
    EXPECT_EQ(seen()[0].text, "ab\n");
    // Writing through another function first flushes the pending "c" as its own level 0 record,
    // which keeps the order of calls and makes three records.
    tov__log_write("NONE", "next");
    ASSERT_EQ(seen().size(), 3u);
    EXPECT_EQ(seen()[1].text, "c");
    EXPECT_EQ(seen()[1].level, 0);
    EXPECT_EQ(seen()[2].text, "next");
}

TEST_F(LogCallback, PendingLineLongerThanItsBufferIsWrittenInPieces)
{
    std::string piece(900, 'x');
    for (int i = 0; i < 30; i++)
        tov__log_write_buffer("%s", piece.c_str());
    // Ends the pending line, so what is left of the 27000 characters comes out before the sum is
    // taken.
    tov__log_write_buffer("\n");
    size_t total = 0;
    for (const auto &r : seen())
        total += r.text.size();
    // 27000 characters plus the newline: nothing is lost or doubled where the line is split.
    EXPECT_EQ(total, 30u * 900u + 1u);
    EXPECT_GE(seen().size(), 2u);
}

TEST_F(LogCallback, OverlongVersionTextsAreReportedAndCut)
{
    std::string os(100, 'o');
    EXPECT_EQ(tov__log_set_version(3, 1, 7, "d", "t", "a", os.c_str()), 0);
    EXPECT_EQ(log_recorder::checks(),
              std::vector<std::string>{
                  "((asc_osname)?(int)strlen(asc_osname):0) <= (sizeof(global_asc_osname)-1)"});
    log_recorder::clear();
    // A null text is refused with 4001, whereas the overlong one above was reported but still
    // accepted with 0.
    EXPECT_EQ(tov__log_set_version(3, 1, 7, nullptr, "t", "a", "os"), 4001);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"((unsigned int)(asc_date) > 1000)"});
}

TEST_F(LogCallback, ProgressWritesOnlyOnMultiplesOfTheStep)
{
    EXPECT_FALSE(tov__log_show_progress(5, 10, "items", 100, nullptr));
    EXPECT_TRUE(seen().empty());
    EXPECT_FALSE(tov__log_show_progress(0, 10, "items", -20, nullptr)); /* total < -step */
    EXPECT_TRUE(tov__log_show_progress(10, 10, "items", 100, "%s", "tail"));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].level, 1);
    EXPECT_EQ(seen()[0].format, "Processed %5d %s of %d (%4.2f%%, T%+.1f) %s ");
    EXPECT_NE(seen()[0].text.find("Processed    10 items of 100 (10.00%, T"), std::string::npos);
    /* Reaching the last multiple of the step ends the run. */
    EXPECT_TRUE(tov__log_show_progress(100, 10, "items", 100, nullptr));
    EXPECT_EQ(seen().back().text.rfind("Processed   100 items in ", 0), 0u);
    // The final line is filled up with blanks to 79 characters; the run test below strips them
    // before comparing.
    EXPECT_EQ(seen().back().text.size(), 79u);
}

// Time in seconds as the progress reporter sees it, moved by hand so that the printed rates do not
// depend on the machine.
double fake_seconds = 0.0;
double fake_progress_clock(void)
{
    return fake_seconds;
}

/* Runs that report every item: one final line each, with the time since the
 * run's first count, however many items follow the last multiple of the step. */
TEST_F(LogCallback, ProgressRunEndsOnceWithItsTrueTime)
{
    tov_log_set_progress_clock(fake_progress_clock);
    // The final line comes at the last multiple of 100. In the first run that is 1800, reached
    // 1799 steps after count 1: 17.99 s, printed as 18.0, and 1800 / 17.99 gives 100.1. Starting
    // from 0 instead, 900 takes exactly 9.00 s, hence 100.0.
    struct {
        int total, first, last; /* counts first..last, 0.01 s apart */
        const char *final_line;
    } runs[] = {
        {1891, 1, 1891, "Processed  1800 items in 18.0 sec. (100.1 a sec.)"},
        {950, 1, 950, "Processed   900 items in 9.0 sec. (100.1 a sec.)"},
        {950, 1, 950, "Processed   900 items in 9.0 sec. (100.1 a sec.)"}, /* the same again: no line */
        {950, 0, 950, "Processed   900 items in 9.0 sec. (100.0 a sec.)"}, /* below the start: anew */
    };
    int n = 0;
    for (const auto &r : runs) {
        log_recorder::clear();
        int written = 0;
        for (int count = r.first; count <= r.last; count++) {
            written += tov__log_show_progress(count, 100, "items", r.total, nullptr);
            // Advanced after the call, so the first count of a run falls at elapsed time zero.
            fake_seconds += 0.01;
        }
        std::vector<std::string> finals;
        for (const auto &rec : seen())
            if (rec.text.find(" sec. (") != std::string::npos)
                finals.push_back(rec.text.substr(0, rec.text.find_last_not_of(' ') + 1));
        if (n == 2) {
            EXPECT_TRUE(finals.empty()) << "run " << n;
            EXPECT_EQ(written, 0) << "run " << n;
        } else {
            EXPECT_EQ(finals, std::vector<std::string>{r.final_line}) << "run " << n;
            // One true result per multiple of 100: 18 for 1891 and 9 for 950, plus one more when
            // the run starts at 0, itself a multiple.
            EXPECT_EQ(written, r.total / 100 + (r.first == 0)) << "run " << n;
        }
        n++;
    }
    /* After the end, counts up to the end count write nothing either. */
    EXPECT_FALSE(tov__log_show_progress(900, 100, "items", 950, nullptr));
    EXPECT_FALSE(tov__log_show_progress(100, 100, "items", 950, nullptr));
    // Takes the fake clock out again; it would otherwise stay in use for later tests in this
    // program.
    tov_log_set_progress_clock(nullptr);
}

TEST_F(LogCallback, ExtremeProgressArgumentsDoNotCrash)
{
    /* INT_MIN % -1 must not trap. */
    tov__log_show_progress(INT_MIN, -1, "items", 10, nullptr);
    // Count and total both sit at the top of the int range; the results are not compared, the
    // calls just have to return.
    tov__log_show_progress(INT_MAX, 1, "items", INT_MAX, nullptr);
}

TEST_F(LogCallback, CheckMacrosLogTheExactTextAndReturn)
{
    // The macro returns from the function around it, so it needs one of its own here, and the
    // parameter's name appears in the logged expression.
    auto check_ptr = [](const void *name) -> int {
        TOV_CHECK_PTR(name, 18001);
        return 0;
    };
    // The limit itself is refused: 1000 fails and 1001 passes.
    EXPECT_EQ(check_ptr((const void *)1000), 18001);
    EXPECT_EQ(check_ptr((const void *)1001), 0);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"((unsigned int)(name) > 1000)"});
}

} // namespace
