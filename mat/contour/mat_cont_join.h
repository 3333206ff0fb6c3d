/*
 * mat_cont_join.h -- the mitre joint of two stroked segments.
 *
 * l1 is expected to end where l2 starts.  The operation hands back the two
 * segments with the end of the first and the start of the second moved
 * where the joint needs them, and a contour (the joint polygon) that fills
 * the corner so that the two strokes and the joint form a sharp outer
 * corner.  A segment shorter than its own width is dropped (all four
 * coordinates 0, w = 2: half width 1, round cap) and replaced by a
 * quadrilateral through the side points of both strokes; two segments that
 * do not meet are first prolonged to their crossing.  Rounding is half away
 * from zero throughout.
 *
 * Statuses: 0; 19001 a null argument, a zero tangent or a non-positive
 * length (an INTERNAL record); the offset, intersection, distance and
 * contour services' statuses traced and passed up (new_l1, new_l2 and the
 * contour out-pointer may then hold partial results: the copies, or null).
 *
 * Module state, per thread: two 4-point intersection lists, built on first
 * use and kept.  Not re-entrant.
 */
#ifndef MAT_CONT_JOIN_H
#define MAT_CONT_JOIN_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* The joint of l1 and l2: new_l1, new_l2 in the caller's storage and the
 * joint contour in *cont (null when no joint is made; the caller frees it
 * with mat__cont_free).  prolong: the length by which the offset sides are
 * prolonged (l1's beyond its end, l2's before its start) when they are
 * intersected.  Collinear or nearly collinear segments and a zero-length
 * segment give unchanged copies and no contour. */
TOV_API int mat__cont_join_lines(const mat_line *l1, const mat_line *l2, int prolong, mat_line *new_l1,
                                 mat_line *new_l2, mat_cont_struc **cont);

/* The same computation up to the joint's closed point chain: *npts points
 * (7 for a mitre joint, 5 for a quadrilateral, 0 when no joint is made) in
 * pts, from which mat__cont_join_lines builds the contour. */
int mat_cont_join_lines_chain(const mat_line *l1, const mat_line *l2, int prolong, mat_line *new_l1,
                              mat_line *new_l2, point pts[7], int *npts);

TOV_END_DECLS

#endif
