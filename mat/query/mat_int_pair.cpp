/*
 * mat_int_pair.cpp -- intersections of segments, circles, arcs, squares and
 * rectangles.
 *
 * Segments are intersected in integers.  Whether two sloped segments are
 * parallel or collinear, and where they cross, is decided in exact 128-bit
 * rational arithmetic: with coordinates near 2^31 the products of a slope
 * test need 64 and more bits, which doubles do not hold.  The tolerances
 * (1e-6 on slopes, intercepts and box slack) are applied to the exact
 * values.  Circles and arcs are worked in doubles, each routine moving its
 * figures near the origin first so that squares of large coordinates keep
 * their precision.
 */
#include <math.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdint.h>
#include <string.h>

#include "mat/query/mat_int.h"
#include "mat/query/mat_int_round.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_INT_ERR_ARG
#define ERR_DATA MAT_INT_ERR_DATA
#define EPS 1e-6

typedef __int128 i128;

/* The frame of every pair routine: the door check of the list (a damaged
 * one is refused before anything is written), then the list is emptied
 * unless appending and the touch flag cleared. */
static inline void frame_start(ip *list, int append)
{
    if (!append)
        list->num = 0;
    list->tangent = 0;
}
#define FRAME_START(list, append)       \
    do {                                \
        MAT_INT_CHECK_LIST(list);       \
        frame_start((list), (append));  \
    } while (0)

static inline long long min_ll(long long a, long long b) { return a < b ? a : b; }
static inline long long max_ll(long long a, long long b) { return a > b ? a : b; }

/* ------------------------------------------------------------------ */
/* exact rationals                                                     */
/* ------------------------------------------------------------------ */

/* An exact quotient num / den (den > 0): rounded half away from zero to an
 * int (clamped), and as the nearest double. */
typedef struct rat_val {
    long long rounded;
    double value;
} rat_val;

static double rat_double(i128 num, i128 den);

static rat_val rat_eval(i128 num, i128 den)
{
    rat_val out;
    i128 q = num / den, r = num - q * den; /* truncating */
    i128 ar = r < 0 ? -r : r, qr = q;
    if (2 * ar >= den)
        qr += num < 0 ? -1 : 1;
    out.rounded = qr > INT_MAX ? INT_MAX : (qr < -(i128)INT_MAX ? -INT_MAX : (long long)qr);

    out.value = rat_double(num, den);
    return out;
}

static inline int bit_length(unsigned __int128 v)
{
    int n = 0;
    while (v >> 64) {
        v >>= 64;
        n += 64;
    }
    unsigned long long lo = (unsigned long long)v;
    return lo ? n + 64 - __builtin_clzll(lo) : n;
}

/*
 * num / den (den > 0) as the nearest double (ties to even).  The quotient is
 * taken with 54 or 55 bits by shifting the larger operand, which keeps both
 * within 128 bits for the magnitudes that segment crossings produce
 * (num < 2^102, den < 2^67), and then rounded once to 53 bits.
 */
static double rat_double(i128 num, i128 den)
{
    if (num == 0)
        return 0.0;
    int neg = num < 0;
    unsigned __int128 a = neg ? (unsigned __int128)(-num) : (unsigned __int128)num, b = (unsigned __int128)den;
    int s = 54 - (bit_length(a) - bit_length(b));
    if (s >= 0)
        a <<= s;
    else
        b <<= -s;
    unsigned __int128 q = a / b, r = a - q * b;
    int extra = bit_length(q) - 53;
    unsigned __int128 mant = q >> extra, low = q & (((unsigned __int128)1 << extra) - 1);
    unsigned __int128 half = (unsigned __int128)1 << (extra - 1);
    if (low > half || (low == half && (r != 0 || (mant & 1))))
        mant++;
    double v = ldexp((double)(unsigned long long)mant, extra - s);
    return neg ? -v : v;
}

/*
 * The same two results without the generic 128-bit division.  When den and
 * the integer part of the quotient fit 64 bits, the processor divides the
 * two-word numerator by den: one division gives the integer part q and the
 * remainder r, so the rounding to an int, and the fraction's double is
 * settled from there (rat_eval_words).  Anything else goes to rat_eval.
 */
typedef unsigned __int128 u128;

/* On: crossings take the exact path throughout, 128-bit decisions and
 * divisions (the reference for tests; the results are the same). */
static int s_seg_reference = 0;

void mat_int_seg2seg_set_reference(int on)
{
    s_seg_reference = on ? 1 : 0;
}

/* 2^s as a double (0 <= s + 1023 < 2047). */
static inline double pow2(int s)
{
    uint64_t bits = (uint64_t)(1023 + s) << 52;
    double p;
    memcpy(&p, &bits, sizeof p);
    return p;
}

#if defined(__x86_64__)
/* (hi 2^64 + lo) / d for hi < d: the quotient, and the remainder in *r. */
static inline uint64_t div_128_64(uint64_t hi, uint64_t lo, uint64_t d, uint64_t *r)
{
    uint64_t q;
    __asm__("divq %4" : "=a"(q), "=d"(*r) : "a"(lo), "d"(hi), "rm"(d));
    return q;
}

/* The double of q + r / d (q the integer part, r < d < 2^63) from a second
 * division of r 2^64: at least 55 bits of the value, the rest folded into a
 * sticky bit below the rounding bit, so one conversion rounds them
 * correctly.  False when q leaves 62 bits or the value is below 2^-10 (too
 * few bits in the 64 of the fraction). */
static bool rat_double_words(uint64_t q, uint64_t r, uint64_t d, double *v)
{
    uint64_t r2 = 0;
    uint64_t frac = div_128_64(r, 0, d, &r2); /* r 2^64 / d */
    uint64_t top;
    int scale;
    if (q != 0) {
        if (q >> 62)
            return false;
        int take = __builtin_clzll(q) - 1; /* fraction bits that fit, 1..62 */
        top = (q << take) | (frac >> (64 - take));
        top |= (uint64_t)((frac << take) != 0 || r2 != 0);
        scale = -take;
    } else if (frac >> 63) {
        top = (frac >> 1) | (frac & 1) | (uint64_t)(r2 != 0);
        scale = -63;
    } else {
        /* The sticky bit must lie below the rounding bit: 55 bits at least. */
        if (frac >> 54 == 0)
            return false;
        top = frac | (uint64_t)(r2 != 0);
        scale = -64;
    }
    *v = (double)(int64_t)top * pow2(scale);
    return true;
}

/*
 * num / den in 64-bit words; false when den or the integer part does not
 * fit.  The fraction is first taken in doubles: f = r / d is within
 * 3.01 2^-53 f < 2^-51 of the exact one, so the exact value q + f* lies
 * between q + (f - 2^-50) and q + (f + 2^-50) (the offsets rounded stay
 * beyond 2^-51), and when those two round to the same double so does the
 * exact value.  Otherwise (near a rounding midpoint, or too small for the
 * margin) the second division decides.
 */
static bool rat_eval_words(i128 num, i128 den, rat_val *out)
{
    int neg = num < 0;
    u128 a = neg ? -(u128)num : (u128)num;
    uint64_t hi = (uint64_t)(a >> 64);
    if ((u128)den >> 63 || hi >= (uint64_t)den)
        return false;
    uint64_t d = (uint64_t)den, r = 0;
    uint64_t q = div_128_64(hi, (uint64_t)a, d, &r);
    double v = 0.0;
    bool settled = false;
    if (q < (1ULL << 53)) {
        double f = (double)(int64_t)r / (double)(int64_t)d, qd = (double)(int64_t)q;
        v = qd + (f - 0x1p-50);
        settled = v == qd + (f + 0x1p-50);
    }
    if (!settled && !rat_double_words(q, r, d, &v))
        return false;
    uint64_t k = q + (r >= d - r); /* half away from zero */
    out->rounded = k > (uint64_t)INT_MAX ? INT_MAX : (long long)k;
    if (neg)
        out->rounded = -out->rounded;
    out->value = neg ? -v : v;
    return true;
}
#else
static bool rat_eval_words(i128, i128, rat_val *)
{
    return false;
}
#endif

/* num / den (den > 0) as rat_eval gives it. */
static inline rat_val rat_eval_quick(i128 num, i128 den)
{
    rat_val out;
    if (s_seg_reference || num == 0 || !rat_eval_words(num, den, &out))
        out = rat_eval(num, den);
    return out;
}

/*
 * The same from an estimate, without dividing.  The caller rounds an
 * estimate of the quotient half away from zero to k and gives the remainder
 * rem = num - k den, which it may compute modulo 2^64 because its estimate
 * is proven within 2^-18 of the quotient (so |rem| <= 0.51 den).  k is the
 * integer rounding exactly when -den <= 2 rem < den, taken on k's side of
 * zero (den < 2^62 keeps 2 rem in 64 bits).  The fraction f = rem recip
 * (recip = 1 / den in doubles) is within 4.01 2^-53 |rem / den| < 2^-51 of
 * the exact one, so the exact value k + f* lies between k + (f - 2^-50) and
 * k + (f + 2^-50) (the two offsets rounded stay beyond 2^-51): when those
 * two round to the same double, so does the exact value, rounding being
 * monotone.  Otherwise (a value near a rounding midpoint, or too small for
 * the margin) the caller divides.
 */
static inline bool rat_round_check(int64_t k, int64_t rem, int64_t den)
{
    int64_t side = k >> 63; /* 0 or -1: the signs are random, so no branches on them */
    int64_t km = (k ^ side) - side, twice = 2 * ((rem ^ side) - side);
    return (den >> 62) == 0 && km != 0 && km <= INT_MAX && twice >= -den && twice < den;
}

static inline bool rat_round_near(int64_t k, int64_t rem, int64_t den, double recip, rat_val *out)
{
    if (!rat_round_check(k, rem, den))
        return false;
    double f = (double)rem * recip, kd = (double)k;
    double lo = kd + (f - 0x1p-50), hi = kd + (f + 0x1p-50);
    if (lo != hi)
        return false;
    out->rounded = k;
    out->value = lo;
    return true;
}

/* rat_round_near for the two coordinates of a point at once. */
static inline bool rat_round_near2(int64_t kx, int64_t rx, int64_t ky, int64_t ry, int64_t den, double recip,
                                   rat_val *x, rat_val *y)
{
    if (!rat_round_check(kx, rx, den) || !rat_round_check(ky, ry, den))
        return false;
#if defined(__SSE2__)
    __m128d f = _mm_mul_pd(_mm_set_pd((double)ry, (double)rx), _mm_set1_pd(recip));
    __m128d kd = _mm_set_pd((double)ky, (double)kx), m = _mm_set1_pd(0x1p-50);
    __m128d lo = _mm_add_pd(kd, _mm_sub_pd(f, m)), hi = _mm_add_pd(kd, _mm_add_pd(f, m));
    if (_mm_movemask_pd(_mm_cmpeq_pd(lo, hi)) != 3)
        return false;
    x->value = _mm_cvtsd_f64(lo);
    y->value = _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo));
