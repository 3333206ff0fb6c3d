/*
 * mat_int.cpp -- the intersection-point list: construction, destruction,
 * the append step and duplicate removal.
 */
#include "mat/query/mat_int.h"

#include <math.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_INT_ERR_ARG

int mat__int_construct(ip *ip, int num_alloc)
{
    TOV_CHECK_PTR(ip, ERR_ARG);
    /* An empty capacity would leave arrays that destruction (which frees
     * only a list with capacity) never releases. */
    TOV_ASSERT(num_alloc > 0, ERR_ARG);

    ip->pt = (point *)TOV_MALLOC((long long)num_alloc * (long long)sizeof(point));
    if (!TOV_PTR_OK(ip->pt)) {
        ip->pt = nullptr;
        tov__log_assert("ip->pt != ((void *)0)", __FILE__, __LINE__);
        return ERR_ARG;
    }
    ip->dpt = (dpt *)TOV_MALLOC((long long)num_alloc * (long long)sizeof(dpt));
    if (!TOV_PTR_OK(ip->dpt)) {
        ip->dpt = nullptr;
        tov__log_assert("ip->dpt != ((void *)0)", __FILE__, __LINE__);
        TOV_FREE(ip->pt);
        ip->pt = nullptr;
        return ERR_ARG;
    }
    ip->num_alloc = num_alloc;
    ip->magic = MAT_INT_MAGIC;
    ip->num = 0;
    return 0;
}

int mat_int_list_refuse(const ip *list, int st_bad, const char *file, int line)
{
    const char *text;
    if (!TOV_PTR_OK(list))
        text = "((unsigned int)(ip) > 1000)";
    else if (list->magic != MAT_INT_MAGIC)
        text = "ip->magic == 161054";
    else if (list->num < 0 || list->num > list->num_alloc)
        text = "ip->num >= 0 && ip->num <= ip->num_alloc";
    else if (list->num_alloc > 0)
        text = "((unsigned int)(ip->pt) > 1000) && ((unsigned int)(ip->dpt) > 1000)";
    else
        text = "ip->num_alloc > 0 || (ip->pt == ((void *)0) && ip->dpt == ((void *)0))";
    tov__log_assert(text, file, line);
    return st_bad;
}

int mat__int_destruct(ip *ip)
{
    TOV_CHECK_PTR(ip, ERR_ARG);
    TOV_ASSERT(ip->magic == 161054, ERR_ARG);

    /* The count is not read: a list with a damaged one can still be taken
     * apart, which is how a holder repairs it. */
    if (ip->num_alloc > 0) {
        TOV_CHECK_PTR(ip->pt, ERR_ARG);
        TOV_FREE(ip->pt);
        if (TOV_PTR_OK(ip->dpt))
            TOV_FREE(ip->dpt);
    }
    /* Null the arrays so that a later append starts new ones instead of
     * growing freed memory. */
    ip->pt = nullptr;
    ip->dpt = nullptr;
    ip->num_alloc = 0;
    ip->num = 0;
    return 0;
}

int mat__int_add_point_fn(ip *list, int x, int y, double dx, double dy, int st_bad, int st_mem, const char *file,
                          int line)
{
    /* A damaged count or array would put the point outside the blocks. */
    if (!mat_int_list_ok(list))
        return mat_int_list_refuse(list, st_bad, file, line);
    if (list->num == list->num_alloc) {
        long long grown = (long long)list->num_alloc + MAT_INT_GROW;
        void *_new_buf = tov__mem_realloc(list->pt, tov_mem_isize(grown * (long long)sizeof(point)), 1, file, line);
        if (!TOV_PTR_OK(_new_buf)) {
            tov__log_assert("((unsigned int)(_new_buf) > 1000)", file, line);
            return st_mem;
        }
        list->pt = (point *)_new_buf;
        _new_buf = tov__mem_realloc(list->dpt, tov_mem_isize(grown * (long long)sizeof(dpt)), 1, file, line);
        if (!TOV_PTR_OK(_new_buf)) {
            /* pt keeps its larger block; num_alloc still describes both */
            tov__log_assert("((unsigned int)(_new_buf) > 1000)", file, line);
            return st_mem;
        }
        list->dpt = (dpt *)_new_buf;
        list->num_alloc = (int)grown;
    }
    list->dpt[list->num].x = dx;
    list->dpt[list->num].y = dy;
    list->pt[list->num].x = x;
    list->pt[list->num].y = y;
    list->num++;
    return 0;
}

int mat_int_ip_unique(ip *ip)
{
    TOV_CHECK_PTR(ip, ERR_ARG);
    TOV_ASSERT(ip->magic == 161054, ERR_ARG);
    if (ip->num <= 0)
        return 0;
    TOV_ASSERT(ip->num <= ip->num_alloc, ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(ip->pt) && TOV_PTR_OK(ip->dpt),
              "((unsigned int)(ip->pt) > 1000) && ((unsigned int)(ip->dpt) > 1000)", ERR_ARG);

    /* A point is dropped when an earlier point has the same integer
     * coordinates; kept points close up in their order.  Integer values
     * within 1e-6 of each other are equal, so comparing against the kept
     * points only is the same as comparing against every earlier one. */
    int kept = 0;
    for (int j = 0; j < ip->num; j++) {
        int dup = 0;
        for (int i = 0; i < kept && !dup; i++)
            dup = fabs((double)ip->pt[j].x - (double)ip->pt[i].x) <= 1e-6 &&
                  fabs((double)ip->pt[j].y - (double)ip->pt[i].y) <= 1e-6;
        if (dup)
            continue;
        if (kept != j) {
            ip->pt[kept] = ip->pt[j];
            ip->dpt[kept] = ip->dpt[j];
        }
        kept++;
    }
    ip->num = kept;
    return 0;
}
