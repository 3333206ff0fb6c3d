/*
 * mat_fill_region.cpp -- the geometric tests of the piece fillers: a
 * piece's edge table, circles that fit into a corner, the radius at an
 * edge, and the tests against the region's outline (stroke clearance, point
 * in region, free disc, coverable corner).
 */
#include <math.h>

#include <algorithm>
#include <string.h>

#include "mat/boolean/mat_cop_kit.h"
#include "mat/boolean/mat_vec.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"

// Tests circles and strokes either against the region's graph or against one closed piece. The
// graph tests walk candidate edges, pass over those with a zero mat_cop_bve, and combine edge
// distance with ray parity; the coverable-corner test builds a circle and hands it to the
// free-disc test. The piece tests first validate the record layout, then find corner circles by
// offsetting two neighbouring edges and intersecting the results. Answers come back through
// pointers, while the int result carries the error status. The hit list and st->ip_list are shared
// scratch space whose contents last only until the next test that uses them.
#define ERR_ARG MAT_FILL_ERR
#define EPS MAT_COP_EPS

/* ------------------------------------------------------------------ */
/* point in region                                                      */
/* ------------------------------------------------------------------ */

int mat_fill_point_in_region(g_cont *graph, double x, double y, const local_edge *edges, int *inside_p)
{
    // Sends a ray from the point to the left and takes an odd interior count as inside. In a
    // square from 0 to 100 with a hole from 40 to 60, at mid height, x 70 meets 60, 40 and 0 and
    // is inside; x 50 meets 40 and 0 and is outside.
    TOV_CHECK(TOV_PTR_OK(graph) && TOV_PTR_OK(inside_p),
              "((unsigned int)(graph) > 1000) && ((unsigned int)(inside_p) > 1000)", ERR_ARG);
    *inside_p = 0;
    // An empty graph contains no point, so the answer stays 0 and the edge table may be null.
    if (graph->first < 0)
        return 0;
    TOV_CHECK_PTR(edges, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    TOV_TRY(mat_fill_init());
    // The ray ends 1 beyond the graph's left limit, so no boundary on that side is missed.
    const dseg ray = {{x, y}, {graph->limits.x_min - 1.0, y}};
    mat_fill_cands cands;
    // The box is open to the far left because boundary at any distance on that side affects the
    // parity.
    TOV_TRY(mat_fill_candidates_begin(&cands, graph, &st->hits, -2147483647.0, y - 1.0, x + 1.0, y + 1.0));
    int num_points = 0, total_int = 0;
    for (int i; (i = mat_fill_candidates_next(&cands, edges)) >= 0;) {
        const local_edge *e = &edges[i];
        if (mat_cop_bve(e) == 0)
            continue;
        // An edge to the right of the point, or above or below the ray, cannot meet it; the chain
        // walk would otherwise offer it too.
        if (e->limits.x_min > x + EPS || y < e->limits.y_min - EPS || y > e->limits.y_max + EPS)
            continue;
        // The null array makes the scans count without storing, so crossings kept in the module
        // state by a caller are left alone.
        if (e->type == MAT_CONT_TYPE_SEG)
            TOV_TRY(mat_fill_scan_seg(nullptr, &num_points, e, &ray, i, &total_int));
        else if (e->type == MAT_CONT_TYPE_CURVE)
            TOV_TRY(mat_fill_scan_arc(e, &ray, i, nullptr, &num_points, &total_int));
        else
            TOV_CHECK(0, "edge->type != edge->type", ERR_ARG);
    }
    MAT_FILL_QUIET_CHECK(total_int <= num_points, "total_int <= num_points", ERR_ARG);
    *inside_p = total_int & 1;
    return 0;
}

/* ------------------------------------------------------------------ */
/* free disc                                                            */
/* ------------------------------------------------------------------ */

static double dist_to(const dpt *a, double x, double y) { return hypot(a->x - x, a->y - y); }

/* The free-disc test with a given intersection list. */
static int disc_free_with(g_cont *graph, const local_edge *edges, double x, double y, double r, int *ok_p, ip *list)
{
    TOV_CHECK(TOV_PTR_OK(graph) && TOV_PTR_OK(ok_p), "((unsigned int)(graph) > 1000) && ((unsigned int)(ok_p) > 1000)",
              ERR_ARG);
    *ok_p = 0;
    // With no outline there is no region for the disc to lie in: the answer is not free, unlike
    // the stroke test, which reports clear.
    if (graph->first < 0)
        return 0;
    TOV_CHECK_PTR(edges, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    // The circle is 2 smaller than asked, so an edge that just touches the disc does not block it.
    // For r 10 the circle has radius 8, and a straight edge passing 9 from the centre is accepted.
    const double d = r - 2.0;
    const dcircle circle = {{x, y}, d};
    mat_fill_cands cands;
    TOV_TRY(mat_fill_candidates_begin(&cands, graph, &st->hits, x - r, y - r, x + r, y + r));
    for (int i; (i = mat_fill_candidates_next(&cands, edges)) >= 0;) {
        const local_edge *e = &edges[i];
        if (mat_cop_bve(e) == 0)
            continue;
        // The filter uses the full r, so it drops no edge that could reach the smaller circle.
        if (e->limits.x_min > x + r || e->limits.x_max < x - r || e->limits.y_min > y + r || e->limits.y_max < y - r)
            continue;
        if (e->type == MAT_CONT_TYPE_SEG) {
            dseg s = {e->curve.ps, e->curve.pe};
            TOV_TRY(mat__int_dseg2dcircle(&s, &circle, list, 0));
        } else if (e->type == MAT_CONT_TYPE_CURVE) {
            TOV_TRY(mat__int_dcurve2dcircle(&e->curve, &circle, list, 0));
        } else {
            TOV_CHECK(0, "edge->type != edge->type", ERR_ARG);
        }
        const dpt S = e->curve.ps, E = e->curve.pe;
        const double ds = dist_to(&S, x, y), de = dist_to(&E, x, y);
        // An edge that does not meet the circle lies wholly inside or wholly outside it, so
        // testing its start point settles the matter.
        if (list->num == 0) {
            if (ds < d)
                return 0;
        } else if (list->num == 1) {
            // One crossing with an end inside means the edge enters the disc and stops there.
            if (ds < d || de < d)
                return 0;
            const dpt P = list->dpt[0];
            // Here both ends are outside or on the circle, and one contact may be a touch or a cut
            // whose second crossing was lost near an end. The midpoint between contact and end
            // decides. With d 8 about the origin, contact (8, 0) and end (0, 8) give (4, 4) at
            // 5.7, which blocks; end (8, 6) gives (8, 3) at 8.5, which does not.
            if (ds < r + 2.0) {
                const dpt m = {(P.x + S.x) / 2.0, (P.y + S.y) / 2.0};
                if (dist_to(&m, x, y) < d)
                    return 0;
            }
            // The same test towards the other end, since either end may be the one close to the
            // circle.
            if (de < r + 2.0) {
                const dpt m = {(P.x + E.x) / 2.0, (P.y + E.y) / 2.0};
                if (dist_to(&m, x, y) < d)
                    return 0;
            }
        } else {
            /* The edge runs through the disc; a full-circle edge crossing
             * it twice as well (its centre rule would free a disc poking
             * through a round hole). */
            return 0;
        }
    }
    // With no edge reaching the disc, it lies entirely on one side of the outline and its centre
    // speaks for all of it. This search refills st->hits, so it has to come after the loop.
    TOV_TRY(mat_fill_point_in_region(graph, x, y, edges, ok_p));
    return 0;
}

// Tests against the module's own graph and edge pool. It overwrites st->ip_list, so a caller must
// have copied anything it still needs from there.
int mat_fill_disc_free(double x, double y, double r, int *ok_p)
{
    TOV_TRY(mat_fill_init());
    mat_fill_state *st = mat_fill_st();
    TOV_TRY(disc_free_with(&st->graph, *st->pool.local_edges, x, y, r, ok_p, &st->ip_list));
    return 0;
}

// Same test for a graph and edge table given by the caller, with an intersection list of its own,
// so st->ip_list stays as it is.
int mat_fill_disc_free_in(g_cont *graph, const local_edge *edges, double x, double y, double r, int *ok_p)
{
    TOV_TRY(mat_fill_init());
    ip list;
    memset(&list, 0, sizeof list);
    TOV_TRY(mat__int_construct(&list, 4));
    // The status is stored and not returned at once, so that the list is released after a failed
    // test as well.
    const int status = disc_free_with(graph, edges, x, y, r, ok_p, &list);
    const int status2 = mat__int_destruct(&list);
    /* A failing release outweighs the status before it: the list's
     * blocks would otherwise be lost without a word. */
    if (status2 != 0)
        return TOV_TRACED(status2);
    return TOV_TRACED(status);
}

/* ------------------------------------------------------------------ */
/* stroke clearance                                                     */
/* ------------------------------------------------------------------ */

int mat_fill_stroke_clear(int cap, const point *p, int r, const mat_cont_struc *edge, const point *e, int keep_dir,
                          g_cont *graph, int *clear_p)
{
    // Builds the stroke from p to e as a line or arc with width and measures it against the nearby
    // boundary edges. The edge argument supplies the kind of stroke and, for an arc, centre and
    // direction; its own end points are not used.
    TOV_CHECK(TOV_PTR_OK(p) && TOV_PTR_OK(edge) && TOV_PTR_OK(e) && TOV_PTR_OK(graph) && TOV_PTR_OK(clear_p),
              "((unsigned int)(p) > 1000) && ((unsigned int)(edge) > 1000) && ((unsigned int)(e) > 1000) && "
              "((unsigned int)(graph) > 1000) && ((unsigned int)(clear_p) > 1000)",
              ERR_ARG);
    TOV_CHECK(cap == MAT_CAP_ROUND || cap == MAT_CAP_SQUARE, "cap != cap", ERR_ARG);
    TOV_TRY(mat_fill_init());
    mat_fill_state *st = mat_fill_st();
    *clear_p = 1;
    shape stroke;
    memset(&stroke, 0, sizeof stroke);
    limits box;
    // The half width is 2 less than r, so a stroke running along the boundary at distance r is not
    // reported as touching it. For r 10 it is 8; for r 2 or less it is 0.
    const int half = r - 2 > 0 ? r - 2 : 0;
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        stroke.type = MAT_SHAPE_LINE;
        stroke.s.line.seg.ps = *p;
        stroke.s.line.seg.pe = *e;
        stroke.s.line.w = MAT_W_MAKE(half, cap);
        TOV_TRY(mat__trans_seg_limits(&stroke.s.line.seg, &box));
    } else {
        stroke.type = MAT_SHAPE_ARC;
        stroke.s.arc.ps = *p;
        stroke.s.arc.pe = *e;
        stroke.s.arc.pc = edge->e.curve.pc;
        const int cw = MAT_CURVE_GET_CW(edge->e.curve.flags);
        // A zero keep_dir turns the arc round, for a stroke whose p and e run against the edge: a
        // clockwise edge then gives a counterclockwise stroke. With the wrong direction the stroke
        // would cover the other part of the circle.
        stroke.s.arc.flags = (keep_dir ? cw : !cw) ? MAT_CURVE_CW_BIT : 0;
        stroke.s.arc.w = MAT_W_MAKE(half, cap);
        mat_curve c = {stroke.s.arc.ps, stroke.s.arc.pe, stroke.s.arc.pc, stroke.s.arc.flags};
        TOV_TRY(mat__trans_curve_limits(&c, &box));
    }
    // Nothing can obstruct the stroke in an empty graph, so the answer stays 1.
    if (graph->first < 0)
        return 0;
    const local_edge *edges = *st->pool.local_edges;
    // The limits were taken from the centre line without its width, so the box grows by r and 1
    // more before it is used to find edges.
    const double grow = (double)r + 1.0;
    const double bx0 = box.x_min - grow, by0 = box.y_min - grow, bx1 = box.x_max + grow, by1 = box.y_max + grow;
    mat_fill_cands cands;
    TOV_TRY(mat_fill_candidates_begin(&cands, graph, &st->hits, bx0, by0, bx1, by1));
    for (int i; (i = mat_fill_candidates_next(&cands, edges)) >= 0;) {
        const local_edge *g = &edges[i];
        if (mat_cop_bve(g) == 0)
            continue;
        if (g->limits.x_min > bx1 || g->limits.x_max < bx0 || g->limits.y_min > by1 || g->limits.y_max < by0)
            continue;
        shape other;
        memset(&other, 0, sizeof other);
        if (g->type == MAT_CONT_TYPE_SEG) {
            other.type = MAT_SHAPE_SEG;
            // The distance routine gets integer shapes, so the graph's coordinates are rounded.
            // That shifts a point by at most half a unit per axis, less than the 2 taken off the
            // half width.
            other.s.seg.ps = {mat_round(g->curve.ps.x), mat_round(g->curve.ps.y)};
            other.s.seg.pe = {mat_round(g->curve.pe.x), mat_round(g->curve.pe.y)};
        } else if (g->type == MAT_CONT_TYPE_CURVE) {
            other.type = MAT_SHAPE_CURVE;
            other.s.curve.ps = {mat_round(g->curve.ps.x), mat_round(g->curve.ps.y)};
            other.s.curve.pe = {mat_round(g->curve.pe.x), mat_round(g->curve.pe.y)};
            other.s.curve.pc = {mat_round(g->curve.pc.x), mat_round(g->curve.pc.y)};
            other.s.curve.flags = MAT_CURVE_GET_CW(g->curve.flags);
        } else {
            TOV_CHECK(0, "edge->type != edge->type", ERR_ARG);
        }
        mat_dist dist;
        memset(&dist, 0, sizeof dist);
        TOV_TRY(mat__dist(&stroke, &other, &dist, DIST_MODE_FULL));
        // A touch counts as blocked, just as an overlap does, and the first such edge settles the
        // answer.
        if (dist.dist <= 0 || dist.intersect) {
            *clear_p = 0;
            return 0;
        }
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* piece tables                                                         */
/* ------------------------------------------------------------------ */

static int piece_ok(const mat_cont_struc *poly)
{
    // Checks the layout the piece functions rely on: record 0 is the polygon header, record 1
    // holds the limits, and the edges follow from record 2. Hence nedge + 2 records must fit the
    // allocation; the sum is formed in 64 bits so that it cannot overflow.
    TOV_CHECK(TOV_PTR_OK(poly) && MAT_REC_TYPE(&poly[0]) == MAT_CONT_TYPE_POLY &&
                  MAT_REC_TYPE(&poly[1]) == MAT_CONT_TYPE_LIM && MAT_POLY_GET_CHECKED(&poly[0]) &&
                  poly[0].e.poly.nedge > 0 && (long long)poly[0].e.poly.nedge + 2 <= poly[0].e.poly.nalloc,
              "( ((((mat_cont_struc *) (poly))->flags.type) == 1 && (((mat_cont_struc *) ((poly)+1))->flags.type) "
              "== 2 ) && (((mat_cont_struc *) (poly))->e.poly.flags.is_checked))",
              ERR_ARG);
    return 0;
}

// Fills two parallel tables in which vp[k] is the start of edge[k]. The caller provides room for
// nedge entries in both. The edge entries point into poly and are valid only as long as its
// records stay in place.
int mat_fill_piece_edges(const mat_cont_struc **edge, int *min_radius_p, const mat_cont_struc *poly, point *vp)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(min_radius_p) && TOV_PTR_OK(vp),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(min_radius_p) > 1000) && ((unsigned int)(vp) > 1000)",
              ERR_ARG);
    TOV_TRY(piece_ok(poly));
    const int n = poly[0].e.poly.nedge;
    for (int ne = 0; ne < n; ne++) {
        edge[ne] = &poly[2 + ne];
        // The start point is read through the segment member for arcs too, which relies on both
        // record kinds keeping their end points in the same place.
        vp[ne] = poly[2 + ne].e.seg.ps;
    }
    // The minimum radius comes from the current setup and not from the piece, so a setup must be
    // active.
    const fill_setup *s = mat_fill_st()->cur_setup;
    TOV_CHECK_PTR(s, ERR_ARG);
    *min_radius_p = s->min_round;
    return 0;
}

