/*
 * mat_trans_arc_outline.cpp -- outlines of stroked arcs.
 *
 * A stroked arc is an arc of the centre line swept by a round pen of
 * radius r.  Its outline is ordinarily four pieces: a half-circle cap at
 * each end and the outer and inner arcs about the arc's centre.  It
 * degenerates in four ways: a full circle becomes a ring (one or two
 * circles), an arc whose ends nearly meet becomes a disc or a short stroke,
 * an arc so tight that its caps overlap gets the caps cut where they cross,
 * and a very small arc is taken from its contour.
 *
 * The outline is built in integers and, for the intersections of two thick
 * arcs, in doubles on the arc made round.
 */
#include "mat/shape/mat_trans.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define MAT_TRANS_EPS 0.000001
#define MAT_TRANS_ARC_CHECK "((unsigned int)(arc) > 1000) && ((unsigned int)(outline) > 1000)"

/* Crossings of the two caps: one list for the integer outline and one for
 * the double outline, built on first use and kept by the calling thread. */
static thread_local mat_int_scratch mat_trans_cap_ip;
static thread_local mat_int_scratch mat_trans_cap_dip;

static mat_curve mat_trans_arc_curve(const mat_arc *arc)
{
    mat_curve c;
    c.ps = arc->ps;
    c.pe = arc->pe;
    c.pc = arc->pc;
    c.flags = arc->flags;
    return c;
}

/* The box of the arc's centre line grown by r on every side. */
static int mat_trans_arc_box(const mat_arc *arc, int r, limits *lim)
{
    const mat_curve c = mat_trans_arc_curve(arc);
    TOV_TRY(mat__trans_curve_limits(&c, lim));
    TOV_TRY(mat__trans_expand_limits_d(lim, r, r));
    return 0;
}

static limits mat_trans_box_about(point c, long long r)
{
    limits l = {mat_clamp((long long)c.x - r), mat_clamp((long long)c.y - r),
                mat_clamp((long long)c.x + r), mat_clamp((long long)c.y + r)};
    return l;
}

/* The chord midpoint, each coordinate the whole part of the mean. */
static point mat_trans_chord_mid(point a, point b)
{
    point m = {(int)(((long long)a.x + b.x) / 2), (int)(((long long)a.y + b.y) / 2)};
    return m;
}

static bool mat_trans_chord_closes(point a, point b, int r)
{
    const __int128 dx = (__int128)a.x - b.x, dy = (__int128)a.y - b.y;
    const __int128 two_r = 2 * (__int128)r;
    return dx * dx + dy * dy <= two_r * two_r;
}

/* ======================================================================
 * Integer outline
 * ====================================================================== */

/* A half circle of radius r about pc from the start angle a over sweep. */
static int mat_trans_cap(point pc, int r, double a, double sweep, mat_curve *cap)
{
    memset(cap, 0, sizeof *cap);
    cap->pc = pc;
    double w = 2.0 * r, ang = a, sw = sweep;
    TOV_TRY(mat__trans_curve_representation(1, cap, &w, &ang, &sw));
    return 0;
}

static int mat_trans_add_curve(outline *outline, point ps, point pe, point pc, int cw)
{
    mat_curve c;
    c.ps = ps;
    c.pe = pe;
    c.pc = pc;
    c.flags = cw ? MAT_CURVE_CW_BIT : 0;
    TOV_TRY(mat_trans_outline_add(outline, &c, MAT_SHAPE_CURVE));
    return 0;
}

/* The outer or inner arc about pc: nothing when its ends coincide, its
 * chord when it runs so close to the centre that an arc would be lost in
 * the rounding. */
static int mat_trans_side(outline *outline, point start, point end, point pc, int cw)
{
    if (start.x == end.x && start.y == end.y)
        return 0;
    if (llabs((long long)start.x - pc.x) + llabs((long long)start.y - pc.y) < 100) {
        const mat_seg s = {start, end};
        TOV_TRY(mat_trans_outline_add(outline, &s, MAT_SHAPE_SEG));
        return 0;
    }
    TOV_TRY(mat_trans_add_curve(outline, start, end, pc, cw));
    return 0;
}

