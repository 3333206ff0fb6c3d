/*
 * mat_cont_shape.h -- polygons and contours of shapes.
 *
 * Every builder allocates its result and stores it through the caller's
 * out-pointer only on success; the caller releases it with mat__cont_free.
 * Islands are laid out clockwise (y up).  Statuses: 0; 19001 a failed
 * argument check; a callee's status traced and passed up.
 */
#ifndef MAT_CONT_SHAPE_H
#define MAT_CONT_SHAPE_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* Closed free-standing polygon of one clockwise full-circle arc about pc
 * that starts and ends at (pc.x - r, pc.y). */
TOV_API int mat__cont_circle(const mat_circle *circle, mat_cont_struc **poly_p);

TOV_END_DECLS

#endif
