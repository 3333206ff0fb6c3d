/* Base64 against coreutils, checksums against python3, wildcard and filter
 * matching, special letters in every encoding mode and the full-width
 * reduction against python3's NFKC. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tov/str_oracle.h"
#include "tov/tov_mem.h"

namespace {

using StrCodeTest = StrLangTest;

/* Runs a shell command on a file holding `input` and gives its output. */
std::string run_on_file(const std::string &command, const std::string &input)
{
    char path[] = "/tmp/str_b64_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "<no temporary file>";
    FILE *f = fdopen(fd, "wb");
    fwrite(input.data(), 1, input.size(), f);
    // fclose also closes fd and flushes the buffer, so the command started below finds the whole
    // input in the file.
    fclose(f);
    std::string out;
    FILE *pipe = popen((command + " " + path).c_str(), "r");
    if (pipe != nullptr) {
        char buf[65536];
        size_t n;
        // The output is appended by count, not as a C string, since decoded bytes may contain
        // NULs.
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        // pclose waits for the command and gives its exit status. Partial output of a failed
        // command is replaced by a text with '<', which is no Base64 character, so the encoding
        // comparison cannot match by accident.
        if (pclose(pipe) != 0)
            out = "<command failed>";
    }
    unlink(path);
    return out;
}

TEST_F(StrCodeTest, Base64AgreesWithCoreutils)
{
    std::mt19937 rng(64);
    const int mb = 1 << 20;
    // 0 to 5 pass through each remainder modulo 3, which decides the padding. 57 bytes make 19
    // groups, thus 76 characters, a usual line length for Base64, and 58 and 59 go just past it.
    // 65537 makes the decoded output longer than the 65536-byte read buffer of run_on_file.
    std::vector<int> lengths = {0, 1, 2, 3, 4, 5, 57, 58, 59, 1000, 65537};
    if (STR_TEST_SCALE == 1) {
        // 1048576 leaves remainder 1 modulo 3, so these three lengths leave 2, 0 and 1 and end
        // with each kind of padding.
        lengths.insert(lengths.end(), {mb - 2, mb - 1, mb});
    } else {
        lengths.insert(lengths.end(), {mb / 4 - 1, mb / 4, mb / 4 + 1});
    }
    int blocks = live_blocks();
    for (int len : lengths) {
        SCOPED_TRACE(len);
        std::string data(len, '\0');
        for (char &c : data)
            c = (char)(rng() & 0xFF);
        char *text = nullptr;
        ASSERT_EQ(tov__str_encode64(data.data(), &text, len), 0);
        std::string ours(text);
        EXPECT_EQ(ours, run_on_file("base64 -w0", data));
        EXPECT_EQ(run_on_file("base64 -d", ours), data);
        TOV_FREE(text);
        char *bytes = nullptr;
        int out_len = -1;
        ASSERT_EQ(tov__str_decode64(ours.c_str(), &bytes, (int)ours.size(), &out_len), 0);
        ASSERT_EQ(out_len, len);
        EXPECT_EQ(std::string(bytes, out_len), data);
        TOV_FREE(bytes);
    }
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(internal_records(), 0);
}

