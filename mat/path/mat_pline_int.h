/*
 * mat_pline_int.h -- helpers shared by the polyline sources (internal, C++).
 */
#ifndef MAT_PLINE_INT_H
#define MAT_PLINE_INT_H

#include <math.h>

#include "mat/boolean/mat_cop.h"
#include "mat/path/mat_pline.h"
#include "tov/tov_assert.h"

#define PL_ERR MAT_PLINE_ERR_CHECK
#define EXACT_COINCIDENCE MAT_PLINE_EXACT_COINCIDENCE

/* A caller's pline whose counts or arrays do not agree is refused before
 * anything is read or written through it. */
#define PL_DOOR_TEXT                                                                                   \
    "pline->num >= 0 && pline->num <= pline->n_alloc && pline->id_num >= 0 && pline->id_num <= "     \
    "pline->id_alloc && (pline->n_alloc <= 0 || pline->edge) && (pline->id_alloc <= 0 || pline->ids)"
#define PL_SET_DOOR_TEXT \
    "plines->num >= 0 && plines->num <= plines->n_alloc && (plines->n_alloc <= 0 || plines->pline)"

#define PL_INT_DOOR_TEXT \
    "int_ind->num >= 0 && int_ind->num <= int_ind->n_alloc && (int_ind->n_alloc <= 0 || int_ind->ip)"

static inline bool pl_door_ok(const pline *pl)
{
    return pl->num >= 0 && pl->num <= pl->n_alloc && pl->id_num >= 0 && pl->id_num <= pl->id_alloc &&
           (pl->n_alloc <= 0 || TOV_PTR_OK(pl->edge)) && (pl->id_alloc <= 0 || TOV_PTR_OK(pl->ids));
}
static inline bool pl_set_door_ok(const plines *set)
{
    return set->num >= 0 && set->num <= set->n_alloc && (set->n_alloc <= 0 || TOV_PTR_OK(set->pline));
}

/* Pointer check with the call's own text, then the door check. */
#define PL_CHECK_PLINE(pl, text)                           \
    do {                                                   \
        TOV_CHECK(TOV_PTR_OK(pl), text, PL_ERR);           \
        TOV_CHECK(pl_door_ok(pl), PL_DOOR_TEXT, PL_ERR);   \
    } while (0)
#define PL_CHECK_SET(set, text)                              \
    do {                                                     \
        TOV_CHECK(TOV_PTR_OK(set), text, PL_ERR);            \
        TOV_CHECK(pl_set_door_ok(set), PL_SET_DOOR_TEXT, PL_ERR); \
    } while (0)

static inline bool pl_is_edge(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG || MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE;
}

/* The box test of coinciding points (inclusive), in 64 bits. */
static inline bool pl_coincide(const point *a, const point *b)
{
    const long long dx = (long long)a->x - b->x, dy = (long long)a->y - b->y;
    return dx >= -EXACT_COINCIDENCE && dx <= EXACT_COINCIDENCE && dy >= -EXACT_COINCIDENCE &&
           dy <= EXACT_COINCIDENCE;
}
/* The strict short-edge test of the append and the prepend. */
static inline bool pl_short(const point *a, const point *b)
{
    const long long dx = (long long)a->x - b->x, dy = (long long)a->y - b->y;
    return dx > -EXACT_COINCIDENCE && dx < EXACT_COINCIDENCE && dy > -EXACT_COINCIDENCE && dy < EXACT_COINCIDENCE;
}
static inline bool pl_same(const point *a, const point *b) { return a->x == b->x && a->y == b->y; }

static inline double pl_ddist(const point *a, const point *b)
{
    return hypot((double)a->x - b->x, (double)a->y - b->y);
}
/* Rounded distance: (int)(d + 0.5), held to INT_MAX. */
static inline int pl_rdist(const point *a, const point *b)
{
    const double d = pl_ddist(a, b) + 0.5;
    return d >= (double)INT_MAX ? INT_MAX : (int)d;
}
/* pl_rdist(a, b) <= tol, exactly and without a square root: the rounded
 * distance is at most tol when d < tol + 1/2, that is 4 d^2 < (2 tol + 1)^2
 * (d is never a half-integer, its square being whole). */
static inline bool pl_rdist_within(const point *a, const point *b, int tol)
{
    if (tol < 0)
        return false;
    if (tol == INT_MAX)
        return true; /* the rounded distance is held to INT_MAX */
    const __int128 dx = (long long)a->x - b->x, dy = (long long)a->y - b->y;
    const __int128 lim = 2 * (__int128)tol + 1;
    return 4 * (dx * dx + dy * dy) < lim * lim;
}
/* Integer midpoint (sum halved toward zero), in 64 bits. */
static inline point pl_mid(const point *a, const point *b)
{
    point m;
    m.x = (int)(((long long)a->x + b->x) / 2);
    m.y = (int)(((long long)a->y + b->y) / 2);
    return m;
}

static inline point *pl_ps(mat_cont_struc *e) { return &e->e.seg.ps; }
static inline point *pl_pe(mat_cont_struc *e) { return &e->e.seg.pe; }
static inline const point *pl_cps(const mat_cont_struc *e) { return &e->e.seg.ps; }
static inline const point *pl_cpe(const mat_cont_struc *e) { return &e->e.seg.pe; }

static inline int pl_id_at(const pline *pl, int i) { return i < pl->id_num ? pl->ids[i] : -1; }

/* Ends exchanged; a CURVE's sense flipped. */
void mat_pline_turn_edge(mat_cont_struc *e);
/* Moves the start (at_start) or the end of the edge to pt; a CURVE whose
 * end moved gets its centre recomputed between its ends. */
int mat_pline_move_end(mat_cont_struc *e, const point *pt, int at_start);
/* When num + 1 reaches the capacity of the edge array (edges) or of the id
 * array (ids), that array grows by twice its capacity held to
 * 100..1,000,000 (new ids -1).  274001 on a failed growth. */
int mat_pline_room_for_one(pline *pl, bool edges, bool ids);
/* Room for `edges` edges and `ids` ids: each array grows by the larger of
 * (needed + 10) and twice its capacity (at most 1,000,000).  274001 on a
 * failed growth (the pline as it was). */
int mat_pline_reserve(pline *pl, int edges, int ids);

/* Test hook: the straight join prolongation for a tolerance. */
static inline int pl_prolong_length(int join_tol)
{
    const long long l = 2LL * (join_tol < 0 ? 0 : join_tol);
    return l > INT_MAX ? INT_MAX : (int)l;
}

/* Appends one operand per shape of `edges` (may be null) with op 1 or 3,
 * growing the array by twice its size held to 1,000..1,000,000; CONT
 * payloads are duplicated for the engine.  274001 for another op or a
 * failed growth. */
int mat_pline_add_thick_ops(cont_op **cont_op_p, int *c_cop_id_p, int *cop_n_alloc_p, const mat_pline_th_edges *edges,
                            int op);

#endif
