/*
 * mat_cont_arc.cpp -- the area a stroked arc sweeps.
 *
 * The arc is first taken clockwise.  In order: a ring (a full or nearly
 * full circle), a short round-capped stroke (ends within 500 units), a
 * stroke whose round caps overlap (one outer polygon whose caps meet where
 * they cross, and the hole left inside), and the ordinary stroke of start
 * cap, outer arc, end cap and inner arc.  The corner points of the stroke
 * are the ends of the two caps rebuilt from the arc's polar form.
 */
#include "mat/contour/mat_cont_shape.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

#define ERR_ARG MAT_CONT_ERR_ARG

static const double k_pi = 3.14159265358979323846;

#define ISLAND_TEXT "(((mat_cont_struc *) (poly))->e.poly.flags.is_island)"
#define HOLE_TEXT "!(((mat_cont_struc *) (hole))->e.poly.flags.is_island)"

/* The crossings of the caps and of the end circles, built on first use. */
static thread_local mat_int_thread_list g_ip;
static thread_local int g_ip_built;

static int ip_ready(void)
{
    if (g_ip_built)
        return 0;
    TOV_TRY(mat__int_construct(&g_ip, 2));
    g_ip_built = 1;
    return 0;
}

static __int128 dist2(point a, point b)
{
    const __int128 dx = (__int128)a.x - b.x, dy = (__int128)a.y - b.y;
    return dx * dx + dy * dy;
}

/* The clockwise copy of the arc and its polar form. */
typedef struct arc_frame {
    mat_curve c;    /* clockwise copy */
    int r;          /* half width */
    double d;       /* diameter of the centre circle */
    double a;       /* start angle */
    double s;       /* signed sweep (negative) */
} arc_frame;

/* A half circle of diameter 2r about pc from angle `ang` over sweep -pi. */
static int cap_curve(point pc, int r, double ang, mat_curve *cap)
{
    memset(cap, 0, sizeof *cap);
    cap->pc = pc;
    double w = 2.0 * r, a = ang, sw = -k_pi;
    TOV_TRY(mat__trans_curve_representation(1, cap, &w, &a, &sw));
    return 0;
}

/* The caps of the stroke: the start cap about ps runs from the inner to the
 * outer start point, the end cap about pe from the outer to the inner end
 * point. */
static int make_caps(const arc_frame *f, mat_curve *start_cap, mat_curve *end_cap)
{
    double a1 = f->a > 0 ? f->a - k_pi : f->a + k_pi;
    double a2 = f->a + f->s;
    if (a2 < -k_pi)
        a2 += 2.0 * k_pi;
    TOV_TRY(cap_curve(f->c.ps, f->r, a1, start_cap));
    TOV_TRY(cap_curve(f->c.pe, f->r, a2, end_cap));
    return 0;
}

/* Closes the edges into a polygon that must be an island (hole 0) or a
 * hole (hole 1). */
static int closed_poly(mat_cont_struc *edges, int n, int hole, mat_cont_struc **poly_p)
{
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat_cont_poly_of_edges(edges, n, &poly));
    if ((MAT_POLY_GET_ISLAND(poly) ? 1 : 0) == hole) {
        mat__poly_free(poly);
        tov__log_assert(hole ? HOLE_TEXT : ISLAND_TEXT, __FILE__, __LINE__);
        return ERR_ARG;
    }
    *poly_p = poly;
    return 0;
}

/* A contour of the island followed by the hole; both polygons are freed. */
static int island_with_hole(mat_cont_struc *island, mat_cont_struc *hole, mat_cont_struc **out)
{
    mat_cont_struc *cont = nullptr;
    int st = mat__cont_create(island->e.poly.nedge + hole->e.poly.nedge + 6, &cont);
    if (st == 0)
        st = mat__cont_add_phys_poly(island, &cont);
    if (st == 0)
        st = mat__cont_add_phys_poly(hole, &cont);
    mat__poly_free(island);
    mat__poly_free(hole);
    if (st != 0) {
        mat__cont_free(cont);
        return TOV_TRACED(st);
    }
    *out = cont;
    return 0;
}

/* Appends a cap piece, clockwise about pc from ps to `to`.  A crossing at
 * the cap's end leaves nothing of the cap: a piece whose ends lie within a
 * unit of each other, or, of a half-circle cap (half != 0), one that would
 * turn by half a turn or more (the rounding put the crossing just past the
 * cap's end), is left out; kept, it would read as a (nearly) full circle. */
