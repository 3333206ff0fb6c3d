/* Installation folders from the environment (against a python3 os.path
 * oracle), the level search, design centers and entity names. */
#include <gtest/gtest.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_brenic.h"
#include "tov/tov_cfg.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"

namespace {

// Checks how the tov__brenic functions derive installation folders from environment variables,
// search the folder levels for a name, handle design centers and repair entity names. The base
// fixture saves the environment, and use_env replaces it and drops the folders the library has
// kept, so it has to run before the queries it is meant to influence. A derived fixture adds a
// small installation tree and records each search's path and found flag in members. Results are
// compared with a Python oracle or fixed paths, and refusals also by the text of the logged check.
const char *const install_vars[] = {"BRENIC_DIR", "AMBRIX_DIR", "BRENIC_EDIR", "AMBRIX_EDIR",
                                    "AMBRIX_TMP", "BRENIC_HOME", "HOME", "BRENIC_DC_DIR", "TMPDIR"};

/* Keeps the installation variables and puts them back afterwards. */
class Brenic : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The recorder is emptied here because tests compare whole lists of logged checks, which
        // records from an earlier test would spoil.
        log_recorder::install();
        log_recorder::clear();
        // Only variables that are set enter the map, so one that was unset is left unset by
        // TearDown instead of coming back empty.
        for (const char *v : install_vars)
            if (getenv(v) != nullptr)
                saved[v] = getenv(v);
        // Built from the password database, not $HOME, because the test without any home makes the
        // library use this real folder. Whether it existed is noted before a test can create it.
        passwd_ambrix = std::string(getpwuid(geteuid())->pw_dir) + "/.ambrix";
        had_passwd_ambrix = exists_nofollow(passwd_ambrix);
    }
    void TearDown() override
    {
        /* A user folder made in the real home folder goes again. */
        if (!had_passwd_ambrix)
            rmdir(passwd_ambrix.c_str());
        // Unsetting all of them first removes variables that a test added but that had no value
        // before. Restoring only the saved ones would leak those into the next test.
        for (const char *v : install_vars)
            unsetenv(v);
        for (auto &kv : saved)
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        // Comes after the environment is restored, so that no folder derived from the test's
        // variables stays kept for the next test.
        tov__brenic_test_reset();
    }
    /* Sets exactly these variables and forgets the kept folders. */
    static void use_env(const std::map<std::string, std::string> &env)
    {
        // A variable missing from env ends up unset, which differs from one given as "". Names
        // outside install_vars would be set below but not cleared by a later call or by TearDown.
        for (const char *v : install_vars)
            unsetenv(v);
        for (auto &kv : env)
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        tov__brenic_test_reset();
    }
    std::map<std::string, std::string> saved;
    std::string passwd_ambrix;
    // True until SetUp has looked, so TearDown removes nothing unless the folder was seen to be
    // absent.
    bool had_passwd_ambrix = true;
    scratch_dir dir;
};

