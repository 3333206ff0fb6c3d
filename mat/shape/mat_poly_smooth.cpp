/*
 * mat_poly_smooth.cpp -- simplifying a polygon within a tolerance.
 *
 * Stage 1 turns a near-circle into one full circle.  Stage 2 copies the
 * edges into the smoothing edge table and drops nearly collinear vertices
 * while the boundary moves by at most max(tol, 200).  Stage 3, for
 * tol > 500, fits arcs over the table (mat_poly_fit.cpp).  The polygon is then rebuilt from the
 * table.  The table, the near-circle intersection list and the hull of the
 * vertex reduction are work state of the calling thread: they outlive the
 * call (the function is not re-entrant) but not the thread, and threads
 * smoothing their own polygons do not share them.
 */
#include "mat/shape/mat_poly.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "tov/tov_assert.h"
#include "mat/query/mat_int_scratch.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"

#define CLOSED_POLY_TEXT                                                                            \
    "((unsigned int)(poly_p) > 1000) && ((unsigned int)(*poly_p) > 1000) && ( ((((mat_cont_struc *) (*poly_p))->flags.type) == 1 && (((mat_cont_struc *) ((*poly_p)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (*poly_p))->e.poly.flags.is_checked))"

static const double k_two_pi = 6.28318530717958647692;

/* The smoothing edge table: one entry per edge of the polygon in hand. */
static thread_local tov_scratch_block<mat_poly_smooth_edge> s_table;

/* Intersection list of the near-circle test, built on first use. */
static thread_local mat_int_scratch s_circle_ip;

/* ------------------------------------------------------------------ */
/* near-circle test                                                     */
/* ------------------------------------------------------------------ */

/* Whether an edge meets the circle; the list is emptied first. */
static int edge_meets_circle(const mat_cont_struc *edge, const mat_circle *circle, ip *list, int *meets)
{
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        TOV_TRY(mat__int_seg2circle(&edge->e.seg, circle, list, 0));
    } else {
        TOV_CHECK(MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE,
                  "(((mat_cont_struc *) (edge))->flags.type) == 4", MAT_POLY_ERR_ARG);
        TOV_TRY(mat__int_circle2curve(circle, &edge->e.curve, list, 0));
    }
    *meets = list->num > 0;
    return 0;
}

int mat_poly_near_circle(const mat_cont_struc *poly, int tol, mat_circle *circle, int *ok)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(circle, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(ok, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    *ok = 0;
    const limits *lim = &MAT_POLY_LIM(poly)->e.lim.limits;
    long long w = (long long)lim->x_max - lim->x_min;
    long long h = (long long)lim->y_max - lim->y_min;
    if (llabs(w - h) > 2LL * tol)
        return 0;
    double ratio = fabs((double)w / (double)h);
    if (ratio < 0.8 || ratio > 1.25)
        return 0;
    int n = poly->e.poly.nedge;
    if (n < 4)
        return 0;

    point c = {(int)(lim->x_min + w / 2), (int)(lim->y_min + h / 2)};
    long long r = (w + h) / 4;
    long long r_in = r - tol;
    if (r_in <= 0)
        r_in = 100;
    long long r_out = r_in + 2LL * tol;
    double in2 = (double)r_in * (double)r_in, out2 = (double)r_out * (double)r_out;
    for (int i = 0; i < n; i++) {
        const point *p = &MAT_POLY_EDGE(poly, i)->e.seg.ps;
        double dx = (double)p->x - c.x, dy = (double)p->y - c.y;
        double d2 = dx * dx + dy * dy;
        if (!(in2 < d2 && d2 < out2))
            return 0;
    }

    ip *list = nullptr;
    TOV_TRY(s_circle_ip.get(4, &list));
    if (r_out > INT_MAX)
        return 0;
    mat_circle inner = {c, (int)r_in}, outer = {c, (int)r_out};
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        int meets = 0;
        TOV_TRY(edge_meets_circle(e, &inner, list, &meets));
        if (meets)
            return 0;
        TOV_TRY(edge_meets_circle(e, &outer, list, &meets));
        if (meets)
            return 0;
    }
    circle->pc = c;
    circle->r = (int)r;
    *ok = 1;
    return 0;
}

