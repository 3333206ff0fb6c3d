/*
 * mat_cont_measure.cpp -- the inner rectangle, pin approximations, points
 * along edges, tolerant inclusion and equality, the area-scaling offset and
 * the box-containment search.
 *
 * The inner rectangle starts from a seed point inside the contour: the
 * crossings of a vertical and a horizontal line through it bound a first
 * rectangle, the crossings of its diagonals tighten it, and then each side
 * in turn is pushed in (while a line just inside it still crosses the
 * contour) or out (a bisection on the distance of the grown rectangle from
 * the contour).
 *
 * Probe lines are formed in 64 bits and clamped to the coordinate range.
 */
#include "mat/contour/mat_cont_measure.h"

#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/query/mat_int_cross.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Measures contours and derives simple shapes from them by probing: it puts questions to the
// intersection, distance and boolean services and steers the next probe by the answer. The inner
// rectangle runs from a seed point through a start rectangle, four side pushes and a last
// inclusion check; the edge pin search uses that rectangle to decide whether a shape already fills
// its box. The pin functions, the inclusion test and the area search work on duplicates that they
// free themselves. Crossings are held in per-thread scratch lists, one per stage, so that a nested
// stage does not overwrite its caller's.
#define ERR_ARG MAT_CONT_ERR_ARG
#define ERR_MEM MAT_CONT_ERR_MEM

#define SIDE_TOL 1000
#define TWO_PI 6.283185307179586

/* Work lists: the seed search, the start rectangle, the side tests. */
static thread_local mat_int_scratch seed_ip;
static thread_local mat_int_scratch rect_ip;
static thread_local mat_int_scratch side_ip;

// The sum is formed in 64 bits, so two large coordinates cannot overflow. The halving drops the
// fraction toward zero: -3 and 0 give -1.
static inline point mid_pt(point a, point b)
{
    return point{mat_clamp(((long long)a.x + b.x) / 2), mat_clamp(((long long)a.y + b.y) / 2)};
}

static inline int in_cont(const mat_cont_struc *cont, point p, int *in)
{
    return mat__query_point_in_cont(cont, &p, in);
}

/* ---------------------------------------------------------------------- */
/* inner rectangle                                                          */
/* ---------------------------------------------------------------------- */

/* Longest inside span (crossings taken in pairs) of a line; *best_i -1
 * when none is longer than 0. */
static void longest_span(const ip *list, int along_x, int *best_i, long long *best_len)
{
    *best_i = -1;
    *best_len = 0;
    // Crossings i and i + 1 are taken as entry and exit, so the list must be ordered along the
    // line. Positions 0, 100, 300 and 900 give spans of 100 and 600, and best_i becomes 2. An
    // unpaired last crossing is ignored, and on equal lengths the earlier span stays.
    for (int i = 0; i + 1 < list->num; i += 2) {
        long long a = along_x ? list->pt[i].x : list->pt[i].y, b = along_x ? list->pt[i + 1].x : list->pt[i + 1].y;
        long long len = llabs(b - a);
        if (len > 0 && len > *best_len) {
            *best_len = len;
            *best_i = i;
        }
    }
}

/* A point inside the contour: the box centre, or the middle of the longest
 * inside span of the horizontal or vertical line through it.  *found 0
 * when there is none. */
static int mat_cont_inner_seed(const mat_cont_struc *cont, const limits &box, point *seed, int *found)
{
    *found = 0;
    point c = mid_pt(point{box.x_min, box.y_min}, point{box.x_max, box.y_max});
    int in;
    TOV_TRY(in_cont(cont, c, &in));
    if (in) {
        *seed = c;
        *found = 1;
        return 0;
    }
    ip *list = nullptr;
    int inout;
    TOV_TRY(seed_ip.get(4, &list));
    mat_seg h = {{mat_clamp((long long)box.x_min - 1000), c.y}, {mat_clamp((long long)box.x_max + 1000), c.y}};
    TOV_TRY(mat__int_seg2cont(&h, cont, 0, 3, -1, list, &inout));
    if (list->num < 2)
        return 0;
    int max_i;
    long long h_len;
    longest_span(list, 1, &max_i, &h_len);
    TOV_ASSERT(max_i >= 0, ERR_ARG);
    point cand = {mat_clamp(((long long)list->pt[max_i].x + list->pt[max_i + 1].x) / 2), c.y};

    mat_seg v = {{c.x, mat_clamp((long long)box.y_min - 1000)}, {c.x, mat_clamp((long long)box.y_max + 1000)}};
    TOV_TRY(mat__int_seg2cont(&v, cont, 0, 3, -1, list, &inout));
    if (list->num >= 2) {
        int vi;
        long long v_len;
        longest_span(list, 0, &vi, &v_len);
        if (vi >= 0 && v_len > h_len)
            cand = point{c.x, mat_clamp(((long long)list->pt[vi].y + list->pt[vi + 1].y) / 2)};
    }
    // The candidate is tested again because the rectangle search reports an error for a seed
    // outside the contour.
    TOV_TRY(in_cont(cont, cand, &in));
    if (in) {
        *seed = cand;
        *found = 1;
    }
    return 0;
}

// Right and up move the far side by changing w or h; left and down move the corner pll and have to
// adjust the size with it to keep the opposite side in place.
enum side_dir { SIDE_RIGHT, SIDE_LEFT, SIDE_UP, SIDE_DOWN };

/* Pushes a side in while the line 10 units inside it still crosses the
 * contour, in steps toward the seed. */