TEST_F(StrCodeTest, Base64Cases)
{
    int blocks = live_blocks();
    struct {
        const char *bytes, *text;
    } cases[] = {{"Man", "TWFu"}, {"M", "TQ=="}, {"Ma", "TWE="}, {"", ""}};
    // 'M' is 77, binary 01001101: the first six bits are 19, 'T', and the last two followed by
    // four zero bits are 16, 'Q'. Two '=' fill the group, giving "TQ==".
    for (const auto &c : cases) {
        char *text = nullptr;
        int n = (int)strlen(c.bytes);
        ASSERT_EQ(tov__str_encode64(c.bytes, &text, n), 0);
        EXPECT_STREQ(text, c.text);
        TOV_FREE(text);
        char *out = nullptr;
        int out_len = -1;
        ASSERT_EQ(tov__str_decode64(c.text, &out, (int)strlen(c.text), &out_len), 0);
        EXPECT_EQ(std::string(out, out_len), c.bytes);
        TOV_FREE(out);
    }
    char *out = nullptr;
    int out_len = -1;
    /* A NUL at the start of a group ends the input. */
    ASSERT_EQ(tov__str_decode64("TWFu\0TWFu", &out, 8, &out_len), 0);
    EXPECT_EQ(out_len, 3);
    TOV_FREE(out);
    /* A group may run past in_len up to the NUL; the input ends after '='. */
    ASSERT_EQ(tov__str_decode64("TWFuTQ==TWFu", &out, 5, &out_len), 0);
    // With in_len 5 the second group starts at offset 4, inside the limit, and is read to offset
    // 7. "TWFu" gives "Man" and "TQ==" gives "M".
    EXPECT_EQ(std::string(out, out_len), "ManM");
    TOV_FREE(out);
    ASSERT_EQ(tov__str_decode64("TQ==TWFu", &out, 8, &out_len), 0);
    EXPECT_EQ(std::string(out, out_len), "M");
    TOV_FREE(out);
    EXPECT_EQ(internal_records(), 0);

    for (const char *bad : {"TW Fu", "TWFu\n", "TWF\xe9"}) {
        log_recorder::clear();
        // A non-null value that the call has to overwrite; if it stayed, the check for nullptr
        // would catch it.
        out = (char *)1234;
        EXPECT_EQ(tov__str_decode64(bad, &out, (int)strlen(bad), &out_len), 1);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(out_len, 0);
        ASSERT_EQ(log_recorder::records().size(), 1u);
        EXPECT_EQ(log_recorder::records()[0].level, 5); /* an ERROR record */
        EXPECT_EQ(log_recorder::count_text("Illegal character '"), 1) << bad;
    }
    EXPECT_EQ(log_recorder::count_text("Illegal character '\xe9' in input buf."), 1);
    log_recorder::clear();
    // Three characters leave a group incomplete, which is an error with its own logged check,
    // unlike a group completed by '='.
    EXPECT_EQ(tov__str_decode64("TWF", &out, 3, &out_len), 1);
    EXPECT_EQ(checks_logged("i == 0"), 1);
    EXPECT_EQ(tov__str_decode64("TWFu", &out, -5, &out_len), 2);
    EXPECT_EQ(tov__str_encode64("abc", &out, -3), 2);
    EXPECT_EQ(checks_logged("cur_size > 0"), 2);
    EXPECT_EQ(tov__str_decode64("TWFu", nullptr, 4, &out_len), 1);
    EXPECT_EQ(live_blocks(), blocks);
}

TEST_F(StrCodeTest, ChecksumsAgreeWithPython)
{
    int cs = 0;
    ASSERT_EQ(tov__str_checksum("ab", &cs), 0);
    // The position sets the weight: 97 * 7 is 679 and 98 * 331 is 32438, so "ab" gives 33117.
    EXPECT_EQ(cs, 97 * 7 + 98 * 331);
    EXPECT_EQ(tov__str_checksum(nullptr, &cs), 1);
    auto rows = run_oracle("checksum 4 " + std::to_string(40 / STR_TEST_SCALE));
    // Without rows the loop below would run zero times and the test would pass without a
    // comparison.
    ASSERT_FALSE(rows.empty()) << "python3 reference failed";
    for (const auto &f : rows) {
        std::string text = unhex(f[0]);
        ASSERT_EQ(tov__str_checksum(text.c_str(), &cs), 0);
        EXPECT_EQ(cs, std::stoi(f[1])) << text.size();
        EXPECT_EQ(tov__str_checksum_buf(text.c_str()), std::stoi(f[2]));
        EXPECT_EQ(tov__str_checksum_lc(text.c_str()), std::stoi(f[3]));
    }
}

