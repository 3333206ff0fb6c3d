/*
 * mat_fopt.cpp -- the small-hole pre-fill: round clearance holes become
 * rectangular holes plus a few brush strokes in the gaps between the
 * circle and the rectangle's corners, or exact one-arc circles where the
 * rectangle would not fit.
 *
 * Clearance tests run against a private shadow of the contour in which
 * every hole keeps its original shape (so a replacement rectangle never
 * counts as material), through the shadow's hole index: a changed hole
 * re-enters its index with its new cell box, so no index is rebuilt.
 */
#include "mat/fill/mat_fopt.h"

#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_ind.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_dist.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_FOPT_ERR
#define ERR_MEM MAT_FOPT_ERR_MEM
#define ERR_STOP MAT_FOPT_ERR_STOP

/* Stroke ends must stay within 100 m of the origin. */
#define FOPT_COORD_MAX (100LL * 1000 * 10160)

/* The angle constants, computed at every entry. */
typedef struct fopt_constants {
    // The struct is filled by mat_fopt_init_constants. A zero pi marks it as not yet filled, which
    // mat_fopt_corner_strokes tests when it is called without mat__fopt_main.
    double pi, pi2, pi4, pi8, sqrt2;
    // Indexed by the exponent i, so entry 2 belongs to 45 degrees and entry 3 to 22.5 degrees.
    double sin_pi_2i[10], tan_pi_2i[10]; /* of pi / 2^i */
} fopt_constants;

static thread_local fopt_constants g_c;
// The smallest aperture radius the setup offers. mat_fopt_worker sets it for each contour before
// the walk, and examine_hole reads it as the brush size.
static thread_local int g_min_radius_brush;

static void mat_fopt_init_constants(void)
{
    g_c.pi = M_PI;
    g_c.pi2 = M_PI / 2;
    g_c.pi4 = M_PI / 4;
    g_c.pi8 = M_PI / 8;
    g_c.sqrt2 = sqrt(2.0);
    for (int i = 0; i < 10; i++) {
        const double a = M_PI / (double)(1 << i);
        g_c.sin_pi_2i[i] = sin(a);
        // The tangent of a right angle is infinite, but tan(M_PI / 2) would return a large finite
        // number, because M_PI is rounded.
        g_c.tan_pi_2i[i] = i == 1 ? HUGE_VAL : tan(a);
    }
}

/* Square apertures exist only with a largest square above 0. */
static int mat_fopt_squares_allowed(const fill_setup *fill_setup) { return fill_setup->max_square > 0; }

// Cuts towards zero, so a corner offset of -2.7 becomes -2 and 2.7 becomes 2: an offset loses
// size, never its sign.
static long long trunc_ll(double v) { return (long long)v; }

int mat__fopt_prepare(void) { return 0; }

/* ------------------------------------------------------------------ */
/* strokes                                                              */
/* ------------------------------------------------------------------ */

static int mat_fopt_add_line(int cap, fill_lines *fill_lines, long long xs, long long ys, long long xe, long long ye,
                             int r)
{
    TOV_CHECK(TOV_PTR_OK(fill_lines) && fill_lines->magic == FILL_LINES_MAGIC,
              "((unsigned int)(fill_lines) > 1000) && fill_lines->magic == 120558", MAT_FILL_ERR);
    // The narrowing to int loses nothing, because the callers pass their coordinates through
    // coords_ok first and its bound of 1,016,000,000 fits in 32 bits.
    const point ps = {(int)xs, (int)ys}, pe = {(int)xe, (int)ye};
    TOV_TRY(mat_fill_add_line(fill_lines, cap, &ps, &pe, r));
    return 0;
}

// Asks the aperture service for the wanted cap first, and for a round one when no square is found.
// A result still below size means the setup has nothing large enough; the radius is then made up
// from the step and mat_fopt_brush has to split the stroke into a band.
int mat_fopt_aperture_at_least(int *r, int size, int cap, const fill_setup *fill_setup)
{
    TOV_CHECK_PTR(r, ERR_ARG);
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    /* the aperture step divides below */
    TOV_CHECK(fill_setup->aperture_step > 0, "fill_setup->aperture_step > 0", ERR_ARG);
    TOV_CHECK(size > 0, "cur > 0", ERR_ARG);
    TOV_TRY(mat__fill_next_aperture(r, 1, size, cap, fill_setup));
    if (*r == 0 && cap == MAT_CAP_SQUARE)
        TOV_TRY(mat__fill_next_aperture(r, 1, size, MAT_CAP_ROUND, fill_setup));
    TOV_CHECK(*r > 0, "(*r > 0) || ((*r) == 0 && cap == 1)", ERR_ARG);
    if (*r < size) {
        const long long step = fill_setup->aperture_step;
        // The result is strictly above size: with a step of 100, size 250 gives 300 and size 300
        // gives 400. The product is formed in 64 bits and capped at INT_MAX.
        const long long v = step * (size / step + 1);
        *r = v > INT_MAX ? INT_MAX : (int)v;
    }
    return 0;
}

