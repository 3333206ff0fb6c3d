/*
 * mat_int_cross.h -- a segment or an arc against a contour: its crossings
 * with the contour's edges, each reported once, ordered along the query,
 * and (for a segment) whether its start lies inside the contour.
 *
 * What a crossing is:
 *   - the query crosses an edge inside it: one point;
 *   - the query passes through a vertex from one side of the contour to the
 *     other: one point, the vertex;
 *   - the query only touches the contour at a vertex (the contour stays on
 *     one side): the vertex is found twice and both are removed, or one is
 *     kept with flags bit 1;
 *   - two successive points within 4 units of each other in x and in y are
 *     taken as such a pair in any case.
 *
 * The candidate edges come from a caller's 2-D box index over the contour's
 * edges (indx_id >= 0) or from a walk of all edges (indx_id < 0).  The
 * index must hold, for every edge, its box with each coordinate shifted
 * right by 16 bits (arithmetic shift) under the id
 *     polygon position * m + edge index,
 * with the polygon position counted in record order
 * (mat__cont_get_sorted_poly) and m the second header word: nrec of a
 * contour, nedge of a free-standing polygon.  An id that does not decode to
 * an edge of the contour is 16001.
 *
 * Statuses: 0; 16001 a failed check (INTERNAL record with the check text);
 * 16004 the list cannot grow; callees' statuses traced and passed up.
 * Points appended before a failure stay in the list and the in/out code is
 * then MAT_INT_INOUT_UNKNOWN.
 *
 * The routines keep per-thread work records (the candidate list, the arc
 * order of the sort); two threads may call them at once.
 */
#ifndef MAT_INT_CROSS_H
#define MAT_INT_CROSS_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* In/out code of a segment's start. */
#define MAT_INT_INOUT_IN 1      /* inside: right of (or on) the nearest crossed edge */
#define MAT_INT_INOUT_OUT 2     /* outside */
#define MAT_INT_INOUT_UNKNOWN 4 /* not asked for, no crossing, an arc, or a parallel edge */

/* Flag bits of both entries. */
#define MAT_INT_CROSS_KEEP_ONE 1 /* keep tangencies and one point of each close pair */
#define MAT_INT_CROSS_INOUT 4    /* compute the in/out code */

/*
 * The crossings of segment `seg` with contour or checked polygon `cont`,
 * appended to `ip` (emptied first unless append; with append exactly 1 the
 * points already there are left untouched by the ordering and the pair
 * removal), ordered along the segment from its start.  *inout_p gets the
 * in/out code of seg->ps when flags has bit 4 and at least one crossing
 * remains, MAT_INT_INOUT_UNKNOWN otherwise.  `tangent` is the flag the last
 * edge pair left.  A contour without edges walked without an index is
 * 16001.
 */
TOV_API int mat__int_seg2cont(const mat_seg *seg, const mat_cont_struc *cont, int append, int flags, int indx_id,
                              ip *ip, int *inout_p);

/* The same for an arc (note the argument order); the points are ordered
 * along the arc from its start in its direction and the in/out code is
 * always MAT_INT_INOUT_UNKNOWN. */
TOV_API int mat__int_cont2curve(const mat_cont_struc *cont, const mat_curve *curve, int append, int flags,
                                int indx_id, ip *ip, int *inout_p);

/* ---- the routines behind them (module-internal; valid C, no exports) ---- */

/* The work of both entries on a SEG or CURVE edge record. */
int mat_int_shape2cont(const mat_cont_struc *edge, const mat_cont_struc *cont, int append, int flags, int indx_id,
                       ip *ip, int *inout_p);

/* The ids of every edge of a contour or polygon, in polygon and edge
 * order, with the largest edge count of a polygon as the multiplier
 * (*max_nedges_p).  The caller frees *ind_array_p (tov__mem_free).  16001
 * without edges or when an id would leave the int range. */
int mat_int_cont_edge_ids(const mat_cont_struc *cont, int **ind_array_p, int *edge_total_p, int *max_nedges_p);

struct mat_cont_poly_entry;
/* Decodes id (polygon position id / max_nedges, edge index id %
 * max_nedges) into the polygon, the edge index and the edge's address. */
int mat_int_get_edge_by_id(int id, const mat_cont_struc *cont, const struct mat_cont_poly_entry *poly_list,
                           int max_nedges, int poly_num, mat_cont_struc **poly_p, int *edge_id_p,
                           mat_cont_struc **edge_p);

/* Appends the start point of a SEG or CURVE edge unless a point found from
 * n_pt_prev on lies within 4 units of it (|s - p| + 0.5 <= 4), or the last
 * of them within 5. */
int mat_int_add_edge_start(const mat_cont_struc *edge, int n_pt_prev, ip *ip);

/* The segment about len long, centred where the arc's circle meets the ray
 * from its centre through pt, perpendicular to that ray. */
int mat_int_tangent_seg(const mat_curve *curve, const point *pt, int len, mat_seg *seg_p);

/* qsort comparisons of two points (-1, 0, 1). */
int mat_int_cmp_x_up(const void *p1, const void *p2);
int mat_int_cmp_x_down(const void *p1, const void *p2);
int mat_int_cmp_y_up(const void *p1, const void *p2);
int mat_int_cmp_y_down(const void *p1, const void *p2);
/* Along the arc last given to mat_int_sort_along_edge (the calling
 * thread's): keys within 4 units compare equal. */
int mat_int_cmp_along_arc(const void *p1, const void *p2);

/* The position of p along an arc with centre base and start base + ref
 * (factor -1 clockwise, +1 otherwise): 0 at the start of a clockwise arc,
 * growing to 2 |ref| along the arc's direction. */
int mat_int_arc_sort_key(const point *base, int factor, const point *p, const point *ref, double *key);

/* Orders pt[index] .. pt[num - 1] (and their dpt) along a SEG or CURVE
 * edge; ties keep their order. */
int mat_int_sort_along_edge(const mat_cont_struc *edge, int index, ip *ip);

/* Cross product of the directions of two segments, in doubles. */
int mat_int_seg_cross(const mat_seg *s1, const mat_seg *s2, double *cross);

/* *side = 1 when p lies right of (or on) the SEG or CURVE edge, y up; q is a
 * point on the edge near p (arcs only). */
int mat_int_side_of_edge(const mat_cont_struc *edge, const point *p, const point *q, int *side);

/* *hit = whether the probe segment touches either edge, or lies nearly
 * along a segment edge. */
int mat_int_probe_touches_edges(const mat_seg *probe, const mat_cont_struc *edge1, const mat_cont_struc *edge2,
                                int *hit);

/* on != 0: the walk without an index hands every edge to the pair routine
 * in id order, as the literal walk reads (the reference for tests);
 * otherwise edges and polygons far from the query are passed over, with
 * the same points, order, code and tangent flag. */
void mat_int_cross_set_reference(int on);

TOV_END_DECLS

#endif
