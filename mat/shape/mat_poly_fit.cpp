/*
 * mat_poly_fit.cpp -- arcs fitted over the smoothing edge table.
 *
 * Three passes run after vertex reduction when the smoothing tolerance is
 * above 500 units:
 *   1. fitting: runs of entries that turn steadily one way are replaced by
 *      one arc about the mean of their chords' bisector crossings, as far as
 *      the polygon's edges stay in the arc's band;
 *   2. joint repair: the joint between a new arc and its neighbour moves to
 *      their crossing, neighbouring arcs of nearly one centre merge, short
 *      segments are absorbed;
 *   3. neighbour merging: nearly collinear segments merge and arcs grow over
 *      their neighbours while the polygon stays in the band.
 * The polygon itself is never changed here: it is the reference every band
 * test measures against.  The smoothing rebuilds it from the table.
 *
 * Band tests ask the distance dispatcher whether an edge lies inside a
 * circle or a round-capped stroke of half-width tol.
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>


#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "mat/query/mat_int_scratch.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"

#define CLOSED_TEXT                                                                                              \
    "((unsigned int)(poly) > 1000) && ( ((((mat_cont_struc *) (poly))->flags.type) == 1 && (((mat_cont_struc *) " \
    "((poly)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (poly))->e.poly.flags.is_checked))"
#define CLOSED_OK(poly)                                                                                     \
    (TOV_PTR_OK(poly) && MAT_REC_TYPE(poly) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE((poly) + 1) == MAT_CONT_TYPE_LIM && \
     MAT_POLY_GET_CHECKED(poly))

static const double k_pi = 3.14159265358979323846;
static const double k_two_pi = 6.28318530717958647692;

/* Marks of the span being fitted: what each entry did for the centres. */
enum { MARK_NONE = 0, MARK_PARALLEL = 1, MARK_CENTRE = 2, MARK_DROPPED = 3 };
static thread_local tov_scratch_block<unsigned char> s_marks;

/* Crossings of two neighbours in the joint repair, built on first use. */
static thread_local mat_int_scratch s_joint_ip;

/* ------------------------------------------------------------------ */
/* small helpers                                                        */
/* ------------------------------------------------------------------ */

static inline int same_pt(point a, point b) { return a.x == b.x && a.y == b.y; }

/* Euclidean distance of two integer points rounded to the nearest unit. */
static inline long long pt_dist(point a, point b)
{
    double dx = (double)a.x - b.x, dy = (double)a.y - b.y;
    return (long long)floor(sqrt(dx * dx + dy * dy) + 0.5);
}

static inline int entry_cw(const mat_poly_smooth_edge *e)
{
    if (e->state == MAT_POLY_SMOOTH_CW_ARC)
        return 1;
    if (e->state == MAT_POLY_SMOOTH_CCW_ARC)
        return 0;
    return e->cw;
}

static inline int entry_is_arc(const mat_poly_smooth_edge *e) { return e->type == MAT_CONT_TYPE_CURVE; }

/* Chord measures of an entry; is_short by its kind. */
static void entry_geometry(mat_poly_smooth_edge *e)
{
    mat_poly_smooth_seg_geometry(e);
    if (entry_is_arc(e))
        e->is_short = fmax(fabs(e->dx), fabs(e->dy)) < 300.0 && !same_pt(e->ps, e->pe);
}

static mat_curve entry_curve(const mat_poly_smooth_edge *e)
{
    mat_curve c;
    c.ps = e->ps;
    c.pe = e->pe;
    c.pc = e->pc;
    c.flags = entry_cw(e) ? MAT_CURVE_CW_BIT : 0;
    return c;
}

/* Next entry after i that is not ignored, or n. */
static int next_valid(const mat_poly_smooth_edge *e, int n, int i)
{
    for (i++; i < n; i++)
        if (e[i].state != MAT_POLY_SMOOTH_IGNORED)
            return i;
    return n;
}

static int prev_valid(const mat_poly_smooth_edge *e, int i)
{
    for (i--; i >= 0; i--)
        if (e[i].state != MAT_POLY_SMOOTH_IGNORED)
            return i;
    return -1;
}

/* Start vertex of polygon edge i and end vertex of polygon edge i. */
static inline point poly_ps(const mat_cont_struc *poly, int i) { return MAT_POLY_EDGE(poly, i)->e.seg.ps; }
static inline point poly_pe(const mat_cont_struc *poly, int i) { return MAT_POLY_EDGE(poly, i)->e.seg.pe; }

/* The arc from a to b about (cx, cy) with the given direction, its centre
 * moved so that both ends are equidistant, then rounded to integers; *r
 * gets the equidistant radius (before rounding) and *dc the double centre. */
static int round_arc(point a, point b, double cx, double cy, int cw, mat_curve *arc, double *r, dpt *dc)
{
    dcurve d;
    d.ps.x = a.x;
    d.ps.y = a.y;
    d.pe.x = b.x;
    d.pe.y = b.y;
    d.pc.x = cx;
    d.pc.y = cy;
    d.flags = cw ? MAT_CURVE_CW_BIT : 0;
    TOV_TRY(mat__trans_dcurve_round(&d, r));
    arc->ps = a;
    arc->pe = b;
    arc->pc.x = mat_round(d.pc.x);
    arc->pc.y = mat_round(d.pc.y);
    arc->flags = d.flags & MAT_CURVE_CW_BIT;
    if (dc)
        *dc = d.pc;
    return 0;
}

/* Polar form of an integer arc. */
static int arc_polar(const mat_curve *arc, double *w, double *ang, double *sweep)
{
    mat_curve c = *arc;
    TOV_TRY(mat__trans_curve_representation(0, &c, w, ang, sweep));
    return 0;
}

/* Point of the arc's circle halfway along it, coordinates truncated. */
static int arc_midpoint(const mat_curve *arc, point *mid, double *abs_sweep)
{
    double w = 0, ang = 0, sweep = 0;
    TOV_TRY(arc_polar(arc, &w, &ang, &sweep));
    double a = ang + sweep / 2.0;
    mid->x = mat_trunc(arc->pc.x + w / 2.0 * cos(a));
    mid->y = mat_trunc(arc->pc.y + w / 2.0 * sin(a));
    if (abs_sweep)
        *abs_sweep = fabs(sweep);
    return 0;
}

static inline point seg_midpoint(point a, point b)
{
    point m = {(int)(((long long)a.x + b.x) / 2), (int)(((long long)a.y + b.y) / 2)};
    return m;
}

