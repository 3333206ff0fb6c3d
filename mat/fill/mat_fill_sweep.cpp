/*
 * mat_fill_sweep.cpp -- the two stages of most piece fillers: rows of
 * horizontal round strokes stacked between two side edges, and the corner
 * pass that runs strokes along every edge with shrinking radii until each
 * corner is covered; with the small procedures built on them (the sweep of
 * a triangle, sweeps from rising start heights, the mid-height stroke and
 * the square stroke along a vertical side).
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_vec.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "tov/tov_assert.h"

// Fills a piece given as a poly record, whose first element holds the edge count and whose second
// the bounding box. The row sweep climbs from one base line to the next and reports through
// next_radius_p how large the gaps at the sides remain, in the form the corner pass accepts as its
// radius. The corner pass then lowers its radius round by round and clears the flags of the
// corners it has covered. Set-up, graph and a scratch intersection list are shared through
// mat_fill_st(), so a set-up must be current before a sweep, and results are copied out of the
// list before its next use.
#define ERR_ARG MAT_FILL_ERR
#define ERR_PIECE MAT_FILL_ERR_PIECE

// The set-up belongs to the shared fill state. Functions with outside callers check it for null;
// arc_edge_strokes relies on the check its caller has made.
static const fill_setup *cur(void) { return mat_fill_st()->cur_setup; }

static int step_round(int size, int dir, int *r_p) { return mat_fill_step_cur_aperture(r_p, dir, MAT_CAP_ROUND, size); }

static point rounded(const dpt &p) { return {mat_round(p.x), mat_round(p.y)}; }

static int add_round(fill_lines *fl, const point &a, const point &b, int r)
{
    return mat_fill_add_line(fl, MAT_CAP_ROUND, &a, &b, r);
}

// A segment of zero length is refused as well, because callers take a left or right direction from
// the edge.
static bool is_hseg(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG && e->e.seg.ps.y == e->e.seg.pe.y && e->e.seg.ps.x != e->e.seg.pe.x;
}

/* ------------------------------------------------------------------ */
/* small helpers of the sweep                                           */
/* ------------------------------------------------------------------ */

int mat_fill_upward_sides(const mat_cont_struc *edge1, const mat_cont_struc *edge2, mat_cont_struc out[2])
{
    TOV_CHECK(TOV_PTR_OK(edge1) && TOV_PTR_OK(edge2) && TOV_PTR_OK(out),
              "((unsigned int)(edge1) > 1000) && ((unsigned int)(edge2) > 1000) && ((unsigned int)(out) > 1000)",
              ERR_ARG);
    const mat_cont_struc *in[2] = {edge1, edge2};
    for (int k = 0; k < 2; k++) {
        const int t = MAT_REC_TYPE(in[k]);
        TOV_CHECK(t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE, "edge->type != edge->type", ERR_ARG);
        out[k] = *in[k];
        // Sides are copied before they are turned, so the caller's edges keep their direction. An
        // arc run backwards turns the other way, hence its cw flag flips with the swap; without
        // that it would describe the complementary arc. Edges with both ends at one height stay as
        // they are.
        if (out[k].e.seg.ps.y > out[k].e.seg.pe.y) {
            std::swap(out[k].e.seg.ps, out[k].e.seg.pe);
            if (t == MAT_CONT_TYPE_CURVE)
                MAT_CURVE_SET_CW(out[k].e.curve.flags, !MAT_CURVE_GET_CW(out[k].e.curve.flags));
        }
    }
    return 0;
}

int mat_fill_edge_dist(const mat_cont_struc *edge, int *dist_p, point *foot, const point *point)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(dist_p) && TOV_PTR_OK(foot) && TOV_PTR_OK(point),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(dist_p) > 1000) && "
              "((unsigned int)(foot) > 1000) && ((unsigned int)(point) > 1000)",
              ERR_ARG);
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG)
        TOV_TRY(mat__dist_pt2seg(point, &edge->e.seg, foot, dist_p));
    else if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE)
        TOV_TRY(mat__dist_pt2curve(point, &edge->e.curve, foot, dist_p));
    else
        TOV_CHECK(0, "edge->type != edge->type", ERR_ARG);
    return 0;
}

int mat_fill_row_end_check(const mat_cont_struc *edge1, const mat_cont_struc *edge2, int radius, int accuracy, int xs,
                           int ys, int xe, int ye, int *skip_p)
{
    TOV_CHECK(TOV_PTR_OK(edge1) && TOV_PTR_OK(edge2) && TOV_PTR_OK(skip_p),
              "((unsigned int)(edge1) > 1000) && ((unsigned int)(edge2) > 1000) && ((unsigned int)(skip_p) > 1000)",
              ERR_ARG);
    *skip_p = 0;
    // The tolerance is a tenth of the accuracy but at least 10 units. With radius 100 and accuracy
    // 200 the limit is 80: an end 80 from a side drops the row, one at 81 keeps it. A radius no
    // larger than the tolerance never drops a row.
    const int t = radius - std::max(accuracy / 10, 10);
    if (t <= 0)
        return 0;
    const point ends[2] = {{xs, ys}, {xe, ye}};
    // Each end is held against both sides, since in a narrow piece the disc at one end can also
    // reach over the opposite side.
    for (const point &p : ends) {
        int d1 = 0, d2 = 0;
        point foot;
        TOV_TRY(mat_fill_edge_dist(edge1, &d1, &foot, &p));
        TOV_TRY(mat_fill_edge_dist(edge2, &d2, &foot, &p));
        if (std::min(d1, d2) <= t) {
            *skip_p = 1;
            return 0;
        }
    }
    return 0;
}

/* The single crossing of the horizontal line at height v with a side;
 * quiet 22001 unless exactly one.  The sides of a piece are y-monotone:
 * a line through an end of the side crosses it there, and several points
 * within the side's touch spread are one crossing that a side nearly
 * tangent to the line (an arc about a rounded centre ending at its lowest
 * or highest point) split in two; the one nearest to the lower end is
 * taken. */
