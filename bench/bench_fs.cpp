/*
 * Whole-file operations on a 256 MB file against a plain read/write loop
 * with the same 64 KB buffer in the same run, and the line reader on one
 * 10 MB line and on 10^6 short lines (its block grown by doubling, and by
 * 256 bytes a step as the reader's length is).
 *
 * The files live in $TMPDIR (else /tmp) and are removed at the end; they are
 * read from the page cache after the first pass, by ours and the peer alike.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tov/tov_fs.h"
#include "tov/tov_mem.h"

namespace {

// A multiple of the 1 MB block big_file writes, 256 blocks in all, so the file comes out at
// exactly this length. The byte rates below are worked out from this constant, not from the file's
// size.
constexpr long long kBigBytes = 256LL << 20;
constexpr int kChunk = 65536;

// The folder is made on the first call and its name kept for the rest of the run, so every helper
// builds paths in the same place. If mkdtemp fails the name stays empty and the next call tries
// again.
std::string scratch_folder()
{
    static std::string folder;
    if (folder.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/benchfsXXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable copy that ends in a null
        // byte.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr)
            folder = buf.data();
    }
    return folder;
}

std::string big_file(const char *name)
{
    std::string path = scratch_folder() + "/" + name;
    // A file made by an earlier benchmark is reused, so only the first caller pays for writing it,
    // and does so before its timed loop.
    if (access(path.c_str(), F_OK) == 0)
        return path;
    FILE *fp = fopen(path.c_str(), "wb");
    std::vector<char> block(1 << 20);
    uint32_t x = 12345;
    for (long long done = 0; done < kBigBytes; done += (long long)block.size()) {
        // The fixed seed gives the same bytes in every run, and x carries on from block to block
        // so the blocks differ. The top byte is taken because the low bits of such a generator
        // repeat quickly; the lowest merely alternates.
        for (char &c : block) {
            x = x * 1103515245u + 12345u;
            c = (char)(x >> 24);
        }
        fwrite(block.data(), 1, block.size(), fp);
    }
    fclose(fp);
    return path;
}

/* ---- the peer: plain loops with the same buffer ---- */

void plain_copy(const char *from, const char *to)
{
    static char buf[kChunk];
    int in = open(from, O_RDONLY);
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0664);
    ssize_t n;
    // Ends at end of file (0), on a read error (negative) or on a short write.
    while ((n = read(in, buf, kChunk)) > 0)
        if (write(out, buf, (size_t)n) != n)
            break;
    close(in);
    close(out);
}

int plain_compare(const char *a, const char *b)
{
    static char b1[kChunk], b2[kChunk];
    int f1 = open(a, O_RDONLY), f2 = open(b, O_RDONLY);
    int same = 0;
    for (;;) {
        ssize_t n1 = read(f1, b1, kChunk), n2 = read(f2, b2, kChunk);
        // Equal counts of -1 must stop here too, or memcmp would be given a huge size. Unequal
        // counts, as when one file ends first, leave same at 0.
        if (n1 != n2 || n1 < 0)
            break;
        if (n1 == 0) {
            same = 1;
            break;
        }
        if (memcmp(b1, b2, (size_t)n1) != 0)
            break;
    }
    close(f1);
    close(f2);
    return same;
}

int plain_checksum(const char *path)
{
    // Bytes count as signed, so 0xFF adds -1: the bytes 01 FF sum to 0. Adding in uint32_t makes
    // wraparound well defined.
    static signed char buf[kChunk];
    int fd = open(path, O_RDONLY);
    uint32_t sum = 0;
    ssize_t n;
    while ((n = read(fd, buf, kChunk)) > 0)
        for (ssize_t i = 0; i < n; i++)
            sum += (uint32_t)(int32_t)buf[i];
    close(fd);
    return (int)sum;
}