/* ------------------------------------------------------------------ */
/* the band tests                                                       */
/* ------------------------------------------------------------------ */

/* Distance of a point from the segment a-b, in doubles (the merge pass's
 * hull test; see band_decide). */
static double seg_point_dist(dpt a, dpt b, double x, double y)
{
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? ((x - a.x) * dx + (y - a.y) * dy) / l2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return hypot(a.x + t * dx - x, a.y + t * dy - y);
}

/* The widest half-width a stroke's width word holds. */
#define BAND_TOL_TEXT "tol >= 0 && tol <= 1073741823"
#define BAND_TOL_OK(tol) ((tol) >= 0 && (tol) <= 1073741823)

/* Whether the distance dispatcher finds polygon edge rec inside `outer`. */
static int edge_inside(const shape *outer, const mat_cont_struc *rec, int *in)
{
    const shape edge = mat_edge_shape(rec);
    mat_dist d;
    TOV_TRY(mat__dist(outer, &edge, &d, DIST_MODE_FULL));
    *in = d.inclusion == MAT_DIST_INC_2_IN_1;
    return 0;
}

/* |p - c|^2 < rho^2 exactly. */
static int pt_in_circle(point p, point c, long long rho)
{
    __int128 dx = (__int128)p.x - c.x, dy = (__int128)p.y - c.y;
    return dx * dx + dy * dy < (__int128)rho * rho;
}

static int check_range(const mat_cont_struc *poly, int start, int end)
{
    return start >= 0 && start <= end && end <= poly->e.poly.nedge;
}