/* ------------------------------------------------------------------ */
/* corner circles                                                       */
/* ------------------------------------------------------------------ */

/* An edge moved by r to the inside of its corner: a long segment on the
 * parallel line, or a circle. */
struct offset_edge {
    // Tells which of the next two members is filled: circle when set, seg when 0. The other one is
    // left unset.
    int is_circle;
    dseg seg;
    dcircle circle;
};

// Positive when c lies to the left of the line from a to b, zero when it lies on it. For a (0, 0),
// b (10, 0) and c (0, 5) the result is 50.
static double cross3(dpt a, dpt b, dpt c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

/* The edge `self` moved by r towards `other` (a segment: the side on which
 * other's far end lies; an arc: inwards when convex, else outwards). */
static int offset_of(const mat_cont_struc *self, const mat_cont_struc *other, const dpt *vertex, double r,
                     const limits *box, const char *radius_text, offset_edge *out)
{
    if (MAT_REC_TYPE(self) == MAT_CONT_TYPE_CURVE) {
        const mat_curve *c = &self->e.curve;
        const double R = hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y);
        // An arc smaller than the wanted circle is rejected whether it is convex or not, so the
        // reduced radius below cannot become negative.
        MAT_FILL_QUIET_CHECK(R >= r, radius_text, ERR_ARG);
        out->is_circle = 1;
        out->circle.pc = {(double)c->pc.x, (double)c->pc.y};
        // For R 50 and r 10 the centres lie on a circle of radius 40 inside a convex arc, or of
        // radius 60 outside a concave one.
        out->circle.r = MAT_CURVE_GET_CONVEXITY(c->flags) ? R - r : R + r;
        return 0;
    }
    const dpt a = {(double)self->e.seg.ps.x, (double)self->e.seg.ps.y};
    const dpt b = {(double)self->e.seg.pe.x, (double)self->e.seg.pe.y};
    /* The other edge's far end from the common vertex. */
    const point fo = (other->e.seg.ps.x == mat_round(vertex->x) && other->e.seg.ps.y == mat_round(vertex->y))
                         ? other->e.seg.pe
                         : other->e.seg.ps;
    dpt far_end = {(double)fo.x, (double)fo.y};
    if (MAT_REC_TYPE(other) == MAT_CONT_TYPE_CURVE && fabs(cross3(a, b, far_end)) < 1e-9) {
        /* A full circle or an arc ending on the line: its centre tells the
         * side. */
        far_end = {(double)other->e.curve.pc.x, (double)other->e.curve.pc.y};
    }
    const double len = hypot(b.x - a.x, b.y - a.y);
    TOV_CHECK(len > 0.0, "edge length > 0", ERR_ARG);
    // The sign turns the left normal towards the other edge. For a (0, 0), b (100, 0), r 10 and a
    // far end at (100, 50) the cross product is 5000, side is 1 and the line moves up to y 10. A
    // far end exactly on the line counts as left.
    const double side = cross3(a, b, far_end) >= 0.0 ? 1.0 : -1.0;
    /* Left normal of a -> b. */
    const double nx = -(b.y - a.y) / len * side * r, ny = (b.x - a.x) / len * side * r;
    const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    /* Long enough to cross the whole piece box from any point of it. */
    const double reach = hypot((double)box->x_max - box->x_min, (double)box->y_max - box->y_min) + 4.0 * r + 10.0;
    out->is_circle = 0;
    out->seg.ps = {a.x + nx - ux * reach, a.y + ny - uy * reach};
    out->seg.pe = {b.x + nx + ux * reach, b.y + ny + uy * reach};
    return 0;
}

