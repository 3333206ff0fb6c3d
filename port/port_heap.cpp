/*
 * port_heap.cpp -- the process heap on the C library's allocator.
 */
#include "port/port_heap.h"

#include <malloc.h>
#include <stdlib.h>

void *port_heap_alloc(void *old, size_t bytes)
{
    return old != nullptr ? realloc(old, bytes) : malloc(bytes);
}

void port_heap_free(void *block)
{
    free(block);
}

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
