/*
 * Version texts, the operating-system name and the product titles.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "pim/pim_ver.h"
#include "support/log_recorder.h"
#include "tov/tov_brenic.h"
#include "tov/tov_unix.h"

namespace {

// Runs the version module through its public getters and compares the returned text, the status
// codes and the log records. The fixture empties the log and unsets the identity variables before
// each test, then drops the variables and the kernel override again afterwards. The stored version
// texts are process-wide and the fixture does not reset them, so the test that expects them empty
// has to run before anything sets a version. Titles are read from the environment at each call,
// which lets one test switch products midway.
const char *identity_vars[] = {"BRENIC_PRODUCT", "BRENIC_AMBRIX", "BRENIC_MERIDAN",
                               "BRENIC_DORSK",   "BRENIC_LUMETH", "BRENIC_ZQ"};

class VerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        // Variables inherited from the shell that starts the tests would change the expected
        // titles.
        for (const char *v : identity_vars)
            unsetenv(v);
    }
    void TearDown() override
    {
        for (const char *v : identity_vars)
            unsetenv(v);
        // TearDown also runs after a failed ASSERT, so a test that stops early cannot leave its
        // made-up kernel name to the next one.
        pim_ver_test_set_kernel(nullptr);
    }
};

// Collects the command's standard output and strips the trailing newlines; the result is empty if
// the pipe cannot be opened.
std::string shell_output(const char *cmd)
{
    std::string out;
    FILE *p = popen(cmd, "r");
    char buf[512];
    while (p != nullptr && fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    if (p != nullptr)
        pclose(p);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST_F(VerTest, VersionTextsStartEmptyAndAreCut)
{
    const char *major = nullptr, *minor = nullptr, *local = nullptr, *date = nullptr,
               *time = nullptr;
    // -7 is a marker no version here yields, so finding it again proves the call left the number
    // alone.
    int major_num = -7, minor_num = -7, local_num = -7;
    EXPECT_EQ(pim__ver_get_version(&major, &minor, &local, &date, &time, &major_num, &minor_num,
                                   &local_num),
              0);
    EXPECT_STREQ(major, "");
    EXPECT_STREQ(time, "");
    EXPECT_EQ(major_num, -7); /* untouched until a number is set */
    EXPECT_EQ(local_num, -7);

    // The time has 22 characters and only 19 are kept; the cut is logged as a check, yet the call
    // still succeeds.
    EXPECT_EQ(pim__ver_set_version("12", "3b", "x7", "14-Dec-2024", "0123456789012345678901"),
              0);
    // Comparing the whole list also proves that the other four texts, and the earlier get call,
    // logged no check.
    EXPECT_EQ(log_recorder::checks(),
              std::vector<std::string>{
                  "((asc_ver_time)?(int)strlen(asc_ver_time):0) <= (sizeof(pim_ver_time)-1)"});
    EXPECT_EQ(pim__ver_get_version(&major, &minor, &local, &date, &time, &major_num, &minor_num,
                                   &local_num),
              0);
    EXPECT_STREQ(major, "12");
    EXPECT_STREQ(minor, "3b");
    EXPECT_STREQ(local, "x7");
    EXPECT_STREQ(date, "14-Dec-2024");
    EXPECT_STREQ(time, "0123456789012345678");
    EXPECT_EQ(major_num, 12);
    // "%d" stops at the first non-digit, so "3b" gives 3 while the text keeps its letter.
    EXPECT_EQ(minor_num, 3);
    EXPECT_EQ(local_num, -7); /* "x7" holds no number for "%d" */
    /* Null outputs are skipped. */
    EXPECT_EQ(pim__ver_get_version(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr),
              0);
    EXPECT_EQ(pim__ver_set_version("1", nullptr, "1", "1", "1"), PIM_VER_ERR);

    const char *patch = nullptr;
    EXPECT_EQ(pim__ver_get_patch_id(&patch), 0);
    EXPECT_STREQ(patch, "");
    log_recorder::clear();
    EXPECT_EQ(pim__ver_get_patch_id(nullptr), PIM_VER_ERR);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(patch_id_p) > 1000)"), 1);
}

TEST_F(VerTest, OperatingSystemName)
{
    const char *os = nullptr;
    ASSERT_EQ(pim__ver_get_os(&os), 0);
    EXPECT_EQ(std::string(os), "Linux " + shell_output("uname -r"));
    const char *again = nullptr;
    ASSERT_EQ(pim__ver_get_os(&again), 0);
    // Compares the pointers, not the characters: the second call must hand back the same stored
    // name.
    EXPECT_EQ(again, os);
    EXPECT_EQ(pim__ver_get_os(nullptr), PIM_VER_ERR);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(os_name_p) > 1000)"), 1);

    /* A kernel the table does not know: no name, and the next call asks
     * again. */
    pim_ver_test_set_kernel("Plan9");
    log_recorder::clear();
    // Cleared so that the null check below shows the failed call stored nothing, rather than
    // finding the earlier name.
    os = nullptr;
    EXPECT_EQ(pim__ver_get_os(&os), TOV_UNIX_ERR);
    EXPECT_EQ(os, nullptr);
    EXPECT_EQ(log_recorder::count_check("osvi.dwPlatformId != osvi.dwPlatformId"), 1);
    EXPECT_EQ(log_recorder::count_text("Status raised"), 1);
    pim_ver_test_set_kernel(nullptr);
    ASSERT_EQ(pim__ver_get_os(&os), 0);
    EXPECT_EQ(std::string(os).rfind("Linux ", 0), 0u);
}

