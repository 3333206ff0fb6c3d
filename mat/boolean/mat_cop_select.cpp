/*
 * mat_cop_select.cpp -- which edges of a step survive: the value of each
 * edge's interior from its end values, coincident twins on the common
 * boundary, the keep tables of the operations, and the merge of graphs
 * that never cross.
 */
#include <math.h>

#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/boolean/mat_cop_slabs.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/boolean/mat_cop_rays.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"

// Decides which edges of two graphs make up the result of a union, an intersection or a
// difference. Graphs that cross go through mat_cop_select_edges: classification first, then one
// pass over each graph that gives every visited edge one interior value (in, out or boundary) and
// applies the operation's rule. Graphs that never cross go through mat_cop_merge_disjoint, which
// drops, clears or moves by containment alone. Both work on edge records in one shared pool,
// linked by number, so an edge changes graphs by relinking. The touched list of a graph must hold
// its inside edges, because several walks visit that list instead of the whole chain.
#define ERR_ARG MAT_COP_ERR_ARG

static const double C = MAT_COP_EPS;
enum { I = MAT_COP_BV_IN, O = MAT_COP_BV_OUT, B = MAT_COP_BV_BOUNDARY };

/* ------------------------------------------------------------------ */
/* values                                                               */
/* ------------------------------------------------------------------ */

int mat_cop_edge_value(const local_edge *e, int *v)
{
    const int bv1 = mat_cop_bv1(e), bv2 = mat_cop_bv2(e);
    TOV_CHECK(bv1 != MAT_COP_BV_UNSET, "bv1 != bv1", ERR_ARG);
    TOV_CHECK(bv2 != MAT_COP_BV_UNSET, "bv2 != bv2", ERR_ARG);
    if (bv1 == B)
        *v = bv2;
    else if (bv2 == B || bv1 == bv2)
        *v = bv1;
    else
        *v = MAT_COP_BV_CONFLICT;
    return 0;
}

/* The midpoint of an edge. */
static dpt midpoint(const local_edge *e)
{
    if (e->type == MAT_CONT_TYPE_CURVE) {
        // Half the signed sweep is added to the start angle, so the point lies on the arc itself
        // whichever way it runs. With angle 0, sweep pi/2 and radius 10 the angle is pi/4 and the
        // offset from the centre about (7.07, 7.07). For a full circle this is the point opposite
        // its vertex, which mat_cop_settle_lone_circle relies on.
        const double a = e->cons.curve.ang + e->cons.curve.sweep / 2.0, r = e->cons.curve.r;
        dpt m = {e->curve.pc.x + r * cos(a), e->curve.pc.y + r * sin(a)};
        return m;
    }
    dpt m = {(e->curve.ps.x + e->curve.pe.x) / 2.0, (e->curve.ps.y + e->curve.pe.y) / 2.0};
    return m;
}

// Locates the edge's midpoint in g and takes the answer for the whole interior, which holds only
// when the edge does not cross g between its ends. An empty g gives O. The location may split
// edges of g, so callers fetch their edge pointers again afterwards.
int mat_cop_locate_edge(const local_edge *e, char *bv, g_cont *g)
{
    TOV_CHECK(TOV_PTR_OK(e) && TOV_PTR_OK(bv) && TOV_PTR_OK(g),
              "((unsigned int)(e) > 1000) && ((unsigned int)(bv) > 1000) && ((unsigned int)(g_cont) > 1000)",
              ERR_ARG);
    *bv = O;
    if (g->first == -1)
        return 0;
    const dpt m = midpoint(e);
    const dlimits *l = &g->limits;
    // The box is widened by C on each side, so that a midpoint on the graph's outermost edge still
    // reaches the location and can come back as B. The negated form also sends a NaN coordinate
    // out here, with O.
    if (!(l->x_min - m.x <= C && m.x - l->x_max <= C && l->y_min - m.y <= C && m.y - l->y_max <= C))
        return 0;
    TOV_TRY(mat_cop_locate_point(&m, g, bv, nullptr));
    return 0;
}

/* ------------------------------------------------------------------ */
/* twins                                                                */
/* ------------------------------------------------------------------ */

