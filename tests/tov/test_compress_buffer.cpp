/* Compressed buffers and gzip members in memory, checked against python's
 * zlib and gzip modules and the gzip program; damaged and forged input. */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_compress.h"

namespace {

// Packs memory into compressed buffers (a text header, then zlib streams) and gzip members, reads
// them back and compares the bytes. comp_buffer and gz_member produce the data, decode_exact and
// read_member_exact read it from heap copies, and python or gzip act as a second judge. Inputs
// come from seeded generators, so a run can be repeated. Refusals are told apart by status and by
// the check texts in log_recorder, a record shared between tests, which is why it is cleared
// before counts are taken. The last test damages packed data kDamageRounds times and accepts
// either a refusal or the exact original.
constexpr int kDamageRounds = 10000;

std::string oracle_script()
{
    // Without the variable the script is looked up from the current directory, so the test must
    // then be started at the top of the source tree.
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/tests/tov/compress_oracle.py";
}

std::string oracle(const std::string &args, int *code = nullptr)
{
    // Only the script path is quoted here; args goes to the shell as it is, so callers quote each
    // file name themselves.
    return run_oracle("python3 " + sh_quote(oracle_script()) + " " + args, code);
}

/* Text that looks like a board file: coordinates, apertures, comments. */
std::string board_text(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out;
    char line[96];
    while (out.size() < n) {
        // Of eight draws one gives a comment, one an aperture and six a coordinate line, so the
        // text is repetitive enough to compress well.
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
    // The loop stops at or past n, so the last line is usually cut in the middle; callers rely on
    // exactly n bytes. For n = 0 the loop never runs and the text is empty.
    out.resize(n);
    return out;
}

// Noise hardly compresses, so it exercises the case where the packed data is no smaller than the
// input.
std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto &c : out)
        c = (char)(rng() & 0xff);
    return out;
}

/* Room that any input of n bytes fits in, header and trailer included. */
int room_for(size_t n)
{
    // Noise can grow when packed, hence the hundredth on top, and the constant covers tiny inputs:
    // 300000 bytes get 307096, 0 bytes get 4096.
    return (int)(n + n / 100 + 4096);
}

// Packs with the verify argument set to 1, so the writer also reads its own result back. A failure
// gives an empty string, which cannot be mistaken for a result because even empty input produces a
// header; pass status to learn the code.
std::string comp_buffer(const std::string &in, int level = -1, int *status = nullptr)
{
    std::string out(room_for(in.size()), '\0');
    int len = 0;
    int st = tov__compress_gzip_buffer(level, 1, in.data(), (int)in.size(), (int)out.size(),
                                       out.data(), &len);
    if (status != nullptr)
        *status = st;
    out.resize(st == 0 ? len : 0);
    return out;
}

// A failed write is reported here as a test failure, so callers use the member without checking a
// status.
std::string gz_member(const std::string &in, int level = -1)
{
    std::string out(room_for(in.size()), '\0');
    int len = 0;
    EXPECT_EQ(tov__compress_write_gzbuffer(level, in.data(), (int)in.size(), (int)out.size(),
                                           out.data(), &len),
              0);
    out.resize(len);
    return out;
}

/* Decodes a compressed buffer from an allocation of exactly its length. */
int decode_exact(const std::string &comp, int room, std::string *out)
{
    std::unique_ptr<char[]> exact(new char[comp.size() + 1]);
    memcpy(exact.get(), comp.data(), comp.size());
    // The string keeps at least one byte, so a zero or negative room can be passed on while data()
    // still points at real storage.
    out->assign(room > 0 ? room : 1, '\0');
    // If a call reported success without setting the length, -1 would turn into a huge size and
    // the resize below would throw instead of hiding it.
    int len = -1;
    int st = tov__compress_gunzip_buffer(exact.get(), (int)comp.size(), room, out->data(), &len);
    out->resize(st == 0 ? len : 0);
    return st;
}

int read_member_exact(const std::string &comp, int room, std::string *out)
{
    // The heap block ends with the last byte of the member, so a memory checker can notice a read
    // past it, which spare capacity in a std::string could hide.
    std::unique_ptr<char[]> exact(new char[comp.size()]);
    memcpy(exact.get(), comp.data(), comp.size());
    out->assign(room > 0 ? room : 1, '\0');
    int len = -1;
    int st = tov__compress_read_gzbuffer(exact.get(), (int)comp.size(), room, out->data(), &len);
    out->resize(st == 0 ? len : 0);
    return st;
}

