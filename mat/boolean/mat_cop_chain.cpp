/*
 * mat_cop_chain.cpp -- the end of an engine pass: the critical points of
 * the kept edges are put in order (all points of one place together, in
 * angular order), every place is checked for an even count, and the edges
 * are walked from point to point into closed polygons, taking the sharpest
 * right turn at each junction.  Shallow arcs become chords, slivers and
 * tiny polygons go, long polygons are simplified.
 */
#include "mat/boolean/mat_cop_chain.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM

namespace {

/* A critical point that a segment being chained passes through (unrounded),
 * where along it and its rounded place. */
struct on_point {
    double t;
    point at;
};

/* The ordering's work array; its capacity is kept between passes. */
struct work_arrays {
    int *index = nullptr;
    int index_alloc = 0;
    long long edges_chained = 0; /* edges appended since the pass began */
    on_point *on = nullptr; /* vertices a segment being appended runs through */
    int on_alloc = 0;
    ~work_arrays()
    {
        if (index != nullptr)
            TOV_FREE(index);
        if (on != nullptr)
            TOV_FREE(on);
    }
};

thread_local work_arrays work;
/* Set by mat_cop_chain_keep_unsimplified for the calls of one caller. */
thread_local int keep_unsimplified;

} // namespace

void mat_cop_chain_keep_unsimplified(int on)
{
    keep_unsimplified = on;
}

/* Grows a work array when count has reached its capacity: to capacity +
 * max(count + 1000, min(2 capacity, 1000000)). */
static int grow_work(void **array_p, int *alloc_p, int count, int size)
{
    if (count < *alloc_p && *array_p != nullptr)
        return 0;
    const long long add = std::max((long long)count + 1000, std::min(2LL * *alloc_p, 1000000LL));
    const long long want = std::min((long long)*alloc_p + add, (long long)INT32_MAX / size);
    void *_new_buf = TOV_REALLOC(*array_p, want * size);
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    *array_p = _new_buf;
    *alloc_p = (int)want;
    return 0;
}

void mat_cop_chain_reset_count(void)
{
    work.edges_chained = 0;
}

long long mat_cop_chain_count(void)
{
    return work.edges_chained;
}

static bool near_pt(const crit_point *a, const crit_point *b)
{
    return fabs(a->x - b->x) <= MAT_COP_EPS && fabs(a->y - b->y) <= MAT_COP_EPS;
}

static bool env_is_one(const char *name)
{
    const char *v = tov__unix_getenv(name);
    return v != nullptr && tov__str_strcmp(v, "1") == 0;
}

/* ------------------------------------------------------------------ */
/* ordering                                                             */
/* ------------------------------------------------------------------ */

/* Moves point `from` (> to) into position `to`, shifting the points between
 * up by one and renumbering the edge ends that point at them. */
static void move_point(crit_point *cps, crit_edge *ces, int to, int from)
{
    const crit_point moved = cps[from];
    for (int k = from; k > to; k--) {
        cps[k] = cps[k - 1];
        crit_edge *e = &ces[cps[k].edge];
        if (e->ps == k - 1)
            e->ps = k;
        else if (e->pe == k - 1)
            e->pe = k;
    }
    cps[to] = moved;
    crit_edge *e = &ces[moved.edge];
    if (e->ps == from)
        e->ps = to;
    else if (e->pe == from)
        e->pe = to;
}

/* True when every point sits where the engine enters it: the ends of edge
 * k at 2k (its start) and 2k + 1, so that (edge, then start first) orders
 * any two points as their indexes do. */
static bool entry_layout(const crit_point *cp, int np)
{
    for (int i = 0; i < np; i++) {
        if (cp[i].edge != i / 2 || mat_cop_cp_start(&cp[i]) != ((i & 1) == 0 ? 1 : 0))
            return false;
    }
    return true;
}

/* The points' order with the entry place (edge, then start first) as the
 * last key: the order by index for points in their entry layout.  Exact,
 * so a strict total order; x, the first key and the one most pairs differ
 * in, is tested here before the whole comparison is called. */
