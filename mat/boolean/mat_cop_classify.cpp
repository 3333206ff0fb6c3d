/*
 * mat_cop_classify.cpp -- repair of edges whose ends were found on both
 * sides of the other graph.
 *
 * Such an edge crosses the other graph's boundary somewhere the
 * intersection pass did not split: near a vertex of the other graph that
 * location put a hair to one side, or where two nearly tangent edges meet.
 * The repair finds the nearest edge of the other graph (within 5 units),
 * splits one of the two where they touch and moves the nearby vertex of
 * the other onto the split point, or joins two nearby vertices, so that
 * the conflicting end lies on the boundary.
 *
 * Distances are measured between the edges rounded to integer shapes
 * through one function, mat_cop_shape_dist.
 */
#include <limits.h>
#include <math.h>

#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"

#define ERR_ARG MAT_COP_ERR_ARG

enum { I = MAT_COP_BV_IN, O = MAT_COP_BV_OUT, B = MAT_COP_BV_BOUNDARY };

/* ------------------------------------------------------------------ */
/* distances                                                            */
/* ------------------------------------------------------------------ */

/* The edge as an integer shape: SEG, or CURVE with centre and direction. */
static shape edge_shape(const local_edge *e)
{
    shape s;
    if (e->type == MAT_CONT_TYPE_CURVE) {
        s.type = MAT_SHAPE_CURVE;
        s.s.curve.ps = {mat_round(e->curve.ps.x), mat_round(e->curve.ps.y)};
        s.s.curve.pe = {mat_round(e->curve.pe.x), mat_round(e->curve.pe.y)};
        s.s.curve.pc = {mat_round(e->curve.pc.x), mat_round(e->curve.pc.y)};
        s.s.curve.flags = mat_cop_cw(e) ? MAT_CURVE_CW_BIT : 0;
    } else {
        s.type = MAT_SHAPE_SEG;
        s.s.seg.ps = {mat_round(e->curve.ps.x), mat_round(e->curve.ps.y)};
        s.s.seg.pe = {mat_round(e->curve.pe.x), mat_round(e->curve.pe.y)};
    }
    return s;
}

int mat_cop_shape_dist(const shape *s1, const shape *s2, struct mat_dist *d)
{
    TOV_CHECK(TOV_PTR_OK(s1) && TOV_PTR_OK(s2) && TOV_PTR_OK(d),
              "((unsigned int)(s1) > 1000) && ((unsigned int)(s2) > 1000) && ((unsigned int)(d) > 1000)", ERR_ARG);
    d->inclusion = MAT_DIST_INC_NONE;
    d->intersect = 0;
    const bool seg1 = s1->type == MAT_SHAPE_SEG, seg2 = s2->type == MAT_SHAPE_SEG;
    const bool arc1 = s1->type == MAT_SHAPE_CURVE, arc2 = s2->type == MAT_SHAPE_CURVE;
    TOV_CHECK((seg1 || arc1) && (seg2 || arc2), "shape->type != shape->type", ERR_ARG);
    if (seg1 && seg2) {
        TOV_TRY(mat_dist_seg2seg(&s1->s.seg, &s2->s.seg, DIST_MODE_FULL, &d->ps, &d->pe, &d->dist, &d->intersect));
    } else if (seg1 && arc2) {
        TOV_TRY(mat_dist_seg2curve(&s1->s.seg, &s2->s.curve, DIST_MODE_FULL, &d->ps, &d->pe, &d->dist,
                                   &d->intersect));
    } else if (arc1 && seg2) {
        TOV_TRY(mat_dist_seg2curve(&s2->s.seg, &s1->s.curve, DIST_MODE_FULL, &d->pe, &d->ps, &d->dist,
                                   &d->intersect));
    } else {
        TOV_TRY(mat_dist_curve2curve(&s1->s.curve, &s2->s.curve, DIST_MODE_FULL, &d->ps, &d->pe, &d->dist,
                                     &d->intersect));
    }
    return 0;
}