static int mat_cont_shrink_side(const mat_cont_struc *cont, const mat_rect *rect, int dir, const point *seed_pt,
                                mat_rect *rect_p, char *shrunk_p, int tol)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(rect, ERR_ARG);
    TOV_CHECK_PTR(seed_pt, ERR_ARG);
    TOV_CHECK_PTR(rect_p, ERR_ARG);
    TOV_CHECK_PTR(shrunk_p, ERR_ARG);
    TOV_ASSERT(tol > 0, ERR_ARG);
    *shrunk_p = 0;
    long long x = rect->pll.x, y = rect->pll.y, w = rect->w, h = rect->h;
    long long line, seed_c, lo, hi, E;
    bool vertical;
    switch (dir) {
    case SIDE_RIGHT:
        line = x + w - 10, vertical = true, seed_c = seed_pt->x, E = line - seed_c;
        break;
    case SIDE_LEFT:
        line = x + 10, vertical = true, seed_c = seed_pt->x, E = seed_c - line;
        break;
    case SIDE_UP:
        line = y + h - 10, vertical = false, seed_c = seed_pt->y, E = line - seed_c;
        break;
    case SIDE_DOWN:
        line = y + 10, vertical = false, seed_c = seed_pt->y, E = seed_c - line;
        break;
    default:
        tov__log_assert("0", __FILE__, __LINE__);
        return ERR_ARG;
    }
    // The probe also stops 10 units short of the two neighbouring sides, so contour edges running
    // close along them are not counted.
    if (vertical)
        lo = y + 10, hi = y + h - 10;
    else
        lo = x + 10, hi = x + w - 10;
    // With E = 3500 and tol = 1000, n is 3 and the step is 1166 toward the seed. The loop makes at
    // most n - 1 probes, here 2, so pos stays at least one step short of the seed. When E is below
    // twice tol there is no probe and the side counts as not shrunk.
    long long n = E / tol;
    if (n < 1)
        n = 1;
    long long step = (seed_c - line) / n;
    ip *list = nullptr;
    int inout;
    TOV_TRY(side_ip.get(10, &list));
    long long pos = line;
    for (long long k = 0; k < n - 1; k++) {
        mat_seg s = vertical ? mat_seg{{mat_clamp(pos), mat_clamp(lo)}, {mat_clamp(pos), mat_clamp(hi)}}
                             : mat_seg{{mat_clamp(lo), mat_clamp(pos)}, {mat_clamp(hi), mat_clamp(pos)}};
        TOV_TRY(mat__int_seg2cont(&s, cont, 0, 0, -1, list, &inout));
        // The first clear line ends the search and pos stays on it. If the loop runs out instead,
        // pos is one step past the last line that crossed and has not been tested itself;
        // settle_inside makes the final check.
        if (list->num == 0)
            break;
        *shrunk_p = 1;
        pos += step;
    }
    *rect_p = *rect;
    if (!*shrunk_p)
        return 0;
    switch (dir) {
    case SIDE_RIGHT:
        rect_p->w = mat_clamp(pos - x);
        break;
    case SIDE_LEFT:
        rect_p->pll.x = mat_clamp(pos);
        rect_p->w = mat_clamp(x + w - pos);
        break;
    case SIDE_UP:
        rect_p->h = mat_clamp(pos - y);
        break;
    default:
        rect_p->pll.y = mat_clamp(pos);
        rect_p->h = mat_clamp(y + h - pos);
        break;
    }
    return 0;
}

/* The rectangle with one side moved out by `mid` (right/up: to size mid;
 * left/down: by mid, the opposite side kept). */
static mat_rect trial_rect(const mat_rect *rect, int dir, long long mid)
{
    mat_rect t = *rect;
    switch (dir) {
    case SIDE_RIGHT:
        t.w = mat_clamp(mid);
        break;
    case SIDE_LEFT:
        t.pll.x = mat_clamp(rect->pll.x - mid);
        t.w = mat_clamp(rect->w + mid);
        break;
    case SIDE_UP:
        t.h = mat_clamp(mid);
        break;
    default:
        t.pll.y = mat_clamp(rect->pll.y - mid);
        t.h = mat_clamp(rect->h + mid);
        break;
    }
    return t;
}

/* Moves a side out by bisection between where it is and the contour's box,
 * keeping the rectangle clear of the contour. */
static int mat_cont_grow_side(const mat_cont_struc *cont, const mat_rect *rect, int dir, mat_rect *rect_p, int tol)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(rect, ERR_ARG);
    TOV_CHECK_PTR(rect_p, ERR_ARG);
    TOV_ASSERT(tol > 0, ERR_ARG);
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(cont, &box));
    // For right and up the range is the size w or h itself; for left and down it is the distance
    // the side moves, starting at 0. trial_rect reads mid in the same two ways, so the two
    // switches must agree.
    long long min_dist, max_dist;
    switch (dir) {
    case SIDE_RIGHT:
        min_dist = rect->w, max_dist = (long long)box.x_max - rect->pll.x;
        break;
    case SIDE_LEFT:
        min_dist = 0, max_dist = (long long)rect->pll.x - box.x_min;
        break;
    case SIDE_UP:
        min_dist = rect->h, max_dist = (long long)box.y_max - rect->pll.y;
        break;
    case SIDE_DOWN:
        min_dist = 0, max_dist = (long long)rect->pll.y - box.y_min;
        break;
    default:
        tov__log_assert("0", __FILE__, __LINE__);
        return ERR_ARG;
    }
    TOV_ASSERT(max_dist >= min_dist && min_dist >= 0, ERR_ARG);
    *rect_p = *rect;
    // Less than one tolerance to gain leaves the rectangle as it is. Otherwise n also limits the
    // bisection, which is enough to reach the tolerance: a range of 8000 gives n = 8, and three
    // halvings bring it to 1000.
    long long n = (max_dist - min_dist) / tol;
    if (n == 0)
        return 0;
    shape sc = {}, sr = {};
    sc.type = MAT_SHAPE_CONT;
    sc.s.cont = (mat_cont_struc *)cont;
    sr.type = MAT_SHAPE_RECT;
    long long lo = min_dist, hi = max_dist;
    int touched = 0;
    // The bisection goes on past the tolerance while the last trial touched, looking for a clear
    // size closer to lo, until n trials are used.
    for (long long k = 0; k < n && (hi - lo > tol || touched); k++) {
        long long mid = (lo + hi) / 2;
        sr.s.rect = trial_rect(rect, dir, mid);
        mat_dist rec;
        memset(&rec, 0, sizeof rec);
        TOV_TRY(mat__dist(&sr, &sc, &rec, DIST_MODE_FULL));
        touched = rec.intersect;
        if (touched)
            hi = mid;
        else
            lo = mid;
    }
    /* The rectangle stays clear of the contour: the last clear size. */
    mat_rect tr = trial_rect(rect, dir, lo);
    // lo is the starting value or one whose trial was clear, so the result must not be smaller
    // than the input.
    TOV_CHECK(tr.w >= rect->w && tr.h >= rect->h && tr.pll.x <= rect->pll.x && tr.pll.y <= rect->pll.y,
              "tr.w >= rect->w && tr.h >= rect->h && tr.pll.x <= rect->pll.x && tr.pll.y <= rect->pll.y", ERR_ARG);
    *rect_p = tr;
    return 0;
}

// Growing is tried just when shrinking left the side alone, so a side that was pulled in is not
// pushed out again in the same pass. rect is replaced after the steps have succeeded.
static int mat_cont_push_side(const mat_cont_struc *cont, mat_rect *rect, int dir, const point *seed)
{
    mat_rect out;
    char shrunk;
    TOV_TRY(mat_cont_shrink_side(cont, rect, dir, seed, &out, &shrunk, SIDE_TOL));
    if (!shrunk)
        TOV_TRY(mat_cont_grow_side(cont, rect, dir, &out, SIDE_TOL));
    *rect = out;
    return 0;
}

/* Bounds of the crossings of the contour with one axis line through the
 * seed: the nearest crossings below and above it, within the box. */
static int axis_bounds(const mat_cont_struc *cont, const mat_seg *line, int along_x, int seed_c, int box_lo, int box_hi,
                       ip *list, long long *lo, long long *hi)
{
    shape sc = {}, ss = {};
    sc.type = MAT_SHAPE_CONT;
    sc.s.cont = (mat_cont_struc *)cont;
    ss.type = MAT_SHAPE_SEG;
    ss.s.seg = *line;
    TOV_TRY(mat__int(&sc, &ss, list, 0));
    TOV_CHECK(list->num >= 2, "ip.num >= 2", ERR_ARG);
    *lo = box_lo;
    *hi = box_hi;
    // Crossings at 0, 400 and 900 with the seed at 500 give lo 400 and hi 900. A crossing exactly
    // at the seed is skipped, and a box edge stands in where no crossing is found on its side.
    for (int i = 0; i < list->num; i++) {
        long long v = along_x ? list->pt[i].x : list->pt[i].y;
        if (v < seed_c && v > *lo)
            *lo = v;
        if (v > seed_c && v < *hi)
            *hi = v;
    }
    return 0;
}

