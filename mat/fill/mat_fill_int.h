/*
 * mat_fill_int.h -- the fill's internal interface: module state and set-up,
 * the stroke list's appends, the setup templates and metric rounding, the
 * aperture stepping, the fill's edge graph with its partition and cut
 * strokes, the region tests of the piece fillers and the strip filler.
 *
 * Module state is per thread (each thread that fills has its own graph,
 * pool, work lists, metric flag and current setup); within a thread none of
 * it is re-entrant.  The progress frames ("Copying...", "Partitioning...")
 * and the registry of 2-D box indexes are process-wide services, used by
 * one thread at a time (tov_api.h).
 *
 * Sizes are radii (half stroke widths).  Cap codes: 0 round, 1 square.
 * Every function returns 0, 22001 for a failed check (an INTERNAL record
 * with the check's text; the checks inside the geometry are written with
 * the log's standard-output copy off and without the sound), 22002 when a
 * work array or a stroke list cannot grow, 22004 for a stop, or a callee's
 * status traced with status_check and passed up unchanged.
 */
#ifndef MAT_FILL_INT_H
#define MAT_FILL_INT_H

#include <math.h>
#include <stddef.h>

#include "mat/boolean/mat_cop_edge.h"
#include "mat/fill/mat_fill.h"
#include "tov/tov_assert.h"
#include "tov/tov_sort.h"

/* A check inside the geometry: the INTERNAL record is written without the
 * log's standard-output copy and without the sound (hard input can trip
 * it). */
#define MAT_FILL_QUIET_CHECK(cond, text, ret)                   \
    do {                                                        \
        if (!(cond)) {                                          \
            tov__log_disable_stdout();                          \
            tov__log_assert_quiet((text), __FILE__, __LINE__);  \
            tov__log_enable_stdout();                           \
            return ret;                                         \
        }                                                       \
    } while (0)

/* How far apart (in units) two solutions of a corner or crossing may lie
 * and still be one.  A piece's arcs have integer ends and centres, so an
 * arc that touches a straight edge or another arc at a vertex is tangent
 * there only up to the rounding, and the touching point of a circle of
 * radius R on a line one unit off moves by up to sqrt(2 R): the mirrored
 * solutions on both sides of it differ by twice that, plus a few units. */
#define MAT_FILL_TOUCH_SPREAD 8
static inline double mat_fill_touch_spread(const mat_cont_struc *e)
{
    if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
        return MAT_FILL_TOUCH_SPREAD;
    const double R = hypot((double)e->e.curve.ps.x - e->e.curve.pc.x, (double)e->e.curve.ps.y - e->e.curve.pc.y);
    return MAT_FILL_TOUCH_SPREAD + 2.0 * sqrt(2.0 * R);
}

/* Whether two arcs that meet at (vx, vy) continue each other without a
 * corner: the same sense, radii within max(2, R / 1000) and the radii
 * through the vertex within 2e-3 radian.  A circle split at its lowest or
 * highest point comes back from the boolean engine as two arcs whose
 * centres may differ by a few units (by hundreds on very large circles). */
static inline bool mat_fill_arcs_join_smoothly(const mat_cont_struc *a, const mat_cont_struc *b, double vx, double vy)
{
    if (MAT_REC_TYPE(a) != MAT_CONT_TYPE_CURVE || MAT_REC_TYPE(b) != MAT_CONT_TYPE_CURVE ||
        MAT_CURVE_GET_CW(a->e.curve.flags) != MAT_CURVE_GET_CW(b->e.curve.flags))
        return false;
    const double ax = vx - a->e.curve.pc.x, ay = vy - a->e.curve.pc.y, bx = vx - b->e.curve.pc.x,
                 by = vy - b->e.curve.pc.y;
    const double ra = hypot(ax, ay), rb = hypot(bx, by);
    if (ra <= 0.0 || rb <= 0.0)
        return false;
    if (fabs(ra - rb) > fmax(2.0, 1e-3 * fmax(ra, rb)))
        return false;
    return 1.0 - (ax * bx + ay * by) / (ra * rb) < 2e-6;
}

