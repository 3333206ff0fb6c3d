/*
 * mat_cop_slabs.cpp -- horizontal slabs of an operand graph's edges
 * (mat_cop_slabs.h).
 */
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop_slabs.h"
#include "tov/tov_mem.h"

/* the table the split hook watches */
thread_local constinit mat_cop_slabs *mat_cop_slabs_active = nullptr;

namespace {

thread_local int literal_mode = 0;
thread_local bool arcs_listed = true;
thread_local int defer_walks = MAT_COP_SLABS_DEFER_WALKS;
thread_local long long rays_served = 0, pairs_served = 0, arc_uses = 0;

/* An edge's y range widened by a unit (more than every tolerance of the
 * ray and box tests, and the roundings of the slab arithmetic). */
inline double widen_lo(double v)
{
    return v - (1.0 + fabs(v) * 0x1p-40);
}
inline double widen_hi(double v)
{
    return v + (1.0 + fabs(v) * 0x1p-40);
}

} // namespace

void mat_cop_slabs_free(mat_cop_slabs *t)
{
    if (mat_cop_slabs_active == t)
        mat_cop_slabs_active = nullptr;
    if (t->heap && t->block != nullptr)
        TOV_FREE(t->block);
    t->g = nullptr;
    t->pending = nullptr;
    t->block = nullptr;
    t->block_bytes = 0;
    t->heap = 0;
}

/* t's block holds at least bytes, its first keep bytes kept when it
 * moves; false without memory (the block as it was). */
static bool reserve_block(mat_cop_slabs *t, long long bytes, long long keep)
{
    if (t->block != nullptr && t->block_bytes >= bytes)
        return true;
    const bool small = bytes <= (long long)sizeof t->inline_block;
    void *block = small ? (void *)t->inline_block : TOV_MALLOC(bytes);
    if (block == nullptr)
        return false;
    if (t->block != nullptr && t->block != block) {
        if (keep > 0)
            memcpy(block, t->block, (size_t)keep);
        if (t->heap)
            TOV_FREE(t->block);
    }
    t->block = block;
    t->heap = small ? 0 : 1;
    t->block_bytes = small ? (int)sizeof t->inline_block : (int)bytes;
    return true;
}

/* The table of g; arcs: arcs may be listed. */
static void build_table(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool, bool arcs)
{
    t->g = nullptr;
    t->pending = nullptr;
    t->stale = 0;
    t->arcs = arcs ? 1 : 0;
    t->has_arc = 0;
    if (mat_cop_slabs_active == t)
        mat_cop_slabs_active = nullptr;
    if (literal_mode || g->num < MAT_COP_SLABS_MIN || g->first == -1)
        return;
    const int alloc_local_edges = *pool->num_alloc;
    /* slabs over the graph's box (any box keeps the answers: an edge's
     * slabs and a height's slab come from one monotone map) */
    const double y_lo = widen_lo(g->limits.y_min), y_hi = widen_hi(g->limits.y_max);
    if (!isfinite(y_lo) || !isfinite(y_hi))
        return;
    t->k = g->num / 2 < 1 ? 1 : (g->num / 2 > 4096 ? 4096 : g->num / 2);
    t->y0 = y_lo;
    t->inv_h = y_hi > y_lo ? (double)t->k / (y_hi - y_lo) : 0.0;
    if (!isfinite(t->inv_h))
        t->inv_h = 0.0;
    const int n = g->num, k = t->k, words = (n + 63) / 64;
    /* the block: bits[words] (first: they want 8-byte alignment), edge[n],
     * span[2n] (every edge's first and last slab), start[k + 1], fill[k]
     * (the next free entry of every slab), then the entries */
    const long long fixed_bytes = (long long)words * (long long)sizeof(uint64_t) +
                                  (3LL * n + 2LL * k + 1) * (long long)sizeof(int) + 8;
    if (fixed_bytes > (1LL << 30) || !reserve_block(t, fixed_bytes, 0))
        return;
    int *edge = (int *)((uint64_t *)t->block + words), *span = edge + n, *start = span + 2 * n;
    memset(start, 0, (size_t)(k + 1) * sizeof(int));
    /* the chain: segments (and arcs when allowed) only, as long as the
     * graph says; entries: every edge in each slab its widened range meets */
    int count = 0;
    long long entries = 0;
    bool has_arc = false;
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
        if (i < 0 || i >= alloc_local_edges || count >= n)
            return;
        const local_edge *e = mat_cop_edge_at(pool, i);
        const bool arc = e->type == MAT_CONT_TYPE_CURVE;
        if ((e->type != MAT_CONT_TYPE_SEG && !(arc && arcs)) || !(e->limits.y_min <= e->limits.y_max))
            return;
        has_arc = has_arc || arc;
        const int s0 = mat_cop_slab_of(t, widen_lo(e->limits.y_min)), s1 = mat_cop_slab_of(t, widen_hi(e->limits.y_max));
        edge[count] = i;
        span[2 * count] = s0;
        span[2 * count + 1] = s1;
        for (int s = s0; s <= s1; s++)
            start[s + 1]++;
        entries += s1 - s0 + 1;
        count++;
    }
    if (count != n)
        return;
    const long long bytes = fixed_bytes + entries * (long long)sizeof(int);
    if (bytes > (1LL << 30) || !reserve_block(t, bytes, fixed_bytes))
        return;
    t->n = n;
    t->bits = (uint64_t *)t->block;
    t->edge = (int *)(t->bits + words);
    span = t->edge + n;
    t->start = span + 2 * n;
    int *fill = t->start + k + 1;
    t->rank = fill + k;
    memset(t->bits, 0, (size_t)words * sizeof(uint64_t));
    for (int s = 0; s < k; s++)
        t->start[s + 1] += t->start[s];
    memcpy(fill, t->start, (size_t)k * sizeof(int));
    for (int r = 0; r < n; r++)
        for (int s = span[2 * r]; s <= span[2 * r + 1]; s++)
            t->rank[fill[s]++] = r;
    t->last = g->last;
    t->has_arc = has_arc ? 1 : 0;
    t->g = g;
    mat_cop_slabs_active = t;
}

