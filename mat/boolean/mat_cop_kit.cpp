/*
 * mat_cop_kit.cpp -- checked entries over the engine's graph routines, and
 * the critical-point bookkeeping that the fill and the decomposition share
 * with the chaining of a boolean result.
 */
#include "mat/boolean/mat_cop_kit.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Thin entries pass graph work on to the engine's routines and hand failing statuses up, while the
// rest keeps the critical points and edges of an outline. The arrays, counts and capacities belong
// to the caller and are reached through cp_control and ce_control, so growth here is seen by every
// holder of those controls. Entering an edge writes two points that carry the edge's number, and
// one critical edge with open ends. The comparison then brings points of one position together,
// and the caller must store the final positions in ps and pe before the other end of an edge can
// be looked up. Releasing a point relies on that same grouping. The segment intersection stands
// apart and shares only the pair routine of the engine.
#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM

int mat__cop_alloc_local_edge(int *num_edge_p, local_edges_control *local_edges_control)
{
    TOV_CHECK(TOV_PTR_OK(num_edge_p) && TOV_PTR_OK(local_edges_control),
              "((unsigned int)(num_edge_p) > 1000) && ((unsigned int)(local_edges_control) > 1000)", ERR_ARG);
    TOV_TRY(mat_cop_alloc_edge(local_edges_control, num_edge_p));
    return 0;
}

int mat__cop_clear_graph(g_cont *g_cont, local_edges_control *local_edges_control)
{
    TOV_TRY(mat_cop_clear_graph(g_cont, local_edges_control));
    return 0;
}

int mat__cop_append_edge(g_cont *g_cont, local_edge *edge, int edge_index, char no_limits,
                         local_edges_control *local_edges_control)
{
    TOV_TRY(mat_cop_append_edge(edge_index, local_edges_control, g_cont, edge, no_limits));
    return 0;
}

/* ------------------------------------------------------------------ */
/* critical points                                                      */
/* ------------------------------------------------------------------ */

/* Grows a tracked array of which the first `used` elements are kept to
 * `want` elements of `size` bytes; the rest is written before it is read. */
static int grow_array(void **array_p, int *alloc_p, int used, int want, int size)
{
    // The count of kept elements is held between 0 and the old capacity, so a caller may pass a
    // count larger than what was allocated without copying past the old block.
    const long long keep = (long long)std::max(0, std::min(used, *alloc_p)) * size;
    void *_new_buf = TOV_REALLOC_DENSE(*array_p, keep, (long long)want * size);
    // The caller's pointer and capacity are set only after this check, so the two always change
    // together.
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    *array_p = _new_buf;
    *alloc_p = want;
    return 0;
}

/* Grows a tracked array, when it holds fewer than `need` elements, to
 * max(need, 2 x capacity) elements (at most what an int count and byte
 * size allow). */
