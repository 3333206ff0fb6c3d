/*
 * mat_pat_bmp.h -- the cell bitmap of the pattern fill (internal): the
 * lattice of cells anchored at the fill's origin, one bit per cell, the
 * walk of the island's outline and holes cell by cell, and the flood fill
 * that leaves a clear bit exactly for the cells whose copy lies inside the
 * area.
 *
 * Lattice.  Cells are a by b (the working pattern's pitch + 2).  Each
 * polygon of an island gets a whole-cell rectangle (r2p) whose corners lie
 * on x = |origin.x| - 2 (mod a), y = |origin.y| - 2 (mod b) and that
 * reaches at least one pattern box beyond the polygon on every side.  A
 * bitmap made from a rectangle has n_cols = ceil(w / a) + 2 columns and
 * n_row = ceil(h / b) + 3 rows; cell (col, row), id col + row * n_cols,
 * covers x from org.x + (col - 1) * dx and y from org.y + (row - 1) * dy.
 * Column 0, row 0, the last column and the two top rows are margins.  The
 * bit of cell id is bit id % 8 of byte id / 8; a set bit is colour 0xFF, a
 * clear bit colour 0.
 *
 * Module state (per thread, see mat_pat_bmp_set_env): the pattern box
 * PAT_W x PAT_H that decides which cells a boundary point reaches, and the
 * host's display callback, called with MAT_SHAPE_RECT shapes of cells while
 * the bitmap is built (a nonzero answer ends the operation with that status,
 * traced).  Without a callback nothing is shown.
 *
 * Statuses: 0; 25002 a failed check, an arithmetic guard or exhausted
 * memory; 25001 a geometric refusal (grid parameters, polygon kinds, edge
 * lengths).  Every failed check writes one INTERNAL record with the check's
 * text.  On failure nothing is handed out and the outputs are not written,
 * except where a function says so.  Memory handed out (rectangle arrays,
 * bits, trace buffers) is tracked memory of the library; the caller
 * releases bits with mat_pat_bmp_free and arrays with tov__mem_free.
 */
#ifndef MAT_PAT_BMP_H
#define MAT_PAT_BMP_H

#include "mat/mat_types.h"

/* The whole-cell rectangle of one polygon of the island.  `poly` points at
 * the POLY record inside the island contour (not owned). */
typedef struct r2p {
    mat_rect r;
    mat_cont_struc *poly;
} r2p;

/* One bit per cell of a rectangle's lattice.  The bits belong to exactly
 * one record at a time; the record itself is copied by value. */
typedef struct bmp {
    unsigned char *bmp; /* bmp_length bytes */
    int dx, dy;         /* cell size */
    int n_cols, n_row;
    point org;          /* lower-left corner of the rectangle */
    int bmp_length;     /* n_row * bytes_per_row */
    int bytes_per_row;  /* (n_cols + 7) / 8 */
    int max_id;         /* n_row * n_cols - 1 */
} bmp;

/* One cell marked by a boundary point. */
typedef struct trace_buff {
    char dropped;        /* 0, or '1' for a repeat about to be removed */
    int x, y;            /* lower-left corner of the cell: the copy's anchor */
    int row, col, id;    /* the cell in the bitmap it was marked in */
    int edge;            /* index of the boundary edge within its polygon */
    double dist;         /* perimeter distance of the marking point */
    mat_cont_struc *poly; /* the polygon of the edge (not owned) */
    int npoly;           /* index of the polygon in the rectangle array */
} trace_buff;

#define MAT_PAT_COLOR_SET ((unsigned char)0xFF)
#define MAT_PAT_COLOR_CLEAR ((unsigned char)0)

/* ---- module state --------------------------------------------------------- */

/* Stores, for the calls that follow on this thread, the pattern box
 * (PAT_W, PAT_H) and the display callback (null for none).  The fill sets
 * them after it has measured its working pattern. */
void mat_pat_bmp_set_env(int pat_w, int pat_h, int (*disp)(shape *s, int mode));

/* ---- lattice and bitmap ----------------------------------------------------- */

/*
 * The rectangles of all polygons of the island `cont` (a contour with the
 * outline first and holes after, or one island polygon), in record order,
 * anchored at *origin with cells a by b.  *r2p_p receives a new array
 * (tov__mem_free) and *num_r2p_p its count.  25002: PAT_W or PAT_H not
 * positive, a coordinate or size leaving the int range, memory; 25001:
 * a or b not positive, the first polygon not an island or a later one not
 * a hole, no polygon.
 */
