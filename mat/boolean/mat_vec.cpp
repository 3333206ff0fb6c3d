/*
 * mat_vec.cpp -- vector geometry of edges.
 */
#include "mat/boolean/mat_vec.h"
#include "mat/boolean/mat_vec_int.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "mat/query/mat_int.h"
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

/* ---- module tolerance ---- */

/* What a call sets for its own run lives with the thread that runs it, so
 * that offsets on several threads never see each other's tolerance; the
 * process-wide settings keep the last values set or reset. */
thread_local constinit int mat_vec_tol = 400;
thread_local constinit int mat_vec_tol_base = 400;
thread_local constinit double mat_vec_corner_len = 400.0;
thread_local constinit char mat_vec_side_skip = 1;
static std::atomic<int> mat_vec_tol_setting{400};

void mat_vec_set_tolerances(double distance)
{
    int tol = mat_round(fabs(distance) / 2.0);
    if (tol > 100)
        tol = 100;
    if (tol < 10)
        tol = 10;
    mat_vec_tol = tol;
    mat_vec_tol_base = tol;
    mat_vec_side_skip = 1;
    mat_vec_tol_setting.store(tol, std::memory_order_relaxed);
}

void mat_vec_reset_tolerances(void)
{
    mat_vec_tol = 400;
    mat_vec_tol_base = 400;
    mat_vec_side_skip = 1;
    mat_vec_tol_setting.store(400, std::memory_order_relaxed);
}

int mat_vec_tol_process(void)
{
    return mat_vec_tol_setting.load(std::memory_order_relaxed);
}

/* Test hook: the joins and loop rules as first written (see mat_vec_int.h). */
thread_local constinit int mat_vec_literal_rules = 0;

void mat_vec_test_literal_rules(int on)
{
    mat_vec_literal_rules = on;
}

/* ---- offsets of single edges ---- */

static bool mat_vec_in_range(double v)
{
    return fabs(v) < 2147483647.0;
}

/* mat__vec_offset_seg behind its pointer checks: the edge offset asks it
 * of nearly every input edge, with records it owns. */
static inline int offset_seg_checked(const mat_seg *seg, double distance, mat_seg *offset_p)
{
    const double dx = (double)seg->pe.x - seg->ps.x, dy = (double)seg->pe.y - seg->ps.y;
    const double len = sqrt(dx * dx + dy * dy);
    TOV_ASSERT(len > 0.000001, MAT_VEC_ERR_ARG);
    const double nx = -dy / len * distance, ny = dx / len * distance;
    const double x1 = seg->ps.x + nx, y1 = seg->ps.y + ny;
    const double x2 = seg->pe.x + nx, y2 = seg->pe.y + ny;
    TOV_CHECK(mat_vec_in_range(x1) && mat_vec_in_range(y1) && mat_vec_in_range(x2) && mat_vec_in_range(y2),
              "((x1)>0 ? (x1) : -(x1)) < 0x7fffffff && ((y1)>0 ? (y1) : -(y1)) < 0x7fffffff && "
              "((x2)>0 ? (x2) : -(x2)) < 0x7fffffff && ((y2)>0 ? (y2) : -(y2)) < 0x7fffffff",
              MAT_VEC_ERR_ARG);
    offset_p->ps.x = mat_vec_round_in(x1);
    offset_p->ps.y = mat_vec_round_in(y1);
    offset_p->pe.x = mat_vec_round_in(x2);
    offset_p->pe.y = mat_vec_round_in(y2);
    return 0;
}

