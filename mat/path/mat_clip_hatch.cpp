/*
 * mat_clip_hatch.cpp -- hatch cells: the grid cells (axis-parallel or
 * turned by 45 degrees) that meet a pad, or that a shape's boundary cuts,
 * enlarged to cover the grid lines around them and united.
 *
 * The grids are walked in blocks of 5 x 5 cells, so that regions away from
 * the pad (or from the shape's boundary) are rejected with one distance
 * test, and the cells of a block inside the pad are taken without tests
 * of their own; a block on the boundary is narrowed by its rows (columns)
 * of 5 cells in the same way.  Grid positions are computed in 64 bits; a cell whose corners leave
 * the int range is refused.
 */
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/path/mat_clip.h"
#include "mat/path/mat_clip_int.h"
#include "mat/query/mat_dist.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

#define ERR_INT MAT_CLIP_ERR_INT
#define ERR_ARG MAT_CLIP_ERR_ARG
#define ERR_MEM MAT_CLIP_ERR_MEM

/* ---- cells ------------------------------------------------------------------- */

void mat_clip_cells_free(clip_cells *c)
{
    if (!TOV_PTR_OK(c))
        return;
    for (long long i = 0; i < c->num; i++)
        mat__cont_free(c->cells[i].s.cont);
    if (c->cells != NULL)
        TOV_FREE(c->cells);
    memset(c, 0, sizeof *c);
}

static bool in_int(long long v) { return v >= -(long long)INT_MAX && v <= (long long)INT_MAX; }

/* Axis-parallel: corner (x, y), width a, height s.  Diagonal: corner
 * (x, y) and side steps a (along (1, 1)) and s (along (-1, 1)). */
int mat_clip_cell(long long x, long long y, long long a, long long s, int diagonal, shape *cell)
{
    long long c[4][2];
    if (!diagonal) {
        const long long v[4][2] = {{x, y}, {x + a, y}, {x + a, y + s}, {x, y + s}};
        memcpy(c, v, sizeof c);
    } else {
        const long long v[4][2] = {{x, y}, {x + a, y + a}, {x + a - s, y + a + s}, {x - s, y + s}};
        memcpy(c, v, sizeof c);
    }
    point pts[4];
    for (int i = 0; i < 4; i++) {
        TOV_CHECK(in_int(c[i][0]) && in_int(c[i][1]), "cell within the int range", ERR_ARG);
        pts[i].x = (int)c[i][0];
        pts[i].y = (int)c[i][1];
    }
    mat_cont_struc *poly = NULL;
    TOV_TRY(mat__cont_create_simple(pts, 4, false, &poly));
    cell->type = MAT_SHAPE_CONT;
    cell->s.cont = poly;
    return 0;
}

/* Whether the cell is taken: it meets the target and, for the partial
 * hatch, does not lie inside it; *inside (may be null): the cell lies
 * inside the target.  The cell is freed. */
static int cell_taken(const shape *target, shape *cell, int partial, int *take, int *inside)
{
    mat_dist md;
    memset(&md, 0, sizeof md);
    int st = mat__dist(target, cell, &md, DIST_MODE_INT_ONLY);
    mat__cont_free(cell->s.cont);
    cell->s.cont = NULL;
    if (st != 0)
        return TOV_TRACED(st);
    const int within = md.intersect && md.inclusion == MAT_DIST_INC_2_IN_1;
    *take = md.intersect && (!partial || !within);
    if (inside != NULL)
        *inside = within;
    return 0;
}

static int test_cell(const shape *target, long long x, long long y, long long a, long long s, int diagonal,
                     int partial, int *take, int *inside)
{
    shape cell;
    TOV_TRY(mat_clip_cell(x, y, a, s, diagonal, &cell));
    TOV_TRY(cell_taken(target, &cell, partial, take, inside));
    return 0;
}

static int cells_push(clip_cells *c, long long x, long long y, long long a, long long s, int diagonal)
{
    if (c->num == c->n_alloc) {
        long long grow = c->n_alloc * 2 < 1000000 ? c->n_alloc * 2 : 1000000;
        if (grow < c->estimate)
            grow = c->estimate;
        const long long want = c->n_alloc + grow;
        const long long bytes = want * (long long)sizeof(shape);
        shape *grown = want > 0 && bytes / (long long)sizeof(shape) == want
                           ? (shape *)TOV_REALLOC(c->cells, bytes)
                           : NULL;
        TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        c->cells = grown;
        c->n_alloc = want;
    }
    TOV_TRY(mat_clip_cell(x, y, a, s, diagonal, &c->cells[c->num]));
    c->num++;
    return 0;
}

