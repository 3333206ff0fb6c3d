/*
 * mat_util.h -- edge and shape utilities of the polyline layer (internal
 * part: the segment-box test the contour repair uses).
 *
 * Statuses: 0; 30101 a failed argument check (an INTERNAL record with its
 * text).
 */
#ifndef MAT_UTIL_H
#define MAT_UTIL_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_UTIL_ERR_ARG 30101
#define MAT_UTIL_ERR_MEM 30102

/* Half the slack of the segment-box test: each box is widened by this many
 * units on every side. */
#define MAT_UTIL_SEGS_OVERLAP_WIDEN 40

/*
 * *overlap = 1 when the boxes of the two SEG records, each widened by 40
 * units on every side, overlap in x and in y (touching counts), else 0.
 * 30101 when a pointer is bad or a record is not a SEG (*overlap not
 * written).
 */
int mat__util_segs_overlap(const mat_cont_struc *seg1, const mat_cont_struc *seg2, char *overlap);

TOV_END_DECLS

#endif
