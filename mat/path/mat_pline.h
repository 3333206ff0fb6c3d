/*
 * mat_pline.h -- polylines: chains of SEG and CURVE edge records with one id
 * per edge, sets of them, the joints made when edges are appended, closing,
 * the relations between the edges of plines, and editing and splitting.
 *
 * Records
 *   A `pline` owns its two arrays (edges and ids); a `plines` set owns the
 *   arrays of the plines it holds by value.  A pline handed to a set
 *   (mat_pline_set_add) belongs to the set from then on.  Every function
 *   refuses, with one INTERNAL record and 274001, a pline or set whose counts
 *   lie outside 0..capacity or whose array is missing while its capacity is
 *   positive.
 *
 * Points coincide when they differ by at most MAT_PLINE_EXACT_COINCIDENCE
 * (10 units) in x and in y.  Distances are rounded as (int)(d + 0.5), held
 * to INT_MAX; recomputed coordinates (joints, arc centres) are rounded half
 * away from zero.
 *
 * Statuses: 0; 274001 a failed check (an INTERNAL record with its text), also
 * a failed growth of a pline's arrays or of a relation or index array;
 * 274002 a failed growth of a set's array; 274003 stopped by the host.  The
 * joint of two edges of an unsupported pair of kinds gives 16001.  Statuses
 * of callees are traced and passed on unchanged.
 *
 * Threads: the join tolerance and the work lists are per thread.  The
 * relation search uses the process-wide 2-D box index and the edge trim of
 * the offset module, which resets that module's process-wide tolerance, so
 * the relation, cut and split functions run on the host's thread only.
 */
#ifndef MAT_PLINE_H
#define MAT_PLINE_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"
#include "tov/tov_sort.h"

TOV_BEGIN_DECLS

#define MAT_PLINE_ERR_CHECK 274001
#define MAT_PLINE_ERR_MEM 274002
#define MAT_PLINE_ERR_STOP 274003

/* Two points coincide when they differ by at most this in x and in y. */
#define MAT_PLINE_EXACT_COINCIDENCE 10
/* Closing tolerance that a tolerance of 0 stands for. */
#define MAT_PLINE_CLOSE_TOL_DEFAULT 40
/* Farthest an arc joint moves from the middle of the gap. */
#define MAT_PLINE_ARC_JOINT_REACH 1016
/* A shared end and another meeting point closer than this count as one. */
#define MAT_PLINE_SHARED_END_REACH 2500

typedef struct pline {
    int id_num;          /* ids in use (equal to num after every append) */
    int id_alloc;        /* capacity of ids */
    int *ids;            /* id of each edge; -1 for none and beyond num */
    int num;             /* edges */
    int n_alloc;         /* capacity of edge */
    int link1, link2;    /* carried for the chaining; -1 after init */
    unsigned char closed;      /* the last point was brought onto the first */
    unsigned char finished;    /* needs no further splitting */
    unsigned char converted;   /* turned into a polygon */
    unsigned char split_piece; /* one of several pieces of a split */
    mat_cont_struc *edge;      /* num SEG / CURVE records in chain order */
    int state;                 /* carried, not read */
} pline;

typedef struct plines {
    struct pline *pline; /* held by value */
    int num;
    int n_alloc;
} plines;

/* One reference to an edge (or an end) of a pline of a set. */
typedef struct p_ref {
    int p; /* pline number in the set */
    int n; /* edge number in that pline */
} p_ref;

/* Edge ind1 meets edge ind2 (the same p: inside one pline). */
typedef struct pline_rel {
    p_ref ind1, ind2;
} pline_rel;

/* A list of relations; zeroed when empty. */
typedef struct pline_int {
    pline_rel *ip;
    int num;
    int n_alloc;
} pline_int;

/* References over a 2-D box index (ind_id) whose object numbers are
 * positions in ind. */
typedef struct p_index {
    p_ref *ind;
    int num;
    int n_alloc;
    int ind_id;
} p_index;

/* How two edges meet: cls 0 not at all, 1 without a shared end, 2 at a
 * shared end; second 1 when a second point is reported besides the first,
 * 2 when the two edges share both ends. */
typedef struct pline_meet {
    int cls;
    int second;
} pline_meet;