int mat_poly_arc_band(int radius, int tol, const mat_cont_struc *poly, int start, int end, const mat_curve *arc,
                      int *count, int *stop)
{
    TOV_CHECK(CLOSED_OK(poly), CLOSED_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(arc, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(count, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(stop, MAT_POLY_ERR_ARG);
    TOV_CHECK(check_range(poly, start, end), "start >= 0 && start <= end && end <= poly->e.poly.nedge", MAT_POLY_ERR_ARG);
    TOV_CHECK(BAND_TOL_OK(tol), BAND_TOL_TEXT, MAT_POLY_ERR_ARG);
    const long long inner = (long long)radius - tol, outer = (long long)radius + tol;
    /* the outer circle, for arc edges; a radius beyond the int range
     * cannot be measured, and an edge that needs it is not in the band */
    shape circle;
    memset(&circle, 0, sizeof circle);
    circle.type = MAT_SHAPE_CIRCLE;
    circle.s.circle.pc = arc->pc;
    circle.s.circle.r = outer > INT_MAX ? INT_MAX : (int)(outer < 0 ? 0 : outer);
    /* the arc stroked with half-width tol, round caps */
    shape stroke;
    memset(&stroke, 0, sizeof stroke);
    stroke.type = MAT_SHAPE_ARC;
    stroke.s.arc.ps = arc->ps;
    stroke.s.arc.pe = arc->pe;
    stroke.s.arc.pc = arc->pc;
    stroke.s.arc.flags = arc->flags;
    stroke.s.arc.w = MAT_W_MAKE(tol, MAT_CAP_ROUND);
    int i;
    for (i = start; i < end; i++) {
        const mat_cont_struc *rec = MAT_POLY_EDGE(poly, i);
        point foot;
        int d = 0, in = 0;
        const int is_arc = MAT_REC_TYPE(rec) == MAT_CONT_TYPE_CURVE;
        if (is_arc)
            TOV_TRY(mat__dist_pt2curve(&arc->pc, &rec->e.curve, &foot, &d));
        else
            TOV_TRY(mat__dist_pt2seg(&arc->pc, &rec->e.seg, &foot, &d));
        if (!((long long)d > inner))
            break;
        if (is_arc) {
            if (outer > INT_MAX || outer <= 0)
                break;
            TOV_TRY(edge_inside(&circle, rec, &in));
        } else {
            in = pt_in_circle(rec->e.seg.ps, arc->pc, outer) && pt_in_circle(rec->e.seg.pe, arc->pc, outer);
        }
        if (!in)
            break;
        if (i == start || i == end - 1) {
            TOV_TRY(edge_inside(&stroke, rec, &in));
            if (!in)
                break;
        }
    }
    *count = i - start;
    *stop = i;
    return 0;
}

int mat_poly_line_band(int tol, int start, const mat_cont_struc *poly, int end, const point *ps, const point *pe,
                       int *count, int *stop)
{
    TOV_CHECK(CLOSED_OK(poly), CLOSED_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(ps, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(pe, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(count, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(stop, MAT_POLY_ERR_ARG);
    TOV_CHECK(check_range(poly, start, end), "start >= 0 && start <= end && end <= poly->e.poly.nedge", MAT_POLY_ERR_ARG);
    TOV_CHECK(BAND_TOL_OK(tol), BAND_TOL_TEXT, MAT_POLY_ERR_ARG);
    shape stroke;
    memset(&stroke, 0, sizeof stroke);
    stroke.type = MAT_SHAPE_LINE;
    stroke.s.line.seg.ps = *ps;
    stroke.s.line.seg.pe = *pe;
    stroke.s.line.w = MAT_W_MAKE(tol, MAT_CAP_ROUND);
    int i;
    for (i = start; i < end; i++) {
        int in = 0;
        TOV_TRY(edge_inside(&stroke, MAT_POLY_EDGE(poly, i), &in));
        if (!in)
            break;
    }
    *count = i - start;
    *stop = i;
    return 0;
}

/* ------------------------------------------------------------------ */
/* fitting one arc                                                      */
/* ------------------------------------------------------------------ */

static int grow_marks(int needed)
{
    if (needed <= s_marks.cap)
        return 0;
    long long cap = s_marks.cap;
    long long more = (long long)needed - cap + 10;
    long long twice = 2 * cap < 1000000 ? 2 * cap : 1000000;
    long long grown_cap = cap + (more > twice ? more : twice);
    unsigned char *grown = NULL;
    if (grown_cap <= INT_MAX)
        grown = (unsigned char *)tov__mem_realloc(s_marks.p, tov_mem_isize(grown_cap), 0, __FILE__, __LINE__);
    TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(marks) > 1000)", MAT_POLY_ERR_MEM);
    s_marks.p = grown;
    s_marks.cap = (int)grown_cap;
    return 0;
}

/* Perpendicular bisector of an entry's chord: x = mx when vertical, else
 * through (mx, my) with slope k. */
typedef struct bisector {
    int vertical;
    double mx, my, k;
} bisector;

static bisector entry_bisector(const mat_poly_smooth_edge *e)
{
    bisector b;
    b.mx = e->ps.x + e->dx / 2.0;
    b.my = e->ps.y + e->dy / 2.0;
    b.vertical = e->dy == 0.0;
    b.k = b.vertical ? 0.0 : -e->dx / e->dy;
    return b;
}

/* Crossing of two bisectors that are not parallel. */
static void bisector_cross(const bisector *p, const bisector *q, double *x, double *y)
{
    if (p->vertical) {
        *x = p->mx;
        *y = q->my + q->k * (*x - q->mx);
    } else if (q->vertical) {
        *x = q->mx;
        *y = p->my + p->k * (*x - p->mx);
    } else {
        *x = (q->my - p->my + p->k * p->mx - q->k * q->mx) / (p->k - q->k);
        *y = p->my + p->k * (*x - p->mx);
    }
}

/* The centres supplied by the span's entries: their sums and count. */
typedef struct centres {
    long long sx, sy;
    int count;
    int start;
} centres;

static void drop_centre(centres *cs, const mat_poly_smooth_edge *edges, int i)
{
    unsigned char *m = &s_marks.p[i - cs->start];
    if (*m != MARK_CENTRE)
        return;
    *m = MARK_DROPPED;
    cs->sx -= edges[i].pc.x;
    cs->sy -= edges[i].pc.y;
    cs->count--;
}

/* The centre farther from (mx, my) than every other in the span, the
 * earlier one on a tie; -1 when none. */
static int farthest_centre(const centres *cs, const mat_poly_smooth_edge *edges, int end, long long mx, long long my)
{
    int best = -1;
    long long best_d = -1;
    for (int i = cs->start; i < end; i++) {
        if (s_marks.p[i - cs->start] != MARK_CENTRE)
            continue;
        long long d = llabs(edges[i].pc.x - mx) + llabs(edges[i].pc.y - my);
        if (d > best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

int mat_poly_fit_arc(const mat_cont_struc *poly, int start, int end, mat_poly_smooth_edge *edges, int tol,
                     int centre_spread, int max_radius, char skip_parallel, int dir, int *ok, int *act_start,
                     int *act_end, point *pc, int *height)
{
    TOV_CHECK(CLOSED_OK(poly), CLOSED_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(edges, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(ok, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(act_start, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(act_end, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(pc, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(height, MAT_POLY_ERR_ARG);
    TOV_ASSERT(start >= 0 && start < end && end <= poly->e.poly.nedge, MAT_POLY_ERR_ARG);
    TOV_ASSERT(dir == 1 || dir == -1, MAT_POLY_ERR_ARG);
    *ok = 0;
    *act_start = *act_end = start;
    pc->x = pc->y = 0;
    *height = 0;

    /* 1. marks and the mean chord */
    TOV_TRY(grow_marks(end - start));
    memset(s_marks.p, MARK_NONE, (size_t)(end - start));
    double sum_len = 0.0;
    for (int i = start; i < end; i++)
        sum_len += edges[i].len;
    const double half_mean = sum_len / (end - start) * 0.5;

    /* 2. centres: crossings of the bisectors of consecutive long chords,
     * as long as they fit in a square of side tol x centre_spread */
    const long long spread = (long long)tol * centre_spread;
    centres cs = {0, 0, 0, start};
    long long bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    int stop = end, prev = -1;
    bisector prev_bis = {0, 0.0, 0.0, 0.0};
    for (int i = start; i < end; i++) {
        mat_poly_smooth_edge *e = &edges[i];
        if (e->type != MAT_CONT_TYPE_SEG || e->state == MAT_POLY_SMOOTH_IGNORED || e->len < half_mean)
            continue;
        bisector bis = entry_bisector(e);
        if (prev < 0) {
            prev = i;
            prev_bis = bis;
            continue;
        }
        if (skip_parallel && fabs(e->angle - edges[prev].angle) < 0.1) {
            s_marks.p[i - start] = MARK_PARALLEL;
            continue;
        }
        if ((bis.vertical && prev_bis.vertical) ||
            (!bis.vertical && !prev_bis.vertical && fabs(bis.k - prev_bis.k) <= 1e-6))
            continue;
        double x, y;
        bisector_cross(&prev_bis, &bis, &x, &y);
        long long cx = mat_trunc(x), cy = mat_trunc(y);
        long long nx0 = cs.count ? (cx < bx0 ? cx : bx0) : cx, nx1 = cs.count ? (cx > bx1 ? cx : bx1) : cx;
        long long ny0 = cs.count ? (cy < by0 ? cy : by0) : cy, ny1 = cs.count ? (cy > by1 ? cy : by1) : cy;
        if (nx1 - nx0 > spread || ny1 - ny0 > spread) {
            stop = i;
            break;
        }
        bx0 = nx0;
        bx1 = nx1;
        by0 = ny0;
        by1 = ny1;
        e->pc.x = (int)cx;
        e->pc.y = (int)cy;
        s_marks.p[i - start] = MARK_CENTRE;
        cs.sx += cx;
        cs.sy += cy;
        cs.count++;
        prev = i;
        prev_bis = bis;
    }

    /* 3. outliers */
    if (cs.count == 0)
        return 0;
    if (cs.count >= 6) {
        long long mx = cs.sx / cs.count, my = cs.sy / cs.count;
        int first = farthest_centre(&cs, edges, stop, mx, my);
        s_marks.p[first - start] = MARK_DROPPED; /* hidden from the second search */
        int second = farthest_centre(&cs, edges, stop, mx, my);
        s_marks.p[first - start] = MARK_CENTRE;
        drop_centre(&cs, edges, first);
        drop_centre(&cs, edges, second);
    }

    /* 4. the trial arc over [start, stop) */
    const int cw = dir < 0;
    const point pe = poly_pe(poly, stop - 1);
    mat_curve arc;
    double r = 0.0;
    dpt dc;
    TOV_TRY(round_arc(poly_ps(poly, start), pe, (double)cs.sx / cs.count, (double)cs.sy / cs.count, cw, &arc, &r,
                      &dc));

    /* 5. wrong side, too large, too flat or nearly closed */
    {
        double cross = ((double)pe.x - arc.ps.x) * (dc.y - arc.ps.y) - ((double)pe.y - arc.ps.y) * (dc.x - arc.ps.x);
        int reject = (dir > 0 && cross < 0.0) || (dir < 0 && cross > 0.0) || r > (double)max_radius;
        if (!reject) {
            double w = 0, ang = 0, sweep = 0;
            TOV_TRY(arc_polar(&arc, &w, &ang, &sweep));
            reject = fabs(sweep) < 0.1 || fabs(sweep) > 6.2;
        }
        if (reject) {
            if (stop != end) {
                *ok = 1;
                *act_start = *act_end = stop - 1;
            }
            return 0;
        }
    }

    /* 6. coverage from the front: give up leading entries until the band
     * holds the first edge */
    int s = start, covered = 0, fail = start;
    for (;;) {
        TOV_TRY(mat_poly_arc_band(mat_trunc(r), tol, poly, s, stop, &arc, &covered, &fail));
        if (covered > 0 || fail >= stop)
            break;
        drop_centre(&cs, edges, fail);
        s++;
        while (s < stop && edges[s].state == MAT_POLY_SMOOTH_IGNORED)
            s++;
        if (cs.count == 0) {
            if (fail != end) {
                *ok = 1;
                *act_start = *act_end = fail - 1 > start ? fail - 1 : start;
            }
            return 0;
        }
        if (s >= stop) {
            covered = 0;
            break;
        }
        TOV_TRY(round_arc(poly_ps(poly, s), pe, (double)cs.sx / cs.count, (double)cs.sy / cs.count, cw, &arc, &r,
                          NULL));
    }

    /* 7. coverage at the back: end the arc before the first edge that left
     * the band */
    int built_end = stop; /* the arc in hand runs over [s, built_end) */
    long long sx = cs.sx, sy = cs.sy;
    int cnt = cs.count;
    if (covered > 0 && fail < stop) {
        int t = fail;
        while (t > s && edges[t].state == MAT_POLY_SMOOTH_IGNORED)
            t--;
        for (int i = t; i < stop; i++)
            drop_centre(&cs, edges, i);
        if (cs.count > 0) {
            sx = cs.sx;
            sy = cs.sy;
            cnt = cs.count;
        }
        if (t <= s) {
            covered = 0;
        } else {
            TOV_TRY(round_arc(poly_ps(poly, s), poly_pe(poly, t - 1), (double)sx / cnt, (double)sy / cnt, cw, &arc,
                              &r, NULL));
            TOV_TRY(mat_poly_arc_band(mat_trunc(r), tol, poly, s, t, &arc, &covered, &fail));
            built_end = t;
        }
    }
    /* The arc handed back must be the one measured: while it covers fewer
     * edges than it was built for, or would end inside a piece that vertex
     * reduction made (whose rest it would swallow unmeasured), end it
     * earlier and measure it again. */
    const int nedge = poly->e.poly.nedge;
    while (covered > 1) {
        int e_end = s + covered;
        while (e_end > s && e_end < nedge && edges[e_end].state == MAT_POLY_SMOOTH_IGNORED)
            e_end--;
        if (e_end - s <= 1) {
            covered = e_end - s;
            break;
        }
        if (e_end == built_end)
            break;
        TOV_TRY(round_arc(poly_ps(poly, s), poly_pe(poly, e_end - 1), (double)sx / cnt, (double)sy / cnt, cw, &arc,
                          &r, NULL));
        TOV_TRY(mat_poly_arc_band(mat_trunc(r), tol, poly, s, e_end, &arc, &covered, &fail));
        built_end = e_end;
    }

    /* 8. the result */
    if (cs.count > 1 && covered > 1) {
        *ok = 1;
        *act_start = s;
        *act_end = s + covered - 1;
        *pc = arc.pc;
        double w = 0, ang = 0, sweep = 0;
        TOV_TRY(arc_polar(&arc, &w, &ang, &sweep));
        double turn = fabs(sweep);
        *height = turn < k_pi / 4.0 ? mat_trunc(w * (1.0 - cos(turn / 2.0)) * 0.5) : mat_trunc(w);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* pass 1: arc fitting                                                  */
/* ------------------------------------------------------------------ */

/* Writes a fitted arc (or a flat one as a segment) into entry as that now
 * ends at polygon edge ae; the entries after it up to ae are absorbed.  The
 * band held the edges about the arc, not about its chord, which lies up to
 * the arc's height farther off: a flat arc becomes a segment only when the
 * segment's own band holds them too. */
static int place_arc(const mat_cont_struc *poly, mat_poly_smooth_edge *edges, int as, int ae, point pc, int height,
                     int min_height, int tol, int q, int *num_ignored)
{
    mat_poly_smooth_edge *e = &edges[as];
    e->pe = poly_pe(poly, ae);
    int flat = height < min_height;
    if (flat) {
        int count = 0, stop = 0;
        TOV_TRY(mat_poly_line_band(tol, as, poly, ae + 1, &e->ps, &e->pe, &count, &stop));
        flat = stop > ae;
    }
    if (flat) {
        e->type = MAT_CONT_TYPE_SEG;
        e->cw = 0;
        e->state = MAT_POLY_SMOOTH_EXTENDED;
    } else {
        e->type = MAT_CONT_TYPE_CURVE;
        e->pc = pc;
        e->cw = q < 0;
        e->state = q < 0 ? MAT_POLY_SMOOTH_CW_ARC : MAT_POLY_SMOOTH_CCW_ARC;
    }
    entry_geometry(e);
    for (int i = as + 1; i <= ae; i++) {
        if (edges[i].state != MAT_POLY_SMOOTH_IGNORED)
            (*num_ignored)++;
        edges[i].state = MAT_POLY_SMOOTH_IGNORED;
    }
    return 0;
}

/* The scan of the fitting pass. */
typedef struct scan {
    int l;      /* span start */
    int g;      /* entry in hand */
    double ref; /* angle of the last entry looked at */
    int q;      /* turning sign, 0 while none */
    double acc; /* turning so far */
    int m;      /* entries in the run */
    int s;      /* retrying in short runs */
} scan;

/* Starts a span at entry l (moved past absorbed entries, which belong to
 * the piece before them). */
static void scan_start(scan *sc, const mat_poly_smooth_edge *edges, int n, int l, int retry)
{
    while (l < n && edges[l].state == MAT_POLY_SMOOTH_IGNORED)
        l++;
    sc->l = l;
    sc->g = l + 1;
    sc->ref = l < n ? edges[l].angle : 0.0;
    sc->q = 0;
    sc->acc = 0.0;
    sc->m = 1;
    sc->s = retry;
}

static inline double wrap_turn(double o)
{
    if (fabs(o) > k_two_pi - 0.5)
        o += o > 0.0 ? -k_two_pi : k_two_pi;
    return o;
}

int mat_poly_fit_arcs(const mat_cont_struc *poly, mat_poly_smooth_edge *edges, int n, int tol, int centre_spread,
                      int max_radius, int min_height, char skip_parallel, int *num_ignored)
{
    TOV_CHECK(CLOSED_OK(poly), CLOSED_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(edges, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(num_ignored, MAT_POLY_ERR_ARG);
    TOV_ASSERT(n >= 0 && n <= poly->e.poly.nedge, MAT_POLY_ERR_ARG);

    int l = 0;
    while (l < n && (edges[l].is_short || edges[l].state == MAT_POLY_SMOOTH_IGNORED))
        l++;
    if (l >= n)
        return 0;
    scan sc;
    scan_start(&sc, edges, n, l, 0);
    while (sc.g < n) {
        const int g = sc.g;
        const int last = g == n - 1;
        const int passed = edges[g].is_short || edges[g].state == MAT_POLY_SMOOTH_IGNORED;
        if (passed && !(last && sc.q != 0)) {
            sc.g++;
            continue;
        }
        const double o = wrap_turn(edges[g].angle - sc.ref);
        if (sc.q == 0) {
            if (fabs(o) >= 0.0001 && fabs(o) <= 0.5) {
                sc.q = o >= 0.0 ? 1 : -1;
                sc.m = 2;
                sc.acc = o;
            } else {
                sc.l = g;
            }
            sc.ref = edges[g].angle;
            sc.g++;
            continue;
        }
        sc.ref = edges[g].angle;
        if (!passed && !last && (sc.s == 0 || sc.m <= 3) && fabs(sc.acc) <= k_pi / 2.0 && fabs(o) <= 0.5 &&
            sc.q * o >= 0.0) {
            sc.m++;
            sc.acc += o;
            sc.g++;
            continue;
        }

        /* the run ends at g */
        if (sc.m < 3) {
            scan_start(&sc, edges, n, g, 0);
            continue;
        }
        const int q = sc.q;
        const int end = (last && q * o > 0.0 && fabs(o) <= 0.5) ? n : g;
        int ok = 0, as = sc.l, ae = sc.l, height = 0;
        point pc = {0, 0};
        TOV_TRY(mat_poly_fit_arc(poly, sc.l, end, edges, tol, centre_spread, max_radius, skip_parallel, q, &ok, &as,
                                 &ae, &pc, &height));
        if (!ok && end - sc.l > 3) {
            /* a long chord at either end can spoil the fit: cut it off */
            const double w = 1.5 * mat_trunc(edges[sc.l + (end - sc.l) / 2].len);
            int head = edges[sc.l].len > w ? 1 : (edges[sc.l + 1].len > w ? 2 : 0);
            int tail = edges[end - 1].len > w ? 1 : (edges[end - 2].len > w ? 2 : 0);
            if (head || tail) {
                int nl = sc.l + head, ne = end - tail;
                while (nl < ne && edges[nl].state == MAT_POLY_SMOOTH_IGNORED)
                    nl++;
                while (ne > nl && ne < n && edges[ne].state == MAT_POLY_SMOOTH_IGNORED)
                    ne--;
                if (nl < ne)
                    TOV_TRY(mat_poly_fit_arc(poly, nl, ne, edges, tol, centre_spread, max_radius, skip_parallel, q,
                                             &ok, &as, &ae, &pc, &height));
            }
        }
        if (!ok) {
            if (sc.s == 1 || g - sc.l < 8)
                scan_start(&sc, edges, n, g, 0);
            else
                scan_start(&sc, edges, n, sc.l, 1);
            continue;
        }
        if (as == ae) {
            scan_start(&sc, edges, n, ae <= sc.l ? ae + 1 : ae, 0);
            continue;
        }
        TOV_TRY(place_arc(poly, edges, as, ae, pc, height, min_height, tol, q, num_ignored));
        const int next = ae < g - 1 ? ae : g;
        if (sc.s == 1 || as - sc.l < 4)
            scan_start(&sc, edges, n, next, 0);
        else
            scan_start(&sc, edges, n, sc.l, 1);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* pass 2: joint repair                                                 */
/* ------------------------------------------------------------------ */

/* Crossings of entry c with entry p, into the joint list. */
static int cross_entries(const mat_poly_smooth_edge *c, const mat_poly_smooth_edge *p, ip **list)
{
    TOV_TRY(s_joint_ip.get(4, list));
    ip *joint_ip = *list;
    int c_arc = entry_is_arc(c), p_arc = entry_is_arc(p);
    mat_seg cs = {c->ps, c->pe}, ps = {p->ps, p->pe};
    mat_curve cc = entry_curve(c), pcv = entry_curve(p);
    if (!c_arc && !p_arc)
        TOV_TRY(mat__int_seg2seg(&cs, &ps, joint_ip, 0));
    else if (!c_arc)
        TOV_TRY(mat__int_seg2curve(&cs, &pcv, joint_ip, 0));
    else if (!p_arc)
        TOV_TRY(mat__int_seg2curve(&ps, &cc, joint_ip, 0));
    else
        TOV_TRY(mat__int_curve2curve(&cc, &pcv, joint_ip, 0));
    return 0;
}

/* Moves the joint of a new arc and its neighbour to where they cross. */
static int move_joint(mat_poly_smooth_edge *p, mat_poly_smooth_edge *c)
{
    if (same_pt(p->ps, c->pe) && same_pt(p->pe, c->ps))
        return 0;
    ip *joint_ip = nullptr;
    TOV_TRY(cross_entries(c, p, &joint_ip));
    const point joint = p->pe;
    point to;
    if (joint_ip->num >= 2) {
        int best = 0;
        double best_d = -1.0;
        for (int k = 0; k < joint_ip->num; k++) {
            double dx = (double)joint_ip->pt[k].x - joint.x, dy = (double)joint_ip->pt[k].y - joint.y;
            double d = dx * dx + dy * dy;
            if (d > best_d) {
                best_d = d;
                best = k;
            }
        }
        to = joint_ip->pt[best];
    } else if (joint_ip->num == 1) {
        to = joint_ip->pt[0];
        if (!(llabs((long long)to.x - joint.x) > 100 || llabs((long long)to.y - joint.y) > 100))
            return 0;
    } else {
        return 0;
    }
    p->pe = to;
    c->ps = to;
    entry_geometry(p);
    entry_geometry(c);
    return 0;
}

/* Whether the band of the candidate arc holds every polygon edge from
 * `first` up to `end`. */
static int arc_holds(const mat_cont_struc *poly, int tol, const mat_curve *arc, double r, int first, int end,
                     int *holds)
{
    int count = 0, stop = 0;
    TOV_TRY(mat_poly_arc_band(mat_trunc(r), tol, poly, first, end, arc, &count, &stop));
    *holds = count == end - first;
    return 0;
}

/* Entry p becomes the arc (absorbing c). */
static void take_arc(mat_poly_smooth_edge *p, mat_poly_smooth_edge *c, const mat_curve *arc, int *num_ignored)
{
    p->pe = arc->pe;
    p->pc = arc->pc;
    p->cw = MAT_CURVE_GET_CW(arc->flags);
    p->type = MAT_CONT_TYPE_CURVE;
    p->state = MAT_POLY_SMOOTH_EXTENDED;
    entry_geometry(p);
    p->is_short = 0;
    c->state = MAT_POLY_SMOOTH_IGNORED;
    (*num_ignored)++;
}

/* The hull shortcut of the segment merges (pass 3 below) serves the short
 * merges of the joint repair too: there also the left member stays while
 * the right one moves on, so the set of polygon edges to hold only grows. */
static void band_reset(void);
static int band_decide(const mat_cont_struc *poly, int pi, int ci, const point *ps, const point *pe, int tol);
/* A test switch for the process, not work state: the full scans only. */
static int s_merge_exhaustive = 0;

int mat_poly_repair_joints(const mat_cont_struc *poly, mat_poly_smooth_edge *edges, int n, int tol,
                           char skip_parallel, int *num_ignored)
{
    TOV_CHECK(CLOSED_OK(poly), CLOSED_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(edges, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(num_ignored, MAT_POLY_ERR_ARG);
    TOV_ASSERT(n >= 0 && n <= poly->e.poly.nedge, MAT_POLY_ERR_ARG);
    const long long limit = skip_parallel ? tol / 2 : 100;

    band_reset(); /* the ends kept belong to the last table's polygon */
    int pi = next_valid(edges, n, -1);
    int ci = pi < n ? next_valid(edges, n, pi) : n;
    while (pi < n && ci < n) {
        mat_poly_smooth_edge *p = &edges[pi], *c = &edges[ci];
        int new_arc = p->state == MAT_POLY_SMOOTH_CW_ARC || p->state == MAT_POLY_SMOOTH_CCW_ARC ||
                      c->state == MAT_POLY_SMOOTH_CW_ARC || c->state == MAT_POLY_SMOOTH_CCW_ARC;
        if (new_arc)
            TOV_TRY(move_joint(p, c));

        int c_gone = 0;
        if (entry_is_arc(p) && entry_is_arc(c) && llabs((long long)p->pc.x - c->pc.x) < limit &&
            llabs((long long)p->pc.y - c->pc.y) < limit) {
            if (entry_cw(p) == entry_cw(c)) {
                mat_curve arc;
                double r = 0.0;
                TOV_TRY(round_arc(p->ps, c->pe, p->pc.x, p->pc.y, entry_cw(p), &arc, &r, NULL));
                int holds = 0;
                TOV_TRY(arc_holds(poly, tol, &arc, r, pi, next_valid(edges, n, ci), &holds));
                if (holds) {
                    take_arc(p, c, &arc, num_ignored);
                    c_gone = 1;
                }
            } else if (same_pt(c->pe, p->ps)) {
                /* a spike out and back along one circle: both go */
                p->state = MAT_POLY_SMOOTH_IGNORED;
                c->state = MAT_POLY_SMOOTH_IGNORED;
                *num_ignored += 2;
                int before = prev_valid(edges, pi);
                pi = before >= 0 ? before : next_valid(edges, n, ci);
                ci = pi < n ? next_valid(edges, n, pi) : n;
                continue;
            } else {
                tov__log_disable_stdout();
                tov__log_assert("edges[ne].cw == edges[prv_valid].cw", __FILE__, __LINE__);
                tov__log_enable_stdout();
                return MAT_POLY_ERR_ARG;
            }
        } else if (!entry_is_arc(p) && !entry_is_arc(c)) {
            /* A short segment goes into its neighbour when the joined
             * segment keeps the polygon edges of both within tol: one such
             * step moves the joint by less than 500 units, but a chain of
             * them (a staircase of short steps taken into one long side)
             * would walk the side away from the polygon without bound. */
            int joined = 0;
            if (p->is_short || c->is_short) {
                const int end = next_valid(edges, n, ci);
                joined = s_merge_exhaustive ? -1 : band_decide(poly, pi, end - 1, &p->ps, &c->pe, tol);
                if (joined < 0) {
                    int count = 0, stop = 0;
                    TOV_TRY(mat_poly_line_band(tol, pi, poly, end, &p->ps, &c->pe, &count, &stop));
                    joined = stop == end;
                }
            }
            if (!joined) {
                /* both stay */
            } else if (!c->is_short && p->is_short) {
                c->ps = p->ps;
                c->state = MAT_POLY_SMOOTH_EXTENDED;
                entry_geometry(c);
                p->state = MAT_POLY_SMOOTH_IGNORED;
                (*num_ignored)++;
            } else if (c->is_short) {
                p->pe = c->pe;
                p->state = MAT_POLY_SMOOTH_EXTENDED;
                entry_geometry(p);
                c->state = MAT_POLY_SMOOTH_IGNORED;
                (*num_ignored)++;
                c_gone = 1;
            }
        }
        /* everything between pi and ci is ignored: go on from ci */
        if (!c_gone)
            pi = ci;
        ci = next_valid(edges, n, ci);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* pass 3: neighbour merging                                            */
/* ------------------------------------------------------------------ */

static inline int near_radius(long long r, long long d, int tol) { return llabs(r - d) < tol / 2; }

/*
 * Whether the segment merge of a run still holds, without measuring every
 * polygon edge of the run at every step.
 *
 * A merge of p (entry pi) with c (entry ci) takes place when the distance
 * dispatcher finds the polygon edges pi .. ci all inside the stroke of the
 * new chord (half-width tol, round caps).  While a run of merges lasts, pi
 * stays and ci only moves on, so the set of the edges' ends only grows, and
 * it depends on the polygon alone.  The distance from a segment is convex,
 * so its largest true value over the set is reached at a vertex of the
 * set's convex hull.  The hull is kept in static buffers (no allocation, so
 * nothing visible changes) and rebuilt from itself and the newly added ends
 * when these grow as many as the hull.
 *
 * The dispatcher decides in whole units: an end lies inside when its
 * distance from the integer foot point on the chord, rounded, is below
 * tol (the true distance within 0.71 + 0.5 units), and a segment counts
 * as inside only when its ends do and its integer crossings with the
 * stroke's border find no contact.  So a segment whose ends both lie more
 * than MAT_POLY_BAND_MARGIN (4) units inside the stroke is inside for the
 * dispatcher (it is then at least that far from the border everywhere),
 * and a segment with an end that far outside is not.  Near the border only
 * the dispatcher can tell, and the full scan asks it.  On a sloped chord
 * the margin grows: the dispatcher finds the foot through the line
 * y = f x + g of the perpendicular, f = -dx/dy, whose offset g grows to
 * |f| m (m the largest coordinate magnitude) and loses units once |f| m
 * nears 2^52 (a chord 5 10^7 long rising 1 unit, 10^9 from the origin, is
 * measured about 7 units off).  With k the chord's slope or inverse slope,
 * whichever is larger, the margin is 4 + 16 (k + 1)(m + 1) 2^-52 units
 * (mat_poly_band_margin).
 *
 * The hull is measured here in doubles (seg_point_dist), not exactly.
 * With m the largest magnitude among the chord's ends and the hull's
 * vertices (ends off the hull lie within its bounds) and u =
 * 2^-53: the chord's differences are exact, the parameter of the foot is
 * off by a few u |q - a| / |b - a| + a few u, which slides the foot along
 * the chord (still on it: the parameter is clamped) by under 20 u m and
 * changes the distance by less than that; the foot's coordinates, the
 * differences and hypot add under 15 u m.  So the measure is within 35 u m
 * (about 4e-15 m) of the true distance; the bound e taken here is
 * 1e-10 (m + 1), over 10^4 times more.  With M the margin:
 *   - a hull vertex measured at tol + M or more is the end of an edge of
 *     the run lying over M - e units outside the stroke: that edge is
 *     outside for the dispatcher, the full scan stops at it or before, and
 *     the merge fails;
 *   - when every hull vertex measures below tol - M - 2 e, every end of the
 *     set lies truly below tol - M (true <= true at the farthest hull
 *     vertex <= its measure + e): every edge is inside for the dispatcher,
 *     and the merge holds;
 *   - otherwise, and whenever the run holds an arc edge or outgrows the
 *     buffers, the full scan decides.
 * Both answers are tested against the dispatcher on random edges near the
 * border and against the full scan on whole smoothings.
 * Skipped scans have no side effect: their arguments are valid, so the
 * scan cannot fail, and its counts only decide whether stop > ci.
 */
#define BAND_HULL_CAP 4096
static thread_local point s_band_hull[4 * BAND_HULL_CAP + 4];
static thread_local point s_band_work[4 * BAND_HULL_CAP + 4];
static thread_local int s_band_hull_n = 0;  /* hull vertices in s_band_hull */
static thread_local int s_band_pending = 0; /* added ends not yet in the hull, after it */
static thread_local int s_band_start = -1;  /* polygon edge the run starts at, -1: none */
static thread_local int s_band_next = 0;    /* first polygon edge whose ends are not added */
static thread_local int s_band_full = 0;    /* arc edge in the run or buffers outgrown */

void mat_poly_merge_set_exhaustive(int on)
{
    s_merge_exhaustive = on ? 1 : 0;
}

static void band_reset(void)
{
    s_band_start = -1;
    s_band_hull_n = 0;
    s_band_pending = 0;
    s_band_next = 0;
    s_band_full = 0;
}

/* Hull of s_band_hull[0 .. hull + pending) back into s_band_hull. */
static void band_rebuild(void)
{
    int n = s_band_hull_n + s_band_pending;
    memcpy(s_band_work, s_band_hull, (size_t)n * sizeof(point));
    s_band_pending = 0;
    s_band_hull_n = mat_poly_convex_hull(s_band_work, n, s_band_hull);
}

/* Brings the set up to the ends of polygon edges start .. last. */
static void band_update(const mat_cont_struc *poly, int start, int last)
{
    if (s_band_start != start || s_band_next > last + 1) {
        band_reset();
        s_band_start = start;
        s_band_next = start;
    }
    if (s_band_full)
        return;
    for (; s_band_next <= last; s_band_next++) {
        const mat_cont_struc *rec = MAT_POLY_EDGE(poly, s_band_next);
        if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_CURVE || s_band_hull_n + s_band_pending + 2 > 4 * BAND_HULL_CAP) {
            s_band_full = 1;
            return;
        }
        s_band_hull[s_band_hull_n + s_band_pending++] = rec->e.seg.ps;
        s_band_hull[s_band_hull_n + s_band_pending++] = rec->e.seg.pe;
        if (s_band_pending >= 64 && s_band_pending >= s_band_hull_n)
            band_rebuild();
    }
    if (s_band_hull_n > 2 * BAND_HULL_CAP)
        s_band_full = 1; /* a hull this large would cost as much as the scan */
}

/* Whether the polygon edges pi .. ci all lie in the stroke of ps-pe with
 * half-width tol: 1 yes, 0 no, -1 undecided (the full scan decides). */
double mat_poly_band_margin(const point *ps, const point *pe, double m)
{
    const double adx = fabs((double)pe->x - ps->x), ady = fabs((double)pe->y - ps->y);
    if (adx == 0.0 || ady == 0.0)
        return MAT_POLY_BAND_MARGIN;
    const double slope = fmax(adx / ady, ady / adx);
    return MAT_POLY_BAND_MARGIN + 16.0 * (slope + 1.0) * (m + 1.0) * 0x1p-52;
}

static int band_decide(const mat_cont_struc *poly, int pi, int ci, const point *ps, const point *pe, int tol)
{
    band_update(poly, pi, ci);
    if (s_band_full)
        return -1;
    const dpt a = {(double)ps->x, (double)ps->y}, b = {(double)pe->x, (double)pe->y};
    const double t = (double)tol;
    double far = 0.0, m = fmax(fmax(fabs(a.x), fabs(a.y)), fmax(fabs(b.x), fabs(b.y)));
    const int total = s_band_hull_n + s_band_pending;
    for (int k = 0; k < total; k++)
        m = fmax(m, fmax(fabs((double)s_band_hull[k].x), fabs((double)s_band_hull[k].y)));
    const double margin = mat_poly_band_margin(ps, pe, m);
    for (int k = 0; k < total; k++) {
        const point *q = &s_band_hull[k];
        double d = seg_point_dist(a, b, (double)q->x, (double)q->y);
        if (!(d < t + margin))
            return 0;
        far = fmax(far, d);
    }
    return far < t - margin - 2e-10 * (m + 1.0) ? 1 : -1;
}

/* The candidate arc that would replace the pair p, c; *found 0 when the
 * pair does not qualify. */
static int merge_candidate(const mat_poly_smooth_edge *p, const mat_poly_smooth_edge *c, int tol, mat_curve *arc,
                           double *r, int *found)
{
    *found = 0;
    const int p_arc = entry_is_arc(p), c_arc = entry_is_arc(c);
    const double sweep_cap = 4.241150082346221; /* 1.35 pi */
    const mat_curve pa = entry_curve(p), ca = entry_curve(c);
    point about = {0, 0};
    int cw = 0;
    if (p_arc && !c_arc) {
        long long big_r = pt_dist(p->pc, p->pe);
        point mp, mc = seg_midpoint(c->ps, c->pe);
        double p_sweep = 0.0;
        TOV_TRY(arc_midpoint(&pa, &mp, &p_sweep));
        if (!(pt_dist(p->ps, c->pe) > 0) || !near_radius(big_r, pt_dist(p->pc, c->pe), tol) ||
            !(pt_dist(p->pc, mc) > big_r - tol / 2) || !(p_sweep <= sweep_cap) ||
            !(pt_dist(mp, c->ps) < pt_dist(mp, c->pe)))
            return 0;
        if (p_sweep < k_pi / 2.0 && c->len > p->len && !((double)pt_dist(p->ps, c->pe) >= c->len))
            return 0;
        about = p->pc;
        cw = entry_cw(p);
    } else if (!p_arc && c_arc) {
        long long big_r = pt_dist(c->pc, c->pe);
        point mc, mp = seg_midpoint(p->ps, p->pe);
        double c_sweep = 0.0;
        TOV_TRY(arc_midpoint(&ca, &mc, &c_sweep));
        /* seen from the arc's middle, the segment's far end (its start)
         * must lie farther away than its near end */
        if (!(pt_dist(p->ps, c->pe) > 0) || !near_radius(big_r, pt_dist(c->pc, p->ps), tol) ||
            !(pt_dist(c->pc, mp) > big_r - tol / 2) || !(c_sweep <= sweep_cap) ||
            !(pt_dist(mc, p->pe) < pt_dist(mc, p->ps)))
            return 0;
        about = c->pc;
        cw = entry_cw(c);
    } else if (p_arc && c_arc) {
        point mp, mc;
        double p_sweep = 0.0, c_sweep = 0.0;
        TOV_TRY(arc_midpoint(&pa, &mp, &p_sweep));
        TOV_TRY(arc_midpoint(&ca, &mc, &c_sweep));
        const int onward = pt_dist(mp, c->ps) < pt_dist(mp, c->pe);
        long long rp = pt_dist(p->pc, p->ps);
        if (p_sweep <= sweep_cap && c_sweep <= sweep_cap && near_radius(rp, pt_dist(p->pc, c->pe), tol) &&
            near_radius(rp, pt_dist(p->pc, mc), tol) && onward) {
            about = p->pc;
            cw = entry_cw(p);
        } else {
            long long rc = pt_dist(c->pc, c->pe);
            if (!near_radius(rc, pt_dist(c->pc, p->ps), tol) || !near_radius(rc, pt_dist(c->pc, mp), tol) || !onward)
                return 0;
            about = c->pc;
            cw = entry_cw(c);
        }
    } else {
        return 0;
    }
    TOV_TRY(round_arc(p->ps, c->pe, about.x, about.y, cw, arc, r, NULL));
    *found = 1;
    return 0;
}

int mat_poly_merge_neighbours(const mat_cont_struc *poly, mat_poly_smooth_edge *edges, int n, int tol,
                              int *num_ignored)
{
    TOV_CHECK(CLOSED_OK(poly), CLOSED_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(edges, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(num_ignored, MAT_POLY_ERR_ARG);
    TOV_ASSERT(n >= 0 && n <= poly->e.poly.nedge, MAT_POLY_ERR_ARG);

    band_reset(); /* the ends kept belong to the last table's polygon */
    int pi = next_valid(edges, n, -1);
    int ci = pi < n ? next_valid(edges, n, pi) : n;
    while (pi < n && ci < n) {
        mat_poly_smooth_edge *p = &edges[pi], *c = &edges[ci];
        const int after = next_valid(edges, n, ci);
        int merged = 0;
        if (!entry_is_arc(p) && !entry_is_arc(c)) {
            double d = fabs(p->angle - c->angle);
            if (d < 0.1 || k_two_pi - d < 0.1) {
                int count = 0, stop = 0;
                int holds = s_merge_exhaustive ? -1 : band_decide(poly, pi, ci, &p->ps, &c->pe, tol);
                if (holds < 0) {
                    TOV_TRY(mat_poly_line_band(tol, pi, poly, after, &p->ps, &c->pe, &count, &stop));
                    holds = stop > ci;
                }
                if (holds) {
                    p->pe = c->pe;
                    p->type = MAT_CONT_TYPE_SEG;
                    p->cw = 0;
                    p->state = MAT_POLY_SMOOTH_EXTENDED;
                    entry_geometry(p);
                    c->state = MAT_POLY_SMOOTH_IGNORED;
                    (*num_ignored)++;
                    merged = 1;
                }
            }
        } else {
            mat_curve arc;
            double r = 0.0;
            int found = 0;
            TOV_TRY(merge_candidate(p, c, tol, &arc, &r, &found));
            if (found) {
                int holds = 0;
                TOV_TRY(arc_holds(poly, tol, &arc, r, pi, after, &holds));
                if (holds) {
                    take_arc(p, c, &arc, num_ignored);
                    merged = 1;
                }
            }
        }
        if (!merged)
            pi = ci;
        ci = next_valid(edges, n, ci);
    }
    return 0;
}
