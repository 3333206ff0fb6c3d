/*
 * mat_cop_slabs.h -- horizontal slabs of an operand graph's edges, so that
 * a location ray or an intersection against a graph without a box index
 * tests only the edges near its height instead of walking the whole chain.
 * Internal to the engine.
 *
 * The table splits the graph's height into slabs and lists, per slab and
 * in chain order, the edges whose y range (widened by one unit) meets it;
 * every edge is known by its rank, its position in the chain when the
 * table was built.  The intersection pass's tables list segments only (a
 * graph holding an arc is walked there as before); the location pass's
 * list arcs too, each by its box's y range, which is what the ray's and
 * the one-circle rule's tests of an arc look at first.  Two facts keep the
 * answers those of the chain walk:
 *
 *   - an edge whose y range misses a height gives no ray crossing there,
 *     no failed test, no arc near a point at that height, and a box that
 *     meets no box at another height, so only the listed edges can
 *     matter, and they are visited in chain order;
 *   - while a table is in use its graph changes only by splits
 *     (mat_cop_split_edge) and appends: the split edge keeps the head,
 *     whose box lies inside the old one, and the tail is appended at the
 *     chain's end (the selection appends the other graph's kept edges
 *     there too).  Edges appended after the build are walked after the
 *     listed ones, as the chain walk meets them.  A split whose head
 *     reaches outside the old y range marks the table stale; it is
 *     rebuilt before its next use (mat_cop_slabs_fresh).
 *
 * A table is owned by the caller's frame (its arrays inside it for graphs
 * of a few hundred edges); mat_cop_slabs_free gives a larger block back.
 * Without memory a table is simply not built and the caller walks the
 * chain.  The location and selection passes defer their tables to the
 * first search over the graph (mat_cop_slabs_defer): most of their graphs
 * are never searched.
 */
#ifndef MAT_COP_SLABS_H
#define MAT_COP_SLABS_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "mat/boolean/mat_cop_step.h"

struct mat_cop_slabs {
    const g_cont *g; /* the graph listed; null when the table is not built */
    int n;           /* edges listed (ranks 0 .. n - 1) */
    int last;        /* the chain's last edge at the build */
    int k;           /* slabs */
    char stale;      /* a split reached outside an edge's listed range */
    char arcs;       /* arcs may be listed (kept by rebuilds) */
    const g_cont *pending; /* the graph of a deferred table not built yet */
    int pending_walks;     /* chain walks over it so far */
    char has_arc;    /* an arc is listed */
    double y0;       /* slab of y: floor((y - y0) * inv_h), clamped */
    double inv_h;
    int *edge;       /* [n] edge by rank */
    int *start;      /* [k + 1] first entry of every slab */
    int *rank;       /* entries: ranks, ascending within a slab */
    uint64_t *bits;  /* [(n + 63) / 64] scratch for unions of slabs */
    void *block;     /* the arrays: inline below, or a tracked block */
    int block_bytes;
    char heap;       /* block is a tracked block */
    alignas(8) char inline_block[6144]; /* small graphs need no allocation */
};

/* The table the split hook watches (the one built or deferred last on
 * this thread), or null. */
extern thread_local constinit mat_cop_slabs *mat_cop_slabs_active;

/* Smallest graph (edges) given a table; smaller ones are walked. */
#define MAT_COP_SLABS_MIN 24

/* Names g for a table that lists arcs too, to be built from g's chain
 * at the MAT_COP_SLABS_DEFER_WALKS-th search over g's edges
 * (mat_cop_slabs_ready): for a caller whose searches may be none.  Splits
 * before the build need no watching.  A graph with a box index of its
 * own, or of fewer than MAT_COP_SLABS_MIN edges, gets no table. */
void mat_cop_slabs_defer(mat_cop_slabs *t, const g_cont *g);

/* Searches of a deferred table's graph before the table is built, the
 * last of them served by it: most deferred tables are never searched, and
 * from the first search on a table pays (measured against 2, 3, 4 and 6). */
#define MAT_COP_SLABS_DEFER_WALKS 1

/* mat_cop_slabs_ready for a deferred table t of g: counts a walk, and
 * builds t at the MAT_COP_SLABS_DEFER_WALKS-th. */