static void add_cap_piece(mat_cont_struc *edges, int *n, point ps, point to, point pc, int half)
{
    if (llabs((long long)ps.x - to.x) <= 1 && llabs((long long)ps.y - to.y) <= 1)
        return;
    if (!half) {
        edges[(*n)++] = mat_cont_curve_rec(ps, to, pc, 1);
        return;
    }
    const __int128 ax = (__int128)ps.x - pc.x, ay = (__int128)ps.y - pc.y;
    const __int128 bx = (__int128)to.x - pc.x, by = (__int128)to.y - pc.y;
    if (ax * by - ay * bx >= 0)
        return;
    edges[(*n)++] = mat_cont_curve_rec(ps, to, pc, 1);
}

/* R of the centre circle, rounded. */
static long long centre_radius(const arc_frame *f)
{
    return (long long)mat_round(f->d / 2.0);
}

/* A full ring: an outer clockwise circle and, when the stroke leaves room,
 * an inner counter-clockwise one. */
static int ring(const arc_frame *f, mat_cont_struc **out)
{
    const point pc = f->c.pc;
    const point os = {mat_trunc((double)pc.x - f->d / 2.0 - f->r), pc.y};
    const point is = {mat_trunc((double)pc.x - f->d / 2.0 + f->r), pc.y};
    mat_cont_struc outer_edge = mat_cont_curve_rec(os, os, pc, 1);
    mat_cont_struc *outer = nullptr;
    TOV_TRY(mat_cont_poly_of_edges(&outer_edge, 1, &outer));
    if (!((long long)f->r + 10 < centre_radius(f))) {
        *out = outer;
        return 0;
    }
    mat_cont_struc inner_edge = mat_cont_curve_rec(is, is, pc, 0);
    mat_cont_struc *inner = nullptr;
    int st = mat_cont_poly_of_edges(&inner_edge, 1, &inner);
    if (st != 0) {
        mat__poly_free(outer);
        return TOV_TRACED(st);
    }
    TOV_TRY(island_with_hole(outer, inner, out));
    return 0;
}

/* Round caps over a stroke that covers its arc's centre: the outer arc and
 * the two caps meeting where the end circles cross.
 *
 * Of the two crossings, the one on the arc's side of the chord lies inside
 * the disc about the arc's midpoint (strictly, once the stroke is wider
 * than the radius), and the other lies no nearer than r to any point of
 * the arc (the arc's ends are its nearest points), so it is where the
 * caps meet: the crossing farther from the arc's midpoint.  Choosing it
 * from the caps' own intersection is fragile: the caps end at the rounded
 * crossing, and their integer circles cross a unit or two away from it,
 * which read as a second crossing sent the caps on round to the inner
 * crossing -- a boundary through the middle of the stroke, where every
 * distance query then found crossings that are not there. */
static int mat_cont_arc_covered_poly(const arc_frame *f, ip *list, mat_cont_struc **out)
{
    const mat_curve *c = &f->c;
    const mat_circle c1 = {c->ps, f->r}, c2 = {c->pe, f->r};
    TOV_TRY(mat__int_circle2circle(&c1, &c2, list, 0));
    TOV_CHECK(list->num >= 1, "ip->num >= 1", ERR_ARG);
    point x = list->pt[0], y = list->pt[0];
    const int two = list->num >= 2;
    if (two) {
        const int second = dist2(list->pt[1], c->pc) <= dist2(list->pt[0], c->pc);
        x = list->pt[second ? 1 : 0];
        y = list->pt[second ? 0 : 1];
    }
    mat_curve outer = *c;
    double w = f->d + 2.0 * f->r, ang = f->a, sweep = f->s;
    TOV_TRY(mat__trans_curve_representation(1, &outer, &w, &ang, &sweep));

    point meet = x;
    if (two) {
        const double mid = f->a + f->s / 2.0;
        const double mx = (double)c->pc.x + f->d / 2.0 * cos(mid), my = (double)c->pc.y + f->d / 2.0 * sin(mid);
        const double dx2 = hypot((double)x.x - mx, (double)x.y - my), dy2 = hypot((double)y.x - mx, (double)y.y - my);
        if (dy2 > dx2)
            meet = y;
    }
    mat_cont_struc edges[3] = {mat_cont_curve_rec(outer.ps, outer.pe, c->pc, 1)};
    int n = 1;
    add_cap_piece(edges, &n, outer.pe, meet, c->pe, 0);
    add_cap_piece(edges, &n, meet, outer.ps, c->ps, 0);
    TOV_TRY(closed_poly(edges, n, 0, out));
    return 0;
}

