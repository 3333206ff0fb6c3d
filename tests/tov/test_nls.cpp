/*
 * Tests of the languages and encodings: the language start from AMBRIX_LANG
 * and LANG with its notes, the character rules it selects, the language
 * names, the locale note, and the EUC-JP / Shift-JIS converters against
 * python3's codecs and iconv on every JIS X 0208 cell.
 */
#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/nls_scratch.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"


namespace {

// Starts every test with an English strings folder that exists but holds no files, so a start
// finds the folder and a test sees just the records it provokes itself.
class Nls : public NlsTest {
  protected:
    void SetUp() override
    {
        NlsTest::SetUp();
        /* An empty English catalogue: loading reads nothing. */
        std::filesystem::create_directories(lang_file("C", "strings"));
    }
    /* Assertion records other than the ones expected of the start. */
    std::vector<std::string> checks() { return log_recorder::checks(); }
};

TEST_F(Nls, LanguageAndModeFromTheEnvironment)
{
    // AMBRIX_LANG gives the language and LANG the encoding, each on its own. The names of
    // AMBRIX_LANG ignore case ("JA", "Big5"), while LANG tells some spellings apart: "ja_JP" and
    // "Ja_JP" give encoding 2, "JA_JP" gives 0. When the two disagree, as in "ko" with "ja_JP",
    // both values are kept (4 and 2) and a check is recorded.
    struct env_case {
        const char *ambrix_lang, *lang;
        int nls_lang, encoding;
        const char *check; /* the note expected, or null */
        // False just in the rows with language 1 and encoding 2. Encoding 2 with another language,
        // such as 0 or 4, still counts as native.
        bool native;
    } cases[] = {
        {nullptr, nullptr, 0, 0, nullptr, true},
        {"JA", nullptr, 1, 0, nullptr, true},
        {"jpn", nullptr, 0, 0, nullptr, true},
        {"ja", "ja_JP.eucJP", 1, 2, nullptr, false},
        {"ja", "ja_JP.SJIS", 1, 2, nullptr, false},
        {"ja", "Ja_JP", 1, 2, nullptr, false},
        {"ja", "ja", 1, 2, nullptr, false},
        {"ja", "JA_JP", 1, 0, nullptr, true},
        {nullptr, "ja_JP", 0, 2, nullptr, true},
        {"Big5", "BIG5", 11, 6, nullptr, true},
        {"gb", "Gb", 3, 5, nullptr, true},
        {"ko", "ko_KR.eucKR", 4, 3, nullptr, true},
        {"ko", "KO_KR.EUCKR", 4, 0, nullptr, true},
        {"tw", "zh_TW.eucTW", 2, 4, nullptr, true},
        {"ko", "ja_JP", 4, 2, "nls_lang==0 || nls_lang==1", true},
        {"ja", "big5", 1, 6, "nls_lang==0 || nls_lang==11", true},
        {"gr", "gb", 5, 5, "nls_lang==0 || nls_lang==3", true},
        {"sw", "zh_TW.eucTW", 10, 4, "nls_lang==0 || nls_lang==2", true},
        {"fr", "C", 6, 0, nullptr, true},
        {"xx", "en_US", 0, 0, nullptr, true},
        {"", "", 0, 0, nullptr, true},
    };
    for (const env_case &c : cases) {
        std::string label = std::string(c.ambrix_lang ? c.ambrix_lang : "(unset)") + " / " +
                            (c.lang ? c.lang : "(unset)");
        tov_nls_test_reset();
        log_recorder::clear();
        EXPECT_EQ(start(c.ambrix_lang, c.lang), 0) << label;
        EXPECT_EQ(tov__nls_lang(), c.nls_lang) << label;
        EXPECT_EQ(tov__nls_encoding(), c.encoding) << label;
        EXPECT_EQ(tov__nls_native_encoding(), c.native) << label;
        // Stays empty when no note is expected, so the comparison below also fails on a surplus
        // record, not just on a missing one.
        std::vector<std::string> expected;
        if (c.check != nullptr)
            expected.push_back(c.check);
        EXPECT_EQ(checks(), expected) << label;
    }
}

TEST_F(Nls, CharacterRulesComeFromTheLanguage)
{
    /* Japanese with LANG unset: Shift-JIS character rules, no conversion,
     * portable special letters. */
    ASSERT_EQ(start("ja", nullptr), 0);
    EXPECT_FALSE(tov__nls_is_single_byte());
    EXPECT_FALSE(tov_str_single_byte());
    EXPECT_EQ(tov__i18n_mbLen("\x83\x5c"), 2);
    // The byte 0x5C is a backslash by value, but here it is the second half of one Shift-JIS
    // character. A search byte by byte would find it; the search has to step by characters and
    // answer null.
    EXPECT_EQ(tov__str_strchr("\x83\x5c", '\\'), nullptr);
    char out[8];
    ASSERT_EQ(tov__str_reverse_special_letters("[:", out), 0);
    EXPECT_STREQ(out, "[:");

    /* Japanese in Shift-JIS mode: native special letters. */
    tov_nls_test_reset();
    ASSERT_EQ(start("ja", "ja_JP"), 0);
    ASSERT_EQ(tov__str_reverse_special_letters("[:", out), 0);
    EXPECT_STREQ(out, "\x83\xb6");

    /* A single-byte language and English stay single-byte. */
    for (const char *lang : {"gr", "C"}) {
        tov_nls_test_reset();
        ASSERT_EQ(start(lang, nullptr), 0);
        EXPECT_TRUE(tov__nls_is_single_byte()) << lang;
        EXPECT_TRUE(tov_str_single_byte()) << lang;
        // The same two bytes that measured 2 under Japanese are now two separate characters, so
        // the length follows the selected language and not the bytes alone.
        EXPECT_EQ(tov__i18n_mbLen("\x83\x5c"), 1) << lang;
    }
    /* Big5 and Korean step two-byte characters. */
    for (const char *lang : {"big5", "tw", "ko", "gb"}) {
        tov_nls_test_reset();
        ASSERT_EQ(start(lang, nullptr), 0);
        // The second byte 0x40 is valid in Big5 but lies below 0xA1, where second bytes begin in
        // EUC-KR and GB2312. A length of 2 for "ko" and "gb" therefore shows that the step does
        // not hold the second byte to that range.
        EXPECT_EQ(tov__i18n_mbLen("\xa4\x40"), 2) << lang;
    }
}

TEST_F(Nls, NamesOfTheLanguages)
{
    EXPECT_EQ(tov__nls_get_lang_by_text("JPN"), 1);
    EXPECT_EQ(tov__nls_get_lang_by_text("c"), 0);
    EXPECT_EQ(tov__nls_get_lang_by_text("English"), 0);
    EXPECT_EQ(tov__nls_get_lang_by_text("Chinese-Traditional"), 11);
    EXPECT_EQ(tov__nls_get_lang_by_text("BIG5"), 11);
    EXPECT_EQ(tov__nls_get_lang_by_text("sve"), 10);
    // A LANG value is no language name. Unknown and null texts answer -1, because 0 is already
    // English.
    EXPECT_EQ(tov__nls_get_lang_by_text("ja_JP"), -1);
    EXPECT_EQ(tov__nls_get_lang_by_text(nullptr), -1);
    const char *names[] = {"C", "ja", "tw", "gb", "ko", "gr", "fr", "it", "sp", "du", "sw", "big5"};
    // The index is the language number, so the order of this list must follow the numbers expected
    // in the tests above, for instance 1 for "ja" and 11 for "big5".
    for (int i = 0; i < 12; i++)
        EXPECT_STREQ(tov__nls_get_lang_text(i), names[i]);
    log_recorder::clear();
    EXPECT_EQ(tov__nls_get_lang_text(12), nullptr);
    EXPECT_EQ(tov__nls_get_lang_text(-1), nullptr);
    // One record for each index just outside 0 to 11: 12 and -1.
    EXPECT_EQ(log_recorder::checks().size(), 2u);

    ASSERT_EQ(start("ja", nullptr), 0);
    bool valid = false;
    EXPECT_EQ(tov__nls_is_lang_text_valid("ja", &valid), 0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(tov__nls_is_lang_text_valid("jpn", &valid), 0);
    EXPECT_TRUE(valid);
    // Stricter than tov__nls_get_lang_by_text, which takes "JPN" in capitals: here "jpn" passes
    // and "JA" does not. A null text is a valid question with the answer false; a null result
    // pointer is an error.
    EXPECT_EQ(tov__nls_is_lang_text_valid("JA", &valid), 0);
    EXPECT_FALSE(valid);
    EXPECT_EQ(tov__nls_is_lang_text_valid(nullptr, &valid), 0);
    EXPECT_FALSE(valid);
    EXPECT_EQ(tov__nls_is_lang_text_valid("ja", nullptr), TOV_NLS_ERR);
}

TEST_F(Nls, XmlNameIsComputedOnce)
{
    struct xml_case {
        const char *lang, *xml;
    } cases[] = {{nullptr, "ISO-8859-1"}, {"ja", "Shift_JIS"}, {"tw", "Big5"},  {"big5", "Big5"},
                 {"gb", "GB2312"},        {"ko", "EUC-KR"},    {"sw", "ISO-8859-1"}};
    // The name is expected to be kept after the first call, so each case resets before its start.
    // Without that, the ISO-8859-1 of the first case would also answer for Japanese.
    for (const xml_case &c : cases) {
        tov_nls_test_reset();
        ASSERT_EQ(start(c.lang, nullptr), 0);
        const char *xml = nullptr;
        EXPECT_EQ(tov__nls_encoding_xml(&xml), 0);
        EXPECT_STREQ(xml, c.xml);
    }
    tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
    const char *xml = nullptr;
    EXPECT_EQ(tov__nls_encoding_xml(&xml), 0);
    EXPECT_STREQ(xml, "ISO-8859-1") << "kept from the first call";
    EXPECT_EQ(tov__nls_encoding_xml(nullptr), TOV_NLS_ERR);
}

TEST_F(Nls, LocaleNoteAndNumbers)
{
    // Asks the C library whether this machine has the locale, since the note names the locale on
    // success and "(null)" on failure. The test can then pass on machines with or without it.
    locale_t have = newlocale(LC_ALL_MASK, "ja_JP.SJIS", (locale_t)0);
    std::string expected = "\n New locale is: " + std::string(have != (locale_t)0 ? "ja_JP.SJIS" : "(null)");
    if (have != (locale_t)0)
        freelocale(have);
    // The switch is taken as a word: "nls_init" alone, or "all" between other words. An empty
    // value turns nothing on, so no note is expected for it.
    for (const char *value : {"nls_init", "x all y", ""}) {
        tov_nls_test_reset();
        setenv("BRENIC_DEBUG_VALUES", value, 1);
        log_recorder::clear();
        ASSERT_EQ(start("ja", nullptr), 0);
        int notes = 0;
        for (const auto &r : log_recorder::records())
            if (r.text == expected && r.level == 2)
                notes++;
        EXPECT_EQ(notes, value[0] != '\0' ? 1 : 0) << value;
        // A null locale name makes setlocale a query that changes nothing. LC_NUMERIC has to stay
        // "C" so that printf and strtod keep the point as decimal sign whatever the language.
        EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    }
    /* English touches nothing but the numbers, and writes no note. */
    tov_nls_test_reset();
    setenv("BRENIC_DEBUG_VALUES", "all", 1);
    log_recorder::clear();
    ASSERT_EQ(start(nullptr, nullptr), 0);
    EXPECT_EQ(log_recorder::count_text("New locale"), 0);
}

TEST_F(Nls, ProductFolderThatWouldBeCutIsNotRead)
{
    /* A relative product folder below the root can reach 512 characters. */
    setenv("AMBRIX_DIR", "/r", 1);
    // With "/r/" in front the path is 3 + 509 = 512 characters. The check recorded below accepts a
    // length up to the buffer size minus one, and this path is over it.
    setenv("AMBRIX_EDIR", std::string(509, 'e').c_str(), 1);
    std::string long_edir = "/r/" + std::string(509, 'e');
    tov__brenic_test_reset();
    ASSERT_STREQ(tov__brenic_get_epath(), long_edir.c_str());
    log_recorder::clear();
    ASSERT_EQ(start("ja", "ja_JP"), 0);
    EXPECT_EQ(log_recorder::checks(),
              std::vector<std::string>{"((edir)?(int)strlen(edir):0) <= (sizeof(edir_path)-1)"});
    // Both folders are empty rather than shortened: a path cut at the buffer's end could name some
    // other folder, and files would be read from there.
    EXPECT_STREQ(tov__nls_err_path(), "");
    EXPECT_STREQ(tov_nls_strings_dir(true), "");
    EXPECT_EQ(tov__nls_lang(), 1) << "the language is still selected";
    /* The error catalogue reads no translation from a cut folder. */
    scratch_dir errs;
    write_file(errs / "tov_mem.err", "$1001 Out of memory\n");
    EXPECT_EQ(tov__err_read(errs.path().c_str(), "*"), 0);
    EXPECT_STREQ(tov__err_get(1001, nullptr), "Out of memory");
}

TEST_F(Nls, FoldersOfTheLanguage)
{
    ASSERT_EQ(start("gb", nullptr), 0);
    EXPECT_EQ(std::string(tov__nls_err_path()), lang_file("gb", "errs"));
    // The argument picks the folder: false gives the selected language's strings, true the English
    // ones under "C", whatever the language.
    EXPECT_EQ(std::string(tov_nls_strings_dir(false)), lang_file("gb", "strings"));
    EXPECT_EQ(std::string(tov_nls_strings_dir(true)), lang_file("C", "strings"));
}

/* ---- conversions ---- */

std::string convert(int (*fn)(const char *, char **), const std::string &in)
{
    // Starts as null so that a converter which sets nothing shows up as "<null>" and cannot pass
    // for an empty text.
    char *out = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_EQ(fn(in.c_str(), &out), 0);
    std::string result = out != nullptr ? out : "<null>";
    // The converter hands its result over to the caller, who must give it back through the memory
    // manager.
    if (out != nullptr)
        TOV_FREE(out);
    return result;
}

TEST_F(Nls, ConversionsAgreeWithPythonAndIconvOnEveryCell)
{
    auto rows = nls_oracle("jis");
    // With no rows the loop below would check nothing, so a failed reference has to stop the test
    // here.
    ASSERT_GT(rows.size(), 6000u) << "python3 reference failed";
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    std::string all_euc, all_sjis;
    int cells = 0, kana = 0;
    // Column 0 is the kind, E or K; columns 1 and 2 hold the EUC-JP and Shift-JIS bytes in hex.
    // Each cell is first converted alone, in both directions.
    for (const auto &r : rows) {
        std::string euc = nls_unhex(r.at(1)), sjis = nls_unhex(r.at(2));
        cells += r[0] == "E";
        kana += r[0] == "K";
        ASSERT_EQ(convert(tov__nls_global2native, euc), sjis) << r[1];
        ASSERT_EQ(convert(tov__nls_euc2sjis, euc), sjis) << r[1];
        ASSERT_EQ(convert(tov__nls_native2global, sjis), euc) << r[2];
        // The ASCII letter after each cell shows whether the converter is in step: if it took one
        // byte too many or too few, the "a" would be swallowed or the rest of the long text
        // shifted.
        all_euc += euc + "a";
        all_sjis += sjis + "a";
    }
    EXPECT_EQ(cells, 6879);
    // Half-width kana fill 0xA1 to 0xDF in Shift-JIS, which is 63 codes.
    EXPECT_EQ(kana, 63);
    EXPECT_EQ(convert(tov__nls_global2native, all_euc), all_sjis);
    EXPECT_EQ(convert(tov__nls_native2global, all_sjis), all_euc);

    /* iconv converts the same text the same way. */
    scratch_dir dir;
    write_file(dir / "euc", all_euc);
    int code = -1;
    // The shell's status is that of the final echo, so code 0 tells that the command line ran to
    // its end. A failure of iconv itself shows in the file comparison below.
    std::string by_iconv = run_oracle("iconv -f EUC-JP -t SHIFT_JIS " + sh_quote(dir / "euc") +
                                      " > " + sh_quote(dir / "sjis") + "; echo done",
                                      &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(read_file(dir / "sjis"), all_sjis);
}

TEST_F(Nls, ConversionEdgeCases)
{
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    // EUC 0xB0 0xA1 is row 16, cell 1 after taking 0xA0 from each byte. Two rows share a Shift-JIS
    // first byte: 0x81 + (16 - 1) / 2 = 0x88. An even row's second byte is the cell plus 0x9E,
    // giving 0x9F.
    EXPECT_EQ(convert(tov__nls_global2native, "\xb0\xa1"), "\x88\x9f");
    EXPECT_EQ(convert(tov__nls_native2global, "\x88\x9f"), "\xb0\xa1");
    EXPECT_EQ(convert(tov__nls_global2native, "\x8e\xb1"), "\xb1");
    // Half-width kana are one byte in Shift-JIS and two in EUC-JP, with 0x8E in front, so a text
    // made of them doubles in length on the way to EUC-JP.
    EXPECT_EQ(convert(tov__nls_native2global, "\xb1"), "\x8e\xb1");
    EXPECT_EQ(convert(tov__nls_global2native, "plain ASCII ~\\"), "plain ASCII ~\\");
    EXPECT_EQ(convert(tov__nls_native2global, "plain ASCII ~\\"), "plain ASCII ~\\");
    /* A pair's first byte at the end; pairs whose second byte is out of
     * range are copied. */
    EXPECT_EQ(convert(tov__nls_global2native, "ab\xb0"), "ab\xb0");
    // The literal is split because a hex escape takes in every hex digit that follows; "a" is one,
    // and would otherwise become part of the escape.
    EXPECT_EQ(convert(tov__nls_global2native, "\xb0" "a"), "\xb0" "a");
    EXPECT_EQ(convert(tov__nls_global2native, "\x8e" "a\x8e"), "\x8e" "a\x8e");
    EXPECT_EQ(convert(tov__nls_native2global, "\x88"), "\x88");
    // 0x20 lies below 0x40, where Shift-JIS second bytes begin, so the two bytes are no pair.
    EXPECT_EQ(convert(tov__nls_native2global, "\x88\x20"), "\x88\x20");
    /* A null text gives a new empty text. */
    char *out = nullptr;
    // Null input succeeds and still allocates, so the caller has to free this result like any
    // other.
    EXPECT_EQ(tov__nls_global2native(nullptr, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "");
    TOV_FREE(out);
    EXPECT_EQ(tov__nls_euc2sjis("x", nullptr), TOV_NLS_ERR);

    /* Only a Shift-JIS Japanese host converts stored texts. */
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_NONE);
    log_recorder::clear();
    out = nullptr;
    EXPECT_EQ(tov__nls_global2native("x", &out), TOV_NLS_ERR);
    EXPECT_EQ(tov__nls_native2global("x", &out), TOV_NLS_ERR);
    EXPECT_EQ(out, nullptr);
    // One record from each refused call; out was left untouched by both.
    EXPECT_EQ(log_recorder::count_check("!tov__nls_native_encoding()"), 2);
    // The direct converter does not ask for the host's mode and works where the two above refuse.
    EXPECT_EQ(convert(tov__nls_euc2sjis, "\xb0\xa1"), "\x88\x9f");
}

} // namespace
