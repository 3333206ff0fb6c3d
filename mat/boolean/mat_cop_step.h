/*
 * mat_cop_step.h -- one step of the boolean engine (internal): vertex
 * location, edge intersection and splitting, boundary classification and
 * selection, and the fold of one operand into the result graph.
 *
 * A step meets the result graph g_c1 (the only one with a box index) and
 * the operand graph g_c2 of this thread's engine (mat_cop_eng()):
 *
 *   1. location: every vertex of each graph near the other gets its value
 *      against it (inside, outside, on the boundary); a vertex on the
 *      other's boundary is snapped onto it and the other's edge is split
 *      there, so both graphs share the point exactly;
 *   2. intersection: crossings and collinear or concentric overlaps of
 *      edge pairs split both edges, so the graphs then meet only at
 *      shared vertices;
 *   3. selection: every edge gets the value of its interior from its end
 *      values (conflicting ends are repaired first), edges on the other
 *      boundary look for a coincident twin, and edges are kept or dropped
 *      by the operation; graphs that never cross are merged by
 *      containment alone.
 *
 * All geometry is in doubles with a tolerance of 1e-6 unit per
 * coordinate.  Every tolerance test is decided on the exact value of its
 * quantity from the double inputs (mat_cop_xp.h); intercepts and slopes
 * stored in an edge are never used for a decision.
 *
 * Statuses: 0; 21001 a failed check (an INTERNAL record with the quoted
 * text; the records of hard input -- unconnected splits, classification
 * conflicts, turned-over arcs, the explosion guard -- are written with the
 * log's copy to standard output switched off and without the sound);
 * 21002 the pool or a hit list that cannot grow; callees' statuses (box
 * index, arc functions, intersections, distances) traced and passed up.
 */
#ifndef MAT_COP_STEP_H
#define MAT_COP_STEP_H

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_edge.h"
#include "mat/boolean/mat_cop_graph.h"

/* Any angle above 2 pi asks mat_cop_split_edge to compute the point's
 * angle itself. */
#define MAT_COP_ANGLE_COMPUTE 10.0

/* ================================================================== */
/* vertex location                                                      */
/* ================================================================== */

/* Boundary value of a point against graph g by the parity of the crossings
 * of a ray toward +x (half-open at vertices: a segment counts when the ray
 * runs above its lower end and not above its upper end; an arc counts the
 * end at which it turns downward).  Edges flagged moved are ignored.  *bv
 * gets MAT_COP_BV_IN, _OUT or _BOUNDARY; on the boundary, when on_point is
 * given, the boundary point is stored there and the edge holding it is
 * split at it.  The engine's pool and hit list are used. */
int mat_cop_locate_point(const dpt *point, g_cont *g, char *bv, dpt *on_point);

/* Test hook: 0 decides every edge of a ray by the exact tests alone; 1
 * (the default) lets double filters with proven error bounds answer
 * first where they are certain (a sloped segment's side, an arc's circle
 * test).  The answers are the same.  Per thread. */
void mat_cop_set_ray_filters(int on);

/* The location pass for the vertices of graph a near graph b (which: 1 for
 * g_c1 against g_c2, 2 for the reverse; it only selects a counter).  Sets
 * bv1 and bv2 of the edges of a, snaps vertices lying on b's boundary onto
 * it (splitting b's edge there) and puts the edges of a without an outside
 * end on a's touched list.  An inside vertex within 1e-6 of b's box border
 * is taken as outside. */
int mat_cop_locate_vertices(g_cont *a, g_cont *b, int which);
/* Ends the location pass located on their own (the edge walked next did
 * not start there, or hits were passed over after it), on this thread
 * (test hook): with the points located, it tells how a walk chained its
 * edges. */
long long mat_cop_lone_ends(void);

/* Moves every end of an edge of g that equals *point exactly to *new_point
 * and recomputes the edges changed (segments' values, arcs refreshed).
 * The edges are found through g's box index around the point, or by
 * walking the whole chain when g has none or walk_all is set (so that a
 * walk over the engine's hit list is not disturbed).  Box entries are not
 * renewed.  21001 for an edge that is neither a segment nor an arc. */
