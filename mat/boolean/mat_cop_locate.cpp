/*
 * mat_cop_locate.cpp -- where a point lies against an edge graph, and the
 * location pass that gives the vertices of one graph their values against
 * the other.
 *
 * A point is located by the parity of the crossings of a ray toward +x.
 * Vertices on the ray are counted half-open: a segment counts when the ray
 * runs above its lower end and not above its upper end (both with the
 * 1e-6 tolerance), and an arc counts the end from which it runs downward
 * (end code 3 of the arc query) and its top when that is an end.  So a ray
 * through a vertex counts it once or twice, never flipping the parity.
 *
 * Sloped segments are tested from an end point, exactly: the point is on
 * the line when |(y - ys) dx - (x - xs) dy| < 1e-6 max(|dx|, |dy|), and the line lies
 * to the right when its x at the point's height exceeds x + 1e-6.  An arc's
 * crossings are x_c +- sqrt((r - |dy|)(r + |dy|)) in centre-relative form.
 */
#include <math.h>
#include <string.h>

#include <new>
#include <vector>

#include "mat/boolean/mat_cop_box_walk.h"
#include "mat/boolean/mat_cop_exact.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/boolean/mat_cop_reach.h"
#include "mat/boolean/mat_cop_slabs.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/boolean/mat_cop_xp.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"

#define ERR_ARG MAT_COP_ERR_ARG

static const double C = MAT_COP_EPS;

/* Result of testing one edge: a number of crossings, or the boundary. */
#define ON_BOUNDARY (-1)

/* ------------------------------------------------------------------ */
/* one edge                                                             */
/* ------------------------------------------------------------------ */

/* Whether the edge tests first try their double filters (test hook). */
static thread_local bool ray_filters_on = true;

void mat_cop_set_ray_filters(int on)
{
    ray_filters_on = on != 0;
}

/* sloped_test's answer when doubles decide it, else -2.  With the exact
 * D = (y - ys) dx - (x - xs) dy and band c |dy| (steep) or c |dx|, the
 * point is on the line when |D| < band, and otherwise crosses when
 * S = D - c dy has the sign of dy (S is the expression of the exact side
 * test, expanded).  Computed in doubles, each of the differences and
 * products is off by at most u = 2^-53 of itself, so |Dd - D| stays below
 * (3u + O(u^2)) (|p1| + |p2|) plus u |Dd| for the last difference: under
 * errD = 8u (|p1| + |p2|); the band and c dy, two roundings each, are off
 * by under 4u of themselves.  A gap (|Dd| - band, or Sd) larger than twice
 * the sum of these bounds keeps its sign through the errors and its own
 * rounding.  An answer on the line (or undecided) is left to the exact
 * test: the boundary point comes from there. */
static int sloped_filter(const local_edge *e, double x, double y, bool steep)
{
    const dpt a = e->curve.ps, b = e->curve.pe;
    const double u = MAT_COP_XP_U, tiny = 0x1p-900; /* tiny: keeps a bound from underflowing to zero */
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p1 = (y - a.y) * dx, p2 = (x - a.x) * dy;
    const double d = p1 - p2;
    const double err_d = 8.0 * u * (fabs(p1) + fabs(p2)) + tiny;
    const double band = steep ? C * fabs(dy) : C * fabs(dx);
    const double gap = fabs(d) - band;
    if (!(gap > 2.0 * (err_d + 4.0 * u * band)))
        return -2;
    const double c_dy = C * dy;
    const double side = d - c_dy;
    if (!(fabs(side) > 2.0 * (err_d + 4.0 * u * fabs(c_dy))))
        return -2;
    return (side > 0.0) == (dy > 0.0) ? 1 : 0;
}

/* A sloped segment against the point: ON_BOUNDARY, 1 (crossing to the
 * right) or 0.  *bp gets the boundary point. */
static int sloped_test(const local_edge *e, double x, double y, dpt *bp)
{
    const dpt a = e->curve.ps, b = e->curve.pe;
    /* D = (y - ys) dx - (x - xs) dy; on the line when |D| < c |dx| */
    auto d = [&](auto z) {
        using T = decltype(z);
        return (T(y) - T(a.y)) * (T(b.x) - T(a.x)) - (T(x) - T(a.x)) * (T(b.y) - T(a.y));
    };
    /* The band is measured along the axis the line runs across: |D| < c |dy|
     * holds where the line's x at the point's height lies within 1e-6 of
     * x.  A steep line measured vertically would leave points just left of
     * it neither on it nor crossed by the ray (which counts a crossing only
     * beyond x + 1e-6), and they would be located as if right of it. */
    const bool steep = fabs(b.y - a.y) > fabs(b.x - a.x);
    if (ray_filters_on) {
        const int t = sloped_filter(e, x, y, steep);
        if (t != -2)
            return t;
    }
    const double sdx = (b.x - a.x) > 0.0 ? 1.0 : -1.0, sgn_dy = (b.y - a.y) > 0.0 ? 1.0 : -1.0;
    auto c_band = [&](auto z) {
        using T = decltype(z);
        return steep ? T(C) * (T(b.y) - T(a.y)) * T(sgn_dy) : T(C) * (T(b.x) - T(a.x)) * T(sdx);
    };
    if (mat_cop_xsign([&](auto z) { return c_band(z) - d(z); }) > 0 &&
        mat_cop_xsign([&](auto z) { return c_band(z) + d(z); }) > 0) {
        const long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
        if (steep) {
            /* (the line's x at y, y), from the nearer end */
            const dpt *n = fabs(y - a.y) <= fabs(y - b.y) ? &a : &b;
            bp->x = (double)((long double)n->x + ((long double)y - n->y) * dx / dy);
            bp->y = y;
            return ON_BOUNDARY;
        }
        /* (x, the line's y at x), from the nearer end */
        const dpt *n = fabs(x - a.x) <= fabs(x - b.x) ? &a : &b;
        bp->x = x;
        bp->y = (double)((long double)n->y + ((long double)x - n->x) * dy / dx);
        return ON_BOUNDARY;
    }
    /* x_at(y) - x > c  <=>  ((xs - x - c) dy + (y - ys) dx) / dy > 0 */
    const int s = mat_cop_xsign([&](auto z) {
        using T = decltype(z);
        return (T(a.x) - T(x) - T(C)) * (T(b.y) - T(a.y)) + (T(y) - T(a.y)) * (T(b.x) - T(a.x));
    });
    const int sdy = (b.y - a.y) > 0.0 ? 1 : -1;
    return s * sdy > 0 ? 1 : 0;
}

