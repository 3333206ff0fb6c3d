/*
 * mat_fill_ellipse.cpp -- the ellipse fill: an ellipse about the origin is
 * covered by round strokes lying on its major axis, each symmetric about
 * the origin, whose round ends touch the ellipse from inside.  The strokes
 * are placed by recursive refinement between two touch points until the
 * gap between the stroke ends and the ellipse falls below the tolerance.
 */
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_FILL_ERR
#define ERR_MEM MAT_FILL_ERR_MEM

/* The refinement stops laying strokes beyond this many line strokes. */
#define ELLIPSE_MAX_STROKES 500

/* The intersection list of the refinement, kept for the thread. */
static thread_local ip ellipse_ip;

/* The semi-axes and the gap limit of one fill. */
typedef struct ellipse_run {
    int r_w, r_h; /* semi-axes, r_w >= r_h */
    int limit;    /* half the tolerance */
    fill_lines *fl;
} ellipse_run;

static int round_i(double v) { return mat_round(v); }

/* Signed distance of pt from the line p1 -> p2 (positive on its left),
 * the length of p1p2 rounded first; 0 when that length rounds to 0. */
static int mat_fill_point_line_dist(const point *p1, const point *p2, const point *pt, int *dist)
{
    const double dx = (double)p2->x - p1->x, dy = (double)p2->y - p1->y;
    const int len = round_i(sqrt(dx * dx + dy * dy));
    if (len == 0) {
        *dist = 0;
        return 0;
    }
    *dist = round_i((dx * ((double)pt->y - p1->y) - dy * ((double)pt->x - p1->x)) / len);
    return 0;
}

/* The point t of the ellipse whose tangent runs parallel to the chord
 * p1 p2, in the quadrant of the chord. */
static int mat_fill_ellipse_tangent_point(const ellipse_run *run, const point *p1, const point *p2, point *t)
{
    if (!(p2->y != p1->y && p1->x != p2->x)) {
        tov__log_assert("y2 != y1 && x1 != x2", __FILE__, __LINE__);
        return ERR_ARG;
    }
    const double k = ((double)p2->x - p1->x) / ((double)p2->y - p1->y);
    TOV_CHECK(k != 0, "k != 0", ERR_ARG);
    const double ratio = (double)run->r_w / run->r_h;
    const double g = ratio * ratio;
    const double ty = -run->r_h * k / sqrt(g + k * k);
    const double tx = -ty * g / k;
    t->x = round_i(tx);
    t->y = round_i(ty);
    return 0;
}

/* The gap between the chord p1 p2 and the ellipse: the distance of the
 * tangent point t from the chord. */
static int mat_fill_ellipse_gap(const ellipse_run *run, const point *p1, const point *p2, point *t, int *gap)
{
    TOV_TRY(mat_fill_ellipse_tangent_point(run, p1, p2, t));
    return mat_fill_point_line_dist(p1, p2, t, gap);
}

/* The stroke on the x axis whose round ends touch the ellipse at the
 * height r: its half length *x and radius *radius. */
static int mat_fill_ellipse_stroke(int r_w, int r_h, int r, int *x, int *radius)
{
    TOV_CHECK(r_w > 0 && r_h > 0 && r_w >= r_h && r < r_h, "r_w > 0 && r_h > 0 && r_w >= r_h && r < r_h", ERR_ARG);
    const double q = (double)r / r_h;
    const double x_e = r_w * sqrt(1.0 - q * q);
    /* where the ellipse's normal at (x_e, r) meets the x axis, measured
     * back from x_e */
    const double n = x_e * ((double)r_h * r_h) / ((double)r_w * r_w);
    *x = round_i(x_e - n);
    *radius = round_i(sqrt((double)r * r + n * n));
    return 0;
}

/* Where the outlines of strokes s1 and s2 cross in the quadrant of t:
 * *reach 1 when a crossing lies within the limit of the ellipse, *deep 1
 * when one lies farther (a dip between the two strokes). */
static int strokes_reach_ellipse(const ellipse_run *run, int s1, int s2, const point *t, int *reach, int *deep)
{
    *reach = 0;
    *deep = 0;
    if (ellipse_ip.magic != MAT_INT_MAGIC)
        TOV_TRY(mat__int_construct(&ellipse_ip, 10));
    const mat_line l1 = run->fl->lines[s1], l2 = run->fl->lines[s2];
    ellipse_ip.num = 0;
    TOV_TRY(mat__int_line2line(&l1, &l2, &ellipse_ip, 0));
    const double ratio = (double)run->r_w / run->r_h;
    for (int k = 0; k < ellipse_ip.num; k++) {
        const point p = ellipse_ip.pt[k];
        if (p.x == 0 || (long long)p.x * t->x < 0 || (long long)p.y * t->y < 0)
            continue;
        /* the point projected along its ray from the origin */
        const double s = (double)p.y / p.x;
        const double m = sqrt(ratio * ratio * s * s + 1.0);
        const double ex = round_i(run->r_w / m), ey = round_i(run->r_w * s / m);
        const double dx = ex - p.x, dy = ey - p.y;
        if (round_i(sqrt(dx * dx + dy * dy)) < run->limit)
            *reach = 1;
        else
            *deep = 1;
    }
    return 0;
}

/* Refines between the touch points p1 and p2 of the strokes at list
 * positions s1 and s2 (positions, as the list may move while it grows). */
