/*
 * mat_list.h -- shape lists: a growable list of shape records kept by the
 * host.
 *
 * The host owns the mat_list record (the library never allocates it) and
 * starts it with mat__list_create.  The list holds copies of the shapes; a
 * MAT_SHAPE_CONT shape shares its contour with the caller through one
 * holder (tov__mem_link_add) that the list adds when the shape comes in and
 * gives back (mat__cont_free) when the list is cleared.  Other payloads,
 * such as the point array of a MAT_SHAPE_POLY shape, are copied as pointers
 * and stay the caller's.
 *
 * Walking: set serial to 0 and call mat__list_get_shape until serial is -1.
 * The copy handed out shares a contour with the list without a holder of
 * its own.
 *
 * Disposing of a list: mat__list_create on it (drops every contour holder),
 * then tov__mem_free(list->buffer) when buffer is not null.
 *
 * Statuses: 0; 271001 a failed argument test (a bad pointer, a record
 * without MAT_LIST_MAGIC or with counts that disagree, a negative serial);
 * 271002 no memory (the list is left unchanged); the memory service's or
 * mat__cont_free's status when a contour holder cannot be added or given
 * back.  Not re-entrant.
 */
#ifndef MAT_LIST_H
#define MAT_LIST_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_LIST_ERR_ARG 271001
#define MAT_LIST_ERR_MEM 271002

#define MAT_LIST_MAGIC 0x11fade11

/* One slot: a shape and its deleted mark (1: the slot holds no shape). */
typedef struct mat_list_slot {
    shape shp;
    char deleted;
} mat_list_slot;

typedef struct mat_list {
    int magic;             /* MAT_LIST_MAGIC once initialised */
    int capacity;          /* slots allocated */
    int list_size;         /* slots used, deleted ones included */
    int count;             /* live shapes */
    int ncont;             /* live MAT_SHAPE_CONT shapes */
    mat_list_slot *buffer; /* tracked block of `capacity` slots, or null */
} mat_list;

/* A record without the magic is initialised (magic, counts 0, no buffer);
 * a record with it is cleared: every live contour's holder is given back
 * and list_size, count and ncont become 0, the buffer and capacity stay.
 * When a holder cannot be given back the clearing stops with that status;
 * the contours already released are marked deleted and no longer counted. */
TOV_API int mat__list_create(mat_list *list);

/* Appends a copy of `shp` in slot list_size.  A full list grows to capacity
 * + max(20, min(2 * capacity, 1,000,000)) slots: 20, 60, 180, ... */
TOV_API int mat__list_add_shape(mat_list *list, const shape *shp);

/* Copies the first live shape at or after slot *serial_p to *shape_p and
 * sets *serial_p to the slot after it; -1 when none is left. */
TOV_API int mat__list_get_shape(mat_list *list, int *serial_p, shape *shape_p);

/* Appends copies of the live shapes of list2 to list1 in slot order (list2
 * may be list1: each live shape is then copied once).  When capacity is
 * below list1's list_size plus list2's live shapes the buffer grows to
 * exactly that.  When a contour holder cannot be added, the shapes copied
 * in this call are taken out again and list1 is as it was. */
TOV_API int mat__list_append(mat_list *list1, mat_list *list2);

TOV_END_DECLS

#endif