static bool entered_before(const crit_point &p, const crit_point &q)
{
    if (p.x != q.x)
        return p.x < q.x;
    const int c = mat__cop_cp_compare(&p, &q);
    if (c != 0)
        return c < 0;
    if (p.edge != q.edge)
        return p.edge < q.edge;
    return mat_cop_cp_start(&p) > mat_cop_cp_start(&q);
}

/* Puts points in their entry layout in order where they lie: the sort
 * reads and moves runs of the array, where sorting indexes reads a point
 * from anywhere at every comparison, and neither an index array (fresh
 * memory for a large pass) nor a permutation pass is needed. */
static void sort_in_place(crit_point *cp, int np)
{
    std::sort(cp, cp + np, entered_before);
}

/* Puts the points in order through an array of indexes, for points in any
 * layout. */
static int sort_by_index(crit_point *cp, int np)
{
    TOV_TRY(grow_work((void **)&work.index, &work.index_alloc, np, (int)sizeof(int)));
    for (int i = 0; i < np; i++)
        work.index[i] = i;
    /* The comparison is exact (no tolerance), so it is a strict order; the
     * index as the last key makes ties come out the same everywhere.  Most
     * pairs differ in x, the comparison's first key: that test is made
     * here, and only points of one x go to the whole comparison. */
    std::sort(work.index, work.index + np, [cp](int a, int b) {
        if (cp[a].x != cp[b].x)
            return cp[a].x < cp[b].x;
        const int c = mat__cop_cp_compare(&cp[a], &cp[b]);
        return c != 0 ? c < 0 : a < b;
    });
    /* Point i becomes point index[i], in place a cycle of the permutation
     * at a time: each point moves once and no copy of the array is made
     * (index[j] = j marks a place done). */
    for (int start = 0; start < np; start++) {
        if (work.index[start] == start)
            continue;
        const crit_point first = cp[start];
        for (int j = start;;) {
            const int from = work.index[j];
            work.index[j] = j;
            if (from == start) {
                cp[j] = first;
                break;
            }
            cp[j] = cp[from];
            j = from;
        }
    }
    return 0;
}

int mat_cop_find_near_cp(const crit_point *cp, int np, int g, int from)
{
    /* The points are sorted by x first: past x + 1e-6 none can coincide. */
    for (int k = from; k < np; k++) {
        if (cp[k].x > cp[g].x + MAT_COP_EPS)
            break;
        if (near_pt(&cp[k], &cp[g]))
            return k;
    }
    return -1;
}

void mat_cop_move_cp(crit_point *cp, crit_edge *ce, int to, int from)
{
    move_point(cp, ce, to, from);
}

static const mat_cop_order_rules engine_rules = {MAT_COP_ERR_ARG, "(ng % 2) == 0", nullptr, 1};

int mat_cop_order_cps(cp_control *cps, ce_control *ces)
{
    return mat_cop_order_cps_by(cps, ces, &engine_rules);
}

int mat_cop_order_cps_by(cp_control *cps, ce_control *ces, const mat_cop_order_rules *rules)
{
    const int np = *cps->num;
    if (np == 0)
        return 0;
    const int err = rules->err_status;
    crit_point *cp = *cps->cp_array;
    crit_edge *ce = *ces->ce_array;
    const int ce_array_num = *ces->num;
    if (entry_layout(cp, np))
        sort_in_place(cp, np);
    else
        TOV_TRY(sort_by_index(cp, np));

    for (int k = 0; k < ce_array_num; k++)
        ce[k].ps = ce[k].pe = -1;
    for (int i = 0; i < np; i++) {
        const int nedge = cp[i].edge;
        TOV_CHECK(nedge >= 0 && nedge < ce_array_num, "nedge >= 0 && nedge < ce_array_num", err);
        if (ce[nedge].ps == -1)
            ce[nedge].ps = i;
        else
            ce[nedge].pe = i;
    }

    /* Groups of points at one place; an odd group takes in a point within
     * tolerance further on, or the pass fails. */
    int status = 0;
    for (int g = 0; g < np;) {
        int end = g + 1;
        while (end < np && near_pt(&cp[end], &cp[g]))
            end++;
        int ng = end - g;
        if (ng % 2 != 0) {
            const int n = mat_cop_find_near_cp(cp, np, g, end);
            if (n >= 0) {
                TOV_CHECK(n > end - 1, "n > np", err);
                if (rules->moved_format != nullptr)
                    tov__log_write_severity(0, rules->moved_format, n);
                move_point(cp, ce, end, n);
                end++;
                ng++;
            } else {
                mat_cop_quiet_record(rules->odd_text, __FILE__, __LINE__);
                if (!rules->engine || !mat_cop_err_active())
                    return err;
                /* Recording mode: keep going, fail when all groups are done. */
                for (int k = g; k < end; k++)
                    TOV_TRY(mat_cop_err_add_point(cp[k].x, cp[k].y, 1));
                status = err;
                if (env_is_one("MAT_COP_ERR_DEBUG")) {
                    const mat_cop_call *call = mat_cop_current_call();
                    mat_cop_dump_operands(call->ops, call->num);
                }
                mat_cop_set_err_debug(tov__unix_getenv("MAT_COP_ERR_DEBUG") != nullptr);
            }
        }
        for (int k = g; k < end; k++)
            mat_cop_cp_set_use(&cp[k], ng);
        g = end;
    }
    return status;
}

