/*
 * mat_cont_ind.h -- operations on a contour in the indexed form: one main
 * island at record 2 whose holes are entered in the hole index
 * (mat_cont_inh.h).  They let the boolean engine subtract shapes one by one
 * in time that depends on each shape's neighbourhood only.
 *
 * The indexed form (mat__cont_is_ind_inh true): record 2 is the main
 * island; its holes follow in any order, with runs of DEL records of
 * deleted holes between them; a hole added later is appended at the end.
 * Trailing islands are appended behind all of that (chained from record
 * 2's next_isl in the order of appending), each followed by the holes moved
 * behind it; their holes are not indexed.
 *
 * Touch list: an ind_list (tov_sort.h) of the record indices of the holes a
 * shape touches, in the order the index gave them, followed by 2 when the
 * shape crosses the main island's outline.
 *
 * Added-islands contour: the caller's pointer, null until an island split
 * off the main island (or the inner boundary of a ring-shaped outline) must
 * be kept; then a contour of 300 records made here.  The caller appends it
 * with mat__cont_add_trailing_islands when all shapes are done.
 *
 * A contour that has trailing islands is refused (19001, "no trailing
 * islands") by the operations that append main-island holes or replace the
 * main island: a hole appended behind a trailing island would belong to
 * that island.
 *
 * Statuses: 0; 19001 a failed argument or structure check (an INTERNAL
 * record with the check text); 19002 out of memory; 21001 from
 * mat__cont_add_trailing_islands for its argument checks; a callee's status
 * traced and passed up.  A failure in the middle of an in-place change
 * leaves the contour partly changed (holes already moved, records already
 * marked DEL).
 *
 * Module state, per thread: hit lists, the intersection-point list of the
 * touch test and the operand array of the shape intersection.  Not
 * re-entrant.
 */
#ifndef MAT_CONT_IND_H
#define MAT_CONT_IND_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"
#include "tov/tov_sort.h"

TOV_BEGIN_DECLS

/* Touch flags of the strict touch test. */
#define MAT_CONT_TOUCH_HOLE 1   /* a hole met at one point, or met without either inside the other */
#define MAT_CONT_TOUCH_ISLAND 2 /* the main island's outline met at one point or none */

/* Holes (record indices) that the shape really touches, then 2 when it
 * crosses the main island's outline.  *outside_p 1: the shape lies outside
 * the main island and touches nothing.  touch_list is the caller's
 * constructed list; it is overwritten. */
TOV_API int mat__cont_get_touching(const mat_cont_struc *cont, const shape *shp, ind_list *touch_list,
                                   int *outside_p);

/* The touch test: strict 0 is the lenient test of mat__cont_get_touching;
 * strict 1 also reports single-point contacts in *flags (MAT_CONT_TOUCH_*)
 * and then stops early. */
int mat_cont_ind_touching(const mat_cont_struc *cont, const shape *shp, int strict, ind_list *touch_list,
                          int *outside_p, int *flags);

/* Resizes the shape (in place) by small steps until it meets no hole and
 * not the main island's outline at a single point, within 0.9 .. 1.1 of its
 * size, then reports its touch list as mat__cont_get_touching.  A CONT
 * shape's contour is replaced by an offset copy (the old one freed): the
 * caller hands in a contour of its own. */
TOV_API int mat__cont_ind_adjust_shape(const mat_cont_struc *cont, shape *shp, ind_list *touch_list,
                                       int *outside_p);

/* Subtracts a shape that lies inside the main island and touches no hole:
 * its outline, reversed, becomes a new indexed hole at the end; the inner
 * boundary of a ring-shaped outline goes to *add_isls_cont_p as an island.
 * *cont_p may move. */
TOV_API int mat__cont_ind_add_hole(mat_cont_struc **cont_p, const shape *shp, mat_cont_struc **add_isls_cont_p);

/* Appends the shape's outline (one polygon), reversed, as a hole at the end
 * of a contour in hierarchy order, entering it in the hole index when there
 * is one; is_inh stays set.  *cont_p may move. */
TOV_API int mat__cont_add_hole(mat_cont_struc **cont_p, const shape *shp);

/* Subtracts the shape from the main island.  A difference of one polygon,
 * or with one dominant polygon (mat_cont_find_main_island), replaces the
 * main island and the other pieces go to *add_isls_cont_p; otherwise the
 * contour leaves the indexed form: its index is deleted, is_inh cleared, the
 * old main island dropped and the pieces appended to the contour itself. */
TOV_API int mat__cont_ind_cut_island(mat_cont_struc **cont_p, const shape *shp, mat_cont_struc **add_isls_cont_p);

/* Puts the island polygon in the place of the main island, moving holes
 * that lie in the way of a longer outline to the end (re-indexed under
 * their new record indices).  *cont_p may move. */
int mat_cont_ind_replace_island(mat_cont_struc **cont_p, const mat_cont_struc *poly);

/* Lists the islands of the contour (record indices, record order) in
 * `list` and picks the dominant one: the island whose box area is at least
 * five times every other island's.  Found: *main_p is its record index and
 * it leaves the list; else *main_p is -1.  A hole in the contour is 19001. */
int mat_cont_find_main_island(ind_list *list, const mat_cont_struc *cont, int *main_p);

/* Appends one island as a trailing island; indexed holes inside it move
 * behind it and leave the index.  When its box meets more than 100 indexed
 * holes the contour drops its index (and is_inh) instead.  *cont_p may
 * move. */
int mat_cont_add_trailing_island(const mat_cont_struc *poly, mat_cont_struc **cont_p);

/* Appends every island of isls_cont (record order) as a trailing island.
 * 21001 for a failed argument check. */
TOV_API int mat__cont_add_trailing_islands(mat_cont_struc **cont_p, const mat_cont_struc *isls_cont);

/* Drops the trailing islands (nrec cut to the first of them) and, when more
 * than 1,000 records are deleted, compacts the contour and refills its
 * index. */
TOV_API int mat__cont_del_trailing(mat_cont_struc *cont);

/* The slow fallback: deletes the hole index of *out_cont_p and stores
 * *out_cont_p minus inh_cont (one boolean call) in *out_cont_p.  The
 * previous contour is not freed: the caller holds it elsewhere. */
TOV_API int mat__cont_ind_diff_full(mat_cont_struc **out_cont_p, const mat_cont_struc *inh_cont);

/* The intersection of the shape with an indexed contour, computed from the
 * holes the shape touches and, when crossed, the main island: a new contour
 * or polygon in *result.  A shape wholly outside gives an empty contour. */
TOV_API int mat__cont_shape_int_indinh(const shape *shp, const mat_cont_struc *cont, mat_cont_struc **result);

TOV_END_DECLS

#endif
