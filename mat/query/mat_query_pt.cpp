/*
 * mat_query_pt.cpp -- point containment in polygons and contours.
 *
 * A horizontal ray from the point to the right is crossed with every edge.
 * Segment edges use a half-open rule (an edge counts when its lower end lies
 * strictly below the ray and its upper end on or above it); whether a
 * crossing lies right of the point is decided exactly in 128-bit integers.
 * Arc edges intersect the ray's line with their circle in doubles and ask
 * the sector predicates whether each crossing lies on the arc; an arc end on
 * the ray is given the same half-open treatment through the end codes, or by
 * replacing the arc with its chord or with two segments where the circle
 * alone cannot decide.  A point on the boundary is inside.
 */
#include <math.h>
#include <stdint.h>

#include "mat/contour/mat_cont.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/shape/mat_poly.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

#define ERR_ARG MAT_QUERY_ERR_ARG
#define EPS 1e-6

/* The far end of a ray: the box's x_max plus 100000, kept in the ints. */
static inline int ray_end_x(int x_max)
{
    long long e = (long long)x_max + 100000;
    return e > INT_MAX ? INT_MAX : (int)e;
}

int mat_query_ray_cross_seg(const mat_seg *edge, const mat_seg *ray, int *count_p, char *on_p)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(ray) && TOV_PTR_OK(count_p) && TOV_PTR_OK(on_p),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(ray) > 1000) && ((unsigned int)(count_p) > 1000) && "
              "((unsigned int)(on_p) > 1000)",
              ERR_ARG);
    *on_p = 0;
    long long px = ray->ps.x, py = ray->ps.y;
    long long x0 = edge->ps.x, y0 = edge->ps.y, x1 = edge->pe.x, y1 = edge->pe.y;
    long long _b_min_x2 = x0 < x1 ? x0 : x1, _b_max_x2 = x0 < x1 ? x1 : x0;
    long long _b_min_y2 = y0 < y1 ? y0 : y1, _b_max_y2 = y0 < y1 ? y1 : y0;

    if (px < _b_min_x2) {
        if (py > _b_min_y2)
            (*count_p)++;
        return 0;
    }
    if (py == _b_min_y2) {
        if ((px == x0 && py == y0) || (px == x1 && py == y1) || _b_min_y2 == _b_max_y2)
            *on_p = 1;
        return 0;
    }
    if (_b_min_x2 == _b_max_x2) {
        *on_p = 1;
        return 0;
    }
    TOV_ASSERT((_b_min_y2) != (_b_max_y2), ERR_ARG);

    /* xi - px = ((x0 - px) dy + (py - y0) dx) / dy, exactly. */
    __int128 dx = x1 - x0, dy = y1 - y0;
    __int128 num = (__int128)(x0 - px) * dy + (__int128)(py - y0) * dx;
    if (dy < 0) {
        dy = -dy;
        num = -num;
    }
    __int128 anum = num < 0 ? -num : num;
    if (anum * 1000000 <= dy)
        *on_p = 1;
    else if (num > 0)
        (*count_p)++;
    return 0;
}

/* Sector code of X against the arc: the tolerant test near the ray's ends,
 * the exact sector otherwise. */
static int member_code(const dcurve *arc, double x, double y, int near, int *code)
{
    dpt p = {x, y};
    if (near)
        TOV_TRY(mat__query_dpt_on_dcurve(&p, arc, 1.0, code));
    else
        TOV_TRY(mat__query_dpt_in_dcurve(&p, arc, code));
    return 0;
}

static inline int counts(int code) { return code == 1 || code == 3; }

