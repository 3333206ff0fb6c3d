/*
 * mat_fill_aperture.cpp -- the aperture arithmetic of the piece fillers:
 * the limits of a setup and the stepping of a wanted size to an allowed
 * radius.
 */
#include "mat/fill/mat_fill_int.h"
#include "tov/tov_assert.h"

// Turns a wanted stroke size into a radius the setup allows. Every stepping call ends in
// mat_fill_step_aperture, which puts the size on a grain, moves it to the 200-unit grid in metric
// mode and clamps it to the limits of the cap. The wrappers differ in where the setup comes from:
// an argument, or the current setup in the thread's state, which must be set beforehand.
#define ERR_ARG MAT_FILL_ERR

int mat_fill_min_aperture_of(const fill_setup *fill_setup, int *r_p, int cap)
{
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    TOV_CHECK_PTR(r_p, ERR_ARG);
    if (cap == MAT_CAP_ROUND) {
        TOV_CHECK(fill_setup->min_round > 0, "fill_setup->min_round > 0", ERR_ARG);
        *r_p = fill_setup->min_round;
    } else if (cap == MAT_CAP_SQUARE) {
        TOV_CHECK(fill_setup->min_square > 0, "fill_setup->min_square > 0", ERR_ARG);
        *r_p = fill_setup->min_square;
    } else {
        TOV_CHECK(0, "cap != cap", ERR_ARG);
    }
    return 0;
}

int mat_fill_min_aperture(int *r_p, int cap)
{
    TOV_TRY(mat_fill_min_aperture_of(mat_fill_st()->cur_setup, r_p, cap));
    return 0;
}

// Both maxima must be above 0 whichever cap is asked for, so a setup without squares gets 22001
// even for round strokes.
int mat_fill_max_aperture(int *r_p, int cap)
{
    const fill_setup *fill_setup = mat_fill_st()->cur_setup;
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    TOV_CHECK_PTR(r_p, ERR_ARG);
    TOV_CHECK(fill_setup->max_round > 0 && fill_setup->max_square > 0,
              "fill_setup->max_round > 0 && fill_setup->max_square > 0", ERR_ARG);
    if (cap == MAT_CAP_ROUND)
        *r_p = fill_setup->max_round;
    else if (cap == MAT_CAP_SQUARE)
        *r_p = fill_setup->max_square;
    else
        TOV_CHECK(0, "cap != cap", ERR_ARG);
    return 0;
}

/* The nearer of lo and hi to v, lo on a tie. */
static long long nearer(long long lo, long long hi, long long v)
{
    const long long dlo = v > lo ? v - lo : lo - v;
    const long long dhi = v > hi ? v - hi : hi - v;
    return dhi < dlo ? hi : lo;
}

static long long llabs_(long long v) { return v < 0 ? -v : v; }

/* Moves a stepped value c onto the 200-unit grid (the metric rounding). */
static long long metric_grid(long long c, long long size, int dir)
{
    // With size 1300 and a step of 1270, stepping down brings c = 1270 to 1200, as 1400 would pass
    // the size; stepping up brings c = 1905 to 2000, the nearer neighbour.
    const long long lo = 200 * (c / 200), hi = lo + 200;
    if (c == lo || c == hi)
        return c;
    if (dir < 0)
        return hi >= size ? lo : nearer(lo, hi, c);
    if (dir == 0) {
        if (size == lo)
            return lo;
        if (size == hi)
            return hi;
        return nearer(lo, hi, size);
    }
    if (lo <= size)
        return hi;
    // c is not on the grid here, so c - lo is not 0.
    return llabs_(c - hi) / llabs_(c - lo) >= 1 ? lo : hi;
}

int mat_fill_step_aperture(const fill_setup *fill_setup, int size, int *r_p, int dir, int cap)
{
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    TOV_CHECK(dir >= -2 && dir <= 2, "dir != dir", ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(r_p) &&
                  (fill_setup->max_square > fill_setup->min_square || fill_setup->max_square == 0) &&
                  fill_setup->max_round > fill_setup->min_round && fill_setup->min_square >= 0 &&
                  fill_setup->min_round > 0,
              "((unsigned int)(r_p) > 1000) && (fill_setup->max_square > fill_setup->min_square || "
              "fill_setup->max_square == 0) && fill_setup->max_round > fill_setup->min_round && "
              "fill_setup->min_square >= 0 && fill_setup->min_round > 0",
              ERR_ARG);
    const int s = fill_setup->aperture_step;
    // The grain shrinks with the size. A step of 1270 gives 79 below 158, 158 below 635 and 635
    // from there on, so 500 lies between 474 and 632.
    const int q = size < s / 8 ? s / 16 : (size < s / 2 ? s / 8 : s / 2);
    /* A grain of 0 (a step of 1 or less, or below 16 with a small size)
     * would divide by zero. */
    TOV_CHECK(q > 0, "q > 0", ERR_ARG);
    const long long lo = (long long)q * (size / q);
    long long c;
    if (dir < 0)
        c = lo;
    else if (dir > 0)
        c = lo < size ? lo + q : lo;
    else
        c = nearer(lo, lo + q, size);
    if (mat_fill_st()->metric && s != 200)
        c = metric_grid(c, size, dir);
    // Clamping comes last, so the limits win over grain and grid. A downward step can therefore
    // exceed the wanted size: 50 with a min_round of 79 gives 79, which is why the fillers compare
    // the result with their bound. Any other cap stays unclamped.
    if (cap == MAT_CAP_ROUND) {
        if (c < fill_setup->min_round)
            c = fill_setup->min_round;
        if (c > fill_setup->max_round)
            c = fill_setup->max_round;
    } else if (cap == MAT_CAP_SQUARE) {
        if (c < fill_setup->min_square)
            c = fill_setup->min_square;
        if (c > fill_setup->max_square)
            c = fill_setup->max_square;
    }
    *r_p = (int)(c > 0x7fffffffLL ? 0x7fffffffLL : (c < -0x7fffffffLL ? -0x7fffffffLL : c));
    return 0;
}

int mat__fill_next_aperture(int *r_p, int dir, int size, int cap, const fill_setup *fill_setup)
{
    TOV_TRY(mat_fill_step_aperture(fill_setup, size, r_p, dir, cap));
    return 0;
}

int mat_fill_step_cur_aperture(int *r_p, int dir, int cap, int size)
{
    TOV_TRY(mat_fill_step_aperture(mat_fill_st()->cur_setup, size, r_p, dir, cap));
    return 0;
}

// The smallest radius is raised to about the overlap when it lies below it: in the inch template
// 79 becomes 1270.
int mat_fill_usable_radius(int *r_p, int cap)
{
    TOV_CHECK_PTR(r_p, ERR_ARG);
    int r = 0;
    TOV_TRY(mat_fill_min_aperture(&r, cap));
    const int overlap = mat_fill_st()->cur_setup->overlap;
    if (r < overlap)
        TOV_TRY(mat_fill_step_cur_aperture(&r, 0, cap, overlap));
    *r_p = r;
    return 0;
}
