/*
 * mat_cop_call.h -- the state of one running call of the boolean engine's
 * driver (mat__cop_do, the two-contour functions, the raster contourizer
 * run as the last try).
 *
 * Each call owns one record: the running operand array and its count (what
 * the operand dump writes), the operand marks, the try counter, the
 * progress of the retry preprocessing, the private-copy flag and the error
 * record.  Calls nest (a fast path may run a whole inner call while the
 * outer one is between two passes): entering a call pushes a fresh record,
 * leaving it pops back to the caller's, so an inner call never changes the
 * outer call's tries, marks or error record.  Outside any call a
 * thread-level record stands in, so code that records operands outside a
 * driver call (a test, the raster contourizer called directly) has a place
 * to write.
 *
 * Records are per thread; the engine itself is used by one thread at a
 * time.
 */
#ifndef MAT_COP_CALL_H
#define MAT_COP_CALL_H

#include <stdio.h>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_int.h"

/* One entry of the error record: a POINT, SEG or CURVE shape with integer
 * coordinates and a mask of reasons (1 an unpaired critical point, 2 an
 * edge whose classification conflicted). */
typedef struct mat_cop_err_entry {
    struct shape where;
    int reason;
} mat_cop_err_entry;

typedef struct mat_cop_call {
    cont_op *ops;           /* the running operand array (the caller's) */
    int num;                /* and its count */
    int try_num;            /* mat_cop_try: failed tries so far, 0 to 9 */
    int num_duplicates;     /* operands marked by the duplicate removal */
    char merged;            /* the stroke merge has run in this call */
    int shift;              /* the next shift number (from 1) */
    char private_copy;      /* operand 0 holds a contour the driver frees */
    char err_on;            /* the error record is active */
    mat_cop_err_entry *err; /* mat_cop_err_cps */
    int err_num;
    int err_alloc;
    mat_cop_marks marks;    /* this call's operand marks (saved while an inner call runs) */
    struct mat_cop_call *outer; /* the call this one runs inside, or null */
} mat_cop_call;

/* The innermost running call of this thread (the thread-level record when
 * no call runs); never null. */
mat_cop_call *mat_cop_current_call(void);

/* Records the running operand array and count in the current call's record
 * (the raster contourizer and every driver entry do this at their start). */
void mat_cop_set_running(cont_op *ops, int num);

/* Enters a new call: *call becomes the current record (its fields reset,
 * the caller's marks saved in it and the thread's marks emptied).  Must be
 * paired with mat_cop_call_leave on every exit. */
void mat_cop_call_enter(mat_cop_call *call);

/* Leaves the current call: frees its marks and restores the record and
 * marks of the call it ran inside.  The call's error record is freed, or,
 * with keep_err set (a call that failed for good), kept inactive in the
 * thread-level record, where it stays readable (mat_cop_err_print outside
 * any call) until the next call enters. */
void mat_cop_call_leave(mat_cop_call *call, int keep_err);

/* ---- the error record of the current call ---- */

/* Empties the error record and switches it on or off. */
void mat_cop_err_reset(int on);

/* Switches the error record on or off, keeping its entries. */
void mat_cop_err_set_active(int on);

/* Adds a point (reason 1): coordinates rounded half away from zero; an
 * equal entry only gets the reason bit.  21002 when the list cannot grow. */
int mat_cop_err_add_point(double x, double y, int reason);

/* Prints the error record at log level 0 (coordinates in inches). */
void mat_cop_err_print(void);

/* ---- the operand dump ---- */

/* Writes the operands to the fixed file "mat_cop" of the temporary folder
 * (replacing it).  The file is opened without following a link, mode 0600,
 * and must be a regular file of this user; otherwise the INTERNAL record
 * "fp != ((void *)0)" is written with the error sound and nothing else
 * happens. */
void mat_cop_dump_operands(const cont_op *ops, int num);
/* The record lines of a contour or checked polygon (checked by the
 * caller) as the operand dump writes them, without its "C" and "E". */
void mat_cop_dump_records(FILE *fp, const mat_cont_struc *contour);

/* ---- the engine's busy flag ---- */

/* Set while an engine pass or mat__cop_edges_to_cont holds the engine's
 * graphs; a second user meeting it fails with 21001. */
int mat_cop_engine_busy(void);
void mat_cop_set_engine_busy(int on);

#endif