int mat_pat_r2p_rects(const mat_cont_struc *cont, const point *origin, int a, int b, r2p **r2p_p,
                      int *num_r2p_p);

/* The bitmap of rectangle `rect` with cells a by b (both > 2), every byte
 * set to `fill`.  25002 for a bad rectangle, a cell count beyond the int
 * range, or memory; *bitmap is written only on success. */
int mat_pat_bmp_create(const r2p *rect, int b, int a, unsigned char fill, bmp *bitmap);
/* Releases the bits; the pointer and bmp_length become 0.  A record
 * without bits is accepted. */
int mat_pat_bmp_free(bmp *bitmap);
/* *copy = bitmap with its own copy of the bits (25002 on memory). */
int mat_pat_bmp_dup(const bmp *bitmap, bmp *copy);
/* Sets in add_to every cell set in add_me over rows 1 .. n_row - 2 and
 * columns 1 .. n_cols - 1 of add_me.  Same cell size, and add_me's box
 * inside add_to's (else 25002).  Cells are only ever set. */
int mat_pat_bmp_add(bmp *add_to, const bmp *add_me);
/* Sets in add_to every cell whose colour in add_me is `color`; nothing
 * when color equals other.  Same cell size and length (else 25002). */
int mat_pat_bmp_merge(bmp *add_to, const bmp *add_me, unsigned char color, unsigned char other);

/* ---- conversions (integer division truncates toward zero) -------------- */

/* The cell of point p (25002 outside the bitmap). */
int mat_pat_pt2id(int *id_p, const bmp *bitmap, const point *p);
/* The lower-left corner of p's cell (25002 beyond the last column or row). */
int mat_pat_pt2llc(const bmp *bitmap, const point *p, point *llc);
/* The cell's rectangle, dx by dy (25002 for an id outside the bitmap). */
int mat_pat_id2rect(const bmp *bitmap, mat_rect *rect, int id);
/* row = id / n_cols, col = id % n_cols. */
int mat_pat_id2rc(int id, const bmp *bitmap, int *row_p, int *col_p);
/* The first cell id of byte byte_num (25002 beyond bmp_length). */
int mat_pat_byte2id(int *id_p, int byte_num, const bmp *bitmap);
/* Sets the cell when color is nonzero, clears it otherwise. */
int mat_pat_set_cell(int id, bmp *bitmap, unsigned char color);
/* *color_p = 0xFF for a set cell, 0 for a clear one. */
int mat_pat_get_cell(int id, const bmp *bitmap, unsigned char *color_p);

/* ---- display (only while a callback is installed) --------------------- */

/* The cell's corner, trunc(scale * dx) by trunc(scale * dy), in `mode`. */
int mat_pat_disp_cell(int id, double scale, int mode, const bmp *bitmap);
/* Every set cell, full size, in id order, mode 1. */
int mat_pat_disp_bmp(const bmp *bitmap);
/* Each entry's corner, PAT_W by PAT_H, mode 1. */
int mat_pat_disp_trace(const trace_buff *entries, int n);

/* ---- bitmap build and boundary trace ---------------------------------- */

/*
 * Builds the island bitmap and the trace buffer from the rectangles of
 * mat_pat_r2p_rects (outline first), cells a by b.  On success *bmp_p is
 * the bitmap (clear exactly for the cells whose copy lies inside the
 * outline's region, outside every hole's and reaches no boundary point),
 * *trace_buf_p a new buffer of exactly *num_trace_p entries, sorted by y,
 * x, polygon and edge with repeats removed.  The caller releases both.
 */
int mat_pat_build_bitmap(const r2p *r2p_arr, int num_r2p, int a, int b, bmp *bmp_p, trace_buff **trace_buf_p,
                         int *num_trace_p);

/*
 * Traces one closed polygon into `bitmap` with `color`, its distances
 * starting at `dist`: the cells every boundary point can reach are set to
 * colour and appended to *trace_buf_p (count *num_trace_p, capacity
 * *size_trace_p; the buffer grows by 1000 entries when full and may move).
 * The polygon's new entries end in ascending distance with repeats in a
 * sliding window removed.  On failure the buffer stays the caller's, with
 * the entries appended so far.
 */
int mat_pat_trace_poly(mat_cont_struc *poly, bmp *bitmap, unsigned char color, double dist,
                       trace_buff **trace_buf_p, int *num_trace_p, int *size_trace_p);
/* One edge (number `edge` of `poly`) from distance dist: a segment or arc
 * walk, then the display of its new entries. */
