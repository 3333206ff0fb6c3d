/*
 * mat_trans_arc.cpp -- arc forms: polar form, rounding, quadrant split,
 * sampling, half circles and tangency.
 *
 * An arc is stored by its ends and centre, which keeps it exact on the
 * integer grid but leaves its radius implicit and lets the two ends lie at
 * slightly different distances from the centre.  This file converts arcs to
 * and from the polar form (diameter, start angle, signed sweep) and moves a
 * centre so that both ends are equidistant.
 */
#include "mat/shape/mat_trans.h"

#include <math.h>
#include <string.h>

#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/query/mat_query.h"
#include "mat/boolean/mat_vec.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define MAT_TRANS_TWO_PI (2.0 * M_PI)
#define MAT_TRANS_EPS 0.000001

static dcurve mat_trans_curve2dcurve(const mat_curve *c)
{
    dcurve d;
    d.ps.x = c->ps.x;
    d.ps.y = c->ps.y;
    d.pe.x = c->pe.x;
    d.pe.y = c->pe.y;
    d.pc.x = c->pc.x;
    d.pc.y = c->pc.y;
    d.flags = c->flags;
    return d;
}

static double mat_trans_dist(dpt a, dpt b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return sqrt(dx * dx + dy * dy);
}

/* ======================================================================
 * Polar form
 * ====================================================================== */

static void mat_trans_derive(const dcurve *curve, double *w, double *ang, double *sweep)
{
    const double sdx = curve->ps.x - curve->pc.x, sdy = curve->ps.y - curve->pc.y;
    const double edx = curve->pe.x - curve->pc.x, edy = curve->pe.y - curve->pc.y;
    if ((fabs(sdx) < MAT_TRANS_EPS && fabs(sdy) < MAT_TRANS_EPS) ||
        (fabs(edx) < MAT_TRANS_EPS && fabs(edy) < MAT_TRANS_EPS)) {
        *w = *ang = *sweep = 0.0;
        return;
    }
    const int cw = MAT_CURVE_GET_CW(curve->flags);
    const double a_s = atan2(sdy, sdx);
    const double a_e = atan2(edy, edx);
    const double m = sqrt(sdx * sdx + sdy * sdy);
    double s;

    if (fabs(a_s - a_e) > MAT_TRANS_EPS) {
        s = a_e - a_s;
        if (!cw && a_s > a_e)
            s += MAT_TRANS_TWO_PI;
        if (cw && a_s < a_e)
            s -= MAT_TRANS_TWO_PI;
    } else {
        /* Ends on one ray: a full circle, unless they are distinct points
         * of one circle whose short arc is still visible. */
        s = cw ? -MAT_TRANS_TWO_PI : MAT_TRANS_TWO_PI;
        const double diff = fabs(a_s - a_e);
        if (m > 500000000.0) {
            s = cw ? -diff : diff;
        } else {
            const double cx = curve->pe.x - curve->ps.x, cy = curve->pe.y - curve->ps.y;
            const double chord = sqrt(cx * cx + cy * cy);
            if ((fabs(cx) >= 0.999999 || fabs(cy) >= 0.999999) && chord > 0.0 &&
                diff > chord / (2.0 * m)) {
                s = a_e - a_s;
                if (!cw && a_e < a_s)
                    s += MAT_TRANS_TWO_PI;
                if (cw && !(a_e < a_s))
                    s -= MAT_TRANS_TWO_PI;
            }
        }
    }
    *w = 2.0 * m;
    *ang = a_s;
    *sweep = s;
}

/* Ends from the centre and the polar form, rounded to whole units. */
static void mat_trans_rebuild(dcurve *curve, double w, double ang, double sweep)
{
    const double r = w / 2.0;
    curve->ps.x = mat_round(curve->pc.x + r * cos(ang));
    curve->ps.y = mat_round(curve->pc.y + r * sin(ang));
    curve->pe.x = mat_round(curve->pc.x + r * cos(ang + sweep));
    curve->pe.y = mat_round(curve->pc.y + r * sin(ang + sweep));
    MAT_CURVE_SET_CW(curve->flags, sweep < 0.0);
}

