/*
 * mat_query_cons.cpp -- small constructions: rectangle and stadium
 * recognition, cross-sections, tangents, parallels, splits, lengths and
 * areas, arc end repair, shortest chains, corner angles and corner closing
 * segments.
 *
 * Coordinates computed in doubles go back to integers truncated toward zero
 * unless a routine rounds.  Sums and differences of coordinates are formed
 * in 64 bits.
 */
#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Builds new geometry out of given shapes and leaves intersections, distances and arc conversions
// to the library's other routines. The corner routines share one path: corner_dirs gives the
// directions that leave the corner, cut_arc shortens arcs to the part near it, and cross_lines
// finds where the two shapes would meet. mat__query_sin measures the corner from that, and
// mat__query_close_tri chooses by the two shape types between equal legs, close_two_arcs and
// close_seg_arc. The only state kept between calls is the per-thread intersection lists; each new
// intersection refills its list, so points must be copied out before the list is used again.
#define ERR_ARG MAT_QUERY_ERR_ARG
#define ERR_MEM MAT_QUERY_ERR_MEM

// An eighth and a half of pi: the lengths in radians to which arcs are cut near a corner, the
// shorter for measuring it and the longer for closing it.
#define PI_8 0.39269908169872414
#define PI_2 1.5707963267948966
// Lines whose slopes differ by less than this count as parallel.
#define SLOPE_EPS 1e-6

/* Work lists of the tangency query, the closing segment and its
 * refinement, built on first use. */
static thread_local mat_int_scratch tangency_ip;
static thread_local mat_int_scratch close_ip;
static thread_local mat_int_scratch refine_ip;

// Converts to double before subtracting, so far apart coordinates cannot overflow an int.
static inline double dist_d(point a, point b)
{
    return hypot((double)a.x - b.x, (double)a.y - b.y);
}

/* Distance between integer points as the library measures it. */
static inline int dist_i(point a, point b)
{
    // Rounds to the nearest unit: (0,0) to (1,2) is 2.236 and gives 2.
    return mat_trunc(dist_d(a, b) + 0.5);
}

static inline point mid_pt(point a, point b)
{
    // The integer division drops the half toward zero: 0 and 5 give 2, 0 and -5 give -2.
    return point{mat_clamp(((long long)a.x + b.x) / 2), mat_clamp(((long long)a.y + b.y) / 2)};
}

/* ---------------------------------------------------------------------- */

int mat__query_is_cont_almost_rect_or_line(const shape *cont_shape, int tol, bool *flag_p, shape *shape_rect_line)
{
    TOV_CHECK(TOV_PTR_OK(cont_shape) && TOV_PTR_OK(flag_p) && TOV_PTR_OK(shape_rect_line),
              "((unsigned int)(cont_shape) > 1000) && ((unsigned int)(flag_p) > 1000) && "
              "((unsigned int)(shape_rect_line) > 1000)",
              ERR_ARG);
    *flag_p = 0;
    if (cont_shape->type != MAT_SHAPE_CONT)
        return 0;
    const mat_cont_struc *cont = cont_shape->s.cont;
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)), MAT_CONT_OR_POLY_TEXT("cont"),
              ERR_ARG);
    const mat_cont_struc *poly = cont;
    if (mat_cont_is_cont(cont)) {
        // Accepts a contour only when its first polygon fills it: two records in front, the
        // polygon's own record and its limits, then the edges. A single polygon of 4 edges
        // therefore makes 8 records. The count is tested before cont[2] is read.
        if (cont->e.hdr.nrec < 4 || MAT_REC_TYPE(&cont[2]) != MAT_CONT_TYPE_POLY ||
            cont->e.hdr.nrec != cont[2].e.poly.nedge + 4)
            return 0;
        poly = &cont[2];
    }
    int nedge = poly->e.poly.nedge;
    const limits *box = &poly[1].e.lim.limits;

    const mat_seg *vert[2] = {nullptr, nullptr}, *horiz[2] = {nullptr, nullptr};
    const mat_curve *curves[2] = {nullptr, nullptr};
    int nv = 0, nh = 0, nc = 0;
    for (int i = 0; i < nedge; i++) {
        const mat_cont_struc *edge = &poly[2 + i];
        int type = MAT_REC_TYPE(edge);
        if (type == MAT_CONT_TYPE_SEG) {
            const mat_seg *s = &edge->e.seg;
            // Slanted segments fall through both tests and are not counted; they can only pass
            // later as corner cuts. A third vertical or horizontal side rules out both figures at
            // once.
            if (s->ps.x == s->pe.x) {
                if (nv == 2)
                    return 0;
                vert[nv++] = s;
            } else if (s->ps.y == s->pe.y) {
                if (nh == 2)
                    return 0;
                horiz[nh++] = s;
            }
            continue;
        }
        TOV_CHECK(type == MAT_CONT_TYPE_CURVE, "(((mat_cont_struc *) (edge))->flags.type) == 4", ERR_ARG);
        // Only two curves are stored but all are counted, so the array cannot overrun and the
        // later test for exactly two still sees the excess.
        if (nc < 2)
            curves[nc] = &edge->e.curve;
        nc++;
    }

    if (nv == 2 && nh == 2) {
        if (nedge > 4) {
            for (int k = 0; k < 2; k++) {
                const mat_seg *v = vert[k];
                int lo = v->ps.y < v->pe.y ? v->ps.y : v->pe.y, hi = v->ps.y < v->pe.y ? v->pe.y : v->ps.y;
                // With corner cuts, each side must lie on a side of the box and reach to within
                // tol of both corners. For a box from 0 to 100 and tol 5, a side from 4 to 97
                // passes and one from 6 to 97 fails.
                if ((v->ps.x != box->x_min && v->ps.x != box->x_max) || (long long)lo - box->y_min > tol ||
                    (long long)box->y_max - hi > tol)
                    return 0;
                const mat_seg *h = horiz[k];
                lo = h->ps.x < h->pe.x ? h->ps.x : h->pe.x;
                hi = h->ps.x < h->pe.x ? h->pe.x : h->ps.x;
                if ((h->ps.y != box->y_min && h->ps.y != box->y_max) || (long long)lo - box->x_min > tol ||
                    (long long)box->x_max - hi > tol)
                    return 0;
            }
        }
        // The result is the whole bounding box, so cut corners come back filled.
        shape_rect_line->type = MAT_SHAPE_RECT;
        shape_rect_line->s.rect.pll = point{box->x_min, box->y_min};
        shape_rect_line->s.rect.w = mat_clamp((long long)box->x_max - box->x_min);
        shape_rect_line->s.rect.h = mat_clamp((long long)box->y_max - box->y_min);
        *flag_p = 1;
        return 0;
    }
    if (nedge != 4 || nc != 2 || !((nv == 2 && nh == 0) || (nh == 2 && nv == 0)))
        return 0;

    /* A stadium: the two straight sides run opposite ways over the same
     * span on the box's sides, the two half circles' centres lie on the
     * middle line at the span's ends.  For horizontal sides read x for y. */
    bool along_y = nv == 2;
    const mat_seg *s0 = along_y ? vert[0] : horiz[0], *s1 = along_y ? vert[1] : horiz[1];
    // These two pick the coordinate along the straight sides and the one across them, so one set
    // of tests serves both orientations.
    auto along = [along_y](point p) { return along_y ? p.y : p.x; };
    auto across = [along_y](point p) { return along_y ? p.x : p.y; };
    int side_lo = along_y ? box->x_min : box->y_min, side_hi = along_y ? box->x_max : box->y_max;
    // Each side must start where the other ends, measured along the sides; this holds only for
    // equal spans run in opposite directions.
    if (along(s0->ps) != along(s1->pe) || along(s0->pe) != along(s1->ps))
        return 0;
    const mat_seg *sides[2] = {s0, s1};
    for (const mat_seg *s : sides)
        if (across(s->ps) != side_lo && across(s->ps) != side_hi)
            return 0;
    if (across(curves[0]->pc) != across(curves[1]->pc))
        return 0;
    for (int k = 0; k < 2; k++) {
        int a = along(curves[k]->pc);
        if (a != along(s0->ps) && a != along(s0->pe))
            return 0;
    }
    // An odd width loses its half unit: 25 gives a half width of 12.
    int half = mat_clamp(((long long)side_hi - side_lo) / 2);
    shape_rect_line->type = MAT_SHAPE_LINE;
    // The axis joins the two arc centres; the round caps cover the rest of the length.
    shape_rect_line->s.line.seg.ps = curves[0]->pc;
    shape_rect_line->s.line.seg.pe = curves[1]->pc;
    shape_rect_line->s.line.w = MAT_W_MAKE(half, MAT_CAP_ROUND);
    *flag_p = 1;
    return 0;
}

