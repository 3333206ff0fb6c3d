/*
 * tov_2d_sorted.cpp -- the 2-D box index's reference store: the entries in
 * two copies, one ordered along x and one along y, each cut into size
 * classes by the boxes' extent along its axis and kept sorted by start.
 * Inside a class whose extents are at most d, only entries starting in
 * [query min - d, query max] can meet the query, so a find bisects to the
 * last entry starting at or below the query max and walks down until the
 * start falls below query min - d.
 *
 * Every index keeps its entries in the cell store (tov_2d_cells.cpp); this
 * store is the index's documented layout, built as documented, and tests
 * hold the cell store's answers against it.
 *
 * Storage of a class: a sequence of blocks of at most `block_size` entries,
 * each sorted, one after the other.  Read in order the blocks are exactly the
 * contiguous sorted class; the blocks only keep a merge from moving every
 * entry of a large index.  A merge folds each batch of queued objects in
 * with one pass per block it touches, splitting blocks that overflow.
 */
#include <algorithm>
#include <stdint.h>
#include <string.h>

#include "tov/tov_2d_store.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

enum { IX_BLOCK_DEFAULT = 256 };

/* A block of a class, stored field by field so that the find scan reads
 * only the four 16-bit intervals; one allocation holds the five arrays. */
typedef struct ix_block {
    int num;
    int cap;
    int *ind;
    int16_t *start;
    uint16_t *extent;
    int16_t *other_min;
    int16_t *other_max;
} ix_block;

static int block_size = IX_BLOCK_DEFAULT;

void tov_2d_set_block_size(int entries)
{
    block_size = entries > 0 ? (entries < 4 ? 4 : entries) : 0;
}

/* The class of an extent: the first whose bound is at least the extent. */
static int ix_class_of(const ix_class *classes, int num_d_groups, unsigned int extent, int *nd_out)
{
    int nd = 0;
    while (nd < num_d_groups && classes[nd].d < extent)
        nd++;
    TOV_ASSERT(nd < num_d_groups, TOV_2D_ERR);
    *nd_out = nd;
    return 0;
}

/* ---- blocks of a class ------------------------------------------------ */

static bool block_alloc(ix_block *blk, int cap)
{
    long long bytes = (long long)cap * (long long)(sizeof(int) + 4 * sizeof(int16_t));
    void *mem = bytes > 0 && bytes <= 0x7fffffffLL ? TOV_MALLOC(bytes) : nullptr;
    if (!TOV_PTR_OK(mem))
        return false;
    blk->num = 0;
    blk->cap = cap;
    blk->ind = (int *)mem;
    blk->start = (int16_t *)(blk->ind + cap);
    blk->extent = (uint16_t *)(blk->start + cap);
    blk->other_min = (int16_t *)(blk->extent + cap);
    blk->other_max = blk->other_min + cap;
    return true;
}

static void block_free(ix_block *blk)
{
    if (blk->ind != nullptr)
        TOV_FREE(blk->ind);
    blk->ind = nullptr;
}

static ix_entry block_get(const ix_block *blk, int i)
{
    ix_entry e;
    e.start = blk->start[i];
    e.extent = blk->extent[i];
    e.other_min = blk->other_min[i];
    e.other_max = blk->other_max[i];
    e.ind = blk->ind[i];
    return e;
}

static void block_set(ix_block *blk, int i, const ix_entry &e)
{
    blk->start[i] = e.start;
    blk->extent[i] = e.extent;
    blk->other_min[i] = e.other_min;
    blk->other_max[i] = e.other_max;
    blk->ind[i] = e.ind;
}

/* Moves n entries of the block from position from to position to. */
static void block_move(ix_block *blk, int to, int from, int n)
{
    if (n <= 0 || to == from)
        return;
    memmove(blk->ind + to, blk->ind + from, (size_t)n * sizeof(int));
    memmove(blk->start + to, blk->start + from, (size_t)n * sizeof(int16_t));
    memmove(blk->extent + to, blk->extent + from, (size_t)n * sizeof(uint16_t));
    memmove(blk->other_min + to, blk->other_min + from, (size_t)n * sizeof(int16_t));
    memmove(blk->other_max + to, blk->other_max + from, (size_t)n * sizeof(int16_t));
}

