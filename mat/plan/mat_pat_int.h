/*
 * mat_pat_int.h -- the pattern fill's own records, its per-thread state and
 * the operations its source files share (not part of the library's
 * interface).
 *
 * Every operation returns 0 or a status of mat_pat.h unless it says
 * otherwise; a failed check writes one INTERNAL record with its text.
 * Shape arrays own the polygons of their MAT_SHAPE_CONT shapes.
 */
#ifndef MAT_PAT_INT_H
#define MAT_PAT_INT_H

#include <stdint.h>

#include "mat/mat_types.h"
#include "mat/plan/mat_pat.h"
#include "mat/plan/mat_pat_bmp.h"

/* ---- records ---- */

/* A growable shape array owning its contour shapes' polygons. */
typedef struct sa {
    int n;        /* shapes in use */
    int capacity; /* room */
    shape *s;
} sa;

/* ---- per-thread module state (mat_pat.cpp) ---- */

typedef struct mat_pat_state_t {
    mat_pat_disp_fn disp;  /* display callback of the running call, or null */
    ip ipl[2];             /* intersection-point lists of the running call */
    int pat_w, pat_h;      /* box of the pattern last measured */
    unsigned char large;   /* LARGE_PATTERN: pattern box at least the island's */
} mat_pat_state_t;

extern thread_local mat_pat_state_t mat_pat_state;

/* ---- entry (mat_pat.cpp) ---- */

/* Working copy of a contour or polygon (full-circle polygons split). */
int mat_pat_copy_cont(const mat_cont_struc *in_cont, mat_cont_struc **copy_p);
/* Appends one polygon; a one-edge full circle goes in as two half arcs. */
int mat_pat_add_poly(const mat_cont_struc *poly, mat_cont_struc **cont_p);
/* New closed polygon of two half arcs for a one-edge full-circle polygon. */
int mat_pat_circle_poly(const mat_cont_struc *poly, mat_cont_struc **circle_p);
/* The contour to fill: islands offset by 1000 - cont_margin, holes by
 * 1000 - island_margin (material-relative), united. */
int mat_pat_margin_cont(const mat_cont_struc *cont, const pat_const *pc, mat_cont_struc **margined_p);
/* Releases the contours of an array's contour shapes and the array. */
void mat_pat_free_shapes(shape *shapes, int n);

/* ---- island step and pattern records (mat_pat_island.cpp) ---- */

int mat_pat_island(const mat_cont_struc *cont, const pat *pat, const pat_const *pc, const point *origin,
                   shape **fill_shape_p, int *num_fill_shape_p, shape **border_shape_p,
                   int *num_border_shape_p, mat_pat_disp_fn disp_shape_ptr);
/* Box of the pattern: PAT_W, PAT_H into the state, lower-left corner out. */
int mat_pat_bbox(const pat *pat, point *out);
/* The working pattern: a copy of the caller's shape array (its contour
 * shapes still pointing at the caller's contours), grouped while asked and
 * needed; *owns_p tells whether the working pattern owns its contours. */
int mat_pat_dense(const pat *pat, const mat_cont_struc *island, int keep_partial, struct pat *out_pat, int *owns_p);
/* One grouping pass: nx * ny blocks of the old shapes (contours duplicated). */
int mat_pat_group(const pat *pat, struct pat *out_pat);
/* dst = src moved by (dx, dy); a contour shape gets a moved duplicate. */
int mat_pat_move_shape(int dy, int dx, const shape *src, shape *dst);
/* n shapes moved in place (contour shapes get moved duplicates; the old
 * contours are not released). */
int mat_pat_move_shapes(shape *shapes, int dx, int dy, int n);
/* Releases the working pattern's contours and array; n_shapes 0. */
int mat_pat_free_pat(pat *pat);

/* ---- copies and classification (mat_pat_copy.cpp) ---- */

#define PAT_REL_INSIDE 0
#define PAT_REL_OUTSIDE 1
#define PAT_REL_CROSS 2
#define PAT_REL_UNDECIDED 3

/* Test-only reference mode: the relation of a placed shape measures the
 * full distance to the island instead of stopping at a bound of one unit.
 * Both give the same relations. */