static int side_crossing(const mat_cont_struc *side, const limits *box, int v, point *p)
{
    const point ends[2] = {side->e.seg.ps, side->e.seg.pe};
    // Taking a matching end directly avoids an intersection at the tip of the side, where rounding
    // could give no point or two.
    for (const point &e : ends)
        if (e.y == v) {
            *p = e;
            return 0;
        }
    mat_fill_state *st = mat_fill_st();
    ip *list = &st->ip_list;
    list->num = 0;
    // The line overhangs the box by 100 units on both sides, so that a crossing on the box's
    // border is not lost at the tip of the line; the clamp keeps the overhang within the
    // coordinate range.
    const mat_seg line = {{mat_clamp((long long)box->x_min - 100), v}, {mat_clamp((long long)box->x_max + 100), v}};
    if (MAT_REC_TYPE(side) == MAT_CONT_TYPE_SEG)
        TOV_TRY(mat__int_seg2seg(&line, &side->e.seg, list, 0));
    else
        TOV_TRY(mat__int_seg2curve(&line, &side->e.curve, list, 0));
    TOV_TRY(mat_int_ip_unique(list));
    if (list->num > 1) {
        int lo = list->pt[0].x, hi = lo, nearest = 0;
        for (int k = 1; k < list->num; k++) {
            lo = std::min(lo, list->pt[k].x);
            hi = std::max(hi, list->pt[k].x);
            // Comparing x is enough, as all the points lie on one horizontal line. Index 0 is the
            // lower end only because the sides come from mat_fill_upward_sides.
            if (abs(list->pt[k].x - ends[0].x) < abs(list->pt[nearest].x - ends[0].x))
                nearest = k;
        }
        if ((double)hi - lo <= mat_fill_touch_spread(side)) {
            list->pt[0] = list->pt[nearest];
            list->num = 1;
        }
    }
    // Reached with no point, or with several too far apart to be one touch; the row cannot be
    // built on either.
    MAT_FILL_QUIET_CHECK(list->num == 1, "int_points.num == 1", ERR_ARG);
    *p = list->pt[0];
    return 0;
}

/* The corner circle of radius a between a side (starting at its crossing
 * with the base line) and the base line, which runs from the other side's
 * crossing to this one. */
static int base_centre(const mat_cont_struc *poly, const mat_cont_struc *side, const point &other, double a,
                       int *n_p, dpt *c)
{
    mat_cont_struc base;
    memset(&base, 0, sizeof base);
    MAT_REC_SET_TYPE(&base, MAT_CONT_TYPE_SEG);
    base.e.seg.ps = other;
    // The base ends where the side begins, so the two form a proper corner for
    // mat_fill_corner_centres. This needs a side whose start was already moved to the base line.
    base.e.seg.pe = side->e.seg.ps;
    dpt pts[2];
    TOV_TRY(mat_fill_corner_centres(poly, a, n_p, pts, side, &base));
    // Zero centres is a valid answer, meaning that no circle of this radius fits the corner; the
    // caller reads it from n_p, and c is then left untouched.
    MAT_FILL_QUIET_CHECK(*n_p == 0 || *n_p == 1, "npoints == 0 || npoints == 1", ERR_ARG);
    if (*n_p == 1)
        *c = pts[0];
    return 0;
}

/* The gap that a row's end disc (centre c at height yc, radius a) leaves
 * on the measure line m towards the side beyond it (outward -1 left, +1
 * right). */
static int end_gap(const mat_cont_struc *side, double cx, double yc, int a, int m, int outward, int *gap_p)
{
    const double dy = (double)m - yc;
    MAT_FILL_QUIET_CHECK(fabs(dy) <= (double)a, "int_points.num >= 1", ERR_ARG);
    // Half the chord that the measure line cuts from the disc. With a = 50, yc = 100 and m = 130,
    // dy is 30 and dx 40, so for cx = 200 the right-hand point is (240, 130). The gap is the
    // distance from there to the side, not the horizontal distance.
    const double dx = sqrt((double)a * a - dy * dy);
    const point p = {mat_round(cx + outward * dx), m};
    point foot;
    TOV_TRY(mat_fill_edge_dist(side, gap_p, &foot, &p));
    return 0;
}

/* ------------------------------------------------------------------ */
/* row sweep                                                            */
/* ------------------------------------------------------------------ */

