/*
 * mat_dist_simple.cpp -- distances between points, segments, zero-width
 * arcs, circles, squares, rectangles and stroked arcs, the round-capped
 * line pieces, the touch tests and the distances to infinite lines.
 *
 * Squares are measured as rectangles.  Far sides (x0 + w, pc + r) are taken
 * in 64 bits and brought back into the int range, so a shape touching the
 * range ends is measured as the part of it that lies inside.  The
 * intersection tests write into the calling thread's work list.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "tov/tov_assert.h"

// ERR_ARG covers more than bad pointers: the consistency checks inside seg2box, mat_dist_seg2seg
// and mat_dist_seg2arc return it too. ERR_DATA is kept for shapes of negative size and for line
// pieces whose axis runs the wrong way.
#define ERR_ARG MAT_DIST_ERR_ARG
#define ERR_DATA MAT_DIST_ERR_DATA

// Builds the condition text handed to TOV_CHECK by joining string literals, so the argument must
// itself be a literal. PTR("rect") AND PTR("dist") becomes one string holding both conditions; the
// test that runs is TOV_PTR_OK.
#define PTR(p) "((unsigned int)(" p ") > 1000)"
#define AND " && "

// The difference of two ints can need 33 bits, so a sum of two such squares can pass the 64-bit
// range. mat_dist_pt2dline compares squared distances exactly in this type.
typedef __int128 i128;

// Takes 64 bits so that a difference of two ints can be negated without overflow.
static inline long long abs_ll(long long v) { return v < 0 ? -v : v; }

/* The work list, made first when needed. */
static int work_ip(ip **list)
{
    // The list is shared by the routines running in the thread, and the next intersection test
    // writes into it again. Callers here therefore read num and pt[0] straight after the test that
    // filled it.
    mat_dist_work *w = nullptr;
    TOV_TRY(mat_dist_work_get(&w));
    *list = &w->ip;
    return 0;
}

/* A rectangle with its far sides in the int range. */
struct box {
    // After rect_box on a rectangle of non-negative size, x0 <= x1 and y0 <= y1; the band tests in
    // pt2box and seg2box depend on that order.
    int x0, y0, x1, y1;
    long long w, h; /* x1 - x0, y1 - y0 */
};

static box rect_box(const mat_rect *r)
{
    box b;
    b.x0 = r->pll.x;
    b.y0 = r->pll.y;
    // The sum is formed in 64 bits because it can pass INT_MAX: pll.x = 2147483000 with w = 1000
    // gives 2147484000, which is brought back to 2147483647.
    b.x1 = mat_clamp((long long)r->pll.x + r->w);
    b.y1 = mat_clamp((long long)r->pll.y + r->h);
    // Taken from the clamped sides rather than from r->w, so it agrees with x1. In the case above
    // it is 647, not 1000.
    b.w = (long long)b.x1 - b.x0;
    b.h = (long long)b.y1 - b.y0;
    return b;
}

/* A square as a rectangle: both sides clamped into the int range. */
static mat_rect square_rect(const mat_square *s)
{
    // A centre (10, 20) with r = 5 gives the corners (5, 15) and (15, 25), so a rectangle at (5,
    // 15) with both sides 10. At the range end a side is cut: with pc.x = INT_MIN and r = 10 the
    // left side stays at INT_MIN and the width is 10.
    int x0 = mat_clamp((long long)s->pc.x - s->r), y0 = mat_clamp((long long)s->pc.y - s->r);
    int x1 = mat_clamp((long long)s->pc.x + s->r), y1 = mat_clamp((long long)s->pc.y + s->r);
    mat_rect r = {{x0, y0}, mat_clamp((long long)x1 - x0), mat_clamp((long long)y1 - y0)};
    // mat_dist_seg2square makes no radius check of its own and depends on this: a side of -1 fails
    // the w >= 0 check in mat_dist_seg2rect, which then returns ERR_DATA.
    if (s->r < 0) { /* keeps the sign for the size check of the callee */
        r.w = r.h = -1;
    }
    return r;
}

/* The radius of an arc's circle |ps - pc|, truncated or rounded, as a whole
 * number in a double (it may pass INT_MAX). */
static inline double arc_radius(const mat_curve *c, int rounded)
{
    // The differences are taken in doubles, since two int coordinates can lie further apart than
    // an int holds. An end at (7, 7) from the centre gives 9.899, so 9 truncated and 10 rounded.
    // Stroked arcs and arc against circle use the truncated value, arc against arc and rectangle
    // against arc the rounded one.
    double r = hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y);
    return rounded ? floor(r + 0.5) : floor(r);
}

/* ------------------------------------------------------------------ */
/* points                                                              */
/* ------------------------------------------------------------------ */

static void pt2box(const box &b, const point *p, point *on, int *dist, int *inclusion)
{
    *inclusion = 0;
    // The point's offset from the lower-left corner places it in one of nine cells around the box.
    // The bands are closed, so a point on a side counts as the middle band and ends in the inside
    // branch with dist 0.
    const long long gx = (long long)p->x - b.x0, gy = (long long)p->y - b.y0;
    const int col = gx < 0 ? 0 : (gx <= b.w ? 1 : 2);
    const int row = gy < 0 ? 0 : (gy <= b.h ? 1 : 2);
    // A corner cell: the nearest point is that corner. For a box from (0, 0) to (10, 10) the point
    // (13, 14) gives (10, 10) and dist 5.
    if (col != 1 && row != 1) {
        on->x = col == 0 ? b.x0 : b.x1;
        on->y = row == 0 ? b.y0 : b.y1;
        *dist = mat_dist_pt_dist(p, on);
    } else if (col == 1 && row != 1) {
        // Above or below the box the foot keeps the point's x, and the distance is a plain
        // difference in y, taken in 64 bits and clamped.
        on->x = p->x;
        on->y = row == 0 ? b.y0 : b.y1;
        *dist = mat_clamp(row == 0 ? (long long)b.y0 - p->y : (long long)p->y - b.y1);
    } else if (col != 1) {
        on->x = col == 0 ? b.x0 : b.x1;
        on->y = p->y;
        *dist = mat_clamp(col == 0 ? (long long)b.x0 - p->x : (long long)p->x - b.x1);
    } else {
        /* inside or on the boundary: the nearer side of the point's
         * quarter, a tie going to the vertical side */
        const long long hw = b.w / 2, hh = b.h / 2;
        const int left = gx < hw, lower = gy < hh;
        // Distances to the chosen vertical and horizontal side. In a box from (0, 0) to (10, 10)
        // the point (3, 8) has dv = 3 and dh = 2, so the top side wins: nearest point (3, 10),
        // dist -2, inclusion 1. A point on the boundary has d = 0 and is reported with inclusion
        // 0.
        const long long dv = left ? gx : b.w - gx, dh = lower ? gy : b.h - gy;
        long long d;
        if (dv <= dh) {
            on->x = left ? b.x0 : b.x1;
            on->y = p->y;
            d = dv;
        } else {
            on->x = p->x;
            on->y = lower ? b.y0 : b.y1;
            d = dh;
        }
        *dist = mat_clamp(-d);
        *inclusion = d != 0;
    }
}

int mat_dist_pt2rect(const mat_rect *rect, const point *point, struct point *p_on_rect, int *dist, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(rect) && TOV_PTR_OK(point) && TOV_PTR_OK(p_on_rect) && TOV_PTR_OK(dist) &&
                  TOV_PTR_OK(inclusion),
              PTR("rect") AND PTR("point") AND PTR("p_on_rect") AND PTR("dist") AND PTR("inclusion"), ERR_ARG);
    // Must come before rect_box: a negative size would put x1 below x0, and the cells of pt2box
    // would lose their meaning.
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_DATA);
    pt2box(rect_box(rect), point, p_on_rect, dist, inclusion);
    return 0;
}

int mat_dist_pt2square(const mat_square *square, const point *point, struct point *p_on_rect, int *dist,
                       int *inclusion)
{
    // The square is read before mat_dist_pt2rect runs, so its pointer is checked here; the other
    // pointers are left to that routine's own check.
    TOV_CHECK(TOV_PTR_OK(square), PTR("square"), ERR_ARG);
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_DATA);
    const mat_rect rect = square_rect(square);
    int st = mat_dist_pt2rect(&rect, point, p_on_rect, dist, inclusion);
    return TOV_TRACED(st);
}

/*
 * The point of the pen circle of radius r about the unrounded axis point
 * (ax, ay) that faces the point; (fx, fy) is the direction taken when the
 * point sits on the axis.  The rounded axis point would turn that direction
 * arbitrarily for a point within a few units of the axis and put the
 * nearest point off the boundary.
 */
