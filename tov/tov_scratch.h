/*
 * tov_scratch.h -- per-thread work arrays of a module (internal, C++).
 *
 * Module scratch state (work arrays and lists, one-entry caches) is kept per
 * thread, so that independent work can run on several threads at once.  A
 * work array that grows through the memory service is held in a
 * tov_scratch_block declared `static thread_local`: `p` is null until the
 * first growth, `cap` counts the elements held, and the block (taken with
 * tracking 0) goes back to the memory service when its thread ends.
 */
#ifndef TOV_SCRATCH_H
#define TOV_SCRATCH_H

#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

template <typename T> struct tov_scratch_block {
    T *p;
    int cap;
    ~tov_scratch_block()
    {
        if (p != nullptr)
            tov__mem_free(p, 0, __FILE__, __LINE__);
    }
};

/* An index list held `static thread_local` by a module that constructs it
 * itself: its array goes back when its thread ends. */
struct tov_scratch_ind_list : ind_list {
    ~tov_scratch_ind_list()
    {
        if (magic == TOV_SORT_IND_LIST_MAGIC)
            tov__sort_ind_list_destruct(this);
    }
};

#endif