// Escapes only quotes and backslashes, so some\dc is written with two backslashes. Control
// characters would pass through raw and make the JSON invalid; the rows below hold none.
std::string json_text(const std::string &s)
{
    std::string out = "\"";
    for (char c : s)
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// Gets the product folder through a deliberate miss: a containing-folder search for a name that no
// folder holds falls back to the product folder itself.
std::string product_level()
{
    char path[TOV_BRENIC_PATH_BUF];
    int found = 1;
    tov__brenic_get_containing_dir(TOV_BRENIC_DIR_PRODUCT, "\x01no-such-name", path, sizeof path, &found);
    return path;
}

// With a null name the call yields the folder of the level instead of a path to something in it.
std::string host_folder()
{
    char path[TOV_BRENIC_PATH_BUF];
    tov__brenic_get_dir(TOV_BRENIC_DIR_HOST, nullptr, path, sizeof path, nullptr);
    return path;
}

// The same rows go to the Python oracle as JSON and to the library through use_env. Both sides
// produce one text block per row, so labels and line order must match the oracle's exactly.
TEST_F(Brenic, FoldersFromTheEnvironmentAgreeWithPython)
{
    std::string r1 = dir / "r1", r2 = dir / "r2", home = dir / "home";
    std::filesystem::create_directories(r1 + "/tmp");
    std::filesystem::create_directories(r2);
    // The same folder with each slash turned into a backslash, so /a/r2 would become \a\r2; the
    // second row uses it as its root.
    std::string r2_back = r2;
    for (char &c : r2_back)
        c = c == '/' ? '\\' : c;

    // Each row is a complete environment. Between them they cover empty against unset variables,
    // absolute and relative product folders, a trailing slash, backslashes, quoted values with
    // text after the closing quote, and a 600-character root.
    std::vector<std::map<std::string, std::string>> rows = {
        {{"BRENIC_DIR", r1}, {"AMBRIX_EDIR", "prod"}, {"HOME", home}},
        {{"BRENIC_DIR", ""}, {"AMBRIX_DIR", r2_back}, {"BRENIC_EDIR", "/abs/prod"},
         {"AMBRIX_EDIR", "ignored"}, {"HOME", home + "/"}, {"TMPDIR", "/var/tmp"}},
        {{"BRENIC_HOME", dir / "h2"}, {"HOME", home}, {"AMBRIX_TMP", "'" + dir.path() + "\\t'junk"},
         {"BRENIC_DC_DIR", "some\\dc"}},
        {{"AMBRIX_DIR", "'" + r1 + "'rest"}, {"AMBRIX_EDIR", "C:\\prod"}},
        {{"BRENIC_DIR", std::string(600, 'x')}, {"AMBRIX_DIR", r1}, {"BRENIC_EDIR", ""},
         {"AMBRIX_EDIR", "/e"}, {"HOME", home}, {"AMBRIX_TMP", ""}},
    };
    std::string json = "[";
    for (size_t i = 0; i < rows.size(); i++) {
        json += i ? ",{" : "{";
        bool first = true;
        for (auto &kv : rows[i]) {
            json += (first ? "" : ",") + json_text(kv.first) + ":" + json_text(kv.second);
            first = false;
        }
        json += "}";
    }
    write_file(dir / "rows.json", json + "]");
    // Without this variable the oracle script is looked up relative to the working directory, so
    // the test then has to run from the top of the source tree.
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    std::string expect = run_oracle("python3 " + sh_quote(std::string(src ? src : ".") +
                                                           "/tests/tov/brenic_oracle.py") +
                                    " " + sh_quote(dir / "rows.json"));

    std::string got;
    for (auto &row : rows) {
        use_env(row);
        // Cleared for each row, because the error line below counts the messages this row alone
        // has caused.
        log_recorder::clear();
        char dc[TOV_BRENIC_PATH_BUF];
        ASSERT_EQ(tov__brenic_get_dc_dir(dc), 0);
        got += "root=" + std::string(tov__brenic_get_root(nullptr)) + "\n";
        got += "edir=" + std::string(tov__brenic_get_epath()) + "\n";
        got += "product=" + product_level() + "\n";
        got += "sys=" + std::string(tov__brenic_get_sys()) + "\n";
        got += "host=" + host_folder() + "\n";
        got += "dc=" + std::string(dc) + "\n";
        got += "user=" + std::string(tov__brenic_get_user_dir()) + "\n";
        got += "tmp=" + std::string(tov__brenic_get_tmp()) + "\n";
        // Must follow the folder queries, since it counts what they logged. The "--" line closes
        // the row's block.
        got += "error=" + std::to_string(log_recorder::count_text("$AMBRIX_EDIR is not defined")) + "\n--\n";
        /* The user folder is made with its parents when missing. */
        EXPECT_EQ(tov__fs_file_type(tov__brenic_get_user_dir()), 2) << tov__brenic_get_user_dir();
    }
    // Drops the last newline, as the oracle's output is compared without one.
    got.pop_back();
    EXPECT_EQ(got, expect);
    // The test itself created only r1/tmp, so a folder (type 2) at r1/sys shows that the queries
    // made it.
    EXPECT_EQ(tov__fs_file_type((r1 + "/sys").c_str()), 2);
}

TEST_F(Brenic, KeptFoldersAndOverrides)
{
    use_env({{"AMBRIX_DIR", dir.path()}, {"AMBRIX_EDIR", "first"}, {"HOME", dir / "home"}});
    EXPECT_EQ(std::string(tov__brenic_get_epath()), dir / "first");
    EXPECT_EQ(tov__brenic_set_epath("second"), 0);
    EXPECT_STREQ(getenv("AMBRIX_EDIR"), "second");
    // The new value reaches the environment, but the folder worked out by the first query is kept
    // until the next reset.
    EXPECT_EQ(std::string(tov__brenic_get_epath()), dir / "first");
    EXPECT_EQ(tov__brenic_set_epath(std::string(1100, 'e').c_str()), TOV_UNIX_ERR);

    /* No home at all: the internal note, then the password database. */
    use_env({{"AMBRIX_DIR", dir.path()}});
    log_recorder::clear();
    std::string user = tov__brenic_get_user_dir();
    EXPECT_EQ(user, std::string(getpwuid(geteuid())->pw_dir) + "/.ambrix");
    // The recorder holds the check's text after macro expansion, which is why NULL appears as
    // ((void *)0). Rewording the condition in the library changes this string.
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"home != ((void *)0)"});

    use_env({{"AMBRIX_DIR", dir.path()}, {"HOME", dir / "home"}});
    EXPECT_EQ(std::string(tov__brenic_get_tmp()), "/tmp");
    // Counted after the first tmp query, so that anything allocated by that query is not mistaken
    // for a leak. Removing the override with nullptr must bring the count back to this figure.
    int blocks = live_blocks();
    EXPECT_EQ(tov__brenic_set_tmp("/over/ride"), 0);
    EXPECT_STREQ(tov__brenic_get_tmp(), "/over/ride");
    EXPECT_EQ(tov__brenic_set_tmp(nullptr), 0);
    EXPECT_STREQ(tov__brenic_get_tmp(), "/tmp");
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(std::string(tov__brenic_get_host_name()), run_oracle("hostname"));
}

