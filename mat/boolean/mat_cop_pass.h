/*
 * mat_cop_pass.h -- one engine pass over an operand array, and the loose
 * edges to contour conversion that uses the engine's graphs the same way
 * (internal).
 *
 * Statuses: 0; 21001 a failed check (an INTERNAL record with its text),
 * also when the engine's graphs are in use by another pass; 21002
 * exhausted memory; a callee's status passed up unchanged.
 */
#ifndef MAT_COP_PASS_H
#define MAT_COP_PASS_H

#include "mat/boolean/mat_cop.h"

/* One engine pass: folds the operands that are not left out (the current
 * call's marks) into the result graph in array order and chains the kept
 * edges into a new contour stored in *cres_p (null first, null on
 * failure).  cop_setup null: the default record itself.  The first operand
 * that is not left out starts the result when it is operand 0 or has op 1;
 * while nothing has started the result, op-2 and op-3 operands leave it
 * empty.  An op-2 operand left out for having no area empties the result
 * where it stands. */
int mat_cop_engine(cont_op *cont_op, int num, mat_cont_struc **cres_p, cop_setup *cop_setup);

/* Loose SEG and CURVE records (num of them) chained into a contour with its
 * island/hole hierarchy, stored in *cres_p.  Only closed loops survive,
 * with the drop rules, arc flattening and simplification of a boolean
 * result in the current precision.  21001 for bad pointers or an edge left
 * open; 19001 for a record that is neither a segment nor an arc. */
int mat__cop_edges_to_cont(mat_cont_struc *edges, int num, mat_cont_struc **cres_p);

/* ---- test hooks ---- */

/* Called at the start of every engine pass, before the pass builds its
 * graphs, with the number of the driver's try; a nonzero return fails the
 * pass with that status.  Null removes the hook. */
typedef int (*mat_cop_pass_hook)(int try_num, void *arg);
void mat_cop_set_pass_hook(mat_cop_pass_hook hook, void *arg);

/* Tries per driver call since the last reset, and how many calls needed
 * the last try (statistics for tests and benchmarks; they steer nothing). */
typedef struct mat_cop_try_stats {
    long long calls;
    long long tries;     /* failed tries summed over the calls */
    long long last_try;  /* calls that reached the last try */
} mat_cop_try_stats;
mat_cop_try_stats *mat_cop_tries(void);

#endif
