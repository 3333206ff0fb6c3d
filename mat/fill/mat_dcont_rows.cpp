/*
 * mat_dcont_rows.cpp -- the rows of edges that the horizontal rays search.
 *
 * The contour's height is cut into rows of equal height, on a few levels:
 * each level's rows are ROW_LEVEL_RATIO times as high as the rows of the
 * level below.  Every edge is entered on the lowest level where it spans at
 * most ROW_SPAN rows, in each row its y range (widened by one unit)
 * reaches, with the x range it spans within that row (a slanted segment's
 * slice of the row, another edge's whole box), widened by one unit.  So an
 * edge has a bounded number of entries however long it is: the cuts that
 * end on a long edge split it again and again, and each piece entered in
 * all rows of the lowest level would fill them with that one edge.
 *
 * A row keeps its entries in two lists: the narrow ones (x range at most
 * the level's `wide` across) sorted by their low x, so that a ray finds
 * the entries it can meet by a binary search and stops once the entries
 * lie beyond its nearest hit; the wide ones (cuts, flat slanted edges)
 * unsorted, which every ray of the row checks.  A ray searches its row on
 * every level.  The lowest level's height is chosen so that its rows hold
 * about three entries per edge and are no more than the edges.
 *
 * Entries are only ever added: a removed edge keeps its entries, which the
 * search passes over by the edge's removed flag (edge indices are never
 * reused).  The lists of all rows share one pool; a list that is full
 * moves to the pool's end with twice the room.
 */
#include <math.h>
#include <string.h>

#include <algorithm>

#include "mat/fill/mat_dcont.h"
#include "mat/fill/mat_dcont_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

#define ERR_MEM MAT_DCONT_ERR_MEM
#define ERR_ARG MAT_DCONT_ERR_ARG

/* One list of one row: entries pool[start .. start + num), room for cap. */
typedef struct row_list {
    long long start;
    int32_t num, cap;
} row_list;

/* One level: row r covers [y0 + r h, y0 + (r + 1) h). */
typedef struct row_level {
    double h;
    int32_t nrows;
    double wide;     /* narrow entries span at most this in x */
    row_list *lists; /* 2 per row: narrow (sorted by x_lo), wide */
} row_level;

struct dcont_rows {
    double y0;
    int32_t nlevels;
    row_level levels[MAT_DCONT_ROW_LEVELS];
    dcont_row_entry *pool;
    long long pool_num, pool_alloc;
};

/* Widening of an entry's y and x ranges (units): well above the
 * tolerance of the hit tests and the noise of recomputed arc boxes. */
#define ROW_MARGIN 1.0
/* Rows an edge may span on its level (the top level takes any). */
#define ROW_SPAN 16
/* Height of a level's rows over the level below. */
#define ROW_LEVEL_RATIO 16.0
/* Entries the pool may hold at most. */
#define ROW_POOL_MAX (0x7fffffffLL / (long long)sizeof(dcont_row_entry))

static bool edge_in_rows(const dcont_local_edge *e)
{
    return !(e->f & MAT_DCONT_F_REMOVED) && (e->f & MAT_DCONT_F_RAY);
}

static int row_of(const dcont_rows *rows, const row_level *lv, double y)
{
    const double r = floor((y - rows->y0) / lv->h);
    if (!(r >= 0.0))
        return 0;
    if (r >= (double)(lv->nrows - 1))
        return lv->nrows - 1;
    return (int)r;
}

/* The entry of edge e in row r of level lv: the low end of the x range
 * the edge spans there, widened; the range's width in *width. */
static dcont_row_entry entry_in_row(const dcont_rows *rows, const row_level *lv, const dcont_local_edge *e, int r,
                                    int index, double *width)
{
    dcont_row_entry en;
    en.edge = index;
    en.pad = 0;
    double lo = e->limits.x_min, hi = e->limits.x_max;
    if (e->type == MAT_CONT_TYPE_SEG && (e->f & MAT_DCONT_F_SLANTED)) {
        const dpt a = e->geom.ps, b = e->geom.pe;
        const double ya = rows->y0 + r * lv->h - ROW_MARGIN, yb = rows->y0 + (r + 1) * lv->h + ROW_MARGIN;
        const double dy = b.y - a.y;
        double t0 = (ya - a.y) / dy, t1 = (yb - a.y) / dy;
        if (t0 > t1)
            std::swap(t0, t1);
        t0 = t0 < 0.0 ? 0.0 : t0 > 1.0 ? 1.0 : t0;
        t1 = t1 < 0.0 ? 0.0 : t1 > 1.0 ? 1.0 : t1;
        const double xa = a.x + t0 * (b.x - a.x), xb = a.x + t1 * (b.x - a.x);
        const double slo = xa < xb ? xa : xb, shi = xa < xb ? xb : xa;
        /* the slice lies within the box; rounding must not widen it */
        lo = slo > lo ? slo : lo;
        hi = shi < hi ? shi : hi;
    }
    en.x_lo = lo - ROW_MARGIN;
    *width = hi - lo + 2.0 * ROW_MARGIN;
    return en;
}

