/*
 * mat_poly.h -- polygons: one closed boundary of segments and arcs.
 *
 * A polygon is a flat array of mat_cont_struc records:
 *
 *   [0] POLY  nedge, nalloc, ntop, ytop, next_isl, flags (is_island, is_checked)
 *   [1] LIM   xff, yff, limits (the box of every edge, arcs by their extent)
 *   [2 .. nedge + 1]  SEG / CURVE edges;  [nedge + 2 .. nalloc - 1] spare
 *
 * The same run of records can also sit inside a contour array, so every
 * operation here works on a pointer to a POLY record wherever it lies.
 *
 * Building: create, append edges (one batch or one at a time), close.  The
 * end points that callers give are not kept: appending sets each edge's end
 * to the start of the next edge and closing sets the last edge's end to the
 * first edge's start.  Closing decides the orientation (is_island: the edges
 * run clockwise with y up, signed area >= 0) and sets is_checked; most
 * operations accept only such checked polygons.
 *
 * Ownership: a polygon is one tracked block of the memory service.  Appending
 * may move it, so appenders take the address of the caller's pointer.
 * Release with mat__poly_free (or mat__cont_free, which honours holders).
 *
 * Statuses: 0 success; 20001 a failed argument or record check (an INTERNAL
 * record with the check's text is written and the error sound rung);
 * 20002 no memory.  A failing callee's status is traced and returned
 * unchanged.  mat__poly_recalc_limits answers 19001 for a bad argument.
 *
 * Not re-entrant: the arc operations keep a one-entry cache and the
 * smoothing keeps work tables that outlive a call.  Both are kept per
 * thread, so threads working on their own polygons may run in parallel.
 */
#ifndef MAT_POLY_H
#define MAT_POLY_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_POLY_ERR_ARG 20001
#define MAT_POLY_ERR_MEM 20002

/* Spare records added whenever an append has to grow the array. */
#define MAT_POLY_GROW 300

/* Record access: the POLY header, the LIM record and edge number ne. */
#define MAT_POLY_LIM(poly) ((poly) + 1)
#define MAT_POLY_EDGE(poly, ne) ((poly) + 2 + (ne))

/* The edge run lies inside the polygon's records: nedge >= 0 and nedge + 2
 * <= nalloc.  A polygon copied into a contour keeps its nalloc, so the test
 * holds there too.  Every operation that reads or writes a polygon's edges
 * makes it once, at its door, and refuses a damaged polygon (20001 with the
 * check text MAT_POLY_RUN_TEXT; 19001 for mat__poly_recalc_limits) before
 * it reads or writes anything. */
static inline int mat_poly_run_ok(const mat_cont_struc *poly)
{
    return poly->e.poly.nedge >= 0 && (long long)poly->e.poly.nedge + 2 <= poly->e.poly.nalloc;
}
#define MAT_POLY_RUN_TEXT "nedge >= 0 && nedge + 2 <= nalloc"

/* ---- building ---- */

/* Allocates a new polygon of `nrec` records (0 and 1 become 2 and 3; a
 * negative count is refused) with the caller's file and line: POLY {nedge 0,
 * nalloc, ntop -1, ytop -INT_MAX, next_isl -1, is_island 1, is_checked 0},
 * LIM {0, 0, empty box}.  20001 bad poly_p or nrec < 0; 20002 no memory. */
TOV_API int mat__poly_create_fn(int nrec, mat_cont_struc **poly_p, const char *file, int line);
#define mat__poly_create(nrec, poly_p) mat__poly_create_fn((nrec), (poly_p), __FILE__, __LINE__)

/* Releases the block (one holder of it); a pointer of 1000 or less is
 * ignored.  Returns 0. */
TOV_API int mat__poly_free(mat_cont_struc *poly);

/* Appends `num_edges` SEG/CURVE records.  The caller's array is changed in
 * place: each edge's end becomes the next edge's start and, with `round`,
 * arcs are re-centred between their ends.  The previous last edge is joined
 * to the first new one and counted in the box; the new last edge stays open
 * until the next append or the close.  `check_join` runs the top-touch test
 * of the single-edge engines.  The array grows to the needed count + 300
 * records when full; *poly_p receives the new address.  On 20002 the
 * polygon keeps its array and edges (its header may already count the new
 * edges' tops and boxes). */
TOV_API int mat__poly_add_edges_round(mat_cont_struc **poly_p, mat_cont_struc *edges, char round,
                                      char check_join, int num_edges);
