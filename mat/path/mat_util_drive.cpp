/*
 * mat_util_drive.cpp -- the area a contour sweeps along a segment or an arc,
 * and the stroke offset that smooths it.
 */
#include <math.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_npoly.h"
#include "mat/path/mat_util.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* Chord length, in units, at which an arc trajectory is sampled. */
static const double UTIL_DRIVE_ARC_STEP = 10000.0;

/* Frees the contours of the first n operands and the array. */
static void util_free_ops(cont_op *ops, int n)
{
    // A null array is accepted. Otherwise n must count only slots whose contour is owned by the
    // array: a loop that fails at slot k passes k, so the unfinished slot is not touched.
    if (!ops)
        return;
    for (int i = 0; i < n; i++)
        mat__cont_free(ops[i].shape.s.cont);
    TOV_FREE(ops);
}

// Builds a boolean job: operand 0 is the contour itself, then comes one round stroke of width
// |width| centred on each edge. Uniting the strokes adds their outer halves, subtracting them
// removes their inner halves. With width 10 each stroke has half width 5, so the boundary moves
// out by 5; with -10 it moves in by 5.
int mat_util_cont_stroke_offset(mat_cont_struc **cont_p, int width)
{
    TOV_CHECK(TOV_PTR_OK(cont_p) && TOV_PTR_OK(*cont_p), "((unsigned int)(cont) > 1000)", MAT_UTIL_ERR_ARG);
    if (width == 0)
        return 0;
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(*cont_p, &nrec));
    if (nrec == 0)
        return 0;
    TOV_CHECK(nrec + 1 > 0, "nrec+1 > 0", MAT_UTIL_ERR_MEM);
    cont_op *ops = (cont_op *)TOV_CALLOC(nrec + 1, sizeof(cont_op));
    TOV_CHECK(ops != nullptr, "cont_op != ((void *)0)", MAT_UTIL_ERR_MEM);
    ops[0].shape.type = MAT_SHAPE_CONT;
    ops[0].shape.s.cont = *cont_p;
    ops[0].op = MAT_COP_OP_UNION;
    // INT_MIN has no positive counterpart in int, so it is replaced by INT_MAX instead of being
    // negated.
    const int aw = width < 0 ? (width == INT_MIN ? INT_MAX : -width) : width;
    int ns = 0, serial = 0, st = 0;
    // serial is the iteration cursor: it starts at 0 and a negative value after the call means
    // there are no more edges.
    while (st == 0) {
        mat_cont_struc edge;
        st = mat__cont_get_next_edge(*cont_p, &serial, &edge);
        if (st != 0 || serial < 0)
            break;
        // Slot 0 holds the contour, so stroke ns goes into slot ns + 1; with nrec + 1 slots, ns
        // must stay below nrec.
        if (ns >= nrec) {
            tov__log_assert("ns < nrec", __FILE__, __LINE__);
            st = MAT_UTIL_ERR_ARG;
            break;
        }
        shape e;
        st = mat__cont_edge2shape(&edge, &e);
        // The slot is still zeroed by TOV_CALLOC, so the widening finds no earlier contour pointer
        // to free. Cap 0 gives round ends, which close the corner between neighbouring strokes.
        if (st == 0)
            st = mat__util_thick_edge(&e, &ops[ns + 1].shape, aw, 0);
        if (st == 0) {
            ops[ns + 1].op = width > 0 ? MAT_COP_OP_UNION : MAT_COP_OP_DIFF;
            ns++;
        }
    }
    mat_cont_struc *res = nullptr;
    if (st == 0)
        st = mat__cop_do(ops, ns + 1, &res, nullptr);
    TOV_FREE(ops); /* the strokes hold no blocks; the contour stays the caller's */
    if (st == 0)
        st = mat__cont_make_inh_by_nesting(&res);
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    // The old contour is released only after every step has succeeded; on any failure *cont_p is
    // still the caller's contour and must still be freed by the caller.
    mat__cont_free(*cont_p);
    *cont_p = res;
    return 0;
}

/* n + 1 copies of the contour along the segment ps -> pe into *ops_p;
 * *s_p = the smoothing step. */
