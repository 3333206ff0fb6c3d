/*
 * tov_sort.cpp -- index lists and the hash, index and text tables.
 *
 * Each table kind keeps one process-wide array of descriptors; a handle is
 * its kind's base plus the slot.  Hash and text entries live in one array
 * per table and their chains link by index, so growth never moves a chain.
 */
#include "tov/tov_sort.h"

#include <stdint.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"

// Implements growable int lists and three kinds of handle-addressed lookup tables, plus a helper
// that compacts sorted arrays. A create call builds its arrays first, then takes a descriptor slot
// and marks it busy; later calls turn the handle back into a descriptor through hash_get,
// index_get or text_get before touching any data. Growth of table arrays and list storage funnels
// through sort_realloc, so a failure there leaves the old array and capacity in force. An index
// table has to be sorted with tov__sort_isort before tov__sort_ifind accepts it, and its matches
// go into a caller's index list. The descriptor arrays and the lower-case buffer are plain statics
// without locking, so table calls must not overlap.
enum {
    // Limits one growth step, not the total capacity: an array of 600,000 elements would step by
    // 1,200,000, is held to 1,000,000 and ends at 1,600,000.
    SORT_GROW_CAP = 1000000,
    FLOOR_HASH_SLOTS = 20,
    FLOOR_INDEX_SLOTS = 20,
    FLOOR_TEXT_SLOTS = 5,
    FLOOR_HASH_ENTRIES = 100,
    FLOOR_HASH_FREE = 1000,
    FLOOR_INDEX_PAIRS = 100,
    FLOOR_TEXT_ENTRIES = 10,
    TEXT_NAME_LEN = 100
};

// One key of a hash table. An entry on the free list is kept as key 0, value 0, next -1, and
// tov__sort_hadd checks for exactly that before reusing it. Key 0 is also a legal live key, so the
// key alone does not tell a free entry from a used one.
typedef struct hentry {
    unsigned int key;
    int value;
    // Index of the next entry in the chain, -1 at its end.
    int next;
} hentry;

// Descriptor of one hash table. All-zero bytes mean a free slot, which is why destroying a table
// ends in a memset.
typedef struct htable {
    // Must stay the first member in all three descriptor types: sort_take_slot reads byte 0 of a
    // slot without knowing its type.
    unsigned char busy;
    int num_he;
    // Chain heads, num_he of them: an index into e, or -1 for an empty chain.
    int *he;
    // Entries handed out so far, including those now on the free list; it is the upper bound for
    // valid chain indexes and does not fall on a delete.
    int num_e;
    int alloc_e;
    hentry *e;
    // Stack of deleted entry indexes; the one freed last is reused first.
    int *free_e;
    int num_free;
    int alloc_free;
} htable;

typedef struct ipair {
    int key;
    int id;
} ipair;

// Descriptor of one index table: a flat array of pairs, in order of arrival until sorted is set
// and in ascending key order from then on.
typedef struct itable {
    unsigned char busy;
    unsigned char sorted;
    int num_e;
    int alloc_e;
    ipair *e;
} itable;

// One text of a text table. Entries are appended and never moved to another index, so array order
// is the order of adding, which tov__sort_tnext relies on.
typedef struct tentry {
    // Full hash of the text, compared before the strings so that most unequal entries in a chain
    // cost no string comparison.
    int hash;
    int text;  /* offset in the table's string pool */
    int value;
    int next;
    // Set by tov__sort_tdelete. The entry stays linked in its chain, so the links behind it remain
    // reachable.
    int deleted;
} tentry;

// Descriptor of one text table. The entries refer to their texts by offset into strings, so they
// stay correct if the pool's base pointer changes.
typedef struct ttable {
    unsigned char busy;
    unsigned char case_sensitive;
    tentry *entries;
    int num_entries;
    int alloc_entries;
    str_sprintf strings;
    // Chain heads, num_pointers of them, -1 for an empty chain.
    int *pointers;
    char name[TEXT_NAME_LEN];
    int num_pointers;
} ttable;

// The num counters of the three registries count slots ever appended, free ones included; they do
// not shrink on a destroy, so the handles of other tables keep their slots.
static htable *hash_tables = nullptr;
static int hash_table_num = 0;
static int hash_table_alloc = 0;

static itable *index_tables = nullptr;
static int index_table_num = 0;
static int index_table_alloc = 0;

static ttable *text_tables = nullptr;
static int text_table_num = 0;
static int text_table_alloc = 0;

/* Lower-case copy of a looked-up text, shared by all text tables. */
static char *lower_buf = nullptr;
// Bytes allocated in lower_buf. It must be reset together with the pointer, since text_key decides
// from it alone whether the buffer is large enough.
static int lower_buf_alloc = 0;

/* ---- growth ----------------------------------------------------------- */

/* Capacity after one growth step: the step is twice the capacity, raised to
 * floor and capped; 0 when the result would not fit an int of bytes. */
static int sort_next_alloc(int alloc, int floor, int elem_size)
{
    // Worked through for a floor of 100: capacity 0 gives step 100 and a new capacity of 100, then
    // step 200 gives 300, then step 600 gives 900. The 64-bit arithmetic keeps the doubling and
    // the byte count from wrapping before they are compared with the limit.
    long long step = 2LL * alloc;
    if (step < floor)
        step = floor;
    if (step > SORT_GROW_CAP)
        step = SORT_GROW_CAP;
    long long next = (long long)alloc + step;
    if (next * elem_size > 0x7fffffffLL)
        return 0;
    return (int)next;
}