class CompressBuffer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        // Tests expect exact numbers of recorded checks, so records left by an earlier test would
        // break them.
        log_recorder::clear();
    }
    scratch_dir dir;
};

TEST_F(CompressBuffer, HeaderOfAHundredBytes)
{
    std::string in = board_text(100, 1);
    std::string comp = comp_buffer(in);
    ASSERT_FALSE(comp.empty());
    // The marker takes 23 characters, "01.00 " 6, "100" 3 and "# " 2, which makes the 34 compared
    // here.
    EXPECT_EQ(comp.substr(0, 34), "#@COMPRESSED BUFFER VER01.00 100# ");
    unsigned char is_comp = 9;
    int orig = 0;
    // The test call gets no length, so the text is ended with a zero. Forty bytes hold the whole
    // 34-byte header and a little of the stream after it.
    std::string terminated = comp.substr(0, 40) + '\0';
    ASSERT_EQ(tov__compress_test_buffer(terminated.c_str(), &is_comp, &orig), 0);
    EXPECT_EQ(is_comp, 1);
    EXPECT_EQ(orig, 100);
    ASSERT_EQ(tov__compress_test_buffer("plain text of a job", &is_comp, &orig), 0);
    EXPECT_EQ(is_comp, 0);
}

/* Piece sizes seen by python's zlib, one decompressobj per stream. */
TEST_F(CompressBuffer, PiecesDecodeWithPythonZlib)
{
    // A piece takes 65536 bytes while at least 16384 would remain; a smaller rest joins the last
    // piece. So 81919 stays whole, 81920 splits into 65536 and 16384, and 131172 ends with 65536 +
    // 100 = 65636.
    struct {
        size_t length;
        std::vector<int> pieces;
    } cases[] = {
        {65536 + 16383, {81919}},
        {65536 + 16384, {65536, 16384}},
        {131072 + 100, {65536, 65636}},
        {300000, {65536, 65536, 65536, 65536, 37856}},
        {1, {1}},
    };
    /* One python run for every case. */
    std::string args, expected;
    std::vector<std::string> inputs;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const auto &c = cases[k];
        // Odd lengths (81919 and 1) get noise and even ones get text, so both kinds pass through
        // the piece rule.
        inputs.push_back(c.length % 2 ? random_bytes(c.length, 7) : board_text(c.length, 7));
        std::string comp = comp_buffer(inputs.back());
        ASSERT_FALSE(comp.empty()) << c.length;
        std::string back;
        EXPECT_EQ(decode_exact(comp, (int)c.length, &back), 0);
        EXPECT_TRUE(back == inputs.back());
        write_file(dir / ("comp" + std::to_string(k)), comp);
        args += " " + sh_quote(dir / ("comp" + std::to_string(k))) + " " +
                sh_quote(dir / ("plain" + std::to_string(k)));
        // The listing must hold, for each file, the header, one line per piece size and a closing
        // "--".
        expected += "#@COMPRESSED BUFFER VER01.00 " + std::to_string(c.length) + "# \n";
        for (int p : c.pieces)
            expected += std::to_string(p) + "\n";
        expected += "--\n";
    }
    int code = -1;
    std::string listing = oracle("streams" + args, &code);
    ASSERT_EQ(code, 0) << listing;
    // The captured listing comes without its final newline, so one is added before comparing.
    EXPECT_EQ(listing + "\n", expected);
    for (size_t k = 0; k < inputs.size(); k++)
        EXPECT_TRUE(read_file(dir / ("plain" + std::to_string(k))) == inputs[k]) << k;
}

