/* Protected files: the cipher core against libcrypto's Blowfish and the
 * published vectors, containers read and written by an independent python3
 * reader and writer, round trips over every parameter set and form, the key
 * file, and the files on disk (empty files, the ".gz" form, failing gzip,
 * failing writes). */
#include <gtest/gtest.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_brenic.h"
#include "tov/tov_compress.h"
#include "tov/tov_crypt.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
// Under the address sanitizer the largest round-trip text shrinks from 60000 lines to 5000, which
// keeps the slower run short.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Without the environment variable the script is looked up from the current folder, so the tests
// must then be started in the source root.
std::string oracle_script()
{
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/tests/tov/crypt_oracle.py";
}

// The arguments go into the shell command as they are, so callers pass each path through sh_quote
// first. The exit code is optional, for callers that judge by the output alone.
std::string oracle(const std::string &args, int *code = nullptr)
{
    return run_oracle("python3 " + sh_quote(oracle_script()) + " " + args, code);
}

// A newline at the very end adds no empty last line: "a\nb\n" and "a\nb" both give two lines.
// Tests that care about the last newline look at the text itself.
std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The loop variable is unsigned, so that a byte such as 0x9C gives the digits 9 and C and not a
// negative index.
std::string to_hex(const std::string &bytes, bool upper)
{
    static const char *digits[2] = {"0123456789abcdef", "0123456789ABCDEF"};
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[upper][c >> 4];
        out += digits[upper][c & 15];
    }
    return out;
}

/* Board-like text with `lines` line ends of 1 to 60 characters each. */
std::string text_lines(int lines, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out;
    for (int i = 0; i < lines; i++) {
        out += "X" + std::to_string(rng() % 100000) + "Y" + std::to_string(rng() % 100000);
        // Cuts 0 to 4 characters off the end to vary the line lengths. The shortest line, "X0Y0",
        // has 4 characters, so the size cannot wrap below zero.
        out.resize(out.size() - rng() % 5);
        out += "\n";
    }
    return out;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes in every run and a
// failure can be repeated.
std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto &c : out)
        c = (char)(rng() & 0xff);
    return out;
}

int set_var_gzip(const std::string &path)
{
    tov_fs_var v = {"Tov_fsNgzipFilePath", path.c_str()};
    return tov__fs_set_vars(&v, 1);
}

// Asks for the upper bound first, encrypts into a buffer of just that room and then trims it to
// the length written. A bound that is too low therefore shows up as a failed encrypt. If the size
// call fails, `out` keeps its old content; if the encryption fails, it ends up empty.
int encrypt(int flags, const std::string &data, std::string *out)
{
    int room = 0;
    int st = tov__crypt_encrypted_size(flags, (int)data.size(), &room);
    if (st != 0)
        return st;
    out->assign(room, '\0');
    int len = 0;
    st = tov__crypt_encrypt_buffer(flags, data.data(), (int)data.size(), room, out->data(), &len);
    out->resize(st == 0 ? len : 0);
    return st;
}

// Passes flags of 0 whatever the container was written with: the parameter set and the form are
// read from its first four characters. The containers here are longer than their data, so their
// own size plus 10 is room enough. After a failure `out` is empty.
int decrypt(const std::string &container, std::string *out)
{
    out->assign(container.size() + 10, '\0');
    int len = 0;
    int st = tov__crypt_decrypt_buffer(0, container.data(), (int)container.size(),
                                       (int)out->size(), out->data(), &len);
    out->resize(st == 0 ? len : 0);
    return st;
}

/* An installation root of its own: system folder (for the key file) and
 * temporary folder. */
class Crypt : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        mkdir((root / "sys").c_str(), 0755);
        mkdir((root / "tmp").c_str(), 0755);
        // The variables are set before the two resets, so that what the modules look up next comes
        // from this test's root and not from the folder of an earlier test.
        setenv("BRENIC_DIR", root.path().c_str(), 1);
        setenv("AMBRIX_TMP", (root / "tmp").c_str(), 1);
        tov__brenic_test_reset();
        tov__crypt_test_forget_keys();
    }
    // Key and child-limit state belongs to the process and not to the fixture, so it is cleared
    // here; otherwise the keys of one test could reach the next.
    void TearDown() override
    {
        tov__crypt_test_forget_keys();
        tov__fs_test_set_child_limit(0);
    }
    // The chmod gives the exact mode whatever the umask is, and also when the file existed before.
    // Keys are remembered once loaded, so without the forget at the end a new file would go
    // unread. The default of 0600 matters because a file that group or others can write is
    // refused.
    void write_keys(const std::string &text, mode_t mode = 0600)
    {
        write_file(root / "sys/crypt_keys", text);
        chmod((root / "sys/crypt_keys").c_str(), mode);
        tov__crypt_test_forget_keys();
    }
    // Installation files live in `root` and the test's own files in `dir`. Because they are apart,
    // a test can list either folder and expect an exact result.
    scratch_dir root;
    scratch_dir dir;
};

