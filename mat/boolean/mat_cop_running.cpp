/*
 * mat_cop_running.cpp -- the record of the running operand array.
 */
#include "mat/boolean/mat_cop_running.h"

static thread_local mat_cop_running running;

void mat_cop_set_running(cont_op *cont_op, int num)
{
    running.cont_op = cont_op;
    running.num = num;
}

const mat_cop_running *mat_cop_get_running(void) { return &running; }