// Finds the centres of circles with radius r that touch both edges at their common vertex: the
// points where the two offset edges meet. For edges along the axes with the corner at (0, 0) and r
// 10, the lines x 10 and y 10 give (10, 10). The caller provides room for two points, and a count
// of 0 means that no circle was found.
int mat_fill_corner_centres(const mat_cont_struc *poly, double r, int *npoints_p, dpt *points,
                            const mat_cont_struc *edge2, const mat_cont_struc *edge1)
{
    TOV_CHECK(TOV_PTR_OK(npoints_p) && TOV_PTR_OK(points) && TOV_PTR_OK(edge1) && TOV_PTR_OK(edge2),
              "((unsigned int)(npoints_p) > 1000) && ((unsigned int)(points) > 1000) && "
              "((unsigned int)(edge1) > 1000) && ((unsigned int)(edge2) > 1000)",
              ERR_ARG);
    TOV_TRY(piece_ok(poly));
    const int t1 = MAT_REC_TYPE(edge1), t2 = MAT_REC_TYPE(edge2);
    TOV_CHECK(t1 == MAT_CONT_TYPE_SEG || t1 == MAT_CONT_TYPE_CURVE, "edge1->type != edge1->type", ERR_ARG);
    TOV_CHECK(t2 == MAT_CONT_TYPE_SEG || t2 == MAT_CONT_TYPE_CURVE, "edge2->type != edge2->type", ERR_ARG);
    *npoints_p = 0;
    point v;
    const point e1s = edge1->e.seg.ps, e1e = edge1->e.seg.pe, e2s = edge2->e.seg.ps, e2e = edge2->e.seg.pe;
    // The edges must share an integer end point exactly, in either order. If they join at both
    // ends, as in a piece of two edges, the end of edge1 is taken.
    if (e1e.x == e2s.x && e1e.y == e2s.y)
        v = e1e;
    else if (e2e.x == e1s.x && e2e.y == e1s.y)
        v = e2e;
    else
        TOV_CHECK(0, "edge1->pe == edge2->ps || edge2->pe == edge1->ps", ERR_ARG);
    const dpt vertex = {(double)v.x, (double)v.y};
    const limits *box = &poly[1].e.lim.limits;
    offset_edge o1, o2;
    TOV_TRY(offset_of(edge1, edge2, &vertex, r, box, "r1 >= radius", &o1));
    TOV_TRY(offset_of(edge2, edge1, &vertex, r, box, "r2 >= radius", &o2));

    mat_fill_state *st = mat_fill_st();
    TOV_TRY(mat_fill_init());
    ip *list = &st->ip_list;
    // Emptied here because the smooth-join branch can finish without writing to the list, and old
    // entries would then pass for centres.
    list->num = 0;
    if (!o1.is_circle && !o2.is_circle) {
        TOV_TRY(mat__cop_edge_intersect(&o1.seg, &o2.seg, list, 0));
    } else if (o1.is_circle != o2.is_circle) {
        dseg *s = o1.is_circle ? &o2.seg : &o1.seg;
        dcircle c = o1.is_circle ? o1.circle : o2.circle;
        TOV_TRY(mat__int_dseg2dcircle(s, &c, list, 0));
        if (list->num == 0) {
            // A line that should just touch the circle can miss it through rounding, so the search
            // is repeated with the radius enlarged by half a unit. Here c is a copy, and the
            // offset edge keeps its own radius.
            c.r += 0.5;
            TOV_TRY(mat__int_dseg2dcircle(s, &c, list, 0));
        }
    } else if ((fabs(o1.circle.pc.x - o2.circle.pc.x) <= 0.5 && fabs(o1.circle.pc.y - o2.circle.pc.y) <= 0.5 &&
                fabs(o1.circle.r - o2.circle.r) <= 0.5) ||
               mat_fill_arcs_join_smoothly(edge1, edge2, vertex.x, vertex.y)) {
        /* Two arcs of one circle meet without a corner: the circle that
         * touches them there lies on the radius through the vertex. */
        const double dx = vertex.x - o1.circle.pc.x, dy = vertex.y - o1.circle.pc.y, d = hypot(dx, dy);
        // A vertex on the centre itself gives no direction, and the list stays empty. Otherwise,
        // with centre (0, 0), vertex (50, 0) and offset radius 40, the touching circle is centred
        // at (40, 0).
        if (d > 0) {
            list->dpt[0] = {o1.circle.pc.x + dx / d * o1.circle.r, o1.circle.pc.y + dy / d * o1.circle.r};
            list->pt[0] = {mat_round(list->dpt[0].x), mat_round(list->dpt[0].y)};
            list->num = 1;
        }
    } else {
        TOV_TRY(mat__int_dcircle2dcircle(&o1.circle, &o2.circle, list, 0));
    }
    dpt found[2];
    int n = 0;
    // The points are copied out of the shared list, two at most, before further routines are
    // called.
    for (int k = 0; k < list->num && n < 2; k++)
        found[n++] = list->dpt[k];
    // Two offset curves can meet a second time far from the corner, so the nearer point wins:
    // distances 14 and 80 leave just the first. When both arguments are the same edge there is no
    // such preference and both points go on.
    if (edge1 != edge2 && n == 2) {
        const double dist[2] = {hypot(found[0].x - vertex.x, found[0].y - vertex.y),
                                hypot(found[1].x - vertex.x, found[1].y - vertex.y)};
        /* A tie within the touch spread is still a tie: an arc touching
         * the other edge at the vertex gives two centres mirrored about the
         * touching point, and the rounding of the arc decides which of them
         * looks nearer (the one inside the piece is the corner's). */
        const double spread = std::max(mat_fill_touch_spread(edge1), mat_fill_touch_spread(edge2));
        const double tie = std::max(spread, 1e-9 * std::max(dist[0], dist[1]));
        if (dist[1] < dist[0] - tie) {
            found[0] = found[1];
            n = 1;
        } else if (dist[0] < dist[1] - tie) {
            n = 1;
        }
    }
    int kept = 0;
    for (int k = 0; k < n; k++) {
        const point p = {mat_round(found[k].x), mat_round(found[k].y)};
        int in = 0;
        // This requires the rounded centre to lie in the piece; whether the whole disc fits is not
        // examined here. It also settles the ties left above.
        TOV_TRY(mat__query_point_in_cont_poly(poly, &p, &in));
        if (in)
            points[kept++] = found[k];
    }
    *npoints_p = kept;
    return 0;
}

