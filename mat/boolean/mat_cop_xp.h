/*
 * mat_cop_xp.h -- exact signs of polynomial expressions in doubles
 * (internal, C++ only).
 *
 * The engine decides its tolerance tests ("on the line within 1e-6",
 * "slopes equal within 1e-6", "inside the box widened by 1e-6", ...) on
 * the exact value of the quantity the test names, computed from the
 * double inputs, so that a decision never depends on cancellation in an
 * intermediate such as a stored intercept.  An expression is written
 * once as a generic lambda over a number type and evaluated twice at
 * most:
 *
 *   - as xf, a double with a running bound of its absolute error (the
 *     usual forward analysis: sums add u |v|, products add the
 *     cross terms); when |value| exceeds the bound the sign is certain;
 *   - otherwise as xp, a floating-point expansion (a sum of doubles that
 *     do not overlap, Shewchuk's representation), which is exact for
 *     sums, differences and products of doubles.
 *
 *   int s = mat_cop_xsign([&](auto z) {
 *       using T = decltype(z);
 *       return (T(a) - T(b)) * (T(c) - T(d)) - T(e);
 *   });
 *
 * Inputs must be finite and products must neither overflow nor underflow
 * (any board coordinate, fractional or not, and the engine's 1e-6).
 */
#ifndef MAT_COP_XP_H
#define MAT_COP_XP_H

#include <math.h>

/* Unit roundoff of double. */
#define MAT_COP_XP_U (0x1p-53)

/* A double and a bound of its absolute error. */
struct mat_cop_xf {
    double v;
    double e;
    mat_cop_xf() : v(0.0), e(0.0) {}
    explicit mat_cop_xf(double a) : v(a), e(0.0) {}
    mat_cop_xf(double a, double err) : v(a), e(err) {}
};

inline mat_cop_xf operator+(const mat_cop_xf &a, const mat_cop_xf &b)
{
    const double v = a.v + b.v;
    return mat_cop_xf(v, a.e + b.e + MAT_COP_XP_U * fabs(v));
}
inline mat_cop_xf operator-(const mat_cop_xf &a, const mat_cop_xf &b)
{
    const double v = a.v - b.v;
    return mat_cop_xf(v, a.e + b.e + MAT_COP_XP_U * fabs(v));
}
inline mat_cop_xf operator-(const mat_cop_xf &a)
{
    return mat_cop_xf(-a.v, a.e);
}
inline mat_cop_xf operator*(const mat_cop_xf &a, const mat_cop_xf &b)
{
    const double v = a.v * b.v;
    return mat_cop_xf(v, fabs(a.v) * b.e + fabs(b.v) * a.e + a.e * b.e + MAT_COP_XP_U * fabs(v));
}

/* 1 or -1 when the sign is certain, 2 when it is not. */
inline int mat_cop_xf_sign(const mat_cop_xf &a)
{
    /* The bound itself was computed in doubles: a small margin covers its
     * own rounding. */
    const double bound = a.e * (1.0 + 1e-9);
    if (a.v > bound)
        return 1;
    if (-a.v > bound)
        return -1;
    if (a.e == 0.0) /* every step was exact */
        return a.v > 0.0 ? 1 : (a.v < 0.0 ? -1 : 0);
    return 2;
}

/* ---- expansions ---- */

#define MAT_COP_XP_CAP 384

/* A nonoverlapping expansion: the sum of t[0..n), increasing magnitude,
 * no zero terms. */
struct mat_cop_xp {
    int n;
    double t[MAT_COP_XP_CAP];
    mat_cop_xp() : n(0) {}
    explicit mat_cop_xp(double a) : n(0)
    {
        if (a != 0.0)
            t[n++] = a;
    }
};

