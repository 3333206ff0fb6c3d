/*
 * mat_int_box.h -- the coarse boxes with which the intersection routines
 * reject a pair before any outline is built (internal, C++).
 *
 * Every box is closed and held in 64 bits, so that far sides of shapes near
 * the int limits (pc + r, pll + w, an arc's reach) cannot overflow; two
 * boxes that only touch meet.
 */
#ifndef MAT_INT_BOX_H
#define MAT_INT_BOX_H

#include <math.h>
#include <stdlib.h>

#include "mat/mat_types.h"

struct mat_int_box {
    long long x0, y0, x1, y1;
};

static inline int mat_int_boxes_meet(const mat_int_box &a, const mat_int_box &b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

static inline mat_int_box mat_int_box_around(const point &c, long long half)
{
    return mat_int_box{(long long)c.x - half, (long long)c.y - half, (long long)c.x + half, (long long)c.y + half};
}

/* SEG: the box of its two ends. */
static inline mat_int_box mat_int_seg_box(const mat_seg *s)
{
    return mat_int_box{s->ps.x < s->pe.x ? s->ps.x : s->pe.x, s->ps.y < s->pe.y ? s->ps.y : s->pe.y,
                       s->ps.x > s->pe.x ? s->ps.x : s->pe.x, s->ps.y > s->pe.y ? s->ps.y : s->pe.y};
}

/* CURVE (shape or contour edge): the square around the centre whose half
 * side is the smaller of the two ends' taxicab distances from it, plus 2. */
static inline mat_int_box mat_int_curve_box(const mat_curve *c)
{
    long long ds = llabs((long long)c->ps.x - c->pc.x) + llabs((long long)c->ps.y - c->pc.y);
    long long de = llabs((long long)c->pe.x - c->pc.x) + llabs((long long)c->pe.y - c->pc.y);
    return mat_int_box_around(c->pc, (ds < de ? ds : de) + 2);
}

/* LINE: the axis box grown by r (round cap) or by 1.42 r truncated (square
 * cap, which reaches past the corners of the axis box). */
static inline mat_int_box mat_int_line_box(const mat_line *l)
{
    long long r = MAT_W_GET_R(l->w);
    long long f = MAT_W_GET_CAP(l->w) == MAT_CAP_SQUARE ? (long long)((double)r * 1.42) : r;
    mat_int_box b = mat_int_seg_box(&l->seg);
    return mat_int_box{b.x0 - f, b.y0 - f, b.x1 + f, b.y1 + f};
}

/* CIRCLE and SQUARE: the centre plus or minus r. */
static inline mat_int_box mat_int_circle_box(const mat_circle *c) { return mat_int_box_around(c->pc, c->r); }
static inline mat_int_box mat_int_square_box(const mat_square *s) { return mat_int_box_around(s->pc, s->r); }

/* RECT: from the lower-left corner to the corner plus (w, h). */
static inline mat_int_box mat_int_rect_box(const mat_rect *r)
{
    return mat_int_box{r->pll.x, r->pll.y, (long long)r->pll.x + r->w, (long long)r->pll.y + r->h};
}

/* ARC: the square around the centre whose half side is the half width plus
 * the radius |ps - pc| rounded half away from zero. */
static inline mat_int_box mat_int_arc_box(const mat_arc *a)
{
    double radius = hypot((double)a->ps.x - a->pc.x, (double)a->ps.y - a->pc.y);
    return mat_int_box_around(a->pc, (long long)MAT_W_GET_R(a->w) + (long long)floor(radius + 0.5));
}

/* A contour's LIM box (the empty box meets nothing). */
static inline mat_int_box mat_int_limits_box(const limits *l)
{
    return mat_int_box{l->x_min, l->y_min, l->x_max, l->y_max};
}

#endif