static int util_drive_seg(const mat_cont_struc *cont, const mat_seg &sg, cont_op **ops_p, int *nops_p, double *s_p)
{
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(cont, &box));
    double area = 0;
    TOV_TRY(mat__cont_calc_area(cont, &area));
    const double W = (double)box.x_max - box.x_min, H = (double)box.y_max - box.y_min;
    const double side = W < H ? W : H;
    /* a contour without area or box would divide by zero below */
    TOV_CHECK(area > 0 && side > 0, "area > 0 && min(w, h) > 0", MAT_UTIL_ERR_ARG);
    const double L = hypot((double)sg.ps.x - sg.pe.x, (double)sg.ps.y - sg.pe.y);
    // Spacing is about a fifth of the smaller box side, and tighter for contours that fill their
    // box poorly. A 100 x 100 square (area 10000) moved by L = 1000 gives s0 = 5000 and n = 50,
    // hence 51 copies 20 apart and a smoothing step of 5000 / 751, about 6.6. Half the area in the
    // same box would double n.
    const double s0 = L * 5.0 * W * H / area;
    const double n_d = trunc(s0 / side);
    // The limit is tested while the count is still a double, because converting a value beyond
    // int's range is undefined.
    TOV_CHECK(n_d >= 0 && n_d <= MAT_UTIL_DRIVE_MAX_COPIES, "npoints+1 > 0", MAT_UTIL_ERR_MEM);
    const int n = (int)n_d;
    cont_op *ops = (cont_op *)TOV_CALLOC(n + 1, sizeof(cont_op));
    TOV_CHECK(ops != nullptr, "cont_op != ((void *)0)", MAT_UTIL_ERR_MEM);
    // With n = 0 only k = 0 runs; the divisor 1 avoids 0 / 0 and the single copy lands on pe.
    // Otherwise the copies run from pe (t = 0) to ps (t = 1).
    const int div = n > 0 ? n : 1;
    for (int k = 0; k <= n; k++) {
        const double t = (double)k / div;
        trans tr;
        memset(&tr, 0, sizeof(tr));
        tr.off_x = mat_trunc(t * sg.ps.x + (1.0 - t) * sg.pe.x);
        tr.off_y = mat_trunc(t * sg.ps.y + (1.0 - t) * sg.pe.y);
        shape copy;
        memset(&copy, 0, sizeof(copy));
        copy.type = MAT_SHAPE_CONT;
        copy.s.cont = (mat_cont_struc *)cont;
        // copy still points at the caller's contour here, while its slot is later freed by
        // util_free_ops. This therefore relies on mat__trans_shape storing a new contour in copy
        // and leaving the input alone.
        const int st = mat__trans_shape(&copy, &tr);
        if (st != 0) {
            util_free_ops(ops, k);
            return TOV_TRACED(st);
        }
        ops[k].shape = copy;
        ops[k].op = MAT_COP_OP_UNION;
    }
    *ops_p = ops;
    *nops_p = n + 1;
    *s_p = s0 / (15.0 * n + 1.0);
    return 0;
}

