/*
 * mat_dist_line.cpp -- distances of stroked lines and their touch tests.
 *
 * Round ends are measured with closed forms on the axis: the pen circle at
 * the axis point nearest the other shape, the cap circles at the axis
 * ends, and point-to-stroke distances of the other shape's corners and
 * ends.  Square ends go through the area the pen covers (a rectangle, or
 * the polygon of a rotated rectangle measured by the outline and contour
 * routines), which is freed on every exit.
 */
#include "mat/query/mat_dist_line.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/query/mat_dist_cont.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// All four names are status codes. TOV_CHECK is handed one of them beside its condition, so the
// code tells a bad argument from a pairing with no rule, from bad shape data and from a failed
// change of shape.
#define ERR_ARG MAT_DIST_ERR_ARG
#define ERR_PAIR MAT_DIST_ERR_PAIR
#define ERR_DATA MAT_DIST_ERR_DATA
#define ERR_TRANS MAT_DIST_ERR_TRANS

// Only text is built here, never a test: adjacent string literals join, so PTR("line") gives
// "((unsigned int)(line) > 1000)". The real pointer test stands beside it as TOV_PTR_OK, and the
// two lists must be kept in step by hand.
#define PTR(p) "((unsigned int)(" p ") > 1000)"
#define AND " && "

#define OUT_FLAGS_TEXT PTR("intersect") AND PTR("inclusion")

// The starting value of a local result. A distance of INT_MAX cannot be mistaken for a near hit,
// and both flags start clear, so a routine that fills only some fields leaves the rest defined.
static const mat_dist k_unmeasured = {{0, 0}, {0, 0}, INT_MAX, 0, 0};

// Takes long long so that the negation has room: an int of -2147483648 widened first gives
// 2147483648, which would not fit in an int.
static inline long long abs_ll(long long v) { return v < 0 ? -v : v; }

static inline int same_point(const point &a, const point &b) { return a.x == b.x && a.y == b.y; }

/* The work list, made first when needed. */
static int work_ip(ip **list)
{
    // Every routine here that asks for a crossing list goes through this one, so a caller must
    // copy the points it wants before the list is filled again.
    mat_dist_work *w = nullptr;
    TOV_TRY(mat_dist_work_get(&w));
    *list = &w->ip;
    return 0;
}

// Hands out one of two scratch outlines: second picks outline2, otherwise outline1. A routine that
// needs two outlines at once must ask for different ones, or the second conversion would overwrite
// the first.
static int work_outline(outline **o, int second)
{
    mat_dist_work *w = nullptr;
    TOV_TRY(mat_dist_work_get(&w));
    *o = second ? &w->outline2 : &w->outline1;
    return 0;
}

/* The first point of an intersection already written into the work list:
 * ends a distance routine with a touch. */
static inline int touch_from(const ip *list, point *p1, point *p2, int *dist, int *intersect)
{
    // An empty list leaves all outputs untouched and returns 0, so the caller goes on to measure.
    // Otherwise both shapes share the first point; inclusion is not written here, so the caller
    // must have cleared it before.
    if (list->num <= 0)
        return 0;
    *p1 = *p2 = list->pt[0];
    *dist = 0;
    *intersect = 1;
    return 1;
}

/* The pen shape of a square-capped stroke: a RECT or a CONT polygon. */
static int pen_of(const mat_line *line, mat_dist_pen *pen)
{
    // The caller declares the pen and must keep it alive while it uses pen->s, since the polygon
    // is reached through a pointer held there. Anything but a rectangle or polygon is refused,
    // which lets callers treat "not RECT" as CONT.
    TOV_TRY(mat__trans_sqr_line_shape(line, &pen->s));
    TOV_CHECK(pen->s.type == MAT_SHAPE_RECT || pen->s.type == MAT_SHAPE_CONT, "shape.type != shape.type", ERR_TRANS);
    return 0;
}

/* A square as a rectangle, its far sides brought into the int range. */
static mat_rect square_as_rect(const mat_square *s)
{
    // Sides are worked out in long long and clamped before the sizes are taken, so the rectangle
    // cannot reach past the int range. Centre x 10 with r 3 gives 7 to 13 and w 6; centre x
    // INT_MAX - 1 with r 5 gives INT_MAX - 6 to INT_MAX, so w is 6 and not 10. The size is clamped
    // too, since r near INT_MAX makes a span of twice that.
    const int x0 = mat_clamp((long long)s->pc.x - s->r), y0 = mat_clamp((long long)s->pc.y - s->r);
    const int x1 = mat_clamp((long long)s->pc.x + s->r), y1 = mat_clamp((long long)s->pc.y + s->r);
    return mat_rect{{x0, y0}, mat_clamp((long long)x1 - x0), mat_clamp((long long)y1 - y0)};
}

// This test picks the method everywhere below: square caps are measured through the covered area,
// the others from the axis and its radius.
static inline int is_square_cap(const mat_line *l) { return MAT_W_GET_CAP(l->w) == MAT_CAP_SQUARE; }

/* ------------------------------------------------------------------ */
/* point                                                               */
/* ------------------------------------------------------------------ */

int mat_dist_pt2line(const point *point, const mat_line *line, int dist_mode, mat_dist *mat_dist_p)
{
    // Signed distance from a point to the filled stroke, the base of the round-cap routines below:
    // they call it for the ends of segments and the corners of rectangles. A negative dist means
    // the point lies inside, and inclusion is then stated with the point as the first shape.
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(line) && TOV_PTR_OK(mat_dist_p),
              PTR("point") AND PTR("line") AND PTR("mat_dist_p"), ERR_ARG);
    // Set here because the rectangle and circle calls below fill only pe, dist and inclusion. On
    // those paths intersect also keeps its 0, even for a point exactly on the outline, so callers
    // judge a touch by dist.
    mat_dist_p->ps = *point;
    mat_dist_p->intersect = 0;
    mat_dist_p->inclusion = 0;
    if (is_square_cap(line)) {
        mat_dist_pen pen;
        TOV_TRY(pen_of(line, &pen));
        if (pen.s.type == MAT_SHAPE_RECT) {
            TOV_TRY(mat_dist_pt2rect(&pen.s.s.rect, point, &mat_dist_p->pe, &mat_dist_p->dist,
                                     &mat_dist_p->inclusion));
            return 0;
        }
        // The point becomes an outline that is not closed, because it bounds no area and can hold
        // nothing.
        outline *o = nullptr;
        TOV_TRY(work_outline(&o, 0));
        TOV_TRY(mat__trans_point_outline(point, o));
        TOV_TRY(mat_dist_outline2cont(o, false, pen.s.s.cont, dist_mode, 0, mat_dist_p));
        return 0;
    }
    // The kind of axis selects the formula. Kind 0 uses the start point alone, so the stroke is a
    // dot; kinds 1 to 3 each have their own routine, and any other value ends in ERR_PAIR.
    int kind = -1;
    TOV_TRY(mat__query_line_type(line, &kind));
    switch (kind) {
    case 0: {
        const int r = MAT_W_GET_R(line->w);
        // A dot of no width has no inside, so the plain distance between two points is enough and
        // the inclusion stays clear. With a radius the dot is a circle, and the result can go
        // negative.
        if (r == 0) {
            mat_dist_p->pe = line->seg.ps;
            mat_dist_p->dist = mat_dist_pt_dist(point, &line->seg.ps);
            mat_dist_p->inclusion = 0;
            return 0;
        }
        const mat_circle pen = {line->seg.ps, r};
        TOV_TRY(mat_dist_pt2circle(&pen, point, &mat_dist_p->pe, &mat_dist_p->dist, &mat_dist_p->inclusion));
        return 0;
    }
    case 1:
        TOV_TRY(mat_dist_pt2vline(line, point, dist_mode, mat_dist_p));
        return 0;
    case 2:
        TOV_TRY(mat_dist_pt2hline(line, point, dist_mode, mat_dist_p));
        return 0;
    case 3:
        TOV_TRY(mat_dist_pt2dline(line, point, dist_mode, mat_dist_p));
        return 0;
    default:
        TOV_CHECK(0, "0", ERR_PAIR);
    }
    return ERR_PAIR;
}

