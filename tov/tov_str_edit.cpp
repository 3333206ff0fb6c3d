/*
 * tov_str_edit.cpp -- in-place edits, comparisons and searches of texts.
 *
 * The edits work on bytes that never occur as the second byte of a
 * multibyte character (blanks, tabs, line ends, control bytes), so they need
 * no character stepping; the case-insensitive comparisons and the searches
 * that the Japanese, Chinese and Korean texts reach step whole characters.
 */
#include "tov/tov_str.h"

#include <limits.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_i18n.h"

static const char str_digits[] = "0123456789";

// Reduces a value of any size to -1, 0 or 1.
static inline int str_sign(long long v) { return (v > 0) - (v < 0); }

/* A null text is nothing to edit; another invalid pointer is reported. */
#define STR_EDIT_CHECK(s, ret)   \
    do {                         \
        if ((s) == nullptr)      \
            return ret;          \
        TOV_CHECK_PTR(s, ret);   \
    } while (0)

/* ---- in-place edits ----------------------------------------------------- */

/* Removes the leading and trailing bytes for which is_cut is true. */
template <typename Pred> static int str_trim_by(char *str, Pred is_cut)
{
    size_t len = strlen(str);
    size_t start = 0;
    while (start < len && is_cut((unsigned char)str[start]))
        start++;
    // Stopping at start keeps a text made up wholly of cut bytes from being counted twice; its
    // length becomes 0.
    while (len > start && is_cut((unsigned char)str[len - 1]))
        len--;
    len -= start;
    // The ranges may overlap, hence memmove. The terminator is not moved with them and is written
    // below.
    if (start > 0)
        memmove(str, str + start, len);
    str[len] = '\0';
    return (int)len;
}

static bool str_white(unsigned char c) { return tov__str_isspace((signed char)c); }

int tov__str_trim(char *str)
{
    STR_EDIT_CHECK(str, 0);
    return str_trim_by(str, [](unsigned char c) { return c == ' ' || c == '\t'; });
}

int tov__str_trim_white(char *str)
{
    STR_EDIT_CHECK(str, 0);
    return str_trim_by(str, str_white);
}

// Unlike the trims, this drops white space inside the text too. The write index never passes the
// read index, so one buffer is enough.
int tov__str_strip_white(char *str)
{
    STR_EDIT_CHECK(str, 0);
    size_t out = 0;
    for (size_t i = 0; str[i] != '\0'; i++) {
        if (!str_white((unsigned char)str[i]))
            str[out++] = str[i];
    }
    str[out] = '\0';
    return (int)out;
}

// Cuts blanks at both ends and reduces inner runs to one: "  a   b " becomes "a b" and 3 is
// returned. Tabs are kept as ordinary text.
int tov__str_trim_mid(char *str)
{
    STR_EDIT_CHECK(str, 0);
    size_t out = 0;
    const char *p = str;
    while (*p == ' ')
        p++;
    while (*p != '\0') {
        if (*p == ' ') {
            while (*p == ' ')
                p++;
            if (*p == '\0')
                break; /* trailing blanks */
            // The blank is written only once a later non-blank is known to follow, so the text
            // cannot end in one.
            str[out++] = ' ';
            continue;
        }
        str[out++] = *p++;
    }
    str[out] = '\0';
    return (int)out;
}

// Does nothing unless the text ends in a newline. With it go all carriage returns right before it:
// "a\r\r\n" becomes "a", while "a\r" stays.
char *tov__str_rmnl(char *str)
{
    STR_EDIT_CHECK(str, str);
    size_t len = strlen(str);
    if (len == 0 || str[len - 1] != '\n')
        return str;
    len--;
    while (len > 0 && str[len - 1] == '\r')
        len--;
    str[len] = '\0';
    return str;
}

// A carriage return before the newline is kept, unlike in tov__str_rmnl.
void tov__str_rmnl_nl_only(char *str)
{
    // The empty second argument turns the macro's return into a plain one, as a void function
    // needs.
    STR_EDIT_CHECK(str, );
    size_t len = strlen(str);
    if (len > 0 && str[len - 1] == '\n')
        str[len - 1] = '\0';
}

// Removes the carriage returns at the end but keeps a final newline: "a\r\n" becomes "a\n" and 2
// is returned.
int tov__str_rmcr(char *str)
{
    STR_EDIT_CHECK(str, 0);
    size_t len = strlen(str);
    bool newline = len > 0 && str[len - 1] == '\n';
    if (newline)
        len--;
    while (len > 0 && str[len - 1] == '\r')
        len--;
    // The newline moves down over the removed bytes; it was taken off len above, so there is room
    // for it and the NUL.
    if (newline)
        str[len++] = '\n';
    str[len] = '\0';
    return (int)len;
}

char *tov__str_remove_nbsp(char *str)
{
    STR_EDIT_CHECK(str, str);
    size_t out = 0;
    for (size_t i = 0; str[i] != '\0'; i++) {
        // Compared as unsigned, because a signed plain char holds this byte as -96 and would never
        // equal 160.
        if ((unsigned char)str[i] != 160)
            str[out++] = str[i];
    }
    str[out] = '\0';
    return str;
}

