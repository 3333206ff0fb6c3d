/*
 * port_heap.cpp -- the process heap on the C library's allocator.
 */
#include "port/port_heap.h"

#include <malloc.h>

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