/* ------------------------------------------------------------------ */
/* junctions                                                            */
/* ------------------------------------------------------------------ */

static int rank_of(const crit_point *p)
{
    if (!mat_cop_cp_arc(p))
        return 1;
    return mat_cop_cp_start(p) == mat_cop_cp_cw(p) ? 2 : 0;
}

/* The next point at the place where the walk arrived through q, or -1. */
static int next_point(const crit_point *cp, int np, int q)
{
    const double d0 = cp[q].dir;
    const bool reversed_arrival = mat_cop_cp_arc(&cp[q]) && mat_cop_cp_cw(&cp[q]) == mat_cop_cp_start(&cp[q]);
    int best = -1;
    float best_turn = 0.0f;
    double best_exact = 0.0;
    auto consider = [&](int k) {
        const crit_point *c = &cp[k];
        if (mat_cop_cp_use(c) <= 0)
            return;
        double t = c->dir - d0;
        if (t < 0.0)
            t += 12.0;
        float turn = (float)t;
        if (fabs(turn) <= 1e-6 &&
            ((mat_cop_cp_arc(c) && mat_cop_cp_cw(c) != mat_cop_cp_start(c)) || reversed_arrival)) {
            turn = 12.0f;
            t = 12.0;
        }
        if (best < 0) {
            best = k;
            best_turn = turn;
            best_exact = t;
            return;
        }
        if (fabsf(turn - best_turn) <= 0.001f) {
            const int rc = rank_of(c), rb = rank_of(&cp[best]);
            if (rc != rb) {
                if (reversed_arrival ? rc < rb : rc > rb) {
                    best = k;
                    best_turn = turn;
                    best_exact = t;
                }
                return;
            }
        }
        /* Two edges leaving a few 1e-7 of a turn apart (a thin lobe
         * beside another through one vertex) have equal single-precision
         * turns: the double turns tell which is further right, else the
         * walk could leave along the lobe's far side and run it backwards. */
        if (turn > best_turn || (turn == best_turn && t > best_exact)) {
            best = k;
            best_turn = turn;
            best_exact = t;
        }
    };
    for (int k = q == 0 ? np - 1 : q - 1; k != q; k = k == 0 ? np - 1 : k - 1) {
        if (!near_pt(&cp[k], &cp[q]))
            break;
        consider(k);
    }
    for (int k = q + 1 == np ? 0 : q + 1; k != q; k = k + 1 == np ? 0 : k + 1) {
        if (!near_pt(&cp[k], &cp[q]))
            break;
        consider(k);
    }
    if (best < 0 && mat_cop_err_debug()) {
        char text[128];
        snprintf(text, sizeof text, "Unconnected point(%d): (%f %f)", q, cp[q].x, cp[q].y);
        mat_cop_quiet_record(text, __FILE__, __LINE__);
    }
    return best;
}

/* ------------------------------------------------------------------ */
/* chaining                                                             */
/* ------------------------------------------------------------------ */

