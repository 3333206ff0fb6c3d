/*
 * mat_vec_stretch.h -- stretching an island polygon in x and y.
 *
 * Every point moves away from a centre in proportion to its distance from
 * it, so that the farthest side of the polygon's box moves by exactly dx
 * (or dy).  Segments stay segments; arcs are split at their extreme points
 * and where they cross the axes through the centre, and every piece is
 * re-fitted by arcs through stretched points within 200 units.
 *
 * Statuses: 0; 23001 a failed check (INTERNAL record) or a failure after
 * the stretched edges were begun (everything built is freed); 23002 no
 * memory from that point on.  Failing callees before it are traced and
 * passed on unchanged.
 *
 * Not re-entrant: the offset engine's tolerance and corner length are set
 * from the larger stretch.
 */
#ifndef MAT_VEC_STRETCH_H
#define MAT_VEC_STRETCH_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_VEC_ERR_MEM 23002

/* Stretches the island polygon `poly` by dx and dy about `centre`.
 * *cont_p receives, for the caller to free with mat__cont_free:
 *  - an unchanged copy (a polygon) when the larger of |dx|, |dy| (the one
 *    of dx when they are equal) is below 100;
 *  - null, status 0, when the polygon vanishes (dx + half width < 0 or
 *    dy + half height < 0, the half sizes measured from the centre to the
 *    farther side of the box);
 *  - otherwise a new contour holding the stretched polygon (empty when
 *    nothing closed could be built).
 * A polygon that is not an island is 23001
 * "(((mat_cont_struc *) (poly))->e.poly.flags.is_island)". */
int mat__vec_stretch_poly_at(const mat_cont_struc *poly, double dx, double dy, point centre,
                             mat_cont_struc **cont_p);

/* The same about the centre of the polygon's box,
 * ((x_min + x_max) / 2, (y_min + y_max) / 2) in integer division. */
int mat__vec_stretch_poly(const mat_cont_struc *poly, double dx, double dy, mat_cont_struc **cont_p);

TOV_END_DECLS

#endif