/* ------------------------------------------------------------------ */
/* the smoothing edge table                                             */
/* ------------------------------------------------------------------ */

static void chord_geometry(mat_poly_smooth_edge *e)
{
    e->dx = (double)e->pe.x - e->ps.x;
    e->dy = (double)e->pe.y - e->ps.y;
    e->len = sqrt(e->dx * e->dx + e->dy * e->dy);
    e->angle = e->len > 0.0 ? atan2(e->dy, e->dx) : 0.0;
}

void mat_poly_smooth_seg_geometry(mat_poly_smooth_edge *entry)
{
    chord_geometry(entry);
    entry->is_short = fmax(fabs(entry->dx), fabs(entry->dy)) < 500.0;
}

int mat_poly_smooth_edges(const mat_cont_struc *poly, mat_poly_smooth_edge **table, int *n, int *capacity)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(table) && TOV_PTR_OK(n) && TOV_PTR_OK(capacity),
              "((unsigned int)(poly) > 1000) && ((unsigned int)(table) > 1000) && ((unsigned int)(n) > 1000) && ((unsigned int)(capacity) > 1000)",
              MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    int nedge = poly->e.poly.nedge;
    if (nedge >= *capacity) {
        long long cap = *capacity;
        long long more = (long long)nedge - cap + 1;
        long long twice = 2 * cap < 1000000 ? 2 * cap : 1000000;
        long long grown_cap = cap + (more > twice ? more : twice);
        mat_poly_smooth_edge *grown = NULL;
        if (grown_cap <= INT_MAX)
            grown = (mat_poly_smooth_edge *)tov__mem_realloc(
                *table, tov_mem_isize(grown_cap * (long long)sizeof(mat_poly_smooth_edge)), 0, __FILE__,
                __LINE__);
        TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(edges) > 1000)", MAT_POLY_ERR_MEM);
        *table = grown;
        *capacity = (int)grown_cap;
    }
    mat_poly_smooth_edge *t = *table;
    for (int i = 0; i < nedge; i++) {
        const mat_cont_struc *rec = MAT_POLY_EDGE(poly, i);
        int type = MAT_REC_TYPE(rec);
        TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE,
                  "( ((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) == 4))",
                  MAT_POLY_ERR_ARG);
        mat_poly_smooth_edge *e = &t[i];
        memset(e, 0, sizeof(*e));
        e->type = type;
        e->ps = rec->e.seg.ps;
        e->pe = rec->e.seg.pe;
        e->state = MAT_POLY_SMOOTH_UNCHANGED;
        chord_geometry(e);
        double extent = fmax(fabs(e->dx), fabs(e->dy));
        if (type == MAT_CONT_TYPE_CURVE) {
            e->pc = rec->e.curve.pc;
            e->cw = MAT_CURVE_GET_CW(rec->e.curve.flags);
            e->is_short = extent < 300.0 && !(e->ps.x == e->pe.x && e->ps.y == e->pe.y);
        } else {
            e->is_short = extent < 500.0;
        }
    }
    *n = nedge;
    return 0;
}

/* ------------------------------------------------------------------ */
/* vertex reduction                                                     */
/* ------------------------------------------------------------------ */

int mat_poly_run_deviation(int first, const mat_poly_smooth_edge *edges, int nedges, int last, int *dev)
{
    TOV_CHECK(TOV_PTR_OK(edges) && TOV_PTR_OK(dev), "((unsigned int)(edges) > 1000) && ((unsigned int)(dev) > 1000)",
              MAT_POLY_ERR_ARG);
    TOV_ASSERT(((first) >= 0 && (first) < (nedges)) && ((last) >= 0 && (last) < (nedges)), MAT_POLY_ERR_ARG);
    TOV_ASSERT(first != last, MAT_POLY_ERR_ARG);
    for (int i = first; i <= last; i++) {
        if (edges[i].type != MAT_CONT_TYPE_SEG) {
            tov__log_disable_stdout();
            tov__log_assert("edges[i].type == 3", __FILE__, __LINE__);
            tov__log_enable_stdout();
            *dev = INT_MAX;
            return 0;
        }
    }
    mat_seg chord = {edges[first].ps, edges[last].pe};
    int worst = 0;
    for (int i = first; i < last; i++) {
        point foot;
        int d = 0;
        TOV_TRY(mat__dist_pt2seg(&edges[i].pe, &chord, &foot, &d));
        if (d > worst)
            worst = d;
    }
    *dev = worst;
    return 0;
}

