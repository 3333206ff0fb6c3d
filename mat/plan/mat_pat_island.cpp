/*
 * mat_pat_island.cpp -- pattern fill of one island: the working pattern
 * (measured, grouped when fine, moved to the origin), the choice between
 * the cell bitmap and the direct grid, the copies and the frame strips.
 */
#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/plan/mat_pat.h"
#include "mat/plan/mat_pat_bmp.h"
#include "mat/plan/mat_pat_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Fills one island with a repeated pattern. The caller's pattern is measured, copied, grouped into
// larger blocks while its pitch is fine against the island, and shifted so that its lower-left
// corner lies at the origin; copies are then made through a cell bitmap or a plain grid, and the
// frame strips are added. Measuring leaves the pattern box in mat_pat_state, where the grouping
// and the bitmap method read it, so it runs again after each grouping. The owns flag follows
// whether the working pattern still borrows the caller's contours, and so decides how it is
// released.
#define ERR_CHECK MAT_PAT_ERR_CHECK

/* ---- pattern records -------------------------------------------------------- */

int mat_pat_move_shape(int dy, int dx, const shape *src, shape *dst)
{
    // Note that this function takes dy before dx, the reverse of mat_pat_move_shapes. All work is
    // done on this local copy and *dst is written last, so src and dst may be the same record and
    // a failed move leaves *dst as it was.
    shape s = *src;
    /* Moved points must stay in the coordinate range. */
    auto fits = [](long long v) { return v > -INT_MAX && v < INT_MAX; };
    auto move = [&](point *p) {
        // The sums are formed in long long, so a point near the int limit is refused instead of
        // wrapping; a refused point keeps both of its old coordinates.
        const long long x = (long long)p->x + dx, y = (long long)p->y + dy;
        if (!fits(x) || !fits(y))
            return false;
        p->x = (int)x;
        p->y = (int)y;
        return true;
    };
    switch (s.type) {
    case MAT_SHAPE_LINE:
        TOV_ASSERT(move(&s.s.line.seg.ps) && move(&s.s.line.seg.pe), ERR_CHECK);
        break;
    case MAT_SHAPE_CIRCLE:
    case MAT_SHAPE_SQUARE:
        TOV_ASSERT(move(&s.s.circle.pc), ERR_CHECK);
        break;
    case MAT_SHAPE_RECT:
        TOV_ASSERT(move(&s.s.rect.pll), ERR_CHECK);
        break;
    case MAT_SHAPE_CONT: {
        mat_cont_struc *dup = NULL;
        // The record holds a contour by pointer, so the flat copy above would share it; the
        // duplicate gives *dst polygons of its own.
        TOV_TRY(mat__cont_dup(src->s.cont, &dup));
        trans tr;
        // With the other fields at zero, cos_fi 1.0 makes the transform a pure shift.
        memset(&tr, 0, sizeof tr);
        tr.off_x = dx;
        tr.off_y = dy;
        tr.cos_fi = 1.0;
        const int st = mat__cont_trans(dup, &tr);
        if (st != 0) {
            mat_pat_drop(&dup);
            return TOV_TRACED(st);
        }
        s.s.cont = dup;
        break;
    }
    default:
        TOV_CHECK(0, "1==0", ERR_CHECK);
    }
    *dst = s;
    return 0;
}

int mat_pat_move_shapes(shape *shapes, int dx, int dy, int n)
{
    TOV_CHECK(TOV_PTR_OK(shapes) && n >= 0, "((unsigned int)(shapes) > 1000) && n>=0", ERR_CHECK);
    for (int i = 0; i < n; i++)
        TOV_TRY(mat_pat_move_shape(dy, dx, &shapes[i], &shapes[i]));
    return 0;
}

int mat_pat_free_pat(pat *pat)
{
    TOV_CHECK_PTR(pat, ERR_CHECK);
    // The count has to cover finished shapes and no more. mat_pat_group raises n_shapes after each
    // completed shape for this reason, so a half-built pattern can be released here too.
    mat_pat_free_shapes(pat->shapes, pat->n_shapes);
    pat->shapes = NULL;
    pat->n_shapes = 0;
    return 0;
}

