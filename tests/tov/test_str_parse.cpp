/* Reading numbers and words at a cursor, splitting and quoting, numbers,
 * dates and times to text, and the growing text buffer. */
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "tov/str_oracle.h"
#include "tov/tov_mem.h"

namespace {

using StrParseTest = StrLangTest;

// The oracle sends a double as its eight raw bytes in hex. Copying them keeps each bit, which
// decimal text might round; hex has to hold at least 16 digits.
double from_bits(const std::string &hex)
{
    std::string raw = unhex(hex);
    double v;
    memcpy(&v, raw.data(), sizeof v);
    return v;
}

TEST_F(StrParseTest, NumbersAtACursor)
{
    double v = 0;
    const char *next = nullptr;
    const char *s1 = " -12.5x";
    EXPECT_EQ(tov__str_get_double(s1, &v, &next), 0);
    EXPECT_EQ(v, -12.5);
    EXPECT_EQ(next, s1 + 6);
    EXPECT_EQ(tov__str_get_double("1.2.3", &v, &next), 3);
    EXPECT_EQ(tov__str_get_double("7", &v, &next), 0);
    EXPECT_EQ(v, 7);
    // When the number reaches the end of the text, next is null, not a pointer to the NUL, so
    // callers have to test it before reading.
    EXPECT_EQ(next, nullptr);
    const char *s2 = "12-3";
    EXPECT_EQ(tov__str_get_double(s2, &v, &next), 0); /* a sign after the start ends it */
    EXPECT_EQ(v, 12);
    EXPECT_EQ(next, s2 + 2);
    v = 5;
    EXPECT_EQ(tov__str_get_double(" - ", &v, nullptr), 0); /* a lone sign reads 0 */
    EXPECT_EQ(v, 0);
    EXPECT_EQ(tov__str_get_double("  x", &v, &next), 3);
    EXPECT_EQ(tov__str_get_double("", &v, &next), 3);
    EXPECT_EQ(tov__str_get_double("1e5", &v, &next), 0); /* no exponent here */
    EXPECT_EQ(v, 1);
    // 1e400 is beyond the largest double, about 1.8e308. The result is infinity with status 0, not
    // an error.
    std::string digits = "1" + std::string(400, '0') + ".5";
    EXPECT_EQ(tov__str_get_double(digits.c_str(), &v, &next), 0);
    EXPECT_TRUE(isinf(v));

    const char *s3 = "2e";
    EXPECT_EQ(tov__str_get_double_adv(s3, &v, &next), 0);
    EXPECT_EQ(v, 2);
    // An 'e' without digits does not belong to the number, so next points at it; in "2e+3 " the
    // exponent is complete and next is at the blank, offset 4.
    EXPECT_EQ(next, s3 + 1);
    const char *s4 = "2e+3 ";
    EXPECT_EQ(tov__str_get_double_adv(s4, &v, &next), 0);
    EXPECT_EQ(v, 2000);
    EXPECT_EQ(next, s4 + 4);
    const char *s5 = " .x";
    EXPECT_EQ(tov__str_get_double_adv(s5, &v, &next), 3);
    EXPECT_EQ(next, s5);
    EXPECT_EQ(tov__str_get_double_adv("", &v, &next), 3);
    EXPECT_EQ(next, nullptr);

    struct {
        const char *text;
        bool is_int;
        int value;
    } ints[] = {
        {"42", true, 42},           {"-7", true, -7},         {"", false, 0},
        {" 1", false, 0},           {"1.5", false, 0},        {"-", true, 0},
        {"1-2", true, 1},           {"99999999999", true, INT_MAX},
        {"-99999999999", true, INT_MIN},
    };
    for (const auto &c : ints) {
        int i = 12345;
        // The flag starts with the wrong answer, so the call has to write it. The status is 0 for
        // each text; is_int alone tells whether it was a number, and the value is checked just
        // when it was. Too large values are clipped to INT_MAX or INT_MIN.
        bool is_int = !c.is_int;
        EXPECT_EQ(tov__str_get_int(c.text, &i, &is_int), 0);
        EXPECT_EQ(is_int, c.is_int) << c.text;
        if (c.is_int) {
            EXPECT_EQ(i, c.value) << c.text;
        }
    }
    long l = 0;
    bool is_long = false;
    EXPECT_EQ(tov__str_get_long("-9223372036854775808", &l, &is_long), 0);
    EXPECT_TRUE(is_long);
    EXPECT_EQ(l, LONG_MIN);
    EXPECT_EQ(tov__str_get_long("123456789012345678901", &l, &is_long), 0);
    EXPECT_EQ(l, LONG_MAX);

    int i = 0;
    const char *s6 = "  42 rest";
    EXPECT_EQ(tov__str_get_int_adv(s6, &i, &next), 0);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(next, s6 + 4);
    EXPECT_EQ(tov__str_get_int_adv("12345678901234567890 ", &i, &next), 3);
    EXPECT_EQ(internal_records(), 0);
    EXPECT_EQ(tov__str_get_int_adv("abc", &i, &next), 1);
    EXPECT_EQ(checks_logged("is_int"), 1);

    struct {
        const char *text;
        bool with_point, without_point;
    } nums[] = {
        {"12", true, true},    {"1.5", true, false},  {"-1.5", true, false}, {"0.5", true, false},
        {"5.", false, false},  {".5", false, false},  {"+.5", false, false}, {"-", false, false},
        {"", false, false},    {"1.2.3", false, false}, {"+12", true, true}, {"1+2", false, false},
        {"12.", true, false},  {"1a", false, false},
    };
    for (const auto &c : nums) {
        // The second argument allows a decimal point, so "1.5" passes with 1 and fails with 0. A
        // sign passes at the front before a digit, as in "+12", not inside as in "1+2".
        EXPECT_EQ(tov__str_check_num(c.text, 1), c.with_point) << c.text;
        EXPECT_EQ(tov__str_check_num(c.text, 0), c.without_point) << c.text;
    }

    char list[] = "1;-2, 3:4.5  +6";
    int values[8];
    int num = 0;
    // Separators are ';', ',', ':', '.' and blanks, so "4.5" gives two numbers, 4 and 5.
    EXPECT_EQ(tov__str_list_int(list, 8, values, &num), 0);
    ASSERT_EQ(num, 6);
    EXPECT_EQ(std::vector<int>(values, values + num), (std::vector<int>{1, -2, 3, 4, 5, 6}));
    char capped[] = "1 2 3 4";
    // With room for 2 the reading stops after two numbers; the rest is dropped with status 0. In
    // bad the count tells how many were read before the error.
    EXPECT_EQ(tov__str_list_int(capped, 2, values, &num), 0);
    EXPECT_EQ(num, 2);
    char bad[] = "1 x2";
    EXPECT_EQ(tov__str_list_int(bad, 8, values, &num), 1);
    EXPECT_EQ(num, 1);
}

TEST_F(StrParseTest, ReadsNumbersAsPythonFloatDoes)
{
    auto rows = run_oracle("float 3 " + std::to_string(4000 / STR_TEST_SCALE));
    ASSERT_FALSE(rows.empty()) << "python3 reference failed";
    for (const auto &f : rows) {
        std::string text = unhex(f[0]);
        double v = -1;
        const char *next = nullptr;
        int status = tov__str_get_double_adv(text.c_str(), &v, &next);
        ASSERT_EQ(status, std::stoi(f[1])) << text;
        long where = next == nullptr ? -1 : (long)(next - text.c_str());
        EXPECT_EQ(where, std::stol(f[3])) << text;
        if (status == 0) {
            double expect = from_bits(f[2]);
            // Comparing bytes demands the exactly rounded result and also tells -0 from 0, which
            // == would not.
            EXPECT_EQ(memcmp(&v, &expect, sizeof v), 0) << text << " " << v << " " << expect;
        }
    }
}

TEST_F(StrParseTest, Words)
{
    char word[6];
    const char *next = nullptr;
    const char *s = " \tabc def";
    EXPECT_EQ(tov__str_get_string(s, word, 5, &next), 0);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(next, s + 5);
    EXPECT_EQ(tov__str_get_string(next, word, 5, &next), 0);
    EXPECT_STREQ(word, "def");
    EXPECT_EQ(*next, '\0');
    EXPECT_EQ(tov__str_get_string(next, word, 5, &next), 0);
    EXPECT_STREQ(word, "");
    memset(word, '#', sizeof word);
    EXPECT_EQ(tov__str_get_string("abcdefgh x", word, 5, &next), 3);
    EXPECT_STREQ(word, "abcde"); /* terminated inside its buffer */
    EXPECT_EQ(tov__str_get_string("abc", word, 0, &next), 3);
    EXPECT_EQ(checks_logged("ostr_len > 0"), 1);

    const char *q = "''it is' rest";
    EXPECT_EQ(tov__str_get_string_quote(q, word, 5, &next), 0);
    EXPECT_STREQ(word, "it is");
    // Both opening quotes are skipped, offsets 0 and 1; the closing one is at 7 and next is just
    // behind it at 8.
    EXPECT_EQ(next, q + 8);
    EXPECT_EQ(tov__str_get_string_quote("'", word, 5, &next), 0);
    EXPECT_STREQ(word, "");
    EXPECT_EQ(*next, '\0');
    EXPECT_EQ(tov__str_get_string_quote("'toolong'", word, 5, &next), 3);
    EXPECT_STREQ(word, "toolo");

    char ch = 0;
    const char *g = "  xy";
    EXPECT_EQ(tov__str_get_char(g, &ch, &next), 0);
    EXPECT_EQ(ch, 'x');
    EXPECT_EQ(next, g + 3);
    EXPECT_EQ(tov__str_get_char("  y", &ch, &next), 0);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(tov__str_get_char(nullptr, &ch, &next), 0);
    EXPECT_EQ(ch, ' ');
    EXPECT_EQ(tov__str_skip_spaces(" \t z", &next), 0);
    EXPECT_STREQ(next, "z");
    EXPECT_EQ(tov__str_skip_spaces(nullptr, &next), 3);
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    const char *j = " \x82\xa0z";
    EXPECT_EQ(tov__str_get_char(j, &ch, &next), 0);
    EXPECT_EQ(ch, '\x82');
    // ch has room for a single byte and gets the lead byte, while next passes the whole pair at 1
    // and 2. The shortened character is what the logged check len==1 reports.
    EXPECT_EQ(next, j + 3);
    EXPECT_EQ(checks_logged("len==1"), 1);

    const char *group = " ( name  = some value)(x=1) (";
    const char *cursor = group;
    char name[8], value[16];
    // Each call moves cursor behind its group, so the next call reads the following one. Blanks
    // around the name are dropped, those inside the value stay.
    EXPECT_EQ(tov__str_parse_group(&cursor, name, 7, value, 15), 0);
    EXPECT_STREQ(name, "name");
    EXPECT_STREQ(value, "some value");
    EXPECT_EQ(tov__str_parse_group(&cursor, name, 7, value, 15), 0);
    EXPECT_STREQ(name, "x");
    EXPECT_STREQ(value, "1");
    EXPECT_EQ(tov__str_parse_group(&cursor, name, 7, value, 15), 1); /* ends before '=' */
    const char *end = "   ";
    cursor = end;
    EXPECT_EQ(tov__str_parse_group(&cursor, name, 7, value, 15), 0);
    EXPECT_EQ(cursor, end);
    // In turn: a character before '(', a missing ')', a name of more than 7 characters and a value
    // of more than 15. The lengths checked after each call show that the buffers stay terminated.
    const char *errors[] = {"x(a=b)", "(a=b", "(abcdefghij=b)", "(a=bbbbbbbbbbbbbbbbbbbb)"};
    for (const char *e : errors) {
        cursor = e;
        EXPECT_EQ(tov__str_parse_group(&cursor, name, 7, value, 15), 1) << e;
        EXPECT_LT(strlen(name), 8u);
        EXPECT_LT(strlen(value), 16u);
    }

    const char *keywords[] = {"set", "settle", "get", "", "never"};
    int at = -1;
    // "set" is also the beginning of this text, but a keyword has to end where the word ends. at
    // is 7: six letters and the blank, so it points at "down".
    EXPECT_EQ(tov__str_find_keyword(keywords, "settle down", &at), 1);
    EXPECT_EQ(at, 7);
    EXPECT_EQ(tov__str_find_keyword(keywords, "set", &at), 0);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(tov__str_find_keyword(keywords, "never", &at), -1); /* after the "" end */
    EXPECT_EQ(tov__str_find_keyword(keywords, "se x", &at), -1);

    char line[8];
    const char *text = "one\r\ntwo\nthree!!!\n";
    EXPECT_EQ(tov__str_get_line_from_string(text, line, 8, &next), 0);
    EXPECT_STREQ(line, "one\r");
    EXPECT_EQ(tov__str_get_line_from_string(next, line, 8, &next), 0);
    EXPECT_STREQ(line, "two");
    // "three!!!" has 8 characters and leaves no room for the NUL in line; with 7, as below, it
    // fits. Without a newline at the end next becomes null.
    EXPECT_EQ(tov__str_get_line_from_string(next, line, 8, &next), 1);
    EXPECT_EQ(checks_logged("i < max_line_len"), 1);
    EXPECT_EQ(tov__str_get_line_from_string("three!!", line, 8, &next), 0);
    EXPECT_EQ(next, nullptr);
}

TEST_F(StrParseTest, SplittingAndQuoting)
{
    char text[] = "a,'b,c',d";
    EXPECT_STREQ(tov__str_tok(text, ','), "a");
    EXPECT_STREQ(tov__str_tok(nullptr, ','), "b,c");
    EXPECT_STREQ(tov__str_tok(nullptr, ','), "d");
    // Past the end the result is an empty text again and again, not null, so a loop over the
    // tokens cannot wait for null.
    EXPECT_STREQ(tov__str_tok(nullptr, ','), "");
    EXPECT_STREQ(tov__str_tok(nullptr, ','), "");
    char quoted[] = "\"it's\" x;y";
    EXPECT_STREQ(tov__str_tok(quoted, ';'), "it's x");
    EXPECT_STREQ(tov__str_tok(nullptr, ';'), "y");

    int blocks = live_blocks();
    char **list = nullptr;
    int num = 0;
    char pieces[] = ",a,,b,c,d,e,f,g,h,i,j,k,";
    ASSERT_EQ(tov__str_str2list(pieces, ',', &list, &num), 0);
    ASSERT_EQ(num, 14);
    EXPECT_STREQ(list[0], "");
    EXPECT_STREQ(list[1], "a");
    EXPECT_STREQ(list[2], "");
    EXPECT_STREQ(list[12], "k");
    EXPECT_STREQ(list[13], "");
    // The pieces lie in the split text itself, so freeing the array is enough.
    TOV_FREE(list);
    EXPECT_EQ(tov__str_str2list(nullptr, ',', &list, &num), 0);
    EXPECT_EQ(num, 0);

    auto joined = [](char **l, int n) {
        std::string out;
        for (int k = 0; k < n; k++)
            out += std::string("[") + l[k] + "]";
        return out;
    };
    // tov__str_list_text drops the empty and the blank piece, the full variant keeps one empty
    // piece for them. The complete variants keep empty pieces but drop one after a final
    // separator: "a,b," gives two pieces, "a,," gives [a][]. In "|," each character separates on
    // its own.
    struct {
        int (*fn)(const char *, const char *, char ***, int *);
        const char *text, *seps, *expect;
    } splits[] = {
        {tov__str_list_text, " a ; b;; ;c ", ";", "[a][b][c]"},
        {tov__str_list_text_full, " a ; b;; ;c ", ";", "[a][b][][c]"},
        {tov__str_list_complete_text, ",a,,b", ",", "[][a][][b]"},
        {tov__str_list_complete_text, "a,b,", ",", "[a][b]"},
        {tov__str_list_complete_text, "a,,", ",", "[a][]"},
        {tov__str_list_complete_text, "", ",", ""},
        {tov__str_list_complete_text_noalloc, ",a,,b", ",", "[][a][][b]"},
        {tov__str_list_complete_text_noalloc, "x|y", "|,", "[x][y]"},
    };
    for (const auto &c : splits) {
        ASSERT_EQ(c.fn(c.text, c.seps, &list, &num), 0) << c.text;
        EXPECT_EQ(joined(list, num), c.expect) << c.text;
        // The noalloc variant hands out a shared list that later calls use again, so the caller
        // must not free it.
        if (c.fn != tov__str_list_complete_text_noalloc)
            tov__str_list_text_free(list, num);
    }
    ASSERT_EQ(tov__str_list_complete_text(nullptr, ",", &list, &num), 0);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(internal_records(), 0);

    /* Multibyte mode: a separator byte that is a second byte never splits. */
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    ASSERT_EQ(tov__str_list_complete_text("a\x83\x7c|b||", "|", &list, &num), 0);
    EXPECT_EQ(joined(list, num), "[a\x83\x7c][b][]");
    tov__str_list_text_free(list, num);
    char wide[] = "a\x83\x7c|b";
    ASSERT_EQ(tov__str_str2list(wide, '|', &list, &num), 0);
    EXPECT_EQ(joined(list, num), "[a\x83\x7c][b]");
    TOV_FREE(list);
    tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);

