/*
 * mat_sliver_eval.cpp -- the perimeter test of a candidate within one
 * polygon: the way along the outline between the candidate's two ends must
 * be long against the gap, and for a neck the outline between them must
 * span the gap.
 */
#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/path/mat_sliver_int.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"

// Rules on one candidate segment between two edges of a polygon outline: the verdict goes to an
// output flag and the return value reports errors. The way starts from the stored distance between
// the two edges and grows by the portion of either edge that lies on it, which depends on where
// the candidate touches. The part or stub built for that portion is handed back as the edge's
// record. In holes, parallel edges may have the candidate moved to the middle of their overlap; in
// neck mode the edges in between are projected onto the candidate and their shadows summed.
static const double EVAL_PI = 3.14159265358979323846;

static double dpt_dist(const dpt &a, const dpt &b)
{
    return hypot(a.x - b.x, a.y - b.y);
}

static dpt dpt_of(const point &p)
{
    dpt d = {(double)p.x, (double)p.y};
    return d;
}

/* Fills limits and, for a segment, the integer ends of a dedge built here. */
static void dedge_finish(dedge *e)
{
    const dshape &s = e->shape;
    // The ends are read through the segment view before the type is known, which relies on
    // segments and arcs both beginning with ps and pe. Other functions here lean on the same
    // layout.
    double x1 = s.s.seg.ps.x, y1 = s.s.seg.ps.y, x2 = s.s.seg.pe.x, y2 = s.s.seg.pe.y;
    if (s.type == MAT_SHAPE_SEG) {
        mat_seg seg;
        seg.ps.x = mat_round(x1);
        seg.ps.y = mat_round(y1);
        seg.pe.x = mat_round(x2);
        seg.pe.y = mat_round(y2);
        // A segment has no centre, so its rounded ends are kept in the storage that begins at the
        // arc's pc. On a segment those bytes are integers, so pc must not be read without checking
        // the type.
        memcpy(&e->shape.s.curve.pc, &seg, sizeof seg);
        e->limits.x_min = seg.ps.x < seg.pe.x ? seg.ps.x : seg.pe.x;
        e->limits.x_max = seg.ps.x < seg.pe.x ? seg.pe.x : seg.ps.x;
        e->limits.y_min = seg.ps.y < seg.pe.y ? seg.ps.y : seg.pe.y;
        e->limits.y_max = seg.ps.y < seg.pe.y ? seg.pe.y : seg.ps.y;
    } else {
        // The box is that of the whole circle, not of the arc's own extent, so it may be larger
        // than needed but covers any part of the arc.
        double r = dpt_dist(s.s.curve.ps, s.s.curve.pc);
        e->limits.x_min = mat_round(s.s.curve.pc.x - r);
        e->limits.x_max = mat_round(s.s.curve.pc.x + r);
        e->limits.y_min = mat_round(s.s.curve.pc.y - r);
        e->limits.y_max = mat_round(s.s.curve.pc.y + r);
    }
}