int mat__trans_dcurve_representation(int mode, dcurve *curve, double *w, double *ang,
                                     double *sweep)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(w, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(ang, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(sweep, MAT_TRANS_ERR_ARG);
    switch (mode) {
    case 0:
        mat_trans_derive(curve, w, ang, sweep);
        return 0;
    case 1:
        mat_trans_rebuild(curve, *w, *ang, *sweep);
        return 0;
    default:
        TOV_CHECK(0, "mode & 0", MAT_TRANS_ERR_ARG);
    }
    return MAT_TRANS_ERR_ARG;
}

/* The polar form of the curve derived last: arcs are asked for again and
 * again by the engines, one after the other.  One entry per thread. */
static thread_local struct {
    bool valid;
    mat_curve key;
    double w, ang, sweep;
} mat_trans_rep_cache;

static bool mat_trans_curve_same(const mat_curve *a, const mat_curve *b)
{
    return a->ps.x == b->ps.x && a->ps.y == b->ps.y && a->pe.x == b->pe.x &&
           a->pe.y == b->pe.y && a->pc.x == b->pc.x && a->pc.y == b->pc.y &&
           a->flags == b->flags;
}

int mat__trans_curve_representation(int mode, mat_curve *curve, double *w, double *ang,
                                    double *sweep)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(w, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(ang, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(sweep, MAT_TRANS_ERR_ARG);
    switch (mode) {
    case 0: {
        if (mat_trans_rep_cache.valid && mat_trans_curve_same(&mat_trans_rep_cache.key, curve)) {
            *w = mat_trans_rep_cache.w;
            *ang = mat_trans_rep_cache.ang;
            *sweep = mat_trans_rep_cache.sweep;
            return 0;
        }
        const dcurve d = mat_trans_curve2dcurve(curve);
        mat_trans_derive(&d, w, ang, sweep);
        mat_trans_rep_cache.key = *curve;
        mat_trans_rep_cache.w = *w;
        mat_trans_rep_cache.ang = *ang;
        mat_trans_rep_cache.sweep = *sweep;
        mat_trans_rep_cache.valid = true;
        return 0;
    }
    case 1: {
        dcurve d = mat_trans_curve2dcurve(curve);
        mat_trans_rebuild(&d, *w, *ang, *sweep);
        curve->ps.x = (int)d.ps.x;
        curve->ps.y = (int)d.ps.y;
        curve->pe.x = (int)d.pe.x;
        curve->pe.y = (int)d.pe.y;
        curve->flags = d.flags;
        return 0;
    }
    default:
        TOV_CHECK(0, "mode & 0", MAT_TRANS_ERR_ARG);
    }
    return MAT_TRANS_ERR_ARG;
}

int mat__trans_arc_representation(int mode, mat_arc *arc, double *w, double *ang, double *sweep)
{
    TOV_CHECK_PTR(arc, MAT_TRANS_ERR_ARG);
    mat_curve c;
    c.ps = arc->ps;
    c.pe = arc->pe;
    c.pc = arc->pc;
    c.flags = arc->flags;
    TOV_TRY(mat__trans_curve_representation(mode, &c, w, ang, sweep));
    arc->ps = c.ps;
    arc->pe = c.pe;
    arc->flags = c.flags;
    return 0;
}

/* ======================================================================
 * Making a double arc round
 * ====================================================================== */

/* The crossings of the two circles about the ends: one list per centre
 * move, built on first use and kept by the calling thread; a failure to
 * build one is returned and the next call tries again. */
static thread_local mat_int_scratch mat_trans_round_ip;
static thread_local mat_int_scratch mat_trans_axis_ip;

static int mat_trans_round_list(bool foot_rule, ip **list)
{
    TOV_TRY((foot_rule ? mat_trans_axis_ip : mat_trans_round_ip).get(2, list));
    return 0;
}

static void mat_trans_end_radii(const dcurve *c, double *rs, double *re)
{
    *rs = mat_trans_dist(c->ps, c->pc);
    *re = mat_trans_dist(c->pe, c->pc);
}

static void mat_trans_dcurve_shift(dcurve *c, double dx, double dy)
{
    c->ps.x += dx;
    c->ps.y += dy;
    c->pe.x += dx;
    c->pe.y += dy;
    c->pc.x += dx;
    c->pc.y += dy;
}

/*
 * Third step of both centre moves: when the ends still disagree, the centre
 * candidates are the points at the mean radius from both ends; the one
 * nearer the old centre (the origin; the second on a tie) is taken when it
 * makes the ends agree better.  allow_single accepts a touching pair.
 */
static int mat_trans_recenter_by_circles(dcurve *c, double *rs, double *re, bool allow_single)
{
    if (fabs(*rs - *re) <= MAT_TRANS_EPS)
        return 0;
    const double rm = (*rs + *re) / 2.0;
    const dcircle cs = {c->ps, rm};
    const dcircle ce = {c->pe, rm};
    ip *list = nullptr;
    TOV_TRY(mat_trans_round_list(allow_single, &list));
    TOV_TRY(mat__int_dcircle2dcircle(&cs, &ce, list, 0));
    const int num = list->num;
    if (allow_single) {
        TOV_CHECK(num == 1 || num == 2, "ip.num != ip.num", MAT_TRANS_ERR_ARG);
    } else {
        TOV_CHECK(num == 2, "ip.num == 2", MAT_TRANS_ERR_ARG);
    }
    dpt cand = list->dpt[0];
    if (num == 2) {
        const dpt p0 = list->dpt[0], p1 = list->dpt[1];
        const double d0 = p0.x * p0.x + p0.y * p0.y;
        const double d1 = p1.x * p1.x + p1.y * p1.y;
        cand = d1 <= d0 ? p1 : p0;
    }
    const double ns = mat_trans_dist(c->ps, cand), ne = mat_trans_dist(c->pe, cand);
    if (fabs(ns - ne) < fabs(*rs - *re)) {
        c->pc = cand;
        *rs = ns;
        *re = ne;
    }
    return 0;
}

/* Shared frame of the two centre moves; axis_rule picks the second step. */
static int mat_trans_round_frame(dcurve *curve, double *r, bool foot_rule)
{
    double rs, re;
    mat_trans_end_radii(curve, &rs, &re);
    if (fabs(rs - re) <= 2.5e-7) {
        *r = (rs + re) / 2.0;
        return 0;
    }

    /* The moves work on a copy shifted to the centre: the caller's arc
     * changes only by the centre found, and stays as it was on failure. */
    const double ox = curve->pc.x, oy = curve->pc.y;
    dcurve local = *curve;
    mat_trans_dcurve_shift(&local, -ox, -oy);
    local.pc.x = 0.0;
    local.pc.y = 0.0;

    const dpt ps = local.ps, pe = local.pe;
    const double dx = pe.x - ps.x, dy = pe.y - ps.y;
    const double mx = (ps.x + pe.x) / 2.0, my = (ps.y + pe.y) / 2.0;

    if (!foot_rule) {
        /* Move along one axis onto the chord's perpendicular bisector. */
        if (fabs(dx) < MAT_TRANS_EPS) {
            local.pc.y = my;
        } else if (fabs(dy) < MAT_TRANS_EPS) {
            local.pc.x = mx;
        } else {
            const double k = -dx / dy;
            if (fabs(k) < 1.0)
                local.pc.y = my - k * mx;
            else
                local.pc.x = mx - my / k;
        }
    } else {
        const bool x_on_axis = fabs(ps.x) < MAT_TRANS_EPS || fabs(pe.x) < MAT_TRANS_EPS;
        const bool y_on_axis = fabs(ps.y) < MAT_TRANS_EPS || fabs(pe.y) < MAT_TRANS_EPS;
        const bool no_y_zero = !(fabs(ps.y) < MAT_TRANS_EPS) && !(fabs(pe.y) < MAT_TRANS_EPS);
        const bool no_x_zero = !(fabs(ps.x) < MAT_TRANS_EPS) && !(fabs(pe.x) < MAT_TRANS_EPS);
        bool moved = false;
        if (x_on_axis && no_y_zero && fabs(dy) >= MAT_TRANS_EPS) {
            /* Bisector's y at x = 0. */
            const double y0 = my + (dx / dy) * mx;
            if (fabs(y0) < 1.0) {
                local.pc.y = y0;
                moved = true;
            }
        }
        if (!moved && y_on_axis && no_x_zero && fabs(dx) >= MAT_TRANS_EPS) {
            /* Bisector's x at y = 0. */
            const double x0 = mx + (dy / dx) * my;
            if (fabs(x0) < 1.0) {
                local.pc.x = x0;
                moved = true;
            }
        }
        const double len2 = dx * dx + dy * dy;
        if (!moved && len2 > 0.0) {
            /* Foot of the perpendicular from the old centre. */
            const double t = (mx * dx + my * dy) / len2;
            local.pc.x = t * dx;
            local.pc.y = t * dy;
        }
    }

    mat_trans_end_radii(&local, &rs, &re);
    int st = mat_trans_recenter_by_circles(&local, &rs, &re, foot_rule);
    if (st == 0 && !(fabs(rs - re) < 9.999999999999999e-6)) {
        tov__log_assert("((rs-re)>0 ? (rs-re) : -(rs-re)) < 10*0.000001", __FILE__, __LINE__);
        st = MAT_TRANS_ERR_ARG;
    }
    if (st != 0)
        return st;
    /* Only the centre moves back: the ends shifted there and back may
     * come out a few ulps off, and they are vertices shared with other
     * edges. */
    curve->pc.x = local.pc.x + ox;
    curve->pc.y = local.pc.y + oy;
    *r = (rs + re) / 2.0;
    return 0;
}

int mat__trans_dcurve_round(dcurve *curve, double *r)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(r, MAT_TRANS_ERR_ARG);
    TOV_TRY(mat_trans_round_frame(curve, r, false));
    return 0;
}

int mat__trans_dcurve_recenter_axis(dcurve *curve, double *r)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(r, MAT_TRANS_ERR_ARG);
    TOV_TRY(mat_trans_round_frame(curve, r, true));
    return 0;
}

