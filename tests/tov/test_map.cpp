/*
 * Tests of the name maps: separators and empty values, comments, merging
 * and reloading, line numbers of a bad line, lookups without regard to
 * case, and a map stored in EUC-JP read by a Shift-JIS host.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/nls_scratch.h"
#include "tov/tov_map.h"
#include "tov/tov_mem.h"

namespace {

class Map : public NlsTest {
  protected:
    scratch_dir dir;
    map *m = nullptr;
    int baseline = 0;

    void SetUp() override
    {
        NlsTest::SetUp();
        /* The text tables keep a registry of their slots: made once. */
        write_file(dir / "warm", "a|b\n");
        tov__map_read_map("warm", (dir / "warm").c_str(), &m, 0);
        tov_map_free(m);
        m = nullptr;
        baseline = live_blocks();
    }
    void TearDown() override
    {
        tov_map_free(m);
        EXPECT_EQ(live_blocks(), baseline);
        NlsTest::TearDown();
    }
    std::string find(const char *orig)
    {
        const char *value = "unset";
        EXPECT_EQ(tov__map_find_value(m, orig, &value), 0);
        return value != nullptr ? value : "<null>";
    }
};

TEST_F(Map, SeparatorsEmptyValuesAndComments)
{
    write_file(dir / "m", "# comment\n"
                          "\n"
                          "orig|new\n"
                          "  tab \t  value  \r\n"
                          "a|b|\n"
                          "c||\n"
                          "|d\n"
                          "e\t\t\n"
                          "Multi Word | has blanks inside \n");
    ASSERT_EQ(tov__map_read_map("names", (dir / "m").c_str(), &m, 0), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "names");
    EXPECT_EQ(m->num_entries, 7);
    EXPECT_EQ(find("orig"), "new");
    EXPECT_EQ(find("ORIG"), "new");
    EXPECT_EQ(find("tab"), "value");
    EXPECT_EQ(find("a"), "b");
    EXPECT_EQ(find("c"), "");
    EXPECT_EQ(find(""), "d");
    EXPECT_EQ(find("e"), "");
    EXPECT_EQ(find("multi word"), "has blanks inside");
    EXPECT_EQ(find("missing"), "<null>");

    /* Arguments. */
    const char *value;
    EXPECT_EQ(tov__map_find_value(nullptr, "a", &value), TOV_MAP_ERR);
    EXPECT_EQ(tov__map_find_value(m, nullptr, &value), TOV_MAP_ERR);
    EXPECT_EQ(tov__map_find_value(m, "a", nullptr), TOV_MAP_ERR);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(map) > 1000) && ((unsigned int)(orig_name) > 1000)"), 2);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(new_name) > 1000)"), 1);
}

TEST_F(Map, BadLinesAndMissingFiles)
{
    /* The bad line's number counts kept lines from 0. */
    write_file(dir / "bad", "# one\n# two\nx|1\ny|2\nz|3|4\n");
    EXPECT_EQ(tov__map_read_map("bad", (dir / "bad").c_str(), &m, 0), TOV_MAP_ERR_LINE);
    EXPECT_EQ(m, nullptr) << "a map this call made is not handed out";
    EXPECT_EQ(log_recorder::count_text("In file " + (dir / "bad") +
                                       ", line 2 does not contain exactly 2 values(separated by | or tab)"),
              1);
    /* A blank before "#" makes no comment. */
    write_file(dir / "blank", " # no comment\n");
    EXPECT_EQ(tov__map_read_map("blank", (dir / "blank").c_str(), &m, 0), TOV_MAP_ERR_LINE);
    write_file(dir / "blank2", " # no | comment\n");
    ASSERT_EQ(tov__map_read_map("blank2", (dir / "blank2").c_str(), &m, 0), 0);
    EXPECT_EQ(find("# no"), "comment");

    /* A missing file leaves the caller's map as it was. */
    map *before = m;
    log_recorder::clear();
    EXPECT_EQ(tov__map_read_map("x", (dir / "missing").c_str(), &m, 0), TOV_MAP_ERR);
    EXPECT_EQ(m, before);
    EXPECT_EQ(find("# no"), "comment");
    EXPECT_EQ(log_recorder::count_text("unable to open file - " + (dir / "missing")), 1);
    EXPECT_EQ(log_recorder::count_check("fp != ((void *)0)"), 1);
    map *none = nullptr;
    EXPECT_EQ(tov__map_read_map("x", (dir / "missing").c_str(), &none, 0), TOV_MAP_ERR);
    EXPECT_EQ(none, nullptr);

    /* A bad line in a merge empties the caller's map. */
    EXPECT_EQ(tov__map_read_map("bad", (dir / "bad").c_str(), &m, 0), TOV_MAP_ERR_LINE);
    EXPECT_EQ(m, before);
    EXPECT_EQ(m->num_entries, 0);
    EXPECT_EQ(find("# no"), "<null>");
    EXPECT_EQ(tov__map_read_map(nullptr, (dir / "bad").c_str(), &m, 0), TOV_MAP_ERR);
    EXPECT_EQ(tov__map_read_map("n", (dir / "bad").c_str(), nullptr, 0), TOV_MAP_ERR);
}

