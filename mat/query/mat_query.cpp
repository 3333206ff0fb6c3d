/*
 * mat_query.cpp -- arc and segment predicates, classifications, chord
 * angles and point extrapolation.
 *
 * The sector tests order the directions around a centre clockwise without
 * trigonometry: first by quadrant (in clockwise order 0, 3, 2, 1, starting
 * at the top), then inside a quadrant by the sign of a cross product.  The
 * quadrant boundaries are decided with exact comparisons, so the order is
 * one consistent total order of the directions, and it does not depend on
 * the points lying exactly on one circle (rounded arc ends do not).
 */
#include "mat/query/mat_query.h"

#include <math.h>
#include <stdint.h>

#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// Answers questions about points against arcs and segments, classifies shapes by their ends, and
// turns distances into chord angles, edges into clock directions and pairs of points into
// extrapolated ones. The three arc membership tests first order the ends as clockwise start A and
// clockwise end B. Two of them then compare offsets from the centre through cw_compare or its
// integer twin and hand the three results to on_cw_path, while the tolerance test measures
// clockwise angles with atan2. Answers leave through pointers and the return value is a status,
// except in the arc extent test, which returns its answer directly. Nothing is kept between calls.
#define ERR_ARG MAT_QUERY_ERR_ARG

#define TWO_PI 6.283185307179586
#define HALF_PI 1.5707963267948966
// 12 / (2 pi): a full turn is 12 clock units, a quarter turn 3.
#define CLOCK_PER_RAD 1.909859317102744
// Serves both as a length in coordinate units and as an angle in radians.
#define EPS 1e-6

/* Quadrant of P around C: 0 upper right, 1 upper left, 2 lower left,
 * 3 lower right (the lower and left halves open). */
static inline int quadrant_of(double px, double py, double cx, double cy)
{
    // Indexed by 2 * (not left of C) + (not below C). A point straight left of C gives index 1,
    // upper left; one straight below gives index 2, lower right; C itself counts as upper right.
    static const int table[4] = {2, 1, 3, 0};
    return table[2 * (cx <= px) + (cy <= py)];
}

/* Position of a quadrant in the clockwise walk that starts at the top. */
static const int cw_rank[4] = {0, 3, 2, 1};

/* -1, 0 or 1: clockwise order from the top of X against Y, offsets from
 * the centre.  Inside one quadrant the two offsets are less than a quarter
 * turn apart, so the sign of their cross product orders them whatever their
 * lengths: X comes first when turning from X to Y is clockwise. */
static inline int cw_compare(double xx, double xy, double yx, double yy)
{
    int qx = quadrant_of(xx, xy, 0.0, 0.0), qy = quadrant_of(yx, yy, 0.0, 0.0);
    if (qx != qy)
        return cw_rank[qx] < cw_rank[qy] ? -1 : 1;
    // With X = (0, 1) and Y = (1, 0), both in quadrant 0, the cross product is 0 * 0 - 1 * 1 = -1,
    // so the top comes before the right. A zero means the same direction, whatever the two
    // lengths.
    double cross = xx * yy - xy * yx;
    return (cross > 0.0) - (cross < 0.0);
}

// Integer twin of cw_compare without rounding. An offset between two 32-bit coordinates can need
// 33 bits, so the products are formed in 128 bits; the conversion to double for the quadrant test
// is still exact at that size.
static int cw_compare_ll(long long xx, long long xy, long long yx, long long yy)
{
    int qx = quadrant_of((double)xx, (double)xy, 0.0, 0.0), qy = quadrant_of((double)yx, (double)yy, 0.0, 0.0);
    if (qx != qy)
        return cw_rank[qx] < cw_rank[qy] ? -1 : 1;
    __int128 cross = (__int128)xx * yy - (__int128)xy * yx;
    return (cross > 0) - (cross < 0);
}

/* P on the closed clockwise path from A to B, given their comparisons. */
static inline int on_cw_path(int a_vs_b, int a_vs_p, int p_vs_b)
{
    if (a_vs_b <= 0) /* the path does not pass the top */
        return a_vs_p <= 0 && p_vs_b <= 0;
    // The path runs over the top, so P is on it when it comes after A or before B. With A at 9
    // o'clock and B at 3, a P at 12 comes before B and is on the path; a P at 6 is neither after A
    // nor before B and is off it.
    return a_vs_p <= 0 || p_vs_b <= 0;
}

