/*
 * mat_cont_measure.h -- measures of contours: the largest axis-parallel
 * rectangle found inside, boxes approximating the part of a pin polygon
 * outside a body polygon, points spaced along segments, arcs and
 * perimeters, tolerant inclusion and equality, the offset that scales an
 * area, and the box-containment search of the polygon copier.
 *
 * Every operation reads its contours and leaves them unchanged.  Arrays
 * handed out (points, boxes) are tracked allocations of the memory service
 * that the caller releases with tov__mem_free; with nothing to return the
 * array pointer is null.  Boxes are limits; the empty box is
 * {INT_MAX, INT_MAX, -INT_MAX, -INT_MAX}.
 *
 * Statuses: 0; 19001 a failed argument or internal check (INTERNAL record
 * with the check text); 19002 an array that cannot be allocated or grown
 * (boxes of the pin approximation, points of a splitter); a callee's status
 * traced and passed up.  body_poly and pin_poly must be checked
 * free-standing polygons.
 */
#ifndef MAT_CONT_MEASURE_H
#define MAT_CONT_MEASURE_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* Largest rectangle found inside the contour, as a box ({x, y, x + w,
 * y + h}); the empty box when no start rectangle fits.  19001 without a
 * log record when no seed point inside the contour is found (the empty box
 * is stored first). */
TOV_API int mat__cont_get_inner_limits(const mat_cont_struc *cont, limits *inner_limits);
/* Boxes of the parts of the pin outside the body's box: above and below
 * it, right and left of it.  With no box both outputs stay untouched. */
TOV_API int mat__cont_corner_pin_approx(const mat_cont_struc *body_poly, const mat_cont_struc *pin_poly,
                                        limits **limits_array_p, int *num_limits_p);
/* One box approximating the pin where it leaves the body: the pin's box
 * unless exactly one piece of the pin stands out of the body, then that
 * piece cut where it narrows away from the body.  margin bounds the gaps
 * of a piece that fills its box; enlarge grows the body for the inside
 * test. */
TOV_API int mat__cont_edge_pin_approx(const mat_cont_struc *body_poly, const mat_cont_struc *pin_poly, int margin,
                                      int enlarge, limits *output_limits);
/* Points along a segment from its start every `step` units (the end only
 * when the length is a multiple of step).  19001 for a step that is not
 * positive (or NaN) or a point count beyond the int range. */
TOV_API int mat__cont_splitted_seg(const mat_seg *seg, double step, point **ans_p, int *num_points_p);
/* Points along every edge of a shape's outline (a CONT shape as it is, any
 * other through the boolean engine), in edge order. */
TOV_API int mat__cont_splitted_perimiter(const shape *shape, double step, point **ans_p, int *num_points_p);
/* *included 1 when cont1 lies inside cont2 grown by tol (tol > 0), or when
 * cont2 shrunk by |tol| lies inside cont1 (tol <= 0). */
TOV_API int mat__cont_check_inclusion(const mat_cont_struc *cont1, const mat_cont_struc *cont2, int tol,
                                      char *included);
/* *equal 1 when the boxes agree within tol and each contour lies in the
 * other grown by tol (or the two are equal record by record). */
TOV_API int mat__cont_compare_tol(const mat_cont_struc *cont1, const mat_cont_struc *cont2, int tol, char *equal);
/* The offset width (*margin; the edge moves by margin/2) that scales the
 * contour's area by factor. */
TOV_API int mat__cont_area_factor_to_margins(const mat_cont_struc *cont, double factor, int *margin);
/* Midpoint of a segment (always 0). */
TOV_API int mat__cont_line_center(int xs, int ys, int xe, int ye, point *center);
/* Placeholder: writes -1.0 to *axis_with_holes and to *second when given. */
TOV_API int mat__cont_symmetry_axis(const mat_cont_struc *cont, double *axis_with_holes, double *second);

/* Box relations of mat_cont_poly_box_rel. */
#define MAT_CONT_BOX_INSIDE 122  /* f's box within s's box (equal boxes too) */
#define MAT_CONT_BOX_OUTSIDE 123 /* s's box within f's box */
#define MAT_CONT_BOX_OTHER 124

/* Internal: the first polygon of the contour (poly_p itself skipped, holes
 * too when islands_only) whose box lies within poly_p's box; null when
 * none. */
int mat_cont_find_inner_poly(const mat_cont_struc *cont_p, const mat_cont_struc *poly_p, mat_cont_struc **inner_p,
                             char islands_only);
/* Internal: relation of two checked polygons' boxes (MAT_CONT_BOX_*). */
int mat_cont_poly_box_rel(const mat_cont_struc *f_p, const mat_cont_struc *s_p, int *rel_p);

TOV_END_DECLS

#endif
