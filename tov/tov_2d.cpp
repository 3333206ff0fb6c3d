/*
 * tov_2d.cpp -- the 2-D box index: handles, the object array, the queue of
 * new and changed objects, and when the queue is folded into the store of
 * entries (tov_2d_cells.cpp).  Finds ask the store for the entries meeting
 * the query, in the documented order, and scan the queue.
 */
#include "tov/tov_2d.h"
#include "tov/tov_2d_store.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdint.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

enum {
    IX_DEFAULT_CLASSES = 9,
    IX_STAMP_MAX = 0x3FFF,
    IX_GROW_CAP = 1000000,
    IX_SLOT_FLOOR = 20
};

static const int default_bounds[IX_DEFAULT_CLASSES] = {20, 40, 60, 80, 100, 200, 400, 2000, 0xFFFF};
static const int default_quanta[4] = {200, 200, 1000, 200};

/*
 * The slot table, shared by every thread.  Slots live in chunks that never
 * move: chunk c holds IX_SLOT_FLOOR << c slots, following the slots of the
 * chunks before it.  A thread working on its own index reads the slot
 * count and the chunk pointers without a lock (they only grow, published
 * after what they cover is written), while creating an index (finding a
 * free slot, adding a chunk) and freeing a slot take table_lock, so
 * threads creating and deleting their own indexes at once never meet.
 */
enum { IX_CHUNKS = 27 }; /* IX_SLOT_FLOOR * (2^27 - 1) slots: more than any handle can name */

static std::atomic<indx *> slot_chunks[IX_CHUNKS];
static std::atomic<int> indx_obj_num{0}; /* slots handed out so far (a deleted one still counts) */
static int indx_obj_alloc = 0;           /* slots in the chunks made (under table_lock) */
static int chunks_made = 0;              /* under table_lock */
static std::mutex table_lock;
static std::atomic<int> new_reference{0}; /* indexes created from now keep the reference store */

void tov_2d_set_reference(int on)
{
    new_reference.store(on ? 1 : 0, std::memory_order_relaxed);
}

/* The record of a slot below indx_obj_num (or indx_obj_alloc under the
 * lock). */
static indx *ix_slot(int slot)
{
    const unsigned int q = (unsigned int)slot / IX_SLOT_FLOOR + 1;
    const int c = 31 - __builtin_clz(q);
    const long long first = (long long)IX_SLOT_FLOOR * ((1LL << c) - 1);
    return slot_chunks[c].load(std::memory_order_acquire) + (slot - first);
}

static int ix_slot_count(void)
{
    return indx_obj_num.load(std::memory_order_acquire);
}

/* ---- small helpers ---------------------------------------------------- */

static int16_t ix_coord(int v)
{
    return (int16_t)(uint16_t)(unsigned int)v;
}

static bool ix_box_meets(const ix_obj *o, int xmin, int ymin, int xmax, int ymax)
{
    return o->x <= xmax && o->x + (int)o->dx >= xmin && o->y <= ymax && o->y + (int)o->dy >= ymin;
}

/* Grows an array by the larger of `step` and twice its capacity (the latter
 * capped); 0 when that does not fit an int of bytes. */
int ix_next_alloc(int alloc, int step, int elem_size)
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
    TOV_CHECK((long long)(id) - 10000 >= 0 && (long long)(id) - 10000 < ix_slot_count(),
              "(((id)-10000) >= 0 && ((id)-10000) < (indx_obj_num))", TOV_2D_ERR);
    indx *indx = ix_slot(id - TOV_2D_BASE);
    TOV_ASSERT(indx->busy, TOV_2D_ERR);
    *out = indx;
    return 0;
}

/* Range test only (find, set_init_quant, set_find_mode). */
static int ix_get_in_range(int id, indx **out)
{
    TOV_CHECK((long long)(id) - 10000 >= 0 && (long long)(id) - 10000 < ix_slot_count(),
              "(((id)-10000) >= 0 && ((id)-10000) < (indx_obj_num))", TOV_2D_ERR);
    *out = ix_slot(id - TOV_2D_BASE);
    return 0;
}

/* ---- folding the queue in ---------------------------------------------- */

void ix_free_queue(indx *indx)
{
    if (indx->b_unsort_array != nullptr)
        TOV_FREE(indx->b_unsort_array);
    indx->b_unsort_array = nullptr;
    indx->num_b_unsort = 0;
    indx->alloc_b_unsort = 0;
}