static long long at_least_1000(long long estimate) { return estimate > 1000 ? estimate : 1000; }

/* ---- the two grids ----------------------------------------------------------- */

/* Non-zero: every cell is tested on its own, without the block test that
 * rejects 5 x 5 cells at once (the reference the tests compare with). */
static thread_local int hatch_literal = 0;

void mat_clip_set_literal_hatch(int on) { hatch_literal = on; }

/* Whether the block of 5 x 5 cells may hold a taken cell: a cell lies
 * within its block, so a block that misses the target (or, for the
 * partial hatch, lies inside it) holds none.  *all: the block lies inside
 * the target, so that every cell of it meets the target (taken without a
 * test of its own when the cells inside count). */
static int test_block(const shape *target, long long x, long long y, long long a, long long s, int diagonal,
                      int partial, int *take, int *all)
{
    *all = 0;
    if (hatch_literal) {
        *take = 1;
        return 0;
    }
    int inside = 0;
    TOV_TRY(test_cell(target, x, y, a, s, diagonal, partial, take, &inside));
    *all = *take && inside && !partial;
    return 0;
}

int mat_clip_hatch_orthogonal(const limits *box, int origin_x, int origin_y, int pitch_x, int pitch_y,
                              int line_width, const shape *target, int partial, clip_cells *cells)
{
    TOV_ASSERT(pitch_x >= 3 && pitch_y >= 3 && line_width >= 0, ERR_ARG);
    const long long px = pitch_x, py = pitch_y, hw = line_width / 2;
    const long long xmin = box->x_min, ymin = box->y_min, xmax = box->x_max, ymax = box->y_max;
    long long x0 = origin_x - px * ((origin_x - xmin) / px);
    while (x0 > xmin)
        x0 -= px;
    long long y0 = origin_y - py * ((origin_y - ymin) / py);
    while (y0 > ymin)
        y0 -= py;
    cells->estimate = at_least_1000(((xmax - x0) / px + 1) * ((ymax - y0) / py + 1));
    for (long long x = x0; x < xmax; x += 5 * px) {
        for (long long y = y0; y < ymax; y += 5 * py) {
            int take = 0, all = 0;
            TOV_TRY(test_block(target, x, y, 5 * px, 5 * py, 0, partial, &take, &all));
            if (!take)
                continue;
            for (int i = 0; i < 5; i++) {
                const long long cx = x + i * px;
                if (cx > xmax)
                    continue;
                /* a block on the boundary: its column of 5 cells first */
                int col_all = all;
                if (!all) {
                    TOV_TRY(test_block(target, cx, y, px, 5 * py, 0, partial, &take, &col_all));
                    if (!take)
                        continue;
                }
                for (int j = 0; j < 5; j++) {
                    const long long cy = y + j * py;
                    if (cy > ymax)
                        continue;
                    if (!col_all)
                        TOV_TRY(test_cell(target, cx + 1, cy + 1, px - 2, py - 2, 0, partial, &take, NULL));
                    if (take)
                        TOV_TRY(cells_push(cells, cx - hw, cy - hw, px + 2 * hw, py + 2 * hw, 0));
                }
            }
        }
    }
    return 0;
}

/* Steps needed to bring `value` to `limit` in steps of `step` (> 0), whole
 * steps rounded up. */
static long long steps_up(long long value, long long limit, long long step)
{
    return value >= limit ? 0 : (limit - value + step - 1) / step;
}