#else
    double fx = (double)rx * recip, fy = (double)ry * recip, kxd = (double)kx, kyd = (double)ky;
    double lx = kxd + (fx - 0x1p-50), hx = kxd + (fx + 0x1p-50);
    double ly = kyd + (fy - 0x1p-50), hy = kyd + (fy + 0x1p-50);
    if (lx != hx || ly != hy)
        return false;
    x->value = lx;
    y->value = ly;
#endif
    x->rounded = kx;
    y->rounded = ky;
    return true;
}

/* An estimate rounded half away from zero (exact below 2^31 in magnitude;
 * anything else gives a k that rat_round_near refuses). */
static inline int64_t round_estimate(double e)
{
    return fabs(e) < 2147483648.0 ? (int64_t)(e + copysign(0.5, e)) : 0;
}

/* ------------------------------------------------------------------ */
/* segment against segment                                             */
/* ------------------------------------------------------------------ */

static inline int add_exact(ip *list, long long x, long long y)
{
    return MAT_INT_ADD_POINT(list, (int)x, (int)y, (double)x, (double)y);
}

/*
 * The overlap of two segments on one line, with `run` selecting the running
 * coordinate (0 x, 1 y).  `touch_y` is the collinear sloped case, where
 * touching is tested on the y ranges and the touching point combines the
 * smaller maxima.
 */
static int overlap_on_line(const mat_seg *a, const mat_seg *b, ip *list, int run, int sloped)
{
    long long a1 = run ? a->ps.y : a->ps.x, a2 = run ? a->pe.y : a->pe.x;
    long long b1 = run ? b->ps.y : b->ps.x, b2 = run ? b->pe.y : b->pe.x;
    long long amin = min_ll(a1, a2), amax = max_ll(a1, a2);
    long long bmin = min_ll(b1, b2), bmax = max_ll(b1, b2);
    if (amax < bmin || bmax < amin)
        return 0;

    int a_point = a->ps.x == a->pe.x && a->ps.y == a->pe.y;
    int b_point = b->ps.x == b->pe.x && b->ps.y == b->pe.y;
    if (a_point || b_point) {
        const point *p = a_point ? &a->ps : &b->ps;
        TOV_TRY(add_exact(list, p->x, p->y));
        TOV_TRY(add_exact(list, p->x, p->y));
        return 0;
    }

    int touching;
    if (sloped) {
        long long aymin = min_ll(a->ps.y, a->pe.y), aymax = max_ll(a->ps.y, a->pe.y);
        long long bymin = min_ll(b->ps.y, b->pe.y), bymax = max_ll(b->ps.y, b->pe.y);
        touching = aymax == bymin || aymin == bymax;
        if (touching) {
            long long x = min_ll(amax, bmax), y = min_ll(aymax, bymax);
            TOV_TRY(add_exact(list, x, y));
            return 0;
        }
    } else {
        touching = amax == bmin || amin == bmax;
        if (touching) {
            long long t = min_ll(amax, bmax);
            long long other = run ? b->ps.x : b->ps.y;
            TOV_TRY(run ? add_exact(list, other, t) : add_exact(list, t, other));
            return 0;
        }
    }

    long long lo = min_ll(amin, bmin), hi = max_ll(amax, bmax);
    const point *cand[4] = {&b->ps, &b->pe, &a->ps, &a->pe};
    int np = 0;
    for (int i = 0; i < 4; i++) {
        long long v = run ? cand[i]->y : cand[i]->x;
        int take = v > lo && v < hi;
        if (i >= 2 && !take)
            take = v == b1 || v == b2;
        if (take) {
            TOV_TRY(add_exact(list, cand[i]->x, cand[i]->y));
            np++;
        }
    }
    TOV_ASSERT(np == 2, ERR_ARG);
    return 0;
}

static int mat_int_seg2seg_vh(const mat_seg *seg1, const mat_seg *seg2, ip *list)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2), "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)",
              ERR_ARG);
    TOV_CHECK_PTR(list, ERR_ARG);
    long long x = seg1->ps.x, y = seg2->ps.y;
    if (y >= min_ll(seg1->ps.y, seg1->pe.y) && y <= max_ll(seg1->ps.y, seg1->pe.y) &&
        x >= min_ll(seg2->ps.x, seg2->pe.x) && x <= max_ll(seg2->ps.x, seg2->pe.x))
        TOV_TRY(add_exact(list, x, y));
    return 0;
}

static int mat_int_seg2seg_vv(const mat_seg *seg1, const mat_seg *seg2, ip *list)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2), "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)",
              ERR_ARG);
    TOV_CHECK_PTR(list, ERR_ARG);
    return overlap_on_line(seg1, seg2, list, 1, 0);
}

static int mat_int_seg2seg_hh(const mat_seg *seg1, const mat_seg *seg2, ip *list)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2), "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)",
              ERR_ARG);
    TOV_CHECK_PTR(list, ERR_ARG);
    return overlap_on_line(seg1, seg2, list, 0, 0);
}

/* A vertical (seg1) against a sloped segment (seg2): the crossing's y is
 * B.ps.y + (A.x - B.ps.x) dy/dx, exact; its rounding must lie in A. */
static int mat_int_seg2seg_vd(const mat_seg *seg1, const mat_seg *seg2, ip *list)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2), "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)",
              ERR_ARG);
    TOV_CHECK_PTR(list, ERR_ARG);
    long long aymin = min_ll(seg1->ps.y, seg1->pe.y), aymax = max_ll(seg1->ps.y, seg1->pe.y);
    long long bymin = min_ll(seg2->ps.y, seg2->pe.y), bymax = max_ll(seg2->ps.y, seg2->pe.y);
    long long x = seg1->ps.x;
    if (aymax < bymin || bymax < aymin || x < min_ll(seg2->ps.x, seg2->pe.x) || x > max_ll(seg2->ps.x, seg2->pe.x))
        return 0;
    TOV_CHECK(seg2->ps.x != seg2->pe.x, "seg2->ps.x != seg2->pe.x", ERR_DATA);

    int64_t dx = (int64_t)seg2->pe.x - seg2->ps.x, dy = (int64_t)seg2->pe.y - seg2->ps.y;
    rat_val y;
    if (!s_seg_reference) {
        /* y = ps.y + (x - ps.x) dy / dx with |(x - ps.x) / dx| <= 1: the
         * estimate is within 3.01 2^-53 |dy| + 2^-53 |y| < 2^-18. */
        double recip = 1.0 / (double)dx;
        int64_t k = round_estimate((double)seg2->ps.y + (double)(x - seg2->ps.x) * (double)dy * recip);
        int64_t flip = dx >> 63;
        int64_t rem = (int64_t)((uint64_t)(seg2->ps.y - k) * (uint64_t)dx + (uint64_t)(x - seg2->ps.x) * (uint64_t)dy);
        if (rat_round_near(k, (rem ^ flip) - flip, (dx ^ flip) - flip, fabs(recip), &y))
            goto found;
    }
    {
        i128 num = (i128)seg2->ps.y * dx + (i128)(x - seg2->ps.x) * dy, den = dx;
        if (den < 0) {
            num = -num;
            den = -den;
        }
        y = rat_eval_quick(num, den);
    }
found:
    if (y.rounded < aymin || y.rounded > aymax)
        return 0;
    TOV_TRY(MAT_INT_ADD_POINT(list, (int)x, (int)y.rounded, (double)x, y.value));
    return 0;
}

/* A horizontal (seg1) against a sloped segment (seg2). */
static int mat_int_seg2seg_hd(const mat_seg *seg1, const mat_seg *seg2, ip *list)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2), "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)",
              ERR_ARG);
    TOV_CHECK_PTR(list, ERR_ARG);
    long long axmin = min_ll(seg1->ps.x, seg1->pe.x), axmax = max_ll(seg1->ps.x, seg1->pe.x);
    long long bxmin = min_ll(seg2->ps.x, seg2->pe.x), bxmax = max_ll(seg2->ps.x, seg2->pe.x);
    long long y = seg1->ps.y;
    if (axmax < bxmin || bxmax < axmin || y < min_ll(seg2->ps.y, seg2->pe.y) || y > max_ll(seg2->ps.y, seg2->pe.y))
        return 0;
    if (seg2->ps.y == seg2->pe.y || seg2->ps.x == seg2->pe.x)
        return 0;

    int64_t dx = (int64_t)seg2->pe.x - seg2->ps.x, dy = (int64_t)seg2->pe.y - seg2->ps.y;
    rat_val x;
    if (!s_seg_reference) {
        /* as in mat_int_seg2seg_vd with the axes exchanged */
        double recip = 1.0 / (double)dy;
        int64_t k = round_estimate((double)seg2->ps.x + (double)(y - seg2->ps.y) * (double)dx * recip);
        int64_t flip = dy >> 63;
        int64_t rem = (int64_t)((uint64_t)(seg2->ps.x - k) * (uint64_t)dy + (uint64_t)(y - seg2->ps.y) * (uint64_t)dx);
        if (rat_round_near(k, (rem ^ flip) - flip, (dy ^ flip) - flip, fabs(recip), &x))
            goto found;
    }
    {
        i128 num = (i128)seg2->ps.x * dy + (i128)(y - seg2->ps.y) * dx, den = dy;
        if (den < 0) {
            num = -num;
            den = -den;
        }
        x = rat_eval_quick(num, den);
    }
found:
    if (x.rounded < axmin || x.rounded > axmax)
        return 0;
    TOV_TRY(MAT_INT_ADD_POINT(list, (int)x.rounded, (int)y, x.value, (double)y));
    return 0;
}

/* Exact value v = num / den (den > 0) within [lo - 1e-6, hi + 1e-6]. */
static int rat_in_widened(i128 num, i128 den, long long lo, long long hi)
{
    const i128 m = 1000000;
    return num * m >= (i128)lo * m * den - den && num * m <= (i128)hi * m * den + den;
}

/* Appends the crossing xn / den, yn / den (den > 0). */
static int add_crossing_at(ip *list, const rat_val *x, const rat_val *y)
{
    TOV_TRY(MAT_INT_ADD_POINT(list, (int)x->rounded, (int)y->rounded, x->value, y->value));
    return 0;
}

