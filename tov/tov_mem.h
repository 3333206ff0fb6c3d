/*
 * tov_mem.h -- the memory manager and allocation tracking.
 *
 * Every allocation of the library goes through the six entry points below,
 * each a jump through the current manager table.  The default manager frames
 * each block with the sentinel 0x23242526 at both ends, records it with the
 * caller's file and line, and counts its holders: tov__mem_link_add adds one,
 * tov__mem_free releases one and frees the block with the last.
 *
 * Statuses: 1001 invalid argument or failed registration, 1002 invalid block
 * pointer or damaged sentinel, 1003 tracking index out of range or entry not
 * matching the block, and a pointer the manager did not hand out or has
 * taken back (refused before any memory at it is read).
 *
 * The low-fragmentation heap is, on this platform, a small-block cache of
 * the default manager: freed heap blocks of up to 512 bytes, 64 per 16-byte
 * size class, wait for reuse.  A cached block counts as freed in the
 * statistics and has its start sentinel cleared, so a second free of it is
 * refused with 1002.  It is on unless BRENIC_LFH is set or the lfh flag was
 * set before the first allocation; tov__mem_heap_compact empties it.
 *
 * tov__mem_realloc follows the C contract: on failure null is returned and the
 * old block stays valid and held by the caller.  A block with other holders
 * gets a private copy; the caller's hold on the old block is released only
 * when the copy succeeded.
 */
#ifndef TOV_MEM_H
#define TOV_MEM_H

#include <stdint.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_MEM_ERR_ARG 1001
#define TOV_MEM_ERR_BLOCK 1002
#define TOV_MEM_ERR_TABLE 1003

typedef struct tov_mem_manager {
    void *(*malloc_fn)(int size, int track, const char *file, int line);
    void *(*calloc_fn)(int count, int size, int track, const char *file, int line);
    void *(*realloc_fn)(void *block, int size, int track, const char *file, int line);
    void (*free_fn)(void *block, int track, const char *file, int line);
    int (*link_add_fn)(void *block);
    int (*link_get_fn)(void *block, int *count);
} tov_mem_manager;

/* Statistics of the default manager.  `highest` is an address and is as wide
 * as a pointer. */
typedef struct tov_mem_info {
    int alloc_num;       /* live tracked blocks */
    int alloc_size;      /* their heap sizes, frames included */
    uintptr_t highest;   /* highest end address of any block registered */
    int malloc_buf_num;  /* entries in the tracking table */
    int serial;          /* the next serial number */
    int lfh;             /* flag of tov__mem_set_lfh_flag */
} tov_mem_info;

/* Routes all six entry points through a private copy of `manager` from the
 * next call on.  Call it before the first allocation. Returns 0. */
TOV_API int tov__mem_set_external_manager(const tov_mem_manager *manager);

TOV_API void *tov__mem_malloc(int size, int track, const char *file, int line);
TOV_API void *tov__mem_calloc(int count, int size, int track, const char *file, int line);
TOV_API void *tov__mem_realloc(void *block, int size, int track, const char *file, int line);
TOV_API void tov__mem_free(void *block, int track, const char *file, int line);
TOV_API int tov__mem_link_add(void *block);
TOV_API int tov__mem_link_get(void *block, int *count);

TOV_API int tov__mem_set_lfh_flag(int flag);
/* Returns the size of the largest free area the heap reports after trimming. */
TOV_API int tov__mem_heap_compact(void);
TOV_API int tov__mem_get_info(tov_mem_info *info);
/* Writes "%6d Segs - %10u bytes - %10u highest\n" and returns its length. */
TOV_API int mem_log_summary(char *buffer);
TOV_API void tov__mem_print_info(void);
TOV_API void tov__mem_print_info2(tov_mem_info *saved);
TOV_API void tov__mem_mark(int flag);
/* Consistency check; returns the number of damaged blocks. */
TOV_API int tov__mem_validate(void);
/* Report of unmarked live blocks to `path` (a new temporary file when null or
 * empty); unmarks all blocks.  0 or a status. */
TOV_API int tov__mem_report(const char *path);
TOV_API int tov__mem_log(void);

TOV_API void *tov__mem_memcpy(void *dest, const void *src, int size);
TOV_API void *tov__mem_memmove(void *dest, const void *src, int size);
TOV_API int tov__mem_move(void *dest, const void *src, int n);

/* A byte or element count as the int the manager takes: a count that does
 * not fit becomes -1, which the manager refuses. */
static inline int tov_mem_isize(long long n) { return (n < 0 || n > 0x7fffffffLL) ? -1 : (int)n; }

/* Tracked allocation with the caller's file and line. */
#define TOV_MALLOC(size) tov__mem_malloc(tov_mem_isize(size), 1, __FILE__, __LINE__)
#define TOV_CALLOC(count, size) \
    tov__mem_calloc(tov_mem_isize(count), tov_mem_isize(size), 1, __FILE__, __LINE__)
#define TOV_REALLOC(block, size) tov__mem_realloc((block), tov_mem_isize(size), 1, __FILE__, __LINE__)
#define TOV_FREE(block) tov__mem_free((block), 1, __FILE__, __LINE__)
/* Frees a tracked block when there is one (a null block is refused by
 * tov__mem_free with a record). */
#define TOV_FREE_SOME(block)      \
    do {                          \
        if ((block) != NULL)      \
            TOV_FREE(block);      \
    } while (0)

TOV_END_DECLS

#if defined(__cplusplus) && defined(CORELUMETH_BUILD)
/* tov__mem_realloc for a work array that is about to be filled: a block of
 * 4 MB or more is a new block that the system may back with large pages,
 * with only the first `keep` bytes (at most size, and within the old block)
 * copied from the old one, which is then released; smaller ones are a
 * plain resize.  Same contract as tov__mem_realloc otherwise (null on
 * failure, the old block untouched and still held). */
void *tov__mem_realloc_dense(void *block, int keep, int size, int track, const char *file, int line);
#define TOV_REALLOC_DENSE(block, keep, size) \
    tov__mem_realloc_dense((block), tov_mem_isize(keep), tov_mem_isize(size), 1, __FILE__, __LINE__)
/* Test hook: the next `count` heap requests of the default manager fail
 * (a block the small-block cache would serve counts as one). */
void tov__mem_test_fail_heap(int count);
/* The bytes that a live block of the default manager holds from `block` on
 * (its size rounded up to 4), for callers that must bound reads of a block a
 * host handed back; -1 when a host manager is installed or `block` is not
 * the start of a live block.  Writes no record. */
int tov__mem_block_bytes(const void *block);
/* Test hook: with no tracked block live, returns the default manager to its
 * state before the first allocation (statistics, table, cache, heap choice,
 * the lfh flag and the host manager all cleared) and selects the reference
 * mode (free entries taken by their chain, no small-block cache) when
 * `reference` is non-zero.  0, or -1 when blocks are live. */
int tov__mem_test_reset(int reference);
/* Test hook: whether the user pointer is a block waiting in the small-block
 * cache. */
int tov__mem_test_cached(void *block);
#endif

#endif