/* ------------------------------------------------------------------ */
/* segment                                                             */
/* ------------------------------------------------------------------ */

/* A segment leaving a stroke that holds its start: the crossing, found as
 * the crossings of the stroke with the segment thickened a little.  *found
 * is 0 when neither thickness meets the stroke (the ends' verdicts and the
 * crossing test can disagree by a unit on long strokes far out). */
static int leaving_point(const mat_seg *seg, const mat_line *line, int d1, int d2, int *found, point *at)
{
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    // The thickening is one more than the smaller end distance, but at least 2. With d1 = -5 and
    // d2 = 7, m is -5 and hw becomes 2; the upper cap keeps hw well inside the int range.
    const long long m = d1 < d2 ? d1 : d2;
    long long hw = m + 1 < 2 ? 2 : m + 1;
    if (hw > INT_MAX / 2)
        hw = INT_MAX / 2;
    mat_line thick = {*seg, MAT_W_MAKE((int)hw, MAT_CAP_ROUND)};
    TOV_TRY(mat__int_line2line(&thick, line, list, 0));
    if (list->num == 0) {
        // The second try, with 3, is only for ends that lie inside the stroke or within a unit of
        // it. A larger m means that the caller's claim of a leaving segment does not hold, and
        // this is an error.
        TOV_CHECK(m < 2, "min_d < 2", ERR_ARG);
        thick.w = MAT_W_MAKE(3, MAT_CAP_ROUND);
        TOV_TRY(mat__int_line2line(&thick, line, list, 0));
    }
    *found = list->num != 0;
    if (list->num == 0) {
        return 0;
    } else if (list->num == 1) {
        *at = list->pt[0];
    } else {
        // The thickened segment meets the stroke's outline on both of its sides, so the middle of
        // two crossings falls back near the segment itself: (10, 0) and (14, 2) give (12, 1). The
        // sum is taken in long long, as two large coordinates would overflow an int.
        at->x = (int)(((long long)list->pt[0].x + list->pt[1].x) / 2);
        at->y = (int)(((long long)list->pt[0].y + list->pt[1].y) / 2);
    }
    return 0;
}

/* A segment against a round stroke measured from the stroke's axis alone:
 * the gap between the segment and the axis (0 where they cross, else the
 * least of the four end-to-segment distances) less the pen radius.  A gap
 * within the radius is a touch at the segment's point nearest the axis. */
static int seg_off_axis(const mat_seg *seg, const mat_line *line, point *p_on_seg, point *p_on_line, int *dist,
                        int *intersect, int *inclusion)
{
    // Used when the stroke's outline gave no crossing although the ends disagree. It needs no
    // verdict on inside or outside, so inclusion is cleared on both exits and a segment within the
    // radius is reported as a touch.
    const int r = MAT_W_GET_R(line->w);
    point q_seg, q_axis;
    int gap = 0, cross = 0;
    TOV_TRY(mat_dist_seg2seg(seg, &line->seg, DIST_MODE_FULL, &q_seg, &q_axis, &gap, &cross));
    *inclusion = MAT_DIST_INC_NONE;
    *p_on_seg = q_seg;
    if (cross || gap <= r) {
        *p_on_line = q_seg;
        *dist = 0;
        *intersect = 1;
        return 0;
    }
    // gap is greater than r here, so the division is defined. The point on the outline is found by
    // walking from the axis towards the segment: with axis point (0, 0), segment point (10, 0) and
    // r 4, k is 0.4, the point is (4, 0) and dist is 6.
    const double k = (double)r / gap;
    p_on_line->x = mat_round(q_axis.x + k * ((double)q_seg.x - q_axis.x));
    p_on_line->y = mat_round(q_axis.y + k * ((double)q_seg.y - q_axis.y));
    *dist = gap - r;
    *intersect = 0;
    return 0;
}

// A segment that does not cross the stroke is nearest to it at an end of one of the two. So four
// measures are compared: the segment against both cap circles, then each segment end against the
// whole stroke. The order matters, since save carries the inclusion found so far and decides how
// the later ends are read.
static int seg2round_line(const mat_seg *seg, const mat_line *line, int mode, point *p_on_seg, point *p_on_line,
                          int *dist, int *intersect, int *inclusion)
{
    const int r = MAT_W_GET_R(line->w);
    /* 1., 2. the cap circles */
    const mat_circle c1 = {line->seg.ps, r}, c2 = {line->seg.pe, r};
    int touch = 0, save = MAT_DIST_INC_NONE;
    /* The cap circles are measured with their crossing test whatever the
     * mode: half of each lies inside the stroke, and a segment inside the
     * stroke that passes through one would otherwise fail the circle
     * routine's check on ends lying on both sides of it. */
    (void)mode;
    TOV_TRY(mat_dist_seg2circle(seg, &c1, DIST_MODE_FULL, p_on_seg, p_on_line, dist, &touch, inclusion));
    save = *inclusion;
    // The second cap is skipped once the first one holds or touches the segment, since the ends
    // are measured against the whole stroke below in any case.
    if (*inclusion == MAT_DIST_INC_NONE && !touch) {
        point q_seg, q_line;
        int d = 0, touch2 = 0, inc2 = 0;
        TOV_TRY(mat_dist_seg2circle(seg, &c2, DIST_MODE_FULL, &q_seg, &q_line, &d, &touch2, &inc2));
        // A cap that holds the segment wins over a mere shorter distance, and save remembers it.
        // *inclusion itself is overwritten by the end checks that follow, so only save may be
        // trusted as the running verdict.
        if (inc2 != MAT_DIST_INC_NONE || d < *dist) {
            *p_on_seg = q_seg;
            *p_on_line = q_line;
            *dist = d;
            *inclusion = inc2;
            if (inc2 != MAT_DIST_INC_NONE)
                save = inc2;
        }
    }
    /* 3. */
    TOV_CHECK(*dist >= 0 || save != MAT_DIST_INC_NONE, "save_inclusion != MAT_DIST_INC_NONE", ERR_ARG);
    /* 4. the start */
    mat_dist at_s = k_unmeasured;
    // The start is measured against the full stroke, not just the caps, which covers a start that
    // lies beside or within the straight middle part.
    TOV_TRY(mat_dist_pt2line(&seg->ps, line, DIST_MODE_FULL, &at_s));
    const int d1 = at_s.dist;
    *inclusion = at_s.inclusion;
    // With nothing held so far, the start replaces the cap result if it is inside or nearer. If a
    // cap already holds the segment, the start has to be inside or on the outline as well, and its
    // depth replaces the cap's, because depth in the stroke is what the caller asked for.
    if (save == MAT_DIST_INC_NONE) {
        if (at_s.inclusion != MAT_DIST_INC_NONE || d1 < *dist) {
            *p_on_seg = seg->ps;
            *p_on_line = at_s.pe;
            *dist = d1;
            save = at_s.inclusion;
        }
    } else {
        TOV_CHECK(at_s.inclusion != MAT_DIST_INC_NONE || d1 == 0, "*inclusion != MAT_DIST_INC_NONE || d1 == 0",
                  ERR_ARG);
        *p_on_seg = seg->ps;
        *p_on_line = at_s.pe;
        *dist = d1;
    }
    /* 5. the end */
    mat_dist at_e = k_unmeasured;
    TOV_TRY(mat_dist_pt2line(&seg->pe, line, DIST_MODE_FULL, &at_e));
    const int d2 = at_e.dist;
    *inclusion = at_e.inclusion;
    if (save == MAT_DIST_INC_NONE && at_e.inclusion != MAT_DIST_INC_NONE) {
        /* the start lies outside, the end inside, and no crossing was
         * found: a graze */
        if (d2 == 0 || d2 == -1) {
            *p_on_seg = *p_on_line = at_e.pe;
            *dist = 0;
        } else if (*dist == 1) {
            *p_on_seg = *p_on_line = at_s.pe;
            *dist = 0;
        } else {
            TOV_CHECK(*dist == 0, "*dist == 0", ERR_ARG);
        }
        *inclusion = MAT_DIST_INC_NONE;
        *intersect = 1;
        return 0;
    }
    if (save == MAT_DIST_INC_NONE) {
        // Both ends are outside, so the smallest of the four measures stands.
        if (d2 < *dist) {
            *p_on_seg = seg->pe;
            *p_on_line = at_e.pe;
            *dist = d2;
        }
    } else if (at_e.inclusion == MAT_DIST_INC_NONE && d2 != 0) {
        /* the segment leaves the stroke */
        point at;
        int found = 0;
        TOV_TRY(leaving_point(seg, line, d1, d2, &found, &at));
        // Without a crossing point the verdicts on the ends cannot be used, so the result is
        // measured again from the axis, and it replaces every output.
        if (!found) {
            TOV_TRY(seg_off_axis(seg, line, p_on_seg, p_on_line, dist, intersect, inclusion));
            return 0;
        }
        *p_on_seg = *p_on_line = at;
        *dist = 0;
        *intersect = 1;
        *inclusion = MAT_DIST_INC_NONE;
        return 0;
    } else {
        *inclusion = save;
        // Both ends are inside, and distances are negative there. The depth within a convex stroke
        // is least at an end of the segment, so the larger value is kept: a start of -8 and an end
        // of -3 give -3.
        if (d2 > *dist) {
            *p_on_seg = seg->pe;
            *p_on_line = at_e.pe;
            *dist = d2;
        }
    }
    /* 6. */
    if (*dist == 0) {
        if (save != MAT_DIST_INC_NONE)
            *dist = -1;
        else
            *intersect = 1;
    }
    return 0;
}

