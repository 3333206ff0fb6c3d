/*
 * tov_str.h -- the library's string toolbox.
 *
 * Texts are NUL-terminated byte strings in the native encoding.  One
 * process-wide mode byte says whether texts are single bytes (the start
 * value) or characters of the multibyte encoding of the selected language;
 * the language start switches it.  In multibyte mode the wrappers below step
 * over whole characters (tov_i18n.h), so no result starts or ends inside a
 * character and a second byte that looks like '\' is never taken for one.
 *
 * Small statuses of this module (it has no module number): 0 success, 1 bad
 * argument or malformed input, 2 out of memory, 3 does not fit (or nothing to
 * parse).  Failed argument checks write the assertion record.
 *
 * Results that are static buffers, and the tokenisers' saved positions, are
 * per thread; the mode byte, the tables and the shared list of the
 * no-allocation split are process-wide (one thread at a time).
 */
#ifndef TOV_STR_H
#define TOV_STR_H

#include <stdbool.h>
#include <stddef.h>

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

/* The comparison of texts that the whole system orders by: -1, 0 or 1 in the
 * unsigned order of the bytes, in both modes.  An invalid pointer counts as
 * the empty text. */
TOV_API int tov__str_strcmp(const char *s1, const char *s2);

/* True when the texts are equal byte for byte.  An invalid pointer writes the
 * assertion record; the result is then true only when both are invalid. */
TOV_API bool tov__str_eq(const char *s1, const char *s2);

/* Copies at most n bytes of src and always terminates dst, which needs n + 1
 * bytes; n <= 0 gives the empty text.  Multibyte mode copies whole characters
 * only. */
TOV_API void tov__str_ncpy(char *dst, const char *src, int n);

/* Appends src so that str holds at most n bytes, and terminates it (str needs
 * n + 1 bytes).  A src that does not fit writes the assertion record and is
 * appended cut (in multibyte mode before the first character that does not
 * fit).  A str already longer than n is cut at n.  Returns the address where
 * src was appended. */
TOV_API char *tov__str_ncat(char *str, const char *src, int n);

/* Copies src into dst character by character through tov__str_tolower (the
 * letters below 0x80 are lower-cased, longer characters copied whole) and
 * terminates dst (strlen (src) + 1 bytes); returns 0. */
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

/* ---- mode switch ------------------------------------------------------ */

/* Sets the mode byte to the low byte of single_byte (non-zero: single-byte
 * mode); called by the language start.  Returns 0. */
TOV_API int tov__str_init_lang(int single_byte);
/* Sets single-byte mode and returns the previous mode byte. */
TOV_API char tov__str_set_eng(void);
/* Sets the mode byte to the low byte of mode (the value tov__str_set_eng
 * gave) and returns the previous one. */
TOV_API char tov__str_set_lang(int mode);

/* ---- wrappers of the standard functions --------------------------------
 * Single-byte mode calls the standard function of the name; multibyte mode
 * steps over whole characters: a character is found only where it starts, a
 * one-byte character is never matched by the second byte of a pair, and
 * copies and appends never cut a character.  Invalid pointers write the
 * assertion record and give null, 0 or nothing. */

TOV_API char *tov__str_strchr(const char *s, int ch);
TOV_API char *tov__str_strrchr(const char *s, int ch);
TOV_API size_t tov__str_strspn(const char *s, const char *set);
TOV_API size_t tov__str_strcspn(const char *s, const char *set);
TOV_API char *tov__str_strpbrk(const char *s, const char *set);
/* Multibyte: the first occurrence that starts and ends on character
 * boundaries; an empty pattern matches at the start of a non-empty text. */
TOV_API char *tov__str_strstr(const char *s, const char *pattern);
/* Tokeniser with its own saved position (per thread). */
TOV_API char *tov__str_strtok(char *s, const char *delims);
/* Multibyte: whole characters while they fit in n bytes, then a NUL when
 * fewer than n bytes were written; dst equal to src does nothing. */