int mat_pat_trace_edge(const mat_cont_struc *rec, int edge, mat_cont_struc *poly, bmp *bitmap,
                       unsigned char color, double dist, trace_buff **trace_buf_p, int *num_trace_p,
                       int *size_trace_p);
/* Marks every cell the segment passes through, in order, each through
 * mat_pat_mark_point with strictly rising distances from dist (a segment
 * shorter than 2 units on both axes marks nothing). */
int mat_pat_trace_seg(const mat_seg *seg, int edge, mat_cont_struc *poly, bmp *bitmap, unsigned char color,
                      double dist, trace_buff **trace_buf_p, int *num_trace_p, int *size_trace_p);
/* The same for an arc (dist >= 0).  The walk ends in the current cell when
 * the rest of the arc has a chord of 20 units or less and turns by at most
 * half a turn, so it then lies within 20 units of the arc's end. */
int mat_pat_trace_arc(const mat_curve *curve, int edge, mat_cont_struc *poly, bmp *bitmap,
                      unsigned char color, double dist, trace_buff **trace_buf_p, int *num_trace_p,
                      int *size_trace_p);
/* Marks the block of cells whose copy (PAT_W by PAT_H from the cell's
 * corner) can contain point p: p's own cell and up to PAT_W / dx cells left
 * and PAT_H / dy cells below it, clipped at org.  At least one entry is
 * appended. */
int mat_pat_mark_point(const point *p, bmp *bitmap, unsigned char color, int edge, double dist,
                       mat_cont_struc *poly, trace_buff **trace_buf_p, int *num_trace_p, int *size_trace_p);
/* Removes the later of two entries with the same edge, polygon and cell
 * within `window` entries of each other, then orders the rest by distance
 * (equal distances keep their order); *n_p becomes the kept count. */
int mat_pat_trace_dedupe(trace_buff *entries, int *n_p, int window);
/* Reduces runs of consecutive entries equal in x, y, edge, polygon and id
 * to their first, keeping the order; *num_trace_p becomes the new count. */
int mat_pat_trace_unique(trace_buff *entries, int *num_trace_p);
/* Length of a SEG record (Euclidean) or CURVE record (|radius * sweep|);
 * other records 0. */
int mat_pat_edge_len(const mat_cont_struc *rec, double *d_p);
/* Sum of the edge lengths of a closed polygon; 25001 for an unchecked
 * polygon or an edge whose length is not in (0, 0x7fffffff). */
int mat_pat_perimeter(const mat_cont_struc *poly, double *perim_p);

/* ---- flood fill and pocket removal ------------------------------------ */

/*
 * Fills from the seed pair: base and top take `color`, then every cell of
 * old_color 4-connected to top through cells of old_color, never entering
 * the last column, takes `color`; finally the margin frame is set to
 * `color`.  `mode` is the display mode of examined neighbours.  One fill at
 * a time per thread: a fill started while another runs is 25002.
 */
int mat_pat_flood_fill(bmp *bitmap, int top, int base, unsigned char color, unsigned char old_color, int mode);
/*
 * The region fill of one traced polygon: the exterior takes ext_color from
 * the bottom-left corner, a hole's traced cells are set, and pockets the
 * traced band encloses outside the polygon take ext_color.  `entries` are
 * the polygon's n entries in perimeter order.  The bitmap's bits are
 * replaced by the filled copy.
 */
int mat_pat_fill_region(bmp *bitmap, unsigned char ext_color, unsigned char int_color, int is_island,
                        const trace_buff *entries, int n);
/* The pocket removal of mat_pat_fill_region.  It walks the n entries (at
 * least 3) in order and looks at the exterior-side neighbours of each entry
 * cell: a neighbour of int_color that is no entry cell and whose corner
 * lies outside the entries' polygon starts a fill with ext_color.  Then
 * every run of int_color cells left (a traced band wider than a cell can
 * hide one from the walk) is decided by the corner of its first cell, and
 * a run outside the polygon takes ext_color.  The traced cells end set.
 * `mode` is the display mode of the fills' neighbours. */
int mat_pat_fill_pockets(bmp *bitmap, unsigned char ext_color, unsigned char int_color, int is_island, int n,
                         const trace_buff *entries, int mode);
/* The neighbour after the direction from center_id to prev, turning
 * clockwise or not, among 8 or 4 directions: *move_x, *move_y in cells. */
int mat_pat_next_dir(int prev, int center_id, int clockwise, int n_dir, const bmp *bitmap, int *move_x,
                     int *move_y);

#endif
