/*
 * mat_plcm.h -- component placement check and point-set registration.
 *
 * Point-set registration: mat__plcm_reg decides whether a register set of
 * points lands on a reference set under one placement transform (a quarter
 * turn, an optional mirror and a shift), given the share of register points
 * that must land and the tolerance of a landing.  It is independent of the
 * placement check's workspace.
 *
 * Placement check: the host loads the board's pads once into the module's
 * workspace (mat__plcm_set_workspace), may tag pads with the identifier of
 * the component they belong to (mat__plcm_mark_id, before the first
 * check), then asks per component where its body and pins fit near an
 * expected position (mat__plcm_check, or mat__plcm_check_wire for two-pin
 * wires and jumpers), and marks the pads under an accepted answer as used
 * (mat__plcm_mark_used).  The module keeps one state record: one caller at
 * a time.
 *
 * Coordinates are the kernel's integer units (10,160,000 to the inch).
 *
 * Statuses: 0 success; MAT_PLCM_ERR_CHECK (279000) a failed internal check;
 * MAT_PLCM_ERR_MEM (279001) exhausted memory; MAT_PLCM_ERR_INDEX (279003) a
 * response index outside the list; MAT_PLCM_ERR_REG_ARG (279005) a bad
 * registration argument.  Every failed check writes one INTERNAL record
 * naming it.
 */
#ifndef MAT_PLCM_H
#define MAT_PLCM_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_PLCM_ERR_CHECK 279000
#define MAT_PLCM_ERR_MEM 279001
#define MAT_PLCM_ERR_INDEX 279003
#define MAT_PLCM_ERR_REG_ARG 279005
#define MAT_PLCM_ERR_GROW 1001

/* ====================================================================== *
 * Placement check
 * ====================================================================== */

/* The host's hints for one check (read, never written, except that
 * mat__plcm_check_wire clears trans's offset when use_trans is set). */
typedef struct plcm_hints {
    int id;              /* the component's identifier; -1 disables pad tags */
    int unused_1;
    int use_trans;       /* apply trans before each trial (pin_origin clear) */
    int unused_3;
    trans trans;         /* that pre-transform */
    int ref_wire;        /* wire check: place by the reference footprint */
    shape *ref_shapes;   /* reference footprint, body first, then pins */
    int num_ref;         /* number of reference shapes */
    int margin_set;      /* margin holds the search margin */
    int margin;
    unsigned char ref_pin;    /* narrow anchoring to the reference's first pin */
    unsigned char unused_b;
    unsigned char any_shape;  /* pins and pads of any shape types are compatible */
    unsigned char pin_origin; /* measure the position from the first pin */
    unsigned char one_turn;   /* anchoring tries only the expected orientation */
    unsigned char loose_pin1; /* the first pin's distance counts one tenth */
    int max_pins_out;         /* pins that may lack a pad of their own */
} plcm_hints;

/* One answer: quality (10000 perfect), pins not seated on a pad, and the
 * placement from the candidate's coordinates to the board. */
typedef struct plcm_response {
    int qual;
    int pins_outside;
    trans trans;
} plcm_response;

/* The answer list.  After a check the items belong to the host, which
 * releases them with tov__mem_free. */
typedef struct resp {
    int good;     /* responses with fewer than one pin in eight unseated */
    int min_dist; /* smallest first-pin distance term, INT_MAX when none */
    struct {
        plcm_response *items;
        int num;
        int n_alloc;
    } r;
} resp;

/* Constructs the state: an empty workspace, empty candidates and lists, and
 * the response header {0, INT_MAX, no items}. */
TOV_API int mat__plcm_ctor(void);
/* Frees the workspace's tags, types and index (the host's pads stay), the
 * candidates, lists and any responses.  279000 when not constructed. */
TOV_API int mat__plcm_dtor(void);
/* Loads the pads (kept by pointer: they must outlive the state) with their
 * type masks (null: none).  A second call replaces the previous workspace.
 * 279000 shapes not above 1000 or no state; 279001 num_shps <= 0 or memory. */
TOV_API int mat__plcm_set_workspace(shape *shapes, int num_shps, int *pad_types);
/* Tags the pads under a component's pins (the first of more than two
 * shapes is its body) with id: a pad claimed by two identifiers gets -1 and
 * serves both.  A single shape over more than one pad tags nothing.
 * 279000 after the first check. */
