/*
 * tov_nls.cpp -- languages, encodings and the language start.
 *
 * The language table maps each language to its short name (its folders and
 * the value of AMBRIX_LANG), its locale name as hosts know it, the name of
 * a locale of this platform with the language's charset, and the character
 * set its texts are stepped by.  The platform locale is set best effort: a
 * machine without it keeps its locale, and the character rules come from
 * the table either way.
 *
 * The converters between EUC-JP (the stored encoding of Japanese texts) and
 * Shift-JIS (the native one) are the JIS X 0208 row and cell arithmetic of
 * the two encodings.
 */
#include "tov/tov_nls.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "tov/tov_assert.h"
#include "tov/tov_brenic.h"
#include "tov/tov_i18n.h"
#include "tov/tov_map.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

enum {
    NLS_EDIR_BUF = 512,  /* the product folder and its terminator */
    NLS_PATH_BUF = 640,  /* a per-language folder */
};

namespace {
struct nls_lang_row {
    const char *short_name;  /* folders, AMBRIX_LANG */
    const char *locale_name; /* as hosts name the language */
    const char *platform;    /* a locale of this platform with the language's charset */
    int charset;             /* TOV_NLS_CS_... */
    const char *xml;         /* XML name of the encoding */
};
} // namespace

static const nls_lang_row nls_lang_rows[] = {
    {"C", "english", "C", TOV_NLS_CS_SINGLE, "ISO-8859-1"},
    {"ja", "jpn", "ja_JP.SJIS", TOV_NLS_CS_SJIS, "Shift_JIS"},
    {"tw", "taiwan", "zh_TW.BIG5", TOV_NLS_CS_BIG5, "Big5"},
    {"gb", "chinese-simplified", "zh_CN.GBK", TOV_NLS_CS_GBK, "GB2312"},
    {"ko", "kor", "ko_KR.EUC-KR", TOV_NLS_CS_UHC, "EUC-KR"},
    {"gr", "deu", "de_DE.ISO-8859-1", TOV_NLS_CS_SINGLE, "ISO-8859-1"},
    {"fr", "fra", "fr_FR.ISO-8859-1", TOV_NLS_CS_SINGLE, "ISO-8859-1"},
    {"it", "ita", "it_IT.ISO-8859-1", TOV_NLS_CS_SINGLE, "ISO-8859-1"},
    {"sp", "esp", "es_ES.ISO-8859-1", TOV_NLS_CS_SINGLE, "ISO-8859-1"},
    {"du", "nld", "nl_NL.ISO-8859-1", TOV_NLS_CS_SINGLE, "ISO-8859-1"},
    {"sw", "sve", "sv_SE.ISO-8859-1", TOV_NLS_CS_SINGLE, "ISO-8859-1"},
    {"big5", "chinese-traditional", "zh_TW.BIG5", TOV_NLS_CS_BIG5, "Big5"},
    {nullptr, nullptr, nullptr, TOV_NLS_CS_SINGLE, nullptr},
};
static_assert(sizeof nls_lang_rows / sizeof nls_lang_rows[0] == TOV_NLS_LANG_NUM + 1);

/* ---- state (process-wide, set by the language start) ---- */
static int nls_lang = TOV_NLS_LANG_EN;
static int nls_encoding = TOV_NLS_ENC_NONE;
static char edir_path[NLS_EDIR_BUF];
static bool edir_usable = true; /* false when the product folder had to be cut */
static bool nls_english_only = false;
static bool nls_report_missing = false;
static map *nls_sysattr_map = nullptr;
static std::atomic<const char *> nls_xml_name{nullptr};

/* Returned folder paths and short names (per thread). */
static thread_local char nls_path_buf[NLS_PATH_BUF];
static thread_local char nls_lang_text_buf[8];

/* ---- queries ---- */

int tov__nls_lang(void) { return nls_lang; }

int tov__nls_encoding(void) { return nls_encoding; }

int tov_nls_charset(void) { return nls_lang_rows[nls_lang].charset; }

bool tov__nls_is_single_byte(void)
{
    return nls_lang == TOV_NLS_LANG_EN || tov_nls_charset() == TOV_NLS_CS_SINGLE;
}

bool tov__nls_native_encoding(void)
{
    return !(nls_lang == TOV_NLS_LANG_JA && nls_encoding == TOV_NLS_ENC_SJIS);
}

bool tov_nls_english_only(void) { return nls_english_only; }

bool tov_nls_report_missing(void) { return nls_report_missing; }

