/*
 * tov_2d.cpp -- the 2-D box index.
 *
 * Each sorted copy (one ordered along x, one along y) is cut into size
 * classes by the boxes' extent along its axis, and each class is kept sorted
 * by the boxes' start.  Inside a class whose extents are at most d, only
 * entries starting in [query min - d, query max] can meet the query, so a find
 * bisects to the last entry starting at or below the query max and walks
 * down until the start falls below query min - d.
 *
 * Storage of a class: a sequence of blocks of at most `block_size` entries,
 * each sorted, one after the other.  Read in order the blocks are exactly the
 * contiguous sorted class; the blocks only keep a merge from moving every
 * entry of a large index (with one array per copy, a merge every 30 updates
 * makes building a large index quadratic).  A merge folds each batch of
 * queued objects in with one pass per block it touches, splitting blocks that
 * overflow.  num_index and alloc_index count as two arrays would: the first
 * sort sizes the copies for the queue plus unsort_quant, a merge that does
 * not fit grows them to num_index + twice the batch.
 */
#include "tov/tov_2d.h"

#include <algorithm>
#include <stdint.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

enum {
    IX_DEFAULT_CLASSES = 9,
    IX_STAMP_MAX = 0x3FFF,
    IX_GROW_CAP = 1000000,
    IX_SLOT_FLOOR = 20,
    IX_BLOCK_DEFAULT = 256
};

#define IX_NONE (-2147483647)
#define IX_PRESENT 1u
#define IX_QUEUED 2u
#define IX_FLAG_BITS 3u

static const int default_bounds[IX_DEFAULT_CLASSES] = {20, 40, 60, 80, 100, 200, 400, 2000, 0xFFFF};
static const int default_quanta[4] = {200, 200, 1000, 200};

/* One object's stored box; flags: bit 0 present, bit 1 queued, bits 2-15
 * the stamp of the last find that reported it. */
typedef struct ix_obj {
    int16_t x, y;
    uint16_t dx, dy;
    uint16_t flags;
} ix_obj;

/* One box in a sorted copy: its interval on the copy's axis (start, extent)
 * and on the other axis. */
typedef struct ix_entry {
    int16_t start;
    uint16_t extent;
    int16_t other_min, other_max;
    int ind;
} ix_entry;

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

/* A size class of one sorted copy. */
typedef struct ix_class {
    uint16_t d;        /* largest extent of the class */
    int b_ind_start;   /* position of the class's first entry in its copy */
    int num;           /* entries of the class */
    int last_coord;    /* query max of the last search, or IX_NONE */
    int last_block;    /* where that search started (-1: no entry) */
    int last_off;
    ix_block *blocks;
    int num_blocks;
    int alloc_blocks;
} ix_class;

typedef struct indx {
    unsigned char busy;
    unsigned char sorted;
    unsigned char find_mode;
    int num_merges;
    int reserved;
    int first_sort_quant;
    int merge_quant;
    int b_quant;
    int unsort_quant;
    int init_quant;
    int cur_quant;
    int num_index;    /* entries in each sorted copy */
    int alloc_index;  /* capacity of each sorted copy, as the copies grow */
    ix_obj *b_array;
    int alloc_b;
    ix_class *d_group_x, *d_group_y;
    int num_d_groups;
    int *b_unsort_array;
    int num_b_unsort;
    int alloc_b_unsort;
    uint16_t find_stamp;
} indx;

static indx *indx_objs = nullptr;
static int indx_obj_num = 0;
static int indx_obj_alloc = 0;
static int block_size = IX_BLOCK_DEFAULT;

void tov_2d_set_block_size(int entries)
{
    block_size = entries > 0 ? (entries < 4 ? 4 : entries) : 0;
}

/* ---- small helpers ---------------------------------------------------- */

static int16_t ix_coord(int v)
{
    return (int16_t)(uint16_t)(unsigned int)v;
}

static unsigned int ix_stamp(const ix_obj *o)
{
    return (unsigned int)o->flags >> 2;
}

static void ix_set_stamp(ix_obj *o, unsigned int stamp)
{
    o->flags = (uint16_t)((o->flags & IX_FLAG_BITS) | (stamp << 2));
}

