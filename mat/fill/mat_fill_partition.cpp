/*
 * mat_fill_partition.cpp -- the partition of the fill's graph into pieces:
 * a horizontal cut from every vertex to the nearest boundary crossing on
 * each side where the surface lies, and a round stroke along each cut that
 * fits.
 */
#include <math.h>

#include "mat/boolean/mat_cop_kit.h"
#include "mat/fill/mat_fill_int.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

// Walks the graph's vertices and scans from each one horizontally to the left and to the right; an
// odd interior count on a side means the surface lies there and the nearest crossing is kept. An
// accepted side gets cut edges between vertex and crossing, the crossed edge is split where
// needed, and a round stroke is tried along the cut. Edges with a zero mat_cop_bve count as cuts
// and the others as boundary, so new cuts do not disturb later scans. Hit list and crossing array
// live in the shared module state, so a scan's result has to be used or copied before the next
// scan starts.
#define ERR_ARG MAT_FILL_ERR
#define ERR_MEM MAT_FILL_ERR_MEM
#define EPS MAT_COP_EPS

/* ------------------------------------------------------------------ */
/* crossings                                                            */
/* ------------------------------------------------------------------ */

/* Room for one more crossing in the module array (grown by 100). */
static int crossing_room(mat_fill_state *st, int num_points)
{
    if (num_points < st->alloc_crossings)
        return 0;
    // The count may reach the capacity but not pass it, which is why one fixed step of growth is
    // enough here.
    TOV_CHECK(num_points == st->alloc_crossings, "num_points == num_alloc_points", ERR_ARG);
    // Computed in 64 bits so that the byte size can be compared with the 2 GiB limit before the
    // request is made.
    const long long want = (long long)st->alloc_crossings + MAT_FILL_CROSSING_STEP;
    // The result goes into a separate pointer: on failure st->crossings and alloc_crossings still
    // describe the old array.
    void *_new_buf = want * (long long)sizeof(fill_crossing) <= 0x7fffffffLL
                         ? TOV_REALLOC(st->crossings, want * (long long)sizeof(fill_crossing))
                         : nullptr;
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    st->crossings = (fill_crossing *)_new_buf;
    st->alloc_crossings = (int)want;
    return 0;
}

// Dispatches one edge to the segment or arc scan. Both counters accumulate over calls, so a caller
// zeroes them once before its first edge. With keep zero a null array is passed on and the
// crossings are merely counted.
int mat_fill_scan_edge(const local_edge *e, int index, const dseg *seg, int *num_points_p, int *total_int_p,
                       int keep)
{
    mat_fill_state *st = mat_fill_st();
    fill_crossing *points = nullptr;
    if (keep) {
        TOV_TRY(crossing_room(st, *num_points_p));
        // Read after the room check, because growing may have moved the array.
        points = st->crossings;
    }
    if (e->type == MAT_CONT_TYPE_SEG)
        TOV_TRY(mat_fill_scan_seg(points, num_points_p, e, seg, index, total_int_p));
    else if (e->type == MAT_CONT_TYPE_CURVE)
        TOV_TRY(mat_fill_scan_arc(e, seg, index, points, num_points_p, total_int_p));
    else
        TOV_CHECK(0, "edge->type != edge->type", ERR_ARG);
    return 0;
}

/* ------------------------------------------------------------------ */
/* candidates                                                           */
/* ------------------------------------------------------------------ */

int mat_fill_candidates_begin(mat_fill_cands *cands, g_cont *g, ind_list *hits, double x0, double y0, double x1,
                              double y1)
{
    // Prepares one of two walks: over the hits of the spatial index when the graph has one, or
    // along the linked chain from g->first. The chain walk ignores the box, so callers must still
    // test edge limits themselves. The hits list must not be used for another search until the
    // walk has ended.
    cands->g = g;
    cands->hits = hits;
    cands->k = 0;
    cands->use_index = g->index_id >= 0;
    if (cands->use_index) {
        // The min and max calls allow the two corners to be given in any order, as the leftward
        // and rightward scans do.
        TOV_TRY(tov_2d_find_unordered(g->index_id, mat_cop_cell_lo(fmin(x0, x1)), mat_cop_cell_lo(fmin(y0, y1)),
                                      mat_cop_cell_hi(fmax(x0, x1)), mat_cop_cell_hi(fmax(y0, y1)), hits));
        cands->next = -1;
    } else {
        cands->next = g->first;
    }
    return 0;
}

