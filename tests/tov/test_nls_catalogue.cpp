/*
 * Tests of the message catalogue: catalogues that python3 writes, looked
 * up as python3 computes from the same files; the conversion check of
 * translations; cutting keys; the ring of results; the switches; checksum
 * collisions; multibyte texts whose second byte is a backslash.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/nls_scratch.h"
#include "tov/tov_err.h"
#include "tov/tov_nls.h"

namespace {

// Catalogue tests write their files first and call start afterwards, since the start loads them.
// English and translated files share a name, and their entries are paired by number.
class Catalogue : public NlsTest {
  protected:
    void english(const std::string &file, const std::string &content)
    {
        write_file(lang_file("C", "strings", file), content);
    }
    void translated(const std::string &lang, const std::string &file, const std::string &content)
    {
        write_file(lang_file(lang, "strings", file), content);
    }
    std::string nlst(const std::string &path, const std::string &text)
    {
        // The key is a temporary that lives until the end of this statement, and a failed lookup
        // can return a pointer into it. Copying the result into a string here keeps that pointer
        // from dangling.
        return tov__nls_nlst(nls_key(path, text).c_str());
    }
    /* Runs the reference's catalogue and checks every lookup it lists. */
    void check_generated(int seed, int modules, int entries, const char *lang,
                         const char *encoding, const char *env_lang)
    {
        auto rows = nls_oracle("cat " + sh_quote(edir.path()) + " " + std::to_string(seed) + " " +
                               std::to_string(modules) + " " + std::to_string(entries) + " " +
                               lang + " " + encoding);
        // Too few rows would let the loop below pass with hardly a lookup made.
        ASSERT_GT(rows.size(), 10u) << "python3 reference failed";
        ASSERT_EQ(start(lang, env_lang), 0);
        int translations = 0;
        for (const auto &r : rows) {
            // Columns 1 to 3 hold path, English text and expected answer in hex.
            std::string path = nls_unhex(r.at(1)), text = nls_unhex(r.at(2));
            std::string expected = nls_unhex(r.at(3));
            translations += expected != text;
            ASSERT_EQ(nlst(path, text), expected) << "seed " << seed << " " << path << ": " << text;
        }
        // A row whose expected answer is the English text also passes when no translation is
        // found, so more than a third of the rows must expect something else.
        EXPECT_GT(translations, (int)rows.size() / 3) << "seed " << seed;
    }
};

TEST_F(Catalogue, LookupsEqualPythonOnGeneratedCatalogues)
{
    for (int seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE(seed);
        tov_nls_test_reset();
        // Removes the files of the previous seed; modules left over from it would otherwise be
        // loaded together with the new ones.
        std::filesystem::remove_all(edir.path() + "/all");
        // Integer division: a scale of 10 gives 40 / 10 + 5 = 9 modules, and the 5 keeps some
        // modules at any larger scale.
        check_generated(seed, 40 / NLS_TEST_SCALE + 5, 30, "gr", "latin-1", nullptr);
    }
}

TEST_F(Catalogue, JapaneseCataloguesAreReadInShiftJis)
{
    // The files are written in EUC-JP while LANG "ja_JP" selects Shift-JIS, so the lookups match
    // only if translations are converted on the way in.
    check_generated(7, 20, 25, "ja", "euc_jp", "ja_JP");
}

