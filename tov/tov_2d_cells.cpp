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
 * Entries go in chunks of 16, their boxes (four 16-bit sides, field by
 * field, so that a chunk's sixteen boxes are tested together) apart from
 * the rest.  A layout puts each cell's chunks one after the other, row by
 * row, so a find reads one run of chunks per row of cells it visits;
 * entries that arrive later fill the cell's last chunk and then chunks
 * chained to the cell, until the next layout.  Each chunk also keeps the
 * box covering its entries: most chunks a find visits lie in the margin
 * that the level's reach adds below and left of the query, and are passed
 * over on that box alone.
 *
 * The order of a find's hits is the documented one, reproduced from a key
 * each entry gets when it is stored (one for each axis, kept with it): its
 * size class along the search axis (the rank of the class among the
 * classes an extent can fall in), its start descending, then its place in
 * the folds descending.  That place, the sequence number, counts the
 * entries folded in before it, the entries of one fold taken by extent and
 * object number: later folds come first, and inside a fold larger extents
 * and numbers, as in the sorted copies.  Hits are gathered from the cells
 * and put in key order: a few by insertion, many by stable counting
 * passes, the sequence part first, then class and start.  Each pass's
 * buckets are known before the hits are: the sequence numbers lie below
 * the entries folded in, and the levels that gave hits bound their
 * classes and starts.
 *
 * Once a caller has asked which of a few objects a find would report
 * first, the store also keeps each object's hull, two boxes covering all
 * its entries, so that such a search reads only the cells where those
 * objects can lie rather than every cell the query spans.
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
    CELL_FEW_HITS = 64     /* up to this many, sorted by insertion */
};

/* The boxes of sixteen entries, field by field: x1, y1 are the far sides
 * (x + dx, y + dy); then their objects, on the line after the boxes, so
 * that a hit's object is read from where its box was just tested. */
typedef struct cell_boxes {
    int16_t x0[CELL_LANES], y0[CELL_LANES], x1[CELL_LANES], y1[CELL_LANES];
    int32_t ind[CELL_LANES];
} cell_boxes;

/* The rest of sixteen entries, read only to order hits: their order keys
 * along x and along y (key_top), made once when they are stored rather
 * than by every find that meets them; each axis's sixteen together, since
 * a find orders along one axis and so reads only that axis's two lines
 * of a chunk. */
typedef struct cell_more {
    uint64_t key_x[CELL_LANES], key_y[CELL_LANES];
} cell_more;

/* One entry on its way into a level. */
typedef struct cell_entry {
    int16_t x0, y0, x1, y1;
    int32_t ind;
    uint64_t key_x, key_y;
} cell_entry;

/*
 * The order key of an entry along an axis: its class's rank, then its
 * box's low side on the axis (higher first), then its sequence number
 * (later first); a find reports its hits by ascending key.  A fold makes
 * it in two steps: the top when it takes the entry from the queue, the
 * sequence part once it has numbered the fold's entries.
 */
static inline uint64_t key_top(uint16_t rank, int16_t low)
{
    return ((uint64_t)rank << 48) | ((uint64_t)(uint16_t)(32767 - low) << 32);
}

static inline void key_set_seq(uint64_t *key, uint32_t seq)
{
    *key = (*key & 0xFFFFFFFF00000000ULL) | (uint64_t)(0xFFFFFFFFu - seq);
}

/* A box covering a chunk's entries, its far sides complemented (nx1 =
 * ~x1): the four sides then all take in an entry by their minimum, and a
 * find passes over the chunk when one of them exceeds the query's
 * (xmax, ymax, ~xmin, ~ymin), without testing its sixteen boxes.  Most
 * chunks a find visits lie in the margin below or left of the query that
 * only the level's longest boxes cross. */
typedef struct cell_bound {
    int16_t x0, y0, nx1, ny1;
} cell_bound;

/* The chunks of a level: boxes, the rest, their bounds, entries used, and
 * the chain of a cell's chunks added after its layout. */
typedef struct cell_chunks {
    cell_boxes *box;
    cell_more *more;
    cell_bound *bound;
    uint8_t *count;
    int32_t *next;
    int num, alloc;
} cell_chunks;

typedef struct cell_level {
    int n;                  /* entries */
    int reach_x, reach_y;   /* largest width and height */
    int cx0, cy0, cx1, cy1; /* bounds of the lower-left corners */
    int ux1, uy1;           /* largest far sides */
    int gx0, gy0;           /* the grid's lower-left corner */
    int shx, shy;           /* cells of 2^shx by 2^shy */
    int ncols, nrows;
    int *first;             /* cell c's laid-out chunks: [first[c], first[c + 1]) */
    int *added;             /* cell c's chain of later chunks, -1 none */
    cell_chunks chunks;
    int n_laid;             /* entries when the grid was laid out */
    int strays;             /* entries since then with a corner outside the grid */
} cell_level;

/* One hit of a find: its key in the find's order, the object, and (while
 * many are being ordered) its bucket. */
typedef struct cell_hit {
    uint64_t key;
    int32_t ind;
    uint32_t bucket;
} cell_hit;

/* A box in cells; empty when x0 > x1. */
typedef struct cell_box {
    int16_t x0, y0, x1, y1;
} cell_box;

/* Two boxes covering the entries of one object folded in since the store
 * was last emptied, each entry within one of them: the recent box grows
 * with entries that meet it; an entry apart from it (the object's record
 * reused elsewhere) starts it anew, its old extent going to the older
 * box.  Both empty for an object without entries. */
typedef struct cell_hull {
    cell_box recent, older;
} cell_hull;

static const cell_box CELL_NO_BOX = {1, 1, 0, 0};

struct ix_cells {
    cell_level *levels[CELL_LEVELS];
    int used[CELL_LEVELS]; /* the levels holding entries */
    int num_used;
    uint16_t *rank_bound;  /* rising: rank r holds the extents up to rank_bound[r] */
    int num_ranks;
    /* Work space of large finds, kept with the index (memory a find would
     * otherwise take from the system and give back each time): the hits,
     * their ordered copy and the bucket counts. */
    cell_hit *hit_space;
    long long hit_cap;     /* hits each half of hit_space holds */
    int *count_space;
    long long count_cap;
    /* Per object, two boxes covering every entry it has here (cell_hull):
     * a search for a few known objects needs to look only where they can
     * lie.  Given up (hulls_lost) when its growth is refused, until the
     * next empty; an index never searched that way keeps none. */
    cell_hull *hull;
    int hull_cap;
    bool hulls_on;   /* kept since the first search for known objects */
    bool hulls_lost;
};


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

static void chunks_free(cell_chunks *c)
{
    if (c->box != nullptr)
        TOV_FREE(c->box);
    c->box = nullptr;
    c->more = nullptr;
    c->bound = nullptr;
    c->count = nullptr;
    c->next = nullptr;
    c->num = c->alloc = 0;
}

/* Room for `alloc` chunks in one allocation (boxes first, 64-byte
 * aligned as the manager's blocks are 16-byte aligned: the boxes of a
 * chunk take two lines when the block is). */
