/*
 * mat_pline_edit.cpp -- editing plines: sets, copies, reversal, joining two
 * plines, an edge in front, cutting at a point.
 */
#include "mat/path/mat_pline.h"

#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/path/mat_pline_int.h"
#include "tov/tov_mem.h"

/* Spare edge slots above which a pline entering a set is shrunk. */
#define PL_SPARE_SLOTS 100

/* Shrinks an array to `count` elements; a refused shrink keeps it as it
 * is, which is still sound. */
static void pl_shrink(void **arr, int *cap, int count, int size)
{
    if (count == 0) {
        TOV_FREE(*arr);
        *arr = NULL;
        *cap = 0;
        return;
    }
    void *p = TOV_REALLOC(*arr, (long long)count * size);
    if (p != NULL) {
        *arr = p;
        *cap = count;
    }
}

int mat_pline_set_add(pline *pline, plines *plines)
{
    PL_CHECK_PLINE(pline, "((unsigned int)(pline) > 1000)");
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    if (plines->num + 1 >= plines->n_alloc) {
        long long g = 2LL * plines->n_alloc;
        g = g < 1000 ? 1000 : g > 1000000 ? 1000000 : g;
        const long long want = plines->n_alloc + g;
        void *_new_buf = want > INT_MAX ? NULL : TOV_REALLOC(plines->pline, want * (long long)sizeof(struct pline));
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", MAT_PLINE_ERR_MEM);
        plines->pline = (struct pline *)_new_buf;
        plines->n_alloc = (int)want;
    }
    if (pline->n_alloc - pline->num > PL_SPARE_SLOTS) {
        pl_shrink((void **)&pline->edge, &pline->n_alloc, pline->num, (int)sizeof(mat_cont_struc));
        if (pline->id_alloc > pline->num) {
            pl_shrink((void **)&pline->ids, &pline->id_alloc, pline->num, (int)sizeof(int));
            if (pline->id_num > pline->id_alloc)
                pline->id_num = pline->id_alloc;
        }
    }
    plines->pline[plines->num++] = *pline;
    return 0;
}

int mat_pline_set_compact(plines *plines)
{
    PL_CHECK_SET(plines, "((unsigned int)(plines) > 1000)");
    int kept = 0;
    for (int i = 0; i < plines->num; i++)
        if (plines->pline[i].num > 0)
            plines->pline[kept++] = plines->pline[i];
    for (int i = kept; i < plines->num; i++)
        memset(&plines->pline[i], 0, sizeof plines->pline[i]);
    plines->num = kept;
    return 0;
}
