/*
 * tov_str_parse.cpp -- reading numbers and words at a cursor, splitting
 * texts into lists and quoting.
 *
 * White space is tov__str_isspace of the current mode.  Numbers are read in
 * the "C" conventions (decimal point) whatever the locale of the host.
 * Splitters step whole characters, so a separator byte that is the second
 * byte of a multibyte character never splits it.
 */
#include "tov/tov_str.h"

#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"

enum {
    STR_INT_WORD = 19,            /* longest word tov__str_get_int_adv reads */
    STR_LIST_FIRST = 10,          /* first capacity of a pointer array */
    STR_LIST_STEP_CAP = 1000000,  /* largest growth step of a pointer array */
    STR_SHARED_NUM = 50,          /* default shared list: 50 texts */
    STR_SHARED_LEN = 1000,        /*   of 1000 bytes */
    STR_NOALLOC_COPY = 10000      /* working copy of the no-allocation split */
};

// The signed cast makes bytes above 127 negative, which tov__str_isspace refuses in both modes.
// Part of a multibyte character is thus never skipped as a blank.
static inline bool str_white(char c) { return tov__str_isspace((signed char)c); }
static inline bool str_digit(char c) { return c >= '0' && c <= '9'; }

// next_p is optional for the readers below. Some of them store null at the end of the text and
// others a pointer to the terminator, so check which one a caller relies on.
static inline void str_set_next(const char **next_p, const char *p)
{
    if (next_p != nullptr)
        *next_p = p;
}

/* ---- numbers ---------------------------------------------------------------- */

/* The "C" locale for number conversions, made once. */
static locale_t str_c_locale(void)
{
    // A function-local static is initialised once even when threads race for it. It stays null if
    // newlocale fails, and the conversion then falls back to plain strtod.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

/* Converts the number text [start, end) (sign, digits, point, exponent).
 * Returns 0, or 2 when a long text cannot be copied. */
static int str_range_to_double(const char *start, const char *end, double *value_p)
{
    char small[128];
    size_t len = (size_t)(end - start);
    char *text = small;
    // One byte is kept for the terminator: 127 characters still fit in small, 128 go to the heap.
    if (len >= sizeof small) {
        text = (char *)TOV_MALLOC((long long)len + 1);
        if (!TOV_PTR_OK(text))
            return TOV_STR_ERR_MEM;
    }
    // The copy ends the text where the scanner stopped. Without it strtod would read on:
    // tov__str_get_double stops at the 'e' of "1e5" and must give 1, not 100000.
    memcpy(text, start, len);
    text[len] = '\0';
    locale_t c_locale = str_c_locale();
    *value_p = c_locale != (locale_t)0 ? strtod_l(text, nullptr, c_locale) : strtod(text, nullptr);
    if (text != small)
        TOV_FREE(text);
    return 0;
}

// Reads a sign, digits and at most one point, but no exponent. "12.5abc" gives 12.5 with next_p at
// the 'a'; a number that ends the text sets next_p to null.
int tov__str_get_double(const char *str, double *value_p, const char **next_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_FIT);
    TOV_CHECK_PTR(value_p, TOV_STR_ERR_FIT);
    const char *p = str;
    while (*p != '\0' && str_white(*p))
        p++;
    const char *start = p;
    bool any = false, point = false;
    if (*p == '+' || *p == '-') {
        p++;
        any = true;
    }
    for (;; p++) {
        if (str_digit(*p)) {
            any = true;
        } else if (*p == '.') {
            if (point) {
                // For "1.2.3" next_p is left at the second point and *value_p is not written.
                str_set_next(next_p, p);
                return TOV_STR_ERR_FIT; /* a second point */
            }
            point = any = true;
        } else {
            break;
        }
    }
    // Set before the test for a number, so "abc" fails with next_p at the 'a'.
    str_set_next(next_p, *p != '\0' ? p : nullptr);
    if (!any)
        return TOV_STR_ERR_FIT;
    /* A lone sign or point reads as 0, as strtod gives for it. */
    return TOV_TRACED(str_range_to_double(start, p, value_p));
}