TEST_F(CompressBuffer, LevelsAndRoom)
{
    std::string in = board_text(200000, 3);
    // A negative level stands for the default, which gives the same bytes as level 6. Level 1 must
    // differ, or the level would not be reaching zlib.
    EXPECT_EQ(comp_buffer(in, -5), comp_buffer(in, 6));
    EXPECT_NE(comp_buffer(in, 1), comp_buffer(in, 6));
    for (int level = 0; level <= 8; level++) {
        std::string back;
        ASSERT_EQ(decode_exact(comp_buffer(in, level), (int)in.size(), &back), 0) << level;
        EXPECT_TRUE(back == in) << level;
    }
    int status = 0;
    log_recorder::clear();
    // Level 9 is valid for zlib itself but above the limit of 8 here, and it is refused rather
    // than lowered.
    EXPECT_TRUE(comp_buffer(in, 9, &status).empty());
    EXPECT_EQ(status, TOV_COMPRESS_ERR);
    EXPECT_EQ(log_recorder::count_check("level <= 8"), 1);
    EXPECT_TRUE(comp_buffer(in, 100, &status).empty());
    EXPECT_EQ(status, TOV_COMPRESS_ERR);

    /* Exactly the room needed, then one byte less, for both writers. */
    std::string comp = comp_buffer(in);
    // comp was written with verification and this call runs without it; the equal length shows
    // that verifying adds nothing to the output.
    std::vector<char> out(comp.size());
    int len = 0;
    EXPECT_EQ(tov__compress_gzip_buffer(-1, 0, in.data(), (int)in.size(), (int)out.size(),
                                        out.data(), &len),
              0);
    EXPECT_EQ(len, (int)comp.size());
    EXPECT_EQ(tov__compress_gzip_buffer(-1, 0, in.data(), (int)in.size(), (int)out.size() - 1,
                                        out.data(), &len),
              TOV_COMPRESS_ERR);
    std::string member = gz_member(in);
    out.assign(member.size(), 0);
    EXPECT_EQ(tov__compress_write_gzbuffer(-1, in.data(), (int)in.size(), (int)out.size(),
                                           out.data(), &len),
              0);
    EXPECT_EQ(tov__compress_write_gzbuffer(-1, in.data(), (int)in.size(), (int)out.size() - 1,
                                           out.data(), &len),
              TOV_COMPRESS_ERR);
    // Nine bytes cannot hold even the fixed 10-byte gzip header.
    EXPECT_EQ(tov__compress_write_gzbuffer(-1, in.data(), (int)in.size(), 9, out.data(), &len),
              TOV_COMPRESS_ERR);

    /* A reader room one byte below the length fails before decoding. */
    std::string back(in.size(), 'u');
    EXPECT_EQ(tov__compress_gunzip_buffer(comp.data(), (int)comp.size(), (int)in.size() - 1,
                                          back.data(), &len),
              TOV_COMPRESS_ERR);
    EXPECT_EQ(back, std::string(in.size(), 'u'));
    EXPECT_EQ(log_recorder::count_check("orig_buffer_size <= decp_buffer_alloc"), 1);
}