/* A segment whose box holds the point's x (within 1e-6). */
static int segment_test(const local_edge *e, double x, double y, dpt *bp)
{
    const dlimits *l = &e->limits;
    if (fabs(y - l->y_min) <= C) {
        const dpt q = {x, y};
        if (mat_cop_near(&q, &e->curve.ps)) {
            *bp = e->curve.ps;
            return ON_BOUNDARY;
        }
        if (mat_cop_near(&q, &e->curve.pe)) {
            *bp = e->curve.pe;
            return ON_BOUNDARY;
        }
        if (fabs(y - l->y_max) <= C) { /* horizontal there */
            *bp = q;
            return ON_BOUNDARY;
        }
        return 0;
    }
    switch (mat_cop_ornt(e)) {
    case MAT_COP_ORNT_VERTICAL: {
        const dpt *top = e->curve.ps.y >= e->curve.pe.y ? &e->curve.ps : &e->curve.pe;
        if (fabs(y - l->y_max) <= C) {
            *bp = *top;
        } else {
            const dpt *a = &e->curve.ps, *b = &e->curve.pe;
            bp->x = a->x + (y - a->y) * (b->x - a->x) / (b->y - a->y);
            bp->y = y;
        }
        return ON_BOUNDARY;
    }
    case MAT_COP_ORNT_HORIZONTAL:
        return 0;
    default:
        return sloped_test(e, x, y, bp);
    }
}

/* One candidate crossing (cx, y) of an arc: ON_BOUNDARY when within 1e-6
 * of the point's x and on the arc, 1 when more than 1e-6 to its right and
 * the arc counts it (inside, or the end it leaves downward), else 0. */
static int arc_candidate(const local_edge *e, double cx, double x, double y, dpt *bp, int *status)
{
    const dpt q = {cx, y};
    int in = 0;
    *status = mat__query_dpt_in_dcurve(&q, &e->curve, &in);
    if (*status != 0)
        return 0;
    if (fabs(cx - x) <= C) {
        if (in == 0)
            return 0;
        if (in != 1 && mat_cop_near(&q, &e->curve.ps))
            *bp = e->curve.ps;
        else if (in != 1 && mat_cop_near(&q, &e->curve.pe))
            *bp = e->curve.pe;
        else
            *bp = q;
        return ON_BOUNDARY;
    }
    if (cx - x > C)
        return (in == 1 || in == 3) ? 1 : 0;
    return 0;
}

/* False only when fabs(hypot(dx, dy) - r) <= C surely fails.  The square
 * root of the rounded sum of squares lies within 2.0001u of the exact
 * distance h (u = 2^-53), hypot within an ulp of it; the test passing
 * would put |sqrt - r| within about C (1 + 2u) + 4u h, far inside the
 * margin C 2^-40 + 32u (sqrt + |r|) even with its own roundings, which
 * leaves room for a hypot off by many ulps.  An overflow or a NaN
 * answers true. */
static inline bool maybe_on_circle(double dx, double dy, double r)
{
    const double s = sqrt(dx * dx + dy * dy);
    return !(fabs(s - r) > C * (1.0 + 0x1p-40) + 0x1p-48 * (s + fabs(r)));
}

/* An arc whose box holds the point's x (within 1e-6), or one entirely to
 * the right with an end level with the point. */
static int arc_test(const local_edge *e, double x, double y, dpt *bp, int *status)
{
    *status = 0;
    const dpt *ps = &e->curve.ps, *pe = &e->curve.pe, *pc = &e->curve.pc;
    const double r = e->cons.curve.r;
    const double dy = y - pc->y;
    const bool level_s = fabs(ps->y - y) <= C, level_e = fabs(pe->y - y) <= C;
    const bool one_point = mat_cop_near(ps, pe); /* a full circle has one end */
    /* A point within 1e-6 of the circle and within the sweep is on the
     * arc, as the other tests of the engine take it.  Near the top or
     * bottom of the circle the ray's crossings move fast with the
     * radius, and the point may lie far beside them although on it. */
    if ((!ray_filters_on || maybe_on_circle(x - pc->x, dy, r)) && fabs(hypot(x - pc->x, dy) - r) <= C) {
        const dpt q = {x, y};
        int in = 0;
        *status = mat__query_dpt_in_dcurve(&q, &e->curve, &in);
        if (*status != 0)
            return 0;
        if (in != 0) {
            if (mat_cop_near(&q, ps))
                *bp = *ps;
            else if (mat_cop_near(&q, pe))
                *bp = *pe;
            else
                *bp = q;
            return ON_BOUNDARY;
        }
    }
    double c1, c2;
    if (level_s && level_e && !one_point) {
        c1 = ps->x;
        c2 = pe->x;
    } else if (level_s) {
        c1 = ps->x;
        c2 = 2.0 * pc->x - ps->x;
    } else if (level_e) {
        c1 = pe->x;
        c2 = 2.0 * pc->x - pe->x;
    } else if (fabs(dy) >= r) { /* (r - |dy|)(r + |dy|) <= 0: the line misses or touches */
        c1 = c2 = pc->x;
    } else {
        const double ady = fabs(dy);
        const double h = sqrt((r - ady) * (r + ady));
        c1 = pc->x + h;
        c2 = pc->x - h;
    }
    const double hi = c1 >= c2 ? c1 : c2, lo = c1 >= c2 ? c2 : c1;
    int t = arc_candidate(e, hi, x, y, bp, status);
    if (*status != 0 || t == ON_BOUNDARY)
        return t;
    if (hi == lo) {
        /* a tangent: it counts once where the arc ends at its top */
        return (dy > C && (level_s || level_e) && hi - x > C) ? 1 : 0;
    }
    int count = t;
    if (!(x - lo > C)) {
        t = arc_candidate(e, lo, x, y, bp, status);
        if (*status != 0 || t == ON_BOUNDARY)
            return t;
        count += t;
    }
    return count;
}

/* edge_test for an edge not moved whose box, widened by 1e-6, meets the
 * ray.  Kept out of line so that the front stays small where it is
 * inlined. */
__attribute__((noinline)) static int edge_test_near(const local_edge *e, double x, double y, dpt *bp, int *status)
{
    const dlimits *l = &e->limits;
    if (l->x_min - x > C) {
        /* entirely to the right */
        if (e->type != MAT_CONT_TYPE_CURVE)
            return (y - l->y_min > C && y - l->y_max <= C) ? 1 : 0;
        const double ys = e->curve.ps.y, ye = e->curve.pe.y;
        const bool ns = fabs(ys - y) <= C, ne = fabs(ye - y) <= C;
        if (ns && ne)
            return 0;
        if (!ns && !ne)
            return ((ys > y) != (ye > y)) ? 1 : 0;
        return arc_test(e, x, y, bp, status);
    }
    if (e->type == MAT_CONT_TYPE_CURVE)
        return arc_test(e, x, y, bp, status);
    return segment_test(e, x, y, bp);
}

/* Crossings of the ray from (x, y) with edge e, or ON_BOUNDARY.  Most
 * edges a ray is tested against miss its height: they are answered
 * inline, and the height first. */
static inline int edge_test(const local_edge *e, double x, double y, dpt *bp, int *status)
{
    *status = 0;
    const dlimits *l = &e->limits;
    if (y - l->y_max > C || l->y_min - y > C || x - l->x_max > C || mat_cop_moved(e))
        return 0;
    return edge_test_near(e, x, y, bp, status);
}

/* ------------------------------------------------------------------ */
/* point location                                                       */
/* ------------------------------------------------------------------ */

int mat_cop_ray_edge_test(const local_edge *e, double x, double y, dpt *bp, int *status)
{
    return edge_test(e, x, y, bp, status);
}

/* A ray's answer before the boundary edge, if any, is split. */
struct ray_answer {
    char bv;
    int hit;
    dpt bp;
};

