/*
 * mat_list.cpp -- shape lists kept by the host.
 *
 * The list copies shapes into its slots.  The one payload it shares is a
 * contour: every live MAT_SHAPE_CONT slot holds one holder of its contour,
 * so the counts (count, ncont) must always agree with the live slots, or a
 * later clearing would leave holders behind or give back one too many.
 * Every operation here therefore either completes or leaves the counts and
 * slots consistent.
 */
#include "mat/shape/mat_list.h"

#include <string.h>

#include "mat/contour/mat_cont.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* Growth of mat__list_add_shape: at least 20 slots, at most a million. */
#define LIST_GROW_MIN 20LL
#define LIST_GROW_MAX 1000000LL

/* A valid, initialised list with counts that agree: count <= list_size <=
 * capacity, and a buffer whenever slots are in use. */
#define LIST_CHECK(l, name)                                                                         \
    do {                                                                                            \
        TOV_CHECK(TOV_PTR_OK(l), "((unsigned int)(" name ") > 1000)", MAT_LIST_ERR_ARG);          \
        TOV_CHECK((l)->magic == MAT_LIST_MAGIC, name "->magic == 0x11fade11", MAT_LIST_ERR_ARG);  \
        TOV_CHECK(0 <= (l)->ncont && (l)->ncont <= (l)->count && (l)->count <= (l)->list_size &&   \
                      (l)->list_size <= (l)->capacity &&                                            \
                      ((l)->list_size == 0 || TOV_PTR_OK((l)->buffer)),                             \
                  "0 <= " name "->ncont && " name "->ncont <= " name "->count && " name              \
                  "->count <= " name "->list_size && " name "->list_size <= " name "->capacity",    \
                  MAT_LIST_ERR_ARG);                                                                \
    } while (0)

static inline int is_live_cont(const mat_list_slot *slot)
{
    return !slot->deleted && slot->shp.type == MAT_SHAPE_CONT;
}

/* Resizes the buffer to `capacity` slots; the list is unchanged on failure. */
static int mat_list_resize(mat_list *list, long long capacity)
{
    void *grown = NULL;
    if (capacity <= 0x7fffffffLL)
        grown = TOV_REALLOC(list->buffer, capacity * (long long)sizeof(mat_list_slot));
    TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(buffer) > 1000)", MAT_LIST_ERR_MEM);
    list->buffer = (mat_list_slot *)grown;
    list->capacity = (int)capacity;
    return 0;
}

/* Gives back the holder of every live contour; each one released is marked
 * deleted at once so that a failure part way leaves the counts true. */
static int mat_list_clear(mat_list *list)
{
    for (int i = 0; i < list->list_size && list->ncont > 0; i++) {
        mat_list_slot *slot = &list->buffer[i];
        if (!is_live_cont(slot))
            continue;
        TOV_TRY(mat__cont_free(slot->shp.s.cont));
        slot->deleted = 1;
        list->count--;
        list->ncont--;
    }
    list->list_size = 0;
    list->count = 0;
    list->ncont = 0;
    return 0;
}

int mat__list_create(mat_list *list)
{
    TOV_CHECK_PTR(list, MAT_LIST_ERR_ARG);
    if (list->magic != MAT_LIST_MAGIC) {
        list->magic = MAT_LIST_MAGIC;
        list->capacity = 0;
        list->list_size = 0;
        list->count = 0;
        list->ncont = 0;
        list->buffer = NULL;
        return 0;
    }
    LIST_CHECK(list, "list");
    TOV_TRY(mat_list_clear(list));
    return 0;
}

int mat__list_add_shape(mat_list *list, const shape *shp)
{
    LIST_CHECK(list, "list");
    TOV_CHECK_PTR(shp, MAT_LIST_ERR_ARG);

    if (list->list_size >= list->capacity) {
        long long grow = 2LL * list->capacity;
        grow = grow < LIST_GROW_MIN ? LIST_GROW_MIN : (grow > LIST_GROW_MAX ? LIST_GROW_MAX : grow);
        TOV_TRY(mat_list_resize(list, (long long)list->capacity + grow));
    }
    const int is_cont = shp->type == MAT_SHAPE_CONT;
    if (is_cont)
        TOV_TRY(tov__mem_link_add(shp->s.cont));

    mat_list_slot *slot = &list->buffer[list->list_size];
    memset(slot, 0, sizeof *slot);
    slot->shp = *shp;
    slot->deleted = 0;
    list->list_size++;
    list->count++;
    list->ncont += is_cont;
    return 0;
}

int mat__list_get_shape(mat_list *list, int *serial_p, shape *shape_p)
{
    LIST_CHECK(list, "list");
    TOV_CHECK_PTR(serial_p, MAT_LIST_ERR_ARG);
    TOV_CHECK_PTR(shape_p, MAT_LIST_ERR_ARG);
    TOV_ASSERT(*serial_p >= 0, MAT_LIST_ERR_ARG);

    for (int i = *serial_p; i < list->list_size; i++) {
        if (list->buffer[i].deleted)
            continue;
        *shape_p = list->buffer[i].shp;
        *serial_p = i + 1;
        return 0;
    }
    *serial_p = -1;
    return 0;
}

int mat__list_append(mat_list *list1, mat_list *list2)
{
    LIST_CHECK(list1, "list1");
    LIST_CHECK(list2, "list2");

    /* Fixed before anything is copied, so that a list appended to itself
     * copies each of its shapes once and stays inside the room made. */
    const int n2 = list2->list_size;
    int live = 0;
    for (int i = 0; i < n2; i++)
        live += !list2->buffer[i].deleted;
    if (live == 0)
        return 0;

    const long long need = (long long)list1->list_size + live;
    if (list1->capacity < need)
        TOV_TRY(mat_list_resize(list1, need));

    /* list2->buffer is read after the resize: it is list1's when both are
     * one list. */
    const int start = list1->list_size;
    int added = 0, added_cont = 0;
    for (int i = 0; i < n2; i++) {
        const mat_list_slot src = list2->buffer[i];
        if (src.deleted)
            continue;
        if (src.shp.type == MAT_SHAPE_CONT) {
            int st = tov__mem_link_add(src.shp.s.cont);
            if (st != 0) {
                /* Take out what this call copied, with its holders. */
                for (int j = start; j < start + added; j++)
                    if (list1->buffer[j].shp.type == MAT_SHAPE_CONT)
                        mat__cont_free(list1->buffer[j].shp.s.cont);
                return TOV_TRACED(st);
            }
            added_cont++;
        }
        list1->buffer[start + added] = src;
        added++;
    }
    list1->list_size = start + added;
    list1->count += added;
    list1->ncont += added_cont;
    return 0;
}