TEST_F(CompressBuffer, ZeroLengthAndBadArguments)
{
    char out[256];
    int len = 0;
    ASSERT_EQ(tov__compress_gzip_buffer(-1, 0, "", 0, sizeof out, out, &len), 0);
    std::string comp(out, len);
    // The header is two characters shorter than for 100 bytes, because the length is the single
    // digit 0: 23 + 6 + 1 + 2 = 32.
    EXPECT_EQ(comp.substr(0, 32), "#@COMPRESSED BUFFER VER01.00 0# ");
    /* One empty zlib stream follows. */
    std::string empty_stream = comp.substr(32);
    // The four bytes are spare room; uncompress replaces dest_len with the number it decoded,
    // which must be 0.
    uLongf dest_len = 4;
    Bytef dest[4];
    EXPECT_EQ(uncompress(dest, &dest_len, (const Bytef *)empty_stream.data(),
                         (uLong)empty_stream.size()),
              Z_OK);
    EXPECT_EQ(dest_len, 0u);
    /* The reader refuses a length of 0, so verifying fails. */
    log_recorder::clear();
    EXPECT_EQ(tov__compress_gzip_buffer(-1, 1, "", 0, sizeof out, out, &len), TOV_COMPRESS_ERR);
    EXPECT_EQ(log_recorder::count_check("length > 0"), 1);

    // The nine calls that follow must leave one check record each, which the total of 9 verifies;
    // adding a call here means raising that number.
    log_recorder::clear();
    EXPECT_EQ(tov__compress_gzip_buffer(-1, 0, "abc", -1, sizeof out, out, &len), TOV_COMPRESS_ERR);
    EXPECT_EQ(tov__compress_gzip_buffer(-1, 0, "abc", 3, -1, out, &len), TOV_COMPRESS_ERR);
    EXPECT_EQ(tov__compress_gzip_buffer(-1, 0, nullptr, 3, sizeof out, out, &len),
              TOV_COMPRESS_ERR);
    // The header for "abc" alone takes 32 bytes, so a room of 20 fails before any compressed data
    // could fit.
    EXPECT_EQ(tov__compress_gzip_buffer(-1, 0, "abc", 3, 20, out, &len), TOV_COMPRESS_ERR);
    EXPECT_EQ(tov__compress_gunzip_buffer(out, -5, sizeof out, out, &len), TOV_COMPRESS_ERR);
    EXPECT_EQ(tov__compress_gunzip_buffer(nullptr, 5, sizeof out, out, &len), TOV_COMPRESS_ERR);
    EXPECT_EQ(tov__compress_write_gzbuffer(-1, "abc", -3, sizeof out, out, &len),
              TOV_COMPRESS_ERR);
    EXPECT_EQ(tov__compress_read_gzbuffer(out, 9, sizeof out, out, &len), TOV_COMPRESS_ERR);
    // Twenty bytes is the size of an empty gzip member (10 header, 2 deflate, 8 trailer), so here
    // the negative room is what is wrong, not the length.
    EXPECT_EQ(tov__compress_read_gzbuffer(out, 20, -1, out, &len), TOV_COMPRESS_ERR);
    EXPECT_EQ(log_recorder::checks().size(), 9u);
    unsigned char is_comp = 0;
    EXPECT_EQ(tov__compress_test_buffer(nullptr, &is_comp, &len), TOV_COMPRESS_ERR);
    /* Not a compressed buffer at all. */
    log_recorder::clear();
    const char plain[] = "X000100Y000200D01*\nX000300Y000400D01*\n";
    // tov__compress_test_buffer answers plain text with status 0 and a cleared flag, but the
    // reader has nothing to decode and turns the same answer into an error.
    EXPECT_EQ(tov__compress_gunzip_buffer(plain, (int)strlen(plain), sizeof out, out, &len),
              TOV_COMPRESS_ERR);
    EXPECT_EQ(log_recorder::count_check("compressed"), 1);
}

/* Headers: what reads, what is refused, and that nothing past the header's
 * longest form (or a terminating zero) is read. */
