/*
 * mat_cont_fit.cpp -- rectangle, stadium, circle, rounded-rectangle and
 * chamfered-rectangle fits, and the direction of the covering rectangle.
 *
 * The fits compare the contour's area with the area of an ideal shape built
 * on its box: the relative difference and the mean gap (area difference
 * over the ideal perimeter) tell how well it matches.  The direction search
 * rotates copies of the contour: twelve trial angles find the longest
 * diagonals, whose midpoints give the long axis, and a small search around
 * that axis minimises the rotated box's area.
 *
 * Box sizes are formed in 64 bits and their products in doubles; probe
 * lines are clamped to the coordinate range.
 */
#include "mat/contour/mat_cont_fit.h"

#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/query/mat_int_cross.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

#define ERR_ARG MAT_CONT_ERR_ARG

// A box smaller than this many square units is not fitted: the mean gap stays at INT_MAX and the
// status is still 0, so callers must test the gap and not only the status.
#define MIN_FIT_AREA 10
#define FOUR_MINUS_PI 0.8584073464102069
// Mean gap between a circle and its box per unit of radius: (4 R^2 - pi R^2) spread over the box
// perimeter 8 R.
#define FOUR_MINUS_PI_8 0.10730091830127586
#define PI_4 0.7853981633974483
#define SQRT2 1.4142135623730951
// The gap from a box corner to an arc of radius r rounding it is r (sqrt 2 - 1), so dividing a
// measured gap by this gives the radius.
#define SQRT2_M1 0.41421356237309515
// Fifteen degrees in radians; twelve such steps cover a half turn, after which the box sizes
// repeat.
#define DIR_STEP 0.2617993877991494
#define PI_D 3.141592653589793

/* Crossing lists of the direction search, built on first use. */
static thread_local mat_int_scratch ip_1;
// A second list is needed because the first crossing held in ip_1 is still read after the second
// line has been intersected.
static thread_local mat_int_scratch ip_2;

static int check_cont(const mat_cont_struc *cont)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    return 0;
}

/* Box of the contour with its sizes in 64 bits. */
struct box_info {
    limits lim;
    long long w, h;
};

// Each difference is widened before the subtraction, since a box spanning most of the coordinate
// range has a width that does not fit an int.
static int get_box(const mat_cont_struc *cont, box_info *b)
{
    TOV_TRY(mat__cont_get_cont_limits(cont, &b->lim));
    b->w = (long long)b->lim.x_max - b->lim.x_min;
    b->h = (long long)b->lim.y_max - b->lim.y_min;
    return 0;
}

static inline double box_area(const box_info &b)
{
    return (double)b.w * (double)b.h;
}

static inline int round_i(double v)
{
    return mat_round(v);
}

// Rounds to the nearest unit, so two distinct integer points are at least 1 apart and a result of
// 0 means that the points coincide.
static inline int len_round(point a, point b)
{
    return mat_trunc(hypot((double)a.x - b.x, (double)a.y - b.y) + 0.5);
}

// The sum is formed in 64 bits, and the division drops the fraction towards zero: -3 and 0 give
// -1.
static inline point mid_pt(point a, point b)
{
    return point{mat_clamp(((long long)a.x + b.x) / 2), mat_clamp(((long long)a.y + b.y) / 2)};
}

/* ---------------------------------------------------------------------- */