TOV_API char *tov__str_strncpy(char *dst, const char *src, size_t n);
/* Multibyte: appends whole characters while at most n bytes are appended,
 * then terminates (dst needs strlen (dst) + n + 1 bytes). */
TOV_API char *tov__str_strncat(char *dst, const char *src, size_t n);
/* Single-byte: strncmp; multibyte: character by character in byte order
 * within the first n bytes, -1, 0 or 1. */
TOV_API int tov__str_strncmp(const char *s1, const char *s2, size_t n);
/* Single-byte: tov__str_ncmp_nc; multibyte: as tov__str_strncmp with every
 * one-byte character upper-cased first. */
TOV_API int tov__str_strncasecmp(const char *s1, const char *s2, int n);

/* Class tests of the character at p: single-byte mode tests the byte;
 * multibyte mode tests a one-byte character by the standard test and takes a
 * longer one as a letter, printable and graphic, never a control character. */
TOV_API bool tov__str_isalpha(const char *p);
TOV_API bool tov__str_isalnum(const char *p);
TOV_API bool tov__str_iscntrl(const char *p);
TOV_API bool tov__str_isprint(const char *p);
TOV_API bool tov__str_isgraph(const char *p);
/* Multibyte: only '0'..'9'. */
TOV_API bool tov__str_isdigit(int ch);
/* Single-byte: ch > 0 and isspace (a sign-extended byte from 0x80 up is never
 * white space); multibyte: only the bytes 9 to 13 and 32. */
TOV_API bool tov__str_isspace(int ch);
/* Single-byte: a byte below 0x80 is lower-cased into out[0], another copied;
 * multibyte: tov__i18n_mbToLower (a longer character is copied whole into
 * out[0] and out[1]).  No terminator is written. */
TOV_API void tov__str_tolower(char *out, const char *p);
/* Upper- or lower-case the text in place, character by character (letters
 * below 0x80 only; longer characters are left alone).  Return s. */
TOV_API char *tov__str_upr(char *s);
TOV_API char *tov__str_lwr(char *s);
/* The standard tolower and toupper of one int, in both modes. */
TOV_API int tov__str_tolower2(int ch);
TOV_API int tov__str_toupper2(int ch);
/* strstr, in both modes. */
TOV_API char *tov__str_strstr_not_multibyte(const char *s, const char *pattern);

/* ---- copies ------------------------------------------------------------ */

/* A tracked copy of str (allocated with the caller's file and line); null for
 * null or when memory is exhausted.  The caller frees it with TOV_FREE. */
TOV_API char *tov__str_dup_fn(const char *str, const char *file, int line);
#define TOV_STR_DUP(str) tov__str_dup_fn((str), __FILE__, __LINE__)

/* ---- in-place edits ------------------------------------------------------ */

/* Removes leading and trailing blanks and tabs; the new length (null: 0). */
TOV_API int tov__str_trim(char *str);
/* Removes leading and trailing white space (tov__str_isspace); new length. */
TOV_API int tov__str_trim_white(char *str);
/* Deletes every white-space byte; the new length. */
TOV_API int tov__str_strip_white(char *str);
/* Removes leading and trailing blanks and collapses inner runs of blanks to
 * one; the new length. */
TOV_API int tov__str_trim_mid(char *str);
/* When the text ends in '\n': removes it and then the '\r' bytes that end the
 * rest.  Returns str (null for null). */
TOV_API char *tov__str_rmnl(char *str);
/* Removes one trailing '\n'. */
TOV_API void tov__str_rmnl_nl_only(char *str);
/* Removes a trailing '\n' and the '\r' bytes before it, then puts the '\n'
 * back when there was one; the new length (null: 0). */
TOV_API int tov__str_rmcr(char *str);
/* Deletes every byte 160 (no-break space); returns str. */
TOV_API char *tov__str_remove_nbsp(char *str);
/* Replaces every byte 160 by a blank; returns str (null for null). */
TOV_API char *tov__str_replace_nbsp(char *str);
/* Replaces every one-byte character equal to from by to; returns str. */
TOV_API char *tov__str_subst(char *str, char from, char to);

