/*
 * tov_mem.cpp -- the memory manager and allocation tracking.
 *
 * Block frame of the default manager (offsets from the frame start):
 *
 *   0            start sentinel 0x23242526
 *   4            total: frame size in bytes (user size rounded to 4, + 16)
 *   8            user data (the pointer handed out, 16-byte aligned)
 *   total - 8    tracking index into the table, -1 while unregistered
 *   total - 4    end sentinel 0x23242526
 *
 * The frame starts MEM_PAD bytes into the heap block so that the user
 * pointer keeps the heap's 16-byte alignment; the pad keeps a copy of the
 * total, so that a damaged total is recognised before it is followed, and
 * of the tracking index, so that a free can start fetching the block's
 * entry while it checks the frame.
 *
 * The tracking table is an array of entries; free entries are kept on a
 * stack of indices (the next-free fields of the entries chain them in the
 * same order), so registering and releasing are constant time.
 *
 * Every user pointer the manager has handed out and not yet taken back is
 * in a set: one bit per 16 bytes of address space, in bitmaps of 4 MB
 * regions found through a small table of regions.  A pointer that is not
 * there is refused before anything at or near it is read, so a second free
 * of a block given back to the C library, or a pointer into the middle of a
 * block, costs nothing but a refusal.  The bitmaps are about 1/128 of the
 * heap they describe, and neighbouring blocks have neighbouring bits.
 *
 * The low-fragmentation heap of this platform is a small-block cache: per
 * 16-byte size class of heap blocks up to 512 bytes, up to 64 freed blocks
 * wait for reuse.  A block entering the cache is counted as freed, leaves
 * the tracking table and has its start sentinel cleared; it stays in the
 * pointer set as the manager's own, so a second free of it reads its frame
 * and is refused by the sentinel.  Compacting the heap empties the cache.
 *
 * malloc, calloc and free are one function each behind the manager table;
 * the heap choice, the retry after a failed heap request and every
 * failure's records are out of line.
 */
#include "tov/tov_mem.h"

#include <errno.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include "port/port_heap.h"
#include "tov/tov_assert.h"
#include "tov/tov_brenic.h"
#include "tov/tov_fs.h"
#include "tov/tov_nls.h"
#include "tov/tov_unix.h"

#define MEM_COLD __attribute__((noinline, cold))

enum {
    MEM_SENTINEL = 0x23242526,
    MEM_FRAME = 16,           /* sentinels, total and tracking index */
    MEM_PAD = 8,              /* heap bytes before the frame, for alignment */
    MEM_TABLE_STEP = 100000,  /* tracking-table growth in entries */
    MEM_SANE_TOTAL = 10000000, /* above this a total is "ridiculously large" */
    MEM_CACHE_CLASSES = 33,   /* heap blocks of 16 c bytes, c up to 32 */
    MEM_CACHE_DEPTH = 64,     /* freed blocks kept per class */
    MEM_CACHE_MAX = 512,      /* largest cached heap block */
    MEM_REGION_SHIFT = 22,    /* pointer-set regions of 4 MB */
    MEM_REGION_WORDS = 1 << (MEM_REGION_SHIFT - 4 - 6) /* 64-bit words of a region's bitmap */
};

struct mem_entry {
    char *block;      /* frame start; null for a free entry */
    const char *file; /* caller's source file (not copied) */
    uint16_t line;
    int32_t holders;  /* used: holders; free: index of the next free entry */
    int32_t serial;   /* negative while marked */
    uint16_t moves;
};

/* One region of the pointer set: its number + 1 (0: an empty slot of the
 * region table) and its bitmap, one bit per 16 bytes. */
struct mem_region {
    uintptr_t key;
    uint64_t *bits;
};

/* ---- state ---- */
static mem_entry *malloc_buf = nullptr;
static int free_head = -1;            /* chain of the free entries */
static int *free_stack = nullptr;     /* the same entries, the chain's head on top */
static int free_top = 0;
static mem_region *regions = nullptr; /* open-addressing table of the regions */
static int region_slots = 0;          /* a power of two */
static int region_num = 0;
static uintptr_t last_key = 0;        /* the region last used, and its bitmap */
static uint64_t *last_bits = nullptr;
static char *mem_cache[MEM_CACHE_CLASSES][MEM_CACHE_DEPTH]; /* frames of cached blocks */
static int mem_cache_n[MEM_CACHE_CLASSES];
static bool cache_on = false;
static bool mem_reference = false;    /* test mode: chain pops, no cache */
static tov_mem_info mem_info;
static int heap_chosen = 0;            /* set under the lock, read atomically before it */
static int heap_fail_count = 0;
static pthread_mutex_t mem_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

static void *mem_default_malloc(int size, int track, const char *file, int line);
static void *mem_default_calloc(int count, int size, int track, const char *file, int line);
static void *mem_default_realloc(void *block, int size, int track, const char *file, int line);
static void mem_default_free(void *block, int track, const char *file, int line);
static int mem_default_link_add(void *block);
static int mem_default_link_get(void *block, int *count);

static const tov_mem_manager mem_default = {
    mem_default_malloc,   mem_default_calloc,   mem_default_realloc,
    mem_default_free,     mem_default_link_add, mem_default_link_get,
};
static tov_mem_manager mem_external;
static const tov_mem_manager *mem_current = &mem_default;

