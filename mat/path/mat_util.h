/*
 * mat_util.h -- edge and shape utilities of the polyline layer.
 *
 * Small tools on single shapes (reading and reversing edges, comparing
 * points and shapes within a tolerance, widening a shape into a stroke,
 * lengthening an edge, replacing near-rectangular or near-round contours by
 * exact RECT, SQUARE or CIRCLE shapes, one simple polygon from a chain of
 * edges, arc sampling and arc-centre refinement) and the area a contour
 * sweeps along a trajectory, and the concentric fill of a contour.
 *
 * Edge shapes are SEG and LINE (segment view {ps, pe}) and CURVE and ARC
 * (arc view {ps, pe, pc, flags}); LINE and ARC carry the width word.
 *
 * Statuses: 0; 30101 a failed argument or internal check (an INTERNAL
 * record with the check's text); 30102 an allocation failure or an empty
 * input of a builder.  Failures of the services called are traced and
 * returned unchanged.  Work lists are per thread.
 */
#ifndef MAT_UTIL_H
#define MAT_UTIL_H

#include "mat/fill/mat_fill.h"
#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_UTIL_ERR_ARG 30101
#define MAT_UTIL_ERR_MEM 30102
#define MAT_UTIL_ERR_NO_PROFILE 30104
#define MAT_UTIL_ERR_ROUT_ARG 30105

/* Half the slack of the segment-box test: each box is widened by this many
 * units on every side. */
#define MAT_UTIL_SEGS_OVERLAP_WIDEN 40

/* Most copies the swept area lays along one segment. */
#define MAT_UTIL_DRIVE_MAX_COPIES 100000

/*
 * *overlap = 1 when the boxes of the two SEG records, each widened by 40
 * units on every side, overlap in x and in y (touching counts), else 0.
 * 30101 when a pointer is bad or a record is not a SEG (*overlap not
 * written).
 */
int mat__util_segs_overlap(const mat_cont_struc *seg1, const mat_cont_struc *seg2, char *overlap);

/* ---- edges ---- */

/* Pointers to the start and end points inside the shape's own payload
 * (writing through them edits the shape); either output may be null.
 * 30101 for any type other than SEG, LINE, CURVE, ARC. */
TOV_API int mat__util_get_edge_pse(shape *shape, point **ps_p, point **pe_p);

/* *seg_p = the segment view of a SEG or LINE, *curve_p = the arc view of a
 * CURVE or ARC, the other one null (both null for other types).  30101 for
 * a null argument. */
int mat_util_edge_payload(shape *shape, mat_seg **seg_p, mat_curve **curve_p);
/* `out` = the bare edge: a SEG for a SEG or LINE, a CURVE for a CURVE or ARC
 * (width dropped); other types are copied unchanged.  30101 for a bad
 * pointer. */
int mat_util_bare_edge(const shape *edge, shape *out);
/* Swaps the ends; a CURVE or ARC also toggles its cw bit.  Other types are
 * left unchanged.  30101 for a bad pointer. */
int mat_util_reverse_edge(shape *edge);
/* *r_p = 0 for SEG and CURVE, the half width for LINE and ARC; 30101 for
 * other types. */
int mat_util_edge_half_width(const shape *edge, int *r_p);
/* 0 when the two edge shapes are the same edge (equal types; arcs with the
 * same centre and cw bit; ends equal in order, or for SEG and LINE also in
 * reverse order; widths not compared), else 1. */
int mat_util_same_edge(const shape *a, const shape *b);

/* ---- comparisons ---- */

/*
 * Bit 0 set when |x1 - x2| > tol, bit 1 set when |y1 - y2| > tol; 0 means
 * the same point within tol.  A null point or a negative tol gives 30101 in
 * the same int -- beware: 30101 has bit 0 set, so callers that may pass a
 * negative tol must test for it first.
 */
TOV_API int mat__util_pntcmp_tol(const point *p1, const point *p2, int tol);

/*
 * Widens `edge` into `shape` by `width` (the two may be the same record;
 * when they differ a CONT that `shape` held is freed first and a CONT of
 * `edge` is duplicated).  half = width / 2:
 *   POINT -> CIRCLE r half;  SEG -> LINE, CURVE -> ARC, r half, square cap
 *   when cap > 0 and cap & 1, else round;  LINE, ARC: cap -1 adds half to
 *   r, any other cap sets r to half (own cap kept);  CIRCLE, SQUARE: r +=
 *   half;  RECT: grows by half on every side;  CONT: mat__cont_enlarge by
 *   half (negative shrinks; nothing left gives an empty contour; after a
 *   failure the payload is freed and null).
 * 30101 for bad pointers, other types, or a radius, width or height that
 * would become negative (the shape is then unchanged).
 */
TOV_API int mat__util_thick_edge(const shape *edge, shape *shape, int width, int cap);

