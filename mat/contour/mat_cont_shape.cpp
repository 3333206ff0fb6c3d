/*
 * mat_cont_shape.cpp -- polygons of pads, strokes, point lists and boxes.
 *
 * Every polygon is built by handing its edge records (type, start point
 * and, for an arc, centre and direction) to the polygon service in one
 * batch and closing it: each edge then ends where the next starts and arcs
 * are re-centred between their ends.  The start points and edge order laid
 * down here are what every later stage sees.
 */
#include "mat/contour/mat_cont_shape.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

// Turns pads, strokes, point lists and boxes into closed polygons. A builder checks its ranges in
// 64 bits, lays out corner points in outline order, wraps them as segment or arc records and, for
// most shapes, hands them to mat_cont_poly_of_edges, which creates, fills and closes the polygon.
// mat__cont_shape picks the builder by the shape's type, and mat__cont_shape2 uses it to turn a
// shape into a contour in place. No state is kept between calls, and a failing status is traced
// and returned.
#define ERR_ARG MAT_CONT_ERR_ARG

// The range is symmetric, so INT_MIN is refused and an accepted coordinate can be negated. The
// argument is 64 bits wide so that callers can form a sum first and test it before narrowing to
// int.
static int coord_ok(long long v)
{
    return v >= -(long long)INT_MAX && v <= (long long)INT_MAX;
}

/* ------------------------------------------------------------------ */
/* shared steps                                                         */
/* ------------------------------------------------------------------ */

mat_cont_struc mat_cont_seg_rec(point ps, point pe)
{
    mat_cont_struc e;
    // Zeroing comes before the type is set, since it would wipe the type; it also leaves no field
    // of the record indeterminate.
    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
    e.e.seg.ps = ps;
    e.e.seg.pe = pe;
    return e;
}

mat_cont_struc mat_cont_curve_rec(point ps, point pe, point pc, int cw)
{
    mat_cont_struc e;
    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_CURVE);
    e.e.curve.ps = ps;
    e.e.curve.pe = pe;
    e.e.curve.pc = pc;
    e.e.curve.flags = cw ? MAT_CURVE_CW_BIT : 0;
    return e;
}

// *poly_p is written only on success; on a failure after creation the polygon is freed here. The
// edges stay the caller's.
int mat_cont_poly_of_edges(mat_cont_struc *edges, int n, mat_cont_struc **poly_p)
{
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat__poly_create(n + 2, &poly));
    // Adding takes the address of poly, so later steps must use poly as it stands after the call.
    // With n = 0 nothing is added and the result rests on the close alone.
    int st = n > 0 ? mat__poly_add_edges(&poly, edges, n) : 0;
    if (st == 0)
        st = mat__poly_close(poly);
    if (st != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    *poly_p = poly;
    return 0;
}

int mat_cont_poly_shrink(const mat_cont_struc *poly, int dist, mat_cont_struc **out)
{
    TOV_TRY(mat__poly_shrink(poly, dist, out));
    return 0;
}

/* ------------------------------------------------------------------ */
/* dispatch                                                             */
/* ------------------------------------------------------------------ */

int mat__cont_shape(const shape *shp, mat_cont_struc **out)
{
    TOV_CHECK_PTR(shp, ERR_ARG);
    TOV_CHECK_PTR(out, ERR_ARG);
    switch (shp->type) {
    case MAT_SHAPE_LINE:
        TOV_TRY(mat__cont_line(&shp->s.line, out));
        return 0;
    case MAT_SHAPE_CIRCLE:
        TOV_TRY(mat__cont_circle(&shp->s.circle, out));
        return 0;
    case MAT_SHAPE_SQUARE:
        TOV_TRY(mat__cont_square(&shp->s.square, out));
        return 0;
    case MAT_SHAPE_RECT:
        TOV_TRY(mat__cont_rect(&shp->s.rect, out));
        return 0;
    case MAT_SHAPE_ARC:
        TOV_TRY(mat__cont_arc(&shp->s.arc, out));
        return 0;
    // A contour shape is duplicated, so the caller gets a polygon of its own, as with the other
    // shape types.
    case MAT_SHAPE_CONT:
        TOV_TRY(mat__cont_dup(shp->s.cont, out));
        return 0;
    default:
        tov__log_assert("shape->type & 0", __FILE__, __LINE__);
        return ERR_ARG;
    }
}

