/*
 * mat_pat_bmp_int.h -- what the cell bitmap's source files share (not part
 * of the library's interface): the per-thread module state, the flood
 * fill's stack, and the test-only reference mode.
 */
#ifndef MAT_PAT_BMP_INT_H
#define MAT_PAT_BMP_INT_H

#include "mat/plan/mat_pat_bmp.h"

enum { PAT_ERR_GEOM = 25001, PAT_ERR = 25002 };

/* ---- module state (mat_pat_bmp.cpp) ---- */

int mat_pat_bmp_pat_w(void);
int mat_pat_bmp_pat_h(void);
/* Calls the display callback with a RECT (x, y, w, h) in `mode`: 0 when none
 * is installed, else its answer (traced when nonzero). */
int mat_pat_bmp_show(int x, int y, int w, int h, int mode);

/* Test-only reference mode: the pocket search looks for a neighbour among
 * the polygon's entries by the literal search outward from the current
 * entry instead of the sorted cell set.  Both give the same results. */
void mat_pat_bmp_set_reference_mode(int on);
int mat_pat_bmp_reference_mode(void);

/* ---- the arc walk (mat_pat_bmp_trace.cpp) ---- */

/* An arc as the walk sees it: centre, radius, start angle, turning sign
 * (1 counter-clockwise) and sweep (positive, up to 2 pi). */
typedef struct pat_arc {
    double cx, cy, r, ang;
    int sg;
    double sweep;
} pat_arc;

/* A crossing of an arc with a grid line, at sweep `theta` from its start;
 * `axis` 0 for the vertical line x = `at`, 1 for the horizontal y = `at`. */
typedef struct arc_cross {
    double theta;
    int axis;
    long long at;
} arc_cross;

/* The sweeps in (0, sweep] at which the arc crosses one grid line, written
 * to theta; answers their number (0 to 2). */
int mat_pat_side_cross(const pat_arc *arc, int axis, long long at, double theta[2]);
/* Where the arc goes at crossing i of its sorted crossings (n of them):
 * (x[0], y[0]) the crossing point exactly on its line, and, unless it is
 * the arc's end, (x[1], y[1]) a point before the next crossing.  Answers
 * the number of points (1 or 2); the cells holding them are the cells the
 * arc enters there. */
int mat_pat_arc_exit(const pat_arc *arc, const arc_cross *list, int n, int i, double x[2], double y[2]);

/* ---- the flood fill's stack (mat_pat_bmp_fill.cpp) ---- */

typedef struct bmp_stack_entry {
    int id;
    unsigned char tried;
} bmp_stack_entry;

/* A stack of `capacity` entries holding base, then top.  25002 when a stack
 * exists ("BMP_STACK == ((void *)0)") or cannot be allocated. */
int mat_pat_stack_create(long long capacity, int base, int top);
/* Releases the stack (nothing when none exists). */
void mat_pat_stack_free(void);
/* Whether a stack exists on this thread. */
int mat_pat_stack_exists(void);

#endif
