/*
 * mat_util.cpp -- edge and shape utilities of the polyline layer.
 */
#include "mat/path/mat_util.h"

#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"

int mat__util_segs_overlap(const mat_cont_struc *seg1, const mat_cont_struc *seg2, char *overlap)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2) && MAT_REC_TYPE(seg1) == MAT_CONT_TYPE_SEG &&
                  MAT_REC_TYPE(seg2) == MAT_CONT_TYPE_SEG && TOV_PTR_OK(overlap),
              "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000) && ((((mat_cont_struc *) "
              "(seg1))->flags.type) == 3) && ((((mat_cont_struc *) (seg2))->flags.type) == 3) && ((unsigned "
              "int)(overlap) > 1000)",
              MAT_UTIL_ERR_ARG);
    limits b1, b2;
    TOV_TRY(mat__trans_seg_limits(&seg1->e.seg, &b1));
    TOV_TRY(mat__trans_seg_limits(&seg2->e.seg, &b2));
    /* both boxes widened by the same amount: the gap may be twice it */
    const long long slack = 2LL * MAT_UTIL_SEGS_OVERLAP_WIDEN;
    *overlap = (char)((long long)b2.x_max + slack >= b1.x_min && (long long)b1.x_max + slack >= b2.x_min &&
                      (long long)b2.y_max + slack >= b1.y_min && (long long)b1.y_max + slack >= b2.y_min);
    return 0;
}
