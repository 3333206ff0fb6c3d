/*
 * mat_cont_cross.h -- crossings of a segment with a contour, ordered along
 * the segment from its start (internal).
 *
 * The shape fits and the contour measures cross probe lines with contours
 * through this one routine.  Points are the integer crossings, each
 * reported once, in the order of their distance from seg->ps.  `flags` is
 * passed to the segment-against-contour crossing (1 keeps touching
 * points).  Statuses: those of the crossing routines (16001 ...).
 */
#ifndef MAT_CONT_CROSS_H
#define MAT_CONT_CROSS_H

#include "mat/mat_types.h"

int mat_cont_cross_seg(const mat_seg *seg, const mat_cont_struc *cont, int flags, ip *ip);

#endif
