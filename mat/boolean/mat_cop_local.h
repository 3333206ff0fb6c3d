/*
 * mat_cop_local.h -- the fast paths of local differences (internal).
 *
 * A board plane is one island with thousands of holes kept in the indexed
 * hierarchy form (is_inh set and a hole index).  Subtracting one small
 * shape from it through the full engine would rebuild every edge, so the
 * engine pass first offers every two-operand subtraction {CONT contour,
 * any op} {shape, op 3} to one of two fast paths, chosen by the setup's
 * local_diff:
 *
 *  - 0, the hole fast path: a shape lying inside the contour, 10 units or
 *    more from every hole, becomes a new hole of a new contour (a copy of
 *    the operand's records plus the hole); the hole index moves to the new
 *    contour, the operand's contour keeps its records and loses the index.
 *  - set, the indexed local difference: the operand's contour is changed
 *    in place, re-running the engine only over the holes the shape
 *    touches; the result is that contour (the operand array keeps pointing
 *    at it, also when its block moved while growing).
 *
 * A fast path either gives the result or declines (*cres_p null, the
 * operands as they were) and the full pass runs.  A main-island hole
 * appended behind trailing islands would read as a hole of the last of
 * them, so no step ever appends there: the hole fast path declines for a
 * contour with trailing islands, and the local difference lifts them off
 * while its steps run on the main island, cuts the shape out of those it
 * reaches (they lie in holes of the main island, apart from its material)
 * and puts them back behind; a ring-shaped operand, whose hole pass may
 * end in one full difference of the whole contour, declines there.  A
 * failing step of the local difference restores the operand's contour
 * record for record in its own block, without a hole index, and returns
 * the step's status, so that the driver's next try runs the full engine on
 * it; the caller's contour is never released.
 *
 * Statuses: 0; 21001 a failed check (INTERNAL record); 21002 exhausted
 * memory; 19001 a preserved record array that is not a contour or checked
 * polygon; callees' statuses traced and passed up.
 */
#ifndef MAT_COP_LOCAL_H
#define MAT_COP_LOCAL_H

#include "mat/boolean/mat_cop.h"

/* Offers the array to the fast path that the setup selects; *done 1 when
 * it gave the result in *cres_p, 0 when it declined. */
int mat_cop_fast_paths(cont_op *cont_op, int num, mat_cont_struc **cres_p, const cop_setup *setup, int *done);

/* The two paths themselves: *cres_p null when they decline. */
int mat_cop_hole_fast_path(cont_op *cont_op, int num, mat_cont_struc **cres_p);
int mat_cop_local_diff(cont_op *cont_op, int num, mat_cont_struc **cres_p, const cop_setup *setup);

/* ---- statistics and test hooks ---- */

typedef struct mat_cop_local_stats {
    long long offered;  /* arrays offered to a fast path */
    long long taken;    /* results given */
    long long declined; /* declined (the full pass ran) */
    long long trailing; /* of those, declined for trailing islands */
    long long trailing_cuts; /* results that cut trailing islands too */
    long long restores; /* failed steps whose contour was restored */
    long long preserves; /* contours preserved before a touching step */
} mat_cop_local_stats;
mat_cop_local_stats *mat_cop_local_stats_get(void);

/* The n-th shape step or hole pass from now (1 the next) fails with 21001
 * after it has changed the contour; 0 switches the hook off. */
void mat_cop_local_fail_step(int n);

#endif