static point pen_point(double ax, double ay, double r, const point *p, double fx, double fy)
{
    double ux = (double)p->x - ax, uy = (double)p->y - ay, d = hypot(ux, uy);
    // Closer than this the direction from the axis point to the point is noise, or (0, 0), and
    // dividing by d would fail. The fallback direction need not have unit length, because d is
    // recomputed from it, but it must not be (0, 0).
    if (d < 1e-6) {
        ux = fx;
        uy = fy;
        d = hypot(fx, fy);
    }
    // Steps r along the unit direction and rounds once, at the end. With the axis point at (0, 0),
    // r = 10 and the point at (30, 40), the direction is (0.6, 0.8) and the result (6, 8). The
    // same holds for a point inside the pen circle: the result lies on the point's side.
    return point{mat_round(ax + r * ux / d), mat_round(ay + r * uy / d)};
}

/* The point of a stroked arc's axis nearest to the point, with its
 * distance: on the circle (radius truncated) when in the sector, else the
 * nearer end (a tie going to ps).  *on_circle tells the first case. */
static int arc_axis_point(const mat_arc *arc, const point *p, point *q, int *d, int *on_circle)
{
    // The stroke's centre line as a zero-width arc with the same ends, centre and flags, so the
    // arc queries can be used on it.
    const mat_curve axis = {arc->ps, arc->pe, arc->pc, arc->flags};
    int sd = 0, inc = 0;
    // Projects the point onto the full circle first; whether that foot belongs to the arc is
    // decided by the sector test after it. sd is negative for a point inside the circle, which
    // means nothing for a line, so its sign is dropped below.
    mat_dist_pt2circle_r(&arc->pc, arc_radius(&axis, 0), p, q, &sd, &inc);
    TOV_TRY(mat__query_pt_in_curve(q, &axis, on_circle));
    if (*on_circle) {
        *d = sd < 0 ? -sd : sd;
        return 0;
    }
    // Off the sector the foot on the circle is not part of the arc, and the nearest point of the
    // arc is one of its two ends.
    int ds = mat_dist_pt_dist(p, &arc->ps), de = mat_dist_pt_dist(p, &arc->pe);
    *q = de < ds ? arc->pe : arc->ps;
    *d = de < ds ? de : ds;
    return 0;
}

