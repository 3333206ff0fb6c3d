/*
 * mat_pat_bmp_fill.cpp -- the flood fill of the cell bitmap and the removal
 * of pockets.
 *
 * The fill is 4-connected and runs without recursion on one explicit stack
 * of {cell, tried} entries with room for every cell of the bitmap.  An
 * entry's tried count is how many of its parent's three onward directions
 * the parent had tried when it stepped into it, so popping an entry lets
 * the parent resume its clockwise scan right after that cell.
 *
 * Pockets: where the traced band of a polygon folds back on itself (a
 * narrow notch), cells outside the polygon can be enclosed by the band and
 * keep the interior colour.  Walking the polygon's entries in perimeter
 * order, the neighbours of each entry cell on the exterior side are looked
 * at; one that still has the interior colour, is no entry cell and whose
 * corner lies outside the polygon starts a fill with the exterior colour.
 * An unmarked cell holds no boundary point, so every 4-connected run of
 * unmarked cells lies wholly on one side of the boundary.
 */
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "mat/plan/mat_pat_bmp_int.h"
#include "mat/query/mat_query.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* ---- the stack -------------------------------------------------------- */

static thread_local bmp_stack_entry *BMP_STACK = nullptr;
static thread_local int BMP_STACK_LIMIT = 0;
static thread_local int BMP_STACK_FREE = 0;

int mat_pat_stack_create(long long capacity, int base, int top)
{
    TOV_CHECK(BMP_STACK == nullptr, "BMP_STACK == ((void *)0)", PAT_ERR);
    TOV_CHECK(capacity >= 2 && capacity <= INT_MAX, "BMP_STACK_LIMIT >= 2", PAT_ERR);
    BMP_STACK = (bmp_stack_entry *)TOV_MALLOC(capacity * (long long)sizeof(bmp_stack_entry));
    TOV_CHECK(TOV_PTR_OK(BMP_STACK), "((unsigned int)(BMP_STACK) > 1000)", (BMP_STACK = nullptr, PAT_ERR));
    BMP_STACK_LIMIT = (int)capacity;
    BMP_STACK[0] = {base, 0};
    BMP_STACK[1] = {top, 0};
    BMP_STACK_FREE = 2;
    return 0;
}

void mat_pat_stack_free(void)
{
    if (BMP_STACK != nullptr)
        TOV_FREE(BMP_STACK);
    BMP_STACK = nullptr;
    BMP_STACK_LIMIT = 0;
    BMP_STACK_FREE = 0;
}

int mat_pat_stack_exists(void) { return BMP_STACK != nullptr; }

/* ---- directions ------------------------------------------------------- */

/* 0 north, 1 north-east, 2 east, ... 7 north-west (y up). */
static const int dir_x[8] = {0, 1, 1, 1, 0, -1, -1, -1};
static const int dir_y[8] = {1, 1, 0, -1, -1, -1, 0, 1};

int mat_pat_next_dir(int prev, int center_id, int clockwise, int n_dir, const bmp *bitmap, int *move_x,
                     int *move_y)
{
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    TOV_CHECK_PTR(move_x, PAT_ERR);
    TOV_CHECK_PTR(move_y, PAT_ERR);
    TOV_CHECK(((center_id >= 0) && (center_id <= bitmap->max_id)),
              "( (center_id >= 0) && ( center_id <= bmp->max_id))", PAT_ERR);
    TOV_ASSERT(n_dir == 8 || n_dir == 4, PAT_ERR);
    const int n = bitmap->n_cols;
    const long long diff = (long long)prev - center_id;
    int d = 0;
    if (diff == n)
        d = 0;
    else if (diff == n + 1)
        d = 1;
    else if (diff == 1)
        d = 2;
    else if (diff == 1 - n)
        d = 3;
    else if (diff == -n)
        d = 4;
    else if (diff == -n - 1)
        d = 5;
    else if (diff == -1)
        d = 6;
    else if (diff == n - 1)
        d = 7;
    else
        TOV_CHECK(0, "cur_dir != cur_dir", PAT_ERR);
    int next;
    if (n_dir == 8)
        next = clockwise ? (d + 1) % 8 : (d + 7) % 8;
    else if (clockwise)
        next = ((d / 2) * 2 + 2) % 8;          /* N, NE -> E; E, SE -> S; ... */
    else
        next = (((d + 1) / 2) * 2 + 6) % 8;    /* NE, E -> N; N, NW -> W; ... */
    *move_x = dir_x[next];
    *move_y = dir_y[next];
    return 0;
}