/* ---- the cipher core ---- */

TEST_F(Crypt, CipherCoreEqualsLibcryptoBlowfish)
{
    int code = -1;
    // The oracle first checks itself, so that a later mismatch can be put down to the code under
    // test.
    ASSERT_EQ(oracle("vectors", &code), "ok");
    oracle("pitables " + sh_quote(dir / "pi"), &code);
    ASSERT_EQ(code, 0);
    std::string bytes = read_file(dir / "pi");
    ASSERT_EQ(bytes.size(), (size_t)TOV_CRYPT_TABLE_WORDS * 4);
    std::vector<uint32_t> pi(TOV_CRYPT_TABLE_WORDS);
    for (int i = 0; i < TOV_CRYPT_TABLE_WORDS; i++) {
        const unsigned char *p = (const unsigned char *)bytes.data() + 4 * i;
        // The words are stored with the high byte first: 24 3F 6A 88 becomes 0x243F6A88. The casts
        // come before the shifts because a byte of 0x80 or more, shifted by 24 as a signed int,
        // would not fit.
        pi[i] = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
    }
    // Blowfish's tables start with the hex fraction of pi, 3.243F6A88..., so this one word already
    // catches a wrong byte order or offset.
    EXPECT_EQ(pi[0], 0x243F6A88u);

    struct {
        const char *key, *plain, *cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    // Takes the digits in pairs, so the string must have an even number of them; the vectors have
    // 16, which makes 8 bytes.
    auto from_hex = [](const char *hex) {
        std::string out;
        for (size_t i = 0; hex[i] != '\0'; i += 2)
            out += (char)std::stoi(std::string(hex + i, 2), nullptr, 16);
        return out;
    };
    tov_crypt_ctx ctx;
    for (const auto &v : vectors) {
        std::string key = from_hex(v.key), block = from_hex(v.plain);
        tov_crypt_key_schedule(&ctx, pi.data(), (const unsigned char *)key.data(), (int)key.size());
        // Both directions work in place. The decrypt below therefore starts from the cipher text
        // that this call leaves in `block`, and must bring back the plain text.
        ASSERT_EQ(tov_crypt_encrypt_blocks(&ctx, (unsigned char *)block.data(), 8), 0);
        EXPECT_EQ(to_hex(block, true), v.cipher) << v.key;
        ASSERT_EQ(tov_crypt_decrypt_blocks(&ctx, (unsigned char *)block.data(), 8), 0);
        EXPECT_EQ(to_hex(block, true), v.plain) << v.key;
    }

    /* Random keys of 4 to 56 bytes and random blocks against libcrypto. */
    std::mt19937 rng(5);
    for (int round = 0; round < 200; round++) {
        int key_len = 4 + (int)(rng() % 53);
        std::string key = random_bytes(key_len, rng());
        std::string data = random_bytes(64, rng());
        BF_KEY bf;
        BF_set_key(&bf, key_len, (const unsigned char *)key.data());
        std::string expected = data;
        // BF_ecb_encrypt handles one block of 8 bytes per call, while the code under test gets all
        // 64 bytes at once. Equal results show that it treats the eight blocks independently, with
        // no chaining at this level.
        for (int i = 0; i < 64; i += 8)
            BF_ecb_encrypt((const unsigned char *)data.data() + i,
                           (unsigned char *)expected.data() + i, &bf, BF_ENCRYPT);
        tov_crypt_key_schedule(&ctx, pi.data(), (const unsigned char *)key.data(), key_len);
        std::string ours = data;
        ASSERT_EQ(tov_crypt_encrypt_blocks(&ctx, (unsigned char *)ours.data(), 64), 0);
        ASSERT_EQ(ours, expected) << key_len;
        ASSERT_EQ(tov_crypt_decrypt_blocks(&ctx, (unsigned char *)ours.data(), 64), 0);
        ASSERT_EQ(ours, data);
    }
    log_recorder::clear();
    unsigned char odd[12] = {};
    // Twelve bytes are one block and a half. The length is refused as a whole and leaves exactly
    // one check in the log, which was cleared just before.
    EXPECT_EQ(tov_crypt_encrypt_blocks(&ctx, odd, 12), TOV_CRYPT_ERR);
    EXPECT_EQ(log_recorder::count_check("length % 8 == 0"), 1);
}

/* ---- containers ---- */

/* Every set, form and switch, over the lengths that matter; the writer never
 * runs out of its bound. */
TEST_F(Crypt, RoundTripsOverSetsFormsAndLengths)
{
    for (int set = 0; set < 7; set++) {
        int lines = tov_crypt_sets[set].lines;
        // The lengths sit around two limits: 7 and 8 characters around the cipher's block of 8
        // bytes, and one line less, equal and one more around the lines of a container block. The
        // newlines alone, the single long line and the random bytes cover data whose line ends are
        // dense, absent or scattered.
        std::vector<std::string> inputs = {
            "",
            "x",
            "1234567",
            "12345678",
            text_lines(lines - 1, set),
            text_lines(lines, set),
            text_lines(lines + 1, set),
            text_lines(3 * lines, set),
            std::string(7000, '\n'),
            std::string(60000, 'A'),
            random_bytes(30000, set),
        };
        for (int form = 0; form < 4; form++) {
            // The two low bits of `form` choose the switches: 0 is neither, 1 text, 2 random and 3
            // both.
            int flags = set | (form & 1 ? TOV_CRYPT_TEXT : 0) | (form & 2 ? TOV_CRYPT_RANDOM : 0);
            /* A million bytes once per set, in turn over the forms. */
            if (form == set % 4)
                inputs.push_back(text_lines(kSanitized ? 5000 : 60000, set).substr(0, 1000000));
            for (const auto &in : inputs) {
                std::string container, back;
                ASSERT_EQ(encrypt(flags, in, &container), 0) << set << " " << form;
                // A container opens with its flags word as four upper-case hex digits, with
                // leading zeros, so flags of 5 are written as 0005.
                EXPECT_EQ(container.substr(0, 4), [&] {
                    char f[8];
                    snprintf(f, sizeof f, "%04X", flags);
                    return std::string(f);
                }());
                if (in.empty())
                    continue; /* a container without blocks is not read */
                ASSERT_EQ(decrypt(container, &back), 0) << set << " " << form << " " << in.size();
                ASSERT_TRUE(back == in) << set << " " << form << " " << in.size();
            }
            // Takes the big text out again under the same condition that added it. Set 5, for
            // example, uses it only with form 1, since 5 % 4 is 1; the next form starts from the
            // short list again.
            if (form == set % 4)
                inputs.pop_back();
        }
    }
}

/* The text form's lines, the block structure seen by the python reader,
 * and flags words with letters. */
TEST_F(Crypt, ContainerLayout)
{
    int set = 5, lines = tov_crypt_sets[5].lines;
    std::string container;
    ASSERT_EQ(encrypt(0x0105, text_lines(3 * lines, 1), &container), 0);
    std::vector<std::string> text = split_lines(container);
    ASSERT_GT(text.size(), 2u);
    EXPECT_EQ(text[0].substr(0, 4), "0105");
    EXPECT_EQ(text[0].size(), 80u);
    // The four flag digits count towards the 80 characters of the first line, which leaves 76 for
    // data. The search starts at 4 to look at those only.
    EXPECT_EQ(text[0].find_first_not_of("0123456789ABCDEF", 4), std::string::npos);
    for (size_t i = 0; i + 1 < text.size(); i++)
        EXPECT_EQ(text[i].size(), 80u) << i;
    // A newline follows a full line only. If the last line has 80 characters the container ends in
    // a newline; a last line of, say, 30 characters is left open.
    EXPECT_EQ(container.back() == '\n', text.back().size() == 80);
    (void)set;

    /* Structures through the python reader (default keys). */
    struct {
        int flags;
        std::string data;
    } cases[] = {
        {0x0103, text_lines(3 * tov_crypt_sets[3].lines, 2)},
        {0x0002, std::string(50000, 'z')},
        {0x1000, text_lines(20000, 3)},
        {0x1104, random_bytes(200000, 4)},
        {0xA003, "letters in the flags word"},
        {0x0A01, "more letters"},
    };
    std::string args;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        ASSERT_EQ(encrypt(cases[k].flags, cases[k].data, &container), 0);
        write_file(dir / ("c" + std::to_string(k)), container);
        // Gathers a pair of paths for each case, the container and the place for its plain text,
        // so that one run of the reader handles them all.
        args += " " + sh_quote(dir / ("c" + std::to_string(k))) + " " +
                sh_quote(dir / ("p" + std::to_string(k)));
        std::string back;
        EXPECT_EQ(decrypt(container, &back), 0) << k;
        EXPECT_TRUE(back == cases[k].data) << k;
    }
    int code = -1;
    // The dash in place of a key file selects the default keys. The reader prints one line per
    // container: "ok", the flags, N, and then a "length/key length" pair for each block.
    std::vector<std::string> facts = split_lines(oracle("read -" + args, &code));
    ASSERT_EQ(code, 0);
    ASSERT_EQ(facts.size(), sizeof cases / sizeof cases[0]);
    for (size_t k = 0; k < facts.size(); k++) {
        EXPECT_TRUE(read_file(dir / ("p" + std::to_string(k))) == cases[k].data) << facts[k];
        std::istringstream in(facts[k]);
        std::string ok, flags_text;
        long long n = 0;
        in >> ok >> flags_text >> n;
        ASSERT_EQ(ok, "ok") << facts[k];
        // N is larger than the data but by no more than 10000, which bounds what the writer may
        // add.
        EXPECT_GT(n, (long long)cases[k].data.size());
        EXPECT_LE(n, (long long)cases[k].data.size() + 10000);
        std::vector<int> data_lens;
        for (std::string block; in >> block;) {
            int len = 0, key = 0;
            ASSERT_EQ(sscanf(block.c_str(), "%d/%d", &len, &key), 2);
            // 56 bytes is the longest key that Blowfish takes; the lower limit of 16 keeps block
            // keys from being short.
            EXPECT_GE(key, 16);
            EXPECT_LE(key, 56);
            data_lens.push_back(len);
        }
        // The low byte of the flags is the parameter set and the bits above it are switches:
        // 0x1104 uses the line count of set 4.
        int flags = cases[k].flags, lines = tov_crypt_sets[flags & 0xff].lines;
        if (k == 0) {
            /* Three blocks of L lines each. */
            ASSERT_EQ(data_lens.size(), 3u);
            // Walks through the plain text by the block lengths. Each piece must hold exactly
            // `lines` line ends and finish on one, which proves that blocks are cut after a
            // newline and never inside a line.
            size_t pos = 0;
            for (int len : data_lens) {
                std::string block = cases[k].data.substr(pos, len);
                EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), lines);
                EXPECT_EQ(block.back(), '\n');
                pos += len;
            }
        } else if (k == 1) {
            EXPECT_EQ(data_lens, std::vector<int>{50000}); /* no line end: one block */
        } else if (flags & TOV_CRYPT_RANDOM) {
            ASSERT_GT(data_lens.size(), 1u);
            // With the random switch the block length varies between 24 and 49 bytes per line of
            // the set, plus one: 100 lines would allow 2401 to 4901. The last block is left out
            // because it holds only what remains.
            for (size_t b = 0; b + 1 < data_lens.size(); b++) {
                EXPECT_GE(data_lens[b], 24 * lines + 1);
                EXPECT_LE(data_lens[b], 49 * lines + 1);
            }
        }
    }

    /* The writer ends a block after 9,999,999 bytes. */
    std::string huge(10000100, 'q');
    // With no line end to cut at, only the byte limit can split this data: 9,999,999 bytes in the
    // first block and the remaining 101 in the second.
    ASSERT_EQ(encrypt(0x0000, huge, &container), 0);
    std::string back;
    ASSERT_EQ(decrypt(container, &back), 0);
    EXPECT_TRUE(back == huge);
}