mat_cop_slabs *mat_cop_slabs_build_pending(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool);

/* The table for a search over g's edges near a height (a ray, the
 * one-circle rule): the table built last on this thread when it lists g,
 * or the deferred one for g once built; else null, and the caller walks
 * g's chain (a walk counted toward the deferred build).  The caller checks
 * the table with mat_cop_slabs_fresh. */
static inline mat_cop_slabs *mat_cop_slabs_ready(const g_cont *g, const local_edges_control *pool)
{
    mat_cop_slabs *t = mat_cop_slabs_active;
    if (t == nullptr || t->g == g)
        return t;
    return t->pending == g ? mat_cop_slabs_build_pending(t, g, pool) : nullptr;
}

/* Builds (or rebuilds) t for g, the chain of pool.  t left unbuilt
 * (t->g null) for a graph under MAT_COP_SLABS_MIN edges, one with an arc,
 * without memory, or in the chain-walk mode.  Never fails. */
void mat_cop_slabs_build(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool);

/* The same for a table that lists arcs too (for point location only: the
 * intersection pass's order over arcs is not that of the slabs).  In the
 * segments-only mode (mat_cop_set_slab_arcs(0)) it builds what
 * mat_cop_slabs_build does. */
void mat_cop_slabs_build_with_arcs(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool);

/* t usable for g: rebuilt first when it is stale or many edges were
 * appended since the build.  False when t is not built for g. */
bool mat_cop_slabs_fresh(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool);

/* Frees t's block and leaves it unbuilt. */
void mat_cop_slabs_free(mat_cop_slabs *t);

/* The table built last on this thread, when it lists g; else null. */
mat_cop_slabs *mat_cop_slabs_for(const g_cont *g);

/* A table that lives as long as the caller's frame. */
struct mat_cop_slabs_scope {
    mat_cop_slabs t;
    mat_cop_slabs_scope()
    {
        t.g = nullptr;
        t.arcs = 0;
        t.has_arc = 0;
        t.pending = nullptr;
        t.pending_walks = 0;
        t.block = nullptr;
        t.block_bytes = 0;
        t.heap = 0;
    }
    /* most scopes (small graphs, searches never several) hold nothing */
    ~mat_cop_slabs_scope()
    {
        if (t.block != nullptr || t.pending != nullptr || mat_cop_slabs_active == &t)
            mat_cop_slabs_free(&t);
    }
    mat_cop_slabs_scope(const mat_cop_slabs_scope &) = delete;
    mat_cop_slabs_scope &operator=(const mat_cop_slabs_scope &) = delete;
};

/* The slab holding height y. */
static inline int mat_cop_slab_of(const mat_cop_slabs *t, double y)
{
    /* truncation is the floor here, and monotone like it */
    const double s = (y - t->y0) * t->inv_h;
    if (!(s >= 0.0))
        return 0;
    return s >= (double)(t->k - 1) ? t->k - 1 : (int)s;
}

/* Split hook (mat_cop_split_edge): edge of g, whose box was old, now
 * holds the head. */
void mat_cop_slabs_split(const g_cont *g, const dlimits *old, const dlimits *head);

/* Test hooks (per thread): 1 walks the chains as before and runs every
 * exact test of two sloped segments without the double filter in front
 * of them (the reference), 0 uses the tables and the filter (default);
 * the rays and edge pairs the tables served. */
void mat_cop_set_slab_mode(int literal);
int mat_cop_slab_mode(void);
long long mat_cop_slab_rays(void);
long long mat_cop_slab_pairs(void);
void mat_cop_count_slab_ray(void);
void mat_cop_count_slab_pairs(long long pairs);
/* Test hooks (per thread): 0 makes mat_cop_slabs_build_with_arcs list
 * segment-only graphs alone, so that location walks the chain of a graph
 * holding an arc (the reference), 1 lists arcs (default); the rays and
 * one-circle searches served by tables that list an arc. */
void mat_cop_set_slab_arcs(int on);
/* Test hook (per thread): the walks before a deferred table is built
 * (default MAT_COP_SLABS_DEFER_WALKS). */
void mat_cop_set_slab_defer_walks(int walks);
long long mat_cop_slab_arc_uses(void);
void mat_cop_count_slab_arc_use(void);

#endif