void BM_CopyFile(benchmark::State &state)
{
    std::string src = big_file("big"), dst = scratch_folder() + "/copy";
    for (auto _ : state) {
        if (state.range(0))
            tov__fs_copy_file(src.c_str(), dst.c_str());
        else
            plain_copy(src.c_str(), dst.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kBigBytes);
    state.SetLabel(state.range(0) ? "tov__fs_copy_file" : "plain read/write loop");
}
BENCHMARK(BM_CopyFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_CompareFiles(benchmark::State &state)
{
    std::string a = big_file("big"), b = scratch_folder() + "/copy";
    // The copy is normally left behind by BM_CopyFile; when a filter runs this benchmark alone, it
    // is made here, outside the timing.
    if (access(b.c_str(), F_OK) != 0)
        plain_copy(a.c_str(), b.c_str());
    for (auto _ : state) {
        int same = state.range(0) ? tov__fs_comp_files(a.c_str(), b.c_str())
                                  : plain_compare(a.c_str(), b.c_str());
        benchmark::DoNotOptimize(same);
    }
    // Twice the size, since both files are read in full when they match.
    state.SetBytesProcessed(state.iterations() * 2 * kBigBytes);
    state.SetLabel(state.range(0) ? "tov__fs_comp_files" : "plain read/memcmp loop");
}
BENCHMARK(BM_CompareFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Checksum(benchmark::State &state)
{
    std::string path = big_file("big");
    for (auto _ : state) {
        int sum = 0;
        if (state.range(0))
            tov__fs_file_checksum(path.c_str(), &sum);
        else
            sum = plain_checksum(path.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kBigBytes);
    state.SetLabel(state.range(0) ? "tov__fs_file_checksum" : "plain read/sum loop");
}
BENCHMARK(BM_Checksum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

/* ---- line reader ---- */

std::string line_file(const char *name, bool one_long)
{
    std::string path = scratch_folder() + "/" + name;
    if (access(path.c_str(), F_OK) == 0)
        return path;
    FILE *fp = fopen(path.c_str(), "wb");
    if (one_long) {
        std::string line(10 << 20, 'x');
        fputs(line.c_str(), fp);
        fputc('\n', fp);
    } else {
        for (int i = 0; i < 1000000; i++)
            fprintf(fp, "line %d of a board description file\n", i);
    }
    fclose(fp);
    return path;
}

/* range(0): 1 the library's reader (block grown by doubling), 0 the block
 * grown by 256 bytes a step. */
void read_all_lines(benchmark::State &state, const std::string &path)
{
    // The setting outlives this call, so it is put back to 1 after the loop for whatever runs
    // next.
    tov__fs_test_read_line_doubling((int)state.range(0));
    long long lines = 0;
    for (auto _ : state) {
        FILE *fp = fopen(path.c_str(), "rb");
        // Both start empty for each pass and then carry over from line to line, so the growth of
        // the block is timed once per pass.
        char *buf = nullptr;
        int len = 0;
        for (;;) {
            tov__fs_read_line(fp, &buf, &len);
            // An empty string ends the pass; neither test file holds a blank line.
            if (buf[0] == '\0')
                break;
            lines++;
        }
        tov__mem_free(buf, 1, __FILE__, __LINE__);
        fclose(fp);
    }
    tov__fs_test_read_line_doubling(1);
    // The total is divided by the passes: 3000000 lines over 3 passes give 1000000.
    state.counters["lines"] = (double)lines / (double)state.iterations();
    state.SetLabel(state.range(0) ? "block doubled" : "block grown by 256");
}

void BM_ReadLineLong(benchmark::State &state)
{
    read_all_lines(state, line_file("long_line", true));
}
BENCHMARK(BM_ReadLineLong)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadLineShort(benchmark::State &state)
{
    read_all_lines(state, line_file("short_lines", false));
}
BENCHMARK(BM_ReadLineShort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

/* The plain C library's getline on the same files, for scale. */
void BM_GetlinePeer(benchmark::State &state)
{
    // Here the argument picks the file, not the way the block grows.
    std::string path = line_file(state.range(0) ? "long_line" : "short_lines", state.range(0) != 0);
    for (auto _ : state) {
        FILE *fp = fopen(path.c_str(), "rb");
        char *buf = nullptr;
        size_t cap = 0;
        // getline counts the newline, so even a blank line would give 1; only the end or an error
        // gives -1.
        while (getline(&buf, &cap, fp) > 0) {
        }
        free(buf);
        fclose(fp);
    }
    state.SetLabel(state.range(0) ? "getline, one 10 MB line" : "getline, 10^6 short lines");
}
BENCHMARK(BM_GetlinePeer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter left out every benchmark, this call makes the folder, which is then removed
    // again below.
    std::string folder = scratch_folder();
    if (!folder.empty()) {
        // These names must match those used by the benchmarks, as rmdir fails on a folder that
        // still holds a file. Names that were never created just make unlink fail harmlessly.
        for (const char *name : {"big", "copy", "long_line", "short_lines"})
            unlink((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
    return 0;
}
