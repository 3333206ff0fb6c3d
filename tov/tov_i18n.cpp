/*
 * tov_i18n.cpp -- multibyte text primitives.
 *
 * Character lengths come from lead-byte tables of the selected language's
 * character set (see tov_nls.h), never from the machine's locales, and
 * characters collate in unsigned byte order.  A character therefore has one
 * or two bytes and equal characters have equal bytes, which the loops below
 * rely on.
 */
#include "tov/tov_i18n.h"

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"

namespace {

// Walks text one whole character at a time, so that searching, tokenising, copying, comparing and
// classing do not take the second byte of a pair for a character of its own. The character-aware
// loops get their step from i18n_len, which reads the table i18n_lead points to; tov__i18n_init
// sets that pointer and i18n_single together from the selected language. While i18n_single is set,
// many entry points hand over to a byte-wise library function instead. tov_i18n_charset_len,
// tov__str_is_multibyte and tov_i18n_strcmp do not depend on this state: the first takes its set
// as an argument, the other two look at raw bytes.
struct lead_table {
    bool lead[256];
};

/* Lead bytes lo1..hi1 and lo2..hi2 (an empty second range when lo2 > hi2). */
constexpr lead_table make_lead_table(int lo1, int hi1, int lo2, int hi2)
{
    lead_table t{};
    for (int b = 0; b < 256; b++)
        t.lead[b] = (b >= lo1 && b <= hi1) || (b >= lo2 && b <= hi2);
    return t;
}

// Both ranges are 1..0 and so empty: no byte is a lead byte and each step is one byte.
constexpr lead_table lead_single = make_lead_table(1, 0, 1, 0);
// The gap 0xA0-0xDF stays false, so a byte such as 0xB1 is a character by itself.
constexpr lead_table lead_sjis = make_lead_table(0x81, 0x9F, 0xE0, 0xFC);
constexpr lead_table lead_dbcs = make_lead_table(0x81, 0xFE, 1, 0); /* Big5, GBK, UHC */

} // namespace

/* Single-byte state of this layer (set once by the language start) and the
 * lead bytes it steps by; both process-wide. */
static int i18n_single = 0;
static const lead_table *i18n_lead = &lead_single;

// One saved position per thread for tov_i18n_strtok: threads do not disturb each other, but a
// second walk started in the same thread replaces the first.
static thread_local tov_i18n_tok i18n_tok_state;

static inline int i18n_len(const char *s)
{
    // The NUL test keeps a lead byte at the very end of a text at length 1; with length 2 the
    // loops would step over the terminator and read on behind it.
    return (i18n_lead->lead[(unsigned char)s[0]] && s[1] != '\0') ? 2 : 1;
}

static inline int i18n_sign(int v) { return (v > 0) - (v < 0); }

/* Collation of two characters of at most two bytes: unsigned byte order, a
 * missing byte (end of the character) before any present one. */
static int i18n_coll_chars(const char *c1, int l1, const char *c2, int l2)
{
    // A character that is a prefix of the other sorts first: 0x81 alone against 0x81 0x40 ties on
    // the first byte, then 0 < 0x40 gives -1. Since a present second byte is not NUL, a result of
    // 0 also means equal lengths.
    for (int i = 0; i < 2; i++) {
        int b1 = i < l1 ? (unsigned char)c1[i] : 0;
        int b2 = i < l2 ? (unsigned char)c2[i] : 0;
        if (b1 != b2)
            return b1 < b2 ? -1 : 1;
    }
    return 0;
}

int tov__i18n_mbLen(const char *s)
{
    TOV_CHECK_PTR(s, 0);
    return i18n_len(s);
}

// Tests the table, not i18n_single, so it is also true before the language start and for a
// character-aware state whose set has no lead bytes. tov__i18n_init selects lead_single whenever
// it sets i18n_single, so the one test covers both cases.
bool tov_i18n_bytewise(void) { return i18n_lead == &lead_single; }