int mat_clip_hatch_diagonal(const limits *box, int origin_x, int origin_y, int pitch_x, int pitch_y,
                            int line_width, const shape *target, int partial, clip_cells *cells)
{
    const long long G = pitch_x / 2, K = pitch_y / 2;
    TOV_ASSERT(G >= 2 && K >= 2 && line_width >= 0, ERR_ARG);
    const long long L = (long long)trunc(line_width * sqrt(2.0)) / 2;
    const long long xmin = box->x_min, ymin = box->y_min, xmax = box->x_max, ymax = box->y_max;
    const long long W = xmax - xmin, H = ymax - ymin, xc = xmin + W / 2;
    /* The start on the anti-diagonal through the lower-left corner, near
     * the middle of the box in x: the walks of single steps, taken at
     * once. */
    long long ox = origin_x, oy = origin_y;
    long long diff = ox + oy - (xmin + ymin);
    if (diff > 0) {
        const long long n = (diff + 2 * K - 1) / (2 * K);
        ox -= n * K;
        oy -= n * K;
    } else if (diff < -2 * K) {
        const long long n = steps_up(diff, -2 * K, 2 * K);
        ox += n * K;
        oy += n * K;
    }
    if (ox < xc) {
        const long long n = steps_up(ox, xc, G);
        ox += n * G;
        oy -= n * G;
    } else if (ox - G > xc) {
        const long long n = (ox - G - xc + G - 1) / G;
        ox -= n * G;
        oy += n * G;
    }
    const long long nv = (W + H / 2) / G + 2, nu = (W + H / 2) / K + 2;
    cells->estimate = at_least_1000(nv * nu);
    for (long long a = 0; a < nv; a += 5) {
        for (long long b = 0; b < nu; b += 5) {
            const long long bx = ox - a * G + b * K, by = oy + a * G + b * K;
            if (!(xmin - 5 * K < bx && bx < xmax + 5 * G && ymin - 5 * G - 5 * K < by && by < ymax))
                continue;
            int take = 0, all = 0;
            TOV_TRY(test_block(target, bx, by, 5 * K, 5 * G, 1, partial, &take, &all));
            if (!take)
                continue;
            for (int j = 0; j < 5; j++) {
                /* a block on the boundary: its row of 5 cells first */
                int row_all = all;
                if (!all) {
                    TOV_TRY(test_block(target, bx - j * G, by + j * G, 5 * K, G, 1, partial, &take, &row_all));
                    if (!take)
                        continue;
                }
                for (int i = 0; i < 5; i++) {
                    const long long cx = bx - j * G + i * K, cy = by + j * G + i * K;
                    if (!(xmin - K < cx && cx < xmax + G && ymin - G - K < cy && cy < ymax))
                        continue;
                    if (!row_all)
                        TOV_TRY(test_cell(target, cx, cy + 1, K - 1, G - 1, 1, partial, &take, NULL));
                    if (take)
                        TOV_TRY(cells_push(cells, cx, cy - L, K + L, G + L, 1));
                }
            }
        }
    }
    return 0;
}

/* ---- entries ------------------------------------------------------------------ */

static int check_grid(int pitch_x, int pitch_y, int line_width, char diagonal)
{
    if (diagonal) {
        TOV_CHECK(pitch_x / 2 >= 2 && pitch_y / 2 >= 2, "pitch_x/2 >= 2 && pitch_y/2 >= 2", ERR_ARG);
    } else {
        TOV_CHECK(pitch_x >= 3 && pitch_y >= 3, "pitch_x >= 3 && pitch_y >= 3", ERR_ARG);
    }
    TOV_CHECK(line_width >= 0, "line_width >= 0", ERR_ARG);
    return 0;
}

/* The cells of the chosen layout over the target contour's box. */
static int grid_cells(int origin_x, int origin_y, int pitch_x, int pitch_y, int line_width, char diagonal,
                      mat_cont_struc *target_cont, int partial, clip_cells *cells)
{
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(target_cont, &box));
    shape target;
    target.type = MAT_SHAPE_CONT;
    target.s.cont = target_cont;
    int st = diagonal ? mat_clip_hatch_diagonal(&box, origin_x, origin_y, pitch_x, pitch_y, line_width, &target,
                                                partial, cells)
                      : mat_clip_hatch_orthogonal(&box, origin_x, origin_y, pitch_x, pitch_y, line_width, &target,
                                                  partial, cells);
    if (st != 0) {
        mat_clip_cells_free(cells);
        return TOV_TRACED(st);
    }
    return 0;
}