// Tells whether a disc, reduced by 2 in radius, lies inside the piece. The reduction lets a circle
// that touches the edges still count as inside.
int mat_fill_disc_in_piece(const dpt *point, const mat_cont_struc *poly, int *inside_p, double r)
{
    TOV_CHECK(TOV_PTR_OK(point) && TOV_PTR_OK(inside_p),
              "((unsigned int)(point) > 1000) && ((unsigned int)(inside_p) > 1000)", ERR_ARG);
    TOV_TRY(piece_ok(poly));
    *inside_p = 0;
    shape piece, disc;
    memset(&piece, 0, sizeof piece);
    memset(&disc, 0, sizeof disc);
    piece.type = MAT_SHAPE_CONT;
    piece.s.cont = (mat_cont_struc *)poly;
    disc.type = MAT_SHAPE_CIRCLE;
    disc.s.circle.pc = {mat_round(point->x), mat_round(point->y)};
    // A radius of 10 is tested as 8; at 2 or less the disc shrinks to its centre point.
    disc.s.circle.r = mat_round(r - 2.0 > 0.0 ? r - 2.0 : 0.0);
    mat_dist dist;
    memset(&dist, 0, sizeof dist);
    TOV_TRY(mat__dist(&piece, &disc, &dist, DIST_MODE_FULL));
    *inside_p = dist.inclusion == MAT_DIST_INC_2_IN_1;
    // The piece was passed first and the disc second, and the inclusion code depends on that
    // order.
    return 0;
}