#define SEG2LINE_TEXT                                                                                           \
    PTR("line") AND PTR("seg") AND PTR("p_on_line") AND PTR("p_on_seg") AND PTR("dist") AND PTR("intersect") AND \
        PTR("inclusion")

int mat_dist_seg2line(const mat_seg *seg, const mat_line *line, int dist_mode, struct point *p_on_seg,
                      struct point *p_on_line, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(line) && TOV_PTR_OK(seg) && TOV_PTR_OK(p_on_line) && TOV_PTR_OK(p_on_seg) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion),
              SEG2LINE_TEXT, ERR_ARG);
    *intersect = 0;
    *inclusion = 0;
    // DIST_MODE_NON_INT is the caller's word that the outlines do not cross, so the crossing test
    // is skipped. In the other modes it runs first, as the measures further down rely on there
    // being no crossing.
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat__int_seg2line(seg, line, list, 0));
        if (touch_from(list, p_on_seg, p_on_line, dist, intersect))
            return 0;
    }
    if (is_square_cap(line)) {
        mat_dist_pen pen;
        TOV_TRY(pen_of(line, &pen));
        if (pen.s.type == MAT_SHAPE_RECT) {
            // Crossings have been dealt with by now, or ruled out by the caller, so the rectangle
            // routine is told not to look for them again.
            TOV_TRY(mat_dist_seg2rect(seg, &pen.s.s.rect, DIST_MODE_NON_INT, p_on_seg, p_on_line, dist, intersect,
                                      inclusion));
            return 0;
        }
        // The pen is a polygon here, and the segment is turned into an open outline. It is the
        // first shape in this call, so ps, pe and the inclusion can be taken over without a swap.
        outline *o = nullptr;
        TOV_TRY(work_outline(&o, 0));
        TOV_TRY(mat__trans_seg_outline(seg, o));
        mat_dist res = k_unmeasured;
        TOV_TRY(mat_dist_outline2cont(o, false, pen.s.s.cont, dist_mode, 0, &res));
        *p_on_seg = res.ps;
        *p_on_line = res.pe;
        *dist = res.dist;
        *inclusion = res.inclusion;
        return 0;
    }
    int st = seg2round_line(seg, line, dist_mode, p_on_seg, p_on_line, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* circle                                                              */
/* ------------------------------------------------------------------ */

/* The pen circle at an axis point against a circle, the stroke's point
 * first: a dist of 0, or of -1 without inclusion, is a touch. */
static inline int pen_touch(int *dist, int *inclusion)
{
    return *dist == 0 || (*dist == -1 && *inclusion == MAT_DIST_INC_NONE);
}

static int round_line2circle(const mat_line *line, const mat_circle *circle, point *p_on_line, point *p_on_circle,
                             int *dist, int *intersect, int *inclusion)
{
    // The stroke is replaced by a single pen circle at the right axis point, which makes this a
    // circle-to-circle measure. Which shape can hold the other depends on the radii, so the axis
    // point is chosen differently for R <= r and R > r.
    const int r = MAT_W_GET_R(line->w), R = circle->r;
    // A circle of no radius is a point. The point is the first shape in mat_dist_pt2line but the
    // second one here, so the inclusion is negated.
    if (R == 0) {
        mat_dist at = k_unmeasured;
        TOV_TRY(mat_dist_pt2line(&circle->pc, line, DIST_MODE_FULL, &at));
        *p_on_circle = circle->pc;
        *p_on_line = at.pe;
        *dist = at.dist;
        *inclusion = -at.inclusion;
        return 0;
    }
    const mat_seg *axis = &line->seg;
    int touch = 0;
    if (R <= r) {
        // The circle is no wider than the stroke, so its centre alone decides: the nearest axis
        // point carries the pen circle that it is measured against.
        point foot;
        int axis_dist = 0;
        TOV_TRY(mat_dist_pt2seg(&circle->pc, axis, &foot, &axis_dist));
        // Concentric circles have no direction between their centres, so the axis normal is used.
        // It needs an axis with length, or len would be zero; a dot goes on to the general case.
        if (axis_dist == 0 && !same_point(axis->ps, axis->pe)) {
            /* the centre on the axis: along the axis normal */
            const double dx = (double)axis->ps.x - axis->pe.x, dy = (double)axis->ps.y - axis->pe.y;
            // For an axis from (0, 0) to (10, 0) the normal is (0, 1). With foot (4, 0), r 5 and R
            // 3 the points are (4, 5) and (4, 3), and dist is R - r = -2: the circle lies 2 units
            // under the stroke's outline.
            const double len = sqrt(dx * dx + dy * dy), nx = dy / len, ny = -dx / len;
            p_on_line->x = mat_trunc(foot.x + r * nx);
            p_on_line->y = mat_trunc(foot.y + r * ny);
            p_on_circle->x = mat_trunc(circle->pc.x + R * nx);
            p_on_circle->y = mat_trunc(circle->pc.y + R * ny);
            *dist = R - r;
            if (*dist == 0)
                *intersect = 1;
            else
                *inclusion = MAT_DIST_INC_2_IN_1;
            return 0;
        }
        const mat_circle pen = {foot, r};
        TOV_TRY(mat_dist_circle2circle(&pen, circle, DIST_MODE_NON_INT, p_on_line, p_on_circle, dist, &touch,
                                       inclusion));
        if (pen_touch(dist, inclusion)) {
            *dist = 0;
            *intersect = 1;
            *inclusion = MAT_DIST_INC_NONE;
            *p_on_line = *p_on_circle;
            return 0;
        }
        // With R <= r an overlap can only mean that the circle is inside the stroke. Anything else
        // is a crossing that DIST_MODE_NON_INT had ruled out, so the routine fails. stroke2cap
        // relies on this status: it then measures again in DIST_MODE_FULL.
        if (*dist < 0 && *inclusion != MAT_DIST_INC_2_IN_1) {
            /* written quietly: no console copy, no sound */
            tov__log_assert_quiet("*inclusion == MAT_DIST_INC_2_IN_1", __FILE__, __LINE__);
            return ERR_ARG;
        }
        return 0;
    }
    // The circle is wider than the stroke, so the axis is measured against the circle's outline
    // first, and the pen circle goes to the axis point found. This also serves a stroke within the
    // circle, where that is the axis point nearest to leaving it.
    point q, q_circle;
    int d = 0, inc = 0;
    TOV_TRY(mat_dist_seg2circle(axis, circle, DIST_MODE_NON_INT, &q, &q_circle, &d, &touch, &inc));
    const mat_circle pen = {q, r};
    TOV_TRY(mat_dist_circle2circle(&pen, circle, DIST_MODE_NON_INT, p_on_line, p_on_circle, dist, &touch, inclusion));
    // A stroke narrower than the circle cannot hold it, so this inclusion would mean that the
    // measure has gone wrong.
    TOV_CHECK(*inclusion != MAT_DIST_INC_2_IN_1, "*inclusion != MAT_DIST_INC_2_IN_1", ERR_ARG);
    if (pen_touch(dist, inclusion)) {
        *dist = 0;
        *intersect = 1;
        *inclusion = MAT_DIST_INC_NONE;
        *p_on_circle = *p_on_line;
    }
    return 0;
}

/* The outline of another shape against the pen polygon of a square-capped
 * line, with the result turned to the line's side: the inclusion seen from
 * the line is the opposite of the outline's. */
static int outline_against_pen(const outline *o, bool closed, const mat_cont_struc *pen_cont, int dist_mode,
                               struct point *p_on_line, struct point *p_on_other, int *dist, int *intersect,
                               int *inclusion)
{
    mat_dist res = k_unmeasured;
    // The outline goes in as the first shape, so ps lies on the other shape and pe on the line.
    // The points are swapped and the inclusion negated to match the caller's order.
    TOV_TRY(mat_dist_outline2cont(o, closed, pen_cont, dist_mode, 0, &res));
    *p_on_other = res.ps;
    *p_on_line = res.pe;
    *dist = res.dist;
    *intersect = res.intersect;
    *inclusion = -res.inclusion;
    return 0;
}

#define LINE_PAIR_TEXT(other, p_other) \
    PTR("line") AND PTR(other) AND PTR("p_on_line") AND PTR(p_other) AND PTR("dist")

int mat_dist_line2circle(const mat_line *line, const mat_circle *circle, int dist_mode, struct point *p_on_line,
                         struct point *p_on_circle, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(line) && TOV_PTR_OK(circle) && TOV_PTR_OK(p_on_line) && TOV_PTR_OK(p_on_circle) &&
                  TOV_PTR_OK(dist),
              LINE_PAIR_TEXT("circle", "p_on_circle"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion), OUT_FLAGS_TEXT, ERR_ARG);
    // The radius is checked before any conversion, as the formulas below take it to be zero or
    // more.
    TOV_CHECK(circle->r >= 0, "circle->r >= 0", ERR_DATA);
    *intersect = 0;
    *inclusion = 0;
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat__int_line2circle(line, circle, list, 0));
        if (touch_from(list, p_on_line, p_on_circle, dist, intersect))
            return 0;
    }
    if (is_square_cap(line)) {
        mat_dist_pen pen;
        TOV_TRY(pen_of(line, &pen));
        if (pen.s.type == MAT_SHAPE_RECT) {
            TOV_TRY(mat_dist_rect2circle(&pen.s.s.rect, circle, DIST_MODE_NON_INT, p_on_line, p_on_circle, dist,
                                         intersect, inclusion));
            return 0;
        }
        outline *o = nullptr;
        TOV_TRY(work_outline(&o, 0));
        // A circle bounds an area, so its outline is passed as closed and may hold the pen
        // polygon.
        TOV_TRY(mat__trans_circle_outline(circle, o));
        return TOV_TRACED(outline_against_pen(o, true, pen.s.s.cont, DIST_MODE_NON_INT, p_on_line, p_on_circle, dist,
                                              intersect, inclusion));
    }
    int st = round_line2circle(line, circle, p_on_line, p_on_circle, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* rectangle and square                                                */
/* ------------------------------------------------------------------ */

/* Where the stroke point nearest the lower-left corner lies. */
enum { REG_BELOW_LEFT = 0, REG_MID = 1, REG_ABOVE_RIGHT = 2, REG_TOUCH = 3 };

static int round_line2rect(const mat_line *line, const mat_rect *rect, point *p_on_line, point *p_on_rect, int *dist,
                           int *intersect, int *inclusion)
{
    const long long x0 = rect->pll.x, y0 = rect->pll.y, w = rect->w, h = rect->h;
    // The order of the corners is a code used further down: index 2 stands for the right side and
    // index 1 for the upper side, so c[3] is the upper right. Far sides are clamped, as x0 + w can
    // pass INT_MAX.
    const point c[4] = {{(int)x0, (int)y0},
                        {(int)x0, mat_clamp(y0 + h)},
                        {mat_clamp(x0 + w), (int)y0},
                        {mat_clamp(x0 + w), mat_clamp(y0 + h)}};
    int d[4] = {0, 0, 0, 0};
    point q[4];
    int n = 0;
    for (int i = 0; i < 4; i++) {
        mat_dist at = k_unmeasured;
        TOV_TRY(mat_dist_pt2line(&c[i], line, DIST_MODE_FULL, &at));
        d[i] = at.dist;
        q[i] = at.pe;
        n++;
        // A first corner more than 2 outside shows that the rectangle is not inside the stroke, so
        // the other three are not measured. From here on only n entries of d and q hold results.
        if (i == 0 && d[0] > 2)
            break;
    }
    /* 1. corners inside the stroke */
    int neg = 0, pos = 0, inside = 0;
    for (int i = 0; i < n; i++) {
        neg |= d[i] < 0;
        pos |= d[i] > 0;
    }
    // Mixed signs would mean that the rectangle crosses the stroke's outline, which has been ruled
    // out. So distances under 3 are taken as rounding and set to 0: -1, -7, 2, -5 becomes 0, -7,
    // 0, -5, which is inside. If both signs remain after that, the data contradict themselves.
    if (neg) {
        if (!pos) {
            inside = 1;
        } else {
            neg = pos = 0;
            for (int i = 0; i < n; i++) {
                if (abs_ll(d[i]) < 3)
                    d[i] = 0;
                neg |= d[i] < 0;
                pos |= d[i] > 0;
            }
            TOV_CHECK(!(neg && pos), "all_outside || all_inside", ERR_TRANS);
            inside = !pos;
        }
    }
    /* 2. the rectangle inside the stroke: its corner nearest the boundary */
    if (inside) {
        // All distances are zero or negative, and the largest belongs to the corner with the least
        // stroke around it: -9, -4, -6, -8 picks the second corner and gives -4.
        int k = 0;
        for (int i = 1; i < n; i++)
            if (d[i] > d[k])
                k = i;
        *dist = d[k];
        *p_on_line = q[k];
        *p_on_rect = c[k];
        if (*dist != 0)
            *inclusion = MAT_DIST_INC_2_IN_1;
        else
            *intersect = 1;
        return 0;
    }
    /* 3. the region of q0 */
    const long long gx = (long long)q[0].x - x0, gy = (long long)q[0].y - y0;
    int col, row;
    // A point exactly on the line of a side is a touch only if it is within that side's length.
    // Beyond it, the right and upper lines count as outside and the left and lower lines as the
    // middle, so (12, 4) in the same rectangle belongs to the upper right corner. The tests for
    // row mirror those for col.
    if (gx > w || (gx == w && (gy < 0 || gy > h)))
        col = REG_ABOVE_RIGHT;
    else if (gx == w)
        col = REG_TOUCH;
    else if (gx >= 0)
        col = gx == 0 && gy >= 0 && gy <= h ? REG_TOUCH : REG_MID;
    else
        col = REG_BELOW_LEFT;
    if (gy > h)
        row = REG_ABOVE_RIGHT;
    else if (gy >= 0 && (gy == 0 || gy == h))
        row = gx >= 0 && gx <= w ? REG_TOUCH : (gy == h ? REG_ABOVE_RIGHT : REG_MID);
    else if (gy >= 0)
        row = REG_MID;
    else
        row = REG_BELOW_LEFT;
    if (col == REG_TOUCH || row == REG_TOUCH) {
        *dist = 0;
        *p_on_rect = *p_on_line = q[0];
        *intersect = 1;
        return 0;
    }
    if (col != REG_MID && row != REG_MID) {
        /* a corner's region */
        const int k = (col == REG_ABOVE_RIGHT ? 2 : 0) + (row == REG_ABOVE_RIGHT ? 1 : 0);
        if (k == 0) {
            *p_on_rect = c[0];
            *p_on_line = q[0];
            *dist = d[0];
            return 0;
        }
        mat_dist at = k_unmeasured;
        TOV_TRY(mat_dist_pt2line(&c[k], line, DIST_MODE_FULL, &at));
        *p_on_rect = c[k];
        *p_on_line = at.pe;
        *dist = at.dist;
        return 0;
    }
    if (col != REG_MID || row != REG_MID) {
        /* a side's region */
        mat_seg side;
        // Exactly one of row and col is off the middle here, so the row is asked first and the
        // column decides only when the row is in the middle.
        if (row == REG_BELOW_LEFT)
            side = mat_seg{c[0], c[2]};
        else if (row == REG_ABOVE_RIGHT)
            side = mat_seg{c[1], c[3]};
        else if (col == REG_BELOW_LEFT)
            side = mat_seg{c[0], c[1]};
        else
            side = mat_seg{c[2], c[3]};
        int side_int = 0, side_inc = 0;
        // The side is the first shape of this call, so the rectangle's point comes before the
        // line's. Only the distance and the points are kept.
        TOV_TRY(mat_dist_seg2line(&side, line, DIST_MODE_NON_INT, p_on_rect, p_on_line, dist, &side_int, &side_inc));
        return 0;
    }
    /* the stroke inside the rectangle: its end nearer the boundary */
    point on_s, on_e;
    int d_s = 0, d_e = 0, inc_s = 0, inc_e = 0;
    // q0 is strictly inside the rectangle and the outlines do not cross, so the whole stroke is
    // inside. Distances are negative here, and the larger one names the axis end nearer to a side.
    TOV_TRY(mat_dist_pt2rect(rect, &line->seg.ps, &on_s, &d_s, &inc_s));
    TOV_TRY(mat_dist_pt2rect(rect, &line->seg.pe, &on_e, &d_e, &inc_e));
    const point end = d_e > d_s ? line->seg.pe : line->seg.ps;
    *p_on_rect = d_e > d_s ? on_e : on_s;
    const mat_circle pen = {end, MAT_W_GET_R(line->w)};
    int d_pen = 0, inc = 0;
    // The rectangle's point is measured from the pen circle at that end, and the gap is turned
    // negative because the stroke is inside. An end 7 units from the side with r 3 leaves a gap of
    // 4, so dist is -4; no gap at all is a touch.
    TOV_TRY(mat_dist_pt2circle(&pen, p_on_rect, p_on_line, &d_pen, &inc));
    *dist = -d_pen;
    if (*dist >= 0)
        *intersect = 1;
    else
        *inclusion = MAT_DIST_INC_1_IN_2;
    return 0;
}

/* The stroke against a rectangle, its pointers and sizes checked. */
static int line2rect(const mat_line *line, const mat_rect *rect, int dist_mode, point *p_on_line, point *p_on_rect,
                     int *dist, int *intersect, int *inclusion)
{
    *intersect = 0;
    *inclusion = 0;
    // pen_pair enters here with DIST_MODE_NON_INT and a round stroke, after its caller has dealt
    // with crossings. The flags are cleared above, so no earlier content of theirs survives.
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat__int_line2rect(line, rect, list, 0));
        if (touch_from(list, p_on_line, p_on_rect, dist, intersect))
            return 0;
    }
    if (is_square_cap(line)) {
        mat_dist_pen pen;
        TOV_TRY(pen_of(line, &pen));
        if (pen.s.type == MAT_SHAPE_RECT) {
            TOV_TRY(mat_dist_rect2rect(&pen.s.s.rect, rect, DIST_MODE_NON_INT, p_on_line, p_on_rect, dist, intersect,
                                       inclusion));
            return 0;
        }
        outline *o = nullptr;
        TOV_TRY(work_outline(&o, 0));
        TOV_TRY(mat__trans_rect_outline(rect, o));
        // The result is unpacked here and not by outline_against_pen, because an intersection
        // needs its own treatment: both points become one and the distance is forced to 0.
        mat_dist res = k_unmeasured;
        TOV_TRY(mat_dist_outline2cont(o, true, pen.s.s.cont, DIST_MODE_NON_INT, 0, &res));
        if (res.intersect) {
            /* The pen polygon's corners are whole units, up to about 2
             * off the exact stroke that the crossing test found clear of
             * the rectangle: a graze within that band is a touch. */
            *p_on_rect = *p_on_line = res.ps;
            *dist = 0;
            *intersect = 1;
            return 0;
        }
        *p_on_rect = res.ps;
        *p_on_line = res.pe;
        *dist = res.dist;
        *inclusion = -res.inclusion;
        return 0;
    }
    int st = round_line2rect(line, rect, p_on_line, p_on_rect, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

int mat_dist_line2rect(const mat_line *line, const mat_rect *rect, int dist_mode, struct point *p_on_line,
                       struct point *p_on_rect, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(line) && TOV_PTR_OK(rect) && TOV_PTR_OK(p_on_line) && TOV_PTR_OK(p_on_rect) &&
                  TOV_PTR_OK(dist),
              LINE_PAIR_TEXT("rect", "p_on_rect"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion), OUT_FLAGS_TEXT, ERR_ARG);
    // Negative sizes are refused before line2rect, which takes them as checked; pen_pair passes
    // rectangles made from a stroke and skips this test.
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_DATA);
    int st = line2rect(line, rect, dist_mode, p_on_line, p_on_rect, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

// The square is the first argument, yet the results are in the line's order: MAT_DIST_INC_1_IN_2
// means the stroke is within the square. The pointers other than square are checked by
// mat_dist_line2rect.
int mat_dist_line2square(const mat_square *square, const mat_line *line, int dist_mode, struct point *p_on_line,
                         struct point *p_on_square, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK_PTR(square, ERR_ARG);
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_DATA);
    const mat_rect rect = square_as_rect(square);
    int st = mat_dist_line2rect(line, &rect, dist_mode, p_on_line, p_on_square, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

// The square stays the first shape in the rectangle call, so points and inclusion are handed on
// without a swap.
int mat_dist_square2curve(const mat_square *square, const mat_curve *curve, struct point *p_on_square,
                          struct point *p_on_curve, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK_PTR(square, ERR_ARG);
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_DATA);
    const mat_rect rect = square_as_rect(square);
    int st = mat_dist_rect2curve(&rect, curve, p_on_square, p_on_curve, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* zero-width arc                                                      */
/* ------------------------------------------------------------------ */

int mat_dist_line2curve(const mat_line *line, const mat_curve *curve, struct point *p_on_line,
                        struct point *p_on_curve, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(line) && TOV_PTR_OK(curve) && TOV_PTR_OK(p_on_line) && TOV_PTR_OK(p_on_curve) &&
                  TOV_PTR_OK(dist),
              LINE_PAIR_TEXT("curve", "p_on_curve"), ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion), OUT_FLAGS_TEXT, ERR_ARG);
    *intersect = 0;
    *inclusion = 0;
    if (is_square_cap(line)) {
        mat_dist_pen pen;
        TOV_TRY(pen_of(line, &pen));
        if (pen.s.type == MAT_SHAPE_RECT) {
            TOV_TRY(mat_dist_rect2curve(&pen.s.s.rect, curve, p_on_line, p_on_curve, dist, intersect, inclusion));
            return 0;
        }
        outline *o = nullptr;
        TOV_TRY(work_outline(&o, 0));
        // The arc has no width, so its outline is open: the pen may hold the arc, but the arc
        // cannot hold the pen.
        TOV_TRY(mat__trans_curve_outline(curve, o));
        return TOV_TRACED(outline_against_pen(o, false, pen.s.s.cont, DIST_MODE_FULL, p_on_line, p_on_curve, dist,
                                              intersect, inclusion));
    }
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    // There is no mode argument, so the crossing test runs for each round stroke. The branches
    // below depend on it: without a crossing, the arc is wholly inside the stroke or wholly
    // outside.
    TOV_TRY(mat__int_line2curve(line, curve, list, 0));
    if (touch_from(list, p_on_line, p_on_curve, dist, intersect))
        return 0;
    const long long r = MAT_W_GET_R(line->w);
    int axis_dist = 0, touch = 0;
    // The arc is measured against the bare axis, and comparing the result with r tells the side:
    // less is inside, more is outside, equal is on the outline.
    TOV_TRY(mat_dist_seg2curve(&line->seg, curve, DIST_MODE_FULL, p_on_line, p_on_curve, &axis_dist, &touch));
    if (axis_dist < r) {
        /* the arc lies inside the stroke: the gap between the arc and the
         * stroke's outline */
        outline *arc_o = nullptr, *line_o = nullptr;
        // Both outlines are in use at the same time, so they take different work slots. The gap
        // between them is a plain distance, negated below because the arc is inside.
        TOV_TRY(work_outline(&arc_o, 0));
        TOV_TRY(work_outline(&line_o, 1));
        TOV_TRY(mat__trans_curve_outline(curve, arc_o));
        TOV_TRY(mat__trans_line_outline(line, line_o));
        mat_dist res = k_unmeasured;
        TOV_TRY(mat_dist_outline2outline(arc_o, line_o, &res));
        *p_on_curve = res.ps;
        *p_on_line = res.pe;
        *dist = -res.dist;
        if (*dist >= 0)
            *intersect = 1;
        else
            *inclusion = MAT_DIST_INC_2_IN_1;
        return 0;
    }
    if (axis_dist > r) {
        // The pen takes its copy of *p_on_line, the axis point, before the call writes the outline
        // point to the same place. An axis distance of 12 with r 5 leaves about 7.
        const mat_circle pen = {*p_on_line, (int)r};
        int inc = 0;
        const point on_curve = *p_on_curve;
        TOV_TRY(mat_dist_pt2circle(&pen, &on_curve, p_on_line, dist, &inc));
        if (*dist == 0)
            *intersect = 1;
        return 0;
    }
    *dist = 0;
    *p_on_line = *p_on_curve;
    *intersect = 1;
    return 0;
}

/* ------------------------------------------------------------------ */
/* two strokes                                                         */
/* ------------------------------------------------------------------ */

/* A stroke as measured with a square cap in play: its pen shape, or the
 * round-capped stroke itself (type LINE). */
static int stroke_shape(const mat_line *line, mat_dist_pen *pen)
{
    // After this the type alone tells the three cases apart: RECT and CONT are square-capped
    // strokes, LINE is a round one, stored by value.
    if (is_square_cap(line))
        return pen_of(line, pen);
    pen->s.type = MAT_SHAPE_LINE;
    pen->s.s.line = *line;
    return 0;
}

/* The outline of a non-polygon stroke shape (LINE or RECT) in the first
 * work outline; *closed tells whether it bounds an area (a stroke of no
 * width is its bare axis). */
static int stroke_outline(const shape *s, outline **o, bool *closed)
{
    *closed = s->type != MAT_SHAPE_LINE || MAT_W_GET_R(s->s.line.w) > 0;
    // Only the first work outline is used, so a caller can hold one such outline at a time. A
    // polygon must not be passed: whatever is not a LINE is read as a RECT.
    TOV_TRY(work_outline(o, 0));
    if (s->type == MAT_SHAPE_LINE)
        TOV_TRY(mat__trans_line_outline(&s->s.line, *o));
    else
        TOV_TRY(mat__trans_rect_outline(&s->s.rect, *o));
    return 0;
}

/* Two strokes of which at least one has square ends. */
static int pen_pair(const mat_line *line1, const mat_line *line2, int mode, point *p1, point *p2, int *dist,
                    int *intersect, int *inclusion)
{
    // The pens are kept in the callers' order and the types choose the method: two polygons, one
    // polygon with an outline, two rectangles, or a round stroke with a rectangle. Each branch
    // restores the order of the points and the sign of the inclusion.
    mat_dist_pen a, b;
    TOV_TRY(stroke_shape(line1, &a));
    TOV_TRY(stroke_shape(line2, &b));
    const int ta = a.s.type, tb = b.s.type;
    if (ta == MAT_SHAPE_CONT && tb == MAT_SHAPE_CONT) {
        mat_dist res = k_unmeasured;
        TOV_TRY(mat_dist_cont2cont(a.s.s.cont, b.s.s.cont, &res, mode, 0));
        *p1 = res.ps;
        *p2 = res.pe;
        *dist = res.dist;
        *intersect = res.intersect;
        *inclusion = res.inclusion;
        return 0;
    }
    if (ta == MAT_SHAPE_CONT || tb == MAT_SHAPE_CONT) {
        // The outline has to be the first shape of the call and the polygon the second. If line1
        // is the polygon the roles are turned round, so the points change places and the inclusion
        // is negated.
        const int poly_first = ta == MAT_SHAPE_CONT;
        outline *o = nullptr;
        bool closed = true;
        TOV_TRY(stroke_outline(poly_first ? &b.s : &a.s, &o, &closed));
        mat_dist res = k_unmeasured;
        TOV_TRY(mat_dist_outline2cont(o, closed, poly_first ? a.s.s.cont : b.s.s.cont, mode, 0, &res));
        *p1 = poly_first ? res.pe : res.ps;
        *p2 = poly_first ? res.ps : res.pe;
        *dist = res.dist;
        *intersect = res.intersect;
        *inclusion = poly_first ? -res.inclusion : res.inclusion;
        return 0;
    }
    if (ta == MAT_SHAPE_RECT && tb == MAT_SHAPE_RECT) {
        TOV_TRY(mat_dist_rect2rect(&a.s.s.rect, &b.s.s.rect, DIST_MODE_NON_INT, p1, p2, dist, intersect, inclusion));
        return 0;
    }
    /* a round stroke and a rectangle */
    const int rect_first = ta == MAT_SHAPE_RECT;
    const mat_line *round = rect_first ? &b.s.s.line : &a.s.s.line;
    const mat_rect *rect = rect_first ? &a.s.s.rect : &b.s.s.rect;
    int inc = 0;
    TOV_TRY(line2rect(round, rect, DIST_MODE_NON_INT, rect_first ? p2 : p1, rect_first ? p1 : p2, dist, intersect,
                      &inc));
    *inclusion = rect_first ? -inc : inc;
    return 0;
}

/* The thicker stroke against a cap circle of the thinner one, retried in
 * DIST_MODE_FULL when the quick measure fails its checks. */
static int stroke2cap(const mat_line *thick, const mat_circle *cap, point *on_thick, point *on_cap, int *d,
                      int *inc)
{
    int touch = 0;
    // The quick measure can fail where the cap crosses the thick stroke. The full mode looks for
    // crossings first and then gives the common point with a distance of 0. The touch flag is
    // dropped, so callers read the touch from *d being 0.
    if (mat_dist_line2circle(thick, cap, DIST_MODE_NON_INT, on_thick, on_cap, d, &touch, inc) == 0)
        return 0;
    TOV_TRY(mat_dist_line2circle(thick, cap, DIST_MODE_FULL, on_thick, on_cap, d, &touch, inc));
    return 0;
}

int mat_dist_line2line(const mat_line *line1, const mat_line *line2, int dist_mode, struct point *p_on_line1,
                       struct point *p_on_line2, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(line1) && TOV_PTR_OK(line2) && TOV_PTR_OK(p_on_line1) && TOV_PTR_OK(p_on_line2) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion),
              PTR("line1") AND PTR("line2") AND PTR("p_on_line1") AND PTR("p_on_line2") AND PTR("dist") AND
                  PTR("intersect") AND PTR("inclusion"),
              ERR_ARG);
    *intersect = 0;
    *inclusion = 0;
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat__int_line2line(line1, line2, list, 0));
        if (touch_from(list, p_on_line1, p_on_line2, dist, intersect))
            return 0;
    }
    if (is_square_cap(line1) || is_square_cap(line2)) {
        int st = pen_pair(line1, line2, dist_mode, p_on_line1, p_on_line2, dist, intersect, inclusion);
        return TOV_TRACED(st);
    }
    const int r1 = MAT_W_GET_R(line1->w), r2 = MAT_W_GET_R(line2->w);
    // Equal radii leave no room for one stroke strictly within the other, so inc is dropped. The
    // nearest points of the axes carry two pen circles, and their gap is the answer: axes 10 apart
    // with both radii 3 leave 4.
    if (r1 == r2) {
        point a1 = line1->seg.ps, a2 = line2->seg.ps;
        int d = 0, axes_touch = 0, inc = 0;
        TOV_TRY(mat_dist_seg2seg(&line1->seg, &line2->seg, dist_mode, &a1, &a2, &d, &axes_touch));
        const mat_circle c1 = {a1, r1}, c2 = {a2, r2};
        TOV_TRY(mat_dist_circle2circle(&c1, &c2, dist_mode, p_on_line1, p_on_line2, dist, intersect, &inc));
        return 0;
    }
    /* the thinner stroke T against the thicker K by cap circles */
    const int t_first = r1 < r2;
    const mat_line *T = t_first ? line1 : line2, *K = t_first ? line2 : line1;
    const int rT = t_first ? r1 : r2, rK = t_first ? r2 : r1;
    point *pT = t_first ? p_on_line1 : p_on_line2, *pK = t_first ? p_on_line2 : p_on_line1;
    const mat_circle t_start = {T->seg.ps, rT}, t_end = {T->seg.pe, rT};
    int inc = 0;
    TOV_TRY(stroke2cap(K, &t_start, pK, pT, dist, &inc));
    if (*dist == 0) {
        *intersect = 1;
        return 0;
    }
    // The end cap gets its own variables, because the start cap's result is already in the
    // caller's outputs and is still needed for comparison.
    point qK, qT;
    int d2 = 0, inc2 = 0;
    TOV_TRY(stroke2cap(K, &t_end, &qK, &qT, &d2, &inc2));
    if (*dist < 0) {
        /* T's start cap lies inside K */
        if (d2 <= 0) {
            if (d2 > *dist) {
                *dist = d2;
                *pK = qK;
                *pT = qT;
            }
            if (*dist == 0) {
                *intersect = 1;
                return 0;
            }
            *inclusion = (line1->w & ~1u) < (line2->w & ~1u) ? MAT_DIST_INC_1_IN_2 : MAT_DIST_INC_2_IN_1;
            return 0;
        }
        // One cap inside and the other outside means that T passes through K's outline. The end
        // cap is measured again in DIST_MODE_FULL to get a real common point, and not finding one
        // is an error.
        int int1 = 0;
        TOV_TRY(mat_dist_line2circle(K, &t_end, DIST_MODE_FULL, pK, pT, dist, &int1, &inc2));
        TOV_CHECK(int1, "int1", ERR_ARG);
        *intersect = 1;
        return 0;
    }
    if (d2 < *dist) {
        *dist = d2;
        *pK = qK;
        *pT = qT;
    }
    // The nearest place may also be an end of K lying beside the middle of T, where both caps of T
    // are far away. So K's caps are measured against T as well, and only a smaller distance
    // replaces the result.
    const mat_circle k_caps[2] = {{K->seg.ps, rK}, {K->seg.pe, rK}};
    for (int k = 0; k < 2; k++) {
        int d = 0, touch = 0;
        TOV_TRY(mat_dist_line2circle(T, &k_caps[k], DIST_MODE_NON_INT, &qT, &qK, &d, &touch, inclusion));
        if (d < *dist) {
            *dist = d;
            *pK = qK;
            *pT = qT;
        }
    }
    if (*dist == 0) {
        *intersect = 1;
        *inclusion = MAT_DIST_INC_NONE;
    }
    // Cases with T inside K have returned above, so an inclusion that is still set with a non-zero
    // distance contradicts the measures.
    TOV_CHECK(*inclusion == MAT_DIST_INC_NONE || *dist == 0, "*inclusion == MAT_DIST_INC_NONE || *dist == 0",
              ERR_ARG);
    return 0;
}

