/*
 * mat_tsp_int.h -- the drill-path module's internal records and steps,
 * shared by its source files and reached by the tests.
 *
 * Every function returns 0 or 273001 (with the INTERNAL record of the
 * failed check); a failing callee's status is traced and returned
 * unchanged.  Point arrays and route arrays are blocks of the memory
 * service.  A route's entries are positions in a point array unless said
 * otherwise.
 *
 * Module state is per thread: the metric flag, the reverse toggle and the
 * schedule entry below, and the scratch storage of the improvement steps.
 * The cell table of the curve is built once per process and read-only
 * afterwards.
 */
#ifndef MAT_TSP_INT_H
#define MAT_TSP_INT_H

#include <math.h>

#include "mat/plan/mat_tsp.h"
#include "tov/tov_sort.h"

/* Length of a route that nothing has measured yet: 2^62 - 2^32. */
#define MAT_TSP_SENTINEL 4611686014132420608.0
/* Units to the inch. */
#define MAT_TSP_UNITS_PER_INCH 10160000.0

/* ---- module state (per thread) ---- */

/* Nonzero: the improvement measures Euclidean distance; zero: the larger
 * axis difference.  Set by every curve set-up. */
extern thread_local unsigned char mat_tsp_metric_euclid;
/* When set, an improvement pass starts from the reversed route. */
extern thread_local unsigned char mat_tsp_reverse_toggle;
/* The candidate schedule entry of the current improvement pass. */
extern thread_local int mat_tsp_schedule_entry;
/* Moves accepted by the last improvement pass. */
extern thread_local int mat_tsp_last_pass_moves;
/* Consecutive improvement rounds at the last schedule entry that moved
 * nothing (reset by the loops that run the rounds). */
extern thread_local int mat_tsp_idle_passes;
/* Test switch: run every improvement round in full, even when the rounds
 * before show that it cannot move anything. */
extern thread_local unsigned char mat_tsp_literal_passes;

/* ---- distances ---- */

/* One leg of a route length: sqrt(dx^2 + dy^2) + 0.5 on integer
 * differences taken in 64 bits. */
static inline double mat_tsp_leg(point a, point b)
{
    double dx = (double)((long long)b.x - a.x), dy = (double)((long long)b.y - a.y);
    return sqrt(dx * dx + dy * dy) + 0.5;
}

/* The improvement's distance under the module's metric flag. */
static inline double mat_tsp_dist(point a, point b)
{
    double dx = (double)((long long)b.x - a.x), dy = (double)((long long)b.y - a.y);
    if (mat_tsp_metric_euclid)
        return sqrt(dx * dx + dy * dy);
    dx = fabs(dx);
    dy = fabs(dy);
    return dx > dy ? dx : dy;
}

/* ---- route operations ---- */

/* Null array, num 0, both lengths -1.0. */
int mat_tsp_rout_init(rout *r);
/* Frees the array (when any) and initialises the record. */
int mat_tsp_rout_free(rout *r);
/* `to` becomes a copy of `from` with its own array. */
int mat_tsp_rout_copy(const rout *from, rout *to);
/* `out` = entries start..num-1 then 0..start-1 (a new array); the lengths
 * are copied. */
int mat_tsp_rout_rotate(const rout *r, int start, rout *out);
/* Reverses the entries in place. */
int mat_tsp_rout_reverse(rout *r);
/* Entries 0..n-1 (n > 0, "n>0"), length_act the open-path sum of legs
 * (without the closing leg, in units). */
int mat_tsp_rout_from_order(const tsp_points *points, int n, rout *r);
/* length_act = the closed-cycle length in inches over `points` (n of them;
 * num <= n). */
int mat_tsp_rout_length(rout *r, const tsp_points *points, int n);
/* Every point's index = -1, then for positions from..to of the route the
 * index of the point named there = the position. */