static bool ix_box_meets(const ix_obj *o, int xmin, int ymin, int xmax, int ymax)
{
    return o->x <= xmax && o->x + (int)o->dx >= xmin && o->y <= ymax && o->y + (int)o->dy >= ymin;
}

/* Grows an array by the larger of `step` and twice its capacity (the latter
 * capped); 0 when that does not fit an int of bytes. */
static int ix_next_alloc(int alloc, int step, int elem_size)
{
    long long twice = 2LL * alloc;
    if (twice > IX_GROW_CAP)
        twice = IX_GROW_CAP;
    long long inc = step > twice ? step : twice;
    if (inc < 1)
        inc = 1;
    long long next = (long long)alloc + inc;
    return next * elem_size > 0x7fffffffLL ? 0 : (int)next;
}

static int ix_get(int id, indx **out)
{
    TOV_CHECK((long long)(id) - 10000 >= 0 && (long long)(id) - 10000 < indx_obj_num,
              "(((id)-10000) >= 0 && ((id)-10000) < (indx_obj_num))", TOV_2D_ERR);
    indx *indx = &indx_objs[id - TOV_2D_BASE];
    TOV_ASSERT(indx->busy, TOV_2D_ERR);
    *out = indx;
    return 0;
}

/* Range test only (find, set_init_quant, set_find_mode). */
static int ix_get_in_range(int id, indx **out)
{
    TOV_CHECK((long long)(id) - 10000 >= 0 && (long long)(id) - 10000 < indx_obj_num,
              "(((id)-10000) >= 0 && ((id)-10000) < (indx_obj_num))", TOV_2D_ERR);
    *out = &indx_objs[id - TOV_2D_BASE];
    return 0;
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

static void ix_free_queue(indx *indx)
{
    if (indx->b_unsort_array != nullptr)
        TOV_FREE(indx->b_unsort_array);
    indx->b_unsort_array = nullptr;
    indx->num_b_unsort = 0;
    indx->alloc_b_unsort = 0;
}

/*
 * Folds the queue into the sorted copies.  The queue is walked from its last
 * entry to its first; a present queued object gets one new entry per copy
 * (an object queued twice only once).  Entries are inserted after the
 * existing entries of equal start.  On failure every object of the batch is
 * queued again (the queue is kept), so finds still see it.
 */
static int ix_fold_queue(indx *indx)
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
        ix_obj *o = &indx->b_array[ind];
        if ((o->flags & (IX_PRESENT | IX_QUEUED)) != (IX_PRESENT | IX_QUEUED)) {
            o->flags &= (uint16_t)~IX_QUEUED;
            continue;
        }
        o->flags &= (uint16_t)~IX_QUEUED;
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
            indx->b_array[nx[i].e.ind].flags |= IX_QUEUED;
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

/* First sort: the copies are made for the queued objects plus unsort_quant
 * entries of room. */
static int ix_first_sort(indx *indx)
{
    long long n = (long long)indx->unsort_quant + indx->num_b_unsort;
    if (n <= 0)
        return 0;
    TOV_CHECK(n <= 0x7fffffffLL / (long long)sizeof(ix_entry), "((unsigned int)(_new_buf) > 1000)",
              TOV_2D_ERR_MEM);
    int saved_alloc = indx->alloc_index;
    indx->alloc_index = (int)n;
    int status = ix_fold_queue(indx);
    if (status != 0) {
        for (int nd = 0; nd < indx->num_d_groups; nd++) {
            class_empty(&indx->d_group_x[nd]);
            class_empty(&indx->d_group_y[nd]);
        }
        indx->num_index = 0;
        indx->alloc_index = saved_alloc;
        return TOV_TRACED(status);
    }
    indx->num_merges = 1;
    indx->sorted = 1;
    return 0;
}

static int ix_merge(indx *indx)
{
    TOV_TRY(ix_fold_queue(indx));
    indx->num_merges++;
    return 0;
}

static int ix_sort_or_merge(indx *indx)
{
    if (!indx->sorted)
        TOV_TRY(ix_first_sort(indx));
    else
        TOV_TRY(ix_merge(indx));
    return 0;
}

/* In find mode the queue is folded in once it is long enough. */
static int ix_threshold(indx *indx)
{
    if (!indx->find_mode)
        return 0;
    if (!indx->sorted && indx->num_b_unsort >= indx->first_sort_quant)
        TOV_TRY(ix_first_sort(indx));
    else if (indx->sorted && indx->num_b_unsort >= indx->merge_quant)
        TOV_TRY(ix_merge(indx));
    return 0;
}

/* ---- interface ---------------------------------------------------------- */

int tov__2d_create(const int *bounds, int num_bounds, const int *quanta, int *id_p)
{
    TOV_CHECK_PTR(id_p, TOV_2D_ERR);
    const int *d_groups = bounds;
    int num_d_groups = num_bounds;
    if (d_groups == nullptr) {
        d_groups = default_bounds;
        num_d_groups = IX_DEFAULT_CLASSES;
    } else {
        TOV_CHECK_PTR(bounds, TOV_2D_ERR);
        TOV_ASSERT(num_d_groups > 0, TOV_2D_ERR);
        TOV_ASSERT(d_groups[num_d_groups-1] == 0xFFFF, TOV_2D_ERR);
    }
    const int *q = quanta != nullptr ? quanta : default_quanta;
    if (quanta != nullptr) {
        TOV_CHECK_PTR(quanta, TOV_2D_ERR);
        /* The object array grows by b_quant records and the first sort makes
         * unsort_quant spare entries: a quantum no single block of the memory
         * service can hold would fail every update, clear and sort. */
        TOV_CHECK(quanta[2] <= 0x7fffffff / (int)sizeof(ix_obj) && quanta[3] <= 0x7fffffff / (int)sizeof(ix_entry),
                  "quanta[2] <= INT_MAX / (int)sizeof(ix_obj) && quanta[3] <= INT_MAX / (int)sizeof(ix_entry)",
                  TOV_2D_ERR);
    }

    indx fresh;
    memset(&fresh, 0, sizeof fresh);
    indx *indx = &fresh;
    indx->d_group_x = (ix_class *)TOV_CALLOC(num_d_groups, sizeof(ix_class));
    TOV_CHECK_PTR(indx->d_group_x, TOV_2D_ERR_MEM);
    indx->d_group_y = (ix_class *)TOV_CALLOC(num_d_groups, sizeof(ix_class));
    if (!TOV_PTR_OK(indx->d_group_y)) {
        TOV_FREE(indx->d_group_x);
        TOV_CHECK_PTR(indx->d_group_y, TOV_2D_ERR_MEM);
    }
    int slot = 0;
    while (slot < indx_obj_num && indx_objs[slot].busy)
        slot++;
    if (slot == indx_obj_alloc) {
        long long step = 2LL * indx_obj_alloc;
        if (step < IX_SLOT_FLOOR)
            step = IX_SLOT_FLOOR;
        if (step > IX_GROW_CAP)
            step = IX_GROW_CAP;
        long long next = indx_obj_alloc + step;
        ::indx *_new_buf = (::indx *)TOV_REALLOC(indx_objs, next * (long long)sizeof(::indx));
        if (!TOV_PTR_OK(_new_buf)) {
            TOV_FREE(indx->d_group_x);
            TOV_FREE(indx->d_group_y);
            TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
        }
        indx_objs = _new_buf;
        indx_obj_alloc = (int)next;
    }
    if (slot == indx_obj_num)
        indx_obj_num++;

    for (int nd = 0; nd < num_d_groups; nd++) {
        fresh.d_group_x[nd].d = (uint16_t)d_groups[nd];
        fresh.d_group_y[nd].d = (uint16_t)d_groups[nd];
        fresh.d_group_x[nd].last_coord = IX_NONE;
        fresh.d_group_y[nd].last_coord = IX_NONE;
    }
    fresh.busy = 1;
    fresh.num_d_groups = num_d_groups;
    fresh.first_sort_quant = q[0];
    fresh.merge_quant = q[1];
    fresh.b_quant = q[2];
    fresh.unsort_quant = q[3];
    fresh.init_quant = q[2];
    fresh.cur_quant = q[2];
    indx_objs[slot] = fresh;
    *id_p = TOV_2D_BASE + slot;
    return 0;
}

int tov__2d_set_init_quant(int id, int quant)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get_in_range(id, &indx));
    long long rounded = ((long long)quant + 99) / 100 * 100;
    if (rounded < 0)
        rounded = 0;
    /* A clear allocates init_quant records at once. */
    TOV_CHECK(rounded <= 0x7fffffff / (int)sizeof(ix_obj), "init_quant <= INT_MAX / (int)sizeof(ix_obj)", TOV_2D_ERR);
    indx->init_quant = (int)rounded;
    if (indx->b_array == nullptr)
        indx->cur_quant = (int)rounded;
    return 0;
}