namespace mat_cop_xp_detail {

inline void two_sum(double a, double b, double *x, double *y)
{
    const double s = a + b;
    const double bv = s - a;
    const double av = s - bv;
    *x = s;
    *y = (a - av) + (b - bv);
}

inline void fast_two_sum(double a, double b, double *x, double *y)
{
    const double s = a + b;
    *x = s;
    *y = b - (s - a);
}

inline void split(double a, double *hi, double *lo)
{
    const double c = 134217729.0 * a; /* 2^27 + 1 */
    const double abig = c - a;
    *hi = c - abig;
    *lo = a - *hi;
}

inline void two_product(double a, double b, double *x, double *y)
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

/* h = e + f (Shewchuk's fast expansion sum with zero elimination). */
inline void sum_core(const mat_cop_xp &e, const mat_cop_xp &f, mat_cop_xp *h)
{
    if (e.n == 0) {
        *h = f;
        return;
    }
    if (f.n == 0) {
        *h = e;
        return;
    }
    int ei = 0, fi = 0, hn = 0;
    double q, qnew, hh;
    double enow = e.t[0], fnow = f.t[0];
    if ((fnow > enow) == (fnow > -enow)) {
        q = enow;
        enow = ++ei < e.n ? e.t[ei] : 0.0;
    } else {
        q = fnow;
        fnow = ++fi < f.n ? f.t[fi] : 0.0;
    }
    if (ei < e.n && fi < f.n) {
        if ((fnow > enow) == (fnow > -enow)) {
            fast_two_sum(enow, q, &qnew, &hh);
            enow = ++ei < e.n ? e.t[ei] : 0.0;
        } else {
            fast_two_sum(fnow, q, &qnew, &hh);
            fnow = ++fi < f.n ? f.t[fi] : 0.0;
        }
        q = qnew;
        if (hh != 0.0)
            h->t[hn++] = hh;
        while (ei < e.n && fi < f.n) {
            if ((fnow > enow) == (fnow > -enow)) {
                two_sum(q, enow, &qnew, &hh);
                enow = ++ei < e.n ? e.t[ei] : 0.0;
            } else {
                two_sum(q, fnow, &qnew, &hh);
                fnow = ++fi < f.n ? f.t[fi] : 0.0;
            }
            q = qnew;
            if (hh != 0.0)
                h->t[hn++] = hh;
        }
    }
    while (ei < e.n) {
        two_sum(q, enow, &qnew, &hh);
        enow = ++ei < e.n ? e.t[ei] : 0.0;
        q = qnew;
        if (hh != 0.0)
            h->t[hn++] = hh;
    }
    while (fi < f.n) {
        two_sum(q, fnow, &qnew, &hh);
        fnow = ++fi < f.n ? f.t[fi] : 0.0;
        q = qnew;
        if (hh != 0.0)
            h->t[hn++] = hh;
    }
    if (q != 0.0 || hn == 0)
        h->t[hn++] = q;
    h->n = hn;
    if (hn == 1 && h->t[0] == 0.0)
        h->n = 0;
}

/* Drops the smallest terms of e until it holds at most keep terms.  The
 * expressions of the engine stay far below the capacity; this only keeps
 * an unforeseen one inside the array (its sign then rests on its leading
 * terms). */
inline mat_cop_xp clip(const mat_cop_xp &e, int keep)
{
    mat_cop_xp c;
    const int from = e.n - keep;
    for (int i = from; i < e.n; i++)
        c.t[c.n++] = e.t[i];
    return c;
}

inline void sum(const mat_cop_xp &e, const mat_cop_xp &f, mat_cop_xp *h)
{
    if (e.n + f.n <= MAT_COP_XP_CAP) {
        sum_core(e, f, h);
        return;
    }
    const int half = MAT_COP_XP_CAP / 2;
    sum_core(e.n > half ? clip(e, half) : e, f.n > half ? clip(f, half) : f, h);
}

/* h = e * b (scale expansion with zero elimination). */
inline void scale_core(const mat_cop_xp &e, double b, mat_cop_xp *h)
{
    h->n = 0;
    if (e.n == 0 || b == 0.0)
        return;
    double q, sum_, hh, p1, p0;
    two_product(e.t[0], b, &q, &hh);
    int hn = 0;
    if (hh != 0.0)
        h->t[hn++] = hh;
    for (int i = 1; i < e.n; i++) {
        two_product(e.t[i], b, &p1, &p0);
        two_sum(q, p0, &sum_, &hh);
        if (hh != 0.0)
            h->t[hn++] = hh;
        fast_two_sum(p1, sum_, &q, &hh);
        if (hh != 0.0)
            h->t[hn++] = hh;
    }
    if (q != 0.0 || hn == 0)
        h->t[hn++] = q;
    h->n = hn;
    if (hn == 1 && h->t[0] == 0.0)
        h->n = 0;
}

inline void scale(const mat_cop_xp &e, double b, mat_cop_xp *h)
{
    if (2 * e.n <= MAT_COP_XP_CAP)
        scale_core(e, b, h);
    else
        scale_core(clip(e, MAT_COP_XP_CAP / 2), b, h);
}

} // namespace mat_cop_xp_detail

inline mat_cop_xp operator+(const mat_cop_xp &a, const mat_cop_xp &b)
{
    mat_cop_xp h;
    mat_cop_xp_detail::sum(a, b, &h);
    return h;
}
inline mat_cop_xp operator-(const mat_cop_xp &a)
{
    mat_cop_xp h = a;
    for (int i = 0; i < h.n; i++)
        h.t[i] = -h.t[i];
    return h;
}
inline mat_cop_xp operator-(const mat_cop_xp &a, const mat_cop_xp &b)
{
    return a + (-b);
}
inline mat_cop_xp operator*(const mat_cop_xp &a, const mat_cop_xp &b)
{
    mat_cop_xp acc, part, next;
    for (int i = 0; i < b.n; i++) {
        mat_cop_xp_detail::scale(a, b.t[i], &part);
        mat_cop_xp_detail::sum(acc, part, &next);
        acc = next;
    }
    return acc;
}

inline int mat_cop_xp_sign(const mat_cop_xp &a)
{
    if (a.n == 0)
        return 0;
    const double top = a.t[a.n - 1];
    return top > 0.0 ? 1 : (top < 0.0 ? -1 : 0);
}

/* The exact sign of the expression fn computes (see the header comment):
 * fn is called with an xf and, only when its sign is not certain, with an
 * xp. */
template <class Fn> inline int mat_cop_xsign(Fn fn)
{
    const int s = mat_cop_xf_sign(fn(mat_cop_xf()));
    if (s != 2)
        return s;
    return mat_cop_xp_sign(fn(mat_cop_xp()));
}

#endif
