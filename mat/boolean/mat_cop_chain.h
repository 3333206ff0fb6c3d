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

/* While on, the chaining on this thread keeps every result polygon as
 * chained, unsimplified (the offset clean-up, whose margin allows less
 * than the simplification moves an outline); off by default. */
void mat_cop_chain_keep_unsimplified(int on);

/* Sorts the critical points (x, y, direction from 6 o'clock, rank, then
 * the original index), gives every edge its two point indexes, repairs
 * places with an odd number of points by taking in a point within 1e-6
 * further on, and sets every point's use count to the size of its place.
 * While the call's error record is active an unrepairable place is
 * recorded and the ordering goes on; 21001 is returned at the end. */
int mat_cop_order_cps(cp_control *cps, ce_control *ces);

/* What differs between the users of the ordering: the status of a failed
 * check, the INTERNAL text of a place that stays odd (written with the
 * log's standard-output copy off), the level-0 message written with the
 * index of a point taken in from further on (null: none), and whether the
 * engine's error recording and dumps apply. */
typedef struct mat_cop_order_rules {
    int err_status;
    const char *odd_text;
    const char *moved_format;
    int engine;
} mat_cop_order_rules;

/* mat_cop_order_cps under the caller's rules. */
int mat_cop_order_cps_by(cp_control *cps, ce_control *ces, const mat_cop_order_rules *rules);

/* The first point from index `from` on (points sorted as above) within
 * 1e-6 of point g in x and y, or -1; the search ends where x has passed
 * point g's x by more than 1e-6. */
int mat_cop_find_near_cp(const crit_point *cp, int np, int g, int from);

/* Moves point `from` (> to) to position `to`, shifting the points between
 * one place up and renumbering the edge ends that name them. */
void mat_cop_move_cp(crit_point *cp, crit_edge *ce, int to, int from);

/* Orders the engine's critical points and chains them into a new contour
 * stored in *cres_p (null on failure, nothing left allocated).  No
 * island/hole hierarchy is built. */
int mat_cop_chain_result(const cop_setup *setup, mat_cont_struc **cres_p);

/* The count of edges appended by chaining since the last reset. */
void mat_cop_chain_reset_count(void);
long long mat_cop_chain_count(void);

#endif
