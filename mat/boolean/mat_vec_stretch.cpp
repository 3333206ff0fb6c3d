/*
 * mat_vec_stretch.cpp -- polygon stretch: arcs split at their extreme and
 * axis points, points mapped away from the centre, arcs re-fitted through
 * the mapped points.
 */
#include "mat/boolean/mat_vec_stretch.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_vec_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

/* Fit tolerance of the re-fitted arcs. */
#define STRETCH_TOL 200

/* The mapping of one call. */
typedef struct stretch_map {
    // The fixed point of the mapping: stretch_d scales the distance from here, so a point at c
    // stays where it is.
    point c;
    // Displacement reached at distance half_w (or half_h) from c; a point at half that distance
    // moves half as much. Negative values pull points towards c.
    double dx, dy;
    // Distances from c to the farther side of the box on each axis. stretch_d divides by them, so
    // an axis whose half size is 0 is left unchanged.
    double half_w, half_h;
} stretch_map;

// Records a condition that the callers tolerate: each of them carries on with status 0 or skips
// one point afterwards. Only the stdout echo is suppressed around the record.
static void quiet_record(const char *text)
{
    tov__log_disable_stdout();
    tov__log_assert(text, __FILE__, __LINE__);
    tov__log_enable_stdout();
}

// Every edge that is not a curve record is treated as a straight segment throughout the stretch.
static bool is_arc(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE;
}

/* ---- angles along an arc (clockwise from the x axis, y up) ---- */

static double cw_angle(double x, double y, point pc)
{
    // Negating the y difference makes the angle grow clockwise: a point straight below pc gives
    // pi/2, one straight above gives -pi/2, which becomes 3 pi/2 below.
    double a = atan2(-(y - pc.y), x - pc.x);
    if (a < 0)
        a += 2 * M_PI;
    // Adding 2 pi to a tiny negative angle can round to 2 pi itself; folding it back keeps the
    // result in [0, 2 pi).
    if (a >= 2 * M_PI)
        a -= 2 * M_PI;
    return a;
}

/* Signed sweep of an arc: positive clockwise, a full turn when its ends meet. */
static double arc_sweep(const mat_curve *c)
{
    // Both angles lie in [0, 2 pi), so their difference needs at most one turn added or taken off
    // to get the sign of the arc's direction.
    const double as = cw_angle(c->ps.x, c->ps.y, c->pc), ae = cw_angle(c->pe.x, c->pe.y, c->pc);
    double u = ae - as;
    if (MAT_CURVE_GET_CW(c->flags)) {
        // A clockwise arc from 3 pi/2 to pi/2 gives -pi here and becomes pi. Zero is included, so
        // that coinciding ends count as a full turn and not as no arc.
        if (u <= 0)
            u += 2 * M_PI;
    } else if (u >= 0)
        u -= 2 * M_PI;
    return u;
}

/* Angle travelled from the arc's start to the point, in [0, 2 pi). */
static double along(const mat_curve *c, point p)
{
    const double as = cw_angle(c->ps.x, c->ps.y, c->pc), ap = cw_angle(p.x, p.y, c->pc);
    // The difference is taken in the arc's own direction: for a counterclockwise arc starting at
    // pi/2, a point at angle 0 has travelled pi/2.
    double t = MAT_CURVE_GET_CW(c->flags) ? ap - as : as - ap;
    if (t < 0)
        t += 2 * M_PI;
    return t;
}

static bool far_from(point a, point b, int d)
{
    // True when either coordinate differs by more than d, so this is a square and not a round
    // neighbourhood. The 64-bit differences cannot overflow for points at opposite ends of the int
    // range.
    return llabs((long long)a.x - b.x) > d || llabs((long long)a.y - b.y) > d;
}

/* ---- the mapping ---- */

static void stretch_d(const stretch_map *m, double x, double y, double *ox, double *oy)
{
    *ox = m->half_w > 0 ? x + (x - m->c.x) * m->dx / m->half_w : x;
    *oy = m->half_h > 0 ? y + (y - m->c.y) * m->dy / m->half_h : y;
}

static point stretch_pt(const stretch_map *m, point p)
{
    // Equal input points give equal results, which lets neighbouring edges meet exactly after the
    // mapping.
    double x, y;
    stretch_d(m, p.x, p.y, &x, &y);
    return {mat_round(x), mat_round(y)};
}