static void print_polygon(mat_cont_struc *poly)
{
    int n = 0;
    if (mat__poly_get_nedges(poly, &n) != 0 || n <= 0)
        return;
    tov__log_write_severity(0, "res (%d edges)\n", n);
    for (int i = 0; i < n; i++) {
        mat_cont_struc *e = nullptr;
        if (mat__poly_get_edge(poly, i, &e) != 0)
            return;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE)
            tov__log_write_severity(0, "c%d : (%-5d %-5d) (%-5d %-5d) c=(%-5d %-5d) %s\n", i, e->e.curve.ps.x,
                                    e->e.curve.ps.y, e->e.curve.pe.x, e->e.curve.pe.y, e->e.curve.pc.x,
                                    e->e.curve.pc.y, MAT_CURVE_GET_CW(e->e.curve.flags) ? "CW" : "CCW");
        else
            tov__log_write_severity(0, "s%d : (%-5d %-5d) (%-5d %-5d)\n", i, e->e.seg.ps.x, e->e.seg.ps.y,
                                    e->e.seg.pe.x, e->e.seg.pe.y);
    }
}

/* Sign of the turn a -> b -> c on integers (exact: differences of int
 * coordinates take 33 bits, their products up to 66). */
static int turn_sign(point a, point b, point c)
{
    const __int128 v = (__int128)((long long)b.x - a.x) * ((long long)c.y - a.y) -
                       (__int128)((long long)b.y - a.y) * ((long long)c.x - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

/* Appends to `out` (sorted along the segment) every place of a critical
 * point that lies on the segment from cp[cur] to cp[q] between its ends
 * while the rounded segment from ra to rb misses the place's rounded
 * point: where a rounded end would carry the edge across a vertex that it
 * ran through (a hole's corner on its island's side), the edge is split
 * at that vertex instead.  The points are ordered by x, so those within
 * the segment's x range are one run of the array. */
static int vertices_on_segment(const crit_point *cp, int np, int cur, int q, point ra, point rb, on_point **out,
                               int *num, int *alloc)
{
    *num = 0;
    const double ax = cp[cur].x, ay = cp[cur].y, bx = cp[q].x, by = cp[q].y;
    if (ax == ra.x && ay == ra.y && bx == rb.x && by == rb.y)
        return 0; /* rounding moves nothing */
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    if (len2 <= 0.0)
        return 0;
    const double x_lo = std::min(ax, bx) - MAT_COP_EPS, x_hi = std::max(ax, bx) + MAT_COP_EPS;
    const double y_lo = std::min(ay, by) - MAT_COP_EPS, y_hi = std::max(ay, by) + MAT_COP_EPS;
    const double len = sqrt(len2);
    const crit_point *first =
        std::lower_bound(cp, cp + np, x_lo, [](const crit_point &p, double x) { return p.x < x; });
    for (const crit_point *p = first; p < cp + np && p->x <= x_hi; p++) {
        if (p->y < y_lo || p->y > y_hi || near_pt(p, &cp[cur]) || near_pt(p, &cp[q]))
            continue;
        const double rx = p->x - ax, ry = p->y - ay;
        if (fabs(dx * ry - dy * rx) > MAT_COP_EPS * len)
            continue; /* off the line */
        const double t = (rx * dx + ry * dy) / len2;
        if (t <= 0.0 || t >= 1.0)
            continue;
        const point at = {mat_round(p->x), mat_round(p->y)};
        if ((at.x == ra.x && at.y == ra.y) || (at.x == rb.x && at.y == rb.y) || turn_sign(ra, rb, at) == 0)
            continue;
        bool seen = false;
        for (int k = 0; k < *num && !seen; k++)
            seen = (*out)[k].at.x == at.x && (*out)[k].at.y == at.y;
        if (seen)
            continue;
        TOV_TRY(grow_work((void **)out, alloc, *num, (int)sizeof(on_point)));
        (*out)[(*num)++] = {t, at};
    }
    /* insertion sort along the segment: a handful of points at most */
    for (int i = 1; i < *num; i++)
        for (int k = i; k > 0 && (*out)[k].t < (*out)[k - 1].t; k--)
            std::swap((*out)[k], (*out)[k - 1]);
    return 0;
}

/* Appends the edge from the current point cur to its other end q. */
static int append_edge(mat_cont_struc **poly_p, const crit_point *cp, int cur, int q, const crit_edge *ce,
                       const cop_setup *setup, int *appended)
{
    mat_cop_state *eng = mat_cop_eng();
    const point a = {mat_round(cp[cur].x), mat_round(cp[cur].y)};
    const point b = {mat_round(cp[q].x), mat_round(cp[q].y)};
    mat_cont_struc rec;
    memset(&rec, 0, sizeof rec);
    if (!mat_cop_cp_arc(&cp[cur])) {
        if (a.x == b.x && a.y == b.y)
            return 0;
        int num_on = 0;
        TOV_TRY(vertices_on_segment(cp, eng->cp_array_num, cur, q, a, b, &work.on, &num_on, &work.on_alloc));
        MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_SEG);
        rec.e.seg.ps = a;
        for (int k = 0; k < num_on; k++) {
            rec.e.seg.pe = work.on[k].at;
            TOV_TRY(mat__poly_add_edges_round(poly_p, &rec, 1, 1, 1));
            (*appended)++;
            work.edges_chained++;
            rec.e.seg.ps = work.on[k].at;
        }
        rec.e.seg.pe = b;
    } else {
        const int ce_array_num = eng->ce_array_num, nedge = cp[cur].edge;
        TOV_CHECK(nedge >= 0 && nedge < ce_array_num, "nedge >= 0 && nedge < ce_array_num", ERR_ARG);
        const int nlocal_edge = ce[nedge].local_edge, alloc_local_edges = *eng->pool.num_alloc;
        TOV_CHECK(nlocal_edge >= 0 && nlocal_edge < alloc_local_edges,
                  "nlocal_edge >= 0 && nlocal_edge < alloc_local_edges", ERR_ARG);
        const local_edge *le = mat_cop_edge_at(&eng->pool, nlocal_edge);
        const double sweep = fabs(le->cons.curve.sweep), r = le->cons.curve.r;
        if (a.x == b.x && a.y == b.y && sweep <= M_PI)
            return 0;
        if (sweep < M_PI / 4 && r * (1.0 - cos(sweep / 2)) < setup->arc_tol) {
            MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_SEG);
            rec.e.seg.ps = a;
            rec.e.seg.pe = b;
        } else {
            MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_CURVE);
            rec.e.curve.ps = a;
            rec.e.curve.pe = b;
            rec.e.curve.pc = {mat_round(le->curve.pc.x), mat_round(le->curve.pc.y)};
            MAT_CURVE_SET_CW(rec.e.curve.flags, mat_cop_cp_start(&cp[cur]) == mat_cop_cp_cw(&cp[cur]));
        }
    }
    TOV_TRY(mat__poly_add_edges_round(poly_p, &rec, 1, 1, 1));
    (*appended)++;
    work.edges_chained++;
    return 0;
}