/* Folds the queue into the index's store. */
static int ix_fold_queue(indx *indx)
{
    return indx->reference ? ix_sorted_fold(indx) : ix_cells_fold(indx);
}

static void ix_store_empty(indx *indx)
{
    if (indx->reference)
        ix_sorted_empty(indx);
    else
        ix_cells_empty(indx);
}

/* First sort: the copies are made for the queued objects plus unsort_quant
 * entries of room (a figure only: the stores grow as they need). */
static int ix_first_sort(indx *indx)
{
    long long n = (long long)indx->unsort_quant + indx->num_b_unsort;
    if (n <= 0)
        return 0;
    /* A copy of n entries must be addressable in an int of bytes. */
    TOV_CHECK(n <= 0x7fffffffLL / (long long)sizeof(ix_entry), "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    int saved_alloc = indx->alloc_index;
    indx->alloc_index = (int)n;
    int status = ix_fold_queue(indx);
    if (status != 0) {
        ix_store_empty(indx);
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

/* ---- the slot table ------------------------------------------------------ */

/* Stores the new index in the lowest free slot, adding a chunk when every
 * slot is taken.  -1 when the chunk cannot be had or no handle is left
 * (the caller writes the record: nothing is logged under the lock). */
static int ix_claim_slot(const indx *fresh, int *slot_p)
{
    std::lock_guard<std::mutex> guard(table_lock);
    const int num = indx_obj_num.load(std::memory_order_relaxed);
    int slot = 0;
    while (slot < num && ix_slot(slot)->busy)
        slot++;
    if (slot == indx_obj_alloc) {
        const int c = chunks_made;
        if (c >= IX_CHUNKS || (long long)slot + TOV_2D_BASE > 0x7fffffffLL)
            return -1;
        const long long size = (long long)IX_SLOT_FLOOR << c;
        indx *chunk = (indx *)TOV_MALLOC(size * (long long)sizeof(indx));
        if (!TOV_PTR_OK(chunk))
            return -1;
        memset(chunk, 0, (size_t)size * sizeof(indx));
        slot_chunks[c].store(chunk, std::memory_order_release);
        chunks_made++;
        indx_obj_alloc = (int)std::min(0x7fffffffLL, indx_obj_alloc + size);
    }
    if ((long long)slot + TOV_2D_BASE > 0x7fffffffLL)
        return -1;
    *ix_slot(slot) = *fresh;
    if (slot == num)
        indx_obj_num.store(num + 1, std::memory_order_release);
    *slot_p = slot;
    return 0;
}

/* Frees a slot whose storage has been released. */
static void ix_free_slot(indx *indx)
{
    std::lock_guard<std::mutex> guard(table_lock);
    memset(indx, 0, sizeof *indx);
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
        TOV_CHECK(quanta[2] <= 0x7fffffff / IX_OBJ_BYTES && quanta[3] <= 0x7fffffff / (int)sizeof(ix_entry),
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
    for (int nd = 0; nd < num_d_groups; nd++) {
        fresh.d_group_x[nd].d = (uint16_t)d_groups[nd];
        fresh.d_group_y[nd].d = (uint16_t)d_groups[nd];
        fresh.d_group_x[nd].last_coord = IX_NONE;
        fresh.d_group_y[nd].last_coord = IX_NONE;
    }
    fresh.busy = 1;
    fresh.reference = (unsigned char)new_reference.load(std::memory_order_relaxed);
    fresh.num_d_groups = num_d_groups;
    fresh.first_sort_quant = q[0];
    fresh.merge_quant = q[1];
    fresh.b_quant = q[2];
    fresh.unsort_quant = q[3];
    fresh.init_quant = q[2];
    fresh.cur_quant = q[2];
    int slot = -1;
    if (ix_claim_slot(&fresh, &slot) != 0) {
        TOV_FREE(fresh.d_group_x);
        TOV_FREE(fresh.d_group_y);
        TOV_CHECK(slot >= 0, "((unsigned int)(_new_buf) > 1000)", TOV_2D_ERR_MEM);
    }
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
    TOV_CHECK(rounded <= 0x7fffffff / IX_OBJ_BYTES, "init_quant <= INT_MAX / (int)sizeof(ix_obj)", TOV_2D_ERR);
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

/*
 * The object array's block: room_b boxes, room_b flags words, then the map
 * of written pages.  A clear zeroes only the pages the map names, and
 * keeps the block, so that an index cleared between passes whose objects
 * are numbered from a large pool (the boolean engine's edges) costs what
 * those passes wrote, not the span of their numbers (zeroing the whole
 * array, one object numbered 170,000 would make every pass zero 170,000
 * records).
 */

/* Bytes of the map of a block of room records; 0 when the block would then
 * not fit an int of bytes (it goes without one). */
static long long ix_map_bytes(long long room)
{
    const long long bytes = ((room + IX_PAGE - 1) / IX_PAGE + 7) / 8;
    return room * IX_OBJ_BYTES + bytes > 0x7fffffffLL ? 0 : bytes;
}

/* Notes that object ind's record is written (below alloc_b). */
static inline void ix_mark_written(indx *indx, int ind)
{
    if (indx->b_dirty != nullptr)
        indx->b_dirty[ind >> (IX_PAGE_SHIFT + 3)] |= (uint8_t)(1u << ((ind >> IX_PAGE_SHIFT) & 7));
}

static void ix_zero_records(indx *indx, long long lo, long long hi)
{
    memset(indx->b_array + lo, 0, (size_t)(hi - lo) * sizeof(ix_obj));
    memset(indx->b_flags + lo, 0, (size_t)(hi - lo) * sizeof(uint16_t));
}

/* Zeroes every record written since the last clear and empties the map:
 * the runs of written pages (records from alloc_b on are zero already),
 * or all of 0 .. alloc_b - 1 without a map. */
static void ix_zero_written(indx *indx)
{
    const long long n = indx->alloc_b;
    if (indx->b_dirty == nullptr) {
        ix_zero_records(indx, 0, n);
        return;
    }
    const long long map_bytes = ((n + IX_PAGE - 1) / IX_PAGE + 7) / 8;
    uint8_t *map = indx->b_dirty;
    long long run_lo = 0, run_hi = 0; /* pages of the current run */
    for (long long at = 0; at < map_bytes; at += 8) {
        const long long len = std::min(8LL, map_bytes - at);
        uint64_t word = 0;
        memcpy(&word, map + at, (size_t)len);
        if (word == 0)
            continue;
        memset(map + at, 0, (size_t)len);
        while (word != 0) {
            const long long page = at * 8 + __builtin_ctzll(word);
            word &= word - 1;
            if (page != run_hi) {
                if (run_hi > run_lo)
                    ix_zero_records(indx, run_lo * IX_PAGE, std::min(run_hi * IX_PAGE, n));
                run_lo = page;
            }
            run_hi = page + 1;
        }
    }
    if (run_hi > run_lo)
        ix_zero_records(indx, run_lo * IX_PAGE, std::min(run_hi * IX_PAGE, n));
}

/* Makes the object array `want` objects long (new ones absent, with no
 * box).  The block grows to twice its room when that is more, its flags
 * words and map moving up behind the boxes; 11002 and nothing changed when
 * the memory is refused or the array would not fit an int of bytes. */
static int ix_grow_objects(indx *indx, long long want)
{
    const long long old_room = indx->room_b;
    const long long room = want <= old_room
                               ? old_room
                               : std::max(want, std::min(2LL * old_room, 0x7fffffffLL / IX_OBJ_BYTES));
    const long long map_bytes = room == old_room ? 0 : ix_map_bytes(room);
    ix_obj *_new_buf = want * IX_OBJ_BYTES > 0x7fffffffLL ? nullptr
                       : room == old_room                 ? indx->b_array
                                                          : (ix_obj *)TOV_REALLOC(indx->b_array, room * IX_OBJ_BYTES + map_bytes);
    TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
    if (room != old_room) {
        uint16_t *flags = (uint16_t *)(_new_buf + room);
        uint8_t *map = map_bytes > 0 ? (uint8_t *)(flags + room) : nullptr;
        /* The map first: the flags' new place may cover its old one. */
        if (map != nullptr) {
            const long long old_bytes = indx->b_dirty != nullptr ? ((old_room + IX_PAGE - 1) / IX_PAGE + 7) / 8 : 0;
            if (old_bytes > 0)
                memmove(map, (uint8_t *)((uint16_t *)(_new_buf + old_room) + old_room), (size_t)old_bytes);
            memset(map + old_bytes, 0, (size_t)(map_bytes - old_bytes));
            if (indx->b_dirty == nullptr)
                for (long long page = 0; page * IX_PAGE < indx->alloc_b; page++)
                    map[page >> 3] |= (uint8_t)(1u << (page & 7));
        }
        if (indx->clean_b > 0)
            memmove(flags, (uint16_t *)(_new_buf + old_room), (size_t)indx->clean_b * sizeof(uint16_t));
        indx->b_array = _new_buf;
        indx->b_flags = flags;
        indx->b_dirty = map;
        indx->room_b = (int)room;
    }
    if (want > indx->clean_b) {
        ix_zero_records(indx, indx->clean_b, want);
        indx->clean_b = (int)want;
    }
    indx->alloc_b = (int)want;
    indx->cur_quant = indx->b_quant;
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
    if (ind >= indx->alloc_b)
        TOV_TRY(ix_grow_objects(indx, (long long)ind + (indx->cur_quant > 0 ? indx->cur_quant : 1)));
    ix_obj *o = &indx->b_array[ind];
    uint16_t *flags = &indx->b_flags[ind];
    if (*flags & IX_PRESENT) {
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
        *flags |= IX_QUEUED;
        indx->mixed = 1;
    } else {
        ix_mark_written(indx, ind);
        o->x = (int16_t)xmin;
        o->y = (int16_t)ymin;
        o->dx = (uint16_t)dx;
        o->dy = (uint16_t)dy;
        *flags |= IX_PRESENT | IX_QUEUED;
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
    indx->b_flags[ind] &= (uint16_t)~IX_PRESENT;
    indx->mixed = 1;
    return 0;
}

/* Reports object ind once per find. */
int ix_report(indx *indx, int ind, ind_list *list)
{
    TOV_ASSERT(ind >= 0 && ind < indx->alloc_b, TOV_2D_ERR);
    uint16_t *flags = &indx->b_flags[ind];
    if (!(*flags & IX_PRESENT) || ix_stamp(*flags) == indx->find_stamp)
        return 0;
    TOV_TRY(tov__sort_ind_list_add(list, ind));
    ix_set_stamp(flags, indx->find_stamp);
    return 0;
}

/* The finds: the hits in the documented order (ordered) or in any order
 * (the same set). */
static int ix_find(int id, int xmin_in, int ymin_in, int xmax_in, int ymax_in, int sort, bool ordered,
                   ind_list *list)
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
            indx->b_flags[i] &= (uint16_t)IX_FLAG_BITS;
        indx->find_stamp = 1;
    } else {
        indx->find_stamp++;
    }
    TOV_TRY(tov__sort_ind_list_clear(list));
    if (indx->num_index > 0) {
        bool along_x = (xmax - xmin) < (ymax - ymin);
        if (indx->reference) {
            int qmin = along_x ? xmin : ymin, qmax = along_x ? xmax : ymax;
            int omin = along_x ? ymin : xmin, omax = along_x ? ymax : xmax;
            TOV_TRY(ix_sorted_find(indx, along_x, qmin, qmax, omin, omax, list));
        } else {
            TOV_TRY(ix_cells_find(indx, along_x, xmin, ymin, xmax, ymax, ordered, list));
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

int tov__2d_find(int id, int xmin, int ymin, int xmax, int ymax, int sort, ind_list *list)
{
    return ix_find(id, xmin, ymin, xmax, ymax, sort, true, list);
}

int tov_2d_find_unordered(int id, int xmin, int ymin, int xmax, int ymax, ind_list *list)
{
    return ix_find(id, xmin, ymin, xmax, ymax, 0, false, list);
}

int tov_2d_find_first_of(int id, int xmin_in, int ymin_in, int xmax_in, int ymax_in, const int *objs, int num,
                         ind_list *scratch, int *first)
{
    *first = -1;
    indx *indx = nullptr;
    TOV_TRY(ix_get_in_range(id, &indx));
    if (indx->reference) {
        /* the sorted copies: the find itself */
        TOV_TRY(ix_find(id, xmin_in, ymin_in, xmax_in, ymax_in, 0, true, scratch));
        for (int h = 0; h < scratch->num && *first < 0; h++)
            for (int j = 0; j < num; j++)
                if (scratch->ind[h] == objs[j])
                    *first = objs[j];
        return 0;
    }
    int xmin = ix_coord(xmin_in), ymin = ix_coord(ymin_in);
    int xmax = ix_coord(xmax_in), ymax = ix_coord(ymax_in);
    if (!indx->find_mode) {
        indx->find_mode = 1;
        TOV_TRY(ix_threshold(indx));
    }
    /* only present objects are reported */
    int present[16], num_present = 0;
    for (int j = 0; j < num; j++) {
        TOV_ASSERT(objs[j] >= 0 && objs[j] < indx->alloc_b && num <= 16, TOV_2D_ERR);
        if (indx->b_flags[objs[j]] & IX_PRESENT)
            present[num_present++] = objs[j];
    }
    if (num_present == 0)
        return 0;
    if (indx->num_index > 0) {
        bool along_x = (xmax - xmin) < (ymax - ymin);
        TOV_TRY(ix_cells_first_of(indx, along_x, xmin, ymin, xmax, ymax, present, num_present, first));
        if (*first >= 0)
            return 0;
    }
    /* then the queue, in arrival order */
    for (int q = 0; q < indx->num_b_unsort; q++) {
        int ind = indx->b_unsort_array[q];
        TOV_ASSERT(ind >= 0 && ind < indx->alloc_b, TOV_2D_ERR);
        for (int j = 0; j < num_present; j++)
            if (present[j] == ind && ix_box_meets(&indx->b_array[ind], xmin, ymin, xmax, ymax)) {
                *first = ind;
                return 0;
            }
    }
    return 0;
}

int tov_2d_enter_find_mode(int id)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get_in_range(id, &indx));
    if (!indx->find_mode) {
        indx->find_mode = 1;
        TOV_TRY(ix_threshold(indx));
    }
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
    if (indx->init_quant > 0 && indx->b_array != nullptr && indx->init_quant <= indx->room_b) {
        /* The block is reused: only what was written needs zeroing.  It is
         * still asked of the memory service, at the size it has, as a clear
         * always asked for its array: a refusal fails the clear with the
         * index unchanged, where callers give the index up (a contour's
         * hole index), and a host's memory manager sees the same requests. */
        const long long room = indx->room_b;
        const long long bytes = room * IX_OBJ_BYTES + (indx->b_dirty != nullptr ? ix_map_bytes(room) : 0);
        ix_obj *_new_buf = (ix_obj *)TOV_REALLOC(indx->b_array, bytes);
        TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
        indx->b_array = _new_buf;
        indx->b_flags = (uint16_t *)(_new_buf + room);
        if (indx->b_dirty != nullptr)
            indx->b_dirty = (uint8_t *)(indx->b_flags + room);
        ix_zero_written(indx);
        if (indx->init_quant > indx->clean_b) {
            ix_zero_records(indx, indx->clean_b, indx->init_quant);
            indx->clean_b = indx->init_quant;
        }
    } else if (indx->init_quant > 0) {
        const long long room = indx->init_quant;
        const long long map_bytes = ix_map_bytes(room);
        long long bytes = room * IX_OBJ_BYTES + map_bytes;
        ix_obj *_new_buf = (ix_obj *)TOV_REALLOC(indx->b_array, bytes);
        TOV_CHECK_PTR(_new_buf, TOV_2D_ERR_MEM);
        memset(_new_buf, 0, (size_t)bytes);
        indx->b_array = _new_buf;
        indx->b_flags = (uint16_t *)(_new_buf + room);
        indx->b_dirty = map_bytes > 0 ? (uint8_t *)(indx->b_flags + room) : nullptr;
        indx->room_b = (int)room;
        indx->clean_b = (int)room;
    } else {
        if (indx->b_array != nullptr)
            TOV_FREE(indx->b_array);
        indx->b_array = nullptr;
        indx->b_flags = nullptr;
        indx->b_dirty = nullptr;
        indx->room_b = 0;
        indx->clean_b = 0;
    }
    indx->alloc_b = indx->init_quant > 0 ? indx->init_quant : 0;
    indx->cur_quant = indx->b_quant;
    ix_store_empty(indx);
    indx->num_index = 0;
    indx->num_b_unsort = 0;
    indx->sorted = 0;
    indx->find_mode = 0;
    indx->mixed = 0;
    return 0;
}

int tov__2d_delete(int id)
{
    indx *indx = nullptr;
    TOV_TRY(ix_get(id, &indx));
    ix_sorted_release(indx);
    ix_cells_release(indx);
    TOV_FREE(indx->d_group_x);
    TOV_FREE(indx->d_group_y);
    if (indx->b_array != nullptr)
        TOV_FREE(indx->b_array);
    ix_free_queue(indx);
    ix_free_slot(indx);
    return 0;
}

int tov__2d_delete2(int *id_p)
{
    TOV_CHECK_PTR(id_p, TOV_2D_ERR);
    int id = *id_p;
    *id_p = 0;
    long long slot = (long long)id - TOV_2D_BASE; /* 64 bits: any int is safe */
    if (slot < 0 || slot >= ix_slot_count())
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
    return slot >= 0 && slot < ix_slot_count();
}