/* The side tests look only along lines near the sides: a notch of the
 * boundary reaching in between them, or a hole, can still lie in the
 * rectangle.  While the rectangle is not wholly inside the contour its
 * sides are drawn toward the seed (a quarter of their distance at a time);
 * *inside 0 when that does not succeed. */
static int settle_inside(const mat_cont_struc *cont, const point *seed, mat_rect *rect, int *inside)
{
    *inside = 0;
    shape sc = {}, sr = {};
    sc.type = MAT_SHAPE_CONT;
    sc.s.cont = (mat_cont_struc *)cont;
    sr.type = MAT_SHAPE_RECT;
    long long x0 = rect->pll.x, y0 = rect->pll.y, x1 = x0 + rect->w, y1 = y0 + rect->h;
    for (int k = 0; k < 40; k++) {
        if (x1 - x0 <= 0 || y1 - y0 <= 0)
            return 0;
        sr.s.rect = mat_rect{{mat_clamp(x0), mat_clamp(y0)}, mat_clamp(x1 - x0), mat_clamp(y1 - y0)};
        mat_dist rec;
        memset(&rec, 0, sizeof rec);
        TOV_TRY(mat__dist(&sr, &sc, &rec, DIST_MODE_FULL));
        // Both conditions are needed: a rectangle that is clear of the boundary could still lie
        // wholly outside the contour.
        if (!rec.intersect && rec.inclusion == MAT_DIST_INC_1_IN_2) {
            *rect = sr.s.rect;
            *inside = 1;
            return 0;
        }
        // Adding 3 before dividing rounds the quarter up, so a side 1 unit from the seed still
        // moves; a distance of 100 goes to 75, then 56. Over 40 rounds a distance falls to about a
        // hundred-thousandth, unless the rectangle closes first and the size test above ends the
        // search.
        x0 += (seed->x - x0 + 3) / 4;
        y0 += (seed->y - y0 + 3) / 4;
        x1 -= (x1 - seed->x + 3) / 4;
        y1 -= (y1 - seed->y + 3) / 4;
    }
    return 0;
}

// Expects a seed inside the contour and reports an error otherwise. Builds a start rectangle from
// the axis crossings, tightens it with the diagonals, pushes the four sides and checks the result.
// When no rectangle survives, the status is 0, ok_p stays 0 and rect_p stays an empty rectangle at
// the seed.
static int mat_cont_grow_inner_rect(const mat_cont_struc *cont, const point *seed_pt, mat_rect *rect_p, char *ok_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    TOV_CHECK_PTR(seed_pt, ERR_ARG);
    TOV_CHECK_PTR(rect_p, ERR_ARG);
    TOV_CHECK_PTR(ok_p, ERR_ARG);
    int seed_pt_in;
    TOV_TRY(in_cont(cont, *seed_pt, &seed_pt_in));
    TOV_ASSERT(seed_pt_in, ERR_ARG);
    *rect_p = mat_rect{*seed_pt, 0, 0};
    *ok_p = 0;
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(cont, &box));
    ip *list = nullptr;
    TOV_TRY(rect_ip.get(10, &list));

    long long lo_x, hi_x, lo_y, hi_y;
    mat_seg v = {{seed_pt->x, mat_clamp((long long)box.y_min - 10)}, {seed_pt->x, mat_clamp((long long)box.y_max + 10)}};
    TOV_TRY(axis_bounds(cont, &v, 0, seed_pt->y, box.y_min, box.y_max, list, &lo_y, &hi_y));
    mat_seg h = {{mat_clamp((long long)box.x_min - 10), seed_pt->y}, {mat_clamp((long long)box.x_max + 10), seed_pt->y}};
    TOV_TRY(axis_bounds(cont, &h, 1, seed_pt->x, box.x_min, box.x_max, list, &lo_x, &hi_x));

    // Crossings lie on the contour itself, so the bounds are drawn in by 2 to keep the rectangle
    // off the boundary.
    lo_x += 2, hi_x -= 2, lo_y += 2, hi_y -= 2;
    if (lo_x >= hi_x && lo_y >= hi_y)
        return 0;

    /* the diagonals of the first rectangle, lengthened past it */
    long long cx = (lo_x + hi_x) / 2, cy = (lo_y + hi_y) / 2, dx = hi_x - lo_x, dy = hi_y - lo_y;
    mat_seg g1 = {{mat_clamp(cx - dx - 10), mat_clamp(cy - dy - 10)}, {mat_clamp(cx + dx + 10), mat_clamp(cy + dy + 10)}};
    mat_seg g2 = {{mat_clamp(cx - dx - 10), mat_clamp(cy + dy + 10)}, {mat_clamp(cx + dx + 10), mat_clamp(cy - dy - 10)}};
    TOV_TRY(mat__int_seg2seg(&g1, &g2, list, 0));
    int x_in = 0;
    if (list->num == 1)
        TOV_TRY(in_cont(cont, list->pt[0], &x_in));
    if (x_in) {
        shape sc = {}, ss = {};
        sc.type = MAT_SHAPE_CONT;
        sc.s.cont = (mat_cont_struc *)cont;
        ss.type = MAT_SHAPE_SEG;
        ss.s.seg = g1;
        TOV_TRY(mat__int(&sc, &ss, list, 0));
        ss.s.seg = g2;
        TOV_TRY(mat__int(&sc, &ss, list, 1));
        // One crossing can tighten both directions: with bounds 0 to 1000 on both axes, a crossing
        // at (200, 200) moves lo_x and lo_y to 200. A coordinate outside the bounds or within 2 of
        // the centre is ignored, which keeps the rectangle from collapsing onto its centre.
        for (int i = 0; i < list->num; i++) {
            long long x = list->pt[i].x, y = list->pt[i].y;
            if (x < cx - 2 && x > lo_x)
                lo_x = x;
            if (x > cx + 2 && x < hi_x)
                hi_x = x;
            if (y < cy - 2 && y > lo_y)
                lo_y = y;
            if (y > cy + 2 && y < hi_y)
                hi_y = y;
        }
    }
    lo_x += 2, hi_x -= 2, lo_y += 2, hi_y -= 2;
    if (lo_x >= hi_x && lo_y >= hi_y)
        return 0;

    mat_rect rect = {{mat_clamp((lo_x + hi_x) / 2 - (hi_x - lo_x) / 2), mat_clamp((lo_y + hi_y) / 2 - (hi_y - lo_y) / 2)},
                     mat_clamp(hi_x - lo_x), mat_clamp(hi_y - lo_y)};
    // Each push starts from the rectangle the previous one left, so the order shapes the result:
    // the width is settled first, and up and down are then tested over that width.
    static const int order[4] = {SIDE_RIGHT, SIDE_LEFT, SIDE_UP, SIDE_DOWN};
    for (int dir : order)
        TOV_TRY(mat_cont_push_side(cont, &rect, dir, seed_pt));
    int inside;
    TOV_TRY(settle_inside(cont, seed_pt, &rect, &inside));
    if (!inside)
        return 0;
    *rect_p = rect;
    *ok_p = 1;
    return 0;
}