/* A record of the fill's pool by index. */
static inline local_edge *mat_fill_edge_at(local_edges_control *pool, int index)
{
    return &(*pool->local_edges)[index];
}

/* ---- module state ---- */

/* One crossing of a horizontal scan with a local edge. */
typedef struct fill_crossing {
    double x, y;
    int32_t edge;      /* the crossed local edge */
    int32_t is_vertex; /* the crossing is an end point of that edge */
} fill_crossing;

#define MAT_FILL_VERTEX_STEP 3000
#define MAT_FILL_CROSSING_STEP 100

typedef struct mat_fill_state {
    int inited;  /* mat_fill_init has run */
    int verbose; /* MAT_FILL_PRINT was present at set-up */
    int metric;  /* mat_fill_metric: round stepped sizes onto the 200-unit grid */
    const fill_setup *cur_setup; /* mat_fill_cur_setup */
    /* The small-hole pre-fill is off (MAT_FILL_NO_ROUND_TO_SQUARE was "1"
     * at an attempt and has not been set to another value since). */
    int no_round_to_square;
    fill_lines island_lines; /* mat_fill_island_lines, made at the first fill */

    g_cont graph;              /* mat_fill_graph */
    local_edges_store store;   /* its pool's storage */
    local_edges_control pool;  /* its pool */
    crit_point *cp_array;
    int cp_array_num, cp_alloc;
    crit_edge *ce_array;
    int ce_array_num, ce_alloc;
    cp_control cps;
    ce_control ces;

    struct ip ip_list; /* intersection points, room for 2 */
    ind_list hits;   /* box-index hits */
    ind_list hits2;  /* a second hit list for the piece fillers */
    int line_index;  /* stroke box indexes, -1 absent */
    int arc_index;

    dpt *vertices; /* mat_fill_vertices */
    int num_vertices, alloc_vertices;
    fill_crossing *crossings; /* mat_fill_crossings */
    int alloc_crossings;
} mat_fill_state;

/* This thread's module state (zeroed, graph and pool wired; not yet set up
 * by mat_fill_init). */
mat_fill_state *mat_fill_st(void);

/* The module's one-time set-up on this thread: the intersection list (2
 * points), both hit lists (1000, growth 1000), the empty graph (no index,
 * empty limits), the critical arrays' controls, the work arrays' counts,
 * and the verbose flag from MAT_FILL_PRINT.  Runs once; later calls
 * return 0.  22002 when a list cannot be had (nothing kept). */
int mat_fill_init(void);
/* Sets the critical point and edge counts and the vertex count to 0. */
void mat_fill_reset_points(void);

/* ---- setups and stroke lists ---- */

extern const fill_setup mat_fill_inch_setup;
extern const fill_setup mat_fill_metric_setup;

/* The stroke list's door: magic, counts within 0 .. capacity, arrays
 * present where a capacity is claimed (22001 with the failed text). */
int mat_fill_lines_ok(const fill_lines *fl);

/* Appends one line stroke {ps, pe, r x 2 + (cap & 1)}; the array grows by
 * 1000 items when full.  A list constructed with 0 (no array) takes no
 * single strokes: 22001.  22002 leaves the list unchanged. */
int mat_fill_add_line(fill_lines *fill_lines, int cap, const point *ps, const point *pe, int r);
/* The same for one arc stroke {ps, pe, pc, cw in bit 0, width word}. */
int mat_fill_add_arc(fill_lines *fill_lines, int cap, const point *ps, const point *pc, const point *pe, int cw,
                     int r);
/* Appends every stroke of src behind those of dst, growing each array of
 * dst that lacks room to its capacity + n + 1000 (a list constructed with 0
 * takes them too).  22002 leaves dst unchanged. */
int mat_fill_append_lines(fill_lines *dst, const fill_lines *src);

/* The inch template with the apertures of a unit type: 1 and 3 give
 * 5000 / 2500 / 640000 with step 1600, any other 5080 / 2540 / 650240 with
 * step 10160. */