int mat_query_ray_cross_dcurve(const dcurve *dcurve, const mat_seg *ray, double r, const point *ps, const point *pe,
                               int *count_p, char *on_p)
{
    TOV_CHECK(TOV_PTR_OK(dcurve) && TOV_PTR_OK(ray) && TOV_PTR_OK(ps) && TOV_PTR_OK(pe) && TOV_PTR_OK(count_p) &&
                  TOV_PTR_OK(on_p),
              "((unsigned int)(dcurve) > 1000) && ((unsigned int)(ray) > 1000) && ((unsigned int)(ps) > 1000) && "
              "((unsigned int)(pe) > 1000) && ((unsigned int)(count_p) > 1000) && ((unsigned int)(on_p) > 1000)",
              ERR_ARG);
    *on_p = 0;
    const int ipx = ray->ps.x, ipy = ray->ps.y;
    const double px = ipx, py = ipy, cx = dcurve->pc.x, cy = dcurve->pc.y;
    const double psx = ps->x, psy = ps->y, pex = pe->x, pey = pe->y;

    int ends_meet = fabs(psx - pex) <= EPS && fabs(psy - pey) <= EPS;
    int start_on = !ends_meet && ps->y == ipy && ps->x > ipx;
    int end_on = !ends_meet && pe->y == ipy && pe->x > ipx;
    if (start_on && end_on)
        return 0;
    double sr = sqrt(r) + EPS;
    int near = fabs(psy - py) <= sr || fabs(pey - py) <= sr;

    if (start_on || end_on) {
        double delta2 = r * r - (cy - py) * (cy - py);
        /* The end on the ray lies on the circle only as closely as the arc
         * is consistent: its distance from the centre may differ from r by
         * the rounding tolerance (2.5e-7), which moves delta2 by about
         * 2 r times that.  Below a radius of 1e6 units this stays within the
         * fixed slack of one square unit. */
        double slack = fmax(1.0, 1e-6 * r);
        TOV_CHECK(delta2 > -slack, "delta2 > -1", ERR_ARG);
        double h = delta2 > 0 ? sqrt(delta2) : 0.0;
        double xs[2] = {cx - h, cx + h}; /* L, then R */
        double ex = start_on ? psx : pex;
        int side[2] = {0, 0};            /* 0 none, 1 left, 2 right */
        int last_code = 0;
        for (int i = 0; i < 2; i++) {
            if (fabs(xs[i] - ex) <= EPS)
                continue;
            int code = 0;
            TOV_TRY(member_code(dcurve, xs[i], py, near, &code));
            last_code = code;
            if (code == 0)
                continue;
            if (fabs(xs[i] - px) <= EPS) {
                *on_p = 1;
                return 0;
            }
            side[i] = xs[i] > px ? 2 : 1;
        }
        double lim = 2.0 * fmin(fabs(cx - psx), fabs(cx - pex));
        if (lim > 0.5)
            lim = 0.5;
        int same = side[0] != 0 && side[0] == side[1];
        if ((side[0] == 0 && side[1] == 0) ||
            (same && ((h < EPS && (last_code == 2 || last_code == 3)) || h < lim - EPS))) {
            mat_seg chord = {*ps, *pe};
            TOV_TRY(mat_query_ray_cross_seg(&chord, ray, count_p, on_p));
            return 0;
        }
        if ((side[0] == 0) != (side[1] == 0)) {
            int i = side[0] ? 0 : 1;
            if (side[i] == 2) {
                point x = {mat_round(xs[i]), ipy};
                mat_seg first = {*ps, x}, second = {x, *pe};
                char on1 = 0, on2 = 0;
                TOV_TRY(mat_query_ray_cross_seg(&first, ray, count_p, &on1));
                TOV_TRY(mat_query_ray_cross_seg(&second, ray, count_p, &on2));
                *on_p = (char)(on1 || on2);
                return 0;
            }
            int cw = MAT_CURVE_GET_CW(dcurve->flags);
            mat_seg s;
            if (start_on) {
                long long my = 2LL * ipy - pe->y;
                s = mat_seg{*ps, {ipx, (int)(my > INT_MAX ? INT_MAX : (my < -INT_MAX ? -INT_MAX : my))}};
                if (s.ps.y == s.pe.y) {
                    if (cw)
                        (*count_p)++;
                    return 0;
                }
            } else {
                long long my = 2LL * ipy - ps->y;
                s = mat_seg{{ipx, (int)(my > INT_MAX ? INT_MAX : (my < -INT_MAX ? -INT_MAX : my))}, *pe};
                if (s.ps.y == s.pe.y) {
                    if (!cw)
                        (*count_p)++;
                    return 0;
                }
            }
            TOV_TRY(mat_query_ray_cross_seg(&s, ray, count_p, on_p));
            return 0;
        }
    }

    /* The two points of the ray's line on the circle. */
    double rx, lx;
    int on_s = ps->y == ipy, on_e = pe->y == ipy;
    if (!on_s && !on_e) {
        double h2 = r * r - (py - cy) * (py - cy);
        double h = h2 < 0 ? 0.0 : sqrt(h2);
        if (h < EPS)
            rx = lx = cx;
        else {
            rx = cx + h;
            lx = cx - h;
        }
    } else if (on_s != on_e) {
        double f = on_s ? psx : pex;
        if (fabs(f - cx) <= EPS)
            rx = lx = f;
        else if (f > cx) {
            rx = f;
            lx = 2 * cx - f;
        } else {
            rx = 2 * cx - f;
            lx = f;
        }
    } else {
        rx = fmax(psx, pex);
        lx = fmin(psx, pex);
        if (rx - lx <= EPS) {
            if (psx > cx)
                lx = 2 * cx - psx;
            else
                rx = 2 * cx - psx;
        }
    }

    int cr = 0;
    TOV_TRY(member_code(dcurve, rx, py, near, &cr));
    if (fabs(rx - px) <= EPS) {
        if (cr != 0)
            *on_p = 1;
        return 0;
    }
    if (rx <= px + EPS)
        return 0;
    int k = counts(cr);
    if (lx == rx) {
        if (cr == 0)
            return 0;
        if (fabs(rx - cx) <= EPS) {
            /* the ray touches the top or the bottom of the circle */
            if (py <= cy + EPS)
                return 0;
            if ((fabs(py - psy) <= EPS || fabs(py - pey) <= EPS) && !ends_meet)
                (*count_p)++;
            return 0;
        }
        *count_p += k;
        return 0;
    }
    if (lx >= px - EPS) {
        int cl = 0;
        TOV_TRY(member_code(dcurve, lx, py, near, &cl));
        if (fabs(lx - px) <= EPS) {
            if (cl != 0)
                *on_p = 1;
            else
                *count_p += k;
            return 0;
        }
        *count_p += k + counts(cl);
        return 0;
    }
    *count_p += k;
    return 0;
}

