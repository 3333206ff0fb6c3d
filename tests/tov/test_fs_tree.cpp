/* Folder trees: create, delete, copy, rename, times, date sum and the tree
 * read, against coreutils (diff, cp) and a python3 oracle. */
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_cfg.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"

namespace {

// The count of live blocks taken in SetUp must be reached again after the test, so every record
// list or path handed out has to be freed in the test.
class Tree : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        baseline = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), baseline); }
    scratch_dir dir;
    int baseline = 0;
};

std::string oracle(const std::string &args)
{
    // The script is looked up below the folder named in the environment, or below the current one
    // when the variable is not set.
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    return run_oracle("python3 " + sh_quote(std::string(src ? src : ".") + "/tests/tov/tree_oracle.py") +
                      " " + args);
}

/* top: a(10) b(20) s/{c(30) deep/e(5)} t/ link_s->s cyc/{loop->..} dangling */
void build_tree(const std::string &top)
{
    write_file(top + "/a", std::string(10, 'a'));
    write_file(top + "/b", std::string(20, 'b'));
    write_file(top + "/s/c", std::string(30, 'c'));
    write_file(top + "/s/deep/e", std::string(5, 'e'));
    mkdir((top + "/t").c_str(), 0755);
    // The link targets are relative, so a copy of the tree points into itself and not back to the
    // source.
    symlink("s", (top + "/link_s").c_str());
    mkdir((top + "/cyc").c_str(), 0755);
    // Points to its own parent folder, so a walk that followed links would go round without end.
    symlink("..", (top + "/cyc/loop").c_str());
    symlink("nowhere", (top + "/dangling").c_str());
}

// Links are compared by their targets and not followed, which also keeps diff out of the loop.
// Error output is merged in, so the failed expectation prints the differences as well as diff's
// own complaints.
bool same_tree(const std::string &a, const std::string &b)
{
    int code = -1;
    std::string out = run_oracle("diff -r --no-dereference " + sh_quote(a) + " " + sh_quote(b) + " 2>&1", &code);
    EXPECT_EQ(out, "");
    return code == 0;
}

/* ---- creating ---- */

TEST_F(Tree, CreateEveryMissingFolder)
{
    std::string path = dir / "one/two/three";
    int fd = 5;
    ASSERT_EQ(tov__fs_create_dir(path.c_str(), 0755, 0, &fd), 0);
    // Without the file flag no file is opened, and the descriptor is set to -1 over the old value.
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(tov__fs_file_type(path.c_str()), 2);
    ASSERT_EQ(tov__fs_create_dir((dir / "one/x/new.txt").c_str(), 0600, 1, &fd), 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "content", 7), 7);
    close(fd);
    EXPECT_EQ(read_file(dir / "one/x/new.txt"), "content");
    // Creating a file that already exists succeeds and empties it, so a caller must not use this
    // to test for a new file.
    ASSERT_EQ(tov__fs_create_dir((dir / "one/x/new.txt").c_str(), 0600, 1, &fd), 0);
    close(fd);
    EXPECT_EQ(read_file(dir / "one/x/new.txt"), "");
    /* Empty components, backslashes and a "//server/" start. */
    ASSERT_EQ(tov__fs_create_dir((dir.path() + "//p\\\\q//r/").c_str(), 0755, 0, nullptr), 0);
    EXPECT_EQ(tov__fs_file_type((dir / "p/q/r").c_str()), 2);
    ASSERT_EQ(tov__fs_create_dir(("/" + dir.path() + "/srv/share").c_str(), 0755, 0, nullptr), 0);
    EXPECT_EQ(tov__fs_file_type((dir / "srv/share").c_str()), 2);
    EXPECT_TRUE(log_recorder::records().empty());

    /* Failures. */
    write_file(dir / "file", "x");
    EXPECT_EQ(tov__fs_create_dir((dir / "file/sub").c_str(), 0755, 0, nullptr), TOV_FS_ERR_MKDIR);
    EXPECT_EQ(log_recorder::count_text("System mkdir call error"), 1);
    // The same path with the file flag set: "sub" is now to be a file, so the failure comes back
    // as a create error and not as a folder error.
    EXPECT_EQ(tov__fs_create_dir((dir / "file/sub").c_str(), 0755, 1, &fd), TOV_FS_ERR_CREATE);
    // A path of separators alone has no component to create.
    EXPECT_EQ(tov__fs_create_dir("///", 0755, 0, nullptr), TOV_FS_ERR_ARG);
    // With the file flag the descriptor pointer is required, as the opened file could not be
    // handed back otherwise.
    EXPECT_EQ(tov__fs_create_dir((dir / "z").c_str(), 0755, 1, nullptr), TOV_FS_ERR_ARG);
    std::string long_path = dir.path() + "/" + std::string(200, 'l') + "/" + std::string(200, 'm') + "/" +
                            std::string(200, 'n');
    EXPECT_EQ(tov__fs_create_dir(long_path.c_str(), 0755, 0, nullptr), TOV_FS_ERR_ARG);
    // Each component is short enough for the file system, but the total is over 600 characters.
    // The refusal comes before the first folder is made, so nothing is left half done.
    EXPECT_FALSE(exists_nofollow(dir / std::string(200, 'l')));
}

