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

/* Covers the arc of the circle of the given diameter about (xc, yc), from
 * start_deg over sweep_deg degrees (negative clockwise), with round line
 * strokes of radius r on its chords of chord_deg: all of them, or with
 * all_chords 0 only the first and the last.  The current setup becomes the
 * built-in template of the unit mode (neither lays arc strokes).  A sweep
 * below 1e-6 degrees lays nothing.  Statuses: 0; 22001 an invalid list or
 * fewer than two sample points; 22002 a stroke that cannot be appended
 * (the strokes appended before stay). */
TOV_API int mat__fill_cover_arc(int xc, int yc, int r, double diameter, double chord_deg, double start_deg,
                                double sweep_deg, int all_chords, fill_lines *fill_lines);

/* Covers the surface of a contour or checked polygon (not changed) with
 * round and square aperture strokes, island by island: fill_lines (a
 * constructed list) is emptied and receives the strokes of every island.
 * Each island is tried at the angles 0, 90, 180, 270 and, with round
 * apertures only, 45, 135, 30 and 120 degrees about its box centre, then
 * cleaned (strokes along its edges taken off), resized (shrunk and grown
 * back, which takes off thin necks) and resized and turned a quarter; a
 * polygon that a repair parts into pieces keeps all of them (an island
 * then becomes several, each filled); the strokes come back in the
 * island's frame (quarter turns exactly, other angles
 * truncated).  Holes no wider or taller than 1.2 x accuracy are left out;
 * round holes are first pre-filled with rectangles and strokes unless
 * MAT_FILL_NO_ROUND_TO_SQUARE was "1" (it latches until set otherwise).
 * fill_setup: the caller's parameters, or null for the template of the
 * unit mode; with "round_fill_aperture_in_metric" yes its apertures are
 * rounded in place to the 200-unit grid.  "edt_ultra_hi_prec" yes runs
 * the boolean engine in ultra-high precision; the engine is in normal
 * precision and the metric flag clear at every return.  Progress frames
 * "Fill break islands", "Fill-Main", "Fill-INH", "Filling..." and those
 * inside.  Statuses: 0; 22001 bad arguments or a failed check; 22002 no
 * memory; 22003 a piece that no filler takes; 22004 a stop (fill_lines
 * then holds the strokes of the islands completed before it); a callee's
 * status passed up. */
TOV_API int mat__fill_contour(const struct mat_cont_struc *contour, fill_lines *fill_lines, fill_setup *fill_setup);

/* Covers the ellipse of the given full extents about the origin with round
 * line strokes on its major axis (x when width >= height, else y), each
 * symmetric about the origin, whose ends touch the ellipse from inside;
 * strokes are added until the gap to the ellipse is below tolerance, or
 * beyond 500 strokes.  fill_lines: a record that the call constructs with
 * 100 items (whatever it held is not released) and leaves holding the
 * strokes, also after a failure; or null for a list of the call's own.
 * res_cont_p: null, or the place for a new contour (the caller's, freed
 * with mat__cont_free), the union of all strokes; null is stored first.
 * Statuses: 0; 22001 bad pointers, a negative tolerance, a tolerance of
 * half the smaller extent or more, or a failed internal check; 22002 the
 * list or the operand array cannot grow; a callee's status passed up. */
TOV_API int mat__fill_ellipse(int width, int height, int tolerance, fill_lines *fill_lines,
                              struct mat_cont_struc **res_cont_p);

/* ---- the fill's decomposition ---- */

#define FILL_POLY_LIST_MAGIC 80958

/* The pieces of a decomposition.  The array belongs to the list and is
 * released by mat__fill_free_poly_list; each piece is a free-standing
 * checked polygon that the caller either frees through that call or keeps
 * (mat__poly_free).  A caller hands in a zeroed list. */
typedef struct fill_poly_list {
    int32_t magic;          /* FILL_POLY_LIST_MAGIC, set by the decomposition */
    mat_cont_struc **polys; /* the pieces; null while num_alloc is 0 */
    int32_t num;            /* pieces in use */
    int32_t num_alloc;      /* capacity of polys */
} fill_poly_list;

/* Cuts a contour or checked polygon (not changed) into simple pieces by
 * horizontal cuts through its vertices, after offsetting every island by
 * island_margin and every hole by hole_margin (positive enlarges the
 * polygon, negative shrinks it; 0 leaves it).  A failed attempt is tried
 * again under the rotations 90, 180, 270, 45, 135, 30 and 120 degrees
 * about the contour's box centre (pieces are turned back); when all eight
 * fail the call returns 0 with no pieces and dumps the contour to
 * "/tmp/mat_fill".  flag nonzero (the controlled mode): hole vertices
 * within 2032 units of the hole's bottom (top) are moved onto it, only
 * the top and bottom vertices of each polygon start cuts, every piece must
 * be an island and near-collinear segment runs are merged (1000 units).
 * poly_list must be empty (num 0, num_alloc 0, polys null; else 22001,
 * untouched); its magic is set.  Runs under the frame "Decompose-Main";
 * honours "edt_ultra_hi_prec" (normal precision afterwards) and
 * "round_fill_aperture_in_metric".  Statuses: 0; 22001 bad argument or
 * failed check; 22002 no memory (the list freed with its pieces); 22004 a
 * stop (the list freed with its pieces); a callee's status passed up. */
TOV_API int mat__fill_decompose_controlled(const mat_cont_struc *cont, int island_margin, int hole_margin,
                                           char flag, fill_poly_list *poly_list);
/* mat__fill_decompose_controlled with flag 0. */
TOV_API int mat__fill_decompose(const mat_cont_struc *cont, int island_margin, int hole_margin,
                                fill_poly_list *poly_list);
/* Releases the list's array (num and num_alloc become 0, polys null; the
 * magic stays); with free_polys every piece is freed first.  22001 for an
 * invalid pointer, a magic other than FILL_POLY_LIST_MAGIC, or (with
 * free_polys) pieces claimed without an array. */
TOV_API int mat__fill_free_poly_list(fill_poly_list *poly_list, char free_polys);

TOV_END_DECLS

#endif