/* ------------------------------------------------------------------ */
/* touch tests                                                         */
/* ------------------------------------------------------------------ */

/* A square-capped stroke's polygon against the outline of another shape
 * (already in the first work outline) in DIST_MODE_INT_ONLY. */
static int poly_touch(const outline *o, bool closed, const mat_cont_struc *poly, int *touch)
{
    // Only the yes or no matters, so the distance is not read. One shape lying inside the other
    // counts as touching, just like a crossing.
    mat_dist res = k_unmeasured;
    TOV_TRY(mat_dist_outline2cont(o, closed, poly, DIST_MODE_INT_ONLY, 0, &res));
    *touch = res.intersect || res.inclusion;
    return 0;
}

static int round_rect2line_touch(const mat_rect *rect, const mat_line *line, int *touch)
{
    // Tests run from cheap to dear and each settles some cases: the centre inside the stroke, the
    // stroke too far for the rectangle's reach, its nearest point within the rectangle, and only
    // then the full measure. Pointers and sizes must have been checked by the caller.
    const long long hw = rect->w / 2, hh = rect->h / 2;
    const point c = {mat_clamp(rect->pll.x + hw), mat_clamp(rect->pll.y + hh)};
    mat_dist at = k_unmeasured;
    TOV_TRY(mat_dist_pt2line(&c, line, DIST_MODE_FULL, &at));
    if (at.inclusion != MAT_DIST_INC_NONE) {
        *touch = 1;
        return 0;
    }
    // hw + hh is at least the half diagonal, so this rejects far strokes without a square root.
    // For a 60 by 80 rectangle the sum is 70 and the half diagonal 50: a distance of 75 ends here,
    // 60 ends at the later test, and 45 can go on to the end.
    if ((long long)at.dist > hw + hh) {
        *touch = 0;
        return 0;
    }
    // The stroke's point nearest the centre lies within the rectangle, so they share it. A point
    // outside proves nothing yet, as another part of the stroke may still reach a corner.
    if (abs_ll((long long)at.pe.x - c.x) <= hw && abs_ll((long long)at.pe.y - c.y) <= hh) {
        *touch = 1;
        return 0;
    }
    if ((double)at.dist > floor(sqrt((double)hw * hw + (double)hh * hh) + 0.5)) {
        *touch = 0;
        return 0;
    }
    point a, b;
    int d = 0, t = 0, inc = 0;
    // The exact answer compares the axis with the radius. An axis inside the rectangle has a
    // distance no greater than 0 and passes as well.
    TOV_TRY(mat_dist_seg2rect(&line->seg, rect, DIST_MODE_FULL, &a, &b, &d, &t, &inc));
    *touch = (long long)d <= (long long)MAT_W_GET_R(line->w);
    return 0;
}