/* Twice the signed area (counter-clockwise positive) that the step from
 * cur to q adds to the walk, in the unrounded coordinates and relative to
 * (x0, y0), the walk's start, so that far from the origin the products
 * keep the digits of a thin polygon.  An arc adds its circular segment. */
static double step_area2(const crit_point *cp, int cur, int q, const crit_edge *ce, double x0, double y0)
{
    const double ax = cp[cur].x - x0, ay = cp[cur].y - y0, bx = cp[q].x - x0, by = cp[q].y - y0;
    double a2 = ax * by - bx * ay;
    if (mat_cop_cp_arc(&cp[cur])) {
        mat_cop_state *eng = mat_cop_eng();
        const int nedge = cp[cur].edge;
        if (nedge < 0 || nedge >= eng->ce_array_num)
            return a2;
        const int nlocal_edge = ce[nedge].local_edge;
        if (nlocal_edge < 0 || nlocal_edge >= *eng->pool.num_alloc)
            return a2;
        const local_edge *le = mat_cop_edge_at(&eng->pool, nlocal_edge);
        const double r = le->cons.curve.r, sweep = fabs(le->cons.curve.sweep);
        const double seg2 = r * r * (sweep - sin(sweep)); /* twice the circular segment */
        a2 += mat_cop_cp_start(&cp[cur]) == mat_cop_cp_cw(&cp[cur]) ? -seg2 : seg2;
    }
    return a2;
}