/* ---------------------------------------------------------------------- */

int mat__query_line_cross_sect(const mat_line *line, double ratio, int extension, mat_seg *axis_seg,
                               mat_seg *cross_seg)
{
    TOV_CHECK(ratio >= 0 && ratio <= 1 && TOV_PTR_OK(line), "ratio >= 0 && ratio <= 1 && ((unsigned int)(line) > 1000)",
              ERR_ARG);
    long long r = MAT_W_GET_R(line->w);
    // Zero is a valid extension and leaves the axis as it is; only a negative one stands for the
    // half width.
    long long ext = extension < 0 ? r : extension;
    point ps = line->seg.ps, pe = line->seg.pe;
    long long dx = (long long)pe.x - ps.x, dy = (long long)pe.y - ps.y;
    point c = {mat_trunc(ps.x + ratio * (double)dx), mat_trunc(ps.y + ratio * (double)dy)};
    // Zero only for a line of no length, which the dx == 0 branches take, so the divisions by len
    // below are never by zero.
    double len = sqrt((double)dx * (double)dx + (double)dy * (double)dy);

    if (TOV_PTR_OK(cross_seg)) {
        // A line of no length also comes here and gets a horizontal cross segment.
        if (dx == 0) {
            cross_seg->ps = point{mat_clamp(c.x - r), c.y};
            cross_seg->pe = point{mat_clamp(c.x + r), c.y};
        } else if (dy == 0) {
            cross_seg->ps = point{c.x, mat_clamp(c.y - r)};
            cross_seg->pe = point{c.x, mat_clamp(c.y + r)};
        } else {
            // (ox, -oy) is the axis direction turned a quarter and scaled to the half width. For
            // dx = 30, dy = 40 and r = 10 it is (8, -6), and 8 * 30 - 6 * 40 = 0 confirms the
            // right angle.
            double ox = (double)r * (double)dy / len, oy = (double)r * (double)dx / len;
            cross_seg->ps = point{mat_trunc(c.x - ox), mat_trunc(c.y + oy)};
            cross_seg->pe = point{mat_trunc(c.x + ox), mat_trunc(c.y - oy)};
        }
    }
    if (TOV_PTR_OK(axis_seg)) {
        if (dx == 0 || dy == 0) {
            // For an axis-parallel line one of the signs is 0, so only the coordinate along the
            // axis moves, and it stays exact. A line of no length has both at 0 and is not
            // lengthened.
            long long sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
            axis_seg->ps = point{mat_clamp(ps.x - sx * ext), mat_clamp(ps.y - sy * ext)};
            axis_seg->pe = point{mat_clamp(pe.x + sx * ext), mat_clamp(pe.y + sy * ext)};
        } else {
            double ox = (double)ext * (double)dx / len, oy = (double)ext * (double)dy / len;
            axis_seg->ps = point{mat_trunc(ps.x - ox), mat_trunc(ps.y - oy)};
            axis_seg->pe = point{mat_trunc(pe.x + ox), mat_trunc(pe.y + oy)};
        }
    }
    return 0;
}

/* ---------------------------------------------------------------------- */

int mat__query_tangency_point(const mat_circle *circle, const point *point, struct point point_p[2], int *npoint_p)
{
    TOV_CHECK_PTR(circle, ERR_ARG);
    TOV_CHECK_PTR(point, ERR_ARG);
    TOV_CHECK_PTR(point_p, ERR_ARG);
    TOV_CHECK_PTR(npoint_p, ERR_ARG);
    *npoint_p = 0;
    double d = dist_d(*point, circle->pc), r = circle->r;
    // From inside the circle there is no tangent; this also keeps the root below from getting a
    // negative argument.
    if (d < r)
        return 0;
    ip *list = nullptr;
    TOV_TRY(tangency_ip.get(2, &list));
    // Point, centre and touch point form a right triangle, so the touch points lie sqrt(d^2 - r^2)
    // from the point, where a circle of that radius around it meets the given one. With d = 5 and
    // r = 3 that radius is 4.
    mat_circle around = {*point, mat_trunc(sqrt(d * d - r * r))};
    TOV_TRY(mat__int_circle2circle(&around, circle, list, 0));
    int npoint = list->num;
    // point_p has room for two points, so a larger count must stop before the copy.
    TOV_ASSERT(npoint <= 2, ERR_ARG);
    for (int i = 0; i < npoint; i++)
        point_p[i] = list->pt[i];
    *npoint_p = npoint;
    return 0;
}

/* ---------------------------------------------------------------------- */