/* ---- comparisons and searches -------------------------------------------- */

/* Byte-wise, bytes as signed chars, a null as empty, a prefix smaller; -1, 0
 * or 1 in both modes. */
TOV_API int tov__str_cmp_not_multibyte(const char *s1, const char *s2);
/* tov__str_eq with each byte through the standard tolower. */
TOV_API bool tov__str_eq_nc_not_multibyte(const char *s1, const char *s2);
/* Case-insensitive three-way comparison, -1, 0 or 1.  Single-byte: letters
 * below 0x80 lower-cased, bytes compared as signed chars, a prefix smaller.
 * Multibyte: character by character in byte order, then the longer text is
 * greater.  An invalid pointer: the assertion record and 0. */
TOV_API int tov__str_cmp_nc(const char *s1, const char *s2);
/* The same, stopping with 0 once n characters (single-byte) or n bytes of s1
 * (multibyte) compared equal. */
TOV_API int tov__str_ncmp_nc(const char *s1, const char *s2, int n);
/* Natural order: runs of digits compare by value ("a9" < "a10"). */
TOV_API int tov__str_numeric_compare(const char *s1, const char *s2);
/* Natural order in which a run of digits sorts after other text at the same
 * place ("abc" < "1abc"). */
TOV_API int tov__str_numeric_compare_numbers_last(const char *s1, const char *s2);
/* First occurrence of s2 in s1, byte-wise; an empty s2 matches at the start
 * of a non-empty s1; null when absent. */
TOV_API char *tov__str_str(const char *s1, const char *s2);
/* Last occurrence of s2 in s1, byte-wise. */
TOV_API char *tov__str_rstr(const char *s1, const char *s2);
/* First occurrence of s2 in s1 ignoring case, at character starts only. */
TOV_API char *tov__str_str_nc(const char *s1, const char *s2);
/* First character starting within the first len bytes of s (all readable;
 * NULs do not stop the scan) whose first byte is ch; null when none. */
TOV_API char *tov__str_nchr(const char *s, int len, int ch);

/* ---- multibyte text test (tov_i18n) ---------------------------------------- */

/* True when the text holds Japanese double-byte text (EUC-JP or Shift-JIS),
 * judged at its first byte from 0x7F up; null or empty gives false. */
TOV_API bool tov__str_is_multibyte(const char *p);

/* ---- numbers and words at a cursor ----------------------------------------
 * A cursor function reads at str and stores in *next_p (when next_p is not
 * null) where the next read starts, or null when the text is used up. */

/* [sign] digits with at most one '.', ended by white space, a sign after the
 * start or any other byte.  0 and *value_p (a lone sign or point reads 0); 3
 * when nothing numeric was read or at a second '.'. */
TOV_API int tov__str_get_double(const char *str, double *value_p, const char **next_p);
/* [sign] digits [. digits] [e [sign] digits] with at least one digit; the
 * exponent only when a digit follows.  3 when there is no digit (*next_p is
 * then str, or null for an empty str). */
TOV_API int tov__str_get_double_adv(const char *str, double *value_p, const char **next_p);
/* *is_int_p true and *i_p set when str is not empty and made only of
 * "-0123456789"; the value saturates at the int range.  0, or 1 for invalid
 * pointers. */
TOV_API int tov__str_get_int(const char *str, int *i_p, bool *is_int_p);
/* The same for a 64-bit long. */
TOV_API int tov__str_get_long(const char *str, long *l_p, bool *is_long_p);
/* The next word as an int: 3 when it has more than 19 bytes, 1 (with the
 * assertion record) when it is no integer. */
TOV_API int tov__str_get_int_adv(const char *str, int *i_p, const char **next_p);
/* Skips white space and copies the next word into ostr (ostr_len + 1 bytes).
 * 3 when the word is longer than ostr_len: ostr then holds its first
 * ostr_len bytes, terminated.  *next_p is the byte after the word, or the
 * terminator when nothing is left. */
