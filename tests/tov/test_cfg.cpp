/*
 * Tests of the configuration: registration, the four types with their
 * bounds and details, precedence of the levels, hooks, reading files that
 * python3 writes (checked against a python3 reader of the grammar) and
 * saving with its backup copy.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/nls_scratch.h"
#include "tov/tov_cfg.h"
#include "tov/tov_err.h"

namespace {

// Registers small sets of parameters, changes them through tov__cfg_set, the dc file or
// tov__cfg_save_param, and reads the effective value back with tov__cfg_get. The parameter table
// and the dc path belong to the process rather than to a test, so the Cfg fixture resets them
// before and after each test. Effects beyond the returned status are seen through log_recorder and
// through a list the hooks append to; a test clears either one just before the calls it wants to
// count.
const int ALL = TOV_CFG_USER | TOV_CFG_DC | TOV_CFG_HOST | TOV_CFG_SYS | TOV_CFG_USER2;

// The zero fill leaves the hooks and legal_chars null, so a test assigns just the extra fields it
// is about. Only the pointers of name and def are stored here, so both texts have to live until
// tov__cfg_add_prms has returned.
tov_cfg_prm prm(int type, const char *name, const char *def, int loc_mask = ALL)
{
    tov_cfg_prm p;
    memset(&p, 0, sizeof p);
    p.type = type;
    p.name = name;
    p.desc = "a parameter";
    p.min_val = -1e9;
    p.max_val = 1e9;
    p.min_len = 0;
    p.max_len = 100000;
    p.loc_mask = loc_mask;
    p.def_val = def;
    return p;
}

// The start value is one that no test stores, so a get that reports success without writing shows
// up as a wrong number. The parameter has to be registered as an integer to match the variable.
int get_int(const char *name)
{
    int v = -12345, found = 0;
    EXPECT_EQ(tov__cfg_get(name, &v, &found), 0);
    EXPECT_EQ(found, 1) << name;
    return v;
}

std::string get_text(const char *name)
{
    const char *v = nullptr;
    int found = 0;
    EXPECT_EQ(tov__cfg_get(name, &v, &found), 0);
    EXPECT_EQ(found, 1) << name;
    return v != nullptr ? v : "<null>";
}

/* Calls of the hooks, as "hook:name=text". */
std::vector<std::string> &hook_calls()
{
    static std::vector<std::string> calls;
    return calls;
}
// The status change_hook returns next. Zero lets a change through and another value refuses it, so
// a test that sets it has to put it back before further sets.
int hook_status = 0;
std::string hook_text(const char *hook, const char *name, const char *text)
{
    return std::string(hook) + ":" + name + "=" + (text != nullptr ? text : "<null>");
}
int check_hook(const char *name, const char *text)
{
    hook_calls().push_back(hook_text("check", name, text));
    return text != nullptr && strcmp(text, "bad") == 0 ? 55 : 0;
}
int change_hook(const char *name, const char *text)
{
    hook_calls().push_back(hook_text("change", name, text));
    return hook_status;
}
int after_hook(const char *name, const char *text)
{
    hook_calls().push_back(hook_text("after", name, text));
    return 0;
}
// Registers a second parameter from inside a hook and returns the status of that inner call, which
// makes its refusal visible as the status of the outer registration.
int registering_hook(const char *, const char *)
{
    tov_cfg_prm p = prm(TOV_CFG_TYPE_INT, "inner", "1");
    return tov__cfg_add_prms(&p, 1);
}

class Cfg : public ::testing::Test {
  protected:
    scratch_dir dir;
    void SetUp() override
    {
        // The recorder is installed first and cleared last, so records produced by the resets in
        // between do not enter a test's counts.
        log_recorder::install();
        tov__cfg_free();
        tov__cfg_set_dc_file("");
        hook_calls().clear();
        hook_status = 0;
        tov__err_ext_reset();
        log_recorder::clear();
    }
    void TearDown() override
    {
        tov__cfg_free();
        tov__cfg_set_dc_file("");
    }
};

