/*
 * mat_pat_bmp.cpp -- the lattice of the pattern fill's cells and the cell
 * bitmap: whole-cell rectangles anchored at the origin, bitmaps and their
 * copy, addition and merging, the conversions between points, cells and
 * ids, and the display of cells through the host's callback.
 *
 * Sizes and coordinates of the lattice are computed in 64 bits and checked
 * against the int range before they are stored, so a huge island or a tiny
 * cell is refused instead of wrapping.
 */
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/plan/mat_pat_bmp_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* ---- module state ------------------------------------------------------- */

static thread_local int pat_w_state;
// State is per thread, so fills on different threads do not see each other's pattern box or
// callback. The values stay in place until the next set call on the same thread.
static thread_local int pat_h_state;
static thread_local int (*disp_state)(shape *s, int mode);
static thread_local int reference_mode_state;

// Must run before mat_pat_r2p_rects, which refuses a pattern box that is not positive and uses it
// to widen each rectangle. The reference mode is a separate setting and is left as it was.
void mat_pat_bmp_set_env(int pat_w, int pat_h, int (*disp)(shape *s, int mode))
{
    pat_w_state = pat_w;
    pat_h_state = pat_h;
    disp_state = disp;
}

int mat_pat_bmp_pat_w(void) { return pat_w_state; }
int mat_pat_bmp_pat_h(void) { return pat_h_state; }

// Here the flag is only stored and handed back; no function in this module changes its result
// because of it.
void mat_pat_bmp_set_reference_mode(int on) { reference_mode_state = on; }
int mat_pat_bmp_reference_mode(void) { return reference_mode_state; }

// The display functions for cells and trace entries end here. Without a callback the answer is 0,
// so callers need no test of their own and display cannot make a fill fail.
int mat_pat_bmp_show(int x, int y, int w, int h, int mode)
{
    if (disp_state == nullptr)
        return 0;
    // The shape lives on this stack frame, so the callback may use the pointer only until it
    // returns. Clearing it first keeps the fields that are not set below from carrying stale stack
    // contents.
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_RECT;
    s.s.rect.pll.x = x;
    s.s.rect.pll.y = y;
    s.s.rect.w = w;
    s.s.rect.h = h;
    return TOV_TRACED(disp_state(&s, mode));
}

/* ---- whole-cell rectangles ---------------------------------------------- */

static bool in_int(long long v) { return v < 2147483647LL && v > -2147483647LL; }

/* The rectangle of one polygon's limits on the lattice of phase (px, py). */
static int rect_of_limits(const limits *lim, int a, int b, long long px, long long py, mat_rect *r)
{
    // Widening to 64 bits here makes the sums and products below 64-bit as well, so they can be
    // tested against the int range before being narrowed.
    const long long pw = pat_w_state, ph = pat_h_state;
    // Starts one pattern box and 2 units left of the polygon and rounds down to a multiple of a.
    // Division truncates toward zero, so a negative v needs one step more: v = -5 with a = 10
    // gives k = 0, then -1. An exact negative multiple also moves one step, which only adds a
    // spare column.
    long long v = (long long)lim->x_min - pw - 2;
    long long k = v / a;
    if (v < 0)
        k -= 1;
    // Subtracting the phase puts the corner on the anchor's lattice. With a = 10, pattern width 8,
    // x_min = 100 and origin.x = 3, px is 7, v is 90, k is 9 and x is 81, which is 3 - 2 modulo
    // 10.
    long long x = a * k - 2 - px;
    long long w = (long long)lim->y_min - ph - 2;
    long long e = w < 0 ? (w / b - 1) * b : ((long long)lim->y_min / b - ph / b) * b;
    long long y = e - 2 - py;
    TOV_CHECK(in_int(x) && in_int(y), "fabs(r.pll.x) < 2147483647 && fabs(r.pll.y) < 2147483647", PAT_ERR);
    // The width is a multiple of a plus 4. Continuing the example with x_max = 200: (16 + 200 - 81
    // - 1) / 10 = 13, so the width is 134 and the right edge 215, beyond x_max by more than the
    // pattern width of 8. The extra 4 makes mat_pat_bmp_create round up to one more column.
    long long width = a * ((2 * pw + lim->x_max - x - 1) / a) + 4;
    long long height = b * ((2 * ph + lim->y_max - y - 1) / b) + 4;
    TOV_CHECK(in_int(width), "fabs(width) < 2147483647", PAT_ERR);
    TOV_CHECK(in_int(height), "fabs(height) < 2147483647", PAT_ERR);
    // Corner and size can each fit an int while their sum does not, so the far corner is tested on
    // its own. mat_pat_bmp_create repeats this condition on the rectangle it receives.
    TOV_CHECK(width > 2 && height > 2 && x + width < 0x7fffffff && y + height < 0x7fffffff,
              "r.w>2 && r.h>2 && r.pll.x+r.w < 0x7fffffff && r.pll.y+r.h < 0x7fffffff", PAT_ERR);
    r->pll.x = (int)x;
    r->pll.y = (int)y;
    r->w = (int)width;
    r->h = (int)height;
    return 0;
}

