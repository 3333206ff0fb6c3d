/*
 * mat_cop_reach.cpp -- the reach of an operand graph (mat_cop_reach.h).
 */
#include <math.h>

#include "mat/boolean/mat_cop_reach.h"

namespace {

thread_local int literal_mode = 0;
thread_local long long skipped = 0;

const double M = MAT_COP_REACH;

/* fmin and fmax without the library call: the same values, NaN operands
 * included; only the sign of a zero may differ, and every value here
 * goes into comparisons and sums with the reach, where the two zeros
 * act alike. */
inline double min_of(double a, double b)
{
    return (a < b || b != b) ? a : b;
}
inline double max_of(double a, double b)
{
    return (a > b || b != b) ? a : b;
}

/* Widens strip s's x range to take [x0, x1]. */
inline void take(mat_cop_reach *r, int s, double x0, double x1)
{
    if (x0 < r->lo[s])
        r->lo[s] = x0;
    if (x1 > r->hi[s])
        r->hi[s] = x1;
}

/* x of segment e at height y, y within its y range. */
inline double seg_x(const local_edge *e, double y)
{
    const dpt *a = &e->curve.ps, *b = &e->curve.pe;
    if (y <= min_of(a->y, b->y))
        return a->y <= b->y ? a->x : b->x;
    if (y >= max_of(a->y, b->y))
        return a->y >= b->y ? a->x : b->x;
    return a->x + (b->x - a->x) * ((y - a->y) / (b->y - a->y));
}

/* Edge e in every strip whose widened height it meets: an arc by its box,
 * a segment by its x over the part of its height in that band. */
void take_edge(mat_cop_reach *r, const local_edge *e, double h)
{
    const dlimits *l = &e->limits;
    const int s0 = mat_cop_reach_strip(r, l->y_min - M), s1 = mat_cop_reach_strip(r, l->y_max + M);
    const bool level = !(l->y_max > l->y_min);
    for (int s = s0; s <= s1; s++) {
        if (e->type != MAT_CONT_TYPE_SEG || level) {
            take(r, s, l->x_min, l->x_max);
            continue;
        }
        /* the strip's band, widened by M, cut to the segment's height */
        const double b0 = max_of(r->y0 + h * s - M, l->y_min), b1 = min_of(r->y0 + h * (s + 1) + M, l->y_max);
        if (s == s0 || s == s1 || !(b0 <= b1)) {
            /* the end strips (clamped heights): the whole box is safe */
            take(r, s, l->x_min, l->x_max);
            continue;
        }
        const double xa = seg_x(e, b0), xb = seg_x(e, b1);
        take(r, s, min_of(xa, xb), max_of(xa, xb));
    }
}

} // namespace

void mat_cop_reach_build(mat_cop_reach *r, const g_cont *g, const local_edges_control *pool)
{
    r->k = 0;
    r->closed = false;
    if (literal_mode == 1 || g->first == -1)
        return;
    const dlimits *box = &g->limits;
    const double height = box->y_max - box->y_min;
    if (!isfinite(height) || !isfinite(box->x_min) || !isfinite(box->x_max) || !(height >= MAT_COP_REACH_MIN_H))
        return;
    int k = (int)(height / (MAT_COP_REACH_MIN_H / 2.0));
    k = k > MAT_COP_REACH_STRIPS ? MAT_COP_REACH_STRIPS : (k < 1 ? 1 : k);
    const double h = height / k;
    r->y0 = box->y_min;
    r->inv_h = 1.0 / h;
    r->k = k;
    for (int s = 0; s < k; s++) {
        r->lo[s] = HUGE_VAL;
        r->hi[s] = -HUGE_VAL;
    }
    /* every edge, and whether the chain runs in closed loops (each edge
     * ends where the next starts, or where its loop started) */
    const int alloc_local_edges = *pool->num_alloc;
    bool closed = true;
    int loop_first = g->first, count = 0;
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
        if (i < 0 || i >= alloc_local_edges || ++count > g->num) {
            r->k = 0;
            return;
        }
        const local_edge *e = mat_cop_edge_at(pool, i);
        if (!(e->limits.x_min <= e->limits.x_max && e->limits.y_min <= e->limits.y_max)) {
            r->k = 0;
            return;
        }
        take_edge(r, e, h);
        const int next = e->next;
        const dpt *back = &mat_cop_edge_at(pool, loop_first)->curve.ps;
        if (next >= 0 && next < alloc_local_edges && mat_cop_same(&e->curve.pe, &mat_cop_edge_at(pool, next)->curve.ps))
            continue;
        if (!mat_cop_same(&e->curve.pe, back))
            closed = false;
        loop_first = next;
    }
    for (int s = 0; s < k; s++) {
        r->lo[s] -= M;
        r->hi[s] += M;
    }
    r->closed = closed;
}

void mat_cop_set_reach_mode(int literal)
{
    literal_mode = literal;
}
int mat_cop_reach_literal(void)
{
    return literal_mode;
}
long long mat_cop_reach_skipped(void)
{
    return skipped;
}
void mat_cop_count_reach_skip(void)
{
    skipped++;
}
void mat_cop_count_reach_skips(long long n)
{
    skipped += n;
}