/* Centre and half extents of one pattern shape. */
static int pat_shape_box(const shape *s, long long *cx, long long *cy, long long *hx, long long *hy)
{
    // Each kind is reduced to a centre and half extents, so mat_pat_bbox can treat them alike. A
    // line from x 0 to 100 with r 5 gives centre 50 and half extent 55, thus a box from -5 to 105.
    switch (s->type) {
    case MAT_SHAPE_LINE: {
        const long long r = MAT_W_GET_R(s->s.line.w);
        *cx = ((long long)s->s.line.seg.ps.x + s->s.line.seg.pe.x) / 2;
        *cy = ((long long)s->s.line.seg.ps.y + s->s.line.seg.pe.y) / 2;
        *hx = llabs(s->s.line.seg.ps.x - *cx) + r;
        *hy = llabs(s->s.line.seg.ps.y - *cy) + r;
        return 0;
    }
    case MAT_SHAPE_CIRCLE:
    case MAT_SHAPE_SQUARE:
        *cx = s->s.circle.pc.x;
        *cy = s->s.circle.pc.y;
        *hx = *hy = s->s.circle.r;
        return 0;
    case MAT_SHAPE_RECT:
        *hx = s->s.rect.w / 2;
        *hy = s->s.rect.h / 2;
        *cx = s->s.rect.pll.x + *hx;
        *cy = s->s.rect.pll.y + *hy;
        return 0;
    case MAT_SHAPE_CONT: {
        TOV_CHECK_PTR(s->s.cont, ERR_CHECK);
        const limits *l = &s->s.cont[1].e.lim.limits;
        *cx = ((long long)l->x_min + l->x_max) / 2;
        *cy = ((long long)l->y_min + l->y_max) / 2;
        *hx = ((long long)l->x_max - l->x_min) / 2;
        *hy = ((long long)l->y_max - l->y_min) / 2;
        return 0;
    }
    default:
        tov__log_assert("1==0", __FILE__, __LINE__);
        // -1 tells mat_pat_bbox to pass over this shape; any other nonzero status ends the
        // measuring.
        return -1;
    }
}

int mat_pat_bbox(const pat *pat, point *out)
{
    TOV_CHECK(TOV_PTR_OK(pat) && TOV_PTR_OK(pat->shapes) && pat->n_shapes > 0,
              "((unsigned int)(pat) > 1000)&&pat->n_shapes >0", ERR_CHECK);
    TOV_CHECK_PTR(out, ERR_CHECK);
    // The running box is held as a centre and half extents. If no shape can be measured, the call
    // still succeeds with an empty box at (0, 0).
    long long ccx = 0, ccy = 0, hcx = 0, hcy = 0, xmin = 0, ymin = 0;
    bool started = false;
    for (int i = 0; i < pat->n_shapes; i++) {
        long long cx, cy, hx, hy;
        const int st = pat_shape_box(&pat->shapes[i], &cx, &cy, &hx, &hy);
        if (st < 0)
            continue; /* another kind: reported and skipped */
        TOV_TRY(st);
        // Starting at the first shape's centre with zero half extents keeps the point (0, 0) out
        // of the box when the shapes lie far from it.
        if (!started) {
            ccx = cx;
            ccy = cy;
            started = true;
        }
        const long long xmax = ccx + hcx > cx + hx ? ccx + hcx : cx + hx;
        const long long ymax = ccy + hcy > cy + hy ? ccy + hcy : cy + hy;
        xmin = cx - hx < ccx - hcx ? cx - hx : ccx - hcx;
        ymin = cy - hy < ccy - hcy ? cy - hy : ccy - hcy;
        TOV_CHECK(llabs(xmax) < 0x7fffffff / 2 && llabs(ymax) < 0x7fffffff / 2 && llabs(xmin) < 0x7fffffff / 2 &&
                      llabs(ymin) < 0x7fffffff / 2,
                  "abs(xmax) < 0x7fffffff/2 && abs(ymax) < 0x7fffffff/2 && abs(xmin) < 0x7fffffff/2 && "
                  "abs(ymin) < 0x7fffffff/2",
                  ERR_CHECK);
        // The division drops a fraction and hcx is measured from xmax, so the stored size is even:
        // edges 0 and 5 give centre 2, half extent 3 and width 6.
        ccx = (xmax + xmin) / 2;
        ccy = (ymax + ymin) / 2;
        hcx = xmax - ccx;
        hcy = ymax - ccy;
    }
    mat_pat_state.pat_w = (int)(2 * hcx);
    mat_pat_state.pat_h = (int)(2 * hcy);
    out->x = (int)xmin;
    out->y = (int)ymin;
    return 0;
}