int mat_fill_row_sweep(const mat_cont_struc *poly, const mat_cont_struc *edge1, const mat_cont_struc *edge2,
                       int radius, int ymin, int ymax, int *next_radius_p, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(edge1) && TOV_PTR_OK(edge2) && TOV_PTR_OK(next_radius_p) &&
                  TOV_PTR_OK(fill_lines) && ymin < ymax,
              "((unsigned int)(poly) > 1000) && ((unsigned int)(edge1) > 1000) && ((unsigned int)(edge2) > 1000) && "
              "((unsigned int)(next_radius_p) > 1000) && ((unsigned int)(fill_lines) > 1000) && ymin < ymax",
              ERR_ARG);
    const fill_setup *s = cur();
    TOV_CHECK_PTR(s, ERR_ARG);
    TOV_TRY(mat_fill_init());
    const int r0 = s->min_round, ov = s->overlap, acc = s->accuracy;
    const long long h = (long long)ymax - ymin;
    long long a = radius;
    // A band too low for two full rows is divided evenly instead. Two rows of radius a overlapping
    // by ov are 4a - ov high, hence (ov + h) / 4: with h = 300 and ov = 20 the size asked for is
    // 80, and 160 + 160 - 20 gives 300. A band exactly one row high keeps its radius.
    if (h < ov + 2 * (r0 + a) && h != 2 * a && h > 2LL * ov) {
        int stepped = 0;
        TOV_TRY(step_round((int)((ov + h) / 4), 1, &stepped));
        a = std::min<long long>(a, stepped);
    }
    const long long max_radius = a;
    const point ps1 = edge1->e.seg.ps, pe1 = edge1->e.seg.pe, ps2 = edge2->e.seg.ps, pe2 = edge2->e.seg.pe;
    // The sides must run in opposite directions between the same two heights, as they do in a
    // closed outline; this makes both reach over the whole band once turned upwards.
    MAT_FILL_QUIET_CHECK(ps1.y == pe2.y && ps2.y == pe1.y, "ps1.y == pe2.y && ps2.y == pe1.y", ERR_ARG);
    mat_cont_struc full[2];
    TOV_TRY(mat_fill_upward_sides(edge1, edge2, full));
    int marked[2];
    // The flag is read after the sides were turned upwards, so it can differ from the one on the
    // caller's edge.
    for (int k = 0; k < 2; k++)
        marked[k] = MAT_REC_TYPE(&full[k]) == MAT_CONT_TYPE_CURVE && MAT_CURVE_GET_CW(full[k].e.curve.flags);
    const limits *box = &poly[1].e.lim.limits;

    // v is the base line of the current row, which reaches up to v + 2a; m is the measure line on
    // which the gaps at the sides are taken.
    long long v = ymin, m = ymin;
    long long max_gap = 0;
    bool first = true, have_prev = false;
    dpt prev_c[2] = {{0, 0}, {0, 0}};
    long long prev_a = a;
    int prev_left = 0;
    for (;;) {
        if (v + 2 * a > ymax) {
            // The row would stick out at the top, so a radius that fits the remaining height is
            // tried first. The smaller radius stays in force for any row that follows.
            const long long D = (ymax - v) / 2;
            if (D >= r0) {
                int stepped = 0;
                TOV_TRY(step_round((int)D, 1, &stepped));
                a = stepped;
            }
            if (v + 2 * a > ymax) {
                // No aperture fits the rest, so the row is pushed down until its top is 2 units
                // below ymax, overlapping the previous one more. With ymax = 1000 and a = 60 it
                // starts at 878. If that falls below ymin, not even one row fits and the
                // mid-height stroke replaces the sweep.
                v = ymax - 2 * a - 2;
                if (v < ymin) {
                    TOV_TRY(mat_fill_mid_stroke(poly, fill_lines));
                    *next_radius_p = 0;
                    return 0;
                }
            }
        }
        /* Both sides from the base line upwards and their corner circles. */
        mat_cont_struc side[2] = {full[0], full[1]};
        point at[2];
        for (int k = 0; k < 2; k++) {
            TOV_TRY(side_crossing(&full[k], box, (int)v, &at[k]));
            // Cutting the side at the base line makes the corner circle touch this row's base, not
            // the bottom of the whole piece.
            side[k].e.seg.ps = at[k];
        }
        dpt c[2] = {{0, 0}, {0, 0}};
        int closed = 0;
        for (int k = 0; k < 2 && !closed; k++) {
            int n = 0;
            // Either side failing to take a circle closes the row, so the second is not tried
            // after the first has failed.
            TOV_TRY(base_centre(poly, &side[k], at[1 - k], (double)a, &n, &c[k]));
            closed = n == 0;
        }
        if (closed) {
            MAT_FILL_QUIET_CHECK(v + 2 * a == ymax,
                                 "(((((mat_cont_struc *) (&slider))->e.seg).ps).y) + 2 * radius == ymax", ERR_ARG);
            /* The band closes exactly at the top: the row again a unit
             * lower (a second closing fails the check above). */
            v -= 1;
            if (v >= ymax)
                break;
            continue;
        }
        // The caller may pass the sides in either order, so left and right are settled from the
        // crossings of this row.
        const int left = at[0].x <= at[1].x ? 0 : 1, right = 1 - left;
        /* Gaps at the sides on the measure line. */
        const double yc0 = c[0].y;
        // At the foot of the first row no row below helps to cover the side, and the larger gap
        // there enters at half weight: a gap of 80 counts as 40 and asks for a radius of 20 in the
        // end.
        if (first) {
            long long g = 0;
            for (int k = 0; k < 2; k++) {
                int gap = 0;
                TOV_TRY(end_gap(&full[k], c[k].x, yc0, (int)a, (int)m, k == left ? -1 : 1, &gap));
                g = std::max<long long>(g, gap);
            }
            max_gap = std::max(max_gap, g / 2);
        } else {
            for (int k = 0; k < 2; k++) {
                int gap = 0;
                // From the second row on, m runs through the overlap of two rows, and the disc
                // ends of both are measured there. With a = 50, ov = 20 and a first base at 0, the
                // next base is 80 and m is 90, which is 40 from either centre height, so both half
                // chords are 30.
                if (have_prev) {
                    TOV_TRY(end_gap(&full[k], prev_c[k].x, prev_c[0].y, (int)prev_a, (int)m, k == prev_left ? -1 : 1,
                                    &gap));
                    max_gap = std::max<long long>(max_gap, gap);
                }
                TOV_TRY(end_gap(&full[k], c[k].x, yc0, (int)a, (int)m, k == left ? -1 : 1, &gap));
                max_gap = std::max<long long>(max_gap, gap);
            }
        }
        /* The row's stroke. */
        dpt ends[2] = {c[left], c[right]};
        // The ends are drawn in only where the row is longer than both shifts together, so that
        // they cannot change places.
        if (hypot(ends[1].x - ends[0].x, ends[1].y - ends[0].y) > 2.0 * acc) {
            if (marked[left])
                ends[0].x += acc;
            if (marked[right])
                ends[1].x -= acc;
        }
        const point ps = rounded(ends[0]), pe = rounded(ends[1]);
        int skip = 0;
        TOV_TRY(mat_fill_row_end_check(&full[0], &full[1], (int)a, acc, ps.x, ps.y, pe.x, pe.y, &skip));
        if (!skip)
            TOV_TRY(add_round(fill_lines, ps, pe, (int)a));
        // The next row measures its gaps against these values, so radius and left side are kept
        // along with the centres; both can change from row to row.
        prev_c[0] = c[0];
        prev_c[1] = c[1];
        prev_a = a;
        prev_left = left;
        have_prev = true;
        first = false;
        /* The next row. */
        const long long Q = v + 2 * a;
        // A remainder of up to 4 units counts as filled. This also ends the sweep after a row that
        // was pushed down to 2 units below the top.
        if (Q == ymax || Q >= ymax - 4)
            break;
        if (2 * a > ov) {
            v = Q - ov;
            m = Q - ov + ov / 2;
        } else {
            // A row no higher than the overlap would not climb if the overlap were subtracted. It
            // then overlaps by 2 units, and v + 1 guarantees progress even for a radius of 1.
            v = std::max(Q - 2, v + 1);
            m = Q;
        }
        if (v >= ymax)
            break;
    }
    *next_radius_p = h == 2 * a ? (int)-a : (int)(max_gap / 2);
    // A negative result means that one row of radius a took up the whole height, and
    // mat_fill_corner_pass then derives the next radius itself. Otherwise the result is half the
    // largest gap, so that a disc of that radius spans it. A radius above the one the sweep began
    // with is refused.
    MAT_FILL_QUIET_CHECK(*next_radius_p <= max_radius, "*next_radius <= max_radius", ERR_ARG);
    return 0;
}

