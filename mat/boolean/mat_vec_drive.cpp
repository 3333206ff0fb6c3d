/*
 * mat_vec_drive.cpp -- offset drivers: the retry ladder around the polygon
 * offset engine, the island drivers and the clean-up of their results by
 * the boolean engine.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_chain.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/boolean/mat_vec_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#include <atomic>

/* Written by the contour enlarge around its offsets, read by none. */
static std::atomic<char> mat_vec_corner_ctrl{0};

/* Test hooks: the next engine calls of the drivers fail with 23001 or
 * end with a null result; every call is counted. */
static thread_local int mat_vec_fail_engine = 0;
static thread_local int mat_vec_null_engine = 0;
static thread_local int mat_vec_engine_calls = 0;

void mat_vec_test_fail_engine(int n)
{
    mat_vec_fail_engine = n;
}

void mat_vec_test_null_engine(int n)
{
    mat_vec_null_engine = n;
}

int mat_vec_test_engine_calls(void)
{
    return mat_vec_engine_calls;
}

static int run_engine(const mat_cont_struc *poly, double distance, double pre_dist, char round, char no_simplify,
                      mat_cont_struc **out, char top_start)
{
    mat_vec_engine_calls++;
    if (mat_vec_fail_engine > 0) {
        mat_vec_fail_engine--;
        *out = NULL;
        return MAT_VEC_ERR_ARG;
    }
    if (mat_vec_null_engine > 0) {
        mat_vec_null_engine--;
        *out = NULL;
        return 0;
    }
    return mat_vec_offset_core(poly, distance, pre_dist, round, no_simplify, out, top_start);
}

int mat__vec_set_corner_ctrl(char value)
{
    mat_vec_corner_ctrl.store(value, std::memory_order_relaxed);
    return 0;
}

static void free_result(mat_cont_struc **out)
{
    if (*out)
        mat__cont_free(*out);
    *out = NULL;
}

/* A polygon with an edge, or a contour with more than its two headers. */
static bool usable(const mat_cont_struc *r)
{
    if (!r)
        return false;
    if (MAT_REC_TYPE(r) == MAT_CONT_TYPE_POLY)
        return r->e.poly.nedge > 0;
    return r->e.hdr.nrec > 2;
}

static int round_i(double v)
{
    return mat_round(v);
}

static void log_params(int a, int b)
{
    tov__log_write("NONE", TOV_MSG("GENERAL", "Offset params: %d %d RO"), a, b);
}

/* ---- rotate and retry ---- */

/* The extent of the islands of a result, 0 when it has none. */
static long long island_extent(const mat_cont_struc *r)
{
    if (!r)
        return 0;
    limits b = MAT_LIMITS_EMPTY_INIT;
    bool any = false;
    if (MAT_REC_TYPE(r) == MAT_CONT_TYPE_POLY) {
        if (!MAT_POLY_GET_ISLAND(r))
            return 0;
        b = MAT_POLY_LIM(r)->e.lim.limits;
        any = true;
    } else if (r->e.hdr.h_ind_id >= 0) {
        mat_cont_struc *first = NULL;
        if (mat__cont_get_first_poly(r, &first) != 0 || !first || !MAT_POLY_GET_ISLAND(first))
            return 0;
        b = MAT_POLY_LIM(r)->e.lim.limits;
        any = true;
    } else if (r->e.hdr.nrec >= 5) {
        int index = 0;
        mat_cont_struc *p = NULL;
        while (mat__cont_get_next_poly(r, &index, &p) == 0 && p) {
            if (!MAT_POLY_GET_ISLAND(p))
                continue;
            const limits l = MAT_POLY_LIM(p)->e.lim.limits;
            b.x_min = l.x_min < b.x_min ? l.x_min : b.x_min;
            b.y_min = l.y_min < b.y_min ? l.y_min : b.y_min;
            b.x_max = l.x_max > b.x_max ? l.x_max : b.x_max;
            b.y_max = l.y_max > b.y_max ? l.y_max : b.y_max;
            any = true;
        }
    }
    if (!any)
        return 0;
    const long long w = (long long)b.x_max - b.x_min, h = (long long)b.y_max - b.y_min;
    return w < h ? w : h;
}

/* Too small by its islands' extent; for a hole that grows (hole_grows),
 * whose result has no island to measure, when there is no usable result. */
static bool result_too_small(const mat_cont_struc *r, long long size, bool hole_grows)
{
    if (hole_grows)
        return !usable(r);
    return island_extent(r) < size / 100;
}

