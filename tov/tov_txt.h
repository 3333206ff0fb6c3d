/*
 * tov_txt.h -- a caller's record read from and written to a keyword text
 * file, driven by a table of field descriptors.
 *
 * File grammar (one item per line; blanks and tabs around a line are
 * ignored; lines end in LF or CR LF):
 *   # comment            also ignored: a line of fewer than two bytes with
 *                        its line end (an empty line)
 *   name=value           a scalar member (name and value trimmed; the value
 *                        is everything after the first "=")
 *   name {               opens the block of an array element or a nested
 *                        record; it holds lines of the member's elem_fields
 *   }                    closes the current block
 * Names are compared without regard to case.  A scalar name the table does
 * not know is skipped with a warning; a block name it does not know is
 * skipped whole, blocks nested in it included, with an error record.
 *
 * Writer layout: each line is indented by the caller's indent plus 4 per
 * block level; scalars are "name=value"; every array or nested-record
 * member is preceded by an empty line, each element is "name {", its
 * lines, "}", and at indent 0 each element is followed by an empty line.
 * Texts and option keywords are written whole.  Doubles are written with
 * "%.16lg", so they read back to 16 significant digits, not bit for bit.
 *
 * Case rule (case_mode): 0 lower-cases, 1 upper-cases, 2 keeps; it applies
 * to text members when reading and writing and to option keywords when
 * writing.  Another value fails with 6001 when it is applied.
 *
 * In Japanese with Shift-JIS as the native encoding, values read are
 * converted from the stored EUC-JP, and text members are written back in
 * EUC-JP.
 *
 * Statuses: 6001 bad argument, bad value or failed read or write; 6003 the
 * file cannot be opened; 6004 a fixed array with more elements than it
 * holds (inside a read; the read itself then gives 6001).
 *
 * The reader sets every member to its default first and does not free what
 * a record held before: pass a fresh record.  The elements of growing
 * arrays are allocated through the memory manager and belong to the caller
 * (TOV_FREE).  The work state belongs to each call, so reads and writes may
 * run on several threads (the tracked streams of the simple forms are the
 * file layer's, see tov_api.h).
 */
#ifndef TOV_TXT_H
#define TOV_TXT_H

#include <stdio.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_TXT_ERR 6001
#define TOV_TXT_ERR_LINE 6002 /* a line that is not name=value (skipped) */
#define TOV_TXT_ERR_OPEN 6003
#define TOV_TXT_ERR_FULL 6004

/* Kinds of members. */
typedef enum txt_field_type {
    TOV_TXT_INT = 0,         /* int, "%d" */
    TOV_TXT_DOUBLE = 1,      /* double, read "%lf", written "%.16lg" */
    TOV_TXT_OPTION = 2,      /* int, written as the keyword of its option */
    TOV_TXT_STRING = 3,      /* text buffer of `size` bytes */
    TOV_TXT_ARRAY = 4,       /* growing array: element pointer, count at num_addr */
    TOV_TXT_FIXED_ARRAY = 5, /* at most num_opts elements inside the record */
    TOV_TXT_RECORD = 6,      /* nested record */
    TOV_TXT_SELECT = 7,      /* int choosing one of the num_opts descriptors after it */
    TOV_TXT_CHAR_OPTION = 8  /* char, written as the keyword of its option */
} txt_field_type;

/* One option of types 2, 7 and 8. */
typedef struct opts {
    int value;
    const char *str; /* its keyword */
} opts;

/*
 * One member's descriptor; a table ends with a descriptor whose name is
 * null.  Addresses are taken in a model record of the caller's type: a
 * member lies at field_addr - base_addr in every record.
 */
typedef struct fields {
    const char *name;
    int type;                   /* txt_field_type */
    const char *def_value;      /* spelt as in a file (types 0-3, 7, 8) */
    void *field_addr;
    void *base_addr;
    int size;                   /* type 3: buffer size with its NUL; 4-6: element size */
    int num_opts;               /* types 2, 7, 8: options; type 5: most elements */
    const struct opts *opts;    /* types 2, 7, 8 */
    int (*check)(const char *value); /* optional; non-zero rejects a value text */
    void *num_addr;             /* types 4, 5: the element count (int) */
    const struct fields *elem_fields; /* types 4, 5, 6 */
} fields;

/* Opens a stream (mode "r" or "w"), or gives null. */
typedef FILE *(*tov_txt_fopen_rtn)(const char *path, const char *mode);
/* Closes a stream: 0 on success.  The error close's result is ignored. */
typedef int (*tov_txt_fclose_rtn)(FILE *fp);
/* Sees every raw line; non-zero ends the current block level (at the top,
 * the file) with success. */
typedef int (*tov_txt_line_cb)(const char *line);
/* Called after each element block; non-zero ends the current level. */
typedef int (*tov_txt_entry_cb)(void *element);

/* Reads the file into rec.  0; 6003 ("Unable to open file for read"), 6001
 * for bad arguments or any failure of the reading ("Error during read
 * operation"; the stream is then closed with fclose_err_rtn) or of
 * fclose_rtn.  line_cb may be null. */
TOV_API int tov__txt_read(const char *path, void *rec, const fields *fields,
                          tov_txt_fopen_rtn fopen_rtn, tov_txt_fclose_rtn fclose_rtn,
                          tov_txt_fclose_rtn fclose_err_rtn, tov_txt_line_cb line_cb,
                          int case_mode);
/* The same with an element callback (may be null). */
TOV_API int tov__txt_read2(const char *path, void *rec, const fields *fields,
                           tov_txt_fopen_rtn fopen_rtn, tov_txt_fclose_rtn fclose_rtn,
                           tov_txt_fclose_rtn fclose_err_rtn, tov_txt_line_cb line_cb,
                           tov_txt_entry_cb entry_cb, int case_mode);
/* tov__txt_read with the tracked streams of the file layer. */
TOV_API int tov__txt_read_simple(const char *path, void *rec, const fields *fields,
                                 tov_txt_line_cb line_cb, int case_mode);

/* Writes rec.  0; 6003 ("Unable to open file for write"); 6001 for bad
 * arguments or the writer's status after "Error during write operation"
 * (the stream closed with fclose_err_rtn); or fclose_rtn's non-zero result
 * after the same record. */
TOV_API int tov__txt_write(const char *path, const void *rec, const fields *fields,
                           tov_txt_fopen_rtn fopen_rtn, tov_txt_fclose_rtn fclose_rtn,
                           tov_txt_fclose_rtn fclose_err_rtn, int indent, int case_mode);
/* tov__txt_write with the tracked streams and indent 0. */
TOV_API int tov__txt_write_simple(const char *path, const void *rec, const fields *fields,
                                  int case_mode);

TOV_END_DECLS

#endif
