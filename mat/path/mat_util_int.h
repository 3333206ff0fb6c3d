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

#define MAT_UTIL_SA_MAGIC 975312468

/* The module's growable shape array. */
typedef struct mat_util_sa {
    int magic;
    int num;     /* shapes in use */
    int n_alloc; /* shapes allocated */
    shape *s;
} mat_util_sa;

/* n_alloc zeroed shapes (30101 for a bad sa or n_alloc <= 0, 30102 without
 * memory). */
int mat_util_sa_init(mat_util_sa *sa, int n_alloc);
/* Appends a copy of the shape, first growing by `step` when num >=
 * n_alloc - 1 (30102 when it cannot grow; the array is kept). */
int mat_util_sa_add(int step, mat_util_sa *sa, const shape *s);
/* Reallocates to n_alloc (> 0) shapes, clipping num. */
int mat_util_sa_resize(mat_util_sa *sa, int n_alloc);
/* `to` = an independent copy of `from` with the same capacity. */
int mat_util_sa_copy(mat_util_sa *to, const mat_util_sa *from);
/* Frees the shapes and zeroes the header (an all-zero header is accepted). */
int mat_util_sa_free(mat_util_sa *sa);

/* Test reference of the cutter-path profile: nonzero runs the pairwise
 * scans (prune, connected ends, overshoot trim) without their box
 * prefilters, on the calling thread. */
void mat_util_rout_set_literal(int on);

/* Test reference of the outline's union method: nonzero runs the contact
 * search over every pair of shapes instead of the box index, on the
 * calling thread. */
void mat_util_outline_set_literal(int on);

#endif