/* mat__poly_add_edges_round without its argument checks, for a module
 * appending to a polygon it created and has only grown through the appends
 * (a polygon record, nedge + 2 <= nalloc) with num_edges > 0: those checks
 * cannot fail there.  Same statuses otherwise. */
int mat_poly_append_own(mat_cont_struc **poly_p, mat_cont_struc *edges, char round, char check_join,
                        int num_edges);
/* mat_poly_append_own for the `num_edges` records that the caller has
 * already written past the last edge (records nedge .. nedge + num_edges - 1
 * of the array, with nedge + num_edges + 2 <= nalloc, else 20001): they are
 * joined, boxed and counted where they lie, as a copy of them would be
 * appended.  Building a polygon in its own array spares the copy. */
int mat_poly_append_placed(mat_cont_struc **poly_p, char round, char check_join, int num_edges);
/* mat_poly_append_placed of the placed records one at a time, as
 * `num_edges` appends of one record each (each join then runs the
 * top-touch test with `check_join`), in one pass. */
int mat_poly_append_placed_singly(mat_cont_struc **poly_p, char round, char check_join, int num_edges);
/* mat__poly_add_edges_round with round 1 and check_join 0. */
TOV_API int mat__poly_add_edges(mat_cont_struc **poly_p, mat_cont_struc *edges, int num_edges);

/* Appends segment and arc shapes one by one; a shape whose ends differ by at
 * most 1 unit on both axes is skipped unless it is the only one.  Another
 * shape kind: 20001. */
TOV_API int mat__poly_add_mat_shapes(mat_cont_struc **poly_p, const shape *shapes, int count);

/* Joins the last edge to the first, completes ntop, ytop and the box
 * (re-centring the last arc when `round`), decides is_island and sets
 * is_checked.  20001 bad pointer, not a polygon, no edges, a last edge that
 * is neither SEG nor CURVE. */
TOV_API int mat__poly_close_round(mat_cont_struc *poly, char round);
TOV_API int mat__poly_close(mat_cont_struc *poly);

/* The join and box steps of closing (re-centring on) without deciding the
 * orientation; the header flags are left alone. */
int mat__poly_join_ends(mat_cont_struc *poly);
/* mat__poly_close_round for a caller that knows the orientation: is_island
 * is set to `island` instead of being decided from the edges (a polygon of
 * one or two edges is closed by mat__poly_close_round itself).  Same
 * statuses. */
int mat_poly_close_as(mat_cont_struc *poly, char round, int island);

/* ---- access and measures ---- */

/* Number of edges.  20001 bad pointers or not a polygon. */
TOV_API int mat__poly_get_nedges(const mat_cont_struc *poly, int *nedges);
/* Address of edge `ne` (valid until the array is next reallocated). */
TOV_API int mat__poly_get_edge(mat_cont_struc *poly, int ne, mat_cont_struc **edge_p);
/* Copy of the box.  20001 unless a checked polygon. */
TOV_API int mat__poly_get_limits(const mat_cont_struc *poly, limits *lim);
/* Signed area: positive for an island, negative for a hole; arcs exactly. */
TOV_API int mat__poly_calc_area(const mat_cont_struc *poly, double *area_p);
/* Reverses a checked polygon in place: edge order, ends, arc directions,
 * is_island and ntop; ytop, the box and is_checked stay. */
TOV_API int mat__poly_change_dir(mat_cont_struc *poly);
/* Recomputes the box, ntop and ytop from the edges (19001 bad pointer or not
 * a polygon). */
TOV_API int mat__poly_recalc_limits(mat_cont_struc *poly);

/* ---- simplification ---- */

/* Merges consecutive collinear segments and consecutive arcs of one centre
 * and direction into single edges; no vertex moves, no tolerance.  On
 * success the caller's checked polygon is freed and *poly_p holds the new
 * one; on failure the caller's polygon is unchanged. */
TOV_API int mat__poly_simplify(mat_cont_struc **poly_p);
/* mat__poly_simplify for a caller that knows the result's orientation: the
 * new polygon is closed by mat_poly_close_as with `island`. */
int mat_poly_simplify_as(mat_cont_struc **poly_p, int island);

/* Replaces a checked polygon by a simpler one within `tol` units of it, with
 * the same orientation: a near-circle becomes one full circle; otherwise
 * nearly collinear vertices go while the boundary moves at most
 * max(tol, 200).  centre_spread, max_radius and skip_parallel steer the arc
 * fitting done for tol > 500.  *poly_p is replaced (old block freed) or left
 * unchanged when nothing was removed.  Not re-entrant. */
