/*
 * mat_cop_exact.cpp -- exact turn signs and the centre-relative arc form.
 *
 * Double turn signs follow the usual adaptive scheme: a double evaluation
 * whose error is bounded by a constant times the size of its terms decides
 * when the result is clearly away from zero; otherwise every coordinate
 * difference is split into an exact two-term sum, the eight partial
 * products into exact two-term products, and the sixteen terms are summed
 * into a non-overlapping expansion whose leading nonzero term carries the
 * sign.
 */
#include "mat/boolean/mat_cop_exact.h"

#include <math.h>

/* ---- integer points ---- */

int mat_cop_orient_i(point a, point b, point c)
{
    const __int128 abx = (__int128)((long long)b.x - a.x), aby = (__int128)((long long)b.y - a.y);
    const __int128 acx = (__int128)((long long)c.x - a.x), acy = (__int128)((long long)c.y - a.y);
    const __int128 det = abx * acy - aby * acx;
    return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

int mat_cop_collinear_i(point a, point b, point c)
{
    return mat_cop_orient_i(a, b, c) == 0;
}

/* ---- exact double arithmetic ---- */

/* a + b = x + y exactly, x = fl(a + b). */
static inline void two_sum(double a, double b, double *x, double *y)
{
    const double s = a + b;
    const double bv = s - a;
    const double av = s - bv;
    *x = s;
    *y = (a - av) + (b - bv);
}

/* a - b = x + y exactly. */
static inline void two_diff(double a, double b, double *x, double *y)
{
    const double s = a - b;
    const double bv = a - s;
    const double av = s + bv;
    *x = s;
    *y = (a - av) + (bv - b);
}

/* Splits a into two halves of 26 bits. */
static inline void split(double a, double *hi, double *lo)
{
    const double c = 134217729.0 * a; /* 2^27 + 1 */
    const double abig = c - a;
    *hi = c - abig;
    *lo = a - *hi;
}

/* a * b = x + y exactly (no overflow or underflow assumed). */
static inline void two_product(double a, double b, double *x, double *y)
{
    const double p = a * b;
    double ahi, alo, bhi, blo;
    split(a, &ahi, &alo);
    split(b, &bhi, &blo);
    const double err1 = p - ahi * bhi;
    const double err2 = err1 - alo * bhi;
    const double err3 = err2 - ahi * blo;
    *x = p;
    *y = alo * blo - err3;
}

/* Adds b to the non-overlapping expansion e[0..n) (increasing magnitude);
 * the result (n + 1 terms) replaces it. */
static int grow(double *e, int n, double b)
{
    double q = b;
    for (int i = 0; i < n; i++) {
        double s, t;
        two_sum(q, e[i], &s, &t);
        e[i] = t;
        q = s;
    }
    e[n] = q;
    return n + 1;
}

static int expansion_sign(const double *e, int n)
{
    for (int i = n - 1; i >= 0; i--)
        if (e[i] != 0.0)
            return e[i] > 0.0 ? 1 : -1;
    return 0;
}

/* Exact sign of p * q - r * s where each factor is an unevaluated sum
 * (hi + lo). */
static int exact_det_sign(const double p[2], const double q[2], const double r[2], const double s[2])
{
    double e[16];
    int n = 0;
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++) {
            double x, y;
            two_product(p[i], q[j], &x, &y);
            n = grow(e, n, y);
            n = grow(e, n, x);
            two_product(r[i], s[j], &x, &y);
            n = grow(e, n, -y);
            n = grow(e, n, -x);
        }
    return expansion_sign(e, n);
}

/* Relative error bound of the double evaluation of a 2 x 2 determinant of
 * differences: (3 + 16 eps) eps. */
static const double DET_ERR = (3.0 + 16.0 * 0x1p-53) * 0x1p-53;

int mat_cop_orient_d(const dpt *a, const dpt *b, const dpt *c)
{
    const double left = (b->x - a->x) * (c->y - a->y);
    const double right = (b->y - a->y) * (c->x - a->x);
    const double det = left - right;
    const double bound = DET_ERR * (fabs(left) + fabs(right));
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    double abx[2], aby[2], acx[2], acy[2];
    two_diff(b->x, a->x, &abx[0], &abx[1]);
    two_diff(b->y, a->y, &aby[0], &aby[1]);
    two_diff(c->x, a->x, &acx[0], &acx[1]);
    two_diff(c->y, a->y, &acy[0], &acy[1]);
    return exact_det_sign(abx, acy, aby, acx);
}