/* ======================================================================
 * Records, appending and closing one pline
 * ====================================================================== */

/* An empty pline: every field 0, the two links -1.  Frees nothing. */
int mat__pline_init(pline *pline);
/* An empty set (no array). */
int mat_pline_set_init(plines *pset);
/* Frees both arrays (where held) and zeroes the whole record. */
int mat_pline_free(pline *pline);
/* mat_pline_free on every pline in order (the first failure is returned at
 * once, the rest left as it is), then frees the set's array and empties
 * the set. */
TOV_API int mat__pline_free_set(plines *pset);

/*
 * Appends a copy of *new_cont (SEG or CURVE) with its id.  An edge whose
 * ends differ by less than 10 in x and in y is not stored (a CURVE is, as
 * the first edge of an empty pline: a full circle).  Otherwise the edge is
 * turned to start at the end nearer the chain's end, both that end and the
 * chain's end move onto their joint (mat_pline_edge_junction; arcs are
 * re-centred), a last edge that became a point is dropped, and a new edge
 * that became a point is not stored.  A failed growth gives 274001 with
 * the pline as it was.
 */
int mat_pline_append_edge(pline *pline, const mat_cont_struc *new_cont, int id);
/* mat_pline_append_edge for other modules. */
int mat__pline_add_edge(pline *pline, const mat_cont_struc *new_cont, int id);
/* Appends; *added_p = whether the edge was stored. */
int mat_pline_try_append(pline *pline, const mat_cont_struc *new_cont, int id, int *added_p);
/*
 * Closes one pline: *ok_p = 1 when its ends were brought together.  With
 * gap = rounded distance from the last point to the first: mode 1 and
 * gap >= tol appends a closing SEG (id -1) and sets the closed flag, *ok_p
 * staying 0; another mode and gap >= tol changes nothing.  Below tol: a
 * single SEG is never closed, a single arc is closed when its ends are
 * equal or, sweeping more than 3 pi / 2, made a full circle; two arcs on one
 * circle of opposite senses are left; otherwise the ends meet at their
 * joint.  The closed flag is not tested.
 */
int mat_pline_close_one(pline *pline, int tol, int close_mode, int *ok_p);

/* ======================================================================
 * Closing sets and joints
 * ====================================================================== */

/*
 * Closes every open pline of the set whose gap is below tolerance
 * (0..0x3fffffff, 0 standing for 40), or every open pline when close_all
 * is set.  A tolerance out of range or a bad set: 274001, the set
 * untouched.  The first failing pline's status is returned, the plines
 * before it staying closed.
 */
TOV_API int mat__pline_close_set(plines *plines, int close_all, int tolerance);
/*
 * close_mode 0: mat__pline_close_set(plines, 0, tolerance).  close_mode 1:
 * every open pline is closed with mat_pline_close_one in its mode 1 and the
 * tolerance as given (a closing SEG where the gap is not below it).  Other
 * modes: 274001.
 */
TOV_API int mat__pline_close_set_by_mode(plines *plines, int close_mode, int tolerance);

/*
 * *pt = where edge prv (ending) and edge next (starting) meet: the integer
 * midpoint M of the gap when its two points coincide; for two segments the
 * crossing of their lines when it lies within their prolongation by twice
 * the join tolerance (prv beyond its end, next before its start), else M;
 * for an arc, the meeting point of the carriers nearest M when it lies
 * within 1016 units of M and nearer than half the gap, else M.  A pair
 * other than SEG/CURVE records gives 16001.
 */
int mat_pline_edge_junction(const mat_cont_struc *next, const mat_cont_struc *prv, point *pt);
/*
 * After a joint: when the pline's last edge is a SEG whose ends coincide
 * it is removed, or restored from saved_last when the new edge is such a
 * SEG too; *skip_p = whether the new edge is such a SEG (then not stored).
 */
int mat_pline_drop_degenerate(const mat_cont_struc *new_edge, pline *pline, const mat_cont_struc *saved_last,
                              int *skip_p);

/* The join tolerance of this thread (1 until set): the joints prolong
 * straight edges by twice it.  Set by the chaining and join operations;
 * a negative value is taken as 0. */