/* Fit against the box rectangle (mode 1) or its stadium (mode 0). */
static int mat_cont_fit_measures(const mat_cont_struc *cont, mat_seg *sceleton_p, int mode, int *r_p, double *diff_p,
                                 int *avr_dist_p)
{
    *sceleton_p = mat_seg{{0, 0}, {0, 0}};
    *r_p = 0;
    *diff_p = 2147483647.0;
    *avr_dist_p = INT_MAX;
    box_info b;
    TOV_TRY(get_box(cont, &b));
    double area;
    TOV_TRY(mat__cont_calc_area(cont, &area));
    // The presets stay in place here. mat__cont_is_rect recognises them by a difference far above
    // 1 and leaves its rectangle at zero size.
    if (box_area(b) < MIN_FIT_AREA)
        return 0;
    // The ideal shape is described by a centre segment and a half width t. A box of 100 by 40 at
    // the origin gives t = 20, d = 60 and the segment (20,20) to (80,20).
    long long shorter = b.w > b.h ? b.h : b.w, longer = b.w > b.h ? b.w : b.h;
    int t = round_i((double)shorter / 2);
    long long d = longer - shorter;
    const limits &l = b.lim;
    mat_seg centre;
    // A square box takes the second branch, where the segment shrinks to about a point.
    if (b.w > b.h)
        centre = {{mat_clamp((long long)l.x_min + t), mat_clamp((long long)l.y_min + t)},
                  {mat_clamp((long long)l.x_max - t), mat_clamp((long long)l.y_min + t)}};
    else
        centre = {{mat_clamp((long long)l.x_min + t), mat_clamp((long long)l.y_min + t)},
                  {mat_clamp((long long)l.x_min + t), mat_clamp((long long)l.y_max - t)}};
    double perim, envelop_surf;
    // For the 100 by 40 box, mode 1 gives perimeter 280 and area 4000, while mode 0 gives two half
    // circles and a middle part, perimeter about 245.7 and area about 3656.6.
    if (mode == 1) {
        perim = 2.0 * ((double)b.w + (double)b.h);
        envelop_surf = box_area(b);
    } else {
        perim = 2.0 * (PI_D * t + (double)d);
        envelop_surf = PI_D * (double)t * t + 2.0 * (double)d * t;
    }
    // Both values are divisors below. The difference comes out negative when the contour covers
    // more than the ideal shape, as a full rectangle does against its stadium.
    TOV_ASSERT(perim > 1.0, ERR_ARG);
    TOV_ASSERT(envelop_surf > 1.0, ERR_ARG);
    *r_p = t;
    *sceleton_p = centre;
    *diff_p = 1 - area / envelop_surf;
    *avr_dist_p = round_i((envelop_surf - area) / perim);
    return 0;
}

int mat__cont_is_rect(const mat_cont_struc *cont, double *diff_p, int *avr_dist_p, mat_rect *rect_p)
{
    TOV_TRY(check_cont(cont));
    TOV_CHECK_PTR(diff_p, ERR_ARG);
    TOV_CHECK_PTR(avr_dist_p, ERR_ARG);
    TOV_CHECK_PTR(rect_p, ERR_ARG);
    *rect_p = mat_rect{{0, 0}, 0, 0};
    *avr_dist_p = INT_MAX;
    *diff_p = 1000.0;
    mat_seg c;
    int t, avr;
    double diff;
    TOV_TRY(mat_cont_fit_measures(cont, &c, 1, &t, &diff, &avr));
    *diff_p = diff;
    *avr_dist_p = avr;
    // Only a real measurement passes. The rectangle is then rebuilt by moving t outwards from the
    // centre segment: (20,20) to (80,20) with t = 20 gives the corner (0,0), width 60 + 40 = 100
    // and height 0 + 40 = 40.
    if (fabs(diff) < 1 && avr < INT_MAX) {
        long long x = (c.ps.x < c.pe.x ? c.ps.x : c.pe.x), y = (c.ps.y < c.pe.y ? c.ps.y : c.pe.y);
        rect_p->pll = point{mat_clamp(x - t), mat_clamp(y - t)};
        rect_p->w = mat_clamp(llabs((long long)c.pe.x - c.ps.x) + 2LL * t);
        rect_p->h = mat_clamp(llabs((long long)c.pe.y - c.ps.y) + 2LL * t);
    }
    return 0;
}

int mat__cont_is_oval(const mat_cont_struc *cont, double *diff_p, int *avr_dist_p, int *r_p, mat_seg *seg_p)
{
    TOV_TRY(check_cont(cont));
    TOV_CHECK_PTR(diff_p, ERR_ARG);
    TOV_CHECK_PTR(avr_dist_p, ERR_ARG);
    TOV_CHECK_PTR(r_p, ERR_ARG);
    TOV_CHECK_PTR(seg_p, ERR_ARG);
    *seg_p = mat_seg{{0, 0}, {0, 0}};
    *avr_dist_p = INT_MAX;
    *diff_p = 1000.0;
    *r_p = 0;
    // The outputs go straight to the measuring step, which presets them again, so a box that is
    // too small leaves its presets there and not the 1000.0 set above.
    TOV_TRY(mat_cont_fit_measures(cont, seg_p, 0, r_p, diff_p, avr_dist_p));
    return 0;
}

