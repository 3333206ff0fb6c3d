/*
 * tov_str_mode.cpp -- the string mode byte and the wrappers of the standard
 * string and character functions that obey it.
 *
 * Single-byte mode calls the standard function; multibyte mode calls the
 * character-aware form of tov_i18n.  The standard functions would crash on
 * an invalid pointer, so every wrapper checks its pointers first.
 */
#include "tov/tov_str.h"

#include <ctype.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"

/* Non-zero: single-byte mode.  Process-wide, as the language start sets it. */
static unsigned char str_mode = 1;

// Where the single-byte tokeniser stopped, one per thread and null until that thread starts a
// text. Multibyte mode does not use it, so a text begun in one mode cannot be continued after a
// switch to the other.
static thread_local char *str_tok_pos;

bool tov_str_single_byte(void) { return str_mode != 0; }

int tov__str_init_lang(int single_byte)
{
    str_mode = (unsigned char)single_byte;
    return 0;
}

char tov__str_set_eng(void)
{
    // The old value goes back as a char so that the caller can restore it through
    // tov__str_set_lang. Where char is signed, a mode of 200 comes out as -56, and the cast to
    // unsigned char there makes it 200 again.
    char previous = (char)str_mode;
    str_mode = 1;
    return previous;
}

char tov__str_set_lang(int mode)
{
    char previous = (char)str_mode;
    str_mode = (unsigned char)mode;
    return previous;
}

char *tov__str_strchr(const char *s, int ch)
{
    TOV_CHECK_PTR(s, nullptr);
    // The result points into s; the cast just drops the const that the C++ overload of strchr
    // keeps.
    return str_mode ? (char *)strchr(s, ch) : tov_i18n_strchr(s, ch);
}

char *tov__str_strrchr(const char *s, int ch)
{
    TOV_CHECK_PTR(s, nullptr);
    return str_mode ? (char *)strrchr(s, ch) : tov_i18n_strrchr(s, ch);
}

size_t tov__str_strspn(const char *s, const char *set)
{
    TOV_CHECK_PTR(s, 0);
    TOV_CHECK_PTR(set, 0);
    return str_mode ? strspn(s, set) : tov_i18n_strspn(s, set);
}

size_t tov__str_strcspn(const char *s, const char *set)
{
    TOV_CHECK_PTR(s, 0);
    TOV_CHECK_PTR(set, 0);
    return str_mode ? strcspn(s, set) : tov_i18n_strcspn(s, set);
}

char *tov__str_strpbrk(const char *s, const char *set)
{
    TOV_CHECK_PTR(s, nullptr);
    TOV_CHECK_PTR(set, nullptr);
    return str_mode ? (char *)strpbrk(s, set) : tov_i18n_strpbrk(s, set);
}

char *tov__str_strstr(const char *s, const char *pattern)
{
    TOV_CHECK_PTR(s, nullptr);
    TOV_CHECK_PTR(pattern, nullptr);
    return str_mode ? (char *)strstr(s, pattern) : tov_i18n_strstr(s, pattern);
}

char *tov__str_strtok(char *s, const char *delims)
{
    TOV_CHECK_PTR(delims, nullptr);
    // A null s asks for the next token of the current text, so the check applies to a non-null one
    // only.
    if (s != nullptr)
        TOV_CHECK_PTR(s, nullptr);
    if (!str_mode)
        return tov_i18n_strtok(s, delims);
    /* The standard tokeniser with a saved position of our own. */
    if (s == nullptr && str_tok_pos == nullptr)
        return nullptr;
    // strtok_r writes terminators into the text, which must be writable and stay alive until its
    // last token has been read.
    return strtok_r(s, delims, &str_tok_pos);
}

char *tov__str_strncpy(char *dst, const char *src, size_t n)
{
    TOV_CHECK_PTR(dst, dst);
    TOV_CHECK_PTR(src, dst);
    // In single-byte mode strncpy writes no terminator when src has n or more bytes, and pads with
    // zeros when it is shorter.
    return str_mode ? strncpy(dst, src, n) : tov_i18n_strncpy(dst, src, n);
}

char *tov__str_strncat(char *dst, const char *src, size_t n)
{
    TOV_CHECK_PTR(dst, dst);
    TOV_CHECK_PTR(src, dst);
    // n limits the bytes taken from src, not the size of dst: strncat may need strlen (dst) + n +
    // 1 bytes there.
    return str_mode ? strncat(dst, src, n) : tov_i18n_strncat(dst, src, n);
}

int tov__str_strncmp(const char *s1, const char *s2, size_t n)
{
    // A failed check gives 0, which a caller cannot tell from equal texts.
    TOV_CHECK_PTR(s1, 0);
    TOV_CHECK_PTR(s2, 0);
    return str_mode ? strncmp(s1, s2, n) : tov_i18n_strncmp(s1, s2, n);
}

