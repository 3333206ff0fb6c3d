/*
 * mat_cop_rays.cpp -- the cache of far crossings for the location rays
 * against the result graph (see mat_cop_rays.h).
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "mat/boolean/mat_cop_rays.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

static const double C = MAT_COP_EPS;

/* Margin (units) by which boxes are widened when blocks are dropped or
 * filled, beyond the moves of a rounding or a boundary snap. */
static const double MARGIN = 4.0;

namespace {

struct arc_end {
    double y;
    int edge;
};

/* One height (or arc end) of a block filled with others of its row. */
struct row_height {
    int block;
    int edge;
    double y;
};

/* Arc ends by height, then edge.  The orders here are objects rather
 * than functions, so that the sorts, merges and searches that take them
 * inline the comparison instead of calling through a pointer. */
struct arc_order {
    bool operator()(const arc_end &a, const arc_end &b) const { return a.y < b.y || (a.y == b.y && a.edge < b.edge); }
};
constexpr arc_order arc_less{};

/* The cache's arrays (heights, lists, changed edges, work space) come
 * from chunks of its own, in classes of powers of two from 64 bytes, and a
 * grown array's old space goes back to its class: tens of thousands of
 * blocks grow their arrays many times, and the memory manager would be
 * asked each time.  Everything is freed with the cache. */
struct array_pool {
    void *free_list[48] = {};
    char *chunk = nullptr; /* the chunk being cut */
    size_t left = 0;
    void **chunks = nullptr; /* every chunk, for the release */
    int num_chunks = 0, alloc_chunks = 0;
};

const size_t POOL_CHUNK = 256 * 1024;

/* Class of an array of `bytes` bytes: its size is 2^class. */
inline int pool_class(size_t bytes)
{
    int c = 6;
    while (((size_t)1 << c) < bytes)
        c++;
    return c;
}

/* Doubles the room of the heap array *arr (to `first` slots when it has
 * none); false, leaving the array as it was, when memory ran out. */
template <typename T> bool grow_doubling(T **arr, int *alloc, int first)
{
    const int room = *alloc == 0 ? first : 2 * *alloc;
    void *p = *arr == nullptr ? TOV_MALLOC((size_t)room * sizeof(T)) : TOV_REALLOC(*arr, (size_t)room * sizeof(T));
    if (p == nullptr)
        return false;
    *arr = (T *)p;
    *alloc = room;
    return true;
}

/* A new chunk of `size` bytes, recorded for the release; null when memory
 * ran out. */
char *pool_new_chunk(array_pool &p, size_t size)
{
    if (p.num_chunks >= p.alloc_chunks && !grow_doubling(&p.chunks, &p.alloc_chunks, 64))
        return nullptr;
    char *c = (char *)TOV_MALLOC(size);
    if (c != nullptr)
        p.chunks[p.num_chunks++] = c;
    return c;
}

/* Space of class cls (2^cls bytes); null when memory ran out. */
void *pool_get(array_pool &p, int cls)
{
    if (p.free_list[cls] != nullptr) {
        void *b = p.free_list[cls];
        p.free_list[cls] = *(void **)b;
        return b;
    }
    const size_t size = (size_t)1 << cls;
    if (size > POOL_CHUNK / 4) /* a chunk of its own */
        return pool_new_chunk(p, size);
    if (p.left < size) {
        char *c = pool_new_chunk(p, POOL_CHUNK);
        if (c == nullptr)
            return nullptr;
        p.chunk = c;
        p.left = POOL_CHUNK;
    }
    void *b = p.chunk;
    p.chunk += size;
    p.left -= size;
    return b;
}

/* Space b of class cls back to its class. */
inline void pool_put(array_pool &p, void *b, int cls)
{
    *(void **)b = p.free_list[cls];
    p.free_list[cls] = b;
}

void pool_release(array_pool &p)
{
    for (int i = 0; i < p.num_chunks; i++)
        TOV_FREE(p.chunks[i]);
    if (p.chunks != nullptr)
        TOV_FREE(p.chunks);
    p = array_pool();
}

/* Bits of the filter of a mend's changed edges. */
const unsigned PENDING_FILTER_BITS = 1024;

/* One row of one block.  What every touch of the block reads comes
 * first, in one cache line (touches outnumber reads). */
struct ray_block {
    int valid;
    int num_hpending; /* blocks only: edges changed since the heights were made */
    int last_hpending; /* the last of them, while there are any */
    /* blocks only: the start list is valid, the edges changed since it was
     * made (it is mended from them before its next use) and the last */
    int starts_valid;
    int num_pending;
    int last_pending;
    /* super-blocks only: some of its blocks hold changes not yet mended
     * (the super-block's lists take their edits with their mends) */
    int stale;
    int num_ys;
    double *ys; /* end heights, ascending */
    int alloc_ys;
    /* blocks only: the edge of each height (heights by height, then edge),
     * and the changed edges */
    int alloc_y_edges;
    int *y_edges;
    int *hpending;
    int alloc_hpending;
    int num_arcs;
    arc_end *arcs; /* arc ends, by height */
    int alloc_arcs;
    /* blocks only: the edges a ray starting in the block may meet */
    int num_starts;
    mat_cop_ray_start *starts; /* by x_max descending, then edge */
    int alloc_starts;
    int alloc_pending;
    int *pending;
};

/* The spans of a touch: its rows, the blocks whose heights and those
 * whose start lists it reaches (b0..b1, b0..s1), and whether it recorded
 * the edge or dropped. */
struct touch_span_of {
    int r0, r1, b0, b1, s1;
    bool mend;
};

struct touch_memo {
    int edge = -1;
    unsigned long long reads = 0;
    touch_span_of span = {};
};

const int TOUCH_MEMO_SLOTS = 64;

/* Blocks per row: every block of the 16-bit cell range. */
const int ROW_BLOCKS = 65536 >> MAT_COP_RAY_BLOCK_SHIFT;

/* A super-block holds the merged heights of 2^SUPER_SHIFT aligned blocks
 * of a row, so that a ray crosses the far part of a row with a binary
 * search per super-block instead of one per block.  A row's table holds
 * its blocks, then its super-blocks. */
const int SUPER_SHIFT = 3;
const int SUPER_BLOCKS = 1 << SUPER_SHIFT;
const int ROW_SUPERS = ROW_BLOCKS >> SUPER_SHIFT;
const int ROW_SLOTS = ROW_BLOCKS + ROW_SUPERS;

/* A row of the cache is up to 2^ROW_SHIFT cell rows of the index: an edge
 * of a board layer meets several cell rows, and every change of it reaches
 * each row it meets.  Rows much taller than the edges only make each block
 * hold more heights than a ray needs, so the height of a row follows the
 * graph's edges: about ROWS_PER_EDGE mean edge heights, a power of two. */
const int ROW_SHIFT = 4;
const double ROWS_PER_EDGE = 8.0;
/* The mean is taken over the graph's first edges only: the choice is made
 * each time the cache starts empty, and a walk of the whole graph then
 * costs more than the rows save on a small pass. */
const long long ROWS_SAMPLE = 4096;

struct ray_cache {
    int mode = MAT_COP_RAYS_CACHED;
    int row_shift = ROW_SHIFT; /* of the blocks held (0 in the cell-rows mode) */
    bool rows_chosen = false; /* row_shift chosen for the graph in hand (while anything is held) */
    int min_edges = 2048;
    long long mismatches = 0;
    long long served = 0; /* rays whose far part the cache answered */
    long long supers = 0; /* super-blocks those rays crossed */
    long long listed = 0; /* rays whose start block came from its list */
    long long ordered = 0; /* rays on several boundary edges answered without the whole ray */
    long long mended = 0; /* start lists mended from their changed edges */
    long long mended_heights = 0; /* blocks' heights mended from their changed edges */
    bool broken = false; /* memory ran out: whole rays until freed */
    ray_block *blocks = nullptr;
    int num_blocks = 0, alloc_blocks = 0;
    int *row_dir = nullptr; /* per row (+ 32768): its block table, or -1 */
    int **row_tables = nullptr; /* per used row: block number per block (+ offset), -1 none */
    int num_rows = 0, alloc_rows = 0;
    ind_list hits = {};
    bool hits_ready = false;
    double *work_ys = nullptr; /* work space of the super-blocks' merges */
    int alloc_work_ys = 0;
    arc_end *work_arcs = nullptr;
    int alloc_work_arcs = 0;
    mat_cop_ray_start *work_starts = nullptr; /* work space of the start lists' mends */
    int alloc_work_starts = 0;
    arc_end *work_hs = nullptr; /* heights with their edges, while a block is made */
    int alloc_work_hs = 0;
    arc_end *work_merge = nullptr; /* work space of the blocks' mends */
    int alloc_work_merge = 0;
    double *mend_ys = nullptr; /* a mended block's heights and their edges, which then trade rooms with it */
    int *mend_edges = nullptr;
    int alloc_mend_ys = 0, alloc_mend_edges = 0;
    /* the last mend's edit of its block: the heights and arc ends it
     * dropped and those it took (sorted), for the block's super-block */
    double *gone_ys = nullptr, *new_ys = nullptr;
    int alloc_gone_ys = 0, alloc_new_ys = 0, num_gone_ys = 0, num_new_ys = 0;
    arc_end *gone_arcs = nullptr;
    int alloc_gone_arcs = 0, num_gone_arcs = 0, num_new_arcs = 0; /* the new arcs are work_merge's */
    double *flip_ys = nullptr; /* the heights that edit flips in its super-block */
    int alloc_flip_ys = 0;
    long long supers_edited = 0; /* super-blocks given their blocks' edits */
    /* Per pool edge: 1 while it is filed in the result graph's index.  Kept
     * from the cache's first block on (members_ok); blocks and lists are
     * mended only then, and dropped otherwise. */
    unsigned char *member = nullptr;
    int alloc_member = 0;
    /* per pool edge (as member): the mend that last settled it, so that a
     * mend tells its changed edges in one look-up */
    unsigned *mark = nullptr;
    unsigned mark_epoch = 0;
    /* the last settle's edges by number modulo PENDING_FILTER_BITS */
    uint64_t pend_filter[PENDING_FILTER_BITS / 64] = {};
    bool members_ok = false;
    array_pool pool; /* the arrays of blocks and work space */
    /* work space of the fills of several blocks of a row */
    int *need = nullptr; /* the blocks to fill */
    int alloc_need = 0;
    unsigned char *need_mark = nullptr; /* per block of their span: one of them */
    int alloc_need_mark = 0;
    row_height *row_hs = nullptr, *row_as = nullptr; /* their heights and arc ends */
    int alloc_row_hs = 0, alloc_row_as = 0;
    int ray_last = INT_MIN; /* the last block of the walk of the ray in hand, until a fill */
    long long row_fills = 0; /* finds that filled several blocks */
    long long row_filled = 0; /* blocks they filled */
    /* Reads of the cache: only a read makes a block, a list or a row
     * table, mends them or makes them valid; touches between two reads
     * only record edges and drop. */
    unsigned long long reads = 0;
    /* The last full touch of recent edges (by number modulo the slots),
     * with the spans of rows and blocks it went over: until the next read
     * those blocks keep the edge recorded or stay dropped, and their
     * super-blocks stale or dropped, so a touch of the same edge within
     * the same spans changes nothing. */
    touch_memo memo[TOUCH_MEMO_SLOTS] = {};
    long long touches_skipped = 0;

