/*
 * mat_cop_split.cpp -- splitting an edge at one or two points.
 *
 * A split keeps the old record for the part up to the point and appends a
 * new record for the rest, so indexes held by callers stay valid.  Both
 * pieces are computed in local copies first: a refused allocation or a
 * failing arc function leaves the graph as it was.
 */
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop_exact.h"
#include "mat/boolean/mat_cop_slabs.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM

static const double TWO_PI = 2.0 * M_PI;

void mat_cop_quiet_record(const char *text, const char *file, int line)
{
    tov__log_disable_stdout();
    tov__log_assert_quiet(text, file, line);
    tov__log_enable_stdout();
}

int mat_cop_hits_push(ind_list *list, int value)
{
    if (list->num >= list->num_alloc) {
        const int step = list->add_alloc > 0 ? list->add_alloc : 1000;
        int *_new_buf = (int *)TOV_REALLOC(list->ind, ((long long)list->num_alloc + step) * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        list->ind = _new_buf;
        list->num_alloc += step;
    }
    list->ind[list->num++] = value;
    return 0;
}

/* ------------------------------------------------------------------ */
/* pieces                                                               */
/* ------------------------------------------------------------------ */

/* Splits cut a segment's record in place (0) or build head and tail in
 * local copies through the general segment values (1, the reference the
 * tests compare with). */
static thread_local int split_literal = 0;

void mat_cop_set_split_mode(int mode) { split_literal = mode == 1; }

/* A segment piece's box, slope and intercept from its ends; its ornt is
 * left as it was.  The reference: the general values, the ornt put back. */
static void seg_piece_values_literal(local_edge *e)
{
    const int ornt = mat_cop_ornt(e);
    mat_cop_seg_values(e);
    mat_cop_set_ornt(e, ornt);
    const double dx = e->curve.ps.x - e->curve.pe.x;
    if (ornt == MAT_COP_ORNT_SLOPED && dx != 0.0) {
        e->cons.seg.slope = (e->curve.ps.y - e->curve.pe.y) / dx;
        e->cons.seg.intercept = e->curve.ps.y - e->cons.seg.slope * e->curve.ps.x;
    }
}

/* The same in one pass: the slope and intercept are written when the
 * general values would (the part itself is sloped beyond the tolerance)
 * or the kept ornt asks for them, both times by the same expressions, so
 * the second writing of the reference changes nothing. */
static void seg_piece_values(local_edge *e)
{
    const double xs = e->curve.ps.x, ys = e->curve.ps.y, xe = e->curve.pe.x, ye = e->curve.pe.y;
    e->limits.x_min = xs < xe ? xs : xe;
    e->limits.x_max = xs < xe ? xe : xs;
    e->limits.y_min = ys < ye ? ys : ye;
    e->limits.y_max = ys < ye ? ye : ys;
    const double dx = xs - xe;
    const bool piece_sloped = !(fabs(dx) <= MAT_COP_EPS) && !(fabs(ys - ye) <= MAT_COP_EPS);
    if (piece_sloped || (mat_cop_ornt(e) == MAT_COP_ORNT_SLOPED && dx != 0.0)) {
        e->cons.seg.slope = (ys - ye) / dx;
        e->cons.seg.intercept = ys - e->cons.seg.slope * xs;
    }
}

/* An arc piece turned into a segment: box, orientation (ends compared
 * exactly), slope and intercept from its ends. */
static void arc_piece_to_segment(local_edge *e)
{
    const double xs = e->curve.ps.x, ys = e->curve.ps.y, xe = e->curve.pe.x, ye = e->curve.pe.y;
    e->type = MAT_CONT_TYPE_SEG;
    e->curve.pc.x = 0.0;
    e->curve.pc.y = 0.0;
    e->curve.flags = 0;
    e->limits.x_min = xs < xe ? xs : xe;
    e->limits.x_max = xs < xe ? xe : xs;
    e->limits.y_min = ys < ye ? ys : ye;
    e->limits.y_max = ys < ye ? ye : ys;
    e->cons.seg.slope = 0.0;
    e->cons.seg.intercept = 0.0;
    if (xs == xe) {
        mat_cop_set_ornt(e, MAT_COP_ORNT_VERTICAL);
    } else if (ys == ye) {
        mat_cop_set_ornt(e, MAT_COP_ORNT_HORIZONTAL);
    } else {
        mat_cop_set_ornt(e, MAT_COP_ORNT_SLOPED);
        e->cons.seg.slope = (ys - ye) / (xs - xe);
        e->cons.seg.intercept = ys - e->cons.seg.slope * xs;
    }
}

/* Whether an arc piece is to become a segment: a short piece (ends at most
 * 10 units apart in x and y) that is nearly straight (under 1/(2 pi) rad,
 * and under a unit long or with a sagitta below 0.01), or whose sweep came
 * out above 1.8 pi and above the whole arc's (a wrap-around). */
static bool piece_is_segment(const local_edge *e, double whole_sweep)
{
    const double ex = fabs(e->curve.pe.x - e->curve.ps.x), ey = fabs(e->curve.pe.y - e->curve.ps.y);
    if (ex > MAT_COP_CHORD_PIECE || ey > MAT_COP_CHORD_PIECE)
        return false;
    const double s = fabs(e->cons.curve.sweep);
    if (s < 1.0 / TWO_PI && ((ex < 1.0 && ey < 1.0) || (1.0 - cos(s / 2.0)) * e->cons.curve.r < 0.01))
        return true;
    return s > 1.8 * M_PI && s > fabs(whole_sweep);
}

/* The sweep from the arc's start to point q in the arc's direction, in
 * [0, 2 pi) with the arc's sign.  Where the two directions differ by less
 * than 1e-6 rad the side is decided by the exact turn sign, so a point
 * just past the start gives a small part, not nearly a whole turn. */
static double part_to_point(const local_edge *e, const dpt *q)
{
    if (mat_cop_near(q, &e->curve.ps))
        return 0.0;
    dcurve sub = e->curve;
    sub.pe = *q;
    double ang = 0.0, sweep = 0.0;
    if (mat_cop_arc_sweep(&sub, &ang, &sweep) != 0)
        return 0.0;
    return sweep;
}

/* The same from a given angle of q. */
static double part_from_angle(const local_edge *e, double angle)
{
    double part = angle - e->cons.curve.ang;
    if (mat_cop_cw(e)) {
        while (part > 0.0)
            part -= TWO_PI;
        while (part <= -TWO_PI)
            part += TWO_PI;
    } else {
        while (part < 0.0)
            part += TWO_PI;
        while (part >= TWO_PI)
            part -= TWO_PI;
    }
    return part;
}

/* An angle brought into (-2 pi, 2 pi) with the sign of the arc. */
static double signed_sweep(double s, int cw)
{
    while (s >= TWO_PI)
        s -= TWO_PI;
    while (s <= -TWO_PI)
        s += TWO_PI;
    if (cw && s > 0.0)
        s -= TWO_PI;
    else if (!cw && s < 0.0)
        s += TWO_PI;
    return s;
}

/* Radius, box and start angle of an arc piece whose ends are set. */
static int arc_piece_values(local_edge *e)
{
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&e->curve, &r));
    TOV_TRY(mat__trans_dcurve_limits(&e->curve, r, &e->limits));
    e->cons.curve.r = r;
    e->cons.curve.ang = atan2(e->curve.ps.y - e->curve.pc.y, e->curve.ps.x - e->curve.pc.x);
    return 0;
}