static int mat_trans_arc_normal(const mat_arc *arc, int r, double ang, double sweep, outline *outline)
{
    const int cw = MAT_CURVE_GET_CW(arc->flags);
    const double cap_sweep = cw ? M_PI : -M_PI;
    mat_curve cap1, cap2;
    /* cap 1: outer point at ps to inner point; cap 2: inner to outer at pe */
    TOV_TRY(mat_trans_cap(arc->ps, r, ang, cap_sweep, &cap1));
    TOV_TRY(mat_trans_cap(arc->pe, r, ang + sweep - M_PI, cap_sweep, &cap2));
    TOV_TRY(mat_trans_outline_add(outline, &cap1, MAT_SHAPE_CURVE));
    TOV_TRY(mat_trans_outline_add(outline, &cap2, MAT_SHAPE_CURVE));
    TOV_TRY(mat_trans_side(outline, cap1.ps, cap2.pe, arc->pc, cw));
    TOV_TRY(mat_trans_side(outline, cap1.pe, cap2.ps, arc->pc, cw));
    return 0;
}

/* The arc taken clockwise: its clockwise start and end, start angle and
 * (negative) sweep. */
static void mat_trans_clockwise(int cw, double ang, double sweep, double *start, double *sw)
{
    if (cw) {
        *start = ang;
        *sw = sweep;
        return;
    }
    *start = ang + sweep;
    if (*start > M_PI)
        *start -= 2.0 * M_PI;
    *sw = -sweep;
}

/* Start angles of the two caps of the crossing-caps outline. */
static void mat_trans_crossing_cap_angles(double start, double sw, double *a1, double *a2)
{
    *a1 = start > 0 ? start - M_PI : start + M_PI;
    *a2 = start + sw;
    if (*a2 < -M_PI)
        *a2 += 2.0 * M_PI;
}

/* Squared distance, exact: the offsets of points at the two ends of the
 * coordinate range square beyond 64 bits. */
static __int128 mat_trans_dist2(point a, point b)
{
    const __int128 dx = (__int128)a.x - b.x, dy = (__int128)a.y - b.y;
    return dx * dx + dy * dy;
}

/* A piece of a cap (a half circle about pc) from ps to pe in the cap's
 * direction.  Where the caps cross at a cap's end nothing is left of that
 * cap: a piece whose ends lie within a unit of each other, or that would
 * turn half a turn or more (the rounding put the crossing just past the
 * cap's end), is left out; kept, it would read as a (nearly) full circle. */
static int mat_trans_add_cap_piece(outline *outline, point ps, point pe, point pc, int cw)
{
    if (llabs((long long)ps.x - pe.x) <= 1 && llabs((long long)ps.y - pe.y) <= 1)
        return 0;
    const __int128 ax = (__int128)ps.x - pc.x, ay = (__int128)ps.y - pc.y;
    const __int128 bx = (__int128)pe.x - pc.x, by = (__int128)pe.y - pc.y;
    const __int128 turn = ax * by - ay * bx; /* > 0 counter-clockwise */
    if (cw ? turn >= 0 : turn <= 0)
        return 0;
    TOV_TRY(mat_trans_add_curve(outline, ps, pe, pc, cw));
    return 0;
}