// Finds the nearest point of the axis, then measures against the pen circle centred there. A point
// 30 from the axis with r = 5 gets dist 25; a point 2 from the axis gets -3 and counts as inside.
int mat_dist_pt2arc(const mat_arc *arc, const point *point, struct point *p_on_arc, int *dist, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(arc) && TOV_PTR_OK(point) && TOV_PTR_OK(p_on_arc) && TOV_PTR_OK(dist) &&
                  TOV_PTR_OK(inclusion),
              PTR("arc") AND PTR("point") AND PTR("p_on_arc") AND PTR("dist") AND PTR("inclusion"), ERR_ARG);
    struct point q;
    int d = 0, on_circle = 0;
    TOV_TRY(arc_axis_point(arc, point, &q, &d, &on_circle));
    // Too thin to have an inside: the distance is measured to the axis itself, so it is not
    // negative and inclusion stays 0.
    if (arc->w <= 1) {
        *p_on_arc = q;
        *dist = d;
        *inclusion = 0;
        return 0;
    }
    const double r = MAT_W_GET_R(arc->w);
    mat_dist_pt2circle_r(&q, r, point, p_on_arc, dist, inclusion);
    // dist and inclusion stay as measured from the rounded axis point; p_on_arc alone is replaced.
    // At an end of the arc nothing needs replacing, because the end is a whole point already.
    if (on_circle) {
        /* the axis point unrounded, on the line from the centre */
        const mat_curve axis = {arc->ps, arc->pe, arc->pc, arc->flags};
        const double radius = arc_radius(&axis, 0);
        double ux = (double)point->x - arc->pc.x, uy = (double)point->y - arc->pc.y, len = hypot(ux, uy);
        // A point at the arc's centre has no direction, so the x direction is taken; without it
        // the division by len below would be by zero. (ux, uy) also serves as the fallback of
        // pen_point, which sends a point lying on the axis outward from the centre.
        if (len < 1e-6) {
            ux = 1;
            uy = 0;
            len = 1;
        }
        *p_on_arc = pen_point(arc->pc.x + radius * ux / len, arc->pc.y + radius * uy / len, r, point, ux, uy);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* round-capped line pieces                                            */
/* ------------------------------------------------------------------ */

/* An axis-parallel piece; along_y: the axis runs along y (vertical). */
static void pt2axis_line(const mat_line *line, const point *p, int along_y, int dist_mode, mat_dist *res)
{
    // Held in 64 bits because axis + r and axis - r below can leave the int range before they are
    // clamped.
    const long long r = MAT_W_GET_R(line->w);
    const point *lo = &line->seg.ps, *hi = &line->seg.pe;
    // The axis may be stored in either direction; the end tests below need the lower end first.
    if ((along_y ? lo->y : lo->x) > (along_y ? hi->y : hi->x)) {
        lo = &line->seg.pe;
        hi = &line->seg.ps;
    }
    // Splitting the point into a coordinate along the axis and one across it lets the same code
    // serve vertical and horizontal pieces.
    const long long p_along = along_y ? p->y : p->x;
    const long long p_across = along_y ? p->x : p->y;
    const long long axis = along_y ? line->seg.ps.x : line->seg.ps.y;
    // Null when the point's foot falls on the axis, its two ends included; otherwise the end whose
    // round cap faces the point.
    const point *end = p_along < (along_y ? lo->y : lo->x) ? lo : (p_along > (along_y ? hi->y : hi->x) ? hi : nullptr);
    // This mode writes res->intersect alone; the other modes write pe, dist and inclusion and
    // leave intersect as it was. A point exactly r away counts as touching in both branches.
    if (dist_mode == DIST_MODE_INT_ONLY) {
        if (end == nullptr) {
            res->intersect = abs_ll(axis - p_across) <= r;
        } else {
            double dx = (double)p->x - end->x, dy = (double)p->y - end->y;
            res->intersect = (double)r * (double)r >= dx * dx + dy * dy;
        }
        return;
    }
    if (end != nullptr) {
        mat_dist_pt2circle_r(end, (double)r, p, &res->pe, &res->dist, &res->inclusion);
        return;
    }
    // The long side facing the point; a point on the axis takes the side of the greater
    // coordinate. For an axis along y = 0 with r = 5, the point (50, 3) gives pe (50, 5), dist -2
    // and inclusion 1, and (50, 8) gives dist 3 and inclusion 0.
    const long long side = p_across >= axis ? axis + r : axis - r;
    if (along_y) {
        res->pe.x = mat_clamp(side);
        res->pe.y = p->y;
    } else {
        res->pe.x = p->x;
        res->pe.y = mat_clamp(side);
    }
    res->dist = mat_clamp(abs_ll(p_across - axis) - r);
    // A point exactly on the long side gives dist 0 together with inclusion 1.
    res->inclusion = abs_ll(p_across - axis) <= r;
}

#define LINE_PTR_TEXT(l) PTR(l) AND PTR("point") AND PTR("res")

int mat_dist_pt2vline(const mat_line *vline, const point *point, int dist_mode, mat_dist *res)
{
    TOV_CHECK(TOV_PTR_OK(vline) && TOV_PTR_OK(point) && TOV_PTR_OK(res), LINE_PTR_TEXT("vline"), ERR_ARG);
    // pt2axis_line takes the axis position from seg.ps alone, so a slanted piece would be measured
    // as if it were upright. A piece whose two ends coincide passes both this check and the one
    // for horizontal pieces.
    TOV_CHECK(vline->seg.ps.x == vline->seg.pe.x, "vline->seg.ps.x == vline->seg.pe.x", ERR_DATA);
    pt2axis_line(vline, point, 1, dist_mode, res);
    return 0;
}

int mat_dist_pt2hline(const mat_line *hline, const point *point, int dist_mode, mat_dist *res)
{
    TOV_CHECK(TOV_PTR_OK(hline) && TOV_PTR_OK(point) && TOV_PTR_OK(res), LINE_PTR_TEXT("hline"), ERR_ARG);
    TOV_CHECK(hline->seg.ps.y == hline->seg.pe.y, "hline->seg.ps.y == hline->seg.pe.y", ERR_DATA);
    pt2axis_line(hline, point, 0, dist_mode, res);
    return 0;
}

// Handles slanted pieces. It finds the nearest axis point, measures against the pen circle there,
// and then recomputes the outline point when the foot lies between the ends.
int mat_dist_pt2dline(const mat_line *dline, const point *point, int dist_mode, mat_dist *res)
{
    TOV_CHECK(TOV_PTR_OK(dline) && TOV_PTR_OK(point) && TOV_PTR_OK(res), LINE_PTR_TEXT("dline"), ERR_ARG);
    // Both coordinates must differ. This also guarantees an axis of non-zero length, on which the
    // division for t below depends.
    TOV_CHECK(dline->seg.ps.x != dline->seg.pe.x && dline->seg.ps.y != dline->seg.pe.y,
              "dline->seg.ps.x != dline->seg.pe.x && dline->seg.ps.y != dline->seg.pe.y", ERR_DATA);
    struct point q;
    int d = 0;
    TOV_TRY(mat_dist_pt2dseg(point, &dline->seg, &q, &d));
    const long long r = MAT_W_GET_R(dline->w);
    if (dist_mode == DIST_MODE_INT_ONLY) {
        // Compared exactly in 128 bits and with a strict less-than, so a point exactly r from q
        // gives intersect 0.
        const i128 dx = (i128)point->x - q.x, dy = (i128)point->y - q.y;
        res->intersect = dx * dx + dy * dy < (i128)r * r;
        return 0;
    }
    mat_dist_pt2circle_r(&q, (double)r, point, &res->pe, &res->dist, &res->inclusion);
    const mat_seg *s = &dline->seg;
    // When q is one of the ends, the point faces a round cap whose centre is a whole point, and
    // the circle's answer stands.
    if ((q.x != s->ps.x || q.y != s->ps.y) && (q.x != s->pe.x || q.y != s->pe.y)) {
        /* a foot inside the axis: the side point faces the point from the
         * unrounded foot */
        const double ex = (double)s->pe.x - s->ps.x, ey = (double)s->pe.y - s->ps.y;
        // The foot's position along the axis, 0 at ps and 1 at pe. For an axis from (0, 0) to (30,
        // 40) and the point (-5, 35), t = 1250 / 2500 = 0.5 and the foot is (15, 20). With r = 5
        // the point facing it is (11, 23).
        const double t = (((double)point->x - s->ps.x) * ex + ((double)point->y - s->ps.y) * ey) / (ex * ex + ey * ey);
        // (-ey, ex) is perpendicular to the axis, so a point lying on the axis gets a point on a
        // long side.
        res->pe = pen_point(s->ps.x + t * ex, s->ps.y + t * ey, (double)r, point, -ey, ex);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* touch tests                                                         */
/* ------------------------------------------------------------------ */

int mat_dist_circle2circle_touch(const mat_circle *circle1, const mat_circle *circle2, int *touch)
{
    // Compares squares and so needs no root or rounding: radii 3 and 4 with centres 5 apart in
    // both x and y give 49 against 50, no touch. Like the other touch tests here it does not check
    // its pointers; the caller must pass valid ones.
    const double rr = (double)circle1->r + circle2->r;
    const double dx = (double)circle1->pc.x - circle2->pc.x, dy = (double)circle1->pc.y - circle2->pc.y;
    *touch = rr * rr >= dx * dx + dy * dy;
    return 0;
}

// Two axis-parallel squares meet when their centres are within the sum of the radii in x and in y
// alike. With r = 3 and r = 4, offsets of 7 and 2 touch, while 8 and 2 do not.
int mat_dist_square2square_touch(const mat_square *square1, const mat_square *square2, int *touch)
{
    const long long reach = (long long)square1->r + square2->r;
    *touch = abs_ll((long long)square1->pc.x - square2->pc.x) <= reach &&
             abs_ll((long long)square1->pc.y - square2->pc.y) <= reach;
    return 0;
}

int mat_dist_rect2rect_touch(const mat_rect *rect1, const mat_rect *rect2, int *touch)
{
    const long long hw1 = rect1->w / 2, hh1 = rect1->h / 2, hw2 = rect2->w / 2, hh2 = rect2->h / 2;
    *touch = abs_ll((long long)rect1->pll.x + hw1 - rect2->pll.x - hw2) <= hw1 + hw2 &&
             abs_ll((long long)rect1->pll.y + hh1 - rect2->pll.y - hh2) <= hh1 + hh2;
    return 0;
}

// Works on the offset between the two centres and settles the cheap cases first; the boundaries
// are intersected when the circle sits diagonally off a corner and the earlier bounds leave the
// answer open.
int mat_dist_circle2rect_touch(const mat_circle *circle, const mat_rect *rect, int *touch)
{
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_DATA);
    const long long hw = rect->w / 2, hh = rect->h / 2;
    const double r = circle->r;
    const double fx = (double)abs_ll((long long)circle->pc.x - ((long long)rect->pll.x + hw));
    const double fy = (double)abs_ll((long long)circle->pc.y - ((long long)rect->pll.y + hh));
    // Half the diagonal, the radius of the circle around the rectangle. If the centres are further
    // apart than this plus r, the shapes cannot meet.
    const double m = sqrt((double)hw * hw + (double)hh * hh);
    const double d2 = fx * fx + fy * fy;
    if (d2 > (m + r) * (m + r)) {
        *touch = 0;
    } else if (sqrt(d2) < fmax(fmin((double)hw, (double)hh), r)) {
        *touch = 1;
    } else if (fx < hw) {
        *touch = hh + r >= fy;
    } else if (fy > hh) {
        /* beside a corner: only the boundaries tell */
        ip *list = nullptr;
        // Containment is already settled here: a circle holding the rectangle has the rectangle's
        // centre within r, and a circle inside the rectangle would have its own centre within the
        // half sizes. What remains is whether the boundaries cross.
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat_int_circle2rect(circle, rect, list, 0));
        *touch = list->num > 0;
    } else {
        *touch = hw + r >= fx;
    }
    return 0;
}

int mat_dist_circle2square_touch(const mat_circle *circle, const mat_square *square, int *touch)
{
    const double d = mat_dist_pt_dist(&circle->pc, &square->pc);
    const double r = circle->r, s = square->r;
    // The circle drawn inside the square already reaches the given circle, so the shapes meet.
    if (r + s >= d) {
        *touch = 1;
        return 0;
    }
    // The square's corners lie s times the root of 2 from its centre. If even a circle through
    // them falls short of the given circle, there is no contact.
    if (s * 1.4142135623730951 + r < d) {
        *touch = 0;
        return 0;
    }
    const double dx = (double)abs_ll((long long)circle->pc.x - square->pc.x);
    const double dy = (double)abs_ll((long long)circle->pc.y - square->pc.y);
    // The axis with the larger offset decides. Beyond r + s on it the shapes are apart. Within
    // that, a smaller offset of at most s means the circle faces a side and touches it. With s =
    // 10, r = 5 and offsets (14, 9), the centres are about 16.6 apart, 15 >= 14 and 10 >= 9, so
    // they touch.
    if (dy < dx) {
        if (r + s < dx) {
            *touch = 0;
            return 0;
        }
        if (s >= dy) {
            *touch = 1;
            return 0;
        }
    } else {
        if (r + s < dy) {
            *touch = 0;
            return 0;
        }
        if (s >= dx) {
            *touch = 1;
            return 0;
        }
    }
    // The circle is now diagonally off a corner, close enough to possibly reach it; the boundaries
    // have to be intersected.
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    TOV_TRY(mat__int_square2circle(square, circle, list, 0));
    *touch = list->num > 0;
    return 0;
}

/* ------------------------------------------------------------------ */
/* circles                                                             */
/* ------------------------------------------------------------------ */

/* Circle to circle with radii held as whole numbers in doubles. */
static int circle2circle_r(const point *c1, double r1, const point *c2, double r2, int dist_mode, point *p1,
                           point *p2, int *dist, int *intersect, int *inclusion)
{
    *intersect = 0;
    *inclusion = 0;
    // With this test done, what is left is two circles apart or one inside the other. In
    // DIST_MODE_NON_INT the caller vouches that they do not cross.
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        // Doubles, because a radius that comes from an arc may be larger than an int can hold.
        dcircle d1 = {{(double)c1->x, (double)c1->y}, r1}, d2 = {{(double)c2->x, (double)c2->y}, r2};
        TOV_TRY(mat__int_dcircle2dcircle(&d1, &d2, list, 0));
        if (list->num > 0) {
            *p1 = *p2 = list->pt[0];
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    point q1, q2;
    int d1 = 0, d2 = 0, inc = 0;
    // Measures each centre against the other circle. For circles apart by D between centres, d1 =
    // D - r2 and d2 = D - r1, so the last branch gets D - r1 - r2 by halving d1 + d2 - r1 - r2.
    // With D = 100, r1 = 10 and r2 = 20, that is (80 + 90 - 30) / 2 = 70.
    mat_dist_pt2circle_r(c2, r2, c1, &q2, &d1, &inc); /* d1 < 0: c1 inside circle 2 */
    mat_dist_pt2circle_r(c1, r1, c2, &q1, &d2, &inc); /* d2 < 0: c2 inside circle 1 */
    // Circle 1 is the inner one when its centre lies in circle 2 and circle 2's centre is outside
    // circle 1. If both centres lie in the other circle, the smaller radius is the inner one;
    // equal radii fall to the next branch and are reported as 2 in 1.
    if (d1 < 0 && (d2 >= 0 || r1 < r2)) {
        *p2 = q2;
        // The gap runs from the point of circle 2 facing c1 to circle 1. With c1 at (3, 0), r1 = 2
        // and c2 at (0, 0), r2 = 10, q2 is (10, 0), p1 is (5, 0), and the gap of 5 is returned as
        // -5.
        mat_dist_pt2circle_r(c1, r1, &q2, p1, dist, &inc);
        if (*dist > 0)
            *dist = -*dist;
        *inclusion = MAT_DIST_INC_1_IN_2;
    } else if (d1 < 0) {
        *p1 = q1;
        mat_dist_pt2circle_r(c2, r2, &q1, p2, dist, &inc);
        if (*dist > 0)
            *dist = -*dist;
        *inclusion = MAT_DIST_INC_2_IN_1;
    } else if (d2 < 0) {
        int d = 0;
        mat_dist_pt2circle_r(c2, r2, &q1, p2, &d, &inc);
        // Rounded to whole units, circles touching from the inside can show a gap of 0 or -1; both
        // are reported as a contact at p2.
        if (d == 0 || d == -1) {
            *dist = 0;
            *intersect = 1;
            *p1 = *p2;
        } else {
            *p1 = q1;
            *inclusion = MAT_DIST_INC_2_IN_1;
            *dist = -d;
        }
    } else {
        *p1 = q1;
        *p2 = q2;
        *dist = mat_round(((double)d1 + d2 - r1 - r2) / 2.0);
    }
    return 0;
}

#define C2C_TEXT                                                                                          \
    PTR("circle1") AND PTR("circle2") AND PTR("p_on_circle1") AND PTR("p_on_circle2") AND PTR("dist") AND \
        PTR("intersect") AND PTR("inclusion")

int mat_dist_circle2circle(const mat_circle *circle1, const mat_circle *circle2, int dist_mode,
                           struct point *p_on_circle1, struct point *p_on_circle2, int *dist, int *intersect,
                           int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(circle1) && TOV_PTR_OK(circle2) && TOV_PTR_OK(p_on_circle1) && TOV_PTR_OK(p_on_circle2) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion),
              C2C_TEXT, ERR_ARG);
    // circle2circle_r does not check the radii again, so negative ones have to be stopped here.
    TOV_CHECK(circle1->r >= 0 && circle2->r >= 0, "circle1->r >= 0 && circle2->r >= 0", ERR_DATA);
    int st = circle2circle_r(&circle1->pc, circle1->r, &circle2->pc, circle2->r, dist_mode, p_on_circle1,
                             p_on_circle2, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* segments                                                            */
/* ------------------------------------------------------------------ */

/* The least of the four end-to-segment distances; a candidate replaces
 * the best only when strictly smaller. */
static int seg2seg_ends(const mat_seg *seg1, const mat_seg *seg2, point *p1, point *p2, int *dist)
{
    int best = 0, d = 0;
    point foot;
    // Two segments that do not cross are nearest at an end of at least one of them, so trying the
    // four ends against the other segment is enough. On a tie the earlier candidate stays, in the
    // order seg1's ps and pe, then seg2's.
    TOV_TRY(mat_dist_pt2seg(&seg1->ps, seg2, &foot, &best));
    *p1 = seg1->ps;
    *p2 = foot;
    TOV_TRY(mat_dist_pt2seg(&seg1->pe, seg2, &foot, &d));
    if (d < best) {
        best = d;
        *p1 = seg1->pe;
        *p2 = foot;
    }
    // From here the end belongs to seg2 and the foot to seg1, so the two outputs swap roles.
    TOV_TRY(mat_dist_pt2seg(&seg2->ps, seg1, &foot, &d));
    if (d < best) {
        best = d;
        *p1 = foot;
        *p2 = seg2->ps;
    }
    TOV_TRY(mat_dist_pt2seg(&seg2->pe, seg1, &foot, &d));
    if (d < best) {
        best = d;
        *p1 = foot;
        *p2 = seg2->pe;
    }
    *dist = best;
    return 0;
}

int mat_dist_seg2seg(const mat_seg *seg1, const mat_seg *seg2, int dist_mode, struct point *p_on_seg1,
                     struct point *p_on_seg2, int *dist, int *intersect)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2) && TOV_PTR_OK(p_on_seg1) && TOV_PTR_OK(p_on_seg2) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect),
              PTR("seg1") AND PTR("seg2") AND PTR("p_on_seg1") AND PTR("p_on_seg2") AND PTR("dist") AND
                  PTR("intersect"),
              ERR_ARG);
    *intersect = 0;
    // Skipping the test is right when the segments are known not to cross. For (0,0)-(10,10)
    // against (0,10)-(10,0) the end distances alone would give about 7 instead of 0.
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat__int_seg2seg(seg1, seg2, list, 0));
        // This mode writes intersect alone; the points and dist are left untouched.
        if (dist_mode == DIST_MODE_INT_ONLY) {
            *intersect = list->num > 0;
            return 0;
        }
        // Two segments share at most one point, or a common stretch that is described by its two
        // ends.
        TOV_CHECK(list->num <= 2, "ip.num <= 2", ERR_ARG);
        if (list->num > 0) {
            *p_on_seg1 = *p_on_seg2 = list->pt[0];
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    TOV_TRY(seg2seg_ends(seg1, seg2, p_on_seg1, p_on_seg2, dist));
    return 0;
}

