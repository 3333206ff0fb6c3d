/*
 * tov_i18n.h -- multibyte text primitives.
 *
 * The native encodings of the Japanese, Chinese and Korean languages write a
 * character in one or two bytes, and the second byte of a pair may look like
 * an ASCII letter, '\' or '['.  These primitives step over whole characters.
 *
 * Character length: 1 while this layer is in single-byte state; otherwise 2
 * for a lead byte of the selected language's character set followed by a
 * byte other than NUL, and 1 for anything else (the NUL included), so every
 * loop advances.  Lead bytes: Shift-JIS 0x81-0x9F and 0xE0-0xFC; Big5, GBK
 * and the unified Korean code 0x81-0xFE; single-byte languages have none.
 * Characters therefore have at most two bytes.
 *
 * Characters and texts collate in the unsigned order of their bytes, so
 * results never depend on the machine's locales.
 *
 * The state flag starts clear (character-aware); before a language is
 * started the selected set is single-byte, so everything is byte-wise.
 */
#ifndef TOV_I18N_H
#define TOV_I18N_H

#include <stdbool.h>
#include <stddef.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* Length in bytes of the character at s (1 or 2); an invalid s writes the
 * assertion record and gives 0. */
TOV_API int tov__i18n_mbLen(const char *s);

/* Number of characters of the text; null gives 0 without a record, another
 * invalid pointer the assertion record and 0. */
TOV_API int tov__i18n_mbStrLenChars(const char *s);

/*
 * Copies the first n characters of src.  In single-byte state this is
 * strncpy (dst, src, n): n counts bytes and the rest of the n bytes is filled
 * with NULs.  Otherwise the bytes of the first n characters are copied,
 * stopping at the NUL of src, and the NUL is copied too when src holds fewer
 * than n characters; nothing else is written (dst needs room for n characters
 * and the NUL).  dst equal to src, or n <= 0, does nothing; invalid pointers
 * write the assertion record.
 */
TOV_API void tov__i18n_mbStrNcpyChars(char *dst, const char *src, int n);

/*
 * Compares the first n characters: strncmp in single-byte state, otherwise
 * character by character at equal byte offsets; a text that ends earlier
 * differs there, and two texts that end at the same step are equal.  Returns
 * -1, 0 or 1 (in single-byte state the sign of strncmp); invalid pointers:
 * the assertion record and 1.
 */
TOV_API int tov__i18n_mbStrNcmpChars(const char *s1, const char *s2, int n);

/* A character of more than one byte is copied to dest unchanged (both
 * bytes); otherwise dest[0] becomes the standard tolower of src[0].  No
 * terminator is written. */
TOV_API void tov__i18n_mbToLower(char *dest, const char *src);

/* Takes the single-byte state and the character set of the selected
 * language; called by the language start.  Returns the single-byte state. */
TOV_API int tov__i18n_init(void);

TOV_END_DECLS

#ifdef __cplusplus
/*
 * Internal: the character-aware forms behind the string wrappers of
 * tov_str.h.  Each calls the standard function of its name while this layer
 * is in single-byte state; pointers are the callers' to check.
 */

/* First (last) one-byte character equal to ch; ch NUL gives the terminator. */
char *tov_i18n_strchr(const char *s, int ch);
char *tov_i18n_strrchr(const char *s, int ch);
/* Bytes of the leading run of characters that occur (do not occur) in set;
 * a character occurs when a character of set has the same bytes. */
size_t tov_i18n_strspn(const char *s, const char *set);
size_t tov_i18n_strcspn(const char *s, const char *set);
/* First character that occurs in set, or null. */
char *tov_i18n_strpbrk(const char *s, const char *set);
/* First occurrence starting on a character boundary; an empty pattern
 * matches at the start of a non-empty text; null when s is empty. */
char *tov_i18n_strstr(const char *s, const char *pattern);

/* Saved state of a tokeniser. */
typedef struct tov_i18n_tok {
    char *pos; /* where the next call starts, null when the text is used up */
    char *end; /* terminator of the current text */
} tov_i18n_tok;
/* strtok on whole delimiter characters, with the caller's saved state; the
 * first byte of the delimiter that ends a token becomes NUL and the next call
 * starts behind that delimiter character. */
char *tov_i18n_strtok_r(char *s, const char *delims, tov_i18n_tok *state);
/* The same with the module's own saved state. */
char *tov_i18n_strtok(char *s, const char *delims);

/* Copies whole characters of src while they fit in n bytes; a NUL follows
 * when fewer than n bytes were written.  dst equal to src does nothing. */
char *tov_i18n_strncpy(char *dst, const char *src, size_t n);
/* Appends whole characters of src while at most n bytes are appended, then
 * terminates (dst needs strlen (dst) + n + 1 bytes). */
char *tov_i18n_strncat(char *dst, const char *src, size_t n);
/* Compares character by character within the first n bytes; -1, 0 or 1. */
int tov_i18n_strncmp(const char *s1, const char *s2, size_t n);
/* The same with every one-byte character upper-cased first. */
int tov_i18n_strncasecmp(const char *s1, const char *s2, size_t n);
/* Whole texts in unsigned byte order, a null text taken as empty; -1, 0, 1. */
int tov_i18n_strcmp(const char *s1, const char *s2);

/* Class tests of the character at p: a one-byte character by the standard
 * test, a longer one is a letter, printable and graphic, and neither a digit
 * nor a control character. */
bool tov_i18n_isalpha(const char *p);
bool tov_i18n_isalnum(const char *p);
bool tov_i18n_iscntrl(const char *p);
bool tov_i18n_isprint(const char *p);
bool tov_i18n_isgraph(const char *p);
bool tov_i18n_isdigit(const char *p);
/* Upper case of one character: a longer character is copied unchanged. */
void tov_i18n_toupper(char *dest, const char *src);

/* True when every character is one byte (single-byte state, or a selected
 * character set without lead bytes): callers may then work byte by byte. */
bool tov_i18n_bytewise(void);

/* Length of the character at s when at most `avail` bytes (>= 1) may be
 * read: a lead byte in the last readable place is one character. */
int tov_i18n_len_within(const char *s, long long avail);

/* Length of the character at s (1 or 2) in the given character set
 * (TOV_NLS_CS_...), whatever the selected language: for readers of texts
 * whose set is known before the language start has switched this layer. */
int tov_i18n_charset_len(const char *s, int charset);
#endif

#endif