/* ======================================================================
 * Centre of three points
 * ====================================================================== */

/* Perpendicular bisector of a-b: y = k x + b, or the vertical x = mid.x. */
typedef struct {
    bool vertical;
    double k, b, x;
} mat_trans_bisector;

static mat_trans_bisector mat_trans_bisect(const dpt *a, const dpt *b)
{
    mat_trans_bisector l;
    const double dx = b->x - a->x, dy = b->y - a->y;
    const double mx = (a->x + b->x) / 2.0, my = (a->y + b->y) / 2.0;
    l.x = mx;
    if (fabs(dy) < MAT_TRANS_EPS) {
        l.vertical = true;
        l.k = l.b = 0.0;
    } else {
        l.vertical = false;
        l.k = -dx / dy;
        l.b = my - l.k * mx;
    }
    return l;
}

int mat__trans_dcurve_points2center(const dpt *p1, const dpt *p2, const dpt *p3, dpt *center)
{
    TOV_CHECK_PTR(p1, 0);
    TOV_CHECK_PTR(p2, 0);
    TOV_CHECK_PTR(p3, 0);
    TOV_CHECK_PTR(center, 0);
    const mat_trans_bisector l1 = mat_trans_bisect(p1, p2);
    const mat_trans_bisector l2 = mat_trans_bisect(p2, p3);
    if (!l1.vertical && !l2.vertical) {
        center->x = (l2.b - l1.b) / (l1.k - l2.k);
        center->y = l1.k * center->x + l1.b;
    } else if (l1.vertical && !l2.vertical) {
        center->x = l1.x;
        center->y = l2.k * center->x + l2.b;
    } else if (!l1.vertical) {
        center->x = l2.x;
        center->y = l1.k * center->x + l1.b;
    } else {
        /* Both bisectors vertical: no circle; stay finite. */
        center->x = l1.x;
        center->y = (p1->y + p3->y) / 2.0;
    }
    return 0;
}