int mat__fill_default_setup(fill_setup *fill_setup, int unit_type);
int mat_fill_set_metric(void);
int mat_fill_clear_metric(void);
/* The setup a run without a setup of its own takes: the metric template
 * while the metric flag is set, else the inch one. */
const fill_setup *mat_fill_template(void);
/* A yes/no configuration key: *yes_p 1 when it is found and set (a key
 * the host has not registered reads as not found); a failing read is
 * traced and returned. */
int mat_fill_cfg_flag(const char *key, int *yes_p);
/* Rounds the apertures of a setup in place onto the 200-unit grid (nothing
 * when aperture_step is 200): minima up, maxima down, a pair that crosses
 * swapped, overlap up.  A max_square of 0 (no squares) stays 0. */
int mat_fill_round_apertures(fill_setup *fill_setup);

/* ---- aperture stepping ---- */

int mat_fill_min_aperture(int *r_p, int cap);
int mat_fill_min_aperture_of(const fill_setup *fill_setup, int *r_p, int cap);
int mat_fill_max_aperture(int *r_p, int cap);
/* *r_p = the allowed radius for size in direction dir (-2..2: below 0 down,
 * 0 nearest with ties down, above 0 up) on the setup's grain, moved onto
 * the 200-unit grid under the metric flag, clamped to the cap's limits. */
int mat_fill_step_aperture(const fill_setup *fill_setup, int size, int *r_p, int dir, int cap);
int mat__fill_next_aperture(int *r_p, int dir, int size, int cap, const fill_setup *fill_setup);
int mat_fill_step_cur_aperture(int *r_p, int dir, int cap, int size);
/* The cap's minimum, or the allowed radius nearest to overlap when the
 * minimum lies below it. */
int mat_fill_usable_radius(int *r_p, int cap);

/* ---- the fill's edge graph and partition ---- */

/* Copies a contour or checked polygon into g (emptied first unless append)
 * as local edges of the given mark, forward or, with reverse, backwards;
 * frame "Copying...". */
int mat_fill_copy_graph(g_cont *g_cont, const mat_cont_struc *std_cont, int reverse, int append, int mark);
/* One SEG or CURVE record as local edges (an arc split at its highest and
 * lowest points into y-monotone pieces); their end points enter the vertex
 * list when vertex_flag is 0, or only those within 1 unit of y1 or y2 when
 * it is 1; vertex_flag -1 enters none.  g_cont may be null. */
int mat_fill_add_edge(int mark, const mat_cont_struc *edge, g_cont *g_cont, int reverse, int vertex_flag, double y1,
                      double y2);
/* One segment ps -> pe (swapped with reverse) as a local edge; *index_p
 * (optional) gets its index. */
int mat_fill_add_seg(int mark, const dpt *ps, const dpt *pe, g_cont *g_cont, int reverse, int vertex_flag,
                     double y1, double y2, int *index_p);
/* Enters the ends of a local edge into the vertex list (1e-6 equality).
 * The search for a listed point goes through a hash of unit cells; the
 * literal backward search is kept as a reference mode (tests and
 * benchmarks switch it on). */
int mat_fill_add_vertex(int flag, double y1, double y2, const local_edge *edge);
void mat_fill_set_vertex_search_literal(int on);
/* Releases this thread's vertex hash (it is rebuilt when next needed). */
void mat_fill_vertex_hash_release(void);

/* Opens a progress step of 300 records with advance in frame, reported at
 * file and line (the caller's); MAT_FILL_ERR_STOP after closing the frame
 * when a stop was answered. */
int mat_fill_progress_step(const char *frame, const char *file, int line);
/* Cuts the module graph from every vertex in list order, laying the cut
 * strokes into fill_lines; frame "Partitioning..." with progress. */
int mat_fill_partition(fill_lines *fill_lines, int progress, int check);
int mat_fill_cut_vertex(const dpt *vertex, g_cont *g_cont, int check, fill_lines *fill_lines);
/* A horizontal round stroke along the cut (xs, ys) - (xe, ye) when it fits. */
int mat_fill_cut_stroke(double xs, double ys, double xe, double ye, g_cont *g_cont, fill_lines *fill_lines);
/* Crossings of the horizontal scan seg (from seg->ps towards seg->pe) with
 * one local edge, appended to points (which must have room for one more;
 * may be null: only the counts move). */
