/* Temporary names of the process, the library's own temporary files, the
 * memory report's file and the clean-up.  The first test must run first: it
 * sees the process's first names. */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_brenic.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_unix.h"

namespace {

// The folder is new for each test, but the counter in the names runs on through the process. A
// test therefore has to read the counter before it can predict a name.
class FsTemp : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
    scratch_dir dir;
};

/* The host name as it appears in temporary names. */
std::string name_host()
{
    char host[512];
    snprintf(host, sizeof host, "%s", run_oracle("hostname").c_str());
    // The library's own conversion replaces characters not allowed in a name, in place, so the
    // expected names follow the same rule as the real ones.
    tov__brenic_make_name_valid(host, '-');
    return host;
}

// Builds the expected name: prefix, "-ambrix", the counter in hex, the host and the process
// number. Counter 100001 with prefix "mem" starts "mem-ambrix186a1."; without a prefix the hyphen
// goes too.
std::string temp_name(const std::string &folder, const char *prefix, unsigned counter)
{
    char buf[1024];
    if (prefix != nullptr)
        snprintf(buf, sizeof buf, "%s/%s-ambrix%x.%s.%d", folder.c_str(), prefix, counter,
                 name_host().c_str(), (int)getpid());
    else
        snprintf(buf, sizeof buf, "%s/ambrix%x.%s.%d", folder.c_str(), counter, name_host().c_str(),
                 (int)getpid());
    return buf;
}

TEST_F(FsTemp, FirstNamesOfTheProcess)
{
    char name[TOV_FS_TEMPNAME_BUF];
    /* A host name that cannot be an entity name fails every call, and the
     * next call tries again. */
    tov__unix_test_set_host_name(std::string(65, 'h').c_str());
    EXPECT_EQ(tov__fs_tempname(dir.path().c_str(), "mem", name), TOV_BRENIC_ERR_NAME);
    EXPECT_EQ(tov__fs_tempname(dir.path().c_str(), "mem", name), TOV_BRENIC_ERR_NAME);
    tov__unix_test_set_host_name(nullptr);

    ASSERT_EQ(tov__fs_tempname(dir.path().c_str(), "mem", name), 0);
    // 0x186a1 is 100001. The two failed calls above used up no number, and any name made earlier
    // in this process would shift all the values here.
    EXPECT_EQ(std::string(name), temp_name(dir.path(), "mem", 0x186a1));
    ASSERT_EQ(tov__fs_tempname(dir.path().c_str(), "mem", name), 0);
    EXPECT_EQ(std::string(name), temp_name(dir.path(), "mem", 0x186a2));
    /* A name that exists is passed over; nothing is created. */
    write_file(temp_name(dir.path(), "mem", 0x186a3), "x");
    ASSERT_EQ(tov__fs_tempname(dir.path().c_str(), "mem", name), 0);
    EXPECT_EQ(std::string(name), temp_name(dir.path(), "mem", 0x186a4));
    // Making a name does not create the file, so another process could take it before the caller
    // does. tov__fs_temp_create closes that gap.
    EXPECT_FALSE(exists_nofollow(name));
    ASSERT_EQ(tov__fs_tempname(dir.path().c_str(), nullptr, name), 0);
    EXPECT_EQ(std::string(name), temp_name(dir.path(), nullptr, 0x186a5));
    /* Backslashes of the folder become slashes. */
    ASSERT_EQ(tov__fs_tempname((dir.path() + "\\sub").c_str(), "t", name), 0);
    // The folder "sub" does not exist, so a name can be made for a folder that is not there yet.
    EXPECT_EQ(std::string(name), temp_name(dir.path() + "/sub", "t", 0x186a6));

    /* A name that would not fit 512 bytes is refused, not cut. */
    std::string long_dir = "/" + std::string(490, 'd');
    // The folder has 491 characters, which leaves 20 before the terminator. "/mem-ambrix186a7."
    // takes 17 of them, and the host, a dot and the process number do not fit in the remaining 3.
    EXPECT_EQ(tov__fs_tempname(long_dir.c_str(), "mem", name), TOV_FS_ERR_ARG);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(tov__fs_tempname(nullptr, "mem", name), TOV_FS_ERR_ARG);
}

// Spends one name and reads the hex digits after "-ambrix", seven characters on; the conversion
// stops at the dot. The result holds until the next name is made, and the prefix is needed for the
// hyphen to be there.
unsigned next_counter(const std::string &folder)
{
    char name[TOV_FS_TEMPNAME_BUF];
    EXPECT_EQ(tov__fs_tempname(folder.c_str(), "p", name), 0);
    const char *x = strstr(name, "-ambrix");
    return (unsigned)strtoul(x + 7, nullptr, 16) + 1;
}