void mat_pline_set_join_tolerance(int tol);
int mat_pline_join_tolerance(void);

/* ======================================================================
 * Relations between edges
 * ====================================================================== */

/* Frees the relations and zeroes the record. */
int mat_pline_int_free(pline_int *pint);
/* Appends a copy of *rel. */
int mat_pline_int_add(pline_int *int_ind, const pline_rel *rel);
/* Sorts by ind1.p, ind1.n, ind2.p, ind2.n ascending. */
int mat_pline_int_sort(pline_int *pline_int);
/* The order of mat_pline_int_sort (qsort form). */
int mat_pline_rel_compare(const void *a, const void *b);

/* Frees the references, deletes the box index (its status returned) and
 * zeroes the record. */
int mat_pline_index_free(p_index *ind);
/* Enters point p with the square of half side tol + 1 (tol > 0) into box
 * index ind_id (> 0) as object id (>= 0). */
int mat_pline_index_add_point(const point *p, int tol, int ind_id, int id);
/* Appends {pl_num, edge_num} to p_index and enters the edge's box, widened
 * by 1, under its position. */
int mat_pline_index_add_edge(const mat_cont_struc *edge, int pl_num, int edge_num, p_index *p_index);
/*
 * *p_index_p = the index of the end-zone edges of the set's open plines
 * (of every pline with all set): from each end, edges are taken while the
 * point they reach lies within `tolerance` (>= 0) of that end;
 * 0x7fffffff takes every edge.  An empty set builds nothing (ind_id 0).
 * A pline without edges among them: 274001.
 */
int mat_pline_edge_index_build(const plines *plines, int tolerance, int all, p_index *p_index_p);
/* `list` (a constructed ind_list) = the positions in p_index of the edges
 * that really meet `edge` (entry own_entry excluded; edges of one pline
 * that follow each other and meet only at their common vertex excluded),
 * in ascending order. */
int mat_pline_edge_hits(const mat_cont_struc *edge, int own_entry, const plines *plines, const p_index *p_index,
                        ind_list *list);
/* Appends to pline_int, sorted, every meeting pair of end-zone edges of the
 * set's open plines, once from each side. */
int mat_pline_find_intersections(const plines *plines, int tolerance, pline_int *pline_int);
/*
 * The meeting points of two edge records (SEG or CURVE) into the caller's
 * constructed list `ip` (at most two points) with their class in *meet.
 * Edges sharing both ends give those ends (start of edge1 first).  Edges
 * sharing one end S give S, then the other meeting point P when it lies
 * 2500 units or more from S (the farther of two).  Otherwise the first two
 * meeting points.  The edge records are never changed.
 */
int mat_pline_edge_intersect(const mat_cont_struc *edge1, const mat_cont_struc *edge2, ip *ip, pline_meet *meet);
/* mat_pline_edge_intersect(edge1, edge2), then two points of two segments
 * become their midpoint, two points on two arcs of one circle the point of
 * edge1 halfway between them, and two points left are ordered farther from
 * edge1's start first. */
int mat_pline_edge_intersect_ordered(ip *ip, const mat_cont_struc *edge2, const mat_cont_struc *edge1);
/* *dist_p = length of the edge (0 when its ends coincide). */
int mat_pline_edge_length(const mat_cont_struc *edge, double *dist_p);

/* ======================================================================
 * Editing and splitting
 * ====================================================================== */

/* Moves the pline record into the set (first shrinking its arrays to its
 * edge count when more than 100 slots are spare).  274002 when the set
 * cannot grow (the caller keeps the pline). */
int mat_pline_set_add(pline *pline, plines *plines);
/* Removes the plines without edges, keeping the order of the others. */
int mat_pline_set_compact(plines *plines);
/* *dst = a new copy of src (edges, ids, links, closed and finished). */
int mat_pline_copy(const pline *src, pline *dst);
/* Reverses the chain in place (edges turned, arc senses flipped). */
int mat_pline_reverse(pline *pline);
/* Appends p2 to p1; p1's last point must coincide with p2's first, and both
 * move to their midpoint. */
