/*
 * mat_cop_setup.cpp -- the boolean engine's default setup and precision.
 *
 * The default record and the accuracy flag are process-wide: a precision
 * switch made on one thread reaches every later call that passes no setup.
 * Only the two tolerances and the flag ever change.
 */
#include "mat/boolean/mat_cop.h"

#include "mat/boolean/mat_cop_int.h"
#include "tov/tov_assert.h"

#define ERR_ARG MAT_COP_ERR_ARG

/* Tolerances of the two precisions. */
#define NORMAL_SIMPLIFY_TOL 254
#define NORMAL_ARC_TOL 20
#define ULTRA_SIMPLIFY_TOL 0
#define ULTRA_ARC_TOL 1

static cop_setup cop_default = {
    0,                      /* first_op */
    2147483647,             /* end_op */
    2147483647,             /* cb_period */
    nullptr,                /* cb */
    1,                      /* grid */
    {30, 30, 10000, 30},    /* quanta */
    0,                      /* print_index */
    0,                      /* print_graph */
    NORMAL_SIMPLIFY_TOL,    /* simplify_tol */
    NORMAL_ARC_TOL,         /* arc_tol */
    0,                      /* local_diff */
};

static unsigned char cop_accuracy = 0;

cop_setup *mat_cop_default(void)
{
    return &cop_default;
}

int mat_cop_accuracy(void)
{
    return cop_accuracy;
}

int mat__cop_default_setup(cop_setup *cop_setup)
{
    TOV_CHECK_PTR(cop_setup, ERR_ARG);
    *cop_setup = cop_default;
    return 0;
}

int mat__cop_set_ultra_hi_prec(void)
{
    cop_default.simplify_tol = ULTRA_SIMPLIFY_TOL;
    cop_default.arc_tol = ULTRA_ARC_TOL;
    cop_accuracy = 1;
    return 0;
}

int mat__cop_set_normal_prec(void)
{
    cop_default.simplify_tol = NORMAL_SIMPLIFY_TOL;
    cop_default.arc_tol = NORMAL_ARC_TOL;
    cop_accuracy = 0;
    return 0;
}

int mat__cop_get_accuracy(int *accuracy)
{
    TOV_CHECK_PTR(accuracy, ERR_ARG);
    *accuracy = cop_accuracy;
    return 0;
}

int mat__cop_set_accuracy(int accuracy)
{
    return accuracy != 0 ? mat__cop_set_ultra_hi_prec() : mat__cop_set_normal_prec();
}
