/*
 * mat_tsp_sfc.cpp -- drill-path ordering: the space-filling curve and the
 * first tour.
 *
 * Every hole gets a code along a Sierpinski-type curve: the normalised
 * square is split into two right isosceles triangles, and each triangle
 * again into two, level by level.  A table of 32 x 32 cells holds the codes
 * of the first eleven levels (two triangles per cell); only the remaining
 * bits are computed per hole.  Holes close on the curve are close in the
 * plane, so the curve order is the first tour and its neighbours in the
 * sorted array are the improvement's candidates.
 */
#include <math.h>
#include <stdlib.h>

#include <mutex>

#include "mat/plan/mat_tsp_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* The process-wide cell table: built once, read-only afterwards. */
static sfc_cell sfc_cells_ST[MAT_TSP_SFC_CELLS * MAT_TSP_SFC_CELLS];
// Level -1 and a NULL index stand for a table not yet built; the whole struct is replaced once the
// cells are filled.
static sfc_table sfc_index_ST = {MAT_TSP_SFC_SIZE, -1, MAT_TSP_SFC_CELLS, NULL};
static std::once_flag sfc_once_ST;
static int sfc_build_status_ST = 0;

// The first call builds the table and callers on other threads wait in call_once, so readers need
// no lock afterwards. The status is kept: after a failed build every later call returns NULL
// without a retry.
const sfc_table *mat_tsp_sfc_table(void)
{
    std::call_once(sfc_once_ST, [] {
        sfc_table table = {MAT_TSP_SFC_SIZE, -1, MAT_TSP_SFC_CELLS, sfc_cells_ST};
        sfc_build_status_ST = mat_tsp_sfc_build(MAT_TSP_SFC_SIZE, MAT_TSP_SFC_CELLS, &table);
        if (sfc_build_status_ST == 0)
            sfc_index_ST = table;
    });
    return sfc_build_status_ST == 0 ? &sfc_index_ST : NULL;
}

/* ---- transform and depth ------------------------------------------------------ */

int mat_tsp_sfc_map(const sfc *s, point p, dpt *out)
{
    TOV_CHECK_PTR(s, MAT_TSP_ERR);
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    // The map shifts and scales but never rotates, so it holds only for a zero angle.
    TOV_CHECK(fabs(s->w2norm.sin_fi) < 0.000001,
              "((sfc->w2norm.sin_fi)>0 ? (sfc->w2norm.sin_fi) : -(sfc->w2norm.sin_fi)) < 0.000001", MAT_TSP_ERR);
    out->x = (double)((long long)p.x - s->w2norm.org_x) * s->w2norm.scale_x;
    out->y = (double)((long long)p.y - s->w2norm.org_y) * s->w2norm.scale_y;
    return 0;
}

// Fits the box into the normalised square and derives the code length from `value`. With v_max_x =
// 2 and v_max_y = 1, e is 2 and a step in y counts as much as a step twice as long in x.
int mat_tsp_sfc_setup(const space *sp, const limits *box, double value, sfc *out)
{
    TOV_CHECK(TOV_PTR_OK(sp), "((unsigned int)(space) > 1000)", MAT_TSP_ERR);
    TOV_CHECK_PTR(box, MAT_TSP_ERR);
    TOV_CHECK(TOV_PTR_OK(out), "((unsigned int)(sfc) > 1000)", MAT_TSP_ERR);
    mat_tsp_metric_euclid = sp->euclid != 0;
    TOV_CHECK(sp->v_max_x > 0 && sp->v_max_y > 0, "space->v_max_x > 0 && space->v_max_y > 0", MAT_TSP_ERR);

    double e = (double)sp->v_max_x / (double)sp->v_max_y;
    double w = (double)((long long)box->x_max - box->x_min);
    double h = (double)((long long)box->y_max - box->y_min);
    // Holes on one line give a box without width or height; the floor of 1 keeps f above zero for
    // the divisions below.
    if (!(w > 1))
        w = 1;
    if (!(h > 1))
        h = 1;
    h *= e;
    // The margin of 1 % maps the far edge of the longer side to about 0.99 of the square, so the
    // cell index there stays below num.
    double f = 1.01 * (w > h ? w : h);
    sfc s;
    s.w2norm.scale_x = (double)MAT_TSP_SFC_SIZE / f;
    s.w2norm.scale_y = e * (double)MAT_TSP_SFC_SIZE / f;
    s.w2norm.sin_fi = 0.0;
    s.w2norm.cos_fi = 1.0;
    s.w2norm.org_x = box->x_min;
    s.w2norm.org_y = box->y_min;
    s.depth = 0;

    /* The resolution: the normalised length of `value` along the shorter
     * scaled axis (value is taken as a distance, so its sign does not
     * matter). */
    double rx = fabs(value) * s.w2norm.scale_x, ry = fabs(value) * s.w2norm.scale_y;
    double r = rx < ry ? rx : ry;
    // A `value` of zero ends here, before it becomes a divisor inside the logarithm.
    TOV_ASSERT(r > 0.000001, MAT_TSP_ERR);
    double c = log((double)MAT_TSP_SFC_SIZE / r) / log(2.0);
    int d = mat_round(c);
    // Halving a length takes two triangle splits, hence two bits each. If r is 1/8 of the square,
    // d is 3 and the depth 8. The cap of 31 keeps a code within an unsigned int.
    long long depth = 2LL * d + 2;
    s.depth = depth > 30 ? 31 : (int)depth;
    *out = s;
    return 0;
}