int mat_pline_append_pline(pline *p1, pline *p2);
/* Joins p2 to p1 where their ends coincide (start of p1 with end of p2,
 * end of p1 with start of p2, end with end, start with start, tested in
 * that order); p1 holds the result, p2 stays the caller's. */
int mat_pline_merge(pline *p1, pline *p2);
/* Puts one edge (turned to end at the first point) in front of the chain. */
int mat_pline_prepend_edge(const mat_cont_struc *new_cont, pline *pline, int id);
/* *new_edge = edge with its start (at_start) or end moved to the
 * projection of pt on it. */
int mat_pline_trim_edge_at(mat_cont_struc *new_edge, const mat_cont_struc *edge, const point *pt, int at_start);
/* *pl_out_p = a new pline holding the part of pl after (after 1) or before
 * the projection of pt (null: the start of edge v) on edge v. */
int mat_pline_cut(const point *pt, const pline *pl, int after, int v, pline *pl_out_p);
/* Cuts pline at the crossing X of its edges min_v_num and max_v_num into
 * *p1, the chain without the loop (finished set), and *p2, the loop from X
 * to X.  The input pline is not changed. */
int mat_pline_cut_loop(int min_v_num, const pline *pline, int max_v_num, struct pline *p1, struct pline *p2);
/* One split of the first unfinished pline of the set at its first crossing
 * (relations into work); *remaining_p = plines left to examine. */
int mat_pline_split_once(plines *plines, int min_len, pline_int *work, int *remaining_p);
/*
 * *plines (initialised here) = the pieces of pline split at its
 * self-crossings: the first crossing along the chain is cut out as a loop,
 * and every loop is examined in its turn.  The set takes over the pline's
 * storage, also on failure (everything is then freed).  pline_int_in, when
 * given, holds the relations to use.
 */
int mat__pline_split_self_inter(pline *pline, int min_len, const pline_int *pline_int_in, plines *plines);
/* Splits pline and adds its pieces to plines (split_piece set when there
 * are several). */
int mat_pline_split_into_set(plines *plines, pline *pline, int min_len);

/* ======================================================================
 * Chaining loose edges into polylines
 *
 * The chaining works on an edge set: one SEG or CURVE record per input
 * shape with its flags and ids, and an index of the edges' end points.
 * Positions below are positions of the working sequence (the caller's
 * shapes, or their cleaned copy); the chains store them as edge ids.
 * Scratch lists and the look-ahead count are per thread, but the driver
 * reports through the process-wide progress frames and reads the
 * process-wide configuration: it runs on the host's thread only.
 *
 * Clean-up before the edge set: a SEG or LINE whose ends coincide is
 * dropped, a SEG directly followed by its reverse is dropped with it, and
 * full circles (CURVE or ARC) move to the end; the pipeline then runs on a
 * copy.  Passes: the exact pass in input order (only its closed chains are
 * kept), doubled edges marked, optional stretch joining, a greedy pass with
 * the caller's tolerance (open single edges given back), open chains
 * extended through the doubled edges, a last greedy pass with at least 40.
 * The look-ahead among several exact candidates is budgeted at 100
 * evaluations per call; beyond it the longest candidate is taken.
 * ====================================================================== */

/* One end of an edge as it was when the index was built. */
typedef struct pline_end_elm {
    int id;              /* edge position in the edge set */
    unsigned char start; /* 1 the edge's start, 0 its end */
    int x, y;
} pline_end_elm;

/* The end points of the unused edges over a 2-D box index whose object
 * numbers are positions in elm. */
typedef struct pline_end_index {
    int ind_id;          /* 0 when none */
    int num;             /* elements: twice the indexed edges */
    int tolerance;       /* half-size of each point's box */
    pline_end_elm *elm;
} pline_end_index;

typedef struct edge_set {
    int num;
    unsigned char *used;       /* chained or dropped */
    unsigned char *overlapped; /* doubles another edge or merged into a run */
    int *f_id;                 /* caller's id (-1 none); in a set of doubles
                                * the position in the source set */
    int *orig_id;              /* position in the working sequence */
    mat_cont_struc *edge;      /* SEG or CURVE */
    pline_end_index index;
} edge_set;

