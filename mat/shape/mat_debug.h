/*
 * mat_debug.h -- human-readable dumps of geometry records for diagnosis.
 *
 * Every entry point appends to the text file "mat_debug.out" in the
 * library's temporary folder (the folder named by AMBRIX_TMP when it is
 * set, else /tmp).  The file is opened before and closed after each call,
 * so each dump is in the file when the call returns.  It is opened for
 * appending without following a symbolic link, created with mode 0600, and
 * refused unless it is a regular file owned by the user with one link.
 *
 * Layout: a block opens and closes with a line of 33 dashes; records are
 * indented by 3 spaces and their fields by 6; lengths and points show the
 * integer value and the value in inches ("%f\"", 10,160,000 units to the
 * inch), printed with a "." decimal point whatever the process locale.
 *
 * Statuses: 0; 28001 when the dump file cannot be opened or closed, or for
 * a bad memo pointer (an INTERNAL record names the failed check; a file
 * that cannot be opened gets nothing written and the next call tries
 * again).  Not re-entrant: the stream, its open count and the indentation
 * level are module state.
 */
#ifndef MAT_DEBUG_H
#define MAT_DEBUG_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_DEBUG_ERR 28001

/* A MAT_SHAPE block: the shape's kind and its fields; a CONT shape's
 * contour follows as its records, indented by 3 more.  A null pointer
 * writes the line "NULL POINTER". */
TOV_API int mat__debug_write_shape(const shape *shp);

/* A MAT_SHAPE_CONT block of the contour or polygon whose record 0 is
 * `cont`, at quarter scale: the integers of LIM values and of points are
 * divided by 4 (toward zero), the inches are those of the stored values.
 * The records written are those counted by the header (nrec) or the
 * polygon (nedge + 2), never more than its allocated count. */
TOV_API int mat__debug_write_cont_mm(const mat_cont_struc *cont);

/* One line "MEMO - " followed by the text. */
TOV_API int mat__debug_write_memo(const char *memo);

TOV_END_DECLS

#endif