int mat_tsp_set_index(tsp_points *points, int n, const rout *r, int from, int to);
/* A new route from the points' index members: entry index = i (by_id 0) or
 * the point's id (by_id 1); points off the route (index -1) lower num.
 * With `reverse` the route is reversed and the points re-indexed. */
int mat_tsp_rout_from_index(tsp_points *points, int n, int by_id, int reverse, rout *r);
/* Point i gets id = i (or route entry i when a route is given) and
 * index = i. */
int mat_tsp_number_points(tsp_points *points, int n, const rout *r);
/* A new array of the n positions. */
int mat_tsp_points_to_pairs(const tsp_points *points, int n, point **pairs);
/* A new array in route order: entry i copies the point named by route
 * entry i, with id = that entry and index = i. */
int mat_tsp_points_subset(const rout *r, const tsp_points *points, int n, tsp_points **out);

/* Copies all nine slots and scales the points so that distances measure
 * travel time at the speed of the slower axis. */
int mat_tsp_scale_by_speed(space *out, int n, tsp_points *points, const space *in);
/* The same scaling for one point. */
void mat_tsp_scale_point(const space *s, point *p);

/* ---- point sets ---- */

/* Expansion classes of mat_tsp_expand_sets. */
enum {
    MAT_TSP_CLASS_NEGATIVE = 0,
    MAT_TSP_CLASS_FREE = 1,
    MAT_TSP_CLASS_GROUPS = 2,
    MAT_TSP_CLASS_CLUSTERS = 3,
    MAT_TSP_CLASS_GROUPS_CLUSTERS = 4,
    MAT_TSP_CLASS_RUNS = 5,
    MAT_TSP_CLASS_MARKED = 6,
    /* groups, clusters and host-marked codes: the last expansion when no
     * start and end points are in force, so that holes sharing a marked
     * code are drilled together instead of being dropped */
    MAT_TSP_CLASS_GROUPS_CLUSTERS_MARKED = 7
};

/* The three orderings (negative, zero, positive), total orders: equal keys
 * fall back to the id. */
int mat_tsp_cmp_set(const tsp_points *a, const tsp_points *b);
int mat_tsp_cmp_columns(const tsp_points *a, const tsp_points *b);
int mat_tsp_cmp_rows(const tsp_points *a, const tsp_points *b);
/* Band of a coordinate: (v + 50800) / 101600, truncated toward zero. */
int mat_tsp_band(int v);

/* Sorts the array by one of the orderings (0 set, 1 columns, 2 rows,
 * 3 curve code then id). */
int mat_tsp_sort_points(tsp_points *points, int n, int ordering);
/* Gives back the sort buffers the current thread keeps between sorts. */
void mat_tsp_sort_scratch_release(void);

/* Marks coincident clusters and evenly spaced runs among the free points;
 * reorders the array in place: the free points first, in the band order
 * of the detection, then the others.  *cluster_no is the next cluster number and
 * carries on from one call to the next so that every cluster of a call
 * sequence gets its own code. */
int mat_tsp_find_sets(int n, tsp_points *points, int along_y, int tol, int *cluster_no);
/* Sorts by set and returns a new array with one representative per set and
 * every free point (index = output position, id = sorted input position). */
int mat_tsp_collapse_sets(tsp_points *points, int n, tsp_points **out, int *out_n);
/* A route over the collapsed points becomes one over the full sorted array,
 * the sets of one class expanded into their members. */
int mat_tsp_expand_sets(int set_class, const rout *r, const tsp_points *cmp_points, int cmp_num,
                        const tsp_points *all_points, int all_num, rout *new_rout);

/* ---- space-filling curve ---- */

typedef struct w2norm {
    double scale_x, scale_y, sin_fi, cos_fi;
    int org_x, org_y;
} w2norm;

typedef struct sfc {
    struct w2norm w2norm;
    int depth; /* code bits, at most 31 */
} sfc;

