/*
 * mat_poly_edit.cpp -- rotating, scaling and filtering a polygon in place.
 *
 * The contour transforms call the rotation and the scale for every polygon
 * of a contour; the rounded-rectangle builder drops the zero-length sides
 * its corners leave with the filter.
 */
#include "mat/shape/mat_poly_edit.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// Edits a polygon's edge records in place: rotation, scaling, removal of tiny segments and spikes,
// and grid snapping; the enlarge and shrink calls instead hand a read-only polygon to the offset
// engine. An in-place edit checks the record, rewrites the edges one by one through small helpers
// and then brings box and top up to date. Starts and ends are reached through e.seg for arcs as
// well, which relies on both edge kinds keeping ps and pe in the same place. When an end of an arc
// moves, its centre has to be recomputed, which recentre does from the stored ends.
#define ERR_ARG MAT_POLY_ERR_ARG

#define CHECKED_TEST_TEXT(p)                                                                              \
    "( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) " \
    "== 2 ) && (((mat_cont_struc *) (" p "))->e.poly.flags.is_checked))"
#define POLY_TEST_TEXT(p) \
    "( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) == 2 ) )"
#define EDGE_TYPE_TEXT(e) \
    "( ((((mat_cont_struc *) (" e "))->flags.type) == 3) || ((((mat_cont_struc *) (" e "))->flags.type) == 4))"

/* Half a mil: a scale that changes the size by less only moves. */
static const double k_small_change = 5080.0;

static inline int is_poly(const mat_cont_struc *p)
{
    // Reads the record after p as well, so p must point at two or more readable records.
    return MAT_REC_TYPE(p) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(p + 1) == MAT_CONT_TYPE_LIM;
}

static inline int is_checked_poly(const mat_cont_struc *p)
{
    return is_poly(p) && MAT_POLY_GET_CHECKED(p);
}

static inline int is_edge(const mat_cont_struc *e)
{
    int t = MAT_REC_TYPE(e);
    return t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE;
}

static dcurve to_dcurve(const mat_curve *c)
{
    dcurve d;
    d.ps.x = c->ps.x;
    d.ps.y = c->ps.y;
    d.pe.x = c->pe.x;
    d.pe.y = c->pe.y;
    d.pc.x = c->pc.x;
    d.pc.y = c->pc.y;
    // Only the direction bit is carried over; the other flag bits stay behind in the integer
    // record, which recentre leaves untouched.
    d.flags = c->flags & MAT_CURVE_CW_BIT;
    return d;
}

/* Moves an arc record's centre onto the bisector of its ends. */
static int recentre(mat_curve *c)
{
    dcurve d = to_dcurve(c);
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&d, &r));
    c->pc.x = mat_round(d.pc.x);
    c->pc.y = mat_round(d.pc.y);
    return 0;
}

static void grow_box(limits *dst, const limits *box)
{
    if (box->x_min < dst->x_min)
        dst->x_min = box->x_min;
    if (box->y_min < dst->y_min)
        dst->y_min = box->y_min;
    if (box->x_max > dst->x_max)
        dst->x_max = box->x_max;
    if (box->y_max > dst->y_max)
        dst->y_max = box->y_max;
}

/* ------------------------------------------------------------------ */
/* rotation                                                             */
/* ------------------------------------------------------------------ */