/* Containers of the python writer, including N of 10 digits and the
 * largest N, and what the reader refuses. */
TEST_F(Crypt, PythonWrittenContainers)
{
    std::string data = text_lines(900, 9);
    write_file(dir / "plain", data);
    std::string p = dir / "plain";
    // Each spec is flags, plain file, output file and, if given, N. The slash binds tighter than
    // the plus, so dir / "w0" is joined first. The limit is 2147483647, the largest int: w5 has
    // exactly that and is read, w7 is one above and refused, and w6 has eleven digits.
    std::vector<std::pair<std::string, bool>> specs = {
        {"0000:" + p + ":" + dir / "w0", true},
        {"0106:" + p + ":" + dir / "w1", true},
        {"1002:" + p + ":" + dir / "w2", true},
        {"1105:" + p + ":" + dir / "w3", true},
        {"0004:" + p + ":" + dir / "w4:1234567890", true},
        {"0104:" + p + ":" + dir / "w5:2147483647", true},
        {"0001:" + p + ":" + dir / "w6:12345678901", false},
        {"0001:" + p + ":" + dir / "w7:2147483648", false},
    };
    std::string args;
    for (const auto &s : specs)
        args += " " + sh_quote(s.first);
    int code = -1;
    oracle("write -" + args, &code);
    ASSERT_EQ(code, 0);
    for (size_t k = 0; k < specs.size(); k++) {
        std::string back;
        std::string container = read_file(dir / ("w" + std::to_string(k)));
        log_recorder::clear();
        int st = decrypt(container, &back);
        if (specs[k].second) {
            EXPECT_EQ(st, 0) << k;
            // An N far above the real size, as in w4 and w5, must still give exactly the original
            // bytes.
            EXPECT_TRUE(back == data) << k;
        } else {
            EXPECT_EQ(st, TOV_CRYPT_ERR) << k;
        }
    }
}