/*
 * *plines (initialised empty before anything else) = the chains of the n_in_set shapes of s_arr (SEG, LINE, CURVE, ARC; a stroke
 * counts by its centre line).  Every edge of a chain carries its position
 * in the working sequence as id.  tolerance 0..0x3fffffff: the greedy
 * joining distance (0: exact meetings only in the first greedy pass).
 * With dupl_flag, *dupl_p (overwritten, not released: pass an unconstructed
 * or empty list) is constructed and lists the zero-length, doubled and
 * merged positions; the caller destructs it.  split_flag splits each chain
 * at its self-crossings.  `reserved` is not read.
 * The set is valid (possibly empty) on every return, n_in_set <= 0 giving
 * 0 and an empty set; the caller frees it with mat__pline_free_set.
 * With the configuration key "cut_use_join_stretch" registered as yes, the
 * shapes of s_arr may be rewritten in place (merged collinear stretches).
 * Statuses: 274001 check (a bad pointer, a tolerance out of range, a
 * shape of another type), 274002 memory, 274003 stopped by the host.
 */
TOV_API int mat__pline_edges2plines_c(shape *s_arr, int *s_arr_f_ind, int n_in_set, int tolerance, int dupl_flag,
                                      int reserved, int split_flag, plines *plines, ind_list *dupl_p);
/* mat__pline_edges2plines_c with dupl_flag = (dupl_p valid), split_flag 0. */
TOV_API int mat__pline_edges2plines(shape *s_arr, int *s_arr_f_ind, int n_in_set, int tolerance, plines *plines,
                                    ind_list *dupl_p);
/* The pipeline on the working sequence; tolerance gives the index
 * tolerance, chain_tolerance the joining distances.  changed_p (may be
 * null): positions rewritten by the stretch joining. */
int mat_pline_chain_edges(plines *plines, shape *s_arr, int *s_arr_f_ind, int n_in_set, int tolerance,
                          int chain_tolerance, int dupl_flag, int split_flag, ind_list *dupl_p, ind_list *changed_p);
/* on: opens the look-ahead count of one call; off: closes it and releases
 * this thread's scratch lists. */
void mat_pline_count_scope(int on);
/* Counts one look-ahead evaluation: 1 when the count now exceeds 100. */
int mat_pline_count_exceeded(void);
/* Gives the edges of every open pline (of the open one-edge plines) back
 * to the pool and frees those plines, which stay in the set empty. */
int mat_pline_release_open(plines *plines, edge_set *edge_set);
int mat_pline_release_single(plines *plines, edge_set *edge_set);

/* Fills the edge set from the shapes (zero-length SEGs marked used and,
 * when dupl_p is given, listed in a list constructed here); advances the
 * frame `steps` times; 274003 when the host stops (the set empty). */
int mat_pline_edge_set_build(edge_set *edge_set, const shape *s_arr, const int *s_arr_f_ind, int n_in_set, int steps,
                             const char *frame, ind_list *dupl_p);
int mat_pline_edge_set_free(edge_set *edge_set);
/* The end-point index of the unused edges, each point in a box of tol. */
int mat_pline_edge_set_index(const mat_cont_struc *edge, const unsigned char *used, int num_edges, int tol,
                             pline_end_index *index);
int mat_pline_edge_set_index_free(pline_end_index *index);
/* *id_p = the first unused edge from *id_p on that is no zero-length SEG,
 * or -1. */
int mat_pline_next_seed(const edge_set *edge_set, int *id_p);
/* list = index elements whose edge has an end within radius of pt. */
int mat_pline_candidates_at(int radius, const edge_set *edge_set, const point *pt, ind_list *list);

/* Doubled edges marked used and overlapped (listed with flag). */
int mat_pline_mark_doubles(edge_set *edge_set, int flag, ind_list *list);
/* Sorts end points by x, y, edge, then start flag. */
int mat_pline_sort_end_points(pline_end_elm *eps, int count);

/* With "cut_use_join_stretch": the unused collinear segments and
 * co-circular arcs merged where they overlap or touch (the others marked
 * used and overlapped, listed with flag), every unused edge rebuilt from
 * its carrier and written back into s_arr; changed_p (may be null) gets
 * the rewritten positions. */
int mat_pline_join_stretches(edge_set *in_set, shape *s_arr, int flag, ind_list *doubles_p, ind_list *changed_p);