/* ceil(v / pitch) + 1 of the grouping, 0 for a pitch above 71582787. */
static long long pat_blocks(int v, int pitch)
{
    // For v 100 and pitch 30 this is 129 / 30 = 4, so the result is 5 blocks. A pitch above the
    // limit gives 1 block, which leaves that axis ungrouped.
    long long c = pitch > 71582787 ? 0 : (v + (long long)pitch - 1) / pitch;
    if (c < 0)
        c = 0;
    return c + 1;
}

int mat_pat_group(const pat *p, struct pat *out_pat)
{
    TOV_CHECK(TOV_PTR_OK(p) && p->n_shapes > 0 && p->dx > 2 && p->dy > 2,
              "((unsigned int)(pat) > 1000) &&pat->n_shapes>0 &&pat->dx>2 &&pat->dy>2", ERR_CHECK);
    // pat_w and pat_h must describe p at this point, so mat_pat_bbox has to have measured it last.
    // mat_pat_dense keeps to this by measuring each grouped pattern before the next pass.
    const long long nx = pat_blocks(mat_pat_state.pat_w, p->dx), ny = pat_blocks(mat_pat_state.pat_h, p->dy);
    const long long count = nx * ny * p->n_shapes;
    TOV_CHECK(count <= INT_MAX && nx * p->dx <= INT_MAX && ny * p->dy <= INT_MAX,
              "n_shapes*nx*ny <= INT_MAX && dx*nx <= INT_MAX && dy*ny <= INT_MAX", ERR_CHECK);
    struct pat np;
    np.shapes = (shape *)TOV_CALLOC(count, (long long)sizeof(shape));
    TOV_CHECK(TOV_PTR_OK(np.shapes), "((unsigned int)(new_pat.shapes) > 1000)", ERR_CHECK);
    np.n_shapes = 0;
    // The new pitch spans whole old pitches: 5 blocks at pitch 30 give 150. It therefore stays a
    // multiple of the caller's pitch through any number of passes, which the move in
    // mat_pat_island builds on.
    np.dx = (int)(nx * p->dx);
    np.dy = (int)(ny * p->dy);
    for (long long i = 0; i < nx; i++)
        for (long long j = 0; j < ny; j++)
            for (int k = 0; k < p->n_shapes; k++) {
                const int st = mat_pat_move_shape((int)(j * p->dy), (int)(i * p->dx), &p->shapes[k],
                                                  &np.shapes[np.n_shapes]);
                if (st != 0) {
                    mat_pat_free_pat(&np);
                    return TOV_TRACED(st);
                }
                np.n_shapes++;
            }
    *out_pat = np;
    return 0;
}