static bool on_circle(const dpt *p, const local_edge *arc)
{
    // Tests against the whole circle, not the arc's sweep; the callers have matched the end points
    // already and must rule out the other part of the circle themselves.
    const double d = hypot(p->x - arc->curve.pc.x, p->y - arc->curve.pc.y);
    return fabs(d - arc->cons.curve.r) <= C;
}

/* Two arcs between the same two vertices are one arc when the midpoint of
 * each lies on the other's circle: three points fix a circle, so the two
 * run within the point tests' tolerance of each other all along.  Their
 * centres may still lie far apart: pieces of two round ends about one
 * centre, split at rounded vertices off that circle, are re-centred by a
 * few hundredths of a unit in different directions.  The location of such
 * a piece's midpoint then finds it on the other piece (a boundary value),
 * so the twin test must take them as twins too, or neither is kept. */
static bool same_arc(const local_edge *e, const local_edge *c)
{
    const dpt me = midpoint(e), mc = midpoint(c);
    return on_circle(&me, c) && on_circle(&mc, e);
}

/* 1 same direction, 2 opposite, 0 not a twin. */
static int twin_kind_of(const local_edge *e, const local_edge *c)
{
    // Both can be true at once for two full circles with the same vertex; their turning directions
    // then decide the kind further down.
    const bool same = mat_cop_near(&e->curve.ps, &c->curve.ps) && mat_cop_near(&e->curve.pe, &c->curve.pe);
    const bool swapped = mat_cop_near(&e->curve.ps, &c->curve.pe) && mat_cop_near(&e->curve.pe, &c->curve.ps);
    if (!same && !swapped)
        return 0;
    const bool arc_e = e->type == MAT_CONT_TYPE_CURVE, arc_c = c->type == MAT_CONT_TYPE_CURVE;
    if (!arc_e && !arc_c)
        return same ? 1 : 2;
    if (!arc_e && arc_c) {
        // The distance of the chord's midpoint from the circle is the height of the smaller arc
        // over that chord. Without the limit on the sweep, an arc of nearly a full turn with close
        // ends would pass as its short chord, although it runs round the other way.
        if (!(fabs(c->cons.curve.sweep) < M_PI))
            return 0;
        const dpt m = midpoint(e);
        return on_circle(&m, c) ? (same ? 1 : 2) : 0;
    }
    if (arc_e && !arc_c) {
        if (!(fabs(e->cons.curve.sweep) < M_PI))
            return 0;
        const dpt m = midpoint(c);
        return on_circle(&m, e) ? (same ? 1 : 2) : 0;
    }
    if (!mat_cop_one_circle(e, c) && !same_arc(e, c))
        return 0;
    // Equal ends on one circle are not enough. From the same start to the same end, a sweep of
    // pi/2 and one of -3pi/2 cover complementary parts of the circle, so the turning direction
    // must agree for equal ends and differ for swapped ones.
    if (same && mat_cop_cw(e) == mat_cop_cw(c))
        return 1;
    if (swapped && mat_cop_cw(e) != mat_cop_cw(c))
        return 2;
    return 0;
}

