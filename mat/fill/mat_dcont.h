/*
 * mat_dcont.h -- the planar double-precision contour.
 *
 * A planar contour holds a contour as an edge graph in doubles: every edge
 * of every polygon is a segment or an arc, every edge end a control point,
 * and the edges are chained into closed loops (the chain runs through all
 * loops one after the other; eop marks the last edge of each).  The
 * decomposition loads a contour, splits its arcs into monotone pieces,
 * shoots horizontal cuts from its vertices, subdivides long loops and reads
 * the loops back as island polygons; loading and writing straight back
 * normalises a contour.
 *
 * Handles: a planar contour is addressed by 50000 + its slot in a
 * process-wide table.  The table has no lock: one thread at a time uses the
 * module, and a planar contour belongs to the caller that created it.
 *
 * Order of use: create, load once, edit (split, cut, subdivide), read back
 * (to_cont or to_poly_list), free.  Every edit ends with the loops rebuilt
 * and the control points sorted.  An operation that fails part way leaves
 * the planar contour in a partial state: the owner only frees it.
 *
 * Statuses: 0; 709000 a failed argument or internal check (an INTERNAL
 * record with the check's text); 709001 exhausted memory; 709003 an odd
 * number of edge ends at one location, or a loop walk with no way out; a
 * callee's status traced with status_check and passed up unchanged.
 *
 * Tolerance: points and coordinates are equal within 1e-6 in each
 * coordinate.
 */
#ifndef MAT_DCONT_H
#define MAT_DCONT_H

#include <stdint.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_DCONT_ERR_ARG 709000
#define MAT_DCONT_ERR_MEM 709001
#define MAT_DCONT_ERR_ODD 709003

#define MAT_DCONT_HOLES_ERR 702000 /* a failed check of the bad-hole repair's work data */

#define MAT_DCONT_HANDLE_BASE 50000
#define MAT_DCONT_EPS 0.000001

/* Edge flags (dcont_local_edge.f). */
#define MAT_DCONT_F_NEW 0x3f     /* set on every new edge */
#define MAT_DCONT_F_RAY 0x30     /* edges the ray search takes */
#define MAT_DCONT_F_HORIZ 0x40   /* horizontal segment */
#define MAT_DCONT_F_SLANTED 0x80 /* neither horizontal nor vertical segment */
#define MAT_DCONT_F_REMOVED 0x100
#define MAT_DCONT_F_AGAINST 0x200 /* walked an odd number of times backwards: its
                                   * material may lie to its left */
#define MAT_DCONT_F_EOP 0x800 /* last edge of its loop */

/* Control-point flags (dcont_cp.flags). */
#define MAT_DCONT_CP_ARC 0x1
#define MAT_DCONT_CP_CW 0x2
#define MAT_DCONT_CP_START 0x4
#define MAT_DCONT_CP_ONE_WAY 0x10 /* cut edge: may only be left forwards */
#define MAT_DCONT_CP_VISITED 0x100
#define MAT_DCONT_CP_NT_SHIFT 9 /* bits 9..31: points at the same location */
#define MAT_DCONT_CP_NT(cp) ((int)((cp)->flags >> MAT_DCONT_CP_NT_SHIFT))

/* One edge.  geom is a dcurve; a segment uses ps and pe only.  slope and
 * intercept (y at x = 0) are valid for slanted segments; an arc keeps its
 * radius, start angle and signed sweep (negative clockwise). */
typedef struct dcont_local_edge {
    dcurve geom;
    dlimits limits;
    double slope_or_r;
    double icept_or_ang;
    double sweep;
    int32_t next, prev; /* chain neighbours, -1 at the ends */
    int32_t ps, pe;     /* control points, -1 when none */
    int16_t type;       /* MAT_CONT_TYPE_SEG or MAT_CONT_TYPE_CURVE */
    uint16_t f;
} dcont_local_edge;

/* One control point: an edge end with the edge's direction there in clock
 * units [0, 12) (0 is +y, 3 is +x), pointing away from the point along the
 * edge. */
typedef struct dcont_cp {
    double x, y;
    double dir;
    int32_t nlocal_edge; /* -1 once its edge is removed */
    uint32_t flags;
} dcont_cp;