TEST_F(VerTest, TitlesFromTheProductIdentity)
{
    struct identity {
        std::vector<std::pair<const char *, const char *>> vars;
        const char *title;
        int lumeth;
    };
    // A known BRENIC_PRODUCT decides alone, in any letter case: "dorsk" with LUMETH and ZQ set
    // still gives the Meridan title and 0. An unknown one, such as "other", leaves the choice to
    // the flags. There ZQ wins the title over LUMETH although the lumeth answer stays 1, AMBRIX
    // yields to DORSK and LUMETH, and an empty value counts as unset.
    const identity table[] = {
        {{}, PIM_VER_TITLE_MERIDAN, 0},
        {{{"BRENIC_PRODUCT", "dorsk"}, {"BRENIC_LUMETH", "1"}, {"BRENIC_ZQ", "1"}},
         PIM_VER_TITLE_MERIDAN, 0},
        {{{"BRENIC_PRODUCT", "Lumeth"}, {"BRENIC_ZQ", "1"}}, PIM_VER_TITLE_LUMETH, 1},
        {{{"BRENIC_PRODUCT", "ZQ"}}, PIM_VER_TITLE_ZQ, 0},
        {{{"BRENIC_PRODUCT", "meridan"}}, PIM_VER_TITLE_MERIDAN, 0},
        {{{"BRENIC_PRODUCT", "other"}, {"BRENIC_LUMETH", "1"}}, PIM_VER_TITLE_LUMETH, 1},
        {{{"BRENIC_LUMETH", "1"}, {"BRENIC_ZQ", "1"}}, PIM_VER_TITLE_ZQ, 1},
        {{{"BRENIC_AMBRIX", "1"}}, PIM_VER_TITLE_AMBRIX, 0},
        {{{"BRENIC_AMBRIX", "1"}, {"BRENIC_DORSK", "y"}}, PIM_VER_TITLE_MERIDAN, 0},
        {{{"BRENIC_AMBRIX", "1"}, {"BRENIC_LUMETH", "y"}}, PIM_VER_TITLE_LUMETH, 1},
        {{{"BRENIC_AMBRIX", ""}, {"BRENIC_LUMETH", ""}}, PIM_VER_TITLE_MERIDAN, 0},
    };
    for (const identity &id : table) {
        // Each row starts from no variables, else those of the row before would add to its own.
        for (const char *v : identity_vars)
            unsetenv(v);
        std::string trace;
        for (const auto &kv : id.vars) {
            setenv(kv.first, kv.second, 1);
            trace += std::string(kv.first) + "=" + kv.second + " ";
        }
        SCOPED_TRACE(trace);
        EXPECT_STREQ(pim__ver_get_title(1), id.title);
        EXPECT_EQ(pim__ver_is_lumeth(), id.lumeth);
    }
}

TEST_F(VerTest, TitleShapes)
{
    /* Titles are shorter than 24 characters. */
    for (const char *t : {PIM_VER_TITLE_LUMETH, PIM_VER_TITLE_MERIDAN, PIM_VER_TITLE_ZQ,
                          PIM_VER_TITLE_AMBRIX})
        EXPECT_LT(strlen(t), 24u) << t;
    setenv("BRENIC_PRODUCT", "LUMETH", 1);
    // Shape 1 is the title as it stands, 0 drops the spaces, 2 raises the first letter and 3
    // raises all; values outside 0 to 3, here 7 and -1, act like 1.
    EXPECT_STREQ(pim__ver_get_title(1), "lumeth CAM Station");
    EXPECT_STREQ(pim__ver_get_title(0), "lumethCAMStation");
    EXPECT_STREQ(pim__ver_get_title(2), "Lumeth CAM Station");
    EXPECT_STREQ(pim__ver_get_title(3), "LUMETH CAM STATION");
    EXPECT_STREQ(pim__ver_get_title(7), "lumeth CAM Station");
    EXPECT_STREQ(pim__ver_get_title(-1), "lumeth CAM Station");
    setenv("BRENIC_PRODUCT", "meridan", 1);
    EXPECT_STREQ(pim__ver_get_title(2), "viaMeridan Dorsk"); /* "v" is kept */
    EXPECT_STREQ(pim__ver_get_title(3), "VIAMERIDAN DORSK");
    EXPECT_STREQ(pim__ver_get_title(0), "viaMeridanDorsk");
}

TEST_F(VerTest, WindowTitleAndFolders)
{
    // Only the last field of a message key, the text after the final separator, reaches the window
    // title.
    EXPECT_STREQ(pim__ver_get_win_title("@$@#pim/pim_ver.cpp@$@#GENERAL@$@#1@$@#Board Viewer"),
                 "Board Viewer");
    std::string long_title(250, 'w');
    log_recorder::clear();
    // Of 250 characters 199 remain, and the overflow is logged once.
    EXPECT_EQ(std::string(pim__ver_get_win_title(long_title.c_str())), long_title.substr(0, 199));
    EXPECT_EQ(log_recorder::count_check("(int)strlen(title) < (int)sizeof(pim_ver_win_title)"), 1);
    EXPECT_STREQ(pim__ver_get_win_title(nullptr), "");

    EXPECT_STREQ(pim__ver_get_epath(), tov__brenic_get_epath());
    EXPECT_STREQ(pim__ver_get_tmp(), tov__brenic_get_tmp());
    EXPECT_EQ(std::string(pim__ver_get_root("/sys")), std::string(pim__ver_get_root(nullptr)) + "/sys");
}

} // namespace