/* ---- frame access ---- */
static inline int32_t mem_get32(const char *p)
{
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

static inline void mem_put32(char *p, int32_t v)
{
    memcpy(p, &v, sizeof v);
}

static inline int mem_total(const char *b) { return mem_get32(b + 4); }

/* Whether a frame of `total` bytes at `b` lies inside its heap block, so that
 * the end sentinel and tracking index found through it can be read.  The
 * heap block's usable size bounds it; this asks the C library and is kept
 * off the allocation path. */
static bool mem_total_fits(char *b, int total)
{
    if (total < MEM_FRAME || (total & 3) != 0)
        return false;
    return (size_t)total + MEM_PAD <= malloc_usable_size(b - MEM_PAD);
}

/* The same question on the allocation path: the alignment pad before the
 * frame holds a copy of the total, so a damaged total shows as a mismatch
 * and is never followed. */
static inline bool mem_total_matches(const char *b, int total)
{
    return total >= MEM_FRAME && (total & 3) == 0 && mem_get32(b - MEM_PAD) == total;
}

static inline void mem_write_frame(char *b, int total, int index)
{
    mem_put32(b - MEM_PAD + 4, index);
    mem_put32(b - MEM_PAD, total);
    mem_put32(b, MEM_SENTINEL);
    mem_put32(b + 4, total);
    mem_put32(b + total - 8, index);
    mem_put32(b + total - 4, MEM_SENTINEL);
}

/* Frame size for a user size, or -1 when it would not fit in an int. */
static inline long long mem_frame_total(long long size)
{
    long long total = ((size + 3) & ~3LL) + MEM_FRAME;
    return total > 0x7fffffffLL - MEM_PAD ? -1 : total;
}

/* The cache class of a frame: its heap block's size in the C library,
 * which adds 8 bytes of header and rounds to 16, counted in 16 bytes (a
 * class above the last means "not cached").  Every block of a class is
 * asked of the heap with the class's largest request, 16 c - 8 bytes, which
 * gives the same block the frame's own request would, so blocks of a class
 * can stand in for each other at no cost in memory. */
static inline int mem_class(long long total)
{
    return (int)((total + MEM_PAD + 8 + 15) >> 4);
}

static inline long long mem_heap_bytes(long long total)
{
    long long bytes = total + MEM_PAD;
    return cache_on && bytes + 8 <= MEM_CACHE_MAX ? 16LL * mem_class(total) - 8 : bytes;
}

static const char *mem_file_text(const char *file)
{
    return TOV_PTR_OK(file) ? file : "";
}

static inline char *mem_frame_of_heap(void *h) { return (char *)h + MEM_PAD; }
static inline void *mem_heap_of_frame(char *b) { return b - MEM_PAD; }

/*
 * Records found inside the critical section wait until it is left.  The
 * log holds its own lock for a whole record, the host's callback included,
 * and a callback may allocate: a thread holding the manager's lock must
 * never wait for the log's.  A call finds few records (a frame check's
 * assertion, a compaction's two, a table growth's); they keep their order.
 */
enum { MEM_PENDING_MAX = 16 };

typedef struct mem_pending {
    const char *type; /* null: an assertion record of `text` */
    const char *text; /* assertion text, or format of up to two ints */
    int quiet;
    int a, b;
    int line;         /* where it was found */
} mem_pending;

static mem_pending pending[MEM_PENDING_MAX]; /* guarded by the critical section */
static int pending_num = 0;
static int mem_depth = 0; /* nesting of the critical section */

static MEM_COLD void mem_defer_at(int line, const char *type, const char *text, int quiet, int a, int b)
{
    if (pending_num < MEM_PENDING_MAX)
        pending[pending_num++] = mem_pending{type, text, quiet, a, b, line};
}

#define mem_defer(type, format, a, b) mem_defer_at(__LINE__, (type), (format), 0, (a), (b))
#define mem_defer_assert(text, quiet) mem_defer_at(__LINE__, nullptr, (text), (quiet), 0, 0)

/* Leaves the critical section, then writes the records it found (errno
 * kept for a system-error record that follows). */
static MEM_COLD void mem_leave_and_write(bool taken)
{
    mem_pending out[MEM_PENDING_MAX];
    int num = pending_num;
    memcpy(out, pending, (size_t)num * sizeof(mem_pending));
    pending_num = 0;
    if (taken)
        pthread_mutex_unlock(&mem_lock);
    int saved_errno = errno;
    for (int i = 0; i < num; i++) {
        if (out[i].type == nullptr)
            out[i].quiet ? tov__log_assert_quiet(out[i].text, __FILE__, out[i].line)
                         : tov__log_assert(out[i].text, __FILE__, out[i].line);
        else
            tov__log_write(out[i].type, out[i].text, out[i].a, out[i].b);
    }
    errno = saved_errno;
}

/*
 * The critical section.  While the process has a single thread nothing can
 * contend for it, so it is skipped: that keeps a tracked malloc/free pair
 * free of atomic instructions.  Each leave is told whether its own enter
 * took the lock, so a thread started meanwhile cannot unbalance it.  The
 * outermost leave writes the records found inside.
 */
static inline bool mem_lock_enter(void)
{
    bool taken = !__libc_single_threaded;
    if (taken)
        pthread_mutex_lock(&mem_lock);
    mem_depth++;
    return taken;
}

static inline void mem_lock_leave(bool taken)
{
    if (--mem_depth == 0 && __builtin_expect(pending_num != 0, 0)) {
        mem_leave_and_write(taken);
        return;
    }
    if (taken)
        pthread_mutex_unlock(&mem_lock);
}

/* ---- the pointer set ---- */

static inline int mem_region_slot(uintptr_t key)
{
    return (int)(((uint64_t)key * 0x9E3779B97F4A7C15ULL) >> 32) & (region_slots - 1);
}

/* The bitmap of the region of p, or null when the region has none. */
static inline uint64_t *mem_region_find(uintptr_t p)
{
    uintptr_t key = (p >> MEM_REGION_SHIFT) + 1;
    if (__builtin_expect(key == last_key, 1))
        return last_bits;
    if (regions == nullptr)
        return nullptr;
    for (int i = mem_region_slot(key);; i = (i + 1) & (region_slots - 1)) {
        if (regions[i].key == key) {
            last_key = key;
            last_bits = regions[i].bits;
            return last_bits;
        }
        if (regions[i].key == 0)
            return nullptr;
    }
}

static uint64_t *spare_bits = nullptr; /* a bitmap made ahead, see mem_live_reserve */

/* Room for one more region: a spare bitmap and a free slot in the table.
 * False when the heap refuses the memory for either. */
static MEM_COLD bool mem_live_reserve(void)
{
    if (2 * (region_num + 1) > region_slots) {
        int slots = region_slots == 0 ? 64 : 2 * region_slots;
        mem_region *table = (mem_region *)port_heap_alloc(nullptr, (size_t)slots * sizeof(mem_region));
        if (table == nullptr)
            return false;
        memset(table, 0, (size_t)slots * sizeof(mem_region));
        mem_region *old = regions;
        int old_slots = region_slots;
        regions = table;
        region_slots = slots;
        for (int i = 0; i < old_slots; i++) {
            if (old[i].key == 0)
                continue;
            int j = mem_region_slot(old[i].key);
            while (regions[j].key != 0)
                j = (j + 1) & (slots - 1);
            regions[j] = old[i];
        }
        port_heap_free(old);
    }
    if (spare_bits == nullptr) {
        spare_bits = (uint64_t *)port_heap_alloc(nullptr, MEM_REGION_WORDS * sizeof(uint64_t));
        if (spare_bits == nullptr)
            return false;
        memset(spare_bits, 0, MEM_REGION_WORDS * sizeof(uint64_t));
    }
    return true;
}

/* The bitmap of the region of p, made when it has none; null when the heap
 * refuses the memory for it. */
static MEM_COLD uint64_t *mem_region_make(uintptr_t p)
{
    uint64_t *bits = mem_region_find(p);
    if (bits != nullptr)
        return bits;
    if (!mem_live_reserve())
        return nullptr;
    bits = spare_bits;
    spare_bits = nullptr;
    uintptr_t key = (p >> MEM_REGION_SHIFT) + 1;
    int i = mem_region_slot(key);
    while (regions[i].key != 0)
        i = (i + 1) & (region_slots - 1);
    regions[i].key = key;
    regions[i].bits = bits;
    region_num++;
    last_key = key;
    last_bits = bits;
    return bits;
}

static inline uint64_t mem_live_bit(uintptr_t p) { return 1ULL << ((p >> 4) & 63); }
static inline size_t mem_live_word(uintptr_t p) { return (p >> 10) & (MEM_REGION_WORDS - 1); }

/* Whether p is a block the manager handed out and has not taken back (or
 * keeps in its cache). */
static inline bool mem_live_has(uintptr_t p)
{
    if (p & 15)
        return false;
    const uint64_t *bits = mem_region_find(p);
    return bits != nullptr && (bits[mem_live_word(p)] & mem_live_bit(p)) != 0;
}

/* Enters p; false when its region's bitmap cannot be made. */
static inline bool mem_live_add(uintptr_t p)
{
    uint64_t *bits = mem_region_find(p);
    if (__builtin_expect(bits == nullptr, 0) && (bits = mem_region_make(p)) == nullptr)
        return false;
    bits[mem_live_word(p)] |= mem_live_bit(p);
    return true;
}

static inline void mem_live_remove(uintptr_t p)
{
    uint64_t *bits = mem_region_find(p);
    if (bits != nullptr)
        bits[mem_live_word(p)] &= ~mem_live_bit(p);
}

static void mem_live_release_all(void)
{
    for (int i = 0; i < region_slots; i++)
        if (regions[i].key != 0)
            port_heap_free(regions[i].bits);
    port_heap_free(regions);
    port_heap_free(spare_bits);
    regions = nullptr;
    spare_bits = nullptr;
    region_slots = region_num = 0;
    last_key = 0;
    last_bits = nullptr;
}

/* ---- heap ---- */
/* The heap's mode, chosen once, at the first allocation of any thread; the
 * debug record is written after the lock is let go. */
static MEM_COLD void mem_choose_heap(void)
{
    bool env_off = tov__unix_getenv("BRENIC_LFH") != nullptr;
    char why[200] = "";
    int st = 0;
    bool asked = false;
    bool locked = mem_lock_enter();
    if (!heap_chosen) {
        asked = !env_off && mem_info.lfh == 0;
        if (asked) {
            st = port_heap_enable_lfh(why, sizeof why);
            cache_on = st == 0 && !mem_reference;
        }
        __atomic_store_n(&heap_chosen, 1, __ATOMIC_RELAXED);
    }
    mem_lock_leave(locked);
    if (asked && tov__log_print_debug("tov_mem")) {
        if (st == 0)
            tov__log_write_severity(0, "Low fragmentation heap is enabled");
        else
            tov__log_write_severity(0, "Low fragmentation heap is disabled: %s", why);
    }
}

/* Gives every cached block back to the C library. */
static void mem_cache_empty(void)
{
    for (int c = 0; c < MEM_CACHE_CLASSES; c++) {
        while (mem_cache_n[c] > 0) {
            char *b = mem_cache[c][--mem_cache_n[c]];
            mem_live_remove((uintptr_t)(b + 8));
            port_heap_free(mem_heap_of_frame(b));
        }
    }
}

/* Compacts the heap: the cache first, then the C library's free memory. */
static long long mem_compact(void)
{
    bool locked = mem_lock_enter();
    mem_cache_empty();
    mem_lock_leave(locked);
    return port_heap_compact();
}

/* The retry of a failed heap request, after compacting the heap.  Called
 * with the lock held: its records wait for the leave. */
static MEM_COLD void *mem_heap_retry(void *old, long long bytes)
{
    void *p = nullptr;

    long long largest = mem_compact();
    if (largest > 0)
        mem_defer("NONE", "Compacted heap, size required: %d. max size = %d\n", (int)bytes,
                  largest > 0x7fffffffLL ? 0x7fffffff : (int)largest);
    else
        mem_defer("INTERNAL", "Compacted heap failed, size required: %d\n", (int)bytes, 0);

    if (heap_fail_count > 0)
        heap_fail_count--;
    else
        p = port_heap_alloc(old, (size_t)bytes);
    if (p != nullptr)
        mem_defer("NONE", "Allocation of size %d succeeded\n", (int)bytes, 0);
    else
        mem_defer("INTERNAL", "Allocation of size %d failed\n", (int)bytes, 0);
    return p;
}

/* Heap allocation or resize with one retry after compacting the heap. */
static inline void *mem_heap_alloc(void *old, long long bytes)
{
    void *p = nullptr;
    if (__builtin_expect(heap_fail_count > 0, 0))
        heap_fail_count--;
    else
        p = port_heap_alloc(old, (size_t)bytes);
    return p != nullptr ? p : mem_heap_retry(old, bytes);
}

void tov__mem_test_fail_heap(int count)
{
    heap_fail_count = count;
}

/* ---- tracking table ---- */

/* Grows the table by MEM_TABLE_STEP entries, with the free stack; on
 * failure the table keeps its size. */
static MEM_COLD int mem_table_grow(void)
{
    long long old_num = mem_info.malloc_buf_num, new_num = old_num + MEM_TABLE_STEP;
    int *stack = nullptr;
    mem_entry *tmb = nullptr;
    if (new_num <= 0x7fffffffLL) {
        stack = (int *)mem_heap_alloc(free_stack, new_num * (long long)sizeof(int));
        if (stack != nullptr) {
            free_stack = stack;
            tmb = (mem_entry *)mem_heap_alloc(malloc_buf, new_num * (long long)sizeof(mem_entry));
        }
    }
    if (!TOV_PTR_OK(tmb)) {
        mem_defer_assert("((unsigned int)(tmb) > 1000)", 0);
        return TOV_MEM_ERR_ARG;
    }
    memset(tmb + old_num, 0, (size_t)MEM_TABLE_STEP * sizeof(mem_entry));
    for (long long i = old_num; i < new_num; i++)
        tmb[i].holders = i + 1 < new_num ? (int)(i + 1) : -1;
    /* The stack is empty here: the new entries go on it so that the lowest
     * index comes off first, as the chain gives them. */
    for (long long i = new_num - 1; i >= old_num; i--)
        free_stack[free_top++] = (int)i;
    malloc_buf = tmb;
    free_head = (int)old_num;
    mem_info.malloc_buf_num = (int)new_num;
    return 0;
}

/* The next serial number.  It wraps to 1 rather than overflowing, so serials
 * stay non-negative and marking can keep using the sign. */
static inline int mem_next_serial(void)
{
    int serial = mem_info.serial;
    mem_info.serial = serial == 0x7fffffff ? 1 : serial + 1;
    return serial;
}

/* Live heap bytes are counted in 64 bits; the int statistic saturates. */
static long long mem_live_bytes = 0;

static inline void mem_count_bytes(long long delta)
{
    mem_live_bytes += delta;
    mem_info.alloc_size = mem_live_bytes > 0x7fffffffLL ? 0x7fffffff : (int)mem_live_bytes;
}

static inline void mem_note_highest(const char *b, int total)
{
    uintptr_t end = (uintptr_t)(b + total);
    if (end > mem_info.highest)
        mem_info.highest = end;
}

/* A free entry off the stack (the reference mode follows the chain); the
 * chain's head moves with it. */
static inline int mem_pop_entry(void)
{
    int index = mem_reference ? free_head : free_stack[free_top - 1];
    free_top--;
    free_head = malloc_buf[index].holders;
    return index;
}

static inline void mem_push_entry(int index)
{
    malloc_buf[index].holders = free_head;
    free_head = index;
    free_stack[free_top++] = index;
}

static MEM_COLD int mem_entry_taken(void)
{
    mem_defer_assert("mb->p == ((void *)0)", 0);
    return TOV_MEM_ERR_ARG;
}

static MEM_COLD int mem_set_refused(void)
{
    mem_defer_assert("((unsigned int)(bits) > 1000)", 0);
    return TOV_MEM_ERR_ARG;
}

/* Frames and registers a block and enters its pointer in the set; 0 or
 * 1001.  Called with the lock held. */
static inline int mem_table_add(char *b, int total, const char *file, int line, int moves)
{
    mem_write_frame(b, total, -1);
    if (__builtin_expect(free_top == 0, 0) && mem_table_grow() != 0)
        return TOV_MEM_ERR_ARG;
    if (__builtin_expect(!mem_live_add((uintptr_t)(b + 8)), 0))
        return mem_set_refused();
    int index = mem_reference ? free_head : free_stack[free_top - 1];
    mem_entry *mb = &malloc_buf[index];
    if (__builtin_expect(mb->block != nullptr, 0))
        return mem_entry_taken();
    mem_pop_entry();
    mb->block = b;
    mb->file = file;
    mb->line = (uint16_t)line;
    mb->serial = mem_next_serial();
    mb->holders = 1;
    mb->moves = (uint16_t)moves;
    mem_put32(b + total - 8, index);
    mem_put32(b - MEM_PAD + 4, index);
    /* The entry a later allocation takes is a random one after frees in
     * random order: start fetching it now. */
    if (free_top > 4)
        __builtin_prefetch(&malloc_buf[free_stack[free_top - 4]], 1);
    mem_info.alloc_num++;
    mem_count_bytes(total);
    mem_note_highest(b, total);
    return 0;
}

/* Notes a failed frame check for the leave; returns its status. */
static MEM_COLD int mem_frame_fault(const char *text, int quiet, int status)
{
    mem_defer_assert(text, quiet);
    return status;
}

/*
 * Checks a block: the pointer (1002), its place in the pointer set (an
 * unknown pointer is refused with 1003 before anything near it is read),
 * both sentinels (1002), then the tracking index and its entry (1003).  The
 * table checks are quiet when `quiet_table` is set.  On success stores the
 * entry index.  Called with the lock held.
 */
static inline int mem_check_block(void *user, int quiet_table, int *index)
{
    /* The frame starts 8 bytes before the user pointer: both must be valid,
     * and the user pointer is checked before any arithmetic on it. */
    if (__builtin_expect(!TOV_PTR_OK(user), 0))
        return mem_frame_fault("((unsigned int)(p) > 1000)", 0, TOV_MEM_ERR_BLOCK);
    char *b = (char *)user - 8;
    if (__builtin_expect(!TOV_PTR_OK(b), 0))
        return mem_frame_fault("((unsigned int)(p) > 1000)", 0, TOV_MEM_ERR_BLOCK);
    /* A prefetch hint reads nothing (it neither faults nor yields data):
     * it lets the frame's first line come while the set is asked. */
    __builtin_prefetch((const char *)user - 16);
    if (__builtin_expect(!mem_live_has((uintptr_t)user), 0))
        return mem_frame_fault("cur_malloc_buf->p == p", quiet_table, TOV_MEM_ERR_TABLE);
    int hint = mem_get32(b - MEM_PAD + 4); /* the pad's copy of the tracking index */
    if ((unsigned)hint < (unsigned)mem_info.malloc_buf_num)
        __builtin_prefetch(&malloc_buf[hint], 1);
    if (__builtin_expect(mem_get32(b) != MEM_SENTINEL, 0))
        return mem_frame_fault("(*ssentinel_p) == 0x23242526", 0, TOV_MEM_ERR_BLOCK);
    int total = mem_total(b);
    /* A damaged total cannot locate the end sentinel: count it as damaged
     * rather than reading outside the block. */
    if (__builtin_expect(!mem_total_matches(b, total) || mem_get32(b + total - 4) != MEM_SENTINEL, 0))
        return mem_frame_fault("(*esentinel_p) == 0x23242526", 0, TOV_MEM_ERR_BLOCK);
    int mtable_n = mem_get32(b + total - 8);
    if (__builtin_expect(mtable_n < 0 || mtable_n >= mem_info.malloc_buf_num, 0))
        return mem_frame_fault("((mtable_n) >= 0 && (mtable_n) < (malloc_buf_num))", quiet_table,
                               TOV_MEM_ERR_TABLE);
    if (__builtin_expect(malloc_buf[mtable_n].block != b, 0))
        return mem_frame_fault("cur_malloc_buf->p == p", quiet_table, TOV_MEM_ERR_TABLE);
    *index = mtable_n;
    return 0;
}

/* The block of a released last holder goes to the cache when its class has
 * room, else back to the C library.  Called with the lock held. */
static inline void mem_give_back(char *b, int total)
{
    int c = mem_class(total);
    if (cache_on && c < MEM_CACHE_CLASSES && mem_cache_n[c] < MEM_CACHE_DEPTH) {
        mem_put32(b, 0); /* a second free meets a cleared sentinel */
        mem_cache[c][mem_cache_n[c]++] = b;
        return;
    }
    mem_live_remove((uintptr_t)(b + 8));
    port_heap_free(mem_heap_of_frame(b));
}

/* Releases one holder; at the last one the entry is freed and, when
 * `give_back`, the block given back.  Stores the remaining holders.  0,
 * 1002 or 1003.  Called with the lock held. */
static inline int mem_table_del(void *user, int *remaining, bool give_back)
{
    int index = -1;
    int st = mem_check_block(user, 0, &index);
    if (st != 0)
        return st;
    mem_entry *mb = &malloc_buf[index];
    *remaining = --mb->holders;
    if (mb->holders == 0) {
        char *b = mb->block;
        int total = mem_total(b);
        mb->block = nullptr;
        mem_push_entry(index);
        mem_info.alloc_num--;
        mem_count_bytes(-(long long)total);
        if (give_back)
            mem_give_back(b, total);
    }
    return 0;
}

/* ---- the default manager ---- */

/* The records of a failed allocation: the system call named, the ERROR
 * format when the heap refuses, and the one when registration fails. */
struct mem_fail_texts {
    const char *call;
    const char *heap_fmt;
    const char *register_fmt;
};

static const mem_fail_texts mem_fail_malloc = {
    "malloc", "Failed to allocate %d bytes of memory \nat %s:%d",
    "Failed to allocate %d (%d) bytes of memory \nat %s:%d"};
static const mem_fail_texts mem_fail_calloc = {
    "calloc", "Failed to allocate %d bytes of memory\nat %s:%d",
    "Failed to allocate %d (%d) bytes of memory \nat %s:%d"};
static const mem_fail_texts mem_fail_copy = {
    "malloc", "Failed to allocate %d bytes of memory\nat %s:%d",
    "Failed to allocate %d (%d) bytes of memory\nat %s:%d"};

static MEM_COLD void *mem_too_large(void)
{
    tov__log_assert("total <= 2147483647", __FILE__, __LINE__);
    return nullptr;
}

static MEM_COLD void *mem_heap_refused(long long size, const mem_fail_texts *fail, const char *file, int line)
{
    tov__log_syserr(fail->call, __FILE__, __LINE__);
    tov__log_write("ERROR", fail->heap_fmt, (int)size, mem_file_text(file), line);
    return nullptr;
}

static MEM_COLD void *mem_register_refused(void *h, long long total, long long size, const mem_fail_texts *fail,
                                           const char *file, int line)
{
    tov__log_write("ERROR", fail->register_fmt, (int)total, (int)size, mem_file_text(file), line);
    port_heap_free(h);
    return nullptr;
}

/* A new registered block of `size` user bytes; `zero` clears it. */
static inline void *mem_new_block(long long size, int zero, int moves, const mem_fail_texts *fail,
                                  const char *file, int line)
{
    long long total = mem_frame_total(size);
    if (__builtin_expect(total < 0, 0))
        return mem_too_large();
    if (__builtin_expect(!__atomic_load_n(&heap_chosen, __ATOMIC_RELAXED), 0))
        mem_choose_heap();
    bool locked = mem_lock_enter();
    void *h = nullptr;
    int c = mem_class(total);
    if (cache_on && c < MEM_CACHE_CLASSES && mem_cache_n[c] > 0 && heap_fail_count == 0)
        h = mem_heap_of_frame(mem_cache[c][--mem_cache_n[c]]);
    else
        h = mem_heap_alloc(nullptr, mem_heap_bytes(total));
    if (__builtin_expect(h == nullptr, 0)) {
        mem_lock_leave(locked);
        return mem_heap_refused(size, fail, file, line);
    }
    char *b = mem_frame_of_heap(h);
    if (zero)
        memset(b, 0, (size_t)total);
    int st = mem_table_add(b, (int)total, file, line, moves);
    if (__builtin_expect(st != 0, 0))
        mem_live_remove((uintptr_t)(b + 8)); /* a block from the cache is still there */
    mem_lock_leave(locked);
    if (__builtin_expect(st != 0, 0))
        return mem_register_refused(h, total, size, fail, file, line);
    return b + 8;
}

/* Size checks shared by malloc and realloc for sizes of 0 or less; false
 * when the request is refused. */
static MEM_COLD bool mem_size_odd(int size, const char *zero_fmt, const char *file, int line)
{
    if (size < 0) {
        tov__log_assert("size >= 0", __FILE__, __LINE__);
        return false;
    }
    tov__log_assert_quiet("size > 0", __FILE__, __LINE__);
    tov__log_write("INTERNAL", zero_fmt, mem_file_text(file), line);
    return true;
}

static void *mem_default_malloc(int size, int track, const char *file, int line)
{
    (void)track;
    if (__builtin_expect(size <= 0, 0) && !mem_size_odd(size, "malloc(0) at %s %d\n", file, line))
        return nullptr;
    return mem_new_block(size, 0, 0, &mem_fail_malloc, file, line);
}

static MEM_COLD void *mem_calloc_refused(void)
{
    tov__log_assert("csize >= 0", __FILE__, __LINE__);
    return nullptr;
}

static void *mem_default_calloc(int count, int size, int track, const char *file, int line)
{
    (void)track;
    long long csize = (long long)count * (long long)size;
    if (__builtin_expect(csize < 0 || csize > 0x7fffffffLL, 0))
        return mem_calloc_refused();
    return mem_new_block(csize, 1, 0, &mem_fail_calloc, file, line);
}

static MEM_COLD void mem_free_refused(const char *file, int line)
{
    tov__log_write("MEMORY", TOV_MSG("GENERAL", "tov__mem_free/ error at file %s - line %d\n"),
                   mem_file_text(file), line);
}

static MEM_COLD void mem_free_invalid(const char *file, int line)
{
    tov__log_assert("((unsigned int)(p) > 1000)", __FILE__, __LINE__);
    mem_free_refused(file, line);
}

static void mem_default_free(void *block, int track, const char *file, int line)
{
    (void)track;
    if (__builtin_expect(!TOV_PTR_OK(block), 0)) {
        mem_free_invalid(file, line);
        return;
    }
    int remaining = 0;
    bool locked = mem_lock_enter();
    int st = mem_table_del(block, &remaining, true);
    mem_lock_leave(locked);
    if (__builtin_expect(st != 0, 0))
        mem_free_refused(file, line);
}

/* Resizes a block held by the caller alone, in place when the heap can.
 * The block stays registered under the same entry; on failure it is left
 * exactly as it was. */
static void *mem_resize_sole(char *b, int index, long long size, const char *file, int line)
{
    long long total = mem_frame_total(size);
    if (total < 0)
        return mem_too_large();
    int old_total = mem_total(b);
    bool locked = mem_lock_enter();
    /* The block may move into a region the set has no bitmap for yet: the
     * room for one is made first, so that entering the new place cannot
     * fail once the old one is gone. */
    void *h = mem_live_reserve() ? mem_heap_alloc(mem_heap_of_frame(b), mem_heap_bytes(total)) : nullptr;
    if (h == nullptr) {
        mem_lock_leave(locked);
        tov__log_syserr("realloc", __FILE__, __LINE__);
        tov__log_write("ERROR", "Failed to allocate %d bytes of memory\nat %s:%d", (int)size,
                       mem_file_text(file), line);
        return nullptr;
    }
    char *nb = mem_frame_of_heap(h);
    if (nb != b)
        mem_live_add((uintptr_t)(nb + 8));
    mem_write_frame(nb, (int)total, index);
    mem_entry *mb = &malloc_buf[index];
    mb->block = nb;
    mb->file = file;
    mb->line = (uint16_t)line;
    mb->serial = mem_next_serial();
    if (nb != b) {
        mb->moves++;
        mem_live_remove((uintptr_t)(b + 8));
    }
    mem_count_bytes(total - old_total);
    mem_note_highest(nb, (int)total);
    mem_lock_leave(locked);
    return nb + 8;
}

/* Gives the caller a private copy of a shared block; the caller's hold on
 * the old block is released only when the copy succeeded. */
static void *mem_copy_shared(char *b, long long size, const char *file, int line)
{
    void *copy = mem_new_block(size, 0, 0, &mem_fail_copy, file, line);
    if (copy == nullptr)
        return nullptr;
    long long old_size = mem_total(b) - MEM_FRAME;
    memcpy(copy, b + 8, (size_t)(old_size < size ? old_size : size));
    int remaining;
    bool locked = mem_lock_enter();
    mem_table_del(b + 8, &remaining, true);
    mem_lock_leave(locked);
    return copy;
}

static void *mem_default_realloc(void *block, int size, int track, const char *file, int line)
{
    (void)track;
    if (size <= 0 && !mem_size_odd(size, "realloc(0) at %s %d\n", file, line))
        return nullptr;
    if (block == nullptr)
        return mem_new_block(size, 0, 1, &mem_fail_malloc, file, line);

    int index = -1;
    bool locked = mem_lock_enter();
    int st = mem_check_block(block, 0, &index);
    int holders = st == 0 ? malloc_buf[index].holders : 0;
    mem_lock_leave(locked);
    if (st != 0) {
        tov__log_write("MEMORY",
                       TOV_MSG("GENERAL", "tov__mem_realloc/ error at file %s - line %d\n"),
                       mem_file_text(file), line);
        return nullptr;
    }
    char *b = (char *)block - 8;
    if (holders > 1)
        return mem_copy_shared(b, size, file, line);
    return mem_resize_sole(b, index, size, file, line);
}

static int mem_default_link_add(void *block)
{
    int index = -1;
    bool locked = mem_lock_enter();
    int st = mem_check_block(block, 0, &index);
    if (st == 0)
        malloc_buf[index].holders++;
    mem_lock_leave(locked);
    return st;
}

static int mem_default_link_get(void *block, int *count)
{
    void *user_p = block;
    int *link_count_p = count;
    if (user_p == nullptr) {
        if (TOV_PTR_OK(link_count_p))
            *link_count_p = 0;
        return 0;
    }
    TOV_CHECK_PTR(user_p, TOV_MEM_ERR_ARG);
    TOV_CHECK_PTR(link_count_p, TOV_MEM_ERR_ARG);
    int index = -1;
    bool locked = mem_lock_enter();
    int st = mem_check_block(user_p, 1, &index);
    if (st == 0)
        *link_count_p = malloc_buf[index].holders;
    mem_lock_leave(locked);
    return st;
}

/* ---- entry points ---- */
int tov__mem_set_external_manager(const tov_mem_manager *manager)
{
    TOV_CHECK_PTR(manager, TOV_MEM_ERR_ARG);
    mem_external = *manager;
    mem_current = &mem_external;
    return 0;
}

void *tov__mem_malloc(int size, int track, const char *file, int line)
{
    return mem_current->malloc_fn(size, track, file, line);
}

void *tov__mem_calloc(int count, int size, int track, const char *file, int line)
{
    return mem_current->calloc_fn(count, size, track, file, line);
}

void *tov__mem_realloc(void *block, int size, int track, const char *file, int line)
{
    return mem_current->realloc_fn(block, size, track, file, line);
}

/* A resize in place or by mremap would keep the block's small pages and
 * refuse the hint on the part already there: a large work array moves to a
 * block advised before its first byte is written, the copy included. */
void *tov__mem_realloc_dense(void *block, int keep, int size, int track, const char *file, int line)
{
    if (size < 0 || (size_t)size < PORT_HEAP_DENSE_MIN)
        return tov__mem_realloc(block, size, track, file, line);
    void *moved = tov__mem_malloc(size, track, file, line);
    if (!TOV_PTR_OK(moved))
        return nullptr;
    port_heap_advise_dense(moved, (size_t)size);
    if (TOV_PTR_OK(block)) {
        const int copied = keep < 0 ? 0 : (keep < size ? keep : size);
        memcpy(moved, block, (size_t)copied);
        tov__mem_free(block, track, file, line);
    }
    return moved;
}

void tov__mem_free(void *block, int track, const char *file, int line)
{
    mem_current->free_fn(block, track, file, line);
}

int tov__mem_link_add(void *block)
{
    return mem_current->link_add_fn(block);
}

int tov__mem_link_get(void *block, int *count)
{
    return mem_current->link_get_fn(block, count);
}

/* ---- test hooks ---- */

int tov__mem_test_reset(int reference)
{
    bool locked = mem_lock_enter();
    if (mem_info.alloc_num != 0) {
        mem_lock_leave(locked);
        return -1;
    }
    mem_cache_empty();
    port_heap_free(malloc_buf);
    port_heap_free(free_stack);
    mem_live_release_all();
    malloc_buf = nullptr;
    free_stack = nullptr;
    free_top = 0;
    free_head = -1;
    memset(&mem_info, 0, sizeof mem_info);
    mem_live_bytes = 0;
    __atomic_store_n(&heap_chosen, 0, __ATOMIC_RELAXED);
    heap_fail_count = 0;
    cache_on = false;
    mem_reference = reference != 0;
    mem_current = &mem_default;
    mem_lock_leave(locked);
    return 0;
}

int tov__mem_test_cached(void *block)
{
    for (int c = 0; c < MEM_CACHE_CLASSES; c++)
        for (int i = 0; i < mem_cache_n[c]; i++)
            if (mem_cache[c][i] + 8 == (char *)block)
                return 1;
    return 0;
}

int tov__mem_block_bytes(const void *block)
{
    if (!TOV_PTR_OK(block))
        return -1;
    int bytes = -1;
    bool locked = mem_lock_enter();
    if (mem_current == &mem_default && mem_live_has((uintptr_t)block)) {
        const char *b = (const char *)block - 8;
        int total = mem_total(b);
        if (mem_get32(b) == MEM_SENTINEL && mem_total_matches(b, total))
            bytes = total - MEM_FRAME;
    }
    mem_lock_leave(locked);
    return bytes;
}

/* ---- statistics and reports ---- */
int tov__mem_set_lfh_flag(int flag)
{
    mem_info.lfh = flag;
    return flag;
}

int tov__mem_heap_compact(void)
{
    long long largest = mem_compact();
    return largest > 0x7fffffffLL ? 0x7fffffff : (int)largest;
}

int tov__mem_get_info(tov_mem_info *mem_info_p)
{
    TOV_CHECK_PTR(mem_info_p, TOV_MEM_ERR_ARG);
    bool locked = mem_lock_enter();
    *mem_info_p = mem_info;
    mem_lock_leave(locked);
    return 0;
}

int mem_log_summary(char *buffer)
{
    if (!TOV_PTR_OK(buffer))
        return 0;
    return sprintf(buffer, "%6d Segs - %10u bytes - %10lu highest\n", mem_info.alloc_num,
                   (unsigned)mem_info.alloc_size, (unsigned long)mem_info.highest);
}

void tov__mem_print_info(void)
{
    char line[128];
    mem_log_summary(line);
    fputs(line, stdout);
    fflush(stdout);
}

void tov__mem_print_info2(tov_mem_info *saved)
{
    if (!tov__log_print_debug("tov_mem"))
        return;
    if (!TOV_PTR_OK(saved)) {
        tov__mem_print_info();
        return;
    }
    printf("%d (%d) allocations of %d (%d) bytes\n", mem_info.alloc_num - saved->alloc_num,
           mem_info.alloc_num, mem_info.alloc_size - saved->alloc_size, mem_info.alloc_size);
    fflush(stdout);
}

static int mem_digits(int value)
{
    int digits = 1;
    for (long long limit = 10; value >= limit && digits < 11; limit *= 10)
        digits++;
    return digits;
}

void tov__mem_mark(int flag)
{
    for (int i = 0; i < mem_info.malloc_buf_num; i++) {
        int32_t s = malloc_buf[i].serial;
        if (flag == 0)
            malloc_buf[i].serial = s < 0 ? -s : s;
        else
            malloc_buf[i].serial = s > 0 ? -s : s;
    }
    if (flag == 0)
        return;
    int by_digits[12] = {0};
    for (int i = 0; i < mem_info.malloc_buf_num; i++)
        if (malloc_buf[i].block != nullptr)
            by_digits[mem_digits(mem_total(malloc_buf[i].block))]++;
    for (int d = 1; d <= 11; d++)
        if (by_digits[d] > 0)
            printf("%6d allocations of %d digits\n", by_digits[d], d);
    printf("%d Segs (%d allocations) will not be listed in the next memory report\n",
           mem_info.alloc_num, mem_info.serial);
    fflush(stdout);
}

/* Findings of the consistency check for one frame, as the lines it writes. */
static int mem_validate_frame(int index, char *b, int *start_s, int *end_s, int *tindex)
{
    int findings = 0;
    int total = mem_total(b);
    *start_s = mem_get32(b);
    *end_s = 0;
    *tindex = -1;
    bool total_usable = mem_total_fits((char *)b, total);
    if (*start_s != MEM_SENTINEL) {
        tov__log_write_severity(0, "*VALIDATE-ERR* Start sentinel corrupted\n");
        findings++;
    }
    /* The end sentinel and tracking index are found through the total; a
     * total that cannot locate them counts them as damaged. */
    if (total_usable) {
        *end_s = mem_get32(b + total - 4);
        *tindex = mem_get32(b + total - 8);
    }
    if (!total_usable || *end_s != MEM_SENTINEL) {
        tov__log_write_severity(0, "*VALIDATE-ERR* End sentinel corrupted\n");
        findings++;
    }
    if (!total_usable || *tindex != index) {
        tov__log_write_severity(0, "*VALIDATE-ERR* Index of table in buffer corrupted\n");
        findings++;
    }
    if (total == 0) {
        tov__log_write_severity(0, "*VALIDATE-WARNING* Size zero buffer found\n");
        findings++;
    } else if (total < 0) {
        tov__log_write_severity(0, "*VALIDATE-ERR* Negative buffer size\n");
        findings++;
    } else if (total > MEM_SANE_TOTAL) {
        tov__log_write_severity(0, "*VALIDATE-ERR* Ridiculously large buffer size\n");
        findings++;
    }
    return findings;
}

int tov__mem_validate(void)
{
    int damaged = 0, free_num = 0, used_num = 0;
    long long used_size = 0;
    tov__log_write_severity(0, "\n-------------------------------------\n");
    for (int i = 0; i < mem_info.malloc_buf_num; i++) {
        const mem_entry *mb = &malloc_buf[i];
        if (mb->block == nullptr) {
            free_num++;
            continue;
        }
        used_num++;
        /* An entry whose block is not the one the manager handed out under
         * it (a damaged table) names memory that is not read. */
        if (!mem_live_has((uintptr_t)(mb->block + 8))) {
            tov__log_assert("cur_malloc_buf->p == p", __FILE__, __LINE__);
            damaged++;
            continue;
        }
        int total = mem_total(mb->block);
        used_size += total;
        int start_s, end_s, tindex;
        if (mem_validate_frame(i, mb->block, &start_s, &end_s, &tindex) == 0)
            continue;
        damaged++;
        tov__log_write_severity(0, "\n");
        tov__log_write_severity(0, "*VALIDATE* %s - %d\n", mem_file_text(mb->file), mb->line);
        tov__log_write_severity(0, "*VALIDATE* Start sentinel = %d\n", start_s);
        tov__log_write_severity(0, "*VALIDATE* End sentinel   = %d\n", end_s);
        tov__log_write_severity(0, "*VALIDATE* Table index    = %d, (%d in buffer)\n", i, tindex);
        tov__log_write_severity(0, "*VALIDATE* Buffer size    = %d\n", total);
        tov__log_write_severity(0, "-------------------------------------\n");
    }
    if (damaged > 0)
        tov__log_write_severity(0, "*VALIDATE* %d errors found\n", damaged);
    else
        tov__log_write_severity(0, "*VALIDATE* No errors found\n");
    tov__log_write_severity(0, "*VALIDATE*              free_num   = %d\n", free_num);
    tov__log_write_severity(0, "*VALIDATE*              alloc_num  = %d\n", used_num);
    if (damaged == 0 && used_num != mem_info.alloc_num)
        tov__log_write_severity(0, "*VALIDATE* tov_mem_info.alloc_num  = %d\n", mem_info.alloc_num);
    tov__log_write_severity(0, "*VALIDATE*              alloc_size = %d\n", (int)used_size);
    if (damaged == 0 && used_size != mem_info.alloc_size)
        tov__log_write_severity(0, "*VALIDATE* tov_mem_info.alloc_size = %d\n", mem_info.alloc_size);
    tov__log_write_severity(0, "-------------------------------------\n");
    return damaged;
}

/* Creates a new temporary file "mem-ambrix..." in the library's temporary
 * folder (exclusively, mode 0600) and opens it as a plain stream; *fp stays
 * null when the stream cannot be made.  The status of the name's creation. */
static int mem_open_temp(char *path, FILE **fp)
{
    int fd = -1;
    *fp = nullptr;
    TOV_TRY(tov__fs_temp_create(tov__brenic_get_tmp(), "mem", path, &fd));
    *fp = fdopen(fd, "w");
    if (*fp == nullptr)
        close(fd);
    return 0;
}

static int mem_report_range(const char *path, int lowest, int highest)
{
    char temp_path[TOV_FS_TEMPNAME_BUF];
    FILE *fp;
    if (!TOV_PTR_OK(path) || path[0] == '\0') {
        TOV_TRY(mem_open_temp(temp_path, &fp));
        path = temp_path;
    } else {
        fp = fopen(path, "w");
    }
    if (fp == nullptr) {
        tov__log_assert("fp != ((void *)0)", __FILE__, __LINE__);
        return TOV_MEM_ERR_ARG;
    }
    tov__log_write("MEMORY", TOV_MSG("GENERAL", "Memory file written to: %s"), path);
    for (int i = 0; i < mem_info.malloc_buf_num; i++) {
        const mem_entry *mb = &malloc_buf[i];
        if (mb->block == nullptr || mb->serial < lowest || mb->serial > highest)
            continue;
        fprintf(fp, "%7d Mem %7d: r=%3d s=%6d %s - %d\n", i, mb->serial, mb->moves,
                mem_total(mb->block), mem_file_text(mb->file), mb->line);
    }
    char summary[128];
    mem_log_summary(summary);
    fprintf(fp, "Number of slots in buffer : %d\n", mem_info.malloc_buf_num);
    fputs(summary, fp);
    fclose(fp);
    tov__mem_mark(0);
    return 0;
}

int tov__mem_report(const char *path)
{
    return mem_report_range(path, 0, 2147483647);
}

int tov__mem_log(void)
{
    return mem_report_range(nullptr, 0, 2147483647);
}

/* ---- checked copies ---- */
void *tov__mem_memcpy(void *dest, const void *src, int size)
{
    if (size == 0)
        return nullptr;
    TOV_CHECK(TOV_PTR_OK(dest) && TOV_PTR_OK(src) && size > 0,
              "((unsigned int)(dest) > 1000) && ((unsigned int)(src) > 1000) && (size > 0)",
              nullptr);
    return memcpy(dest, src, (size_t)size);
}

void *tov__mem_memmove(void *dest, const void *src, int size)
{
    if (size == 0)
        return nullptr;
    TOV_CHECK(TOV_PTR_OK(dest) && TOV_PTR_OK(src) && size > 0,
              "((unsigned int)(dest) > 1000) && ((unsigned int)(src) > 1000) && (size > 0)",
              nullptr);
    return memmove(dest, src, (size_t)size);
}

int tov__mem_move(void *dest, const void *src, int n)
{
    if (n == 0)
        return 0;
    TOV_CHECK(TOV_PTR_OK(dest) && TOV_PTR_OK(src) && n > 0,
              "((unsigned int)(s1) > 1000) && ((unsigned int)(s2) > 1000) && n > 0",
              TOV_MEM_ERR_ARG);
    memmove(dest, src, (size_t)n);
    return 0;
}