    void release()
    {
        pool_release(pool); /* every block's arrays and the work space */
        for (int i = 0; i < num_rows; i++)
            TOV_FREE(row_tables[i]);
        if (row_tables != nullptr)
            TOV_FREE(row_tables);
        if (blocks != nullptr)
            TOV_FREE(blocks);
        need = nullptr;
        need_mark = nullptr;
        row_hs = row_as = nullptr;
        alloc_need = alloc_need_mark = alloc_row_hs = alloc_row_as = 0;
        work_hs = work_merge = nullptr;
        alloc_work_hs = alloc_work_merge = 0;
        mend_ys = nullptr;
        mend_edges = nullptr;
        alloc_mend_ys = alloc_mend_edges = 0;
        gone_ys = new_ys = nullptr;
        gone_arcs = nullptr;
        flip_ys = nullptr;
        alloc_flip_ys = 0;
        alloc_gone_ys = alloc_new_ys = num_gone_ys = num_new_ys = 0;
        alloc_gone_arcs = num_gone_arcs = num_new_arcs = 0;
        if (member != nullptr)
            TOV_FREE(member);
        if (mark != nullptr)
            TOV_FREE(mark);
        mark = nullptr;
        mark_epoch = 0;
        work_ys = nullptr;
        work_arcs = nullptr;
        work_starts = nullptr;
        member = nullptr;
        alloc_work_ys = alloc_work_arcs = alloc_work_starts = alloc_member = 0;
        members_ok = false;
        if (row_dir != nullptr)
            TOV_FREE(row_dir);
        blocks = nullptr;
        row_dir = nullptr;
        row_tables = nullptr;
        num_blocks = alloc_blocks = num_rows = alloc_rows = 0;
        if (hits_ready)
            tov__sort_ind_list_destruct(&hits);
        hits_ready = false;
        broken = false;
        rows_chosen = false;
        reads++; /* the memos of touches are void */
    }
};

/* The cache is constant-initialized and trivially destructible, so that
 * its reads (several per ray and per block) need no check of a per-thread
 * initialization; a guard of its own, armed with the cache's first
 * memory, frees it when the thread ends. */
constinit thread_local ray_cache cache;

struct cache_guard {
    bool armed = false;
    ~cache_guard()
    {
        if (armed)
            cache.release();
    }
};

thread_local cache_guard guard;

inline void arm_guard()
{
    if (!guard.armed)
        guard.armed = true;
}

inline int row_of(double y) { return mat_cop_cell_clamp(mat_cop_trunc64(y) >> 16) >> cache.row_shift; }
/* The first and the last cell row of a row. */
inline int row_cell_lo(int row) { return row * (1 << cache.row_shift); }
inline int row_cell_hi(int row) { return (row + 1) * (1 << cache.row_shift) - 1; }
inline int block_of_col(int col) { return col >> MAT_COP_RAY_BLOCK_SHIFT; }
inline int home_block(const local_edge *e) { return block_of_col(mat_cop_cell_lo(e->limits.x_min)); }
const int BLOCK_OFFSET = ROW_BLOCKS / 2;
/* The slot of a block and of the super-block holding it. */
inline int block_slot(int block) { return block + BLOCK_OFFSET; }
inline int super_slot(int block) { return ROW_BLOCKS + (block >> SUPER_SHIFT) + (BLOCK_OFFSET >> SUPER_SHIFT); }

bool is_result_graph(const g_cont *g)
{
    return g == &mat_cop_eng()->g_c1;
}

/* The block table of a row, or null (none yet). */
inline int *row_table(ray_cache &c, int row)
{
    if (c.row_dir == nullptr)
        return nullptr;
    const int r = c.row_dir[row + 32768];
    return r < 0 ? nullptr : c.row_tables[r];
}

/* The block table of a row, made when missing; null when memory ran out. */
int *need_row_table(ray_cache &c, int row)
{
    if (c.row_dir == nullptr) {
        arm_guard();
        c.row_dir = (int *)TOV_MALLOC(65536 * sizeof(int));
        if (c.row_dir == nullptr)
            return nullptr;
        memset(c.row_dir, 0xFF, 65536 * sizeof(int));
    }
    int *t = row_table(c, row);
    if (t != nullptr)
        return t;
    if (c.num_rows >= c.alloc_rows && !grow_doubling(&c.row_tables, &c.alloc_rows, 256))
        return nullptr;
    t = (int *)TOV_MALLOC(ROW_SLOTS * sizeof(int));
    if (t == nullptr)
        return nullptr;
    memset(t, 0xFF, ROW_SLOTS * sizeof(int));
    c.row_tables[c.num_rows] = t;
    c.row_dir[row + 32768] = c.num_rows++;
    return t;
}

/* A new, empty and invalid block in table slot `slot`; -1 when memory
 * ran out. */
int new_block(ray_cache &c, int *table, int slot)
{
    if (c.num_blocks >= c.alloc_blocks && !grow_doubling(&c.blocks, &c.alloc_blocks, 256))
        return -1;
    const int b = c.num_blocks++;
    memset(&c.blocks[b], 0, sizeof c.blocks[b]);
    table[slot] = b;
    return b;
}

/* The class of the room for `need` items: the least that holds them
 * (64 bytes at least). */
template <typename T> inline int room_class(int need)
{
    return pool_class((size_t)(need < 1 ? 1 : need) * sizeof(T));
}

/* Moves the pool array *arr to a room of its class for `need` items,
 * taking its first `keep` along; false when memory ran out. */
template <typename T> bool grow_room(T **arr, int *alloc, int need, int keep)
{
    const int cls = room_class<T>(need);
    void *p = pool_get(cache.pool, cls);
    if (p == nullptr)
        return false;
    if (*arr != nullptr) {
        const size_t old = (size_t)*alloc * sizeof(T);
        if (keep > 0)
            memcpy(p, *arr, (size_t)std::min(keep, *alloc) * sizeof(T));
        pool_put(cache.pool, *arr, pool_class(old));
    }
    *arr = (T *)p;
    *alloc = (int)(((size_t)1 << cls) / sizeof(T));
    return true;
}

/* Room for `need` items in the pool array *arr (its first `keep` kept);
 * false when memory ran out.  The common case, room enough, is inline. */
template <typename T> inline bool reserve(T **arr, int *alloc, int need, int keep)
{
    return need <= *alloc || grow_room(arr, alloc, need, keep);
}

/* True when edge e's heights belong in block (row, block): it starts in
 * the block and its box, widened by a unit as the index widens it, meets
 * the row.  An edge beyond that lies wholly more than a unit above or
 * below every ray of the row (row_of truncates toward zero, so rays of
 * row 0 reach a unit below it): both its ends count, or neither, and no
 * end is level with a ray, so it adds nothing to any ray's parity. */
inline bool heights_keep(const local_edge *e, int row, int block)
{
    return !mat_cop_moved(e) && home_block(e) == block && mat_cop_cell_lo(e->limits.y_min) <= row_cell_hi(row) &&
           mat_cop_cell_hi(e->limits.y_max) >= row_cell_lo(row);
}

/* Writes the heights of edge i (and its arc ends) at hs[*num_hs] and
 * as[*num_as], each with room for two more: a segment's lower end first. */
inline void put_heights(const local_edge *e, int i, arc_end *hs, int *num_hs, arc_end *as, int *num_as)
{
    if (e->type != MAT_CONT_TYPE_CURVE) {
        hs[(*num_hs)++] = {e->limits.y_min, i};
        hs[(*num_hs)++] = {e->limits.y_max, i};
        return;
    }
    hs[(*num_hs)++] = {e->curve.ps.y, i};
    hs[(*num_hs)++] = {e->curve.pe.y, i};
    as[(*num_as)++] = {e->curve.ps.y, i};
    as[(*num_as)++] = {e->curve.pe.y, i};
}

/* Appends the heights of edge i (and its arc ends) to hs and as. */
bool add_heights(const local_edge *e, int i, arc_end **hs, int *num_hs, int *alloc_hs, arc_end **as, int *num_as,
                 int *alloc_as)
{
    if (!reserve(hs, alloc_hs, *num_hs + 2, *num_hs) ||
        (e->type == MAT_CONT_TYPE_CURVE && !reserve(as, alloc_as, *num_as + 2, *num_as)))
        return false;
    put_heights(e, i, *hs, num_hs, *as, num_as);
    return true;
}

/* Sorts v[0..n) by arc_less.  A mend's few new ends are sorted by
 * insertion with the order inlined; up to 16 items that is what
 * std::sort does too, so equal items (the two ends of a level edge) keep
 * the same places. */
void sort_ends(arc_end *v, int n)
{
    const int INSERTION_MAX = 16;
    if (n > INSERTION_MAX) {
        std::sort(v, v + n, arc_less);
        return;
    }
    for (int j = 1; j < n; j++) {
        const arc_end item = v[j];
        int to = j;
        for (; to > 0 && arc_less(item, v[to - 1]); to--)
            v[to] = v[to - 1];
        v[to] = item;
    }
}

/* Stores the heights hs (sorted, num of them) as block k's heights. */
bool store_heights(ray_block *k, const arc_end *hs, int num)
{
    if (!reserve(&k->ys, &k->alloc_ys, num, 0) || !reserve(&k->y_edges, &k->alloc_y_edges, num, 0))
        return false;
    for (int j = 0; j < num; j++) {
        k->ys[j] = hs[j].y;
        k->y_edges[j] = hs[j].edge;
    }
    k->num_ys = num;
    return true;
}

/* Fills block k (row, block) from the index of g.  *ok false when memory
 * ran out. */
int fill_block(g_cont *g, ray_block *k, int row, int block, bool *ok)
{
    *ok = true;
    if (!cache.hits_ready) {
        if (tov__sort_ind_list_construct(&cache.hits, 256, 1024) != 0) {
            *ok = false;
            return 0;
        }
        cache.hits_ready = true;
    }
    const int c0 = block << MAT_COP_RAY_BLOCK_SHIFT, c1 = c0 + (1 << MAT_COP_RAY_BLOCK_SHIFT) - 1;
    /* An edge that a ray in this row can cross has a stored box meeting the
     * row (the index widens boxes by a unit before taking cells).  The
     * block's lists are sorted below, so the hits' order does not matter. */
    const int st = tov_2d_find_unordered(g->index_id, c0, row_cell_lo(row), c1, row_cell_hi(row), &cache.hits);
    if (st != 0) { /* the whole ray meets the same failure, or reports it */
        *ok = false;
        return 0;
    }
    local_edges_control *pool = &mat_cop_eng()->pool;
    const int alloc_local_edges = *pool->num_alloc;
    ray_cache &c = cache;
    int num_hs = 0;
    k->num_ys = 0;
    k->num_arcs = 0;
    k->num_hpending = 0;
    for (int h = 0; h < cache.hits.num; h++) {
        const int i = cache.hits.ind[h];
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", MAT_COP_ERR_ARG);
        mat_cop_prefetch_hit(pool, &cache.hits, h);
        const local_edge *e = mat_cop_edge_at(pool, i);
        if (!heights_keep(e, row, block))
            continue;
        if (!add_heights(e, i, &c.work_hs, &num_hs, &c.alloc_work_hs, &k->arcs, &k->num_arcs, &k->alloc_arcs)) {
            *ok = false;
            return 0;
        }
    }
    std::sort(c.work_hs, c.work_hs + num_hs, arc_less);
    std::sort(k->arcs, k->arcs + k->num_arcs, arc_less);
    if (!store_heights(k, c.work_hs, num_hs)) {
        *ok = false;
        return 0;
    }
    k->valid = 1;
    return 0;
}

/* The pending edges of the last settle, in locals for a loop that also
 * stores (the cache's fields would be read again after every store).  Its
 * filter of edge numbers answers most edges without a look at their
 * marks, which lie all over memory. */
struct settled_edges {
    const uint64_t *filter;
    const unsigned *mark;
    unsigned epoch, num_marks;