/* Round caps that overlap (the chord is at most the stroke width and the
 * sweep above half a turn, or the stroke as wide as the centre circle). */
static int overlapping_caps(const arc_frame *f, const mat_arc *arc, mat_cont_struc **out)
{
    TOV_TRY(ip_ready());
    if (f->d <= 2.0 * f->r) {
        TOV_TRY(mat_cont_arc_covered_poly(f, &g_ip, out));
        return 0;
    }
    mat_curve scap, ecap;
    TOV_TRY(make_caps(f, &scap, &ecap));
    const point in_s = scap.ps, out_s = scap.pe, out_e = ecap.ps, in_e = ecap.pe;
    TOV_TRY(mat__int_curve2curve(&scap, &ecap, &g_ip, 0));
    if (g_ip.num < 2) {
        /* A crossing within a unit or two of a cap's end can be lost to the
         * rounding of the ends; the caps' circles still have it. */
        const mat_circle c1 = {f->c.ps, f->r}, c2 = {f->c.pe, f->r};
        TOV_TRY(mat__int_circle2circle(&c1, &c2, &g_ip, 0));
    }
    point p1, p2;
    if (g_ip.num == 0) {
        p1.x = (int)(((long long)arc->ps.x + arc->pe.x) / 2);
        p1.y = (int)(((long long)arc->ps.y + arc->pe.y) / 2);
        p2 = p1;
    } else if (g_ip.num == 1) {
        p1 = p2 = g_ip.pt[0];
    } else {
        const int first_inner = dist2(g_ip.pt[0], f->c.pc) <= dist2(g_ip.pt[1], f->c.pc);
        p2 = g_ip.pt[first_inner ? 0 : 1];
        p1 = g_ip.pt[first_inner ? 1 : 0];
    }
    const point pc = f->c.pc, ps = f->c.ps, pe = f->c.pe;
    mat_cont_struc oedges[3] = {mat_cont_curve_rec(out_s, out_e, pc, 1)};
    int no = 1;
    add_cap_piece(oedges, &no, out_e, p1, pe, 1);
    add_cap_piece(oedges, &no, p1, out_s, ps, 1);
    mat_cont_struc *outer = nullptr;
    TOV_TRY(closed_poly(oedges, no, 0, &outer));
    if (!((long long)f->r + 10 < centre_radius(f))) {
        *out = outer;
        return 0;
    }
    mat_cont_struc iedges[3] = {mat_cont_curve_rec(in_e, in_s, pc, 0)};
    int ni = 1;
    add_cap_piece(iedges, &ni, in_s, p2, ps, 1);
    add_cap_piece(iedges, &ni, p2, in_e, pe, 1);
    mat_cont_struc *inner = nullptr;
    int st = mat_cont_poly_of_edges(iedges, ni, &inner);
    if (st != 0) {
        mat__poly_free(outer);
        return TOV_TRACED(st);
    }
    const limits *b = &inner[1].e.lim.limits;
    const double box_area = ((double)b->x_max - b->x_min) * ((double)b->y_max - b->y_min);
    if (box_area <= 400.0) {
        mat__poly_free(inner);
        *out = outer;
        return 0;
    }
    if (MAT_POLY_GET_ISLAND(inner)) {
        mat__poly_free(inner);
        mat__poly_free(outer);
        tov__log_assert(HOLE_TEXT, __FILE__, __LINE__);
        return ERR_ARG;
    }
    TOV_TRY(island_with_hole(outer, inner, out));
    return 0;
}

static int within_one(point a, point b)
{
    return llabs((long long)a.x - b.x) <= 1 && llabs((long long)a.y - b.y) <= 1;
}

/* The ordinary stroke: start cap, outer arc, end cap, inner arc.  Square
 * caps are straight; a square-capped stroke as wide as its centre circle is
 * the pie slice between pc and the outer arc. */
