/*
 * mat_raster_int.h -- the raster's internal records, shared by the raster
 * (handles, inputs, slices, line merging) and its drawers (how each kind of
 * input becomes runs on the rows of the working slice, the circle cache and
 * the symbol maps).
 */
#ifndef MAT_RASTER_INT_H
#define MAT_RASTER_INT_H

#include <stdint.h>

#include "mat/boolean/mat_raster.h"

/* A run of the pool: its interval and one word holding the polarity in
 * bit 0 and the pool index of the next run of the same line in bits 1-31
 * (all ones for none). */
typedef struct pool_run {
    raster_run r;
    uint32_t word;
} pool_run;

#define MAT_RASTER_NO_NEXT 0x7FFFFFFFu
#define MAT_RASTER_MAX_POOL 0x7FFFFFFE /* 2^31 - 2 runs */
static inline int mat_pool_pol(const pool_run *p) { return (int)(p->word & 1u); }
static inline uint32_t mat_pool_next(const pool_run *p) { return p->word >> 1; }
static inline void mat_pool_set(pool_run *p, int pol, uint32_t next)
{
    p->word = (next << 1) | (pol ? 1u : 0u);
}

typedef struct line_head {
    int32_t first, last, num;
} line_head;

/* Circle cache entry of one radius quantum. */
typedef struct rs_circle {
    int32_t height; /* table rows; 0 = not built */
    int32_t rest;   /* step * height - diameter */
    int32_t step;   /* vertical distance between table rows */
    int32_t *w;     /* height + 1 half-chords */
    int32_t last;   /* the last table row with a nonzero half-chord */
} rs_circle;

/* Quanta below this bound sit in a direct table; larger ones in a sorted
 * sparse table, so the cache holds only the quanta actually drawn. */
#define MAT_RASTER_DIRECT_CIRCLES 4096

typedef struct rs_sparse_circle {
    int32_t q;
    rs_circle c;
} rs_sparse_circle;

typedef struct rs_circles {
    int32_t num_circles; /* entries of the direct table */
    rs_circle *circles;
    int32_t num_sparse, alloc_sparse;
    rs_sparse_circle *sparse;
} rs_circles;

/* Map entry: a run with its polarity in bit 0 of word, or a line marker
 * (start MAT_RASTER_MARKER). */
typedef struct sym_run {
    int32_t start, end;
    uint32_t word;
} sym_run;

#define MAT_RASTER_MARKER (-2147483647)
#define MAT_RASTER_MAX_SYM ((1 << 20) - 1)

typedef struct sym_map {
    int32_t valid;
    int32_t polarity; /* 1 only positive shapes, 0 only negative, 2 both */
    struct limits limits;
    sym_run *runs;
    int32_t num_runs;
    int32_t *line_ind;
    int32_t num_lines;
} sym_map;

typedef struct sym_map_hdr {
    sym_map map;
} rs_sym_map_hdr;

typedef struct rs_symbols {
    rs_sym_map_hdr *sym_map_hdr;
    int32_t alloc_syms;
} rs_symbols;

/* Edges of a contour input sorted by their lowest y, built at the first
 * slice that draws the contour, so a contour that spans many slices
 * selects its candidates without rescanning every edge. */
typedef struct rs_edge {
    int32_t ylo, yhi, rec;
} rs_edge;

typedef struct rs_shape {
    int32_t group_num;
    struct limits limits;
    raster_shape shape;
    rs_edge *edges; /* contour inputs only, null until first drawn */
    int32_t num_edges;
    int32_t max_height;
} rs_shape;

typedef struct slice {
    int32_t *shape_ind;
    int32_t num;
    int32_t alloc;
} slice;

typedef struct working_slice {
    int32_t first_line, y_start, y_end, num_lines, pool_alloc, pool_num;
    line_head *lines;
    pool_run *run_pool;
} rs_working_slice;

typedef struct rs {
    int32_t rsd;
    int32_t cur_line;
    setup_st setup;
    raster_line out_line;
    rs_circles circles;
    rs_symbols symbols;
    rs_shape *shapes;
    int32_t num_shapes, alloc_shapes;
    int32_t num_groups;
    int32_t last_polarity;
    int32_t cur_slice;
    int32_t num_slices;
    slice *slices;
    rs_working_slice working_slice;
    uint8_t busy;
    uint8_t dumps; /* this raster writes its inputs to the debug dump */
} rs;

/* ---- the raster, for its drawers ---- */

/* The open raster of a handle, or null (no record written). */
rs *mat_raster_lookup(int rsd);

/* Opens a raster like mat__raster_get that never writes the debug dump
 * (the private rasters of a symbol definition). */
int mat_raster_get_private(setup_st *setup_st, int *rsd_p);

/* Clips [x1, x2) (64-bit ends) to the raster's [x_min, x_max], drops it
 * when empty and appends it to row `row` of the working slice.  26002 when
 * the pool cannot grow, 26001 for a row outside the slice. */
int mat_raster_put_run(rs *r, int row, int64_t x1, int64_t x2, int polarity);

/* ---- the drawers ---- */

/* Draws input `ind` into the rows of the working slice. */
int mat_raster_draw_input(rs *r, int ind);

/* Builds the map of a symbol definition into `map` (which must not be
 * valid yet). */
int mat_raster_build_symbol(rs *r, const raster_sym *def, sym_map *map);

/* Frees the cache tables of a raster. */
void mat_raster_free_circles(rs_circles *c);

/* Frees the drawers' per-thread scan statics (intersection list and
 * candidate lists); they are rebuilt on next use. */
void mat_raster_draw_release(void);

#endif
