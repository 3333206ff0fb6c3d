/*
 * tov_2d_cells.cpp -- the 2-D box index's store of entries.
 *
 * Each entry (an object's box when it was folded in from the queue) is
 * stored once, in a level chosen by the sizes of its box: six bands of
 * extent (up to 32, 128, 512, 2048, 8192 cells, and beyond) for the width
 * and six for the height, so long thin boxes sit apart from square ones and
 * each level knows how far its boxes reach (its largest width and height).
 * Inside a level the entries lie in the cells of a grid by their lower-left
 * corner.  A find visits, in each level, only the cells whose corners can
 * reach the query box: those in [query min - reach, query max] on both
 * axes.  A grid is laid out for a few tens of entries a cell, its cells
 * shaped like the level's boxes (wide cells for wide boxes), and laid out
 * again when the level has doubled or many corners fell outside it.
 *
 * A cell is a chain of chunks of 16 entries stored field by field, so that
 * the four 16-bit sides of a chunk are tested together.
 *
 * The order of a find's hits is the documented one, reproduced from a key
 * each entry gets when it is stored: its size class along the search axis
 * (the rank of the class among the classes an extent can fall in), its
 * start descending, then its place in the folds descending.  That place,
 * the sequence number, counts the entries folded in before it, the entries
 * of one fold taken by extent and object number: later folds come first,
 * and inside a fold larger extents and numbers, as in the sorted copies.
 * Hits are gathered from the cells and put in key order: a few by
 * insertion, many by one counting pass over buckets of (class, start, the
 * high bits of the sequence) that leaves short runs to finish by insertion.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tov/tov_2d_store.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

enum {
    CELL_LANES = 16,
    CELL_BANDS = 6,
    CELL_LEVELS = CELL_BANDS * CELL_BANDS,
    CELL_TARGET = 24,      /* entries a cell is laid out for */
    CELL_SMALL_GRID = 64,  /* up to this many entries a level is one cell */
    CELL_STACK_HITS = 256, /* hits of a find kept on the stack */
    CELL_FEW_HITS = 24     /* up to this many, sorted by insertion */
};

/* Sixteen entries, field by field.  x1, y1 are the far sides (x + dx,
 * y + dy); seq_x, seq_y the entry's sequence numbers in the order along x
 * and along y; rank_x, rank_y the ranks of its classes. */
typedef struct cell_chunk {
    int16_t x0[CELL_LANES], y0[CELL_LANES], x1[CELL_LANES], y1[CELL_LANES];
    int32_t ind[CELL_LANES];
    uint32_t seq_x[CELL_LANES], seq_y[CELL_LANES];
    uint16_t rank_x[CELL_LANES], rank_y[CELL_LANES];
    int32_t count; /* entries used */
    int32_t next;  /* the cell's next chunk, -1 after the last */
} cell_chunk;

/* One entry on its way into a level. */
typedef struct cell_entry {
    int16_t x0, y0, x1, y1;
    int32_t ind;
    uint32_t seq_x, seq_y;
    uint16_t rank_x, rank_y;
} cell_entry;

typedef struct cell_level {
    int n;                  /* entries */
    int reach_x, reach_y;   /* largest width and height */
    int cx0, cy0, cx1, cy1; /* bounds of the lower-left corners */
    int ux1, uy1;           /* largest far sides */
    int gx0, gy0;           /* the grid's lower-left corner */
    int shx, shy;           /* cells of 2^shx by 2^shy */
    int ncols, nrows;
    int *head;              /* per cell (row by row) its first chunk, -1 none */
    cell_chunk *chunks;
    int num_chunks, alloc_chunks;
    int n_laid;             /* entries when the grid was laid out */
    int strays;             /* entries since then with a corner outside the grid */
} cell_level;

struct ix_cells {
    cell_level *levels[CELL_LEVELS];
    int used[CELL_LEVELS]; /* the levels holding entries */
    int num_used;
    uint16_t *rank_bound;  /* rising: rank r holds the extents up to rank_bound[r] */
    int num_ranks;
};

/* One hit of a find: its key in the find's order, and the object. */
typedef struct cell_hit {
    uint64_t key;
    int32_t ind;
} cell_hit;

/* ---- ranks and levels ---- */

static inline int cell_band(unsigned int extent)
{
    int band = 0;
    for (unsigned int limit = 32; band < CELL_BANDS - 1 && extent > limit; limit <<= 2)
        band++;
    return band;
}

