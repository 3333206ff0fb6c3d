/*
 * mat_dist.cpp -- the distance module's work records, and the distances
 * from a point to segments, circles and arcs and of a segment to a circle
 * or an arc.
 */
#include "mat/query/mat_dist.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* ------------------------------------------------------------------ */
/* work records                                                        */
/* ------------------------------------------------------------------ */

/*
 * The calling thread's work records and which of them are made.  A thread
 * that never measures anything makes none; the ones made go back to the
 * memory service when the thread ends.
 */
struct dist_state {
    mat_dist_work work;
    bool annulus_made, outline1_made, outline2_made, ip_made;

    bool ready() const { return annulus_made && outline1_made && outline2_made && ip_made; }

    ~dist_state()
    {
        if (outline1_made && work.outline1.s != nullptr)
            TOV_FREE(work.outline1.s);
        if (outline2_made && work.outline2.s != nullptr)
            TOV_FREE(work.outline2.s);
        if (ip_made)
            mat__int_destruct(&work.ip);
    }
};
static thread_local dist_state s_state;

int mat_dist_init_annulus(mat_cont_struc *cont)
{
    TOV_CHECK_PTR(cont, MAT_DIST_ERR_ARG);
    memset(cont, 0, sizeof(mat_cont_struc) * MAT_DIST_ANNULUS_RECS);
    const limits empty = MAT_LIMITS_EMPTY_INIT;

    MAT_REC_SET_TYPE(&cont[0], MAT_CONT_TYPE_HDR);
    cont[0].e.hdr.nrec = 8;
    cont[0].e.hdr.nalloc = MAT_DIST_ANNULUS_RECS;
    cont[0].e.hdr.h_ind_id = -1;
    MAT_HDR_SET_INH(&cont[0], 1);
    MAT_REC_SET_TYPE(&cont[1], MAT_CONT_TYPE_LIM);
    cont[1].e.lim.limits = empty;
    /* the outer circle, an island, then the inner one, a hole */
    for (int k = 0; k < 2; k++) {
        mat_cont_struc *poly = &cont[2 + 3 * k];
        MAT_REC_SET_TYPE(poly, MAT_CONT_TYPE_POLY);
        poly->e.poly.nedge = 1;
        poly->e.poly.nalloc = 3;
        poly->e.poly.ntop = 0;
        poly->e.poly.ytop = -INT_MAX;
        poly->e.poly.next_isl = -1;
        MAT_POLY_SET_ISLAND(poly, k == 0);
        MAT_POLY_SET_CHECKED(poly, 1);
        MAT_REC_SET_TYPE(&poly[1], MAT_CONT_TYPE_LIM);
        poly[1].e.lim.limits = empty;
        MAT_REC_SET_TYPE(&poly[2], MAT_CONT_TYPE_CURVE);
    }
    return 0;
}

int mat_dist_init(void)
{
    dist_state &st = s_state;
    if (st.ready())
        return 0;
    /* Only what an earlier failed attempt left unmade is made now. */
    if (!st.annulus_made) {
        TOV_TRY(mat_dist_init_annulus(st.work.annulus));
        st.annulus_made = true;
    }
    if (!st.outline1_made) {
        TOV_TRY(mat__trans_outline_alloc(&st.work.outline1, 6));
        st.outline1_made = true;
    }
    if (!st.outline2_made) {
        TOV_TRY(mat__trans_outline_alloc(&st.work.outline2, 6));
        st.outline2_made = true;
    }
    if (!st.ip_made) {
        TOV_TRY(mat__int_construct(&st.work.ip, 4));
        st.ip_made = true;
    }
    return 0;
}

int mat_dist_work_get(mat_dist_work **work)
{
    TOV_TRY(mat_dist_init());
    *work = &s_state.work;
    return 0;
}

/* The work list, made first when needed. */
static int work_ip(ip **list)
{
    mat_dist_work *w = nullptr;
    TOV_TRY(mat_dist_work_get(&w));
    *list = &w->ip;
    return 0;
}

/* ------------------------------------------------------------------ */
/* points                                                              */
/* ------------------------------------------------------------------ */

#define PT2SEG_PTR_TEXT                                                                             \
    "((unsigned int)(point) > 1000) && ((unsigned int)(seg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)"

