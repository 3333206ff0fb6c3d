/*
 * mat_vec_int.h -- the offset engine's internal records and steps.
 *
 * Growable edge arrays (sa), loop sets, the module tolerances and the edge
 * steps that the polygon offset builds on.  Statuses as in mat_vec.h:
 * 23001 a failed check (INTERNAL record), also exhausted memory in the
 * arrays; 23003 a prolongation leaving the coordinate range (no record).
 * The tolerances that a call sets for its own run are the calling
 * thread's: offsets on different threads do not meet.
 */
#ifndef MAT_VEC_INT_H
#define MAT_VEC_INT_H

#include <math.h>
#include <stdlib.h>

#include "mat/boolean/mat_vec.h"
#include "mat/mat_types.h"
#include "tov/tov_assert.h"

TOV_BEGIN_DECLS

#define SA_MAGIC 123456789

/* A growable array of SEG and CURVE records. */
typedef struct sa {
    int magic;   /* SA_MAGIC while valid, 0 after free */
    int num;     /* records in use */
    int n_alloc; /* capacity */
    mat_cont_struc *s;
} sa;

/* The loops kept by one offset call; the set owns its loops. */
typedef struct mat_vec_loops {
    int num;
    int n_alloc;
    sa *loops;
} mat_vec_loops;

/* Validity test of an sa and the check text naming the parameter. */
#define MAT_VEC_SA_OK(a) \
    (TOV_PTR_OK(a) && (a)->magic == SA_MAGIC && (a)->n_alloc > 0 && TOV_PTR_OK((a)->s))
#define MAT_VEC_SA_TEXT(n)                                                                          \
    "( ((unsigned int)(" n ") > 1000) && ((" n ")->magic == 123456789) && ((" n ")->n_alloc > 0) && " \
    "((unsigned int)((" n ")->s) > 1000) )"

/* ---- module state of the running call (this thread's) ----
 * Declared constinit, so that the engine reads them straight from the
 * thread's block, not through the wrapper call a thread_local that might
 * need dynamic initialisation takes at every use. */
extern thread_local constinit int mat_vec_tol;          /* length tolerance of the engine */
extern thread_local constinit int mat_vec_tol_base;     /* the tolerance as set from the distance */
extern thread_local constinit double mat_vec_corner_len; /* corner extension length L */
extern thread_local constinit char mat_vec_side_skip;   /* absorb tiny offset edges */
/* The process-wide tolerance: the value last set or reset on any thread. */
int mat_vec_tol_process(void);
/* Test hook (this thread): with on != 0 the corner joins, the fold cuts,
 * the loop rules and the drivers take their first-written forms, which
 * differ from the usual ones only near the feature size (corners put off
 * the true offset lines, material cut beyond the distance, loops outside
 * the input, failed grows); tests compare the two. */
void mat_vec_test_literal_rules(int on);
extern thread_local constinit int mat_vec_literal_rules;
static inline int mat_vec_literal_rules_on(void)
{
    return mat_vec_literal_rules;
}

/* ---- edge arrays ---- */

/* n_alloc zeroed records (n_alloc > 0), magic set, num 0. */
int mat_vec_sa_init(sa *sa, int n_alloc);
/* Resizes to n_alloc records; num is cut to n_alloc. */
int mat_vec_sa_realloc(sa *sa, int n_alloc);
/* Appends a copy of edge, growing by `step` when num >= n_alloc - 1; an
 * edge smaller than 10 units (the larger extent of a segment, the larger
 * axis distance from an arc's end to its centre) is not appended but moves
 * the end of the last record to its end, unless that record is an arc
 * whose centre the move would shift by more than 3 units. */
int mat_vec_sa_append(const mat_cont_struc *edge, sa *sa, int step);
/* The size by which mat_vec_sa_append counts an edge as tiny. */
static inline long long mat_vec_edge_size(const mat_cont_struc *e)
{
    long long dx, dy;
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
        dx = llabs((long long)e->e.curve.pe.x - e->e.curve.pc.x);
        dy = llabs((long long)e->e.curve.pe.y - e->e.curve.pc.y);
    } else {
        dx = llabs((long long)e->e.seg.pe.x - e->e.seg.ps.x);
        dy = llabs((long long)e->e.seg.pe.y - e->e.seg.ps.y);
    }
    return dx > dy ? dx : dy;
}
/* mat_vec_sa_append with its common case, a full-size edge into a valid
 * array with room, taken inline; any other case is the call itself. */