    bool has(int i) const
    {
        const unsigned bit = (unsigned)i & (PENDING_FILTER_BITS - 1);
        return (filter[bit >> 6] >> (bit & 63) & 1) && (unsigned)i < num_marks && mark[i] == epoch;
    }
};

inline settled_edges last_settled()
{
    const ray_cache &c = cache;
    return {c.pend_filter, c.mark, c.mark_epoch, (unsigned)c.alloc_member};
}

/* True when edge i is one of the pending edges of the last settle. */
inline bool is_pending(int i) { return last_settled().has(i); }

/* Drops the entries of the pending edges of the last settle from v (*num),
 * appending them to gone (*num_gone, *alloc_gone); false when memory ran
 * out. */
bool drop_pending(arc_end *v, int *num, arc_end **gone, int *num_gone, int *alloc_gone)
{
    int kept = 0;
    for (int j = 0; j < *num; j++) {
        if (!is_pending(v[j].edge)) {
            v[kept++] = v[j];
            continue;
        }
        if (!reserve(gone, alloc_gone, *num_gone + 1, *num_gone))
            return false;
        (*gone)[(*num_gone)++] = v[j];
    }
    *num = kept;
    return true;
}

/* Marks the pending edges p[0..*num) and keeps each once, in the order
 * met; an edge never filed (beyond the marks) is in no list and none
 * takes it, so it goes. */
void settle_pending(int *p, int *num)
{
    ray_cache &c = cache;
    if (++c.mark_epoch == 0) { /* the epochs wrapped */
        memset(c.mark, 0, (size_t)c.alloc_member * sizeof(unsigned));
        c.mark_epoch = 1;
    }
    /* in locals: the stores below could otherwise alias the cache's fields
     * (the filter too, whose address in the thread's cache would be
     * computed again for every edge) */
    unsigned *const mark = c.mark;
    uint64_t filter[PENDING_FILTER_BITS / 64] = {};
    const unsigned epoch = c.mark_epoch;
    const unsigned alloc_member = (unsigned)c.alloc_member;
    const int n = *num;
    int kept = 0;
    for (int j = 0; j < n; j++) {
        const int i = p[j];
        if ((unsigned)i >= alloc_member || mark[i] == epoch)
            continue;
        mark[i] = epoch;
        const unsigned bit = (unsigned)i & (PENDING_FILTER_BITS - 1);
        filter[bit >> 6] |= (uint64_t)1 << (bit & 63);
        p[kept++] = i;
    }
    memcpy(c.pend_filter, filter, sizeof filter);
    *num = kept;
}

/* Edge i of the pool when it is still filed in the result graph's index
 * (a pending edge may have been dropped since its change); else null. */
const local_edge *filed_edge(local_edges_control *pool, int i)
{
    ray_cache &c = cache;
    if (i < 0 || i >= *pool->num_alloc || i >= c.alloc_member || !c.member[i])
        return nullptr;
    return mat_cop_edge_at(pool, i);
}

/* Mends the valid heights of block k (row, block) from its pending edges,
 * as mend_starts mends a start list: the fill takes the filed edges that
 * heights_keep takes (their stored boxes meet the block's query), and
 * sorts by a strict order, so the mended lists are the fill's.  *ok false
 * when memory ran out (the block is then invalid). */
void mend_block(ray_block *k, int row, int block, bool *ok)
{
    *ok = false;
    ray_cache &c = cache;
    if (!c.members_ok) { /* the filed edges are no longer known */
        k->num_hpending = 0;
        k->valid = 0;
        return;
    }
    int num_pend = k->num_hpending;
    settle_pending(k->hpending, &num_pend);
    const int *pend = k->hpending;
    k->num_hpending = 0;
    k->valid = 0;
    c.num_gone_ys = c.num_new_ys = c.num_gone_arcs = c.num_new_arcs = 0;
    /* the changed edges' present heights and arc ends, sorted */
    if (!reserve(&c.work_hs, &c.alloc_work_hs, 2 * num_pend, 0) ||
        !reserve(&c.work_merge, &c.alloc_work_merge, 2 * num_pend, 0))
        return;
    const local_edges_control *pool = &mat_cop_eng()->pool;
    const local_edge *const edges = *pool->local_edges;
    const unsigned filed_limit = (unsigned)std::min(*pool->num_alloc, c.alloc_member);
    const unsigned char *const member = c.member;
    arc_end *const hs = c.work_hs;
    int num_hs = 0, num_as = 0;
    for (int j = 0; j < num_pend; j++) {
        const int i = pend[j];
        if ((unsigned)i >= filed_limit || !member[i]) /* as filed_edge */
            continue;
        const local_edge *e = &edges[i];
        if (heights_keep(e, row, block))
            put_heights(e, i, hs, &num_hs, c.work_merge, &num_as);
    }
    sort_ends(hs, num_hs);
    /* one pass: the unchanged edges' heights, in their order, merged with
     * the new ones (of equal entries the kept one first, as the fill's
     * strict order has them), and the others noted as the edit's dropped
     * ones */
    const int n = k->num_ys;
    if (!reserve(&c.gone_ys, &c.alloc_gone_ys, n, 0) || !reserve(&c.new_ys, &c.alloc_new_ys, num_hs, 0) ||
        !reserve(&c.mend_ys, &c.alloc_mend_ys, n + num_hs, 0) ||
        !reserve(&c.mend_edges, &c.alloc_mend_edges, n + num_hs, 0))
        return;
    const double *const ys = k->ys;
    const int *const y_edges = k->y_edges;
    double *const out_ys = c.mend_ys, *const gone = c.gone_ys, *const new_ys = c.new_ys;
    int *const out_edges = c.mend_edges;
    const settled_edges changed = last_settled();
    int o = 0, a = 0, num_gone = 0;
    for (int j = 0; j < n; j++) {
        const int edge = y_edges[j];
        const double y = ys[j];
        if (changed.has(edge)) {
            gone[num_gone++] = y;
            continue;
        }
        for (; a < num_hs && arc_less(hs[a], arc_end{y, edge}); a++) {
            out_ys[o] = new_ys[a] = hs[a].y;
            out_edges[o++] = hs[a].edge;
        }
        out_ys[o] = y;
        out_edges[o++] = edge;
    }
    for (; a < num_hs; a++) {
        out_ys[o] = new_ys[a] = hs[a].y;
        out_edges[o++] = hs[a].edge;
    }
    c.num_gone_ys = num_gone;
    c.num_new_ys = num_hs;
    std::swap(k->ys, c.mend_ys);
    std::swap(k->alloc_ys, c.alloc_mend_ys);
    std::swap(k->y_edges, c.mend_edges);
    std::swap(k->alloc_y_edges, c.alloc_mend_edges);
    k->num_ys = o;
    if (!drop_pending(k->arcs, &k->num_arcs, &c.gone_arcs, &c.num_gone_arcs, &c.alloc_gone_arcs))
        return;
    if (num_as > 0) {
        sort_ends(c.work_merge, num_as);
        const int kept = k->num_arcs, num = kept + num_as;
        if (!reserve(&k->arcs, &k->alloc_arcs, num, kept))
            return;
        int from = kept - 1, add = num_as - 1;
        for (int to = num - 1; add >= 0; to--)
            k->arcs[to] = from >= 0 && arc_less(c.work_merge[add], k->arcs[from]) ? k->arcs[from--]
                                                                                   : c.work_merge[add--];
        k->num_arcs = num;
        c.num_new_arcs = num_as;
    }
    k->valid = 1;
    c.mended_heights++;
    *ok = true;
}

/* In the checked-lists mode: the mended heights of block k against a
 * fill from the index (the fill is kept); a difference is counted as a
 * mismatch. */
int check_mended_block(g_cont *g, ray_block *k, int row, int block, bool *ok)
{
    ray_cache &c = cache;
    const int num_hs = k->num_ys, num_as = k->num_arcs;
    if (!reserve(&c.work_merge, &c.alloc_work_merge, num_hs + num_as, 0)) {
        *ok = false;
        return 0;
    }
    for (int j = 0; j < num_hs; j++)
        c.work_merge[j] = {k->ys[j], k->y_edges[j]};
    if (num_as > 0)
        memcpy(c.work_merge + num_hs, k->arcs, (size_t)num_as * sizeof(arc_end));
    TOV_TRY(fill_block(g, k, row, block, ok));
    if (!*ok)
        return 0;
    bool same = k->num_ys == num_hs && k->num_arcs == num_as;
    for (int j = 0; same && j < num_hs; j++)
        same = k->ys[j] == c.work_merge[j].y && k->y_edges[j] == c.work_merge[j].edge;
    for (int j = 0; same && j < num_as; j++)
        same = k->arcs[j].y == c.work_merge[num_hs + j].y && k->arcs[j].edge == c.work_merge[num_hs + j].edge;
    if (!same)
        c.mismatches++;
    return 0;
}

/* Rays this close to the sides of their row or to the left side of their
 * block find the block in the index (there the cell of a box's stored side
 * may lie beyond the row or the block). */
const double START_INSET = 2.0;

/* Starts by x_max descending, then edge. */
struct start_order {
    bool operator()(const mat_cop_ray_start &a, const mat_cop_ray_start &b) const
    {
        return a.x_max > b.x_max || (a.x_max == b.x_max && a.edge < b.edge);
    }
};
constexpr start_order start_before{};

/* The bounds of the start list of block (row, block): the edges a ray
 * served by it can meet (see fill_starts). */
struct start_bounds {
    int block;
    double y_lo, y_hi, x_lo;
};

start_bounds bounds_of(int row, int block)
{
    const double inset = START_INSET - 1.0;
    const int c0 = block << MAT_COP_RAY_BLOCK_SHIFT;
    return {block, (double)row_cell_lo(row) * 65536.0 + inset, (double)(row_cell_hi(row) + 1) * 65536.0 - inset,
            (double)c0 * 65536.0 + inset};
}

/* True when edge e belongs in the start list of those bounds. */
inline bool start_keeps(const local_edge *e, const start_bounds &b)
{
    if (mat_cop_moved(e) || home_block(e) > b.block)
        return false;
    return !(e->limits.y_max < b.y_lo || e->limits.y_min > b.y_hi || e->limits.x_max < b.x_lo);
}

/* Fills the start list of block k (row, block) from the index of g.  *ok
 * false when the find failed or memory ran out.
 *
 * The list serves rays from (x, y) at least START_INSET units inside the
 * row and right of the block's left side (others find the block in the
 * index).  An edge such a ray can meet (or count, or stop at) has
 * y_min - 1e-6 <= y <= y_max + 1e-6 and x_max >= x - 1e-6: within the
 * bounds below, which lie inside the touch margin, so a change of such an
 * edge drops the list or records the edge for its mend.  Its stored box,
 * widened by a unit, meets the cells [c0, c1] x the row's cell rows, the
 * query of the block's heights. */
int fill_starts(g_cont *g, ray_block *k, int row, int block, bool *ok)
{
    *ok = false;
    if (!cache.hits_ready) {
        if (tov__sort_ind_list_construct(&cache.hits, 256, 1024) != 0)
            return 0;
        cache.hits_ready = true;
    }
    const int c0 = block << MAT_COP_RAY_BLOCK_SHIFT, c1 = c0 + (1 << MAT_COP_RAY_BLOCK_SHIFT) - 1;
    if (tov_2d_find_unordered(g->index_id, c0, row_cell_lo(row), c1, row_cell_hi(row), &cache.hits) != 0)
        return 0;
    const start_bounds b = bounds_of(row, block);
    local_edges_control *pool = &mat_cop_eng()->pool;
    const int alloc_local_edges = *pool->num_alloc;
    k->num_starts = 0;
    k->num_pending = 0;
    for (int h = 0; h < cache.hits.num; h++) {
        const int i = cache.hits.ind[h];
        if (i < 0 || i >= alloc_local_edges)
            return 0; /* the find's caller reports it */
        mat_cop_prefetch_hit(pool, &cache.hits, h);
        const local_edge *e = mat_cop_edge_at(pool, i);
        if (!start_keeps(e, b))
            continue;
        if (!reserve(&k->starts, &k->alloc_starts, k->num_starts + 1, k->num_starts))
            return 0;
        k->starts[k->num_starts++] = {e->limits.x_max, e->limits.y_min, e->limits.y_max, i};
    }
    std::sort(k->starts, k->starts + k->num_starts, start_before);
    k->starts_valid = 1;
    *ok = true;
    return 0;
}

/* Mends the valid start list of block k (row, block) from its pending
 * edges: their old entries go, and those that now belong in it (filed in
 * the result graph's index, within the bounds) come back with their
 * present right sides.  Every other entry's edge is unchanged since the
 * list was made (a change of it would have been recorded here), and the
 * fill takes exactly the filed edges within the bounds (their stored
 * boxes meet the block's query), so the mended list holds the fill's
 * entries; by a strict order, in the fill's order.  *ok false when memory
 * ran out (the list is then invalid). */
void mend_starts(ray_block *k, int row, int block, bool *ok)
{
    *ok = false;
    ray_cache &c = cache;
    if (!c.members_ok) { /* the filed edges are no longer known */
        k->num_pending = 0;
        k->starts_valid = 0;
        return;
    }
    int *pend = k->pending;
    int num_pend = k->num_pending;
    settle_pending(pend, &num_pend);
    k->num_pending = 0;
    k->starts_valid = 0;
    /* the entries of unchanged edges, in their order */
    int kept = 0;
    for (int j = 0; j < k->num_starts; j++)
        if (!is_pending(k->starts[j].edge))
            k->starts[kept++] = k->starts[j];
    /* the changed edges that belong in the list, sorted apart and merged
     * in from the back (no entry is overwritten before it moves; of equal
     * entries the kept one goes first, as in a forward merge) */
    if (!reserve(&c.work_starts, &c.alloc_work_starts, num_pend, 0))
        return;
    const start_bounds b = bounds_of(row, block);
    local_edges_control *pool = &mat_cop_eng()->pool;
    int num_new = 0;
    for (int j = 0; j < num_pend; j++) {
        const int i = pend[j];
        const local_edge *e = filed_edge(pool, i);
        if (e && start_keeps(e, b))
            c.work_starts[num_new++] = {e->limits.x_max, e->limits.y_min, e->limits.y_max, i};
    }
    const int num = kept + num_new;
    if (num_new > 0) {
        std::sort(c.work_starts, c.work_starts + num_new, start_before);
        if (!reserve(&k->starts, &k->alloc_starts, num, kept))
            return;
        int from = kept - 1, add = num_new - 1;
        for (int to = num - 1; add >= 0; to--)
            k->starts[to] = from >= 0 && start_before(c.work_starts[add], k->starts[from]) ? k->starts[from--]
                                                                                             : c.work_starts[add--];
    }
    k->num_starts = num;
    k->starts_valid = 1;
    c.mended++;
    *ok = true;
}

/* In the checked-lists mode: the mended list of block k against a fill
 * from the index (the fill is kept); a difference is counted as a
 * mismatch.  *ok as for fill_starts. */
int check_mended(g_cont *g, ray_block *k, int row, int block, bool *ok)
{
    ray_cache &c = cache;
    const int num = k->num_starts;
    if (!reserve(&c.work_starts, &c.alloc_work_starts, num, 0)) {
        *ok = false;
        return 0;
    }
    if (num > 0)
        memcpy(c.work_starts, k->starts, (size_t)num * sizeof(mat_cop_ray_start));
    TOV_TRY(fill_starts(g, k, row, block, ok));
    if (!*ok)
        return 0;
    bool same = k->num_starts == num;
    for (int j = 0; same && j < num; j++)
        same = k->starts[j].edge == c.work_starts[j].edge && k->starts[j].x_max == c.work_starts[j].x_max &&
               k->starts[j].y_min == c.work_starts[j].y_min && k->starts[j].y_max == c.work_starts[j].y_max;
    if (!same)
        c.mismatches++;
    return 0;
}

/* Records a change of edge i in the pending edges p of a valid list (*last
 * the last one recorded); false when too many are waiting or memory ran
 * out (the caller drops the list). */
inline bool note_pending(int **p, int *num, int *alloc, int *last, int i)
{
    const int MAX_PENDING = 128;
    if (*num > 0 && *last == i)
        return true;
    if (*num >= MAX_PENDING || (*num >= *alloc && !reserve(p, alloc, *num + 1, *num)))
        return false;
    (*p)[(*num)++] = i;
    *last = i;
    return true;
}

/* The block or super-block of table slot `slot`, made when missing;
 * null when memory ran out. */
ray_block *slot_block(ray_cache &c, int *table, int slot)
{
    int b = table[slot];
    if (b < 0 && (b = new_block(c, table, slot)) < 0)
        return nullptr;
    return &c.blocks[b];
}

/* Edits the sorted list *v (*num entries, room *alloc) as a merge of the
 * runs it came from would change: one entry equal to each of
 * gone[0..num_gone) goes and add[0..num_add) comes in (both sorted by
 * less), through the work space *w, which takes v's old room.  Equal
 * entries under less are equal for every reader (heights compare alike,
 * arc ends are ordered strictly), so the list reads as the merge does.
 * False when an entry to drop is missing or memory ran out (*v is then
 * unchanged). */
template <typename T, typename Less>
bool edit_sorted(T **v, int *num, int *alloc, const T *gone, int num_gone, const T *add, int num_add, T **w,
                 int *alloc_w, Less less)
{
    const int n = *num, out_num = n - num_gone + num_add;
    if (out_num < 0 || !reserve(w, alloc_w, out_num, 0))
        return false;
    const T *from = *v;
    T *to = *w;
    int i = 0, o = 0, d = 0, a = 0;
    /* the runs of v between the edits, copied whole */
    auto copy_to = [&](int end) {
        if (end > i)
            memcpy(to + o, from + i, (size_t)(end - i) * sizeof(T));
        o += end - i;
        i = end;
    };
    while (d < num_gone || a < num_add) {
        if (d < num_gone && (a >= num_add || !less(add[a], gone[d]))) {
            const int p = (int)(std::lower_bound(from + i, from + n, gone[d], less) - from);
            if (p == n || less(gone[d], from[p]))
                return false;
            copy_to(p);
            i++;
            d++;
        } else {
            copy_to((int)(std::upper_bound(from + i, from + n, add[a], less) - from));
            to[o++] = add[a++];
        }
    }
    copy_to(n);
    std::swap(*v, *w);
    std::swap(*alloc, *alloc_w);
    *num = out_num;
    return true;
}

/* Drops the pairs of equal entries from the sorted lists gone (*num_gone)
 * and add (*num_add): an entry that an edit drops and takes back again
 * (the unchanged end of a split or moved edge) leaves a list that every
 * reader reads alike, and costs the edit two searches and a break in its
 * copies. */
template <typename T, typename Less> void cancel_equal(T *gone, int *num_gone, T *add, int *num_add, Less less)
{
    int d = 0, a = 0, kept_gone = 0, kept_add = 0;
    while (d < *num_gone && a < *num_add) {
        if (less(gone[d], add[a]))
            gone[kept_gone++] = gone[d++];
        else if (less(add[a], gone[d]))
            add[kept_add++] = add[a++];
        else {
            d++;
            a++;
        }
    }
    while (d < *num_gone)
        gone[kept_gone++] = gone[d++];
    while (a < *num_add)
        add[kept_add++] = add[a++];
    *num_gone = kept_gone;
    *num_add = kept_add;
}

/* Reduces the ascending heights v[0..n) to those held an odd number of
 * times, each once (the last of its run); returns their number.  Two
 * equal heights are both below a ray by more than the tolerance or
 * neither, so a list and its reduction give every ray the same parity. */
/* Appends height y to the ascending odd list v[0..*kept), or takes out
 * its last height when equal to y: of a run of equal heights, one stays
 * when the run is odd. */
inline void flip_last(double *v, int *kept, double y)
{
    if (*kept > 0 && v[*kept - 1] == y)
        --*kept;
    else
        v[(*kept)++] = y;
}

int keep_odd(double *v, int n)
{
    int kept = 0;
    for (int j = 0; j < n; j++)
        flip_last(v, &kept, v[j]);
    return kept;
}

/* Flips the heights flip[0..num_flip) (ascending, each once) in the
 * ascending list *v of heights held once (*num of them, room *alloc): a
 * height present goes, one absent comes in; through the work space *w,
 * which takes v's old room.  False when memory ran out (*v is then
 * unchanged). */
bool flip_sorted(double **v, int *num, int *alloc, const double *flip, int num_flip, double **w, int *alloc_w)
{
    const int n = *num;
    if (!reserve(w, alloc_w, n + num_flip, 0))
        return false;
    const double *from = *v;
    double *to = *w;
    int i = 0, o = 0;
    /* the lists are short once pairs are gone (tens of heights, a few
     * flips): one forward pass copies them for fewer instructions than a
     * search and a copy call per flip */
    for (int f = 0; f < num_flip; f++) {
        const double y = flip[f];
        while (i < n && from[i] < y)
            to[o++] = from[i++];
        if (i < n && from[i] == y)
            i++;
        else
            to[o++] = y;
    }
    if (n > i)
        memcpy(to + o, from + i, (size_t)(n - i) * sizeof(double));
    o += n - i;
    std::swap(*v, *w);
    std::swap(*alloc, *alloc_w);
    *num = o;
    return true;
}

/* The heights of the last mend's edit that flip in a super-block of odd
 * heights: those it dropped and those it took (both ascending), merged
 * into flip_ys and reduced to the odd ones as keep_odd reduces, so that a
 * height dropped and taken back, or taken twice (the new end shared by
 * the halves of a split edge), flips nothing.  With `whole` the dropped
 * and the taken ones are reduced apart in place, for an edit flipped in
 * two steps.  False when memory ran out. */
bool edit_flips(bool whole, int *num_flips)
{
    ray_cache &c = cache;
    const int num_gone = c.num_gone_ys, num_new = c.num_new_ys;
    if (whole) {
        c.num_gone_ys = keep_odd(c.gone_ys, num_gone);
        c.num_new_ys = keep_odd(c.new_ys, num_new);
        *num_flips = c.num_gone_ys;
        return true;
    }
    if (!reserve(&c.flip_ys, &c.alloc_flip_ys, num_gone + num_new, 0))
        return false;
    const double *const gone = c.gone_ys, *const taken = c.new_ys;
    double *const flips = c.flip_ys;
    int d = 0, a = 0, kept = 0;
    auto flip = [&](double y) { flip_last(flips, &kept, y); };
    while (d < num_gone && a < num_new)
        flip(gone[d] <= taken[a] ? gone[d++] : taken[a++]);
    while (d < num_gone)
        flip(gone[d++]);
    while (a < num_new)
        flip(taken[a++]);
    *num_flips = kept;
    c.num_new_ys = 0;
    return true;
}

/* Super-block sk takes the edit of the last mend of one of its blocks;
 * false when it cannot (the caller drops it). */
bool edit_super(ray_block *sk)
{
    ray_cache &c = cache;
    const bool whole = c.mode == MAT_COP_RAYS_WHOLE_EDITS;
    if (!whole)
        cancel_equal(c.gone_arcs, &c.num_gone_arcs, c.work_merge, &c.num_new_arcs, arc_less);
    if (c.mode == MAT_COP_RAYS_FULL_SUPERS) {
        if (!whole)
            cancel_equal(c.gone_ys, &c.num_gone_ys, c.new_ys, &c.num_new_ys, std::less<double>());
        if (c.num_gone_ys + c.num_new_ys > 0 &&
            !edit_sorted(&sk->ys, &sk->num_ys, &sk->alloc_ys, c.gone_ys, c.num_gone_ys, c.new_ys, c.num_new_ys,
                         &c.work_ys, &c.alloc_work_ys, std::less<double>()))
            return false;
    } else {
        int num_flips = 0;
        if (!edit_flips(whole, &num_flips))
            return false;
        if (num_flips > 0 && !flip_sorted(&sk->ys, &sk->num_ys, &sk->alloc_ys, whole ? c.gone_ys : c.flip_ys,
                                          num_flips, &c.work_ys, &c.alloc_work_ys))
            return false;
        if (c.num_new_ys > 0 &&
            !flip_sorted(&sk->ys, &sk->num_ys, &sk->alloc_ys, c.new_ys, c.num_new_ys, &c.work_ys, &c.alloc_work_ys))
            return false;
    }
    if (c.num_gone_arcs + c.num_new_arcs > 0 &&
        !edit_sorted(&sk->arcs, &sk->num_arcs, &sk->alloc_arcs, c.gone_arcs, c.num_gone_arcs, c.work_merge,
                     c.num_new_arcs, &c.work_arcs, &c.alloc_work_arcs, arc_less))
        return false;
    c.supers_edited++;
    return true;
}

/* settle_block for a valid block with recorded changes. */
int settle_changes(g_cont *g, int *table, ray_block *k, int row, int block)
{
    ray_cache &c = cache;
    bool mended = false;
    mend_block(k, row, block, &mended);
    const int sb = table[super_slot(block)];
    ray_block *sk = sb >= 0 && c.blocks[sb].valid ? &c.blocks[sb] : nullptr;
    if (sk != nullptr && (!mended || c.mode == MAT_COP_RAYS_MERGE_SUPERS || !edit_super(sk)))
        sk->valid = 0;
    if (mended && c.mode == MAT_COP_RAYS_CHECKED_LISTS) {
        /* a differing block is replaced by its fill, which its super-block
         * has not seen */
        const long long mismatches = c.mismatches;
        TOV_TRY(check_mended_block(g, k, row, block, &mended));
        if (c.mismatches != mismatches && sb >= 0)
            c.blocks[sb].valid = 0;
    }
    if (!mended) {
        k->valid = 0;
        if (sb >= 0)
            c.blocks[sb].valid = 0;
    }
    return 0;
}

/* Block k (row, block) with its recorded changes mended, and its
 * super-block, when valid, edited alike; each left invalid when it cannot
 * be mended.  Most blocks have none: that test is inline. */
inline int settle_block(g_cont *g, int *table, ray_block *k, int row, int block)
{
    if (!k->valid || k->num_hpending == 0)
        return 0;
    return settle_changes(g, table, k, row, block);
}

/* By block, then as arc_less. */
struct row_height_order {
    bool operator()(const row_height &a, const row_height &b) const
    {
        return a.block < b.block || (a.block == b.block && (a.y < b.y || (a.y == b.y && a.edge < b.edge)));
    }
};
constexpr row_height_order row_height_less{};

/* Fills the blocks need[0..num) of the row (ascending, each invalid) from
 * one find of the index over their span: each filed edge there goes to the
 * block it starts in when that block is one of them and heights_keep takes
 * it, so each block gets the heights a fill of its own would give (the
 * edges heights_keep takes for a block are those of its own find), in the
 * same strict order.  Blocks left invalid (a failed find, exhausted
 * memory) are filled one by one by their reader. */
int fill_row_blocks(g_cont *g, int *table, int row, const int *need, int num)
{
    ray_cache &c = cache;
    if (!c.hits_ready) {
        if (tov__sort_ind_list_construct(&c.hits, 256, 1024) != 0)
            return 0;
        c.hits_ready = true;
    }
    const int lo = need[0], hi = need[num - 1];
    if (!reserve(&c.need_mark, &c.alloc_need_mark, hi - lo + 1, 0))
        return 0;
    memset(c.need_mark, 0, (size_t)(hi - lo + 1));
    for (int j = 0; j < num; j++)
        c.need_mark[need[j] - lo] = 1;
    const int c0 = lo << MAT_COP_RAY_BLOCK_SHIFT, c1 = ((hi + 1) << MAT_COP_RAY_BLOCK_SHIFT) - 1;
    if (tov_2d_find_unordered(g->index_id, c0, row_cell_lo(row), c1, row_cell_hi(row), &c.hits) != 0)
        return 0;
    c.row_fills++;
    local_edges_control *pool = &mat_cop_eng()->pool;
    const int alloc_local_edges = *pool->num_alloc;
    int num_hs = 0, num_as = 0;
    for (int h = 0; h < c.hits.num; h++) {
        const int i = c.hits.ind[h];
        TOV_CHECK(i >= 0 && i < alloc_local_edges, "e_num >= 0 && e_num < alloc_local_edges", MAT_COP_ERR_ARG);
        mat_cop_prefetch_hit(pool, &c.hits, h);
        const local_edge *e = mat_cop_edge_at(pool, i);
        const int block = home_block(e);
        if (block < lo || block > hi || !c.need_mark[block - lo] || !heights_keep(e, row, block))
            continue;
        if (!reserve(&c.row_hs, &c.alloc_row_hs, num_hs + 2, num_hs))
            return 0;
        const bool arc = e->type == MAT_CONT_TYPE_CURVE;
        const double y0 = arc ? e->curve.ps.y : e->limits.y_min, y1 = arc ? e->curve.pe.y : e->limits.y_max;
        c.row_hs[num_hs++] = {block, i, y0};
        c.row_hs[num_hs++] = {block, i, y1};
        if (!arc)
            continue;
        if (!reserve(&c.row_as, &c.alloc_row_as, num_as + 2, num_as))
            return 0;
        c.row_as[num_as++] = {block, i, y0};
        c.row_as[num_as++] = {block, i, y1};
    }
    std::sort(c.row_hs, c.row_hs + num_hs, row_height_less);
    std::sort(c.row_as, c.row_as + num_as, row_height_less);
    int h = 0, a = 0;
    for (int j = 0; j < num; j++) {
        const int block = need[j];
        int h_end = h, a_end = a;
        while (h_end < num_hs && c.row_hs[h_end].block == block)
            h_end++;
        while (a_end < num_as && c.row_as[a_end].block == block)
            a_end++;
        ray_block *k = &c.blocks[table[block_slot(block)]];
        const int n_hs = h_end - h, n_as = a_end - a;
        if (reserve(&k->ys, &k->alloc_ys, n_hs, 0) && reserve(&k->y_edges, &k->alloc_y_edges, n_hs, 0) &&
            reserve(&k->arcs, &k->alloc_arcs, n_as, 0)) {
            for (int m = 0; m < n_hs; m++) {
                k->ys[m] = c.row_hs[h + m].y;
                k->y_edges[m] = c.row_hs[h + m].edge;
            }
            for (int m = 0; m < n_as; m++)
                k->arcs[m] = {c.row_as[a + m].y, c.row_as[a + m].edge};
            k->num_ys = n_hs;
            k->num_arcs = n_as;
            k->num_hpending = 0;
            k->valid = 1;
            c.row_filled++;
            if (c.mode == MAT_COP_RAYS_CHECKED_LISTS) {
                bool same = true;
                TOV_TRY(check_mended_block(g, k, row, block, &same));
                if (!same)
                    k->valid = 0;
            }
        }
        h = h_end;
        a = a_end;
    }
    return 0;
}

/* Valid blocks allowed between two blocks filled by one find. */
const int ROW_FILL_GAP = 1;

/* Before a ray reads the blocks first..last of the row (as far_parity
 * walks them): those it will read are mended, and those still invalid are
 * filled together when there are several close together. */
int prepare_row(g_cont *g, int *table, int row, int first, int last)
{
    ray_cache &c = cache;
    int num = 0;
    for (int block = first; block <= last;) {
        const bool whole = (block & (SUPER_BLOCKS - 1)) == 0 && block + SUPER_BLOCKS - 1 <= last;
        if (whole) {
            const int sb = table[super_slot(block)];
            if (sb >= 0 && c.blocks[sb].valid) {
                block += SUPER_BLOCKS;
                continue;
            }
        }
        for (const int end = whole ? block + SUPER_BLOCKS : block + 1; block < end; block++) {
            ray_block *k = slot_block(c, table, block_slot(block));
            if (k == nullptr)
                return 0; /* the reader meets it too */
            TOV_TRY(settle_block(g, table, k, row, block));
            if (k->valid)
                continue;
            if (!reserve(&c.need, &c.alloc_need, num + 1, num))
                return 0;
            c.need[num++] = block;
        }
    }
    /* runs of them with at most ROW_FILL_GAP valid blocks between
     * neighbours, one find each: a valid block inside a run costs the
     * find its edges for nothing */
    for (int j0 = 0, j1; j0 < num; j0 = j1) {
        for (j1 = j0 + 1; j1 < num && c.need[j1] - c.need[j1 - 1] <= ROW_FILL_GAP + 1; j1++)
            ;
        if (j1 - j0 >= 2)
            TOV_TRY(fill_row_blocks(g, table, row, c.need + j0, j1 - j0));
    }
    return 0;
}

/* Block `block` of the row, filled when invalid; *k null when the cache
 * cannot serve (memory ran out). */
int valid_block(g_cont *g, int *table, int row, int block, ray_block **k)
{
    *k = slot_block(cache, table, block_slot(block));
    if (*k == nullptr)
        return 0;
    TOV_TRY(settle_block(g, table, *k, row, block));
    if ((*k)->valid)
        return 0;
    if (cache.ray_last >= block) {
        /* the first block of this ray's walk to fill: it and the walk's
         * later ones are filled together */
        const int last = cache.ray_last;
        cache.ray_last = INT_MIN;
        TOV_TRY(prepare_row(g, table, row, block, last));
        *k = &cache.blocks[table[block_slot(block)]]; /* the blocks may have moved */
        if ((*k)->valid)
            return 0;
    }
    bool filled = true;
    TOV_TRY(fill_block(g, *k, row, block, &filled));
    if (!filled)
        *k = nullptr;
    return 0;
}

/* Merges the sorted lists src[j] (len[j] items each, n of them, n a power
 * of two) into dst pairwise, through the work space w of the summed size:
 * neighbours first, then neighbouring results, as sorting the lists'
 * concatenation by merges would.  The first round reads the lists where
 * they lie and the rounds alternate so that the last one writes dst: no
 * item is copied without being merged.  less is a strict order under which
 * equal items are equal bytes, so the result is that of sorting. */
template <typename T, typename Less>
void merge_lists(const T *const *src, const int *len, int n, T *dst, T *w, Less less)
{
    int rounds = 0;
    while ((1 << rounds) < n)
        rounds++;
    int run[SUPER_BLOCKS + 1];
    run[0] = 0;
    for (int j = 0; j < n; j++)
        run[j + 1] = run[j] + len[j];
    if (rounds == 0) {
        std::copy(src[0], src[0] + len[0], dst);
        return;
    }
    T *to = rounds % 2 == 1 ? dst : w, *from = to == dst ? w : dst;
    for (int r = 0; r < n; r += 2)
        std::merge(src[r], src[r] + len[r], src[r + 1], src[r + 1] + len[r + 1], to + run[r], less);
    for (int m = n / 2, width = 2; m > 1; m /= 2, width *= 2) {
        std::swap(from, to);
        for (int r = 0; r < n; r += 2 * width)
            std::merge(from + run[r], from + run[r + width], from + run[r + width], from + run[r + 2 * width],
                       to + run[r], less);
    }
}

/* The super-block whose first block is `first` merged from its blocks
 * (made valid as needed); *k null when the cache cannot serve. */
int merge_super(g_cont *g, int *table, int row, int first, ray_block **k)
{
    *k = nullptr;
    ray_block *sk = nullptr;
    int num_ys = 0, num_arcs = 0;
    for (int j = 0; j < SUPER_BLOCKS; j++) {
        ray_block *bk = nullptr;
        TOV_TRY(valid_block(g, table, row, first + j, &bk));
        if (bk == nullptr)
            return 0;
        num_ys += bk->num_ys;
        num_arcs += bk->num_arcs;
    }
    /* the blocks may have moved while they were made */
    sk = &cache.blocks[table[super_slot(first)]];
    if (!reserve(&sk->ys, &sk->alloc_ys, num_ys, 0) || !reserve(&sk->arcs, &sk->alloc_arcs, num_arcs, 0))
        return 0;
    const double *ys[SUPER_BLOCKS];
    const arc_end *arcs[SUPER_BLOCKS];
    int len_ys[SUPER_BLOCKS], len_arcs[SUPER_BLOCKS];
    for (int j = 0; j < SUPER_BLOCKS; j++) {
        const ray_block *bk = &cache.blocks[table[block_slot(first + j)]];
        ys[j] = bk->ys;
        len_ys[j] = bk->num_ys;
        arcs[j] = bk->arcs;
        len_arcs[j] = bk->num_arcs;
    }
    sk->num_ys = num_ys;
    sk->num_arcs = num_arcs;
    /* The blocks' lists are sorted: merged pairwise through the work space,
     * or put one after the other and sorted when it cannot grow. */
    if (reserve(&cache.work_ys, &cache.alloc_work_ys, num_ys, 0)) {
        merge_lists(ys, len_ys, SUPER_BLOCKS, sk->ys, cache.work_ys, std::less<double>());
    } else {
        for (int j = 0, at = 0; j < SUPER_BLOCKS; at += len_ys[j++])
            std::copy(ys[j], ys[j] + len_ys[j], sk->ys + at);
        std::sort(sk->ys, sk->ys + num_ys);
    }
    if (cache.mode != MAT_COP_RAYS_FULL_SUPERS)
        sk->num_ys = keep_odd(sk->ys, num_ys);
    if (reserve(&cache.work_arcs, &cache.alloc_work_arcs, num_arcs, 0)) {
        merge_lists(arcs, len_arcs, SUPER_BLOCKS, sk->arcs, cache.work_arcs, arc_less);
    } else {
        for (int j = 0, at = 0; j < SUPER_BLOCKS; at += len_arcs[j++])
            std::copy(arcs[j], arcs[j] + len_arcs[j], sk->arcs + at);
        std::sort(sk->arcs, sk->arcs + num_arcs, arc_less);
    }
    sk->valid = 1;
    sk->stale = 0;
    *k = sk;
    return 0;
}

/* In the checked-lists mode: the edited super-block whose first block is
 * `first` against one merged from its blocks (the merge is kept); a
 * difference is counted as a mismatch.  *k as for merge_super. */
int check_edited_super(g_cont *g, int *table, int row, int first, ray_block **k)
{
    ray_cache &c = cache;
    *k = nullptr;
    /* the edits' lists are free once the edits are in */
    ray_block *sk = &c.blocks[table[super_slot(first)]];
    const int num_ys = sk->num_ys, num_arcs = sk->num_arcs;
    if (!reserve(&c.new_ys, &c.alloc_new_ys, num_ys, 0) || !reserve(&c.gone_arcs, &c.alloc_gone_arcs, num_arcs, 0))
        return 0;
    if (num_ys > 0)
        memcpy(c.new_ys, sk->ys, (size_t)num_ys * sizeof(double));
    if (num_arcs > 0)
        memcpy(c.gone_arcs, sk->arcs, (size_t)num_arcs * sizeof(arc_end));
    sk->valid = 0;
    TOV_TRY(merge_super(g, table, row, first, k));
    if (*k == nullptr)
        return 0;
    bool same = (*k)->num_ys == num_ys && (*k)->num_arcs == num_arcs;
    for (int j = 0; same && j < num_ys; j++)
        same = (*k)->ys[j] == c.new_ys[j];
    for (int j = 0; same && j < num_arcs; j++)
        same = (*k)->arcs[j].y == c.gone_arcs[j].y && (*k)->arcs[j].edge == c.gone_arcs[j].edge;
    if (!same)
        c.mismatches++;
    return 0;
}

/* The super-block whose first block is `first`: when stale, its blocks'
 * changes mended (each mend edits it), when invalid, merged from its
 * blocks; *k null when the cache cannot serve. */
int valid_super(g_cont *g, int *table, int row, int first, ray_block **k)
{
    ray_cache &c = cache;
    *k = nullptr;
    ray_block *sk = slot_block(c, table, super_slot(first));
    if (sk == nullptr)
        return 0;
    if (sk->valid && sk->stale) {
        /* a valid super-block's blocks are all valid; none is made here */
        const int sb = table[super_slot(first)];
        for (int j = 0; j < SUPER_BLOCKS && c.blocks[sb].valid; j++) {
            const int b = table[block_slot(first + j)];
            if (b < 0) {
                c.blocks[sb].valid = 0;
                break;
            }
            TOV_TRY(settle_block(g, table, &c.blocks[b], row, first + j));
        }
        sk = &c.blocks[sb];
        if (sk->valid) {
            sk->stale = 0;
            if (c.mode == MAT_COP_RAYS_CHECKED_LISTS)
                return check_edited_super(g, table, row, first, k);
        }
    }
    if (sk->valid) {
        *k = sk;
        return 0;
    }
    return merge_super(g, table, row, first, k);
}

/* The crossings that block (or super-block) k counts for the ray from
 * (x, y), as a parity; false when the ray must be cast whole. */
bool block_parity(const ray_block *k, double x, double y, int *parity)
{
    *parity = 0;
    int par = 0;
    if (k->num_ys > 0) {
        /* heights v with y - v > 1e-6 form a prefix of the ascending list;
         * its end is found without branches on the heights (their tests
         * are as good as random to a branch predictor) */
        const double *base = k->ys;
        for (int n = k->num_ys; n > 1;) {
            const int half = n >> 1;
            base = y - base[half] > C ? base + half : base;
            n -= half;
        }
        const double *end = base + (y - base[0] > C);
        par = (int)((end - k->ys) & 1);
    } else if (k->num_arcs == 0) {
        return true;
    }
    if (k->num_arcs == 0) {
        *parity = par;
        return true;
    }
    /* arcs with an end level with the ray: the full test replaces the
     * count of their ends */
    const arc_end *a =
        std::partition_point(k->arcs, k->arcs + k->num_arcs, [y](const arc_end &v) { return v.y < y - 4.0 * C; });
    local_edges_control *pool = nullptr; /* fetched for the first level end: most rays meet none */
    const int MAX_LEVEL_ARCS = 16;
    int done[MAX_LEVEL_ARCS], num_done = 0;
    for (; a < k->arcs + k->num_arcs && a->y <= y + 4.0 * C; a++) {
        if (!(fabs(a->y - y) <= C))
            continue;
        bool seen = false;
        for (int d = 0; d < num_done; d++)
            seen = seen || done[d] == a->edge;
        if (seen)
            continue;
        if (num_done == MAX_LEVEL_ARCS)
            return false; /* a crowd of level ends: the whole ray */
        done[num_done++] = a->edge;
        if (pool == nullptr)
            pool = &mat_cop_eng()->pool;
        const local_edge *e = mat_cop_edge_at(pool, a->edge);
        dpt bp;
        int st = 0;
        const int t = mat_cop_ray_edge_test(e, x, y, &bp, &st);
        if (st != 0 || t < 0)
            return false;
        const int counted = (y - e->curve.ps.y > C) ^ (y - e->curve.pe.y > C);
        par ^= (t & 1) ^ counted;
    }
    *parity = par;
    return true;
}

/* Before the cache's first block: marks the edges filed in the index of
 * g, the result graph (every edge of its chain, and only those), and
 * follows the filings from then on.  Without the memory for it, blocks and
 * lists are dropped and filled again instead of mended. */
void start_members(const g_cont *g)
{
    ray_cache &c = cache;
    if (c.num_blocks > 0 || c.members_ok)
        return;
    local_edges_control *pool = &mat_cop_eng()->pool;
    const int n = *pool->num_alloc;
    if (n <= 0)
        return;
    arm_guard();
    c.member = (unsigned char *)TOV_MALLOC((size_t)n);
    c.mark = c.member == nullptr ? nullptr : (unsigned *)TOV_MALLOC((size_t)n * sizeof(unsigned));
    if (c.mark == nullptr) {
        if (c.member != nullptr)
            TOV_FREE(c.member);
        c.member = nullptr;
        return;
    }
    memset(c.member, 0, (size_t)n);
    memset(c.mark, 0, (size_t)n * sizeof(unsigned));
    c.alloc_member = n;
    for (int i = g->first; i >= 0 && i < n; i = mat_cop_edge_at(pool, i)->next)
        c.member[i] = 1;
    c.members_ok = true;
}

/* The height of the cache's rows for graph g, chosen while the cache holds
 * nothing (rows of one height for all it will hold): 2^shift cell rows,
 * the power of two nearest above ROWS_PER_EDGE mean edge heights (of the
 * first ROWS_SAMPLE edges), at most 2^ROW_SHIFT.  The cell-rows mode keeps
 * rows of one cell row. */
void choose_rows(const g_cont *g)
{
    ray_cache &c = cache;
    if (c.rows_chosen || c.mode == MAT_COP_RAYS_CELL_ROWS)
        return;
    if (c.num_blocks > 0 || c.num_rows > 0) {
        c.rows_chosen = true; /* rows held: keep their height */
        return;
    }
    local_edges_control *pool = &mat_cop_eng()->pool;
    const int n = *pool->num_alloc;
    double height = 0.0;
    long long edges = 0;
    for (int i = g->first; i >= 0 && i < n && edges < ROWS_SAMPLE; i = mat_cop_edge_at(pool, i)->next) {
        const local_edge *e = mat_cop_edge_at(pool, i);
        height += (e->limits.y_max - e->limits.y_min) / 65536.0;
        edges++;
    }
    int shift = 0;
    if (edges > 0) {
        const double rows = ROWS_PER_EDGE * height / (double)edges;
        while (shift < ROW_SHIFT && (double)(1 << shift) < rows)
            shift++;
    }
    if (shift != c.row_shift) {
        c.row_shift = shift;
        c.reads++; /* the memos of touches spoke of the other rows */
    }
    c.rows_chosen = true;
}

} // namespace