int tov__nls_encoding_xml(const char **name)
{
    TOV_CHECK_PTR(name, TOV_NLS_ERR);
    const char *xml = nls_xml_name.load();
    if (xml == nullptr) {
        TOV_CHECK(nls_lang >= 0 && nls_lang < TOV_NLS_LANG_NUM,
                  "nls_lang >= 0 && nls_lang < 12", TOV_NLS_ERR);
        xml = nls_lang_rows[nls_lang].xml;
        nls_xml_name.store(xml);
    }
    *name = xml;
    return 0;
}

int tov__nls_is_lang_text_valid(const char *text, bool *valid)
{
    TOV_CHECK_PTR(valid, TOV_NLS_ERR);
    if (text == nullptr)
        text = "";
    TOV_CHECK_PTR(text, TOV_NLS_ERR);
    const nls_lang_row *row = &nls_lang_rows[nls_lang];
    *valid = tov__str_strcmp(text, row->short_name) == 0 ||
             tov__str_strcmp(text, row->locale_name) == 0;
    return 0;
}

const char *tov__nls_get_lang_text(int lang)
{
    TOV_CHECK(lang >= 0 && lang < TOV_NLS_LANG_NUM, "lang >= 0 && lang < 12", nullptr);
    snprintf(nls_lang_text_buf, sizeof nls_lang_text_buf, "%s", nls_lang_rows[lang].short_name);
    return nls_lang_text_buf;
}

int tov__nls_get_lang_by_text(const char *text)
{
    TOV_CHECK_PTR(text, -1);
    for (int i = 0; nls_lang_rows[i].short_name != nullptr; i++)
        if (tov__str_cmp_nc(nls_lang_rows[i].short_name, text) == 0 ||
            tov__str_cmp_nc(nls_lang_rows[i].locale_name, text) == 0)
            return i;
    return -1;
}

/* ---- folders ---- */

/* <edir>/all/lang/<short name>/<leaf> in the per-thread buffer; the empty
 * text when the product folder could not be taken whole. */
static const char *nls_lang_dir(const char *short_name, const char *leaf)
{
    if (!edir_usable) {
        nls_path_buf[0] = '\0';
        return nls_path_buf;
    }
    snprintf(nls_path_buf, sizeof nls_path_buf, "%s/%s/%s/%s", edir_path, "all/lang", short_name,
             leaf);
    return nls_path_buf;
}

const char *tov__nls_err_path(void)
{
    return nls_lang_dir(nls_lang_rows[nls_lang].short_name, "errs");
}

const char *tov_nls_strings_dir(bool english)
{
    return nls_lang_dir(english ? "C" : nls_lang_rows[nls_lang].short_name, "strings");
}

/* ---- conversions ---- */

/* EUC-JP to Shift-JIS into out (when not null); returns the length. */
static size_t nls_euc_to_sjis(const unsigned char *s, unsigned char *out)
{
    size_t n = 0;
    auto put = [&](unsigned int byte) {
        if (out != nullptr)
            out[n] = (unsigned char)byte;
        n++;
    };
    while (*s != '\0') {
        unsigned int c1 = s[0];
        bool pair = (c1 >= 0xA1 && c1 <= 0xFE) || c1 == 0x8E;
        if (!pair) {
            put(c1);
            s++;
            continue;
        }
        unsigned int c2 = s[1];
        if (c2 == '\0') {
            put(c1); /* a first byte at the very end */
            break;
        }
        if (c1 == 0x8E) {
            if (c2 >= 0xA1 && c2 <= 0xDF) {
                put(c2); /* half-width katakana */
            } else {
                put(c1);
                put(c2);
            }
        } else if (c2 >= 0xA1 && c2 <= 0xFE) {
            unsigned int j1 = c1 - 0x80, j2 = c2 - 0x80;
            put((j1 + 1) / 2 + (j1 < 95 ? 112 : 176));
            put(j2 + ((j1 & 1) ? (j2 >= 96 ? 32 : 31) : 126));
        } else {
            put(c1);
            put(c2);
        }
        s += 2;
    }
    return n;
}

/* Shift-JIS to EUC-JP into out (when not null); returns the length. */
static size_t nls_sjis_to_euc(const unsigned char *s, unsigned char *out)
{
    size_t n = 0;
    auto put = [&](unsigned int byte) {
        if (out != nullptr)
            out[n] = (unsigned char)byte;
        n++;
    };
    while (*s != '\0') {
        unsigned int s1 = s[0];
        if ((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF)) {
            unsigned int s2 = s[1];
            if (s2 == '\0') {
                put(s1); /* a first byte at the very end */
                break;
            }
            if (s2 >= 0x40 && s2 <= 0xFC) {
                unsigned int j1 = 2 * s1 - (s1 < 160 ? 224 : 352) - (s2 < 159 ? 1 : 0);
                unsigned int j2 = s2 - (s2 >= 159 ? 126 : (s2 >= 128 ? 32 : 31));
                put(j1 + 0x80);
                put(j2 + 0x80);
            } else {
                put(s1);
                put(s2);
            }
            s += 2;
        } else if (s1 >= 0xA1 && s1 <= 0xDF) {
            put(0x8E); /* half-width katakana */
            put(s1);
            s++;
        } else {
            put(s1);
            s++;
        }
    }
    return n;
}