static inline double turn_limit(double len1, double len2)
{
    double shorter = len1 < len2 ? len1 : len2;
    double lim = 5.0 / shorter;
    return lim > 0.0001 ? lim : 0.0001;
}

/*
 * Whether a run stays within the tolerance of its chord, without measuring
 * every vertex at every step.
 *
 * Once the head R has absorbed one entry its end point is the end of the
 * last absorbed entry, so the vertices measured for R..cur are the ends of
 * entries R+1 .. cur-1: a set that only grows while the run lasts.  The
 * distance from a segment is convex, so its largest value over that set is
 * reached at a vertex of the set's convex hull.  The hull is kept in a
 * static buffer (no allocation, so nothing visible changes) and rebuilt
 * from itself and the newly added vertices when these grow as many as the
 * hull.
 *
 * The measured distance is not the true one: the foot of the perpendicular
 * is computed in doubles and rounded to the grid, then the distance is
 * rounded.  It exceeds the true distance by at most 0.5 (final rounding)
 * + 0.7072 (foot on the grid) + the error of the computed foot.  For a
 * chord of slope ratio phi = |dx / dy| and coordinates of magnitude at most
 * m the foot is off by a few u m along x (u = 2^-53), and y is then taken
 * from the perpendicular, of slope phi, so the error grows to a few
 * u (1 + phi) m across the chord; the rounding of the intercept and of the
 * slope only slides the foot along the chord.  Over 3 * 10^7 random flat
 * and steep chords up to 2^30 the excess stayed below 2.8 u (1 + phi) m; the
 * bound taken here is 16 u (1 + phi) (m + 1).  So when every hull vertex
 * lies within tol2 - 1.25 - that bound of the chord (tested exactly in
 * integers) every measured distance is within tol2, as the full scan would
 * find; in every other case a hull vertex measured beyond tol2 or the full
 * scan decides.  Skipped measurements have no side effect: every entry of
 * a run is a segment and the distance routine cannot fail on them.
 */
#define HULL_CAP 4096
static thread_local point s_hull[2 * HULL_CAP + 1];
static thread_local point s_hull_work[2 * HULL_CAP];
static thread_local int s_hull_n = 0;
static thread_local int s_hull_head = -1;  /* head entry the hull belongs to, -1: none */
static thread_local int s_hull_next = 0;   /* first entry whose end is not in the hull yet */
static thread_local int s_hull_broken = 0; /* the run outgrew the buffers */
/* A test switch for the process, not work state. */
static int s_reduce_exhaustive = 0;

/* Coordinates beyond this bound may leave the int range in the foot
 * computation of the distance (and the hull's products the 64-bit range);
 * such tables are always scanned in full. */
static const long long k_fast_coord_limit = 1LL << 30;

/* Runs this short are measured in full: the set of measured vertices only
 * settles once the head has absorbed an entry. */
static const int k_fast_min_run = 4;

void mat_poly_reduce_set_exhaustive(int on)
{
    s_reduce_exhaustive = on ? 1 : 0;
}

/* Hull of s_hull_work[0..n) into s_hull. */
static void rebuild_hull(int n)
{
    s_hull_n = mat_poly_convex_hull(s_hull_work, n, s_hull);
}

