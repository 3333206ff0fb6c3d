/*
 * mat_int_work.h -- work outlines of the intersection routines, one set per
 * thread (internal, C++).
 *
 * Declared `static thread_local`: the outlines start empty, grow through
 * the outline builders and are refilled on every call, so a call allocates
 * nothing once they have grown; their pieces go back to the memory service
 * when the thread ends.
 */
#ifndef MAT_INT_WORK_H
#define MAT_INT_WORK_H

#include "mat/shape/mat_trans.h"
#include "tov/tov_mem.h"

struct mat_int_work_outline {
    outline o;

    ~mat_int_work_outline()
    {
        if (o.s != nullptr)
            TOV_FREE(o.s);
    }
};

#endif
