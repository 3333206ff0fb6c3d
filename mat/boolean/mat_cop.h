/*
 * mat_cop.h -- the boolean engine's operation records and its precision.
 *
 * A caller describes a boolean operation as an array of cont_op records,
 * combined in array order from an empty result: operand 0, when it is not
 * left out, starts the result whatever its op; otherwise the first op-1
 * operand that is not left out starts it, and op-2 and op-3 operands
 * before that one act on the empty result and change nothing.  Every later
 * operand is combined with the result by its own op; an op-2 operand
 * without area empties it.  The array stays the caller's; the engine's
 * retries may rewrite it in place (strokes merged or shifted, contours
 * moved), so a caller that needs its operands unchanged passes copies.
 *
 * In a result, holes lie in islands, islands run clockwise and holes
 * counter-clockwise as their records say.  Slivers go: a polygon whose
 * rounded vertices would turn it the other way round, and the wedge
 * between two sides that the engine takes for one line (slopes and
 * intercepts equal within 1e-6, so a wedge at most 1e-6 of its length
 * wide); a hole whose side runs so along its island's side from a shared
 * corner opens into the outline there; a needle less than a unit wide (two
 * sides turning back along each other through a tip of at most a unit per
 * axis) whose shorter side ends at an arc is cut off at that end, which
 * would otherwise lie within the one unit of the arc's end that the
 * intersection of a segment with an arc counts as a meeting.
 *
 * The engine may be tuned with a cop_setup.  One process-wide default
 * record holds the current precision: a call that passes no setup uses
 * that record itself, so a precision switch reaches every later such call
 * at once, while a copy taken earlier keeps the tolerances it was taken
 * with.
 *
 * Statuses: 0; 21001 a failed argument check (an INTERNAL record with the
 * check's text is written and the error sound plays); 21002 exhausted
 * memory.
 */
#ifndef MAT_COP_H
#define MAT_COP_H

#include <stdint.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_COP_ERR_ARG 21001
#define MAT_COP_ERR_MEM 21002

/* Operation codes of cont_op.op. */
#define MAT_COP_OP_UNION 1     /* add the operand to the result */
#define MAT_COP_OP_INTERSECT 2 /* keep what the result and the operand share */
#define MAT_COP_OP_DIFF 3      /* subtract the operand from the result */

/* One operand: LINE, CIRCLE, SQUARE, RECT, ARC or CONT (a contour or a
 * checked polygon); POINT, SEG and CURVE operands are accepted and left out
 * as having no area.  So are strokes of width 0, shapes of size 0 or less,
 * empty contours, and a contour or polygon that holds holes but no island
 * (damaged input: its holes lie in no material, so a union with it gives
 * the other operands, an intersection with it nothing).  A contour that
 * holds islands and also a hole outside all of them is not detected: the
 * engine would read the space about that hole as material; such a contour
 * is found by mat__cont_validate_control (kind 3) and must be mended
 * first. */
typedef struct cont_op {
    struct shape shape;
    int16_t op;
} cont_op;

/* Called after an operand has been combined: (operand index, number of
 * edges of the result graph). */
typedef void (*cop_cb)(int, int);

/* Engine setup; the built-in default is given after each field. */
typedef struct cop_setup {
    int32_t first_op;     /* 0: operands before it (but the first) are skipped */
    int32_t end_op;       /* 2147483647: the accumulation stops before it */
    int32_t cb_period;    /* 2147483647: least index distance between callbacks */
    cop_cb cb;            /* none */
    char grid;            /* 1: the result graph gets a 2-D box index */
    int32_t quanta[4];    /* 30, 30, 10000, 30: the box index's quanta */
    char print_index;     /* 0: log the box index's size after each operand */
    char print_graph;     /* 0: print the graphs when a pass fails */
    int32_t simplify_tol; /* 254 (0 in ultra-high precision) */
    int32_t arc_tol;      /* 20 (1 in ultra-high precision) */
    char local_diff;      /* 0: the hole fast path; else the indexed local difference */
} cop_setup;

/* Copies the current default setup into *cop_setup.  21001 for a pointer
 * of 1000 or less (nothing copied). */
TOV_API int mat__cop_default_setup(cop_setup *cop_setup);

/* Ultra-high precision: simplify_tol 0, arc_tol 1 in the default record,
 * accuracy 1.  Returns 0. */
TOV_API int mat__cop_set_ultra_hi_prec(void);

/* Normal precision: simplify_tol 254, arc_tol 20, accuracy 0.  Returns 0. */
TOV_API int mat__cop_set_normal_prec(void);

/* *accuracy = 0 (normal) or 1 (ultra-high).  21001 for a pointer of 1000
 * or less. */
TOV_API int mat__cop_get_accuracy(int *accuracy);

/* Ultra-high precision when accuracy is nonzero, else normal.  Returns 0. */
TOV_API int mat__cop_set_accuracy(int accuracy);

/* ---- operations ----
 *
 * mat__cop_do combines the num operands in order into a new contour stored
 * through res_cont_p (null is stored first; on success the caller owns the
 * contour and frees it with mat__cont_free).  cop_setup null: the default
 * record itself.  Up to ten tries: plain; without duplicate strokes; with
 * merged strokes; with the operands shifted by small offsets (the caller's
 * array is rewritten in place and shifts are not undone).  num <= 0 gives
 * an empty contour.  Returns 0, or after ten failures the last try's
 * status (the operands are then written to the dump file "/tmp/mat_cop");
 * 21001 for an invalid res_cont_p.  The environment switches
 * MAT_COP_DEBUG and MAT_COP_ERR_DEBUG ("1") write the operand dump per
 * pass and per failed try.  Calls may nest. */
TOV_API int mat__cop_do(cont_op *cont_op, int num, mat_cont_struc **res_cont_p, cop_setup *cop_setup);

/* The last try (the raster contourizer) works within the raster budget of
 * mat_blaze.h: on operands of a very large extent it coarsens its pixel
 * with a WARNING record, so it ends in a time bounded by the operands'
 * size rather than their extent. */

/* c1 op c2 (union, intersection, difference) as a two-operand array with
 * up to ten tries of shifts.  c2 must be a contour or a checked polygon
 * (21001 otherwise); c1 is met by the engine.  Both are moved in place by
 * the shifts.  After ten failures the status is 0 and *res_cont_p null:
 * callers test the result for null. */
TOV_API int mat__cop_union(mat_cont_struc *c1, mat_cont_struc *c2, mat_cont_struc **res_cont_p,
                           cop_setup *cop_setup);
TOV_API int mat__cop_intersect(mat_cont_struc *c1, mat_cont_struc *c2, mat_cont_struc **res_cont_p,
                               cop_setup *cop_setup);
TOV_API int mat__cop_diff(mat_cont_struc *c1, mat_cont_struc *c2, mat_cont_struc **res_cont_p,
                          cop_setup *cop_setup);

/* Releases an operand array a caller grew itself: the contour of every
 * CONT operand among the *num_cont_op_p counted ones, then the array; the
 * pointer becomes null and both counts 0.  Returns 0, or 19001 (nothing
 * touched) when any of the three pointers is invalid. */
TOV_API int mat__cop_free(cont_op **cont_op_p, int *num_cont_op_p, int *alloc_cont_op_p);

TOV_END_DECLS

#endif
