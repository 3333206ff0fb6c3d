/*
 * Regular expressions: the node program, the compiler's refusals, the
 * matcher's rules (against python3's re and against the recursive reference
 * form), character mode in Shift-JIS, the file search, long texts, and the
 * "~" filters of the string layer.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tov/str_oracle.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_regexp.h"
#include "tov/tov_str.h"

namespace {

class RegexpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_start();
        tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
        tov_regexp_test_reset_mode();
    }
    void TearDown() override
    {
        tov_regexp_test_recursive(false);
        tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
        tov_regexp_test_reset_mode();
    }
};

/* A compiled program that frees itself. */
struct compiled {
    prog *p = nullptr;
    int status = -1;
    explicit compiled(const std::string &expr) { status = tov__regexp_comp(expr.c_str(), &p); }
    explicit compiled(const char *expr) { status = tov__regexp_comp(expr, &p); }
    ~compiled()
    {
        if (p != nullptr)
            TOV_FREE(p);
    }
    compiled(const compiled &) = delete;
    compiled &operator=(const compiled &) = delete;
};

bool matches(prog *p, const char *text)
{
    int ok = -1;
    EXPECT_EQ(tov__regexp_exec(p, text, &ok), 0);
    return ok == 1;
}

/* "s:e" of group n relative to text, or "-". */
std::string span(const prog *p, const char *text, int n)
{
    if (p->startp[n] == nullptr || p->endp[n] == nullptr)
        return "-";
    return std::to_string(p->startp[n] - text) + ":" + std::to_string(p->endp[n] - text);
}

std::string group_text(prog *p, const char *text, int n)
{
    char buf[256];
    EXPECT_EQ(tov__regexp_get(p, text, n, buf, sizeof buf), 0);
    return buf;
}

/* The INTERNAL records that are not assertion records. */
std::vector<std::string> engine_messages()
{
    std::vector<std::string> out;
    for (const auto &r : log_recorder::records())
        if (r.type == "INTERNAL" && r.format != "(%s) at %s %d\n")
            out.push_back(r.text);
    return out;
}

TEST_F(RegexpTest, NodeProgramLayout)
{
    /* "a*b": BRANCH to END, STAR over EXACTLY "a", EXACTLY "b" to END. */
    compiled c("a*b");
    ASSERT_EQ(c.status, 0);
    const unsigned char expected[] = {156, 6, 0, 16, 10, 0, 8, 8, 0, 0, 'a', 0,
                                      8,   0, 5, 'b', 0, 0, 0, 0};
    EXPECT_EQ(memcmp(c.p->program, expected, sizeof expected), 0);
    EXPECT_EQ(c.p->regstart, 0);
    EXPECT_EQ(c.p->reganch, 0);
    ASSERT_NE(c.p->regmust, nullptr); /* starts with a star: "b" must occur */
    EXPECT_STREQ(c.p->regmust, "b");
    EXPECT_EQ(c.p->regmlen, 1);

    compiled anchored("^ab(c)$");
    ASSERT_EQ(anchored.status, 0);
    EXPECT_EQ(anchored.p->reganch, 1);
    EXPECT_EQ(anchored.p->regmust, nullptr);
    /* BOL, EXACTLY "ab", OPEN 1, BRANCH, EXACTLY "c", CLOSE 1, EOL, END. */
    const unsigned char *prog_bytes = (const unsigned char *)anchored.p->program;
    std::vector<int> ops;
    for (int at = 4; prog_bytes[at] != 0;) {
        int op = prog_bytes[at];
        ops.push_back(op);
        at += 3;
        if (op == 8)
            at += (int)strlen((const char *)prog_bytes + at) + 1;
    }
    EXPECT_EQ(ops, (std::vector<int>{1, 8, 21, 6, 8, 31, 2}));

    compiled first("xy|z");
    EXPECT_EQ(first.p->regstart, 0); /* two alternatives: no first character */
    compiled lit("xy+z");
    EXPECT_EQ(lit.p->regstart, 'x');
    /* Of equally long literals after a leading star, the last one. */
    compiled must("a*bc.de");
    EXPECT_STREQ(must.p->regmust, "de");
    EXPECT_EQ(must.p->regmlen, 2);
}