/* An installation with a name at several levels. */
class Levels : public Brenic {
  protected:
    void SetUp() override
    {
        // The base part has to save the environment before use_env below replaces it.
        Brenic::SetUp();
        root = dir / "inst";
        host = tov__brenic_get_host_name();
        use_env({{"BRENIC_DIR", root}, {"BRENIC_EDIR", "prod"}, {"HOME", dir / "home"}});
        // cfg.txt lies at the host, product and dc2 levels, so the copy found shows which level is
        // searched first. The names other.txt, u.txt and d.txt each exist at one level only.
        write_file(root + "/hosts/" + host + "/cfg.txt", "host");
        write_file(root + "/prod/all/cfg.txt", "product");
        write_file(root + "/prod/all/sub/x", "product");
        write_file(root + "/sys/other.txt", "sys");
        write_file(root + "/sys/design_centers/dc1/d.txt", "dc");
        write_file(root + "/sys/design_centers/dc2/cfg.txt", "dc");
        // A plain file among the centers, which the center list must leave out.
        write_file(root + "/sys/design_centers/file", "not a center");
        write_file(dir / "home/.ambrix/u.txt", "user");
        log_recorder::clear();
    }
    // Runs either search and keeps its outputs in result and found. The size can be given smaller
    // than buf to imitate a short buffer. found starts at -1, which is neither a hit (1) nor a
    // miss (0), so an untouched flag shows.
    int search(bool containing, int mode, const char *name, int size = TOV_BRENIC_PATH_BUF)
    {
        char buf[TOV_BRENIC_PATH_BUF];
        found = -1;
        int status = containing ? tov__brenic_get_containing_dir(mode, name, buf, size, &found)
                                : tov__brenic_get_dir(mode, name, buf, size, &found);
        result = buf;
        return status;
    }
    std::string root, host, result;
    int found = -1;
};