typedef struct sfc_cell {
    int diag;                /* 0 or 1: the diagonal that splits the cell */
    unsigned short low_code; /* codes of the cell's two triangles */
    unsigned short upp_code;
} sfc_cell;

typedef struct sfc_table {
    int size;  /* side of the normalised square */
    int level; /* code bits of a cell, -1 before the table is built */
    int num;   /* cells per side */
    sfc_cell *index;
} sfc_table;

#define MAT_TSP_SFC_SIZE 512000
#define MAT_TSP_SFC_CELLS 32

/* The process-wide cell table, built at the first use. */
const sfc_table *mat_tsp_sfc_table(void);
/* Sets the metric flag, the transform for the box and the depth for the
 * resolution `value` (twice the tolerance). */
int mat_tsp_sfc_setup(const space *s, const limits *box, double value, sfc *out);
/* Fills a cell table of num x num cells over the square of side size. */
int mat_tsp_sfc_build(int size, int num, sfc_table *table);
/* Maps a world point into the normalised square. */
int mat_tsp_sfc_map(const sfc *s, point p, dpt *out);
/* The code of point (x, y) of the square of side s at level bits. */
int mat_tsp_square_code(int x, int y, int s, int level, unsigned int *code);
/* Refines a code of `ready` bits to `bits` bits for point (x, y) of a
 * triangle of side s whose square is split by diagonal `diag`. */
int mat_tsp_refine(unsigned int *code, int x, int y, int bits, int s, int ready, int diag);
/* The curve code of a world point. */
int mat_tsp_curve_code(const sfc *s, point p, unsigned int *code);
/* A new array of n points from pairs, with their codes; id = index = i. */
int mat_tsp_points_from_pairs(const point *pairs, int n, const sfc *s, tsp_points **out);
/* For every route position i the point named there gets index i and its
 * code; then the array is sorted by code. */
int mat_tsp_curve_order(const rout *r, tsp_points *points, int n, const sfc *s);
/* Sorts by code (unsigned), then id. */
int mat_tsp_sort_by_code(int n, tsp_points *points, const sfc *s);

/* ---- driver steps ---- */

/* The core solver on n pairs: curve order, then n_iter improvement
 * iterations.  Without points_out_p the result lists pair numbers; with it
 * positions in the sorted point array, which is handed over. */
int mat_tsp_solve(const space *s, const point *pairs, int num, const constr *c, int n_iter, rout *solution_p,
                  tsp_points **points_out_p);
/* One improvement iteration (pass i, mode 1) into *rout_p. */
int mat_tsp_improve_round(tsp_points *points, int n, const sfc *s, int i, rout *rout_p);

/* ---- interval chain ---- */

#define MAT_TSP_FORWARD 0

/* A range of positions of the base route, read forward (start to end) or
 * backward, and its neighbours in the tour. */
typedef struct tsp_inter {
    int start, end, len, dir, next, prev;
} tsp_inter;

/* A trial tour: a cyclic list of intervals (two cycles while `closed` is
 * 0).  `hint` is the interval found last, where searches start. */
typedef struct chain {
    unsigned char closed;
    int first_pos, last_pos, head, n_int, capacity;
    tsp_inter *inters;
    int hint;
} chain;

int mat_tsp_chain_init(chain *c, const rout *r);
int mat_tsp_chain_new_inter(chain *c, int *id);
int mat_tsp_chain_copy(const chain *from, chain *to);
int mat_tsp_chain_free(chain *c);
int mat_tsp_inter_contains(const tsp_inter *inter, int *ok, int pos);
int mat_tsp_chain_find(int pos, const chain *c, int hint, int *id);
/* Breaks the tour edge after pos (side 0) or before it (side 1); ok 0 when
 * it already lies between two intervals, else other = the position on the
 * far side of the broken edge. */
