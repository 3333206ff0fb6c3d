/*
 * mat_blaze.h -- the fast contourizer.
 *
 * Turns a list of cont_op operands into one contour without the edge-graph
 * engine: the operands are painted in order into a run-length raster (an
 * added operand sets its area, a subtracted one clears it) at a pixel size
 * derived from an accuracy, the boundary of the covered pixels is traced
 * into closed polygons, the pixel staircases are smoothed into slanted
 * edges, and the polygons are simplified and nested into a contour (odd
 * nesting levels become holes).  It is exact only to about a pixel, but it
 * cannot fail on degenerate geometry.
 *
 * Pixel size: an accuracy of 1016 or more gives (accuracy / 16) * 4, a
 * smaller one 254.  The accuracy is the setup's simplify_tol; a null setup
 * means the module's own default, accuracy 2540 (pixel 632).
 *
 * Time budget: the raster is at most MAT_BLAZE_MAX_ROWS (524,288) lines
 * high.  When the operands' box is taller than that many pixels, the pixel
 * is coarsened to the least even size that fits (ceil(height / 524288),
 * rounded up to even), the WARNING record "Fast contourize: pixel %d
 * coarsened to %d to keep the raster within %d rows" is written, and the
 * run goes on at that pixel (its simplification tolerance max(2540,
 * 3 pixels) grows with it).  Boards up to some 1.1 m high keep a pixel
 * below 846, where the tolerance is still 2540.  Each line's runs and
 * boundary points are as many as the operands' edges crossing it, so the
 * work of a run is bounded by the operands' size times the budget however
 * large their extent: one circle of radius 2^29 or 2^30 takes about as
 * long as one 524,288 pixels high.
 *
 * Memory stays bounded on large inputs: the raster draws 256 lines at a
 * time, and the finished lower part of the boundary graph is traced into
 * polygons and squeezed out of the work arrays whenever its work counter
 * passes 500000.
 *
 * Progress: one top frame "Fast contourize" with nested frames and steps;
 * a stop answered at any of them ends the run with 277003.  Every frame and
 * step opened is closed on every exit.
 *
 * Statuses: 0; 277001 a failed argument or internal check, an operand with
 * an op other than 1 and 3 or of a type outside LINE..CONT (no record), or
 * operands that give no raster line at all; 277002 exhausted memory; 277003
 * cancelled; a callee's status (the raster's 26001/26002, polygon and
 * contour statuses) traced and passed up.  On failure *res_cont_p is not
 * written and everything of the run is freed.
 *
 * One thread at a time (the raster module and the operand record are
 * shared).
 */
#ifndef MAT_BLAZE_H
#define MAT_BLAZE_H

#include "mat/boolean/mat_cop.h"
#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_BLAZE_ERR_ARG 277001
#define MAT_BLAZE_ERR_MEM 277002
#define MAT_BLAZE_CANCEL 277003
#define MAT_BLAZE_MAX_ROWS 524288 /* raster lines of one run at most */

/* The contour of the painted operands in *res_cont_p (the caller's, freed
 * with mat__cont_free).  cop_setup may be null. */
TOV_API int mat__blaze_do(cont_op *cont_op, int num, mat_cont_struc **res_cont_p, cop_setup *cop_setup);

/* Replaces *cont (a contour or a checked polygon) by its contourized copy
 * at the given accuracy; the old contour is freed.  A failing run leaves
 * *cont unchanged. */
TOV_API int mat__blaze_clean(mat_cont_struc **cont, int accuracy);

TOV_END_DECLS

#endif