/* True when point c lies less than one unit from the line through the
 * segment from a to b (exact: |cross| < length, the length below 2^33). */
static bool within_unit_of_line(point a, point b, point c)
{
    const long long dx = (long long)b.x - a.x, dy = (long long)b.y - a.y;
    const __int128 cross = (__int128)dx * ((long long)c.y - a.y) - (__int128)dy * ((long long)c.x - a.x);
    const __int128 mag = cross < 0 ? -cross : cross;
    if (mag > ((__int128)1 << 34))
        return false;
    return mag * mag < (__int128)dx * dx + (__int128)dy * dy;
}

/* True when c projects strictly inside the segment from a to b. */
static bool projects_inside(point a, point b, point c)
{
    const long long dx = (long long)b.x - a.x, dy = (long long)b.y - a.y;
    const __int128 dot = (__int128)dx * ((long long)c.x - a.x) + (__int128)dy * ((long long)c.y - a.y);
    return dot > 0 && dot < (__int128)dx * dx + (__int128)dy * dy;
}

/* True when edge `tip` (index in a closed polygon of n edges) is the tip of
 * a needle narrower than a unit whose shorter side ends at an arc: a
 * segment of at most one unit per axis between two segments that turn
 * back along each other, the tip and the far end of the shorter side
 * lying less than a unit from the longer side's line, and the edge beyond
 * that far end an arc.  The walk leaves such a needle where a strip of
 * material or a slit narrower than the grid lies between two boundaries:
 * the arc then starts less than a unit beside the longer side, and the
 * intersection of a segment with an arc, which keeps points within one
 * unit of the arc's end, reads the polygon as crossing itself there.  A
 * needle between segments alone is left as it is. */
static bool needle_tip(const mat_cont_struc *e0, int n, int tip)
{
    const mat_cont_struc *before = &e0[(tip + n - 1) % n], *mid = &e0[tip], *after = &e0[(tip + 1) % n];
    if (MAT_REC_TYPE(before) != MAT_CONT_TYPE_SEG || MAT_REC_TYPE(mid) != MAT_CONT_TYPE_SEG ||
        MAT_REC_TYPE(after) != MAT_CONT_TYPE_SEG)
        return false;
    const point p = before->e.seg.ps, a = mid->e.seg.ps, b = mid->e.seg.pe, c = after->e.seg.pe;
    if (llabs((long long)b.x - a.x) > 1 || llabs((long long)b.y - a.y) > 1)
        return false;
    const long long ux = (long long)a.x - p.x, uy = (long long)a.y - p.y;
    const long long vx = (long long)c.x - b.x, vy = (long long)c.y - b.y;
    if ((__int128)ux * vx + (__int128)uy * vy >= 0)
        return false; /* no turn back */
    if ((__int128)vx * vx + (__int128)vy * vy <= (__int128)ux * ux + (__int128)uy * uy)
        return MAT_REC_TYPE(&e0[(tip + 2) % n]) == MAT_CONT_TYPE_CURVE && within_unit_of_line(p, a, b) &&
               within_unit_of_line(p, a, c) && projects_inside(p, a, c);
    return MAT_REC_TYPE(&e0[(tip + n - 2) % n]) == MAT_CONT_TYPE_CURVE && within_unit_of_line(b, c, a) &&
           within_unit_of_line(b, c, p) && projects_inside(b, c, p);
}

/* Cuts every such needle off a closed polygon: the two sides and the tip
 * become one segment from the start of the first side to the end of the
 * second.  The strip they bound is a sliver (less than a unit wide), which
 * goes as slivers do; the orientation stays, the box and top are
 * recomputed. */
