/*
 * tov_nls.h -- languages, encodings, the message catalogue and message
 * keys.
 *
 * Languages (number, short name, locale name): 0 "C" "english", 1 "ja"
 * "jpn", 2 "tw" "taiwan", 3 "gb" "chinese-simplified", 4 "ko" "kor", 5 "gr"
 * "deu", 6 "fr" "fra", 7 "it" "ita", 8 "sp" "esp", 9 "du" "nld", 10 "sw"
 * "sve", 11 "big5" "chinese-traditional".  Encoding modes: 0 none, 1 EUC-JP,
 * 2 Shift-JIS, 3 EUC-KR, 4 EUC-TW, 5 GB2312, 6 Big5.
 *
 * tov__nls_init selects both once per process: the language from
 * AMBRIX_LANG (a short name, any case), the mode from LANG.  Until then the
 * language is English, texts are single-byte and message keys read as their
 * English text.  Character lengths come from the language's own character
 * set (Shift-JIS for ja, Big5 for tw and big5, GBK for gb, the unified
 * Korean code for ko; single bytes for the others), never from the
 * machine's locales.
 *
 * The per-language folders lie under the product folder <edir>:
 * <edir>/all/lang/<short name>/strings (message catalogue), .../errs (error
 * catalogue) and .../sysattr (the system-attribute prompt map).
 *
 * A message key is "@$@#" source "@$@#" group "@$@#" line "@$@#" English
 * text (TOV_MSG builds one).  Catalogue files "*.str" hold entries
 * $@<number>,<group>,"<text>"; a translated file of the same name pairs its
 * entries with the English ones by number.  A translation is used only when
 * it consumes the same printf arguments as its English text.
 *
 * Errors: 7001 bad argument or internal fault, 7002 no memory while loading
 * the catalogue.
 *
 * State is process-wide: call tov__nls_init before other threads use the
 * string layers or the catalogue.  The results of tov__nls_nlst are kept per
 * thread.
 */
#ifndef TOV_NLS_H
#define TOV_NLS_H

#include <stdbool.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_NLS_ERR 7001
#define TOV_NLS_ERR_MEM 7002

/* ---- languages and encodings ---- */

/*
 * Selects the language and the encoding mode, loads the message catalogue
 * (a language other than English), sets the C library's locale to the
 * language's locale when the machine has it (the numeric category stays
 * "C"), switches the string layers to the language's character rules, fills
 * the special letters and reads the system-attribute prompt map.  0, or the
 * status of the special letters or of the prompt map; a catalogue that
 * cannot be loaded is noted and English texts stay.
 */
TOV_API int tov__nls_init(void);

/* Current language number, 0 to 11. */
TOV_API int tov__nls_lang(void);

/* 0 and *name = the XML name of the current encoding ("ISO-8859-1",
 * "Shift_JIS", "Big5", "GB2312", "EUC-KR"), computed at the first call and
 * kept; 7001 for an invalid pointer. */
TOV_API int tov__nls_encoding_xml(const char **name);

/* False only for Japanese in Shift-JIS mode: then stored texts (EUC-JP)
 * must be converted. */
TOV_API bool tov__nls_native_encoding(void);

/* 0 and *valid = whether text (null counts as "") equals the current
 * language's short name or locale name; 7001 for an invalid out-pointer. */
TOV_API int tov__nls_is_lang_text_valid(const char *text, bool *valid);

/* The short name of language lang (0-11) in a static buffer (per thread),
 * or null after the assertion record. */
TOV_API const char *tov__nls_get_lang_text(int lang);

/* The number of the first language whose short or locale name equals text
 * ignoring case, or -1. */
TOV_API int tov__nls_get_lang_by_text(const char *text);

/*
 * Converters: *out = a new text (freed by the caller with TOV_FREE); a null
 * text gives a new empty text.  global2native converts EUC-JP to Shift-JIS,
 * native2global back; both may be called only while tov__nls_native_encoding
 * is false (else 7001 after the record "!tov__nls_native_encoding()").
 * euc2sjis converts EUC-JP to Shift-JIS whatever the language.  0 or 7001.
 */
