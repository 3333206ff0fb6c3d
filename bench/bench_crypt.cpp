/*
 * Protected files: write and read throughput (plain bytes per second) for
 * 10 MB and 100 MB of board-like text, byte and text form, with and without
 * in-memory compression, blocks cut at L line ends (set 0, L = 128; set 6,
 * L = 320) or at random lengths.  The key schedule and the block cipher are
 * timed alone, so that the share of the per-block key schedules can be read
 * off: blocks x schedule time / total time (the label gives the blocks).
 *
 * Files live in $TMPDIR (else /tmp) and are removed at the end.
 */
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tov/tov_crypt.h"
#include "tov/tov_mem.h"

namespace {

std::string scratch_file()
{
    static std::string path;
    if (path.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/benchcryptXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr)
            path = std::string(buf.data()) + "/job";
        /* The installation's temporary and system folders of a fresh root. */
        setenv("BRENIC_DIR", buf.data(), 1);
    }
    return path;
}

const std::string &board_text(size_t n)
{
    static std::string text;
    if (text.size() < n) {
        std::mt19937 rng(7);
        char line[96];
        text.reserve(n + 64);
        while (text.size() < n) {
            snprintf(line, sizeof line, "X%06uY%06uD0%u*\n", (unsigned)(rng() % 400000),
                     (unsigned)(rng() % 300000), 1 + (unsigned)(rng() % 3));
            text += line;
        }
    }
    return text;
}

/* range(0): megabytes; range(1): flags; range(2): compression */
void BM_WriteProtected(benchmark::State &state)
{
    size_t n = (size_t)state.range(0) << 20;
    const std::string &text = board_text(n);
    std::string path = scratch_file();
    int flags = (int)state.range(1);
    int compress_flags = state.range(2) ? 0x2000 : 0;
    for (auto _ : state)
        if (tov__fs_write_protected_file(flags, compress_flags, 0, text.data(), (int)n,
                                         path.c_str(), 0) != 0)
            state.SkipWithError("write failed");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
    long long lines = std::count(text.begin(), text.begin() + (long)n, '\n');
    int L = tov_crypt_sets[flags & 0xff].lines;
    state.SetLabel(std::string(flags & TOV_CRYPT_TEXT ? "text" : "byte") +
                   (flags & TOV_CRYPT_RANDOM ? " random" : "") +
                   (compress_flags ? " compressed" : "") + " set " +
                   std::to_string(flags & 0xff) + " blocks~" +
                   std::to_string(flags & TOV_CRYPT_RANDOM ? (long long)n / (36LL * L + 1) + 1
                                                           : lines / L + 1));
}

void BM_ReadProtected(benchmark::State &state)
{
    size_t n = (size_t)state.range(0) << 20;
    const std::string &text = board_text(n);
    std::string path = scratch_file();
    int flags = (int)state.range(1);
    int compress_flags = state.range(2) ? 0x2000 : 0;
    tov__fs_write_protected_file(flags, compress_flags, 0, text.data(), (int)n, path.c_str(), 0);
    for (auto _ : state) {
        char *buf = nullptr;
        int len = 0;
        unsigned char found = 0;
        tov__fs_read_protected_file(0, 0, 0, path.c_str(), &buf, &len, &found);
        if (!found || len != (int)n)
            state.SkipWithError("read failed");
        if (buf != nullptr)
            tov__mem_free(buf, 1, __FILE__, __LINE__);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
    state.SetLabel(std::string(flags & TOV_CRYPT_TEXT ? "text" : "byte") +
                   (flags & TOV_CRYPT_RANDOM ? " random" : "") +
                   (compress_flags ? " compressed" : "") + " set " +
                   std::to_string(flags & 0xff));
}

void BM_KeySchedule(benchmark::State &state)
{
    scratch_file();
    const uint32_t *table = tov__crypt_test_table(0, 3);
    unsigned char key[56];
    for (int i = 0; i < 56; i++)
        key[i] = (unsigned char)(i * 37 + 11);
    tov_crypt_ctx ctx;
    for (auto _ : state) {
        tov_crypt_key_schedule(&ctx, table, key, 16 + (int)(state.iterations() % 41));
        benchmark::DoNotOptimize(ctx.p[0]);
    }
}

void BM_CipherBlocks(benchmark::State &state)
{
    scratch_file();
    const uint32_t *table = tov__crypt_test_table(0, 3);
    unsigned char key[32] = {1, 2, 3};
    tov_crypt_ctx ctx;
    tov_crypt_key_schedule(&ctx, table, key, 32);
    std::vector<unsigned char> buf(1 << 20, 0x5a);
    for (auto _ : state)
        tov_crypt_encrypt_blocks(&ctx, buf.data(), (int)buf.size());
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buf.size());
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int mb : {10, 100}) {
        b->Args({mb, 0x0000, 0});
        b->Args({mb, 0x0100, 0});
        b->Args({mb, 0x0000, 1});
        b->Args({mb, 0x0100, 1});
    }
    b->Args({10, 0x0006, 0});
    b->Args({10, 0x1000, 0});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_WriteProtected)->Apply(sizes);
BENCHMARK(BM_ReadProtected)->Apply(sizes);
BENCHMARK(BM_KeySchedule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CipherBlocks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string path = scratch_file();
    std::string folder = path.substr(0, path.rfind('/'));
    unlink(path.c_str());
    rmdir((folder + "/sys").c_str());
    rmdir(folder.c_str());
    return 0;
}
