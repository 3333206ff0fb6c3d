/*
 * mat_fill_strip.cpp -- the strip filler: one horizontal round stroke along
 * a segment inside a region, cut back where an outline edge grown by the
 * stroke's radius reaches the segment, split where such an edge crosses its
 * middle.
 */
#include <math.h>
#include <string.h>

#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "tov/tov_assert.h"

// Works recursively: mat__fill_strip checks its arguments and owns an intersection list, strip
// does the geometry, and a segment broken in its middle goes back to mat__fill_strip as two
// shorter ones. The edges near the segment are looked up in the graph through the shared fill
// state, and each is grown by the stroke radius and intersected with what remains of the segment.
// Cuts only ever move the two ends inwards. A remainder becomes a stroke in fill_lines only if the
// discs at both ends are free.
#define ERR_ARG MAT_FILL_ERR
#define EPS MAT_COP_EPS

/* The outline edge e grown into a stroke of half width r. */
static void grown_edge(const local_edge *e, int r, shape *grown)
{
    memset(grown, 0, sizeof *grown);
    const point ps = {mat_round(e->curve.ps.x), mat_round(e->curve.ps.y)};
    const point pe = {mat_round(e->curve.pe.x), mat_round(e->curve.pe.y)};
    if (e->type == MAT_CONT_TYPE_SEG) {
        grown->type = MAT_SHAPE_LINE;
        grown->s.line.seg.ps = ps;
        grown->s.line.seg.pe = pe;
        grown->s.line.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
    } else {
        grown->type = MAT_SHAPE_ARC;
        grown->s.arc.ps = ps;
        grown->s.arc.pe = pe;
        grown->s.arc.pc = {mat_round(e->curve.pc.x), mat_round(e->curve.pc.y)};
        // Only the turning sense is carried over; the edge's other flag bits stay out of the
        // shape.
        grown->s.arc.flags = MAT_CURVE_GET_CW(e->curve.flags) ? MAT_CURVE_CW_BIT : 0;
        grown->s.arc.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
    }
}

/* Whether the point (x, y) lies in the grown edge (on it counts). */
static int inside_grown(const shape *grown, double x, double y, int *in_p)
{
    shape p;
    memset(&p, 0, sizeof p);
    p.type = MAT_SHAPE_POINT;
    p.s.point = {mat_round(x), mat_round(y)};
    mat_dist dist;
    memset(&dist, 0, sizeof dist);
    // Inclusion has to count beside contact and distance, so that a point well inside the shape is
    // not taken for one outside.
    TOV_TRY(mat__dist(&p, grown, &dist, DIST_MODE_FULL));
    *in_p = dist.intersect || dist.dist <= 0 || dist.inclusion != MAT_DIST_INC_NONE;
    return 0;
}

