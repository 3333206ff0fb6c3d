/* Tracked streams, whole-file operations, the line reader, names and
 * listings, against coreutils and python3. */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"

namespace {

// Each test is held to a leak balance: the count of live blocks after the test must equal the one
// taken in SetUp. A test that leaves a tracked block on purpose has to take the baseline again
// itself.
class Fs : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The recorder goes in before the first open, and whatever the warm-up open and close log
        // is cleared before the test body starts.
        log_recorder::install();
        /* The stream table is made at the first open and kept. */
        tov__fs_fclose(tov__fs_fopen("/dev/null", "r", __FILE__, __LINE__), __FILE__, __LINE__);
        log_recorder::clear();
        // Taken after the warm-up open, so the stream table that stays allocated is part of the
        // baseline and does not show up as a leak.
        baseline = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), baseline); }
    scratch_dir dir;
    int baseline = 0;
};

// The standard fixes the output of mt19937, so a given seed yields the same bytes on every run.
// Each draw keeps its low eight bits, so zeros, newlines and bytes above 127 can all occur, and
// callers must carry the length instead of relying on a terminator.
std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = (char)(rng() & 0xff);
    return s;
}

// Counts the entries of /proc/self/fd. The iterator's own descriptor is among them, so the number
// is one too high; that cancels out when two readings are compared, which is the only use made of
// it.
int open_descriptors()
{
    return (int)std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                              std::filesystem::directory_iterator());
}

/* ---- tracked streams ---- */

TEST_F(Fs, StreamsRecordModePathAndOpener)
{
    write_file(dir / "f", "data");
    struct row {
        const char *mode, *recorded;
    } rows[] = {{"r", "rb"}, {"rt", "rt"}, {"rb", "rb"}, {"r+", "r+b"}, {"a", "ab"}};
    // The recorded mode is the one asked for with "b" added when neither "b" nor "t" is given:
    // "r+" becomes "r+b", while "rt" stays as it is.
    for (const row &r : rows) {
        FILE *fp = tov__fs_fopen((dir / "f").c_str(), r.mode, "caller.cpp", 12);
        ASSERT_NE(fp, nullptr) << r.mode;
        // Close-on-exec keeps the descriptor from being inherited by programs the process starts.
        EXPECT_TRUE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC);
        char path[TOV_FS_PATH_BUF], file[TOV_FS_FILE_BUF], mode[TOV_FS_MODE_BUF];
        EXPECT_EQ(tov__fs_get_entry(fp, path, file, mode), 0);
        EXPECT_EQ(std::string(path), dir / "f");
        // A fresh entry holds the whole path in the path field and leaves the file field empty.
        // Only tov__fs_update_entry fills the two apart.
        EXPECT_STREQ(file, "");
        EXPECT_STREQ(mode, r.recorded);
        EXPECT_EQ(tov__fs_update_entry(fp, "/some/dir", "name.txt"), 0);
        // The mode buffer may be null when the caller does not want that field.
        EXPECT_EQ(tov__fs_get_entry(fp, path, file, nullptr), 0);
        EXPECT_STREQ(path, "/some/dir");
        EXPECT_STREQ(file, "name.txt");
        EXPECT_EQ(tov__fs_fclose(fp, __FILE__, __LINE__), 0);
    }
    EXPECT_TRUE(log_recorder::records().empty());

    /* A stream that is not recorded: one MEMORY record, and it stays open. */
    EXPECT_EQ(tov__fs_fclose(nullptr, "where.cpp", 77), 0);
    FILE *plain = fopen((dir / "f").c_str(), "r");
    // This stream came from plain fopen, so the table has no entry for it. The close still returns
    // 0, which means that status 0 alone does not tell a caller the stream was closed.
    EXPECT_EQ(tov__fs_fclose(plain, "there.cpp", 5), 0);
    EXPECT_EQ(log_recorder::count_type("MEMORY"), 2);
    EXPECT_EQ(log_recorder::count_text("tov__fs_fclose/ error at file where.cpp - line 77"), 1);
    // Reading the first byte of "data" proves the stream is still open, and the test therefore has
    // to close it with fclose itself.
    EXPECT_EQ(fgetc(plain), 'd');
    fclose(plain);
    EXPECT_EQ(tov__fs_get_entry(nullptr, nullptr, nullptr, nullptr), TOV_FS_ERR_NULL_STREAM);
    EXPECT_EQ(tov__fs_update_entry(stdin, "x", "y"), TOV_FS_ERR_NOT_RECORDED);

    /* A failed open: the path report, then the system record. */
    log_recorder::clear();
    EXPECT_EQ(tov__fs_fopen((dir / "missing").c_str(), "r", __FILE__, __LINE__), nullptr);
    // Must be an ASSERT, because the next lines index records 0 and 1.
    ASSERT_EQ(log_recorder::records().size(), 2u);
    EXPECT_EQ(log_recorder::records()[0].text, "file/dir causing error : " + (dir / "missing"));
    EXPECT_NE(log_recorder::records()[1].text.find("System fopen call error : No such file"),
              std::string::npos);
    EXPECT_EQ(tov__fs_fopen(nullptr, "r", __FILE__, __LINE__), nullptr);
    // Counted before the open with an empty string below, so the single match belongs to the null
    // path.
    EXPECT_EQ(log_recorder::count_text("file/dir causing error : (empty path)"), 1);
    EXPECT_EQ(tov__fs_fopen("", "r", __FILE__, __LINE__), nullptr);
}