TEST_F(Crypt, ProbeAndDamagedContainers)
{
    // Starts at 9, which is neither answer, so the first probe passes only if the call really
    // writes its result.
    unsigned char yes = 9;
    struct {
        const char *data;
        int yes;
    } probes[] = {{"0103xyz", 1}, {"A006", 1}, {"0007", 0}, {"00FF", 0},
                  {"0a01", 0},    {"012", 0},  {"Hello world", 0}};
    for (const auto &p : probes) {
        log_recorder::clear();
        // The status is 0 for either answer; only `yes` tells them apart. Four characters are
        // enough, as "A006" shows, while "0a01" fails on its lower-case digit, "012" on its length
        // and "0007" on a set above 6.
        EXPECT_EQ(tov__crypt_is_encrypted(0, p.data, (int)strlen(p.data), 0, &yes), 0);
        EXPECT_EQ(yes, p.yes) << p.data;
    }
    EXPECT_EQ(tov__crypt_is_encrypted(0, "00FF", 4, 0, &yes), 0);
    // The set is 0xFF, that is 255. The word has the right shape, so the refusal comes from the
    // range check, which is logged; the last probe cleared the log before.
    EXPECT_EQ(log_recorder::count_check("param_set >= 0 && param_set < 7"), 1);

    std::string container, back;
    ASSERT_EQ(encrypt(0x0102, text_lines(500, 3), &container), 0);
    /* A text-form line without its newline, a lower-case digit, a cut. */
    std::string bad = container;
    // The first line takes up positions 0 to 79, so position 80 is its newline.
    bad[80] = 'X';
    log_recorder::clear();
    EXPECT_EQ(decrypt(bad, &back), TOV_CRYPT_ERR);
    EXPECT_EQ(log_recorder::count_check("*in_pos++ == '\\n'"), 1);
    bad = container;
    // Position 100 lies in the second line, which starts at 81, and the text form takes upper-case
    // digits only.
    bad[100] = 'a';
    EXPECT_EQ(decrypt(bad, &back), TOV_CRYPT_ERR);
    bad = container;
    bad.resize(container.size() - 17);
    EXPECT_EQ(decrypt(bad, &back), TOV_CRYPT_ERR);
    /* An output room too small. */
    std::string small(100, '\0');
    int len = 0;
    log_recorder::clear();
    EXPECT_EQ(tov__crypt_decrypt_buffer(0, container.data(), (int)container.size(), 100,
                                        small.data(), &len),
              TOV_CRYPT_ERR);
    EXPECT_EQ(log_recorder::count_check("(total_length + exact_block_size) <= decr_buffer_alloc"),
              1);
    /* Flags outside 0 to 0xFFFF, a set above 6, a room too small. */
    EXPECT_EQ(encrypt(0x10000, "abc", &container), TOV_CRYPT_ERR);
    EXPECT_EQ(encrypt(0x0007, "abc", &container), TOV_CRYPT_ERR);
    char out[64];
    // The limit is the room passed in, 60, and not the 64 bytes of the array. Even 3 bytes of data
    // need more than that.
    EXPECT_EQ(tov__crypt_encrypt_buffer(0, "abc", 3, 60, out, &len), TOV_CRYPT_ERR);
    int size = 0;
    // INT_MAX / 2 is 1073741823. At two digits per byte the text form needs 2147483646 characters,
    // one below the largest int, and the flags word alone takes it over.
    EXPECT_EQ(tov__crypt_encrypted_size(0x0100, INT_MAX / 2, &size), TOV_CRYPT_ERR);
    EXPECT_EQ(log_recorder::count_check("encr_size <= INT_MAX"), 1);
}

