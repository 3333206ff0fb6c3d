/*
 * mat_cont_join.cpp -- the mitre joint of two stroked segments.
 *
 * The side intersections XL (left sides) and XR (right sides) fix the
 * corner; each segment's new end and its two side points at the joint are
 * placed along its own axis, and the joint is the polygon through them.
 * The axis "unit" vectors divide by |d| + 0.5, as the joint has always
 * done, so they are a shade shorter than one.
 */
#include "mat/contour/mat_cont_join.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_vec.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_points.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// Works out how two strokes meet at a corner and returns both segments with their meeting ends
// moved, plus the polygon that fills the corner. The public entry runs the chain function into
// local copies and turns its points into a contour. The chain function first settles parallel
// segments, gaps and strokes too short for their width, then crosses the left and the right sides
// and places side points on both axes from the two crossings. A crossing that is not found is
// carried as (INT_MAX, INT_MAX) with status 0, so the point has to be tested as well as the
// status.
#define ERR_ARG MAT_CONT_ERR_ARG

static thread_local mat_int_thread_list g_side_ip; /* side intersections */
static thread_local mat_int_thread_list g_gap_ip;  /* the gap intersection */

static int list_ready(ip *list)
{
    // Thread-local storage starts as zeros, so a magic of 0 marks a list this thread has not built
    // yet; once built, it is reused by later calls.
    if (list->magic == 0 || list->num_alloc <= 0)
        TOV_TRY(mat__int_construct(list, 4));
    return 0;
}

static int half_width(const mat_line *l)
{
    return MAT_W_GET_R(l->w);
}

static void set_half_width(mat_line *l, int r)
{
    l->w = MAT_W_MAKE(r < 0 ? 0 : r, MAT_W_GET_CAP(l->w));
}

static void drop(mat_line *l)
{
    memset(l, 0, sizeof *l);
    l->w = 2;
}

/* Intersection of the left (or right) sides, prolonged; (INT_MAX, INT_MAX)
 * when there is not exactly one point. */
static int side_inter(const mat_line *l1, point *pt, const mat_line *l2, bool left, int prolong)
{
    pt->x = INT_MAX;
    pt->y = INT_MAX;
    double r1 = half_width(l1), r2 = half_width(l2);
    mat_seg s1, s2;
    TOV_TRY(mat__vec_offset_seg(&l1->seg, left ? r1 : -r1, 1, &s1));
    TOV_TRY(mat__vec_offset_seg(&l2->seg, left ? r2 : -r2, 1, &s2));
    TOV_TRY(list_ready(&g_side_ip));
    TOV_TRY(mat__vec_find_line_inter(&s1, &s2, prolong, &g_side_ip));
    if (g_side_ip.num == 1)
        *pt = g_side_ip.pt[0];
    return 0;
}

static int axis_len(const mat_seg *s)
{
    return mat_round(hypot((double)s->pe.x - s->ps.x, (double)s->pe.y - s->ps.y));
}

/* side_inter after narrowing the stroke whose axis lies inside the other
 * stroke; pt untouched when nothing is found. */
static int side_inter_narrow(const mat_line *l1, const mat_line *l2, bool left, int prolong, point *pt)
{
    mat_line c1 = *l1, c2 = *l2;
    shape a1, a2, s1, s2;
    memset(&a1, 0, sizeof a1);
    memset(&a2, 0, sizeof a2);
    memset(&s1, 0, sizeof s1);
    memset(&s2, 0, sizeof s2);
    a1.type = MAT_SHAPE_SEG;
    a1.s.seg = l1->seg;
    s2.type = MAT_SHAPE_LINE;
    s2.s.line = *l2;
    mat_dist d;
    memset(&d, 0, sizeof d);
    TOV_TRY(mat__dist(&a1, &s2, &d, DIST_MODE_FULL));
    long long hw1 = half_width(l1), hw2 = half_width(l2);
    if (d.inclusion == MAT_DIST_INC_1_IN_2) {
        // The swallowing stroke gets a half width 10 below the length of the axis inside it: an
        // axis 50 long gives 40, while one of 11 gives 1 and is rejected below.
        hw2 = (long long)axis_len(&l1->seg) - 10;
        set_half_width(&c2, mat_clamp(hw2));
    } else {
        s1.type = MAT_SHAPE_LINE;
        s1.s.line = *l1;
        a2.type = MAT_SHAPE_SEG;
        a2.s.seg = l2->seg;
        memset(&d, 0, sizeof d);
        TOV_TRY(mat__dist(&s1, &a2, &d, DIST_MODE_FULL));
        if (d.inclusion == MAT_DIST_INC_2_IN_1) {
            hw1 = (long long)axis_len(&l2->seg) - 10;
            set_half_width(&c1, mat_clamp(hw1));
        }
    }
    /* A narrowing below 2 (a negative one included) finds nothing. */
    if (hw1 < 2 || hw2 < 2)
        return 0;
    point found;
    // side_inter resets its result before searching, so a failed retry hands back the INT_MAX
    // marker that the callers test for.
    TOV_TRY(side_inter(&c1, &found, &c2, left, prolong));
    *pt = found;
    return 0;
}