/* Both pieces of an arc split at q: *head keeps ps .. q, *tail runs
 * q .. pe. */
static int split_arc_pieces(const local_edge *e, const dpt *q, double angle, local_edge *head, local_edge *tail)
{
    const double whole = e->cons.curve.sweep;
    const int cw = mat_cop_cw(e);
    double part = angle > TWO_PI ? part_to_point(e, q) : part_from_angle(e, angle);
    part = signed_sweep(part, cw);
    const double rest = signed_sweep(whole - part, cw);

    *tail = *e;
    tail->curve.ps = *q;
    TOV_TRY(arc_piece_values(tail));
    tail->cons.curve.sweep = rest;

    *head = *e;
    head->curve.pe = *q;
    TOV_TRY(arc_piece_values(head));
    head->cons.curve.sweep = part;

    const bool tail_segment = piece_is_segment(tail, whole);
    if (tail_segment) {
        arc_piece_to_segment(tail);
        const double hx = fabs(head->curve.pe.x - head->curve.ps.x), hy = fabs(head->curve.pe.y - head->curve.ps.y);
        /* The rest of the arc vanished: the head is then (nearly) the whole
         * arc, whatever side the part came out on. */
        if (fabs(whole) > M_PI && hx < 10.0 && hy < 10.0 && fabs(part) < M_PI) {
            const double mag = fabs(whole) - fabs(part);
            head->cons.curve.sweep = whole < 0.0 ? -mag : mag;
        }
    }
    if (piece_is_segment(head, whole))
        arc_piece_to_segment(head);
    return 0;
}

