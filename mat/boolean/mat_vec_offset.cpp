/*
 * mat_vec_offset.cpp -- the polygon offset engine: pre-check, preparation
 * of the copy, start edge, edge-by-edge offset and assembly.
 *
 * The engine offsets each edge on its own, joins consecutive offset edges
 * at their corners, cuts the self-crossings of the growing offset line into
 * loops, keeps the loops that belong to the result and assembles them
 * (mat_vec_join.cpp).  It never modifies its input.  Geometric dead ends (a
 * vanishing polygon, no usable start edge, no kept loop) give status 0 and
 * a null result; every path frees its working records.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "mat/boolean/mat_vec_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

namespace {

bool is_seg(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG;
}

bool is_arc(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE;
}

double pt_dist(point a, point b)
{
    return hypot((double)a.x - b.x, (double)a.y - b.y);
}

/* Box of one edge, arcs by their true extent. */
int edge_box(const mat_cont_struc *e, limits *box)
{
    mat_cont_struc tmp = *e;
    limits b = MAT_LIMITS_EMPTY_INIT;
    TOV_TRY(mat_poly_edge_limits(&tmp, &b, 0));
    *box = b;
    return 0;
}

/* The working records of one call, freed together. */
struct work {
    mat_cont_struc *copy = NULL;
    bool indexed = false;
    ~work()
    {
        if (indexed)
            mat_vec_measure_index_end();
        if (copy)
            mat__cont_free(copy);
    }
};

} // namespace

/* ---- pre-check ---- */

/* Whether a corner's angle (as the pre-check takes it from atan2, in
 * [0, 2 pi), mirrored for a negative distance) may lie in [0.175, 3.1102):
 * false only where the sine and cosine show it plainly outside, by margins
 * far beyond their rounding (below 0.169 or above 3.121, or not below pi),
 * so the angle and its tangent are taken for fewer corners. */
static bool corner_may_count(double ang_sin, double ang_cos, double distance)
{
    const double s = distance < 0 ? -ang_sin : ang_sin;
    if (!(s > 0))
        return !(s <= 0); /* sin 0 gives 0 or pi, a negative one more than pi; NaN left to atan2 */
    if (ang_cos > 0 && s < 0.17 * ang_cos)
        return false; /* tan th < 0.17 */
    if (ang_cos < 0 && s < -0.02 * ang_cos)
        return false; /* tan (pi - th) < 0.02 */
    return true;
}

/* Whether the corner may raise q, the largest 1 / tan(th / 2) so far, for
 * a corner corner_may_count let through (th in (0, pi) as mirrored, so its
 * mirrored sine is positive): 1 / tan(th / 2) = (1 + cos th) / sin th =
 * (r + cos) / sin over the unnormalised sine and cosine, r their length.
 * False only where that lies below q by a margin far beyond the rounding
 * of either form, so the angle and its tangent are taken for fewer
 * corners (a right angle gives 1, q starts at sqrt 8). */
static bool corner_may_raise(double ang_sin, double ang_cos, double distance, double q)
{
    const double s = distance < 0 ? -ang_sin : ang_sin;
    if (!(s > 0))
        return true;
    const double r = sqrt(s * s + ang_cos * ang_cos);
    return !(r + ang_cos < q * s * (1 - 1e-6));
}

static int offset_precheck(const mat_cont_struc *in_poly, double pre_dist, double distance, limits *box,
                           bool *vanishes)
{
    *vanishes = false;
    const limits lim = MAT_POLY_LIM(in_poly)->e.lim.limits;
    const long long w = (long long)lim.x_max - lim.x_min, h = (long long)lim.y_max - lim.y_min;
    const long long size = w < h ? w : h;
    const double ad = fabs(distance);
    double L;
    if (pre_dist < 0) {
        double q = sqrt(8.0);
        const int n = in_poly->e.poly.nedge;
        const bool plain = mat_vec_plain_search_on() != 0;
        for (int i = 0; i < n; i++) {
            const mat_cont_struc *a = MAT_POLY_EDGE(in_poly, i), *b = MAT_POLY_EDGE(in_poly, (i + 1) % n);
            if (!is_seg(a) || !is_seg(b))
                continue;
            const double ax = (double)a->e.seg.pe.x - a->e.seg.ps.x, ay = (double)a->e.seg.pe.y - a->e.seg.ps.y;
            const double bx = (double)b->e.seg.pe.x - b->e.seg.ps.x, by = (double)b->e.seg.pe.y - b->e.seg.ps.y;
            if ((fabs(ax) <= 1 && fabs(ay) <= 1) || (fabs(bx) <= 1 && fabs(by) <= 1))
                continue;
            const double ang_sin = bx * ay - by * ax, ang_cos = -(ax * bx + ay * by);
            TOV_ASSERT(ang_cos != 0 || ang_sin != 0, MAT_VEC_ERR_ARG);
            if (!plain &&
                (!corner_may_count(ang_sin, ang_cos, distance) || !corner_may_raise(ang_sin, ang_cos, distance, q)))
                continue; /* the plain mode takes every angle */
            double th = atan2(ang_sin, ang_cos);
            if (th < 0)
                th += 2 * M_PI;
            if (distance < 0)
                th = 2 * M_PI - th;
            if (th >= 0.175 && th < 3.1101767270538954) {
                const double qq = 1.0 / tan(th / 2);
                if (qq > q)
                    q = qq;
            }
        }
        L = q * ad;
    } else {
        L = fmax(pre_dist, 0.5) * (ad + 999);
    }
    mat_vec_corner_len = L;
    const bool island = MAT_POLY_GET_ISLAND(in_poly) != 0;
    if ((island && 2 * distance + size < 0) || (!island && size - 2 * distance < 0)) {
        *vanishes = true;
        return 0;
    }
    long long grow;
    if ((island && distance >= 0) || (!island && distance <= 0))
        grow = pre_dist <= 2 ? (long long)mat_trunc(1.45 * L + 1998) : (long long)mat_trunc(1.2 * L + 1998);
    else if (ad >= 999)
        grow = -(long long)mat_trunc((ad - 999) / 1.45);
    else
        grow = 999;
    const long long x0 = lim.x_min - grow, y0 = lim.y_min - grow, x1 = lim.x_max + grow, y1 = lim.y_max + grow;
    const bool low_out = x0 < -INT_MAX || y0 < -INT_MAX, high_out = x1 > INT_MAX || y1 > INT_MAX;
    TOV_CHECK(!(low_out && high_out), "0x7fffffff!=0x7fffffff", MAT_VEC_ERR_ARG);
    box->x_min = mat_clamp(x0);
    box->y_min = mat_clamp(y0);
    box->x_max = mat_clamp(x1);
    box->y_max = mat_clamp(y1);
    return 0;
}

/* ---- preparation ---- */

/* Drops segments whose start lies within 2 units (x and y) of the next
 * edge's start; *removed tells whether any went. */
static bool near_start(const mat_cont_struc *a, const mat_cont_struc *b)
{
    return is_seg(a) && llabs((long long)a->e.seg.ps.x - b->e.seg.ps.x) <= 2 &&
           llabs((long long)a->e.seg.ps.y - b->e.seg.ps.y) <= 2;
}

/* Edge b starts where the dropped segment a started. */
static int take_start(const mat_cont_struc *a, mat_cont_struc *b)
{
    b->e.seg.ps = a->e.seg.ps;
    if (is_arc(b))
        TOV_TRY(mat_vec_round_centre(&b->e.curve));
    return 0;
}

