/*
 * mat_dist_cont.h -- distances in which one side is a surface or a list of
 * pieces: contour against contour, outline against contour, outline against
 * outline, the ring contour of a stroked arc, and the inclusion and overlap
 * tests of whole surfaces (module-internal).
 *
 * A "contour" argument is a contour (HDR then LIM) or a checked polygon
 * (POLY then LIM, is_checked set); a record count of 2 is an empty contour.
 * Only SEG and CURVE records are measured; HDR, LIM, POLY and DEL records
 * are passed over.  A contour in hierarchy order with a hole index is
 * searched through the index: its main island (record 2) first, then only
 * the holes the index returns near the other side, widened step by step up
 * to the island's gap (or up to the bound) so that the nearest hole is
 * never missed.
 *
 * Results are mat_dist records: ps on the first argument, pe on the second,
 * dist negative when one side lies inside the other (then minus the gap
 * between the boundaries), intersect for touching or overlapping surfaces,
 * inclusion 1 when the first lies inside the second and -1 the other way.
 * An empty contour, or one that holds no polygon, gives dist INT_MAX,
 * intersect 0, inclusion 0 and both points (0, 0).
 *
 * bound: a distance beyond which pairs need not be measured; 0 or less
 * means none.  With a bound, a distance of at most bound is found exactly;
 * a larger one comes back at least as large as the true one, or INT_MAX.
 *
 * Statuses: 0; 15001 a failed argument or internal check (INTERNAL record
 * with the check text); 15002 a pair of outline pieces without a routine;
 * a callee's status traced and passed up.  The record is written only at
 * the end of a successful call, except that mat_dist_outline2cont in
 * DIST_MODE_INT_ONLY writes intersect and inclusion (both 0) when the boxes
 * are disjoint, and mat_dist_cont2cont in DIST_MODE_INT_ONLY leaves it
 * untouched then.
 *
 * The candidate lists and hole lists are the calling thread's, made on
 * first use; nothing here is re-entrant across threads' records.
 */
#ifndef MAT_DIST_CONT_H
#define MAT_DIST_CONT_H

#include <stdbool.h>

#include "mat/mat_types.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_trans.h"

TOV_BEGIN_DECLS

/* The status of the stroke checks on the pen shape of a square cap and on
 * a rectangle lying across a stroke's boundary. */
#define MAT_DIST_ERR_TRANS 18001

/* Distance between two contours or polygons. */
int mat_dist_cont2cont(const mat_cont_struc *cont1, const mat_cont_struc *cont2, mat_dist *mat_dist, int dist_mode,
                       int bound);
/* Distance from a contour or polygon to a contour in hierarchy order with a
 * hole index (indinh must be a contour).  DIST_MODE_INT_ONLY is measured as
 * DIST_MODE_FULL with bound 1. */
int mat_dist_cont2ind_inh(const mat_cont_struc *cont, const mat_cont_struc *indinh, mat_dist *mat_dist,
                          int dist_mode, int bound);
/* Distance from an outline (at least one piece) to a contour or polygon;
 * closed: the outline bounds an area (LINE, CIRCLE, SQUARE, RECT, ARC). */
int mat_dist_outline2cont(const outline *outline, bool closed, const mat_cont_struc *cont, int dist_mode, int bound,
                          mat_dist *mat_dist);
/* The same against a contour with a hole index. */
int mat_dist_outline2ind_inh(const outline *outline, bool closed, const mat_cont_struc *cont, int dist_mode,
                             int bound, mat_dist *mat_dist);
/* Distance between two outlines, every piece pair in DIST_MODE_FULL; the
 * first touching pair is the answer; no inclusion test of whole outlines
 * (inclusion comes only from circle pieces). */
int mat_dist_outline2outline(const outline *outline1, const outline *outline2, mat_dist *mat_dist);
/* Turns the outline of a stroked arc into a contour in the 12-record buffer
 * when the outline is a ring (two CIRCLE pieces) or six pieces; *is_cont_p
 * tells whether it did (0: the caller measures the outline itself).  The
 * six-piece contour is built from a round-capped copy of the arc; one that
 * would not fit the buffer is left to the outline. */
int mat_dist_arc2cont(mat_cont_struc *cont, bool *is_cont_p, const outline *outline, const mat_arc *arc);

/* ---- supporting operations ---- */

/* The test point of an edge record (SEG: the midpoint; CURVE: a point
 * inside the arc), for inclusion tests. */
int mat_dist_edge_test_point(const mat_cont_struc *edge, point *p);
/* The test point of the first edge of cont1 at or after record `from` and
 * before nrec, in cont2. */
int mat_dist_edge_mid_in_cont(const mat_cont_struc *cont1, int from, int nrec, const mat_cont_struc *cont2,
                              bool *in_cont_p);
/* From record *cursor on, the next POLY record with edges: *point becomes
 * the start of its first edge and *cursor that edge's record; null when no
 * polygon is left or the cursor lies outside the contour. */
int mat_dist_next_poly_start(const mat_cont_struc *cont, int *cursor, const point **point);
/* Number of POLY records, walking polygon by polygon. */
int mat_dist_count_polys(const mat_cont_struc *cont, int *n_poly);
/* The start points of the n_poly polygons of cont1 tested against cont2 (or
 * the closed figure of the outline): *inter_p 1 as soon as one answer
 * differs from the first, else *rel_p the common answer (1 inside). */
int mat_dist_polys_in_cont(const mat_cont_struc *cont1, const mat_cont_struc *cont2, int n_poly, bool *inter_p,
                           bool *rel_p);
int mat_dist_polys_in_outline(const mat_cont_struc *cont1, const outline *outline, int n_poly, bool *inter_p,
                              bool *rel_p);
/* The outline of a POINT, SEG, CURVE, LINE, CIRCLE, SQUARE, RECT or ARC
 * shape. */
int mat_dist_shape_outline(const shape *shp, outline *outline);

/* The distance from a point to a stroke's axis (a point axis: the distance
 * plus 0.5, truncated) and the nearest axis point, by the axis kind. */
int mat_dist_pt2axis(const point *p, const mat_line *line, point *foot, int *d);

/* ---- touch tests of a circle against a stroke or a segment ---- */

/* touch 1 when the circle and the stroke overlap or touch. */
int mat_dist_circle2line_touch(const mat_circle *circle, const mat_line *line, int *touch);
/* The segment as a round-capped stroke of no width. */
int mat_dist_seg2circle_touch(const mat_seg *seg, const mat_circle *circle, int *touch);

/* ---- test hooks ---- */

/* on != 0: every edge pair of the unbounded loops is measured as the loops
 * read (the reference for tests); otherwise pairs that lie provably
 * farther than a distance already found are passed over, with the same
 * results. */
void mat_dist_cont_set_exhaustive(int on);

TOV_END_DECLS

#ifdef __cplusplus
#include <string.h>

#include "mat/contour/mat_cont.h"

/* The pen shape of a square-capped stroke (mat__trans_sqr_line_shape): a
 * RECT, or a CONT holding a new polygon that is freed on every exit of the
 * routine that holds this record. */
struct mat_dist_pen {
    shape s;
    mat_dist_pen() { memset(&s, 0, sizeof s); }
    ~mat_dist_pen()
    {
        if (s.type == MAT_SHAPE_CONT && s.s.cont != nullptr)
            mat__cont_free(s.s.cont);
    }
    mat_dist_pen(const mat_dist_pen &) = delete;
    mat_dist_pen &operator=(const mat_dist_pen &) = delete;
};
#endif

#endif