/* ---- keys ---- */

TEST_F(Crypt, KeyFileIsUsedOrRefused)
{
    /* Keys of its own for every set, checked by the python reader. */
    std::string keys_text = "# the installation's keys\n\n";
    std::vector<std::string> key_bytes;
    for (int set = 0; set < 7; set++) {
        std::string k1 = random_bytes(20 + set, 100 + set), k2 = random_bytes(47 - set, 200 + set);
        key_bytes.push_back(k1);
        key_bytes.push_back(k2);
        // The lines mix what the parser must accept: the first key changes between upper and lower
        // case from set to set, a tab separates the keys and the line ends in CR LF.
        keys_text += std::to_string(set) + " " + to_hex(k1, set % 2) + "\t" + to_hex(k2, true) +
                     "\r\n";
    }
    write_keys(keys_text);
    std::string data = text_lines(400, 1), container, back;
    std::string args;
    for (int set = 0; set < 7; set++) {
        ASSERT_EQ(encrypt(set | (set % 2 ? TOV_CRYPT_TEXT : 0), data, &container), 0);
        write_file(dir / ("k" + std::to_string(set)), container);
        args += " " + sh_quote(dir / ("k" + std::to_string(set))) + " " +
                sh_quote(dir / ("kp" + std::to_string(set)));
    }
    int code = -1;
    std::string result = oracle("read " + sh_quote(root / "sys/crypt_keys") + args, &code);
    EXPECT_EQ(code, 0);
    for (int set = 0; set < 7; set++)
        EXPECT_TRUE(read_file(dir / ("kp" + std::to_string(set))) == data) << result;
    /* The default keys do not read them. */
    result = oracle("read -" + args, &code);
    EXPECT_EQ(result.find("ok"), std::string::npos);

    /* Refused: a set missing, a repeated set, a bad key, a group-writable
     * file, a link; no fallback to the default keys. */
    std::string without_six = keys_text.substr(0, keys_text.rfind("6 "));
    // In the key lines a space follows the set number only and a tab stands between the keys, so
    // the last "6 " is the start of set 6 and cannot be a digit inside a key.
    std::string line_of_six = keys_text.substr(keys_text.rfind("6 "));
    struct {
        std::string text;
        mode_t mode;
        bool link;
        const char *reason;
    } refusals[] = {
        {without_six, 0600, false, "set 6 missing"},
        {keys_text + line_of_six, 0600, false, "set 6 repeated"},
        {without_six + "6 ABC " + to_hex(key_bytes[13], true) + "\n", 0600, false,
         "line 9 is not"},
        {without_six + "6 " + to_hex(std::string(48, 'k'), true) + " " +
             to_hex(key_bytes[13], true) + "\n",
         0600, false, "line 9 is not"},
        {keys_text, 0620, false, "writable by group or others"},
        {keys_text, 0602, false, "writable by group or others"},
        {keys_text, 0600, true, "cannot be opened"},
    };
    for (const auto &r : refusals) {
        std::string key_path = root / "sys/crypt_keys";
        // The old file goes first because symlink fails on a path that exists.
        unlink(key_path.c_str());
        if (r.link) {
            write_file(dir / "real_keys", r.text);
            // The target has good text and a good mode, so being a link is the only ground for
            // refusing it.
            chmod((dir / "real_keys").c_str(), 0600);
            symlink((dir / "real_keys").c_str(), key_path.c_str());
            tov__crypt_test_forget_keys();
        } else {
            write_keys(r.text, r.mode);
        }
        log_recorder::clear();
        // Set 1 itself is good in these files, yet it cannot be used either: one bad line or a bad
        // mode refuses the whole file.
        EXPECT_EQ(encrypt(0x0001, data, &container), TOV_CRYPT_ERR) << r.reason;
        EXPECT_EQ(log_recorder::count_text("key file " + key_path + " refused"), 1) << r.reason;
        EXPECT_EQ(log_recorder::count_text(r.reason), 1) << r.reason;
        /* Refused once for the process: later uses fail without reading it. */
        EXPECT_EQ(decrypt(read_file(dir / "k0"), &back), TOV_CRYPT_ERR);
        // Still one record after a second failing call, so the refusal was remembered and not
        // worked out again.
        EXPECT_EQ(log_recorder::count_text("refused"), 1);
    }
    unlink((root / "sys/crypt_keys").c_str());
    tov__crypt_test_forget_keys();
    // A missing key file is no refusal: once the state is forgotten, the default keys serve again.
    ASSERT_EQ(encrypt(0x0001, data, &container), 0);

    /* No key byte in any record of this test, raw or in hex. */
    for (const auto &r : log_recorder::records())
        for (const auto &k : key_bytes) {
            // The first 16 hex digits stand for 8 key bytes, so a record that shows only the
            // beginning of a key is caught as well.
            EXPECT_EQ(r.text.find(k), std::string::npos);
            EXPECT_EQ(r.text.find(to_hex(k, true).substr(0, 16)), std::string::npos);
            EXPECT_EQ(r.text.find(to_hex(k, false).substr(0, 16)), std::string::npos);
        }
}