bool mat_cop_rays_usable(const g_cont *g)
{
    return cache.mode != MAT_COP_RAYS_WHOLE && !cache.broken && is_result_graph(g) && g->index_id >= 0 &&
           g->num >= cache.min_edges;
}

/* Block or super-block `block` of the row for a read (whole: the
 * super-block it starts), made valid and settled as needed, as its number
 * in *b (-1 when the cache cannot serve).  Most are valid with nothing to
 * mend: read at once. */
static inline int read_slot(g_cont *g, int *table, int row, int block, bool whole, int *b)
{
    ray_cache &c = cache;
    const int slot = whole ? super_slot(block) : block_slot(block);
    *b = table[slot];
    if (*b >= 0) {
        const ray_block *k = &c.blocks[*b];
        if (k->valid && k->num_hpending == 0 && k->stale == 0)
            return 0;
    }
    ray_block *made = nullptr;
    if (whole)
        TOV_TRY(valid_super(g, table, row, block, &made));
    else
        TOV_TRY(valid_block(g, table, row, block, &made));
    *b = made != nullptr ? table[slot] : -1;
    return 0;
}

/* The walk of far_parity over blocks b0+1..last of the row, its parity
 * in *par and the super-blocks it crossed counted in *supers (kept in
 * locals: the cache's fields would be read again after every store);
 * *ok 0 when the cache cannot answer (*broken when it cannot serve). */