TEST_F(CompressBuffer, HeaderParsing)
{
    // After these 23 characters come a version of 1 to 9 characters, a space, a length of up to 10
    // characters and '#'. Anything that breaks this form fails "fields == 2", including a plus
    // sign or 2147483648, one above INT_MAX. A minus sign does parse, so -7 fails later, at
    // "length > 0". Leading zeros stay decimal: 0012 is 12. Without the full marker the text
    // counts as plain, which is no error.
    const std::string m = "#@COMPRESSED BUFFER VER";
    struct {
        std::string text;
        int status;
        int is_comp;
        int orig;
        const char *check;
    } cases[] = {
        {m + "01.00 100# ", 0, 1, 100, nullptr},
        {m + "123456789 2147483647#", 0, 1, INT_MAX, nullptr},
        {m + "x 0012# ", 0, 1, 12, nullptr},
        {m + "01.00 2147483648# ", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + "01.00 12345678901# ", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + "1234567890 5# ", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + " 5# ", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + "01.00 # ", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + "01.00 +5# ", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + "01.00 5 ", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + "01.00 5", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + "01.00", TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m, TOV_COMPRESS_ERR, 1, 0, "fields == 2"},
        {m + "01.00 0# ", TOV_COMPRESS_ERR, 1, 0, "length > 0"},
        {m + "01.00 -7# ", TOV_COMPRESS_ERR, 1, 0, "length > 0"},
        {m.substr(0, 22), 0, 0, 0, nullptr},
        {"#@COMPRESSED buffer VER01.00 5# ", 0, 0, 0, nullptr},
        {"", 0, 0, 0, nullptr},
    };
    for (const auto &c : cases) {
        log_recorder::clear();
        /* An allocation of exactly the text and its zero. */
        std::unique_ptr<char[]> exact(new char[c.text.size() + 1]);
        memcpy(exact.get(), c.text.c_str(), c.text.size() + 1);
        // Neither 9 nor -1 is an expected answer, so a result that was never written shows up.
        unsigned char is_comp = 9;
        int orig = -1;
        EXPECT_EQ(tov__compress_test_buffer(exact.get(), &is_comp, &orig), c.status) << c.text;
        EXPECT_EQ(is_comp, c.is_comp) << c.text;
        // The length is compared just for headers that read well; refused and plain texts promise
        // nothing about it.
        if (c.status == 0 && c.is_comp) {
            EXPECT_EQ(orig, c.orig) << c.text;
        }
        if (c.check != nullptr)
            EXPECT_EQ(log_recorder::count_check(c.check), 1) << c.text;
        else
            EXPECT_TRUE(log_recorder::checks().empty()) << c.text;
    }
    /* Forty-four bytes without any zero: the longest header form is read and
     * not a byte more. */
    std::string longest = m + "123456789 1234567890";
    // The text so far has 43 characters (23 + 9 + 1 + 10), so one '7' lands where the '#' would
    // have to be and the header is refused. Reading on to look for a '#' would leave the 44-byte
    // block.
    longest += std::string(44 - longest.size(), '7');
    ASSERT_EQ(longest.size(), 44u);
    std::unique_ptr<char[]> unterminated(new char[44]);
    memcpy(unterminated.get(), longest.data(), 44);
    unsigned char is_comp = 0;
    int orig = 0;
    EXPECT_EQ(tov__compress_test_buffer(unterminated.get(), &is_comp, &orig), TOV_COMPRESS_ERR);
    // The 19 characters replace the version and length after the marker. The '#' now follows
    // 12345678, and the bytes behind it no longer matter.
    memcpy(unterminated.get() + 23, "12345678 12345678#3", 19);
    EXPECT_EQ(tov__compress_test_buffer(unterminated.get(), &is_comp, &orig), 0);
    EXPECT_EQ(orig, 12345678);
    /* The reader bounds the header by the length it is given. */
    std::string comp = comp_buffer(board_text(1000, 5));
    std::string back;
    // The header for 1000 bytes is 35 long. The cuts end inside the marker, right after it, after
    // the first digit, before the '#', after the '#', and after the whole header with no stream
    // behind it.
    for (int cut : {10, 23, 30, 33, 34, 35})
        EXPECT_EQ(decode_exact(comp.substr(0, cut), 2000, &back), TOV_COMPRESS_ERR) << cut;
}