static int filter_zero_length(mat_cont_struc *poly, bool *removed)
{
    *removed = false;
    const int n = poly->e.poly.nedge;
    if (n < 2)
        return 0;
    mat_cont_struc *e = MAT_POLY_EDGE(poly, 0);
    int i = 0;
    for (int j = 1; j < n; j++) {
        if (near_start(&e[i], &e[j])) {
            mat_cont_struc moved = e[j];
            TOV_TRY(take_start(&e[i], &moved));
            e[i] = moved;
            *removed = true;
        } else if (++i != j) {
            e[i] = e[j];
        }
    }
    /* The last look-ahead wraps to edge 0. */
    if (i > 0 && near_start(&e[i], &e[0])) {
        TOV_TRY(take_start(&e[i], &e[0]));
        *removed = true;
        i--;
    }
    poly->e.poly.nedge = i + 1;
    return 0;
}

/* One edge: a full circle offset in place. */
static int offset_circle(double distance, mat_cont_struc *poly, mat_cont_struc **out)
{
    *out = NULL;
    mat_cont_struc *e = MAT_POLY_EDGE(poly, 0);
    if (!is_arc(e))
        return 0;
    const double r = pt_dist(e->e.curve.pe, e->e.curve.pc) + 0.5;
    TOV_ASSERT(r>0.000001, MAT_VEC_ERR_ARG);
    const double r_new = MAT_CURVE_GET_CW(e->e.curve.flags) ? r + distance : r - distance;
    if (r_new <= mat_vec_tol)
        return 0;
    mat_cont_struc off = *e;
    (void)mat__vec_offset_curve(&e->e.curve, distance, 1, &off.e.curve);
    mat_cont_struc *p = NULL;
    TOV_TRY(mat__poly_create(100, &p));
    int st = mat__poly_add_edges(&p, &off, 1);
    if (st == 0)
        st = mat__poly_close(p);
    if (st != 0) {
        mat__poly_free(p);
        return TOV_TRACED(st);
    }
    *out = p;
    return 0;
}

/* Closes the polygon p whose n edges (n > 0) the caller has written into
 * its array, with the orientation `island` of the polygon they come from
 * (the same edges keep it in any order); p is freed on failure. */
static int close_placed(mat_cont_struc *p, int n, int island, mat_cont_struc **out)
{
    *out = NULL;
    int st = mat_poly_append_placed(&p, 0, 0, n);
    if (st == 0)
        st = mat_poly_close_as(p, 0, island);
    if (st != 0) {
        mat__poly_free(p);
        return TOV_TRACED(st);
    }
    MAT_POLY_SET_ISLAND(p, island); /* close_as decides one or two edges itself */
    *out = p;
    return 0;
}

/* The polygon the offset line walks, from its n edges that the caller has
 * written into p's array: each edge ends where the next one starts, the
 * orientation is the input's.  The line reads only its edges and its
 * orientation, so its box and top are not taken (nor is it marked checked);
 * a polygon that closing could refuse (a record that is no edge, or one
 * or two edges, whose orientation close_as decides) is closed in full, for
 * its statuses.  p is freed on failure. */
static int walk_poly(mat_cont_struc *p, int n, int island, mat_cont_struc **out)
{
    if (n <= 2)
        return close_placed(p, n, island, out);
    mat_cont_struc *e = MAT_POLY_EDGE(p, 0);
    for (int i = 0; i < n; i++)
        if (!is_seg(&e[i]) && !is_arc(&e[i]))
            return close_placed(p, n, island, out);
    for (int i = 0; i + 1 < n; i++)
        e[i].e.seg.pe = e[i + 1].e.seg.ps;
    e[n - 1].e.seg.pe = e[0].e.seg.ps;
    p->e.poly.nedge = n;
    MAT_POLY_SET_ISLAND(p, island);
    *out = p;
    return 0;
}

/* Two edges, not both segments: the larger one split at its midpoint. */
static int split_two(mat_cont_struc **poly_p)
{
    mat_cont_struc *poly = *poly_p;
    mat_cont_struc e[3] = {*MAT_POLY_EDGE(poly, 0), *MAT_POLY_EDGE(poly, 1)};
    limits b0, b1;
    TOV_TRY(edge_box(&e[0], &b0));
    TOV_TRY(edge_box(&e[1], &b1));
    const long long x0 = (long long)b0.x_max - b0.x_min, y0 = (long long)b0.y_max - b0.y_min;
    const long long x1 = (long long)b1.x_max - b1.x_min, y1 = (long long)b1.y_max - b1.y_min;
    const int k = (x0 > y0 ? x0 : y0) > (x1 > y1 ? x1 : y1) ? 0 : 1;
    point mid;
    if (is_seg(&e[k]))
        mid = {(int)(((long long)e[k].e.seg.ps.x + e[k].e.seg.pe.x) / 2),
               (int)(((long long)e[k].e.seg.ps.y + e[k].e.seg.pe.y) / 2)};
    else
        TOV_TRY(mat__vec_project_on_curve(&e[k].e.curve.pc, &e[k].e.curve, &mid, NULL));
    mat_cont_struc a = e[k], b = e[k];
    a.e.seg.pe = mid;
    b.e.seg.ps = mid;
    mat_cont_struc *p = NULL;
    TOV_TRY(mat__poly_create(3 + 2, &p));
    int n = 0;
    for (int i = 0; i < 2; i++) {
        if (i == k) {
            *MAT_POLY_EDGE(p, n++) = a;
            *MAT_POLY_EDGE(p, n++) = b;
        } else
            *MAT_POLY_EDGE(p, n++) = e[i];
    }
    TOV_TRY(close_placed(p, n, MAT_POLY_GET_ISLAND(poly), &p));
    mat__cont_free(poly);
    *poly_p = p;
    return 0;
}

/* ---- start edge ---- */

/*
 * Arcs whose offset would vanish are turned into segments when they are
 * tiny (radius or chord within the tolerance) or when their chord lies on
 * the arc's inner side: the polygon turns at both ends of the chord the way
 * the arc itself turns (the cross products of the previous edge's end
 * direction with the chord and of the chord with the next edge's start
 * direction both have the arc's sign: negative for clockwise) and the arc
 * rises at most the tolerance over its chord, so that the segment stays
 * within the tolerance of the arc.
 */
static int vanishing_arcs_to_chords(mat_cont_struc *poly, double distance)
{
    const int n = poly->e.poly.nedge;
    TOV_ASSERT(MAT_POLY_GET_CHECKED(poly) && n > 1, MAT_VEC_ERR_ARG);
    const int tol = mat_vec_tol;
    for (int h = 0; h < n && n > 2; h++) {
        mat_cont_struc *e = MAT_POLY_EDGE(poly, h);
        if (!is_arc(e))
            continue;
        const double R = pt_dist(e->e.curve.ps, e->e.curve.pc);
        const bool cw = MAT_CURVE_GET_CW(e->e.curve.flags);
        const bool vanish = cw ? distance + R + 0.5 <= tol : tol >= R + 0.5 - distance;
        if (!vanish)
            continue;
        bool to_seg = R + 0.5 < tol || (llabs((long long)e->e.curve.pe.x - e->e.curve.ps.x) <= tol / 2 &&
                                        llabs((long long)e->e.curve.pe.y - e->e.curve.ps.y) <= tol / 2);
        double bulge = 0;
        if (!to_seg && mat__vec_bulge2(&e->e.curve, &bulge) == 0 && bulge <= tol) {
            const mat_cont_struc *pv = MAT_POLY_EDGE(poly, (h + n - 1) % n), *nx = MAT_POLY_EDGE(poly, (h + 1) % n);
            dpt n1, n2;
            if (mat__vec_norm_to_edge(pv, 0, &n1) == 0 && mat__vec_norm_to_edge(nx, 1, &n2) == 0) {
                const double cx = (double)e->e.curve.pe.x - e->e.curve.ps.x, cy = (double)e->e.curve.pe.y - e->e.curve.ps.y;
                const dpt t1 = {n1.y, -n1.x}, t2 = {n2.y, -n2.x};
                const double c1 = t1.x * cy - t1.y * cx, c2 = cx * t2.y - cy * t2.x;
                to_seg = cw ? (c1 < 0 && c2 < 0) : (c1 > 0 && c2 > 0);
            }
        }
        if (to_seg) {
            const point ps = e->e.curve.ps, pe = e->e.curve.pe;
            MAT_REC_SET_TYPE(e, MAT_CONT_TYPE_SEG);
            e->e.seg.ps = ps;
            e->e.seg.pe = pe;
        }
    }
    return 0;
}

