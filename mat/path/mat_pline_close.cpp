/*
 * mat_pline_close.cpp -- closing the plines of a set, and the joint rule of
 * two consecutive edges.
 */
#include "mat/path/mat_pline.h"

#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/path/mat_pline_int.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"

static thread_local mat_int_scratch pl_joint_ip;

// Plines already closed are passed over, and one that stays open is no error, as `ok` is not
// passed on. A failing pline ends the loop, with those before it already handled.
int mat__pline_close_set(plines *plines, int close_all, int tolerance)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    TOV_CHECK(tolerance >= 0 && tolerance <= 0x7fffffff / 2, "tolerance>= 0 && tolerance <= 0x7fffffff/2", PL_ERR);
    if (tolerance == 0)
        tolerance = MAT_PLINE_CLOSE_TOL_DEFAULT;
    for (int i = 0; i < plines->num; i++) {
        pline *pl = &plines->pline[i];
        if (pl->closed)
            continue;
        int ok;
        // pl_rdist holds distances to 0x7fffffff, so with close_all this limit shuts out no gap
        // measured by it.
        TOV_TRY(mat_pline_close_one(pl, close_all ? 0x7fffffff : tolerance, 0, &ok));
    }
    return 0;
}

int mat__pline_close_set_by_mode(plines *plines, int close_mode, int tolerance)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    if (close_mode == 0) {
        TOV_TRY(mat__pline_close_set(plines, 0, tolerance));
        return 0;
    }
    // Mode 0 has returned above, so a value other than 1 is refused before a pline is touched.
    TOV_CHECK(close_mode == 1, "close_mode != close_mode", PL_ERR);
    for (int i = 0; i < plines->num; i++) {
        pline *pl = &plines->pline[i];
        if (pl->closed)
            continue;
        int ok;
        TOV_TRY(mat_pline_close_one(pl, tolerance, 1, &ok));
    }
    return 0;
}

/* The point of `list` nearest M when it is usable for an arc joint: within
 * the reach of the arc joint and nearer than half the gap. */
static bool pl_arc_pick(const ip *list, const point *m, double half_gap, point *out)
{
    if (list->num < 1 || list->num > 2)
        return false;
    int best = -1;
    double best_d = 0.0;
    bool near_reach = false, near_half = false;
    for (int i = 0; i < list->num; i++) {
        // The caller adds the same 0.5 to half_gap, so the two cancel in that comparison; against
        // the fixed reach the half remains and makes the limit 0.5 shorter.
        const double d = pl_ddist(&list->pt[i], m) + 0.5;
        near_reach |= d <= MAT_PLINE_ARC_JOINT_REACH;
        near_half |= d < half_gap;
        if (best < 0 || d <= best_d) { /* the later one on a tie */
            best = i;
            best_d = d;
        }
    }
    // With two points the flags may come from different ones, yet the nearest has the smallest d
    // and so meets both limits when each is met at all.
    if (list->num == 1 ? !(best_d <= MAT_PLINE_ARC_JOINT_REACH && best_d < half_gap) : !(near_reach && near_half))
        return false;
    *out = list->pt[best];
    return true;
}

/* The crossing of the lines through two segments, exactly, rounded half
 * away from zero.  The prolongation sought it on lines through rounded
 * ends, which turns them slightly: its point may lie a unit or two off when
 * the lines meet at a small angle.  `found` is kept for parallel lines. */
static point pl_line_cross(const mat_seg *a, const mat_seg *b, const point *found)
{
    typedef __int128 i128;
    const i128 ax = (i128)a->pe.x - a->ps.x, ay = (i128)a->pe.y - a->ps.y;
    const i128 bx = (i128)b->pe.x - b->ps.x, by = (i128)b->pe.y - b->ps.y;
    // Differences of two ints need 33 bits and den up to 66, so 64-bit arithmetic could overflow
    // here.
    const i128 den = ax * by - ay * bx;
    if (den == 0)
        return *found;
    const i128 wx = (i128)b->ps.x - a->ps.x, wy = (i128)b->ps.y - a->ps.y;
    // t is the position along a's line, 0 at ps and 1 at pe. For a = (0,0)-(10,0) and b =
    // (4,-3)-(4,-1): den = 20, w = (4,-3), t = 8/20 = 0.4, giving (4,0) although b ends short of
    // it.
    const long double t = (long double)(wx * by - wy * bx) / (long double)den;
    point p;
    p.x = mat_round((double)(a->ps.x + t * (long double)ax));
    p.y = mat_round((double)(a->ps.y + t * (long double)ay));
    return p;
}