    /* The shared list: its own size, its limits. */
    ASSERT_EQ(tov__str_list_complete_text_init(3, 4), 0);
    ASSERT_EQ(tov__str_list_complete_text_noalloc("ab,toolong,c", ",", &list, &num), 0);
    // Three entries of at most 4 characters: "toolong" is cut to "tool" and logged, yet the status
    // is 0. A fourth entry, by contrast, fails the call.
    EXPECT_EQ(joined(list, num), "[ab][tool][c]");
    EXPECT_EQ(checks_logged("(int)strlen(tok) <= global_len_str_list"), 1);
    EXPECT_EQ(tov__str_list_complete_text_noalloc("a,b,c,d", ",", &list, &num), 1);
    EXPECT_EQ(checks_logged("num_l < global_num_str_list"), 1);
    std::string long_text(5000, 'x');
    EXPECT_EQ(tov__str_list_complete_text_noalloc(long_text.c_str(), ",", &list, &num), 1);
    EXPECT_EQ(checks_logged("len*2 < sizeof(temp_str2)"), 1);
    EXPECT_EQ(tov__str_list_complete_text_init(2, 0), 1);
    EXPECT_EQ(checks_logged("max_str_len > 0"), 1);
    EXPECT_EQ(tov__str_list_complete_text_init(0, 0), 0);
    EXPECT_EQ(live_blocks(), blocks);