// Works on long long values so that sums of offsets can be tested before they are narrowed to int.
// Both ends of the range are allowed.
static int coords_ok(long long xs, long long ys, long long xe, long long ye)
{
#define FOPT_RANGE(v) ((v) >= -FOPT_COORD_MAX && (v) <= FOPT_COORD_MAX)
    TOV_CHECK(FOPT_RANGE(xs), "((xs) >= -100*1000*10160 && (xs) <= 100*1000*10160)", ERR_ARG);
    TOV_CHECK(FOPT_RANGE(ys), "((ys) >= -100*1000*10160 && (ys) <= 100*1000*10160)", ERR_ARG);
    TOV_CHECK(FOPT_RANGE(xe), "((xe) >= -100*1000*10160 && (xe) <= 100*1000*10160)", ERR_ARG);
    TOV_CHECK(FOPT_RANGE(ye), "((ye) >= -100*1000*10160 && (ye) <= 100*1000*10160)", ERR_ARG);
#undef FOPT_RANGE
    return 0;
}

// Zero counts as positive, so a direction factor is never 0 and cannot wipe out an offset.
static int sign_of(long long v) { return v < 0 ? -1 : 1; }

/* A band of axis-parallel strokes across a line at least as wide as the
 * largest aperture of its kind. */
static int brush_axis(long long xs, long long ys, long long xe, long long ye, int size, int cap, int side, int mode,
                      const fill_setup *fill_setup, fill_lines *fill_lines)
{
    TOV_CHECK(cap == MAT_CAP_ROUND || cap == MAT_CAP_SQUARE, "cap == 0 || cap == 1", ERR_ARG);
    const int kind = cap == MAT_CAP_SQUARE && mat_fopt_squares_allowed(fill_setup) ? MAT_CAP_SQUARE : MAT_CAP_ROUND;
    const bool horizontal = ys == ye;
    /* a round band across mode 3 has no defined ends */
    if (mode == 3) {
        if (horizontal)
            TOV_CHECK(0, "ys_i != 0x7fffffff && ye_i != 0x7fffffff", ERR_ARG);
        // The condition is the constant 0, so this check fails on every call; horizontal and
        // vertical lines differ only in the text that is logged.
        TOV_CHECK(0, "xs_i != 0x7fffffff && xe_i != 0x7fffffff", ERR_ARG);
    }
    const int kmax = kind == MAT_CAP_SQUARE ? fill_setup->max_square : fill_setup->max_round;
    const int kmin = kind == MAT_CAP_SQUARE ? fill_setup->min_square : fill_setup->min_round;
    TOV_CHECK(kmax > 0, "max > 0", ERR_ARG);
    // mat_fopt_brush comes here only with a size at or above the largest aperture, so n is at
    // least 2 and the division by n - 1 below is defined. Size 250 with a largest aperture of 100
    // gives n = 3.
    const long long n = size / kmax + 1;
    int r = 0;
    // Half the smallest aperture is added to the equal share so that neighbouring strokes tend to
    // overlap.
    TOV_TRY(mat__fill_next_aperture(&r, 1, (int)(size / n + kmin / 2), kind, fill_setup));
    // The outermost centre lines lie size - r from the given line, so their outer edges fall on
    // size. With size 250, r 90 and n 3 the spacing is 160, and the centre lines lie at -160, 0
    // and 160.
    const long long spacing = 2 * ((long long)size - r) / (n - 1);
    const bool round_mode1 = kind == MAT_CAP_ROUND && mode == 1;
    if (horizontal) {
        // c combines the side with the drawing direction. For side 1 the term f moves both ends
        // outwards by size - r, so the thinner strokes reach as far as one stroke of half width
        // size would. For side -1 it pulls them in.
        const long long c = side * (xe < xs ? -1 : 1), f = ((long long)size - r) * c;
        const long long x0 = round_mode1 ? xs - c * size : xs - f, x1 = xe + f;
        for (long long i = 0; i < n; i++) {
            const long long y = ys - f + i * c * spacing;
            TOV_TRY(coords_ok(x0, y, x1, y));
            TOV_TRY(mat_fopt_add_line(kind, fill_lines, x0, y, x1, y, r));
        }
        return 0;
    }
    // The ends use f with the opposite sign to the horizontal case, so here side -1 lengthens the
    // strokes. The corner code therefore passes 1 for its horizontal side strokes and bands and -1
    // for its vertical ones.
    const long long c = side * (ye < ys ? -1 : 1), f = ((long long)size - r) * c;
    const long long y0 = round_mode1 ? ys + c * ((long long)size - 2 * r) : ys + f, y1 = ye - f;
    for (long long i = 0; i < n; i++) {
        const long long x = xs - f + i * c * spacing;
        TOV_TRY(coords_ok(x, y0, x, y1));
        TOV_TRY(mat_fopt_add_line(kind, fill_lines, x, y0, x, y1, r));
    }
    return 0;
}