TOV_API int mat__poly_simplify_and_smoothen(mat_cont_struc **poly_p, int tol, int centre_spread,
                                            int max_radius, char skip_parallel);
/* The polygon mat__poly_simplify_and_smoothen would put in place of poly,
 * which stays unchanged: *smoothed a new polygon (the caller frees it), or
 * NULL when nothing would be removed or when the result would turn round
 * (a polygon narrower than the tolerance collapsing; *turned 1, no record).
 * Statuses those of mat__poly_simplify_and_smoothen.  Not re-entrant. */
int mat_poly_smoothen_proposal(const mat_cont_struc *poly, int tol, int centre_spread, int max_radius,
                               char skip_parallel, mat_cont_struc **smoothed, int *turned);

/* ---- drawing arrays ----
 *
 * The boundary of a polygon (closed or not, it must be a POLY then a LIM
 * record) as integer points, every arc replaced by chords within t = 0.5 /
 * ratio units of it (chord angle acos((r - t) / r), 45 degrees when r < 2t,
 * always between 0.5 and 45 degrees).  A point within d = min(t, 254) units
 * of the point stored before it on both axes is dropped.  The array closes
 * on its first point (added once more unless the last point equals it).
 *
 * The caller owns the array: it hands in *points (null, or an array from an
 * earlier call, which is reused and grown by 200 points at a time) with
 * *num_alloc its room, gets *num_points back, and frees the array with
 * tov__mem_free.  A null *points counts as no room.  With `tr` every point
 * is mapped through the transform; with `relative` the first point is
 * absolute and each later one the difference from the point stored before
 * it.
 *
 * Statuses: 20001 a bad pointer, ratio <= 0, not a polygon, an edge that is
 * neither SEG nor CURVE, or a failed growth of the array; on that last one
 * the array is freed, *points is null and *num_alloc and *num_points are 0.
 * Arc statuses are passed on.  Not re-entrant (the last point stored and
 * the arc sampler's buffer are work state, kept per thread). */
TOV_API int mat__poly_gui_array(mat_cont_struc *poly, char relative, const trans *tr, double ratio,
                                point **points, int *num_points, int *num_alloc);
/* The same; an arc whose circle lies more than 1 unit outside the visible
 * box (after the transform) gets 45-degree chords. */
TOV_API int mat__poly_gui_arraylim(mat_cont_struc *poly, char relative, const trans *tr,
                                   const limits *vis_limits, double ratio, point **points,
                                   int *num_points, int *num_alloc);
/* *simple_p is cleared, then receives a new absolute drawing array at
 * ratio 1 (chords within half a unit) and its point count; the caller frees
 * simple_p->p.  20001 bad simple_p; on any failure simple_p stays empty. */
TOV_API int mat__poly_cont2simple(mat_cont_struc *poly, mat_point_list *simple_p);
/* The same at ratio 1 / tol (chords within tol / 2, points closer than
 * min(tol / 2, 254) dropped), or 1e6 when tol <= 1e-6. */
TOV_API int mat__poly_cont2simple_tol(mat_cont_struc *poly, mat_point_list *simple_p, double tol);
/* *seg_poly_p (set to null first) receives a new closed polygon whose arcs
 * are the chords of the drawing array at `ratio`; a polygon of segments
 * only is copied (mat__cont_dup).  The input is not changed.  20001 not a
 * polygon or bad seg_poly_p; 20002 a drawing array of fewer than two points
 * or no memory for the edges; callee statuses passed on. */
TOV_API int mat__poly_break_curves(mat_cont_struc *poly, double ratio, mat_cont_struc **seg_poly_p);

/* ---- polygon lists ---- */

#define POLY_LIST_MAGIC 260306
#define MAT_POLY_LIST_GROW 100

/* A growable list of polygons and contours, owned by the caller and zeroed
 * by it before first use; the list owns its elements.  Every operation
 * refuses (20001, one record, the list as it was) a list whose num lies
 * outside 0 .. num_alloc or whose pointer array is missing while it claims
 * room (or present while it claims none). */
typedef struct poly_list {
    int magic;      /* POLY_LIST_MAGIC once the list has grown */
    int num_alloc;  /* pointers allocated */
    int num;        /* pointers in use */
    mat_cont_struc **polys;
} poly_list;

