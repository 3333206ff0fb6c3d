/*
 * mat_dcont_rows.cpp -- the rows of edges that the horizontal rays search.
 *
 * The contour's height is cut into rows of equal height; every edge is
 * entered in each row its y range (widened by one unit) reaches, with the
 * x range it spans within that row (a slanted segment's slice of the row,
 * another edge's whole box), widened by one unit.  A row keeps its entries
 * in two lists: the narrow ones (x range at most `wide` across) sorted by
 * their low x, so that a ray finds the entries it can meet by a binary
 * search and stops once the entries lie beyond its nearest hit; the wide
 * ones (cuts, flat slanted edges) unsorted, which every ray of the row
 * checks.  The row height is chosen so that the rows hold about three
 * entries per edge and no more rows than edges.  An edge that would span
 * more than TALL_ROWS rows goes to one list of tall edges instead, which
 * every ray checks: the cuts that end on a long edge split it again and
 * again, and each piece entered in all its rows would fill the rows with
 * the pieces of that one edge.
 *
 * Entries are only ever added to the rows: a removed edge keeps its
 * entries, which the search passes over by the edge's removed flag (edge
 * indices are never reused); the tall list drops removed edges as the rays
 * walk it.  The lists of all rows share one pool; a list that is full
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

struct dcont_rows {
    double y0, h;     /* row r covers [y0 + r h, y0 + (r + 1) h) */
    int32_t nrows;
    double wide;      /* narrow entries span at most this in x */
    row_list *lists;  /* 2 per row: narrow (sorted by x_lo), wide */
    dcont_row_entry *pool;
    long long pool_num, pool_alloc;
    int32_t *tall;    /* edges spanning more than TALL_ROWS rows */
    int32_t num_tall, tall_alloc;
};

/* Widening of an entry's y and x ranges (units): well above the
 * tolerance of the hit tests and the noise of recomputed arc boxes. */
#define ROW_MARGIN 1.0
/* Rows an edge may span and still be entered in the rows. */
#define TALL_ROWS 16
/* Entries of a row the pool may hold at most. */
#define ROW_POOL_MAX (0x7fffffffLL / (long long)sizeof(dcont_row_entry))

static bool edge_in_rows(const dcont_local_edge *e)
{
    return !(e->f & MAT_DCONT_F_REMOVED) && (e->f & MAT_DCONT_F_RAY);
}

static int row_of(const dcont_rows *rows, double y)
{
    const double r = floor((y - rows->y0) / rows->h);
    if (!(r >= 0.0))
        return 0;
    if (r >= (double)(rows->nrows - 1))
        return rows->nrows - 1;
    return (int)r;
}