static int add_crossing(ip *list, i128 xn, i128 yn, i128 den)
{
    rat_val x = rat_eval_quick(xn, den), y = rat_eval_quick(yn, den);
    return add_crossing_at(list, &x, &y);
}


static int mat_int_seg2seg_dd(const mat_seg *seg1, const mat_seg *seg2, ip *list)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2), "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)",
              ERR_ARG);
    TOV_CHECK_PTR(list, ERR_ARG);
    TOV_ASSERT(seg1->ps.y != seg1->pe.y && seg1->ps.x != seg1->pe.x, ERR_ARG);
    TOV_ASSERT(seg2->ps.y != seg2->pe.y && seg2->ps.x != seg2->pe.x, ERR_ARG);

    const i128 m = 1000000;
    i128 dx1 = (i128)seg1->pe.x - seg1->ps.x, dy1 = (i128)seg1->pe.y - seg1->ps.y;
    i128 dx2 = (i128)seg2->pe.x - seg2->ps.x, dy2 = (i128)seg2->pe.y - seg2->ps.y;
    i128 dxx = dx1 * dx2;
    if (dxx < 0)
        dxx = -dxx;
    i128 cross = dx1 * dy2 - dy1 * dx2;

    /* |m1 - m2| = |cross| / |dx1 dx2| <= 1e-6: parallel within tolerance. */
    i128 across = cross < 0 ? -cross : cross;
    if (across * m <= dxx) {
        i128 n1 = (i128)seg1->ps.y * dx1 - (i128)seg1->ps.x * dy1; /* c1 = n1 / dx1 */
        i128 n2 = (i128)seg2->ps.y * dx2 - (i128)seg2->ps.x * dy2;
        i128 dc = n1 * dx2 - n2 * dx1; /* (c1 - c2) dx1 dx2 */
        if (dc < 0)
            dc = -dc;
        if (dc * m > dxx)
            return 0;
        return overlap_on_line(seg1, seg2, list, 0, 1);
    }

    /* The crossing p1 + t d1 with t = cross(p2 - p1, d2) / cross(d1, d2). */
    i128 ex = (i128)seg2->ps.x - seg1->ps.x, ey = (i128)seg2->ps.y - seg1->ps.y;
    i128 tnum = ex * dy2 - ey * dx2, den = cross;
    i128 xn = (i128)seg1->ps.x * den + dx1 * tnum, yn = (i128)seg1->ps.y * den + dy1 * tnum;
    if (den < 0) {
        den = -den;
        xn = -xn;
        yn = -yn;
    }
    if (!rat_in_widened(xn, den, min_ll(seg1->ps.x, seg1->pe.x), max_ll(seg1->ps.x, seg1->pe.x)) ||
        !rat_in_widened(yn, den, min_ll(seg1->ps.y, seg1->pe.y), max_ll(seg1->ps.y, seg1->pe.y)) ||
        !rat_in_widened(xn, den, min_ll(seg2->ps.x, seg2->pe.x), max_ll(seg2->ps.x, seg2->pe.x)) ||
        !rat_in_widened(yn, den, min_ll(seg2->ps.y, seg2->pe.y), max_ll(seg2->ps.y, seg2->pe.y)))
        return 0;
    return add_crossing(list, xn, yn, den);
}

/* Every coordinate of both segments in [-2^30, 2^30): then differences and
 * their products, and the difference of two products, are exact in 64 bits.
 * A coordinate c lies there when the top bit of c + 2^30, taken in 32 bits,
 * is clear. */
static inline bool segs_small(const mat_seg *a, const mat_seg *b)
{
    const uint32_t half = 1u << 30;
    uint32_t any = ((uint32_t)a->ps.x + half) | ((uint32_t)a->ps.y + half) | ((uint32_t)a->pe.x + half) |
                   ((uint32_t)a->pe.y + half) | ((uint32_t)b->ps.x + half) | ((uint32_t)b->ps.y + half) |
                   ((uint32_t)b->pe.x + half) | ((uint32_t)b->pe.y + half);
    return (any >> 31) == 0;
}

/* The far side of one segment's box widened by 1e-6: the crossing p + t d
 * lies `beyond` / den past the segment's end along t (beyond > 0), and is
 * outside when max(|dx|, |dy|) beyond 10^6 > den. */
static inline bool beyond_widened(int64_t dx, int64_t dy, int64_t beyond, int64_t den)
{
    int64_t reach = dx < 0 ? -dx : dx, ry = dy < 0 ? -dy : dy;
    if (ry > reach)
        reach = ry;
    return (i128)reach * beyond * 1000000 > (i128)den;
}

/*
 * Two sloped segments with every coordinate in [-2^30, 2^30): the
 * cross products are exact in 64 bits, so where the crossing lies is known
 * from the signs and sizes of the parameters' numerators.  A crossing with
 * both parameters in [0, 1] lies in both boxes; one whose parameter is
 * further than 1e-6 (along either axis) past an end is outside that
 * segment's widened box.  Parallel lines and crossings within 1e-6 past an
 * end take the exact path.
 */
static int mat_int_seg2seg_dd_small(const mat_seg *seg1, const mat_seg *seg2, ip *list)
{
    int64_t dx1 = (int64_t)seg1->pe.x - seg1->ps.x, dy1 = (int64_t)seg1->pe.y - seg1->ps.y;
    int64_t dx2 = (int64_t)seg2->pe.x - seg2->ps.x, dy2 = (int64_t)seg2->pe.y - seg2->ps.y;
    int64_t cross = dx1 * dy2 - dy1 * dx2;
    int64_t across = cross < 0 ? -cross : cross, dxx = dx1 * dx2;
    if ((i128)across * 1000000 <= (i128)(dxx < 0 ? -dxx : dxx))
        return mat_int_seg2seg_dd(seg1, seg2, list);
    int64_t ex = (int64_t)seg2->ps.x - seg1->ps.x, ey = (int64_t)seg2->ps.y - seg1->ps.y;
    int64_t tnum = ex * dy2 - ey * dx2, unum = ex * dy1 - ey * dx1;
    int64_t flip = cross >> 63; /* den > 0, without a branch on the random sign */
    int64_t den = (cross ^ flip) - flip;
    tnum = (tnum ^ flip) - flip;
    unum = (unum ^ flip) - flip;
    if (tnum < 0 || tnum > den || unum < 0 || unum > den) {
        if ((tnum < 0 && beyond_widened(dx1, dy1, -tnum, den)) ||
            (tnum > den && beyond_widened(dx1, dy1, tnum - den, den)) ||
            (unum < 0 && beyond_widened(dx2, dy2, -unum, den)) ||
            (unum > den && beyond_widened(dx2, dy2, unum - den, den)))
            return 0;
        return mat_int_seg2seg_dd(seg1, seg2, list);
    }
    /* The crossing p1 + t d1, t = tnum / den in [0, 1].  Its estimate from
     * t in doubles (relative error of t within 4.01 2^-53) is within
     * 5.01 2^-53 |d1| + 2^-53 |p| < 2^-19.5 of it, coordinates being below
     * 2^30: rat_round_near can take the remainders modulo 2^64. */
    double recip = 1.0 / (double)den, t = (double)tnum * recip;
    int64_t kx = round_estimate(seg1->ps.x + (double)dx1 * t), ky = round_estimate(seg1->ps.y + (double)dy1 * t);
    int64_t rx = (int64_t)((uint64_t)(seg1->ps.x - kx) * (uint64_t)den + (uint64_t)dx1 * (uint64_t)tnum);
    int64_t ry = (int64_t)((uint64_t)(seg1->ps.y - ky) * (uint64_t)den + (uint64_t)dy1 * (uint64_t)tnum);
    rat_val x, y;
    if (rat_round_near2(kx, rx, ky, ry, den, recip, &x, &y))
        return add_crossing_at(list, &x, &y);
    i128 xn = (i128)seg1->ps.x * den + (i128)dx1 * tnum, yn = (i128)seg1->ps.y * den + (i128)dy1 * tnum;
    return add_crossing(list, xn, yn, den);
}

/* 0 vertical (a single point included), 1 horizontal, 2 sloped. */
static inline int seg_kind(const mat_seg *s)
{
    if (s->ps.x == s->pe.x)
        return 0;
    return s->ps.y == s->pe.y ? 1 : 2;
}

int mat__int_seg2seg(const mat_seg *seg1, const mat_seg *seg2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2), "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)",
              ERR_ARG);
    TOV_CHECK_PTR(ip, ERR_ARG);
    FRAME_START(ip, append);

    if (min_ll(max_ll(seg1->ps.x, seg1->pe.x), max_ll(seg2->ps.x, seg2->pe.x)) <
            max_ll(min_ll(seg1->ps.x, seg1->pe.x), min_ll(seg2->ps.x, seg2->pe.x)) ||
        min_ll(max_ll(seg1->ps.y, seg1->pe.y), max_ll(seg2->ps.y, seg2->pe.y)) <
            max_ll(min_ll(seg1->ps.y, seg1->pe.y), min_ll(seg2->ps.y, seg2->pe.y)))
        return 0;

    int k1 = seg_kind(seg1), k2 = seg_kind(seg2);
    switch (k1 * 3 + k2) {
    case 0: /* vertical, vertical */
        if (seg1->ps.x == seg2->ps.x)
            TOV_TRY(mat_int_seg2seg_vv(seg1, seg2, ip));
        return 0;
    case 1: TOV_TRY(mat_int_seg2seg_vh(seg1, seg2, ip)); return 0;
    case 2: TOV_TRY(mat_int_seg2seg_vd(seg1, seg2, ip)); return 0;
    case 3: TOV_TRY(mat_int_seg2seg_vh(seg2, seg1, ip)); return 0;
    case 4: /* horizontal, horizontal */
        if (seg1->ps.y == seg2->ps.y)
            TOV_TRY(mat_int_seg2seg_hh(seg1, seg2, ip));
        return 0;
    case 5: TOV_TRY(mat_int_seg2seg_hd(seg1, seg2, ip)); return 0;
    case 6: TOV_TRY(mat_int_seg2seg_vd(seg2, seg1, ip)); return 0;
    case 7: TOV_TRY(mat_int_seg2seg_hd(seg2, seg1, ip)); return 0;
    default:
        TOV_TRY(!s_seg_reference && segs_small(seg1, seg2) ? mat_int_seg2seg_dd_small(seg1, seg2, ip)
                                                            : mat_int_seg2seg_dd(seg1, seg2, ip));
        return 0;
    }
}

