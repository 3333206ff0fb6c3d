/*
 * mat_cop_connect.h -- joining a second polygon onto a first one by
 * splicing its boundary into the first polygon's outline, in place of a
 * stretch of one edge (side connection) or of one corner (corner
 * connection).
 *
 * Two points are the same when they differ by at most 1 unit in x and y.
 * The joined polygon comes back as a new contour (normalised by the boolean
 * engine), which the caller frees with mat__cont_free.  The flag at
 * joined_p is set to 0 first and to 1 only when a polygon was built; when
 * nothing is joined the result pointer is left null.  No connection is no
 * failure: status 0 with the flag 0.
 *
 * With `flag` 0, poly2 (the first polygon of cont2) is reversed in place
 * before the splice and stays reversed; pass the flag so that it runs the
 * same way as poly1.
 *
 * Statuses: 0; 21001 a failed argument check (INTERNAL record); the
 * statuses of the polygon, contour, intersection and boolean services,
 * traced and passed on unchanged.
 */
#ifndef MAT_COP_CONNECT_H
#define MAT_COP_CONNECT_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* Splices poly2 into edge `ne` of poly1 (checked polygons): edge ne must
 * cross poly2's boundary at exactly two distinct points; the part of edge
 * ne between them is replaced by poly2's boundary from the first to the
 * second.  Nothing is joined when the edge crosses poly2 fewer or more
 * times, or when another edge of poly1 meets poly2. */
TOV_API int side_connect(mat_cont_struc *poly1, mat_cont_struc *poly2, int ne, char flag, mat_cont_struc **res_p,
                         char *joined_p);

/* Splices poly2 into the corner of poly1 between edge `ne` and the edge
 * after it (edge 0 after the last): from the first crossing along edge ne
 * to the last crossing along the next edge, poly2's boundary replaces the
 * corner.  A poly1 of fewer than 2 edges joins nothing. */
TOV_API int corner_connect(mat_cont_struc *poly1, mat_cont_struc *poly2, int ne, char flag, mat_cont_struc **res_p,
                           char *joined_p);

/* The same on the first polygons of two contours (or polygons), at the
 * first edge of cont1's first polygon, in edge order, that meets any edge
 * of cont2's first polygon; none: nothing joined. */
TOV_API int mat__cop_side_connect(mat_cont_struc *cont1, mat_cont_struc *cont2, mat_cont_struc **res_cont_p,
                                  char flag, char *joined_p);
TOV_API int mat__cop_corner_connect(mat_cont_struc *cont1, mat_cont_struc *cont2, mat_cont_struc **res_cont_p,
                                    char flag, char *joined_p);

TOV_END_DECLS

#endif