// A stricter form of the corner search: a centre is dropped unless its disc fits in the piece, for
// instance when the opposite side is too close.
int mat_fill_corner_centres_in_piece(const mat_cont_struc *edge2, dpt *points, const mat_cont_struc *edge1,
                                     const mat_cont_struc *poly, double r, int *npoints_p)
{
    TOV_TRY(mat_fill_corner_centres(poly, r, npoints_p, points, edge2, edge1));
    int kept = 0;
    for (int k = 0; k < *npoints_p; k++) {
        int inside = 0;
        TOV_TRY(mat_fill_disc_in_piece(&points[k], poly, &inside, r));
        // Compacts the array in place; the write position never passes the read position, so no
        // unread centre is lost.
        if (inside)
            points[kept++] = points[k];
    }
    *npoints_p = kept;
    return 0;
}

/* ------------------------------------------------------------------ */
/* radius at an edge                                                    */
/* ------------------------------------------------------------------ */

static double pt_seg_dist(double px, double py, point a, point b)
{
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // The parameter of the nearest point on the line; a segment of length zero uses a. Clamping
    // then keeps the point on the segment: for a (0, 0), b (10, 0) and the point (15, 0), t drops
    // from 1.5 to 1 and the distance is 5.
    double t = len2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Estimates the radius available at edge k from the segments that split the corners at its two
// ends: where they meet, the distance to the edge is the radius. If they meet at (50, 30) above an
// edge from (0, 0) to (100, 0), the result is 30. Only the vertices are used, so an arc is treated
// as its chord.
int mat_fill_corner_radius(const mat_cont_struc **edge, int k, int n, const mat_cont_struc *poly, const point *vp,
                           ip *work, double *radius_p)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(vp) && TOV_PTR_OK(work) && TOV_PTR_OK(radius_p) && n > 0 && k >= 0 &&
                  k < n,
              "((unsigned int)(edge) > 1000) && ((unsigned int)(vp) > 1000) && ((unsigned int)(work) > 1000) && "
              "((unsigned int)(radius_p) > 1000) && k >= 0 && k < n",
              ERR_ARG);
    TOV_TRY(piece_ok(poly));
    const point a = vp[k], b = vp[(k + 1) % n];
    // The indices wrap round the piece, and n is added first so that k 0 does not give a negative
    // remainder. With n 4 and k 0, before is vertex 3 and after is vertex 2.
    const point before = vp[(k + n - 1) % n], after = vp[(k + 2) % n];
    mat_seg s1, s2;
    TOV_TRY(mat__vec_corner_split(before.x, before.y, a.x, a.y, b.x, b.y, &s1));
    TOV_TRY(mat__vec_corner_split(a.x, a.y, b.x, b.y, after.x, after.y, &s2));
    TOV_TRY(mat__int_seg2seg(&s1, &s2, work, 0));
    if (work->num > 0) {
        *radius_p = pt_seg_dist(work->dpt[0].x, work->dpt[0].y, a, b);
        return 0;
    }
    // If the splitting segments do not meet, half the shorter side of the piece's box is used: 20
    // for a box of 100 by 40.
    const limits *lim = &poly[1].e.lim.limits;
    const double w = (double)lim->x_max - lim->x_min, h = (double)lim->y_max - lim->y_min;
    *radius_p = (w < h ? w : h) / 2.0;
    return 0;
}