static int mat_fill_ellipse_refine(const ellipse_run *run, point p1, point p2, int s1, int s2)
{
    /* Two touch points that share a grid row or column leave no room for
     * a point between them: the span is as fine as the grid allows. */
    if (p1.x == p2.x || p1.y == p2.y)
        return 0;
    point t;
    int gap = 0;
    TOV_TRY(mat_fill_ellipse_gap(run, &p1, &p2, &t, &gap));
    if (run->fl->num > ELLIPSE_MAX_STROKES)
        return 0;
    int reach = 0, deep = 0;
    TOV_TRY(strokes_reach_ellipse(run, s1, s2, &t, &reach, &deep));
    /* A chord close to the ellipse ends the span unless the two strokes
     * still leave a dip deeper than the limit between them: on a flat
     * ellipse the strokes bend far more than the curve does. */
    if (abs(gap) < run->limit / 8 ? !(deep && !reach) : reach)
        return 0;
    int x = 0, radius = 0;
    TOV_TRY(mat_fill_ellipse_stroke(run->r_w, run->r_h, t.y, &x, &radius));
    const point ps = {-x, 0}, pe = {x, 0};
    TOV_TRY(mat_fill_add_line(run->fl, MAT_CAP_ROUND, &ps, &pe, radius));
    const int s = run->fl->num - 1;
    TOV_TRY(mat_fill_ellipse_refine(run, t, p1, s, s1));
    return mat_fill_ellipse_refine(run, p2, t, s2, s);
}

/* The fill of an ellipse whose wider extent lies along x. */
static int mat_fill_ellipse_core(int width, int height, int tolerance, fill_lines *fill_lines)
{
    const int r_w = width / 2, r_h = height / 2;
    TOV_CHECK(r_w >= r_h && r_h > tolerance, "r_w >= r_h && r_h > tolerance", ERR_ARG);
    const double b = (double)r_h * r_h / r_w;
    const int c = r_w - round_i(b);
    const point ps = {-c, 0}, pe = {c, 0}, origin = {0, 0};
    TOV_TRY(mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &ps, &pe, (int)b));
    const double flash = fmin((double)r_h, (double)r_w * r_w / r_h);
    TOV_TRY(mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &origin, &origin, (int)flash));
    const ellipse_run run = {r_w, r_h, tolerance / 2, fill_lines};
    const point p1 = {r_w, 0}, p2 = {0, r_h};
    const int s1 = fill_lines->num - 2, s2 = fill_lines->num - 1;
    return mat_fill_ellipse_refine(&run, p1, p2, s1, s2);
}

/* Turns every line stroke by 90 degrees about the origin. */
static int mat_fill_rotate_lines(fill_lines *fill_lines)
{
    const point origin = {0, 0};
    for (int k = 0; k < fill_lines->num; k++) {
        mat_seg *seg = &fill_lines->lines[k].seg;
        TOV_TRY(mat__trans_rotate_seg(seg, &origin, 1.0, 0.0, seg));
    }
    return 0;
}

static int mat_fill_ellipse(int width, int height, int tolerance, fill_lines *fill_lines)
{
    if (height <= width)
        return mat_fill_ellipse_core(width, height, tolerance, fill_lines);
    TOV_TRY(mat_fill_ellipse_core(height, width, tolerance, fill_lines));
    return mat_fill_rotate_lines(fill_lines);
}

/* The union of every line stroke of the list into a new contour. */
static int unite_strokes(const fill_lines *fl, mat_cont_struc **res_cont_p)
{
    cont_op *ops = (cont_op *)TOV_CALLOC(fl->num, (int)sizeof(cont_op));
    TOV_CHECK(TOV_PTR_OK(ops), "((unsigned int)(cont_op) > 1000)", ERR_MEM);
    for (int k = 0; k < fl->num; k++) {
        ops[k].shape.type = MAT_SHAPE_LINE;
        ops[k].shape.s.line = fl->lines[k];
        ops[k].op = MAT_COP_OP_UNION;
    }
    const int status = mat__cop_do(ops, fl->num, res_cont_p, nullptr);
    TOV_FREE(ops);
    return TOV_TRACED(status);
}

int mat__fill_ellipse(int width, int height, int tolerance, fill_lines *fill_lines, mat_cont_struc **res_cont_p)
{
    TOV_CHECK(fill_lines == nullptr || TOV_PTR_OK(fill_lines), "((unsigned int)(fill_lines) > 1000)", ERR_ARG);
    TOV_CHECK(res_cont_p == nullptr || TOV_PTR_OK(res_cont_p), "((unsigned int)(res_cont_p) > 1000)", ERR_ARG);
    /* A negative tolerance would let extents of 0 or 1 through to the
     * stroke radii. */
    TOV_CHECK(tolerance >= 0, "tolerance >= 0", ERR_ARG);
    if (res_cont_p != nullptr)
        *res_cont_p = nullptr;
    struct fill_lines own;
    memset(&own, 0, sizeof own);
    struct fill_lines *fl = fill_lines != nullptr ? fill_lines : &own;
    TOV_TRY(mat__fill_construct(fl, 100));
    int status = mat_fill_ellipse(width, height, tolerance, fl);
    if (status == 0 && fl->num <= 0) {
        tov__log_assert("fill_lines->num > 0", __FILE__, __LINE__);
        status = ERR_ARG;
    }
    if (status == 0 && res_cont_p != nullptr)
        status = unite_strokes(fl, res_cont_p);
    if (fl == &own)
        mat__fill_destruct(&own);
    return TOV_TRACED(status);
}