// Finds a seed, grows the rectangle and converts it from corner and size to limits. There are two
// kinds of no result: no seed gives ERR_ARG, while a seed without a rectangle gives status 0 and
// the empty limits set at the start, which mat_cont_fills_box recognises by x_min > x_max.
int mat__cont_get_inner_limits(const mat_cont_struc *cont, limits *inner_limits)
{
    TOV_CHECK(TOV_PTR_OK(cont) && TOV_PTR_OK(inner_limits),
              "((unsigned int)(cont) > 1000) && ((unsigned int)(inner_limits) > 1000)", ERR_ARG);
    *inner_limits = limits MAT_LIMITS_EMPTY_INIT;
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(cont, &box));
    point seed;
    int found;
    TOV_TRY(mat_cont_inner_seed(cont, box, &seed, &found));
    if (!found)
        return ERR_ARG; /* no point inside: no record, as for any caller probing */
    mat_rect rect;
    char ok;
    TOV_TRY(mat_cont_grow_inner_rect(cont, &seed, &rect, &ok));
    if (!ok)
        return 0;
    *inner_limits = limits{rect.pll.x, rect.pll.y, mat_clamp((long long)rect.pll.x + rect.w),
                           mat_clamp((long long)rect.pll.y + rect.h)};
    return 0;
}

/* ---------------------------------------------------------------------- */
/* pin approximation                                                        */
/* ---------------------------------------------------------------------- */

/* A growing array of boxes handed to the caller. */
struct box_array {
    limits *a = nullptr;
    int num = 0, cap = 0;

    int add(const limits &b)
    {
        if (num == cap) {
            // Capacity goes 10, 20, 40 and so on up to 1000000, and from there grows by 1000000 at
            // a time. Doubling in 64 bits keeps the value from overflowing before the limit is
            // applied.
            long long want = 2LL * cap;
            if (want < 10)
                want = 10;
            if (want > 1000000)
                want = 1000000;
            if (want <= cap)
                want = (long long)cap + 1000000;
            // The old pointer stays in a until the new one has been checked, so after a failure
            // release still frees the earlier boxes.
            limits *_new_buf = (limits *)TOV_REALLOC(a, (size_t)want * sizeof(limits));
            TOV_CHECK_PTR(_new_buf, ERR_MEM);
            a = _new_buf;
            cap = (int)want;
        }
        a[num++] = b;
        return 0;
    }
    void release()
    {
        if (a)
            TOV_FREE(a);
        a = nullptr;
        num = cap = 0;
    }
};

/* Appends the box of every polygon of a boolean result (null: none). */
static int add_poly_boxes(const mat_cont_struc *res, box_array *out)
{
    if (!res)
        return 0;
    int index = 0;
    mat_cont_struc *poly = nullptr;
    for (;;) {
        TOV_TRY(mat__cont_get_next_poly(res, &index, &poly));
        if (!poly)
            return 0;
        limits b;
        TOV_TRY(mat__poly_get_limits(poly, &b));
        TOV_TRY(out->add(b));
    }
}

/* res = pin op box, on copies (the engine may move its operands). */
static int pin_with_box(const mat_cont_struc *pin, long long x0, long long y0, long long x1, long long y1, int diff,
                        mat_cont_struc **res)
{
    *res = nullptr;
    mat_cont_struc *box = nullptr, *copy = nullptr;
    TOV_TRY(mat__cont_limits2poly(mat_clamp(x0), mat_clamp(y0), mat_clamp(x1), mat_clamp(y1), &box));
    // A nonzero diff subtracts the box from the pin; 0 keeps the part inside the box. Both
    // temporaries are freed whatever the status, and *res belongs to the caller.
    int st = mat__cont_dup(pin, &copy);
    if (st == 0)
        st = diff ? mat__cop_diff(copy, box, res, nullptr) : mat__cop_intersect(copy, box, res, nullptr);
    if (copy)
        mat__cont_free(copy);
    mat__cont_free(box);
    return TOV_TRACED(st);
}

static int check_pin_polys(const mat_cont_struc *body_poly, const mat_cont_struc *pin_poly)
{
    TOV_CHECK(mat_cont_is_poly(body_poly), MAT_POLY_TEST_TEXT("body_poly"), ERR_ARG);
    TOV_CHECK(mat_cont_is_poly(pin_poly), MAT_POLY_TEST_TEXT("pin_poly"), ERR_ARG);
    return 0;
}

// Covers the parts of the pin that stick out of the body's box: first what lies above or below the
// body's height range, then what lies beside it on the right and left. Body 0 to 1000 on both axes
// and a rectangular pin at x 800 to 1300, y 400 to 1400 give two boxes: x 800 to 1300, y 1000 to
// 1400, and x 1000 to 1300, y 400 to 1000.
int mat__cont_corner_pin_approx(const mat_cont_struc *body_poly, const mat_cont_struc *pin_poly,
                                limits **limits_array_p, int *num_limits_p)
{
    TOV_CHECK(TOV_PTR_OK(body_poly) && TOV_PTR_OK(pin_poly) && TOV_PTR_OK(limits_array_p) && TOV_PTR_OK(num_limits_p),
              "((unsigned int)(body_poly) > 1000) && ((unsigned int)(pin_poly) > 1000) && "
              "((unsigned int)(limits_array_p) > 1000) && ((unsigned int)(num_limits_p) > 1000)",
              ERR_ARG);
    TOV_TRY(check_pin_polys(body_poly, pin_poly));
    limits B, P;
    TOV_TRY(mat__poly_get_limits(body_poly, &B));
    TOV_TRY(mat__poly_get_limits(pin_poly, &P));

    box_array out;
    mat_cont_struc *res = nullptr;
    int st = pin_with_box(pin_poly, (long long)P.x_min - 100, B.y_min, (long long)P.x_max + 100, B.y_max, 1, &res);
    if (st == 0)
        st = add_poly_boxes(res, &out);
    if (res)
        mat__cont_free(res);
    res = nullptr;
    if (st == 0 && P.x_max > B.x_max) {
        st = pin_with_box(pin_poly, B.x_max, B.y_min, (long long)P.x_max + 100, B.y_max, 0, &res);
        if (st == 0)
            st = add_poly_boxes(res, &out);
        if (res)
            mat__cont_free(res);
        res = nullptr;
    }
    if (st == 0 && P.x_min < B.x_min) {
        st = pin_with_box(pin_poly, (long long)P.x_min - 100, B.y_min, B.x_min, B.y_max, 0, &res);
        if (st == 0)
            st = add_poly_boxes(res, &out);
        if (res)
            mat__cont_free(res);
    }
    if (st != 0) {
        out.release();
        return TOV_TRACED(st);
    }
    // Ownership of the array passes to the caller. With no boxes the two outputs are not written,
    // so the caller has to set them beforehand.
    if (out.num > 0) {
        *limits_array_p = out.a;
        *num_limits_p = out.num;
    }
    return 0;
}

