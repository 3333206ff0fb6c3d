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

/* Value truncated toward zero as a 64-bit integer, beyond +-9e18 clamped
 * there, NaN 0. */
static inline long long mat_int_trunc_ll(double v)
{
    if (v != v)
        return 0;
    if (v >= 9.0e18)
        return (long long)9.0e18;
    if (v <= -9.0e18)
        return -(long long)9.0e18;
    return (long long)v;
}

/* Value rounded half away from zero as a 64-bit integer (offsets from a far
 * centre may leave the int range even when the point they lead to does
 * not), clamped and NaN as above: v >= 0 ? floor(v + 0.5) : ceil(v - 0.5).
 * The truncation of v + 0.5 >= 0.5 is its floor and that of v - 0.5 < 0
 * its ceiling; below the clamp the doubles lie 1024 apart, so adding the
 * half never carries a value across it. */
static inline long long mat_int_round_ll(double v)
{
    return v >= 0.0 ? mat_int_trunc_ll(v + 0.5) : mat_int_trunc_ll(v - 0.5);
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