TEST_F(Catalogue, KeysTextsThatAreNoKeysAndTheRing)
{
    const char *plain = "plain text";
    // Compares pointers, not contents: a text that is no key comes back as the caller's own
    // pointer and takes no place in the ring.
    EXPECT_EQ(tov__nls_nlst(plain), plain);
    const char *almost = "@$@ text";
    EXPECT_EQ(tov__nls_nlst(almost), almost);
    EXPECT_EQ(tov__nls_nlst(nullptr), nullptr);
    // No language has been started in this test, so the answer is the English text cut out of the
    // key.
    EXPECT_EQ(nlst("tov/tov_x.cpp", "English %d"), "English %d");

    /* A key with no "." after the start of its base name fails the cut. */
    std::string bad = nls_key("dir.d/noext", "no dot here");
    log_recorder::clear();
    EXPECT_EQ(tov__nls_nlst(bad.c_str()), bad.c_str());
    EXPECT_EQ(log_recorder::count_check("status == 0"), 1);
    // The note quotes the whole key, and the same pointer comes back, so the caller still has
    // something to print.
    EXPECT_EQ(log_recorder::count_text("Problems to cut string - " + bad), 1);
    std::string three = "@$@#a.cpp@$@#GENERAL@$@#12 only three markers";
    EXPECT_EQ(tov__nls_nlst(three.c_str()), three.c_str());

    /* 101 keys in a row: the first result is overwritten by the 101st. */
    std::string first_key = nls_key("a.cpp", "text 0");
    const char *first = tov__nls_nlst(first_key.c_str());
    // This pointer leads into the ring and is kept on purpose, to watch its buffer through the
    // next hundred lookups.
    EXPECT_STREQ(first, "text 0");
    for (int i = 1; i < 100; i++)
        tov__nls_nlst(nls_key("a.cpp", "text " + std::to_string(i)).c_str());
    // Texts 1 to 99 took the other places. A result therefore lasts through 99 further lookups,
    // and a caller who needs it longer must copy it.
    EXPECT_STREQ(first, "text 0");
    tov__nls_nlst(nls_key("a.cpp", "text 100").c_str());
    EXPECT_STREQ(first, "text 100");
    /* Long texts grow their buffer. */
    std::string long_text(5000, 'L');
    EXPECT_EQ(nlst("a.cpp", long_text), long_text);
    // The added "!" makes the text one byte longer than the one before.
    EXPECT_EQ(tov__nls_get_english_string(nls_key("a.cpp", long_text + "!").c_str()), long_text + "!");
}