TEST_F(RegexpTest, CompileRefusals)
{
    struct refusal {
        const char *expr;
        const char *message;
    };
    const refusal table[] = {
        {"(a*)*", "tov_regexp: *+ operand could be empty\n"},
        {"(a*)+", "tov_regexp: *+ operand could be empty\n"},
        {"^*", "tov_regexp: *+ operand could be empty\n"},
        {"(a|)*", "tov_regexp: *+ operand could be empty\n"},
        {"[a-a]", "tov_regexp: invalid [] range\n"},
        {"[c-a]", "tov_regexp: invalid [] range\n"},
        {"((((((((((a))))))))))", "tov_regexp: too many ()\n"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "tov_regexp: too many ()\n"},
        {"(ab", "tov_regexp: unmatched ()\n"},
        {"ab)", "tov_regexp: unmatched ()\n"},
        {"a|b)c", "tov_regexp: unmatched ()\n"},
        {"[ab", "tov_regexp: unmatched []\n"},
        {"[^]", "tov_regexp: unmatched []\n"},
        {"ab\\", "tov_regexp: trailing \\\n"},
        {"*a", "tov_regexp: ?+* follows nothing\n"},
        {"a|+b", "tov_regexp: ?+* follows nothing\n"},
        {"(?a)", "tov_regexp: ?+* follows nothing\n"},
        {"a**", "tov_regexp: nested *?+\n"},
        {"a*?", "tov_regexp: nested *?+\n"},
        {"(ab)+?", "tov_regexp: nested *?+\n"},
    };
    for (const refusal &r : table) {
        SCOPED_TRACE(r.expr);
        log_recorder::clear();
        prog *p = (prog *)&p;
        EXPECT_EQ(tov__regexp_comp(r.expr, &p), TOV_REGEXP_ERR_COMP);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(engine_messages(), std::vector<std::string>{r.message});
        EXPECT_TRUE(log_recorder::checks().empty()); /* no assertion record, no sound */
    }

    log_recorder::clear();
    prog *p = nullptr;
    EXPECT_EQ(tov__regexp_comp(nullptr, &p), TOV_REGEXP_ERR_COMP);
    EXPECT_EQ(engine_messages(), std::vector<std::string>{"tov_regexp: NULL argument\n"});
    EXPECT_EQ(tov__regexp_comp("a", nullptr), TOV_REGEXP_ERR);
    EXPECT_EQ(checks_logged("((unsigned int)(prog_p) > 1000)"), 1);

    /* Nine groups, nested or not, compile. */
    compiled nine("(((((((((a)))))))))");
    EXPECT_EQ(nine.status, 0);
    compiled nine_flat("(a)(b)(c)(d)(e)(f)(g)(h)(i)");
    EXPECT_EQ(nine_flat.status, 0);

    /* The program may hold 32,766 bytes: magic, BRANCH, EXACTLY with its
     * NUL, END come to 11 bytes besides the literal. */
    compiled largest(std::string(32755, 'q'));
    EXPECT_EQ(largest.status, 0);
    log_recorder::clear();
    compiled too_big(std::string(32756, 'q'));
    EXPECT_EQ(too_big.status, TOV_REGEXP_ERR_COMP);
    EXPECT_EQ(engine_messages(), std::vector<std::string>{"tov_regexp: regexp too big\n"});
}