/* ------------------------------------------------------------------ */
/* splitting                                                            */
/* ------------------------------------------------------------------ */

/* Notes vertex p of g, an end of an edge that a crossing of the other
 * graph has just reached although the location had put p inside or
 * outside that graph: the other edges of g that end at p still hold the
 * location's value (see mat_cop_intersect_graphs).  Nothing is noted
 * outside the intersection pass. */
static int note_end_split(const g_cont *g, const dpt *p)
{
    mat_cop_state *eng = mat_cop_eng();
    if (!eng->end_split_on)
        return 0;
    if (eng->num_end_splits >= eng->alloc_end_splits) {
        const int grown = eng->alloc_end_splits + 64;
        mat_cop_end_split *_new_buf =
            (mat_cop_end_split *)TOV_REALLOC(eng->end_splits, (long long)grown * (long long)sizeof(mat_cop_end_split));
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        eng->end_splits = _new_buf;
        eng->alloc_end_splits = grown;
    }
    mat_cop_end_split *n = &eng->end_splits[eng->num_end_splits++];
    n->p = *p;
    n->graph = g == &eng->g_c1 ? 1 : 2;
    return 0;
}

/* The new record of a split: in no list yet, and without the del, moved
 * and touched flags its original may carry. */
static inline void unlinked_record(local_edge *n)
{
    n->next = -1;
    n->prev = -1;
    n->next_touched = -1;
    n->f = (uint16_t)(n->f & ~(MAT_COP_F_DEL | MAT_COP_F_MOVED | MAT_COP_F_TOUCHED));
}

/* Stores head and tail (local copies) of a split edge in its record e
 * and in the fresh record n: e keeps its links and its del, moved and
 * touched flags, n gets none. */
static void store_pieces(local_edge *e, local_edge *n, const local_edge *head, const local_edge *tail)
{
    const int32_t e_next = e->next, e_prev = e->prev, e_next_touched = e->next_touched;
    const uint16_t keep_flags = (uint16_t)(e->f & (MAT_COP_F_DEL | MAT_COP_F_MOVED | MAT_COP_F_TOUCHED));
    *e = *head;
    e->next = e_next;
    e->prev = e_prev;
    e->next_touched = e_next_touched;
    e->f = (uint16_t)((e->f & ~(MAT_COP_F_DEL | MAT_COP_F_MOVED | MAT_COP_F_TOUCHED)) | keep_flags);
    *n = *tail;
    unlinked_record(n);
}

/* The same for a segment, without the copies: the tail is the record
 * copied into ni and cut at q, the head the record itself cut at q.  Only
 * ends, box, slope, intercept and values differ from the copies' way, and
 * they are computed from the same ends. */