static int ordinary_stroke(const arc_frame *f, int square, mat_cont_struc **out)
{
    const int sector = square && 2.0 * f->r >= f->d;
    mat_curve scap, ecap;
    TOV_TRY(make_caps(f, &scap, &ecap));
    const point in_s = scap.ps, out_s = scap.pe, out_e = ecap.ps, in_e = ecap.pe;
    const point pc = f->c.pc;
    mat_cont_struc edges[4];
    int n = 0;
    const int caps = 2 * (long long)f->r > 2;
    if (caps) {
        if (square)
            edges[n++] = mat_cont_seg_rec(sector ? pc : in_s, out_s);
        else
            edges[n++] = mat_cont_curve_rec(in_s, out_s, f->c.ps, 1);
    }
    if (!within_one(out_s, out_e))
        edges[n++] = mat_cont_curve_rec(out_s, out_e, pc, 1);
    if (caps) {
        const point cap_end = sector ? pc : in_e;
        if (square)
            edges[n++] = mat_cont_seg_rec(out_e, cap_end);
        else
            edges[n++] = mat_cont_curve_rec(out_e, cap_end, f->c.pe, 1);
    }
    if (!sector && !within_one(in_e, in_s))
        edges[n++] = mat_cont_curve_rec(in_e, in_s, pc, 0);
    TOV_TRY(closed_poly(edges, n, 0, out));
    return 0;
}

/* The box the stroke's area can reach lies in the coordinate range. */
static int arc_in_range(const arc_frame *f, int ring_like, int *ok)
{
    limits box;
    if (ring_like) {
        const long long rr = (long long)ceil(f->d / 2.0);
        box.x_min = mat_clamp((long long)f->c.pc.x - rr);
        box.x_max = mat_clamp((long long)f->c.pc.x + rr);
        box.y_min = mat_clamp((long long)f->c.pc.y - rr);
        box.y_max = mat_clamp((long long)f->c.pc.y + rr);
    } else {
        TOV_TRY(mat__trans_curve_limits(&f->c, &box));
    }
    const long long reach = (long long)f->r + 2;
    *ok = (long long)box.x_min - reach >= -(long long)INT_MAX && (long long)box.y_min - reach >= -(long long)INT_MAX &&
          (long long)box.x_max + reach <= INT_MAX && (long long)box.y_max + reach <= INT_MAX;
    return 0;
}

int mat__cont_arc(const mat_arc *arc, mat_cont_struc **out)
{
    TOV_CHECK_PTR(arc, ERR_ARG);
    TOV_CHECK_PTR(out, ERR_ARG);
    arc_frame f;
    f.c.ps = arc->ps;
    f.c.pe = arc->pe;
    f.c.pc = arc->pc;
    f.c.flags = MAT_CURVE_CW_BIT;
    if (!MAT_CURVE_GET_CW(arc->flags)) {
        f.c.ps = arc->pe;
        f.c.pe = arc->ps;
    }
    f.r = MAT_W_GET_R(arc->w);
    const int square = MAT_W_GET_CAP(arc->w) == MAT_CAP_SQUARE;
    TOV_TRY(mat__trans_curve_representation(0, &f.c, &f.d, &f.a, &f.s));

    const long long dx = (long long)arc->pe.x - arc->ps.x, dy = (long long)arc->pe.y - arc->ps.y;
    const int ends_meet = dx == 0 && dy == 0;
    const int near = llabs(dx) < 500 && llabs(dy) < 500;
    const int full_ring = ends_meet || (near && fabs(f.s) > k_pi);
    int ok = 0;
    TOV_TRY(arc_in_range(&f, full_ring, &ok));
    TOV_CHECK(ok, "arc area within the int range", ERR_ARG);

    if (full_ring) {
        TOV_TRY(ring(&f, out));
        return 0;
    }
    if (!square && near) {
        mat_line line;
        line.seg.ps = arc->ps;
        line.seg.pe = arc->pe;
        line.w = MAT_W_MAKE(f.r, MAT_CAP_ROUND);
        TOV_TRY(mat__cont_line(&line, out));
        return 0;
    }
    const __int128 chord2 = (__int128)dx * dx + (__int128)dy * dy;
    const __int128 width2 = 4 * (__int128)f.r * f.r;
    if (!square && chord2 <= width2 && (fabs(f.s) > k_pi || 2.0 * f.r >= f.d)) {
        TOV_TRY(overlapping_caps(&f, arc, out));
        return 0;
    }
    TOV_TRY(ordinary_stroke(&f, square, out));
    return 0;
}
