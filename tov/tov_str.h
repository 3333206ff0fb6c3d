/*
 * tov_str.h -- the library's string toolbox.
 *
 * Texts are NUL-terminated byte strings.  Until a language is started the
 * library works in single-byte mode: every byte is one character.
 *
 * Small statuses of this module (it has no module number): 0 success, 1 bad
 * argument or malformed input, 2 out of memory, 3 does not fit.
 */
#ifndef TOV_STR_H
#define TOV_STR_H

#include <stdbool.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_STR_OK 0
#define TOV_STR_ERR_ARG 1
#define TOV_STR_ERR_MEM 2
#define TOV_STR_ERR_FIT 3

/*
 * Growing text buffer; also serves as a string pool (tov__str_add_str).
 * Owned by the caller and cleared by tov__str_init_sprintf before first use.
 */
typedef struct str_sprintf {
    int tree;       /* text-table handle of a sharing pool, 0 when none */
    int share_len;  /* pool: texts up to this length are stored once; 0 = off */
    char *line;     /* the text, null until the first append */
    int len;        /* bytes in use (pool: offset of the next free byte) */
    int alloc;      /* allocated size of line */
} str_sprintf;

/* Three-way comparison: -1, 0 or 1 comparing unsigned bytes.  An invalid
 * pointer counts as the empty text. */
TOV_API int tov__str_strcmp(const char *s1, const char *s2);

/* True when the texts are equal byte for byte.  An invalid pointer writes the
 * assertion record; the result is then true only when both are invalid. */
TOV_API bool tov__str_eq(const char *s1, const char *s2);

/* Copies at most n bytes of src and always terminates dst, which needs n + 1
 * bytes; n <= 0 gives the empty text. */
TOV_API void tov__str_ncpy(char *dst, const char *src, int n);

/* Appends src so that str holds at most n bytes, and terminates it (str needs
 * n + 1 bytes).  A src that does not fit writes the assertion record and is
 * appended cut.  A str already longer than n is cut at n.  Returns the address
 * where src was appended. */
TOV_API char *tov__str_ncat(char *str, const char *src, int n);

/* Copies src into dst lower-casing the bytes below 0x80; returns 0. */
TOV_API int tov__str_lower_copy(char *dst, const char *src);

/* Current local date and time, "%d%b%Y.%H%M" (four-digit year) or
 * "%d%b%y.%H%M", in a buffer of the calling thread overwritten by its next
 * call. */
TOV_API const char *tov__str_cur_date(bool four_digit_year);

/* Clears all five words of the record; 1 for an invalid record. */
TOV_API int tov__str_init_sprintf(str_sprintf *rec);

/* Frees the text and the sharing table and clears the record; returns 0.  A
 * null record does nothing. */
TOV_API int tov__str_free_sprintf(str_sprintf *rec);

/*
 * String pool: appends str and gives its offset in rec->line through ix_p.
 * Offset 0 is the empty text (also given for a null str).  With a positive
 * share_len, texts of at most that length are stored once and shared.
 * Returns 0, 1 (invalid rec or ix_p, or a damaged pool: len outside
 * 0 .. alloc, a started pool without its buffer or an unstarted one with a
 * buffer; the pool is then left as it was), 2 (out of memory) or the text
 * table's status.  Offsets stay valid when the pool grows; pointers do not.
 */
TOV_API int tov__str_add_str(str_sprintf *rec, const char *str, int *ix_p);

TOV_END_DECLS

#endif
