/*
 * mat_tsp.h -- drill-path ordering: a short machine path through the holes
 * of a drill program.
 *
 * The host hands over its holes with optional set codes, the machine's axis
 * speeds and optionally a required start and end point; it gets back a route
 * that lists the holes in drilling order.  Coincident holes are drilled one
 * after the other, rows of evenly spaced holes are drilled as units, and
 * holes that the host put into one group are drilled together.  The
 * optimised order replaces the given order only when it is shorter.
 *
 * Coordinates are the kernel's integer units (10,160,000 to the inch).
 *
 * Statuses: 0 success (also when the host's progress callback asks for a
 * stop: the improvement ends early and the best order found is returned);
 * 273001 for every failure (a failed argument or internal check, or
 * exhausted memory), with the INTERNAL record of the failed check.
 */
#ifndef MAT_TSP_H
#define MAT_TSP_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_TSP_ERR 273001

/* Set codes, by range. */
#define MAT_TSP_SET_FREE 0              /* a free hole */
#define MAT_TSP_SET_GROUP_MAX 999999    /* 1..999999: the host's groups */
#define MAT_TSP_SET_CLUSTER 1000000     /* coincident holes found here */
#define MAT_TSP_SET_RUN_Y 2000000       /* evenly spaced run along y */
#define MAT_TSP_SET_RUN_X 3000000       /* evenly spaced run along x */
#define MAT_TSP_SET_MARKED 4000000      /* and above: marked by the host */

/* One hole.  On input only `set` and `p` are read. */
typedef struct tsp_points {
    int id;            /* the hole's number */
    int set;           /* set code (see above) */
    int index;         /* position on the current route, -1 when off it */
    point p;           /* the hole's position */
    unsigned int code; /* space-filling-curve code */
} tsp_points;

/* The machine's motion record: nine int slots, of which three are read. */
typedef struct space {
    unsigned char euclid; /* nonzero: distance sqrt(dx^2 + dy^2); zero: max(|dx|, |dy|) */
    unsigned char euclid_pad[3];
    int unused_2_5[4];
    int v_max_x;          /* speed of the x axis */
    int unused_7;
    int v_max_y;          /* speed of the y axis */
    int unused_9;
} space;

/* Constraints.  The start and end points are in force only when none of
 * their four coordinates is +-2147483647. */
typedef struct constr {
    point start_pnt; /* required start point */
    point end_pnt;   /* required end point */
    int unused;
    int tol;         /* coincidence tolerance in units */
} constr;

/* A route: `num` point numbers in drilling order. */
typedef struct rout {
    int num;
    double length_act; /* closed-cycle length in inches, -1.0 when unset */
    double length_alt; /* -1.0 */
    int *rout;
} rout;

/*
 * Orders `num_in` holes into a short drilling path.
 *
 *   space_in           axis speeds and metric (copied, not changed)
 *   points_in          the holes (not changed)
 *   constr             coincidence tolerance and the optional start and end
 *   n_iter             improvement iterations; negative means 200
 *   min_improve_ratio  relative gain per iteration below which it counts as
 *                      a stall (four stalls in a row end the improvement);
 *                      negative means 0
 *   solution_p         receives the route: a new array of `num` indices into
 *                      points_in (release with tov__mem_free) and its
 *                      closed-cycle length in inches.  Whatever the record
 *                      held before is neither read nor freed.
 *
 * Every hole appears exactly once, except that with the start and end
 * points in force the holes whose set code is 4000000 or above leave the
 * path (`num` is then below num_in).  A negative set code counts as 0.
 *
 * 273001: a bad pointer, num_in <= 0, a zero or negative axis speed (for
 * any count: these are the argument checks, and they leave *solution_p
 * alone), a tolerance too small for the board (0 included, once four or
 * more holes remain after grouping), or exhausted memory.  After a failure
 * that comes after the argument checks, *solution_p holds the given order
 * (an array to release) or, when it failed before that order was made, a
 * null array.
 */
TOV_API int mat__tsp(const space *space_in, const tsp_points *points_in, int num_in, const constr *constr,
                     int n_iter, double min_improve_ratio, rout *solution_p);

TOV_END_DECLS

#ifdef __cplusplus
#include <stddef.h>
static_assert(sizeof(tsp_points) == 24, "tsp_points is six ints");
static_assert(offsetof(tsp_points, p) == 12 && offsetof(tsp_points, code) == 20, "tsp_points layout");
static_assert(sizeof(space) == 9 * sizeof(int), "space is nine int slots");
static_assert(offsetof(space, v_max_x) == 5 * sizeof(int) && offsetof(space, v_max_y) == 7 * sizeof(int),
              "space speed slots");
static_assert(sizeof(constr) == 6 * sizeof(int) && offsetof(constr, tol) == 5 * sizeof(int), "constr layout");
static_assert(offsetof(rout, length_act) == sizeof(double) && offsetof(rout, rout) == 3 * sizeof(double),
              "rout layout (the array pointer widens)");
#endif

#endif