TEST_F(Catalogue, ModulesEscapesSpacesAndNumbers)
{
    // Header and source texts of one module are numbered apart: both files have an entry 1, and
    // the path's extension decides which file answers.
    english("alpha.h.str", "$@1,GENERAL,\"header text\"\n");
    // Entry 0 ends the reading, so entry 5 never becomes a known English text. Entry 2 holds
    // escaped quotes, and entry 4 ends in two backslashes, which must not be taken as escaping the
    // closing quote.
    english("alpha.str", "$@1,GENERAL,\"source text\"\n"
                         "$@2,GENERAL,\"say \\\"hi\\\" %s\"\n"
                         "$@3, GENERAL ,\"spaces\"\n"
                         "$@4,GENERAL,\"after a \\\\\"\n"
                         "$@0,GENERAL,\"ends the file\"\n"
                         "$@5,GENERAL,\"never read\"\n");
    translated("gr", "alpha.h.str", "$@1,GENERAL,\"Kopftext\"\n");
    translated("gr", "alpha.str", "$@1,GENERAL,\"Quelltext\"\n"
                                  "$@2,GENERAL,\"sag \\\"hallo\\\" %-8s\"\n"
                                  "$@3,GENERAL,\"   Leerzeichen\"\n"
                                  "$@4,GENERAL,\"nach \\\\\"\n"
                                  "$@5,GENERAL,\"nie\"\n"
                                  "$@9,GENERAL,\"ohne Quelle\"\n");
    log_recorder::clear();
    ASSERT_EQ(start("gr", nullptr), 0);
    // From entry 0 of the English file, the one number here that is not above zero.
    EXPECT_EQ(log_recorder::count_check("num > 0"), 1);
    // The translations 5 and 9 find no English entry with their number: 5 stands after the end
    // mark and 9 was never written.
    EXPECT_EQ(log_recorder::count_check("i < p->nls_strings_num"), 2);
    EXPECT_EQ(log_recorder::count_text("Unable to locate source string - ohne Quelle. Number is - 9"), 1);

    EXPECT_EQ(nlst("src/alpha.h", "header text"), "Kopftext");
    EXPECT_EQ(nlst("src/alpha.hpp", "header text"), "Kopftext");
    EXPECT_EQ(nlst("c:\\src\\alpha.src", "source text"), "Quelltext");
    // The dot in the folder name does not end the module name. The escaped quotes have lost their
    // backslashes on loading, and the added width -8 does not change which argument is taken.
    EXPECT_EQ(nlst("x.y/alpha.cpp", "say \"hi\" %s"), "sag \"hallo\" %-8s");
    // Blanks before the translated text are dropped, and the blanks around GENERAL in the English
    // file do not hinder the match.
    EXPECT_EQ(nlst("alpha.cpp", "spaces"), "Leerzeichen");
    // Unlike an escaped quote, a doubled backslash stays doubled, in the English text as well as
    // in the translation.
    EXPECT_EQ(nlst("alpha.cpp", "after a \\\\"), "nach \\\\");
    EXPECT_EQ(nlst("alpha.cpp", "never read"), "never read");
    // The text exists, but in the source file's entries; a header path does not see those.
    EXPECT_EQ(nlst("alpha.h", "source text"), "source text");
    /* A missing text or module answers English after a quiet note. */
    log_recorder::clear();
    EXPECT_EQ(nlst("alpha.cpp", "unknown"), "unknown");
    EXPECT_EQ(nlst("beta.cpp", "unknown"), "unknown");
    // One record for each kind of miss: a known module without the text here, and an unknown
    // module in the next check.
    EXPECT_EQ(log_recorder::count_check("s_p != ((void *)0)"), 1);
    EXPECT_EQ(log_recorder::count_check("f_p != ((void *)0)"), 1);

    /* English only, for one call or through AMBRIX_LANG_SUPPORT. */
    EXPECT_EQ(std::string(tov__nls_get_english_string(nls_key("alpha.cpp", "spaces").c_str())),
              "spaces");
    // Asking for English above held for that one call.
    EXPECT_EQ(nlst("alpha.cpp", "spaces"), "Leerzeichen");
    tov_nls_test_reset();
    // The variable is set to an empty value and still switches translations off, so being set is
    // what counts.
    setenv("AMBRIX_LANG_SUPPORT", "", 1);
    ASSERT_EQ(start("gr", nullptr), 0);
    EXPECT_EQ(nlst("alpha.cpp", "spaces"), "spaces");
}

TEST_F(Catalogue, TranslationsMustTakeTheSameArguments)
{
    // Flags, width and precision may differ, and so may letters that take the same type: d and i,
    // x and X, f and e. Refused are another count or type, another length such as %ld for %d, a
    // "*" on one side (it takes an int of its own), %n, numbered arguments and an unfinished "%".
    struct arg_case {
        const char *english, *translation;
        bool used;
    } cases[] = {
        {"%s files", "%-10s Dateien", true},
        {"%d of %s", "%05d von %.3s", true},
        {"%d%%", "%i %%", true},
        {"%x", "%X", true},
        {"%f", "%e", true},
        {"%*d", "%*d", true},
        {"%s", "%s %n", false},
        {"%s", "%i", false},
        {"%d", "%*d", false},
        {"%ld", "%lf", false},
        {"%s %s", "%2$s %1$s", false},
        {"%s", "", false},
        {"", "%s", false},
        {"%d", "%ld", false},
        {"%s", "%s %", false},
        {"%s", "%5.2f", false},
        {"%%", "%d", false},
    };
    std::string en, tr;
    int n = 1;
    for (const arg_case &c : cases) {
        en += "$@" + std::to_string(n) + ",GENERAL,\"" + c.english + "\"\n";
        // The brackets make every translation differ from its English text; the "%*d" row would
        // otherwise look the same whether used or refused.
        tr += "$@" + std::to_string(n) + ",GENERAL,\"<" + c.translation + ">\"\n";
        EXPECT_EQ(tov_nls_same_arguments(c.english, (std::string("<") + c.translation + ">").c_str()),
                  c.used)
            << c.english << " / " << c.translation;
        n++;
    }
    english("args.str", en);
    translated("fr", "args.str", tr);
    log_recorder::clear();
    ASSERT_EQ(start("fr", nullptr), 0);
    int refused = 0;
    for (const arg_case &c : cases)
        refused += !c.used;
    // 11 of the 17 rows are refused, each with one note.
    EXPECT_EQ(log_recorder::count_text("Wrong match of string fields in module - args"), refused);
    // Several rows share the English "%s" or "%d", and all of those are refused, so it does not
    // matter which entry the lookup finds. A new row that is to be used needs an English text of
    // its own.
    for (const arg_case &c : cases)
        EXPECT_EQ(nlst("args.cpp", c.english), c.used ? std::string("<") + c.translation + ">" : c.english)
            << c.english;
}

