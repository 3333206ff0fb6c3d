/*
 * mat_cop_kit.h -- the edge-graph kit (internal): the boolean engine's
 * graph, pool and critical-point routines as checked entries for the fill
 * and the decomposition, which run them on graphs, pools and arrays of
 * their own (the caller owns and frees those through tov__mem_*).
 *
 * Critical points and edges: entering an edge appends its two end points
 * (start first) and one critical edge, so the edge count stays half the
 * point count and points 2k and 2k + 1 belong to edge k.  The use count
 * of a point lives in bits 9-31 of its flags (mat_cop_edge.h).
 *
 * Statuses: 0; 21001 an invalid pointer or index (the INTERNAL record with
 * the quoted check text); 21002 an array or the pool that cannot grow (the
 * record "((unsigned int)(_new_buf) > 1000)", everything left as it was);
 * a callee's status traced and passed up.
 */
#ifndef MAT_COP_KIT_H
#define MAT_COP_KIT_H

#include "mat/boolean/mat_cop_edge.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Points grow by 3000 at a time, critical edges by 1500. */
#define MAT_COP_CP_STEP 3000
#define MAT_COP_CE_STEP 1500

/* Takes a record from the pool's free list (the pool grows by 1000 records
 * when it is empty) and stores its index; its links become -1 and its del,
 * moved and touched flags are cleared. */
int mat__cop_alloc_local_edge(int *num_edge_p, local_edges_control *local_edges_control);

/* Enters the two end points of an edge (a segment or an arc) and one
 * critical edge pointing at pool record edge_index: points get their
 * position, their leaving direction in clock units, the arc and clockwise
 * bits, the start bit on the first, use count 1.  A segment whose ends lie
 * within 1e-6 of each other enters nothing. */
int mat__cop_add_edge_cps(local_edge *edge, int edge_index, cp_control *cp_control, ce_control *ce_control);

/* Makes room for num_edges more edges (their points and critical edges)
 * after those entered, so that entering them grows nothing: an array too
 * small grows to the room needed or to twice its capacity, whichever is
 * more.  The engine calls it before entering a whole graph, where growing
 * by the fixed steps above would copy a large array once per step.
 * Statuses: 0; 21002 an array that cannot grow (the arrays keep their
 * contents; one of them may have grown). */
int mat_cop_reserve_cps(cp_control *cp_control, ce_control *ce_control, long long num_edges);

/* The point at the other end of point np's critical edge (after the
 * ordering has set the edge's ps and pe). */
int mat__cop_other_cp(int np, int *other_np_p, cp_control *cp_control, ce_control *ce_control);

/* Lowers the use count of point np and of every point at exactly its
 * position whose count is above 0, by one each (never below 0). */
int mat__cop_release_cp(int np, cp_control *cp_control);

/* Empties a graph onto its pool's free list in one splice. */
int mat__cop_clear_graph(g_cont *g_cont, local_edges_control *local_edges_control);

/* Links pool record edge_index (edge points at it) at the end of the
 * graph's chain, enters its box in the graph's box index and, unless
 * no_limits, widens the graph's limits. */
int mat__cop_append_edge(g_cont *g_cont, local_edge *edge, int edge_index, char no_limits,
                         local_edges_control *local_edges_control);

/* Splits edge edge_index of a graph at a point (the engine's split, with
 * the caller's graph and pool): a point within 1e-6 of an end only marks
 * that end B; otherwise the edge keeps the part up to the point and a new
 * edge is appended for the rest.  angle: the point's angle from an arc's
 * centre, or any value above 2 pi to have it computed.  new_edges (may be
 * null) receives the new index; at most 10 entries. */
int mat__cop_split_edge(g_cont *g_cont, int edge_index, dpt *point, double angle,
                        local_edges_control *local_edges_control, int *new_edges, int *num_new_edges_p);

/* Intersection points of two segments in doubles, by the engine's rules
 * for segment pairs (a crossing, a touching end, the inner ends of a
 * collinear overlap; up to two points).  append 0 empties the list first;
 * the tangent flag is cleared.  Each point is appended as computed and
 * rounded half away from zero.  16001 for a list without its magic, 16004
 * when it cannot grow. */
int mat__cop_edge_intersect(dseg *e1, dseg *e2, ip *ip, int append);

/* qsort order of critical points: x, y, the direction turned so that 6
 * o'clock comes first (an exact 6 o'clock counts as 12 unless the rank is
 * 2), then the rank (1 a segment end; an arc end 2 when its start bit
 * equals its clockwise bit, else 0), all ascending. */
int mat__cop_cp_compare(const void *a, const void *b);

#ifdef __cplusplus
}
#endif

#endif
