/*
 * mat_fopt.h -- the small-hole pre-fill (internal to the fill).
 *
 * Before an island is filled, every hole that is a circle within the fill
 * accuracy is either replaced by a rectangular hole slightly larger than
 * its box, with the material between the circle and the rectangle covered
 * at once by brush strokes appended to the fill's stroke list, or, where
 * that rectangle would not keep clear of the outline and the other holes,
 * rewritten as an exact circle of one arc edge.  The fill then works on
 * the simpler contour.
 *
 * Sizes are radii (half stroke widths); cap 0 round, 1 square.  Square
 * apertures exist only when the setup's max_square is above 0.
 *
 * Statuses: 0; 276001 a failed argument or internal check (an INTERNAL
 * record with the check's text), stroke ends beyond +-1,016,000,000 units,
 * an unsupported cap, a brush line that cannot be laid; 276002 the work
 * array cannot be had; 276003 a stop answered in "Fopt-Main"; 22001 and
 * 22002 from the stroke list and the statuses of the contour, distance,
 * index and aperture services, traced and passed up.  After a failure the
 * strokes already written stay in the list and the holes already changed
 * stay changed; *cont_p designates the contour in its current state.
 *
 * Module state is per thread and not re-entrant.
 */
#ifndef MAT_FOPT_H
#define MAT_FOPT_H

#include "mat/fill/mat_fill.h"
#include "mat/mat_types.h"

#define MAT_FOPT_ERR 276001
#define MAT_FOPT_ERR_MEM 276002
#define MAT_FOPT_ERR_STOP 276003

/* Pre-fills the round holes of *cont_p (a contour in island/hole order,
 * changed in place; it may move, so the caller's pointer is updated; a
 * checked polygon has no holes and is left alone).  The strokes are
 * appended to fill_lines, which must be constructed with a line array.
 * Runs under the progress frame "Fopt-Main". */
int mat__fopt_main(mat_cont_struc **cont_p, const fill_setup *fill_setup, fill_lines *fill_lines);

/* The preparation hook: nothing to prepare.  Returns 0. */
int mat__fopt_prepare(void);

/* ---- steps, for the tests ---- */

/* Writes (write 1) or only sizes (write 0) the strokes of the box corner
 * (x, y) of a hole of radius r about (xc, yc); *band_p gets the width of
 * the band the corner's strokes cover outside the box (brush for a corner
 * too small for a quarter of it). */
int mat_fopt_corner_strokes(int brush, int write, int x, int y, int xc, int yc, int r, int *band_p,
                            const fill_setup *fill_setup, fill_lines *fill_lines);
/* *r = the allowed aperture of the cap at or above size (round when no
 * squares exist), or beyond the largest the next multiple of the setup's
 * aperture step above size. */
int mat_fopt_aperture_at_least(int *r, int size, int cap, const fill_setup *fill_setup);
/* Strokes of half width size along (xs, ys) - (xe, ye): one stroke, or
 * for a size at or above the largest aperture of its kind a band of
 * strokes on the given side (mode 0 and 1: axis-parallel ends; mode 3:
 * sloped lines only). */
int mat_fopt_brush(long long xs, long long ys, long long xe, long long ye, int size, int cap, int side, int mode,
                   const fill_setup *fill_setup, fill_lines *fill_lines);

#endif