// Walks the whole chain of the engine's g_c2, whatever graph e belongs to, and stops at the first
// match. No match leaves kind 0 and twin -1 with status 0, so callers must test the kind before
// using the number.
int mat_cop_find_twin(const local_edge *e, int *twin_kind, int *twin)
{
    TOV_CHECK(TOV_PTR_OK(e) && TOV_PTR_OK(twin_kind) && TOV_PTR_OK(twin),
              "((unsigned int)(e) > 1000) && ((unsigned int)(twin_kind) > 1000) && ((unsigned int)(twin) > 1000)",
              ERR_ARG);
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    const g_cont *g_c2 = &eng->g_c2;
    *twin_kind = 0;
    *twin = -1;
    const int alloc_local_edges = *pool->num_alloc;
    for (int i = g_c2->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        const local_edge *c = mat_cop_edge_at(pool, i);
        // A twin shares both its vertices with an edge of the other graph, so both its ends have
        // boundary values; other edges are passed over before the costlier geometry tests.
        if (mat_cop_bv1(c) != B || mat_cop_bv2(c) != B)
            continue;
        const int kind = twin_kind_of(e, c);
        if (kind != 0) {
            *twin_kind = kind;
            *twin = i;
            return 0;
        }
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* graph operations of the merge                                        */
/* ------------------------------------------------------------------ */

int mat_cop_set_values(g_cont *g, int bv)
{
    g_cont *g_cont = g;
    TOV_CHECK(TOV_PTR_OK(g_cont) && (bv == 0 || bv == 1), "((unsigned int)(g_cont) > 1000) && (bv == 0 || bv == 1)",
              ERR_ARG);
    local_edges_control *pool = &mat_cop_eng()->pool;
    const int alloc_local_edges = *pool->num_alloc;
    /* The touched list is rebuilt from scratch. */
    g->first_touched = -1;
    g->num_touched = 0;
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        local_edge *e = mat_cop_edge_at(pool, i);
        // The ray cache leaves moved edges out of its start lists. This edge loses the flag below
        // and may now be met by rays, so the cache has to hear of it although its box stays the
        // same.
        if (mat_cop_moved(e))
            mat_cop_rays_touch_edge(g, i, &e->limits);
        mat_cop_set_bvs(e, bv);
        mat_cop_set_del(e, 0);
        mat_cop_set_moved(e, 0);
        mat_cop_set_touched(e, 0);
        e->next_touched = -1;
        // Only inside edges belong on the list, so a graph set to O ends with an empty one. The
        // edge's old link is cleared just before, which leaves links made for earlier edges alone.
        if (bv == I)
            mat_cop_touch_edge(g, pool, i);
    }
    return 0;
}

int mat_cop_drop_by_value(g_cont *g, int bv)
{
    g_cont *g_cont = g;
    TOV_CHECK(TOV_PTR_OK(g_cont) && (bv == 1 || bv == 0), "((unsigned int)(g_cont) > 1000) && (bv == 1 || bv == 0)",
              ERR_ARG);
    local_edges_control *pool = &mat_cop_eng()->pool;
    const int alloc_local_edges = *pool->num_alloc;
    const bool touched_walk = bv == I;
    int i = touched_walk ? g->first_touched : g->first;
    if (touched_walk)
        g->first_touched = -1;
    long long visits = 0;
    // Taken before the unlinks shrink the count. With 10 edges 22 visits pass and the 23rd fails,
    // so a chain linked into a ring ends in an error instead of an endless loop.
    const long long visit_limit = 2LL * g->num + 2;
    while (i != -1) {
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        TOV_CHECK(visits++ < visit_limit, "view_edge_count < view_edge_limit", ERR_ARG);
        local_edge *e = mat_cop_edge_at(pool, i);
        // Read before the link is cleared or the edge unlinked, since the walk could not go on
        // from the edge afterwards.
        const int next = touched_walk ? e->next_touched : e->next;
        if (touched_walk) {
            /* The list is gone: no edge stays flagged as on it. */
            e->next_touched = -1;
            if (mat_cop_touched(e)) {
                mat_cop_set_touched(e, 0);
                g->num_touched--;
            }
        }
        if (mat_cop_bv1(e) == bv || mat_cop_bv2(e) == bv)
            TOV_TRY(mat_cop_unlink_edge(g, i, 0, pool));
        i = next;
    }
    if (touched_walk)
        g->num_touched = 0;
    return 0;
}

// Hands every edge of g_c2 over to g_c1 with both end values set to bv, under the same edge
// numbers. With keep 0 the old contents of g_c1 are cleared first. All flags and touched links are
// reset, so the moved edges are on no touched list even when bv is I.
int mat_cop_move_graph(int keep, int bv)
{
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    g_cont *g_c1 = &eng->g_c1, *g_c2 = &eng->g_c2;
    if (!keep)
        TOV_TRY(mat_cop_clear_graph(g_c1, pool));
    if (g_c1->index_id >= 0) {
        eng->index_changes++;
        TOV_TRY(tov__2d_set_find_mode(g_c1->index_id, 0));
    }
    const int alloc_local_edges = *pool->num_alloc;
    int i = g_c2->first;
    while (i != -1) {
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
        local_edge *e = mat_cop_edge_at(pool, i);
        // The append below links the edge into g_c1's chain, so the next edge of g_c2 must be
        // known before it.
        const int next = e->next;
        mat_cop_set_bvs(e, bv);
        mat_cop_set_del(e, 0);
        mat_cop_set_moved(e, 0);
        mat_cop_set_touched(e, 0);
        e->next_touched = -1;
        TOV_TRY(mat_cop_append_edge(i, pool, g_c1, e, 0));
        i = next;
    }
    // The header is emptied by hand because the records now belong to g_c1; walking the old chain
    // here would reach into that graph.
    g_c2->first = -1;
    g_c2->last = -1;
    g_c2->first_touched = -1;
    g_c2->num = 0;
    g_c2->num_touched = 0;
    g_c2->limits = mat_cop_dlimits_empty();
    // Without this, finds in g_c2's index would still return edges that now belong to g_c1.
    if (g_c2->index_id >= 0)
        TOV_TRY(tov__2d_clear(g_c2->index_id));
    return 0;
}

/* Distance of p to the nearest edge of g. */
static double boundary_distance(const dpt *p, const g_cont *g, const local_edges_control *pool)
{
    // An empty graph leaves this infinite. The one caller returns early when the other graph is
    // empty.
    double best = HUGE_VAL;
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
        const double d = mat_cop_edge_distance(p, mat_cop_edge_at(pool, i));
        if (d < best)
            best = d;
    }
    return best;
}

