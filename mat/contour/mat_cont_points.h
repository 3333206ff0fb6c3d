/*
 * mat_cont_points.h -- contours and hulls of point lists.
 *
 * Statuses: 0; 19001 a failed argument check (an INTERNAL record with its
 * text); 19002 out of memory; a callee's status traced and passed up.  On
 * failure the output pointers are not written.
 */
#ifndef MAT_CONT_POINTS_H
#define MAT_CONT_POINTS_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/*
 * The convex hull of npoints (> 0) points, by the monotone chain: a new
 * tracked array (the caller frees it with tov__mem_free) of *num_ch_points
 * points, counter-clockwise with y up, starting at the leftmost point (the
 * highest of several), the first point not repeated.  Collinear points on
 * the hull are dropped.  A single point gives that point twice; points all
 * on one line give the two ends.
 */
TOV_API int mat__cont_points2conv_hull(const point *points, int npoints, point **ch_points, int *num_ch_points);

/*
 * The contour of the closed chain of npoints (> 0) points: segment i runs
 * from point i - 1 to point i and segment 0 from the last point to point 0.
 * Vertical stretches that the chain runs up and back down on are cut out
 * first, then the segments (empty ones dropped) are chained into polygons
 * with their island/hole hierarchy by the boolean engine's edge chaining;
 * its statuses (21001, 21002) are passed up.  *cont receives the new
 * contour.
 */
TOV_API int mat__cont_points2inh(const point *points, int npoints, mat_cont_struc **cont);

TOV_END_DECLS

#endif