/* mat_cop_arc_distance without the floor at one unit. */
static void arc_distance_exact(const dpt *p, const local_edge *arc, double *dist, dpt *nearest)
{
    const dpt *pc = &arc->curve.pc;
    const double dx = p->x - pc->x, dy = p->y - pc->y, len = hypot(dx, dy);
    const double r = arc->cons.curve.r;
    bool found = false;
    if (len > 0.0) {
        const dpt on = {pc->x + r * dx / len, pc->y + r * dy / len};
        int in = 0;
        if (mat__query_dpt_in_dcurve(&on, &arc->curve, &in) == 0 && in != 0) {
            *nearest = on;
            *dist = fabs(len - r);
            found = true;
        }
    }
    if (!found) {
        const double ds = hypot(p->x - arc->curve.ps.x, p->y - arc->curve.ps.y);
        const double de = hypot(p->x - arc->curve.pe.x, p->y - arc->curve.pe.y);
        *nearest = ds <= de ? arc->curve.ps : arc->curve.pe;
        *dist = ds <= de ? ds : de;
    }
}

void mat_cop_arc_distance(const dpt *p, const local_edge *arc, double *dist, dpt *nearest)
{
    arc_distance_exact(p, arc, dist, nearest);
    if (*dist > 0.0 && *dist < 1.0)
        *dist = 1.0;
}

double mat_cop_edge_distance(const dpt *p, const local_edge *e)
{
    if (e->type == MAT_CONT_TYPE_CURVE) {
        double dist = 0.0;
        dpt nearest;
        arc_distance_exact(p, e, &dist, &nearest);
        return dist;
    }
    const dpt *a = &e->curve.ps, *b = &e->curve.pe;
    const double dx = b->x - a->x, dy = b->y - a->y, len_sq = dx * dx + dy * dy;
    double t = len_sq > 0.0 ? ((p->x - a->x) * dx + (p->y - a->y) * dy) / len_sq : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return hypot(p->x - (a->x + t * dx), p->y - (a->y + t * dy));
}

/* ------------------------------------------------------------------ */
/* moving ends                                                          */
/* ------------------------------------------------------------------ */

static inline bool near5(const dpt *a, const dpt *b)
{
    return fabs(a->x - b->x) + fabs(a->y - b->y) < 5.0;
}

/* Edges of g with an end within 1e-6 of ref: the end moves to target (when
 * move), gets B and the edge goes on the touched list.  A box entry is
 * renewed when an end moved by more than one unit. */
static int ends_near(g_cont *g, const dpt *ref, const dpt *target, bool move)
{
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    const int alloc_local_edges = *pool->num_alloc;
    const dpt r = *ref, t = *target;
    const bool far_move = fabs(r.x - t.x) > 1.0 || fabs(r.y - t.y) > 1.0;
    auto visit = [&](int i) -> int {
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        local_edge *e = mat_cop_edge_at(pool, i);
        TOV_CHECK(e->type == MAT_CONT_TYPE_SEG || e->type == MAT_CONT_TYPE_CURVE, "e->type != e->type", ERR_ARG);
        bool hit = false;
        if (mat_cop_near(&e->curve.ps, &r)) {
            if (move)
                e->curve.ps = t;
            mat_cop_set_bv1(e, B);
            hit = true;
        }
        if (mat_cop_near(&e->curve.pe, &r)) {
            if (move)
                e->curve.pe = t;
            mat_cop_set_bv2(e, B);
            hit = true;
        }
        if (!hit)
            return 0;
        mat_cop_touch_edge(g, pool, i);
        if (!move)
            return 0;
        const dlimits old_box = e->limits;
        if (e->type == MAT_CONT_TYPE_CURVE)
            TOV_TRY(mat_cop_arc_refresh(e));
        else
            mat_cop_seg_values(e);
        mat_cop_dlimits_add(&g->limits, &e->limits); /* a moved edge stays within g's box */
        mat_cop_rays_touch_edge(g, i, &old_box);
        mat_cop_rays_touch_edge(g, i, &e->limits);
        mat_cop_rays_touch_edge_point(g, i, &r);
        if (far_move && g->index_id >= 0)
            TOV_TRY(mat_cop_grid_edge(g, e, i, 0));
        return 0;
    };
    if (g->index_id >= 0) {
        ind_list *hits = &eng->hits;
        TOV_TRY(tov__2d_find(g->index_id, mat_cop_cell_lo(r.x), mat_cop_cell_lo(r.y), mat_cop_cell_hi(r.x),
                             mat_cop_cell_hi(r.y), 0, hits));
        for (int h = 0; h < hits->num; h++)
            TOV_TRY(visit(hits->ind[h]));
        return 0;
    }
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next)
        TOV_TRY(visit(i));
    return 0;
}