/* Edge h's offset as a start candidate: *height the height it reaches at
 * the point where the line would start (an arc whose top lies inside it by
 * that top, any other offset by its start when that lies above its end and
 * within the box's x range); false when it is no candidate. */
/* A height that the box of an arc record cannot pass: its box reaches up to
 * its higher end or its centre plus the radius of one of its ends, rounded
 * to the unit.  The square roots here and in the box are faithfully
 * rounded, so one unit covers both (radii stay far below 2^51). */
static long long arc_height_bound(const mat_cont_struc *arc)
{
    const mat_curve *c = &arc->e.curve;
    const double sx = (double)c->ps.x - c->pc.x, sy = (double)c->ps.y - c->pc.y;
    const double ex = (double)c->pe.x - c->pc.x, ey = (double)c->pe.y - c->pc.y;
    const double r = sqrt(fmax(sx * sx + sy * sy, ex * ex + ey * ey));
    const long long top = (long long)c->pc.y + (long long)ceil(r) + 1;
    const long long ends = c->ps.y > c->pe.y ? c->ps.y : c->pe.y;
    return top > ends ? top : ends;
}

/* floor: a height below which the caller has no use for the answer
 * (LLONG_MIN for none); an arc's offset whose box stays below it is no
 * candidate, without its box being taken. */
static int start_height(const mat_cont_struc *poly, int h, double distance, const limits *box, mat_cont_struc *off,
                        long long *height, bool *ok, long long floor = LLONG_MIN)
{
    *ok = false;
    const int tol = mat_vec_tol;
    const mat_cont_struc *e = MAT_POLY_EDGE(poly, h);
    if (is_seg(e) && pt_dist(e->e.seg.ps, e->e.seg.pe) + 0.5 <= tol)
        return 0;
    if (mat_vec_offset_edge_tol(distance, e, off) != 0)
        return 0;
    if (floor != LLONG_MIN && is_arc(off) && arc_height_bound(off) < floor)
        return 0;
    limits ob;
    TOV_TRY(edge_box(off, &ob));
    if (ob.y_min > box->y_max || ((long long)ob.x_max - ob.x_min < tol && (long long)ob.y_max - ob.y_min < tol))
        return 0;
    if (is_arc(off) && ob.y_max > off->e.curve.ps.y && ob.y_max > off->e.curve.pe.y)
        *height = ob.y_max;
    else if (off->e.seg.ps.y > off->e.seg.pe.y && off->e.seg.ps.x >= box->x_min && off->e.seg.ps.x <= box->x_max)
        *height = off->e.seg.ps.y;
    else
        return 0;
    *ok = *height <= box->y_max;
    return 0;
}

/* The edge before h whose offset seeds the line when the line starts at h
 * (as the start step picks it); -1 when there is none. */
static int seed_before(const mat_cont_struc *poly, int h, double distance, mat_cont_struc *off)
{
    const int n = poly->e.poly.nedge;
    for (int k = 1; k < n; k++) {
        const int g = (h + n - k) % n;
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, g);
        limits b, ob;
        if (edge_box(e, &b) != 0 || ((long long)b.x_max - b.x_min <= 1 && (long long)b.y_max - b.y_min <= 1))
            continue;
        if (mat_vec_offset_edge_tol(distance, e, off) != 0 || edge_box(off, &ob) != 0)
            continue;
        if ((long long)ob.x_max - ob.x_min > mat_vec_tol || (long long)ob.y_max - ob.y_min > mat_vec_tol)
            return g;
    }
    return -1;
}

/*
 * Where the offset line starts when it starts at edge h (offset off): an
 * arc whose top lies inside it at that top; otherwise at the offset's
 * start, moved forward to the crossing with the seeding offset when that
 * cuts the start back (both segments).  *alive false when the seeding
 * offset cuts the whole of it away.
 */
static void start_point(const mat_cont_struc *poly, int h, double distance, const mat_cont_struc *off, dpt *p,
                        bool *alive)
{
    *alive = true;
    limits ob;
    if (is_arc(off) && edge_box(off, &ob) == 0 && ob.y_max > off->e.curve.ps.y && ob.y_max > off->e.curve.pe.y) {
        *p = {(double)off->e.curve.pc.x, (double)ob.y_max};
        return;
    }
    *p = {(double)off->e.seg.ps.x, (double)off->e.seg.ps.y};
    mat_cont_struc prev;
    if (!is_seg(off) || seed_before(poly, h, distance, &prev) < 0 || !is_seg(&prev))
        return;
    const double ux = (double)off->e.seg.pe.x - off->e.seg.ps.x, uy = (double)off->e.seg.pe.y - off->e.seg.ps.y;
    const double vx = (double)prev.e.seg.pe.x - prev.e.seg.ps.x, vy = (double)prev.e.seg.pe.y - prev.e.seg.ps.y;
    const double den = ux * vy - uy * vx;
    if (fabs(den) <= 1e-9 * (fabs(ux) + fabs(uy)) * (fabs(vx) + fabs(vy)))
        return;
    const double wx = (double)prev.e.seg.ps.x - off->e.seg.ps.x, wy = (double)prev.e.seg.ps.y - off->e.seg.ps.y;
    const double t = (wx * vy - wy * vx) / den;
    if (t <= 0)
        return;
    if (t >= 1) {
        *alive = false;
        return;
    }
    *p = {off->e.seg.ps.x + t * ux, off->e.seg.ps.y + t * uy};
}

/* Whether an arc lies between edge h and the edge whose offset seeds the
 * line before it (an arc whose offset is too small to seed it): the
 * seeding offset is then joined to h's across that arc, whose ends the
 * outline may have to go round (a bite, the offset turned inside out; a
 * tip before an arc whose offset keeps a radius, its round cut 72 units
 * deep), so the start is no sure point of the outline. */
static bool after_bite(const mat_cont_struc *poly, int h, double distance)
{
    if (mat_vec_literal_rules_on())
        return false;
    mat_cont_struc prev;
    const int g = seed_before(poly, h, distance, &prev);
    const int n = poly->e.poly.nedge;
    if (g < 0)
        return false;
    for (int k = (g + 1) % n; k != h; k = (k + 1) % n)
        if (is_arc(MAT_POLY_EDGE(poly, k)))
            return true;
    return false;
}

/* Whether the line started at edge h would start on the offset outline:
 * its start point lies at least |distance| (less the tolerance) from every
 * input edge.  A start that a neighbour's offset cuts back, or that lies in
 * a part of the polygon that vanishes, is nearer. */
static int start_clear(const mat_cont_struc *poly, int h, double distance, const mat_cont_struc *off, bool *clear)
{
    *clear = false;
    dpt p;
    bool alive = true;
    start_point(poly, h, distance, off, &p, &alive);
    if (!alive || after_bite(poly, h, distance))
        return 0;
    int c = 0;
    TOV_TRY(mat_vec_measure_point_clear(poly, p.x, p.y, fabs(distance) - mat_vec_tol, &c));
    *clear = c != 0;
    return 0;
}

struct height_reach {
    long long reach; /* how far a start can move, its rounding included */
    long long lim;   /* coordinates below this in size are offset quietly */
    bool usable;
};

/* Taken once per distance: the bound is asked of every edge.  Both are
 * whole numbers well inside a double's integers when usable, so that the
 * coordinates compare with them exactly in integers. */