/* Brings the hull up to the ends of entries head+1 .. last-1. */
static void update_hull(const mat_poly_smooth_edge *edges, int head, int last)
{
    if (s_hull_head != head) {
        s_hull_head = head;
        s_hull_n = 0;
        s_hull_next = head + 1;
        s_hull_broken = 0;
    }
    int pending = last - s_hull_next;
    if (s_hull_broken || pending < 64 || pending < s_hull_n)
        return;
    if (s_hull_n + pending > 2 * HULL_CAP) {
        s_hull_broken = 1;
        return;
    }
    int n = 0;
    for (int k = 0; k < s_hull_n; k++)
        s_hull_work[n++] = s_hull[k];
    for (int k = s_hull_next; k < last; k++)
        s_hull_work[n++] = edges[k].pe;
    rebuild_hull(n);
    s_hull_next = last;
}

/* Whether p lies within `limit` of the segment a-b, exactly. */
static int within_of_segment(const point *p, const point *a, const point *b, long long limit)
{
    long long vx = (long long)b->x - a->x, vy = (long long)b->y - a->y;
    long long wx = (long long)p->x - a->x, wy = (long long)p->y - a->y;
    unsigned __int128 lim2 = (unsigned __int128)(limit * limit);
    __int128 dot = (__int128)wx * vx + (__int128)wy * vy;
    __int128 len2 = (__int128)vx * vx + (__int128)vy * vy;
    if (dot <= 0)
        return (unsigned __int128)((__int128)wx * wx + (__int128)wy * wy) <= lim2;
    if (dot >= len2) {
        long long ex = (long long)p->x - b->x, ey = (long long)p->y - b->y;
        return (unsigned __int128)((__int128)ex * ex + (__int128)ey * ey) <= lim2;
    }
    __int128 cr = (__int128)wx * vy - (__int128)wy * vx;
    unsigned __int128 cr_abs = (unsigned __int128)(cr < 0 ? -cr : cr);
    return cr_abs * cr_abs <= lim2 * (unsigned __int128)len2;
}

/* The measured distance of p from the chord exceeds tol2. */
static int measured_beyond(const point *p, const mat_seg *chord, int tol2, int *beyond)
{
    point foot;
    int d = 0;
    TOV_TRY(mat__dist_pt2seg(p, chord, &foot, &d));
    *beyond = d > tol2;
    return 0;
}

/* Whether the run head..last stays within tol2, as the full scan of
 * mat_poly_run_deviation decides it; coord_max: the largest coordinate
 * magnitude in the table, -1 when the hull test may not be used. */
static int run_within(const mat_poly_smooth_edge *edges, int n, int head, int last, int tol2, long long coord_max,
                      int *within)
{
    if (coord_max >= 0 && !s_reduce_exhaustive && last - head >= k_fast_min_run) {
        update_hull(edges, head, last);
        if (!s_hull_broken) {
            mat_seg chord = {edges[head].ps, edges[last].pe};
            double phi = 0.0;
            if (chord.ps.x != chord.pe.x && chord.ps.y != chord.pe.y)
                phi = fabs(((double)chord.ps.x - chord.pe.x) / ((double)chord.ps.y - chord.pe.y));
            double foot_err = ldexp(16.0, -53) * (1.0 + phi) * ((double)coord_max + 1.0);
            double margin = (double)tol2 - 1.25 - foot_err;
            if (margin >= 0.0) {
                long long limit = (long long)floor(margin);
                int all_within = 1;
                for (int k = 0; k < s_hull_n && all_within; k++)
                    all_within = within_of_segment(&s_hull[k], &chord.ps, &chord.pe, limit);
                for (int k = s_hull_next; k < last && all_within; k++)
                    all_within = within_of_segment(&edges[k].pe, &chord.ps, &chord.pe, limit);
                if (all_within) {
                    *within = 1;
                    return 0;
                }
            }
            /* A hull vertex measured beyond the tolerance settles it the
             * other way: it is one of the run's vertices. */
            for (int k = 0; k < s_hull_n + (last - s_hull_next); k++) {
                const point *p = k < s_hull_n ? &s_hull[k] : &edges[s_hull_next + k - s_hull_n].pe;
                int beyond = 0;
                TOV_TRY(measured_beyond(p, &chord, tol2, &beyond));
                if (beyond) {
                    *within = 0;
                    return 0;
                }
            }
        }
    }
    int dev = 0;
    TOV_TRY(mat_poly_run_deviation(head, edges, n, last, &dev));
    *within = dev <= tol2;
    return 0;
}