int mat_cop_ends_to_boundary(g_cont *g, const dpt *p)
{
    const dpt at = *p;
    return TOV_TRACED(ends_near(g, &at, &at, false));
}

/* Splits edge `edge` of g at q; exactly one new edge must result. */
static int split_once(int edge, g_cont *g, const dpt *q)
{
    mat_cop_state *eng = mat_cop_eng();
    int new_edges[10];
    int num_new = 0;
    TOV_TRY(mat_cop_split_edge(edge, q, MAT_COP_ANGLE_COMPUTE, &eng->pool, new_edges, &num_new, g));
    MAT_COP_QUIET_CHECK(num_new == 1, "num_new == 1");
    return 0;
}

/* The line value of sloped segment s at x. */
static double line_y(const local_edge *s, double x)
{
    const dpt *a = &s->curve.ps, *b = &s->curve.pe;
    const dpt *n = fabs(x - a->x) <= fabs(x - b->x) ? a : b;
    const long double dx = (long double)b->x - a->x, dy = (long double)b->y - a->y;
    return (double)((long double)n->y + ((long double)x - n->x) * dy / dx);
}

/* ------------------------------------------------------------------ */
/* one edge                                                             */
/* ------------------------------------------------------------------ */

/* The vertex a and b have in common (ends within 1e-6), if any. */
static bool shared_end(const local_edge *a, const local_edge *b, dpt *vertex)
{
    const dpt *ends_a[2] = {&a->curve.ps, &a->curve.pe}, *ends_b[2] = {&b->curve.ps, &b->curve.pe};
    for (const dpt *p : ends_a)
        for (const dpt *q : ends_b)
            if (mat_cop_near(p, q)) {
                *vertex = *p;
                return true;
            }
    return false;
}

/* A candidate's value from its ends, the value of its midpoint against
 * e's own graph, and whether the two conflict. */
struct cand_info {
    int value;
    int mid;
    bool conflict;
};

static int candidate_info(int c, g_cont *own, cand_info *info)
{
    local_edges_control *pool = &mat_cop_eng()->pool;
    TOV_TRY(mat_cop_edge_value(mat_cop_edge_at(pool, c), &info->value));
    char mid = O;
    TOV_TRY(mat_cop_locate_edge(mat_cop_edge_at(pool, c), &mid, own));
    info->mid = mid;
    info->conflict = info->value == MAT_COP_BV_CONFLICT ||
                     (info->value != info->mid && info->value != B && info->mid != B);
    return 0;
}

/* The repair point where no end of the best edge lies near an end of e:
 * splits one of the two edges and moves the other's nearby vertex onto
 * the split point. */