static void seg_pieces_in_place(local_edge *e, local_edge *n, const dpt *q)
{
    *n = *e;
    n->curve.ps = *q;
    seg_piece_values(n);
    mat_cop_set_bv1(n, MAT_COP_BV_BOUNDARY);
    mat_cop_set_bve(n, MAT_COP_BV_UNSET);
    unlinked_record(n);
    e->curve.pe = *q;
    seg_piece_values(e);
    mat_cop_set_bv2(e, MAT_COP_BV_BOUNDARY);
}

int mat_cop_split_edge(int edge, const dpt *point, double angle, local_edges_control *pool, int *new_edges,
                       int *num_new_edges_p, g_cont *g)
{
    g_cont *g_cont = g;
    local_edges_control *local_edges_control = pool;
    TOV_CHECK(TOV_PTR_OK(g_cont) && TOV_PTR_OK(point) && TOV_PTR_OK(local_edges_control),
              "((unsigned int)(g_cont) > 1000) && ((unsigned int)(point) > 1000) && "
              "((unsigned int)(local_edges_control) > 1000)",
              ERR_ARG);
    const int *alloc_local_edges = pool->num_alloc;
    const int edge_num = edge;
    TOV_CHECK(edge_num >= 0 && edge_num < *alloc_local_edges, "edge_num < *alloc_local_edges", ERR_ARG);
    const dpt q = *point;
    local_edge *e = mat_cop_edge_at(pool, edge);
    if (mat_cop_near(&q, &e->curve.ps)) {
        const int was = mat_cop_bv1(e);
        mat_cop_set_bv1(e, MAT_COP_BV_BOUNDARY);
        mat_cop_touch_edge(g, pool, edge);
        if (was == MAT_COP_BV_IN || was == MAT_COP_BV_OUT)
            TOV_TRY(note_end_split(g, &mat_cop_edge_at(pool, edge)->curve.ps));
        return 0;
    }
    if (mat_cop_near(&q, &e->curve.pe)) {
        const int was = mat_cop_bv2(e);
        mat_cop_set_bv2(e, MAT_COP_BV_BOUNDARY);
        mat_cop_touch_edge(g, pool, edge);
        if (was == MAT_COP_BV_IN || was == MAT_COP_BV_OUT)
            TOV_TRY(note_end_split(g, &mat_cop_edge_at(pool, edge)->curve.pe));
        return 0;
    }
    TOV_CHECK(e->type == MAT_CONT_TYPE_SEG || e->type == MAT_CONT_TYPE_CURVE, "edge->type != edge->type", ERR_ARG);
    if (new_edges != nullptr && num_new_edges_p != nullptr)
        TOV_CHECK(*num_new_edges_p < 10, "*num_new_edges_p < 10", ERR_ARG);
    mat_cop_rays_touch_edge(g, edge, &e->limits);

    /* An arc's head and tail come from functions that may fail, and the
     * reference builds both parts of every edge, in local copies, so that
     * a failure leaves the graph as it was; a segment's parts cannot fail
     * once the new record is allocated. */
    const bool copies = e->type != MAT_CONT_TYPE_SEG || split_literal;
    local_edge head, tail;
    if (e->type == MAT_CONT_TYPE_CURVE) {
        TOV_TRY(split_arc_pieces(e, &q, angle, &head, &tail));
    } else if (copies) {
        head = *e;
        tail = *e;
        head.curve.pe = q;
        tail.curve.ps = q;
        seg_piece_values_literal(&head);
        seg_piece_values_literal(&tail);
    }
    if (copies) {
        mat_cop_set_bv2(&head, MAT_COP_BV_BOUNDARY);
        mat_cop_set_bv1(&tail, MAT_COP_BV_BOUNDARY);
        mat_cop_set_bve(&tail, MAT_COP_BV_UNSET);
    }

    const int last_num = g->last;
    TOV_CHECK(last_num >= 0 && last_num < *alloc_local_edges, "last_num >= 0 && last_num < *alloc_local_edges",
              ERR_ARG);
    int ni = -1;
    TOV_TRY(mat_cop_alloc_edge(pool, &ni));
    /* The pool may have moved. */
    e = mat_cop_edge_at(pool, edge);
    local_edge *n = mat_cop_edge_at(pool, ni);
    const dlimits old_box = e->limits;
    if (copies)
        store_pieces(e, n, &head, &tail);
    else
        seg_pieces_in_place(e, n, &q);
    mat_cop_slabs_split(g, &old_box, &e->limits);
    /* A re-centred arc piece may reach past the old arc's box (its top
     * rises by the centre's move): the graph's box keeps covering its
     * edges, as the location's border rule and box tests take it to. */
    mat_cop_dlimits_add(&g->limits, &e->limits);

    mat_cop_touch_edge(g, pool, edge);
    mat_cop_touch_edge(g, pool, ni);
    mat_cop_eng()->stats.splits++;
    int st = mat_cop_append_edge(ni, pool, g, n, 0);
    if (st == 0 && g->index_id >= 0)
        st = mat_cop_grid_edge(g, mat_cop_edge_at(pool, edge), edge, 0);
    if (st != 0)
        return TOV_TRACED(st);
    if (new_edges != nullptr && num_new_edges_p != nullptr)
        new_edges[(*num_new_edges_p)++] = ni;
    return 0;
}

