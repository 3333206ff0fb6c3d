/*
 * Regular expressions and table-driven text files when memory runs out: a
 * host manager refuses the k-th allocation of each call in turn.  Every
 * failure gives its status (a match gives no match after the message) and
 * leaves no block behind.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/log_recorder.h"
#include "support/refusing_manager.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_regexp.h"
#include "tov/tov_str.h"
#include "tov/tov_txt.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

class NoMemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { refusing_manager::install(); }
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        refuse_after = -1;
    }
    void TearDown() override
    {
        refuse_after = -1;
        tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
        tov_regexp_test_reset_mode();
    }
};

int out_of_space_messages()
{
    int n = 0;
    for (const auto &r : log_recorder::records())
        n += r.type == "INTERNAL" && r.text == "tov_regexp: out of space\n";
    return n;
}

TEST_F(NoMemTest, CompileAndEscape)
{
    int before = live;
    refuse_after = 0;
    prog *p = nullptr;
    EXPECT_EQ(tov__regexp_comp("a(b|c)*d", &p), TOV_REGEXP_ERR_COMP);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(out_of_space_messages(), 1);
    EXPECT_EQ(live, before);

    char buf[16] = "a.b";
    refuse_after = 0;
    EXPECT_EQ(tov__regexp_protect_str(buf), TOV_REGEXP_ERR);
    EXPECT_STREQ(buf, "a.b");
    refuse_after = 0;
    EXPECT_EQ(tov__regexp_parenthesize(buf), TOV_REGEXP_ERR);
    EXPECT_STREQ(buf, "a.b");
    EXPECT_EQ(live, before);

    /* A filter that cannot be compiled matches nothing. */
    refuse_after = 0;
    EXPECT_FALSE(tov__str_cmp_reg("abc", "~^ab"));
    refuse_after = -1;
    EXPECT_TRUE(tov__str_cmp_reg("abc", "~^a"));
}

/* Deep matches need the heap for their backtracking state: each refusal
 * ends the search with the message and no match; nothing stays behind. */
TEST_F(NoMemTest, DeepMatchesThatCannotGrow)
{
    std::string text;
    while (text.size() < 20000)
        text += "ab";
    text += "c";
    for (const char *expr : {"(ab)*c", "(a|b)*c"}) {
        SCOPED_TRACE(expr);
        prog *p = nullptr;
        ASSERT_EQ(tov__regexp_comp(expr, &p), 0);
        int before = live, failures = 0;
        for (int k = 0; k < 40; k++) {
            log_recorder::clear();
            refuse_after = k;
            int ok = -1;
            EXPECT_EQ(tov__regexp_exec(p, text.c_str(), &ok), 0);
            refuse_after = -1;
            EXPECT_EQ(live, before);
            if (ok == 1) {
                EXPECT_EQ(out_of_space_messages(), 0);
                break;
            }
            failures++;
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(out_of_space_messages(), 1);
            EXPECT_EQ(p->startp[0], nullptr);
        }
        EXPECT_GT(failures, 0);
        int ok = 0;
        EXPECT_EQ(tov__regexp_exec(p, text.c_str(), &ok), 0);
        EXPECT_EQ(ok, 1);
        TOV_FREE(p);
    }

    /* In Shift-JIS the lengths of repeated characters need room too. */
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    tov_regexp_test_reset_mode();
    std::string kana;
    for (int i = 0; i < 1000; i++)
        kana += "\x83\x41";
    kana += "x";
    prog *p = nullptr;
    ASSERT_EQ(tov__regexp_comp("^.*x", &p), 0);
    int before = live;
    refuse_after = 0;
    int ok = -1;
    EXPECT_EQ(tov__regexp_exec(p, kana.c_str(), &ok), 0);
    refuse_after = -1;
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out_of_space_messages(), 1);
    EXPECT_EQ(live, before);
    EXPECT_EQ(tov__regexp_exec(p, kana.c_str(), &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(p->endp[0] - kana.c_str(), 2001);
    TOV_FREE(p);
}

struct item {
    int n;
    char name[16];
};
struct bag {
    item *items;
    int count;
    char label[64];
};
item item_model;
bag bag_model;

const fields item_fields[] = {
    {"n", TOV_TXT_INT, "0", (void *)&item_model.n, (void *)&item_model, 0, 0, nullptr, nullptr,
     nullptr, nullptr},
    {"name", TOV_TXT_STRING, "", (void *)&item_model.name, (void *)&item_model, 16, 0, nullptr,
     nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};
const fields bag_fields[] = {
    {"label", TOV_TXT_STRING, "", (void *)&bag_model.label, (void *)&bag_model, 64, 0, nullptr,
     nullptr, nullptr, nullptr},
    {"items", TOV_TXT_ARRAY, nullptr, (void *)&bag_model.items, (void *)&bag_model,
     (int)sizeof(item), 0, nullptr, nullptr, (void *)&bag_model.count, item_fields},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

TEST_F(NoMemTest, TextFilesThatCannotGrow)
{
    char tmpl[] = "/tmp/txt_nomem_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string content = "# " + std::string(600, '#') + "\nlabel=" + std::string(60, 'L') + "\n";
    for (int i = 0; i < 2100; i++)
        content += "items {\nn=" + std::to_string(i) + "\nname=x" + std::to_string(i) + "\n}\n";
    std::ofstream(tmpl) << content;

    /* A first read sets up the file layer's own tables. */
    {
        bag warm;
        ASSERT_EQ(tov__txt_read_simple(tmpl, &warm, bag_fields, nullptr, 2), 0);
        TOV_FREE(warm.items);
    }
    /* Each allocation of the read refused in turn, until the refusal is
     * no longer reached; a refusal the reader can live without (a buffer
     * that is not fitted down) still gives the whole record. */
    int failures = 0;
    for (int k = 0; k < 100; k++) {
        int before = live;
        bag b;
        log_recorder::clear();
        refuse_after = k;
        int status = tov__txt_read_simple(tmpl, &b, bag_fields, nullptr, 2);
        bool reached = refuse_after < 0;
        refuse_after = -1;
        if (status == 0) {
            EXPECT_EQ(b.count, 2100) << k;
            EXPECT_EQ(b.items[2099].n, 2099);
            EXPECT_EQ(strlen(b.label), 60u);
            TOV_FREE(b.items);
            EXPECT_EQ(live, before);
            if (!reached)
                break;
            continue;
        }
        failures++;
        EXPECT_TRUE(status == TOV_TXT_ERR || status == TOV_TXT_ERR_OPEN) << k << ": " << status;
        /* What was read so far is the caller's, as on any failed read. */
        if (status == TOV_TXT_ERR && b.items != nullptr)
            TOV_FREE(b.items);
        EXPECT_EQ(live, before) << k;
    }
    EXPECT_GE(failures, 6); /* the line and its growths, the word, three array growths */

    /* The writer's work buffer. */
    bag b = {nullptr, 0, "MixedCase"};
    for (int k = 0; k < 20; k++) {
        int before = live;
        refuse_after = k;
        int status = tov__txt_write_simple(tmpl, &b, bag_fields, 1);
        bool reached = refuse_after < 0;
        refuse_after = -1;
        EXPECT_EQ(live, before);
        if (!reached) {
            EXPECT_EQ(status, 0);
            break;
        }
        if (status == 0)
            continue;
        EXPECT_TRUE(status == TOV_TXT_ERR || status == TOV_TXT_ERR_OPEN) << k << ": " << status;
    }
    unlink(tmpl);
}

} // namespace