TEST_F(FsTemp, LibraryFilesAreExclusivePrivateAndSkipPlantedNames)
{
    std::string victim = dir / "victim";
    write_file(victim, "precious");
    std::string missing_victim = dir / "not-there";
    unsigned c = next_counter(dir.path());
    /* The next names hold a link to a file, a dangling link and a file. */
    symlink(victim.c_str(), temp_name(dir.path(), "p", c).c_str());
    symlink(missing_victim.c_str(), temp_name(dir.path(), "p", c + 1).c_str());
    write_file(temp_name(dir.path(), "p", c + 2), "other");

    char name[TOV_FS_TEMPNAME_BUF];
    int fd = -1;
    // With the umask cleared, the mode seen below is exactly the one the library asked for. It is
    // restored at once, since it applies to the whole process.
    mode_t old = umask(0);
    ASSERT_EQ(tov__fs_temp_create(dir.path().c_str(), "p", name, &fd), 0);
    umask(old);
    // Three planted names are passed over, so the file gets the fourth.
    EXPECT_EQ(std::string(name), temp_name(dir.path(), "p", c + 3));
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(write(fd, "mine", 4), 4);
    close(fd);
    struct stat st;
    // lstat looks at the name itself, so a link would show as a link and not as the file behind
    // it.
    ASSERT_EQ(lstat(name, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(victim), "precious");
    // Opening the dangling link without insisting on a new file would have created its target.
    EXPECT_FALSE(exists_nofollow(missing_victim));
    EXPECT_EQ(read_file(temp_name(dir.path(), "p", c + 2)), "other");

    EXPECT_EQ(tov__fs_temp_create((dir / "no-such-folder").c_str(), "p", name, &fd), TOV_FS_ERR_OPEN_WRITE);
    // A missing folder ends the call instead of leading to the next name, and the descriptor is
    // set to -1 so that the caller does not close an old one.
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"fd >= 0"});
}

TEST_F(FsTemp, MemoryReportNamesItsFileInTheTemporaryFolder)
{
    ASSERT_EQ(tov__brenic_set_tmp(dir.path().c_str()), 0);
    // Read just before the report, so the report's own file takes number c.
    unsigned c = next_counter(dir.path());
    // Kept allocated during the report so that it has a live block to list.
    void *block = TOV_MALLOC(40);
    ASSERT_EQ(tov__mem_report(nullptr), 0);
    TOV_FREE(block);
    std::string expect = temp_name(dir.path(), "mem", c);
    EXPECT_EQ(log_recorder::count_text("Memory file written to: " + expect), 1);
    struct stat st;
    ASSERT_EQ(lstat(expect.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(read_file(expect).find("Number of slots in buffer"), std::string::npos);

    /* A temporary folder that cannot take the file: the status comes back
     * traced. */
    ASSERT_EQ(tov__brenic_set_tmp((dir / "missing").c_str()), 0);
    log_recorder::clear();
    // Setting the folder succeeds even though it does not exist; the error appears when the report
    // tries to create its file.
    EXPECT_EQ(tov__mem_log(), TOV_FS_ERR_OPEN_WRITE);
    EXPECT_GE(log_recorder::count_text("Status raised"), 1);
    // Clears the setting, which would otherwise still name a folder inside this test's scratch
    // folder.
    tov__brenic_set_tmp(nullptr);
}

TEST_F(FsTemp, CleanUpDeletesOnlyThisProcesssNames)
{
    char name[TOV_FS_TEMPNAME_BUF];
    ASSERT_EQ(tov__fs_tempname(dir.path().c_str(), "a", name), 0);
    write_file(name, "file");
    std::string mine_file = name;
    ASSERT_EQ(tov__fs_tempname(dir.path().c_str(), nullptr, name), 0);
    // Uses the name as a folder with contents, so the clean-up must delete a whole tree as well as
    // a single file.
    write_file(std::string(name) + "/inner/deep", "tree");
    std::string mine_dir = name;
    // Differs from this process's names only in the process number; the next one differs only in
    // the host. Both parts must match for a deletion.
    std::string other_pid = dir / ("x-ambrix186a1." + name_host() + "." + std::to_string(getpid() + 1));
    std::string other_host = dir / ("x-ambrix186a1.otherhost." + std::to_string(getpid()));
    write_file(other_pid, "keep");
    write_file(other_host, "keep");
    write_file(dir / "plain", "keep");

    EXPECT_EQ(tov__fs_temp_delete(dir.path().c_str()), 0);
    EXPECT_FALSE(exists_nofollow(mine_file));
    EXPECT_FALSE(exists_nofollow(mine_dir));
    EXPECT_TRUE(exists_nofollow(other_pid));
    EXPECT_TRUE(exists_nofollow(other_host));
    EXPECT_TRUE(exists_nofollow(dir / "plain"));

    /* A deletion that fails stops the clean-up with its status. */
    ASSERT_EQ(tov__fs_tempname(dir.path().c_str(), "b", name), 0);
    write_file(name, "x");
    // Makes the next unlink fail with EACCES, so the result does not depend on real permissions,
    // which do not stop root.
    tov__unix_test_fail_unlink(1, EACCES);
    EXPECT_EQ(tov__fs_temp_delete(dir.path().c_str()), TOV_FS_ERR_DELETE);
    tov__unix_test_fail_unlink(0, 0);
    EXPECT_EQ(log_recorder::count_text(std::string("unable to delete - ") + name), 1);
    EXPECT_TRUE(exists_nofollow(name));
    EXPECT_EQ(tov__fs_temp_delete((dir / "missing").c_str()), TOV_FS_ERR_LIST);
}

} // namespace