static int reserve_array(void **array_p, int *alloc_p, int used, long long need, int size)
{
    if (need <= *alloc_p)
        return 0;
    const long long cap = (long long)INT32_MAX / size;
    // A request beyond the int limit is reported like a refused allocation, with the same text and
    // status. The 64-bit arithmetic lets it be noticed before the cast to int below.
    TOV_CHECK(need <= cap, "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    const long long want = std::min(std::max(need, 2LL * *alloc_p), cap);
    return grow_array(array_p, alloc_p, used, (int)want, size);
}

// Makes room in advance, so that the next num_edges calls of mat__cop_add_edge_cps need not grow
// either array. The counts stay as they are; only capacities and array addresses can change, so
// element pointers taken earlier must be fetched again.
int mat_cop_reserve_cps(cp_control *cp_control, ce_control *ce_control, long long num_edges)
{
    TOV_CHECK(TOV_PTR_OK(cp_control) && TOV_PTR_OK(ce_control) && TOV_PTR_OK(cp_control->cp_array) &&
                  TOV_PTR_OK(ce_control->ce_array) && TOV_PTR_OK(cp_control->num) &&
                  TOV_PTR_OK(cp_control->alloc) && TOV_PTR_OK(ce_control->num) && TOV_PTR_OK(ce_control->alloc) &&
                  num_edges >= 0,
              "((unsigned int)(cp_control) > 1000) && ((unsigned int)(ce_control) > 1000)", ERR_ARG);
    /* Edge k is entered with 2k points before it and needs 2k + 2 points
     * and k + 1 critical edges of room. */
    const long long edges = *cp_control->num / 2 + num_edges;
    // The critical edges to keep are taken from the point count when that implies more of them
    // than the stored count. With 6 points held and num_edges 10, edges is 13, so room is made for
    // 26 points and 13 critical edges, and at least 3 critical edges are kept.
    const int cps_held = *cp_control->num, ces_held = std::max(*ce_control->num, cps_held / 2);
    TOV_TRY(reserve_array((void **)cp_control->cp_array, cp_control->alloc, cps_held, 2 * edges,
                          (int)sizeof(crit_point)));
    TOV_TRY(reserve_array((void **)ce_control->ce_array, ce_control->alloc, ces_held, edges, (int)sizeof(crit_edge)));
    return 0;
}

// Enters one edge as a pair of points and a critical edge. The points must still be in entry order
// while edges are added: points 2k and 2k + 1 belong to critical edge k, and the edge number is
// derived from the point count alone.
int mat__cop_add_edge_cps(local_edge *edge, int edge_index, cp_control *cp_control, ce_control *ce_control)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(cp_control) && TOV_PTR_OK(ce_control),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(cp_control) > 1000) && "
              "((unsigned int)(ce_control) > 1000)",
              ERR_ARG);
    crit_point **cp_array_p = cp_control->cp_array;
    crit_edge **ce_array_p = ce_control->ce_array;
    TOV_CHECK(TOV_PTR_OK(cp_array_p) && TOV_PTR_OK(ce_array_p),
              "((unsigned int)(cp_array_p) > 1000) && ((unsigned int)(ce_array_p) > 1000)", ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(cp_control->num) && TOV_PTR_OK(cp_control->alloc) && TOV_PTR_OK(ce_control->num) &&
                  TOV_PTR_OK(ce_control->alloc),
              "((unsigned int)(cp_control->num) > 1000) && ((unsigned int)(cp_control->alloc) > 1000) && "
              "((unsigned int)(ce_control->num) > 1000) && ((unsigned int)(ce_control->alloc) > 1000)",
              ERR_ARG);
    TOV_CHECK(edge->type == MAT_CONT_TYPE_SEG || edge->type == MAT_CONT_TYPE_CURVE,
              "edge->type == 3 || edge->type == 4", ERR_ARG);
    const dcurve *c = &edge->curve;
    const bool arc = edge->type == MAT_CONT_TYPE_CURVE;
    // A segment whose ends coincide within the tolerance has no usable direction and is left out
    // with status 0, so the counts may stay unchanged after a successful call. An arc is entered
    // even when its ends coincide.
    if (!arc && fabs(c->ps.x - c->pe.x) <= MAT_COP_EPS && fabs(c->ps.y - c->pe.y) <= MAT_COP_EPS)
        return 0;

    int *cp_num = cp_control->num, *cp_alloc = cp_control->alloc;
    int *ce_num = ce_control->num, *ce_alloc = ce_control->alloc;
    TOV_CHECK(*cp_num >= 0 && *cp_alloc >= 0 && *ce_alloc >= 0, "cp_array_num >= 0", ERR_ARG);
    /* Two points are written: room for both. */
    if (*cp_num + 2 > *cp_alloc)
        TOV_TRY(grow_array((void **)cp_array_p, cp_alloc, *cp_num, *cp_num + MAT_COP_CP_STEP, (int)sizeof(crit_point)));
    *ce_num = *cp_num / 2;
    // The critical edge count has just been recomputed as half the point count, which overrides
    // whatever the caller had stored there. With 8 points held, the new edge gets number 4.
    if (*ce_num >= *ce_alloc)
        TOV_TRY(grow_array((void **)ce_array_p, ce_alloc, *ce_num, *ce_num + MAT_COP_CE_STEP, (int)sizeof(crit_edge)));

    const int cw = arc ? MAT_CURVE_GET_CW(c->flags) : 0;
    double dir_start = 0.0, dir_end = 0.0;
    // The directions are computed before any record is written, so a failure here leaves the point
    // count as it was and no half-entered pair behind.
    TOV_TRY(mat__query_edge_dir_clock(edge->type, c->ps.x, c->ps.y, c->pe.x, c->pe.y, arc ? c->pc.x : 0.0,
                                      arc ? c->pc.y : 0.0, cw, &dir_start, &dir_end));

    const int nedge = *ce_num;
    const int base = (arc ? MAT_COP_CP_ARC : 0) | (cw ? MAT_COP_CP_CW : 0);
    // The element address is taken only now because either growth above may have moved its array.
    crit_point *p = &(*cp_array_p)[*cp_num];
    p[0].x = c->ps.x;
    p[0].y = c->ps.y;
    p[0].dir = dir_start;
    p[0].edge = nedge;
    p[0].flags = base | MAT_COP_CP_START;
    mat_cop_cp_set_use(&p[0], 1);
    p[1].x = c->pe.x;
    p[1].y = c->pe.y;
    p[1].dir = dir_end;
    p[1].edge = nedge;
    p[1].flags = base;
    mat_cop_cp_set_use(&p[1], 1);

    crit_edge *e = &(*ce_array_p)[nedge];
    // The ends stay -1 because positions in the point array change when it is sorted. Until they
    // are filled in, mat__cop_other_cp finds no match for the point and fails its last check.
    e->ps = -1;
    e->pe = -1;
    e->local_edge = edge_index;
    *cp_num += 2;
    *ce_num += 1;
    return 0;
}

