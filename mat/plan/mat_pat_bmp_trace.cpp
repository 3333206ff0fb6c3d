/*
 * mat_pat_bmp_trace.cpp -- the walk of an island's outline and holes cell
 * by cell, and the build of the island bitmap.
 *
 * Cells are half open: a point on a cell's left or bottom side belongs to
 * that cell.  A walk visits, in order along the edge, every cell holding a
 * point of the edge.  The segment walk finds its cell crossings exactly in
 * integers (a 128-bit comparison decides which grid line comes first, so a
 * corner crossing is recognised as such); the arc walk takes every crossing
 * of the arc's circle with the grid lines in the arc's box, in order of
 * sweep.  Each visited cell is marked through a point of the edge inside
 * it, with the distance along the boundary at which the edge enters it;
 * distances rise strictly along a walk (a cell entered at the same place as
 * the previous one gets the next larger double).
 */
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "mat/plan/mat_pat_bmp_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Number of entries buf_append adds each time the buffer is full. mat_pat_build_bitmap allocates
// from an estimate first, so growth only covers what the estimate leaves out.
enum { TRACE_GROW = 1000 };
static const double ARC_END_CHORD = 20.0;

/* ---- the buffer ----------------------------------------------------------- */

static int buf_append(trace_buff **buf_p, int *n_p, int *size_p, const trace_buff *e)
{
    // A null buffer takes the growth path too, whatever size says. Growth may move the block,
    // which is why the walks pass the pointer's address along and read *trace_buf_p again after
    // tracing.
    if (*n_p >= *size_p || *buf_p == nullptr) {
        const long long size = (long long)*size_p + TRACE_GROW;
        TOV_CHECK(size <= INT_MAX, "((unsigned int)(trc) > 1000)", PAT_ERR);
        trace_buff *trc = (trace_buff *)TOV_REALLOC(*buf_p, size * (long long)sizeof(trace_buff));
        // The new block reaches *buf_p only after this check, so on failure the caller's pointer
        // and size are unchanged and the caller still has a buffer to release.
        TOV_CHECK(TOV_PTR_OK(trc), "((unsigned int)(trc) > 1000)", PAT_ERR);
        *buf_p = trc;
        *size_p = (int)size;
    }
    (*buf_p)[(*n_p)++] = *e;
    return 0;
}

/* ---- lengths -------------------------------------------------------------- */

int mat_pat_edge_len(const mat_cont_struc *rec, double *d_p)
{
    // A record that is neither a segment nor a curve succeeds with length 0.
    TOV_CHECK_PTR(rec, PAT_ERR);
    TOV_CHECK_PTR(d_p, PAT_ERR);
    *d_p = 0.0;
    if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_SEG) {
        // The cast comes before the subtraction, so the difference of two far apart int
        // coordinates is taken in double and cannot overflow.
        const double dx = (double)rec->e.seg.pe.x - rec->e.seg.ps.x;
        const double dy = (double)rec->e.seg.pe.y - rec->e.seg.ps.y;
        *d_p = sqrt(dx * dx + dy * dy);
    } else if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_CURVE) {
        mat_curve c = rec->e.curve;
        double w = 0, ang = 0, sweep = 0;
        // w is the circle's diameter and sweep is signed, so the length is the absolute value of
        // half their product: w = 200 and sweep = -pi/2 give about 157.08. The conversion gets a
        // local copy because rec is const.
        TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
        *d_p = fabs(0.5 * w * sweep);
    }
    return 0;
}

// Record 0 is the polygon's header and edge i is record 2 + i, so the loops over edges start at
// poly[2]. The macro evaluates its argument several times; pass a plain pointer.
#define POLY_CLOSED(p)                                                                               \
    (TOV_PTR_OK(p) && MAT_REC_TYPE(&(p)[0]) == MAT_CONT_TYPE_POLY && MAT_POLY_GET_CHECKED(&(p)[0]) && \
     (p)[0].e.poly.nedge >= 0)
#define POLY_CLOSED_TEXT \
    "((unsigned int)(poly) > 1000) && poly->flags.type == 1 && poly->e.poly.is_checked"

