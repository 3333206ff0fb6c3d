/*
 * mat_pat_cut.cpp -- the parts of border copies that are kept: shapes
 * crossing the border cut to the island in one boolean operation and
 * decomposed into simple polygons, and line shapes clipped so that each
 * stroke, with its width, stays inside the island.
 */
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/fill/mat_fill.h"
#include "mat/plan/mat_pat.h"
#include "mat/path/mat_clip_int.h"
#include "mat/plan/mat_pat_int.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_cross.h"
#include "mat/query/mat_query.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Turns border pattern shapes into fill shapes by two routes. mat_pat_cut_shapes runs one boolean
// operation, walks the result island by island and appends the decomposed polygons to a growable
// array whose pointer, count and capacity go back to the caller. mat_pat_clip_lines keeps strokes
// as lines: it sorts them, erodes the island by the reach of a stroke and cuts the centre line
// against what remains, so a centre line inside the eroded island means a stroke inside the
// original. The sort matters there, because one eroded contour and its edge index serve successive
// lines until the reach changes.
#define ERR_CHECK MAT_PAT_ERR_CHECK

/* ---- cutting ---------------------------------------------------------------- */

/* The pieces of one island of the cut result appended to the fill array. */
static int pat_cut_island(const mat_cont_struc *island, shape **fill, int *c_shape, int *n_alloc)
{
    fill_poly_list list;
    memset(&list, 0, sizeof list);
    TOV_TRY(mat__fill_decompose(island, 0, 0, &list));
    // An island without area may decompose to nothing, which counts as success with nothing
    // appended. An empty list for a positive area is an error, since a piece of the fill would
    // otherwise vanish unnoticed.
    if (list.num == 0) {
        double area = 0.0;
        mat__cont_calc_area(island, &area);
        mat__fill_free_poly_list(&list, 1);
        TOV_CHECK(area <= 0.0, "poly_list.num>0", ERR_CHECK);
        return 0;
    }
    // The test is <= so that one slot stays free after appending, which keeps c_shape < n_alloc,
    // the condition mat_pat_cut_shapes asserts on entry. With n_alloc 10, c_shape 7 and 3
    // polygons, 3 <= 3 grows the array to 110; with 2 polygons it stays at 10 and c_shape ends at
    // 9.
    if ((long long)*n_alloc - *c_shape <= list.num) {
        const long long grown = (long long)list.num + *c_shape + 100;
        shape *g = grown > INT_MAX ? NULL : (shape *)TOV_REALLOC(*fill, grown * (long long)sizeof(shape));
        if (!TOV_PTR_OK(g)) {
            mat__fill_free_poly_list(&list, 1);
            TOV_CHECK(0, "((unsigned int)(fill_shape) > 1000)", ERR_CHECK);
        }
        *fill = g;
        *n_alloc = (int)grown;
    }
    for (int i = 0; i < list.num; i++) {
        shape *s = &(*fill)[(*c_shape)++];
        memset(s, 0, sizeof *s);
        s->type = MAT_SHAPE_CONT;
        s->s.cont = list.polys[i];
    }
    // The polygons belong to the fill array now, so the list is released with 0; the paths that
    // hand nothing over pass 1.
    TOV_TRY(mat__fill_free_poly_list(&list, 0));
    return 0;
}