int mat__query_parallel_seg(const mat_seg *seg, int dist, const point *point, mat_seg *new_seg_p)
{
    TOV_CHECK_PTR(seg, ERR_ARG);
    TOV_CHECK_PTR(point, ERR_ARG);
    TOV_CHECK_PTR(new_seg_p, ERR_ARG);
    // Working on a copy and storing it last lets new_seg_p be the input segment itself.
    mat_seg s = *seg;
    if (s.ps.x == s.pe.x) {
        long long x = point->x < s.ps.x ? (long long)s.ps.x - dist : (long long)s.ps.x + dist;
        s.ps.x = s.pe.x = mat_clamp(x);
    } else if (s.ps.y == s.pe.y) {
        long long y = point->y < s.ps.y ? (long long)s.ps.y - dist : (long long)s.ps.y + dist;
        s.ps.y = s.pe.y = mat_clamp(y);
    } else {
        /* direction taken left to right */
        const struct point &a = s.ps.x < s.pe.x ? s.ps : s.pe, &b = s.ps.x < s.pe.x ? s.pe : s.ps;
        double dx = (double)b.x - a.x, dy = (double)b.y - a.y, len = hypot(dx, dy);
        // Height of the segment's line at the x of the point. dx is positive here, since a is the
        // left end and vertical segments were handled above.
        double y_on_line = a.y + ((double)point->x - a.x) * dy / dx;
        double ox, oy;
        // For (0,0)-(30,40), dist 10 and the point (0,10), the line is at height 0, the point is
        // above it, and the shift is (-8, 6).
        if ((double)point->y < y_on_line) {
            ox = dist * dy / len;
            oy = -dist * dx / len;
        } else {
            ox = -dist * dy / len;
            oy = dist * dx / len;
        }
        // a and b refer to the ends of s, so the whole shift has to be known before either end is
        // overwritten.
        s.ps = {mat_trunc(s.ps.x + ox), mat_trunc(s.ps.y + oy)};
        s.pe = {mat_trunc(s.pe.x + ox), mat_trunc(s.pe.y + oy)};
    }
    *new_seg_p = s;
    return 0;
}

/* ---------------------------------------------------------------------- */

int mat__query_unify_segs(const mat_seg *seg1, const mat_seg *seg2, mat_seg *unified_seg_p)
{
    TOV_CHECK_PTR(seg1, ERR_ARG);
    TOV_CHECK_PTR(seg2, ERR_ARG);
    TOV_CHECK_PTR(unified_seg_p, ERR_ARG);
    const point pts[4] = {seg1->ps, seg2->ps, seg1->pe, seg2->pe};
    // Starting at -1 lets a pair be chosen even when all four points coincide. Lengths are
    // compared as rounded integers and must be strictly greater, so on a tie the earlier pair
    // stays. Ends 0, 10 and 8, 20 on one line give 0 to 20.
    int best = -1, bi = 0, bj = 1;
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) {
            int d = dist_i(pts[i], pts[j]);
            if (d > best) {
                best = d;
                bi = i;
                bj = j;
            }
        }
    unified_seg_p->ps = pts[bi];
    unified_seg_p->pe = pts[bj];
    return 0;
}

/* ---------------------------------------------------------------------- */

int mat__query_split(shape *shape, struct shape *second)
{
    TOV_CHECK(TOV_PTR_OK(shape) && TOV_PTR_OK(second),
              "((unsigned int)(shape) > 1000) && ((unsigned int)(second) > 1000)", ERR_ARG);
    second->type = shape->type;
    switch (shape->type) {
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_LINE: {
        /* the LINE's axis is its leading SEG */
        mat_seg *s = shape->type == MAT_SHAPE_SEG ? &shape->s.seg : &shape->s.line.seg;
        // Half the difference is cut toward zero and added to the start, so an odd length leaves
        // the spare unit in the second half: 0 to 5 splits at 2, and 5 to 0 splits at 3.
        point m = {mat_clamp(s->ps.x + ((long long)s->pe.x - s->ps.x) / 2),
                   mat_clamp(s->ps.y + ((long long)s->pe.y - s->ps.y) / 2)};
        if (shape->type == MAT_SHAPE_LINE)
            second->s.line.w = shape->s.line.w;
        mat_seg *t = second->type == MAT_SHAPE_SEG ? &second->s.seg : &second->s.line.seg;
        // The old end must go to the second half before it is replaced by the middle, so shape and
        // second must be different objects.
        t->ps = m;
        t->pe = s->pe;
        s->pe = m;
        return 0;
    }
    case MAT_SHAPE_CURVE:
    case MAT_SHAPE_ARC: {
        // The second half starts as a full copy, which gives it the centre, the direction, the old
        // end and, for an ARC, its width as well.
        if (shape->type == MAT_SHAPE_ARC)
            second->s.arc = shape->s.arc;
        else
            second->s.curve = shape->s.curve;
        mat_curve *c = &shape->s.curve; /* an ARC starts with its CURVE */
        double w, ang, sweep;
        // Mode 0 takes the curve apart into diameter, start angle and signed sweep; mode 1 builds
        // the curve again from them. With the sweep halved, the rebuilt end is the middle of the
        // arc, and the second half starts at exactly that point.
        TOV_TRY(mat__trans_curve_representation(0, c, &w, &ang, &sweep));
        sweep /= 2;
        TOV_TRY(mat__trans_curve_representation(1, c, &w, &ang, &sweep));
        second->s.curve.ps = c->pe;
        return 0;
    }
    default:
        return 0;
    }
}

/* ---------------------------------------------------------------------- */

int mat__query_shape_len(const shape *trace, double *len)
{
    TOV_CHECK(trace != nullptr && len != nullptr, "trace != ((void *)0) && len != ((void *)0)", ERR_ARG);
    switch (trace->type) {
    case MAT_SHAPE_SEG:
        *len = dist_d(trace->s.seg.ps, trace->s.seg.pe);
        return 0;
    case MAT_SHAPE_LINE:
        *len = dist_d(trace->s.line.seg.ps, trace->s.line.seg.pe);
        return 0;
    case MAT_SHAPE_CURVE:
    case MAT_SHAPE_ARC: {
        // Works on a copy because the conversion takes a pointer it may write through. w is the
        // diameter, so the length is radius times sweep: diameter 100 with a half turn gives about
        // 157.08.
        mat_curve c = trace->s.curve;
        double w, ang, sweep;
        TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
        *len = w * fabs(sweep) / 2;
        return 0;
    }
    default:
        tov__log_assert("edge.type & 0", __FILE__, __LINE__);
        return ERR_ARG;
    }
}

int mat__query_shape_area(const shape *shape, double *area)
{
    TOV_CHECK(TOV_PTR_OK(shape) && TOV_PTR_OK(area), "((unsigned int)(shape) > 1000) && ((unsigned int)(area) > 1000)",
              ERR_ARG);
    switch (shape->type) {
    case MAT_SHAPE_POINT:
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_CURVE:
        *area = 0;
        return 0;
    case MAT_SHAPE_CIRCLE: {
        // Held as a double so that the square of a large radius does not overflow an int.
        double r = shape->s.circle.r;
        *area = r * r * 3.141592653589793;
        return 0;
    }
    case MAT_SHAPE_SQUARE: {
        double r = shape->s.square.r;
        *area = 4 * r * r;
        return 0;
    }
    case MAT_SHAPE_RECT:
        *area = (double)shape->s.rect.w * (double)shape->s.rect.h;
        return 0;
    default: {
        mat_cont_struc *cont = nullptr;
        TOV_TRY(mat__cont_shape(shape, &cont));
        // The status is held until the temporary contour is freed, so a failed area calculation
        // does not leak it.
        int st = mat__cont_calc_area(cont, area);
        mat__cont_free(cont);
        return TOV_TRACED(st);
    }
    }
}