/* The level of an edge and the rows it spans there. */
static int edge_rows(const dcont_rows *rows, const dcont_local_edge *e, int *r0, int *r1)
{
    for (int k = 0; k < rows->nlevels; k++) {
        const row_level *lv = &rows->levels[k];
        *r0 = row_of(rows, lv, e->limits.y_min - ROW_MARGIN);
        *r1 = row_of(rows, lv, e->limits.y_max + ROW_MARGIN);
        if (*r1 - *r0 < ROW_SPAN || k == rows->nlevels - 1)
            return k;
    }
    return 0;
}

static row_list *list_of(const row_level *lv, double width, int r)
{
    return &lv->lists[2 * r + (width > lv->wide ? 1 : 0)];
}

/* Room for `need` more entries in the pool. */
static int pool_reserve(dcont_rows *rows, long long need)
{
    if (rows->pool_num + need <= rows->pool_alloc)
        return 0;
    long long n = rows->pool_alloc + (rows->pool_alloc > need ? rows->pool_alloc : need);
    if (n > ROW_POOL_MAX)
        n = ROW_POOL_MAX;
    TOV_CHECK(rows->pool_num + need <= n, "pool_num + need <= ROW_POOL_MAX", ERR_MEM);
    void *np = TOV_REALLOC(rows->pool, n * (long long)sizeof(dcont_row_entry));
    TOV_CHECK(TOV_PTR_OK(np), "((unsigned int)(row_pool) > 1000)", ERR_MEM);
    rows->pool = (dcont_row_entry *)np;
    rows->pool_alloc = n;
    return 0;
}

/* Inserts en into list l, a narrow list (kept in order of x_lo, then
 * edge) or a wide one (appended). */
static int list_insert(dcont_rows *rows, row_list *l, bool narrow, const dcont_row_entry *en)
{
    if (l->num == l->cap) {
        const long long cap = l->cap < 4 ? 4 : 2LL * l->cap;
        TOV_CHECK(cap <= 0x7fffffffLL, "cap <= INT_MAX", ERR_MEM);
        TOV_TRY(pool_reserve(rows, cap));
        if (l->num > 0)
            memmove(rows->pool + rows->pool_num, rows->pool + l->start, (size_t)l->num * sizeof(dcont_row_entry));
        l->start = rows->pool_num;
        l->cap = (int32_t)cap;
        rows->pool_num += cap;
    }
    dcont_row_entry *a = rows->pool + l->start;
    int pos = l->num;
    if (narrow) {
        int lo = 0;
        while (lo < pos) {
            const int mid = lo + (pos - lo) / 2;
            if (a[mid].x_lo < en->x_lo || (a[mid].x_lo == en->x_lo && a[mid].edge < en->edge))
                lo = mid + 1;
            else
                pos = mid;
        }
        memmove(a + pos + 1, a + pos, (size_t)(l->num - pos) * sizeof(dcont_row_entry));
    }
    a[pos] = *en;
    l->num++;
    return 0;
}

void mat_dcont_rows_drop(dcont *dc)
{
    if (dc == NULL || dc->rows == NULL)
        return;
    for (int k = 0; k < dc->rows->nlevels; k++)
        TOV_FREE_SOME(dc->rows->levels[k].lists);
    TOV_FREE_SOME(dc->rows->pool);
    TOV_FREE(dc->rows);
    dc->rows = NULL;
}