/* Grows *buf from *alloc elements to new_alloc (tracked, C realloc contract);
 * 12002 with the assertion record when that fails. */
static int sort_realloc(void **buf, int *alloc, int new_alloc, int elem_size)
{
    // A new_alloc of 0 is the overflow signal from the callers' size computation. It skips the
    // reallocation and fails the check below, so a size that is too large and exhausted memory
    // both end as 12002, with *buf and *alloc unchanged.
    void *_new_buf = new_alloc > 0 ? TOV_REALLOC(*buf, (long long)new_alloc * elem_size) : nullptr;
    TOV_CHECK_PTR(_new_buf, TOV_SORT_ERR_MEM);
    *buf = _new_buf;
    *alloc = new_alloc;
    return 0;
}

// Grows by the rule of sort_next_alloc. The array may move, so pointers to its elements taken
// before the call must be fetched again; indexes stay valid.
static int sort_grow(void **buf, int *alloc, int floor, int elem_size)
{
    return sort_realloc(buf, alloc, sort_next_alloc(*alloc, floor, elem_size), elem_size);
}

/* First allocation of a table's array (untracked by intent; the default
 * manager tracks it anyway). */
static void *sort_first_alloc(long long bytes)
{
    return tov__mem_malloc(tov_mem_isize(bytes), 0, __FILE__, __LINE__);
}

/* Takes the first free slot of a descriptor array, appending (and growing)
 * when none is free.  The slot comes back zeroed. */
static int sort_take_slot(void **slots, int *num, int *alloc, int floor, int elem_size, int *slot)
{
    unsigned char *base = (unsigned char *)*slots;
    // The lowest free slot wins. It needs no clearing here because the destroy functions zero the
    // whole descriptor.
    for (int i = 0; i < *num; i++) {
        if (base[(size_t)i * elem_size] == 0) { /* busy is every descriptor's first byte */
            *slot = i;
            return 0;
        }
    }
    // Growth may move the registry, which is why the create functions form their descriptor
    // pointer only after this function has returned.
    if (*num == *alloc)
        TOV_TRY(sort_grow(slots, alloc, floor, elem_size));
    base = (unsigned char *)*slots;
    // Grown memory has undefined content; zeroing gives the new slot null pointers and zero
    // counts. The slot is still not busy, so a caller has to set that byte to claim it.
    memset(base + (size_t)*num * elem_size, 0, (size_t)elem_size);
    *slot = (*num)++;
    return 0;
}

/* ---- index lists ------------------------------------------------------ */

/*
 * An index list is the caller's record, so everything the operations lean on
 * is checked at the door, each condition with its own record: the magic, a
 * count inside the room, a positive growth step, and storage exactly when
 * room is claimed.  A damaged list is refused as it is; nothing is written.
 * `name` is the list's name in the check texts.
 */
#define IND_LIST_CHECK_SHAPE(list, name)                                                               \
    do {                                                                                               \
        TOV_CHECK((list)->num >= 0 && (list)->num <= (list)->num_alloc,                                \
                  name "->num >= 0 && " name "->num <= " name "->num_alloc", TOV_SORT_ERR);            \
        TOV_CHECK((list)->add_alloc > 0, name "->add_alloc > 0", TOV_SORT_ERR);                        \
        TOV_CHECK((list)->num_alloc > 0 ? TOV_PTR_OK((list)->ind) : (list)->ind == nullptr,            \
                  name "->num_alloc > 0 ? ((unsigned int)(" name "->ind) > 1000) : " name                \
                       "->ind == ((void *)0)",                                                         \
                  TOV_SORT_ERR);                                                                       \
    } while (0)

// The magic is read only once the pointer has passed its test, and the shape only once the magic
// matches. The checks leave the enclosing function with a status, so the macro belongs only in
// functions that return one.
#define CHECK_IND_LIST(list)                                                               \
    do {                                                                                   \
        TOV_CHECK(TOV_PTR_OK(list) && (list)->magic == TOV_SORT_IND_LIST_MAGIC,            \
                  "ind_list != ((void *)0) && ind_list->magic == 12121212", TOV_SORT_ERR); \
        IND_LIST_CHECK_SHAPE(list, "ind_list");                                            \
    } while (0)

/* Appends to a list that passed CHECK_IND_LIST, growing it when full. */
static int ind_list_push(ind_list *list, int value)
{
    if (list->num >= list->num_alloc) {
        // The step is the larger of add_alloc and the capped doubling; add_alloc itself is not
        // capped. With add_alloc 16 an empty list grows to 16, then by 32 to 48, then by 96 to
        // 144.
        long long twice = 2LL * list->num_alloc;
        if (twice > SORT_GROW_CAP)
            twice = SORT_GROW_CAP;
        long long step = list->add_alloc > twice ? list->add_alloc : twice;
        long long next = (long long)list->num_alloc + step;
        int new_alloc = next * (long long)sizeof(int) > 0x7fffffffLL ? 0 : (int)next;
        TOV_TRY(sort_realloc((void **)&list->ind, &list->num_alloc, new_alloc, (int)sizeof(int)));
    }
    list->ind[list->num++] = value;
    return 0;
}