// Compares each axis separately, so the tolerance is a square around the point, borders included.
static inline int near_pt(const dpt *a, const dpt *b)
{
    return fabs(a->x - b->x) <= EPS && fabs(a->y - b->y) <= EPS;
}

// Judges P by its direction from the centre alone; its distance from the centre is not tested, so
// the caller must know that P belongs to the circle.
int mat__query_dpt_in_dcurve(const dpt *p, const dcurve *dcurve, int *code_p)
{
    TOV_CHECK(TOV_PTR_OK(p) && TOV_PTR_OK(dcurve) && TOV_PTR_OK(code_p),
              "((unsigned int)(dpt) > 1000) && ((unsigned int)(dcurve) > 1000) && ((unsigned int)(code_p) > 1000)",
              ERR_ARG);
    const dpt *c = &dcurve->pc;
    int cw = MAT_CURVE_GET_CW(dcurve->flags);
    const dpt *a = cw ? &dcurve->ps : &dcurve->pe;
    const dpt *b = cw ? &dcurve->pe : &dcurve->ps;

    // The closed circle has to be settled first. Later the comparison of A with B would give 0 and
    // on_cw_path would accept only that single direction.
    if (a->x == b->x && a->y == b->y) {
        *code_p = 1;
        return 0;
    }
    // A is tried before B, so on an arc so short that P is within EPS of both ends, the code of A
    // is returned.
    if (near_pt(p, a)) {
        *code_p = a->x >= c->x ? 3 : 2;
        return 0;
    }
    if (near_pt(p, b)) {
        *code_p = b->x >= c->x ? 2 : 3;
        return 0;
    }
    double ax = a->x - c->x, ay = a->y - c->y, bx = b->x - c->x, by = b->y - c->y;
    double px = p->x - c->x, py = p->y - c->y;
    *code_p = on_cw_path(cw_compare(ax, ay, bx, by), cw_compare(ax, ay, px, py), cw_compare(px, py, bx, by));
    return 0;
}

// Exact integer form of the sector test. It reports only 0 or 1: a point equal to an end counts as
// within and gets no end code of its own.
int mat__query_pt_in_curve(const point *p, const mat_curve *curve, int *in_p)
{
    TOV_CHECK(TOV_PTR_OK(p) && TOV_PTR_OK(curve) && TOV_PTR_OK(in_p),
              "((unsigned int)(point) > 1000) && ((unsigned int)(curve) > 1000) && ((unsigned int)(in_p) > 1000)",
              ERR_ARG);
    const point *c = &curve->pc;
    int cw = MAT_CURVE_GET_CW(curve->flags);
    const point *a = cw ? &curve->ps : &curve->pe;
    const point *b = cw ? &curve->pe : &curve->ps;

    if ((a->x == b->x && a->y == b->y) || (p->x == a->x && p->y == a->y) || (p->x == b->x && p->y == b->y)) {
        *in_p = 1;
        return 0;
    }
    long long ax = (long long)a->x - c->x, ay = (long long)a->y - c->y;
    long long bx = (long long)b->x - c->x, by = (long long)b->y - c->y;
    long long px = (long long)p->x - c->x, py = (long long)p->y - c->y;
    *in_p = on_cw_path(cw_compare_ll(ax, ay, bx, by), cw_compare_ll(ax, ay, px, py), cw_compare_ll(px, py, bx, by));
    return 0;
}

/* Clockwise angle of X around C (y up), in (-pi, pi]. */
static inline double cw_angle(const dpt *x, const dpt *c)
{
    // Negating y makes angles grow clockwise from the +x axis, so straight down is pi / 2.
    return atan2(-(x->y - c->y), x->x - c->x);
}