/* ------------------------------------------------------------------ */
/* bisector point and next corner radius                                */
/* ------------------------------------------------------------------ */

static int shared_vertex(const mat_cont_struc *a, const mat_cont_struc *b, point *v)
{
    const point as = a->e.seg.ps, ae = a->e.seg.pe, bs = b->e.seg.ps, be = b->e.seg.pe;
    // Only the end of one side meeting the start of the other counts. Two sides that both start or
    // both end at the vertex are reported as unconnected, which the caller turns into an error.
    if (ae.x == bs.x && ae.y == bs.y)
        *v = ae;
    else if (be.x == as.x && be.y == as.y)
        *v = be;
    else
        return 1;
    return 0;
}

int mat_fill_bisector_point(const dcircle *circle, const mat_cont_struc *side1, const mat_cont_struc *side2,
                            dpt *point)
{
    TOV_CHECK(TOV_PTR_OK(circle) && TOV_PTR_OK(side1) && TOV_PTR_OK(side2) && TOV_PTR_OK(point),
              "((unsigned int)(circle) > 1000) && ((unsigned int)(side1) > 1000) && "
              "((unsigned int)(side2) > 1000) && ((unsigned int)(point) > 1000)",
              ERR_ARG);
    struct point v;
    TOV_CHECK(shared_vertex(side1, side2, &v) == 0, "0", ERR_ARG);
    const fill_setup *s = cur();
    TOV_CHECK_PTR(s, ERR_ARG);
    TOV_TRY(mat_fill_init());
    ip *list = &mat_fill_st()->ip_list;
    const double vx = v.x, vy = v.y, cx = circle->pc.x, cy = circle->pc.y, R = circle->r;
    const double dv = hypot(vx - cx, vy - cy);
    // The first guess is where the ray from the centre to the vertex leaves the circle: centre (0,
    // 0), radius 10 and vertex (30, 40) give (6, 8). With the centre on the vertex there is no
    // direction, and the topmost point is used.
    dpt p = dv > 0 ? dpt{cx + (vx - cx) / dv * R, cy + (vy - cy) / dv * R} : dpt{cx, cy + R};
    // Sets the limit for the first comparison, since the loop demands that the difference falls
    // from step to step.
    double prev = 2.0 * fabs(dv - R);
    /* Two arcs of one circle meet without a corner: the point nearest to
     * the vertex is the answer (the iteration below has no bisector to
     * close in on there). */
    if (MAT_REC_TYPE(side1) == MAT_CONT_TYPE_CURVE && MAT_REC_TYPE(side2) == MAT_CONT_TYPE_CURVE &&
        ((abs(side1->e.curve.pc.x - side2->e.curve.pc.x) <= 1 && abs(side1->e.curve.pc.y - side2->e.curve.pc.y) <= 1) ||
         mat_fill_arcs_join_smoothly(side1, side2, vx, vy))) {
        *point = p;
        return 0;
    }
    // One arc is enough for the iteration. Two straight sides leave this null and must pass the
    // distance test at the first guess, which they do if the circle's centre lies on their
    // bisector.
    const mat_cont_struc *arc = MAT_REC_TYPE(side2) == MAT_CONT_TYPE_CURVE   ? side2
                                : MAT_REC_TYPE(side1) == MAT_CONT_TYPE_CURVE ? side1
                                                                              : nullptr;
    /* Each step halves the angle to the bisector; the bound is generous. */
    for (int guard = 0; guard < 200; guard++) {
        const struct point pi = rounded(p);
        int d1 = 0, d2 = 0;
        struct point foot;
        TOV_TRY(mat_fill_edge_dist(side1, &d1, &foot, &pi));
        TOV_TRY(mat_fill_edge_dist(side2, &d2, &foot, &pi));
        const double delta = fabs((double)d1 - d2);
        if (delta < s->overlap) {
            *point = p;
            return 0;
        }
        // Without a strict decrease the search is not closing in on the bisector, and it gives up
        // instead of using up its steps.
        MAT_FILL_QUIET_CHECK(delta < prev, "delta_dist<prev_delta_dist", ERR_ARG);
        prev = delta;
        MAT_FILL_QUIET_CHECK(arc != nullptr, "orig_circle.r != 0", ERR_ARG);
        const mat_curve *ac = &arc->e.curve;
        const double Ra = hypot((double)ac->ps.x - ac->pc.x, (double)ac->ps.y - ac->pc.y);
        const int other_d = arc == side2 ? d1 : d2;
        // All points at distance other_d from the arc, as a circle about the arc's centre. Where
        // it meets the given circle, the arc is as far away as the other side is from the present
        // point, so the bisector lies between the two points.
        const dcircle conc = {{(double)ac->pc.x, (double)ac->pc.y},
                              MAT_CURVE_GET_CONVEXITY(ac->flags) ? Ra - other_d : Ra + other_d};
        list->num = 0;
        TOV_TRY(mat__int_dcircle2dcircle(&conc, circle, list, 0));
        MAT_FILL_QUIET_CHECK(list->num == 2, "int_points.num == 2", ERR_ARG);
        const dpt q0 = list->dpt[0], q1 = list->dpt[1];
        // The circles meet twice, and only the point nearer to the vertex belongs to this corner.
        const dpt q = hypot(q0.x - vx, q0.y - vy) <= hypot(q1.x - vx, q1.y - vy) ? q0 : q1;
        mat_seg split;
        const struct point qi = rounded(q), ci = rounded(circle->pc);
        TOV_TRY(mat__vec_corner_split(pi.x, pi.y, ci.x, ci.y, qi.x, qi.y, &split));
        /* The bisector from the centre, long enough to leave the circle. */
        const double bx = (double)split.pe.x - split.ps.x, by = (double)split.pe.y - split.ps.y;
        const double bl = hypot(bx, by);
        MAT_FILL_QUIET_CHECK(bl > 0, "int_points.num == 1", ERR_ARG);
        // The ray starts at the centre and is twice the radius long, so it must leave the circle
        // exactly once, and the hit is the next guess.
        const dseg ray = {circle->pc, {cx + bx / bl * 2.0 * R, cy + by / bl * 2.0 * R}};
        list->num = 0;
        TOV_TRY(mat__int_dseg2dcircle(&ray, circle, list, 0));
        MAT_FILL_QUIET_CHECK(list->num == 1, "int_points.num == 1", ERR_ARG);
        p = list->dpt[0];
    }
    MAT_FILL_QUIET_CHECK(0, "delta_dist<prev_delta_dist", ERR_ARG);
    return ERR_ARG;
}