int tov__2d_set_find_mode(int id, int flag)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get_in_range(id, &indx));
    indx->find_mode = (unsigned char)flag;
    return 0;
}

/* Appends ind to the queue, growing it when full. */
static int ix_queue(indx *indx, int ind)
{
    if (indx->num_b_unsort == indx->alloc_b_unsort) {
        int step = indx->find_mode ? indx->unsort_quant
                   : indx->num_b_unsort > 0 ? indx->cur_quant : indx->init_quant;
        int new_alloc = ix_next_alloc(indx->alloc_b_unsort, step, (int)sizeof(int));
        int *_new_buf = new_alloc > 0 ? (int *)TOV_REALLOC(indx->b_unsort_array, (long long)new_alloc * (long long)sizeof(int)) : nullptr;
        TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
        indx->b_unsort_array = _new_buf;
        indx->alloc_b_unsort = new_alloc;
    }
    indx->b_unsort_array[indx->num_b_unsort++] = ind;
    return 0;
}

int tov__2d_update(int id, int xmin_in, int ymin_in, int xmax_in, int ymax_in, int ind)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get(id, &indx));
    int xmin = ix_coord(xmin_in), ymin = ix_coord(ymin_in);
    int xmax = ix_coord(xmax_in), ymax = ix_coord(ymax_in);
    int dx = xmax - xmin, dy = ymax - ymin;
    TOV_ASSERT(dx >= 0 && dy >= 0, TOV_2D_ERR);
    TOV_ASSERT(ind >= 0, TOV_2D_ERR);
    if (ind >= indx->alloc_b) {
        long long want = (long long)ind + (indx->cur_quant > 0 ? indx->cur_quant : 1);
        ix_obj *_new_buf = want * (long long)sizeof(ix_obj) <= 0x7fffffffLL
                               ? (ix_obj *)TOV_REALLOC(indx->b_array, want * (long long)sizeof(ix_obj))
                               : nullptr;
        TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
        memset(_new_buf + indx->alloc_b, 0, (size_t)(want - indx->alloc_b) * sizeof(ix_obj));
        indx->b_array = _new_buf;
        indx->alloc_b = (int)want;
        indx->cur_quant = indx->b_quant;
    }
    ix_obj *o = &indx->b_array[ind];
    if (o->flags & IX_PRESENT) {
        int sx = o->x, sy = o->y, ex = o->x + o->dx, ey = o->y + o->dy;
        if (xmin >= sx && xmax <= ex && ymin >= sy && ymax <= ey)
            return 0;
        /* Keep the box covering both, so finds see the object at its new
         * place as well as at the place its older entries describe. */
        int nx0 = std::min(sx, xmin), ny0 = std::min(sy, ymin);
        int nx1 = std::max(ex, xmax), ny1 = std::max(ey, ymax);
        o->x = (int16_t)nx0;
        o->y = (int16_t)ny0;
        o->dx = (uint16_t)(nx1 - nx0);
        o->dy = (uint16_t)(ny1 - ny0);
        o->flags |= IX_QUEUED;
    } else {
        o->x = (int16_t)xmin;
        o->y = (int16_t)ymin;
        o->dx = (uint16_t)dx;
        o->dy = (uint16_t)dy;
        o->flags |= IX_PRESENT | IX_QUEUED;
    }
    TOV_TRY(ix_queue(indx, ind));
    TOV_TRY(ix_threshold(indx));
    return 0;
}