TEST_F(Catalogue, ATranslationOfTheLogAndErrorTexts)
{
    english("tov_err.str", "$@1,GENERAL,\"Error status = %d\"\n");
    translated("gr", "tov_err.str", "$@1,GENERAL,\"Fehlerstatus = %d\"\n");
    ASSERT_EQ(start("gr", nullptr), 0);
    char buf[TOV_ERR_MESS_BUF];
    // This status has no message of its own here, so the numbered fallback is used, and that text
    // is itself looked up in module tov_err.
    tov__err_mess(123456, buf);
    EXPECT_STREQ(buf, "Fehlerstatus = 123456");

    /* A translation that would take other arguments is never formatted. */
    tov_nls_test_reset();
    translated("gr", "tov_err.str", "$@1,GENERAL,\"Fehler %s\"\n");
    ASSERT_EQ(start("gr", nullptr), 0);
    // Formatting "%s" with the integer status would read the number as an address; the refused
    // translation leaves the English format in place.
    tov__err_mess(123456, buf);
    EXPECT_STREQ(buf, "Error status = 123456");
}

TEST_F(Catalogue, MissingAndEmptyFiles)
{
    english("a.str", "$@1,GENERAL,\"one\"\n");
    english("b.str", "");
    translated("it", "a.str", "$@1,GENERAL,\"uno\"\n");
    log_recorder::clear();
    ASSERT_EQ(start("it", nullptr), 0);
    EXPECT_EQ(nlst("a.cpp", "one"), "uno");
    EXPECT_EQ(log_recorder::count_text("File " + lang_file("C", "strings", "b.str") + " is empty"), 1);
    // There is no Italian b.str either, but without BRENIC_NLS_MSG that is not reported.
    EXPECT_EQ(log_recorder::count_text("Unable to find file"), 0);

    /* With BRENIC_NLS_MSG a missing translation file is reported and
     * loading goes on. */
    tov_nls_test_reset();
    english("b.str", "$@1,GENERAL,\"two\"\n");
    setenv("BRENIC_NLS_MSG", "", 1);
    log_recorder::clear();
    ASSERT_EQ(start("it", nullptr), 0);
    EXPECT_EQ(log_recorder::count_text("Unable to find file - " + lang_file("it", "strings", "b.str")), 1);
    EXPECT_EQ(log_recorder::count_text("Error reading translation file - " + lang_file("it", "strings", "b.str")), 1);
    EXPECT_EQ(nlst("a.cpp", "one"), "uno");
    EXPECT_EQ(nlst("b.cpp", "two"), "two");

    /* No English folder: the start notes it and English stays. */
    tov_nls_test_reset();
    std::filesystem::remove_all(edir.path() + "/all");
    log_recorder::clear();
    ASSERT_EQ(start("it", nullptr), 0);
    // The start still returns 0: a missing catalogue is noted once and does not stop the program.
    EXPECT_EQ(log_recorder::count_check("status == 0"), 1);
    EXPECT_EQ(nlst("a.cpp", "one"), "one");

    /* The English of every key when the language is English. */
    tov_nls_test_reset();
    english("a.str", "$@1,GENERAL,\"one\"\n");
    ASSERT_EQ(start(nullptr, nullptr), 0);
    log_recorder::clear();
    EXPECT_EQ(nlst("a.cpp", "one"), "one");
    // With English selected a lookup is not a miss, so it leaves no note.
    EXPECT_TRUE(log_recorder::records().empty());
}