/* The point of the arc's circle (radius r) at clockwise angle a, mapped. */
static point stretch_arc_pt(const stretch_map *m, point pc, double r, double a)
{
    double x, y;
    // cos and sin expect counterclockwise angles, hence 2 pi - a. The point on the circle is
    // mapped before it is rounded, so there is one rounding in all and not two.
    stretch_d(m, pc.x + r * cos(2 * M_PI - a), pc.y + r * sin(2 * M_PI - a), &x, &y);
    return {mat_round(x), mat_round(y)};
}

/* ---- splitting arcs ---- */

/* The point lies inside the arc's sector and more than 9 units from both
 * ends. */
static bool pt_inside_arc(const mat_curve *c, point p)
{
    // A split close to an end would leave a piece only a few units long, whose angles are
    // dominated by coordinate rounding.
    if (!far_from(p, c->ps, 9) || !far_from(p, c->pe, 9))
        return false;
    const double t = along(c, p);
    // Both limits are strict, so the ends do not count. On a quarter arc, whose sweep is pi/2, a
    // point at 3 pi/4 is on the circle but outside the arc.
    return t > 0 && t < fabs(arc_sweep(c));
}

/* The split points of one arc in order from its start; *num may be 0. */
static int arc_split_pts(const mat_curve *c, point centre, point *pts, int *num)
{
    *num = 0;
    // The radius is taken from the start point alone; the end point may lie at a slightly
    // different distance after rounding.
    const double rd = hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y);
    const long long r = mat_round(rd);
    point cand[8];
    int n = 0;
    /* Crossings with the axes through the stretch centre. */
    const double ddx = (double)centre.x - c->pc.x, ddy = (double)centre.y - c->pc.y;
    // When the centre shares the arc centre's x, the crossings are the top and bottom extremes
    // added below. The strict comparison also keeps the square root's argument positive; with r =
    // 5 and ddx = 3, h is 4 and the crossings lie at pc.y + 4 and pc.y - 4.
    if (centre.x != c->pc.x && fabs(ddx) < (double)r) {
        const double h = sqrt((double)r * r - ddx * ddx);
        cand[n++] = {centre.x, mat_round(c->pc.y + h)};
        cand[n++] = {centre.x, mat_round(c->pc.y - h)};
    }
    // The same for the horizontal axis through the stretch centre, giving a left and a right
    // crossing.
    if (centre.y != c->pc.y && fabs(ddy) < (double)r) {
        const double h = sqrt((double)r * r - ddy * ddy);
        cand[n++] = {mat_round(c->pc.x + h), centre.y};
        cand[n++] = {mat_round(c->pc.x - h), centre.y};
    }
    int kept = 0;
    // Candidates lie on the whole circle; the ones on the arc itself are moved to the front of
    // pts.
    for (int i = 0; i < n; i++)
        if (pt_inside_arc(c, cand[i]))
            pts[kept++] = cand[i];
    // pts holds eight entries for each arc, so four must stay free for the extreme points that
    // follow.
    TOV_CHECK(kept <= 8 - 4, "rpt_num <= 8 - 4", MAT_VEC_ERR_ARG);
    /* The extreme points of the circle. */
    const int ri = mat_clamp(r);
    // The sums are formed in 64 bits and clamped, because a large circle near the edge of the
    // coordinate range can reach beyond an int.
    const point ext[4] = {{c->pc.x, mat_clamp((long long)c->pc.y + ri)},
                          {mat_clamp((long long)c->pc.x + ri), c->pc.y},
                          {c->pc.x, mat_clamp((long long)c->pc.y - ri)},
                          {mat_clamp((long long)c->pc.x - ri), c->pc.y}};
    for (int i = 0; i < 4; i++)
        if (pt_inside_arc(c, ext[i]))
            pts[kept++] = ext[i];
    if (kept == 0)
        return 0;
    /* An arc with an end on its centre has no usable angles. */
    if (!far_from(c->ps, c->pc, 1) || !far_from(c->pe, c->pc, 1)) {
        for (int i = 0; i < kept; i++)
            quiet_record("((dx)>0 ? (dx) : -(dx)) > 1 || ((dy)>0 ? (dy) : -(dy)) > 1");
        // *num is still 0 here, so the arc stays in one piece and the stretch goes on.
        return 0;
    }
    /* Order along the arc (insertion sort: exact keys, at most 8). */
    double key[8];
    int m = 0;
    // The sort works in place. m never exceeds i, so the entries not yet read are not overwritten
    // by the sorted part.
    for (int i = 0; i < kept; i++) {
        if (!far_from(pts[i], c->pc, 1)) {
            quiet_record("((dx)>0 ? (dx) : -(dx)) > 1 || ((dy)>0 ? (dy) : -(dy)) > 1");
            continue;
        }
        const double t = along(c, pts[i]);
        // The point is copied out first, because the shift below may overwrite pts[i] when m
        // equals i.
        const point p = pts[i];
        int j = m;
        // Equal keys are ordered by x and then y, which puts identical points next to each other;
        // the pass that drops duplicates compares neighbours only.
        while (j > 0 && (key[j - 1] > t || (key[j - 1] == t && (pts[j - 1].x > p.x ||
                                                                  (pts[j - 1].x == p.x && pts[j - 1].y > p.y))))) {
            key[j] = key[j - 1];
            pts[j] = pts[j - 1];
            j--;
        }
        key[j] = t;
        pts[j] = p;
        m++;
    }
    /* Coinciding candidates (an axis crossing on an extreme point) once. */
    int u = 0;
    // Only exactly equal points are dropped; two points one unit apart both remain as split
    // points.
    for (int i = 0; i < m; i++)
        if (u == 0 || pts[i].x != pts[u - 1].x || pts[i].y != pts[u - 1].y)
            pts[u++] = pts[i];
    *num = u;
    return 0;
}

