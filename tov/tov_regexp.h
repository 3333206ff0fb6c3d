/*
 * tov_regexp.h -- regular expressions.
 *
 * An expression is compiled into a small node program and matched by
 * backtracking.  The syntax is the classic one: "^" and "$" anchor at the
 * start and the end of the text, "." is any character, "[...]" a set of
 * characters ("[^...]" its complement; "a-z" a byte range; "]" or "-" first
 * and "-" last are members; "\" inside a set is an ordinary member), "(...)"
 * a group (at most nine), "|" separates alternatives, "*", "+" and "?" repeat
 * the atom before them, and "\" makes the next character a literal.  There
 * are no counted repeats and no named classes.  A repeat after a run of
 * literal characters applies to the last character alone ("ab*" is "a(b*)").
 *
 * In a multibyte language (tov_nls.h) the compiler and the matcher step over
 * whole characters: a starred double-byte character repeats whole, and the
 * second byte of a pair never matches a one-byte atom.  Whether the engine
 * works in bytes or in characters is taken once, at the first call of
 * tov__regexp_comp or tov__regexp_protect_str, and kept for the process.
 *
 * Compile errors are logged as INTERNAL records "tov_regexp: ...\n" (no error
 * sound) and give 13002; pointer faults give the assertion record and 13001.
 * Matching never fails with a status: a damaged program, or a backtracking
 * state that the memory manager cannot hold, gives a message and no match.
 * Every node offset is checked against the program's block as it is
 * followed ("tov_regexp: corrupted pointers\n" when it leads outside); with
 * a host memory manager, which cannot tell a block's size, the bound is the
 * largest program instead.
 *
 * A program keeps the bounds of its last match, so one match at a time runs
 * on a given program; different programs may be compiled and matched on
 * several threads.  The byte or character mode is process-wide.  The
 * string layer's "~" filters keep their last program per thread.
 */
#ifndef TOV_REGEXP_H
#define TOV_REGEXP_H

#include <stdbool.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_REGEXP_ERR 13001  /* invalid argument */
#define TOV_REGEXP_ERR_COMP 13002 /* invalid expression (the reason is logged) */

#define TOV_REGEXP_NSUBEXP 10
#define TOV_REGEXP_MAGIC 156

/*
 * A compiled expression: one block of the memory manager, owned by the
 * caller and freed with tov__mem_free (TOV_FREE).  After a successful match
 * entry 0 of startp/endp spans the whole match and entries 1-9 the groups in
 * the order of their opening parentheses; a group that took no part is null.
 * The bounds point into the matched text.  program[0] is the magic byte 156,
 * the nodes follow; the program holds at most 32,766 bytes.
 */
typedef struct prog {
    char *startp[TOV_REGEXP_NSUBEXP];
    char *endp[TOV_REGEXP_NSUBEXP];
    char regstart;  /* every match begins with this byte, or 0 */
    char reganch;   /* the expression begins with "^" */
    char *regmust;  /* a literal every match contains (inside program), or null */
    int regmlen;    /* its length */
    char program[1];
} prog;

/* Compiles expr into a new program (*prog_p; null on failure).  0, 13001
 * (invalid prog_p) or 13002 (null expression, invalid expression, too big a
 * program, or no memory: the reason is logged). */
TOV_API int tov__regexp_comp(const char *expr, prog **prog_p);

/* Matches text: *success is 1 when some part of it matches, and the bounds
 * are left in rx.  Returns 0, or 13001 for an invalid success pointer. */
TOV_API int tov__regexp_exec(prog *rx, const char *text, int *success);

/* Copies the text of group n (0 the whole match) of the last successful
 * match of `source` into dest, a buffer of `size` bytes; a group that took
 * no part gives the empty text.  13001 for invalid pointers, n outside 0-9,
 * or a group text of size - 1 characters or more. */
TOV_API int tov__regexp_get(prog *rx, const char *source, int n, char *dest, int size);

/* *is_special = true for "$", "(", ")", "*", "+", ".", "?", "[", "\", "]",
 * "^" and "|".  0, or 13001 for an invalid pointer. */
TOV_API int tov__regexp_special_char(char ch, bool *is_special);

/* Puts "\" before every special character of str, in place; str must hold
 * 2 * strlen(str) + 1 bytes.  0, or 13001 for an invalid pointer or when no
 * memory is left for the work copy. */
TOV_API int tov__regexp_protect_str(char *str);

/* Wraps str in "(" and ")", in place; str must hold strlen(str) + 3 bytes.
 * 0, or 13001 for an invalid pointer or when no memory is left for the copy. */
TOV_API int tov__regexp_parenthesize(char *str);

/* *success = 1 when a piece of the text file matches: the file is read in
 * pieces of at most 299 characters (a line, or a part of a longer line, with
 * its newline), each upper-cased before it is matched, so the expression
 * must be written for upper-case text.  0, or 13001 for invalid pointers or a
 * file that cannot be opened. */
TOV_API int tov__regexp_find_regexp_in_file(prog *rx, const char *path, int *success);

TOV_END_DECLS

#ifdef __cplusplus
/* Internal, for tests: forgets the byte or character mode, so that the next
 * compilation takes it again from the current language. */
void tov_regexp_test_reset_mode(void);
/* Internal, for tests: with on, the matcher runs the plain recursive form of
 * its rules (one C call per node, for short texts only) that the explicit
 * backtracking stack must agree with. */
void tov_regexp_test_recursive(bool on);
#endif

#endif