/* The x range of edge e within row r, widened. */
static dcont_row_entry entry_in_row(const dcont_rows *rows, const dcont_local_edge *e, int r, int index)
{
    dcont_row_entry en;
    en.edge = index;
    en.pad = 0;
    double lo = e->limits.x_min, hi = e->limits.x_max;
    if (e->type == MAT_CONT_TYPE_SEG && (e->f & MAT_DCONT_F_SLANTED)) {
        const dpt a = e->geom.ps, b = e->geom.pe;
        const double ya = rows->y0 + r * rows->h - ROW_MARGIN, yb = rows->y0 + (r + 1) * rows->h + ROW_MARGIN;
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
    en.x_hi = hi + ROW_MARGIN;
    return en;
}

static void edge_rows(const dcont_rows *rows, const dcont_local_edge *e, int *r0, int *r1)
{
    *r0 = row_of(rows, e->limits.y_min - ROW_MARGIN);
    *r1 = row_of(rows, e->limits.y_max + ROW_MARGIN);
}

static int list_of(const dcont_rows *rows, const dcont_row_entry *en, int r)
{
    return 2 * r + (en->x_hi - en->x_lo > rows->wide ? 1 : 0);
}

static bool edge_is_tall(int r0, int r1) { return r1 - r0 >= TALL_ROWS; }

static int tall_add(dcont_rows *rows, int index)
{
    if (rows->num_tall == rows->tall_alloc) {
        const long long n = mat_dcont_grown(rows->tall_alloc, 16, 1000000);
        void *nt = TOV_REALLOC(rows->tall, n * (long long)sizeof(int32_t));
        TOV_CHECK(TOV_PTR_OK(nt), "((unsigned int)(tall_edges) > 1000)", ERR_MEM);
        rows->tall = (int32_t *)nt;
        rows->tall_alloc = (int32_t)n;
    }
    rows->tall[rows->num_tall++] = index;
    return 0;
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

/* Inserts en into list li at position pos (narrow lists keep their order
 * by x_lo, then edge; wide lists append). */
static int list_insert(dcont_rows *rows, int li, const dcont_row_entry *en)
{
    row_list *l = &rows->lists[li];
    if (l->num == l->cap) {
        const long long cap = l->cap < 4 ? 4 : 2LL * l->cap;
        TOV_CHECK(cap <= 0x7fffffffLL, "cap <= INT_MAX", ERR_MEM);
        TOV_TRY(pool_reserve(rows, cap));
        l = &rows->lists[li];
        if (l->num > 0)
            memmove(rows->pool + rows->pool_num, rows->pool + l->start, (size_t)l->num * sizeof(dcont_row_entry));
        l->start = rows->pool_num;
        l->cap = (int32_t)cap;
        rows->pool_num += cap;
    }
    dcont_row_entry *a = rows->pool + l->start;
    int pos = l->num;
    if (li % 2 == 0) {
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
    TOV_FREE_SOME(dc->rows->lists);
    TOV_FREE_SOME(dc->rows->pool);
    TOV_FREE_SOME(dc->rows->tall);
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
    rows->h = h;
    rows->nrows = (int32_t)(floor(extent / h) + 2.0);
    rows->wide = 16.0 * h;
    rows->lists = (row_list *)TOV_CALLOC(2LL * rows->nrows, (long long)sizeof(row_list));
    TOV_CHECK(TOV_PTR_OK(rows->lists), "((unsigned int)(row_lists) > 1000)", ERR_MEM);
    /* the room of every list first, then the entries in edge order */
    long long total = 0;
    for (int i = 0; i < dc->local_edges_num; i++) {
        if (!edge_in_rows(&le[i]))
            continue;
        int r0 = 0, r1 = 0;
        edge_rows(rows, &le[i], &r0, &r1);
        if (edge_is_tall(r0, r1))
            continue;
        for (int r = r0; r <= r1; r++) {
            const dcont_row_entry en = entry_in_row(rows, &le[i], r, i);
            rows->lists[list_of(rows, &en, r)].cap++;
            total++;
        }
    }
    TOV_CHECK(total <= ROW_POOL_MAX, "total <= ROW_POOL_MAX", ERR_MEM);
    TOV_TRY(pool_reserve(rows, total > 0 ? total : 1));
    for (long long li = 0; li < 2LL * rows->nrows; li++) {
        rows->lists[li].start = rows->pool_num;
        rows->pool_num += rows->lists[li].cap;
    }
    for (int i = 0; i < dc->local_edges_num; i++) {
        if (!edge_in_rows(&le[i]))
            continue;
        int r0 = 0, r1 = 0;
        edge_rows(rows, &le[i], &r0, &r1);
        if (edge_is_tall(r0, r1)) {
            TOV_TRY(tall_add(rows, i));
            continue;
        }
        for (int r = r0; r <= r1; r++) {
            const dcont_row_entry en = entry_in_row(rows, &le[i], r, i);
            row_list *l = &rows->lists[list_of(rows, &en, r)];
            rows->pool[l->start + l->num++] = en;
        }
    }
    /* an exact order (low x, then edge): no tolerance in it */
    for (long long li = 0; li < 2LL * rows->nrows; li += 2) {
        dcont_row_entry *a = rows->pool + rows->lists[li].start;
        std::sort(a, a + rows->lists[li].num, [](const dcont_row_entry &p, const dcont_row_entry &q) {
            return p.x_lo < q.x_lo || (p.x_lo == q.x_lo && p.edge < q.edge);
        });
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
    edge_rows(dc->rows, e, &r0, &r1);
    if (edge_is_tall(r0, r1)) {
        const int status = tall_add(dc->rows, index);
        if (status != 0)
            mat_dcont_rows_drop(dc);
        return TOV_TRACED(status);
    }
    for (int r = r0; r <= r1; r++) {
        const dcont_row_entry en = entry_in_row(dc->rows, e, r, index);
        const int status = list_insert(dc->rows, list_of(dc->rows, &en, r), &en);
        if (status != 0) {
            /* a row without the edge would hide it: no rows rather */
            mat_dcont_rows_drop(dc);
            return TOV_TRACED(status);
        }
    }
    return 0;
}

void mat_dcont_rows_view(dcont *dc, double y, dcont_row_view *v)
{
    dcont_rows *rows = dc->rows;
    /* removed tall edges leave the list here */
    int kept = 0;
    for (int i = 0; i < rows->num_tall; i++) {
        const int ei = rows->tall[i];
        if (ei >= 0 && ei < dc->local_edges_num && !(dc->local_edges[ei].f & MAT_DCONT_F_REMOVED))
            rows->tall[kept++] = ei;
    }
    rows->num_tall = kept;
    v->tall = rows->tall;
    v->num_tall = kept;
    const int r = row_of(rows, y);
    const row_list *n = &rows->lists[2 * r], *w = &rows->lists[2 * r + 1];
    v->narrow = rows->pool + n->start;
    v->num_narrow = n->num;
    v->wide = rows->pool + w->start;
    v->num_wide = w->num;
    v->max_width = rows->wide;
}
