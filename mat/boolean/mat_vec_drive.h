/*
 * mat_vec_drive.h -- offsetting of polygons and islands with retries.
 *
 * A positive distance moves every edge to its left: it enlarges an island
 * (clockwise with y up) and shrinks a hole.  Every driver checks a checked
 * polygon and a valid out (23001 otherwise, an INTERNAL record), writes its
 * result -- a new polygon, a new contour of islands and holes, or null when
 * the offset shrinks the polygon away -- to *out, and on a failure frees
 * what it built and returns the status (out then null).  The caller frees
 * the result with mat__cont_free.
 *
 * An enlarging offset (an island by a positive distance, a hole by a
 * negative one) never vanishes: when every try ends without a result, a
 * sliver (a segment polygon within the engine's tolerance of a line) gets
 * the strip around it with square ends, any other polygon its round
 * offset (its region united with strokes of radius |distance| and round
 * ends along its edges; a hole's pieces come back as holes, material they
 * close in as islands), and only when that union gives nothing do the
 * drivers return 23001 with an INTERNAL record rather than 0 and null.
 * A shrinking offset that leaves nothing (an island by a negative
 * distance, a hole by a positive one) is status 0 with a null result.
 *
 * The clean-up's union of a result holding a hole keeps arcs as arcs and
 * the outline as chained, unsimplified, so that it moves no corner into
 * the margin the offset keeps.
 *
 * The offset engine's tolerances and work state are the calling thread's;
 * the clean-up switches the boolean engine's process-wide precision for
 * the duration of its union (only when the host asked for ultra-high
 * precision), which offsets on other threads then share.
 */
#ifndef MAT_VEC_DRIVE_H
#define MAT_VEC_DRIVE_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* The engine with its retries: a first try (final when it leaves nothing
 * of a polygon whose box is narrower than twice the shrink); on failure or
 * an empty result the same distance again on the polygon's own top edge
 * without the simplification (logging "Offset params: %d %d RO" for a
 * positive distance or when a result was left); then the distance changed
 * by a tenth (at most 1016 units); for a negative distance, a result
 * smaller than a hundredth of the expected size is retried on the polygon
 * turned by 90, 180, 270, 45, ... degrees and turned back.  round 1: the
 * result is one polygon; 0: a contour of every kept piece. */
int mat__vec_offset_poly(const mat_cont_struc *poly, double distance, int round, mat_cont_struc **out);
/* One engine call without the simplification. */
int mat__vec_offset_poly_no_simplify(const mat_cont_struc *poly, double distance, int round,
                                     mat_cont_struc **out);

/* Island drivers (poly must be an island, else 23001): the offset, then the
 * clean-up of its result by union (islands added, holes subtracted).
 * mat__vec_offset_island retries once with round(1.03 distance) when the
 * clean-up fails or leaves nothing.  The _2 forms take the corner factor
 * pre_dist of the engine; the _no_simplify forms skip the simplification. */
int mat__vec_offset_island(const mat_cont_struc *poly, double distance, mat_cont_struc **out);
int mat__vec_offset_island_2(const mat_cont_struc *poly, double distance, double pre_dist, mat_cont_struc **out);
int mat__vec_offset_island_no_simplify(const mat_cont_struc *poly, double distance, mat_cont_struc **out);
int mat__vec_offset_island_2_no_simplify(const mat_cont_struc *poly, double distance, double pre_dist,
                                         mat_cont_struc **out);

/* Stores the corner-control byte of the contour enlarge; no offset reads
 * it.  Returns 0. */
int mat__vec_set_corner_ctrl(char value);

/* ---- for tests ---- */

/* The next n engine calls made by the drivers fail with 23001 (fail) or
 * return 0 with a null result (null); the count of engine calls made by
 * the drivers so far. */
void mat_vec_test_fail_engine(int n);
void mat_vec_test_null_engine(int n);
int mat_vec_test_engine_calls(void);

TOV_END_DECLS

#endif