static inline int mat_vec_sa_push(const mat_cont_struc *edge, sa *sa, int step)
{
    if (TOV_PTR_OK(edge) && MAT_VEC_SA_OK(sa) && sa->num < sa->n_alloc - 1 && mat_vec_edge_size(edge) >= 10) {
        sa->s[sa->num++] = *edge;
        return 0;
    }
    return mat_vec_sa_append(edge, sa, step);
}
/* Whether the segment `edge`, following the segment `last` from its end,
 * ends more than a unit off last's line: merged into last, it would swing
 * last's end off the line by that much. */
bool mat_vec_merge_swings(const mat_cont_struc *last, const mat_cont_struc *edge);
/* The parameters t[0] <= t[1] (0 at segment e's start, 1 at its end) where
 * the line through e crosses the circle of radius r about v.  False when
 * the line misses or only touches the circle, or e is shorter than a unit. */
bool mat_vec_seg_line_circle(const mat_cont_struc *e, dpt v, double r, double t[2]);
/* Whether the segment `edge`, following `last` from its end, merged into
 * last would bend it by more than a unit: a segment `last` as
 * mat_vec_merge_swings says; an arc `last` whose middle would leave its
 * circle by that much once its end moves to edge's end and its centre is
 * fitted again (mat_vec_join.cpp). */
bool mat_vec_merge_bends(const mat_cont_struc *last, const mat_cont_struc *edge);
/* Whether e is a segment of at most a unit on each axis: a speck the
 * offset passes over (mat_vec_join.cpp). */
bool mat_vec_is_speck(const mat_cont_struc *e);
/* Removes records first..last inclusive. */
int mat_vec_sa_delete(sa *sa, int first, int last);
/* cut_p receives records first..last (it is emptied first); they leave sa.
 * A tiny record merges as an append merges it, unless it is a segment that
 * mat_vec_merge_bends keeps apart from the record before it. */
int mat_vec_sa_cut(sa *sa, int first, int last, struct sa *cut_p);
/* dest becomes a copy of src with a buffer of its own. */
int mat_vec_sa_copy(sa *dest, const sa *src);
/* Frees the buffer and zeroes the record. */
int mat_vec_sa_free(sa *sa);
/* Frees every loop of the set and the set's array; zeroes the set. */
int mat_vec_loops_free(mat_vec_loops *loop);

/* ---- edge steps ---- */

/* Lengthens the segment body beyond its end (at_end) or before its start
 * by `length`; 23003 when the moved point leaves the coordinate range. */
int mat_vec_prolong_seg(int length, char at_end, const mat_seg *seg, mat_seg *out);
/* Its arithmetic, inline for the corner joins: the moved end in *p; 0,
 * 23003 out of range, or 1 when the segment's length is outside
 * (1e-6, 2^31 - 1) (which mat_vec_prolong_seg refuses with a record). */
static inline int mat_vec_prolong_end(int length, char at_end, const mat_seg *seg, point *p)
{
    const double dx = (double)seg->pe.x - seg->ps.x, dy = (double)seg->pe.y - seg->ps.y;
    const double len = sqrt(dx * dx + dy * dy) + 0.5;
    if (!(len > 0.000001 && len < 0x7fffffff))
        return 1;
    const double ux = dx / len, uy = dy / len, reach = len + length;
    double x, y;
    if (at_end) {
        x = seg->ps.x + ux * reach;
        y = seg->ps.y + uy * reach;
    } else {
        x = seg->pe.x - ux * reach;
        y = seg->pe.y - uy * reach;
    }
    /* Half away from zero: floor(x + 0.5) for x >= 0 and ceil(x - 0.5)
     * below, which are the truncations of those sums.  Beyond 2^32 (or
     * NaN) it is out of range whatever the rounding. */
    if (!(fabs(x) < 4294967296.0) || !(fabs(y) < 4294967296.0))
        return MAT_VEC_ERR_RANGE;
    x = (double)(long long)(x >= 0 ? x + 0.5 : x - 0.5);
    y = (double)(long long)(y >= 0 ? y + 0.5 : y - 0.5);
    if (!(fabs(x) < 2147483647.0) || !(fabs(y) < 2147483647.0))
        return MAT_VEC_ERR_RANGE;
    p->x = (int)x;
    p->y = (int)y;
    return 0;
}
/* mat_round of a value below 2^31 - 1 in magnitude (not NaN), without its
 * floor and clamp: the truncation of v + 0.5 (of v - 0.5 below zero) is the
 * floor (the ceiling) that mat_round takes, and its clamp changes nothing
 * in that range. */
