/*
 * mat_vec.h -- vector geometry of edges (normals, offsets, projections).
 *
 * Statuses: 0; 23001 a failed argument or internal check (an INTERNAL
 * record with the check's text), also a vanishing normal (no record).
 */
#ifndef MAT_VEC_H
#define MAT_VEC_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_VEC_ERR_ARG 23001
#define MAT_VEC_ERR_RANGE 23003

/* Left unit normal of the direction of travel of a SEG or CURVE record at
 * its start (at_start non-zero) or its end: a segment gives
 * (ps.y - pe.y, pe.x - ps.x) / length; an arc gives (p - pc) / |p - pc| when
 * clockwise and (pc - p) / |p - pc| otherwise.  A vector of length at most
 * 1e-6 gives 23001 without a log record. */
TOV_API int mat__vec_norm_to_edge(const mat_cont_struc *edge, char at_start, dpt *normal);

TOV_END_DECLS

#endif