static mat_circle pl_circle_of(const mat_cont_struc *arc)
{
    mat_circle c;
    c.pc = arc->e.curve.pc;
    c.r = pl_rdist(&arc->e.curve.pc, &arc->e.curve.ps);
    return c;
}

// Ends that already coincide, and joints without a usable crossing, take the midpoint of the gap,
// so a point comes back unless an error is returned.
int mat_pline_edge_junction(const mat_cont_struc *next, const mat_cont_struc *prv, point *pt)
{
    TOV_CHECK_PTR(prv, PL_ERR);
    TOV_CHECK_PTR(next, PL_ERR);
    TOV_CHECK_PTR(pt, PL_ERR);
    const point *end = pl_cpe(prv), *start = pl_cps(next);
    const point m = pl_mid(end, start);
    if (pl_coincide(end, start)) {
        *pt = m;
        return 0;
    }
    const double half_gap = pl_ddist(&m, end) + 0.5;
    const int tp = MAT_REC_TYPE(prv), tn = MAT_REC_TYPE(next);
    const int reach = pl_prolong_length(mat_pline_join_tolerance());
    ip *list;
    TOV_TRY(pl_joint_ip.get(4, &list));
    if (tp == MAT_CONT_TYPE_SEG && tn == MAT_CONT_TYPE_SEG) {
        TOV_TRY(mat__vec_find_line_inter(&prv->e.seg, &next->e.seg, reach, list));
        *pt = list->num == 1 ? pl_line_cross(&prv->e.seg, &next->e.seg, &list->pt[0]) : m;
        return 0;
    }
    if (tp == MAT_CONT_TYPE_CURVE && tn == MAT_CONT_TYPE_CURVE) {
        const mat_circle c1 = pl_circle_of(prv), c2 = pl_circle_of(next);
        // Whole circles are crossed here, not the arcs, so a point may lie far from the gap;
        // pl_arc_pick sorts those out.
        TOV_TRY(mat__int_circle2circle(&c1, &c2, list, 0));
    } else {
        TOV_CHECK((tp == MAT_CONT_TYPE_CURVE && tn == MAT_CONT_TYPE_SEG) ||
                      (tp == MAT_CONT_TYPE_SEG && tn == MAT_CONT_TYPE_CURVE),
                  "((((mat_cont_struc *) (prv))->flags.type) == 4 && (((mat_cont_struc *) (next))->flags.type) == 3 "
                  ") || ((((mat_cont_struc *) (prv))->flags.type) == 3 && (((mat_cont_struc *) "
                  "(next))->flags.type) == 4 )",
                  MAT_INT_ERR_ARG);
        const bool seg_first = tp == MAT_CONT_TYPE_SEG;
        const mat_cont_struc *seg = seg_first ? prv : next;
        const mat_circle c = pl_circle_of(seg_first ? next : prv);
        mat_cont_struc longer;
        // The segment is lengthened at the side facing the gap: flag 0 for its end when it comes
        // first, 1 for its start when it comes second.
        const int st = mat__vec_prolong_edge(seg, reach, (char)(seg_first ? 0 : 1), &longer);
        if (st == MAT_VEC_ERR_RANGE) { /* beyond the coordinate range, as for two segments */
            *pt = m;
            return 0;
        }
        TOV_TRY(st);
        TOV_TRY(mat__int_seg2circle(&longer.e.seg, &c, list, 0));
    }
    if (!pl_arc_pick(list, &m, half_gap, pt))
        *pt = m;
    return 0;
}

int mat_pline_drop_degenerate(const mat_cont_struc *new_edge, pline *pline, const mat_cont_struc *saved_last,
                              int *skip_p)
{
    const bool new_point = MAT_REC_TYPE(new_edge) == MAT_CONT_TYPE_SEG && pl_coincide(pl_cps(new_edge), pl_cpe(new_edge));
    if (pline->num > 0) {
        mat_cont_struc *last = &pline->edge[pline->num - 1];
        // A point edge at the tail is either replaced by the caller's saved edge, when the new one
        // is a point as well, or taken off so that the new edge follows the edge before it.
        if (MAT_REC_TYPE(last) == MAT_CONT_TYPE_SEG && pl_coincide(pl_ps(last), pl_pe(last))) {
            if (new_point)
                *last = *saved_last;
            else
                pline->num--;
        }
    }
    *skip_p = new_point;
    return 0;
}