int mat_fill_scan_seg(fill_crossing *points, int *num_points_p, const local_edge *edge, const dseg *seg,
                      int edge_index, int *total_int_p);
int mat_fill_scan_arc(const local_edge *edge, const dseg *seg, int edge_index, fill_crossing *points,
                      int *num_points_p, int *total_int_p);
/* Crossings of the scan seg with one edge (segment or arc) into the module
 * crossing array when keep (grown as needed), else only counted. */
int mat_fill_scan_edge(const local_edge *e, int index, const dseg *seg, int *num_points_p, int *total_int_p,
                       int keep);

/* The candidate edges of a box: the hits of the graph's box index, or the
 * whole chain without one.  The caller tests each edge's own box. */
typedef struct mat_fill_cands {
    g_cont *g;
    ind_list *hits;
    int k, use_index, next;
} mat_fill_cands;
int mat_fill_candidates_begin(mat_fill_cands *cands, g_cont *g, ind_list *hits, double x0, double y0, double x1,
                              double y1);
/* The next candidate's index, -1 at the end; edges: the graph's records. */
int mat_fill_candidates_next(mat_fill_cands *cands, const local_edge *edges);

/* *is_already = 1 when a cut edge joins the two points (1 unit) in either
 * order. */
int mat_fill_cut_exists(g_cont *g_cont, double x1, double y1, double x2, double y2, int *is_already);

/* ---- region tests ---- */

/* Edge table of a checked polygon: edge[k] its k-th record, vp[k] that
 * record's start; *min_radius_p = min_round of the current setup. */
int mat_fill_piece_edges(const mat_cont_struc **edge, int *min_radius_p, const mat_cont_struc *poly, point *vp);
/* Centres of circles of radius r tangent to the adjacent edges edge2 and
 * edge1 on the inside of their corner and lying in the piece (0-2).  Of
 * two solutions the one nearer to the common vertex is taken; two whose
 * distances from it differ by no more than the touch spread of the edges
 * (mat_fill_touch_spread) are a tie and both go on to the test in the
 * piece. */
int mat_fill_corner_centres(const mat_cont_struc *poly, double r, int *npoints_p, dpt *points,
                            const mat_cont_struc *edge2, const mat_cont_struc *edge1);
/* *inside_p = 1 when the disc of radius r - 2 about point lies in the piece. */
int mat_fill_disc_in_piece(const dpt *point, const mat_cont_struc *poly, int *inside_p, double r);
int mat_fill_corner_centres_in_piece(const mat_cont_struc *edge2, dpt *points, const mat_cont_struc *edge1,
                                     const mat_cont_struc *poly, double r, int *npoints_p);
/* Radius of the circle touching edge k of an n-edge piece and both its
 * neighbours (the inscribed circle of a triangle); work: an intersection
 * list of the caller. */
int mat_fill_corner_radius(const mat_cont_struc **edge, int k, int n, const mat_cont_struc *poly, const point *vp,
                           ip *work, double *radius_p);
/* *clear_p = 1 when the stroke p -> e (a line when edge is a segment, else
 * an arc on edge's circle, its direction flipped unless keep_dir) of half
 * width r - 2 touches no outline edge of graph (the module's pool). */
int mat_fill_stroke_clear(int cap, const point *p, int r, const mat_cont_struc *edge, const point *e, int keep_dir,
                          g_cont *graph, int *clear_p);
/* Width and height of the box of a polygon's edges, closed or not (edges
 * without limits are skipped; 0 x 0 when none has any). */
void mat_fill_poly_extents(const mat_cont_struc *poly, long long *w_p, long long *h_p);
/* Scan-line parity of a point against the outline edges of a graph. */
int mat_fill_point_in_region(g_cont *graph, double x, double y, const local_edge *edges, int *inside_p);
/* *ok_p = 1 when the disc of radius r - 2 about (x, y) meets no outline
 * edge and its centre lies in the region (the module graph / a given one). */