/* ---- flood fill ------------------------------------------------------- */

static inline bool cell_is_set(const bmp *bm, int id) { return (bm->bmp[id >> 3] >> (id & 7)) & 1; }
static inline void cell_paint(bmp *bm, int id, unsigned char color)
{
    if (color != 0)
        bm->bmp[id >> 3] |= (unsigned char)(1u << (id & 7));
    else
        bm->bmp[id >> 3] &= (unsigned char)~(1u << (id & 7));
}

/* The stack walk of a fill whose stack holds base and top. */
static int fill_walk(bmp *bm, unsigned char color, unsigned char old_color, int mode, bool show)
{
    const int n_cols = bm->n_cols, n_row = bm->n_row;
    const bool old_set = old_color != 0;
    const long long max_steps = 4LL * n_row * n_cols;
    int cur = BMP_STACK[1].id, prev = BMP_STACK[0].id;
    int tried = 0;
    for (long long step = 0; step < max_steps && BMP_STACK_FREE > 1; step++) {
        int mx = 0, my = 0;
        TOV_TRY(mat_pat_next_dir(prev, cur, 1, 4, bm, &mx, &my));
        const int row = cur / n_cols, col = cur % n_cols;
        bool pushed = false;
        while (tried < 3) {
            const int c = col + mx, r = row + my;
            if (c >= 0 && c <= n_cols - 2 && r >= 0 && r < n_row) {
                const int cand = c + r * n_cols;
                if (show)
                    TOV_TRY(mat_pat_disp_cell(cand, 0.5, mode, bm));
                if (cell_is_set(bm, cand) == old_set) {
                    cell_paint(bm, cand, color);
                    TOV_CHECK(BMP_STACK_LIMIT > BMP_STACK_FREE, "BMP_STACK_LIMIT >BMP_STACK_FREE", PAT_ERR);
                    BMP_STACK[BMP_STACK_FREE++] = {cand, (unsigned char)(tried + 1)};
                    prev = cur;
                    cur = cand;
                    tried = 0;
                    pushed = true;
                    break;
                }
            }
            const int t = mx; /* a quarter turn clockwise */
            mx = my;
            my = -t;
            tried++;
        }
        if (pushed)
            continue;
        TOV_CHECK(1 < BMP_STACK_FREE, "1<BMP_STACK_FREE", PAT_ERR);
        const bmp_stack_entry popped = BMP_STACK[--BMP_STACK_FREE];
        cur = BMP_STACK[BMP_STACK_FREE - 1].id;
        prev = popped.id;
        tried = popped.tried;
    }
    /* The margin frame: column 0, the last column, row 0 and the two top rows. */
    for (int r = 0; r < n_row; r++) {
        cell_paint(bm, r * n_cols, color);
        cell_paint(bm, r * n_cols + n_cols - 1, color);
    }
    for (int c = 0; c < n_cols; c++) {
        cell_paint(bm, c, color);
        cell_paint(bm, (n_row - 1) * n_cols + c, color);
        if (n_row >= 2)
            cell_paint(bm, (n_row - 2) * n_cols + c, color);
    }
    return show ? mat_pat_disp_bmp(bm) : 0;
}

/* The fill, shown through the display callback or not. */
static int flood_fill(bmp *bitmap, int top, int base, unsigned char color, unsigned char old_color, int mode,
                      bool show)
{
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    TOV_CHECK_PTR(bitmap->bmp, PAT_ERR);
    TOV_CHECK(BMP_STACK == nullptr, "BMP_STACK == ((void *)0)", PAT_ERR);
    TOV_CHECK(top >= 0 && top <= bitmap->max_id && base >= 0 && base <= bitmap->max_id,
              "top>=0 && top<=bmp->max_id && base>=0 && base<=bmp->max_id", PAT_ERR);
    cell_paint(bitmap, base, color);
    cell_paint(bitmap, top, color);
    if (show) {
        TOV_TRY(mat_pat_disp_cell(base, 0.5, 3, bitmap));
        TOV_TRY(mat_pat_disp_cell(top, 0.5, 3, bitmap));
    }
    TOV_TRY(mat_pat_stack_create((long long)bitmap->n_row * bitmap->n_cols, base, top));
    const int status = fill_walk(bitmap, color, old_color, mode, show);
    mat_pat_stack_free();
    return TOV_TRACED(status);
}

