/* Log records on the standard error stream (no callback installed here). */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tov/tov_api.h"
#include "tov/tov_log.h"

namespace {

// Captures standard error around one writer call and compares the text that comes out. Levels 3 to
// 6 put a header line of stars, level name, time stamp, login name and version before the text,
// while the lower levels tested write the bare text. The header test sets version and login name
// before it writes, since its pattern expects both.
template <typename F> std::string captured(F write)
{
    ::testing::internal::CaptureStderr();
    write();
    return ::testing::internal::GetCapturedStderr();
}

TEST(LogStderr, PlainRecordsHaveNoHeader)
{
    // A newline is added when the text lacks one and not doubled when it is there; an empty text
    // writes nothing.
    EXPECT_EQ(captured([] { tov__log_write(nullptr, "hello %d", 5); }), "hello 5\n");
    EXPECT_EQ(captured([] { tov__log_write("NONE", "line\n"); }), "line\n");
    EXPECT_EQ(captured([] { tov__log_write_severity(1, ""); }), "");
    EXPECT_EQ(captured([] { tov__log_write(nullptr, ""); }), "");
}

TEST(LogStderr, HeaderFieldsAndTimeStamp)
{
    tov__log_set_version(3, 1, 7, "2011-02-07", "14:30", "a", "Linux x86-64");
    tov__log_set_login_name("operator");
    std::string out = captured([] { tov__log_write("ACTION", "started"); });
    // The time stamp is matched by shape alone, as it changes with each run; "3.1a(7)" is put
    // together from the version values set above.
    std::regex header(R"(\*{11} NOTICE  (\d\d)(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)(\d{4})\.(\d{6})\.(\d{3})  (\d+) operator 3\.1a\(7\) Linux x86-64\nstarted\n)");
    EXPECT_TRUE(std::regex_match(out, header)) << out;

    // SQL is a level 3 type, but its text stands in place of NOTICE; INTERNAL below is added after
    // ERROR.
    out = captured([] { tov__log_write("SQL", "select"); });
    EXPECT_EQ(out.rfind("***********  SQL ", 0), 0u) << out;
    out = captured([] { tov__log_write("WARNING", "w"); });
    EXPECT_EQ(out.rfind("*********** WARNING  ", 0), 0u) << out;
    out = captured([] { tov__log_write("INTERNAL", "i"); });
    EXPECT_EQ(out.rfind("*********** ERROR INTERNAL ", 0), 0u) << out;
    out = captured([] { tov__log_write_severity(6, "f"); });
    EXPECT_EQ(out.rfind("*********** FATAL  ", 0), 0u) << out;
}

TEST(LogStderr, OutOfRangeLevelIsAFaultAndHasNoHeader)
{
    std::string out = captured([] { tov__log_write_severity(9, "odd"); });
    EXPECT_NE(out.find("(severity != severity) at tov/tov_log.cpp"), std::string::npos) << out;
    // The fault is reported first, and the text still follows.
    EXPECT_EQ(out.substr(out.size() - 4), "odd\n");
}

TEST(LogStderr, InvalidTypeTextCountsAsEmpty)
{
    // 5 is not null but too low for a valid pointer, so the header looks as it does with no type
    // text.
    std::string out = captured([] { tov__log_write_context(3, (const char *)5, "hi"); });
    EXPECT_EQ(out.rfind("*********** NOTICE  ", 0), 0u) << out;
}

TEST(LogStderr, OverrideEndsWithCarriageReturn)
{
    EXPECT_EQ(captured([] { tov__log_write_override("50%%"); }), "50%\r");
}

TEST(LogStderr, MessageKeysAreTranslatedBeforeFormatting)
{
    EXPECT_EQ(captured([] { tov__log_write(nullptr, TOV_MSG("GENERAL", "Memory file written to: %s"), "/x"); }),
              "Memory file written to: /x\n");
}

TEST(LogStderr, UntranslatedKeyMarkerIsAnInternalFault)
{
    // The marker comes in through an argument, so it shows up in the finished text, which is still
    // written after the fault.
    std::string out = captured([] { tov__log_write(nullptr, "%s", "@$@#left over"); });
    EXPECT_NE(out.find("(p == ((void *)0)) at tov/tov_log.cpp"), std::string::npos);
    EXPECT_NE(out.find("@$@#left over\n"), std::string::npos);
}

TEST(LogStderr, OverlongRecordIsCutToTheBuffer)
{
    std::string big(50000, 'y');
    std::string out = captured([&] { tov__log_write("ERROR", "%s", big.c_str()); });
    // The limit covers header and text together, and the cut still leaves room for the closing
    // newline.
    EXPECT_LE(out.size(), 10000u);
    EXPECT_EQ(out.back(), '\n');
}

} // namespace
