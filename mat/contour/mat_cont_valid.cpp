/*
 * mat_cont_valid.cpp -- the violation list of the contour validation.
 */
#include "mat/contour/mat_cont_valid.h"

#include <string.h>

#include "mat/contour/mat_cont.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* Makes room for one more item. */
static int grow_list(mat_cont_violation_list *list)
{
    if (list->num + 1 < list->n_alloc)
        return 0;
    long long step = 2LL * list->n_alloc;
    if (step < 1)
        step = 1;
    if (step > 1000000)
        step = 1000000;
    long long n_alloc = list->n_alloc + step;
    void *_new_buf = TOV_REALLOC(list->item, n_alloc * (long long)sizeof(mat_cont_violation));
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", TOV_MEM_ERR_ARG);
    list->item = (mat_cont_violation *)_new_buf;
    list->n_alloc = (int)n_alloc;
    return 0;
}

int mat__cont_push_violation(mat_cont_violation_list *list, int kind, const point *p)
{
    TOV_CHECK_PTR(list, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(p, MAT_CONT_ERR_ARG);
    TOV_TRY(grow_list(list));
    mat_cont_violation *v = &list->item[list->num];
    memset(v, 0, sizeof(*v));
    v->type = kind;
    v->mark.type = MAT_SHAPE_POINT;
    v->mark.s.point = *p;
    list->num++;
    return 0;
}
