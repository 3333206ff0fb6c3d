/*
 * mat_decompose_int.h -- the decomposition's setup record, its driver steps
 * and its engines (the module's files and the tests).
 */
#ifndef MAT_DECOMPOSE_INT_H
#define MAT_DECOMPOSE_INT_H

#include <stdint.h>

#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_decompose.h"

#define MAT_DEC_TYPE_OVERLAP 1 /* normalised input, cleaned pieces, optional growth */
#define MAT_DEC_TYPE_PLAIN 2   /* fill-line engine only */
#define MAT_DEC_TYPE_PLANAR 3  /* planar-contour engine */
#define MAT_DEC_TYPE_STROKES 4 /* fill-line engine keeping only its cut strokes */

/* Settings of one decomposition.  Only use_index, cell_y, cell_div,
 * simplify_tol and stroke_size steer the work; the other fields record the
 * fixed values the steps apply. */
typedef struct dec_setup {
    int32_t use_index;      /* 1: the fill-line engine indexes its graph (low byte) */
    int32_t cell_x;         /* 1270, not read */
    int32_t cell_y;         /* 1270: thin-piece limit cell_y / (2 cell_div) */
    int32_t cell_div;       /* 16 */
    int32_t max_records;    /* 5000, 25000 with the flag */
    int32_t min_height;     /* 10, 100 with the flag */
    int32_t clean_accuracy; /* 2540 */
    int32_t strip_margin;   /* 400 */
    int32_t grow_hole_size; /* 200 */
    int32_t simplify_tol;   /* 800: growth simplification; <= 0 none */
    int32_t stroke_size;    /* 0: aperture of the cut strokes, 0 none */
} dec_setup;

/* Defaults of every field. */
void mat_decompose_default_setup(dec_setup *setup);
/* The thin-piece limit of a setup (0 when cell_div is not positive). */
int mat_decompose_thin_limit(const dec_setup *setup);
/* A polygon that the clean-up and the loop collection drop: height and
 * width both within the thin limit, width or height 0, height at most
 * min_height, or two edges that are both segments. */
bool mat_decompose_is_thin(const mat_cont_struc *poly, int thin_limit, int min_height);
/* Statuses passed up unchanged through the clean-up and the growth pass
 * (cancels and exhausted memory). */
bool mat_decompose_passes_through(int status);

int mat_decompose_main(const mat_cont_struc *cont, poly_list *list, int a, int max_edges, char flag, int type,
                       const dec_setup *setup);
int mat_decompose_break_islands(mat_cont_struc *cont, int margin, int max_edges, char flag, int type,
                                const dec_setup *setup, poly_list *list);
int mat_decompose_island(mat_cont_struc *island, int margin, int max_edges, char flag, int type,
                         const dec_setup *setup, poly_list *list);
int mat_decompose_subdivide(mat_cont_struc *island, int margin, int max_edges, char flag, int type,
                            const dec_setup *setup, poly_list *list);
int mat_decompose_rotations(mat_cont_struc *island, int max_edges, char flag, int type, const dec_setup *setup,
                            poly_list *list);
int mat_decompose_clean_pieces(poly_list *list, int margin, int max_edges, char flag, int type,
                               const dec_setup *setup);
/* The growth pass: each grown piece is cut to the polygons of cont whose
 * boxes meet its own box (the same region as cutting it to the whole of
 * cont); the reference mode, on this thread, cuts it to the whole
 * contour. */
int mat_decompose_overlap_pass(const mat_cont_struc *cont, int a, const dec_setup *setup, poly_list *list);
void mat_decompose_set_growth_reference(int on);
/* The record index of the island of largest area among the sorted entries
 * (-1 when none). */
int mat_decompose_largest_island(const mat_cont_poly_entry *entries, int count, const mat_cont_struc *cont,
                                 int *index);

/* The engines: each appends the island's pieces to the list. */
int mat_decompose_dcont(const mat_cont_struc *island, int max_edges, int type, poly_list *list);
int mat_decompose_fill_engine(const mat_cont_struc *island, char flag, int type, const dec_setup *setup,
                              poly_list *list);

#endif