// Each polygon gets its own rectangle, but all share one phase, so their lattices line up and
// cells of one bitmap can be carried over to another by whole-cell steps. The outputs are written
// only after the last polygon has succeeded.
int mat_pat_r2p_rects(const mat_cont_struc *cont, const point *origin, int a, int b, r2p **r2p_p,
                      int *num_r2p_p)
{
    TOV_CHECK_PTR(cont, PAT_ERR);
    TOV_CHECK_PTR(origin, PAT_ERR);
    TOV_CHECK_PTR(r2p_p, PAT_ERR);
    TOV_CHECK_PTR(num_r2p_p, PAT_ERR);
    TOV_CHECK(pat_w_state > 0 && pat_h_state > 0, "PAT_W > 0 && PAT_H > 0", PAT_ERR);
    // Also protects the remainders and divisions by a and b below from a zero divisor.
    TOV_CHECK(a > 0 && b > 0, "dx>0&&dy>0", PAT_ERR_GEOM);

    mat_cont_poly_entry *list = nullptr;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &num));
    if (num <= 0 || list == nullptr) {
        TOV_FREE_SOME(list);
        TOV_CHECK(0, "poly_num>0", PAT_ERR_GEOM);
    }
    r2p *out = (r2p *)TOV_MALLOC((long long)num * (long long)sizeof(r2p));
    if (!TOV_PTR_OK(out)) {
        TOV_FREE(list);
        TOV_CHECK(0, "((unsigned int)(r2p) > 1000)", PAT_ERR);
    }
    /* The grid phase of the anchor, from its absolute values. */
    const long long px = a - (llabs((long long)origin->x) % a);
    // The remainder lies in 0 .. b - 1, so the phase lies in 1 .. b: an anchor at 0 gives b, not
    // 0. For b = 10, both 3 and -3 give 7 because the sign is dropped.
    const long long py = b - (llabs((long long)origin->y) % b);
    int status = 0;
    for (int i = 0; i < num && status == 0; i++) {
        // The failures in this loop are logged by hand and leave through status, because list and
        // out must be released before the function returns.
        if (i == 0 && list[i].is_island != 1) {
            tov__log_assert("is_island==1", __FILE__, __LINE__);
            status = PAT_ERR_GEOM;
            break;
        }
        if (i > 0 && list[i].is_island != 0) {
            tov__log_assert("is_island==0", __FILE__, __LINE__);
            status = PAT_ERR_GEOM;
            break;
        }
        mat_cont_struc *poly = nullptr;
        status = mat__cont_get_poly(cont, list[i].nr, &poly);
        if (status == 0 && !TOV_PTR_OK(poly)) {
            tov__log_assert("((unsigned int)(poly) > 1000)", __FILE__, __LINE__);
            status = PAT_ERR;
        }
        if (status != 0)
            break;
        // A borrowed pointer into cont, so the contour has to outlive the array. Releasing the
        // array leaves the polygons untouched.
        out[i].poly = poly;
        // The polygon's limits are read from the record directly after its head record.
        status = rect_of_limits(&poly[1].e.lim.limits, a, b, px, py, &out[i].r);
    }
    TOV_FREE(list);
    if (status != 0) {
        TOV_FREE(out);
        return TOV_TRACED(status);
    }
    *r2p_p = out;
    *num_r2p_p = num;
    return 0;
}