// Clears the record without looking at its old content, so a list that still owns storage must be
// destructed first or its array is lost.
int tov__sort_ind_list_construct(ind_list *list, int init_alloc, int add_alloc)
{
    TOV_CHECK(TOV_PTR_OK(list) && add_alloc > 0, "ind_list != ((void *)0) && add_alloc > 0",
              TOV_SORT_ERR);
    TOV_CHECK(init_alloc >= 0, "init_alloc >= 0", TOV_SORT_ERR);
    memset(list, 0, sizeof *list);
    if (init_alloc > 0) {
        list->ind = (int *)sort_first_alloc((long long)init_alloc * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(list->ind), "((unsigned int)(ind_list->ind) > 1000)", TOV_SORT_ERR);
    }
    list->num_alloc = init_alloc;
    list->add_alloc = add_alloc;
    // Written last, so a list whose allocation failed is refused by the other operations.
    list->magic = TOV_SORT_IND_LIST_MAGIC;
    return 0;
}

int tov__sort_ind_list_clear(ind_list *list)
{
    CHECK_IND_LIST(list);
    list->num = 0;
    return 0;
}

int tov__sort_ind_list_add(ind_list *list, int value)
{
    CHECK_IND_LIST(list);
    TOV_TRY(ind_list_push(list, value));
    return 0;
}

// Compacts in place: kept never runs ahead of i, so no value is overwritten before it is read.
// Deleting 5 from 5, 2, 5, 7 leaves 2, 7 with num 2. The capacity stays, and a value that does not
// occur changes nothing.
int tov__sort_ind_list_del(ind_list *list, int value)
{
    CHECK_IND_LIST(list);
    int kept = 0;
    for (int i = 0; i < list->num; i++) {
        if (list->ind[i] != value)
            list->ind[kept++] = list->ind[i];
    }
    list->num = kept;
    return 0;
}

int tov__sort_ind_list_destruct(ind_list *list)
{
    CHECK_IND_LIST(list);
    if (list->ind != nullptr)
        TOV_FREE(list->ind);
    memset(list, 0, sizeof *list);
    return 0;
}

// The two arguments must be different records, because the construction zeroes dst_list before the
// values are copied from src_list.
int tov__sort_ind_list_dup(const ind_list *src_list, ind_list *dst_list)
{
    TOV_CHECK(TOV_PTR_OK(src_list) && TOV_PTR_OK(dst_list),
              "src_list != ((void *)0) && dst_list != ((void *)0)", TOV_SORT_ERR);
    TOV_ASSERT(src_list->magic == 12121212, TOV_SORT_ERR);
    IND_LIST_CHECK_SHAPE(src_list, "src_list");
    TOV_TRY(tov__sort_ind_list_construct(dst_list, src_list->num_alloc, src_list->add_alloc));
    // With no values the source may have a null ind, which must not reach memcpy.
    if (src_list->num > 0)
        memcpy(dst_list->ind, src_list->ind, (size_t)src_list->num * sizeof(int));
    dst_list->num = src_list->num;
    return 0;
}

/* ---- hash tables ---------------------------------------------------------- */

static int hash_get(int hd, htable **out)
{
    // The subtraction is done in 64 bits because a handle near the lowest int would wrap in 32.
    // The busy test then rejects a slot whose table was destroyed. The pointer handed out holds
    // only until the registry next grows.
    TOV_CHECK((long long)(hd) - 20000 >= 0 && (long long)(hd) - 20000 < hash_table_num,
              "((((hd) - 20000)) >= 0 && (((hd) - 20000)) < (hash_table_num))", TOV_SORT_ERR);
    htable *htable = &hash_tables[hd - TOV_SORT_HASH_BASE];
    TOV_ASSERT(htable->busy, TOV_SORT_ERR);
    *out = htable;
    return 0;
}

// Allocates the arrays before taking a slot, so that nothing can fail once the slot is busy and
// each error path has only these arrays to free. A nhe that is not positive is refused, since it
// is the divisor that picks a chain. An init_alloc of 0 or less leaves the entry array to the
// first add.
int tov__sort_hcreate(int nhe, int init_alloc, int *hd_p)
{
    TOV_CHECK(nhe > 0 && TOV_PTR_OK(hd_p), "nhe > 0 && ((unsigned int)(hd_p) > 1000)", TOV_SORT_ERR);
    int *he = (int *)sort_first_alloc((long long)nhe * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(he), "((unsigned int)(htable->he) > 1000)", TOV_SORT_ERR_MEM);
    hentry *e = nullptr;
    if (init_alloc > 0) {
        e = (hentry *)sort_first_alloc((long long)init_alloc * (long long)sizeof(hentry));
        if (!TOV_PTR_OK(e)) {
            TOV_FREE(he);
            TOV_CHECK(0, "((unsigned int)(htable->e) > 1000)", TOV_SORT_ERR_MEM);
        }
    }
    int slot = 0;
    int status = sort_take_slot((void **)&hash_tables, &hash_table_num, &hash_table_alloc,
                                FLOOR_HASH_SLOTS, (int)sizeof(htable), &slot);
    if (status != 0) {
        TOV_FREE(he);
        if (e != nullptr)
            TOV_FREE(e);
        return TOV_TRACED(status);
    }
    for (int i = 0; i < nhe; i++)
        he[i] = -1;
    htable *t = &hash_tables[slot];
    t->busy = 1;
    t->num_he = nhe;
    t->he = he;
    t->e = e;
    t->alloc_e = init_alloc > 0 ? init_alloc : 0;
    *hd_p = TOV_SORT_HASH_BASE + slot;
    return 0;
}

