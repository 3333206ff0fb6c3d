/*
 * mat_util_edge.cpp -- edges, comparisons, widening and lengthening of
 * single shapes.
 */
#include <math.h>
#include <stdlib.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/path/mat_util.h"
#include "mat/path/mat_util_int.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"

// Reads, reverses, compares, widens and lengthens single shapes. SEG and LINE are handled through
// one segment view and CURVE and ARC through one arc view, so most functions first branch on the
// type to choose the view. Widening is done in place by mat_util_widen; mat__util_thick_edge and
// mat__util_check_inclusion call it on copies, with contour payloads duplicated first because a
// contour is held by pointer. mat__util_compare_tol puts a box test in front of two inclusion
// tests, one in each direction. Nothing is kept between calls.
static bool util_is_edge(int type)
{
    return type == MAT_SHAPE_SEG || type == MAT_SHAPE_LINE || type == MAT_SHAPE_CURVE || type == MAT_SHAPE_ARC;
}

int mat__util_get_edge_pse(shape *shape, point **ps_p, point **pe_p)
{
    TOV_CHECK_PTR(shape, MAT_UTIL_ERR_ARG);
    point *ps, *pe;
    switch (shape->type) {
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_LINE:
        // Reading a LINE through s.seg relies on both records starting with the same ps and pe;
        // the arc case relies on the same for CURVE and ARC.
        ps = &shape->s.seg.ps;
        pe = &shape->s.seg.pe;
        break;
    case MAT_SHAPE_CURVE:
    case MAT_SHAPE_ARC:
        ps = &shape->s.curve.ps;
        pe = &shape->s.curve.pe;
        break;
    default:
        TOV_CHECK(0, "shape->type & 0", MAT_UTIL_ERR_ARG);
    }
    if (TOV_PTR_OK(ps_p))
        *ps_p = ps;
    if (TOV_PTR_OK(pe_p))
        *pe_p = pe;
    return 0;
}

int mat_util_edge_payload(shape *shape, mat_seg **seg_p, mat_curve **curve_p)
{
    TOV_CHECK(TOV_PTR_OK(shape) && TOV_PTR_OK(seg_p) && TOV_PTR_OK(curve_p),
              "shape != ((void *)0) && seg != ((void *)0) && curve != ((void *)0)", MAT_UTIL_ERR_ARG);
    *seg_p = nullptr;
    *curve_p = nullptr;
    if (shape->type == MAT_SHAPE_SEG || shape->type == MAT_SHAPE_LINE)
        *seg_p = &shape->s.seg;
    else if (shape->type == MAT_SHAPE_CURVE || shape->type == MAT_SHAPE_ARC)
        *curve_p = &shape->s.curve;
    return 0;
}

// For types other than edges the record is copied as it stands, so a CONT in `out` shares its
// payload with `edge` and only one of the two may free it.
int mat_util_bare_edge(const shape *edge, shape *out)
{
    TOV_CHECK_PTR(edge, MAT_UTIL_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_UTIL_ERR_ARG);
    // The input is copied first so that `edge` and `out` may be the same record; the memset below
    // would otherwise wipe it.
    const shape in = *edge;
    if (in.type == MAT_SHAPE_SEG || in.type == MAT_SHAPE_LINE) {
        memset(out, 0, sizeof(*out));
        out->type = MAT_SHAPE_SEG;
        out->s.seg = in.s.seg;
    } else if (in.type == MAT_SHAPE_CURVE || in.type == MAT_SHAPE_ARC) {
        memset(out, 0, sizeof(*out));
        out->type = MAT_SHAPE_CURVE;
        out->s.curve = in.s.curve;
    } else {
        *out = in;
    }
    return 0;
}

