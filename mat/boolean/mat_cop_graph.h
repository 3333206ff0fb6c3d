/*
 * mat_cop_graph.h -- edge graphs of the boolean engine (internal): the
 * record pool, the graph operations, shapes turned into graph edges and
 * the snapping of a graph back to the integer grid.
 *
 * A pool is addressed through a local_edges_control; the engine owns one
 * (shared by its two graphs) and the fill and the decomposition own
 * theirs.  Indexes are stable: the array grows by 1000 records at a time
 * and may move, so no pointer to a record is kept across an allocation.
 * Emptying a graph splices its whole chain onto the free list at once.
 *
 * Engine state (per thread): the result graph g_c1 (the only one that gets
 * a 2-D box index), the operand graph g_c2, their pool, an intersection-
 * point list of 2 points and a hit list for box-index queries.
 *
 * Statuses: 0; 21001 a failed check (an INTERNAL record with the quoted
 * text); 21002 when the pool cannot grow; callees' statuses (contour
 * builders, box index, arc functions) traced and passed up.
 */
#ifndef MAT_COP_GRAPH_H
#define MAT_COP_GRAPH_H

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_edge.h"
#include "tov/tov_sort.h"

#define MAT_COP_POOL_STEP 1000

/* ---- pools and graphs ---- */

/* Points pool at store and makes it empty (no records, free head -1). */
void mat_cop_pool_wire(local_edges_store *store, local_edges_control *pool);
/* Frees the pool's array and empties it; graphs on it must be reset. */
void mat_cop_pool_release(local_edges_control *pool);
/* An empty graph without box index. */
void mat_cop_graph_init(g_cont *g);

/* Takes a record from the free list (growing the pool by 1000 records when
 * it is empty; a refused growth leaves the pool as it was, 21002) and
 * stores its index; next, prev and next_touched become -1 and del, moved
 * and touched are cleared.  Other fields keep what they held. */
int mat_cop_alloc_edge(local_edges_control *pool, int *num_edge_p);
/* Gives a record that is on no chain back to the free list. */
void mat_cop_free_edge(local_edges_control *pool, int index);

/* Empties a graph: limits empty; its chain onto the free list in one
 * splice; its box index (if any) cleared but kept. */
int mat_cop_clear_graph(g_cont *g_cont, local_edges_control *pool);

/* Links pool record `index` (edge points at it) at the end of the chain,
 * enters its box in the graph's box index and, unless no_limits, widens the
 * graph's limits. */
int mat_cop_append_edge(int index, local_edges_control *pool, g_cont *g_cont, local_edge *edge,
                        char no_limits);

/* Takes record `index` out of the chain (and the box index); unless keep,
 * it goes to the free list.  The touched list is not relinked, only its
 * count lowered. */
int mat_cop_unlink_edge(g_cont *g_cont, int index, char keep, local_edges_control *pool);

/* Box index entry of an edge: op 0 enters (or widens) its cell box, op 1
 * removes it.  The graph must have a box index. */
int mat_cop_grid_edge(g_cont *g_cont, const local_edge *edge, int index, int op);

/* Puts an edge on the graph's touched list unless it is on it. */
void mat_cop_touch_edge(g_cont *g_cont, local_edges_control *pool, int index);

/* ---- edge values ---- */

/* A segment's limits, ornt, slope and intercept from its ends. */
void mat_cop_seg_values(local_edge *e);
/* An arc's ang and sweep (cons.curve) from its ends, centre and direction;
 * 21001 "(dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.)" when an end
 * lies on the centre. */
int mat_cop_arc_angles(local_edge *e);

/* ---- building graphs ---- */

/* A segment edge (xs, ys) -> (xe, ye) with all three boundary values bv,
 * appended to g when g is given; *index_p (optional) gets its index. */
int mat_cop_add_seg(double xs, double ys, double xe, double ye, int bv, g_cont *g,
                    local_edges_control *pool, int *index_p);

/* A SEG or CURVE contour record as an edge appended to g (start and end
 * swapped and the direction inverted when reverse is set).  A CURVE whose
 * start and end both lie on its centre adds nothing. */
int mat_cop_add_edge(int bv, const mat_cont_struc *record, g_cont *g, char reverse,
                     local_edges_control *pool);

/* The outline of an operand shape as edges of g (cleared first unless
 * keep), in record order or, with reverse, backwards.  Shapes without area
 * add nothing; in normal precision line strokes nearly parallel to an axis
 * are snapped onto it first (mat_cop_snap_line). */
int mat_cop_shape_to_graph(const shape *shape, g_cont *g_cont, char reverse, char keep, int bv,
                           local_edges_control *pool);

/* The stroke snapping of normal precision applied to the ends of a line
 * stroke of half width r. */
void mat_cop_snap_line(mat_seg *seg, int r);

/* Rounds the edges of g to the integer grid after a step of a pass: the
 * touched list for op 1 and 3, every edge otherwise.  Collapsed pieces are
 * removed; kept edges get O everywhere and leave the touched list. */