int mat_pat_perimeter(const mat_cont_struc *poly, double *perim_p)
{
    // A bad polygon gives 25001 here, while mat_pat_trace_poly answers 25002 for the same
    // condition.
    TOV_CHECK(POLY_CLOSED(poly), POLY_CLOSED_TEXT, PAT_ERR_GEOM);
    TOV_CHECK_PTR(perim_p, PAT_ERR);
    double sum = 0.0;
    for (int i = 0; i < poly[0].e.poly.nedge; i++) {
        const mat_cont_struc *rec = &poly[2 + i];
        const int type = MAT_REC_TYPE(rec);
        if (type != MAT_CONT_TYPE_SEG && type != MAT_CONT_TYPE_CURVE)
            continue;
        double d = 0.0;
        TOV_TRY(mat_pat_edge_len(rec, &d));
        // One edge of zero length fails the whole perimeter, and so does a NaN, since both
        // comparisons are then false. *perim_p is written only when every edge has passed.
        TOV_CHECK(d > 0 && d < 0x7fffffff, "d>0&&d<0x7fffffff", PAT_ERR_GEOM);
        sum += d;
    }
    *perim_p = sum;
    return 0;
}

/* ---- marking ---------------------------------------------------------- */

static bool in_int_range(long long v) { return v < 0x7fffffffLL && v > -0x7fffffffLL; }

