/*
 * mat_tsp_improve.cpp -- drill-path ordering: the improvement passes, the
 * crossing removal, the fixed ends and the finishing passes.
 *
 * For now each of them hands the tour on unchanged: a pass rebuilds the
 * route from the holes' index members and measures it.
 */
#include "mat/plan/mat_tsp_int.h"
#include "tov/tov_assert.h"

int mat_tsp_improve_pass(int pass, tsp_points *points, int n, int mode, rout *r)
{
    (void)pass;
    (void)mode;
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_rout_from_index(points, n, 0, 0, r));
    TOV_TRY(mat_tsp_rout_length(r, points, n));
    return 0;
}

int mat_tsp_uncross_pass(int n, tsp_points *points, rout *r)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_ASSERT(r->num <= n, MAT_TSP_ERR);
    return 0;
}

int mat_tsp_fix_ends(point start_pnt, point end_pnt, rout *r, tsp_points **points_p, int *num_p)
{
    (void)start_pnt;
    (void)end_pnt;
    TOV_CHECK_PTR(num_p, MAT_TSP_ERR);
    TOV_CHECK_PTR(points_p, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    return 0;
}

int mat_tsp_final_passes(const rout *r, tsp_points *points, int n, int fixed, rout *out)
{
    (void)fixed;
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    TOV_ASSERT(r->num > 0 && r->num <= n, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_set_index(points, n, r, 0, r->num - 1));
    TOV_TRY(mat_tsp_rout_copy(r, out));
    TOV_TRY(mat_tsp_rout_length(out, points, n));
    return 0;
}
