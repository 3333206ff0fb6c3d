/*
 * mat_int_round.h -- rounding and box bounds of the circle intersections
 * (internal, C++).
 *
 * They give exactly what the libm forms give (floor/ceil, fmin/fmax) on
 * every input the routines use them on, without the library calls, which
 * the compiler keeps out of line when NaN and signed zeros must be honoured.
 */
#ifndef MAT_INT_ROUND_H
#define MAT_INT_ROUND_H

/* Value rounded half away from zero as a 64-bit integer (offsets from a far
 * centre may leave the int range even when the point they lead to does
 * not), beyond +-9e18 clamped there, NaN 0: v >= 0 ? floor(v + 0.5) :
 * ceil(v - 0.5).  Inside
 * the clamp the truncation of v + 0.5 >= 0.5 is its floor and that of
 * v - 0.5 < 0 its ceiling. */
static inline long long mat_int_round_ll(double v)
{
    if (v != v)
        return 0;
    if (v >= 9.0e18)
        return (long long)9.0e18;
    if (v <= -9.0e18)
        return -(long long)9.0e18;
    return v >= 0.0 ? (long long)(v + 0.5) : (long long)(v - 0.5);
}

/* fmin and fmax for values that are only compared afterwards: a NaN gives
 * the other value, as there; of two zeros either may come back. */
static inline double mat_int_min_num(double a, double b)
{
    return a < b || b != b ? a : b;
}

static inline double mat_int_max_num(double a, double b)
{
    return a > b || b != b ? a : b;
}

#endif