// Decides from three tests on the rectangle fit, all scaled by tol: the area ratio, the mean gap
// and the equality of the box sides.
int mat__cont_is_circle(const mat_cont_struc *cont, double tol, char *is_circle)
{
    TOV_CHECK_PTR(is_circle, ERR_ARG);
    // A tol of exactly -1 selects the default of one percent.
    if (tol == -1.0)
        tol = 0.01;
    int nrec;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    // A contour of three records is accepted at once, without measuring and whatever tol is.
    if (nrec == 3) {
        *is_circle = 1;
        return 0;
    }
    double diff;
    int avr;
    mat_rect rect;
    TOV_TRY(mat__cont_is_rect(cont, &diff, &avr, &rect));
    // R is the mean of the two half sizes. With R = 1000 and tol 0.01 the area ratio must be
    // within 0.01 of pi/4, the mean gap within 10 units of 107.3 and the sides within 50 of each
    // other. An unmeasured contour has R = 0 and fails, because the comparisons are strict.
    long long R = ((long long)rect.w + rect.h) / 4;
    double dR = (double)R;
    *is_circle = fabs(1 - diff - PI_4) < tol && dR * tol > fabs((double)mat_trunc(avr - dR * FOUR_MINUS_PI_8)) &&
                 5 * tol * dR > fabs((double)rect.w - rect.h);
    return 0;
}

/* ---------------------------------------------------------------------- */

int mat__cont_is_round_rect(const mat_cont_struc *cont, int tol, int *avr_dist_p, int *r_p, int *w_p, int *h_p)
{
    TOV_TRY(check_cont(cont));
    TOV_CHECK_PTR(r_p, ERR_ARG);
    TOV_CHECK_PTR(w_p, ERR_ARG);
    TOV_CHECK_PTR(h_p, ERR_ARG);
    TOV_CHECK_PTR(avr_dist_p, ERR_ARG);
    *avr_dist_p = INT_MAX;
    *r_p = *w_p = *h_p = 0;

    box_info b;
    TOV_TRY(get_box(cont, &b));
    double area;
    TOV_TRY(mat__cont_calc_area(cont, &area));
    *w_p = mat_clamp(b.w);
    *h_p = mat_clamp(b.h);
    // The box centre also places the comparison contour built further down, so that both lie
    // concentrically.
    point c = mid_pt(point{b.lim.x_min, b.lim.y_min}, point{b.lim.x_max, b.lim.y_max});
    if (box_area(b) < MIN_FIT_AREA)
        return 0;

    // The radius follows from the area missing in the box. A 100 by 60 box with contour area
    // 5914.16 lacks 85.84, which divided by 4 - pi gives 100, hence a radius of 10.
    double radius2 = (box_area(b) - area) / FOUR_MINUS_PI;
    TOV_ASSERT(radius2 >= 0, ERR_ARG);
    double rho = sqrt(radius2);
    // A corner radius cannot exceed half of either side, however much area is missing.
    if ((double)b.h < 2 * rho)
        rho = (double)b.h / 2;
    if ((double)b.w < 2 * rho)
        rho = (double)b.w / 2;
    int r0 = round_i(rho);
    // The inset used for measuring is kept above tol even for sharp corners; the radius reported
    // is still r0.
    long long r = r0 > (long long)tol + 1 ? r0 : (long long)tol + 1;

    long long iw = b.w - 2 * r, ih = b.h - 2 * r;
    // No inner rectangle remains, as with a circle or a stadium, so the distance tests are skipped
    // and the inset itself is reported as the gap.
    if (iw <= 0 || ih <= 0) {
        *avr_dist_p = mat_clamp(r);
        *r_p = r0;
        return 0;
    }
    shape sc = {}, sr = {};
    sc.type = MAT_SHAPE_CONT;
    // The cast only fits the shape's non-const slot; the contour still belongs to the caller and
    // is not freed here.
    sc.s.cont = (mat_cont_struc *)cont;
    sr.type = MAT_SHAPE_RECT;
    sr.s.rect = mat_rect{{mat_clamp(b.lim.x_min + r), mat_clamp(b.lim.y_min + r)}, mat_clamp(iw), mat_clamp(ih)};
    mat_dist rec;
    memset(&rec, 0, sizeof rec);
    TOV_TRY(mat__dist(&sc, &sr, &rec, DIST_MODE_FULL_BOUND));
    // The inner rectangle is the box inset by r, so an ideal contour surrounds it at distance r. A
    // contained rectangle reported at -r gives d1 = 0; one that is not contained counts as a
    // deviation of 2 tol.
    long long d1 = rec.inclusion == MAT_DIST_INC_2_IN_1 ? (long long)rec.dist + r : 2LL * tol;
    long long avr = llabs(d1);

    mat_cont_struc *container = nullptr;
    // The second test encloses the contour in a rounded rectangle 2 tol larger on every side, its
    // radius grown by the same 2 tol so that the gap is even around an ideal contour.
    TOV_TRY(mat_cont_round_rect_poly(&c, mat_clamp(b.w + 4LL * tol), mat_clamp(b.h + 4LL * tol),
                                     mat_clamp((long long)r0 + 2LL * tol), &container));
    TOV_CHECK(container != nullptr, "container.s.cont != ((void *)0)", ERR_ARG);
    shape sk = {};
    sk.type = MAT_SHAPE_CONT;
    sk.s.cont = container;
    int st = mat__dist(&sk, &sc, &rec, DIST_MODE_FULL_BOUND);
    // Freed before the status is looked at, so that a failed distance call does not leak it.
    mat__cont_free(container);
    if (st != 0)
        return TOV_TRACED(st);
    long long d2;
    // A contained contour at -2 tol gives d2 = 0, and the larger of the two deviations is
    // reported. If the contour sticks out, 2 tol replaces both.
    if (rec.inclusion == MAT_DIST_INC_2_IN_1) {
        d2 = llabs((long long)rec.dist + 2LL * tol);
        if (d2 > avr)
            avr = d2;
    } else {
        d2 = 2LL * tol;
        avr = 2LL * tol;
    }
    long long mid = (d1 + d2) / 2;
    // One deviation is too large but their mean is acceptable, so the model is shifted to share
    // the error. With tol 5, d1 = 8 and d2 = 0 the mean is 4 and delta -4: the radius drops by 4,
    // width and height by 8, and the reported gap becomes 4.
    if ((d1 > tol || d2 > tol) && mid < tol) {
        long long delta = mid - d1;
        *r_p = mat_clamp(r0 + delta);
        *w_p = mat_clamp(b.w + 2 * delta);
        *h_p = mat_clamp(b.h + 2 * delta);
        avr = mid;
    } else {
        *r_p = r0;
    }
    *avr_dist_p = mat_clamp(avr);
    return 0;
}