static const int mat_vec_angles[] = {90, 180, 270, 45, 135, 225, 315, 30, 60, 120, 150, 210, 240, 300, 330};

static int rotate_back(mat_cont_struc **out, const point *centre, int angle, int status)
{
    if (!*out)
        return status;
    const int st = mat__cont_rotate_fi(*out, centre, (360 - angle) * M_PI / 180.0);
    if (st != 0) {
        free_result(out);
        return TOV_TRACED(st);
    }
    return status;
}

static int rotate_retry(const mat_cont_struc *poly, double distance, char round, int status, bool retried,
                        bool *rotated, mat_cont_struc **out)
{
    const bool hole_grows = !MAT_POLY_GET_ISLAND(poly);
    *rotated = false;
    const limits lim = MAT_POLY_LIM(poly)->e.lim.limits;
    const long long w = (long long)lim.x_max - lim.x_min, h = (long long)lim.y_max - lim.y_min;
    const long long size = (w < h ? w : h) + round_i(2.2 * distance);
    if (size < 0 || !(result_too_small(*out, size, hole_grows) || (hole_grows && retried)))
        return status;
    const point centre = {(int)(((long long)lim.x_min + lim.x_max) / 2), (int)(((long long)lim.y_min + lim.y_max) / 2)};
    int last_status = status;
    for (int angle : mat_vec_angles) {
        mat_cont_struc *copy = NULL;
        if (mat__cont_dup(poly, &copy) != 0)
            continue;
        if (mat__cont_rotate_fi(copy, &centre, angle * M_PI / 180.0) != 0) {
            mat__cont_free(copy);
            continue;
        }
        free_result(out);
        last_status = run_engine(copy, distance, -1, round, 0, out, 1);
        mat__cont_free(copy);
        if (last_status == 0 && *out && !result_too_small(*out, size, hole_grows)) {
            const int st = rotate_back(out, &centre, angle, 0);
            *rotated = st == 0;
            return st;
        }
    }
    return rotate_back(out, &centre, 330, last_status);
}

/* ---- the ladder ---- */

/* The engine's own vanishing test: a polygon whose box is narrower than
 * twice the distance it shrinks by (an island offset by a negative
 * distance, a hole by a positive one) shrinks away whatever its shape. */
static bool vanishes(const mat_cont_struc *poly, double distance)
{
    const limits lim = MAT_POLY_LIM(poly)->e.lim.limits;
    const long long w = (long long)lim.x_max - lim.x_min, h = (long long)lim.y_max - lim.y_min;
    const double size = (double)(w < h ? w : h);
    return MAT_POLY_GET_ISLAND(poly) ? 2 * distance + size < 0 : size - 2 * distance < 0;
}

/* Whether every polygon of a piece, all islands, shrinks away by rest
 * (negative), each engine call ending with status 0 and nothing left.
 * Shrinks compose, so a piece that a smaller shrink left and that the
 * rest of the shrink removes means the polygon vanishes at the full
 * distance; a hole in the piece or an engine failure keeps the piece. */
static bool piece_shrinks_away(const mat_cont_struc *piece, double rest, char round)
{
    auto gone = [&](const mat_cont_struc *p) {
        if (!MAT_POLY_GET_ISLAND(p))
            return false;
        mat_cont_struc *r = NULL;
        const int st = run_engine(p, rest, -1, round, 0, &r, 1);
        const bool none = st == 0 && r == NULL;
        free_result(&r);
        return none;
    };
    if (MAT_REC_TYPE(piece) == MAT_CONT_TYPE_POLY)
        return gone(piece);
    int index = 0;
    bool any = false;
    mat_cont_struc *p = NULL;
    while (mat__cont_get_next_poly(piece, &index, &p) == 0 && p) {
        if (!gone(p))
            return false;
        any = true;
    }
    return any;
}