static inline int mat_vec_round_in(double v)
{
    return (int)(v >= 0 ? v + 0.5 : v - 0.5);
}
/* Whether hypot(dx, dy) + 0.5 <= tol (< tol when strict) for whole dx, dy.
 * Below 2^19 the sum of squares n is exact, and as a whole number it lies
 * at least 0.25 from (tol - 0.5)^2, which keeps sqrt(n) at least
 * 0.25 / (2 sqrt(n) + 1) from tol - 0.5: far beyond the rounding of hypot
 * and of the sum, so either test is n <= tol^2 - tol (false for tol < 1). */
static inline bool mat_vec_len_within_tol(long long dx, long long dy, int tol, bool strict)
{
    if (llabs(dx) < (1 << 19) && llabs(dy) < (1 << 19)) {
        const long long t = tol;
        return t >= 1 && dx * dx + dy * dy <= t * t - t;
    }
    const double h = hypot((double)dx, (double)dy) + 0.5;
    return strict ? h < tol : h <= tol;
}
/* ceil(hypot(dx, dy)) for whole dx, dy.  Below 2^24 on each axis the sum
 * of squares n is exact and sqrt rounds it correctly.  A square n = k^2
 * gives k exactly (any faithful root does); otherwise sqrt(n) lies at least
 * 1 / (2k + 2) > 2^-26 from each whole number beside it, while both roots
 * are within an ulp (at most 2^-28 below 2^24.5) of it: their ceilings
 * agree. */
static inline long long mat_vec_ceil_len(long long dx, long long dy)
{
    if (llabs(dx) < (1 << 24) && llabs(dy) < (1 << 24))
        return (long long)ceil(sqrt((double)(dx * dx + dy * dy)));
    return (long long)ceil(hypot((double)dx, (double)dy));
}
/* Moves the arc's centre between its ends and rounds it. */
int mat_vec_round_centre(mat_curve *curve);
/* A CURVE whose chord or radius (+ 0.5) is within the tolerance becomes a
 * SEG; another CURVE is re-centred; a SEG is left alone. */
int mat_vec_fix_arc(mat_cont_struc *edge);
/* *out = edge with its start (at_start) or end at `point`, then fixed; an
 * arc whose ends then still fit its centre keeps it (not in the literal
 * rules). */
int mat_vec_edge_set_end(const mat_cont_struc *edge, const point *point, char at_start, mat_cont_struc *out);
/* Whether `moved`, `edge` with an end moved and refitted, is an arc whose
 * centre lies more than 3 units off edge's: it has left the circle the arc
 * was offset onto (a small arc, an end moved off its circle). */
static inline bool mat_vec_centre_swung(const mat_cont_struc *edge, const mat_cont_struc *moved)
{
    if (MAT_REC_TYPE(edge) != MAT_CONT_TYPE_CURVE || MAT_REC_TYPE(moved) != MAT_CONT_TYPE_CURVE)
        return false;
    const double cx = (double)moved->e.curve.pc.x - edge->e.curve.pc.x;
    const double cy = (double)moved->e.curve.pc.y - edge->e.curve.pc.y;
    return cx * cx + cy * cy > 9.0;
}
/* Offsets one edge at the current tolerance; an arc offset whose chord
 * falls below the tolerance stays an arc only when its radius exceeds the
 * tolerance and its sweep is at least half a turn. */
int mat_vec_offset_edge_tol(double distance, const mat_cont_struc *edge, mat_cont_struc *out);
/* Segment: length + 0.5; arc: (w / 2) |sweep|; truncated. */
int mat_vec_edge_len(const mat_cont_struc *edge, int *dist_p);
/* Length along the edge from its start to `point` (taken as the arc's
 * end for an arc; the straight distance + 0.5 for a segment). */