/* One edge of a slab ray: false when the chain walk must answer (a
 * failed test, a bad index); *stop at a boundary edge. */
static bool slab_ray_edge(const local_edges_control *pool, int i, double x, double y, ray_answer *ans, int *crossings,
                          bool *stop)
{
    if (i < 0 || i >= *pool->num_alloc)
        return false;
    int st = 0;
    const int t = edge_test(mat_cop_edge_at(pool, i), x, y, &ans->bp, &st);
    if (st != 0)
        return false;
    if (t == ON_BOUNDARY) {
        ans->hit = i;
        *stop = true;
        return true;
    }
    *crossings += t;
    return true;
}

/* The chain walk's answer from the edges of the slab holding y and those
 * appended since the table was built, in chain order: every other edge
 * misses the ray's height, so it neither crosses nor stops the ray and
 * its test has no failure.  False when the chain walk must answer. */
static bool slab_ray(const mat_cop_slabs *t, double x, double y, ray_answer *ans)
{
    const local_edges_control *pool = &mat_cop_eng()->pool;
    int crossings = 0;
    bool stop = false;
    ans->hit = -1;
    const int s = mat_cop_slab_of(t, y);
    for (int j = t->start[s]; j < t->start[s + 1] && !stop; j++)
        if (!slab_ray_edge(pool, t->edge[t->rank[j]], x, y, ans, &crossings, &stop))
            return false;
    for (int i = mat_cop_edge_at(pool, t->last)->next; i != -1 && !stop; i = mat_cop_edge_at(pool, i)->next)
        if (!slab_ray_edge(pool, i, x, y, ans, &crossings, &stop))
            return false;
    ans->bv = ans->hit >= 0 ? MAT_COP_BV_BOUNDARY : ((crossings & 1) ? MAT_COP_BV_IN : MAT_COP_BV_OUT);
    mat_cop_count_slab_ray();
    if (t->has_arc)
        mat_cop_count_slab_arc_use();
    return true;
}

/* Whether table t may answer for a point at (x, y): a point off the
 * number line compares with no edge's range, so the chain walk tests it
 * against every edge. */
static inline bool slabs_serve(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool, double x, double y)
{
    return t != nullptr && isfinite(x) && isfinite(y) && mat_cop_slabs_fresh(t, g, pool);
}

/* The ray through every box-index hit up to the border (or every edge of
 * a graph without an index), stopping at the first boundary edge. */
static int whole_ray(g_cont *g, double x, double y, ray_answer *ans)
{
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    const int alloc_local_edges = *pool->num_alloc;
    int crossings = 0, st = 0;
    ans->hit = -1;
    if (g->index_id >= 0) {
        ind_list *hits = &eng->hits;
        TOV_TRY(tov__2d_find(g->index_id, mat_cop_cell_lo(x), mat_cop_cell_lo(y), 32767, mat_cop_cell_hi(y), 0,
                             hits));
        for (int h = 0; h < hits->num; h++) {
            const int i = hits->ind[h];
            TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
            const int t = edge_test(mat_cop_edge_at(pool, i), x, y, &ans->bp, &st);
            TOV_TRY(st);
            if (t == ON_BOUNDARY) {
                ans->hit = i;
                break;
            }
            crossings += t;
        }
    } else {
        mat_cop_slabs *t = mat_cop_slabs_ready(g, pool);
        if (slabs_serve(t, g, pool, x, y) && slab_ray(t, x, y, ans))
            return 0;
        for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
            TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
            const int t = edge_test(mat_cop_edge_at(pool, i), x, y, &ans->bp, &st);
            TOV_TRY(st);
            if (t == ON_BOUNDARY) {
                ans->hit = i;
                break;
            }
            crossings += t;
        }
    }
    ans->bv = ans->hit >= 0 ? MAT_COP_BV_BOUNDARY : ((crossings & 1) ? MAT_COP_BV_IN : MAT_COP_BV_OUT);
    return 0;
}

/* The same answer from the edges of the block the ray starts in and the
 * far crossings of the cache (mat_cop_rays.h).  The block's edges are its
 * kept start list, or the box index's hits in the find-start mode or when
 * the list cannot be made; edges starting in a later block are counted by
 * the cache.  Neither the list nor the hits come in the whole ray's order,
 * and the answer does not depend on it: every boundary edge lies in the
 * block (none further right), and when it holds more than one the index
 * tells which of them the whole ray's find reports first (up to 8 of them;
 * with more, and whenever the cache cannot answer, *ok is 0).  A point
 * that only needs in, out or boundary (need_edge false) takes any boundary
 * edge. */
static int cached_ray(g_cont *g, double x, double y, bool need_edge, ray_answer *ans, int *ok)
{
    *ok = 0;
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    const int alloc_local_edges = *pool->num_alloc;
    const int b0 = mat_cop_cell_hi(x) >> MAT_COP_RAY_BLOCK_SHIFT;
    const mat_cop_ray_start *starts = nullptr;
    int num_starts = 0, listed = 0;
    if (mat_cop_ray_mode() != MAT_COP_RAYS_FIND_START)
        TOV_TRY(mat_cop_rays_start_edges(g, x, y, b0, &starts, &num_starts, &listed));
    ind_list *hits = &eng->hits;
    if (listed) {
        /* the index as the find would leave it: the folds, and so the
         * order of later finds, must not depend on the ray mode */
        if (tov_2d_enter_find_mode(g->index_id) != 0)
            return 0;
    } else {
        const int last_col = ((b0 + 1) << MAT_COP_RAY_BLOCK_SHIFT) - 1;
        if (tov_2d_find_unordered(g->index_id, mat_cop_cell_lo(x), mat_cop_cell_lo(y), last_col, mat_cop_cell_hi(y),
                                  hits) != 0)
            return 0;
    }
    const int num = listed ? num_starts : hits->num;
    int crossings = 0, boundaries = 0, st = 0;
    /* the boundary edges, when the caller needs the one the whole ray
     * meets first */
    const int MAX_CANDIDATES = 8;
    int candidate[MAX_CANDIDATES];
    dpt candidate_bp[MAX_CANDIDATES];
    ans->hit = -1;
    for (int h = 0; h < num; h++) {
        if (listed && x - starts[h].x_max > C)
            break; /* this edge and the rest end left of the ray */
        if (listed && (y - starts[h].y_max > C || starts[h].y_min - y > C))
            continue; /* misses the ray's height, as edge_test finds */
        const int i = listed ? starts[h].edge : hits->ind[h];
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        const local_edge *e = mat_cop_edge_at(pool, i);
        if ((mat_cop_cell_lo(e->limits.x_min) >> MAT_COP_RAY_BLOCK_SHIFT) > b0)
            continue; /* counted with its block by the cache */
        dpt bp;
        const int t = edge_test(e, x, y, &bp, &st);
        if (st != 0)
            return 0;
        if (t == ON_BOUNDARY) {
            if (boundaries == MAX_CANDIDATES && need_edge)
                return 0;
            if (boundaries < MAX_CANDIDATES) {
                candidate[boundaries] = i;
                candidate_bp[boundaries] = bp;
            }
            boundaries++;
            if (ans->hit < 0) {
                ans->hit = i;
                ans->bp = bp;
            }
            continue;
        }
        crossings += t;
    }
    if (ans->hit >= 0 && boundaries > 1 && need_edge) {
        /* The whole ray stops at the boundary edge its find reports first:
         * every edge it meets before that one has been tested here without
         * a failure, the block's edges above and the far ones (only arcs
         * with an end level with the ray can fail) by the far parity. */
        int far = 0, far_ok = 0;
        TOV_TRY(mat_cop_rays_far_parity(g, x, y, b0, &far, &far_ok));
        if (!far_ok)
            return 0;
        int first = -1;
        if (tov_2d_find_first_of(g->index_id, mat_cop_cell_lo(x), mat_cop_cell_lo(y), 32767, mat_cop_cell_hi(y),
                                 candidate, boundaries, hits, &first) != 0)
            return 0;
        ans->hit = -1;
        for (int c = 0; c < boundaries; c++)
            if (candidate[c] == first) {
                ans->hit = first;
                ans->bp = candidate_bp[c];
            }
        if (ans->hit < 0)
            return 0;
        mat_cop_count_ray_ordered();
    }
    if (ans->hit >= 0) {
        ans->bv = MAT_COP_BV_BOUNDARY;
        *ok = 1;
        return 0;
    }
    int far = 0, far_ok = 0;
    TOV_TRY(mat_cop_rays_far_parity(g, x, y, b0, &far, &far_ok));
    if (!far_ok)
        return 0;
    ans->bv = ((crossings + far) & 1) ? MAT_COP_BV_IN : MAT_COP_BV_OUT;
    *ok = 1;
    return 0;
}