char *tov__str_replace_nbsp(char *str)
{
    STR_EDIT_CHECK(str, str);
    for (char *p = str; *p != '\0'; p++) {
        if ((unsigned char)*p == 160)
            *p = ' ';
    }
    return str;
}

// Replaces only characters of one byte. A second byte that happens to equal from, such as 0x5C in
// Shift-JIS, is stepped over, so the character stays whole.
char *tov__str_subst(char *str, char from, char to)
{
    STR_EDIT_CHECK(str, str);
    for (char *p = str; *p != '\0';) {
        // Measured before the replacement, so the step belongs to the original character.
        int len = tov__i18n_mbLen(p);
        if (len == 1 && *p == from)
            *p = to;
        p += len;
    }
    return str;
}

/* ---- comparisons ---------------------------------------------------------- */

/* Byte-wise three-way comparison with bytes as signed chars, the end of a
 * text before anything, each byte first mapped by lower when asked. */
static int str_cmp_signed(const char *s1, const char *s2, bool lower, long long limit)
{
    for (long long i = 0; i < limit; i++) {
        unsigned char u1 = (unsigned char)s1[i], u2 = (unsigned char)s2[i];
        if (lower) {
            u1 = (u1 >= 'A' && u1 <= 'Z') ? (unsigned char)(u1 - 'A' + 'a') : u1;
            u2 = (u2 >= 'A' && u2 <= 'Z') ? (unsigned char)(u2 - 'A' + 'a') : u2;
        }
        if (u1 == u2) {
            if (u1 == '\0')
                return 0;
            continue;
        }
        // The end of a text needs its own test: as signed values, bytes from 0x80 up are negative
        // and would sort before the NUL, making a longer text smaller than its prefix.
        if (u1 == '\0' || u2 == '\0')
            return u1 == '\0' ? -1 : 1; /* a prefix is smaller */
        // Byte 0xE9 counts as -23 here and so sorts before 'a'.
        return (signed char)u1 < (signed char)u2 ? -1 : 1;
    }
    return 0;
}

// An invalid pointer compares like an empty text and nothing is logged.
int tov__str_cmp_not_multibyte(const char *s1, const char *s2)
{
    return str_cmp_signed(TOV_PTR_OK(s1) ? s1 : "", TOV_PTR_OK(s2) ? s2 : "", false, LLONG_MAX);
}

bool tov__str_eq_nc_not_multibyte(const char *s1, const char *s2)
{
    if (!TOV_PTR_OK(s1) || !TOV_PTR_OK(s2)) {
        tov__log_assert("((unsigned int)(s1) > 1000) && ((unsigned int)(s2) > 1000)",
                        __FILE__, __LINE__);
        // Two invalid pointers count as equal, one invalid and one valid as different; both cases
        // are logged above.
        return !TOV_PTR_OK(s1) && !TOV_PTR_OK(s2);
    }
    for (size_t i = 0;; i++) {
        if (tov__str_tolower2((unsigned char)s1[i]) != tov__str_tolower2((unsigned char)s2[i]))
            return false;
        if (s1[i] == '\0')
            return true;
    }
}

/* One character lower-cased into a zeroed buffer of three bytes. */
static void str_lower_char(char out[3], const char *p, int len)
{
    // The zeros leave a character of one or two bytes NUL-terminated in the buffer.
    out[0] = out[1] = out[2] = '\0';
    if (len == 1)
        tov__str_tolower(out, p);
    else
        memcpy(out, p, (size_t)len);
}

/* Multibyte case-insensitive comparison of whole characters, stopping with 0
 * once `limit` bytes of s1 compared equal. */
static int str_cmp_nc_chars(const char *s1, const char *s2, long long limit)
{
    // The two offsets advance separately, because the characters compared may differ in length.
    long long a = 0, b = 0;
    while (a < limit && s1[a] != '\0' && s2[b] != '\0') {
        int l1 = tov__i18n_mbLen(s1 + a), l2 = tov__i18n_mbLen(s2 + b);
        char c1[3], c2[3];
        str_lower_char(c1, s1 + a, l1);
        str_lower_char(c2, s2 + b, l2);
        int r = tov__i18n_mbStrNcmpChars(c1, c2, 1);
        if (r != 0)
            return r;
        a += l1;
        b += l2;
    }
    // Must come before the tests for remaining text: once the limit is reached, whatever follows
    // in either text no longer counts. A character begun before the limit is compared whole, so a
    // limit of 3 covers two characters of two bytes.
    if (a >= limit)
        return 0;
    if (s1[a] != '\0')
        return 1;
    return s2[b] != '\0' ? -1 : 0;
}

// An invalid pointer is reported and yields 0, which the caller cannot tell from equality.
// LLONG_MAX stands for no limit.
int tov__str_cmp_nc(const char *s1, const char *s2)
{
    TOV_CHECK_PTR(s1, 0);
    TOV_CHECK_PTR(s2, 0);
    if (tov_str_single_byte())
        return str_cmp_signed(s1, s2, true, LLONG_MAX);
    return str_cmp_nc_chars(s1, s2, LLONG_MAX);
}