void mat_pat_set_reference_mode(int on);

int mat_pat_whole_copies(const pat *pat, const bmp *bitmap, shape **shape_p, int *count_p);
int mat_pat_border_copies(const mat_cont_struc *cont, const pat *pat, const pat_const *pc,
                          const trace_buff *entries, int n, int a, int b, shape **out, int *out_count);
int mat_pat_border_cell(const pat *pat, const mat_cont_struc *cont, const trace_buff *group, int size,
                        int keep_partial, int cut_border, int a, int b, sa *cut, sa *fill, sa *lines);
int mat_pat_place_shape(const trace_buff *group, const shape *shape, const mat_cont_struc *cont, int size,
                        int cut_border, int crosses, sa *cut, struct shape *slot, int *pos_p);
int mat_pat_shape_rel(const shape *shape, const mat_cont_struc *cont, int crosses, const trace_buff *group,
                      int size, int *rel_p);
int mat_pat_cell_crosses_edge(const trace_buff *entry, int *crosses_p, int a, int b);
int mat_pat_edge_rel(int *rel_p, const mat_cont_struc *edge, const shape *shape);
int mat_pat_seg_rel(const mat_seg *seg, const shape *shape, int *rel_p);
int mat_pat_arc_rel(const shape *shape, const mat_curve *arc, int *rel_p);
void mat_pat_project(const mat_seg *seg, const point *p, point *foot, int *within_p);

int mat_pat_sa_init(sa *sa, int n_alloc);
int mat_pat_sa_grow(sa *sa, int n_alloc);
int mat_pat_sa_add(int block_size, sa *sa, const shape *shape);
int mat_pat_sa_free(sa *sa);

/* ---- cutting and clipping (mat_pat_cut.cpp) ---- */

int mat_pat_cut_shapes(const mat_cont_struc *cont, shape **fill_shape_p, int c_shape, int n_alloc,
                       shape *cut_shape, int n, int *c_shape_p, int *n_alloc_p);
int mat_pat_clip_lines(sa *la, const mat_cont_struc *cont, sa *fill);
int mat_pat_line_pieces(const point *pt, const shape *line, int rel, const mat_cont_struc *cont, int num_pt,
                        sa *lines_p);
/* Test-only reference mode: the line clipping walks every edge of the
 * eroded island instead of asking a 2-D index of its edges; both give the
 * same pieces. */
void mat_pat_set_clip_walk(int on);
/* Test-only: the line order of the clipping (indices into the array). */
int mat_pat_sort_lines(const shape *lines, int n, int *order);

/* ---- frame strips (mat_pat_frame.cpp) ---- */

int mat_pat_frame_strips(const mat_cont_struc *cont, const pat_const *pc, sa *border);
int mat_pat_outline_strip(int d, sa *sa, const mat_cont_struc *poly);
int mat_pat_ring(int d, const mat_cont_struc *poly, mat_cont_struc **border_p);
int mat_pat_unite_rings(mat_cont_struc **rings, int n, mat_cont_struc **cont_p);
int mat_pat_collect_polys(const mat_cont_struc *cont, int is_island, mat_cont_struc ***cont_set, int *count,
                          int *capacity);
int mat_pat_add_pieces(sa *sa, const mat_cont_struc *cont);

/* ---- shared helpers ---- */

/* The region of a polygon offset the way the fill reads it: *out_p a new
 * contour holding that region as material (islands clockwise), the region
 * of an island grown by d (shrunk for d < 0), the region of a hole shrunk
 * by d (the material about it grows); null when nothing is left.  All
 * pieces are kept when the offset splits the region. */
int mat_pat_offset(const mat_cont_struc *poly, int d, mat_cont_struc **out_p);
/* A new contour of copies of the polygons of c (a contour or polygon), each
 * turned to run clockwise (as material). */
int mat_pat_material(const mat_cont_struc *c, mat_cont_struc **out_p);
/* Frees a contour or polygon held by a local pointer and nulls it. */
void mat_pat_drop(mat_cont_struc **c);

#endif
