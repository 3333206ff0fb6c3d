/*
 * mat_util_int.h -- helpers shared by the mat_util modules (internal).
 */
#ifndef MAT_UTIL_INT_H
#define MAT_UTIL_INT_H

#include "mat/mat_types.h"

/* Widens `s` in place as mat__util_thick_edge does; *vanished is set when a
 * CONT shrink left nothing (the payload is then an empty contour) and, with
 * may_vanish, when a radius or size would turn negative (shape otherwise
 * unchanged) instead of failing. */
int mat_util_widen(shape *s, int width, int cap, bool *vanished, bool may_vanish);

#endif
