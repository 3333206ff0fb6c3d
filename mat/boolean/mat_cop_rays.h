/*
 * mat_cop_rays.h -- the far part of the location rays against the result
 * graph, answered from a cache instead of walking the box index to the
 * graph's right border.  Internal to the engine.
 *
 * A ray toward +x from (x, y) crosses the edges to its right; an edge lying
 * wholly to the right of the ray's start counts by the heights of its ends
 * alone: with B(v) = (y - v > 1e-6), a segment counts B(y_min) xor
 * B(y_max), an arc without an end level with the ray (within 1e-6) counts
 * B(ys) xor B(ye), and an arc with a level end is tested in full.  So the
 * parity of those crossings is the parity of the number of end heights v
 * with y - v > 1e-6, corrected for the level arcs.
 *
 * The cache keeps, per row (sixteen cell rows of the index: an edge of a
 * board layer meets several cell rows, and every change of it reaches each
 * row it meets) and per block of 32 cell columns, the sorted end heights
 * of the graph's edges whose box starts in that block (the column of the
 * box's left side) and meets the row, and the ends of its arcs.  A ray is
 * then the box-index hits of the block it starts in, tested one by one,
 * plus one binary search per block to its right.  Aligned runs of eight
 * blocks also keep their heights merged, so that a ray crosses a whole run
 * with one binary search (the run holding the graph's right side too,
 * whose blocks past it are empty); of equal heights only their number's
 * parity counts for any ray, so a run keeps each height that its blocks
 * hold an odd number of times, once (the shared ends of neighbouring edges
 * mostly go), and a change of its blocks flips the heights it drops and
 * takes.  The blocks of its walk that hold no valid heights are filled
 * together, from one find of the index over their span of the row.
 * The block a ray starts in keeps the list of edges such a ray may meet
 * (those starting in it or before it and reaching into it), so that the
 * near part of a ray needs no search of the index either.
 * Every change of a cached edge (a new or removed edge, a split, moved or
 * rounded ends, the moved flag going) reaches the blocks its old and new
 * boxes start in, and the start lists of the blocks they cover, over the
 * rows they meet.  Those blocks and lists record the changed edge and are
 * mended from the recorded edges when a ray needs them (a touch of an
 * edge within the rows and blocks of its last touch, with no ray or start
 * list between, finds them recorded already and is passed over): a fill
 * takes the edges filed in the index within its bounds, so the mend drops the
 * recorded edges' entries and takes back those of them still filed and
 * within the bounds, in the fill's order.  The cache follows which edges
 * are filed from its first block on (when memory for that runs out, and
 * when too many changes wait, the block or list is dropped and filled
 * again from the index).  A super-block over blocks that record their
 * changes waits for their mends and takes each mend's edit (the heights
 * and arc ends it dropped and took, less those it dropped and took back
 * alike); one over a dropped block is dropped and merged again from its
 * blocks.
 * The cache serves the engine's result graph only, above a size
 * where walking the index is slow, and it is freed when the graph is
 * cleared and when a pass ends.
 *
 * The answers are those of the ray through the whole index: a ray meeting
 * more than one boundary edge, a failing edge test, or exhausted memory
 * falls back to that ray.
 */
#ifndef MAT_COP_RAYS_H
#define MAT_COP_RAYS_H

#include "mat/boolean/mat_cop_step.h"

/* Blocks of 32 cell columns. */
#define MAT_COP_RAY_BLOCK_SHIFT 5

/* Ray modes: the cache (default), the ray through the whole index only,
 * and both with the cache's answers checked against the whole ray (the
 * whole ray's answer is used; mismatches are counted). */
#define MAT_COP_RAYS_CACHED 0
#define MAT_COP_RAYS_WHOLE 1
#define MAT_COP_RAYS_CHECKED 2
/* The cache, with the block a ray starts in found in the box index instead
 * of its kept list of edges (the answers are the same; for comparisons). */
#define MAT_COP_RAYS_FIND_START 3
/* The cache, with blocks and start lists dropped by every change of an
 * edge they may hold and made again from the index, instead of mended
 * from the changed edges (the answers are the same; for comparisons). */
#define MAT_COP_RAYS_DROP_LISTS 4
/* The cache, with every mended block and start list checked against one
 * made from the index (that one is used; differences are counted as
 * mismatches). */
#define MAT_COP_RAYS_CHECKED_LISTS 5
/* The cache, with each block's heights filled from a find of its own
 * instead of the blocks a ray needs filled together from one find of
 * their row (the answers are the same; for comparisons).  The
 * checked-lists mode also checks blocks filled together against a fill
 * of their own. */
#define MAT_COP_RAYS_BLOCK_FILLS 6
/* The cache, with super-blocks merged again from their blocks after a
 * change of one of them, instead of edited with the changes of their
 * blocks' mends (the answers are the same; for comparisons).  The
 * checked-lists mode checks every edited super-block against a merge. */
#define MAT_COP_RAYS_MERGE_SUPERS 7
/* The cache, with every touch of an edge going over its blocks (instead
 * of a touch that repeats one of the same edge since the last ray or
 * start list being passed over) and taking the cells of its box through
 * the range-safe conversions (instead of plain ones for boxes well inside
 * the int range), and every mend's edit reaching its super-block whole
 * (instead of without the heights and arc ends it drops and takes back
 * alike); the answers are the same; for comparisons. */