int mat_dist_rect2line_touch(const mat_rect *rect, const mat_line *line, int *touch_p)
{
    TOV_CHECK(TOV_PTR_OK(line) && TOV_PTR_OK(rect) && TOV_PTR_OK(touch_p),
              PTR("line") AND PTR("rect") AND PTR("touch_p"), ERR_ARG);
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_DATA);
    if (is_square_cap(line)) {
        mat_dist_pen pen;
        TOV_TRY(pen_of(line, &pen));
        if (pen.s.type == MAT_SHAPE_RECT) {
            TOV_TRY(mat_dist_rect2rect_touch(rect, &pen.s.s.rect, touch_p));
            return 0;
        }
        outline *o = nullptr;
        TOV_TRY(work_outline(&o, 0));
        TOV_TRY(mat__trans_rect_outline(rect, o));
        // The rectangle's outline is closed, so a pen polygon lying wholly within the rectangle is
        // also found.
        TOV_TRY(poly_touch(o, true, pen.s.s.cont, touch_p));
        return 0;
    }
    int st = round_rect2line_touch(rect, line, touch_p);
    return TOV_TRACED(st);
}

static int round_line2square_touch(const mat_line *line, const mat_square *square, int *touch)
{
    // s is half the square's side. The inner circle of radius s and the outer one through the
    // corners settle most cases from the centre's distance to the axis; with s 10 and r 3, up to
    // 13 is a touch and above about 17.14 is clear. What remains lies near a corner.
    const long long s = square->r, r = MAT_W_GET_R(line->w), L = s + r;
    int kind = 0;
    TOV_TRY(mat__query_line_type(line, &kind));
    point f;
    int d = 0;
    TOV_TRY(mat_dist_pt2axis(&square->pc, line, &f, &d));
    if ((long long)d <= L) {
        *touch = 1;
        return 0;
    }
    if ((double)d > (double)s * 1.4142135623730951 + (double)r) {
        *touch = 0;
        return 0;
    }
    const long long dx = (long long)f.x - square->pc.x, dy = (long long)f.y - square->pc.y;
    // For a slanted axis the distance can exceed s + r and yet the stroke may reach a corner, so
    // the corner facing the foot is tested. The foot cannot be the centre, as d is greater than L
    // here.
    if (kind == 3) {
        TOV_CHECK(dx != 0 || dy != 0, "(dx != 0 || dy != 0)", ERR_ARG);
        /* the square's corner on the side of the foot */
        const point K = {mat_clamp(square->pc.x + (dx >= 0 ? s : -s)), mat_clamp(square->pc.y + (dy >= 0 ? s : -s))};
        point foot;
        int dk = 0;
        TOV_TRY(mat_dist_pt2dseg(&K, &line->seg, &foot, &dk));
        if ((long long)dk <= r) {
            *touch = 1;
            return 0;
        }
        // A foot outside the square leaves the matter open, so the axis is measured against the
        // square itself. A foot inside is a touch even though d passed L: with s 10 and r 0, the
        // offset (9, 9) has a distance of about 12.7.
        if (abs_ll(dx) > s || abs_ll(dy) > s) {
            point a, b;
            int ds = 0, t = 0, inc = 0;
            TOV_TRY(mat_dist_seg2square(&line->seg, square, DIST_MODE_FULL, &a, &b, &ds, &t, &inc));
            *touch = (long long)ds <= r;
            return 0;
        }
        *touch = 1;
        return 0;
    }
    // The axis is a dot or runs along x or y. If the foot lies between its ends, the way from the
    // centre to it is square to the axis, so d is the plain gap along x or y, and being over L it
    // means no touch.
    if (!same_point(f, line->seg.ps) && !same_point(f, line->seg.pe)) {
        *touch = 0;
        return 0;
    }
    // The foot is an end of the axis, so the cap faces the square. The larger offset must be
    // within L for the cap to reach; if the smaller one is within s, the cap faces a flat side and
    // touches it. The second branch is the same with x and y exchanged.
    if (abs_ll(dy) < abs_ll(dx)) {
        if (abs_ll(dx) > L) {
            *touch = 0;
            return 0;
        }
        if (abs_ll(dy) <= s) {
            *touch = 1;
            return 0;
        }
    } else {
        if (abs_ll(dy) > L) {
            *touch = 0;
            return 0;
        }
        if (abs_ll(dx) <= s) {
            *touch = 1;
            return 0;
        }
    }
    /* beside a corner: the horizontal side facing the end against its cap */
    const int y = mat_clamp(dy >= 0 ? (long long)square->pc.y + s : (long long)square->pc.y - s);
    const mat_seg side = {{mat_clamp(square->pc.x - s), y}, {mat_clamp(square->pc.x + s), y}};
    const mat_circle cap = {f, (int)r};
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    TOV_TRY(mat__int_seg2circle(&side, &cap, list, 0));
    *touch = list->num > 0;
    return 0;
}