/* Appends the arc `c` cut at its split points, every piece through the
 * arc fix; the pieces go to out[*n...]. */
static int arc_pieces(const mat_cont_struc *edge, const point *pts, int num, mat_cont_struc *out, int *n)
{
    point from = edge->e.curve.ps;
    // num split points make num + 1 pieces, so with num = 0 the whole arc still passes through
    // mat_vec_fix_arc.
    for (int i = 0; i <= num; i++) {
        mat_cont_struc piece = *edge;
        piece.e.curve.ps = from;
        piece.e.curve.pe = i < num ? pts[i] : edge->e.curve.pe;
        TOV_TRY(mat_vec_fix_arc(&piece));
        // There is no bound check here: split_arcs allocates nedges + total records, which is
        // exactly the number of pieces all edges can produce.
        out[(*n)++] = piece;
        // The end is read back after mat_vec_fix_arc, so that the next piece starts where this one
        // really ends. Reading it through e.seg relies on pe lying at the same place in both edge
        // layouts.
        from = piece.e.seg.pe;
    }
    return 0;
}

/* Splits every arc of *poly_p at its extreme points and the axis crossings
 * and starts the polygon at its top; *poly_p is replaced when anything
 * changed. */
static int split_arcs(mat_cont_struc **poly_p, point centre)
{
    mat_cont_struc *poly = *poly_p;
    const int nedges = poly->e.poly.nedge;
    if (nedges <= 0) {
        quiet_record("nedges > 0");
        return 0;
    }
    // Eight slots for each edge: the split points of edge i start at dpts + 8 * i, with dnum[i] of
    // them in use.
    point *dpts = (point *)TOV_MALLOC((size_t)nedges * 8 * sizeof(point));
    int *dnum = (int *)TOV_MALLOC((size_t)nedges * sizeof(int));
    if (!TOV_PTR_OK(dpts) || !TOV_PTR_OK(dnum)) {
        TOV_FREE(dpts);
        TOV_FREE(dnum);
        tov__log_assert("dpts_tmp != ((void *)0)", __FILE__, __LINE__);
        return MAT_VEC_ERR_MEM;
    }
    int total = 0, st = 0;
    // The loop stops at the first failure and leaves later dnum entries unset, which is why the
    // loops below also test st.
    for (int i = 0; i < nedges && st == 0; i++) {
        dnum[i] = 0;
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        if (is_arc(e))
            st = arc_split_pts(&e->e.curve, centre, dpts + 8 * i, &dnum[i]);
        total += dnum[i];
    }
    /* The start: a segment at the top, else an arc starting at the top or
     * split within 2 of it, else edge 0. */
    const int ytop = poly->e.poly.ytop;
    int start = -1, start_pt = -1;
    // A segment is taken only if its start lies exactly at the top; arcs get a small tolerance
    // below because their points are rounded.
    for (int i = 0; i < nedges && start < 0 && st == 0; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        if (!is_arc(e) && e->e.seg.ps.y == ytop)
            start = i;
    }
    for (int i = 0; i < nedges && start < 0 && st == 0; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        if (!is_arc(e))
            continue;
        if (llabs((long long)e->e.curve.ps.y - ytop) <= 1) {
            start = i;
            break;
        }
        // The break leaves only this inner loop; the outer one ends because start is no longer
        // negative.
        for (int k = 0; k < dnum[i]; k++)
            if (llabs((long long)dpts[8 * i + k].y - ytop) <= 2) {
                start = i;
                start_pt = k;
                break;
            }
    }
    if (start < 0)
        start = 0;
    // Without any split, and with edge 0 already the start, a rebuild would give the same polygon,
    // so the old one is kept.
    if (st != 0 || (start == 0 && start_pt < 0 && total == 0)) {
        TOV_FREE(dpts);
        TOV_FREE(dnum);
        return TOV_TRACED(st);
    }
    /* Every piece in edge order, then turned to begin at the start. */
    mat_cont_struc *pieces = (mat_cont_struc *)TOV_MALLOC((size_t)(nedges + total) * sizeof(mat_cont_struc));
    mat_cont_struc *poly_new = NULL;
    if (!TOV_PTR_OK(pieces)) {
        TOV_FREE(dpts);
        TOV_FREE(dnum);
        tov__log_assert("dpts_tmp != ((void *)0)", __FILE__, __LINE__);
        return MAT_VEC_ERR_MEM;
    }
    int n = 0, first = 0;
    for (int i = 0; i < nedges && st == 0; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        // Split point k ends piece k of its edge and starts piece k + 1. With three pieces already
        // written and start_pt = 1, the first piece is 3 + 1 + 1 = 5.
        if (i == start)
            first = n + (start_pt >= 0 ? start_pt + 1 : 0);
        if (is_arc(e))
            st = arc_pieces(e, dpts + 8 * i, dnum[i], pieces, &n);
        else
            pieces[n++] = *e;
    }
    if (st == 0 && !(first >= 0 && first < n)) {
        tov__log_assert("first_dpt < dpt_num && last_dpt < dpt_num", __FILE__, __LINE__);
        st = MAT_VEC_ERR_ARG;
    }
    if (st == 0) {
        mat_cont_struc *turned = (mat_cont_struc *)TOV_MALLOC((size_t)n * sizeof(mat_cont_struc));
        if (!TOV_PTR_OK(turned)) {
            tov__log_assert("dpts_tmp != ((void *)0)", __FILE__, __LINE__);
            st = MAT_VEC_ERR_MEM;
        } else {
            // The modulo wraps round the closed outline: with n = 4 and first = 3 the order is 3,
            // 0, 1, 2.
            for (int i = 0; i < n; i++)
                turned[i] = pieces[(first + i) % n];
            st = mat__poly_create(nedges + total + 100, &poly_new);
            if (st == 0)
                st = mat__poly_add_edges(&poly_new, turned, n);
            if (st == 0)
                st = mat__poly_close(poly_new);
            TOV_FREE(turned);
        }
    }
    TOV_FREE(pieces);
    TOV_FREE(dpts);
    TOV_FREE(dnum);
    // On failure *poly_p still points at the old polygon, and the caller remains its owner and
    // must free it.
    if (st != 0) {
        mat__poly_free(poly_new);
        return TOV_TRACED(st);
    }
    // The new polygon is built from edges only, so its island flag has to be carried over before
    // the old one is freed.
    MAT_POLY_SET_ISLAND(poly_new, MAT_POLY_GET_ISLAND(poly));
    mat__poly_free(poly);
    *poly_p = poly_new;
    return 0;
}