/* ---------------------------------------------------------------------- */

/* Distances of the four box corners (upper right, upper left, lower left,
 * lower right) from the contour, turned into flags: 0 a sharp corner, 1 a
 * cut corner whose gap agrees with the mean gap within tol.  *ok_p 0 when a
 * cut corner's nearest point is off its diagonal or the gaps disagree. */
static int mat_cont_corner_gaps(const mat_cont_struc *cont, const box_info &b, int tol, int corners[4],
                                int *avr_gap, int *num, char *ok_p)
{
    *avr_gap = 0;
    *ok_p = 1;
    *num = 0;
    long long half = (b.w < b.h ? b.w : b.h) / 2;
    const limits &l = b.lim;
    const point corner[4] = {{l.x_max, l.y_max}, {l.x_min, l.y_max}, {l.x_min, l.y_min}, {l.x_max, l.y_min}};
    shape sc = {}, sp = {};
    sc.type = MAT_SHAPE_CONT;
    sc.s.cont = (mat_cont_struc *)cont;
    sp.type = MAT_SHAPE_POINT;
    int dist[4];
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 4; i++) {
        mat_dist rec;
        memset(&rec, 0, sizeof rec);
        rec.dist = mat_clamp(half);
        sp.s.point = corner[i];
        TOV_TRY(mat__dist(&sc, &sp, &rec, DIST_MODE_FULL_BOUND));
        dist[i] = rec.dist;
        // Sharp corners stay out of the sum, so the average describes the cut corners alone.
        if (dist[i] < tol)
            continue;
        double dx = (double)rec.pe.x - rec.ps.x, dy = (double)rec.pe.y - rec.ps.y;
        // A symmetric cut is nearest to the box corner along a 45 degree line. The allowed slope
        // error shrinks as the gap grows: with tol 5 and a gap of 100 the slope must lie within
        // 0.1 of 1. The test for dx comes first because it guards the division.
        if (dx == 0 || fabs(fabs(dy) / fabs(dx) - 1) > 2.0 * tol / dist[i]) {
            *ok_p = 0;
            return 0;
        }
        sum += dist[i];
        n++;
    }
    double average = n > 0 ? sum / n : 0;
    for (int i = 0; i < 4; i++) {
        if (n == 0 || dist[i] < tol) {
            corners[i] = 0;
            continue;
        }
        // Gaps of 40 and 44 average 42 and pass with tol 3; a single corner out of line rejects
        // the whole contour. Flags already written are then meaningless, and the caller drops
        // them.
        if (fabs((double)dist[i] - mat_trunc(average)) <= tol) {
            corners[i] = 1;
        } else {
            *ok_p = 0;
            return 0;
        }
    }
    *num = n;
    *avr_gap = n > 0 ? round_i(average) : 0;
    return 0;
}