int mat_cop_locate_point(const dpt *point, g_cont *g, char *bv, dpt *on_point)
{
    g_cont *g_cont = g;
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(g_cont) && TOV_PTR_OK(bv),
              "((unsigned int)(point) > 1000) && ((unsigned int)(g_cont) > 1000) && ((unsigned int)(bv) > 1000)",
              ERR_ARG);
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    eng->stats.rays++;
    *bv = MAT_COP_BV_OUT;
    if (g->first == -1)
        return 0;
    const double x = point->x, y = point->y;
    ray_answer ans = {MAT_COP_BV_OUT, -1, {0.0, 0.0}};
    int ok = 0;
    if (mat_cop_rays_usable(g)) {
        TOV_TRY(cached_ray(g, x, y, on_point != nullptr, &ans, &ok));
        if (ok && mat_cop_ray_mode() == MAT_COP_RAYS_CHECKED) {
            ray_answer whole = {MAT_COP_BV_OUT, -1, {0.0, 0.0}};
            TOV_TRY(whole_ray(g, x, y, &whole));
            const bool same_edge = on_point == nullptr || ans.bv != MAT_COP_BV_BOUNDARY ||
                                   (whole.hit == ans.hit && whole.bp.x == ans.bp.x && whole.bp.y == ans.bp.y);
            if (whole.bv != ans.bv || !same_edge)
                mat_cop_count_ray_mismatch();
            ans = whole;
        }
    }
    if (!ok)
        TOV_TRY(whole_ray(g, x, y, &ans));
    *bv = ans.bv;
    if (ans.bv == MAT_COP_BV_BOUNDARY && on_point != nullptr) {
        *on_point = ans.bp;
        dpt bp = ans.bp;
        TOV_TRY(mat_cop_split_edge(ans.hit, &bp, MAT_COP_ANGLE_COMPUTE, pool, nullptr, nullptr, g));
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* moving a vertex                                                      */
/* ------------------------------------------------------------------ */

int mat_cop_arc_refresh(local_edge *e)
{
    local_edge *edge = e;
    TOV_CHECK_PTR(edge, ERR_ARG);
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&edge->curve, &r));
    TOV_TRY(mat__trans_dcurve_limits(&edge->curve, r, &edge->limits));
    double ang = 0.0, sweep = 0.0;
    TOV_CHECK(mat_cop_arc_sweep(&edge->curve, &ang, &sweep) == 0,
              "(dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.)", ERR_ARG);
    edge->cons.curve.r = r;
    edge->cons.curve.ang = ang;
    MAT_COP_QUIET_CHECK(((edge->cons.curve.sweep - sweep) > 0 ? (edge->cons.curve.sweep - sweep)
                                                              : -(edge->cons.curve.sweep - sweep)) < 0.2,
                        "((edge->cons.curve.sweep - sweep)>0 ? (edge->cons.curve.sweep - sweep) : "
                        "-(edge->cons.curve.sweep - sweep)) < 0.2");
    edge->cons.curve.sweep = sweep;
    return 0;
}

/* Moves the ends of edge i that equal p exactly to q; g's box grows to
 * the edge's new box (a refreshed arc is re-centred). */
static int move_ends(g_cont *g, local_edges_control *pool, int i, const dpt *p, const dpt *q)
{
    local_edge *e1 = mat_cop_edge_at(pool, i);
    TOV_CHECK(e1->type == MAT_CONT_TYPE_SEG || e1->type == MAT_CONT_TYPE_CURVE, "e1->type != e1->type", ERR_ARG);
    bool changed = false;
    if (mat_cop_same(&e1->curve.ps, p)) {
        e1->curve.ps = *q;
        changed = true;
    }
    if (mat_cop_same(&e1->curve.pe, p)) {
        e1->curve.pe = *q;
        changed = true;
    }
    if (!changed)
        return 0;
    const dlimits old_box = e1->limits;
    if (e1->type == MAT_CONT_TYPE_CURVE)
        TOV_TRY(mat_cop_arc_refresh(e1));
    else
        mat_cop_seg_values(e1);
    mat_cop_dlimits_add(&g->limits, &e1->limits);
    mat_cop_rays_touch_edge(g, i, &old_box);
    mat_cop_rays_touch_edge(g, i, &e1->limits);
    mat_cop_rays_touch_edge_point(g, i, p);
    return 0;
}

int mat_cop_move_vertex(const dpt *point, const dpt *new_point, g_cont *g, char walk_all)
{
    g_cont *g_cont = g;
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(new_point) && TOV_PTR_OK(g_cont),
              "((unsigned int)(point) > 1000) && ((unsigned int)(new_point) > 1000) && ((unsigned int)(g_cont) > "
              "1000)",
              ERR_ARG);
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    const dpt p = *point, q = *new_point; /* point may live in an edge that moves */
    const int alloc_local_edges = *pool->num_alloc;
    if (g->index_id >= 0 && !walk_all) {
        ind_list *hits = &eng->hits;
        TOV_TRY(tov__2d_find(g->index_id, mat_cop_cell_lo(p.x), mat_cop_cell_lo(p.y), mat_cop_cell_hi(p.x),
                             mat_cop_cell_hi(p.y), 0, hits));
        for (int h = 0; h < hits->num; h++) {
            const int i = hits->ind[h];
            TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
            TOV_TRY(move_ends(g, pool, i, &p, &q));
        }
        return 0;
    }
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        TOV_TRY(move_ends(g, pool, i, &p, &q));
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* the location pass                                                    */
/* ------------------------------------------------------------------ */