// The old entries need no wiping, because an add writes every field of the entry it takes.
int tov__sort_hclear(int hd)
{
    htable *t = nullptr;
    TOV_TRY(hash_get(hd, &t));
    for (int i = 0; i < t->num_he; i++)
        t->he[i] = -1;
    t->num_e = 0;
    // The free list has to be dropped with the entries: its indexes refer to entries that num_e no
    // longer covers and that will be handed out again from 0.
    t->num_free = 0;
    return 0;
}

int tov__sort_hdestroy(int hd)
{
    htable *t = nullptr;
    TOV_TRY(hash_get(hd, &t));
    if (t->he != nullptr)
        TOV_FREE(t->he);
    if (t->e != nullptr)
        TOV_FREE(t->e);
    if (t->free_e != nullptr)
        TOV_FREE(t->free_e);
    // Clears busy, which offers the slot to the next create.
    memset(t, 0, sizeof *t);
    return 0;
}

/* Walks key's chain: *hit is the entry holding key (or -1) and *prev the
 * entry before it (or the last of the chain, -1 when empty). */
static int hash_walk(const htable *htable, unsigned int key, int *hit, int *prev)
{
    *hit = -1;
    *prev = -1;
    // The remainder is taken unsigned, so large keys still give a chain in range. With 7 chains,
    // keys 3, 10 and 17 share chain 3.
    int e_ind = htable->he[key % (unsigned int)htable->num_he];
    while (e_ind != -1) {
        // Stops a damaged link before it is used as an index.
        TOV_ASSERT(e_ind >= 0 && e_ind < htable->num_e, TOV_SORT_ERR);
        if (htable->e[e_ind].key == key) {
            *hit = e_ind;
            return 0;
        }
        *prev = e_ind;
        e_ind = htable->e[e_ind].next;
    }
    return 0;
}

// Works as lookup and insert in one: a miss leaves prev at the end of the chain, which is where
// the new entry is linked. *old_value is written only on a hit, so a caller has to look at *found
// first.
int tov__sort_hadd(int hd, unsigned int key, int value, int add, unsigned char *found, int *old_value)
{
    htable *htable = nullptr;
    TOV_TRY(hash_get(hd, &htable));
    TOV_CHECK_PTR(found, TOV_SORT_ERR);
    *found = 0;
    int hit = -1, prev = -1;
    TOV_TRY(hash_walk(htable, key, &hit, &prev));
    if (hit >= 0) {
        *found = 1;
        if (TOV_PTR_OK(old_value))
            *old_value = htable->e[hit].value;
        return 0;
    }
    // Only the exact value 1 inserts; other non-zero values act as a plain lookup.
    if (add != 1)
        return 0;
    int e_ind;
    if (htable->num_free > 0) {
        e_ind = htable->free_e[htable->num_free - 1];
        TOV_ASSERT(e_ind >= 0 && e_ind < htable->num_e, TOV_SORT_ERR);
        const hentry *e = &htable->e[e_ind];
        // Confirms the state tov__sort_hdel leaves behind. The free count drops only after the
        // checks pass, so a failure keeps the list as it was.
        TOV_ASSERT(e->key == 0 && e->value == 0 && e->next == -1, TOV_SORT_ERR);
        htable->num_free--;
    } else {
        if (htable->num_e == htable->alloc_e)
            TOV_TRY(sort_grow((void **)&htable->e, &htable->alloc_e, FLOOR_HASH_ENTRIES,
                              (int)sizeof(hentry)));
        e_ind = htable->num_e++;
    }
    htable->e[e_ind].key = key;
    htable->e[e_ind].value = value;
    htable->e[e_ind].next = -1;
    // prev is an index, so it is still right even if the growth above moved the entry array.
    if (prev >= 0)
        htable->e[prev].next = e_ind;
    else
        htable->he[key % (unsigned int)htable->num_he] = e_ind;
    return 0;
}

// Unlinks the entry through the predecessor found by hash_walk, or through the chain head when it
// is the first. A missing key is a success with *found 0.
int tov__sort_hdel(int hd, unsigned int key, unsigned char *found)
{
    htable *htable = nullptr;
    TOV_TRY(hash_get(hd, &htable));
    TOV_CHECK_PTR(found, TOV_SORT_ERR);
    *found = 0;
    int hit = -1, prev = -1;
    TOV_TRY(hash_walk(htable, key, &hit, &prev));
    if (hit < 0)
        return 0;
    /* Make room on the free list first, so a failure leaves the entry linked. */
    if (htable->num_free == htable->alloc_free)
        TOV_TRY(sort_grow((void **)&htable->free_e, &htable->alloc_free, FLOOR_HASH_FREE,
                          (int)sizeof(int)));
    hentry *e = &htable->e[hit];
    if (prev >= 0)
        htable->e[prev].next = e->next;
    else
        htable->he[key % (unsigned int)htable->num_he] = e->next;
    // This cleared form is what tov__sort_hadd asserts when it takes the entry off the free list,
    // so the two must change together.
    e->key = 0;
    e->value = 0;
    e->next = -1;
    htable->free_e[htable->num_free++] = hit;
    *found = 1;
    return 0;
}