int mat__poly_rotate(mat_cont_struc *poly, const point *centre, double sin_fi, double cos_fi)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(is_checked_poly(poly), CHECKED_TEST_TEXT("poly"), ERR_ARG);
    TOV_CHECK_PTR(centre, ERR_ARG);
    // The limit is tight enough to refuse sines and cosines cut to four digits: 0.7071 for both
    // gives a sum about 0.00002 short of 1, while 0.7071068 passes.
    TOV_CHECK(fabs(sin_fi * sin_fi + cos_fi * cos_fi - 1.0) < 0.000001,
              "abs(sin_fi*sin_fi + cos_fi*cos_fi -1) < 0.000001", ERR_ARG);
    int n = poly->e.poly.nedge;
    TOV_ASSERT(n >= 0, ERR_ARG);

    // The box is gathered from the edges as first turned, before the re-joining below shifts
    // starts and centres.
    limits box = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < n; i++) {
        mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        limits eb;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
            TOV_TRY(mat__trans_rotate_seg(&e->e.seg, centre, sin_fi, cos_fi, &e->e.seg));
            TOV_TRY(mat__trans_seg_limits(&e->e.seg, &eb));
        } else if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
            TOV_TRY(mat_trans_rotate_curve(&e->e.curve, centre, sin_fi, cos_fi, &e->e.curve));
            TOV_TRY(mat__trans_curve_limits(&e->e.curve, &eb));
        } else {
            tov__log_assert(EDGE_TYPE_TEXT("edge"), __FILE__, __LINE__);
            return ERR_ARG;
        }
        grow_box(&box, &eb);
    }
    for (int i = 0; i < n; i++) {
        mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        // Each edge was rounded on its own, so neighbours may no longer meet exactly. Only starts
        // are written in this loop and only ends are read, so edge 0 can take the last edge's end
        // before that edge has been visited.
        e->e.seg.ps = MAT_POLY_EDGE(poly, i == 0 ? n - 1 : i - 1)->e.seg.pe;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE)
            TOV_TRY(recentre(&e->e.curve));
    }
    /* The top follows the turned boundary; the box is the gathered one. */
    if (n > 0)
        TOV_TRY(mat__poly_recalc_limits(poly));
    // Written after the recalculation so that the gathered box is the one that stays; a polygon
    // without edges gets the empty box.
    MAT_POLY_LIM(poly)->e.lim.limits = box;
    return 0;
}

/* ------------------------------------------------------------------ */
/* scaling                                                              */
/* ------------------------------------------------------------------ */

int mat_poly_dcurve_set_radius(dcurve *arc, double old_r, double new_r)
{
    TOV_CHECK_PTR(arc, ERR_ARG);
    TOV_CHECK(old_r > 0 && new_r > 0, "old_r > 0 && new_r > 0", ERR_ARG);
    // The old radius is only validated; the geometry comes from the arc itself. For a chord from
    // (0,0) to (24,0) with centre (12,5) and new radius 15, h2 is 225 - 144 = 81, d is 5 and k is
    // 9 / 5 = 1.8, which puts the centre at (12,9).
    const double mx = (arc->ps.x + arc->pe.x) / 2.0, my = (arc->ps.y + arc->pe.y) / 2.0;
    const double hx = mx - arc->ps.x, hy = my - arc->ps.y;
    const double h2 = new_r * new_r - (hx * hx + hy * hy);
    // No circle of this radius passes through both ends with its centre off the chord. The arc is
    // left as it is and the status is still 0, so a caller cannot tell from the status that
    // nothing moved.
    if (h2 <= 0.0)
        return 0;
    const double dx = mx - arc->pc.x, dy = my - arc->pc.y;
    const double d = sqrt(dx * dx + dy * dy);
    if (!(d > 0.0))
        return 0; /* a centre on the chord has no side to keep */
    const double k = sqrt(h2) / d;
    arc->pc.x = mx - dx * k;
    arc->pc.y = my - dy * k;
    return 0;
}

/* One coordinate mapped by the scale; a result outside the int range is
 * refused before anything is written. */
static int scale_coord(int v, int c, double s, int *out)
{
    const double m = ((double)v - c) * s + c;
    // A NaN also fails this comparison. A value such as 2147483646.7 passes and rounds to
    // 2147483647, which still fits an int.
    TOV_CHECK(fabs(m) < 2147483647.0, "fabs(coordinate) < 2147483647", ERR_ARG);
    *out = mat_round(m);
    return 0;
}

static int scale_point(const point *p, double sx, double sy, int xc, int yc, point *out)
{
    // Both coordinates go through a local, so a refused y does not leave out with a new x and an
    // old y.
    point q;
    TOV_TRY(scale_coord(p->x, xc, sx, &q.x));
    TOV_TRY(scale_coord(p->y, yc, sy, &q.y));
    *out = q;
    return 0;
}

static double point_dist(const point *a, const point *b)
{
    const double dx = (double)a->x - b->x, dy = (double)a->y - b->y;
    return sqrt(dx * dx + dy * dy);
}

/* The edge rule of the scale.  A non-uniform scale would flatten an arc's
 * circle into an ellipse; the re-centred arc keeps at least the radius of
 * the mean scale unless it is nearly flat. */
