/*
 * Tests of the error catalogue: per-module files and the combined file,
 * continuation lines, the error line, a translated catalogue with English
 * fallback, the extended text and the sound switch.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/nls_scratch.h"
#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_err.h"

namespace {

// Each test gets its own empty catalogue folder on top of the language setup of the base class.
// The helpers wrap the two ways to read a text: the bare lookup and the formatted message.
class Err : public NlsTest {
  protected:
    scratch_dir errs;

    std::string mess(int status)
    {
        char buf[TOV_ERR_MESS_BUF];
        // Filled with a non-zero byte so that a message left without its terminator is caught by
        // the search below.
        memset(buf, 'Z', sizeof buf);
        tov__err_mess(status, buf);
        EXPECT_NE(memchr(buf, '\0', sizeof buf), nullptr);
        return buf;
    }
    // Turns a null result into "<null>", which keeps a missing entry apart from one whose text is
    // empty. A module name is read even when the lookup fails, so it must not be null then.
    std::string text_of(int status, std::string *module = nullptr)
    {
        const char *mod = "unset";
        const char *t = tov__err_get(status, &mod);
        if (module != nullptr)
            *module = mod;
        return t != nullptr ? t : "<null>";
    }
};

TEST_F(Err, PerModuleFilesAndContinuationLines)
{
    // Text before the first entry, comments and blank lines are dropped. Continuation lines lose
    // their leading blanks but keep a trailing tab, and a carriage return at the line end is
    // removed. The long entries probe the length limit: for 1006, three blanks and 496 letters
    // make up the 499 characters, and for 1007 the joined text is 495 + 1 + 3 = 499.
    write_file(errs / "tov_mem.err", "text before the first entry\n"
                                     "# $1005 a comment\n"
                                     "$1001 Out of memory\n"
                                     "   second line\t\n"
                                     "\n"
                                     "$1002 Bad block\r\n"
                                     "$1003\n"
                                     "$1004 " + std::string(492, 'x') + "$1005 hidden\n"
                                     "$1006   " + std::string(700, 'y') + "\n"
                                     "$1007 " + std::string(495, 'z') + "\n" + std::string(20, 'w') + "\n");
    // The last line has no newline and must still be read.
    write_file(errs / "tov_log.err", "$4001 Bad format pointer");
    write_file(errs / "other.txt", "$5001 not matched");
    EXPECT_EQ(tov__err_read(errs.path().c_str(), "*.err"), 0);
    EXPECT_TRUE(log_recorder::checks().empty());

    std::string module;
    EXPECT_EQ(text_of(1001, &module), "Out of memory\nsecond line\t");
    // The module name is the file name without its extension.
    EXPECT_EQ(module, "tov_mem");
    EXPECT_EQ(mess(1002), "tov_mem-1002-Bad block");
    // An entry without text exists and is empty, unlike 1005 below, which appears only in a
    // comment and inside an over-long line.
    EXPECT_EQ(text_of(1003), "");
    /* An over-long line stays one line, cut to 499 characters. */
    EXPECT_EQ(text_of(1004), std::string(492, 'x') + "$1005");
    EXPECT_EQ(text_of(1005), "<null>");
    EXPECT_EQ(text_of(1006), std::string(496, 'y')) << "cut to 499, then trimmed";
    EXPECT_EQ(text_of(1007), std::string(495, 'z') + "\nwww");
    EXPECT_EQ(mess(4001), "tov_log-4001-Bad format pointer");

    /* Status 0. */
    module = "kept";
    const char *mod = "kept";
    // Status 0 needs no catalogue entry, and the caller's module pointer is left as it was.
    EXPECT_STREQ(tov__err_get(0, &mod), "OK");
    EXPECT_STREQ(mod, "kept");
    EXPECT_EQ(mess(0), "-0-OK");

    /* Missing texts: the lookup's record, the quiet record, then the
     * generic text. */
    struct missing {
        // The catalogue is split into pages of 500. Status 1005 is entry 5 of page 2, which
        // exists, so the entry check fails; 9001 would be in page 18, beyond the table. Status -1
        // gives page 0 with a negative entry, while -700 gives page -1.
        int status;
        const char *check;
    } cases[] = {
        {1005, "page_errs->errs != ((void *)0) && ((err_num) >= 0 && (err_num) < "
               "(page_errs->num_errs)) && page_errs->errs[err_num] >= 0"},
        {9001, "((page_num) >= 0 && (page_num) < (num_errs_table))"},
        {-1, "page_errs->errs != ((void *)0) && ((err_num) >= 0 && (err_num) < "
             "(page_errs->num_errs)) && page_errs->errs[err_num] >= 0"},
        {-700, "((page_num) >= 0 && (page_num) < (num_errs_table))"},
        {2000000000, "((page_num) >= 0 && (page_num) < (num_errs_table))"},
    };
    for (const missing &c : cases) {
        log_recorder::clear();
        EXPECT_EQ(text_of(c.status, &module), "<null>");
        EXPECT_EQ(module, "");
        EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{c.check}) << c.status;
        log_recorder::clear();
        EXPECT_EQ(mess(c.status), "Error status = " + std::to_string(c.status));
        // The message call logs this check on top of the one from the lookup, then falls back to
        // the generic text.
        EXPECT_EQ(log_recorder::count_check("((unsigned int)(err_text) > 1000)"), 1);
    }
    log_recorder::clear();
    tov__err_mess(1001, nullptr);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"((unsigned int)(mess_p) > 1000)"});

    /* Loading again adds; a status added twice keeps the later text. */
    scratch_dir more;
    write_file(more / "tov_mem.err", "$1002 Damaged block");
    EXPECT_EQ(tov__err_read(more.path().c_str(), "*"), 0);
    // The later text replaces the earlier one for 1002 only; the rest of the first load stays.
    EXPECT_EQ(mess(1002), "tov_mem-1002-Damaged block");
    EXPECT_EQ(text_of(1001), "Out of memory\nsecond line\t");
}