TEST_F(Fs, StreamTableHoldsAtMost8262AndReusesSlots)
{
    // Every stream in the table holds a descriptor, so 8262 of them plus the process's own need a
    // soft limit near 8400. The soft limit can be raised as far as the hard limit without
    // privileges; where that is lower, the test is skipped.
    struct rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < 8400) {
        lim.rlim_cur = lim.rlim_max < 8400 ? lim.rlim_max : 8400;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    if (lim.rlim_cur < 8400)
        GTEST_SKIP() << "needs 8400 descriptors";
    int count = 0, capacity = 0;
    std::vector<FILE *> streams;
    std::vector<int> capacities;
    for (int i = 0; i < 8262; i++) {
        FILE *fp = tov__fs_fopen("/dev/null", "r", __FILE__, __LINE__);
        ASSERT_NE(fp, nullptr) << i;
        streams.push_back(fp);
        tov__fs_test_table(&count, &capacity);
        // A capacity is noted only when it differs from the last one, which leaves the growth
        // sequence instead of 8262 readings.
        if (capacities.empty() || capacities.back() != capacity)
            capacities.push_back(capacity);
    }
    // The table grows from 4 to 34 and then triples: 34, 102, 306, 918, 2754, 8262. Another
    // tripling would give 24786, beyond the 10000 named in the check expected below.
    EXPECT_EQ(capacities, (std::vector<int>{4, 34, 102, 306, 918, 2754, 8262}));
    EXPECT_EQ(count, 8262);

    /* The next open is refused and its stream closed again. */
    int fds = open_descriptors();
    EXPECT_EQ(tov__fs_fopen("/dev/null", "r", __FILE__, __LINE__), nullptr);
    // An equal descriptor count shows that the refused open did not leave its file open.
    EXPECT_EQ(open_descriptors(), fds);
    EXPECT_EQ(log_recorder::count_check("fopen_buf_alloc < 10000"), 1);

    /* A freed middle entry is reused and the count stays. */
    EXPECT_EQ(tov__fs_fclose(streams[100], __FILE__, __LINE__), 0);
    tov__fs_test_table(&count, &capacity);
    // The count marks the highest entry in use, not the number of open streams, so freeing entry
    // 100 leaves it at 8262.
    EXPECT_EQ(count, 8262);
    // The table is full and cannot grow, so this open can succeed only by taking the freed entry.
    streams[100] = tov__fs_fopen("/dev/null", "r", __FILE__, __LINE__);
    ASSERT_NE(streams[100], nullptr);
    /* Closing the last entry lowers the count past the free ones below it. */
    for (int i = 8000; i < 8261; i++)
        tov__fs_fclose(streams[i], __FILE__, __LINE__);
    tov__fs_test_table(&count, &capacity);
    // Entries 8000 to 8260 are free now, but 8261 is still in use and holds the count up.
    EXPECT_EQ(count, 8262);
    tov__fs_fclose(streams[8261], __FILE__, __LINE__);
    tov__fs_test_table(&count, &capacity);
    // With 8261 gone the count falls back over the 261 free entries below it and stops above 7999,
    // the last one in use.
    EXPECT_EQ(count, 8000);
    // Closed in rising order, so the highest entry goes last and only that close can bring the
    // count down to 0.
    for (int i = 0; i < 8000; i++)
        tov__fs_fclose(streams[i], __FILE__, __LINE__);
    tov__fs_test_table(&count, &capacity);
    EXPECT_EQ(count, 0);
    /* The table itself stays for the life of the process. */
    baseline = live_blocks();
}