/* ---- re-fitting ---- */

/* The centre (rounded) of the circle through three points; *found 0 when
 * two of them lie within 1 unit or the chords are parallel.  *quarter 1
 * when the arc from p1 to p2 in the direction (1 clockwise) spans at most
 * a quarter turn. */
static void centre3(point p1, point p2, point p3, int direction, point *centre, bool *found, bool *quarter)
{
    *found = false;
    *quarter = false;
    const double ax = (double)p2.x - p1.x, ay = (double)p2.y - p1.y;
    const double bx = (double)p3.x - p2.x, by = (double)p3.y - p2.y;
    const double la = hypot(ax, ay), lb = hypot(bx, by);
    // Chords this short have no usable direction on the integer grid.
    if (la <= 1 || lb <= 1)
        return;
    // Divided by both lengths, the cross product is the sine of the turn at p2; below 0.0001 the
    // points are nearly in line and the centre would run off to a huge distance.
    const double cr = ax * by - ay * bx;
    if (fabs(cr / (la * lb)) < 0.0001)
        return;
    /* Solve |c - p1| = |c - p2| = |c - p3| relative to p2. */
    const double ux = (double)p1.x - p2.x, uy = (double)p1.y - p2.y;
    const double vx = bx, vy = by;
    // For p1 = (10, 0), p2 = (0, 0), p3 = (0, 10) this gives d = 200 and su = sv = 100, hence the
    // centre (5, 5).
    const double d = 2 * (ux * vy - uy * vx);
    const double su = ux * ux + uy * uy, sv = vx * vx + vy * vy;
    const double cx = (su * vy - sv * uy) / d, cy = (sv * ux - su * vx) / d;
    const double gx = p2.x + cx, gy = p2.y + cy;
    // Written as a negated test so that a NaN is refused too, before the values are rounded to int
    // coordinates.
    if (!(fabs(gx) < 2147483647.0 && fabs(gy) < 2147483647.0))
        return;
    *centre = {mat_round(gx), mat_round(gy)};
    *found = true;
    // The quarter test uses the rounded centre and the requested direction. If the points turn the
    // other way, the sweep from p1 to p2 goes the long way round and the test fails.
    mat_curve a;
    memset(&a, 0, sizeof a);
    a.ps = p1;
    a.pe = p2;
    a.pc = *centre;
    MAT_CURVE_SET_CW(a.flags, direction == 1);
    *quarter = fabs(arc_sweep(&a)) <= M_PI / 2;
}