/* ---------------------------------------------------------------------- */

int mat__query_fix_curve_end(mat_curve *curve)
{
    TOV_CHECK_PTR(curve, ERR_ARG);
    double rs = dist_d(curve->ps, curve->pc), re = dist_d(curve->pe, curve->pc);
    // Differences of up to 2 units are left alone.
    if (fabs(rs - re) <= 2.0)
        return 0;
    ext_struc ext;
    ext.type = 0;
    // The end is moved away from the centre by rs - re, which may be negative. Radii 100 at the
    // start and 90 at the end push it out by 10; 90 and 100 give -10 and pull it in.
    ext.dir = 1;
    ext.npoint = 2;
    ext.dist = mat_trunc(rs - re);
    // The old end is copied because the call writes its result into curve->pe.
    point pe = curve->pe;
    TOV_TRY(mat__query_point_extr(&curve->pc, &pe, &ext, &curve->pe));
    return 0;
}

/* ---------------------------------------------------------------------- */

#define SP_UNSEEN 0
// Open shapes have been reached and may still get a shorter distance; done ones are final.
#define SP_OPEN 1
#define SP_DONE 2

// Dijkstra's algorithm with the shapes as nodes and their gaps as edge lengths. The outputs are
// set to "no path" first and filled only at the very end, so a failure on the way never leaves a
// half-built result.
int mat__query_find_shortest_path(const shape *shapes, int num, int max_gap, int from, int to, shape **segs_p,
                                  int *num_segs_p, int *len_p)
{
    TOV_CHECK_PTR(shapes, ERR_ARG);
    TOV_CHECK_PTR(segs_p, ERR_ARG);
    TOV_CHECK_PTR(num_segs_p, ERR_ARG);
    TOV_CHECK_PTR(len_p, ERR_ARG);
    *len_p = INT_MAX;
    *segs_p = nullptr;
    *num_segs_p = 0;
    if (num < 2)
        return 0;
    TOV_CHECK(from >= 0 && from < num && to >= 0 && to < num, "from >= 0 && from < num && to >= 0 && to < num",
              ERR_ARG);

    // The zeroed array marks each shape as unseen.
    int *state = (int *)TOV_CALLOC(num, sizeof(int));
    long long *distance = (long long *)TOV_MALLOC((size_t)num * sizeof(long long));
    int *previous = (int *)TOV_MALLOC((size_t)num * sizeof(int));
    int st = 0;
    if (!state || !distance || !previous) {
        st = ERR_MEM;
        goto done;
    }
    for (int i = 0; i < num; i++) {
        // Never used in a sum: only open shapes are expanded, and those have a finite distance.
        distance[i] = LLONG_MAX;
        previous[i] = -1;
    }
    state[from] = SP_OPEN;
    distance[from] = 0;

    for (;;) {
        int k = -1;
        // Takes the open shape with the smallest distance, the lowest index on a tie. The loop
        // ends when none is open, so it settles all shapes that can be reached and not just the
        // target.
        for (int i = 0; i < num; i++)
            if (state[i] == SP_OPEN && (k < 0 || distance[i] < distance[k]))
                k = i;
        if (k < 0)
            break;
        for (int j = 0; j < num; j++) {
            if (j == k || state[j] == SP_DONE)
                continue;
            mat_dist rec;
            memset(&rec, 0, sizeof rec);
            // The limit goes in as the starting distance for the bounded query; a result that is
            // not below it means the two are not neighbours, so a gap equal to max_gap does not
            // join.
            rec.dist = max_gap;
            st = mat__dist(&shapes[j], &shapes[k], &rec, DIST_MODE_FULL_BOUND);
            if (st != 0) {
                status_check(__FILE__, __LINE__);
                goto done;
            }
            if (rec.dist >= max_gap)
                continue;
            /* Overlapping shapes are joined at no cost: a negative gap would
             * break the search's order. */
            long long gap = rec.dist < 0 ? 0 : rec.dist;
            state[j] = SP_OPEN;
            // With gaps A-B 3, B-C 4 and A-C 10, C is first reached from A at 10, then lowered to
            // 7 when B is expanded, and its predecessor becomes B.
            if (distance[k] + gap < distance[j]) {
                distance[j] = distance[k] + gap;
                previous[j] = k;
            }
        }
        state[k] = SP_DONE;
    }

    // Also makes the cast to int below exact: a chain whose total reaches INT_MAX is reported as
    // no path.
    if (distance[to] < INT_MAX) {
        int nsteps = 0;
        for (int cur = to; cur != from; cur = previous[cur])
            nsteps++;
        // A chain visits each shape at most once, so it has at most num - 1 steps and the array
        // cannot overrun.
        shape *segs = (shape *)TOV_MALLOC((size_t)num * sizeof(shape));
        if (!segs) {
            st = ERR_MEM;
            goto done;
        }
        int n = 0;
        for (int cur = to; cur != from; cur = previous[cur]) {
            mat_dist rec;
            memset(&rec, 0, sizeof rec);
            // The search kept only sums, so each gap of the chain is measured again, in full mode,
            // to get its end points.
            st = mat__dist(&shapes[previous[cur]], &shapes[cur], &rec, DIST_MODE_FULL);
            if (st != 0) {
                status_check(__FILE__, __LINE__);
                TOV_FREE(segs);
                goto done;
            }
            segs[n].type = MAT_SHAPE_SEG;
            segs[n].s.seg.ps = rec.ps;
            segs[n].s.seg.pe = rec.pe;
            n++;
        }
        (void)nsteps;
        // Happens when from and to are the same shape: the length is 0 and the caller gets a null
        // array with nothing to free.
        if (n == 0) {
            TOV_FREE(segs);
            segs = nullptr;
        }
        *len_p = (int)distance[to];
        *segs_p = segs;
        *num_segs_p = n;
    }
done:
    // Success and failure both leave through here; the work arrays are released and the result
    // array, if any, stays with the caller.
    if (state)
        TOV_FREE(state);
    if (distance)
        TOV_FREE(distance);
    if (previous)
        TOV_FREE(previous);
    return st;
}

/* ---------------------------------------------------------------------- */

/* Corner directions: d1 from shape1's end back into it, d2 from shape2's
 * start into it. */