TOV_API int tov__str_get_string(const char *p, char *ostr, int ostr_len, const char **next_p);
/* Skips single quotes at the cursor and copies up to the next single quote
 * or the end into ostr (ostr_len + 1 bytes); *next_p follows that quote.  3
 * when the text is longer than ostr_len (ostr holds its first ostr_len bytes,
 * terminated). */
TOV_API int tov__str_get_string_quote(const char *str, char *ostr, int ostr_len,
                                      const char **next_p);
/* The first non-white byte (a blank for a null p); a multibyte character
 * there writes the assertion record and gives its first byte.  Returns 0. */
TOV_API int tov__str_get_char(const char *p, char *ch_p, const char **next_p);
/* *next_p = the first non-white byte or the terminator; 3 for a null p. */
TOV_API int tov__str_skip_spaces(const char *p, const char **next_p);
/* True when str is a number: digits, a sign as the first byte, and with flag
 * 1 at most one '.' with at least two digits. */
TOV_API bool tov__str_check_num(const char *str, int flag);
/* Splits str in place at " ;,:." and reads up to max integers into ints;
 * *num_p their count.  1 when a token does not begin with an integer. */
TOV_API int tov__str_list_int(char *str, int max, int *ints, int *num_p);
/* Reads "(name = value)" at *cursor_p into name (name_len + 1 bytes, trimmed)
 * and value (value_len + 1 bytes) and moves the cursor behind the ')'.  0, also
 * at the end of the text (cursor unchanged, both texts empty); 1 for a
 * malformed group or a name or value longer than its buffer. */
TOV_API int tov__str_parse_group(const char **cursor_p, char *name, int name_len, char *value,
                                 int value_len);
/* Index of the keyword (list ended by null or "") equal to the first word of
 * str, or -1; *next = offset of the byte after the word and one blank. */
TOV_API int tov__str_find_keyword(const char *const *keywords, const char *str, int *next);
/* Copies the line at p (without its '\n') into buf and terminates it; 1 (with
 * the assertion record) for a line of max_line_len or more bytes.  *next_p
 * follows the '\n', null when nothing follows. */
TOV_API int tov__str_get_line_from_string(const char *p, char *buf, int max_line_len,
                                          const char **next_p);

/* ---- splitting and quoting ------------------------------------------------- */

/* Tokeniser with a saved position (per thread): tokens end at sep outside
 * quotes; quote characters are deleted in place.  An empty text when nothing
 * is left; null only when no text was ever given. */
TOV_API char *tov__str_tok(char *str, char sep);
/* Splits buf in place at every sep; *list_p a new array of the starts of all
 * pieces (free with TOV_FREE), *num_p their number.  1 for invalid list_p or
 * num_p; 2 on memory. */
TOV_API int tov__str_str2list(char *buf, char sep, char ***list_p, int *num_p);
/* Splits a copy of str at the characters of seps, trims each token and drops
 * the empty ones; a new array of new texts (tov__str_list_text_free).  2 or 1
 * on memory, with nothing returned. */
TOV_API int tov__str_list_text(const char *str, const char *seps, char ***list_p, int *num_p);
/* The same keeping empty tokens. */
TOV_API int tov__str_list_text_full(const char *str, const char *seps, char ***list_p,
                                    int *num_p);
/* The same, with every empty field between separators (and a leading one)
 * as an empty token. */
TOV_API int tov__str_list_complete_text(const char *text, const char *seps, char ***list_p,
                                        int *num_p);
/* The same into the shared list (not to be freed; the next call overwrites
 * it): texts of 5000 bytes or more, and more tokens than shared texts, give 1. */
TOV_API int tov__str_list_complete_text_noalloc(const char *text, const char *seps,
                                                char ***list_p, int *num_p);
/* Frees the shared list and, when num > 0, makes num texts of max_str_len + 1
 * bytes.  1 for max_str_len <= 0, 2 on memory. */