struct dcont_rows;

typedef struct dcont {
    int32_t first_edge, last_edge;
    int32_t nedges;   /* registered edges */
    int32_t index_id; /* box index over the edges, -1 none */
    dlimits limits;   /* union of the registered edges' boxes */
    dcont_cp *cp_array;
    int32_t cp_array_num, cp_array_alloc;
    dcont_local_edge *local_edges;
    int32_t local_edges_num, alloc_local_edges;
    int32_t loop_iter; /* first edge of the loop returned last, -1 at the start */
    uint8_t inited;
    struct dcont_rows *rows; /* rows of edges for the rays, null when not built:
                              * built by the first ray, kept up by new edges */
    int32_t cps_sorted;      /* control points in the order of the last sort
                              * (those before the ones added since) */
    int32_t loop_iter_end;   /* last edge of the loop returned last while the
                              * chain is unchanged since, else -1 */
} dcont;

/* One hit of a horizontal ray. */
typedef struct dcont_hit {
    double x, y;
    int32_t edge;
    uint8_t is_vertex; /* at an end of the edge */
} dcont_hit;

/* ---- module interfaces ---- */

/* New empty planar contour in the lowest free slot; *dcd gets its handle.
 * 709001 when the table cannot grow, 709000 when the record cannot be
 * allocated. */
int mat__dcont_create(int *dcd);
/* Frees a planar contour and its slot; dcd 0 does nothing (0).  709000 for
 * a handle out of range or freed. */
int mat__dcont_free(int dcd);
/* Loads a contour or a checked polygon into an empty planar contour: arcs
 * of small sweep and sagitta become chords, cusps between an arc and its
 * neighbour of the same polygon are trimmed.  A second load is refused
 * (709000).  709003 when a location holds an odd number of edge ends. */
int mat__dcont_load_cont(const mat_cont_struc *cont, int dcd);
/* Writes the whole edge chain, loop by loop, into a new contour in *cont
 * (the caller's): coordinates rounded, zero-length segments skipped, loops
 * of height 1 unit or less dropped.  *cont is null on a failure. */
int mat__dcont_to_cont(int dcd, mat_cont_struc **cont);
/* Create, load, write back, free: the normalised copy goes to *new_cont;
 * the input is neither changed nor freed. */
int mat__dcont_normalize_cont(const mat_cont_struc *cont, mat_cont_struc **new_cont);

/* Replaces every arc spanning more than one quadrant by its quadrant
 * pieces (the first and last keep the arc's own ends; a piece that its
 * recentring carries over its quadrant point again takes the circle with
 * its extreme at that point, or its chord, when either lies within one
 * unit of it); rebuilds the loops. */
int mat__dcont_split_arcs(int dcd);
/* Shoots horizontal cuts left and then right from the vertex locations the
 * vertex type test selects (flag 1: local extremes, horizontal edges,
 * locations of more than two ends) or from every location (other flags), up
 * to the nearest boundary when the ray runs into the material; rebuilds the
 * loops. */
int mat__dcont_cut_from_vertices(int dcd, int flag);
/* Cuts loops of more than max_edges edges by further horizontal cuts from
 * their side vertices (none from a vertex whose ray would run along the
 * loop's boundary), in passes until no loop is too long, a pass cuts
 * nothing, or 16 passes; max_edges <= 0 returns 0 before any check.  The
 * loops are rebuilt after each pass that found a cut point. */
int mat__dcont_subdivide(int dcd, int max_edges);
/* One island polygon per loop higher than 1 unit (holes reversed, the
 * pieces of an edge split by cuts joined into one segment again, each
 * simplified within 800 units unless the simplification would turn it
 * round or fit an arc over its lowest or highest point, when it is kept as
 * it is, without a record) in a new array of one slot per loop, the
 * slots behind *num null; the caller frees the polygons and the array
 * (tov__mem_free).  No edges: *polys null and *num 0.  709001 when the array
 * cannot be allocated.  On a failure nothing is handed out. */
int mat__dcont_to_poly_list(int dcd, mat_cont_struc ***polys, int *num);