static int offset_ladder(const mat_cont_struc *poly, double distance, char round, mat_cont_struc **out)
{
    *out = NULL;
    bool changed = false;
    int st = run_engine(poly, distance, -1, round, 0, out, 1);
    const bool first_empty = st == 0 && *out == NULL;
    /* Nothing left of a polygon narrower than twice the shrink is the
     * answer, not a failure: a retry at a distance smaller by a tenth
     * would leave a piece (a clearance hole a little smaller than the
     * margin would stay open). */
    if (st == 0 && *out == NULL && vanishes(poly, distance))
        return 0;
    if (!(st == 0 && usable(*out))) {
        const bool had = *out != NULL;
        free_result(out);
        if (distance > 0 || had)
            log_params(round_i(distance), round_i(distance));
        st = run_engine(poly, distance, -1, round, 1, out, 0);
    }
    if (!(st == 0 && usable(*out))) {
        const bool left_result = st != 0 && *out != NULL;
        free_result(out);
        long long step = llabs((long long)round_i(distance / 10));
        if (step > 1016)
            step = 1016;
        double nd;
        if (distance >= 0) {
            nd = distance + step;
            log_params(round_i(distance), round_i(nd));
        } else if (left_result) {
            nd = distance - step;
            log_params(round_i(distance), round_i(nd));
        } else
            nd = distance + step;
        st = run_engine(poly, nd, -1, round, 0, out, 1);
        changed = true;
        /* The engine found nothing at the asked distance, though the box
         * alone could not tell that the island vanishes (a triangle or a
         * slanted strip narrower than twice the shrink, its box wider):
         * the smaller shrink leaves a piece that is no part of the answer
         * unless the rest of the shrink keeps something of it. */
        if (first_empty && MAT_POLY_GET_ISLAND(poly) && nd > distance && st == 0 && usable(*out) &&
            piece_shrinks_away(*out, distance - nd, round)) {
            free_result(out);
            return 0;
        }
    }
    /* Rotate and retry measures a shrink's result by its islands.  A hole
     * that a negative distance grows has none: its result counts as too
     * small only when there is none or it took the changed distance, and a
     * turn is kept once it gives a result at the asked distance. */
    if (distance < 0) {
        bool rotated = false;
        const int rs = rotate_retry(poly, distance, round, st, changed, &rotated, out);
        if (rotated)
            return 0;
        st = rs;
    }
    return st;
}

/* ---- slivers ---- */

/* The offset of a sliver: a segment polygon whose vertices all lie within
 * the engine's tolerance of the line through its two farthest vertices
 * (a slit left between touching shapes, a zero-width trace).  The engine's
 * preparation reduces such a polygon to two antiparallel segments, which
 * it cannot offset, so an enlarging offset of it ends without a result.
 * Its offset is built here as the engine joins antiparallel segments: the
 * strip holding the vertices widened by |distance| on both sides and
 * lengthened by |distance| at both ends (square ends).  *out stays null
 * when the polygon is no such sliver. */
static int sliver_offset(const mat_cont_struc *poly, double distance, mat_cont_struc **out)
{
    *out = NULL;
    const int n = poly->e.poly.nedge;
    if (n < 1)
        return 0;
    for (int i = 0; i < n; i++)
        if (MAT_REC_TYPE(MAT_POLY_EDGE(poly, i)) != MAT_CONT_TYPE_SEG)
            return 0;
    auto vertex = [poly](int i) {
        const point p = MAT_POLY_EDGE(poly, i)->e.seg.ps;
        return dpt{(double)p.x, (double)p.y};
    };
    auto farthest = [&](dpt from) {
        int best = 0;
        double best_d = -1;
        for (int i = 0; i < n; i++) {
            const dpt v = vertex(i);
            const double dd = hypot(v.x - from.x, v.y - from.y);
            if (dd > best_d) {
                best_d = dd;
                best = i;
            }
        }
        return best;
    };
    const dpt a = vertex(farthest(vertex(0)));
    const dpt b = vertex(farthest(a));
    const double len = hypot(b.x - a.x, b.y - a.y);
    const dpt u = len >= 1 ? dpt{(b.x - a.x) / len, (b.y - a.y) / len} : dpt{1, 0};
    const dpt v = {-u.y, u.x};
    double t0 = 0, t1 = 0, s0 = 0, s1 = 0;
    for (int i = 0; i < n; i++) {
        const dpt p = vertex(i);
        const double t = (p.x - a.x) * u.x + (p.y - a.y) * u.y, s = (p.x - a.x) * v.x + (p.y - a.y) * v.y;
        t0 = i ? fmin(t0, t) : t;
        t1 = i ? fmax(t1, t) : t;
        s0 = i ? fmin(s0, s) : s;
        s1 = i ? fmax(s1, s) : s;
    }
    if (s1 - s0 > mat_vec_tol)
        return 0;
    const double d = fabs(distance);
    /* Corners in turn about the strip: counter-clockwise in (u, v). */
    const double ts[4] = {t0 - d, t1 + d, t1 + d, t0 - d}, ss[4] = {s0 - d, s0 - d, s1 + d, s1 + d};
    const bool island = MAT_POLY_GET_ISLAND(poly) != 0;
    mat_cont_struc recs[4];
    point c[4];
    for (int k = 0; k < 4; k++) {
        /* Islands run clockwise: the corners in reverse. */
        const int j = island ? 3 - k : k;
        c[k] = {mat_round(a.x + ts[j] * u.x + ss[j] * v.x), mat_round(a.y + ts[j] * u.y + ss[j] * v.y)};
    }
    for (int k = 0; k < 4; k++) {
        memset(&recs[k], 0, sizeof recs[k]);
        MAT_REC_SET_TYPE(&recs[k], MAT_CONT_TYPE_SEG);
        recs[k].e.seg.ps = c[k];
        recs[k].e.seg.pe = c[(k + 1) % 4];
    }
    mat_cont_struc *p = NULL;
    TOV_TRY(mat__poly_create(6, &p));
    int st = mat__poly_add_edges(&p, recs, 4);
    if (st == 0)
        st = mat__poly_close(p);
    if (st != 0) {
        mat__poly_free(p);
        return TOV_TRACED(st);
    }
    MAT_POLY_SET_ISLAND(p, island);
    *out = p;
    return 0;
}

