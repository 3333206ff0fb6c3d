/*
 * mat_vec.h -- vector geometry of edges (normals, offsets, projections).
 *
 * Statuses: 0; 23001 a failed argument or internal check (an INTERNAL
 * record with the check's text), also a vanishing normal (no record).
 */
#ifndef MAT_VEC_H
#define MAT_VEC_H

#include <stdbool.h>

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

/* ---- projections (the caller's point is never changed) ----
 *
 * Onto a segment: a point within 1 unit of ps (in x and in y) gives ps, then
 * likewise pe, with the flag 1.  Otherwise t = (pt - ps) . (pe - ps) / L
 * (L = |pe - ps|, below 1 is 23001 "len >= 1.0"; |t| must stay below
 * 0x7fffffff), the foot is ps + t (pe - ps) / L and the flag is 1 exactly
 * when 0 <= t <= L.  Every pointer is required.  Outputs are written only
 * on success. */

/* The foot rounded half away from zero. */
TOV_API int mat__vec_project_on_seg(const point *pt, const mat_seg *seg, point *pt_p, int *inside_p);
/* The foot in doubles, not rounded. */
TOV_API int mat__vec_dproject_on_seg(const point *pt, const mat_seg *seg, dpt *pt_p, char *inside_p);

/* Onto an arc: the point on the arc's circle (radius |ps - pc| rounded)
 * in the direction of the point from the centre, rounded.  A point within 1
 * unit of the centre gives the arc's midpoint and a radius below 1 gives the
 * centre; in both cases the flag is not written.  Otherwise, when inside is
 * given (it may be null), it gets 1 when the result lies within the closed
 * arc (a full circle, ps == pe, holds every point) and 0 when not.  23001 on
 * a failed check; a failing polar-form conversion is passed on. */
TOV_API int mat__vec_project_on_curve(const point *pt, const mat_curve *curve, point *out, int *inside);

/* Onto a SEG (mat__vec_project_on_seg, inside_p required) or CURVE
 * (mat__vec_project_on_curve, inside_p optional and left alone where that
 * leaves its flag) record; any other type is 23001. */
TOV_API int mat__vec_project_on_edge(const point *pt, const mat_cont_struc *e, point *pt_p, bool *inside_p);

/* ---- arc heights ---- */

/* Height of the arc about pc from p1 to p2 over its chord.  direction +1:
 * the arc runs clockwise from p1 to p2, -1 counter-clockwise.  With
 * r1 = |p1 - pc| + 0.5, r2 likewise (|r1 - r2| < 10, else 23001), d the
 * distance from pc to the chord's midpoint and c = (p1 - pc) x (p2 - pc),
 * *bulge = r1 - direction d when c < 0, else r1 + direction d. */
TOV_API int mat__vec_bulge(const point *p1, const point *p2, const point *pc, int direction,
                           double *bulge);
/* (w / 2)(1 - cos(sweep / 2)) of the arc's polar form; a failing conversion
 * is passed on. */
TOV_API int mat__vec_bulge2(const mat_curve *curve, double *bulge);

TOV_END_DECLS

#endif