int mat_fill_next_corner_radius(const mat_cont_struc *poly, const dpt *centres, const mat_cont_struc **edge,
                                const point *vp, int radius, int *next_radius_p)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(centres) && TOV_PTR_OK(edge) && TOV_PTR_OK(vp) &&
                  TOV_PTR_OK(next_radius_p),
              "((unsigned int)(poly) > 1000) && ((unsigned int)(centres) > 1000) && ((unsigned int)(edge) > 1000) "
              "&& ((unsigned int)(vp) > 1000) && ((unsigned int)(next_radius_p) > 1000)",
              ERR_ARG);
    const int n = poly[0].e.poly.nedge;
    MAT_FILL_QUIET_CHECK(n == 4 || n == 3, "nedge == 4 || nedge == 3", ERR_ARG);
    int largest = 0;
    for (int i = 0; i < n; i++) {
        const dcircle c = {centres[i], (double)radius};
        dpt b;
        // Corner i lies between the edge before it and edge i, so centres must be numbered the
        // same way; adding n - 1 instead of subtracting 1 keeps the index from going negative at
        // corner 0.
        TOV_TRY(mat_fill_bisector_point(&c, edge[(i + n - 1) % n], edge[i], &b));
        shape pt, e;
        memset(&pt, 0, sizeof pt);
        pt.type = MAT_SHAPE_POINT;
        pt.s.point = rounded(b);
        e = mat_edge_shape(edge[i]);
        mat_dist d;
        memset(&d, 0, sizeof d);
        TOV_TRY(mat__dist(&pt, &e, &d, DIST_MODE_FULL));
        // The worst corner decides, and halving turns its distance into a radius: 40, 12 and 8
        // give 20. On the bisector both sides are about equally far away, so measuring to edge i
        // alone is enough.
        largest = std::max(largest, d.dist);
    }
    *next_radius_p = largest / 2;
    return 0;
}

/* ------------------------------------------------------------------ */
/* corner pass                                                          */
/* ------------------------------------------------------------------ */

/* Angle in (-pi, pi]. */
static double norm_angle(double a)
{
    // The comparisons put -pi itself at +pi, so each direction has one value only.
    while (a <= -M_PI)
        a += 2 * M_PI;
    while (a > M_PI)
        a -= 2 * M_PI;
    return a;
}

/* Sweep from angle a0 to a1 in the sense of cw (negative clockwise), in
 * (-2pi, 2pi). */
static double sense_sweep(double a0, double a1, int cw)
{
    // From 0.5 to 0.2 the clockwise sweep is -0.3, while the other sense goes the long way round,
    // about 5.98. Equal angles give 0 in both senses, not a full turn.
    double s = a1 - a0;
    if (cw) {
        while (s > 0)
            s -= 2 * M_PI;
    } else {
        while (s < 0)
            s += 2 * M_PI;
    }
    return s;
}

static double deg(double rad) { return rad * 180.0 / M_PI; }

/* Per-edge memory of what a corner pass covered on an arc. */
struct arc_cover {
    // Set once the whole run has been drawn, so that later rounds add only the pieces near the
    // ends.
    int done;
    // Angles in radians about the arc's centre; start and end are those of the latest round's
    // stroke ends.
    double start, end, chord;
};

static int corner_centres_round(const mat_cont_struc *poly, const mat_cont_struc **edge, int n, double r, dpt *c,
                                int fail_status)
{
    for (int i = 0; i < n; i++) {
        dpt pts[2];
        int np = 0;
        TOV_TRY(mat_fill_corner_centres(poly, r, &np, pts, edge[i], edge[(i + n - 1) % n]));
        // The status comes from the caller, so that a radius that does not fit the piece can be
        // told from a bad argument.
        MAT_FILL_QUIET_CHECK(np == 1, "npoints == 1", fail_status);
        c[i] = pts[0];
    }
    return 0;
}