TOV_API int tov__str_list_complete_text_init(int num, int max_str_len);
/* Frees the non-null texts of the list and the list. */
TOV_API void tov__str_list_text_free(char **list, int num);
/* In place: quoted stretches lose their quotes (which become sep) and their
 * separators become repl.  Returns 0. */
TOV_API int tov__str_process_quote(char *buf, char quote, char sep, char repl, char escape);
/* Writes str in double quotes, with a backslash before each double quote,
 * into dst (2 * strlen (str) + 3 bytes); returns the index of the closing
 * quote. */
TOV_API int tov__str_add_quotes(const char *str, char *dst);
/* *out_p = a new copy of str without a first byte equal to pair[0] and a last
 * byte equal to pair[1] (pair null or empty: two double quotes); a null str
 * gives null.  0, or 2 on memory. */
TOV_API int tov__str_remove_braces(const char *str, char **out_p, const char *pair);
/* *out_p = a new copy of source with every s1 replaced by s2 (left to right,
 * not overlapping); an empty s1 gives a plain copy.  0, 1 for invalid
 * pointers, 2 on memory. */
TOV_API int tov__str_replace_subst(const char *source, const char *s1, const char *s2,
                                   char **out_p);

/* ---- numbers, dates and times to text -------------------------------------- */

/* Decimal text of value into str (12 bytes); *len_p its length.  Returns 0. */
TOV_API int tov__str_int2str(int value, char *str, int *len_p);
/* The same without a sign, for a value that is not negative. */
TOV_API int tov__str_int2str_abs(int value, char *str, int *len_p);
/* Fixed-point text of x with power decimals (0 to 18) rounded half away from
 * zero, into str (power + 22 bytes); cut_zeros removes trailing zeros and a
 * bare point.  0; 1 for an invalid str, a power out of range, or |x| >= 2^63
 * or not a number. */
TOV_API int tov__str_double2str(double x, int power, bool cut_zeros, char *str);
/* sprintf of x with fmt ("%.6f" for null) into buf (320 bytes; longer texts
 * are cut), then trailing zeros after the point and a bare point removed.
 * Returns 0. */
TOV_API int tov__str_put_double(double x, const char *fmt, char *buf);
/* The date of a time value in a static buffer (per thread): 0 gives "", -6
 * the text for "today", other negatives "??????"; otherwise formats 1
 * "%m/%d/%y", 2 "%d/%m/%y", 3 "%d %b %y", 4 "%y/%m/%d", 5 "%y%m%d", 6 "%x",
 * others "%d/%m/%Y", with %Y for %y when four_digit_year is set. */
TOV_API const char *tov__str_conv_date(int time, int format, bool four_digit_year);
/* The local time of day: format 1 "%I:%M %p", 3 "%I:%M:%S %p", 4 "%H:%M:%S",
 * 5 "%H%M%S", 6 "%X", others "%H:%M"; static buffer (per thread). */
TOV_API const char *tov__str_conv_time(int time, int format);

/* ---- growing text buffer ------------------------------------------------------ */

/* The formatted-append writers below refuse (1, one record, the record as
 * it was) a buffer whose len lies outside 0 .. alloc, or whose line is
 * missing while it claims room (or present while it claims none). */

/* Empties the text and keeps the buffer; a record without a buffer is
 * cleared.  0, or 1 for an invalid record. */
TOV_API int tov__str_reinit_sprintf(str_sprintf *rec);
/* Appends the printf-formatted text, whole whatever its length.  0; 1 for
 * invalid arguments or a format error; 2 when the buffer cannot grow (the
 * record is then freed and cleared). */