/* Sizes and fills the rows from the live edges. */
static int rows_fill(dcont *dc, dcont_rows *rows)
{
    const dcont_local_edge *le = dc->local_edges;
    long long n = 0;
    double y_lo = INFINITY, y_hi = -INFINITY, h_sum = 0.0;
    for (int i = 0; i < dc->local_edges_num; i++) {
        if (!edge_in_rows(&le[i]))
            continue;
        n++;
        y_lo = fmin(y_lo, le[i].limits.y_min);
        y_hi = fmax(y_hi, le[i].limits.y_max);
        h_sum += le[i].limits.y_max - le[i].limits.y_min;
    }
    if (n == 0) {
        y_lo = y_hi = 0.0;
        n = 1;
    }
    const double extent = y_hi - y_lo;
    double h = extent / (double)n;
    if (h < h_sum / (2.0 * (double)n))
        h = h_sum / (2.0 * (double)n);
    if (h < 1.0)
        h = 1.0;
    rows->y0 = y_lo;
    /* levels up to one whose rows an edge of the whole height spans */
    rows->nlevels = 0;
    for (int k = 0; k < MAT_DCONT_ROW_LEVELS; k++) {
        row_level *lv = &rows->levels[k];
        lv->h = h;
        lv->nrows = (int32_t)(floor(extent / h) + 2.0);
        lv->wide = 16.0 * h;
        lv->lists = (row_list *)TOV_CALLOC(2LL * lv->nrows, (long long)sizeof(row_list));
        TOV_CHECK(TOV_PTR_OK(lv->lists), "((unsigned int)(row_lists) > 1000)", ERR_MEM);
        rows->nlevels++;
        if (lv->nrows <= ROW_SPAN)
            break;
        h *= ROW_LEVEL_RATIO;
    }
    /* the room of every list first, then the entries in edge order */
    long long total = 0;
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            TOV_CHECK(total <= ROW_POOL_MAX, "total <= ROW_POOL_MAX", ERR_MEM);
            TOV_TRY(pool_reserve(rows, total > 0 ? total : 1));
            for (int k = 0; k < rows->nlevels; k++) {
                row_level *lv = &rows->levels[k];
                for (long long li = 0; li < 2LL * lv->nrows; li++) {
                    lv->lists[li].start = rows->pool_num;
                    rows->pool_num += lv->lists[li].cap;
                }
            }
        }
        for (int i = 0; i < dc->local_edges_num; i++) {
            if (!edge_in_rows(&le[i]))
                continue;
            int r0 = 0, r1 = 0;
            const row_level *lv = &rows->levels[edge_rows(rows, &le[i], &r0, &r1)];
            for (int r = r0; r <= r1; r++) {
                double width = 0.0;
                const dcont_row_entry en = entry_in_row(rows, lv, &le[i], r, i, &width);
                row_list *l = list_of(lv, width, r);
                if (pass == 0) {
                    l->cap++;
                    total++;
                } else {
                    rows->pool[l->start + l->num++] = en;
                }
            }
        }
    }
    /* an exact order (low x, then edge): no tolerance in it */
    for (int k = 0; k < rows->nlevels; k++) {
        const row_level *lv = &rows->levels[k];
        for (long long li = 0; li < 2LL * lv->nrows; li += 2) {
            dcont_row_entry *a = rows->pool + lv->lists[li].start;
            std::sort(a, a + lv->lists[li].num, [](const dcont_row_entry &p, const dcont_row_entry &q) {
                return p.x_lo < q.x_lo || (p.x_lo == q.x_lo && p.edge < q.edge);
            });
        }
    }
    return 0;
}

int mat_dcont_rows_build(dcont *dc)
{
    TOV_CHECK_PTR(dc, ERR_ARG);
    if (dc->rows != NULL)
        return 0;
    dcont_rows *rows = (dcont_rows *)TOV_CALLOC(1, (long long)sizeof(dcont_rows));
    TOV_CHECK(TOV_PTR_OK(rows), "((unsigned int)(rows) > 1000)", ERR_MEM);
    dc->rows = rows;
    const int status = rows_fill(dc, rows);
    if (status != 0)
        mat_dcont_rows_drop(dc);
    return TOV_TRACED(status);
}

int mat_dcont_rows_add(dcont *dc, int index)
{
    if (dc->rows == NULL)
        return 0;
    const dcont_local_edge *e = &dc->local_edges[index];
    if (!edge_in_rows(e))
        return 0;
    int r0 = 0, r1 = 0;
    const row_level *lv = &dc->rows->levels[edge_rows(dc->rows, e, &r0, &r1)];
    for (int r = r0; r <= r1; r++) {
        double width = 0.0;
        const dcont_row_entry en = entry_in_row(dc->rows, lv, e, r, index, &width);
        row_list *l = list_of(lv, width, r);
        const int status = list_insert(dc->rows, l, l == &lv->lists[2 * r], &en);
        if (status != 0) {
            /* a row without the edge would hide it: no rows rather */
            mat_dcont_rows_drop(dc);
            return TOV_TRACED(status);
        }
    }
    return 0;
}

int mat_dcont_rows_view(const dcont *dc, double y, dcont_row_view *v)
{
    const dcont_rows *rows = dc->rows;
    for (int k = 0; k < rows->nlevels; k++) {
        const row_level *lv = &rows->levels[k];
        const int r = row_of(rows, lv, y);
        const row_list *n = &lv->lists[2 * r], *w = &lv->lists[2 * r + 1];
        v[k].narrow = rows->pool + n->start;
        v[k].num_narrow = n->num;
        v[k].wide = rows->pool + w->start;
        v[k].num_wide = w->num;
        v[k].max_width = lv->wide;
    }
    return rows->nlevels;
}
