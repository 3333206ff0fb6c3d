/*
 * mat_sip.h -- polygons that cross themselves: detection and repair.
 *
 * Detection reports whether some polygon of a contour crosses itself and
 * logs the first crossing.  The edge repair cancels segments that run over
 * each other in opposite directions (spikes, stretches run there and back),
 * drops zero-length segments and pulls small loops at arc joints together;
 * when it changed anything the remaining edges are chained into a new
 * contour in island/hole order.  The raster repair replaces a contour by
 * its re-traced copy when that copy is free of crossings.
 *
 * Statuses: 0; 28001 a failed check (an INTERNAL record with its text);
 * 28002 an edge array or a detection array cannot be allocated; 1001 the
 * violation list cannot grow; a callee's status traced and passed up.
 *
 * Host thread only: the arc-joint repair keeps a small intersection list
 * per thread for the life of the thread.
 */
#ifndef MAT_SIP_H
#define MAT_SIP_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_SIP_ERR_ARG 28001
#define MAT_SIP_ERR_MEM 28002

/*
 * *found = 1 when some polygon of cont (a contour or a polygon) crosses
 * itself, else 0.  The polygons are asked in record order and the search
 * stops at the first that crosses itself; its first crossing is written to
 * the log at level 2 as "Self Intersection at: (x y)"  (x y)mm" (inches,
 * then millimetres).  cont is not changed.
 */
TOV_API int mat__sip_find_self_inter(const mat_cont_struc *cont, char *found);

/*
 * Edge repair of *poly_p (a contour or a polygon).  *found = 1 when the
 * repair saw something to mend (a zero-length segment, segments running
 * over each other in opposite directions, a loop at an arc joint); *fixed
 * = 1 when it rebuilt the contour, which then replaces *poly_p (the old one
 * is freed).  When every edge cancels, an empty contour takes its place.
 * A rebuild that the edge chaining or the hierarchy step refuses is not an
 * error: *poly_p stays, found 1, fixed 0.  found and fixed may be null.
 * When found, mat__sip_fix logs "SIP was found and fixed." (level 1) or
 * "Repair of SIP failed." (level 2); mat__sip_fix_simple logs nothing.
 * On a failure *poly_p is unchanged.
 */
TOV_API int mat__sip_fix(mat_cont_struc **poly_p, char *found, char *fixed);
TOV_API int mat__sip_fix_simple(mat_cont_struc **poly_p, char *found, char *fixed);

/*
 * Raster repair: a copy of *poly (a contour or a checked polygon) is
 * re-traced at accuracy tol (mat__blaze_clean).  When the copy is free of
 * self-crossings it replaces *poly (the old contour is freed) and
 * *sip_found is 0; otherwise the copy is dropped, *poly stays and
 * *sip_found is 1.  A failure of the clean-up or of the detection leaves
 * *poly unchanged and returns its status.
 */
TOV_API int mat__sip_fix_tol(mat_cont_struc **poly, int tol, char *sip_found);

TOV_END_DECLS

#ifdef __cplusplus
/* Tests: literal != 0 makes the pair pass compare every segment with every
 * later one, as the reference the indexed pass is held against (per
 * thread).  Results are the same. */
void mat_sip_set_reference(int literal);
#endif

#endif