TEST_F(Tree, CreateWithTheUserDirMaskSetting)
{
    /* With "get_user_dir_mask" registered and on, every folder is made with
     * mode 0777 (less the umask) whatever mode is passed. */
    tov_cfg_prm p;
    memset(&p, 0, sizeof p);
    p.type = TOV_CFG_TYPE_BOOL;
    p.name = "get_user_dir_mask";
    p.loc_mask = TOV_CFG_USER;
    p.def_val = "yes";
    ASSERT_EQ(tov__cfg_add_prms(&p, 1), 0);
    // A fixed umask makes the outcome certain: 0777 without 0022 is 0755, although 0700 is passed.
    // With the setting off, 0700 passes through unchanged.
    mode_t mask = umask(0022);
    struct stat st;
    ASSERT_EQ(tov__fs_create_dir((dir / "m1/m2").c_str(), 0700, 0, nullptr), 0);
    ASSERT_EQ(stat((dir / "m1/m2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(tov__cfg_set("get_user_dir_mask", "no", TOV_CFG_USER), 0);
    ASSERT_EQ(tov__fs_create_dir((dir / "m3").c_str(), 0700, 0, nullptr), 0);
    ASSERT_EQ(stat((dir / "m3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    umask(mask);
    tov__cfg_free();
}

/* ---- deleting ---- */

TEST_F(Tree, DeleteRefusalsAndMethods)
{
    for (const char *bad : {".", "..", "x/.", "x/..", "x/"}) {
        std::string p = bad;
        EXPECT_EQ(tov__fs_deldir(p.data(), 0), TOV_FS_ERR_ARG) << bad;
        EXPECT_EQ(tov__fs_deldir_silent(p.data(), 0), TOV_FS_ERR_ARG) << bad;
    }
    // Five paths through two functions give the ten failed checks, so the silent form records this
    // refusal as well.
    EXPECT_EQ(log_recorder::count_check("ok"), 10);
    std::string empty;
    EXPECT_EQ(tov__fs_deldir(empty.data(), 0), 0);
    std::string missing = dir / "missing";
    // A folder that is not there counts as deleted, and an empty path is accepted in the same way.
    EXPECT_EQ(tov__fs_deldir(missing.data(), 0), 0);
    EXPECT_EQ(tov__fs_deldir_silent(missing.data(), 7), 0);
    EXPECT_EQ(tov__fs_deldir(nullptr, 0), TOV_FS_ERR_ARG);

    build_tree(dir / "t1");
    std::string t1 = dir / "t1";
    EXPECT_EQ(tov__fs_deldir(t1.data(), 2), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("mode & 0"), 1);
    EXPECT_EQ(tov__fs_deldir(t1.data(), 1), 0);
    // Mode 1 empties the folder but keeps it, while mode 0 removes it too.
    EXPECT_EQ(tov__fs_file_type(t1.c_str()), 2);
    EXPECT_EQ(run_oracle("ls -A " + sh_quote(t1)), "");

    write_file(dir / "f", "x");
    std::string f = dir / "f";
    log_recorder::clear();
    EXPECT_EQ(tov__fs_deldir(f.data(), 1), TOV_FS_ERR_ARG);
    // Emptying makes sense only for a folder, so the plain form refuses a file in mode 1. The
    // silent form below deletes the file instead.
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"result == 2"});
    EXPECT_EQ(tov__fs_deldir_silent(f.data(), 1), 0);
    EXPECT_FALSE(exists_nofollow(f));
    EXPECT_EQ(tov__fs_deldir(t1.data(), 0), 0);
    EXPECT_FALSE(exists_nofollow(t1));
}

TEST_F(Tree, DeleteRemovesLinksNeverWhatTheyPointTo)
{
    build_tree(dir / "foreign");
    // Sorted, because find lists entries in the order the folder holds them, which need not stay
    // the same.
    std::string before = run_oracle("cd " + sh_quote(dir / "foreign") + " && find . | sort");
    build_tree(dir / "victim");
    symlink((dir / "foreign").c_str(), (dir / "victim/to_foreign").c_str());
    symlink((dir / "foreign/a").c_str(), (dir / "victim/s/to_file").c_str());
    std::string victim = dir / "victim";
    EXPECT_EQ(tov__fs_deldir(victim.data(), 0), 0);
    EXPECT_FALSE(exists_nofollow(victim));
    EXPECT_EQ(run_oracle("cd " + sh_quote(dir / "foreign") + " && find . | sort"), before);
    EXPECT_EQ(read_file(dir / "foreign/a"), std::string(10, 'a'));
    EXPECT_TRUE(log_recorder::records().empty());
}

TEST_F(Tree, DeleteStopsAtAFileThatCannotGo)
{
    write_file(dir / "t/keep1", "1");
    write_file(dir / "t/keep2", "2");
    write_file(dir / "t/sub/x", "3");
    std::string t = dir / "t";
    tov__unix_test_fail_unlink(1, EACCES);
    EXPECT_EQ(tov__fs_deldir(t.data(), 0), TOV_FS_ERR_DELETE);
    tov__unix_test_fail_unlink(0, 0);
    int left = atoi(run_oracle("find " + sh_quote(t) + " -type f | wc -l").c_str());
    // At most one of the three files may be gone, whatever order the folder is read in.
    EXPECT_GE(left, 2);
    EXPECT_TRUE(exists_nofollow(t));
    /* The silent form goes on regardless. */
    tov__unix_test_fail_unlink(1, EACCES);
    // Returns 0 although one deletion failed, so a caller who needs the tree gone has to look for
    // it. The second call, with the failure switched off, removes what was left.
    EXPECT_EQ(tov__fs_deldir_silent(t.data(), 0), 0);
    tov__unix_test_fail_unlink(0, 0);
    EXPECT_EQ(tov__fs_deldir_silent(t.data(), 0), 0);
    EXPECT_FALSE(exists_nofollow(t));
}

TEST_F(Tree, DeleteRefusesAPathItWouldHaveToCut)
{
    /* Inside the tree a path of more than 511 characters is refused, and what
     * lies beyond stays. */
    std::string top = dir / "deep";
    std::string p = top;
    // Each round adds 51 characters, so the path ends at 600 or more while its components stay
    // short. The file system accepts it; only the buffer inside the deletion is too small.
    while (p.size() < 600)
        p += "/" + std::string(50, 'd');
    write_file(p + "/file", "kept");
    EXPECT_EQ(tov__fs_deldir(top.data(), 0), TOV_FS_ERR_ARG);
    EXPECT_EQ(read_file(p + "/file"), "kept");
    EXPECT_EQ(log_recorder::count_check("((path)?(int)strlen(path):0) <= (sizeof(new_path2)-1)"), 1);
}

/* ---- copying and renaming ---- */

TEST_F(Tree, CopyMatchesTheSourceWithLinksAsLinks)
{
    build_tree(dir / "src");
    // Given with its length, since the data begins with a zero byte.
    write_file(dir / "src/s/deep/bin", std::string("\0\x01\x02\xff", 4));
    std::string src = dir / "src", dst = dir / "dst";
    ASSERT_EQ(tov__fs_copy_dir(src.data(), dst.data()), 0);
    EXPECT_TRUE(same_tree(src, dst));
    char target[64] = {0};
    // readlink does not terminate its result; the zeroed array and the size less one keep room for
    // the terminator.
    ASSERT_GT(readlink((dir / "dst/cyc/loop").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "..");
    /* Copying again over the copy changes nothing. */
    ASSERT_EQ(tov__fs_copy_dir(src.data(), dst.data()), 0);
    EXPECT_TRUE(same_tree(src, dst));
    /* A file is copied as a file. */
    std::string a = dir / "src/a", a2 = dir / "a2";
    ASSERT_EQ(tov__fs_copy_dir(a.data(), a2.data()), 0);
    EXPECT_EQ(read_file(a2), std::string(10, 'a'));
    EXPECT_TRUE(log_recorder::records().empty());

    std::string missing = dir / "missing";
    EXPECT_EQ(tov__fs_copy_dir(missing.data(), dst.data()), TOV_FS_ERR_STAT);
    // The target lies below "a", which is a file, so the folder cannot be made.
    std::string in_file = dir / "src/a/x";
    EXPECT_EQ(tov__fs_copy_dir(src.data(), in_file.data()), TOV_FS_ERR_MKDIR);
    /* A target of 490 characters fits; "s/deep/bin" below it does not. */
    std::string long_dst = dir.path();
    while (long_dst.size() < 490 - 101)
        long_dst += "/" + std::string(100, 'q');
    // Creates the parents only. The last component, which brings the path to exactly 490, is left
    // for the copy to make; "/s/deep/bin" then leads to 501 characters.
    std::filesystem::create_directories(long_dst);
    long_dst += "/" + std::string(490 - long_dst.size() - 1, 'r');
    ASSERT_EQ(long_dst.size(), 490u);
    EXPECT_EQ(tov__fs_copy_dir(src.data(), long_dst.data()), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("((path2)?(int)strlen(path2):0) <= (sizeof(new_path2)-1)"), 1);
}

TEST_F(Tree, RenameFallsBackToCopyAndDelete)
{
    write_file(dir / "f1", "one");
    std::string f1 = dir / "f1", f2 = dir / "f2";
    ASSERT_EQ(tov__fs_rename(f1.data(), f2.data()), 0);
    EXPECT_EQ(read_file(f2), "one");

    /* Where the system will not rename (another file system), the file or
     * the tree is copied and the source deleted. */
    tov__unix_test_fail_rename(1, EXDEV);
    std::string f3 = dir / "f3";
    ASSERT_EQ(tov__fs_rename(f2.data(), f3.data()), 0);
    EXPECT_EQ(read_file(f3), "one");
    EXPECT_FALSE(exists_nofollow(f2));

    build_tree(dir / "t1");
    // A second, identical tree to compare with, because the source is gone after the rename.
    build_tree(dir / "expect");
    std::string t1 = dir / "t1", t2 = dir / "t2";
    // Armed again because the first fallback used up the one failure asked for.
    tov__unix_test_fail_rename(1, EXDEV);
    ASSERT_EQ(tov__fs_rename(t1.data(), t2.data()), 0);
    EXPECT_FALSE(exists_nofollow(t1));
    EXPECT_TRUE(same_tree(dir / "expect", t2));

    /* A real second file system, when the machine has one. */
    struct stat here, shm;
    if (stat("/dev/shm", &shm) == 0 && stat(dir.path().c_str(), &here) == 0 &&
        shm.st_dev != here.st_dev && access("/dev/shm", W_OK) == 0) {
        scratch_dir other;
        // The extra scratch folder serves only to lend a unique last component to the name in
        // /dev/shm. The tree there lies outside any scratch folder, so it is removed by hand
        // below.
        std::string far = "/dev/shm/" + std::string(strrchr(other.path().c_str(), '/') + 1) + "-tree";
        ASSERT_EQ(tov__fs_rename(t2.data(), far.data()), 0);
        EXPECT_FALSE(exists_nofollow(t2));
        EXPECT_TRUE(same_tree(dir / "expect", far));
        std::filesystem::remove_all(far);
    }
    EXPECT_TRUE(log_recorder::records().empty());

    std::string missing = dir / "missing";
    EXPECT_EQ(tov__fs_rename(missing.data(), t2.data()), TOV_FS_ERR_RENAME);
    // The system's own error is reported for a missing source, and a second record names both
    // paths.
    EXPECT_EQ(log_recorder::count_text("System rename call error : No such file"), 1);
    EXPECT_EQ(log_recorder::count_text("Error when renaming " + missing + " to " + t2), 1);
    EXPECT_EQ(tov__fs_rename(nullptr, t2.data()), TOV_FS_ERR_ARG);
}

/* ---- times ---- */

TEST_F(Tree, TimeRangeAndDateSumAgreeWithPython)
{
    build_tree(dir / "t");
    /* Folders are read by the walk, so their access times are set ahead of
     * their status changes (where reading leaves them alone); files and
     * links get times in the past. */
    run_python("import os, sys, time\nnow = int(time.time())\nk = 0\n"
               "for root, dirs, files in os.walk(sys.argv[1]):\n"
               "    for n in [root] + [os.path.join(root, x) for x in dirs + files]:\n"
               "        k += 1\n"
               "        d = os.path.isdir(n) and not os.path.islink(n)\n"
               "        os.utime(n, (now + 1000 + k if d else now - 100 - k, now - 5000 - 37 * k),\n"
               "                 follow_symlinks=False)\n",
               sh_quote(dir / "t"));
    std::string t = dir / "t";
    std::string got;
    for (int which = 0; which < 3; which++) {
        int lo = 0, hi = 0;
        ASSERT_EQ(tov__fs_dir_time(t.data(), which, &lo, &hi), 0);
        got += std::to_string(lo) + " " + std::to_string(hi) + "\n";
    }
    int sum = 1;
    ASSERT_EQ(tov__fs_get_dir_datesum(t.data(), &sum), 0);
    got += std::to_string(sum);
    // The text is put together in the oracle's layout: three lines with the lowest and highest
    // time, then the date sum without a newline.
    EXPECT_EQ(got, oracle("times " + sh_quote(t)));

    /* A file dated in the future: the present stays the minimum. */
    write_file(dir / "future", "x");
    time_t later = time(nullptr) + 100000;
    struct timespec ts[2] = {{later, 0}, {later, 0}};
    utimensat(AT_FDCWD, (dir / "future").c_str(), ts, 0);
    std::string future = dir / "future";
    int lo = 0, hi = 0;
    // The clock is read before and after the call, which brackets the moment the function took as
    // the present, whatever second it ran in.
    time_t t0 = time(nullptr);
    ASSERT_EQ(tov__fs_dir_time(future.data(), 1, &lo, &hi), 0);
    EXPECT_EQ(hi, (int)later);
    EXPECT_GE(lo, (int)t0);
    EXPECT_LE(lo, (int)time(nullptr));

    EXPECT_EQ(tov__fs_dir_time(t.data(), 3, &lo, &hi), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("mode & 0"), 1);
    std::string missing = dir / "missing";
    EXPECT_EQ(tov__fs_dir_time(missing.data(), 1, &lo, &hi), TOV_FS_ERR_STAT);
    // Unlike tov__fs_dir_time, the date sum treats a missing path as success with sum 0. An empty
    // folder gives 0 as well, so the sum cannot tell the two apart.
    EXPECT_EQ(tov__fs_get_dir_datesum(missing.data(), &sum), 0);
    EXPECT_EQ(sum, 0);
    mkdir((dir / "empty").c_str(), 0755);
    std::string empty = dir / "empty";
    EXPECT_EQ(tov__fs_get_dir_datesum(empty.data(), &sum), 0);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(tov__fs_get_dir_datesum(empty.data(), nullptr), TOV_FS_ERR_ARG);
}

/* ---- tree reads ---- */

std::string records_text(const parse_dir *recs, int num)
{
    std::string text;
    for (int i = 0; i < num; i++) {
        const parse_dir &r = recs[i];
        char line[256];
        // One line per record in the order the oracle prints. The access time of a folder is
        // written as 0, since reading the tree may itself change it.
        snprintf(line, sizeof line, "%d %d %d %d %d %d %d %s\n", r.id, r.level, r.parent_id,
                 r.is_dir, (int)r.size, r.is_dir ? 0 : (int)r.atime, (int)r.mtime, r.name);
        text += line;
    }
    return text;
}

TEST_F(Tree, TreeReadOrderAndLimitsAgreeWithPython)
{
    build_tree(dir / "j1");
    const int limits[] = {2147483647, 0, 1, 2, -1, -3, -6};
    std::string args = "parse " + sh_quote(dir / "j1");
    for (int limit : limits)
        args += " " + std::to_string(limit);
    std::string expect = oracle(args) + "\n";
    std::string got;
    for (int limit : limits) {
        // Built anew for each limit, because the call removes the trailing slash in the caller's
        // string.
        std::string path = dir / "j1/";
        parse_dir *recs = (parse_dir *)1;
        int num = -1;
        ASSERT_EQ(tov__fs_parse_dir_ml(path.data(), limit, &recs, &num), 0) << limit;
        EXPECT_STREQ(path.c_str(), (dir / "j1").c_str());
        got += records_text(recs, num) + "--\n";
        TOV_FREE(recs);
    }
    EXPECT_EQ(got, expect);
    EXPECT_TRUE(log_recorder::records().empty());
}

TEST_F(Tree, TreeReadSizesAndRecordPaths)
{
    write_file(dir / "top/a", std::string(3, 'a'));
    write_file(dir / "top/b", std::string(4, 'b'));
    write_file(dir / "top/s/c", std::string(5, 'c'));
    std::string top = dir / "top";
    parse_dir *recs = nullptr;
    int num = 0;
    ASSERT_EQ(tov__fs_parse_dir(top.data(), &recs, &num), 0);
    ASSERT_EQ(num, 5);
    std::vector<std::string> names;
    for (int i = 0; i < num; i++)
        names.push_back(recs[i].name);
    // Entries 1 and 2 are compared with themselves: "a" and "b" may come in either order. What is
    // fixed is that the files of a folder come before its subfolder.
    EXPECT_EQ(names, (std::vector<std::string>{"top", names[1], names[2], "s", "c"}));
    int dir_size = tov__fs_file_size(top.c_str()), s_size = tov__fs_file_size((dir / "top/s").c_str());
    EXPECT_EQ(recs[3].size, s_size + 5);
    // A folder's size is its own size plus everything below it, so "top" includes the folder entry
    // of "s" as well as the three files.
    EXPECT_EQ(recs[0].size, dir_size + 3 + 4 + s_size + 5);
    char *path = nullptr;
    ASSERT_EQ(tov__fs_parse_dir_get_path(recs, num, 4, &path), 0);
    // The path is built by following the parent numbers from "c" through "s" to the top, and
    // starts with the top's name and not with its full path.
    EXPECT_STREQ(path, "top/s/c");
    TOV_FREE(path);
    ASSERT_EQ(tov__fs_parse_dir_get_path(recs, num, 0, &path), 0);
    EXPECT_STREQ(path, "top");
    TOV_FREE(path);
    EXPECT_EQ(tov__fs_parse_dir_get_path(recs, num, 5, &path), TOV_FS_ERR_ARG);
    EXPECT_EQ(tov__fs_parse_dir_get_path(recs, num, -1, &path), TOV_FS_ERR_ARG);
    // There are only five records, so parent 9 would lead outside the array; the walk checks each
    // parent before using it.
    recs[4].parent_id = 9;
    EXPECT_EQ(tov__fs_parse_dir_get_path(recs, num, 4, &path), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("pnf < nf"), 1);
    TOV_FREE(recs);

    /* A chain whose names do not fit 511 characters is refused. */
    parse_dir chain[8];
    // The zeroed names end after the 99 characters written below. Record 0 gets parent -1, which
    // ends the chain.
    memset(chain, 0, sizeof chain);
    for (int i = 0; i < 8; i++) {
        chain[i].id = (int16_t)i;
        chain[i].parent_id = (int16_t)(i - 1);
        memset(chain[i].name, 'n', 99);
    }
    EXPECT_EQ(tov__fs_parse_dir_get_path(chain, 8, 4, &path), 0);
    // Record 4 has five names and four separators: 5 * 99 + 4 is 499 and fits. Record 5 would need
    // 6 * 99 + 5, which is 599.
    EXPECT_EQ(strlen(path), 5u * 99 + 4);
    TOV_FREE(path);
    EXPECT_EQ(tov__fs_parse_dir_get_path(chain, 8, 5, &path), TOV_FS_ERR_ARG);
    EXPECT_EQ(path, nullptr);

    /* The root keeps its only separator. */
    std::string root = "/";
    ASSERT_EQ(tov__fs_parse_dir_ml(root.data(), 0, &recs, &num), 0);
    EXPECT_EQ(root, "/");
    // Limit 0 yields the top folder alone, so the whole system is not walked here.
    EXPECT_EQ(num, 1);
    EXPECT_EQ(recs[0].is_dir, 1);
    TOV_FREE(recs);

    std::string missing = dir / "missing";
    EXPECT_EQ(tov__fs_parse_dir(missing.data(), &recs, &num), TOV_FS_ERR_STAT);
    EXPECT_EQ(num, 0);
    TOV_FREE(recs);
}

TEST_F(Tree, TreeReadStopsAt32767Records)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the count limit is shown in the plain build";
#endif
    std::string top = dir / "many";
    mkdir(top.c_str(), 0755);
    // 32766 files and the folder itself make 32767 records, numbered 0 to 32766. The record
    // numbers are 16-bit signed values, which end at 32767.
    for (int i = 0; i < 32766; i++) {
        int fd = open((top + "/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        close(fd);
    }
    parse_dir *recs = nullptr;
    int num = 0;
    ASSERT_EQ(tov__fs_parse_dir(top.data(), &recs, &num), 0);
    EXPECT_EQ(num, 32767);
    EXPECT_EQ(recs[32766].id, 32766);
    TOV_FREE(recs);
    int fd = open((top + "/one-more").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    close(fd);
    EXPECT_EQ(tov__fs_parse_dir(top.data(), &recs, &num), TOV_FS_ERR_ARG);
    // The records read before the limit was met are handed out in spite of the error, so the
    // caller still has to free them.
    EXPECT_EQ(num, 32767);
    EXPECT_EQ(log_recorder::count_check("*parse_dir_len_p < 32767"), 1);
    TOV_FREE(recs);
}

} // namespace
