/*
 * mat_dipoly.h -- the double-precision indexed polygon and the
 * self-intersection test.
 *
 * A dpoly is a read-only companion of one closed polygon: every edge copied
 * into doubles with its box, its length and its position along the
 * perimeter, and, above MAT_DIPOLY_INDEX_MIN edges, the edge boxes entered
 * in a 2-D box index (tov_2d.h) so that the edges near one edge are found
 * without scanning them all.  Index cells are 65536 units (c >> 16); an
 * edge is entered with its box widened by one unit on each side, a query
 * for an edge uses its own box, so an edge always finds itself.
 *
 * Lifecycle: mat__dipoly_init (zeroes) -> mat__dipoly_create -> queries ->
 * mat__dipoly_free (zeroes again).  The record copies the polygon at build
 * time; it is not updated when the polygon changes.  After a failed create
 * the caller frees the partly built record with mat__dipoly_free.
 *
 * Statuses: 0; 669000 a failed check of this module (assertion record with
 * the check's text): bad pointer, a polygon that is not closed, an edge
 * number out of range, an edge kind other than segment or arc; 20001 the
 * edge array cannot be allocated and every failed check of mat__poly_si;
 * 16001 / 16004 a result list without its magic / that cannot grow; a
 * failing index, list or intersection call's own status, traced.
 *
 * Not re-entrant for one record (its query list is reused); two records
 * can be used alternately.  Index handles live in the 2-D index module's
 * table, which is not guarded.
 */
#ifndef MAT_DIPOLY_H
#define MAT_DIPOLY_H

#include <stdbool.h>
#include <string.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"
#include "tov/tov_sort.h"

TOV_BEGIN_DECLS

#define MAT_DIPOLY_ERR 669000
/* Polygons with more edges than this get a box index. */
#define MAT_DIPOLY_INDEX_MIN 10

/* One edge.  shape.type is MAT_SHAPE_SEG (2) or MAT_SHAPE_CURVE (4); ps, pe
 * (and for an arc pc and the cw bit of flags) in doubles.  A segment keeps
 * its integer end points ps.x, ps.y, pe.x, pe.y in the slot an arc uses for
 * pc (read them with mat_dedge_seg).  len: segments their length rounded to
 * the nearest unit, arcs their length truncated; cum_len the sum of len
 * over the earlier edges. */
typedef struct dedge {
    limits limits;
    dshape shape;
    int len;
    double cum_len;
} dedge;

typedef struct dpoly {
    int index;             /* 2-D index handle, 0 without an index */
    int nedge;
    double total_length;   /* sum of len over all edges */
    dedge *edge;           /* nedge records, owned */
    limits limits;         /* the polygon's box */
    ind_list ind_list;     /* result of the last box query (only with an index) */
    const mat_cont_struc *poly; /* the source polygon, not owned */
} dpoly;

/* The integer end points a segment edge keeps. */
static inline void mat_dedge_seg(const dedge *de, mat_seg *seg)
{
    memcpy(seg, &de->shape.s.curve.pc, sizeof *seg);
}

/* Zeroes the whole record. */
int mat__dipoly_init(dpoly *dpoly);
/* Builds the record from a closed polygon (POLY, LIM, is_checked set):
 * boxes, double shapes, lengths, and with more than 10 edges the index
 * (default classes, initial quantum nedge, sorted) and the query list
 * (capacity 10, step 10). */
int mat__dipoly_create(dpoly *dpoly, const mat_cont_struc *poly);
/* Deletes the index and the query list (when there is an index), frees the
 * edge array and zeroes the record.  A failing delete or destruct is passed
 * up at once with the record left as it was. */
int mat__dipoly_free(dpoly *dpoly);
/* With an index: the record's ind_list receives the numbers of all edges
 * whose stored cell boxes meet the cells of edge de's own box, in the
 * index's order.  Without an index: nothing. */
int mat_dipoly_find_edge(dpoly *dpoly, const dedge *de);
/* The same for a box given in cells; without an index ind_list is not
 * touched. */
int mat__dipoly_find(dpoly *dpoly, int cx1, int cy1, int cx2, int cy2);
/* Later queries no longer report edge i (the edge array is unchanged).
 * 669000 "i < dpoly->nedge". */
int mat__dipoly_remove_edge(dpoly *dpoly, int i);
/* The edge as an integer shape: a segment from its kept integer ends, an
 * arc with its six doubles rounded half away from zero and flags bit 0 set
 * from cw (the other flag bits are not written). */
int mat__dipoly_edge2shape(const dedge *de, shape *shape);
/* Clears list and appends the numbers of the edges after cur that may meet
 * edge cur: with an index those above cur among mat_dipoly_find_edge's
 * result, in ascending order; without, cur + 1 .. nedge - 1. */
int mat_dipoly_candidates(dpoly *dpoly, int cur, ind_list *list);
/* The points of two edges into ip (append as for the pair routines): two
 * segments on their integer ends, a segment and an arc, or two arcs (de1
 * first) in doubles; any other pair: nothing and 0. */
int mat_dipoly_intersect(const dedge *de1, const dedge *de2, ip *ip, int append);
/* *is_end = 1 when dpt lies less than 9.5 units from de's end point. */
int mat_dipoly_is_end(const dedge *de, const dpt *dpt, int *is_end);
/* The self-intersection scan into the caller's constructed list ip (its
 * count set to 0 first): every contact of two edges except a touch within
 * 9.5 units of the vertex two consecutive edges share, once per pair of
 * edges; with stop_at_first the scan ends at the first point. */
int mat__dipoly_si(dpoly *dpoly, bool stop_at_first, ip *ip);

/* The self-intersection points of a closed polygon: *numpt their number and,
 * when points is given, *points a new array of them (tracked; the caller
 * frees it with tov__mem_free) or null when there are none.  20001 for a
 * bad poly or numpt pointer, a polygon that is not closed, or a point array
 * that cannot be allocated (then *numpt is 0 and *points null).  The pairs
 * are found by one sweep over the edges sorted by their boxes, the same
 * pairs in the same order as mat__dipoly_si on a new record; then
 * O(n log n + pairs) for n edges. */
TOV_API int mat__poly_si(const mat_cont_struc *poly, bool stop_at_first, point **points, int *numpt);

/* Tests: on != 0 makes the scan test every candidate pair the index gives
 * (no box prefilter), and off != 0 builds no index, as the references the
 * fast scan is held against.  Results are the same. */
void mat_dipoly_set_reference(int exhaustive, int no_index);
/* Tests and benchmarks: on != 0 makes mat__poly_si scan edge by edge over
 * the box index (mat__dipoly_si) instead of over the pairs of one sweep of
 * the edges sorted by their boxes; the same points in the same order. */
void mat_dipoly_set_edge_queries(int on);

TOV_END_DECLS

#endif