/* Chains of consecutive input edges that meet within 10 units. */
int mat_pline_chain_exact(edge_set *edge_set, int tol, int split_flag, plines *plines);
/* *go_back_flag_p = 1 when edge2, starting where edge1 ends, doubles back
 * along it. */
int mat_pline_goes_back(const mat_cont_struc *edge1, const mat_cont_struc *edge2, int *go_back_flag_p);

/* Greedy chaining from every seed (with progress) and its final form. */
int mat_pline_chain_greedy(int steps, edge_set *edge_set, const char *frame, int split_flag, int tol,
                           plines *plines);
int mat_pline_chain_greedy_final(edge_set *edge_set, int split_flag, int tol, plines *plines);
int mat_pline_grow_from_seed(int seed_id, edge_set *edge_set, int tol, pline *pline);
int mat_pline_extend(pline *pline, edge_set *edge_set, int tol);
int mat_pline_next_edge(edge_set *edge_set, int tol, const pline *pline, int extended, int *ci_p);
int mat_pline_input_successor(const pline *pline, const edge_set *edge_set, int *ci_p);
int mat_pline_choose_next(const pline *pline, edge_set *edge_set, const ind_list *ind_list, int tol, int *ci_p);
int mat_pline_input_neighbour(const pline *pline, const edge_set *edge_set, const ind_list *ind_list, int *ci_p);
int mat_pline_look_ahead(edge_set *edge_set, const pline *pline, const ind_list *ind_list, int tol, int *ci_p);
int mat_pline_longest_candidate(const pline *pline, const ind_list *ind_list, const edge_set *edge_set, int *ci_p);

/* An unused edge that overlaps the end of `edge` (the chain's last, id
 * key), trimmed to start at that end; *ci_p its position or -1. */
int mat_pline_overlap_search(const mat_cont_struc *edge, edge_set *edge_set, int key, int tol, int *ci_p);
int mat_pline_point_back_along(const mat_cont_struc *edge, int step, int i, point *current_point_p);
int mat_pline_overlap_candidate(edge_set *edge_set, const mat_cont_struc *edge, int key, int radius,
                                const ind_list *ind_list, int *ci_p);

/* Open chains extended through the doubled and unused edges. */
int mat_pline_chain_doubles(edge_set *edge_set, plines *plines, int tol, int split_flag);
int mat_pline_doubles_set_build(edge_set *over_edge_set, const edge_set *edge_set, int count);
int mat_pline_extend_open(edge_set *edge_set, plines *plines, int tol, int split_flag);

/* ======================================================================
 * From chains to contours: joining open chains, polygons of closed
 * plines, nesting polygons into contours
 * ====================================================================== */

/*
 * Turns the open chains of the set into closed outlines, in place: empty
 * plines are removed and plines whose ends meet (within 10 units) closed;
 * every short overshoot is cut back to the crossing where two chains (or
 * one chain with itself) meet near their ends, when both sides chose that
 * crossing; then open ends are connected to the nearest end of another
 * chain less than con_tol away (bridged by a SEG, id -1, where they do not
 * meet), a chain growing at its start first, then at its end; finally the
 * chains whose ends are less than con_tol apart are closed.  Joined chains
 * are appended at the end of the set and the emptied ones removed, so the
 * numbering changes.  flag nonzero stores every grown chain as its pieces
 * split at its self-crossings.  det_tol and rad_tol are only range-checked.
 * Progress frame "Chains to contours..." (6 steps).  The thread's join
 * tolerance keeps con_tol afterwards.
 * Statuses: 274001 a bad set, a tolerance outside 0..0x3fffffff, or
 * con_tol 0 with an open pline left for the connection; 274002 memory;
 * 274003 stopped by the host (the set as far as the steps went).
 */
TOV_API int mat__pline_join_set(plines *plines, int det_tol, int con_tol, int rad_tol, int flag);

/* The trimming step: *n_joined_p = 0; cuts the plines of the set at the
 * crossings of pline_int (sorted relations of end-zone edges) chosen from
 * both sides.  274002 when the work arrays cannot be allocated. */