/* A full circle's one vertex decides its containment when nothing crosses,
 * yet a circle grazing the other boundary can cross it at an angle too
 * shallow for the crossing tests and leave the vertex in a sliver a few
 * 1e-5 wide on the wrong side.  The point opposite the vertex is located
 * too; only when the two disagree (rare, so the walk over other's edges is
 * affordable) is the one farther from other's boundary taken. */
int mat_cop_settle_lone_circle(g_cont *g, g_cont *other)
{
    if (g->num != 1 || other->first == -1)
        return 0;
    local_edges_control *pool = &mat_cop_eng()->pool;
    const int i = g->first;
    local_edge *e = mat_cop_edge_at(pool, i);
    if (e->type != MAT_CONT_TYPE_CURVE || !mat_cop_same(&e->curve.ps, &e->curve.pe))
        return 0;
    const int v = mat_cop_bv1(e);
    if ((v != I && v != O) || mat_cop_bv2(e) != v)
        return 0;
    char opposite_v = O;
    TOV_TRY(mat_cop_locate_edge(e, &opposite_v, other));
    if (opposite_v == B || opposite_v == v)
        return 0;
    // The location may have split edges, so the record is fetched again from the pool.
    e = mat_cop_edge_at(pool, i);
    const dpt vertex = e->curve.ps, opposite = midpoint(e);
    // The point farther from the boundary has the more reliable value: with the vertex 2e-5 from
    // it and the opposite point 5000 away, the opposite point wins. A tie keeps the vertex's
    // value.
    if (!(boundary_distance(&opposite, other, pool) > boundary_distance(&vertex, other, pool)))
        return 0;
    mat_cop_set_bv1(e, opposite_v);
    mat_cop_set_bv2(e, opposite_v);
    // The touched list has to follow the new value, because the merge reads containment from its
    // count and drops inside edges by walking it.
    if (opposite_v == I) {
        if (!mat_cop_touched(e))
            mat_cop_touch_edge(g, pool, i);
        return 0;
    }
    /* the graph's one edge was its whole touched list */
    mat_cop_set_touched(e, 0);
    e->next_touched = -1;
    g->first_touched = -1;
    g->num_touched = 0;
    return 0;
}

/* Containment state of a graph for the merge. */
static int containment(const g_cont *g, const local_edges_control *pool)
{
    // One untouched edge is enough to show that the graph is not wholly inside. Otherwise the
    // first edge whose start is off the boundary speaks for all, which holds because nothing
    // crosses. A graph with boundary values throughout gives B, and so does an empty one.
    if (g->num_touched != g->num)
        return O;
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
        const int v = mat_cop_bv1(mat_cop_edge_at(pool, i));
        if (v != B)
            return v;
    }
    return B;
}

