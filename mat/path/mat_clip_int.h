/*
 * mat_clip_int.h -- the clipping module's internal records and routines
 * (not exported; the tests reach them through the static archive).
 */
#ifndef MAT_CLIP_INT_H
#define MAT_CLIP_INT_H

#include "mat/mat_types.h"
#include "mat/path/mat_clip.h"

#define SA_MAGIC 123456789

/* Growable result array: n_alloc records of which num are used (named
 * apart from the offset module's array of edges, which has the same magic). */
typedef struct clip_sa {
    int magic;
    int num;
    int n_alloc;
    clip_result *s;
} clip_sa;

/* A new zeroed array of `capacity` (> 0) records. */
int mat_clip_sa_create(clip_sa *arr, int capacity);
/* Appends one record, growing by 100 whenever num >= n_alloc - 1 before. */
int mat_clip_sa_append(clip_sa *arr, const clip_result *res);
/* Releases every payload and the storage; the record is zeroed. */
void mat_clip_sa_destroy(clip_sa *arr);

/* The clipper shape (RECT, POLY or CONT) as a new contour (HDR, LIM). */
int mat_clip_shape2poly(const shape *sp, mat_cont_struc **poly_p);
int mat_clip_normalize(mat_cont_struc *poly, mat_cont_struc **cont_p);
int mat_clip_make_clipper(const shape *sp, mat_cont_struc **cont_p);

/* Non-zero (the default): mat__clip cuts strokes with a 2-D index of the
 * clipper's edges; 0: every edge is walked (the reference the tests
 * compare with).  Per thread. */
extern thread_local int mat_clip_use_edge_index;
/* The index of the clipper's edges for the crossing routines, or -1. */
int mat_clip_edge_index(const mat_cont_struc *clipper, int *id_p);

/* The walk over the shapes and the area pass. */
int mat_clip_run(clip_sa *arr, const shape *shapes, int num_shapes, const mat_cont_struc *clipper, char area_clip,
                 int mode, int indx_id);
int mat_clip_surface(int mode, const mat_cont_struc *clipper, clip_sa *arr);

/* Whether the shape meets the clipper contour (mat__dist, int only). */
int mat_clip_meets(const shape *s, const mat_cont_struc *clipper, int *meets_p);
/* Inclusion of a point: 1 inside (or on the boundary), 2 outside. */
int mat_clip_point_relation(const mat_cont_struc *clipper, const point *p, int *relation_p);

/* Per-kind cutting: appends the results of *res's shape to arr. */
int mat_clip_dispatch(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);
int mat_clip_point(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);
int mat_clip_seg(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);
int mat_clip_curve(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);
int mat_clip_line(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);
int mat_clip_pad(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);
int mat_clip_arc(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);
int mat_clip_poly(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);
int mat_clip_cont(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *res);

/* Pieces of a segment / arc appended to arr with their midpoint relations
 * (shape SEG / CURVE), before the kept-relation filter. */
int mat_clip_seg_pieces(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, const mat_seg *seg, int ind);
int mat_clip_curve_pieces(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, const mat_curve *curve, int ind);
/* Turns the segment pieces from index `first` on into LINE pieces. */
int mat_clip_line_pieces(clip_sa *arr, int first, uint32_t w);
/* The centre segment lengthened by r at both ends. */
void mat_clip_extend_seg(const mat_seg *seg, int r, mat_seg *out);
/* One stroke piece [P, Q]: *keep 0 when the rule drops it. */
void mat_clip_stroke_piece(clip_result *piece, int r, int cap, int is_first, int is_last, int *keep);
/* The midpoint of an arc piece. */
void mat_clip_arc_mid(const mat_curve *c, point *mid);
/* Keeps the records from `first` on whose relation is K or 4. */
void mat_clip_filter(clip_sa *arr, int first, int mode, int ind);

/* Hatch grids: append the selected output cells (CONT shapes) to cells. */
typedef struct clip_cells {
    shape *cells;
    long long num, n_alloc;
    long long estimate;
} clip_cells;
void mat_clip_cells_free(clip_cells *cells);
int mat_clip_cell(long long x, long long y, long long a, long long s, int diagonal, shape *cell);
/* Non-zero: the grid walks test every cell instead of rejecting blocks of
 * 5 x 5 cells with one test (the reference the tests compare with; the
 * cells taken are the same).  Per thread. */
void mat_clip_set_literal_hatch(int on);
int mat_clip_hatch_orthogonal(const limits *box, int origin_x, int origin_y, int pitch_x, int pitch_y,
                              int line_width, const shape *target, int partial, clip_cells *cells);
int mat_clip_hatch_diagonal(const limits *box, int origin_x, int origin_y, int pitch_x, int pitch_y,
                            int line_width, const shape *target, int partial, clip_cells *cells);

#endif
