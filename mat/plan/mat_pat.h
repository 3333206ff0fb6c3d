/*
 * mat_pat.h -- pattern fill: copies of a small pattern of shapes laid on a
 * rectangular grid over a surface with holes, kept clear of the outline and
 * of the holes by margins, with optional solid frame strips along the
 * outline and around the holes.
 *
 * Coordinates are the kernel's integer units, y up.  Margins are given
 * relative to a base of 1000 units: a margin of 1000 keeps a boundary where
 * it is, a larger one moves it into the material by (margin - 1000), a
 * smaller one out of it.  Offsets below 100 units leave a boundary as it is
 * (the offset engine's rule).
 *
 * Statuses: 0 success; 25001 a geometric refusal (no polygon, a first
 * polygon that is not an island, nothing left after the margins, a failed
 * boolean operation of the margin step); 25002 a failed argument or
 * internal check, or exhausted memory (one INTERNAL record naming the
 * check); 19001 the margin step could not allocate its operand array;
 * 22004 the host stopped the decomposition of the frame strips (progress
 * frame "Decompose-Main").  A nonzero status returned by the display
 * callback ends the fill with that status.  After a failure the outputs are
 * not written and nothing made by the call stays allocated.
 *
 * One call at a time per thread: the module keeps its state (the display
 * callback, the pattern box, two intersection-point lists) per thread for
 * the length of a call.  The display callback must not call mat__pat.
 */
#ifndef MAT_PAT_H
#define MAT_PAT_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_PAT_ERR_GEOM 25001
#define MAT_PAT_ERR_CHECK 25002

/* The pattern: n_shapes shapes (LINE, CIRCLE, SQUARE, RECT or CONT)
 * repeated every dx units across and dy units up (both above 2).  Only the
 * common bounding box of the shapes matters for where they land: each copy
 * puts the box's lower-left corner at its grid point. */
typedef struct pat {
    shape *shapes;
    int n_shapes;
    int dx, dy;
} pat;

/* What the host asks for. */
typedef struct pat_const {
    int cont_margin;   /* >= 0: margin of the island outlines (base 1000) */
    int island_margin; /* >= 0: margin of the holes (base 1000) */
    int cont_frame;    /* width of the strip inside each outline; 0: none */
    int island_frame;  /* width of the strip around each hole; 0: none */
    char keep_partial; /* keep the inside shapes of a border copy one by one
                          and clip its lines to the area */
    char cut_border;   /* cut the shapes crossing the border to the area */
    point origin;      /* anchor of the grid of copies */
} pat_const;

/* The host's display callback: called with RECT shapes of cells and
 * pattern boxes while the fill works, and a mode; nonzero ends the fill
 * with that status. */
typedef int (*mat_pat_disp_fn)(shape *shape, int mode);

/*
 * Covers in_cont (a contour, or a checked polygon; not changed) with copies
 * of pat under the constraints pat_const.  disp_shape_ptr: null or the
 * display callback.
 *
 * On success *fill_shape_p / *num_fill_shape_p receive the pattern copies
 * and the pieces of copies inside the area, *border_shape_p /
 * *num_border_shape_p the frame strips (a null array with count 0 when
 * nothing was produced).  Order: island by island in hierarchy order.  An
 * empty contour (two records) gives null arrays and counts 0 without
 * calling the callback.
 *
 * Ownership: each MAT_SHAPE_CONT element owns its polygon, released with
 * mat__cont_free; the arrays are released with tov__mem_free.  The caller's
 * contour and pattern (its contour shapes too) are only read.
 */
TOV_API int mat__pat(const mat_cont_struc *in_cont, const pat *pat, const pat_const *pat_const,
                     shape **fill_shape_p, int *num_fill_shape_p, shape **border_shape_p,
                     int *num_border_shape_p, mat_pat_disp_fn disp_shape_ptr);

TOV_END_DECLS

#endif