int mat_pat_flood_fill(bmp *bitmap, int top, int base, unsigned char color, unsigned char old_color, int mode)
{
    return flood_fill(bitmap, top, base, color, old_color, mode, true);
}

/* ---- region fill and pockets ------------------------------------------ */

#define COLOR_OK(c) ((c) == (unsigned char)0xFF || (c) == (unsigned char)'\0')

int mat_pat_fill_region(bmp *bitmap, unsigned char ext_color, unsigned char int_color, int is_island,
                        const trace_buff *entries, int n)
{
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    TOV_CHECK_PTR(bitmap->bmp, PAT_ERR);
    TOV_CHECK(COLOR_OK(int_color), "int_color == (unsigned char)0xFF || int_color == (unsigned char)'\\0'",
              PAT_ERR);
    TOV_CHECK(COLOR_OK(ext_color), "ext_color == (unsigned char)0xFF || ext_color == (unsigned char)'\\0'",
              PAT_ERR);
    bmp copy;
    TOV_TRY(mat_pat_bmp_dup(bitmap, &copy));
    int status = mat_pat_flood_fill(&copy, 1, 0, ext_color, int_color, 1);
    /* A hole's traced cells end set: their copies reach into the hole. */
    if (status == 0 && ext_color == 0)
        status = mat_pat_bmp_merge(&copy, bitmap, 0, 0xFF);
    if (status == 0)
        status = mat_pat_fill_pockets(&copy, ext_color, int_color, is_island, n, entries, 2);
    if (status != 0) {
        mat_pat_bmp_free(&copy);
        return TOV_TRACED(status);
    }
    mat_pat_bmp_free(bitmap);
    *bitmap = copy;
    return 0;
}

/* Whether cell e is the cell of an entry: the sorted cell set, or in the
 * reference mode the search outward from entry k. */
static bool is_entry_cell(int e, const int *cells, int n_cells, const trace_buff *entries, int n, int k)
{
    if (cells != nullptr)
        return std::binary_search(cells, cells + n_cells, e);
    for (int d = 0; k - d >= 0 || k + d < n; d++)
        if ((k - d >= 0 && entries[k - d].id == e) || (k + d < n && entries[k + d].id == e))
            return true;
    return false;
}

static void paint_traced(bmp *bm, const trace_buff *entries, int n, unsigned char color)
{
    for (int i = 0; i < n; i++)
        cell_paint(bm, entries[i].id, color);
}

/* The exterior-side neighbours of entry cell c, reached from p. */
static int examine_cell(bmp *bm, unsigned char ext_color, unsigned char int_color, int is_island, int n,
                        const trace_buff *entries, int mode, int k, int p, const int *cells, int n_cells)
{
    const int c = entries[k].id;
    if (k > 2 && entries[k - 2].id == c)
        return 0;
    const int n_cols = bm->n_cols;
    const int row = c / n_cols, col = c % n_cols;
    int prev = p;
    for (int step = 0; step < 7; step++) {
        int mx = 0, my = 0;
        TOV_TRY(mat_pat_next_dir(prev, c, is_island ? 1 : 0, 8, bm, &mx, &my));
        const int ec = col + mx, er = row + my;
        if (ec < 0 || ec >= n_cols || er < 0 || er >= bm->n_row)
            return 0;
        const int e = ec + er * n_cols;
        if ((cell_is_set(bm, e) ? 0xFF : 0) != int_color)
            return 0;
        if (is_entry_cell(e, cells, n_cells, entries, n, k))
            return 0;
        mat_rect r;
        TOV_TRY(mat_pat_id2rect(bm, &r, e));
        int in = 0;
        TOV_TRY(mat__query_point_in_cont_poly(entries[k].poly, &r.pll, &in));
        if (!in) {
            paint_traced(bm, entries, n, ext_color);
            TOV_TRY(mat_pat_flood_fill(bm, e, c, ext_color, int_color, mode));
            paint_traced(bm, entries, n, 0xFF);
        }
        prev = e;
    }
    return 0;
}