/* ======================================================================
 * Split at quadrant boundaries
 * ====================================================================== */

static void mat_trans_piece(const dcurve *curve, double w, double ang, double sweep, dshape *out)
{
    dcurve piece = *curve;
    mat_trans_rebuild(&piece, w, ang, sweep);
    memset(out, 0, sizeof(*out));
    if (fabs(sweep) <= MAT_TRANS_EPS) {
        out->type = MAT_SHAPE_SEG;
        out->s.seg.ps = piece.ps;
        out->s.seg.pe = piece.pe;
    } else {
        out->type = MAT_SHAPE_CURVE;
        out->s.curve = piece;
    }
}

static void mat_trans_quarter(const dcurve *curve, dpt ps, dpt pe, dshape *out)
{
    memset(out, 0, sizeof(*out));
    out->type = MAT_SHAPE_CURVE;
    out->s.curve = *curve;
    out->s.curve.ps = ps;
    out->s.curve.pe = pe;
}

int mat__trans_dcurve_split_quadrants(const dcurve *curve, dshape *shapes, int *n_shapes)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(shapes, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(n_shapes, MAT_TRANS_ERR_ARG);

    double w, ang, sweep;
    mat_trans_derive(curve, &w, &ang, &sweep);
    const double r = w / 2.0;
    TOV_ASSERT(fabs(sweep) < 2 * M_PI + 0.000001, MAT_TRANS_ERR_ARG);

    if (fabs(sweep) > MAT_TRANS_TWO_PI - MAT_TRANS_EPS) {
        const double xc = curve->pc.x, yc = curve->pc.y;
        const dpt e = {xc + r, yc}, s = {xc, yc - r}, wp = {xc - r, yc}, n = {xc, yc + r};
        if (MAT_CURVE_GET_CW(curve->flags)) {
            mat_trans_quarter(curve, e, s, &shapes[0]);
            mat_trans_quarter(curve, s, wp, &shapes[1]);
            mat_trans_quarter(curve, wp, n, &shapes[2]);
            mat_trans_quarter(curve, n, e, &shapes[3]);
        } else {
            mat_trans_quarter(curve, e, n, &shapes[0]);
            mat_trans_quarter(curve, s, e, &shapes[1]);
            mat_trans_quarter(curve, wp, s, &shapes[2]);
            mat_trans_quarter(curve, n, wp, &shapes[3]);
        }
        *n_shapes = 4;
        return 0;
    }

    if (ang < -MAT_TRANS_EPS)
        ang += MAT_TRANS_TWO_PI;
    else if (ang > MAT_TRANS_TWO_PI + MAT_TRANS_EPS)
        ang -= MAT_TRANS_TWO_PI;

    /* A boundary closer than 1e-6 units of arc length to either end of the
     * remaining arc makes no cut, so no piece is shorter than that. */
    const double tol = r > 0.0 ? MAT_TRANS_EPS / r : 0.0; /* r 0: a degenerate arc */
    const double end = ang + sweep;
    const double quarter = M_PI / 2.0;
    int n_shape = 0;
    double cur = ang;

    if (sweep >= 0.0) {
        double k = floor(cur / quarter);
        for (int i = 0; i < 9; i++, k += 1.0) {
            const double b = k * quarter;
            if (!(b > cur + tol))
                continue;
            if (!(b < end - tol))
                break;
            TOV_CHECK(n_shape < 5, "n_shape<5", MAT_TRANS_ERR_QUAD);
            mat_trans_piece(curve, w, cur, b - cur, &shapes[n_shape++]);
            cur = b;
        }
        TOV_CHECK(n_shape < 5, "n_shape<5", MAT_TRANS_ERR_QUAD);
    } else {
        double k = ceil(cur / quarter);
        for (int i = 0; i < 9; i++, k -= 1.0) {
            const double b = k * quarter;
            if (!(b < cur - tol))
                continue;
            if (!(b > end + tol))
                break;
            TOV_CHECK(n_shape < 5, "n_shape < 5", MAT_TRANS_ERR_QUAD);
            mat_trans_piece(curve, w, cur, b - cur, &shapes[n_shape++]);
            cur = b;
        }
        TOV_CHECK(n_shape < 5, "n_shape < 5", MAT_TRANS_ERR_QUAD);
    }
    mat_trans_piece(curve, w, cur, end - cur, &shapes[n_shape++]);
    *n_shapes = n_shape;
    return 0;
}