// Gives the next candidate's index, or a negative value at the end. The edge table is read in
// chain mode only; there the end is the negative link of the last edge.
int mat_fill_candidates_next(mat_fill_cands *cands, const local_edge *edges)
{
    if (cands->use_index) {
        if (cands->k >= cands->hits->num)
            return -1;
        return cands->hits->ind[cands->k++];
    }
    const int i = cands->next;
    // The link is read before the index is handed out, so the walk does not return to this edge
    // for its successor.
    if (i >= 0)
        cands->next = edges[i].next;
    return i;
}

/* ------------------------------------------------------------------ */
/* cut lookup and strokes                                               */
/* ------------------------------------------------------------------ */

int mat_fill_cut_exists(g_cont *g_cont, double x1, double y1, double x2, double y2, int *is_already)
{
    // Looks for a cut between two points, in either direction, with a tolerance of 1 per
    // coordinate. A cut from (100, 50) to (200, 50) is found for the ends (200, 51) and (100, 50).
    TOV_CHECK(TOV_PTR_OK(g_cont) && TOV_PTR_OK(is_already),
              "((unsigned int)(g_cont) > 1000) && ((unsigned int)(is_already) > 1000)", ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    *is_already = 0;
    mat_fill_cands cands;
    // The box grows by the same 1 as the tolerance, otherwise the index could miss a cut lying
    // just beside the asked line.
    TOV_TRY(mat_fill_candidates_begin(&cands, g_cont, &st->hits, fmin(x1, x2) - 1, fmin(y1, y2) - 1,
                                      fmax(x1, x2) + 1, fmax(y1, y2) + 1));
    for (int i; (i = mat_fill_candidates_next(&cands, *st->pool.local_edges)) >= 0;) {
        const local_edge *e = mat_fill_edge_at(&st->pool, i);
        // A boundary edge between the same points is not a cut and must not suppress one.
        if (mat_cop_bve(e) != 0)
            continue;
        const dpt a = e->curve.ps, b = e->curve.pe;
        const bool fwd = fabs(a.x - x1) <= 1 && fabs(a.y - y1) <= 1 && fabs(b.x - x2) <= 1 && fabs(b.y - y2) <= 1;
        const bool back = fabs(a.x - x2) <= 1 && fabs(a.y - y2) <= 1 && fabs(b.x - x1) <= 1 && fabs(b.y - y1) <= 1;
        if (fwd || back) {
            *is_already = 1;
            return 0;
        }
    }
    return 0;
}

/* Whether an end of edge e lies at (x, y), both taken as truncated
 * integers. */
static bool edge_end_at(const local_edge *e, double x, double y)
{
    const int ix = mat_trunc(x), iy = mat_trunc(y);
    return (mat_trunc(e->curve.ps.x) == ix && mat_trunc(e->curve.ps.y) == iy) ||
           (mat_trunc(e->curve.pe.x) == ix && mat_trunc(e->curve.pe.y) == iy);
}

// Tries to lay a round stroke along a horizontal cut. A cut with too little space is no error: the
// function returns 0 without adding a line, so the status does not tell whether a stroke was made.
int mat_fill_cut_stroke(double xs, double ys, double xe, double ye, g_cont *g_cont, fill_lines *fill_lines)
{
    // Exact equality is required because all later steps use ys alone for the height.
    TOV_CHECK(TOV_PTR_OK(fill_lines) && ys == ye, "((unsigned int)(fill_lines) > 1000) && ys == ye", ERR_ARG);
    TOV_CHECK_PTR(g_cont, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    TOV_CHECK_PTR(st->cur_setup, ERR_ARG);
    int r = 0;
    TOV_TRY(mat_fill_min_aperture(&r, MAT_CAP_ROUND));
    // The smallest round aperture is the starting radius; below the setup's overlap another one is
    // requested with the overlap as bound, and r is updated through the pointer.
    if (r < st->cur_setup->overlap)
        TOV_TRY(mat_fill_step_cur_aperture(&r, 1, MAT_CAP_ROUND, st->cur_setup->overlap));
    const double xl = fmin(xs, xe), xr = fmax(xs, xe);
    double left = xl, right = xr;

    /* Two probes r above and below the cut: every boundary edge they meet
     * must come from one of the cut's ends (the cut's own corner edges);
     * the stroke keeps clear of where they cross. */
    mat_fill_cands cands;
    TOV_TRY(mat_fill_candidates_begin(&cands, g_cont, &st->hits, xl, ys - r, xr, ys + r));
    int num_points = 0, total_int = 0;
    for (int i; (i = mat_fill_candidates_next(&cands, *st->pool.local_edges)) >= 0;) {
        const local_edge *e = mat_fill_edge_at(&st->pool, i);
        if (mat_cop_bve(e) == 0)
            continue;
        for (int side = -1; side <= 1; side += 2) {
            // The probes are shortened by r at both ends. For a cut from x 0 to 100 at y 50 with r
            // 10 they run from x 10 to 90 at y 40 and y 60.
            const dseg probe = {{xl + r, ys + side * r}, {xr - r, ys + side * r}};
            TOV_TRY(mat_fill_scan_edge(e, i, &probe, &num_points, &total_int, 1));
            // The counter covers both probes and all edges. Two cut ends with one corner edge
            // above and one below explain four crossings; a fifth means other boundary is too
            // close.
            if (num_points > 4)
                return 0;
        }
    }
    for (int k = 0; k < num_points; k++) {
        const fill_crossing *c = &st->crossings[k];
        const local_edge *e = mat_fill_edge_at(&st->pool, c->edge);
        // A probe meeting a vertex means the boundary turns inside the band, so the corner edges
        // no longer describe the free space.
        if (c->is_vertex)
            return 0;
        const bool at_left = edge_end_at(e, xl, ys), at_right = edge_end_at(e, xr, ys);
        if (!at_left && !at_right)
            return 0;
        if (at_left && c->x > left)
            left = c->x;
        if (at_right && c->x < right)
            right = c->x;
    }
    // The centre line stops 2r inside the narrowed ends. With xl 0, r 10 and a left corner edge
    // crossing a probe at x 14, left becomes 14 and the line starts at 34.
    const double x1 = left + 2.0 * r, x2 = right - 2.0 * r;
    const double xends[2] = {x1, x2};
    for (double x : xends) {
        int ok = 0;
        // The module's own graph uses the shared intersection list, another graph a temporary one.
        // The disc test takes a further 2 off the radius it gets, so r 10 is passed as 8 and
        // tested as a circle of 6.
        if (g_cont == &st->graph)
            TOV_TRY(mat_fill_disc_free(x, ys, r - 2, &ok));
        else
            TOV_TRY(mat_fill_disc_free_in(g_cont, *st->pool.local_edges, x, ys, r - 2, &ok));
        if (!ok)
            return 0;
    }
    const point ps = {mat_round(x1), mat_round(ys)}, pe = {mat_round(x2), mat_round(ys)};
    TOV_TRY(mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &ps, &pe, r));
    return 0;
}

/* ------------------------------------------------------------------ */
/* cuts                                                                 */
/* ------------------------------------------------------------------ */

/* The nearest crossing of the scan from v towards one side, when the
 * parity says the surface lies there; *found_p 0 otherwise. */
static int scan_side(g_cont *g, const dpt *v, int left, fill_crossing *kept, int *found_p)
{
    mat_fill_state *st = mat_fill_st();
    *found_p = 0;
    // The far end lies 100 beyond the graph's limits, so the scan passes all boundary on that side
    // and the parity is complete.
    const double far_x = left ? g->limits.x_min - 100.0 : g->limits.x_max + 100.0;
    const dseg seg = {*v, {far_x, v->y}};
    mat_fill_cands cands;
    TOV_TRY(mat_fill_candidates_begin(&cands, g, &st->hits, left ? far_x : v->x - 1.0, v->y - 1.0,
                                      left ? v->x + 1.0 : far_x, v->y + 1.0));
    int num_points = 0, total_int = 0;
    for (int i; (i = mat_fill_candidates_next(&cands, *st->pool.local_edges)) >= 0;) {
        const local_edge *e = mat_fill_edge_at(&st->pool, i);
        if (mat_cop_bve(e) == 0)
            continue;
        // Drops edges entirely behind v. Chain mode delivers them too, since it does not look at
        // the search box.
        if (left ? e->limits.x_min > v->x + EPS : e->limits.x_max < v->x - EPS)
            continue;
        if (v->y < e->limits.y_min - EPS || v->y > e->limits.y_max + EPS)
            continue;
        const dpt ps = e->curve.ps, pe = e->curve.pe;
        const bool at_ps = fabs(ps.x - v->x) <= EPS && fabs(ps.y - v->y) <= EPS;
        const bool at_pe = fabs(pe.x - v->x) <= EPS && fabs(pe.y - v->y) <= EPS;
        // Edges ending at v touch the scan at its start and would upset the parity, so they are
        // not counted. A horizontal one leading in the scan direction ends the search: from v (50,
        // 20) an edge to (10, 20) blocks the left side but not the right.
        if (at_ps || at_pe) {
            if (e->type == MAT_CONT_TYPE_SEG && mat_cop_ornt(e) == MAT_COP_ORNT_HORIZONTAL) {
                const double other = at_ps ? pe.x : ps.x;
                if (left ? other < v->x : other > v->x)
                    return 0; /* the scan runs along the boundary: blocked */
            }
            continue;
        }
        TOV_TRY(mat_fill_scan_edge(e, i, &seg, &num_points, &total_int, 1));
    }
    MAT_FILL_QUIET_CHECK(total_int <= num_points, "total_int <= num_points", ERR_ARG);
    // An even count puts the space beside v outside the surface: one crossing ahead means inside,
    // two mean outside. The parity uses total_int and not num_points, as the two may differ.
    if ((total_int & 1) == 0)
        return 0;
    int best = -1;
    for (int k = 0; k < num_points; k++) {
        const fill_crossing *c = &st->crossings[k];
        if (best < 0) {
            best = k;
            continue;
        }
        const fill_crossing *b = &st->crossings[best];
        /* Nearest to v; equal positions by the lower edge index, so that
         * the answer does not depend on the order the candidates came in. */
        const bool nearer = left ? c->x > b->x : c->x < b->x;
        if (nearer || (c->x == b->x && c->edge < b->edge))
            best = k;
    }
    if (best < 0)
        return 0;
    *kept = st->crossings[best];
    *found_p = 1;
    return 0;
}

/* Splits the edge that the scan from v met at v itself: an edge that runs
 * through the vertex, as where two holes touch at a point.  Nothing is cut
 * there, and the split point is v exactly, so that the ends meeting at the
 * vertex share its coordinates (the tracing's turn rule and its use counts
 * see them as one place only then). */
static int split_through_vertex(g_cont *g_cont, const dpt *v, int edge)
{
    mat_fill_state *st = mat_fill_st();
    const local_edge *e = mat_fill_edge_at(&st->pool, edge);
    // A curve is split by the angle of the point about its centre. A segment has none and passes
    // 10.0, which lies outside the range of atan2.
    const double angle = e->type == MAT_CONT_TYPE_CURVE ? atan2(v->y - e->curve.pc.y, v->x - e->curve.pc.x) : 10.0;
    dpt q = *v;
    int new_edges[10], num_new = 0;
    return mat__cop_split_edge(g_cont, edge, &q, angle, &st->pool, new_edges, &num_new);
}

// Cuts the surface on both sides of one vertex. The graph is changed in the second half only,
// after both directions have been scanned.
int mat_fill_cut_vertex(const dpt *vertex, g_cont *g_cont, int check, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(vertex) && TOV_PTR_OK(g_cont),
              "((unsigned int)(vertex) > 1000) && ((unsigned int)(g_cont) > 1000)", ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    const dpt v = *vertex;
    fill_crossing kept[2];
    int found[2] = {0, 0};
    // Both scans finish before an edge is added or split, so they see the same graph. Each result
    // is a copy, because the second scan overwrites the shared crossing array.
    TOV_TRY(scan_side(g_cont, &v, 1, &kept[0], &found[0]));
    TOV_TRY(scan_side(g_cont, &v, 0, &kept[1], &found[1]));
    for (int side = 0; side < 2; side++) {
        if (!found[side])
            continue;
        const fill_crossing c = kept[side];
        const dpt cp = {c.x, c.y};
        if (!c.is_vertex && fabs(c.x - v.x) <= EPS && fabs(c.y - v.y) <= EPS) {
            TOV_TRY(split_through_vertex(g_cont, &v, c.edge));
            continue;
        }
        // When the scan ends on another vertex, that vertex may already have made this cut from
        // its side. With check set an existing cut is skipped whole, and a new one gets both
        // directions at once. Without check just the direction from v is added here, and the
        // reverse is left to the other vertex's own scan.
        if (check && c.is_vertex) {
            int is_already = 0;
            TOV_TRY(mat_fill_cut_exists(g_cont, c.x, c.y, v.x, v.y, &is_already));
            if (is_already)
                continue;
            TOV_TRY(mat_fill_add_seg(0, &cp, &v, g_cont, 0, -1, 0.0, 0.0, nullptr));
        }
        TOV_TRY(mat_fill_add_seg(0, &v, &cp, g_cont, 0, -1, 0.0, 0.0, nullptr));
        // In the middle of an edge there is no vertex that would scan back, so both directions are
        // added here and the crossed edge is split to give the cut a vertex to end on.
        if (!c.is_vertex) {
            TOV_TRY(mat_fill_add_seg(0, &cp, &v, g_cont, 0, -1, 0.0, 0.0, nullptr));
            // The edge is fetched by index after the two adds instead of holding a pointer across
            // them.
            const local_edge *e = mat_fill_edge_at(&st->pool, c.edge);
            const double angle = e->type == MAT_CONT_TYPE_CURVE ? atan2(c.y - e->curve.pc.y, c.x - e->curve.pc.x)
                                                                 : 10.0;
            dpt q = cp;
            int new_edges[10], num_new = 0;
            TOV_TRY(mat__cop_split_edge(g_cont, c.edge, &q, angle, &st->pool, new_edges, &num_new));
            // Must follow the split: the stroke accepts a nearby boundary edge only if one of its
            // ends lies at an end of the cut, and the unsplit edge would run past it.
            TOV_TRY(mat_fill_cut_stroke(v.x, v.y, c.x, c.y, g_cont, fill_lines));
        } else if (v.x < c.x) {
            // Without check two facing vertices both get here; the comparison lets the left one
            // draw, so vertices at x 10 and x 90 produce one stroke, not two.
            TOV_TRY(mat_fill_cut_stroke(v.x, v.y, c.x, c.y, g_cont, fill_lines));
        }
    }
    return 0;
}

// Runs the cuts over all vertices of the module's graph and stops at the first error.
int mat_fill_partition(fill_lines *fill_lines, int progress, int check)
{
    static const char frame[] = "Partitioning...";
    mat_fill_state *st = mat_fill_st();
    unsigned char stop = 0;
    if (progress)
        TOV_TRY(tov__com_progress_frame_open(frame, st->num_vertices, __FILE__, __LINE__, &stop));
    int status = mat_fill_lines_ok(fill_lines);
    if (status == 0 && st->graph.index_id >= 0)
        status = tov__2d_set_find_mode(st->graph.index_id, 0);
    // The number of rounds is fixed before the first cut changes the graph.
    const int num = st->num_vertices;
    for (int k = 0; status == 0 && k < num; k++) {
        // Progress is reported every 300 vertices and not at the start: 1000 vertices give steps
        // at 300, 600 and 900.
        if (progress && k > 0 && k % 300 == 0) {
            const int s = mat_fill_progress_step(frame, __FILE__, __LINE__);
            if (s != 0)
                return s;
        }
        const dpt v = st->vertices[k];
        status = mat_fill_cut_vertex(&v, &st->graph, check, fill_lines);
    }
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        // The result of closing is ignored here so that the caller receives the error that stopped
        // the loop.
        if (progress)
            tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop);
        return status;
    }
    if (progress)
        TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    return 0;
}