static int repair_contact(int e_num, g_cont *own, int best, g_cont *other)
{
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    const local_edge *e = mat_cop_edge_at(pool, e_num), *c = mat_cop_edge_at(pool, best);
    const bool arc_e = e->type == MAT_CONT_TYPE_CURVE, arc_c = c->type == MAT_CONT_TYPE_CURVE;
    const dpt es = e->curve.ps, ee = e->curve.pe, cs = c->curve.ps, ce = c->curve.pe;
    int split_edge = -1;
    g_cont *split_graph = nullptr, *ref_graph = nullptr;
    dpt ref = {0.0, 0.0}, q = {0.0, 0.0};

    if (!arc_e && !arc_c) {
        const shape se = edge_shape(e), sc = edge_shape(c);
        mat_dist dist_st;
        TOV_TRY(mat_cop_shape_dist(&se, &sc, &dist_st));
        MAT_COP_QUIET_CHECK(dist_st.dist == 0, "dist_st.dist==0");
        const dpt p = {(double)dist_st.ps.x, (double)dist_st.ps.y};
        MAT_COP_QUIET_CHECK(near5(&p, &es) || near5(&p, &ee) || near5(&p, &cs) || near5(&p, &ce), "0");
        if (near5(&p, &es) || near5(&p, &ee)) {
            ref = near5(&p, &es) ? es : ee;
            split_edge = best;
            split_graph = other;
            ref_graph = own;
        } else {
            ref = near5(&p, &cs) ? cs : ce;
            split_edge = e_num;
            split_graph = own;
            ref_graph = other;
        }
        const local_edge *s = mat_cop_edge_at(pool, split_edge);
        q = p;
        if (mat_cop_ornt(s) == MAT_COP_ORNT_SLOPED)
            q.y = line_y(s, p.x);
    } else if (arc_e != arc_c) {
        const int seg_i = arc_e ? best : e_num, arc_i = arc_e ? e_num : best;
        g_cont *seg_g = arc_e ? other : own, *arc_g = arc_e ? own : other;
        const local_edge *s = mat_cop_edge_at(pool, seg_i), *a = mat_cop_edge_at(pool, arc_i);
        double d_s, d_e;
        dpt n_s, n_e;
        mat_cop_arc_distance(&s->curve.ps, a, &d_s, &n_s);
        mat_cop_arc_distance(&s->curve.pe, a, &d_e, &n_e);
        const bool start_nearer = d_s <= d_e;
        bool end_onto_arc = (start_nearer ? d_s : d_e) < 1.0;
        ip *list = &eng->ip;
        if (!end_onto_arc) {
            const shape ss = edge_shape(s), sa = edge_shape(a);
            mat_dist dist_st;
            TOV_TRY(mat_cop_shape_dist(&ss, &sa, &dist_st));
            MAT_COP_QUIET_CHECK(dist_st.dist == 0, "dist_st.dist==0");
            const dpt contact = {(double)dist_st.pe.x, (double)dist_st.pe.y};
            const bool contact_at_end = near5(&contact, &a->curve.ps) || near5(&contact, &a->curve.pe);
            ref = near5(&contact, &a->curve.ps) ? a->curve.ps
                                                 : (near5(&contact, &a->curve.pe) ? a->curve.pe : a->curve.ps);
            const dseg ds = {s->curve.ps, s->curve.pe};
            TOV_TRY(mat__int_dseg2dcurve(&ds, &a->curve, list, 0));
            /* No crossing and no arc end at the contact: the segment stops
             * a hair short of the arc or beyond it (a split elsewhere
             * re-centred the arc after the end was located), so its nearer
             * end is the contact when it lies within the repair's reach.
             * Split at an arc end far off it, the segment would run
             * nowhere near either graph. */
            end_onto_arc = list->num == 0 && !contact_at_end && (start_nearer ? d_s : d_e) < 5.0;
        }
        if (end_onto_arc) {
            ref = start_nearer ? s->curve.ps : s->curve.pe;
            q = start_nearer ? n_s : n_e;
            split_edge = arc_i;
            split_graph = arc_g;
            ref_graph = seg_g;
        } else {
            if (list->num == 0) {
                q = ref;
            } else if (list->num == 1) {
                q = list->dpt[0];
            } else {
                const double d0 = hypot(list->dpt[0].x - ref.x, list->dpt[0].y - ref.y);
                const double d1 = hypot(list->dpt[1].x - ref.x, list->dpt[1].y - ref.y);
                q = d0 <= d1 ? list->dpt[0] : list->dpt[1];
            }
            split_edge = seg_i;
            split_graph = seg_g;
            ref_graph = arc_g;
        }
    } else {
        /* two arcs: the end nearest to the other arc */
        const local_edge *arcs[2] = {e, c};
        double best_d = 0.0;
        int best_k = -1;
        for (int k = 0; k < 4; k++) {
            const local_edge *from = arcs[k / 2], *to = arcs[1 - k / 2];
            const dpt *end = (k % 2) ? &from->curve.pe : &from->curve.ps;
            double d;
            dpt n;
            mat_cop_arc_distance(end, to, &d, &n);
            if (best_k < 0 || d < best_d) {
                best_d = d;
                best_k = k;
                ref = *end;
                q = n;
            }
        }
        const bool ref_on_e = best_k < 2;
        split_edge = ref_on_e ? best : e_num;
        split_graph = ref_on_e ? other : own;
        ref_graph = ref_on_e ? own : other;
    }
    TOV_TRY(split_once(split_edge, split_graph, &q));
    TOV_TRY(ends_near(ref_graph, &ref, &q, true));
    return 0;
}

