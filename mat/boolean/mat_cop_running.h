/*
 * mat_cop_running.h -- the boolean engine's record of the operands of the
 * call in progress (internal), which its debugging dump writes.  Every
 * entry that works on an operand array (the engine's driver, the fast
 * contourizer) records it here on entry.  Per thread.
 */
#ifndef MAT_COP_RUNNING_H
#define MAT_COP_RUNNING_H

#include "mat/boolean/mat_cop.h"

typedef struct mat_cop_running {
    struct cont_op *cont_op; /* the running operand array (the caller's) */
    int num;          /* its count */
} mat_cop_running;

/* Records the running operands. */
void mat_cop_set_running(cont_op *cont_op, int num);
/* The record of the last call on this thread. */
const mat_cop_running *mat_cop_get_running(void);

#endif
