/*
 * tov_nls.h -- languages and message keys.
 *
 * A message key is "@$@#" source "@$@#" group "@$@#" line "@$@#" English
 * text (TOV_MSG builds one).  Until the message catalogue is loaded, every key
 * reads as its English text.
 *
 * The language number (0 English, 1 ja, 2 tw, 3 gb, 4 ko, 5 gr, 6 fr, 7 it,
 * 8 sp, 9 du, 10 sw, 11 big5) and the encoding mode (0 none, 1 EUC-JP,
 * 2 Shift-JIS, 3 EUC-KR, 4 EUC-TW, 5 GB2312, 6 Big5) are English and none
 * until a language is started.
 */
#ifndef TOV_NLS_H
#define TOV_NLS_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* The current language's text for a key; a text that is no key comes back
 * unchanged (the same pointer). */
TOV_API const char *tov__nls_nlst(const char *text);

/* Current language number, 0 to 11. */
TOV_API int tov__nls_lang(void);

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

/*
 * Character sets of the languages.  The character length of multibyte text
 * comes from the set of the selected language, never from the machine's
 * locales: Shift-JIS for ja, Big5 for tw and big5, GBK for gb, the unified
 * Korean code for ko; every other language is single-byte.  The encoding
 * mode only selects the special letters, the full-width reduction and the
 * EUC-JP conversion.
 */
enum {
    TOV_NLS_CS_SINGLE = 0,
    TOV_NLS_CS_SJIS = 1,
    TOV_NLS_CS_BIG5 = 2,
    TOV_NLS_CS_GBK = 3,
    TOV_NLS_CS_UHC = 4
};

/* Internal: the encoding mode, 0 to 6. */
int tov__nls_encoding(void);
/* Internal: true when the language is English or its character set is
 * single-byte. */
bool tov__nls_is_single_byte(void);
/* Internal: the character set of the selected language (TOV_NLS_CS_...). */
int tov_nls_charset(void);

/*
 * Internal, for tests: selects a language and an encoding mode and repeats
 * what the language start does for the string layers: the string mode byte
 * (set back to single-byte for a single-byte language, so tests can return
 * to English), the multibyte layer's flag and the special letters.  A number
 * outside its table writes the assertion record and changes nothing.
 */
void tov_nls_set_lang(int lang, int encoding);
#endif

#endif
