/*
 * mat_raster.h -- the run-length raster.
 *
 * A caller opens a raster over a box with a pixel size, adds shapes and
 * instances of symbols with a positive or a negative polarity, and then
 * reads the raster back one horizontal scan line at a time.  Each line is a
 * sorted list of disjoint runs, half-open x intervals [start, end) with a
 * gap of at least one unit between neighbours.  Rows are quantised (line k
 * is the pixel row whose centre is y_min + k * resolution + resolution / 2);
 * x is not: run ends are exact coordinates.  Later inputs paint over
 * earlier ones, so a negative input clears what positive inputs before it
 * set.
 *
 * The raster never holds the whole image: its inputs are sorted into
 * horizontal slices of lines_per_slice lines, one slice is drawn at a time
 * into a pool of runs, and each line is merged when it is read.
 *
 * Order of use: mat__raster_get, then any number of mat__raster_add_special
 * and mat__raster_shape calls, then mat__raster_get_line until it yields
 * null (or earlier), then mat__raster_close.  There is no rewind, and a
 * handle must not be used after its raster is closed (it is refused).
 *
 * Statuses: 0; 26001 a failed argument or internal check (an INTERNAL
 * record with the check's text); 26002 exhausted memory; a callee's status
 * traced with status_check and passed up.  A failed call leaves the raster
 * open; the caller closes it.
 *
 * One thread at a time: the raster list, the merge buffers and the debug
 * dump are shared by the module.
 */
#ifndef MAT_RASTER_H
#define MAT_RASTER_H

#include <stdint.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_RASTER_ERR_ARG 26001
#define MAT_RASTER_ERR_MEM 26002

/* First handle; a handle is this base plus the slot index. */
#define MAT_RASTER_HANDLE_BASE 141090

/* The caller's description of a raster. */
typedef struct setup_st {
    int32_t x_min, y_min, x_max, y_max; /* runs are clipped to [x_min, x_max] */
    int32_t resolution;                 /* pixel size (row height), > 0 */
    int32_t tolerance;                  /* radius quantum of the circle cache, > 0 */
    int32_t lines_per_slice;            /* lines drawn at a time; 0 means 256 */
    int32_t max_shapes;                 /* initial input capacity; -1 means 1000 */
    uint8_t positive;                   /* 1: runs are the covered parts; 0: the uncovered parts */
} setup_st;

/* An instance of a symbol: its placement point and the symbol number. */
typedef struct raster_sym_inst {
    int32_t x, y;
    int32_t sym;
} raster_sym_inst;

/* One input: a shape (kind 1) or a symbol instance (kind 0). */
typedef struct raster_shape {
    uint8_t polarity; /* 1 sets its area, 0 clears it */
    int32_t kind;     /* 1 shape, 0 symbol instance; any other value is
                       * checked as an instance and draws nothing */
    union {
        struct shape shape;
        raster_sym_inst sym;
    } s;
} raster_shape;

typedef struct raster_run {
    int32_t start, end;
} raster_run;

/* One scan line: the row centre and its runs. */
typedef struct raster_line {
    int32_t y;
    raster_run *runs;
    int32_t num;
    int32_t alloc;
} raster_line;

/* A symbol definition: its shapes relative to the instance point. */
typedef struct raster_sym {
    int32_t sym; /* symbol number, 0 .. 2^20 - 1 */
    int32_t num; /* number of shapes */
    raster_shape *shapes;
    struct limits limits; /* the symbol's box relative to its instance point */
} raster_sym;

/*
 * Opens a raster and stores its handle in *rsd_p.  26001 for a bad pointer,
 * a tolerance of 0 or less, a negative resolution, or (positive 0) a box
 * with x_max below x_min, whose uncovered parts have no span; a zero
 * resolution is refused with 26002 ("setup_st->resolution != 0"), like
 * exhausted memory.  A failed open gives its slot back.  With positive 1
 * the runs are clipped to the box, so an inverted box gives empty lines.
 */
TOV_API int mat__raster_get(setup_st *setup_st, int *rsd_p);

/*
 * Adds one input (the record is copied; a contour is copied too).  Only
 * before the first line is requested.  Shapes too small for the pixel are
 * dropped (status 0); thin ones are widened to half a pixel.  A symbol
 * instance must name a defined symbol (26001).
 */
TOV_API int mat__raster_shape(int rsd, raster_shape *shape_p);

/* Defines symbol sym_shape->sym for this raster, once. */
TOV_API int mat__raster_add_special(int rsd, raster_sym *sym_shape);

/*
 * Stores the next line in *line_p, or null when the raster is exhausted
 * (status 0 in both cases).  The line stays the raster's and is
 * overwritten by the next call.
 */
TOV_API int mat__raster_get_line(int rsd, raster_line **line_p);

/*
 * Writes into *int_line_p the runs common to two lines (y 0).  The runs
 * array is new (exactly num entries, alloc = num) and the caller's, freed
 * with tov__mem_free; with no common run it is null.
 */
TOV_API int mat__raster_int_line(raster_line *line1_p, raster_line *line2_p, raster_line *int_line_p);

/* Frees the raster and releases its slot. */
TOV_API int mat__raster_close(int rsd);

TOV_END_DECLS

#endif