int tov__2d_remove(int id, int ind)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get(id, &indx));
    TOV_ASSERT(ind >= 0 && ind < indx->alloc_b, TOV_2D_ERR);
    indx->b_array[ind].flags &= (uint16_t)~IX_PRESENT;
    return 0;
}

/* Reports object ind once per find. */
static int ix_report(indx *indx, int ind, ind_list *list)
{
    TOV_ASSERT(ind >= 0 && ind < indx->alloc_b, TOV_2D_ERR);
    ix_obj *o = &indx->b_array[ind];
    if (!(o->flags & IX_PRESENT) || ix_stamp(o) == indx->find_stamp)
        return 0;
    TOV_TRY(tov__sort_ind_list_add(list, ind));
    ix_set_stamp(o, indx->find_stamp);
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

int tov__2d_find(int id, int xmin_in, int ymin_in, int xmax_in, int ymax_in, int sort, ind_list *list)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get_in_range(id, &indx));
    int xmin = ix_coord(xmin_in), ymin = ix_coord(ymin_in);
    int xmax = ix_coord(xmax_in), ymax = ix_coord(ymax_in);
    if (!indx->find_mode) {
        indx->find_mode = 1;
        TOV_TRY(ix_threshold(indx));
    }
    if (indx->find_stamp + 1 > IX_STAMP_MAX) {
        for (int i = 0; i < indx->alloc_b; i++)
            indx->b_array[i].flags &= (uint16_t)IX_FLAG_BITS;
        indx->find_stamp = 1;
    } else {
        indx->find_stamp++;
    }
    TOV_TRY(tov__sort_ind_list_clear(list));
    if (indx->num_index > 0) {
        bool along_x = (xmax - xmin) < (ymax - ymin);
        ix_class *classes = along_x ? indx->d_group_x : indx->d_group_y;
        int qmin = along_x ? xmin : ymin, qmax = along_x ? xmax : ymax;
        int omin = along_x ? ymin : xmin, omax = along_x ? ymax : xmax;
        for (int nd = 0; nd < indx->num_d_groups; nd++) {
            if (classes[nd].num == 0)
                continue;
            TOV_TRY(ix_find_class(indx, &classes[nd], qmin, qmax, omin, omax, list));
        }
    }
    for (int q = 0; q < indx->num_b_unsort; q++) {
        int ind = indx->b_unsort_array[q];
        TOV_ASSERT(ind >= 0 && ind < indx->alloc_b, TOV_2D_ERR);
        if (ix_box_meets(&indx->b_array[ind], xmin, ymin, xmax, ymax))
            TOV_TRY(ix_report(indx, ind, list));
    }
    if (sort && list->num > 1)
        std::sort(list->ind, list->ind + list->num);
    return 0;
}

