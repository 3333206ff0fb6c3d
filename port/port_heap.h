/*
 * port_heap.h -- the process heap as the memory manager sees it.
 *
 * The manager was designed around a heap with a low-fragmentation mode and
 * a compaction call; on this platform the heap is the C library's
 * allocator, whose small blocks already come from size-class bins.  The
 * low-fragmentation mode is the memory manager's own small-block cache.
 */
#ifndef PORT_HEAP_H
#define PORT_HEAP_H

#include <stddef.h>
#include <stdlib.h>

/* Allocates, or resizes when `old` is not null (the contents move with the
 * block; on failure `old` is untouched).  Null on failure. */
static inline void *port_heap_alloc(void *old, size_t bytes)
{
    return old != NULL ? realloc(old, bytes) : malloc(bytes);
}

static inline void port_heap_free(void *block)
{
    free(block);
}

/* Switches the heap to its low-fragmentation mode.  Returns 0, or fills
 * `why` with the reason it could not.  Nothing is needed of the C library
 * for it, so this always succeeds. */
int port_heap_enable_lfh(char *why, size_t why_size);
/* Returns unused memory to the system; gives the largest free area the
 * allocator reports (0 when it reports none). */
long long port_heap_compact(void);

/* The smallest block port_heap_advise_dense acts on: two large pages, so
 * that an aligned one always lies inside. */
#define PORT_HEAP_DENSE_MIN ((size_t)4 << 20)

/* Hints that the `bytes` at `block` (any heap block, whoever allocated it)
 * are about to be written densely: where the system offers large pages,
 * the block's aligned interior is backed by them, so that first writes
 * take one fault per large page instead of one per small page.  Contents
 * and ownership do not change; pages already written keep their size, and
 * blocks under PORT_HEAP_DENSE_MIN and systems without the hint are left
 * alone. */
void port_heap_advise_dense(void *block, size_t bytes);

#endif