static int scale_edge(mat_cont_struc *e, double sx, double sy, int xc, int yc, int surface)
{
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
        mat_seg s;
        TOV_TRY(scale_point(&e->e.seg.ps, sx, sy, xc, yc, &s.ps));
        TOV_TRY(scale_point(&e->e.seg.pe, sx, sy, xc, yc, &s.pe));
        e->e.seg = s;
        return 0;
    }
    mat_curve *c = &e->e.curve;
    const int uniform = sx == sy;
    double target = 0.0;
    if (!uniform) {
        double rs = point_dist(&c->ps, &c->pc), re = point_dist(&c->pe, &c->pc);
        // Taken from the arc before it is mapped, with the longer of its two end radii. Factors 1
        // and 7 give sqrt(50 / 2) = 5, so a radius of 100 asks for at least 500.
        target = (rs > re ? rs : re) * sqrt((sx * sx + sy * sy) / 2.0);
    }
    // The mapped arc is built in a copy and stored at the very end, so a failure on the way leaves
    // this edge unchanged.
    mat_curve m = *c;
    TOV_TRY(scale_point(&c->ps, sx, sy, xc, yc, &m.ps));
    TOV_TRY(scale_point(&c->pe, sx, sy, xc, yc, &m.pe));
    TOV_TRY(scale_point(&c->pc, sx, sy, xc, yc, &m.pc));
    // Mirroring one axis reverses the sense of turning; with both factors negative the result is a
    // half turn and the direction stays.
    if (surface && sx * sy < 0.0)
        MAT_CURVE_SET_CW(m.flags, !MAT_CURVE_GET_CW(m.flags));
    dcurve d = to_dcurve(&m);
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&d, &r));
    // The test r > 0 also keeps the radius setter from refusing its old radius with an error.
    if (!uniform && r < target && r > 0.0) {
        point pc = {mat_round(d.pc.x), mat_round(d.pc.y)};
        double sagitta = 0.0;
        TOV_TRY(mat__vec_bulge(&m.pe, &m.ps, &pc, MAT_CURVE_GET_CW(m.flags) ? -1 : 1, &sagitta));
        // With r = 400 and a target of 500, a sagitta of 390 lets the radius grow, while 396
        // leaves the arc at the centre found by the rounding step.
        if (sagitta + 5.0 < r)
            TOV_TRY(mat_poly_dcurve_set_radius(&d, r, target));
    }
    m.pc.x = mat_round(d.pc.x);
    m.pc.y = mat_round(d.pc.y);
    *c = m;
    return 0;
}

int mat_poly_rejoin(mat_cont_struc *poly)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(is_poly(poly), POLY_TEST_TEXT("poly"), ERR_ARG);
    int n = poly->e.poly.nedge;
    for (int i = 0; i < n; i++) {
        mat_cont_struc *prev = MAT_POLY_EDGE(poly, i == 0 ? n - 1 : i - 1);
        // Here the ends follow the starts, the reverse of the rotation's re-joining. Starts are
        // not written, so a joint does not depend on the order of visits; a single edge is its own
        // predecessor and gets its end pulled to its own start.
        prev->e.seg.pe = MAT_POLY_EDGE(poly, i)->e.seg.ps;
        if (MAT_REC_TYPE(prev) == MAT_CONT_TYPE_CURVE)
            TOV_TRY(recentre(&prev->e.curve));
    }
    return 0;
}

/* The scale proper: every edge record mapped, re-joined when the factors
 * differ, box and top recomputed, closed again (orientation decided
 * anew). */
static int scale_edges(mat_cont_struc *poly, double scale_x, double scale_y, int xc, int yc, int surface)
{
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(poly, &nrec));
    // Walks the records by total count rather than by nedge, starting behind the POLY and LIM
    // records; records that are not edges are passed over.
    for (int i = 2; i < nrec; i++) {
        mat_cont_struc *e = &poly[i];
        if (is_edge(e))
            TOV_TRY(scale_edge(e, scale_x, scale_y, xc, yc, surface));
    }
    // This test has a tolerance while scale_edge compares the factors exactly, so factors 1 and
    // 1.0000001 apply the non-uniform arc rule but skip the re-joining.
    if (fabs(scale_x - scale_y) > 0.000001)
        TOV_TRY(mat_poly_rejoin(poly));
    TOV_TRY(mat__poly_recalc_limits(poly));
    TOV_TRY(mat__poly_close(poly));
    return 0;
}