int tov_i18n_len_within(const char *s, long long avail)
{
    // With one readable byte the length is settled without touching s[1], which i18n_len would
    // read after a lead byte.
    return avail <= 1 ? 1 : i18n_len(s);
}

int tov_i18n_charset_len(const char *s, int charset)
{
    const lead_table *lead = charset == TOV_NLS_CS_SJIS ? &lead_sjis
                             : (charset == TOV_NLS_CS_BIG5 || charset == TOV_NLS_CS_GBK ||
                                charset == TOV_NLS_CS_UHC)
                                 ? &lead_dbcs
                                 : &lead_single;
    return (lead->lead[(unsigned char)s[0]] && s[1] != '\0') ? 2 : 1;
}

int tov__i18n_mbStrLenChars(const char *s)
{
    if (s == nullptr)
        return 0;
    TOV_CHECK_PTR(s, 0);
    if (i18n_single)
        return (int)strlen(s);
    int chars = 0;
    // The Shift-JIS bytes 82 A0 41 take steps of 2 and 1 and count as 2 characters.
    for (const char *p = s; *p != '\0'; p += i18n_len(p))
        chars++;
    return chars;
}

void tov__i18n_mbStrNcpyChars(char *dst, const char *src, int n)
{
    TOV_CHECK_PTR(dst, );
    TOV_CHECK_PTR(src, );
    if (dst == src || n <= 0)
        return;
    if (i18n_single) {
        strncpy(dst, src, (size_t)n);
        return;
    }
    // Measures first and copies once afterwards. For 82 A0 41 NUL, n = 2 gives 3 bytes and no
    // terminator; n = 3 finds only 2 characters, so the terminator makes it 4 bytes.
    size_t bytes = 0;
    int chars = 0;
    while (chars < n && src[bytes] != '\0') {
        bytes += (size_t)i18n_len(src + bytes);
        chars++;
    }
    if (chars < n)
        bytes++; /* the terminator */
    // The length is already fixed and memmove allows overlap, so in this branch src and dst may
    // share storage.
    memmove(dst, src, bytes);
}

int tov__i18n_mbStrNcmpChars(const char *s1, const char *s2, int n)
{
    TOV_CHECK_PTR(s1, 1);
    TOV_CHECK_PTR(s2, 1);
    if (n <= 0)
        return 0;
    if (i18n_single)
        return i18n_sign(strncmp(s1, s2, (size_t)n));
    // One offset serves both texts: the loop goes on only after equal characters, which have equal
    // lengths, so both texts stay on a character boundary.
    size_t a = 0;
    for (int step = 0; step < n; step++) {
        /* A NUL is the empty character. */
        int l1 = s1[a] != '\0' ? i18n_len(s1 + a) : 0;
        int l2 = s2[a] != '\0' ? i18n_len(s2 + a) : 0;
        int r = i18n_coll_chars(s1 + a, l1, s2 + a, l2);
        if (r != 0)
            return r;
        if (l1 == 0)
            return 0; /* both ended here */
        a += (size_t)l1;
    }
    return 0;
}

void tov__i18n_mbToLower(char *dest, const char *src)
{
    TOV_CHECK_PTR(dest, );
    TOV_CHECK_PTR(src, );
    if (!i18n_single && i18n_len(src) > 1) {
        dest[0] = src[0];
        dest[1] = src[1];
        return;
    }
    // The cast matters because tolower is defined only for unsigned char values and EOF; a plain
    // char of 0x80 or more may be negative.
    dest[0] = (char)tolower((unsigned char)src[0]);
}

int tov__i18n_init(void)
{
    // In single-byte state the character set is not asked for and the switch falls to lead_single.
    // A set not listed here also gets lead_single but leaves i18n_single clear, so the character
    // loops still run, one byte at a time. Both variables are written without a lock, so this must
    // finish before other threads use the layer.
    i18n_single = tov__nls_is_single_byte() ? 1 : 0;
    switch (i18n_single ? TOV_NLS_CS_SINGLE : tov_nls_charset()) {
    case TOV_NLS_CS_SJIS:
        i18n_lead = &lead_sjis;
        break;
    case TOV_NLS_CS_BIG5:
    case TOV_NLS_CS_GBK:
    case TOV_NLS_CS_UHC:
        i18n_lead = &lead_dbcs;
        break;
    default:
        i18n_lead = &lead_single;
        break;
    }
    return i18n_single;
}