int mat__cont_shape2(shape *shp)
{
    TOV_CHECK_PTR(shp, ERR_ARG);
    if (shp->type == MAT_SHAPE_CONT)
        return 0;
    // The new contour goes to a local first: the builder reads shp->s, the same storage that
    // receives the pointer afterwards. A failure returns before the shape is touched.
    mat_cont_struc *cont = nullptr;
    TOV_TRY(mat__cont_shape(shp, &cont));
    memset(&shp->s, 0, sizeof shp->s);
    shp->type = MAT_SHAPE_CONT;
    shp->s.cont = cont;
    return 0;
}

/* ------------------------------------------------------------------ */
/* pads                                                                 */
/* ------------------------------------------------------------------ */

int mat__cont_circle(const mat_circle *circle, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(circle, ERR_ARG);
    TOV_CHECK_PTR(poly_p, ERR_ARG);
    /* The circle's start and quarter points must be coordinates. */
    long long r = llabs((long long)circle->r);
    // The sums are 64-bit because an int sum could wrap: pc.x = 2147483000 with r = 1000 gives
    // 2147484000, above INT_MAX, and is refused.
    TOV_CHECK(llabs((long long)circle->pc.x) + r <= INT_MAX && llabs((long long)circle->pc.y) + r <= INT_MAX,
              "abs(circle->pc.x) + abs(circle->r) <= INT_MAX && abs(circle->pc.y) + abs(circle->r) <= INT_MAX",
              ERR_ARG);
    // One clockwise arc whose start and end coincide stands for the full circle. For centre (0, 0)
    // and r = 50 it starts at (-50, 0).
    point ps = {circle->pc.x - circle->r, circle->pc.y};
    mat_cont_struc edge = mat_cont_curve_rec(ps, ps, circle->pc, 1);
    TOV_TRY(mat_cont_poly_of_edges(&edge, 1, poly_p));
    return 0;
}

int mat__cont_square(const mat_square *square, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(square, ERR_ARG);
    TOV_CHECK_PTR(poly_p, ERR_ARG);
    long long r = llabs((long long)square->r);
    TOV_CHECK(llabs((long long)square->pc.x) + r <= INT_MAX && llabs((long long)square->pc.y) + r <= INT_MAX,
              "abs(square->pc.x) + abs(square->r) <= INT_MAX && abs(square->pc.y) + abs(square->r) <= INT_MAX",
              ERR_ARG);
    const int x = square->pc.x, y = square->pc.y, s = square->r;
    // r is half the side. Centre (10, 20) with r = 5 gives (5, 15), (5, 25), (15, 25), (15, 15),
    // clockwise with y up. A negative r starts at the opposite corner but keeps the direction.
    const point p[4] = {{x - s, y - s}, {x - s, y + s}, {x + s, y + s}, {x + s, y - s}};
    mat_cont_struc edges[4];
    for (int i = 0; i < 4; i++)
        edges[i] = mat_cont_seg_rec(p[i], p[(i + 1) & 3]);
    TOV_TRY(mat_cont_poly_of_edges(edges, 4, poly_p));
    return 0;
}

int mat__cont_rect(const mat_rect *rect, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(rect, ERR_ARG);
    TOV_CHECK_PTR(poly_p, ERR_ARG);
    const long long x = rect->pll.x, y = rect->pll.y;
    TOV_CHECK(coord_ok(x) && coord_ok(y) && coord_ok(x + rect->w) && coord_ok(y + rect->h),
              "abs(rect->pll.x + rect->w) <= INT_MAX && abs(rect->pll.y + rect->h) <= INT_MAX", ERR_ARG);
    const int x1 = (int)(x + rect->w), y1 = (int)(y + rect->h);
    // Clockwise from pll when w and h are positive; if just one of them is negative, the same
    // order runs counter-clockwise.
    const point p[4] = {{(int)x, (int)y}, {(int)x, y1}, {x1, y1}, {x1, (int)y}};
    mat_cont_struc edges[4];
    for (int i = 0; i < 4; i++)
        edges[i] = mat_cont_seg_rec(p[i], p[(i + 1) & 3]);
    TOV_TRY(mat_cont_poly_of_edges(edges, 4, poly_p));
    return 0;
}

/* ------------------------------------------------------------------ */
/* strokes                                                              */
/* ------------------------------------------------------------------ */

/* How far the stroke's area reaches beyond its axis ends on each axis: r
 * for round caps and axis-parallel square caps, the corner of the turned
 * square pen otherwise (plus a unit for the rounding). */