/* ---- index tables --------------------------------------------------------- */

static int index_get(int id, itable **out)
{
    TOV_CHECK((long long)(id) - 25000 >= 0 && (long long)(id) - 25000 < index_table_num,
              "((((id) - 25000)) >= 0 && (((id) - 25000)) < (index_table_num))", TOV_SORT_ERR);
    itable *itable = &index_tables[id - TOV_SORT_INDEX_BASE];
    TOV_ASSERT(itable->busy, TOV_SORT_ERR);
    *out = itable;
    return 0;
}

// Follows the same order as tov__sort_hcreate: array first, slot second, and the array is freed
// when no slot can be had. The new table starts unsorted.
int tov__sort_icreate(int init_alloc, int *id_p)
{
    TOV_CHECK_PTR(id_p, TOV_SORT_ERR);
    ipair *e = nullptr;
    if (init_alloc > 0) {
        e = (ipair *)sort_first_alloc((long long)init_alloc * (long long)sizeof(ipair));
        TOV_CHECK(TOV_PTR_OK(e), "((unsigned int)(itable->e) > 1000)", TOV_SORT_ERR_MEM);
    }
    int slot = 0;
    int status = sort_take_slot((void **)&index_tables, &index_table_num, &index_table_alloc,
                                FLOOR_INDEX_SLOTS, (int)sizeof(itable), &slot);
    if (status != 0) {
        if (e != nullptr)
            TOV_FREE(e);
        return TOV_TRACED(status);
    }
    itable *t = &index_tables[slot];
    t->busy = 1;
    t->e = e;
    t->alloc_e = init_alloc > 0 ? init_alloc : 0;
    *id_p = TOV_SORT_INDEX_BASE + slot;
    return 0;
}

int tov__sort_idestroy(int id)
{
    itable *t = nullptr;
    TOV_TRY(index_get(id, &t));
    if (t->e != nullptr)
        TOV_FREE(t->e);
    memset(t, 0, sizeof *t);
    return 0;
}

/* Stable merge sort of pairs by key, through a scratch array of n pairs. */
static void index_merge_sort(ipair *a, ipair *tmp, int n)
{
    // Merges runs of 1, 2, 4 and so on, copying each pass back so that the result ends in a. Keys
    // 4, 2, 3, 1, 2 become 2, 4, 1, 3, 2, then 1, 2, 3, 4, 2, then 1, 2, 2, 3, 4. Both ends are
    // clipped to n, so a last run without a partner is just copied.
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            int mid = lo + width < n ? lo + width : n;
            int hi = lo + 2 * width < n ? lo + 2 * width : n;
            int i = lo, j = mid, k = lo;
            // On equal keys the left run goes first; the strict comparison is what makes the sort
            // stable.
            while (i < mid && j < hi)
                tmp[k++] = a[j].key < a[i].key ? a[j++] : a[i++];
            while (i < mid)
                tmp[k++] = a[i++];
            while (j < hi)
                tmp[k++] = a[j++];
        }
        memcpy(a, tmp, (size_t)n * sizeof *a);
    }
}

// Appends to an unsorted table, but inserts in place once the table is sorted, which shifts the
// pairs behind the new one.
int tov__sort_iadd(int id, int key, int ident)
{
    itable *itable = nullptr;
    TOV_TRY(index_get(id, &itable));
    if (itable->num_e == itable->alloc_e)
        TOV_TRY(sort_grow((void **)&itable->e, &itable->alloc_e, FLOOR_INDEX_PAIRS,
                          (int)sizeof(ipair)));
    int pos = itable->num_e;
    if (itable->sorted) {
        /* Re-sorting the whole table stably puts the new pair after the
         * pairs of equal key: the same as inserting it there. */
        int lo = 0, hi = itable->num_e;
        // Finds the first pair with a key greater than key. For keys 1, 3, 3, 5 and a new 3, mid 2
        // moves lo to 3, mid 3 moves hi to 3, and the pair goes in at 3, behind both equal keys.
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (itable->e[mid].key <= key)
                lo = mid + 1;
            else
                hi = mid;
        }
        pos = lo;
        memmove(&itable->e[pos + 1], &itable->e[pos], (size_t)(itable->num_e - pos) * sizeof(ipair));
    }
    itable->e[pos].key = key;
    itable->e[pos].id = ident;
    itable->num_e++;
    return 0;
}