static bool chunks_alloc(cell_chunks *c, long long alloc)
{
    long long bytes = alloc * (long long)(sizeof(cell_boxes) + sizeof(cell_more) + sizeof(cell_bound) + sizeof(uint8_t) +
                                          sizeof(int32_t));
    void *mem = alloc > 0 && bytes <= 0x7fffffffLL ? TOV_MALLOC(bytes) : nullptr;
    if (!TOV_PTR_OK(mem))
        return false;
    c->box = (cell_boxes *)mem;
    c->more = (cell_more *)(c->box + alloc);
    c->bound = (cell_bound *)(c->more + alloc);
    c->next = (int32_t *)(c->bound + alloc);
    c->count = (uint8_t *)(c->next + alloc);
    c->num = 0;
    c->alloc = (int)alloc;
    return true;
}

/* Grows the chunks to `alloc`, keeping them; false (and nothing changed)
 * when the memory is refused. */
static bool chunks_grow(cell_chunks *c, long long alloc)
{
    cell_chunks grown;
    if (!chunks_alloc(&grown, alloc))
        return false;
    if (c->num > 0) {
        memcpy(grown.box, c->box, (size_t)c->num * sizeof(cell_boxes));
        memcpy(grown.more, c->more, (size_t)c->num * sizeof(cell_more));
        memcpy(grown.bound, c->bound, (size_t)c->num * sizeof(cell_bound));
        memcpy(grown.next, c->next, (size_t)c->num * sizeof(int32_t));
        memcpy(grown.count, c->count, (size_t)c->num * sizeof(uint8_t));
    }
    grown.num = c->num;
    chunks_free(c);
    *c = grown;
    return true;
}

static void level_free(cell_level *level)
{
    if (level->first != nullptr)
        TOV_FREE(level->first);
    chunks_free(&level->chunks);
    TOV_FREE(level);
}

static void hulls_clear(ix_cells *cells);

void ix_cells_empty(indx *indx)
{
    ix_cells *cells = indx->cells;
    if (cells == nullptr)
        return;
    hulls_clear(cells);
    for (int i = 0; i < cells->num_used; i++) {
        level_free(cells->levels[cells->used[i]]);
        cells->levels[cells->used[i]] = nullptr;
    }
    cells->num_used = 0;
    cells->hulls_lost = false;
}

