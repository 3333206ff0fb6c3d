/*
 * mat_fill_class.cpp -- the fillers of the piece classes 0 to 18: flashes
 * and rings on circles, rows and rounds on arc-and-chord pieces, lenses cut
 * in two, triangles and four-edge pieces swept between their sides and
 * finished by the corner pass, and rectangles of square strokes.
 */
#include <math.h>
#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_vec.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"

// Covers pieces of one to four edges with strokes appended to the caller's list. A typical filler
// copies its piece with piece_open, derives a size bound from the geometry and steps it to an
// allowed radius; it then sweeps rows and hands the radius left by the sweep to the corner pass.
// Pieces too small for that go to a middle stroke, the generic filler or a retry. The current
// setup, the crossing list and the graph are shared through the thread's state, so the setup must
// be in place first and crossings must be used before the next query.
#define ERR_ARG MAT_FILL_ERR
#define ERR_PIECE MAT_FILL_ERR_PIECE

#define FILLER_ARGS_TEXT "((unsigned int)(poly) > 1000) && ((unsigned int)(fill_lines) > 1000)"

// May be null; piece_open and mat_fill_rect_squares check it before any filler reads a field.
static const fill_setup *cur(void) { return mat_fill_st()->cur_setup; }

static int step_round(int size, int dir, int *r_p) { return mat_fill_step_cur_aperture(r_p, dir, MAT_CAP_ROUND, size); }
static int step_square(int size, int dir, int *r_p)
{
    return mat_fill_step_cur_aperture(r_p, dir, MAT_CAP_SQUARE, size);
}

static point rounded(const dpt &p) { return {mat_round(p.x), mat_round(p.y)}; }

static int add_round(fill_lines *fl, const point &a, const point &b, int r)
{
    return mat_fill_add_line(fl, MAT_CAP_ROUND, &a, &b, r);
}
static int add_square(fill_lines *fl, const point &a, const point &b, int r)
{
    return mat_fill_add_line(fl, MAT_CAP_SQUARE, &a, &b, r);
}

static bool is_hseg(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG && e->e.seg.ps.y == e->e.seg.pe.y && e->e.seg.ps.x != e->e.seg.pe.x;
}
static bool is_vseg(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG && e->e.seg.ps.x == e->e.seg.pe.x && e->e.seg.ps.y != e->e.seg.pe.y;
}
static bool is_arc(const mat_cont_struc *e) { return MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE; }
// False for a segment too, so a search for concave arcs has to test is_arc as well.
static bool is_convex(const mat_cont_struc *e) { return is_arc(e) && MAT_CURVE_GET_CONVEXITY(e->e.curve.flags); }

static double arc_radius(const mat_cont_struc *e)
{
    return hypot((double)e->e.curve.ps.x - e->e.curve.pc.x, (double)e->e.curve.ps.y - e->e.curve.pc.y);
}

/* ------------------------------------------------------------------ */
/* the working copy of a piece                                          */
/* ------------------------------------------------------------------ */

/* A piece of one to four edges copied with its edge table and corner
 * flags; arcs may be replaced by their chords in the copy. */
struct piece {
    // Header, box and up to four edges: two records more than the edge count.
    mat_cont_struc rec[6];
    const mat_cont_struc *edge[4];
    point vp[4];
    // 1 while the corner still needs covering, 0 once a flash on an adjoining arc has covered it.
    char corner[4];
    int n;
    limits box;
    long long w, h;
};

// Checks what the fillers rely on, the current setup and the module lists included, so they call
// it first. The polygon given stays untouched; changes such as to_chord happen in the copy, and a
// step that needs the true arcs after a flash has to be given the original.
static int piece_open(mat_cont_struc *poly, fill_lines *fill_lines, piece *p)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(fill_lines), FILLER_ARGS_TEXT, ERR_ARG);
    TOV_CHECK(mat_cont_is_poly(poly) && poly[0].e.poly.nedge >= 1 && poly[0].e.poly.nedge <= 4,
              "(((mat_cont_struc *) (poly))->flags & 0xF) == 1 && nedge >= 1 && nedge <= 4", ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    TOV_CHECK_PTR(cur(), ERR_ARG);
    TOV_TRY(mat_fill_init());
    p->n = poly[0].e.poly.nedge;
    // The limit of four edges checked above is what keeps this copy inside rec.
    memcpy(p->rec, poly, (size_t)(p->n + 2) * sizeof(mat_cont_struc));
    p->rec[0].e.poly.nalloc = p->n + 2;
    int min_radius = 0;
    TOV_TRY(mat_fill_piece_edges(p->edge, &min_radius, p->rec, p->vp));
    memset(p->corner, 1, sizeof p->corner);
    p->box = poly[1].e.lim.limits;
    p->w = (long long)p->box.x_max - p->box.x_min;
    p->h = (long long)p->box.y_max - p->box.y_min;
    return 0;
}

/* The copy's edge i becomes the chord of its arc. */
static void to_chord(piece *p, int i)
{
    mat_cont_struc *e = &p->rec[2 + i];
    // The end points are saved first because the memset clears the storage they lie in. The box
    // record keeps the arc's extent.
    const point ps = e->e.curve.ps, pe = e->e.curve.pe;
    memset(&e->e, 0, sizeof e->e);
    MAT_REC_SET_TYPE(e, MAT_CONT_TYPE_SEG);
    e->e.seg.ps = ps;
    e->e.seg.pe = pe;
}

/* The arc's free disc and the allowed radius nearest to its radius. */
static int arc_flash_fit(const mat_cont_struc *arc, int *free_p, int *u_p, double *R_p)
{
    const double R = arc_radius(arc);
    TOV_TRY(mat_fill_disc_free((double)arc->e.curve.pc.x, (double)arc->e.curve.pc.y, R, free_p));
    TOV_TRY(step_round(mat_trunc(R), 0, u_p));
    *R_p = R;
    return 0;
}

/* A flash on the convex arc edge i when it fits: the arc becomes its chord
 * and both of its corners are covered. */
static int flash_arc(piece *p, int i, fill_lines *fl, int *flashed_p)
{
    *flashed_p = 0;
    int free_disc = 0, u = 0;
    double R = 0;
    TOV_TRY(arc_flash_fit(p->edge[i], &free_disc, &u, &R));
    // The disc must lie free and the radius miss by less than half the accuracy. With step and
    // accuracy 1270, an arc radius of 1500 steps to 1270, a miss of 230, and the flash is laid.
    if (!free_disc || fabs(u - R) >= cur()->accuracy / 2.0)
        return 0;
    const point c = p->edge[i]->e.curve.pc;
    TOV_TRY(add_round(fl, c, c, u));
    to_chord(p, i);
    p->corner[i] = p->corner[(i + 1) % p->n] = 0;
    *flashed_p = 1;
    return 0;
}

