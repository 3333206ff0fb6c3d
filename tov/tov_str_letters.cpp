/*
 * tov_str_letters.cpp -- special letters and full-width ASCII.
 *
 * Five engineering symbols (ohm, diameter, multiplication, micro,
 * plus-minus) have native bytes that depend on the encoding; texts store
 * them as portable two-character codes.  The East Asian encodings also have
 * full-width digits, letters and a full-width space, which names reduce to
 * ASCII.
 */
#include "tov/tov_str.h"

#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_i18n.h"
#include "tov/tov_nls.h"

// Serves both as the number of rows and as the index meaning that no row matched.
enum { NOT_A_SPECIAL_CHAR = 5 };

struct special_char {
    int id;
    char portable[3]; /* two characters */
    char native[3];   /* one or two bytes; empty until the language start */
};

// The rows must stay in the order of the columns in special_native, since
// tov__str_init_special_letters pairs them by index. It fills in the native forms that both
// translations read.
static special_char special_char_ttab[] = {
    {0, "[:", ""}, /* ohm (capital omega) */
    {1, "[{", ""}, /* diameter (phi) */
    {2, "[}", ""}, /* multiplication (chi) */
    {3, "[<", ""}, /* micro (mu) */
    {4, "[>", ""}, /* plus-minus */
};
static const int special_char_ttab_len = NOT_A_SPECIAL_CHAR;
// Stops the build if a row is added without raising the constant.
static_assert(sizeof special_char_ttab / sizeof special_char_ttab[0] == NOT_A_SPECIAL_CHAR);

/* Native forms by column: single-byte, Shift-JIS, EUC-KR, GB2312, Big5. */
static const unsigned char special_native[5][NOT_A_SPECIAL_CHAR][2] = {
    {{164, 0}, {216, 0}, {215, 0}, {181, 0}, {177, 0}},
    {{0x83, 0xB6}, {0x83, 0xB3}, {0x83, 0xB4}, {0x83, 0xCA}, {0x81, 0x7D}},
    {{0xA5, 0xD8}, {0xA5, 0xD5}, {0xA5, 0xD6}, {0xA5, 0xEC}, {0xA1, 0xBE}},
    {{0xA6, 0xB8}, {0xA6, 0xD5}, {0xA6, 0xB6}, {0xA6, 0xCC}, {0xA1, 0xC0}},
    {{0xA3, 0x5B}, {0xA3, 0x58}, {0xA3, 0x59}, {0xA3, 0x67}, {0xA1, 0xD3}},
};

// The native forms are copied for the encoding in force at the time of the call, so a change of
// encoding needs another call before texts are translated.
int tov__str_init_special_letters(void)
{
    int column;
    if (tov_str_single_byte()) {
        column = 0;
    } else {
        switch (tov__nls_encoding()) {
        case TOV_NLS_ENC_SJIS:
            column = 1;
            break;
        case TOV_NLS_ENC_EUCKR:
            column = 2;
            break;
        case TOV_NLS_ENC_GB2312:
            column = 3;
            break;
        case TOV_NLS_ENC_BIG5:
            column = 4;
            break;
        default:
            // Reached for EUC-JP, for example, which has no column. With the code as its own
            // native form, both translations leave the codes unchanged.
            column = -1; /* the portable code itself */
            break;
        }
    }
    for (int i = 0; i < special_char_ttab_len; i++) {
        special_char *row = &special_char_ttab[i];
        if (column < 0) {
            memcpy(row->native, row->portable, sizeof row->native);
        } else {
            row->native[0] = (char)special_native[column][i][0];
            // Single-byte forms have 0 here, which ends the native text after one byte.
            row->native[1] = (char)special_native[column][i][1];
            row->native[2] = '\0';
        }
    }
    return 0;
}