TEST_F(Err, CombinedFileAndFailures)
{
    // Here an entry names its module before the status. "$m" is too short to count as a module, so
    // that whole line is appended to the text of 1001.
    write_file(errs / "ALL_ERRS", "$tov_mem $1001 Out of memory\n"
                                  "more\n"
                                  "$m $1003 one-letter module: a continuation\n"
                                  "$tov_cfg $172005 Bad integer\n"
                                  "$tov_cfg $172009\n");
    write_file(errs / "tov_mem.err", "$1001 not read: the combined file wins");
    EXPECT_EQ(tov__err_read(errs.path().c_str(), "*"), 0);
    std::string module;
    EXPECT_EQ(text_of(1001, &module), "Out of memory\nmore\n$m $1003 one-letter module: a continuation");
    EXPECT_EQ(module, "tov_mem");
    EXPECT_EQ(mess(172005), "tov_cfg-172005-Bad integer");
    EXPECT_EQ(text_of(172009), "");

    /* A combined file whose entry cannot be added ends the loading. */
    scratch_dir bad;
    // The negative status fails the entry check, and the valid line after it must not be loaded.
    write_file(bad / "ALL_ERRS", "$tov_mem $-5 negative\n$tov_mem $1009 never\n");
    log_recorder::clear();
    EXPECT_EQ(tov__err_read(bad.path().c_str(), "*"), -1);
    EXPECT_EQ(log_recorder::count_check(
                  "page_num >= 0 && ((err_num) >= 0 && (err_num) < (500)) && mess != ((void *)0)"),
              1);
    EXPECT_EQ(text_of(1009), "<null>");

    /* A per-module file that fails is logged and skipped. */
    scratch_dir partly;
    // Two files, so that the good one shows loading carries on after the failure of the other and
    // still returns 0.
    write_file(partly / "a.err", "$-3 negative\n");
    write_file(partly / "b.err", "$1010 read\n");
    log_recorder::clear();
    EXPECT_EQ(tov__err_read(partly.path().c_str(), "*.err"), 0);
    EXPECT_EQ(log_recorder::count_text("error while reading errors file - " + (partly / "a.err")), 1);
    EXPECT_EQ(text_of(1010), "read");

    /* Arguments and a folder that cannot be listed. */
    log_recorder::clear();
    EXPECT_EQ(tov__err_read(nullptr, "*"), -1);
    EXPECT_EQ(tov__err_read(errs.path().c_str(), nullptr), -1);
    EXPECT_EQ(log_recorder::count_check("path != ((void *)0) && wild != ((void *)0)"), 2);
    // A folder that cannot be listed returns a status of its own, distinct from the -1 for null
    // arguments.
    EXPECT_EQ(tov__err_read((errs / "missing").c_str(), "*"), 2006);
}

