/*
 * mat_cop_reach.h -- the reach of an operand graph: which parts of its
 * box its edges come near, so that the walks of a step over the result
 * edges in that box skip the ones far from the operand.  Internal to the
 * engine.
 *
 * The operand's box is cut into horizontal strips; each strip keeps the
 * x range its edges take in the strip's height widened by MAT_COP_REACH
 * on both sides, itself widened by MAT_COP_REACH.  A point of a strip
 * left or right of that range lies farther than MAT_COP_REACH from every
 * edge; right of it the +x ray meets no edge, and left of it, when the
 * edges form closed loops, no point of the line through it on the left
 * is enclosed, so the ray's crossings are even.  Either way the location
 * says outside without a side effect (nothing to snap, nothing to
 * split), and a result edge whose box lies beside every range of its
 * strips meets no operand edge within a tolerance of the pairing.
 *
 * MAT_COP_REACH (1024 units) is far above every tolerance of location and
 * pairing (1e-6, the 1.2e-3 of the one-circle rule) and above the moves
 * of the splits that run while a reach is in use (pieces of an arc are
 * re-centred by some 1e-4); the strips' arithmetic rounds by far less.
 * A graph with fewer than MAT_COP_REACH_MIN_H of height, or an unusable
 * box, gets no strips: nothing is far.
 */
#ifndef MAT_COP_REACH_H
#define MAT_COP_REACH_H

#include "mat/boolean/mat_cop_step.h"

#define MAT_COP_REACH 1024.0
#define MAT_COP_REACH_STRIPS 64
#define MAT_COP_REACH_MIN_H 32768.0

struct mat_cop_reach {
    int k;        /* strips; 0: not built, nothing is far */
    bool closed;  /* the edges form closed loops: the left side is outside too */
    double y0;    /* strip of y: floor((y - y0) * inv_h), clamped */
    double inv_h;
    double lo[MAT_COP_REACH_STRIPS]; /* x range near the edges, per strip */
    double hi[MAT_COP_REACH_STRIPS];
};

/* Builds r for graph g (records from pool): g's edges must not change
 * after the build other than by splits. */
void mat_cop_reach_build(mat_cop_reach *r, const g_cont *g, const local_edges_control *pool);

/* The strip of height y in built r, clamped (truncation is the floor for
 * s >= 0). */
static inline int mat_cop_reach_strip(const mat_cop_reach *r, double y)
{
    const double s = (y - r->y0) * r->inv_h;
    return !(s >= 0.0) ? 0 : (s >= (double)(r->k - 1) ? r->k - 1 : (int)s);
}

/* p lies farther than MAT_COP_REACH from every edge of r's graph and
 * outside it. */
static inline bool mat_cop_reach_far_point(const mat_cop_reach *r, const dpt *p)
{
    if (r->k == 0)
        return false;
    const int k = mat_cop_reach_strip(r, p->y);
    return p->x > r->hi[k] || (r->closed && p->x < r->lo[k]);
}

/* Every point of box l lies farther than MAT_COP_REACH from every edge of
 * r's graph. */
static inline bool mat_cop_reach_far_box(const mat_cop_reach *r, const dlimits *l)
{
    if (r->k == 0)
        return false;
    const int s0 = mat_cop_reach_strip(r, l->y_min), s1 = mat_cop_reach_strip(r, l->y_max);
    for (int s = s0; s <= s1; s++)
        if (!(l->x_max < r->lo[s] || l->x_min > r->hi[s]))
            return false;
    return true;
}

/* Reference mode (test hook): 1 builds no strips, so every walk visits
 * the whole box as the literal algorithm does, and the search of a result
 * graph for an arc end walks its whole chain instead of asking its box
 * index; 2 is the default with each indexed search checked against the
 * chain walk (mat_cop_arc_end_mismatches); 0 (the default) uses strips
 * and index.  Per thread. */
void mat_cop_set_reach_mode(int literal);
/* The reference mode in use. */
int mat_cop_reach_literal(void);
/* Arc ends found through the result's box index, and indexed searches
 * whose answer differed from the chain walk's in mode 2, on this thread
 * (test hooks). */
long long mat_cop_arc_ends_indexed(void);
long long mat_cop_arc_end_mismatches(void);
/* Result edges skipped by the strips on this thread (test hook). */
long long mat_cop_reach_skipped(void);
void mat_cop_count_reach_skip(void);
void mat_cop_count_reach_skips(long long n);

#endif
