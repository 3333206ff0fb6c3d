/* The operating-system layer against coreutils and python3. */
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_brenic.h"
#include "tov/tov_unix.h"

namespace {

// Gives each test a scratch folder of its own and an empty log, so comparisons with the complete
// list of failed checks see nothing from earlier tests.
class Unix : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
    scratch_dir dir;
};

std::string probe_script()
{
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/tests/tov/argv_probe.py";
}

/* ---- file facts ---- */

TEST_F(Unix, FileFactsAgreeWithStat)
{
    write_file(dir / "f", std::string(1234, 'x'));
    mkdir((dir / "d").c_str(), 0750);
    symlink((dir / "d").c_str(), (dir / "link_d").c_str());
    // The target does not exist. A call that follows links fails here, while one that looks at the
    // link itself would succeed; the rows below expect the first.
    symlink((dir / "gone").c_str(), (dir / "dangling").c_str());

    // The codes expected: is_dir is 2 for a folder, -2 for something else that exists and -1 for a
    // path that cannot be examined; type is 1 for a file, 2 for a folder and 0 for nothing. A link
    // counts as its target.
    struct row {
        const char *name;
        int is_dir, type;
    } rows[] = {{"f", -2, 1}, {"d", 2, 2}, {"link_d", 2, 2}, {"dangling", -1, 0}, {"none", -1, 0}};
    for (const row &r : rows) {
        // The flag starts at a value that is no valid answer, so an answer of 0 proves it was
        // stored.
        int result = 0, flag = -5;
        // The return value is 0 even for a missing path; the answer comes back through the
        // pointer.
        EXPECT_EQ(tov__unix_path_is_dir((dir / r.name).c_str(), &result), 0);
        EXPECT_EQ(result, r.is_dir) << r.name;
        EXPECT_EQ(tov__unix_file_type((dir / r.name).c_str()), r.type) << r.name;
        EXPECT_EQ(tov__unix_check_existance((dir / r.name).c_str(), &flag), 0);
        EXPECT_EQ(flag, r.type != 0 ? 1 : 0) << r.name;
        // Mode 0 is F_OK, which asks only whether the path exists.
        EXPECT_EQ(tov__unix_access((dir / r.name).c_str(), 0), r.type != 0 ? 0 : -1);
    }
    for (const char *name : {"f", "d"}) {
        int size = 0, mode = 0, at = 0, mt = 0, ct = 0;
        ASSERT_EQ(tov__unix_file_info((dir / name).c_str(), &size, &mode, &at, &mt, &ct), 0);
        std::string expect = run_oracle("stat -c '%s %f %X %Y %Z' " + sh_quote(dir / name));
        // The %f of stat is the raw mode in hexadecimal, file type bits included, so mode must be
        // the whole st_mode and not just the permissions. The three times are whole seconds.
        char got[128];
        snprintf(got, sizeof got, "%d %x %d %d %d", size, mode, at, mt, ct);
        EXPECT_EQ(got, expect) << name;
    }
    int size = 0;
    EXPECT_EQ(tov__unix_file_size((dir / "f").c_str(), &size), 0);
    EXPECT_EQ(size, 1234);
    // Asking about the missing and dangling names above logged nothing. That differs from
    // tov__unix_file_info below, which records a failed stat.
    EXPECT_TRUE(log_recorder::records().empty());

    /* A path that cannot be examined: no failure, size -1, the stat record. */
    size = 7;
    int mtime = 99;
    EXPECT_EQ(tov__unix_file_info((dir / "none").c_str(), &size, nullptr, nullptr, &mtime, nullptr), 0);
    EXPECT_EQ(size, -1);
    // Only size tells the caller that nothing was found: the return value is 0 and the time keeps
    // what it held before. Results that are not wanted may be null.
    EXPECT_EQ(mtime, 99);
    EXPECT_EQ(log_recorder::count_text("System stat call error : No such file or directory"), 1);
    EXPECT_EQ(tov__unix_file_size((dir / "none").c_str(), &size), 0);
    EXPECT_EQ(size, -1);

    EXPECT_EQ(tov__unix_path_is_dir(nullptr, &size), TOV_UNIX_ERR);
    // A pointer that is not null but far too small to be a text is an error, unlike a well-formed
    // path that does not exist.
    EXPECT_EQ(tov__unix_file_info((const char *)16, &size, nullptr, nullptr, nullptr, nullptr),
              TOV_UNIX_ERR);
}

