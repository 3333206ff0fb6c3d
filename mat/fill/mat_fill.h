/*
 * mat_fill.h -- the fill's parameter record and stroke list.
 *
 * The fill covers the surface of a contour with strokes of round and
 * square apertures.  Every aperture size is a radius: half the width of a
 * stroke.  A host constructs a fill_lines with mat__fill_construct, hands it
 * to a fill operation, reads the strokes and releases the arrays with
 * mat__fill_destruct.
 *
 * A fill_lines is checked at the door by every function that takes it: a
 * magic other than FILL_LINES_MAGIC, a count outside 0 .. capacity, or a
 * missing array while a capacity is claimed give 22001 with an INTERNAL
 * record, and nothing is written.
 *
 * Statuses: 0; 22001 a bad argument or a failed internal check; 22002
 * exhausted memory (the list is left as it was); 22003 a piece no filler
 * can fill; 22004 a stop answered in one of the fill's progress frames.
 */
#ifndef MAT_FILL_H
#define MAT_FILL_H

#include <stdint.h>

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_FILL_ERR 22001
#define MAT_FILL_ERR_MEM 22002
#define MAT_FILL_ERR_PIECE 22003
#define MAT_FILL_ERR_STOP 22004

#define FILL_LINES_MAGIC 120558

/* Parameters of a fill.  The aperture constraints (min_round > 0, max_round
 * > min_round, min_square >= 0, max_square 0 or > min_square) are checked
 * when an aperture is picked, not when the record is stored. */
typedef struct fill_setup {
    char grid;             /* nonzero: the fill's edge graph gets a 2-D box index */
    int32_t quanta[4];     /* the allocation quanta of that index */
    char print;            /* nonzero: dump an island that cannot be filled */
    int32_t overlap;       /* overlap between neighbouring strokes */
    int32_t accuracy;      /* fill tolerance */
    int32_t min_round;     /* smallest round radius, > 0 */
    int32_t max_round;     /* largest round radius, > min_round */
    int32_t min_square;    /* smallest square half side, >= 0 */
    int32_t max_square;    /* largest square half side; 0: no squares */
    int32_t aperture_step; /* quantum of stepped sizes; 200 switches the 200-unit rounding off */
    char use_arcs;         /* nonzero: arcs are covered by ARC strokes */
} fill_setup;

/* A stroke list.  Both arrays belong to the record and are released only by
 * mat__fill_destruct; the record itself belongs to the caller. */
typedef struct fill_lines {
    int32_t magic;          /* FILL_LINES_MAGIC while constructed */
    mat_line *lines;        /* line strokes; null when num_alloc is 0 */
    int32_t num;            /* line strokes in use */
    int32_t num_alloc;      /* capacity of lines */
    mat_arc *arcs;          /* arc strokes; null when num_alloc_arcs is 0 */
    int32_t num_arcs;       /* arc strokes in use */
    int32_t num_alloc_arcs; /* capacity of arcs */
} fill_lines;

/* Constructs a stroke list: lines > 0 allocates lines line strokes and lines
 * arc strokes (22002 when either cannot be had; nothing stays allocated);
 * lines 0 leaves both arrays null.  num = num_arcs = 0, magic set.  lines < 0
 * and an invalid fl give 22001 with fl untouched.  Never frees what fl held
 * before. */
TOV_API int mat__fill_construct(fill_lines *fl, int lines);

/* Releases both arrays (capacities and counts become 0, arrays null); the
 * magic stays, so a second call is a no-op.  22001 for an invalid pointer,
 * a magic other than FILL_LINES_MAGIC or an array missing while a capacity
 * is claimed. */
TOV_API int mat__fill_destruct(fill_lines *fl);

TOV_END_DECLS

#endif