/* ---------------------------------------------------------------------- */
/* points along edges                                                       */
/* ---------------------------------------------------------------------- */

static int check_step(double step, double count)
{
    TOV_ASSERT(step > 0, ERR_ARG);
    // The count is checked while still a double, because converting a value outside the integer
    // range is undefined.
    TOV_CHECK(count <= (double)INT_MAX, "n <= INT_MAX", ERR_ARG);
    return 0;
}

static int alloc_points(long long n, point **out)
{
    *out = nullptr;
    if (n <= 0)
        return 0;
    *out = (point *)TOV_MALLOC((size_t)n * sizeof(point));
    TOV_CHECK(*out != nullptr, "ans != ((void *)0)", ERR_MEM);
    return 0;
}

// Places points at multiples of step from ps. Length 10 with step 3 gives n = 4, at distances 0,
// 3, 6 and 9; the end point appears just when step divides the length. A segment of zero length
// gives a single point.
int mat__cont_splitted_seg(const mat_seg *seg, double step, point **ans_p, int *num_points_p)
{
    TOV_CHECK_PTR(seg, ERR_ARG);
    TOV_CHECK_PTR(ans_p, ERR_ARG);
    TOV_CHECK_PTR(num_points_p, ERR_ARG);
    *ans_p = nullptr;
    *num_points_p = 0;
    double dx = (double)seg->pe.x - seg->ps.x, dy = (double)seg->pe.y - seg->ps.y;
    double angle = atan2(dy, dx), len = sqrt(dx * dx + dy * dy);
    TOV_TRY(check_step(step, len / step + 1));
    long long n = (long long)(len / step + 1);
    point *pts;
    TOV_TRY(alloc_points(n, &pts));
    double c = cos(angle), s = sin(angle);
    for (long long i = 0; i < n; i++) {
        pts[i].x = mat_trunc(seg->ps.x + c * (double)i * step);
        pts[i].y = mat_trunc(seg->ps.y + s * (double)i * step);
    }
    *ans_p = pts;
    *num_points_p = (int)n;
    return 0;
}

/* Points along an arc, counter-clockwise from its counter-clockwise start,
 * every `step` units of arc; the far end is not emitted. */
static int mat_cont_splitted_curve(const mat_curve *curve, double step, point **ans_p, int *num_points_p)
{
    TOV_CHECK_PTR(curve, ERR_ARG);
    TOV_CHECK_PTR(ans_p, ERR_ARG);
    TOV_CHECK_PTR(num_points_p, ERR_ARG);
    *ans_p = nullptr;
    *num_points_p = 0;
    // A clockwise arc is walked from its other end, so both directions can use a positive sweep.
    int cw = MAT_CURVE_GET_CW(curve->flags);
    point A = cw ? curve->pe : curve->ps, B = cw ? curve->ps : curve->pe;
    double ax = (double)A.x - curve->pc.x, ay = (double)A.y - curve->pc.y;
    double bx = (double)B.x - curve->pc.x, by = (double)B.y - curve->pc.y;
    double r = hypot(ax, ay), a0 = atan2(ay, ax);
    double sweep = TWO_PI;
    // Equal ends mean a full circle. Otherwise the difference of the two angles may be negative
    // and is brought into the range above 0 up to one full turn: a start at 170 degrees and an end
    // at -170 give -340, which becomes 20.
    if (A.x != B.x || A.y != B.y) {
        sweep = atan2(by, bx) - a0;
        while (sweep <= 0)
            sweep += TWO_PI;
        while (sweep > TWO_PI)
            sweep -= TWO_PI;
    }
    TOV_TRY(check_step(step, sweep * r / step));
    // A quarter circle of radius 100 is about 157 long; with step 50 that gives n = 3, at arc
    // lengths 0, 50 and 100. An arc shorter than step gives no points, and a radius of 0 gives n =
    // 0, so the division by r below is not reached.
    long long n = (long long)(sweep * r / step);
    point *pts;
    TOV_TRY(alloc_points(n, &pts));
    for (long long i = 0; i < n; i++) {
        double a = a0 + (double)i * step / r;
        pts[i].x = mat_trunc(curve->pc.x + r * cos(a));
        pts[i].y = mat_trunc(curve->pc.y + r * sin(a));
    }
    *ans_p = pts;
    *num_points_p = (int)n;
    return 0;
}

/* The points of every edge, concatenated in edge order. */
static int mat_cont_splitted_cont(const mat_cont_struc *cont, double step, point **ans_p, int *num_points_p)
{
    point *all = nullptr;
    long long num = 0, cap = 0;
    int serial = 0, st = 0;
    for (;;) {
        mat_cont_struc edge;
        int prev = serial;
        st = mat__cont_get_next_edge(cont, &serial, &edge);
        if (st != 0) {
            status_check(__FILE__, __LINE__);
            break;
        }
        // serial carries the state of the walk: a value that did not change or went negative means
        // there is no further edge.
        if (serial == prev || serial < 0)
            break;
        point *pts = nullptr;
        int n = 0;
        if (MAT_REC_TYPE(&edge) == MAT_CONT_TYPE_SEG) {
            st = mat__cont_splitted_seg(&edge.e.seg, step, &pts, &n);
        } else if (MAT_REC_TYPE(&edge) == MAT_CONT_TYPE_CURVE) {
            st = mat_cont_splitted_curve(&edge.e.curve, step, &pts, &n);
        } else {
            tov__log_assert("(((mat_cont_struc *) (&edge))->flags.type) != (((mat_cont_struc *) (&edge))->flags.type)",
                            __FILE__, __LINE__);
            st = ERR_ARG;
        }
        if (st != 0) {
            status_check(__FILE__, __LINE__);
            break;
        }
        // Doubling starts at 20 and is held to 1000000; if that is still too small, the need plus
        // 1000000 is taken. With num 15, cap 20 and n 30, doubling gives 40, less than 45, so want
        // becomes 1000045.
        if (num + n > cap) {
            long long want = 2 * cap;
            if (want < 20)
                want = 20;
            if (want > 1000000)
                want = 1000000;
            if (want < num + n)
                want = num + n + 1000000;
            point *_new_buf = want <= INT_MAX ? (point *)TOV_REALLOC(all, (size_t)want * sizeof(point)) : nullptr;
            // The old block is still in all when this fails and is freed after the loop; pts has
            // to be freed here because the break skips its usual release.
            if (!TOV_PTR_OK(_new_buf)) {
                tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
                if (pts)
                    TOV_FREE(pts);
                st = ERR_ARG;
                break;
            }
            all = _new_buf;
            cap = want;
        }
        if (n > 0)
            memcpy(all + num, pts, (size_t)n * sizeof(point));
        num += n;
        if (pts)
            TOV_FREE(pts);
    }
    if (st != 0) {
        if (all)
            TOV_FREE(all);
        return st;
    }
    if (num == 0 && all) {
        TOV_FREE(all);
        all = nullptr;
    }
    *ans_p = all;
    *num_points_p = (int)num;
    return 0;
}