/*
 * Lengthens an edge at end 1 (start) or 2 (end) by `amount` (0: nothing).
 * SEG, LINE: the end moves outward by round(amount) units (mode 0
 * distance, mode 1 ratio of the length).  CURVE, ARC: the sweep grows by
 * amount (mode 0 a length, mode 1 radians), capped at one full turn.
 * 30101 for a bad pointer, end or type.
 */
TOV_API int mat__util_enlarge_edge(shape *shape, int end, double amount, int mode);

/*
 * *inside_p = 1 when `other` lies inside `shape` grown by tol/2 on every
 * side (tol >= 0), or when `shape` shrunk by |tol|/2 lies inside `other`
 * (tol < 0); else 0 (also when the shrink leaves nothing).  `shape` is not
 * changed.
 */
TOV_API int mat__util_check_inclusion(const shape *shp, const shape *other, int tol, int *inside_p);

/*
 * *same_p = 1 when the boxes of the two shapes agree within tol on all four
 * bounds and each shape lies inside the other grown by |tol|/2; else 0 (a
 * negative tol always gives 0).
 */
TOV_API int mat__util_compare_tol(const shape *shape1, const shape *shape2, int tol, int *same_p);

/* ---- simplification and builders ---- */

/*
 * In place: a RECT with |w - h| <= tol becomes a SQUARE; a CONT whose area
 * fills its box exactly and whose average deviation is at most tol becomes
 * that RECT; a CONT that matches the circle inscribed in its box (within
 * max(tol, (w + h) / 400)) becomes that CIRCLE; otherwise a single checked
 * polygon is simplified within tol (falling back to the raster clean-up).
 * Other types are left unchanged.  A CONT payload that is replaced is
 * freed.
 */
TOV_API int mat__util_simplify_shape(shape *shape, int tol);

/*
 * One closed clockwise polygon in `shape` (type CONT) from a chain of edge
 * shapes given in order.  30102 for no edges or no memory; 30101 for a
 * polygon without edges, a self-intersecting one or one of area <= tol --
 * the polygon then stays in `shape` and the caller frees it.
 */
TOV_API int mat__util_create_simple_polygon(const shape *edges, int edges_num, int tol, shape *shape);

/*
 * Samples the arc into x,y pairs of doubles (*num_p counts doubles) in the
 * shared buffer of the arc sampler: valid until the next sampling call.  A
 * step above 360 is a length and is turned into a chord angle of
 * step * 360 / (diameter * |sweep in radians|) degrees, clamped to 1..90.
 */
TOV_API int mat__util_break_arc(const mat_curve *curve, double step, double **points_p, int *num_p);

/*
 * A centre equidistant from start and end: kept when the rounded radii
 * differ by less than 5; otherwise the intersection, nearest the old centre,
 * of the circles of the mean radius about start and about end, or the
 * chord's midpoint when they do not meet.
 */
TOV_API int mat__util_find_accurate_arc_center(int xs, int ys, int xe, int ye, int xc, int yc, int *new_xc,
                                               int *new_yc);

/* ---- cutter path to profile ---- */

/*
 * *prof_p = the profile cut by a rout path drawn as strokes (SEG, CURVE,
 * LINE, ARC; a stroke without width counts as one mil wide): the region
 * enclosed by the cutter's centre path, with parts narrower than about
 * 2 (2r + 1000) removed (r the largest half width).  Overshooting ends are
 * trimmed and free ends joined by straight, two-piece or crossing
 * connectors (the crossing only for ends at most max_gap apart), in up to
 * three attempts.  The caller frees the profile with mat__cont_free.
 * 30105 for a bad argument (*prof_p not written for a bad prof_p) or
 * touching islands in the cut area; 30104 for a box narrower than 4r or no
 * profile; 30101 for no shapes or a shape of another type; 30102 memory.
 */
TOV_API int mat__util_rout2prf(const shape *shape_set, int n_shapes, int max_gap, mat_cont_struc **prof_p);

/* ---- swept area ---- */

/*
 * *ocont = the area covered by `cont` (positioned about its own origin)
 * moved along `trajectory` (SEG or CURVE, absolute coordinates): copies
 * united by the boolean engine and smoothed by a shrink and grow of the
 * spacing of the copies.  A null cont or trajectory gives 0 and a null
 * result; an empty contour comes back as an empty copy.  30101 for a null
 * ocont, another trajectory type, a contour of area <= 0 or an empty box;
 * 30102 when more than MAT_UTIL_DRIVE_MAX_COPIES copies would be needed or
 * memory runs out.  The caller frees *ocont with mat__cont_free.
 */
TOV_API int mat__util_drive(const mat_cont_struc *cont, const shape *trajectory, mat_cont_struc **ocont);

/* Moves the boundary of *cont_p outward (width > 0) or inward (< 0) by
 * |width| / 2 through round strokes along its edges; width 0 or a contour
 * without records leaves it unchanged.  *cont_p is replaced. */
int mat_util_cont_stroke_offset(mat_cont_struc **cont_p, int width);