int mat__poly_scale(mat_cont_struc *poly, double scale_x, double scale_y, int xc, int yc)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(is_checked_poly(poly), CHECKED_TEST_TEXT("poly"), ERR_ARG);
    TOV_ASSERT(scale_x > 0 && scale_y > 0, ERR_ARG);
    const limits box = MAT_POLY_LIM(poly)->e.lim.limits;
    const double w = (double)box.x_max - box.x_min, h = (double)box.y_max - box.y_min;
    // For a box 100000 units wide, a factor of 1.05 changes the width by 5000 and so only moves
    // the polygon, while 1.06 changes it by 6000 and maps every point. The stored box is used, so
    // it must be current.
    const double cx_change = fabs(scale_x - 1.0) * w, cy_change = fabs(scale_y - 1.0) * h;
    const double change = cx_change > cy_change ? cx_change : cy_change;

    if (change < k_small_change) {
        const long long cx = ((long long)box.x_min + box.x_max) / 2, cy = ((long long)box.y_min + box.y_max) / 2;
        // With a factor of 1.03125 about xc = 0, a box centre at 320000 should land at 330000, so
        // the whole polygon moves by 10000 and keeps its size. Fractions are cut towards zero, so
        // a move of less than one unit on both axes does nothing.
        const double dx = trunc(scale_x * (double)(cx - xc) + xc - (double)cx);
        const double dy = trunc(scale_y * (double)(cy - yc) + yc - (double)cy);
        if (dx == 0.0 && dy == 0.0)
            return 0;
        /* The moved box must still be made of coordinates. */
        TOV_CHECK(box.x_min > box.x_max || (fabs((double)box.x_min + dx) <= INT_MAX && fabs((double)box.x_max + dx) <= INT_MAX &&
                                            fabs((double)box.y_min + dy) <= INT_MAX && fabs((double)box.y_max + dy) <= INT_MAX),
                  "shifted box within the int range", ERR_ARG);
        trans shift;
        memset(&shift, 0, sizeof shift);
        shift.off_x = (int)dx;
        shift.off_y = (int)dy;
        TOV_TRY(mat__cont_trans(poly, &shift));
        return 0;
    }

    TOV_TRY(scale_edges(poly, scale_x, scale_y, xc, yc, 0));
    return 0;
}

int mat__poly_scale_surface(mat_cont_struc *poly, double scale_x, double scale_y, int xc, int yc)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(is_checked_poly(poly), CHECKED_TEST_TEXT("poly"), ERR_ARG);
    TOV_TRY(scale_edges(poly, scale_x, scale_y, xc, yc, 1));
    // The island flag can be read only after scale_edges, because closing the polygon there sets
    // the orientation of the scaled boundary.
    if (!MAT_POLY_GET_ISLAND(poly))
        TOV_TRY(mat__poly_change_dir(poly));
    return 0;
}

/* ------------------------------------------------------------------ */
/* tiny segments and spikes                                             */
/* ------------------------------------------------------------------ */

static int is_tiny_seg(const mat_cont_struc *e)
{
    if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_SEG)
        return 0;
    const long long dx = (long long)e->e.seg.pe.x - e->e.seg.ps.x, dy = (long long)e->e.seg.pe.y - e->e.seg.ps.y;
    // The limit holds per axis, not for the length: a step of (2,-2) is tiny, a step of (3,0) is
    // not. Arcs do not count as tiny however short they are.
    return dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2;
}

/* Gives the edge a new start; an arc is re-centred between its ends. */
static int restart_edge(mat_cont_struc *e, point ps)
{
    e->e.seg.ps = ps;
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE)
        TOV_TRY(recentre(&e->e.curve));
    return 0;
}

/* Step 1: one compacting pass over edges 1 .. n - 1 and edge 0 again.
 * *n becomes the count kept, *dropped whether anything went. */
