/*
 * mat_poly_thin.cpp -- whether a polygon is too thin to see: every edge
 * inside a round-capped stroke laid along a diagonal of its box, measured
 * by the distance dispatcher.
 */
#include <string.h>

#include "mat/query/mat_dist.h"
#include "mat/shape/mat_poly_edit.h"
#include "tov/tov_assert.h"

#define ERR_ARG 20001

/* The widest half width whose width word 2 * tol still fits. */
#define MAX_TOL 1073741823

namespace {

/* *thin = whether every edge lies inside the stroke. */
int thin_along(const mat_cont_struc *poly, const shape *stroke, bool *thin)
{
    *thin = true;
    const int n = poly->e.poly.nedge;
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = &poly[2 + i];
        const int t = MAT_REC_TYPE(e);
        TOV_CHECK(t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE,
                  "edge->flags.type == 3 || edge->flags.type == 4", ERR_ARG);
        const shape edge = mat_edge_shape(e);
        mat_dist d;
        TOV_TRY(mat__dist(stroke, &edge, &d, DIST_MODE_FULL));
        if (d.inclusion != MAT_DIST_INC_2_IN_1) {
            *thin = false;
            return 0;
        }
    }
    return 0;
}

} // namespace

int mat__poly_invisible(const mat_cont_struc *poly, int tol, unsigned char *ok_p)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(ok_p), "((unsigned int)(poly) > 1000) && ((unsigned int)(ok_p) > 1000)",
              ERR_ARG);
    TOV_CHECK(tol > 0, "tol > 0", ERR_ARG);
    TOV_CHECK(tol <= MAX_TOL, "tol <= 1073741823", ERR_ARG);
    TOV_CHECK(MAT_REC_TYPE(&poly[0]) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(&poly[1]) == MAT_CONT_TYPE_LIM &&
                  poly->e.poly.nedge >= 0,
              "(((mat_cont_struc *) (poly))->flags.type) == 1 && (((mat_cont_struc *) ((poly)+1))->flags.type) == 2",
              ERR_ARG);
    *ok_p = 0;
    if (poly->e.poly.nedge == 0) {
        *ok_p = 1;
        return 0;
    }
    const limits &l = poly[1].e.lim.limits;
    shape stroke;
    memset(&stroke, 0, sizeof stroke);
    stroke.type = MAT_SHAPE_LINE;
    stroke.s.line.seg.ps = {l.x_min, l.y_min};
    stroke.s.line.seg.pe = {l.x_max, l.y_max};
    stroke.s.line.w = MAT_W_MAKE(tol, MAT_CAP_ROUND);
    bool thin = false;
    TOV_TRY(thin_along(poly, &stroke, &thin));
    if (!thin) {
        stroke.s.line.seg.ps = {l.x_max, l.y_min};
        stroke.s.line.seg.pe = {l.x_min, l.y_max};
        TOV_TRY(thin_along(poly, &stroke, &thin));
    }
    *ok_p = thin ? 1 : 0;
    return 0;
}
