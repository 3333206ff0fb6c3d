/*
 * mat_plcm_int.h -- the placement check's state and candidate records
 * (internal: the module's source files and its tests).
 */
#ifndef MAT_PLCM_INT_H
#define MAT_PLCM_INT_H

#include "mat/plan/mat_plcm.h"
#include "tov/tov_sort.h"

#define PLCM_WSPC_MAGIC 1234321
#define PLCM_CAND_MAGIC 757575
#define PLCM_NUM_WEIGHTS 5

/* The workspace: the host's pads (not copied, not owned), their tags and
 * types, and the coarse box index over them. */
typedef struct plcm_wspc {
    int magic;
    shape *shapes;
    int *shapes_id; /* 0 untagged, id + 1 one component's, negative claimed twice */
    int num;
    int index;      /* 2-D box index handle, 0 when none */
    int *pad_types;
} plcm_wspc;

typedef struct plcm_dist {
    double d2;
    int shp;
} plcm_dist;

typedef struct plcm_pad {
    double value; /* 1.0 seated, 1.2 not seated or no pad */
    int pad;      /* workspace pad, -1 when none */
} plcm_pad;

/* A component candidate: body and pins moved by a placement transform.
 * Shapes move lazily: `pending` collects transforms until apply(); c[] move
 * at once. */
typedef struct cand {
    int magic;
    limits box;
    shape body;
    struct {
        shape *items;
        int num, n_alloc;
    } pins;
    struct {
        plcm_dist *items;
        int num, n_alloc;
    } dists;
    struct {
        plcm_pad *items;
        int num, n_alloc;
    } pads;
    int *pin_types;
    point c[2];
    trans placement;
    trans pending;
    int applied;
    double misplacement;
} cand;

typedef struct plcm_data {
    int id;
    unsigned char init;
    unsigned char any_shape;
    unsigned char skip_type4;
    unsigned char pins3or5;
    int max_pins_out;
    int margin;
    int num_ref_pins;
    int x, y;
    double angle;
    int search_diag;
    plcm_wspc wspc;
    ind_list sbset;
    ind_list ref_set;
    ind_list pad_set;
    cand base_cand, test_cand, resp_cand;
    struct resp resp;
    int pad1shape; /* workspace pad under the first pin, -1 when none */
    double pins_w[PLCM_NUM_WEIGHTS];
} plcm_data;

/* The module's one state record. */
plcm_data *plcm_state(void);

int plcm_cand_reset(cand *c);
void plcm_cand_release(cand *c);
int plcm_cand_load(cand *c, const shape *shapes, int num_shps, const int *pin_types);
int plcm_cand_copy(cand *dst, cand *src);
int plcm_cand_add_transform(cand *c, const trans *tr);
int plcm_cand_apply(cand *c);
int plcm_cand_move(cand *c, int dx, int dy, double angle, int mirror);
/* The pin weights of base_cand into pins_w. */
int plcm_pin_weights(plcm_data *data);
/* The fit test of a placed candidate: *ok, *processed. */
int plcm_fit_test(plcm_data *data, cand *c, int *ok, int *processed);
/* Check 2 of the fit test alone (every pin's pad and the misplacement). */
int plcm_fit_pins(plcm_data *data, cand *c, int *ok, int *processed);
/* Pad lookup of one placed shape; cands: the pads to examine or null for
 * the rule (search box or index query). */
int plcm_lookup(plcm_data *data, const shape *shp, int pin, int type_mask, int size_flag,
                const ind_list *cands, int *pad_p, int *found_p, double *term_p);
/* Box query of the index into list (cleared first). */
int plcm_query(plcm_data *data, const limits *box, ind_list *list);
int plcm_compatible(const plcm_data *data, int type1, int type2);
/* The shift loop and the perimeter correction on resp_cand. */
int plcm_optimise(plcm_data *data, cand *c);
/* The search of a check, without the hand-over of the responses. */
int plcm_search(plcm_data *data, const shape *candidate, int num_shps, const int *pin_types,
                int x, int y, double angle, int mirror, const plcm_hints *hints, int anchor);
/* Empties the module's response header (items freed). */
void plcm_resp_clear(plcm_data *data);

#endif