/* The segment's new end and its two side points at the joint. */
static int joint_points(const mat_line *l, double tan_fi, const point *ext_int, const point *int_int, bool at_end,
                        point *new_end, point *ext_pt, point *int_pt)
{
    TOV_CHECK(TOV_PTR_OK(l) && TOV_PTR_OK(ext_int) && TOV_PTR_OK(int_int) && TOV_PTR_OK(new_end) &&
                  TOV_PTR_OK(ext_pt) && TOV_PTR_OK(int_pt),
              "line && ext_int && int_int && new_end && ext_pt && int_pt", ERR_ARG);
    TOV_CHECK(tan_fi != 0, "tan_fi != 0", ERR_ARG);
    const point ps = l->seg.ps, pe = l->seg.pe;
    double dx = (double)pe.x - ps.x, dy = (double)pe.y - ps.y;
    double len = hypot(dx, dy) + 0.5;
    TOV_CHECK(len > 0, "len > 0", ERR_ARG);
    double ux = dx / len, uy = dy / len;
    int r = half_width(l);
    // The axis direction turned a quarter to the left and scaled to the half width: adding o to an
    // axis point gives the left side, subtracting it the right side.
    point o = {mat_round(-r * uy), mat_round(r * ux)};
    double pL = ((double)ext_int->x - ps.x) * ux + ((double)ext_int->y - ps.y) * uy;
    double pR = ((double)int_int->x - ps.x) * ux + ((double)int_int->y - ps.y) * uy;
    double k;
    // With a round cap, r / |tan_fi| is the distance along the axis from the corner to the outer
    // side crossing, so taking it off brings the end back to where the axes meet. Other caps take
    // off the full half width.
    if (MAT_W_GET_CAP(l->w) == MAT_CAP_ROUND)
        k = mat_round(r / tan_fi);
    else
        k = tan_fi > 0 ? r : -r;
    // A left turn (tan_fi above 0) has its outer corner on the right, so the end is measured from
    // pR. For strokes 1000 long with half width 100 and a left turn of 90 degrees, at l1's end pR
    // is about 1100, pL about 900 and k 100, so q is about 1000.
    double base = tan_fi > 0 ? pR : pL;
    double q = at_end ? base - fabs(k) : base + fabs(k);
    // m is the position furthest back into the segment among the new end and both crossings; in
    // the example it is pL, about 900, where the inner side has to stop.
    double m;
    if (at_end)
        m = fmin(q, fmin(pL, pR));
    else
        m = fmax(q, fmax(pL, pR));
    new_end->x = mat_clamp((long long)ps.x + mat_round(ux * q));
    new_end->y = mat_clamp((long long)ps.y + mat_round(uy * q));
    point a = {mat_clamp((long long)ps.x + mat_round(ux * m)), mat_clamp((long long)ps.y + mat_round(uy * m))};
    // The exact comparison works because fmin and fmax return one of their arguments unchanged.
    // The side whose crossing is m gets its point there and the other side gets its point at the
    // new end; when m is q, both lie level with the new end.
    if (m == pR) {
        *ext_pt = {mat_clamp((long long)new_end->x + o.x), mat_clamp((long long)new_end->y + o.y)};
        *int_pt = {mat_clamp((long long)a.x - o.x), mat_clamp((long long)a.y - o.y)};
    } else {
        *ext_pt = {mat_clamp((long long)a.x + o.x), mat_clamp((long long)a.y + o.y)};
        *int_pt = {mat_clamp((long long)new_end->x - o.x), mat_clamp((long long)new_end->y - o.y)};
    }
    return 0;
}