TEST_F(CompressBuffer, GzipMembersAgainstGzipAndPython)
{
    std::string py_args;
    std::vector<std::string> small_inputs;
    // Lengths up to 81919 stay in one piece, which is what gzip and python can decode; 81920 would
    // already split.
    for (size_t length : {(size_t)0, (size_t)1, (size_t)5000, (size_t)81919}) {
        std::string in = board_text(length, (unsigned)length);
        std::string name = "m" + std::to_string(length);
        write_file(dir / (name + ".gz"), gz_member(in));
        int code = -1;
        run_oracle("gzip -dc " + sh_quote(dir / (name + ".gz")) + " > " +
                       sh_quote(dir / (name + ".gzip")),
                   &code);
        EXPECT_EQ(code, 0) << length;
        EXPECT_TRUE(read_file(dir / (name + ".gzip")) == in) << length;
        py_args += " " + sh_quote(dir / (name + ".gz")) + " " + sh_quote(dir / (name + ".py"));
        small_inputs.push_back(in);
    }
    int py_code = -1;
    // Python is started once for all members, so its outputs are compared in a second loop.
    oracle("gunzip" + py_args, &py_code);
    EXPECT_EQ(py_code, 0);
    for (const auto &in : small_inputs)
        EXPECT_TRUE(read_file(dir / ("m" + std::to_string(in.size()) + ".py")) == in) << in.size();

    /* A larger member has several pieces: only our reader takes them all;
     * its trailer is python's CRC-32 and the length. */
    std::string in = random_bytes(100000, 11) + board_text(150000, 12);
    std::string member = gz_member(in);
    write_file(dir / "in", in);
    std::string trailer = oracle("trailer " + sh_quote(dir / "in"));
    unsigned long crc = 0, len = 0;
    ASSERT_EQ(sscanf(trailer.c_str(), "%lu %lu", &crc, &len), 2);
    // The last eight bytes are the CRC-32 and then the length, both with the lowest byte first.
    const unsigned char *t = (const unsigned char *)member.data() + member.size() - 8;
    // The top byte is widened before the shift, since as an int a value of 128 or more shifted by
    // 24 would run into the sign bit.
    EXPECT_EQ(crc, (unsigned long)t[0] | (t[1] << 8) | (t[2] << 16) | ((unsigned long)t[3] << 24));
    EXPECT_EQ(len, (unsigned long)t[4] | (t[5] << 8) | (t[6] << 16) | ((unsigned long)t[7] << 24));
    std::string back;
    ASSERT_EQ(read_member_exact(member, (int)in.size(), &back), 0);
    EXPECT_TRUE(back == in);
    int orig = 0;
    EXPECT_EQ(tov__compress_gzbuffer_orig_size(member.data(), (int)member.size(), &orig), 0);
    EXPECT_EQ(orig, (int)in.size());
    std::string small = gz_member(board_text(1000, 2));
    EXPECT_EQ(tov__compress_gzbuffer_orig_size(small.data(), (int)small.size(), &orig), 0);
    EXPECT_EQ(orig, 1000);
    // Six bytes are too few for a member, yet orig is still filled from the last four, 3 4 5 6
    // with the lowest first. A caller must therefore go by the status, not by orig.
    EXPECT_EQ(tov__compress_gzbuffer_orig_size("\1\2\3\4\5\6", 6, &orig), TOV_COMPRESS_ERR);
    EXPECT_EQ(orig, 0x06050403);

    /* gzip's own file, with the stored name (flag 8). */
    write_file(dir / "named.txt", in);
    int code = -1;
    run_oracle("cd " + sh_quote(dir.path()) + " && gzip -c named.txt > named.gz", &code);
    ASSERT_EQ(code, 0);
    std::string named = read_file(dir / "named.gz");
    // Makes sure the file really carries a stored name, as otherwise the reader's skipping of that
    // field would go untested.
    ASSERT_TRUE(named.size() > 10 && (named[3] & 8));
    ASSERT_EQ(read_member_exact(named, (int)in.size(), &back), 0);
    EXPECT_TRUE(back == in);

    /* Two members back to back: the first is decoded, the second's header
     * is read as deflate data and fails. */
    log_recorder::clear();
    std::string two = small + small;
    EXPECT_EQ(read_member_exact(two, 10000, &back), TOV_COMPRESS_ERR);
    EXPECT_EQ(log_recorder::count_check("err == Z_OK || err == Z_STREAM_END"), 1);
    /* Not a member. */
    std::string bad = small;
    // A gzip member starts with byte 31; with 30 the reader returns an error without recording a
    // check, unlike the damage cases.
    bad[0] = 30;
    log_recorder::clear();
    EXPECT_EQ(read_member_exact(bad, 10000, &back), TOV_COMPRESS_ERR);
    EXPECT_TRUE(log_recorder::checks().empty());
}

TEST_F(CompressBuffer, MemberTrailerMustMatch)
{
    std::string in = board_text(120000, 4);
    std::string member = gz_member(in);
    std::string back;
    // Offsets 4 and 1 hit the lowest and highest byte of the stored length, 8 and 5 those of the
    // CRC.
    struct {
        size_t offset_from_end;
        const char *check;
    } cases[] = {
        {4, "member_size_calc == member_size_stored"},
        {1, "member_size_calc == member_size_stored"},
        {8, "member_crc_calc == member_crc_stored"},
        {5, "member_crc_calc == member_crc_stored"},
    };
    for (const auto &c : cases) {
        std::string forged = member;
        // At offset 4 this turns the stored 120000 into 120016, at offset 1 into 268555456. The
        // data still decodes, so just the trailer comparison can catch it.
        forged[forged.size() - c.offset_from_end] ^= 0x10;
        log_recorder::clear();
        EXPECT_EQ(read_member_exact(forged, (int)in.size() + 100, &back), TOV_COMPRESS_ERR);
        EXPECT_EQ(log_recorder::count_check(c.check), 1) << c.check;
    }
    /* Cut in the trailer, or just before it. */
    for (size_t cut : {1, 4, 8, 9}) {
        log_recorder::clear();
        EXPECT_EQ(read_member_exact(member.substr(0, member.size() - cut), (int)in.size(), &back),
                  TOV_COMPRESS_ERR)
            << cut;
        EXPECT_FALSE(log_recorder::checks().empty());
    }
    /* A room too small. */
    EXPECT_EQ(read_member_exact(member, (int)in.size() - 1, &back), TOV_COMPRESS_ERR);
}