// n counts bytes of s1, not characters; with n of 0 or less, valid texts compare equal.
int tov__str_ncmp_nc(const char *s1, const char *s2, int n)
{
    TOV_CHECK_PTR(s1, 0);
    TOV_CHECK_PTR(s2, 0);
    if (n <= 0)
        return 0;
    if (tov_str_single_byte())
        return str_cmp_signed(s1, s2, true, n);
    return str_cmp_nc_chars(s1, s2, n);
}

/* Natural order; digits_last sorts a run of digits after other text. */
static int str_numeric_compare(const char *s1, const char *s2, bool digits_last)
{
    const char *a = TOV_PTR_OK(s1) ? s1 : "";
    const char *b = TOV_PTR_OK(s2) ? s2 : "";
    // Each round compares a run without digits, then a number by its value: "a9" against "a10"
    // matches on "a", then 9 < 10 gives -1, where a byte comparison would put "a10" first.
    while (*a != '\0' && *b != '\0') {
        size_t la = strcspn(a, str_digits), lb = strcspn(b, str_digits);
        // The longer run sets the length, so a result of 0 means that both runs are equally long
        // and the numbers start at the same place.
        int r = strncmp(a, b, la > lb ? la : lb);
        if (r != 0) {
            // Applies when just one side has a digit here: '1' against 'a' gives a negative r,
            // which is turned round to put the number last.
            if (digits_last && (la == 0) != (lb == 0))
                r = -r;
            return str_sign(r);
        }
        a += la;
        b += lb;
        // Floating point lets a very long run of digits lose precision instead of overflowing an
        // integer. Leading zeros do not count: "007" equals "7".
        long double va = 0, vb = 0;
        for (; *a >= '0' && *a <= '9'; a++)
            va = va * 10 + (*a - '0');
        for (; *b >= '0' && *b <= '9'; b++)
            vb = vb * 10 + (*b - '0');
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    // At least one text has ended, so the rest decides.
    return tov__str_strcmp(a, b);
}

int tov__str_numeric_compare(const char *s1, const char *s2)
{
    return str_numeric_compare(s1, s2, false);
}

int tov__str_numeric_compare_numbers_last(const char *s1, const char *s2)
{
    return str_numeric_compare(s1, s2, true);
}

/* ---- searches ---------------------------------------------------------------- */

char *tov__str_str(const char *s1, const char *s2)
{
    TOV_CHECK_PTR(s1, nullptr);
    TOV_CHECK_PTR(s2, nullptr);
    // strstr would find an empty s2 at the start of an empty s1; here an empty s1 never gives a
    // match.
    if (*s1 == '\0')
        return nullptr;
    return (char *)strstr(s1, s2);
}

char *tov__str_rstr(const char *s1, const char *s2)
{
    TOV_CHECK_PTR(s1, nullptr);
    TOV_CHECK_PTR(s2, nullptr);
    size_t l1 = strlen(s1), l2 = strlen(s2);
    if (l2 > l1)
        return nullptr;
    // Starts at the last offset where s2 fits and works down. The decrement inside the test lets
    // the unsigned i reach 0 without wrapping: "ab" in "abab" starts with i = 2 and matches there.
    // An empty s2 matches at the terminator.
    for (size_t i = l1 - l2 + 1; i-- > 0;) {
        if (memcmp(s1 + i, s2, l2) == 0)
            return (char *)s1 + i;
    }
    return nullptr;
}

char *tov__str_str_nc(const char *s1, const char *s2)
{
    TOV_CHECK_PTR(s1, nullptr);
    TOV_CHECK_PTR(s2, nullptr);
    if (*s1 == '\0')
        return nullptr;
    // Stepping by whole characters keeps a match from starting on the second byte of one. An empty
    // s2 matches at once if s1 has any text.
    for (const char *p = s1; *p != '\0'; p += tov__i18n_mbLen(p)) {
        const char *a = p, *b = s2;
        while (*b != '\0') {
            if (*a == '\0')
                return nullptr; /* the rest of s1 is shorter than s2 */
            int la = tov__i18n_mbLen(a), lb = tov__i18n_mbLen(b);
            char ca[3], cb[3];
            str_lower_char(ca, a, la);
            str_lower_char(cb, b, lb);
            if (tov__i18n_mbStrNcmpChars(ca, cb, 1) != 0)
                break;
            a += la;
            b += lb;
        }
        if (*b == '\0')
            return (char *)p;
    }
    return nullptr;
}

// The range is set by len alone: a NUL does not end the search and can itself be looked for. Only
// the first byte of each character is compared.
char *tov__str_nchr(const char *s, int len, int ch)
{
    TOV_CHECK_PTR(s, nullptr);
    TOV_CHECK(len >= 0, "len >= 0", nullptr);
    // Narrowing ch makes 233 and -23 look for the same byte.
    char c = (char)ch;
    for (int i = 0; i < len;) {
        if (s[i] == c)
            return (char *)s + i;
        /* Never read past the len readable bytes. */
        i += tov_i18n_len_within(s + i, (long long)len - i);
    }
    return nullptr;
}