int tov__sort_isort(int id)
{
    itable *itable = nullptr;
    TOV_TRY(index_get(id, &itable));
    TOV_ASSERT(!itable->sorted, TOV_SORT_ERR);
    // Tables with no pair or one need no scratch array, yet they still get the flag below, without
    // which tov__sort_ifind refuses them. If the scratch allocation fails, the table stays
    // unsorted and the call can be repeated.
    if (itable->num_e > 1) {
        ipair *_new_buf = (ipair *)TOV_MALLOC((long long)itable->num_e * (long long)sizeof(ipair));
        TOV_CHECK_PTR(_new_buf, TOV_SORT_ERR_MEM);
        index_merge_sort(itable->e, _new_buf, itable->num_e);
        TOV_FREE(_new_buf);
    }
    itable->sorted = 1;
    return 0;
}

/* Appends the id of pair j when its key lies within tol of key. */
static int index_try(const itable *itable, int j, int key, int tol, ind_list *list)
{
    // Two int keys can lie further apart than an int can hold, so the difference is taken in 64
    // bits.
    long long diff = (long long)itable->e[j].key - key;
    if (diff < 0)
        diff = -diff;
    if (diff <= tol)
        TOV_TRY(ind_list_push(list, itable->e[j].id));
    return 0;
}

// The same distance test as in index_try, used to end the walk along a run. A negative tol matches
// nothing, not even an equal key.
static bool index_near(const itable *itable, int j, int key, int tol)
{
    long long diff = (long long)itable->e[j].key - key;
    return (diff < 0 ? -diff : diff) <= tol;
}

// Bisects for key, then collects ids around the place where the search ends. The list is checked
// and emptied before the search, so an empty table gives an empty list unless append is set. If
// the list cannot grow, the ids pushed so far remain in it.
int tov__sort_ifind(int id, int key, int append, int tol, ind_list *list)
{
    itable *itable = nullptr;
    TOV_TRY(index_get(id, &itable));
    CHECK_IND_LIST(list);
    TOV_ASSERT(itable->sorted, TOV_SORT_ERR);
    if (!append)
        list->num = 0;
    int n = itable->num_e;
    if (n == 0)
        return 0;
    const ipair *e = itable->e;
    int lo = 0, hi = n - 1;
    // The body runs at least once, so a table with one pair is compared too. The loop stops at lo
    // == hi without comparing that last pair; the tests below then cover it.
    do {
        int mid = (lo + hi) / 2; /* lo <= hi here, so this rounds down */
        if (key < e[mid].key) {
            hi = mid - 1;
        } else if (key > e[mid].key) {
            lo = mid + 1;
        } else {
            /* Exact hit: follow the run of near keys down, then up. */
            for (int j = mid; j >= 0 && index_near(itable, j, key, tol); j--)
                TOV_TRY(ind_list_push(list, e[j].id));
            for (int j = mid + 1; j < n && index_near(itable, j, key, tol); j++)
                TOV_TRY(ind_list_push(list, e[j].id));
            return 0;
        }
    } while (lo < hi);
    // The bounds crossed, so key falls between pairs hi and lo. Either may be outside the table:
    // for keys 10, 20 and key 5, hi ends at -1 and only pair 0 is tested.
    if (hi < lo) {
        if (hi >= 0)
            TOV_TRY(index_try(itable, hi, key, tol, list));
        if (lo < n)
            TOV_TRY(index_try(itable, lo, key, tol, list));
    } else {
        // The bounds met on one pair, which is tested with its neighbours. For keys 10, 20, 30,
        // key 24 and tol 5 the search ends at pair 2: 30 is 6 away and fails, there is no pair 3,
        // and 20 is 4 away, so its id is added.
        TOV_TRY(index_try(itable, hi, key, tol, list));
        if (hi + 1 < n)
            TOV_TRY(index_try(itable, hi + 1, key, tol, list));
        if (hi > 0)
            TOV_TRY(index_try(itable, hi - 1, key, tol, list));
    }
    return 0;
}

/* ---- text tables ------------------------------------------------------------ */

static int text_get(int td, ttable **out)
{
    TOV_CHECK((long long)(td) - 30000 >= 0 && (long long)(td) - 30000 < text_table_num,
              "((((td) - 30000)) >= 0 && (((td) - 30000)) < (text_table_num))", TOV_SORT_ERR);
    ttable *ttable = &text_tables[td - TOV_SORT_TEXT_BASE];
    TOV_ASSERT(ttable->busy, TOV_SORT_ERR);
    *out = ttable;
    return 0;
}

/* h = h * 8 + byte, with ASCII folded to lower case and high bytes taken as
 * signed; wraps as a signed 32-bit value. */
static int text_hash(const char *text)
{
    // Unsigned arithmetic makes the wrap well defined. "Ab" gives 97 * 8 + 98 = 874, and a byte of
    // 233 counts as -23. Each step shifts by three bits, so only the last 11 bytes affect the
    // result; longer texts with the same ending share a hash and are told apart by the string
    // comparison.
    uint32_t h = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p != '\0'; p++) {
        int c = *p;
        if (c < 0x80)
            c = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        else
            c -= 256;
        h = h * 8u + (uint32_t)c;
    }
    return (int)h;
}