TEST_F(Fs, CloseReportsAFailedFlush)
{
    // /dev/full opens normally and fails writes with ENOSPC. The short text stays in the stdio
    // buffer, so the error first appears when the close flushes it.
    FILE *fp = tov__fs_fopen("/dev/full", "w", __FILE__, __LINE__);
    ASSERT_NE(fp, nullptr);
    fputs("this cannot be written", fp);
    EXPECT_EQ(tov__fs_fclose(fp, __FILE__, __LINE__), TOV_FS_ERR_WRITE);
    EXPECT_EQ(log_recorder::count_text("System fclose call error : No space left on device"), 1);
    EXPECT_EQ(log_recorder::count_text("file/dir causing error : /dev/full"), 1);
}

/* ---- whole files ---- */

TEST_F(Fs, ReadWholeFiles)
{
    std::string bytes = random_bytes(100000, 1);
    write_file(dir / "f", bytes);
    write_file(dir / "empty", "");
    // The odd starting values of the pointer and the size show that the call sets both itself.
    char *buf = (char *)1;
    int size = -5;
    ASSERT_EQ(tov__fs_file_read((dir / "f").c_str(), &buf, &size), 0);
    EXPECT_EQ(size, 100000);
    // Built with an explicit length, since random data contains zero bytes that would end a C
    // string early.
    EXPECT_EQ(std::string(buf, (size_t)size), bytes);
    TOV_FREE(buf);
    EXPECT_EQ(tov__fs_file_read((dir / "empty").c_str(), &buf, &size), 0);
    // An empty file counts as success but yields a null buffer, so callers must go by the size and
    // not expect an empty string.
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(tov__fs_file_read((dir / "none").c_str(), &buf, nullptr), TOV_FS_ERR_OPEN_READ);
    EXPECT_EQ(log_recorder::count_text("File " + (dir / "none") + " does not exist"), 1);
    EXPECT_EQ(tov__fs_file_size((dir / "f").c_str()), 100000);
    // A missing file gives -1, which keeps it apart from an empty one. The type call below answers
    // 1 for a file, 2 for a folder and 0 for nothing there.
    EXPECT_EQ(tov__fs_file_size((dir / "none").c_str()), -1);
    EXPECT_EQ(tov__fs_file_type((dir / "f").c_str()), 1);
    EXPECT_EQ(tov__fs_file_type(dir.path().c_str()), 2);
    EXPECT_EQ(tov__fs_file_type((dir / "none").c_str()), 0);

    /* A file whose size does not fit an int is refused, not read cut. */
    int fd = open((dir / "huge").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // ftruncate makes a sparse file of 2147483648 bytes, one more than an int can hold, without
    // writing any data.
    ASSERT_EQ(ftruncate(fd, 1LL << 31), 0);
    close(fd);
    // The size is held at the largest int, so that value means "this much or more". The read
    // refuses it for the same reason, through its check that the size is below 2147483647.
    EXPECT_EQ(tov__fs_file_size((dir / "huge").c_str()), 2147483647);
    log_recorder::clear();
    EXPECT_EQ(tov__fs_file_read((dir / "huge").c_str(), &buf, &size), TOV_FS_ERR_READ);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"size < 2147483647"});
}