int mat_cop_move_vertex(const dpt *point, const dpt *new_point, g_cont *g, char walk_all);

/* Recomputes an arc after one of its ends moved: centre equidistant from
 * the ends, radius, box, start angle and sweep.  A sweep that changed by
 * 0.2 rad or more (the arc turned over) fails with 21001. */
int mat_cop_arc_refresh(local_edge *e);

/* ================================================================== */
/* intersection and splitting                                           */
/* ================================================================== */

/* Intersection codes of an edge pair (e1 of g_c1, e2 of g_c2). */
#define MAT_COP_INT_NONE 0      /* no intersection, or only shared ends */
#define MAT_COP_INT_CROSS 1     /* both edges split at the point(s) */
#define MAT_COP_INT_STAGGER 2   /* e1 at the first point(s), e2 at the others */
#define MAT_COP_INT_IN_E2 3     /* e2 contains e1: e2 split at e1's inner end(s) */
#define MAT_COP_INT_IN_E1 4     /* e1 contains e2: e1 split at e2's inner end(s) */
#define MAT_COP_INT_SAME 5      /* the same extent: no split */

/* Code and points (up to 4) of two segment edges. */
int mat_cop_seg_pair(const local_edge *e1, const local_edge *e2, dpt points[4], int *code, int *npoints);

/* Code and points of any edge pair (segments and arcs); segment-arc and
 * arc-arc pairs use the engine's point list. */
int mat_cop_pair_code(const local_edge *e1, const local_edge *e2, dpt points[4], int *code, int *npoints);
/* Test hook: 0 decides the side tests of a vertical or horizontal
 * segment against a sloped one by the exact tests alone; 1 (the default)
 * lets a double evaluation with a proven error bound answer first where
 * it is certain.  The answers are the same.  Per thread. */
void mat_cop_set_pair_filters(int on);

/* Intersects edge e1 of g_c1 with edge e2 of g_c2 and splits them by the
 * code; the new pieces of e1 are added to new_edges (at most 10); crossed
 * is set when anything was split. */
int mat_cop_intersect_pair(g_cont *g_c1, int e1, g_cont *g_c2, int e2, char *crossed, int new_edges[10],
                           int *num_new_edges_p);

/* The intersection pass of a step: every pair of edges whose boxes meet,
 * the result graph searched through its box index.  crossed tells whether
 * anything was split.  A pass that would grow either graph to 20 times the
 * larger edge count at entry fails with 21001. */
int mat_cop_intersect_graphs(g_cont *g_c1, g_cont *g_c2, char *crossed);
/* Test hooks (per thread): mode 1 takes every box of an operand edge from
 * its record as the pass meets it (the reference), 0 from a copy of the
 * operand's boxes kept beside the pass (default), 2 as 0 with a copy of
 * eight boxes filed in the grid whatever the chain's length, the rest of a
 * longer chain walked, 3 as 0 with every entry of the copy compared (no
 * grid of the copy's boxes), 4 as 0 with every copy filed in the grid
 * whatever its length; the operand boxes the copies' scans compared with
 * e1's. */
void mat_cop_set_pair_mode(int mode);
long long mat_cop_pair_scans(void);

/* Splits edge `edge` of graph g (records from pool) at *point.  A point
 * within 1e-6 of an end only makes that end's value B.  Otherwise the edge
 * keeps the part up to the point and a new edge, appended to the chain,
 * runs from the point to the old end; B at the split point, the new
 * edge's bve unset, both on the touched list, the box index updated.
 * Arc pieces that are tiny (or came out of a wrap-around) become
 * segments.  angle: the point's angle from an arc's centre, or any value
 * above 2 pi to have it computed.  new_edges (optional) receives the new
 * index; an eleventh entry fails with "*num_new_edges_p < 10". */