int mat_pat_cut_shapes(const mat_cont_struc *cont, shape **fill_shape_p, int c_shape, int n_alloc, shape *cut_shape,
                       int n, int *c_shape_p, int *n_alloc_p)
{
    TOV_CHECK_PTR(cont, ERR_CHECK);
    TOV_CHECK_PTR(fill_shape_p, ERR_CHECK);
    TOV_CHECK_PTR(c_shape_p, ERR_CHECK);
    TOV_CHECK_PTR(n_alloc_p, ERR_CHECK);
    TOV_ASSERT(c_shape >= 0 && c_shape < n_alloc, ERR_CHECK);
    // This return leaves c_shape_p and n_alloc_p unwritten, so the caller must have set them to
    // its current count and capacity.
    if (n <= 0)
        return 0;
    TOV_CHECK_PTR(cut_shape, ERR_CHECK);
    cont_op *ops = (cont_op *)TOV_CALLOC((long long)n + 1, (long long)sizeof(cont_op));
    TOV_CHECK(TOV_PTR_OK(ops), "((unsigned int)(cont_op1) > 1000)", ERR_CHECK);
    mat_cont_struc *island = NULL, *res = NULL;
    int st = mat__cont_dup(cont, &island); /* the engine may move its operands */
    if (st != 0) {
        TOV_FREE(ops);
        return TOV_TRACED(ERR_CHECK);
    }
    for (int i = 0; i < n; i++) {
        ops[i].shape = cut_shape[i];
        ops[i].op = MAT_COP_OP_UNION;
    }
    // The island follows all the unions, so the intersection applies to the combined shapes.
    // Placed earlier, it would leave the shapes after it uncut.
    ops[n].shape.type = MAT_SHAPE_CONT;
    ops[n].shape.s.cont = island;
    ops[n].op = MAT_COP_OP_INTERSECT;
    /* Distinct sizes, so that no two operands coincide. */
    for (int i = 0, j = 0; i <= n; i++) {
        // j advances for lines and circles alone and wraps after 49, so no size grows by more than
        // 49. Two lines of half width 100 become 100 and 101, even with a contour shape between
        // them; the 51st line or circle gets 0 again. The island at index n is a contour and
        // passes unchanged.
        shape *s = &ops[i].shape;
        if (s->type == MAT_SHAPE_LINE)
            s->s.line.w = MAT_W_MAKE(MAT_W_GET_R(s->s.line.w) + j, MAT_W_GET_CAP(s->s.line.w));
        else if (s->type == MAT_SHAPE_CIRCLE)
            s->s.circle.r += j;
        else
            continue;
        if (++j == 50)
            j = 0;
    }
    /* The pieces must cover the crossing shapes' inside parts: no
     * simplification of the result and arcs kept within one unit. */
    cop_setup setup;
    st = mat__cop_default_setup(&setup);
    setup.simplify_tol = 0;
    setup.arc_tol = 1;
    if (st == 0)
        st = mat__cop_do(ops, n + 1, &res, NULL);
    if (st == 0)
        st = mat__cont_make_inh(&res);
    int n_isl = 0;
    if (st == 0)
        st = mat__cont_get_nislands(res, &n_isl);
    // pat_cut_island may move the array, so the three values are written back after the loop on
    // failure too. The caller's old pointer could be stale by then, and pieces appended before the
    // failure stay counted.
    shape *fill = *fill_shape_p;
    for (int i = 0; st == 0 && i < n_isl; i++) {
        mat_cont_struc *one = NULL;
        st = mat__cont_get_island(res, i, &one);
        if (st == 0)
            st = pat_cut_island(one, &fill, &c_shape, &n_alloc);
        mat_pat_drop(&one);
    }
    *fill_shape_p = fill;
    *c_shape_p = c_shape;
    *n_alloc_p = n_alloc;
    mat_pat_drop(&res);
    mat_pat_drop(&island);
    TOV_FREE(ops);
    return st == 0 ? 0 : TOV_TRACED(ERR_CHECK);
}

/* ---- clipping lines ------------------------------------------------------------- */

/* Order of the clipping: round caps first, then half width, x extent, y
 * extent, then the line's offset value, where values within 2 count as
 * equal.  Not a strict weak order: sorted by a stable merge sort. */
static int pat_line_cmp(const shape *a, const shape *b)
{
    // Cap and half width lead the key because they determine the erosion distance: lines sharing
    // both become neighbours, and pat_clip_sorted erodes once for the whole run.
    const int ca = MAT_W_GET_CAP(a->s.line.w), cb = MAT_W_GET_CAP(b->s.line.w);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    const int ra = MAT_W_GET_R(a->s.line.w), rb = MAT_W_GET_R(b->s.line.w);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    const long long xa = (long long)a->s.line.seg.pe.x - a->s.line.seg.ps.x;
    const long long xb = (long long)b->s.line.seg.pe.x - b->s.line.seg.ps.x;
    if (xa != xb)
        return xa < xb ? -1 : 1;
    const long long ya = (long long)a->s.line.seg.pe.y - a->s.line.seg.ps.y;
    const long long yb = (long long)b->s.line.seg.pe.y - b->s.line.seg.ps.y;
    if (ya != yb)
        return ya < yb ? -1 : 1;
    // This value is the same wherever a segment of a given extent lies along one straight line, so
    // collinear lines of equal extent tie. From (0,5) to (10,5) it is 0*0 - 5*10 = -50, and from
    // (3,5) to (13,5) also -50; at y = 6 it is -60, which sorts first.
    const float va = (float)((double)a->s.line.seg.ps.x * (double)ya - (double)a->s.line.seg.ps.y * (double)xa);
    const float vb = (float)((double)b->s.line.seg.ps.x * (double)yb - (double)b->s.line.seg.ps.y * (double)xb);
    // The tolerance is what breaks transitivity: 0 ties with 2 and 2 ties with 4, yet 0 sorts
    // before 4.
    if (fabsf(va - vb) <= 2.0f)
        return 0;
    return va < vb ? -1 : 1;
}

