/*
 * mat_cont_npoly.h -- a contour from loose island polygons, nested by
 * containment: a polygon inside an odd number of others becomes a hole.
 *
 * Statuses: 0; 19001 a failed argument check (an INTERNAL record with its
 * text), a polygon that is not a checked island, or polygons that touch or
 * cross and cannot be separated (the WARNING "Contour may contain illegal
 * self intersection"); 19002 out of memory; a callee's status traced and
 * passed up.  Every failure releases what was built; *cont is then not
 * written.
 */
#ifndef MAT_CONT_NPOLY_H
#define MAT_CONT_NPOLY_H

#include <stdbool.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/*
 * The contour of num (> 0) checked island polygons, each at the nesting
 * level given by the polygons that contain it; odd levels become holes.
 * The polygons stay the caller's, but those at odd levels are reversed in
 * place (not when an offset split a polygon: the second pass nests
 * copies).  Order: by nesting, each island followed by its holes, smaller
 * boxes first among equals.
 *
 * Two polygons whose boundaries touch or cross are separated by offsetting
 * the smaller one inward by 1016 units through the offset drivers, without
 * corner rounding (deeper, by 1016 k from that first island for
 * k = 1 .. 9, while below sep_max; sep_max <= 1016 never deepens).  The
 * first island of the offset decides the nesting; when it lies inside the
 * other polygon it replaces the polygon, and when the offset split the
 * polygon every piece is nested again in a second pass (all of them
 * holes of the container).  An offset that leaves nothing keeps the
 * polygon and its inclusion; a first island lying beside the other
 * polygon leaves the polygon as it was (touching it, or reaching less than
 * one step into it).  Polygons that still meet after the separation, a
 * polygon left as it was although its island had to be deepened (it still
 * crosses the other), or a container found inside the polygon it contains,
 * give the WARNING record and 19001.  Before the contour is made the
 * nesting is checked again on the polygons as they came out: no two
 * boundaries may meet (but those of a polygon left beside the one it
 * touches), and each polygon must lie inside as many of the others as its
 * level says, counted even or odd; a fault gives the WARNING record and
 * 19001, so a contour answered with 0 is free of crossings between its
 * polygons and nested right.
 */
TOV_API int mat__cont_create_from_npoly(mat_cont_struc **poly_list, int num, int sep_max, mat_cont_struc **cont);

/*
 * The contour of num (> 0) checked island polygons, nested as
 * mat__cont_create_from_npoly nests them, with a simpler separation.
 * Unless no_merge is set, polygons that touch or cross side by side
 * (neither holding the other) are first united through the boolean engine
 * and stand as one polygon (the first island of the union; a union
 * without an island of two edges or more leaves them apart).  A polygon
 * that still touches a polygon of at least its box area is shrunk by 1016
 * units (the first island of the shrink replaces it) and counts as lying
 * inside that polygon; when nothing is left it keeps its polygon and its
 * level.  A container found inside the polygon it contains is no fault
 * here.  The caller's polygons at odd levels are reversed in place; the
 * polygons united or shrunk are the builder's copies.  Statuses as for
 * mat__cont_create_from_npoly (no warning record); the engine's and the
 * distance service's statuses traced and passed up.
 */
TOV_API int mat__cont_create_from_npoly_int(mat_cont_struc **poly_list, int num, bool no_merge,
                                            mat_cont_struc **cont);

/*
 * Replaces *cont by a contour rebuilt from its polygons by nesting: every
 * polygon is taken as an island (holes reversed on copies), and
 * mat__cont_create_from_npoly nests them without deepening the separation.
 * A contour without polygons is left as it is.  Statuses are the boolean
 * engine's: 21001 for a null argument, 21002 when the copy array cannot be
 * had; otherwise the builder's statuses.  On failure *cont is unchanged.
 */
TOV_API int mat__cont_make_inh_by_nesting(mat_cont_struc **cont);

/*
 * Each polygon of a contour (or a free-standing checked polygon) as a new
 * one-polygon contour in poly_array (at most array_dim > 0 of them), its
 * POLY record marked as an island (edges not reversed) and the is_island it
 * had in isls_array.  Stops early, with *inner_isls set, at a hole whose box
 * holds the box of an island of the contour, and with *too_many set when a
 * polygon finds the array full.  *npoly is the number of contours stored,
 * also on the early returns: the caller frees them with mat__cont_free.
 * 19001 bad arguments; 19002 out of memory (the copies already stored are
 * counted in *npoly).
 */
/*
 * A contour from loose SEG and CURVE records (n_edges >= 0).  Chains are cut
 * from the array in order: a chain starts at edge b and ends at the first
 * edge whose end lies within 100 units (in x and in y) of b's start, or at
 * the last edge; its edges are joined end to start and closed.  A chain that
 * does not close into a checked polygon is dropped.  Islands are added and
 * holes (reversed) subtracted by the boolean engine in chain order; a lone
 * island is copied as it is.  *cont is null when no chain closes.  19001
 * bad arguments, a record of another kind, or a failing polygon service
 * ("status == 0"); 19002 when the operand array cannot grow; the engine's
 * statuses passed up.
 */
TOV_API int mat__cont_create_from_edges(const mat_cont_struc *edges, int n_edges, mat_cont_struc **cont);

TOV_API int mat__cont_poly_dup(const mat_cont_struc *cont, int *npoly, bool *too_many, bool *inner_isls,
                               mat_cont_struc **poly_array, bool *isls_array, int array_dim);

TOV_END_DECLS

#endif