static int mat_trans_arc_crossing(const mat_arc *arc, int r, double ang, double sweep, outline *outline)
{
    const int cw = MAT_CURVE_GET_CW(arc->flags);
    const point s = cw ? arc->ps : arc->pe, e = cw ? arc->pe : arc->ps;
    double start, sw, a1, a2;
    mat_trans_clockwise(cw, ang, sweep, &start, &sw);
    mat_trans_crossing_cap_angles(start, sw, &a1, &a2);
    mat_curve cap1, cap2; /* cap 1 inner to outer at S, cap 2 outer to inner at E */
    TOV_TRY(mat_trans_cap(s, r, a1, -M_PI, &cap1));
    TOV_TRY(mat_trans_cap(e, r, a2, -M_PI, &cap2));

    ip *list = nullptr;
    TOV_TRY(mat_trans_cap_ip.get(2, &list));
    TOV_TRY(mat__int_curve2curve(&cap1, &cap2, list, 0));
    if (list->num < 2) {
        /* A crossing within a unit or two of a cap's end can be lost to the
         * rounding of the ends; the caps' circles still have it. */
        const mat_circle c1 = {s, r}, c2 = {e, r};
        TOV_TRY(mat__int_circle2circle(&c1, &c2, list, 0));
    }
    point inner, outer;
    if (list->num == 0) {
        inner = outer = mat_trans_chord_mid(s, e);
    } else if (list->num == 1) {
        inner = outer = list->pt[0];
    } else {
        const bool first_inner = mat_trans_dist2(list->pt[0], arc->pc) <= mat_trans_dist2(list->pt[1], arc->pc);
        inner = list->pt[first_inner ? 0 : 1];
        outer = list->pt[first_inner ? 1 : 0];
    }

    const point out_s = cap1.pe, out_e = cap2.ps, in_s = cap1.ps, in_e = cap2.pe;
    TOV_TRY(mat_trans_add_curve(outline, out_s, out_e, arc->pc, 1));
    TOV_TRY(mat_trans_add_cap_piece(outline, out_e, outer, e, 1));
    TOV_TRY(mat_trans_add_cap_piece(outline, outer, out_s, s, 1));
    TOV_TRY(mat_trans_add_curve(outline, in_s, in_e, arc->pc, 1));
    TOV_TRY(mat_trans_add_cap_piece(outline, in_e, inner, e, 0));
    TOV_TRY(mat_trans_add_cap_piece(outline, inner, in_s, s, 0));
    return 0;
}

/*
 * The contour of a stroked arc with round ends: an outline has round ends
 * whatever the arc's cap bit, and the very small case needs the tiny arc
 * that only round caps give.
 */
static int mat_trans_cont_arc(const mat_arc *arc, mat_cont_struc **cont_p)
{
    mat_arc round = *arc;
    round.w = MAT_W_MAKE(MAT_W_GET_R(arc->w), MAT_CAP_ROUND);
    TOV_TRY(mat__cont_arc(&round, cont_p));
    return 0;
}

#define MAT_TRANS_SMALL_ARC_CHECK                                                                             \
    "((((mat_cont_struc *) (cont))->flags.type) == 0 && (((mat_cont_struc *) ((cont)+2))->flags.type) == 1 && " \
    "(((mat_cont_struc *) ((cont)+3))->flags.type) == 2 && (((mat_cont_struc *) ((cont)+2))->e.poly.flags."   \
    "is_checked) && ((cont)->e.hdr.nrec == ((cont)+2)->e.poly.nedge + 4) && (((cont)+2)->e.poly.nedge == 3 " \
    "|| ((cont)+2)->e.poly.nedge == 4))"

/* The one polygon of the arc's contour: a free-standing polygon, or the
 * single polygon of a contour; null for anything else. */
static mat_cont_struc *mat_trans_small_arc_poly(mat_cont_struc *cont)
{
    if (!TOV_PTR_OK(cont))
        return nullptr;
    mat_cont_struc *poly = cont;
    if (MAT_REC_TYPE(&cont[0]) == MAT_CONT_TYPE_HDR) {
        if (cont[0].e.hdr.nrec < 4)
            return nullptr;
        poly = &cont[2];
    }
    if (MAT_REC_TYPE(poly) != MAT_CONT_TYPE_POLY || MAT_REC_TYPE(&poly[1]) != MAT_CONT_TYPE_LIM ||
        !MAT_POLY_GET_CHECKED(poly))
        return nullptr;
    const int nedge = poly->e.poly.nedge;
    if (nedge != 3 && nedge != 4)
        return nullptr;
    if (poly != cont && cont[0].e.hdr.nrec != nedge + 4)
        return nullptr;
    return poly;
}