static int line_in_range(const mat_line *line)
{
    const long long r = MAT_W_GET_R(line->w);
    const point ps = line->seg.ps, pe = line->seg.pe;
    long long rx = r, ry = r;
    // Both differences are non-zero in this branch, so len cannot be zero. For r = 100, dx = 30
    // and dy = 40, len is 50 and reach is 100 * 70 / 50 + 2 = 142.
    if (MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE && ps.x != pe.x && ps.y != pe.y) {
        const double dx = fabs((double)pe.x - ps.x), dy = fabs((double)pe.y - ps.y);
        const double len = sqrt(dx * dx + dy * dy);
        const long long reach = (long long)ceil((double)r * (dx + dy) / len) + 2;
        rx = ry = reach;
    }
    return coord_ok(llabs((long long)ps.x) + rx) && coord_ok(llabs((long long)pe.x) + rx) &&
           coord_ok(llabs((long long)ps.y) + ry) && coord_ok(llabs((long long)pe.y) + ry);
}

int mat__cont_line(const mat_line *line, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(line, ERR_ARG);
    TOV_CHECK_PTR(poly_p, ERR_ARG);
    // This must precede the corner computation below, whose rounded results have to fit an int.
    TOV_CHECK(line_in_range(line), "line area within the int range", ERR_ARG);
    const int r = MAT_W_GET_R(line->w);
    const point ps = line->seg.ps, pe = line->seg.pe;

    if (MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE) {
        shape pen;
        memset(&pen, 0, sizeof pen);
        // The square pen comes back either as a rectangle, which still needs a polygon, or as a
        // finished contour, whose ownership passes to the caller without a copy.
        TOV_TRY(mat__trans_sqr_line_shape(line, &pen));
        if (pen.type == MAT_SHAPE_RECT) {
            TOV_TRY(mat__cont_rect(&pen.s.rect, poly_p));
            return 0;
        }
        TOV_CHECK(pen.type == MAT_SHAPE_CONT, "shape.type == 512", ERR_ARG);
        *poly_p = pen.s.cont; /* handed on as it is */
        return 0;
    }
    // A stroke of no length has no direction to offset from, so its two round caps become one full
    // circle.
    if (ps.x == pe.x && ps.y == pe.y) {
        const mat_circle disc = {ps, r};
        TOV_TRY(mat__cont_circle(&disc, poly_p));
        return 0;
    }
    /* The offset to the left of the axis, exact for the axis directions. */
    double s, c;
    // s and c are r times the sine and cosine of the axis angle. Axis-parallel strokes skip the
    // trigonometry because cos(atan2(1, 0)) is not exactly 0 in floating point.
    if (ps.x == pe.x) {
        s = pe.y > ps.y ? r : -r;
        c = 0.0;
    } else if (ps.y == pe.y) {
        s = 0.0;
        c = pe.x > ps.x ? r : -r;
    } else {
        const double a = atan2((double)pe.y - ps.y, (double)pe.x - ps.x);
        s = r * sin(a);
        c = r * cos(a);
    }
    const point ls = {mat_round(ps.x - s), mat_round(ps.y + c)};
    const point le = {mat_round(pe.x - s), mat_round(pe.y + c)};
    const point re = {mat_round(pe.x + s), mat_round(pe.y - c)};
    const point rs = {mat_round(ps.x + s), mat_round(ps.y - c)};
    // Clockwise outline: left side, end cap, right side back, start cap. For (0, 0) to (100, 0)
    // with r = 10 the corners are (0, 10), (100, 10), (100, -10), (0, -10), and the end cap bulges
    // through (110, 0).
    mat_cont_struc edges[4] = {mat_cont_seg_rec(ls, le), mat_cont_curve_rec(le, re, pe, 1), mat_cont_seg_rec(re, rs),
                               mat_cont_curve_rec(rs, ls, ps, 1)};
    TOV_TRY(mat_cont_poly_of_edges(edges, 4, poly_p));
    return 0;
}

/* ------------------------------------------------------------------ */
/* point lists and boxes                                                */
/* ------------------------------------------------------------------ */