    char csv[] = "a,\"b,c\",d";
    EXPECT_EQ(tov__str_process_quote(csv, '"', ',', ';', '\\'), 0);
    // The text keeps its length: each quote turns into the separator ',' and the comma between the
    // quotes into ';', so a later split at ',' does not cut "b;c".
    EXPECT_STREQ(csv, "a,,b;c,,d");

    char dst[32];
    // The result is the index of the closing quote, not the length: eight characters, two
    // backslashes and the two outer quotes make 12, and 11 is returned. For the empty text it is
    // 1.
    EXPECT_EQ(tov__str_add_quotes("say \"hi\"", dst), 11);
    EXPECT_STREQ(dst, "\"say \\\"hi\\\"\"");
    EXPECT_EQ(tov__str_add_quotes("", dst), 1);
    EXPECT_STREQ(dst, "\"\"");

    struct {
        const char *in, *pair, *out;
    } braces[] = {
        {"\"abc\"", nullptr, "abc"}, {"(abc)", "()", "abc"}, {"(abc", "()", "abc"},
        {"abc)", "()", "abc"},       {"\"", "", ""},         {"", nullptr, ""},
        {"abc", "()", "abc"},
    };
    for (const auto &b : braces) {
        char *out = nullptr;
        // A null pair and an empty one both mean double quotes. Each end is looked at on its own,
        // so "(abc" and "abc)" lose their one bracket.
        ASSERT_EQ(tov__str_remove_braces(b.in, &out, b.pair), 0);
        EXPECT_STREQ(out, b.out) << b.in;
        TOV_FREE(out);
    }
    char *out = (char *)1234;
    EXPECT_EQ(tov__str_remove_braces(nullptr, &out, nullptr), 0);
    EXPECT_EQ(out, nullptr);