TEST_F(Cfg, UnregisteredKeysReadAsNotFound)
{
    // Both start values are markers: found must be overwritten with 0, while v must still hold 77
    // because a failed lookup writes no value.
    int v = 77, found = 5;
    EXPECT_EQ(tov__cfg_get("error_sound_enable", &v, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(tov__cfg_get("x", &v, nullptr), 0);
    EXPECT_EQ(tov__cfg_set("x", "1", TOV_CFG_USER), 0);
    EXPECT_EQ(tov__cfg_save_param("x", "1", TOV_CFG_USER), TOV_CFG_ERR_UNKNOWN);
    // Unknown names are no misuse and leave no check record. The six calls that follow each break
    // a precondition (a null name, result or array, or a count of zero) and leave one record
    // apiece, which gives the 6 counted at the end.
    EXPECT_TRUE(log_recorder::checks().empty());
    EXPECT_EQ(tov__cfg_get(nullptr, &v, &found), TOV_CFG_ERR);
    EXPECT_EQ(tov__cfg_get("x", nullptr, &found), TOV_CFG_ERR);
    EXPECT_EQ(tov__cfg_set(nullptr, "1", 1), TOV_CFG_ERR);
    EXPECT_EQ(tov__cfg_save_param(nullptr, "1", 1), TOV_CFG_ERR);
    EXPECT_EQ(tov__cfg_add_prms(nullptr, 1), TOV_CFG_ERR);
    tov_cfg_prm p = prm(TOV_CFG_TYPE_INT, "n", "1");
    EXPECT_EQ(tov__cfg_add_prms(&p, 0), TOV_CFG_ERR);
    EXPECT_EQ(log_recorder::checks().size(), 6u);
}

TEST_F(Cfg, RegistrationCopiesSortsAndRefusesTwins)
{
    std::string name = "Beta";
    std::string def = "5";
    tov_cfg_prm ps[] = {prm(TOV_CFG_TYPE_INT, name.c_str(), def.c_str()),
                        prm(TOV_CFG_TYPE_TEXT, "alpha", "a"), prm(TOV_CFG_TYPE_BOOL, "gamma", "YES")};
    ASSERT_EQ(tov__cfg_add_prms(ps, 3), 0);
    // Both strings are overwritten in place with texts of the same length. A lookup that still
    // went through the caller's pointers would now meet XXXX and 9, so finding beta with 5 shows
    // that registration no longer depends on these buffers.
    name = "XXXX";
    def = "9";
    EXPECT_EQ(get_int("beta"), 5);
    EXPECT_EQ(get_int("BETA"), 5);
    EXPECT_EQ(get_text("Alpha"), "a");
    char flag = 0;
    int found = 0;
    EXPECT_EQ(tov__cfg_get("gamma", &flag, &found), 0);
    EXPECT_EQ(flag, 1);

    /* A name differing only in case: 172004, the message names the later
     * record, and the records before it stay registered. */
    tov_cfg_prm more[] = {prm(TOV_CFG_TYPE_INT, "delta", "1"), prm(TOV_CFG_TYPE_INT, "ALPHA", "2"),
                          prm(TOV_CFG_TYPE_INT, "epsilon", "3")};
    log_recorder::clear();
    EXPECT_EQ(tov__cfg_add_prms(more, 3), TOV_CFG_ERR_TWICE);
    EXPECT_EQ(log_recorder::count_text("Configuration param ALPHA appears twice"), 1);
    EXPECT_EQ(log_recorder::records().at(0).level, 5);
    EXPECT_TRUE(log_recorder::checks().empty());
    EXPECT_EQ(get_int("delta"), 1);
    // The marker 7 shows that the lookup writes found itself. Registration stops at the twin, so
    // epsilon, which follows ALPHA in the array, stays unknown.
    found = 7;
    int v = 0;
    tov__cfg_get("epsilon", &v, &found);
    EXPECT_EQ(found, 0);

    /* A default that does not parse: not registered.  No default: 172001. */
    tov_cfg_prm bad[] = {prm(TOV_CFG_TYPE_INT, "zeta", "abc")};
    EXPECT_EQ(tov__cfg_add_prms(bad, 1), TOV_CFG_ERR_INT);
    tov__cfg_get("zeta", &v, &found);
    EXPECT_EQ(found, 0);
    tov_cfg_prm none = prm(TOV_CFG_TYPE_TEXT, "eta", nullptr);
    EXPECT_EQ(tov__cfg_add_prms(&none, 1), TOV_CFG_ERR);
    tov_cfg_prm wrong_type = prm(7, "theta", "1");
    EXPECT_EQ(tov__cfg_add_prms(&wrong_type, 1), TOV_CFG_ERR);
    EXPECT_EQ(tov__cfg_free(), 0);
    tov__cfg_get("beta", &v, &found);
    EXPECT_EQ(found, 0);
}

// Numbers are parsed first and then compared with the bounds, with a message for each stage: x7 is
// illegal, while 11 is out of bounds for 0 to 10. Trailing letters are tolerated, so 7abc sets 7,
// but a line break after the number is not. The value nan compares false with both bounds, so a
// plain test for too small or too large would let it through. The rows share one table, so their
// order decides the values expected after the loop.
TEST_F(Cfg, TypesBoundsAndDetails)
{
    tov_cfg_prm i = prm(TOV_CFG_TYPE_INT, "i", "3");
    i.min_val = 0;
    i.max_val = 10;
    tov_cfg_prm d = prm(TOV_CFG_TYPE_DOUBLE, "d", "0.5");
    d.min_val = -1;
    d.max_val = 1;
    tov_cfg_prm b = prm(TOV_CFG_TYPE_BOOL, "b", "no");
    tov_cfg_prm t = prm(TOV_CFG_TYPE_TEXT, "t", "abc");
    t.min_len = 1;
    t.max_len = 5;
    t.legal_chars = "abc";
    tov_cfg_prm ps[] = {i, d, b, t};
    ASSERT_EQ(tov__cfg_add_prms(ps, 4), 0);

    struct set_case {
        const char *name, *text;
        int status;
        const char *detail; /* null: none expected */
    } cases[] = {
        {"i", "11", TOV_CFG_ERR_INT, "out of bounds integer value (11) for config param i"},
        {"i", "-1", TOV_CFG_ERR_INT, "out of bounds integer value (-1) for config param i"},
        {"i", "x7", TOV_CFG_ERR_INT, "illegal integer value (x7) for config param i"},
        {"i", "99999999999", TOV_CFG_ERR_INT, nullptr},
        {"i", "7\nz=1", TOV_CFG_ERR_INT, nullptr},
        {"i", "7abc", 0, nullptr},
        {"i", "  10", 0, nullptr},
        {"d", "1.5", TOV_CFG_ERR_DOUBLE, "out of bounds float value (1.5) for config param d"},
        {"d", "nan", TOV_CFG_ERR_DOUBLE, nullptr},
        {"d", "z", TOV_CFG_ERR_DOUBLE, "illegal float value (z) for config param d"},
        {"d", "-0.25", 0, nullptr},
        {"b", "y", TOV_CFG_ERR_BOOL, "illegal boolean value (y) for config param b"},
        {"b", "yES", 0, nullptr},
        {"b", "No", 0, nullptr},
        {"t", "", TOV_CFG_ERR_TEXT, "text length out of bounds () for config param t"},
        {"t", "abcabc", TOV_CFG_ERR_TEXT, "text length out of bounds (abcabc) for config param t"},
        {"t", "abd", TOV_CFG_ERR_TEXT, "text (abd) contains illegal chars for config param t"},
        {"t", "a\nb", TOV_CFG_ERR_TEXT, "text (a\nb) contains illegal chars for config param t"},
        {"t", "cab", 0, nullptr},
    };
    for (const set_case &c : cases) {
        // Dropping the old detail makes sure that the text read below was attached by this set and
        // not by an earlier row with the same status.
        tov__err_ext_reset();
        EXPECT_EQ(tov__cfg_set(c.name, c.text, TOV_CFG_USER), c.status) << c.name << " " << c.text;
        if (c.detail != nullptr) {
            const char *ext = tov__err_ext_get(c.status);
            ASSERT_NE(ext, nullptr) << c.text;
            EXPECT_STREQ(ext, c.detail);
        }
    }
    EXPECT_TRUE(log_recorder::checks().empty()) << "value checks attach details, not records";
    /* The refused texts changed nothing: the last accepted ones stand. */
    EXPECT_EQ(get_int("i"), 10);
    double dv = 0;
    tov__cfg_get("d", &dv, nullptr);
    EXPECT_EQ(dv, -0.25);
    char bv = 1;
    tov__cfg_get("b", &bv, nullptr);
    EXPECT_EQ(bv, 0);
    EXPECT_EQ(get_text("t"), "cab");
}

// Fills the levels from the weakest to the strongest, then removes them from the strongest down.
// With user 7, dc 5, host 4, sys 9 and the default 1, the reads on the way down give 5, 4, 9 and
// 1, so each level keeps its own text while a stronger one hides it.
TEST_F(Cfg, LevelsTakePrecedenceUserDcHostSys)
{
    tov_cfg_prm p = prm(TOV_CFG_TYPE_INT, "v", "1");
    ASSERT_EQ(tov__cfg_add_prms(&p, 1), 0);
    EXPECT_EQ(tov__cfg_set("v", "8", TOV_CFG_SYS), 0);
    EXPECT_EQ(get_int("v"), 8);
    EXPECT_EQ(tov__cfg_set("v", "4", TOV_CFG_HOST), 0);
    EXPECT_EQ(get_int("v"), 4);
    EXPECT_EQ(tov__cfg_set("v", "5", TOV_CFG_DC), 0);
    EXPECT_EQ(get_int("v"), 5);
    EXPECT_EQ(tov__cfg_set("v", "7", TOV_CFG_USER), 0);
    EXPECT_EQ(get_int("v"), 7);
    EXPECT_EQ(tov__cfg_set("v", "9", TOV_CFG_SYS), 0); /* below the user text */
    EXPECT_EQ(get_int("v"), 7);
    EXPECT_EQ(tov__cfg_set("v", nullptr, TOV_CFG_USER), 0);
    EXPECT_EQ(get_int("v"), 5);
    EXPECT_EQ(tov__cfg_set("v", nullptr, TOV_CFG_DC), 0);
    EXPECT_EQ(get_int("v"), 4);
    EXPECT_EQ(tov__cfg_set("v", nullptr, TOV_CFG_HOST), 0);
    EXPECT_EQ(get_int("v"), 9);
    EXPECT_EQ(tov__cfg_set("v", nullptr, TOV_CFG_SYS), 0);
    EXPECT_EQ(get_int("v"), 1);
    /* Level 16 shares the user text. */
    EXPECT_EQ(tov__cfg_set("v", "16", TOV_CFG_USER2), 0);
    EXPECT_EQ(get_int("v"), 16);
    EXPECT_EQ(tov__cfg_set("v", "3", TOV_CFG_USER), 0);
    EXPECT_EQ(get_int("v"), 3);
    /* Level 0 and combined levels validate and store nothing. */
    EXPECT_EQ(tov__cfg_set("v", "12", 0), 0);
    // The status is 0 as for a real set, so it does not tell the caller whether a text was stored.
    EXPECT_EQ(tov__cfg_set("v", "12", TOV_CFG_USER | TOV_CFG_DC), 0);
    EXPECT_EQ(get_int("v"), 3);
    EXPECT_EQ(tov__cfg_set("v", "x", 0), TOV_CFG_ERR_INT);

    /* A level outside loc_mask: the warning, nothing changes. */
    tov_cfg_prm q = prm(TOV_CFG_TYPE_INT, "only_user", "1", TOV_CFG_USER);
    ASSERT_EQ(tov__cfg_add_prms(&q, 1), 0);
    log_recorder::clear();
    EXPECT_EQ(tov__cfg_set("only_user", "2", TOV_CFG_DC), 0);
    EXPECT_EQ(log_recorder::count_text("Illegal mode for parameter only_user, ignored"), 1);
    EXPECT_EQ(log_recorder::records().at(0).level, 4);
    EXPECT_EQ(get_int("only_user"), 1);
}

TEST_F(Cfg, HooksAndARejectedChange)
{
    tov_cfg_prm p = prm(TOV_CFG_TYPE_TEXT, "h", "start");
    p.check_fn = check_hook;
    p.change_fn = change_hook;
    p.after_change_fn = after_hook;
    ASSERT_EQ(tov__cfg_add_prms(&p, 1), 0);
    EXPECT_EQ(hook_calls(), (std::vector<std::string>{"check:h=start", "after:h=start"}));

    hook_calls().clear();
    // The first check is for the text passed in, the second for the text now in effect; here they
    // are the same. change_fn runs between them, while it can still stop the change, and
    // after_change_fn comes last, once the value has been accepted.
    EXPECT_EQ(tov__cfg_set("h", "one", TOV_CFG_DC), 0);
    EXPECT_EQ(hook_calls(), (std::vector<std::string>{"check:h=one", "change:h=one", "check:h=one",
                                                      "after:h=one"}));
    /* The same text again is no change. */
    hook_calls().clear();
    EXPECT_EQ(tov__cfg_set("h", "one", TOV_CFG_DC), 0);
    EXPECT_EQ(hook_calls(), (std::vector<std::string>{"check:h=one", "check:h=one"}));
    /* check_fn refuses. */
    EXPECT_EQ(tov__cfg_set("h", "bad", TOV_CFG_DC), 55);
    EXPECT_EQ(get_text("h"), "one");

    /* change_fn refuses: texts and value stay. */
    hook_status = 66;
    hook_calls().clear();
    EXPECT_EQ(tov__cfg_set("h", "two", TOV_CFG_USER), 66);
    EXPECT_EQ(get_text("h"), "one");
    hook_status = 0;
    // hook_status must be zero again here, or the removal would be refused too. Had the refused
    // text been kept at the user level, it would now be read instead of the default.
    EXPECT_EQ(tov__cfg_set("h", nullptr, TOV_CFG_DC), 0);
    EXPECT_EQ(get_text("h"), "start") << "no user text was stored";

    /* A set at the dc level under a user text calls neither hook but is
     * stored. */
    EXPECT_EQ(tov__cfg_set("h", "user", TOV_CFG_USER), 0);
    hook_calls().clear();
    EXPECT_EQ(tov__cfg_set("h", "dc", TOV_CFG_DC), 0);
    EXPECT_EQ(hook_calls(), (std::vector<std::string>{"check:h=dc", "check:h=user"}));
    EXPECT_EQ(tov__cfg_set("h", nullptr, TOV_CFG_USER), 0);
    EXPECT_EQ(get_text("h"), "dc");

    /* A hook cannot register or free while the table is in use. */
    tov_cfg_prm r = prm(TOV_CFG_TYPE_INT, "outer", "1");
    r.after_change_fn = registering_hook;
    log_recorder::clear();
    // The inner registration fails because a hook is running, and registering_hook passes its
    // status up. The parameter outer is already in the table by then and keeps its default, so
    // this error does not mean that nothing was registered.
    EXPECT_EQ(tov__cfg_add_prms(&r, 1), TOV_CFG_ERR);
    EXPECT_EQ(log_recorder::count_check("cfg_hook_depth == 0"), 1);
    EXPECT_EQ(get_int("outer"), 1);
}

TEST_F(Cfg, DcFileReadAsAPythonReaderReadsIt)
{
    std::vector<tov_cfg_prm> ps;
    std::vector<std::string> names;
    for (int i = 0; i < 10; i++)
        names.push_back("p" + std::to_string(i));
    // Has to run after names is complete: ps keeps pointers into its strings, and a push_back that
    // reallocates would move short strings and leave those pointers dangling.
    for (const std::string &n : names)
        ps.push_back(prm(TOV_CFG_TYPE_TEXT, n.c_str(), "<default>"));
    ASSERT_EQ(tov__cfg_add_prms(ps.data(), (int)ps.size()), 0);
    const std::string path = dir / "dc.cfg";
    ASSERT_EQ(tov__cfg_set_dc_file(path.c_str()), 0);
    for (int seed = 1; seed <= 6; seed++) {
        auto rows = nls_oracle("cfg " + path + " " + std::to_string(seed) + " 200");
        ASSERT_FALSE(rows.empty()) << "python3 reference failed";
        // A read sets the names it meets and leaves the others alone, so the texts of the previous
        // seed have to be removed or they would pass for values from this file.
        for (const std::string &n : names)
            tov__cfg_set(n.c_str(), nullptr, TOV_CFG_DC);
        ASSERT_EQ(tov__cfg_read(TOV_CFG_DC), 0);
        std::map<std::string, std::string> expected;
        for (const auto &r : rows)
            expected[r.at(1)] = nls_unhex(r.at(2));
        for (const std::string &n : names) {
            auto it = expected.find(n);
            EXPECT_EQ(get_text(n.c_str()), it == expected.end() ? "<default>" : it->second)
                << "seed " << seed << " " << n;
        }
    }
}

TEST_F(Cfg, FileLinesTheEdgeCases)
{
    tov_cfg_prm ps[] = {prm(TOV_CFG_TYPE_TEXT, "name", "d"), prm(TOV_CFG_TYPE_INT, "n", "0")};
    ASSERT_EQ(tov__cfg_add_prms(ps, 2), 0);
    const std::string path = dir / "dc.cfg";
    ASSERT_EQ(tov__cfg_set_dc_file(path.c_str()), 0);
    /* A missing file: 0, nothing changes. */
    EXPECT_EQ(tov__cfg_read(TOV_CFG_DC), 0);
    EXPECT_EQ(get_text("name"), "d");
    /* Other levels have no path. */
    EXPECT_EQ(tov__cfg_read(TOV_CFG_USER | TOV_CFG_HOST | TOV_CFG_SYS | TOV_CFG_USER2), 0);

    std::string over(600, 'v');
    // The first = ends the name and later ones belong to the value, blanks and line ends around
    // both are trimmed, and N addresses the same parameter as n. The good line for n comes last,
    // so reaching 42 shows that the reader went on past the refused values instead of giving up at
    // the first.
    write_file(path, "  name =  a=b = c  \r\n# n = 5\n  #n=6\nn 7\nunknown = 1\nn = zz\n"
                     "N=" + over + "\nn=\t42\t\r\r\n");
    log_recorder::clear();
    EXPECT_EQ(tov__cfg_read(TOV_CFG_DC), 0);
    EXPECT_EQ(get_text("name"), "a=b = c");
    EXPECT_EQ(get_int("n"), 42);
    /* "zz" failed (traced) and the 600-character value was cut to 199
     * (assertion record) and refused as an integer. */
    EXPECT_EQ(log_recorder::count_check("((p+1)?(int)strlen(p+1):0) <= (sizeof(val)-1)"), 1);
    EXPECT_GE(log_recorder::count_text("Status raised"), 2);

    /* An over-long line stays one line: its tail sets nothing. */
    write_file(path, "name=" + std::string(300, 'x') + "n=5\n");
    // The line has 308 characters. If the part beyond the buffer were read as a new line, the n=5
    // at its end could set n; the 42 from the previous file has to remain.
    EXPECT_EQ(tov__cfg_read(TOV_CFG_DC), 0);
    EXPECT_EQ(get_text("name"), std::string(199, 'x'));
    EXPECT_EQ(get_int("n"), 42);

    /* Path rules of the dc file. */
    EXPECT_EQ(tov__cfg_set_dc_file(std::string(513, 'p').c_str()), TOV_CFG_ERR);
    EXPECT_EQ(tov__cfg_set_dc_file(nullptr), TOV_CFG_ERR);
    write_file(path, "n=3\n");
    EXPECT_EQ(tov__cfg_read(TOV_CFG_DC), 0);
    EXPECT_EQ(get_int("n"), 3) << "the old path was kept";
    /* A folder in place of the file reads as empty. */
    ASSERT_EQ(tov__cfg_set_dc_file(dir.path().c_str()), 0);
    EXPECT_EQ(tov__cfg_read(TOV_CFG_DC), 0);
}

TEST_F(Cfg, SaveWritesTheBackupAndKeepsRemovedValuesRemoved)
{
    tov_cfg_prm ps[] = {prm(TOV_CFG_TYPE_TEXT, "a", "da"), prm(TOV_CFG_TYPE_INT, "b", "0"),
                        prm(TOV_CFG_TYPE_TEXT, "c", "dc", TOV_CFG_USER)};
    ASSERT_EQ(tov__cfg_add_prms(ps, 3), 0);
    const std::string path = dir / "dc.cfg";
    ASSERT_EQ(tov__cfg_set_dc_file(path.c_str()), 0);

    /* No file and nothing to write: no file appears. */
    EXPECT_EQ(tov__cfg_save_param("a", nullptr, TOV_CFG_DC), 0);
    EXPECT_FALSE(exists_nofollow(path));

    const std::string before = "b = 4\n# hand-written\n";
    write_file(path, before);
    // The value of b has not been read into memory before this call, yet it is in the new file:
    // the save reads the file first and so keeps values it was not asked about. The rewrite drops
    // comments and the blanks around =, so the hand-written line survives in the .BAK copy alone.
    EXPECT_EQ(tov__cfg_save_param("a", "x y", TOV_CFG_DC), 0);
    EXPECT_EQ(read_file(path + ".BAK"), before);
    EXPECT_EQ(read_file(path), "a=x y\nb=4\n");
    EXPECT_EQ(get_int("b"), 4);

    /* Removing both values still rewrites the file. */
    EXPECT_EQ(tov__cfg_save_param("a", nullptr, TOV_CFG_DC), 0);
    // The first removal leaves b=4 in the file and the second leaves nothing. Skipping the write
    // for an empty result would let the next read bring b=4 back.
    EXPECT_EQ(tov__cfg_save_param("b", nullptr, TOV_CFG_DC), 0);
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(tov__cfg_read(TOV_CFG_DC), 0);
    EXPECT_EQ(get_text("a"), "da");
    EXPECT_EQ(get_int("b"), 0);

    /* A text with a line break cannot write a line of its own. */
    EXPECT_EQ(tov__cfg_save_param("a", "v\nb=9", TOV_CFG_DC), TOV_CFG_ERR_TEXT);
    EXPECT_EQ(tov__cfg_read(TOV_CFG_DC), 0);
    EXPECT_EQ(get_int("b"), 0);

    /* Statuses: a level outside loc_mask, no path for the user level, an
     * invalid level. */
    EXPECT_EQ(tov__cfg_save_param("c", "v", TOV_CFG_DC), TOV_CFG_ERR_LEVEL);
    log_recorder::clear();
    // The user level is allowed for c, so the set succeeds before the missing path makes the save
    // fail. A caller that gets this status has to reckon with a value already changed in memory.
    EXPECT_EQ(tov__cfg_save_param("c", "v", TOV_CFG_USER), TOV_CFG_ERR);
    EXPECT_EQ(get_text("c"), "v") << "the value changes in memory";
    EXPECT_EQ(log_recorder::count_check("fp != ((void *)0)"), 1);
    EXPECT_EQ(tov__cfg_save_param("a", "v", TOV_CFG_USER | TOV_CFG_DC), TOV_CFG_ERR);
    EXPECT_EQ(tov__cfg_save_param("a", "v", 0), TOV_CFG_ERR);
    EXPECT_EQ(log_recorder::count_check("mode & 0"), 2);

    /* A ".BAK" name that would be cut: refused before anything is written. */
    std::string deep = dir.path();
    while (deep.size() < 480)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    // Fills the path up to exactly 510 characters: deep, one slash, and the rest as the file name.
    // That length is still accepted as a dc path, but with .BAK added it would be 514.
    std::string long_path = deep + "/" + std::string(510 - deep.size() - 1, 'f');
    ASSERT_EQ(long_path.size(), 510u);
    write_file(long_path, "a = old\n");
    ASSERT_EQ(tov__cfg_set_dc_file(long_path.c_str()), 0);
    log_recorder::clear();
    EXPECT_EQ(tov__cfg_save_param("a", "new", TOV_CFG_DC), TOV_CFG_ERR);
    EXPECT_EQ(log_recorder::count_check("((file)?(int)strlen(file):0) <= (sizeof(bakfile)-1)"), 1);
    EXPECT_EQ(read_file(long_path), "a = old\n");
}

} // namespace
