/*
 * mat_dist_arc.cpp -- distances of stroked arcs.
 *
 * After the exact crossing test, the distance of the arc's axis to the
 * other shape tells apart the cases with a few comparisons: farther than
 * the half width (the pen circle at the nearest axis point answers),
 * nearer (one stroke inside the other: outlines or the ring contour), or
 * equal (a touch).
 */
#include "mat/query/mat_dist_arc.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_dist_cont.h"
#include "mat/query/mat_dist_line.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"

#define ERR_ARG MAT_DIST_ERR_ARG
#define ERR_DATA MAT_DIST_ERR_DATA
#define ERR_TRANS MAT_DIST_ERR_TRANS

#define PTR(p) "((unsigned int)(" p ") > 1000)"
#define AND " && "
#define PAIR_TEXT(a, b, pa, pb) PTR(a) AND PTR(b) AND PTR(pa) AND PTR(pb) AND PTR("dist")
#define OUT_FLAGS_TEXT PTR("intersect") AND PTR("inclusion")

// Starting value for the local records below. INT_MAX stands for a distance nobody has measured,
// so a record left unfilled cannot pass for a touch.
static const mat_dist k_unmeasured = {{0, 0}, {0, 0}, INT_MAX, 0, 0};

// The list, outlines and ring buffer in this record are refilled by each routine below. Results
// are copied out to the caller's pointers before a buffer is filled again.
static int work(mat_dist_work **w)
{
    TOV_TRY(mat_dist_work_get(w));
    return 0;
}

/* The first point of the work list, when the crossing test found one. */
static inline int touch_from(const ip *list, point *p1, point *p2, int *dist, int *intersect)
{
    // With an empty list the outputs stay as they were and the caller goes on measuring. A found
    // crossing is one shared point, so both nearest points get the same value and the order of the
    // two shapes does not matter.
    if (list->num <= 0)
        return 0;
    *p1 = *p2 = list->pt[0];
    *dist = 0;
    *intersect = 1;
    return 1;
}

// Same ends, centre and flags as the stroke but without its width. Points measured on this axis
// lie one half width away from the stroke's edge and have to be moved there, or compared with the
// half width, afterwards.
static inline mat_curve axis_of(const mat_arc *arc) { return mat_curve{arc->ps, arc->pe, arc->pc, arc->flags}; }

static inline int half_width(const mat_arc *arc) { return MAT_W_GET_R(arc->w); }

static mat_rect square_as_rect(const mat_square *s)
{
    // The sums are made in long long because a centre near the int limits plus r would overflow.
    // Sides are taken from the clamped corners, not from 2 * r, so the rectangle agrees with the
    // edges it really has. Centre (10, 20) with r 5 gives the corner (5, 15) and sides of 10.
    const int x0 = mat_clamp((long long)s->pc.x - s->r), y0 = mat_clamp((long long)s->pc.y - s->r);
    const int x1 = mat_clamp((long long)s->pc.x + s->r), y1 = mat_clamp((long long)s->pc.y + s->r);
    return mat_rect{{x0, y0}, mat_clamp((long long)x1 - x0), mat_clamp((long long)y1 - y0)};
}

/* The arc's outline in the first work outline and, when it has one, its
 * ring contour in the ring buffer (*is_cont). */
static int arc_shapes(mat_dist_work *w, const mat_arc *arc, bool *is_cont)
{
    // The outline has to be built first, since the ring contour is made from it. This overwrites
    // outline1; callers put the other shape into outline2. When *is_cont comes back false the ring
    // buffer must not be used and the outline stands for the arc.
    TOV_TRY(mat__trans_arc_outline(arc, &w->outline1));
    TOV_TRY(mat_dist_arc2cont(w->annulus, is_cont, &w->outline1, arc));
    return 0;
}

/* ------------------------------------------------------------------ */
/* stroke                                                              */
/* ------------------------------------------------------------------ */