    struct {
        std::string source, s1, s2, expect;
    } substs[] = {
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaaa", "aa", "b", "bb"},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
        {"xyz", "q", "r", "xyz"},
        /* Stretches and tails of any length. */
        {std::string(3000, 'a') + "#" + std::string(30000, 'b'), "#", "--",
         std::string(3000, 'a') + "--" + std::string(30000, 'b')},
    };
    for (const auto &c : substs) {
        // Matches are taken from left to right without overlap: "aaaa" holds "aa" at 0 and 2,
        // which gives "bb". An empty s1 matches nothing and the text is copied unchanged.
        ASSERT_EQ(tov__str_replace_subst(c.source.c_str(), c.s1.c_str(), c.s2.c_str(), &out), 0);
        EXPECT_EQ(std::string(out), c.expect);
        TOV_FREE(out);
    }
    EXPECT_EQ(tov__str_replace_subst(nullptr, "a", "b", &out), 1);
    EXPECT_EQ(live_blocks(), blocks);
}

TEST_F(StrParseTest, IntegersAndFixedPoint)
{
    char buf[64];
    int len = 0;
    // 9999 and 10000 lie on either side of a change in digit count, and INT_MIN has no positive
    // counterpart in an int, so it cannot simply be negated first.
    for (int v : {0, 7, -7, 9999, 10000, 123456789, INT_MAX, INT_MIN}) {
        EXPECT_EQ(tov__str_int2str(v, buf, &len), 0);
        EXPECT_EQ(std::string(buf), std::to_string(v));
        EXPECT_EQ(len, (int)strlen(buf));
    }
    EXPECT_EQ(tov__str_int2str_abs(2147483647, buf, &len), 0);
    EXPECT_STREQ(buf, "2147483647");

    struct {
        double x;
        int power;
        bool cut;
        const char *text;
    } fixed[] = {
        {1.25, 1, false, "1.3"}, {0.5, 3, false, "0.500"}, {0.5, 3, true, "0.5"},
        {-0.001, 2, true, "-0"}, {1.5, 0, false, "1"},     {0, 4, false, "0"},
        {-2.5, 0, false, "-2"},  {2.0, 2, true, "2"},      {1e18, 2, false, "1000000000000000000.00"},
    };
    // With decimals, the tie 1.25 rounds up to "1.3"; with power 0 the fraction is cut, so 1.5
    // gives "1" and -2.5 gives "-2". cut removes trailing zeros, turning "0.500" into "0.5".
    // -0.001 at two decimals keeps its sign as "-0".
    for (const auto &c : fixed) {
        EXPECT_EQ(tov__str_double2str(c.x, c.power, c.cut, buf), 0);
        EXPECT_STREQ(buf, c.text) << c.x << " " << c.power;
    }
    EXPECT_EQ(internal_records(), 0);
    // The first value is 2^63, one more than a signed 64-bit integer holds; such values, NaN and
    // infinity give status 1.
    for (double x : {9223372036854775808.0, -1e19, (double)NAN, (double)INFINITY})
        EXPECT_EQ(tov__str_double2str(x, 2, false, buf), 1);
    EXPECT_EQ(tov__str_double2str(1.0, 19, false, buf), 1);
    EXPECT_EQ(tov__str_double2str(1.0, -1, false, buf), 1);

    auto rows = run_oracle("d2s 5 " + std::to_string(8000 / STR_TEST_SCALE));
    ASSERT_FALSE(rows.empty()) << "python3 reference failed";
    for (const auto &f : rows) {
        double x = from_bits(f[0]);
        int power = std::stoi(f[1]);
        bool cut = f[2] == "1";
        int status = tov__str_double2str(x, power, cut, buf);
        ASSERT_EQ(status, std::stoi(f[3])) << f[0] << " " << power;
        if (status == 0) {
            EXPECT_EQ(std::string(buf), f[4]) << x << " " << power << " " << cut;
        }
    }

    struct {
        double x;
        const char *fmt, *text;
    } put[] = {
        {2.0, nullptr, "2"},         {1.5, nullptr, "1.5"},     {-0.125, "%.2f", "-0.12"},
        {100.0, "%.0f", "100"},      {1.5, "%e", "1.500000e+00"}, {1e300, nullptr, nullptr},
    };
    for (const auto &p : put) {
        char big[320];
        EXPECT_EQ(tov__str_put_double(p.x, p.fmt, big), 0);
        if (p.text != nullptr) {
            EXPECT_STREQ(big, p.text);
        } else {
            EXPECT_EQ(strlen(big), 301u); /* 1e300 in full, no point left */
        }
    }
}