// Requires graphs that do not cross. The result is left in g_c1 and g_c2 ends empty for every
// operation. The cases are: 0 apart, 1 g_c1 inside g_c2, 2 g_c2 inside g_c1, 3 both on one
// boundary, 4 only parts of one inside the other.
int mat_cop_merge_disjoint(int op, char boxes_overlap, char last)
{
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    g_cont *g_c1 = &eng->g_c1, *g_c2 = &eng->g_c2;
    // Noted before any drop, since the drops and moves below change the counts.
    const bool touched1 = g_c1->num_touched > 0, touched2 = g_c2->num_touched > 0;
    int kase;
    if (!boxes_overlap) {
        kase = (touched1 || touched2) ? 4 : 0;
    } else {
        const int s1 = containment(g_c1, pool), s2 = containment(g_c2, pool);
        if (s1 == I) {
            MAT_COP_QUIET_CHECK(s2 != I, "s1 != 0 || s2 != 0");
            kase = 1;
        } else if (s1 == B) {
            MAT_COP_QUIET_CHECK(s2 == B, "s1 != 2 || s2 == 2");
            kase = 3;
        } else if (s2 == O) {
            kase = (touched1 || touched2) ? 4 : 0;
        } else {
            kase = 2;
        }
    }
    // Only the intersection uses this mark; the other operations leave O on the edges they move.
    const int mark = last ? I : O;
    switch (op) {
    case MAT_COP_OP_UNION:
        switch (kase) {
        case 0:
            TOV_TRY(mat_cop_move_graph(1, O));
            break;
        case 1:
            // g_c2 can still have loops inside g_c1. Take a square of 100 with a hole of 10, and
            // g_c1 a square of 30 around that hole: all of g_c1 is inside g_c2, the hole's edges
            // are inside g_c1, and the union is the plain square of 100.
            TOV_TRY(mat_cop_drop_by_value(g_c2, I));
            TOV_TRY(mat_cop_clear_graph(g_c1, pool));
            TOV_TRY(mat_cop_move_graph(1, O));
            break;
        case 2:
            TOV_TRY(mat_cop_drop_by_value(g_c1, I));
            TOV_TRY(mat_cop_clear_graph(g_c2, pool));
            break;
        case 3:
            TOV_TRY(mat_cop_clear_graph(g_c2, pool));
            break;
        default:
            if (touched1)
                TOV_TRY(mat_cop_drop_by_value(g_c1, I));
            if (touched2)
                TOV_TRY(mat_cop_drop_by_value(g_c2, I));
            TOV_TRY(mat_cop_move_graph(1, O));
            break;
        }
        break;
    case MAT_COP_OP_INTERSECT:
        switch (kase) {
        case 0:
            TOV_TRY(mat_cop_clear_graph(g_c1, pool));
            TOV_TRY(mat_cop_clear_graph(g_c2, pool));
            break;
        case 1:
            // With the same squares as in the union, the side-100 outline is dropped as outside
            // and the hole moves into g_c1, giving the square of 30 with a hole of 10. With
            // nothing of g_c2 inside, g_c1 is the whole answer.
            if (touched2) {
                TOV_TRY(mat_cop_drop_by_value(g_c2, O));
                TOV_TRY(mat_cop_move_graph(1, O));
            }
            TOV_TRY(mat_cop_clear_graph(g_c2, pool));
            TOV_TRY(mat_cop_set_values(g_c1, mark));
            break;
        case 3:
            TOV_TRY(mat_cop_clear_graph(g_c2, pool));
            TOV_TRY(mat_cop_set_values(g_c1, mark));
            break;
        default: /* 2, and 4 with O dropped from g_c2 before the move */
            // With no touched edge, nothing of g_c1 lies inside g_c2 and it can be cleared without
            // looking at values.
            if (touched1) {
                TOV_TRY(mat_cop_drop_by_value(g_c1, O));
                TOV_TRY(mat_cop_set_values(g_c1, mark));
            } else {
                TOV_TRY(mat_cop_clear_graph(g_c1, pool));
            }
            if (kase == 4)
                TOV_TRY(mat_cop_drop_by_value(g_c2, O));
            TOV_TRY(mat_cop_move_graph(1, mark));
            break;
        }
        break;
    case MAT_COP_OP_DIFF:
        switch (kase) {
        case 0:
            TOV_TRY(mat_cop_clear_graph(g_c2, pool));
            break;
        case 1:
            // All of g_c1 is covered except where g_c2 has loops inside it. The square of 30 less
            // the holed square of 100 leaves the hole's square of 10, which comes from g_c2's
            // edges alone.
            if (touched2) {
                TOV_TRY(mat_cop_drop_by_value(g_c2, O));
                TOV_TRY(mat_cop_clear_graph(g_c1, pool));
                TOV_TRY(mat_cop_move_graph(1, O));
            } else {
                TOV_TRY(mat_cop_clear_graph(g_c1, pool));
                TOV_TRY(mat_cop_clear_graph(g_c2, pool));
            }
            break;
        case 2:
            TOV_TRY(mat_cop_move_graph(1, O));
            break;
        case 3:
            TOV_TRY(mat_cop_clear_graph(g_c1, pool));
            TOV_TRY(mat_cop_clear_graph(g_c2, pool));
            break;
        default:
            TOV_TRY(mat_cop_drop_by_value(g_c1, I));
            TOV_TRY(mat_cop_drop_by_value(g_c2, O));
            TOV_TRY(mat_cop_move_graph(1, O));
            break;
        }
        break;
    default:
        /* No operation keeps anything. */
        TOV_TRY(mat_cop_clear_graph(g_c1, pool));
        TOV_TRY(mat_cop_clear_graph(g_c2, pool));
        break;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* selection                                                            */
/* ------------------------------------------------------------------ */

/* Whether an edge of value v is kept: pass 0 edges of g_c1, pass 1 edges
 * of g_c2. */
static bool keeps(int op, int pass, int v)
{
    switch (op) {
    case MAT_COP_OP_UNION:
        return v == O;
    case MAT_COP_OP_INTERSECT:
        return v == I;
    case MAT_COP_OP_DIFF:
        // What is left of g_c1 is bounded by its own edges outside g_c2 and by the edges of g_c2
        // that cut into it.
        return pass == 0 ? v == O : v == I;
    default:
        return false;
    }
}

// With final set, kept edges are added to the critical arrays and neither graph is relinked.
// Otherwise g_c1 becomes the result of the step: its rejected edges are flagged deleted, kept
// edges of g_c2 are moved in, and the rest of g_c2 is cleared. A null setup means the default one.
int mat_cop_select_edges(g_cont *g_c1, g_cont *g_c2, int p, int op, char final, const cop_setup *setup)
{
    TOV_CHECK(TOV_PTR_OK(g_c1) && TOV_PTR_OK(g_c2), "((unsigned int)(g_c1) > 1000) && ((unsigned int)(g_c2) > 1000)",
              ERR_ARG);
    (void)p;
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    if (setup == nullptr)
        setup = mat_cop_default();
    if (final) {
        eng->cp_array_num = 0;
        eng->ce_array_num = 0;
    }
    TOV_TRY(mat_cop_classify(g_c1, g_c2, setup));
    /* The kept edges of both graphs enter the critical arrays below: room
     * for all of them at once. */
    if (final)
        TOV_TRY(mat_cop_reserve_cps(&eng->cps, &eng->ces, (long long)g_c1->num + g_c2->num));
    const int alloc_local_edges = *pool->num_alloc;
    for (int pass = 0; pass < 2; pass++) {
        g_cont *g = pass == 0 ? g_c1 : g_c2;
        /* rays against an index-less graph test the edges near their
         * height (the table built at the first of them) */
        g_cont *located = pass == 0 ? g_c2 : g_c1;
        // One scope per pass, because the graph that rays are cast against changes with the pass.
        mat_cop_slabs_scope slabs;
        mat_cop_slabs_defer(&slabs.t, located);
        // Union and difference keep the outside edges of g_c1, and those off the touched list need
        // no change, so skipping them is enough. An intersection must visit them to flag them
        // deleted, and a final step to add them to the arrays.
        const bool touched_walk = pass == 0 && !final && (op == MAT_COP_OP_UNION || op == MAT_COP_OP_DIFF);
        const long long view_edge_limit = 2LL * g->num;
        long long view_edge_count = 0;
        int i = touched_walk ? g->first_touched : g->first;
        while (i != -1) {
            MAT_COP_QUIET_CHECK(view_edge_count < view_edge_limit, "view_edge_count < view_edge_limit");
            view_edge_count++;
            TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", ERR_ARG);
            local_edge *e = mat_cop_edge_at(pool, i);
            const int next = touched_walk ? e->next_touched : e->next;
            bool keep = false;
            // Pass 0 marked this edge as the twin of a g_c1 edge and settled both there; taking it
            // again could put the shared piece into the result twice.
            if (pass == 1 && mat_cop_bve(e) == B) {
                i = next;
                continue;
            }
            TOV_CHECK(mat_cop_bv1(e) != MAT_COP_BV_UNSET, "bv1 != bv1", ERR_ARG);
            int v = 0;
            TOV_TRY(mat_cop_edge_value(e, &v));
            if (v == MAT_COP_BV_CONFLICT) {
                if (setup->print_graph)
                    mat_cop_print_graphs();
                mat_cop_quiet_record("!(bv1 == 0 && bv2 == 1) && !(bv1 == 1 && bv2 == 0)", __FILE__, __LINE__);
                return ERR_ARG;
            }
            // Two boundary ends do not tell whether the edge runs along the other boundary or cuts
            // across its inside or outside. Pass 0 looks for a twin first and locates the midpoint
            // only without one; pass 1 can locate at once, since marked twins were skipped above.
            if (mat_cop_bv1(e) == B && mat_cop_bv2(e) == B) {
                char mv = O;
                if (pass == 1) {
                    TOV_TRY(mat_cop_locate_edge(e, &mv, g_c1));
                    v = mv;
                } else {
                    int kind = 0, twin = -1;
                    TOV_TRY(mat_cop_find_twin(e, &kind, &twin));
                    if (kind == 0) {
                        TOV_TRY(mat_cop_locate_edge(e, &mv, g_c2));
                        v = mv;
                    } else {
                        v = B;
                        // Twins in the same direction leave one copy, the one from g_c1; opposite
                        // ones leave none. Two squares with the same orientation that share the
                        // side x = 10 run along it in opposite directions, so the side vanishes
                        // from their union.
                        keep = kind == 1;
                        mat_cop_set_bve(mat_cop_edge_at(pool, twin), B);
                    }
                }
                e = mat_cop_edge_at(pool, i);
            }
            mat_cop_set_bve(e, v);
            // A boundary value without a same-direction twin leaves keep false, so such an edge is
            // not taken from either graph.
            if (v != B)
                keep = keeps(op, pass, v);
            if (final) {
                if (keep)
                    TOV_TRY(mat__cop_add_edge_cps(e, i, &eng->cps, &eng->ces));
            } else if (pass == 1) {
                if (keep) {
                    // Unlinked before the append, as the same record and number go into g_c1 and a
                    // record can be in only one chain. Its touched flag belonged to g_c2's list
                    // and is cleared before it joins g_c1's.
                    TOV_TRY(mat_cop_unlink_edge(g_c2, i, 1, pool));
                    e = mat_cop_edge_at(pool, i);
                    mat_cop_set_touched(e, 0);
                    e->next_touched = -1;
                    mat_cop_set_bvs(e, O);
                    mat_cop_set_del(e, 0);
                    // Rays meet no moved edge, so the later edges of this pass are still located
                    // against the first operand alone and not against pieces just added to it.
                    mat_cop_set_moved(e, 1);
                    TOV_TRY(mat_cop_append_edge(i, pool, g_c1, e, 0));
                    mat_cop_touch_edge(g_c1, pool, i);
                }
            } else if (!keep) {
                // Only flagged, not unlinked: pass 1 still locates the edges of g_c2 against g_c1
                // and needs its boundary complete.
                mat_cop_set_del(e, 1);
            }
            i = next;
        }
    }
    // What is left here was not kept, since kept edges were unlinked during pass 1.
    if (!final)
        TOV_TRY(mat_cop_clear_graph(g_c2, pool));
    return 0;
}