TEST_F(Catalogue, ProgTranslationsAndChecksumCollisions)
{
    // The reference supplies two different texts with the same checksum.
    auto rows = nls_oracle("collide");
    ASSERT_EQ(rows.size(), 1u);
    const std::string a = rows[0].at(0), b = rows[0].at(1);
    english("prog.str", "$@1,GENERAL,\"" + a + "\"\n$@2,GENERAL,\"" + b + "\"\n$@3,GENERAL,\"Open\"\n");
    translated("sp", "prog.str", "$@1,GENERAL,\"A\"\n$@2,GENERAL,\"B\"\n$@3,GENERAL,\"Abrir\"\n");
    ASSERT_EQ(start("sp", nullptr), 0);
    EXPECT_EQ(nlst("prog.c", a), "A");
    // Right answers for both need the texts themselves compared; going by the checksum alone would
    // give one translation for the two.
    EXPECT_EQ(nlst("prog.c", b), "B");
    // Takes the bare text instead of a key and finds it among the entries of prog.
    EXPECT_STREQ(tov__nls_nlst_qmx("Open"), "Abrir");
    const char *other = "Close";
    EXPECT_EQ(tov__nls_nlst_qmx(other), other);
}

TEST_F(Catalogue, BackslashAsASecondByte)
{
    /* Shift-JIS 0x95 0x5C (EUC-JP 0xC9 0xBD) ends a translation: its second
     * byte is no escape of the closing quote. */
    english("jp.str", "$@1,GENERAL,\"table\"\n$@2,GENERAL,\"next\"\n");
    // EUC 0xC9 0xBD is row 41, cell 29. An odd row gives 0x81 + 40 / 2 = 0x95 and 29 + 0x3F =
    // 0x5C, a backslash by value. The second entry also has a real escaped quote between two such
    // characters.
    translated("ja", "jp.str", "$@1,GENERAL,\"\xc9\xbd\"\n$@2,GENERAL,\"\xc9\xbd\\\"\xc9\xbd\"\n");
    ASSERT_EQ(start("ja", "ja_JP"), 0);
    EXPECT_EQ(nlst("jp.cpp", "table"), "\x95\x5c");
    EXPECT_EQ(nlst("jp.cpp", "next"), "\x95\x5c\"\x95\x5c");

    /* Big5 0xB3 0x5C likewise, stored as it is used. */
    tov_nls_test_reset();
    // In the second entry the bytes are 0xB3 0x5C 0x5C and a quote. Read one by one, the two 0x5C
    // look like an escaped backslash and the quote would end the text; read by characters, the
    // second 0x5C escapes the quote.
    translated("tw", "jp.str", "$@1,GENERAL,\"\xb3\x5c\"\n$@2,GENERAL,\"\xb3\x5c\\\"\"\n");
    ASSERT_EQ(start("tw", nullptr), 0);
    EXPECT_EQ(nlst("jp.cpp", "table"), "\xb3\x5c");
    EXPECT_EQ(nlst("jp.cpp", "next"), "\xb3\x5c\"");

    /* Japanese without conversion keeps the stored bytes. */
    tov_nls_test_reset();
    ASSERT_EQ(start("ja", nullptr), 0);
    // The same files as in the first part, now read with LANG unset, which selects no conversion.
    EXPECT_EQ(nlst("jp.cpp", "table"), "\xc9\xbd");
}

} // namespace