int mat_cop_split_edge(int edge, const dpt *point, double angle, local_edges_control *pool, int *new_edges,
                       int *num_new_edges_p, g_cont *g);
/* Test hook (per thread): mode 1 builds both parts of a split in local
 * copies through the general segment values and stores them (the
 * reference); 0 (the default) cuts a segment's record in place and copies
 * it once into the new record.  The records come out the same. */
void mat_cop_set_split_mode(int mode);

/* Gives B to every end of an edge of g within 1e-6 of p and puts those
 * edges on the touched list (nothing moves). */
int mat_cop_ends_to_boundary(g_cont *g, const dpt *p);

/* Splits an edge at two points: at the farther one (along the edge) first,
 * then at the nearer one, so the edge ends at the nearer point and the
 * middle piece runs between them; equal points (within 1e-6) split once. */
int mat_cop_split_edge_twice(const dpt points[2], int edge, g_cont *g, int *new_edges, int *num_new_edges_p,
                             local_edges_control *pool);

/* ================================================================== */
/* classification and selection                                         */
/* ================================================================== */

/* Value of an edge from its end values: I I -> I, O O -> O, B with X ->
 * X, B B -> B; I with O is a conflict (-1).  An end of value 3: 21001
 * ("bv1 != bv1" / "bv2 != bv2"). */
#define MAT_COP_BV_CONFLICT (-1)
int mat_cop_edge_value(const local_edge *e, int *v);

/* Value of an edge by its midpoint located against g (O when g is empty or
 * the midpoint lies outside g's box widened by 1e-6); no split. */
int mat_cop_locate_edge(const local_edge *e, char *bv, g_cont *g);

/* The first edge of g_c2 with both ends B that coincides with edge e of
 * g_c1 (both ends B): *twin_kind 1 same direction, 2 opposite, 0 none. */
int mat_cop_find_twin(const local_edge *e, int *twin_kind, int *twin);

/* Repairs one edge whose ends were found inside and outside (a crossing
 * the intersection pass missed): which 0 for an edge of g_c1 against
 * g_c2, 1 for the reverse.  The nearest edge of the other graph (within 5
 * units) is split where they touch, or the nearby vertices are joined,
 * and the conflicting end becomes B. */
int mat_cop_classify_edges(int e_num, int which);

/* The conflict repair of both graphs, run at the start of every
 * selection. */
int mat_cop_classify(g_cont *g_c1, g_cont *g_c2, const cop_setup *setup);

/* The edges of g that location passes on this thread leave with one end
 * inside and the other outside the other graph (conflicts) are kept from
 * now on, in place of those kept before.  Location is the only step that
 * gives an edge two such ends: splits, repairs and moves between the
 * graphs give its ends B or one value. */
void mat_cop_located_conflicts_reset(const g_cont *g);
/* Whether none of the kept edges conflicts any longer (split at a
 * crossing or repaired), those left beyond the kept ones included; false
 * when some of those could not be listed.  The pool records are read by
 * number: a kept edge since dropped is judged by what its record now
 * holds. */
bool mat_cop_located_conflicts_resolved(void);
/* Reference mode (test hook): on, more conflicts left than are kept make
 * mat_cop_located_conflicts_resolved false without a look at them, as
 * before the ones beyond were listed. */
void mat_cop_set_conflicts_literal(int on);
/* The kept edges (pool numbers), the ones left beyond them, and whether
 * some of those could not be listed. */
void mat_cop_located_conflicts_list(const int **edges, int *num, const int **beyond, int *num_beyond, bool *lost);

/* The next mat_cop_classify on this thread may take g as holding no
 * conflicting edge (the fold's claim; null: none): it then repairs nothing
 * in g and does not ask g's box index for the edges in the other graph's
 * box, only enters its find mode as that find would.  The claim is used
 * once.  Mode 1 (reference) ignores claims; mode 2 runs the find as well
 * and counts the hits that conflict (mat_cop_clean_mismatches). */