/* Turns every polygon of a contour (or a polygon) the other way round:
 * islands become holes and holes islands. */
static int flip_polys(mat_cont_struc *cont)
{
    mat_cont_poly_entry *list = NULL;
    int n = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &n));
    int st = 0;
    for (int i = 0; i < n && st == 0; i++)
        st = mat__poly_change_dir(cont + list[i].nr);
    if (list)
        TOV_FREE(list);
    return st == 0 ? 0 : TOV_TRACED(st);
}

static int mat_vec_cop_run(cont_op *ops, int n, mat_cont_struc **result);

/* The band that a stroke of radius r sweeps along an arc, without its
 * end discs: the ring sector between the arc's radius less r and plus r
 * (the pie out to the radius plus r where r reaches the centre), as an
 * island polygon in *band; null for an arc without a radius. */
static int arc_band(const mat_curve *c, long long r, mat_cont_struc **band)
{
    *band = NULL;
    const bool cw = MAT_CURVE_GET_CW(c->flags) != 0;
    const point a = cw ? c->ps : c->pe, b = cw ? c->pe : c->ps, pc = c->pc;
    const double ax = (double)a.x - pc.x, ay = (double)a.y - pc.y, bx = (double)b.x - pc.x, by = (double)b.y - pc.y;
    const double ra = hypot(ax, ay), rb = hypot(bx, by);
    if (ra < 1 || rb < 1)
        return 0;
    const double R = (ra + rb) / 2, ro = R + (double)r, ri = R - (double)r;
    auto at = [&](double x, double y, double len, double rad) {
        return point{mat_round(pc.x + x / len * rad), mat_round(pc.y + y / len * rad)};
    };
    const point ao = at(ax, ay, ra, ro), bo = at(bx, by, rb, ro);
    mat_cont_struc recs[4];
    int m = 0;
    /* Clockwise (an island): on along the outer arc, back along the
     * inner one. */
    recs[m++] = mat_cont_curve_rec(ao, bo, pc, 1);
    if (ri >= 2) {
        const point ai = at(ax, ay, ra, ri), bi = at(bx, by, rb, ri);
        recs[m++] = mat_cont_seg_rec(bo, bi);
        recs[m++] = mat_cont_curve_rec(bi, ai, pc, 0);
        recs[m++] = mat_cont_seg_rec(ai, ao);
    } else {
        recs[m++] = mat_cont_seg_rec(bo, pc);
        recs[m++] = mat_cont_seg_rec(pc, ao);
    }
    mat_cont_struc *p = NULL;
    TOV_TRY(mat__poly_create(m + 2, &p));
    int st = mat__poly_add_edges(&p, recs, m);
    if (st == 0)
        st = mat__poly_close(p);
    if (st != 0) {
        mat__poly_free(p);
        return TOV_TRACED(st);
    }
    MAT_POLY_SET_ISLAND(p, 1);
    *band = p;
    return 0;
}