// Division rounding down for d > 0, where plain integer division rounds toward zero. With d = 10,
// -1 gives -1, -10 gives -1 and -11 gives -2, so points left of or below the origin get the right
// cell index.
static long long floor_div(long long v, long long d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// Marks the cell holding p and the cells to its left and below within reach of the pattern box,
// appending one entry per cell. All these entries carry the same dist.
int mat_pat_mark_point(const point *p, bmp *bitmap, unsigned char color, int edge, double dist,
                       mat_cont_struc *poly, trace_buff **trace_buf_p, int *num_trace_p, int *size_trace_p)
{
    TOV_CHECK_PTR(p, PAT_ERR);
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    TOV_CHECK_PTR(bitmap->bmp, PAT_ERR);
    TOV_CHECK_PTR(trace_buf_p, PAT_ERR);
    TOV_CHECK_PTR(num_trace_p, PAT_ERR);
    TOV_CHECK_PTR(size_trace_p, PAT_ERR);
    point corner;
    TOV_TRY(mat_pat_pt2llc(bitmap, p, &corner));
    const long long dx = bitmap->dx, dy = bitmap->dy;
    const long long ox = bitmap->org.x, oy = bitmap->org.y;
    /* Own cell's column and row, and how far left and down a copy reaches. */
    const long long col = (corner.x - ox) / dx + 1, row = (corner.y - oy) / dy + 1;
    // Whole cells only: a pattern 25 wide on cells of 10 reaches 2 columns to the left, so a point
    // in column 4 marks columns 2 to 4. A pattern narrower than a cell marks the point's own
    // column alone.
    const long long reach_x = mat_pat_bmp_pat_w() / dx, reach_y = mat_pat_bmp_pat_h() / dy;
    // Column 0 and row 0 belong to the margin frame that the flood fill paints, so copies stop at
    // 1.
    const long long col0 = std::max(1LL, col - reach_x), row0 = std::max(1LL, row - reach_y);
    const int before = *num_trace_p;
    if ((long long)p->x >= corner.x && (long long)p->y >= corner.y) {
        // Columns run left to right and rows upward within each, so the point's own cell is
        // appended last. If the cell lies in the margin or beyond it, the range is empty and the
        // count check after the loops fails.
        for (long long c = col0; c <= col; c++)
            for (long long r = row0; r <= row; r++) {
                const int id = (int)(c + r * bitmap->n_cols);
                TOV_TRY(mat_pat_set_cell(id, bitmap, color));
                TOV_TRY(mat_pat_disp_cell(id, 0.9, 1, bitmap));
                trace_buff e;
                // Zeroing matters beyond tidiness: mat_pat_trace_dedupe keeps the entries whose
                // dropped is 0, and npoly stays 0 until trace_and_fill sets it.
                memset(&e, 0, sizeof e);
                // Undoes the column formula above: with origin 0 and dx 10, column 3 starts at x =
                // 20.
                e.x = (int)(ox + (c - 1) * dx);
                e.y = (int)(oy + (r - 1) * dy);
                e.row = (int)r;
                e.col = (int)c;
                e.id = id;
                e.edge = edge;
                e.dist = dist;
                e.poly = poly;
                TOV_TRY(buf_append(trace_buf_p, num_trace_p, size_trace_p, &e));
            }
    }
    TOV_CHECK(*num_trace_p > before, "n_trace>(*n_trace_p)", PAT_ERR);
    return 0;
}

/* Marks cell (cx, cy) (lattice indices from org) through the point (x, y)
 * of the edge brought into it, at distance d made larger than *prev. */
static int visit_cell(long long cx, long long cy, double x, double y, double d, double *prev, int edge,
                      mat_cont_struc *poly, bmp *bitmap, unsigned char color, trace_buff **trace_buf_p,
                      int *num_trace_p, int *size_trace_p)
{
    const long long x0 = bitmap->org.x + cx * bitmap->dx, y0 = bitmap->org.y + cy * bitmap->dy;
    long long px = mat_round(x), py = mat_round(y);
    // Rounding can push a point over the cell's open side. In the cell from 30 with dx 10, a point
    // rounded to 40 is pulled back to 39; otherwise the neighbouring cell would be marked instead.
    px = std::min(std::max(px, x0), x0 + bitmap->dx - 1);
    py = std::min(std::max(py, y0), y0 + bitmap->dy - 1);
    // Checked while still 64 bits wide, since the point passed on holds ints.
    TOV_CHECK(in_int_range(px) && in_int_range(py), "abs(p.x) < 0x7fffffff && abs(p.y) < 0x7fffffff", PAT_ERR);
    // Equal distances do occur: the arc walk gives both points of one crossing the same distance,
    // and so does a segment that turns a corner in two steps. The later sort by dist relies on the
    // nudge to keep walk order.
    if (d <= *prev)
        d = nextafter(*prev, INFINITY);
    // Catches a NaN distance, which slips through the comparison above because every comparison
    // with it is false.
    TOV_CHECK(d > *prev, "dist > prev_dist", PAT_ERR);
    *prev = d;
    const point p = {(int)px, (int)py};
    return mat_pat_mark_point(&p, bitmap, color, edge, d, poly, trace_buf_p, num_trace_p, size_trace_p);
}

/* ---- segment walk ------------------------------------------------------- */

int mat_pat_trace_seg(const mat_seg *seg, int edge, mat_cont_struc *poly, bmp *bitmap, unsigned char color,
                      double dist, trace_buff **trace_buf_p, int *num_trace_p, int *size_trace_p)
{
    TOV_CHECK_PTR(seg, PAT_ERR);
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    const long long Dx = (long long)seg->pe.x - seg->ps.x, Dy = (long long)seg->pe.y - seg->ps.y;
    // An edge shorter than 2 units on both axes leaves no entry. mat_pat_trace_poly still adds its
    // length, so the distances of later edges are unaffected.
    if (llabs(Dx) < 2 && llabs(Dy) < 2)
        return 0;
    const long long ax = llabs(Dx), ay = llabs(Dy);
    const int sx = Dx > 0 ? 1 : (Dx < 0 ? -1 : 0), sy = Dy > 0 ? 1 : (Dy < 0 ? -1 : 0);
    const double len = sqrt((double)Dx * Dx + (double)Dy * Dy);
    const long long dx = bitmap->dx, dy = bitmap->dy, ox = bitmap->org.x, oy = bitmap->org.y;
    // Cell indices here count from the origin, so index 0 is bitmap column 1; mat_pat_mark_point
    // adds the margin.
    long long cx = floor_div(seg->ps.x - ox, dx), cy = floor_div(seg->ps.y - oy, dy);
    // Lets the first visit keep dist exactly as given.
    double prev = -INFINITY;
    TOV_TRY(visit_cell(cx, cy, seg->ps.x, seg->ps.y, dist, &prev, edge, poly, bitmap, color, trace_buf_p,
                       num_trace_p, size_trace_p));
    for (;;) {
        /* Distance along each axis to the next grid line in the direction of
         * travel.  Moving right or up, the line itself is in the next cell;
         * moving left or down, the next cell starts just past it, so a line
         * reached exactly at the segment's end is no crossing. */
        long long nx = 0, ny = 0;
        bool has_x = false, has_y = false;
        if (sx != 0) {
            // From x = 13 in cell 1 (10 to 19), going right gives nx = 20 - 13 = 7 and going left
            // gives nx = 13 - 10 = 3. A segment from 13 to 20 therefore enters cell 2, while one
            // from 13 to 10 stays in cell 1.
            nx = sx > 0 ? ox + (cx + 1) * dx - seg->ps.x : seg->ps.x - (ox + cx * dx);
            has_x = nx < ax || (nx == ax && sx > 0);
        }
        if (sy != 0) {
            ny = sy > 0 ? oy + (cy + 1) * dy - seg->ps.y : seg->ps.y - (oy + cy * dy);
            has_y = ny < ay || (ny == ay && sy > 0);
        }
        if (!has_x && !has_y)
            break;
        bool move_x = has_x, move_y = has_y;
        if (has_x && has_y) {
            // The fractions nx/ax and ny/ay are compared by cross-multiplying, which is exact.
            // Each factor can approach 2^32, so the products need more than 64 bits. With ax = 30,
            // ay = 20, nx = 7 and ny = 4 the products are 140 and 120, so the horizontal line
            // comes first. On a tie with equal signs both flags stay set and the walk steps
            // diagonally.
            const __int128 tx = (__int128)nx * ay, ty = (__int128)ny * ax;
            if (tx < ty)
                move_y = false;
            else if (ty < tx)
                move_x = false;
            else if (sx != sy) /* same place: the crossing that is in its next cell at once goes first */
                (sx > 0 ? move_y : move_x) = false;
        }
        // When both axes move the two fractions are equal, so either gives the same place.
        const double t = move_x ? (double)nx / (double)ax : (double)ny / (double)ay;
        if (move_x)
            cx += sx;
        if (move_y)
            cy += sy;
        // Going left or down, the crossing point still lies in the cell being left; visit_cell
        // pulls it into the new one. Crossing x = 20 leftward marks cell 1 through x = 19.
        TOV_TRY(visit_cell(cx, cy, seg->ps.x + t * (double)Dx, seg->ps.y + t * (double)Dy, dist + t * len, &prev,
                           edge, poly, bitmap, color, trace_buf_p, num_trace_p, size_trace_p));
    }
    return 0;
}

/* ---- arc walk ------------------------------------------------------------ */

static double norm_angle(double a)
{
    const double two_pi = 2.0 * M_PI;
    // fmod keeps the sign of its argument, so a negative remainder is raised by a full turn: -pi/2
    // becomes 3 pi/2, and 5 pi becomes pi.
    a = fmod(a, two_pi);
    if (a < 0)
        a += two_pi;
    return a;
}

static void arc_point(const pat_arc *g, double theta, double *x, double *y)
{
    // theta is a sweep, not an angle, and grows along the arc whichever way it turns. With ang =
    // pi/2 and sg = -1, theta = pi/2 gives phi = 0, the circle's rightmost point.
    const double phi = g->ang + g->sg * theta;
    *x = g->cx + g->r * cos(phi);
    *y = g->cy + g->r * sin(phi);
}

/* Sweep from the start to the angle phi, in [0, 2 pi). */
static double arc_theta(const pat_arc *g, double phi) { return norm_angle(g->sg * (phi - g->ang)); }

int mat_pat_side_cross(const pat_arc *arc, int axis, long long at, double theta[2])
{
    const double u = ((double)at - (axis == 0 ? arc->cx : arc->cy)) / arc->r;
    // Outside [-1, 1] the line misses the circle. The negated form also rejects a NaN, which acos
    // and asin would pass on.
    if (!(u >= -1.0 && u <= 1.0))
        return 0;
    // A vertical line is met at plus and minus acos(u), a horizontal one at asin(u) and pi -
    // asin(u). With centre 0, r = 100 and the line x = 50, the angles are pi/3 and -pi/3; an arc
    // from angle 0 turning counter-clockwise by pi keeps pi/3 and drops the other, whose sweep is
    // 5 pi/3.
    const double a1 = axis == 0 ? acos(u) : asin(u);
    const double a2 = axis == 0 ? -a1 : M_PI - a1;
    const double t1 = arc_theta(arc, a1), t2 = arc_theta(arc, a2);
    int n = 0;
    // Sweep 0 is left out because mat_pat_trace_arc marks the start cell before it looks at
    // crossings.
    if (t1 > 0 && t1 <= arc->sweep)
        theta[n++] = t1;
    // When a line only touches the circle and both angles come out equal, the crossing is listed
    // once.
    if (t2 != t1 && t2 > 0 && t2 <= arc->sweep)
        theta[n++] = t2;
    return n;
}

/* Every crossing of the arc with the grid lines of its box, in sweep order. */
static int arc_crossings(const pat_arc *g, const bmp *bitmap, arc_cross **list_p, int *n_p)
{
    /* The arc's box: its ends and the axis points it passes. */
    double x0, y0, x1, y1;
    arc_point(g, 0.0, &x0, &y0);
    arc_point(g, g->sweep, &x1, &y1);
    double xmin = std::min(x0, x1), xmax = std::max(x0, x1), ymin = std::min(y0, y1), ymax = std::max(y0, y1);
    // An arc can bulge past both its ends. One running from 45 to 135 degrees has its ends at cy +
    // 0.707 r but reaches cy + r at 90 degrees, and the grid lines in between would be missed
    // without the axis points.
    for (int k = 0; k < 4; k++) {
        const double th = arc_theta(g, k * M_PI / 2);
        if (th <= g->sweep) {
            double x, y;
            arc_point(g, th, &x, &y);
            xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
    }
    const long long dx = bitmap->dx, dy = bitmap->dy, ox = bitmap->org.x, oy = bitmap->org.y;
    const long long i0 = (long long)ceil((xmin - ox) / dx), i1 = (long long)floor((xmax - ox) / dx);
    const long long j0 = (long long)ceil((ymin - oy) / dy), j1 = (long long)floor((ymax - oy) / dy);
    const long long lines = std::max(0LL, i1 - i0 + 1) + std::max(0LL, j1 - j0 + 1);
    TOV_CHECK(lines >= 0 && lines < INT_MAX / 2, "lines < 0x7fffffff/2", PAT_ERR);
    // A line crosses the circle at most twice, so two slots per line suffice and the fill loop
    // needs no bound check. The list passes to the caller, which frees it.
    arc_cross *list = (arc_cross *)TOV_MALLOC(std::max(1LL, 2 * lines) * (long long)sizeof(arc_cross));
    TOV_CHECK(TOV_PTR_OK(list), "((unsigned int)(cross) > 1000)", PAT_ERR);
    int n = 0;
    for (int axis = 0; axis < 2; axis++) {
        const long long lo = axis == 0 ? i0 : j0, hi = axis == 0 ? i1 : j1;
        for (long long i = lo; i <= hi; i++) {
            const long long at = axis == 0 ? ox + i * dx : oy + i * dy;
            double t[2];
            const int k = mat_pat_side_cross(g, axis, at, t);
            for (int j = 0; j < k; j++)
                list[n++] = {t[j], axis, at};
        }
    }
    // Ties in sweep, as at a grid corner, are broken by axis and then position, so the order does
    // not depend on the sort.
    std::sort(list, list + n, [](const arc_cross &a, const arc_cross &b) {
        if (a.theta != b.theta)
            return a.theta < b.theta;
        if (a.axis != b.axis)
            return a.axis < b.axis;
        return a.at < b.at;
    });
    *list_p = list;
    *n_p = n;
    return 0;
}

int mat_pat_arc_exit(const pat_arc *arc, const arc_cross *list, int n, int i, double x[2], double y[2])
{
    /* The crossing point, exactly on its line, and a point between this
     * crossing and the next: the cell the arc is in on the line, and the one
     * it runs through after it. */
    const double th = list[i].theta;
    // Cosine and sine can land a hair beside the line. For the line x = 40 with dx 10, a computed
    // 39.999999 would floor to cell 3 instead of 4, so the coordinate across the line is replaced
    // by the line's own value.
    arc_point(arc, th, &x[0], &y[0]);
    if (list[i].axis == 0)
        x[0] = (double)list[i].at;
    else
        y[0] = (double)list[i].at;
    if (!(th < arc->sweep))
        return 1;
    // Halfway to the next crossing, or to the arc's end after the last one. For a leftward
    // crossing this is the point that lies in the new cell, since the point on the line still
    // belongs to the old one.
    const double next = i + 1 < n ? list[i + 1].theta : arc->sweep;
    arc_point(arc, 0.5 * (th + next), &x[1], &y[1]);
    return 2;
}

/* Whether the walk ends at sweep theta: the rest of the arc turns by at most
 * half a turn and its chord is 20 units or less, so all of it lies within
 * 20 units of the arc's end. */
static bool arc_ends_here(const pat_arc *g, const mat_curve *curve, double x, double y, double theta)
{
    const double ex = curve->pe.x - x, ey = curve->pe.y - y;
    // Distance to the end alone is not enough: an arc that nearly closes starts beside its end
    // with almost a full turn still to go, and the sweep test keeps the walk running there.
    return g->sweep - theta <= M_PI && ex * ex + ey * ey <= ARC_END_CHORD * ARC_END_CHORD;
}

int mat_pat_trace_arc(const mat_curve *curve, int edge, mat_cont_struc *poly, bmp *bitmap,
                      unsigned char color, double dist, trace_buff **trace_buf_p, int *num_trace_p,
                      int *size_trace_p)
{
    TOV_CHECK_PTR(curve, PAT_ERR);
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    TOV_CHECK(dist >= 0, "dist>= 0", PAT_ERR);
    mat_curve c = *curve;
    double w = 0, ang = 0, sweep = 0;
    TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
    // Written as a negation so that a NaN width also falls back to the chord.
    if (!(w > 0) || sweep == 0) {
        /* An arc without a circle: walk its chord. */
        const mat_seg chord = {curve->ps, curve->pe};
        return mat_pat_trace_seg(&chord, edge, poly, bitmap, color, dist, trace_buf_p, num_trace_p, size_trace_p);
    }
    // The signed sweep is split into a turning sign and a positive amount, -1.2 becoming sg = -1
    // and sweep = 1.2, which is the form the arc helpers expect.
    const pat_arc g = {(double)curve->pc.x, (double)curve->pc.y, 0.5 * w, ang, sweep > 0 ? 1 : -1, fabs(sweep)};
    const long long dx = bitmap->dx, dy = bitmap->dy, ox = bitmap->org.x, oy = bitmap->org.y;
    long long cx = floor_div(curve->ps.x - ox, dx), cy = floor_div(curve->ps.y - oy, dy);
    double prev = -INFINITY;
    TOV_TRY(visit_cell(cx, cy, curve->ps.x, curve->ps.y, dist, &prev, edge, poly, bitmap, color, trace_buf_p,
                       num_trace_p, size_trace_p));
    // A short arc is done after its start cell, and nothing has been allocated yet.
    if (arc_ends_here(&g, curve, curve->ps.x, curve->ps.y, 0.0))
        return 0;
    arc_cross *list = nullptr;
    int n = 0;
    TOV_TRY(arc_crossings(&g, bitmap, &list, &n));
    int status = 0;
    bool ended = false;
    // Errors are carried in status instead of returned at once, so that the list is freed on every
    // path out of the loop.
    for (int i = 0; i < n && status == 0 && !ended; i++) {
        const double th = list[i].theta;
        double cand_x[2], cand_y[2];
        const int n_cand = mat_pat_arc_exit(&g, list, n, i, cand_x, cand_y);
        for (int k = 0; k < n_cand && status == 0 && !ended; k++) {
            const long long kx = (long long)floor((cand_x[k] - ox) / dx);
            const long long ky = (long long)floor((cand_y[k] - oy) / dy);
            // A crossing can leave the arc in the cell already marked, as when the point on the
            // line belongs to the cell being left; marking it again would only add a repeat.
            if (kx == cx && ky == cy)
                continue;
            cx = kx;
            cy = ky;
            // Radius times sweep is the arc length to the crossing: r = 100 and th = 0.5 with dist
            // = 30 give 80.
            status = visit_cell(cx, cy, cand_x[k], cand_y[k], dist + g.r * th, &prev, edge, poly, bitmap, color,
                                trace_buf_p, num_trace_p, size_trace_p);
            ended = status == 0 && arc_ends_here(&g, curve, cand_x[k], cand_y[k], th);
        }
    }
    TOV_FREE(list);
    return TOV_TRACED(status);
}

/* ---- edges and polygons ------------------------------------------------- */

int mat_pat_trace_edge(const mat_cont_struc *rec, int edge, mat_cont_struc *poly, bmp *bitmap,
                       unsigned char color, double dist, trace_buff **trace_buf_p, int *num_trace_p,
                       int *size_trace_p)
{
    TOV_CHECK_PTR(rec, PAT_ERR);
    TOV_CHECK_PTR(num_trace_p, PAT_ERR);
    // Remembered so that only this edge's entries are displayed. It is an index, not a pointer,
    // because tracing may move the buffer.
    const int before = *num_trace_p;
    if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_SEG)
        TOV_TRY(mat_pat_trace_seg(&rec->e.seg, edge, poly, bitmap, color, dist, trace_buf_p, num_trace_p,
                                  size_trace_p));
    else if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_CURVE)
        TOV_TRY(mat_pat_trace_arc(&rec->e.curve, edge, poly, bitmap, color, dist, trace_buf_p, num_trace_p,
                                  size_trace_p));
    return mat_pat_disp_trace(*trace_buf_p + before, *num_trace_p - before);
}