int mat_pat_dense(const pat *p, const mat_cont_struc *island, int keep_partial, struct pat *out_pat, int *owns_p)
{
    const limits *lim = &island[1].e.lim.limits;
    const long long W = (long long)lim->x_max - lim->x_min, H = (long long)lim->y_max - lim->y_min;
    TOV_CHECK(W > 0 && H > 0, "limits.x_max-limits.x_min>0 && limits.y_max-limits.y_min>0", ERR_CHECK);
    struct pat w = *p;
    w.shapes = (shape *)TOV_MALLOC((long long)p->n_shapes * (long long)sizeof(shape));
    TOV_CHECK(TOV_PTR_OK(w.shapes), "((unsigned int)(dpat_c.shapes) > 1000)", ERR_CHECK);
    memcpy(w.shapes, p->shapes, (size_t)p->n_shapes * sizeof(shape));
    int owns = 0;
    // Grouping needs keep_partial and stops at 15 shapes, after 10 passes or once the smaller
    // ratio of pitch to island reaches 0.012. One shape of 100 by 100 at pitch 100 in an island of
    // 20000 by 20000 starts at 0.005; the first pass makes 2 by 2 blocks, so 4 shapes at pitch 200
    // and ratio 0.01; the second makes 16 shapes at pitch 400, which ends the loop.
    for (int pass = 0; keep_partial && pass < 10 && w.n_shapes < 15; pass++) {
        const double rx = (double)w.dx / (double)W, ry = (double)w.dy / (double)H;
        if ((rx < ry ? rx : ry) >= 0.012)
            break;
        struct pat g;
        int st = mat_pat_group(&w, &g);
        if (st == 0) {
            point corner;
            st = mat_pat_bbox(&g, &corner);
            if (st != 0)
                mat_pat_free_pat(&g);
        }
        // The predecessor goes whether or not the pass worked. From the second pass on it owns its
        // contours and is released with them; in the first they are the caller's, so just the
        // array is freed. After a failure nothing is left for the caller to release.
        if (owns)
            mat_pat_free_pat(&w);
        else
            TOV_FREE(w.shapes);
        if (st != 0)
            return TOV_TRACED(st);
        w = g;
        owns = 1;
    }
    *out_pat = w;
    *owns_p = owns;
    return 0;
}

/* Moves the working pattern by (dx, dy) so that it owns every contour it
 * points at: its own contours are moved in place, the caller's replaced by
 * moved duplicates.  On failure the pattern is as it was. */
static int pat_move_working(pat *w, int owns, int dx, int dy)
{
    if (owns) {
        // A zero move can be skipped here because the contours are already owned. A borrowed
        // pattern goes on to the duplicates below even for a zero move, since mat_pat_island later
        // releases the working pattern together with its contours.
        if (dx == 0 && dy == 0)
            return 0;
        shape *moved = (shape *)TOV_MALLOC((long long)w->n_shapes * (long long)sizeof(shape));
        TOV_CHECK(TOV_PTR_OK(moved), "((unsigned int)(moved) > 1000)", ERR_CHECK);
        for (int i = 0; i < w->n_shapes; i++) {
            const int st = mat_pat_move_shape(dy, dx, &w->shapes[i], &moved[i]);
            if (st != 0) {
                mat_pat_free_shapes(moved, i);
                return TOV_TRACED(st);
            }
        }
        mat_pat_free_shapes(w->shapes, w->n_shapes); /* the contours the moved copies replace */
        w->shapes = moved;
        return 0;
    }
    shape *moved = (shape *)TOV_MALLOC((long long)w->n_shapes * (long long)sizeof(shape));
    TOV_CHECK(TOV_PTR_OK(moved), "((unsigned int)(moved) > 1000)", ERR_CHECK);
    for (int i = 0; i < w->n_shapes; i++) {
        const int st = mat_pat_move_shape(dy, dx, &w->shapes[i], &moved[i]);
        if (st != 0) {
            mat_pat_free_shapes(moved, i);
            return TOV_TRACED(st);
        }
    }
    TOV_FREE(w->shapes); /* the caller's contours stay the caller's */
    w->shapes = moved;
    return 0;
}

/* ---- the two methods ----------------------------------------------------------- */

/* The cell bitmap method for patterns smaller than the island: a whole
 * copy in every clear cell, then the copies of the cells the boundary
 * marks, classified one by one. */
