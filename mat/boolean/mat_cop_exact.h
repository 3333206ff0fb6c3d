/*
 * mat_cop_exact.h -- robust predicates of the edge-graph engines
 * (internal): turn signs of points and the centre-relative form of arcs.
 *
 * Board coordinates reach 2^31; at that size products of coordinate
 * differences carry 64 bits and a double evaluation of a turn sign can come
 * out wrong for points that are (nearly) in line.  The predicates below
 * give the exact sign: integer points through 128-bit products, double
 * points through an error-bounded double evaluation that falls back on an
 * exact expansion of the products.  Arc directions are taken relative to
 * the arc's centre, so no test ever compares two absolute angles near the
 * atan2 branch cut.
 */
#ifndef MAT_COP_EXACT_H
#define MAT_COP_EXACT_H

#include "mat/mat_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sign of (b - a) x (c - a): 1 when a, b, c turn counter-clockwise (c left
 * of a -> b, y up), -1 clockwise, 0 in line.  Exact for every int point. */
int mat_cop_orient_i(point a, point b, point c);
/* 1 when the three int points lie on one line (exactly). */
int mat_cop_collinear_i(point a, point b, point c);

/* The same for double points, exact for finite coordinates whose
 * differences' products neither overflow nor underflow (any board
 * coordinate, fractional or not). */
int mat_cop_orient_d(const dpt *a, const dpt *b, const dpt *c);
/* Sign of (a - o) . (b - o), exact as above. */
int mat_cop_dot_sign_d(const dpt *o, const dpt *a, const dpt *b);

/* Start angle and signed sweep of an arc from its ends and centre (the
 * centre-relative form): ang = atan2 of ps - pc; the sweep is negative for
 * a clockwise arc.  An arc is a full circle (sweep +-2 pi) only when its
 * ends coincide within 1e-6 per coordinate.  Where the two end directions
 * differ by less than 1e-6 rad the sweep's side (a sliver or nearly a whole
 * turn) is decided by the exact turn sign of the ends about the centre, so
 * a short piece of a very large arc keeps its small sweep.  Returns 0, or 1
 * (nothing written) when an end coincides with the centre. */
int mat_cop_arc_sweep(const dcurve *arc, double *ang, double *sweep);

/* Where the direction of q seen from the arc's centre lies against the
 * arc's angular sector, decided exactly: 0 outside (or q at the centre), 1
 * strictly inside, 2 along the start ray, 3 along the end ray.  sweep is
 * the arc's signed sweep; it is only read to tell a full circle (|sweep| >
 * pi with coinciding end directions) from a piece of no sweep. */
int mat_cop_arc_sector(const dcurve *arc, double sweep, const dpt *q);

#ifdef __cplusplus
}
#endif

#endif
