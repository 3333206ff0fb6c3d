/*
 * mat_decompose_fill.cpp -- the fill-line engine of the decomposition.
 *
 * Not built yet: the engine answers 920001 for every island except the
 * case whose result is known without it (type 4 without strokes keeps
 * nothing), so the driver's callers get a clear failure.
 */
#include "mat/fill/mat_decompose_int.h"

#include "tov/tov_assert.h"
#include "tov/tov_log.h"

int mat_decompose_fill_engine(const mat_cont_struc *island, char flag, int type, const dec_setup *setup,
                              poly_list *list)
{
    (void)flag;
    TOV_CHECK(TOV_PTR_OK(island) && (mat_cont_is_cont(island) || mat_cont_is_poly(island)),
              MAT_CONT_OR_POLY_TEXT("island"), MAT_DEC_ERR_ARG);
    TOV_CHECK_PTR(list, MAT_DEC_ERR_ARG);
    TOV_CHECK_PTR(setup, MAT_DEC_ERR_ARG);
    /* Type 4 keeps only the outlines of the cut strokes: none without a
     * stroke size. */
    if (type == MAT_DEC_TYPE_STROKES && setup->stroke_size <= 0)
        return 0;
    tov__log_assert("fill-line engine available", __FILE__, __LINE__);
    return MAT_DEC_ERR_ARG;
}