TEST_F(StrCodeTest, WildcardTruthTable)
{
    // Without '*' the whole text has to match, letter case aside; the outer blanks of " abc " do
    // not count. In "aXcYb" the 'b' comes last, so "a*b*c" finds no 'c' after it. "aaa" with "*aa"
    // shows that the last piece is tied to the end, not to its first occurrence, and "abab" with
    // "ab*ab" that '*' may stand for nothing.
    struct {
        const char *text, *wild;
        bool match;
    } cases[] = {
        {"Board.TXT", "*.txt", true},   {"Board.TXT", "b*d*", true},  {"aboard", "b*", false},
        {"abc", " abc ", true},         {"abc", "abc", true},         {"abc", "ab", false},
        {"", "", true},                 {"  ", "", true},             {"x", "", false},
        {"anything", "*", true},        {"", "*", true},              {"abc", "a*c", true},
        {"abcd", "a*c", false},         {"abc", "*b*", true},         {"aXbYc", "a*b*c", true},
        {"aXcYb", "a*b*c", false},      {"aaa", "*aa", true},         {"ababa", "*aba", true},
        {"abab", "ab*ab", true},        {"aba", "ab*ab", false},      {"ABC", "a**c", true},
        {"a.txt", " *.txt", false},     /* anchored: the given pattern does not start with '*' */
    };
    for (const auto &c : cases)
        EXPECT_EQ(tov__str_cmp_w(c.text, c.wild), c.match) << c.text << " ~ " << c.wild;
    EXPECT_EQ(internal_records(), 0);
    std::string long_text(7000, 'a');
    // 7000 characters exceed the fixed buffers for text and pattern, so even "*" gives no match,
    // and each call logs the check of its own buffer.
    EXPECT_FALSE(tov__str_cmp_w(long_text.c_str(), "*"));
    EXPECT_FALSE(tov__str_cmp_w("a", long_text.c_str()));
    EXPECT_EQ(checks_logged("text_len < sizeof(my_text)"), 1);
    EXPECT_EQ(checks_logged("wild_len < sizeof(my_wild)"), 1);

    EXPECT_TRUE(tov__str_is_wild(nullptr));
    EXPECT_TRUE(tov__str_is_wild(""));
    EXPECT_TRUE(tov__str_is_wild("a*"));
    EXPECT_TRUE(tov__str_is_wild("~x"));
    EXPECT_FALSE(tov__str_is_wild("ab~"));

    /* Multibyte: a piece never starts at the second byte of a character. */
    const char *text = "x\x83\x5c" "abc";
    // Before the language is set, 0x5C is an ordinary backslash, so the pattern matches the end of
    // the text. The literal is split because 'a', 'b' and 'c' would otherwise be read as part of
    // the hex escape.
    EXPECT_TRUE(tov__str_cmp_w(text, "*\\abc"));
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    EXPECT_FALSE(tov__str_cmp_w(text, "*\\abc"));
    EXPECT_TRUE(tov__str_cmp_w(text, "*\x83\x5c" "ABC"));
    EXPECT_TRUE(tov__str_cmp_w("\x82\x60\x82\x60\x82\x60", "*\x82\x60\x82\x60"));
}

TEST_F(StrCodeTest, FilterMatch)
{
    EXPECT_TRUE(tov__str_cmp_reg("anything", nullptr));
    EXPECT_TRUE(tov__str_cmp_reg("anything", ""));
    EXPECT_TRUE(tov__str_cmp_reg("anything", "*"));
    EXPECT_TRUE(tov__str_cmp_reg("ABC", "abc"));
    EXPECT_FALSE(tov__str_cmp_reg("ABCD", "abc"));
    EXPECT_TRUE(tov__str_cmp_reg("Board.txt", "*.TXT"));
    EXPECT_EQ(internal_records(), 0);
    /* A '~' filter that does not compile matches nothing; the compiler
     * says why once. */
    EXPECT_FALSE(tov__str_cmp_reg("abc", "~(ab"));
    EXPECT_FALSE(tov__str_cmp_reg("abc", "~(ab"));
    EXPECT_EQ(internal_records(), 1);
}

TEST_F(StrCodeTest, RegularExpressionFilter)
{
    EXPECT_TRUE(tov__str_cmp_reg("abc", "~^ab"));
    EXPECT_FALSE(tov__str_cmp_reg("cab", "~^ab"));
}

std::string translate(const std::string &in)
{
    // A one-byte native letter becomes a two-byte code, so a text of such letters doubles; one
    // more byte holds the NUL.
    std::vector<char> out(2 * in.size() + 1);
    EXPECT_EQ(tov__str_translate_special_letters(in.c_str(), out.data()), 0);
    return out.data();
}

std::string reverse(const std::string &in)
{
    // A two-byte code becomes one or two native bytes or stays, so the result is no longer than
    // the input.
    std::vector<char> out(in.size() + 1);
    EXPECT_EQ(tov__str_reverse_special_letters(in.c_str(), out.data()), 0);
    return out.data();
}