TOV_API int tov__nls_global2native(const char *text, char **out);
TOV_API int tov__nls_native2global(const char *text, char **out);
TOV_API int tov__nls_euc2sjis(const char *text, char **out);

/* The prompt of the attribute from the system-attribute map; native_prompt
 * when there is no map, no entry or an empty value; null for invalid
 * pointers. */
TOV_API const char *tov__nls_nlsa_get_att_prompt(const char *att_name, const char *native_prompt);

/* ---- message keys ---- */

/*
 * The current language's text for a message key: the translation from the
 * catalogue, else the key's English text copied into one of 100 buffers
 * that are reused in turn (per thread).  A text that is no key comes back
 * unchanged (the same pointer).  A translation lives as long as the
 * process.
 */
TOV_API const char *tov__nls_nlst(const char *text);

/* The translation of an English text (not a key) from the catalogue module
 * "prog", in any language; the text itself when there is none. */
TOV_API const char *tov__nls_nlst_qmx(const char *text);

/* The English text of a message key (in one of the 100 buffers); a text
 * that is no key comes back unchanged. */
TOV_API const char *tov__nls_get_english_string(const char *text);

TOV_END_DECLS

#ifdef __cplusplus
/* Internal: language numbers and encoding modes. */
enum {
    TOV_NLS_LANG_EN = 0,
    TOV_NLS_LANG_JA = 1,
    TOV_NLS_LANG_TW = 2,
    TOV_NLS_LANG_GB = 3,
    TOV_NLS_LANG_KO = 4,
    TOV_NLS_LANG_BIG5 = 11,
    TOV_NLS_LANG_NUM = 12
};
enum {
    TOV_NLS_ENC_NONE = 0,
    TOV_NLS_ENC_EUCJP = 1,
    TOV_NLS_ENC_SJIS = 2,
    TOV_NLS_ENC_EUCKR = 3,
    TOV_NLS_ENC_EUCTW = 4,
    TOV_NLS_ENC_GB2312 = 5,
    TOV_NLS_ENC_BIG5 = 6,
    TOV_NLS_ENC_NUM = 7
};

/* Character sets of the languages (tov_i18n steps texts by them). */
enum {
    TOV_NLS_CS_SINGLE = 0,
    TOV_NLS_CS_SJIS = 1,
    TOV_NLS_CS_BIG5 = 2,
    TOV_NLS_CS_GBK = 3,
    TOV_NLS_CS_UHC = 4
};

/* Internal: the encoding mode, 0 to 6. */
int tov__nls_encoding(void);
/* Internal: true for English and for a language whose character set is
 * single-byte. */
bool tov__nls_is_single_byte(void);
/* Internal: the character set of the selected language (TOV_NLS_CS_...). */
int tov_nls_charset(void);
/* Internal: the error-catalogue folder of the current language (static
 * buffer, per thread). */
const char *tov__nls_err_path(void);
/* Internal: the strings folder of English (english true) or of the current
 * language (static buffer, per thread). */
const char *tov_nls_strings_dir(bool english);
/* Internal: loads the message catalogue of the current language; nothing
 * for English.  0, 7001, 7002 or the status of listing the folder. */
int tov_nls_load_catalogue(void);
/* Internal: whether message keys yield their English text only. */
bool tov_nls_english_only(void);
/* Internal: whether a missing translation file is reported. */
bool tov_nls_report_missing(void);

#ifdef CORELUMETH_BUILD
/*
 * Test hooks.  tov_nls_set_lang selects a language and an encoding mode and
 * repeats what the language start does for the string layers: the string
 * mode byte (set back to single-byte for a single-byte language, so tests
 * can return to English), the multibyte layer's flag and the special
 * letters.  A number outside its table writes the assertion record and
 * changes nothing.  tov_nls_test_reset frees the catalogue and the prompt
 * map and returns every setting of the module to its start value.
 */
void tov_nls_set_lang(int lang, int encoding);
void tov_nls_test_reset(void);
/* The catalogue's parts, for tests: frees it (tov_nls_test_reset uses
 * it). */
void tov_nls_free_catalogue(void);
/* Reference conversion check used by the catalogue: true when translation
 * consumes the same printf arguments as english. */
bool tov_nls_same_arguments(const char *english, const char *translation);
#endif
#endif

#endif