static int drop_tiny_segments(mat_cont_struc *poly, int *n, int *dropped)
{
    mat_cont_struc *edges = MAT_POLY_EDGE(poly, 0);
    int count = *n, w = 0;
    *dropped = 0;
    for (int i = 1; i < count; i++) {
        // The last kept edge is tested, with whatever start it has inherited, so small steps add
        // up instead of vanishing. For (0,0)-(2,0) followed by (2,0)-(4,0) the first is dropped,
        // the second then starts at (0,0), is 4 long and stays. Since w stays below i, the copies
        // overwrite only edges already handled.
        if (is_tiny_seg(&edges[w])) {
            point start = edges[w].e.seg.ps;
            edges[w] = edges[i];
            TOV_TRY(restart_edge(&edges[w], start));
            *dropped = 1;
        } else {
            edges[++w] = edges[i];
        }
    }
    count = w + 1;
    // The loop tests an edge only when a later one arrives, so the last kept edge is still
    // untested. If it is also the only one left, the count falls to 0 and there is no edge to
    // restart.
    if (is_tiny_seg(&edges[w])) {
        /* the wrap: edge 0 follows the last kept edge */
        point start = edges[w].e.seg.ps;
        count = w;
        *dropped = 1;
        if (count > 0)
            TOV_TRY(restart_edge(&edges[0], start));
    }
    *n = count;
    return 0;
}

static double seg_len(const point *a, const point *b)
{
    return point_dist(a, b);
}

/* A segment A->B followed by B->C that runs back along it. */
static int is_spike(const mat_cont_struc *ab, const mat_cont_struc *bc)
{
    if (MAT_REC_TYPE(ab) != MAT_CONT_TYPE_SEG || MAT_REC_TYPE(bc) != MAT_CONT_TYPE_SEG)
        return 0;
    const point *a = &ab->e.seg.ps, *b = &ab->e.seg.pe, *c = &bc->e.seg.pe;
    const double lab = seg_len(a, b), lbc = seg_len(b, c), lac = seg_len(a, c);
    // Running straight back makes the distance from A to C the difference of the two lengths. With
    // A = 0, B = 10 and C = 4 on a line, 4 equals 10 - 6 and it is a spike; with C = 14, 14
    // differs from 10 - 4 and it is not.
    return fabs(lac - fabs(lab - lbc)) <= 0.000001;
}

/* Step 2: the same kind of pass merging spikes. */
static void merge_spikes(mat_cont_struc *poly, int *n)
{
    mat_cont_struc *edges = MAT_POLY_EDGE(poly, 0);
    int count = *n, w = 0;
    if (count <= 1)
        return;
    for (int i = 1; i < count; i++) {
        // The merged edge is compared with the next one again, so nested spikes collapse in one
        // pass. A segment that runs out and fully back becomes a zero-length one, which also
        // passes the test against a following segment and is absorbed by it.
        if (is_spike(&edges[w], &edges[i]))
            edges[w].e.seg.pe = edges[i].e.seg.pe;
        else
            edges[++w] = edges[i];
    }
    count = w + 1;
    // The last edge and edge 0 are neighbours too; here edge 0 survives and takes over the earlier
    // start, so the array needs no shifting.
    if (w > 0 && is_spike(&edges[w], &edges[0])) {
        edges[0].e.seg.ps = edges[w].e.seg.ps;
        count = w;
    }
    *n = count;
}