TEST_F(StrCodeTest, SpecialLettersInEveryEncodingMode)
{
    const std::string portable = "[:[{[}[<[>";
    /* Single-byte: the bytes 164, 216, 215, 181, 177. */
    const std::string latin = "\xa4\xd8\xd7\xb5\xb1";
    EXPECT_EQ(translate("x" + latin + "y"), "x" + portable + "y");
    // "[a" is no code and stays. Of "[[>" the first '[' stays too and the remaining "[>" becomes
    // 0xB1.
    EXPECT_EQ(reverse("x" + portable + "y[a[[>"), "x" + latin + "y[a[\xb1");

    for (const str_codec &codec : str_codecs) {
        SCOPED_TRACE(codec.codec);
        auto rows = run_oracle(std::string("special 0 0 ") + codec.codec);
        ASSERT_EQ(rows.size(), 1u) << "python3 reference failed";
        std::string native;
        // The single row has one column for each letter, in the order of the portable codes, so
        // the joined bytes are the native form of the whole string.
        for (const auto &h : rows[0])
            native += unhex(h);
        tov_nls_set_lang(codec.lang, codec.encoding);
        EXPECT_EQ(reverse(portable), native);
        /* Native, portable and back, with characters whose second byte is
         * '[' or one of the code letters around them. */
        std::string mixed = "a" + native + "\x83\x5b:\x8a\x5b>" + native.substr(0, 2) + "z";
        // 0x5B followed by ':' looks like the code "[:", but here 0x5B is the second byte of 0x83
        // 0x5B. Reading by characters keeps both directions from changing it.
        std::string stored = translate(mixed);
        EXPECT_EQ(stored, "a" + portable + "\x83\x5b:\x8a\x5b>" + portable.substr(0, 2) + "z");
        EXPECT_EQ(reverse(stored), mixed);
        std::string replaced(stored.size() + 1, '\0');
        EXPECT_EQ(tov__str_translate_replace_special_letters(native.c_str(), replaced.data()), 0);
        EXPECT_STREQ(replaced.c_str(), portable.c_str());
    }

    /* EUC-TW and the modes without native forms keep the portable codes. */
    for (int encoding : {TOV_NLS_ENC_EUCTW, TOV_NLS_ENC_NONE, TOV_NLS_ENC_EUCJP}) {
        tov_nls_set_lang(encoding == TOV_NLS_ENC_EUCTW ? TOV_NLS_LANG_TW : TOV_NLS_LANG_JA, encoding);
        EXPECT_EQ(reverse("[<" + portable), "[<" + portable);
        EXPECT_EQ(translate("[<" + portable), "[<" + portable);
    }

    /* Letters left over after the reduction become '?' in multibyte mode. */
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    char out[32];
    // 0x83 0xB6 becomes "[:", 0x82 0x60 and 0x82 0x50 are reduced to 'A' and '1', and 0x82 0xA0
    // has no such form and ends as '?'.
    EXPECT_EQ(tov__str_translate_replace_special_letters("\x83\xb6 \x82\x60\x82\x50\x82\xa0", out), 0);
    EXPECT_STREQ(out, "[: A1?");
}

TEST_F(StrCodeTest, FullWidthReductionAgreesWithPython)
{
    char sjis[] = "\x82\x60\x82\x81\x82\x4f\x81\x40";
    int len = -1;
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    EXPECT_TRUE(tov__str_iskanjispace("\x81\x40"));
    EXPECT_FALSE(tov__str_iskanjispace("\xa1\xa1"));
    ASSERT_EQ(tov__str_kanji2ascii(sjis, &len), 0);
    EXPECT_STREQ(sjis, "AA0 ");
    EXPECT_EQ(len, 4);

    for (const str_codec &codec : str_codecs) {
        SCOPED_TRACE(codec.codec);
        auto rows = run_oracle(std::string("kanji 6 ") + std::to_string(300 / STR_TEST_SCALE) + " " +
                               codec.codec);
        ASSERT_FALSE(rows.empty()) << "python3 reference failed";
        tov_nls_set_lang(codec.lang, codec.encoding);
        for (const auto &f : rows) {
            std::string text = unhex(f[0]);
            std::string expect = unhex(f[1]);
            std::vector<char> buf(text.begin(), text.end());
            buf.push_back('\0');
            len = -1;
            ASSERT_EQ(tov__str_kanji2ascii(buf.data(), &len), 0);
            EXPECT_EQ(to_hex(buf.data()), f[1]);
            EXPECT_EQ(len, (int)expect.size());
        }
    }

    /* Nothing is reduced in single-byte mode or in EUC-TW. */
    char wide[] = "\xa3\xb0\xa1\xa1";
    tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
    len = -1;
    EXPECT_EQ(tov__str_kanji2ascii(wide, &len), 0);
    EXPECT_STREQ(wide, "\xa3\xb0\xa1\xa1");
    EXPECT_FALSE(tov__str_iskanjispace("\xa1\xa1"));
    tov_nls_set_lang(TOV_NLS_LANG_TW, TOV_NLS_ENC_EUCTW);
    EXPECT_EQ(tov__str_kanji2ascii(wide, &len), 0);
    EXPECT_STREQ(wide, "\xa3\xb0\xa1\xa1");
    EXPECT_EQ(len, 4);
    EXPECT_FALSE(tov__str_iskanjispace("\xa1\xa1"));
    tov_nls_set_lang(TOV_NLS_LANG_KO, TOV_NLS_ENC_EUCKR);
    // The same two bytes were no space in the modes above, so the answer depends on the encoding
    // set, not on the bytes alone.
    EXPECT_TRUE(tov__str_iskanjispace("\xa1\xa1"));
    EXPECT_EQ(tov__str_kanji2ascii(nullptr, &len), 1);
}

} // namespace
