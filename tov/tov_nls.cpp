/*
 * tov_nls.cpp -- languages and message keys.
 *
 * No catalogue is loaded yet, so a key reads as its English text: the part
 * after the fourth "@$@#" marker.  A text that is no key comes back unchanged.
 *
 * The language and the encoding mode stay English and none until a language
 * is selected; the string layers ask for them here.
 */
#include "tov/tov_nls.h"

#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_i18n.h"
#include "tov/tov_str.h"

static const char nls_marker[] = "@$@#";
enum { NLS_MARKER_LEN = sizeof(nls_marker) - 1 };

static int nls_lang = TOV_NLS_LANG_EN;
static int nls_encoding = TOV_NLS_ENC_NONE;

const char *tov__nls_nlst(const char *text)
{
    if (!TOV_PTR_OK(text) || strncmp(text, nls_marker, NLS_MARKER_LEN) != 0)
        return text;
    const char *p = text;
    for (int i = 0; i < 3; i++) {
        p = strstr(p + NLS_MARKER_LEN, nls_marker);
        if (p == nullptr) {
            tov__log_assert_quiet("status == 0", __FILE__, __LINE__);
            tov__log_write("ERROR", "Problems to cut string - %s", text);
            return text;
        }
    }
    return p + NLS_MARKER_LEN;
}

int tov__nls_lang(void) { return nls_lang; }

int tov__nls_encoding(void) { return nls_encoding; }

int tov_nls_charset(void)
{
    switch (nls_lang) {
    case TOV_NLS_LANG_JA:
        return TOV_NLS_CS_SJIS;
    case TOV_NLS_LANG_TW:
    case TOV_NLS_LANG_BIG5:
        return TOV_NLS_CS_BIG5;
    case TOV_NLS_LANG_GB:
        return TOV_NLS_CS_GBK;
    case TOV_NLS_LANG_KO:
        return TOV_NLS_CS_UHC;
    default:
        return TOV_NLS_CS_SINGLE;
    }
}

bool tov__nls_is_single_byte(void)
{
    return nls_lang == TOV_NLS_LANG_EN || tov_nls_charset() == TOV_NLS_CS_SINGLE;
}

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