int mat__poly_filter_zero_length(mat_cont_struc *poly)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(is_poly(poly), POLY_TEST_TEXT("poly"), ERR_ARG);
    int n = poly->e.poly.nedge;
    TOV_ASSERT(n >= 0, ERR_ARG);
    if (n <= 1)
        return 0;
    // All edge types are checked before the first edge moves, so a wrong record leaves the polygon
    // as it was.
    for (int i = 0; i < n; i++)
        TOV_CHECK(is_edge(MAT_POLY_EDGE(poly, i)), EDGE_TYPE_TEXT("edge"), ERR_ARG);
    int dropped = 0;
    TOV_TRY(drop_tiny_segments(poly, &n, &dropped));
    // Taken after the first pass, so the comparison below notices only merged spikes; dropped
    // segments are reported by their own flag.
    int before = n;
    merge_spikes(poly, &n);
    poly->e.poly.nedge = n;
    if (dropped || n != before) {
        // Reached when every edge was tiny. The empty box and top are set directly and the
        // recalculation is skipped.
        if (n == 0) {
            MAT_POLY_LIM(poly)->e.lim.limits = (limits)MAT_LIMITS_EMPTY_INIT;
            poly->e.poly.ntop = -1;
            poly->e.poly.ytop = -INT_MAX;
            return 0;
        }
        TOV_TRY(mat__poly_recalc_limits(poly));
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* grid snapping                                                        */
/* ------------------------------------------------------------------ */

/* tol * round(v / tol), each step rounded half away from zero; a result
 * outside the int range is refused. */
static int snap(int v, double tol, int *out)
{
    // For tol = 2.5, a value of 4 gives q = 2 and snaps to 5, while 3 gives q = 1 and m = 2.5,
    // which the second rounding turns into 3.
    const double q = (double)mat_round((double)v / tol);
    const double m = tol * q;
    TOV_CHECK(fabs(m) < 2147483647.0, "fabs(coordinate) < 2147483647", ERR_ARG);
    *out = mat_round(m);
    return 0;
}

static int snap_point(const point *p, double tol, point *out)
{
    point q;
    TOV_TRY(snap(p->x, tol, &q.x));
    TOV_TRY(snap(p->y, tol, &q.y));
    *out = q;
    return 0;
}

int mat__poly_round_coord(mat_cont_struc *poly, double tol)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(is_poly(poly), POLY_TEST_TEXT("poly"), ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, ERR_ARG);
    // A step of at least 1 also keeps v / tol within the int range that the first rounding in snap
    // returns.
    TOV_CHECK(tol >= 1.0, "tol >= 1", ERR_ARG);
    const int n = poly->e.poly.nedge;
    // Equal points snap to equal points, so joints that met before still meet and no re-joining is
    // needed. If a coordinate is refused, the edges before it stay snapped and box and top are not
    // recomputed.
    for (int i = 0; i < n; i++) {
        mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        const int t = MAT_REC_TYPE(e);
        if (t == MAT_CONT_TYPE_SEG) {
            mat_seg s;
            TOV_TRY(snap_point(&e->e.seg.ps, tol, &s.ps));
            TOV_TRY(snap_point(&e->e.seg.pe, tol, &s.pe));
            e->e.seg = s;
        } else if (t == MAT_CONT_TYPE_CURVE) {
            mat_curve c = e->e.curve;
            TOV_TRY(snap_point(&e->e.curve.ps, tol, &c.ps));
            TOV_TRY(snap_point(&e->e.curve.pe, tol, &c.pe));
            TOV_TRY(snap_point(&e->e.curve.pc, tol, &c.pc));
            e->e.curve = c;
        }
    }
    if (n > 0)
        TOV_TRY(mat__poly_recalc_limits(poly));
    return 0;
}

/* ------------------------------------------------------------------ */
/* enlarge and shrink fronts                                            */
/* ------------------------------------------------------------------ */

static int offset_front(const mat_cont_struc *poly, int dist, mat_cont_struc **out_poly_p)
{
    // The sign of dist alone selects growing or shrinking; the two callers differ only in the sign
    // they accept, and both refuse 0.
    TOV_TRY(mat__vec_offset_poly(poly, (double)dist, 1, out_poly_p));
    return 0;
}

int mat__poly_enlarge(const mat_cont_struc *poly, int dist, mat_cont_struc **out_poly_p)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(is_checked_poly(poly), CHECKED_TEST_TEXT("poly"), ERR_ARG);
    TOV_CHECK_PTR(out_poly_p, ERR_ARG);
    TOV_CHECK(dist > 0, "dist > 0", ERR_ARG);
    return offset_front(poly, dist, out_poly_p);
}

int mat__poly_shrink(const mat_cont_struc *poly, int dist, mat_cont_struc **out_poly_p)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(is_checked_poly(poly), CHECKED_TEST_TEXT("poly"), ERR_ARG);
    TOV_CHECK_PTR(out_poly_p, ERR_ARG);
    TOV_CHECK(dist < 0, "dist < 0", ERR_ARG);
    return offset_front(poly, dist, out_poly_p);
}

int mat__poly_shrink_10(const mat_cont_struc *poly, mat_cont_struc **out_poly_p)
{
    // The shrink takes its distance as a negative number, hence -10.
    TOV_TRY(mat__poly_shrink(poly, -10, out_poly_p));
    return 0;
}
