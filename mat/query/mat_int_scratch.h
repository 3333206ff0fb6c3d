/*
 * mat_int_scratch.h -- a module's work intersection list, one per thread
 * (internal, C++).
 *
 * Declared `static thread_local`; get() constructs the list on first use
 * with the given room (a failure is returned, and the next call tries
 * again) and the list is destroyed when its thread ends.
 */
#ifndef MAT_INT_SCRATCH_H
#define MAT_INT_SCRATCH_H

#include "mat/query/mat_int.h"
#include "tov/tov_assert.h"

struct mat_int_scratch {
    ip list;
    bool built;

    int get(int room, ip **out)
    {
        if (!built) {
            TOV_TRY(mat__int_construct(&list, room));
            built = true;
        }
        *out = &list;
        return 0;
    }

    ~mat_int_scratch()
    {
        if (built)
            mat__int_destruct(&list);
    }
};

/* An intersection list held `static thread_local` by a module that
 * constructs it itself: its arrays go back when its thread ends. */
struct mat_int_thread_list : ip {
    ~mat_int_thread_list()
    {
        if (magic == MAT_INT_MAGIC)
            mat__int_destruct(this);
    }
};

#endif
