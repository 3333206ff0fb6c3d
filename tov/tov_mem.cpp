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
 * total, so that a damaged total is recognised before it is followed.  The tracking table is an
 * array of entries with a free list threaded through it; registering and
 * releasing are constant time.
 */
#include "tov/tov_mem.h"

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

enum {
    MEM_SENTINEL = 0x23242526,
    MEM_FRAME = 16,           /* sentinels, total and tracking index */
    MEM_PAD = 8,              /* heap bytes before the frame, for alignment */
    MEM_TABLE_STEP = 100000,  /* tracking-table growth in entries */
    MEM_SANE_TOTAL = 10000000 /* above this a total is "ridiculously large" */
};

struct mem_entry {
    char *block;      /* frame start; null for a free entry */
    const char *file; /* caller's source file (not copied) */
    uint16_t line;
    int32_t holders;  /* used: holders; free: index of the next free entry */
    int32_t serial;   /* negative while marked */
    uint16_t moves;
};

/* ---- state ---- */
static mem_entry *malloc_buf = nullptr;
static int free_head = -1;
static tov_mem_info mem_info;
static int heap_chosen = 0;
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
static inline int mem_index(const char *b) { return mem_get32(b + mem_total(b) - 8); }

static void mem_write_frame(char *b, int total, int index)
{
    mem_put32(b - MEM_PAD, total);
    mem_put32(b, MEM_SENTINEL);
    mem_put32(b + 4, total);
    mem_put32(b + total - 8, index);
    mem_put32(b + total - 4, MEM_SENTINEL);
}

/* Frame size for a user size, or -1 when it would not fit in an int. */
static long long mem_frame_total(long long size)
{
    long long total = ((size + 3) & ~3LL) + MEM_FRAME;
    return total > 0x7fffffffLL - MEM_PAD ? -1 : total;
}

static const char *mem_file_text(const char *file)
{
    return TOV_PTR_OK(file) ? file : "";
}

/*
 * The critical section.  While the process has a single thread nothing can
 * contend for it, so it is skipped: that keeps a tracked malloc/free pair
 * free of atomic instructions.  Each leave is told whether its own enter
 * took the lock, so a thread started meanwhile cannot unbalance it.
 */
static inline bool mem_lock_enter(void)
{
    if (__libc_single_threaded)
        return false;
    pthread_mutex_lock(&mem_lock);
    return true;
}

static inline void mem_lock_leave(bool taken)
{
    if (taken)
        pthread_mutex_unlock(&mem_lock);
}

/* ---- heap ---- */
static void mem_choose_heap(void)
{
    if (heap_chosen)
        return;
    heap_chosen = 1;
    if (tov__unix_getenv("BRENIC_LFH") != nullptr || mem_info.lfh != 0)
        return;
    char why[200] = "";
    int st = port_heap_enable_lfh(why, sizeof why);
    if (tov__log_print_debug("tov_mem")) {
        if (st == 0)
            tov__log_write_severity(0, "Low fragmentation heap is enabled");
        else
            tov__log_write_severity(0, "Low fragmentation heap is disabled: %s", why);
    }
}