/* A band of round strokes parallel to a sloped line. */
static int brush_sloped(long long xs, long long ys, long long xe, long long ye, int size, int cap, int side,
                        const fill_setup *fill_setup, fill_lines *fill_lines)
{
    TOV_CHECK(cap == MAT_CAP_ROUND, "cap == 0", ERR_ARG);
    const int min_r = fill_setup->min_round;
    // As in brush_axis, size is at least the largest round aperture, so n starts at 2 or more and
    // n - 1 is never zero.
    long long n = size / fill_setup->max_round + 1;
    int r = 0;
    long long spacing = 0;
    for (;;) {
        TOV_TRY(mat__fill_next_aperture(&r, 1, (int)(size / n + min_r / 2), MAT_CAP_ROUND, fill_setup));
        // Strokes are added until neighbours overlap by at least 1000 units. With size 30000, n 4
        // and r 8000 the spacing is 14666; 2 * 8000 - 1000 = 15000 is not below it, so four
        // strokes do.
        spacing = 2 * ((long long)size - r) / (n - 1);
        /* Once the aperture is the smallest round one, more strokes cannot
         * close the spacing any further. */
        if (!(2LL * r - 1000 < spacing) || r <= min_r)
            break;
        n++;
    }
    const long long dx = xe - xs, dy = ye - ys;
    const double theta = atan2((double)dy, (double)dx);
    // The offset is perpendicular to the line: its x part is scaled by the sine and its y part by
    // the cosine of the slope, while sx and sy give the two parts their signs.
    const double as = fabs(sin(theta)), ac = fabs(cos(theta));
    const int sx = sign_of(side * dx), sy = sign_of(side * dy);
    for (long long i = 0; i < n; i++) {
        // d runs from size - r down to about -(size - r), so the band lies evenly on both sides of
        // the line. The side only decides which edge is laid first.
        const double d = (double)((long long)size - r - i * spacing);
        const long long ox = sx * trunc_ll(as * d), oy = -sy * trunc_ll(ac * d);
        TOV_TRY(coords_ok(xs + ox, ys + oy, xe + ox, ye + oy));
        TOV_TRY(mat_fopt_add_line(MAT_CAP_ROUND, fill_lines, xs + ox, ys + oy, xe + ox, ye + oy, r));
    }
    return 0;
}

// The single entry for laying strokes. It settles the cap, then chooses between one stroke, an
// axis-parallel band and a sloped band. Side 0 asks for one stroke whatever the size.
int mat_fopt_brush(long long xs, long long ys, long long xe, long long ye, int size, int cap, int side, int mode,
                   const fill_setup *fill_setup, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(fill_lines) && fill_lines->magic == FILL_LINES_MAGIC,
              "((unsigned int)(fill_lines) > 1000) && fill_lines->magic == 120558", ERR_ARG);
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    TOV_TRY(coords_ok(xs, ys, xe, ye));
    /* Without square apertures a square brush is laid round.  A side
     * stroke of a corner (mode 1) is then prolonged by its radius at its
     * start, away from the circle, so that it still reaches the box's
     * corner as the square one did. */
    if (cap == MAT_CAP_SQUARE && !mat_fopt_squares_allowed(fill_setup)) {
        cap = MAT_CAP_ROUND;
        const double len = hypot((double)(xe - xs), (double)(ye - ys));
        // Sizes from max_round upwards are left out because brush_axis picks its own start for
        // round strokes of mode 1. A zero length has no direction to prolong along.
        if (mode == 1 && len > 0 && size < fill_setup->max_round) {
            // len was taken before the start moves, and each axis uses only its own difference, so
            // the order of the two lines does not matter. A line from (0, 0) to (300, 0) with size
            // 50 now starts at (-50, 0).
            xs -= (long long)llround((double)(xe - xs) / len * size);
            ys -= (long long)llround((double)(ye - ys) / len * size);
            TOV_TRY(coords_ok(xs, ys, xe, ye));
        }
    }
    const int largest = cap == MAT_CAP_SQUARE ? fill_setup->max_square : fill_setup->max_round;
    // Below the largest aperture, size is used as the stroke radius unchanged, so callers pick it
    // with mat_fopt_aperture_at_least beforehand.
    if (side == 0 || size < largest)
        return mat_fopt_add_line(cap, fill_lines, xs, ys, xe, ye, size);
    if (xs == xe || ys == ye)
        return brush_axis(xs, ys, xe, ye, size, cap, side, mode, fill_setup, fill_lines);
    return brush_sloped(xs, ys, xe, ye, size, cap, side, fill_setup, fill_lines);
}

/* ------------------------------------------------------------------ */
/* the corners of a replaced hole                                       */
/* ------------------------------------------------------------------ */

/* A corner's frame: offsets computed for the lower-left corner k are
 * mirrored onto the corner's own side of the box. */
typedef struct corner_frame {
    long long kx, ky;
    int sx, sy;
} corner_frame;

static int corner_brush(const corner_frame *f, long long x0, long long y0, long long x1, long long y1, int size,
                        int cap, int side, int mode, const fill_setup *fill_setup, fill_lines *fill_lines)
{
    return mat_fopt_brush(f->kx + f->sx * x0, f->ky + f->sy * y0, f->kx + f->sx * x1, f->ky + f->sy * y1, size, cap,
                          side, mode, fill_setup, fill_lines);
}