int mat_dist_pt2seg(const point *point, const mat_seg *seg, struct point *p_on_seg, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(seg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist), PT2SEG_PTR_TEXT,
              MAT_DIST_ERR_ARG);
    int seg_type = -1;
    TOV_TRY(mat__query_seg_type(seg, &seg_type));
    int st = 0;
    switch (seg_type) {
    case 0:
        *p_on_seg = seg->ps;
        *dist = mat_dist_pt_dist(point, &seg->ps);
        return 0;
    case 1:
        st = mat_dist_pt2vseg(point, seg, p_on_seg, dist);
        return TOV_TRACED(st);
    case 2:
        st = mat_dist_pt2hseg(point, seg, p_on_seg, dist);
        return TOV_TRACED(st);
    case 3:
        st = mat_dist_pt2dseg(point, seg, p_on_seg, dist);
        return TOV_TRACED(st);
    default:
        TOV_CHECK(0, "seg_type != seg_type", MAT_DIST_ERR_PAIR);
    }
    return MAT_DIST_ERR_PAIR;
}

/* Axis-parallel segment along `along` (0: x, 1: y); the shared body of the
 * vertical and horizontal cases. */
static void pt2axis_seg(const point *p, const mat_seg *s, int along_y, point *p_on_seg, int *dist)
{
    const point *lo = &s->ps, *hi = &s->pe;
    int p_along = along_y ? p->y : p->x;
    if ((along_y ? lo->y : lo->x) > (along_y ? hi->y : hi->x)) {
        lo = &s->pe;
        hi = &s->ps;
    }
    int lo_v = along_y ? lo->y : lo->x, hi_v = along_y ? hi->y : hi->x;
    if (p_along < lo_v) {
        *p_on_seg = *lo;
        *dist = mat_dist_pt_dist(p, lo);
    } else if (p_along > hi_v) {
        *p_on_seg = *hi;
        *dist = mat_dist_pt_dist(p, hi);
    } else if (along_y) {
        p_on_seg->x = s->ps.x;
        p_on_seg->y = p->y;
        *dist = mat_clamp(llabs((long long)s->ps.x - p->x));
    } else {
        p_on_seg->x = p->x;
        p_on_seg->y = s->ps.y;
        *dist = mat_clamp(llabs((long long)s->ps.y - p->y));
    }
}

