/* Point containment on bad arguments and damaged contours. */
#include <gtest/gtest.h>

#include "mat/mat_query.h"
#include "mat/mat_trans.h"
#include "mat_test_fixtures.h"
#include "mat_test_log.h"

/* A null result pointer is refused with its own check, nothing written. */
TEST(QueryPtBad, NullResultPointer)
{
    log_clear();
    mat_cont_struc *p = fx_rect(0, 0, 10, 10, true);
    point q = {5, 5};
    EXPECT_EQ(mat__query_point_in_cont_poly(p, &q, nullptr), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(in_p) > 1000)"), 1);
    q = {50, 50}; /* outside the box: refused just the same */
    EXPECT_EQ(mat__query_point_in_cont_poly(p, &q, (int *)(uintptr_t)16), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(in_p) > 1000)"), 2);
    mat__cont_free(p);
}