int tov__2d_sort(int id, int flag)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get(id, &indx));
    TOV_TRY(ix_sort_or_merge(indx));
    /* Only storage is released: a queue the step left standing (a first
     * sort with no room, from a negative unsort_quant) keeps its objects. */
    if ((flag & 0xFF) == 1 && indx->num_b_unsort == 0)
        ix_free_queue(indx);
    return 0;
}

int tov__2d_clear(int id)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get(id, &indx));
    ix_obj *b_array = nullptr;
    if (indx->init_quant > 0) {
        long long bytes = (long long)indx->init_quant * (long long)sizeof(ix_obj);
        ix_obj *_new_buf = (ix_obj *)TOV_REALLOC(indx->b_array, bytes);
        TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
        memset(_new_buf, 0, (size_t)bytes);
        b_array = _new_buf;
    } else if (indx->b_array != nullptr) {
        TOV_FREE(indx->b_array);
    }
    indx->b_array = b_array;
    indx->alloc_b = indx->init_quant > 0 ? indx->init_quant : 0;
    indx->cur_quant = indx->b_quant;
    for (int nd = 0; nd < indx->num_d_groups; nd++) {
        class_empty(&indx->d_group_x[nd]);
        class_empty(&indx->d_group_y[nd]);
    }
    indx->num_index = 0;
    indx->num_b_unsort = 0;
    indx->sorted = 0;
    indx->find_mode = 0;
    return 0;
}

int tov__2d_delete(int id)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get(id, &indx));
    for (int nd = 0; nd < indx->num_d_groups; nd++) {
        class_release(&indx->d_group_x[nd]);
        class_release(&indx->d_group_y[nd]);
    }
    TOV_FREE(indx->d_group_x);
    TOV_FREE(indx->d_group_y);
    if (indx->b_array != nullptr)
        TOV_FREE(indx->b_array);
    ix_free_queue(indx);
    memset(indx, 0, sizeof *indx);
    return 0;
}