// Sets code to 1 when the candidate has an end near the edge's start, 2 near its end, 3 when it
// meets the edge elsewhere, and 0 when they do not touch. With code 0 pt is left unwritten, so
// callers must look at the code before using it.
int mat_sliver_touch_edge(const dseg *seg, const dedge *edge, int *code, dpt *pt)
{
    TOV_CHECK_PTR(seg, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(edge, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(code, MAT_SLIVER_ERR);
    TOV_ASSERT(edge->shape.type == MAT_SHAPE_SEG || edge->shape.type == MAT_SHAPE_CURVE, MAT_SLIVER_ERR);
    *code = 0;
    double len = dpt_dist(seg->ps, seg->pe);
    // A candidate shorter than one unit has no usable direction and would spoil the division by
    // len below; it counts as not touching.
    if (len < 1.0)
        return 0;
    const dpt &es = edge->shape.s.seg.ps, &ee = edge->shape.s.seg.pe;
    // Ends are tested before any crossing, and the start before the end, so an edge short enough
    // to have both ends in reach reports 1.
    if (dpt_dist(seg->ps, es) <= 9.999999 || dpt_dist(seg->pe, es) <= 9.999999) {
        *code = 1;
        if (pt)
            *pt = es;
        return 0;
    }
    if (dpt_dist(seg->ps, ee) <= 9.999999 || dpt_dist(seg->pe, ee) <= 9.999999) {
        *code = 2;
        if (pt)
            *pt = ee;
        return 0;
    }
    double ux = (seg->pe.x - seg->ps.x) / len, uy = (seg->pe.y - seg->ps.y) / len;
    dseg longer;
    // Stretching by 10 units at both ends lets a candidate that stops just short of the edge,
    // through rounding for instance, still cross it.
    longer.ps.x = seg->ps.x - 10.0 * ux;
    longer.ps.y = seg->ps.y - 10.0 * uy;
    longer.pe.x = seg->pe.x + 10.0 * ux;
    longer.pe.y = seg->pe.y + 10.0 * uy;
    ip pts;
    memset(&pts, 0, sizeof pts);
    TOV_TRY(mat__int_construct(&pts, 4));
    int status;
    if (edge->shape.type == MAT_SHAPE_SEG)
        status = mat__int_dseg2dseg(&longer, &edge->shape.s.seg, &pts, 0);
    else
        status = mat__int_dseg2dcurve(&longer, &edge->shape.s.curve, &pts, 0);
    if (status == 0 && pts.num > 0) {
        *code = 3;
        if (pt)
            *pt = TOV_PTR_OK(pts.dpt) ? pts.dpt[0] : dpt_of(pts.pt[0]);
    }
    // The point was copied out above, so the list can be released before the status is returned,
    // on failure as well.
    mat__int_destruct(&pts);
    return TOV_TRACED(status);
}

// Cuts the edge at p: a nonzero flag keeps the stretch from the start to p, zero the stretch from
// p to the end. The exact length goes to len, while part->len holds it rounded to an integer.
int mat_sliver_edge_part(const dedge *edge, const dpt *p, int flag, dedge *part, double *len)
{
    TOV_CHECK_PTR(edge, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(part, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(len, MAT_SLIVER_ERR);
    *part = *edge;
    if (flag)
        part->shape.s.seg.pe = *p;
    else
        part->shape.s.seg.ps = *p;
    if (edge->shape.type == MAT_SHAPE_SEG) {
        *len = dpt_dist(part->shape.s.seg.ps, part->shape.s.seg.pe);
    } else {
        // An arc's piece gets its share of the stored length by sweep: with length 3000, a whole
        // sweep of 180 degrees and a piece of 45, it is 3000 * 45 / 180 = 750. A piece not clearly
        // smaller than the whole takes the full length, and so does an edge without sweep, which
        // avoids dividing by zero.
        dcurve whole = edge->shape.s.curve, piece = part->shape.s.curve;
        double w, ang, sweep_whole, sweep_part;
        TOV_TRY(mat__trans_dcurve_representation(0, &whole, &w, &ang, &sweep_whole));
        TOV_TRY(mat__trans_dcurve_representation(0, &piece, &w, &ang, &sweep_part));
        double a = fabs(sweep_whole), b = fabs(sweep_part);
        if (b >= a - 1e-6 || a <= 0.0)
            *len = edge->len;
        else
            *len = edge->len * b / a;
    }
    part->len = (int)(*len + 0.5);
    // Limits and integer ends were copied from the uncut edge, so they must be rebuilt after the
    // end has moved.
    dedge_finish(part);
    return 0;
}

/* Unit tangent of an edge at its start (end 1) or end (end 2), in the
 * edge's direction; false when it has none. */
static bool edge_tangent(const dedge *edge, int end, double *tx, double *ty)
{
    const dshape &s = edge->shape;
    if (s.type == MAT_SHAPE_SEG) {
        double l = dpt_dist(s.s.seg.ps, s.s.seg.pe);
        if (l < 1.0)
            return false;
        *tx = (s.s.seg.pe.x - s.s.seg.ps.x) / l;
        *ty = (s.s.seg.pe.y - s.s.seg.ps.y) / l;
        return true;
    }
    const dpt &p = end == 1 ? s.s.curve.ps : s.s.curve.pe;
    double r = dpt_dist(p, s.s.curve.pc);
    if (r < 1.0)
        return false;
    // The unit radius (1, 0), at the rightmost point of a circle, gives the tangent (0, 1)
    // counter-clockwise and (0, -1) clockwise.
    double rx = (p.x - s.s.curve.pc.x) / r, ry = (p.y - s.s.curve.pc.y) / r;
    /* counter-clockwise: the radius turned a quarter to the left */
    if (MAT_CURVE_GET_CW(s.s.curve.flags)) {
        *tx = ry;
        *ty = -rx;
    } else {
        *tx = -ry;
        *ty = rx;
    }
    return true;
}

// Builds a 20 unit segment standing in for an edge that the way merely touches at one end. It lies
// on the edge's side of that point and keeps the edge's direction: for end 1 it begins there, for
// end 2 it finishes there. Without a tangent both its ends coincide and its length is 0.
int mat_sliver_edge_stub(const dedge *edge, int end, dedge *stub)
{
    TOV_CHECK_PTR(edge, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(stub, MAT_SLIVER_ERR);
    TOV_ASSERT(end == 1 || end == 2, MAT_SLIVER_ERR);
    memset(stub, 0, sizeof *stub);
    stub->shape.type = MAT_SHAPE_SEG;
    const dpt at = end == 1 ? edge->shape.s.seg.ps : edge->shape.s.seg.pe;
    double tx = 0, ty = 0;
    bool has = edge->len >= 1 && edge_tangent(edge, end, &tx, &ty);
    if (end == 1) {
        stub->shape.s.seg.ps = at;
        stub->shape.s.seg.pe.x = at.x + (has ? 20.0 * tx : 0.0);
        stub->shape.s.seg.pe.y = at.y + (has ? 20.0 * ty : 0.0);
    } else {
        stub->shape.s.seg.pe = at;
        stub->shape.s.seg.ps.x = at.x - (has ? 20.0 * tx : 0.0);
        stub->shape.s.seg.ps.y = at.y - (has ? 20.0 * ty : 0.0);
    }
    stub->len = has ? 20 : 0;
    dedge_finish(stub);
    return 0;
}

/* The nearest point of seg to p. */
static int project(const dpt &p, const shape &seg, point *foot)
{
    shape pt;
    memset(&pt, 0, sizeof pt);
    pt.type = MAT_SHAPE_POINT;
    pt.s.point.x = mat_round(p.x);
    pt.s.point.y = mat_round(p.y);
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = INT_MAX;
    TOV_TRY(mat__dist(&pt, &seg, &d, DIST_MODE_FULL_BOUND));
    *foot = d.pe;
    return 0;
}

// The shadow is the largest distance between the feet of the edge's points on the candidate. Feet
// stay within the candidate: for one from (0, 0) to (100, 0), an edge from (-50, 30) to (60, 30)
// has feet at x = 0 and 60, so its shadow is 60.
int mat_sliver_edge_shadow(const dedge *edge, const mat_seg *cand, double *shadow)
{
    TOV_CHECK_PTR(edge, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(cand, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(shadow, MAT_SLIVER_ERR);
    // A candidate without length has no direction to project on, and cl below would be a zero or
    // tiny divisor, so a large fixed shadow is returned instead.
    if (dpt_dist(dpt_of(cand->ps), dpt_of(cand->pe)) < 1.0) {
        *shadow = 10160000.0;
        return 0;
    }
    // Room for two ends and six extremes; adding further extremes means enlarging both this array
    // and feet.
    dpt pts[8];
    int n = 0;
    pts[n++] = edge->shape.s.seg.ps;
    pts[n++] = edge->shape.s.seg.pe;
    if (edge->shape.type == MAT_SHAPE_CURVE) {
        const dcurve &c = edge->shape.s.curve;
        double r = dpt_dist(c.ps, c.pc);
        /* The axis extremes, and the extremes along the candidate, which
         * bound the arc's shadow on a candidate of any direction. */
        const double cl = dpt_dist(dpt_of(cand->ps), dpt_of(cand->pe));
        const double ux = ((double)cand->pe.x - cand->ps.x) / cl, uy = ((double)cand->pe.y - cand->ps.y) / cl;
        const dpt extremes[6] = {{c.pc.x + r, c.pc.y},           {c.pc.x, c.pc.y + r},
                                 {c.pc.x - r, c.pc.y},           {c.pc.x, c.pc.y - r},
                                 {c.pc.x + r * ux, c.pc.y + r * uy}, {c.pc.x - r * ux, c.pc.y - r * uy}};
        for (const dpt &e : extremes) {
            int code = 0;
            // Extremes of the full circle count only when they lie on the arc itself, otherwise a
            // short arc would cast the shadow of its whole circle.
            TOV_TRY(mat__query_dpt_in_dcurve(&e, &c, &code));
            if (code != 0)
                pts[n++] = e;
        }
    }
    shape seg;
    memset(&seg, 0, sizeof seg);
    seg.type = MAT_SHAPE_SEG;
    seg.s.seg = *cand;
    point feet[8];
    for (int i = 0; i < n; i++)
        TOV_TRY(project(pts[i], seg, &feet[i]));
    double best = 0.0;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            double d = dpt_dist(dpt_of(feet[i]), dpt_of(feet[j]));
            if (d > best)
                best = d;
        }
    *shadow = best;
    return 0;
}

/* The angle of the vector (dx, dy) in [0, 2pi). */
static double dir_angle(double dx, double dy)
{
    double a = atan2(dy, dx);
    if (a < 0)
        a += 2.0 * EVAL_PI;
    // A tiny negative angle plus 2pi can round to exactly 2pi, which this brings back to 0 to keep
    // the upper bound open.
    if (a >= 2.0 * EVAL_PI)
        a -= 2.0 * EVAL_PI;
    return a;
}

/* pf for two directions: 1 parallel within 0.005, 2 within 10 degrees,
 * else 0. */
static int parallel_class(double a1, double a2)
{
    // Differences near half a turn count as parallel, since facing edges of an outline run
    // opposite ways, and those near a full turn cover the wrap at 0. So 2 and 355 degrees differ
    // by 353 and give class 2, as do 5 and 180, which differ by 175.
    double d = fabs(a1 - a2);
    if (d <= 0.005 || d > 2.0 * EVAL_PI - 0.005 || (d > EVAL_PI - 0.005 && d <= EVAL_PI + 0.005))
        return 1;
    double deg = d * 180.0 / EVAL_PI;
    if (deg <= 10.0 || deg > 350.0 || (deg > 170.0 && deg < 190.0))
        return 2;
    return 0;
}

static point mid_toward_zero(const point &a, const point &b)
{
    point m;
    // The sum is formed in 64 bits because two large coordinates could overflow an int. Division
    // drops the fraction: -3 and 0 give -1, 3 and 0 give 1.
    m.x = (int)(((long long)a.x + b.x) / 2);
    m.y = (int)(((long long)a.y + b.y) / 2);
    return m;
}

/* Direction of an edge at a point: a segment's own, an arc's tangent. */
static double edge_dir_at(const dedge *e, const dpt &p)
{
    const dshape &s = e->shape;
    if (s.type == MAT_SHAPE_SEG)
        return dir_angle(s.s.seg.ps.x - s.s.seg.pe.x, s.s.seg.ps.y - s.s.seg.pe.y);
    // The arc's own direction is ignored here, which is harmless because parallel_class treats
    // opposite directions alike.
    double ra = atan2(p.y - s.s.curve.pc.y, p.x - s.s.curve.pc.x);
    return dir_angle(cos(ra + EVAL_PI / 2), sin(ra + EVAL_PI / 2));
}

/* An arc as a shape of integer points. */
static shape arc_shape(const dcurve &c)
{
    shape ss;
    memset(&ss, 0, sizeof ss);
    ss.type = MAT_SHAPE_CURVE;
    ss.s.curve.ps.x = mat_round(c.ps.x);
    ss.s.curve.ps.y = mat_round(c.ps.y);
    ss.s.curve.pe.x = mat_round(c.pe.x);
    ss.s.curve.pe.y = mat_round(c.pe.y);
    ss.s.curve.pc.x = mat_round(c.pc.x);
    ss.s.curve.pc.y = mat_round(c.pc.y);
    ss.s.curve.flags = c.flags & MAT_CURVE_CW_BIT;
    return ss;
}

/* Angles measured along an arc from its start in its own direction, so
 * that angles on either side of the x axis average to a direction on the
 * arc, not across it. */
struct arc_param {
    double a0, dir, sweep;
    explicit arc_param(const dcurve &c)
    {
        a0 = atan2(c.ps.y - c.pc.y, c.ps.x - c.pc.x);
        dir = MAT_CURVE_GET_CW(c.flags) ? -1.0 : 1.0;
        // offset_raw reads a0 and dir, so both must be set before the sweep is computed.
        sweep = offset_raw(atan2(c.pe.y - c.pc.y, c.pe.x - c.pc.x));
        // Coinciding start and end are taken as a full circle, not as an empty arc.
        if (sweep <= 1e-12)
            sweep = 2.0 * EVAL_PI;
    }
    double offset_raw(double a) const
    {
        double t = fmod((a - a0) * dir, 2.0 * EVAL_PI);
        return t < 0 ? t + 2.0 * EVAL_PI : t;
    }
    /* The offset of angle a, taken on the side of the arc it lies nearer. */
    double offset(double a) const
    {
        double t = offset_raw(a);
        // The part of the circle outside the arc is split in half: offsets nearer the end stay
        // above sweep, those nearer the start turn negative. With a sweep of 90 degrees the split
        // is at 225, so 100 stays 100 and 350 becomes -10.
        if (t > sweep + (2.0 * EVAL_PI - sweep) / 2.0)
            t -= 2.0 * EVAL_PI;
        return t;
    }
    // Turns an offset back into an angle. On a counter-clockwise arc starting at 350 degrees, feet
    // at 350 and 10 have offsets 0 and 20; their mean 10 gives 360, which is direction 0, where a
    // plain mean would give 180. The result may leave 0..2pi, so use it through sin and cos.
    double angle(double t) const { return a0 + dir * t; }
};

/* Two opposite arcs about one centre: the feet of each arc's ends on the
 * other give four angles; a ray from each centre at their mean meets its
 * arc once, and the two crossings join across the middle of the overlap. */
static int arc_arc_alt(const dedge *e1, const dedge *e2, int *pf, mat_seg *alt)
{
    const dcurve *c[2] = {&e1->shape.s.curve, &e2->shape.s.curve};
    // All four angles are measured along the first arc, including those seen from the second arc's
    // centre. That works because the caller admits only centres at most 10 units apart.
    const arc_param along(*c[0]);
    double sum = 0.0;
    for (int k = 0; k < 2; k++) {
        const dcurve &self = *c[k], &other = *c[1 - k];
        const shape ss = arc_shape(self);
        const dpt ends[2] = {other.ps, other.pe};
        for (const dpt &e : ends) {
            point foot;
            TOV_TRY(project(e, ss, &foot));
            // Close to the centre a small shift of the foot swings its angle widely, so no mean is
            // formed and the edges count as not parallel.
            if (dpt_dist(dpt_of(foot), self.pc) < 1016.0) {
                *pf = 0;
                return 0;
            }
            sum += along.offset(atan2(foot.y - self.pc.y, foot.x - self.pc.x));
        }
    }
    const double a = along.angle(sum / 4.0);
    point cross[2];
    for (int k = 0; k < 2; k++) {
        const dcurve &self = *c[k];
        // The extra 100 units carry the ray past the arc, so rounding of the radius cannot leave
        // it short.
        double r = dpt_dist(self.ps, self.pc) + 100.0;
        dseg ray = {self.pc, {self.pc.x + r * cos(a), self.pc.y + r * sin(a)}};
        ip pts;
        memset(&pts, 0, sizeof pts);
        TOV_TRY(mat__int_construct(&pts, 4));
        int status = mat__int_dseg2dcurve(&ray, &self, &pts, 0);
        int num = pts.num;
        if (status == 0 && num == 1)
            cross[k] = TOV_PTR_OK(pts.dpt) ? point{mat_round(pts.dpt[0].x), mat_round(pts.dpt[0].y)} : pts.pt[0];
        // Release comes before the status check, which would otherwise leave the function with the
        // list still held.
        mat__int_destruct(&pts);
        TOV_TRY(status);
        if (num != 1) {
            *pf = 0;
            return 0;
        }
    }
    // alt starts on e1 and ends on e2; the evaluation relies on that order when it cuts the two
    // edges at these points.
    alt->ps = cross[0];
    alt->pe = cross[1];
    *pf = 1;
    return 0;
}

// Sets pf to 0 for edges that are too small or not parallel, 2 for nearly parallel ones or those
// without a replacement, and 1 when alt holds a better placed candidate. alt has meaning only with
// pf 1.
int mat_sliver_parallel_edges(const dedge *e1, const dedge *e2, const mat_seg *cand, int *pf, mat_seg *alt)
{
    TOV_CHECK_PTR(e1, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(e2, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(cand, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(pf, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(alt, MAT_SLIVER_ERR);
    *pf = 0;
    const dedge *e[2] = {e1, e2};
    for (const dedge *x : e) {
        // Size is the length of a segment but the radius of an arc, so a short piece of a large
        // arc still qualifies.
        double size = x->shape.type == MAT_SHAPE_SEG ? dpt_dist(x->shape.s.seg.ps, x->shape.s.seg.pe)
                                                     : dpt_dist(x->shape.s.curve.ps, x->shape.s.curve.pc);
        if (size < 1016.0)
            return 0;
    }
    if (e1->shape.type == MAT_SHAPE_SEG && e2->shape.type == MAT_SHAPE_SEG) {
        const dseg &s1 = e1->shape.s.seg, &s2 = e2->shape.s.seg;
        int cls = parallel_class(dir_angle(s1.ps.x - s1.pe.x, s1.ps.y - s1.pe.y),
                                 dir_angle(s2.ps.x - s2.pe.x, s2.ps.y - s2.pe.y));
        if (cls != 1) {
            *pf = cls;
            return 0;
        }
        shape seg1, seg2;
        TOV_TRY(mat__dipoly_edge2shape(e1, &seg1));
        TOV_TRY(mat__dipoly_edge2shape(e2, &seg2));
        point f[4];
        // Feet are held within the other edge, so their middles fall on the overlap. With s1 from
        // (0, 0) to (4000, 0) and s2 from (6000, 300) to (2000, 300), the feet on s1 are at x =
        // 4000 and 2000 and those on s2 at 2000 and 4000; alt joins (3000, 0) and (3000, 300).
        TOV_TRY(project(s2.ps, seg1, &f[0]));
        TOV_TRY(project(s2.pe, seg1, &f[1]));
        TOV_TRY(project(s1.ps, seg2, &f[2]));
        TOV_TRY(project(s1.pe, seg2, &f[3]));
        alt->ps = mid_toward_zero(f[0], f[1]);
        alt->pe = mid_toward_zero(f[2], f[3]);
        *pf = 1;
        return 0;
    }
    /* With an arc: directions at the candidate's ends. */
    dpt a = dpt_of(cand->ps), b = dpt_of(cand->pe);
    shape s1;
    TOV_TRY(mat__dipoly_edge2shape(e1, &s1));
    point fa;
    TOV_TRY(project(a, s1, &fa));
    dpt at1 = a, at2 = b;
    // The candidate may start on either edge. If its start is more than one unit off e1, the ends
    // are swapped so that each edge's direction is taken at its own end.
    if (dpt_dist(dpt_of(fa), a) > 1.0) {
        at1 = b;
        at2 = a;
    }
    int cls = parallel_class(edge_dir_at(e1, at1), edge_dir_at(e2, at2));
    if (cls != 1) {
        *pf = cls;
        return 0;
    }
    if (e1->shape.type == MAT_SHAPE_CURVE && e2->shape.type == MAT_SHAPE_CURVE &&
        MAT_CURVE_GET_CW(e1->shape.s.curve.flags) != MAT_CURVE_GET_CW(e2->shape.s.curve.flags) &&
        dpt_dist(e1->shape.s.curve.pc, e2->shape.s.curve.pc) <= 10.0)
        return arc_arc_alt(e1, e2, pf, alt);
    *pf = 2;
    return 0;
}

/* Edge i + step wrapped into 0..n-1. */
static int wrap(int i, int n)
{
    // The second modulo makes negative input valid: wrap(-1, 5) is (-1 + 5) % 5 = 4.
    return ((i % n) + n) % n;
}

// Rejection is a normal return of 0 with sliver_candidate at 0. The edge records and a nonzero key
// are written only on acceptance, whereas the shape may be replaced before the later tests run, so
// callers must go by the flag.
int mat_sliver_eval_candidate(shape *sliver_shape_p, int gap, int hole, int total, const sliver_param *param_p,
                              sliver_perim *sliver_perim, char *sliver_candidate, int *key_p, dedge *rec1_out,
                              dedge *rec2_out)
{
    TOV_CHECK_PTR(sliver_shape_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(sliver_candidate, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    *sliver_candidate = 0;
    if (key_p)
        *key_p = 0;
    if (!TOV_PTR_OK(sliver_perim) || sliver_perim->dir == 0 || sliver_shape_p->type != MAT_SHAPE_SEG)
        return 0;
    TOV_CHECK_PTR(sliver_perim->edge1, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(sliver_perim->edge2, MAT_SLIVER_ERR);
    TOV_ASSERT(sliver_perim->approx_perim_dist > 0, MAT_SLIVER_ERR);
    TOV_ASSERT(param_p->dist2sliver_min > 0, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(sliver_perim->dipoly, MAT_SLIVER_ERR);
    const dpoly *dp = sliver_perim->dipoly;
    const dedge *e1 = sliver_perim->edge1, *e2 = sliver_perim->edge2;
    const int dir = sliver_perim->dir;
    const bool necks = param_p->mode == MAT_SLIVER_FIND_BOTTLENECKS;
    const double g = gap;
    const double d2s = param_p->dist2sliver_min;
    const int mpd = param_p->min_perim_dist;

    int pf = 0;
    mat_seg alt;
    memset(&alt, 0, sizeof alt);
    if (hole && !necks)
        TOV_TRY(mat_sliver_parallel_edges(e1, e2, &sliver_shape_p->s.seg, &pf, &alt));

    double D = sliver_perim->approx_perim_dist;
    int n = dp->nedge;
    // Indices come from pointer subtraction, so both edges must be elements of this polygon's own
    // edge array and not copies.
    int i1 = (int)(e1 - dp->edge), i2 = (int)(e2 - dp->edge);
    TOV_ASSERT(i1 >= 0 && i1 < n && i2 >= 0 && i2 < n, MAT_SLIVER_ERR);
    int k = 0, first = 0;
    if (necks) {
        // Counts the edges on the way, both end edges included. With n = 10, i1 = 2 and i2 = 5,
        // direction 1 has 4 edges; direction 2 runs 5, 6, 7, 8, 9, 0, 1, 2, which is 10 - 4 + 2 =
        // 8. Fewer than 3 leaves nothing in between to span the gap.
        k = i2 - i1 + 1;
        if (dir == 2)
            k = n - k + 2;
        if (k < 3)
            return 0;
        first = dir == 1 ? i1 : i2;
    }

    dseg cand = {dpt_of(sliver_shape_p->s.seg.ps), dpt_of(sliver_shape_p->s.seg.pe)};
    dedge rec1, rec2;
    int c1 = 0, c2 = 0;
    dpt p1, p2;
    TOV_TRY(mat_sliver_touch_edge(&cand, e1, &c1, &p1));
    TOV_TRY(mat_sliver_touch_edge(&cand, e2, &c2, &p2));
    /* edge1: the way leaves at its end (dir 1) or arrives at its start (dir 2) */
    const int e1_far = dir == 1 ? 1 : 2, e1_near = dir == 1 ? 2 : 1;
    // A touch at the far end puts the whole edge on the way, so its full length counts. An edge
    // not touched adds nothing, and is not rejected yet because the parallel case below may still
    // supply touching ends.
    if (c1 == 0 || c1 == e1_far) {
        rec1 = *e1;
        if (c1 != 0)
            D += e1->len;
    } else if (c1 == 3) {
        double l;
        TOV_TRY(mat_sliver_edge_part(e1, &p1, dir == 1 ? 0 : 1, &rec1, &l));
        D += l;
    } else {
        (void)e1_near;
        // Touched where the way leaves it, edge1 adds no length and a stub represents it. For
        // necks its neighbour then becomes the end edge: with edges 2 to 5 in direction 1, k drops
        // to 3 and first moves to 3, leaving edge 4 to be measured.
        TOV_TRY(mat_sliver_edge_stub(e1, dir == 1 ? 2 : 1, &rec1));
        if (necks) {
            if (--k < 3)
                return 0;
            if (dir == 1)
                first = wrap(first + 1, n);
        }
    }
    /* edge2: the way arrives at its start (dir 1) or leaves at its end (dir 2) */
    const int e2_far = dir == 1 ? 2 : 1;
    if (c2 == 0 || c2 == e2_far) {
        rec2 = *e2;
        if (c2 != 0)
            D += e2->len;
    } else if (c2 == 3) {
        double l;
        TOV_TRY(mat_sliver_edge_part(e2, &p2, dir == 1 ? 1 : 0, &rec2, &l));
        D += l;
    } else {
        // Mirrors edge1. In direction 2 the way begins at edge2, so here it is that direction
        // which has to move first; in direction 1 the smaller k drops the edge from the tail.
        TOV_TRY(mat_sliver_edge_stub(e2, dir == 1 ? 1 : 2, &rec2));
        if (necks) {
            if (--k < 3)
                return 0;
            if (dir == 2)
                first = wrap(first + 1, n);
        }
    }

    if (pf == 1) {
        dpt a = dpt_of(alt.ps), b = dpt_of(alt.pe);
        dedge part1, part2;
        double l1, l2;
        TOV_TRY(mat_sliver_edge_part(e1, &a, dir == 1 ? 0 : 1, &part1, &l1));
        TOV_TRY(mat_sliver_edge_part(e2, &b, dir == 1 ? 1 : 0, &part2, &l2));
        // The distance is rebuilt from the stored value, since D already includes portions cut at
        // the old touch points.
        double Dp = sliver_perim->approx_perim_dist + l1 + l2;
        if (Dp >= mpd && (g < 2 || Dp / g >= d2s)) {
            sliver_shape_p->s.seg = alt;
            rec1 = part1;
            rec2 = part2;
            // The new ends lie on the edges by construction, so both count as inner touches and
            // pass the final touch test even if the original candidate missed an edge.
            c1 = c2 = 3;
            D = Dp;
        }
    }
    // When the way covers more than half of total, the remainder is the shorter way and must be
    // long enough too. With total 10000, D 9000, gap 200 and a required ratio of 10, the remainder
    // gives 1000 / 200 = 5 and the candidate is dropped.
    if (total > 0 && D > (double)(total / 2) && g > 1 && ((double)total - D) / g < d2s)
        return 0;
    // Gaps of 0 or 1 skip the ratio, which also avoids dividing by zero, and are held to the
    // minimum distance alone.
    if (D < mpd || (g > 1 && D / g < d2s)) {
        double D2 = dp->total_length - D;
        // A small outline of at most four edges with parallel or nearly parallel sides may pass on
        // the rest of its perimeter instead. pf stays 0 for necks, so they do not get this second
        // chance.
        bool other_way = pf != 0 && n <= 4 && D2 >= mpd && (g <= 1 || D2 / g >= d2s);
        if (!other_way)
            return 0;
    }
    if (necks) {
        // The two end edges meet the candidate itself and are left out. The loop advances idx
        // before measuring, so first is skipped, and it stops once the sum exceeds the gap.
        k -= 2;
        double sum = 0.0, last_shadow = 0.0;
        int idx = first;
        for (int i = 0; i < k && sum <= g; i++) {
            idx = wrap(idx + 1, n);
            TOV_TRY(mat_sliver_edge_shadow(&dp->edge[idx], &sliver_shape_p->s.seg, &last_shadow));
            sum += last_shadow;
        }
        if (sum < 0.95 * g)
            return 0;
        if (k == 1 && last_shadow < g) {
            // A single edge whose shadow falls slightly short must keep its ends away from the
            // candidate's ends, by the shortfall over sin 5 degrees. A gap of 10000 and a shadow
            // of 9600 give 400 / 0.0872, about 4590; small shortfalls are raised to 1016.
            double v = (g - last_shadow) / sin(5.0 * EVAL_PI / 180.0);
            if (v < 1016.0)
                v = 1016.0;
            const dedge &mid = dp->edge[idx];
            const dpt ends[2] = {mid.shape.s.seg.ps, mid.shape.s.seg.pe};
            for (const dpt &e : ends)
                if (dpt_dist(e, cand.ps) < v || dpt_dist(e, cand.pe) < v)
                    return 0;
        }
    }
    // Without a touch on both edges the measured way does not join the candidate's ends, so length
    // alone cannot qualify it.
    if (c1 == 0 || c2 == 0)
        return 0;
    *sliver_candidate = 1;
    if (key_p)
        *key_p = sliver_perim->key;
    if (rec1_out)
        *rec1_out = rec1;
    if (rec2_out)
        *rec2_out = rec2;
    return 0;
}