static int sa_add_seg(point a, point b, sa *sa)
{
    const mat_cont_struc r = mat_cont_seg_rec(a, b);
    TOV_TRY(mat_vec_sa_append(&r, sa, 100));
    return 0;
}

/* The arc through three points, or the segment between the ends. */
static int sa_add_arc3(point a, point m, point b, int cw, sa *sa)
{
    point c;
    bool found, quarter;
    centre3(a, m, b, cw ? 1 : -1, &c, &found, &quarter);
    // The test covers the first half of the arc, from a to m. A piece that fails it is replaced by
    // its chord, so the outline stays connected.
    if (!found || !quarter)
        return sa_add_seg(a, b, sa);
    const mat_cont_struc r = mat_cont_curve_rec(a, b, c, cw);
    TOV_TRY(mat_vec_sa_append(&r, sa, 100));
    return 0;
}

/* Largest distance of the points from the arc a -> b about c; DBL_MAX when
 * no circle was found. */
static int deviation(point a, point b, point c, bool found, int cw, const point *q, int nq, double *dev)
{
    *dev = DBL_MAX;
    // A missing circle is not an error: DBL_MAX exceeds every tolerance, so the caller moves on to
    // a finer division.
    if (!found)
        return 0;
    mat_curve arc;
    memset(&arc, 0, sizeof arc);
    arc.ps = a;
    arc.pe = b;
    arc.pc = c;
    MAT_CURVE_SET_CW(arc.flags, cw);
    double worst = 0;
    for (int i = 0; i < nq; i++) {
        point on;
        int d = 0;
        // The distances come back as int, so the deviation is in whole units.
        TOV_TRY(mat__dist_pt2curve(&q[i], &arc, &on, &d));
        if (d > worst)
            worst = d;
    }
    *dev = worst;
    return 0;
}

static int clamp_count(double v)
{
    // The cap comes before the cast, because converting a double beyond the int range is
    // undefined; DBL_MAX and infinity arrive here when no circle was found.
    return v > 1e6 ? 1000000 : (int)v;
}