TEST_F(Fs, CopyAgreesWithCmpAndNeverTruncatesItsSource)
{
    std::string bytes = random_bytes(200001, 2);
    write_file(dir / "src", bytes);
    // The old target is longer than the source, so a copy that failed to cut it would leave a tail
    // of "z" for cmp to find.
    write_file(dir / "dst", std::string(500000, 'z'));
    ASSERT_EQ(tov__fs_copy_file((dir / "src").c_str(), (dir / "dst").c_str()), 0);
    // Starts at -1 so that an exit code which was not filled in cannot pass for success.
    int code = -1;
    run_oracle("cmp -s " + sh_quote(dir / "src") + " " + sh_quote(dir / "dst"), &code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(tov__fs_copy_file((dir / "src").c_str(), (dir / "new").c_str()), 0);
    struct stat st;
    stat((dir / "new").c_str(), &st);
    EXPECT_EQ((long long)st.st_size, 200001LL);

    /* The same file under another spelling or through a hard link. */
    link((dir / "src").c_str(), (dir / "hard").c_str());
    // The folder has to exist, or "sub/../src" would not resolve.
    mkdir((dir / "sub").c_str(), 0755);
    for (std::string other : {dir / "./src", dir / "sub/../src", dir / "hard", dir / "src"}) {
        EXPECT_EQ(tov__fs_copy_file((dir / "src").c_str(), other.c_str()), 0) << other;
        EXPECT_EQ(read_file(dir / "src"), bytes) << other;
    }
    EXPECT_TRUE(log_recorder::records().empty());

    EXPECT_EQ(tov__fs_copy_file((dir / "none").c_str(), (dir / "x").c_str()), TOV_FS_ERR_OPEN_READ);
    EXPECT_EQ(tov__fs_copy_file((dir / "src").c_str(), (dir / "no/x").c_str()), TOV_FS_ERR_OPEN_WRITE);
    EXPECT_EQ(log_recorder::checks(), (std::vector<std::string>{"fd1 >= 0", "fd2 >= 0"}));
    // /dev/zero has no end, so the copy finishes only because the first failed write stops it.
    EXPECT_EQ(tov__fs_copy_file("/dev/zero", "/dev/full"), TOV_FS_ERR_WRITE);
    EXPECT_EQ(log_recorder::count_check("actual == w_actual"), 1);
}

TEST_F(Fs, CompareAgreesWithCmp)
{
    std::string bytes = random_bytes(150000, 3);
    std::string changed = bytes;
    // Flips one bit of the last byte. The sizes stay equal, so only a comparison that reads to the
    // very end can tell the files apart.
    changed[149999] ^= 1;
    write_file(dir / "a", bytes);
    write_file(dir / "b", bytes);
    write_file(dir / "c", changed);
    // An exact prefix of "a": the contents agree up to its end, and the pair is tried in both
    // orders.
    write_file(dir / "d", bytes.substr(0, 65536));
    write_file(dir / "e", "");
    write_file(dir / "f", "");
    const char *pairs[][2] = {{"a", "b"}, {"a", "c"}, {"a", "d"}, {"d", "a"}, {"e", "f"}, {"a", "e"}};
    for (auto &p : pairs) {
        int code = -1;
        run_oracle("cmp -s " + sh_quote(dir / p[0]) + " " + sh_quote(dir / p[1]), &code);
        // cmp exits with 0 for equal files while tov__fs_comp_files returns 1 for them, hence the
        // reversal.
        EXPECT_EQ(tov__fs_comp_files((dir / p[0]).c_str(), (dir / p[1]).c_str()), code == 0 ? 1 : 0)
            << p[0] << " " << p[1];
    }
    // A file that cannot be opened gives 0, the same answer as for different files; only the
    // recorded check tells the cases apart.
    EXPECT_EQ(tov__fs_comp_files((dir / "a").c_str(), (dir / "none").c_str()), 0);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"fd2 >= 0"});
}