int tov__2d_delete2(int *id_p)
{
    TOV_CHECK_PTR(id_p, TOV_2D_ERR);
    int id = *id_p;
    *id_p = 0;
    long long slot = (long long)id - TOV_2D_BASE; /* 64 bits: any int is safe */
    if (slot < 0 || slot >= indx_obj_num)
        return 0;
    TOV_TRY(tov__2d_delete(id));
    return 0;
}

int tov__2d_get_info(int id, tov_2d_info *info_p)
{
    TOV_CHECK_PTR(info_p, TOV_2D_ERR);
    indx *indx = nullptr;
    TOV_TRY(ix_get(id, &indx));
    info_p->num_index = indx->num_index;
    info_p->alloc_index = indx->alloc_index;
    info_p->num_d_groups = indx->num_d_groups;
    info_p->num_b_unsort = indx->num_b_unsort;
    info_p->alloc_b_unsort = indx->alloc_b_unsort;
    info_p->num_merges = indx->num_merges;
    info_p->reserved = 0;
    return 0;
}

/*
 * The records whose sizes tov__2d_get_alloc_info reports: the index's
 * documented layout (two sorted arrays of entries, one queue of merge work
 * records).  The storage here is laid out differently (blocks of a class,
 * a queue of bare numbers), but the figures a host sees must not depend on
 * that.
 */
typedef struct ix_report_obj {
    int16_t x, y;
    uint16_t dx, dy;
    uint16_t flags;
} ix_report_obj;

typedef struct ix_report_entry {
    int16_t start;
    uint16_t extent;
    int16_t other_min, other_max;
    int ind;
    int num_insert;
} ix_report_entry;

typedef struct ix_report_class {
    uint16_t d;
    int b_ind_start, num, num_insert, last_coord, last_pos;
} ix_report_class;

typedef struct ix_report_queue {
    int ind, pos_x, pos_y;
    int16_t class_x, class_y, start_x, start_y;
} ix_report_queue;

typedef struct ix_report_indx {
    unsigned char busy, sorted, find_mode;
    int num_merges, reserved;
    int first_sort_quant, merge_quant, b_quant, unsort_quant, init_quant, cur_quant;
    ix_report_entry *b_ind_x, *b_ind_y;
    int num_index, alloc_index;
    ix_report_obj *b_array;
    int alloc_b;
    ix_report_class *d_group_x, *d_group_y;
    int num_d_groups;
    ix_report_queue *b_unsort_array;
    int num_b_unsort, alloc_b_unsort;
    uint16_t find_stamp;
} ix_report_indx;

int tov__2d_get_alloc_info(int id, int *mem_alloc_p, int *mem_used_p)
{
    TOV_CHECK(TOV_PTR_OK(mem_alloc_p) && TOV_PTR_OK(mem_used_p),
              "((unsigned int)(mem_alloc_p) > 1000) && ((unsigned int)(mem_used_p) > 1000)", TOV_2D_ERR);
    *mem_alloc_p = 0;
    *mem_used_p = 0;
    indx *indx = nullptr;
    TOV_TRY(ix_get(id, &indx));
    long long fixed = (long long)sizeof(ix_report_indx) +
                      (long long)indx->alloc_b * (long long)sizeof(ix_report_obj) +
                      2LL * indx->num_d_groups * (long long)sizeof(ix_report_class);
    long long alloc = fixed + 2LL * indx->alloc_index * (long long)sizeof(ix_report_entry) +
                      (long long)indx->alloc_b_unsort * (long long)sizeof(ix_report_queue);
    long long used = fixed + 2LL * indx->num_index * (long long)sizeof(ix_report_entry) +
                     (long long)indx->num_b_unsort * (long long)sizeof(ix_report_queue);
    *mem_alloc_p = alloc > 0x7fffffffLL ? 0x7fffffff : (int)alloc;
    *mem_used_p = used > 0x7fffffffLL ? 0x7fffffff : (int)used;
    return 0;
}

bool tov__2d_is_valid(int id)
{
    long long slot = (long long)id - TOV_2D_BASE;
    return slot >= 0 && slot < indx_obj_num;
}
