/*
 * mat_poly_check.h -- whether a chain of segment and arc shapes forms a
 * legal polygon boundary.
 *
 * Legal: no degenerate shape (a segment with ps = pe, an arc with ps = pe =
 * pc), neighbours that meet only near their joint, no other contacts, and
 * for a closed polygon a last shape ending within 1 unit (in x and in y) of
 * the first shape's start.  Only the closing of the whole chain is
 * measured: shapes need not end exactly where the next one starts.  The
 * shapes are not changed.
 *
 * Every pair of shapes is intersected, so the cost grows with the square
 * of the chain's length: about 7 ms for 10^3 shapes and 0.7 s for 10^4
 * (Release build, one core).
 *
 * Not re-entrant in one thread: a four-point intersection list, created on
 * the first call and reused, is kept per thread.
 */
#ifndef MAT_POLY_CHECK_H
#define MAT_POLY_CHECK_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* *legal_p = 1 when the num_shape shapes form a legal closed polygon (or,
 * with open != 0, a legal open chain), else 0.  Neighbours may meet in at
 * most two points, each within tol in x and in y of their joint (the next
 * shape's start); a closed chain whose first or last shape is an arc may
 * have those two meet in one point (two for a chain of two shapes), and
 * only within tol of a joint (a crossing elsewhere is illegal).  No
 * shapes: legal only when open; one shape: legal when open, closed only as
 * a full circle (an arc with ps = pe); two segments: legal only when open.
 * 20001 for num_shape < 0, a bad legal_p, a bad shape array while num_shape
 * > 0, or a shape that is neither a segment nor an arc (*legal_p then 0);
 * a failing intersection call's status, traced. */
TOV_API int mat__poly_check_shapes_tol(const shape *shapes, int num_shape, unsigned char open,
                                       unsigned char *legal_p, int tol);
/* mat__poly_check_shapes_tol with tol 1. */
TOV_API int mat__poly_check_shapes(const shape *shapes, int num_shape, unsigned char open, unsigned char *legal_p);

TOV_END_DECLS

#endif