/* One swept chord per pair of sample points of the arc. */
static int util_drive_curve(const mat_cont_struc *cont, const mat_curve &cv, cont_op **ops_p, int *nops_p,
                            double *s_p)
{
    double *pts = nullptr;
    int npoints = 0;
    TOV_TRY(mat__util_break_arc(&cv, UTIL_DRIVE_ARC_STEP, &pts, &npoints));
    TOV_CHECK(npoints / 2 > 0, "npoints/2 > 0", MAT_UTIL_ERR_MEM);
    // The sampler counts doubles, two per point: 8 values are 4 points and give 3 chords.
    const int np = npoints / 2;
    /* the sampler's buffer is shared: keep the rounded points */
    point *p = (point *)TOV_MALLOC((size_t)np * sizeof(point));
    TOV_CHECK(p != nullptr, "points != ((void *)0)", MAT_UTIL_ERR_MEM);
    for (int i = 0; i < np; i++)
        p[i] = {mat_round(pts[2 * i]), mat_round(pts[2 * i + 1])};
    cont_op *ops = (cont_op *)TOV_CALLOC(np, sizeof(cont_op));
    if (!ops) {
        TOV_FREE(p);
        TOV_CHECK(0, "cont_op != ((void *)0)", MAT_UTIL_ERR_MEM);
    }
    int ns = 0, st = 0;
    for (int i = 0; i + 1 < np && st == 0; i++) {
        if (ns >= np) {
            tov__log_assert("ns < npoints/2", __FILE__, __LINE__);
            st = MAT_UTIL_ERR_ARG;
            break;
        }
        shape chord;
        memset(&chord, 0, sizeof(chord));
        chord.type = MAT_SHAPE_SEG;
        chord.s.seg = {p[i], p[i + 1]};
        mat_cont_struc *swept = nullptr;
        // The recursion is one level deep, since a SEG trajectory goes to util_drive_seg. Each
        // swept result belongs to ops from here on.
        st = mat__util_drive(cont, &chord, &swept);
        if (st == 0) {
            ops[ns].shape.type = MAT_SHAPE_CONT;
            ops[ns].shape.s.cont = swept;
            ops[ns].op = MAT_COP_OP_UNION;
            ns++;
        }
    }
    // The first chord stands for the spacing of all chords. For a chord of 10000 and a 4000 x 6000
    // tool the step is cut to 2000, so the boundary moves by 1000 each way.
    double first = np > 1 ? hypot((double)p[1].x - p[0].x, (double)p[1].y - p[0].y) : 0.0;
    TOV_FREE(p);
    /* The smoothing moves the boundary in and out by half the step: a chord
     * longer than the tool would erase the whole sweep, so the step stays
     * below half the tool's smaller side. */
    limits box;
    if (st == 0)
        st = mat__cont_get_cont_limits(cont, &box);
    if (st == 0) {
        const double side = (double)box.x_max - box.x_min < (double)box.y_max - box.y_min
                                ? (double)box.x_max - box.x_min
                                : (double)box.y_max - box.y_min;
        if (first > side / 2)
            first = side / 2;
    }
    if (st != 0) {
        util_free_ops(ops, ns);
        return TOV_TRACED(st);
    }
    *ops_p = ops;
    *nops_p = ns;
    *s_p = first;
    return 0;
}

int mat__util_drive(const mat_cont_struc *cont, const shape *trajectory, mat_cont_struc **ocont)
{
    // *ocont is cleared right after this check, so an early return or a later failure leaves it
    // null.
    TOV_CHECK(TOV_PTR_OK(ocont), "ocont != ((void *)0)", MAT_UTIL_ERR_ARG);
    *ocont = nullptr;
    if (!TOV_PTR_OK(cont) || !TOV_PTR_OK(trajectory))
        return 0;
    int kind = 0;
    TOV_TRY(mat__cont_get_type(cont, &kind));
    // Must come before the sweep, whose area check would refuse an empty contour.
    if (kind == MAT_CONT_KIND_EMPTY)
        return TOV_TRACED(mat__cont_dup(cont, ocont));
    cont_op *ops = nullptr;
    int nops = 0;
    double s = 0;
    if (trajectory->type == MAT_SHAPE_SEG)
        TOV_TRY(util_drive_seg(cont, trajectory->s.seg, &ops, &nops, &s));
    else if (trajectory->type == MAT_SHAPE_CURVE)
        TOV_TRY(util_drive_curve(cont, trajectory->s.curve, &ops, &nops, &s));
    else
        TOV_CHECK(0, "trajectory->type & 0", MAT_UTIL_ERR_ARG);
    mat_cont_struc *res = nullptr;
    // An arc sampled to a single point yields no chords and so no operands; the result is then an
    // empty contour.
    int st = nops > 0 ? mat__cop_do(ops, nops, &res, nullptr) : mat__cont_create(2, &res);
    // Operands are freed whether or not the union succeeded. When a util_drive_* helper fails it
    // has already freed its own, so the returns above leak nothing.
    util_free_ops(ops, nops);
    // A single operand has no ridges between copies, so it is not smoothed.
    if (st == 0 && nops >= 2) {
        const double g_d = trunc(s);
        const int g = g_d > INT_MAX / 2 ? INT_MAX / 2 : (int)g_d;
        // Shrinking first removes ridges and slivers narrower than about g, and growing restores
        // the rest; the opposite order would fill notches instead. With g = 6 the boundary goes in
        // by 3 and back out by 3. A g of 0 leaves the contour as it is.
        st = mat_util_cont_stroke_offset(&res, -g);
        if (st == 0)
            st = mat_util_cont_stroke_offset(&res, g);
    }
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    *ocont = res;
    return 0;
}