/* Strokes along one arc edge between the corner centres s and e. */
static int arc_edge_strokes(const mat_cont_struc *arc, const dpt &s, const dpt &e, int r, int start_flag,
                            int end_flag, arc_cover *cov, fill_lines *fl)
{
    const fill_setup *st = cur();
    const mat_curve *c = &arc->e.curve;
    const double R = hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y);
    // The angle at which a chord's half-width leaves the arc by just the accuracy: R = 1000 and
    // accuracy 100 give acos(0.9), about 0.45. For radii up to the accuracy the quotient would
    // drop to zero or below, or divide by zero, so 0.5 stands in.
    if (!cov->done)
        cov->chord = R <= st->accuracy ? 0.5 : acos((R - st->accuracy) / R);
    // Ends this close are joined by one straight stroke. Clearing done makes the next round draw
    // its full run, since nothing was recorded here to continue from.
    if (hypot(e.x - s.x, e.y - s.y) < st->accuracy) {
        cov->done = 0;
        return add_round(fl, rounded(s), rounded(e), r);
    }
    const double cx = c->pc.x, cy = c->pc.y;
    const double a0 = atan2(s.y - cy, s.x - cx), a1 = atan2(e.y - cy, e.x - cx);
    // The strokes follow the circle through the corner centre s, not the outline arc, which lies
    // about r away from it.
    const double diameter = 2.0 * hypot(s.x - cx, s.y - cy);
    const int cw = MAT_CURVE_GET_CW(c->flags);
    const int xc = c->pc.x, yc = c->pc.y;
    if (!cov->done) {
        TOV_TRY(mat_fill_arc_strokes(xc, yc, r, diameter, deg(cov->chord), deg(a0), deg(sense_sweep(a0, a1, cw)), 1,
                                     fl));
    } else {
        // Later rounds use a smaller radius, whose centres sit nearer to the corners, so only the
        // stretch between the new end and the old one is missing. With an old start at 30 degrees
        // and a new one at 20, the piece starts at 20 and sweeps 10. Normalising the difference
        // picks the short way across the ±pi seam.
        if (start_flag)
            TOV_TRY(mat_fill_arc_strokes(xc, yc, r, diameter, deg(cov->chord), deg(a0), deg(norm_angle(cov->start - a0)),
                                         1, fl));
        if (end_flag)
            TOV_TRY(mat_fill_arc_strokes(xc, yc, r, diameter, deg(cov->chord), deg(cov->end),
                                         deg(norm_angle(a1 - cov->end)), 1, fl));
    }
    cov->done = 1;
    cov->start = a0;
    cov->end = a1;
    return 0;
}

int mat_fill_corner_pass(const mat_cont_struc *poly, const mat_cont_struc **edge, const point *vp, char *fill_corner,
                         int radius, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(edge) && TOV_PTR_OK(vp) && TOV_PTR_OK(fill_corner) &&
                  TOV_PTR_OK(fill_lines),
              "((unsigned int)(poly) > 1000) && ((unsigned int)(edge) > 1000) && ((unsigned int)(vp) > 1000) && "
              "((unsigned int)(fill_corner) > 1000) && ((unsigned int)(fill_lines) > 1000)",
              ERR_ARG);
    const int n = poly[0].e.poly.nedge;
    MAT_FILL_QUIET_CHECK(n == 4 || n == 3, "nedge == 4 || nedge == 3", ERR_ARG);
    if (radius == 0)
        return 0;
    const fill_setup *s = cur();
    TOV_CHECK_PTR(s, ERR_ARG);
    TOV_TRY(mat_fill_init());
    const int ov = s->overlap, acc = s->accuracy;
    const limits *box = &poly[1].e.lim.limits;
    const long long h = (long long)box->y_max - box->y_min;
    dpt c[4];
    int a = radius;
    // A negative radius comes from a sweep whose single row already filled the full height.
    // Strokes of that radius are not repeated; the gaps its corner circles leave give the starting
    // radius, which must be smaller, and zero means nothing is left to do.
    if (radius < 0) {
        a = -radius;
        TOV_TRY(corner_centres_round(poly, edge, n, (double)a, c, ERR_ARG));
        int next = 0;
        TOV_TRY(mat_fill_next_corner_radius(poly, c, edge, vp, a, &next));
        MAT_FILL_QUIET_CHECK(radius < -next, "radius < -next_radius", ERR_ARG);
        a = next;
        if (a <= 0)
            return 0;
    }
    /* Marks: the ends of the first horizontal edge that meet an arc with
     * its cw bit set. */
    int mark_left = 0, mark_right = 0;
    for (int i = 0; i < n; i++) {
        if (!is_hseg(edge[i]))
            continue;
        // The following edge meets this one at its end point, which is the right-hand end only if
        // the edge runs to the right; the preceding edge is the mirror case.
        const bool to_right = edge[i]->e.seg.pe.x > edge[i]->e.seg.ps.x;
        const mat_cont_struc *after = edge[(i + 1) % n], *before = edge[(i + n - 1) % n];
        if (MAT_REC_TYPE(after) == MAT_CONT_TYPE_CURVE && MAT_CURVE_GET_CW(after->e.curve.flags))
            (to_right ? mark_right : mark_left) = 1;
        if (MAT_REC_TYPE(before) == MAT_CONT_TYPE_CURVE && MAT_CURVE_GET_CW(before->e.curve.flags))
            (to_right ? mark_left : mark_right) = 1;
        break;
    }
    int r = 0;
    // A margin is added before stepping: with ov = 40, a radius of 100 asks for 110 and one of 30
    // for 32.
    TOV_TRY(step_round(ov < a ? a + ov / 4 : a + ov / 16, 1, &r));
    // A disc as high as the piece cannot have a centre at each corner. The margin is dropped
    // first, and if that is not enough the aperture is stepped in the other direction.
    if (2LL * r >= h) {
        TOV_TRY(step_round(a, 1, &r));
        if (2LL * r >= h)
            TOV_TRY(step_round(a, -1, &r));
    }
    arc_cover cover[4];
    memset(cover, 0, sizeof cover);
    mat_fill_state *st = mat_fill_st();
    for (;;) {
        // The centres move with the radius, so they are worked out anew in every round. An
        // aperture that does not fit gives the piece status here.
        TOV_TRY(corner_centres_round(poly, edge, n, (double)r, c, ERR_PIECE));
        int coverable[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; i++) {
            const int j = (i + 1) % n;
            // Edge i joins corners i and j; once both are covered, a further stroke along it would
            // add nothing.
            if (!fill_corner[i] && !fill_corner[j])
                continue;
            dpt ends[2] = {c[i], c[j]};
            const int corner_of[2] = {i, j};
            if (!is_hseg(edge[i])) {
                for (int t = 0; t < 2; t++) {
                    int cov = 0;
                    point flash;
                    TOV_TRY(mat_fill_corner_coverable(corner_of[t], vp, poly, edge, r, &cov, &flash));
                    if (!cov)
                        continue;
                    const point cc = rounded(ends[t]);
                    int clear = 0;
                    // An end may leave its corner centre for the better covering position only if
                    // the stroke between the two is clear. Both conditions are needed before the
                    // corner is recorded as covered; otherwise the stroke ends at the centre.
                    TOV_TRY(mat_fill_stroke_clear(MAT_CAP_ROUND, &flash, r, edge[i], &cc, t == 0, &st->graph, &clear));
                    if (clear) {
                        ends[t] = {(double)flash.x, (double)flash.y};
                        coverable[corner_of[t]] = 1;
                    }
                }
            }
            if (MAT_REC_TYPE(edge[i]) == MAT_CONT_TYPE_SEG) {
                dpt lo = ends[0], hi = ends[1];
                if (hi.x < lo.x)
                    std::swap(lo, hi);
                if (is_hseg(edge[i])) {
                    // The marks were found on the first horizontal edge but apply to every
                    // horizontal edge, top and bottom alike.
                    if (mark_left)
                        lo.x += acc;
                    if (mark_right)
                        hi.x -= acc;
                }
                TOV_TRY(add_round(fill_lines, rounded(lo), rounded(hi), r));
            } else {
                TOV_TRY(arc_edge_strokes(edge[i], ends[0], ends[1], r, fill_corner[i], fill_corner[j], &cover[i],
                                         fill_lines));
            }
        }
        bool left = false;
        for (int i = 0; i < n; i++) {
            // A corner is done when its vertex lies less than half the accuracy outside the disc:
            // 110 from the centre with r = 100 and an accuracy of 30 leaves 10, which is below 15.
            // The flags belong to the caller, who can see from them which corners stayed open.
            if (fill_corner[i] &&
                (hypot((double)vp[i].x - c[i].x, (double)vp[i].y - c[i].y) - r < acc / 2.0 || coverable[i]))
                fill_corner[i] = 0;
            left = left || fill_corner[i];
        }
        if (!left)
            return 0;
        int next = 0;
        TOV_TRY(mat_fill_next_corner_radius(poly, c, edge, vp, r, &next));
        // Only larger radii get the margin: with ov = 40, 30 becomes 40 while 15 stays 15.
        if (next >= ov / 2)
            next += ov / 4;
        int r2 = 0;
        TOV_TRY(step_round(next, 1, &r2));
        // Going on only with a truly smaller radius keeps the loop from repeating a round.
        if (r2 < r) {
            r = r2;
            continue;
        }
        // When stepping brings no smaller aperture, the smallest one gets a last try. If it has
        // been used already the pass ends without error, possibly with flags still set.
        if (r == s->min_round)
            return 0;
        r = s->min_round;
    }
}