int mat_dist_pt2vseg(const point *point, const mat_seg *vseg, struct point *p_on_seg, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(vseg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(vseg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    TOV_CHECK(vseg->ps.x == vseg->pe.x, "vseg->ps.x == vseg->pe.x", MAT_DIST_ERR_DATA);
    pt2axis_seg(point, vseg, 1, p_on_seg, dist);
    return 0;
}

int mat_dist_pt2hseg(const point *point, const mat_seg *hseg, struct point *p_on_seg, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(hseg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(hseg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    TOV_CHECK(hseg->ps.y == hseg->pe.y, "hseg->ps.y == hseg->pe.y", MAT_DIST_ERR_DATA);
    pt2axis_seg(point, hseg, 0, p_on_seg, dist);
    return 0;
}

/* num / den (den > 0) rounded half away from zero, as mat_round() rounds;
 * the caller knows the quotient lies in the int range. */
static int round_ratio(__int128 num, __int128 den)
{
    if (num >= 0)
        return (int)((2 * num + den) / (2 * den));
    return (int)-((-2 * num + den) / (2 * den));
}

int mat_dist_pt2dseg(const point *point, const mat_seg *dseg, struct point *p_on_seg, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(dseg) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(dseg) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    TOV_CHECK(dseg->ps.x != dseg->pe.x && dseg->ps.y != dseg->pe.y,
              "dseg->ps.x != dseg->pe.x && dseg->ps.y != dseg->pe.y", MAT_DIST_ERR_DATA);
    /* Measured from the chord's start in exact integers: the foot's
     * parameter is dot / len2 along the chord, and each coordinate of the
     * foot is rounded from its exact value.  A slope formula in doubles
     * cancels the chord's offset from the origin and loses whole units on
     * long chords far out that lie close to an axis. */
    const struct point *ps = &dseg->ps, *pe = &dseg->pe;
    const __int128 dx = (__int128)pe->x - ps->x, dy = (__int128)pe->y - ps->y;
    const __int128 vx = (__int128)point->x - ps->x, vy = (__int128)point->y - ps->y;
    const __int128 dot = vx * dx + vy * dy, len2 = dx * dx + dy * dy;
    if (dot <= 0) {
        *p_on_seg = *ps;
    } else if (dot >= len2) {
        *p_on_seg = *pe;
    } else {
        p_on_seg->x = round_ratio((__int128)ps->x * len2 + dx * dot, len2);
        p_on_seg->y = round_ratio((__int128)ps->y * len2 + dy * dot, len2);
    }
    *dist = mat_dist_pt_dist(point, p_on_seg);
    return 0;
}

/* Point to circle with the radius as a whole number in a double: arcs reach
 * radii beyond the int range (a centre and an end at opposite corners of the
 * coordinate range), and the distance d is rounded in 64 bits, so neither is
 * held at INT_MAX before the difference is taken. */
void mat_dist_pt2circle_r(const point *pc, double r, const point *point, struct point *p_on_circle, int *dist,
                          int *inclusion)
{
    double dx = (double)point->x - pc->x, dy = (double)point->y - pc->y;
    double d = sqrt(dx * dx + dy * dy);
    if (fabs(d) < 1e-6) {
        p_on_circle->x = mat_round(pc->x + r);
        p_on_circle->y = pc->y;
        *dist = mat_round(-r);
        *inclusion = 1;
        return;
    }
    double k = r / d;
    p_on_circle->x = mat_round(pc->x + k * dx);
    p_on_circle->y = mat_round(pc->y + k * dy);
    *dist = mat_round(floor(d + 0.5) - r);
    *inclusion = *dist < 0;
}

int mat_dist_pt2circle(const mat_circle *circle, const point *point, struct point *p_on_circle, int *dist,
                       int *inclusion)
{
    mat_dist_pt2circle_r(&circle->pc, (double)circle->r, point, p_on_circle, dist, inclusion);
    return 0;
}

int mat_dist_pt2curve(const point *point, const mat_curve *curve, struct point *p_on_curve, int *dist)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(curve) && TOV_PTR_OK(p_on_curve) && TOV_PTR_OK(dist),
              "((unsigned int)(point) > 1000) && ((unsigned int)(curve) > 1000) && ((unsigned int)(p_on_curve) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    double rx = (double)curve->ps.x - curve->pc.x, ry = (double)curve->ps.y - curve->pc.y;
    struct point on_circle;
    int signed_dist = 0, inclusion = 0;
    mat_dist_pt2circle_r(&curve->pc, floor(sqrt(rx * rx + ry * ry)), point, &on_circle, &signed_dist, &inclusion);
    int in = 0;
    TOV_TRY(mat__query_pt_in_curve(&on_circle, curve, &in));
    if (in) {
        *p_on_curve = on_circle;
        *dist = signed_dist < 0 ? -signed_dist : signed_dist;
        return 0;
    }
    double sx = (double)point->x - curve->ps.x, sy = (double)point->y - curve->ps.y;
    double ex = (double)point->x - curve->pe.x, ey = (double)point->y - curve->pe.y;
    double ds2 = sx * sx + sy * sy, de2 = ex * ex + ey * ey;
    if (de2 > ds2) {
        *p_on_curve = curve->ps;
        *dist = mat_trunc(sqrt(ds2));
    } else {
        *p_on_curve = curve->pe;
        *dist = mat_trunc(sqrt(de2));
    }
    return 0;
}

/* The intersection shortcut of a segment with a circle or an arc: the
 * first crossing point of the pair, if any, found in the work list. */
static int first_crossing(const mat_seg *seg, const void *other, int is_curve, int *found, point *at)
{
    ip *list = nullptr;
    TOV_TRY(work_ip(&list));
    int st = is_curve ? mat__int_seg2curve(seg, (const mat_curve *)other, list, 0)
                      : mat__int_seg2circle(seg, (const mat_circle *)other, list, 0);
    if (st != 0)
        return TOV_TRACED(st);
    *found = list->num > 0;
    if (*found)
        *at = list->pt[0];
    return 0;
}

#define SEG2CIRCLE_PTR_TEXT                                                                         \
    "((unsigned int)(seg) > 1000) && ((unsigned int)(circle) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(p_on_circle) > 1000) && ((unsigned int)(dist) > 1000)"

/* The geometry of segment to circle, with the radius as a whole number in a
 * double so that an arc's circle wider than the int range is measured as it
 * is; the crossing test needs an integer circle and is skipped beyond it. */
int mat_dist_seg2circle_r(const mat_seg *seg, const point *pc, double r, int dist_mode, struct point *p_on_seg,
                          struct point *p_on_circle, int *dist, int *intersect, int *inclusion)
{
    *intersect = 0;
    *inclusion = 0;
    if (r == 0.0) {
        *p_on_circle = *pc;
        TOV_TRY(mat_dist_pt2seg(pc, seg, p_on_seg, dist));
        return 0;
    }
    if (dist_mode != DIST_MODE_NON_INT && r <= (double)INT_MAX) {
        mat_circle circle = {*pc, (int)r};
        int found = 0;
        TOV_TRY(first_crossing(seg, &circle, 0, &found, p_on_seg));
        if (found) {
            *p_on_circle = *p_on_seg;
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    double sx = (double)seg->ps.x - pc->x, sy = (double)seg->ps.y - pc->y;
    if (floor(sqrt(sx * sx + sy * sy) + 0.5) > r) {
        /* The start lies outside: the foot of the centre decides. */
        TOV_TRY(mat_dist_pt2seg(pc, seg, p_on_seg, dist));
        mat_dist_pt2circle_r(pc, r, p_on_seg, p_on_circle, dist, inclusion);
        if (*inclusion == 0 && *dist != 0)
            return 0;
        *inclusion = 0;
        *intersect = 1;
        *p_on_seg = *p_on_circle;
        *dist = 0;
        return 0;
    }
    int dist_1 = 0, inc_1 = 0, dist_2 = 0, inc_2 = 0;
    struct point on_1, on_2;
    mat_dist_pt2circle_r(pc, r, &seg->ps, &on_1, &dist_1, &inc_1);
    mat_dist_pt2circle_r(pc, r, &seg->pe, &on_2, &dist_2, &inc_2);
    if ((long long)dist_1 * dist_2 < 0 && r > (double)INT_MAX) {
        /* Ends on both sides of a circle too wide for the integer crossing
         * test: the crossing is solved here, |ps + t (pe - ps) - pc| = r. */
        double dx = (double)seg->pe.x - seg->ps.x, dy = (double)seg->pe.y - seg->ps.y;
        double a = dx * dx + dy * dy, b = 2.0 * (dx * sx + dy * sy), c = sx * sx + sy * sy - r * r;
        double root = sqrt(fmax(0.0, b * b - 4.0 * a * c));
        double t = (-b + (dist_1 < 0 ? root : -root)) / (2.0 * a);
        t = fmin(1.0, fmax(0.0, t));
        p_on_seg->x = mat_round(seg->ps.x + t * dx);
        p_on_seg->y = mat_round(seg->ps.y + t * dy);
        *p_on_circle = *p_on_seg;
        *dist = 0;
        *intersect = 1;
        *inclusion = 0;
        return 0;
    }
    if ((long long)dist_1 * dist_2 < 0) {
        /* Ends on both sides of the circle without a crossing point: only a
         * graze of one unit is accepted. */
        long long a1 = llabs((long long)dist_1), a2 = llabs((long long)dist_2);
        *dist = dist_2;
        TOV_CHECK((a1 < a2 ? a1 : a2) <= 1,
                  "((((dist_1)>0 ? (dist_1) : -(dist_1)))<(((*dist)>0 ? (*dist) : -(*dist)))?(((dist_1)>0 ? (dist_1) : -(dist_1))):(((*dist)>0 ? (*dist) : -(*dist)))) <= 1",
                  MAT_DIST_ERR_ARG);
        *p_on_seg = *p_on_circle = a2 < a1 ? seg->pe : seg->ps;
        *dist = 0;
        *intersect = 1;
        *inclusion = 0;
        return 0;
    }
    if (dist_1 < dist_2 && dist_2 <= 0) {
        *dist = dist_2;
        *inclusion = inc_2;
        *p_on_circle = on_2;
        *p_on_seg = seg->pe;
    } else {
        *dist = dist_1;
        *inclusion = inc_1;
        *p_on_circle = on_1;
        *p_on_seg = seg->ps;
    }
    if (*inclusion == 1)
        return 0;
    *intersect = 1;
    TOV_CHECK(*dist == 0, "*dist == 0", MAT_DIST_ERR_ARG);
    return 0;
}


int mat_dist_seg2circle(const mat_seg *seg, const mat_circle *circle, int dist_mode, struct point *p_on_seg,
                        struct point *p_on_circle, int *dist, int *intersect, int *inclusion)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(circle) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(p_on_circle) &&
                  TOV_PTR_OK(dist),
              SEG2CIRCLE_PTR_TEXT, MAT_DIST_ERR_ARG);
    TOV_CHECK(circle->r >= 0, "circle->r >= 0", MAT_DIST_ERR_DATA);
    TOV_CHECK(TOV_PTR_OK(intersect) && TOV_PTR_OK(inclusion),
              "((unsigned int)(intersect) > 1000) && ((unsigned int)(inclusion) > 1000)", MAT_DIST_ERR_ARG);
    int st = mat_dist_seg2circle_r(seg, &circle->pc, (double)circle->r, dist_mode, p_on_seg, p_on_circle, dist, intersect,
                          inclusion);
    return TOV_TRACED(st);
}

int mat_dist_seg2curve(const mat_seg *seg, const mat_curve *curve, int dist_mode, struct point *p_on_seg,
                       struct point *p_on_curve, int *dist, int *intersect)
{
    TOV_CHECK(TOV_PTR_OK(seg) && TOV_PTR_OK(curve) && TOV_PTR_OK(p_on_seg) && TOV_PTR_OK(p_on_curve) &&
                  TOV_PTR_OK(dist),
              "((unsigned int)(seg) > 1000) && ((unsigned int)(curve) > 1000) && ((unsigned int)(p_on_seg) > 1000) && ((unsigned int)(p_on_curve) > 1000) && ((unsigned int)(dist) > 1000)",
              MAT_DIST_ERR_ARG);
    TOV_CHECK_PTR(intersect, MAT_DIST_ERR_ARG);
    *intersect = 0;
    if (dist_mode != DIST_MODE_NON_INT) {
        int found = 0;
        point at;
        TOV_TRY(first_crossing(seg, curve, 1, &found, &at));
        if (dist_mode == DIST_MODE_INT_ONLY) {
            *intersect = found;
            return 0;
        }
        if (found) {
            *p_on_seg = *p_on_curve = at;
            *dist = 0;
            *intersect = 1;
            return 0;
        }
    }
    double rx = (double)curve->ps.x - curve->pc.x, ry = (double)curve->ps.y - curve->pc.y;
    int touch = 0, inclusion = 0;
    TOV_TRY(mat_dist_seg2circle_r(seg, &curve->pc, floor(sqrt(rx * rx + ry * ry)), DIST_MODE_FULL, p_on_seg, p_on_curve, dist,
                         &touch, &inclusion));
    if (*dist < 0)
        *dist = *dist == INT_MIN ? INT_MAX : -*dist;
    int in = 0;
    TOV_TRY(mat__query_pt_in_curve(p_on_curve, curve, &in));
    if (in) {
        *intersect = touch;
        return 0;
    }
    /* The circle's nearest point is off the arc: the ends decide. */
    int best = INT_MAX, d = 0;
    struct point foot;
    const struct point *seg_ends[2] = {&seg->ps, &seg->pe};
    for (int i = 0; i < 2; i++) {
        TOV_TRY(mat_dist_pt2curve(seg_ends[i], curve, &foot, &d));
        if (d < best) {
            best = d;
            *p_on_seg = *seg_ends[i];
            *p_on_curve = foot;
        }
    }
    const struct point *arc_ends[2] = {&curve->ps, &curve->pe};
    for (int i = 0; i < 2; i++) {
        TOV_TRY(mat_dist_pt2seg(arc_ends[i], seg, &foot, &d));
        if (d < best) {
            best = d;
            *p_on_seg = foot;
            *p_on_curve = *arc_ends[i];
        }
    }
    *dist = best;
    return 0;
}

int mat__dist_pt2seg(const point *point, const mat_seg *seg, struct point *p_on_seg, int *dist)
{
    int st = mat_dist_pt2seg(point, seg, p_on_seg, dist);
    return TOV_TRACED(st);
}

int mat__dist_pt2curve(const point *point, const mat_curve *curve, struct point *p_on_curve, int *dist)
{
    int st = mat_dist_pt2curve(point, curve, p_on_curve, dist);
    return TOV_TRACED(st);
}

int mat__dist_pt2circle(const point *point, const mat_circle *circle, struct point *p_on_circle, int *dist,
                        int *inclusion)
{
    /* The routine behind this entry trusts its pointers; callers from other
     * modules are checked here. */
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(circle) && TOV_PTR_OK(p_on_circle) && TOV_PTR_OK(dist) &&
                  TOV_PTR_OK(inclusion),
              "((unsigned int)(point) > 1000) && ((unsigned int)(circle) > 1000) && ((unsigned int)(p_on_circle) > 1000) && ((unsigned int)(dist) > 1000) && ((unsigned int)(inclusion) > 1000)",
              MAT_DIST_ERR_ARG);
    int st = mat_dist_pt2circle(circle, point, p_on_circle, dist, inclusion);
    return TOV_TRACED(st);
}