void mat_cop_slabs_build(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool)
{
    build_table(t, g, pool, false);
}

void mat_cop_slabs_build_with_arcs(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool)
{
    build_table(t, g, pool, arcs_listed);
}

mat_cop_slabs *mat_cop_slabs_for(const g_cont *g)
{
    return mat_cop_slabs_active != nullptr && mat_cop_slabs_active->g == g ? mat_cop_slabs_active : nullptr;
}

void mat_cop_slabs_defer(mat_cop_slabs *t, const g_cont *g)
{
    t->g = nullptr;
    t->stale = 0;
    t->arcs = arcs_listed ? 1 : 0;
    t->has_arc = 0;
    t->pending = literal_mode || g->index_id >= 0 || g->num < MAT_COP_SLABS_MIN ? nullptr : g;
    t->pending_walks = 0;
    mat_cop_slabs_active = t->pending != nullptr ? t : (mat_cop_slabs_active == t ? nullptr : mat_cop_slabs_active);
}

mat_cop_slabs *mat_cop_slabs_build_pending(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool)
{
    /* the searches before the build walk the chain */
    if (++t->pending_walks < defer_walks)
        return nullptr;
    build_table(t, g, pool, t->arcs != 0);
    return t->g == g ? t : nullptr;
}

bool mat_cop_slabs_fresh(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool)
{
    if (t->g != g)
        return false;
    /* appended edges are walked by every user: a rebuild (linear in the
     * edges) soon pays */
    const int appended = g->num - t->n;
    if (t->stale || appended < 0 || appended > 8 + t->n / 16)
        build_table(t, g, pool, t->arcs != 0);
    return t->g == g;
}

void mat_cop_slabs_split(const g_cont *g, const dlimits *old, const dlimits *head)
{
    mat_cop_slabs *t = mat_cop_slabs_active;
    if (t == nullptr || t->g != g)
        return;
    if (head->y_min < old->y_min || head->y_max > old->y_max)
        t->stale = 1;
}

void mat_cop_set_slab_mode(int literal)
{
    literal_mode = literal;
}
int mat_cop_slab_mode(void)
{
    return literal_mode;
}
long long mat_cop_slab_rays(void)
{
    return rays_served;
}
long long mat_cop_slab_pairs(void)
{
    return pairs_served;
}
void mat_cop_count_slab_ray(void)
{
    rays_served++;
}
void mat_cop_count_slab_pairs(long long pairs)
{
    pairs_served += pairs;
}
void mat_cop_set_slab_arcs(int on)
{
    arcs_listed = on != 0;
}
long long mat_cop_slab_arc_uses(void)
{
    return arc_uses;
}
void mat_cop_count_slab_arc_use(void)
{
    arc_uses++;
}
void mat_cop_set_slab_defer_walks(int walks)
{
    defer_walks = walks;
}