/* p lies within box l widened by 1e-6. */
static bool in_widened(const dpt *p, const dlimits *l)
{
    return l->x_min - p->x <= C && p->x - l->x_max <= C && l->y_min - p->y <= C && p->y - l->y_max <= C;
}
/* p lies within 1e-6 of a side of box l. */
static bool near_border(const dpt *p, const dlimits *l)
{
    return fabs(p->x - l->x_min) <= C || fabs(p->x - l->x_max) <= C || fabs(p->y - l->y_min) <= C ||
           fabs(p->y - l->y_max) <= C;
}

/* Whether edge e of the other graph is a short chord that ends at p and
 * lies on the circle of arc `with` (any short chord when `with` is null):
 * an arc piece that a split left nearly straight becomes a segment, and
 * its end stays an end on that circle for the one-circle rule below. */
static bool chord_end_on(const local_edge *e, const dpt *p, const local_edge *with)
{
    const double near_end = 4.0 * MAT_COP_ONE_CIRCLE;
    if (e->type != MAT_CONT_TYPE_SEG || fabs(e->curve.pe.x - e->curve.ps.x) > MAT_COP_CHORD_PIECE ||
        fabs(e->curve.pe.y - e->curve.ps.y) > MAT_COP_CHORD_PIECE)
        return false;
    const dpt *other = mat_cop_same(&e->curve.ps, p) ? &e->curve.pe
                                                     : (mat_cop_same(&e->curve.pe, p) ? &e->curve.ps : nullptr);
    if (other == nullptr)
        return false;
    if (with == nullptr)
        return true;
    const double r = with->cons.curve.r;
    return fabs(hypot(p->x - with->curve.pc.x, p->y - with->curve.pc.y) - r) <= near_end &&
           fabs(hypot(other->x - with->curve.pc.x, other->y - with->curve.pc.y) - r) <= near_end;
}

/* Whether edge e is an arc ending exactly at p on one circle with arc
 * `with` (any arc when `with` is null), or a short chord of that circle
 * ending at p (chord_end_on). */
static bool ends_arc_at(const local_edge *e, const dpt *p, const local_edge *with)
{
    if (e->type == MAT_CONT_TYPE_CURVE && (mat_cop_same(&e->curve.ps, p) || mat_cop_same(&e->curve.pe, p)) &&
        (with == nullptr || mat_cop_one_circle(e, with)))
        return true;
    return chord_end_on(e, p, with);
}

/* Box-index margin of arc_end_of's find: an edge's stored cells cover its
 * box when it was filed, and the ends moved since (onto a boundary point,
 * by far less than a unit) stay well within this. */
static const double ARC_END_MARGIN = 64.0;

static thread_local long long arc_ends_indexed = 0, arc_end_mismatches = 0;
long long mat_cop_arc_ends_indexed(void)
{
    return arc_ends_indexed;
}
long long mat_cop_arc_end_mismatches(void)
{
    return arc_end_mismatches;
}

/* The same answer from the box index of a: every edge ending at p has a
 * stored box meeting p's cells.  The classification's hit list serves as
 * scratch: it is not in use while vertices are located.  Statuses: the
 * list's construction and the find's. */
static int indexed_arc_end_of(const dpt *p, const g_cont *a, const local_edge *with, bool *found)
{
    *found = false;
    mat_cop_state *eng = mat_cop_eng();
    if (!eng->cls_ready) {
        TOV_TRY(tov__sort_ind_list_construct(&eng->cls_hits, 1000, 1000));
        eng->cls_ready = 1;
    }
    ind_list *hits = &eng->cls_hits;
    TOV_TRY(tov_2d_find_unordered(a->index_id, mat_cop_cell_lo(p->x - ARC_END_MARGIN),
                                  mat_cop_cell_lo(p->y - ARC_END_MARGIN), mat_cop_cell_hi(p->x + ARC_END_MARGIN),
                                  mat_cop_cell_hi(p->y + ARC_END_MARGIN), hits));
    const local_edges_control *pool = &eng->pool;
    const int alloc_local_edges = *pool->num_alloc;
    for (int h = 0; h < hits->num; h++) {
        const int i = hits->ind[h];
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        if (ends_arc_at(mat_cop_edge_at(pool, i), p, with)) {
            arc_ends_indexed++;
            *found = true;
            return 0;
        }
    }
    return 0;
}

/* The answer of arc_end_of from a walk over a's whole chain. */
static bool walked_arc_end_of(const dpt *p, const g_cont *a, const local_edge *with)
{
    const local_edges_control *pool = &mat_cop_eng()->pool;
    for (int i = a->first; i != -1; i = mat_cop_edge_at(pool, i)->next)
        if (ends_arc_at(mat_cop_edge_at(pool, i), p, with))
            return true;
    return false;
}

/* Whether graph a has an arc ending exactly at p on one circle with arc
 * `with` (any arc when `with` is null), or a short chord of that circle
 * (chord_end_on), in *found.  A graph with a box index (the result) is
 * asked through it; the walk over a's chain (the reference mode of the
 * reach, and a graph without an index) runs only for the rare points that
 * lie on such an arc of the other graph.  Statuses: indexed_arc_end_of's. */
static int arc_end_of(const dpt *p, const g_cont *a, const local_edge *with, bool *found)
{
    const int mode = mat_cop_reach_literal();
    if (a->index_id >= 0 && mode != 1) {
        TOV_TRY(indexed_arc_end_of(p, a, with, found));
        if (mode == 2 && *found != walked_arc_end_of(p, a, with))
            arc_end_mismatches++;
        return 0;
    }
    *found = walked_arc_end_of(p, a, with);
    return 0;
}

/* Edge e is an arc not moved whose box, widened by margin, holds p. */
static inline bool arc_near_point(const local_edge *e, const dpt *p, double margin)
{
    if (e->type != MAT_CONT_TYPE_CURVE || mat_cop_moved(e))
        return false;
    const dlimits *l = &e->limits;
    return !(l->x_min - p->x > margin || p->x - l->x_max > margin || l->y_min - p->y > margin ||
             p->y - l->y_max > margin);
}

/* An end p of an arc of graph a against the arcs of b on one circle with
 * that arc (mat_cop_one_circle): p lies on the boundary of b when it lies
 * within such an arc's sweep.  Every edge of a ending at p gets the same
 * answer, because the test looks for the arc in a rather than at the edge
 * being walked.  When p is within the one-circle tolerance of that arc's
 * end, the end is the boundary point (only where the vertex may move);
 * otherwise p itself is, and the arc is split there.  Points within 1e-6
 * of the arc's ends are left to the ray, which finds them. */