int mat_dist_line2square_touch(const mat_line *line, const mat_square *square, int *touch)
{
    // line, square and touch are used without a pointer check, so the caller has to pass valid
    // ones. The result is only a yes or no, with containment counted as a touch.
    if (is_square_cap(line)) {
        mat_dist_pen pen;
        TOV_TRY(pen_of(line, &pen));
        if (pen.s.type == MAT_SHAPE_RECT) {
            const mat_rect rect = square_as_rect(square);
            TOV_TRY(mat_dist_rect2rect_touch(&pen.s.s.rect, &rect, touch));
            return 0;
        }
        outline *o = nullptr;
        TOV_TRY(work_outline(&o, 0));
        TOV_TRY(mat__trans_square_outline(square, o));
        TOV_TRY(poly_touch(o, true, pen.s.s.cont, touch));
        return 0;
    }
    int st = round_line2square_touch(line, square, touch);
    return TOV_TRACED(st);
}

int mat_dist_line2line_touch(const mat_line *line1, const mat_line *line2, int *touch)
{
    // This follows the same split by pen types as pen_pair. No order has to be restored, because a
    // touch is the same from either side.
    if (is_square_cap(line1) || is_square_cap(line2)) {
        mat_dist_pen a, b;
        TOV_TRY(stroke_shape(line1, &a));
        TOV_TRY(stroke_shape(line2, &b));
        const int ta = a.s.type, tb = b.s.type;
        if (ta == MAT_SHAPE_CONT && tb == MAT_SHAPE_CONT) {
            mat_dist res = k_unmeasured;
            res.intersect = res.inclusion = 0;
            TOV_TRY(mat_dist_cont2cont(a.s.s.cont, b.s.s.cont, &res, DIST_MODE_INT_ONLY, 0));
            *touch = res.intersect || res.inclusion;
            return 0;
        }
        if (ta == MAT_SHAPE_CONT || tb == MAT_SHAPE_CONT) {
            const int poly_first = ta == MAT_SHAPE_CONT;
            outline *o = nullptr;
            bool closed = true;
            TOV_TRY(stroke_outline(poly_first ? &b.s : &a.s, &o, &closed));
            TOV_TRY(poly_touch(o, closed, poly_first ? a.s.s.cont : b.s.s.cont, touch));
            return 0;
        }
        if (ta == MAT_SHAPE_RECT && tb == MAT_SHAPE_RECT) {
            TOV_TRY(mat_dist_rect2rect_touch(&a.s.s.rect, &b.s.s.rect, touch));
            return 0;
        }
        const int rect_first = ta == MAT_SHAPE_RECT;
        // The remaining pair is a rectangle and a round stroke. mat_dist_rect2line_touch sees the
        // round cap and takes its axis-based path, so no pen is made a second time.
        TOV_TRY(mat_dist_rect2line_touch(rect_first ? &a.s.s.rect : &b.s.s.rect,
                                         rect_first ? &b.s.s.line : &a.s.s.line, touch));
        return 0;
    }
    // Two round strokes touch when their axes come within the sum of the radii: radii 2 and 3 give
    // a limit of 5. The sum is held in long long so that two large radii cannot overflow.
    const long long L = (long long)MAT_W_GET_R(line1->w) + MAT_W_GET_R(line2->w);
    const mat_line *lines[2] = {line1, line2};
    // Axes that do not cross are nearest at an end of one of them, so the four end-to-axis
    // distances are enough. The first within the limit settles it.
    for (int k = 0; k < 2; k++) {
        const mat_line *from = lines[k], *to = lines[1 - k];
        const point *ends[2] = {&from->seg.ps, &from->seg.pe};
        for (int e = 0; e < 2; e++) {
            point foot;
            int d = 0;
            TOV_TRY(mat_dist_pt2axis(ends[e], to, &foot, &d));
            if ((long long)d <= L) {
                *touch = 1;
                return 0;
            }
        }
    }
    // Two axes can cross in their middles with all four ends far away, so the crossing test is
    // still needed after the loop.
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    TOV_TRY(mat__int_seg2seg(&line1->seg, &line2->seg, list, 0));
    *touch = list->num > 0;
    return 0;
}

int mat_dist_seg2square_touch(const mat_seg *seg, const mat_square *square, int *touch)
{
    TOV_CHECK_PTR(seg, ERR_ARG);
    // A segment is passed on as a round stroke of radius 0, for which the limits of the square
    // test shrink to the square's own size.
    const mat_line line = {*seg, MAT_W_MAKE(0, MAT_CAP_ROUND)};
    int st = mat_dist_line2square_touch(&line, square, touch);
    return TOV_TRACED(st);
}

int mat_dist_seg2line_touch(const mat_seg *seg, const mat_line *line, int *touch)
{
    // The round cap keeps the segment off the square-cap path, so a pen is made only if line
    // itself needs one. The order of the two strokes does not affect the answer.
    const mat_line seg_line = {*seg, MAT_W_MAKE(0, MAT_CAP_ROUND)};
    int st = mat_dist_line2line_touch(line, &seg_line, touch);
    return TOV_TRACED(st);
}