int mat_fill_disc_free(double x, double y, double r, int *ok_p);
int mat_fill_disc_free_in(g_cont *graph, const local_edge *edges, double x, double y, double r, int *ok_p);
/* Whether vertex index (level with a neighbour) can be covered by one round
 * flash of radius r; point gets the flash's centre. */
int mat_fill_corner_coverable(int index, const point *vp, const mat_cont_struc *poly, const mat_cont_struc **edge,
                              int r, int *coverable_p, point *point);

/* ---- critical points and piece tracing ---- */

/* Bit 4 of a critical point's flags: an end of a cut edge. */
#define MAT_FILL_CP_CUT 0x10

/* Enters every local edge of g_cont, in chain order, as a critical edge
 * with its two points (those of a cut edge, bve 0, get MAT_FILL_CP_CUT). */
int mat_fill_add_cps(g_cont *g_cont);
/* Sorts the module's critical points (exact order, entry place last),
 * relinks the edges, repairs odd runs by taking in the next coincident
 * point further on ("misplaced point found at %d\n" at level 0) and sets
 * each point's use count to its run's size.  22001: an edge index out of
 * range, or an odd run with no point to take in ("ng != ng", quiet). */
int mat_fill_sort_points(void);
/* *index_p = the first point from `from` on within 1e-6 of (x, y), or -1. */
int mat_fill_find_point(double x, double y, int from, int *index_p);
/* Moves point `from` to position to (< from), shifting the points between
 * one place up and relinking their edges. */
int mat_fill_fix_point(int to, int from);
/* The point at which a piece arriving through point np continues (the
 * turn rule of the tracing); 22001 with "cont_np >= 0" (quiet) and the
 * message "Unconnected point(%d): ..." when none qualifies. */
int mat_fill_next_point(double x, double y, int np, int *next_p);
/* Traces the piece that starts at point np into a new polygon (*poly_p,
 * owned by the caller) of *num_edges_p edges, using up the points' counts.
 * An empty polygon when no edge was appended; an unclosed one with status
 * 0 when closing fails on a small or flat piece (both extents at most
 * aperture_step / 16, or one of them 0).  On failure nothing is returned. */
int mat_fill_build_piece(int np, mat_cont_struc **poly_p, int *num_edges_p);
/* The critical point and edge tables at log level 0. */
int mat_fill_print_points(void);
/* A 2-D box index over the line (arc) strokes of fill_lines: object k is
 * stroke k, its box widened by its radius + 1 and shifted right by 16;
 * *id_p -1 on failure (the index deleted). */
int mat_fill_index_lines(const fill_lines *fill_lines, int *id_p);
int mat_fill_index_arcs(const fill_lines *fill_lines, int *id_p);

/* snprintf in the C numeric locale. */
int mat_fill_c_format(char *buf, size_t size, const char *format, ...);

/* ---- classification and dispatch ---- */

#define MAT_FILL_NUM_CLASSES 21

/* A piece filler: appends the strokes of one classified piece. */
typedef int (*mat_fill_filler)(mat_cont_struc *poly, fill_lines *fill_lines);
/* The fillers of classes 0-18 and the generic filler (class 20), set to
 * the fillers below at load (tests may swap them).  An absent filler makes
 * its pieces fail with 22003 ("filler != ((void *)0)", quiet). */
extern mat_fill_filler mat_fill_class_fillers[MAT_FILL_NUM_CLASSES - 1];
extern mat_fill_filler mat_fill_generic_filler;

/* *poly_class = the class (0-20) of a checked polygon by its edge count
 * and kinds; writes the convexity bit of every arc of a piece of one to
 * four edges.  22001: bad pointers, not a checked polygon, or a 3- or
 * 4-edge piece without a horizontal or vertical segment left (quiet). */