/* ======================================================================
 * Sampling circular and elliptic arcs
 * ====================================================================== */

/* Point of the ellipse of the given width and height at `angle` degrees,
 * relative to its centre. */
static dpt mat_trans_ellipse_point(double width, double height, double angle)
{
    dpt p = {0.0, 0.0};
    if (width <= 0.0)
        return p;
    const double rad = angle * M_PI / 180.0;
    const double t = tan(rad);
    const double hw = height / width;
    /* A flat ellipse (height 0) at angle 0 would give 0 / 0: take the
     * limit of the formula there, the end of the major axis. */
    const double den = sqrt(hw * hw + t * t);
    const double x = den > 0.0 ? (height / 2.0) / den : width / 2.0;
    const double y = fabs(t * x);
    const double s = sin(rad), c = cos(rad);
    if (t < 0.0 && s > 0.0) {
        p.x = -x;
        p.y = y;
    } else if (t < 0.0 && c > 0.0) {
        p.x = x;
        p.y = -y;
    } else if (t > 0.0 && s < 0.0) {
        p.x = -x;
        p.y = -y;
    } else {
        p.x = x;
        p.y = y;
    }
    return p;
}

/*
 * Walks the arc from start to start + sweep in steps of the chord angle,
 * the last step clamped onto the end.  With a null `out` it only counts.
 * Returns the number of points, or -1 when more than max_points would be
 * produced.
 */
