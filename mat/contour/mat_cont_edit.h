/*
 * mat_cont_edit.h -- contour edits through the boolean engine: a polygon
 * united in or cut out, the surface enlarged or shrunk island by island,
 * grown along its edges, stretched, and a shape set repaired into one
 * contour.
 *
 * Each edit takes the address of the caller's pointer.  Where it makes a
 * new contour it stores it there and frees the old one (mat__cont_free
 * gives one hold back); where it makes nothing it says so through *ok_p
 * (cleared on entry, 1 when a result was stored).  Polygons handed in as
 * `poly` and the shapes of the repair are never freed.  On every failure
 * and stop the caller's pointer keeps its contour; the enlarge, the stretch
 * and the edge expansion may already have put a contour into hierarchy
 * order (that change stays).
 *
 * Margins are in coordinate units: positive ones grow islands, negative
 * ones shrink them; a positive holes margin shrinks holes (the surface
 * around them grows).
 *
 * Statuses: 0; 19001 a failed argument or internal check, an operand array
 * that cannot be allocated in the enlarge and the stretch, an offset of the
 * repair that leaves nothing; 19002 an operand array of the repair or the
 * edge expansion that cannot be allocated; 19005 the host answered a
 * progress report with a stop; a callee's status (the engine's 21xxx and
 * 277003, the offsets' 23001, a filter's own code) traced and passed up.
 *
 * Host thread only: the engine's precision is process-wide and the stretch
 * switches it for the duration of the call.
 */
#ifndef MAT_CONT_EDIT_H
#define MAT_CONT_EDIT_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_CONT_ERR_STOP 19005

/* Filter of one island polygon: sets *passed_filter (preset 1). */
typedef int (*mat_cont_island_filter_fn)(const mat_cont_struc *island, void *islands_data, char *passed_filter);
/* Filter of one hole polygon: sets *passed_filter (preset 1) and may give
 * back part of the holes margin in *enlarge_hole_by (preset 0). */
typedef int (*mat_cont_hole_filter_fn)(const mat_cont_struc *hole, void *holes_data, char *passed_filter,
                                       int holes_margin, int *enlarge_hole_by);

/* Optional filters of the enlarge; a null record or slot passes. */
typedef struct mat_cont_enlarge_filter {
    mat_cont_island_filter_fn islands_filter;
    void *islands_data;
    mat_cont_hole_filter_fn holes_filter;
    void *holes_data;
} mat_cont_enlarge_filter;

/* *cont_p united with poly (a contour or polygon).  On success the old
 * contour is freed and the union stored; on a failure *cont_p keeps its
 * contour, is_inh included.  Either record with damaged counts (an empty
 * one included) is refused with 19001. */
TOV_API int mat__cont_add_poly(const mat_cont_struc *poly, mat_cont_struc **cont_p);
/* *cont_p less poly; as mat__cont_add_poly. */
TOV_API int mat__cont_subtract_poly(const mat_cont_struc *poly, mat_cont_struc **cont_p);

/* Islands and holes enlarged by margin with round_flag set:
 * mat__cont_enlarge_2(cont_p, margin, margin, null, 1, ok_p). */
TOV_API int mat__cont_enlarge(mat_cont_struc **cont_p, int margin, char *ok_p);
/* The general enlarge.  Margins and filter all zero: ok 1, nothing changes.
 * A free-standing polygon is offset by margin (margin 0: ok 0, unchanged);
 * offset to nothing it becomes an empty contour with ok 0.  A contour is
 * put into hierarchy order and enlarged island by island (each island by
 * margin, each hole of an island by enlarge_hole_by - holes_margin when it
 * passes the hole filter, else kept as it is); when every island vanishes
 * the contour stays with ok 0.  round_flag (low byte) nonzero: each
 * polygon moved by mat__vec_offset_island (corners joined as its offset
 * joins them: mitres, clipped where long); 0: by mat__vec_offset_island_2
 * with the engine's corner factor 1.0. */
TOV_API int mat__cont_enlarge_2(mat_cont_struc **cont_p, int margin, int holes_margin,
                                const mat_cont_enlarge_filter *filter, int round_flag, char *ok_p);
/* Identical to mat__cont_enlarge_2. */
TOV_API int mat__cont_enlarge_2_filter(mat_cont_struc **cont_p, int margin, int holes_margin,
                                       const mat_cont_enlarge_filter *filter, int round_flag, char *ok_p);
/* The enlarge without filter; a free-standing polygon is offset without
 * the simplification. */
TOV_API int mat__cont_enlarge_no_simplify(mat_cont_struc **cont_p, int margin, int holes_margin, int round_flag,
                                          char *ok_p);
/* The enlarge with holes margin = margin; corner_ctrl 1 gives round_flag 0,
 * any other value is the round_flag. */
TOV_API int mat__cont_enlarge_with_corner_ctrl(mat_cont_struc **cont_p, int margin, int corner_ctrl, char *ok_p);
/* Grows the contour by uniting it with round-capped strokes of half width
 * margin along island edges and holes_margin along hole edges.  A negative
 * margin: ok 0, nothing changes; both 0: ok 1.  A failed union leaves the
 * contour (in hierarchy order) with ok 0 and status 0, except a stop
 * (19005, 277003) and exhausted memory, which are returned. */
TOV_API int mat__cont_enlarge_by_expand_edges(mat_cont_struc **cont_p, int margin, int holes_margin, char *ok_p);
/* Stretches the contour by size_x, size_y about the centre of its box,
 * each polygon in proportion to its extent, with the engine in ultra-high
 * precision; the engine's accuracy is set back on every return.  Both
 * sizes 0: ok 0, nothing changes. */
TOV_API int mat__cont_stretch(mat_cont_struc **cont_p, int size_x, int size_y, char *ok_p);
/* Unites the n shapes and closes the result by +margin then -margin: a new
 * contour in *cont_p (an output: its old value is neither read nor freed).
 * An offset that leaves nothing is 19001. */
TOV_API int mat__cont_repare(const shape *shapes, int n, int margin, mat_cont_struc **cont_p);

TOV_END_DECLS

#endif