/* A side of a rectangle as a segment: 0 bottom, 1 left, 2 right, 3 top. */
static mat_seg box_side(const box &b, int which)
{
    // The numbering is part of the contract: seg2box and rect2rect pick sides by number, and the
    // arc and large-circle code loops over 0 to 3. Each side runs from its lower or left end to
    // the other.
    switch (which) {
    case 0:
        return mat_seg{{b.x0, b.y0}, {b.x1, b.y0}};
    case 1:
        return mat_seg{{b.x0, b.y0}, {b.x0, b.y1}};
    case 2:
        return mat_seg{{b.x1, b.y0}, {b.x1, b.y1}};
    default:
        return mat_seg{{b.x0, b.y1}, {b.x1, b.y1}};
    }
}

/* Segment to rectangle without the argument checks. */
static int seg2box(const mat_seg *seg, const mat_rect *rect, int dist_mode, point *p_on_seg, point *p_on_rect,
                   int *dist, int *intersect, int *inclusion)
{
    *intersect = 0;
    *inclusion = 0;
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat__int_seg2rect(seg, rect, list, 0));
        if (list->num > 0) {
            *p_on_seg = *p_on_rect = list->pt[0];
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    const box b = rect_box(rect);
    /* 1. the foot of the lower-left corner on the segment */
    const point corner = {b.x0, b.y0};
    point q;
    // This distance is the provisional answer, and the foot q steers the rest. Since crossings
    // were ruled out before, the cell q falls in tells which corner or side to measure, or that
    // the segment is inside.
    TOV_TRY(mat_dist_pt2seg(&corner, seg, &q, dist));
    *p_on_seg = q;
    *p_on_rect = corner;
    // The foot coincides with the corner to within rounding, so this is reported as contact at the
    // corner itself.
    if (*dist == 0) {
        *p_on_seg = corner;
        *intersect = 1;
        return 0;
    }
    /* 2. the foot's cell, by half-open bands */
    const long long gx = (long long)q.x - b.x0, gy = (long long)q.y - b.y0;
    // Unlike in pt2box, a foot on the right or top side belongs to the outer band. For a box from
    // (0, 0) to (10, 10) the foot (10, 4) gives column 2 and row 1 and is measured against the
    // right side.
    const int col = gx < 0 ? 0 : (gx < b.w ? 1 : 2);
    const int row = gy < 0 ? 0 : (gy < b.h ? 1 : 2);
    /* 3. */
    if (dist_mode == DIST_MODE_INT_ONLY) {
        *intersect = col == 1 && row == 1;
        return 0;
    }
    /* 4. */
    if (col != 1 && row != 1) {
        if (col == 0 && row == 0)
            return 0;
        // In the cell of the lower-left corner the provisional answer already stands; for the
        // other three the segment is measured again from the corner of its own cell.
        const point c = {col == 0 ? b.x0 : b.x1, row == 0 ? b.y0 : b.y1};
        TOV_TRY(mat_dist_pt2seg(&c, seg, p_on_seg, dist));
        *p_on_rect = c;
        return 0;
    }
    if (col != 1 || row != 1) {
        // Rows 0 and 2 mean the bottom and top side. In the middle row the column picks left or
        // right. The segment (15,-5)-(15,20) has its foot at (15, 0), column 2 and row 1, so the
        // right side is used and dist is 5.
        const int which = row == 0 ? 0 : (row == 2 ? 3 : (col == 0 ? 1 : 2));
        const mat_seg side = box_side(b, which);
        int touch = 0;
        // The side goes in as the first segment, so the rectangle's output comes first here.
        TOV_TRY(mat_dist_seg2seg(&side, seg, DIST_MODE_NON_INT, p_on_rect, p_on_seg, dist, &touch));
        if (*dist == 0)
            *intersect = 1;
        return 0;
    }
    /* the middle cell: the segment lies inside; its end nearer the
     * boundary decides */
    point on_s, on_e;
    int d_s = 0, d_e = 0, inc_s = 0, inc_e = 0;
    // Inside the box the gap to the boundary is the least of four linear distances, so along a
    // segment it is smallest at an end and two point queries suffice. Inside distances are
    // negative, so the greater one is the nearer: -7 and -2 give -2.
    pt2box(b, &seg->ps, &on_s, &d_s, &inc_s);
    pt2box(b, &seg->pe, &on_e, &d_e, &inc_e);
    if (d_s < d_e) {
        *p_on_seg = seg->pe;
        *p_on_rect = on_e;
        *dist = d_e;
    } else {
        *p_on_seg = seg->ps;
        *p_on_rect = on_s;
        *dist = d_s;
    }
    *inclusion = inc_s;
    // A positive value would mean an end outside the box while the foot is inside, which
    // contradicts a segment without crossings. An end exactly on the boundary gives 0 and is
    // turned into contact.
    TOV_CHECK(*dist <= 0, "*dist <= 0", ERR_ARG);
    if (*dist == 0) {
        *intersect = 1;
        *inclusion = 0;
    }
    return 0;
}