int mat__int_dseg2dseg(const dseg *dseg1, const dseg *dseg2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(dseg1) && TOV_PTR_OK(dseg2),
              "((unsigned int)(dseg1) > 1000) && ((unsigned int)(dseg2) > 1000)", ERR_ARG);
    TOV_CHECK_PTR(ip, ERR_ARG);
    FRAME_START(ip, append);
    /* A NaN coordinate would round to 0 and invent a segment through the
     * origin: such a segment meets nothing. */
    if (isnan(dseg1->ps.x) || isnan(dseg1->ps.y) || isnan(dseg1->pe.x) || isnan(dseg1->pe.y) ||
        isnan(dseg2->ps.x) || isnan(dseg2->ps.y) || isnan(dseg2->pe.x) || isnan(dseg2->pe.y))
        return 0;
    mat_seg s1 = {{mat_round(dseg1->ps.x), mat_round(dseg1->ps.y)}, {mat_round(dseg1->pe.x), mat_round(dseg1->pe.y)}};
    mat_seg s2 = {{mat_round(dseg2->ps.x), mat_round(dseg2->ps.y)}, {mat_round(dseg2->pe.x), mat_round(dseg2->pe.y)}};
    TOV_TRY(mat__int_seg2seg(&s1, &s2, ip, append));
    return 0;
}

/* Is the integer point outside the closed box of the segment? */
static char outside_box(long long x, long long y, const mat_seg *s)
{
    return (char)(x < min_ll(s->ps.x, s->pe.x) || x > max_ll(s->ps.x, s->pe.x) || y < min_ll(s->ps.y, s->pe.y) ||
                  y > max_ll(s->ps.y, s->pe.y));
}

int mat__int_virt_seg2seg(const mat_seg *seg1, const mat_seg *seg2, ip *ip, int append, char *virt1, char *virt2)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2), "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)",
              ERR_ARG);
    TOV_CHECK_PTR(ip, ERR_ARG);
    FRAME_START(ip, append);

    i128 dx1 = (i128)seg1->pe.x - seg1->ps.x, dy1 = (i128)seg1->pe.y - seg1->ps.y;
    i128 dx2 = (i128)seg2->pe.x - seg2->ps.x, dy2 = (i128)seg2->pe.y - seg2->ps.y;
    int vert1 = dx1 == 0, vert2 = dx2 == 0;
    if (vert1 && vert2)
        return 0;
    i128 cross = dx1 * dy2 - dy1 * dx2;
    if (!vert1 && !vert2) {
        /* slopes within 1e-6: parallel or the same line */
        i128 dxx = dx1 * dx2, across = cross;
        if (dxx < 0) dxx = -dxx;
        if (across < 0) across = -across;
        if (across * 1000000 <= dxx)
            return 0;
    }
    i128 xn, yn, den;
    if (vert1 || vert2) {
        /* x of the vertical line (a single point counts as one), y on the
         * other line there */
        const mat_seg *v = vert1 ? seg1 : seg2, *o = vert1 ? seg2 : seg1;
        i128 odx = (i128)o->pe.x - o->ps.x, ody = (i128)o->pe.y - o->ps.y;
        den = odx;
        xn = (i128)v->pe.x * den;
        yn = (i128)o->ps.y * odx + ((i128)v->pe.x - o->ps.x) * ody;
    } else {
        /* p1 + t d1 with t = cross(p2 - p1, d2) / cross(d1, d2) */
        i128 ex = (i128)seg2->ps.x - seg1->ps.x, ey = (i128)seg2->ps.y - seg1->ps.y;
        i128 tnum = ex * dy2 - ey * dx2;
        den = cross;
        xn = (i128)seg1->ps.x * den + dx1 * tnum;
        yn = (i128)seg1->ps.y * den + dy1 * tnum;
    }
    if (den < 0) {
        den = -den;
        xn = -xn;
        yn = -yn;
    }
    rat_val x = rat_eval(xn, den), y = rat_eval(yn, den);
    TOV_TRY(MAT_INT_ADD_POINT(ip, (int)x.rounded, (int)y.rounded, x.value, y.value));
    if (TOV_PTR_OK(virt1))
        *virt1 = outside_box(x.rounded, y.rounded, seg1);
    if (TOV_PTR_OK(virt2))
        *virt2 = outside_box(x.rounded, y.rounded, seg2);
    return 0;
}

/* ------------------------------------------------------------------ */
/* segment against circle                                              */
/* ------------------------------------------------------------------ */

/*
 * The line of a segment against a circle at the origin.  The caller has
 * moved the segment by minus the circle's true centre `at`; every point
 * found is moved back before it is appended: `dpt` by `at`, `pt` by adding
 * the rounded centre (rat_x, rat_y, rounded by the caller) to the rounded
 * offset.  The sum is taken in 64 bits and only then clamped: a circle wider
 * than the int range (an arc whose centre lies far outside) has offsets
 * beyond INT_MAX that lead back to points well inside the range.
 */
static int mat_int_dseg2dcircle_origin(const dseg *dseg, const dcircle *dcircle, ip *ip, int append, const dpt *at,
                                       long long rat_x, long long rat_y)
{
    TOV_CHECK(TOV_PTR_OK(dseg) && TOV_PTR_OK(dcircle) && TOV_PTR_OK(ip),
              "((unsigned int)(dseg) > 1000) && ((unsigned int)(dcircle) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    TOV_CHECK(dcircle->r >= 0, "dcircle->r >= 0", ERR_DATA);
    TOV_CHECK((dcircle->pc.x == 0) && (dcircle->pc.y == 0), "(dcircle->pc.x == 0) && (dcircle->pc.y ==0)", ERR_DATA);
    FRAME_START(ip, append);

    double r = dcircle->r;
    const dpt *ps = &dseg->ps, *pe = &dseg->pe;
    double xmin = mat_int_min_num(ps->x, pe->x), xmax = mat_int_max_num(ps->x, pe->x);
    double ymin = mat_int_min_num(ps->y, pe->y), ymax = mat_int_max_num(ps->y, pe->y);
    if (xmin > r + EPS || ymin > r + EPS || xmax < -r - EPS || ymax < -r - EPS)
        return 0;

    double dx = pe->x - ps->x, dy = pe->y - ps->y, ux, uy;
    if (fabs(dx) < EPS) {
        ux = 0.0;
        uy = dy >= 0 ? 1.0 : -1.0;
    } else if (fabs(dy) < EPS) {
        ux = dx >= 0 ? 1.0 : -1.0;
        uy = 0.0;
    } else {
        double len = sqrt(dx * dx + dy * dy);
        TOV_ASSERT(!( (len) < 0.000001 && (len) > -0.000001 ), ERR_ARG);
        ux = dx / len;
        uy = dy / len;
    }

    double d = ((ps->y * ux - ps->x * uy) + (pe->y * ux - pe->x * uy)) / 2.0;
    if (fabs(d) > r + EPS)
        return 0;

    dpt cand[2];
    int ncand;
    double fx = -uy * d, fy = ux * d;
    double h2 = r * r - d * d;
    if (h2 < 0.999999) {
        ip->tangent = 1;
        cand[0] = {fx, fy};
        ncand = 1;
    } else {
        double h = sqrt(h2);
        cand[0] = {fx - h * ux, fy - h * uy};
        cand[1] = {fx + h * ux, fy + h * uy};
        ncand = 2;
    }
    for (int i = 0; i < ncand; i++) {
        const dpt *c = &cand[i];
        if (c->x >= xmin - EPS && c->x <= xmax + EPS && c->y >= ymin - EPS && c->y <= ymax + EPS)
            TOV_TRY(MAT_INT_ADD_POINT(ip, mat_clamp(mat_int_round_ll(c->x) + rat_x),
                                      mat_clamp(mat_int_round_ll(c->y) + rat_y), c->x + at->x, c->y + at->y));
    }
    return 0;
}

int mat__int_seg2circle(const mat_seg *seg, const mat_circle *circle, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(circle), "((unsigned int)(seg) > 1000) && ((unsigned int)(circle) > 1000)",
              ERR_ARG);
    TOV_CHECK(MAT_INT_IS_VALID(ip), MAT_INT_IS_VALID_TEXT, ERR_ARG);
    MAT_INT_CHECK_LIST(ip);
    long long cx = circle->pc.x, cy = circle->pc.y;
    dseg local = {{(double)(seg->ps.x - cx), (double)(seg->ps.y - cy)},
                  {(double)(seg->pe.x - cx), (double)(seg->pe.y - cy)}};
    dcircle origin = {{0.0, 0.0}, (double)circle->r};
    dpt at = {(double)cx, (double)cy};
    TOV_TRY(mat_int_dseg2dcircle_origin(&local, &origin, ip, append, &at, cx, cy));
    TOV_ASSERT(ip->magic == 161054, ERR_ARG);
    return 0;
}

/* A segment moved by minus a circle's centre, with the centre rounded: the
 * part of the work that the circles about one centre share. */
typedef struct centred_seg {
    dseg local;
    const dpt *at;
    long long rat_x, rat_y;
} centred_seg;

static inline centred_seg centre_seg(const dseg *seg, const dpt *pc)
{
    const double cx = pc->x, cy = pc->y;
    return {{{seg->ps.x - cx, seg->ps.y - cy}, {seg->pe.x - cx, seg->pe.y - cy}},
            pc,
            mat_int_round_ll(cx),
            mat_int_round_ll(cy)};
}

/* The centred segment against the circle of radius r about its centre. */
static inline int centred_seg2circle(const centred_seg *cs, double r, ip *ip, int append)
{
    const dcircle origin = {{0.0, 0.0}, r};
    return mat_int_dseg2dcircle_origin(&cs->local, &origin, ip, append, cs->at, cs->rat_x, cs->rat_y);
}

int mat__int_dseg2dcircle(const dseg *seg, const dcircle *circle, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(circle) && TOV_PTR_OK(ip),
              "((unsigned int)(seg) > 1000) && ((unsigned int)(circle) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    TOV_CHECK(MAT_INT_IS_VALID(ip), MAT_INT_IS_VALID_TEXT, ERR_ARG);
    MAT_INT_CHECK_LIST(ip);
    const centred_seg cs = centre_seg(seg, &circle->pc);
    TOV_TRY(centred_seg2circle(&cs, circle->r, ip, append));
    return 0;
}

