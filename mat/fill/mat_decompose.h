/*
 * mat_decompose.h -- decomposition of a contour into simple pieces.
 *
 * The entry points cut a contour (islands with holes) into hole-free,
 * simple island polygons that together cover it, and append them to the
 * caller's poly_list as free-standing polygons ([POLY][LIM][edges]).  The
 * list must be empty on entry (num, num_alloc and polys all zero); its
 * magic is zeroed with the rest.  The caller owns the pieces and releases
 * them with mat__poly_list_free(list, 1).  On any failure the list is left
 * empty, its pieces freed.
 *
 * Islands are decomposed one at a time.  An island of 5000 records or more
 * (25000 with the flag), or one whose engine fails, is cut into three
 * overlapping vertical strips, each strip decomposed on its own; an island
 * whose engine fails is retried turned by 90, 30, 45, 60, 120, 135 and 150
 * degrees.  Strip pieces overlap by design.
 *
 * Statuses: 0; 920001 a bad argument (pointers of 1000 or less, a list
 * that is not empty, a cont that is neither a contour nor a checked
 * polygon), a failed internal check, and failures inside the clean-up and
 * the growth pass; 920002 exhausted memory in the engines; 920003 the host
 * answered a progress report with a stop (frames "Decompose ...",
 * "Decompose Break islands", "Subdivide island", "Decompose-Main").  A
 * cancel or exhausted memory of a callee is returned unchanged, as are
 * other callees' statuses outside the clean-up and the growth pass.
 *
 * One thread at a time: the engines and the boolean operations it calls
 * keep module state.
 */
#ifndef MAT_DECOMPOSE_H
#define MAT_DECOMPOSE_H

#include "mat/mat_types.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_DEC_ERR_ARG 920001
#define MAT_DEC_ERR_MEM 920002
#define MAT_DEC_CANCEL 920003

/*
 * Pieces of every island with holes cut along horizontal rays from the
 * x-extreme vertices of its holes, cleaned through the raster contourizer
 * (accuracy 2540) where they cross themselves; the input is normalised
 * through the planar contour first.  stroke_size > 0 also appends the
 * outlines of round strokes of that aperture laid along each cut, once per
 * cut.  simplify_tol is recorded but not used: no growth pass runs.
 */
TOV_API int mat__decompose_overlap(const mat_cont_struc *cont, int stroke_size, int simplify_tol, poly_list *list);

/*
 * flag (low byte) 0: pieces cut along horizontal rays from every vertex of
 * the island and its holes, no normalisation and no clean-up.  flag set:
 * as mat__decompose_overlap without strokes; with an overlap amount a > 0
 * the strips of large islands overlap by a / 2 and every piece is then
 * grown by a / 2 (halved near holes, down to 200) into its neighbours
 * within the input, round corners, simplified within simplify_tol when it
 * is above 0; pieces of 400 x 400 units or less are dropped by the growth.
 * `unused` is not read.
 */
TOV_API int mat__decompose_controlled(const mat_cont_struc *cont, int a, int unused, char flag, int simplify_tol,
                                      poly_list *list);

/*
 * type 3 (and any value other than 4): y-monotone pieces of the planar
 * contour, loops of more than max_edges edges cut further (max_edges <= 0:
 * no further cuts).  type 4: only the outlines of the cut strokes, which at
 * stroke size 0 is none: the list stays empty.
 */
TOV_API int mat__decompose_convex(const mat_cont_struc *cont, int max_edges, int type, poly_list *list);

TOV_END_DECLS

#endif