// Sizes are worked out for a lower-left corner at the origin and mirrored by corner_brush. With
// write 0 the apertures are still chosen, because the band width depends on them, but no stroke is
// laid. Only the y distance to the centre enters, which presumes a nearly square box.
int mat_fopt_corner_strokes(int brush, int write, int x, int y, int xc, int yc, int r, int *band_p,
                            const fill_setup *fill_setup, fill_lines *fill_lines)
{
    TOV_CHECK_PTR(band_p, ERR_ARG);
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    if (g_c.pi == 0)
        mat_fopt_init_constants();
    const double beta = M_PI / 4;
    TOV_CHECK(beta < M_PI / 2, "beta < g_pi2", ERR_ARG);
    TOV_CHECK(beta >= 0, "beta >= 0", ERR_ARG);
    const double s45 = g_c.sin_pi_2i[2], t8 = g_c.tan_pi_2i[3];
    // The signs point from the corner towards the centre: lower-left is (1, 1) and upper-right
    // (-1, -1), the two corners with equal signs.
    const corner_frame f = {x, y, x <= xc ? 1 : -1, y <= yc ? 1 : -1};
    /* twice the diagonal gap between the circle and the corner */
    const long long g = 2 * (llabs(trunc_ll(((double)yc - y) / s45)) - r);
    // v is the distance from the corner at which the 45 degree tangent of the circle meets the box
    // sides, and w the half width of the side strokes. A box with half side and r both 100000
    // gives g = 82842, v = 58578 and w = 8578.
    const long long v = trunc_ll((double)g * s45), w = trunc_ll((double)g * t8 / 4);
    // This works out to half of g, the plain gap between corner and circle: 41421 in the same
    // example. The side strokes end there.
    const double z = (double)g / sqrt(2.0) - (double)g * t8 / 2;
    *band_p = 0;
    // Side strokes narrower than a quarter of the brush are not laid. A sizing call then reports
    // brush as the band and stops, while a writing call still lays the diagonal stroke.
    const bool small = w < brush / 4;
    if (small) {
        *band_p = brush;
        if (!write)
            return 0;
    }
    if (!small) {
        /* strokes along the two sides of the corner */
        int l = 0;
        TOV_TRY(mat_fopt_aperture_at_least(&l, (int)(w + 500), MAT_CAP_SQUARE, fill_setup));
        // The centre line sits at 2w - l, so the edge facing the circle stays at 2w whichever
        // aperture l was found. Any excess width spills outwards over the box side, not towards
        // the circle.
        if (write)
            TOV_TRY(corner_brush(&f, 2 * w - l, w, 2 * w - l, trunc_ll(z) - l, l, MAT_CAP_SQUARE, -1, 1, fill_setup,
                                 fill_lines));
        TOV_TRY(mat_fopt_aperture_at_least(&l, (int)(w + 500), MAT_CAP_SQUARE, fill_setup));
        if (write)
            TOV_TRY(corner_brush(&f, w, 2 * w - l, trunc_ll(z) - l, 2 * w - l, l, MAT_CAP_SQUARE, 1, 1, fill_setup,
                                 fill_lines));
    }
    /* the diagonal stroke, its round end on the circle */
    const long long w2 = w + w / 10;
    const double k = (double)w2 * s45;
    int m = 0;
    TOV_TRY(mat_fopt_aperture_at_least(&m, (int)(w2 + 500), MAT_CAP_ROUND, fill_setup));
    // Moves the stroke towards the corner by the amount the aperture m exceeds w2. The centre line
    // thus lies at gap - m from the corner and the far edge still touches the circle: with a gap
    // of 41421 and m = 10000 it lies at about 31421.
    const double o = ((double)m - w2) * s45;
    if (write)
        TOV_TRY(corner_brush(&f, trunc_ll((double)trunc_ll(v - k) - o), trunc_ll(-(double)trunc_ll(k) - o),
                             trunc_ll(-(double)trunc_ll(k) - o), trunc_ll((double)trunc_ll(v - k) - o), m,
                             MAT_CAP_ROUND, -1, 3, fill_setup, fill_lines));
    /* the bands along the box's sides, laid from two opposite corners */
    if (f.sx != f.sy) {
        *band_p = -2;
        // Each corner with equal signs lays two of the four bands, so the lower-left and
        // upper-right corners together surround the box. examine_hole sizes with the lower-left
        // corner and so gets past this point.
        return 0;
    }
    // The round ends of the diagonal stroke stick out of the box by m + m * s45, and a band of
    // half that as its radius covers them. For m = 10000 they stick out 17071, so q is 8535.
    long long q = trunc_ll((m + m * s45) / 2);
    // *band_p keeps what was set above: brush for a small corner, otherwise 0.
    if (q < brush / 4)
        return 0;
    int n = 0;
    TOV_TRY(mat_fopt_aperture_at_least(&n, (int)(q + 500), MAT_CAP_SQUARE, fill_setup));
    // The centre line runs n outside the box, so the band covers from the box side to 2n beyond
    // it. With n = 10000 and r = 100000 it runs from -10000 to 210000, and its square ends reach
    // -20000 and 220000.
    if (write)
        TOV_TRY(corner_brush(&f, -n, -n, (long long)n + 2LL * r, -n, n, MAT_CAP_SQUARE, 1, 0, fill_setup, fill_lines));
    q = trunc_ll((m + m * s45) / 2);
    TOV_TRY(mat_fopt_aperture_at_least(&n, (int)(q + 500), MAT_CAP_SQUARE, fill_setup));
    if (write)
        TOV_TRY(corner_brush(&f, -n, -n, -n, (long long)n + 2LL * r, n, MAT_CAP_SQUARE, -1, 0, fill_setup,
                             fill_lines));
    *band_p = 2 * n;
    return 0;
}