/* ---- Japanese text test ---------------------------------------------- */

static inline bool in_range(unsigned char c, int lo, int hi) { return c >= lo && c <= hi; }

// Looks for a Japanese byte pair by fixed EUC and Shift-JIS ranges, whatever language is selected.
// The first byte above 0x7E settles the answer: either it starts a valid sequence and the result
// is true, or both flags are cleared and the rest of the loop only runs to the end. For 82 A0 the
// EUC test fails and the Shift-JIS test succeeds; for B1 41 both fail.
bool tov__str_is_multibyte(const char *p)
{
    if (!TOV_PTR_OK(p))
        return false;
    bool euc = true, sjis = true;
    for (const unsigned char *s = (const unsigned char *)p; *s != '\0'; s++) {
        unsigned char b = s[0];
        if (b <= 0x7E)
            continue;
        // May be the terminator, which lies in none of the ranges below, so a high byte at the end
        // of the text does not match.
        unsigned char c = s[1];
        if (euc) {
            if (in_range(b, 0xA1, 0xFE) && in_range(c, 0xA1, 0xFE))
                return true;
            if (b == 0x8E && in_range(c, 0xA1, 0xDF))
                return true;
            /* c is not NUL here, so reading the byte after it is safe. */
            if (b == 0x8F && in_range(c, 0xA1, 0xFE) && in_range(s[2], 0xA1, 0xFE))
                return true;
            euc = false;
        }
        if (sjis) {
            if (in_range(b, 0xA1, 0xDF))
                sjis = false; /* half-width katakana */
            else if ((in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xEF)) &&
                     (in_range(c, 0x40, 0x7E) || in_range(c, 0x80, 0xFC)))
                return true;
            else
                sjis = false;
        }
    }
    return false;
}

/* ---- character-aware forms of the standard functions ------------------ */

char *tov_i18n_strchr(const char *s, int ch)
{
    if (i18n_single)
        return (char *)strchr(s, ch);
    char c = (char)ch;
    const char *p = s;
    for (; *p != '\0'; p += i18n_len(p)) {
        // The length test stops ch from matching a lead byte; second bytes are skipped by the
        // step. In Shift-JIS 83 5C 5C a search for 5C returns offset 2, where strchr would return
        // offset 1.
        if (*p == c && i18n_len(p) == 1)
            return (char *)p;
    }
    return c == '\0' ? (char *)p : nullptr;
}

char *tov_i18n_strrchr(const char *s, int ch)
{
    if (i18n_single)
        return (char *)strrchr(s, ch);
    char c = (char)ch;
    const char *found = nullptr;
    const char *p = s;
    // Scans forward and remembers the last hit, because going backwards a byte such as 5C could
    // not be told from the second half of a pair.
    for (; *p != '\0'; p += i18n_len(p)) {
        if (*p == c && i18n_len(p) == 1)
            found = p;
    }
    return c == '\0' ? (char *)p : (char *)found;
}

/* True when the character at p (length len) is one of the characters of set. */
static bool i18n_char_in_set(const char *p, int len, const char *set)
{
    for (const char *q = set; *q != '\0';) {
        int l = i18n_len(q);
        // Lengths are compared first, so a one-byte character does not match half of a pair and
        // memcmp reads only bytes of both characters.
        if (l == len && memcmp(p, q, (size_t)len) == 0)
            return true;
        q += l;
    }
    return false;
}