/* ---- bitmaps ---------------------------------------------------------- */

static inline bool bit_get(const bmp *bm, int id) { return (bm->bmp[id >> 3] >> (id & 7)) & 1; }
// The bit helpers do no range check; a caller must have shown that id lies in 0 .. max_id. Id 10
// is bit 2 of byte 1.
static inline void bit_set(bmp *bm, int id) { bm->bmp[id >> 3] |= (unsigned char)(1u << (id & 7)); }
// The complement is computed as an int, so the cast cuts it back to eight bits: for id 10 the mask
// is 0xFB.
static inline void bit_clear(bmp *bm, int id) { bm->bmp[id >> 3] &= (unsigned char)~(1u << (id & 7)); }

// Demanding positive counts also protects the divisions by n_cols in the id conversions. The
// argument is evaluated several times, so pass a plain variable.
#define BMP_OK(bm) (TOV_PTR_OK(bm) && TOV_PTR_OK((bm)->bmp) && (bm)->n_cols > 0 && (bm)->n_row > 0)
#define BMP_OK_TEXT "((unsigned int)(bmp) > 1000) && ((unsigned int)(bmp->bmp) > 1000)"

// Note the argument order: b, the cell height, comes before a, the cell width. Old bits in *bitmap
// are not released, so the record must not own any when it is passed in.
int mat_pat_bmp_create(const r2p *rect, int b, int a, unsigned char fill, bmp *bitmap)
{
    TOV_CHECK_PTR(rect, PAT_ERR);
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    TOV_CHECK(a > 2 && b > 2, "a>2 && b>2", PAT_ERR);
    const mat_rect *r = &rect->r;
    TOV_CHECK(r->w > 2 && r->h > 2 && llabs((long long)r->pll.x) < 0x7fffffff &&
                  llabs((long long)r->pll.y) < 0x7fffffff && (long long)r->pll.x + r->w < 0x7fffffff &&
                  (long long)r->pll.y + r->h < 0x7fffffff,
              "r.w>2 && r.h>2 && abs(r.pll.x) < 0x7fffffff && abs(r.pll.y) < 0x7fffffff && "
              "r.pll.x+r.w < 0x7fffffff && r.pll.y+r.h < 0x7fffffff",
              PAT_ERR);
    // Rounds up so that a partly covered cell still counts. A width of 134 with a = 10 gives 14
    // columns, and 16 with the two margin columns.
    const long long cols = ((long long)r->w + a - 1) / a;
    const long long rows = ((long long)r->h + b - 1) / b;
    const long long n_cols = cols + 2, n_row = rows + 3;
    /* Cell ids, the fill's stack and its step bound all count cells. */
    TOV_CHECK(n_cols * n_row <= INT_MAX, "n_row*n_cols <= 0x7fffffff", PAT_ERR);
    // This only sizes the buffer. Ids run on from row to row without padding: with 17 columns, row
    // 1 starts at id 17, which is bit 1 of byte 2, although a row is counted as 3 bytes. The
    // buffer is therefore never smaller than the cells need, and some bytes at its end may belong
    // to no cell.
    const long long bpr = (n_cols + 7) / 8;
    const long long length = n_row * bpr;
    TOV_CHECK(length > 0 && length < 0x7fffffff, "bmp_length > 0 && bmp_length < 0x7fffffff", PAT_ERR);
    unsigned char *bits = (unsigned char *)TOV_MALLOC(length);
    TOV_CHECK(TOV_PTR_OK(bits), "((unsigned int)(bmp.bmp) > 1000)", PAT_ERR);
    memset(bits, fill, (size_t)length);
    bitmap->bmp = bits;
    bitmap->dx = a;
    bitmap->dy = b;
    bitmap->n_cols = (int)n_cols;
    bitmap->n_row = (int)n_row;
    bitmap->org = r->pll;
    bitmap->bmp_length = (int)length;
    bitmap->bytes_per_row = (int)bpr;
    bitmap->max_id = (int)(n_cols * n_row - 1);
    return 0;
}