/* The pieces of the contour's single polygon; three edges are three arcs,
 * of four edges exactly one is so small that it becomes its chord. */
static int mat_trans_small_arc_edges(outline *outline, mat_cont_struc *poly)
{
    const int nedge = poly->e.poly.nedge;
    int very_small_arc_cnt = 0;
    for (int i = 0; i < nedge; i++) {
        mat_cont_struc *edge = &poly[2 + i];
        if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
            TOV_TRY(mat_trans_outline_add(outline, &edge->e.seg, MAT_SHAPE_SEG));
            continue;
        }
        TOV_CHECK(MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE, "(((mat_cont_struc *) (edge))->flags.type) == 4",
                  MAT_TRANS_ERR_ARG);
        if (nedge == 4) {
            double w = 0, ang = 0, sweep = 0;
            TOV_TRY(mat__trans_curve_representation(0, &edge->e.curve, &w, &ang, &sweep));
            if (w < 3.0) {
                very_small_arc_cnt++;
                const mat_seg s = {edge->e.curve.ps, edge->e.curve.pe};
                TOV_TRY(mat_trans_outline_add(outline, &s, MAT_SHAPE_SEG));
                continue;
            }
        }
        TOV_TRY(mat_trans_outline_add(outline, &edge->e.curve, MAT_SHAPE_CURVE));
    }
    if (nedge == 4)
        TOV_ASSERT(very_small_arc_cnt == 1, MAT_TRANS_ERR_ARG);
    return 0;
}

int mat_trans_small_arc_cont_pieces(outline *outline, mat_cont_struc *cont)
{
    int st;
    if (!TOV_PTR_OK(outline)) {
        tov__log_assert("((unsigned int)(outline) > 1000)", __FILE__, __LINE__);
        st = MAT_TRANS_ERR_ARG;
    } else if (mat_trans_small_arc_poly(cont) == nullptr) {
        tov__log_assert(MAT_TRANS_SMALL_ARC_CHECK, __FILE__, __LINE__);
        st = MAT_TRANS_ERR_ARG;
    } else {
        st = mat_trans_small_arc_edges(outline, mat_trans_small_arc_poly(cont));
    }
    mat__cont_free(cont);
    return TOV_TRACED(st);
}

int mat_trans_small_arc_outline(outline *outline, const mat_arc *arc)
{
    TOV_CHECK(TOV_PTR_OK(arc) && TOV_PTR_OK(outline), MAT_TRANS_ARC_CHECK, MAT_TRANS_ERR_ARG);
    mat_cont_struc *cont = nullptr;
    TOV_TRY(mat_trans_cont_arc(arc, &cont));
    TOV_TRY(mat_trans_small_arc_cont_pieces(outline, cont));
    return 0;
}