int mat__cont_splitted_perimiter(const shape *shape, double step, point **ans_p, int *num_points_p)
{
    TOV_CHECK_PTR(shape, ERR_ARG);
    TOV_CHECK_PTR(ans_p, ERR_ARG);
    TOV_CHECK_PTR(num_points_p, ERR_ARG);
    *ans_p = nullptr;
    *num_points_p = 0;
    TOV_ASSERT(step > 0, ERR_ARG);
    if (shape->type == MAT_SHAPE_CONT) {
        TOV_TRY(mat_cont_splitted_cont(shape->s.cont, step, ans_p, num_points_p));
        return 0;
    }
    // Shapes other than contours go through the boolean engine as a lone operand, which yields a
    // contour to walk. That contour is temporary and is freed whether or not the walk succeeded.
    cont_op op;
    memset(&op, 0, sizeof op);
    op.shape = *shape;
    op.op = 1;
    mat_cont_struc *cont = nullptr;
    int st = mat__cop_do(&op, 1, &cont, nullptr);
    if (st == 0)
        st = mat_cont_splitted_cont(cont, step, ans_p, num_points_p);
    if (cont)
        mat__cont_free(cont);
    return TOV_TRACED(st);
}

/* ---------------------------------------------------------------------- */
/* small conveniences and box containment                                   */
/* ---------------------------------------------------------------------- */

int mat__cont_line_center(int xs, int ys, int xe, int ye, point *center)
{
    TOV_CHECK_PTR(center, ERR_ARG);
    *center = mid_pt(point{xs, ys}, point{xe, ye});
    return 0;
}

int mat__cont_symmetry_axis(const mat_cont_struc *cont, double *axis_with_holes, double *second)
{
    TOV_CHECK(TOV_PTR_OK(axis_with_holes) && TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)),
              "((unsigned int)(axis_with_holes) > 1000) && (((((mat_cont_struc *) (cont))->flags.type) == 0 && "
              "(((mat_cont_struc *) ((cont)+1))->flags.type) == 2) || ( ((((mat_cont_struc *) (cont))->flags.type) "
              "== 1 && (((mat_cont_struc *) ((cont)+1))->flags.type) == 2 ) && (((mat_cont_struc *) "
              "(cont))->e.poly.flags.is_checked)))",
              ERR_ARG);
    *axis_with_holes = -1.0;
    if (TOV_PTR_OK(second))
        *second = -1.0;
    return 0;
}

int mat_cont_poly_box_rel(const mat_cont_struc *f_p, const mat_cont_struc *s_p, int *rel_p)
{
    TOV_CHECK(TOV_PTR_OK(f_p) && TOV_PTR_OK(s_p) && TOV_PTR_OK(rel_p),
              "((unsigned int)(f_p) > 1000) && ((unsigned int)(s_p) > 1000) && ((unsigned int)(rel_p) > 1000)",
              ERR_ARG);
    TOV_CHECK(mat_cont_is_poly(f_p), MAT_POLY_TEST_TEXT("f_p"), ERR_ARG);
    TOV_CHECK(mat_cont_is_poly(s_p), MAT_POLY_TEST_TEXT("s_p"), ERR_ARG);
    limits f, s;
    TOV_TRY(mat__poly_get_limits(f_p, &f));
    TOV_TRY(mat__poly_get_limits(s_p, &s));
    // Touching edges count as within, and f is tested first, so equal boxes give
    // MAT_CONT_BOX_INSIDE. Just the boxes are compared: polygons whose boxes nest need not nest
    // themselves.
    auto within = [](const limits &a, const limits &b) {
        return a.x_min >= b.x_min && a.y_min >= b.y_min && a.x_max <= b.x_max && a.y_max <= b.y_max;
    };
    *rel_p = within(f, s) ? MAT_CONT_BOX_INSIDE : within(s, f) ? MAT_CONT_BOX_OUTSIDE : MAT_CONT_BOX_OTHER;
    return 0;
}

// Returns the first polygon of cont_p whose box lies within that of poly_p, or null with status 0.
// The pointer comes straight from the polygon walk and no copy is made.
int mat_cont_find_inner_poly(const mat_cont_struc *cont_p, const mat_cont_struc *poly_p, mat_cont_struc **inner_p,
                             char islands_only)
{
    TOV_CHECK(TOV_PTR_OK(cont_p) && TOV_PTR_OK(poly_p) && TOV_PTR_OK(inner_p),
              "((unsigned int)(cont_p) > 1000) && ((unsigned int)(poly_p) > 1000) && ((unsigned int)(inner_p) > 1000)",
              ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont_p), MAT_CONT_TEST_TEXT("cont_p"), ERR_ARG);
    *inner_p = nullptr;
    int index = 0;
    mat_cont_struc *poly = nullptr;
    for (;;) {
        TOV_TRY(mat__cont_get_next_poly(cont_p, &index, &poly));
        if (!poly)
            return 0;
        // poly_p may itself belong to cont_p; its box lies within itself, so it is skipped by
        // address.
        if (poly == poly_p || (islands_only && !MAT_POLY_GET_ISLAND(poly)))
            continue;
        int rel;
        TOV_TRY(mat_cont_poly_box_rel(poly, poly_p, &rel));
        if (rel == MAT_CONT_BOX_INSIDE) {
            *inner_p = poly;
            return 0;
        }
    }
}

/* ---------------------------------------------------------------------- */
/* measures through offsets                                                 */
/* ---------------------------------------------------------------------- */

/* A copy of the contour with its edge moved out by margin (in for a
 * negative margin); *ok 0 when the offset left nothing (the copy is then
 * the contour itself).  The caller frees *copy. */
static int grown_copy(const mat_cont_struc *cont, int margin, mat_cont_struc **copy, char *ok)
{
    *copy = nullptr;
    *ok = 1;
    TOV_TRY(mat__cont_dup(cont, copy));
    if (margin == 0)
        return 0; /* an offset by 0 is the contour itself */
    int st = mat__cont_enlarge(copy, margin, ok);
    if (st != 0) {
        mat__cont_free(*copy);
        *copy = nullptr;
        return TOV_TRACED(st);
    }
    return 0;
}

static inline shape cont_shape(const mat_cont_struc *c)
{
    shape s = {};
    s.type = MAT_SHAPE_CONT;
    s.s.cont = (mat_cont_struc *)c;
    return s;
}

// The sign of tol selects the question. A positive tol grows cont2 and asks whether cont1 lies in
// it; a tol of 0 or less asks whether cont2, shrunk by that much, lies in cont1. included is
// written after the distance call has succeeded.
int mat__cont_check_inclusion(const mat_cont_struc *cont1, const mat_cont_struc *cont2, int tol, char *included)
{
    TOV_CHECK_PTR(included, ERR_ARG);
    mat_cont_struc *copy = nullptr;
    char ok;
    TOV_TRY(grown_copy(cont2, tol, &copy, &ok));
    shape s1 = cont_shape(cont1), s2 = cont_shape(copy);
    mat_dist rec;
    memset(&rec, 0, sizeof rec);
    rec.dist = 0;
    int st = mat__dist(&s1, &s2, &rec, DIST_MODE_FULL_BOUND);
    mat__cont_free(copy);
    if (st != 0)
        return TOV_TRACED(st);
    *included = tol > 0 ? rec.inclusion == MAT_DIST_INC_1_IN_2 : rec.inclusion == MAT_DIST_INC_2_IN_1;
    return 0;
}

