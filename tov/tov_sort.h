/*
 * tov_sort.h -- index lists and the hash, index and text tables.
 *
 * Index lists are records owned by the caller.  Tables are addressed by
 * integer handles: hash tables from 20000, index tables from 25000, text
 * tables from 30000 (base + slot; a destroyed table's slot is reused by the
 * next create of its kind).  The handle registries and the lower-case work
 * buffer of the text tables are process-wide: table calls are made by one
 * thread at a time.  Index lists are plain records: threads may work on
 * their own lists in parallel.
 *
 * Statuses: 12001 a failed argument or consistency check (with the assertion
 * record), 12002 exhausted memory.  Found flags are one byte, 1 or 0.
 *
 * Every growable array grows, when full, by twice its capacity raised to a
 * floor and capped at 1,000,000 elements; an index list grows by the larger
 * of its growth step and twice its capacity (the latter capped likewise).
 */
#ifndef TOV_SORT_H
#define TOV_SORT_H

#include <stdbool.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_SORT_ERR 12001
#define TOV_SORT_ERR_MEM 12002

#define TOV_SORT_IND_LIST_MAGIC 12121212
#define TOV_SORT_HASH_BASE 20000
#define TOV_SORT_INDEX_BASE 25000
#define TOV_SORT_TEXT_BASE 30000

/* A growable array of ints. */
typedef struct ind_list {
    int *ind;       /* the values; null until the first allocation */
    int num;        /* values in use */
    int num_alloc;  /* capacity of ind */
    int add_alloc;  /* growth step, > 0 */
    int magic;      /* TOV_SORT_IND_LIST_MAGIC while constructed, else 0 */
} ind_list;

/* ---- index lists ------------------------------------------------------ *
 *
 * Every operation but construction checks the list at the door and refuses
 * (12001, one record naming the failed condition, the list left as it was)
 * a list that lacks the magic, whose num lies outside 0 .. num_alloc, whose
 * growth step is not positive, or whose storage does not match num_alloc
 * (missing while room is claimed, present while none is).
 */

/* Empty list with room for init_alloc values (no storage when 0) and the
 * growth step add_alloc (> 0).  A failed first allocation gives 12001 and
 * leaves the list without its magic. */
TOV_API int tov__sort_ind_list_construct(ind_list *list, int init_alloc, int add_alloc);
/* num = 0; the storage stays. */
TOV_API int tov__sort_ind_list_clear(ind_list *list);
TOV_API int tov__sort_ind_list_add(ind_list *list, int value);
/* Removes every occurrence of value, keeping the order of the rest. */
TOV_API int tov__sort_ind_list_del(ind_list *list, int value);
/* Frees the storage and zeroes the record, magic included. */
TOV_API int tov__sort_ind_list_destruct(ind_list *list);
/* Constructs dst (which must hold no storage) as a copy of src: same
 * capacity, growth step and values. */
TOV_API int tov__sort_ind_list_dup(const ind_list *src, ind_list *dst);

/* ---- hash tables: unsigned 32-bit keys to int values -------------------- */

TOV_API int tov__sort_hcreate(int num_chains, int init_alloc, int *hd_p);
/* Empties the table; its arrays stay allocated. */
TOV_API int tov__sort_hclear(int hd);
TOV_API int tov__sort_hdestroy(int hd);
/* Looks key up.  Found: *found = 1 and the stored value (unchanged) goes to
 * *old_value when that pointer is valid.  Missing: *found = 0, and with add
 * equal to 1 the key is added with value. */
TOV_API int tov__sort_hadd(int hd, unsigned int key, int value, int add, unsigned char *found,
                           int *old_value);
/* Removes the key's entry when present; its index is reused by later adds. */
TOV_API int tov__sort_hdel(int hd, unsigned int key, unsigned char *found);

/* ---- index tables: (key, id) pairs, sorted once, searched with a tolerance */

TOV_API int tov__sort_icreate(int init_alloc, int *id_p);
TOV_API int tov__sort_idestroy(int id);
/* Appends the pair; a sorted table stays sorted. */
TOV_API int tov__sort_iadd(int id, int key, int ident);
/* Sorts by ascending key; only once per table (12001 the second time). */
TOV_API int tov__sort_isort(int id);
/* Puts the ids whose keys lie within tol of key into list (emptied first
 * unless append is non-zero).  An exact hit gives its run of near keys: the
 * hit and those below it descending, then those above ascending; otherwise
 * only the two or three pairs around the end of the bisection are tested.
 * The table must be sorted. */
TOV_API int tov__sort_ifind(int id, int key, int append, int tol, ind_list *list);

/* ---- text tables: texts to int values ----------------------------------- */

/* New empty table; name (may be null) is kept up to 99 characters.  A table
 * that is not case-sensitive stores and compares its texts in lower case. */
TOV_API int tov__sort_tcreate(int *td_p, const char *name, int num_chains, int case_sensitive);
/* Stores value under text, replacing the value of an equal live text. */
TOV_API int tov__sort_tadd(int td, const char *text, int value);
/* *value and *found = 1 for a live equal text, else 0 and 0. */
TOV_API int tov__sort_tfind(int td, const char *text, int *value, unsigned char *found);
/* Marks the equal live text deleted; it is skipped from then on. */
TOV_API int tov__sort_tdelete(int td, const char *text, unsigned char *found);
/*
 * Walks the live entries in the order they were added.  Start with *pos = 0;
 * each call gives the next text (a pointer into the table, valid until the
 * table changes) and its value and advances *pos.  The walk ends at a null
 * text or *pos == -1.
 */
TOV_API int tov__sort_tnext(int td, int *pos, const char **text, int *value);
TOV_API int tov__sort_tdestroy(int td);
/* Destroys *td_p when it is a text-table handle in range and sets it to 0;
 * any other value is only set to 0. */
TOV_API int tov__sort_tdestroy2(int *td_p);

/* ---- arrays ---------------------------------------------------------------- */

/* Removes runs of neighbours that eq finds equal from a sorted array, keeping
 * the last element of each run; the new count goes to *new_num. */
TOV_API int tov__sort_compress_sorted_list(void *array, int num, int size,
                                           bool (*eq)(const void *a, const void *b),
                                           int *new_num);

TOV_END_DECLS

#endif
