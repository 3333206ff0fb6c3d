/*
 * mat_vec_borrow.cpp -- the distance and thinness measures that the loop
 * rules of the offset engine take from other subsystems, gathered in one
 * place.
 *
 * The contour distance dispatcher is not part of the library yet; until it
 * is, the measure below compares every edge pair of the two boundaries
 * (pairs whose boxes lie farther apart than the best distance so far are
 * passed over) and decides inclusion by point-in-polygon tests.  It answers
 * as the dispatcher's full modes do: the smallest boundary distance, the
 * intersect flag, and the inclusion of the first shape in the second (1),
 * of the second in the first (-1) or neither (0), with a negative distance
 * for an inclusion.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/boolean/mat_vec_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

namespace {

struct edge_ref {
    const mat_cont_struc *e;
    limits box;
};

limits box_of(const mat_cont_struc *e)
{
    limits b;
    const point a = e->e.seg.ps, c = e->e.seg.pe;
    b.x_min = a.x < c.x ? a.x : c.x;
    b.x_max = a.x > c.x ? a.x : c.x;
    b.y_min = a.y < c.y ? a.y : c.y;
    b.y_max = a.y > c.y ? a.y : c.y;
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
        const point pc = e->e.curve.pc;
        const long long r = (long long)ceil(hypot((double)a.x - pc.x, (double)a.y - pc.y)) + 1;
        b.x_min = mat_clamp(pc.x - r);
        b.x_max = mat_clamp(pc.x + r);
        b.y_min = mat_clamp(pc.y - r);
        b.y_max = mat_clamp(pc.y + r);
    }
    return b;
}

double box_gap(const limits &a, const limits &b)
{
    const double dx = fmax(0.0, fmax((double)a.x_min - b.x_max, (double)b.x_min - a.x_max));
    const double dy = fmax(0.0, fmax((double)a.y_min - b.y_max, (double)b.y_min - a.y_max));
    return hypot(dx, dy);
}

int edges_of(const mat_cont_struc *cont, edge_ref **out, int *n)
{
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    edge_ref *v = (edge_ref *)TOV_MALLOC((size_t)(nrec > 0 ? nrec : 1) * sizeof(edge_ref));
    TOV_CHECK(TOV_PTR_OK(v), "((unsigned int)(p) > 1000)", MAT_VEC_ERR_ARG);
    int k = 0;
    for (int i = 0; i < nrec; i++) {
        const int t = MAT_REC_TYPE(&cont[i]);
        if (t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE)
            v[k++] = {&cont[i], box_of(&cont[i])};
    }
    *out = v;
    *n = k;
    return 0;
}

int pair_dist(const mat_cont_struc *a, const mat_cont_struc *b, int *dist, int *inter)
{
    point p1, p2;
    const bool sa_ = MAT_REC_TYPE(a) == MAT_CONT_TYPE_SEG, sb = MAT_REC_TYPE(b) == MAT_CONT_TYPE_SEG;
    if (sa_ && sb)
        return mat_dist_seg2seg(&a->e.seg, &b->e.seg, DIST_MODE_FULL, &p1, &p2, dist, inter);
    if (sa_)
        return mat_dist_seg2curve(&a->e.seg, &b->e.curve, DIST_MODE_FULL, &p1, &p2, dist, inter);
    if (sb)
        return mat_dist_seg2curve(&b->e.seg, &a->e.curve, DIST_MODE_FULL, &p1, &p2, dist, inter);
    return mat_dist_curve2curve(&a->e.curve, &b->e.curve, DIST_MODE_FULL, &p1, &p2, dist, inter);
}

} // namespace

int mat_vec_measure(const mat_cont_struc *cont, const mat_cont_struc *poly, int mode, int bound, int *dist,
                    int *intersect, int *inclusion)
{
    (void)mode;
    (void)bound;
    TOV_CHECK_PTR(cont, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(poly, MAT_VEC_ERR_ARG);
    edge_ref *ea = NULL, *eb = NULL;
    int na = 0, nb = 0;
    TOV_TRY(edges_of(cont, &ea, &na));
    int st = edges_of(poly, &eb, &nb);
    if (st != 0) {
        TOV_FREE(ea);
        return TOV_TRACED(st);
    }
    int best = INT_MAX, inter = 0;
    for (int i = 0; i < na && !inter; i++)
        for (int j = 0; j < nb; j++) {
            if (box_gap(ea[i].box, eb[j].box) > best)
                continue;
            int d = 0, x = 0;
            st = pair_dist(ea[i].e, eb[j].e, &d, &x);
            if (st != 0)
                break;
            if (x) {
                inter = 1;
                best = 0;
                break;
            }
            if (d < best)
                best = d;
        }
    point pa = na > 0 ? ea[0].e->e.seg.ps : point{0, 0};
    point pb = nb > 0 ? eb[0].e->e.seg.ps : point{0, 0};
    TOV_FREE(ea);
    TOV_FREE(eb);
    TOV_TRY(st);
    int inc = 0;
    if (!inter && na > 0 && nb > 0) {
        int in = 0;
        TOV_TRY(mat__query_point_in_cont_poly(poly, &pa, &in));
        if (in)
            inc = 1;
        else {
            TOV_TRY(mat__query_point_in_cont(cont, &pb, &in));
            if (in)
                inc = -1;
        }
    }
    *dist = inc != 0 ? -best : best;
    *intersect = inter;
    *inclusion = inc;
    return 0;
}

/* Distance of a point to the segment a-b. */
static double pt_seg(double px, double py, point a, point b)
{
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / l2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

static bool thin_along(const mat_cont_struc *poly, point a, point b, int tol)
{
    const int n = poly->e.poly.nedge;
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
            mat_curve c = e->e.curve;
            double w, ang, sweep;
            if (mat__trans_curve_representation(0, &c, &w, &ang, &sweep) != 0)
                return false;
            for (int k = 0; k <= 16; k++) {
                const double t = ang + sweep * k / 16.0;
                if (pt_seg(c.pc.x + w / 2 * cos(t), c.pc.y + w / 2 * sin(t), a, b) >= tol)
                    return false;
            }
        } else if (pt_seg(e->e.seg.ps.x, e->e.seg.ps.y, a, b) >= tol ||
                   pt_seg(e->e.seg.pe.x, e->e.seg.pe.y, a, b) >= tol)
            return false;
    }
    return true;
}

int mat_vec_poly_thin(const mat_cont_struc *poly, int tol, char *ok_p)
{
    TOV_CHECK_PTR(poly, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(ok_p, MAT_VEC_ERR_ARG);
    const limits b = MAT_POLY_LIM(poly)->e.lim.limits;
    *ok_p = 0;
    if (poly->e.poly.nedge == 0 || thin_along(poly, {b.x_min, b.y_min}, {b.x_max, b.y_max}, tol) ||
        thin_along(poly, {b.x_max, b.y_min}, {b.x_min, b.y_max}, tol))
        *ok_p = 1;
    return 0;
}
