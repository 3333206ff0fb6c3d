/*
 * mat_vec_sa.cpp -- growable edge arrays and loop sets of the offset engine.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_vec_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

int mat_vec_sa_init(sa *sa, int n_alloc)
{
    TOV_CHECK_PTR(sa, MAT_VEC_ERR_ARG);
    TOV_ASSERT(n_alloc>0, MAT_VEC_ERR_ARG);
    mat_cont_struc *s = (mat_cont_struc *)TOV_CALLOC(n_alloc, sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(s), "((unsigned int)(sa->s) > 1000)", MAT_VEC_ERR_ARG);
    sa->s = s;
    sa->magic = SA_MAGIC;
    sa->num = 0;
    sa->n_alloc = n_alloc;
    return 0;
}

int mat_vec_sa_realloc(sa *sa, int n_alloc)
{
    TOV_CHECK(MAT_VEC_SA_OK(sa), MAT_VEC_SA_TEXT("sa"), MAT_VEC_ERR_ARG);
    TOV_ASSERT(n_alloc>0, MAT_VEC_ERR_ARG);
    void *p = TOV_REALLOC(sa->s, (size_t)n_alloc * sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(p), "((unsigned int)(p) > 1000)", MAT_VEC_ERR_ARG);
    /* The added records are left as they come: records past num are never
     * read before an append writes them, and clearing a long array would
     * touch each of its pages once more. */
    sa->s = (mat_cont_struc *)p;
    sa->n_alloc = n_alloc;
    if (sa->num > n_alloc)
        sa->num = n_alloc;
    return 0;
}

int mat_vec_sa_append(const mat_cont_struc *edge, sa *sa, int step)
{
    TOV_CHECK_PTR(edge, MAT_VEC_ERR_ARG);
    TOV_CHECK(MAT_VEC_SA_OK(sa), MAT_VEC_SA_TEXT("sa"), MAT_VEC_ERR_ARG);
    if (sa->num >= sa->n_alloc - 1) {
        TOV_ASSERT(step > 0, MAT_VEC_ERR_ARG);
        TOV_TRY(mat_vec_sa_realloc(sa, sa->n_alloc + step));
    }
    if (mat_vec_edge_size(edge) >= 10) {
        sa->s[sa->num++] = *edge;
        return 0;
    }
    /* A tiny edge only carries the line on to its end. */
    if (sa->num > 0) {
        mat_cont_struc *last = &sa->s[sa->num - 1];
        mat_cont_struc moved;
        TOV_TRY(mat_vec_edge_set_end(last, &edge->e.seg.pe, 0, &moved));
        /* An arc refitted to the new end can swing its centre (a small
         * arc, an end off its circle): past 3 units the arc leaves the
         * circle it was offset onto, so the edge stays a record of its own,
         * as its chord: a tiny arc's centre can lie on its own end, which
         * the boolean engine of the clean-up refuses. */
        if (!mat_vec_literal_rules_on() && (edge->e.seg.ps.x != edge->e.seg.pe.x || edge->e.seg.ps.y != edge->e.seg.pe.y) &&
            mat_vec_centre_swung(last, &moved)) {
            mat_cont_struc *kept = &sa->s[sa->num++];
            *kept = *edge;
            if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE) {
                const point ps = edge->e.curve.ps, pe = edge->e.curve.pe;
                MAT_REC_SET_TYPE(kept, MAT_CONT_TYPE_SEG);
                kept->e.seg.ps = ps;
                kept->e.seg.pe = pe;
            }
            return 0;
        }
        *last = moved;
    }
    return 0;
}

bool mat_vec_merge_swings(const mat_cont_struc *last, const mat_cont_struc *edge)
{
    if (MAT_REC_TYPE(last) != MAT_CONT_TYPE_SEG || MAT_REC_TYPE(edge) != MAT_CONT_TYPE_SEG)
        return false;
    const mat_seg &s = last->e.seg, &e = edge->e.seg;
    if (s.pe.x != e.ps.x || s.pe.y != e.ps.y)
        return false;
    const double lx = (double)s.pe.x - s.ps.x, ly = (double)s.pe.y - s.ps.y, len = hypot(lx, ly);
    const double px = (double)e.pe.x - s.ps.x, py = (double)e.pe.y - s.ps.y;
    return len > 0 && fabs(lx * py - ly * px) > len;
}