// Makes a table with num_pointers chains, all empty. The entry array starts null and is allocated
// by the first add.
int tov__sort_tcreate(int *td_p, const char *name, int num_pointers, int case_sensitive)
{
    TOV_CHECK(TOV_PTR_OK(td_p) && num_pointers > 0, "td_p != ((void *)0) && num_pointers > 0",
              TOV_SORT_ERR);
    int *pointers = (int *)TOV_MALLOC((long long)num_pointers * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(pointers), "((unsigned int)(ttable->pointers) > 1000)", TOV_SORT_ERR_MEM);
    int slot = 0;
    int status = sort_take_slot((void **)&text_tables, &text_table_num, &text_table_alloc,
                                FLOOR_TEXT_SLOTS, (int)sizeof(ttable), &slot);
    if (status != 0) {
        TOV_FREE(pointers);
        return TOV_TRACED(status);
    }
    ttable *t = &text_tables[slot];
    t->busy = 1;
    t->case_sensitive = case_sensitive ? 1 : 0;
    for (int i = 0; i < num_pointers; i++)
        pointers[i] = -1;
    t->pointers = pointers;
    t->num_pointers = num_pointers;
    tov__str_init_sprintf(&t->strings);
    if (TOV_PTR_OK(name)) {
        // An overlong name is logged but does not fail the call; the stored name is cut to 99
        // characters.
        if (strlen(name) > sizeof t->name - 1)
            tov__log_assert("((name)?(int)strlen(name):0) <= (sizeof(ttable->name)-1)", __FILE__,
                            __LINE__);
        tov__str_ncpy(t->name, name, (int)sizeof t->name - 1);
    }
    *td_p = TOV_SORT_TEXT_BASE + slot;
    return 0;
}

/* The text as it is stored and compared: itself in a case-sensitive table,
 * else its lower-case copy in the shared buffer. */
static int text_key(const ttable *ttable, const char *text, const char **key)
{
    if (ttable->case_sensitive) {
        *key = text;
        return 0;
    }
    // Counts the terminator, so "Abc" needs 4 bytes. The size must fit an int because
    // lower_buf_alloc is one.
    size_t need = strlen(text) + 1;
    TOV_CHECK(need <= 0x7fffffff, "len < INT_MAX", TOV_SORT_ERR);
    // The buffer grows only when a text exceeds it. Since all tables share it, a key from here is
    // good only until the next text_key call or the next tov__sort_tdestroy.
    if ((long long)need > lower_buf_alloc) {
        char *_new_buf = (char *)TOV_REALLOC(lower_buf, (long long)need);
        TOV_CHECK_PTR(_new_buf, TOV_SORT_ERR_MEM);
        lower_buf = _new_buf;
        lower_buf_alloc = (int)need;
    }
    tov__str_lower_copy(lower_buf, text);
    *key = lower_buf;
    return 0;
}

/* Finds the live entry equal to key (hash h): *hit is its index or -1. */
static int text_lookup(const ttable *ttable, const char *key, int h, int *hit)
{
    *hit = -1;
    // Masking the sign bit keeps the remainder from being negative: a hash of -1 becomes
    // 2147483647, which with 10 chains is chain 7. tov__sort_tadd must pick the chain the same
    // way.
    int e_ind = ttable->pointers[(h & 0x7fffffff) % ttable->num_pointers];
    while (e_ind != -1) {
        TOV_ASSERT(e_ind >= 0 && e_ind < ttable->num_entries, TOV_SORT_ERR);
        const tentry *e = &ttable->entries[e_ind];
        // Deleted entries are passed over, so a deleted text can be added again as a new entry.
        if (!e->deleted && e->hash == h && tov__str_strcmp(ttable->strings.line + e->text, key) == 0) {
            *hit = e_ind;
            return 0;
        }
        e_ind = e->next;
    }
    return 0;
}

// Updates a live equal text in place, which keeps its position in the walk order; otherwise
// appends an entry. A text that was deleted and added again therefore comes at the end of the
// walk.
int tov__sort_tadd(int td, const char *text, int value)
{
    ttable *ttable = nullptr;
    TOV_TRY(text_get(td, &ttable));
    TOV_CHECK_PTR(text, TOV_SORT_ERR);
    const char *key = nullptr;
    TOV_TRY(text_key(ttable, text, &key));
    int h = text_hash(key);
    int hit = -1;
    TOV_TRY(text_lookup(ttable, key, h, &hit));
    if (hit >= 0) {
        ttable->entries[hit].value = value;
        return 0;
    }
    /* Room for the entry first: a failure then leaves the table unchanged. */
    if (ttable->num_entries == ttable->alloc_entries)
        TOV_TRY(sort_grow((void **)&ttable->entries, &ttable->alloc_entries, FLOOR_TEXT_ENTRIES,
                          (int)sizeof(tentry)));
    int offset = 0;
    TOV_TRY(tov__str_add_str(&ttable->strings, key, &offset));
    int chain = (h & 0x7fffffff) % ttable->num_pointers;
    tentry *e = &ttable->entries[ttable->num_entries];
    e->hash = h;
    e->text = offset;
    e->value = value;
    // New entries go to the head of their chain. The count rises only in the last step, so a
    // failure to store the string leaves no half-built entry visible.
    e->next = ttable->pointers[chain];
    e->deleted = 0;
    ttable->pointers[chain] = ttable->num_entries++;
    return 0;
}

