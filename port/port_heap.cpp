/*
 * port_heap.cpp -- the process heap on the C library's allocator.
 */
#include "port/port_heap.h"

#include <malloc.h>
#include <stdint.h>
#include <sys/mman.h>

int port_heap_enable_lfh(char *why, size_t why_size)
{
    (void)why;
    (void)why_size;
    return 0;
}

long long port_heap_compact(void)
{
    malloc_trim(0);
    struct mallinfo2 info = mallinfo2();
    return (long long)info.fordblks;
}

void port_heap_advise_dense(void *block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    /* x86-64's PMD page; elsewhere the hint is merely coarser than asked. */
    const uintptr_t large = (uintptr_t)PORT_HEAP_DENSE_MIN / 2;
    if (bytes < PORT_HEAP_DENSE_MIN)
        return;
    const uintptr_t start = ((uintptr_t)block + large - 1) & ~(large - 1);
    const uintptr_t end = ((uintptr_t)block + bytes) & ~(large - 1);
    /* A refusal (memory not the process's own anonymous pages) only
     * leaves small pages. */
    if (end > start)
        (void)madvise((void *)start, end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