static int pat_island_bitmap(const mat_cont_struc *cont, const pat *w, const pat_const *pc, const point *origin,
                             shape **fill_p, int *n_fill_p)
{
    // The cell is two units larger than the pitch on each axis. The sum is formed in long long so
    // that a pitch close to INT_MAX is caught by the check.
    const long long la = (long long)w->dx + 2, lb = (long long)w->dy + 2;
    TOV_CHECK(la <= INT_MAX && lb <= INT_MAX, "dx+2 <= INT_MAX && dy+2 <= INT_MAX", ERR_CHECK);
    const int a = (int)la, b = (int)lb;
    mat_pat_bmp_set_env(mat_pat_state.pat_w, mat_pat_state.pat_h, mat_pat_state.disp);
    r2p *rects = NULL;
    int n_rects = 0;
    TOV_TRY(mat_pat_r2p_rects(cont, origin, a, b, &rects, &n_rects));
    bmp bitmap;
    memset(&bitmap, 0, sizeof bitmap);
    trace_buff *trace = NULL;
    int n_trace = 0, st = 0;
    // An island without rectangles is an error here, not an empty fill. From this point errors are
    // kept in st instead of returned, so that all buffers reach the common release below.
    if (n_rects <= 0) {
        tov__log_assert("LARGE_PATTERN || num_r2p>0", __FILE__, __LINE__);
        st = ERR_CHECK;
    }
    if (st == 0)
        st = mat_pat_build_bitmap(rects, n_rects, a, b, &bitmap, &trace, &n_trace);
    if (st == 0 && !(bitmap.dx > 0 && bitmap.dy > 0 && TOV_PTR_OK(bitmap.bmp) && bitmap.bmp_length > 0 &&
                     bitmap.bmp_length < 0x7fffffff)) {
        tov__log_assert("bitmap.dx >0 && bitmap.dy >0 && ((unsigned int)(bitmap.bmp) > 1000) && "
                        "bitmap.bmp_length > 0 && bitmap.bmp_length < 0x7fffffff",
                        __FILE__, __LINE__);
        st = ERR_CHECK;
    }
    shape *whole = NULL, *border = NULL;
    int n_whole = 0, n_border = 0;
    if (st == 0)
        st = mat_pat_whole_copies(w, &bitmap, &whole, &n_whole);
    if (st == 0)
        st = mat_pat_border_copies(cont, w, pc, trace, n_trace, a, b, &border, &n_border);
    if (st == 0 && n_whole > 0 && n_border > 0) {
        /* the whole copies first, the border cells' results behind them */
        const long long total = (long long)n_whole + n_border;
        // Until the reallocation has succeeded, whole keeps the old array, so the release at the
        // end can still free it.
        shape *grown = total > INT_MAX ? NULL : (shape *)TOV_REALLOC(whole, total * (long long)sizeof(shape));
        if (!TOV_PTR_OK(grown)) {
            tov__log_assert("((unsigned int)(fill_shape) > 1000)", __FILE__, __LINE__);
            st = ERR_CHECK;
        } else {
            // The records take their contour pointers along, so the border array alone is freed
            // and its contours live on in grown.
            memcpy(grown + n_whole, border, (size_t)n_border * sizeof(shape));
            TOV_FREE(border);
            border = NULL;
            whole = grown;
            n_whole = (int)total;
            n_border = 0;
        }
    } else if (st == 0 && n_whole == 0) {
        whole = border;
        n_whole = n_border;
        border = NULL;
        n_border = 0;
    }
    mat_pat_bmp_free(&bitmap);
    TOV_FREE_SOME(trace);
    TOV_FREE_SOME(rects);
    if (st != 0) {
        mat_pat_free_shapes(whole, n_whole);
        mat_pat_free_shapes(border, n_border);
        return TOV_TRACED(st);
    }
    *fill_p = whole;
    *n_fill_p = n_whole;
    return 0;
}

/* The direct method: one border copy per point of a grid over the island's
 * box, anchored at its lower-left corner. */