/* ---- protected files ---- */

TEST_F(Crypt, ProtectedFilesRoundTrip)
{
    std::string path = dir / "job.qmx";
    char *buf = nullptr;
    int len = -1;
    unsigned char found = 9;
    struct {
        int flags_a, compress_flags, flags_c;
        std::string data;
    } cases[] = {
        {0x0003, 0, 0x0100, text_lines(2000, 1)},
        {0x0006, 0x2000, 0x1000, text_lines(30000, 2)},
        {0x0000, 0x4000, 0x0100, random_bytes(100000, 3)},
        {0x0002, 0x2000, 0, std::string(1, '\n')},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(tov__fs_write_protected_file(c.flags_a, c.compress_flags, c.flags_c,
                                               c.data.data(), (int)c.data.size(), path.c_str(), 0),
                  0);
        std::string stored = read_file(path);
        char flags_text[8];
        // The three flag arguments end up in one word: 0x0006, 0x2000 and 0x1000 are stored as
        // 3006.
        snprintf(flags_text, sizeof flags_text, "%04X",
                 c.flags_a | c.compress_flags | c.flags_c);
        EXPECT_EQ(stored.substr(0, 4), flags_text);
        // Only the large board text must shrink to under half. Random bytes do not compress, and
        // the single newline is too short to gain anything.
        if (c.compress_flags && c.data.size() > 10000 && c.data[0] == 'X') {
            EXPECT_LT(stored.size(), c.data.size() / 2);
        }
        ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, path.c_str(), &buf, &len, &found), 0);
        ASSERT_EQ(found, 1);
        ASSERT_EQ(len, (int)c.data.size());
        EXPECT_TRUE(std::string(buf, len) == c.data);
        // The buffer has one byte more than `len` reports, a terminating zero, so text can be used
        // as a C string. The caller owns the buffer and frees it.
        EXPECT_EQ(buf[len], '\0');
        tov__mem_free(buf, 1, __FILE__, __LINE__);
    }

    /* Two writes of the same data differ and both read back. */
    std::string data = text_lines(300, 7);
    ASSERT_EQ(tov__fs_write_protected_file(1, 0, 0, data.data(), (int)data.size(),
                                           (dir / "a").c_str(), 0),
              0);
    ASSERT_EQ(tov__fs_write_protected_file(1, 0, 0, data.data(), (int)data.size(),
                                           (dir / "b").c_str(), 0),
              0);
    EXPECT_NE(read_file(dir / "a"), read_file(dir / "b"));
    for (const char *name : {"a", "b"}) {
        ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, (dir / name).c_str(), &buf, &len, &found),
                  0);
        ASSERT_EQ(found, 1);
        EXPECT_TRUE(std::string(buf, len) == data);
        tov__mem_free(buf, 1, __FILE__, __LINE__);
    }

    /* The mode of a new file, then the previous file's mode. */
    mode_t mask = umask(022);
    umask(mask);
    char new_mode[8];
    snprintf(new_mode, sizeof new_mode, "%o", 0666 & ~mask);
    EXPECT_EQ(run_oracle("stat -c %a " + sh_quote(dir / "a")), new_mode);
    // 0640 is set by hand so that the rewrite has a previous mode to keep, even though a write
    // replaces the file.
    chmod((dir / "a").c_str(), 0640);
    ASSERT_EQ(tov__fs_write_protected_file(1, 0, 0, data.data(), (int)data.size(),
                                           (dir / "a").c_str(), 0),
              0);
    EXPECT_EQ(run_oracle("stat -c %a " + sh_quote(dir / "a")), "640");

    /* Empty file: found, no buffer. */
    ASSERT_EQ(tov__fs_write_protected_file(0, 0, 0, nullptr, 0, path.c_str(), 1), 0);
    EXPECT_EQ(read_file(path), "");
    EXPECT_FALSE(exists_nofollow(path + ".gz"));
    ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, path.c_str(), &buf, &len, &found), 0);
    EXPECT_EQ(found, 1);
    // `buf` still holds the pointer freed above, so null here means that the call itself cleared
    // it.
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(len, 0);

    /* Not containers: found 0, status 0. */
    write_file(dir / "plain.txt", "Hello world, this is no container\n");
    write_file(dir / "badset", "00FF" + std::string(200, 'x'));
    for (const char *name : {"plain.txt", "badset", "missing"}) {
        log_recorder::clear();
        ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, (dir / name).c_str(), &buf, &len, &found),
                  0);
        EXPECT_EQ(found, 0) << name;
        EXPECT_EQ(buf, nullptr);
        EXPECT_EQ(log_recorder::count_check("param_set >= 0 && param_set < 7"),
                  std::string(name) == "badset" ? 1 : 0);
    }

    /* Refused arguments. */
    EXPECT_EQ(tov__fs_write_protected_file(0, 0, 0, data.data(), -1, path.c_str(), 0),
              TOV_FS_ERR_ARG);
    EXPECT_EQ(tov__fs_write_protected_file(0, 0, 0, nullptr, 5, path.c_str(), 0), TOV_FS_ERR_ARG);
    EXPECT_EQ(tov__fs_read_protected_file(0, 0, 0, path.c_str(), nullptr, &len, &found),
              TOV_FS_ERR_ARG);
    // The file name is sized so that the whole path, with its slash, has 510 characters however
    // long the scratch folder's own path is.
    std::string long_path = dir.path() + "/" + std::string(509 - dir.path().size(), 'p');
    ASSERT_EQ(long_path.size(), 510u);
    log_recorder::clear();
    EXPECT_EQ(tov__fs_write_protected_file(0, 0, 0, data.data(), (int)data.size(),
                                           long_path.c_str(), 1),
              TOV_FS_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check(
                  "((file_name)?(int)strlen(file_name):0) <= (sizeof(comp_path)-1)"),
              1);
    EXPECT_FALSE(exists_nofollow(long_path));
}