// Runs the box test first, then the exact comparison, then inclusion both ways within tol. With
// tol 10, boxes whose x_max are 1000 and 1012 differ by 12, and the contours are unequal without
// further work.
int mat__cont_compare_tol(const mat_cont_struc *cont1, const mat_cont_struc *cont2, int tol, char *equal)
{
    TOV_CHECK_PTR(equal, ERR_ARG);
    *equal = 0;
    limits a, b;
    TOV_TRY(mat__cont_get_cont_limits(cont1, &a));
    TOV_TRY(mat__cont_get_cont_limits(cont2, &b));
    if (llabs((long long)a.x_min - b.x_min) > tol || llabs((long long)a.y_min - b.y_min) > tol ||
        llabs((long long)a.x_max - b.x_max) > tol || llabs((long long)a.y_max - b.y_max) > tol)
        return 0;
    char same = 0;
    TOV_TRY(mat__cont_compare(cont1, cont2, 0, &same));
    if (same) {
        *equal = 1;
        return 0;
    }
    if (!mat_cont_is_cont(cont2) && !mat_cont_is_poly(cont2))
        return 0;
    char in12 = 0, in21 = 0;
    TOV_TRY(mat__cont_check_inclusion(cont1, cont2, tol, &in12));
    if (in12)
        TOV_TRY(mat__cont_check_inclusion(cont2, cont1, tol, &in21));
    *equal = in12 && in21;
    return 0;
}

static inline int sign_of(double v)
{
    return (v > 0) - (v < 0);
}

#define AREA_MAX_TRIALS 31
#define AREA_MAX_PASSES 10000

// Searches for the margin whose offset brings the area to factor times the present one. m counts
// the change over two opposite sides together, so trials move the edge by m / 2 while the value
// returned is m. If the limits run out, the last m is returned with status 0.
int mat__cont_area_factor_to_margins(const mat_cont_struc *cont, double factor, int *margin)
{
    TOV_CHECK_PTR(margin, ERR_ARG);
    if (factor == 1.0) {
        *margin = 0;
        return 0;
    }
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(cont, &box));
    long long W = (long long)box.x_max - box.x_min, H = (long long)box.y_max - box.y_min;
    // The accepted area error grows with the box: 1000 by 1000 gives 15 * 2002 / 2 = 15015.
    double T = (double)(15 * (W + H + 2) / 2);
    double A0;
    TOV_TRY(mat__cont_calc_area(cont, &A0));
    double target = A0 * factor, d = target - A0;
    // The first step is a quarter of the side of a square as large as the missing area. For a 1000
    // by 1000 square and factor 4, d is 3000000 and h about 433.
    double h = sign_of(d) * sqrt(fabs(d)) / 4;
    long long m = 0;
    int trials = 0;
    /* A step under one unit cannot move the margin: the pass count is
     * bounded so that such a search ends. */
    for (int pass = 0; pass < AREA_MAX_PASSES; pass++) {
        // The step turns round and is halved when the last trial passed the target; while the
        // target is still ahead it keeps its size.
        if (sign_of(h) != sign_of(d))
            h = -h / 2;
        m = (long long)mat_trunc((double)m + h);
        // With m at -1, 0 or 1 the edge would not move, so no trial is made and d keeps its value.
        if (m / 2 != 0) {
            if (trials == AREA_MAX_TRIALS)
                break;
            trials++;
            mat_cont_struc *copy = nullptr;
            char ok;
            TOV_TRY(grown_copy(cont, (int)(m / 2), &copy, &ok));
            // The offset left nothing to measure, so the step is taken back and halved; d is
            // unchanged, so the next step goes the same way.
            if (!ok) {
                m = (long long)mat_trunc((double)m - h);
                h = h / 2;
            } else {
                double A;
                int st = mat__cont_calc_area(copy, &A);
                if (st != 0) {
                    mat__cont_free(copy);
                    return TOV_TRACED(st);
                }
                if (fabs(A) >= 1e-6)
                    d = target - A;
            }
            mat__cont_free(copy);
        }
        if (fabs(d) <= T)
            break;
    }
    *margin = mat_clamp(m);
    return 0;
}

/* ---------------------------------------------------------------------- */
/* edge pin                                                                 */
/* ---------------------------------------------------------------------- */

/* *is 1 when the largest inner rectangle of the polygon comes within
 * margin of all four sides of its box. */
static int mat_cont_fills_box(char *is, const mat_cont_struc *poly, int margin)
{
    *is = 0;
    limits box, inner;
    TOV_TRY(mat__cont_get_cont_limits(poly, &box));
    // A failed inner rectangle search and an empty rectangle both mean that the polygon does not
    // fill its box; the failure is not passed on. With margin 100, a box from 0 to 1000 and inner
    // limits from 40 to 930 pass, since 40 and 70 are below 100.
    if (mat__cont_get_inner_limits(poly, &inner) != 0 || inner.x_min > inner.x_max)
        return 0;
    *is = (long long)box.x_max - inner.x_max < margin && (long long)box.y_max - inner.y_max < margin &&
          (long long)inner.x_min - box.x_min < margin && (long long)inner.y_min - box.y_min < margin;
    return 0;
}

/* a - b on copies (the engine may move its operands); null after the
 * engine gave up. */
static int diff_copies(const mat_cont_struc *a, const mat_cont_struc *b, mat_cont_struc **res)
{
    *res = nullptr;
    mat_cont_struc *ca = nullptr, *cb = nullptr;
    TOV_TRY(mat__cont_dup(a, &ca));
    int st = mat__cont_dup(b, &cb);
    if (st == 0)
        st = mat__cop_diff(ca, cb, res, nullptr);
    mat__cont_free(ca);
    if (cb)
        mat__cont_free(cb);
    return TOV_TRACED(st);
}

static int count_polys(const mat_cont_struc *c, int *n)
{
    *n = 0;
    if (!c)
        return 0;
    TOV_TRY(mat__cont_count_poly(c, n));
    return 0;
}

// The values 0 to 3 are also the indices of the probe points in cut_piece, so the two orders must
// stay the same.
enum contact_side { CONTACT_NONE = -1, CONTACT_BOTTOM, CONTACT_TOP, CONTACT_LEFT, CONTACT_RIGHT };

/* The steps after the pin's piece outside the body is known: its box L,
 * cut where the piece narrows away from the body.  *out is L unless a cut
 * applies. */