// Filters by distance from the centre first, then by clockwise angle from A, and only then decides
// between the inside code and the end codes. Points that fail a filter keep the 0 stored at the
// top.
int mat__query_dpt_on_dcurve(const dpt *p, const dcurve *dcurve, double tol, int *code_p)
{
    TOV_CHECK(TOV_PTR_OK(p) && TOV_PTR_OK(dcurve) && TOV_PTR_OK(code_p),
              "((unsigned int)(dpt) > 1000) && ((unsigned int)(dcurve) > 1000) && ((unsigned int)(code_p) > 1000)",
              ERR_ARG);
    *code_p = 0;
    const dpt *c = &dcurve->pc;
    double rs = hypot(dcurve->ps.x - c->x, dcurve->ps.y - c->y);
    double re = hypot(dcurve->pe.x - c->x, dcurve->pe.y - c->y);
    double rp = hypot(p->x - c->x, p->y - c->y);
    // Closer than one unit to the centre the direction is not used, so such a point or arc gives
    // 0.
    if (rs < 1.0 || re < 1.0 || rp < 1.0)
        return 0;
    // The two ends may lie at slightly different radii, so P must fall in the ring between them,
    // widened by tol. Radii 100 and 101 with tol 2 accept distances from 98 to 103.
    double rmin = rs < re ? rs : re, rmax = rs < re ? re : rs;
    if (rp < rmin - tol - EPS || rp > rmax + tol + EPS)
        return 0;

    double ts = cw_angle(&dcurve->ps, c), te = cw_angle(&dcurve->pe, c);
    if (ts < 0.0) ts += TWO_PI;
    if (te < 0.0) te += TWO_PI;
    // Ends in the same direction are taken as a full circle, so each point of the ring is within.
    if (fabs(ts - te) <= EPS) {
        *code_p = 1;
        return 0;
    }
    int cw = MAT_CURVE_GET_CW(dcurve->flags);
    const dpt *a = cw ? &dcurve->ps : &dcurve->pe;
    const dpt *b = cw ? &dcurve->pe : &dcurve->ps;
    double ta = cw ? ts : te, tb = cw ? te : ts;

    // a_raw is the clockwise turn from A to P and s the one from A to B. The raw difference can
    // fall to nearly -3 pi, so adding one full turn may not be enough, hence the loops.
    double a_raw = cw_angle(p, c) - ta;
    while (a_raw < 0.0) a_raw += TWO_PI;
    double ang = a_raw <= EPS ? 0.0 : a_raw;
    double s = tb - ta;
    while (s < 0.0) s += TWO_PI;
    if (ang > s + EPS)
        return 0;

    int at_a = near_pt(p, a), at_b = !at_a && near_pt(p, b);
    // P lies in the direction of one of the ends, though it may still be off that end along the
    // radius.
    int end_angle = fabs(ang - s) <= EPS || ang == 0.0;
    if (!at_a && !at_b) {
        if (!end_angle) {
            *code_p = 1;
            return 0;
        }
        // The nearer end within tol gives the code, and on a tie B wins. With tol 2, a P 1.5 from
        // A and 40 from B is at A. With neither end in reach, P is within only if its unsnapped
        // angle does not pass B.
        double da = hypot(p->x - a->x, p->y - a->y), db = hypot(p->x - b->x, p->y - b->y);
        if (da < tol && (db >= tol || db > da))
            at_a = 1;
        else if (db < tol)
            at_b = 1;
        else {
            *code_p = a_raw <= s ? 1 : 0;
            return 0;
        }
    }
    if (at_a)
        *code_p = a->x >= c->x ? 3 : 2;
    else
        *code_p = b->x >= c->x ? 2 : 3;
    return 0;
}

/* Unit vector of (dx, dy), snapped to an axis when one part is within EPS. */
static int unit_dir(double dx, double dy, double *ux, double *uy)
{
    // A vector with both parts within EPS comes out as (0, 1) or (0, -1); the caller rules this
    // out by testing P against the segment's ends first.
    if (fabs(dx) <= EPS) {
        *ux = 0.0;
        *uy = dy >= 0.0 ? 1.0 : -1.0;
    } else if (fabs(dy) <= EPS) {
        *ux = dx >= 0.0 ? 1.0 : -1.0;
        *uy = 0.0;
    } else {
        double len = sqrt(dx * dx + dy * dy);
        TOV_ASSERT(!( (len) < 0.000001 && (len) > -0.000001 ), ERR_ARG);
        *ux = dx / len;
        *uy = dy / len;
    }
    return 0;
}