int mat_cop_snap_edges(g_cont *g, local_edges_control *pool, int op);

/* ---- engine state ---- */

/* Counters of a thread's steps (they steer nothing). */
typedef struct mat_cop_stats {
    long long located[3];      /* points located by the location pass, by `which` */
    long long rays;            /* point locations (rays cast) */
    long long splits;          /* edges split */
    long long conflicts;       /* conflicting edges repaired */
    long long conflict_fails;  /* repairs that failed */
} mat_cop_stats;

/* A vertex of graph `graph` (1 the result, 2 the operand) at which the
 * intersection pass split an edge at one of its own ends. */
typedef struct mat_cop_end_split {
    dpt p;
    int graph;
} mat_cop_end_split;

typedef struct mat_cop_state {
    g_cont g_c1;              /* the result graph */
    g_cont g_c2;              /* the operand graph */
    local_edges_store store;  /* the pool's storage */
    local_edges_control pool; /* mat_cop_pool */
    struct ip ip;             /* intersection points, room for 2 */
    ind_list hits;            /* box-index hits (1000, growth 1000) */
    int ready;                /* mat_cop_engine_ready */
    /* The critical points and edges of the result graph (filled by the
     * final selection, consumed by the chaining). */
    crit_point *cp_array;
    int cp_array_num;
    int cp_alloc;
    crit_edge *ce_array;
    int ce_array_num;
    int ce_alloc;
    cp_control cps;
    ce_control ces;
    /* The classification's own hit list, made at its first use. */
    ind_list cls_hits;
    int cls_ready;
    /* Vertices where the intersection pass found the other graph while
     * their location had put them off it (collected while end_split_on). */
    mat_cop_end_split *end_splits;
    int num_end_splits;
    int alloc_end_splits;
    int end_split_on;
    mat_cop_stats stats;
    /* Changes made to box indexes through the engine (edges filed or
     * dropped, indexes cleared): a find repeated while the count stands
     * gives the same hits in the same order. */
    long long index_changes;
    /* The result edges the location pass found in an operand's box, kept
     * for the intersection pass of the same step (mat_cop_box_walk.h). */
    ind_list box_hits;
    int box_ready;
    unsigned char *box_far; /* per hit: the edge lies beside the operand's reach */
    int box_far_alloc;
    int box_valid;          /* kept hits waiting for the intersection pass */
    int box_index_id;
    int box_cells[4];
    long long box_changes;
} mat_cop_state;

/* This thread's engine state, once reached through mat_cop_eng_first
 * (null before).  A constant-initialised pointer is read inline without
 * the guard of the state's own thread_local construction, which the
 * engine's hot loops would otherwise pay at every access. */
extern thread_local constinit mat_cop_state *mat_cop_eng_reached;

/* This thread's engine state, constructed at the first call on the
 * thread (use mat_cop_eng). */
mat_cop_state *mat_cop_eng_first(void);

/* This thread's engine state. */
static inline mat_cop_state *mat_cop_eng(void)
{
    mat_cop_state *eng = mat_cop_eng_reached;
    return eng != nullptr ? eng : mat_cop_eng_first();
}

/* mat_cop_engine_init once the engine is not ready. */
int mat_cop_engine_setup(void);

/* The work arrays (pool, critical points and edges) stay with the thread
 * from one call to the next, so that a call reuses memory already written
 * instead of faulting in fresh pages (a failed call keeps them too: the
 * retries and the next call want them).  Past this many bytes they are
 * given back at the end of a call (mat_cop_engine_trim). */
#define MAT_COP_KEEP_BYTES (64LL << 20)

/* Bytes the thread's engine keeps in its work arrays (capacity, not use). */
long long mat_cop_engine_kept_bytes(void);

/* Gives back every block of this thread's engine state (work arrays, hit
 * and point lists, the result graph's box index) and leaves it as on a
 * thread that never ran the engine; counters stay.  0, or 21001 while a
 * pass holds the engine (nothing is freed). */
int mat_cop_engine_release(void);

/* The end of a call (with MAT_COP_KEEP_BYTES): when the kept work arrays
 * exceed keep_bytes, the state is released.  Does nothing while a pass
 * holds the engine (a nested call). */
void mat_cop_engine_trim(long long keep_bytes);

/* Gives back what only the fold searches with, once the final selection
 * has filled the critical arrays: the ray cache and the entries of the
 * result graph's box index (the index itself stays, empty, for the next
 * pass).  The chaining reads the pool's records and the critical arrays
 * alone, so its contour grows into memory the fold no longer needs.  The
 * result graph keeps its chain; the next fold starts by clearing it.
 * 0, or the box index's status. */
int mat_cop_engine_fold_done(void);

/* One-time set-up of this thread's engine (does nothing once done): the
 * point list, the hit list and two empty graphs.  A failing constructor's
 * status is returned and the engine stays not ready. */
static inline int mat_cop_engine_init(void)
{
    const mat_cop_state *eng = mat_cop_eng_reached;
    if (eng != nullptr && eng->ready)
        return 0;
    return mat_cop_engine_setup();
}

#endif