static int mat_trans_walk_arc(double xc, double yc, double width, double height, double start,
                              double sweep, double step, int max_points, double *out)
{
    const double end = start + sweep;
    double t = start;
    int n = 0;
    for (;;) {
        if (step > 0.0 ? t > end : t < end)
            t = end;
        if (n >= max_points)
            return -1;
        if (out != NULL) {
            const dpt e = mat_trans_ellipse_point(width, height, t);
            out[2 * n] = xc + e.x;
            out[2 * n + 1] = yc + e.y;
        }
        n++;
        if (fabs(t - end) <= MAT_TRANS_EPS)
            return n;
        t += step;
    }
}

/* Whole part of |sweep / chord| + 1, as a double so that a huge ratio is
 * refused instead of overflowing. */
static double mat_trans_nsegments(double sweep, double chord_angle)
{
    return floor(fabs(sweep / chord_angle)) + 1.0;
}

int mat__trans_break_arc(double xc, double yc, double width, double height, double start,
                         double sweep, double chord_angle, double **p, int *npoints)
{
    TOV_CHECK(chord_angle > 0 && TOV_PTR_OK(npoints),
              "chord_angle > 0 && ((unsigned int)(npoints) > 1000)", MAT_TRANS_ERR_ARG);
    const double nseg_d = mat_trans_nsegments(sweep, chord_angle);
    /* The point array (nsegments + 1 points of two doubles) must have a
     * size the allocator can take. */
    const double max_segments = (double)INT_MAX / (2.0 * sizeof(double)) - 2.0;
    TOV_ASSERT(nseg_d <= max_segments, MAT_TRANS_ERR_ARG);
    const int nsegments = (int)nseg_d;
    const double step = sweep < 0.0 ? -chord_angle : chord_angle;

    if (!TOV_PTR_OK(p)) {
        const int n = mat_trans_walk_arc(xc, yc, width, height, start, sweep, step,
                                         nsegments + 1, NULL);
        TOV_CHECK(n >= 0, "fptr - p < 2*(nsegments+1)", MAT_TRANS_ERR_ARG);
        *npoints = 2 * n;
        return 0;
    }
    double *pts = (double *)TOV_MALLOC((size_t)(nsegments + 1) * 2 * sizeof(double));
    TOV_CHECK(TOV_PTR_OK(pts), "p != ((void *)0)", MAT_TRANS_ERR_ARG);
    const int n = mat_trans_walk_arc(xc, yc, width, height, start, sweep, step, nsegments + 1,
                                     pts);
    if (n < 0) {
        TOV_FREE(pts);
        TOV_CHECK(0, "fptr - p < 2*(nsegments+1)", MAT_TRANS_ERR_ARG);
    }
    *p = pts;
    *npoints = 2 * n;
    return 0;
}

