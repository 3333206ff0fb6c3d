/*
 * mat_cont_points.cpp -- contours and hulls of point lists.
 */
#include "mat/contour/mat_cont_points.h"

#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/mat_cont.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* ---- convex hull ---- */

/* The turn test of the chain scan for q = item i, r = item i - 1 and s =
 * item j: holds (the middle point q goes) for a clockwise or straight turn. */
static bool drops_middle(const point *q, const point *r, const point *s)
{
    double v = ((double)r->y - q->y) * ((double)s->x - q->x) - ((double)s->y - q->y) * ((double)r->x - q->x);
    return v <= 0.0;
}

/* One chain over a[0 .. count - 1] (sorted); the chain is left in a[0 .. i]
 * and i is returned. */
static int chain_scan(const point **a, int count)
{
    int i = 1;
    for (int j = 2; j < count; j++) {
        while (i >= 1 && drops_middle(a[i], a[i - 1], a[j]))
            i--;
        std::swap(a[i + 1], a[j]);
        i++;
    }
    return i;
}

/* x ascending, equal x by y descending (and the reverse). */
static bool left_first(const point *a, const point *b)
{
    return a->x != b->x ? a->x < b->x : a->y > b->y;
}
static bool right_first(const point *a, const point *b)
{
    return a->x != b->x ? a->x > b->x : a->y < b->y;
}