void mat_cop_classify_clean(const g_cont *g);
void mat_cop_set_clean_mode(int mode);
/* Claims used, and found wrong in mode 2, on this thread (test hooks). */
long long mat_cop_clean_skips(void);
long long mat_cop_clean_mismatches(void);

/* Selection of one step (final 0: kept operand edges move into g_c1,
 * dropped result edges are marked del, g_c2 is emptied) or the final
 * selection (final 1: the kept edges of both graphs become the engine's
 * critical edges).  p is the operand index, op its operation. */
int mat_cop_select_edges(g_cont *g_c1, g_cont *g_c2, int p, int op, char final, const cop_setup *setup);

/* Every edge of g gets bv (0 or 1) as all three values, del, moved and
 * touched cleared; with I every edge is put on the touched list. */
int mat_cop_set_values(g_cont *g, int bv);
/* Removes the edges with an end of value bv: O walks the chain, I the
 * touched list (which is emptied). */
int mat_cop_drop_by_value(g_cont *g, int bv);
/* Appends every edge of g_c2 to g_c1 (cleared first unless keep) with all
 * values bv, and empties g_c2. */
int mat_cop_move_graph(int keep, int bv);
/* The step of two graphs that do not cross, by containment alone. */
int mat_cop_merge_disjoint(int op, char boxes_overlap, char last);
/* For a graph g of one full circle, located against other with no
 * crossing found: also locates the point opposite its vertex, and when
 * that point's value (I or O) differs from the vertex's and the point lies
 * farther from other's boundary, gives the edge that value at both ends
 * (on g's touched list for I, off it for O).  Other graphs are left as
 * they are. */
int mat_cop_settle_lone_circle(g_cont *g, g_cont *other);

/* ================================================================== */
/* one step                                                             */
/* ================================================================== */

/* Starts a fold: empties both graphs and the critical arrays, gives g_c1 a
 * box index (created or cleared) when the setup asks for one (or deletes
 * it), and enters the first operand into g_c1 whatever its op.  A CONT
 * operand with an invalid pointer enters nothing.  setup null: the
 * default. */
int mat_cop_fold_start(const cont_op *first, const cop_setup *setup);

/* Folds operand p into g_c1: enters it into g_c2 (reversed for op 3),
 * merges when the graphs' boxes do not meet, otherwise locates both ways,
 * intersects, and merges (no crossing, nothing touched) or -- unless last
 * -- selects and snaps. */
int mat_cop_fold_operand(const cont_op *operand, int p, char last, const cop_setup *setup);

/* The final selection with the op of the last operand. */
int mat_cop_fold_final(int op, const cop_setup *setup);

/* ================================================================== */
/* the distance of the conflict repair                                  */
/* ================================================================== */

/* Distance of two SEG or CURVE shapes with their nearest points (the
 * repair's one distance call). */
struct mat_dist;
int mat_cop_shape_dist(const shape *s1, const shape *s2, struct mat_dist *d);

/* Distance of point p to an arc edge: to its circle with the nearest
 * circle point when that point lies in the arc's sector, else to the
 * nearer end; a distance in (0, 1) counts as 1. */
void mat_cop_arc_distance(const dpt *p, const local_edge *arc, double *dist, dpt *nearest);

/* Distance of point p to a segment or arc edge, not floored. */
double mat_cop_edge_distance(const dpt *p, const local_edge *e);

/* ================================================================== */
/* helpers shared by the step's sources                                 */
/* ================================================================== */

/* The record of a check that hard input can trip: INTERNAL, written with
 * the log's copy to standard output switched off, no sound. */
void mat_cop_quiet_record(const char *text, const char *file, int line);
#define MAT_COP_QUIET_CHECK(cond, text)                            \
    do {                                                           \
        if (!(cond)) {                                             \
            mat_cop_quiet_record((text), __FILE__, __LINE__);      \
            return MAT_COP_ERR_ARG;                                \
        }                                                          \
    } while (0)