/* A new converted copy of text (null: the empty text). */
static int nls_convert(const char *text, char **out, bool euc_to_sjis)
{
    TOV_CHECK_PTR(out, TOV_NLS_ERR);
    if (text == nullptr)
        text = "";
    TOV_CHECK_PTR(text, TOV_NLS_ERR);
    const unsigned char *in = (const unsigned char *)text;
    size_t len = euc_to_sjis ? nls_euc_to_sjis(in, nullptr) : nls_sjis_to_euc(in, nullptr);
    unsigned char *copy = (unsigned char *)TOV_MALLOC((long long)len + 1);
    TOV_CHECK(copy != nullptr, "((unsigned int)(out_p) > 1000)", TOV_NLS_ERR);
    if (euc_to_sjis)
        nls_euc_to_sjis(in, copy);
    else
        nls_sjis_to_euc(in, copy);
    copy[len] = '\0';
    *out = (char *)copy;
    return 0;
}

int tov__nls_global2native(const char *text, char **out)
{
    TOV_CHECK(!tov__nls_native_encoding(), "!tov__nls_native_encoding()", TOV_NLS_ERR);
    return TOV_TRACED(nls_convert(text, out, true));
}

int tov__nls_native2global(const char *text, char **out)
{
    TOV_CHECK(!tov__nls_native_encoding(), "!tov__nls_native_encoding()", TOV_NLS_ERR);
    return TOV_TRACED(nls_convert(text, out, false));
}

int tov__nls_euc2sjis(const char *text, char **out)
{
    return TOV_TRACED(nls_convert(text, out, true));
}

/* ---- the system-attribute prompt map ---- */

static int nls_read_sysattr(void)
{
    if (!edir_usable)
        return 0;
    char path[NLS_PATH_BUF];
    snprintf(path, sizeof path, "%s", nls_lang_dir(nls_lang_rows[nls_lang].short_name, "sysattr"));
    int exists = 0;
    if (tov__unix_check_existance(path, &exists) != 0 || !exists)
        return 0;
    return TOV_TRACED(tov__map_read_map("sysattr_map", path, &nls_sysattr_map, 0));
}

const char *tov__nls_nlsa_get_att_prompt(const char *att_name, const char *native_prompt)
{
    TOV_CHECK(TOV_PTR_OK(att_name) && TOV_PTR_OK(native_prompt),
              "((unsigned int)(att_name) > 1000) && ((unsigned int)(native_prompt) > 1000)",
              nullptr);
    if (nls_sysattr_map == nullptr)
        return native_prompt;
    const char *prompt = nullptr;
    if (tov__map_find_value(nls_sysattr_map, att_name, &prompt) != 0) {
        status_check(__FILE__, __LINE__);
        return native_prompt;
    }
    return (prompt != nullptr && prompt[0] != '\0') ? prompt : native_prompt;
}

/* ---- the language start ---- */

namespace {
/* A LANG value and the encoding mode it selects. */
struct nls_lang_env {
    const char *value;
    bool any_case;
    int encoding;
    int lang;          /* the language the mode belongs to */
    const char *check; /* the note when another language is selected */
};
} // namespace

static const nls_lang_env nls_lang_envs[] = {
    {"C", false, TOV_NLS_ENC_NONE, -1, nullptr},
    {"en_US", false, TOV_NLS_ENC_NONE, -1, nullptr},
    {"ja", false, TOV_NLS_ENC_SJIS, TOV_NLS_LANG_JA, "nls_lang==0 || nls_lang==1"},
    {"ja_JP", false, TOV_NLS_ENC_SJIS, TOV_NLS_LANG_JA, "nls_lang==0 || nls_lang==1"},
    {"ja_JP.eucJP", false, TOV_NLS_ENC_SJIS, TOV_NLS_LANG_JA, "nls_lang==0 || nls_lang==1"},
    {"Ja_JP", false, TOV_NLS_ENC_SJIS, TOV_NLS_LANG_JA, "nls_lang==0 || nls_lang==1"},
    {"ja_JP.SJIS", false, TOV_NLS_ENC_SJIS, TOV_NLS_LANG_JA, "nls_lang==0 || nls_lang==1"},
    {"zh_TW.eucTW", false, TOV_NLS_ENC_EUCTW, TOV_NLS_LANG_TW, "nls_lang==0 || nls_lang==2"},
    {"big5", true, TOV_NLS_ENC_BIG5, TOV_NLS_LANG_BIG5, "nls_lang==0 || nls_lang==11"},
    {"gb", true, TOV_NLS_ENC_GB2312, TOV_NLS_LANG_GB, "nls_lang==0 || nls_lang==3"},
    {"ko_KR.eucKR", false, TOV_NLS_ENC_EUCKR, TOV_NLS_LANG_KO, "nls_lang==0 || nls_lang==4"},
};