TEST_F(Crypt, GzipAfterAndTheGzForm)
{
    tov_fs_var vars[] = {{"Tov_fsNgzipFilePath", "/bin/gzip"},
                         {"Tov_fsNgunzipFilePath", "/bin/gunzip"}};
    ASSERT_EQ(tov__fs_set_vars(vars, 2), 0);
    std::string path = dir / "job";
    std::string data = text_lines(5000, 3);
    ASSERT_EQ(tov__fs_write_protected_file(2, 0x2000, 0, data.data(), (int)data.size(), path.c_str(),
                                           1),
              0);
    EXPECT_FALSE(exists_nofollow(path));
    // The compressed form replaces the plain one, so only one of the two names exists afterwards.
    // The read below is given the name without ".gz" and has to find this file by itself.
    ASSERT_TRUE(exists_nofollow(path + ".gz"));
    int code = -1;
    run_oracle("gzip -t " + sh_quote(path + ".gz"), &code);
    EXPECT_EQ(code, 0);
    char *buf = nullptr;
    int len = 0;
    unsigned char found = 0;
    ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, path.c_str(), &buf, &len, &found), 0);
    ASSERT_EQ(found, 1);
    EXPECT_TRUE(std::string(buf, len) == data);
    tov__mem_free(buf, 1, __FILE__, __LINE__);
    /* The temporary file is gone. */
    EXPECT_EQ(run_oracle("ls -A " + sh_quote(root / "tmp")), "");

    /* A ".gz" form that gunzip refuses: found 0, and nothing left behind. */
    write_file(dir / "broken.gz", "not gzip at all");
    // No plain "broken" exists, so the read has to turn to the ".gz" file. The failure of gunzip
    // counts as nothing found and not as an error.
    ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, (dir / "broken").c_str(), &buf, &len, &found),
              0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(run_oracle("ls -A " + sh_quote(root / "tmp")), "");

    /* A gzip that fails leaves the plain protected file and no ".gz". */
    std::string failing = dir / "failing-gzip";
    // Reads all its input before it fails, so the writer sees no broken pipe, and leaves some
    // output behind. That partial output must not survive as a ".gz" file.
    write_file(failing, "#!/bin/sh\ncat > /dev/null\necho partial\nexit 1\n");
    chmod(failing.c_str(), 0755);
    ASSERT_EQ(set_var_gzip(failing), 0);
    std::string path2 = dir / "job2";
    // The status is 0 although gzip failed: the protected data is on disk in plain form, and that
    // counts as written.
    ASSERT_EQ(tov__fs_write_protected_file(2, 0, 0, data.data(), (int)data.size(), path2.c_str(),
                                           1),
              0);
    EXPECT_TRUE(exists_nofollow(path2));
    EXPECT_FALSE(exists_nofollow(path2 + ".gz"));
    ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, path2.c_str(), &buf, &len, &found), 0);
    EXPECT_EQ(found, 1);
    tov__mem_free(buf, 1, __FILE__, __LINE__);
    /* No gzip configured at all: its status, the plain file stays. */
    ASSERT_EQ(set_var_gzip(""), 0);
    // Unlike a gzip that runs and fails, an empty path is reported in the status, yet the plain
    // file is there as well.
    EXPECT_EQ(tov__fs_write_protected_file(2, 0, 0, data.data(), (int)data.size(), path2.c_str(),
                                           1),
              TOV_FS_ERR_ARG);
    EXPECT_TRUE(exists_nofollow(path2));
    EXPECT_FALSE(exists_nofollow(path2 + ".gz"));
}