static int cut_needles(mat_cont_struc *poly)
{
    bool cut = false;
    for (int tip = 0; tip < poly->e.poly.nedge;) {
        const int n = poly->e.poly.nedge;
        mat_cont_struc *e0 = MAT_POLY_EDGE(poly, 0);
        if (n < 4 || !needle_tip(e0, n, tip)) {
            tip++;
            continue;
        }
        int at = tip;
        if (at == 0 || at == n - 1) {
            /* bring the three edges inside the run: the polygon now
             * starts with the first side */
            std::rotate(e0, e0 + (at + n - 1) % n, e0 + n);
            at = 1;
        }
        e0[at - 1].e.seg.pe = e0[at + 1].e.seg.pe;
        memmove(&e0[at], &e0[at + 2], (size_t)(n - at - 2) * sizeof *e0);
        poly->e.poly.nedge = n - 2;
        cut = true;
        tip = at > 1 ? at - 2 : 0; /* the new segment may be a side of another needle */
    }
    if (cut)
        TOV_TRY(mat__poly_recalc_limits(poly));
    return 0;
}

/* Decides what becomes of a closed work polygon and appends what is left
 * to the result.  walk_area2 is twice the walk's signed area before
 * rounding: a polygon that rounding has turned the other way round (a
 * needle a fraction of a unit wide) is a sliver and goes, where closing
 * would make an island a hole or a hole an island. */
static int finish_polygon(mat_cont_struc **poly_p, mat_cont_struc **res_p, const cop_setup *setup, double walk_area2)
{
    TOV_TRY(mat__poly_close(*poly_p));
    mat_cont_struc *poly = *poly_p;
    int n = 0;
    TOV_TRY(mat__poly_get_nedges(poly, &n));
    mat_cont_struc *e0 = nullptr, *e1 = nullptr;
    TOV_TRY(mat__poly_get_edge(poly, 0, &e0));
    if (n > 1)
        TOV_TRY(mat__poly_get_edge(poly, 1, &e1));
    const bool seg0 = MAT_REC_TYPE(e0) == MAT_CONT_TYPE_SEG, seg1 = e1 != nullptr && MAT_REC_TYPE(e1) == MAT_CONT_TYPE_SEG;
    if (!MAT_POLY_GET_CHECKED(poly) && seg0 && seg1)
        return 0;
    if (MAT_POLY_GET_CHECKED(poly) && walk_area2 != 0.0 && (walk_area2 < 0.0) != (MAT_POLY_GET_ISLAND(poly) != 0))
        return 0;
    TOV_TRY(cut_needles(poly));
    TOV_TRY(mat__poly_get_nedges(poly, &n));
    limits lim;
    TOV_TRY(mat__poly_get_limits(poly, &lim));
    if (!((long long)lim.x_max - lim.x_min > 50 && (long long)lim.y_max - lim.y_min > 50))
        return 0;
    if (n == 2) {
        /* read again: cutting a needle may have left two other edges */
        const bool two_segs = MAT_REC_TYPE(e0) == MAT_CONT_TYPE_SEG && MAT_REC_TYPE(e1) == MAT_CONT_TYPE_SEG;
        const bool two_arcs = MAT_REC_TYPE(e0) == MAT_CONT_TYPE_CURVE && MAT_REC_TYPE(e1) == MAT_CONT_TYPE_CURVE;
        if (two_segs)
            return 0;
        if (two_arcs && e0->e.curve.pc.x == e1->e.curve.pc.x && e0->e.curve.pc.y == e1->e.curve.pc.y &&
            MAT_CURVE_GET_CW(e0->e.curve.flags) != MAT_CURVE_GET_CW(e1->e.curve.flags))
            return 0;
    }
    if (n > 8 && !keep_unsimplified) {
        TOV_TRY(mat__poly_simplify_and_smoothen(poly_p, setup->simplify_tol, 40, 10160000, 0));
        poly = *poly_p;
        TOV_TRY(mat__poly_get_nedges(poly, &n));
        if (n == 2) {
            TOV_TRY(mat__poly_get_edge(poly, 0, &e0));
            TOV_TRY(mat__poly_get_edge(poly, 1, &e1));
            if (MAT_REC_TYPE(e0) == MAT_CONT_TYPE_SEG && MAT_REC_TYPE(e1) == MAT_CONT_TYPE_SEG)
                return 0;
        }
    }
    TOV_TRY(mat__cont_add_phys_poly(poly, res_p));
    return 0;
}