static int strip(double xs, double ys, double xe, g_cont *graph, local_edge *edges, const fill_setup *fill_setup,
                 fill_lines *fill_lines, ip *list)
{
    int r = 0;
    TOV_TRY(mat_fill_min_aperture_of(fill_setup, &r, MAT_CAP_ROUND));
    if (r < fill_setup->overlap)
        TOV_TRY(mat_fill_step_aperture(fill_setup, fill_setup->overlap, &r, 1, MAT_CAP_ROUND));
    const double xmin = fmin(xs, xe), xmax = fmax(xs, xe), y = ys;
    // The 2 units taken off each end leave more than 5 units to work on; shorter pieces yield no
    // stroke and no error, which also ends the recursion.
    if (xmax - xmin <= 9.0)
        return 0;
    double x1 = xmin + 2.0, x2 = xmax - 2.0;

    mat_fill_state *st = mat_fill_st();
    mat_fill_cands cands;
    TOV_TRY(mat_fill_candidates_begin(&cands, graph, &st->hits, xmin - r - 1.0, y - r - 1.0, xmax + r + 1.0,
                                      y + r + 1.0));
    for (int i; (i = mat_fill_candidates_next(&cands, edges)) >= 0;) {
        const local_edge *e = &edges[i];
        if (mat_cop_bve(e) == 0)
            continue;
        // An edge whose box stays more than r away from the segment cannot reach it once grown.
        if (e->limits.x_min > xmax + r + EPS || e->limits.x_max < xmin - r - EPS ||
            e->limits.y_min > y + r + EPS || e->limits.y_max < y - r - EPS)
            continue;
        TOV_CHECK(e->type == MAT_CONT_TYPE_SEG || e->type == MAT_CONT_TYPE_CURVE, "edge->type != edge->type",
                  ERR_ARG);
        shape grown, work;
        grown_edge(e, r, &grown);
        memset(&work, 0, sizeof work);
        work.type = MAT_SHAPE_SEG;
        work.s.seg.ps = {mat_round(x1), mat_round(y)};
        work.s.seg.pe = {mat_round(x2), mat_round(y)};
        TOV_TRY(mat__int(&work, &grown, list, 0));
        TOV_CHECK(list->num < 3, "int_points.num < 3", ERR_ARG);
        // No crossing can also mean that the segment lies wholly inside the grown edge; the disc
        // tests after the loop catch that case.
        if (list->num == 0)
            continue;
        const dpt p0 = list->dpt[0];
        // One crossing leaves one usable side. A probe 10 units to its right tells which: if it is
        // covered, the right end is cut back, otherwise the left one.
        if (list->num == 1 || list->dpt[1].x == p0.x) {
            int in = 0;
            TOV_TRY(inside_grown(&grown, p0.x + 10.0, y, &in));
            if (in)
                x2 = p0.x;
            else
                x1 = p0.x;
            continue;
        }
        const double e1 = fmin(p0.x, list->dpt[1].x), s2 = fmax(p0.x, list->dpt[1].x);
        const double xs1 = x1, xe1 = e1, xs2 = s2, xe2 = x2;
        TOV_CHECK(xmin <= xs1 && xs1 <= xe1 && xe1 <= xs2 && xs2 <= xe2 && xe2 <= xmax,
                  "xmin <= xs1 && xs1 <= xe1 && xe1 <= xs2 && xs2 <= xe2 && xe2 <= xmax", ERR_ARG);
        // With 2..98 left of 0..100 and crossings at 40 and 60, the calls get 2..40 and 60..98.
        // Both examine all their edges afresh, and the candidate search of this level is not
        // continued afterwards, because they use the same st->hits.
        TOV_TRY(mat__fill_strip(xs1, y, xe1, y, graph, edges, fill_setup, fill_lines));
        TOV_TRY(mat__fill_strip(xs2, y, xe2, y, graph, edges, fill_setup, fill_lines));
        return 0;
    }
    if (!(x1 < x2))
        return 0;
    int ok = 0;
    // An end cut at a grown edge lies just r from that edge, so the test disc is 2 units smaller
    // to keep rounding from rejecting it.
    TOV_TRY(mat_fill_disc_free_in(graph, edges, x1, y, r - 2, &ok));
    if (!ok)
        return 0;
    TOV_TRY(mat_fill_disc_free_in(graph, edges, x2, y, r - 2, &ok));
    if (!ok)
        return 0;
    const point a = {mat_round(x1), mat_round(y)}, b = {mat_round(x2), mat_round(y)};
    TOV_TRY(mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &a, &b, r));
    return 0;
}

int mat__fill_strip(double xs, double ys, double xe, double ye, g_cont *graph, local_edge *edges,
                    const fill_setup *fill_setup, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(fill_lines) && ys == ye, "((unsigned int)(fill_lines) > 1000) && ys == ye", ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(graph) && TOV_PTR_OK(edges) && TOV_PTR_OK(fill_setup),
              "((unsigned int)(graph) > 1000) && ((unsigned int)(edges) > 1000) && "
              "((unsigned int)(fill_setup) > 1000)",
              ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    TOV_TRY(mat_fill_init());
    ip list;
    memset(&list, 0, sizeof list);
    TOV_TRY(mat__int_construct(&list, 4));
    // The work sits in its own function so that each of its early returns still passes the release
    // of the list.
    const int status = strip(xs, ys, xe, graph, edges, fill_setup, fill_lines, &list);
    const int status2 = mat__int_destruct(&list);
    /* A failing release outweighs the status before it: the list's
     * blocks would otherwise be lost without a word. */
    if (status2 != 0)
        return TOV_TRACED(status2);
    return TOV_TRACED(status);
}