/* Position of q along edge e from its start: for a segment |x - xs| then
 * |y - ys|, for an arc the angle from the start in the arc's direction. */
static void along(const local_edge *e, const dpt *q, double *k1, double *k2)
{
    if (e->type == MAT_CONT_TYPE_CURVE) {
        *k1 = fabs(part_to_point(e, q));
        *k2 = 0.0;
        return;
    }
    *k1 = fabs(q->x - e->curve.ps.x);
    *k2 = fabs(q->y - e->curve.ps.y);
}

int mat_cop_split_edge_twice(const dpt points[2], int edge, g_cont *g, int *new_edges, int *num_new_edges_p,
                             local_edges_control *pool)
{
    TOV_CHECK(TOV_PTR_OK(points) && TOV_PTR_OK(g) && TOV_PTR_OK(pool),
              "((unsigned int)(points) > 1000) && ((unsigned int)(g_cont) > 1000) && "
              "((unsigned int)(local_edges_control) > 1000)",
              ERR_ARG);
    const int alloc_local_edges = *pool->num_alloc;
    const int edge_num = edge;
    TOV_CHECK(edge_num >= 0 && edge_num < alloc_local_edges, "edge_num < alloc_local_edges", ERR_ARG);
    const local_edge *e = mat_cop_edge_at(pool, edge);
    double a1, a2, b1, b2;
    along(e, &points[0], &a1, &a2);
    along(e, &points[1], &b1, &b2);
    int order; /* 1: points[1] lies farther */
    if (fabs(a1 - b1) > MAT_COP_EPS)
        order = b1 > a1 ? 1 : -1;
    else if (fabs(a2 - b2) > MAT_COP_EPS)
        order = b2 > a2 ? 1 : -1;
    else
        order = 0;
    const dpt p0 = points[0], p1 = points[1];
    if (order == 0) {
        TOV_TRY(mat_cop_split_edge(edge, &p0, MAT_COP_ANGLE_COMPUTE, pool, new_edges, num_new_edges_p, g));
        return 0;
    }
    const dpt far_p = order > 0 ? p1 : p0, near_p = order > 0 ? p0 : p1;
    TOV_TRY(mat_cop_split_edge(edge, &far_p, MAT_COP_ANGLE_COMPUTE, pool, new_edges, num_new_edges_p, g));
    TOV_TRY(mat_cop_split_edge(edge, &near_p, MAT_COP_ANGLE_COMPUTE, pool, new_edges, num_new_edges_p, g));
    return 0;
}