static height_reach height_reach_of(double distance)
{
    height_reach r = {0, 0, false};
    const double reach = ceil(fabs(distance)) + 2;
    if (!(reach < 1e9)) /* NaN too */
        return r;
    r.reach = (long long)reach;
    r.lim = 2147483000LL - r.reach;
    r.usable = true;
    return r;
}

/* A height that a segment's offset, as start_height measures it (its start),
 * cannot pass: the start moves by at most |distance| and is rounded to the
 * unit.  False for an arc (its offset is re-centred) and for a segment
 * whose offset start_height would not take quietly (a point, or an offset
 * near the int range, which logs its failure). */
static inline bool seg_height_bound(const mat_cont_struc *e, const height_reach &r, long long *bound)
{
    if (!r.usable || !is_seg(e) || (e->e.seg.ps.x == e->e.seg.pe.x && e->e.seg.ps.y == e->e.seg.pe.y))
        return false;
    const point a = e->e.seg.ps, b = e->e.seg.pe;
    if (!(llabs((long long)a.x) < r.lim && llabs((long long)a.y) < r.lim && llabs((long long)b.x) < r.lim &&
          llabs((long long)b.y) < r.lim))
        return false;
    *bound = (long long)a.y + r.reach;
    return true;
}

/* Chooses the edge whose offset reaches highest inside the result box;
 * *clear tells whether the line started there starts on the offset outline
 * (start_clear).  The polygon's arcs are to have passed through
 * vanishing_arcs_to_chords. */
/* The start choice's per-edge height bounds, kept with their room per
 * thread. */
static thread_local std::vector<long long> start_bounds;

static int choose_start(const mat_cont_struc *poly, double distance, const limits *box, int *edge_id_p, bool *clear)
{
    const int n = poly->e.poly.nedge;
    TOV_ASSERT(MAT_POLY_GET_CHECKED(poly) && n > 1, MAT_VEC_ERR_ARG);
    /* The height of the segment that may reach highest is a floor for the
     * answer's: a segment that cannot reach it is passed over unmeasured
     * (the first edge of the greatest height still wins).  The plain mode
     * measures every edge. */
    long long floor_h = LLONG_MIN;
    const height_reach reach = height_reach_of(distance);
    /* Each edge's bound (LLONG_MIN for none), kept for the pass below. */
    std::vector<long long> &bounds = start_bounds;
    if (!mat_vec_plain_search_on()) {
        bounds.resize((size_t)n);
        int top = -1;
        long long top_bound = LLONG_MIN;
        for (int h = 0; h < n; h++) {
            long long b = 0;
            if (!seg_height_bound(MAT_POLY_EDGE(poly, h), reach, &b)) {
                bounds[(size_t)h] = LLONG_MIN;
                continue;
            }
            bounds[(size_t)h] = b;
            if (b > top_bound) {
                top_bound = b;
                top = h;
            }
        }
        if (top >= 0) {
            mat_cont_struc off;
            long long height = 0;
            bool ok = false;
            TOV_TRY(start_height(poly, top, distance, box, &off, &height, &ok));
            if (ok)
                floor_h = height;
        }
    }
    long long best = -2147483647LL;
    int answer = 0;
    mat_cont_struc answer_off;
    bool found = false;
    for (int h = 0; h < n; h++) {
        mat_cont_struc off;
        long long height = 0;
        bool ok = false;
        if (floor_h != LLONG_MIN && bounds[(size_t)h] != LLONG_MIN && bounds[(size_t)h] < floor_h)
            continue;
        TOV_TRY(start_height(poly, h, distance, box, &off, &height, &ok, floor_h));
        if (ok && height > best) {
            best = height;
            answer = h;
            answer_off = off;
            found = true;
        }
    }
    *edge_id_p = answer;
    *clear = true;
    if (found)
        TOV_TRY(start_clear(poly, answer, distance, &answer_off, clear));
    return 0;
}

/* The edge whose line would start highest on the offset outline, measured
 * where the line starts; -1 when no edge's does. */
static int choose_clear_start(const mat_cont_struc *poly, double distance, const limits *box, int *edge_id_p)
{
    const int n = poly->e.poly.nedge;
    long long best = -2147483647LL;
    *edge_id_p = -1;
    for (int h = 0; h < n; h++) {
        mat_cont_struc off;
        long long height = 0;
        bool ok = false;
        TOV_TRY(start_height(poly, h, distance, box, &off, &height, &ok));
        if (!ok)
            continue;
        dpt p;
        bool alive = true;
        start_point(poly, h, distance, &off, &p, &alive);
        const long long at = mat_trunc(p.y);
        if (!alive || at <= best)
            continue;
        bool clear = false;
        TOV_TRY(start_clear(poly, h, distance, &off, &clear));
        if (clear) {
            best = at;
            *edge_id_p = h;
        }
    }
    return 0;
}

/* A half of an arc split at its top, fixed as any arc (one whose chord is
 * within the tolerance becomes that chord), except where the half's offset
 * would bow more than a unit off its chord: the short half of a wide bump,
 * whose chord's offset cuts through the margin where the line starts and
 * ends. */
static int fix_half(mat_cont_struc *half, double distance)
{
    const mat_cont_struc raw = *half;
    TOV_TRY(mat_vec_fix_arc(half));
    if (mat_vec_literal_rules_on() || is_arc(half) || !is_arc(&raw) ||
        pt_dist(raw.e.curve.ps, raw.e.curve.pc) <= mat_vec_tol)
        return 0;
    mat_cont_struc off;
    if (mat_vec_offset_edge_tol(distance, &raw, &off) != 0 || !is_arc(&off))
        return 0;
    /* The height over its chord of the offset taken as the smaller arc
     * (a larger one bows more). */
    const double R = pt_dist(off.e.curve.ps, off.e.curve.pc), c = pt_dist(off.e.curve.ps, off.e.curve.pe);
    if (R - sqrt(fmax(0.0, R * R - c * c / 4)) <= 1.0)
        return 0;
    *half = raw;
    return mat_vec_round_centre(&half->e.curve);
}

/* Whether the seed's join onto `off`, the offset of the first half of an
 * arc split at its top (the half after the top, where the line starts;
 * the half before it passed over for an offset too short to seed), cut
 * that offset's start away at the far crossing of the seed's prolonged
 * line with its circle, while the seed's offset (a segment) already enters
 * that circle on itself.  Between the two crossings the circle is the
 * offset of both halves, the top of the bump, which the chord from one
 * crossing to the other cuts. */
[[gnu::noinline]] static bool seed_cuts_top(const mat_cont_struc *seed_off, const mat_cont_struc *off,
                                            const mat_vec_join_res &j)
{
    if (!is_seg(seed_off) || !is_arc(off) || !is_arc(&j.second) || j.tri_connect || j.bridged)
        return false;
    const mat_curve &c = off->e.curve;
    if (pt_dist(j.second.e.curve.ps, c.ps) <= 2)
        return false;
    const mat_seg &sg = seed_off->e.seg;
    double t[2];
    if (!mat_vec_seg_line_circle(seed_off, {(double)c.pc.x, (double)c.pc.y}, pt_dist(c.ps, c.pc), t))
        return false;
    /* It enters the circle on itself and ends inside it; where it enters
     * on that half's offset, the join's crossing there is the corner. */
    const double ux = (double)sg.pe.x - sg.ps.x, uy = (double)sg.pe.y - sg.ps.y;
    const point n = {mat_round(sg.ps.x + t[0] * ux), mat_round(sg.ps.y + t[0] * uy)};
    return t[0] >= 0 && t[0] <= 1 && t[1] > 1 && pt_dist(n, j.second.e.curve.ps) > 2;
}

/* Whether the offset of the side after an arc split at its top (the
 * half after the top, where the line starts, lying between) crosses the
 * offset of the half before the top more than two units before that
 * offset's end: the side, closing onto the bump, then spends the whole
 * offset of the half after the top. */
