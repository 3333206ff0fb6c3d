/*
 * mat_cop_int.h -- module-internal declarations of the boolean engine: the
 * default setup and accuracy, the operand marks, and the retry
 * preprocessing that cleans or moves an operand array between tries.
 *
 * Statuses: 0; 21001 a failed check (an INTERNAL record with its text);
 * 21002 a work array that cannot grow; a callee's status (the contour
 * module's limits and transforms) traced and passed up unchanged.
 */
#ifndef MAT_COP_INT_H
#define MAT_COP_INT_H

#include "mat/boolean/mat_cop.h"

/* ---- precision ---- */

/* The process-wide default setup itself (not a copy): what a call without
 * a setup uses. */
cop_setup *mat_cop_default(void);
/* 0 normal precision, 1 ultra-high. */
int mat_cop_accuracy(void);

/* ---- operand marks ----
 * One byte per operand of the running call, nonzero when the engine pass
 * leaves the operand out; the value says why.  num_ignored always equals
 * the number of nonzero entries among the running call's operands: every
 * step adds exactly the operands that it newly marks.  A mark is never
 * cleared during a call.  Per thread. */
#define MAT_COP_IGN_NONE 0
#define MAT_COP_IGN_NO_AREA 1   /* no area: an op-2 operand of this kind empties the result */
#define MAT_COP_IGN_DUPLICATE 2 /* an equal stroke later in the array decides */
#define MAT_COP_IGN_MERGED 3    /* merged into the stroke before it */

typedef struct mat_cop_marks {
    unsigned char *ignored; /* mat_cop_ignored */
    int alloc;              /* entries allocated (never shrinks) */
    int num_ignored;        /* mat_cop_num_ignored */
} mat_cop_marks;

mat_cop_marks *mat_cop_op_marks(void);

/* Makes the mark array hold at least num entries (grown, never shrunk;
 * new entries are 0).  21002 with "((unsigned int)(_new_buf) > 1000)". */
int mat_cop_marks_reserve(int num);

/* ---- operand records ---- */

/* The operand array of a two-contour call, a op_a then b op_b: both
 * records zeroed, then typed CONT on the given contours with the given op
 * codes (MAT_COP_OP_*).  The contours stay the caller's: nothing is
 * copied, and an engine call on the array may move them in place, so a
 * caller that needs them unchanged passes copies. */
void mat_cop_two_conts(cont_op ops[2], mat_cont_struc *a, int op_a, mat_cont_struc *b, int op_b);

/* ---- retry preprocessing (all in place on the caller's array) ---- */

/* Before the first try: clears the first num marks and marks every
 * operand without area (POINT, SEG and CURVE always; LINE and ARC of half
 * width 0; CIRCLE and SQUARE with r <= 0; RECT with a side <= 0; CONT whose
 * box has a side <= 0, the empty contour included, or that holds no
 * island).  The count is stored
 * in num_ignored.  A contour whose limits cannot be read: that status. */
int mat_cop_mark_no_area(cont_op *cont_op, int num);

/* Try 1: marks every LINE operand that an equal stroke later in the array
 * (same width word, same or swapped ends) makes superfluous, and returns
 * how many it newly marked in *num_marked (num_ignored is left to the
 * caller).  Equal strokes are duplicates when their ops are equal or both
 * are 1 or 3; the starting operand counts as op 1 and is only dropped when
 * the operand that then starts the result has op 1.  21002 with
 * "((unsigned int)(mid_p_array) > 1000)" when the work list cannot be
 * allocated. */
int mat_cop_remove_duplicates(cont_op *cont_op, int num, int *num_marked);

/* Once per call: merges LINE operands that continue each other along one
 * line into the first of the two and marks the second; *num_merged gets the
 * count and "Contourization params: %d %d GL" is logged (arrays of at least
 * two operands).  Op-2 strokes merge only when they are duplicates; a
 * starting operand merges only where the union is what the array means. */
int mat_cop_merge_strokes(cont_op *cont_op, int num, int *num_merged);

/* Shift number k >= 1: moves every operand by a small offset that runs back
 * and forth along the rows of the shift table, logging "Contourization
 * params: #%d %d %d %d SK".  Arrays of fewer than two operands are left
 * alone.  A shift that would carry any coordinate (arc centres included)
 * beyond +-2147483647 moves nothing and returns 21001. */
int mat_cop_shift(cont_op *cont_op, int num, int k);

/* Row of the shift table for shift number k and num operands: start s,
 * step d, bound b. */
void mat_cop_shift_row(int num, int k, int *s, int *d, int *b);

/* The driver's error record: printed and cleared at the start of a
 * stroke-merge or shift try when it is active and not empty. */
int mat_cop_err_flush(void);

/* Whether the driver's error record is active (the driver switches it on
 * while MAT_COP_ERR_DEBUG is "1"); while it is, a classification conflict
 * is recorded and the pass goes on. */
int mat_cop_err_active(void);
/* Records an edge in the error record with a reason bit (2: a
 * classification conflict).  Nothing happens while the record is not
 * active. */
struct local_edge;
int mat_cop_err_add_edge(const struct local_edge *edge, int reason);

/* The debugging flag the driver sets after a failed try while
 * MAT_COP_ERR_DEBUG is defined: later passes write extra check records.
 * Per thread. */
int mat_cop_err_debug(void);
void mat_cop_set_err_debug(int on);

#endif