#define SEG2RECT_TEXT(r, pr)                                                                                      \
    PTR("seg") AND PTR(r) AND PTR("p_on_seg") AND PTR(pr) AND PTR("dist") AND PTR("intersect") AND PTR("inclusion")

// Checks the arguments and hands over to seg2box. rect2rect calls seg2box directly, with sizes its
// own callers have checked.
int mat_dist_seg2rect(const mat_seg *seg, const mat_rect *rect, int dist_mode, struct point *p_on_seg,
                      struct point *p_on_rect, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(rect) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(p_on_rect) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion),
              SEG2RECT_TEXT("rect", "p_on_rect"), ERR_ARG);
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_DATA);
    int st = seg2box(seg, rect, dist_mode, p_on_seg, p_on_rect, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

// Converts the square and runs the full rectangle routine, so intersect and the distance outputs
// are filled whatever mode is asked for.
int mat_dist_seg2square(const mat_seg *seg, const mat_square *square, int dist_mode, struct point *p_on_seg,
                        struct point *p_on_rect, int *dist, int *intersect, int *inclusion)
{
    (void)dist_mode; /* squares are always measured in full */
    TOV_CHECK(TOV_PTR_OK(square), PTR("square"), ERR_ARG);
    const mat_rect rect = square_rect(square);
    int st = mat_dist_seg2rect(seg, &rect, DIST_MODE_FULL, p_on_seg, p_on_rect, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* stroked arcs                                                        */
/* ------------------------------------------------------------------ */

/*
 * A segment lying inside a stroked arc (its ends inside, no crossing):
 * minus the least distance between the segment and the pieces of the
 * stroke's outline, where that is nearer than what the ends gave.
 */
static int seg_inside_stroke(const mat_seg *seg, const mat_arc *arc, point *p_on_seg, point *p_on_arc, int *dist)
{
    mat_dist_work *w = nullptr;
    TOV_TRY(mat_dist_work_get(&w));
    // The outline is built in the thread's first work outline and overwrites what was there, so a
    // caller must not keep data in it across this call.
    outline *o = &w->outline1;
    TOV_TRY(mat__trans_arc_outline(arc, o));
    for (int k = 0; k < o->num; k++) {
        const shape *piece = &o->s[k];
        point on_seg, on_piece;
        int d = 0, touch = 0, inc = 0;
        if (piece->type == MAT_SHAPE_SEG) {
            // The pieces are measured without a crossing test, because mat_dist_seg2arc has
            // already found that the segment does not cross the stroke's outline.
            TOV_TRY(mat_dist_seg2seg(seg, &piece->s.seg, DIST_MODE_NON_INT, &on_seg, &on_piece, &d, &touch));
        } else if (piece->type == MAT_SHAPE_CURVE) {
            TOV_TRY(mat_dist_seg2curve(seg, &piece->s.curve, DIST_MODE_NON_INT, &on_seg, &on_piece, &d, &touch));
        } else if (piece->type == MAT_SHAPE_CIRCLE) {
            TOV_TRY(mat_dist_seg2circle(seg, &piece->s.circle, DIST_MODE_NON_INT, &on_seg, &on_piece, &d, &touch,
                                        &inc));
            // A segment inside a full circle is reported with a negative distance; the size of the
            // gap is what counts here.
            d = d < 0 ? -d : d;
        } else {
            continue;
        }
        // *dist comes in negative from the ends. A piece replaces it when its gap is smaller: with
        // *dist = -8, a piece 3 away makes it -3.
        if (d < -*dist) {
            *dist = -d;
            *p_on_seg = on_seg;
            *p_on_arc = on_piece;
        }
    }
    return 0;
}

int mat_dist_seg2arc(const mat_seg *seg, const mat_arc *arc, struct point *p_on_seg, struct point *p_on_arc,
                     int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(arc) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(p_on_arc) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion),
              PTR("seg") AND PTR("arc") AND PTR("p_on_seg") AND PTR("p_on_arc") AND PTR("dist") AND
                  PTR("intersect") AND PTR("inclusion"),
              ERR_ARG);
    *intersect = 0;
    *inclusion = 0;
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    TOV_TRY(mat__int_seg2arc(seg, arc, list, 0));
    if (list->num > 0) {
        *p_on_seg = *p_on_arc = list->pt[0];
        *dist = 0;
        *intersect = 1;
        return 0;
    }
    const mat_curve axis = {arc->ps, arc->pe, arc->pc, arc->flags};
    /* 1. the segment's point nearest the axis */
    point q, on_axis;
    int d = 0, touch = 0;
    // The full mode is needed here because a segment inside the stroke can cross the axis although
    // it misses the outline. q is then the crossing point.
    TOV_TRY(mat_dist_seg2curve(seg, &axis, DIST_MODE_FULL, &q, &on_axis, &d, &touch));
    // A result of zero or more for the point nearest the axis means no part of the segment lies
    // deeper in the stroke, and this answer is final.
    TOV_TRY(mat_dist_pt2arc(arc, &q, p_on_arc, dist, inclusion));
    *p_on_seg = q;
    if (*dist >= 0)
        return 0;
    /* 2. it lies inside the stroke: the ends decide */
    point on_s, on_e;
    int d_s = 0, d_e = 0, inc_s = 0;
    TOV_TRY(mat_dist_pt2arc(arc, &seg->ps, &on_s, &d_s, &inc_s));
    // pe's inclusion goes straight into *inclusion and selects the next step: 1 leads to the
    // inside measurement, anything else to the contact case.
    TOV_TRY(mat_dist_pt2arc(arc, &seg->pe, &on_e, &d_e, inclusion));
    // The greater signed distance is the end nearest the boundary, or the one furthest out.
    if (d_s < d_e) {
        *p_on_seg = seg->pe;
        *p_on_arc = on_e;
        *dist = d_e;
    } else {
        *p_on_seg = seg->ps;
        *p_on_arc = on_s;
        *dist = d_s;
    }
    if (*inclusion == 1) {
        /* Inside the stroke the ends alone do not tell the gap: a segment
         * passing the inner arc comes nearest to it between its ends. */
        TOV_TRY(seg_inside_stroke(seg, arc, p_on_seg, p_on_arc, dist));
        return 0;
    }
    /* 3. */
    *intersect = 1;
    if (*dist == 0)
        return 0;
    /* 4. the segment grazes the stroke: measured against the pen circle at
     * the axis point nearest to it */
    TOV_TRY(mat_dist_seg2curve(seg, &axis, DIST_MODE_FULL, &q, &on_axis, &d, &touch));
    double r = MAT_W_GET_R(arc->w);
    int int1 = 0;
    TOV_TRY(mat_dist_seg2circle_r(seg, &on_axis, r, DIST_MODE_FULL, p_on_seg, p_on_arc, dist, &int1, inclusion));
    // Rounding can leave the segment one unit inside the pen circle instead of on it. Shrinking
    // the radius by one and measuring again brings the circle to the segment.
    if (*dist == -1 && *inclusion == 1)
        TOV_TRY(mat_dist_seg2circle_r(seg, &on_axis, r - 1, DIST_MODE_FULL, p_on_seg, p_on_arc, dist, &int1,
                                      inclusion));
    // Contact was already reported through *intersect, so the outputs must agree with it: a shared
    // point, dist 0 and no inclusion. Any other result ends in ERR_ARG.
    TOV_CHECK(int1 && *inclusion == MAT_DIST_INC_NONE && *dist == 0,
              "int1 && *inclusion == MAT_DIST_INC_NONE && *dist == 0", ERR_ARG);
    return 0;
}

/* ------------------------------------------------------------------ */
/* zero-width arcs                                                     */
/* ------------------------------------------------------------------ */

int mat_dist_curve2circle(const mat_curve *curve, const mat_circle *circle, int dist_mode, struct point *p_on_curve,
                          struct point *p_on_circle, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(curve) && TOV_PTR_OK(circle) && TOV_PTR_OK(p_on_curve) && TOV_PTR_OK(p_on_circle) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion),
              PTR("curve") AND PTR("circle") AND PTR("p_on_curve") AND PTR("p_on_circle") AND PTR("dist") AND
                  PTR("intersect") AND PTR("inclusion"),
              ERR_ARG);
    TOV_CHECK(circle->r >= 0, "circle->r >= 0", ERR_DATA);
    *intersect = 0;
    *inclusion = 0;
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat__int_circle2curve(circle, curve, list, 0));
        // This mode writes intersect and no distance; inclusion stays cleared.
        if (dist_mode == DIST_MODE_INT_ONLY) {
            *intersect = list->num > 0;
            return 0;
        }
        if (list->num > 0) {
            *p_on_curve = *p_on_circle = list->pt[0];
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    int touch = 0, inc = 0;
    // Measures the arc's whole circle first, with the arc as shape 1. The answer counts if the
    // nearest point on it falls within the arc. Contact between the full circles does not count,
    // since the test above found none on the arc itself.
    TOV_TRY(circle2circle_r(&curve->pc, arc_radius(curve, 0), &circle->pc, circle->r, DIST_MODE_FULL, p_on_curve,
                            p_on_circle, dist, &touch, &inc));
    int in = 0;
    if (!touch)
        TOV_TRY(mat__query_pt_in_curve(p_on_curve, curve, &in));
    if (!touch && in) {
        // An arc encloses nothing, so a circle inside its full circle is merely near it. With an
        // arc of radius 100 about (0, 0) and a circle of radius 10 at (60, 0), the circles give
        // -30, which becomes 30 without inclusion. An arc inside the circle keeps its negative
        // distance.
        if (inc == MAT_DIST_INC_2_IN_1) {
            inc = MAT_DIST_INC_NONE;
            if (*dist < 0)
                *dist = -*dist;
        }
        *inclusion = inc;
        return 0;
    }
    /* the circle's nearest point is off the arc: the ends decide */
    point on_s, on_e;
    int d_s = 0, d_e = 0, inc_s = 0;
    mat_dist_pt2circle_r(&circle->pc, circle->r, &curve->ps, &on_s, &d_s, &inc_s);
    mat_dist_pt2circle_r(&circle->pc, circle->r, &curve->pe, &on_e, &d_e, inclusion);
    // Compared by size, since ends inside the circle have negative distances. An arc that does not
    // cross the circle has both ends on the same side of it, so the inclusion taken from pe holds
    // for ps as well.
    if (abs_ll(d_e) < abs_ll(d_s)) {
        *p_on_curve = curve->pe;
        *p_on_circle = on_e;
        *dist = d_e;
    } else {
        *p_on_curve = curve->ps;
        *p_on_circle = on_s;
        *dist = d_s;
    }
    return 0;
}