static int walk_row(g_cont *g, int *table, int row, int b0, int last, double x, double y, int *par,
                    long long *supers, int *ok, bool *broken)
{
    for (int block = b0 + 1; block <= last;) {
        /* whole super-blocks inside the range, single blocks elsewhere */
        const bool whole = (block & (SUPER_BLOCKS - 1)) == 0 && block + SUPER_BLOCKS - 1 <= last;
        int b = -1;
        TOV_TRY(read_slot(g, table, row, block, whole, &b));
        if (b < 0) {
            *broken = true;
            return 0;
        }
        int p = 0;
        if (!block_parity(&cache.blocks[b], x, y, &p))
            return 0;
        *par ^= p;
        *supers += whole;
        block += whole ? SUPER_BLOCKS : 1;
    }
    *ok = 1;
    return 0;
}

int mat_cop_rays_far_parity(g_cont *g, double x, double y, int b0, int *parity, int *ok)
{
    *parity = 0;
    *ok = 0;
    choose_rows(g);
    const int row = row_of(y);
    ray_cache &c = cache;
    int last = block_of_col(mat_cop_cell_hi(g->limits.x_max + 2.0 * 65536.0));
    /* The walk goes on to the end of the aligned run holding `last`, so
     * that it reads that run as a super-block instead of block by block:
     * its blocks past `last` hold no heights (no edge of the graph starts
     * right of its box), and the row's range of blocks ends with a whole
     * run. */
    if (c.mode != MAT_COP_RAYS_BLOCK_WALK)
        last |= SUPER_BLOCKS - 1;
    c.reads++;
    start_members(g);
    int *table = need_row_table(c, row);
    if (table == nullptr) {
        c.broken = true;
        return 0;
    }
    /* the first block of the walk that needs a fill has the rest filled
     * with it (see valid_block) */
    c.ray_last = c.mode != MAT_COP_RAYS_BLOCK_FILLS ? last : INT_MIN;
    int par = 0, walked = 0;
    long long supers = 0;
    bool broken = false;
    const int st = walk_row(g, table, row, b0, last, x, y, &par, &supers, &walked, &broken);
    c.supers += supers;
    if (broken)
        c.broken = true;
    TOV_TRY(st);
    if (!walked)
        return 0;
    c.ray_last = INT_MIN;
    *parity = par;
    *ok = 1;
    c.served++;
    return 0;
}