int mat__trans_arc_outline(const mat_arc *arc, outline *outline)
{
    TOV_CHECK(TOV_PTR_OK(arc) && TOV_PTR_OK(outline), MAT_TRANS_ARC_CHECK, MAT_TRANS_ERR_ARG);
    outline->num = 0;
    const int r = MAT_W_GET_R(arc->w);
    mat_arc copy = *arc;
    double diam = 0, ang = 0, sweep = 0;
    TOV_TRY(mat__trans_arc_representation(0, &copy, &diam, &ang, &sweep));

    if (arc->w < 2) {
        const mat_curve c = mat_trans_arc_curve(arc);
        TOV_TRY(mat_trans_arc_box(arc, r, &outline->lim));
        TOV_TRY(mat_trans_outline_add(outline, &c, MAT_SHAPE_CURVE));
        return 0;
    }
    const bool near = llabs((long long)arc->ps.x - arc->pe.x) < 500 && llabs((long long)arc->ps.y - arc->pe.y) < 500;
    if ((arc->ps.x == arc->pe.x && arc->ps.y == arc->pe.y) || (near && fabs(sweep) > M_PI)) {
        /* A ring, also when its ends nearly meet after more than half a
         * turn (the arc's contour is a ring then too); its hole goes when
         * it is hardly wider than a point. */
        const long long ro = (long long)(diam / 2.0 + r);
        outline->lim = mat_trans_box_about(arc->pc, ro);
        const mat_circle outer = {arc->pc, mat_clamp(ro)};
        TOV_TRY(mat_trans_outline_add(outline, &outer, MAT_SHAPE_CIRCLE));
        if (ro - 2LL * r > 3) {
            const mat_circle inner = {arc->pc, mat_clamp(ro - 2LL * r)};
            TOV_TRY(mat_trans_outline_add(outline, &inner, MAT_SHAPE_CIRCLE));
        }
        return 0;
    }
    if (near) {
        const mat_circle disc = {mat_trans_chord_mid(arc->ps, arc->pe), r};
        outline->lim = mat_trans_box_about(disc.pc, r);
        TOV_TRY(mat_trans_outline_add(outline, &disc, MAT_SHAPE_CIRCLE));
        return 0;
    }
    TOV_TRY(mat_trans_arc_box(arc, r, &outline->lim));
    if (mat_trans_chord_closes(arc->ps, arc->pe, r) && (fabs(sweep) > M_PI || 2.0 * r >= diam)) {
        if (diam <= 2.0 * r + 6) {
            TOV_TRY(mat_trans_small_arc_outline(outline, arc));
            return 0;
        }
        TOV_TRY(mat_trans_arc_crossing(arc, r, ang, sweep, outline));
        return 0;
    }
    TOV_TRY(mat_trans_arc_normal(arc, r, ang, sweep, outline));
    return 0;
}

/* ======================================================================
 * Double outline
 * ====================================================================== */

static bool mat_trans_dpt_same(dpt a, dpt b)
{
    return fabs(a.x - b.x) <= MAT_TRANS_EPS && fabs(a.y - b.y) <= MAT_TRANS_EPS;
}

static int mat_trans_dcap(dpt pc, int r, double a, double sweep, dcurve *cap)
{
    memset(cap, 0, sizeof *cap);
    cap->pc = pc;
    double w = 2.0 * r, ang = a, sw = sweep;
    TOV_TRY(mat__trans_dcurve_representation(1, cap, &w, &ang, &sw));
    return 0;
}

static int mat_trans_add_dcurve(doutline *doutline, dpt ps, dpt pe, dpt pc, int cw)
{
    dcurve c;
    c.ps = ps;
    c.pe = pe;
    c.pc = pc;
    c.flags = cw ? MAT_CURVE_CW_BIT : 0;
    TOV_TRY(mat_trans_doutline_add(doutline, &c, MAT_SHAPE_CURVE));
    return 0;
}

static int mat_trans_dside(doutline *doutline, dpt start, dpt end, dpt pc, int cw)
{
    if (mat_trans_dpt_same(start, end))
        return 0;
    if (fabs(start.x - pc.x) + fabs(start.y - pc.y) < 100.0) {
        const dseg s = {start, end};
        TOV_TRY(mat_trans_doutline_add(doutline, &s, MAT_SHAPE_SEG));
        return 0;
    }
    TOV_TRY(mat_trans_add_dcurve(doutline, start, end, pc, cw));
    return 0;
}

