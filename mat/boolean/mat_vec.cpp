/*
 * mat_vec.cpp -- vector geometry of edges.
 */
#include "mat/boolean/mat_vec.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

int mat__vec_norm_to_edge(const mat_cont_struc *edge, char at_start, dpt *normal)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(normal),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(normal) > 1000)", MAT_VEC_ERR_ARG);
    int type = MAT_REC_TYPE(edge);
    TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE,
              "( ((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) == 4))",
              MAT_VEC_ERR_ARG);
    double vx, vy;
    if (type == MAT_CONT_TYPE_SEG) {
        vx = (double)edge->e.seg.ps.y - edge->e.seg.pe.y;
        vy = (double)edge->e.seg.pe.x - edge->e.seg.ps.x;
    } else {
        const mat_curve *c = &edge->e.curve;
        const point *p = at_start ? &c->ps : &c->pe;
        vx = (double)p->x - c->pc.x;
        vy = (double)p->y - c->pc.y;
        if (!MAT_CURVE_GET_CW(c->flags)) {
            vx = -vx;
            vy = -vy;
        }
    }
    double len = sqrt(vx * vx + vy * vy);
    if (len <= 1e-6)
        return MAT_VEC_ERR_ARG;
    normal->x = vx / len;
    normal->y = vy / len;
    return 0;
}

/* ---- projections ---- */

/* Foot of pt on the segment's line in doubles and whether it lies on the
 * segment; a point within one unit of an end snaps to that end.  Shared by
 * the rounded and the double projection so both follow one rule. */
static int mat_vec_seg_foot(const point *pt, const mat_seg *seg, dpt *foot, int *inside)
{
    const point ps = seg->ps, pe = seg->pe;
    if (llabs((long long)pt->x - ps.x) <= 1 && llabs((long long)pt->y - ps.y) <= 1) {
        foot->x = ps.x;
        foot->y = ps.y;
        *inside = 1;
        return 0;
    }
    if (llabs((long long)pt->x - pe.x) <= 1 && llabs((long long)pt->y - pe.y) <= 1) {
        foot->x = pe.x;
        foot->y = pe.y;
        *inside = 1;
        return 0;
    }
    const double ex = (double)pe.x - ps.x, ey = (double)pe.y - ps.y;
    const double len = sqrt(ex * ex + ey * ey);
    TOV_ASSERT(len >= 1.0, MAT_VEC_ERR_ARG);
    const double sp = (ex / len) * ((double)pt->x - ps.x) + (ey / len) * ((double)pt->y - ps.y);
    TOV_ASSERT(((sp)>0 ? (sp) : -(sp)) < 0x7fffffff, MAT_VEC_ERR_ARG);
    foot->x = ps.x + sp * ex / len;
    foot->y = ps.y + sp * ey / len;
    *inside = sp >= 0.0 && sp <= len;
    return 0;
}