// Goes from a point to its critical edge and from there to the point at the opposite end. The
// result is written only when all checks have passed.
int mat__cop_other_cp(int np, int *other_np_p, cp_control *cp_control, ce_control *ce_control)
{
    TOV_CHECK(np >= 0 && TOV_PTR_OK(other_np_p) && TOV_PTR_OK(cp_control) && TOV_PTR_OK(ce_control) &&
                  TOV_PTR_OK(cp_control->num) && np < *(cp_control->num),
              "np >= 0 && ((unsigned int)(other_np_p) > 1000) && ((unsigned int)(cp_control) > 1000) && "
              "((unsigned int)(ce_control) > 1000) && np < *(cp_control->num)",
              ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(cp_control->cp_array) && TOV_PTR_OK(*cp_control->cp_array) &&
                  TOV_PTR_OK(ce_control->ce_array) && TOV_PTR_OK(*ce_control->ce_array) &&
                  TOV_PTR_OK(ce_control->num),
              "((unsigned int)(cp_array) > 1000) && ((unsigned int)(ce_array) > 1000)", ERR_ARG);
    const int nedge = (*cp_control->cp_array)[np].edge;
    TOV_CHECK(nedge >= 0 && nedge < *(ce_control->num), "nedge >= 0 && nedge < *(ce_control->num)", ERR_ARG);
    const crit_edge *e = &(*ce_control->ce_array)[nedge];
    // An edge with ps 4 and pe 9 gives 4 for point 9 and 9 for point 4. If neither end names np,
    // the links do not match the current point order and the -1 is caught by the next check.
    const int other_np = e->ps == np ? e->pe : (e->pe == np ? e->ps : -1);
    TOV_CHECK(other_np >= 0 && other_np < *(cp_control->num), "other_np >= 0 && other_np < *(cp_control->num)",
              ERR_ARG);
    *other_np_p = other_np;
    return 0;
}