int tov__sort_tfind(int td, const char *text, int *value, unsigned char *found)
{
    ttable *ttable = nullptr;
    TOV_TRY(text_get(td, &ttable));
    TOV_CHECK_PTR(text, TOV_SORT_ERR);
    TOV_CHECK_PTR(value, TOV_SORT_ERR);
    TOV_CHECK_PTR(found, TOV_SORT_ERR);
    *value = 0;
    *found = 0;
    const char *key = nullptr;
    TOV_TRY(text_key(ttable, text, &key));
    int hit = -1;
    TOV_TRY(text_lookup(ttable, key, text_hash(key), &hit));
    if (hit >= 0) {
        *value = ttable->entries[hit].value;
        *found = 1;
    }
    return 0;
}

// Only marks the entry; its slot and its text in the pool are not reclaimed until the table is
// destroyed. Deleting a missing text succeeds with *found 0.
int tov__sort_tdelete(int td, const char *text, unsigned char *found)
{
    ttable *ttable = nullptr;
    TOV_TRY(text_get(td, &ttable));
    TOV_CHECK_PTR(text, TOV_SORT_ERR);
    TOV_CHECK_PTR(found, TOV_SORT_ERR);
    *found = 0;
    const char *key = nullptr;
    TOV_TRY(text_key(ttable, text, &key));
    int hit = -1;
    TOV_TRY(text_lookup(ttable, key, text_hash(key), &hit));
    if (hit >= 0) {
        ttable->entries[hit].deleted = 1;
        *found = 1;
    }
    return 0;
}

// With three entries of which the middle one is deleted, the calls give entry 0 with *pos 1, entry
// 2 with *pos 3, then a null text with *pos -1.
int tov__sort_tnext(int td, int *pos, const char **text, int *value)
{
    ttable *ttable = nullptr;
    TOV_TRY(text_get(td, &ttable));
    TOV_CHECK_PTR(pos, TOV_SORT_ERR);
    TOV_CHECK_PTR(text, TOV_SORT_ERR);
    TOV_CHECK_PTR(value, TOV_SORT_ERR);
    *text = nullptr;
    *value = 0;
    if (*pos < 0 || *pos >= ttable->num_entries) {
        *pos = -1;
        return 0;
    }
    // If only deleted entries remain, the loop runs out and returns a null text with *pos equal to
    // the entry count, not -1; testing the text catches both endings.
    while (*pos < ttable->num_entries) {
        const tentry *e = &ttable->entries[(*pos)++];
        if (!e->deleted) {
            *text = ttable->strings.line + e->text;
            *value = e->value;
            return 0;
        }
    }
    return 0;
}

int tov__sort_tdestroy(int td)
{
    ttable *t = nullptr;
    TOV_TRY(text_get(td, &t));
    tov__str_free_sprintf(&t->strings);
    if (t->entries != nullptr)
        TOV_FREE(t->entries);
    if (t->pointers != nullptr)
        TOV_FREE(t->pointers);
    memset(t, 0, sizeof *t);
    // The shared buffer goes even when other text tables are live. With the size back at 0, the
    // next text_key that needs it allocates it afresh.
    if (lower_buf != nullptr)
        TOV_FREE(lower_buf);
    lower_buf = nullptr;
    lower_buf_alloc = 0;
    return 0;
}

// Clears the caller's handle before destroying, so it is 0 even when the destroy fails. A handle
// in range whose slot is no longer busy still gives 12001 from tov__sort_tdestroy.
int tov__sort_tdestroy2(int *td_p)
{
    TOV_CHECK_PTR(td_p, TOV_SORT_ERR);
    int td = *td_p;
    *td_p = 0;
    /* In 64 bits: any int handle, however far off, only fails the test. */
    long long slot = (long long)td - TOV_SORT_TEXT_BASE;
    if (slot < 0 || slot >= text_table_num)
        return 0;
    TOV_TRY(tov__sort_tdestroy(td));
    return 0;
}

/* ---- arrays ---------------------------------------------------------------- */

int tov__sort_compress_sorted_list(void *array, int num, int size,
                                   bool (*eq)(const void *a, const void *b), int *new_num)
{
    TOV_CHECK_PTR(new_num, TOV_SORT_ERR);
    TOV_ASSERT(num >= 0 && size > 0, TOV_SORT_ERR);
    TOV_CHECK_PTR(eq, TOV_SORT_ERR);
    if (num > 0)
        TOV_CHECK_PTR(array, TOV_SORT_ERR);
    unsigned char *base = (unsigned char *)array;
    for (int i = 0; i < num; i++) {
        int j = 0;
        // Each candidate is compared with the first element of the run, and j ends as the number
        // of elements to drop.
        while (i + j + 1 < num && eq(base + (size_t)i * size, base + (size_t)(i + j + 1) * size))
            j++;
        if (j == 0)
            continue;
        // The tail starts at the last element of the run, which is thus the one kept. For a1, a2,
        // b with a1 and a2 equal, i is 0 and j is 1, so two elements move down one place, leaving
        // a2, b and num 2.
        long long tail = ((long long)num - i - j) * size;
        TOV_CHECK(tail <= 0x7fffffffLL, "tail <= INT_MAX", TOV_SORT_ERR);
        if (tail > 0)
            TOV_TRY(tov__mem_move(base + (size_t)i * size, base + (size_t)(i + j) * size, (int)tail));
        num -= j;
    }
    *new_num = num;
    return 0;
}