// Writes a permutation into order, which needs room for n ints; the lines themselves are not
// moved.
int mat_pat_sort_lines(const shape *lines, int n, int *order)
{
    TOV_CHECK(TOV_PTR_OK(lines) && TOV_PTR_OK(order) && n >= 0, "((unsigned int)(la->s) > 1000)", ERR_CHECK);
    int *tmp = (int *)TOV_MALLOC((long long)(n > 0 ? n : 1) * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(tmp), "((unsigned int)(tmp) > 1000)", ERR_CHECK);
    for (int i = 0; i < n; i++)
        order[i] = i;
    /* Bottom-up merge sort: a run's left element wins ties (input order). */
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are clamped to n, so a last run without a partner has an empty right
            // half and is copied through. With n = 5 and width 2, lo = 4 gives mid = hi = 5.
            const int mid = lo + width < n ? lo + width : n;
            const int hi = lo + 2 * width < n ? lo + 2 * width : n;
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                tmp[k++] = pat_line_cmp(&lines[order[j]], &lines[order[i]]) < 0 ? order[j++] : order[i++];
            while (i < mid)
                tmp[k++] = order[i++];
            while (j < hi)
                tmp[k++] = order[j++];
        }
        memcpy(order, tmp, (size_t)n * sizeof(int));
        // Runs are now 2 * width long, so past n / 2 a single run covers the array and a further
        // doubling of width is avoided. For n = 5 the passes are 1, 2 and 4.
        if (width > n / 2)
            break;
    }
    TOV_FREE(tmp);
    return 0;
}

static double pat_len(point a, point b)
{
    const double dx = (double)a.x - b.x, dy = (double)a.y - b.y;
    return sqrt(dx * dx + dy * dy);
}

/* Appends the piece from a to b of a line when it is longer than 2. */
static int pat_add_piece(sa *out, const shape *line, point a, point b, int block)
{
    // In numbers, a piece is dropped up to a length of 1.5: (0,0) to (1,1), about 1.41, goes,
    // while a length of 2 stays.
    if (pat_len(a, b) + 0.5 <= 2.0)
        return 0;
    // Copying the whole shape first lets the piece inherit the line's width and cap.
    shape piece = *line;
    piece.s.line.seg.ps = a;
    piece.s.line.seg.pe = b;
    TOV_TRY(mat_pat_sa_add(block, out, &piece));
    return 0;
}