TEST_F(StrParseTest, DatesAndTimesAsPythonStrftime)
{
    for (const char *tz : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        SCOPED_TRACE(tz);
        // In these zone strings the sign is reversed: "JST-9" is nine hours ahead of UTC. tzset
        // makes the C library read the new value, and python3 gets the same zone as a prefix of
        // its command.
        setenv("TZ", tz, 1);
        tzset();
        auto rows = run_oracle("time 9 " + std::to_string(200 / STR_TEST_SCALE),
                               std::string("TZ='") + tz + "' ");
        ASSERT_FALSE(rows.empty()) << "python3 reference failed";
        for (const auto &f : rows) {
            // One time, seven date formats in two year widths, then seven time formats. k steps
            // through them in this order, so the loops have to match the order of the columns.
            ASSERT_EQ(f.size(), 1u + 14u + 7u);
            int t = std::stoi(f[0]);
            int k = 1;
            for (int format = 1; format <= 7; format++) {
                for (bool four : {false, true})
                    EXPECT_EQ(to_hex(tov__str_conv_date(t, format, four)), f[k++]) << t << " " << format;
            }
            for (int format = 0; format <= 6; format++)
                EXPECT_EQ(to_hex(tov__str_conv_time(t, format)), f[k++]) << t << " " << format;
        }
    }
    // The variable belongs to the process, so it is removed again for the tests that follow.
    unsetenv("TZ");
    tzset();
    EXPECT_STREQ(tov__str_conv_date(0, 1, false), "");
    EXPECT_STREQ(tov__str_conv_date(-6, 1, false), "today");
    EXPECT_STREQ(tov__str_conv_date(-1, 1, false), "??????");
    EXPECT_STREQ(tov__str_conv_date(-100, 3, true), "??????");
}

