/*
 * tov_2d_store.h -- the 2-D box index's descriptor and its two stores of
 * entries, shared by tov_2d.cpp (the interface, the object array and the
 * queue), tov_2d_cells.cpp (the entries in levels of grid cells, the store
 * every index uses) and tov_2d_sorted.cpp (the entries in two copies sorted
 * by start in size classes, kept as the reference the cell store is tested
 * against).  Internal to the module: no function here is exported.
 *
 * Both stores see the same entries (an object gets one when it is folded in
 * from the queue, and keeps it until a clear) and report, for a find, the
 * entries meeting the query box in the same order: size class along the
 * search axis ascending, then start descending, then later folds before
 * earlier ones, then extent and object number descending.
 */
#ifndef TOV_2D_STORE_H
#define TOV_2D_STORE_H

#include <stdint.h>

#include "tov/tov_2d.h"

#define IX_NONE (-2147483647)
#define IX_PRESENT 1u
#define IX_QUEUED 2u
#define IX_FLAG_BITS 3u
/* Records per page of the object array's map of written records. */
#define IX_PAGE_SHIFT 5
#define IX_PAGE (1 << IX_PAGE_SHIFT)

/* One object's stored box. */
typedef struct ix_obj {
    int16_t x, y;
    uint16_t dx, dy;
} ix_obj;

/* Bytes an object takes in the object array: its box, and its flags word
 * (bit 0 present, bit 1 queued, bits 2-15 the stamp of the last find that
 * reported it).  The array's block holds room_b boxes and then room_b
 * flags words, so that a find's report loop reads 2 bytes an object. */
#define IX_OBJ_BYTES ((int)(sizeof(ix_obj) + sizeof(uint16_t)))

/* One box in a sorted copy: its interval on the copy's axis (start, extent)
 * and on the other axis.  The documented layout of an entry: its size bounds
 * the copies (and so the quanta an index accepts) whichever store holds the
 * entries. */
typedef struct ix_entry {
    int16_t start;
    uint16_t extent;
    int16_t other_min, other_max;
    int ind;
} ix_entry;

struct ix_block;

/* A size class of one axis: its bound, and in the reference store the
 * class's entries in sorted blocks. */
typedef struct ix_class {
    uint16_t d;        /* largest extent of the class */
    int b_ind_start;   /* position of the class's first entry in its copy */
    int num;           /* entries of the class */
    int last_coord;    /* query max of the last search, or IX_NONE */
    int last_block;    /* where that search started (-1: no entry) */
    int last_off;
    struct ix_block *blocks;
    int num_blocks;
    int alloc_blocks;
} ix_class;

struct ix_cells;

typedef struct indx {
    unsigned char busy;
    unsigned char sorted;
    unsigned char find_mode;
    unsigned char reference;  /* entries in the sorted copies (tests) */
    /* Set once an object may have left the index or have several entries
     * (a removal, or a present object queued again); cleared by a clear.
     * While clear, every entry stands for a present object alone. */
    unsigned char mixed;
    int num_merges;
    int reserved;
    int first_sort_quant;
    int merge_quant;
    int b_quant;
    int unsort_quant;
    int init_quant;
    int cur_quant;
    int num_index;    /* entries folded in (each copy of the reference holds them all) */
    int alloc_index;  /* capacity of each sorted copy, as the copies would grow */
    ix_obj *b_array;
    uint16_t *b_flags; /* in b_array's block, after its room_b boxes */
    int alloc_b;       /* the object array's size as documented: objects 0 .. alloc_b - 1 */
    int room_b;        /* boxes (and flags words) the block holds, at least alloc_b: it grows
                        * geometrically while alloc_b steps by quanta, so that a large array
                        * is not copied once per quantum; a clear keeps it */
    int clean_b;       /* records 0 .. clean_b - 1 hold defined values (the rest of the block
                        * is as the allocator left it), those from alloc_b on zero */
    uint8_t *b_dirty;  /* in b_array's block, after the flags: one bit per page of
                        * IX_PAGE records, set when an object of the page was written
                        * since the last clear (every record of a clear page below
                        * clean_b is zero); null when the block is too large to hold it,
                        * and then every record below alloc_b counts as written */
    ix_class *d_group_x, *d_group_y;
    int num_d_groups;
    int *b_unsort_array;
    int num_b_unsort;
    int alloc_b_unsort;
    uint16_t find_stamp;
    struct ix_cells *cells; /* the cell store, made at the first fold */
} indx;

static inline unsigned int ix_stamp(uint16_t flags)
{
    return (unsigned int)flags >> 2;
}

static inline void ix_set_stamp(uint16_t *flags, unsigned int stamp)
{
    *flags = (uint16_t)((*flags & IX_FLAG_BITS) | (stamp << 2));
}

/* Reports object ind once per find (present objects only). */
int ix_report(indx *indx, int ind, ind_list *list);
/* Empties the queue and frees its storage. */
void ix_free_queue(indx *indx);
/* Grows a capacity by the larger of step and twice itself (capped); 0 when
 * the bytes would not fit an int. */
int ix_next_alloc(int alloc, int step, int elem_size);

/* ---- the reference store (tov_2d_sorted.cpp) ---- */

/* Folds the queue into the sorted copies; num_index, alloc_index and the
 * queue as documented.  On failure the batch is queued again. */
int ix_sorted_fold(indx *indx);
/* Reports the entries meeting the query, class by class along the search
 * axis (qmin..qmax on it, omin..omax on the other). */
int ix_sorted_find(indx *indx, int along_x, int qmin, int qmax, int omin, int omax, ind_list *list);
/* Drops every entry (storage of the class arrays kept). */
void ix_sorted_empty(indx *indx);
void ix_sorted_release(indx *indx);

/* ---- the cell store (tov_2d_cells.cpp) ---- */

int ix_cells_fold(indx *indx);
/* Reports the entries meeting the query; in the documented order when
 * ordered, else in the order of the cells (the same objects, each once). */
int ix_cells_find(indx *indx, int along_x, int xmin, int ymin, int xmax, int ymax, bool ordered, ind_list *list);
/* Of the present objects objs (num of them), the one whose entry meeting
 * the query comes first in the find's order (the entry's key), or -1 when
 * no entry of theirs meets it.  The caller skips objects that are not
 * present.  The first call starts the store's per-object hulls, which
 * narrow this and every later such search to where the objects' entries
 * lie. */
int ix_cells_first_of(indx *indx, int along_x, int xmin, int ymin, int xmax, int ymax, const int *objs,
                      int num, int *first);
void ix_cells_empty(indx *indx);
void ix_cells_release(indx *indx);

#endif