/* The operand array of the cells (op 1) and room for `extra` more. */
static int cell_ops(const clip_cells *cells, int extra, cont_op **ops_p)
{
    TOV_CHECK(cells->num + extra <= INT_MAX / (long long)sizeof(cont_op), "((unsigned int)(_new_buf) > 1000)",
              ERR_MEM);
    cont_op *ops = (cont_op *)TOV_CALLOC(cells->num + extra, (long long)sizeof(cont_op));
    TOV_CHECK(TOV_PTR_OK(ops), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    for (long long i = 0; i < cells->num; i++) {
        ops[i].shape = cells->cells[i];
        ops[i].op = MAT_COP_OP_UNION;
    }
    *ops_p = ops;
    return 0;
}

int mat__clip_around_pad(int origin_x, int origin_y, int pitch_x, int pitch_y, int line_width, char diagonal,
                         const shape *limit_shape, shape *pad, mat_cont_struc **result_cont)
{
    TOV_CHECK_PTR(pad, ERR_ARG);
    TOV_CHECK_PTR(result_cont, ERR_ARG);
    TOV_CHECK_PTR(limit_shape, ERR_ARG);
    TOV_TRY(check_grid(pitch_x, pitch_y, line_width, diagonal));
    *result_cont = NULL;
    TOV_TRY(mat__cont_shape2(pad));
    mat_cont_struc *pad_cont = NULL;
    TOV_TRY(mat_clip_make_clipper(pad, &pad_cont));
    clip_cells cells;
    memset(&cells, 0, sizeof cells);
    int st = grid_cells(origin_x, origin_y, pitch_x, pitch_y, line_width, diagonal, pad_cont, 0, &cells);
    if (st == 0 && cells.num > 0) {
        cont_op *ops = NULL;
        st = cell_ops(&cells, 1, &ops);
        if (st == 0) {
            /* The engine may shift its operands: the limit goes in as a
             * copy so that the caller's shape stays as it was. */
            const long long n = cells.num;
            ops[n].shape = *limit_shape;
            ops[n].op = MAT_COP_OP_INTERSECT;
            if (limit_shape->type == MAT_SHAPE_CONT)
                st = mat__cont_dup(limit_shape->s.cont, &ops[n].shape.s.cont);
            if (st == 0) {
                mat_cont_struc *res = NULL;
                st = mat__cop_do(ops, (int)n + 1, &res, NULL);
                if (st == 0)
                    *result_cont = res;
                if (limit_shape->type == MAT_SHAPE_CONT)
                    mat__cont_free(ops[n].shape.s.cont);
            }
            TOV_FREE(ops);
        }
    }
    mat_clip_cells_free(&cells);
    mat__cont_free(pad_cont);
    return TOV_TRACED(st);
}

int mat__clip_partial_hatch(int origin_x, int origin_y, int pitch_x, int pitch_y, int line_width, char diagonal,
                            const shape *poly, clip_result **clipped_p, int *num_clipped_p)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK_PTR(clipped_p, ERR_ARG);
    TOV_CHECK_PTR(num_clipped_p, ERR_ARG);
    TOV_TRY(check_grid(pitch_x, pitch_y, line_width, diagonal));
    mat_cont_struc *shape_cont = NULL;
    TOV_TRY(mat_clip_make_clipper(poly, &shape_cont));
    clip_cells cells;
    memset(&cells, 0, sizeof cells);
    clip_sa arr;
    memset(&arr, 0, sizeof arr);
    int st = grid_cells(origin_x, origin_y, pitch_x, pitch_y, line_width, diagonal, shape_cont, 1, &cells);
    if (st == 0 && cells.num > 0) {
        cont_op *ops = NULL;
        st = cell_ops(&cells, 0, &ops);
        mat_cont_struc *uni = NULL;
        if (st == 0) {
            st = mat__cop_do(ops, (int)cells.num, &uni, NULL);
            TOV_FREE(ops);
        }
        if (st == 0)
            st = mat_clip_sa_create(&arr, 100);
        if (st == 0) {
            clip_result r;
            memset(&r, 0, sizeof r);
            r.relation = 4;
            r.shape.type = MAT_SHAPE_CONT;
            r.shape.s.cont = uni;
            st = mat_clip_sa_append(&arr, &r);
            if (st == 0)
                uni = NULL;
        }
        mat__cont_free(uni);
        if (st == 0)
            st = mat_clip_surface(1, shape_cont, &arr);
    }
    mat_clip_cells_free(&cells);
    mat__cont_free(shape_cont);
    if (st != 0) {
        mat_clip_sa_destroy(&arr);
        return TOV_TRACED(st);
    }
    *clipped_p = arr.num > 0 ? arr.s : NULL;
    *num_clipped_p = arr.num;
    return 0;
}
