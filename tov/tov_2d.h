/*
 * tov_2d.h -- the 2-D box index.
 *
 * A spatial index of numbered objects, each known by an axis-parallel box in
 * signed 16-bit cells, answering which present objects have a box meeting a
 * query box (closed intervals: touching counts).  Callers convert board
 * coordinates by widening the box by one unit on each side and shifting
 * right arithmetically by 16 bits (tov_2d_cell_lo / tov_2d_cell_hi), so the
 * stored box always covers the object.  Every coordinate argument is taken as
 * its low 16 bits, sign-extended.
 *
 * New and changed objects wait in a queue that finds scan linearly.  From the
 * first find on ("find mode") the queue is folded into the index's entries
 * (the first sort) once it holds first_sort_quant objects, and again (a
 * merge) each time it holds merge_quant objects.  Entries are never taken
 * out except by a clear: an object removed and updated again is also
 * reported for boxes it had when it was folded in before.  Callers test the
 * real geometry of every hit.
 *
 * The order of hits without the sort flag is that of two copies of the
 * entries, one ordered along x and one along y, each cut into size classes
 * by extent and sorted by start: along the query's narrower side, class by
 * class from the smallest, inside a class from the highest start down
 * (later folds before earlier ones, then larger extents and object numbers
 * first), then the queued objects in arrival order.  get_info and
 * get_alloc_info report the figures of those copies.
 *
 * Handles are 10000 + slot.  The table of handles is shared by the process
 * and guarded: threads may create, use and delete their own indexes at the
 * same time.  One index is used by one thread at a time.  Statuses: 11001 a failed argument or
 * consistency check (with the assertion record), 11002 exhausted memory.
 */
#ifndef TOV_2D_H
#define TOV_2D_H

#include <stdbool.h>

#include "tov/tov_api.h"
#include "tov/tov_sort.h"

TOV_BEGIN_DECLS

#define TOV_2D_ERR 11001
#define TOV_2D_ERR_MEM 11002
#define TOV_2D_BASE 10000

/* Statistics of tov__2d_get_info. */
typedef struct tov_2d_info {
    int num_index;       /* entries in each sorted copy */
    int alloc_index;     /* capacity of each sorted copy */
    int num_d_groups;    /* size classes per axis */
    int num_b_unsort;    /* queue length */
    int alloc_b_unsort;  /* queue capacity */
    int num_merges;      /* 1 after the first sort, + 1 per merge */
    int reserved;        /* 0 */
} tov_2d_info;

/*
 * New empty index.  bounds: the size-class bounds (largest extent of each
 * class, ascending, the last 0xFFFF) or null for 20, 40, 60, 80, 100, 200,
 * 400, 2000, 0xFFFF.  quanta: {first_sort_quant, merge_quant, b_quant,
 * unsort_quant} or null for {200, 200, 1000, 200}; a b_quant or unsort_quant
 * too large for one block of the memory service to hold that many records
 * is refused (11001).
 */
TOV_API int tov__2d_create(const int *bounds, int num_bounds, const int *quanta, int *id_p);
/* Rounds quant up to a multiple of 100 as the object array's size after a
 * clear (and its first size, when it has not been allocated yet); a size
 * too large for one block of the memory service is refused (11001) and the
 * quantum kept. */
TOV_API int tov__2d_set_init_quant(int id, int quant);
/* Find mode on or off; off stops the automatic sort and merge until the
 * next find. */
TOV_API int tov__2d_set_find_mode(int id, int flag);
/* Adds an object or changes its box.  A present object whose stored box
 * contains the new box is left as it is; otherwise it keeps the box covering
 * both and is queued. */
TOV_API int tov__2d_update(int id, int xmin, int ymin, int xmax, int ymax, int ind);
/* The object is no longer reported (until updated again). */
TOV_API int tov__2d_remove(int id, int ind);
/* Empties list and fills it with every present object whose box meets the
 * query box, each once; ascending when sort is non-zero.  A failed find
 * leaves the hits appended so far. */
TOV_API int tov__2d_find(int id, int xmin, int ymin, int xmax, int ymax, int sort, ind_list *list);
/* Sorts (first time) or merges the queue now; flag 1 also frees its storage. */
TOV_API int tov__2d_sort(int id, int flag);
/* Drops all objects; the handle stays valid.  The object array's block is
 * kept for the objects to come, and only the records written since the
 * last clear are zeroed. */
TOV_API int tov__2d_clear(int id);
TOV_API int tov__2d_delete(int id);
/* Deletes *id_p when it is in range and sets it to 0. */
TOV_API int tov__2d_delete2(int *id_p);
TOV_API int tov__2d_get_info(int id, tov_2d_info *info_p);
/* Bytes allocated and used by the index's records. */
TOV_API int tov__2d_get_alloc_info(int id, int *mem_alloc_p, int *mem_used_p);
/* True when id is in range (a deleted slot still is). */
TOV_API bool tov__2d_is_valid(int id);

TOV_END_DECLS

/* The callers' conversion of a board coordinate to a cell: the lower edge
 * widened down by one unit, the upper edge up by one, then >> 16, in 64 bits.
 * The two cells beyond the 16-bit range (INT_MIN and INT_MAX widened) are
 * held at its ends, where they still cover the box. */
static inline int tov_2d_cell_clamp(long long cell)
{
    return cell < -32768 ? -32768 : cell > 32767 ? 32767 : (int)cell;
}
static inline int tov_2d_cell_lo(int v) { return tov_2d_cell_clamp(((long long)v - 1) >> 16); }
static inline int tov_2d_cell_hi(int v) { return tov_2d_cell_clamp(((long long)v + 1) >> 16); }

/* Internal (tests and benchmarks): indexes created from now on keep their
 * entries in the documented sorted copies instead of the cell store, as
 * the reference the cell store's answers are held against. */
void tov_2d_set_reference(int on);
/* Internal: tov__2d_find without the sort flag, the hits in no stated
 * order (the same objects, each once), for callers whose use of the hits
 * does not depend on their order: the cost of ordering them is saved. */
int tov_2d_find_unordered(int id, int xmin, int ymin, int xmax, int ymax, ind_list *list);
/* Internal: of the objects objs (num <= 16), the one tov__2d_find of the
 * same box (without the sort flag) would report first, or -1 when it would
 * report none of them; scratch may be used as the find's list.  Searches
 * the index as the find does but orders nothing: for a caller that knows
 * which hits matter and needs only their order. */
int tov_2d_find_first_of(int id, int xmin, int ymin, int xmax, int ymax, const int *objs, int num, ind_list *scratch,
                         int *first);
/* Internal: what a find does to the index before it searches (find mode
 * on, the queue folded when due), for callers that answer a find from a
 * copy of their own and must leave the index as the find would have. */
int tov_2d_enter_find_mode(int id);
/* Internal: entries per storage block of the reference's sorted copies;
 * 0 makes each size class one contiguous block. */
void tov_2d_set_block_size(int entries);
/* Internal (tests): while on, this thread's finds put their hits in order
 * the former way, two counting passes over the range the hits' own keys
 * span, found by a walk over them first, instead of over the range the
 * store's levels bound in advance; the order is the same. */
void tov_2d_set_literal_order(int on);

#endif