TEST_F(RegexpTest, EdgeCasesOfTheSyntax)
{
    {
        compiled c("a*");
        const char *empty = "";
        ASSERT_TRUE(matches(c.p, empty));
        EXPECT_EQ(c.p->startp[0], empty);
        EXPECT_EQ(c.p->endp[0], empty);
        compiled plus("a+");
        EXPECT_FALSE(matches(plus.p, empty));
        for (int i = 0; i < TOV_REGEXP_NSUBEXP; i++)
            EXPECT_EQ(plus.p->startp[i], nullptr);
    }
    {
        compiled c("[]a]");
        EXPECT_TRUE(matches(c.p, "x]"));
        compiled dash("[a-]");
        EXPECT_TRUE(matches(dash.p, "-"));
        EXPECT_FALSE(matches(dash.p, "b"));
        compiled neg("[^]a]");
        EXPECT_FALSE(matches(neg.p, "]a]"));
        EXPECT_TRUE(matches(neg.p, "]b"));
        compiled backslash("[\\]");
        EXPECT_TRUE(matches(backslash.p, "\\"));
        /* Bytes of a set are unsigned: the range runs up to 255. */
        compiled high("^[\x80-\xff]+$");
        EXPECT_TRUE(matches(high.p, "\x80\xc3\xa9\xff"));
        EXPECT_FALSE(matches(high.p, "\x7f"));
    }
    {
        const char *text = "abbbc";
        compiled c("ab*");
        ASSERT_TRUE(matches(c.p, text));
        EXPECT_EQ(group_text(c.p, text, 0), "abbb");
    }
    {
        const char *text = "b";
        compiled c("(a)|b");
        ASSERT_TRUE(matches(c.p, text));
        EXPECT_EQ(c.p->startp[1], nullptr);
        EXPECT_EQ(c.p->endp[1], nullptr);
        char buf[8] = "x";
        EXPECT_EQ(tov__regexp_get(c.p, text, 1, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "");
    }
    {
        /* A repeated group keeps the bounds of its last repetition. */
        const char *text = "xabacdz";
        compiled c("(a(.))*d");
        ASSERT_TRUE(matches(c.p, text));
        EXPECT_EQ(span(c.p, text, 0), "1:6");
        EXPECT_EQ(span(c.p, text, 1), "3:5");
        EXPECT_EQ(span(c.p, text, 2), "4:5");
    }
    {
        /* "^" and "$" hold at the ends of the whole text only. */
        compiled c("^a$");
        EXPECT_TRUE(matches(c.p, "a"));
        EXPECT_FALSE(matches(c.p, "a\n"));
        EXPECT_FALSE(matches(c.p, "b\na"));
        compiled dot("a.c");
        EXPECT_TRUE(matches(dot.p, "a\nc"));
    }
}

TEST_F(RegexpTest, GetChecksItsArguments)
{
    const char *text = "xxabcdyy";
    compiled c("a(bc)d");
    ASSERT_TRUE(matches(c.p, text));
    char buf[8];
    EXPECT_EQ(tov__regexp_get(c.p, text, 1, buf, 4), 0); /* 2 characters, size 4 */
    EXPECT_STREQ(buf, "bc");
    EXPECT_EQ(tov__regexp_get(c.p, text, 1, buf, 3), TOV_REGEXP_ERR); /* size - 1 characters */
    EXPECT_EQ(tov__regexp_get(c.p, text, 0, buf, 6), 0);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(tov__regexp_get(c.p, text, 10, buf, 8), TOV_REGEXP_ERR);
    EXPECT_EQ(tov__regexp_get(c.p, text, -1, buf, 8), TOV_REGEXP_ERR);
    EXPECT_EQ(tov__regexp_get(c.p, text, 0, nullptr, 8), TOV_REGEXP_ERR);
    EXPECT_EQ(tov__regexp_get(nullptr, text, 0, buf, 8), TOV_REGEXP_ERR);
    EXPECT_EQ(log_recorder::checks().size(), 5u);
}

TEST_F(RegexpTest, ProtectAndParenthesize)
{
    bool special = false;
    const std::string specials = "$()*+.?[\\]^|";
    for (int ch = 1; ch < 256; ch++) {
        ASSERT_EQ(tov__regexp_special_char((char)ch, &special), 0);
        EXPECT_EQ(special, specials.find((char)ch) != std::string::npos) << ch;
    }
    EXPECT_EQ(tov__regexp_special_char('a', nullptr), TOV_REGEXP_ERR);

    char buf[64] = "a.b";
    EXPECT_EQ(tov__regexp_protect_str(buf), 0);
    EXPECT_STREQ(buf, "a\\.b");
    /* Twice the length plus the terminator is enough. */
    char all[2 * 12 + 1];
    strcpy(all, specials.c_str());
    EXPECT_EQ(tov__regexp_protect_str(all), 0);
    EXPECT_EQ(strlen(all), 24u);
    {
        /* The escaped text matches itself literally. */
        compiled c(std::string("^") + all + "$");
        ASSERT_EQ(c.status, 0);
        EXPECT_TRUE(matches(c.p, specials.c_str()));
    }
    char paren[8] = "x";
    EXPECT_EQ(tov__regexp_parenthesize(paren), 0);
    EXPECT_STREQ(paren, "(x)");
    EXPECT_EQ(tov__regexp_protect_str(nullptr), TOV_REGEXP_ERR);
    EXPECT_EQ(tov__regexp_parenthesize(nullptr), TOV_REGEXP_ERR);
}

TEST_F(RegexpTest, MatchingFaultsGiveNoMatch)
{
    int ok = -1;
    EXPECT_EQ(tov__regexp_exec(nullptr, "a", &ok), 0);
    EXPECT_EQ(ok, 0);
    compiled c("a*b");
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(tov__regexp_exec(c.p, nullptr, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(tov__regexp_exec(c.p, "b", nullptr), TOV_REGEXP_ERR);
    EXPECT_EQ(engine_messages(), (std::vector<std::string>{"tov_regexp: NULL parameter\n",
                                                           "tov_regexp: NULL parameter\n"}));

    struct patch {
        const char *expr;
        int at;         /* program byte to change */
        int value;
        const char *message;
    };
    /* Offsets in the layouts of "a*b" (see NodeProgramLayout) and "ab". */
    const patch table[] = {
        {"a*b", 0, 157, "tov_regexp: corrupted program\n"},
        {"a*b", 12, 50, "tov_regexp: memory corruption\n"},
        {"ab", 10, 9, "tov_regexp: corrupted pointers\n"},
        {"a*b", 7, 6, "tov_regexp: internal foulup\n"},
        /* "ab|cd": the first BRANCH's offset to the second (bytes 2-3). */
        {"ab|cd", 2, 0x40, "tov_regexp: corrupted pointers\n"},
        {"ab|cd", 3, 0x40, "tov_regexp: corrupted pointers\n"},
    };
    for (bool recursive : {false, true}) {
        tov_regexp_test_recursive(recursive);
        for (const patch &t : table) {
            SCOPED_TRACE(std::string(t.expr) + " " + t.message);
            compiled d(t.expr);
            ASSERT_EQ(d.status, 0);
            ASSERT_TRUE(matches(d.p, "xaab"));
            d.p->program[t.at] = (char)t.value;
            log_recorder::clear();
            EXPECT_FALSE(matches(d.p, "xaab"));
            EXPECT_EQ(engine_messages(), std::vector<std::string>{t.message});
            EXPECT_EQ(d.p->startp[0], nullptr);
        }
    }
}

/* A node offset that leads outside the program is never followed: with any
 * one node's offset damaged, a match either never reaches that node (the
 * sound answer, no message) or stops with a message and no match.  Under
 * AddressSanitizer this also shows that nothing outside the block is read. */
TEST_F(RegexpTest, DamagedOffsetsAreNotFollowed)
{
    const char *const exprs[] = {"ab|cd", "a*b", "(ab)*c", "x(y|z)+w", "[a-c]+d?", "^q.[^r]$", "(a|b)*abb"};
    const char *const texts[] = {"xaab", "cd", "ababc", "xyzyw", "bcd", "qsp", "babb", ""};
    int followed = 0;
    for (bool recursive : {false, true}) {
        tov_regexp_test_recursive(recursive);
        for (const char *expr : exprs) {
            compiled sound(expr);
            ASSERT_EQ(sound.status, 0) << expr;
            std::vector<int> nodes;
            const unsigned char *bytes = (const unsigned char *)sound.p->program;
            for (int at = 1;;) {
                nodes.push_back(at);
                int op = bytes[at];
                if (op == 0)
                    break;
                at += 3;
                if (op == 4 || op == 5 || op == 8)
                    at += (int)strlen((const char *)bytes + at) + 1;
            }
            for (int node : nodes) {
                for (int byte : {1, 2}) {
                    compiled d(expr);
                    /* 0x40 in the high byte: 16 KB away, either way */
                    d.p->program[node + byte] = (char)(byte == 1 ? 0x40 : 0xff);
                    if (byte == 2)
                        d.p->program[node + 1] = (char)0x7f;
                    for (const char *text : texts) {
                        SCOPED_TRACE(std::string(expr) + " node " + std::to_string(node) + " on \"" +
                                     text + "\"");
                        log_recorder::clear();
                        const bool want = matches(sound.p, text);
                        ASSERT_TRUE(engine_messages().empty());
                        const bool got = matches(d.p, text);
                        const std::vector<std::string> messages = engine_messages();
                        if (messages.empty()) {
                            EXPECT_EQ(got, want);
                        } else {
                            followed++;
                            EXPECT_FALSE(got);
                            EXPECT_EQ(messages, std::vector<std::string>{"tov_regexp: corrupted pointers\n"});
                            EXPECT_EQ(d.p->startp[0], nullptr);
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(followed, 100);
}

/* 10^4 generated expressions: the refusals follow the compiler's rules, and
 * the flag and all ten group spans equal python3's re.search; the recursive
 * reference form agrees on every case. */
TEST_F(RegexpTest, DifferentialAgainstPython)
{
    auto rows = run_oracle_script("regexp_oracle.py", "diff 10000 2501");
    ASSERT_FALSE(rows.empty()) << "python3 reference failed";
    int patterns = 0, refused = 0, texts = 0, matched = 0;
    prog *current = nullptr;
    std::string expr;
    for (const auto &row : rows) {
        if (row[0] == "P") {
            if (current != nullptr)
                TOV_FREE(current);
            current = nullptr;
            expr = unhex(row[1]);
            patterns++;
            log_recorder::clear();
            int status = tov__regexp_comp(expr.c_str(), &current);
            if (row[2] == "refuse") {
                refused++;
                EXPECT_EQ(status, TOV_REGEXP_ERR_COMP) << expr;
                EXPECT_EQ(engine_messages(), std::vector<std::string>{unhex(row[3])}) << expr;
            } else {
                EXPECT_EQ(status, 0) << expr;
                EXPECT_TRUE(engine_messages().empty()) << expr;
            }
            continue;
        }
        if (current == nullptr)
            continue;
        std::string text = unhex(row[1]);
        texts++;
        std::string got[2];
        for (int mode = 0; mode < 2; mode++) {
            tov_regexp_test_recursive(mode == 1);
            bool ok = matches(current, text.c_str());
            got[mode] = ok ? "1" : "0";
            for (int g = 0; g < TOV_REGEXP_NSUBEXP; g++)
                got[mode] += " " + (ok ? span(current, text.c_str(), g) : std::string("-"));
        }
        tov_regexp_test_recursive(false);
        std::string want = row[2];
        for (size_t i = 3; i < row.size(); i++)
            want += " " + row[i];
        matched += want[0] == '1';
        EXPECT_EQ(got[0], got[1]) << "expression " << expr << " text " << text;
        EXPECT_EQ(got[0], want) << "expression " << expr << " text " << text;
    }
    if (current != nullptr)
        TOV_FREE(current);
    EXPECT_EQ(patterns, 10000);
    /* The generator reaches every kind of outcome. */
    EXPECT_GT(refused, 100);
    EXPECT_GT(matched, texts / 5);
    EXPECT_GT(texts - matched, texts / 5);
}

TEST_F(RegexpTest, ShiftJisStepsOverWholeCharacters)
{
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    tov_regexp_test_reset_mode();
    /* 0x83 0x5C is one character whose second byte looks like "\". */
    const std::string so = "\x83\x5c";
    {
        /* The star repeats the whole character and gives back two bytes. */
        const std::string text = so + so + so + "x";
        compiled c("^(" + so + "*)" + so + "x");
        ASSERT_EQ(c.status, 0);
        ASSERT_TRUE(matches(c.p, text.c_str()));
        EXPECT_EQ(span(c.p, text.c_str(), 1), "0:4");
        EXPECT_EQ(span(c.p, text.c_str(), 0), "0:7");
        compiled plus("^" + so + "+$");
        EXPECT_TRUE(matches(plus.p, (so + so).c_str()));
        EXPECT_FALSE(matches(plus.p, (so + "\\").c_str()));
        /* A run of literals before a star keeps all but the last character. */
        compiled run("^a" + so + "*$");
        EXPECT_TRUE(matches(run.p, ("a" + so + so).c_str()));
        EXPECT_FALSE(matches(run.p, ("a" + so + "a" + so).c_str()));
    }
    {
        /* The second byte never matches a one-byte atom. */
        compiled esc("\\\\");
        ASSERT_EQ(esc.status, 0);
        EXPECT_FALSE(matches(esc.p, so.c_str()));
        EXPECT_TRUE(matches(esc.p, (so + "\\").c_str()));
        compiled set("[\\\\]");
        EXPECT_FALSE(matches(set.p, so.c_str()));
        compiled a("A"); /* 0x83 0x41 ends in "A"; found by the first-character search */
        EXPECT_FALSE(matches(a.p, "\x83\x41"));
        EXPECT_TRUE(matches(a.p, "\x83\x41" "A"));
        compiled must("x*A"); /* the same through the must-contain text */
        EXPECT_FALSE(matches(must.p, "\x83\x41"));
        compiled bar("\x83|"); /* 0x83 0x7C is one character, not "|" */
        ASSERT_EQ(bar.status, 0);
        EXPECT_TRUE(matches(bar.p, "a\x83|"));
        EXPECT_FALSE(matches(bar.p, "\x83"));
    }
    {
        /* Any character and sets take whole characters. */
        const std::string text = so + "\x82\xa0" "a";
        compiled any("^.(.)");
        ASSERT_TRUE(matches(any.p, text.c_str()));
        EXPECT_EQ(span(any.p, text.c_str(), 1), "2:4");
        compiled set("^[a" + so + "]+$");
        EXPECT_TRUE(matches(set.p, (so + "a" + so).c_str()));
        EXPECT_FALSE(matches(set.p, "\x83\x41"));
        compiled but("^[^a]$");
        EXPECT_TRUE(matches(but.p, so.c_str()));
        compiled stars("^.*(" + so + ")");
        ASSERT_TRUE(matches(stars.p, text.c_str()));
        EXPECT_EQ(span(stars.p, text.c_str(), 1), "0:2");
        compiled sets("^[^a]*a");
        ASSERT_TRUE(matches(sets.p, text.c_str()));
        EXPECT_EQ(span(sets.p, text.c_str(), 0), "0:5");
        /* A range needs one-byte ends. */
        compiled range(("[" + so + "-z]").c_str());
        EXPECT_EQ(range.status, TOV_REGEXP_ERR_COMP);
    }
    {
        /* Escaping leaves the second byte alone. */
        char buf[32];
        strcpy(buf, (so + ".").c_str());
        EXPECT_EQ(tov__regexp_protect_str(buf), 0);
        EXPECT_EQ(std::string(buf), so + "\\.");
    }
}

TEST_F(RegexpTest, ModeIsTakenAtTheFirstCompilation)
{
    /* Taken in English, the byte mode stays when Japanese starts later. */
    const std::string so = "\x83\x5c";
    compiled first("x");
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    compiled bytes("\\\\");
    EXPECT_TRUE(matches(bytes.p, so.c_str()));
    compiled star(so + "*"); /* 0x83, then an escaped star */
    EXPECT_TRUE(matches(star.p, "\x83*"));
    EXPECT_FALSE(matches(star.p, so.c_str()));
}

TEST_F(RegexpTest, FileSearchReadsPiecesOf299Characters)
{
    char path[] = "/tmp/regexp_file_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    /* A line of 700 characters: pieces at 0, 299 and 598. */
    std::string line(700, 'x');
    line.replace(299, 3, "abc");
    line.replace(297, 1, "q");
    std::string content = "first line\n" + line + "\nlast\n";
    ASSERT_EQ(write(fd, content.data(), content.size()), (ssize_t)content.size());
    close(fd);

    struct probe {
        const char *expr;
        int found;
    };
    const probe table[] = {
        {"^ABC", 1},   /* a piece starts at offset 299 of the long line */
        {"ABC", 1},    /* upper-cased before matching */
        {"abc", 0},
        {"Q.ABC", 0},  /* would cross the piece boundary */
        {"^LAST\n$", 1},
        {"^FIRST LINE$", 0}, /* the piece holds its newline */
    };
    for (const probe &t : table) {
        SCOPED_TRACE(t.expr);
        compiled c(t.expr);
        ASSERT_EQ(c.status, 0);
        int found = -1;
        EXPECT_EQ(tov__regexp_find_regexp_in_file(c.p, path, &found), 0);
        EXPECT_EQ(found, t.found);
        EXPECT_EQ(c.p->startp[0], nullptr); /* the pieces are gone */
    }
    unlink(path);
    compiled c("A");
    int found = -1;
    log_recorder::clear();
    EXPECT_EQ(tov__regexp_find_regexp_in_file(c.p, path, &found), TOV_REGEXP_ERR);
    EXPECT_EQ(checks_logged("fp != ((void *)0)"), 1);
    EXPECT_EQ(tov__regexp_find_regexp_in_file(c.p, nullptr, &found), TOV_REGEXP_ERR);
}

/* A megabyte of text through the group loops: the backtracking state lives
 * on the heap, so the C stack stays flat (ASan would report an overflow). */
TEST_F(RegexpTest, LongTextsThroughGroupLoops)
{
    const size_t n = 1 << 20;
    std::string text;
    text.reserve(n + 1);
    while (text.size() < n)
        text += "ab";
    std::string with_c = text + "c";
    for (const char *expr : {"(ab)*c", "(a|b)*c"}) {
        SCOPED_TRACE(expr);
        compiled c(expr);
        ASSERT_EQ(c.status, 0);
        int before = live_blocks();
        ASSERT_TRUE(matches(c.p, with_c.c_str()));
        EXPECT_EQ(span(c.p, with_c.c_str(), 0), "0:" + std::to_string(n + 1));
        EXPECT_EQ(c.p->endp[1] - with_c.c_str(), (long)n);
        EXPECT_EQ(live_blocks(), before);
        EXPECT_FALSE(matches(c.p, text.c_str())); /* no "c": the must-contain text */
    }
    /* A text that fails late: every try runs to the end and backtracks. */
    std::string late = "c" + std::string(3000, 'a') + "b";
    compiled c("(a|b)*c$");
    EXPECT_FALSE(matches(c.p, late.c_str()));
    late = "c" + std::string(20000, 'a') + "b";
    compiled d("(aa|a)*b");
    ASSERT_TRUE(matches(d.p, late.c_str()));
    EXPECT_EQ(span(d.p, late.c_str(), 0), "1:20002");
}

TEST_F(RegexpTest, FiltersOfTheStringLayer)
{
    EXPECT_TRUE(tov__str_cmp_reg("abc", "~^ab"));
    EXPECT_FALSE(tov__str_cmp_reg("cab", "~^ab"));
    EXPECT_TRUE(tov__str_cmp_reg("TOP_L1", "~^TOP.*"));
    EXPECT_TRUE(tov__str_cmp_reg("L12_GND", "~L[0-9]+_(GND|VCC)"));
    EXPECT_FALSE(tov__str_cmp_reg("L12_gnd", "~L[0-9]+_(GND|VCC)"));
    EXPECT_TRUE(tov__str_cmp_reg("anything", "*"));
    EXPECT_TRUE(tov__str_cmp_reg("anything", ""));
    EXPECT_TRUE(tov__str_cmp_reg("anything", nullptr));
    EXPECT_TRUE(tov__str_cmp_reg("ABC", "abc"));
    EXPECT_TRUE(tov__str_cmp_reg("Board.TXT", "*.txt"));

    /* A pattern longer than 64 characters is not cached: the short one
     * before it is compiled again, not answered by the long one's program. */
    const std::string long_pattern = "~^" + std::string(68, 'z');
    ASSERT_EQ(long_pattern.size(), 70u);
    EXPECT_TRUE(tov__str_cmp_reg("abc", "~^ab"));
    EXPECT_FALSE(tov__str_cmp_reg("abc", long_pattern.c_str()));
    EXPECT_TRUE(tov__str_cmp_reg("abc", "~^ab"));
    EXPECT_TRUE(tov__str_cmp_reg((std::string(68, 'z') + "!").c_str(), long_pattern.c_str()));
    EXPECT_FALSE(tov__str_cmp_reg("zzz", "~^ab"));

    /* An expression that does not compile matches nothing, and is not
     * compiled again while it stays the filter. */
    log_recorder::clear();
    EXPECT_FALSE(tov__str_cmp_reg("a", "~(a"));
    EXPECT_FALSE(tov__str_cmp_reg("a", "~(a"));
    EXPECT_EQ(engine_messages(), std::vector<std::string>{"tov_regexp: unmatched ()\n"});
    EXPECT_TRUE(tov__str_cmp_reg("a", "~a"));
}

} // namespace