/* ------------------------------------------------------------------ */
/* triangle sweep, retry sweep, mid-height stroke, square side          */
/* ------------------------------------------------------------------ */

int mat_fill_triangle_sweep(const mat_cont_struc **edge, int straight, const mat_cont_struc *poly, int radius,
                            int *next_radius_p, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(poly) && TOV_PTR_OK(next_radius_p) && TOV_PTR_OK(fill_lines) &&
                  poly[0].e.poly.nedge == 3 && straight >= 0 && straight < 3 && is_hseg(edge[straight]),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(poly) > 1000) && nedge == 3 && straight >= 0 && "
              "straight < 3 && edge[straight]->type == 3 && edge[straight]->e.seg.ps.y == edge[straight]->e.seg.pe.y",
              ERR_ARG);
    // The two edges after the straight one meet at the apex opposite to it; e1 comes first in the
    // outline, so it is passed as the edge before that corner.
    const mat_cont_struc *e1 = edge[(straight + 1) % 3], *e2 = edge[(straight + 2) % 3];
    dpt pts[2];
    int np = 0;
    TOV_TRY(mat_fill_corner_centres(poly, (double)radius, &np, pts, e2, e1));
    MAT_FILL_QUIET_CHECK(np == 1, "npoints == 1", ERR_ARG);
    const limits *box = &poly[1].e.lim.limits;
    int y0, y1;
    /* The apex circle's centre is truncated: a band end beyond the piece
     * (an apex where two arcs meet without a corner) is the piece's own. */
    if (edge[straight]->e.seg.ps.y == box->y_min) {
        y0 = box->y_min;
        y1 = std::min(mat_clamp((long long)mat_trunc(pts[0].y) + radius), box->y_max);
    } else {
        y0 = std::max(mat_clamp((long long)mat_trunc(pts[0].y) - radius), box->y_min);
        // At the very apex both sides cross the base line in one point, which would leave the
        // first row a base of zero length; starting 100 units higher avoids that.
        if (y0 == box->y_min)
            y0 += 100;
        y1 = box->y_max;
    }
    // The row sweep insists on a band of positive height. A radius of 0 makes the corner pass
    // return at once.
    if (y0 >= y1) {
        *next_radius_p = 0;
        return 0;
    }
    TOV_TRY(mat_fill_row_sweep(poly, e1, e2, radius, y0, y1, next_radius_p, fill_lines));
    return 0;
}

