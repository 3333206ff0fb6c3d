/*
 * mat_clip.h -- clipping shapes against a region, and hatch cells.
 *
 * mat__clip sorts a list of shapes by their relation to one clipping region
 * (a RECT, POLY or CONT shape) and cuts the shapes that cross its boundary:
 * segments, zero-width arcs, line strokes and arc strokes are cut where the
 * boundary crosses them and only the pieces on the kept side come back;
 * points and pads are classified whole; polygons, contours and the shapes
 * taken whole are clipped as areas by the boolean engine.
 *
 * The hatch-cell entries build areas of whole grid cells (axis-parallel or
 * turned by 45 degrees), each cell enlarged by half the line width: the
 * cells meeting a pad, cut to a limit shape, or the band of cells cut by a
 * shape's boundary, cut to the shape.
 *
 * Modes of mat__clip: 1, 2, 8, 9, 10, 16, 17, 18.  K = mode & 3 is the kept
 * relation of stroke pieces (1 inside, 2 outside, 0 in modes 8 and 16,
 * where only pieces of relation 4 stay); an odd mode intersects areas with
 * the region, an even mode subtracts the region; bit 16 takes pads that
 * meet the region whole (clipped as areas) instead of classifying them by
 * their centre.
 *
 * Results: relation 1 inside, 2 outside (0 may come back in modes 8 and 16
 * for an area whose kept part is not empty).  A result whose shape is a
 * CONT owns its contour (never the caller's); release the payloads with
 * mat__clip_free and the array itself with tov__mem_free.
 *
 * Statuses: 0; 270000 a failed internal check or a failed allocation of the
 * result array; 270001 a failed argument check of an entry point; 270002
 * memory exhausted in the hatch cells; a callee's status is traced and
 * passed up unchanged.  On failure the caller's out-pointers are left
 * unchanged and nothing allocated by the call stays live.
 *
 * The stroke cutting keeps per-thread work records (built at first use);
 * independent calls on different threads do not share them.
 */
#ifndef MAT_CLIP_H
#define MAT_CLIP_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_CLIP_ERR_INT 270000
#define MAT_CLIP_ERR_ARG 270001
#define MAT_CLIP_ERR_MEM 270002

/* One result: the source shape's index (0 for the single hatch result),
 * its relation and the shape, piece or area part. */
typedef struct clip_result {
    int ind;
    int relation;
    shape shape;
} clip_result;

/*
 * Clips num_shapes shapes (not changed) against the region `poly` (RECT,
 * POLY or CONT; not changed).  area_clip non-zero: every shape other than a
 * POINT that meets the region is clipped as an area.  On success
 * *clipped_p receives a new array of exactly *num_clipped_p results in the
 * order of the input shapes (each stroke's kept pieces in order along it),
 * or null and 0 when there is none.  Argument checks (270001) in the order
 * shapes, num_shapes, poly, clipped_p, num_clipped_p, mode; a region of
 * another kind or a bad payload is 270000.
 */
TOV_API int mat__clip(const shape *shapes, int num_shapes, const shape *poly, char area_clip, int mode,
                      clip_result **clipped_p, int *num_clipped_p);

/* Releases the payloads of n results (CONT contours, POLY point lists; the
 * pointers are cleared); the array stays the caller's.  (0, null) is 0;
 * null with n != 0, a bad pointer or n < 0 is 270000. */
TOV_API int mat__clip_free(int n, clip_result *results);

/*
 * The cells of the grid {origin, pitch, line width, layout} that meet the
 * pad, enlarged by line_width / 2 (diagonal: trunc(line_width * sqrt 2) /
 * 2 across the diagonal), united and cut to *limit_shape (not changed).
 * NOTE: the caller's pad shape is turned into a CONT shape in place; the
 * contour made for it belongs to the caller (mat__cont_free).
 * *result_cont receives the new contour, or null when no cell is taken.
 * 270001: bad pad, result_cont or limit_shape; orthogonal pitches below 3;
 * diagonal pitch_x / 2 or pitch_y / 2 below 2; a negative line width.
 * 270002 when the cell array cannot be allocated.
 */
TOV_API int mat__clip_around_pad(int origin_x, int origin_y, int pitch_x, int pitch_y, int line_width,
                                 char diagonal, const shape *limit_shape, shape *pad,
                                 mat_cont_struc **result_cont);

/*
 * The cells of the grid that meet the shape `poly` (RECT, POLY or CONT; not
 * changed) without lying inside it, enlarged as above, united and cut to
 * the shape: one result {0, 1, CONT} (or {0, 2, the union} when nothing of
 * it lies inside) in an array of capacity 100 released as a mat__clip
 * result; null and 0 when no cell is taken.  Argument checks as above.
 */
TOV_API int mat__clip_partial_hatch(int origin_x, int origin_y, int pitch_x, int pitch_y, int line_width,
                                    char diagonal, const shape *poly, clip_result **clipped_p,
                                    int *num_clipped_p);

TOV_END_DECLS

#endif
