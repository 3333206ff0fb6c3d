/*
 * mat_vec.h -- vector geometry of edges (normals, offsets, projections).
 *
 * Statuses: 0; 23001 a failed argument or internal check (an INTERNAL
 * record with the check's text), also a vanishing normal (no record);
 * 23003 a prolonged segment that leaves the coordinate range (no record).
 * A failing callee's status is traced and returned unchanged.  Outputs are
 * written only on success, except where a function says otherwise.
 *
 * Module tolerance: the offset operations treat edges and loops at or below
 * a length tolerance as degenerate: 400 units until an offset sets it from
 * its distance (round(|distance| / 2) held to 10..100); mat__vec_trim_edge
 * puts it back to 400.  What a call sets holds for the calling thread's
 * run, so offsets on different threads do not change each other's
 * tolerance; the process-wide setting follows every set and reset.
 */
#ifndef MAT_VEC_H
#define MAT_VEC_H

#include <stdbool.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_VEC_ERR_ARG 23001
#define MAT_VEC_ERR_RANGE 23003

/* Left unit normal of the direction of travel of a SEG or CURVE record at
 * its start (at_start non-zero) or its end: a segment gives
 * (ps.y - pe.y, pe.x - ps.x) / length; an arc gives (p - pc) / |p - pc| when
 * clockwise and (pc - p) / |p - pc| otherwise.  A vector of length at most
 * 1e-6 gives 23001 without a log record. */
TOV_API int mat__vec_norm_to_edge(const mat_cont_struc *edge, char at_start, dpt *normal);

/* ---- projections (the caller's point is never changed) ----
 *
 * Onto a segment: a point within 1 unit of ps (in x and in y) gives ps, then
 * likewise pe, with the flag 1.  Otherwise t = (pt - ps) . (pe - ps) / L
 * (L = |pe - ps|, below 1 is 23001 "len >= 1.0"; |t| must stay below
 * 0x7fffffff), the foot is ps + t (pe - ps) / L and the flag is 1 exactly
 * when 0 <= t <= L.  Every pointer is required.  Outputs are written only
 * on success. */

/* The foot rounded half away from zero. */
TOV_API int mat__vec_project_on_seg(const point *pt, const mat_seg *seg, point *pt_p, int *inside_p);
/* The foot in doubles, not rounded. */
TOV_API int mat__vec_dproject_on_seg(const point *pt, const mat_seg *seg, dpt *pt_p, char *inside_p);

/* Onto an arc: the point on the arc's circle (radius |ps - pc| rounded)
 * in the direction of the point from the centre, rounded.  A point within 1
 * unit of the centre gives the arc's midpoint and a radius below 1 gives the
 * centre; in both cases the flag is not written.  Otherwise, when inside is
 * given (it may be null), it gets 1 when the result lies within the closed
 * arc (a full circle, ps == pe, holds every point) and 0 when not.  23001 on
 * a failed check; a failing polar-form conversion is passed on. */
TOV_API int mat__vec_project_on_curve(const point *pt, const mat_curve *curve, point *out, int *inside);

/* Onto a SEG (mat__vec_project_on_seg, inside_p required) or CURVE
 * (mat__vec_project_on_curve, inside_p optional and left alone where that
 * leaves its flag) record; any other type is 23001. */
TOV_API int mat__vec_project_on_edge(const point *pt, const mat_cont_struc *e, point *pt_p, bool *inside_p);

/* ---- arc heights ---- */

/* Height of the arc about pc from p1 to p2 over its chord.  direction +1:
 * the arc runs clockwise from p1 to p2, -1 counter-clockwise.  With
 * r1 = |p1 - pc| + 0.5, r2 likewise (|r1 - r2| < 10, else 23001), d the
 * distance from pc to the chord's midpoint and c = (p1 - pc) x (p2 - pc),
 * *bulge = r1 - direction d when c < 0, else r1 + direction d. */
TOV_API int mat__vec_bulge(const point *p1, const point *p2, const point *pc, int direction,
                           double *bulge);
/* (w / 2)(1 - cos(sweep / 2)) of the arc's polar form; a failing conversion
 * is passed on. */
TOV_API int mat__vec_bulge2(const mat_curve *curve, double *bulge);

/* ---- offsets of single edges ---- */

/* Moves the segment body `seg` by `distance` along its left unit normal
 * (-dy, dx) / length into *offset_p, every coordinate rounded.  `flag` is
 * not read (callers pass 1).  23001 for a length at or below 1e-6 ("len >
 * 0.000001") or a moved coordinate whose magnitude reaches 2147483647. */
TOV_API int mat__vec_offset_seg(const mat_seg *seg, double distance, int flag, mat_seg *offset_p);

/* Offsets the arc body `curve` by `distance` to its left: the radius R
 * becomes R + distance for a clockwise arc, R - distance otherwise (0 when
 * negative); the ends are scaled about the centre and rounded, then the
 * centre is moved between the rounded ends (mat__trans_dcurve_round) and
 * rounded.  The flags are copied.  `flag` is not read.  23001 for R at or
 * below 1e-6 or an end leaving the coordinate range. */