int mat__int_virt_seg2circle(mat_seg *seg, const mat_circle *circle, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(circle), "((unsigned int)(seg) > 1000) && ((unsigned int)(circle) > 1000)",
              ERR_ARG);
    /* before the caller's segment is extended */
    MAT_INT_CHECK_LIST(ip);
    long long dx = (long long)seg->pe.x - seg->ps.x, dy = (long long)seg->pe.y - seg->ps.y;
    if (sqrt((double)dx * (double)dx + (double)dy * (double)dy) < 39.0)
        return MAT_INT_ERR_SHORT;

    /* The loop of single steps, each moving pe by +d and ps by -d until the
     * running range covers the circle's, done as one multiple k of d. */
    int steep = llabs(dx) < 1 || llabs(dy) >= llabs(dx);
    long long v = steep ? dy : dx;
    long long s0 = steep ? seg->ps.y : seg->ps.x, s1 = steep ? seg->pe.y : seg->pe.x;
    long long c = steep ? circle->pc.y : circle->pc.x, r = circle->r;
    long long step = llabs(v);
    long long low = v > 0 ? s0 : s1, high = v > 0 ? s1 : s0; /* ends that move down and up */
    long long k = 0;
    if (low > c - r)
        k = max_ll(k, (low - (c - r) + step - 1) / step);
    if (high < c + r)
        k = max_ll(k, ((c + r) - high + step - 1) / step);

    i128 psx = (i128)seg->ps.x - (i128)k * dx, psy = (i128)seg->ps.y - (i128)k * dy;
    i128 pex = (i128)seg->pe.x + (i128)k * dx, pey = (i128)seg->pe.y + (i128)k * dy;
    TOV_CHECK(psx >= INT_MIN && psx <= INT_MAX && psy >= INT_MIN && psy <= INT_MAX && pex >= INT_MIN &&
                  pex <= INT_MAX && pey >= INT_MIN && pey <= INT_MAX,
              "extended segment within the int range", ERR_ARG);
    seg->ps.x = (int)psx;
    seg->ps.y = (int)psy;
    seg->pe.x = (int)pex;
    seg->pe.y = (int)pey;
    TOV_TRY(mat__int_seg2circle(seg, circle, ip, append));
    return 0;
}

/* ------------------------------------------------------------------ */
/* arcs                                                                */
/* ------------------------------------------------------------------ */

/* Removes point i of the list, moving the later points down. */
static void remove_point(ip *list, int i)
{
    for (int j = i + 1; j < list->num; j++) {
        list->pt[j - 1] = list->pt[j];
        list->dpt[j - 1] = list->dpt[j];
    }
    list->num--;
}

/* Keeps the points appended from position `first` on that lie in the arc's
 * sector or within one unit of an end (the sector alone near the centre);
 * rs is the radius of the arc's start. */
static int filter_seg_arc(ip *list, int first, const dcurve *dcurve, double rs)
{
    for (int i = list->num - 1; i >= first; i--) {
        dpt dp1 = list->dpt[i];
        int keep;
        if (rs >= 1.0) {
            TOV_ASSERT(dp1.y != dcurve->pc.y || dp1.x != dcurve->pc.x, ERR_ARG);
            int code = 0;
            TOV_TRY(mat__query_dpt_in_dcurve(&dp1, dcurve, &code));
            keep = code != 0;
            for (int e = 0; e < 2 && !keep; e++) {
                const dpt *end = e ? &dcurve->pe : &dcurve->ps;
                double ex = dp1.x - end->x, ey = dp1.y - end->y;
                keep = fabs(ex) < 1.0 && fabs(ey) < 1.0 && ex * ex + ey * ey < 1.0;
            }
        } else {
            keep = fabs(dp1.x - dcurve->pc.x) < 1.0 && fabs(dp1.y - dcurve->pc.y) < 1.0;
        }
        if (!keep)
            remove_point(list, i);
    }
    return 0;
}

/* The segment against the arc whose ends lie at radii rs and re from its
 * centre (as hypot gives them). */
static int dseg2dcurve_radii(const dseg *dseg, const dcurve *dcurve, double rs, double re, ip *ip, int append)
{
    FRAME_START(ip, append);
    int first = ip->num;

    /* The door check of mat__int_dseg2dcircle, made once: the list stays
     * valid through the appends of the first circle. */
    TOV_CHECK(MAT_INT_IS_VALID(ip), MAT_INT_IS_VALID_TEXT, ERR_ARG);
    const centred_seg cs = centre_seg(dseg, &dcurve->pc);
    TOV_TRY(centred_seg2circle(&cs, rs, ip, 1));
    int tried_end = 0;
    if (ip->num == first) {
        TOV_TRY(centred_seg2circle(&cs, re, ip, 1));
        tried_end = 1;
        if (ip->num == first)
            return 0;
    }
    TOV_TRY(filter_seg_arc(ip, first, dcurve, rs));
    if (ip->num == first && !tried_end) {
        TOV_TRY(centred_seg2circle(&cs, re, ip, 1));
        TOV_TRY(filter_seg_arc(ip, first, dcurve, rs));
    }
    return 0;
}

int mat__int_dseg2dcurve(const dseg *dseg, const dcurve *dcurve, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(dseg) && TOV_PTR_OK(dcurve) && TOV_PTR_OK(ip),
              "((unsigned int)(dseg) > 1000) && ((unsigned int)(dcurve) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    const double rs = hypot(dcurve->ps.x - dcurve->pc.x, dcurve->ps.y - dcurve->pc.y);
    const double re = hypot(dcurve->pe.x - dcurve->pc.x, dcurve->pe.y - dcurve->pc.y);
    /* A failure is traced inside, where it happens. */
    return dseg2dcurve_radii(dseg, dcurve, rs, re, ip, append);
}

static inline dcurve to_dcurve(const mat_curve *c)
{
    dcurve d;
    d.ps = {(double)c->ps.x, (double)c->ps.y};
    d.pe = {(double)c->pe.x, (double)c->pe.y};
    d.pc = {(double)c->pc.x, (double)c->pc.y};
    d.flags = MAT_CURVE_GET_CW(c->flags);
    return d;
}

static inline dseg to_dseg(const mat_seg *s)
{
    dseg d = {{(double)s->ps.x, (double)s->ps.y}, {(double)s->pe.x, (double)s->pe.y}};
    return d;
}

/* The taxicab bound of an arc's radius plus two units, as a box half side. */
static inline long long arc_box_radius(const mat_curve *c)
{
    long long rs = llabs((long long)c->ps.x - c->pc.x) + llabs((long long)c->ps.y - c->pc.y);
    long long re = llabs((long long)c->pe.x - c->pc.x) + llabs((long long)c->pe.y - c->pc.y);
    return min_ll(rs, re) + 2;
}

static inline int seg_misses_arc_box(const mat_seg *seg, const mat_curve *curve)
{
    long long r = arc_box_radius(curve);
    return max_ll(seg->ps.x, seg->pe.x) < curve->pc.x - r || min_ll(seg->ps.x, seg->pe.x) > curve->pc.x + r ||
           max_ll(seg->ps.y, seg->pe.y) < curve->pc.y - r || min_ll(seg->ps.y, seg->pe.y) > curve->pc.y + r;
}

int mat__int_seg2curve(const mat_seg *seg, const mat_curve *curve, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(curve) && TOV_PTR_OK(ip),
              "((unsigned int)(seg) > 1000) && ((unsigned int)(curve) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    FRAME_START(ip, append);
    if (seg_misses_arc_box(seg, curve))
        return 0;
    dseg ds = to_dseg(seg);
    dcurve dc = to_dcurve(curve);
    TOV_TRY(mat__int_dseg2dcurve(&ds, &dc, ip, 1));
    return 0;
}

/* Re-centred arcs of the rounded segment-arc intersection, kept for the
 * last arcs met (callers test one arc against many segments in turn, and
 * the re-centring is the dearer half of a test), keyed by the whole arc.
 * Only successful re-centrings are kept. */
#define ROUND_ARC_SLOTS 8

typedef struct round_arc {
    mat_curve key;
    dcurve rounded;
    double rs, re; /* the radii of its ends about the new centre */
    double lo, hi; /* the smaller and the larger of them */
    int used;
} round_arc;

static thread_local round_arc s_round_arcs[ROUND_ARC_SLOTS];
static thread_local int s_literal_arcs = 0;

/* The last pair mat_int_seg2curve_round_clear could not show clear while
 * its arc was kept: callers run the intersection on such a pair at once,
 * which then need not repeat the early answers just made (the box, the
 * slot, the clearance).  Dropped whenever a slot is written or the mode
 * changes, so `kept` still holds the pair's arc while it is set. */
typedef struct unclear_pair {
    mat_seg seg;
    mat_curve curve;
    round_arc *kept;
    int set;
} unclear_pair;

static thread_local unclear_pair s_unclear;

void mat_int_test_literal_arcs(int on)
{
    s_literal_arcs = on != 0;
    s_unclear.set = 0;
}

static round_arc *round_arc_slot(const mat_curve *c)
{
    const unsigned h = (unsigned)c->ps.x * 73856093u ^ (unsigned)c->ps.y * 19349663u ^
                       (unsigned)c->pe.x * 83492791u ^ (unsigned)c->pe.y;
    return &s_round_arcs[(h ^ (h >> 16)) % ROUND_ARC_SLOTS];
}

static inline int same_curve(const mat_curve *a, const mat_curve *b)
{
    return a->ps.x == b->ps.x && a->ps.y == b->ps.y && a->pe.x == b->pe.x && a->pe.y == b->pe.y &&
           a->pc.x == b->pc.x && a->pc.y == b->pc.y && a->flags == b->flags;
}

static inline int same_seg(const mat_seg *a, const mat_seg *b)
{
    return a->ps.x == b->ps.x && a->ps.y == b->ps.y && a->pe.x == b->pe.x && a->pe.y == b->pe.y;
}

/* The kept slot of a pair the clearance test has just left undecided, or
 * NULL. */
static inline round_arc *unclear_kept(const mat_seg *seg, const mat_curve *curve)
{
    if (!s_unclear.set || !same_seg(seg, &s_unclear.seg) || !same_curve(curve, &s_unclear.curve))
        return NULL;
    return s_unclear.kept;
}

/* Whether the segment keeps clear of every circle about `pc` with a radius
 * between lo and hi by more than `margin` units, so that the intersection
 * finds no point and leaves the tangent flag alone: the segment lies wholly
 * inside the smaller circle, or its line passes outside the larger one, or
 * the segment lies outside the larger circle while its line cuts deep into
 * the smaller one.  Points of the line on a circle then lie beyond the
 * segment's ends by more than half the margin along one axis (the
 * intersection keeps points within 1e-6 of the segment's box), and no
 * circle is touched (no tangent).  The size bound keeps the rounding of
 * these doubles, and of the intersection's own, far below the margin. */