static int one_circle_end(const dpt *p, g_cont *a, g_cont *b, bool move, bool *found, dpt *bp)
{
    *found = false;
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    const int alloc_local_edges = *pool->num_alloc;
    const double near_end = 4.0 * MAT_COP_ONE_CIRCLE;
    auto test = [&](int i, bool *done) -> int {
        *done = false;
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        local_edge *e = mat_cop_edge_at(pool, i);
        if (!arc_near_point(e, p, near_end))
            return 0;
        const double d = hypot(p->x - e->curve.pc.x, p->y - e->curve.pc.y) - e->cons.curve.r;
        if (fabs(d) > near_end || fabs(d) <= C)
            return 0; /* off the circle, or on it for the ray */
        if (mat_cop_near(p, &e->curve.ps) || mat_cop_near(p, &e->curve.pe))
            return 0;
        int code = 0;
        TOV_TRY(mat__query_dpt_on_dcurve(p, &e->curve, near_end, &code));
        if (code == 0)
            return 0;
        bool arc_end = false;
        TOV_TRY(arc_end_of(p, a, e, &arc_end));
        if (!arc_end)
            return 0;
        *done = true;
        const dpt *ends[2] = {&e->curve.ps, &e->curve.pe};
        for (const dpt *q : ends) {
            if (fabs(q->x - p->x) <= near_end && fabs(q->y - p->y) <= near_end) {
                if (move) {
                    *bp = *q;
                    *found = true;
                }
                return 0;
            }
        }
        *bp = *p;
        dpt at = *p;
        TOV_TRY(mat_cop_split_edge(i, &at, MAT_COP_ANGLE_COMPUTE, pool, nullptr, nullptr, b));
        *found = true;
        return 0;
    };
    bool done = false;
    if (b->index_id >= 0) {
        /* a small graph without an index (an operand) is walked first:
         * most of its vertices end no arc, and they need no search of b */
        bool arc_end = true;
        if (a->index_id < 0 && a->num <= 64)
            TOV_TRY(arc_end_of(p, a, nullptr, &arc_end));
        if (!arc_end)
            return 0;
        /* the location walk holds the hit list only while b has no index */
        ind_list *hits = &eng->hits;
        TOV_TRY(tov__2d_find(b->index_id, mat_cop_cell_lo(p->x - 1.0), mat_cop_cell_lo(p->y - 1.0),
                             mat_cop_cell_hi(p->x + 1.0), mat_cop_cell_hi(p->y + 1.0), 0, hits));
        for (int h = 0; h < hits->num && !done; h++)
            TOV_TRY(test(hits->ind[h], &done));
        return 0;
    }
    /* Only the edges of p's slab and those appended since the table was
     * built can be near p: the others' y ranges keep a unit (more than
     * near_end) away from its height.  They come in chain order, and the
     * walk goes on from the table's last edge. */
    int i = b->first;
    mat_cop_slabs *t = mat_cop_slabs_ready(b, pool);
    if (t != nullptr && t->arcs && slabs_serve(t, b, pool, p->x, p->y)) {
        const int s = mat_cop_slab_of(t, p->y);
        for (int j = t->start[s]; j < t->start[s + 1] && !done; j++) {
            const int listed = t->edge[t->rank[j]];
            if (arc_near_point(mat_cop_edge_at(pool, listed), p, near_end))
                TOV_TRY(test(listed, &done));
        }
        if (t->has_arc)
            mat_cop_count_slab_arc_use();
        i = mat_cop_edge_at(pool, t->last)->next;
    }
    for (; i != -1 && !done; i = mat_cop_edge_at(pool, i)->next) {
        /* the walk meets mostly segments and far arcs: passed over here */
        if (i >= 0 && i < alloc_local_edges && !arc_near_point(mat_cop_edge_at(pool, i), p, near_end))
            continue;
        TOV_TRY(test(i, &done));
    }
    return 0;
}

/* Whether the one-circle rule can apply in the running location pass: not
 * when either graph lacks arcs (set by mat_cop_locate_vertices). */
static thread_local bool one_circle_pass = true;
/* The reach of the graph located against in the running pass, when it has
 * no box index (an operand); null otherwise. */
static thread_local const mat_cop_reach *pass_reach = nullptr;
/* Vertices the pass's reach answered, added to the reach's count when the
 * pass ends. */
static thread_local long long pass_reach_skips = 0;

/* Whether graph g may hold an arc: a graph without a box index (an
 * operand) is walked once per pass; a graph with one is taken to. */
static bool may_hold_arcs(const g_cont *g)
{
    if (g->index_id >= 0)
        return true;
    const local_edges_control *pool = &mat_cop_eng()->pool;
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next)
        if (mat_cop_edge_at(pool, i)->type == MAT_CONT_TYPE_CURVE)
            return true;
    return false;
}

/* vertex_value for a p within b's widened box and not beside the pass's
 * reach. */
static int vertex_value_in_box(const dpt *p, g_cont *a, g_cont *b, bool move, bool inside_fix, char *bv, dpt *bp)
{
    const dpt at = *p;
    *bp = at;
    bool one = false;
    if (one_circle_pass)
        TOV_TRY(one_circle_end(&at, a, b, move, &one, bp));
    if (one) {
        *bv = MAT_COP_BV_BOUNDARY;
        if (move && !mat_cop_same(bp, &at))
            TOV_TRY(mat_cop_move_vertex(&at, bp, a, (char)(a->index_id >= 0)));
        return 0;
    }
    TOV_TRY(mat_cop_locate_point(&at, b, bv, bp));
    if (*bv == MAT_COP_BV_IN && inside_fix && near_border(&at, &b->limits))
        *bv = MAT_COP_BV_OUT;
    if (*bv == MAT_COP_BV_BOUNDARY && move && !mat_cop_same(bp, &at))
        TOV_TRY(mat_cop_move_vertex(&at, bp, a, (char)(a->index_id >= 0)));
    return 0;
}

/* Value of vertex p of graph a against graph b; a vertex on b's boundary
 * is moved onto the boundary point (when move) and b's edge split there.
 * *bp gets the boundary point.  Most vertices a walk meets lie outside
 * b's box: they are answered here, inline. */
static inline int vertex_value(const dpt *p, g_cont *a, g_cont *b, bool move, bool inside_fix, char *bv, dpt *bp)
{
    *bv = MAT_COP_BV_OUT;
    if (!in_widened(p, &b->limits))
        return 0;
    /* far from every edge of b and outside it: what the tests say */
    if (pass_reach != nullptr && mat_cop_reach_far_point(pass_reach, p)) {
        pass_reach_skips++;
        return 0;
    }
    return vertex_value_in_box(p, a, b, move, inside_fix, bv, bp);
}

/* The edges of one graph that location left with an inside and an outside
 * end (mat_cop_step.h), kept up to a fixed number: more mark the list as
 * overflowed. */
enum { CONFLICTS_KEPT = 256 };
static thread_local const g_cont *conflicts_of = nullptr;
static thread_local int conflict_edge[CONFLICTS_KEPT];
static thread_local int num_conflicts = 0;
static thread_local bool conflicts_overflow = false;
/* The conflicts beyond the kept ones, for the walk that must visit them
 * (mat_cop_box_walk_keep_conflicts); lost when that list cannot grow. */
static thread_local std::vector<int> conflicts_beyond;
static thread_local bool conflicts_lost = false;
/* Reference mode (test hook): more conflicts than are kept count as
 * unresolved, without a look at the ones beyond. */
static thread_local bool literal_conflicts = false;

void mat_cop_located_conflicts_reset(const g_cont *g)
{
    conflicts_of = g;
    num_conflicts = 0;
    conflicts_overflow = false;
    conflicts_beyond.clear();
    conflicts_lost = false;
}

void mat_cop_located_conflicts_list(const int **edges, int *num, const int **beyond, int *num_beyond, bool *lost)
{
    *edges = conflict_edge;
    *num = num_conflicts;
    *beyond = conflicts_beyond.data();
    *num_beyond = (int)conflicts_beyond.size();
    *lost = conflicts_lost;
}