int mat_vec_sa_delete(sa *sa, int first, int last)
{
    TOV_CHECK(MAT_VEC_SA_OK(sa), MAT_VEC_SA_TEXT("sa"), MAT_VEC_ERR_ARG);
    TOV_ASSERT(first >= 0 && first < sa->num, MAT_VEC_ERR_ARG);
    TOV_ASSERT(last >= 0 && last < sa->num, MAT_VEC_ERR_ARG);
    if (last < first)
        return 0;
    memmove(sa->s + first, sa->s + last + 1, (size_t)(sa->num - last - 1) * sizeof(mat_cont_struc));
    sa->num -= last - first + 1;
    return 0;
}

int mat_vec_sa_cut(sa *sa, int first, int last, struct sa *cut_p)
{
    TOV_CHECK(MAT_VEC_SA_OK(sa), MAT_VEC_SA_TEXT("sa"), MAT_VEC_ERR_ARG);
    TOV_CHECK(MAT_VEC_SA_OK(cut_p), MAT_VEC_SA_TEXT("cut_p"), MAT_VEC_ERR_ARG);
    TOV_ASSERT(first >= 0 && first < sa->num, MAT_VEC_ERR_ARG);
    TOV_ASSERT(last >= 0 && last < sa->num, MAT_VEC_ERR_ARG);
    cut_p->num = 0;
    /* Room for the records and one more edge at once: growing by a fixed
     * step would copy a long cut once per step. */
    const int need = last - first + 3;
    if (cut_p->n_alloc < need)
        TOV_TRY(mat_vec_sa_realloc(cut_p, need + need / 2));
    /* With that room no append grows the array, so a record of full size
     * is the plain copy an append would make; a tiny one still merges,
     * unless the line kept it apart from the segment or arc before it. */
    for (int i = first; i <= last; i++) {
        if (mat_vec_edge_size(&sa->s[i]) >= 10 ||
            (!mat_vec_literal_rules_on() && cut_p->num > 0 &&
             mat_vec_merge_bends(&cut_p->s[cut_p->num - 1], &sa->s[i])))
            cut_p->s[cut_p->num++] = sa->s[i];
        else
            TOV_TRY(mat_vec_sa_append(&sa->s[i], cut_p, 100));
    }
    TOV_TRY(mat_vec_sa_delete(sa, first, last));
    return 0;
}

int mat_vec_sa_copy(sa *dest, const sa *src)
{
    TOV_CHECK_PTR(dest, MAT_VEC_ERR_ARG);
    TOV_CHECK(MAT_VEC_SA_OK(src), MAT_VEC_SA_TEXT("src"), MAT_VEC_ERR_ARG);
    mat_cont_struc *s = (mat_cont_struc *)TOV_MALLOC((size_t)src->n_alloc * sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(s), "((unsigned int)(p) > 1000)", MAT_VEC_ERR_ARG);
    memcpy(s, src->s, (size_t)src->n_alloc * sizeof(mat_cont_struc));
    dest->magic = src->magic;
    dest->num = src->num;
    dest->n_alloc = src->n_alloc;
    dest->s = s;
    return 0;
}

int mat_vec_sa_free(sa *sa)
{
    TOV_CHECK(TOV_PTR_OK(sa) && TOV_PTR_OK(sa->s), "((unsigned int)(sa) > 1000) && ((unsigned int)(sa->s) > 1000)",
              MAT_VEC_ERR_ARG);
    TOV_ASSERT(sa->magic == SA_MAGIC, MAT_VEC_ERR_ARG);
    TOV_FREE(sa->s);
    sa->s = NULL;
    sa->magic = 0;
    sa->num = 0;
    sa->n_alloc = 0;
    return 0;
}

int mat_vec_loops_free(mat_vec_loops *loop)
{
    TOV_CHECK_PTR(loop, MAT_VEC_ERR_ARG);
    if (loop->n_alloc <= 0)
        return 0;
    int status = 0;
    for (int i = 0; i < loop->num; i++) {
        const int st = mat_vec_sa_free(&loop->loops[i]);
        if (st != 0 && status == 0)
            status = TOV_TRACED(st);
    }
    TOV_FREE(loop->loops);
    loop->loops = NULL;
    loop->num = 0;
    loop->n_alloc = 0;
    return status;
}