int mat_cop_dot_sign_d(const dpt *o, const dpt *a, const dpt *b)
{
    const double left = (a->x - o->x) * (b->x - o->x);
    const double right = -(a->y - o->y) * (b->y - o->y);
    const double det = left - right;
    const double bound = DET_ERR * (fabs(left) + fabs(right));
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    double ax[2], ay[2], bx[2], by[2];
    two_diff(a->x, o->x, &ax[0], &ax[1]);
    two_diff(a->y, o->y, &ay[0], &ay[1]);
    two_diff(b->x, o->x, &bx[0], &bx[1]);
    two_diff(b->y, o->y, &by[0], &by[1]);
    const double nby[2] = {-by[0], -by[1]};
    return exact_det_sign(ax, bx, ay, nby);
}

/* ---- the centre-relative arc form ---- */

static const double TWO_PI = 2.0 * M_PI;

/* Directions closer than this (radians) are ordered by the exact turn
 * sign instead of by their angles. */
#define SWEEP_AMBIGUOUS 1e-6

int mat_cop_arc_sweep(const dcurve *arc, double *ang, double *sweep)
{
    const double dxs = arc->ps.x - arc->pc.x, dys = arc->ps.y - arc->pc.y;
    const double dxe = arc->pe.x - arc->pc.x, dye = arc->pe.y - arc->pc.y;
    if ((dxs == 0.0 && dys == 0.0) || (dxe == 0.0 && dye == 0.0))
        return 1;
    const int cw = MAT_CURVE_GET_CW(arc->flags);
    const double a = atan2(dys, dxs);
    const double end = atan2(dye, dxe);
    *ang = a;
    if (fabs(arc->ps.x - arc->pe.x) <= 1e-6 && fabs(arc->ps.y - arc->pe.y) <= 1e-6) {
        *sweep = cw ? -TWO_PI : TWO_PI;
        return 0;
    }
    /* The difference of the end directions brought into (-pi, pi]. */
    double d = end - a;
    if (d > M_PI)
        d -= TWO_PI;
    else if (d <= -M_PI)
        d += TWO_PI;
    if (fabs(d) <= SWEEP_AMBIGUOUS) {
        const int turn = mat_cop_orient_d(&arc->pc, &arc->ps, &arc->pe);
        if (turn != 0) {
            /* The small angle between the ends, signed by the exact turn. */
            const double small = turn > 0 ? fabs(d) : -fabs(d);
            if (cw)
                *sweep = turn < 0 ? small : small - TWO_PI;
            else
                *sweep = turn > 0 ? small : small + TWO_PI;
            return 0;
        }
    }
    double s = end - a;
    if (end < a && !cw)
        s += TWO_PI;
    else if (end >= a && cw)
        s -= TWO_PI;
    *sweep = s;
    return 0;
}

int mat_cop_arc_sector(const dcurve *arc, double sweep, const dpt *q)
{
    const dpt *o = &arc->pc;
    if (q->x == o->x && q->y == o->y)
        return 0;
    const int cw = MAT_CURVE_GET_CW(arc->flags);
    /* The counter-clockwise sector runs from u to v. */
    const dpt *u = cw ? &arc->pe : &arc->ps;
    const dpt *v = cw ? &arc->ps : &arc->pe;
    const int code_u = cw ? 3 : 2, code_v = cw ? 2 : 3;

    const int uq = mat_cop_orient_d(o, u, q);
    if (uq == 0 && mat_cop_dot_sign_d(o, u, q) > 0)
        return code_u;
    const int vq = mat_cop_orient_d(o, v, q);
    if (vq == 0 && mat_cop_dot_sign_d(o, v, q) > 0)
        return code_v;

    const int uv = mat_cop_orient_d(o, u, v);
    if (uv == 0 && mat_cop_dot_sign_d(o, u, v) > 0) /* ends in one direction */
        return fabs(sweep) > M_PI ? 1 : 0;
    if (uv > 0 || uv == 0) /* a span of at most half a turn */
        return (uq > 0 && vq < 0) ? 1 : 0;
    /* More than half a turn: outside only strictly inside the rest. */
    return (vq > 0 && uq < 0) ? 0 : 1;
}
