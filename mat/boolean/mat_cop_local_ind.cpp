/*
 * mat_cop_local_ind.cpp -- the indexed local difference (declines until
 * the contour module's indexed hierarchy operations are in).
 */
#include "mat/boolean/mat_cop_local.h"

#include "tov/tov_assert.h"

void mat_cop_local_fail_step(int n)
{
    (void)n;
}

int mat_cop_local_diff(cont_op *cont_op, int num, mat_cont_struc **cres_p, const cop_setup *setup)
{
    (void)num;
    (void)setup;
    TOV_CHECK(TOV_PTR_OK(cont_op) && TOV_PTR_OK(cres_p),
              "((unsigned int)(cont_op) > 1000) && ((unsigned int)(cres_p) > 1000)", MAT_COP_ERR_ARG);
    *cres_p = nullptr;
    return 0;
}