/* Equality ignoring the case of ASCII letters, whatever the locale. */
static bool nls_eq_nc(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

static void nls_select_encoding(void)
{
    nls_encoding = TOV_NLS_ENC_NONE;
    const char *lang = getenv("LANG");
    if (lang == nullptr)
        return;
    for (const nls_lang_env &row : nls_lang_envs) {
        bool match = row.any_case ? nls_eq_nc(lang, row.value)
                                  : strcmp(lang, row.value) == 0;
        if (!match)
            continue;
        nls_encoding = row.encoding;
        if (row.encoding != TOV_NLS_ENC_NONE && nls_lang != TOV_NLS_LANG_EN && nls_lang != row.lang)
            tov__log_assert(row.check, __FILE__, __LINE__);
        return;
    }
}

static void nls_select_language(void)
{
    const char *value = getenv("AMBRIX_LANG");
    if (value == nullptr)
        return;
    for (int i = 0; nls_lang_rows[i].short_name != nullptr; i++) {
        if (nls_eq_nc(nls_lang_rows[i].short_name, value)) {
            nls_lang = i;
            return;
        }
    }
}

static void nls_take_edir(void)
{
    const char *edir = tov__brenic_get_epath();
    if (!TOV_PTR_OK(edir))
        edir = "";
    edir_usable = strlen(edir) <= NLS_EDIR_BUF - 1;
    if (!edir_usable) {
        /* Nothing is read from a cut folder; English texts stay. */
        tov__log_assert("((edir)?(int)strlen(edir):0) <= (sizeof(edir_path)-1)", __FILE__,
                        __LINE__);
        edir_path[0] = '\0';
        return;
    }
    memcpy(edir_path, edir, strlen(edir) + 1);
}

static void nls_set_locale(void)
{
    if (nls_lang == TOV_NLS_LANG_EN) {
        setlocale(LC_NUMERIC, "C");
        return;
    }
    (void)setlocale(LC_ALL, nullptr);
    const char *got = setlocale(LC_ALL, nls_lang_rows[nls_lang].platform);
    const char *debug = tov__unix_getenv("BRENIC_DEBUG_VALUES");
    if (debug != nullptr && (strstr(debug, "nls_init") != nullptr || strstr(debug, "all") != nullptr))
        tov__log_write_severity(2, TOV_MSG("GENERAL", "\n New locale is: %s"),
                                got != nullptr ? got : "(null)");
    /* Numbers keep the decimal point. */
    setlocale(LC_NUMERIC, "C");
    tov__str_init_lang(tov__nls_is_single_byte());
}

int tov__nls_init(void)
{
    nls_take_edir();
    nls_select_language();
    if (getenv("BRENIC_NLS_MSG") != nullptr)
        nls_report_missing = true;
    nls_select_encoding();
    if (nls_lang != TOV_NLS_LANG_EN && tov_nls_load_catalogue() != 0)
        tov__log_assert("status == 0", __FILE__, __LINE__);
    if (getenv("AMBRIX_LANG_SUPPORT") != nullptr)
        nls_english_only = true;
    nls_set_locale();
    tov__i18n_init();
    TOV_TRY(tov__str_init_special_letters());
    TOV_TRY(nls_read_sysattr());
    return 0;
}

/* ---- test hooks ---- */

void tov_nls_set_lang(int lang, int encoding)
{
    TOV_ASSERT(lang >= 0 && lang < TOV_NLS_LANG_NUM, );
    TOV_ASSERT(encoding >= 0 && encoding < TOV_NLS_ENC_NUM, );
    nls_lang = lang;
    nls_encoding = encoding;
    tov__str_init_lang(tov__nls_is_single_byte());
    tov__i18n_init();
    tov__str_init_special_letters();
}

void tov_nls_test_reset(void)
{
    tov_nls_free_catalogue();
    tov_map_free(nls_sysattr_map);
    nls_sysattr_map = nullptr;
    nls_english_only = false;
    nls_report_missing = false;
    nls_xml_name.store(nullptr);
    edir_path[0] = '\0';
    edir_usable = true;
    setlocale(LC_ALL, "C");
    tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
}