namespace {
/* The characters of a set for repeated membership tests: a short set is
 * scanned, a long one indexed once, so a span over a long set stays linear. */
class i18n_char_set {
  public:
    // Keeps the pointer, not a copy, so a set of up to 64 bytes must stay unchanged while the
    // object is used. For such a set the bit arrays stay uninitialised, and has() must test
    // indexed_ before reading them.
    explicit i18n_char_set(const char *set) : set_(set), indexed_(strlen(set) > 64)
    {
        if (!indexed_)
            return;
        memset(one_, 0, sizeof one_);
        memset(two_, 0, sizeof two_);
        for (const char *q = set; *q != '\0';) {
            int l = i18n_len(q);
            if (l == 1)
                mark(one_, (unsigned char)q[0]);
            else
                mark(two_, pair_index(q));
            q += l;
        }
    }
    bool has(const char *p, int len) const
    {
        if (!indexed_)
            return i18n_char_in_set(p, len, set_);
        return len == 1 ? test(one_, (unsigned char)p[0]) : test(two_, pair_index(p));
    }

  private:
    // The pair 82 A0 gives index 33440, which mark and test place in word 522, bit 32. The casts
    // prevent sign extension of high bytes, which would index outside the array.
    static unsigned pair_index(const char *p) { return (unsigned)(unsigned char)p[0] << 8 | (unsigned char)p[1]; }
    static void mark(uint64_t *bits, unsigned i) { bits[i >> 6] |= 1ULL << (i & 63); }
    static bool test(const uint64_t *bits, unsigned i) { return (bits[i >> 6] >> (i & 63)) & 1; }

    const char *set_;
    bool indexed_;
    uint64_t one_[256 / 64];
    // One bit for each possible pair, 8 KB in all, held in the object and so on the stack of the
    // calling function.
    uint64_t two_[65536 / 64];
};
} // namespace

size_t tov_i18n_strspn(const char *s, const char *set)
{
    if (i18n_single)
        return strspn(s, set);
    i18n_char_set chars(set);
    const char *p = s;
    while (*p != '\0') {
        int l = i18n_len(p);
        if (!chars.has(p, l))
            break;
        p += l;
    }
    // The distance is in bytes, not characters, so callers can add it to s directly.
    return (size_t)(p - s);
}

size_t tov_i18n_strcspn(const char *s, const char *set)
{
    if (i18n_single)
        return strcspn(s, set);
    i18n_char_set chars(set);
    const char *p = s;
    while (*p != '\0') {
        int l = i18n_len(p);
        if (chars.has(p, l))
            break;
        p += l;
    }
    return (size_t)(p - s);
}

char *tov_i18n_strpbrk(const char *s, const char *set)
{
    if (i18n_single)
        return (char *)strpbrk(s, set);
    // The span ends either on a character of the set or on the terminator; the next line tells the
    // two apart.
    size_t n = tov_i18n_strcspn(s, set);
    return s[n] != '\0' ? (char *)s + n : nullptr;
}

/* True when the characters of pattern start at p, boundaries included. */
static bool i18n_starts_with_chars(const char *p, const char *pattern)
{
    size_t a = 0;
    while (pattern[a] != '\0') {
        int l2 = i18n_len(pattern + a);
        // Also ends the match when the text runs out: pattern[a] is not NUL here, so the
        // terminator of p differs and is not passed.
        if (p[a] != pattern[a])
            return false;
        int l1 = i18n_len(p + a);
        // Unequal lengths mean a boundary mismatch: a pattern ending in a lone lead byte 82 does
        // not match the text character 82 A0.
        if (l1 != l2 || (l1 == 2 && p[a + 1] != pattern[a + 1]))
            return false;
        a += (size_t)l2;
    }
    return true;
}

char *tov_i18n_strstr(const char *s, const char *pattern)
{
    if (i18n_single)
        return (char *)strstr(s, pattern);
    if (*s == '\0')
        return nullptr;
    // Candidates are character starts only, so the pattern 5C is not found in the second byte of
    // 83 5C.
    for (const char *p = s; *p != '\0'; p += i18n_len(p)) {
        if (i18n_starts_with_chars(p, pattern))
            return (char *)p;
    }
    return nullptr;
}