/* Repairs the holes of a contour in island/hole order (is_inh set) that
 * meet exactly one edge of another polygon at exactly two points (a hole
 * lying against or poking through its island's outline, or touching it
 * with a vertex): when there is one, the contour is built again through
 * the boolean engine with every such hole subtracted from the islands, put
 * into island/hole order, and replaces *cont_p (the old contour freed).
 * Otherwise *cont_p is left untouched, as is a free-standing polygon.
 * 19001 for a bad pointer, a contour not marked is_inh or a failed
 * allocation of the rebuild; 702000 for a failed check or allocation of
 * the edge set; callees' statuses (the engine's among them) traced and
 * returned, *cont_p then as it was. */
int mat__dcont_fix_bad_holes(mat_cont_struc **cont_p);

/* ---- internals (the module's files and the tests) ---- */

/* The record of a valid handle, or null after logging the failed check. */
dcont *mat_dcont_get(int dcd);
/* The slot count of the handle table. */
int mat_dcont_table_alloc(void);

int mat_dcont_edge_from_record(const mat_cont_struc *record, dcont_local_edge *edge);
int mat_dcont_edge_from_dshape(const dshape *dshape, int reverse, dcont_local_edge *edge);
int mat_dcont_append_edge(const dcont_local_edge *edge, dcont *dc, int *index);
int mat_dcont_insert_edge_after(const dcont_local_edge *edge, dcont *dc, int after, int *index);
int mat_dcont_register_edge(int index, dcont *dc);
/* Control points of stored edge `index`; geometry from `edge` (the stored
 * edge itself when null). */
int mat_dcont_add_cp_pair(int index, const dcont_local_edge *edge, int one_way, dcont *dc);
int mat_dcont_remove_edge(dcont *dc, int index, int unlink);
/* Steps *index to the next edge of the chain (the first for -1) and points
 * *edge at it: 1 while there is one, 0 at the end of the chain. */
int mat_dcont_next_edge(int *index, dcont *dc, dcont_local_edge **edge);
/* with_comparison: sorts the control points (x, then y, within the
 * tolerance, end points first, stable), drops those of removed edges and
 * points the edges at their new places; then (always) stores in every
 * point the count of points at its location: 709003 when it is odd. */
int mat_dcont_sort_cps(dcont *dc, int with_comparison);
/* Adds one contour edge after the chain's last edge; first_of_poly set for
 * a polygon's first edge, which is not trimmed against the chain's last. */
int mat_dcont_add_edge(dcont *dc, const mat_cont_struc *record, int first_of_poly);
int mat_dcont_trim_cusp(dcont *dc, dcont_local_edge *edge);

/* Loops. */
int mat_dcont_relink(dcont *dc);
int mat_dcont_build_loops(dcont *dc);
/* The point by which the walk leaves the location of arriving end point f
 * (the sharpest right turn); 709003 when there is none. */
int mat_dcont_choose_exit(dcont *dc, int f, int *exit_cp);
int mat_dcont_next_loop(dcont *dc, int *counter, int *first, int *count);
int mat_dcont_count_loops(dcont *dc, int *n);

/* Rays.  dir 0 shoots towards -x, 1 towards +x. */
int mat_dcont_shoot_ray(dcont *dc, dpt p, int dir);
/* The nearest hit of a ray: *found set when the ray runs into the material
 * or the hit lies at p (*at_p). */
int mat_dcont_ray_hit(dcont *dc, dpt p, int dir, dcont_hit *hit, int *found, int *at_p);
int mat_dcont_vertex_type(dcont *dc, int cp, int *selected);
/* Test hook, per thread: with on set, every ray searches its whole band to
 * the far side and counts the crossings there (the literal search); by
 * default a ray searches the row of edges at its height outwards from its
 * start up to its nearest hit and judges from the edges at its start
 * whether it enters the material (the two sides of a cut left out, a
 * segment close to the ray's direction taken by the side of its other
 * end), falling back to the literal search when they cannot tell.  Both
 * give the same hits.  With on set, every sort of the control points is
 * also the merge sort of the whole array, where by default a sort after an
 * edit reorders the points of the last sort by insertion and merges the
 * new ones in when the points' classes show that to give the same order. */
void mat_dcont_set_reference_rays(int on);

TOV_END_DECLS

#endif