/* The retry of a failed heap request, after compacting the heap. */
static __attribute__((noinline)) void *mem_heap_retry(void *old, long long bytes)
{
    void *p = nullptr;

    long long largest = port_heap_compact();
    if (largest > 0)
        tov__log_write("NONE", "Compacted heap, size required: %d. max size = %d\n", (int)bytes,
                       largest > 0x7fffffffLL ? 0x7fffffff : (int)largest);
    else
        tov__log_write("INTERNAL", "Compacted heap failed, size required: %d\n", (int)bytes);

    if (heap_fail_count > 0)
        heap_fail_count--;
    else
        p = port_heap_alloc(old, (size_t)bytes);
    if (p != nullptr)
        tov__log_write("NONE", "Allocation of size %d succeeded\n", (int)bytes);
    else
        tov__log_write("INTERNAL", "Allocation of size %d failed\n", (int)bytes);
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

static inline char *mem_frame_of_heap(void *h) { return (char *)h + MEM_PAD; }
static inline void *mem_heap_of_frame(char *b) { return b - MEM_PAD; }

void tov__mem_test_fail_heap(int count)
{
    heap_fail_count = count;
}

/* ---- tracking table ---- */
static int mem_table_grow(void)
{
    long long new_num = (long long)mem_info.malloc_buf_num + MEM_TABLE_STEP;
    mem_entry *tmb = nullptr;
    if (new_num <= 0x7fffffffLL)
        tmb = (mem_entry *)mem_heap_alloc(malloc_buf, new_num * (long long)sizeof(mem_entry));
    if (!TOV_PTR_OK(tmb)) {
        tov__log_assert("((unsigned int)(tmb) > 1000)", __FILE__, __LINE__);
        return TOV_MEM_ERR_ARG;
    }
    int old_num = mem_info.malloc_buf_num;
    memset(tmb + old_num, 0, (size_t)MEM_TABLE_STEP * sizeof(mem_entry));
    for (int i = old_num; i < (int)new_num; i++)
        tmb[i].holders = i + 1 < (int)new_num ? i + 1 : -1;
    malloc_buf = tmb;
    free_head = old_num;
    mem_info.malloc_buf_num = (int)new_num;
    return 0;
}

/* The next serial number.  It wraps to 1 rather than overflowing, so serials
 * stay non-negative and marking can keep using the sign. */
static int mem_next_serial(void)
{
    int serial = mem_info.serial;
    mem_info.serial = serial == 0x7fffffff ? 1 : serial + 1;
    return serial;
}

/* Live heap bytes are counted in 64 bits; the int statistic saturates. */
static long long mem_live_bytes = 0;

static void mem_count_bytes(long long delta)
{
    mem_live_bytes += delta;
    mem_info.alloc_size = mem_live_bytes > 0x7fffffffLL ? 0x7fffffff : (int)mem_live_bytes;
}

static void mem_note_highest(const char *b, int total)
{
    uintptr_t end = (uintptr_t)(b + total);
    if (end > mem_info.highest)
        mem_info.highest = end;
}

/* Frames and registers a block; 0 or 1001. */
static int mem_table_add(char *b, int total, const char *file, int line, int moves)
{
    mem_write_frame(b, total, -1);
    bool locked = mem_lock_enter();
    if (free_head < 0 && mem_table_grow() != 0) {
        mem_lock_leave(locked);
        return TOV_MEM_ERR_ARG;
    }
    mem_entry *mb = &malloc_buf[free_head];
    if (mb->block != nullptr) {
        mem_lock_leave(locked);
        tov__log_assert("mb->p == ((void *)0)", __FILE__, __LINE__);
        return TOV_MEM_ERR_ARG;
    }
    int index = free_head;
    free_head = mb->holders;
    mb->block = b;
    mb->file = file;
    mb->line = (uint16_t)line;
    mb->serial = mem_next_serial();
    mb->holders = 1;
    mb->moves = (uint16_t)moves;
    mem_put32(b + total - 8, index);
    mem_info.alloc_num++;
    mem_count_bytes(total);
    mem_note_highest(b, total);
    mem_lock_leave(locked);
    return 0;
}

/* Reports a failed frame check; returns its status. */
static __attribute__((noinline)) int mem_frame_fault(const char *text, int quiet, int status)
{
    quiet ? tov__log_assert_quiet(text, __FILE__, __LINE__) : tov__log_assert(text, __FILE__, __LINE__);
    return status;
}

/*
 * Checks a frame: pointer, both sentinels (1002), then the tracking index and
 * its entry (1003).  The table checks are quiet when `quiet_table` is set.
 * On success stores the entry index.
 */
static inline int mem_check_frame(void *user, int quiet_table, int *index)
{
    /* The frame starts 8 bytes before the user pointer: both must be valid. */
    if (__builtin_expect(!TOV_PTR_OK(user) || (uintptr_t)user - 8 <= 1000, 0))
        return mem_frame_fault("((unsigned int)(p) > 1000)", 0, TOV_MEM_ERR_BLOCK);
    char *b = (char *)user - 8;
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

/* Releases one holder; at the last one the entry is freed.  Stores the
 * remaining holders.  0, 1002 or 1003. */
static int mem_table_del(void *user, int *remaining)
{
    int index = -1;
    char *b = (char *)user - 8;
    bool locked = mem_lock_enter();
    int st = mem_check_frame(user, 0, &index);
    if (st != 0) {
        mem_lock_leave(locked);
        return st;
    }
    mem_entry *mb = &malloc_buf[index];
    *remaining = --mb->holders;
    if (mb->holders == 0) {
        mb->block = nullptr;
        mb->holders = free_head;
        free_head = index;
        mem_info.alloc_num--;
        mem_count_bytes(-(long long)mem_total(b));
    }
    mem_lock_leave(locked);
    return 0;
}

/* ---- the default manager ---- */

/* Size checks shared by malloc and realloc; false when the request is
 * refused. */
static bool mem_size_ok(int size, const char *zero_fmt, const char *file, int line)
{
    if (size < 0) {
        tov__log_assert("size >= 0", __FILE__, __LINE__);
        return false;
    }
    if (size == 0) {
        tov__log_assert_quiet("size > 0", __FILE__, __LINE__);
        tov__log_write("INTERNAL", zero_fmt, mem_file_text(file), line);
    }
    return true;
}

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

/* A new registered block of `size` user bytes; `zero` clears it. */
static void *mem_new_block(long long size, int zero, int moves, const mem_fail_texts *fail,
                           const char *file, int line)
{
    long long total = mem_frame_total(size);
    if (total < 0) {
        tov__log_assert("total <= 2147483647", __FILE__, __LINE__);
        return nullptr;
    }
    mem_choose_heap();
    void *h = mem_heap_alloc(nullptr, total + MEM_PAD);
    if (h == nullptr) {
        tov__log_syserr(fail->call, __FILE__, __LINE__);
        tov__log_write("ERROR", fail->heap_fmt, (int)size, mem_file_text(file), line);
        return nullptr;
    }
    char *b = mem_frame_of_heap(h);
    if (zero)
        memset(b, 0, (size_t)total);
    if (mem_table_add(b, (int)total, file, line, moves) != 0) {
        tov__log_write("ERROR", fail->register_fmt, (int)total, (int)size, mem_file_text(file),
                       line);
        port_heap_free(h);
        return nullptr;
    }
    return b + 8;
}

static void *mem_default_malloc(int size, int track, const char *file, int line)
{
    (void)track;
    if (!mem_size_ok(size, "malloc(0) at %s %d\n", file, line))
        return nullptr;
    return mem_new_block(size, 0, 0, &mem_fail_malloc, file, line);
}

static void *mem_default_calloc(int count, int size, int track, const char *file, int line)
{
    (void)track;
    long long csize = (long long)count * (long long)size;
    if (csize < 0 || csize > 0x7fffffffLL) {
        tov__log_assert("csize >= 0", __FILE__, __LINE__);
        return nullptr;
    }
    return mem_new_block(csize, 1, 0, &mem_fail_calloc, file, line);
}

static void mem_default_free(void *block, int track, const char *file, int line)
{
    (void)track;
    if (!TOV_PTR_OK(block)) {
        tov__log_assert("((unsigned int)(p) > 1000)", __FILE__, __LINE__);
        tov__log_write("MEMORY", TOV_MSG("GENERAL", "tov__mem_free/ error at file %s - line %d\n"),
                       mem_file_text(file), line);
        return;
    }
    char *b = (char *)block - 8;
    int remaining = 0;
    if (mem_table_del(block, &remaining) != 0) {
        tov__log_write("MEMORY", TOV_MSG("GENERAL", "tov__mem_free/ error at file %s - line %d\n"),
                       mem_file_text(file), line);
        return;
    }
    if (remaining == 0)
        port_heap_free(mem_heap_of_frame(b));
}

/* Resizes a block held by the caller alone, in place when the heap can.
 * The block stays registered under the same entry; on failure it is left
 * exactly as it was. */
static void *mem_resize_sole(char *b, int index, long long size, const char *file, int line)
{
    long long total = mem_frame_total(size);
    if (total < 0) {
        tov__log_assert("total <= 2147483647", __FILE__, __LINE__);
        return nullptr;
    }
    int old_total = mem_total(b);
    bool locked = mem_lock_enter();
    void *h = mem_heap_alloc(mem_heap_of_frame(b), total + MEM_PAD);
    if (h == nullptr) {
        mem_lock_leave(locked);
        tov__log_syserr("realloc", __FILE__, __LINE__);
        tov__log_write("ERROR", "Failed to allocate %d bytes of memory\nat %s:%d", (int)size,
                       mem_file_text(file), line);
        return nullptr;
    }
    char *nb = mem_frame_of_heap(h);
    mem_write_frame(nb, (int)total, index);
    mem_entry *mb = &malloc_buf[index];
    mb->block = nb;
    mb->file = file;
    mb->line = (uint16_t)line;
    mb->serial = mem_next_serial();
    if (nb != b)
        mb->moves++;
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
    mem_table_del(b + 8, &remaining);
    return copy;
}

static void *mem_default_realloc(void *block, int size, int track, const char *file, int line)
{
    (void)track;
    if (!mem_size_ok(size, "realloc(0) at %s %d\n", file, line))
        return nullptr;
    if (block == nullptr)
        return mem_new_block(size, 0, 1, &mem_fail_malloc, file, line);

    char *b = (char *)block - 8;
    int index = -1;
    bool locked = mem_lock_enter();
    int st = mem_check_frame(block, 0, &index);
    int holders = st == 0 ? malloc_buf[index].holders : 0;
    mem_lock_leave(locked);
    if (st != 0) {
        tov__log_write("MEMORY",
                       TOV_MSG("GENERAL", "tov__mem_realloc/ error at file %s - line %d\n"),
                       mem_file_text(file), line);
        return nullptr;
    }
    if (holders > 1)
        return mem_copy_shared(b, size, file, line);
    return mem_resize_sole(b, index, size, file, line);
}

static int mem_default_link_add(void *block)
{
    int index = -1;
    int st = mem_check_frame(block, 0, &index);
    if (st != 0)
        return st;
    malloc_buf[index].holders++;
    return 0;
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
    int st = mem_check_frame(user_p, 1, &index);
    if (st != 0)
        return st;
    *link_count_p = malloc_buf[index].holders;
    return 0;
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

/* ---- statistics and reports ---- */
int tov__mem_set_lfh_flag(int flag)
{
    mem_info.lfh = flag;
    return flag;
}

int tov__mem_heap_compact(void)
{
    long long largest = port_heap_compact();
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
