/*
 * Compressed buffers and gzip members on 64 MB of board-like text and of
 * random bytes, at level 6, against zlib's own one-shot calls in the same
 * run:
 *   tov__compress_gzip_buffer (verify off, then on)  vs  compress2
 *   tov__compress_gunzip_buffer                       vs  uncompress
 *   tov__compress_write_gzbuffer                      vs  one raw deflate stream
 *   tov__compress_read_gzbuffer                       vs  one raw inflate stream
 * and, since a member's CRC-32 must be computed and checked, also against
 * zlib's own gzip stream (deflate and inflate with window bits 31, which
 * compute and check the same CRC-32).  Throughput is counted in uncompressed
 * bytes.
 */
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tov/tov_compress.h"

namespace {

// The size, 67,108,864 bytes, stays below the int limit, which matters because the tov calls take
// their lengths as int. It also fits zlib's uInt avail_in, so a single deflate or inflate call can
// be given the whole input.
constexpr size_t kInput = 64u << 20;
constexpr int kLevel = 6;

// Each kind is built on its first request and kept in a static string; later calls return the same
// bytes. The benchmarks call this before their timed loop, so the generation is not measured.
// Callers pass 0 for text and 1 for random bytes.
const std::string &input(int kind)
{
    static std::string text, random;
    std::string &out = kind == 0 ? text : random;
    if (!out.empty())
        return out;
    // The fixed seed makes repeated runs of one build compress the same data, so their times and
    // ratios can be compared.
    std::mt19937 rng(42);
    // The loop can overshoot kInput by part of a line. The longest line, such as
    // X399999Y299999D03*, has 19 bytes with its newline, so at most 18 bytes go over and the 64
    // spare ones avoid a reallocation.
    out.reserve(kInput + 64);
    char line[96];
    while (out.size() < kInput) {
        if (kind == 1) {
            uint32_t v = rng();
            out.append((const char *)&v, 4);
            continue;
        }
        // One line in eight is a net comment, one in eight a tool selection, and the remaining six
        // are coordinates, whose digits vary while the letters around them repeat.
        switch (rng() % 8) {
        case 0:
            snprintf(line, sizeof line, "G04 net %u*\n", (unsigned)(rng() % 5000));
            break;
        case 1:
            snprintf(line, sizeof line, "D%u*\n", 10 + (unsigned)(rng() % 90));
            break;
        default:
            snprintf(line, sizeof line, "X%06uY%06uD0%u*\n", (unsigned)(rng() % 400000),
                     (unsigned)(rng() % 300000), 1 + (unsigned)(rng() % 3));
        }
        out += line;
    }
    // Cuts the last text line short so that both kinds have exactly kInput bytes. Random data
    // arrives 4 bytes at a time and already ends there.
    out.resize(kInput);
    return out;
}

// One output buffer shared by the compressing benchmarks, each of which overwrites what the last
// one left. The decoding benchmarks borrow only its size and keep their compressed data in a
// vector of their own.
std::vector<char> &room()
{
    // Room for input that does not shrink: 67,108,864 + 671,088 + 1,048,576 = 68,828,528 bytes.
    // zlib's bound for compress2 adds only about 20 KB to this input. The vector zeroes itself
    // when built, so its memory is touched before any timing starts.
    static std::vector<char> out(kInput + kInput / 100 + (1 << 20));
    return out;
}

const char *kind_name(int kind)
{
    return kind == 0 ? "text" : "random";
}

void BM_GzipBuffer(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    unsigned char verify = (unsigned char)state.range(1);
    std::vector<char> &out = room();
    int len = 0;
    for (auto _ : state) {
        if (tov__compress_gzip_buffer(kLevel, verify, in.data(), (int)in.size(), (int)out.size(),
                                      out.data(), &len) != 0)
            state.SkipWithError("compression failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    // The ratio is compressed over uncompressed size, so 0.25 would mean a quarter of the input
    // and smaller is better. It uses the length left by the last iteration.
    state.SetLabel(std::string(kind_name((int)state.range(0))) + (verify ? " verify" : "") +
                   " ratio " + std::to_string((double)len / in.size()));
}

void BM_Compress2(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    std::vector<char> &out = room();
    uLongf len = 0;
    for (auto _ : state) {
        // compress2 reads len as the room available and overwrites it with the size written.
        // Without this reset a second iteration would be offered only the first one's compressed
        // size as room.
        len = (uLongf)out.size();
        if (compress2((Bytef *)out.data(), &len, (const Bytef *)in.data(), (uLong)in.size(),
                      kLevel) != Z_OK)
            state.SkipWithError("compress2 failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.SetLabel(kind_name((int)state.range(0)));
}

void BM_GunzipBuffer(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    std::vector<char> comp(room().size());
    int comp_len = 0;
    // Compressed once, ahead of the loop, so that only decoding is timed.
    tov__compress_gzip_buffer(kLevel, 0, in.data(), (int)in.size(), (int)comp.size(), comp.data(),
                              &comp_len);
    std::vector<char> out(in.size());
    int len = 0;
    for (auto _ : state) {
        if (tov__compress_gunzip_buffer(comp.data(), comp_len, (int)out.size(), out.data(), &len) !=
            0)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.SetLabel(kind_name((int)state.range(0)));
}

void BM_Uncompress(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    std::vector<char> comp(room().size());
    uLongf comp_len = (uLongf)comp.size();
    // uncompress needs the zlib wrapper that compress2 writes, so this peer decodes its own stream
    // rather than the one made for BM_GunzipBuffer.
    compress2((Bytef *)comp.data(), &comp_len, (const Bytef *)in.data(), (uLong)in.size(), kLevel);
    std::vector<char> out(in.size());
    for (auto _ : state) {
        // In and out again: the capacity on entry, the decoded size on return, hence set afresh in
        // each iteration.
        uLongf len = (uLongf)out.size();
        if (uncompress((Bytef *)out.data(), &len, (const Bytef *)comp.data(), comp_len) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.SetLabel(kind_name((int)state.range(0)));
}

void BM_WriteGzbuffer(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    std::vector<char> &out = room();
    int len = 0;
    for (auto _ : state) {
        if (tov__compress_write_gzbuffer(kLevel, in.data(), (int)in.size(), (int)out.size(),
                                         out.data(), &len) != 0)
            state.SkipWithError("member failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.SetLabel(kind_name((int)state.range(0)));
}

/* One raw deflate stream (window bits -15), or one gzip stream (31), over
 * the whole input. */
int raw_deflate(const std::string &in, std::vector<char> &out, size_t *len, int window_bits = -15)
{
    z_stream strm;
    // Zeroing must come before the init call: null zalloc, zfree and opaque fields tell zlib to
    // use its default allocator.
    memset(&strm, 0, sizeof strm);
    // The magnitude 15 selects a 32 KB window. A negative value leaves out header and trailer,
    // while adding 16 (15 + 16 = 31) asks for the gzip wrapper. Memory level 8 and the default
    // strategy are what plain deflateInit uses, so the settings match compress2 apart from the
    // wrapper.
    if (deflateInit2(&strm, kLevel, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    strm.next_in = (Bytef *)in.data();
    strm.avail_in = (uInt)in.size();
    strm.next_out = (Bytef *)out.data();
    strm.avail_out = (uInt)out.size();
    // There is no loop to supply more output space, so everything must fit in out at once. Only
    // then does Z_FINISH return Z_STREAM_END; any other result is reported as -1.
    int err = deflate(&strm, Z_FINISH);
    *len = strm.total_out;
    // Setup and release of the stream happen inside this function, so the callers' timings include
    // them, as they do for the one-shot compress2.
    deflateEnd(&strm);
    return err == Z_STREAM_END ? 0 : -1;
}

void BM_RawDeflate(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    std::vector<char> &out = room();
    size_t len = 0;
    for (auto _ : state) {
        if (raw_deflate(in, out, &len) != 0)
            state.SkipWithError("deflate failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.SetLabel(kind_name((int)state.range(0)));
}

void BM_ReadGzbuffer(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    std::vector<char> member(room().size());
    int member_len = 0;
    // The member is prepared outside the timed loop by the matching writer, and the output vector
    // below holds exactly the original length.
    tov__compress_write_gzbuffer(kLevel, in.data(), (int)in.size(), (int)member.size(),
                                 member.data(), &member_len);
    std::vector<char> out(in.size());
    int len = 0;
    for (auto _ : state) {
        if (tov__compress_read_gzbuffer(member.data(), member_len, (int)out.size(), out.data(),
                                        &len) != 0)
            state.SkipWithError("member read failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.SetLabel(kind_name((int)state.range(0)));
}

/* range(1): 0 raw deflate, 1 gzip stream (CRC-32 checked by zlib). */
void BM_RawInflate(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    // The same value goes to raw_deflate and inflateInit2, because the reader must expect the
    // wrapper that the writer produced.
    int window_bits = state.range(1) ? 31 : -15;
    std::vector<char> comp(room().size());
    size_t comp_len = 0;
    raw_deflate(in, comp, &comp_len, window_bits);
    std::vector<char> out(in.size());
    for (auto _ : state) {
        z_stream strm;
        memset(&strm, 0, sizeof strm);
        // A new stream is opened and closed in every iteration, so its setup counts towards the
        // time, as it does inside uncompress.
        inflateInit2(&strm, window_bits);
        strm.next_in = (Bytef *)comp.data();
        strm.avail_in = (uInt)comp_len;
        strm.next_out = (Bytef *)out.data();
        strm.avail_out = (uInt)out.size();
        // One call is enough, since all the input is present and out has the full decoded size. In
        // gzip mode Z_STREAM_END also means that the trailer's CRC-32 and length matched; a raw
        // stream carries no such check.
        if (inflate(&strm, Z_NO_FLUSH) != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        inflateEnd(&strm);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.SetLabel(std::string(kind_name((int)state.range(0))) +
                   (state.range(1) ? " gzip stream" : " raw"));
}

void BM_GzipDeflate(benchmark::State &state)
{
    const std::string &in = input((int)state.range(0));
    std::vector<char> &out = room();
    size_t len = 0;
    for (auto _ : state) {
        // 31 selects the gzip wrapper, so zlib computes a CRC-32 here just as a gzip member
        // requires.
        if (raw_deflate(in, out, &len, 31) != 0)
            state.SkipWithError("deflate failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.SetLabel(std::string(kind_name((int)state.range(0))) + " gzip stream");
}

/* Ours and the peer side by side for each input. */
BENCHMARK(BM_GzipBuffer)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GunzipBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGzbuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGzbuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The pairs are input kind, then wrapper: both kinds run raw first and then as gzip streams.
BENCHMARK(BM_RawInflate)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