[[gnu::noinline]] static bool side_spends_top(const mat_cont_struc *seed_off, const mat_cont_struc *side_off)
{
    if (!is_arc(seed_off) || !is_seg(side_off))
        return false;
    const mat_curve &c = seed_off->e.curve;
    const mat_seg &sg = side_off->e.seg;
    const double ux = (double)sg.pe.x - sg.ps.x, uy = (double)sg.pe.y - sg.ps.y;
    const double wx = (double)sg.ps.x - c.pc.x, wy = (double)sg.ps.y - c.pc.y, R = pt_dist(c.ps, c.pc);
    const double A = ux * ux + uy * uy, B = 2 * (ux * wx + uy * wy), C = wx * wx + wy * wy - R * R;
    const double disc = B * B - 4 * A * C;
    if (A < 1 || disc <= 0 || R < 1)
        return false;
    const bool cw = MAT_CURVE_GET_CW(c.flags);
    const double two_pi = 2 * M_PI;
    auto turn = [&](double a) { return fmod(fmod(cw ? -a : a, two_pi) + two_pi, two_pi); };
    const double a_s = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    const double sw = turn(atan2((double)c.pe.y - c.pc.y, (double)c.pe.x - c.pc.x) - a_s);
    for (const double t : {(-B - sqrt(disc)) / (2 * A), (-B + sqrt(disc)) / (2 * A)}) {
        if (t < 0 || t > 1)
            continue;
        const double xx = sg.ps.x + t * ux - c.pc.x, xy = sg.ps.y + t * uy - c.pc.y;
        const double ax = turn(atan2(xy, xx) - a_s);
        if (ax < sw && R * (sw - ax) > 2)
            return true;
    }
    return false;
}

/* Whether the start that the seed's join leaves will not do: the line
 * would start on the piece of edge 0's offset past the join, and a later
 * offset passes over that piece (or the join cut it wrongly).  Started
 * with it, the line kept it and joined the offsets after it onto it, off
 * their lines.  The line then starts instead on one offset alone, whole,
 * and the closing joins the seed's offset to it after all the others,
 * passing over what lay between.  Returns the edge whose offset starts the
 * line, that offset in *spender (0: the start stands):
 * - 1, edge 0's own whole offset, where the line starts at the top of an
 *   arc split there and the seed is the side before the half before the
 *   top (that half's offset too short to seed): the seed's join onto the
 *   first half's offset cut its start away wrongly, and the closing
 *   reaches it after the seed's offset and the other half's; or where the
 *   seed is the edge before the last, whose offset is too short to seed
 *   from, and the join left a leg from the seed offset's end across that
 *   edge, cutting the round about its end: the closing then takes that
 *   edge's corners;
 * - 2, the offset of edge 1, a side, where the seed is the last edge and
 *   that side's offset reaches back past the piece (it crosses the seed's
 *   offset, or edge 0's short of the piece), the piece lying within the
 *   band the side sweeps: spent.
 * The tests differ by what the piece is: across a bump's top they ask
 * where the offsets meet the circle of the bump's offset; along a side,
 * whether the rest run on past the side's end lies in the next side's
 * band.  A piece on a side that stands here is asked the same at the
 * pass's first edge (mat_vec_drop_spent_start), with the line as the
 * start left it; that test starts the side's offset where the true offset
 * lines of the last edge and the side cross, where the closing here meets
 * the seed's offset on the side's offset as it is. */
static int spent_start(const mat_cont_struc *s, int seed, bool split, double distance, const mat_cont_struc *seed_off,
                       const mat_cont_struc *off, const mat_vec_join_res &j, mat_cont_struc *spender)
{
    const int m = s->e.poly.nedge;
    if (mat_vec_literal_rules_on())
        return 0;
    if (split && seed == m - 2) {
        /* The seed's join onto the first half's offset leaves a step from
         * where the two offsets' lines meet to that offset's start, across
         * the corner before the arc, where the pass, offsetting the half
         * before the top at its end, comes back.  It crossed the step
         * there, and the rest closed as a sliver twisted over itself.  So
         * where that half's offset ends on the first half's start. */
        if (j.tri_connect && is_seg(&j.second)) {
            mat_cont_struc half;
            if (mat_vec_offset_edge_tol(distance, MAT_POLY_EDGE(s, m - 1), &half) == 0 &&
                pt_dist(is_arc(&half) ? half.e.curve.pe : half.e.seg.pe,
                        is_arc(off) ? off->e.curve.ps : off->e.seg.ps) <= 2) {
                *spender = *off;
                return 1;
            }
        }
        /* Likewise where the seed's offset enters the circle of the first
         * half's offset before its own end and the join took the far
         * crossing of its prolonged line with that circle: the chord
         * between the crossings cut the top of the bump 2.5 units into the
         * margin (a grow of 231 past a bump of radius 317 split 56 units
         * after a side closing onto it by 10 degrees). */
        if (seed_cuts_top(seed_off, off, j)) {
            *spender = *off;
            return 1;
        }
        return 0;
    }
    if (!split && seed == m - 2) {
        /* The last edge, whose offset is too short to seed from, lies
         * between the seed and edge 0, and the join mitred the seed's
         * offset across it with a leg from that offset's end: the pass
         * closes the line on the leg's start before it comes to that edge
         * (see mat_vec_seed_leg_past_faded). */
        mat_cont_struc faded;
        const mat_cont_struc *e0 = MAT_POLY_EDGE(s, 0);
        if (mat_vec_offset_edge_tol(distance, MAT_POLY_EDGE(s, m - 1), &faded) == 0 &&
            mat_vec_seed_leg_past_faded(seed_off, &faded, is_arc(e0) ? e0->e.curve.ps : e0->e.seg.ps, distance,
                                        &j)) {
            *spender = *off;
            return 1;
        }
    }
    if (seed != m - 1 || m <= 3)
        return 0;
    /* The seed being the half before the top, the side after the other
     * half may close onto the bump so steeply that its offset crosses the
     * seed's before the top: the other half's offset is spent.  Started
     * with it, the line kept it, and the side's offset was joined to its
     * start, turned 12 units off its line towards the input (a hole grown
     * by 1291 past a bump of radius 2614, the side closing onto it by 12
     * degrees 62 units past the top).  The closing meets the seed's offset
     * on the side's.  That takes the seed's offset kept as the line's last
     * edge: one smaller than the tolerance is passed over as a faded edge,
     * and the closing then bridged from the offset before it straight to
     * the side's offset start, across the round of the corner before the
     * seed and the seed's offset up to the side's crossing (a shrink of 170
     * past a bump of radius 234, its offset a radius of 64 against a
     * tolerance of 85): the top lay on the outline's side of that bridge,
     * the outline was dropped and the retry at a tenth less cut the margin
     * by 17.  There the line starts on the other half as before, the
     * side's offset cutting its spent rest. */
    if (split && !(mat_vec_side_skip && mat_vec_edge_size(seed_off) < mat_vec_tol) &&
        mat_vec_offset_edge_tol(distance, MAT_POLY_EDGE(s, 1), spender) == 0 && side_spends_top(seed_off, spender))
        return 2;
    /* The rest of edge 0's offset past its crossing with the seed's may be
     * wholly spent by the offset of the side after it, both corners of
     * edge 0 closing (a channel's end narrower than twice the distance).
     * Started with that rest, run on past its end, the line held it alone
     * when that side came: nothing before it to meet, the join bevelled
     * from the run-on's end back to the side's offset, and the side's whole
     * offset was left out (62 units into the margin of a hole shrunk by
     * 110). */
    if (j.ran_on && is_seg(MAT_POLY_EDGE(s, 1)) &&
        mat_vec_offset_edge_tol(distance, MAT_POLY_EDGE(s, 1), spender) == 0 &&
        mat_vec_seed_rest_spent(off, spender, &j, distance))
        return 2;
    return 0;
}