TEST_F(Unix, AccessModesFollowTheSystem)
{
    write_file(dir / "r", "x");
    chmod((dir / "r").c_str(), 0444);
    EXPECT_EQ(tov__unix_access_read((dir / "r").c_str()), 0);
    /* Root may write a read-only file; the answer is the system's either way. */
    EXPECT_EQ(tov__unix_access_write((dir / "r").c_str()), access((dir / "r").c_str(), W_OK));
    EXPECT_EQ(tov__unix_access((dir / "r").c_str(), 4), 0);
}

/* ---- directory streams ---- */

std::vector<std::string> read_stream(const std::string &path)
{
    std::vector<std::string> names;
    unix_dir *d = tov__unix_opendir(path.c_str());
    // A folder that does not open gives an empty list, which the callers' size and content checks
    // then report.
    if (d == nullptr)
        return names;
    for (unix_dirent *e = tov__unix_readdir(d); e != nullptr; e = tov__unix_readdir(d)) {
        EXPECT_EQ(e->len, (int)strlen(e->name));
        // The name is copied at once, so the list does not depend on how long an entry stays
        // valid.
        names.push_back(e->name);
    }
    // Reading on after the end must give null again.
    EXPECT_EQ(tov__unix_readdir(d), nullptr);
    // Success is 1 here, not the 0 of the system's closedir.
    EXPECT_EQ(tov__unix_closedir(d), 1);
    return names;
}

TEST_F(Unix, DirectoryStreamListsInTheSystemsOrder)
{
    // 7919 shares no factor with 1000, so the 300 names are all different but come in a scattered
    // order: 0, 919, 838, 757. With "sub", "." and ".." that makes the 303 entries checked below.
    for (int i = 0; i < 300; i++)
        write_file(dir / ("file" + std::to_string(i * 7919 % 1000)), "");
    mkdir((dir / "sub").c_str(), 0755);
    std::vector<std::string> names = read_stream(dir.path());
    /* ls -f lists unsorted, in the order the system gives, with . and .. */
    std::string expect = run_oracle("ls -f " + sh_quote(dir.path()));
    std::string got;
    for (const std::string &n : names)
        got += (got.empty() ? "" : "\n") + n;
    // Compares the sequence and not just the set of names, so nothing may be added to the folder
    // between the two listings.
    EXPECT_EQ(got, expect);
    EXPECT_EQ(names.size(), 303u);

    /* An empty folder gives "." and ".." only. */
    mkdir((dir / "empty").c_str(), 0755);
    std::vector<std::string> empty = read_stream(dir / "empty");
    // Compared as a set, because the order of the two entries is up to the file system.
    EXPECT_EQ(std::set<std::string>(empty.begin(), empty.end()),
              (std::set<std::string>{".", ".."}));
}

