/* A host's memory manager, installed before the first allocation. */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "tov/tov_mem.h"

namespace {

// Slot i counts calls of the i-th member in the order the host table is filled: 0 malloc, 1
// calloc, 2 realloc, 3 free, 4 link_add, 5 link_get.
int calls[6];
bool fail_realloc = false;

void *host_malloc(int size, int, const char *, int) { calls[0]++; return malloc((size_t)size); }
void *host_calloc(int n, int size, int, const char *, int) { calls[1]++; return calloc((size_t)n, (size_t)size); }
void *host_realloc(void *p, int size, int, const char *, int)
{
    // Counted before the outcome is chosen, so a forced failure counts too. Returning null without
    // calling realloc leaves p allocated, as the C library does when it fails.
    calls[2]++;
    return fail_realloc ? nullptr : realloc(p, (size_t)size);
}
void host_free(void *p, int, const char *, int) { calls[3]++; free(p); }
int host_link_add(void *) { calls[4]++; return 0; }
int host_link_get(void *, int *count) { calls[5]++; *count = 1; return 0; }

TEST(MemExternal, AllSixEntryPointsReachTheHostManager)
{
    const tov_mem_manager host = {host_malloc, host_calloc, host_realloc,
                                  host_free,   host_link_add, host_link_get};
    EXPECT_EQ(tov__mem_set_external_manager(&host), 0);

    char *p = (char *)TOV_MALLOC(16);
    char *q = (char *)TOV_CALLOC(4, 4);
    strcpy(p, "host block");
    p = (char *)TOV_REALLOC(p, 32);
    EXPECT_STREQ(p, "host block");
    EXPECT_EQ(tov__mem_link_add(p), 0);
    int count = 0;
    EXPECT_EQ(tov__mem_link_get(p, &count), 0);
    EXPECT_EQ(count, 1);

    fail_realloc = true;
    EXPECT_EQ(TOV_REALLOC(p, 1 << 20), nullptr);
    EXPECT_STREQ(p, "host block"); /* the old block is still the caller's */

    TOV_FREE(p);
    TOV_FREE(q);
    for (int i = 0; i < 6; i++)
        EXPECT_GE(calls[i], 1) << "slot " << i;
    // One resize to 32 bytes succeeds and one to 1 << 20 fails; exactly two calls means that a
    // failed resize is not tried again.
    EXPECT_EQ(calls[2], 2);
}

} // namespace