int mat__cont_points2conv_hull(const point *points, int npoints, point **ch_points, int *num_ch_points)
{
    TOV_CHECK_PTR(points, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(ch_points, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(num_ch_points, MAT_CONT_ERR_ARG);
    TOV_CHECK(npoints > 0, "npoints > 0", MAT_CONT_ERR_ARG);
    const point **a = (const point **)TOV_MALLOC(((long long)npoints + 1) * (long long)sizeof(point *));
    TOV_CHECK(TOV_PTR_OK(a), "((unsigned int)(pt_arr) > 1000)", MAT_CONT_ERR_MEM);
    for (int k = 0; k < npoints; k++)
        a[k] = &points[k];
    /* Both orders are strict on integer coordinates; equal keys are equal
     * points, so their order does not show in the result. */
    std::sort(a, a + npoints, left_first);
    int c1 = chain_scan(a, npoints);
    a[npoints] = a[0];
    std::sort(a + c1, a + npoints + 1, right_first);
    int c2 = chain_scan(a + c1, npoints - c1 + 1);
    int n = c1 + c2;
    point *out = (point *)TOV_MALLOC((long long)n * (long long)sizeof(point));
    if (!TOV_PTR_OK(out)) {
        TOV_FREE(a);
        TOV_CHECK(0, "((unsigned int)(ch_pts) > 1000)", MAT_CONT_ERR_MEM);
    }
    for (int k = 0; k < n; k++)
        out[k] = *a[k];
    TOV_FREE(a);
    *ch_points = out;
    *num_ch_points = n;
    return 0;
}

/* ---- contour of a closed point chain ---- */

namespace {

struct vertical_seg {
    int index; /* segment number */
    int x;
};

bool seg_empty(const mat_cont_struc *s) { return s->e.seg.ps.x == s->e.seg.pe.x && s->e.seg.ps.y == s->e.seg.pe.y; }

/* +1 upward, -1 downward, 0 empty. */
int seg_dir(const mat_cont_struc *s)
{
    return s->e.seg.pe.y > s->e.seg.ps.y ? 1 : s->e.seg.pe.y < s->e.seg.ps.y ? -1 : 0;
}

void set_vertical(mat_cont_struc *s, int x, int y0, int y1)
{
    s->e.seg.ps.x = x;
    s->e.seg.ps.y = y0;
    s->e.seg.pe.x = x;
    s->e.seg.pe.y = y1;
}

/* Cuts out the stretches that a pair of vertical segments of the same x
 * runs in opposite directions. */
int cut_doubled_stretches(mat_cont_struc *segs, vertical_seg *vert, int nvert)
{
    for (int a = 0; a < nvert; a++) {
        mat_cont_struc *sa = &segs[vert[a].index];
        for (int b = a + 1; b < nvert && vert[b].x == vert[a].x; b++) {
            mat_cont_struc *sb = &segs[vert[b].index];
            int x = vert[a].x;
            TOV_CHECK(sa->e.seg.ps.x == x && sa->e.seg.pe.x == x && sb->e.seg.ps.x == x && sb->e.seg.pe.x == x,
                      "vertical_segs[i].x == vertical_segs[j].x", MAT_CONT_ERR_ARG);
            int da = seg_dir(sa), db = seg_dir(sb);
            if (da == 0 || db == 0 || da == db)
                continue;
            int alo = std::min(sa->e.seg.ps.y, sa->e.seg.pe.y), ahi = std::max(sa->e.seg.ps.y, sa->e.seg.pe.y);
            int blo = std::min(sb->e.seg.ps.y, sb->e.seg.pe.y), bhi = std::max(sb->e.seg.ps.y, sb->e.seg.pe.y);
            if (!(alo < bhi && blo < ahi))
                continue;
            if (da > 0) {
                set_vertical(sa, x, alo, blo);
                set_vertical(sb, x, bhi, ahi);
            } else {
                set_vertical(sa, x, blo, alo);
                set_vertical(sb, x, ahi, bhi);
            }
            if (seg_empty(sb)) {
                *sb = *sa;
                set_vertical(sa, x, sa->e.seg.ps.y, sa->e.seg.ps.y);
            }
            if (seg_empty(sa))
                break;
            b = a; /* compare A again with every later segment of its x */
        }
    }
    return 0;
}

bool vertical_before(const vertical_seg &p, const vertical_seg &q)
{
    return p.x != q.x ? p.x < q.x : p.index < q.index;
}

int mat_cont_points2inh_core(const point *points, int npoints, mat_cont_struc **cont)
{
    vertical_seg *vertical_segs = (vertical_seg *)TOV_MALLOC((long long)npoints * (long long)sizeof(vertical_seg));
    TOV_CHECK(TOV_PTR_OK(vertical_segs), "((unsigned int)(vertical_segs) > 1000)", MAT_CONT_ERR_MEM);
    mat_cont_struc *segs = (mat_cont_struc *)TOV_MALLOC((long long)npoints * (long long)sizeof(mat_cont_struc));
    if (!TOV_PTR_OK(segs)) {
        TOV_FREE(vertical_segs);
        TOV_CHECK(0, "((unsigned int)(segs) > 1000)", MAT_CONT_ERR_MEM);
    }
    memset(segs, 0, (size_t)npoints * sizeof(mat_cont_struc));
    int nvert = 0;
    for (int i = 0; i < npoints; i++) {
        MAT_REC_SET_TYPE(&segs[i], MAT_CONT_TYPE_SEG);
        segs[i].e.seg.ps = points[i == 0 ? npoints - 1 : i - 1];
        segs[i].e.seg.pe = points[i];
        if (segs[i].e.seg.ps.x == segs[i].e.seg.pe.x)
            vertical_segs[nvert++] = vertical_seg{i, segs[i].e.seg.ps.x};
    }
    std::sort(vertical_segs, vertical_segs + nvert, vertical_before);
    int st = cut_doubled_stretches(segs, vertical_segs, nvert);
    TOV_FREE(vertical_segs);
    if (st != 0) {
        TOV_FREE(segs);
        return TOV_TRACED(st);
    }
    int n = 0;
    for (int i = 0; i < npoints; i++)
        if (!seg_empty(&segs[i]))
            segs[n++] = segs[i];
    mat_cont_struc *result = NULL;
    st = mat__cop_edges_to_cont(segs, n, &result);
    TOV_FREE(segs);
    if (st != 0)
        return TOV_TRACED(st);
    *cont = result;
    return 0;
}

} // namespace

int mat__cont_points2inh(const point *points, int npoints, mat_cont_struc **cont)
{
    TOV_CHECK_PTR(points, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(cont, MAT_CONT_ERR_ARG);
    TOV_CHECK(npoints > 0, "npoints > 0", MAT_CONT_ERR_ARG);
    TOV_TRY(mat_cont_points2inh_core(points, npoints, cont));
    return 0;
}