/* ------------------------------------------------------------------ */
/* coverable corner                                                     */
/* ------------------------------------------------------------------ */

static double sign_of(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

// Handles a corner with a level edge, such as a horizontal cut makes. It places a circle of radius
// r so that it touches the other edge exactly at the vertex, then asks whether that circle is free
// in the whole region. Unless the answer is yes, point is left unwritten.
int mat_fill_corner_coverable(int index, const point *vp, const mat_cont_struc *poly, const mat_cont_struc **edge,
                              int r, int *coverable_p, point *point)
{
    TOV_CHECK(TOV_PTR_OK(vp) && TOV_PTR_OK(edge) && TOV_PTR_OK(coverable_p) && TOV_PTR_OK(point),
              "((unsigned int)(vp) > 1000) && ((unsigned int)(edge) > 1000) && "
              "((unsigned int)(coverable_p) > 1000) && ((unsigned int)(point) > 1000)",
              ERR_ARG);
    TOV_TRY(piece_ok(poly));
    *coverable_p = 0;
    const int n = poly[0].e.poly.nedge;
    TOV_CHECK(index >= 0 && index < n, "index >= 0 && index < nedge", ERR_ARG);
    // The struct keyword is needed because the parameter named point hides the type.
    const struct point v = vp[index], next = vp[(index + 1) % n], prev = vp[(index + n - 1) % n];
    // Level is judged by the end points alone, so an arc whose ends have the same height counts as
    // level too.
    const bool next_level = next.y == v.y, prev_level = prev.y == v.y;
    if (!next_level && !prev_level)
        return 0;
    const mat_cont_struc *side;
    // Both neighbours can be level only in a piece of two edges, an arc closed by its chord; the
    // arc is then the edge to touch.
    if (next_level && prev_level) {
        MAT_FILL_QUIET_CHECK(n == 2, "nedge == 2", ERR_ARG);
        side = MAT_REC_TYPE(edge[0]) == MAT_CONT_TYPE_CURVE ? edge[0] : edge[1];
    } else {
        // The edge that is not level: the one arriving at the vertex if the next vertex is level
        // with it, else the one leaving.
        side = next_level ? edge[(index + n - 1) % n] : edge[index];
    }
    const limits *lim = &poly[1].e.lim.limits;
    const double x = v.x, y = v.y;
    double cx, cy;
    if (MAT_REC_TYPE(side) == MAT_CONT_TYPE_SEG) {
        const struct point far_end = (side->e.seg.ps.x == v.x && side->e.seg.ps.y == v.y) ? side->e.seg.pe
                                                                                          : side->e.seg.ps;
        double l;
        // The sign points from the side edge into the piece: right from the box's left limit, left
        // from its right limit. An edge touching neither limit gives no direction, and the corner
        // is reported as not coverable.
        if (v.x == lim->x_min || far_end.x == lim->x_min)
            l = 1.0;
        else if (v.x == lim->x_max || far_end.x == lim->x_max)
            l = -1.0;
        else
            return 0;
        // A vertical side is taken separately because its slope would divide by zero.
        if (far_end.x == v.x) {
            cx = x + l * r;
            cy = y;
        } else {
            const double t = ((double)far_end.y - v.y) / ((double)far_end.x - v.x);
            // Moves the centre by r at right angles to the side. With v (0, 0) on the left limit,
            // far end (30, 40) and r 10, the sine is 0.8 and the cosine 0.6, so the centre is (8,
            // -6).
            const double a = atan(fabs(t));
            cx = x + l * r * sin(a);
            cy = t < 0 ? y + l * r * cos(a) : y - l * r * cos(a);
        }
    } else if (MAT_REC_TYPE(side) == MAT_CONT_TYPE_CURVE) {
        const mat_curve *c = &side->e.curve;
        // A convex arc has the piece on its centre's side, so the circle moves towards the centre;
        // for a concave arc it moves away.
        const double g = MAT_CURVE_GET_CONVEXITY(c->flags) ? -1.0 : 1.0;
        const double xc = c->pc.x, yc = c->pc.y;
        if (x == xc) {
            /* Straight above or below the centre: down at y min, up at
             * y max (for a concave arc). */
            const double up = y == lim->y_min ? -1.0 : 1.0;
            cx = x;
            cy = y + up * r * g;
        } else {
            // The angle is taken from absolute values and the signs are put back afterwards, so
            // all four quadrants share one formula. With centre (0, 0), v (30, 40), r 10 and a
            // convex arc the result is (24, 32), at 40 from the centre instead of 50.
            const double a = atan(fabs((y - yc) / (x - xc)));
            cx = x + r * g * cos(a) * sign_of(x - xc);
            cy = y + r * g * sin(a) * sign_of(y - yc);
        }
    } else {
        TOV_CHECK(0, "edge->type != edge->type", ERR_ARG);
    }
    int ok = 0;
    // The test runs against the region's outline and not the piece, so the disc may reach across a
    // cut into a neighbouring piece. The full r is passed because the test itself allows for the
    // contact at the side edge.
    TOV_TRY(mat_fill_disc_free(cx, cy, r, &ok));
    if (ok) {
        *coverable_p = 1;
        point->x = mat_round(cx);
        point->y = mat_round(cy);
    }
    return 0;
}
