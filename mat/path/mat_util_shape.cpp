/*
 * mat_util_shape.cpp -- simplification of shapes, one simple polygon from a
 * chain of edges, arc sampling and arc-centre refinement.
 */
#include <math.h>

#include "mat/boolean/mat_blaze.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_fit.h"
#include "mat/path/mat_util.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* The arc-centre refinement's circle crossings. */
static thread_local mat_int_scratch util_centre_ip;

/* (4 - pi) / 8: the mean gap, per unit of radius, between a circle and its
 * box measured over the box perimeter. */
static const double UTIL_CIRCLE_GAP = 0.10730091830127586;

// The first two records tell a bare polygon, which opens with a polygon record and its limits,
// from a contour. The checked flag must be set as well.
static bool util_single_checked_poly(const mat_cont_struc *c)
{
    return TOV_PTR_OK(c) && MAT_REC_TYPE(&c[0]) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(&c[1]) == MAT_CONT_TYPE_LIM &&
           MAT_POLY_GET_CHECKED(&c[0]);
}

/* The CONT shape becomes `repl`; its contour is freed. */
static void util_replace_cont(shape *s, const shape &repl)
{
    // The pointer is saved first because the assignment overwrites the shape that holds it.
    mat_cont_struc *old = s->s.cont;
    *s = repl;
    mat__cont_free(old);
}

// Tries the simplest form first: a near-square RECT becomes a SQUARE, and a CONT becomes a RECT,
// then a CIRCLE, and failing both has its polygon smoothed. Other types return 0 unchanged.
int mat__util_simplify_shape(shape *shp, int tol)
{
    TOV_CHECK_PTR(shp, MAT_UTIL_ERR_ARG);
    if (shp->type == MAT_SHAPE_RECT) {
        const mat_rect rc = shp->s.rect;
        // With w 100, h 104 and tol 4 the sides differ by 4, which still passes. The centre lies
        // at pll + (50, 52) and r is 204 / 4 = 51, half the mean side.
        if (llabs((long long)rc.w - rc.h) <= tol) {
            shape sq;
            memset(&sq, 0, sizeof(sq));
            sq.type = MAT_SHAPE_SQUARE;
            sq.s.square.pc = {mat_clamp((long long)rc.pll.x + rc.w / 2), mat_clamp((long long)rc.pll.y + rc.h / 2)};
            sq.s.square.r = (int)(((long long)rc.w + rc.h) / 4);
            *shp = sq;
        }
        return 0;
    }
    if (shp->type != MAT_SHAPE_CONT)
        return 0;
    double dev = 0;
    int avr = 0;
    mat_rect box;
    TOV_TRY(mat__cont_is_rect(shp->s.cont, &dev, &avr, &box));
    if (dev == 0.0 && avr <= tol) {
        shape rs;
        memset(&rs, 0, sizeof(rs));
        rs.type = MAT_SHAPE_RECT;
        rs.s.rect = box;
        util_replace_cont(shp, rs);
        return 0;
    }
    const long long wh = (long long)box.w + box.h;
    // A circle fills pi/4 of its box, which 1 - dev is compared with, and its box has w + h = 4r.
    // For a 2000 x 2000 box r is 1000 and tol2 at least 10; with tol2 at 10, avr must lie within
    // 10 of 107 and the sides may differ by 50.
    if (wh > 0 && dev < 1.0) {
        const long long r = wh / 4;
        const long long tol2 = tol > wh / 400 ? tol : wh / 400;
        const bool near = fabs(1.0 - dev - M_PI / 4.0) <= (double)tol2 / (double)(r + 1) &&
                          llabs((long long)avr - (long long)(r * UTIL_CIRCLE_GAP)) <= tol2 &&
                          llabs((long long)box.w - box.h) <= 5 * tol2;
        if (near && r <= INT_MAX / 2 && tol2 <= INT_MAX) {
            shape circ;
            memset(&circ, 0, sizeof(circ));
            circ.type = MAT_SHAPE_CIRCLE;
            circ.s.circle.pc = {mat_clamp((long long)box.pll.x + box.w / 2), mat_clamp((long long)box.pll.y + box.h / 2)};
            circ.s.circle.r = (int)r;
            int same = 0;
            // The figures above only pick candidates; this comparison with the real outline
            // decides. A contour that fails it goes on to the smoothing below.
            TOV_TRY(mat__util_compare_tol(&circ, shp, (int)tol2, &same));
            if (same) {
                util_replace_cont(shp, circ);
                return 0;
            }
        }
    }
    if (util_single_checked_poly(shp->s.cont)) {
        // A failed smoothing is not reported: the cleaning runs instead and its status alone
        // counts.
        if (mat__poly_simplify_and_smoothen(&shp->s.cont, tol, 40, INT_MAX, 1) != 0)
            TOV_TRY(mat__blaze_clean(&shp->s.cont, tol));
    }
    return 0;
}

