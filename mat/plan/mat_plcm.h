/*
 * mat_plcm.h -- component placement check and point-set registration.
 *
 * Point-set registration: mat__plcm_reg decides whether a register set of
 * points lands on a reference set under one placement transform (a quarter
 * turn, an optional mirror and a shift), given the share of register points
 * that must land and the tolerance of a landing.  It is independent of the
 * placement check's workspace.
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
