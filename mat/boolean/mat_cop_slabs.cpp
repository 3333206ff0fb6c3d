/*
 * mat_cop_slabs.cpp -- horizontal slabs of an operand graph's edges
 * (mat_cop_slabs.h).
 */
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop_slabs.h"
#include "tov/tov_mem.h"

namespace {

thread_local mat_cop_slabs *active = nullptr; /* the table the split hook watches */
thread_local int literal_mode = 0;
thread_local bool arcs_listed = true;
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
    if (active == t)
        active = nullptr;
    if (t->heap && t->block != nullptr)
        TOV_FREE(t->block);
    t->g = nullptr;
    t->block = nullptr;
    t->block_bytes = 0;
    t->heap = 0;
}

/* The table of g; arcs: arcs may be listed. */
static void build_table(mat_cop_slabs *t, const g_cont *g, const local_edges_control *pool, bool arcs)
{
    t->g = nullptr;
    t->stale = 0;
    t->arcs = arcs ? 1 : 0;
    t->has_arc = 0;
    if (active == t)
        active = nullptr;
    if (literal_mode || g->num < MAT_COP_SLABS_MIN || g->first == -1)
        return;
    const int alloc_local_edges = *pool->num_alloc;
    /* slabs over the graph's box (any box keeps the answers: an edge's
     * slabs and a height's slab come from one monotone map) */
    const double y_lo = widen_lo(g->limits.y_min), y_hi = widen_hi(g->limits.y_max);
    if (!isfinite(y_lo) || !isfinite(y_hi))
        return;
    const int n = g->num;
    t->k = n / 2 < 1 ? 1 : (n / 2 > 4096 ? 4096 : n / 2);
    t->y0 = y_lo;
    t->inv_h = y_hi > y_lo ? (double)t->k / (y_hi - y_lo) : 0.0;
    if (!isfinite(t->inv_h))
        t->inv_h = 0.0;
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
        entries += mat_cop_slab_of(t, widen_hi(e->limits.y_max)) - mat_cop_slab_of(t, widen_lo(e->limits.y_min)) + 1;
        count++;
    }
    if (count != n)
        return;
    t->n = n;
    const int words = (n + 63) / 64;
    const long long bytes = (long long)n * 2 * (long long)sizeof(int) + (long long)(t->k + 1) * (long long)sizeof(int) +
                            entries * (long long)sizeof(int) + (long long)words * (long long)sizeof(uint64_t) + 8;
    if (bytes > (1LL << 30))
        return;
    if (t->block == nullptr || t->block_bytes < bytes) {
        if (t->heap && t->block != nullptr)
            TOV_FREE(t->block);
        t->block = nullptr;
        t->block_bytes = 0;
        t->heap = 0;
        if (bytes <= (long long)sizeof t->inline_block) {
            t->block = t->inline_block;
        } else {
            t->block = TOV_MALLOC(bytes);
            if (t->block == nullptr)
                return;
            t->heap = 1;
        }
        t->block_bytes = t->heap ? (int)bytes : (int)sizeof t->inline_block;
    }
    /* the words first: they want 8-byte alignment */
    t->bits = (uint64_t *)t->block;
    t->edge = (int *)(t->bits + words);
    t->start = t->edge + n;
    t->rank = t->start + t->k + 1;
    int *fill = t->rank + entries; /* [n] scratch: the next free entry of every slab */
    memset(t->bits, 0, (size_t)words * sizeof(uint64_t));
    memset(t->start, 0, (size_t)(t->k + 1) * sizeof(int));
    int r = 0;
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next, r++) {
        const local_edge *e = mat_cop_edge_at(pool, i);
        t->edge[r] = i;
        const int s0 = mat_cop_slab_of(t, widen_lo(e->limits.y_min)), s1 = mat_cop_slab_of(t, widen_hi(e->limits.y_max));
        for (int s = s0; s <= s1; s++)
            t->start[s + 1]++;
    }
    for (int s = 0; s < t->k; s++)
        t->start[s + 1] += t->start[s];
    /* the fill pointers use the n ints after the entries (k <= n / 2) */
    memcpy(fill, t->start, (size_t)t->k * sizeof(int));
    for (r = 0; r < n; r++) {
        const local_edge *e = mat_cop_edge_at(pool, t->edge[r]);
        const int s0 = mat_cop_slab_of(t, widen_lo(e->limits.y_min)), s1 = mat_cop_slab_of(t, widen_hi(e->limits.y_max));
        for (int s = s0; s <= s1; s++)
            t->rank[fill[s]++] = r;
    }
    t->last = g->last;
    t->has_arc = has_arc ? 1 : 0;
    t->g = g;
    active = t;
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
    return active != nullptr && active->g == g ? active : nullptr;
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
    mat_cop_slabs *t = active;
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