int mat_util_reverse_edge(shape *edge)
{
    TOV_CHECK_PTR(edge, MAT_UTIL_ERR_ARG);
    if (edge->type == MAT_SHAPE_SEG || edge->type == MAT_SHAPE_LINE) {
        const point t = edge->s.seg.ps;
        edge->s.seg.ps = edge->s.seg.pe;
        edge->s.seg.pe = t;
    } else if (edge->type == MAT_SHAPE_CURVE || edge->type == MAT_SHAPE_ARC) {
        const point t = edge->s.curve.ps;
        edge->s.curve.ps = edge->s.curve.pe;
        edge->s.curve.pe = t;
        // Swapping the ends alone would describe the rest of the circle: a counterclockwise
        // quarter from (1,0) to (0,1) would become the three-quarter arc from (0,1) to (1,0).
        // Toggling the direction keeps the same points.
        edge->s.curve.flags ^= MAT_CURVE_CW_BIT;
    }
    return 0;
}

int mat_util_edge_half_width(const shape *edge, int *r_p)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(r_p), "((unsigned int)(edge) > 1000)", MAT_UTIL_ERR_ARG);
    switch (edge->type) {
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_CURVE:
        *r_p = 0;
        return 0;
    case MAT_SHAPE_LINE:
        *r_p = MAT_W_GET_R(edge->s.line.w);
        return 0;
    case MAT_SHAPE_ARC:
        *r_p = MAT_W_GET_R(edge->s.arc.w);
        return 0;
    default:
        TOV_CHECK(0, "edge->type & 0", MAT_UTIL_ERR_ARG);
        return MAT_UTIL_ERR_ARG; /* not reached */
    }
}

static bool util_pt_eq(const point &a, const point &b) { return a.x == b.x && a.y == b.y; }

// Returns 0 for a match, like a comparison function. Bad pointers, differing types and shapes that
// are not edges count as different rather than as errors.
int mat_util_same_edge(const shape *a, const shape *b)
{
    if (!TOV_PTR_OK(a) || !TOV_PTR_OK(b) || a->type != b->type || !util_is_edge(a->type))
        return 1;
    if (a->type == MAT_SHAPE_SEG || a->type == MAT_SHAPE_LINE) {
        const mat_seg &s = a->s.seg, &t = b->s.seg;
        if (util_pt_eq(s.ps, t.ps) && util_pt_eq(s.pe, t.pe))
            return 0;
        return util_pt_eq(s.ps, t.pe) && util_pt_eq(s.pe, t.ps) ? 0 : 1;
    }
    const mat_curve &c = a->s.curve, &d = b->s.curve;
    // Arcs are compared in one direction only: an arc and its mat_util_reverse_edge result differ
    // in the cw bit and so count as different.
    if (!util_pt_eq(c.pc, d.pc) || MAT_CURVE_GET_CW(c.flags) != MAT_CURVE_GET_CW(d.flags))
        return 1;
    return util_pt_eq(c.ps, d.ps) && util_pt_eq(c.pe, d.pe) ? 0 : 1;
}

int mat__util_pntcmp_tol(const point *p1, const point *p2, int tol)
{
    TOV_CHECK(TOV_PTR_OK(p1) && TOV_PTR_OK(p2) && tol >= 0,
              "p1 != ((void *)0) && p2 != ((void *)0) && tol >= 0", MAT_UTIL_ERR_ARG);
    int res = 0;
    // The difference is taken in long long because coordinates far apart can overflow int. With
    // tol 5, (0,0) against (5,6) gives 2: x is just within, y is not.
    if (llabs((long long)p1->x - p2->x) > tol)
        res |= 1;
    if (llabs((long long)p1->y - p2->y) > tol)
        res |= 2;
    return res;
}

/* ---- widening ---- */

/* r + delta as a width word radius: 30101 when it leaves 0..INT_MAX/2,
 * except that a negative one sets *vanish when the caller gives it. */
static int util_grow_r(long long r, long long delta, int *out, bool *vanish)
{
    // With r = 3 and delta = -5 the sum is -2: a caller that passed vanish gets *vanish = true and
    // status 0, any other gets 30101. *out is not written on an error.
    const long long v = r + delta;
    if (v < 0 && vanish) {
        *vanish = true;
        *out = 0;
        return 0;
    }
    TOV_CHECK(v >= 0 && v <= INT_MAX / 2, "r >= 0", MAT_UTIL_ERR_ARG);
    *out = (int)v;
    return 0;
}