int mat_pline_trim_overshoots(int *n_joined_p, plines *plines, const pline_int *pline_int, int con_tol);
/* The crossings chosen near the start (*first_p, *f_pt_p) and near the end
 * (*secnd_p, *s_pt_p) of open pline pline_id, whose relations start at
 * start_id; outputs untouched where none was chosen.  Relations to the
 * pline itself, when there are any, exclude all others. */
int mat_pline_find_end_crossings(int pline_id, int start_id, const plines *plines, const pline_int *pline_int,
                                 int con_tol, int *first_p, point *f_pt_p, int *secnd_p, point *s_pt_p);
/* The crossing on the lowest (first) or highest own edge number among the
 * group's relations to an allowed (any with single -1, else pline single),
 * valid and open partner: *int_id_p its relation (-1 none), *pt_p the
 * point. */
int mat_pline_end_crossing(int single, const plines *plines, int pline_id, const pline_int *pline_int,
                           int start_id, int con_tol, int first, int *int_id_p, point *pt_p);
/* On edge v_num (looked at from the start, or reversed from the end): the
 * crossing nearest along the edge and at most con_tol from its start, kept
 * when it lies within con_tol of the pline's first (last) point;
 * *ip_dsc_num_p = its relation or -1. */
int mat_pline_crossing_point(const plines *plines, const pline_int *pline_int, int pline_id, int v_num,
                             int start_id, int single, int first, int con_tol, point *pt_p, int *ip_dsc_num_p);
/* Cuts the start (first) or end of pline pl_id at its chosen crossing when
 * the partner chose a crossing with it too (a pline is its own partner). */
int mat_pline_trim_end(int pl_id, const int *first_int, const int *last_int, int first, plines *plines,
                       const pline_int *pline_int, const point *f_pts, const point *l_pts);
/* *partner_p = 1 when the crossing int_id of pl_id leads back: the
 * partner's start or end crossing names pl_id. */
int mat_pline_crossing_partner(int pl_id, int int_id, const int *first_int, const int *last_int,
                               const plines *plines, const pline_int *pline_int, int *partner_p);

/* The end index: {p, 0} at the first and {p, last edge} at the last point
 * of every open pline with edges, each a point box of half side tol + 1
 * (tol > 0, else 274001).  274002 without memory. */
int mat_pline_end_index_build(p_index *p_index, const plines *plines, int tol);
/* Appends to pline_conn {this end, hit} for every other end whose box
 * reaches the 65,536-unit cell of pt. */
int mat_pline_conn_add_end(const point *pt, int pl_num, int v_num, const p_index *p_index, pline_int *pline_conn);
/* *ref_p (new, caller frees with tov__mem_free; 2 entries per pline) = the
 * position of the candidate group of each pline's start and end in the
 * sorted pline_conn, -1 none; *n_ref_p = 2 * plines->num. */
int mat_pline_conn_build(pline_int *pline_conn, const plines *plines, int con_tol, int **ref_p, int *n_ref_p);
/* Grows a chain from every candidate group, then removes empty plines. */
int mat_pline_join_chains(const pline_int *pline_conn, plines *plines, const int *ref, int n_ref, int con_tol,
                          int flag);
/* Grows one chain from seed pline_num (its place emptied) and appends it
 * (or its pieces with flag) to the set. */
int mat_pline_grow_chain(int pline_num, plines *plines, const pline_int *pline_conn, const int *ref,
                         int org_pline_num, int n_ref, int con_tol, int flag);
/* One connection of the chain at the group *int_id_p, which becomes the
 * partner's group to go on with (or -1). */
int mat_pline_join_next(pline *pline, const pline_int *pline_conn, plines *plines, const int *ref, int n_ref,
                        int *int_id_p, int con_tol);
/* The nearest partner of the group (strictly nearer wins, distance below
 * con_tol): *cont_num_p its relation, *connection_type_p 3 A-C, 2 A-D,
 * 1 B-C, 0 B-D (A, B the chain's ends, C, D the partner's); -1 none. */
int mat_pline_conn_choose(int int_id, const pline *pline, const pline_int *pline_conn, const plines *plines,
                          int con_tol, int *cont_num_p, int *connection_type_p);