int mat_vec_len_to_pt(const point *point, const mat_cont_struc *edge, int *out);
/* Straight distance from the edge's start to `point`, + 0.5, truncated. */
int mat_vec_dist_from_start(const mat_cont_struc *edge, const point *point, int *out);

/* ---- the polygon offset engine ---- */

/* State of one offset call, shared by the corner joins and the loops. */
typedef struct mat_vec_eng {
    const mat_cont_struc *in_poly; /* the simplified copy of the input */
    mat_cont_struc *poly;          /* the polygon rebuilt from the start edge */
    sa *line;                      /* the offset line */
    mat_vec_loops *loops;          /* the kept loops */
    double distance;
    char positive;
    char no_pre;
    char is_island;
    char round;
    limits box; /* the result box of the pre-check */
    /* An arc turned inside out by the offset (its offset radius below
     * zero) was passed over as a speck just before: its ends. */
    char bite;
    point bite_ps, bite_pe;
    /* Set with bite when the outline is to run round the bite's two ends
     * from the line's end to the next offset edge (bite_mid: a point of
     * the arc, on the input's side of its chord). */
    char bite_round;
    point bite_mid;
    /* Bites in a row, each the next one's start (bite_n arcs, ends
     * bite_v[0..bite_n], a point of each in bite_m), of which bite_skip
     * are still to be passed over before the round about all their ends. */
    int bite_n, bite_skip;
    point bite_v[9], bite_m[8];
    /* An arc whose offset keeps a radius but is shorter than the
     * tolerance (or a side shorter than it) was passed over just before: 1
     * and the edge when it was the only edge passed over since the last
     * kept one, 2 after several. */
    char faded;
    mat_cont_struc faded_arc;
    /* The last corner of two sides' offsets lay within a few units of the
     * new offset's end, which was run on along its line past that end
     * (see mat_vec_join_segs): the record so run on, and where the offset
     * truly ends (read while that record is the line's last). */
    char run_on;
    point run_on_ps, run_on_pe, run_on_end;
    /* The corner's join whose first piece is being appended, set for that
     * append alone (see MAT_VEC_APPEND_JOIN_FIRST). */
    const struct mat_vec_join_res *join;
    /* Set while the first leg of a join that dropped the line's last
     * record is appended: that record then stays in its slot just past the
     * line's end (see side_leg_back). */
    char side_leg;
    int side_leg_hit; /* the record that leg crossed first */
} mat_vec_eng;

/* Join result of a corner. */
typedef struct mat_vec_join_res {
    mat_cont_struc first, second, third;
    char tri_connect; /* third is used */
    char connected;
    char bridged;     /* first is a bridge from the last record to new */
    char drop_last; /* the line's last record is replaced by first */
    char ran_on;    /* second is the new edge run on past its end */
} mat_vec_join_res;

/* Offsets one checked polygon; see mat_vec_offset.cpp.  0 with a new
 * polygon, contour or null in *off_cont_p. */
int mat_vec_offset_core(const mat_cont_struc *in_poly, double distance, double pre_dist, char round,
                        char no_simplify, mat_cont_struc **off_cont_p, char top_start);

/* Corner joins and loops (mat_vec_join.cpp). */
/* The true (unrounded) offset lines of the input segments the engine has
 * offset: reset when a polygon's line is started, noted for each input
 * segment (head for those met while the line is started).  A corner
 * between two offset segments lying on noted lines is put at the crossing
 * of the true lines. */
void mat_vec_exact_reset(void);
void mat_vec_exact_note(const mat_cont_struc *in_edge, double distance, char head);
int mat_vec_join(const sa *offset_line, const mat_cont_struc *new_edge, char flag, double distance,
                 mat_vec_join_res *res);
int mat_vec_join_segs(const sa *offset_line, const mat_cont_struc *last, const mat_cont_struc *new_edge,
                      double distance, mat_vec_join_res *res);
int mat_vec_bridge(const mat_cont_struc *first, const mat_cont_struc *last, mat_cont_struc *bridge_p,
                   int *n_edges_p);