TEST_F(Levels, SearchOrderAndFoundFlags)
{
    std::string host_dir = root + "/hosts/" + host;
    // 0x1f selects all five levels. The host copy wins over the product one, and dc2's copy does
    // not count because no center is set yet.
    ASSERT_EQ(search(false, 0x1f, "cfg.txt"), 0);
    EXPECT_EQ(result, host_dir + "/cfg.txt");
    EXPECT_EQ(found, 1);
    ASSERT_EQ(search(true, 0x1f, "cfg.txt"), 0);
    EXPECT_EQ(result, host_dir);
    // 0x11 leaves the product and user levels, and of these only the product level has the file.
    ASSERT_EQ(search(false, 0x11, "cfg.txt"), 0);
    EXPECT_EQ(result, root + "/prod/all/cfg.txt");
    ASSERT_EQ(search(false, 0x1f, "u.txt"), 0);
    EXPECT_EQ(result, dir / "home/.ambrix/u.txt");

    // A miss still returns status 0 with found 0. For 0x12, system and user, the plain search
    // proposes a path in the system folder, while the containing search answers with the product
    // folder although the mask does not include it.
    ASSERT_EQ(search(false, 0x12, "nothing"), 0);
    EXPECT_EQ(result, root + "/sys/nothing");
    EXPECT_EQ(found, 0);
    ASSERT_EQ(search(true, 0x12, "nothing"), 0);
    EXPECT_EQ(result, root + "/prod/all");
    EXPECT_EQ(found, 0);
    ASSERT_EQ(search(false, 0x10, nullptr), 0);
    EXPECT_EQ(result, dir / "home/.ambrix");
    EXPECT_EQ(found, 1);
    ASSERT_EQ(search(false, 0x01, "sub/x"), 0);
    EXPECT_EQ(found, 1);

    /* The design-center level counts only while a center is set. */
    ASSERT_EQ(search(false, 0x08, "d.txt"), 0);
    EXPECT_EQ(result, "");
    EXPECT_EQ(found, 0);
    ASSERT_EQ(search(true, 0x08, "d.txt"), 0);
    EXPECT_EQ(result, root + "/prod/all");
    // Once dc2 is current its copy of cfg.txt comes before the host's, so the same 0x1f search now
    // ends elsewhere.
    ASSERT_EQ(tov__brenic_set_current_dc("dc2"), 0);
    ASSERT_EQ(search(false, 0x1f, "cfg.txt"), 0);
    EXPECT_EQ(result, root + "/sys/design_centers/dc2/cfg.txt");
    ASSERT_EQ(search(true, 0x1f, "cfg.txt"), 0);
    EXPECT_EQ(result, root + "/sys/design_centers/dc2");
    // Misses are ordinary results: nothing up to here may have logged a record.
    EXPECT_TRUE(log_recorder::records().empty());

    // Neither 0 nor 0x20 contains one of the five level bits, so each call is refused and logs the
    // check once, giving the count of 2.
    EXPECT_EQ(search(false, 0, "cfg.txt"), TOV_BRENIC_ERR);
    EXPECT_EQ(search(false, 0x20, "cfg.txt"), TOV_BRENIC_ERR);
    EXPECT_EQ(log_recorder::count_check("mode & (0x01 | 0x02 | 0x04 | 0x08 | 0x10)"), 2);
    EXPECT_EQ(tov__brenic_get_dir(0x1f, "x", nullptr, 10, nullptr), TOV_BRENIC_ERR);
    EXPECT_EQ(search(false, 0x1f, "x", 0), TOV_BRENIC_ERR);
}

TEST_F(Levels, RefusedNamesAndResultsThatDoNotFit)
{
    // Refused are names starting with either kind of separator and names with ".." as a whole
    // component. Dots inside a component are fine, as a..b/..c shows after the loop.
    for (const char *bad : {"/etc/passwd", "..", "../x", "a/../b", "a/..", "..\\x", "\\abs"}) {
        log_recorder::clear();
        EXPECT_EQ(search(false, 0x1f, bad), TOV_BRENIC_ERR) << bad;
        EXPECT_EQ(result, "");
        EXPECT_EQ(search(true, 0x1f, bad), TOV_BRENIC_ERR) << bad;
        EXPECT_EQ(log_recorder::count_check("tov_brenic_name_is_relative(name)"), 2) << bad;
    }
    EXPECT_EQ(search(false, 0x1f, "a..b/..c"), 0);

    /* A result longer than the buffer is refused, never cut. */
    log_recorder::clear();
    // The path is root plus the 14 characters of /sys/other.txt. A size of root + 10 leaves room
    // for root + 9 characters, so it is refused; ten more bytes are enough.
    int size = (int)(root.size() + 10);
    EXPECT_EQ(search(false, 0x02, "other.txt", size), TOV_BRENIC_ERR);
    EXPECT_EQ(result, "");
    EXPECT_EQ(log_recorder::checks(),
              std::vector<std::string>{"((tmp_path)?(int)strlen(tmp_path):0) <= (path_size-1)"});
    EXPECT_EQ(search(false, 0x02, "other.txt", size + 10), 0);
    log_recorder::clear();
    // The containing folder adds only the 4 characters of /sys, so the size drops to root + 2,
    // room for root + 1 characters, to make it fail as well.
    EXPECT_EQ(search(true, 0x02, "other.txt", size - 8), TOV_BRENIC_ERR);
    EXPECT_EQ(log_recorder::checks(),
              std::vector<std::string>{
                  "((get_system_dir())?(int)strlen(get_system_dir()):0) <= (path_size-1)"});
}