// A native form of one byte grows to two: 181 becomes "[<". out_str therefore needs room for twice
// the input plus the NUL, and must not overlap in_str.
int tov__str_translate_special_letters(const char *in_str, char *out_str)
{
    TOV_CHECK_PTR(in_str, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(out_str, TOV_STR_ERR_ARG);
    size_t w = 0;
    for (const char *p = in_str; *p != '\0';) {
        int len = tov__i18n_mbLen(p);
        int id = NOT_A_SPECIAL_CHAR;
        for (int i = 0; i < special_char_ttab_len && id == NOT_A_SPECIAL_CHAR; i++) {
            const char *native = special_char_ttab[i].native;
            // The empty test skips rows not yet filled in. The length test requires the whole
            // character to match, so a single byte cannot match the first half of a two-byte form.
            if (native[0] != '\0' && native[0] == p[0] &&
                (len == 1 ? native[1] == '\0' : native[1] == p[1]))
                id = i;
        }
        if (id != NOT_A_SPECIAL_CHAR) {
            out_str[w++] = special_char_ttab[id].portable[0];
            out_str[w++] = special_char_ttab[id].portable[1];
        } else {
            memcpy(out_str + w, p, (size_t)len);
            w += (size_t)len;
        }
        p += len;
    }
    out_str[w] = '\0';
    return 0;
}

// The native form is never longer than its code, so a buffer of the input's size, NUL included, is
// enough for out_str.
int tov__str_reverse_special_letters(const char *in_str, char *out_str)
{
    TOV_CHECK_PTR(in_str, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(out_str, TOV_STR_ERR_ARG);
    size_t w = 0;
    for (const char *p = in_str; *p != '\0';) {
        // A '[' that begins no known code is copied alone below, and the search goes on at the
        // next byte: in "[[:" the second '[' still starts a code.
        if (p[0] == '[' && p[1] != '\0') {
            const special_char *row = nullptr;
            for (int i = 0; i < special_char_ttab_len && row == nullptr; i++) {
                if (special_char_ttab[i].portable[1] == p[1])
                    row = &special_char_ttab[i];
            }
            /* Before the language start the native forms are empty: the
             * code then stays as it is. */
            if (row != nullptr && row->native[0] != '\0') {
                size_t native_len = strlen(row->native);
                memcpy(out_str + w, row->native, native_len);
                w += native_len;
                p += 2;
                continue;
            }
        }
        int len = tov__i18n_mbLen(p);
        memcpy(out_str + w, p, (size_t)len);
        w += (size_t)len;
        p += len;
    }
    out_str[w] = '\0';
    return 0;
}

// The order matters: symbols become portable codes first, then full-width characters become ASCII,
// and only the two-byte characters left over turn into '?'. Replacing earlier would lose the
// symbols.
int tov__str_translate_replace_special_letters(const char *in_str, char *out_str)
{
    TOV_TRY(tov__str_translate_special_letters(in_str, out_str));
    int len = 0;
    TOV_TRY(tov__str_kanji2ascii(out_str, &len));
    // In single-byte mode the remaining high bytes are kept as they are.
    if (tov_str_single_byte())
        return 0;
    size_t w = 0;
    for (const char *p = out_str; *p != '\0';) {
        // Taken before the write below, which may overwrite the first byte of this very character.
        int l = tov__i18n_mbLen(p);
        out_str[w++] = l >= 2 ? '?' : *p;
        p += l;
    }
    out_str[w] = '\0';
    return 0;
}

bool tov__str_iskanjispace(const char *p)
{
    TOV_CHECK_PTR(p, false);
    if (tov_str_single_byte())
        return false;
    unsigned char b0 = (unsigned char)p[0];
    switch (tov__nls_encoding()) {
    case TOV_NLS_ENC_EUCJP:
    case TOV_NLS_ENC_GB2312:
    case TOV_NLS_ENC_EUCKR:
        // The second byte is read only when the first matches, so a NUL at p[0] is not read past.
        return b0 == 0xA1 && (unsigned char)p[1] == 0xA1;
    case TOV_NLS_ENC_SJIS:
        return b0 == 0x81 && (unsigned char)p[1] == 0x40;
    case TOV_NLS_ENC_BIG5:
        return b0 == 0xA1 && (unsigned char)p[1] == 0x40;
    default:
        return false;
    }
}

/* The ASCII character of a full-width digit or letter (letters in capitals)
 * in the encoding mode, or 0. */
static char str_full_width_ascii(int encoding, unsigned char b0, unsigned char b1)
{
    switch (encoding) {
    case TOV_NLS_ENC_EUCJP:
    case TOV_NLS_ENC_GB2312:
    case TOV_NLS_ENC_EUCKR:
        if (b0 != 0xA3)
            return 0;
        // The bytes A3 B5 give '0' + 5, '5'.
        if (b1 >= 0xB0 && b1 <= 0xB9)
            return (char)('0' + (b1 - 0xB0));
        if (b1 >= 0xC1 && b1 <= 0xDA)
            return (char)('A' + (b1 - 0xC1));
        // The small letters have their own range but map to the same capitals: both C1 and E1 give
        // 'A'.
        if (b1 >= 0xE1 && b1 <= 0xFA)
            return (char)('A' + (b1 - 0xE1));
        return 0;
    case TOV_NLS_ENC_SJIS:
        if (b0 != 0x82)
            return 0;
        if (b1 >= 0x4F && b1 <= 0x58)
            return (char)('0' + (b1 - 0x4F));
        if (b1 >= 0x60 && b1 <= 0x79)
            return (char)('A' + (b1 - 0x60));
        if (b1 >= 0x81 && b1 <= 0x9A)
            return (char)('A' + (b1 - 0x81));
        return 0;
    case TOV_NLS_ENC_BIG5:
        if (b0 == 0xA2) {
            if (b1 >= 0xAF && b1 <= 0xB8)
                return (char)('0' + (b1 - 0xAF));
            if (b1 >= 0xCF && b1 <= 0xE8)
                return (char)('A' + (b1 - 0xCF));
            // The small letters run out of second bytes under A2: FE gives 'A' + 21, 'V', and the
            // last four continue under A3 from 40.
            if (b1 >= 0xE9 && b1 <= 0xFE)
                return (char)('A' + (b1 - 0xE9)); /* 'a'..'v' */
        } else if (b0 == 0xA3 && b1 >= 0x40 && b1 <= 0x43) {
            return (char)('W' + (b1 - 0x40)); /* 'w'..'z' */
        }
        return 0;
    default:
        return 0;
    }
}

// Works in place, since a two-byte character can only shrink to one byte. In single-byte mode it
// returns before writing *new_len_p, so the caller must give that a value beforehand.
int tov__str_kanji2ascii(char *str, int *new_len_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    if (tov_str_single_byte())
        return 0;
    int encoding = tov__nls_encoding();
    size_t w = 0;
    for (size_t r = 0; str[r] != '\0';) {
        int len = tov__i18n_mbLen(str + r);
        if (len == 2) {
            // 0 can mean no match because no full-width character maps to NUL. The space is asked
            // for first, as str_full_width_ascii covers only digits and letters.
            char c = tov__str_iskanjispace(str + r)
                         ? ' '
                         : str_full_width_ascii(encoding, (unsigned char)str[r], (unsigned char)str[r + 1]);
            if (c != 0) {
                str[w++] = c;
                r += 2;
                continue;
            }
        }
        // After one reduction w trails r by a single byte, so moving a two-byte character overlaps
        // itself and memcpy would not do.
        memmove(str + w, str + r, (size_t)len);
        w += (size_t)len;
        r += (size_t)len;
    }
    str[w] = '\0';
    if (TOV_PTR_OK(new_len_p))
        *new_len_p = (int)w;
    return 0;
}