/* Whether the seed's join j onto the offset next_off of edge 0, an offset
 * too short to keep (the chord standing for a notch arc's small offset
 * after a sharp tip), passes over the round about their common vertex v:
 * the line then starts with *round (from the seed offset's end to
 * next_off's start) and next_off instead of the join. */
bool mat_vec_seed_round(const mat_cont_struc *seed_off, const mat_cont_struc *next_off, point v, double distance,
                        const mat_vec_join_res *j, mat_cont_struc *round);
/* Whether the rest of edge 0's offset off0 that the seed's join j leaves
 * (j's second, run on past off0's end) is spent by next_off, the offset
 * of edge 1, a side: next_off crosses off0 before the rest's start, and
 * the rest lies within the band that side sweeps.  The line then starts
 * with next_off, and the closing meets the seed's offset on it: one of
 * the ways the start is found spent in the offset pass (its spent_start),
 * asked there along a side, where the join ran on. */
bool mat_vec_seed_rest_spent(const mat_cont_struc *off0, const mat_cont_struc *next_off, const mat_vec_join_res *j,
                             double distance);
/* Whether the seed's join j onto edge 0's offset, the seed's offset
 * seed_off an arc and the last edge between them passed over (its offset
 * faded_off too short to keep), starts the line with a leg from the seed
 * offset's end that passes over the round about v, the last edge's end:
 * the line then starts on edge 0's whole offset, and the closing takes
 * the last edge's corners (one of the ways the start will not do, see
 * spent_start in the offset pass). */
bool mat_vec_seed_leg_past_faded(const mat_cont_struc *seed_off, const mat_cont_struc *faded_off, point v,
                                 double distance, const mat_vec_join_res *j);
int mat_vec_spike_cut(mat_cont_struc *e1, mat_cont_struc *e3, double distance, int tol, char force, char *fold_p,
                      char *cut_p, mat_cont_struc *e2);
int mat_vec_add_offset_edge(mat_vec_eng *eng, const mat_cont_struc *in_edge, char last,
                            const mat_cont_struc *new_edge);
/* The first offset edge after the start: *done when the line's only
 * record is spent by it and the line starts again on it.  The start
 * asks first, of the piece its join leaves (spent_start in the offset
 * pass); this asks it of a piece on a side that the start left
 * standing. */
int mat_vec_drop_spent_start(mat_vec_eng *eng, const mat_cont_struc *in_edge, char last,
                             const mat_cont_struc *new_edge, bool *done);
/* Appends new_edge to the line, cutting off the loops it closes.  With
 * MAT_VEC_APPEND_APART in apart, an edge shorter than a record stays a
 * record of its own instead of carrying the line's last segment on to its
 * end (which would swing that segment off its own offset line).
 * MAT_VEC_APPEND_JOIN_FIRST: new_edge is the first piece of the corner's
 * join eng->join, whose append may report a cut instead of making it (see
 * mat_vec_join.cpp). */
enum { MAT_VEC_APPEND_APART = 1, MAT_VEC_APPEND_JOIN_FIRST = 2 };
int mat_vec_append(mat_vec_eng *eng, const mat_cont_struc *new_edge, char last, int apart = 0);
/* A box holding the edge: a segment's ends; an arc's ends a unit wider and
 * the circle's extremes on the axis directions it sweeps through. */
limits mat_vec_edge_box(const mat_cont_struc *e);

/* mat_vec_edge_box with a segment's box (that of its ends) taken inline:
 * the crossing search and the measure grid ask one of nearly every edge. */
static inline limits mat_vec_quick_box(const mat_cont_struc *e)
{
    if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_SEG)
        return mat_vec_edge_box(e);
    const point a = e->e.seg.ps, c = e->e.seg.pe;
    limits b;
    b.x_min = a.x < c.x ? a.x : c.x;
    b.x_max = a.x > c.x ? a.x : c.x;
    b.y_min = a.y < c.y ? a.y : c.y;
    b.y_max = a.y > c.y ? a.y : c.y;
    return b;
}
/* Records from `from` on of the line have changed outside the appends. */
void mat_vec_line_touched(const sa *line, int from);
/* Test hook (this thread): with on != 0 the search for the line's first
 * crossing with a new edge tests every record, as written, instead of
 * passing over the records whose boxes miss the edge, and the loops are
 * measured against the whole input by the shape distance instead of the
 * input's grid; the segment-arc intersections take their literal path
 * (mat_int_test_literal_arcs).  Both give the same results; tests compare
 * them. */