int mat_poly_reduce_vertices(mat_poly_smooth_edge *edges, int n, int tol2, int *num_ignored)
{
    TOV_CHECK(TOV_PTR_OK(edges) && TOV_PTR_OK(num_ignored),
              "((unsigned int)(edges) > 1000) && ((unsigned int)(num_ignored) > 1000)", MAT_POLY_ERR_ARG);
    long long coord_max = 0;
    for (int i = 0; i < n; i++) {
        const mat_poly_smooth_edge *e = &edges[i];
        long long m1 = llabs((long long)e->ps.x) > llabs((long long)e->ps.y) ? llabs((long long)e->ps.x)
                                                                              : llabs((long long)e->ps.y);
        long long m2 = llabs((long long)e->pe.x) > llabs((long long)e->pe.y) ? llabs((long long)e->pe.x)
                                                                              : llabs((long long)e->pe.y);
        if (m1 > coord_max)
            coord_max = m1;
        if (m2 > coord_max)
            coord_max = m2;
    }
    if (coord_max > k_fast_coord_limit)
        coord_max = -1;
    s_hull_head = -1;
    int in_run = 0;
    mat_poly_smooth_edge *head = NULL;
    int head_index = -1;
    for (int i = 1; i < n; i++) {
        mat_poly_smooth_edge *cur = &edges[i];
        mat_poly_smooth_edge *prev = &edges[i - 1];
        if (!in_run) {
            if (prev->type != MAT_CONT_TYPE_SEG || cur->type != MAT_CONT_TYPE_SEG || prev->len < 100.0)
                continue;
            if (!(fabs(cur->angle - prev->angle) < turn_limit(prev->len, cur->len)))
                continue;
            int dev = 0;
            TOV_TRY(mat_poly_run_deviation(i - 1, edges, n, i, &dev));
            if (dev > tol2)
                continue;
            prev->state = MAT_POLY_SMOOTH_EXTENDED;
            cur->state = MAT_POLY_SMOOTH_IGNORED;
            (*num_ignored)++;
            in_run = 1;
            head = prev;
            head_index = i - 1;
            continue;
        }
        int absorbed = 0;
        if (cur->type == MAT_CONT_TYPE_SEG) {
            double d = fabs(cur->angle - head->angle);
            if (d > k_two_pi - 0.0001)
                d = k_two_pi - d;
            if (d < turn_limit(head->len, cur->len)) {
                TOV_TRY(run_within(edges, n, head_index, i, tol2, coord_max, &absorbed));
            }
        }
        if (absorbed) {
            cur->state = MAT_POLY_SMOOTH_IGNORED;
            (*num_ignored)++;
            head->pe = cur->pe;
            /* The head's measures follow its new end even when the run
             * closes at the last entry: left at those of its first piece,
             * a long last run would pass for a short segment, and the
             * joint repair would fold it into its neighbour with no band
             * test, cutting the corner before the start vertex. */
            mat_poly_smooth_seg_geometry(head);
            if (i == n - 1)
                in_run = 0;
            continue;
        }
        /* The run ends before cur; cur starts afresh at the next step. */
        head->pe = cur->ps;
        mat_poly_smooth_seg_geometry(head);
        in_run = 0;
    }
    if (in_run) {
        head->pe = edges[n - 1].pe;
        mat_poly_smooth_seg_geometry(head);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* rebuilding                                                           */
/* ------------------------------------------------------------------ */

static int append_entries(const mat_poly_smooth_edge *edges, int n, mat_cont_struc **poly_p)
{
    for (int i = 0; i < n; i++) {
        const mat_poly_smooth_edge *e = &edges[i];
        if (e->state == MAT_POLY_SMOOTH_IGNORED)
            continue;
        mat_cont_struc rec;
        memset(&rec, 0, sizeof(rec));
        int type = e->type, cw = e->cw;
        if (e->state == MAT_POLY_SMOOTH_CW_ARC) {
            type = MAT_CONT_TYPE_CURVE;
            cw = 1;
        } else if (e->state == MAT_POLY_SMOOTH_CCW_ARC) {
            type = MAT_CONT_TYPE_CURVE;
            cw = 0;
        }
        MAT_REC_SET_TYPE(&rec, type);
        rec.e.seg.ps = e->ps;
        rec.e.seg.pe = e->pe;
        if (type == MAT_CONT_TYPE_CURVE) {
            rec.e.curve.pc = e->pc;
            rec.e.curve.flags = cw ? MAT_CURVE_CW_BIT : 0;
        }
        TOV_TRY(mat__poly_add_edges(poly_p, &rec, 1));
    }
    TOV_TRY(mat__poly_close(*poly_p));
    return 0;
}

int mat_poly_from_smooth_edges(const mat_poly_smooth_edge *edges, int n, mat_cont_struc **l_poly)
{
    TOV_CHECK(TOV_PTR_OK(l_poly) && TOV_PTR_OK(edges),
              "((unsigned int)(l_poly) > 1000) && ((unsigned int)(edges) > 1000)", MAT_POLY_ERR_ARG);
    mat_cont_struc *poly = NULL;
    TOV_TRY(mat__poly_create(n + 2, &poly));
    int st = append_entries(edges, n, &poly);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        mat__poly_free(poly);
        return st;
    }
    *l_poly = poly;
    return 0;
}

/* ------------------------------------------------------------------ */
/* the operation                                                        */
/* ------------------------------------------------------------------ */

/* Whether the entries left bound an area: one segment (closed on itself)
 * or two segments (out and back) do not.  A polygon smaller than the
 * tolerance can shrink to that in the passes; it is then kept as it was
 * rather than rebuilt into a polygon that the close operation refuses. */
static int bounds_an_area(const mat_poly_smooth_edge *edges, int n)
{
    int left = 0;
    for (int i = 0; i < n; i++) {
        if (edges[i].state == MAT_POLY_SMOOTH_IGNORED)
            continue;
        if (edges[i].type == MAT_CONT_TYPE_CURVE || edges[i].state == MAT_POLY_SMOOTH_CW_ARC ||
            edges[i].state == MAT_POLY_SMOOTH_CCW_ARC)
            return 1;
        if (++left >= 3)
            return 1;
    }
    return 0;
}

/* Replaces the caller's polygon by a new one. */
static void replace_poly(mat_cont_struc **poly_p, mat_cont_struc *new_poly)
{
    mat__poly_free(*poly_p);
    *poly_p = new_poly;
}

int mat_poly_smoothen_proposal(const mat_cont_struc *poly, int tol, int centre_spread, int max_radius,
                               char skip_parallel, mat_cont_struc **smoothed, int *turned)
{
    TOV_CHECK(TOV_PTR_OK(smoothed) && TOV_PTR_OK(turned), "((unsigned int)(smoothed) > 1000)", MAT_POLY_ERR_ARG);
    *smoothed = NULL;
    *turned = 0;
    TOV_CHECK(TOV_PTR_OK(poly) && MAT_REC_TYPE(poly) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(poly + 1) == MAT_CONT_TYPE_LIM &&
                  MAT_POLY_GET_CHECKED(poly),
              CLOSED_POLY_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);

    mat_circle circle;
    int is_circle = 0;
    TOV_TRY(mat_poly_near_circle(poly, tol, &circle, &is_circle));
    if (is_circle) {
        mat_cont_struc *round_poly = NULL;
        TOV_TRY(mat__cont_circle(&circle, &round_poly));
        if (MAT_POLY_GET_ISLAND(round_poly) != MAT_POLY_GET_ISLAND(poly)) {
            int st = mat__poly_change_dir(round_poly);
            if (st != 0) {
                status_check(__FILE__, __LINE__);
                mat__poly_free(round_poly);
                return st;
            }
        }
        *smoothed = round_poly;
        return 0;
    }

    int n = 0;
    tov_scratch_block<mat_poly_smooth_edge> &table = s_table;
    TOV_TRY(mat_poly_smooth_edges(poly, &table.p, &n, &table.cap));
    mat_poly_smooth_edge *edges = table.p;
    int num_ignored = 0;
    TOV_TRY(mat_poly_reduce_vertices(edges, n, tol > 200 ? tol : 200, &num_ignored));
    if (tol > 500) {
        /* Runs of chords that follow a circle become arcs; then the joints
         * of the new arcs are repaired and neighbours merged. */
        TOV_TRY(mat_poly_fit_arcs(poly, edges, n, tol, centre_spread, max_radius, tol / 4, skip_parallel,
                                  &num_ignored));
        TOV_TRY(mat_poly_repair_joints(poly, edges, n, tol, skip_parallel, &num_ignored));
        TOV_TRY(mat_poly_merge_neighbours(poly, edges, n, tol, &num_ignored));
    }
    if (num_ignored <= 0 || !bounds_an_area(edges, n))
        return 0;

    mat_cont_struc *l_poly = NULL;
    TOV_TRY(mat_poly_from_smooth_edges(edges, n, &l_poly));
    if (MAT_POLY_GET_ISLAND(l_poly) != MAT_POLY_GET_ISLAND(poly)) {
        /* The passes collapsed a polygon narrower than the tolerance. */
        mat__poly_free(l_poly);
        *turned = 1;
        return 0;
    }
    *smoothed = l_poly;
    return 0;
}

int mat__poly_simplify_and_smoothen(mat_cont_struc **poly_p, int tol, int centre_spread, int max_radius,
                                    char skip_parallel)
{
    TOV_CHECK(TOV_PTR_OK(poly_p) && TOV_PTR_OK(*poly_p) && MAT_REC_TYPE(*poly_p) == MAT_CONT_TYPE_POLY &&
                  MAT_REC_TYPE(*poly_p + 1) == MAT_CONT_TYPE_LIM && MAT_POLY_GET_CHECKED(*poly_p),
              CLOSED_POLY_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(*poly_p), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    mat_cont_struc *smoothed = NULL;
    int turned = 0;
    TOV_TRY(mat_poly_smoothen_proposal(*poly_p, tol, centre_spread, max_radius, skip_parallel, &smoothed, &turned));
    if (turned) {
        tov__log_disable_stdout();
        tov__log_assert(
            "(((mat_cont_struc *) (l_poly))->e.poly.flags.is_island) == (((mat_cont_struc *) (*poly_p))->e.poly.flags.is_island)",
            __FILE__, __LINE__);
        tov__log_enable_stdout();
        return MAT_POLY_ERR_ARG;
    }
    if (smoothed != NULL)
        replace_poly(poly_p, smoothed);
    return 0;
}

static inline __int128 hull_cross(const point *o, const point *a, const point *b)
{
    return (__int128)((long long)a->x - o->x) * ((long long)b->y - o->y) -
           (__int128)((long long)a->y - o->y) * ((long long)b->x - o->x);
}

static inline bool hull_point_less(const point &a, const point &b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

int mat_poly_convex_hull(point *pts, int n, point *hull)
{
    std::sort(pts, pts + n, hull_point_less);
    int m = 0;
    for (int i = 0; i < n; i++)
        if (m == 0 || pts[m - 1].x != pts[i].x || pts[m - 1].y != pts[i].y)
            pts[m++] = pts[i];
    if (m <= 2) {
        for (int i = 0; i < m; i++)
            hull[i] = pts[i];
        return m;
    }
    int k = 0;
    for (int i = 0; i < m; i++) {
        while (k >= 2 && hull_cross(&hull[k - 2], &hull[k - 1], &pts[i]) <= 0)
            k--;
        hull[k++] = pts[i];
    }
    for (int i = m - 2, lower = k + 1; i >= 0; i--) {
        while (k >= lower && hull_cross(&hull[k - 2], &hull[k - 1], &pts[i]) <= 0)
            k--;
        hull[k++] = pts[i];
    }
    return k - 1;
}