int mat_pat_bmp_free(bmp *bitmap)
{
    TOV_CHECK_PTR(bitmap, PAT_ERR);
    if (bitmap->bmp != nullptr)
        TOV_FREE(bitmap->bmp);
    // Clearing the pointer lets the record be freed again without harm, and the other functions
    // then refuse it.
    bitmap->bmp = nullptr;
    bitmap->bmp_length = 0;
    return 0;
}

int mat_pat_bmp_dup(const bmp *bitmap, bmp *copy)
{
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    TOV_CHECK_PTR(copy, PAT_ERR);
    unsigned char *bits = (unsigned char *)TOV_MALLOC(bitmap->bmp_length);
    TOV_CHECK(TOV_PTR_OK(bits), "((unsigned int)(copy->bmp) > 1000)", PAT_ERR);
    memcpy(bits, bitmap->bmp, (size_t)bitmap->bmp_length);
    *copy = *bitmap;
    // The record copy above brought along the source's pointer; replacing it gives each record its
    // own bits, so both must be freed.
    copy->bmp = bits;
    return 0;
}

// Both bitmaps must lie on the same lattice phase, as those made from one mat_pat_r2p_rects call
// do, since the offset between them is taken in whole cells.
int mat_pat_bmp_add(bmp *add_to, const bmp *add_me)
{
    TOV_CHECK(BMP_OK(add_to), "((unsigned int)(add_to) > 1000) && ((unsigned int)(add_to->bmp) > 1000)", PAT_ERR);
    TOV_CHECK(BMP_OK(add_me), "((unsigned int)(add_me) > 1000) && ((unsigned int)(add_me->bmp) > 1000)", PAT_ERR);
    TOV_ASSERT(add_to->dx == add_me->dx && add_to->dy == add_me->dy, PAT_ERR);
    const long long dx = add_me->dx, dy = add_me->dy;
    const long long me_x0 = add_me->org.x, me_y0 = add_me->org.y;
    const long long me_x1 = me_x0 + add_me->n_cols * dx, me_y1 = me_y0 + add_me->n_row * dy;
    const long long to_x0 = add_to->org.x, to_y0 = add_to->org.y;
    const long long to_x1 = to_x0 + add_to->n_cols * dx, to_y1 = to_y0 + add_to->n_row * dy;
    // Because the box of add_me fits inside that of add_to, a copied run of columns cannot spill
    // into the next row of add_to.
    TOV_CHECK(me_x0 >= to_x0 && me_y0 >= to_y0 && me_x1 <= to_x1 && me_y1 <= to_y1,
              "rect_in_rect(&add_me_rect, &add_to_rect)", PAT_ERR);
    for (int i = 1; i <= add_me->n_row - 2; i++) {
        // The left edge of row i maps to column 1 in add_me and to the matching column in add_to.
        // With dx = 10 and org.x of 81 and 61, that is column 20 / 10 + 1 = 3. From there both ids
        // advance together along the row.
        point p = {add_me->org.x, (int)(me_y0 + (long long)(i - 1) * dy)};
        int id_me = 0, id_to = 0;
        TOV_TRY(mat_pat_pt2id(&id_me, add_me, &p));
        TOV_TRY(mat_pat_pt2id(&id_to, add_to, &p));
        for (int j = 0; j < add_me->n_cols - 1; j++)
            if (bit_get(add_me, id_me + j))
                bit_set(add_to, id_to + j);
    }
    return 0;
}