/* Strokes across the gap between the circle and point p, level by level
 * along the tangents at the circle point nearest p. */
static int mat_fopt_fill_gap(int write, int level, int levels, int brush, long long x0, long long y0, int xc, int yc,
                             int r, const fill_setup *fill_setup, fill_lines *fill_lines)
{
    (void)brush;
    if (level >= levels)
        return 0;
    // A point level with the centre would give dy = 0 and sin(alpha) = 0, and so no usable
    // distance below.
    TOV_CHECK(xc != x0, "x_center != x0", ERR_ARG);
    TOV_CHECK(yc != y0, "y_center != y0", ERR_ARG);
    const double dx = (double)xc - x0, dy = (double)yc - y0;
    const double alpha = atan2(fabs(dy), fabs(dx));
    const double dist = (double)llabs(trunc_ll(dy / sin(alpha)));
    const double gap = dist - r;
    // Half the gap would just span it as a radius; the extra twentieth of the gap adds overlap. A
    // gap of 1000 gives 550.
    const long long s = trunc_ll(gap / 2 + gap / 20);
    /* A gap that has closed leaves nothing to cover. */
    if (s <= 0 || s < fill_setup->accuracy / 2)
        return 0;
    int a = 0;
    TOV_TRY(mat_fopt_aperture_at_least(&a, (int)s, MAT_CAP_ROUND, fill_setup));
    // Half the length of the tangent inside the wedge. The wedge at p opens to 90 degrees at level
    // 0 and 135 at level 1, and the tangent of half that angle gives t = gap and then t = 2.414 *
    // gap.
    const double t = gap * tan(M_PI / 2 - M_PI / (double)(1LL << (level + 2)));
    /* across the line from p to the centre, perpendicular to it */
    const long long ox = (dy < 0 ? 1 : -1) * trunc_ll(t * sin(alpha));
    const long long oy = (dx < 0 ? -1 : 1) * trunc_ll(t * cos(alpha));
    // The centre of the stroke lies a short of the circle on the line from p to the centre, so a
    // larger aperture grows back towards p and not into the hole.
    const long long mx = x0 + trunc_ll((gap - a) * dx / dist), my = y0 + trunc_ll((gap - a) * dy / dist);
    if (write)
        TOV_TRY(mat_fopt_brush(mx - ox, my - oy, mx + ox, my + oy, a, MAT_CAP_ROUND, -1, 3, fill_setup, fill_lines));
    const long long cx = x0 + trunc_ll(gap * dx / dist), cy = y0 + trunc_ll(gap * dy / dist);
    // The deeper levels are called with write 1 whatever this call was given, so write 0 leaves
    // out the stroke of this level alone.
    TOV_TRY(mat_fopt_fill_gap(1, level + 1, levels, brush, cx + ox, cy + oy, xc, yc, r, fill_setup, fill_lines));
    TOV_TRY(mat_fopt_fill_gap(1, level + 1, levels, brush, cx - ox, cy - oy, xc, yc, r, fill_setup, fill_lines));
    return 0;
}