int tov__str_get_double_adv(const char *str, double *value_p, const char **next_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_FIT);
    TOV_CHECK_PTR(value_p, TOV_STR_ERR_FIT);
    const char *p = str;
    while (*p != '\0' && str_white(*p))
        p++;
    const char *start = p;
    // q runs ahead of what is accepted so far and moves past a point or an exponent only once that
    // part proves complete.
    const char *q = p;
    if (*q == '+' || *q == '-')
        q++;
    int mantissa_digits = 0;
    for (; str_digit(*q); q++)
        mantissa_digits++;
    if (*q == '.') {
        const char *r = q + 1;
        for (; str_digit(*r); r++)
            mantissa_digits++;
        // Digits on either side of the point are enough, so "5." and ".5" are numbers and a lone
        // "." is not.
        if (mantissa_digits > 0)
            q = r;
    }
    if (mantissa_digits == 0) {
        // On failure the cursor goes back to str itself, before any white space that was skipped,
        // so the caller can try another reading of the same text.
        str_set_next(next_p, *str != '\0' ? str : nullptr);
        return TOV_STR_ERR_FIT;
    }
    if (*q == 'e' || *q == 'E') {
        const char *r = q + 1;
        if (*r == '+' || *r == '-')
            r++;
        // An 'e' without digits belongs to what follows: "3e" gives 3 with next_p at the 'e',
        // while "3e+5x" gives 300000 with next_p at the 'x'.
        if (str_digit(*r)) {
            while (str_digit(*r))
                r++;
            q = r;
        }
    }
    str_set_next(next_p, *q != '\0' ? q : nullptr);
    return TOV_TRACED(str_range_to_double(start, q, value_p));
}

/* strtol of a text made of "-0123456789" only, saturating at [lo, hi]. */
static long str_to_long_clamped(const char *str, long lo, long hi)
{
    errno = 0;
    // strtol itself saturates at the limits of long, and the next line narrows that to [lo, hi]:
    // "99999999999" read for an int gives 2147483647.
    long v = strtol(str, nullptr, 10);
    return v < lo ? lo : v > hi ? hi : v;
}

static bool str_is_int_text(const char *str)
{
    // strspn stops at the first foreign character, so the index lands on the terminator only if
    // the whole text consists of the set. Blanks, '+' and '.' therefore fail.
    return str[0] != '\0' && str[strspn(str, "-0123456789")] == '\0';
}