// Cells are paired by id, so both bitmaps need the same org and column count besides the size and
// length tested here.
int mat_pat_bmp_merge(bmp *add_to, const bmp *add_me, unsigned char color, unsigned char other)
{
    TOV_CHECK(BMP_OK(add_to), "((unsigned int)(add_to) > 1000) && ((unsigned int)(add_to->bmp) > 1000)", PAT_ERR);
    TOV_CHECK(BMP_OK(add_me), "((unsigned int)(add_me) > 1000) && ((unsigned int)(add_me->bmp) > 1000)", PAT_ERR);
    TOV_ASSERT(add_to->dx == add_me->dx && add_to->dy == add_me->dy && add_to->bmp_length == add_me->bmp_length,
               PAT_ERR);
    if (color == other)
        return 0;
    unsigned char *to = add_to->bmp;
    const unsigned char *me = add_me->bmp;
    if (color != 0) {
        for (int i = 0; i < add_me->bmp_length; i++)
            if (me[i] != 0)
                to[i] |= me[i];
    } else {
        // Clear cells are the ones wanted, so the inverted byte is merged in: 0xF0 in add_me sets
        // the low four bits. A byte of 0xFF holds no clear cell and is skipped.
        for (int i = 0; i < add_me->bmp_length; i++)
            if (me[i] != 0xFF)
                to[i] |= (unsigned char)~me[i];
    }
    return 0;
}

/* ---- conversions -------------------------------------------------------- */

int mat_pat_pt2id(int *id_p, const bmp *bitmap, const point *p)
{
    TOV_CHECK_PTR(id_p, PAT_ERR);
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    TOV_CHECK_PTR(p, PAT_ERR);
    // The + 1 skips margin column 0. With org.x = 81 and dx = 10, x = 95 gives column 2.
    // Truncation puts x = 75 in column 1 as well, x = 71 in column 0, and x = 61 is refused as
    // column -1.
    const long long col = ((long long)p->x - bitmap->org.x) / bitmap->dx + 1;
    const long long row = ((long long)p->y - bitmap->org.y) / bitmap->dy + 1;
    TOV_CHECK(col >= 0, "col>=0", PAT_ERR);
    TOV_CHECK(row >= 0, "row >= 0", PAT_ERR);
    TOV_CHECK(col < bitmap->n_cols, "col < bmp->n_cols", PAT_ERR);
    TOV_CHECK(row < bitmap->n_row, "row < bmp->n_row", PAT_ERR);
    *id_p = (int)(col + row * bitmap->n_cols);
    return 0;
}

int mat_pat_pt2llc(const bmp *bitmap, const point *p, point *llc)
{
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    TOV_CHECK_PTR(p, PAT_ERR);
    TOV_CHECK_PTR(llc, PAT_ERR);
    // Uses the same truncation as mat_pat_pt2id but without the margin step, so the corner agrees
    // with mat_pat_id2rect for that cell. Only the upper bounds are tested here.
    const long long cx = ((long long)p->x - bitmap->org.x) / bitmap->dx;
    const long long cy = ((long long)p->y - bitmap->org.y) / bitmap->dy;
    TOV_CHECK(cx + 1 < bitmap->n_cols && cy + 1 < bitmap->n_row, "col < bmp->n_cols && row < bmp->n_row",
              PAT_ERR);
    llc->x = (int)(bitmap->org.x + cx * bitmap->dx);
    llc->y = (int)(bitmap->org.y + cy * bitmap->dy);
    return 0;
}

int mat_pat_id2rect(const bmp *bitmap, mat_rect *rect, int id)
{
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    TOV_CHECK_PTR(rect, PAT_ERR);
    const int row = id / bitmap->n_cols, col = id % bitmap->n_cols;
    // A negative id leaves a negative quotient or remainder and is refused, as is an id past the
    // last row.
    TOV_CHECK(col >= 0 && row >= 0 && col < bitmap->n_cols && row < bitmap->n_row,
              "col>=0 &&row>=0 && col<bmp->n_cols &&row<bmp->n_row", PAT_ERR);
    // Worked out in 64 bits because column 0 begins a whole cell left of org, which may fall
    // outside the int range. With 16 columns, org.x = 81 and dx = 10, id 34 is row 2, column 2, so
    // x is 91.
    rect->pll.x = mat_clamp((long long)(col - 1) * bitmap->dx + bitmap->org.x);
    rect->pll.y = mat_clamp((long long)(row - 1) * bitmap->dy + bitmap->org.y);
    rect->w = bitmap->dx;
    rect->h = bitmap->dy;
    return 0;
}

