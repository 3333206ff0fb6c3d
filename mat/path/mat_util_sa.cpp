/*
 * mat_util_sa.cpp -- the growable shape array of the shape utilities.
 */
#include "mat/path/mat_util.h"
#include "mat/path/mat_util_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Keeps shapes in a growable array whose magic number marks a struct that init has set up. Adding,
// resizing and copying from a struct first run the shared check, so init must come first. Adding
// grows the array through resize. Free zeroes the struct, so a second free returns 0 while the
// other calls refuse it until init runs again.
static int util_sa_check(const mat_util_sa *sa)
{
    TOV_CHECK(TOV_PTR_OK(sa) && sa->magic == MAT_UTIL_SA_MAGIC && sa->n_alloc >= 0 && TOV_PTR_OK(sa->s) &&
                  sa->num >= 0 && sa->num <= sa->n_alloc,
              "sa->magic == 975312468 && sa->n_alloc >= 0 && ((unsigned int)(sa->s) > 1000)", MAT_UTIL_ERR_ARG);
    return 0;
}

int mat_util_sa_init(mat_util_sa *sa, int n_alloc)
{
    TOV_CHECK(TOV_PTR_OK(sa) && n_alloc > 0, "((unsigned int)(sa) > 1000) && n_alloc > 0", MAT_UTIL_ERR_ARG);
    memset(sa, 0, sizeof(*sa));
    sa->s = (shape *)TOV_CALLOC(n_alloc, sizeof(shape));
    TOV_CHECK(sa->s != nullptr, "sa->s != ((void *)0)", MAT_UTIL_ERR_MEM);
    sa->magic = MAT_UTIL_SA_MAGIC;
    sa->n_alloc = n_alloc;
    return 0;
}

int mat_util_sa_resize(mat_util_sa *sa, int n_alloc)
{
    TOV_TRY(util_sa_check(sa));
    TOV_CHECK(n_alloc > 0, "n_alloc > 0", MAT_UTIL_ERR_ARG);
    // The new block goes to a local first, so a failed call returns with the struct unchanged.
    shape *tsa = (shape *)TOV_REALLOC(sa->s, (size_t)n_alloc * sizeof(shape));
    TOV_CHECK(TOV_PTR_OK(tsa), "((unsigned int)(tsa) > 1000)", MAT_UTIL_ERR_ARG);
    if (n_alloc > sa->n_alloc)
        memset(tsa + sa->n_alloc, 0, (size_t)(n_alloc - sa->n_alloc) * sizeof(shape));
    sa->s = tsa;
    sa->n_alloc = n_alloc;
    if (sa->num > n_alloc)
        sa->num = n_alloc;
    return 0;
}

int mat_util_sa_add(int step, mat_util_sa *sa, const shape *s)
{
    TOV_TRY(util_sa_check(sa));
    TOV_CHECK_PTR(s, MAT_UTIL_ERR_ARG);
    // Grows one slot early: with n_alloc 10, the add at num 9 first resizes to 10 + step. s is
    // read after that, so it must not point into this array.
    if (sa->num >= sa->n_alloc - 1) {
        TOV_CHECK(step > 0 && sa->n_alloc <= INT_MAX - step, "step > 0", MAT_UTIL_ERR_ARG);
        TOV_TRY(mat_util_sa_resize(sa, sa->n_alloc + step));
    }
    sa->s[sa->num++] = *s;
    return 0;
}

int mat_util_sa_copy(mat_util_sa *to, const mat_util_sa *from)
{
    TOV_TRY(util_sa_check(from));
    // Init overwrites `to` without freeing an array it may hold. The shapes are copied bitwise, so
    // contours stay shared with `from`.
    TOV_TRY(mat_util_sa_init(to, from->n_alloc));
    memcpy(to->s, from->s, (size_t)from->num * sizeof(shape));
    to->num = from->num;
    return 0;
}

int mat_util_sa_free(mat_util_sa *sa)
{
    TOV_CHECK_PTR(sa, MAT_UTIL_ERR_ARG);
    if (sa->magic == 0 && sa->num == 0 && sa->n_alloc == 0 && sa->s == nullptr)
        return 0;
    TOV_TRY(util_sa_check(sa));
    TOV_FREE(sa->s);
    memset(sa, 0, sizeof(*sa));
    return 0;
}
