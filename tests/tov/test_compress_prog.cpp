/* External compressors and archivers: settings, round trips through the
 * installed gzip, compress, tar and unzip (checked with gzip -t, tar -tf,
 * unzip -l, cmp and diff -r), exit-code rules with a python3 stand-in,
 * paths that a shell would misread, the time limit (with a shell stand-in
 * that never ends), and the permissions
 * opened after an unpack. */
#include <gtest/gtest.h>
#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_cfg.h"
#include "tov/tov_compress.h"
#include "tov/tov_fs.h"
#include "tov/tov_unix.h"

namespace {

std::string source_dir()
{
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    return src != nullptr ? src : ".";
}

int set_var(const char *name, const std::string &val)
{
    tov_fs_var v = {name, val.c_str()};
    return tov__fs_set_vars(&v, 1);
}

/* Points every program at the installed one. */
void use_installed_programs()
{
    tov_fs_var vars[] = {
        {"Tov_fsNtarFilePath", "/usr/bin/tar"},         {"Tov_fsNgzipFilePath", "/bin/gzip"},
        {"Tov_fsNgunzipFilePath", "/bin/gunzip"},       {"Tov_fsNunzipFilePath", "/usr/bin/unzip"},
        {"Tov_fsNcompressFilePath", "/usr/bin/compress"},
        {"Tov_fsNuncompressFilePath", "/usr/bin/compress"},
    };
    ASSERT_EQ(tov__fs_set_vars(vars, 6), 0);
    for (int k = 0; k < 6; k++)
        ASSERT_STRNE(tov__fs_test_program(k), "") << k;
}

/* The stand-in as an executable file with python's own path in its first
 * line (no search path, no version shim). */
std::string install_standin(const scratch_dir &dir)
{
    static std::string python;
    if (python.empty())
        python = run_oracle("python3 -c 'import sys; print(sys.executable)'");
    std::string path = dir / "standin";
    write_file(path, "#!" + python + "\n" + read_file(source_dir() + "/tests/tov/prog_standin.py"));
    chmod(path.c_str(), 0755);
    return path;
}

void standin_env(const char *exit_code, bool copy)
{
    setenv("STANDIN_EXIT", exit_code, 1);
    setenv("STANDIN_COPY", copy ? "1" : "0", 1);
}

std::string sample_text(size_t n)
{
    std::string out;
    for (int i = 0; out.size() < n; i++)
        out += "X" + std::to_string(i * 7919 % 100000) + "Y" + std::to_string(i * 104729 % 90000) +
               "D01*\n";
    out.resize(n);
    return out;
}

/* True once the process has ended (gone, or a zombie nobody reaped yet). */
bool process_ended(pid_t pid)
{
    for (int i = 0; i < 100; i++) {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class CompressProg : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        tov__fs_test_set_child_limit(0);
    }
    void TearDown() override
    {
        tov__fs_test_set_child_limit(0);
        standin_env("0", false);
    }
    scratch_dir dir;
};

TEST_F(CompressProg, Settings)
{
    write_file(dir / "tools/tar", "#!/bin/sh\n");
    write_file(dir / "tools/compress.exe", "#!/bin/sh\n");
    /* Names without regard to case; the value as it is; no suffix added. */
    EXPECT_EQ(set_var("TOV_FSNTARFILEPATH", dir / "tools/tar"), 0);
    EXPECT_EQ(std::string(tov__fs_test_program(0)), dir / "tools/tar");
    /* compress values: backslashes become slashes, a leading quote goes. */
    EXPECT_EQ(set_var("Tov_fsNcompressFilePath", dir.path() + "\\tools\\compress.exe"), 0);
    EXPECT_EQ(std::string(tov__fs_test_program(4)), dir / "tools/compress.exe");
    EXPECT_EQ(set_var("Tov_fsNuncompressFilePath", "'" + dir / "tools/compress.exe" + "' -x"), 0);
    EXPECT_EQ(std::string(tov__fs_test_program(5)), dir / "tools/compress.exe");

    /* A missing file leaves the program unconfigured; the pack then fails. */
    EXPECT_EQ(set_var("Tov_fsNtarFilePath", dir / "tools/none"), 0);
    EXPECT_STREQ(tov__fs_test_program(0), "");
    write_file(dir / "src/a", "a");
    log_recorder::clear();
    EXPECT_EQ(tov__fs_tar((dir / "src").c_str(), (dir / "a.tar").c_str(), 0, 0), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_text("tar program does not exist in misc directory"), 1);

    /* A value of 512 characters is refused, never cut. */
    EXPECT_EQ(set_var("Tov_fsNgzipFilePath", "/bin/gzip"), 0);
    log_recorder::clear();
    EXPECT_EQ(set_var("Tov_fsNgzipFilePath", std::string(504, '/') + "bin/gzip"), 0);
    EXPECT_STREQ(tov__fs_test_program(1), "");
    EXPECT_EQ(log_recorder::count_check(
                  "((args[i].val)?(int)strlen(args[i].val):0) <= (sizeof(gzip_file_path)-1)"),
              1);
    EXPECT_EQ(set_var("Tov_fsNgzipFilePath", std::string(503, '/') + "bin/gzip"), 0);
    EXPECT_STREQ(tov__fs_test_program(1), (std::string(503, '/') + "bin/gzip").c_str());

    /* An unknown name is reported and the next pairs still apply. */
    tov_fs_var vars[] = {{"Tov_fsNzipFilePath", "/usr/bin/zip"},
                         {"Tov_fsNunzipFilePath", "/usr/bin/unzip"}};
    log_recorder::clear();
    EXPECT_EQ(tov__fs_set_vars(vars, 2), 0);
    EXPECT_EQ(log_recorder::count_check("0"), 1);
    EXPECT_EQ(log_recorder::count_text("variable does not exist - Tov_fsNzipFilePath"), 1);
    EXPECT_STREQ(tov__fs_test_program(3), "/usr/bin/unzip");
    EXPECT_EQ(tov__fs_set_vars(nullptr, 1), TOV_FS_ERR_ARG);
    EXPECT_EQ(tov__fs_set_vars(vars, -1), TOV_FS_ERR_ARG);
    EXPECT_EQ(tov__fs_set_vars(vars, 0), 0);
}

TEST_F(CompressProg, CompressorRoundTrips)
{
    use_installed_programs();
    std::string text = sample_text(300000);
    write_file(dir / "job", text);
    write_file(dir / "copy", text);
    int code = -1;

    /* gzip: done, the source deleted, the result sound and equal. */
    unsigned char done = 9;
    ASSERT_EQ(tov__fs_gzip_file((dir / "job").c_str(), (dir / "job.gz").c_str(), &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(exists_nofollow(dir / "job"));
    run_oracle("gzip -t " + sh_quote(dir / "job.gz"), &code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(tov__fs_gunzip_file((dir / "job.gz").c_str(), (dir / "job").c_str()), 0);
    run_oracle("cmp " + sh_quote(dir / "job") + " " + sh_quote(dir / "copy"), &code);
    EXPECT_EQ(code, 0);

    /* compress with the done flag keeps the source; without it deletes it. */
    ASSERT_EQ(tov__fs_compress_file((dir / "job").c_str(), (dir / "job.Z").c_str(), &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(exists_nofollow(dir / "job"));
    run_oracle("compress -dc " + sh_quote(dir / "job.Z") + " | cmp - " + sh_quote(dir / "copy"),
               &code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(tov__fs_compress_file((dir / "job").c_str(), (dir / "job2.Z").c_str(), nullptr), 0);
    EXPECT_FALSE(exists_nofollow(dir / "job"));
    ASSERT_EQ(tov__fs_uncompress_file((dir / "job2.Z").c_str(), (dir / "back1").c_str()), 0);
    ASSERT_EQ(tov__fs_expand_file((dir / "job.Z").c_str(), (dir / "back2").c_str()), 0);
    run_oracle("cmp " + sh_quote(dir / "back1") + " " + sh_quote(dir / "copy") + " && cmp " +
                   sh_quote(dir / "back2") + " " + sh_quote(dir / "copy"),
               &code);
    EXPECT_EQ(code, 0);

    /* gunzip of something that is no gzip file: exit code 1, 2015. */
    log_recorder::clear();
    EXPECT_EQ(tov__fs_gunzip_file((dir / "copy").c_str(), (dir / "bad").c_str()),
              TOV_FS_ERR_PROGRAM);
    EXPECT_EQ(log_recorder::count_text("Process Exit code - 1"), 1);

    /* A missing input, an input that is its own output, a bad pointer. */
    log_recorder::clear();
    EXPECT_EQ(tov__fs_gunzip_file((dir / "none.gz").c_str(), (dir / "x").c_str()),
              TOV_FS_ERR_OPEN_READ);
    EXPECT_EQ(log_recorder::count_check("hIn != ((HANDLE)(LONG_PTR)-1)"), 1);
    EXPECT_EQ(tov__fs_gzip_file((dir / "copy").c_str(), (dir / "./copy").c_str(), &done),
              TOV_FS_ERR_OPEN_READ);
    EXPECT_EQ(read_file(dir / "copy"), text);
    EXPECT_EQ(tov__fs_gzip_file((dir / "copy").c_str(), (dir / "c.gz").c_str(), nullptr),
              TOV_FS_ERR_ARG);

    /* Programs that are not configured. */
    EXPECT_EQ(set_var("Tov_fsNgzipFilePath", ""), 0);
    EXPECT_EQ(set_var("Tov_fsNuncompressFilePath", dir / "nowhere"), 0);
    log_recorder::clear();
    EXPECT_EQ(tov__fs_gzip_file((dir / "copy").c_str(), (dir / "c.gz").c_str(), &done),
              TOV_FS_ERR_ARG);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(log_recorder::count_check("!((gzip_file_path) ? (gzip_file_path)[0]=='\\0' : 1)"), 1);
    EXPECT_EQ(log_recorder::count_text("gzip program does not exist, please check"), 1);
    EXPECT_EQ(tov__fs_uncompress_file((dir / "job.Z").c_str(), (dir / "b").c_str()),
              TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_text("uncompress program does not exist, please check"), 1);
}

/* A registered "iol_compress_qmx_files" set to no stops a compress that
 * reports through the done flag; without the flag it still runs. */
TEST_F(CompressProg, CompressSettingOff)
{
    use_installed_programs();
    std::string text = sample_text(20000);
    write_file(dir / "job", text);
    tov_cfg_prm prm;
    memset(&prm, 0, sizeof prm);
    prm.type = TOV_CFG_TYPE_BOOL;
    prm.name = "iol_compress_qmx_files";
    prm.max_len = 16;
    prm.loc_mask = TOV_CFG_USER | TOV_CFG_DC | TOV_CFG_HOST | TOV_CFG_SYS | TOV_CFG_USER2;
    prm.def_val = "YES";
    ASSERT_EQ(tov__cfg_add_prms(&prm, 1), 0);

    unsigned char done = 9;
    ASSERT_EQ(tov__fs_compress_file((dir / "job").c_str(), (dir / "on.Z").c_str(), &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(exists_nofollow(dir / "on.Z"));

    ASSERT_EQ(tov__cfg_set("iol_compress_qmx_files", "NO", TOV_CFG_USER), 0);
    done = 9;
    ASSERT_EQ(tov__fs_compress_file((dir / "job").c_str(), (dir / "off.Z").c_str(), &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(exists_nofollow(dir / "off.Z"));
    EXPECT_TRUE(exists_nofollow(dir / "job"));

    ASSERT_EQ(tov__fs_compress_file((dir / "job").c_str(), (dir / "plain.Z").c_str(), nullptr), 0);
    EXPECT_TRUE(exists_nofollow(dir / "plain.Z"));
    EXPECT_FALSE(exists_nofollow(dir / "job"));
    EXPECT_EQ(tov__cfg_free(), 0);
}

TEST_F(CompressProg, ExitCodeRules)
{
    std::string standin = install_standin(dir);
    tov_fs_var vars[] = {{"Tov_fsNgzipFilePath", standin.c_str()},
                         {"Tov_fsNgunzipFilePath", standin.c_str()},
                         {"Tov_fsNcompressFilePath", standin.c_str()},
                         {"Tov_fsNuncompressFilePath", standin.c_str()}};
    ASSERT_EQ(tov__fs_set_vars(vars, 4), 0);
    write_file(dir / "src", "payload");

    /* gzip exit 1: not done, status 0, the source kept. */
    standin_env("1", true);
    unsigned char done = 9;
    EXPECT_EQ(tov__fs_gzip_file((dir / "src").c_str(), (dir / "src.gz").c_str(), &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(read_file(dir / "src"), "payload");
    /* compress exit 1 without the done flag: the source kept too. */
    EXPECT_EQ(tov__fs_compress_file((dir / "src").c_str(), (dir / "src.Z").c_str(), nullptr), 0);
    EXPECT_EQ(read_file(dir / "src"), "payload");
    /* gunzip exit 2 is a warning. */
    standin_env("2", true);
    log_recorder::clear();
    EXPECT_EQ(tov__fs_gunzip_file((dir / "src").c_str(), (dir / "out").c_str()), 0);
    EXPECT_EQ(read_file(dir / "out"), "payload");
    EXPECT_EQ(log_recorder::count_text("Process Exit code"), 0);
    /* uncompress exit 1: 2015 after the record. */
    standin_env("1", false);
    EXPECT_EQ(tov__fs_uncompress_file((dir / "src").c_str(), (dir / "out").c_str()),
              TOV_FS_ERR_PROGRAM);
    EXPECT_EQ(log_recorder::count_text("Process Exit code - 1"), 1);
    /* uncompress gets "-cd" and nothing else. */
    setenv("STANDIN_ARGS", (dir / "args").c_str(), 1);
    standin_env("0", true);
    EXPECT_EQ(tov__fs_expand_file((dir / "src").c_str(), (dir / "out").c_str()), 0);
    EXPECT_EQ(read_file(dir / "args"), "2d6364\n");
    EXPECT_EQ(tov__fs_gzip_file((dir / "src").c_str(), (dir / "src.gz").c_str(), &done), 0);
    EXPECT_EQ(read_file(dir / "args"), "");
    unsetenv("STANDIN_ARGS");
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(exists_nofollow(dir / "src"));
}

/* A child that never ends is killed with its group at the limit. */
TEST_F(CompressProg, ChildKilledAtTheLimit)
{
    /* It starts a grandchild in its group and waits. */
    std::string hang = dir / "hang";
    write_file(hang, "#!/bin/sh\nsleep 1000 &\necho $! > \"$HANG_PID.tmp\"\n"
                     "mv \"$HANG_PID.tmp\" \"$HANG_PID\"\nwait\n");
    chmod(hang.c_str(), 0755);
    tov_fs_var vars[] = {{"Tov_fsNgzipFilePath", hang.c_str()},
                         {"Tov_fsNgunzipFilePath", hang.c_str()},
                         {"Tov_fsNtarFilePath", hang.c_str()}};
    ASSERT_EQ(tov__fs_set_vars(vars, 3), 0);
    write_file(dir / "src", "payload");
    tov__fs_test_set_child_limit(1500);

    for (const char *name : {"gzip", "gunzip", "tar"}) {
        std::string pid_file = dir / (std::string("pid.") + name);
        setenv("HANG_PID", pid_file.c_str(), 1);
        log_recorder::clear();
        std::string which = name;
        if (which == "gzip") {
            /* Not done: status 0, the source stays. */
            unsigned char done = 9;
            EXPECT_EQ(tov__fs_gzip_file((dir / "src").c_str(), (dir / "src.gz").c_str(), &done),
                      0);
            EXPECT_EQ(done, 0);
            EXPECT_TRUE(exists_nofollow(dir / "src"));
        } else if (which == "gunzip") {
            EXPECT_EQ(tov__fs_gunzip_file((dir / "src").c_str(), (dir / "out").c_str()),
                      TOV_FS_ERR_PROGRAM);
            EXPECT_EQ(log_recorder::count_text("Process Exit code - 137"), 1);
        } else {
            EXPECT_EQ(tov__fs_tar((dir / "src").c_str(), (dir / "a.tar").c_str(), 0, 0),
                      TOV_UNIX_ERR);
        }
        EXPECT_EQ(log_recorder::count_check("elapsed < time_limit"), 1) << name;
        std::string pid_text = read_file(pid_file);
        ASSERT_FALSE(pid_text.empty()) << name;
        EXPECT_TRUE(process_ended((pid_t)atoi(pid_text.c_str()))) << name;
    }
    unsetenv("HANG_PID");
}

/* Names that a shell would take apart reach tar, unzip and the compressors
 * as they are, including relative ones that begin with "-". */
TEST_F(CompressProg, ShellCharactersArriveLiterally)
{
    use_installed_programs();
    const std::string odd = "a b 'q\" $(touch x) `touch y` c:d";
    std::string src = dir / ("-src " + odd);
    write_file(src + "/-f1 " + odd, sample_text(5000));
    write_file(src + "/sub $(touch z)/f2", "two");
    std::string cwd = tov__unix_getcwd();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    /* Packed with a relative source and archive, both beginning with "-". */
    std::string rel_src = "-src " + odd;
    std::string rel_tar = "-out " + odd + "/-arch " + odd + ".tar";
    mkdir(("-out " + odd).c_str(), 0755);
    int status = tov__fs_tar(rel_src.c_str(), rel_tar.c_str(), 0, 0);
    EXPECT_EQ(status, 0);
    int code = -1;
    std::string listing = run_oracle("tar --force-local -tf " + sh_quote("./" + rel_tar) + " | sort",
                                     &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(listing, rel_src + "/\n" + rel_src + "/-f1 " + odd + "\n" + rel_src +
                           "/sub $(touch z)/\n" + rel_src + "/sub $(touch z)/f2");

    /* Unpacked from the relative archive into a folder with the same
     * characters. */
    std::string dest = dir / ("-dest " + odd);
    mkdir(dest.c_str(), 0755);
    EXPECT_EQ(tov__fs_tar(rel_tar.c_str(), dest.c_str(), 0, 1), 0);
    run_oracle("diff -r " + sh_quote(src) + " " + sh_quote(dest + "/" + rel_src), &code);
    EXPECT_EQ(code, 0);

    /* A zip archive with such names, unpacked by unzip. */
    std::string zip = "-zip " + odd + ".zip";
    run_oracle("zip -qr " + sh_quote("./" + zip) + " " + sh_quote("./" + rel_src), &code);
    ASSERT_EQ(code, 0);
    std::string unzip_dest = "-unzip " + odd;
    mkdir(unzip_dest.c_str(), 0755);
    EXPECT_EQ(tov__fs_tar(zip.c_str(), unzip_dest.c_str(), 0, 2), 0);
    run_oracle("diff -r " + sh_quote(src) + " " + sh_quote("./" + unzip_dest + "/" + rel_src),
               &code);
    EXPECT_EQ(code, 0);
    listing = run_oracle("unzip -l " + sh_quote("./" + zip), &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(listing.find("sub $(touch z)/f2"), std::string::npos);

    /* The compressors with such names. */
    std::string file = "-file " + odd;
    write_file(dir / file, sample_text(20000));
    unsigned char done = 0;
    EXPECT_EQ(tov__fs_gzip_file(file.c_str(), (file + ".gz").c_str(), &done), 0);
    EXPECT_EQ(done, 1);
    run_oracle("gzip -t " + sh_quote("./" + file + ".gz"), &code);
    EXPECT_EQ(code, 0);

    ASSERT_EQ(chdir(cwd.c_str()), 0);
    for (const char *name : {"x", "y", "z"}) {
        EXPECT_FALSE(exists_nofollow(dir / name)) << name;
        EXPECT_FALSE(exists_nofollow(cwd + "/" + name)) << name;
    }
}

TEST_F(CompressProg, PackModesAndUnpackRules)
{
    use_installed_programs();
    write_file(dir / "jobs/j1/layer1", "l1");
    write_file(dir / "jobs/j1/sub/layer2", "l2");
    int code = -1;
    /* Mode 0 archives the last component from its parent folder. */
    ASSERT_EQ(tov__fs_tar((dir / "jobs/j1").c_str(), (dir / "m0.tar").c_str(), 0, 0), 0);
    EXPECT_EQ(run_oracle("tar -tf " + sh_quote(dir / "m0.tar") + " | sort", &code),
              "j1/\nj1/layer1\nj1/sub/\nj1/sub/layer2");
    /* Mode 1 archives the contents as ".". */
    ASSERT_EQ(tov__fs_tar((dir / "jobs/j1").c_str(), (dir / "m1.tar").c_str(), 1, 0), 0);
    EXPECT_EQ(run_oracle("tar -tf " + sh_quote(dir / "m1.tar") + " | sort", &code),
              "./\n./layer1\n./sub/\n./sub/layer2");
    /* Doubled and trailing slashes do not matter. */
    ASSERT_EQ(tov__fs_tar((dir.path() + "//jobs//j1/").c_str(), (dir / "m2.tar").c_str(), 0, 0), 0);
    run_oracle("cmp " + sh_quote(dir / "m0.tar") + " " + sh_quote(dir / "m2.tar"), &code);
    EXPECT_EQ(code, 0);

    /* Refusals before anything runs. */
    log_recorder::clear();
    EXPECT_EQ(tov__fs_tar((dir / "none").c_str(), (dir / "n.tar").c_str(), 0, 0),
              TOV_FS_ERR_SOURCE);
    EXPECT_EQ(log_recorder::count_text("source tar path not found - " + dir / "none"), 1);
    EXPECT_EQ(tov__fs_tar((dir / "jobs").c_str(), (dir / "no/n.tar").c_str(), 0, 0),
              TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_text("destination tar path not writable - " + dir / "no/"), 1);
    EXPECT_EQ(tov__fs_tar((dir / "jobs").c_str(), "n.tar", 0, 0), TOV_FS_ERR_ARG);
    EXPECT_EQ(tov__fs_tar((dir / "jobs").c_str(), (dir / "n.tar").c_str(), 2, 0), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("tar_mode & 0"), 1);
    EXPECT_EQ(tov__fs_tar((dir / "jobs").c_str(), (dir / "n.tar").c_str(), 0, 3), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("tar_opt & 0"), 1);
    EXPECT_EQ(tov__fs_tar(nullptr, (dir / "n.tar").c_str(), 0, 0), TOV_FS_ERR_ARG);
    EXPECT_EQ(tov__fs_tar((dir / "m0.tar").c_str(), (dir / "none").c_str(), 0, 1), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_text("destination tar path not writable - " + dir / "none"), 1);
    EXPECT_EQ(tov__fs_tar((dir / "none.tar").c_str(), dir.path().c_str(), 0, 1), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_text("Input tar path not exist - " + dir / "none.tar"), 1);
    EXPECT_EQ(tov__fs_tar((dir / "none.zip").c_str(), dir.path().c_str(), 0, 2), TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_text("Input zip path not exist - " + dir / "none.zip"), 1);

    /* A damaged archive: the unpack fails into an empty folder, and counts
     * as done where a folder already exists. */
    write_file(dir / "bad.tar", std::string(3000, 'j'));
    mkdir((dir / "empty").c_str(), 0755);
    EXPECT_EQ(tov__fs_tar((dir / "bad.tar").c_str(), (dir / "empty").c_str(), 0, 1),
              TOV_FS_ERR_ARG);
    mkdir((dir / "holder").c_str(), 0755);
    mkdir((dir / "holder/old").c_str(), 0755);
    EXPECT_EQ(tov__fs_tar((dir / "bad.tar").c_str(), (dir / "holder").c_str(), 0, 1), 0);
    /* unzip's own exit code. */
    EXPECT_EQ(tov__fs_tar((dir / "bad.tar").c_str(), (dir / "holder").c_str(), 0, 2), 9);
}

/*
 * After unpacking as an ordinary user a tree whose folders are read-only
 * into a folder that ends up read-only, the owner can read, write and search
 * everything again; group and other bits are as the archive had them, and a
 * folder that a link inside points to keeps its mode.  Run in a child
 * process with the identity of "nobody".
 */
TEST_F(CompressProg, UnpackOpensPermissionsToTheOwner)
{
    use_installed_programs();
    const uid_t nobody = 65534;
    chmod(dir.path().c_str(), 0755);
    write_file(dir / "tree/sub/deeper/f", "f");
    write_file(dir / "tree/top.txt", "t");
    std::string foreign = dir / "foreign";
    mkdir(foreign.c_str(), 0500);
    symlink(foreign.c_str(), (dir / "tree/sub/link").c_str());
    chmod((dir / "tree/sub/deeper/f").c_str(), 0444);
    chmod((dir / "tree/top.txt").c_str(), 0640);
    chmod((dir / "tree/sub/deeper").c_str(), 0555);
    chmod((dir / "tree/sub").c_str(), 0551);
    chmod((dir / "tree").c_str(), 0505);
    int code = -1;
    run_oracle("tar -C " + sh_quote(dir / "tree") + " -cf " + sh_quote(dir / "ro.tar") + " .",
               &code);
    ASSERT_EQ(code, 0);
    run_oracle("cd " + sh_quote(dir / "tree") + " && zip -qry " + sh_quote(dir / "ro.zip") + " .",
               &code);
    ASSERT_EQ(code, 0);
    chmod((dir / "ro.tar").c_str(), 0644);
    chmod((dir / "ro.zip").c_str(), 0644);
    ASSERT_EQ(chown(foreign.c_str(), nobody, nobody), 0);

    for (int opt : {1, 2}) {
        std::string dest = dir / ("dest" + std::to_string(opt));
        mkdir(dest.c_str(), 0755);
        ASSERT_EQ(chown(dest.c_str(), nobody, nobody), 0);
        std::string archive = dir / (opt == 1 ? "ro.tar" : "ro.zip");
        pid_t pid = fork();
        if (pid == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(100);
            int st = tov__fs_tar(archive.c_str(), dest.c_str(), 0, opt);
            _exit(st == 0 ? 0 : 101);
        }
        int wait_status = 0;
        ASSERT_EQ(waitpid(pid, &wait_status, 0), pid);
        ASSERT_TRUE(WIFEXITED(wait_status));
        ASSERT_EQ(WEXITSTATUS(wait_status), 0) << opt;

        std::string modes = run_oracle("cd " + sh_quote(dest) +
                                       " && find . -printf '%p %m %y\\n' | sort");
        if (opt == 1) {
            /* tar gave the folder the archive's read-only mode. */
            EXPECT_EQ(modes, ". 705 d\n"
                             "./sub 751 d\n"
                             "./sub/deeper 755 d\n"
                             "./sub/deeper/f 644 f\n"
                             "./sub/link 777 l\n"
                             "./top.txt 640 f");
        } else {
            /* unzip left the folder readable and writable: nothing changes. */
            EXPECT_EQ(modes, ". 755 d\n"
                             "./sub 551 d\n"
                             "./sub/deeper 555 d\n"
                             "./sub/deeper/f 444 f\n"
                             "./sub/link 777 l\n"
                             "./top.txt 640 f");
        }
        EXPECT_EQ(run_oracle("stat -c %a " + sh_quote(foreign)), "500");
    }
}

} // namespace