/*
 * One segment edge against the ray of P (its far end at x = far): skipped
 * unless its x-range meets the ray's and P.y lies in its y-range.
 */
static int ray_cross_seg_edge(const mat_seg *s, const mat_seg *ray, long long far, int *count, char *on)
{
    const long long px = ray->ps.x, py = ray->ps.y;
    long long xmin = s->ps.x < s->pe.x ? s->ps.x : s->pe.x, xmax = s->ps.x < s->pe.x ? s->pe.x : s->ps.x;
    long long ymin = s->ps.y < s->pe.y ? s->ps.y : s->pe.y, ymax = s->ps.y < s->pe.y ? s->pe.y : s->ps.y;
    if (xmax < px || xmin > far || py < ymin || py > ymax)
        return 0;
    TOV_TRY(mat_query_ray_cross_seg(s, ray, count, on));
    return 0;
}

/*
 * One arc edge against the ray: a coarse box from the taxicab radii first,
 * then the arc made round and its exact box, then the crossing.
 */
static int ray_cross_curve_edge(const mat_curve *c, const mat_seg *ray, long long far, int *count, char *on)
{
    const long long px = ray->ps.x, py = ray->ps.y;
    long long rs = llabs((long long)c->ps.x - c->pc.x) + llabs((long long)c->ps.y - c->pc.y);
    long long re = llabs((long long)c->pe.x - c->pc.x) + llabs((long long)c->pe.y - c->pc.y);
    long long rr = (rs < re ? rs : re) + 2;
    if ((long long)c->pc.x + rr < px || (long long)c->pc.x - rr > far || py < (long long)c->pc.y - rr ||
        py > (long long)c->pc.y + rr)
        return 0;
    dcurve dc;
    dc.ps = {(double)c->ps.x, (double)c->ps.y};
    dc.pe = {(double)c->pe.x, (double)c->pe.y};
    dc.pc = {(double)c->pc.x, (double)c->pc.y};
    dc.flags = MAT_CURVE_GET_CW(c->flags);
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&dc, &r));
    dlimits dl;
    TOV_TRY(mat__trans_dcurve_limits(&dc, r, &dl));
    if ((double)px > dl.x_max || (double)py < dl.y_min || (double)py > dl.y_max)
        return 0;
    TOV_TRY(mat_query_ray_cross_dcurve(&dc, ray, r, &c->ps, &c->pe, count, on));
    return 0;
}