TEST_F(Fs, ChecksumAgreesWithPython)
{
    std::string bytes = random_bytes(300000, 4);
    write_file(dir / "f", bytes);
    // Bytes count as signed: 1 and 0xff, read as -1, add up to 0, where unsigned bytes would give
    // 256.
    write_file(dir / "two", std::string("\x01\xff", 2));
    int sum = 1;
    ASSERT_EQ(tov__fs_file_checksum((dir / "f").c_str(), &sum), 0);
    std::string expect = run_python(
        "import sys\ns = sum(b - 256 if b > 127 else b for b in open(sys.argv[1], 'rb').read())\n"
        "s &= 0xffffffff\nprint(s - (1 << 32) if s >= 1 << 31 else s)",
        sh_quote(dir / "f"));
    EXPECT_EQ(std::to_string(sum), expect);
    ASSERT_EQ(tov__fs_file_checksum((dir / "two").c_str(), &sum), 0);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(tov__fs_file_checksum((dir / "none").c_str(), &sum), TOV_FS_ERR_OPEN_READ);
    EXPECT_EQ(tov__fs_file_checksum((dir / "f").c_str(), nullptr), TOV_FS_ERR_ARG);
}

TEST_F(Fs, Base64AgreesWithCoreutils)
{
    // The small sizes cover each remainder modulo 3: one byte left over ends in "==", two in "=",
    // and none needs no padding. Size 0 must give an empty string and not null.
    for (size_t n : {0, 1, 2, 3, 4, 5, 100000}) {
        std::string path = dir / ("f" + std::to_string(n));
        write_file(path, random_bytes(n, (unsigned)n));
        char *text = (char *)1;
        ASSERT_EQ(tov__fs_encode64(path.c_str(), &text), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), run_oracle("base64 -w0 " + sh_quote(path))) << n;
        TOV_FREE(text);
    }
    char *text = (char *)1;
    EXPECT_EQ(tov__fs_encode64((dir / "none").c_str(), &text), TOV_FS_ERR_OPEN_READ);
    // A failed call clears the caller's pointer, so freeing or testing it afterwards does not
    // touch the old value.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(tov__fs_encode64((dir / "none").c_str(), nullptr), TOV_FS_ERR_ARG);
}

/* ---- line reader ---- */

struct line_read {
    std::vector<std::string> lines;
    // The buffer length reported after each call, which is the allocated size and not the length
    // of the line.
    std::vector<int> lens;
};

// Takes over buf and frees it, so the caller must pass a tracked block or null with length 0. The
// end of the file shows as an empty string with status 0; a blank line still carries its newline,
// so the two cannot be confused.
line_read read_lines(const std::string &path, char *buf, int len)
{
    line_read out;
    FILE *fp = fopen(path.c_str(), "rb");
    for (;;) {
        // Both go by address because the reader may replace the buffer while growing it; the next
        // round and the final free use the new one.
        EXPECT_EQ(tov__fs_read_line(fp, &buf, &len), 0);
        out.lines.push_back(buf);
        out.lens.push_back(len);
        if (buf[0] == '\0')
            break;
    }
    fclose(fp);
    TOV_FREE(buf);
    return out;
}

TEST_F(Fs, LineReaderGrowsBy256)
{
    std::string l254(254, 'a'), l255(255, 'b'), l600(600, 'c');
    write_file(dir / "f", l254 + "\n" + l255 + "\n" + l600);
    line_read r = read_lines(dir / "f", nullptr, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{l254 + "\n", l255 + "\n", l600, ""}));
    // A line needs its characters, the newline and the terminator. 254 + 2 is 256 and fits the
    // first step, 255 + 2 is 257 and takes a second, and 600 + 1 takes a third. The last read
    // keeps 768, as the buffer does not shrink.
    EXPECT_EQ(r.lens, (std::vector<int>{256, 512, 768, 768}));

    write_file(dir / "g", "one\n\ntwo");
    r = read_lines(dir / "g", nullptr, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"one\n", "\n", "two", ""}));

    FILE *fp = fopen((dir / "g").c_str(), "rb");
    char *buf = nullptr;
    int len = 0;
    EXPECT_EQ(tov__fs_read_line(fp, &buf, nullptr), TOV_FS_ERR_ARG);
    buf = (char *)TOV_MALLOC(8);
    // A buffer with length 0 is refused; only a null buffer may come with 0.
    EXPECT_EQ(tov__fs_read_line(fp, &buf, &len), TOV_FS_ERR_ARG);
    len = 1;
    EXPECT_EQ(tov__fs_read_line(fp, &buf, &len), 0);
    EXPECT_STREQ(buf, "one\n");
    // One byte holds just the terminator, so the buffer grows by a step of 256 from the length
    // given, to 257 and not to a rounded 256. The line read is the first one, so the refused calls
    // consumed nothing.
    EXPECT_EQ(len, 257);
    TOV_FREE(buf);
    fclose(fp);
}