static int pat_island_direct(const mat_cont_struc *cont, const pat *w, const pat_const *pc, shape **fill_p,
                             int *n_fill_p)
{
    TOV_CHECK(w->dx > 2 && w->dy > 2, "cdx > 2 && cdy > 2", ERR_CHECK);
    const limits *lim = &cont[1].e.lim.limits;
    const long long W = (long long)lim->x_max - lim->x_min, H = (long long)lim->y_max - lim->y_min;
    // The extra column and row cover the remainder of the division: a box 1000 wide at pitch 300
    // gives 1000 / 300 + 1 = 4 columns, at offsets 0, 300, 600 and 900.
    const long long cols = W / w->dx + 1, rows = H / w->dy + 1, n = cols * rows;
    TOV_CHECK(n + 10 <= INT_MAX / (long long)sizeof(trace_buff), "n_trace <= INT_MAX", ERR_CHECK);
    trace_buff *trace = (trace_buff *)TOV_CALLOC(n + 10, (long long)sizeof(trace_buff));
    TOV_CHECK(TOV_PTR_OK(trace), "((unsigned int)(trace_buffer) > 1000)", ERR_CHECK);
    int k = 0;
    for (long long i = 0; i < cols; i++)
        for (long long j = 0; j < rows; j++, k++) {
            trace[k].x = (int)(lim->x_min + i * w->dx);
            trace[k].y = (int)(lim->y_min + j * w->dy);
        }
    const int st = mat_pat_border_copies(cont, w, pc, trace, k, w->dx, w->dy, fill_p, n_fill_p);
    TOV_FREE(trace);
    return TOV_TRACED(st);
}

static int pat_island_checks(const mat_cont_struc *cont, const pat *pat, const pat_const *pc, shape **fill_shape_p,
                             int *num_fill_shape_p, shape **border_shape_p, int *num_border_shape_p,
                             mat_pat_disp_fn disp)
{
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)), MAT_CONT_OR_POLY_TEXT("cont"),
              ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(pat) && pat->n_shapes > 0 && pat->dx > 2 && pat->dy > 2,
              "((unsigned int)(pat) > 1000) &&pat->n_shapes>0 &&pat->dx>2 &&pat->dy>2", ERR_CHECK);
    TOV_CHECK_PTR(pat->shapes, ERR_CHECK);
    TOV_CHECK_PTR(pc, ERR_CHECK);
    TOV_CHECK_PTR(fill_shape_p, ERR_CHECK);
    TOV_CHECK_PTR(num_fill_shape_p, ERR_CHECK);
    TOV_CHECK_PTR(border_shape_p, ERR_CHECK);
    TOV_CHECK_PTR(num_border_shape_p, ERR_CHECK);
    TOV_CHECK(disp == NULL || TOV_PTR_OK(disp),
              "disp_shape_ptr == ((void *)0) || ((unsigned int)(disp_shape_ptr) > 1000)", ERR_CHECK);
    for (int i = 0; i < pat->n_shapes; i++) {
        const int t = pat->shapes[i].type;
        TOV_CHECK(t == 16 || t == 64 || t == 32 || t == 512 || t == 8,
                  "pat->shapes[i].type == 16 || pat->shapes[i].type == 64 || pat->shapes[i].type == 32 || "
                  "pat->shapes[i].type == 512 || pat->shapes[i].type == 8",
                  ERR_CHECK);
        if (t == MAT_SHAPE_CONT)
            TOV_CHECK(TOV_PTR_OK(pat->shapes[i].s.cont) && (mat_cont_is_cont(pat->shapes[i].s.cont) ||
                                                             mat_cont_is_poly(pat->shapes[i].s.cont)),
                      MAT_CONT_OR_POLY_TEXT("pat->shapes[i].s.cont"), ERR_CHECK);
    }
    return 0;
}

/* Copies and strips of the prepared working pattern. */
static int pat_island_work(const mat_cont_struc *cont, const pat *w, const pat_const *pc, const point *origin,
                           shape **fill_p, int *n_fill_p, sa *strips)
{
    int st = mat_pat_state.large ? pat_island_direct(cont, w, pc, fill_p, n_fill_p)
                                 : pat_island_bitmap(cont, w, pc, origin, fill_p, n_fill_p);
    TOV_TRY(st);
    st = mat_pat_frame_strips(cont, pc, strips);
    if (st == 0 && (*n_fill_p < 0 || strips->n < 0)) {
        tov__log_assert("num_fill_border >= 0 && num_fill_area >= 0", __FILE__, __LINE__);
        st = ERR_CHECK;
    }
    if (st != 0) {
        // The fill is complete by now, so a failure of the strips has to take it back. Clearing
        // the outputs keeps the caller from holding freed memory.
        mat_pat_free_shapes(*fill_p, *n_fill_p);
        *fill_p = NULL;
        *n_fill_p = 0;
    }
    return TOV_TRACED(st);
}