int mat__cont_create_simple(const point *points, int npoints, bool shrink, mat_cont_struc **out)
{
    TOV_CHECK_PTR(points, ERR_ARG);
    TOV_CHECK_PTR(out, ERR_ARG);
    // Must hold before points[npoints - 1] is read below.
    TOV_ASSERT(npoints >= 3, ERR_ARG);
    mat_cont_struc *edges = (mat_cont_struc *)TOV_MALLOC((long long)npoints * (long long)sizeof(mat_cont_struc));
    if (!TOV_PTR_OK(edges))
        return MAT_CONT_ERR_MEM;
    int n = 0;
    // Starting from the last point makes the comparison cyclic: a list that repeats its first
    // point at the end loses the copy at index 0. If all points are equal, no edge is left.
    point prev = points[npoints - 1];
    for (int i = 0; i < npoints; i++) {
        const point p = points[i];
        if (p.x == prev.x && p.y == prev.y)
            continue;
        // The end point is only a placeholder; closing the polygon makes each edge end where the
        // next one starts.
        edges[n++] = mat_cont_seg_rec(p, p);
        prev = p;
    }
    if (n > 0) /* the last edge closes back to the first point */
        edges[n - 1].e.seg.pe = edges[0].e.seg.ps;
    mat_cont_struc *poly = nullptr;
    int st = mat_cont_poly_of_edges(edges, n, &poly);
    TOV_FREE(edges);
    if (st != 0)
        return TOV_TRACED(st);
    // The island flag is read once the polygon is closed; reversing a non-island lets the points
    // be given in either direction.
    if (!MAT_POLY_GET_ISLAND(poly))
        st = mat__poly_change_dir(poly);
    if (st == 0 && shrink) {
        // The offset yields a second polygon. The first is freed only once that succeeds; on
        // failure it is still held in poly and released by the common exit below.
        mat_cont_struc *inner = nullptr;
        st = mat_cont_poly_shrink(poly, -10, &inner);
        if (st == 0) {
            mat__poly_free(poly);
            poly = inner;
        }
    }
    if (st != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    *out = poly;
    return 0;
}

int mat__cont_limits2poly(int x_min, int y_min, int x_max, int y_max, mat_cont_struc **out)
{
    // Point 0 repeats as point 4 and is dropped, so the outline starts at (x_max, y_min) and runs
    // clockwise through the other three corners.
    const point pts[5] = {{x_max, y_max}, {x_max, y_min}, {x_min, y_min}, {x_min, y_max}, {x_max, y_max}};
    TOV_TRY(mat__cont_create_simple(pts, 5, false, out));
    return 0;
}

int mat_cont_round_rect_poly(const point *pc, int w, int h, int r, mat_cont_struc **out)
{
    TOV_CHECK_PTR(out, ERR_ARG);
    *out = nullptr;
    TOV_CHECK_PTR(pc, ERR_ARG);
    // A box too small for its corners answers 0 with *out null, so callers must test the pointer
    // as well as the status. Exactly 2r is accepted and gives sides of zero length.
    if ((long long)w < 2LL * r || (long long)h < 2LL * r)
        return 0;
    // Halving truncates, so w = 101 gives hw = 50 and a width of 100. Since w >= 2r, hw is still
    // at least r and the inset corners do not cross.
    const long long hw = w / 2, hh = h / 2, x = pc->x, y = pc->y;
    TOV_CHECK(coord_ok(x - hw) && coord_ok(x + hw) && coord_ok(y - hh) && coord_ok(y + hh),
              "rounded rectangle within the int range", ERR_ARG);
    const int l = (int)(x - hw), rt = (int)(x + hw), b = (int)(y - hh), t = (int)(y + hh);
    const int il = (int)(x - hw + r), ir = (int)(x + hw - r), ib = (int)(y - hh + r), it = (int)(y + hh - r);
    /* Clockwise from the top left: side, corner, side, corner ... */
    const point start[8] = {{il, t}, {ir, t}, {rt, it}, {rt, ib}, {ir, b}, {il, b}, {l, ib}, {l, it}};
    const point centre[4] = {{ir, it}, {ir, ib}, {il, ib}, {il, it}};
    mat_cont_struc edges[8];
    for (int i = 0; i < 8; i++) {
        const point pe = start[(i + 1) & 7];
        // Corners with a radius below 100 units are cut straight instead of rounded.
        if ((i & 1) && r >= 100)
            edges[i] = mat_cont_curve_rec(start[i], pe, centre[i / 2], 1);
        else
            edges[i] = mat_cont_seg_rec(start[i], pe);
    }
    mat_cont_struc *poly = nullptr;
    // The steps of mat_cont_poly_of_edges are spelled out here because zero-length edges, as from
    // w = 2r or r = 0, must be filtered between adding and closing.
    TOV_TRY(mat__poly_create(10, &poly));
    int st = mat__poly_add_edges(&poly, edges, 8);
    if (st == 0)
        st = mat__poly_filter_zero_length(poly);
    if (st == 0)
        st = mat__poly_close(poly);
    if (st != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    *out = poly;
    return 0;
}