int mat_fill_retry_sweep(const mat_cont_struc *poly, int i1, int i2, const mat_cont_struc **edge, int use_min_round,
                         fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(edge) && TOV_PTR_OK(fill_lines) && i1 >= 0 && i2 >= 0 &&
                  i1 < poly[0].e.poly.nedge && i2 < poly[0].e.poly.nedge,
              "((unsigned int)(poly) > 1000) && ((unsigned int)(edge) > 1000) && "
              "((unsigned int)(fill_lines) > 1000) && i1 < nedge && i2 < nedge",
              ERR_ARG);
    int r = 0;
    if (use_min_round)
        TOV_TRY(mat_fill_min_aperture(&r, MAT_CAP_ROUND));
    else
        TOV_TRY(mat_fill_usable_radius(&r, MAT_CAP_ROUND));
    const limits *box = &poly[1].e.lim.limits;
    const long long h = (long long)box->y_max - box->y_min;
    // The disc would be as high as the piece or higher, so no start height could help.
    if (r >= h / 2)
        return 0;
    const int lines0 = fill_lines->num, arcs0 = fill_lines->num_arcs;
    const int rise = std::max(1, r / 2);
    // The attempt is repeated from a higher base until the first stroke or arc is stored; with r =
    // 25 the start heights are 0, 12, 24 and so on above the bottom. An attempt that stored
    // something and then failed ends the search too, and its strokes stay.
    for (long long y = box->y_min; y < box->y_max && fill_lines->num == lines0 && fill_lines->num_arcs == arcs0;
         y += rise) {
        int next = 0;
        const int status = mat_fill_row_sweep(poly, edge[i1], edge[i2], r, (int)y, box->y_max, &next, fill_lines);
        /* The attempts' other statuses are not examined; a stroke that
         * could not be stored is. */
        if (status == MAT_FILL_ERR_MEM)
            return TOV_TRACED(status);
    }
    return 0;
}

int mat_fill_mid_stroke(const mat_cont_struc *poly, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(fill_lines),
              "((unsigned int)(poly) > 1000) && ((unsigned int)(fill_lines) > 1000)", ERR_ARG);
    if (poly[0].e.poly.nedge != 4)
        return 0;
    const fill_setup *s = cur();
    TOV_CHECK_PTR(s, ERR_ARG);
    TOV_TRY(mat_fill_init());
    mat_fill_state *st = mat_fill_st();
    const limits *box = &poly[1].e.lim.limits;
    int r = 0;
    TOV_TRY(mat_fill_min_aperture(&r, MAT_CAP_ROUND));
    const int y = (int)(((long long)box->y_min + box->y_max) / 2);
    // Both ends begin one radius inside the box and move towards the middle in growing steps until
    // the stroke is clear. For a box from 0 to 1000 and r = 100 the tries are 100..900, 200..800
    // and 310..690.
    long long xs = (long long)box->x_min + r, xe = (long long)box->x_max - r, step = r;
    mat_cont_struc seg;
    memset(&seg, 0, sizeof seg);
    MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
    while (xs <= xe) {
        const point a = {mat_clamp(xe), y}, b = {mat_clamp(xs), y};
        seg.e.seg.ps = a;
        seg.e.seg.pe = b;
        int clear = 0;
        // The test is made 2 units narrower than the stroke that is stored, so a stroke merely
        // touching the outline can pass.
        TOV_TRY(mat_fill_stroke_clear(MAT_CAP_ROUND, &a, r - 2, &seg, &b, 1, &st->graph, &clear));
        if (clear) {
            int inside = 0;
            // The first clear stroke ends the search either way; it is stored only if its left end
            // lies in the region.
            TOV_TRY(mat_fill_point_in_region(&st->graph, (double)b.x, (double)y, *st->pool.local_edges, &inside));
            if (inside)
                TOV_TRY(add_round(fill_lines, b, a, r));
            return 0;
        }
        xs += step;
        xe -= step;
        // The lower bound of 1 keeps the search moving when a tiny radius would truncate the step
        // to 0.
        step = std::max<long long>(1, (long long)(step * 1.1));
    }
    const long long h = (long long)box->y_max - box->y_min;
    // No clear position was found, yet a piece flatter than the radius still gets one stroke along
    // its full width, provided the radius is below the accuracy.
    if (r < s->accuracy && h < r)
        TOV_TRY(add_round(fill_lines, {mat_clamp((long long)box->x_min + r), y}, {mat_clamp((long long)box->x_max - r), y},
                          r));
    return 0;
}

int mat_fill_square_side(int radius, const mat_cont_struc *poly, const point *vp, char *fill_corner, int index,
                         fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(vp) && TOV_PTR_OK(fill_corner) && TOV_PTR_OK(fill_lines) && index >= 0 &&
                  index < poly[0].e.poly.nedge,
              "((unsigned int)(poly) > 1000) && ((unsigned int)(vp) > 1000) && "
              "((unsigned int)(fill_corner) > 1000) && ((unsigned int)(fill_lines) > 1000)",
              ERR_ARG);
    const fill_setup *s = cur();
    TOV_CHECK_PTR(s, ERR_ARG);
    // Without square apertures nothing is drawn and the corner flags stay set, leaving both
    // corners to the round strokes.
    if (s->max_square == 0)
        return 0;
    const int a = radius, ov = s->overlap;
    int sq = 0;
    // Half the given radius, or half of radius plus overlap where the overlap is small: with ov =
    // 20, a radius of 200 asks for 110 and one of 60 for 30.
    TOV_TRY(mat_fill_step_cur_aperture(&sq, 1, MAT_CAP_SQUARE, ov < a / 4 ? (a + ov) / 2 : a / 2));
    if (a < sq)
        return 0;
    const limits *box = &poly[1].e.lim.limits;
    // The side is recognised by its first vertex: on the right border of the box the stroke is set
    // in from the right, otherwise from the left. Set in by its half width on three sides, the
    // square stroke ends flush with the box.
    const int x = vp[index].x == box->x_max ? box->x_max - sq : box->x_min + sq;
    const point p0 = {x, mat_clamp((long long)box->y_min + sq)}, p1 = {x, mat_clamp((long long)box->y_max - sq)};
    TOV_TRY(mat_fill_add_line(fill_lines, MAT_CAP_SQUARE, &p0, &p1, sq));
    const int n = poly[0].e.poly.nedge;
    // The square ends reach into both corners of edge index, so the corner pass need not visit
    // them; the modulo takes the last edge back to corner 0.
    fill_corner[index] = 0;
    fill_corner[(index + 1) % n] = 0;
    return 0;
}