static thread_local double mat_trans_break_buf[2 * (MAT_TRANS_BREAK_ARC_MAX_SEGMENTS + 1)];

int mat__trans_break_arc_stat(double xc, double yc, double width, double height, double start,
                              double sweep, double chord_angle, double **p, int *npoints)
{
    TOV_CHECK(chord_angle > 0 && TOV_PTR_OK(npoints),
              "chord_angle > 0 && ((unsigned int)(npoints) > 1000)", MAT_TRANS_ERR_ARG);
    const double nseg_d = mat_trans_nsegments(sweep, chord_angle);
    TOV_CHECK(nseg_d <= MAT_TRANS_BREAK_ARC_MAX_SEGMENTS, "nsegments <= 721", MAT_TRANS_ERR_ARG);
    const int nsegments = (int)nseg_d;
    const double step = sweep < 0.0 ? -chord_angle : chord_angle;
    const int n = mat_trans_walk_arc(xc, yc, width, height, start, sweep, step, nsegments + 1,
                                     mat_trans_break_buf);
    TOV_CHECK(n >= 0, "fptr - p < 2*(nsegments+1)", MAT_TRANS_ERR_ARG);
    if (TOV_PTR_OK(p))
        *p = mat_trans_break_buf;
    *npoints = 2 * n;
    return 0;
}

/* ======================================================================
 * Half circles of a full-circle stroke
 * ====================================================================== */