/* Widens `s` in place; *vanished is set when a CONT shrink left nothing. */
int mat_util_widen(shape *s, int width, int cap, bool *vanished, bool may_vanish)
{
    // Division truncates toward zero, so widths 5 and -5 give halves 2 and -2, and widths 1 and -1
    // leave radii unchanged.
    const int half = width / 2;
    int r;
    *vanished = false;
    // A null vanish turns a shrink below zero into an error instead of a reported disappearance.
    bool *vanish = may_vanish ? vanished : nullptr;
    switch (s->type) {
    case MAT_SHAPE_POINT: {
        TOV_TRY(util_grow_r(0, half, &r, vanish));
        // The point is saved before the clearing, since it lies in the same payload storage that
        // the circle is about to use.
        const point p = s->s.point;
        memset(&s->s, 0, sizeof(s->s));
        s->type = MAT_SHAPE_CIRCLE;
        s->s.circle.pc = p;
        s->s.circle.r = r;
        return 0;
    }
    case MAT_SHAPE_SEG:
        TOV_TRY(util_grow_r(0, half, &r, vanish));
        s->type = MAT_SHAPE_LINE;
        // Odd positive caps are square; 0, even and negative values, including -1, are round.
        s->s.line.w = MAT_W_MAKE(r, cap > 0 ? (cap & 1) : 0);
        return 0;
    case MAT_SHAPE_CURVE:
        TOV_TRY(util_grow_r(0, half, &r, vanish));
        s->type = MAT_SHAPE_ARC;
        s->s.arc.w = MAT_W_MAKE(r, cap > 0 ? (cap & 1) : 0);
        return 0;
    case MAT_SHAPE_LINE:
    case MAT_SHAPE_ARC: {
        uint32_t &w = s->type == MAT_SHAPE_LINE ? s->s.line.w : s->s.arc.w;
        // For r = 10 and width 8, cap -1 gives 14, while any other cap discards the old radius and
        // gives 4. A negative width with such a cap is therefore a negative radius, however wide
        // the stroke was.
        TOV_TRY(util_grow_r(cap == -1 ? MAT_W_GET_R(w) : 0, half, &r, vanish));
        w = MAT_W_MAKE(r, MAT_W_GET_CAP(w));
        return 0;
    }
    case MAT_SHAPE_CIRCLE:
        TOV_TRY(util_grow_r(s->s.circle.r, half, &r, vanish));
        s->s.circle.r = r;
        return 0;
    case MAT_SHAPE_SQUARE:
        TOV_TRY(util_grow_r(s->s.square.r, half, &r, vanish));
        s->s.square.r = r;
        return 0;
    case MAT_SHAPE_RECT: {
        mat_rect &rc = s->s.rect;
        // The sides grow by the full width but the corner moves by the truncated half, so an odd
        // unit falls on the upper sides: width 5 moves the low edges by 2 and the high edges by 3.
        const long long w = (long long)rc.w + width, h = (long long)rc.h + width;
        const long long x = (long long)rc.pll.x - half, y = (long long)rc.pll.y - half;
        // The rectangle keeps its old size here, so the caller must look at *vanished before using
        // it.
        if ((w < 0 || h < 0) && vanish) {
            *vanished = true;
            return 0;
        }
        // Bounds are checked on the long long values before the record is written, so a refused
        // rectangle is left unchanged. A width or height of exactly 0 is accepted.
        TOV_CHECK(w >= 0 && h >= 0 && w <= INT_MAX && h <= INT_MAX && x >= -INT_MAX && y >= -INT_MAX,
                  "w >= 0 && h >= 0", MAT_UTIL_ERR_ARG);
        rc.pll.x = (int)x;
        rc.pll.y = (int)y;
        rc.w = (int)w;
        rc.h = (int)h;
        return 0;
    }
    case MAT_SHAPE_CONT: {
        char ok = 0;
        const int st = mat__cont_enlarge(&s->s.cont, half, &ok);
        if (st != 0) {
            // The pointer is nulled after the free because the callers working on a copy free its
            // payload again in their own cleanup.
            mat__cont_free(s->s.cont);
            s->s.cont = nullptr;
            return TOV_TRACED(st);
        }
        if (!ok) {
            /* nothing left: an empty contour rather than the unchanged one */
            mat_cont_struc *empty = nullptr;
            // The empty contour is created before the old one is freed, so a failed creation
            // leaves `s` with a valid payload. Unlike the other types, a contour reports vanishing
            // even when may_vanish is false; mat__util_thick_edge ignores the flag and returns the
            // empty contour.
            TOV_TRY(mat__cont_create(2, &empty));
            mat__cont_free(s->s.cont);
            s->s.cont = empty;
            *vanished = true;
        }
        return 0;
    }
    default:
        TOV_CHECK(0, "edge->type & 0", MAT_UTIL_ERR_ARG);
        return MAT_UTIL_ERR_ARG; /* not reached */
    }
}