/* True when edge i still has an inside and an outside end. */
static bool still_conflicting(const local_edges_control *pool, int i)
{
    const local_edge *e = mat_cop_edge_at(pool, i);
    const int bv1 = mat_cop_bv1(e), bv2 = mat_cop_bv2(e);
    return (bv1 == MAT_COP_BV_IN && bv2 == MAT_COP_BV_OUT) || (bv1 == MAT_COP_BV_OUT && bv2 == MAT_COP_BV_IN);
}

bool mat_cop_located_conflicts_resolved(void)
{
    /* the ones beyond the kept ones are listed in full unless that list
     * could not grow; only then is nothing known of them */
    if (conflicts_overflow && (conflicts_lost || literal_conflicts))
        return false;
    const local_edges_control *pool = &mat_cop_eng()->pool;
    for (int k = 0; k < num_conflicts; k++)
        if (still_conflicting(pool, conflict_edge[k]))
            return false;
    if (conflicts_overflow)
        for (const int i : conflicts_beyond)
            if (still_conflicting(pool, i))
                return false;
    return true;
}

void mat_cop_set_conflicts_literal(int on)
{
    literal_conflicts = on != 0;
}

/* Edge i of a has both ends located: without an outside end it goes on
 * a's touched list; with an inside and an outside end it is kept when a
 * is the graph whose conflicts are kept. */
static inline void touch_if_not_out(g_cont *a, local_edges_control *pool, int i)
{
    const local_edge *e = mat_cop_edge_at(pool, i);
    const int bv1 = mat_cop_bv1(e), bv2 = mat_cop_bv2(e);
    if (bv1 != MAT_COP_BV_OUT && bv2 != MAT_COP_BV_OUT) {
        if (!mat_cop_touched(e))
            mat_cop_touch_edge(a, pool, i);
    } else if ((bv1 == MAT_COP_BV_IN || bv2 == MAT_COP_BV_IN) && a == conflicts_of) {
        if (num_conflicts < CONFLICTS_KEPT) {
            conflict_edge[num_conflicts++] = i;
        } else {
            conflicts_overflow = true;
            if (!conflicts_lost) {
                try {
                    conflicts_beyond.push_back(i);
                } catch (const std::bad_alloc &) {
                    conflicts_lost = true;
                }
            }
        }
    }
}

static thread_local long long lone_ends = 0;

long long mat_cop_lone_ends(void)
{
    return lone_ends;
}

/* The end of edge i, the edge walked before one whose start is no end of
 * i (or before a hit passed over, whose visit would locate it alike):
 * located on its own, and i's ends are complete. */
static int end_of_walked_edge(mat_cop_state *eng, g_cont *a, g_cont *b, local_edges_control *pool, int i, int which)
{
    const dpt end = mat_cop_edge_at(pool, i)->curve.pe;
    char v_end = MAT_COP_BV_OUT;
    dpt bp;
    eng->stats.located[which]++;
    lone_ends++;
    TOV_TRY(vertex_value(&end, a, b, true, false, &v_end, &bp));
    mat_cop_set_bv2(mat_cop_edge_at(pool, i), v_end);
    touch_if_not_out(a, pool, i);
    return 0;
}

/* Visits edge i of the walk (prev the previously visited edge).  Forced
 * into both walks: the call and its register saves cost more per edge
 * than most visits do. */
__attribute__((always_inline)) static inline int visit(mat_cop_state *eng, g_cont *a, g_cont *b, local_edges_control *pool, int i, int prev, int which)
{
    char v_start = MAT_COP_BV_OUT;
    dpt bp;
    const dpt start = mat_cop_edge_at(pool, i)->curve.ps;
    eng->stats.located[which]++;
    TOV_TRY(vertex_value(&start, a, b, true, true, &v_start, &bp));
    if (prev != -1) {
        local_edge *p = mat_cop_edge_at(pool, prev);
        const local_edge *e = mat_cop_edge_at(pool, i);
        if (mat_cop_same(&p->curve.pe, &e->curve.ps)) {
            mat_cop_set_bv2(p, v_start);
            touch_if_not_out(a, pool, prev);
        } else {
            TOV_TRY(end_of_walked_edge(eng, a, b, pool, prev, which));
        }
    }
    mat_cop_set_bv1(mat_cop_edge_at(pool, i), v_start);
    return 0;
}

/* What a hit passed over must be: both ends outside b's widened box or
 * far points of the reach, the box beside the reach when it meets b's
 * box, untouched, and carrying no inside end and no end other than one
 * boundary end beside an outside one, so that its values read as outside
 * on both ends. */
static bool passable(const local_edge *e, const g_cont *b, const mat_cop_reach *reach)
{
    const int bv1 = mat_cop_bv1(e), bv2 = mat_cop_bv2(e);
    const bool outside_values = (bv1 == MAT_COP_BV_OUT && (bv2 == MAT_COP_BV_OUT || bv2 == MAT_COP_BV_BOUNDARY)) ||
                                (bv1 == MAT_COP_BV_BOUNDARY && bv2 == MAT_COP_BV_OUT);
    const dpt *ends[2] = {&e->curve.ps, &e->curve.pe};
    for (const dpt *p : ends)
        if (in_widened(p, &b->limits) && !mat_cop_reach_far_point(reach, p))
            return false;
    return outside_values && !mat_cop_touched(e) &&
           (!mat_cop_dlimits_meet(&e->limits, &b->limits) || mat_cop_reach_far_box(reach, &e->limits));
}

/* mat_cop_prefetch_hit for the hits the walk reads. */
__attribute__((always_inline)) static inline void prefetch_near_hit(const local_edges_control *pool,
                                                                  const ind_list *hits, int h,
                                                                  const mat_cop_near_set *near_set)
{
    const int ahead = 8; /* mat_cop_prefetch_hit's distance */
    if (h + ahead < hits->num && mat_cop_near_has(near_set, hits->ind[h + ahead]))
        mat_cop_prefetch_hit(pool, hits, h);
}

/* The positions of the hits a walk visits, listed before it (thread
 * scratch; it keeps its size). */
static thread_local std::vector<int> listed_at;

/* Lists in listed_at the positions of the hits in near_set, up to the
 * first hit that is no record: *end gets its position (the number of hits
 * when there is none), *num the positions listed.  The marks are asked
 * for ahead: the hits meet them in no useful memory order.  False when
 * the list cannot grow. */