int mat_fill_classify_piece(mat_cont_struc *poly, int *poly_class);
/* Fills one piece by its class: classes 0-18 by their fillers, 19
 * nothing, others by the generic filler when larger than accuracy / 5 and
 * no more than 2 x min_round tall; a taller one band by band between its
 * vertex heights (mat_fill_band_split), else a problem area (22001 with
 * the "problem area: ..." message in inches). */
int mat_fill_piece(mat_cont_struc *poly, int poly_class, fill_lines *fill_lines);
/* Edges at most this long (units) where two holes nearly touch are
 * rounding remnants: a few units of segment or arc between the touching
 * points. */
#define MAT_FILL_TOUCH_EDGE 32
/* A traced piece of more than four edges without those remnants: an edge
 * no longer than MAT_FILL_TOUCH_EDGE goes, the segment before it (else the
 * segment after it, else both arcs, at its middle) reaching over its place,
 * and the result is simplified.  *poly_p (a checked polygon) is replaced
 * only when edges went; a vertex moves by at most MAT_FILL_TOUCH_EDGE
 * units, far below the fill's accuracy.  A rebuild that fails keeps the
 * piece; only 20002 (no memory) is returned. */
int mat_fill_drop_touch_edges(mat_cont_struc **poly_p);
/* mat_fill_classify_piece then mat_fill_piece. */
int mat_fill_fill_poly(mat_cont_struc *poly, fill_lines *fill_lines);
/* Traces and fills every piece of the ordered critical points (frame
 * "Creation of fill lines...", a step per 100 pieces; 22004 on a stop). */
int mat_fill_create_lines(fill_lines *fill_lines, const fill_setup *fill_setup);
/* 22001 when an arc's centre lies 3 or more (|dx| + |dy|) from the point
 * equidistant from its ends. */
int mat_fill_check_arcs(const mat_cont_struc *poly);
/* The start of a square run along the convex arc edge[curve_ind] of a
 * piece with aperture r: *left_p 1 when the arc is the piece's left side,
 * *dir_p the run's direction flag. */
int mat_fill_arc_square_start(point *start_sqr_vec, const mat_cont_struc **edge, int curve_ind,
                              const mat_cont_struc *poly, int r, int *left_p, int *dir_p);

/* ---- row sweep and corner pass ---- */

/* Copies of two side edges oriented upwards (start y <= end y; a turned
 * arc has its cw bit inverted) into out[0] and out[1]. */
int mat_fill_upward_sides(const mat_cont_struc *edge1, const mat_cont_struc *edge2, mat_cont_struc out[2]);
/* *dist_p = the distance from point to a segment or arc edge, foot = the
 * nearest point on it. */
int mat_fill_edge_dist(const mat_cont_struc *edge, int *dist_p, point *foot, const point *point);
/* *skip_p = 1 when a row stroke (xs, ys) - (xe, ye) of the radius has an
 * end within radius - max(accuracy / 10, 10) of the nearer side (never
 * when that bound is not positive). */
int mat_fill_row_end_check(const mat_cont_struc *edge1, const mat_cont_struc *edge2, int radius, int accuracy, int xs,
                           int ys, int xe, int ye, int *skip_p);
/* Rows of round strokes between the sides edge1 and edge2 (which span the
 * band in opposite senses) from ymin to ymax (ymin < ymax), each from the
 * corner circle on one side to the one on the other.  *next_radius_p: -a
 * when the band is exactly one row 2a high, 0 when the sweep gave up for
 * the mid-height stroke, else half the largest gap left at the sides.  Each
 * base line lies at least 1 unit above the one before.  A base line
 * through an end of a side crosses it there; crossings within the side's
 * touch spread of each other count as one (the one nearest to the side's
 * lower end).  22001 (quiet) when a
 * side is not crossed once by a base line or the band closes early. */
int mat_fill_row_sweep(const mat_cont_struc *poly, const mat_cont_struc *edge1, const mat_cont_struc *edge2,
                       int radius, int ymin, int ymax, int *next_radius_p, fill_lines *fill_lines);
/* Strokes along the edges of a 3- or 4-edge piece between the corner
 * circles of each round, from the radius a sweep handed over (negative:
 * a one-row sweep; 0: nothing) down to min_round, until every corner flag
 * is cleared.  22003 (quiet "npoints == 1") when a corner has no circle of
 * a round's radius. */
