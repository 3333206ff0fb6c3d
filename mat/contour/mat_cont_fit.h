/*
 * mat_cont_fit.h -- how well a contour matches a simple pad shape, and the
 * parameters of the best match.
 *
 * Every fit reads the contour (a contour or a checked free-standing
 * polygon) and leaves it unchanged.  It works on the contour's box (W, H)
 * and its area (islands positive, holes negative).  Every operation first
 * writes its starting values (not fitted) to all outputs, so they may be
 * read after any status 0; a box under 10 square units is not fitted.
 *
 * Statuses: 0; 19001 a pointer argument at or below 1000 (checked before
 * any output is written) or a failed internal check (INTERNAL record with
 * the check text); a callee's status traced and passed up.
 */
#ifndef MAT_CONT_FIT_H
#define MAT_CONT_FIT_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* Fit against the box: *diff_p = 1 - area / box area, *avr_dist_p the mean
 * gap between contour and box, *rect_p the box (its short side rounded up
 * to an even number) when |diff| < 1.  Starting values diff 1000.0,
 * avr_dist INT_MAX, rect 0; a box under 10 square units gives
 * 2147483647.0 and INT_MAX. */
TOV_API int mat__cont_is_rect(const mat_cont_struc *cont, double *diff_p, int *avr_dist_p, mat_rect *rect_p);
/* Fit against the stadium of the box (radius half the short side): *r_p,
 * its centre segment *seg_p, diff and avr_dist as above. */
TOV_API int mat__cont_is_oval(const mat_cont_struc *cont, double *diff_p, int *avr_dist_p, int *r_p,
                              mat_seg *seg_p);
/* *is_circle 1 when the contour is a circle within tol (-1.0 gives 0.01);
 * a free-standing polygon of one edge is a circle for any tol. */
TOV_API int mat__cont_is_circle(const mat_cont_struc *cont, double tol, char *is_circle);
/* Rounded rectangle with one corner radius: *r_p, *w_p, *h_p and the
 * deviation *avr_dist_p (INT_MAX when not fitted). */
TOV_API int mat__cont_is_round_rect(const mat_cont_struc *cont, int tol, int *avr_dist_p, int *r_p, int *w_p,
                                    int *h_p);
/* Rectangle whose flagged corners are all rounded (*round_p 1, *r_p the
 * radius) or all chamfered at 45 degrees (*round_p 0, *r_p the leg);
 * corners_p[4] in the order upper right, upper left, lower left, lower
 * right, 1 for a cut corner. */
TOV_API int mat__cont_is_round_rect_tov(const mat_cont_struc *cont, int tol, char *round_p, int *avr_dist_p,
                                        int *r_p, int *w_p, int *h_p, int corners_p[4]);
/* Direction and centre of the best covering rectangle of a contour of one
 * polygon: trans gets org_x, org_y (the centre of its long axis), angle -1,
 * sin_fi and cos_fi of the long axis; *cor_p the ratio of the contour's area
 * to the rectangle's.  Other contours: a cleared trans and cor 0. */
TOV_API int mat__cont_cover_rect_dir(const mat_cont_struc *cont, trans *trans, double *cor_p);

TOV_END_DECLS

#endif