// Walks the crossings in pt, which must be ordered from the line's start to its end, and toggles
// between inside and outside at each one. rel tells on which side the start lies. Pieces are
// appended to lines_p, whose storage must already exist.
int mat_pat_line_pieces(const point *pt, const shape *line, int rel, const mat_cont_struc *cont, int num_pt,
                        sa *lines_p)
{
    TOV_CHECK(TOV_PTR_OK(lines_p) && TOV_PTR_OK(lines_p->s), "((unsigned int)(lines_p->s) > 1000)", ERR_CHECK);
    TOV_CHECK(num_pt == 0 || TOV_PTR_OK(pt), "((unsigned int)(pt) > 1000)", ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)), MAT_CONT_OR_POLY_TEXT("cont"),
              ERR_CHECK);
    TOV_ASSERT(num_pt >= 0, ERR_CHECK);
    const point ps = line->s.line.seg.ps, pe = line->s.line.seg.pe;
    const long long block = (long long)num_pt + 100;
    TOV_ASSERT(block <= INT_MAX, ERR_CHECK);
    // Without usable crossings the line is kept whole or not at all, decided by its two end
    // points. An unknown rel takes this path even when crossings exist, as the toggling would have
    // no starting side.
    if (num_pt == 0 || rel == MAT_INT_INOUT_UNKNOWN) {
        int in0 = 0, in1 = 0;
        TOV_TRY(mat__query_point_in_cont(cont, &ps, &in0));
        TOV_TRY(mat__query_point_in_cont(cont, &pe, &in1));
        if (in0 && in1)
            TOV_TRY(mat_pat_sa_add((int)block, lines_p, line));
        return 0;
    }
    TOV_CHECK(rel == MAT_INT_INOUT_OUT || rel == MAT_INT_INOUT_IN, "(rel == 2 ) || (rel == 1 )", ERR_CHECK);
    /* k: the next crossing to use; start: where the open piece starts. */
    int k;
    point start;
    if (rel == MAT_INT_INOUT_IN) {
        start = ps;
        k = 0;
    } else {
        start = pt[0];
        k = 1;
    }
    // A first crossing closer than 1.5 to the start makes rel a poor guide, so the middle of the
    // stretch after that crossing is tested instead. If it is inside, the open piece starts at the
    // crossing. If not, the walk starts at ps, and the tiny piece up to pt[0] is discarded by
    // pat_add_piece.
    if (pat_len(pt[0], ps) + 0.5 < 2.0) {
        const point next = num_pt > 1 ? pt[1] : pe;
        const point mid = {mat_round(((double)pt[0].x + next.x) / 2.0), mat_round(((double)pt[0].y + next.y) / 2.0)};
        int in = 0;
        TOV_TRY(mat__query_point_in_cont(cont, &mid, &in));
        if (in) {
            start = pt[0];
            k = 1;
        } else {
            start = ps;
            k = 0;
        }
    }
    bool open = true;
    for (; k < num_pt; k++) {
        // With rel OUT and crossings A, B, C, start is A and k is 1: B closes the piece A-B, C
        // opens a new one, and the end of the line closes C-pe.
        if (open) {
            TOV_TRY(pat_add_piece(lines_p, line, start, pt[k], (int)block));
            open = false;
        } else {
            start = pt[k];
            open = true;
        }
    }
    if (open)
        TOV_TRY(pat_add_piece(lines_p, line, start, pe, (int)block));
    return 0;
}

/* Offsets this small leave a contour unchanged in the offset engine. */
#define PAT_SMALL_OFFSET 100

/* The island less round-capped strokes of half width dist along all its
 * edges: its erosion by dist, for the distances the offset engine leaves
 * alone.  Null when nothing survives. */
static int pat_erode_small(const mat_cont_struc *cont, int dist, mat_cont_struc **eroded_p)
{
    shape *edges = NULL;
    int n = 0;
    TOV_TRY(mat__cont_edges2shapes(cont, dist, &edges, &n));
    cont_op *ops = (cont_op *)TOV_CALLOC((long long)n + 1, (long long)sizeof(cont_op));
    mat_cont_struc *island = NULL, *res = NULL;
    int st = TOV_PTR_OK(ops) ? mat__cont_dup(cont, &island) : ERR_CHECK;
    if (st == 0) {
        // The island goes in first and the strokes are subtracted from it, so the order of the
        // operands matters. A copy is used, as in mat_pat_cut_shapes.
        ops[0].shape.type = MAT_SHAPE_CONT;
        ops[0].shape.s.cont = island;
        ops[0].op = MAT_COP_OP_UNION;
        for (int i = 0; i < n; i++) {
            ops[i + 1].shape = edges[i];
            ops[i + 1].op = MAT_COP_OP_DIFF;
        }
        st = mat__cop_do(ops, n + 1, &res, NULL);
    }
    int polys = 0;
    if (st == 0)
        st = mat__cont_count_poly(res, &polys);
    // A result without polygons is turned into null here, so callers need to test the pointer
    // alone.
    if (st == 0 && polys == 0)
        mat_pat_drop(&res);
    mat_pat_drop(&island);
    TOV_FREE_SOME(ops);
    TOV_FREE_SOME(edges);
    if (st != 0) {
        mat_pat_drop(&res);
        return TOV_TRACED(st);
    }
    *eroded_p = res;
    return 0;
}