// The id itself is not checked, so the caller must pass one that belongs to the bitmap.
int mat_pat_id2rc(int id, const bmp *bitmap, int *row_p, int *col_p)
{
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    TOV_CHECK_PTR(row_p, PAT_ERR);
    TOV_CHECK_PTR(col_p, PAT_ERR);
    *row_p = id / bitmap->n_cols;
    *col_p = id % bitmap->n_cols;
    return 0;
}

// The result may exceed max_id for bytes at the end of the buffer. With 17 columns and 10 rows
// there are 30 bytes but 170 cells, and byte 29 gives id 232, so compare with max_id before using
// it as a cell.
int mat_pat_byte2id(int *id_p, int byte_num, const bmp *bitmap)
{
    TOV_CHECK_PTR(id_p, PAT_ERR);
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    TOV_CHECK(byte_num >= 0 && byte_num < bitmap->bmp_length, "byte_num < bmp->bmp_length", PAT_ERR);
    *id_p = byte_num * 8;
    return 0;
}

int mat_pat_set_cell(int id, bmp *bitmap, unsigned char color)
{
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    TOV_CHECK(id >= 0 && id <= bitmap->max_id, "id >= 0 && id <= bmp->max_id", PAT_ERR);
    // Any nonzero colour sets the bit, while mat_pat_get_cell reports a set bit as 0xFF, so the
    // exact value passed in is not kept.
    if (color != 0)
        bit_set(bitmap, id);
    else
        bit_clear(bitmap, id);
    return 0;
}

int mat_pat_get_cell(int id, const bmp *bitmap, unsigned char *color_p)
{
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    TOV_CHECK_PTR(color_p, PAT_ERR);
    TOV_CHECK(id >= 0 && id <= bitmap->max_id, "id >= 0 && id <= bmp->max_id", PAT_ERR);
    *color_p = bit_get(bitmap, id) ? MAT_PAT_COLOR_SET : MAT_PAT_COLOR_CLEAR;
    return 0;
}

/* ---- display -------------------------------------------------------- */

int mat_pat_disp_cell(int id, double scale, int mode, const bmp *bitmap)
{
    // Leaves before the id is looked at, so a bad id is reported only while a callback is
    // installed.
    if (disp_state == nullptr)
        return 0;
    mat_rect r;
    TOV_TRY(mat_pat_id2rect(bitmap, &r, id));
    return mat_pat_bmp_show(r.pll.x, r.pll.y, mat_trunc(scale * bitmap->dx), mat_trunc(scale * bitmap->dy), mode);
}

int mat_pat_disp_bmp(const bmp *bitmap)
{
    if (disp_state == nullptr)
        return 0;
    TOV_CHECK(BMP_OK(bitmap), BMP_OK_TEXT, PAT_ERR);
    // Walks the margin cells too. The cell count is at most INT_MAX, so max_id stays below it and
    // the counter cannot overflow.
    for (int id = 0; id <= bitmap->max_id; id++)
        if (bit_get(bitmap, id))
            TOV_TRY(mat_pat_disp_cell(id, 1.0, 1, bitmap));
    return 0;
}

int mat_pat_disp_trace(const trace_buff *entries, int n)
{
    // An empty trace returns before the pointer check, so a null array with n = 0 is accepted.
    if (disp_state == nullptr || n <= 0)
        return 0;
    TOV_CHECK_PTR(entries, PAT_ERR);
    // Draws the pattern box rather than the cell at each corner, showing where a copy placed there
    // would reach. A nonzero answer from the callback stops the loop.
    for (int i = 0; i < n; i++)
        TOV_TRY(mat_pat_bmp_show(entries[i].x, entries[i].y, pat_w_state, pat_h_state, 1));
    return 0;
}