static int cut_piece(const mat_cont_struc *body, const mat_cont_struc *piece, int margin, limits *out)
{
    limits L;
    TOV_TRY(mat__cont_get_cont_limits(piece, &L));
    *out = L;
    char fills;
    TOV_TRY(mat_cont_fills_box(&fills, piece, margin));
    if (fills)
        return 0;

    long long mx = ((long long)L.x_min + L.x_max) / 2, my = ((long long)L.y_min + L.y_max) / 2;
    // Points 10 units outside the middle of the four sides; the first that lies in the body tells
    // which side the piece is attached to, in the order bottom, top, left, right.
    const point probe[4] = {{mat_clamp(mx), mat_clamp((long long)L.y_min - 10)},
                            {mat_clamp(mx), mat_clamp((long long)L.y_max + 10)},
                            {mat_clamp((long long)L.x_min - 10), mat_clamp(my)},
                            {mat_clamp((long long)L.x_max + 10), mat_clamp(my)}};
    int side = CONTACT_NONE;
    for (int k = 0; k < 4 && side == CONTACT_NONE; k++) {
        int in;
        TOV_TRY(mat__query_point_in_cont_poly(body, &probe[k], &in));
        if (in)
            side = k;
    }
    if (side == CONTACT_NONE)
        return 0;

    // The gaps are the parts of the box that the piece, even when grown by 100, does not reach, so
    // narrow slits beside the piece disappear.
    mat_cont_struc *lpoly = nullptr, *grown = nullptr, *gaps = nullptr;
    TOV_TRY(mat__cont_limits2poly(L.x_min, L.y_min, L.x_max, L.y_max, &lpoly));
    char ok;
    int st = grown_copy(piece, 100, &grown, &ok);
    if (st == 0)
        st = diff_copies(lpoly, grown, &gaps);
    if (grown)
        mat__cont_free(grown);
    mat__cont_free(lpoly);
    if (st != 0)
        return TOV_TRACED(st);
    // Take a piece attached at the bottom: a base x 0 to 1000 up to y 600, with a neck x 400 to
    // 600 up to y 1000. Grown by 100, it leaves gaps beside the neck from y 700 to 1000, so C ends
    // at y 700.
    limits C = L;
    int ngaps = 0, index = 0;
    mat_cont_struc *g = nullptr;
    st = count_polys(gaps, &ngaps);
    while (st == 0 && ngaps > 0) {
        st = mat__cont_get_next_poly(gaps, &index, &g);
        if (st != 0 || !g)
            break;
        limits gb;
        st = mat__poly_get_limits(g, &gb);
        if (st != 0)
            break;
        // A gap counts when it touches the side opposite the contact; C is then cut back to where
        // that gap begins.
        if (side == CONTACT_BOTTOM && gb.y_max == L.y_max)
            C.y_max = gb.y_min;
        else if (side == CONTACT_TOP && gb.y_min == L.y_min)
            C.y_min = gb.y_max;
        else if (side == CONTACT_LEFT && gb.x_max == L.x_max)
            C.x_max = gb.x_min;
        else if (side == CONTACT_RIGHT && gb.x_min == L.x_min)
            C.x_min = gb.x_max;
    }
    if (gaps)
        mat__cont_free(gaps);
    if (st != 0)
        return TOV_TRACED(st);
    if (ngaps == 0 || C.x_min >= C.x_max || C.y_min >= C.y_max)
        return 0;

    // C is widened by 100 across the cut, so that its edges do not coincide with those of the
    // piece in the subtraction.
    long long cx0 = C.x_min, cy0 = C.y_min, cx1 = C.x_max, cy1 = C.y_max;
    if (side == CONTACT_BOTTOM || side == CONTACT_TOP)
        cx0 -= 100, cx1 += 100;
    else
        cy0 -= 100, cy1 += 100;
    mat_cont_struc *cpoly = nullptr, *rest = nullptr;
    TOV_TRY(mat__cont_limits2poly(mat_clamp(cx0), mat_clamp(cy0), mat_clamp(cx1), mat_clamp(cy1), &cpoly));
    st = diff_copies(piece, cpoly, &rest);
    mat__cont_free(cpoly);
    int nrest = 0;
    if (st == 0)
        st = count_polys(rest, &nrest);
    limits R;
    // The remainder has to be a single polygon for its box to describe the narrow part; with none
    // or several, L stands. In the example it is the neck above y 700.
    if (st == 0 && nrest == 1)
        st = mat__cont_get_cont_limits(rest, &R);
    if (rest)
        mat__cont_free(rest);
    if (st != 0)
        return TOV_TRACED(st);
    if (nrest != 1)
        return 0;
    // The remainder's box is stretched back to the contact side: the example ends as x 400 to 600,
    // y 0 to 1000, the neck carried down through the base.
    switch (side) {
    case CONTACT_BOTTOM:
        R.y_min = L.y_min;
        break;
    case CONTACT_TOP:
        R.y_max = L.y_max;
        break;
    case CONTACT_LEFT:
        R.x_min = L.x_min;
        break;
    default:
        R.x_max = L.x_max;
        break;
    }
    *out = R;
    return 0;
}

// Picks the box that stands for the pin. The pin's own box is used when the pin is more than 100
// away from the body, already fills its box or lies inside the enlarged body; otherwise the part
// outside the body decides, provided it is one polygon. output_limits is written just on success.
int mat__cont_edge_pin_approx(const mat_cont_struc *body_poly, const mat_cont_struc *pin_poly, int margin,
                              int enlarge, limits *output_limits)
{
    TOV_CHECK(TOV_PTR_OK(body_poly) && TOV_PTR_OK(pin_poly) && TOV_PTR_OK(output_limits),
              "((unsigned int)(body_poly) > 1000) && ((unsigned int)(pin_poly) > 1000) && "
              "((unsigned int)(output_limits) > 1000)",
              ERR_ARG);
    TOV_TRY(check_pin_polys(body_poly, pin_poly));
    limits P;
    TOV_TRY(mat__poly_get_limits(pin_poly, &P));

    shape sp = cont_shape(pin_poly), sb = cont_shape(body_poly);
    mat_dist rec;
    memset(&rec, 0, sizeof rec);
    TOV_TRY(mat__dist(&sp, &sb, &rec, DIST_MODE_FULL));
    if (!rec.intersect && rec.dist > 100) {
        *output_limits = P;
        return 0;
    }
    char fills;
    TOV_TRY(mat_cont_fills_box(&fills, pin_poly, margin));
    if (fills) {
        *output_limits = P;
        return 0;
    }
    mat_cont_struc *grown = nullptr;
    char ok;
    TOV_TRY(grown_copy(body_poly, enlarge, &grown, &ok));
    shape sg = cont_shape(grown);
    memset(&rec, 0, sizeof rec);
    int st = mat__dist(&sp, &sg, &rec, DIST_MODE_FULL);
    // sg borrows grown, so grown has to live until the distance call has returned.
    mat__cont_free(grown);
    if (st != 0)
        return TOV_TRACED(st);
    if (rec.inclusion == MAT_DIST_INC_1_IN_2) {
        *output_limits = P;
        return 0;
    }
    mat_cont_struc *piece = nullptr;
    TOV_TRY(diff_copies(pin_poly, body_poly, &piece));
    int npiece = 0;
    st = count_polys(piece, &npiece);
    // P is the fallback and stays when the subtraction leaves no polygon or several. With exactly
    // one, cut_piece replaces it by a box derived from that piece.
    limits out = P;
    if (st == 0 && npiece == 1)
        st = cut_piece(body_poly, piece, margin, &out);
    if (piece)
        mat__cont_free(piece);
    if (st != 0)
        return TOV_TRACED(st);
    *output_limits = out;
    return 0;
}