int mat_cop_rays_start_edges(g_cont *g, double x, double y, int b0, const mat_cop_ray_start **edges, int *num,
                             int *ok)
{
    *edges = nullptr;
    *num = 0;
    *ok = 0;
    choose_rows(g);
    ray_cache &c = cache;
    c.reads++;
    const int row = row_of(y);
    /* inside the row and right of the block's left side (the clamped end
     * cells hold more than their range) */
    if (row_cell_lo(row) <= -32768 || row_cell_hi(row) >= 32767 || b0 <= -(ROW_BLOCKS / 2) ||
        b0 >= ROW_BLOCKS / 2 - 1)
        return 0;
    if (!(y >= (double)row_cell_lo(row) * 65536.0 + START_INSET &&
          y <= (double)(row_cell_hi(row) + 1) * 65536.0 - START_INSET &&
          x >= (double)(b0 << MAT_COP_RAY_BLOCK_SHIFT) * 65536.0 + START_INSET))
        return 0;
    start_members(g);
    int *table = need_row_table(c, row);
    if (table == nullptr)
        return 0;
    ray_block *k = slot_block(c, table, block_slot(b0));
    if (k == nullptr)
        return 0;
    if (k->starts_valid && k->num_pending > 0) {
        bool mended = false;
        mend_starts(k, row, b0, &mended);
        if (mended && c.mode == MAT_COP_RAYS_CHECKED_LISTS)
            TOV_TRY(check_mended(g, k, row, b0, &mended));
        if (!mended)
            k->starts_valid = 0;
    }
    if (!k->starts_valid) {
        bool filled = false;
        TOV_TRY(fill_starts(g, k, row, b0, &filled));
        if (!filled)
            return 0;
    }
    *edges = k->starts;
    *num = k->num_starts;
    *ok = 1;
    c.listed++;
    return 0;
}