void ix_cells_release(indx *indx)
{
    ix_cells_empty(indx);
    if (indx->cells != nullptr) {
        TOV_FREE(indx->cells->rank_bound);
        if (indx->cells->hit_space != nullptr)
            TOV_FREE(indx->cells->hit_space);
        if (indx->cells->count_space != nullptr)
            TOV_FREE(indx->cells->count_space);
        if (indx->cells->hull != nullptr)
            TOV_FREE(indx->cells->hull);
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

static inline void chunk_put(cell_chunks *c, int k, int lane, const cell_entry *e)
{
    c->box[k].x0[lane] = e->x0;
    c->box[k].y0[lane] = e->y0;
    c->box[k].x1[lane] = e->x1;
    c->box[k].y1[lane] = e->y1;
    c->box[k].ind[lane] = e->ind;
    c->more[k].key_x[lane] = e->key_x;
    c->more[k].key_y[lane] = e->key_y;
    const cell_bound with = {e->x0, e->y0, (int16_t)~e->x1, (int16_t)~e->y1};
    cell_bound *bound = &c->bound[k];
    if (lane == 0) {
        *bound = with;
        return;
    }
    bound->x0 = std::min(bound->x0, with.x0);
    bound->y0 = std::min(bound->y0, with.y0);
    bound->nx1 = std::min(bound->nx1, with.nx1);
    bound->ny1 = std::min(bound->ny1, with.ny1);
}

static inline void chunk_get(const cell_chunks *c, int k, int lane, cell_entry *e)
{
    e->x0 = c->box[k].x0[lane];
    e->y0 = c->box[k].y0[lane];
    e->x1 = c->box[k].x1[lane];
    e->y1 = c->box[k].y1[lane];
    e->ind = c->box[k].ind[lane];
    e->key_x = c->more[k].key_x[lane];
    e->key_y = c->more[k].key_y[lane];
}

/* Adds an entry to its cell: into the cell's last laid-out chunk while it
 * has room, then into its chain of added chunks.  The level has room for
 * one more chunk. */
static inline void level_append(cell_level *level, const cell_entry *e)
{
    int cell = cell_row(level, e->y0) * level->ncols + cell_col(level, e->x0);
    cell_chunks *c = &level->chunks;
    int k = level->added[cell];
    if (k < 0) {
        int last = level->first[cell + 1] - 1;
        if (last >= level->first[cell] && c->count[last] < CELL_LANES)
            k = last;
    }
    if (k < 0 || c->count[k] == CELL_LANES) {
        int fresh = c->num++;
        c->count[fresh] = 0;
        c->next[fresh] = level->added[cell];
        level->added[cell] = k = fresh;
    }
    chunk_put(c, k, c->count[k]++, e);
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
    int *first, *added; /* one allocation: first has cells + 1 entries */
    cell_chunks chunks;
    int gx0, gy0, shx, shy, ncols, nrows;
} cell_layout;

/* Calls f(entry) for each entry of the level. */
template <typename F> static void level_each(const cell_level *level, F f)
{
    cell_entry e;
    const cell_chunks *c = &level->chunks;
    for (int k = 0; k < c->num; k++)
        for (int lane = 0; lane < c->count[k]; lane++) {
            chunk_get(c, k, lane, &e);
            f(e);
        }
}

/* ---- object hulls ---- */

/* Room for the hulls of objects 0 .. want - 1, the new ones invalid;
 * false when the memory is refused. */
static bool hulls_reserve(ix_cells *cells, int want)
{
    if (want <= cells->hull_cap)
        return true;
    long long cap = std::max<long long>(want, cells->hull_cap + cells->hull_cap / 2);
    if (cap * (long long)sizeof(cell_hull) > 0x7fffffffLL)
        cap = want;
    if (cap * (long long)sizeof(cell_hull) > 0x7fffffffLL)
        return false;
    cell_hull *grown = (cell_hull *)TOV_REALLOC(cells->hull, cap * (long long)sizeof(cell_hull));
    if (!TOV_PTR_OK(grown))
        return false;
    for (long long i = cells->hull_cap; i < cap; i++)
        grown[i] = cell_hull{CELL_NO_BOX, CELL_NO_BOX};
    cells->hull = grown;
    cells->hull_cap = (int)cap;
    return true;
}

/* into becomes the box covering both (either may be empty). */
static inline void box_take(cell_box *into, const cell_box *b)
{
    if (b->x0 > b->x1)
        return;
    if (into->x0 > into->x1) {
        *into = *b;
        return;
    }
    into->x0 = std::min(into->x0, b->x0);
    into->y0 = std::min(into->y0, b->y0);
    into->x1 = std::max(into->x1, b->x1);
    into->y1 = std::max(into->y1, b->y1);
}

/* The hull of e's object takes in e's box (room made by hulls_reserve). */
static inline void hull_take(ix_cells *cells, const cell_entry *e)
{
    cell_hull *h = &cells->hull[e->ind];
    const cell_box b = {e->x0, e->y0, e->x1, e->y1};
    const cell_box *r = &h->recent;
    if (r->x0 > r->x1) {
        h->recent = b;
        return;
    }
    if (b.x0 <= r->x1 && b.x1 >= r->x0 && b.y0 <= r->y1 && b.y1 >= r->y0) {
        box_take(&h->recent, &b);
        return;
    }
    box_take(&h->older, &h->recent);
    h->recent = b;
}

/* Empties the hulls of the objects with entries: every other hull is
 * empty, a hull taking in only entries. */
static void hulls_clear(ix_cells *cells)
{
    if (!cells->hulls_on)
        return;
    for (int u = 0; u < cells->num_used; u++)
        level_each(cells->levels[cells->used[u]], [&](const cell_entry &e) {
            if (e.ind >= 0 && e.ind < cells->hull_cap)
                cells->hull[e.ind] = cell_hull{CELL_NO_BOX, CELL_NO_BOX};
        });
}

/* Keeps hulls from now on: those of the entries already stored, then each
 * fold's. */
static void hulls_start(indx *indx)
{
    ix_cells *cells = indx->cells;
    cells->hulls_on = true;
    if (!hulls_reserve(cells, indx->alloc_b)) {
        cells->hulls_lost = true;
        return;
    }
    for (int u = 0; u < cells->num_used; u++)
        level_each(cells->levels[cells->used[u]], [&](const cell_entry &e) { hull_take(cells, &e); });
}

/*
 * Lays the level out again for its entries and the k new ones,
 * batch[added[i]] (whose bounds `level` has already taken in): counts per
 * cell, then each cell's chunks one after the other, row by row.  Only
 * allocates; 0 or 11002.
 */
static int level_relayout(const cell_level *level, const cell_entry *batch, const int *added, int k, cell_layout *out)
{
    cell_level plan = *level;
    cell_plan(level, level->n, &plan.gx0, &plan.gy0, &plan.shx, &plan.shy, &plan.ncols, &plan.nrows);
    long long cells = (long long)plan.ncols * plan.nrows;
    int *first = (int *)TOV_MALLOC((2 * cells + 1) * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(first), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    int *fill = first + cells + 1; /* counts, then each cell's next free slot; ends as `added` */
    memset(fill, 0, (size_t)cells * sizeof(int));
    level_each(level, [&](const cell_entry &e) { fill[cell_row(&plan, e.y0) * plan.ncols + cell_col(&plan, e.x0)]++; });
    for (int i = 0; i < k; i++)
        fill[cell_row(&plan, batch[added[i]].y0) * plan.ncols + cell_col(&plan, batch[added[i]].x0)]++;
    /* Each cell's chunks follow the cell before; fill becomes the cell's
     * next slot, counted in entries. */
    long long num_chunks = 0;
    for (long long cell = 0; cell < cells; cell++) {
        first[cell] = (int)num_chunks;
        int n = fill[cell];
        fill[cell] = (int)num_chunks * CELL_LANES;
        num_chunks += (n + CELL_LANES - 1) / CELL_LANES;
    }
    first[cells] = (int)num_chunks;
    cell_chunks chunks;
    if (!chunks_alloc(&chunks, num_chunks + num_chunks / 2 + 16)) {
        TOV_FREE(first);
        TOV_CHECK(0, "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    }
    chunks.num = (int)num_chunks;
    memset(chunks.count, 0, (size_t)num_chunks);
    for (long long c = 0; c < num_chunks; c++)
        chunks.next[c] = -1;
    auto put = [&](const cell_entry &e) {
        int slot = fill[cell_row(&plan, e.y0) * plan.ncols + cell_col(&plan, e.x0)]++;
        int kk = slot / CELL_LANES;
        chunk_put(&chunks, kk, chunks.count[kk]++, &e);
    };
    level_each(level, put);
    for (int i = 0; i < k; i++)
        put(batch[added[i]]);
    for (long long cell = 0; cell < cells; cell++)
        fill[cell] = -1;
    out->first = first;
    out->added = fill;
    out->chunks = chunks;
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

/* A key of the sequence order and the entry's place in its batch. */
typedef struct cell_key {
    uint64_t key;
    int32_t place;
} cell_key;

/* Sorts g keys (47 bits) with `spare` as room for g more: by comparison
 * when few, else by 12 bits at a time from the lowest (stable), passing
 * over digits all keys share.  Returns the side that holds them sorted. */
static const cell_key *sort_keys(cell_key *keys, cell_key *spare, int g)
{
    if (g < 512) {
        std::sort(keys, keys + g, [](const cell_key &a, const cell_key &b) { return a.key < b.key; });
        return keys;
    }
    cell_key *from = keys, *to = spare;
    int count[1 << 12];
    for (int shift = 0; shift < 48; shift += 12) {
        memset(count, 0, sizeof count);
        for (int i = 0; i < g; i++)
            count[(from[i].key >> shift) & 0xFFF]++;
        if (count[(from[0].key >> shift) & 0xFFF] == g)
            continue;
        int at = 0;
        for (int d = 0; d < (1 << 12); d++) {
            int c = count[d];
            count[d] = at;
            at += c;
        }
        for (int i = 0; i < g; i++)
            to[count[(from[i].key >> shift) & 0xFFF]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

/*
 * Puts the fold's g entries, batch[place[i]] for i in order (grouped by
 * level: level_of[i] is its level, rising), into their levels, all memory
 * taken first: on 11002 nothing has changed.
 */
static int cells_place(ix_cells *cells, const cell_entry *batch, const int *place, const int *level_of, int g)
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
            level_note(&after, &batch[place[t]]);
            strays += level->first == nullptr || cell_stray(level, batch[place[t]].x0, batch[place[t]].y0);
        }
        bool relay = level->first == nullptr || (after.n > CELL_SMALL_GRID && after.n > 2 * level->n_laid) ||
                     level->strays + strays > level->n_laid / 2 + CELL_SMALL_GRID;
        if (relay) {
            status = level_relayout(&after, batch, place + w->first, w->k, &w->layout);
            w->relaid = status == 0;
        } else if (level->chunks.num + w->k > level->chunks.alloc) {
            long long want = std::max<long long>(2LL * level->chunks.alloc, (long long)level->chunks.num + w->k);
            if (!chunks_grow(&level->chunks, want)) {
                tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
                status = TOV_2D_ERR_MEM;
            }
        }
    }
    if (status != 0) {
        for (int i = 0; i < num_work; i++) {
            cell_work *w = &work[i];
            int lv = level_of[w->first];
            if (w->relaid) {
                TOV_FREE(w->layout.first);
                chunks_free(&w->layout.chunks);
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
                strays += cell_stray(level, batch[place[t]].x0, batch[place[t]].y0);
            level_note(level, &batch[place[t]]);
        }
        if (w->relaid) {
            if (level->first != nullptr)
                TOV_FREE(level->first);
            chunks_free(&level->chunks);
            level->first = w->layout.first;
            level->added = w->layout.added;
            level->chunks = w->layout.chunks;
            level->gx0 = w->layout.gx0;
            level->gy0 = w->layout.gy0;
            level->shx = w->layout.shx;
            level->shy = w->layout.shy;
            level->ncols = w->layout.ncols;
            level->nrows = w->layout.nrows;
            level->n_laid = level->n;
            level->strays = 0;
        } else {
            /* The cells of new entries lie anywhere in a large level: their
             * lines are fetched for all of them before any is written. */
            const cell_chunks *c = &level->chunks;
            for (int t = w->first; t < w->first + w->k; t++) {
                int cell = cell_row(level, batch[place[t]].y0) * level->ncols + cell_col(level, batch[place[t]].x0);
                __builtin_prefetch(&level->added[cell]);
                __builtin_prefetch(&level->first[cell + 1]);
            }
            for (int t = w->first; t < w->first + w->k; t++) {
                int cell = cell_row(level, batch[place[t]].y0) * level->ncols + cell_col(level, batch[place[t]].x0);
                int k = level->added[cell] >= 0 ? level->added[cell] : level->first[cell + 1] - 1;
                if (k >= 0) {
                    __builtin_prefetch(&c->count[k], 1);
                    __builtin_prefetch(&c->box[k], 1);
                    __builtin_prefetch((const char *)&c->box[k] + 64, 1);
                    __builtin_prefetch(&c->more[k].key_x[c->count[k] & (CELL_LANES - 1)], 1);
                    __builtin_prefetch(&c->more[k].key_y[c->count[k] & (CELL_LANES - 1)], 1);
                }
            }
            for (int t = w->first; t < w->first + w->k; t++)
                level_append(level, &batch[place[t]]);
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
    /* The batch's entries, and the keys (extent, number) with the entries'
     * places, whose order gives the sequence numbers (twice: the radix
     * sort's two sides). */
    cell_entry *batch = nullptr;
    cell_key *keys = nullptr;
    if (n > 0) {
        batch = (cell_entry *)TOV_MALLOC((long long)n * (long long)sizeof(cell_entry));
        TOV_CHECK(TOV_PTR_OK(batch), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
        keys = (cell_key *)TOV_MALLOC(2LL * n * (long long)sizeof(cell_key));
        if (!TOV_PTR_OK(keys)) {
            TOV_FREE(batch);
            TOV_CHECK(0, "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
        }
    }
    int alloc_b = indx->alloc_b;
    if (cells->hulls_on && !cells->hulls_lost && !hulls_reserve(cells, alloc_b))
        cells->hulls_lost = true;
    const bool take_hulls = cells->hulls_on && !cells->hulls_lost;
    int g = 0, status = 0;
    for (int q = n - 1; q >= 0; q--) {
        int ind = indx->b_unsort_array[q];
        if (!(ind >= 0 && ind < alloc_b)) {
            tov__log_assert(indx->sorted ? "ind >= 0 && ind < indx->alloc_b" : "ind >= 0 && ind < alloc_b",
                            __FILE__, __LINE__);
            status = TOV_2D_ERR;
            break;
        }
        const ix_obj *o = &indx->b_array[ind];
        uint16_t *flags = &indx->b_flags[ind];
        if ((*flags & (IX_PRESENT | IX_QUEUED)) != (IX_PRESENT | IX_QUEUED)) {
            *flags &= (uint16_t)~IX_QUEUED;
            continue;
        }
        *flags &= (uint16_t)~IX_QUEUED;
        cell_entry *e = &batch[g++];
        e->x0 = o->x;
        e->y0 = o->y;
        e->x1 = (int16_t)(o->x + o->dx);
        e->y1 = (int16_t)(o->y + o->dy);
        e->ind = ind;
        e->key_x = key_top(cell_rank(cells, o->dx), e->x0);
        e->key_y = key_top(cell_rank(cells, o->dy), e->y0);
        if (take_hulls)
            hull_take(cells, e);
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
         * (width, number) along x and (height, number) along y.  A queue
         * filled in object order gives a batch of falling numbers: then one
         * counting pass by extent over the batch from its end gives the
         * order (the counts take the keys' room). */
        uint32_t base = (uint32_t)indx->num_index;
        bool falling = g >= 16384;
        for (int i = 1; i < g && falling; i++)
            falling = batch[i].ind < batch[i - 1].ind;
        for (int axis = 0; axis < 2; axis++) {
            if (falling) {
                int *count = (int *)keys;
                memset(count, 0, 65537 * sizeof(int));
                for (int i = 0; i < g; i++)
                    count[(uint16_t)(axis == 0 ? batch[i].x1 - batch[i].x0 : batch[i].y1 - batch[i].y0) + 1]++;
                for (int d = 0; d < 65536; d++)
                    count[d + 1] += count[d];
                for (int i = g - 1; i >= 0; i--) {
                    cell_entry *e = &batch[i];
                    key_set_seq(axis == 0 ? &e->key_x : &e->key_y,
                                base + (uint32_t)count[(uint16_t)(axis == 0 ? e->x1 - e->x0 : e->y1 - e->y0)]++);
                }
                continue;
            }
            for (int i = 0; i < g; i++) {
                const cell_entry *e = &batch[i];
                uint64_t extent = (uint16_t)(axis == 0 ? e->x1 - e->x0 : e->y1 - e->y0);
                keys[i].key = extent << 31 | (uint64_t)(uint32_t)e->ind;
                keys[i].place = i;
            }
            const cell_key *sorted = sort_keys(keys, keys + n, g);
            for (int i = 0; i < g; i++) {
                cell_entry *e = &batch[sorted[i].place];
                key_set_seq(axis == 0 ? &e->key_x : &e->key_y, base + (uint32_t)i);
            }
        }
        /* Grouped by level: the batch's places in level order, and each
         * one's level (in the keys' room, used up). */
        int start[CELL_LEVELS + 1] = {0};
        for (int i = 0; i < g; i++) {
            int w = batch[i].x1 - batch[i].x0, h = batch[i].y1 - batch[i].y0;
            start[cell_band((unsigned)w) * CELL_BANDS + cell_band((unsigned)h) + 1]++;
        }
        for (int lv = 0; lv < CELL_LEVELS; lv++)
            start[lv + 1] += start[lv];
        int *place = (int *)keys, *level_of = place + g;
        for (int i = 0; i < g; i++) {
            int w = batch[i].x1 - batch[i].x0, h = batch[i].y1 - batch[i].y0;
            int lv = cell_band((unsigned)w) * CELL_BANDS + cell_band((unsigned)h);
            level_of[start[lv]] = lv;
            place[start[lv]++] = i;
        }
        status = cells_place(cells, batch, place, level_of, g);
        if (status != 0)
            status_check(__FILE__, __LINE__);
    }
    if (status != 0) {
        /* Queue the batch again: nothing of it was placed. */
        for (int i = 0; i < g; i++)
            indx->b_flags[batch[i].ind] |= IX_QUEUED;
    }
    if (batch != nullptr) {
        TOV_FREE(batch);
        TOV_FREE(keys);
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

/* The hits of a find, on the stack until they outgrow it, then in the
 * index's work space (from the start once the index has one). */
typedef struct cell_hits {
    cell_hit *hit;
    int num, cap;
    cell_hit stack[CELL_STACK_HITS];
} cell_hits;

/* Room for `want` units of `per` elements each in a work array whose
 * contents need not survive: it is replaced, not copied, and grows at
 * least twofold.  False when the memory is refused. */
template <class T> static bool work_space_reserve(T **space, long long *cap, long long want, long long per)
{
    if (want <= *cap)
        return true;
    const long long new_cap = std::max(want, 2 * *cap);
    const long long bytes = per * new_cap * (long long)sizeof(T);
    T *grown = bytes <= 0x7fffffffLL ? (T *)TOV_MALLOC(bytes) : nullptr;
    if (!TOV_PTR_OK(grown))
        return false;
    if (*space != nullptr)
        TOV_FREE(*space);
    *space = grown;
    *cap = new_cap;
    return true;
}

/* Room for twice `want` hits in the work space (the hits and their ordered
 * copy); false when the memory is refused. */
static bool hit_space_reserve(ix_cells *cells, long long want)
{
    return work_space_reserve(&cells->hit_space, &cells->hit_cap, want, 2);
}

static int hits_grow(ix_cells *cells, cell_hits *hits)
{
    long long cap = 2LL * hits->cap;
    if (hits->hit == cells->hit_space) {
        /* Moving within the work space: the hits go to the new one. */
        cell_hit *old = cells->hit_space;
        cells->hit_space = nullptr;
        long long old_cap = cells->hit_cap;
        cells->hit_cap = 0;
        if (!hit_space_reserve(cells, cap)) {
            cells->hit_space = old;
            cells->hit_cap = old_cap;
            TOV_CHECK(0, "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
        }
        memcpy(cells->hit_space, old, (size_t)hits->num * sizeof(cell_hit));
        TOV_FREE(old);
    } else {
        TOV_CHECK(hit_space_reserve(cells, cap), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
        memcpy(cells->hit_space, hits->hit, (size_t)hits->num * sizeof(cell_hit));
    }
    hits->hit = cells->hit_space;
    hits->cap = (int)cells->hit_cap;
    return 0;
}

/* The lanes of a chunk whose boxes meet the query, as a bit mask. */
static inline unsigned int chunk_meets(const cell_boxes *b, int count, int xmin, int ymin, int xmax, int ymax)
{
#if defined(__SSE2__)
    const __m128i qx0 = _mm_set1_epi16((short)xmin), qy0 = _mm_set1_epi16((short)ymin);
    const __m128i qx1 = _mm_set1_epi16((short)xmax), qy1 = _mm_set1_epi16((short)ymax);
    __m128i miss[2];
    for (int half = 0; half < 2; half++) {
        __m128i x0 = _mm_loadu_si128((const __m128i *)(b->x0 + 8 * half));
        __m128i y0 = _mm_loadu_si128((const __m128i *)(b->y0 + 8 * half));
        __m128i x1 = _mm_loadu_si128((const __m128i *)(b->x1 + 8 * half));
        __m128i y1 = _mm_loadu_si128((const __m128i *)(b->y1 + 8 * half));
        miss[half] = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(x0, qx1), _mm_cmpgt_epi16(qx0, x1)),
                                  _mm_or_si128(_mm_cmpgt_epi16(y0, qy1), _mm_cmpgt_epi16(qy0, y1)));
    }
    unsigned int missed = (unsigned int)_mm_movemask_epi8(_mm_packs_epi16(miss[0], miss[1]));
    return ~missed & ((1u << count) - 1u);
#else
    unsigned int meets = 0;
    for (int lane = 0; lane < count; lane++)
        meets |= (unsigned int)(b->x0[lane] <= xmax && b->x1[lane] >= xmin && b->y0[lane] <= ymax &&
                                b->y1[lane] >= ymin)
                 << lane;
    return meets;
#endif
}

/* A query as a chunk's bound is tested against it: (xmax, ymax, ~xmin,
 * ~ymin). */
typedef struct cell_query {
#if defined(__SSE2__)
    __m128i sides;
#else
    cell_bound sides;
#endif
} cell_query;

static inline cell_query bound_query(int xmin, int ymin, int xmax, int ymax)
{
    cell_query q;
#if defined(__SSE2__)
    q.sides = _mm_setr_epi16((short)xmax, (short)ymax, (short)~xmin, (short)~ymin, 0, 0, 0, 0);
#else
    q.sides = cell_bound{(int16_t)xmax, (int16_t)ymax, (int16_t)~xmin, (int16_t)~ymin};
#endif
    return q;
}

/* Whether some box within the bound can meet the query (false means none
 * does, for any query, an inverted one included). */
static inline bool bound_meets(const cell_bound *b, const cell_query *q)
{
#if defined(__SSE2__)
    const __m128i sides = _mm_loadl_epi64((const __m128i *)b);
    return (_mm_movemask_epi8(_mm_cmpgt_epi16(sides, q->sides)) & 0xFF) == 0;
#else
    return b->x0 <= q->sides.x0 && b->y0 <= q->sides.y0 && b->nx1 <= q->sides.nx1 && b->ny1 <= q->sides.ny1;
#endif
}

/*
 * Calls f(k) for the chunks k of the level's cells c0..c1 in rows r0..r1
 * whose bound meets the query, in the order of the cells: row by row, each
 * row's laid-out chunks in one run, then each cell's added chunks.  Stops
 * (false) when f does.
 */
template <typename F>
static inline bool level_scan(const cell_level *level, int c0, int c1, int r0, int r1, const cell_query *q, F f)
{
    const cell_chunks *ch = &level->chunks;
    for (int r = r0; r <= r1; r++) {
        const int *first = level->first + (long long)r * level->ncols;
        const int *added = level->added + (long long)r * level->ncols;
        for (int k = first[c0], end = first[c1 + 1]; k < end; k++)
            if (bound_meets(&ch->bound[k], q) && !f(k))
                return false;
        for (int cell = c0; cell <= c1; cell++)
            for (int k = added[cell]; k >= 0; k = ch->next[k])
                if (bound_meets(&ch->bound[k], q) && !f(k))
                    return false;
    }
    return true;
}

/* Orders a few hits by key, or finishes hits that are nearly in order. */
static void hits_insertion(cell_hit *h, int num)
{
    for (int i = 1; i < num; i++) {
        if (h[i - 1].key <= h[i].key)
            continue;
        cell_hit v = h[i];
        int j = i;
        while (j > 0 && h[j - 1].key > v.key) {
            h[j] = h[j - 1];
            j--;
        }
        h[j] = v;
    }
}

static void hits_sort_by_key(cell_hit *h, int num)
{
    std::sort(h, h + num, [](const cell_hit &a, const cell_hit &b) { return a.key < b.key; });
}

/* Room for `need` bucket counts in the work space; false when the memory
 * is refused. */
static bool count_space_reserve(ix_cells *cells, long long need)
{
    return work_space_reserve(&cells->count_space, &cells->count_cap, need, 1);
}

/*
 * Orders the hits by key.  A few go by insertion.  More go by two stable
 * counting passes: first by the top varying bits of the sequence part (up
 * to 12, about one bucket per hit), then by the key's top (class and start,
 * made dense), after which only hits sharing a top and those bits can be
 * out of order, and a pass of insertion (which moves nothing when they are
 * not) finishes.  Every pass is stable, so the number of bits changes only
 * the insertion's work.  The hits end in hits->hit, which may have moved
 * into the work space.
 */
static void hits_sort(ix_cells *cells, cell_hits *hits)
{
    cell_hit *h = hits->hit;
    int num = hits->num;
    if (num <= CELL_FEW_HITS) {
        hits_insertion(h, num);
        return;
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
    /* The ordered copy goes to the work space's other half, the counts to
     * their own; without them, or with classes and starts spread too far
     * for buckets, a comparison sort does it. */
    if (tops > 2ULL * (uint64_t)num + 4096 || (h != cells->hit_space && !hit_space_reserve(cells, num))) {
        hits_sort_by_key(h, num);
        return;
    }
    if (!count_space_reserve(cells, (long long)tops + 1 + 4097)) {
        hits_sort_by_key(h, num);
        return;
    }
    cell_hit *other = cells->hit_space + (h == cells->hit_space ? cells->hit_cap : 0);
    int low_bits = 0;
    uint32_t low_span = low_max - low_min;
    while (low_bits < 32 && (low_span >> low_bits) != 0)
        low_bits++;
    /* About as many buckets as hits, at most 4096: clearing and summing
     * 4096 counts for a few hundred hits was most of a find, and twice as
     * many buckets as hits cost more to clear and sum than they saved the
     * insertion. */
    int bucket_bits = 1;
    while (bucket_bits < 12 && (1 << bucket_bits) < num)
        bucket_bits++;
    const int buckets = 1 << bucket_bits;
    int shift = low_bits > bucket_bits ? low_bits - bucket_bits : 0;
    /* Both passes' buckets are counted in one walk over the hits: the
     * sequence's top bits (first pass, into `other`), then the top (second
     * pass, back into h), which each hit carries. */
    int *count = cells->count_space, *count_top = count + buckets + 1;
    memset(count, 0, (size_t)(buckets + 1 + tops + 1) * sizeof(int));
    for (int i = 0; i < num; i++) {
        uint32_t top = (uint32_t)(h[i].key >> 32);
        uint32_t b = (uint32_t)((uint64_t)((top >> 16) - (top_min >> 16)) * span + ((top & 0xFFFF) - start_min));
        h[i].bucket = b;
        count_top[b + 1]++;
        count[((((uint32_t)h[i].key) - low_min) >> shift) + 1]++;
    }
    for (int b = 0; b < buckets; b++)
        count[b + 1] += count[b];
    for (uint64_t b = 0; b < tops; b++)
        count_top[b + 1] += count_top[b];
    for (int i = 0; i < num; i++)
        other[count[(((uint32_t)h[i].key) - low_min) >> shift]++] = h[i];
    for (int i = 0; i < num; i++)
        h[count_top[other[i].bucket]++] = other[i];
    hits_insertion(h, num);
}

/* The range of the tops of a find's keys: their ranks and starts (the
 * key's start, 32767 less the low side) along the search axis. */
typedef struct key_range {
    uint32_t rank_lo, rank_hi, start_lo, start_hi;
} key_range;

/* The least extent of band b (cell_band). */
static inline unsigned int band_floor(int band)
{
    return band == 0 ? 0u : (8u << (2 * band)) + 1u;
}

/* range grows to the keys the hits of level lv (as in used[]) can have:
 * an entry meeting the query has its low side among the level's corners,
 * at most the query's high side and at least its low side less the
 * level's reach; its extent lies between the band's floor and the reach,
 * and so its rank between theirs.  Empty ranges (lo > hi) are not taken
 * in: such a level has no hit. */
static void level_key_range(const ix_cells *cells, int lv, int along_x, int qmin, int qmax, key_range *range)
{
    const cell_level *level = cells->levels[lv];
    const int reach = along_x ? level->reach_x : level->reach_y;
    const int lo = std::max(along_x ? level->cx0 : level->cy0, qmin - reach);
    const int hi = std::min(along_x ? level->cx1 : level->cy1, qmax);
    if (lo > hi)
        return;
    const uint32_t rank_lo = cell_rank(cells, band_floor(along_x ? lv / CELL_BANDS : lv % CELL_BANDS));
    const uint32_t rank_hi = cell_rank(cells, (unsigned int)reach);
    range->rank_lo = std::min(range->rank_lo, rank_lo);
    range->rank_hi = std::max(range->rank_hi, rank_hi);
    range->start_lo = std::min(range->start_lo, (uint32_t)(32767 - hi));
    range->start_hi = std::max(range->start_hi, (uint32_t)(32767 - lo));
}

/* Finds of at least this many hits order the sequence part of their keys
 * exactly, in two passes; fewer take one pass over its top bits and
 * finish by insertion, which costs less than the second pass's buckets. */
enum { CELL_EXACT_HITS = 384 };

/* Thread's choice of ordering (tov_2d_set_literal_order). */
static thread_local bool literal_order = false;

void tov_2d_set_literal_order(int on)
{
    literal_order = on != 0;
}

/*
 * Orders the hits by key as hits_sort does, knowing beforehand the range
 * of their tops (range) and that their sequence numbers lie below
 * num_index: every pass's buckets are counted in one walk, without a walk
 * to find the hits' own range first.  The passes, each stable, from the
 * least significant: the sequence part, exactly in one or two digits, or
 * for fewer hits by its top bits only, insertion finishing; then the top.
 * Tops spread too far for buckets go to hits_sort.  The hits end in
 * hits->hit, which may have moved into the work space.
 */
static void hits_order(ix_cells *cells, cell_hits *hits, const key_range *range, int num_index)
{
    cell_hit *h = hits->hit;
    const int num = hits->num;
    if (num <= CELL_FEW_HITS) {
        hits_insertion(h, num);
        return;
    }
    const uint64_t span = (uint64_t)range->start_hi - range->start_lo + 1;
    const uint64_t tops = ((uint64_t)range->rank_hi - range->rank_lo + 1) * span;
    if (range->rank_lo > range->rank_hi || tops > 2ULL * (uint64_t)num + 4096) {
        hits_sort(cells, hits);
        return;
    }
    /* r: the key's sequence part less its least possible value, below
     * num_index */
    const uint32_t r_floor = 0xFFFFFFFFu - (uint32_t)(num_index - 1);
    int seq_bits = 0;
    while (seq_bits < 32 && ((uint32_t)(num_index - 1) >> seq_bits) != 0)
        seq_bits++;
    int hit_bits = 1;
    while (hit_bits < 12 && (1 << hit_bits) < num)
        hit_bits++;
    /* the digits of r, the lowest first: d = (r >> shift[d]) & mask[d] */
    int digits = 1, shift[2] = {0, 0}, bits[2] = {seq_bits, 0};
    bool finish = false;
    if (seq_bits > hit_bits + 1) {
        if (num >= CELL_EXACT_HITS && seq_bits <= 24) {
            digits = 2;
            bits[0] = seq_bits / 2;
            bits[1] = seq_bits - bits[0];
            shift[1] = bits[0];
        } else {
            shift[0] = seq_bits - hit_bits;
            bits[0] = hit_bits;
            finish = true;
        }
    }
    const uint32_t mask0 = (uint32_t)((1ULL << bits[0]) - 1), mask1 = (uint32_t)((1ULL << bits[1]) - 1);
    const long long buckets0 = 1LL << bits[0], buckets1 = digits == 2 ? 1LL << bits[1] : 0;
    if ((h != cells->hit_space && !hit_space_reserve(cells, num)) ||
        !count_space_reserve(cells, buckets0 + 1 + buckets1 + 1 + (long long)tops + 1)) {
        hits_sort_by_key(h, num);
        return;
    }
    cell_hit *other = cells->hit_space + (h == cells->hit_space ? cells->hit_cap : 0);
    int *count0 = cells->count_space, *count1 = count0 + buckets0 + 1, *count_top = count1 + buckets1 + 1;
    memset(count0, 0, (size_t)(buckets0 + 1 + buckets1 + 1 + (long long)tops + 1) * sizeof(int));
    /* the top's bucket, (rank - rank_lo) * span + start - start_lo, in
     * arithmetic modulo 2^32: exact, being below tops */
    const uint32_t span32 = (uint32_t)span, base = range->rank_lo * span32 + range->start_lo;
    const int shift0 = shift[0], shift1 = shift[1];
    if (digits == 2) {
        for (int i = 0; i < num; i++) {
            const uint32_t top = (uint32_t)(h[i].key >> 32), r = (uint32_t)h[i].key - r_floor;
            const uint32_t b = (top >> 16) * span32 + (top & 0xFFFF) - base;
            h[i].bucket = b;
            count_top[b + 1]++;
            count0[(r & mask0) + 1]++;
            count1[(r >> shift1) + 1]++;
        }
    } else {
        for (int i = 0; i < num; i++) {
            const uint32_t top = (uint32_t)(h[i].key >> 32), r = (uint32_t)h[i].key - r_floor;
            const uint32_t b = (top >> 16) * span32 + (top & 0xFFFF) - base;
            h[i].bucket = b;
            count_top[b + 1]++;
            count0[(r >> shift0) + 1]++;
        }
    }
    for (long long b = 0; b < buckets0; b++)
        count0[b + 1] += count0[b];
    for (long long b = 0; b < buckets1; b++)
        count1[b + 1] += count1[b];
    for (uint64_t b = 0; b < tops; b++)
        count_top[b + 1] += count_top[b];
    for (int i = 0; i < num; i++)
        other[count0[(((uint32_t)h[i].key - r_floor) >> shift0) & mask0]++] = h[i];
    cell_hit *from = other, *to = h;
    if (digits == 2) {
        for (int i = 0; i < num; i++)
            h[count1[(((uint32_t)other[i].key - r_floor) >> shift1) & mask1]++] = other[i];
        from = h;
        to = other;
    }
    for (int i = 0; i < num; i++)
        to[count_top[from[i].bucket]++] = from[i];
    if (finish)
        hits_insertion(to, num);
    hits->hit = to;
}

/* The order key along the axis of the entry in a chunk's lane. */
static inline uint64_t hit_key(const cell_more *m, int lane, int along_x)
{
    return along_x ? m->key_x[lane] : m->key_y[lane];
}

/* Writes the hits of a chunk's lanes `meets` (not none) with their keys
 * from `out` on; returns the end.  Called with a constant axis, so that
 * the choice is made once a chunk. */
static inline cell_hit *keyed_hits(cell_hit *out, unsigned int meets, const cell_more *m, const cell_boxes *b,
                                   int along_x)
{
    do {
        int lane = __builtin_ctz(meets);
        meets &= meets - 1;
        out->key = hit_key(m, lane, along_x);
        out->ind = b->ind[lane];
        out++;
    } while (meets != 0);
    return out;
}

/* A search area: the query box, and bounds below which no lower-left
 * corner of a wanted entry lies. */
typedef struct first_area {
    int xmin, ymin, xmax, ymax;
    int corner_x, corner_y;
} first_area;

/* The query cut to box b, for entries lying within b: the low side of such
 * an entry is at most the query's high side exactly when it is at most
 * that cut to b, and likewise the other way (an inverted query included);
 * its corner lies at or above b's.  False when no entry within b can meet
 * the query (b empty included). */
static bool area_within(const first_area *query, const cell_box *b, first_area *area)
{
    if (b->x0 > b->x1 || b->x0 > query->xmax || b->x1 < query->xmin || b->y0 > query->ymax || b->y1 < query->ymin)
        return false;
    area->xmin = std::max<int>(query->xmin, b->x0);
    area->ymin = std::max<int>(query->ymin, b->y0);
    area->xmax = std::min<int>(query->xmax, b->x1);
    area->ymax = std::min<int>(query->ymax, b->y1);
    area->corner_x = b->x0;
    area->corner_y = b->y0;
    return true;
}

/* Of the entries of objs meeting the area's query, takes the one with the
 * lowest key into *best and *first (an entry seen twice changes nothing). */
static void first_in(const ix_cells *cells, int along_x, const first_area *area, const int *objs, int num,
                     uint64_t *best, int *first)
{
    const int xmin = area->xmin, ymin = area->ymin, xmax = area->xmax, ymax = area->ymax;
    const cell_query query = bound_query(xmin, ymin, xmax, ymax);
    for (int u = 0; u < cells->num_used; u++) {
        const cell_level *level = cells->levels[cells->used[u]];
        if (level->cx0 > xmax || level->ux1 < xmin || level->cy0 > ymax || level->uy1 < ymin)
            continue;
        int c0 = cell_col(level, std::max(xmin - level->reach_x, area->corner_x)), c1 = cell_col(level, xmax);
        int r0 = cell_row(level, std::max(ymin - level->reach_y, area->corner_y)), r1 = cell_row(level, ymax);
        if (c0 > c1 || r0 > r1)
            continue;
        const cell_chunks *ch = &level->chunks;
        level_scan(level, c0, c1, r0, r1, &query, [&](int k) __attribute__((always_inline)) {
            unsigned int meets = chunk_meets(&ch->box[k], ch->count[k], xmin, ymin, xmax, ymax);
            while (meets != 0) {
                int lane = __builtin_ctz(meets);
                meets &= meets - 1;
                const cell_boxes *b = &ch->box[k];
                bool wanted = false;
                for (int j = 0; j < num && !wanted; j++)
                    wanted = objs[j] == b->ind[lane];
                if (!wanted)
                    continue;
                uint64_t key = hit_key(&ch->more[k], lane, along_x);
                if (key < *best) {
                    *best = key;
                    *first = b->ind[lane];
                }
            }
            return true;
        });
    }
}

int ix_cells_first_of(indx *indx, int along_x, int xmin, int ymin, int xmax, int ymax, const int *objs, int num,
                      int *first)
{
    *first = -1;
    ix_cells *cells = indx->cells;
    if (cells == nullptr)
        return 0;
    if (!cells->hulls_on)
        hulls_start(indx);
    const first_area query = {xmin, ymin, xmax, ymax, INT32_MIN, INT32_MIN};
    uint64_t best = UINT64_MAX;
    if (cells->hulls_lost) {
        first_in(cells, along_x, &query, objs, num, &best, first);
        return 0;
    }
    /* The recent boxes as one area: the objects asked about mostly lie
     * together.  Then each older box that meets the query on its own. */
    cell_box recent = CELL_NO_BOX;
    for (int j = 0; j < num; j++)
        if (objs[j] < cells->hull_cap)
            box_take(&recent, &cells->hull[objs[j]].recent);
    first_area area;
    if (area_within(&query, &recent, &area))
        first_in(cells, along_x, &area, objs, num, &best, first);
    for (int j = 0; j < num; j++)
        if (objs[j] < cells->hull_cap && area_within(&query, &cells->hull[objs[j]].older, &area))
            first_in(cells, along_x, &area, objs, num, &best, first);
    return 0;
}

int ix_cells_find(indx *indx, int along_x, int xmin, int ymin, int xmax, int ymax, bool ordered, ind_list *list)
{
    ix_cells *cells = indx->cells;
    if (cells == nullptr)
        return 0;
    /* Once a find has outgrown the stack the index keeps its work space,
     * and later finds gather there from the start: a large find is then
     * not copied out of the stack on its way. */
    cell_hits hits;
    hits.num = 0;
    if (cells->hit_space != nullptr) {
        hits.hit = cells->hit_space;
        hits.cap = (int)cells->hit_cap;
    } else {
        hits.hit = hits.stack;
        hits.cap = CELL_STACK_HITS;
    }
    int status = 0;
    const cell_query query = bound_query(xmin, ymin, xmax, ymax);
    int hit_levels[CELL_LEVELS], num_hit_levels = 0; /* as in used[], the levels with hits */
    for (int u = 0; u < cells->num_used && status == 0; u++) {
        const cell_level *level = cells->levels[cells->used[u]];
        if (level->cx0 > xmax || level->ux1 < xmin || level->cy0 > ymax || level->uy1 < ymin)
            continue;
        /* Corners that can reach the query: [min - reach, max] on each axis. */
        int c0 = cell_col(level, xmin - level->reach_x), c1 = cell_col(level, xmax);
        int r0 = cell_row(level, ymin - level->reach_y), r1 = cell_row(level, ymax);
        if (c0 > c1 || r0 > r1)
            continue; /* an inverted query that no box of the level spans */
        const cell_chunks *ch = &level->chunks;
        const int before = hits.num;
        level_scan(level, c0, c1, r0, r1, &query, [&](int k) __attribute__((always_inline)) {
            unsigned int meets = chunk_meets(&ch->box[k], ch->count[k], xmin, ymin, xmax, ymax);
            if (meets == 0)
                return true;
            if (hits.num + CELL_LANES > hits.cap && (status = hits_grow(cells, &hits)) != 0)
                return false;
            const cell_boxes *b = &ch->box[k];
            cell_hit *out = hits.hit + hits.num;
            if (ordered && along_x) {
                out = keyed_hits(out, meets, &ch->more[k], b, 1);
            } else if (ordered) {
                out = keyed_hits(out, meets, &ch->more[k], b, 0);
            } else {
                do {
                    int lane = __builtin_ctz(meets);
                    meets &= meets - 1;
                    out->ind = b->ind[lane];
                    out++;
                } while (meets != 0);
            }
            hits.num = (int)(out - hits.hit);
            return true;
        });
        if (hits.num != before)
            hit_levels[num_hit_levels++] = cells->used[u];
    }
    if (status == 0 && ordered && literal_order) {
        hits_sort(cells, &hits);
    } else if (status == 0 && ordered) {
        key_range range = {UINT32_MAX, 0, UINT32_MAX, 0};
        if (hits.num > CELL_FEW_HITS)
            for (int l = 0; l < num_hit_levels; l++)
                level_key_range(cells, hit_levels[l], along_x, along_x ? xmin : ymin, along_x ? xmax : ymax, &range);
        hits_order(cells, &hits, &range, indx->num_index);
    }
    if (!indx->mixed && status == 0) {
        /* Every entry stands for a present object alone: each hit is
         * reported, and its flags need not be read.  (Its stamp stays as it
         * was: a stamp only ever meets a later find's number after the
         * stamps have all been cleared.)  The list grows as adding one by
         * one would grow it. */
        for (int i = 0; i < hits.num && status == 0; i++) {
            if (list->num >= 0 && list->num < list->num_alloc) {
                int room = std::min(hits.num - i, list->num_alloc - list->num);
                for (int t = 0; t < room; t++)
                    list->ind[list->num + t] = hits.hit[i + t].ind;
                list->num += room;
                i += room - 1;
                continue;
            }
            status = tov__sort_ind_list_add(list, hits.hit[i].ind);
            if (status != 0)
                status_check(__FILE__, __LINE__);
        }
        return status;
    }
    /* Report in order; an object's flags are fetched a few hits ahead.
     * While the list has room for every hit, nothing can fail or grow. */
    int i = 0;
    if (status == 0 && list->num >= 0 && (long long)list->num_alloc - list->num >= hits.num) {
        const cell_hit *hit = hits.hit;
        const unsigned int alloc_b = (unsigned int)indx->alloc_b;
        const unsigned int stamp = indx->find_stamp;
        int *out = list->ind + list->num;
        for (; i < hits.num; i++) {
            if (i + 16 < hits.num && (unsigned int)hit[i + 16].ind < alloc_b)
                __builtin_prefetch(&indx->b_flags[hit[i + 16].ind], 1);
            const unsigned int ind = (unsigned int)hit[i].ind;
            if (ind >= alloc_b)
                break; /* reported below */
            uint16_t *flags = &indx->b_flags[ind];
            if (!(*flags & IX_PRESENT) || ix_stamp(*flags) == stamp)
                continue;
            *out++ = (int)ind;
            ix_set_stamp(flags, stamp);
        }
        list->num = (int)(out - list->ind);
    }
    for (; i < hits.num && status == 0; i++) {
        if (i + 16 < hits.num) {
            int ahead = hits.hit[i + 16].ind;
            if (ahead >= 0 && ahead < indx->alloc_b)
                __builtin_prefetch(&indx->b_flags[ahead], 1);
        }
        int ind = hits.hit[i].ind;
        if (ind >= 0 && ind < indx->alloc_b) {
            uint16_t *flags = &indx->b_flags[ind];
            if (!(*flags & IX_PRESENT) || ix_stamp(*flags) == indx->find_stamp)
                continue;
            if (list->num < list->num_alloc && list->num >= 0) {
                list->ind[list->num++] = ind;
                ix_set_stamp(flags, indx->find_stamp);
                continue;
            }
        }
        status = ix_report(indx, ind, list);
        if (status != 0)
            status_check(__FILE__, __LINE__);
    }
    return status;
}