int mat__vec_project_on_seg(const point *pt, const mat_seg *seg, point *pt_p, int *inside_p)
{
    TOV_CHECK_PTR(pt, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(seg, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(pt_p, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(inside_p, MAT_VEC_ERR_ARG);
    dpt foot;
    int inside = 0;
    TOV_TRY(mat_vec_seg_foot(pt, seg, &foot, &inside));
    pt_p->x = mat_round(foot.x);
    pt_p->y = mat_round(foot.y);
    *inside_p = inside;
    return 0;
}

int mat__vec_dproject_on_seg(const point *pt, const mat_seg *seg, dpt *pt_p, char *inside_p)
{
    TOV_CHECK_PTR(pt, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(seg, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(pt_p, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(inside_p, MAT_VEC_ERR_ARG);
    dpt foot;
    int inside = 0;
    TOV_TRY(mat_vec_seg_foot(pt, seg, &foot, &inside));
    *pt_p = foot;
    *inside_p = (char)inside;
    return 0;
}

/* Sign of the z component of a x b, exact for any int vectors. */
static int mat_vec_cross_sign(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    const __int128 c = (__int128)ax * by - (__int128)ay * bx;
    return (c > 0) - (c < 0);
}

/* Whether the point q (relative to the centre) lies within the closed arc
 * from s to e (also relative to the centre) in the arc's direction. */
static int mat_vec_in_sector(int64_t qx, int64_t qy, const mat_curve *c)
{
    const int64_t sx = (int64_t)c->ps.x - c->pc.x, sy = (int64_t)c->ps.y - c->pc.y;
    const int64_t ex = (int64_t)c->pe.x - c->pc.x, ey = (int64_t)c->pe.y - c->pc.y;
    /* ps == pe is a full circle: every point of it is on the arc.  The
     * cross-product rule below would accept only the ray through ps. */
    if (sx == ex && sy == ey)
        return 1;
    const int a = mat_vec_cross_sign(sx, sy, qx, qy);
    const int b = mat_vec_cross_sign(qx, qy, ex, ey);
    const int whole = mat_vec_cross_sign(sx, sy, ex, ey);
    if (MAT_CURVE_GET_CW(c->flags)) {
        if (whole <= 0)
            return a <= 0 && b <= 0;
        return a <= 0 || b <= 0;
    }
    if (whole >= 0)
        return a >= 0 && b >= 0;
    return a >= 0 || b >= 0;
}

int mat__vec_project_on_curve(const point *pt, const mat_curve *curve, point *out, int *inside)
{
    TOV_CHECK(TOV_PTR_OK(pt), "((unsigned int)(point) > 1000)", MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(curve, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    const point pc = curve->pc;

    /* From the centre every point of the circle is equally near: take the
     * arc's midpoint, rebuilt from the halved sweep. */
    if (llabs((long long)pt->x - pc.x) <= 1 && llabs((long long)pt->y - pc.y) <= 1) {
        mat_curve half = *curve;
        double w, ang, sweep;
        TOV_TRY(mat__trans_curve_representation(0, &half, &w, &ang, &sweep));
        sweep /= 2.0;
        TOV_TRY(mat__trans_curve_representation(1, &half, &w, &ang, &sweep));
        *out = half.pe;
        return 0;
    }

    const double sx = (double)curve->ps.x - pc.x, sy = (double)curve->ps.y - pc.y;
    const int r = mat_round(sqrt(sx * sx + sy * sy));
    if (r < 1) {
        *out = pc;
        return 0;
    }
    const double vx = (double)pt->x - pc.x, vy = (double)pt->y - pc.y;
    const double vlen = sqrt(vx * vx + vy * vy);
    const double dpx = pc.x + r * vx / vlen;
    const double dpy = pc.y + r * vy / vlen;
    TOV_ASSERT(((dpx)>0 ? (dpx) : -(dpx)) < 0x7fffffff, MAT_VEC_ERR_ARG);
    TOV_ASSERT(((dpy)>0 ? (dpy) : -(dpy)) < 0x7fffffff, MAT_VEC_ERR_ARG);
    const point res = {mat_round(dpx), mat_round(dpy)};
    if (TOV_PTR_OK(inside))
        *inside = mat_vec_in_sector((int64_t)res.x - pc.x, (int64_t)res.y - pc.y, curve);
    *out = res;
    return 0;
}

int mat__vec_project_on_edge(const point *pt, const mat_cont_struc *e, point *pt_p, bool *inside_p)
{
    TOV_CHECK_PTR(pt, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(e, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(pt_p, MAT_VEC_ERR_ARG);
    const int type = MAT_REC_TYPE(e);
    TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE,
              "( ((((mat_cont_struc *) (e))->flags.type) == 3) || ((((mat_cont_struc *) (e))->flags.type) == 4))",
              MAT_VEC_ERR_ARG);
    if (type == MAT_CONT_TYPE_SEG) {
        TOV_CHECK_PTR(inside_p, MAT_VEC_ERR_ARG);
        int inside = 0;
        TOV_TRY(mat__vec_project_on_seg(pt, &e->e.seg, pt_p, &inside));
        *inside_p = inside != 0;
        return 0;
    }
    /* -1: the arc projection left its flag unwritten, so is ours. */
    int inside = -1;
    TOV_TRY(mat__vec_project_on_curve(pt, &e->e.curve, pt_p, TOV_PTR_OK(inside_p) ? &inside : NULL));
    if (inside >= 0)
        *inside_p = inside != 0;
    return 0;
}

/* ---- arc heights ---- */

int mat__vec_bulge(const point *p1, const point *p2, const point *pc, int direction, double *bulge)
{
    TOV_CHECK_PTR(p1, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(p2, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(pc, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(bulge, MAT_VEC_ERR_ARG);
    const double x1 = (double)p1->x - pc->x, y1 = (double)p1->y - pc->y;
    const double x2 = (double)p2->x - pc->x, y2 = (double)p2->y - pc->y;
    const double r1 = sqrt(x1 * x1 + y1 * y1) + 0.5;
    const double r2 = sqrt(x2 * x2 + y2 * y2) + 0.5;
    TOV_ASSERT(((r1-r2)>0 ? (r1-r2) : -(r1-r2)) < 10, MAT_VEC_ERR_ARG);
    /* Chord midpoint relative to the centre. */
    const double mx = (x1 + x2) / 2.0, my = (y1 + y2) / 2.0;
    const double d = sqrt(mx * mx + my * my);
    /* The sign of the turn from p1 to p2 tells whether the arc in the given
     * direction is the shorter (r - d) or the longer (r + d) one. */
    const int turn = mat_vec_cross_sign((int64_t)p1->x - pc->x, (int64_t)p1->y - pc->y,
                                        (int64_t)p2->x - pc->x, (int64_t)p2->y - pc->y);
    *bulge = turn < 0 ? r1 - direction * d : r1 + direction * d;
    return 0;
}

int mat__vec_bulge2(const mat_curve *curve, double *bulge)
{
    TOV_CHECK_PTR(curve, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(bulge, MAT_VEC_ERR_ARG);
    mat_curve c = *curve; /* the conversion takes a writable record */
    double w, ang, sweep;
    TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
    *bulge = (w / 2.0) * (1.0 - cos(sweep / 2.0));
    return 0;
}