int mat_pat_island(const mat_cont_struc *cont, const pat *pat, const pat_const *pc, const point *origin,
                   shape **fill_shape_p, int *num_fill_shape_p, shape **border_shape_p, int *num_border_shape_p,
                   mat_pat_disp_fn disp_shape_ptr)
{
    TOV_TRY(pat_island_checks(cont, pat, pc, fill_shape_p, num_fill_shape_p, border_shape_p, num_border_shape_p,
                              disp_shape_ptr));
    TOV_CHECK_PTR(origin, ERR_CHECK);
    mat_pat_state.disp = disp_shape_ptr;
    point corner;
    TOV_TRY(mat_pat_bbox(pat, &corner));
    const limits *lim = &cont[1].e.lim.limits;
    const long long W = (long long)lim->x_max - lim->x_min, H = (long long)lim->y_max - lim->y_min;
    const int pw = mat_pat_state.pat_w, ph = mat_pat_state.pat_h;
    // Large means that the island is at least two units smaller than the pattern on both axes: for
    // a pattern of 500 by 500 an island of 498 by 498 qualifies, one of 499 by 498 does not. A
    // pattern above the second limit on both axes qualifies whatever the island. The flag is taken
    // from the caller's ungrouped pattern, before grouping overwrites pat_w and pat_h, and selects
    // the direct method in pat_island_work.
    mat_pat_state.large = (W <= pw - 2LL && H <= ph - 2LL) || (pw > 143165576 && ph > 143165576);

    struct pat w;
    int owns = 0;
    TOV_TRY(mat_pat_dense(pat, cont, pc->keep_partial, &w, &owns));
    int st = mat_pat_bbox(&w, &corner);
    if (st == 0) {
        // The working pitch is a multiple of the caller's, so both remainders are 0 and the move
        // is the negated corner: a corner at (40, -10) gives a move of (-40, 10).
        const long long mx = (long long)(w.dx % pat->dx) - corner.x, my = (long long)(w.dy % pat->dy) - corner.y;
        if (mx > INT_MAX || mx < -INT_MAX || my > INT_MAX || my < -INT_MAX) {
            tov__log_assert("abs(move) < 0x7fffffff", __FILE__, __LINE__);
            st = ERR_CHECK;
        } else {
            st = pat_move_working(&w, owns, (int)mx, (int)my);
        }
    }
    if (st != 0) {
        // pat_move_working leaves the pattern as it was when it fails, so owns still tells which
        // release is right.
        if (owns)
            mat_pat_free_pat(&w);
        else
            TOV_FREE(w.shapes);
        return TOV_TRACED(st);
    }
    /* From here the working pattern owns every contour it holds. */
    shape *fill = NULL;
    int n_fill = 0;
    sa strips;
    memset(&strips, 0, sizeof strips);
    st = pat_island_work(cont, &w, pc, origin, &fill, &n_fill, &strips);
    // The result arrays own their contours, so the working pattern can go before the status is
    // looked at, on success and failure alike.
    mat_pat_free_pat(&w);
    TOV_TRY(st);
    shape *border = NULL;
    if (strips.n > 0) {
        border = (shape *)TOV_MALLOC((long long)strips.n * (long long)sizeof(shape));
        if (!TOV_PTR_OK(border)) {
            mat_pat_sa_free(&strips);
            mat_pat_free_shapes(fill, n_fill);
            TOV_CHECK(0, "((unsigned int)(border_shape) > 1000)", ERR_CHECK);
        }
        memcpy(border, strips.s, (size_t)strips.n * sizeof(shape));
    }
    const int n_border = strips.n;
    TOV_FREE_SOME(strips.s); /* the strips' polygons go with the border array */
    *fill_shape_p = fill;
    *num_fill_shape_p = n_fill;
    *border_shape_p = border;
    *num_border_shape_p = n_border;
    return 0;
}