int mat_tsp_chain_split(chain *c, int pos, int side, int *ok, int *other);
/* Reconnects after an edge exchange (see the source for the three cases). */
int mat_tsp_chain_link(chain *c, int edge_start, int edge_end, int tour_start, int tour_end, int close);
int mat_tsp_chain_reaches(const chain *c, int from, int to, int *yes);
int mat_tsp_chain_reverse_all(chain *c, int id);
/* The tour from the interval of pos, as point numbers of the base route. */
int mat_tsp_chain_to_rout(rout *new_rout, const chain *c, int pos, const rout *base_rout);
/* Rewrites the base route in place (all but its longest stretch already in
 * place) and the moved points' index members. */
int mat_tsp_chain_apply(chain *c, tsp_points *points, int n, rout *help_rout, rout *r);

/* ---- improvement, crossing removal, fixed ends ---- */

/* The working chain of the improvement trials (per thread). */
chain *mat_tsp_work_chain(void);
int mat_tsp_next_step(const rout *base, tsp_points *points, int from, chain *ch, int n, double *value, int *next);
int mat_tsp_eval_candidate(const rout *base, tsp_points *points, int n, chain *ch, int from, int c, double x,
                           double *best, int *chosen);
/* The best exchange sequence from tour position t1: *k its depth (0 when
 * none improves), *gain its gain; the sequence is left in best_chain. */
int mat_tsp_best_chain(int t1, const rout *base, tsp_points *points, int n, chain *best_chain, int *k,
                       double *gain);
/* The four-point window pass (the first and last entries never move). */
int mat_tsp_swap_pass(const rout *r, tsp_points *points, rout *out);

/* The leg index of the crossing removal. */
typedef struct seg_index {
    int handle;   /* 2-D index, -1 when none */
    int capacity;
    int num;      /* legs entered */
    int *start;   /* first point of each leg */
    int *end;     /* second point */
} seg_index;

int mat_tsp_seg_index_build(int num, const rout *r, const tsp_points *points, seg_index *index);
int mat_tsp_seg_index_add(const rout *base_rout, const tsp_points *points, int start_id, seg_index *index, int num,
                          int end_id);
int mat_tsp_seg_index_free(seg_index *index);
/* The legs whose boxes meet the segment's box, ascending, in the thread's hit list. */
int mat_tsp_seg_index_find(const mat_seg *seg, seg_index *index, ind_list **hits, int *count);
/* One exchange try for the leg starting at position a; *gain <= 0 when
 * nothing changed. */
int mat_tsp_uncross_at(rout *R, tsp_points *points, int a, int n, seg_index *index, rout *help_rout, int *gain);
/* Sweeps made by the last crossing removal of this thread. */
extern thread_local int mat_tsp_uncross_sweeps_done;

int mat_tsp_path_between(const rout *r, tsp_points **points_p, int *num_p, int entry_id, int exit_id,
                         rout *new_rout);
int mat_tsp_run_end(const rout *T, int from, const tsp_points *points, int num, int exit_pos, int *last);
int mat_tsp_closest_inter(chain *c, int first_unchecked, const rout *T, const tsp_points *points, int num,
                          int entry, int exit, int *closest_id, int *dir);

/* An improvement pass: the base route from the points' index members
 * (reversed when the reverse toggle is set), a move tried from every point;
 * mode 1 any improving move, mode 0 only moves that keep both ends.  *r
 * receives the route with its closed-cycle length. */
int mat_tsp_improve_pass(int pass, tsp_points *points, int n, int mode, rout *r);
/* Removes crossing legs from r in place (treated as a path). */
int mat_tsp_uncross_pass(int n, tsp_points *points, rout *r);
/* Turns the tour into a path from the hole nearest start_pnt to the hole
 * nearest end_pnt; may shrink the point array. */
int mat_tsp_fix_ends(point start_pnt, point end_pnt, rout *r, tsp_points **points_p, int *num_p);
/* The finishing passes into *out (a new route). */
int mat_tsp_final_passes(const rout *r, tsp_points *points, int n, int fixed, rout *out);

#endif