int mat_fill_corner_pass(const mat_cont_struc *poly, const mat_cont_struc **edge, const point *vp, char *fill_corner,
                         int radius, fill_lines *fill_lines);
/* Half the largest distance from the bisector point of each corner circle
 * (centres[i], radius) to edge i. */
int mat_fill_next_corner_radius(const mat_cont_struc *poly, const dpt *centres, const mat_cont_struc **edge,
                                const point *vp, int radius, int *next_radius_p);
/* The point of the circle equidistant (within overlap) from two sides
 * that share a vertex. */
int mat_fill_bisector_point(const dcircle *circle, const mat_cont_struc *side1, const mat_cont_struc *side2,
                            dpt *point);
/* The row sweep of a 3-edge piece whose edge straight is horizontal, up to
 * (or down from) the corner circle at the apex. */
int mat_fill_triangle_sweep(const mat_cont_struc **edge, int straight, const mat_cont_struc *poly, int radius,
                            int *next_radius_p, fill_lines *fill_lines);
/* Row sweeps between edges i1 and i2 from rising start heights (by
 * max(1, r / 2)) until one lays a stroke; r = min_round or the smallest
 * usable radius.  Only 22002 of an attempt is returned. */
int mat_fill_retry_sweep(const mat_cont_struc *poly, int i1, int i2, const mat_cont_struc **edge, int use_min_round,
                         fill_lines *fill_lines);
/* One horizontal min_round stroke at mid-height of a 4-edge piece where a
 * clear one fits (other pieces: nothing). */
int mat_fill_mid_stroke(const mat_cont_struc *poly, fill_lines *fill_lines);
/* A square stroke along the vertical edge index (nothing when max_square
 * is 0 or the square radius exceeds radius); clears the flags of both of
 * its corners. */
int mat_fill_square_side(int radius, const mat_cont_struc *poly, const point *vp, char *fill_corner, int index,
                         fill_lines *fill_lines);

/* ---- class fillers, generic filler, bottleneck split ---- */

/* Each takes a classified piece (a checked polygon of the class) and
 * appends its strokes: 0, 22001, 22002, 22003 (a corner pass that could not
 * finish; classes 7, 8 and 9 accept it) or a callee's status. */