static int mat_fopt_fill_corners(int x, int y, int xc, int yc, int r, int levels, int brush, int *band_p,
                                 const fill_setup *fill_setup, fill_lines *fill_lines)
{
    TOV_CHECK(r > brush / 4, "r > min_radius_brush/4", ERR_ARG);
    // The other three corners are mirrored about the centre: x = 0 with xc = 100 gives 200.
    const point corners[4] = {{x, y}, {2 * xc - x, y}, {x, 2 * yc - y}, {2 * xc - x, 2 * yc - y}};
    for (const point &k : corners) {
        // Starts with write 0 because the stroke of the first level is the diagonal one that
        // mat_fopt_corner_strokes lays on the next line.
        TOV_TRY(mat_fopt_fill_gap(0, 0, levels, brush, k.x, k.y, xc, yc, r, fill_setup, fill_lines));
        TOV_TRY(mat_fopt_corner_strokes(brush, 1, k.x, k.y, xc, yc, r, band_p, fill_setup, fill_lines));
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* holes                                                                */
/* ------------------------------------------------------------------ */

/* Enters the polygon at h_ind into the contour's hole index, if it has
 * one, under its present box. */
static int index_enter(mat_cont_struc *contour, int h_ind)
{
    const int id = contour->e.hdr.h_ind_id;
    if (id == -1)
        return 0;
    const limits *b = &contour[h_ind + 1].e.lim.limits;
    TOV_TRY(tov__2d_update(id, tov_2d_cell_lo(b->x_min), tov_2d_cell_lo(b->y_min), tov_2d_cell_hi(b->x_max),
                           tov_2d_cell_hi(b->y_max), h_ind));
    return 0;
}

/* Gives a deleted hole its record types back. */
static int mat_fopt_restore_hole(mat_cont_struc *contour, int h_ind, const int *types, int count)
{
    // A hole takes one polygon record, one limits record and a record per edge. The edge count is
    // read from the deleted record, so this works only while the deleted records keep their
    // contents.
    const int nrec_hole = contour[h_ind].e.poly.nedge + 2;
    TOV_CHECK(nrec_hole == count && h_ind + count <= contour->e.hdr.nrec, "nrec_hole == (size_array+1)", ERR_ARG);
    for (int i = h_ind; i < h_ind + count; i++)
        TOV_CHECK(MAT_REC_TYPE(&contour[i]) == MAT_CONT_TYPE_DEL,
                  "(((mat_cont_struc *) (&cont[i]))->flags.type) == 5", ERR_ARG);
    for (int i = 0; i < count; i++)
        MAT_REC_SET_TYPE(&contour[h_ind + i], types[i]);
    contour->e.hdr.ndel -= count;
    TOV_TRY(index_enter(contour, h_ind));
    return 0;
}

/* Rewrites a deleted hole as one full arc of radius rad about (xc, yc). */
static int mat_fopt_circle_hole(mat_cont_struc *contour, int h_ind, int xc, int yc, int rad)
{
    // One arc needs three records, which any hole with at least one edge has. The remaining
    // records stay deleted: a hole of 12 edges owns 14, of which 3 are used again and 11 are not,
    // so ndel falls by 3.
    TOV_CHECK(h_ind + 3 <= contour->e.hdr.nrec, "h_ind + 3 <= nrec", ERR_ARG);
    for (int i = h_ind; i < h_ind + 3; i++)
        TOV_CHECK(MAT_REC_TYPE(&contour[i]) == MAT_CONT_TYPE_DEL,
                  "(((mat_cont_struc *) (&cont[i]))->flags.type) == 5", ERR_ARG);
    mat_cont_struc *poly = &contour[h_ind];
    MAT_REC_SET_TYPE(&poly[0], MAT_CONT_TYPE_POLY);
    poly[0].e.poly.nedge = 1;
    poly[0].e.poly.ntop = 0;
    poly[0].e.poly.ytop = yc + rad;
    MAT_POLY_SET_ISLAND(&poly[0], 0);
    MAT_POLY_SET_CHECKED(&poly[0], 1);
    MAT_REC_SET_TYPE(&poly[1], MAT_CONT_TYPE_LIM);
    poly[1].e.lim.xff = 0;
    poly[1].e.lim.yff = 0;
    poly[1].e.lim.limits = {xc - rad, yc - rad, xc + rad, yc + rad};
    MAT_REC_SET_TYPE(&poly[2], MAT_CONT_TYPE_CURVE);
    // Start and end are the same leftmost point, which together with the centre describes the full
    // circle.
    poly[2].e.curve.ps = {xc - rad, yc};
    poly[2].e.curve.pe = {xc - rad, yc};
    poly[2].e.curve.pc = {xc, yc};
    poly[2].e.curve.flags = 0;
    contour->e.hdr.ndel -= 3;
    TOV_TRY(index_enter(contour, h_ind));
    return 0;
}

static shape cont_shape(const mat_cont_struc *c)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    // The shape only points at the contour. It must not be used after a call that may move the
    // contour, such as mat__cont_add_hole.
    s.s.cont = (mat_cont_struc *)c;
    return s;
}

static shape circle_shape(int xc, int yc, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle.pc = {xc, yc};
    s.s.circle.r = r;
    return s;
}

static shape rect_shape(long long x, long long y, long long w, long long h)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_RECT;
    s.s.rect.pll = {mat_clamp(x), mat_clamp(y)};
    s.s.rect.w = mat_clamp(w);
    s.s.rect.h = mat_clamp(h);
    return s;
}

/* Whether the hole polygon at h_ind lies within accuracy of the circle of
 * radius d about (xc, yc). */
static int hole_is_round(const mat_cont_struc *shadow, int h_ind, int xc, int yc, int d, int accuracy, int *round_p)
{
    *round_p = 0;
    const shape hole = cont_shape(&shadow[h_ind]);
    const shape inner = circle_shape(xc, yc, d - accuracy > 1 ? d - accuracy : 1);
    mat_dist md;
    memset(&md, 0, sizeof md);
    TOV_TRY(mat__dist(&inner, &hole, &md, DIST_MODE_FULL));
    if (md.inclusion != MAT_DIST_INC_1_IN_2)
        return 0;
    const shape outer = circle_shape(xc, yc, d + accuracy);
    memset(&md, 0, sizeof md);
    TOV_TRY(mat__dist(&outer, &hole, &md, DIST_MODE_FULL));
    *round_p = md.inclusion == MAT_DIST_INC_2_IN_1;
    return 0;
}