char *tov_i18n_strtok_r(char *s, const char *delims, tov_i18n_tok *state)
{
    if (i18n_single) {
        // With no new text and no saved position the walk is over, so strtok_r is not called with
        // a null position. This branch leaves state->end alone; only the character-aware path uses
        // it.
        if (s == nullptr && state->pos == nullptr)
            return nullptr;
        return strtok_r(s, delims, &state->pos);
    }
    if (s != nullptr) {
        state->pos = s;
        state->end = s + strlen(s);
    }
    char *p = state->pos;
    if (p == nullptr)
        return nullptr;
    i18n_char_set chars(delims);
    // Skips the whole run of leading delimiters, so adjacent delimiters do not produce empty
    // tokens.
    while (*p != '\0') {
        int l = i18n_len(p);
        if (!chars.has(p, l))
            break;
        p += l;
    }
    // Only delimiters were left. Clearing the state makes further calls with a null s return null
    // until a new text is given.
    if (*p == '\0') {
        state->pos = state->end = nullptr;
        return nullptr;
    }
    char *token = p;
    while (*p != '\0') {
        // The length must be taken before the NUL is written over the delimiter. For "a,b" the
        // comma becomes NUL and pos moves to 'b'; after a delimiter at the end of the text pos
        // rests on the terminator, and the next call returns null.
        int l = i18n_len(p);
        if (chars.has(p, l)) {
            *p = '\0';
            /* Behind the whole delimiter: never inside a character. */
            state->pos = p + l <= state->end ? p + l : state->end;
            return token;
        }
        p += l;
    }
    state->pos = nullptr; /* the token ran to the end of the text */
    return token;
}

char *tov_i18n_strtok(char *s, const char *delims)
{
    return tov_i18n_strtok_r(s, delims, &i18n_tok_state);
}

char *tov_i18n_strncpy(char *dst, const char *src, size_t n)
{
    if (i18n_single)
        return strncpy(dst, src, n);
    if (dst == src)
        return dst;
    size_t w = 0;
    while (src[w] != '\0') {
        size_t l = (size_t)i18n_len(src + w);
        // A pair that does not fit is left out whole. With n = 3 and 82 A0 82 A2, two bytes are
        // copied and dst[2] becomes NUL; with n = 4 all four are copied and no NUL follows.
        if (w + l > n)
            break;
        memcpy(dst + w, src + w, l);
        w += l;
    }
    // Writes a single NUL, whereas strncpy in single-byte state fills the rest of the n bytes.
    if (w < n)
        dst[w] = '\0';
    return dst;
}

char *tov_i18n_strncat(char *dst, const char *src, size_t n)
{
    if (i18n_single)
        return strncat(dst, src, n);
    char *d = dst + strlen(dst);
    size_t w = 0;
    while (src[w] != '\0') {
        size_t l = (size_t)i18n_len(src + w);
        if (w + l > n)
            break;
        memcpy(d + w, src + w, l);
        w += l;
    }
    // Written in every case, even when n bytes were appended; this is the extra byte that dst
    // needs beyond n.
    d[w] = '\0';
    return dst;
}

/* One character of at most two bytes, one-byte characters upper-cased when
 * asked. */
static void i18n_char_copy(char out[2], const char *p, int len, bool upper)
{
    out[0] = p[0];
    out[1] = len > 1 ? p[1] : '\0';
    // The second byte of a pair is left alone even if it looks like a letter: 83 61 stays 83 61,
    // since changing it would make another character.
    if (upper && len == 1)
        out[0] = (char)toupper((unsigned char)out[0]);
}