int mat_cop_classify_edges(int e_num, int which)
{
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    g_cont *own = which ? &eng->g_c2 : &eng->g_c1, *other = which ? &eng->g_c1 : &eng->g_c2;
    const int alloc_local_edges = *pool->num_alloc;
    TOV_CHECK(e_num >= 0 && e_num < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
    const local_edge *edge = mat_cop_edge_at(pool, e_num);
    TOV_CHECK(edge->type == MAT_CONT_TYPE_SEG || edge->type == MAT_CONT_TYPE_CURVE, "edge->type != edge->type",
              ERR_ARG);
    const dlimits *lc1 = &edge->limits, *lc2 = &other->limits;
    TOV_CHECK((((lc1)->x_min - (0) <= (lc2)->x_max) && ((lc1)->x_max + (0) >= (lc2)->x_min) &&
               ((lc1)->y_min - (0) <= (lc2)->y_max) && ((lc1)->y_max + (0) >= (lc2)->y_min)),
              "(((lc1)->x_min - (0) <= (lc2)->x_max) && ((lc1)->x_max + (0) >= (lc2)->x_min) && ((lc1)->y_min - "
              "(0) <= (lc2)->y_max) && ((lc1)->y_max + (0) >= (lc2)->y_min))",
              ERR_ARG);
    eng->stats.conflicts++;

    /* The nearest edge of the other graph. */
    const shape se = edge_shape(edge);
    int best = -1, min_dist = INT_MAX;
    cand_info best_info = {0, 0, false};
    bool best_info_valid = false;
    /* Two pieces of one side of equal value, both touching e, leave the
     * choice open unless they meet where e touches: their common vertex. */
    bool tie_open = false;
    dpt tie_vertex = {0.0, 0.0};
    auto consider = [&](int c) -> int {
        TOV_CHECK(c >= 0 && c < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        const local_edge *ce = mat_cop_edge_at(pool, c);
        TOV_CHECK(ce->type == MAT_CONT_TYPE_SEG || ce->type == MAT_CONT_TYPE_CURVE, "e->type != e->type", ERR_ARG);
        const shape sc = edge_shape(ce);
        mat_dist dist_st;
        TOV_TRY(mat_cop_shape_dist(&se, &sc, &dist_st));
        if (dist_st.dist < min_dist) {
            best = c;
            min_dist = dist_st.dist;
            best_info_valid = false;
            tie_open = false;
            return 0;
        }
        if (dist_st.dist != min_dist || min_dist != 0)
            return 0;
        /* A tie at distance 0. */
        if (!best_info_valid) {
            TOV_TRY(candidate_info(best, own, &best_info));
            best_info_valid = true;
        }
        cand_info ci;
        TOV_TRY(candidate_info(c, own, &ci));
        const bool min_conflict = best_info.conflict, cand_conflict = ci.conflict;
        if (min_conflict && cand_conflict) {
            if (mat_cop_err_debug())
                mat_cop_quiet_record("!cand_conflict", __FILE__, __LINE__);
            return ERR_ARG;
        }
        if (min_conflict)
            return 0;
        if (cand_conflict) {
            best = c;
            best_info = ci;
            tie_open = false;
            return 0;
        }
        const int bv_min = best_info.value == B ? best_info.mid : best_info.value;
        const int bv_cand = ci.value == B ? ci.mid : ci.value;
        if (bv_cand == bv_min && !tie_open && shared_end(mat_cop_edge_at(pool, best), ce, &tie_vertex)) {
            tie_open = true;
            return 0;
        }
        MAT_COP_QUIET_CHECK(min_conflict || cand_conflict || bv_cand != bv_min,
                            "min_conflict || cand_conflict || bv_cand != bv_min");
        if (bv_cand == O) {
            best = c;
            best_info = ci;
            tie_open = false;
            return 0;
        }
        MAT_COP_QUIET_CHECK(bv_min == 1, "bv_min == 1");
        return 0;
    };
    if (other->index_id >= 0) {
        ind_list *hits = &eng->hits;
        TOV_TRY(tov__2d_find(other->index_id, mat_cop_cell_lo(lc1->x_min), mat_cop_cell_lo(lc1->y_min),
                             mat_cop_cell_hi(lc1->x_max), mat_cop_cell_hi(lc1->y_max), 0, hits));
        /* Locating candidates against e's own graph does not touch the
         * hit list: only one of the two graphs has a box index. */
        for (int h = 0; h < hits->num; h++)
            TOV_TRY(consider(hits->ind[h]));
    } else {
        for (int c = other->first; c != -1; c = mat_cop_edge_at(pool, c)->next)
            TOV_TRY(consider(c));
    }
    if (!(min_dist < 5)) {
        if (mat_cop_err_debug())
            mat_cop_quiet_record("min_dist < 5", __FILE__, __LINE__);
        return ERR_ARG;
    }

    /* The repair point. */
    const local_edge *e = mat_cop_edge_at(pool, e_num), *c = mat_cop_edge_at(pool, best);
    const dpt es = e->curve.ps, ee = e->curve.pe, cs = c->curve.ps, ce = c->curve.pe;
    if (tie_open) {
        const double ds = hypot(es.x - tie_vertex.x, es.y - tie_vertex.y);
        const double de = hypot(ee.x - tie_vertex.x, ee.y - tie_vertex.y);
        const dpt src = ds <= de ? es : ee, target = tie_vertex;
        MAT_COP_QUIET_CHECK(near5(&src, &target), "near5(&src, &target)");
        TOV_TRY(ends_near(own, &src, &target, true));
        TOV_TRY(ends_near(other, &target, &target, false));
        return 0;
    }
    const dpt *pairs[4][2] = {{&ce, &ee}, {&ce, &es}, {&cs, &ee}, {&cs, &es}};
    for (int k = 0; k < 4; k++) {
        if (!near5(pairs[k][0], pairs[k][1]))
            continue;
        const dpt target = *pairs[k][0], src = *pairs[k][1];
        TOV_TRY(ends_near(own, &src, &target, true));
        TOV_TRY(ends_near(other, &target, &target, false));
        return 0;
    }
    TOV_TRY(repair_contact(e_num, own, best, other));
    return 0;
}

/* ------------------------------------------------------------------ */
/* both graphs                                                          */
/* ------------------------------------------------------------------ */

static bool conflicting(const local_edge *e)
{
    const int bv1 = mat_cop_bv1(e), bv2 = mat_cop_bv2(e);
    return (bv1 == I && bv2 == O) || (bv1 == O && bv2 == I);
}

/* The fold's claim that a graph holds no conflicting edge, for the next
 * repair (mat_cop_classify_clean). */
static thread_local const g_cont *clean_claim = nullptr;
static thread_local int clean_mode = 0;
static thread_local long long clean_skips = 0, clean_mismatches = 0;

void mat_cop_classify_clean(const g_cont *g)
{
    clean_claim = g;
}

void mat_cop_set_clean_mode(int mode)
{
    clean_mode = mode;
}

long long mat_cop_clean_skips(void)
{
    return clean_skips;
}

long long mat_cop_clean_mismatches(void)
{
    return clean_mismatches;
}

int mat_cop_classify(g_cont *g_c1, g_cont *g_c2, const cop_setup *setup)
{
    TOV_CHECK(TOV_PTR_OK(g_c1) && TOV_PTR_OK(g_c2), "((unsigned int)(g_c1) > 1000) && ((unsigned int)(g_c2) > 1000)",
              ERR_ARG);
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    if (setup == nullptr)
        setup = mat_cop_default();
    if (!eng->cls_ready) {
        TOV_TRY(tov__sort_ind_list_construct(&eng->cls_hits, 1000, 1000));
        eng->cls_ready = 1;
    }
    const g_cont *clean = clean_mode == 1 ? nullptr : clean_claim;
    clean_claim = nullptr;
    bool failed = false;
    for (int which = 0; which < 2; which++) {
        g_cont *g = which ? g_c2 : g_c1, *other = which ? g_c1 : g_c2;
        if (g->first == -1 || other->first == -1)
            continue;
        if (g == clean && g->index_id >= 0) {
            /* No edge of g conflicts: the find would give nothing to
             * repair.  The index is left as the find would leave it. */
            clean_skips++;
            if (clean_mode != 2) {
                TOV_TRY(tov_2d_enter_find_mode(g->index_id));
                continue;
            }
            ind_list *hits = &eng->cls_hits;
            const dlimits *l = &other->limits;
            TOV_TRY(tov__2d_find(g->index_id, mat_cop_cell_lo(l->x_min), mat_cop_cell_lo(l->y_min),
                                 mat_cop_cell_hi(l->x_max), mat_cop_cell_hi(l->y_max), 0, hits));
            for (int h = 0; h < hits->num; h++)
                if (conflicting(mat_cop_edge_at(pool, hits->ind[h])))
                    clean_mismatches++;
        }
        auto repair = [&](int i) -> int {
            if (!conflicting(mat_cop_edge_at(pool, i)))
                return 0;
            const int st = mat_cop_classify_edges(i, which);
            if (st == 0)
                return 0;
            eng->stats.conflict_fails++;
            failed = true;
            if (setup->print_graph)
                mat_cop_print_graphs();
            if (mat_cop_err_active()) {
                TOV_TRY(mat_cop_err_add_edge(mat_cop_edge_at(pool, i), 2));
                return 0;
            }
            return TOV_TRACED(st);
        };
        if (g->index_id >= 0) {
            ind_list *hits = &eng->cls_hits;
            const dlimits *l = &other->limits;
            TOV_TRY(tov__2d_find(g->index_id, mat_cop_cell_lo(l->x_min), mat_cop_cell_lo(l->y_min),
                                 mat_cop_cell_hi(l->x_max), mat_cop_cell_hi(l->y_max), 0, hits));
            for (int h = 0; h < hits->num; h++)
                TOV_TRY(repair(hits->ind[h]));
        } else {
            for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next)
                TOV_TRY(repair(i));
        }
    }
    return failed ? ERR_ARG : 0;
}