#define MAT_COP_RAYS_WHOLE_EDITS 8
/* The cache, with super-blocks keeping every height of their blocks
 * (merged, and edited by dropping and taking entries) instead of those
 * held an odd number of times (the answers are the same; for
 * comparisons). */
#define MAT_COP_RAYS_FULL_SUPERS 9
/* The cache, with a ray's walk ending at the graph's right side and
 * reading the blocks of the run there one by one, instead of reading that
 * run as a super-block (the answers are the same; for comparisons). */
#define MAT_COP_RAYS_BLOCK_WALK 10
/* The cache, with a row for each cell row of the index instead of each
 * sixteen (the answers are the same; for comparisons). */
#define MAT_COP_RAYS_CELL_ROWS 11

/* Crossings of the +x ray from (x, y) with edge e, or -1 when (x, y) lies
 * on e (*bp the boundary point); *status a failed arc query. */
int mat_cop_ray_edge_test(const local_edge *e, double x, double y, dpt *bp, int *status);

/* True when rays against g may use the cache. */
bool mat_cop_rays_usable(const g_cont *g);

/* Parity (0 or 1) of the crossings of the +x ray from (x, y) with the edges
 * of g whose box starts in a block after block b0; *ok 0 when the cache
 * cannot answer (the caller casts the whole ray).  Status: a failed index
 * find. */
int mat_cop_rays_far_parity(g_cont *g, double x, double y, int b0, int *parity, int *ok);

/* An edge that a ray starting in a block may meet: its box's right side,
 * lower and upper side (as the box is: a change of the edge mends the
 * list before its next use), and its number. */
typedef struct mat_cop_ray_start {
    double x_max;
    double y_min, y_max;
    int edge;
} mat_cop_ray_start;

/* The edges of g that the ray from (x, y), starting in block b0, may meet
 * and the far parity does not count: those whose box meets the ray's row,
 * reaches block b0 and starts in it or a block before it; moved edges
 * left out (a ray meets none).  By x_max descending, so that the ray
 * stops at the first edge with x - x_max > 1e-6.  The list lives until
 * the next change of the graph.  *ok 0 when the cache cannot make it (a
 * ray within 2 units of its row's sides or of its block's left side,
 * exhausted memory; the caller finds the block's edges in the index).
 * Status: none (a failed index find gives *ok 0). */
int mat_cop_rays_start_edges(g_cont *g, double x, double y, int b0, const mat_cop_ray_start **edges, int *num,
                             int *ok);

/* Edge boxes of g changed: the cached blocks they start in are dropped. */
void mat_cop_rays_touch(const g_cont *g, const dlimits *box);
void mat_cop_rays_touch_point(const g_cont *g, const dpt *p);
/* The same for edge `edge`, whose box is or was `box` (or held p): the
 * blocks and start lists it reaches record the edge for their mend.  Every change of
 * an edge that a start list may hold must come through one of these (or
 * the two above) with its old and its new box. */
void mat_cop_rays_touch_edge(const g_cont *g, int edge, const dlimits *box);
void mat_cop_rays_touch_edge_point(const g_cont *g, int edge, const dpt *p);
/* Both touches of edge `edge` whose box went from `before` to `after`. */
void mat_cop_rays_touch_edge_move(const g_cont *g, int edge, const dlimits *before, const dlimits *after);
/* Edge `edge` was filed in (filed 1) or removed from (0) the box index of
 * g; every filing of the result graph's index comes through here. */
void mat_cop_rays_filed(const g_cont *g, int edge, int filed);
/* Graph g is being cleared; for the result graph the cache is freed. */
void mat_cop_rays_cleared(const g_cont *g);
/* Frees the cache. */
void mat_cop_rays_release(void);

/* Test hooks (per thread): the ray mode, the smallest result graph (edges)
 * served by the cache (default 2048), and the mismatches counted in the
 * checked mode, the rays whose far part the cache answered, the
 * super-blocks they crossed and the rays that took a start list. */
void mat_cop_set_ray_mode(int mode);
int mat_cop_ray_mode(void);
void mat_cop_set_ray_cache_min(int edges);
long long mat_cop_ray_mismatches(void);
long long mat_cop_rays_served(void);
long long mat_cop_rays_supers_used(void); /* super-blocks crossed by cached rays */
long long mat_cop_rays_start_lists_used(void); /* rays whose start block came from its list */
long long mat_cop_rays_lists_mended(void); /* start lists mended from their changed edges */
long long mat_cop_rays_blocks_mended(void); /* blocks' heights mended from their changed edges */
long long mat_cop_rays_row_fills(void); /* finds that filled several blocks of a row together */
long long mat_cop_rays_row_filled(void); /* blocks those finds filled */
long long mat_cop_rays_supers_edited(void); /* super-blocks edited by their blocks' mends */
long long mat_cop_rays_touches_skipped(void); /* touches of an edge that repeated an earlier one */
/* The spans a touch of a box like `box` (its left side from box->x_min to
 * x_min_hi) goes over: spans[0..5) the rows r0, r1, the blocks b0, b1
 * where it starts and the last block s1 whose start list it reaches;
 * with checked 0 as a touch takes them, with checked 1 through the
 * range-safe conversions alone. */
void mat_cop_rays_touch_spans(const dlimits *box, double x_min_hi, int checked, int spans[5]);
/* rays on several boundary edges whose first edge came from the index's
 * order instead of the whole ray */
long long mat_cop_rays_ordered(void);
void mat_cop_count_ray_ordered(void);
void mat_cop_count_ray_mismatch(void);

#endif