TEST_F(Unix, DirectoryStreamRefusals)
{
    // Cleared first, so the ENOENT below can only come from this call.
    errno = 0;
    EXPECT_EQ(tov__unix_opendir((dir / "missing").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    write_file(dir / "file", "");
    EXPECT_EQ(tov__unix_opendir((dir / "file").c_str()), nullptr);
    EXPECT_EQ(errno, ENOTDIR);

    /* 260 characters is the longest folder a stream opens. */
    std::string deep = dir.path();
    // Each round adds 9 characters, so a shorter start ends between 250 and 258. That leaves room
    // for a slash and one to nine letters to reach exactly 260.
    while (deep.size() < 250)
        deep += "/aaaaaaaa";
    std::string at260 = deep + "/" + std::string(260 - deep.size() - 1, 'b');
    ASSERT_EQ(at260.size(), 260u);
    std::filesystem::create_directories(at260);
    EXPECT_EQ(read_stream(at260).size(), 2u);
    // Keeps 259 characters and adds two, which makes 261. The folder is created, so the null below
    // comes from the length and not from a missing path.
    std::string at261 = at260.substr(0, 259) + "cc";
    std::filesystem::create_directories(at261);
    EXPECT_EQ(tov__unix_opendir(at261.c_str()), nullptr);
    EXPECT_EQ(tov__unix_readdir(nullptr), nullptr);
    // Closing a null stream counts as success, so a caller need not test for it.
    EXPECT_EQ(tov__unix_closedir(nullptr), 1);
}

/* ---- descriptor calls ---- */

TEST_F(Unix, DescriptorCallsPassThroughAndCloseOnExec)
{
    int fd = tov__unix_open_mode((dir / "f").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The flags passed in do not ask for close-on-exec; the layer adds it, so the descriptor does
    // not leak into child programs.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(tov__unix_write(fd, "hello", 5), 5);
    // As an unsigned size, -1 would be an enormous length; the call must fail instead of writing
    // past the text.
    EXPECT_EQ(tov__unix_write(fd, "x", -1), -1);
    EXPECT_EQ(tov__unix_close(fd), 0);
    // A negative descriptor closes without error, so a caller may close one that was never opened.
    EXPECT_EQ(tov__unix_close(-3), 0);
    fd = tov__unix_open((dir / "f").c_str(), O_RDONLY);
    char buf[8] = {0};
    EXPECT_EQ(tov__unix_lseek(fd, 1, SEEK_SET), 1);
    EXPECT_EQ(tov__unix_read(fd, buf, 4), 4);
    EXPECT_STREQ(buf, "ello");
    tov__unix_close(fd);
    EXPECT_EQ(tov__unix_open((dir / "none").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);

    // The mask belongs to the whole process and is put back below. With 022 a request for 0777
    // gives 0755.
    mode_t old = umask(022);
    EXPECT_EQ(tov__unix_mkdir((dir / "d").c_str(), 0777), 0);
    // The folder exists, so this fails, and the 0755 checked below shows that the refused 0700 did
    // not touch it either.
    EXPECT_EQ(tov__unix_mkdir((dir / "d").c_str(), 0700), -1);
    umask(old);
    struct stat st;
    stat((dir / "d").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Unlike mkdir, chmod is not reduced by the mask.
    EXPECT_EQ(tov__unix_chmod((dir / "d").c_str(), 0700), 0);
    stat((dir / "d").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(Unix, RenameReplacesTheTargetAndKeepsItOnFailure)
{
    write_file(dir / "a", "new");
    write_file(dir / "b", "old");
    EXPECT_EQ(tov__unix_rename((dir / "a").c_str(), (dir / "b").c_str()), 0);
    EXPECT_EQ(read_file(dir / "b"), "new");
    EXPECT_FALSE(exists_nofollow(dir / "a"));
    /* A rename that fails leaves the target as it was. */
    EXPECT_EQ(tov__unix_rename((dir / "missing").c_str(), (dir / "b").c_str()), -1);
    EXPECT_EQ(read_file(dir / "b"), "new");
    EXPECT_EQ(tov__unix_unlink((dir / "b").c_str()), 0);
    EXPECT_EQ(tov__unix_unlink((dir / "b").c_str()), -1);
}

/* ---- environment ---- */

TEST_F(Unix, EnvironmentSetRemoveAndLimits)
{
    setenv("TOV_T_EMPTY", "", 1);
    // A variable set to an empty text is answered like one that is not set.
    EXPECT_EQ(tov__unix_getenv("TOV_T_EMPTY"), nullptr);
    EXPECT_EQ(tov__unix_getenv(""), nullptr);
    EXPECT_EQ(tov__unix_putenv("TOV_T_A", "value one"), 0);
    EXPECT_STREQ(getenv("TOV_T_A"), "value one");
    // Putting an empty value removes the variable, and so does a null one below; it is set again
    // in between so that the second removal can be seen.
    EXPECT_EQ(tov__unix_putenv("TOV_T_A", ""), 0);
    EXPECT_EQ(getenv("TOV_T_A"), nullptr);
    EXPECT_EQ(tov__unix_putenv("TOV_T_A", "x"), 0);
    EXPECT_EQ(tov__unix_putenv("TOV_T_A", nullptr), 0);
    EXPECT_EQ(getenv("TOV_T_A"), nullptr);
    EXPECT_EQ(tov__unix_putenv("TOV_T_B", "b"), 0);
    EXPECT_EQ(tov__unix_unputenv("TOV_T_B"), 0);
    EXPECT_EQ(getenv("TOV_T_B"), nullptr);
    EXPECT_TRUE(log_recorder::records().empty());

    /* "NAME=VALUE" of 1022 characters is the longest pair; longer is refused
     * whole, never cut. */
    std::string name = "TOV_T_LONG";
    // The name has 10 characters and "=" takes one, which leaves 1011 for the value. One more is
    // refused, and the old value must still be there afterwards.
    std::string value(1022 - name.size() - 1, 'v');
    EXPECT_EQ(tov__unix_putenv(name.c_str(), value.c_str()), 0);
    EXPECT_EQ(std::string(getenv(name.c_str())), value);
    EXPECT_EQ(tov__unix_putenv(name.c_str(), (value + "w").c_str()), TOV_UNIX_ERR);
    EXPECT_EQ(std::string(getenv(name.c_str())), value);
    // Removing has its own limit: a name of 510 characters passes and one of 511 does not.
    EXPECT_EQ(tov__unix_unputenv(std::string(511, 'N').c_str()), TOV_UNIX_ERR);
    EXPECT_EQ(tov__unix_unputenv(std::string(510, 'N').c_str()), 0);
    // One check from the long pair and one from the long name; the removal of 510 characters added
    // none.
    EXPECT_EQ(log_recorder::checks().size(), 2u);

    log_recorder::clear();
    EXPECT_EQ(tov__unix_putenv("", "x"), TOV_UNIX_ERR);
    EXPECT_EQ(tov__unix_putenv(nullptr, "x"), TOV_UNIX_ERR);
    EXPECT_EQ(log_recorder::checks().size(), 2u);
    /* The system refuses a name holding "=". */
    EXPECT_EQ(tov__unix_putenv("A=B", "x"), TOV_UNIX_ERR);
    EXPECT_EQ(log_recorder::count_text("System putenv call error"), 1);
}

/* ---- path texts ---- */

TEST_F(Unix, PathTexts)
{
    // A leading quote is dropped and the text ends at the next quote, so "more" is lost; a missing
    // closing quote is accepted. Backslashes become slashes and a drive letter stays.
    struct row {
        const char *in, *adjusted;
    } rows[] = {{"'a\\b'more", "a/b"}, {"'a\\b", "a/b"}, {"'", ""},
                {"c:\\x\\y", "c:/x/y"}, {"/plain/path", "/plain/path"}, {"", ""}};
    for (const row &r : rows) {
        char out[64];
        EXPECT_EQ(tov__unix_adjust_path(r.in, out, 0), 0);
        EXPECT_STREQ(out, r.adjusted) << r.in;
        // Repeats each row with source and target in the same buffer, which must give the same
        // result.
        char in_place[64];
        snprintf(in_place, sizeof in_place, "%s", r.in);
        tov__unix_adjust_path(in_place, in_place, 0);
        EXPECT_STREQ(in_place, r.adjusted) << r.in;
    }
    char out[32];
    // This call changes the slashes only; the quotes that tov__unix_adjust_path removes stay.
    EXPECT_EQ(tov__unix_convert_backslash_to_slash("'a\\b'", out), 0);
    EXPECT_STREQ(out, "'a/b'");
    char fixed[] = "a/b\\c";
    EXPECT_EQ(tov__unix_fix_path_slashes(fixed), 0);
    EXPECT_STREQ(fixed, "a/b\\c");
    char *slash = nullptr;
    const char *p = "a/b\\c/d";
    tov__unix_find_last_slash_pointer(p, &slash);
    // Either kind of slash counts: the last one is at index 5, after the backslash at index 3. In
    // the next text the last one is a backslash.
    EXPECT_EQ(slash, p + 5);
    tov__unix_find_last_slash_pointer("a\\b/c\\d", &slash);
    EXPECT_EQ(*slash, '\\');
    // The pointer still holds the previous result, so null here proves that the call resets it.
    tov__unix_find_last_slash_pointer("none", &slash);
    EXPECT_EQ(slash, nullptr);
    char add[16] = "prog";
    EXPECT_EQ(tov__unix_add_exe(add), 0);
    EXPECT_STREQ(add, "prog");

    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The current folder belongs to the whole process, so the test returns to the old one before
    // the scratch folder goes away. The physical path is compared because getcwd gives one without
    // symbolic links.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(std::string(tov__unix_getcwd()), run_oracle("pwd -P"));
    ASSERT_EQ(chdir(here), 0);
}

/* ---- identity ---- */

TEST_F(Unix, IdentityAgreesWithCoreutils)
{
    char *user = nullptr;
    EXPECT_EQ(tov__unix_get_username(&user), 0);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(std::string(user), run_oracle("id -un"));

    char host[513];
    ASSERT_EQ(tov__unix_get_host_name(host, sizeof host), 0);
    EXPECT_EQ(std::string(host), run_oracle("hostname"));
    /* The buffer must be longer than the name. */
    EXPECT_EQ(tov__unix_get_host_name(host, (int)strlen(host)), TOV_UNIX_ERR);
    EXPECT_EQ(log_recorder::checks(),
              std::vector<std::string>{"((unsigned int)(name) > 1000) && len > hostname_len"});

    unix_utsname u;
    EXPECT_EQ(tov__unix_uname(&u), 0);
    EXPECT_EQ(std::string(u.sysname) + " " + u.release, run_oracle("uname -sr"));
    EXPECT_EQ(std::string(u.machine), run_oracle("uname -m"));
    EXPECT_EQ(std::string(u.version), run_oracle("uname -v"));
    EXPECT_EQ(std::string(u.nodename), run_oracle("hostname"));
    EXPECT_EQ(tov__unix_getpid(), (int)getpid());
}

TEST_F(Unix, SystemTemporaryFolder)
{
    const char *saved = getenv("TMPDIR");
    // Copied, because the text getenv returned may not survive the setenv calls below.
    std::string keep = saved != nullptr ? saved : "";
    char buf[512];
    setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(tov__unix_get_system_tmp(buf), 0);
    EXPECT_STREQ(buf, "/var/tmp/x");
    unsetenv("TMPDIR");
    EXPECT_EQ(tov__unix_get_system_tmp(buf), 0);
    EXPECT_STREQ(buf, "/tmp");
    // 600 characters cannot fit the buffer of 512, so the call must fail and not cut the path or
    // fall back to /tmp.
    setenv("TMPDIR", std::string(600, 't').c_str(), 1);
    EXPECT_EQ(tov__unix_get_system_tmp(buf), TOV_UNIX_ERR);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"ok"});
    // A null saved pointer means the variable was not set before, and then it has to be removed
    // again, not set to an empty text.
    if (saved != nullptr)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(Unix, CryptEqualsPythonsCrypt)
{
    // Some keys are longer than 8 characters. Classic crypt with a two-character salt uses only
    // the first 8, so the x of "12345678x" has no effect, and the layer has to behave alike.
    const char *keys[] = {"hello", "", "password12345", "a b c", "Zz9./", "12345678x"};
    // The Python script below repeats these salts; both lists must keep the same order, since the
    // results are compared line by line.
    const char *salts[] = {"ab", "./", "Zz", "9A"};
    std::string args;
    for (const char *key : keys)
        args += " " + sh_quote(key);
    /* One line per key and salt, salts varying fastest. */
    std::string expect = run_python(
        "import sys, warnings\nwarnings.simplefilter('ignore')\nimport crypt\n"
        "for k in sys.argv[1:]:\n"
        "    for s in ('ab', './', 'Zz', '9A'):\n"
        "        print(crypt.crypt(k, s))",
        args);
    std::string got;
    for (const char *key : keys) {
        for (const char *salt : salts) {
            const char *hash = tov__unix_crypt(key, salt);
            ASSERT_NE(hash, nullptr);
            // Two characters of salt and eleven of hash.
            EXPECT_EQ(strlen(hash), 13u);
            // The hash is copied before the next call, since crypt functions commonly return the
            // same static buffer again.
            got += (got.empty() ? "" : "\n") + std::string(hash);
        }
    }
    EXPECT_EQ(got, expect);
    EXPECT_EQ(tov__unix_crypt(nullptr, "ab"), nullptr);
}

/* ---- child programs ---- */

class Exec : public Unix {
  protected:
    // The child inherits the environment, and PROBE_OUT tells the probe where to write. The test
    // moves into the scratch folder so that a command run by a shell by mistake, such as "touch
    // x", would leave its file where the test looks. The base set-up comes first because it
    // prepares the log.
    void SetUp() override
    {
        Unix::SetUp();
        out = dir / "argv.json";
        setenv("PROBE_OUT", out.c_str(), 1);
        unsetenv("PROBE_EXIT");
        unsetenv("PROBE_SIGNAL");
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    void TearDown() override
    {
        unsetenv("PROBE_OUT");
        unsetenv("PROBE_EXIT");
        unsetenv("PROBE_SIGNAL");
        // Leaves the scratch folder before the fixture is destroyed, so the process is not left in
        // a removed folder.
        EXPECT_EQ(chdir(here), 0);
    }
    /* What the probe writes for these arguments: the hexadecimal of each. */
    static std::string hex_lines(const std::vector<std::string> &args)
    {
        std::string lines;
        for (const std::string &a : args) {
            // Read as unsigned because a plain char above 0x7f could turn negative and print more
            // than two digits. "a b" becomes 612062. An empty argument gives an empty line, while
            // no arguments at all give an empty text.
            for (unsigned char c : a) {
                char two[3];
                snprintf(two, sizeof two, "%02x", c);
                lines += two;
            }
            lines += "\n";
        }
        return lines;
    }
    std::string out;
    char here[4096];
};

TEST_F(Exec, ArgumentsArriveLiterallyAndNoShellRuns)
{
    std::string script = probe_script();
    std::vector<std::string> hostile = {"a b", "it's \"q\"", "$(touch x)", "`touch y`", "; touch z",
                                        "*"};
    // The program comes from the first parameter, so argv[0] is not used. The array points into
    // script and hostile, which must stay unchanged until the call returns.
    std::vector<char *> argv = {(char *)"ignored", (char *)script.c_str()};
    for (std::string &h : hostile)
        argv.push_back((char *)h.c_str());
    argv.push_back(nullptr);
    ASSERT_EQ(tov__unix_execute("python3", -1, -1, argv.data(), 1), 0);
    /* argv[2] onwards arrive as one argument, each preceded by one blank. */
    std::string joined;
    for (const std::string &h : hostile)
        joined += " " + h;
    // The single expected argument begins with a blank, and quotes, "$(" and "*" are in it exactly
    // as given.
    EXPECT_EQ(read_file(out), hex_lines({joined}));

    /* Two entries: command and argv[1] only. */
    char *two[] = {(char *)"x", (char *)script.c_str(), nullptr};
    ASSERT_EQ(tov__unix_execute("python3", -1, -1, two, 1), 0);
    // An empty file: the probe got no argument, not an empty one.
    EXPECT_EQ(read_file(out), hex_lines({}));

    /* Without argv the line is split at blanks, quotes group, \" is a quote. */
    std::string line = "python3 " + script + "  \"a b\"  c\\\"d \"$(touch x)\" `touch` \"\"";
    ASSERT_EQ(tov__unix_execute(line.c_str(), -1, -1, nullptr, 1), 0);
    // The run of two blanks separates only once, while the pair of quotes at the end of the line
    // still counts as an empty argument.
    EXPECT_EQ(read_file(out), hex_lines({"a b", "c\"d", "$(touch x)", "`touch`", ""}));

    for (const char *f : {"x", "y", "z"})
        EXPECT_FALSE(exists_nofollow(dir / f)) << f;
    EXPECT_TRUE(log_recorder::checks().empty());
}

TEST_F(Exec, ExitCodesSignalsAndRefusals)
{
    char *exit3[] = {(char *)"x", (char *)"-c", (char *)"exit 3", nullptr};
    // tov__unix_execute turns a non-zero exit code into the general error, while
    // tov__unix_execute1 hands the 3 on. An ordinary exit code fails no check.
    EXPECT_EQ(tov__unix_execute("sh", -1, -1, exit3, 1), TOV_UNIX_ERR);
    EXPECT_EQ(tov__unix_execute1("sh", -1, -1, exit3, 1), 3);
    EXPECT_TRUE(log_recorder::checks().empty());
    EXPECT_EQ(tov__unix_execute1("true", -1, -1, nullptr, 1), 0);
    EXPECT_EQ(tov__unix_execute1("false", -1, -1, nullptr, 1), 1);

    char *killed[] = {(char *)"x", (char *)"-c", (char *)"kill -9 $$", nullptr};
    EXPECT_EQ(tov__unix_execute("sh", -1, -1, killed, 1), TOV_UNIX_ERR);
    // A child ended by a signal has no exit code to hand on, so both calls give the error and each
    // leaves one failed check.
    EXPECT_EQ(tov__unix_execute1("sh", -1, -1, killed, 1), TOV_UNIX_ERR);
    EXPECT_EQ(log_recorder::count_check("WIFEXITED(exit_status)"), 2);

    /* 1023 characters is the longest line, with or without argv. */
    log_recorder::clear();
    // "true " takes 5 of the 1023 characters; the program ignores the filler.
    std::string at1023 = "true " + std::string(1023 - 5, 'p');
    EXPECT_EQ(tov__unix_execute(at1023.c_str(), -1, -1, nullptr, 1), 0);
    std::string at1024 = at1023 + "p";
    EXPECT_EQ(tov__unix_execute(at1024.c_str(), -1, -1, nullptr, 1), TOV_UNIX_ERR);
    std::string script = probe_script();
    /* python3, blank, script, blank and quote, blank, argument, quote */
    std::string arg(1023 - (7 + 1 + script.size() + 2 + 1 + 1), 'q');
    char *argv[] = {(char *)"x", (char *)script.c_str(), (char *)arg.c_str(), nullptr};
    EXPECT_EQ(tov__unix_execute("python3", -1, -1, argv, 1), 0);
    EXPECT_EQ(read_file(out), hex_lines({" " + arg}));
    std::string longer = arg + "q";
    argv[2] = (char *)longer.c_str();
    EXPECT_EQ(tov__unix_execute("python3", -1, -1, argv, 1), TOV_UNIX_ERR);
    EXPECT_EQ(log_recorder::checks(), (std::vector<std::string>{"cmd_len <= 1023", "cmd_len <= 1023"}));

    log_recorder::clear();
    // No redirection is offered by this call: a descriptor other than -1 is refused, for input as
    // for output.
    EXPECT_EQ(tov__unix_execute("true", 0, -1, nullptr, 1), TOV_UNIX_ERR);
    EXPECT_EQ(tov__unix_execute("true", -1, 1, nullptr, 1), TOV_UNIX_ERR);
    EXPECT_EQ(log_recorder::count_check("fdin == -1 && fdout == -1"), 2);
    EXPECT_EQ(tov__unix_execute("no-such-program-here", -1, -1, nullptr, 1), TOV_UNIX_ERR);
    EXPECT_EQ(log_recorder::count_text("System posix_spawn call error"), 1);
    // A line of nothing but blanks names no program.
    EXPECT_EQ(tov__unix_execute("   ", -1, -1, nullptr, 1), TOV_UNIX_ERR);
}

/* Zombie children of this process. */
int zombies()
{
    // The shell started for this count is a child as well, but it is running and therefore not in
    // state Z.
    std::string out = run_oracle("ps -o stat= --ppid " + std::to_string(getpid()) + " | grep -c Z");
    return atoi(out.c_str());
}

TEST_F(Exec, ChildWithoutWaitIsReapedAtTheNextRun)
{
    // The final 0 asks not to wait. The finished child stays a zombie until a later call collects
    // it.
    ASSERT_EQ(tov__unix_execute("true", -1, -1, nullptr, 0), 0);
    // Gives the child up to 500 times 10 ms, 5 seconds, to end, and goes on as soon as it has.
    for (int i = 0; i < 500 && zombies() == 0; i++)
        usleep(10000);
    EXPECT_EQ(zombies(), 1);
    EXPECT_EQ(tov__unix_execute("true", -1, -1, nullptr, 1), 0);
    EXPECT_EQ(zombies(), 0);
}

TEST_F(Exec, RunnerRedirectsLimitsTimeAndStopsTheGroup)
{
    int fd = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const char *echo[] = {"sh", "-c", "echo to-out; echo to-err >&2", nullptr};
    // The first three values are the descriptors for standard input, output and error, with -1 for
    // none given; the fourth is the time limit in milliseconds, with 0 for no limit.
    tov_unix_run_opts opts = {-1, fd, fd, 0, 0, 1};
    int code = -9;
    EXPECT_EQ(tov__unix_run(echo, &opts, &code), 0);
    EXPECT_EQ(code, 0);
    close(fd);
    // Both streams were given the same descriptor and share one file position, so neither
    // overwrites the other.
    EXPECT_EQ(read_file(dir / "out.txt"), "to-out\nto-err\n");

    /* Only the standard streams reach the child, not a descriptor the host
     * left inheritable. */
    int opened = open((dir / "leak").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(opened, 0);
    // A descriptor made by dup2 has no close-on-exec flag, so a child would inherit 57 unless the
    // runner keeps it out.
    int leaked = dup2(opened, 57);
    close(opened);
    ASSERT_EQ(leaked, 57);
    fd = open((dir / "fds.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const char *list_fds[] = {"sh", "-c", "for f in /proc/$$/fd/*; do echo ${f##*/}; done", nullptr};
    tov_unix_run_opts to_file = {-1, fd, -1, 0, 0, 1};
    EXPECT_EQ(tov__unix_run(list_fds, &to_file, &code), 0);
    close(fd);
    close(leaked);
    /* (The shell's glob may hold the folder open as descriptor 3.) */
    std::string fds = read_file(dir / "fds.txt");
    // All three standard streams are open in the child, although only output was given a
    // descriptor.
    EXPECT_EQ(fds.substr(0, 6), "0\n1\n2\n");
    EXPECT_EQ(fds.find("57\n"), std::string::npos) << fds;

    /* A group that outlives its limit is stopped whole. */
    const char *slow[] = {"sh", "-c", "sleep 30 & sleep 30", nullptr};
    tov_unix_run_opts limited = {-1, -1, -1, 200, 1, 1};
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    EXPECT_EQ(tov__unix_run(slow, &limited, &code), TOV_UNIX_ERR);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    // Far below the 30 seconds of the sleeps, but wide enough for a slow machine beyond the limit
    // of 200 ms.
    EXPECT_LT(t1.tv_sec - t0.tv_sec, 5);
    // A run that was stopped has no exit code, so the 0 left by the earlier run must be
    // overwritten.
    EXPECT_EQ(code, -1);
    EXPECT_EQ(log_recorder::count_check("elapsed < time_limit"), 1);
    /* A child that ends within its limit gives its exit code; the limit is
     * generous so that a loaded machine cannot turn this into a time-out. */
    const char *quick[] = {"sh", "-c", "exit 4", nullptr};
    tov_unix_run_opts roomy = {-1, -1, -1, 20000, 1, 1};
    // The runner returns 0 although the child exits with 4; the exit code goes through the last
    // parameter alone.
    EXPECT_EQ(tov__unix_run(quick, &roomy, &code), 0);
    EXPECT_EQ(code, 4);
}

TEST_F(Exec, ShellPaths)
{
    char path[513];
    EXPECT_EQ(tov__unix_get_shell_path("/opt/prod", "tcsh", path), 0);
    EXPECT_STREQ(path, "/opt/prod/nv/bin/tcsh");
    // "/nv/bin/tcsh" adds 12 characters, and 522 do not fit the buffer of 513. The path comes back
    // empty, not cut.
    EXPECT_EQ(tov__unix_get_shell_path(std::string(510, 'e').c_str(), "tcsh", path), TOV_UNIX_ERR);
    EXPECT_STREQ(path, "");

    /* The C shell is looked for again until it is found, then kept. */
    setenv("BRENIC_EDIR", dir.path().c_str(), 1);
    // Both resets drop what earlier calls have kept, so that the folder just set takes effect.
    tov__brenic_test_reset();
    tov__unix_test_forget_csh();
    log_recorder::clear();
    char *csh = (char *)1;
    EXPECT_EQ(tov__unix_get_csh_path(&csh), TOV_UNIX_ERR);
    std::string expect = dir / "nv/bin/csh";
    EXPECT_EQ(log_recorder::count_text(expect + " does not exist"), 1);
    EXPECT_EQ(log_recorder::records().back().type, "");
    EXPECT_EQ(log_recorder::records().back().level, 5);
    write_file(expect, "#!/bin/sh\n");
    // Found now, although the call before failed: a failed search is not remembered.
    EXPECT_EQ(tov__unix_get_csh_path(&csh), 0);
    EXPECT_EQ(std::string(csh), expect);
    unlink(expect.c_str());
    // The file is gone, yet the kept path is returned without looking again.
    EXPECT_EQ(tov__unix_get_csh_path(&csh), 0);
    EXPECT_EQ(std::string(csh), expect);
    // Forgets the path again, since it lies in a scratch folder that later tests will not find.
    tov__unix_test_forget_csh();
    unsetenv("BRENIC_EDIR");
    tov__brenic_test_reset();
}

} // namespace