static int seg_clears_circles(const dseg *seg, const dpt *pc, double lo, double hi, double margin)
{
    const double lim = 67108864.0; /* 2^26 */
    const double ax = seg->ps.x - pc->x, ay = seg->ps.y - pc->y;
    const double bx = seg->pe.x - pc->x, by = seg->pe.y - pc->y;
    if (!(hi < lim) || !(fabs(ax) < 4 * lim && fabs(ay) < 4 * lim && fabs(bx) < 4 * lim && fabs(by) < 4 * lim))
        return 0;
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
    const double in = lo - margin, out = hi + margin;
    if (in > margin && a2 < in * in && b2 < in * in)
        return 1; /* both ends, hence the whole segment, inside */
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    if (!(len2 >= 1))
        return 0;
    const double cross = ax * dy - ay * dx, line2 = cross * cross / len2;
    if (line2 > out * out)
        return 1; /* the line passes outside */
    double near2 = a2 < b2 ? a2 : b2;
    const double t = -(ax * dx + ay * dy) / len2;
    if (t > 0 && t < 1)
        near2 = line2;
    return near2 > out * out && in > margin && line2 < in * in;
}

static int kept_points_near(const round_arc *kept, const mat_seg *seg, point at, double reach);

/* The rounded intersection; with `at`, an arc kept (or re-centred and kept
 * here) whose points are all shown to lie within `reach` of it gives none
 * (mat_int_seg2curve_round_near). */
static int seg2curve_round(const mat_seg *seg, const mat_curve *curve, ip *ip, int append, const point *at,
                           double reach)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(curve) && TOV_PTR_OK(ip),
              "((unsigned int)(seg) > 1000) && ((unsigned int)(curve) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    FRAME_START(ip, append);
    dseg ds = to_dseg(seg);
    round_arc *tested = unclear_kept(seg, curve);
    if (tested) {
        if (at && kept_points_near(tested, seg, *at, reach))
            return 0;
        TOV_TRY(dseg2dcurve_radii(&ds, &tested->rounded, tested->rs, tested->re, ip, 1));
        return 0;
    }
    if (seg_misses_arc_box(seg, curve))
        return 0;
    round_arc *kept = s_literal_arcs ? NULL : round_arc_slot(curve);
    dcurve dc;
    const dcurve *use = &dc;
    if (!kept || !kept->used || !same_curve(&kept->key, curve)) {
        dc = to_dcurve(curve);
        double r = 0.0;
        TOV_TRY(mat__trans_dcurve_round(&dc, &r));
        if (kept) {
            s_unclear.set = 0;
            /* The intersection tries the circles through either end (radii
             * within 1e-5 after the re-centring).  hypot gives no negative
             * zero, so the helpers' min and max are fmin's and fmax's. */
            const double rs = hypot(dc.ps.x - dc.pc.x, dc.ps.y - dc.pc.y);
            const double re = hypot(dc.pe.x - dc.pc.x, dc.pe.y - dc.pc.y);
            kept->key = *curve;
            kept->rounded = dc;
            kept->rs = rs;
            kept->re = re;
            kept->lo = mat_int_min_num(rs, re);
            kept->hi = mat_int_max_num(rs, re);
            kept->used = 1;
        }
    }
    if (kept) {
        use = &kept->rounded;
        if (seg_clears_circles(&ds, &use->pc, kept->lo, kept->hi, 2.0))
            return 0;
        if (at && kept_points_near(kept, seg, *at, reach))
            return 0;
        TOV_TRY(dseg2dcurve_radii(&ds, use, kept->rs, kept->re, ip, 1));
        return 0;
    }
    TOV_TRY(mat__int_dseg2dcurve(&ds, use, ip, 1));
    return 0;
}

int mat_int_seg2curve_round(const mat_seg *seg, const mat_curve *curve, ip *ip, int append)
{
    const int st = seg2curve_round(seg, curve, ip, append, NULL, 0.0);
    return st;
}

/*
 * Where the line of `seg` meets the circles of a kept re-centring: the
 * points of the line at t along u from `at` (an end of the segment, u
 * pointing into it) on a circle of radius r about c solve
 * t^2 + 2 b t + k = 0 with w = at - c, b = w.u, k = |w|^2 - r^2.  The
 * intersection reports the two roots, or the foot t = -b for a tangent or a
 * near miss, and keeps only points within 1e-6 of the segment's box: a
 * point more than 2 units beyond an end along the line is out.  With |w|
 * below 2^24 the doubles here and in the intersection agree far within the
 * unit of slack taken on every root.
 */
static int kept_points_near(const round_arc *kept, const mat_seg *seg, point at, double reach)
{
    const point far = at.x == seg->ps.x && at.y == seg->ps.y ? seg->pe : seg->ps;
    if (!(at.x == seg->ps.x && at.y == seg->ps.y) && !(at.x == seg->pe.x && at.y == seg->pe.y))
        return 0;
    const double ux0 = (double)far.x - at.x, uy0 = (double)far.y - at.y;
    const double len = sqrt(ux0 * ux0 + uy0 * uy0);
    if (!(len >= 1.0))
        return 0;
    const double ux = ux0 / len, uy = uy0 / len;
    const double lim = 16777216.0; /* 2^24 */
    const double wx = at.x - kept->rounded.pc.x, wy = at.y - kept->rounded.pc.y;
    if (!(fabs(wx) < lim && fabs(wy) < lim && kept->hi < lim))
        return 0;
    const double b = wx * ux + wy * uy, w2 = wx * wx + wy * wy;
    const double radii[2] = {kept->lo, kept->hi};
    for (double r : radii) {
        const double disc = b * b - (w2 - r * r), h = disc > 0 ? sqrt(disc) : 0.0;
        const double roots[3] = {-b, -b - h, -b + h};
        for (double t : roots)
            if (t > reach - 1.0 && t < len + 3.0)
                return 0;
    }
    return 1;
}

int mat_int_seg2curve_round_near(const mat_seg *seg, const mat_curve *curve, point at, double reach)
{
    if (s_literal_arcs)
        return 0;
    const round_arc *kept = round_arc_slot(curve);
    if (!kept->used || !same_curve(&kept->key, curve))
        return 0;
    return kept_points_near(kept, seg, at, reach);
}

int mat_int_seg2curve_round_beyond(const mat_seg *seg, const mat_curve *curve, point at, double reach, ip *ip,
                                   int append)
{
    const int st = seg2curve_round(seg, curve, ip, append, &at, reach);
    return st;
}

/* The two early answers of mat_int_seg2curve_round that find nothing: the
 * segment misses the box of the arc's circle (judged before any
 * re-centring), or it keeps clear of the circles of the arc's kept
 * re-centring.  A pair with a kept arc that neither answer clears is
 * remembered for the intersection that follows. */
int mat_int_seg2curve_round_clear(const mat_seg *seg, const mat_curve *curve)
{
    if (s_literal_arcs)
        return 0;
    round_arc *kept = round_arc_slot(curve);
    if (kept->used && same_curve(&kept->key, curve)) {
        const dseg ds = to_dseg(seg);
        if (seg_clears_circles(&ds, &kept->rounded.pc, kept->lo, kept->hi, 2.0))
            return 1;
        if (seg_misses_arc_box(seg, curve))
            return 1;
        s_unclear = {*seg, *curve, kept, 1};
        return 0;
    }
    return seg_misses_arc_box(seg, curve);
}

int mat__int_dcircle2dcircle_tol(const dcircle *dcircle1, const dcircle *dcircle2, ip *ip, int append, double tol)
{
    TOV_CHECK(TOV_PTR_OK(dcircle1) && TOV_PTR_OK(dcircle2) && TOV_PTR_OK(ip),
              "((unsigned int)(dcircle1) > 1000) && ((unsigned int)(dcircle2) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    TOV_ASSERT(dcircle1->r >= 0 && dcircle2->r >= 0, ERR_ARG);
    FRAME_START(ip, append);

    double r1 = dcircle1->r, r2 = dcircle2->r;
    if (r1 == 0.0 || r2 == 0.0)
        return 0;
    double X1 = dcircle1->pc.x, Y1 = dcircle1->pc.y, X2 = dcircle2->pc.x, Y2 = dcircle2->pc.y;
    /* A circle with a NaN or infinite centre or radius holds no point: the
     * formulas below would only turn it into NaN points at (0, 0). */
    if (!isfinite(r1) || !isfinite(r2) || !isfinite(X1) || !isfinite(Y1) || !isfinite(X2) || !isfinite(Y2))
        return 0;
    if (min_ll(mat_int_trunc_ll(X1 + r1), mat_int_trunc_ll(X2 + r2)) <
            max_ll(mat_int_trunc_ll(X1 - r1), mat_int_trunc_ll(X2 - r2)) ||
        min_ll(mat_int_trunc_ll(Y1 + r1), mat_int_trunc_ll(Y2 + r2)) <
            max_ll(mat_int_trunc_ll(Y1 - r1), mat_int_trunc_ll(Y2 - r2)))
        return 0;

    if (fabs(X1 - X2) < tol && fabs(Y1 - Y2) < tol) {
        if (fabs(r1 - r2) >= tol)
            return 0;
        double x = X1 - r1, y = Y1;
        TOV_TRY(MAT_INT_ADD_POINT(ip, mat_round(x), mat_round(y), x, y));
        return 0;
    }

    /* The geometry in the frame of the first centre. */
    double x1 = 0.0, y1 = 0.0, x2 = X2 - X1, y2 = Y2 - Y1;
    double d = sqrt(x2 * x2 + y2 * y2);
    if (d > r1 + r2 + EPS || d < fabs(r1 - r2) - EPS)
        return 0;
    if (d == 0.0) /* one centre with a zero tolerance: no direction to touch in */
        return 0;

    dpt out[2];
    int n = 0;
    if (d >= r1 + r2 - EPS) {
        out[n++] = {x2 + r2 * (x1 - x2) / d, y2 + r2 * (y1 - y2) / d};
        ip->tangent = 1;
    } else if (d <= fabs(r1 - r2) + EPS) {
        double s = r1 <= r2 ? 1.0 : -1.0;
        out[n++] = {x2 + s * r2 * (x1 - x2) / d, y2 + s * r2 * (y1 - y2) / d};
        ip->tangent = 1;
    } else {
        int swap = !(fabs(y1 - y2) >= fabs(x1 - x2));
        /* With swap the roles of x and y are exchanged. */
        double a1 = swap ? y1 : x1, b1 = swap ? x1 : y1, a2 = swap ? y2 : x2, b2 = swap ? x2 : y2;
        double k = -(a1 - a2) / (b1 - b2);
        double c = (a1 * a1 - a2 * a2 + b1 * b1 - b2 * b2 - r1 * r1 + r2 * r2) / (2.0 * (b1 - b2));
        double A = k * k + 1.0, B = 2.0 * ((c - b1) * k - a1), C = (c - 2.0 * b1) * c + a1 * a1 + b1 * b1 - r1 * r1;
        double disc = B * B - 4.0 * A * C;
        double root = disc < 0.0 ? 0.0 : sqrt(disc);
        double ua = (-B + root) / (2.0 * A), ub = (-B - root) / (2.0 * A);
        double va = k * ua + c, vb = k * ub + c;
        out[n++] = swap ? dpt{va, ua} : dpt{ua, va};
        if (root == 0.0)
            ip->tangent = 1;
        else
            out[n++] = swap ? dpt{vb, ub} : dpt{ub, vb};
    }
    for (int i = 0; i < n; i++) {
        double x = out[i].x + X1, y = out[i].y + Y1;
        if (!isfinite(x) || !isfinite(y)) /* radii whose squares overflow */
            continue;
        TOV_TRY(MAT_INT_ADD_POINT(ip, mat_round(x), mat_round(y), x, y));
    }
    return 0;
}

int mat__int_dcircle2dcircle(const dcircle *dcircle1, const dcircle *dcircle2, ip *ip, int append)
{
    MAT_INT_CHECK_LIST(ip);
    TOV_TRY(mat__int_dcircle2dcircle_tol(dcircle1, dcircle2, ip, append, 0.1));
    return 0;
}

int mat__int_circle2circle(const mat_circle *circle1, const mat_circle *circle2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(circle1) && TOV_PTR_OK(circle2),
              "((unsigned int)(circle1) > 1000) && ((unsigned int)(circle2) > 1000)", ERR_ARG);
    MAT_INT_CHECK_LIST(ip);
    dcircle d1 = {{(double)circle1->pc.x, (double)circle1->pc.y}, (double)circle1->r};
    dcircle d2 = {{(double)circle2->pc.x, (double)circle2->pc.y}, (double)circle2->r};
    TOV_TRY(mat__int_dcircle2dcircle(&d1, &d2, ip, append));
    return 0;
}