/* The operands of the stroke of radius r with round ends along edge e,
 * from ops[0] on; *n how many.  The boolean engine's own strokes are a
 * track's, not an offset's: it snaps a line onto the axis it nearly
 * follows (a side 1,216 long rising 156 became level at a grow of 231,
 * its stroke then 53 units short of the margin at one end), and draws an
 * arc whose ends lie within 500 units of each other as its chord's stroke
 * (a bump of radius 328, 453 units across, lost the 88 units of its
 * offset beyond the chord's) or, past a half turn, as the whole ring.  A
 * line's stroke is built here as the contour builder draws it, exactly;
 * such a short arc's as its band and the discs about its ends; a longer
 * arc's stroke the engine draws as it is. */
static int edge_stroke(const mat_cont_struc *e, long long r, cont_op *ops, int *n)
{
    *n = 0;
    const uint32_t word = (uint32_t)MAT_W_MAKE(r, MAT_CAP_ROUND);
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
        mat_line line;
        line.seg = e->e.seg;
        line.w = word;
        mat_cont_struc *outline = NULL;
        TOV_TRY(mat__cont_line(&line, &outline));
        ops[0].shape.type = MAT_SHAPE_CONT;
        ops[0].shape.s.cont = outline;
        *n = 1;
        return 0;
    }
    if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
        return 0;
    const mat_curve &c = e->e.curve;
    const long long dx = (long long)c.pe.x - c.ps.x, dy = (long long)c.pe.y - c.ps.y;
    mat_cont_struc *band = NULL;
    if (llabs(dx) < 500 && llabs(dy) < 500 && (dx != 0 || dy != 0))
        TOV_TRY(arc_band(&c, r, &band));
    if (!band) {
        ops[0].shape.type = MAT_SHAPE_ARC;
        ops[0].shape.s.arc.ps = c.ps;
        ops[0].shape.s.arc.pe = c.pe;
        ops[0].shape.s.arc.pc = c.pc;
        ops[0].shape.s.arc.flags = c.flags;
        ops[0].shape.s.arc.w = word;
        *n = 1;
        return 0;
    }
    ops[0].shape.type = MAT_SHAPE_CONT;
    ops[0].shape.s.cont = band;
    for (int j = 1; j <= 2; j++) {
        ops[j].shape.type = MAT_SHAPE_CIRCLE;
        ops[j].shape.s.circle.pc = j == 1 ? c.ps : c.pe;
        ops[j].shape.s.circle.r = (int)r;
    }
    *n = 3;
    return 0;
}

/* The round offset of a polygon whose region grows by |distance| (an
 * island by a positive distance, a hole by a negative one): the region
 * united with a stroke of radius |distance| and round ends along every
 * edge.  It lies everywhere at |distance| from the polygon and holds every
 * point within it.  A hole's region is built as an island and its pieces
 * turned back, so that the hole grows into holes (and any piece of
 * material it closes in becomes an island).  *out stays null when the
 * union gives nothing. */
static int round_offset(const mat_cont_struc *poly, double distance, mat_cont_struc **out)
{
    *out = NULL;
    const int n = poly->e.poly.nedge;
    const long long r = (long long)floor(fabs(distance) + 0.5);
    if (n < 1 || r < 1 || r >= (1LL << 30))
        return 0;
    const bool island = MAT_POLY_GET_ISLAND(poly) != 0;
    /* The boolean engine may move its operands by a few units between its
     * tries: it gets a copy of the caller's polygon. */
    mat_cont_struc *copy = NULL;
    TOV_TRY(mat__cont_dup(poly, &copy));
    if (!island) {
        const int fs = mat__poly_change_dir(copy);
        if (fs != 0) {
            mat__cont_free(copy);
            return TOV_TRACED(fs);
        }
    }
    /* An edge's stroke takes up to three operands. */
    cont_op *ops = (cont_op *)TOV_CALLOC(3 * (size_t)n + 1, sizeof(cont_op));
    if (!TOV_PTR_OK(ops))
        mat__cont_free(copy);
    TOV_CHECK(TOV_PTR_OK(ops), "((unsigned int)(ops) > 1000)", MAT_VEC_ERR_ARG);
    ops[0].shape.type = MAT_SHAPE_CONT;
    ops[0].shape.s.cont = copy;
    ops[0].op = MAT_COP_OP_UNION;
    int k = 1;
    int st = 0;
    for (int i = 0; i < n && st == 0; i++) {
        int m = 0;
        st = edge_stroke(MAT_POLY_EDGE(poly, i), r, &ops[k], &m);
        for (int j = 0; j < m; j++)
            ops[k + j].op = MAT_COP_OP_UNION;
        k += m;
    }
    mat_cont_struc *res = NULL;
    /* United as the clean-up unites (see mat_vec_cop_run): the default
     * setup's chaining put chords in place of the rounds, 15 units inside
     * the round of a corner. */
    if (st == 0)
        st = mat_vec_cop_run(ops, k, &res);
    for (int i = 1; i < k; i++)
        if (ops[i].shape.type == MAT_SHAPE_CONT)
            mat__cont_free(ops[i].shape.s.cont);
    TOV_FREE(ops);
    mat__cont_free(copy);
    if (st == 0 && res && !usable(res))
        free_result(&res);
    if (st == 0 && res && !island)
        st = flip_polys(res);
    if (st != 0) {
        free_result(&res);
        return TOV_TRACED(st);
    }
    *out = res;
    return 0;
}