static void corner_dirs(const shape *s1, const shape *s2, dpt *d1, dpt *d2)
{
    if (s1->type == MAT_SHAPE_SEG) {
        *d1 = {(double)s1->s.seg.ps.x - s1->s.seg.pe.x, (double)s1->s.seg.ps.y - s1->s.seg.pe.y};
    } else {
        const mat_curve &c = s1->s.curve;
        // The radius turned by a quarter gives the tangent, with the radius as its length. A
        // clockwise arc around (0,0) ending at (10,0) gives (0, 10): it arrives going down, so
        // back into it is up.
        double sg = MAT_CURVE_GET_CW(c.flags) ? 1 : -1;
        *d1 = {sg * ((double)c.pc.y - c.pe.y), sg * ((double)c.pe.x - c.pc.x)};
    }
    if (s2->type == MAT_SHAPE_SEG) {
        *d2 = {(double)s2->s.seg.pe.x - s2->s.seg.ps.x, (double)s2->s.seg.pe.y - s2->s.seg.ps.y};
    } else {
        const mat_curve &c = s2->s.curve;
        double sg = MAT_CURVE_GET_CW(c.flags) ? 1 : -1;
        *d2 = {sg * ((double)c.ps.y - c.pc.y), sg * ((double)c.pc.x - c.ps.x)};
    }
}

/* The arc cut to its last (at_end) or first `part` radians when longer. */
static int cut_arc(const mat_curve *c, double part, int at_end, mat_curve *out)
{
    *out = *c;
    mat_curve tmp = *c;
    double w, ang, sweep;
    TOV_TRY(mat__trans_curve_representation(0, &tmp, &w, &ang, &sweep));
    // An arc no longer than part is returned whole, from the copy made at the top.
    if (fabs(sweep) <= part)
        return 0;
    // w is the diameter, and sg keeps the step in the arc's own direction.
    double r = w / 2, sg = sweep < 0 ? -1 : 1;
    // For a start angle of 0, a sweep of pi / 2 and a part of pi / 8, the new start is at 3 pi / 8
    // with at_end set; without it the new end is at pi / 8.
    double a = at_end ? ang + sweep - sg * part : ang + sg * part;
    point p = {mat_round(c->pc.x + r * cos(a)), mat_round(c->pc.y + r * sin(a))};
    if (at_end)
        out->ps = p;
    else
        out->pe = p;
    return 0;
}

static inline point start_of(const shape *s)
{
    return s->s.seg.ps; /* SEG and CURVE both start with ps, pe */
}
static inline point end_of(const shape *s)
{
    return s->s.seg.pe;
}

static inline void sin_cos_of(dpt a, dpt b, double *s, double *c)
{
    double la = hypot(a.x, a.y), lb = hypot(b.x, b.y);
    if (la == 0 || lb == 0) {
        /* no corner to measure */
        *s = 0;
        *c = 1;
        return;
    }
    *s = (a.x * b.y - b.x * a.y) / (la * lb);
    *c = (a.x * b.x + a.y * b.y) / (la * lb);
}

static inline int sgn(double v)
{
    return (v > 0) - (v < 0);
}

/* Crossing of the line through p1 along d1 with the line through p2 along
 * d2; vertical lines (x component 0) are taken at x1v and x2v.  Returns 0
 * for parallel lines (and for two vertical ones: *both_vert set). */
static int cross_lines(point p1, dpt d1, point p2, dpt d2, int x1v, int x2v, point *x, int *both_vert)
{
    *both_vert = 0;
    if (d1.x == 0 && d2.x == 0) {
        *both_vert = 1;
        return 0;
    }
    if (d1.x == 0) {
        // The first line is vertical, so the crossing is read off the second line at x1v.
        double m2 = d2.y / d2.x;
        *x = {x1v, mat_trunc(p2.y + m2 * ((double)x1v - p2.x))};
        return 1;
    }
    double m1 = d1.y / d1.x;
    if (d2.x == 0) {
        *x = {x2v, mat_trunc(p1.y + m1 * ((double)x2v - p1.x))};
        return 1;
    }
    double m2 = d2.y / d2.x;
    // both_vert stays 0 here, so a caller can tell parallel slanted lines from two vertical ones.
    if (fabs(m1 - m2) < SLOPE_EPS)
        return 0;
    // Sets the two line equations equal and solves for x. Slope 1 through (0,0) and slope -1
    // through (10,0) give 10 / 2 = 5, and y is 5 as well. y uses the unrounded x, so the error is
    // not carried over.
    double xx = ((double)p2.y - p1.y + m1 * p1.x - m2 * p2.x) / (m1 - m2);
    *x = {mat_trunc(xx), mat_trunc(p1.y + m1 * (xx - p1.x))};
    return 1;
}

static int check_corner_shapes(const shape *shape1, const shape *shape2)
{
    // An ARC is refused too, although it begins with a CURVE: the corner helpers tell only SEG
    // from CURVE.
    TOV_CHECK(shape1->type == MAT_SHAPE_SEG || shape1->type == MAT_SHAPE_CURVE, "shape1->type != shape1->type",
              ERR_ARG);
    TOV_CHECK(shape2->type == MAT_SHAPE_SEG || shape2->type == MAT_SHAPE_CURVE, "shape2->type != shape2->type",
              ERR_ARG);
    return 0;
}