static bool list_near_hits(const ind_list *hits, const mat_cop_near_set *near_set, int alloc, int *end, int *num)
{
    const int num_hits = hits->num;
    if (listed_at.size() < (size_t)num_hits) {
        try {
            listed_at.resize((size_t)num_hits + num_hits / 2);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    const int ahead = 32;
    const int *ind = hits->ind;
    const unsigned char *mark = near_set->mark, stamp = near_set->stamp;
    int *at = listed_at.data();
    int n = 0, h = 0;
    for (; h < num_hits; h++) {
        if (h + ahead < num_hits && (unsigned int)ind[h + ahead] < (unsigned int)alloc)
            __builtin_prefetch(mark + ind[h + ahead]);
        const int i = ind[h];
        if (i < 0 || i >= alloc)
            break;
        at[n] = h; /* kept when near */
        n += mark[i] == stamp ? 1 : 0;
    }
    *end = h;
    *num = n;
    return true;
}

/* The walk over the hits listed (list_near_hits), the hits before end
 * that are not listed passed over: where one or more lie between two
 * listed ones, or after the last, the edge walked before them has its end
 * located on its own there, as a walk meeting each of them would have
 * done at the first.  far (when not null) gets 1 for every passed hit. */
static int walk_listed_hits(mat_cop_state *eng, g_cont *a, g_cont *b, local_edges_control *pool,
                            const ind_list *hits, int num, int end, const mat_cop_reach *reach, unsigned char *far,
                            int which, int *prev_p)
{
    const int *at = listed_at.data();
    const dlimits *l = &b->limits;
    if (far != nullptr && end > 0)
        memset(far, 1, (size_t)end);
    int prev = *prev_p, last = -1; /* last: the position of the hit visited before */
    for (int k = 0; k < num; k++) {
        const int h = at[k], i = hits->ind[h];
        if (h != last + 1 && prev != -1) {
            TOV_TRY(end_of_walked_edge(eng, a, b, pool, prev, which));
            prev = -1;
        }
        mat_cop_prefetch_listed(pool, hits, at, num, k);
        TOV_TRY(visit(eng, a, b, pool, i, prev, which));
        if (far != nullptr) {
            const dlimits *le = &mat_cop_edge_at(pool, i)->limits;
            far[h] = reach->k > 0 && mat_cop_dlimits_meet(le, l) && mat_cop_reach_far_box(reach, le) ? 1 : 0;
        }
        prev = i;
        last = h;
    }
    if (end != last + 1 && prev != -1) {
        TOV_TRY(end_of_walked_edge(eng, a, b, pool, prev, which));
        prev = -1;
    }
    *prev_p = prev;
    return 0;
}

int mat_cop_locate_vertices(g_cont *a, g_cont *b, int which)
{
    TOV_CHECK(TOV_PTR_OK(a) && TOV_PTR_OK(b) && which >= 1 && which <= 2,
              "((unsigned int)(a) > 1000) && ((unsigned int)(b) > 1000) && (which == 1 || which == 2)", ERR_ARG);
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    if (a->first == -1 || b->first == -1)
        return 0;
    const int alloc_local_edges = *pool->num_alloc;
    int prev = -1;
    one_circle_pass = may_hold_arcs(a) && may_hold_arcs(b);
    /* rays and one-circle searches against an index-less b test the edges
     * near their height (the table built at the first of them) */
    mat_cop_slabs_scope slabs;
    mat_cop_slabs_defer(&slabs.t, b);
    /* vertices of a far from an index-less b are outside it */
    mat_cop_reach reach;
    reach.k = 0;
    if (b->index_id < 0 && (long long)b->num <= 8LL * a->num)
        mat_cop_reach_build(&reach, b, pool);
    struct reach_scope {
        reach_scope(const mat_cop_reach *r)
        {
            pass_reach = r->k > 0 ? r : nullptr;
            pass_reach_skips = 0;
        }
        ~reach_scope()
        {
            pass_reach = nullptr;
            mat_cop_count_reach_skips(pass_reach_skips);
        }
    } reach_in_use(&reach);
    /* The walk uses the engine's hit list only while b, located against,
     * does not need it. */
    if (a->index_id >= 0 && b->index_id < 0) {
        /* the hits are kept for the intersection pass of this step, with
         * the edges left beside b's reach (mat_cop_box_walk.h) */
        const dlimits *l = &b->limits;
        const int cells[4] = {mat_cop_cell_lo(l->x_min), mat_cop_cell_lo(l->y_min), mat_cop_cell_hi(l->x_max),
                              mat_cop_cell_hi(l->y_max)};
        ind_list *hits = nullptr;
        TOV_TRY(mat_cop_box_walk_list(&hits));
        TOV_TRY(tov__2d_find(a->index_id, cells[0], cells[1], cells[2], cells[3], 0, hits));
        TOV_TRY(mat_cop_box_walk_found(a, cells, &reach));
        unsigned char *far = mat_cop_box_walk_flags();
        /* hits far from b are passed over without their records
         * (mat_cop_box_walk.h) */
        mat_cop_near_set near_set;
        TOV_TRY(mat_cop_box_walk_mark_near(a, cells, &reach, hits->num, &near_set));
        long long passed = 0;
        /* with a near set, the near hits listed first (the checking mode
         * and the reference read every hit) */
        int end = 0, listed = 0;
        const bool listing = near_set.mark != nullptr && !near_set.check && far != nullptr &&
                             !mat_cop_hits_literal() &&
                             list_near_hits(hits, &near_set, alloc_local_edges, &end, &listed);
        if (listing) {
            mat_cop_count_hits_listed();
            TOV_TRY(walk_listed_hits(eng, a, b, pool, hits, listed, end, &reach, far, which, &prev));
            TOV_CHECK(end == hits->num, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
            passed = end - listed;
        }
        for (int h = 0; !listing && h < hits->num; h++) {
            const int i = hits->ind[h];
            TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
            if (!mat_cop_near_has(&near_set, i)) {
                if (near_set.check && !passable(mat_cop_edge_at(pool, i), b, &reach))
                    mat_cop_count_near_mismatch();
                if (prev != -1)
                    TOV_TRY(end_of_walked_edge(eng, a, b, pool, prev, which));
                prev = -1;
                if (far != nullptr)
                    far[h] = 1;
                passed++;
                continue;
            }
            prefetch_near_hit(pool, hits, h, &near_set);
            TOV_TRY(visit(eng, a, b, pool, i, prev, which));
            if (far != nullptr) {
                const dlimits *le = &mat_cop_edge_at(pool, i)->limits;
                far[h] = reach.k > 0 && mat_cop_dlimits_meet(le, l) && mat_cop_reach_far_box(&reach, le) ? 1 : 0;
            }
            prev = i;
        }
        mat_cop_box_walk_done();
        mat_cop_count_near_passed(passed);
    } else {
        for (int i = a->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
            TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
            TOV_TRY(visit(eng, a, b, pool, i, prev, which));
            prev = i;
        }
    }
    if (prev == -1)
        return 0;
    /* The last edge's end: located, never moved. */
    const dpt end = mat_cop_edge_at(pool, prev)->curve.pe;
    char v_end = MAT_COP_BV_OUT;
    dpt new_p = end;
    eng->stats.located[which]++;
    TOV_TRY(vertex_value(&end, a, b, false, false, &v_end, &new_p));
    local_edge *prev_e = mat_cop_edge_at(pool, prev);
    const dpt *p = &end;
    if (v_end == MAT_COP_BV_BOUNDARY)
        MAT_COP_QUIET_CHECK(mat_cop_bv2(prev_e) == MAT_COP_BV_BOUNDARY || new_p.x == p->x,
                            "prev_e->f.bv2 == 2 || new_p.x == p->x");
    mat_cop_set_bv2(prev_e, v_end);
    touch_if_not_out(a, pool, prev);
    return 0;
}