/* ---- codes ------------------------------------------------------------------ */

int mat_tsp_refine(unsigned int *code, int x, int y, int bits, int s, int ready, int diag)
{
    TOV_CHECK(s > 0 && bits > 0, "size>0 && max_code_length > 0", MAT_TSP_ERR);
    // Splits come in pairs, and the parity of b - ready picks the kind. Codes complete a pair at
    // odd lengths (one bit for the diagonal, then two per halving), so refinement may resume only
    // there.
    TOV_CHECK(ready % 2 == 1, "n_bits_ready % 2 == 1", MAT_TSP_ERR);
    long long u, v;
    // All four triangles are turned into one local frame with u <= v, so the loop needs a single
    // set of rules.
    if (diag == 0) {
        if (x > y) {
            u = (long long)s - x;
            v = (long long)s - y;
        } else {
            u = x;
            v = y;
        }
    } else {
        if ((long long)x + y > s) {
            u = (long long)s - y;
            v = x;
        } else {
            u = y;
            v = (long long)s - x;
        }
    }
    unsigned int c = *code;
    for (int b = ready; b < bits; b++) {
        if ((b - ready) % 2 == 0) {
            c = 2 * c;
            // The first split of a pair cuts along u + v = s. The upper half is turned so that
            // both halves again satisfy u <= v and u + v <= s.
            if (v > s - u) {
                c += 1;
                long long nu = s - v, nv = u;
                u = nu;
                v = nv;
            }
        } else {
            // The second split doubles the coordinates instead of halving s, so no integer
            // precision is lost; afterwards the point lies in the starting triangle shape again.
            u = 2 * u;
            v = 2 * v;
            c = 2 * c;
            if (v > s) {
                c += 1;
                long long nu = v - s, nv = s - u;
                u = nu;
                v = nv;
            }
        }
    }
    *code = c;
    return 0;
}

// Computes a code from the whole square without the table. For x = 6, y = 3, s = 8, level = 3: the
// start bit is 1, u = 2 and v = 5; 5 > 6 fails, giving 2; doubled to 4 and 10, 10 > 8 holds,
// giving 5.
int mat_tsp_square_code(int x, int y, int s, int level, unsigned int *code)
{
    TOV_CHECK_PTR(code, MAT_TSP_ERR);
    unsigned int start = y < x ? 1u : 0u, c = start;
    TOV_TRY(mat_tsp_refine(&c, x, y, level, s, 1, 0));
    TOV_CHECK(c >= start, "new_index >= index", MAT_TSP_ERR);
    *code = c;
    return 0;
}

// The level is the bit count that numbers every triangle once: 32 x 32 cells of two triangles make
// 2048, or 11 bits. The caller supplies room for num * num cells in table->index.
int mat_tsp_sfc_build(int size, int num, sfc_table *table)
{
    TOV_CHECK(TOV_PTR_OK(table) && TOV_PTR_OK(table->index), "((unsigned int)(sfc) > 1000)", MAT_TSP_ERR);
    int level = -1;
    switch (num) {
    case 1: level = 1; break;
    case 2: level = 3; break;
    case 4: level = 5; break;
    case 8: level = 7; break;
    case 16: level = 9; break;
    case 32: level = 11; break;
    case 64: level = 13; break;
    default: break;
    }
    /* A table of no cells has nothing to build. */
    TOV_CHECK(level > 0, "num!=num", MAT_TSP_ERR);
    // The sample points lie at quarters of a cell, which must be whole numbers.
    TOV_CHECK((size/num)%4 ==0 &&size>0, "(size/num)%4 ==0 &&size>0", MAT_TSP_ERR);
    const int b = size / num;
    for (int j = 0; j < num; j++) {
        for (int i = 0; i < num; i++) {
            sfc_cell *cell = &table->index[i + j * num];
            int x0 = i * b, y0 = j * b;
            unsigned int low, upp;
            // The cell diagonals alternate like a chessboard, as the repeated splitting draws
            // them. One point inside each triangle is enough, since all its points share the code
            // at this level.
            if ((i + j) % 2 == 0) {
                cell->diag = 0;
                TOV_TRY(mat_tsp_square_code(x0 + b / 2, y0 + b / 4, size, level, &low));
                TOV_TRY(mat_tsp_square_code(x0 + b / 4, y0 + b / 2, size, level, &upp));
            } else {
                cell->diag = 1;
                TOV_TRY(mat_tsp_square_code(x0 + b / 4, y0 + b / 4, size, level, &low));
                TOV_TRY(mat_tsp_square_code(x0 + 3 * b / 4, y0 + 3 * b / 4, size, level, &upp));
            }
            cell->low_code = (unsigned short)low;
            cell->upp_code = (unsigned short)upp;
            TOV_CHECK(cell->low_code != cell->upp_code,
                      "sfc->index[i + j * num].low_code != sfc->index[i + j * num].upp_code", MAT_TSP_ERR);
        }
    }
    // Written only after every cell has passed its check.
    table->size = size;
    table->level = level;
    table->num = num;
    return 0;
}