int mat_fill_circle(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_chord_arc(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_lens(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_triangle(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_rect(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_tri_convex(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_tri_two_convex(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_tri_concave(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_tri_two_concave(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_tri_mixed(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap_right(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap_v_convex(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap_d_convex(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap_two_convex(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap_v_concave(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap_d_concave(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap_two_concave(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_trap_mixed(mat_cont_struc *poly, fill_lines *fill_lines);
/* A rectangle of square strokes of max_square at the pitch 2s - overlap;
 * 22001 (quiet "2 * s > overlap") when that pitch is not positive. */
int mat_fill_rect_squares(mat_cont_struc *poly, fill_lines *fill_lines);

/* Strokes of min_round for a small or unclassified piece: one stroke (or a
 * flash) across a 4-edge piece not much lower than the aperture, else the
 * parts that the strokes of the stroke indexes leave uncovered (through the
 * boolean engine), one stroke each.  22002 when the operand array cannot
 * grow. */
int mat_fill_generic(mat_cont_struc *poly, fill_lines *fill_lines);
int mat_fill_generic_checked(mat_cont_struc *poly, fill_lines *fill_lines);
/* Removes the narrow zone about bottleneck_y (where the piece is less than
 * 2 x radius wide) and fills the parts above and below through the
 * classification.  A failed check inside (quiet) leaves the piece unfilled
 * and returns 0. */
int mat_fill_bottleneck_split(mat_cont_struc *poly, int bottleneck_y, int radius, fill_lines *fill_lines);
/* A piece without a class, taller than the generic filler takes, cut
 * into bands at the heights of its vertices and of its arcs' lowest and
 * highest points (each band the piece's intersection with a horizontal
 * strip, through the boolean engine), every band part cleaned of touch
 * remnants, classified and filled; a band part that still has no class is
 * cut once more into vertical strips at the x of those arc points (where
 * two holes touch inside it).  When that fails the piece is cut the other
 * way round, vertical strips first.  *filled_p 1
 * when every part was filled; 0 when the piece has no inner vertex height
 * or a part has no class or fails (its strokes are taken back, its records
 * stay).  Only 22002 / 20002 / 21002 (no memory) and 22004 are returned
 * besides 0. */
int mat_fill_band_split(mat_cont_struc *poly, fill_lines *fill_lines, int *filled_p);
/* The capacity of the generic filler's operand array on this thread (0
 * before its first use). */
int mat_fill_generic_capacity(void);

/* ---- arc strokes and the outline pass ---- */

/* Strokes of radius r covering the arc of the circle of that diameter
 * about (xc, yc) from start_deg over sweep_deg (degrees, negative
 * clockwise): nothing for a sweep below 1e-6; one arc stroke when the
 * current setup has use_arcs and the sweep exceeds 0.1; else line strokes
 * on the chords of chord_deg (all of them, or with all_chords 0 the first
 * and the last).  22001 ("anpoints >= 4", quiet) when the sampling gives
 * fewer than two points; 22002 when a stroke cannot be appended. */
int mat_fill_arc_strokes(int xc, int yc, int r, double diameter, double chord_deg, double start_deg,
                         double sweep_deg, int all_chords, fill_lines *fill_lines);
/* Strokes of radius r along every edge of a checked polygon: a line per
 * segment; chords for an arc whose sagitta exceeds the accuracy (or
 * longer than a quarter turn with a radius above it), else one line. */
int mat_fill_outline_poly(const mat_cont_struc *poly, int r, fill_lines *fill_lines);
/* The outline pass: strokes of the usable radius r along the outline
 * shrunk by r.  A single polygon that a class filler takes whole gets
 * none; a contour whose islands all vanish gets none. */
int mat_fill_outline_pass(const mat_cont_struc *in_cont, fill_lines *fill_lines);

/* ---- the decomposition ---- */

/* One decomposition attempt on cont (margins and flag as the exported
 * call); on failure the list is emptied with its polygons. */
int mat_fill_decompose_core(const mat_cont_struc *cont, int island_margin, int hole_margin, char flag,
                            struct fill_poly_list *poly_list);
/* Empties g_cont and enters every polygon of std_cont, offset by its
 * margin, as outline edges (mark 3) with their vertices. */
int mat_fill_margin_graph(const mat_cont_struc *std_cont, g_cont *g_cont, int island_margin, int hole_margin,
                          char flag);
/* Traces every piece of the ordered critical points into the list. */
int mat_fill_collect_pieces(struct fill_poly_list *poly_list, char flag);
/* Rebuilds *poly_p leaving out a segment that follows a segment and ends
 * less than 1000 units from it. */
int mat_fill_merge_segs(mat_cont_struc **poly_p);
/* Writes the current setup's apertures and the contour's records to
 * "/tmp/mat_fill". */
int mat_fill_dump(const mat_cont_struc *cont);
/* Measurement hook of benchmarks and tests, null by default: when set, the
 * driver calls it once for every island whose attempts began, as it leaves
 * it (filled, given up, stopped or failed), with the attempts it opened
 * for it (0 to 11; 0 when the first attempt's contour could not be made).
 * The calling thread's own; it never changes a result. */
typedef void (*mat_fill_attempts_hook)(int attempts);
extern thread_local mat_fill_attempts_hook mat_fill_attempts_observer;

/* ---- strip filler ---- */

/* Lays horizontal round strokes of the setup's smallest usable radius along
 * (xs, ys) - (xe, ye) inside the region of graph / edges, cut back where an
 * outline edge grown by the radius reaches the segment. */
int mat__fill_strip(double xs, double ys, double xe, double ye, g_cont *graph, local_edge *edges,
                    const fill_setup *fill_setup, fill_lines *fill_lines);

#endif