int mat__query_dpt_on_dseg(const dpt *p, const dseg *dseg, int *on_p)
{
    TOV_CHECK(TOV_PTR_OK(p) && TOV_PTR_OK(dseg) && TOV_PTR_OK(on_p),
              "((unsigned int)(dpt) > 1000) && ((unsigned int)(dseg) > 1000) && ((unsigned int)(on_p) > 1000)",
              ERR_ARG);
    *on_p = 0;
    if (near_pt(p, &dseg->ps) || near_pt(p, &dseg->pe)) {
        *on_p = 1;
        return 0;
    }
    double u1x, u1y, u2x, u2y;
    TOV_TRY(unit_dir(dseg->ps.x - p->x, dseg->ps.y - p->y, &u1x, &u1y));
    TOV_TRY(unit_dir(dseg->pe.x - p->x, dseg->pe.y - p->y, &u2x, &u2y));
    // P is between the ends when the directions to them are opposite, so d is -1. On (0,0)-(10,0),
    // P = (4,0) gives -1 and P = (12,0) gives 1. The tolerance is on the angle, about 0.0014
    // radians, so the sideways slack grows with length: about 3.5 units at the middle of a segment
    // 10000 long.
    double d = u1x * u2x + u1y * u2y;
    int parallel = fabs(d - 1.0) <= EPS || fabs(d + 1.0) <= EPS;
    if (parallel && d < -EPS && !near_pt(&dseg->ps, &dseg->pe))
        *on_p = 1;
    return 0;
}

int mat__query_in_arc_extent(double angle, double start, double sweep)
{
    // Only one full turn is added, so angle and start must differ by less than 2 pi.
    double e = angle - start;
    if (e < 0.0)
        e += TWO_PI;
    // Written as a sum and a difference so that an angle given as start + sweep goes through the
    // same rounding as e and compares equal at the far end.
    double f = (start + sweep) - start;
    if (f < 0.0)
        f += TWO_PI;
    // Measures both turns backwards. With start 0 and sweep -1, angle -0.5 gives e = -0.5 and f =
    // -1 and is inside; angle 0.5 gives e of about -5.78 and is outside.
    if (sweep < 0.0) {
        e -= TWO_PI;
        f -= TWO_PI;
    }
    return fabs(e) <= fabs(f);
}

int mat__query_angdist_pt2curveps(const point *p, const mat_curve *curve, const double *start_angle, double *dist)
{
    TOV_CHECK(TOV_PTR_OK(p) && TOV_PTR_OK(curve) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(curve) > 1000) && ((unsigned int)(dist) > 1000)",
              ERR_ARG);
    double s;
    // A given start angle saves one atan2 when many points are measured against the same curve; it
    // is taken unchecked.
    if (TOV_PTR_OK(start_angle)) {
        s = *start_angle;
    } else {
        double dy = (double)curve->ps.y - curve->pc.y, dx = (double)curve->ps.x - curve->pc.x;
        TOV_ASSERT(dy != 0. || dx != 0., ERR_ARG);
        s = atan2(dy, dx);
    }
    double dy = (double)p->y - curve->pc.y, dx = (double)p->x - curve->pc.x;
    TOV_ASSERT(dy != 0. || dx != 0., ERR_ARG);
    double pa = atan2(dy, dx);
    if (fabs(s - pa) <= EPS) {
        *dist = 0.0;
        return 0;
    }
    // The difference is shifted to be positive for a counterclockwise curve and negative for a
    // clockwise one. From s = 0 to pa = pi / 2 the result is pi / 2 counterclockwise and 3 pi / 2
    // clockwise.
    double a = pa - s;
    int cw = MAT_CURVE_GET_CW(curve->flags);
    if (s > pa + EPS && !cw)
        a += TWO_PI;
    else if (s <= pa + EPS && cw)
        a -= TWO_PI;
    *dist = a > 0.0 ? a : -a;
    return 0;
}