/* The worker's state over one contour. */
typedef struct fopt_work {
    mat_cont_struc *cont;   /* the caller's contour */
    mat_cont_struc *shadow; /* its private copy */
    int *types;             /* saved record types of the hole examined */
    int replaced;           /* holes replaced by rectangles so far */
    const char *frame;
    const fill_setup *setup;
    fill_lines *fl;
} fopt_work;

static int progress_step(fopt_work *wk)
{
    unsigned char stop = 0;
    int weight = wk->shadow->e.hdr.nrec / 100;
    TOV_TRY(tov__com_progress_step_open(wk->frame, weight < 1 ? 1 : weight, 1, __FILE__, __LINE__, &stop));
    // A stop becomes a status, so it leaves the walk like an error and the worker still frees its
    // memory.
    return stop ? ERR_STOP : 0;
}

/* The caller's contour holds the same hole at h_ind as the shadow. */
static bool same_hole(const mat_cont_struc *cont, const mat_cont_struc *shadow, int h_ind)
{
    // The count is tested first because the box is read from the record after h_ind. The edges
    // themselves are not compared, only their number and the box.
    if (h_ind + 2 > cont->e.hdr.nrec || MAT_REC_TYPE(&cont[h_ind]) != MAT_CONT_TYPE_POLY ||
        MAT_POLY_GET_ISLAND(&cont[h_ind]) || cont[h_ind].e.poly.nedge != shadow[h_ind].e.poly.nedge)
        return false;
    const limits a = cont[h_ind + 1].e.lim.limits, b = shadow[h_ind + 1].e.lim.limits;
    return a.x_min == b.x_min && a.y_min == b.y_min && a.x_max == b.x_max && a.y_max == b.y_max;
}

/* Examines the hole at h_ind of the shadow; *replaced_p 1 when it was
 * replaced by a rectangle (a progress step follows). */
static int examine_hole(fopt_work *wk, int h_ind, int *replaced_p)
{
    *replaced_p = 0;
    mat_cont_struc *shadow = wk->shadow;
    const fill_setup *setup = wk->setup;
    const limits box = shadow[h_ind + 1].e.lim.limits;
    const long long w = (long long)box.x_max - box.x_min, h = (long long)box.y_max - box.y_min;
    // The mean of the two half sides, so a box of 200 by 204 gives 101.
    const int d = (int)((w + h) / 4);
    const int xc = (int)(box.x_min + w / 2), yc = (int)(box.y_min + h / 2);
    int round = 0;
    TOV_TRY(hole_is_round(shadow, h_ind, xc, yc, d, setup->accuracy, &round));
    if (!round || !same_hole(wk->cont, shadow, h_ind))
        return 0;
    const int brush = g_min_radius_brush;
    int band = 0;
    TOV_TRY(mat_fopt_corner_strokes(brush, 0, box.x_min, box.y_min, xc, yc, d, &band, setup, wk->fl));
    TOV_CHECK(MAT_REC_TYPE(&shadow[h_ind]) == MAT_CONT_TYPE_POLY, "(((mat_cont_struc *) (&cont[h_ind]))->flags.type) == 1",
              ERR_ARG);
    const int count = shadow[h_ind].e.poly.nedge + 2;
    // The types must be saved before the deletion below overwrites them; mat_fopt_restore_hole
    // needs them to bring the hole back.
    for (int i = 0; i < count; i++)
        wk->types[i] = MAT_REC_TYPE(&shadow[h_ind + i]);

    // The hole is taken out first so that its own outline does not count in the distance test.
    TOV_TRY(mat__cont_del_hole(shadow, h_ind));
    const shape r1 = rect_shape((long long)box.x_min - band, (long long)box.y_min - band, w + 2LL * band, h + 2LL * band);
    const shape shadow_shape = cont_shape(shadow);
    mat_dist d1;
    memset(&d1, 0, sizeof d1);
    TOV_TRY(mat__dist(&r1, &shadow_shape, &d1, DIST_MODE_FULL));
    TOV_TRY(mat__cont_del_hole(wk->cont, h_ind));
    const int half = band / 2;
    // The new hole is the box widened by half the band, so its edges run along the centre lines of
    // the side bands. The test before used the full band, the outer reach of the strokes.
    const shape r2 = rect_shape((long long)box.x_min - half, (long long)box.y_min - half, w + 2LL * half, h + 2LL * half);
    const shape cont_sh = cont_shape(wk->cont);
    mat_dist d2;
    memset(&d2, 0, sizeof d2);
    TOV_TRY(mat__dist(&r2, &cont_sh, &d2, DIST_MODE_FULL));

    // The shadow test sees the original holes, the second test the caller's contour with the
    // rectangles already placed there. Until a first rectangle has been placed, the second result
    // is not asked for.
    const bool replace = d >= brush && d1.dist < 0 && d1.inclusion != MAT_DIST_INC_2_IN_1 &&
                         (d2.dist != 0 || wk->replaced == 0);
    if (!replace) {
        const int rad = d > 1 ? d : 1;
        // Both contours get the same circle in the same records, so the index h_ind keeps its
        // meaning in each.
        TOV_TRY(mat_fopt_circle_hole(shadow, h_ind, xc, yc, rad));
        TOV_TRY(mat_fopt_circle_hole(wk->cont, h_ind, xc, yc, rad));
        return 0;
    }
    // Only the shadow gets its old hole back, so later clearance tests still see the original
    // shape. In the caller's contour the hole stays deleted and the rectangle takes its place.
    TOV_TRY(mat_fopt_restore_hole(shadow, h_ind, wk->types, count));
    wk->replaced++;
    // The address of the pointer is passed because the contour may move; cont_sh is stale from
    // here on.
    TOV_TRY(mat__cont_add_hole(&wk->cont, &r2));
    TOV_TRY(mat_fopt_fill_corners(box.x_min, box.y_min, xc, yc, d, 10, brush, &band, setup, wk->fl));
    *replaced_p = 1;
    return 0;
}

