/*
 * mat_cont_build.h -- steps shared by the builders of the contour module
 * (internal).
 */
#ifndef MAT_CONT_BUILD_H
#define MAT_CONT_BUILD_H

#include "mat/mat_types.h"

/* A SEG edge record from ps to pe, unused words zero. */
mat_cont_struc mat_cont_seg_rec(point ps, point pe);
/* A CURVE edge record from ps to pe about pc, cw 0 or 1, unused bits zero. */
mat_cont_struc mat_cont_curve_rec(point ps, point pe, point pc, int cw);

/* A new closed free-standing polygon of the n edge records (n > 0; the
 * records are changed as the append changes them).  Statuses of the
 * polygon service passed up; nothing is left allocated on a failure. */
int mat_cont_poly_of_edges(mat_cont_struc *edges, int n, mat_cont_struc **poly_p);

/* The polygon offset inward by |dist| (dist < 0): what mat__poly_shrink
 * returns (a polygon, a contour, possibly without polygons, or null). */
int mat_cont_poly_shrink(const mat_cont_struc *poly, int dist, mat_cont_struc **out);

#endif