// Maps the hole, looks up the code of its cell triangle and refines that with cell-local
// coordinates. For one sfc all codes have equal length, so they compare directly as positions on
// the curve.
int mat_tsp_curve_code(const sfc *s, point p, unsigned int *code)
{
    TOV_CHECK_PTR(code, MAT_TSP_ERR);
    const sfc_table *table = mat_tsp_sfc_table();
    TOV_CHECK(table != NULL, "sfc_index_ST.level >= 0", MAT_TSP_ERR);
    dpt norm_pnt;
    TOV_TRY(mat_tsp_sfc_map(s, p, &norm_pnt));
    // The cast to int below truncates towards zero, so -0.3 would otherwise pass as cell 0.
    TOV_ASSERT(norm_pnt.x >= 0 && norm_pnt.y >= 0, MAT_TSP_ERR);
    const int b = table->size / table->num;
    /* Outside the square the cell check below refuses the point. */
    double ci = norm_pnt.x / b, cj = norm_pnt.y / b;
    // Limited before the cast, because converting a double beyond the int range is undefined; num
    // itself then fails the check.
    int i = ci < table->num ? (int)ci : table->num, j = cj < table->num ? (int)cj : table->num;
    TOV_CHECK(i >= 0 && i < table->num && j >= 0 && j < table->num,
              "i >= 0 && i < sfc_index_ST.num && j >= 0 && j < sfc_index_ST.num", MAT_TSP_ERR);
    int lx = (int)(norm_pnt.x + 0.5) % b, ly = (int)(norm_pnt.y + 0.5) % b;
    const sfc_cell *cell = &table->index[i + j * table->num];
    unsigned int c;
    // These tests, ties included, must match those in mat_tsp_refine, or the added bits would
    // belong to the other triangle.
    if (cell->diag == 1)
        c = lx + ly > b ? cell->upp_code : cell->low_code;
    else
        c = ly < lx ? cell->low_code : cell->upp_code;
    // A depth up to the table level leaves the table code as it is, not shortened.
    if (s->depth > table->level)
        TOV_TRY(mat_tsp_refine(&c, lx, ly, s->depth, b, table->level, cell->diag));
    *code = c;
    return 0;
}

/* ---- first tours ------------------------------------------------------------------ */

int mat_tsp_points_from_pairs(const point *pairs, int n, const sfc *s, tsp_points **out)
{
    // The points stay in input order; sorting is left to the caller, who also owns the array. On
    // failure *out is untouched.
    TOV_CHECK(TOV_PTR_OK(pairs), "((unsigned int)(pairs) > 1000)", MAT_TSP_ERR);
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    TOV_ASSERT(n > 0, MAT_TSP_ERR);
    tsp_points *points = (tsp_points *)TOV_MALLOC((long long)n * (long long)sizeof(tsp_points));
    TOV_CHECK(TOV_PTR_OK(points), "((unsigned int)(points) > 1000)", MAT_TSP_ERR);
    for (int i = 0; i < n; i++) {
        points[i].id = i;
        points[i].index = i;
        // Zero marks a free hole, which mat_tsp_find_sets may still put into a cluster or run.
        points[i].set = 0;
        points[i].p = pairs[i];
        int st = mat_tsp_curve_code(s, pairs[i], &points[i].code);
        if (st != 0) {
            status_check(__FILE__, __LINE__);
            TOV_FREE(points);
            return st;
        }
    }
    *out = points;
    return 0;
}

// Records each hole's place in the given tour in index, then sorts by code. The sort moves the
// holes, so the entries of r no longer serve as positions in points.
int mat_tsp_curve_order(const rout *r, tsp_points *points, int n, const sfc *s)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_ASSERT(n > 0, MAT_TSP_ERR);
    TOV_CHECK(n >= r->num, "num >= rout->num", MAT_TSP_ERR);
    for (int i = 0; i < r->num; i++) {
        int ind = r->rout[i];
        TOV_CHECK(ind >= 0 && ind < n, "ind >=0 && ind < num", MAT_TSP_ERR);
        points[ind].index = i;
        TOV_TRY(mat_tsp_curve_code(s, points[ind].p, &points[ind].code));
    }
    TOV_TRY(mat_tsp_sort_by_code(n, points, s));
    return 0;
}

int mat_tsp_sort_by_code(int n, tsp_points *points, const sfc *s)
{
    (void)s;
    TOV_CHECK(n > 0, "num > 0", MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    // Ordering 3 compares codes and then ids, so holes sharing a smallest triangle still get a
    // fixed order.
    TOV_TRY(mat_tsp_sort_points(points, n, 3));
    return 0;
}