/* An enlarging offset never vanishes: a null result after every retry is
 * the sliver's strip when the polygon is a sliver, its round offset
 * otherwise (an island's or a hole's), and reported when neither gives
 * one, never handed back as an empty success. */
static int check_not_lost(const mat_cont_struc *poly, double distance, mat_cont_struc **result)
{
    const bool island = MAT_POLY_GET_ISLAND(poly) != 0;
    const bool grows = island ? distance > 0 : distance < 0;
    if (!grows || *result != NULL)
        return 0;
    mat_vec_set_tolerances(distance);
    TOV_TRY(sliver_offset(poly, distance, result));
    if (*result == NULL && !mat_vec_literal_rules_on())
        TOV_TRY(round_offset(poly, distance, result));
    TOV_CHECK(*result != NULL, "enlarged offset result != NULL", MAT_VEC_ERR_ARG);
    return 0;
}

static int check_poly_args(const mat_cont_struc *poly, mat_cont_struc **out)
{
    TOV_CHECK(TOV_PTR_OK(poly) && MAT_REC_TYPE(poly) == MAT_CONT_TYPE_POLY &&
                  MAT_REC_TYPE(poly + 1) == MAT_CONT_TYPE_LIM && MAT_POLY_GET_CHECKED(poly),
              "((unsigned int)(poly) > 1000) && " MAT_POLY_TEST_TEXT("poly"), MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_VEC_ERR_ARG);
    *out = NULL;
    return 0;
}

int mat__vec_offset_poly(const mat_cont_struc *poly, double distance, int round, mat_cont_struc **out)
{
    TOV_TRY(check_poly_args(poly, out));
    mat_cont_struc *res = NULL;
    int st = offset_ladder(poly, distance, (char)round, &res);
    if (st == 0 && (st = check_not_lost(poly, distance, &res)) == 0) {
        *out = res;
        return 0;
    }
    free_result(&res);
    return TOV_TRACED(st);
}

int mat__vec_offset_poly_no_simplify(const mat_cont_struc *poly, double distance, int round, mat_cont_struc **out)
{
    TOV_TRY(check_poly_args(poly, out));
    mat_cont_struc *res = NULL;
    int st = run_engine(poly, distance, -1, (char)round, 1, &res, 1);
    if (st == 0 && (st = check_not_lost(poly, distance, &res)) == 0) {
        *out = res;
        return 0;
    }
    free_result(&res);
    return TOV_TRACED(st);
}

/* ---- islands ---- */

static int check_island(const mat_cont_struc *poly, mat_cont_struc **out)
{
    TOV_TRY(check_poly_args(poly, out));
    TOV_CHECK(MAT_POLY_GET_ISLAND(poly), "(((mat_cont_struc *) (poly))->e.poly.flags.is_island)", MAT_VEC_ERR_ARG);
    return 0;
}

/* One engine call and the clean-up of its result. */
static int island_once(const mat_cont_struc *poly, double distance, double pre_dist, char no_simplify,
                       char use_ultra, mat_cont_struc **out)
{
    mat_cont_struc *res = NULL;
    int st = run_engine(poly, distance, pre_dist, 0, no_simplify, &res, 1);
    if (st == 0 && res)
        st = mat_vec_cop_clean(&res, 0, use_ultra);
    if (st == 0)
        st = check_not_lost(poly, distance, &res);
    if (st != 0) {
        free_result(&res);
        return TOV_TRACED(st);
    }
    *out = res;
    return 0;
}