/* The island eroded by a line's reach; null when nothing survives. */
static int pat_erode(const mat_cont_struc *cont, int dist, mat_cont_struc **eroded_p)
{
    *eroded_p = NULL;
    if (dist > 0 && dist < PAT_SMALL_OFFSET)
        return TOV_TRACED(pat_erode_small(cont, dist, eroded_p));
    mat_cont_struc *e = NULL;
    TOV_TRY(mat__cont_dup(cont, &e));
    if (dist == 0) {
        *eroded_p = e;
        return 0;
    }
    char ok = 0;
    const int st = mat__cont_enlarge(&e, -dist, &ok);
    // A status of 0 with ok unset is not an error: the island was too narrow for dist, and the
    // caller gets null with success.
    if (st != 0 || !ok) {
        mat_pat_drop(&e);
        return TOV_TRACED(st);
    }
    *eroded_p = e;
    return 0;
}

// Per-thread switch: when set, pat_clip_sorted builds no edge index and passes -1 to the
// intersection. Other threads keep their own setting.
static thread_local int pat_walk_edges = 0;

void mat_pat_set_clip_walk(int on) { pat_walk_edges = on != 0; }

static void pat_drop_index(int *id)
{
    if (*id >= 0)
        tov__2d_delete(*id);
    *id = -1;
}

static int pat_clip_sorted(const sa *la, const int *order, const mat_cont_struc *cont, ip *ipl, sa *fill)
{
    mat_cont_struc *eroded = NULL;
    int prev = -1, st = 0, index = -1;
    for (int i = 0; st == 0 && i < la->n; i++) {
        const shape *line = &la->s[order[i]];
        const int r = MAT_W_GET_R(line->s.line.w);
        // The corner of a square cap lies r * sqrt(2) from the end point, further than the half
        // width, so r = 100 needs an erosion of 141. Other caps reach just r.
        const int dist = MAT_W_GET_CAP(line->s.line.w) == MAT_CAP_SQUARE ? mat_trunc(r * M_SQRT2) : r;
        // Half widths 5, 5, 8 with round caps cause two erosions. The index describes the edges of
        // the old contour, so it has to go together with it.
        if (i == 0 || dist != prev) {
            mat_pat_drop(&eroded);
            pat_drop_index(&index);
            st = pat_erode(cont, dist, &eroded);
            /* An index of the eroded island's edges spares the walk of all
             * of them for every line (none for small islands). */
            if (st == 0 && eroded && !pat_walk_edges && mat_clip_edge_index(eroded, &index) != 0)
                st = ERR_CHECK;
            prev = dist;
        }
        if (st != 0 || !eroded)
            continue; /* nothing survives the erosion: no pieces of this width */
        int rel = MAT_INT_INOUT_UNKNOWN;
        st = mat__int_seg2cont(&line->s.line.seg, eroded, 0, MAT_INT_CROSS_INOUT, index, ipl, &rel);
        if (st == 0)
            st = mat_pat_line_pieces(ipl->pt, line, rel, eroded, ipl->num, fill);
    }
    pat_drop_index(&index);
    mat_pat_drop(&eroded);
    return TOV_TRACED(st);
}

// Appends the clipped pieces to fill, which must already be set up, and leaves la in its order,
// since the sorting works on indices. Pieces come out in sorted order, not input order.
int mat_pat_clip_lines(sa *la, const mat_cont_struc *cont, sa *fill)
{
    TOV_CHECK_PTR(la, ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(cont) && mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_CHECK);
    TOV_CHECK_PTR(fill, ERR_CHECK);
    TOV_CHECK_PTR(la->s, ERR_CHECK);
    if (la->n <= 0)
        return 0;
    for (int i = 0; i < la->n; i++)
        TOV_CHECK(la->s[i].type == MAT_SHAPE_LINE, "la->s[i].type == 8", ERR_CHECK);
    ip ipl;
    memset(&ipl, 0, sizeof ipl);
    TOV_TRY(mat__int_construct(&ipl, 10));
    int *order = (int *)TOV_MALLOC((long long)la->n * (long long)sizeof(int));
    // From here on failures are carried in st instead of returned at once, because ipl must still
    // be destructed.
    int st = TOV_PTR_OK(order) ? 0 : ERR_CHECK;
    if (st != 0)
        tov__log_assert("((unsigned int)(order) > 1000)", __FILE__, __LINE__);
    if (st == 0)
        st = mat_pat_sort_lines(la->s, la->n, order);
    if (st == 0)
        st = pat_clip_sorted(la, order, cont, &ipl, fill);
    TOV_FREE_SOME(order);
    mat__int_destruct(&ipl);
    return TOV_TRACED(st);
}