int mat__trans_break_circle(const shape *arc, shape *half1, shape *half2)
{
    TOV_CHECK_PTR(arc, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(half1, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(half2, MAT_TRANS_ERR_ARG);
    const shape in = *arc; /* an output may be the input */
    memset(half1, 0, sizeof(*half1));
    memset(half2, 0, sizeof(*half2));
    if (in.type != MAT_SHAPE_ARC || in.s.arc.ps.x != in.s.arc.pe.x ||
        in.s.arc.ps.y != in.s.arc.pe.y)
        return 0;
    const point pc = in.s.arc.pc;
    const double dx = (double)in.s.arc.ps.x - pc.x, dy = (double)in.s.arc.ps.y - pc.y;
    /* The radius rounded half away from zero, kept in doubles: it may
     * exceed the int range when the centre and the ends lie far apart. */
    const double r = floor(sqrt(dx * dx + dy * dy) + 0.5);
    /* Ends beyond the coordinate range stop at its edge instead of
     * wrapping round to the other side. */
    const point left = {mat_trunc((double)pc.x - r), pc.y};
    const point right = {mat_trunc((double)pc.x + r), pc.y};
    *half1 = in;
    half1->s.arc.ps = left;
    half1->s.arc.pe = right;
    MAT_CURVE_SET_CW(half1->s.arc.flags, 1);
    *half2 = in;
    half2->s.arc.ps = right;
    half2->s.arc.pe = left;
    MAT_CURVE_SET_CW(half2->s.arc.flags, 1);
    return 0;
}

/* ======================================================================
 * Tangency of a straight edge and an arc
 * ====================================================================== */

int mat_trans_dseg_dcircle_tangent(const dseg *seg, const dcircle *dcircle, bool *tangent)
{
    TOV_CHECK_PTR(seg, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(dcircle, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(tangent, MAT_TRANS_ERR_ARG);
    TOV_ASSERT(dcircle->r >= 0, MAT_TRANS_ERR_ARG);
    const double dx = seg->pe.x - seg->ps.x, dy = seg->pe.y - seg->ps.y;
    double a, b;
    if (fabs(dx) < MAT_TRANS_EPS) {
        a = 0.0;
        b = dy < 0.0 ? -1.0 : 1.0;
    } else if (fabs(dy) < MAT_TRANS_EPS) {
        a = dx < 0.0 ? -1.0 : 1.0;
        b = 0.0;
    } else {
        const double len = sqrt(dx * dx + dy * dy);
        TOV_ASSERT(!( (len) < 0.000001 && (len) > -0.000001 ), MAT_TRANS_ERR_ARG);
        a = dx / len;
        b = dy / len;
    }
    const dpt c = dcircle->pc;
    const double ds = a * (seg->ps.y - c.y) - b * (seg->ps.x - c.x);
    const double de = a * (seg->pe.y - c.y) - b * (seg->pe.x - c.x);
    const double d = (ds + de) / 2.0;
    *tangent = fabs(dcircle->r - fabs(d)) < 0.999999;
    return 0;
}

int mat__trans_seg_curve_tangent_point(const mat_cont_struc *seg, const mat_cont_struc *curve,
                                       point *pt, bool *tangent)
{
    TOV_CHECK_PTR(seg, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(pt, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(tangent, MAT_TRANS_ERR_ARG);
    TOV_CHECK(MAT_REC_TYPE(seg) == MAT_CONT_TYPE_SEG,
              "(((mat_cont_struc *) (seg))->flags.type) == 3", MAT_TRANS_ERR_ARG);
    TOV_CHECK(MAT_REC_TYPE(curve) == MAT_CONT_TYPE_CURVE,
              "(((mat_cont_struc *) (curve))->flags.type) == 4", MAT_TRANS_ERR_ARG);

    pt->x = INT_MAX;
    pt->y = INT_MAX;
    *tangent = false;

    dcurve dc = mat_trans_curve2dcurve(&curve->e.curve);
    double r;
    TOV_TRY(mat__trans_dcurve_round(&dc, &r));
    const dcircle circle = {dc.pc, r};
    dseg ds;
    ds.ps.x = seg->e.seg.ps.x;
    ds.ps.y = seg->e.seg.ps.y;
    ds.pe.x = seg->e.seg.pe.x;
    ds.pe.y = seg->e.seg.pe.y;
    bool touch = false;
    TOV_TRY(mat_trans_dseg_dcircle_tangent(&ds, &circle, &touch));
    if (!touch)
        return 0;

    point foot;
    int inside = 0;
    TOV_TRY(mat__vec_project_on_seg(&curve->e.curve.pc, &seg->e.seg, &foot, &inside));
    *pt = foot;
    if (!inside)
        return 0;
    int in_sector = 0;
    TOV_TRY(mat__query_pt_in_curve(&foot, &curve->e.curve, &in_sector));
    *tangent = in_sector != 0;
    return 0;
}