TEST_F(StrParseTest, GrowingTextBuffer)
{
    int blocks = live_blocks();
    str_sprintf rec;
    ASSERT_EQ(tov__str_init_sprintf(&rec), 0);
    std::string expect;
    for (int k = 0; k < 3000; k++) {
        ASSERT_EQ(tov__str_add_sprintf(&rec, "%d:%s;", k, "piece"), 0);
        expect += std::to_string(k) + ":piece;";
    }
    EXPECT_EQ(std::string(rec.line), expect);
    EXPECT_EQ(rec.len, (int)expect.size());
    EXPECT_GT(rec.alloc, rec.len);
    /* A piece far beyond 20000 characters is appended whole. */
    std::string big(50000, 'z');
    ASSERT_EQ(tov__str_add_sprintf(&rec, "%s", big.c_str()), 0);
    // The 10 passed is far below the 50002 characters of this piece, which still arrives whole.
    ASSERT_EQ(tov__str_add_sprintf_dynamic(&rec, 10, "<%s>", big.c_str()), 0);
    expect += big + "<" + big + ">";
    EXPECT_EQ(std::string(rec.line), expect);
    int alloc = rec.alloc;
    ASSERT_EQ(tov__str_reinit_sprintf(&rec), 0);
    EXPECT_EQ(rec.len, 0);
    EXPECT_STREQ(rec.line, "");
    // Reinit empties the text but keeps the buffer, so a record used again does not have to
    // allocate anew.
    EXPECT_EQ(rec.alloc, alloc);
    ASSERT_EQ(tov__str_add_sprintf(&rec, "%s", ""), 0);
    EXPECT_STREQ(rec.line, "");
    tov__str_free_sprintf(&rec);
    EXPECT_EQ(live_blocks(), blocks);
    // share_len gets a value to show that reinit clears the field of a record even without a
    // buffer.
    rec.share_len = 5;
    ASSERT_EQ(tov__str_reinit_sprintf(&rec), 0); /* no buffer: cleared */
    EXPECT_EQ(rec.share_len, 0);
    ASSERT_EQ(tov__str_add_sprintf(&rec, "%s", ""), 0);
    // Even an empty piece gives the record a buffer, so line is a string and not null afterwards.
    EXPECT_STREQ(rec.line, "");
    EXPECT_EQ(rec.len, 0);
    tov__str_free_sprintf(&rec);
    EXPECT_EQ(tov__str_add_sprintf(nullptr, "x"), 1);
    EXPECT_EQ(live_blocks(), blocks);
}

} // namespace
