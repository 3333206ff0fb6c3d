/*
 * mat_cont_npoly.h -- a contour from loose island polygons, nested by
 * containment: a polygon inside an odd number of others becomes a hole.
 *
 * Statuses: 0; 19001 a failed argument check (an INTERNAL record with its
 * text), a polygon that is not a checked island, or polygons that touch or
 * cross and cannot be separated (the WARNING "Contour may contain illegal
 * self intersection"); 19002 out of memory; a callee's status traced and
 * passed up.  Every failure releases what was built; *cont is then not
 * written.
 */
#ifndef MAT_CONT_NPOLY_H
#define MAT_CONT_NPOLY_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/*
 * The contour of num (> 0) checked island polygons, each at the nesting
 * level given by the polygons that contain it; odd levels become holes.
 * The polygons stay the caller's, but those at odd levels are reversed in
 * place.  Order: by nesting, each island followed by its holes, smaller
 * boxes first among equals.
 *
 * Two polygons whose boundaries touch or cross are separated by offsetting
 * the smaller one inward by 1016 units (deeper, in steps of 1016, while
 * below sep_max); that separation needs the polygon offset engine, which
 * is not part of this build: such inputs are refused with 19001 (the
 * offset seam's record).
 */
TOV_API int mat__cont_create_from_npoly(mat_cont_struc **poly_list, int num, int sep_max, mat_cont_struc **cont);

TOV_END_DECLS

#endif
