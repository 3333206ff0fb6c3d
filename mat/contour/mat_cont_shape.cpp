/*
 * mat_cont_shape.cpp -- polygons and contours of shapes.
 */
#include "mat/contour/mat_cont_shape.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

int mat__cont_circle(const mat_circle *circle, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(circle, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(poly_p, MAT_CONT_ERR_ARG);
    /* The circle's start and quarter points must be coordinates. */
    long long r = llabs((long long)circle->r);
    TOV_CHECK(llabs((long long)circle->pc.x) + r <= INT_MAX && llabs((long long)circle->pc.y) + r <= INT_MAX,
              "abs(circle->pc.x) + abs(circle->r) <= INT_MAX && abs(circle->pc.y) + abs(circle->r) <= INT_MAX",
              MAT_CONT_ERR_ARG);
    mat_cont_struc *poly = NULL;
    TOV_TRY(mat__poly_create(3, &poly));
    mat_cont_struc edge;
    memset(&edge, 0, sizeof(edge));
    MAT_REC_SET_TYPE(&edge, MAT_CONT_TYPE_CURVE);
    edge.e.curve.ps.x = circle->pc.x - circle->r;
    edge.e.curve.ps.y = circle->pc.y;
    edge.e.curve.pe = edge.e.curve.ps;
    edge.e.curve.pc = circle->pc;
    edge.e.curve.flags = MAT_CURVE_CW_BIT;
    int st = mat__poly_add_edges(&poly, &edge, 1);
    if (st == 0)
        st = mat__poly_close(poly);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        mat__poly_free(poly);
        return st;
    }
    *poly_p = poly;
    return 0;
}
