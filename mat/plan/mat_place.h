/*
 * mat_place.h -- panel placement: as many copies of one board outline as fit
 * on a rectangular production panel, described as step-and-repeat records.
 *
 * The outline is classified into an envelope (its bounding rectangle, a
 * circle around it or an L-shape), the envelope grown by half the spacing
 * between copies is packed into the working area (the panel shrunk by the
 * border distance, less half the spacing), and the layout comes back as
 * step-and-repeat lists.
 *
 * Coordinates are the kernel's integer units, y up.  Quarter turns are
 * clockwise with y up, taken about the outline's own origin.
 *
 * Step-and-repeat record `sr`: step (i, j), 0 <= i < nx, 0 <= j < ny, puts
 * the outline's origin (its local coordinates used unchanged) at
 * (x + i*dx, y + j*dy), turned by `rotation` quarter turns about that point.
 * sr_num -1 places one outline per step; sr_num k >= 0 places at every step
 * the whole block described by pack entry k, whose records are relative to
 * the step and turn with it.
 *
 * Statuses: 0 success (also when nothing fits: null lists, utilisation 0);
 * 24001 an envelope or grown shape that is not usable; 24002 a failed check
 * or arithmetic guard (one INTERNAL record naming the check, where the check
 * has a text), also a border with zones; 24003 memory exhausted while
 * expanding step-and-repeats; 24004 a nested step-and-repeat names a block
 * that does not exist.  A callee's status is traced and returned unchanged.
 *
 * One thread at a time: the module keeps the fixed-gaps flag and two
 * recursion counters for the duration of a call.
 */
#ifndef MAT_PLACE_H
#define MAT_PLACE_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_PLACE_ERR_ENV 24001
#define MAT_PLACE_ERR_ARG 24002
#define MAT_PLACE_ERR_MEM 24003
#define MAT_PLACE_ERR_PACK 24004

/* A rectangle: lower-left corner, width and height. */
typedef struct place_rect {
    point pll;
    int w, h;
} place_rect;

/* The board outline: an open ring of num_p vertices; the edge from the last
 * point back to the first is implied. */
typedef struct poly {
    point *p;
    int num_p;
} poly;

/* The panel. */
typedef struct border {
    place_rect border; /* the panel rectangle */
    void *zones;       /* zones of the panel; must be null (not served) */
    int reserved;      /* copied along, never read */
} border;

/* What the host asks for. */
typedef struct place_constraints {
    char fixed_gaps;   /* nonzero: exact gaps, block centred; zero: spread */
    int poly_dist_x;   /* spacing between copies in x (may be negative) */
    int poly_dist_y;   /* spacing between copies in y */
    int reserved;      /* never read */
    int border_dist;   /* distance from the copies to the panel edge */
    int angle;         /* -1: into the border; 0..3: along the edges, turned */
    int lay;           /* low byte: copies at 0 degrees allowed */
    int stand;         /* low byte: copies turned a quarter allowed */
} place_constraints;

/* One step-and-repeat. */
typedef struct sr {
    int sr_num;   /* -1: one outline per step; k >= 0: pack entry k */
    int x, y;     /* origin of the first step */
    int nx, ny;   /* counts */
    int dx, dy;   /* pitches */
    int rotation; /* quarter turns 0..3 of the copy or block at each step */
} sr;

/* A block of nested step-and-repeats. */
typedef struct pack {
    struct sr *sr;
    int num_sr;
} pack;

/*
 * Packs copies of the outline into the panel.
 *
 * poly: the outline (at least 3 points, enclosed area above 1, |x| and |y|
 * at most 1073741823).  border: the panel.  cont: the constraints.
 * On success *pack_p and *num_pack_p receive the nested blocks (null, 0
 * when none), *sr_p and *num_sr_p the top-level step-and-repeats with
 * absolute panel origins (null, 0 when nothing fits), *util_p the material
 * utilisation
 * (copies x outline area / panel area).  The out-pointers are set to null,
 * 0 and 0.0 first and keep those values on any failure.
 *
 * Ownership: the host releases the result with tov__mem_free: the sr array
 * of every pack entry, the pack array, and the top-level sr array.
 */
TOV_API int mat__place(const poly *poly, const border *border, const place_constraints *cont,
                       pack **pack_p, int *num_pack_p, sr **sr_p, int *num_sr_p, double *util_p);

TOV_END_DECLS

#endif