int tov__str_strncasecmp(const char *s1, const char *s2, int n)
{
    TOV_CHECK_PTR(s1, 0);
    TOV_CHECK_PTR(s2, 0);
    if (str_mode)
        return tov__str_ncmp_nc(s1, s2, n);
    // Tested before the cast, since a negative n would turn into a huge size_t.
    return n <= 0 ? 0 : tov_i18n_strncasecmp(s1, s2, (size_t)n);
}

bool tov__str_isalpha(const char *p)
{
    TOV_CHECK_PTR(p, false);
    // Plain char may be negative while isalpha accepts just EOF and 0 to 255, hence the cast. The
    // multibyte form takes the pointer because a character may span several bytes.
    return str_mode ? isalpha((unsigned char)*p) != 0 : tov_i18n_isalpha(p);
}

bool tov__str_isalnum(const char *p)
{
    TOV_CHECK_PTR(p, false);
    return str_mode ? isalnum((unsigned char)*p) != 0 : tov_i18n_isalnum(p);
}

bool tov__str_iscntrl(const char *p)
{
    TOV_CHECK_PTR(p, false);
    return str_mode ? iscntrl((unsigned char)*p) != 0 : tov_i18n_iscntrl(p);
}

bool tov__str_isprint(const char *p)
{
    TOV_CHECK_PTR(p, false);
    return str_mode ? isprint((unsigned char)*p) != 0 : tov_i18n_isprint(p);
}

bool tov__str_isgraph(const char *p)
{
    TOV_CHECK_PTR(p, false);
    return str_mode ? isgraph((unsigned char)*p) != 0 : tov_i18n_isgraph(p);
}

bool tov__str_isdigit(int ch)
{
    if (str_mode)
        return isdigit((unsigned char)ch) != 0;
    return ch >= '0' && ch <= '9';
}

bool tov__str_isspace(int ch)
{
    // The range test keeps negative values away from isspace, so a byte above 127 that arrives as
    // a signed char is no white space.
    if (str_mode)
        return ch > 0 && ch <= 0xFF && isspace(ch) != 0;
    // Tab to carriage return (9 to 13) and the blank, whatever the locale of the host.
    return (ch >= 9 && ch <= 13) || ch == ' ';
}

void tov__str_tolower(char *out, const char *p)
{
    TOV_CHECK_PTR(out, );
    TOV_CHECK_PTR(p, );
    if (!str_mode) {
        tov__i18n_mbToLower(out, p);
        return;
    }
    unsigned char c = (unsigned char)*p;
    // Writes a single byte and no terminator: 'A' (0x41) becomes 'a' (0x61), and bytes from 0x80
    // up are copied unchanged.
    out[0] = (char)(c < 0x80 ? tolower(c) : c);
}

/* Upper- or lower-cases the text in place, one character at a time. */
static char *str_change_case(char *s, bool upper)
{
    if (!TOV_PTR_OK(s))
        return s;
    for (char *p = s; *p != '\0';) {
        // Stepping whole characters keeps a later byte of a multibyte character from being taken
        // for a letter. The loop relies on a length of at least 1.
        int len = tov__i18n_mbLen(p);
        if (len == 1) {
            unsigned char c = (unsigned char)*p;
            if (str_mode ? c < 0x80 : true)
                *p = (char)(upper ? toupper(c) : tolower(c));
        }
        p += len;
    }
    return s;
}

char *tov__str_upr(char *s) { return str_change_case(s, true); }

char *tov__str_lwr(char *s) { return str_change_case(s, false); }

/* The standard functions take EOF or a byte value; anything else passes. */
int tov__str_tolower2(int ch) { return ch >= -128 && ch <= 255 ? tolower(ch) : ch; }

int tov__str_toupper2(int ch) { return ch >= -128 && ch <= 255 ? toupper(ch) : ch; }

char *tov__str_strstr_not_multibyte(const char *s, const char *pattern)
{
    TOV_CHECK_PTR(s, nullptr);
    TOV_CHECK_PTR(pattern, nullptr);
    // Compares bytes whatever the mode, so in multibyte text a match may start inside a character.
    return (char *)strstr(s, pattern);
}

char *tov__str_dup_fn(const char *str, const char *file, int line)
{
    // Null is ordinary input here and gives null before the pointer check sees it.
    if (str == nullptr)
        return nullptr;
    TOV_CHECK_PTR(str, nullptr);
    size_t len = strlen(str);
    char *copy = (char *)tov__mem_malloc(tov_mem_isize((long long)len + 1), 1, file, line);
    if (!TOV_PTR_OK(copy))
        return nullptr;
    // len + 1 takes the terminator along, so "abc" needs 4 bytes. The caller owns the copy.
    memcpy(copy, str, len + 1);
    return copy;
}
