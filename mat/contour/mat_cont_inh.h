/*
 * mat_cont_inh.h -- the island/hole hierarchy of a contour and its hole
 * index.
 *
 * A contour in hierarchy order (is_inh set in its header) has its first
 * island at record 2; the islands are chained through next_isl in record
 * order (the last -1) and each island's holes follow it before the next
 * island.  Any append clears is_inh.
 *
 * The hole index is a 2-D box index (tov_2d.h) over the holes of the main
 * island (the one at record 2): object number = record index of the hole's
 * POLY record, object box = the hole's box widened by one unit and cut to
 * 65,536-unit cells.  It exists only on a contour in hierarchy order, is
 * built for single-island contours of more than 10 polygons and goes with
 * the contour's last holder (mat__cont_free).
 *
 * A hole is deleted by marking its records MAT_CONT_TYPE_DEL (every walker
 * skips them), so record indices stay valid until a compaction.
 *
 * Statuses: 0; 19001 a failed argument or structure check (INTERNAL record
 * with the check text); 19002 out of memory; a callee's status traced and
 * passed up.
 *
 * Module state, per thread: the polygon table and the hit list of
 * mat__cont_make_inh, the position cache of mat__cont_get_island and the
 * quanta record of the hole indexes.  Not re-entrant.
 */
#ifndef MAT_CONT_INH_H
#define MAT_CONT_INH_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"
#include "tov/tov_sort.h"

TOV_BEGIN_DECLS

/* Polygons of a single island above which it gets a hole index. */
#define MAT_CONT_HOLE_INDEX_MIN 10

/* Puts the contour into hierarchy order.  A free-standing polygon, a
 * contour already marked is_inh and an empty contour are left as they are.
 * Holes that no island holds are dropped (a quiet INTERNAL record each);
 * a contour of holes only becomes empty (empty box, no index, is_inh
 * clear).  When the polygons must be reordered a new contour replaces
 * *cont_p (one hold on the old one is given back); on a failure *cont_p is
 * unchanged. */
TOV_API int mat__cont_make_inh(mat_cont_struc **cont_p);

/* Islands along the chain from record 2: 1 for a polygon, 0 for an empty
 * contour.  The contour must be in hierarchy order or empty (19001). */
TOV_API int mat__cont_get_nislands(const mat_cont_struc *cont, int *nisl);

/* Islands in the chain minus 1; the contour must be in hierarchy order with
 * a hole index (19001). */
TOV_API int mat__cont_get_ntrailing(const mat_cont_struc *cont, int *nisl);

/* A new one-island contour (is_inh set) of island n (from 0 along the
 * chain) with its holes and any DEL records between them.  Island 0 of a
 * contour with a hole index takes the index over (the source's h_ind_id
 * becomes -1); any other copy with more than 10 holes gets a new index.  A
 * polygon gives its copy for n 0.  19001 for an island past the last. */
TOV_API int mat__cont_get_island(mat_cont_struc *cont, int n, mat_cont_struc **island_cont_p);

/* The outer islands (those whose first point lies in no island kept before
 * them) as a new contour in hierarchy order, and their number; an empty
 * contour gives 0 and null.  The contour must be in hierarchy order. */
TOV_API int mat__cont_get_main_islands(const mat_cont_struc *cont, int *number, mat_cont_struc **main_cont_p);

/* Deletes the polygon whose POLY record is at h_ind: leaves the hole index
 * and marks its nedge + 2 records DEL (added to ndel).  The contour must be
 * in hierarchy order. */
TOV_API int mat__cont_del_hole(mat_cont_struc *cont, int h_ind);

/* The holes whose index cells meet the box (widened by one unit): no exact
 * test.  touch_list must be a constructed list; it is emptied first.  The
 * contour must be in hierarchy order with a hole index. */
TOV_API int mat__cont_get_touching_rough(const mat_cont_struc *cont, const limits *lim, ind_list *touch_list);

/* ---- steps shared inside the contour module ---- */

/* Squeezes the DEL records at or after `start` (< nrec) out; nrec becomes
 * the count kept and ndel 0.  Island chain and hole index are not
 * renumbered. */
int mat_cont_compact_deleted(int start, mat_cont_struc *cont);
/* Chains every island in record order (the last -1); 19001 without one. */
int mat_cont_relink_islands(mat_cont_struc *cont);
/* Enters every hole after the first polygon into the index `id` and stores
 * id in h_ind_id; the index is deleted when an entry fails. */
int mat_cont_build_hole_index(mat_cont_struc *cont, int id);
/* After hole deletions: compacts the contour behind its first polygon,
 * refills the hole index under its id and rebuilds the island chain. */
int mat_cont_reset_hole_index(mat_cont_struc *cont);
/* A new hole index sized for n entries (the module's quanta). */
int mat_cont_create_hole_index(int n, int *id_p);
/* After the polygons of a contour moved: every hole the index holds is
 * entered again under the same id with its present box.  Nothing for a
 * polygon or a contour without index. */
int mat_cont_refresh_hole_index(mat_cont_struc *cont);
/* Forgets the position cache of mat__cont_get_island when it names this
 * contour (a freed contour's address may come back for another one). */
void mat_cont_island_cache_forget(const mat_cont_struc *cont);

/* on != 0: the general ordering of mat__cont_make_inh finds the candidate
 * islands of each hole through a temporary 2-D box index (tov_2d) instead
 * of the module's cell table (the reference for tests: the same islands
 * are candidates, the containers found are the same). */
void mat_cont_inh_set_reference(int on);

TOV_END_DECLS

#endif