/* Appends a contour or checked polygon (ownership passes to the list). */
int mat__poly_list_add(poly_list *list, mat_cont_struc *element);
/* Releases elements start .. num - 1 and sets num to start. */
int mat__poly_list_truncate(int start, poly_list *list);
/* With free_polys releases every element; then frees the pointer array and
 * sets num and num_alloc to 0 (the magic stays). */
TOV_API int mat__poly_list_free(poly_list *list, char free_polys);

/* ---- edge marks for the contour validation ---- */

struct mat_cont_violation_list;

/* Pushes a kind-8 mark at the chord midpoint of every edge shorter than
 * min_len (only the first with stop_at_first). */
int mat__poly_short_edge_marks(const mat_cont_struc *poly_in, int stop_at_first, int min_len,
                               struct mat_cont_violation_list *list);
/* Pushes kind-7 marks at short edges that close a slot or spike narrower
 * than dist_tol (polygons of more than three edges only). */
int mat__poly_narrow_edge_marks(const mat_cont_struc *poly_in, int stop_at_first, int len_tol,
                                int dist_tol, struct mat_cont_violation_list *list);

/* ---- module-internal steps (shared by the polygon sources and tests) ---- */

/* Box of one SEG/CURVE edge; with `round` an arc's centre is first moved
 * onto the bisector of its ends and written back. */
int mat_poly_edge_limits(mat_cont_struc *edge, limits *box, char round);
/* Cuts an arc into at most five pieces that do not cross a quadrant
 * boundary (or leaves it whole when it is small and on one side of its
 * centre's horizontal); *count 0 for a vanishing sweep. */
int mat_poly_split_curve(const mat_cont_struc *arc, mat_cont_struc pieces[5], int *count);
/* The turn from angle `from` to angle `to` (radians, each within a full
 * turn of the other) made the arc's way: at most 0 when it runs clockwise
 * (cw != 0), at least 0 otherwise, and within a full turn. */
double mat_poly_turn(double from, double to, int cw);
/* Signed area term of one edge between it and the line y = y0. */
int mat_poly_edge_area(const mat_cont_struc *edge, int y0, double *area);
int mat_poly_edge_area_fast(const mat_cont_struc *edge, int y0, double *area);
/* on != 0: mat__poly_calc_area takes every edge's term through
 * mat_poly_edge_area (the reference for tests; the sums are the same). */
void mat_poly_area_set_reference(int on);

/* One entry of the smoothing edge table: one per polygon edge. */
typedef struct mat_poly_smooth_edge {
    double angle;   /* atan2 of the chord, 0 for a zero chord */
    double dx, dy;  /* pe - ps */
    double len;     /* chord length */
    int is_short;
    point pc;       /* arcs */
    point ps, pe;   /* what the entry now stands for */
    int state;      /* MAT_POLY_SMOOTH_* */
    int type;       /* MAT_CONT_TYPE_SEG or MAT_CONT_TYPE_CURVE */
    int cw;
} mat_poly_smooth_edge;

#define MAT_POLY_SMOOTH_UNCHANGED 0
#define MAT_POLY_SMOOTH_IGNORED 1
#define MAT_POLY_SMOOTH_EXTENDED 2
#define MAT_POLY_SMOOTH_CW_ARC 3
#define MAT_POLY_SMOOTH_CCW_ARC 4

int mat_poly_near_circle(const mat_cont_struc *poly, int tol, mat_circle *circle, int *ok);
int mat_poly_smooth_edges(const mat_cont_struc *poly, mat_poly_smooth_edge **table, int *n, int *capacity);
int mat_poly_run_deviation(int first, const mat_poly_smooth_edge *edges, int nedges, int last, int *dev);
int mat_poly_reduce_vertices(mat_poly_smooth_edge *edges, int n, int tol2, int *num_ignored);
/* on != 0: the vertex reduction measures every vertex of a run at every
 * step instead of using the run's hull (the reference for tests; the
 * results are the same). */
void mat_poly_reduce_set_exhaustive(int on);

/* Convex hull of pts[0..n) (Andrew's monotone chain, exact in 128 bits):
 * sorts pts in place and drops repeated points, then writes the hull's
 * vertices to `hull` (room for n + 1 points), collinear ones left out, and
 * returns their number.  The smoothing passes use it to find the points at
 * which a convex distance reaches its largest value. */