// Removes repeats of a cell within one edge of one polygon, then sorts the rest by distance. The
// earliest entry of a repeat survives.
int mat_pat_trace_dedupe(trace_buff *entries, int *n_p, int window)
{
    TOV_CHECK_PTR(n_p, PAT_ERR);
    const int n = *n_p;
    if (n <= 0)
        return 0;
    TOV_CHECK_PTR(entries, PAT_ERR);
    for (int k = 0; k < n; k++) {
        // Added in 64 bits because window can be as large as INT_MAX. A dropped entry still takes
        // its turn as k, so repeats chain: with window 3 and the same cell at positions 0, 2 and
        // 4, position 4 is dropped through position 2.
        const int last = (int)std::min<long long>(n - 1, (long long)k + window);
        for (int j = k + 1; j <= last; j++)
            if (entries[j].edge == entries[k].edge && entries[j].poly == entries[k].poly &&
                entries[j].id == entries[k].id)
                entries[j].dropped = '1';
    }
    int kept = 0;
    for (int k = 0; k < n; k++)
        if (entries[k].dropped == 0)
            entries[kept++] = entries[k];
    // Stable, because the cells marked from one point share a distance and must keep the order in
    // which they were appended.
    std::stable_sort(entries, entries + kept,
                     [](const trace_buff &a, const trace_buff &b) { return a.dist < b.dist; });
    *n_p = kept;
    return 0;
}