TOV_API int mat__plcm_mark_id(shape *shapes, int num, int id);
/* Marks the pads under the candidate's pins, placed by tr, as used: a pad
 * claimed twice gives up one claim, any other pad leaves the index.
 * 279000 candidate not above 1000, num_shps < 2, or a second call without a
 * check in between. */
TOV_API int mat__plcm_mark_used(shape *candidate, int num_shps, int *pin_types, trans *tr);
/* Finds where the candidate (candidate[0] its body, then its pins, in its
 * own coordinates; pin_types one mask per pin or null) fits near (x, y)
 * under the angle (degrees, clockwise) and mirror, and hands the responses,
 * best first, to *resp (overwritten; the previous items are not freed).
 * num_shps <= 1: 0 with *resp untouched.  279000 bad pointers or no state;
 * 1001 the response list cannot grow.  On any failure *resp is not written
 * and no response is kept. */
TOV_API int mat__plcm_check(shape *candidate, int num_shps, int *pin_types, int x, int y,
                            double angle, int mirror, plcm_hints *hints, resp *resp);
/* (1 - (ln(10001 - qual) / ln(2147493647))^2) x 100, rounded. */
TOV_API int mat__plcm_quality2score(int qual);
/* Logs the first n responses, best first, one line each.  279000 resp not
 * above 1000; 279003 n negative or above the list's capacity. */
TOV_API int mat__plcm_resp_print(resp *resp, int n);
/* Places a two-pin wire (candidate: body and two pins on one horizontal
 * line): from the hints' three-shape reference when ref_wire is set, else by
 * stepping the pin distance from initial_dist by dist_delta towards
 * max_dist until a response is good enough.  The host's pins are moved in
 * place while stepping.  *pin_dist_p gets the pin distance settled on (not
 * written when none).  279000 bad arguments. */
TOV_API int mat__plcm_check_wire(shape *candidate, int num_shps, int *pin_types, int x, int y,
                                 double angle, int mirror, plcm_hints *hints, int initial_dist,
                                 int dist_delta, int max_dist, resp *resp, int *pin_dist_p);

/* ====================================================================== *
 * Point-set registration
 * ====================================================================== */

/* A point set owned by the host.  `sorted` is 1 when `set.p` is known to be
 * in ascending x-then-y order. */
typedef struct plcm_reg_set {
    mat_point_list set;
    char sorted;
} plcm_reg_set;

/* The tolerance of the last registration (1 until one runs); every point
 * comparison of a registration uses the tolerance of its own call. */
TOV_API extern int MAT_REG_TOL;

/* Registers register_set onto reference_set.  A register point lands when a
 * reference point lies within `tolerance` of its image on both axes.  The
 * sets match under a transform when at least
 * min(n, 1 + floor(n x correlation / 100)) register points land, n being the
 * smaller of the two counts (so at correlation 100 every point must land).
 * The identity is tried first, then quarter turns with or without mirror that
 * map extreme points of one set onto extreme points of the other, most
 * promising first.
 *
 * On success *match_p is 1 and *trans_p holds the transform (all zero for
 * the identity), or *match_p is 0 and *trans_p holds the last transform
 * tried (all zero when none was).  An empty set gives 0 with *match_p = 0
 * and *trans_p untouched.  An unsorted reference set (sorted 0) is sorted in
 * place by x, then y; its `sorted` byte is left as it was.
 *
 * 279005: trans_p, match_p, a set or the points of a non-empty set not above
 * 1000, correlation outside 0..100, a negative tolerance.  279000 for
 * internal checks, 279001 for exhausted memory; *trans_p is then not
 * written. */
TOV_API int mat__plcm_reg(plcm_reg_set *reference_set, plcm_reg_set *register_set,
                          int correlation, int tolerance, trans *trans_p, char *match_p);

/* Frees the set's points through the memory service (when set), then
 * p = null, num_p = 0, sorted = 0.  279005 when set is not above 1000. */
TOV_API int mat__plcm_reg_free(plcm_reg_set *set);

TOV_END_DECLS

#endif