/* Points equal within 1e-6 per coordinate. */
static inline int mat_cop_near(const dpt *a, const dpt *b)
{
    return fabs(a->x - b->x) <= MAT_COP_EPS && fabs(a->y - b->y) <= MAT_COP_EPS;
}
/* Two arcs lie on one circle when their centres agree within
 * MAT_COP_ONE_CIRCLE per coordinate and their radii within it.  Such pairs
 * arise where several round ends of one width meet about one centre and
 * the snapping re-centres one of them (rounding the ends of a cut cap
 * moves its centre by some 1e-5 unit): their circles cross, if at all, at
 * angles near 1e-9 radian, where no crossing point is meaningful, and the
 * ends of one lie off the other by more than the 1e-6 of the point tests.
 * The pairing (their concentric overlap), the twin test and the location
 * of an arc's end against the other graph take this one decision, so that
 * the ends of one arc become vertices of the other and the coincident
 * pieces pair up as twins.  The value stays far below the half unit of the
 * snapping, and above the re-centring of a piece split at a point that
 * lies so far off its circle. */
#define MAT_COP_ONE_CIRCLE 3e-4
/* An arc piece that a split leaves within this many units of its other
 * end in x and y may become a segment (a chord of its circle). */
#define MAT_COP_CHORD_PIECE 10.0
static inline int mat_cop_one_circle(const local_edge *a, const local_edge *b)
{
    return fabs(a->curve.pc.x - b->curve.pc.x) <= MAT_COP_ONE_CIRCLE &&
           fabs(a->curve.pc.y - b->curve.pc.y) <= MAT_COP_ONE_CIRCLE &&
           fabs(a->cons.curve.r - b->cons.curve.r) <= MAT_COP_ONE_CIRCLE;
}
static inline int mat_cop_same(const dpt *a, const dpt *b)
{
    return a->x == b->x && a->y == b->y;
}
/* The edge record of pool index i. */
static inline local_edge *mat_cop_edge_at(const local_edges_control *pool, int i)
{
    return &(*pool->local_edges)[i];
}
/* Asks for the record of edge i early.  Forced inline, as are its
 * callers: a function that only prefetches reads as one without effects,
 * and the compiler drops the calls to it. */
__attribute__((always_inline)) static inline void mat_cop_prefetch_edge(const local_edges_control *pool, int i)
{
    const char *rec = (const char *)mat_cop_edge_at(pool, i);
    for (size_t off = 0; off < sizeof(local_edge); off += 64)
        __builtin_prefetch(rec + off);
    __builtin_prefetch(rec + sizeof(local_edge) - 1);
}
/* Asks for the record of hit h + ahead of a hit list early: walks over
 * the box index's hits meet their records in no useful memory order. */
__attribute__((always_inline)) static inline void mat_cop_prefetch_hit(const local_edges_control *pool,
                                                                     const ind_list *hits, int h)
{
    const int ahead = 8;
    if (h + ahead < hits->num)
        mat_cop_prefetch_edge(pool, hits->ind[h + ahead]);
}
/* The same for a walk over the hits at positions at[0 .. num) of a hit
 * list, at its k-th: the record of the hit listed that far ahead. */
__attribute__((always_inline)) static inline void mat_cop_prefetch_listed(const local_edges_control *pool,
                                                                        const ind_list *hits, const int *at,
                                                                        int num, int k)
{
    const int ahead = 8;
    if (k + ahead < num)
        mat_cop_prefetch_edge(pool, hits->ind[at[k + ahead]]);
}
/* Adds one index to a hit list, growing it by its step when full; a
 * refused growth: "((unsigned int)(_new_buf) > 1000)", 21002. */
int mat_cop_hits_push(ind_list *list, int value);

/* ================================================================== */
/* the graph print                                                      */
/* ================================================================== */

/* Writes both engine graphs and the pool's counts at log level 0. */
void mat_cop_print_graphs(void);
/* Its pieces: one graph (1 the result, 2 the operand) and the pool line. */
void mat_cop_print_graph(int number);
void mat_cop_print_pool(void);

#endif