static int fopt_walk(fopt_work *wk)
{
    // One pass by record index. A hole rewritten as a circle is not met again, since the records
    // after its polygon record are limits, curve or deleted ones.
    const int nrec = wk->shadow->e.hdr.nrec;
    for (int h_ind = 0; h_ind < nrec; h_ind++) {
        const mat_cont_struc *rec = &wk->shadow[h_ind];
        const bool hole = MAT_REC_TYPE(rec) == MAT_CONT_TYPE_POLY && !MAT_POLY_GET_ISLAND(rec);
        int replaced = 0;
        if (hole)
            TOV_TRY(examine_hole(wk, h_ind, &replaced));
        if (!hole || replaced)
            TOV_TRY(progress_step(wk));
    }
    return 0;
}

static int mat_fopt_worker(mat_cont_struc **cont_p, const fill_setup *fill_setup, const char *frame,
                           fill_lines *fill_lines)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    TOV_CHECK_PTR(fill_setup, ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    // A lone polygon has no holes, so it is left as it is.
    if (mat_cont_is_poly(cont))
        return 0;
    g_min_radius_brush = fill_setup->min_round;
    if (mat_fopt_squares_allowed(fill_setup) && fill_setup->min_square < g_min_radius_brush)
        g_min_radius_brush = fill_setup->min_square;

    fopt_work wk = {cont, nullptr, nullptr, 0, frame, fill_setup, fill_lines};
    TOV_TRY(mat__cont_dup(cont, &wk.shadow));
    MAT_HDR_SET_INH(wk.shadow, 0);
    int status = mat__cont_make_inh(&wk.shadow);
    // With two records or fewer there is no room for a hole, which needs three.
    if (status == 0 && wk.shadow->e.hdr.nrec > 2) {
        // One entry per record of the shadow, so the types of any single hole fit and the array
        // serves the whole walk.
        wk.types = (int *)TOV_MALLOC((long long)wk.shadow->e.hdr.nrec * (long long)sizeof(int));
        if (!TOV_PTR_OK(wk.types)) {
            tov__log_assert("((unsigned int)(mat_fopt_rec_types) > 1000)", __FILE__, __LINE__);
            status = ERR_MEM;
        }
        if (status == 0)
            status = fopt_walk(&wk);
    }
    if (wk.types != nullptr)
        TOV_FREE(wk.types);
    // Reached with a failed status too. The caller's pointer is updated in that case as well,
    // because the contour may already have moved.
    mat__cont_free(wk.shadow);
    *cont_p = wk.cont;
    return TOV_TRACED(status);
}

int mat__fopt_main(mat_cont_struc **cont_p, const fill_setup *fill_setup, fill_lines *fill_lines)
{
    static const char frame[] = "Fopt-Main";
    mat_fopt_init_constants();
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    const mat_cont_struc *c = *cont_p;
    // Anything that is neither a contour nor a polygon gets a single step and is then refused by
    // the worker.
    const int steps = mat_cont_is_cont(c) ? c->e.hdr.nrec : (mat_cont_is_poly(c) ? c->e.poly.nedge + 2 : 1);
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_open(frame, steps, __FILE__, __LINE__, &stop));
    int status = stop ? ERR_STOP : mat_fopt_worker(cont_p, fill_setup, frame, fill_lines);
    if (status != 0) {
        unsigned char ignored = 0;
        // The frame is closed on failure as well, and its answer is dropped so that the first
        // status is the one returned.
        tov__com_progress_frame_close(frame, __FILE__, __LINE__, &ignored);
        return TOV_TRACED(status);
    }
    // A stop answered here is still reported, although the whole contour has been processed and
    // keeps its changes.
    TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    return stop ? ERR_STOP : 0;
}