/* The quadrilateral that replaces the short segment: l1's and l2's side
 * points at their ends (at_end) or starts. */
static int join_quad(const mat_line *l1, const mat_line *l2, bool at_end, mat_line *new_l1, mat_line *new_l2,
                     point pts[7], int *npts)
{
    double r1 = half_width(l1), r2 = half_width(l2);
    mat_seg l1l, l1r, l2l, l2r;
    TOV_TRY(mat__vec_offset_seg(&l1->seg, r1, 1, &l1l));
    TOV_TRY(mat__vec_offset_seg(&l1->seg, -r1, 1, &l1r));
    TOV_TRY(mat__vec_offset_seg(&l2->seg, r2, 1, &l2l));
    TOV_TRY(mat__vec_offset_seg(&l2->seg, -r2, 1, &l2r));
    pts[0] = at_end ? l1l.pe : l1l.ps;
    pts[1] = at_end ? l2l.pe : l2l.ps;
    pts[2] = at_end ? l2r.pe : l2r.ps;
    pts[3] = at_end ? l1r.pe : l1r.ps;
    pts[4] = pts[0];
    *npts = 5;
    if (at_end) {
        *new_l1 = *l1;
        drop(new_l2);
    } else {
        drop(new_l1);
        *new_l2 = *l2;
    }
    return 0;
}