TEST_F(Fs, LineReaderDoublingGivesWhatStepsOf256Give)
{
    // The fixed seed makes the files repeatable, and the 40 files of the sanitizer build equal the
    // first 40 of the plain one.
    std::mt19937 rng(5);
#if defined(__SANITIZE_ADDRESS__)
    const int files = 40;
#else
    const int files = 200;
#endif
    for (int f = 0; f < files; f++) {
        std::string text;
        int lines = 1 + (int)(rng() % 12);
        for (int i = 0; i < lines; i++) {
            int kind = (int)(rng() % 4);
            /* Lengths around the 256-byte steps matter most. */
            int n = kind == 0 ? (int)(rng() % 8) : kind == 1 ? 256 * (int)(1 + rng() % 6) - 2 + (int)(rng() % 5)
                                                              : (int)(rng() % 2000);
            for (int k = 0; k < n; k++)
                text += (char)('a' + rng() % 26);
            if (i + 1 < lines || rng() % 2)
                text += '\n';
        }
        write_file(dir / "r", text);
        // About a third of the files start without a buffer, the others with 1 to 600 bytes, so
        // growth also starts from lengths that are not multiples of 256.
        int start_len = (int)(rng() % 3) == 0 ? 0 : 1 + (int)(rng() % 600);
        line_read got[2];
        for (int doubling = 0; doubling < 2; doubling++) {
            tov__fs_test_read_line_doubling(doubling);
            char *buf = nullptr;
            if (start_len > 0) {
                buf = (char *)TOV_MALLOC(start_len);
                buf[0] = '\0';
            }
            got[doubling] = read_lines(dir / "r", buf, start_len);
        }
        tov__fs_test_read_line_doubling(1);
        ASSERT_EQ(got[0].lines, got[1].lines) << f;
        // The reported lengths must agree too: doubling may change how the memory is obtained, but
        // not the length the caller sees.
        ASSERT_EQ(got[0].lens, got[1].lens) << f;
        std::string joined;
        for (const std::string &l : got[1].lines)
            joined += l;
        // Agreement alone could hide an error common to both ways of growing, so the lines joined
        // together must also give back the file.
        ASSERT_EQ(joined, text);
    }
}

/* ---- names and listings ---- */

TEST_F(Fs, MissingOrEmptyWithCaseRepair)
{
    write_file(dir / "data.z", "content");
    write_file(dir / "empty.z", "");
    std::string path = dir / "data.Z";
    // The path is rewritten in place, which is why a writable buffer is passed. The result is 0
    // for a file with content and 1 for a missing or empty one.
    EXPECT_EQ(tov__fs_access_lwr_modify(path.data()), 0);
    EXPECT_EQ(path, dir / "data.z");
    path = dir / "empty.Z";
    EXPECT_EQ(tov__fs_access_lwr_modify(path.data()), 1);
    // The spelling is repaired even though the result is 1, so the changed path does not imply a
    // usable file.
    EXPECT_EQ(path, dir / "empty.z");
    path = dir / "other.Z";
    EXPECT_EQ(tov__fs_access_lwr_modify(path.data()), 1);
    // Neither spelling exists, so the path is left as it was.
    EXPECT_EQ(path, dir / "other.Z");
    path = dir / "data.z";
    EXPECT_EQ(tov__fs_access_lwr_modify(path.data()), 0);
    EXPECT_EQ(tov__fs_access_lwr_modify(nullptr), 1);
    /* A long path is tried whole, never cut. */
    std::string deep = dir.path() + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                       std::string(100, 'f') + "/DATA.Z";
    write_file(deep.substr(0, deep.size() - 1) + "z", "x");
    // Only the last letter is lowered: the file on disk is "DATA.z", which a wholly lowered name
    // would miss. Each component is within the usual limit of 255, so only the total is long.
    EXPECT_EQ(tov__fs_access_lwr_modify(deep.data()), 0);
    EXPECT_EQ(deep.back(), 'z');
}