int mat__cont_is_round_rect_tov(const mat_cont_struc *cont, int tol, char *round_p, int *avr_dist_p, int *r_p,
                                int *w_p, int *h_p, int corners_p[4])
{
    TOV_TRY(check_cont(cont));
    TOV_CHECK_PTR(round_p, ERR_ARG);
    TOV_CHECK_PTR(r_p, ERR_ARG);
    TOV_CHECK_PTR(w_p, ERR_ARG);
    TOV_CHECK_PTR(h_p, ERR_ARG);
    TOV_CHECK_PTR(avr_dist_p, ERR_ARG);
    TOV_CHECK_PTR(corners_p, ERR_ARG);
    *round_p = 0;
    for (int i = 0; i < 4; i++)
        corners_p[i] = 0;
    *avr_dist_p = INT_MAX;
    *r_p = *w_p = *h_p = 0;

    box_info b;
    TOV_TRY(get_box(cont, &b));
    // The flags are collected locally and copied out only at the end, so every early return leaves
    // corners_p at zero.
    int flags[4] = {0, 0, 0, 0}, g, n;
    char ok;
    TOV_TRY(mat_cont_corner_gaps(cont, b, tol, flags, &g, &n, &ok));
    if (!ok)
        return 0;
    double area;
    TOV_TRY(mat__cont_calc_area(cont, &area));
    *w_p = mat_clamp(b.w);
    *h_p = mat_clamp(b.h);
    if (box_area(b) < MIN_FIT_AREA)
        return 0;
    int nflag = flags[0] + flags[1] + flags[2] + flags[3];
    double W = (double)b.w, H = (double)b.h, WH = box_area(b);
    long long shorter = b.w < b.h ? b.w : b.h;

    // A straight cut at distance g from the corner has legs of g sqrt 2: a gap of 10 takes 14.14
    // off each side.
    double s = g * SQRT2;
    // Two cuts on one side may overlap by up to a tenth of tol, in whole units, before the shape
    // is rejected; a tol below 10 allows no overlap.
    int m = -(tol / 10);
    if (W - 2 * s < m || H - 2 * s < m)
        return 0;
    // Within that allowance the leg is pulled back to half the shorter side, and g is recomputed
    // to match it.
    if (s > W / 2 || s > H / 2) {
        s = (double)(shorter / 2);
        g = mat_trunc(s / SQRT2);
    }
    // The same gap read as an arc: g = 10 gives a radius of about 24.14.
    double rho = g / SQRT2_M1;
    long long r = round_i(rho);
    double round_model;
    if (r > shorter / 2 + (long long)tol) {
        round_model = 2 * WH - nflag * area;
    } else {
        // A radius beyond the half side by no more than tol is taken as a fully rounded end.
        if (r > shorter / 2) {
            r = shorter / 2;
            g = mat_trunc(r * SQRT2_M1);
        }
        round_model = WH - nflag * FOUR_MINUS_PI * rho * rho / 4;
    }
    // Each cut removes a triangle of area g^2. For g = 10 that is 100, against about 125.1 for an
    // arc with the same gap, and this difference is what tells the two models apart.
    double chamfer_model = WH - nflag * (double)g * g;
    double eC = fabs(area - chamfer_model), eR = fabs(area - round_model);
    // A tie goes to the round model. A plain rectangle has no cut corners, so both models equal
    // the box and it is reported as round with radius 0.
    if (eC < eR) {
        // Each cut is 2 g long, hence 8 g for four; the perimeter assumes four cuts even when
        // fewer corners are flagged.
        double P = 2 * (W - 2 * s) + 2 * (H - 2 * s) + 8.0 * g;
        if (P == 0)
            return 0;
        *round_p = 0;
        *avr_dist_p = mat_trunc(eC / P);
        *r_p = mat_trunc(g * SQRT2);
    } else {
        double P = 2 * (W - 2.0 * r) + 2 * (H - 2.0 * r) + 2 * PI_D * r;
        if (P == 0)
            return 0;
        *round_p = 1;
        *avr_dist_p = mat_trunc(eR / P);
        *r_p = mat_clamp(r);
    }
    for (int i = 0; i < 4; i++)
        corners_p[i] = flags[i];
    return 0;
}

/* ---------------------------------------------------------------------- */

/* First and last crossing of `first` with the contour, or the first
 * crossing of `first` and the last of `second`. */