static inline int near_dpt(const dpt *a, const dpt *b)
{
    return fabs(a->x - b->x) <= EPS && fabs(a->y - b->y) <= EPS;
}

static inline int add_truncated(ip *list, const dpt *p)
{
    return MAT_INT_ADD_POINT(list, mat_trunc(p->x), mat_trunc(p->y), p->x, p->y);
}

int mat__int_dcurve2dcircle(const dcurve *dcurve1, const dcircle *dcircle2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(dcurve1) && TOV_PTR_OK(dcircle2),
              "((unsigned int)(dcurve1) > 1000) && ((unsigned int)(dcircle2) > 1000)", ERR_ARG);
    TOV_CHECK_PTR(ip, ERR_ARG);
    FRAME_START(ip, append);

    dcircle c1 = {dcurve1->pc, hypot(dcurve1->ps.x - dcurve1->pc.x, dcurve1->ps.y - dcurve1->pc.y)};
    if (near_dpt(&c1.pc, &dcircle2->pc) && fabs(c1.r - dcircle2->r) <= EPS) {
        TOV_TRY(add_truncated(ip, &dcurve1->ps));
        TOV_TRY(add_truncated(ip, &dcurve1->pe));
        return 0;
    }
    int first = ip->num;
    TOV_TRY(mat__int_dcircle2dcircle(&c1, dcircle2, ip, 1));
    for (int i = ip->num - 1; i >= first; i--) {
        dpt dp1 = ip->dpt[i];
        TOV_ASSERT(dp1.y != dcurve1->pc.y || dp1.x != dcurve1->pc.x, ERR_ARG);
        int code = 0;
        TOV_TRY(mat__query_dpt_in_dcurve(&dp1, dcurve1, &code));
        if (code == 0)
            remove_point(ip, i);
    }
    return 0;
}

int mat__int_circle2curve(const mat_circle *circle, const mat_curve *curve, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(circle) && TOV_PTR_OK(curve),
              "((unsigned int)(circle) > 1000) && ((unsigned int)(curve) > 1000)", ERR_ARG);
    MAT_INT_CHECK_LIST(ip);
    dcircle dc = {{(double)circle->pc.x, (double)circle->pc.y}, (double)circle->r};
    dcurve da = to_dcurve(curve);
    TOV_TRY(mat__int_dcurve2dcircle(&da, &dc, ip, append));
    return 0;
}

/* code: 0 outside the first arc's sector, else the second arc's code. */
static int mat_int_dpt_in_dcurves(const dpt *dp1, const dcurve *dcurve1, int *code, const dcurve *dcurve2)
{
    TOV_CHECK(TOV_PTR_OK(dp1) && TOV_PTR_OK(dcurve1) && TOV_PTR_OK(dcurve2) && TOV_PTR_OK(code),
              "((unsigned int)(dp1) > 1000) && ((unsigned int)(dcurve1) > 1000) && ((unsigned int)(dcurve2) > 1000) "
              "&& ((unsigned int)(code) > 1000)",
              ERR_ARG);
    TOV_ASSERT(dp1->y != dcurve1->pc.y || dp1->x != dcurve1->pc.x, ERR_ARG);
    TOV_ASSERT(dp1->y != dcurve2->pc.y || dp1->x != dcurve2->pc.x, ERR_ARG);
    TOV_TRY(mat__query_dpt_in_dcurve(dp1, dcurve1, code));
    if (*code != 0)
        TOV_TRY(mat__query_dpt_in_dcurve(dp1, dcurve2, code));
    return 0;
}

/* Appends an end point of one arc that lies in the other arc's sector. */
static int add_end_in_sector(ip *list, const dpt *end, const dcurve *other)
{
    int code = 0;
    TOV_TRY(mat__query_dpt_in_dcurve(end, other, &code));
    if (code != 0)
        TOV_TRY(add_truncated(list, end));
    return 0;
}

int mat__int_dcurve2dcurve(const dcurve *dcurve1, const dcurve *dcurve2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(dcurve1) && TOV_PTR_OK(dcurve2) && TOV_PTR_OK(ip),
              "((unsigned int)(dcurve1) > 1000) && ((unsigned int)(dcurve2) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    FRAME_START(ip, append);
    double r1 = hypot(dcurve1->ps.x - dcurve1->pc.x, dcurve1->ps.y - dcurve1->pc.y);
    double r2 = hypot(dcurve2->ps.x - dcurve2->pc.x, dcurve2->ps.y - dcurve2->pc.y);

    if (fabs(r1 - r2) <= EPS && near_dpt(&dcurve1->pc, &dcurve2->pc)) {
        /* One circle: the overlap is bounded by end points. */
        TOV_TRY(add_end_in_sector(ip, &dcurve1->ps, dcurve2));
        TOV_TRY(add_end_in_sector(ip, &dcurve1->pe, dcurve2));
        for (int e = 0; e < 2; e++) {
            const dpt *end = e ? &dcurve2->pe : &dcurve2->ps;
            if (near_dpt(end, &dcurve1->ps) || near_dpt(end, &dcurve1->pe))
                continue;
            TOV_TRY(add_end_in_sector(ip, end, dcurve1));
        }
        return 0;
    }

    int first = ip->num;
    dcircle c1 = {dcurve1->pc, r1}, c2 = {dcurve2->pc, r2};
    TOV_TRY(mat__int_dcircle2dcircle(&c1, &c2, ip, 1));
    for (int i = ip->num - 1; i >= first; i--) {
        dpt dp1 = ip->dpt[i];
        int code = 0;
        TOV_TRY(mat_int_dpt_in_dcurves(&dp1, dcurve1, &code, dcurve2));
        if (code == 0)
            remove_point(ip, i);
    }
    return 0;
}

static int curves_boxes_miss(const mat_curve *c1, const mat_curve *c2)
{
    long long ra = arc_box_radius(c1), rb = arc_box_radius(c2);
    return (long long)c1->pc.x + ra < (long long)c2->pc.x - rb || (long long)c2->pc.x + rb < (long long)c1->pc.x - ra ||
           (long long)c1->pc.y + ra < (long long)c2->pc.y - rb || (long long)c2->pc.y + rb < (long long)c1->pc.y - ra;
}

int mat__int_curve2curve(const mat_curve *curve1, const mat_curve *curve2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(curve1) && TOV_PTR_OK(curve2) && TOV_PTR_OK(ip),
              "((unsigned int)(curve1) > 1000) && ((unsigned int)(curve2) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    FRAME_START(ip, append);
    if (curves_boxes_miss(curve1, curve2))
        return 0;
    dcurve d1 = to_dcurve(curve1), d2 = to_dcurve(curve2);
    TOV_TRY(mat__int_dcurve2dcurve(&d1, &d2, ip, 1));
    return 0;
}

int mat_int_curve2curve_round(const mat_curve *curve1, const mat_curve *curve2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(curve1) && TOV_PTR_OK(curve2) && TOV_PTR_OK(ip),
              "((unsigned int)(curve1) > 1000) && ((unsigned int)(curve2) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    FRAME_START(ip, append);
    if (curves_boxes_miss(curve1, curve2))
        return 0;
    dcurve d1 = to_dcurve(curve1), d2 = to_dcurve(curve2);
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&d1, &r));
    TOV_TRY(mat__trans_dcurve_round(&d2, &r));
    TOV_TRY(mat__int_dcurve2dcurve(&d1, &d2, ip, 1));
    return 0;
}

/* ------------------------------------------------------------------ */
/* rectangles and squares                                              */
/* ------------------------------------------------------------------ */

/* Closed boxes {x0, y0, x1, y1} in 64 bits, so that corners of squares and
 * rectangles near the int limits cannot overflow. */
typedef struct box64 {
    long long x0, y0, x1, y1;
} box64;