int mat_poly_convex_hull(point *pts, int n, point *hull);
int mat_poly_from_smooth_edges(const mat_poly_smooth_edge *edges, int n, mat_cont_struc **l_poly);
/* Recomputes dx, dy, len, angle and is_short of a segment entry. */
void mat_poly_smooth_seg_geometry(mat_poly_smooth_edge *entry);

/* ---- arc fitting over the smoothing edge table (tol > 500) ----
 *
 * The passes change only the table; every decision that compares a new
 * piece with the polygon measures the polygon's own edges, which stay as
 * they were.  Entry i stands for edge i and for the ignored edges after it.
 * Statuses: 0; 20001 a bad argument or an open polygon; 20002 the marks
 * array cannot grow; a failing distance, intersection or arc operation's
 * status is traced and returned.  Not re-entrant (marks and list kept per
 * thread). */

/* Replaces runs of entries that turn steadily one way by fitted arcs (or by
 * one segment when the arc would be lower than min_height). */
int mat_poly_fit_arcs(const mat_cont_struc *poly, mat_poly_smooth_edge *edges, int n, int tol, int centre_spread,
                      int max_radius, int min_height, char skip_parallel, int *num_ignored);
/* Fits one arc, turning dir (+1 counter-clockwise, -1 clockwise), to the
 * entries [start, end).  *ok 0: no fit.  *ok 1 with *act_start ==
 * *act_end: no arc, the fit gave up at that entry.  *ok 1 with *act_start
 * < *act_end: an arc about *pc over the polygon edges act_start ..
 * act_end, *height its sagitta (its diameter from a quarter turn up). */
int mat_poly_fit_arc(const mat_cont_struc *poly, int start, int end, mat_poly_smooth_edge *edges, int tol,
                     int centre_spread, int max_radius, char skip_parallel, int dir, int *ok, int *act_start,
                     int *act_end, point *pc, int *height);
/* Moves the joints of new arcs to their crossing with the neighbour,
 * merges neighbouring arcs of nearly one centre and absorbs short segments. */
int mat_poly_repair_joints(const mat_cont_struc *poly, mat_poly_smooth_edge *edges, int n, int tol,
                           char skip_parallel, int *num_ignored);
/* Merges nearly collinear segments and extends arcs over their neighbours
 * while the result stays within tol of the polygon. */
int mat_poly_merge_neighbours(const mat_cont_struc *poly, mat_poly_smooth_edge *edges, int n, int tol,
                              int *num_ignored);
/* on != 0: the merging of segments (and the joint repair's merging of short
 * segments) scans every polygon edge of a run at every step instead of
 * first testing the run's hull (the reference for tests; the results are
 * the same). */
void mat_poly_merge_set_exhaustive(int on);
/* Counts the consecutive polygon edges from `start` (below `end`) that lie
 * in the band of the arc: farther than radius - tol from its centre, inside
 * the circle of radius + tol (a segment: both ends strictly inside, exact;
 * an arc: inside for the distance dispatcher, never when radius + tol
 * leaves the int range), and for the first and last edge of the range
 * inside the arc stroked with half-width tol and round caps (the
 * dispatcher's inclusion).  *stop is the first edge that fails, or end.
 * 20001 also for tol outside 0 .. 2^30 - 1 (a width word holds 2 tol). */
int mat_poly_arc_band(int radius, int tol, const mat_cont_struc *poly, int start, int end, const mat_curve *arc,
                      int *count, int *stop);
/* The same for the segment ps-pe stroked with half-width tol, round caps
 * (the dispatcher's inclusion for every edge). */
int mat_poly_line_band(int tol, int start, const mat_cont_struc *poly, int end, const point *ps, const point *pe,
                       int *count, int *stop);
/* The distance dispatcher decides whether a segment lies in a stroke in
 * whole units: a segment whose ends both lie more than this many units
 * inside the stroke of an axis-parallel chord is inside for it, one with
 * an end this far outside is not.  The merge pass's shortcut relies on it. */
#define MAT_POLY_BAND_MARGIN 4
/* The same margin for the chord ps-pe with coordinates up to m in
 * magnitude: MAT_POLY_BAND_MARGIN plus the units the dispatcher's slope form
 * loses on a sloped chord, 16 (k + 1)(m + 1) 2^-52 for the slope or inverse
 * slope k, whichever is larger. */
double mat_poly_band_margin(const point *ps, const point *pe, double m);

TOV_END_DECLS

#endif
