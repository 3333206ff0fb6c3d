/* The string mode byte, the wrappers of the standard functions in
 * single-byte mode, the in-place edits, comparisons and searches. */
#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

#include "tov/str_oracle.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"

namespace {

using StrWrapTest = StrLangTest;

// The samples mix plain text, repeats, white space and high bytes. 0x81 before a backslash would
// be a double-byte character in Shift-JIS, but must count as separate bytes here.
const char *const texts[] = {"", "abc", "a\xe9z\xe9", "\x81\\\\x", "hello world", "aaa", "\xff\x80 \t!"};
// Where char is signed, '\xe9' is negative and 0xE9 is 233, yet both must find the same byte.
// Searching for 0 finds the terminator.
const int chars[] = {0, 'a', '\\', '\xe9', 0xE9, ' ', 'z'};
const char *const sets[] = {"", "ab", "\xe9", "lo ", "\x81\\"};

// Joins the tokens into one text so that two tokenisers can be compared. It works on a copy
// because tokenising writes terminators into the buffer, and passing null continues from the
// position the tokeniser remembers. "hello world" with "lo " gives "he|w|r|d|".
std::string tokens_of(char *(*tok)(char *, const char *), const char *text, const char *delims)
{
    std::vector<char> buf(text, text + strlen(text) + 1);
    std::string out;
    for (char *t = tok(buf.data(), delims); t != nullptr; t = tok(nullptr, delims))
        out += std::string(t) + "|";
    return out;
}

TEST_F(StrWrapTest, SingleByteModeEqualsTheCLibrary)
{
    for (const char *s : texts) {
        for (int ch : chars) {
            EXPECT_EQ(tov__str_strchr(s, ch), strchr(s, ch)) << s << " " << ch;
            EXPECT_EQ(tov__str_strrchr(s, ch), strrchr(s, ch)) << s << " " << ch;
        }
        for (const char *set : sets) {
            EXPECT_EQ(tov__str_strspn(s, set), strspn(s, set));
            EXPECT_EQ(tov__str_strcspn(s, set), strcspn(s, set));
            EXPECT_EQ(tov__str_strpbrk(s, set), strpbrk(s, set));
            EXPECT_EQ(tov__str_strstr(s, set), strstr(s, set));
            EXPECT_EQ(tov__str_strstr_not_multibyte(s, set), strstr(s, set));
            EXPECT_EQ(tokens_of(tov__str_strtok, s, set), tokens_of(strtok, s, set)) << s << "/" << set;
        }
        for (const char *t : texts) {
            for (size_t n = 0; n < 6; n++) {
                // The C standard fixes just the sign of strncmp, so the signs are compared rather
                // than the values.
                EXPECT_EQ(tov__str_strncmp(s, t, n) > 0, strncmp(s, t, n) > 0);
                EXPECT_EQ(tov__str_strncmp(s, t, n) < 0, strncmp(s, t, n) < 0);
                char a[32], b[32];
                // The '#' filling makes the full-size memcmp sensitive to stray writes as well as
                // to the text. Appending 2 bytes of "abc" to "pre" must leave "preab", one
                // terminator and untouched filling.
                memset(a, '#', sizeof a);
                memset(b, '#', sizeof b);
                strcpy(a, "pre");
                strcpy(b, "pre");
                EXPECT_EQ(tov__str_strncat(a, t, n), a);
                strncat(b, t, n);
                EXPECT_EQ(memcmp(a, b, sizeof a), 0);
                memset(a, '#', sizeof a);
                memset(b, '#', sizeof b);
                EXPECT_EQ(tov__str_strncpy(a, t, n), a);
                strncpy(b, t, n);
                // Compared as memory because strncpy adds no terminator when the text fills the
                // count, as with "abc" and 3. With 5 it pads with two zero bytes, which must match
                // too.
                EXPECT_EQ(memcmp(a, b, sizeof a), 0);
            }
        }
    }
    // Starts at 1 because p would be an empty text for 0. Some wrappers take a pointer to the
    // character and others its number, hence both p and b.
    for (int b = 1; b < 256; b++) {
        char p[2] = {(char)b, 0};
        EXPECT_EQ(tov__str_isalpha(p), isalpha(b) != 0) << b;
        EXPECT_EQ(tov__str_isalnum(p), isalnum(b) != 0) << b;
        EXPECT_EQ(tov__str_iscntrl(p), iscntrl(b) != 0) << b;
        EXPECT_EQ(tov__str_isprint(p), isprint(b) != 0) << b;
        EXPECT_EQ(tov__str_isgraph(p), isgraph(b) != 0) << b;
        EXPECT_EQ(tov__str_isdigit(b), isdigit(b) != 0) << b;
        /* A byte from 0x80 up, sign-extended, is never white space. */
        EXPECT_EQ(tov__str_isspace((signed char)b), b < 0x80 && isspace(b) != 0) << b;
        // The lowered character is written through the pointer without a terminator, so a single
        // char is enough room.
        char out = 0;
        tov__str_tolower(&out, p);
        EXPECT_EQ((unsigned char)out, b < 0x80 ? tolower(b) : b) << b;
        EXPECT_EQ(tov__str_tolower2(b), tolower(b));
        EXPECT_EQ(tov__str_toupper2(b), toupper(b));
    }
    char text[] = "MiXed \xc9\xe9 Case";
    EXPECT_STREQ(tov__str_upr(text), "MIXED \xc9\xe9 CASE");
    EXPECT_STREQ(tov__str_lwr(text), "mixed \xc9\xe9 case");
    EXPECT_EQ(internal_records(), 0);

    /* The standard functions would crash on these. */
    EXPECT_EQ(tov__str_strchr(nullptr, 'a'), nullptr);
    EXPECT_EQ(tov__str_strtok(nullptr, nullptr), nullptr);
    EXPECT_EQ(tov__str_strstr("abc", nullptr), nullptr);
    EXPECT_EQ(tov__str_strspn((const char *)12, "a"), 0u);
    EXPECT_EQ(checks_logged("((unsigned int)(delims) > 1000)"), 1);
    // Four calls with a null or tiny pointer, four records; the valid input before them logged
    // none.
    EXPECT_EQ(internal_records(), 4);
}

TEST_F(StrWrapTest, ModeByteSwitches)
{
    // Returns the mode byte that was in force before the call, which is what lets a caller restore
    // it later.
    EXPECT_EQ(tov__str_set_eng(), 1);
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    EXPECT_EQ(tov__nls_lang(), 1);
    EXPECT_EQ(tov__nls_encoding(), 2);
    EXPECT_FALSE(tov__nls_is_single_byte());
    /* Plain bytes for a stretch: the multibyte layer still steps characters. */
    char previous = tov__str_set_eng();
    // 0 because choosing Japanese had switched single-byte mode off.
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(tov__i18n_mbLen("\x83\x5c"), 2);
    const char pair[] = "\x83\x5c";
    // The second byte 0x5C equals a backslash. A byte search finds it, while the same search after
    // the mode is restored steps over the whole character and finds nothing.
    EXPECT_EQ(tov__str_strchr(pair, '\\'), pair + 1);
    EXPECT_EQ(tov__str_set_lang(previous), 1);
    EXPECT_EQ(tov__str_strchr(pair, '\\'), nullptr);
    EXPECT_EQ(tov__str_init_lang(0x100), 0); /* the low byte: single-byte mode off */
    EXPECT_EQ(tov__str_set_eng(), 0);

    /* German is a single-byte language; an unknown number changes nothing. */
    tov_nls_set_lang(5, TOV_NLS_ENC_NONE);
    EXPECT_TRUE(tov__nls_is_single_byte());
    EXPECT_EQ(tov__i18n_mbLen("\x83\x5c"), 1);
    // 12 fails the range check, so one record is logged and language 5 stays in force.
    tov_nls_set_lang(12, 0);
    EXPECT_EQ(tov__nls_lang(), 5);
    EXPECT_EQ(checks_logged("lang >= 0 && lang < TOV_NLS_LANG_NUM"), 1);
}

TEST_F(StrWrapTest, TextComparison)
{
    // The three results differ in how they order bytes. As a signed char 0xE9 is -23 and sorts
    // before 'a'; unsigned it is 233 and sorts after. Case still counts in the last column, where
    // 'A' (65) comes before 'a' (97).
    struct {
        const char *a, *b;
        int strcmp_r, cmp_nc, not_mb;
    } cases[] = {
        {nullptr, "", 0, 0, 0},
        {"a", nullptr, 1, 1, 1},
        {"\xe9", "a", 1, -1, -1}, /* unsigned order, but signed ignoring case */
        {"ab", "abc", -1, -1, -1},
        {"abc\xe9", "abc", 1, 1, 1}, /* a prefix is smaller in every order */
        {"ABC", "abd", -1, -1, -1},
        {"ABC", "abc", -1, 0, -1},
        {"b", "A", 1, 1, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tov__str_strcmp(c.a, c.b), c.strcmp_r) << (c.a ? c.a : "null");
        // Null is left out because this function logs it, which would spoil the zero count below.
        // It is tried separately afterwards and gives 0, the same result as for equal texts.
        if (c.a != nullptr && c.b != nullptr) {
            EXPECT_EQ(tov__str_cmp_nc(c.a, c.b), c.cmp_nc) << c.a;
        }
        EXPECT_EQ(tov__str_cmp_not_multibyte(c.a, c.b), c.not_mb) << (c.a ? c.a : "null");
    }
    // Three characters stop short of the differing 'x' and 'y'; the fourth brings them in.
    EXPECT_EQ(tov__str_ncmp_nc("ABCx", "abcy", 3), 0);
    EXPECT_EQ(tov__str_ncmp_nc("ABCx", "abcy", 4), -1);
    EXPECT_EQ(tov__str_strncasecmp("ABCx", "abcy", 3), 0);
    EXPECT_TRUE(tov__str_eq_nc_not_multibyte("MiX", "mix"));
    EXPECT_FALSE(tov__str_eq_nc_not_multibyte("MiX", "mi"));
    EXPECT_EQ(internal_records(), 0);
    EXPECT_EQ(tov__str_cmp_nc(nullptr, "a"), 0);
    EXPECT_EQ(checks_logged("((unsigned int)(s1) > 1000)"), 1);

    // Digit runs compare by value: 9 is below 10, and 10 equals 010, so a result of 0 does not
    // mean identical texts. The two functions differ when a digit meets a letter, as in "1abc" and
    // "abc". A text that simply ends, as "x" against "x1", comes first in both.
    struct {
        const char *a, *b;
        int natural, numbers_last;
    } natural[] = {
        {"file9", "file10", -1, -1}, {"a10", "a010", 0, 0},  {"1abc", "abc", -1, 1},
        {"abc", "1abc", 1, -1},      {"x2y3", "x2y10", -1, -1}, {"x", "x1", -1, -1},
        {"b", "a99", 1, 1},          {"", "", 0, 0},
    };
    for (const auto &c : natural) {
        EXPECT_EQ(tov__str_numeric_compare(c.a, c.b), c.natural) << c.a << " " << c.b;
        EXPECT_EQ(tov__str_numeric_compare_numbers_last(c.a, c.b), c.numbers_last) << c.a << " " << c.b;
    }
}

TEST_F(StrWrapTest, Searches)
{
    const char abab[] = "abab";
    EXPECT_EQ(tov__str_str(abab, "ab"), abab);
    EXPECT_EQ(tov__str_str(abab, ""), abab);
    // Unlike strstr, an empty text gives null even for an empty search text; the search that
    // ignores case does the same.
    EXPECT_EQ(tov__str_str("", ""), nullptr);
    EXPECT_EQ(tov__str_str(abab, "abc"), nullptr);
    EXPECT_EQ(tov__str_rstr(abab, "ab"), abab + 2);
    EXPECT_EQ(tov__str_rstr(abab, "b"), abab + 3);
    EXPECT_EQ(tov__str_rstr(abab, ""), abab + 4); /* tried from the terminator back */
    EXPECT_EQ(tov__str_rstr(abab, "abab!"), nullptr);
    const char hay[] = "Board.TXT";
    EXPECT_EQ(tov__str_str_nc(hay, ".txt"), hay + 5);
    EXPECT_EQ(tov__str_str_nc(hay, "BOARD"), hay);
    EXPECT_EQ(tov__str_str_nc(hay, ""), hay);
    EXPECT_EQ(tov__str_str_nc("", ""), nullptr);
    EXPECT_EQ(tov__str_str_nc(hay, "txtx"), nullptr);
    /* The scan of nchr does not stop at a NUL. */
    const char zeros[] = {'a', '\0', 'b', '\0', 'c'};
    // The length alone bounds the scan: 'c' at index 4 is found with 5 and out of reach with 4. A
    // length of zero is valid and finds nothing, whereas a negative one is logged.
    EXPECT_EQ(tov__str_nchr(zeros, 5, 'c'), zeros + 4);
    EXPECT_EQ(tov__str_nchr(zeros, 4, 'c'), nullptr);
    EXPECT_EQ(tov__str_nchr(zeros, 0, 'a'), nullptr);
    EXPECT_EQ(internal_records(), 0);
    EXPECT_EQ(tov__str_nchr(zeros, -1, 'a'), nullptr);
    EXPECT_EQ(tov__str_str(nullptr, "a"), nullptr);
    EXPECT_EQ(checks_logged("len >= 0"), 1);
    EXPECT_EQ(checks_logged("((unsigned int)(s1) > 1000)"), 1);
}

TEST_F(StrWrapTest, InPlaceEdits)
{
    // Each function edits the buffer it is given and returns the new length, so both the text and
    // the count are checked.
    struct Edit {
        int (*fn)(char *);
        const char *in, *out;
        int len;
    } edits[] = {
        {tov__str_trim, " \t a b \t", "a b", 3},
        {tov__str_trim, "\n x \n", "\n x \n", 5}, /* only blanks and tabs */
        {tov__str_trim, "   ", "", 0},
        {tov__str_trim_white, "\r\n\v a b\f\t ", "a b", 3},
        {tov__str_trim_white, "\xa0x\xa0", "\xa0x\xa0", 3}, /* never white space */
        {tov__str_strip_white, " a\tb\nc \r", "abc", 3},
        {tov__str_trim_mid, "  a   b  ", "a b", 3},
        {tov__str_trim_mid, "a\t\tb", "a\t\tb", 4},
        {tov__str_rmcr, "x\r\r\n", "x\n", 2},
        {tov__str_rmcr, "x\r", "x", 1},
        {tov__str_rmcr, "x\r\ny", "x\r\ny", 4},
    };
    for (const Edit &e : edits) {
        char buf[32];
        strcpy(buf, e.in);
        EXPECT_EQ(e.fn(buf), e.len) << e.in;
        EXPECT_STREQ(buf, e.out) << e.in;
    }
    EXPECT_EQ(tov__str_trim(nullptr), 0);
    EXPECT_EQ(tov__str_rmcr(nullptr), 0);

    // One line end is removed per call, with "\r\n" taken as a unit by the first function.
    // "x\r\r\n\n" loses just its last newline in both.
    struct {
        const char *in, *rmnl, *nl_only;
    } lines[] = {
        {"x\r\n", "x", "x\r"}, {"x\r", "x\r", "x\r"}, {"x\r\r\n\n", "x\r\r\n", "x\r\r\n"}, {"", "", ""},
    };
    for (const auto &l : lines) {
        char a[16], b[16];
        strcpy(a, l.in);
        strcpy(b, l.in);
        EXPECT_EQ(tov__str_rmnl(a), a);
        EXPECT_STREQ(a, l.rmnl);
        tov__str_rmnl_nl_only(b);
        EXPECT_STREQ(b, l.nl_only);
    }
    EXPECT_EQ(tov__str_rmnl(nullptr), nullptr);

    char nbsp[] = "\xa0\xa0";
    EXPECT_STREQ(tov__str_remove_nbsp(nbsp), "");
    // Replacing is one for one, so the length stays 5, whereas the removal above shortens the
    // text.
    char mixed[] = "a\xa0 b\xa0";
    EXPECT_STREQ(tov__str_replace_nbsp(mixed), "a  b ");
    char path[] = "a\\b\\c";
    EXPECT_STREQ(tov__str_subst(path, '\\', '/'), "a/b/c");
    // The null arguments above count as valid input too: they returned 0 or null without a record.
    EXPECT_EQ(internal_records(), 0);
}

TEST_F(StrWrapTest, CopiesAndDuplicates)
{
    int blocks = live_blocks();
    // The duplicate is a block of its own that the caller must release; duplicating null allocates
    // nothing.
    char *copy = TOV_STR_DUP("text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    EXPECT_EQ(live_blocks(), blocks + 1);
    TOV_FREE(copy);
    EXPECT_EQ(TOV_STR_DUP(nullptr), nullptr);
    EXPECT_EQ(live_blocks(), blocks);

    /* Multibyte mode: ncpy and ncat never cut a character. */
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    char buf[16];
    // The literal is split because "cd" would otherwise be read as more hex digits of the escape.
    // Byte 3 would be half of a double-byte character, so the copy stops at 2; a count of 4 takes
    // it whole.
    tov__str_ncpy(buf, "ab\x83\x5c" "cd", 3);
    EXPECT_STREQ(buf, "ab");
    tov__str_ncpy(buf, "ab\x83\x5c" "cd", 4);
    EXPECT_STREQ(buf, "ab\x83\x5c");
    tov__str_ncpy(buf, "ab\x83", 5); /* a lead byte before the end is one byte */
    EXPECT_STREQ(buf, "ab\x83");
    strcpy(buf, "abc");
    // Room is left for 2 bytes: "d" fits, but the double-byte character would need 2 more, so the
    // text ends at 4, one short of the limit. The 3 bytes offered exceed the room, which logs the
    // check.
    EXPECT_EQ(tov__str_ncat(buf, "d\x83\x5c", 5), buf + 3);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(checks_logged("((s2)?(int)strlen(s2):0) <= n-len"), 1);
    // Letters are lowered by whole characters, so the double-byte ones pass unchanged and the
    // plain Z after them is still recognised.
    tov__str_lower_copy(buf, "AB\x82\x60\x83\x41Z");
    EXPECT_STREQ(buf, "ab\x82\x60\x83\x41z"); /* a second byte 'A' stays */
}

} // namespace