/* True when edge `edge` had a full touch over spans holding `span`, alike
 * in recording or dropping, since the last read: each block of `span`
 * then holds the edge recorded or is dropped, and its super-block is
 * stale or dropped, which is all that this touch would do. */
static bool repeats_touch(const ray_cache &c, int edge, const touch_span_of &span)
{
    const touch_memo &m = c.memo[edge & (TOUCH_MEMO_SLOTS - 1)];
    return m.edge == edge && m.reads == c.reads && m.span.mend == span.mend && span.r0 >= m.span.r0 &&
           span.r1 <= m.span.r1 && span.b0 >= m.span.b0 && span.b1 <= m.span.b1 && span.s1 <= m.span.s1;
}

/* Values whose magnitude is below this truncate to an int and lie in
 * cells of the index's range, widened by a unit or not. */
const double PLAIN_LIMIT = 2.0e9;

/* The spans of a touch of a box like `box` whose left side lies from
 * box->x_min to x_min_hi, through the range-safe conversions, which hold
 * NaN and far values to the cell range. */
static touch_span_of checked_span_of_touch(const dlimits *box, double x_min_hi, bool mend)
{
    const double x_lo = box->x_min - MARGIN, x_lo_hi = x_min_hi + MARGIN, x_hi = box->x_max + MARGIN;
    const int b1 = block_of_col(mat_cop_cell_lo(x_lo_hi));
    return {row_of(box->y_min - MARGIN), row_of(box->y_max + MARGIN), block_of_col(mat_cop_cell_lo(x_lo)), b1,
            std::max(b1, block_of_col(mat_cop_cell_hi(x_hi))), mend};
}