/* Rebuilds the polygon from the start edge and seeds the offset line; *out
 * null when no offset edge is usable.  *first_ne: the first edge that the
 * main loop offsets.  Called once a pass, apart from it: inlined, it
 * crowded the registers of the pass's loop over every edge. */
[[gnu::noinline]] static int top_connect(const mat_cont_struc *poly, int start, double distance, sa *line,
                                         mat_cont_struc **out, int *first_ne)
{
    *out = NULL;
    const int n = poly->e.poly.nedge;
    const mat_cont_struc *se = MAT_POLY_EDGE(poly, start);
    limits sb;
    TOV_TRY(edge_box(se, &sb));
    /* An arc rising above both its ends is split at its top, the line then
     * starting and ending there. */
    mat_cont_struc a = *se, b = *se;
    bool split = false;
    if (is_arc(se) && sb.y_max > se->e.curve.ps.y && sb.y_max > se->e.curve.pe.y) {
        const point top = {se->e.curve.pc.x, sb.y_max};
        a.e.curve.pe = top;
        b.e.curve.ps = top;
        split = fix_half(&a, distance) == 0 && fix_half(&b, distance) == 0;
    }
    /* The edges from the start on, written straight into the polygon's
     * array, with room for the line's later needs. */
    const int k = split ? n + 1 : n;
    mat_cont_struc *s = NULL;
    TOV_TRY(mat__poly_create(k + 100 + 2, &s));
    mat_cont_struc *dst = MAT_POLY_EDGE(s, 0);
    if (split)
        *dst++ = b;
    for (int i = split ? 1 : 0; i < n; i++) {
        const int at = start + i < n ? start + i : start + i - n;
        *dst++ = *MAT_POLY_EDGE(poly, at);
    }
    if (split)
        *dst = a;
    TOV_TRY(walk_poly(s, k, MAT_POLY_GET_ISLAND(poly), &s));
    const int m = s->e.poly.nedge;

    /* The seed: from the last edge backward, the first usable one. */
    int seed = -1;
    mat_cont_struc seed_off;
    for (int i = m - 1; i >= 0 && seed < 0; i--) {
        const mat_cont_struc *e = MAT_POLY_EDGE(s, i);
        limits b, ob;
        if (edge_box(e, &b) != 0 || ((long long)b.x_max - b.x_min <= 1 && (long long)b.y_max - b.y_min <= 1))
            continue;
        mat_cont_struc off;
        if (mat_vec_offset_edge_tol(distance, e, &off) != 0 || edge_box(&off, &ob) != 0)
            continue;
        if ((long long)ob.x_max - ob.x_min > mat_vec_tol || (long long)ob.y_max - ob.y_min > mat_vec_tol) {
            seed = i;
            seed_off = off;
        }
    }
    if (seed < 0) {
        /* The longest offset edge longer than 20 instead. */
        double best = 20.0;
        for (int i = 0; i < m; i++) {
            mat_cont_struc off;
            if (mat_vec_offset_edge_tol(distance, MAT_POLY_EDGE(s, i), &off) != 0)
                continue;
            int len = 0;
            if (mat_vec_edge_len(&off, &len) == 0 && len > best) {
                best = len;
                seed = i;
                seed_off = off;
            }
        }
        if (seed < 0) {
            mat__poly_free(s);
            return 0;
        }
        if (best <= mat_vec_tol)
            mat_vec_tol = mat_round(best / 2);
        mat_vec_side_skip = 0;
    }
    line->num = 0;
    mat_vec_exact_reset();
    mat_vec_exact_note(MAT_POLY_EDGE(s, seed), distance, 1);
    if (seed == 0) {
        TOV_TRY(mat_vec_sa_append(&seed_off, line, 100));
        mat_vec_side_skip = 0;
        *first_ne = 1;
        *out = s;
        return 0;
    }
    if (m < 4)
        mat_vec_side_skip = 0;
    line->s[0] = seed_off;
    line->num = 1;
    for (int i = 0; i <= seed; i++) {
        mat_cont_struc off;
        mat_vec_exact_note(MAT_POLY_EDGE(s, i), distance, 1);
        int st = mat_vec_offset_edge_tol(distance, MAT_POLY_EDGE(s, i), &off);
        if (st != 0) {
            mat__poly_free(s);
            return TOV_TRACED(st);
        }
        mat_vec_join_res j;
        st = mat_vec_join(line, &off, 1, distance, &j);
        if (st != 0) {
            mat__poly_free(s);
            return TOV_TRACED(st);
        }
        if (!j.connected)
            continue;
        /* The piece of edge 0's offset that the join leaves may be spent
         * (see spent_start): the line then starts on the offset that
         * spends it, alone, and the closing joins the seed's to it. */
        mat_cont_struc spender;
        const int from = i == 0 ? spent_start(s, seed, split, distance, &seed_off, &off, j, &spender) : 0;
        if (from != 0) {
            if (from == 2)
                mat_vec_exact_note(MAT_POLY_EDGE(s, 1), distance, 1);
            line->s[0] = spender;
            line->num = 1;
            *first_ne = from;
            *out = s;
            return 0;
        }
        /* The seed being the last edge, edge 0 follows it at its end. */
        const mat_cont_struc *e0 = MAT_POLY_EDGE(s, 0);
        mat_cont_struc round;
        if (i == 0 && seed == m - 1 &&
            mat_vec_seed_round(&seed_off, &off, is_arc(e0) ? e0->e.curve.ps : e0->e.seg.ps, distance, &j, &round)) {
            line->s[0] = round;
            line->s[1] = off;
            line->num = 2;
            *first_ne = 1;
            *out = s;
            return 0;
        }
        /* A mitre leg from the seeding arc's end (the arc's tangent
         * prolonged to the corner, the arc itself kept) starts the line:
         * the line ends on that arc's end again, and a gap below the
         * closing's tolerance would be closed by moving the arc's end to
         * the corner, its centre refitted off its offset circle. */
        const mat_cont_struc *seeded = &line->s[line->num - 1];
        const bool leg = !mat_vec_literal_rules_on() && !j.drop_last && !j.bridged && is_arc(seeded) &&
                         is_seg(&j.first) && j.first.e.seg.ps.x == seeded->e.curve.pe.x &&
                         j.first.e.seg.ps.y == seeded->e.curve.pe.y &&
                         (j.first.e.seg.ps.x != j.first.e.seg.pe.x || j.first.e.seg.ps.y != j.first.e.seg.pe.y);
        line->num = 0;
        if (leg)
            line->s[line->num++] = j.first;
        if (is_arc(&j.first) && is_arc(&j.second) &&
            llabs((long long)j.first.e.curve.ps.y - j.first.e.curve.pc.y) <= 1 &&
            llabs((long long)j.first.e.curve.pe.y - j.first.e.curve.pc.y) <= 1) {
            MAT_CURVE_SET_CW(j.first.e.curve.flags, MAT_POLY_GET_ISLAND(s) != 0);
            line->s[line->num++] = j.first;
        }
        line->s[line->num++] = j.second;
        if (j.tri_connect)
            line->s[line->num++] = j.third;
        *first_ne = i + 1;
        *out = s;
        return 0;
    }
    mat__poly_free(s);
    TOV_CHECK(0, "top_connected", MAT_VEC_ERR_ARG);
}

/* The offset line's records, kept per thread with their room between
 * calls: a fresh array for a long line costs a page fault per page, and
 * clearing it a pass over all of them, on every call.  `busy` while a pass
 * holds them; a pass that finds them busy takes an array of its own. */
struct kept_line {
    sa line = {0, 0, 0, NULL};
    bool busy = false;
    ~kept_line()
    {
        if (line.magic == SA_MAGIC)
            mat_vec_sa_free(&line);
    }
};