static int mat_trans_darc_normal(const dcurve *arc, int r, double ang, double sweep, doutline *doutline)
{
    const int cw = MAT_CURVE_GET_CW(arc->flags);
    const double cap_sweep = cw ? M_PI : -M_PI;
    dcurve cap1, cap2;
    TOV_TRY(mat_trans_dcap(arc->ps, r, ang, cap_sweep, &cap1));
    TOV_TRY(mat_trans_dcap(arc->pe, r, ang + sweep - M_PI, cap_sweep, &cap2));
    TOV_TRY(mat_trans_doutline_add(doutline, &cap1, MAT_SHAPE_CURVE));
    TOV_TRY(mat_trans_doutline_add(doutline, &cap2, MAT_SHAPE_CURVE));
    TOV_TRY(mat_trans_dside(doutline, cap1.ps, cap2.pe, arc->pc, cw));
    TOV_TRY(mat_trans_dside(doutline, cap1.pe, cap2.ps, arc->pc, cw));
    return 0;
}

static double mat_trans_ddist2(dpt a, dpt b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

static int mat_trans_darc_crossing(const dcurve *arc, point given_pc, int r, double ang, double sweep,
                                   doutline *doutline)
{
    const int cw = MAT_CURVE_GET_CW(arc->flags);
    const dpt s = cw ? arc->ps : arc->pe, e = cw ? arc->pe : arc->ps;
    double start, sw, a1, a2;
    mat_trans_clockwise(cw, ang, sweep, &start, &sw);
    mat_trans_crossing_cap_angles(start, sw, &a1, &a2);
    dcurve cap1, cap2;
    TOV_TRY(mat_trans_dcap(s, r, a1, -M_PI, &cap1));
    TOV_TRY(mat_trans_dcap(e, r, a2, -M_PI, &cap2));

    ip *list = nullptr;
    TOV_TRY(mat_trans_cap_dip.get(2, &list));
    TOV_TRY(mat__int_dcurve2dcurve(&cap1, &cap2, list, 0));
    dpt inner, outer;
    if (list->num == 0) {
        inner.x = (s.x + e.x) / 2.0;
        inner.y = (s.y + e.y) / 2.0;
        outer = inner;
    } else if (list->num == 1) {
        inner = outer = list->dpt[0];
    } else {
        const dpt c = {(double)given_pc.x, (double)given_pc.y};
        const bool second_inner = mat_trans_ddist2(list->dpt[1], c) + MAT_TRANS_EPS < mat_trans_ddist2(list->dpt[0], c);
        inner = list->dpt[second_inner ? 1 : 0];
        outer = list->dpt[second_inner ? 0 : 1];
    }

    const dpt out_s = cap1.pe, out_e = cap2.ps, in_s = cap1.ps, in_e = cap2.pe;
    TOV_TRY(mat_trans_add_dcurve(doutline, out_s, out_e, arc->pc, 1));
    TOV_TRY(mat_trans_add_dcurve(doutline, out_e, outer, e, 1));
    TOV_TRY(mat_trans_add_dcurve(doutline, outer, out_s, s, 1));
    TOV_TRY(mat_trans_add_dcurve(doutline, in_s, in_e, arc->pc, 1));
    TOV_TRY(mat_trans_add_dcurve(doutline, in_e, inner, e, 0));
    TOV_TRY(mat_trans_add_dcurve(doutline, inner, in_s, s, 0));
    return 0;
}

/* Builds an integer outline into a temporary list and appends its pieces
 * converted to doubles; the temporary array is released on every path. */
static int mat_trans_doutline_from(doutline *doutline, int (*build)(outline *, const void *), const void *arg)
{
    outline tmp;
    memset(&tmp, 0, sizeof tmp);
    int st = build(&tmp, arg);
    if (st == 0)
        st = mat_trans_outline2doutline(doutline, &tmp);
    if (TOV_PTR_OK(tmp.s))
        TOV_FREE(tmp.s);
    return TOV_TRACED(st);
}

static int mat_trans_build_line(outline *tmp, const void *line)
{
    TOV_TRY(mat__trans_line_outline((const mat_line *)line, tmp));
    return 0;
}

static int mat_trans_build_small_arc(outline *tmp, const void *arc)
{
    TOV_TRY(mat_trans_small_arc_outline(tmp, (const mat_arc *)arc));
    return 0;
}

int mat__trans_arc_doutline(const mat_arc *arc, doutline *doutline)
{
    TOV_CHECK(TOV_PTR_OK(arc) && TOV_PTR_OK(doutline), MAT_TRANS_ARC_CHECK, MAT_TRANS_ERR_ARG);
    doutline->num = 0;
    const int r = MAT_W_GET_R(arc->w);
    dcurve dc;
    dc.ps = {(double)arc->ps.x, (double)arc->ps.y};
    dc.pe = {(double)arc->pe.x, (double)arc->pe.y};
    dc.pc = {(double)arc->pc.x, (double)arc->pc.y};
    dc.flags = MAT_CURVE_GET_CW(arc->flags);
    double radius = 0;
    TOV_TRY(mat__trans_dcurve_round(&dc, &radius));

    if (arc->w < 2) {
        TOV_TRY(mat_trans_arc_box(arc, r, &doutline->lim));
        TOV_TRY(mat_trans_doutline_add(doutline, &dc, MAT_SHAPE_CURVE));
        return 0;
    }
    double diam = 0, ang = 0, sweep = 0;
    TOV_TRY(mat__trans_dcurve_representation(0, &dc, &diam, &ang, &sweep));

    const bool near = llabs((long long)arc->ps.x - arc->pe.x) < 500 && llabs((long long)arc->ps.y - arc->pe.y) < 500;
    if (mat_trans_dpt_same(dc.ps, dc.pe) || (near && fabs(sweep) > M_PI)) {
        const double ro = diam / 2.0 + r;
        doutline->lim.x_min = mat_trunc(dc.pc.x - ro);
        doutline->lim.y_min = mat_trunc(dc.pc.y - ro);
        doutline->lim.x_max = mat_trunc(dc.pc.x + ro);
        doutline->lim.y_max = mat_trunc(dc.pc.y + ro);
        const dcircle outer = {dc.pc, ro};
        TOV_TRY(mat_trans_doutline_add(doutline, &outer, MAT_SHAPE_CIRCLE));
        if (ro - 2.0 * r > 1.000001) {
            const dcircle inner = {dc.pc, ro - 2.0 * r};
            TOV_TRY(mat_trans_doutline_add(doutline, &inner, MAT_SHAPE_CIRCLE));
        }
        return 0;
    }
    if (near) {
        /* Ends this close: a short round-capped stroke between them. */
        mat_line line;
        line.seg.ps = {mat_round(dc.ps.x), mat_round(dc.ps.y)};
        line.seg.pe = {mat_round(dc.pe.x), mat_round(dc.pe.y)};
        line.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
        TOV_TRY(mat__trans_seg_limits(&line.seg, &doutline->lim));
        TOV_TRY(mat__trans_expand_limits_d(&doutline->lim, r, r));
        TOV_TRY(mat_trans_doutline_from(doutline, mat_trans_build_line, &line));
        return 0;
    }
    TOV_TRY(mat_trans_arc_box(arc, r, &doutline->lim));
    const double cdx = dc.ps.x - dc.pe.x, cdy = dc.ps.y - dc.pe.y;
    const double two_r = 2.0 * r;
    if (two_r * two_r + MAT_TRANS_EPS >= cdx * cdx + cdy * cdy &&
        (fabs(sweep) > M_PI || two_r + MAT_TRANS_EPS >= diam)) {
        if (2.0 * (r + 1.0) + MAT_TRANS_EPS >= diam) {
            TOV_TRY(mat_trans_doutline_from(doutline, mat_trans_build_small_arc, arc));
            return 0;
        }
        TOV_TRY(mat_trans_darc_crossing(&dc, arc->pc, r, ang, sweep, doutline));
        return 0;
    }
    TOV_TRY(mat_trans_darc_normal(&dc, r, ang, sweep, doutline));
    return 0;
}