// Tries one arc, then two, then p pieces, and stops at the first form within tol. p_start and
// p_end are the already mapped ends and are used as they are, so consecutive edges join without a
// gap.
static int stretch_edge(const mat_cont_struc *edge, point p_start, point p_end, const stretch_map *m, int tol,
                        sa *sa)
{
    if (!is_arc(edge))
        return sa_add_seg(p_start, p_end, sa);
    const mat_curve *c = &edge->e.curve;
    const double as = cw_angle(c->ps.x, c->ps.y, c->pc), ae = cw_angle(c->pe.x, c->pe.y, c->pc);
    // With an end this close to the centre the angles are unreliable, and with nearly equal angles
    // the sweep could be almost nothing or almost a full turn; the chord is used instead.
    if (!far_from(c->ps, c->pc, 9) || !far_from(c->pe, c->pc, 9) || fabs(as - ae) <= 1e-6)
        return sa_add_seg(p_start, p_end, sa);
    // The direction can be reused after the mapping: stretch_core has refused negative scale
    // factors, so the outline is not mirrored.
    const int cw = MAT_CURVE_GET_CW(c->flags);
    const double u = arc_sweep(c);
    const double r = (double)mat_trunc(hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y) + 0.5);
    point q[8];
    // q[k] is the mapped point at k eighths of the sweep: q[4] is the middle, q[2] and q[6] the
    // quarter points. q[0] stays unset and is not read.
    for (int k = 1; k <= 7; k++)
        q[k] = stretch_arc_pt(m, c->pc, r, as + k * u / 8);
    /* One arc through the ends and the middle. */
    point c1;
    bool f1, quarter;
    centre3(p_start, q[4], p_end, cw ? 1 : -1, &c1, &f1, &quarter);
    double F;
    // The arc is fixed at its ends and its middle, so it is tested halfway between them.
    const point qf[2] = {q[2], q[6]};
    TOV_TRY(deviation(p_start, p_end, c1, f1, cw, qf, 2, &F));
    if (F <= tol) {
        const mat_cont_struc rec = mat_cont_curve_rec(p_start, p_end, c1, cw);
        TOV_TRY(mat_vec_sa_append(&rec, sa, 100));
        return 0;
    }
    /* Two arcs, each through its end, its quarter point and the middle. */
    point ca, cb;
    bool fa, fb;
    centre3(p_start, q[2], q[4], cw ? 1 : -1, &ca, &fa, &quarter);
    centre3(q[4], q[6], p_end, cw ? 1 : -1, &cb, &fb, &quarter);
    double ha, hb;
    // Each half is tested at the odd eighths, again midway between the points its circle goes
    // through.
    const point qa[2] = {q[1], q[3]}, qb[2] = {q[5], q[7]};
    TOV_TRY(deviation(p_start, q[4], ca, fa, cw, qa, 2, &ha));
    TOV_TRY(deviation(q[4], p_end, cb, fb, cw, qb, 2, &hb));
    /* A half without a circle counts by its chord only when the other fits. */
    const double H = (fa && fb) ? (ha > hb ? ha : hb) : DBL_MAX;
    // H is finite only when both halves found a circle, so two arcs are used when each of them
    // stays within tol.
    if (H <= tol) {
        if (H < F) {
            mat_cont_struc h1 = fa ? mat_cont_curve_rec(p_start, q[4], ca, cw) : mat_cont_seg_rec(p_start, q[4]);
            mat_cont_struc h2 = fb ? mat_cont_curve_rec(q[4], p_end, cb, cw) : mat_cont_seg_rec(q[4], p_end);
            TOV_TRY(mat_vec_sa_append(&h1, sa, 100));
            TOV_TRY(mat_vec_sa_append(&h2, sa, 100));
        } else {
            const mat_cont_struc rec = mat_cont_curve_rec(p_start, p_end, c1, cw);
            TOV_TRY(mat_vec_sa_append(&rec, sa, 100));
        }
        return 0;
    }
    /* Pieces. */
    const int K = clamp_count(2 * H / tol), L = clamp_count(F / tol);
    int p;
    if (K >= L)
        p = K;
    else if (H >= F)
        p = L;
    else {
        p = K;
        // A larger stretch on both axes may do with fewer pieces than K, if halving the arc has
        // reduced the error quickly enough.
        if (K > 4 && m->dx > tol && m->dy > tol) {
            // The added 0.5 keeps both distances above zero, so the ratio below cannot divide by
            // zero when an end lies on the centre.
            const double a = hypot((double)p_start.x - m->c.x, (double)p_start.y - m->c.y) + 0.5;
            const double b = hypot((double)p_end.x - m->c.x, (double)p_end.y - m->c.y) + 0.5;
            const double W = sqrt((a > b ? a : b) / (a < b ? a : b)) * H / F;
            if (W < 0.5) {
                int cand = 4;
                double wk = W;
                // Each doubling is expected to shrink the error by W. With H = 500, F = 1400 and
                // equal distances, W is about 0.357; 0.357 * 500 is below 200, so four pieces
                // replace the five of K.
                while (cand < K && wk * H >= tol) {
                    cand *= 2;
                    wk *= W;
                }
                p = cand < K ? cand : K;
            }
        }
    }
    // This allows 500 pieces for a full turn, and so 125 for a quarter arc.
    const int cap = mat_round(fabs(u) * 500 / (2 * M_PI));
    if (p > cap)
        p = cap;
    // The minimum is applied last and wins over the cap: a sweep of 0.01 gives a cap of 1 but
    // still three pieces.
    if (p < 3)
        p = 3;
    point from = p_start;
    for (int j = 0; j < p; j++) {
        const point mid = stretch_arc_pt(m, c->pc, r, as + (j + 0.5) * u / p);
        // The last piece ends at p_end itself and not at a recomputed point, which could differ by
        // rounding and open the outline.
        const point to = j == p - 1 ? p_end : stretch_arc_pt(m, c->pc, r, as + (j + 1) * u / p);
        TOV_TRY(sa_add_arc3(from, mid, to, cw, sa));
        from = to;
    }
    return 0;
}

