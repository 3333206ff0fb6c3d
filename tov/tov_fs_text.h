/*
 * tov_fs_text.h -- the few text services the file layer and the
 * installation folders need from the string toolbox, in single-byte form:
 * the case-insensitive wildcard match, Base64 encoding, the character
 * classes and lower-casing.  Internal; each helper follows the toolbox
 * function named beside it, so callers can move to the toolbox unchanged.
 */
#ifndef TOV_FS_TEXT_H
#define TOV_FS_TEXT_H

#include <ctype.h>
#include <string.h>

#include "tov/tov_mem.h"

/* tov__str_isspace: bytes 9 to 13 and 32 only. */
static inline bool fs_text_isspace(int ch)
{
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

/* tov__str_isgraph of one byte in single-byte mode. */
static inline bool fs_text_isgraph(unsigned char ch)
{
    return ch < 0x80 && isgraph(ch);
}

/* tov__str_lwr in single-byte mode: bytes below 0x80 lower-cased in place. */
static inline char *fs_text_lwr(char *s)
{
    for (char *p = s; *p != '\0'; p++)
        if ((unsigned char)*p < 0x80)
            *p = (char)tolower((unsigned char)*p);
    return s;
}

/* Removes leading and trailing blanks and tabs in place. */
static inline void fs_text_trim_blanks(char *s)
{
    size_t start = 0, len = strlen(s);
    while (start < len && (s[start] == ' ' || s[start] == '\t'))
        start++;
    while (len > start && (s[len - 1] == ' ' || s[len - 1] == '\t'))
        len--;
    memmove(s, s + start, len - start);
    s[len - start] = '\0';
}

/*
 * tov__str_cmp_w: case-insensitive match of text against wild, where "*"
 * stands for any run of bytes.  Texts of 7000 bytes or more never match.
 */
static inline bool fs_text_cmp_w(const char *text, const char *wild)
{
    enum { WILD_MAX = 7000 };
    char my_text[WILD_MAX], my_wild[WILD_MAX];
    size_t text_len = strlen(text), wild_len = strlen(wild);
    if (text_len >= WILD_MAX || wild_len >= WILD_MAX)
        return false;
    bool starts_any = wild[0] == '*';
    bool ends_any = wild_len > 0 && wild[wild_len - 1] == '*';
    memcpy(my_text, text, text_len + 1);
    memcpy(my_wild, wild, wild_len + 1);
    fs_text_lwr(my_text);
    fs_text_lwr(my_wild);
    fs_text_trim_blanks(my_wild);
    if (strchr(my_wild, '*') == nullptr) {
        fs_text_trim_blanks(my_text);
        return strcmp(my_text, my_wild) == 0;
    }
    const char *pos = my_text;
    const char *last_piece = nullptr;
    const char *last_match = nullptr;
    bool first = true;
    char *save = nullptr;
    for (char *piece = strtok_r(my_wild, "*", &save); piece != nullptr;
         piece = strtok_r(nullptr, "*", &save)) {
        const char *found = strstr(pos, piece);
        if (found == nullptr || (first && !starts_any && found != my_text))
            return false;
        first = false;
        last_piece = piece;
        last_match = found;
        pos = found + strlen(piece);
    }
    if (ends_any || last_piece == nullptr)
        return true;
    size_t piece_len = strlen(last_piece);
    for (const char *again = strstr(last_match + piece_len, last_piece); again != nullptr;
         again = strstr(again + piece_len, last_piece))
        last_match = again;
    return last_match + piece_len == my_text + text_len;
}

/* tov__str_encode64: a new tracked text holding the Base64 (RFC 4648, with
 * padding, no line breaks) of in_len bytes; 0, or 2 when the output size
 * does not fit an int or memory is exhausted. */
static inline int fs_text_encode64(const unsigned char *in, int in_len, char **out_p)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    long long cur_size = 2LL * in_len + 5;
    *out_p = nullptr;
    if (cur_size <= 0 || cur_size > 0x7fffffffLL)
        return 2;
    char *out = (char *)TOV_CALLOC(1, cur_size);
    if (out == nullptr)
        return 2;
    char *o = out;
    int i = 0;
    for (; i + 2 < in_len; i += 3) {
        unsigned v = (unsigned)in[i] << 16 | (unsigned)in[i + 1] << 8 | in[i + 2];
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = alphabet[(v >> 6) & 63];
        *o++ = alphabet[v & 63];
    }
    if (i < in_len) {
        unsigned v = (unsigned)in[i] << 16 | (i + 1 < in_len ? (unsigned)in[i + 1] << 8 : 0u);
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = i + 1 < in_len ? alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    *o = '\0';
    *out_p = out;
    return 0;
}

#endif