// Tries three things in turn: a true crossing, the nearest points of the two full circles, and the
// four ends against the other arc.
int mat_dist_curve2curve(const mat_curve *curve1, const mat_curve *curve2, int dist_mode, struct point *p_on_curve1,
                         struct point *p_on_curve2, int *dist, int *intersect)
{
    TOV_CHECK(TOV_PTR_OK(curve1) && TOV_PTR_OK(curve2) && TOV_PTR_OK(p_on_curve1) && TOV_PTR_OK(p_on_curve2) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect),
              PTR("curve1") AND PTR("curve2") AND PTR("p_on_curve1") AND PTR("p_on_curve2") AND PTR("dist") AND
                  PTR("intersect"),
              ERR_ARG);
    *intersect = 0;
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat__int_curve2curve(curve1, curve2, list, 0));
        if (dist_mode == DIST_MODE_INT_ONLY) {
            *intersect = list->num > 0;
            return 0;
        }
        if (list->num > 0) {
            *p_on_curve1 = *p_on_curve2 = list->pt[0];
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    int touch = 0, inc = 0;
    TOV_TRY(circle2circle_r(&curve1->pc, arc_radius(curve1, 1), &curve2->pc, arc_radius(curve2, 1), DIST_MODE_FULL,
                            p_on_curve1, p_on_curve2, dist, &touch, &inc));
    if (!touch) {
        int in1 = 0, in2 = 0;
        TOV_TRY(mat__query_pt_in_curve(p_on_curve1, curve1, &in1));
        TOV_TRY(mat__query_pt_in_curve(p_on_curve2, curve2, &in2));
        // The circles' answer holds when both nearest points lie on their arcs. A negative
        // distance means one circle inside the other, but zero-width arcs do not contain each
        // other, so the sign is dropped.
        if (in1 && in2) {
            if (*dist < 0)
                *dist = -*dist;
            return 0;
        }
    }
    /* the ends decide */
    point foot;
    int d = 0;
    // Each end is measured against the other arc, with the same strict comparison as in
    // seg2seg_ends: the first of equal candidates stays.
    TOV_TRY(mat_dist_pt2curve(&curve1->ps, curve2, &foot, dist));
    *p_on_curve1 = curve1->ps;
    *p_on_curve2 = foot;
    TOV_TRY(mat_dist_pt2curve(&curve1->pe, curve2, &foot, &d));
    if (d < *dist) {
        *dist = d;
        *p_on_curve1 = curve1->pe;
        *p_on_curve2 = foot;
    }
    // Now the ends belong to curve2 and the feet to curve1, so the outputs are assigned the other
    // way round.
    TOV_TRY(mat_dist_pt2curve(&curve2->ps, curve1, &foot, &d));
    if (d < *dist) {
        *dist = d;
        *p_on_curve1 = foot;
        *p_on_curve2 = curve2->ps;
    }
    TOV_TRY(mat_dist_pt2curve(&curve2->pe, curve1, &foot, &d));
    if (d < *dist) {
        *dist = d;
        *p_on_curve1 = foot;
        *p_on_curve2 = curve2->pe;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* rectangles and squares                                              */
/* ------------------------------------------------------------------ */

/* Rectangle to rectangle without the argument checks. */
static int rect2rect(const mat_rect *rect1, const mat_rect *rect2, int dist_mode, point *p1, point *p2, int *dist,
                     int *intersect, int *inclusion)
{
    const box a = rect_box(rect1), b = rect_box(rect2);
    // The offset from rect1's centre to rect2's, halves kept in doubles so that odd sizes are not
    // cut. Its sign says on which side rect2 lies.
    const double mx = ((double)b.x0 + (double)b.w / 2) - ((double)a.x0 + (double)a.w / 2);
    const double my = ((double)b.y0 + (double)b.h / 2) - ((double)a.y0 + (double)a.h / 2);
    // A gap in x means the rectangles are apart. With x ranges 0..10 and 15..25, mx = 15 and the
    // half widths add up to 10, so rect1's right side is measured against rect2. Rectangles whose
    // sides just meet give 0 and go on to the intersection test.
    if (fabs(mx) - ((double)a.w + (double)b.w) / 2 > 0) {
        /* apart in x: rect1's side facing rect2 */
        const mat_seg side = box_side(a, mx > 0 ? 2 : 1);
        // The gap proves there is no crossing, so the test is skipped. This return also fills the
        // distance outputs in DIST_MODE_INT_ONLY.
        int st = seg2box(&side, rect2, DIST_MODE_NON_INT, p1, p2, dist, intersect, inclusion);
        return TOV_TRACED(st);
    }
    if (fabs(my) - ((double)a.h + (double)b.h) / 2 > 0) {
        const mat_seg side = box_side(a, my > 0 ? 3 : 0);
        int st = seg2box(&side, rect2, DIST_MODE_NON_INT, p1, p2, dist, intersect, inclusion);
        return TOV_TRACED(st);
    }
    *intersect = 0;
    *inclusion = 0;
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(mat_int_rect2rect(rect1, rect2, list, 0));
        if (list->num > 0) {
            *p1 = *p2 = list->pt[0];
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    int discarded = 0;
    // Neither apart nor crossing, so one rectangle holds the other, and the one at least as large
    // both ways is the outer. In DIST_MODE_NON_INT the caller has to vouch for the missing
    // crossing.
    if (a.w >= b.w && a.h >= b.h) {
        /* rect2 inside: its side nearer rect1's nearer side */
        const mat_seg side = box_side(b, mx > 0 ? 2 : 1);
        // The side belongs to rect2, hence p2 before p1. Its ends are two of rect2's corners, so
        // gaps to the top and bottom are seen as well. With x ranges 0..100 and 70..90, the right
        // side at 90 is used and the gap in x is 10. The side's own inclusion is discarded,
        // because the rectangles' relation is set after the call.
        TOV_TRY(seg2box(&side, rect1, DIST_MODE_NON_INT, p2, p1, dist, intersect, &discarded));
        *inclusion = MAT_DIST_INC_2_IN_1;
    } else {
        // Here rect1 is the inner one: with rect2's centre to the right, rect1 sits nearer rect2's
        // left side, so its left side is measured.
        const mat_seg side = box_side(a, mx > 0 ? 1 : 2);
        TOV_TRY(seg2box(&side, rect2, DIST_MODE_NON_INT, p1, p2, dist, intersect, &discarded));
        *inclusion = MAT_DIST_INC_1_IN_2;
    }
    return 0;
}

#define RECT_PAIR_TEXT(a, b)                                                                                 \
    PTR(a) AND PTR(b) AND PTR("p_on_rect1") AND PTR("p_on_rect2") AND PTR("dist") AND PTR("intersect") AND \
        PTR("inclusion")
// Refers to p_on_rect1, p_on_rect2, dist, intersect and inclusion by name, so a function using it
// must have parameters of exactly those names.
#define RECT_PAIR_PTRS_OK(a, b)                                                                          \
    (TOV_PTR_OK(a) && TOV_PTR_OK(b) && TOV_PTR_OK(p_on_rect1) && TOV_PTR_OK(p_on_rect2) && TOV_PTR_OK(dist) && \
     TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion))

int mat_dist_rect2rect(const mat_rect *rect1, const mat_rect *rect2, int dist_mode, struct point *p_on_rect1,
                       struct point *p_on_rect2, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(RECT_PAIR_PTRS_OK(rect1, rect2), RECT_PAIR_TEXT("rect1", "rect2"), ERR_ARG);
    TOV_CHECK(rect1->w >= 0 && rect1->h >= 0 && rect2->w >= 0 && rect2->h >= 0,
              "rect1->w >= 0 && rect1->h >= 0 && rect2->w >= 0 && rect2->h >= 0", ERR_DATA);
    int st = rect2rect(rect1, rect2, dist_mode, p_on_rect1, p_on_rect2, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

int mat_dist_square2square(const mat_square *square1, const mat_square *square2, int dist_mode,
                           struct point *p_on_rect1, struct point *p_on_rect2, int *dist, int *intersect,
                           int *inclusion)
{
    TOV_CHECK(RECT_PAIR_PTRS_OK(square1, square2), RECT_PAIR_TEXT("square1", "square2"), ERR_ARG);
    TOV_CHECK(square1->r >= 0 && square2->r >= 0, "square1->r >= 0 && square2->r >= 0", ERR_DATA);
    // Both rectangles come from squares with checked radii, so rect2rect can be called without a
    // second size check.
    const mat_rect r1 = square_rect(square1), r2 = square_rect(square2);
    int st = rect2rect(&r1, &r2, dist_mode, p_on_rect1, p_on_rect2, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

int mat_dist_square2rect(const mat_square *square, const mat_rect *rect, int dist_mode, struct point *p_on_rect1,
                         struct point *p_on_rect2, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(RECT_PAIR_PTRS_OK(square, rect), RECT_PAIR_TEXT("square", "rect"), ERR_ARG);
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_DATA);
    const mat_rect r1 = square_rect(square);
    // Goes through the checking routine on purpose: the size of rect has not been checked yet.
    int st = mat_dist_rect2rect(&r1, rect, dist_mode, p_on_rect1, p_on_rect2, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

/*
 * The crossing test of a rectangle and a circle whose radius may pass the
 * int range: the shape pair routine for an int radius, else the four sides
 * against the circle in doubles.
 */
static int rect_circle_crossing(const mat_rect *rect, const point *pc, double r, ip *list)
{
    // Up to this bound the whole-number radius converts to int without loss. Larger ones come from
    // arcs, by way of mat_dist_rect2curve.
    if (r <= (double)INT_MAX) {
        const mat_circle circle = {*pc, (int)r};
        TOV_TRY(mat__int_rect2circle(rect, &circle, list, 0));
        return 0;
    }
    const box b = rect_box(rect);
    const dcircle dc = {{(double)pc->x, (double)pc->y}, r};
    // Cleared by hand because the four calls below add to the list instead of restarting it.
    list->num = 0;
    for (int k = 0; k < 4; k++) {
        const mat_seg s = box_side(b, k);
        const dseg ds = {{(double)s.ps.x, (double)s.ps.y}, {(double)s.pe.x, (double)s.pe.y}};
        TOV_TRY(mat__int_dseg2dcircle(&ds, &dc, list, 1));
    }
    // A circle through a corner meets two sides there, so the same point can be entered twice.
    TOV_TRY(mat_int_ip_unique(list));
    return 0;
}

/* Rectangle to a circle whose radius is a whole number in a double. */
static int rect2circle_r(const mat_rect *rect, const point *pc, double r, int dist_mode, point *p_on_rect,
                         point *p_on_circle, int *dist, int *intersect, int *inclusion)
{
    *intersect = 0;
    *inclusion = 0;
    if (dist_mode != DIST_MODE_NON_INT) {
        ip *list = nullptr;
        TOV_TRY(work_ip(&list));
        TOV_TRY(rect_circle_crossing(rect, pc, r, list));
        if (list->num > 0) {
            *p_on_rect = *p_on_circle = list->pt[0];
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    const box b = rect_box(rect);
    const double cx = (double)b.x0 - pc->x, cy = (double)b.y0 - pc->y;
    // With crossings ruled out, a corner inside the circle and both sides shorter than the
    // diameter mean the whole rectangle is inside.
    if ((double)b.w < 2 * r && (double)b.h < 2 * r && cx * cx + cy * cy <= r * r) {
        /* the lower-left corner lies in the circle: the side farther from
         * the centre decides */
        const long long mid = (long long)b.x0 + (b.w + 1) / 2;
        // The corner nearest the circle is the one farthest from its centre, and it is an end of
        // this side. For a circle of radius 100 about (0, 0) and a rectangle from (10, 10) to (30,
        // 20), mid is 20, the right side is taken, and its end (30, 20) leaves a gap of about 64.
        const mat_seg side = box_side(b, mid - pc->x > 0 ? 2 : 1);
        int st = mat_dist_seg2circle_r(&side, pc, r, DIST_MODE_NON_INT, p_on_rect, p_on_circle, dist, intersect,
                                       inclusion);
        return TOV_TRACED(st);
    }
    int centre_dist = 0, centre_in = 0, inc = 0;
    // Finds the rectangle's point nearest the centre, then the circle's point facing it. A centre
    // inside the rectangle means the circle is inside. For a rectangle from (0, 0) to (100, 100)
    // and a circle of radius 10 at (40, 50), the points are (0, 50) and (30, 50), and the gap of
    // 30 becomes -30.
    pt2box(b, pc, p_on_rect, &centre_dist, &centre_in);
    mat_dist_pt2circle_r(pc, r, p_on_rect, p_on_circle, dist, &inc);
    if (centre_dist < 0) {
        *dist = -*dist;
        *inclusion = MAT_DIST_INC_2_IN_1;
    }
    return 0;
}

#define RECT_CIRCLE_TEXT(a)                                                                                      \
    PTR(a) AND PTR("circle") AND PTR("p_on_rect") AND PTR("p_on_circle") AND PTR("dist") AND PTR("intersect") AND \
        PTR("inclusion")
#define RECT_CIRCLE_PTRS_OK(a)                                                                                      \
    (TOV_PTR_OK(a) && TOV_PTR_OK(circle) && TOV_PTR_OK(p_on_rect) && TOV_PTR_OK(p_on_circle) && TOV_PTR_OK(dist) && \
     TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion))

int mat_dist_rect2circle(const mat_rect *rect, const mat_circle *circle, int dist_mode, struct point *p_on_rect,
                         struct point *p_on_circle, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(RECT_CIRCLE_PTRS_OK(rect), RECT_CIRCLE_TEXT("rect"), ERR_ARG);
    // Both shapes are checked here because rect2circle_r is also called by mat_dist_rect2curve and
    // makes no checks itself.
    TOV_CHECK(rect->w >= 0 && rect->h >= 0 && circle->r >= 0, "rect->w >= 0 && rect->h >= 0 && circle->r >= 0",
              ERR_DATA);
    int st = rect2circle_r(rect, &circle->pc, circle->r, dist_mode, p_on_rect, p_on_circle, dist, intersect,
                           inclusion);
    return TOV_TRACED(st);
}

int mat_dist_square2circle(const mat_square *square, const mat_circle *circle, int dist_mode,
                           struct point *p_on_rect, struct point *p_on_circle, int *dist, int *intersect,
                           int *inclusion)
{
    TOV_CHECK(RECT_CIRCLE_PTRS_OK(square), RECT_CIRCLE_TEXT("square"), ERR_ARG);
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_DATA);
    const mat_rect rect = square_rect(square);
    // The circle's radius is checked by the routine called here.
    int st = mat_dist_rect2circle(&rect, circle, dist_mode, p_on_rect, p_on_circle, dist, intersect, inclusion);
    return TOV_TRACED(st);
}

int mat_dist_rect2curve(const mat_rect *rect, const mat_curve *curve, struct point *p_on_rect,
                        struct point *p_on_curve, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(rect) && TOV_PTR_OK(curve) && TOV_PTR_OK(p_on_rect) && TOV_PTR_OK(p_on_curve) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion),
              PTR("rect") AND PTR("curve") AND PTR("p_on_rect") AND PTR("p_on_curve") AND PTR("dist") AND
                  PTR("intersect") AND PTR("inclusion"),
              ERR_ARG);
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_DATA);
    *intersect = 0;
    *inclusion = 0;
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    // The arc itself is tested first. Later contact found on its full circle is therefore known to
    // lie off the arc and is not reported.
    TOV_TRY(mat__int_rect2curve(rect, curve, list, 0));
    if (list->num > 0) {
        *p_on_rect = *p_on_curve = list->pt[0];
        *dist = 0;
        *intersect = 1;
        return 0;
    }
    int touch = 0, inc = 0;
    TOV_TRY(rect2circle_r(rect, &curve->pc, arc_radius(curve, 1), DIST_MODE_FULL, p_on_rect, p_on_curve, dist, &touch,
                          &inc));
    int in = 0;
    if (!touch)
        TOV_TRY(mat__query_pt_in_curve(p_on_curve, curve, &in));
    if (!touch && in) {
        // A rectangle inside the arc's full circle is not inside the arc, so inclusion is dropped
        // and the distance made positive. The reverse case, the arc within the rectangle, keeps
        // its sign.
        if (inc == MAT_DIST_INC_1_IN_2) {
            inc = MAT_DIST_INC_NONE;
            if (*dist < 0)
                *dist = -*dist;
        }
        *inclusion = inc;
        return 0;
    }
    /* the ends decide */
    const box b = rect_box(rect);
    point on_s, on_e;
    int d_s = 0, d_e = 0, inc_s = 0;
    pt2box(b, &curve->ps, &on_s, &d_s, &inc_s);
    pt2box(b, &curve->pe, &on_e, &d_e, inclusion);
    // Compared by size, because ends inside the rectangle have negative distances.
    if (abs_ll(d_e) < abs_ll(d_s)) {
        *p_on_rect = on_e;
        *p_on_curve = curve->pe;
        *dist = d_e;
    } else {
        *p_on_rect = on_s;
        *p_on_curve = curve->ps;
        *dist = d_s;
    }
    /* A corner or a side may face the arc between its ends: the sides are
     * measured against the arc too, the ends' side (inside or outside)
     * kept. */
    const int sign = *dist < 0 ? -1 : 1;
    // Without this loop an arc whose ends are 50 away but which passes 5 from a corner would be
    // reported at 50. As the arc does not cross the rectangle, it lies wholly inside or wholly
    // outside, so the sign taken from the ends fits each side.
    for (int k = 0; k < 4; k++) {
        const mat_seg side = box_side(b, k);
        point on_side, on_curve;
        int d = 0, touch = 0;
        TOV_TRY(mat_dist_seg2curve(&side, curve, DIST_MODE_NON_INT, &on_side, &on_curve, &d, &touch));
        // The sides give unsigned distances, so the comparison is by size and the sign is put back
        // afterwards.
        if (d < abs_ll(*dist)) {
            *dist = sign * d;
            *p_on_rect = on_side;
            *p_on_curve = on_curve;
        }
    }
    if (*dist < 0)
        *inclusion = MAT_DIST_INC_2_IN_1;
    return 0;
}

/* ------------------------------------------------------------------ */
/* infinite lines                                                      */
/* ------------------------------------------------------------------ */

static void pt2line_virt(const point *p, const mat_seg *seg, point *foot, int *dist, char *virt)
{
    const double dx = (double)seg->pe.x - seg->ps.x, dy = (double)seg->pe.y - seg->ps.y;
    // The coordinates are whole numbers, so this means equal x. A segment whose ends coincide also
    // lands here and is treated as a vertical line, which keeps the division below away from zero.
    if (fabs(dx) < 1e-6) {
        foot->x = seg->ps.x;
        foot->y = p->y;
    } else if (fabs(dy) < 1e-6) {
        foot->x = p->x;
        foot->y = seg->ps.y;
    } else {
        /* the crossing with the perpendicular through the point */
        const double t = (((double)p->x - seg->ps.x) * dx + ((double)p->y - seg->ps.y) * dy) / (dx * dx + dy * dy);
        foot->x = mat_trunc(seg->ps.x + t * dx);
        foot->y = mat_trunc(seg->ps.y + t * dy);
    }
    *dist = mat_dist_pt_dist(p, foot);
    const int in_x = foot->x >= (seg->ps.x < seg->pe.x ? seg->ps.x : seg->pe.x) &&
                     foot->x <= (seg->ps.x > seg->pe.x ? seg->ps.x : seg->pe.x);
    const int in_y = foot->y >= (seg->ps.y < seg->pe.y ? seg->ps.y : seg->pe.y) &&
                     foot->y <= (seg->ps.y > seg->pe.y ? seg->ps.y : seg->pe.y);
    *virt = in_x || in_y ? 0 : 1;
}

// Measures to the endless line through the segment; p_on_seg may therefore lie outside the
// segment, and virt is the flag for that.
int mat_dist_pt2line_virt(const point *point, const mat_seg *seg, struct point *p_on_seg, int *dist, char *virt)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(seg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist) && TOV_PTR_OK(virt),
              PTR("point") AND PTR("seg") AND PTR("p_on_seg") AND PTR("dist") AND PTR("virt"), ERR_ARG);
    pt2line_virt(point, seg, p_on_seg, dist, virt);
    return 0;
}

int mat_dist_seg2seg_virt(const mat_seg *seg1, const mat_seg *seg2, struct point *p_on_seg1,
                          struct point *p_on_seg2, int *dist, char *virt1, char *virt2)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2) && TOV_PTR_OK(p_on_seg1) && TOV_PTR_OK(p_on_seg2) &&
                  TOV_PTR_OK(dist) && TOV_PTR_OK(virt1) && TOV_PTR_OK(virt2),
              PTR("seg1") AND PTR("seg2") AND PTR("p_on_seg1") AND PTR("p_on_seg2") AND PTR("dist") AND
                  PTR("virt1") AND PTR("virt2"),
              ERR_ARG);
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    // Intersects the two endless lines. When a point is found, virt1 and virt2 keep what this call
    // set.
    TOV_TRY(mat__int_virt_seg2seg(seg1, seg2, list, 0, virt1, virt2));
    if (list->num > 0) {
        *p_on_seg1 = *p_on_seg2 = list->pt[0];
        *dist = 0;
        return 0;
    }
    // Lines without a crossing point are parallel, so the distance is the same from wherever it is
    // taken. The start of seg1 is used; it lies on the segment itself, hence virt1 is 0.
    pt2line_virt(&seg1->ps, seg2, p_on_seg2, dist, virt2);
    *p_on_seg1 = seg1->ps;
    *virt1 = 0;
    return 0;
}