int mat_dist_line2arc(const mat_line *line, const mat_arc *arc, struct point *p_on_line, struct point *p_on_arc,
                      int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(line) && TOV_PTR_OK(arc) && TOV_PTR_OK(p_on_line) && TOV_PTR_OK(p_on_arc) &&
                  TOV_PTR_OK(dist),
              PAIR_TEXT("line", "arc", "p_on_line", "p_on_arc"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion), OUT_FLAGS_TEXT, ERR_ARG);
    *intersect = 0;
    *inclusion = 0;
    mat_dist_work *w = nullptr;
    TOV_TRY(work(&w));
    // A square-capped line is not measured as a stroke: it is turned into a rectangle or a contour
    // first, and the round-pen reasoning further down does not apply to it.
    if (MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE) {
        mat_dist_pen pen;
        TOV_TRY(mat__trans_sqr_line_shape(line, &pen.s));
        TOV_CHECK(pen.s.type == MAT_SHAPE_RECT || pen.s.type == MAT_SHAPE_CONT, "shape.type != shape.type",
                  ERR_TRANS);
        // The rectangle takes the line's place as first shape, so points and inclusion come back
        // in the right order and are passed on unchanged.
        if (pen.s.type == MAT_SHAPE_RECT) {
            int st = mat_dist_rect2arc(&pen.s.s.rect, arc, p_on_line, p_on_arc, dist, intersect, inclusion);
            return TOV_TRACED(st);
        }
        bool is_cont = false;
        TOV_TRY(arc_shapes(w, arc, &is_cont));
        mat_dist res = k_unmeasured;
        // The arc goes in as the first shape here, so ps lies on the arc and pe on the line. The
        // inclusion is negated for the same reason: 1 (arc inside line) becomes -1, which in this
        // routine's order says shape2 lies inside shape1.
        if (is_cont)
            TOV_TRY(mat_dist_cont2cont(w->annulus, pen.s.s.cont, &res, DIST_MODE_FULL, 0));
        else
            TOV_TRY(mat_dist_outline2cont(&w->outline1, true, pen.s.s.cont, DIST_MODE_FULL, 0, &res));
        *p_on_arc = res.ps;
        *p_on_line = res.pe;
        *dist = res.dist;
        *intersect = res.intersect;
        *inclusion = -res.inclusion;
        return 0;
    }
    // Once this finds no crossing, the strokes are either apart or one lies wholly inside the
    // other. The tests below rely on that, because they judge a whole stroke by a single point.
    TOV_TRY(mat__int_line2arc(line, arc, &w->ip, 0));
    if (touch_from(&w->ip, p_on_line, p_on_arc, dist, intersect))
        return 0;
    const int r = MAT_W_GET_R(line->w), ra = half_width(arc);
    TOV_TRY(mat__trans_line_outline(line, &w->outline2));
    bool is_cont = false;
    TOV_TRY(arc_shapes(w, arc, &is_cont));
    if (is_cont) {
        mat_dist res = k_unmeasured;
        // Unlike the square-cap branch, the line is the first shape here and the inclusion needs
        // no change of sign.
        TOV_TRY(mat_dist_outline2cont(&w->outline2, r > 0, w->annulus, DIST_MODE_FULL, 0, &res));
        *p_on_line = res.ps;
        *p_on_arc = res.pe;
        *dist = res.dist;
        *inclusion = res.inclusion;
        // The record's own intersect is not copied, so a touch is derived from the distance.
        if (*dist == 0)
            *intersect = 1;
        return 0;
    }
    mat_dist res = k_unmeasured;
    // The gap between two outlines does not tell whether one stroke lies inside the other. The two
    // tests that follow settle it with the nearest points found here, arc first and line second.
    TOV_TRY(mat_dist_outline2outline(&w->outline1, &w->outline2, &res));
    *p_on_arc = res.ps;
    *p_on_line = res.pe;
    *dist = res.dist;
    if (*dist == 0) {
        *intersect = 1;
        return 0;
    }
    /* the width word without its cap bit: twice the arc's half width */
    const long long wa = 2LL * ra;
    // A line inside the arc's stroke has a gap smaller than the full stroke width, so anything
    // wider skips the test. With ra 5, wa is 10: a line of half width 3 and a gap of 2 is tested,
    // a gap of 12 is not. The line's nearest point then speaks for the whole line: a negative
    // distance puts it inside the stroke.
    if (r < wa && *dist < wa) {
        const point q = *p_on_line;
        TOV_TRY(mat_dist_pt2arc(arc, &q, p_on_arc, dist, inclusion));
        if (*dist < 0) {
            // The point is the first shape of that call and stands for the line, so the inclusion
            // already has the order line, arc.
            TOV_CHECK(*inclusion == MAT_DIST_INC_1_IN_2, "*inclusion == MAT_DIST_INC_1_IN_2", ERR_ARG);
            return 0;
        }
        if (*dist == 0) {
            *inclusion = 0;
            *intersect = 1;
            return 0;
        }
        *inclusion = 0;
    }
    // The reverse case, an arc inside a thicker line. Both tests can run for one pair: with r 7
    // and ra 5, 7 < 10 and 7 > 5 both hold, and the first returns early just for an inclusion or a
    // touch. Here p_on_arc is the point measured, and the distance from that call replaces the
    // outline gap even when it is positive.
    if (r > ra && *dist < r) {
        mat_dist pl = k_unmeasured;
        TOV_TRY(mat_dist_pt2line(p_on_arc, line, DIST_MODE_FULL, &pl));
        *p_on_line = pl.pe;
        *dist = pl.dist;
        if (*dist < 0) {
            *inclusion = MAT_DIST_INC_2_IN_1;
        } else if (*dist == 0) {
            *intersect = 1;
            *inclusion = 0;
        }
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* rectangle and square                                                */
/* ------------------------------------------------------------------ */

int mat_dist_rect2arc(const mat_rect *rect, const mat_arc *arc, struct point *p_on_rect, struct point *p_on_arc,
                      int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(rect) && TOV_PTR_OK(arc) && TOV_PTR_OK(p_on_rect) && TOV_PTR_OK(p_on_arc) &&
                  TOV_PTR_OK(dist),
              PAIR_TEXT("rect", "arc", "p_on_rect", "p_on_arc"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion), OUT_FLAGS_TEXT, ERR_ARG);
    // Zero sides are accepted, so a rectangle may shrink to a segment or a point. Negative sides
    // would break the containment test below, which expects pll to be the lower corner.
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_DATA);
    *intersect = 0;
    *inclusion = 0;
    mat_dist_work *w = nullptr;
    TOV_TRY(work(&w));
    TOV_TRY(mat__int_rect2arc(rect, arc, &w->ip, 0));
    if (touch_from(&w->ip, p_on_rect, p_on_arc, dist, intersect))
        return 0;
    bool is_cont = false;
    TOV_TRY(arc_shapes(w, arc, &is_cont));
    TOV_TRY(mat__trans_rect_outline(rect, &w->outline2));
    mat_dist res = k_unmeasured;
    if (is_cont) {
        // Crossings were ruled out above, so the contour is measured without looking for them
        // again. The rectangle is the first shape, which keeps points and inclusion in this
        // routine's order.
        TOV_TRY(mat_dist_outline2cont(&w->outline2, true, w->annulus, DIST_MODE_NON_INT, 0, &res));
        *p_on_rect = res.ps;
        *p_on_arc = res.pe;
        *dist = res.dist;
        *inclusion = res.inclusion;
        return 0;
    }
    TOV_TRY(mat_dist_outline2outline(&w->outline1, &w->outline2, &res));
    *p_on_arc = res.ps;
    *p_on_rect = res.pe;
    *dist = res.dist;
    if (*dist == 0) {
        *intersect = 1;
        return 0;
    }
    // Widened so that adding the sides to a corner near the int limit does not overflow.
    const long long x0 = rect->pll.x, y0 = rect->pll.y;
    // As the boundaries do not cross, one arc point within the rectangle, edges included, proves
    // the whole arc is. For a 100 by 100 rectangle at (0, 0) and the arc's nearest point at (10,
    // 50) with a gap of 10, the result is -10.
    if (p_on_arc->x >= x0 && p_on_arc->x <= x0 + rect->w && p_on_arc->y >= y0 && p_on_arc->y <= y0 + rect->h) {
        /* the arc inside the rectangle */
        *dist = -*dist;
        *inclusion = MAT_DIST_INC_2_IN_1;
        return 0;
    }
    /* A rectangle inside the stroke lies within r of its boundary, however
     * long it is along a wide bend: the size of the rectangle is not a
     * condition. */
    const long long r = half_width(arc);
    // A wider gap cannot belong to a rectangle inside the stroke, so the outline distance stands.
    // With r 10, a gap of 4 is checked and a gap of 25 is not. The check measures the rectangle's
    // nearest point against the arc, and its distance, sign and inclusion become the result.
    if (*dist < 2 * r) {
        const point q = *p_on_rect;
        TOV_TRY(mat_dist_pt2arc(arc, &q, p_on_arc, dist, inclusion));
        // A point cannot contain an arc, so this value would mean the point routine failed.
        TOV_CHECK(*inclusion != MAT_DIST_INC_2_IN_1, "*inclusion != MAT_DIST_INC_2_IN_1", ERR_ARG);
        return 0;
    }
    *inclusion = 0;
    return 0;
}

