/*
 * mat_cop_chain.h -- ordering of the result graph's critical points and
 * chaining of the kept edges into the polygons of a new contour.
 *
 * Statuses: 0; 21001 a failed check (a place with an odd number of edge
 * ends that cannot be repaired, a walk that meets no way on, an index out
 * of range), with its INTERNAL record; 21002 a work array that cannot
 * grow; the polygon and contour modules' statuses passed up.
 */
#ifndef MAT_COP_CHAIN_H
#define MAT_COP_CHAIN_H

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_edge.h"

/* Sorts the critical points (x, y, direction from 6 o'clock, rank, then
 * the original index), gives every edge its two point indexes, repairs
 * places with an odd number of points by taking in a point within 1e-6
 * further on, and sets every point's use count to the size of its place.
 * While the call's error record is active an unrepairable place is
 * recorded and the ordering goes on; 21001 is returned at the end. */
int mat_cop_order_cps(cp_control *cps, ce_control *ces);

/* Orders the engine's critical points and chains them into a new contour
 * stored in *cres_p (null on failure, nothing left allocated).  No
 * island/hole hierarchy is built. */
int mat_cop_chain_result(const cop_setup *setup, mat_cont_struc **cres_p);

/* The count of edges appended by chaining since the last reset. */
void mat_cop_chain_reset_count(void);
long long mat_cop_chain_count(void);

#endif