int mat__util_thick_edge(const shape *edge, shape *shape, int width, int cap)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(shape), "((unsigned int)(edge) > 1000) && ((unsigned int)(shape) > 1000)",
              MAT_UTIL_ERR_ARG);
    bool vanished;
    // In place there is no copy to fall back on: if enlarging a CONT fails, the caller's own
    // payload is freed and null.
    if (edge == shape)
        return mat_util_widen(shape, width, cap, &vanished, false);
    /* work on a copy so that a refused widening leaves `shape` as it was */
    struct shape work = *edge;
    // The copy needs its own payload, or widening it would change the contour of `edge`.
    if (work.type == MAT_SHAPE_CONT)
        TOV_TRY(mat__cont_dup(edge->s.cont, &work.s.cont));
    const int st = mat_util_widen(&work, width, cap, &vanished, false);
    if (st != 0) {
        if (work.type == MAT_SHAPE_CONT)
            mat__cont_free(work.s.cont);
        return TOV_TRACED(st);
    }
    // Reads the old content of `shape`, which must therefore be initialised: a stray CONT type
    // would free a stray pointer. The old payload goes only after the widening has succeeded.
    if (shape->type == MAT_SHAPE_CONT)
        mat__cont_free(shape->s.cont);
    *shape = work;
    return 0;
}

/* ---- lengthening ---- */

int mat__util_enlarge_edge(shape *shape, int end, double amount, int mode)
{
    TOV_CHECK_PTR(shape, MAT_UTIL_ERR_ARG);
    TOV_CHECK(end == 1 || end == 2, "end == 1 || end == 2", MAT_UTIL_ERR_ARG);
    // Tested before the type, so a zero amount gives 0 even for a shape that is not an edge.
    if (amount == 0.0)
        return 0;
    if (shape->type == MAT_SHAPE_SEG || shape->type == MAT_SHAPE_LINE) {
        mat_seg &sg = shape->s.seg;
        ext_struc ext;
        memset(&ext, 0, sizeof(ext));
        ext.type = mode;
        ext.dir = 1;
        ext.npoint = end;
        if (mode == 1)
            ext.ratio = amount;
        else
            ext.dist = mat_round(amount);
        point moved;
        TOV_TRY(mat__query_point_extr(&sg.ps, &sg.pe, &ext, &moved));
        (end == 1 ? sg.ps : sg.pe) = moved;
        return 0;
    }
    if (shape->type == MAT_SHAPE_CURVE || shape->type == MAT_SHAPE_ARC) {
        // All work is done on a copy, so a failed conversion leaves the shape untouched.
        mat_curve cv = shape->s.curve;
        double w = 0, ang = 0, sweep = 0;
        TOV_TRY(mat__trans_curve_representation(0, &cv, &w, &ang, &sweep));
        TOV_CHECK(w > 0, "w > 0", MAT_UTIL_ERR_ARG);
        // w is the diameter, so a length divided by w / 2 is an angle: with w = 200, an amount of
        // 50 adds 0.5 radians. The sign of the sweep carries the direction, and da must follow it
        // to lengthen rather than shorten.
        double da = mode == 0 ? amount * 2.0 / w : amount;
        if (sweep < 0)
            da = -da;
        double grown = sweep + da;
        // When the sweep is capped, da is cut to what was really added: a sweep of 6 with da = 1
        // stops at 2 pi, leaving da at about 0.283. The start correction below depends on this
        // value.
        if (fabs(grown) > 2.0 * M_PI) {
            grown = sweep < 0 ? -2.0 * M_PI : 2.0 * M_PI;
            da = grown - sweep;
        }
        // The arc is described by start angle and sweep. To lengthen at the start, the start angle
        // steps back by da, which holds the far end in place; for end 2 the larger sweep alone
        // moves the end.
        if (end == 1)
            ang -= da;
        sweep = grown;
        TOV_TRY(mat__trans_curve_representation(1, &cv, &w, &ang, &sweep));
        // Only the ends and flags are written back, so the centre and an ARC's width word keep
        // their values.
        shape->s.curve.ps = cv.ps;
        shape->s.curve.pe = cv.pe;
        shape->s.curve.flags = cv.flags;
        return 0;
    }
    TOV_CHECK(0, "shape->type & 0", MAT_UTIL_ERR_ARG);
    return MAT_UTIL_ERR_ARG; /* not reached */
}