// Measures the angle at the corner between a vector back into shape1 and one forward into shape2,
// so going straight on gives cosine -1 and doubling back gives 1. (0,0)-(10,0) followed by
// (10,0)-(10,10) gives the vectors (-10,0) and (0,10), sine -1 and cosine 0.
int mat__query_sin(const shape *shape1_i, const shape *shape2_i, double *sin_p, double *cos_p, bool far_check)
{
    TOV_CHECK(TOV_PTR_OK(shape1_i) && TOV_PTR_OK(shape2_i) && TOV_PTR_OK(sin_p) && TOV_PTR_OK(cos_p),
              "((unsigned int)(shape1_i) > 1000) && ((unsigned int)(shape2_i) > 1000) && "
              "((unsigned int)(sin_p) > 1000) && ((unsigned int)(cos_p) > 1000)",
              ERR_ARG);
    TOV_TRY(check_corner_shapes(shape1_i, shape2_i));
    shape s1 = *shape1_i, s2 = *shape2_i;
    dpt d1, d2;
    corner_dirs(&s1, &s2, &d1, &d2);
    // An arc's tangent comes from rounded points, so an x part of at most one unit is taken as
    // vertical; otherwise it would give a huge and arbitrary slope.
    if (s1.type == MAT_SHAPE_CURVE && fabs(d1.x) <= 1)
        d1.x = 0;
    if (s2.type == MAT_SHAPE_CURVE && fabs(d2.x) <= 1)
        d2.x = 0;

    point e1 = end_of(&s1), b2 = start_of(&s2);
    point J, P1, P2, X = {0, 0};
    int has_x = 0;
    if (e1.x == b2.x && e1.y == b2.y) {
        J = e1;
        // At a shared corner an arc is stood in for by its tangent, with a point one radius away
        // along it.
        P1 = s1.type == MAT_SHAPE_SEG ? s1.s.seg.ps : point{mat_trunc(J.x + d1.x), mat_trunc(J.y + d1.y)};
        P2 = s2.type == MAT_SHAPE_SEG ? s2.s.seg.pe : point{mat_trunc(J.x + d2.x), mat_trunc(J.y + d2.y)};
    } else {
        // With a gap between the shapes, arcs are cut to the last or first eighth of pi, so that
        // the chord to the cut point stays close to the direction at the corner. The originals are
        // not changed.
        if (s1.type == MAT_SHAPE_CURVE)
            TOV_TRY(cut_arc(&shape1_i->s.curve, PI_8, 1, &s1.s.curve));
        if (s2.type == MAT_SHAPE_CURVE)
            TOV_TRY(cut_arc(&shape2_i->s.curve, PI_8, 0, &s2.s.curve));
        P1 = start_of(&s1);
        P2 = end_of(&s2);
        // The middle of the gap serves as a provisional corner; the crossing of the two extended
        // lines may replace it below.
        J = mid_pt(e1, b2);
        int both_vert;
        has_x = cross_lines(e1, d1, b2, d2, P1.x, b2.x, &X, &both_vert);
        // Two vertical lines never cross and are reported as having no angle between them.
        if (both_vert) {
            *sin_p = 0;
            *cos_p = 1;
            return 0;
        }
    }
    dpt a = {(double)P1.x - J.x, (double)P1.y - J.y}, b = {(double)P2.x - J.x, (double)P2.y - J.y};
    double s, c;
    sin_cos_of(a, b, &s, &c);
    if (has_x) {
        dpt ax = {(double)P1.x - X.x, (double)P1.y - X.y}, bx = {(double)P2.x - X.x, (double)P2.y - X.y};
        double sx, cx;
        sin_cos_of(ax, bx, &sx, &cx);
        // The angle at the crossing is used when its sine and cosine agree in sign with those at
        // the middle of the gap, so it only refines the value within the same quadrant.
        bool take = sgn(sx) == sgn(s) && sgn(cx) == sgn(c);
        if (!take && far_check) {
            double la = hypot(a.x, a.y), lb = hypot(b.x, b.y);
            int x_p1 = dist_i(X, P1), x_e1 = dist_i(X, e1), x_p2 = dist_i(X, P2), x_b2 = dist_i(X, b2);
            // With far_check the crossing also counts when, seen from both far points, it lies
            // past the facing end and farther off than the middle of the gap.
            take = x_p1 > x_e1 && x_p1 > la && x_p2 > x_b2 && x_p2 > lb;
        }
        if (take) {
            s = sx;
            c = cx;
        }
    }
    *sin_p = s;
    *cos_p = c;
    return 0;
}

/* ---------------------------------------------------------------------- */

/* The point at distance d from `from` toward `to`. */
static int toward(point from, point to, int d, point *out)
{
    ext_struc ext;
    ext.type = 0;
    ext.dir = 0;
    ext.npoint = 1;
    ext.dist = d;
    TOV_TRY(mat__query_point_extr(&from, &to, &ext, out));
    return 0;
}

/* Point of the arc `part` radians from its start (from_end 0) or its end
 * (from_end 1), or that end itself when the sweep is at most `part`. */
static int arc_point_near(const mat_curve *c, int from_end, double part, point *out)
{
    mat_curve tmp = *c;
    double w, ang, sweep;
    TOV_TRY(mat__trans_curve_representation(0, &tmp, &w, &ang, &sweep));
    if (fabs(sweep) <= part) {
        *out = from_end ? c->pe : c->ps;
        return 0;
    }
    double sg = sweep < 0 ? -1 : 1, r = w / 2;
    double a = from_end ? ang + sweep - sg * part : ang + sg * part;
    *out = {mat_round(c->pc.x + r * cos(a)), mat_round(c->pc.y + r * sin(a))};
    return 0;
}

static inline mat_curve reversed(const mat_curve &c)
{
    mat_curve r = c;
    // Swapping the ends and turning the flag together leaves the arc covering the same points,
    // only run the other way.
    r.ps = c.pe;
    r.pe = c.ps;
    MAT_CURVE_SET_CW(r.flags, !MAT_CURVE_GET_CW(c.flags));
    return r;
}

static inline int radius_of(const mat_curve &c)
{
    // Measured at the start point and truncated; the arc's end may lie at a slightly different
    // radius.
    return mat_trunc(dist_d(c.ps, c.pc));
}

/* Closing segment between two arcs: each arc's circle offset by dist toward
 * the other arc, crossed with the other arc. */
static int close_two_arcs(const mat_curve *a1, const mat_curve *a2, int dist, ip *list, mat_seg *out)
{
    point near2, near1;
    // Points a tenth of a radian away from the corner show on which side of the other circle each
    // arc runs.
    TOV_TRY(arc_point_near(a2, 0, 0.1, &near2));
    TOV_TRY(arc_point_near(a1, 1, 0.1, &near1));
    int r1 = radius_of(*a1), r2 = radius_of(*a2);
    // The circle grows when the other arc leaves outside it and shrinks when it runs inside. For
    // radius 500 and dist 50, a near point 530 from the centre gives 550 and one at 470 gives 450.
    mat_circle c1 = {a1->pc, mat_clamp(dist_d(near2, a1->pc) > r1 ? (long long)r1 + dist : (long long)r1 - dist)};
    mat_circle c2 = {a2->pc, mat_clamp(dist_d(near1, a2->pc) > r2 ? (long long)r2 + dist : (long long)r2 - dist)};

    TOV_TRY(mat__int_circle2curve(&c2, a1, list, 0));
    // Without a crossing the arc's far end is used.
    out->ps = a1->ps;
    if (list->num == 1) {
        out->ps = list->pt[0];
    } else if (list->num >= 2) {
        double g0, g1;
        TOV_TRY(mat__query_angdist_pt2curveps(&list->pt[0], a1, nullptr, &g0));
        TOV_TRY(mat__query_angdist_pt2curveps(&list->pt[1], a1, nullptr, &g1));
        // a1 ends at the corner, so of two crossings the one farther along it is the closer to the
        // corner.
        out->ps = g1 > g0 ? list->pt[1] : list->pt[0];
    }
    // Refills the same list, so the points on a1 had to be copied before this call.
    TOV_TRY(mat__int_circle2curve(&c1, a2, list, 0));
    out->pe = a2->pe;
    if (list->num == 1) {
        out->pe = list->pt[0];
    } else if (list->num >= 2) {
        double g0, g1;
        TOV_TRY(mat__query_angdist_pt2curveps(&list->pt[0], a2, nullptr, &g0));
        TOV_TRY(mat__query_angdist_pt2curveps(&list->pt[1], a2, nullptr, &g1));
        // a2 starts at the corner, so here the crossing with the smaller angle from its start is
        // the closer one.
        out->pe = g0 < g1 ? list->pt[0] : list->pt[1];
    }
    return 0;
}