static bool same_entry(const trace_buff *a, const trace_buff *b)
{
    return a->x == b->x && a->y == b->y && a->edge == b->edge && a->poly == b->poly && a->id == b->id;
}

// Compares each entry only with the last one kept, so equal entries must be adjacent.
// mat_pat_build_bitmap sorts with entry_before first; that sort is stable, so the survivor is the
// one with the smallest distance.
int mat_pat_trace_unique(trace_buff *entries, int *num_trace_p)
{
    TOV_CHECK_PTR(num_trace_p, PAT_ERR);
    TOV_CHECK(*num_trace_p >= 0, "num_trace>=0", PAT_ERR);
    const int n = *num_trace_p;
    if (n == 0)
        return 0;
    TOV_CHECK_PTR(entries, PAT_ERR);
    int kept = 1;
    for (int k = 1; k < n; k++)
        if (!same_entry(&entries[k], &entries[kept - 1]))
            entries[kept++] = entries[k];
    *num_trace_p = kept;
    return 0;
}

int mat_pat_trace_poly(mat_cont_struc *poly, bmp *bitmap, unsigned char color, double dist,
                       trace_buff **trace_buf_p, int *num_trace_p, int *size_trace_p)
{
    TOV_CHECK(POLY_CLOSED(poly), POLY_CLOSED_TEXT, PAT_ERR);
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    TOV_CHECK_PTR(trace_buf_p, PAT_ERR);
    TOV_CHECK_PTR(num_trace_p, PAT_ERR);
    TOV_CHECK_PTR(size_trace_p, PAT_ERR);
    const int before = *num_trace_p;
    for (int i = 0; i < poly[0].e.poly.nedge; i++) {
        const mat_cont_struc *rec = &poly[2 + i];
        TOV_TRY(mat_pat_trace_edge(rec, i, poly, bitmap, color, dist, trace_buf_p, num_trace_p, size_trace_p));
        double len = 0.0;
        // dist always advances by the true edge length, so each edge starts at its own place along
        // the boundary however many cells it marked.
        TOV_TRY(mat_pat_edge_len(rec, &len));
        dist += len;
    }
    /* Repeats are looked for among the entries one boundary point can make. */
    const long long a = bitmap->dx, b = bitmap->dy;
    // With cells of 10 and a pattern of 25 on both axes this is 37 / 10 = 3, times 37 = 111, over
    // 10 = 11, enough for the up to 9 entries one point makes there.
    const long long window = (((a + mat_pat_bmp_pat_w() + 2) / a) * (b + mat_pat_bmp_pat_h() + 2)) / b;
    int count = *num_trace_p - before;
    // Only this polygon's entries are passed, so those of earlier polygons keep their places.
    TOV_TRY(mat_pat_trace_dedupe(*trace_buf_p + before, &count, (int)std::min<long long>(window, INT_MAX)));
    *num_trace_p = before + count;
    return 0;
}