int mat__util_create_simple_polygon(const shape *edges, int edges_num, int tol, shape *out)
{
    TOV_CHECK_PTR(out, MAT_UTIL_ERR_ARG);
    TOV_CHECK(edges_num > 0, "edges_num > 0", MAT_UTIL_ERR_MEM);
    TOV_CHECK_PTR(edges, MAT_UTIL_ERR_ARG);
    // The edges are reduced in a private array, so the caller's stay as they are. One edge that
    // does not reduce to a segment or curve fails the whole call.
    shape *bare = (shape *)TOV_MALLOC((size_t)edges_num * sizeof(shape));
    TOV_CHECK(bare != nullptr, "edges != ((void *)0)", MAT_UTIL_ERR_MEM);
    for (int i = 0; i < edges_num; i++) {
        const int st = mat_util_bare_edge(&edges[i], &bare[i]);
        if (st != 0 || (bare[i].type != MAT_SHAPE_SEG && bare[i].type != MAT_SHAPE_CURVE)) {
            TOV_FREE(bare);
            TOV_CHECK(0, "edges[i].type & 0", MAT_UTIL_ERR_ARG);
        }
    }
    mat_cont_struc *poly = nullptr;
    // Two records, the polygon's own and its limits, stand before the edges.
    int st = mat__poly_create(edges_num + 2, &poly);
    if (st != 0) {
        TOV_FREE(bare);
        return TOV_TRACED(st);
    }
    memset(out, 0, sizeof(*out));
    out->type = MAT_SHAPE_CONT;
    st = mat__poly_add_mat_shapes(&poly, bare, edges_num);
    TOV_FREE(bare);
    // Stored before the status is tested, so `out` holds the polygon even when this or a later
    // step fails; it is not freed here.
    out->s.cont = poly;
    TOV_TRY(st);
    TOV_CHECK(poly[0].e.poly.nedge > 0, "nedge > 0", MAT_UTIL_ERR_ARG);
    TOV_TRY(mat__poly_close(poly));
    // The edges may run either way round. A chain that reads as a hole is reversed, so the result
    // is an island.
    if (!MAT_POLY_GET_ISLAND(&poly[0]))
        TOV_TRY(mat__poly_change_dir(poly));
    int count = 0;
    TOV_TRY(mat__poly_si(poly, true, nullptr, &count));
    TOV_CHECK(count == 0, "count == 0", MAT_UTIL_ERR_ARG);
    double area = 0;
    TOV_TRY(mat__query_shape_area(out, &area));
    TOV_CHECK(area > tol, "area > tol", MAT_UTIL_ERR_ARG);
    st = mat__poly_simplify_and_smoothen(&out->s.cont, tol, tol, INT_MAX, 1);
    return TOV_TRACED(st);
}

int mat__util_break_arc(const mat_curve *curve, double step, double **points_p, int *num_p)
{
    TOV_CHECK(TOV_PTR_OK(curve) && TOV_PTR_OK(num_p), "((unsigned int)(curve) > 1000)", MAT_UTIL_ERR_ARG);
    mat_curve cv = *curve;
    double w = 0, ang = 0, sweep = 0;
    TOV_TRY(mat__trans_curve_representation(0, &cv, &w, &ang, &sweep));
    double chord = step;
    // Up to 360 the step is used directly as an angle in degrees; above that it is a length. An
    // arc without length takes 90 degrees, which avoids a division by zero, and other lengths end
    // up between 1 and 90 degrees.
    if (step > 360.0) {
        /* a length: the chord angle of that arc length, whichever the sense */
        const double size = w * fabs(sweep);
        chord = size > 0 ? step * 360.0 / size : 90.0;
        chord = chord < 1.0 ? 1.0 : chord > 90.0 ? 90.0 : chord;
    }
    // Rejects a zero or negative step. Small angles are not raised to 1 here: a step of 0.5 stays
    // 0.5 degrees.
    TOV_CHECK(chord > 0, "step > 0", MAT_UTIL_ERR_ARG);
    const double deg = 180.0 / M_PI;
    TOV_TRY(mat__trans_break_arc_stat(cv.pc.x, cv.pc.y, w, w, ang * deg, sweep * deg, chord, points_p, num_p));
    return 0;
}

int mat__util_find_accurate_arc_center(int xs, int ys, int xe, int ye, int xc, int yc, int *new_xc, int *new_yc)
{
    TOV_CHECK(TOV_PTR_OK(new_xc) && TOV_PTR_OK(new_yc),
              "((unsigned int)(new_xc) > 1000) && ((unsigned int)(new_yc) > 1000)", MAT_UTIL_ERR_ARG);
    double r1 = hypot((double)xs - xc, (double)ys - yc) + 0.5;
    double r2 = hypot((double)xe - xc, (double)ye - yc) + 0.5;
    if (r1 == 0)
        r1 = 1;
    if (r2 == 0)
        r2 = 1;
    // Radii less than 5 apart count as equal, and the given centre is returned unchanged.
    if (fabs(r1 - r2) < 5) {
        *new_xc = xc;
        *new_yc = yc;
        return 0;
    }
    const double m = (r1 + r2) / 2;
    TOV_CHECK(m > 0 && m <= INT_MAX, "radius > 0", MAT_UTIL_ERR_ARG);
    ip *list = nullptr;
    TOV_TRY(util_centre_ip.get(4, &list));
    const mat_circle c1 = {{xs, ys}, mat_round(m)}, c2 = {{xe, ye}, mat_round(m)};
    TOV_TRY(mat__int_circle2circle(&c1, &c2, list, 0));
    TOV_CHECK(list->num < 3, "ip.num < 3", MAT_UTIL_ERR_ARG);
    // Without a crossing the midpoint of the ends serves, as it too is equally far from both.
    if (list->num == 0) {
        *new_xc = mat_round(((double)xs + xe) * 0.5);
        *new_yc = mat_round(((double)ys + ye) * 0.5);
        return 0;
    }
    int best = 0;
    double best_d = 0;
    for (int i = 0; i < list->num; i++) {
        // Distances are compared in whole units, and a tie keeps the earlier crossing.
        const double d = floor(hypot((double)list->pt[i].x - xc, (double)list->pt[i].y - yc) + 0.5);
        if (i == 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    *new_xc = list->pt[best].x;
    *new_yc = list->pt[best].y;
    return 0;
}