/* *cnt_p = the size of the group at int_id (at least 1). */
int mat_pline_conn_count(const pline_int *pline_conn, int int_id, const plines *plines, int org_pline_num,
                         int *cnt_p);

/*
 * One closed clockwise polygon per closed, not yet converted pline, in set
 * order: zero-length segments dropped, a pline that degenerates (no edge,
 * one point-like SEG, a polygon that does not close) skipped and left
 * unconverted, a counter-clockwise one reversed; the converted flag set
 * for every kept one.  *polys_p (null when none kept) and *pline_ids_p
 * (source positions) are new arrays of *num_polys_p entries; the caller
 * frees both with tov__mem_free (the id array may come back with count 0)
 * and every polygon with mat__poly_free.  The second and third arguments
 * are ignored.  The set's edges are not changed.
 * Statuses: 274001 a bad pointer or set; 274002 no memory for the arrays;
 * callee statuses (nothing returned, the marks kept).
 */
TOV_API int mat__pline_plines2polys(plines *plines, int ignored1, int ignored2, mat_cont_struc ***polys_p,
                                    int **pline_ids_p, int *num_polys_p);

/* Shapes joined to the contour of one polygon (the thick nesting). */
typedef struct mat_pline_th_edges {
    shape *shapes;
    int num;
} mat_pline_th_edges;

/*
 * One new contour per outermost polygon (nesting level 0), in polygon
 * order: the polygons inside it, found by box and exact inclusion
 * (mat__dist), go to the boolean engine by level, odd levels subtracted
 * (holes) and even ones added (islands), and the result is put into
 * hierarchy order; a polygon with nothing inside is duplicated.
 * outline_only builds every contour from its outer polygon alone.  With
 * c_lists, *c_lists receives one constructed ind_list per contour: the
 * inside polygons' numbers, then the outer one's (the caller destructs
 * each and frees the array).  The polygons are read, never changed (the
 * engine gets copies).  *conts_p (caller frees every contour with
 * mat__cont_free and the array with tov__mem_free) and *n_cont_p are null
 * and 0 for no polygons.  Progress frame "Order polygones into
 * contours..." (3 n steps).
 * Statuses: 274001 a bad pointer or no memory for a work array; 274003
 * stopped by the host (nothing returned); callee statuses.
 */
TOV_API int mat__pline_sort_polys(mat_cont_struc **polys, int n_polys, int outline_only,
                                  mat_cont_struc ***conts_p, int *n_cont_p, ind_list **c_lists);
/* mat__pline_sort_polys with th_edges (null, or one record per polygon):
 * each polygon's shapes join its contour with the polygon's operation (the
 * engine gets copies of CONT payloads). */
TOV_API int mat__pline_sort_thick_polys(mat_cont_struc **polys, const mat_pline_th_edges *th_edges, int n_polys,
                                        int outline_only, mat_cont_struc ***conts_p, int *n_cont_p,
                                        ind_list **c_lists);
/* *level_p = a new int array (caller frees with tov__mem_free): for each
 * polygon the number of polygons that contain it.  No polygons: 0 with
 * *level_p untouched.  Progress frame "Order polygones accoring to
 * inclusion...".  274001 a bad pointer (level_p too), 274003 stopped. */
TOV_API int mat__pline_sort_polys_levels(mat_cont_struc **polys, int n_polys, int **level_p);

/* Enters the box of the shape, widened by tol + 1 and shifted by 16 bits,
 * into box index ind_id as object id. */
int mat_pline_index_add_shape(const shape *s, int tol, int ind_id, int id);
/* The polygons inside polygon poly_id into int_list_set[poly_id] (a
 * constructed list), each of their levels raised by one. */
int mat_pline_inside_list(int poly_id, mat_cont_struc *const *poly_set, int n_poly, int ind_id,
                          ind_list *int_list_set, int *level);
/* The contour of outermost polygon cur_poly_num (see mat__pline_sort_polys). */
int mat_pline_poly_contour(mat_cont_struc *const *polys, int n_polys, int cur_poly_num, const ind_list *int_list,
                           const int *level, const mat_pline_th_edges *th_edges, int outline_only,
                           mat_cont_struc **cnt_p);

TOV_END_DECLS

#endif