/* Truncated, bit-flipped and forged inputs: refused with 802001 or decoded
 * to exactly the original, never read out of bounds. */
TEST_F(CompressBuffer, DamagedInputIsRefusedOrCorrect)
{
    // The fixed seed repeats the same damage in each run, so the round number printed by a failed
    // assertion identifies the case.
    std::mt19937 rng(2024);
    std::vector<std::string> inputs = {board_text(700, 1), random_bytes(300, 2),
                                       board_text(3000, 3), board_text(65536 + 16384 + 50, 4)};
    std::vector<std::string> comps, members;
    for (const auto &in : inputs) {
        comps.push_back(comp_buffer(in, (int)(rng() % 9)));
        members.push_back(gz_member(in, (int)(rng() % 9)));
    }
    int refused = 0, correct = 0;
    for (int round = 0; round < kDamageRounds; round++) {
        /* The multi-piece input one round in ten. */
        size_t which = rng() % 10 == 0 ? 3 : rng() % 3;
        const std::string &in = inputs[which];
        bool member = rng() % 2;
        std::string data = member ? members[which] : comps[which];
        switch (rng() % 4) {
        case 0: /* cut */
            // The new size is at most one less than the old, so at least one byte goes, and the
            // data may become empty.
            data.resize(rng() % data.size());
            break;
        case 1: /* flipped bits */
            // One to three bits are flipped; two flips may hit the same bit and cancel out, so a
            // correct result is possible here.
            for (int k = 1 + rng() % 3; k > 0; k--)
                data[rng() % data.size()] ^= (char)(1 << (rng() % 8));
            break;
        case 2: /* a forged header or trailer region */
            if (member) {
                size_t at = rng() % 2 ? rng() % 12 : data.size() - 1 - rng() % 8;
                data[at] = (char)rng();
            } else {
                // The search starts after the marker because the marker itself begins with '#'; it
                // finds the one that closes the length.
                size_t hash = data.find('#', 23);
                // The forged length lies within 2 of the true one, for 700 from 698 to 702, and
                // may equal it. One time in three it becomes 5 to 24 nines instead, which covers
                // lengths beyond the room and beyond an int.
                std::string digits = std::to_string(in.size() + (rng() % 5) - 2);
                if (rng() % 3 == 0)
                    digits = std::string(5 + rng() % 20, '9');
                // The first 29 characters are the marker and "01.00 "; the digits are replaced,
                // and the '#' and the streams stay.
                data = data.substr(0, 29) + digits + data.substr(hash);
            }
            break;
        default: /* stray bytes after the end */
            data += std::string(1 + rng() % 10, (char)rng());
            break;
        }
        std::string back;
        // The room is never below the original length, so undamaged content cannot be refused for
        // lack of space.
        int room = (int)in.size() + (int)(rng() % 64);
        int st = member ? read_member_exact(data, room, &back) : decode_exact(data, room, &back);
        if (st == 0) {
            ASSERT_TRUE(back == in) << round;
            correct++;
        } else {
            ASSERT_EQ(st, TOV_COMPRESS_ERR) << round;
            refused++;
        }
        // Most rounds add records, so they are dropped now and then to keep the list small.
        if (round % 500 == 0)
            log_recorder::clear();
    }
    // Guards the test itself: if the damage stopped reaching the data, nearly all rounds would
    // decode and this would fail.
    EXPECT_GT(refused, kDamageRounds / 2);
    EXPECT_GT(correct, 0);
}

} // namespace