static int dist_edges(const mat_cont_struc *a, const mat_cont_struc *b, mat_dist *d)
{
    const shape sa = mat_edge_shape(a), sb = mat_edge_shape(b);
    memset(d, 0, sizeof *d);
    TOV_TRY(mat__dist(&sa, &sb, d, DIST_MODE_FULL));
    if (d->dist < 0)
        d->dist = 0;
    return 0;
}

/* Sweep between the sides i1 and i2 with radius r, then the corner pass. */
static int sweep_and_corners(piece *p, int i1, int i2, int r, fill_lines *fl)
{
    // The row sweep sets the radius with which the corner pass goes on, so the two cannot change
    // places.
    int next = 0;
    TOV_TRY(mat_fill_row_sweep(p->rec, p->edge[i1], p->edge[i2], r, p->box.y_min, p->box.y_max, &next, fl));
    TOV_TRY(mat_fill_corner_pass(p->rec, p->edge, p->vp, p->corner, next, fl));
    return 0;
}

/* ------------------------------------------------------------------ */
/* class 0: full circle                                                 */
/* ------------------------------------------------------------------ */

int mat_fill_circle(mat_cont_struc *poly, fill_lines *fill_lines)
{
    // A central flash, then rings of round strokes from the circle inward until they meet it. For
    // R = 200000 in the inch template r0 is capped at 127000 and t becomes 37465; the first ring
    // reaches inward to 200000 - 2 x 37465 = 125070, which lies 1930 inside the flash, more than
    // the overlap of 1270, so one ring is enough.
    piece p;
    TOV_TRY(piece_open(poly, fill_lines, &p));
    const fill_setup *s = cur();
    TOV_CHECK(p.n == 1 && is_arc(p.edge[0]), "nedge == 1 && edge[0]->type == 4", ERR_ARG);
    const mat_curve *arc = &p.edge[0]->e.curve;
    const double R = arc_radius(p.edge[0]);
    int r0 = 0;
    TOV_TRY(step_round(mat_trunc(R), -1, &r0));
    TOV_TRY(add_round(fill_lines, arc->pc, arc->pc, r0));
    if (fabs(r0 - R) < s->accuracy / 2.0)
        return 0;
    int t = 0;
    TOV_TRY(step_round(mat_trunc((R - r0 + s->overlap) / 2.0), 1, &t));
    // A chord over this angle stays within the accuracy of the circle: R = 127000 and accuracy
    // 1270 give acos(0.99), about 8.1 degrees. A radius up to the accuracy takes 0.5 rad, as the
    // quotient would fall to 0 or below, even under -1.
    const double chord = R <= s->accuracy ? 0.5 : acos((R - s->accuracy) / R);
    const double chord_deg = chord * 180.0 / M_PI;
    double u = 2.0 * (R - t);
    // A stroke wider than its own centre circle would pass the middle; the next smaller radius is
    // tried until the step stops falling at the minimum.
    while (u < 2.0 * t) {
        int t2 = 0;
        TOV_TRY(step_round(t - 1, -1, &t2));
        if (t2 == t)
            break;
        t = t2;
        u = 2.0 * (R - t);
    }
    while (u > 2.0 * t) {
        TOV_TRY(mat_fill_arc_strokes(arc->pc.x, arc->pc.y, t, u, chord_deg, 0.0, 360.0, 1, fill_lines));
        const double inner = u / 2.0 - t;
        if (r0 - inner >= s->overlap || r0 - inner >= t)
            break;
        const double ring = u / 2.0;
        // The next ring's outer edge lies on the centre line of this one, so no gap opens between
        // them.
        u = 2.0 * (ring - t);
        while (2.0 * t > u) {
            int t2 = 0;
            TOV_TRY(step_round(t - 1, -1, &t2));
            if (t2 == t)
                break;
            t = t2;
            u = 2.0 * (ring - t);
        }
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* class 1: arc and chord                                               */
/* ------------------------------------------------------------------ */

/* The centres of circles of radius L inside the arc (centre C, radius R)
 * and touching the horizontal chord at height yc0 from the arc's side. */
static int chord_centres(double cx, double cy, double R, double ych, int up, double L, dpt *c, int *n_p)
{
    const double yl = ych + (up ? L : -L);
    // Such a centre lies on the line L from the chord and on the circle of radius R - L about C; q
    // is the squared half distance between the two crossings. Below 0 nothing fits, at 0 the
    // crossings fall together.
    const double q = (R - L) * (R - L) - (yl - cy) * (yl - cy);
    *n_p = 0;
    if (q < 0)
        return 0;
    const double dx = sqrt(q);
    c[0] = {cx - dx, yl};
    c[1] = {cx + dx, yl};
    *n_p = dx == 0 ? 1 : 2;
    return 0;
}

int mat_fill_chord_arc(mat_cont_struc *poly, fill_lines *fill_lines)
{
    // Tries a single flash, then rows when the piece is high, then a stroke along the chord with
    // strokes along the arc, repeated with smaller radii until the corners are bare by no more
    // than the accuracy. B is the height of the piece above its chord.
    piece p;
    TOV_TRY(piece_open(poly, fill_lines, &p));
    const fill_setup *s = cur();
    mat_fill_state *st = mat_fill_st();
    const int ia = is_arc(p.edge[0]) ? 0 : 1, ic = 1 - ia;
    TOV_CHECK(p.n == 2 && is_arc(p.edge[ia]) && !is_arc(p.edge[ic]), "nedge == 2 && curve_ind != -1", ERR_ARG);
    const mat_cont_struc *arc = p.edge[ia];
    const mat_seg chord = p.edge[ic]->e.seg;
    const double cx = arc->e.curve.pc.x, cy = arc->e.curve.pc.y, R = arc_radius(arc);
    const double mx = (chord.ps.x + (double)chord.pe.x) / 2.0, my = (chord.ps.y + (double)chord.pe.y) / 2.0;
    const double g = hypot(mx - cx, my - cy);
    const double alpha = R < s->accuracy ? 0.5 : acos((R - s->accuracy) / R);
    const double alpha_deg = alpha * 180.0 / M_PI;
    /* One flash covers the piece. */
    int free_disc = 0, u = 0;
    double Rd = 0;
    TOV_TRY(arc_flash_fit(arc, &free_disc, &u, &Rd));
    if (fabs(u - R) < s->accuracy / 2.0 && free_disc)
        return add_round(fill_lines, arc->e.curve.pc, arc->e.curve.pc, u);
    int c_in = 0;
    TOV_TRY(mat__query_point_in_cont_poly(p.rec, &arc->e.curve.pc, &c_in));
    // The centre lies inside the piece when the arc is more than a half circle: R = 10000 and g =
    // 6000 give a height of 16000 then and 4000 otherwise.
    const double B = c_in ? R + g : R - g;
    if (B < s->min_round)
        return mat_fill_mid_stroke(p.rec, fill_lines);
    // One stroke along the chord and one along the arc should close the height, hence a quarter of
    // it plus half the overlap. If two radii no longer fit in B the overlap is given up, and if
    // that fails too a middle stroke takes the piece. With a step of 1270, B = 16000 and overlap
    // 1270 ask for 4635 and get 5080.
    TOV_TRY(step_round(mat_trunc(B / 4.0 + s->overlap / 2), 1, &u));
    if (B < 2.0 * u) {
        TOV_TRY(step_round(mat_trunc(B / 4.0), 1, &u));
        if (B < 2.0 * u)
            return mat_fill_mid_stroke(p.rec, fill_lines);
    }
    /* The arc lies above a chord on y min, below one on y max. */
    const int up = chord.ps.y == p.box.y_min;
    const int ov = s->overlap;
    // The radius falls short of a quarter of the height mainly when max_round caps it; rows then
    // fill the middle.
    if (u < B / 4.0) {
        MAT_FILL_QUIET_CHECK(chord.ps.y == chord.pe.y, "slider.e.seg.ps.y == slider.e.seg.pe.y", ERR_ARG);
        // Without a positive pitch the row loop would not end.
        MAT_FILL_QUIET_CHECK(2LL * u > ov, "2 * u > overlap", ERR_ARG);
        const long long pitch = 2LL * u - ov;
        // y is the row's edge towards the chord, not its centre. The strip next to the chord is
        // left to the loop further down, so the first row starts one overlap inside that strip.
        long long y = up ? (long long)p.box.y_min + 2LL * u - ov : (long long)p.box.y_max - 2LL * u + ov;
        while (up ? y < (long long)p.box.y_max + ov - 2LL * u : y > (long long)p.box.y_min + 2LL * u - ov) {
            /* The row's line must cross the arc twice. */
            ip *list = &st->ip_list;
            list->num = 0;
            const mat_seg line = {{mat_clamp((long long)p.box.x_min - 100), (int)y},
                                  {mat_clamp((long long)p.box.x_max + 100), (int)y}};
            TOV_TRY(mat__int_seg2curve(&line, &arc->e.curve, list, 0));
            TOV_TRY(mat_int_ip_unique(list));
            MAT_FILL_QUIET_CHECK(list->num == 2, "int_points.num == 2", ERR_ARG);
            dpt c[2];
            int nc = 0;
            TOV_TRY(chord_centres(cx, cy, R, (double)y, up, (double)u, c, &nc));
            if (nc < 2) {
                /* The last row no longer fits under the arc: one flash at
                 * its top instead. */
                const point top = {mat_round(cx), mat_round(up ? cy + R - u : cy - R + u)};
                TOV_TRY(add_round(fill_lines, top, top, u));
                break;
            }
            TOV_TRY(add_round(fill_lines, rounded(c[0]), rounded(c[1]), u));
            y += up ? pitch : -pitch;
        }
    }
    /* Rounds along the arc with shrinking radii. */
    const point arc_start = arc->e.curve.ps;
    const int cw = MAT_CURVE_GET_CW(arc->e.curve.flags);
    int L = u;
    bool covered_once = false;
    double prev_a0 = 0, prev_a1 = 0;
    // Each round lays the stroke on the chord, then the arc strokes, then measures what is left at
    // the corner. It ends when that gap is within the accuracy, when both corners take flashes, or
    // when no smaller radius is available.
    for (;;) {
        dpt c[2];
        int nc = 0;
        TOV_TRY(chord_centres(cx, cy, R, (double)chord.ps.y, up, (double)L, c, &nc));
        MAT_FILL_QUIET_CHECK(nc > 0, "npoints > 0", ERR_ARG);
        /* c[0] the centre nearer the arc's start. */
        if (nc == 2 && hypot(c[1].x - arc_start.x, c[1].y - arc_start.y) < hypot(c[0].x - arc_start.x, c[0].y - arc_start.y))
            std::swap(c[0], c[1]);
        point ends[2] = {rounded(c[0]), rounded(c[nc - 1])};
        point flashes[2] = {ends[0], ends[1]};
        int both_coverable = 0;
        if (nc == 1) {
            TOV_TRY(add_round(fill_lines, ends[0], ends[0], u));
        } else {
            TOV_TRY(add_round(fill_lines, ends[0], ends[1], u));
            int coverable = 0;
            for (int t = 0; t < 2; t++) {
                /* Vertex 0 is the arc's start when the arc is edge 0. */
                const int vi = ia == 0 ? t : 1 - t;
                int cov = 0;
                point flash;
                TOV_TRY(mat_fill_corner_coverable(vi, p.vp, p.rec, p.edge, u, &cov, &flash));
                if (cov) {
                    int clear = 0;
                    // A coverable corner still needs a clear way between the stroke's end and the
                    // flash; cov drops to 0 when it is blocked.
                    TOV_TRY(mat_fill_stroke_clear(MAT_CAP_ROUND, &flash, u, arc, &ends[t], t == 0, &st->graph, &clear));
                    cov = clear;
                    flashes[t] = flash;
                }
                coverable += cov;
            }
            both_coverable = coverable == 2;
        }
        // From half the height on, the chord stroke already reaches the arc at its top.
        if (B / 2.0 > L) {
            const double a0 = atan2(c[0].y - cy, c[0].x - cx), a1 = atan2(c[nc - 1].y - cy, c[nc - 1].x - cx);
            const double diameter = 2.0 * (R - L);
            // Brings an angle into -180 to 180 degrees, the upper end included, so a difference
            // across the jump of atan2 gives the short way round.
            auto in_pi = [](double a) {
                while (a <= -M_PI)
                    a += 2 * M_PI;
                while (a > M_PI)
                    a -= 2 * M_PI;
                return a;
            };
            const int xc = arc->e.curve.pc.x, yc = arc->e.curve.pc.y;
            // The first round covers the arc from one end circle to the other in the arc's own
            // direction. Later circles are smaller and sit nearer the corners, so two strips
            // suffice: from the new start to the previous one and from the previous end to the new
            // one.
            if (!covered_once) {
                TOV_TRY(mat_fill_arc_strokes(xc, yc, u, diameter, alpha_deg, a0 * 180 / M_PI,
                                             mat_poly_turn(a0, a1, cw) * 180 / M_PI, 1, fill_lines));
            } else {
                TOV_TRY(mat_fill_arc_strokes(xc, yc, u, diameter, alpha_deg, a0 * 180 / M_PI,
                                             in_pi(prev_a0 - a0) * 180 / M_PI, 1, fill_lines));
                TOV_TRY(mat_fill_arc_strokes(xc, yc, u, diameter, alpha_deg, prev_a1 * 180 / M_PI,
                                             in_pi(a1 - prev_a1) * 180 / M_PI, 1, fill_lines));
            }
            covered_once = true;
            prev_a0 = a0;
            prev_a1 = a1;
        }
        // Distance from the end circle's centre to the arc's start. The piece is symmetric, so
        // this corner speaks for both, and W - u is the bare stretch.
        const double W = hypot(c[0].x - arc_start.x, c[0].y - arc_start.y);
        MAT_FILL_QUIET_CHECK(W > u, "!dist_st.intersect", ERR_ARG);
        if (W - u <= s->accuracy)
            return 0;
        if (both_coverable) {
            /* Both corners take a flash of this radius: the strip of the
             * arc from each corner circle on to its flash is covered like
             * the arc between the circles, which leaves no bare wedge
             * between the chord, the arc and the corner circle. */
            const int xc = arc->e.curve.pc.x, yc = arc->e.curve.pc.y;
            for (int t = 0; t < 2; t++) {
                const double from = atan2(c[t].y - cy, c[t].x - cx);
                double sweep = atan2(flashes[t].y - cy, flashes[t].x - cx) - from;
                while (sweep <= -M_PI)
                    sweep += 2 * M_PI;
                while (sweep > M_PI)
                    sweep -= 2 * M_PI;
                TOV_TRY(mat_fill_arc_strokes(xc, yc, u, 2.0 * (R - u), alpha_deg, from * 180 / M_PI,
                                             sweep * 180 / M_PI, 1, fill_lines));
            }
            return 0;
        }
        int u2 = 0;
        // While the circle is under half of W its radius is halved, otherwise half the remaining
        // gap is taken. With a step of 1270, L = 5080 gives 2540 for W = 12000, and for W = 8000
        // it asks for 1460 and gets 1905. A radius that does not shrink ends the loop, so it
        // cannot run for ever.
        TOV_TRY(step_round(L < W / 2.0 ? u / 2 : mat_trunc((W - L) / 2.0), 1, &u2));
        if (u2 >= u)
            return 0;
        L = u = u2;
    }
}

/* ------------------------------------------------------------------ */
/* class 2: lens                                                        */
/* ------------------------------------------------------------------ */

/* The crossing of the horizontal line at y with an arc (exactly one). */
static int arc_at(const mat_cont_struc *arc, const limits *box, int y, point *q)
{
    ip *list = &mat_fill_st()->ip_list;
    list->num = 0;
    // The line reaches 100 units past the box on both sides, so a crossing on the box edge is not
    // missed at the line's end.
    const mat_seg line = {{mat_clamp((long long)box->x_min - 100), y}, {mat_clamp((long long)box->x_max + 100), y}};
    TOV_TRY(mat__int_seg2curve(&line, &arc->e.curve, list, 0));
    TOV_TRY(mat_int_ip_unique(list));
    MAT_FILL_QUIET_CHECK(list->num == 1, "int_points.num == 2", ERR_ARG);
    *q = list->pt[0];
    return 0;
}

/* The part of the lens beyond the line at y towards vertex `tip` (0 or 1):
 * a 3-edge polygon of both arcs' parts and the chord between the
 * crossings, filled through the classification. */
static int lens_part(const piece &p, int y, int tip, fill_lines *fl)
{
    point q[2];
    for (int k = 0; k < 2; k++)
        TOV_TRY(arc_at(p.edge[k], &p.box, y, &q[k]));
    if (q[0].x == q[1].x && q[0].y == q[1].y)
        return 0;
    /* Edge k runs from vertex k to vertex k+1; the tip is the end of one arc
     * and the start of the other. */
    const int into = tip == 1 ? 0 : 1, out_of = 1 - into;
    mat_cont_struc e[3];
    memset(e, 0, sizeof e);
    // The loop runs from the crossing on the first arc to the tip, along the other arc to its
    // crossing, and the chord closes it back to the start; each arc keeps its centre and
    // direction.
    e[0] = *p.edge[into];
    e[0].e.curve.ps = q[into];
    e[1] = *p.edge[out_of];
    e[1].e.curve.pe = q[out_of];
    MAT_REC_SET_TYPE(&e[2], MAT_CONT_TYPE_SEG);
    e[2].e.seg.ps = q[out_of];
    e[2].e.seg.pe = q[into];
    mat_cont_struc *part = nullptr;
    TOV_TRY(mat__poly_create(8, &part));
    int status = mat__poly_add_edges(&part, e, 3);
    if (status == 0)
        status = mat__poly_close(part);
    if (status == 0)
        status = mat_fill_fill_poly(part, fl);
    // The part is freed whatever the steps above returned; the saved status decides the result.
    mat__poly_free(part);
    return TOV_TRACED(status);
}

int mat_fill_lens(mat_cont_struc *poly, fill_lines *fill_lines)
{
    // Cuts the lens at mid height and sends each half through the classification again as a piece
    // of two arcs and a chord.
    piece p;
    TOV_TRY(piece_open(poly, fill_lines, &p));
    TOV_CHECK(p.n == 2 && is_arc(p.edge[0]) && is_arc(p.edge[1]), "nedge == 2", ERR_ARG);
    const int y0 = (int)(((long long)p.box.y_min + p.box.y_max) / 2);
    point q[2];
    for (int k = 0; k < 2; k++)
        TOV_TRY(arc_at(p.edge[k], &p.box, y0, &q[k]));
    if (q[0].x == q[1].x && q[0].y == q[1].y)
        return 0;
    MAT_FILL_QUIET_CHECK(p.vp[0].y != p.vp[1].y, "vp[0].y != vp[1].y", ERR_ARG);
    const int upper = p.vp[0].y > p.vp[1].y ? 0 : 1, lower = 1 - upper;
    TOV_TRY(lens_part(p, y0, upper, fill_lines));
    // The lower part begins one overlap above the cut so that the halves share a strip. A tip
    // nearer than that takes the middle: y0 = 0, overlap 1270 and a tip at 800 give 400.
    long long y1 = (long long)y0 + cur()->overlap;
    if (p.vp[upper].y < y1)
        y1 = ((long long)p.vp[upper].y + y0) / 2;
    TOV_TRY(lens_part(p, (int)y1, lower, fill_lines));
    return 0;
}

/* ------------------------------------------------------------------ */
/* triangles                                                            */
/* ------------------------------------------------------------------ */

static int find_straight(const piece &p)
{
    for (int i = 0; i < p.n; i++)
        if (is_hseg(p.edge[i]))
            return i;
    return -1;
}

/* Classes 3, 5 and 6. */
static int fill_convex_triangle(mat_cont_struc *poly, fill_lines *fill_lines, int cls)
{
    // k is the index from which the bound R is measured; a third of R, stepped up, becomes the
    // sweep radius. With a step of 1270, R = 3000 asks for 1000 and gets 1270.
    piece p;
    TOV_TRY(piece_open(poly, fill_lines, &p));
    TOV_CHECK(p.n == 3, "nedge == 3", ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    int k = 0, ia = -1;
    for (int i = 0; i < 3; i++)
        if (is_arc(p.edge[i]) && ia < 0)
            ia = i;
    if (cls == 3) {
        double best = 2.0;
        for (int i = 0; i < 3; i++) {
            const point a = p.vp[(i + 2) % 3], v = p.vp[i], b = p.vp[(i + 1) % 3];
            double sn = 0;
            TOV_TRY(mat__vec_corner_point(a.x, a.y, v.x, v.y, b.x, b.y, &sn));
            if (fabs(sn) < best) {
                best = fabs(sn);
                k = i;
            }
        }
    } else if (cls == 5) {
        TOV_CHECK(ia >= 0, "curve_ind != -1", ERR_ARG);
        k = (ia + 1) % 3;
    } else {
        for (int i = 0; i < 3; i++)
            if (!is_arc(p.edge[i]))
                k = i;
    }
    double R = 0;
    TOV_TRY(mat_fill_corner_radius(p.edge, k, 3, p.rec, p.vp, &st->ip_list, &R));
    int r = 0;
    TOV_TRY(step_round(mat_trunc(R / 3.0), 1, &r));
    // The smallest radius can still be larger than R: in the inch template R = 60 asks for 20 and
    // gets 79. Class 5 then looks for a circle centre beside either end of the arc and goes on to
    // the sweep if one exists; the others settle for a middle stroke.
    if (R < r) {
        if (cls != 5)
            return mat_fill_mid_stroke(p.rec, fill_lines);
        dpt pts[2];
        int np = 0;
        TOV_TRY(mat_fill_corner_centres_in_piece(p.edge[(ia + 1) % 3], pts, p.edge[ia], p.rec, (double)r, &np));
        if (np == 0)
            TOV_TRY(mat_fill_corner_centres_in_piece(p.edge[ia], pts, p.edge[(ia + 2) % 3], p.rec, (double)r, &np));
        if (np == 0)
            return mat_fill_mid_stroke(p.rec, fill_lines);
    }
    const int straight = find_straight(p);
    TOV_CHECK(straight >= 0, "straight != -1", ERR_ARG);
    int next = 0;
    TOV_TRY(mat_fill_triangle_sweep(p.edge, straight, p.rec, r, &next, fill_lines));
    TOV_TRY(mat_fill_corner_pass(p.rec, p.edge, p.vp, p.corner, next, fill_lines));
    return 0;
}

int mat_fill_triangle(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_convex_triangle(poly, fill_lines, 3); }
int mat_fill_tri_convex(mat_cont_struc *poly, fill_lines *fill_lines)
{
    return fill_convex_triangle(poly, fill_lines, 5);
}
int mat_fill_tri_two_convex(mat_cont_struc *poly, fill_lines *fill_lines)
{
    return fill_convex_triangle(poly, fill_lines, 6);
}

/* A corner pass whose 22003 ends the piece quietly. */
static int accepting_corner_pass(piece &p, int radius, fill_lines *fl)
{
    const int status = mat_fill_corner_pass(p.rec, p.edge, p.vp, p.corner, radius, fl);
    if (status != ERR_PIECE)
        return TOV_TRACED(status);
    // The 22003 is dropped here and the strokes already laid stay in the list. The result becomes
    // the status of the usable-radius query.
    int r = 0;
    return mat_fill_usable_radius(&r, MAT_CAP_ROUND);
}

/* Classes 7, 8 and 9. */
static int fill_concave_triangle(mat_cont_struc *poly, fill_lines *fill_lines, int cls)
{
    piece p;
    TOV_TRY(piece_open(poly, fill_lines, &p));
    TOV_CHECK(p.n == 3, "nedge == 3", ERR_ARG);
    const int straight = find_straight(p);
    int curve_ind = -1;
    for (int i = 0; i < 3; i++)
        if (is_arc(p.edge[i]) && !is_convex(p.edge[i]) && curve_ind < 0)
            curve_ind = i;
    TOV_CHECK(straight != -1 && curve_ind != -1, "straight != -1 && curve_ind != -1", ERR_ARG);
    // d starts as the height and shrinks to the distance between each concave arc and the vertex
    // opposite, which is index i + 2 because edge i joins i and i + 1. A quarter of that is the
    // wanted radius.
    long long d = p.h;
    for (int i = 0; i < 3; i++) {
        if (!is_arc(p.edge[i]) || is_convex(p.edge[i]))
            continue;
        int dist = 0;
        point foot;
        TOV_TRY(mat_fill_edge_dist(p.edge[i], &dist, &foot, &p.vp[(i + 2) % 3]));
        d = std::min<long long>(d, dist);
    }
    d /= 4;
    int r = 0;
    TOV_TRY(step_round((int)d, 1, &r));
    int next = 0;
    // An upward step stays below d when max_round caps it, so a wide piece needs the sweep; class
    // 9 sweeps at every size unless twice d is below the radius.
    if (cls == 9 || r < d) {
        if (cls == 9 && 2 * d < r)
            return mat_fill_mid_stroke(p.rec, fill_lines);
        TOV_TRY(mat_fill_triangle_sweep(p.edge, straight, p.rec, r, &next, fill_lines));
        return accepting_corner_pass(p, next, fill_lines);
    }
    if (2 * d < r)
        return 0;
    // The unstepped d is passed on: height 8000 and distance 6000 give d = 1500, whose stepped
    // value of 1905 serves the size tests alone.
    return accepting_corner_pass(p, (int)d, fill_lines);
}

int mat_fill_tri_concave(mat_cont_struc *poly, fill_lines *fill_lines)
{
    return fill_concave_triangle(poly, fill_lines, 7);
}
int mat_fill_tri_two_concave(mat_cont_struc *poly, fill_lines *fill_lines)
{
    return fill_concave_triangle(poly, fill_lines, 8);
}
int mat_fill_tri_mixed(mat_cont_struc *poly, fill_lines *fill_lines)
{
    return fill_concave_triangle(poly, fill_lines, 9);
}

/* ------------------------------------------------------------------ */
/* rectangles                                                           */
/* ------------------------------------------------------------------ */

int mat_fill_rect_squares(mat_cont_struc *poly, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(fill_lines), FILLER_ARGS_TEXT, ERR_ARG);
    TOV_CHECK(mat_cont_is_poly(poly), "(((mat_cont_struc *) (poly))->flags & 0xF) == 1", ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    const fill_setup *set = cur();
    TOV_CHECK_PTR(set, ERR_ARG);
    const limits b = poly[1].e.lim.limits;
    TOV_CHECK(b.x_min < b.x_max && b.y_min < b.y_max, "xmin < xmax && ymin < ymax", ERR_ARG);
    const long long W = (long long)b.x_max - b.x_min, H = (long long)b.y_max - b.y_min;
    const long long m = std::min(W, H);
    const bool vertical = W <= H;
    const int ov = set->overlap, acc = set->accuracy;
    int s = 0;
    TOV_TRY(mat_fill_max_aperture(&s, MAT_CAP_SQUARE));
    /* A stroke at position c across the rectangle (x for vertical strokes,
     * y for horizontal ones) with square radius q. */
    auto lay = [&](long long c, int q) {
        // Both ends stop q short of the rectangle because a square stroke extends by its half side
        // beyond them.
        const point p0 = vertical ? point{(int)c, mat_clamp((long long)b.y_min + q)}
                                  : point{mat_clamp((long long)b.x_min + q), (int)c};
        const point p1 = vertical ? point{(int)c, mat_clamp((long long)b.y_max - q)}
                                  : point{mat_clamp((long long)b.x_max - q), (int)c};
        return add_square(fill_lines, p0, p1, q);
    };
    const long long lo = vertical ? b.x_min : b.y_min, hi = vertical ? b.x_max : b.y_max;
    if (s < m / 2) {
        MAT_FILL_QUIET_CHECK(2LL * s > ov, "2 * s > overlap", ERR_ARG);
        const long long pitch = 2LL * s - ov;
        long long c = lo + s;
        for (; c <= hi - s; c += pitch)
            TOV_TRY(lay(c, s));
        // c is the first centre that does not fit and c - s + ov the far edge of the last stroke.
        // In the inch template a width of 400000 leaves c = 379730 and an edge at 254000; the
        // strip asks for 73635, gets 73660, and the last stroke covers 252680 to 400000.
        if (c - s + ov < hi) {
            int s1 = 0;
            TOV_TRY(step_square((int)((s + hi - c) / 2), 1, &s1));
            TOV_TRY(lay(hi - s1, s1));
        }
        return 0;
    }
    int s2 = 0;
    TOV_TRY(step_square((int)(m / 2), -1, &s2));
    const long long half = m / 2;
    if (s2 > half) {
        if (s2 - half < acc) {
            /* One stroke along the middle, across the smaller dimension. */
            if (H <= W) {
                const int y = (int)(((long long)b.y_min + b.y_max) / 2);
                return add_square(fill_lines, {mat_clamp((long long)b.x_min + s2), y},
                                  {mat_clamp((long long)b.x_max - s2), y}, s2);
            }
            const int x = (int)(((long long)b.x_min + b.x_max) / 2);
            return add_square(fill_lines, {x, mat_clamp((long long)b.y_min + s2)},
                              {x, mat_clamp((long long)b.y_max - s2)}, s2);
        }
        if (H < W)
            return mat_fill_generic(poly, fill_lines);
        return 0;
    }
    if (s2 == half)
        return add_square(fill_lines, {mat_clamp((long long)b.x_min + s2), mat_clamp((long long)b.y_min + s2)},
                          {mat_clamp((long long)b.x_max - s2), mat_clamp((long long)b.y_max - s2)}, s2);
    int s3 = 0;
    // With a step of 1270, a half width of 3100 and an overlap of 1270 give s2 = 2540 and ask for
    // 915, which becomes 1270: the strokes cover 0 to 5080 and 3660 to 6200.
    TOV_TRY(step_square((int)((ov + half - s2) / 2), 1, &s3));
    if (s3 > half)
        s3 = s2;
    /* The strokes run along the longer dimension, at both ends of the
     * smaller one. */
    TOV_TRY(lay(lo + s2, s2));
    TOV_TRY(lay(hi - s3, s3));
    return 0;
}

int mat_fill_rect(mat_cont_struc *poly, fill_lines *fill_lines)
{
    piece p;
    TOV_TRY(piece_open(poly, fill_lines, &p));
    const fill_setup *s = cur();
    // A setup with squares sends the rectangle to square strokes; the rest works with rounds,
    // sweeping between the two vertical sides.
    if (s->max_square > 0)
        return mat_fill_rect_squares(poly, fill_lines);
    const long long b = std::min(p.w, p.h) / 2;
    int r = 0;
    TOV_TRY(step_round((int)b, -1, &r));
    if (b < r)
        return mat_fill_generic(poly, fill_lines);
    int v1 = -1;
    for (int i = 0; i < p.n && v1 < 0; i++)
        if (is_vseg(p.edge[i]))
            v1 = i;
    MAT_FILL_QUIET_CHECK(v1 != -1 && p.n == 4, "v1 != -1", ERR_ARG);
    const int v2 = (v1 + 2) % 4;
    return sweep_and_corners(&p, std::min(v1, v2), std::max(v1, v2), r, fill_lines);
}

/* ------------------------------------------------------------------ */
/* four-edge pieces with two sides                                      */
/* ------------------------------------------------------------------ */

/* Class 11 with parallel sides one stroke wide: one slanted stroke. */
static int parallel_stroke(piece &p, int d1, int d2, double R11, fill_lines *fl, int *done_p)
{
    *done_p = 0;
    const fill_setup *s = cur();
    mat_fill_state *st = mat_fill_st();
    double dir[2][2];
    const mat_cont_struc *diag[2] = {p.edge[d1], p.edge[d2]};
    for (int k = 0; k < 2; k++) {
        const mat_seg &g = diag[k]->e.seg;
        TOV_TRY(mat__query_edge_dir_clock(MAT_CONT_TYPE_SEG, g.ps.x, g.ps.y, g.pe.x, g.pe.y, 0, 0, 0, &dir[k][0],
                                          &dir[k][1]));
    }
    // Directions are hours on a clock face, so 11.9 and 0.1 differ by 0.2, not 11.8.
    auto differ = [](double a, double b) {
        double d = fabs(a - b);
        return std::min(d, 12.0 - d);
    };
    const double tol = 1.0 / (double)p.h;
    // The sides may be walked in opposite directions, so the first is compared with both values of
    // the second. The tolerance of 1 / height gets tighter as the piece gets taller.
    if (differ(dir[0][0], dir[1][0]) >= tol && differ(dir[0][0], dir[1][1]) >= tol)
        return 0;
    int rr = 0;
    TOV_TRY(step_round(mat_trunc(R11), 0, &rr));
    if (fabs(R11 - rr) >= s->accuracy / 4.0)
        return 0;
    const mat_seg &g = diag[0]->e.seg;
    const double dx = (double)g.pe.x - g.ps.x, dy = (double)g.pe.y - g.ps.y;
    const double a = dx == 0 ? M_PI / 2 : atan(fabs(dy / dx));
    // The stroke's axis runs beside the side at distance R11, so its ends shift by R11 sin a in x
    // and R11 cos a in y. Upright sides leave the ends on the top and bottom edges; at 45 degrees
    // and R11 = 1000 they lie about 707 beyond them, which is why both end discs are tested.
    double ux = p.box.x_max - R11 * sin(a), lx = p.box.x_min + R11 * sin(a);
    if (dir[0][0] > 9 || dir[0][1] > 9)
        std::swap(ux, lx);
    const point upper = {mat_trunc(ux), mat_trunc(p.box.y_max + R11 * cos(a))};
    const point lower = {mat_trunc(lx), mat_trunc(p.box.y_min - R11 * cos(a))};
    int ok1 = 0, ok2 = 0;
    TOV_TRY(mat_fill_disc_free(upper.x, upper.y, R11, &ok1));
    TOV_TRY(mat_fill_disc_free(lower.x, lower.y, R11, &ok2));
    if (!ok1 || !ok2)
        return 0;
    mat_cont_struc seg;
    memset(&seg, 0, sizeof seg);
    MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
    seg.e.seg.ps = lower;
    seg.e.seg.pe = upper;
    int clear = 0;
    // Two units less than the stroke's radius leave room for rounding where it touches the sides.
    TOV_TRY(mat_fill_stroke_clear(MAT_CAP_ROUND, &lower, rr - 2, &seg, &upper, 1, &st->graph, &clear));
    if (!clear)
        return 0;
    TOV_TRY(add_round(fl, lower, upper, rr));
    *done_p = 1;
    return 0;
}

/* Class 12 with a radius too large for the piece: one square stroke beside
 * the convex arc (of the piece as given) when it is clear. */
static int arc_square_stroke(mat_cont_struc *poly, piece &p, int ia, int r, fill_lines *fl, int *done_p)
{
    *done_p = 0;
    mat_fill_state *st = mat_fill_st();
    // A flash may have turned the copy's arc into a chord, so the edges come from the polygon as
    // given.
    const mat_cont_struc *orig[4];
    for (int i = 0; i < p.n; i++)
        orig[i] = &poly[2 + i];
    point start;
    int left = 0, dir = 0;
    TOV_TRY(mat_fill_arc_square_start(&start, orig, ia, poly, r, &left, &dir));
    const point end = {left ? mat_clamp((long long)p.box.x_max - r) : mat_clamp((long long)p.box.x_min + r), start.y};
    mat_cont_struc seg;
    memset(&seg, 0, sizeof seg);
    MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
    seg.e.seg.ps = start;
    seg.e.seg.pe = end;
    int clear = 0;
    TOV_TRY(mat_fill_stroke_clear(MAT_CAP_SQUARE, &start, r, &seg, &end, 1, &st->graph, &clear));
    if (!clear)
        return 0;
    TOV_TRY(add_square(fl, start, end, r));
    *done_p = 1;
    return 0;
}

/* Class 14: one stroke between equal arcs, else flashes. */
static int two_convex_flashes(piece &p, int i1, int i2, fill_lines *fl, int *done_p)
{
    *done_p = 0;
    const fill_setup *s = cur();
    mat_fill_state *st = mat_fill_st();
    int free1 = 0, free2 = 0, u1 = 0, u2 = 0;
    double R1 = 0, R2 = 0;
    TOV_TRY(arc_flash_fit(p.edge[i1], &free1, &u1, &R1));
    TOV_TRY(arc_flash_fit(p.edge[i2], &free2, &u2, &R2));
    const point c1 = p.edge[i1]->e.curve.pc, c2 = p.edge[i2]->e.curve.pc;
    // Equal radii on two free discs let one stroke from centre to centre round off both ends; the
    // way between them must be clear as well.
    if (free1 && free2 && mat_round(R1) == mat_round(R2) && fabs(u1 - R1) < s->accuracy / 2.0) {
        mat_cont_struc seg;
        memset(&seg, 0, sizeof seg);
        MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
        seg.e.seg.ps = c1;
        seg.e.seg.pe = c2;
        int clear = 0;
        TOV_TRY(mat_fill_stroke_clear(MAT_CAP_ROUND, &c1, mat_trunc(R1) - 2, &seg, &c2, 1, &st->graph, &clear));
        if (clear) {
            TOV_TRY(add_round(fl, c1, c2, u1));
            *done_p = 1;
            return 0;
        }
    }
    const int idx[2] = {i1, i2};
    const int ok[2] = {free1 && fabs(u1 - R1) < s->accuracy / 2.0, free2 && fabs(u2 - R2) < s->accuracy / 2.0};
    const int u[2] = {u1, u2};
    for (int k = 0; k < 2; k++) {
        if (!ok[k])
            continue;
        const point c = p.edge[idx[k]]->e.curve.pc;
        TOV_TRY(add_round(fl, c, c, u[k]));
        // The flashed arc becomes a chord and its corners count as covered, so the later sweep
        // deals with what is left between.
        to_chord(&p, idx[k]);
        p.corner[idx[k]] = p.corner[(idx[k] + 1) % p.n] = 0;
    }
    // Both arcs lie on one circle, so a single flash already covers the piece.
    if (c1.x == c2.x && c1.y == c2.y && mat_round(R1) == mat_round(R2))
        *done_p = ok[0] || ok[1];
    return 0;
}

static int fill_four(mat_cont_struc *poly, fill_lines *fill_lines, int cls)
{
    piece p;
    // The classes share one course: sort the edges, flash the convex arcs, take a size bound b,
    // step it down to r, then either leave through a fallback or sweep. Once an arc is flashed the
    // copy p and the original poly differ, so it matters which one a call is given.
    TOV_TRY(piece_open(poly, fill_lines, &p));
    const fill_setup *s = cur();
    mat_fill_state *st = mat_fill_st();
    TOV_CHECK(p.n == 4, "nedge == 4", ERR_ARG);
    // The counters run past 2 while the arrays take two entries, so a piece with another mix of
    // edges fails the check below instead of overrunning them.
    int side[2] = {-1, -1}, hor[2] = {-1, -1}, ns = 0, nh = 0;
    for (int i = 0; i < 4; i++) {
        if (is_hseg(p.edge[i])) {
            if (nh < 2)
                hor[nh] = i;
            nh++;
        } else {
            if (ns < 2)
                side[ns] = i;
            ns++;
        }
    }
    TOV_CHECK(ns == 2 && nh == 2, "nside == 2 && nhor == 2", ERR_ARG);
    const int i1 = side[0], i2 = side[1];
    auto hlen = [&](int i) { return std::llabs((long long)p.edge[i]->e.seg.pe.x - p.edge[i]->e.seg.ps.x); };
    const int shortest = hlen(hor[1]) < hlen(hor[0]) ? hor[1] : hor[0];
    const long long w = std::min(hlen(hor[0]), hlen(hor[1]));
    const long long h = p.h;
    int vert = -1, diag = -1;
    for (int k = 0; k < 2; k++) {
        if (is_vseg(p.edge[side[k]]))
            vert = side[k];
        else if (!is_arc(p.edge[side[k]]))
            diag = side[k];
    }
    /* The distance between the two sides as given and the mean height of
     * its nearest points. */
    mat_dist sd;
    memset(&sd, 0, sizeof sd);
    // Measured before a flash can turn an arc into its chord. For the other classes sd stays 0 and
    // its distance is not used.
    if (cls >= 13 && cls != 14)
        TOV_TRY(dist_edges(p.edge[i1], p.edge[i2], &sd));
    const int neck_y = (int)(((long long)sd.ps.y + sd.pe.y) / 2);
    /* Flashes on convex arc sides. */
    int free_arc = 0;
    if (cls == 12 || cls == 13 || cls == 18) {
        const int ia = is_convex(p.edge[i1]) ? i1 : i2;
        int u = 0;
        double R = 0;
        TOV_TRY(arc_flash_fit(p.edge[ia], &free_arc, &u, &R));
        int flashed = 0;
        TOV_TRY(flash_arc(&p, ia, fill_lines, &flashed));
    } else if (cls == 14) {
        int done = 0;
        TOV_TRY(two_convex_flashes(p, i1, i2, fill_lines, &done));
        if (done)
            return 0;
    }
    if (cls == 11 && h < 2LL * s->min_round)
        return mat_fill_generic(poly, fill_lines);
    /* The size bound. */
    double b = 0;
    double Rk = 0;
    // Classes 10 and 11 are bounded by the corner radius at the shorter horizontal edge and by
    // half the height; the others by width, height or the distance between the sides.
    if (cls == 10 || cls == 11) {
        TOV_CHECK(shortest < 4 && i1 < 4 && i2 < 4, "shortest < 4 && diag < 4", ERR_ARG);
        TOV_TRY(mat_fill_corner_radius(p.edge, shortest, 4, p.rec, p.vp, &st->ip_list, &Rk));
        if (cls == 11) {
            int done = 0;
            TOV_TRY(parallel_stroke(p, i1, i2, Rk, fill_lines, &done));
            if (done)
                return 0;
        }
        b = std::min(Rk, (double)(h / 2));
    } else if (cls == 12 || cls == 14) {
        b = (double)(std::min(w, h) / 2);
    } else if (cls == 13) {
        b = (double)(std::min({w, h, (long long)sd.dist}) / 2);
    } else {
        b = (double)(std::min((long long)sd.dist, h) / 2);
    }
    const long long d = sd.dist;
    int r = 0;
    TOV_TRY(step_round(mat_trunc(b), -1, &r));
    // With b at 0 or below there is no room for a radius. Classes 10 and 11 leave the switch and
    // meet the b < r fallback, since r is at least min_round.
    if (b <= 0) {
        switch (cls) {
        case 12:
        case 13:
            return mat_fill_mid_stroke(poly, fill_lines);
        case 14:
        case 15:
        case 17:
        case 18:
            return 0;
        case 16:
            if (h < d)
                return mat_fill_generic(poly, fill_lines);
            return mat_fill_retry_sweep(p.rec, i1, i2, p.edge, 0, fill_lines);
        default:
            break;
        }
    }
    // A square stroke is tried when the stepped radius is too large for the bound but within the
    // square limits; the arc is the side that is not vertical.
    if (cls == 12 && free_arc && r >= s->min_square && r <= s->max_square && b < r) {
        int done = 0;
        TOV_TRY(arc_square_stroke(poly, p, i1 == vert ? i2 : i1, r, fill_lines, &done));
        if (done)
            return 0;
    }
    // r exceeds b when min_round is larger than the bound. If the height is what limits the piece
    // it goes to the generic filler; a narrow one is swept again or, for classes 15 to 17, split
    // at the neck.
    if (b < r) {
        switch (cls) {
        case 10:
            if (mat_trunc(b) == h / 2)
                return mat_fill_generic(poly, fill_lines);
            return mat_fill_retry_sweep(p.rec, i1, i2, p.edge, 0, fill_lines);
        case 11:
            return mat_fill_retry_sweep(p.rec, i1, i2, p.edge, 0, fill_lines);
        case 12:
        case 13:
        case 18:
            if (cls == 18 ? h < d : h < w)
                return mat_fill_generic(poly, fill_lines);
            return mat_fill_retry_sweep(p.rec, i1, i2, p.edge, 0, fill_lines);
        case 14:
            if (h < w)
                return mat_fill_generic(poly, fill_lines);
            return mat_fill_retry_sweep(p.rec, i1, i2, p.edge, 1, fill_lines);
        default:
            if (h < d)
                return mat_fill_generic(poly, fill_lines);
            return mat_fill_bottleneck_split(poly, neck_y, r, fill_lines);
        }
    }
    (void)diag;
    // Has to precede the sweep, whose corner pass works from the same corner flags that are handed
    // to this call.
    if (vert >= 0 && (cls == 10 || cls == 12 || cls == 15))
        TOV_TRY(mat_fill_square_side(r, p.rec, p.vp, p.corner, vert, fill_lines));
    return sweep_and_corners(&p, i1, i2, r, fill_lines);
}

int mat_fill_trap_right(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_four(poly, fill_lines, 10); }
int mat_fill_trap(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_four(poly, fill_lines, 11); }
int mat_fill_trap_v_convex(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_four(poly, fill_lines, 12); }
int mat_fill_trap_d_convex(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_four(poly, fill_lines, 13); }
int mat_fill_trap_two_convex(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_four(poly, fill_lines, 14); }
int mat_fill_trap_v_concave(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_four(poly, fill_lines, 15); }
int mat_fill_trap_d_concave(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_four(poly, fill_lines, 16); }
int mat_fill_trap_two_concave(mat_cont_struc *poly, fill_lines *fill_lines)
{
    return fill_four(poly, fill_lines, 17);
}
int mat_fill_trap_mixed(mat_cont_struc *poly, fill_lines *fill_lines) { return fill_four(poly, fill_lines, 18); }