/* Failures once the stretched edges are begun: 23002 for memory, else
 * 23001. */
static int late_status(int st)
{
    // Only the last three digits count, so a memory failure of another module is recognised if its
    // code ends in 002; 19001, for example, becomes 23001.
    return st % 1000 == 2 ? MAT_VEC_ERR_MEM : MAT_VEC_ERR_ARG;
}

// Does the work for both entry points. It edits only its own copy of the polygon, and *out_cont_p
// stays null unless a result is handed over.
static int stretch_core(double dx, double dy, mat_cont_struc **out_cont_p, const mat_cont_struc *in_poly,
                        point centre)
{
    TOV_CHECK(TOV_PTR_OK(in_poly) && MAT_REC_TYPE(in_poly) == MAT_CONT_TYPE_POLY &&
                  MAT_REC_TYPE(in_poly + 1) == MAT_CONT_TYPE_LIM && MAT_POLY_GET_CHECKED(in_poly),
              "((unsigned int)(in_poly) > 1000) && " MAT_POLY_TEST_TEXT("in_poly"), MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out_cont_p, MAT_VEC_ERR_ARG);
    *out_cont_p = NULL;
    TOV_CHECK(mat_poly_run_ok(in_poly), MAT_POLY_RUN_TEXT, MAT_VEC_ERR_ARG);
    mat_cont_struc *poly = NULL;
    TOV_TRY(mat__cont_dup(in_poly, &poly));
    // g keeps its sign, so the tolerances see whether the stretch grows or shrinks the polygon; on
    // equal magnitudes dx is taken.
    const double g = fabs(dx) >= fabs(dy) ? dx : dy;
    if (fabs(g) < 100) {
        *out_cont_p = poly;
        return 0;
    }
    bool removed = false;
    // Removing edges can change the box, and the half sizes below are read from it, so the limits
    // are recalculated first.
    int st = mat_vec_filter_zero_length(poly, &removed);
    if (st == 0 && removed)
        st = mat__poly_recalc_limits(poly);
    if (st != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    mat_vec_set_tolerances(g);
    mat_vec_corner_len = sqrt(8.0);

    // The box is copied by value, because split_arcs may free this polygon and put another in its
    // place.
    const limits box = MAT_POLY_LIM(poly)->e.lim.limits;
    stretch_map m;
    m.c = centre;
    m.dx = dx;
    m.dy = dy;
    m.half_w = fmax((double)centre.x - box.x_min, (double)box.x_max - centre.x);
    m.half_h = fmax((double)box.y_max - centre.y, (double)centre.y - box.y_min);
    // With half_w = 1000, dx = -1200 turns the polygon inside out and it vanishes; dx = -1000
    // still goes on, with a width of zero.
    if (dx + m.half_w < 0 || dy + m.half_h < 0) {
        mat__poly_free(poly);
        return 0;
    }
    st = split_arcs(&poly, centre);
    if (st != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    const int n = poly->e.poly.nedge;
    sa line;
    // Cleared before the init call so that the magic test at the end reads a defined value even if
    // the init fails.
    memset(&line, 0, sizeof line);
    st = mat_vec_sa_init(&line, 100);
    if (st == 0) {
        point *starts = (point *)TOV_MALLOC((size_t)(n > 0 ? n : 1) * sizeof(point));
        if (!TOV_PTR_OK(starts))
            st = MAT_VEC_ERR_MEM;
        // All start points are mapped before any edge is built. Edge i then ends at exactly the
        // point where edge i + 1 starts, and the modulo closes the last edge onto the first.
        for (int i = 0; i < n && st == 0; i++)
            starts[i] = stretch_pt(&m, MAT_POLY_EDGE(poly, i)->e.seg.ps);
        for (int i = 0; i < n && st == 0; i++)
            st = stretch_edge(MAT_POLY_EDGE(poly, i), starts[i], starts[(i + 1) % n], &m, STRETCH_TOL, &line);
        TOV_FREE(starts);
    }
    mat_cont_struc *cont = NULL, *res_poly = NULL;
    if (st == 0)
        st = mat__cont_create(100, &cont);
    // With no edges collected res_poly stays null, and the caller gets an empty contour with
    // status 0.
    if (st == 0 && line.num > 0)
        st = mat_vec_loop_to_poly(&line, &res_poly);
    if (st == 0 && res_poly)
        st = mat__cont_add_phys_poly(res_poly, &cont);
    // mat__cont_add_phys_poly has copied the records into cont, so the separate polygon is freed
    // on success as well as on failure.
    mat__poly_free(res_poly);
    if (line.magic == SA_MAGIC)
        mat_vec_sa_free(&line);
    mat__poly_free(poly);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        mat__cont_free(cont);
        return late_status(st);
    }
    *out_cont_p = cont;
    return 0;
}

int mat__vec_stretch_poly_at(const mat_cont_struc *poly, double dx, double dy, point centre,
                             mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(poly, MAT_VEC_ERR_ARG);
    TOV_CHECK(MAT_POLY_GET_ISLAND(poly), "(((mat_cont_struc *) (poly))->e.poly.flags.is_island)", MAT_VEC_ERR_ARG);
    TOV_TRY(stretch_core(dx, dy, cont_p, poly, centre));
    return 0;
}

int mat__vec_stretch_poly(const mat_cont_struc *poly, double dx, double dy, mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(poly, MAT_VEC_ERR_ARG);
    TOV_CHECK(MAT_POLY_GET_ISLAND(poly), "(((mat_cont_struc *) (poly))->e.poly.flags.is_island)", MAT_VEC_ERR_ARG);
    // The box is read from the second record, so anything without a limits record there must leave
    // before that; the centre passed along plays no part in the refusal.
    if (MAT_REC_TYPE(poly) != MAT_CONT_TYPE_POLY || MAT_REC_TYPE(poly + 1) != MAT_CONT_TYPE_LIM)
        return TOV_TRACED(stretch_core(dx, dy, cont_p, poly, {0, 0})); /* refused there with its text */
    const limits box = MAT_POLY_LIM(poly)->e.lim.limits;
    // The sum is formed in 64 bits, so two large coordinates cannot overflow. The division
    // truncates towards zero: -5 and 2 give -1.
    const point centre = {(int)(((long long)box.x_min + box.x_max) / 2), (int)(((long long)box.y_min + box.y_max) / 2)};
    TOV_TRY(stretch_core(dx, dy, cont_p, poly, centre));
    return 0;
}