TOV_API int tov__str_add_sprintf(str_sprintf *rec, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
/* The same; max_len is the caller's estimate of the piece and limits
 * nothing. */
TOV_API int tov__str_add_sprintf_dynamic(str_sprintf *rec, int max_len, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

/* ---- Base64 and checksums -------------------------------------------------------- */

/* *out_str_p = a new zeroed buffer of 2 * in_len + 5 bytes with the Base64
 * text of the in_len bytes of in_buf, terminated, without line breaks.  0; 1
 * for invalid pointers; 2 when the size is not positive or on memory. */
TOV_API int tov__str_encode64(const char *in_buf, char **out_str_p, int in_len);
/* *out_buf_p = a new zeroed buffer of in_len + 5 bytes with the bytes of the
 * Base64 text (groups starting within the first in_len characters; a NUL at
 * the start of a group ends it), *out_len_p their number.  0; 1 for invalid
 * pointers, an illegal character (ERROR record) or a text ending inside a
 * group, with nothing returned; 2 when the size is not positive or on
 * memory. */
TOV_API int tov__str_decode64(const char *in_str, char **out_buf_p, int in_len, int *out_len_p);
/* Sum of the bytes taken as signed chars (32-bit, wrapping). */
TOV_API int tov__str_checksum_buf(const char *str);
/* Sum of the lower-cased bytes taken as signed chars. */
TOV_API int tov__str_checksum_lc(const char *str);
/* *cs_p = sum of byte i (signed) times the weight 7, 331, 551, 747, 991,
 * 2121, 3331, 7701, 8701, 9703 of i mod 10, wrapping.  0, or 1 for invalid
 * pointers. */
TOV_API int tov__str_checksum(const char *str, int *cs_p);

/* ---- wildcards --------------------------------------------------------------- */

/* True for null or empty, a '*' anywhere, or a leading '~'. */
TOV_API bool tov__str_is_wild(const char *pattern);
/* Case-insensitive match of text against wild, '*' standing for any run of
 * bytes; both shorter than 7000 bytes, else the assertion record and false. */
TOV_API bool tov__str_cmp_w(const char *text, const char *wild);
/* Filter match: null, empty or "*" matches all; "~expr" a regular
 * expression; a pattern with '*' tov__str_cmp_w; others equality ignoring
 * case. */
TOV_API bool tov__str_cmp_reg(const char *text, const char *pattern);

/* ---- special letters ------------------------------------------------------------ */

/* Fills the native forms of ohm, diameter, multiplication, micro and
 * plus-minus for the current modes; called by the language start.  0. */
TOV_API int tov__str_init_special_letters(void);
/* Copies in_str to out_str (2 * strlen (in_str) + 1 bytes), each native
 * special letter replaced by its portable code ("[:", "[{", "[}", "[<",
 * "[>").  0, or 1 for invalid pointers. */
TOV_API int tov__str_translate_special_letters(const char *in_str, char *out_str);
/* Copies in_str to out_str (strlen (in_str) + 1 bytes), each portable code
 * replaced by the native form.  0, or 1 for invalid pointers. */
TOV_API int tov__str_reverse_special_letters(const char *in_str, char *out_str);
/* tov__str_translate_special_letters, then tov__str_kanji2ascii on out_str;
 * in multibyte mode every remaining character of two bytes becomes '?'. */
TOV_API int tov__str_translate_replace_special_letters(const char *in_str, char *out_str);
/* In place, multibyte mode only: full-width digits and letters become '0'..'9'
 * and 'A'..'Z', the ideographic space a blank; *new_len_p (when valid) the
 * new length.  0, or 1 for an invalid str. */
TOV_API int tov__str_kanji2ascii(char *str, int *new_len_p);
/* True when p points at the ideographic space of the encoding mode. */
TOV_API bool tov__str_iskanjispace(const char *p);

TOV_END_DECLS

#ifdef __cplusplus
/* Internal: true while the mode byte is in single-byte mode. */
bool tov_str_single_byte(void);

/* Internal: a message key of this module's catalogue, wherever in the
 * module's files the text is written. */
#define TOV_STR_MSG(text) "@$@#tov/tov_str.cpp@$@#GENERAL@$@#" TOV_STR(__LINE__) "@$@#" text
#endif

#endif