int mat__vec_offset_seg(const mat_seg *seg, double distance, int flag, mat_seg *offset_p)
{
    (void)flag;
    TOV_CHECK_PTR(seg, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(offset_p, MAT_VEC_ERR_ARG);
    return offset_seg_checked(seg, distance, offset_p);
}

int mat__vec_offset_curve(const mat_curve *curve, double distance, int flag, mat_curve *curve_p)
{
    (void)flag;
    TOV_CHECK_PTR(curve, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(curve_p, MAT_VEC_ERR_ARG);
    const double pcx = curve->pc.x, pcy = curve->pc.y;
    const double sx = curve->ps.x - pcx, sy = curve->ps.y - pcy;
    const double ex = curve->pe.x - pcx, ey = curve->pe.y - pcy;
    const double len = sqrt(sx * sx + sy * sy);
    TOV_ASSERT(len > 0.000001, MAT_VEC_ERR_ARG);
    double r_new = MAT_CURVE_GET_CW(curve->flags) ? len + distance : len - distance;
    if (r_new < 0.0)
        r_new = 0.0;
    const double k = r_new / len;
    /* Integer ends lie at radii up to a unit apart, which scaling both by
     * the start's ratio multiplies (by 10 where a grow takes a radius of
     * 180 to 1800), and the centre fitted to the ends then moves by as
     * much.  Where the end would lie more than a unit off the distance
     * from its own radius, it moves by the distance along that radius. */
    double ke = k;
    const double len_e = sqrt(ex * ex + ey * ey);
    if (!mat_vec_literal_rules_on() && len_e > 0.000001 && r_new > 0.0) {
        const double own = fmax(0.0, MAT_CURVE_GET_CW(curve->flags) ? len_e + distance : len_e - distance);
        if (fabs(own - k * len_e) > 1)
            ke = own / len_e;
    }
    const double psx = pcx + k * sx, psy = pcy + k * sy;
    const double pex = pcx + ke * ex, pey = pcy + ke * ey;
    TOV_CHECK(mat_vec_in_range(psx) && mat_vec_in_range(psy),
              "((psx)>0 ? (psx) : -(psx)) < 0x7fffffff && ((psy)>0 ? (psy) : -(psy)) < 0x7fffffff",
              MAT_VEC_ERR_ARG);
    TOV_CHECK(mat_vec_in_range(pex) && mat_vec_in_range(pey),
              "((pex)>0 ? (pex) : -(pex)) < 0x7fffffff && ((pey)>0 ? (pey) : -(pey)) < 0x7fffffff",
              MAT_VEC_ERR_ARG);
    dcurve dc;
    dc.ps.x = mat_vec_round_in(psx);
    dc.ps.y = mat_vec_round_in(psy);
    dc.pe.x = mat_vec_round_in(pex);
    dc.pe.y = mat_vec_round_in(pey);
    dc.pc.x = pcx;
    dc.pc.y = pcy;
    dc.flags = curve->flags;
    double r;
    TOV_TRY(mat__trans_dcurve_round(&dc, &r));
    curve_p->ps.x = mat_round(dc.ps.x);
    curve_p->ps.y = mat_round(dc.ps.y);
    curve_p->pe.x = mat_round(dc.pe.x);
    curve_p->pe.y = mat_round(dc.pe.y);
    curve_p->pc.x = mat_round(dc.pc.x);
    curve_p->pc.y = mat_round(dc.pc.y);
    curve_p->flags = curve->flags;
    return 0;
}

int mat_vec_offset_edge_tol(double distance, const mat_cont_struc *edge, mat_cont_struc *out)
{
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    const int type = MAT_REC_TYPE(edge);
    TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE,
              "( ((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) == 4))",
              MAT_VEC_ERR_ARG);
    if (type == MAT_CONT_TYPE_SEG) {
        mat_seg seg;
        TOV_TRY(offset_seg_checked(&edge->e.seg, distance, &seg));
        *out = *edge;
        out->e.seg = seg;
        return 0;
    }
    mat_cont_struc res = *edge;
    TOV_TRY(mat__vec_offset_curve(&edge->e.curve, distance, 1, &res.e.curve));
    const mat_curve *c = &res.e.curve;
    if (mat_vec_len_within_tol((long long)c->pe.x - c->ps.x, (long long)c->pe.y - c->ps.y, mat_vec_tol, true)) {
        const long long rx = llabs((long long)c->pe.x - c->pc.x), ry = llabs((long long)c->pe.y - c->pc.y);
        const long long radius = rx > ry ? rx : ry;
        bool keep = false;
        if (radius > mat_vec_tol) {
            mat_curve tmp = *c;
            double w, ang, sweep;
            TOV_TRY(mat__trans_curve_representation(0, &tmp, &w, &ang, &sweep));
            keep = fabs(sweep) >= M_PI;
        }
        if (!keep) {
            const point ps = c->ps, pe = c->pe;
            MAT_REC_SET_TYPE(&res, MAT_CONT_TYPE_SEG);
            res.e.seg.ps = ps;
            res.e.seg.pe = pe;
        }
    }
    *out = res;
    return 0;
}

int mat__vec_offset_edge(const mat_cont_struc *edge, double distance, mat_cont_struc *out)
{
    mat_vec_set_tolerances(distance);
    TOV_TRY(mat_vec_offset_edge_tol(distance, edge, out));
    return 0;
}

/* ---- corners ---- */

int mat__vec_corner_split(int x1, int y1, int x2, int y2, int x3, int y3, mat_seg *split)
{
    TOV_CHECK_PTR(split, MAT_VEC_ERR_ARG);
    const double ax = (double)x1 - x2, ay = (double)y1 - y2;
    const double cx = (double)x3 - x2, cy = (double)y3 - y2;
    const double len1 = sqrt(ax * ax + ay * ay), len2 = sqrt(cx * cx + cy * cy);
    TOV_ASSERT(len1 > 0.0 && len2 > 0.0, MAT_VEC_ERR_ARG);
    /* Scale the shorter side up so that both sides have the longer length:
     * their sum then runs along the bisector. */
    const double k1 = len1 < len2 ? len2 / len1 : 1.0;
    const double k2 = len2 < len1 ? len1 / len2 : 1.0;
    const long long sx = (long long)mat_trunc(ax * k1) + mat_trunc(cx * k2);
    const long long sy = (long long)mat_trunc(ay * k1) + mat_trunc(cy * k2);
    split->ps.x = x2;
    split->ps.y = y2;
    split->pe.x = mat_clamp(x2 + sx);
    split->pe.y = mat_clamp(y2 + sy);
    return 0;
}

int mat__vec_corner_point(int x1, int y1, int x2, int y2, int x3, int y3, double *cp)
{
    TOV_CHECK_PTR(cp, MAT_VEC_ERR_ARG);
    const double ax = (double)x1 - x2, ay = (double)y1 - y2;
    const double cx = (double)x3 - x2, cy = (double)y3 - y2;
    const double len1 = sqrt(ax * ax + ay * ay), len2 = sqrt(cx * cx + cy * cy);
    TOV_ASSERT(len1 > 0.0 && len2 > 0.0, MAT_VEC_ERR_ARG);
    *cp = fabs((ax / len1) * (cy / len2) - (ay / len1) * (cx / len2));
    return 0;
}

int mat__vec_bissec(const mat_seg *s1, const mat_seg *s2, mat_seg *split_p)
{
    TOV_CHECK_PTR(s1, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(s2, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(split_p, MAT_VEC_ERR_ARG);
    TOV_ASSERT(s1->pe.x == s2->ps.x && s1->pe.y == s2->ps.y, MAT_VEC_ERR_ARG);
    TOV_TRY(mat__vec_corner_split(s1->ps.x, s1->ps.y, s1->pe.x, s1->pe.y, s2->pe.x, s2->pe.y, split_p));
    return 0;
}

/* ---- sides, prolongations, distances along an edge ---- */

int mat__vec_on_which_side(const point *ps, const point *pe, const point *pt, double *dist_p)
{
    TOV_CHECK_PTR(ps, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(pe, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(pt, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(dist_p, MAT_VEC_ERR_ARG);
    const int64_t ex = (int64_t)pe->x - ps->x, ey = (int64_t)pe->y - ps->y;
    const int64_t qx = (int64_t)pt->x - ps->x, qy = (int64_t)pt->y - ps->y;
    /* The squared length reaches 2^65: exact in 128 bits. */
    const __int128 len2 = (__int128)ex * ex + (__int128)ey * ey;
    TOV_ASSERT(len2 > 0, MAT_VEC_ERR_ARG);
    const __int128 cross = (__int128)ex * qy - (__int128)ey * qx;
    const double l = len2 > 1 ? sqrt((double)len2) : (double)len2;
    *dist_p = (double)cross / l;
    return 0;
}

int mat_vec_prolong_seg(int length, char at_end, const mat_seg *seg, mat_seg *out)
{
    TOV_CHECK_PTR(seg, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    point p;
    const int st = mat_vec_prolong_end(length, at_end, seg, &p);
    TOV_CHECK(st != 1, "len > 0.000001&&len <0x7fffffff", MAT_VEC_ERR_ARG);
    if (st != 0)
        return st;
    mat_seg res = *seg;
    if (at_end)
        res.pe = p;
    else
        res.ps = p;
    *out = res;
    return 0;
}

int mat__vec_prolong_edge(const mat_cont_struc *edge, int length, char at_start, mat_cont_struc *out)
{
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    const int type = MAT_REC_TYPE(edge);
    TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE,
              "( ((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) == 4))",
              MAT_VEC_ERR_ARG);
    mat_cont_struc res;
    memset(&res, 0, sizeof res);
    MAT_REC_SET_TYPE(&res, MAT_CONT_TYPE_SEG);
    if (type == MAT_CONT_TYPE_SEG) {
        const int st = mat_vec_prolong_seg(length, !at_start, &edge->e.seg, &res.e.seg);
        if (st == MAT_VEC_ERR_RANGE)
            return st;
        TOV_TRY(st);
        *out = res;
        return 0;
    }
    dpt n;
    int st = mat__vec_norm_to_edge(edge, at_start, &n);
    if (st != 0)
        return st; /* a vanishing normal: no record */
    /* The direction of travel is the left normal turned a quarter turn
     * clockwise. */
    const double tx = n.y, ty = -n.x;
    if (at_start) {
        const point p = edge->e.curve.ps;
        res.e.seg.ps = {mat_trunc(p.x - length * tx), mat_trunc(p.y - length * ty)};
        res.e.seg.pe = p;
    } else {
        const point p = edge->e.curve.pe;
        res.e.seg.ps = p;
        res.e.seg.pe = {mat_trunc(p.x + length * tx), mat_trunc(p.y + length * ty)};
    }
    *out = res;
    return 0;
}

int mat__vec_find_line_inter(const mat_seg *l1, const mat_seg *l2, int length, ip *ip)
{
    TOV_CHECK_PTR(l1, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(l2, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(ip, MAT_VEC_ERR_ARG);
    mat_seg a, b;
    int st = mat_vec_prolong_seg(length, 1, l1, &a);
    if (st == 0)
        st = mat_vec_prolong_seg(length, 0, l2, &b);
    if (st == MAT_VEC_ERR_RANGE) {
        ip->num = 0;
        return 0;
    }
    TOV_TRY(st);
    TOV_TRY(mat__int_seg2seg(&a, &b, ip, 0));
    return 0;
}

int mat_vec_dist_from_start(const mat_cont_struc *edge, const point *point, int *out)
{
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(point, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    const struct point ps = edge->e.seg.ps; /* ps leads both bodies */
    *out = mat_trunc(hypot((double)point->x - ps.x, (double)point->y - ps.y) + 0.5);
    return 0;
}

int mat__vec_pt2start(const point *point, const mat_cont_struc *edge, int *out)
{
    TOV_CHECK_PTR(point, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    struct point foot;
    bool inside = false;
    TOV_TRY(mat__vec_project_on_edge(point, edge, &foot, &inside));
    TOV_TRY(mat_vec_dist_from_start(edge, &foot, out));
    return 0;
}

int mat_vec_edge_len(const mat_cont_struc *edge, int *dist_p)
{
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(dist_p, MAT_VEC_ERR_ARG);
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE) {
        mat_curve c = edge->e.curve;
        double w, ang, sweep;
        TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
        *dist_p = mat_trunc(w / 2.0 * fabs(sweep));
        return 0;
    }
    TOV_ASSERT(MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG, MAT_VEC_ERR_ARG);
    return mat_vec_dist_from_start(edge, &edge->e.seg.pe, dist_p);
}

int mat_vec_len_to_pt(const point *point, const mat_cont_struc *edge, int *out)
{
    TOV_CHECK_PTR(point, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE) {
        mat_cont_struc part = *edge;
        part.e.curve.pe = *point;
        TOV_TRY(mat_vec_edge_len(&part, out));
        return 0;
    }
    return mat_vec_dist_from_start(edge, point, out);
}

int mat_vec_round_centre(mat_curve *curve)
{
    TOV_CHECK_PTR(curve, MAT_VEC_ERR_ARG);
    dcurve dc;
    dc.ps = {(double)curve->ps.x, (double)curve->ps.y};
    dc.pe = {(double)curve->pe.x, (double)curve->pe.y};
    dc.pc = {(double)curve->pc.x, (double)curve->pc.y};
    dc.flags = curve->flags;
    double r;
    TOV_TRY(mat__trans_dcurve_round(&dc, &r));
    curve->pc.x = mat_round(dc.pc.x);
    curve->pc.y = mat_round(dc.pc.y);
    return 0;
}

/* An arc whose chord or radius is within the tolerance becomes its chord:
 * true then. */
static bool arc_to_chord(mat_cont_struc *edge)
{
    mat_curve *c = &edge->e.curve;
    if (mat_vec_len_within_tol((long long)c->pe.x - c->ps.x, (long long)c->pe.y - c->ps.y, mat_vec_tol, false) ||
        mat_vec_len_within_tol((long long)c->pe.x - c->pc.x, (long long)c->pe.y - c->pc.y, mat_vec_tol, false)) {
        const point ps = c->ps, pe = c->pe;
        MAT_REC_SET_TYPE(edge, MAT_CONT_TYPE_SEG);
        edge->e.seg.ps = ps;
        edge->e.seg.pe = pe;
        return true;
    }
    return false;
}

int mat_vec_fix_arc(mat_cont_struc *edge)
{
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    if (MAT_REC_TYPE(edge) != MAT_CONT_TYPE_CURVE || arc_to_chord(edge))
        return 0;
    TOV_TRY(mat_vec_round_centre(&edge->e.curve));
    return 0;
}

/* Whether the arc's integer ends lie about `centre` at radii as close as
 * the rounding of two points of one circle leaves them: each lies within
 * 0.71 of it, and the arc's own centre, fitted and rounded, leaves its
 * ends up to as much again apart. */
static bool ends_fit_centre(const mat_curve *c, point centre)
{
    const double rs = hypot((double)c->ps.x - centre.x, (double)c->ps.y - centre.y);
    const double re = hypot((double)c->pe.x - centre.x, (double)c->pe.y - centre.y);
    return fabs(rs - re) <= 2.0;
}

static int edge_set_end(const mat_cont_struc *edge, const point *point, char at_start, bool keep_circle,
                        mat_cont_struc *out)
{
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(point, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    mat_cont_struc res = *edge;
    if (at_start)
        res.e.seg.ps = *point;
    else
        res.e.seg.pe = *point;
    /* A piece of an arc cut where it crosses another edge keeps the
     * arc's centre: the crossing lies on the circle, and a centre fitted
     * anew through the rounded ends moves by a unit or two on a long
     * piece.  Cut at both ends, or cut again later, it walked off further
     * each time, and the next crossing found on the moved circle put the
     * piece's middle that much nearer the input.  An end moved off the
     * circle still has the centre fitted to it. */
    if (MAT_REC_TYPE(&res) == MAT_CONT_TYPE_CURVE && !arc_to_chord(&res) &&
        !(keep_circle && ends_fit_centre(&res.e.curve, res.e.curve.pc)))
        TOV_TRY(mat_vec_round_centre(&res.e.curve));
    *out = res;
    return 0;
}

int mat_vec_edge_set_end(const mat_cont_struc *edge, const point *point, char at_start, mat_cont_struc *out)
{
    return edge_set_end(edge, point, at_start, !mat_vec_literal_rules_on(), out);
}

int mat__vec_trim_edge(const mat_cont_struc *edge, const point *point, char at_start, mat_cont_struc *out)
{
    mat_vec_reset_tolerances();
    TOV_TRY(edge_set_end(edge, point, at_start, false, out));
    return 0;
}

/* ---- shifted line clipped to a box ---- */

int mat__vec_offset_line_clip(int int_type, double x1, double y1, double x2, double y2, double side1,
                              double side2, int flag, dseg *seg, const limits *lim, double g, double h)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(lim), "((unsigned int)(seg) > 1000) && ((unsigned int)(lim) > 1000)",
              MAT_VEC_ERR_ARG);
    const double m = side2 - side1;
    double sign;
    if (fabs(m) < 1e-5 || m == 6.0 || m == -6.0) {
        TOV_ASSERT(int_type == 1, MAT_VEC_ERR_ARG);
        sign = fabs(m) < 1e-5 ? (flag ? 1.0 : -1.0) : (flag ? -1.0 : 1.0);
    } else {
        sign = ((m > -6.0 && m < 0.0) || m > 6.0) ? -1.0 : 1.0;
    }
    const double s = sign * g * h;
    if (x1 == x2) {
        const double x = y1 <= y2 ? x1 + s : x1 - s;
        seg->ps = {x, (double)lim->y_min};
        seg->pe = {x, (double)lim->y_max};
        return 0;
    }
    if (y1 == y2) {
        const double y = x1 <= x2 ? y1 - s : y1 + s;
        seg->ps = {(double)lim->x_min, y};
        seg->pe = {(double)lim->x_max, y};
        return 0;
    }
    const double k = (y2 - y1) / (x2 - x1);
    const double s2 = side1 < 6.0 ? -sign : sign;
    const double b = (y1 - k * x1) + s2 * g * h / cos(atan(fabs(k)));
    double xs = lim->x_min, xe = lim->x_max;
    const double x_at_ymin = (lim->y_min - b) / k, x_at_ymax = (lim->y_max - b) / k;
    const double x_in = k > 0 ? x_at_ymin : x_at_ymax;
    const double x_out = k > 0 ? x_at_ymax : x_at_ymin;
    if (x_in > xs)
        xs = x_in;
    if (x_out < xe)
        xe = x_out;
    seg->ps = {xs, k * xs + b};
    seg->pe = {xe, k * xe + b};
    return 0;
}