// The count stops at 0, so a point that is already used up can be released again without going
// negative.
static void lower_use(crit_point *p)
{
    const int n = mat_cop_cp_use(p);
    if (n > 0)
        mat_cop_cp_set_use(p, n - 1);
}

// Lowers the use count of point np and of the neighbouring points at exactly the same position.
// Only an unbroken run around np is reached, so equal positions must be adjacent, as the order of
// mat__cop_cp_compare makes them; the array is treated as a ring.
int mat__cop_release_cp(int np, cp_control *cp_control)
{
    TOV_CHECK(TOV_PTR_OK(cp_control) && TOV_PTR_OK(cp_control->num) && np >= 0 && np < *(cp_control->num),
              "((unsigned int)(cp_control) > 1000) && np >= 0 && np < *(cp_control->num)", ERR_ARG);
    const int cp_array_num = *cp_control->num;
    crit_point *cp_array = TOV_PTR_OK(cp_control->cp_array) ? *cp_control->cp_array : nullptr;
    TOV_CHECK(TOV_PTR_OK(cp_array) && cp_array_num > 0, "((unsigned int)(cp_array) > 1000) && cp_array_num > 0",
              ERR_ARG);
    const double x = cp_array[np].x, y = cp_array[np].y;
    lower_use(&cp_array[np]);
    /* Backwards, wrapping from the first point to the last. */
    for (int k = np == 0 ? cp_array_num - 1 : np - 1;; k = k == 0 ? cp_array_num - 1 : k - 1) {
        // Coming back to np means the whole ring has been lowered once. Returning here keeps the
        // forward loop from lowering every point a second time.
        if (k == np)
            return 0; /* every point lies here */
        if (cp_array[k].x != x || cp_array[k].y != y)
            break;
        lower_use(&cp_array[k]);
    }
    // The backward walk stopped at a point of another position, and this walk stops there at the
    // latest, so no point is lowered twice. With 5 points of which 0, 1 and 4 coincide and np 0,
    // the first loop lowers 4 and this one lowers 1.
    for (int k = np + 1 == cp_array_num ? 0 : np + 1;; k = k + 1 == cp_array_num ? 0 : k + 1) {
        if (k == np || cp_array[k].x != x || cp_array[k].y != y)
            break;
        lower_use(&cp_array[k]);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* ordering                                                             */
/* ------------------------------------------------------------------ */

static int cp_rank(const crit_point *p)
{
    if (!mat_cop_cp_arc(p))
        return 1;
    return mat_cop_cp_start(p) == mat_cop_cp_cw(p) ? 2 : 0;
}

/* The direction measured from 6 o'clock; an exact 6 o'clock sorts last
 * unless the point is an arc end of rank 2. */
static double cp_turned_dir(const crit_point *p, int rank)
{
    // Direction 9 becomes 3 and direction 3 becomes 9, while 12 and 0 both become 6. Direction 6
    // becomes 12, or stays 0 for rank 2, whose arc bends onward from 6 o'clock and so belongs at
    // the beginning of the turn.
    double d = p->dir - 6.0;
    if (d < 0.0)
        d += 12.0;
    if (d == 0.0 && rank != 2)
        d = 12.0;
    return d;
}

// Sorts by x, then y, then turned direction, then rank, with the signature a qsort-style sort
// expects. Coordinates are compared exactly, without tolerance, which matches the exact test in
// mat__cop_release_cp; changing one without the other would break the runs it walks.
int mat__cop_cp_compare(const void *a, const void *b)
{
    const crit_point *p = (const crit_point *)a, *q = (const crit_point *)b;
    if (p->x != q->x)
        return p->x < q->x ? -1 : 1;
    if (p->y != q->y)
        return p->y < q->y ? -1 : 1;
    const int rp = cp_rank(p), rq = cp_rank(q);
    const double dp = cp_turned_dir(p, rp), dq = cp_turned_dir(q, rq);
    if (dp != dq)
        return dp < dq ? -1 : 1;
    if (rp != rq)
        return rp < rq ? -1 : 1;
    return 0;
}

/* ------------------------------------------------------------------ */
/* splitting and segment intersection                                   */
/* ------------------------------------------------------------------ */

int mat__cop_split_edge(g_cont *g_cont, int edge_index, dpt *point, double angle,
                        local_edges_control *local_edges_control, int *new_edges, int *num_new_edges_p)
{
    TOV_TRY(mat_cop_split_edge(edge_index, point, angle, local_edges_control, new_edges, num_new_edges_p, g_cont));
    return 0;
}

/* The two work edges of the segment intersection (per thread). */
static thread_local local_edge work_edges[2];

/* A work edge from a double segment: ends, box and line kind. */
static void work_edge(local_edge *w, const dseg *s)
{
    // Clearing first removes the slope and intercept of an earlier call, which only the sloped
    // case below sets again.
    memset(w, 0, sizeof *w);
    w->type = MAT_CONT_TYPE_SEG;
    w->curve.ps = s->ps;
    w->curve.pe = s->pe;
    const double x1 = s->ps.x, y1 = s->ps.y, x2 = s->pe.x, y2 = s->pe.y;
    w->limits.x_min = x1 < x2 ? x1 : x2;
    w->limits.x_max = x1 < x2 ? x2 : x1;
    w->limits.y_min = y1 < y2 ? y1 : y2;
    w->limits.y_max = y1 < y2 ? y2 : y1;
    // The vertical test comes first, so the division below only sees an x difference above the
    // tolerance. A segment shorter than the tolerance in both directions therefore counts as
    // vertical.
    if (fabs(x1 - x2) <= MAT_COP_EPS) {
        mat_cop_set_ornt(w, MAT_COP_ORNT_VERTICAL);
    } else if (fabs(y1 - y2) <= MAT_COP_EPS) {
        mat_cop_set_ornt(w, MAT_COP_ORNT_HORIZONTAL);
    } else {
        mat_cop_set_ornt(w, MAT_COP_ORNT_SLOPED);
        // For (2, 3) to (6, 5) the slope is -2 / -4 = 0.5 and the intercept 3 - 2 * 0.5 = 2.
        w->cons.seg.slope = (y1 - y2) / (x1 - x2);
        w->cons.seg.intercept = y1 - x1 * w->cons.seg.slope;
    }
}

// Intersects two plain segments without a graph or pool by dressing them as edges for the engine's
// pair routine. With append nonzero the points found are added behind those already in the list,
// but the tangent mark is reset in either case.
int mat__cop_edge_intersect(dseg *e1, dseg *e2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(e1) && TOV_PTR_OK(e2) && TOV_PTR_OK(ip),
              "((unsigned int)(e1) > 1000) && ((unsigned int)(e2) > 1000) && ((unsigned int)(ip) > 1000)",
              MAT_INT_ERR_ARG);
    if (append == 0)
        ip->num = 0;
    ip->tangent = 0;
    work_edge(&work_edges[0], e1);
    work_edge(&work_edges[1], e2);
    dpt points[4];
    int code = 0, npoints = 0;
    TOV_TRY(mat_cop_seg_pair(&work_edges[0], &work_edges[1], points, &code, &npoints));
    for (int i = 0; i < npoints; i++) {
        TOV_CHECK(ip->magic == MAT_INT_MAGIC, "ip->magic == 161054", MAT_INT_ERR_ARG);
        // Each point is stored twice, rounded to the integer grid and with its unrounded
        // coordinates.
        TOV_TRY(MAT_INT_ADD_POINT(ip, mat_round(points[i].x), mat_round(points[i].y), points[i].x, points[i].y));
    }
    return 0;
}