// The arc's middle stands r (1 - cos(h)) off its chord, h being half the sweep, which is solved
// here for h. Diameter 100 and distance 50 give acos(0) and a sweep of pi, the half circle; a
// distance equal to the diameter gives the full turn.
int mat__query_delta_to_chord_angle(int dist_from_arc, double diameter, double *angle_p)
{
    TOV_CHECK_PTR(angle_p, ERR_ARG);
    TOV_ASSERT(diameter > 0 && dist_from_arc >= 0, ERR_ARG);
    /* Beyond the diameter the cosine would leave [-1, 1]. */
    TOV_ASSERT(dist_from_arc <= diameter, ERR_ARG);
    *angle_p = 2.0 * acos(1.0 - 2.0 * (double)dist_from_arc / diameter);
    return 0;
}

// Unlike the integer form, this one refuses a distance equal to the diameter, or less than 1e-6
// below it.
int mat__query_delta_to_chord_angle_double(double dist_from_arc, double diameter, double *angle_p)
{
    TOV_CHECK_PTR(angle_p, ERR_ARG);
    if (!(( (diameter) > (0) + 0.000001 ) && ( (dist_from_arc) >= (0) - 0.000001 ) &&
          ( (dist_from_arc) < (diameter) - 0.000001 ))) {
        tov__log_assert_quiet("( (diameter) > (0) + 0.000001 ) && ( (dist_from_arc) >= (0) - 0.000001 ) && "
                              "( (dist_from_arc) < (diameter) - 0.000001 )",
                              __FILE__, __LINE__);
        return ERR_ARG;
    }
    double c = 1.0 - 2.0 * dist_from_arc / diameter;
    // acos of a value above 1 would be NaN.
    if (c > 1.0) /* dist_from_arc in [-1e-6, 0) */
        c = 1.0;
    *angle_p = 2.0 * acos(c);
    return 0;
}

int mat__query_seg_type(const mat_seg *seg, int *type)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(type), "((unsigned int)(seg) > 1000) && ((unsigned int)(type) > 1000)",
              ERR_ARG);
    *type = (seg->ps.y != seg->pe.y) + 2 * (seg->ps.x != seg->pe.x);
    return 0;
}

int mat__query_line_type(const mat_line *line, int *type)
{
    TOV_CHECK(TOV_PTR_OK(line) && TOV_PTR_OK(type),
              "((unsigned int)(line) > 1000) && ((unsigned int)(type) > 1000)", ERR_ARG);
    *type = (line->seg.ps.y != line->seg.pe.y) + 2 * (line->seg.ps.x != line->seg.pe.x);
    return 0;
}

// Both flags are reduced to 0 or 1 before they are compared, so two set flags match whatever bit
// values the macros yield.
int mat__query_curve_type(const mat_curve *curve, const mat_cont_struc *poly, int *type)
{
    TOV_CHECK(TOV_PTR_OK(curve) && TOV_PTR_OK(type) && TOV_PTR_OK(poly),
              "((unsigned int)(curve) > 1000) && ((unsigned int)(type) > 1000) && ((unsigned int)(poly) > 1000)",
              ERR_ARG);
    *type = (MAT_CURVE_GET_CW(curve->flags) ? 1 : 0) == (MAT_POLY_GET_ISLAND(poly) ? 1 : 0);
    return 0;
}

int mat_query_square_line_width(const mat_line *line, int *width_p)
{
    TOV_CHECK(TOV_PTR_OK(line) && TOV_PTR_OK(width_p) && MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE,
              "((unsigned int)(line) > 1000) && ((unsigned int)(width_p) > 1000) && line->w.cap == 1", ERR_ARG);
    *width_p = MAT_W_GET_R(line->w);
    return 0;
}

/* An angle brought once into [0, 2pi), in clock units. */
static double once_to_clock(double t)
{
    // One correction is enough because the callers pass an atan2 result moved by a quarter turn,
    // which stays within 3 pi / 2 of zero.
    if (t < 0.0)
        t += TWO_PI;
    else if (t >= TWO_PI)
        t -= TWO_PI;
    return t * CLOCK_PER_RAD;
}