int mat__vec_offset_island(const mat_cont_struc *poly, double distance, mat_cont_struc **out)
{
    TOV_TRY(check_island(poly, out));
    mat_cont_struc *res = NULL;
    int st = offset_ladder(poly, distance, 0, &res);
    if (st == 0 && res)
        st = mat_vec_cop_clean(&res, 0, 1);
    if (st == 0 && res) {
        *out = res;
        return 0;
    }
    free_result(&res);
    const double nd = (double)round_i(1.03 * distance);
    st = offset_ladder(poly, nd, 0, &res);
    if (st == 0 && res)
        st = mat_vec_cop_clean(&res, 0, 1);
    if (st == 0)
        st = check_not_lost(poly, distance, &res);
    if (st != 0) {
        free_result(&res);
        return TOV_TRACED(st);
    }
    *out = res;
    return 0;
}

int mat__vec_offset_island_2(const mat_cont_struc *poly, double distance, double pre_dist, mat_cont_struc **out)
{
    TOV_TRY(check_island(poly, out));
    TOV_TRY(island_once(poly, distance, pre_dist, 0, pre_dist < 0, out));
    return 0;
}

int mat__vec_offset_island_no_simplify(const mat_cont_struc *poly, double distance, mat_cont_struc **out)
{
    TOV_TRY(check_island(poly, out));
    TOV_TRY(island_once(poly, distance, -1, 1, 1, out));
    return 0;
}

int mat__vec_offset_island_2_no_simplify(const mat_cont_struc *poly, double distance, double pre_dist,
                                         mat_cont_struc **out)
{
    TOV_TRY(check_island(poly, out));
    TOV_TRY(island_once(poly, distance, pre_dist, 1, pre_dist < 0, out));
    return 0;
}

/* ---- clean-up ---- */

/* The engine's chaining puts the chord in place of a result arc of less
 * than a quarter turn that rises less than the setup's arc tolerance over
 * it: at the normal precision's 20 units, the chord of a piece of an arc's
 * offset (a hole's side, say) would run that far into the margin the
 * offset keeps.  Even a chord rising less than a unit does harm: standing
 * for the round of a corner that opens by a few degrees, it meets the side
 * before it at a vertex that the chaining's simplification then drops
 * (their directions differ by less than 5 units over the shorter one), and
 * the side runs on straight across the round.  The same drop cuts a
 * clipped mitre of such a corner where one of its legs is shorter than
 * about 100 units (the second leg cut short by a closing corner after it,
 * or a leg along an arc's tangent): the chord across it runs 3 to 5 units
 * into the round the margin keeps.  Islands alone are kept as they stand;
 * an outline holding a hole is united as chained, unsimplified, too.  The
 * clean-up runs with the current default setup but keeps every arc an arc
 * and asks the chaining for no simplification; the reference mode takes
 * the default as it is. */
static int mat_vec_cop_run(cont_op *ops, int n, mat_cont_struc **result)
{
    if (mat_vec_literal_rules_on()) {
        TOV_TRY(mat__cop_do(ops, n, result, NULL));
        return 0;
    }
    cop_setup setup;
    TOV_TRY(mat__cop_default_setup(&setup));
    setup.arc_tol = 0;
    mat_cop_chain_keep_unsimplified(1);
    const int st = mat__cop_do(ops, n, result, &setup);
    mat_cop_chain_keep_unsimplified(0);
    TOV_TRY(st);
    return 0;
}

/* Ultra-high precision for the union when the host asked for it. */
static bool want_ultra(void)
{
    int accuracy = 1;
    if (mat__cop_get_accuracy(&accuracy) != 0 || accuracy != 0)
        return false;
    /* Room for any parameter type; a yes/no key fills the first byte. */
    union {
        char byte;
        int i;
        double d;
        const char *text;
    } value;
    value.d = 0;
    int found = 0;
    if (tov__cfg_get("edt_ultra_hi_prec", &value, &found) != 0 || !found)
        return false;
    return value.byte == 1;
}