/* A write that fails half way (the file-size limit of a child process)
 * leaves the previous file as it was, and no sibling behind. */
TEST_F(Crypt, FailedWriteKeepsThePreviousFile)
{
    std::string path = dir / "job";
    std::string old_data = text_lines(100, 1);
    ASSERT_EQ(tov__fs_write_protected_file(1, 0, 0, old_data.data(), (int)old_data.size(),
                                           path.c_str(), 0),
              0);
    std::string before = read_file(path);
    std::string big = random_bytes(300000, 2);
    // The limit is set in a child because a lowered hard limit cannot be raised again by an
    // ordinary process and would hold for all later tests.
    pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write return an
        // error, which is the path under test. 300000 random bytes are well above the limit of
        // 100000.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &lim);
        int st = tov__fs_write_protected_file(1, 0, 0, big.data(), (int)big.size(), path.c_str(),
                                              0);
        // Leaves at once, without exit handlers or a return into the test runner, which belong to
        // the parent. The exit code carries the result: 0 only if the write failed with the
        // expected status.
        _exit(st == TOV_FS_ERR_ARG ? 0 : 1);
    }
    int wait_status = 0;
    ASSERT_EQ(waitpid(pid, &wait_status, 0), pid);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 0);
    EXPECT_TRUE(read_file(path) == before);
    // The folder holds nothing but this test's file, so any other name would be a leftover of the
    // failed write.
    EXPECT_EQ(run_oracle("ls -A " + sh_quote(dir.path())), "job");
}

} // namespace