/* Closing segment between a segment (far end F, corner end N) and an arc
 * running from its far end to its corner end.  out->ps lies on the arc,
 * out->pe on the segment (in the common case). */
static int close_seg_arc(point F, point N, const mat_curve *arc, double cosine, int dist, ip *list, ip *refine,
                         mat_seg *out)
{
    int R = radius_of(*arc);
    long long dx = (long long)N.x - F.x, dy = (long long)N.y - F.y;
    double seg_len = hypot((double)dx, (double)dy);
    mat_seg line = {F, N};
    if (seg_len > 0) {
        // Lengthened by a diameter at both ends so that the parallel made from it can meet the arc
        // beyond the segment's own ends as well.
        double ex = 2.0 * R * dx / seg_len, ey = 2.0 * R * dy / seg_len;
        line.ps = {mat_trunc(F.x - ex), mat_trunc(F.y - ey)};
        line.pe = {mat_trunc(N.x + ex), mat_trunc(N.y + ey)};
    }
    // The offset is at most the radius, and at an acute corner it may be lowered further to the
    // distance of the arc's centre from the line.
    int b = dist < R ? dist : R;
    if (cosine > 0 && seg_len > 0) {
        // Cross product over length gives the centre's distance from the line: F = (0,0), N =
        // (100,0) and a centre at (0,30) give 3000 / 100 = 30.
        double dc = fabs(((double)arc->pc.x - F.x) * dy - ((double)arc->pc.y - F.y) * dx) / seg_len;
        if (dc > 1000 && dc < b)
            b = mat_trunc(dc);
    }
    point side;
    // A point just before the arc's corner end tells on which side of the segment the parallel has
    // to go.
    TOV_TRY(arc_point_near(arc, 1, 0.1, &side));
    mat_seg par;
    TOV_TRY(mat__query_parallel_seg(&line, b, &side, &par));
    TOV_TRY(mat__int_seg2curve(&par, arc, list, 0));
    // Kept when the parallel misses the arc. Of two crossings, the one farther from the arc's
    // start is nearer to the corner and is taken.
    point A = arc->ps;
    if (list->num == 1) {
        A = list->pt[0];
    } else if (list->num >= 2) {
        double g0, g1;
        TOV_TRY(mat__query_angdist_pt2curveps(&list->pt[0], arc, nullptr, &g0));
        TOV_TRY(mat__query_angdist_pt2curveps(&list->pt[1], arc, nullptr, &g1));
        A = g1 > g0 ? list->pt[1] : list->pt[0];
    }
    out->ps = A;
    // The mean distance from A to the two corner ends, rounded by the added halves: 40 and 43 give
    // 84 / 2 = 42. Using it as the leg on the segment makes the triangle nearly isosceles.
    double m_d = ((dist_d(A, N) + 0.5) + (dist_d(A, arc->pe) + 0.5)) / 2;
    int m = mat_trunc(m_d);
    if (m < seg_len) {
        TOV_TRY(toward(N, F, m, &out->pe));
        // Ten moves of an eleventh of the leg cannot use up the whole leg. Below 11 units the step
        // would be 0, so the first result stays.
        int step = m / 11;
        if (step <= 0)
            return 0;
        int limit = mat_trunc(1.2 * dist);
        // While the closing segment is at least 1.2 times dist long, it is moved parallel to
        // itself toward the corner and cut again on the segment and on the arc.
        for (int k = 0; k < 10 && dist_i(out->ps, out->pe) >= limit; k++) {
            mat_seg moved;
            TOV_TRY(mat__query_parallel_seg(out, step, &N, &moved));
            mat_seg seg = {F, N};
            TOV_TRY(mat__int_seg2seg(&moved, &seg, refine, 0));
            if (refine->num != 1)
                break;
            // Saved before the list is refilled by the arc query. out changes only after both cuts
            // gave exactly one point, so a break keeps the last complete segment.
            point on_seg = refine->pt[0];
            TOV_TRY(mat__int_seg2curve(&moved, arc, refine, 0));
            if (refine->num != 1)
                break;
            out->ps = refine->pt[0];
            out->pe = on_seg;
        }
        return 0;
    }
    // The leg does not fit on the segment, so the point of the lengthened line nearest to A is
    // tried instead.
    shape sa = {}, sl = {};
    sa.type = MAT_SHAPE_POINT;
    sa.s.point = A;
    sl.type = MAT_SHAPE_SEG;
    sl.s.seg = line;
    mat_dist rec;
    memset(&rec, 0, sizeof rec);
    TOV_TRY(mat__dist(&sa, &sl, &rec, DIST_MODE_FULL));
    out->pe = rec.pe;
    if (dist_d(out->pe, N) <= seg_len)
        return 0;
    /* The foot lies beyond the segment's far end: close at F instead. */
    out->ps = F;
    // Used when the perpendicular drawn through F below does not meet the arc.
    out->pe = arc->ps;
    if (seg_len <= 0)
        return 0;
    double half = dist;
    // The segment's direction turned by a quarter and scaled to dist, so the perpendicular reaches
    // dist to either side of F.
    double px = -(double)dy / seg_len * half, py = (double)dx / seg_len * half;
    mat_seg perp = {{mat_trunc(F.x - px), mat_trunc(F.y - py)}, {mat_trunc(F.x + px), mat_trunc(F.y + py)}};
    TOV_TRY(mat__int_seg2curve(&perp, arc, list, 0));
    if (list->num == 1) {
        out->pe = list->pt[0];
    } else if (list->num >= 2) {
        long long dxp0 = (long long)list->pt[0].x - F.x, dxp1 = (long long)list->pt[1].x - F.x;
        long long dyp0 = (long long)list->pt[0].y - F.y, dyp1 = (long long)list->pt[1].y - F.y;
        /* signs compared, so the products cannot overflow */
        TOV_CHECK(sgn((double)dxp0) * sgn((double)dxp1) >= 0 && sgn((double)dyp0) * sgn((double)dyp1) >= 0,
                  "dxp0*dxp1 >= 0 && dyp0*dyp1 >= 0", ERR_ARG);
        // Both crossings are on the same side of F, as just checked; the farther one is taken.
        out->pe = dist_d(list->pt[1], F) > dist_d(list->pt[0], F) ? list->pt[1] : list->pt[0];
    }
    return 0;
}