TEST_F(Levels, DesignCenters)
{
    // Starts with text so that the empty answer for "no center set" is seen to be written by the
    // call.
    char name[TOV_BRENIC_DC_BUF] = "junk";
    EXPECT_EQ(tov__brenic_get_current_dc(name), 0);
    EXPECT_STREQ(name, "");
    // A center name must be a single real path component, and setting a center and building its
    // path apply the same rule.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b"}) {
        EXPECT_EQ(tov__brenic_set_current_dc(bad), TOV_BRENIC_ERR) << bad;
        char path[TOV_BRENIC_PATH_BUF];
        EXPECT_EQ(tov__brenic_get_dc_path(bad, path), TOV_BRENIC_ERR) << bad;
    }
    // The longest accepted name has 79 characters. The name accepted next has no folder behind it,
    // so setting a center does not require that it exists.
    EXPECT_EQ(tov__brenic_set_current_dc(std::string(80, 'd').c_str()), TOV_BRENIC_ERR);
    EXPECT_EQ(tov__brenic_set_current_dc(std::string(79, 'd').c_str()), 0);
    EXPECT_EQ(tov__brenic_get_current_dc(name), 0);
    EXPECT_EQ(std::string(name), std::string(79, 'd'));

    char path[TOV_BRENIC_PATH_BUF];
    EXPECT_EQ(tov__brenic_get_dc_dir(path), 0);
    EXPECT_EQ(std::string(path), root + "/sys/design_centers");
    EXPECT_EQ(tov__brenic_get_dc_path("dc1", path), 0);
    EXPECT_EQ(std::string(path), root + "/sys/design_centers/dc1");
    char **list = nullptr;
    int num = -1;
    ASSERT_EQ(tov__brenic_get_dc_list(&list, &num), 0);
    ASSERT_EQ(num, 2);
    EXPECT_STREQ(list[0], "dc1");
    EXPECT_STREQ(list[1], "dc2");
    tov__str_list_text_free(list, num);

    // Set directly, without use_env and its reset: the centers folder is read from the environment
    // on each call. A missing folder is no error but gives a null list and a count of 0.
    setenv("BRENIC_DC_DIR", (dir / "no-centers").c_str(), 1);
    ASSERT_EQ(tov__brenic_get_dc_list(&list, &num), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(num, 0);
    setenv("BRENIC_DC_DIR", ("/" + std::string(520, 'c')).c_str(), 1);
    EXPECT_EQ(tov__brenic_get_dc_dir(path), TOV_BRENIC_ERR);
    EXPECT_EQ(tov__brenic_get_dc_path("dc1", path), TOV_BRENIC_ERR);
    // path still held dc1's path before the two refusals, so they have cleared it and a caller
    // cannot go on with an old one.
    EXPECT_STREQ(path, "");
}

/* ---- entity names ---- */