static int boxes_corners(const box64 *a, const box64 *b, ip *list)
{
    if (a->x1 < b->x0 || b->x1 < a->x0 || a->y1 < b->y0 || b->y1 < a->y0)
        return 0;
    /* Each bound of the overlap, with the code of the rectangle it comes
     * from: 1 the first, 2 the second, 3 both. */
    long long xs[2], ys[2];
    int xc[2], yc[2];
    xs[0] = max_ll(a->x0, b->x0);
    xc[0] = a->x0 == b->x0 ? 3 : (a->x0 > b->x0 ? 1 : 2);
    xs[1] = min_ll(a->x1, b->x1);
    xc[1] = a->x1 == b->x1 ? 3 : (a->x1 < b->x1 ? 1 : 2);
    ys[0] = max_ll(a->y0, b->y0);
    yc[0] = a->y0 == b->y0 ? 3 : (a->y0 > b->y0 ? 1 : 2);
    ys[1] = min_ll(a->y1, b->y1);
    yc[1] = a->y1 == b->y1 ? 3 : (a->y1 < b->y1 ? 1 : 2);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            if (xc[i] != yc[j] || xc[i] == 3)
                TOV_TRY(MAT_INT_ADD_POINT(list, mat_clamp(xs[i]), mat_clamp(ys[j]), (double)xs[i], (double)ys[j]));
    return 0;
}

static inline box64 rect_box(const mat_rect *r)
{
    box64 b = {r->pll.x, r->pll.y, (long long)r->pll.x + r->w, (long long)r->pll.y + r->h};
    return b;
}

static inline box64 square_box(const mat_square *s)
{
    box64 b = {(long long)s->pc.x - s->r, (long long)s->pc.y - s->r, (long long)s->pc.x + s->r,
               (long long)s->pc.y + s->r};
    return b;
}

int mat_int_rect2rect(const mat_rect *rect1, const mat_rect *rect2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(rect1) && TOV_PTR_OK(rect2) && TOV_PTR_OK(ip),
              "((unsigned int)(rect1) > 1000) && ((unsigned int)(rect2) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    TOV_ASSERT(rect1->w >= 0 && rect1->h >= 0 && rect2->w >= 0 && rect2->h >= 0, ERR_ARG);
    FRAME_START(ip, append);
    box64 a = rect_box(rect1), b = rect_box(rect2);
    TOV_TRY(boxes_corners(&a, &b, ip));
    return 0;
}

int mat_int_square2square(const mat_square *square1, const mat_square *square2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(square1) && TOV_PTR_OK(square2),
              "((unsigned int)(square1) > 1000) && ((unsigned int)(square2) > 1000)", ERR_ARG);
    TOV_CHECK_PTR(ip, ERR_ARG);
    TOV_CHECK(square1->r >= 0 && square2->r >= 0, "square1->r >= 0 && square2->r >= 0", ERR_DATA);
    FRAME_START(ip, append);
    box64 a = square_box(square1), b = square_box(square2);
    TOV_TRY(boxes_corners(&a, &b, ip));
    return 0;
}

int mat_int_square2rect(const mat_square *square, const mat_rect *rect, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(square) && TOV_PTR_OK(rect) && TOV_PTR_OK(ip),
              "((unsigned int)(square) > 1000) && ((unsigned int)(rect) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_DATA);
    TOV_ASSERT(rect->w >= 0 && rect->h >= 0, ERR_ARG);
    FRAME_START(ip, append);
    box64 a = square_box(square), b = rect_box(rect);
    TOV_TRY(boxes_corners(&a, &b, ip));
    return 0;
}

/* ------------------------------------------------------------------ */
/* thick arcs                                                          */
/* ------------------------------------------------------------------ */

/*
 * Intersections of every piece of the first double outline with every piece
 * of the second, always appended.
 */
int mat_int_doutline2doutline(ip *ip, const doutline *outline1, const doutline *outline2)
{
    MAT_INT_CHECK_LIST(ip);
    TOV_CHECK(TOV_PTR_OK(outline1) && TOV_PTR_OK(outline2), "outline1 != ((void *)0) && outline2 != ((void *)0)",
              ERR_ARG);
    /* Damaged counts must not send the walk past the pieces held. */
    TOV_CHECK(outline1->num <= 0 || (TOV_PTR_OK(outline1->s) && outline1->num <= outline1->n_alloc),
              "outline1->num <= 0 || (outline1->s != ((void *)0) && outline1->num <= outline1->n_alloc)", ERR_ARG);
    TOV_CHECK(outline2->num <= 0 || (TOV_PTR_OK(outline2->s) && outline2->num <= outline2->n_alloc),
              "outline2->num <= 0 || (outline2->s != ((void *)0) && outline2->num <= outline2->n_alloc)", ERR_ARG);
    for (int i = 0; i < outline1->num; i++) {
        const dshape *a = &outline1->s[i];
        for (int j = 0; j < outline2->num; j++) {
            const dshape *b = &outline2->s[j];
            /* the pair routines take the lower kind first */
            const dshape *lo = a->type <= b->type ? a : b, *hi = a->type <= b->type ? b : a;
            switch (a->type | b->type) {
            case MAT_SHAPE_SEG:
                TOV_TRY(mat__int_dseg2dseg(&a->s.seg, &b->s.seg, ip, 1));
                break;
            case MAT_SHAPE_CURVE:
                TOV_TRY(mat__int_dcurve2dcurve(&a->s.curve, &b->s.curve, ip, 1));
                break;
            case MAT_SHAPE_SEG | MAT_SHAPE_CURVE:
                TOV_TRY(mat__int_dseg2dcurve(&lo->s.seg, &hi->s.curve, ip, 1));
                break;
            case MAT_SHAPE_CIRCLE:
                TOV_TRY(mat__int_dcircle2dcircle(&a->s.circle, &b->s.circle, ip, 1));
                break;
            case MAT_SHAPE_SEG | MAT_SHAPE_CIRCLE:
                TOV_TRY(mat__int_dseg2dcircle(&lo->s.seg, &hi->s.circle, ip, 1));
                break;
            case MAT_SHAPE_CURVE | MAT_SHAPE_CIRCLE:
                TOV_TRY(mat__int_dcurve2dcircle(&lo->s.curve, &hi->s.circle, ip, 1));
                break;
            default:
                tov__log_assert("0", __FILE__, __LINE__);
                return MAT_INT_ERR_PAIR;
            }
        }
    }
    return 0;
}

/* The double outlines of the two thick arcs, rebuilt on every call; one
 * pair per thread, released when the thread ends. */
struct arc2arc_outlines {
    doutline first, second;
    ~arc2arc_outlines()
    {
        if (first.s != nullptr)
            TOV_FREE(first.s);
        if (second.s != nullptr)
            TOV_FREE(second.s);
    }
};
static thread_local arc2arc_outlines arc2arc_work;

/*
 * The shift of two stroked arcs on one axis (0 x, 1 y): the mean of their
 * centres, truncated toward zero.  When an arc wider than the int range
 * would leave it after that shift (an end far from both centres), the shift
 * is pulled just enough to keep every moved point, and the outline's reach
 * of half the width (and a unit) around the ends, in the range.
 */
static long long shift_within_range(const mat_arc *a1, const mat_arc *a2, int axis)
{
    const mat_arc *arcs[2] = {a1, a2};
    long long lo = LLONG_MAX, hi = LLONG_MIN;
    for (const mat_arc *a : arcs) {
        const long long reach = (long long)MAT_W_GET_R(a->w) + 1;
        const point *pts[3] = {&a->ps, &a->pe, &a->pc};
        for (const point *p : pts) {
            long long v = axis ? p->y : p->x;
            lo = min_ll(lo, v - reach);
            hi = max_ll(hi, v + reach);
        }
    }
    long long c1 = axis ? a1->pc.y : a1->pc.x, c2 = axis ? a2->pc.y : a2->pc.x;
    long long shift = (c1 + c2) / 2;
    /* moved points within [-INT_MAX, INT_MAX]: hi - INT_MAX <= shift <= lo + INT_MAX */
    long long least = hi - INT_MAX, most = lo + INT_MAX;
    if (least > most)
        return shift; /* the outlines span the whole range: nothing fits */
    return max_ll(least, min_ll(most, shift));
}

/* A stroked arc moved by minus (sx, sy), kept in the int range. */
static mat_arc arc_shifted(const mat_arc *a, long long sx, long long sy)
{
    mat_arc m = *a;
    point *pts[3] = {&m.ps, &m.pe, &m.pc};
    for (point *p : pts) {
        p->x = mat_clamp(p->x - sx);
        p->y = mat_clamp(p->y - sy);
    }
    return m;
}

/*
 * Two stroked arcs meet where their outlines (outer and inner arcs joined by
 * round caps) cross.  The arcs are first moved by minus the mean of their
 * centres so that the doubles of the outlines keep their precision (less
 * far when an arc wider than the int range would leave it); the points
 * found are moved back.  Duplicates are kept.
 */
int mat_int_arc2arc(const mat_arc *arc1, const mat_arc *arc2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(arc1) && TOV_PTR_OK(arc2) && TOV_PTR_OK(ip),
              "((unsigned int)(arc1) > 1000) && ((unsigned int)(arc2) > 1000) && ((unsigned int)(ip) > 1000)",
              ERR_ARG);
    FRAME_START(ip, append);
    const int first = ip->num;

    const mat_arc *arcs[2] = {arc1, arc2};
    box64 box[2];
    for (int i = 0; i < 2; i++) {
        const mat_arc *a = arcs[i];
        /* in 64 bits: an arc whose centre lies far outside is wider than
         * the int range */
        long long R = mat_int_round_ll(hypot((double)a->ps.x - a->pc.x, (double)a->ps.y - a->pc.y));
        long long w = MAT_W_GET_R(a->w);
        box[i] = box64{a->pc.x - w - R, a->pc.y - w - R, a->pc.x + w + R, a->pc.y + w + R};
    }
    if (box[0].x1 < box[1].x0 || box[1].x1 < box[0].x0 || box[0].y1 < box[1].y0 || box[1].y1 < box[0].y0)
        return 0;

    const long long sx = shift_within_range(arc1, arc2, 0), sy = shift_within_range(arc1, arc2, 1);
    const mat_arc a1 = arc_shifted(arc1, sx, sy), a2 = arc_shifted(arc2, sx, sy);
    arc2arc_outlines &work = arc2arc_work;
    TOV_TRY(mat__trans_arc_doutline(&a1, &work.first));
    TOV_TRY(mat__trans_arc_doutline(&a2, &work.second));
    const int st = mat_int_doutline2doutline(ip, &work.first, &work.second);
    /* Points appended before a failure stay, moved back like the rest. */
    for (int k = first; k < ip->num; k++) {
        ip->pt[k].x = mat_clamp(ip->pt[k].x + sx);
        ip->pt[k].y = mat_clamp(ip->pt[k].y + sy);
        ip->dpt[k].x += (double)sx;
        ip->dpt[k].y += (double)sy;
    }
    if (st != 0)
        return TOV_TRACED(st);
    TOV_CHECK(ip->magic == MAT_INT_MAGIC, "ip->magic == 161054", ERR_ARG);
    return 0;
}
