/* Multibyte text: character lengths from the language's character set, the
 * character-aware primitives against a python3 reference on the decoded
 * characters of four codecs, and random bytes in both modes. */
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "tov/str_oracle.h"
#include "tov/tov_i18n.h"

namespace {

using StrMbTest = StrLangTest;

TEST_F(StrMbTest, PrimitivesInShiftJis)
{
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    const char pair[] = "\x83\x5c";
    EXPECT_EQ(tov__i18n_mbLen(pair), 2);
    EXPECT_EQ(tov__str_strchr(pair, '\\'), nullptr); /* the second byte is no '\' */
    EXPECT_NE(strchr(pair, '\\'), nullptr);
    EXPECT_EQ(tov__i18n_mbLen(""), 1);
    // Counting a second byte would step over the terminator, so a lone lead byte is one byte long.
    EXPECT_EQ(tov__i18n_mbLen("\x83"), 1); /* a lead byte before the NUL */
    EXPECT_EQ(tov__i18n_mbLen("\xa1\xa1"), 1); /* half-width katakana */
    EXPECT_EQ(tov__i18n_mbStrLenChars("\x82\xa0\x82\xa2" "a"), 3);
    EXPECT_EQ(tov__i18n_mbStrLenChars(nullptr), 0);

    char dst[8];
    memset(dst, '#', sizeof dst);
    tov__i18n_mbStrNcpyChars(dst, "ab", 5);
    // The limit is 5 characters, but after the two of the text a single NUL follows and the rest
    // is not padded, so '#' remains at index 3.
    EXPECT_EQ(std::string(dst, 4), std::string("ab\0#", 4));
    memset(dst, '#', sizeof dst);
    tov__i18n_mbStrNcpyChars(dst, "", 1);
    EXPECT_EQ(std::string(dst, 2), std::string("\0#", 2));
    memset(dst, '#', sizeof dst);
    tov__i18n_mbStrNcpyChars(dst, "\x83\x5cxy", 1);
    EXPECT_EQ(std::string(dst, 3), "\x83\x5c#");

    EXPECT_EQ(tov__i18n_mbStrNcmpChars("ab", "ab", 5), 0);
    EXPECT_EQ(tov__i18n_mbStrNcmpChars("ab", "abc", 5), -1);
    EXPECT_EQ(tov__i18n_mbStrNcmpChars("\x83\x5c", "\x83\x5d", 1), -1);
    EXPECT_EQ(tov__i18n_mbStrNcmpChars("\x83\x5c" "a", "\x83\x5c" "b", 1), 0);

    char low[3] = {0, 0, 0};
    tov__i18n_mbToLower(low, "\x82\x60");
    EXPECT_STREQ(low, "\x82\x60");
    tov__i18n_mbToLower(low, "Q");
    EXPECT_EQ(low[0], 'q');

    /* Bounded compare: whole characters within n bytes, then the signed
     * byte where one text ended. */
    EXPECT_EQ(tov__str_strncmp("ab", "abc", 5), -1);
    // The byte after "ab" is compared as signed: 0x83 is -125, less than the NUL's 0, so the
    // shorter text is the greater one.
    EXPECT_EQ(tov__str_strncmp("ab", "ab\x83\x40", 5), 1);
    // The pair starting at offset 1 would end at byte 3, past the limit of 2, so just the 'a'
    // counts on both sides.
    EXPECT_EQ(tov__str_strncmp("a\x83\x40", "a\x83\x41", 2), 0);
    EXPECT_EQ(tov__str_strncmp("a\x83\x40", "ab", 2), -1); /* lengths differ at the limit */
    EXPECT_EQ(tov__str_strncasecmp("aBc", "AbD", 2), 0);
    EXPECT_EQ(tov__str_strncasecmp("aBc", "AbD", 3), -1);

    /* The tokeniser skips and splits on whole delimiter characters. */
    char list[] = ",,a,b";
    EXPECT_STREQ(tov__str_strtok(list, ","), "a");
    EXPECT_STREQ(tov__str_strtok(nullptr, ","), "b");
    EXPECT_EQ(tov__str_strtok(nullptr, ","), nullptr);
    char wide[] = "x\x81\x40y\x81\x40\x81\x40z";
    EXPECT_STREQ(tov__str_strtok(wide, "\x81\x40"), "x");
    EXPECT_STREQ(tov__str_strtok(nullptr, "\x81\x40"), "y");
    EXPECT_STREQ(tov__str_strtok(nullptr, "\x81\x40"), "z");
    EXPECT_EQ(tov__str_strtok(nullptr, "\x81\x40"), nullptr);

    /* Classes: a double-byte character is a printable letter. */
    EXPECT_TRUE(tov__str_isalpha("\x82\xa0"));
    EXPECT_TRUE(tov__str_isalnum("\x82\xa0"));
    EXPECT_TRUE(tov__str_isgraph("\x82\xa0"));
    EXPECT_TRUE(tov__str_isprint("\x82\xa0"));
    EXPECT_FALSE(tov__str_iscntrl("\x82\xa0"));
    EXPECT_FALSE(tov__str_isalpha("1"));
    EXPECT_TRUE(tov__str_isdigit('7'));
    EXPECT_FALSE(tov__str_isdigit(0xB2));
    EXPECT_TRUE(tov__str_isspace('\v'));
    EXPECT_FALSE(tov__str_isspace(0xA0));
    char text[] = "aB\x83\x41z";
    // 0x41 is 'A' but here a second byte. Both conversions leave it, or the character would turn
    // into another one.
    EXPECT_STREQ(tov__str_upr(text), "AB\x83\x41Z");
    EXPECT_STREQ(tov__str_lwr(text), "ab\x83\x41z");
    char subst[] = "\x83\x5c\\";
    EXPECT_STREQ(tov__str_subst(subst, '\\', '/'), "\x83\x5c/");
    EXPECT_EQ(internal_records(), 0);
    EXPECT_EQ(tov__i18n_mbLen(nullptr), 0);
    EXPECT_EQ(tov__i18n_mbStrNcmpChars(nullptr, "a", 1), 1);
    EXPECT_EQ(checks_logged("((unsigned int)(s) > 1000)"), 1);
    EXPECT_EQ(checks_logged("((unsigned int)(s1) > 1000)"), 1);
}

TEST_F(StrMbTest, CaseInsensitiveComparisonByCharacters)
{
    tov_nls_set_lang(TOV_NLS_LANG_BIG5, TOV_NLS_ENC_BIG5);
    EXPECT_EQ(tov__str_cmp_nc("AB\xa4\x40", "ab\xa4\x40"), 0);
    // Both second bytes, 0x40 and 0x41, are compared before the extra 'a' counts, so the longer
    // text is the smaller one.
    EXPECT_EQ(tov__str_cmp_nc("\xa4\x40" "a", "\xa4\x41"), -1);   /* byte order */
    EXPECT_EQ(tov__str_cmp_nc("ab\xa4\x40", "ab"), 1);            /* longer is greater */
    EXPECT_EQ(tov__str_cmp_nc("a\xa4\x61", "A\xa4\x41"), 1);      /* second bytes keep their case */
    // The limit counts bytes: 'A', 'B' and the pair make 4, so 'x' and 'y' are not reached until
    // the limit is 5. Counted in characters, 4 would already include them.
    EXPECT_EQ(tov__str_ncmp_nc("AB\xa4\x40x", "ab\xa4\x40y", 4), 0);
    EXPECT_EQ(tov__str_ncmp_nc("AB\xa4\x40x", "ab\xa4\x40y", 5), -1);
    const char text[] = "x\xa4\x61" "bc";
    EXPECT_EQ(tov__str_str_nc(text, "A"), nullptr); /* 0x61 is a second byte */
    EXPECT_EQ(tov__str_str_nc(text, "BC"), text + 3);
}

TEST_F(StrMbTest, JapaneseTextTest)
{
    // No language is set in this test: the answer comes from the leading bytes. A lead byte needs
    // a fitting second byte, so a single 0xA4 fails, while 0x8F 0xA1 passes even without a third
    // byte.
    struct {
        const char *text;
        bool expect;
    } cases[] = {
        {"abc \xa4\xa2", true},      /* EUC-JP */
        {"\x82\xa0", true},          /* Shift-JIS */
        {"\xb1" "abc", false},       /* half-width katakana alone */
        {"plain ascii", false},
        {"", false},
        {"\x8e\xb1", true},          /* EUC-JP half-width */
        {"\x8f\xa1\xa1", true},      /* EUC-JP supplementary */
        {"\x8f\xa1", true},          /* Shift-JIS pair */
        {"\xff\xa4\xa2", false},     /* the first byte decides */
        {"\xa4", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tov__str_is_multibyte(c.text), c.expect) << to_hex(c.text);
    EXPECT_FALSE(tov__str_is_multibyte(nullptr));
}

/* Offset of a result pointer in its text, -1 for null. */
long off(const char *p, const char *base) { return p == nullptr ? -1 : (long)(p - base); }

TEST_F(StrMbTest, PrimitivesAgreeWithPythonOnEveryCodec)
{
    for (const str_codec &codec : str_codecs) {
        SCOPED_TRACE(codec.codec);
        auto rows = run_oracle(std::string("mb 15 ") + std::to_string(500 / STR_TEST_SCALE) + " " + codec.codec);
        ASSERT_FALSE(rows.empty()) << "python3 reference failed";
        tov_nls_set_lang(codec.lang, codec.encoding);
        for (const auto &f : rows) {
            // The columns are read by fixed index up to 24, so a short row has to stop the test
            // here. "-" stands for an empty list and -1 for no match.
            ASSERT_EQ(f.size(), 25u);
            std::string s = unhex(f[0]);
            const char *t = s.c_str();
            SCOPED_TRACE(f[0]);
            /* Character boundaries. */
            std::string lens;
            // Each length adds one digit, so 'a' followed by a double-byte character gives "12",
            // and the size of that string is the number of characters.
            for (const char *p = t; *p != '\0'; p += tov__i18n_mbLen(p))
                lens += std::to_string(tov__i18n_mbLen(p));
            ASSERT_EQ(lens.empty() ? "-" : lens, f[1]);
            EXPECT_EQ(tov__i18n_mbStrLenChars(t), (int)(f[1] == "-" ? 0 : f[1].size()));

            int ch = std::stoi(f[2]);
            EXPECT_EQ(off(tov__str_strchr(t, ch), t), std::stol(f[3]));
            EXPECT_EQ(off(tov__str_strrchr(t, ch), t), std::stol(f[4]));
            std::string pat = unhex(f[5]);
            EXPECT_EQ(off(tov__str_strstr(t, pat.c_str()), t), std::stol(f[6]));
            std::string set = unhex(f[7]);
            EXPECT_EQ((long)tov__str_strspn(t, set.c_str()), std::stol(f[8]));
            EXPECT_EQ((long)tov__str_strcspn(t, set.c_str()), std::stol(f[9]));
            EXPECT_EQ(off(tov__str_strpbrk(t, set.c_str()), t), std::stol(f[10]));
            /* A long set (indexed) gives the same spans. */
            std::string long_set = set + std::string(70, '\x01');
            // The added bytes are 0x01, so as long as the text does not contain one the expected
            // spans stay those of the short set.
            EXPECT_EQ((long)tov__str_strspn(t, long_set.c_str()), std::stol(f[8]));
            EXPECT_EQ((long)tov__str_strcspn(t, long_set.c_str()), std::stol(f[9]));

            std::string delims = unhex(f[11]);
            // The tokeniser writes NULs into its text, so it gets a copy and t stays whole for the
            // checks that follow.
            std::vector<char> work(s.begin(), s.end());
            work.push_back('\0');
            std::string toks;
            for (char *tok = tov__str_strtok(work.data(), delims.c_str()); tok != nullptr;
                 tok = tov__str_strtok(nullptr, delims.c_str()))
                toks += (toks.empty() ? "" : ",") + to_hex(tok);
            EXPECT_EQ(toks.empty() ? "-" : toks, f[12]);

            // n is the limit in bytes and w the number of bytes expected to be copied, which
            // leaves out a character that would be cut. For 'a' and a pair, n = 2 gives w = 1 and
            // a NUL at index 1; n = 3 gives w = 3 and no NUL.
            size_t n = std::stoul(f[13]);
            size_t w = std::stoul(f[14]);
            std::vector<char> dst(s.size() + 8, '#');
            tov__str_strncpy(dst.data(), t, n);
            EXPECT_EQ(std::string(dst.data(), w), s.substr(0, w));
            EXPECT_EQ(dst[w], w < n ? '\0' : '#'); /* a NUL only when room was left */
            EXPECT_EQ(dst[w + 1], '#');
            std::vector<char> nc(s.size() + 8, '#');
            tov__str_ncpy(nc.data(), t, (int)n);
            // Unlike the call before, this one has to end its result with a NUL even when n is
            // used up; the buffer is full of '#', so without it the string would run on.
            EXPECT_EQ(std::string(nc.data()), s.substr(0, w));

            std::string existing = unhex(f[15]);
            std::vector<char> cat(existing.size() + s.size() + 8, '#');
            memcpy(cat.data(), existing.c_str(), existing.size() + 1);
            // n limits the bytes taken from t, whatever the length of the text already there.
            tov__str_strncat(cat.data(), t, n);
            size_t w_cat = std::stoul(f[16]);
            EXPECT_EQ(std::string(cat.data()), existing + s.substr(0, w_cat));

            int ncat_n = std::stoi(f[17]);
            std::vector<char> ncat(existing.size() + s.size() + 8, '#');
            memcpy(ncat.data(), existing.c_str(), existing.size() + 1);
            log_recorder::clear();
            // Here the limit is for the joined text: the logged check compares the new piece with
            // n minus the length already used.
            tov__str_ncat(ncat.data(), t, ncat_n);
            EXPECT_EQ(to_hex(ncat.data()), f[18]);
            EXPECT_EQ(checks_logged("((s2)?(int)strlen(s2):0) <= n-len"), std::stoi(f[19]));

            std::string pat2 = unhex(f[20]);
            EXPECT_EQ(off(tov__str_str_nc(t, pat2.c_str()), t), std::stol(f[21]));
            // Columns 22 and 23 are the length to search and the byte to find.
            EXPECT_EQ(off(tov__str_nchr(t, std::stoi(f[22]), std::stoi(f[23])), t), std::stol(f[24]));
        }
    }
}

/* Random bytes, lead bytes at the very end included: nothing reads or writes
 * outside the texts, and every result starts on a character boundary. */
TEST_F(StrMbTest, RandomBytesInBothModes)
{
    std::mt19937 rng(77);
    const int size = 100000;
    for (int lang : {TOV_NLS_LANG_EN, TOV_NLS_LANG_JA, TOV_NLS_LANG_GB}) {
        tov_nls_set_lang(lang, lang == TOV_NLS_LANG_JA ? TOV_NLS_ENC_SJIS : lang == TOV_NLS_LANG_GB ? TOV_NLS_ENC_GB2312 : 0);
        for (int round = 0; round < 3; round++) {
            /* Exactly sized heap copies so ASan sees every stray byte. */
            std::vector<char> bytes(size);
            // Values run from 1 to 255, so the first NUL is the one placed at the end and the text
            // has size - 1 bytes.
            for (char &c : bytes)
                c = (char)(1 + rng() % 255);
            bytes[size - 2] = (char)0x81; /* a lead byte last */
            bytes[size - 1] = '\0';
            char *text = new char[size];
            memcpy(text, bytes.data(), size);
            // start marks the offsets where a walk by tov__i18n_mbLen begins a character. The
            // final NUL is not marked, so on_start accepts it on its own, along with a null
            // result.
            std::vector<bool> start(size, false);
            for (int i = 0; i < size - 1; i += tov__i18n_mbLen(text + i))
                start[i] = true;
            auto on_start = [&](const char *p) { return p == nullptr || start[p - text] || *p == '\0'; };
            EXPECT_TRUE(on_start(tov__str_strchr(text, '\\')));
            EXPECT_TRUE(on_start(tov__str_strrchr(text, (char)0x81)));
            EXPECT_TRUE(on_start(tov__str_strpbrk(text, "\\[@")));
            // The needle is the tail of the text itself, three bytes ending in the lone lead byte,
            // so the search compares up to the terminator.
            EXPECT_TRUE(on_start(tov__str_strstr(text, text + size - 4)));
            EXPECT_TRUE(on_start(tov__str_str_nc(text, "a\x81")));
            EXPECT_TRUE(on_start(tov__str_nchr(text, size - 1, 0x81)));
            EXPECT_TRUE(on_start(tov__str_nchr(text, size - 1, 0)));
            size_t spn = tov__str_strspn(text, text);
            EXPECT_TRUE(on_start(text + spn));
            char *copy = new char[2 * size]; /* room for translated letters */
            tov__str_ncpy(copy, text, size - 1);
            EXPECT_STREQ(copy, text);
            // At 50000 bytes a pair may straddle the limit; then the copy stops a byte earlier,
            // hence less or equal, and its length is still a character start.
            tov__str_ncpy(copy, text, size / 2);
            EXPECT_LE(strlen(copy), (size_t)size / 2);
            EXPECT_TRUE(on_start(text + strlen(copy)));
            tov__str_lower_copy(copy, text);
            EXPECT_EQ(tov__str_translate_special_letters(text, copy), 0);
            int chars = 0;
            for (char *tok = tov__str_strtok(copy, "\\ "); tok != nullptr; tok = tov__str_strtok(nullptr, "\\ "))
                chars++;
            EXPECT_GT(chars, 0);
            char *upper = new char[size];
            memcpy(upper, text, size);
            tov__str_upr(upper);
            // The results are ignored; these calls are here for the bytes they read, with no room
            // beyond the NUL in either text.
            tov__str_cmp_nc(upper, text);
            tov__str_strncasecmp(upper, text, size);
            tov__str_strncmp(upper, text, size);
            int new_len = 0;
            tov__str_kanji2ascii(upper, &new_len);
            EXPECT_LE(new_len, size - 1);
            // 99999 bytes do not fit the fixed buffer of the matcher, so the answer is false
            // whatever the bytes are.
            EXPECT_FALSE(tov__str_cmp_w(text, "*a*b"));
            delete[] upper;
            delete[] copy;
            delete[] text;
        }
    }
}

} // namespace