void mat_vec_test_plain_search(int on);
int mat_vec_plain_search_on(void);
int mat_vec_close_line(mat_vec_eng *eng, const mat_cont_struc *last_in_edge);
int mat_vec_loops_to_cont(mat_vec_eng *eng, mat_cont_struc **out);
int mat_vec_fold_pass(mat_cont_struc *poly, int fold_size, double distance);
/* Drops edges whose start lies within 2 units of the previous edge's start
 * (that edge takes over the dropped one's start); *removed tells whether any
 * went.  The box is not brought up to date. */
int mat_vec_filter_zero_length(mat_cont_struc *poly, bool *removed);
/* A polygon of the loop's records, closed; null when it cannot be built. */
int mat_vec_loop_to_poly(const sa *loop, mat_cont_struc **poly_p);

/* The two services that the loop rules and the clean-up borrow from other
 * subsystems, each called from this one place. */
int mat_vec_measure(const mat_cont_struc *cont, const mat_cont_struc *poly, int mode, int bound, int *dist,
                    int *intersect, int *inclusion);
int mat_vec_poly_thin(const mat_cont_struc *poly, int tol, char *ok_p);
/* Holds cont (the input of one offset call) in a grid that mat_vec_measure
 * then uses for it, with cells suited to queries reaching about `reach`
 * (the offset distance); _end retires the grid (its arrays keep their room,
 * per thread, for the next call). */
int mat_vec_measure_index_begin(const mat_cont_struc *cont, int reach);
void mat_vec_measure_index_end(void);
/* Test hooks (this thread) on the grid: with on != 0 its walks take the
 * literal form, each cell's edges found by testing every edge's cells;
 * mat_vec_test_grid_walk lists the edges that a walk over the cells of the
 * box meets (row by row, along each row, each cell's edges by rising
 * index, each edge once), in that order, into out (at most cap of them)
 * and returns how many it met, or -1 when no grid is held. */
void mat_vec_test_literal_grid(int on);
int mat_vec_test_grid_walk(double x0, double y0, double x1, double y1, int *out, int cap);
/* How the closed polygon of the n records (each ending where the next
 * starts, the last where the first starts) stands to `limit`, found
 * without building it, by the same pair measures mat_vec_measure takes:
 * *near_p 1 when one of its edges crosses an edge of cont or lies closer
 * than limit to one (mat_vec_measure of that polygon would report
 * |dist| < limit); 0 when every pair is at least limit apart (it would
 * report no crossing and |dist| >= limit); -1, deciding nothing, when cont
 * is not held in the grid or the plain search is on. */
int mat_vec_measure_near(const mat_cont_struc *cont, const mat_cont_struc *recs, int n, int limit, int *near_p);
/* *clear_p 1 when the point (px, py) lies at least `limit` from every edge
 * of cont, else 0; through the grid when cont is held in it (and the plain
 * search is off), else edge by edge. */
int mat_vec_measure_point_clear(const mat_cont_struc *cont, double px, double py, double limit, int *clear_p);
/* The inclusion that mat_vec_measure reports for a polygon that does not
 * cross cont, found through the grid; only after mat_vec_measure_near
 * answered 0 for the polygon's records. */
int mat_vec_measure_inclusion(const mat_cont_struc *cont, const mat_cont_struc *poly, int *inclusion);

/* Offset drivers (mat_vec_drive.cpp). */
int mat_vec_cop_clean(mat_cont_struc **cont_p, char force, char use_ultra);
/* What of the clean contour cont (islands holding their holes) lies inside
 * the checked island polygon bound, as a new contour in *out (null when
 * nothing is), through the boolean engine on a copy of cont and on bound
 * itself, which the call takes and frees whatever it returns; use_ultra as
 * for the cleaning.  A failing boolean operation's status is returned. */
int mat_vec_cop_clip(const mat_cont_struc *cont, mat_cont_struc *bound, char use_ultra, mat_cont_struc **out);

TOV_END_DECLS

#endif