static int mat_cont_line_diag(const mat_seg *first, const mat_cont_struc *cont, const mat_seg *second, mat_seg *diag)
{
    ip *l1 = nullptr, *l2 = nullptr;
    int inout;
    TOV_TRY(ip_1.get(10, &l1));
    TOV_TRY(mat__int_seg2cont(first, cont, 0, 3, -1, l1, &inout));
    // A probe line that misses the contour is an error, since there would be no end point to take.
    TOV_CHECK(l1->num > 0, "ip_1.num > 0", ERR_ARG);
    if (!second) {
        *diag = mat_seg{l1->pt[0], l1->pt[l1->num - 1]};
        return 0;
    }
    TOV_TRY(ip_2.get(10, &l2));
    TOV_TRY(mat__int_seg2cont(second, cont, 0, 3, -1, l2, &inout));
    TOV_CHECK(l2->num > 0, "ip_2.num > 0", ERR_ARG);
    *diag = mat_seg{l1->pt[0], l2->pt[l2->num - 1]};
    return 0;
}

/* The two diagonals of the contour's box after turning it by `angle`,
 * turned back; *has2 0 when the turned box is too flat for a second one. */
static int mat_cont_diags_at_angle(double angle, const mat_cont_struc *cont, mat_seg *diag1, mat_seg *diag2,
                                   int *has2)
{
    *has2 = 0;
    box_info b;
    TOV_TRY(get_box(cont, &b));
    point c = mid_pt(point{b.lim.x_min, b.lim.y_min}, point{b.lim.x_max, b.lim.y_max});
    double s = sin(angle), co = cos(angle);
    mat_cont_struc *copy = nullptr;
    // The rotation is applied to a copy, so the caller's contour keeps its coordinates.
    TOV_TRY(mat__cont_dup(cont, &copy));
    int st = mat__cont_rotate(copy, &c, s, co);
    limits r;
    if (st == 0)
        st = mat__cont_get_cont_limits(copy, &r);
    if (st == 0) {
        // The probe lines reach well past the box on both sides so that they cross the contour
        // completely.
        int xl = mat_clamp((long long)r.x_min - 100000), xr = mat_clamp((long long)r.x_max + 100000);
        // The lines lie 10 units inside the top and bottom edges. A height of 21 leaves them 1
        // apart; at 20 or less they would meet or change places, so a single middle line is used.
        if ((long long)r.y_max - r.y_min > 20) {
            mat_seg top = {{xl, mat_clamp((long long)r.y_max - 10)}, {xr, mat_clamp((long long)r.y_max - 10)}};
            mat_seg bottom = {{xl, mat_clamp((long long)r.y_min + 10)}, {xr, mat_clamp((long long)r.y_min + 10)}};
            st = mat_cont_line_diag(&bottom, copy, &top, diag1);
            if (st == 0)
                st = mat_cont_line_diag(&top, copy, &bottom, diag2);
            *has2 = st == 0;
        } else {
            int ym = mat_clamp(((long long)r.y_min + r.y_max) / 2);
            mat_seg middle = {{xl, ym}, {xr, ym}};
            st = mat_cont_line_diag(&middle, copy, nullptr, diag1);
        }
    }
    mat__cont_free(copy);
    if (st != 0)
        return TOV_TRACED(st);
    // The opposite sine with the same cosine undoes the rotation about the same centre.
    TOV_TRY(mat__trans_rotate_seg(diag1, &c, -s, co, diag1));
    if (*has2)
        TOV_TRY(mat__trans_rotate_seg(diag2, &c, -s, co, diag2));
    return 0;
}

/* The long and short axes through the midpoints of the diagonals' ends. */
static int mat_cont_diags_to_axes(const mat_seg *diag1, const mat_seg *diag2, mat_seg *axis_horiz, mat_seg *axis_vert)
{
    // These are the lengths of the left and bottom sides spanned by the diagonals' ends. The
    // diagonals (0,0)-(100,40) and (0,40)-(100,0) give the axes (0,20)-(100,20) and
    // (50,0)-(50,40).
    int d1 = len_round(diag1->ps, diag2->ps), d2 = len_round(diag1->ps, diag2->pe);
    TOV_ASSERT(d1 > 0 && d2 > 0, ERR_ARG);
    *axis_horiz = mat_seg{mid_pt(diag1->ps, diag2->ps), mid_pt(diag1->pe, diag2->pe)};
    *axis_vert = mat_seg{mid_pt(diag1->ps, diag2->pe), mid_pt(diag2->ps, diag1->pe)};
    return 0;
}