TEST_F(Brenic, EntityNames)
{
    // Names are repaired in place: capitals become small, illegal characters become the fill, and
    // a dot or minus at the start, or a dot at the end, becomes "_" whatever the fill, so "-x"
    // with fill "-" gives "_x". With fill 0 the byte 0x80 turns into the letter i. Empty and
    // 65-character names are refused unchanged.
    struct row {
        std::string in;
        char fill;
        int status;
        std::string out;
    } rows[] = {
        {"Job 1", '_', 0, "job_1"},     {".job", '_', 0, "_job"},   {"job.", '_', 0, "job_"},
        {"-x", '-', 0, "_x"},           {"ok-name_1.2", '_', 0, "ok-name_1.2"},
        {"..", '_', 0, "__"},           {".", '_', 0, "_"},          {"A\x80z", 0, 0, std::string("ai") + "z"},
        {std::string(65, 'a'), '_', TOV_BRENIC_ERR_NAME, std::string(65, 'a')},
        {"", '_', TOV_BRENIC_ERR_NAME, ""},
    };
    for (const row &r : rows) {
        std::string name = r.in;
        EXPECT_EQ(tov__brenic_make_name_valid(name.data(), r.fill), r.status) << r.in;
        EXPECT_EQ(std::string(name.c_str()), r.out) << r.in;
    }
    std::string bad_fill = "A b";
    // A fill that is itself illegal in a name, or a null name, is a usage error with its own
    // status, apart from TOV_BRENIC_ERR_NAME for a bad name.
    EXPECT_EQ(tov__brenic_make_name_valid(bad_fill.data(), '/'), TOV_BRENIC_ERR);
    EXPECT_EQ(tov__brenic_make_name_valid(nullptr, '_'), TOV_BRENIC_ERR);

    // Validation only judges and repairs nothing, so capitals and blanks fail here. 64 characters
    // is the longest legal name.
    struct check {
        std::string name;
        int status;
    } checks[] = {{"job", 0},          {"a+b-c_d.e", 0},  {std::string(64, 'z'), 0},
                  {std::string(65, 'z'), TOV_BRENIC_ERR_NAME}, {"Job", TOV_BRENIC_ERR_NAME},
                  {".a", TOV_BRENIC_ERR_NAME}, {"-a", TOV_BRENIC_ERR_NAME}, {"a.", TOV_BRENIC_ERR_NAME},
                  {"", TOV_BRENIC_ERR_NAME},  {"a b", TOV_BRENIC_ERR_NAME}};
    for (const check &c : checks)
        EXPECT_EQ(tov__brenic_val_name(c.name.c_str()), c.status) << c.name;
    EXPECT_EQ(tov__brenic_val_name(nullptr), TOV_BRENIC_ERR);

    /* Without the setting "ent_name_correct" an illegal name stays. */
    std::string wrong = "Wrong Name";
    EXPECT_EQ(tov__brenic_get_correct_name(wrong.data()), TOV_BRENIC_ERR_NAME);
    EXPECT_EQ(wrong, "Wrong Name");
    std::string right = "right";
    EXPECT_EQ(tov__brenic_get_correct_name(right.data()), 0);

    // Quotes are dropped, a blank becomes "_", a comma ".", a semicolon ":", and the control and
    // non-ASCII bytes "_". The text can get shorter in place, so it is compared up to its
    // terminator.
    std::string text = "a \"b\" c, d;e\x01\xe9";
    EXPECT_EQ(tov__brenic_legalize_name(text.data()), 0);
    EXPECT_STREQ(text.c_str(), "a_b_c._d:e__");
    EXPECT_EQ(tov__brenic_legalize_name(nullptr), 0);
}

TEST_F(Brenic, CorrectNameWithTheSetting)
{
    /* With "ent_name_correct" registered and on, an illegal name is repaired
     * with fill "_" ("Wrong Name" becomes "wrong_name", status 0). */
    tov_cfg_prm p;
    memset(&p, 0, sizeof p);
    p.type = TOV_CFG_TYPE_BOOL;
    p.name = "ent_name_correct";
    p.loc_mask = TOV_CFG_USER;
    p.def_val = "yes";
    ASSERT_EQ(tov__cfg_add_prms(&p, 1), 0);
    std::string wrong = "Wrong Name";
    EXPECT_EQ(tov__brenic_get_correct_name(wrong.data()), 0);
    EXPECT_EQ(wrong, "wrong_name");
    // Repair replaces characters but does not shorten, so 70 characters stay an error even with
    // the setting on.
    std::string long_name(70, 'A');
    EXPECT_EQ(tov__brenic_get_correct_name(long_name.data()), TOV_BRENIC_ERR_NAME);
    // The switch takes effect on the very next call, so the setting is not kept from the earlier
    // one.
    EXPECT_EQ(tov__cfg_set("ent_name_correct", "no", TOV_CFG_USER), 0);
    wrong = "Wrong Name";
    EXPECT_EQ(tov__brenic_get_correct_name(wrong.data()), TOV_BRENIC_ERR_NAME);
    EXPECT_EQ(wrong, "Wrong Name");
    // Removes the registered setting again, since the entity name test expects an illegal name to
    // stay when it is absent.
    tov__cfg_free();
}

} // namespace