TEST_F(Fs, FileNameCheck)
{
    // 255 characters is the longest name accepted. Blanks, control characters and bytes beyond
    // ASCII make a name invalid.
    struct row {
        std::string name;
        int valid;
    } rows[] = {{"", 0},           {"a b", 0},     {"a\tb", 0},
                {std::string(255, 'x'), 1}, {std::string(256, 'x'), 0},
                {"name.txt", 1},   {"a\x01", 0},   {"caf\xc3\xa9", 0}};
    for (const row &r : rows)
        EXPECT_EQ(tov__fs_val_filename(r.name.c_str()), r.valid) << r.name;
    // Null gives an error status and not 0, so a caller testing for non-zero alone would take it
    // for valid.
    EXPECT_EQ(tov__fs_val_filename(nullptr), TOV_FS_ERR_ARG);
}

// Copies the names into strings and then releases the library's list, which the leak check of the
// fixture requires. An empty result must come with a null list.
std::vector<std::string> listing(const std::string &path, const char *wild, int type, int *status)
{
    char **list = (char **)1;
    int num = -1;
    *status = tov__fs_dir(path.c_str(), wild, &list, &num, type);
    std::vector<std::string> names;
    for (int i = 0; i < num; i++)
        names.push_back(list[i]);
    if (num == 0) {
        EXPECT_EQ(list, nullptr);
    }
    tov__str_list_text_free(list, num);
    return names;
}

TEST_F(Fs, FolderListingsSortedAndFiltered)
{
    for (const char *f : {"B.STR", "a.str", "c.txt", ".hidden.str"})
        write_file(dir / f, "x");
    mkdir((dir / "sub.str").c_str(), 0755);
    symlink((dir / "gone").c_str(), (dir / "dangling.str").c_str());
    int status = -1;
    using names = std::vector<std::string>;
    // The order is by byte value, so "." sorts before "B" and "B" before "a". The pattern itself
    // ignores case, as "B.STR" matches "*.str".
    EXPECT_EQ(listing(dir.path(), "*.str", 1, &status), (names{".hidden.str", "B.STR", "a.str", "dangling.str"}));
    EXPECT_EQ(status, 0);
    // Type 3 gives the files of type 1 without the names that start with a dot.
    EXPECT_EQ(listing(dir.path(), "*.str", 3, &status), (names{"B.STR", "a.str", "dangling.str"}));
    /* A name the existence test finds missing stays in every listing. */
    EXPECT_EQ(listing(dir.path(), "*", 2, &status), (names{"dangling.str", "sub.str"}));
    EXPECT_EQ(listing(dir.path(), "*", 0, &status),
              (names{".hidden.str", "B.STR", "a.str", "c.txt", "dangling.str", "sub.str"}));
    EXPECT_EQ(listing(dir.path(), "A*", 0, &status), (names{"a.str"}));
    EXPECT_EQ(listing(dir.path(), "*.zip", 0, &status), names{});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing(dir / "missing", "*", 0, &status), names{});
    EXPECT_EQ(status, TOV_FS_ERR_LIST);
    EXPECT_EQ(log_recorder::count_text("file/dir causing error : " + (dir / "missing")), 1);
    EXPECT_EQ(tov__fs_dir(nullptr, "*", nullptr, nullptr, 0), TOV_FS_ERR_ARG);

    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The working folder belongs to the whole process, so it is put back below before later tests
    // use relative paths.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(std::string(tov__fs_getcwd()), run_oracle("pwd -P"));
    ASSERT_EQ(chdir(here), 0);
}

} // namespace