/* ---- concentric fill ---- */

/*
 * Fills `cont` (not changed) with rings of round-capped strokes: the
 * contour is shrunk step by step and every edge of every ring is widened
 * into a LINE or ARC stroke appended to the line or arc list of
 * `fill_lines`, which is emptied first with mat__fill_destruct.  With b =
 * min_round, the first three rings lie max(b, 100) apart with strokes 2b
 * wide; from the fourth on, b doubles each ring up to max_round / 4 and the
 * strokes are 4b wide.  Steps stay at least 100 units: the offset engine
 * leaves smaller offsets undone.  The fill ends when a shrink leaves
 * nothing or a ring adds no stroke.  Both lists grow by twice their
 * capacity (10 .. 1,000,000 items at a time) and belong to `fill_lines`.
 * 30101 for a bad pointer, min_round <= 0 or max_round <= min_round;
 * 30102 when a list cannot grow; a damaged fill_lines gives 22001
 * (mat__fill_destruct); failures of the contour services are returned.
 * Strokes appended before a failure stay in `fill_lines`.
 */
TOV_API int mat__util_fill(const mat_cont_struc *cont, fill_lines *fill_lines, const fill_setup *fill_setup);

/* ---- outline of loose shapes ---- */

/*
 * `shape` = one closed outline of the num shapes, by the first method that
 * works, cheapest first:
 *   - num 0: a zeroed shape;
 *   - one chain of edges (SEG, CURVE, LINE, ARC; each shape starting where
 *     the one before ends, shapes whose end meets the previous end reversed
 *     in place), without flag 0x02: the simple polygon
 *     (mat__util_create_simple_polygon with min(tol, S/20), S the smaller
 *     side of the shapes' box);
 *   - level > 1: the union of the widened shapes (mat_util_thick_outline
 *     with level - 1 connection passes) when it passes the area test;
 *   - level >= 1 and edges only: the chained, closed and nested edges (one
 *     polygon, or at level 1 several nested into one contour with holes);
 *     above level 1 only when it passes the area test;
 *   - flag 0x04 or 0x08: the cutter-path method of
 *     mat__util_shapes_to_outline2 at level * 100;
 *   - else the RECT of the shapes' box.
 * The area test: the area (flag 0x10: the box area) above 0.1 of the
 * box's W * H.  With close set, an open chain gains a closing SEG written
 * into shapes[num]: the caller provides room for num + 1 shapes.  tol is
 * the chaining tolerance (0..0x3fffffff).  A CONT output is freed by the
 * caller with mat__cont_free.  Statuses: 30101 a bad pointer, num < 0 or
 * tol < 0; statuses of the chaining, nesting, contour and fallback services
 * (the simple polygon's, the union's and the profile's are never reported).
 * More than 1000 united shapes log "Joining %d shapes at %s" and "Joined %d
 * shapes at %9.2f seconds"; above 5000 the raster contourizer unites.
 */
TOV_API int mat__util_shapes_to_outline(shape *shapes, int num, int tol, unsigned char close, int level, int flags,
                                        shape *shape);
/*
 * As mat__util_shapes_to_outline, with: num 1 copies the shape (a CURVE
 * whose ends are equal first becomes, in the caller's array, the CIRCLE of
 * its centre and rounded radius; a CONT payload is duplicated); with rout
 * set, more than one shape and level > 5, the cutter-path profile of the
 * shapes' edges (area shapes by their contour's edges) with a gap of
 * 2 tol level, falling back to mat__util_shapes_to_outline; the result is
 * then simplified with tol / 10 (mat__util_simplify_shape).
 */
TOV_API int mat__util_shapes_to_outline2(shape *shapes, int num, int tol, unsigned char rout, int level, int flags,
                                         shape *shape);

/* The union method: `out` = CONT with the largest polygon of the union of
 * the shapes widened by 2h (h from tol, the stroke widths and size, the
 * smaller side of the shapes' box), after free ends are lengthened in up to
 * `passes` connection passes and the union is shrunk back by h; a null
 * payload when there is no outline (size < tol, nothing selected, edges
 * enclosing nothing, nothing left after the shrink, or a rival polygon
 * above 0.4 of the largest area).  The shapes are not changed.  30102 for
 * num <= 0 or no memory. */
int mat_util_thick_outline(const shape *shapes, int num, int size, int tol, int passes, int flags, shape *out);
/* *ok_p = area (flag 0x10: box area) of cont / (reference + 1) > 0.1 (0
 * for a null cont); *area_p (may be null) the true area. */
int mat_util_area_accept(double reference, int flags, int *ok_p, const mat_cont_struc *cont, double *area_p);
/* *poly_p = a copy of the passing polygon of largest area (null: none),
 * *count_p = how many passing polygons exceed 0.4 of its area. */
int mat_util_largest_polygon(const mat_cont_struc *cont, int flags, double reference, mat_cont_struc **poly_p,
                             int *count_p);

TOV_END_DECLS

#endif