TEST_F(Map, MergeKeepsTheFirstReloadTheLast)
{
    write_file(dir / "one", "k|first\nK|second in the same file\n");
    write_file(dir / "two", "k|from two\nonly|two\n");
    ASSERT_EQ(tov__map_read_map("merge", (dir / "one").c_str(), &m, 0), 0);
    EXPECT_EQ(find("k"), "first");
    ASSERT_EQ(tov__map_read_map("merge", (dir / "two").c_str(), &m, 0), 0);
    EXPECT_EQ(find("k"), "first");
    EXPECT_EQ(find("ONLY"), "two");
    EXPECT_EQ(m->num_entries, 2);

    ASSERT_EQ(tov__map_read_map("reload", (dir / "one").c_str(), &m, 1), 0);
    EXPECT_EQ(m->num_entries, 2);
    EXPECT_EQ(find("k"), "second in the same file");
    EXPECT_EQ(find("only"), "<null>");
    EXPECT_STREQ(m->name, "reload");

    /* A long name is cut to 18 characters after the record. */
    log_recorder::clear();
    ASSERT_EQ(tov__map_read_map("a_rather_long_map_name", (dir / "two").c_str(), &m, 1), 0);
    EXPECT_STREQ(m->name, "a_rather_long_map_");
    EXPECT_EQ(log_recorder::count_check("((name)?(int)strlen(name):0) <= (sizeof(map->name)-1)"), 1);

    /* Many entries: the tables follow every growth. */
    std::string big;
    for (int i = 0; i < 5000; i++)
        big += "key" + std::to_string(i) + "|value" + std::to_string(i) + "\n";
    write_file(dir / "big", big);
    ASSERT_EQ(tov__map_read_map("big", (dir / "big").c_str(), &m, 0), 0);
    EXPECT_EQ(find("KEY4999"), "value4999");
    EXPECT_EQ(find("k"), "from two");
}

TEST_F(Map, EucJpFileReadByAShiftJisHost)
{
    /* "亜|ｱ": EUC-JP 0xB0 0xA1 and 0x8E 0xB1; Shift-JIS 0x88 0x9F and 0xB1. */
    write_file(dir / "jp", "\xb0\xa1|\x8e\xb1\n\xb0\xa2\t\xb0\xa3\n");
    ASSERT_EQ(start("ja", "ja_JP"), 0);
    ASSERT_EQ(tov__map_read_map("jp", (dir / "jp").c_str(), &m, 0), 0);
    EXPECT_EQ(find("\x88\x9f"), "\xb1");
    EXPECT_EQ(find("\x88\xa0"), "\x88\xa1");
    EXPECT_EQ(find("\xb0\xa1"), "<null>");
}

TEST_F(Map, SystemAttributePrompts)
{
    write_file(lang_file("gr", "sysattr"), "DRILL|Bohrer\nempty||\n");
    ASSERT_EQ(start("gr", nullptr), 0);
    EXPECT_STREQ(tov__nls_nlsa_get_att_prompt("drill", "Drill"), "Bohrer");
    EXPECT_STREQ(tov__nls_nlsa_get_att_prompt("empty", "Empty"), "Empty");
    EXPECT_STREQ(tov__nls_nlsa_get_att_prompt("other", "Other"), "Other");
    EXPECT_EQ(tov__nls_nlsa_get_att_prompt(nullptr, "Other"), nullptr);
    /* English reads the map of "C"; without a file there is no map. */
    tov_nls_test_reset();
    ASSERT_EQ(start(nullptr, nullptr), 0);
    EXPECT_STREQ(tov__nls_nlsa_get_att_prompt("drill", "Drill"), "Drill");
    /* A bad map file fails the language start. */
    tov_nls_test_reset();
    write_file(lang_file("fr", "sysattr"), "a|b|c\n");
    EXPECT_EQ(start("fr", nullptr), TOV_MAP_ERR_LINE);
}

} // namespace
