/*
 * mat_cont_clean.h -- removing polygons too small to matter.
 *
 * The size test of a polygon (size in coordinate units; width and height
 * from its box, area signed from the polygon service):
 *   type 0: width <= size or height <= size;
 *   type 1: width <= size and height <= size;
 *   type 2: |area| < size * size (doubles);
 *   any other type: never small.
 *
 * Statuses: 0; 19001 a failed argument check; a callee's status traced and
 * passed up.  Neither operation calls the boolean engine.
 */
#ifndef MAT_CONT_CLEAN_H
#define MAT_CONT_CLEAN_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* Deletes the small holes of *cont_p in place (islands stay), then, when
 * records were deleted, compacts the contour and rebuilds its hole index
 * and island chain; *cont_p keeps its value.  A polygon and an empty
 * contour are left alone.  A small hole in a contour that is not in
 * hierarchy order is 19001. */
TOV_API int mat__cont_clean_holes(mat_cont_struc **cont_p, int size, int type);

/* Drops every small polygon, island or hole, each tested on its own: when
 * anything goes, a new contour of the rest in record order (is_inh clear,
 * no hole index) replaces *cont_p (the old one freed); a small polygon
 * becomes a new empty contour.  On a failure *cont_p is unchanged. */
TOV_API int mat__cont_clean_islands_holes(mat_cont_struc **cont_p, int size, int type);

/* Internal: the size test of one checked polygon. */
int mat_cont_poly_is_small(const mat_cont_struc *poly, int size, int type, int *small);

TOV_END_DECLS

#endif