TEST_F(Err, TranslatedCatalogueWithEnglishFallback)
{
    write_file(errs / "tov_mem.err", "$1001 Out of memory\n$1002 Bad block\n");
    /* Japanese texts are stored in EUC-JP: 0xB0 0xA1 is Shift-JIS 0x88
     * 0x9F, 0x8E 0xB1 the half-width katakana 0xB1. */
    write_file(lang_file("ja", "errs", "ALL_ERRS"), "$tov_mem $1001 \xb0\xa1\x8e\xb1\n");
    ASSERT_EQ(start("ja", "ja_JP"), 0);
    // The conversion to Shift-JIS expected below depends on this, so the test stops here if the
    // setup did not select it.
    ASSERT_FALSE(tov__nls_native_encoding());
    EXPECT_EQ(tov__err_read(errs.path().c_str(), "*"), 0);
    EXPECT_EQ(text_of(1001), "\x88\x9f\xb1");
    // The translated file has no 1002, so the English text shows through.
    EXPECT_EQ(mess(1002), "tov_mem-1002-Bad block");

    /* Without conversion (LANG unset) the stored bytes stay. */
    tov_nls_test_reset();
    // Loading adds to what is already there, so the catalogue must be emptied or texts from the
    // previous language would remain.
    tov_err_test_reset();
    ASSERT_EQ(start("ja", nullptr), 0);
    EXPECT_EQ(tov__err_read(errs.path().c_str(), "*"), 0);
    EXPECT_EQ(text_of(1001), "\xb0\xa1\x8e\xb1");

    /* A single-byte language reads no translation. */
    tov_nls_test_reset();
    tov_err_test_reset();
    write_file(lang_file("gr", "errs", "ALL_ERRS"), "$tov_mem $1001 Kein Speicher\n");
    ASSERT_EQ(start("gr", nullptr), 0);
    EXPECT_EQ(tov__err_read(errs.path().c_str(), "*"), 0);
    // The translated file exists, yet the English text must win for this language.
    EXPECT_EQ(text_of(1001), "Out of memory");

    /* Per-module translations of a multibyte language. */
    tov_nls_test_reset();
    tov_err_test_reset();
    write_file(lang_file("ko", "errs", "tov_mem.err"), "$1002 \xbf\xc0\xb7\xf9\n");
    ASSERT_EQ(start("ko", nullptr), 0);
    EXPECT_EQ(tov__err_read(errs.path().c_str(), "*.err"), 0);
    EXPECT_EQ(text_of(1001), "Out of memory");
    // The stored bytes come back unconverted, and 1001, absent from the translation, stays
    // English.
    EXPECT_EQ(text_of(1002), "\xbf\xc0\xb7\xf9");
}

TEST_F(Err, ExtendedText)
{
    // Only the latest extended text is kept, and it is returned only to a caller asking for the
    // same status; setting 5012 below therefore makes 5010 unavailable.
    tov__err_ext(5010, "value %d of %s", 7, "x");
    EXPECT_EQ(tov__err_ext_get(5011), nullptr);
    EXPECT_STREQ(tov__err_ext_get(5010), "value 7 of x");
    tov__err_ext(5012, TOV_MSG("GENERAL", "key %s"), "text");
    EXPECT_EQ(tov__err_ext_get(5010), nullptr);
    EXPECT_STREQ(tov__err_ext_get(5012), "key text");
    tov__err_ext_reset();
    EXPECT_EQ(tov__err_ext_get(5012), nullptr);
    // After the reset a negative status must not match the empty slot either.
    EXPECT_EQ(tov__err_ext_get(-1), nullptr);
}

TEST_F(Err, SoundSwitchTogglesAndItsSaveFails)
{
    /* Unregistered: nothing happens. */
    tov__err_toggle_sound_param();
    EXPECT_TRUE(log_recorder::records().empty());

    tov_cfg_prm p;
    // Clears the fields that are not set below, so registration does not read indeterminate
    // values.
    memset(&p, 0, sizeof p);
    p.type = TOV_CFG_TYPE_BOOL;
    p.name = "error_sound_enable";
    p.loc_mask = TOV_CFG_USER;
    p.def_val = "no";
    ASSERT_EQ(tov__cfg_add_prms(&p, 1), 0);
    // Neither 0 nor 1, so a read that stored nothing would be noticed.
    char on = 5;
    log_recorder::clear();
    tov__err_toggle_sound_param();
    tov__cfg_get("error_sound_enable", &on, nullptr);
    EXPECT_EQ(on, 1);
    // Saving fails because no file could be opened, but the new value is kept in memory, as the
    // read above shows.
    EXPECT_EQ(log_recorder::count_check("fp != ((void *)0)"), 1);
    EXPECT_GE(log_recorder::count_text("Status raised"), 1);
    tov__err_toggle_sound_param();
    tov__cfg_get("error_sound_enable", &on, nullptr);
    EXPECT_EQ(on, 0);
    /* A failed check with the sound off or on writes its one record. */
    for (int i = 0; i < 2; i++) {
        // The toggle at the end of each pass writes records of its own, so the log is emptied
        // first. The first pass runs with the sound off, the second with it on.
        log_recorder::clear();
        tov__log_assert("x > 0", "test.cpp", 1);
        EXPECT_EQ(log_recorder::records().size(), 1u);
        tov__err_toggle_sound_param();
    }
}

} // namespace