/* The spans of a touch of a box like `box` whose left side lies from
 * box->x_min to x_min_hi: the rows it meets, the blocks where it starts
 * (only those hold its edge's heights) and, up to s1, those whose start
 * lists it reaches; all widened by MARGIN.  A box inside the plain range
 * (nearly every one) takes its cells without the checks that hold NaN
 * and far values to the cell range, which give the same cells there;
 * with `checked` every box takes them with the checks.  Inlined: it runs
 * for every touch, and the spans then stay in registers. */
[[gnu::always_inline]] static inline touch_span_of span_of_touch(const dlimits *box, double x_min_hi, bool mend,
                                                                 bool checked)
{
    const double y_lo = box->y_min - MARGIN, y_hi = box->y_max + MARGIN;
    const double x_lo = box->x_min - MARGIN, x_lo_hi = x_min_hi + MARGIN, x_hi = box->x_max + MARGIN;
    /* one test for all five, false for NaN */
    const bool plain = (fabs(y_lo) < PLAIN_LIMIT) & (fabs(y_hi) < PLAIN_LIMIT) & (fabs(x_lo) < PLAIN_LIMIT) &
                       (fabs(x_lo_hi) < PLAIN_LIMIT) & (fabs(x_hi) < PLAIN_LIMIT);
    if (!plain || checked)
        return checked_span_of_touch(box, x_min_hi, mend);
    const int shift = 16 + MAT_COP_RAY_BLOCK_SHIFT; /* to cells, then to blocks */
    const int b1 = ((int)x_lo_hi - 1) >> shift;
    const int row_shift = 16 + cache.row_shift; /* to cells, then to rows */
    return {(int)y_lo >> row_shift, (int)y_hi >> row_shift, ((int)x_lo - 1) >> shift, b1,
            std::max(b1, ((int)x_hi + 1) >> shift), mend};
}

/* Drops the cached blocks where a box like `box` starts (its left side
 * from box->x_min to x_min_hi), and the start lists of the blocks it
 * reaches; with edge >= 0 (the edge whose box it is, or was) the valid
 * lists and blocks record the edge for their mend instead, while the
 * graph's filed edges are known.  With `remember`, a touch of the edge
 * that repeats one since the last read is passed over, and this one is
 * kept for the next. */
static void touch_span(const g_cont *g, const dlimits *box, double x_min_hi, int edge, bool remember)
{
    ray_cache &c = cache;
    if (c.num_blocks == 0 || c.row_dir == nullptr || !is_result_graph(g))
        return;
    const bool mend = edge >= 0 && c.members_ok && c.mode != MAT_COP_RAYS_DROP_LISTS;
    const touch_span_of span = span_of_touch(box, x_min_hi, mend, c.mode == MAT_COP_RAYS_WHOLE_EDITS);
    const int r0 = span.r0, r1 = span.r1, b0 = span.b0, b1 = span.b1, s1 = span.s1;
    remember = remember && edge >= 0 && c.mode != MAT_COP_RAYS_WHOLE_EDITS;
    if (remember && repeats_touch(c, edge, span)) {
        c.touches_skipped++;
        return;
    }
    /* A touch makes no block or row table (only reads do), so the tables
     * stay where they are while it records. */
    ray_block *const blocks = c.blocks;
    const int *const row_dir = c.row_dir + 32768;
    int *const *const row_tables = c.row_tables;
    const bool stale_supers = c.mode != MAT_COP_RAYS_MERGE_SUPERS;
    for (int row = r0; row <= r1; row++) {
        const int r = row_dir[row];
        if (r < 0)
            continue;
        const int *table = row_tables[r];
        for (int block = b0; block <= s1; block++) {
            const int b = table[block_slot(block)];
            bool recorded = false; /* the block's heights recorded the change */
            if (b >= 0) {
                ray_block *k = &blocks[b];
                if (k->starts_valid && (!mend || !note_pending(&k->pending, &k->num_pending, &k->alloc_pending,
                                                               &k->last_pending, edge))) {
                    k->starts_valid = 0;
                    k->num_pending = 0;
                }
                if (block <= b1 && k->valid && (!mend || !note_pending(&k->hpending, &k->num_hpending,
                                                                       &k->alloc_hpending, &k->last_hpending, edge))) {
                    k->valid = 0;
                    k->num_hpending = 0;
                }
                recorded = k->valid != 0;
            }
            if (block > b1)
                continue;
            /* the super-block takes the edits of the mends of a block that
             * recorded the change, and is merged again otherwise */
            const int sb = table[super_slot(block)];
            if (sb < 0)
                continue;
            if (recorded && stale_supers)
                blocks[sb].stale = 1;
            else
                blocks[sb].valid = 0;
        }
    }
    if (remember) {
        touch_memo &m = c.memo[edge & (TOUCH_MEMO_SLOTS - 1)];
        m.edge = edge;
        m.reads = c.reads;
        m.span = span;
    }
}

static void touch(const g_cont *g, const dlimits *box, int edge) { touch_span(g, box, box->x_min, edge, true); }

void mat_cop_rays_touch(const g_cont *g, const dlimits *box) { touch(g, box, -1); }

void mat_cop_rays_touch_edge(const g_cont *g, int edge, const dlimits *box) { touch(g, box, edge); }

void mat_cop_rays_touch_edge_move(const g_cont *g, int edge, const dlimits *before, const dlimits *after)
{
    /* one pass over the blocks of both boxes: every block either touch
     * reaches, and some between them (a harmless extra mend or fill) */
    const dlimits both = {std::min(before->x_min, after->x_min), std::min(before->y_min, after->y_min),
                          std::max(before->x_max, after->x_max), std::max(before->y_max, after->y_max)};
    /* the last of an edge's touches in its change (a memo would go unused) */
    touch_span(g, &both, std::max(before->x_min, after->x_min), edge, false);
}

void mat_cop_rays_touch_edge_point(const g_cont *g, int edge, const dpt *p)
{
    const dlimits box = {p->x, p->y, p->x, p->y};
    touch(g, &box, edge);
}

void mat_cop_rays_filed(const g_cont *g, int edge, int filed)
{
    ray_cache &c = cache;
    if (!c.members_ok || !is_result_graph(g))
        return;
    if (edge < 0) {
        c.members_ok = false;
        c.reads++; /* touches drop from now on */
        return;
    }
    if (edge >= c.alloc_member) {
        if (!filed)
            return;
        int n = c.alloc_member == 0 ? 1024 : c.alloc_member;
        while (n <= edge)
            n *= 2;
        void *p = c.member == nullptr ? TOV_MALLOC((size_t)n) : TOV_REALLOC(c.member, (size_t)n);
        if (p != nullptr) {
            c.member = (unsigned char *)p;
            memset(c.member + c.alloc_member, 0, (size_t)(n - c.alloc_member));
            p = c.mark == nullptr ? TOV_MALLOC((size_t)n * sizeof(unsigned))
                                  : TOV_REALLOC(c.mark, (size_t)n * sizeof(unsigned));
        }
        if (p == nullptr) {
            c.members_ok = false; /* start lists are dropped from now on */
            c.reads++;
            return;
        }
        c.mark = (unsigned *)p;
        memset(c.mark + c.alloc_member, 0, (size_t)(n - c.alloc_member) * sizeof(unsigned));
        c.alloc_member = n;
    }
    c.member[edge] = (unsigned char)(filed != 0);
}

void mat_cop_rays_touch_point(const g_cont *g, const dpt *p)
{
    const dlimits box = {p->x, p->y, p->x, p->y};
    mat_cop_rays_touch(g, &box);
}

void mat_cop_rays_cleared(const g_cont *g)
{
    if (!is_result_graph(g))
        return;
    cache.release();
}



void mat_cop_rays_release(void) { cache.release(); }

void mat_cop_set_ray_mode(int mode)
{
    /* entering or leaving the cell-rows mode: the blocks held are of other rows */
    if ((mode == MAT_COP_RAYS_CELL_ROWS) != (cache.mode == MAT_COP_RAYS_CELL_ROWS)) {
        cache.release();
        cache.row_shift = mode == MAT_COP_RAYS_CELL_ROWS ? 0 : ROW_SHIFT;
    }
    cache.mode = mode;
}
int mat_cop_ray_mode(void) { return cache.mode; }
void mat_cop_set_ray_cache_min(int edges) { cache.min_edges = edges; }
long long mat_cop_ray_mismatches(void) { return cache.mismatches; }
long long mat_cop_rays_served(void) { return cache.served; }
long long mat_cop_rays_supers_used(void) { return cache.supers; }
long long mat_cop_rays_start_lists_used(void) { return cache.listed; }
void mat_cop_count_ray_ordered(void) { cache.ordered++; }
long long mat_cop_rays_lists_mended(void) { return cache.mended; }
long long mat_cop_rays_blocks_mended(void) { return cache.mended_heights; }
long long mat_cop_rays_ordered(void) { return cache.ordered; }
long long mat_cop_rays_row_fills(void) { return cache.row_fills; }
long long mat_cop_rays_row_filled(void) { return cache.row_filled; }
long long mat_cop_rays_supers_edited(void) { return cache.supers_edited; }
long long mat_cop_rays_touches_skipped(void) { return cache.touches_skipped; }
void mat_cop_count_ray_mismatch(void) { cache.mismatches++; }

void mat_cop_rays_touch_spans(const dlimits *box, double x_min_hi, int checked, int spans[5])
{
    const touch_span_of span = span_of_touch(box, x_min_hi, false, checked != 0);
    spans[0] = span.r0;
    spans[1] = span.r1;
    spans[2] = span.b0;
    spans[3] = span.b1;
    spans[4] = span.s1;
}