/* ---- inclusion and comparison ---- */

int mat__util_check_inclusion(const shape *shp, const shape *other, int tol, int *inside_p)
{
    TOV_CHECK(TOV_PTR_OK(shp) && TOV_PTR_OK(other) && TOV_PTR_OK(inside_p),
              "((unsigned int)(shape) > 1000) && ((unsigned int)(other) > 1000)", MAT_UTIL_ERR_ARG);
    *inside_p = 0;
    shape copy = *shp;
    if (copy.type == MAT_SHAPE_CONT)
        TOV_TRY(mat__cont_dup(shp->s.cont, &copy.s.cont));
    bool vanished = false;
    // Cap -1 adds to a stroke's own radius instead of replacing it. Allowing the shape to vanish
    // makes an excessive shrink answer "not inside" rather than fail.
    int st = mat_util_widen(&copy, tol, -1, &vanished, true);
    if (st == 0 && !vanished) {
        mat_dist d;
        memset(&d, 0, sizeof(d));
        d.dist = 0;
        st = mat__dist(&copy, other, &d, DIST_MODE_FULL_BOUND);
        // The widened copy is shape 1 and `other` is shape 2. A tol of 10 asks whether `other`
        // lies in the copy grown by 5; -10 asks whether the copy shrunk by 5 lies in `other`.
        if (st == 0)
            *inside_p = tol >= 0 ? d.inclusion == MAT_DIST_INC_2_IN_1 : d.inclusion == MAT_DIST_INC_1_IN_2;
    }
    if (copy.type == MAT_SHAPE_CONT)
        mat__cont_free(copy.s.cont);
    return TOV_TRACED(st);
}

int mat__util_compare_tol(const shape *shape1, const shape *shape2, int tol, int *same_p)
{
    TOV_CHECK(TOV_PTR_OK(shape1) && TOV_PTR_OK(shape2) && TOV_PTR_OK(same_p),
              "((unsigned int)(shape1) > 1000) && ((unsigned int)(shape2) > 1000)", MAT_UTIL_ERR_ARG);
    *same_p = 0;
    limits b1, b2;
    TOV_TRY(mat__trans_shape_limits(shape1, &b1));
    TOV_TRY(mat__trans_shape_limits(shape2, &b2));
    const long long t = tol;
    // The cheap box test comes first and avoids duplicating contours for shapes that clearly
    // differ.
    if (llabs((long long)b1.x_min - b2.x_min) > t || llabs((long long)b1.y_min - b2.y_min) > t ||
        llabs((long long)b1.x_max - b2.x_max) > t || llabs((long long)b1.y_max - b2.y_max) > t)
        return 0;
    const int atol = tol < 0 ? -tol : tol;
    int in = 0;
    // This is stricter than the box test, as each side gains only half of tol. With tol 10,
    // rectangles ending at x = 100 and x = 108 pass the box test, but the first grows only to 105
    // and does not contain the second.
    TOV_TRY(mat__util_check_inclusion(shape1, shape2, atol, &in));
    // Run only when the first direction holds. It overwrites `in`, which therefore ends up 1 only
    // if both directions hold.
    if (in)
        TOV_TRY(mat__util_check_inclusion(shape2, shape1, atol, &in));
    *same_p = in;
    return 0;
}