// Only the square is checked here because it is read before the call; the other pointers are
// checked by the rectangle routine. A negative r has to be refused first, as it would give a
// rectangle with negative sides.
int mat_dist_square2arc(const mat_square *square, const mat_arc *arc, struct point *p_on_square,
                        struct point *p_on_arc, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK_PTR(square, ERR_ARG);
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_DATA);
    const mat_rect rect = square_as_rect(square);
    int st = mat_dist_rect2arc(&rect, arc, p_on_square, p_on_arc, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* zero-width arc                                                      */
/* ------------------------------------------------------------------ */

int mat_dist_arc2curve(const mat_arc *arc, const mat_curve *curve, struct point *p_on_arc, struct point *p_on_curve,
                       int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(arc) && TOV_PTR_OK(curve) && TOV_PTR_OK(p_on_arc) && TOV_PTR_OK(p_on_curve) &&
                  TOV_PTR_OK(dist),
              PAIR_TEXT("arc", "curve", "p_on_arc", "p_on_curve"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion), OUT_FLAGS_TEXT, ERR_ARG);
    *intersect = 0;
    *inclusion = 0;
    mat_dist_work *w = nullptr;
    TOV_TRY(work(&w));
    TOV_TRY(mat__int_arc2curve(arc, curve, &w->ip, 0));
    if (touch_from(&w->ip, p_on_arc, p_on_curve, dist, intersect))
        return 0;
    // From here the distance d between the axis and the curve is compared with the half width r.
    // For r 5, d 3 puts the curve inside the stroke, d 5 is a touch, and d 12 leaves a gap of
    // about 7.
    const mat_curve axis = axis_of(arc);
    const int r = half_width(arc);
    int d = 0, in = 0;
    // p_on_arc receives a point on the axis, not on the stroke's edge. Each branch below replaces
    // it before returning.
    TOV_TRY(mat_dist_curve2curve(&axis, curve, DIST_MODE_FULL, p_on_arc, p_on_curve, &d, &in));
    // Some curve point is nearer to the axis than the edge is, and no crossing was found, so the
    // whole curve lies in the stroke. The gap must be measured anew between the outlines, since
    // the edge point nearest the curve need not belong to the axis point just found. The gap is
    // then negated to mark the inclusion.
    if (d < r) {
        /* the curve inside the stroke */
        TOV_TRY(mat__trans_arc_outline(arc, &w->outline1));
        TOV_TRY(mat__trans_curve_outline(curve, &w->outline2));
        mat_dist res = k_unmeasured;
        TOV_TRY(mat_dist_outline2outline(&w->outline1, &w->outline2, &res));
        *p_on_arc = res.ps;
        *p_on_curve = res.pe;
        *dist = -res.dist;
        *inclusion = MAT_DIST_INC_2_IN_1;
        return 0;
    }
    // The curve runs along the stroke's edge at its nearest point, so that point serves for both
    // shapes. The axis point would be r away from the touch.
    if (d == r) {
        *dist = 0;
        *p_on_arc = *p_on_curve;
        *intersect = 1;
        return 0;
    }
    // The pen holds its centre by value, because p_on_arc is also where the next call writes the
    // point on the pen's edge.
    const mat_circle pen = {*p_on_arc, r};
    const point q = *p_on_curve;
    TOV_TRY(mat_dist_pt2circle(&pen, &q, p_on_arc, dist, inclusion));
    // Here d is greater than r, so the curve's point has to lie outside the pen circle.
    TOV_CHECK(*inclusion == MAT_DIST_INC_NONE, "*inclusion == MAT_DIST_INC_NONE", ERR_ARG);
    return 0;
}