int mat_vec_cop_clean(mat_cont_struc **cont_p, char force, char use_ultra)
{
    TOV_CHECK(TOV_PTR_OK(cont_p) && TOV_PTR_OK(*cont_p) &&
                  ((MAT_REC_TYPE(*cont_p) == MAT_CONT_TYPE_HDR && MAT_REC_TYPE(*cont_p + 1) == MAT_CONT_TYPE_LIM) ||
                   (MAT_REC_TYPE(*cont_p) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(*cont_p + 1) == MAT_CONT_TYPE_LIM &&
                    MAT_POLY_GET_CHECKED(*cont_p))),
              "((unsigned int)(cont_p) > 1000) && ((unsigned int)(*cont_p) > 1000) && (" MAT_CONT_TEST_TEXT(
                  "*cont_p") " || " MAT_POLY_TEST_TEXT("*cont_p") ")",
              MAT_VEC_ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    mat_cont_poly_entry *list = NULL;
    int n_poly = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &n_poly));
    if (n_poly == 0 || !list) {
        if (list)
            TOV_FREE(list);
        return 0;
    }
    int n_isl = 0;
    for (int i = 0; i < n_poly; i++)
        n_isl += list[i].is_island != 0;
    if (n_isl == 0) {
        TOV_FREE(list);
        mat__cont_free(cont);
        *cont_p = NULL;
        return 0;
    }
    if (n_isl == n_poly && !force) {
        TOV_FREE(list);
        return 0;
    }
    cont_op *ops = (cont_op *)TOV_CALLOC(n_poly, sizeof(cont_op));
    if (!TOV_PTR_OK(ops)) {
        TOV_FREE(list);
        TOV_CHECK(0, "((unsigned int)(ops) > 1000)", MAT_VEC_ERR_ARG);
    }
    int n_cop = 0;
    for (int i = 0; i < n_poly; i++)
        if (list[i].is_island) {
            ops[n_cop].shape.type = MAT_SHAPE_CONT;
            ops[n_cop].shape.s.cont = cont + list[i].nr;
            ops[n_cop].op = MAT_COP_OP_UNION;
            n_cop++;
        }
    int st = 0;
    for (int i = 0; i < n_poly && st == 0; i++)
        if (!list[i].is_island) {
            st = mat__poly_change_dir(cont + list[i].nr);
            ops[n_cop].shape.type = MAT_SHAPE_CONT;
            ops[n_cop].shape.s.cont = cont + list[i].nr;
            ops[n_cop].op = MAT_COP_OP_DIFF;
            n_cop++;
        }
    TOV_FREE(list);
    if (st != 0) {
        TOV_FREE(ops);
        return TOV_TRACED(st);
    }
    const bool ultra = use_ultra && want_ultra();
    if (ultra)
        mat__cop_set_ultra_hi_prec();
    mat_cont_struc *result = NULL;
    st = mat_vec_cop_run(ops, n_cop, &result);
    if (ultra)
        mat__cop_set_normal_prec();
    TOV_FREE(ops);
    if (st != 0) {
        if (result)
            mat__cont_free(result);
        return TOV_TRACED(st);
    }
    mat__cont_free(cont);
    if (result && MAT_REC_TYPE(result) == MAT_CONT_TYPE_HDR && result->e.hdr.nrec <= 2) {
        mat__cont_free(result);
        result = NULL;
    }
    *cont_p = result;
    return 0;
}

int mat_vec_cop_clip(const mat_cont_struc *cont, mat_cont_struc *bound, char use_ultra, mat_cont_struc **out)
{
    const bool args_ok = TOV_PTR_OK(cont) && TOV_PTR_OK(bound) && TOV_PTR_OK(out);
    if (!args_ok && TOV_PTR_OK(bound))
        mat__cont_free(bound);
    TOV_CHECK(args_ok, "((unsigned int)(cont) > 1000)", MAT_VEC_ERR_ARG);
    *out = NULL;
    /* The engine may move its operands: it gets a copy of cont, which the
     * caller keeps, and bound itself. */
    mat_cont_struc *a = NULL, *b = bound;
    int st = mat__cont_dup(cont, &a);
    if (st != 0) {
        mat__cont_free(b);
        return TOV_TRACED(st);
    }
    cont_op ops[2];
    mat_cop_two_conts(ops, a, MAT_COP_OP_UNION, b, MAT_COP_OP_INTERSECT);
    const bool ultra = use_ultra && want_ultra();
    if (ultra)
        mat__cop_set_ultra_hi_prec();
    mat_cont_struc *result = NULL;
    st = mat_vec_cop_run(ops, 2, &result);
    if (ultra)
        mat__cop_set_normal_prec();
    mat__cont_free(a);
    mat__cont_free(b);
    if (st != 0) {
        if (result)
            mat__cont_free(result);
        return TOV_TRACED(st);
    }
    if (result && MAT_REC_TYPE(result) == MAT_CONT_TYPE_HDR && result->e.hdr.nrec <= 2) {
        mat__cont_free(result);
        result = NULL;
    }
    *out = result;
    return 0;
}