/* Every run of interior-coloured cells that the walk over the entries did
 * not reach: the first cell of a run in id order has a cell of another
 * colour below it, which seeds the fill.  A run outside the polygon takes
 * the exterior colour; one inside is filled in a scratch copy only, so that
 * the scan passes over it. */
static int fill_enclosed(bmp *bm, unsigned char ext_color, unsigned char int_color, const trace_buff *entries,
                         int mode)
{
    bmp seen;
    TOV_TRY(mat_pat_bmp_dup(bm, &seen));
    const bool int_set = int_color != 0;
    const int n_cols = bm->n_cols;
    int status = 0;
    for (int id = n_cols; id <= bm->max_id && status == 0; id++) {
        if (cell_is_set(&seen, id) != int_set || id % n_cols == n_cols - 1)
            continue;
        mat_rect r;
        int in = 0;
        status = mat_pat_id2rect(bm, &r, id);
        if (status == 0)
            status = mat__query_point_in_cont_poly(entries[0].poly, &r.pll, &in);
        if (status == 0 && !in)
            status = mat_pat_flood_fill(bm, id, id - n_cols, ext_color, int_color, mode);
        if (status == 0)
            status = flood_fill(&seen, id, id - n_cols, ext_color, int_color, mode, false);
    }
    mat_pat_bmp_free(&seen);
    return TOV_TRACED(status);
}

int mat_pat_fill_pockets(bmp *bitmap, unsigned char ext_color, unsigned char int_color, int is_island, int n,
                         const trace_buff *entries, int mode)
{
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    TOV_CHECK_PTR(bitmap->bmp, PAT_ERR);
    TOV_CHECK(COLOR_OK(int_color), "int_color == (unsigned char)0xFF || int_color == (unsigned char)'\\0'",
              PAT_ERR);
    TOV_CHECK(COLOR_OK(ext_color), "ext_color == (unsigned char)0xFF || ext_color == (unsigned char)'\\0'",
              PAT_ERR);
    if (n <= 0)
        return 0;
    TOV_CHECK_PTR(entries, PAT_ERR);
    for (int i = 0; i < n; i++)
        TOV_CHECK(entries[i].id >= 0 && entries[i].id <= bitmap->max_id, "id >= 0 && id <= bmp->max_id", PAT_ERR);

    /* The polygon's entry cells, sorted once: a neighbour is looked up in
     * them instead of searching the entries. */
    int *cells = nullptr;
    int n_cells = 0;
    if (!mat_pat_bmp_reference_mode() && n > 2) {
        cells = (int *)TOV_MALLOC((long long)n * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(cells), "((unsigned int)(cells) > 1000)", PAT_ERR);
        for (int i = 0; i < n; i++)
            cells[i] = entries[i].id;
        std::sort(cells, cells + n);
        n_cells = (int)(std::unique(cells, cells + n) - cells);
    }
    const int n_cols = bitmap->n_cols;
    int status = 0;
    int p = entries[0].id;
    /* The walk over the entries needs three of them. */
    for (int k = 1; k < n && n > 2 && status == 0; k++) {
        const int c = entries[k].id;
        if (c == p)
            continue;
        if (abs(c / n_cols - p / n_cols) > 1 || abs(c % n_cols - p % n_cols) > 1) {
            p = c;
            continue;
        }
        status = examine_cell(bitmap, ext_color, int_color, is_island, n, entries, mode, k, p, cells, n_cells);
        p = c;
    }
    TOV_FREE_SOME(cells);
    /* Where the traced band is wider than a cell the walk above can miss
     * enclosed cells: any run it left is decided by one point. */
    if (status == 0) {
        paint_traced(bitmap, entries, n, ext_color);
        status = fill_enclosed(bitmap, ext_color, int_color, entries, mode);
        paint_traced(bitmap, entries, n, 0xFF);
    }
    return TOV_TRACED(status);
}