/* The rank of an extent's class: the classes an extent can fall in are the
 * ones whose bound exceeds every bound before them, and they keep the
 * classes' order. */
static inline uint16_t cell_rank(const ix_cells *cells, unsigned int extent)
{
    int lo = 0, hi = cells->num_ranks - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (cells->rank_bound[mid] >= extent)
            hi = mid;
        else
            lo = mid + 1;
    }
    return (uint16_t)lo;
}

static int cells_make(indx *indx)
{
    ix_cells *cells = (ix_cells *)TOV_CALLOC(1, sizeof(ix_cells));
    TOV_CHECK(TOV_PTR_OK(cells), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    uint16_t *bound = (uint16_t *)TOV_MALLOC((long long)indx->num_d_groups * (long long)sizeof(uint16_t));
    if (!TOV_PTR_OK(bound)) {
        TOV_FREE(cells);
        TOV_CHECK(0, "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    }
    int num = 0;
    for (int nd = 0; nd < indx->num_d_groups; nd++)
        if (num == 0 || indx->d_group_x[nd].d > bound[num - 1])
            bound[num++] = indx->d_group_x[nd].d;
    cells->rank_bound = bound;
    cells->num_ranks = num;
    indx->cells = cells;
    return 0;
}

static void level_free(cell_level *level)
{
    if (level->head != nullptr)
        TOV_FREE(level->head);
    if (level->chunks != nullptr)
        TOV_FREE(level->chunks);
    TOV_FREE(level);
}

void ix_cells_empty(indx *indx)
{
    ix_cells *cells = indx->cells;
    if (cells == nullptr)
        return;
    for (int i = 0; i < cells->num_used; i++) {
        level_free(cells->levels[cells->used[i]]);
        cells->levels[cells->used[i]] = nullptr;
    }
    cells->num_used = 0;
}

void ix_cells_release(indx *indx)
{
    ix_cells_empty(indx);
    if (indx->cells != nullptr) {
        TOV_FREE(indx->cells->rank_bound);
        TOV_FREE(indx->cells);
    }
    indx->cells = nullptr;
}

/* ---- grids ---- */

static inline int cell_clamp(int v, int n)
{
    return v < 0 ? 0 : v >= n ? n - 1 : v;
}

static inline int cell_col(const cell_level *level, int x)
{
    return cell_clamp((x - level->gx0) >> level->shx, level->ncols);
}

static inline int cell_row(const cell_level *level, int y)
{
    return cell_clamp((y - level->gy0) >> level->shy, level->nrows);
}

/* Whether a corner lies outside the level's grid (it then goes to a border
 * cell). */
static inline bool cell_stray(const cell_level *level, int x, int y)
{
    return x < level->gx0 || y < level->gy0 || ((x - level->gx0) >> level->shx) >= level->ncols ||
           ((y - level->gy0) >> level->shy) >= level->nrows;
}

/* A power of two near v (at least 1), as its exponent. */
static int cell_shift(double v)
{
    int sh = 0;
    while (sh < 16 && (double)(2 << sh) <= v * 1.41421356)
        sh++;
    return sh;
}

/* The grid for n entries whose corners span the level's bounds: cells of
 * about CELL_TARGET entries, shaped as the level's reach (a query's corner
 * window is its size plus the reach on each axis). */
static void cell_plan(const cell_level *level, int n, int *gx0, int *gy0, int *shx, int *shy, int *ncols, int *nrows)
{
    *gx0 = level->cx0;
    *gy0 = level->cy0;
    if (n <= CELL_SMALL_GRID) {
        *shx = *shy = 16;
        *ncols = *nrows = 1;
        return;
    }
    double w = (double)level->cx1 - level->cx0 + 1, h = (double)level->cy1 - level->cy0 + 1;
    double cells = (double)n / (double)CELL_TARGET;
    double aspect = (level->reach_x + 4.0) / (level->reach_y + 4.0);
    double area = w * h / cells;
    double cw = sqrt(area * aspect), ch = sqrt(area / aspect);
    if (cw > w) {
        cw = w;
        ch = area / cw;
    }
    if (ch > h) {
        ch = h;
        cw = area / ch < w ? area / ch : w;
    }
    *shx = cell_shift(cw);
    *shy = cell_shift(ch);
    long long limit = 4 * (long long)cells + 64;
    for (;;) {
        long long cols = (((long long)level->cx1 - level->cx0) >> *shx) + 1;
        long long rows = (((long long)level->cy1 - level->cy0) >> *shy) + 1;
        if (cols * rows <= limit || (*shx >= 16 && *shy >= 16)) {
            *ncols = (int)cols;
            *nrows = (int)rows;
            return;
        }
        if ((cols >= rows && *shx < 16) || *shy >= 16)
            (*shx)++;
        else
            (*shy)++;
    }
}

static inline void chunk_put(cell_chunk *c, int lane, const cell_entry *e)
{
    c->x0[lane] = e->x0;
    c->y0[lane] = e->y0;
    c->x1[lane] = e->x1;
    c->y1[lane] = e->y1;
    c->ind[lane] = e->ind;
    c->seq_x[lane] = e->seq_x;
    c->seq_y[lane] = e->seq_y;
    c->rank_x[lane] = e->rank_x;
    c->rank_y[lane] = e->rank_y;
}

static inline void chunk_get(const cell_chunk *c, int lane, cell_entry *e)
{
    e->x0 = c->x0[lane];
    e->y0 = c->y0[lane];
    e->x1 = c->x1[lane];
    e->y1 = c->y1[lane];
    e->ind = c->ind[lane];
    e->seq_x = c->seq_x[lane];
    e->seq_y = c->seq_y[lane];
    e->rank_x = c->rank_x[lane];
    e->rank_y = c->rank_y[lane];
}

/* Adds an entry to its cell; the level has room for one more chunk. */
static inline void level_append(cell_level *level, const cell_entry *e)
{
    int cell = cell_row(level, e->y0) * level->ncols + cell_col(level, e->x0);
    int h = level->head[cell];
    if (h < 0 || level->chunks[h].count == CELL_LANES) {
        int c = level->num_chunks++;
        level->chunks[c].count = 0;
        level->chunks[c].next = h;
        level->head[cell] = h = c;
    }
    cell_chunk *chunk = &level->chunks[h];
    chunk_put(chunk, chunk->count++, e);
}

/* The level's bounds and reach take in an entry. */
static inline void level_note(cell_level *level, const cell_entry *e)
{
    if (level->n == 0) {
        level->cx0 = level->cx1 = e->x0;
        level->cy0 = level->cy1 = e->y0;
        level->ux1 = e->x1;
        level->uy1 = e->y1;
    } else {
        level->cx0 = std::min<int>(level->cx0, e->x0);
        level->cx1 = std::max<int>(level->cx1, e->x0);
        level->cy0 = std::min<int>(level->cy0, e->y0);
        level->cy1 = std::max<int>(level->cy1, e->y0);
        level->ux1 = std::max<int>(level->ux1, e->x1);
        level->uy1 = std::max<int>(level->uy1, e->y1);
    }
    level->reach_x = std::max(level->reach_x, e->x1 - e->x0);
    level->reach_y = std::max(level->reach_y, e->y1 - e->y0);
    level->n++;
}

/* A new layout of a level, made before anything changes. */
typedef struct cell_layout {
    int *head;
    cell_chunk *chunks;
    int num_chunks, alloc_chunks;
    int gx0, gy0, shx, shy, ncols, nrows;
} cell_layout;

/*
 * Lays the level out again for its entries and the k new ones (whose bounds
 * `level` has already taken in): counts per cell, then each cell's chunks
 * one after the other, row by row.  Only allocates; 0 or 11002.
 */
static int level_relayout(const cell_level *level, const cell_entry *added, int k, cell_layout *out)
{
    cell_level plan = *level;
    cell_plan(level, level->n, &plan.gx0, &plan.gy0, &plan.shx, &plan.shy, &plan.ncols, &plan.nrows);
    long long cells = (long long)plan.ncols * plan.nrows;
    int *counts = (int *)TOV_CALLOC(cells + 1, sizeof(int));
    TOV_CHECK(TOV_PTR_OK(counts), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    cell_entry e;
    for (int c = 0; c < level->num_chunks; c++)
        for (int lane = 0; lane < level->chunks[c].count; lane++)
            counts[cell_row(&plan, level->chunks[c].y0[lane]) * plan.ncols + cell_col(&plan, level->chunks[c].x0[lane])]++;
    for (int i = 0; i < k; i++)
        counts[cell_row(&plan, added[i].y0) * plan.ncols + cell_col(&plan, added[i].x0)]++;
    /* counts become each cell's first chunk; the chunks then hold the
     * cell's entries in order, the last one partly filled. */
    long long num_chunks = 0;
    for (long long cell = 0; cell < cells; cell++) {
        int n = counts[cell];
        counts[cell] = (int)num_chunks;
        num_chunks += (n + CELL_LANES - 1) / CELL_LANES;
    }
    counts[cells] = (int)num_chunks;
    long long alloc = num_chunks + num_chunks / 4 + 16;
    cell_chunk *chunks = (cell_chunk *)TOV_MALLOC(alloc * (long long)sizeof(cell_chunk));
    int *head = TOV_PTR_OK(chunks) ? (int *)TOV_MALLOC(cells * (long long)sizeof(int)) : nullptr;
    if (!TOV_PTR_OK(head)) {
        if (TOV_PTR_OK(chunks))
            TOV_FREE(chunks);
        TOV_FREE(counts);
        TOV_CHECK(0, "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    }
    for (long long cell = 0; cell < cells; cell++) {
        int first = counts[cell], end = counts[cell + 1];
        head[cell] = first < end ? first : -1;
        for (int c = first; c < end; c++) {
            chunks[c].count = 0;
            chunks[c].next = -1;
        }
    }
    /* Fill each cell's chunks from its first; head moves to the chunk being
     * filled, and each full chunk is chained behind the next. */
    plan.head = head;
    plan.chunks = chunks;
    for (int c = 0; c < level->num_chunks; c++) {
        for (int lane = 0; lane < level->chunks[c].count; lane++) {
            chunk_get(&level->chunks[c], lane, &e);
            int cell = cell_row(&plan, e.y0) * plan.ncols + cell_col(&plan, e.x0);
            cell_chunk *to = &chunks[head[cell]];
            if (to->count == CELL_LANES) {
                int prev = head[cell];
                to = &chunks[++head[cell]];
                to->next = prev;
            }
            chunk_put(to, to->count++, &e);
        }
    }
    for (int i = 0; i < k; i++) {
        int cell = cell_row(&plan, added[i].y0) * plan.ncols + cell_col(&plan, added[i].x0);
        cell_chunk *to = &chunks[head[cell]];
        if (to->count == CELL_LANES) {
            int prev = head[cell];
            to = &chunks[++head[cell]];
            to->next = prev;
        }
        chunk_put(to, to->count++, &added[i]);
    }
    TOV_FREE(counts);
    out->head = head;
    out->chunks = chunks;
    out->num_chunks = (int)num_chunks;
    out->alloc_chunks = (int)alloc;
    out->gx0 = plan.gx0;
    out->gy0 = plan.gy0;
    out->shx = plan.shx;
    out->shy = plan.shy;
    out->ncols = plan.ncols;
    out->nrows = plan.nrows;
    return 0;
}

/* ---- folding the queue in ---- */

/* Work of one level in a fold: its new entries, and a new layout or the
 * room for them in the old one. */
typedef struct cell_work {
    int first, k;       /* the level's new entries in the fold's grouped array */
    bool fresh;         /* the level was made by this fold */
    bool relaid;
    cell_layout layout;
} cell_work;

static bool cell_seq_less_x(const cell_entry *batch, int a, int b)
{
    int ea = batch[a].x1 - batch[a].x0, eb = batch[b].x1 - batch[b].x0;
    return ea != eb ? ea < eb : batch[a].ind < batch[b].ind;
}

/*
 * Puts the fold's g entries (grouped by level: level_of[i] is entry i's
 * level, in ascending order) into their levels, all memory taken first: on
 * 11002 nothing has changed.
 */
static int cells_place(ix_cells *cells, const cell_entry *grouped, const int *level_of, int g)
{
    cell_work work[CELL_LEVELS];
    int num_work = 0;
    int status = 0;
    for (int i = 0; i < g && status == 0;) {
        int lv = level_of[i], j = i;
        while (j < g && level_of[j] == lv)
            j++;
        cell_work *w = &work[num_work++];
        w->first = i;
        w->k = j - i;
        w->fresh = cells->levels[lv] == nullptr;
        w->relaid = false;
        i = j;
        if (w->fresh) {
            cell_level *level = (cell_level *)TOV_CALLOC(1, sizeof(cell_level));
            if (!TOV_PTR_OK(level)) {
                tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
                status = TOV_2D_ERR_MEM;
                num_work--;
                break;
            }
            cells->levels[lv] = level;
        }
        cell_level *level = cells->levels[lv];
        /* The bounds the level will have, for the layout and the stray
         * count (taken on a copy; the level changes at the commit). */
        cell_level after = *level;
        int strays = 0;
        for (int t = w->first; t < w->first + w->k; t++) {
            level_note(&after, &grouped[t]);
            strays += level->head == nullptr || cell_stray(level, grouped[t].x0, grouped[t].y0);
        }
        bool relay = level->head == nullptr || (after.n > CELL_SMALL_GRID && after.n > 2 * level->n_laid) ||
                     level->strays + strays > level->n_laid / 2 + CELL_SMALL_GRID;
        if (relay) {
            status = level_relayout(&after, &grouped[w->first], w->k, &w->layout);
            w->relaid = status == 0;
        } else if (level->num_chunks + w->k > level->alloc_chunks) {
            long long want = std::max<long long>(2LL * level->alloc_chunks, (long long)level->num_chunks + w->k);
            cell_chunk *grown = want * (long long)sizeof(cell_chunk) <= 0x7fffffffLL
                                    ? (cell_chunk *)TOV_REALLOC(level->chunks, want * (long long)sizeof(cell_chunk))
                                    : nullptr;
            if (!TOV_PTR_OK(grown)) {
                tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
                status = TOV_2D_ERR_MEM;
            } else {
                level->chunks = grown;
                level->alloc_chunks = (int)want;
            }
        }
    }
    if (status != 0) {
        for (int i = 0; i < num_work; i++) {
            cell_work *w = &work[i];
            int lv = level_of[w->first];
            if (w->relaid) {
                TOV_FREE(w->layout.head);
                TOV_FREE(w->layout.chunks);
            }
            if (w->fresh) {
                level_free(cells->levels[lv]);
                cells->levels[lv] = nullptr;
            }
        }
        return status;
    }
    for (int i = 0; i < num_work; i++) {
        cell_work *w = &work[i];
        int lv = level_of[w->first];
        cell_level *level = cells->levels[lv];
        if (w->fresh)
            cells->used[cells->num_used++] = lv;
        int strays = 0;
        for (int t = w->first; t < w->first + w->k; t++) {
            if (!w->relaid)
                strays += cell_stray(level, grouped[t].x0, grouped[t].y0);
            level_note(level, &grouped[t]);
        }
        if (w->relaid) {
            if (level->head != nullptr)
                TOV_FREE(level->head);
            if (level->chunks != nullptr)
                TOV_FREE(level->chunks);
            level->head = w->layout.head;
            level->chunks = w->layout.chunks;
            level->num_chunks = w->layout.num_chunks;
            level->alloc_chunks = w->layout.alloc_chunks;
            level->gx0 = w->layout.gx0;
            level->gy0 = w->layout.gy0;
            level->shx = w->layout.shx;
            level->shy = w->layout.shy;
            level->ncols = w->layout.ncols;
            level->nrows = w->layout.nrows;
            level->n_laid = level->n;
            level->strays = 0;
        } else {
            for (int t = w->first; t < w->first + w->k; t++)
                level_append(level, &grouped[t]);
            level->strays += strays;
        }
    }
    return 0;
}

int ix_cells_fold(indx *indx)
{
    int n = indx->num_b_unsort;
    if (indx->cells == nullptr)
        TOV_TRY(cells_make(indx));
    ix_cells *cells = indx->cells;
    /* The batch's entries, and their orders by (width, number) and
     * (height, number) that give the sequence numbers. */
    cell_entry *batch = nullptr;
    int *order = nullptr;
    if (n > 0) {
        batch = (cell_entry *)TOV_MALLOC(2LL * n * (long long)sizeof(cell_entry));
        TOV_CHECK(TOV_PTR_OK(batch), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
        order = (int *)TOV_MALLOC(2LL * n * (long long)sizeof(int));
        if (!TOV_PTR_OK(order)) {
            TOV_FREE(batch);
            TOV_CHECK(0, "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
        }
    }
    int alloc_b = indx->alloc_b;
    int g = 0, status = 0;
    for (int q = n - 1; q >= 0; q--) {
        int ind = indx->b_unsort_array[q];
        if (!(ind >= 0 && ind < alloc_b)) {
            tov__log_assert(indx->sorted ? "ind >= 0 && ind < indx->alloc_b" : "ind >= 0 && ind < alloc_b",
                            __FILE__, __LINE__);
            status = TOV_2D_ERR;
            break;
        }
        ix_obj *o = &indx->b_array[ind];
        if ((o->flags & (IX_PRESENT | IX_QUEUED)) != (IX_PRESENT | IX_QUEUED)) {
            o->flags &= (uint16_t)~IX_QUEUED;
            continue;
        }
        o->flags &= (uint16_t)~IX_QUEUED;
        cell_entry *e = &batch[g++];
        e->x0 = o->x;
        e->y0 = o->y;
        e->x1 = (int16_t)(o->x + o->dx);
        e->y1 = (int16_t)(o->y + o->dy);
        e->ind = ind;
        e->rank_x = cell_rank(cells, o->dx);
        e->rank_y = cell_rank(cells, o->dy);
    }
    if (status == 0 && !indx->sorted && (long long)indx->num_index + g > indx->alloc_index) {
        tov__log_assert("num_index < alloc_index", __FILE__, __LINE__);
        status = TOV_2D_ERR;
    }
    if (status == 0 && indx->sorted && (long long)indx->alloc_index < (long long)indx->num_index + g) {
        /* The documented copies would grow by twice the entries the fold
         * brings. */
        long long grown = (long long)indx->num_index + 2LL * g;
        indx->alloc_index = grown > 0x7fffffffLL ? 0x7fffffff : (int)grown;
    }
    if (status == 0 && g > 0) {
        /* Sequence numbers: the entries folded before, then this fold's by
         * (width, number) along x and (height, number) along y. */
        int *ox = order, *oy = order + n;
        for (int i = 0; i < g; i++)
            ox[i] = oy[i] = i;
        std::sort(ox, ox + g, [batch](int a, int b) { return cell_seq_less_x(batch, a, b); });
        std::sort(oy, oy + g, [batch](int a, int b) {
            int ea = batch[a].y1 - batch[a].y0, eb = batch[b].y1 - batch[b].y0;
            return ea != eb ? ea < eb : batch[a].ind < batch[b].ind;
        });
        uint32_t base = (uint32_t)indx->num_index;
        for (int i = 0; i < g; i++) {
            batch[ox[i]].seq_x = base + (uint32_t)i;
            batch[oy[i]].seq_y = base + (uint32_t)i;
        }
        /* Grouped by level (a counting pass into the second half). */
        int start[CELL_LEVELS + 1] = {0};
        for (int i = 0; i < g; i++) {
            int w = batch[i].x1 - batch[i].x0, h = batch[i].y1 - batch[i].y0;
            start[cell_band((unsigned)w) * CELL_BANDS + cell_band((unsigned)h) + 1]++;
        }
        for (int lv = 0; lv < CELL_LEVELS; lv++)
            start[lv + 1] += start[lv];
        cell_entry *grouped = batch + n;
        int *level_of = ox; /* the orders are used up */
        for (int i = 0; i < g; i++) {
            int w = batch[i].x1 - batch[i].x0, h = batch[i].y1 - batch[i].y0;
            int lv = cell_band((unsigned)w) * CELL_BANDS + cell_band((unsigned)h);
            level_of[start[lv]] = lv;
            grouped[start[lv]++] = batch[i];
        }
        status = cells_place(cells, grouped, level_of, g);
        if (status != 0)
            status_check(__FILE__, __LINE__);
    }
    if (status != 0) {
        /* Queue the batch again: nothing of it was placed. */
        for (int i = 0; i < g; i++)
            indx->b_array[batch[i].ind].flags |= IX_QUEUED;
    }
    if (batch != nullptr) {
        TOV_FREE(batch);
        TOV_FREE(order);
    }
    if (status != 0)
        return status;
    indx->num_index += g;
    if (indx->alloc_index < indx->num_index)
        indx->alloc_index = indx->num_index;
    ix_free_queue(indx);
    return 0;
}

/* ---- finding ---- */

/* The hits of a find, on the stack until they outgrow it. */
typedef struct cell_hits {
    cell_hit *hit;
    int num, cap;
    cell_hit stack[CELL_STACK_HITS];
} cell_hits;

static int hits_grow(cell_hits *hits)
{
    long long cap = 4LL * hits->cap;
    cell_hit *grown = cap * (long long)sizeof(cell_hit) <= 0x7fffffffLL
                          ? (cell_hit *)TOV_MALLOC(cap * (long long)sizeof(cell_hit))
                          : nullptr;
    TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    memcpy(grown, hits->hit, (size_t)hits->num * sizeof(cell_hit));
    if (hits->hit != hits->stack)
        TOV_FREE(hits->hit);
    hits->hit = grown;
    hits->cap = (int)cap;
    return 0;
}

/* The lanes of a chunk whose boxes meet the query, as a bit mask. */
static inline unsigned int chunk_meets(const cell_chunk *c, int xmin, int ymin, int xmax, int ymax)
{
#if defined(__SSE2__)
    const __m128i qx0 = _mm_set1_epi16((short)xmin), qy0 = _mm_set1_epi16((short)ymin);
    const __m128i qx1 = _mm_set1_epi16((short)xmax), qy1 = _mm_set1_epi16((short)ymax);
    __m128i miss[2];
    for (int half = 0; half < 2; half++) {
        __m128i x0 = _mm_loadu_si128((const __m128i *)(c->x0 + 8 * half));
        __m128i y0 = _mm_loadu_si128((const __m128i *)(c->y0 + 8 * half));
        __m128i x1 = _mm_loadu_si128((const __m128i *)(c->x1 + 8 * half));
        __m128i y1 = _mm_loadu_si128((const __m128i *)(c->y1 + 8 * half));
        miss[half] = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(x0, qx1), _mm_cmpgt_epi16(qx0, x1)),
                                  _mm_or_si128(_mm_cmpgt_epi16(y0, qy1), _mm_cmpgt_epi16(qy0, y1)));
    }
    unsigned int missed = (unsigned int)_mm_movemask_epi8(_mm_packs_epi16(miss[0], miss[1]));
    return ~missed & ((1u << c->count) - 1u);
#else
    unsigned int meets = 0;
    for (int lane = 0; lane < c->count; lane++)
        meets |= (unsigned int)(c->x0[lane] <= xmax && c->x1[lane] >= xmin && c->y0[lane] <= ymax &&
                                c->y1[lane] >= ymin)
                 << lane;
    return meets;
#endif
}

/* Orders the hits by key: a few by insertion; more by one counting pass
 * over buckets of the key's top (class and start, made dense) and the high
 * bits of its sequence part, the short runs left finished by insertion.
 * scratch holds num hits. */
static void hits_insertion(cell_hit *h, int num)
{
    for (int i = 1; i < num; i++) {
        cell_hit v = h[i];
        int j = i;
        while (j > 0 && h[j - 1].key > v.key) {
            h[j] = h[j - 1];
            j--;
        }
        h[j] = v;
    }
}

static int hits_sort(cell_hits *hits)
{
    cell_hit *h = hits->hit;
    int num = hits->num;
    if (num <= CELL_FEW_HITS) {
        hits_insertion(h, num);
        return 0;
    }
    uint32_t top_min = UINT32_MAX, top_max = 0, low_min = UINT32_MAX, low_max = 0;
    uint32_t start_min = UINT32_MAX, start_max = 0;
    for (int i = 0; i < num; i++) {
        uint32_t top = (uint32_t)(h[i].key >> 32), low = (uint32_t)h[i].key, start = top & 0xFFFF;
        top_min = std::min(top_min, top);
        top_max = std::max(top_max, top);
        low_min = std::min(low_min, low);
        low_max = std::max(low_max, low);
        start_min = std::min(start_min, start);
        start_max = std::max(start_max, start);
    }
    uint64_t span = (uint64_t)start_max - start_min + 1;
    uint64_t tops = ((uint64_t)(top_max >> 16) - (top_min >> 16)) * span + span;
    uint64_t want = 2ULL * (uint64_t)num;
    if (tops > want || tops * 2 > 0x7fffffffULL / sizeof(int)) {
        std::sort(h, h + num, [](const cell_hit &a, const cell_hit &b) { return a.key < b.key; });
        return 0;
    }
    /* Sequence bits to add to the buckets, as many as keep them within
     * twice the hits. */
    int low_bits = 0;
    uint32_t low_span = low_max - low_min;
    while (low_bits < 32 && (low_span >> low_bits) != 0)
        low_bits++;
    int extra = 0;
    while (extra < low_bits && (tops << (extra + 1)) <= want)
        extra++;
    int shift = low_bits - extra;
    uint64_t buckets = tops << extra;
    int *count = (int *)TOV_CALLOC((long long)buckets + 1, sizeof(int));
    cell_hit *out = TOV_PTR_OK(count) ? (cell_hit *)TOV_MALLOC((long long)num * (long long)sizeof(cell_hit)) : nullptr;
    if (!TOV_PTR_OK(out)) {
        if (TOV_PTR_OK(count))
            TOV_FREE(count);
        std::sort(h, h + num, [](const cell_hit &a, const cell_hit &b) { return a.key < b.key; });
        return 0;
    }
    auto bucket_of = [&](uint64_t key) -> uint64_t {
        uint32_t top = (uint32_t)(key >> 32);
        uint64_t dense = (uint64_t)((top >> 16) - (top_min >> 16)) * span + ((top & 0xFFFF) - start_min);
        return (dense << extra) | ((((uint32_t)key) - low_min) >> shift);
    };
    for (int i = 0; i < num; i++)
        count[bucket_of(h[i].key) + 1]++;
    for (uint64_t b = 0; b < buckets; b++)
        count[b + 1] += count[b];
    for (int i = 0; i < num; i++)
        out[count[bucket_of(h[i].key)]++] = h[i];
    /* Runs of one bucket are short: finish them by insertion. */
    int run = 0;
    for (int i = 1; i <= num; i++) {
        if (i == num || bucket_of(out[i].key) != bucket_of(out[run].key)) {
            if (i - run > 1)
                hits_insertion(out + run, i - run);
            run = i;
        }
    }
    memcpy(h, out, (size_t)num * sizeof(cell_hit));
    TOV_FREE(out);
    TOV_FREE(count);
    return 0;
}

int ix_cells_find(indx *indx, int along_x, int xmin, int ymin, int xmax, int ymax, ind_list *list)
{
    ix_cells *cells = indx->cells;
    if (cells == nullptr)
        return 0;
    cell_hits hits;
    hits.hit = hits.stack;
    hits.num = 0;
    hits.cap = CELL_STACK_HITS;
    int status = 0;
    for (int u = 0; u < cells->num_used && status == 0; u++) {
        const cell_level *level = cells->levels[cells->used[u]];
        if (level->cx0 > xmax || level->ux1 < xmin || level->cy0 > ymax || level->uy1 < ymin)
            continue;
        /* Corners that can reach the query: [min - reach, max] on each axis. */
        int c0 = cell_col(level, xmin - level->reach_x), c1 = cell_col(level, xmax);
        int r0 = cell_row(level, ymin - level->reach_y), r1 = cell_row(level, ymax);
        for (int r = r0; r <= r1 && status == 0; r++) {
            const int *head = level->head + (long long)r * level->ncols;
            for (int c = c0; c <= c1 && status == 0; c++) {
                for (int k = head[c]; k >= 0; k = level->chunks[k].next) {
                    const cell_chunk *chunk = &level->chunks[k];
                    unsigned int meets = chunk_meets(chunk, xmin, ymin, xmax, ymax);
                    if (meets == 0)
                        continue;
                    if (hits.num + CELL_LANES > hits.cap && (status = hits_grow(&hits)) != 0)
                        break;
                    do {
                        int lane = __builtin_ctz(meets);
                        meets &= meets - 1;
                        uint64_t key = along_x ? ((uint64_t)chunk->rank_x[lane] << 48) |
                                                     ((uint64_t)(uint16_t)(32767 - chunk->x0[lane]) << 32) |
                                                     (uint64_t)(0xFFFFFFFFu - chunk->seq_x[lane])
                                               : ((uint64_t)chunk->rank_y[lane] << 48) |
                                                     ((uint64_t)(uint16_t)(32767 - chunk->y0[lane]) << 32) |
                                                     (uint64_t)(0xFFFFFFFFu - chunk->seq_y[lane]);
                        hits.hit[hits.num].key = key;
                        hits.hit[hits.num].ind = chunk->ind[lane];
                        hits.num++;
                    } while (meets != 0);
                }
            }
        }
    }
    if (status == 0)
        status = hits_sort(&hits);
    /* Report in order; an object's flags are fetched a few hits ahead. */
    for (int i = 0; i < hits.num && status == 0; i++) {
        if (i + 8 < hits.num) {
            int ahead = hits.hit[i + 8].ind;
            if (ahead >= 0 && ahead < indx->alloc_b)
                __builtin_prefetch(&indx->b_array[ahead], 1);
        }
        int ind = hits.hit[i].ind;
        if (ind >= 0 && ind < indx->alloc_b) {
            ix_obj *o = &indx->b_array[ind];
            if (!(o->flags & IX_PRESENT) || ix_stamp(o) == indx->find_stamp)
                continue;
            if (list->num < list->num_alloc && list->num >= 0) {
                list->ind[list->num++] = ind;
                ix_set_stamp(o, indx->find_stamp);
                continue;
            }
        }
        status = ix_report(indx, ind, list);
        if (status != 0)
            status_check(__FILE__, __LINE__);
    }
    if (hits.hit != hits.stack)
        TOV_FREE(hits.hit);
    return status;
}