static thread_local kept_line mat_vec_kept_line;

/* The working records of one pass of the line around the polygon. */
struct line_pass {
    mat_cont_struc *s = NULL;
    sa own = {0, 0, 0, NULL};
    sa *line = &own;
    bool kept = false;
    mat_vec_loops loops = {0, 0, NULL};
    ~line_pass()
    {
        if (s)
            mat__cont_free(s);
        if (kept) {
            mat_vec_kept_line.line.num = 0;
            mat_vec_kept_line.busy = false;
        }
        if (own.magic == SA_MAGIC)
            mat_vec_sa_free(&own);
        mat_vec_loops_free(&loops);
    }
};

/* An empty line with room for n_alloc records: the thread's kept array
 * when it is free (grown when it is smaller), else a new one. */
static int line_take(line_pass *ps, int n_alloc)
{
    kept_line &k = mat_vec_kept_line;
    if (k.busy)
        return mat_vec_sa_init(&ps->own, n_alloc);
    if (k.line.magic == SA_MAGIC && k.line.n_alloc < n_alloc)
        TOV_TRY(mat_vec_sa_free(&k.line));
    if (k.line.magic != SA_MAGIC)
        TOV_TRY(mat_vec_sa_init(&k.line, n_alloc));
    k.line.num = 0;
    k.busy = true;
    ps->line = &k.line;
    ps->kept = true;
    return 0;
}

/* Offsets the prepared copy with the line started at edge `start`: joins,
 * loops, closing, assembly and the box check of an enlarged island.
 * *result_p: the result or null. */
static int offset_pass(const mat_cont_struc *copy, int start, double distance, char no_pre, char round,
                       const limits *box, mat_cont_struc **result_p)
{
    *result_p = NULL;
    line_pass ps;
    /* The line holds about one record per input edge (loops cut out):
     * reserved once, it is seldom copied while it grows. */
    TOV_TRY(line_take(&ps, copy->e.poly.nedge < INT_MAX - 100 ? copy->e.poly.nedge + 100 : 100));
    int first_ne = 1;
    TOV_TRY(top_connect(copy, start, distance, ps.line, &ps.s, &first_ne));
    if (!ps.s)
        return 0;
    ps.loops.loops = (sa *)TOV_CALLOC(100, sizeof(sa));
    TOV_CHECK(TOV_PTR_OK(ps.loops.loops), "((unsigned int)(loop.loops) > 1000)", MAT_VEC_ERR_ARG);
    ps.loops.n_alloc = 100;

    mat_vec_eng eng = {};
    eng.in_poly = copy;
    eng.poly = ps.s;
    eng.line = ps.line;
    eng.loops = &ps.loops;
    eng.distance = distance;
    eng.positive = distance > 0;
    eng.no_pre = no_pre;
    eng.is_island = MAT_POLY_GET_ISLAND(copy) != 0;
    eng.round = round;
    eng.box = *box;

    mat_vec_line_touched(ps.line, 0);
    const int m = ps.s->e.poly.nedge;
    /* The first edge kept after the start meets the line as the start
     * left it (see mat_vec_drop_spent_start); taken before the loop, the
     * loop over every edge asks nothing more per edge. */
    int ne = first_ne;
    while (ne < m && mat_vec_is_speck(MAT_POLY_EDGE(ps.s, ne)))
        ne++;
    if (ne < m) {
        const mat_cont_struc *e = MAT_POLY_EDGE(ps.s, ne);
        mat_cont_struc off;
        TOV_TRY(mat_vec_offset_edge_tol(distance, e, &off));
        bool done = false;
        TOV_TRY(mat_vec_drop_spent_start(&eng, e, ne == m - 1, &off, &done));
        if (!done)
            TOV_TRY(mat_vec_add_offset_edge(&eng, e, ne == m - 1, &off));
        ne++;
    }
    for (; ne < m; ne++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(ps.s, ne);
        if (mat_vec_is_speck(e))
            continue;
        mat_cont_struc off;
        TOV_TRY(mat_vec_offset_edge_tol(distance, e, &off));
        TOV_TRY(mat_vec_add_offset_edge(&eng, e, ne == m - 1, &off));
    }
    const double saved_len = mat_vec_corner_len;
    if (!no_pre && ps.line->num > 1) {
        const mat_cont_struc *le = MAT_POLY_EDGE(ps.s, m - 1), *lo = &ps.line->s[ps.line->num - 1];
        auto len_of = [](const mat_cont_struc *e) {
            return is_arc(e) ? pt_dist(e->e.curve.pe, e->e.curve.pc) : pt_dist(e->e.seg.ps, e->e.seg.pe);
        };
        double G = fmin(len_of(le) + 0.5, len_of(lo) + 0.5);
        if (G < 10)
            G = 10;
        mat_vec_corner_len *= G < 2.0 * mat_vec_tol ? 1 + 3 / G : 1 + 1 / G;
    }
    const int st = mat_vec_close_line(&eng, MAT_POLY_EDGE(ps.s, m - 1));
    mat_vec_corner_len = saved_len;
    TOV_TRY(st);
    TOV_TRY(mat_vec_loops_to_cont(&eng, result_p));
    mat_cont_struc *&result = *result_p;
    if (result && eng.is_island && distance > 0) {
        limits rb, cb = MAT_POLY_LIM(copy)->e.lim.limits;
        const int st_lim = mat__cont_get_cont_limits(result, &rb);
        if (st_lim != 0) {
            mat__cont_free(result);
            result = NULL;
            return TOV_TRACED(st_lim);
        }
        if (rb.x_min > cb.x_min || rb.y_min > cb.y_min || rb.x_max < cb.x_max || rb.y_max < cb.y_max) {
            mat__cont_free(result);
            result = NULL;
        }
    }
    return 0;
}

/* *keeps false when an edge of the result crosses the input or comes
 * nearer to it than |distance| less tol (an offset outline keeps
 * the distance everywhere, within its rounding). */
static int result_keeps_distance(const mat_cont_struc *copy, const mat_cont_struc *result, double distance, int tol,
                                 bool *keeps)
{
    *keeps = true;
    const int limit = mat_trunc(fabs(distance)) - tol;
    if (limit < 1)
        return 0;
    int index = 0;
    mat_cont_struc *q = NULL;
    for (;;) {
        TOV_TRY(mat__cont_get_next_poly((mat_cont_struc *)result, &index, &q));
        if (!q)
            return 0;
        if (q->e.poly.nedge < 1)
            continue;
        int near = -1;
        TOV_TRY(mat_vec_measure_near(copy, MAT_POLY_EDGE(q, 0), q->e.poly.nedge, limit, &near));
        if (near < 0) {
            int dist = 0, inter = 0, inc = 0;
            TOV_TRY(mat_vec_measure(copy, q, DIST_MODE_FULL_BOUND, limit, &dist, &inter, &inc));
            near = inter || abs(dist) < limit;
        }
        if (near) {
            *keeps = false;
            return 0;
        }
    }
}

/* Whether a result is a contour holding no polygon: every loop of the
 * line was dropped when they were gathered (one reaching beyond the box
 * a shrink must keep within), and only the contour's headers are left. */
static bool holds_no_poly(const mat_cont_struc *result)
{
    return result && MAT_REC_TYPE(result) != MAT_CONT_TYPE_POLY && result->e.hdr.nrec <= 2;
}

/* ---- the engine ---- */