int mat_cont_join_lines_chain(const mat_line *l1, const mat_line *l2, int prolong, mat_line *new_l1,
                              mat_line *new_l2, point pts[7], int *npts)
{
    TOV_CHECK(TOV_PTR_OK(l1) && TOV_PTR_OK(l2) && TOV_PTR_OK(new_l1) && TOV_PTR_OK(new_l2) && TOV_PTR_OK(pts) &&
                  TOV_PTR_OK(npts),
              "l1 && l2 && new_l1 && new_l2 && cont", ERR_ARG);
    *new_l1 = *l1;
    *new_l2 = *l2;
    *npts = 0;
    double d1x = (double)l1->seg.pe.x - l1->seg.ps.x, d1y = (double)l1->seg.pe.y - l1->seg.ps.y;
    double d2x = (double)l2->seg.pe.x - l2->seg.ps.x, d2y = (double)l2->seg.pe.y - l2->seg.ps.y;
    double len1 = hypot(d1x, d1y) + 0.5, len2 = hypot(d2x, d2y) + 0.5;
    // Whole coordinates make the true length 0 or at least 1, so with the added 0.5 this singles
    // out a zero-length segment.
    if (len1 < 1 || len2 < 1)
        return 0;
    double sin_a = (d1x * d2y - d1y * d2x) / (len1 * len2);
    double cos_a = (d1x * d2x + d1y * d2y) / (len1 * len2);
    // A cosine above 0.999 means a bend under about 2.6 degrees. On very short segments the added
    // 0.5 pulls the cosine down (two of length 1 give at most 1 / 2.25 = 0.44), and there the sine
    // test catches the parallel case. The limits also keep 1 - cos_a and tan_fi away from 0.
    if (fabs(sin_a) < 0.001 || fabs(cos_a) > 0.999)
        return 0;
    // The tangent of half the angle between the strokes, positive for a left turn: a right-angle
    // corner gives 1, a 30 degree bend about 3.7.
    double tan_fi = sqrt((1 + cos_a) / (1 - cos_a));
    if (sin_a < 0)
        tan_fi = -tan_fi;

    /* A gap: both are moved to the crossing of their prolongations. */
    long long gx = (long long)l2->seg.ps.x - l1->seg.pe.x, gy = (long long)l2->seg.ps.y - l1->seg.pe.y;
    if (llabs(gx) > 1 || llabs(gy) > 1) {
        int g = mat_clamp(llabs(gx) + llabs(gy));
        TOV_TRY(list_ready(&g_gap_ip));
        TOV_TRY(mat__vec_find_line_inter(&l1->seg, &l2->seg, g, &g_gap_ip));
        if (g_gap_ip.num == 1) {
            point p = g_gap_ip.pt[0];
            mat_line a = *l1, b = *l2;
            a.seg.pe = p;
            b.seg.ps = p;
            // Both copies now share the point p, so the nested call finds no gap and the recursion
            // stops at one level.
            TOV_TRY(mat_cont_join_lines_chain(&a, &b, prolong, new_l1, new_l2, pts, npts));
            return 0;
        }
        // Without a single crossing of the axes, both strokes come back with half width 1 and no
        // joint.
        set_half_width(new_l1, 1);
        set_half_width(new_l2, 1);
        return 0;
    }

    int r1 = half_width(l1), r2 = half_width(l2);
    // l1 is tested first, so when both strokes are wider than long, l1 is the one dropped.
    if (2.0 * r1 > len1) {
        TOV_TRY(join_quad(l1, l2, false, new_l1, new_l2, pts, npts));
        return 0;
    }
    if (2.0 * r2 > len2) {
        TOV_TRY(join_quad(l1, l2, true, new_l1, new_l2, pts, npts));
        return 0;
    }
    point xl, xr;
    TOV_TRY(side_inter(l1, &xl, l2, true, prolong));
    // A missing crossing is retried with changed widths; if that fails too, the joint falls back
    // to the quadrilateral at the ends, which drops l2.
    if (xl.x == INT_MAX && xl.y == INT_MAX)
        TOV_TRY(side_inter_narrow(l1, l2, true, prolong, &xl));
    if (xl.x == INT_MAX && xl.y == INT_MAX) {
        TOV_TRY(join_quad(l1, l2, true, new_l1, new_l2, pts, npts));
        return 0;
    }
    TOV_TRY(side_inter(l1, &xr, l2, false, prolong));
    if (xr.x == INT_MAX && xr.y == INT_MAX)
        TOV_TRY(side_inter_narrow(l1, l2, false, prolong, &xr));
    if (xr.x == INT_MAX && xr.y == INT_MAX) {
        TOV_TRY(join_quad(l1, l2, true, new_l1, new_l2, pts, npts));
        return 0;
    }
    point e1, x1, i1, e2, x2, i2;
    TOV_TRY(joint_points(l1, tan_fi, &xl, &xr, true, &e1, &x1, &i1));
    TOV_TRY(joint_points(l2, tan_fi, &xl, &xr, false, &e2, &x2, &i2));
    pts[0] = x1;
    pts[1] = xl;
    pts[2] = x2;
    pts[3] = i2;
    pts[4] = xr;
    pts[5] = i1;
    pts[6] = x1;
    *npts = 7;
    new_l1->seg.pe = e1;
    new_l2->seg.ps = e2;
    return 0;
}

/* The contour of the joint's closed point chain. */
static int joint_contour(const point *pts, int npts, mat_cont_struc **cont)
{
    *cont = nullptr;
    TOV_TRY(mat__cont_points2inh(pts, npts, cont));
    return 0;
}

int mat__cont_join_lines(const mat_line *l1, const mat_line *l2, int prolong, mat_line *new_l1, mat_line *new_l2,
                         mat_cont_struc **cont)
{
    TOV_CHECK(TOV_PTR_OK(l1) && TOV_PTR_OK(l2) && TOV_PTR_OK(new_l1) && TOV_PTR_OK(new_l2) && TOV_PTR_OK(cont),
              "l1 && l2 && new_l1 && new_l2 && cont", ERR_ARG);
    *cont = nullptr;
    mat_line a, b;
    point pts[7];
    int npts = 0;
    // Working in locals means new_l1 and new_l2 are written after the chain has succeeded, and
    // they may share storage with l1 and l2.
    TOV_TRY(mat_cont_join_lines_chain(l1, l2, prolong, &a, &b, pts, &npts));
    *new_l1 = a;
    *new_l2 = b;
    if (npts == 0)
        return 0;
    TOV_TRY(joint_contour(pts, npts, cont));
    return 0;
}