/* ------------------------------------------------------------------ */
/* two stroked arcs                                                    */
/* ------------------------------------------------------------------ */

/* The contours of two short arcs, measured and freed. */
static int short_arcs(const mat_arc *arc1, const mat_arc *arc2, mat_dist *res)
{
    // Both contours are owned by this function. If the first cannot be built there is nothing to
    // free and the status is returned at once.
    mat_cont_struc *c1 = nullptr, *c2 = nullptr;
    TOV_TRY(mat__cont_arc(arc1, &c1));
    // The status is kept instead of returned straight away, so that the first contour is freed on
    // failure too. The measurement is skipped when the second contour was not built, and c2 may
    // then still be null.
    int st = mat__cont_arc(arc2, &c2);
    if (st == 0)
        st = mat_dist_cont2cont(c1, c2, res, DIST_MODE_FULL, 0);
    mat__cont_free(c1);
    if (c2 != nullptr)
        mat__cont_free(c2);
    return TOV_TRACED(st);
}

// Distance between the two ends. It is 0 for a full circle, whose ends coincide, so a full circle
// also passes the shortness test in mat_dist_arc2arc.
static inline int chord_of(const mat_arc *a)
{
    return mat_dist_pt_dist(&a->ps, &a->pe);
}

// Runs through a ladder of cases, each of which returns. Later cases depend on the earlier ones
// having failed: after the crossing test and the comparisons with r1 + r2, the strokes reach into
// each other without a crossing having been found, and the rest decides between one lying inside
// the other and a touch.
int mat_dist_arc2arc(const mat_arc *arc1, const mat_arc *arc2, struct point *p_on_arc1, struct point *p_on_arc2,
                     int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(arc1) && TOV_PTR_OK(arc2) && TOV_PTR_OK(p_on_arc1) && TOV_PTR_OK(p_on_arc2) &&
                  TOV_PTR_OK(dist),
              PAIR_TEXT("arc1", "arc2", "p_on_arc1", "p_on_arc2"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion), OUT_FLAGS_TEXT, ERR_ARG);
    *intersect = 0;
    *inclusion = 0;
    mat_dist_work *w = nullptr;
    TOV_TRY(work(&w));
    TOV_TRY(mat_int_arc2arc(arc1, arc2, &w->ip, 0));
    if (touch_from(&w->ip, p_on_arc1, p_on_arc2, dist, intersect))
        return 0;
    const mat_curve ax1 = axis_of(arc1), ax2 = axis_of(arc2);
    // Kept in long long so that r1 + r2 and the doubled half widths cannot overflow.
    const long long r1 = half_width(arc1), r2 = half_width(arc2);
    int d = 0, in = 0;
    // With r1 3 and r2 4, d 7 is a touch, d 10 leaves a gap of about 3, and anything below 7 goes
    // on to the later cases. Axes that meet with equal half widths also count as a touch, because
    // neither stroke is thick enough to hold the other.
    TOV_TRY(mat_dist_curve2curve(&ax1, &ax2, DIST_MODE_FULL, p_on_arc1, p_on_arc2, &d, &in));
    /* 1. */
    if (d == r1 + r2 || (d == 0 && r1 == r2)) {
        *dist = 0;
        *intersect = 1;
        return 0;
    }
    /* 2. */
    if (d > r1 + r2) {
        // The circles copy the axis points before the call overwrites them with points on the
        // pens' edges. No crossing test is needed, as the pens are farther apart than their radii
        // together.
        const mat_circle c1 = {*p_on_arc1, (int)r1}, c2 = {*p_on_arc2, (int)r2};
        int in2 = 0;
        TOV_TRY(mat_dist_circle2circle(&c1, &c2, DIST_MODE_NON_INT, p_on_arc1, p_on_arc2, dist, &in2, inclusion));
        TOV_CHECK(*inclusion == MAT_DIST_INC_NONE, "*inclusion == MAT_DIST_INC_NONE", ERR_ARG);
        return 0;
    }
    /* 3. */
    const int full1 = arc1->ps.x == arc1->pe.x && arc1->ps.y == arc1->pe.y;
    const int full2 = arc2->ps.x == arc2->pe.x && arc2->ps.y == arc2->pe.y;
    if (full1 && full2) {
        const double a1 = hypot((double)arc1->ps.x - arc1->pc.x, (double)arc1->ps.y - arc1->pc.y);
        const double a2 = hypot((double)arc2->ps.x - arc2->pc.x, (double)arc2->ps.y - arc2->pc.y);
        const double i1 = a1 - r1, o1 = a1 + r1, i2 = a2 - r2, o2 = a2 + r2;
        // A positive product means one ring is larger at both its inner and its outer edge, so
        // neither band holds the other; the last two conditions make the bands overlap. Bands
        // 95..105 and 99..109 give (-4) * (-4) = 16 and are a touch. Bands 95..105 and 99..103
        // give 2 * (-4), are nested, and go on.
        if ((o1 - o2) * (i1 - i2) > 0 && i1 <= o2 && i2 <= o1) {
            /* rings overlapping in a band */
            const mat_arc *small = o1 < o2 ? arc1 : arc2;
            // The touch point is put on the outer edge of the ring with the smaller outer radius,
            // straight left of its centre: centre (0, 0) and o 105 give (-105, 0).
            const double o = o1 < o2 ? o1 : o2;
            const point p = {mat_trunc((double)small->pc.x - o), small->pc.y};
            *p_on_arc1 = *p_on_arc2 = p;
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    // The end caps of each arc meet or overlap, so these strokes are measured as contours instead
    // of through their axes. Two full circles that were not caught above end up here as well.
    if (chord_of(arc1) <= 2 * r1 && chord_of(arc2) <= 2 * r2) {
        mat_dist res = k_unmeasured;
        TOV_TRY(short_arcs(arc1, arc2, &res));
        *p_on_arc1 = res.ps;
        *p_on_arc2 = res.pe;
        *dist = res.dist;
        *intersect = res.intersect;
        *inclusion = res.inclusion;
        return 0;
    }
    // Larger distances have returned already, so d is 1 or 2 below r1 + r2: with 5 and 4, d is 7
    // or 8. Such a small overlap without a crossing is taken as rounding and reported as distance
    // 0. The lower bound on d keeps out pairs where one axis runs inside the other stroke.
    if (d >= (r1 > r2 ? r1 : r2) && llabs((long long)d - r1 - r2) < 3) {
        /* the strokes meet within 2 units */
        ext_struc ext;
        ext.type = 0;
        ext.dir = 0;
        ext.npoint = 1;
        ext.dist = (int)r1;
        point p;
        const point a = *p_on_arc1, b = *p_on_arc2;
        TOV_TRY(mat__query_point_extr(&a, &b, &ext, &p));
        *p_on_arc1 = *p_on_arc2 = p;
        *dist = 0;
        return 0;
    }
    /* the thinner axis against the thicker stroke (arc1 counts as the
     * thicker when they are equal) */
    const int thin1 = r1 < r2;
    const mat_arc *thin = thin1 ? arc1 : arc2;
    const long long rt = thin1 ? r1 : r2;
    const mat_curve thin_axis = axis_of(thin);
    // The pointers are swapped so that outline1 holds arc1 and outline2 holds arc2, whichever is
    // thinner. That keeps res.ps on arc1 and res.pe on arc2.
    outline *o_thin = thin1 ? &w->outline1 : &w->outline2, *o_thick = thin1 ? &w->outline2 : &w->outline1;
    TOV_TRY(mat__trans_curve_outline(&thin_axis, o_thin));
    TOV_TRY(mat__trans_arc_outline(thin1 ? arc2 : arc1, o_thick));
    mat_dist res = k_unmeasured;
    TOV_TRY(mat_dist_outline2outline(&w->outline1, &w->outline2, &res));
    // Both point into res, so writing through p_thin changes the record that is later copied to
    // the outputs.
    point *p_thin = thin1 ? &res.ps : &res.pe, *p_other = thin1 ? &res.pe : &res.ps;
    // The thin axis keeps at least its own half width from the thick outline, so the thin stroke
    // fits inside the thick one. With rt 3 and an axis gap of 6, the pen circle leaves 3 and the
    // result is -3.
    if (!res.intersect && (res.dist >= rt || res.dist < 0)) {
        const mat_circle pen = {*p_thin, (int)rt};
        point on_pen;
        int dd = 0, inc = 0;
        TOV_TRY(mat_dist_pt2circle(&pen, p_other, &on_pen, &dd, &inc));
        *p_thin = on_pen;
        *p_on_arc1 = res.ps;
        *p_on_arc2 = res.pe;
        *inclusion = thin1 ? MAT_DIST_INC_1_IN_2 : MAT_DIST_INC_2_IN_1;
        if (dd == 0) {
            *dist = 0;
            *intersect = 1;
            *inclusion = 0;
            return 0;
        }
        // One unit of overlap is put down to rounding and counts as a touch. A deeper overlap
        // would make the distance positive and fail the check below.
        if (dd == -1) {
            *p_on_arc1 = *p_on_arc2;
            *dist = 0;
            *intersect = 1;
            *inclusion = 0;
            return 0;
        }
        *dist = -dd;
        TOV_CHECK(*inclusion != MAT_DIST_INC_NONE && *dist < 0, "*inclusion != MAT_DIST_INC_NONE && *dist < 0",
                  ERR_ARG);
        return 0;
    }
    /* the thinner stroke's pen circle at its outline point, then one unit
     * wider */
    const point first = res.ps;
    mat_dist again = k_unmeasured;
    // The thin axis comes closer to the thick outline than its own half width, so the strokes
    // should touch although no crossing was found. The pen circle has to confirm this, with one
    // extra unit of radius allowed for rounding. p_thin still refers to res, so the centre stays
    // the same in both passes.
    for (int extra = 0; extra < 2; extra++) {
        const mat_circle pen = {*p_thin, mat_clamp(rt + extra)};
        TOV_TRY(mat__trans_circle_outline(&pen, o_thin));
        TOV_TRY(mat__trans_arc_outline(thin1 ? arc2 : arc1, o_thick));
        again = k_unmeasured;
        TOV_TRY(mat_dist_outline2outline(&w->outline1, &w->outline2, &again));
        if (again.intersect || again.dist == 0)
            break;
    }
    // If even the wider pen does not reach the outline, the earlier conclusions contradict each
    // other and the call fails rather than report a touch.
    TOV_CHECK(again.intersect || again.dist == 0, "mat_dist.intersect || mat_dist.dist==0", ERR_ARG);
    *p_on_arc1 = *p_on_arc2 = first;
    *dist = 0;
    *intersect = 1;
    *inclusion = 0;
    return 0;
}

/* ------------------------------------------------------------------ */
/* circle                                                              */
/* ------------------------------------------------------------------ */

/* A pen circle at an arc end against the circle: dist <= 0 expected, or
 * 0 when measured in full. */
static int cap_against(const mat_circle *cap, const mat_circle *circle, point *p_on_arc, point *p_on_circle, int *d,
                       int *touch)
{
    int in = 0, inc = 0;
    // Measured without the crossing test, a cap inside the circle gives a negative distance.
    TOV_TRY(mat_dist_circle2circle(cap, circle, DIST_MODE_NON_INT, p_on_arc, p_on_circle, d, &in, &inc));
    *touch = 0;
    // A positive value means the cap is not inside, so it is measured again with crossings. touch
    // records just that this second measurement took place; the callers check that it gave 0.
    if (*d > 0) {
        TOV_TRY(mat_dist_circle2circle(cap, circle, DIST_MODE_FULL, p_on_arc, p_on_circle, d, &in, &inc));
        *touch = 1;
    }
    return 0;
}

// The circle is first treated as lying outside the arc's stroke or within it. If the arc's start
// is inside a large enough circle, the arc is taken to lie in the circle, and the gap is looked
// for at the axis circle, on the real outline or at the end caps.
int mat_dist_arc2circle(const mat_arc *arc, const mat_circle *circle, struct point *p_on_arc,
                        struct point *p_on_circle, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(arc) && TOV_PTR_OK(circle) && TOV_PTR_OK(p_on_arc) && TOV_PTR_OK(p_on_circle) &&
                  TOV_PTR_OK(dist),
              PAIR_TEXT("arc", "circle", "p_on_arc", "p_on_circle"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion), OUT_FLAGS_TEXT, ERR_ARG);
    TOV_CHECK(circle->r >= 0, "circle->r >=0", ERR_DATA);
    *intersect = 0;
    *inclusion = 0;
    mat_dist_work *w = nullptr;
    TOV_TRY(work(&w));
    // The circle comes first in this call, which does no harm since a crossing point is the same
    // for both shapes.
    TOV_TRY(mat__int_circle2arc(circle, arc, &w->ip, 0));
    if (touch_from(&w->ip, p_on_arc, p_on_circle, dist, intersect))
        return 0;
    const long long r = half_width(arc), R = circle->r;
    const double sx = (double)arc->ps.x - circle->pc.x, sy = (double)arc->ps.y - circle->pc.y;
    /* 1. */
    if (R <= r || (double)R * R < sx * sx + sy * sy) {
        int d = 0, inc = 0;
        TOV_TRY(mat_dist_pt2arc(arc, &circle->pc, p_on_arc, &d, &inc));
        const point q = *p_on_arc;
        int inc2 = 0;
        TOV_TRY(mat_dist_pt2circle(circle, &q, p_on_circle, dist, &inc2));
        // The circle's centre is outside the stroke. A negative distance then means the arc's
        // nearest point lies within the circle, which is reported as a touch at the circle's
        // point.
        if (d >= 0) {
            if (*dist < 0) {
                *dist = 0;
                *intersect = 1;
                *p_on_arc = *p_on_circle;
            }
            return 0;
        }
        *dist = -*dist;
        // The centre is in the stroke, so the negated gap is the result. With r 10, R 4 and the
        // centre on the axis, the stroke's edge is 6 from the circle and the result is -6. A value
        // that is not negative means the circle reaches the edge.
        if (*dist >= 0) {
            *dist = 0;
            *intersect = 1;
        } else {
            *inclusion = MAT_DIST_INC_2_IN_1;
        }
        return 0;
    }
    /* 2. the arc's start inside the circle */
    const mat_circle axis_circle = {arc->pc, mat_dist_pt_dist(&arc->ps, &arc->pc)};
    int int1 = 0, inc1 = 0;
    TOV_TRY(mat_dist_circle2circle(&axis_circle, circle, DIST_MODE_FULL, p_on_arc, p_on_circle, dist, &int1, &inc1));
    // The arc's start lies on the axis circle and within the given circle, so the axis circle is
    // either inside it or crosses it.
    TOV_CHECK(inc1 == MAT_DIST_INC_1_IN_2 || int1, "inc1 == MAT_DIST_INC_1_IN_2 || int1", ERR_ARG);
    *inclusion = MAT_DIST_INC_1_IN_2;
    /* An axis circle crossing the circle says nothing of the arc, whose
     * stroke the crossing test found clear of the circle: its end caps
     * decide. */
    if (!int1 && llabs((long long)*dist) < r) {
        TOV_TRY(mat__trans_arc_outline(arc, &w->outline1));
        // The stroke's outline is a single circle, so the circle routine gives the complete
        // answer, already in the order arc, circle.
        if (w->outline1.num == 1 && w->outline1.s[0].type == MAT_SHAPE_CIRCLE) {
            int st = mat_dist_circle2circle(&w->outline1.s[0].s.circle, circle, DIST_MODE_FULL, p_on_arc,
                                            p_on_circle, dist, intersect, inclusion);
            return TOV_TRACED(st);
        }
        TOV_TRY(mat__trans_circle_outline(circle, &w->outline2));
        bool is_cont = false;
        TOV_TRY(mat_dist_arc2cont(w->annulus, &is_cont, &w->outline1, arc));
        mat_dist res = k_unmeasured;
        if (is_cont) {
            // The circle is the first shape here, hence the exchanged points and the negated
            // inclusion. The distance is forced to be negative or 0, because one shape lies inside
            // the other in this branch.
            TOV_TRY(mat_dist_outline2cont(&w->outline2, true, w->annulus, DIST_MODE_FULL, 0, &res));
            *p_on_circle = res.ps;
            *p_on_arc = res.pe;
            *dist = res.dist < 0 ? res.dist : -res.dist;
            *inclusion = -res.inclusion;
            *intersect = res.intersect;
            return 0;
        }
        TOV_TRY(mat_dist_outline2outline(&w->outline1, &w->outline2, &res));
        *p_on_arc = res.ps;
        *p_on_circle = res.pe;
        *dist = res.dist < 0 ? res.dist : -res.dist;
        if (*dist == 0) {
            *intersect = 1;
            *inclusion = 0;
            return 0;
        }
        // The sign says that one shape holds the other but not which. An arc point within the
        // circle, its edge included, means the arc is the inner one.
        const double dx = (double)p_on_arc->x - circle->pc.x, dy = (double)p_on_arc->y - circle->pc.y;
        *inclusion = dx * dx + dy * dy <= (double)R * R ? MAT_DIST_INC_1_IN_2 : MAT_DIST_INC_2_IN_1;
        return 0;
    }
    const mat_curve axis = axis_of(arc);
    int in_sector = 0;
    // The nearest point of the axis circle counts only if it lies on the part the arc covers. When
    // the axis circle crosses the circle this is skipped, in_sector stays 0 and the end caps are
    // used.
    if (!int1)
        TOV_TRY(mat__query_pt_in_curve(p_on_arc, &axis, &in_sector));
    if (in_sector) {
        // The gap is at least r here, so the circle's point lies on or outside the pen. A gap of
        // 20 with r 5 leaves 15 and gives -15, with the inclusion set earlier.
        const mat_circle pen = {*p_on_arc, (int)r};
        const point q = *p_on_circle;
        int d = 0, inc = 0;
        TOV_TRY(mat_dist_pt2circle(&pen, &q, p_on_arc, &d, &inc));
        *dist = -d;
        TOV_CHECK(*dist <= 0, "*dist <= 0", ERR_ARG);
        if (*dist == 0) {
            *intersect = 1;
            *inclusion = 0;
        }
        return 0;
    }
    /* the end caps */
    const mat_circle cap1 = {arc->ps, (int)r}, cap2 = {arc->pe, (int)r};
    int d1 = 0, full1 = 0;
    TOV_TRY(cap_against(&cap1, circle, p_on_arc, p_on_circle, &d1, &full1));
    // A touch at the first cap settles the result, and the second cap is not measured.
    if (full1) {
        *dist = d1;
        TOV_CHECK(*dist == 0, "*dist == 0", ERR_ARG);
        *intersect = 1;
        *inclusion = 0;
        return 0;
    }
    point q_arc, q_circle;
    int d2 = 0, full2 = 0;
    // Separate points are used so that the first cap's result survives if it turns out to be the
    // nearer one.
    TOV_TRY(cap_against(&cap2, circle, &q_arc, &q_circle, &d2, &full2));
    if (!full2) {
        // Both values are negative or 0, so the larger one is the smaller gap: of -8 and -3, -3
        // wins and brings its own points.
        if (d2 > d1) {
            *p_on_arc = q_arc;
            *p_on_circle = q_circle;
            d1 = d2;
        }
        *dist = d1;
        TOV_CHECK(*dist <= 0, "*dist <= 0", ERR_ARG);
        if (*dist == 0) {
            *intersect = 1;
            *inclusion = 0;
        }
        return 0;
    }
    // The second cap was measured again with crossings, and a touch is the one result accepted
    // from that.
    TOV_CHECK(d2 == 0, "d1 == 0", ERR_ARG);
    *p_on_arc = q_arc;
    *p_on_circle = q_circle;
    *dist = 0;
    *intersect = 1;
    *inclusion = 0;
    return 0;
}