// Finds the corner point C and the two directions out of it, checks that they span a triangle, and
// then lets the pair of shape types choose how the closing segment is built.
int mat__query_close_tri(const shape *shape1_i, const shape *shape2_i, int dist, shape *close_seg_p, bool *ok_p)
{
    TOV_CHECK(TOV_PTR_OK(shape1_i) && TOV_PTR_OK(shape2_i) && TOV_PTR_OK(close_seg_p) && TOV_PTR_OK(ok_p),
              "((unsigned int)(shape1_i) > 1000) && ((unsigned int)(shape2_i) > 1000) && "
              "((unsigned int)(close_seg_p) > 1000) && ((unsigned int)(ok_p) > 1000)",
              ERR_ARG);
    *ok_p = 1;
    // ok_p is already 1 here and an error return does not reset it, so the status has to be looked
    // at before the flag.
    TOV_TRY(check_corner_shapes(shape1_i, shape2_i));
    ip *list = nullptr, *refine = nullptr;
    TOV_TRY(close_ip.get(2, &list));
    TOV_TRY(refine_ip.get(2, &refine));

    shape s1 = *shape1_i, s2 = *shape2_i;
    dpt d1, d2;
    corner_dirs(&s1, &s2, &d1, &d2);
    point e1 = end_of(&s1), b2 = start_of(&s2);
    point C, far1, far2;
    if (e1.x == b2.x && e1.y == b2.y) {
        C = e1;
        far1 = s1.type == MAT_SHAPE_SEG ? s1.s.seg.ps : point{mat_trunc(C.x + d1.x), mat_trunc(C.y + d1.y)};
        far2 = s2.type == MAT_SHAPE_SEG ? s2.s.seg.pe : point{mat_trunc(C.x + d2.x), mat_trunc(C.y + d2.y)};
    } else {
        // Only the quarter turn next to the corner takes part, so an intersection on the far side
        // of a long arc cannot be chosen.
        if (s1.type == MAT_SHAPE_CURVE)
            TOV_TRY(cut_arc(&shape1_i->s.curve, PI_2, 1, &s1.s.curve));
        if (s2.type == MAT_SHAPE_CURVE)
            TOV_TRY(cut_arc(&shape2_i->s.curve, PI_2, 0, &s2.s.curve));
        int both_vert;
        // Two vertical lines with a gap give no triangle, while other parallel lines go on with
        // the middle of the gap as the corner.
        if (!cross_lines(e1, d1, b2, d2, start_of(&s1).x, b2.x, &C, &both_vert)) {
            if (both_vert) {
                *ok_p = 0;
                return 0;
            }
            C = mid_pt(e1, b2);
        }
        far1 = start_of(&s1);
        far2 = end_of(&s2);
    }
    dpt u1 = {(double)far1.x - C.x, (double)far1.y - C.y}, u2 = {(double)far2.x - C.x, (double)far2.y - C.y};
    double l1 = hypot(u1.x, u1.y), l2 = hypot(u2.x, u2.y);
    // A direction of no length has no angle, and the division below would fail on it.
    if (l1 == 0 || l2 == 0) {
        *ok_p = 0;
        return 0;
    }
    double sine = (u1.x * u2.y - u2.x * u1.y) / (l1 * l2), cosine = (u1.x * u2.x + u1.y * u2.y) / (l1 * l2);
    if (fabs(sine) > 1 || fabs(cosine) > 1) {
        *ok_p = 0;
        return 0;
    }

    mat_seg out = {};
    if (s1.type == MAT_SHAPE_SEG && s2.type == MAT_SHAPE_SEG) {
        dpt v1 = {(double)s1.s.seg.pe.x - s1.s.seg.ps.x, (double)s1.s.seg.pe.y - s1.s.seg.ps.y};
        dpt v2 = {(double)s2.s.seg.pe.x - s2.s.seg.ps.x, (double)s2.s.seg.pe.y - s2.s.seg.ps.y};
        // Parallel segments have no apex to measure from. The closing segment is then the shorter
        // of two: from the far start of shape1 to shape2, or from shape1 to the far end of shape2,
        // the first on a tie.
        if (v1.x != 0 && v2.x != 0 && fabs(v1.y / v1.x - v2.y / v2.x) < SLOPE_EPS) {
            shape p1 = {}, p2 = {};
            p1.type = p2.type = MAT_SHAPE_POINT;
            p1.s.point = s1.s.seg.ps;
            p2.s.point = s2.s.seg.pe;
            mat_dist r1, r2;
            memset(&r1, 0, sizeof r1);
            memset(&r2, 0, sizeof r2);
            TOV_TRY(mat__dist(&p1, &s2, &r1, DIST_MODE_FULL));
            TOV_TRY(mat__dist(&s1, &p2, &r2, DIST_MODE_FULL));
            if (r2.dist < r1.dist)
                out = {r2.ps, r2.pe};
            else
                out = {r1.ps, r1.pe};
        } else {
            double theta = asin(sine);
            // asin covers only angles up to a right angle; a negative cosine means the corner is
            // wider, so the angle is mirrored.
            if (cosine < 0)
                theta = M_PI - theta;
            // In a triangle with two equal legs, half the base is leg * sin(theta / 2). For dist
            // 100 and a right angle, 50 / 0.7071 gives 70.7, so the legs are 70.
            double leg = (double)(dist / 2) / fabs(sin(theta / 2));
            // Written with a negation so that NaN is caught as well as infinity; both can come
            // from a corner angle of 0.
            if (!(leg <= (double)INT_MAX))
                leg = INT_MAX;
            int L = mat_trunc(leg);
            // Both legs shrink to the shorter side, so neither end of the closing segment passes
            // the far point of its side.
            if (L > l1)
                L = mat_trunc(l1);
            if (L > l2)
                L = mat_trunc(l2);
            TOV_TRY(toward(C, far1, L, &out.ps));
            TOV_TRY(toward(C, far2, L, &out.pe));
        }
    } else if (s1.type == MAT_SHAPE_CURVE && s2.type == MAT_SHAPE_CURVE) {
        TOV_TRY(close_two_arcs(&s1.s.curve, &s2.s.curve, dist, list, &out));
    } else if (s1.type == MAT_SHAPE_SEG) {
        // close_seg_arc wants an arc that ends at the corner, but shape2 starts there, so it is
        // turned round.
        mat_curve arc = reversed(s2.s.curve);
        TOV_TRY(close_seg_arc(s1.s.seg.ps, s1.s.seg.pe, &arc, cosine, dist, list, refine, &out));
    } else {
        TOV_TRY(close_seg_arc(s2.s.seg.pe, s2.s.seg.ps, &s1.s.curve, cosine, dist, list, refine, &out));
        // Turns the segment round so that it runs from shape2 to shape1, as the usual result of
        // the branch above does.
        point t = out.ps;
        out.ps = out.pe;
        out.pe = t;
    }
    close_seg_p->type = MAT_SHAPE_SEG;
    close_seg_p->s.seg = out;
    return 0;
}