/* The bounded compare of whole characters within n bytes. */
static int i18n_bounded_compare(const char *s1, const char *s2, size_t n, bool upper)
{
    int result = 0;
    size_t a = 0;
    while (a < n && s1[a] != '\0' && s2[a] != '\0') {
        int l1 = i18n_len(s1 + a);
        int l2 = i18n_len(s2 + a);
        // A one-byte character at a < n fits, so this fails only when a pair starts in the last
        // permitted byte.
        if (a + (size_t)l1 <= n && a + (size_t)l2 <= n) {
            char c1[2], c2[2];
            i18n_char_copy(c1, s1 + a, l1, upper);
            i18n_char_copy(c2, s2 + a, l2, upper);
            result = i18n_coll_chars(c1, l1, c2, l2);
        } else if (l1 != l2) {
            // The pair cut off by the limit ranks below the one-byte character that fits: with n =
            // 1, 82 A0 against 41 gives -1, while n = 2 compares the bytes and gives 1. Two cut
            // pairs are not compared and leave the result 0.
            result = l2 < l1 ? -1 : 1;
        }
        a += (size_t)l1;
        if (result != 0)
            return result;
    }
    // Reached with all earlier characters equal. As the bytes are taken as signed, an ended text
    // sorts before one that goes on with 0x41 (0 < 65) but after one that goes on with 0x82 (0 >
    // -126).
    if (a < n) {
        /* One text ended first: its NUL against the other's byte, signed. */
        signed char b1 = (signed char)s1[a], b2 = (signed char)s2[a];
        result = b2 < b1 ? 1 : b2 > b1 ? -1 : 0;
    }
    return result;
}

int tov_i18n_strncmp(const char *s1, const char *s2, size_t n)
{
    if (i18n_single)
        return i18n_sign(strncmp(s1, s2, n));
    return i18n_bounded_compare(s1, s2, n, false);
}

int tov_i18n_strncasecmp(const char *s1, const char *s2, size_t n)
{
    // The length parameter is passed as an int, so a larger n is capped at the greatest int value
    // instead of being cut down or turned negative by the conversion.
    if (i18n_single)
        return tov__str_ncmp_nc(s1, s2, n > 0x7fffffff ? 0x7fffffff : (int)n);
    return i18n_bounded_compare(s1, s2, n, true);
}

int tov_i18n_strcmp(const char *s1, const char *s2)
{
    const unsigned char *a = (const unsigned char *)(TOV_PTR_OK(s1) ? s1 : "");
    const unsigned char *b = (const unsigned char *)(TOV_PTR_OK(s2) ? s2 : "");
    // Needs no character lengths: the first differing byte decides, as it does when characters are
    // compared in unsigned byte order.
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    if (*a == *b)
        return 0;
    return *a < *b ? -1 : 1;
}

/* A one-byte character for the standard class tests, or -1 for a longer one. */
static inline int i18n_class_byte(const char *p)
{
    if (!i18n_single && i18n_len(p) > 1)
        return -1;
    // The cast keeps the result in 0..255, so a high one-byte character such as 0xE9 gives 233 and
    // cannot be confused with the -1 for a pair.
    return (unsigned char)p[0];
}

bool tov_i18n_isalpha(const char *p)
{
    int c = i18n_class_byte(p);
    // The sign test comes first, so a pair counts as a letter without -1 being passed to isalpha.
    return c < 0 || isalpha(c);
}

bool tov_i18n_isalnum(const char *p)
{
    int c = i18n_class_byte(p);
    return c < 0 || isalpha(c) || isdigit(c);
}

bool tov_i18n_iscntrl(const char *p)
{
    int c = i18n_class_byte(p);
    // Here the sign test excludes pairs instead, so a pair is not a control character.
    return c >= 0 && iscntrl(c);
}

bool tov_i18n_isprint(const char *p)
{
    int c = i18n_class_byte(p);
    return c < 0 || isprint(c);
}

bool tov_i18n_isgraph(const char *p)
{
    int c = i18n_class_byte(p);
    return c < 0 || isgraph(c);
}

bool tov_i18n_isdigit(const char *p)
{
    int c = i18n_class_byte(p);
    return c >= 0 && isdigit(c);
}

// Writes two bytes for a pair and one otherwise, without a terminator, so dest needs room for two
// unless the layer is in single-byte state. dest may equal src, because each byte goes to its own
// position.
void tov_i18n_toupper(char *dest, const char *src)
{
    if (!i18n_single && i18n_len(src) > 1) {
        dest[0] = src[0];
        dest[1] = src[1];
        return;
    }
    dest[0] = (char)toupper((unsigned char)src[0]);
}