TOV_API int mat__vec_offset_curve(const mat_curve *curve, double distance, int flag, mat_curve *curve_p);

/* Sets the module tolerance from `distance` and offsets the SEG or CURVE
 * record `edge` into *out (same type; a short arc may come back as a
 * segment with the same ends, see the engine's edge offset). */
TOV_API int mat__vec_offset_edge(const mat_cont_struc *edge, double distance, mat_cont_struc *out);

/* ---- corners ---- */

/* Two segment bodies meeting at s1->pe == s2->ps: *split_p is the segment
 * from the corner along the bisector of s1->ps, corner, s2->pe (see
 * mat__vec_corner_split).  23001 when the segments do not meet. */
TOV_API int mat__vec_bissec(const mat_seg *s1, const mat_seg *s2, mat_seg *split_p);

/* The segment from the corner p2 along the bisector of p1-p2-p3: the two
 * side vectors scaled to the longer side's length (components truncated)
 * and added.  23001 when a side has length 0. */
int mat__vec_corner_split(int x1, int y1, int x2, int y2, int x3, int y3, mat_seg *split);

/* *cp = |sin| of the corner angle at p2 (absolute cross product of the unit
 * vectors toward p1 and p3).  23001 when a side has length 0. */
int mat__vec_corner_point(int x1, int y1, int x2, int y2, int x3, int y3, double *cp);

/* ---- sides, prolongations, distances along an edge ---- */

/* *dist_p = ((pe - ps) x (pt - ps)) / L, L = |pe - ps| when the squared
 * length exceeds 1, else the squared length: positive when pt lies to the
 * left of the directed line ps -> pe.  Coinciding ends give 23001 (an
 * INTERNAL record) and leave *dist_p unwritten. */
TOV_API int mat__vec_on_which_side(const point *ps, const point *pe, const point *pt, double *dist_p);

/* *out = a new SEG record: a segment edge lengthened as a whole by `length`
 * beyond its start (at_start) or its end (23003 when that leaves the
 * coordinate range); for an arc edge the tangent piece of that length
 * before its start or after its end (new point truncated).  A vanishing arc
 * normal is 23001 without a record. */
TOV_API int mat__vec_prolong_edge(const mat_cont_struc *edge, int length, char at_start, mat_cont_struc *out);

/* Lengthens l1 beyond its end and l2 before its start by `length` and
 * intersects them into the caller's constructed list `ip`
 * (mat__int_seg2seg, which resets it).  When a prolongation leaves the
 * coordinate range the list is emptied and 0 returned. */
TOV_API int mat__vec_find_line_inter(const mat_seg *l1, const mat_seg *l2, int length, ip *ip);

/* *out = distance from the edge's start to the projection of `point` onto
 * the SEG or CURVE record `edge`, + 0.5 and truncated (straight distance,
 * also for arcs). */
TOV_API int mat__vec_pt2start(const point *point, const mat_cont_struc *edge, int *out);

/* Puts the module tolerance back to 400, then *out = a copy of `edge` with
 * its start (at_start) or end moved to `point`; an arc whose chord or
 * radius (+ 0.5) is then within the tolerance becomes a segment with the
 * same ends, any other arc is re-centred between its ends. */
TOV_API int mat__vec_trim_edge(const mat_cont_struc *edge, const point *point, char at_start, mat_cont_struc *out);

/* ---- shifted line clipped to a box (the fill's stroke geometry) ----
 *
 * The line through (x1, y1) and (x2, y2) is moved sideways by s = sign g h
 * and cut to the double segment *seg spanning the box *lim.  With m = side2
 * - side1: when |m| < 1e-5 or m is 6 or -6, int_type must be 1 (else
 * 23001) and sign = (|m| < 1e-5 ? (flag ? 1 : -1) : (flag ? -1 : 1));
 * otherwise sign = -1 for -6 < m < 0 or m > 6, else +1.  A vertical line
 * gives x = x1 + s (y1 <= y2) or x1 - s over the box's y range; a
 * horizontal one y = y1 - s (x1 <= x2) or y1 + s over its x range; a
 * sloped line y = kx + b has b = (y1 - k x1) + s' g h / cos(atan |k|)
 * (s' = -sign when side1 < 6, else sign) and is cut to the box (entering
 * at x_min or at the y_min (k > 0) / y_max (k < 0) crossing, whichever
 * comes later, leaving at x_max or the opposite crossing, whichever comes
 * first). */
int mat__vec_offset_line_clip(int int_type, double x1, double y1, double x2, double y2, double side1,
                              double side2, int flag, dseg *seg, const limits *lim, double g, double h);

/* ---- module tolerance ---- */

/* round(|distance| / 2) held to 10..100 becomes the tolerance and the base
 * tolerance; the side-skip switch of the offset engine is set.  The values
 * hold for the calling thread (every offset sets them for its own run);
 * the process-wide setting takes the tolerance too. */
void mat_vec_set_tolerances(double distance);
/* Both tolerances back to 400; the side-skip switch is set (this thread's
 * values and the process-wide setting). */
void mat_vec_reset_tolerances(void);

TOV_END_DECLS

#endif