/* ---- the island bitmap ---------------------------------------------------- */

static bool entry_before(const trace_buff &a, const trace_buff &b)
{
    // Orders by y, then x, then polygon and edge. Distance is left out, so entries equal in all
    // four keep their perimeter order under the stable sort.
    if (a.y != b.y)
        return a.y < b.y;
    if (a.x != b.x)
        return a.x < b.x;
    if (a.npoly != b.npoly)
        return a.npoly < b.npoly;
    return a.edge < b.edge;
}

/* Traces polygon i of the rectangles into `bm` and runs its region fill. */
static int trace_and_fill(const r2p *rects, int i, bmp *bm, trace_buff **buf_p, int *n_p, int *size_p)
{
    const bool island = i == 0;
    // A hole's distances continue from the last entry of the polygon before it. Deduplication has
    // sorted that polygon by distance, so its last entry holds the largest.
    const double start = (*n_p > 0) ? (*buf_p)[*n_p - 1].dist : 0.0;
    const int before = *n_p;
    // The island traces and fills its exterior with 0xFF, leaving its inner cells clear. A hole
    // works in reverse with 0, and its traced cells are set again at the end of the region fill.
    TOV_TRY(mat_pat_trace_poly(rects[i].poly, bm, island ? 0xFF : 0, island ? 0.0 : start, buf_p, n_p, size_p));
    for (int k = before; k < *n_p; k++)
        (*buf_p)[k].npoly = i;
    // The entries' ids index this polygon's own bitmap, hence the offset by before. On success *bm
    // is replaced by the filled copy, on failure it is left in place, so the caller frees bm
    // either way.
    return mat_pat_fill_region(bm, island ? 0xFF : 0, island ? 0 : 0xFF, island ? 1 : 0, *buf_p + before,
                               *n_p - before);
}