int mat__query_point_in_cont_poly(const mat_cont_struc *poly, const point *p, int *in_p)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(p) && mat_cont_is_poly(poly),
              "((unsigned int)(poly) > 1000) && ((unsigned int)(point) > 1000) && ( ((((mat_cont_struc *) "
              "(poly))->flags.type) == 1 && (((mat_cont_struc *) ((poly)+1))->flags.type) == 2 ) && "
              "(((mat_cont_struc *) (poly))->e.poly.flags.is_checked))",
              ERR_ARG);
    /* The result pointer gets its own check: a null one must not be written. */
    TOV_CHECK_PTR(in_p, ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, ERR_ARG);
    const limits *box = &poly[1].e.lim.limits;
    if (p->x < box->x_min || p->x > box->x_max || p->y < box->y_min || p->y > box->y_max) {
        *in_p = 0;
        return 0;
    }
    int nedge = 0;
    TOV_TRY(mat__poly_get_nedges(poly, &nedge));
    long long far = ray_end_x(box->x_max);
    mat_seg ray = {*p, {(int)far, p->y}};
    int count = 0;

    for (int i = 0; i < nedge; i++) {
        const mat_cont_struc *edge = &poly[i + 2];
        char on = 0;
        int type = MAT_REC_TYPE(edge);
        if (type == MAT_CONT_TYPE_SEG) {
            TOV_TRY(ray_cross_seg_edge(&edge->e.seg, &ray, far, &count, &on));
        } else if (type == MAT_CONT_TYPE_CURVE) {
            TOV_TRY(ray_cross_curve_edge(&edge->e.curve, &ray, far, &count, &on));
        } else {
            tov__log_assert("(((mat_cont_struc *) (edge))->flags.type) != (((mat_cont_struc *) (edge))->flags.type)",
                            __FILE__, __LINE__);
            return ERR_ARG;
        }
        if (on) {
            *in_p = 1;
            return 0;
        }
    }
    *in_p = count & 1;
    return 0;
}

/* Crossings of the ray with circle pieces; built once per thread. */
static thread_local mat_int_scratch outline_ip_of_thread;

int mat_query_pt_in_outline(const outline *outline, int spare, const point *p, int *in_p)
{
    (void)spare;
    TOV_CHECK(TOV_PTR_OK(outline) && TOV_PTR_OK(p),
              "((unsigned int)(outline) > 1000) && ((unsigned int)(point) > 1000)", ERR_ARG);
    TOV_CHECK_PTR(in_p, ERR_ARG);
    /* Damaged counts must not send the walk past the pieces held. */
    TOV_CHECK(outline->num <= 0 || (TOV_PTR_OK(outline->s) && outline->num <= outline->n_alloc),
              "outline->num <= 0 || (outline->s != ((void *)0) && outline->num <= outline->n_alloc)", ERR_ARG);
    if (outline->num == 1 && outline->s[0].type == MAT_SHAPE_CIRCLE) {
        const mat_circle *c = &outline->s[0].s.circle;
        *in_p = hypot((double)p->x - c->pc.x, (double)p->y - c->pc.y) <= (double)c->r;
        return 0;
    }
    ip *outline_ip = nullptr;
    TOV_TRY(outline_ip_of_thread.get(2, &outline_ip));
    const limits *box = &outline->lim;
    if (p->x < box->x_min || p->x > box->x_max || p->y < box->y_min || p->y > box->y_max) {
        *in_p = 0;
        return 0;
    }
    long long far = ray_end_x(box->x_max);
    mat_seg ray = {*p, {(int)far, p->y}};
    int count = 0;

    for (int i = 0; i < outline->num; i++) {
        const shape *shape = &outline->s[i];
        char on = 0;
        switch (shape->type) {
        case MAT_SHAPE_SEG:
            TOV_TRY(ray_cross_seg_edge(&shape->s.seg, &ray, far, &count, &on));
            break;
        case MAT_SHAPE_CURVE:
            TOV_TRY(ray_cross_curve_edge(&shape->s.curve, &ray, far, &count, &on));
            break;
        case MAT_SHAPE_CIRCLE:
            /* A ray touching the circle neither enters nor leaves it. */
            TOV_TRY(mat__int_seg2circle(&ray, &shape->s.circle, outline_ip, 0));
            if (outline_ip->tangent)
                outline_ip->num = 0;
            else
                count += outline_ip->num;
            break;
        default:
            TOV_CHECK(0, "shape->type != shape->type", ERR_ARG);
        }
        if (on) {
            *in_p = 1;
            return 0;
        }
    }
    *in_p = count & 1;
    return 0;
}

int mat__query_point_in_cont(const mat_cont_struc *cont, const point *p, int *in_cont_p)
{
    TOV_CHECK(TOV_PTR_OK(p) && TOV_PTR_OK(in_cont_p),
              "((unsigned int)(point) > 1000) && ((unsigned int)(in_cont_p) > 1000)", ERR_ARG);
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    int inside = 0;
    for (int i = 0; i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        /* A damaged edge count must not carry the walk into records past
         * the used ones (spare room, or beyond the array). */
        TOV_CHECK(cont[i].e.poly.nedge >= 0 && (long long)i + cont[i].e.poly.nedge + 2 <= nrec,
                  "i + nedge + 2 <= nrec", ERR_ARG);
        int in = 0;
        TOV_TRY(mat__query_point_in_cont_poly(&cont[i], p, &in));
        inside += in;
        i += cont[i].e.poly.nedge + 2;
    }
    *in_cont_p = inside & 1;
    return 0;
}