static int mat_cont_rotated_box_area(const mat_cont_struc *cont, const point *c, double s, double co, double *area)
{
    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat__cont_dup(cont, &copy));
    int st = mat__cont_rotate(copy, c, s, co);
    limits r;
    if (st == 0)
        st = mat__cont_get_cont_limits(copy, &r);
    mat__cont_free(copy);
    if (st != 0)
        return TOV_TRACED(st);
    *area = ((double)r.y_max - r.y_min) * ((double)r.x_max - r.x_min);
    return 0;
}

/* A direction as its sine and cosine, with its error |1 - A/B|. */
struct dir_try {
    // A is the contour's area and B that of its box in this direction. A stays fixed, so the
    // smallest error marks the tightest box.
    double s, c, e;
};

// Adds or subtracts a fixed step by the angle sum formulas, which avoids calling sin and cos in
// the search loop.
static inline void turn(const dir_try &d, double ss, double cs, int sign, dir_try *out)
{
    double s = d.s, c = d.c; /* out may be d */
    if (sign > 0) {
        out->s = s * cs + c * ss;
        out->c = c * cs - s * ss;
    } else {
        out->s = s * cs - c * ss;
        out->c = c * cs + s * ss;
    }
}

/* Error of a direction; *zero set when its box area is 0. */
static int dir_error(const mat_cont_struc *cont, const point *o, double A, dir_try *d, int *zero)
{
    double B;
    TOV_TRY(mat_cont_rotated_box_area(cont, o, d->s, d->c, &B));
    *zero = B == 0;
    // A box without area would divide by zero; the flag tells the caller to stop.
    d->e = *zero ? 0 : fabs(1 - A / B);
    return 0;
}

static void set_trans(trans *tr, point o, const dir_try &d)
{
    // The direction is carried by the sine and cosine; angle is the constant -1 and does not hold
    // it.
    tr->org_x = o.x;
    tr->org_y = o.y;
    tr->angle = -1;
    tr->sin_fi = d.s;
    tr->cos_fi = d.c;
}

/* Turns the direction of `dir` in steps of `delta` degrees (halved when
 * neither neighbour improves) to the least box area. */
static int mat_cont_refine_dir(const mat_seg *dir, double delta, double tol, trans *tr, double *cor_p,
                               const mat_cont_struc *cont)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(dir, ERR_ARG);
    TOV_CHECK_PTR(tr, ERR_ARG);
    TOV_CHECK_PTR(cor_p, ERR_ARG);
    TOV_ASSERT(tol > 0.0 && delta > 0.0 && delta < 10.0, ERR_ARG);
    double A;
    TOV_TRY(mat__cont_calc_area(cont, &A));
    double dx = (double)dir->pe.x - dir->ps.x, dy = (double)dir->pe.y - dir->ps.y, len = hypot(dx, dy);
    TOV_ASSERT(len > 0, ERR_ARG);
    // The search keeps three neighbouring directions, minus, c0 and plus, one step apart, and
    // either slides this bracket or narrows it.
    dir_try c0 = {dy / len, dx / len, 0}, plus, minus;
    double ss = sin(delta * PI_D / 180), cs = sqrt(1 - ss * ss);
    point o = mid_pt(dir->ps, dir->pe);
    int zero;

    TOV_TRY(dir_error(cont, &o, A, &c0, &zero));
    if (zero)
        return 0;
    // The starting axis already fits, as when the contour fills 99.95 percent of its box with tol
    // 0.001, so the ratio is returned without a search.
    if (c0.e < tol) {
        double B;
        TOV_TRY(mat_cont_rotated_box_area(cont, &o, c0.s, c0.c, &B));
        *cor_p = A / B;
        set_trans(tr, o, c0);
        return 0;
    }
    turn(c0, ss, cs, 1, &plus);
    turn(c0, ss, cs, -1, &minus);
    TOV_TRY(dir_error(cont, &o, A, &plus, &zero));
    if (zero)
        return 0;
    TOV_TRY(dir_error(cont, &o, A, &minus, &zero));
    if (zero)
        return 0;

    // Each round costs one more rotated copy of the contour, so the number of rounds is capped.
    for (int it = 0; it < 20; it++) {
        double v = fmin(fmin(plus.e, minus.e), c0.e);
        if (plus.e < tol || minus.e < tol || c0.e < tol)
            break;
        // Neither neighbour differs noticeably from the centre, so further turning would gain
        // nothing.
        if (fabs(plus.e - c0.e) < tol && fabs(minus.e - c0.e) < tol)
            break;
        if (fabs(v - c0.e) < tol / 2) {
            /* the centre is best: close in on it with half the step */
            double hs = sqrt((1 - cs) / 2), hc = sqrt((1 + cs) / 2);
            // The half-angle formulas turn a step of 5 degrees into 2.5.
            ss = hs;
            cs = hc;
            // The new centre goes between the old one and its better neighbour. From -5, 0, 5 with
            // plus better, the bracket becomes 0, 2.5, 5, and only the new centre needs measuring.
            if (plus.e < minus.e) {
                minus = c0;
                turn(c0, ss, cs, 1, &c0);
            } else {
                plus = c0;
                turn(c0, ss, cs, -1, &c0);
            }
            TOV_TRY(dir_error(cont, &o, A, &c0, &zero));
        } else if (fabs(v - plus.e) < tol / 2) {
            // The bracket slides one whole step towards plus. The old centre must be saved before
            // it is overwritten, and its error moves along with it.
            minus = c0;
            c0 = plus;
            turn(c0, ss, cs, 1, &plus);
            TOV_TRY(dir_error(cont, &o, A, &plus, &zero));
        } else {
            plus = c0;
            c0 = minus;
            turn(c0, ss, cs, -1, &minus);
            TOV_TRY(dir_error(cont, &o, A, &minus, &zero));
        }
        if (zero)
            break;
    }
    double v = fmin(fmin(plus.e, minus.e), c0.e);
    // Directions within a quarter of tol of the least error count as equal, with minus preferred,
    // then plus, then the centre.
    const dir_try &best = minus.e <= v + tol / 4 ? minus : plus.e <= v + tol / 4 ? plus : c0;
    *cor_p = 1 - best.e;
    set_trans(tr, o, best);
    return 0;
}