int tov__str_get_int(const char *str, int *i_p, bool *is_int_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(i_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(is_int_p, TOV_STR_ERR_ARG);
    *is_int_p = false;
    // Text that is no integer is not an error: the status is 0, *is_int_p stays false and *i_p is
    // not written. Callers must look at the flag before the value.
    if (!str_is_int_text(str))
        return 0;
    *i_p = (int)str_to_long_clamped(str, INT_MIN, INT_MAX);
    *is_int_p = true;
    return 0;
}

int tov__str_get_long(const char *str, long *l_p, bool *is_long_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(l_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(is_long_p, TOV_STR_ERR_ARG);
    *is_long_p = false;
    if (!str_is_int_text(str))
        return 0;
    *l_p = str_to_long_clamped(str, LONG_MIN, LONG_MAX);
    *is_long_p = true;
    return 0;
}

int tov__str_get_int_adv(const char *str, int *i_p, const char **next_p)
{
    // tov__str_get_string stores up to STR_INT_WORD characters and then a terminator, hence the
    // extra byte.
    char word[STR_INT_WORD + 1];
    TOV_TRY(tov__str_get_string(str, word, STR_INT_WORD, next_p));
    bool is_int = false;
    TOV_TRY(tov__str_get_int(word, i_p, &is_int));
    // Here, unlike in tov__str_get_int, a word that is no integer is an error. Empty or all-blank
    // text ends here too, as an empty word.
    TOV_ASSERT(is_int, TOV_STR_ERR_ARG);
    return 0;
}

/* ---- words ------------------------------------------------------------------- */

int tov__str_get_string(const char *p, char *ostr, int ostr_len, const char **next_p)
{
    TOV_CHECK_PTR(p, TOV_STR_ERR_FIT);
    TOV_CHECK_PTR(ostr, TOV_STR_ERR_FIT);
    TOV_CHECK(ostr_len > 0, "ostr_len > 0", TOV_STR_ERR_FIT);
    while (*p != '\0' && str_white(*p))
        p++;
    int i = 0;
    bool too_long = false;
    // The scan goes on after ostr is full so that the cursor ends behind the whole word. With
    // ostr_len 4, "abcdef gh" stores "abcd", leaves next_p at the blank and returns
    // TOV_STR_ERR_FIT.
    for (; *p != '\0' && !str_white(*p); p++) {
        if (i < ostr_len)
            ostr[i++] = *p;
        else
            too_long = true;
    }
    // i can reach ostr_len, so the buffer must have ostr_len + 1 bytes.
    ostr[i] = '\0';
    str_set_next(next_p, p);
    return too_long ? TOV_STR_ERR_FIT : 0;
}

int tov__str_get_string_quote(const char *str, char *ostr, int ostr_len, const char **next_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_FIT);
    TOV_CHECK_PTR(ostr, TOV_STR_ERR_FIT);
    TOV_CHECK(ostr_len > 0, "ostr_len > 0", TOV_STR_ERR_FIT);
    const char *p = str;
    // The whole run of leading quotes is skipped, so an empty quoted text cannot be read: "''abc'"
    // gives "abc".
    while (*p == '\'')
        p++;
    int i = 0;
    bool too_long = false;
    for (; *p != '\0' && *p != '\''; p++) {
        if (i < ostr_len)
            ostr[i++] = *p;
        else
            too_long = true;
    }
    ostr[i] = '\0';
    // A missing closing quote is accepted, and the text then runs to the end. When present it is
    // consumed: "'it' x" gives "it" with next_p at the blank.
    if (*p == '\'')
        p++;
    str_set_next(next_p, p);
    return too_long ? TOV_STR_ERR_FIT : 0;
}

int tov__str_get_char(const char *p, char *ch_p, const char **next_p)
{
    TOV_CHECK_PTR(ch_p, TOV_STR_ERR_ARG);
    // A null cursor reads as a blank. This reader stores null in next_p at the end of the text, so
    // its own result can be passed in again.
    if (p == nullptr) {
        *ch_p = ' ';
        str_set_next(next_p, nullptr);
        return 0;
    }
    TOV_CHECK_PTR(p, TOV_STR_ERR_ARG);
    while (*p != '\0' && str_white(*p))
        p++;
    *ch_p = *p;
    if (*p == '\0') {
        str_set_next(next_p, nullptr);
        return 0;
    }
    // Only the first byte of a multibyte character reaches *ch_p. That is logged but not an error,
    // and the cursor still steps over the whole character so that the next read starts on a
    // boundary.
    int len = tov__i18n_mbLen(p);
    if (len != 1)
        tov__log_assert("len==1", __FILE__, __LINE__);
    p += len;
    str_set_next(next_p, *p != '\0' ? p : nullptr);
    return 0;
}

int tov__str_skip_spaces(const char *p, const char **next_p)
{
    TOV_CHECK_PTR(p, TOV_STR_ERR_FIT);
    while (*p != '\0' && str_white(*p))
        p++;
    str_set_next(next_p, p);
    return 0;
}

bool tov__str_check_num(const char *str, int flag)
{
    TOV_CHECK_PTR(str, false);
    int digits = 0, points = 0;
    // A sign counts only as the very first character, and a point only once and with flag 1.
    for (const char *p = str; *p != '\0'; p++) {
        if (tov__str_isdigit((unsigned char)*p))
            digits++;
        else if ((*p == '+' || *p == '-') && p == str)
            continue;
        else if (*p == '.' && flag == 1 && points == 0)
            points++;
        else
            return false;
    }
    /* No digit (empty, or a lone sign) is no number; a point needs two. */
    if (digits == 0)
        return false;
    // With flag 1 "1.5" is a number, but "5." and ".5" are not, having one digit each.
    return points == 0 || digits >= 2;
}

int tov__str_list_int(char *str, int max, int *ints, int *num_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(ints, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(num_p, TOV_STR_ERR_ARG);
    *num_p = 0;
    char *save = nullptr;
    // The text is cut up in place. The point is a separator too, so "1.5" gives 1 and 5. Once max
    // numbers are stored the rest is ignored and the status is still 0.
    for (char *tok = strtok_r(str, " ;,:.", &save); tok != nullptr && *num_p < max;
         tok = strtok_r(nullptr, " ;,:.", &save)) {
        /* As "%d" reads: white space, a sign, then at least one digit. */
        const char *p = tok;
        // Tabs and newlines are not in the separator set, so a token can begin with them.
        while (*p != '\0' && tov__str_isspace((unsigned char)*p))
            p++;
        const char *digits = p + (*p == '+' || *p == '-');
        // The numbers stored before a bad token stay in ints, and *num_p counts them.
        if (!str_digit(*digits))
            return TOV_STR_ERR_ARG;
        errno = 0;
        // Whatever follows the digits is dropped, so "12abc" counts as 12.
        long v = strtol(p, nullptr, 10);
        ints[(*num_p)++] = (int)(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    }
    return 0;
}

// Reads one "(name=value)" at the cursor. The buffers need name_len + 1 and value_len + 1 bytes,
// because the limits leave out the terminator.
int tov__str_parse_group(const char **cursor_p, char *name, int name_len, char *value,
                         int value_len)
{
    TOV_CHECK_PTR(cursor_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(*cursor_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(name, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(value, TOV_STR_ERR_ARG);
    TOV_CHECK(name_len >= 0 && value_len >= 0, "name_len >= 0 && value_len >= 0",
              TOV_STR_ERR_ARG);
    // Emptied first because the end of the text also returns 0: an empty name and value are how a
    // caller sees that no group is left.
    name[0] = value[0] = '\0';
    // The scan uses a copy of the cursor. *cursor_p moves only after the closing parenthesis, so
    // after an error it still stands at the start of the failed group.
    const char *p = *cursor_p;
    while (*p == ' ')
        p++;
    if (*p == '\0')
        return 0;
    if (*p != '(')
        return TOV_STR_ERR_ARG;
    p++;
    while (*p == ' ')
        p++;
    int i = 0;
    for (; *p != '\0' && *p != '='; p++) {
        if (i >= name_len) {
            name[i] = '\0';
            return TOV_STR_ERR_ARG; /* longer than the buffer */
        }
        name[i++] = *p;
    }
    name[i] = '\0';
    if (*p != '=')
        return TOV_STR_ERR_ARG;
    // The value is not trimmed like this: only its leading blanks are skipped, so "(a= 10 )" gives
    // "10 " with the blank kept.
    tov__str_trim(name);
    p++;
    while (*p == ' ')
        p++;
    i = 0;
    for (; *p != '\0' && *p != ')'; p++) {
        if (i >= value_len) {
            value[i] = '\0';
            return TOV_STR_ERR_ARG;
        }
        value[i++] = *p;
    }
    value[i] = '\0';
    if (*p != ')')
        return TOV_STR_ERR_ARG;
    *cursor_p = p + 1;
    return 0;
}

int tov__str_find_keyword(const char *const *keywords, const char *str, int *next)
{
    TOV_CHECK_PTR(keywords, -1);
    TOV_CHECK_PTR(str, -1);
    size_t word_len = strcspn(str, " ");
    // next receives an offset, not a pointer, and does so even when no keyword matches. "open
    // file" has a word of 4 bytes, so *next is 5.
    if (TOV_PTR_OK(next))
        *next = (int)(word_len + (str[word_len] == ' ' ? 1 : 0));
    // The array has no count; it must end with a null pointer or an empty text.
    for (int i = 0; TOV_PTR_OK(keywords[i]) && keywords[i][0] != '\0'; i++) {
        size_t kw_len = strlen(keywords[i]);
        // Comparing over the longer length refuses prefixes both ways: "op" against "open"
        // compares 4 bytes, "opening" against "open" compares 7, and both differ.
        if (strncmp(str, keywords[i], word_len > kw_len ? word_len : kw_len) == 0)
            return i;
    }
    return -1;
}

int tov__str_get_line_from_string(const char *p, char *buf, int max_line_len, const char **next_p)
{
    TOV_CHECK_PTR(p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(buf, TOV_STR_ERR_ARG);
    TOV_CHECK(max_line_len > 0, "max_line_len > 0", TOV_STR_ERR_ARG);
    int i = 0;
    for (; p[i] != '\0' && p[i] != '\n'; i++) {
        // max_line_len includes the terminator. With 5, the line "abcde" stores "abcd", sets
        // next_p to null and fails.
        if (i >= max_line_len - 1) {
            buf[i] = '\0';
            str_set_next(next_p, nullptr);
            tov__log_assert("i < max_line_len", __FILE__, __LINE__);
            return TOV_STR_ERR_ARG;
        }
        buf[i] = p[i];
    }
    buf[i] = '\0';
    // A newline that ends the text opens no further line, so "a\n" is one line, while the empty
    // line inside "a\n\nb" is still delivered.
    str_set_next(next_p, p[i] == '\n' && p[i + 1] != '\0' ? p + i + 1 : nullptr);
    return 0;
}

/* ---- splitting ------------------------------------------------------------------ */

static thread_local char *str_tok_pos;

char *tov__str_tok(char *str, char sep)
{
    if (str != nullptr) {
        TOV_CHECK_PTR(str, nullptr);
        str_tok_pos = str;
    }
    // Catches a thread that has not started a text. Once a text is used up the position stays on
    // its terminator and further calls return the empty text, so a caller cannot loop until null.
    if (str_tok_pos == nullptr)
        return nullptr;
    /* Quote characters are dropped by writing the token over itself. */
    char *token = str_tok_pos;
    // r reads and w writes; w never passes r, so no unread character is overwritten. With ',' as
    // separator, a"b,c",d gives ab,c and then d.
    char *r = token, *w = token;
    bool in_single = false, in_double = false;
    while (*r != '\0') {
        if (*r == '\'' && !in_double) {
            in_single = !in_single;
            r++;
            continue;
        }
        if (*r == '"' && !in_single) {
            in_double = !in_double;
            r++;
            continue;
        }
        if (*r == sep && !in_single && !in_double) {
            *w = '\0';
            // Continues from the read position; w may lie further left when quotes were dropped.
            str_tok_pos = r + 1;
            return token;
        }
        // Copying the whole character keeps its later bytes from being tested as a separator or a
        // quote.
        int len = tov__i18n_mbLen(r);
        for (int k = 0; k < len; k++)
            *w++ = *r++;
    }
    *w = '\0';
    str_tok_pos = w; /* the next call gives the empty text */
    return token;
}

/* A growing array of text pointers. */
struct str_ptr_list {
    // Who owns the texts depends on the user: tov__str_str2list stores pointers into the caller's
    // buffer, str_list_split stores copies of its own.
    char **items;
    int num;
    int cap;
};

/* Appends item; 2 when the array cannot grow. */
static int str_ptr_list_add(str_ptr_list *list, char *item)
{
    if (list->num == list->cap) {
        // The step is twice the capacity, so the array grows from 0 to 10, 30 and 90, until
        // STR_LIST_STEP_CAP limits the step.
        long long step = 2LL * list->cap;
        if (step < STR_LIST_FIRST)
            step = STR_LIST_FIRST;
        if (step > STR_LIST_STEP_CAP)
            step = STR_LIST_STEP_CAP;
        long long cap = list->cap + step;
        // Keeps the size in bytes within an int; with 8-byte pointers that is at most 268435455
        // entries.
        if (cap > INT_MAX / (long long)sizeof(char *))
            return TOV_STR_ERR_MEM;
        // The result goes to a local first, so that after a failure list->items still holds the
        // old array for the caller to free.
        char **items = (char **)TOV_REALLOC(list->items, cap * (long long)sizeof(char *));
        if (!TOV_PTR_OK(items))
            return TOV_STR_ERR_MEM;
        list->items = items;
        list->cap = (int)cap;
    }
    list->items[list->num++] = item;
    return 0;
}

// The entries point into buf, which must outlive the list. The caller frees the array alone;
// tov__str_list_text_free would also free the entries.
int tov__str_str2list(char *buf, char sep, char ***list_p, int *num_p)
{
    TOV_CHECK_PTR(list_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(num_p, TOV_STR_ERR_ARG);
    *list_p = nullptr;
    *num_p = 0;
    if (!TOV_PTR_OK(buf))
        return 0;
    str_ptr_list list = {nullptr, 0, 0};
    // The text before the first separator is an entry even if empty, so the count is the number of
    // separators plus one: "a;;b" gives "a", "" and "b", and an empty buf gives one empty entry.
    int status = str_ptr_list_add(&list, buf);
    for (char *p = buf; status == 0 && *p != '\0';) {
        int len = tov__i18n_mbLen(p);
        if (len == 1 && *p == sep) {
            *p = '\0';
            status = str_ptr_list_add(&list, p + 1);
        }
        p += len;
    }
    if (status != 0) {
        if (list.items != nullptr)
            TOV_FREE(list.items);
        return TOV_TRACED(status);
    }
    *list_p = list.items;
    *num_p = list.num;
    return 0;
}

/* True when the character at p (length len) is one of the characters of
 * seps in the current mode. */
static bool str_is_sep(const char *p, int len, const char *seps)
{
    // strchr also finds the terminator of seps, so a zero byte has to be ruled out first.
    if (tov_str_single_byte())
        return *p != '\0' && strchr(seps, *p) != nullptr;
    for (const char *q = seps; *q != '\0';) {
        int l = tov__i18n_mbLen(q);
        if (l == len && memcmp(p, q, (size_t)len) == 0)
            return true;
        q += l;
    }
    return false;
}

/* tov__str_strtok with the caller's saved state. */
static char *str_strtok_r(char *s, const char *delims, tov_i18n_tok *state)
{
    if (!tov_str_single_byte())
        return tov_i18n_strtok_r(s, delims, state);
    // strtok_r must not be called with neither a text nor a saved position.
    if (s == nullptr && state->pos == nullptr)
        return nullptr;
    return strtok_r(s, delims, &state->pos);
}

/* Writes text into out with a blank before every separator that starts the
 * text or follows another separator; out needs 2 * strlen (text) + 1 bytes. */
static void str_blank_empty_fields(const char *text, const char *seps, char *out)
{
    // Tokenisers fold runs of separators, and the added blank gives each such field something to
    // return: "a,,b" becomes "a, ,b". Starting with true does the same for a leading separator.
    // Nothing is added after a trailing one, so "a," has one field.
    bool after_sep = true;
    size_t w = 0;
    for (const char *p = text; *p != '\0';) {
        int len = tov__i18n_mbLen(p);
        bool sep = str_is_sep(p, len, seps);
        if (sep && after_sep)
            out[w++] = ' ';
        memcpy(out + w, p, (size_t)len);
        w += (size_t)len;
        p += len;
        after_sep = sep;
    }
    out[w] = '\0';
}

/* The allocating splits: keep_empty keeps tokens that are empty after
 * trimming, complete makes every empty field a token. */
static int str_list_split(const char *str, const char *seps, char ***list_p, int *num_p,
                          bool keep_empty, bool complete)
{
    TOV_CHECK_PTR(list_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(num_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(seps, TOV_STR_ERR_ARG);
    *list_p = nullptr;
    *num_p = 0;
    // Only the complete split takes a missing or empty text as an empty list; for the other two an
    // invalid str is an error.
    if (complete && (!TOV_PTR_OK(str) || str[0] == '\0'))
        return 0;
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    size_t len = strlen(str);
    // The tokeniser writes into its text, so it works on a copy. The complete form may add one
    // blank per character, hence twice the length.
    char *copy = (char *)TOV_MALLOC((complete ? 2LL : 1LL) * (long long)len + 1);
    if (!TOV_PTR_OK(copy))
        return TOV_STR_ERR_MEM;
    if (complete)
        str_blank_empty_fields(str, seps, copy);
    else
        memcpy(copy, str, len + 1);

    str_ptr_list list = {nullptr, 0, 0};
    int status = 0;
    tov_i18n_tok state = {nullptr, nullptr};
    for (char *tok = str_strtok_r(copy, seps, &state); tok != nullptr;
         tok = str_strtok_r(nullptr, seps, &state)) {
        // Trimming happens in the copy, before the token is duplicated. A field made up of blanks,
        // including one added by str_blank_empty_fields, becomes the empty text here.
        if (tov__str_trim(tok) == 0 && !keep_empty)
            continue;
        char *item = TOV_STR_DUP(tok);
        if (!TOV_PTR_OK(item)) {
            status = TOV_STR_ERR_ARG;
            break;
        }
        status = str_ptr_list_add(&list, item);
        if (status != 0) {
            // The item is not in the list yet, so the cleanup below would miss it.
            TOV_FREE(item);
            break;
        }
    }
    TOV_FREE(copy);
    if (status != 0) {
        tov__str_list_text_free(list.items, list.num);
        return TOV_TRACED(status);
    }
    *list_p = list.items;
    *num_p = list.num;
    return 0;
}

int tov__str_list_text(const char *str, const char *seps, char ***list_p, int *num_p)
{
    // For "a,, ,b" split at ',' this gives "a" and "b", tov__str_list_text_full gives "a", "" and
    // "b", and tov__str_list_complete_text gives "a", "", "" and "b".
    return str_list_split(str, seps, list_p, num_p, false, false);
}

int tov__str_list_text_full(const char *str, const char *seps, char ***list_p, int *num_p)
{
    return str_list_split(str, seps, list_p, num_p, true, false);
}

int tov__str_list_complete_text(const char *text, const char *seps, char ***list_p, int *num_p)
{
    return str_list_split(text, seps, list_p, num_p, true, true);
}

/* The shared list of the no-allocation split: process-wide, made on first
 * use or by tov__str_list_complete_text_init. */
static char **global_str_list;
static int global_num_str_list;
// The longest text an entry can hold, without its terminator. Both numbers are 0 while there is no
// list.
static int global_len_str_list;

int tov__str_list_complete_text_init(int num, int max_str_len)
{
    // The old block goes first, so lists handed out by tov__str_list_complete_text_noalloc are
    // invalid after this call.
    if (global_str_list != nullptr) {
        TOV_FREE(global_str_list);
        global_str_list = nullptr;
    }
    global_num_str_list = global_len_str_list = 0;
    // A num of 0 or less just releases the list; the next split makes one of the default size.
    if (num <= 0)
        return 0;
    TOV_ASSERT(max_str_len > 0, TOV_STR_ERR_ARG);
    /* One block: the pointers, then the texts. */
    long long bytes = (long long)num * (long long)sizeof(char *) + (long long)num * (max_str_len + 1LL);
    // With 8-byte pointers the default list takes 50 * 8 + 50 * 1001 = 50450 bytes. As it is one
    // block, a single TOV_FREE releases it.
    char **list = (char **)TOV_CALLOC(bytes, 1);
    if (!TOV_PTR_OK(list))
        return TOV_STR_ERR_MEM;
    char *texts = (char *)(list + num);
    for (int i = 0; i < num; i++)
        list[i] = texts + (long long)i * (max_str_len + 1LL);
    // Set only after the allocation succeeded, so a failure leaves the state "no list" and not a
    // size without memory.
    global_str_list = list;
    global_num_str_list = num;
    global_len_str_list = max_str_len;
    return 0;
}

// The caller gets the shared array itself: it must not free it, and the next call overwrites the
// texts.
int tov__str_list_complete_text_noalloc(const char *text, const char *seps, char ***list_p,
                                        int *num_p)
{
    TOV_CHECK_PTR(list_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(num_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(seps, TOV_STR_ERR_ARG);
    *num_p = 0;
    if (global_str_list == nullptr)
        TOV_TRY(tov__str_list_complete_text_init(STR_SHARED_NUM, STR_SHARED_LEN));
    *list_p = global_str_list;
    if (!TOV_PTR_OK(text) || text[0] == '\0')
        return 0;
    char temp_str2[STR_NOALLOC_COPY];
    size_t len = strlen(text);
    // The blanks can double the text, so it may have at most 4999 bytes for the copy of 10000.
    TOV_CHECK(len * 2 < sizeof temp_str2, "len*2 < sizeof(temp_str2)", TOV_STR_ERR_ARG);
    str_blank_empty_fields(text, seps, temp_str2);
    int num_l = 0;
    tov_i18n_tok state = {nullptr, nullptr};
    for (char *tok = str_strtok_r(temp_str2, seps, &state); tok != nullptr;
         tok = str_strtok_r(nullptr, seps, &state)) {
        int tok_len = tov__str_trim(tok);
        // With all entries used, the call fails but leaves the texts stored so far, with their
        // count in *num_p.
        if (num_l >= global_num_str_list) {
            *num_p = num_l;
            tov__log_assert("num_l < global_num_str_list", __FILE__, __LINE__);
            return TOV_STR_ERR_ARG;
        }
        // A token too long for an entry is logged and the split goes on; the entry length is
        // passed on as the limit of the copy.
        if (tok_len > global_len_str_list)
            tov__log_assert("(int)strlen(tok) <= global_len_str_list", __FILE__, __LINE__);
        tov__str_ncpy(global_str_list[num_l++], tok, global_len_str_list);
    }
    *num_p = num_l;
    return 0;
}

// For lists from the allocating splits, whose entries and array are separate blocks. Null entries
// are skipped.
void tov__str_list_text_free(char **list, int num)
{
    if (!TOV_PTR_OK(list))
        return;
    for (int i = 0; i < num; i++) {
        if (list[i] != nullptr)
            TOV_FREE(list[i]);
    }
    TOV_FREE(list);
}

/* ---- quoting ---------------------------------------------------------------------- */

int tov__str_process_quote(char *buf, char quote, char sep, char repl, char escape)
{
    TOV_CHECK_PTR(buf, TOV_STR_ERR_ARG);
    bool inside = false, escaped = false, free_char = true;
    for (char *p = buf; *p != '\0'; p++) {
        char c = *p;
        if (c == escape)
            escaped = !escaped;
        else
            free_char = true;
        if (c == quote && (!escaped || free_char)) {
            *p = sep;
            // Opening and closing quotes both become separators. With quote '"', sep ',' and repl
            // ';', the text a "b,c" d becomes a ,b;c, d, and its length does not change.
            inside = !inside;
        }
        // Tests the character as read, so a separator just written in place of a quote is not
        // replaced in turn.
        if (c == sep && inside)
            *p = repl;
        if (escaped)
            free_char = false;
    }
    return 0;
}

// Quotes inside the text get a backslash, while backslashes already there are copied as they are.
// If every character is a quote, dst needs 2 * strlen (str) + 3 bytes.
int tov__str_add_quotes(const char *str, char *dst)
{
    TOV_CHECK_PTR(str, -1);
    TOV_CHECK_PTR(dst, -1);
    int w = 0;
    dst[w++] = '"';
    for (const char *p = str; *p != '\0'; p++) {
        if (*p == '"')
            dst[w++] = '\\';
        dst[w++] = *p;
    }
    dst[w] = '"';
    dst[w + 1] = '\0';
    // w is the index of the closing quote: for ab the result is "ab" in quotes, 4 characters long,
    // and the return value is 3.
    return w;
}

int tov__str_remove_braces(const char *str, char **out_p, const char *pair)
{
    TOV_CHECK_PTR(out_p, TOV_STR_ERR_ARG);
    *out_p = nullptr;
    if (str == nullptr)
        return 0;
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    if (!TOV_PTR_OK(pair) || pair[0] == '\0')
        pair = "\"\"";
    size_t len = strlen(str);
    // The two ends are handled independently, so a text with just an opening or just a closing
    // character loses that one.
    size_t start = (len > 0 && str[0] == pair[0]) ? 1 : 0;
    size_t end = len;
    // end > start keeps a text of one character from being stripped twice: a lone quote gives the
    // empty text, not a negative length.
    if (end > start && str[end - 1] == pair[1])
        end--;
    char *copy = (char *)TOV_MALLOC((long long)(end - start) + 1);
    if (!TOV_PTR_OK(copy))
        return TOV_STR_ERR_MEM;
    memcpy(copy, str + start, end - start);
    copy[end - start] = '\0';
    *out_p = copy;
    return 0;
}

int tov__str_replace_subst(const char *source, const char *s1, const char *s2, char **out_p)
{
    TOV_CHECK_PTR(out_p, TOV_STR_ERR_ARG);
    *out_p = nullptr;
    TOV_CHECK_PTR(source, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(s1, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(s2, TOV_STR_ERR_ARG);
    size_t src_len = strlen(source), l1 = strlen(s1), l2 = strlen(s2);
    long long count = 0;
    // An empty s1 matches nowhere, and the result is a plain copy. Searching for it would never
    // advance.
    if (l1 > 0) {
        for (const char *p = tov__str_str(source, s1); p != nullptr; p = tov__str_str(p + l1, s1))
            count++;
    }
    // Signed arithmetic, because the text shrinks when s2 is shorter. For "aXbX" with "X" replaced
    // by "yz" it is 4 + 2 * 1 + 1 = 7, room for "ayzbyz" and its terminator.
    long long size = (long long)src_len + count * ((long long)l2 - (long long)l1) + 1;
    char *out = (char *)TOV_MALLOC(size);
    if (!TOV_PTR_OK(out))
        return TOV_STR_ERR_MEM;
    char *w = out;
    const char *r = source;
    if (l1 > 0) {
        // Must find the same matches as the counting loop, or the size would be wrong; both go on
        // right after a match. The search runs over source, so an s1 inside s2 is not replaced
        // again.
        for (const char *p = tov__str_str(r, s1); p != nullptr; p = tov__str_str(r, s1)) {
            memcpy(w, r, (size_t)(p - r));
            w += p - r;
            memcpy(w, s2, l2);
            w += l2;
            r = p + l1;
        }
    }
    strcpy(w, r);
    *out_p = out;
    return 0;
}
