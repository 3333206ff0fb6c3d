/*
 * mat_poly_edit.h -- edits of a polygon in place: rotation, scaling and the
 * removal of tiny segments and spikes.
 *
 * Every edit keeps the record format of mat_poly.h.  After an edit that
 * moves points, arcs are re-centred: the centre is moved onto the bisector
 * of the arc's ends (mat__trans_dcurve_round) and rounded half away from
 * zero.
 *
 * Statuses: 0; 20001 a failed argument or record check (INTERNAL record
 * with the check's text); a failing callee's status is traced and passed
 * up.  An edit that fails part way leaves the polygon partly edited.
 * Not re-entrant (the arc operations keep a one-entry cache).
 */
#ifndef MAT_POLY_EDIT_H
#define MAT_POLY_EDIT_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* Turns a checked polygon about `centre`, clockwise for a positive sine
 * (y up): every point rounded half away from zero, each edge re-joined to
 * the one before it (arcs re-centred).  The box becomes the box gathered
 * from the turned edges; ntop and ytop are recomputed for the turned
 * boundary; is_island and is_checked stay.  20001 for a polygon that is
 * not checked, |sin^2 + cos^2 - 1| >= 1e-6 (polygon unchanged), or a record
 * that is neither SEG nor CURVE. */
int mat__poly_rotate(mat_cont_struc *poly, const point *centre, double sin_fi, double cos_fi);

/* Scales a checked polygon about (xc, yc); both factors must be above 0
 * (20001 "scale_x > 0 && scale_y > 0").  When the larger of
 * |scale_x - 1| * width and |scale_y - 1| * height is below 5080 units the
 * polygon is only moved, so that its box centre lands where the scale puts
 * it (20001 when the move would leave the coordinate range).  Otherwise
 * every point is mapped (20001 for a result outside the int range), arcs
 * keep their radius at least at the mean scale when the factors differ,
 * the polygon is re-joined when they differ by more than 1e-6, its box and
 * top are recomputed and it is closed again (orientation decided anew). */
int mat__poly_scale(mat_cont_struc *poly, double scale_x, double scale_y, int xc, int yc);

/* The scale without the sign test and the small-change shortcut: any
 * factors (a negative one mirrors; arcs toggle cw when the product is
 * negative), re-joined when the factors differ, closed again; a result
 * that turns out a hole is reversed, so it is always an island.  20001
 * for a polygon that is not checked or a result outside the int range. */
TOV_API int mat__poly_scale_surface(mat_cont_struc *poly, double scale_x, double scale_y, int xc, int yc);

/* Snaps every point of every edge (arc centres too, without re-centring)
 * to tol * round(v / tol), both roundings half away from zero, then
 * recomputes the box and top.  20001 for a bad pointer, a record that is
 * not a polygon, tol < 1, or a snapped value outside the int range (the
 * edge is then left as it was). */
TOV_API int mat__poly_round_coord(mat_cont_struc *poly, double tol);

/* Offset fronts: a checked polygon offset outward (dist > 0) or inward
 * (dist < 0) by the polygon offset engine with its corner flag set
 * (mat__vec_offset_poly); *out_poly_p receives what the engine returns: a
 * new polygon or contour, possibly one without polygons, or null when
 * nothing is left (the caller frees it with mat__cont_free).  20001 for a
 * polygon that is not checked, a bad out_poly_p or a distance of the wrong
 * sign; the engine's statuses otherwise.  The input is not changed. */
TOV_API int mat__poly_enlarge(const mat_cont_struc *poly, int dist, mat_cont_struc **out_poly_p);
TOV_API int mat__poly_shrink(const mat_cont_struc *poly, int dist, mat_cont_struc **out_poly_p);
/* mat__poly_shrink by 10 units. */
int mat__poly_shrink_10(const mat_cont_struc *poly, mat_cont_struc **out_poly_p);

/* Drops every segment whose ends differ by at most 2 units in x and in y
 * (the next edge starts where the dropped one started; a following arc is
 * re-centred), then merges zero-width spikes (a segment running straight
 * back along the one before it).  Box and top are recomputed when anything
 * changed; is_island and is_checked stay.  A polygon of one edge or none is
 * left alone.  20001 for a bad pointer or a record that is not a polygon. */
TOV_API int mat__poly_filter_zero_length(mat_cont_struc *poly);

/* Thinness test: *ok_p = 1 when every edge lies within a round-capped
 * stroke of half width tol laid along one of the diagonals of the
 * polygon's box (the polygon is too thin to see at tol), else 0: each edge
 * is measured against the stroke by the distance dispatcher (mat__dist,
 * full mode) and must be reported inside it.  A polygon without edges
 * counts as thin.  20001 for a bad poly or ok_p ("((unsigned int)(poly) >
 * 1000) && ((unsigned int)(ok_p) > 1000)"), tol <= 0, a tol whose width
 * word 2 * tol does not fit (tol > 2^30 - 1), a record that is not a
 * polygon, or an edge that is neither SEG nor CURVE; the dispatcher's
 * statuses are passed up. */
TOV_API int mat__poly_invisible(const mat_cont_struc *poly, int tol, unsigned char *ok_p);

/* ---- steps shared with the tests ---- */

/* Moves the centre of a double arc along the line from its chord midpoint
 * through the old centre so that the radius becomes new_r; nothing changes
 * when new_r is not longer than half the chord.  20001 unless both radii
 * are above 0. */
int mat_poly_dcurve_set_radius(dcurve *arc, double old_r, double new_r);

/* For every edge the previous edge (for edge 0 the last) ends where the
 * edge starts; a previous arc is then re-centred. */
int mat_poly_rejoin(mat_cont_struc *poly);

TOV_END_DECLS

#endif
