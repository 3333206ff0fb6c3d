/*
 * mat_dcont_int.h -- helpers shared by the files of the planar contour.
 */
#ifndef MAT_DCONT_INT_H
#define MAT_DCONT_INT_H

#include <math.h>
#include <string.h>

#include "mat/fill/mat_dcont.h"

/* Two coordinates pairs equal within the tolerance. */
static inline bool mat_dcont_same_xy(double ax, double ay, double bx, double by)
{
    return fabs(ax - bx) <= MAT_DCONT_EPS && fabs(ay - by) <= MAT_DCONT_EPS;
}
static inline bool mat_dcont_same(dpt a, dpt b) { return mat_dcont_same_xy(a.x, a.y, b.x, b.y); }

/* Clock units within which an arc's direction at a location counts as
 * running back along another edge there (about 0.15 degrees): the first
 * and last pieces of a split arc keep the arc's own ends, whose radii can
 * differ by a fraction of a unit, so a short piece's recentred tangent
 * tilts by that fraction over half its chord (0.0016 clock units seen on
 * a 465-unit piece at the top of a circle). */
#define MAT_DCONT_ARC_DIR_TOL 0.005

/* A capacity grown by twice itself, the growth held to [lo, hi]. */
long long mat_dcont_grown(long long alloc, long long lo, long long hi);
/* Recomputes what derives from the ends of an edge whose ends moved or
 * were swapped (an arc keeps its centre and radius). */
int mat_dcont_edge_refresh(dcont_local_edge *e);
/* The contour record of an edge, coordinates rounded half away from zero. */
int mat_dcont_edge_record(const dcont_local_edge *e, mat_cont_struc *rec);

/* Sorts a[0..n) with tmp (room for n entries) as scratch, bottom-up merge:
 * an entry moves ahead of an earlier one only when less(later, earlier)
 * holds, so entries that compare equal keep their array order (the
 * tolerance comparators here are no strict order, so std::sort is out). */
template <typename T, typename Less>
static inline void mat_dcont_merge_sort(T *a, T *tmp, int n, Less less)
{
    T *src = a, *dst = tmp;
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            const int mid = lo + width < n ? lo + width : n;
            const int hi = lo + 2 * width < n ? lo + 2 * width : n;
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                dst[k++] = less(&src[j], &src[i]) ? src[j++] : src[i++];
            while (i < mid)
                dst[k++] = src[i++];
            while (j < hi)
                dst[k++] = src[j++];
        }
        T *t = src;
        src = dst;
        dst = t;
    }
    if (src != a)
        memcpy(a, src, (size_t)n * sizeof(T));
}

#endif
