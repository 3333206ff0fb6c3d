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

/* Whether the literal searches are on for this thread (the test hook
 * mat_dcont_set_reference_rays). */
int mat_dcont_reference_rays(void);

/* ---- rows of edges for the ray search (mat_dcont_rows.cpp) ---- */

/* One edge in one row: the low end of the x range it spans there,
 * widened. */
typedef struct dcont_row_entry {
    double x_lo;
    int32_t edge;
    int32_t pad;
} dcont_row_entry;

/* The entries of the row holding a height on one level: narrow ones
 * sorted by x_lo (then edge), each spanning at most max_width, and the
 * wide ones. */
typedef struct dcont_row_view {
    const dcont_row_entry *narrow;
    int num_narrow;
    const dcont_row_entry *wide;
    int num_wide;
    double max_width;
} dcont_row_view;

/* Levels of rows at most. */
#define MAT_DCONT_ROW_LEVELS 8

/* Builds dc->rows from the live edges unless it is there: 0 or 709001
 * (nothing built).  The rows stay valid while edges are only added,
 * removed or turned round (an entry covers its edge both ways). */
int mat_dcont_rows_build(dcont *dc);
/* Enters a newly registered edge in dc->rows when there are rows; on a
 * failure the rows are dropped and 709001 returned. */
int mat_dcont_rows_add(dcont *dc, int index);
/* Frees dc->rows (null or not). */
void mat_dcont_rows_drop(dcont *dc);
/* The rows of height y on every level (rows built) into v (room for
 * MAT_DCONT_ROW_LEVELS); returns the count of levels. */
int mat_dcont_rows_view(const dcont *dc, double y, dcont_row_view *v);

/* Sorts a[0..n) with tmp (room for n entries) as scratch, bottom-up merge:
 * an entry moves ahead of an earlier one only when less(later, earlier)
 * holds, so entries that compare equal keep their array order (the
 * tolerance comparators here are no strict order, so std::sort is out). */
template <typename T, typename Less>
static inline void mat_dcont_merge_level(const T *src, T *dst, int from, int to, int width, int n, Less less)
{
    for (int lo = from; lo < to; lo += 2 * width) {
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
}

/* Merges of runs shorter than this many entries (a power of two) are done
 * block by block, every level of one block before the next block: the
 * same merges as level by level over the whole array, in the cache. */
#define MAT_DCONT_SORT_BLOCK 2048

template <typename T, typename Less>
static inline void mat_dcont_merge_sort(T *a, T *tmp, int n, Less less)
{
    int block_levels = 0;
    for (int width = 1; width < MAT_DCONT_SORT_BLOCK && width < n; width *= 2)
        block_levels++;
    for (int b0 = 0; b0 < n; b0 += MAT_DCONT_SORT_BLOCK) {
        const int b1 = n - b0 > MAT_DCONT_SORT_BLOCK ? b0 + MAT_DCONT_SORT_BLOCK : n;
        T *src = a, *dst = tmp;
        for (int width = 1; width < MAT_DCONT_SORT_BLOCK && width < n; width *= 2) {
            mat_dcont_merge_level(src, dst, b0, b1, width, n, less);
            T *t = src;
            src = dst;
            dst = t;
        }
    }
    T *src = block_levels % 2 ? tmp : a, *dst = block_levels % 2 ? a : tmp;
    for (int width = MAT_DCONT_SORT_BLOCK; width < n; width *= 2) {
        mat_dcont_merge_level(src, dst, 0, n, width, n, less);
        T *t = src;
        src = dst;
        dst = t;
    }
    if (src != a)
        memcpy(a, src, (size_t)n * sizeof(T));
}

#endif