static int build_holes(const r2p *rects, int num_r2p, int a, int b, bmp *island, trace_buff **buf_p, int *n_p,
                       int *size_p)
{
    for (int i = 1; i < num_r2p; i++) {
        bmp hole;
        // The vertical step b goes before the horizontal step a in this call.
        TOV_TRY(mat_pat_bmp_create(&rects[i], b, a, 0xFF, &hole));
        int status = trace_and_fill(rects, i, &hole, buf_p, n_p, size_p);
        if (status == 0)
            status = mat_pat_bmp_add(island, &hole);
        // Released before status is tested, so a failed hole leaks nothing.
        mat_pat_bmp_free(&hole);
        TOV_TRY(status);
    }
    return 0;
}

int mat_pat_build_bitmap(const r2p *r2p_arr, int num_r2p, int a, int b, bmp *bmp_p, trace_buff **trace_buf_p,
                         int *num_trace_p)
{
    TOV_CHECK_PTR(r2p_arr, PAT_ERR);
    TOV_CHECK_PTR(bmp_p, PAT_ERR);
    TOV_CHECK_PTR(trace_buf_p, PAT_ERR);
    TOV_CHECK_PTR(num_trace_p, PAT_ERR);
    TOV_CHECK(num_r2p > 0, "num_r2p>0", PAT_ERR);
    TOV_CHECK(a > 0 && b > 0, "dx>0&&dy>0", PAT_ERR);

    double sum_perim = 0.0;
    for (int i = 0; i < num_r2p; i++) {
        double perim = 0.0;
        // Every polygon is measured before anything is allocated, so a bad one returns with
        // nothing to release.
        TOV_TRY(mat_pat_perimeter(r2p_arr[i].poly, &perim));
        sum_perim += perim;
    }
    TOV_CHECK(sum_perim >= 0, "sum_perim>=0", PAT_ERR);
    /* Two entries per cell step and pattern-box block, in 64 bits. */
    const double steps = trunc(sum_perim / std::min(a, b));
    const long long blocks_x = ((long long)mat_pat_bmp_pat_w() + a - 1) / a;
    const long long blocks_y = ((long long)mat_pat_bmp_pat_h() + b - 1) / b;
    // Computed in double so that a huge product cannot wrap before the range check. A perimeter of
    // 4000 with steps of 10 and a pattern of 25 gives 400 * 3 * 3 = 3600, hence room for 8200
    // entries.
    const double size_trace = steps * (double)blocks_x * (double)blocks_y;
    TOV_CHECK(size_trace >= 0 && size_trace <= INT_MAX / 2, "size_trace >=0", PAT_ERR);
    const long long room = 2 * (long long)size_trace + 1000;
    // Still needed after the check above: twice the largest accepted size plus 1000 exceeds
    // INT_MAX.
    TOV_CHECK(room <= INT_MAX, "((unsigned int)(trace_buf) > 1000)", PAT_ERR);
    trace_buff *buf = (trace_buff *)TOV_MALLOC(room * (long long)sizeof(trace_buff));
    TOV_CHECK(TOV_PTR_OK(buf), "((unsigned int)(trace_buf) > 1000)", PAT_ERR);
    int size = (int)room, n = 0;

    bmp island;
    // From here on buf is owned, and soon island too, so failures go through status to a cleanup
    // instead of returning directly.
    int status = mat_pat_bmp_create(&r2p_arr[0], b, a, 0, &island);
    if (status != 0) {
        TOV_FREE(buf);
        return TOV_TRACED(status);
    }
    status = trace_and_fill(r2p_arr, 0, &island, &buf, &n, &size);
    if (status == 0)
        status = build_holes(r2p_arr, num_r2p, a, b, &island, &buf, &n, &size);
    if (status == 0) {
        std::stable_sort(buf, buf + n, entry_before);
        status = mat_pat_trace_unique(buf, &n);
    }
    if (status == 0)
        status = mat_pat_disp_bmp(&island);
    if (status == 0) {
        // Gives back the unused room; the size stays at least one entry even when n is 0. If it
        // fails, buf is still the old block and is released below.
        trace_buff *trace_buf = (trace_buff *)TOV_REALLOC(buf, (long long)std::max(n, 1) * (long long)sizeof(trace_buff));
        if (TOV_PTR_OK(trace_buf))
            buf = trace_buf;
        else {
            tov__log_assert("((unsigned int)(trace_buf) > 1000)", __FILE__, __LINE__);
            status = PAT_ERR;
        }
    }
    // The outputs are assigned only past this point, so after an error the caller's variables are
    // untouched and it owns nothing.
    if (status != 0) {
        mat_pat_bmp_free(&island);
        TOV_FREE(buf);
        return TOV_TRACED(status);
    }
    *bmp_p = island;
    *trace_buf_p = buf;
    *num_trace_p = n;
    return 0;
}