static void class_empty(ix_class *c)
{
    for (int b = 0; b < c->num_blocks; b++)
        block_free(&c->blocks[b]);
    c->num_blocks = 0;
    c->num = 0;
    c->b_ind_start = 0;
    c->last_coord = IX_NONE;
}

static void class_release(ix_class *c)
{
    class_empty(c);
    if (c->blocks != nullptr)
        TOV_FREE(c->blocks);
    c->blocks = nullptr;
    c->alloc_blocks = 0;
}

/* Last block whose first start is at most value, or -1. */
static int class_block_at(const ix_class *c, int value)
{
    int lo = 0, hi = c->num_blocks;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (c->blocks[mid].start[0] <= value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

/* Number of entries of a sorted run of starts that are at most value. */
static int starts_upto(const int16_t *start, int n, int value)
{
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (start[mid] <= value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* Makes room for `more` block records behind the class's blocks. */
static int class_reserve_blocks(ix_class *c, int more)
{
    if (c->num_blocks + more <= c->alloc_blocks)
        return 0;
    int new_alloc = ix_next_alloc(c->alloc_blocks, more > 16 ? more : 16, (int)sizeof(ix_block));
    if (new_alloc < c->num_blocks + more)
        new_alloc = 0;
    ix_block *_new_buf = new_alloc > 0 ? (ix_block *)TOV_REALLOC(c->blocks, (long long)new_alloc * (long long)sizeof(ix_block)) : nullptr;
    TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
    c->blocks = _new_buf;
    c->alloc_blocks = new_alloc;
    return 0;
}

/* Blocks needed for a run of n entries: about three quarters full, so the
 * next inserts do not split at once. */
static int pieces_for(int n)
{
    if (block_size == 0)
        return 1;
    int fill = block_size * 3 / 4;
    return (n + fill - 1) / fill;
}

/*
 * Puts the sorted run of n entries in place of block t (replace) or before
 * it, cut into as many blocks as it needs.  All memory is taken before
 * anything changes, so a failure leaves the class as it was.
 */
static int class_put_run(ix_class *c, int t, bool replace, const ix_entry *run, int n)
{
    int pieces = pieces_for(n);
    int added = replace ? pieces - 1 : pieces;
    TOV_TRY(class_reserve_blocks(c, added));
    ix_block made[64];
    ix_block *made_p = pieces <= 64 ? made : (ix_block *)TOV_MALLOC((long long)pieces * (long long)sizeof(ix_block));
    TOV_CHECK(TOV_PTR_OK(made_p), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    int at = 0;
    for (int p = 0; p < pieces; p++) {
        int len = (n - at + (pieces - p) - 1) / (pieces - p);
        if (!block_alloc(&made_p[p], block_size == 0 ? len : block_size)) {
            for (int q = 0; q < p; q++)
                block_free(&made_p[q]);
            if (made_p != made)
                TOV_FREE(made_p);
            TOV_CHECK(0, "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
        }
        for (int i = 0; i < len; i++)
            block_set(&made_p[p], i, run[at + i]);
        made_p[p].num = len;
        at += len;
    }
    if (replace)
        block_free(&c->blocks[t]);
    int tail_from = replace ? t + 1 : t;
    memmove(&c->blocks[tail_from + added], &c->blocks[tail_from],
            (size_t)(c->num_blocks - tail_from) * sizeof(ix_block));
    memcpy(&c->blocks[t], made_p, (size_t)pieces * sizeof(ix_block));
    c->num_blocks += added;
    if (made_p != made)
        TOV_FREE(made_p);
    return 0;
}

/* Merges the k new entries (sorted by start) into block t with one pass: each
 * new entry goes after the entries of equal start. */
static int class_merge_block(ix_class *c, int t, const ix_entry *nw, int k)
{
    ix_block *blk = &c->blocks[t];
    long long total = (long long)blk->num + k;
    TOV_CHECK(total <= 0x7fffffffLL / (long long)sizeof(ix_entry), "total < INT_MAX", TOV_2D_ERR_MEM);
    if (block_size == 0 && total > blk->cap) {
        /* One block per class: it grows as one array would. */
        ix_block grown;
        int new_cap = ix_next_alloc(blk->cap, (int)(total - blk->cap), (int)sizeof(ix_entry));
        TOV_CHECK(new_cap > 0 && block_alloc(&grown, new_cap), "((unsigned int)(_new_buf) > 1000)",
                  TOV_2D_ERR_MEM);
        memcpy(grown.ind, blk->ind, (size_t)blk->num * sizeof(int));
        memcpy(grown.start, blk->start, (size_t)blk->num * sizeof(int16_t));
        memcpy(grown.extent, blk->extent, (size_t)blk->num * sizeof(uint16_t));
        memcpy(grown.other_min, blk->other_min, (size_t)blk->num * sizeof(int16_t));
        memcpy(grown.other_max, blk->other_max, (size_t)blk->num * sizeof(int16_t));
        grown.num = blk->num;
        block_free(blk);
        *blk = grown;
    }
    if (total <= blk->cap) {
        /* From the last new entry down: the existing entries starting after
         * it move up by the number of new entries still to place, as one
         * run, and it goes in below them. */
        int i = blk->num - 1;
        for (int j = k - 1; j >= 0; j--) {
            int p = starts_upto(blk->start, i + 1, nw[j].start);
            block_move(blk, p + j + 1, p, i - p + 1);
            block_set(blk, p + j, nw[j]);
            i = p - 1;
        }
        blk->num = (int)total;
        return 0;
    }
    /* Overflow: merge into a new run and cut it into blocks. */
    ix_entry *_new_buf = (ix_entry *)TOV_MALLOC(total * (long long)sizeof(ix_entry));
    TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
    int i = 0, j = 0, w = 0;
    while (i < blk->num || j < k) {
        if (j >= k || (i < blk->num && blk->start[i] <= nw[j].start))
            _new_buf[w++] = block_get(blk, i++);
        else
            _new_buf[w++] = nw[j++];
    }
    int status = class_put_run(c, t, true, _new_buf, (int)total);
    TOV_FREE(_new_buf);
    return TOV_TRACED(status);
}

/* Inserts the k new entries (sorted by start) into the class.  On failure the
 * entries already placed stay and the class count says so. */
static int class_insert(ix_class *c, const ix_entry *nw, int k)
{
    if (k == 0)
        return 0;
    if (c->num_blocks == 0) {
        TOV_TRY(class_put_run(c, 0, false, nw, k));
        c->num += k;
        return 0;
    }
    /* Target block of each new entry, against the class before the merge;
     * the targets rise with the starts, so the groups are processed from the
     * last down and the block numbers below stay valid. */
    int hi = k;
    while (hi > 0) {
        int t = class_block_at(c, nw[hi - 1].start);
        if (t < 0)
            t = 0;
        int lo = hi - 1;
        while (lo > 0) {
            int t2 = class_block_at(c, nw[lo - 1].start);
            if ((t2 < 0 ? 0 : t2) != t)
                break;
            lo--;
        }
        TOV_TRY(class_merge_block(c, t, nw + lo, hi - lo));
        c->num += hi - lo;
        hi = lo;
    }
    return 0;
}

/* Bisects the class for the last entry starting at most at value. */
static void class_locate(ix_class *c, int value, int *blk, int *off)
{
    if (c->last_coord == value) {
        *blk = c->last_block;
        *off = c->last_off;
        return;
    }
    int b = class_block_at(c, value);
    int o = b >= 0 ? starts_upto(c->blocks[b].start, c->blocks[b].num, value) - 1 : -1;
    c->last_coord = value;
    c->last_block = b;
    c->last_off = o;
    *blk = b;
    *off = o;
}

/* Positions of the classes in their copy follow one another. */
static void classes_renumber(ix_class *classes, int num_d_groups)
{
    int at = 0;
    for (int nd = 0; nd < num_d_groups; nd++) {
        classes[nd].b_ind_start = at;
        classes[nd].last_coord = IX_NONE;
        at += classes[nd].num;
    }
}

static int classes_total(const ix_class *classes, int num_d_groups)
{
    int total = 0;
    for (int nd = 0; nd < num_d_groups; nd++)
        total += classes[nd].num;
    return total;
}

/* ---- sort and merge --------------------------------------------------- */

typedef struct ix_new {
    ix_entry e;
    int nd;
} ix_new;

/* Order of a batch inside a class: by start; equal starts by extent, then
 * object number (the first sort's order), so the result is deterministic. */
static bool ix_new_less(const ix_new &a, const ix_new &b)
{
    if (a.nd != b.nd)
        return a.nd < b.nd;
    if (a.e.start != b.e.start)
        return a.e.start < b.e.start;
    if (a.e.extent != b.e.extent)
        return a.e.extent < b.e.extent;
    return a.e.ind < b.e.ind;
}

/*
 * Folds the queue into the sorted copies.  The queue is walked from its last
 * entry to its first; a present queued object gets one new entry per copy
 * (an object queued twice only once).  Entries are inserted after the
 * existing entries of equal start.  On failure every object of the batch is
 * queued again (the queue is kept), so finds still see it.
 */
int ix_sorted_fold(indx *indx)
{
    int alloc_b = indx->alloc_b;
    int n = indx->num_b_unsort;
    ix_new *nx = nullptr, *ny = nullptr;
    int g = 0;
    if (n > 0) {
        nx = (ix_new *)TOV_MALLOC(2LL * n * (long long)sizeof(ix_new));
        TOV_CHECK(TOV_PTR_OK(nx), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
        ny = nx + n;
    }
    int status = 0;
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
        ix_new *x = &nx[g], *y = &ny[g];
        x->e.start = o->x;
        x->e.extent = o->dx;
        x->e.other_min = o->y;
        x->e.other_max = (int16_t)(o->y + o->dy);
        x->e.ind = ind;
        y->e.start = o->y;
        y->e.extent = o->dy;
        y->e.other_min = o->x;
        y->e.other_max = (int16_t)(o->x + o->dx);
        y->e.ind = ind;
        g++;
        if (ix_class_of(indx->d_group_x, indx->num_d_groups, o->dx, &x->nd) != 0 ||
            ix_class_of(indx->d_group_y, indx->num_d_groups, o->dy, &y->nd) != 0) {
            status = TOV_2D_ERR;
            break;
        }
    }
    if (status == 0 && !indx->sorted && (long long)indx->num_index + g > indx->alloc_index) {
        tov__log_assert("num_index < alloc_index", __FILE__, __LINE__);
        status = TOV_2D_ERR;
    }
    if (status == 0 && indx->sorted && (long long)indx->alloc_index < (long long)indx->num_index + g) {
        /* A merge that does not fit grows the copies by twice the entries it
         * brings, not by the queue length: objects queued twice or removed
         * meanwhile bring none. */
        long long grown = (long long)indx->num_index + 2LL * g;
        indx->alloc_index = grown > 0x7fffffffLL ? 0x7fffffff : (int)grown;
    }
    ix_entry *run = nullptr;
    if (status == 0 && g > 0) {
        run = (ix_entry *)TOV_MALLOC((long long)g * (long long)sizeof(ix_entry));
        if (!TOV_PTR_OK(run)) {
            tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
            status = TOV_2D_ERR_MEM;
        }
    }
    for (int axis = 0; axis < 2 && status == 0 && g > 0; axis++) {
        ix_new *nw = axis == 0 ? nx : ny;
        ix_class *classes = axis == 0 ? indx->d_group_x : indx->d_group_y;
        std::sort(nw, nw + g, ix_new_less);
        for (int from = 0; from < g && status == 0;) {
            int to = from;
            while (to < g && nw[to].nd == nw[from].nd) {
                run[to - from] = nw[to].e;
                to++;
            }
            status = class_insert(&classes[nw[from].nd], run, to - from);
            if (status != 0)
                status_check(__FILE__, __LINE__);
            from = to;
        }
    }
    if (run != nullptr)
        TOV_FREE(run);
    if (status != 0) {
        /* Queue the batch again; entries already placed stay (a find reports
         * each object once whatever its number of entries). */
        for (int i = 0; i < g; i++)
            indx->b_flags[nx[i].e.ind] |= IX_QUEUED;
    }
    if (nx != nullptr)
        TOV_FREE(nx);
    classes_renumber(indx->d_group_x, indx->num_d_groups);
    classes_renumber(indx->d_group_y, indx->num_d_groups);
    int total_x = classes_total(indx->d_group_x, indx->num_d_groups);
    int total_y = classes_total(indx->d_group_y, indx->num_d_groups);
    indx->num_index = total_x > total_y ? total_x : total_y;
    if (indx->alloc_index < indx->num_index)
        indx->alloc_index = indx->num_index;
    if (status != 0)
        return status;
    ix_free_queue(indx);
    return 0;
}

/* Walks one class of the search axis from the last entry starting at or
 * below qmax down to qmin - d. */
static int ix_find_class(indx *indx, ix_class *c, int qmin, int qmax, int omin, int omax, ind_list *list)
{
    TOV_CHECK(c->b_ind_start >= 0, "this_d->b_ind_start >= 0", TOV_2D_ERR);
    TOV_CHECK((long long)c->b_ind_start + c->num <= indx->num_index, "start+num <= indx->num_index",
              TOV_2D_ERR);
    int b = -1, off = -1;
    class_locate(c, qmax, &b, &off);
    /* Entries starting below qmin - d cannot reach the query (their extent
     * is at most d): the walk ends there.  The bound is found once per block
     * by bisection, so the scan itself has no exit test. */
    int lowest = qmin - (int)c->d;
    for (; b >= 0; b--) {
        const ix_block *blk = &c->blocks[b];
        if (off < 0)
            off = blk->num - 1;
        bool last_block = blk->start[0] < lowest;
        int from = last_block ? starts_upto(blk->start, off + 1, lowest - 1) : 0;
        /* Tests 64 entries at a time into a mask, in 16-bit lanes the
         * compiler turns into vector code, then reports the hits from the
         * top down, skipping eight misses at a time.  An entry reaches qmin
         * when it starts there or its extent covers qmin - start (taken
         * modulo 2^16, which is exact for a distance of 1 to 65535). */
        const int16_t q16 = (int16_t)qmin, omin16 = (int16_t)omin, omax16 = (int16_t)omax;
        while (off >= from) {
            int lo = off - 63 > from ? off - 63 : from;
            int n = off - lo + 1;
            unsigned char meets[64 + 8];
            const int16_t *st = blk->start + lo, *omn = blk->other_min + lo, *omx = blk->other_max + lo;
            const uint16_t *ex = blk->extent + lo;
            for (int k = 0; k < n; k++) {
                uint16_t need = (uint16_t)((uint16_t)q16 - (uint16_t)st[k]);
                meets[k] = (unsigned char)((omx[k] >= omin16) & (omn[k] <= omax16) &
                                           ((st[k] >= q16) | (ex[k] >= need)));
            }
            for (int k = n - 1; k >= 0; k--) {
                if (k >= 7) {
                    uint64_t eight;
                    memcpy(&eight, meets + k - 7, sizeof eight);
                    if (eight == 0) {
                        k -= 7;
                        continue;
                    }
                }
                if (meets[k])
                    TOV_TRY(ix_report(indx, blk->ind[lo + k], list));
            }
            off = lo - 1;
        }
        if (last_block)
            return 0;
    }
    return 0;
}

int ix_sorted_find(indx *indx, int along_x, int qmin, int qmax, int omin, int omax, ind_list *list)
{
    ix_class *classes = along_x ? indx->d_group_x : indx->d_group_y;
    for (int nd = 0; nd < indx->num_d_groups; nd++) {
        if (classes[nd].num == 0)
            continue;
        TOV_TRY(ix_find_class(indx, &classes[nd], qmin, qmax, omin, omax, list));
    }
    return 0;
}

void ix_sorted_empty(indx *indx)
{
    for (int nd = 0; nd < indx->num_d_groups; nd++) {
        class_empty(&indx->d_group_x[nd]);
        class_empty(&indx->d_group_y[nd]);
    }
}

void ix_sorted_release(indx *indx)
{
    for (int nd = 0; nd < indx->num_d_groups; nd++) {
        class_release(&indx->d_group_x[nd]);
        class_release(&indx->d_group_y[nd]);
    }
}