/* Chains one polygon from critical point p0. */
static int chain_polygon(int p0, mat_cont_struc **res_p, const cop_setup *setup)
{
    mat_cop_state *eng = mat_cop_eng();
    cp_control *cps = &eng->cps;
    ce_control *ces = &eng->ces;
    const int cp_array_num = eng->cp_array_num;
    TOV_CHECK(p0 >= 0 && p0 < cp_array_num, "np >= 0 && np < cp_array_num", ERR_ARG);
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat__poly_create_fn(300, &poly, __FILE__, __LINE__));
    int status = mat__cop_release_cp(p0, cps);
    int cur = p0, appended = 0;
    const double x0 = eng->cp_array[p0].x, y0 = eng->cp_array[p0].y;
    double walk_area2 = 0.0;
    bool closed = false;
    while (status == 0 && !closed) {
        crit_point *cp = eng->cp_array;
        mat_cop_cp_set_use(&cp[cur], 0);
        int q = -1;
        if ((status = mat__cop_other_cp(cur, &q, cps, ces)) != 0)
            break;
        if ((status = mat__cop_release_cp(q, cps)) != 0)
            break;
        mat_cop_cp_set_use(&cp[q], 0);
        if ((status = append_edge(&poly, cp, cur, q, eng->ce_array, setup, &appended)) != 0)
            break;
        walk_area2 += step_area2(cp, cur, q, eng->ce_array, x0, y0);
        if (cp[q].x == x0 && cp[q].y == y0) {
            closed = true;
            break;
        }
        const int next = next_point(cp, cp_array_num, q);
        if (next < 0) {
            if (fabs(cp[q].x - x0) <= MAT_COP_EPS && fabs(cp[q].y - y0) <= MAT_COP_EPS) {
                closed = true;
                break;
            }
            if (setup->print_graph) {
                tov__log_write_severity(0, "---------------------------------------\n");
                mat_cop_print_graph(1);
                mat_cop_print_graph(2);
                print_polygon(poly);
                mat_cop_print_pool();
            }
            mat__poly_free(poly);
            return ERR_ARG;
        }
        cur = next;
        status = mat__cop_release_cp(next, cps);
    }
    if (status == 0 && appended > 0)
        status = finish_polygon(&poly, res_p, setup, walk_area2);
    mat__poly_free(poly);
    if (status != 0)
        status_check(__FILE__, __LINE__);
    return status;
}

static void print_critical(void)
{
    const mat_cop_state *eng = mat_cop_eng();
    tov__log_write_severity(0, "---------------------------------------\n");
    for (int i = 0; i < eng->cp_array_num; i++) {
        const crit_point *p = &eng->cp_array[i];
        tov__log_write_severity(0, "P%-4d: (%-5d %-5d) e=%4d nt=%d %s %c %s\n", i, mat_round(p->x), mat_round(p->y),
                                p->edge, mat_cop_cp_use(p), mat_cop_cp_start(p) ? "Start" : "End  ",
                                mat_cop_cp_arc(p) ? 'A' : 'S', mat_cop_cp_cw(p) ? "CW " : "CCW");
    }
    for (int i = 0; i < eng->ce_array_num; i++) {
        const crit_edge *e = &eng->ce_array[i];
        tov__log_write_severity(0, "E%-4d: ps = %-4d pe = %-4d  local_edge=%-4d\n", i, e->ps, e->pe, e->local_edge);
    }
}

int mat_cop_chain_result(const cop_setup *setup, mat_cont_struc **cres_p)
{
    mat_cop_state *eng = mat_cop_eng();
    *cres_p = nullptr;
    TOV_TRY(mat_cop_order_cps(&eng->cps, &eng->ces));
    mat_cont_struc *res = nullptr;
    TOV_TRY(mat__cont_create_fn(eng->ce_array_num + 20, &res, __FILE__, __LINE__));
    for (int i = 0; i < eng->cp_array_num; i++) {
        const crit_point *p = &eng->cp_array[i];
        if (!mat_cop_cp_start(p) || mat_cop_cp_use(p) < 2)
            continue;
        const int st = chain_polygon(i, &res, setup);
        if (st != 0) {
            if (setup->print_graph)
                print_critical();
            mat__cont_free(res);
            return st;
        }
    }
    *cres_p = res;
    return 0;
}