int mat_vec_offset_core(const mat_cont_struc *in_poly, double distance, double pre_dist, char round,
                        char no_simplify, mat_cont_struc **off_cont_p, char top_start)
{
    TOV_CHECK(TOV_PTR_OK(in_poly) && MAT_REC_TYPE(in_poly) == MAT_CONT_TYPE_POLY &&
                  MAT_REC_TYPE(in_poly + 1) == MAT_CONT_TYPE_LIM && MAT_POLY_GET_CHECKED(in_poly),
              "((unsigned int)(in_poly) > 1000) && " MAT_POLY_TEST_TEXT("in_poly"), MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(off_cont_p, MAT_VEC_ERR_ARG);
    *off_cont_p = NULL;
    TOV_CHECK(mat_poly_run_ok(in_poly), MAT_POLY_RUN_TEXT, MAT_VEC_ERR_ARG);
    mat_vec_set_tolerances(distance);
    limits box;
    bool vanishes = false;
    TOV_TRY(offset_precheck(in_poly, pre_dist, distance, &box, &vanishes));
    if (vanishes)
        return 0;
    const char no_pre = pre_dist < 0;

    work w;
    TOV_TRY(mat__cont_dup(in_poly, &w.copy));
    if (fabs(distance) < 100) {
        *off_cont_p = w.copy;
        w.copy = NULL;
        return 0;
    }
    bool removed = false;
    TOV_TRY(filter_zero_length(w.copy, &removed));
    bool prepared = true;
    if (removed) {
        MAT_POLY_SET_CHECKED(w.copy, 0);
        const char isl = MAT_POLY_GET_ISLAND(w.copy);
        if (w.copy->e.poly.nedge < 1 || mat__poly_close_round(w.copy, 0) != 0 || !MAT_POLY_GET_CHECKED(w.copy)) {
            mat__cont_free(w.copy);
            w.copy = NULL;
            TOV_TRY(mat__cont_dup(in_poly, &w.copy));
            prepared = false;
        } else
            MAT_POLY_SET_ISLAND(w.copy, isl);
    }
    if (prepared && !no_simplify) {
        const char isl = MAT_POLY_GET_ISLAND(w.copy);
        const int fold_size = (mat_vec_tol_base / 4) > (mat_trunc(fabs(distance)) / 5)
                                  ? (mat_vec_tol_base / 4)
                                  : (mat_trunc(fabs(distance)) / 5);
        TOV_TRY(mat_vec_fold_pass(w.copy, fold_size, distance));
        const int n = w.copy->e.poly.nedge;
        const bool one_arc = n == 1 && is_arc(MAT_POLY_EDGE(w.copy, 0));
        if (!one_arc) {
            if (n == 0 || (n <= 2 && is_seg(MAT_POLY_EDGE(w.copy, 0)) && is_seg(MAT_POLY_EDGE(w.copy, n - 1))))
                return 0;
            /* The fold pass moved ends: bring the box and top up to date.
             * The orientation stays the input's (set again below): it is
             * not decided anew from the edges. */
            TOV_TRY(mat_poly_close_as(w.copy, 0, isl));
            if (mat_poly_simplify_as(&w.copy, isl) != 0)
                TOV_TRY(mat__poly_filter_zero_length(w.copy));
        }
        MAT_POLY_SET_ISLAND(w.copy, isl);
        MAT_POLY_SET_CHECKED(w.copy, 1);
    }
    const int n = w.copy->e.poly.nedge;
    if (n == 0)
        return 0;
    if (n == 1) {
        TOV_TRY(offset_circle(distance, w.copy, off_cont_p));
        return 0;
    }
    if (n == 2) {
        if (is_seg(MAT_POLY_EDGE(w.copy, 0)) && is_seg(MAT_POLY_EDGE(w.copy, 1)))
            return 0;
        TOV_TRY(split_two(&w.copy));
    }
    int start = w.copy->e.poly.ntop;
    if (top_start)
        TOV_TRY(vanishing_arcs_to_chords(w.copy, distance));
    /* The input is final from here on: held in a grid, it serves the start
     * choice, the loop measures and the check of the result. */
    TOV_TRY(mat_vec_measure_index_begin(w.copy, mat_trunc(fabs(distance))));
    w.indexed = true;
    bool clear = true;
    if (top_start)
        TOV_TRY(choose_start(w.copy, distance, &box, &start, &clear));
    if (start < 0 || start >= w.copy->e.poly.nedge)
        start = 0;
    const int tol = mat_vec_tol;
    const char side_skip = mat_vec_side_skip;
    mat_cont_struc *result = NULL;
    TOV_TRY(offset_pass(w.copy, start, distance, no_pre, round, &box, &result));
    /* A contour left without a polygon gives nothing just as a null result
     * does.  Taken as a result, it kept its distance (it has no edge to
     * measure), and the line was not started again: a start mitred from a
     * notch's offset across two bumps whose offsets vanish onto the next
     * side's offset passed 2,800 units from the bumps' joint at a shrink
     * of 4,088, the one loop reached beyond the box and was dropped, and
     * the retry at a tenth less cut the margin by 409 all round. */
    if (!clear && (!result || holds_no_poly(result)) && !mat_vec_literal_rules_on()) {
        /* The highest edge's line does not start on the outline and gives
         * nothing.  A start that does lie on the outline (at the distance
         * from every input edge) shows that the offset does not vanish:
         * the line is started again there and its result taken. */
        int other = -1;
        mat_cont_struc *again = NULL;
        int st = choose_clear_start(w.copy, distance, &box, &other);
        if (st == 0 && other >= 0 && other != start) {
            mat_vec_tol = tol;
            mat_vec_side_skip = side_skip;
            st = offset_pass(w.copy, other, distance, no_pre, round, &box, &again);
        }
        if (st != 0) {
            if (result)
                mat__cont_free(result);
            return TOV_TRACED(st);
        }
        if (again) {
            if (result)
                mat__cont_free(result);
            result = again;
        }
        goto done;
    }
    if (clear || !result)
        goto done;
    {
        /* The highest edge's line does not start on the outline (its
         * neighbour's offset cuts its start back, or it lies in a part that
         * vanishes).  Its result usually holds all the same; when an edge of
         * it comes nearer the input than the distance, the line is started
         * again at the highest edge whose start does lie on the outline,
         * and that result is taken when it keeps its distance. */
        bool keeps = false;
        int other = -1;
        /* A start that the seeding offset reaches across an arc (see
         * after_bite) may cut the round of that arc's end by any depth:
         * its result is held to the distance less the engine's least
         * tolerance, not less the tolerance (up to half the distance,
         * within which a cut 71 units deep at a grow of 153 passed). */
        const int near_tol = after_bite(w.copy, start, distance) ? (tol < 10 ? tol : 10) : tol;
        int st = result_keeps_distance(w.copy, result, distance, near_tol, &keeps);
        if (st == 0 && !keeps)
            st = choose_clear_start(w.copy, distance, &box, &other);
        if (st != 0) {
            mat__cont_free(result);
            return TOV_TRACED(st);
        }
        if (keeps || other < 0 || other == start)
            goto done;
        const int tol1 = mat_vec_tol;
        const char side_skip1 = mat_vec_side_skip;
        mat_vec_tol = tol;
        mat_vec_side_skip = side_skip;
        mat_cont_struc *again = NULL;
        st = offset_pass(w.copy, other, distance, no_pre, round, &box, &again);
        if (st == 0 && again)
            st = result_keeps_distance(w.copy, again, distance, near_tol, &keeps);
        if (st != 0 || !again || !keeps) {
            if (again)
                mat__cont_free(again);
            if (st != 0) {
                mat__cont_free(result);
                return TOV_TRACED(st);
            }
            mat_vec_tol = tol1;
            mat_vec_side_skip = side_skip1;
            goto done;
        }
        mat__cont_free(result);
        result = again;
    }
done:
    *off_cont_p = result;
    return 0;
}

int mat_vec_filter_zero_length(mat_cont_struc *poly, bool *removed)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(removed), "((unsigned int)(poly) > 1000)", MAT_VEC_ERR_ARG);
    TOV_TRY(filter_zero_length(poly, removed));
    return 0;
}