int mat__cont_cover_rect_dir(const mat_cont_struc *cont, trans *tr, double *cor_p)
{
    TOV_TRY(check_cont(cont));
    TOV_CHECK_PTR(tr, ERR_ARG);
    TOV_CHECK_PTR(cor_p, ERR_ARG);
    *cor_p = 0.0;
    memset(tr, 0, sizeof *tr);
    int npoly;
    TOV_TRY(mat__cont_count_poly(cont, &npoly));
    // Anything other than a single polygon returns status 0 with a zero ratio and a zeroed
    // transformation.
    if (npoly != 1)
        return 0;

    int cur_max = 0;
    mat_seg best1 = {}, best2 = {};
    double angle = 0;
    for (int i = 0; i < 12; i++, angle += DIR_STEP) {
        mat_seg d1, d2;
        int has2;
        TOV_TRY(mat_cont_diags_at_angle(angle, cont, &d1, &d2, &has2));
        if (!has2)
            continue; /* a flat box has no second diagonal */
        // This is the same condition that the axis step asserts, so the pair kept as best cannot
        // fail there.
        if (len_round(d1.ps, d2.ps) <= 0 || len_round(d1.ps, d2.pe) <= 0)
            continue;
        int l1 = len_round(d1.ps, d1.pe), l2 = len_round(d2.ps, d2.pe);
        int m = l1 > l2 ? l1 : l2;
        // The angle with the longest single diagonal wins, and the first one found is kept on a
        // tie.
        if (m > cur_max) {
            cur_max = m;
            best1 = d1;
            best2 = d2;
        }
    }
    mat_seg horiz, vert;
    // No trial angle gave a usable pair, as with a very thin contour. The event is logged with
    // stdout disabled and the midlines of the unrotated box serve as axes.
    if (cur_max == 0) {
        tov__log_disable_stdout();
        tov__log_assert_quiet("cur_max > 0", __FILE__, __LINE__);
        tov__log_enable_stdout();
        box_info b;
        TOV_TRY(get_box(cont, &b));
        point c = mid_pt(point{b.lim.x_min, b.lim.y_min}, point{b.lim.x_max, b.lim.y_max});
        horiz = {{b.lim.x_min, c.y}, {b.lim.x_max, c.y}};
        vert = {{c.x, b.lim.y_min}, {c.x, b.lim.y_max}};
    } else {
        TOV_TRY(mat_cont_diags_to_axes(&best1, &best2, &horiz, &vert));
    }
    const mat_seg &axis = len_round(horiz.ps, horiz.pe) > len_round(vert.ps, vert.pe) ? horiz : vert;
    // The first step of 5 degrees is a third of the trial spacing, and the search halves it from
    // there.
    TOV_TRY(mat_cont_refine_dir(&axis, 5.0, 0.001, tr, cor_p, cont));
    return 0;
}