int mat__query_edge_dir_clock(int type, double psx, double psy, double pex, double pey, double pcx, double pcy,
                              int cw, double *dir_start, double *dir_end)
{
    TOV_CHECK(TOV_PTR_OK(dir_start) && TOV_PTR_OK(dir_end),
              "((unsigned int)(dir_start) > 1000) && ((unsigned int)(dir_end) > 1000)", ERR_ARG);
    if (type == MAT_CONT_TYPE_SEG) {
        double dx = pex - psx, dy = pey - psy;
        TOV_ASSERT(dx != 0 || dy != 0, ERR_ARG);
        // The swapped arguments make 0 point to 12 o'clock. An edge running to +x gives pi / 2,
        // which becomes 3.
        double t = atan2(dx, dy); /* measured from +y toward +x */
        if (t < 0.0)
            t += TWO_PI;
        t *= CLOCK_PER_RAD;
        // Rounding can lift an angle just below a full turn to 12, which must read as 0 to stay in
        // [0, 12).
        if (t >= 12.0)
            t = 0.0;
        double e = t + 6.0;
        if (e >= 12.0)
            e -= 12.0;
        *dir_start = t;
        *dir_end = e;
        return 0;
    }
    if (type == MAT_CONT_TYPE_CURVE) {
        double dx = psx - pcx, dy = psy - pcy;
        TOV_ASSERT(dx != 0 || dy != 0, ERR_ARG);
        // The direction of travel is a quarter turn from the radius. A clockwise arc starting at
        // the top has radius angle 0 and leaves toward 3; if it ends at 3 o'clock, going backwards
        // from there points to 0, hence the opposite sign below.
        double s = atan2(dx, dy) + (cw ? HALF_PI : -HALF_PI);
        dx = pex - pcx;
        dy = pey - pcy;
        TOV_ASSERT(dx != 0 || dy != 0, ERR_ARG);
        double e = atan2(dx, dy) + (cw ? -HALF_PI : HALF_PI);
        *dir_start = once_to_clock(s);
        *dir_end = once_to_clock(e);
        return 0;
    }
    // The condition is false for each value, so an edge type other than segment or arc ends here
    // with the error status.
    TOV_ASSERT(type != type, ERR_ARG);
    return ERR_ARG; /* not reached */
}

int mat__query_point_extr(const point *point1, const point *point2, const ext_struc *ext_struc,
                          point *new_point_p)
{
    TOV_CHECK_PTR(point1, ERR_ARG);
    TOV_CHECK_PTR(point2, ERR_ARG);
    TOV_CHECK_PTR(ext_struc, ERR_ARG);
    TOV_CHECK_PTR(new_point_p, ERR_ARG);
    TOV_CHECK(ext_struc->npoint == 1 || ext_struc->npoint == 2, "ext_struc->npoint != ext_struc->npoint", ERR_ARG);
    int type = ext_struc->type, dir = ext_struc->dir;
    TOV_ASSERT(type == 0 || type == 1, ERR_ARG);
    TOV_ASSERT(dir == 0 || dir == 1, ERR_ARG);

    // b is the point that gets moved and t the one that gives the direction.
    const point *b = ext_struc->npoint == 1 ? point1 : point2;
    const point *t = ext_struc->npoint == 1 ? point2 : point1;
    long long dx = (long long)t->x - b->x, dy = (long long)t->y - b->y;

    if (dx == 0 || dy == 0) {
        /* Axis-parallel (or no) direction: exact; equal points go along y. */
        int along_y = dx == 0;
        long long delta = along_y ? dy : dx;
        long long d = type == 0 ? (delta < 0 ? -(long long)ext_struc->dist : (long long)ext_struc->dist)
                                : (long long)mat_trunc((double)delta * ext_struc->ratio);
        if (dir == 1)
            d = -d;
        new_point_p->x = along_y ? b->x : mat_clamp(b->x + d);
        new_point_p->y = along_y ? mat_clamp(b->y + d) : b->y;
        return 0;
    }
    double len = sqrt((double)dx * (double)dx + (double)dy * (double)dy);
    // dist and ratio share storage, so only the member that type selects is read. A ratio is
    // turned into a whole distance first: from (0,0) toward (30,40) at 0.25, 12.5 becomes 12 and
    // the point is (7.2, 9.6), stored as (7, 9).
    double d = type == 0 ? (double)ext_struc->dist : (double)mat_trunc(len * ext_struc->ratio);
    if (dir == 1)
        d = -d;
    new_point_p->x = mat_trunc((double)b->x + d * (double)dx / len);
    new_point_p->y = mat_trunc((double)b->y + d * (double)dy / len);
    return 0;
}
