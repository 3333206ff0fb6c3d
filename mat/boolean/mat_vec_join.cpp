/*
 * mat_vec_join.cpp -- corner joins of the offset line, loop cutting and
 * keeping, the closing of the line and the assembly of the result.
 *
 * Sign tests on integer points are exact in 128 bits: coordinate
 * differences reach 2^32 and their products 2^64.
 */
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "mat/boolean/mat_vec_boxtree.h"
#include "mat/boolean/mat_vec_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* ---- small geometry ---- */

static bool pt_eq(point a, point b)
{
    return a.x == b.x && a.y == b.y;
}

/* Both coordinate differences below `bound`. */
static bool pt_within(point a, point b, long long bound)
{
    return llabs((long long)a.x - b.x) < bound && llabs((long long)a.y - b.y) < bound;
}

static double pt_dist(point a, point b)
{
    return hypot((double)a.x - b.x, (double)a.y - b.y);
}

/* How far p lies off the line from a to b (len its length, not 0):
 * positive on the left of a -> b. */
static double side_dist(point a, point b, double len, point p)
{
    return (((double)b.x - a.x) * ((double)p.y - a.y) - ((double)b.y - a.y) * ((double)p.x - a.x)) / len;
}

/* (p - o) . dir: how far p lies past o along dir, times dir's length
 * (a signed length where dir is a unit vector). */
[[gnu::always_inline]] static inline double along_line(point p, point o, dpt dir)
{
    return ((double)p.x - o.x) * dir.x + ((double)p.y - o.y) * dir.y;
}

static int pt_dist_i(point a, point b)
{
    return mat_trunc(pt_dist(a, b) + 0.5);
}

/* pt_dist_i(a, b) > 9 without the root: the rounded distance exceeds 9
 * exactly when the squared distance, a whole number, is at least 91
 * (sqrt(90) = 9.487 rounds to 9, sqrt(91) = 9.539 to 10). */
static bool dist_i_above_9(point a, point b)
{
    const long long dx = llabs((long long)a.x - b.x), dy = llabs((long long)a.y - b.y);
    if (dx >= 10 || dy >= 10)
        return true;
    return dx * dx + dy * dy >= 91;
}

static __int128 cross128(long long ax, long long ay, long long bx, long long by)
{
    return (__int128)ax * by - (__int128)ay * bx;
}

static bool is_seg(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG;
}

static bool is_arc(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE;
}

/* The angle of arc a's start about its centre (*a0) and the arc's sweep
 * from there: negative when it runs clockwise, each within a full turn. */
static double arc_sweep(const mat_curve &a, double *a0)
{
    *a0 = atan2((double)a.ps.y - a.pc.y, (double)a.ps.x - a.pc.x);
    return mat_poly_turn(*a0, atan2((double)a.pe.y - a.pc.y, (double)a.pe.x - a.pc.x), MAT_CURVE_GET_CW(a.flags));
}

/* The point i/k of the way along a sweep sw from angle a0 on the circle of
 * radius r about pc, unrounded.  The angle is a0 + sw * i / k, in that
 * order, so that samples taken at the same fraction agree to the bit
 * wherever they are taken. */
static dpt arc_point(point pc, double r, double a0, double sw, int i, int k)
{
    const double t = a0 + sw * i / k;
    return {pc.x + r * cos(t), pc.y + r * sin(t)};
}

static point e_ps(const mat_cont_struc *e)
{
    return e->e.seg.ps;
}

static point e_pe(const mat_cont_struc *e)
{
    return e->e.seg.pe;
}

static double seg_len(const mat_cont_struc *e)
{
    return pt_dist(e_ps(e), e_pe(e));
}

/* Unit direction of travel at an end; 0 when it vanishes. */
static bool edge_dir(const mat_cont_struc *e, char at_start, dpt *t)
{
    dpt n;
    if (mat__vec_norm_to_edge(e, at_start, &n) != 0)
        return false;
    t->x = n.y;
    t->y = -n.x;
    return true;
}

/* A copy of the edge with one end moved (arcs fixed as by a trim). */
static int set_end(const mat_cont_struc *e, point p, char at_start, mat_cont_struc *out)
{
    TOV_TRY(mat_vec_edge_set_end(e, &p, at_start, out));
    return 0;
}

/* As set_end for an arc's offset that a corner cuts at p, but the piece
 * left stays an arc where the trim would make a chord of it (a chord
 * within the tolerance): an offset arc's piece keeps its circle, and the
 * next corner mitres from its true tangent there rather than from the
 * chord's direction, which turns by half the piece's sweep (26 degrees
 * for a piece of 96 units of a circle of 111) and cuts the next
 * corner's margin.  Only while arc_pieces_kept() holds: when the next
 * corner is a join of two offset edges (a vanishing edge after the piece
 * moves or bends the line's last segment instead).  That asks for the
 * next edge's offset, so it is found on the first piece that needs it:
 * most corners cut none to a chord. */
struct arc_pieces_ask {
    const mat_vec_eng *eng = NULL; /* none: pieces are not kept */
    const mat_cont_struc *in_edge = NULL;
    char last = 0;
    signed char kept = -1; /* -1 until asked */
};
static thread_local arc_pieces_ask arc_pieces;

/* The first leg of a mitre after an arc's offset, noted by that corner's
 * join with the line's last record then (see leg_crosses_back).  Its append,
 * finding first a crossing with a record before the arc's offset, gives
 * leg_back_status instead of cutting there.  Any crossing found spends
 * the note, so only a leg that crosses something pays for more than the
 * note. */
struct leg_probe_note {
    bool armed = false;
    const mat_cont_struc *last = nullptr; /* the line's last record then */
    point ps = {0, 0}, pe = {0, 0};
    const mat_cont_struc *in_edge = nullptr; /* the side after the tip */
};
static thread_local leg_probe_note leg_probe;
static constexpr int leg_back_status = 23090;
/* The status of a corner's first piece whose cut would drop a bulge of
 * an arc's offset past the second piece (see tail_bulges_past). */
static constexpr int leg_tail_status = 23091;

static bool next_offset_kept(const mat_vec_eng *eng, const mat_cont_struc *in_edge, char last);

static bool arc_pieces_kept()
{
    if (!arc_pieces.eng)
        return false;
    if (arc_pieces.kept < 0)
        arc_pieces.kept = next_offset_kept(arc_pieces.eng, arc_pieces.in_edge, arc_pieces.last) ? 1 : 0;
    return arc_pieces.kept != 0;
}

/* The arc e cut at p (its new start when at_start, else its new end) as
 * an arc again, its centre fitted to the integer ends: stored in *out
 * only when that centre lies within 3 units of e's (one fitted farther
 * would bulge the piece off the circle); *out is left alone otherwise. */
static int piece_on_circle(const mat_cont_struc *e, point p, char at_start, mat_cont_struc *out)
{
    mat_cont_struc piece = *e;
    if (at_start)
        piece.e.curve.ps = p;
    else
        piece.e.curve.pe = p;
    TOV_TRY(mat_vec_round_centre(&piece.e.curve));
    if (pt_dist(piece.e.curve.pc, e->e.curve.pc) <= 3)
        *out = piece;
    return 0;
}

/* The line's last edge: its corner's first piece, the offset before it
 * cut at its end, keeps its circle too.  The next edge is asked about the
 * piece the corner leaves last on the line, which the closing then joins
 * to the line's start; the first piece lies behind that and the closing
 * leaves it alone.  Left a chord, it cut a bump's offset by its sagitta
 * (93 units of a circle of 341, 3.2 deep: an island grown by 201 past a
 * bump of radius 140 between a side and a wide arc, the polygon's last
 * edge, both corners closing). */
static bool last_corner_first_piece(char at_start)
{
    return !at_start && arc_pieces.eng && arc_pieces.last;
}

static int set_end_on_circle(const mat_cont_struc *e, point p, char at_start, mat_cont_struc *out)
{
    TOV_TRY(set_end(e, p, at_start, out));
    if (mat_vec_literal_rules_on() || !is_arc(e) || !is_seg(out) ||
        !(last_corner_first_piece(at_start) || arc_pieces_kept()))
        return 0;
    const mat_curve &c = e->e.curve;
    const double R = pt_dist(c.ps, c.pc);
    const point q = at_start ? c.pe : c.ps;
    if (R <= mat_vec_tol || pt_dist(p, q) < 10 || fabs(pt_dist(p, c.pc) - R) > 2)
        return 0;
    return piece_on_circle(e, p, at_start, out);
}

/* ---- module scratch: one set per thread ---- */

static thread_local mat_int_thread_list mat_vec_ip_pair;
static thread_local mat_int_thread_list mat_vec_ip_line;
/* The loop record goes back to the memory service when its thread ends. */
struct mat_vec_thread_loop : sa {
    ~mat_vec_thread_loop()
    {
        if (magic == SA_MAGIC)
            mat_vec_sa_free(this);
    }
};
static thread_local mat_vec_thread_loop mat_vec_loop_rec;

static int scratch_ip(ip *list)
{
    if (list->magic != MAT_INT_MAGIC)
        TOV_TRY(mat__int_construct(list, 4));
    return 0;
}

static int scratch_loop(sa **loop)
{
    if (mat_vec_loop_rec.magic != SA_MAGIC)
        TOV_TRY(mat_vec_sa_init(&mat_vec_loop_rec, 100));
    mat_vec_loop_rec.num = 0;
    *loop = &mat_vec_loop_rec;
    return 0;
}

/* ---- intersections with shared ends ---- */

typedef struct pair_pts {
    int n;
    point p[2];
    int kind[2]; /* 2 a shared end, 1 a crossing */
} pair_pts;

static void pair_add(pair_pts *r, point p, int kind)
{
    if (r->n < 2) {
        r->p[r->n] = p;
        r->kind[r->n] = kind;
        r->n++;
    }
}

/* Whether two segments with one shared end meet only there, as the
 * segment intersection reports it: both sloped, and not parallel by its
 * own test (|cross| 10^6 > |dx1 dx2|).  Their lines then cross exactly at
 * the shared end, which the intersection finds (exact rational, rounded)
 * and nothing else; the pair's result is that end alone.  The plain mode
 * always asks the intersection. */
static bool shared_end_only(const mat_cont_struc *e1, const mat_cont_struc *e2)
{
    if (!is_seg(e1) || !is_seg(e2) || mat_vec_plain_search_on())
        return false;
    const mat_seg &a = e1->e.seg, &b = e2->e.seg;
    const long long dx1 = (long long)a.pe.x - a.ps.x, dy1 = (long long)a.pe.y - a.ps.y;
    const long long dx2 = (long long)b.pe.x - b.ps.x, dy2 = (long long)b.pe.y - b.ps.y;
    if (dx1 == 0 || dy1 == 0 || dx2 == 0 || dy2 == 0)
        return false;
    __int128 cross = cross128(dx1, dy1, dx2, dy2), dxx = (__int128)dx1 * dx2;
    if (cross < 0)
        cross = -cross;
    if (dxx < 0)
        dxx = -dxx;
    return cross * 1000000 > dxx;
}

/* Whether a segment and an arc are known to have no intersection point
 * before the intersection runs (most pairs the line's search meets: boxes
 * that touch, the segment well inside or outside the arc's circle); the
 * intersection would report none, so the pair is passed over. */
static bool seg_arc_clear(const mat_cont_struc *e1, const mat_cont_struc *e2)
{
    if (is_seg(e1) == is_seg(e2))
        return false;
    const mat_cont_struc *sg = is_seg(e1) ? e1 : e2, *ar = is_seg(e1) ? e2 : e1;
    if (!is_arc(ar))
        return false;
    return mat_int_seg2curve_round_clear(&sg->e.seg, &ar->e.curve) != 0;
}

/* Whether two edges with ends a and b share an end, the four comparisons
 * made on whole points (most pairs the search meets share none). */
static inline bool shares_an_end(const point a[2], const point b[2])
{
    static_assert(sizeof(point) == sizeof(uint64_t), "a point is two ints");
    uint64_t ka[2], kb[2];
    memcpy(ka, a, sizeof ka);
    memcpy(kb, b, sizeof kb);
    return ((ka[0] == kb[0]) | (ka[0] == kb[1]) | (ka[1] == kb[0]) | (ka[1] == kb[1])) != 0;
}

/* The points of a pair with its shared ends; with near_at, a segment-arc
 * pair's intersection may leave out points within 7 units of near_at (a
 * shared end the caller passes such points over at). */
static int edge_pair_int(const mat_cont_struc *e1, const mat_cont_struc *e2, pair_pts *res,
                         const point *near_at = NULL)
{
    res->n = 0;
    const point a[2] = {e_ps(e1), e_pe(e1)}, b[2] = {e_ps(e2), e_pe(e2)};
    if (shares_an_end(a, b)) {
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++)
                if (pt_eq(a[i], b[j]) && !(res->n == 1 && pt_eq(res->p[0], a[i])))
                    pair_add(res, a[i], 2);
        if (res->n == 2)
            return 0;
        if (res->n == 1 && shared_end_only(e1, e2))
            return 0;
    }
    TOV_TRY(scratch_ip(&mat_vec_ip_pair));
    point c[2];
    int nc = 0;
    if (near_at && is_seg(e1) != is_seg(e2))
        TOV_TRY(mat_int_edge2edge_round_beyond(e1, e2, &mat_vec_ip_pair, 0, 1, *near_at, 7.0));
    else if (res->n > 0 || !seg_arc_clear(e1, e2))
        TOV_TRY(mat__int_edge2edge_round(e1, e2, &mat_vec_ip_pair, 0, 1));
    else
        mat_vec_ip_pair.num = 0;
    for (int i = 0; i < mat_vec_ip_pair.num && nc < 2; i++) {
        const point p = mat_vec_ip_pair.pt[i];
        if (nc == 1 && pt_eq(c[0], p))
            continue;
        c[nc++] = p;
    }
    if (res->n == 1) {
        const point s = res->p[0];
        if (nc == 1) {
            if (!pt_eq(c[0], s) && pt_dist_i(c[0], s) >= 400)
                pair_add(res, c[0], 1);
        } else if (nc == 2) {
            point pick;
            if (pt_eq(c[0], s))
                pick = c[1];
            else if (pt_eq(c[1], s))
                pick = c[0];
            else
                pick = pt_dist(c[0], s) >= pt_dist(c[1], s) ? c[0] : c[1];
            pair_add(res, pick, 1);
        }
        return 0;
    }
    for (int i = 0; i < nc; i++)
        pair_add(res, c[i], 1);
    return 0;
}

/* Reduces the points of a pair to the one nearer to (far: farther from) the
 * start of `next`; *found 0 when there is none. */
static int pair_int_pick(const mat_cont_struc *first, const mat_cont_struc *next, bool far, point *p, bool *found)
{
    pair_pts r;
    TOV_TRY(edge_pair_int(first, next, &r));
    *found = r.n > 0;
    if (r.n == 1)
        *p = r.p[0];
    else if (r.n == 2) {
        const int d0 = pt_dist_i(r.p[0], e_ps(next)), d1 = pt_dist_i(r.p[1], e_ps(next));
        *p = (far ? d1 > d0 : d1 < d0) ? r.p[1] : r.p[0];
    }
    return 0;
}

/* Whether two segments cross at a point inside both, decided exactly,
 * where their directions are so near that the segment intersection takes
 * them for parallel (|cross| 10^6 <= |dx1 dx2|) and reports nothing: an
 * offset line running on beside an earlier piece of itself (the two sides
 * of a bump narrower than the distance) crosses it at a grazing angle.
 * The crossing, rounded, in *p. */
static bool seg_cross_grazing(const mat_cont_struc *e1, const mat_cont_struc *e2, point *p)
{
    if (!is_seg(e1) || !is_seg(e2))
        return false;
    const mat_seg &a = e1->e.seg, &b = e2->e.seg;
    const long long rx = (long long)a.pe.x - a.ps.x, ry = (long long)a.pe.y - a.ps.y;
    const long long sx = (long long)b.pe.x - b.ps.x, sy = (long long)b.pe.y - b.ps.y;
    const __int128 den = cross128(rx, ry, sx, sy);
    if (den == 0)
        return false;
    __int128 dxx = (__int128)rx * sx;
    if (dxx < 0)
        dxx = -dxx;
    if ((den < 0 ? -den : den) * 1000000 > dxx)
        return false; /* not near parallel: the intersection has decided */
    const long long wx = (long long)b.ps.x - a.ps.x, wy = (long long)b.ps.y - a.ps.y;
    __int128 tn = cross128(wx, wy, sx, sy), un = cross128(wx, wy, rx, ry);
    __int128 d = den;
    if (d < 0) {
        d = -d;
        tn = -tn;
        un = -un;
    }
    if (!(tn > 0 && tn < d && un > 0 && un < d))
        return false;
    const long double t = (long double)tn / (long double)d;
    p->x = (int)llroundl((long double)a.ps.x + t * rx);
    p->y = (int)llroundl((long double)a.ps.y + t * ry);
    return true;
}

/* The crossing of `first` met first along `next`, shared ends left out;
 * near_at as for the pair's points.  With touch, a single shared end is the
 * answer too (for records that do not follow each other on the line, an
 * end in common is where the line meets itself). */
static int first_cross(const mat_cont_struc *first, const mat_cont_struc *next, point *p, bool *found,
                       const point *near_at = NULL, bool touch = false)
{
    pair_pts r;
    TOV_TRY(edge_pair_int(first, next, &r, near_at));
    *found = false;
    int nshared = 0;
    for (int i = 0; i < r.n; i++)
        nshared += r.kind[i] == 2;
    if (r.n == 0 && !mat_vec_literal_rules_on() && seg_cross_grazing(first, next, p)) {
        *found = true;
        return 0;
    }
    if (touch && nshared == 1 && r.n == 1) {
        *p = r.p[0];
        *found = true;
        return 0;
    }
    if (nshared == 2 || r.n == 0 || (nshared == 1 && r.n == 1))
        return 0;
    if (nshared == 1) {
        *p = r.kind[0] == 1 ? r.p[0] : r.p[1];
        *found = true;
        return 0;
    }
    if (r.n == 1) {
        *p = r.p[0];
        *found = true;
        return 0;
    }
    int l0, l1;
    TOV_TRY(mat_vec_len_to_pt(&r.p[0], next, &l0));
    TOV_TRY(mat_vec_len_to_pt(&r.p[1], next, &l1));
    *p = l1 < l0 ? r.p[1] : r.p[0];
    *found = true;
    return 0;
}

/* Whether the projection of pt onto the segment is defined: pt within a
 * unit of an end (it snaps there) or the segment at least a unit long.  A
 * shorter segment fails the projection's length check, which these
 * callers would only pass over: they ask this first and write no record. */
static bool projects_onto(const point *pt, const mat_seg *seg)
{
    if (mat_vec_literal_rules_on())
        return true;
    const auto near = [&](point q) { return llabs((long long)pt->x - q.x) <= 1 && llabs((long long)pt->y - q.y) <= 1; };
    if (near(seg->ps) || near(seg->pe))
        return true;
    const double ex = (double)seg->pe.x - seg->ps.x, ey = (double)seg->pe.y - seg->ps.y;
    return sqrt(ex * ex + ey * ey) >= 1.0;
}

/* ---- bridge ---- */

static int tangent_circle(dpt p1, dpt na, dpt p2, dpt nb, dpt *pc, bool *ok)
{
    *ok = false;
    if (fabs(na.x * na.x + na.y * na.y - 1.0) > 1e-6 || fabs(nb.x * nb.x + nb.y * nb.y - 1.0) > 1e-6)
        return 0;
    const double cx = p2.x - p1.x, cy = p2.y - p1.y;
    const double ca = cx * na.x + cy * na.y, cb = -(cx * nb.x + cy * nb.y);
    if (fabs(ca) < 0.001 || fabs(cb) < 0.001)
        return 0;
    const double c2 = cx * cx + cy * cy;
    const double ra = (c2 / 2.0) / ca, rb = (c2 / 2.0) / cb;
    dpt c;
    double r;
    if (fabs(ra) >= fabs(rb)) {
        c = {p1.x + ra * na.x, p1.y + ra * na.y};
        r = ra;
    } else {
        c = {p2.x + rb * nb.x, p2.y + rb * nb.y};
        r = rb;
    }
    const double d1 = hypot(p1.x - c.x, p1.y - c.y), d2 = hypot(p2.x - c.x, p2.y - c.y);
    if (fabs(d1 - d2) > 1e-6 * (1.0 + fabs(r)) || fabs(r) >= 1073741823.0)
        return 0;
    *pc = c;
    *ok = true;
    return 0;
}

int mat_vec_bridge(const mat_cont_struc *first, const mat_cont_struc *last, mat_cont_struc *bridge_p,
                   int *n_edges_p)
{
    if (!TOV_PTR_OK(first) || !TOV_PTR_OK(last) || !TOV_PTR_OK(bridge_p) || !TOV_PTR_OK(n_edges_p) ||
        (!is_seg(first) && !is_arc(first)) || (!is_seg(last) && !is_arc(last)))
        return 20001;
    *n_edges_p = 0;
    dpt na, nb;
    if (mat__vec_norm_to_edge(first, 0, &na) != 0 || mat__vec_norm_to_edge(last, 1, &nb) != 0)
        return 0;
    const point a = e_pe(first), b = e_ps(last);
    *bridge_p = mat_cont_seg_rec(a, b);
    *n_edges_p = 1;
    dpt pc;
    bool ok = false;
    TOV_TRY(tangent_circle({(double)a.x, (double)a.y}, na, {(double)b.x, (double)b.y}, nb, &pc, &ok));
    if (!ok || pt_eq(a, b))
        return 0;
    mat_cont_struc arc;
    memset(&arc, 0, sizeof arc);
    MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
    arc.e.curve.ps = a;
    arc.e.curve.pe = b;
    arc.e.curve.pc = {mat_round(pc.x), mat_round(pc.y)};
    const double cr = (a.x - pc.x) * (b.y - pc.y) - (a.y - pc.y) * (b.x - pc.x);
    int cw = cr <= 0;
    /* Near a half turn the cross product cannot tell: the normals can. */
    const double sweep = fabs(atan2(cr, (a.x - pc.x) * (b.x - pc.x) + (a.y - pc.y) * (b.y - pc.y)));
    if (fabs(sweep - M_PI) <= M_PI / 20) {
        const double sa_ = na.x * (pc.x - a.x) + na.y * (pc.y - a.y);
        const double sb_ = nb.x * (pc.x - b.x) + nb.y * (pc.y - b.y);
        if ((sa_ > 0) == (sb_ > 0))
            cw = sa_ < 0; /* centre to the right of travel: clockwise */
    }
    MAT_CURVE_SET_CW(arc.e.curve.flags, cw);
    if (mat_vec_round_centre(&arc.e.curve) != 0)
        return 0;
    *bridge_p = arc;
    return 0;
}

/* ---- spikes and folds ---- */

/* Whether the direction tests of mat_vec_spike_cut fail for sure, from the
 * exact signs of the dot products of the edges' coordinate differences
 * (whole numbers below 2^26, so their products and sums are exact in
 * doubles).  Its unit directions are each within 3 ulps, so a dot product
 * of two of them has the exact one's sign wherever that one exceeds 10^-12
 * of its terms' sizes.  The spike needs d21 < 0, d32 < 0 and d31 > 0; the
 * fold of a shrink (a middle segment only) d32 <= -0.99: a clearly
 * positive d32 rules out both, a clearly positive d21 or negative d31 the
 * spike.  A middle arc enters by its chord, as the tests take it.  The
 * plain mode always runs the tests. */
static bool spike_cut_cannot(const mat_cont_struc *e1, const mat_cont_struc *e2, const mat_cont_struc *e3,
                             double distance)
{
    if (mat_vec_plain_search_on() || (!is_seg(e2) && !is_arc(e2)) || !is_seg(e3) || (!is_seg(e1) && !is_arc(e1)))
        return false;
    const long long lim = 1LL << 26;
    const long long x2 = (long long)e_pe(e2).x - e_ps(e2).x, y2 = (long long)e_pe(e2).y - e_ps(e2).y;
    const long long x3 = (long long)e3->e.seg.pe.x - e3->e.seg.ps.x, y3 = (long long)e3->e.seg.pe.y - e3->e.seg.ps.y;
    if (llabs(x2) >= lim || llabs(y2) >= lim || llabs(x3) >= lim || llabs(y3) >= lim)
        return false;
    const double d32 = (double)(x3 * x2) + (double)(y3 * y2);
    if (d32 > (fabs((double)(x3 * x2)) + fabs((double)(y3 * y2))) * 1e-12)
        return true;
    if ((distance < 0 && is_seg(e2)) || !is_seg(e1))
        return false;
    const long long x1 = (long long)e1->e.seg.pe.x - e1->e.seg.ps.x, y1 = (long long)e1->e.seg.pe.y - e1->e.seg.ps.y;
    if (llabs(x1) >= lim || llabs(y1) >= lim)
        return false;
    const double d21 = (double)(x2 * x1) + (double)(y2 * y1);
    const double d31 = (double)(x3 * x1) + (double)(y3 * y1);
    return d21 > (fabs((double)(x2 * x1)) + fabs((double)(y2 * y1))) * 1e-12 ||
           d31 < -(fabs((double)(x3 * x1)) + fabs((double)(y3 * y1))) * 1e-12;
}

int mat_vec_spike_cut(mat_cont_struc *e1, mat_cont_struc *e3, double distance, int tol, char force, char *fold_p,
                      char *cut_p, mat_cont_struc *e2)
{
    TOV_CHECK_PTR(e1, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(e2, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(e3, MAT_VEC_ERR_ARG);
    *fold_p = 0;
    *cut_p = 0;
    if (spike_cut_cannot(e1, e2, e3, distance))
        return 0;
    const double len2 = seg_len(e2);
    if (is_arc(e2) && pt_within(e_ps(e2), e_pe(e2), 11))
        return 0;
    dpt t1, t3;
    if (!edge_dir(e1, 0, &t1) || !edge_dir(e3, 1, &t3) || len2 <= 0.0)
        return 0;
    const dpt t2 = {((double)e_pe(e2).x - e_ps(e2).x) / len2, ((double)e_pe(e2).y - e_ps(e2).y) / len2};
    const double d21 = t2.x * t1.x + t2.y * t1.y, d32 = t3.x * t2.x + t3.y * t2.y;
    const double d31 = t3.x * t1.x + t3.y * t1.y;
    if (d21 < 0 && d32 < 0 && d31 > 0) {
        long long width;
        if (is_seg(e1))
            width = mat_round((len2 + 0.5) * fabs(t2.x * t1.y - t2.y * t1.x));
        else {
            const point pc = e1->e.curve.pc;
            width = llabs((long long)mat_round(pt_dist(e_ps(e1), pc)) - mat_round(pt_dist(e_pe(e2), pc)));
        }
        if (width >= tol)
            return 0;
        *fold_p = 1;
        const int l1 = mat_round(seg_len(e1)), l3 = mat_round(seg_len(e3));
        if (!force && 2 * len2 >= (l1 < l3 ? l1 : l3))
            return 0;
        bool want;
        point foot;
        int inside = 0;
        if (is_seg(e3) && projects_onto(&e2->e.seg.pe, &e3->e.seg) &&
            mat__vec_project_on_seg(&e2->e.seg.pe, &e3->e.seg, &foot, &inside) == 0 && inside)
            want = true;
        else
            want = tol > len2 + 0.5;
        if (want && is_arc(e2) && 1.4 * (pt_dist(e_pe(e2), e2->e.curve.pc) + 0.5) < len2 + 0.5)
            want = false;
        if (force && is_seg(e2))
            want = true;
        if (want) {
            /* An arc carried back to the middle edge's start is fitted
             * again through it: where its centre moves (a step before a
             * wide bump), the whole arc moves with it, not only the sliver
             * at the corner, and its offset runs inside the distance far
             * from the step.  The step then stays. */
            mat_cont_struc moved;
            TOV_TRY(set_end(e3, e_ps(e2), 1, &moved));
            if (!mat_vec_literal_rules_on() && mat_vec_centre_swung(e3, &moved))
                return 0;
            *e3 = moved;
            MAT_REC_SET_TYPE(e2, MAT_CONT_TYPE_DEL);
            *cut_p = 1;
        }
        return 0;
    }
    if (distance < 0 && is_seg(e2) && is_seg(e3) && d32 + 1.0 <= 0.01) {
        const double l3 = seg_len(e3), sn = fabs(t3.x * t2.y - t3.y * t2.x);
        const double w = fmin(len2 * sn, l3 * sn);
        if ((d32 + 1.0 <= 0.001 || (fabs(distance) > len2 && fabs(distance) > l3)) && tol > w) {
            TOV_TRY(set_end(e3, e_ps(e2), 1, e3));
            MAT_REC_SET_TYPE(e2, MAT_CONT_TYPE_DEL);
            *cut_p = 1;
        }
    }
    return 0;
}

/* A fold or spike cut replaces mid and next by one edge from mid's start
 * to next's end, which adds or removes the sliver between them.  The
 * offset moves every edge to the side it is given (left for a positive
 * distance): a sliver on that side closes up in the offset anyway, but one
 * on the other side is a spike (or a slit) whose margin the offset must
 * keep, up to the sliver's width.  Only slivers on the offset side are
 * cut before offsetting. */
static bool fold_on_offset_side(const mat_cont_struc *mid, const mat_cont_struc *next, double distance)
{
    const point a = e_ps(mid), b = e_pe(mid);
    dpt t3;
    if (!edge_dir(next, 1, &t3))
        return true;
    const double cr = ((double)b.x - a.x) * t3.y - ((double)b.y - a.y) * t3.x;
    return cr * distance > 0;
}

/* Whether the segment `next` plainly runs on in the direction of the
 * segment `mid` (the cosine of their angle above 0.001 by integer vectors,
 * far beyond the rounding of the doubles): the spike cut then finds
 * neither a fold nor a reversal there and changes nothing.  The plain mode
 * always tries the cut. */
static bool runs_on_by(double ax, double ay, double bx, double by)
{
    return ax * bx + ay * by > 0.001 * (fabs(ax) + fabs(ay)) * (fabs(bx) + fabs(by));
}

static bool runs_on(const mat_cont_struc *mid, const mat_cont_struc *next)
{
    if (mat_vec_plain_search_on() || !is_seg(mid) || !is_seg(next))
        return false;
    const double ax = (double)mid->e.seg.pe.x - mid->e.seg.ps.x, ay = (double)mid->e.seg.pe.y - mid->e.seg.ps.y;
    const double bx = (double)next->e.seg.pe.x - next->e.seg.ps.x, by = (double)next->e.seg.pe.y - next->e.seg.ps.y;
    return runs_on_by(ax, ay, bx, by);
}

/* Whether `moved`, the arc `edge` with its end carried on and its centre
 * fitted again, leaves the circle of `edge` by more than 3 units
 * somewhere: both pass through the start, and apart from it they part by
 * up to the centre's move plus the change of radius.  A centre moved by 2
 * units, the radius grown by 2 (an arc of radius 994 carried 4 units on
 * over a short side): the offset of the refitted arc ran 3 units nearer
 * the input than the distance. */
static bool arc_refit_leaves(const mat_cont_struc *edge, const mat_cont_struc *moved)
{
    if (!is_arc(edge) || !is_arc(moved) || !pt_eq(e_ps(edge), e_ps(moved)))
        return false;
    const double dc = pt_dist(edge->e.curve.pc, moved->e.curve.pc);
    const double dr = fabs(pt_dist(e_ps(moved), moved->e.curve.pc) - pt_dist(e_ps(edge), edge->e.curve.pc));
    return dc + dr > 3.0;
}

int mat_vec_fold_pass(mat_cont_struc *poly, int fold_size, double distance)
{
    TOV_CHECK_PTR(poly, MAT_VEC_ERR_ARG);
    TOV_ASSERT(fold_size >= 0, MAT_VEC_ERR_ARG);
    const int n = poly->e.poly.nedge;
    if (n <= 3)
        return 0;
    mat_cont_struc *e = MAT_POLY_EDGE(poly, 0);
    auto is_live = [&](int j) { return MAT_REC_TYPE(&e[j]) != MAT_CONT_TYPE_DEL; };
    /* The live neighbours of an edge, skipping deleted ones. */
    auto prev_of = [&](int i) {
        for (int k = 1, j = i; k < n; k++) {
            j = j > 0 ? j - 1 : n - 1;
            if (is_live(j))
                return j;
        }
        return i;
    };
    auto next_of = [&](int i) {
        for (int k = 1, j = i; k < n; k++) {
            j = j < n - 1 ? j + 1 : 0;
            if (is_live(j))
                return j;
        }
        return i;
    };
    /* A pass deletes only the edge in hand (its neighbours may change but
     * stay), so the live edge before it is the last one the pass left
     * live, once there is one: no search back. */
    int last_kept = -1;
    /* The lengths are needed only for a short middle segment.  A segment
     * is no shorter than its larger coordinate difference (a whole number,
     * and the root is faithfully rounded): past the limit, or for an arc,
     * its length is not taken (the plain mode takes it all the same). */
    const double limit = 0.01 * fabs(distance);
    const bool plain = mat_vec_plain_search_on() != 0;
    int live = n;
    for (int i = 0; i < n && live > 3; i++) {
        mat_cont_struc *mid = &e[i];
        if (!is_live(i))
            continue;
        const int ip_ = last_kept >= 0 && !plain ? last_kept : prev_of(i), in_ = next_of(i);
        if (ip_ == i || in_ == i || ip_ == in_)
            break;
        mat_cont_struc *prev = &e[ip_], *next = &e[in_];
        if (!plain && is_seg(mid) && is_seg(next)) {
            /* The common edge: a segment of size at least the limit (its
             * size, the larger coordinate difference, as the test below
             * takes it), not a point, that the next segment runs on from:
             * the steps below leave it and its neighbours as they are. */
            const double ax = (double)mid->e.seg.pe.x - mid->e.seg.ps.x;
            const double ay = (double)mid->e.seg.pe.y - mid->e.seg.ps.y;
            const double size = fabs(ax) > fabs(ay) ? fabs(ax) : fabs(ay);
            if (!(size < limit) && size > 0 &&
                runs_on_by(ax, ay, (double)next->e.seg.pe.x - next->e.seg.ps.x,
                           (double)next->e.seg.pe.y - next->e.seg.ps.y)) {
                last_kept = i;
                continue;
            }
        }
        const double lm = plain || (is_seg(mid) && mat_vec_edge_size(mid) < limit) ? seg_len(mid) : limit;
        const bool short_mid = is_seg(mid) && lm < limit;
        const double lp = short_mid ? seg_len(prev) : 0, ln = short_mid ? seg_len(next) : 0;
        if (short_mid && lm < 0.1 * fmin(lp, ln)) {
            const bool both_segs = is_seg(prev) && is_seg(next);
            /* Deleted, the side would swing the previous segment's end
             * onto the next edge's start: by more than a unit off its line
             * (a step between a corner that turns one way and one that
             * turns back), its offset would tilt as far into the margin or
             * the material.  The side then stays; so it does after an arc
             * whose centre, fitted again to that start, would move by more
             * than 3 units (its offset would leave the arc's by as much). */
            mat_cont_struc moved;
            TOV_TRY(set_end(prev, e_ps(next), 0, &moved));
            const bool swings = !mat_vec_literal_rules_on() &&
                                (mat_vec_merge_swings(prev, mid) || mat_vec_centre_swung(prev, &moved) ||
                                 arc_refit_leaves(prev, &moved));
            if (!swings && (!both_segs || pt_dist(e_ps(prev), e_pe(next)) >= fmax(lp, ln))) {
                *prev = moved;
                MAT_REC_SET_TYPE(mid, MAT_CONT_TYPE_DEL);
                live--;
                continue;
            }
        }
        char fold = 0, cut = 0;
        if (!runs_on(mid, next) && fold_on_offset_side(mid, next, distance))
            TOV_TRY(mat_vec_spike_cut(prev, next, distance, fold_size, 0, &fold, &cut, mid));
        if (cut) {
            live--;
            continue;
        }
        if (is_seg(mid) && pt_eq(e_ps(mid), e_pe(mid))) {
            MAT_REC_SET_TYPE(mid, MAT_CONT_TYPE_DEL);
            live--;
        } else
            last_kept = i;
    }
    /* The records before the first deleted one stay where they are. */
    int k = 0;
    while (k < n && is_live(k))
        k++;
    for (int i = k; i < n; i++)
        if (is_live(i))
            e[k++] = e[i];
    poly->e.poly.nedge = k;
    return 0;
}

/* ---- segment corners ---- */

/* ---- exact offset lines ----
 *
 * Offset segments are stored with their ends rounded to the unit grid, which
 * tilts each one by up to a unit over its length.  Where two of them meet at
 * a sharp corner the crossing of the tilted lines moves by several units
 * from the crossing of the true offset lines.  The lines of the offset edges
 * met last (and the first one of the polygon, for the closing corner) are
 * kept in doubles, and a corner between two segments lying on them is put
 * at the crossing of the true lines.
 */

namespace {

struct exact_line {
    dpt p;  /* a point of the line */
    dpt u;  /* unit direction */
    bool used;
};

constexpr int exact_ring = 4;

/* The lines met while the line is started (the first record comes from
 * one of them) and those met last. */
struct exact_lines {
    exact_line head[exact_ring];
    exact_line ring[exact_ring];
    int next_head, next;
};

} // namespace

static thread_local exact_lines mat_vec_exact;

void mat_vec_exact_reset(void)
{
    memset(&mat_vec_exact, 0, sizeof mat_vec_exact);
}

/* The true offset line of an input segment: its unit direction and the
 * start moved by distance to its left.  False for a segment of no length. */
[[gnu::always_inline]] static inline bool offset_line_of(const mat_seg &s, double distance, exact_line *l)
{
    const double dx = (double)s.pe.x - s.ps.x;
    const double dy = (double)s.pe.y - s.ps.y;
    const double len = sqrt(dx * dx + dy * dy);
    if (!(len > 0.000001))
        return false;
    l->u = {dx / len, dy / len};
    l->p = {s.ps.x - l->u.y * distance, s.ps.y + l->u.x * distance};
    return true;
}

/* Where two offset lines cross, rounded to the grid, with the sine of the
 * turn from la to lb; false when they are parallel or the crossing is out
 * of range. */
[[gnu::always_inline]] static inline bool offset_lines_cross(const exact_line *la, const exact_line *lb, double *den,
                                                             point *Q)
{
    *den = la->u.x * lb->u.y - la->u.y * lb->u.x;
    if (fabs(*den) < 1e-9)
        return false;
    const double t = ((lb->p.x - la->p.x) * lb->u.y - (lb->p.y - la->p.y) * lb->u.x) / *den;
    const dpt q = {la->p.x + t * la->u.x, la->p.y + t * la->u.y};
    if (!(fabs(q.x) < 2e9 && fabs(q.y) < 2e9))
        return false;
    *Q = {mat_vec_round_in(q.x), mat_vec_round_in(q.y)};
    return true;
}

/* The body of mat_vec_exact_note, inlined where every corner asks it
 * (mat_vec_add_offset_edge); the rare callers take the function. */
[[gnu::always_inline]] static inline void exact_note(const mat_cont_struc *in_edge, double distance, char head)
{
    exact_line l;
    if (!is_seg(in_edge) || !offset_line_of(in_edge->e.seg, distance, &l))
        return;
    l.used = true;
    exact_lines &x = mat_vec_exact;
    if (head) {
        x.head[x.next_head] = l;
        x.next_head = (x.next_head + 1) % exact_ring;
    } else {
        x.ring[x.next] = l;
        x.next = (x.next + 1) % exact_ring;
    }
}

void mat_vec_exact_note(const mat_cont_struc *in_edge, double distance, char head)
{
    exact_note(in_edge, distance, head);
}

/* The search for the kept line a stored segment lies on: both ends within
 * the rounding of an offset end, the same direction; of several, the one
 * whose farther end lies nearest, the last tried of equals. */
struct exact_search {
    double dx, dy;         /* the segment's direction */
    double sx, sy, ex, ey; /* its ends */
    double best_off;
    const exact_line *best;
};

static exact_search exact_search_of(const mat_seg *s)
{
    return {(double)s->pe.x - s->ps.x, (double)s->pe.y - s->ps.y, (double)s->ps.x, (double)s->ps.y,
            (double)s->pe.x, (double)s->pe.y, 0.75, NULL};
}

/* Distance of an end (whole coordinates) from a kept line. */
static double exact_off(const exact_line &l, double qx, double qy)
{
    return fabs((qx - l.p.x) * l.u.y - (qy - l.p.y) * l.u.x);
}

static inline void exact_try(exact_search &m, const exact_line &l)
{
    if (!l.used || m.dx * l.u.x + m.dy * l.u.y <= 0)
        return;
    /* The larger of the two offsets, the second taken only when the first
     * is within best_off. */
    const double o1 = exact_off(l, m.sx, m.sy);
    if (!(o1 <= m.best_off))
        return;
    const double o2 = exact_off(l, m.ex, m.ey);
    const double o = o2 > o1 ? o2 : o1;
    if (o <= m.best_off) {
        m.best_off = o;
        m.best = &l;
    }
}

/* The kept lines of segments a and b (null where none), both searched in
 * one pass over the lines: the last ones met, then those of the start. */
static void exact_find_pair(const mat_seg *a, const mat_seg *b, const exact_line **la, const exact_line **lb)
{
    exact_search ma = exact_search_of(a), mb = exact_search_of(b);
    for (const exact_line &l : mat_vec_exact.ring) {
        exact_try(ma, l);
        exact_try(mb, l);
    }
    for (const exact_line &l : mat_vec_exact.head) {
        exact_try(ma, l);
        exact_try(mb, l);
    }
    *la = ma.best;
    *lb = mb.best;
}

/* The kept lines of two stored segments and their crossing, rounded: what
 * a corner needs of them before it looks at the corner found. */
struct exact_cross {
    const exact_line *la, *lb;
    double den; /* the sine of the turn from a's line to b's */
    point Q;
};

/* False when a segment lies on no kept line, both on the same one, the
 * lines are parallel or their crossing is out of range. */
static bool exact_cross_of(const mat_seg *a, const mat_seg *b, exact_cross *x)
{
    const exact_line *la, *lb;
    exact_find_pair(a, b, &la, &lb);
    if (!la || !lb || la == lb || !offset_lines_cross(la, lb, &x->den, &x->Q))
        return false;
    x->la = la;
    x->lb = lb;
    return true;
}

/* Whether the crossing Q of the true lines lies more than a unit after a's
 * start and before b's end. */
static inline bool exact_cross_inside(const exact_cross *x, const mat_seg *a, const mat_seg *b)
{
    return along_line(x->Q, a->ps, x->la->u) > 1 && along_line(b->pe, x->Q, x->lb->u) > 1;
}

/* exact_corner once the true crossing is known. */
static void exact_corner_move(const exact_cross *x, const mat_seg *a, const mat_seg *b, double max_move, point *P)
{
    const point Q = x->Q;
    /* The true crossing rounds to the corner already found: nothing moves. */
    if (pt_eq(Q, *P))
        return;
    /* Lengths below 1 are those of segments with equal ends. */
    if (pt_eq(a->ps, a->pe) || pt_eq(b->ps, b->pe))
        return;
    /* A move of at most sqrt(63) units stays within max_move (at least 8)
     * whatever the tilt: the distances are taken only for longer moves. */
    const long long mx = (long long)Q.x - P->x, my = (long long)Q.y - P->y;
    if (!(max_move >= 8 && mx * mx + my * my <= 63)) {
        const double len_a = pt_dist(a->ps, a->pe), len_b = pt_dist(b->ps, b->pe);
        const double tilt = 1.5 * (pt_dist(a->pe, *P) / len_a + pt_dist(b->ps, *P) / len_b);
        if (pt_dist(Q, *P) > max_move + 2 * tilt / fmax(fabs(x->den), 0.05))
            return;
    }
    if (exact_cross_inside(x, a, b))
        *P = Q;
}

/* Moves the corner P where the lines of segments a and b cross to the
 * crossing of their true offset lines, when both are known, the move is at
 * most max_move plus what the tilt of the stored segments explains, and
 * the crossing lies after a's start and before b's end.  A stored segment
 * whose ends lie within 0.75 of its true line is tilted by at most 1.5 /
 * its length, which moves a crossing reached by prolonging it over e by
 * up to 1.5 e / length across its line: a short remainder of an edge
 * (left by a loop cut) prolonged far to its corner moves it the most. */
static void exact_corner(const mat_seg *a, const mat_seg *b, double max_move, point *P)
{
    exact_cross x;
    if (exact_cross_of(a, b, &x))
        exact_corner_move(&x, a, b, max_move, P);
}

/* Every end coordinate of both segments in [-2^k, 2^k) (k < 31): the top
 * bits from k up of c + 2^k, taken in 32 bits, are clear. */
static inline bool segs_below(const mat_seg *a, const mat_seg *b, int k)
{
    const uint32_t half = 1u << k;
    const uint32_t any = ((uint32_t)a->ps.x + half) | ((uint32_t)a->ps.y + half) | ((uint32_t)a->pe.x + half) |
                         ((uint32_t)a->pe.y + half) | ((uint32_t)b->ps.x + half) | ((uint32_t)b->ps.y + half) |
                         ((uint32_t)b->pe.x + half) | ((uint32_t)b->pe.y + half);
    return (any >> (k + 1)) == 0;
}

/* Whether v lies in the range of c1 and c2 with `margin` to spare. */
static bool well_inside(double v, int c1, int c2, double margin)
{
    return v >= (double)(c1 < c2 ? c1 : c2) + margin && v <= (double)(c1 < c2 ? c2 : c1) - margin;
}

/* The crossing of the lines of two segments with whole ends below 2^30,
 * estimated in doubles: differences below 2^31, their products and the
 * difference of two products exact in 64 bits; t within 3.01 2^-53
 * relative; each coordinate of X within 5.01 2^-53 |t d| + 2^-53 |X|,
 * which err bounds with room. */
struct cross_estimate {
    int64_t dxa, dya, dxb, dyb, cross;
    double t; /* X = a's start + t (a's difference) */
    double Xx, Xy, err;
};

/* False when the lines are parallel or X leaves (-2^31, 2^31). */
static inline bool estimate_cross(const mat_seg *a, const mat_seg *b, cross_estimate *c)
{
    c->dxa = (int64_t)a->pe.x - a->ps.x;
    c->dya = (int64_t)a->pe.y - a->ps.y;
    c->dxb = (int64_t)b->pe.x - b->ps.x;
    c->dyb = (int64_t)b->pe.y - b->ps.y;
    c->cross = c->dxa * c->dyb - c->dya * c->dxb;
    if (c->cross == 0)
        return false;
    const int64_t ex = (int64_t)b->ps.x - a->ps.x, ey = (int64_t)b->ps.y - a->ps.y;
    const int64_t tnum = ex * c->dyb - ey * c->dxb;
    const double t = c->t = (double)tnum / (double)c->cross;
    const double tx = t * (double)c->dxa, ty = t * (double)c->dya;
    c->Xx = a->ps.x + tx;
    c->Xy = a->ps.y + ty;
    c->err = (fabs(tx) + fabs(ty) + fabs(c->Xx) + fabs(c->Xy)) * 0x1p-48 + 0x1p-40;
    return fabs(c->Xx) < 0x1p31 && fabs(c->Xy) < 0x1p31;
}

/* The smaller of |dx| and |dy| that is not zero (the segment has length). */
static inline double least_step(int64_t dx, int64_t dy)
{
    const double ax = fabs((double)dx), ay = fabs((double)dy), lo = ax < ay ? ax : ay;
    return lo > 0 ? lo : ax + ay;
}

/* Whether the crossing, the fraction `at` of a segment's difference past
 * its fixed end, leaves `margin` on every axis the segment moves on to
 * that end and to the moved one, which the prolongation puts at least
 * |d| (1 + f) - 0.5 past the fixed end (f: the length added over the
 * length plus a half, as mat_vec_prolong_end scales d; its rounding moves
 * the end by half a unit at most, its arithmetic by far below 1e-5 at
 * these sizes).  Both distances are |d| times a factor common to the
 * axes, so the axis of the least step d decides. */
static inline bool steps_clear(double step, double at, double f, double margin)
{
    return at * step >= margin && step * (1 + f - at) - 0.5 >= margin;
}

/*
 * Whether the corner of s1 and s2 (ends below 2^28, ext in [256, 2^27))
 * can be judged from the crossing X of their own lines, without the
 * prolonged segments.  The prolongations cannot fail then and keep their
 * ends below 2^30 (|end| <= 2^28 + 2^29 + ext + 1).  Each prolonged
 * segment turns about its fixed end (a's start, b's end) onto a line
 * through an end rounded off the true line by at most sqrt(0.5), so it
 * lies within 0.71 of its segment's line; in the frame X + p ua + q ub of
 * the unit directions, both lie in the strips |q| <= w and |p| <= w, w =
 * 0.71 / |sin|, sin that of the turn.  When each prolonged segment runs
 * from before to beyond the parallelogram |p|, |q| <= w (which the axis
 * tests below imply: an end of a' on a nonzero axis at least a unit
 * outside the parallelogram's range on that axis), the two cross inside
 * it: their crossing X' lies within *spread = 2 w of X on each axis.  The
 * tests the prolonged path makes (X' more than a unit inside both
 * prolongations on each axis they move on, not parallel) then hold:
 * with |sin| >= 0.2 and prolongations of at least 170 units the
 * prolonged lines turn by at most 0.0042 each, so the sine of their turn
 * stays above 0.18, far above the intersection's 1e-6.  The fractions
 * are within 4e-6 units of the true ones once multiplied by a step
 * (products below 2^33 in size), which the margin's 1e-5 covers.
 */
static bool judged_unprolonged(const mat_seg *s1, const mat_seg *s2, int ext, const cross_estimate &c,
                               double *spread)
{
    const double la = sqrt((double)(c.dxa * c.dxa + c.dya * c.dya));
    const double lb = sqrt((double)(c.dxb * c.dxb + c.dyb * c.dyb));
    const double sine = fabs((double)c.cross) / (la * lb);
    if (!(sine >= 0.2))
        return false;
    const double W = 2 * 0.71 / sine;
    const double m = 1 + c.err + W + 1e-5;
    if (!steps_clear(least_step(c.dxa, c.dya), c.t, ext / (la + 0.5), m))
        return false;
    /* X = b's start + v (b's difference): 1 - v of it back from b's end. */
    const int64_t ex = (int64_t)s2->ps.x - s1->ps.x, ey = (int64_t)s2->ps.y - s1->ps.y;
    const double v = (double)(ex * c.dya - ey * c.dxa) / (double)c.cross;
    if (!steps_clear(least_step(c.dxb, c.dyb), 1 - v, ext / (lb + 0.5), m))
        return false;
    *spread = W;
    return true;
}

/* Whether every point within 0.5 + err + spread of X on each axis lies
 * within sqrt(63) of the true crossing, which lies inside as
 * exact_corner asks. */
static inline bool settles_corner(const exact_cross *x, const mat_seg *s1, const mat_seg *s2, const cross_estimate &c,
                                  double spread)
{
    const double rx = fabs(x->Q.x - c.Xx) + 0.5 + c.err + spread, ry = fabs(x->Q.y - c.Xy) + 0.5 + c.err + spread;
    return rx * rx + ry * ry <= 62.9 && exact_cross_inside(x, s1, s2);
}

/*
 * The corner of two segments as the line crossing (prolonged by ext) and
 * exact_corner give it (max_move 8), found without the exact crossing of
 * the prolongations when the result does not depend on it: the crossing
 * X of the prolonged lines is estimated in doubles; when it lies more
 * than a unit (and the estimate's error) inside both prolongations, the
 * exact intersection reports it alone, rounded to a point P within half a
 * unit of X on each axis; when every such P lies within sqrt(63) of the
 * true crossing Q, and Q lies inside as exact_corner asks, the corner is Q
 * whether P equals Q or not.  Where judged_unprolonged allows, X is that
 * of the segments themselves, widened by its spread, and nothing is
 * prolonged.  True with *P set then.  Otherwise false; *x_state then
 * tells what is known of the true crossing (so that the caller need not
 * look it up again): 1 it is in *x, -1 there is none (exact_corner leaves
 * the corner), 0 not looked up.
 */
static bool quick_seg_corner(const mat_seg *s1, const mat_seg *s2, int ext, exact_cross *x, int *x_state, point *P)
{
    *x_state = 0;
    /* Ends below 2^29: the prolongation can fail by its range only, and
     * the lengths stay far below its limit (no record). */
    const bool below_28 = segs_below(s1, s2, 28);
    if (!(below_28 || segs_below(s1, s2, 29)) || pt_eq(s1->ps, s1->pe) || pt_eq(s2->ps, s2->pe))
        return false;
    /* Looked up first: a corner not settled here takes it as well, unless
     * its prolongations do not cross. */
    if (!exact_cross_of(s1, s2, x)) {
        *x_state = -1;
        return false;
    }
    *x_state = 1;
    cross_estimate c;
    double spread = 0;
    if (below_28 && ext >= 256 && ext < (1 << 27) && estimate_cross(s1, s2, &c) &&
        judged_unprolonged(s1, s2, ext, c, &spread) && settles_corner(x, s1, s2, c, spread)) {
        *P = x->Q;
        return true;
    }
    mat_seg a = *s1, b = *s2;
    if (mat_vec_prolong_end(ext, 1, s1, &a.pe) != 0 || mat_vec_prolong_end(ext, 0, s2, &b.ps) != 0)
        return false;
    if (!segs_below(&a, &b, 30) || !estimate_cross(&a, &b, &c))
        return false;
    if (c.dxa != 0 && c.dya != 0 && c.dxb != 0 && c.dyb != 0) {
        /* Both sloped: the intersection's own test for parallel lines. */
        const int64_t across = c.cross < 0 ? -c.cross : c.cross, dxx = c.dxa * c.dxb;
        if ((__int128)across * 1000000 <= (__int128)(dxx < 0 ? -dxx : dxx))
            return false;
    }
    /* On a vertical or horizontal segment the crossing's coordinate along
     * the other axis is that segment's own, exactly. */
    const double m = 1 + c.err;
    if ((c.dxa != 0 && !well_inside(c.Xx, a.ps.x, a.pe.x, m)) ||
        (c.dya != 0 && !well_inside(c.Xy, a.ps.y, a.pe.y, m)) ||
        (c.dxb != 0 && !well_inside(c.Xx, b.ps.x, b.pe.x, m)) ||
        (c.dyb != 0 && !well_inside(c.Xy, b.ps.y, b.pe.y, m)))
        return false;
    if (!settles_corner(x, s1, s2, c, 0))
        return false;
    *P = x->Q;
    return true;
}

/* Whether the directions of two segments differ by more than 0.995 pi
 * (their angles th1, th2 with |1 - |th1 - th2| / pi| < 0.005).  The angles
 * are taken only when the cosine of the turn is below -0.999 (a turn over
 * 0.985 pi) or a segment has equal ends: otherwise the test fails whatever
 * the rounding.  The plain mode always takes them. */
/* For lines that meet ahead of a's end and behind b's start (however
 * far), a lengthened by L at its end and b by L at its start. */
static bool sharp_tip_mitre(const mat_seg *a, const mat_seg *b, double L, mat_seg *pa, mat_seg *pb)
{
    const double ax = (double)a->pe.x - a->ps.x, ay = (double)a->pe.y - a->ps.y;
    const double bx = (double)b->pe.x - b->ps.x, by = (double)b->pe.y - b->ps.y;
    const double den = ax * by - ay * bx;
    if (den == 0)
        return false;
    const double wx = (double)b->ps.x - a->pe.x, wy = (double)b->ps.y - a->pe.y;
    const double s = (wx * by - wy * bx) / den;  /* along a beyond its end */
    const double u = (wx * ay - wy * ax) / den;  /* along b before its start (negative) */
    if (!(s > 0 && u < 0))
        return false;
    return mat_vec_prolong_seg(mat_trunc(L), 1, a, pa) == 0 && mat_vec_prolong_seg(mat_trunc(L), 0, b, pb) == 0;
}

static bool nearly_opposite(const mat_seg *a, const mat_seg *b)
{
    const double ax = (double)a->pe.x - a->ps.x, ay = (double)a->pe.y - a->ps.y;
    const double bx = (double)b->pe.x - b->ps.x, by = (double)b->pe.y - b->ps.y;
    const double dot = ax * bx + ay * by, a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
    if (!mat_vec_plain_search_on() && a2 > 0 && b2 > 0 && (dot >= 0 || dot * dot < 0.998 * (a2 * b2)))
        return false;
    const double th1 = atan2(ay, ax), th2 = atan2(by, bx);
    return fabs(1.0 - fabs(th1 - th2) / M_PI) < 0.005;
}

/* Where the lines of segments a and b cross: at a's start plus *t times
 * a's vector, and at b's start plus *u times b's; *la and *lb their
 * lengths.  False for a segment under a unit or lines nearly parallel. */
static bool line_crossing(const mat_seg *a, const mat_seg *b, double *t, double *u, double *la, double *lb)
{
    const double ax = (double)a->pe.x - a->ps.x, ay = (double)a->pe.y - a->ps.y;
    const double bx = (double)b->pe.x - b->ps.x, by = (double)b->pe.y - b->ps.y;
    *la = hypot(ax, ay);
    *lb = hypot(bx, by);
    const double den = ax * by - ay * bx;
    if (*la < 1 || *lb < 1 || fabs(den) < 1e-3 * *la * *lb)
        return false;
    const double wx = (double)b->ps.x - a->ps.x, wy = (double)b->ps.y - a->ps.y;
    *t = (wx * by - wy * bx) / den;
    *u = (wx * ay - wy * ax) / den;
    return true;
}

/* Whether the lines of a and b cross behind a's start, by at most two
 * units, and on b or on its prolongation back by up to `ext`: three
 * offsets meet there (the one before a, a and b), and a is spent.  So also
 * where b's line passes through a's start exactly (t zero, or minus zero):
 * the search ahead of a's start does not report a crossing on that start,
 * and the join below, taking the lines as opening, moved b's start onto
 * a's far end, tilting b off its line into the margin (three offsets
 * meeting at one point, the middle side 120 long: 7 units lost past a
 * hole grown by 112). */
static bool crosses_at_start(const mat_seg *a, const mat_seg *b, double ext, double distance)
{
    double t = 0, u = 0, la = 0, lb = 0;
    if (!line_crossing(a, b, &t, &u, &la, &lb) || !(t <= 0 && u <= 1 && u * lb >= -ext))
        return false;
    if (t * la >= -2)
        return true;
    /* Lines a degree or two apart: the rounding of the ends (a's start is
     * itself a rounded corner) moves their crossing many units along
     * them, here behind a's start.  The three offsets meet at that start
     * all the same where it lies within a unit of b's line and a's far
     * end lies behind that line, within the band b sweeps: a is spent
     * (a side of 127 between corners closing by 57 and 1.7 degrees, its
     * offset run on past the second corner, whose lines crossed 7 units
     * behind the run-on's start: b, moved onto the run-on's far end, was
     * tilted 10 units into the margin of an island grown by 223). */
    const double s0 = side_dist(b->ps, b->pe, lb, a->ps), s1 = side_dist(b->ps, b->pe, lb, a->pe);
    return fabs(s0) <= 1 && s1 * distance < 0 && fabs(s1) < fabs(distance);
}

/* Whether the segment `last` of the line is spent by the next offset b: the
 * lines cross more than two units behind last's start (nearer, the join
 * takes the corner there), on b or on its prolongation back by up to `ext`,
 * and both of last's ends lie behind b's line by less than the distance
 * and across b or that prolongation: within the band the next side sweeps,
 * so nothing of last is on the boundary.  The corner is then that of the
 * edge before last and b; joined at last's far end instead, b would start
 * there, turned off its own line into the margin.  `stop`, when given,
 * stands for last's far end: where the offset of a run-on truly ends (see
 * run_on_stop).  Inlined where asked: the call costs more than the early
 * answer at every segment corner. */
[[gnu::always_inline]] static inline bool spent_behind(const mat_seg *a, const mat_seg *b, double distance,
                                                      double ext, const point *stop = nullptr)
{
    /* Asked at every segment corner: lines that cross ahead of a's start,
     * or past b's end, settle it before the lengths' roots. */
    const double ax = (double)a->pe.x - a->ps.x, ay = (double)a->pe.y - a->ps.y;
    const double bx = (double)b->pe.x - b->ps.x, by = (double)b->pe.y - b->ps.y;
    const double den = ax * by - ay * bx;
    const double wx = (double)b->ps.x - a->ps.x, wy = (double)b->ps.y - a->ps.y;
    if (den == 0 || !((wx * by - wy * bx) / den < 0) || (wx * ay - wy * ax) / den > 1)
        return false;
    double t = 0, u = 0, la = 0, lb = 0;
    if (!line_crossing(a, b, &t, &u, &la, &lb) || !(t * la < -2 && u <= 1 && u * lb >= -ext))
        return false;
    for (const point p : {a->ps, stop ? *stop : a->pe}) {
        const double px = (double)p.x - b->ps.x, py = (double)p.y - b->ps.y;
        const double side = (bx * py - by * px) / lb, along = (px * bx + py * by) / lb;
        if (side * distance >= 0 || fabs(side) >= fabs(distance) || along < -ext || along > lb)
            return false;
    }
    return true;
}

/* Whether the lines of the last record a and the new edge b cross ahead
 * of a's end (within `ext`) and past b's end by no more than the rounding
 * of b's ends (two units): b is spent to its end by that crossing, which
 * is the corner.  The searches look only on b and behind its start, so
 * the corner read as one whose lines part and was bevelled by a step from
 * a's end back to b's start; b, run on by the next corner, then passed
 * beside a's end instead of crossing it, and the thin triangle between the
 * two was left out of the result (47 units past a's end, 23 deep: a hole
 * grown by 753 past two sides meeting across a bump of radius 654 whose
 * offset vanished, b lying wholly inside the round about the bump's first
 * end but for its last unit). */
[[gnu::noinline]] static bool crosses_past_end(const mat_seg *a, const mat_seg *b, double ext, point *P)
{
    double t = 0, u = 0, la = 0, lb = 0;
    if (mat_vec_literal_rules_on() || !line_crossing(a, b, &t, &u, &la, &lb))
        return false;
    if (!(t > 1 && (t - 1) * la <= ext && u > 1 && (u - 1) * lb <= 2))
        return false;
    const dpt X = {a->ps.x + t * ((double)a->pe.x - a->ps.x), a->ps.y + t * ((double)a->pe.y - a->ps.y)};
    if (!(fabs(X.x) < 1e9 && fabs(X.y) < 1e9))
        return false;
    *P = {mat_round(X.x), mat_round(X.y)};
    return true;
}

/* Whether Q lies past both clipped ends, more than 3 units past the end
 * of a and before the start of c along their lines: more than the
 * rounding of the clipped ends and of the crossing (1.35 units before c's
 * start for a corner of a shrink of 516, where keeping the ends cut the
 * margin 1.4).  Past one end alone, Q lies on the other prolongation and
 * the corner moves there as before (8 to 16 units before c's start, kept
 * at the ends, cut 4 to 5 units into the grow's round). */
static bool past_clipped_ends(point Q, const mat_seg &a, const mat_seg &c)
{
    const double ax = (double)a.pe.x - a.ps.x, ay = (double)a.pe.y - a.ps.y;
    const double cx = (double)c.pe.x - c.ps.x, cy = (double)c.pe.y - c.ps.y;
    const double la = hypot(ax, ay), lc = hypot(cx, cy);
    if (la <= 0 || lc <= 0)
        return false;
    const double past_a = along_line(Q, a.pe, {ax, ay}) / la;
    const double before_c = -along_line(Q, c.ps, {cx, cy}) / lc;
    return past_a > 3 && before_c > 3;
}

int mat_vec_join_segs(const sa *offset_line, const mat_cont_struc *last, const mat_cont_struc *new_edge,
                      double distance, mat_vec_join_res *res)
{
    TOV_CHECK(MAT_VEC_SA_OK(offset_line), MAT_VEC_SA_TEXT("offset_line"), MAT_VEC_ERR_ARG);
    const double L = mat_vec_corner_len;
    mat_cont_struc nw = *new_edge;
    res->tri_connect = 0;
    res->drop_last = 0;
    res->ran_on = 0;
    point P = {0, 0};
    bool have_p = false;
    if (pt_within(nw.e.seg.ps, last->e.seg.pe, 10)) {
        nw.e.seg.ps = last->e.seg.pe;
        P = last->e.seg.pe;
        have_p = true;
    } else {
        TOV_TRY(scratch_ip(&mat_vec_ip_line));
        exact_cross x;
        int x_state = 0;
        if (!mat_vec_plain_search_on() &&
            quick_seg_corner(&last->e.seg, &nw.e.seg, mat_trunc(L + 2), &x, &x_state, &P)) {
            have_p = true;
        } else {
            TOV_TRY(mat__vec_find_line_inter(&last->e.seg, &nw.e.seg, mat_trunc(L + 2), &mat_vec_ip_line));
            if (mat_vec_ip_line.num == 1) {
                P = mat_vec_ip_line.pt[0];
                have_p = true;
                if (x_state > 0)
                    exact_corner_move(&x, &last->e.seg, &nw.e.seg, 8, &P);
                else if (x_state == 0)
                    exact_corner(&last->e.seg, &nw.e.seg, 8, &P);
            }
        }
    }
    const mat_cont_struc *f0 = &offset_line->s[0];
    const bool closing = pt_within(nw.e.seg.ps, e_ps(f0), 10) && pt_within(nw.e.seg.pe, e_pe(f0), 10);
    if (have_p && !(offset_line->num == 2 && closing && pt_within(P, e_pe(f0), 10))) {
        res->second = mat_cont_seg_rec(P, nw.e.seg.pe);
        if (dist_i_above_9(nw.e.seg.pe, P)) {
            res->first = mat_cont_seg_rec(last->e.seg.ps, P);
        } else {
            /* The new edge's length and direction as it came in. */
            const double nlen = seg_len(new_edge);
            const dpt u = nlen > 0 ? dpt{((double)new_edge->e.seg.pe.x - new_edge->e.seg.ps.x) / nlen,
                                         ((double)new_edge->e.seg.pe.y - new_edge->e.seg.ps.y) / nlen}
                                   : dpt{0, 0};
            if (nlen < 10 && mat_vec_side_skip && !mat_vec_literal_rules_on()) {
                /* A kept offset this short is the chord standing for a
                 * small arc's offset (see small_arc_kept), which ends at
                 * its end: the round about the next vertex, or the next
                 * offset, starts there.  The side's offset reaching it
                 * within 9 units of that end runs on to it, no further;
                 * run on along the chord's line, it crossed that round
                 * (11 units inside a round of 118 about the notch
                 * between two bumps). */
                res->first = mat_cont_seg_rec(last->e.seg.ps, P);
                res->second = mat_cont_seg_rec(P, nw.e.seg.pe);
                res->drop_last = 1;
                return 0;
            }
            TOV_CHECK(nlen >= 10 || !mat_vec_side_skip, "dist >= 10 || !allow_side_skip", MAT_VEC_ERR_ARG);
            const point r = {mat_round(nw.e.seg.pe.x + 201 * u.x), mat_round(nw.e.seg.pe.y + 201 * u.y)};
            if (mat_vec_literal_rules_on()) {
                const point q = {mat_round(nw.e.seg.pe.x - 201 * u.x), mat_round(nw.e.seg.pe.y - 201 * u.y)};
                res->first = mat_cont_seg_rec(last->e.seg.ps, q);
                res->second = mat_cont_seg_rec(q, r);
            } else {
                /* The new edge ends within 9 units of the corner: the
                 * corner stays at P, on both offset lines, and the new edge
                 * runs on along its own line far enough to be an edge of
                 * its own, for the next corner to cut back. */
                res->first = mat_cont_seg_rec(last->e.seg.ps, P);
                res->second = mat_cont_seg_rec(P, r);
                res->ran_on = 1;
            }
        }
        res->drop_last = 1;
        return 0;
    }
    if (!have_p && !mat_vec_literal_rules_on() && crosses_at_start(&last->e.seg, &nw.e.seg, L + 2, distance)) {
        /* The corner lies at the last record's start (the search above
         * looks only ahead of it, and a mitre of the two would pass its
         * far end): the record goes, the first piece is that point alone
         * and the new edge runs on from it. */
        res->first = mat_cont_seg_rec(last->e.seg.ps, last->e.seg.ps);
        res->second = mat_cont_seg_rec(last->e.seg.ps, nw.e.seg.pe);
        res->drop_last = 1;
        return 0;
    }
    res->tri_connect = 1;
    TOV_TRY(scratch_ip(&mat_vec_ip_line));
    TOV_TRY(mat__vec_find_line_inter(&last->e.seg, &nw.e.seg, mat_trunc(10 * L), &mat_vec_ip_line));
    if (mat_vec_ip_line.num == 1) {
        /* A sharp corner: a mitre clipped at L. */
        mat_seg a, c;
        int st = mat_vec_prolong_seg(mat_trunc(L), 1, &last->e.seg, &a);
        if (st == 0)
            st = mat_vec_prolong_seg(mat_trunc(L), 0, &nw.e.seg, &c);
        if (st == MAT_VEC_ERR_RANGE) {
            a = last->e.seg;
            c = nw.e.seg;
        } else
            TOV_TRY(st);
        point foot;
        int in1 = 0, in2 = 0;
        TOV_TRY(mat__vec_project_on_seg(&a.pe, &c, &foot, &in1));
        TOV_TRY(mat__vec_project_on_seg(&c.ps, &a, &foot, &in2));
        if (in1 || in2) {
            const point M = {mat_round(((double)a.pe.x + c.ps.x) / 2), mat_round(((double)a.pe.y + c.ps.y) / 2)};
            /* Own flags: in1 and in2 still tell below that the ends
             * overlapped, which rules out the bevel. */
            point ma, mc;
            int on_a = 0, on_c = 0;
            TOV_TRY(mat__vec_project_on_seg(&M, &a, &ma, &on_a));
            TOV_TRY(mat__vec_project_on_seg(&M, &c, &mc, &on_c));
            /* The prolongations overlap: the lines cross within them.
             * Not so where the lines meet at an acute angle just past both
             * clipped ends: one end then projects onto the other's
             * prolongation all the same, and the crossing lies beyond
             * them (two offsets 38 degrees apart crossing 3,041 units past
             * their ends, L 3,018: moved there, the corner cut 6 units
             * past the clip into the shrunk polygon).  The ends stay at
             * their midpoint's projections then. */
            point Q = ma;
            exact_corner(&last->e.seg, &nw.e.seg, 8 + pt_dist(a.pe, c.ps), &Q);
            if (!pt_eq(Q, ma) && (mat_vec_literal_rules_on() || !past_clipped_ends(Q, a, c)))
                ma = mc = Q;
            a.pe = ma;
            c.ps = mc;
        }
        res->first = mat_cont_seg_rec(a.ps, a.pe);
        res->second = mat_cont_seg_rec(a.pe, c.ps);
        res->third = mat_cont_seg_rec(c.ps, c.pe);
        if (!(in1 || in2)) {
            int o1 = 0, o2 = 0;
            TOV_TRY(mat__vec_project_on_seg(&a.ps, &res->second.e.seg, &foot, &o1));
            TOV_TRY(mat__vec_project_on_seg(&c.pe, &res->second.e.seg, &foot, &o2));
            if (o1 || o2) {
                res->first = *last;
                res->second = mat_cont_seg_rec(last->e.seg.pe, nw.e.seg.ps);
                res->third = nw;
            }
        }
        res->drop_last = 1;
        return 0;
    }
    /* Parallel or opening lines. */
    res->drop_last = 1;
    point Pe;
    if (crosses_past_end(&last->e.seg, &nw.e.seg, L + 2, &Pe)) {
        /* As a corner found within 9 units of the new edge's end (above):
         * the corner stays at the crossing and the new edge runs on along
         * its line for the next corner to cut back. */
        const double nlen = seg_len(new_edge);
        if (nlen >= 10) {
            const dpt u = {((double)new_edge->e.seg.pe.x - new_edge->e.seg.ps.x) / nlen,
                           ((double)new_edge->e.seg.pe.y - new_edge->e.seg.ps.y) / nlen};
            const point r = {mat_round(nw.e.seg.pe.x + 201 * u.x), mat_round(nw.e.seg.pe.y + 201 * u.y)};
            res->tri_connect = 0;
            res->first = mat_cont_seg_rec(last->e.seg.ps, Pe);
            res->second = mat_cont_seg_rec(Pe, r);
            res->ran_on = 1;
            return 0;
        }
    }
    if (pt_dist_i(last->e.seg.pe, nw.e.seg.ps) < 10) {
        res->first = *last;
        res->second = nw;
        res->tri_connect = 0;
        return 0;
    }
    mat_cont_struc b = mat_cont_seg_rec(last->e.seg.pe, nw.e.seg.ps);
    mat_cont_struc l = *last;
    char fold = 0, cut = 0;
    TOV_TRY(mat_vec_spike_cut(&l, &nw, 0, mat_vec_tol_base / 4, !closing, &fold, &cut, &b));
    if (cut) {
        res->first = l;
        res->second = nw;
        res->tri_connect = 0;
        return 0;
    }
    res->first = *last;
    res->second = b;
    res->third = nw;
    mat_seg ma, mc;
    if (!mat_vec_literal_rules_on() && sharp_tip_mitre(&last->e.seg, &nw.e.seg, L, &ma, &mc)) {
        /* Lines meeting beyond 10 L ahead of both ends: a tip sharper than
         * the 10 L reach.  Its clipped mitre keeps the distance where the
         * bevel between the two ends would pass near the vertex. */
        res->first = mat_cont_seg_rec(ma.ps, ma.pe);
        res->second = mat_cont_seg_rec(ma.pe, mc.ps);
        res->third = mat_cont_seg_rec(mc.ps, mc.pe);
        return 0;
    }
    if (nearly_opposite(&last->e.seg, &nw.e.seg)) {
        mat_seg bo;
        if (mat__vec_offset_seg(&b.e.seg, distance, 1, &bo) == 0 &&
            pt_dist(bo.ps, last->e.seg.ps) > pt_dist(last->e.seg.pe, last->e.seg.ps)) {
            mat_seg a, c;
            const int ext = mat_trunc(fabs(distance));
            if (mat_vec_prolong_seg(ext, 1, &last->e.seg, &a) == 0 &&
                mat_vec_prolong_seg(ext, 0, &nw.e.seg, &c) == 0) {
                res->first = mat_cont_seg_rec(a.ps, a.pe);
                res->second = mat_cont_seg_rec(a.pe, c.ps);
                res->third = mat_cont_seg_rec(c.ps, c.pe);
            }
        }
    }
    return 0;
}

/* ---- the general corner ---- */

/* Whether the mitre of a segment and an arc at P comes of lines all but
 * parallel: the arc's offset runs on tangentially into the side's, their
 * ends within rounding of each other (2.2 units apart here), and the
 * crossing of the arc's tangent with the side's line, which the rounding
 * puts anywhere along them, lies away from both ends.  Taken as the
 * corner, it cut the side's offset in two 565 units past its start (the
 * tangent leg, then the rest); the line's start, mitred onto that offset
 * across a tip, lay on the first piece, and the closing, which meets the
 * line's last record only, stepped back from the second piece's end to
 * it: the loop, turned the wrong way, was not stored and the whole
 * outline was lost (a hole shrunk by 975).  The two offsets meet where
 * they end instead. */
[[gnu::noinline]] static bool mitre_along_tangent(const mat_cont_struc *last, const mat_cont_struc *nw, point P)
{
    if (mat_vec_literal_rules_on() || is_seg(last) == is_seg(nw))
        return false;
    const point a = e_pe(last), b = e_ps(nw);
    auto sq = [](point p, point q) {
        const long long dx = (long long)p.x - q.x, dy = (long long)p.y - q.y;
        return dx * dx + dy * dy;
    };
    if (sq(a, b) > 9 || sq(P, a) < 100 || sq(P, b) < 100)
        return false;
    dpt t1, t2;
    if (!edge_dir(last, 0, &t1) || !edge_dir(nw, 1, &t2))
        return false;
    const double l1 = hypot(t1.x, t1.y), l2 = hypot(t2.x, t2.y);
    return l1 > 0 && l2 > 0 && fabs(t1.x * t2.y - t1.y * t2.x) < 0.02 * l1 * l2 && t1.x * t2.x + t1.y * t2.y > 0;
}

/* Length by which a segment meeting an arc is prolonged. */
static double seg_arc_ext(const mat_cont_struc *last, const mat_cont_struc *nw, double distance)
{
    const double L = mat_vec_corner_len;
    dpt t1, t2;
    if (!edge_dir(last, 0, &t1) || !edge_dir(nw, 1, &t2))
        return 400.0;
    const double cr = t1.x * t2.y - t1.y * t2.x, dt = t1.x * t2.x + t1.y * t2.y;
    double th = atan2(cr, -dt);
    if (th < 0)
        th += 2 * M_PI;
    if (distance < 0)
        th = 2 * M_PI - th;
    if (fabs(th) < 1e-6)
        return L;
    if (th >= 3.1101767270538954)
        return 400.0;
    return fmin(L, fabs(distance) / tan(th / 2) + 400.0);
}

/* The tangent point of a segment's line on an arc that lies beyond the
 * segment's end at the corner, within ext of it: a shrink by a distance
 * much larger than the arc's radius turns a corner of a fraction of a
 * degree, where a segment runs on tangentially into an arc, into two
 * offset edges that overlap by hundreds of units and (after rounding) miss
 * each other by less than a unit.  The segment then runs on to the
 * tangent point and the arc starts there; a bridge from the one's end back
 * to the other's start would double back on the line. */
static int tangent_beyond_seg(const mat_cont_struc *sg, const mat_cont_struc *ar, char seg_first, double ext,
                              point *P, bool *found)
{
    *found = false;
    mat_cont_struc longer;
    if (mat__vec_prolong_edge(sg, mat_trunc(ext), (char)!seg_first, &longer) != 0)
        return 0;
    bool tangent = false;
    if (mat__trans_seg_curve_tangent_point(&longer, ar, P, &tangent) != 0 || !tangent)
        return 0;
    /* Only where the arc runs on the segment's way at the point: an arc
     * turning back there is no corner to round off. */
    const double rx = (double)P->x - ar->e.curve.pc.x, ry = (double)P->y - ar->e.curve.pc.y;
    const bool cw = MAT_CURVE_GET_CW(ar->e.curve.flags);
    const double tx = cw ? ry : -ry, ty = cw ? -rx : rx;
    const double sx = (double)sg->e.seg.pe.x - sg->e.seg.ps.x, sy = (double)sg->e.seg.pe.y - sg->e.seg.ps.y;
    *found = tx * sx + ty * sy > 0;
    return 0;
}

/* A segment and an arc that run on nearly tangentially at their corner
 * can miss each other by a fraction of a unit once rounded, the segment's
 * corner end lying beside the arc past the arc's own end there (or the
 * arc's far piece beside the segment).  The bridge from the one end back
 * to the other then folds the line over itself.  Where the segment's end
 * lies within two units of the arc's circle inside its sweep, the arc is
 * cut at that end's projection instead and the two meet there. */
static int seg_end_on_arc(const mat_cont_struc *sg, const mat_cont_struc *ar, char seg_first, point *P, bool *found)
{
    *found = false;
    const point E = seg_first ? sg->e.seg.pe : sg->e.seg.ps;
    const mat_curve &c = ar->e.curve;
    const double rx = (double)c.ps.x - c.pc.x, ry = (double)c.ps.y - c.pc.y;
    const double ex = (double)E.x - c.pc.x, ey = (double)E.y - c.pc.y;
    const double r = sqrt(rx * rx + ry * ry), re = sqrt(ex * ex + ey * ey);
    if (r < 10 || fabs(re - r) > 2)
        return 0;
    const point corner = seg_first ? c.ps : c.pe;
    if (pt_eq(E, corner) || pt_dist(E, corner) > 2 * mat_vec_tol)
        return 0;
    point q;
    int inside = 0;
    TOV_TRY(mat__vec_project_on_curve(&E, &c, &q, &inside));
    if (!inside || pt_eq(q, seg_first ? c.pe : c.ps) || pt_eq(q, seg_first ? sg->e.seg.ps : sg->e.seg.pe))
        return 0;
    *P = q;
    *found = true;
    return 0;
}

/* Whether the prolonged segment meets the arc only where the arc ends on
 * the far side of the corner (within rounding): the arc's offset curves
 * back to the segment's line there without crossing it, and a corner at
 * that end would cut the whole arc away.  The corner then opens and is
 * mitred from the two tangents. */
static bool touches_far_end(const mat_cont_struc *ar, point P, bool arc_after)
{
    if (mat_vec_literal_rules_on())
        return false;
    const point far_end = arc_after ? e_pe(ar) : e_ps(ar);
    const point near_end = arc_after ? e_ps(ar) : e_pe(ar);
    return pt_dist(P, far_end) <= 2 && pt_dist(P, near_end) > 10;
}

/* Whether the segment, prolonged past its end at the corner, meets the
 * arc at P only on the prolongation while the corner opens (the offsets
 * on its two sides part, turning against the distance's side): the arc's
 * offset then begins on the round about the vertex and P lies on its far
 * part, which curves back across the prolonged line.  Cut there, the arc
 * loses its offset up to P and the corner after it is joined from what is
 * left, passing over that corner's round.  The corner is mitred from the
 * two tangents instead. */
static bool opening_cut(const mat_cont_struc *last, const mat_cont_struc *nw, const mat_cont_struc *sg, point P,
                        double distance)
{
    if (mat_vec_literal_rules_on())
        return false;
    dpt t1, t2;
    if (!edge_dir(last, 0, &t1) || !edge_dir(nw, 1, &t2) || (t1.x * t2.y - t1.y * t2.x) * distance >= 0)
        return false;
    /* Where P lies along the segment: beyond its end at the corner. */
    const point a = sg->e.seg.ps, b = sg->e.seg.pe;
    const double ux = (double)b.x - a.x, uy = (double)b.y - a.y, u2 = ux * ux + uy * uy;
    if (u2 < 1)
        return false;
    const double t = (((double)P.x - a.x) * ux + ((double)P.y - a.y) * uy) / u2;
    return sg == last ? pt_dist(P, b) > 2 && t > 1 : pt_dist(P, a) > 2 && t < 0;
}

/* Whether the segment after an arc, prolonged back to P on the arc's
 * offset, passes more than a unit inside that offset's circle on the
 * input's side between P and its own start.  At a corner that closes by a
 * few degrees after a bump, the arc's offset may end just short of where
 * the segment's line leaves its circle near the corner; the crossing then
 * found is the line's other one, far back, and its chord cut the arc's
 * offset (by a unit past the allowance, 140 units back for a grow of
 * 110).  The segment joins the arc near the corner as any corner is. */
static bool prolonged_cuts_arc(const mat_cont_struc *ar, const mat_cont_struc *sg, point P, double distance)
{
    if (mat_vec_literal_rules_on())
        return false;
    const mat_curve &c = ar->e.curve;
    if (MAT_CURVE_GET_CW(c.flags) != (distance > 0))
        return false;
    const double R = pt_dist(c.pe, c.pc);
    const point s = e_ps(sg);
    const double ux = (double)s.x - P.x, uy = (double)s.y - P.y, u2 = ux * ux + uy * uy;
    if (u2 < 1)
        return false;
    double t = (((double)c.pc.x - P.x) * ux + ((double)c.pc.y - P.y) * uy) / u2;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return hypot(P.x + t * ux - c.pc.x, P.y + t * uy - c.pc.y) < R - 1;
}

/* Whether the line's last record sg, a segment, starts on the circle of
 * the arc ar after it, near the arc's start, while the two meet again only
 * at P past sg's end: the arc's offset crosses sg's line just behind sg's
 * start (three offsets meet there, as past a side whose offset the corner
 * before left as a run-on of the next side's line), and sg, a chord of the
 * arc's circle, would cut across the arc's offset up to P.  The corner is
 * then at sg's start.  With on_sg, P is the crossing the plain join found
 * on sg itself, more than ten units along it: sg starts a hair inside the
 * circle, so its crossing at the start goes unseen and only the far one is
 * met, sg then being that same chord (a run-on of 201 units starting on a
 * circle of 631 crossed it again 140 units on, its chord 1.6 units into
 * the margin). */
static bool spent_before_arc(const mat_cont_struc *sg, const mat_cont_struc *ar, point P, bool on_sg = false)
{
    if (!is_seg(sg) || !is_arc(ar))
        return false;
    const point a = sg->e.seg.ps, b = sg->e.seg.pe;
    const mat_curve &c = ar->e.curve;
    /* Most corners part here: the segment starts far from the arc. */
    const double sx = (double)a.x - c.ps.x, sy = (double)a.y - c.ps.y, s2 = sx * sx + sy * sy;
    if (s2 > (on_sg ? 1600 : 400) || mat_vec_literal_rules_on())
        return false;
    if (fabs(pt_dist(a, c.pc) - pt_dist(c.ps, c.pc)) > 2 || pt_dist(P, b) <= 2)
        return false;
    /* The chord's start may lie further along the arc's offset (up to
     * forty units) than the twenty kept for a corner at the arc's start,
     * as the side before the run-on can meet it well short of its end
     * (nine units short of a 54-unit side's offset, 22 units along a
     * circle of 313, the chord up to the far crossing 8 units into the
     * margin).  The arc's offset is then cut where the chord starts, so
     * that start must lie on the arc itself, not on its circle past either
     * end. */
    if (s2 > 400) {
        point foot;
        bool in = false;
        if (mat__vec_project_on_edge(&a, ar, &foot, &in) != 0 || !in)
            return false;
    }
    const double ux = (double)b.x - a.x, uy = (double)b.y - a.y, u2 = ux * ux + uy * uy;
    if (u2 < 1)
        return false;
    const double t = (((double)P.x - a.x) * ux + ((double)P.y - a.y) * uy) / u2;
    return on_sg ? t > 0 && pt_dist(P, a) > 10 : t > 1;
}

/* Whether the line's last record sg, a segment from the end of the record
 * before (a segment too), starts more than two units inside the circle of
 * the arc ar's offset that comes next, on the arc itself, while the record
 * before crosses that offset within twenty units of sg's start.  Three
 * offsets all but meet there: the side before crossed the short side's
 * offset a few units short of its end, which then ran on along its line
 * (see mat_vec_join_segs) but lies inside the arc's offset from its start
 * on.
 * Joined to the arc, the run-on was cut where it leaves the circle again
 * (150 units on), a chord cutting the arc's offset by its sagitta (8.7
 * units past the allowance for a grow of 110 past a bump of radius 190).
 * spent_before_arc takes such a start only on the circle; this far inside,
 * sg is spent and the corner is that of the record before with the arc. */
static bool run_on_spent_in_arc(const sa *line, const mat_cont_struc *ar, double distance)
{
    if (mat_vec_literal_rules_on() || line->num < 2 || !is_arc(ar))
        return false;
    const mat_cont_struc *sg = &line->s[line->num - 1], *pr = &line->s[line->num - 2];
    if (!is_seg(sg) || !is_seg(pr) || !pt_eq(e_pe(pr), e_ps(sg)))
        return false;
    const mat_curve &c = ar->e.curve;
    /* Only where the circle's inside is the offset's own side. */
    if (MAT_CURVE_GET_CW(c.flags) != (distance > 0))
        return false;
    /* Squares first: most starts lie outside the circle. */
    const point a = e_ps(sg);
    const double ax = (double)a.x - c.pc.x, ay = (double)a.y - c.pc.y;
    const double rx = (double)c.ps.x - c.pc.x, ry = (double)c.ps.y - c.pc.y;
    const double a2 = ax * ax + ay * ay, r2 = rx * rx + ry * ry;
    if (a2 >= r2)
        return false;
    const double in = sqrt(r2) - sqrt(a2);
    /* No deeper than the twenty units within which the record before
     * must cross the circle (below): a start deeper than ten is spent all
     * the more (11.6 units deep, the side before entering 15.3 units back
     * at 50 degrees, the chord cut the offset of an arc of radius 121 by
     * 24.6 units for a hole grown by 113). */
    if (in <= 2 || in > 20)
        return false;
    point foot;
    bool on = false;
    if (mat__vec_project_on_edge(&a, ar, &foot, &on) != 0 || !on)
        return false;
    pair_pts r;
    if (edge_pair_int(pr, ar, &r) != 0)
        return false;
    /* The record before ends inside the circle, so it meets the circle
     * once, entering it: the deeper sg starts, the farther back, as the
     * record before comes in less steeply (8.6 units deep after entering
     * at 34 degrees, 15.5 units back, the chord then cutting the arc's
     * offset 21 units deep for a grow of 112 past a bump of radius 141). */
    for (int i = 0; i < r.n; i++)
        if (!pt_eq(r.p[i], a) && pt_dist(r.p[i], a) <= 20)
            return true;
    return false;
}

static bool in_range(dpt p);
static point round_pt(dpt p);

/* Whether the corner from last to nw plainly opens: the offsets on its two
 * sides part, turning against the distance's side by more than a few
 * hundredths of a degree.  Where it opens, no run-on of either makes them
 * meet. */
static bool corner_opens(const mat_cont_struc *last, const mat_cont_struc *nw, double distance)
{
    dpt t1, t2;
    if (!edge_dir(last, 0, &t1) || !edge_dir(nw, 1, &t2))
        return false;
    return (t1.x * t2.y - t1.y * t2.x) * (distance > 0 ? 1 : -1) < -1e-3;
}

/* Whether the arc's end at the corner lies more than a unit on the
 * input's side of the side's offset line: the arc's offset there is spent
 * already, the side's line having crossed its circle before that end.
 * Run on along its circle, the arc then meets the line only where it
 * leaves the side's band again, on the far side of the circle's top, and
 * a corner there keeps the whole spent piece bulging past the line (a
 * notch's offset of radius 102, cut by the bump's offset before it to 12
 * units lying 4 units inside the next side's offset, was run on to the
 * line's other crossing 40 units on: material lost 2.3 units deep). */
static bool arc_end_spent(const mat_cont_struc *last, const mat_cont_struc *nw, double distance)
{
    const bool arc_next = is_arc(nw);
    const mat_cont_struc *sg = arc_next ? last : nw;
    const point p = arc_next ? e_ps(nw) : e_pe(last);
    const double ux = (double)sg->e.seg.pe.x - sg->e.seg.ps.x, uy = (double)sg->e.seg.pe.y - sg->e.seg.ps.y;
    const double u = hypot(ux, uy);
    if (u < 1)
        return false;
    /* The offset lies on the left of its way for a positive distance. */
    const double side = (ux * ((double)p.y - sg->e.seg.ps.y) - uy * ((double)p.x - sg->e.seg.ps.x)) / u;
    return (distance > 0 ? -side : side) > 1;
}

/* The arc run on along its circle by about len units, back before its
 * start (at_start) or on past its end; false where the new end does not
 * fit. */
static bool arc_prolonged(const mat_cont_struc *ar, double len, bool at_start, mat_cont_struc *out)
{
    const mat_curve &c = ar->e.curve;
    const point p = at_start ? c.ps : c.pe;
    const double R = pt_dist(p, c.pc);
    if (R < len)
        return false;
    /* On along a clockwise arc is clockwise. */
    const double a = atan2((double)p.y - c.pc.y, (double)p.x - c.pc.x) +
                     (MAT_CURVE_GET_CW(c.flags) != at_start ? -len : len) / R;
    const dpt S = {c.pc.x + R * cos(a), c.pc.y + R * sin(a)};
    if (!in_range(S))
        return false;
    *out = *ar;
    (at_start ? out->e.curve.ps : out->e.curve.pe) = round_pt(S);
    return !pt_eq(round_pt(S), p);
}

/* Where two arcs meet at a corner turning by a degree or two, a large
 * distance leaves their offset circles all but touching: they overlap or
 * part by a fraction of a unit, as the rounded radii and centres have it
 * (radii 4839 and 464 about centres 5303 apart), so no crossing is found,
 * though the last offset runs on past the touching point (95 units) and
 * the next starts a few units past it (9).  Bridged from the one's end
 * back to the other's start, the line doubled back across the next
 * offset, a ring crossing itself.  The two meet at the touching point, on
 * the line of the centres: *P, where it lies on the last offset and near
 * the next one's start. */
/* The radius of the input arc whose offset is c, of radius r: the arc's
 * turn tells whether the distance grew it or shrank it. */
static double input_radius(const mat_curve &c, double r, double distance)
{
    const bool grew = MAT_CURVE_GET_CW(c.flags) ? distance > 0 : distance < 0;
    return grew ? r - fabs(distance) : r + fabs(distance);
}

static bool circles_touch_at(const mat_cont_struc *last, const mat_cont_struc *nw, double distance, point *P)
{
    const mat_curve &a = last->e.curve, &b = nw->e.curve;
    const double r1 = pt_dist(a.pe, a.pc), r2 = pt_dist(b.ps, b.pc);
    const double dx = (double)b.pc.x - a.pc.x, dy = (double)b.pc.y - a.pc.y, D = hypot(dx, dy);
    if (D < 1 || r1 < 10 || r2 < 10)
        return false;
    /* How far from the last one's centre, towards the next one's, the
     * circles touch: outside each other, or the one inside the other. */
    double s;
    /* How far along the circles from the touching point a unit of
     * rounding moves their crossings: the half chord of two circles
     * outside each other overlapping by a unit.  A next offset starting
     * within it starts where the circles meet, as rounded (23 units past
     * the touching point on radii 6770 and 1832, whose crossings a unit's
     * overlap puts 54 units either side). */
    double reach = 20;
    /* How far short of the touching point the last offset may end.  The
     * input arcs, about the same centres, touch where their offsets do,
     * overlapping or parting by the same fraction of a unit; their shared
     * vertex, rounded, is one of their crossings, up to the half chord of
     * a unit's overlap of the input circles from their touching point, and
     * the last offset ends on the ray through it: that half chord scaled
     * to the offset's radius.  A notch of radius 38,511 running into a
     * bump of 956, grown by 22,705: the vertex lies 25 units along the
     * notch from the touching point, the notch's offset ends 10.3 short of
     * it and the bump's starts 629 before it. */
    double short_by = 5;
    if (fabs(D - (r1 + r2)) <= 1) {
        s = r1;
        reach = fmax(reach, sqrt(2 * r1 * r2 / (r1 + r2)));
        const double R1 = input_radius(a, r1, distance), R2 = input_radius(b, r2, distance);
        if (R1 >= 1 && R2 >= 1)
            short_by = fmax(short_by, r1 / R1 * sqrt(2 * R1 * R2 / (R1 + R2)) + 1);
    } else if (fabs(D - fabs(r1 - r2)) <= 1) {
        s = r1 > r2 ? r1 : -r1;
    } else {
        return false;
    }
    const dpt T = {a.pc.x + s * dx / D, a.pc.y + s * dy / D};
    if (!in_range(T))
        return false;
    const point q = round_pt(T);
    point f;
    int inside = 0;
    if (pt_eq(q, a.ps) || pt_eq(q, b.pe) || mat__vec_project_on_curve(&q, &a, &f, &inside) != 0)
        return false;
    if (inside && pt_dist(q, b.ps) <= reach) {
        *P = q;
        return true;
    }
    /* The other way about: the last offset ends a few units short of the
     * touching point and the next starts far before it (310 units on radii
     * 4800 and 4473, the corner turning 4 degrees), its part before the
     * touching point lying within the distance of the last edge.  The two
     * meet there as well: bridged back to the next one's start, the line
     * ran back along the next circle and out again, a spike of no width. */
    if (inside || pt_dist(q, a.pe) > short_by)
        return false;
    if (mat__vec_project_on_curve(&q, &b, &f, &inside) != 0 || !inside)
        return false;
    *P = q;
    return true;
}

/* An arc's offset circle as a crossing is found on it (its centre fitted
 * to the arc's ends), with the side away from its input arc: outwards
 * where the circle grew from the arc's, as where the arc turns against
 * the distance's side. */
struct off_circle {
    dpt c;
    double r, away;
};

static bool off_circle_of(const mat_cont_struc *e, double distance, off_circle *o)
{
    const mat_curve &c = e->e.curve;
    dcurve dc;
    dc.ps = {(double)c.ps.x, (double)c.ps.y};
    dc.pe = {(double)c.pe.x, (double)c.pe.y};
    dc.pc = {(double)c.pc.x, (double)c.pc.y};
    dc.flags = c.flags;
    if (mat__trans_dcurve_round(&dc, &o->r) != 0)
        return false;
    o->c = dc.pc;
    o->away = (MAT_CURVE_GET_CW(c.flags) ? distance > 0 : distance < 0) ? 1 : -1;
    return true;
}

/* Where two arcs' offsets cross, the crossing is the outline's point
 * nearest the input there: both circles lie just the distance from their
 * arcs, and it is the one vertex of the two pieces.  Each circle, fitted
 * to integer ends rounded at every trim, may already sit a unit nearer its
 * arc than the distance; rounded to the nearest whole point, the crossing
 * lost up to 0.7 more towards both arcs (a notch of radius 12,956 running
 * into a bump of 57,485, shrunk by 4,210: margin cut 2.1 at the vertex).
 * Where the rounding put it more than a quarter unit inside either
 * circle, the crossing moves to the whole point beside it that lies off
 * both on their far sides, or the least inside them.  Not at the seed's
 * join, where the line starts: its closing finds that crossing again,
 * rounded to the nearest point, and must meet the start there. */
[[gnu::noinline]] static void crossing_off_arcs(const mat_cont_struc *a, const mat_cont_struc *b, double distance,
                                                point *P)
{
    off_circle ca, cb;
    if (!off_circle_of(a, distance, &ca) || !off_circle_of(b, distance, &cb))
        return;
    auto least = [&](point q) {
        const double ea = ca.away * (hypot(q.x - ca.c.x, q.y - ca.c.y) - ca.r);
        const double eb = cb.away * (hypot(q.x - cb.c.x, q.y - cb.c.y) - cb.r);
        return std::min(ea, eb);
    };
    double best = least(*P);
    if (best >= -0.25)
        return;
    const point p0 = *P;
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++) {
            const point q = {p0.x + dx, p0.y + dy};
            const double v = least(q);
            if (v > best + 1e-9) {
                best = v;
                *P = q;
            }
        }
}

int mat_vec_join(const sa *offset_line, const mat_cont_struc *new_edge, char flag, double distance,
                 mat_vec_join_res *res)
{
    TOV_CHECK(MAT_VEC_SA_OK(offset_line), MAT_VEC_SA_TEXT("offset_line"), MAT_VEC_ERR_ARG);
    TOV_ASSERT(offset_line->num > 0, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(res, MAT_VEC_ERR_ARG);
    const mat_cont_struc *last = &offset_line->s[offset_line->num - 1];
    if (is_seg(last) && is_seg(new_edge) && !pt_eq(e_ps(new_edge), e_pe(new_edge))) {
        /* The segment join sets the flags, first and second, and third
         * whenever it is used: nothing else of res is read.  A corner of
         * two segments is never a bridge (the caller reads the flag). */
        TOV_TRY(mat_vec_join_segs(offset_line, last, new_edge, distance, res));
        res->bridged = 0;
        res->connected = 1;
        return 0;
    }
    memset(res, 0, sizeof *res);
    if (is_seg(new_edge) && pt_eq(e_ps(new_edge), e_pe(new_edge)))
        return 0;
    point P;
    bool found = false;
    if (flag) {
        TOV_TRY(pair_int_pick(last, new_edge, false, &P, &found));
    } else {
        TOV_TRY(pair_int_pick(new_edge, last, true, &P, &found));
        if (found && is_arc(last) && is_arc(new_edge) && !mat_vec_literal_rules_on())
            crossing_off_arcs(last, new_edge, distance, &P);
    }
    if (!found && is_seg(last) != is_seg(new_edge) && !mat_vec_literal_rules_on() &&
        !corner_opens(last, new_edge, distance) && !arc_end_spent(last, new_edge, distance)) {
        /* A corner closing at a grazing angle: the side's offset may cross
         * the arc's offset circle a few units past the arc's offset, as
         * rounded (a unit across the circle is ten along it at six
         * degrees).  Prolonged, the side would meet the circle again far
         * on, a chord cutting the arc's offset by its sagitta: the arc's
         * offset runs on along its circle to the near crossing instead.
         * Where ten units do not reach it, forty are tried: the crossing
         * is sought on the arc re-centred on its rounded ends, and at two
         * degrees the fraction of a unit that moves the circle (0.3 on a
         * radius of 5,392) moves the crossing 14 units along it, the far
         * chord then 1.1 units past the allowance. */
        const bool arc_next = is_arc(new_edge);
        mat_cont_struc on;
        for (int len = 10; !found && len <= 40; len += 30) {
            if (!arc_prolonged(arc_next ? new_edge : last, len, arc_next, &on))
                break;
            TOV_TRY(pair_int_pick(arc_next ? last : &on, arc_next ? &on : new_edge, false, &P, &found));
            if (found) {
                TOV_TRY(arc_next ? set_end(last, P, 0, &res->first) : set_end_on_circle(last, P, 0, &res->first));
                TOV_TRY(arc_next ? set_end_on_circle(new_edge, P, 1, &res->second)
                                 : set_end(new_edge, P, 1, &res->second));
                res->drop_last = 1;
                res->connected = 1;
                return 0;
            }
        }
    }
    if (found && spent_before_arc(last, new_edge, P, true)) {
        res->first = mat_cont_seg_rec(e_ps(last), e_ps(last));
        TOV_TRY(set_end_on_circle(new_edge, e_ps(last), 1, &res->second));
        res->drop_last = 1;
        res->connected = 1;
        return 0;
    }
    if (!found && is_arc(last) && is_arc(new_edge) && !mat_vec_literal_rules_on()) {
        /* The last arc's end was rounded onto a crossing with an offset
         * since passed over (a side's offset spent between the next arc
         * and its offset), where the next arc's offset crosses too: a
         * third of a unit off its circle, their crossing lies 0.4 units
         * past the end and none is found.  Bridged from there back to the
         * next offset's start, the line ran along that circle backwards
         * and out again, a ring crossing itself.  The two offsets cross
         * where the last one, run on a few units, meets the next. */
        mat_cont_struc on;
        if (arc_prolonged(last, 3, false, &on)) {
            TOV_TRY(pair_int_pick(new_edge, &on, true, &P, &found));
            if (found && pt_dist(P, e_pe(last)) > 3)
                found = false;
        }
        if (!found)
            found = circles_touch_at(last, new_edge, distance, &P);
    }
    if (found) {
        TOV_TRY(set_end_on_circle(last, P, 0, &res->first));
        TOV_TRY(set_end_on_circle(new_edge, P, 1, &res->second));
        res->drop_last = 1;
        res->connected = 1;
        return 0;
    }
    const int L = mat_trunc(mat_vec_corner_len);
    mat_cont_struc pl, pn;
    const int st1 = mat__vec_prolong_edge(last, L, 0, &pl);
    const int st2 = mat__vec_prolong_edge(new_edge, L, 1, &pn);
    const bool prolonged = st1 == 0 && st2 == 0;
    if (prolonged && is_seg(last) != is_seg(new_edge)) {
        const mat_cont_struc *sg = is_seg(last) ? last : new_edge;
        const mat_cont_struc *ar = is_seg(last) ? new_edge : last;
        const int ext = mat_trunc(seg_arc_ext(last, new_edge, distance));
        mat_cont_struc ps_;
        if (mat__vec_prolong_edge(sg, ext, sg == new_edge, &ps_) == 0) {
            mat_vec_join_res tmp;
            /* Of two crossings, the one nearer the corner: nearer the
             * arc's start after the segment, farther from the arc's start
             * (as where the edges meet unprolonged) before it; nearer the
             * prolonged segment's start would take the far crossing. */
            if (sg == new_edge && !mat_vec_literal_rules_on())
                TOV_TRY(pair_int_pick(&ps_, ar, true, &P, &found));
            else
                TOV_TRY(pair_int_pick(sg == last ? &ps_ : ar, sg == last ? ar : &ps_, false, &P, &found));
            if (found && (touches_far_end(ar, P, sg == last) || opening_cut(last, new_edge, sg, P, distance) ||
                          (sg == new_edge && prolonged_cuts_arc(ar, sg, P, distance))))
                found = false;
            if (found && sg == last && spent_before_arc(sg, ar, P)) {
                res->first = mat_cont_seg_rec(e_ps(sg), e_ps(sg));
                TOV_TRY(set_end_on_circle(ar, e_ps(sg), 1, &res->second));
                res->drop_last = 1;
                res->connected = 1;
                return 0;
            }
            if (found) {
                if (sg == last) {
                    TOV_TRY(set_end(&ps_, P, 0, &tmp.first));
                    TOV_TRY(set_end_on_circle(ar, P, 1, &tmp.second));
                } else {
                    TOV_TRY(set_end_on_circle(ar, P, 0, &tmp.first));
                    TOV_TRY(set_end(&ps_, P, 1, &tmp.second));
                }
                res->first = tmp.first;
                res->second = tmp.second;
                res->drop_last = 1;
                res->connected = 1;
                return 0;
            }
        }
    }
    if (prolonged) {
        TOV_TRY(scratch_ip(&mat_vec_ip_line));
        TOV_TRY(mat__int_seg2seg(&pl.e.seg, &pn.e.seg, &mat_vec_ip_line, 0));
        /* Ends apart by more than rounding (most corners) make a mitre;
         * seg and curve records keep their ends in the same places. */
        const long long gx = (long long)last->e.seg.pe.x - new_edge->e.seg.ps.x;
        const long long gy = (long long)last->e.seg.pe.y - new_edge->e.seg.ps.y;
        const bool near_ends = gx >= -3 && gx <= 3 && gy >= -3 && gy <= 3;
        if (mat_vec_ip_line.num >= 1 && !(near_ends && mitre_along_tangent(last, new_edge, mat_vec_ip_line.pt[0]))) {
            P = mat_vec_ip_line.pt[0];
            if (is_seg(last)) {
                res->first = mat_cont_seg_rec(last->e.seg.ps, P);
                res->drop_last = 1;
            } else {
                res->first = mat_cont_seg_rec(last->e.seg.pe, P);
                /* A leg from an arc's offset: only a corner's own join
                 * (arc_pieces set) notes it, its caller alone taking the
                 * status (see leg_probe). */
                if (arc_pieces.eng)
                    leg_probe = {true, last, last->e.seg.pe, P, arc_pieces.in_edge};
            }
            if (is_seg(new_edge)) {
                res->second = mat_cont_seg_rec(P, new_edge->e.seg.pe);
            } else {
                res->second = mat_cont_seg_rec(P, new_edge->e.seg.ps);
                res->third = *new_edge;
                res->tri_connect = 1;
            }
            res->connected = 1;
            return 0;
        }
    }
    /* A common point: a tangent point, or the midpoint of near ends. */
    found = false;
    if (is_seg(last) != is_seg(new_edge)) {
        bool tangent = false;
        const mat_cont_struc *sg = is_seg(last) ? last : new_edge;
        const mat_cont_struc *ar = is_seg(last) ? new_edge : last;
        if (mat__trans_seg_curve_tangent_point(sg, ar, &P, &tangent) == 0 && tangent)
            found = true;
        else if (prolonged && !mat_vec_literal_rules_on())
            TOV_TRY(tangent_beyond_seg(sg, ar, (char)(sg == last), seg_arc_ext(last, new_edge, distance), &P,
                                       &found));
        if (!found && !mat_vec_literal_rules_on())
            TOV_TRY(seg_end_on_arc(sg, ar, (char)(sg == last), &P, &found));
    } else if (is_arc(last) && is_arc(new_edge)) {
        point q1, q2;
        const point a = e_pe(last), b = e_ps(new_edge);
        if (mat__vec_project_on_curve(&a, &new_edge->e.curve, &q1, NULL) == 0 &&
            mat__vec_project_on_curve(&b, &last->e.curve, &q2, NULL) == 0 && pt_dist(a, q1) < 10 &&
            pt_dist(b, q2) < 10) {
            P = {mat_round(((double)a.x + b.x) / 2), mat_round(((double)a.y + b.y) / 2)};
            found = true;
        }
    }
    if (found) {
        TOV_TRY(set_end(last, P, 0, &res->first));
        TOV_TRY(set_end(new_edge, P, 1, &res->second));
        res->drop_last = 1;
        res->connected = 1;
        return 0;
    }
    int nb = 0;
    TOV_TRY(mat_vec_bridge(last, new_edge, &res->first, &nb));
    if (nb == 0)
        res->first = mat_cont_seg_rec(e_pe(last), e_ps(new_edge));
    res->second = *new_edge;
    res->connected = 1;
    res->bridged = 1;
    return 0;
}

/* ---- loops ---- */

/* Whether a side's piece and an arc's piece, the two records left of a
 * line, lie within a unit of the side's line: the arc a sliver of its
 * circle just past where the side's line touches it.  Such a leftover
 * holds no area, its closing running back along both (a shrink by 16,324
 * past a notch running on tangent into a side: 12 units of the side's
 * offset and 151 of the notch's, of sagitta 0.04); stored as a loop, the
 * clean-up's union refitted the outline's arc through it 7 units off its
 * centre. */
static point arc_mid(const mat_cont_struc *e);
static double off_edge_line(const mat_cont_struc *e, point p);
static bool seg_arc_flat(const mat_cont_struc *sg, const mat_cont_struc *ar)
{
    if (seg_len(sg) < 1 || mat_vec_literal_rules_on())
        return false;
    return off_edge_line(sg, e_ps(ar)) <= 1 && off_edge_line(sg, e_pe(ar)) <= 1 &&
           off_edge_line(sg, arc_mid(ar)) <= 1;
}

static bool loop_is_proper(const sa *loop)
{
    const int tol = mat_vec_tol;
    if (loop->num == 1)
        return is_arc(&loop->s[0]);
    if (loop->num >= 3)
        return true;
    const mat_cont_struc *a = &loop->s[0], *b = &loop->s[1];
    if (is_seg(a) != is_seg(b))
        return !seg_arc_flat(is_seg(a) ? a : b, is_seg(a) ? b : a);
    if (is_seg(a)) {
        const double la = seg_len(a), lb = seg_len(b);
        if (la <= 0 || lb <= 0)
            return false;
        const double cr = (((double)a->e.seg.pe.x - a->e.seg.ps.x) * ((double)b->e.seg.pe.y - b->e.seg.ps.y) -
                           ((double)a->e.seg.pe.y - a->e.seg.ps.y) * ((double)b->e.seg.pe.x - b->e.seg.ps.x)) /
                          (la * lb);
        return fabs(cr) > tol;
    }
    const double ra = pt_dist(a->e.curve.ps, a->e.curve.pc), rb = pt_dist(b->e.curve.ps, b->e.curve.pc);
    const bool same = fabs(ra - rb) <= tol && pt_within(a->e.curve.pc, b->e.curve.pc, 11) &&
                      MAT_CURVE_GET_CW(a->e.curve.flags) != MAT_CURVE_GET_CW(b->e.curve.flags);
    return !same;
}

int mat_vec_loop_to_poly(const sa *loop, mat_cont_struc **poly_p)
{
    *poly_p = NULL;
    mat_cont_struc *poly = NULL;
    TOV_TRY(mat__poly_create(loop->num + 2, &poly));
    int st = 0;
    if (loop->num > 0) {
        /* The append closes each edge on the next one's start: it works on
         * the polygon's own copy of the records, so that the loop keeps
         * its own. */
        memcpy(MAT_POLY_EDGE(poly, 0), loop->s, (size_t)loop->num * sizeof(mat_cont_struc));
        st = mat_poly_append_placed(&poly, 1, 0, loop->num);
    } else {
        /* An empty loop: refused as the allocation or the append refuses it. */
        mat_cont_struc *edges = (mat_cont_struc *)TOV_MALLOC((size_t)loop->num * sizeof(mat_cont_struc));
        if (!TOV_PTR_OK(edges)) {
            mat__poly_free(poly);
            TOV_CHECK(0, "((unsigned int)(p) > 1000)", MAT_VEC_ERR_ARG);
        }
        st = mat__poly_add_edges(&poly, edges, loop->num);
        TOV_FREE(edges);
    }
    if (st == 0)
        st = mat__poly_close(poly);
    if (st != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    *poly_p = poly;
    return 0;
}

/* Whether the loop closes where two arcs' circles all but touch: at its
 * closing point P their radii lie on one line (within 2 degrees), so the
 * loop meets the rest of the line there with no width between them.  A
 * thin piece of a shrink cut off there hangs on the outline by a neck of
 * just twice the distance (a notch's vertex 744.4 units from the circle of
 * an arc across it, shrunk by 372: the arc's offset crossed the vertex's
 * round at 0.9 degrees, a lens 14 units wide beyond); kept, the clean-up
 * united it with the outline at that point, one ring touching itself
 * there.  Thinner than the tolerance, it goes as any thin loop does. */
static bool hangs_by_touch(const sa *loop)
{
    if (loop->num < 2)
        return false;
    const mat_cont_struc *f = &loop->s[0], *l = &loop->s[loop->num - 1];
    if (!is_arc(f) || !is_arc(l))
        return false;
    const point P = e_ps(f);
    const double r1 = pt_dist(P, f->e.curve.pc), r2 = pt_dist(P, l->e.curve.pc);
    if (r1 < 1 || r2 < 1 || pt_dist(f->e.curve.pc, l->e.curve.pc) < 2)
        return false;
    const double cr = (((double)f->e.curve.pc.x - P.x) * ((double)l->e.curve.pc.y - P.y) -
                       ((double)f->e.curve.pc.y - P.y) * ((double)l->e.curve.pc.x - P.x)) /
                      (r1 * r2);
    return fabs(cr) < 0.035;
}

/* ok: the loop belongs to the result by its distance to the input (2: it
 * does as a thin piece of a shrink, see thin_piece below).
 * stored: the loop is stored whatever ok says; then only the check of its
 * closing runs (ok stays 0), since the screening below can change nothing
 * but ok.  The plain reference mode screens it all the same. */
/* How the loop rules read a loop of this offset: written for an island, a
 * hole's rules read the distance's sign and the loop's orientation the
 * other way round (flip); `limit` is the distance from the input below
 * which a loop is too near to keep. */
struct loop_rule {
    bool flip, positive;
    int limit;
};

static loop_rule loop_rule_of(const mat_vec_eng *eng)
{
    loop_rule r;
    r.flip = !eng->is_island;
    r.positive = eng->positive != r.flip;
    r.limit = r.positive ? mat_trunc(0.9 * fabs(eng->distance)) : mat_trunc(0.75 * fabs(eng->distance));
    return r;
}

/* Whether a loop, read as an island or not, stands in the relation to the
 * input (its inclusion inc, as mat_vec_measure gives it) that the rules
 * keep; for a shrink only an island can. */
static bool loop_lies_right(const loop_rule &r, bool loop_island, int inc)
{
    return r.positive ? (loop_island ? inc == 1 : inc == 0) : loop_island && inc == -1;
}

static int loop_keep(const mat_vec_eng *eng, const sa *loop, char stored, char *ok_p)
{
    *ok_p = 0;
    if (loop->num < 2 && !(loop->num == 1 && is_arc(&loop->s[0])))
        return 0;
    if (loop->num < 1)
        return 0;
    const double d = pt_dist(e_ps(&loop->s[0]), e_pe(&loop->s[loop->num - 1])) + 0.5;
    TOV_CHECK(d < 2 || loop->num == 1, "d < 2", MAT_VEC_ERR_ARG);
    if (stored && !mat_vec_plain_search_on())
        return 0;
    if (!loop_is_proper(loop))
        return 0;
    const loop_rule rule = loop_rule_of(eng);
    const bool flip = rule.flip, positive = rule.positive;
    const int limit = rule.limit;
    /* Without a pre-check distance a loop closer than the limit is never
     * kept, whatever its shape: a pair of edges found that close spares
     * building, testing and measuring its polygon. */
    int near = -1;
    if (eng->no_pre) {
        TOV_TRY(mat_vec_measure_near(eng->in_poly, loop->s, loop->num, limit, &near));
        if (near == 1)
            return 0;
    }
    mat_cont_struc *lp = NULL;
    TOV_TRY(mat_vec_loop_to_poly(loop, &lp));
    char thin = 0;
    int st = mat_vec_poly_thin(lp, mat_vec_tol, &thin);
    /* The rules are written for an island.  A hole offset by d is the
     * island of the reversed polygon offset by -d with every loop reversed,
     * so for a hole the distance's sign and the loop's orientation are read
     * the other way round; the inclusions stay as they are. */
    const bool loop_island = (MAT_POLY_GET_ISLAND(lp) != 0) != flip;
    /* A thin island loop of a shrink may be a piece of the shrunk polygon
     * itself: a spike a little wider than twice the distance, whose neck
     * the shrink closes, leaves a lens between its two sides' offsets (46
     * units wide and 480 long at a distance of 150) that no stroke of the
     * tolerance's width tells from a sliver of the line.  Such a loop is
     * kept when it lies inside the input at the full distance, as the
     * shrunk polygon does everywhere; a thin loop any nearer is dropped. */
    const bool thin_piece = thin && st == 0 && !positive && loop_island && !mat_vec_literal_rules_on();
    if (st != 0 || (thin && !thin_piece)) {
        mat__poly_free(lp);
        return TOV_TRACED(st);
    }
    if (!positive && !loop_island) {
        mat__poly_free(lp);
        return 0;
    }
    int dist = 0, inter = 0, inc = 0;
    if (thin_piece) {
        if (hangs_by_touch(loop)) {
            mat__poly_free(lp);
            return 0;
        }
        st = mat_vec_measure(eng->in_poly, lp, DIST_MODE_FULL_BOUND, mat_trunc(2 * fabs(eng->distance)), &dist,
                             &inter, &inc);
        mat__poly_free(lp);
        TOV_TRY(st);
        if (inc == -1 && abs(dist) >= mat_round(fabs(eng->distance)) - 2)
            *ok_p = 2;
        return 0;
    }
    if (near == 0) {
        /* No crossing and no pair closer than the limit: only the
         * inclusion is left to find. */
        dist = limit;
        st = mat_vec_measure_inclusion(eng->in_poly, lp, &inc);
    } else
        st = mat_vec_measure(eng->in_poly, lp, DIST_MODE_FULL_BOUND, mat_trunc(2 * fabs(eng->distance)), &dist,
                             &inter, &inc);
    mat__poly_free(lp);
    TOV_TRY(st);
    if (!loop_lies_right(rule, loop_island, inc))
        return 0;
    if (abs(dist) >= limit || !eng->no_pre)
        *ok_p = 1;
    return 0;
}

static bool boxes_meet(const limits &a, const limits &b, int grow);

/* What the line's crossing search learnt about the pairs that closing the
 * loop it cuts would test again: the loop's records before its closing
 * edge are line records the search paired with that edge (or passed over
 * by the same box test), so their crossings are known. */
struct cut_hint {
    bool known = false;    /* the search ran on the cut records and edge */
    int n_line = 0;        /* the line's records when the search ran */
    bool cross_k = false;  /* the cut record crossed the edge at q_k */
    point q_k = {0, 0};
    bool cross_last = false; /* the line's last record crossed it at
                                q_last, too near the edge's start to count */
    point q_last = {0, 0};
};

/* Whether the edge, crossing record k of recs[0 .. n - 1] (the line, or
 * a loop's records before its closing edge) at q within 3 units of that
 * record's start, only passes through the joint there (*joint): records
 * k - 1 and k are segments that both leave the joint to the same side of
 * the edge's line, which passes within 2 units of it.  The line touches
 * the edge there, within rounding: at most it clips a unit or two off the
 * joint's tip, the crossings with both records lying by the joint, and it
 * does not cross over (see joint_loop_too_near for where that counts). */
static bool passes_joint(const mat_cont_struc *recs, int n, int k, const mat_cont_struc *edge, point q, point *joint)
{
    if (mat_vec_literal_rules_on() || k < 1 || k >= n - 1 || !is_seg(edge))
        return false;
    const mat_cont_struc *r = &recs[k], *before = &recs[k - 1];
    const point j = e_ps(r);
    if (!is_seg(r) || !is_seg(before) || !pt_eq(e_pe(before), j) || pt_dist(q, j) > 3)
        return false;
    const point a = e_ps(edge), b = e_pe(edge), f = e_pe(r), g = e_ps(before);
    const double le = pt_dist(a, b);
    if (!(le >= 1))
        return false;
    const double sj = side_dist(a, b, le, j), sf = side_dist(a, b, le, f), sg = side_dist(a, b, le, g);
    if (!(fabs(sj) < 2) || !((sf > 2 && sg > 2) || (sf < -2 && sg < -2)))
        return false;
    *joint = j;
    return true;
}

/* The last of the records recs[0 .. n-1] that the record last crosses:
 * its index in *cut and the crossing in *P (both left alone where none
 * does).  by_box skips a record whose box keeps 2 units clear of last's,
 * which cannot cross it. */
static int last_cross_with(const mat_cont_struc *recs, int n, const mat_cont_struc *last, bool by_box, int *cut,
                           point *P, bool joints = false)
{
    const limits lb = mat_vec_quick_box(last);
    int cut0 = *cut;
    point P0 = *P;
    for (int i = 0; i < n; i++) {
        if (by_box && !boxes_meet(mat_vec_quick_box(&recs[i]), lb, 2))
            continue;
        point q;
        bool found = false;
        TOV_TRY(first_cross(&recs[i], last, &q, &found));
        point joint;
        if (found && joints && passes_joint(recs, n, i, last, q, &joint)) {
            /* As in the line's search, which cut no loop there: neither
             * record at the joint crosses there. */
            if (*cut == i - 1 && pt_dist(*P, joint) <= 3) {
                *cut = cut0;
                *P = P0;
            }
            continue;
        }
        if (found) {
            cut0 = *cut;
            P0 = *P;
            *cut = i;
            *P = q;
        }
    }
    return 0;
}

/* Closes a cut loop on its last crossing.  With a known hint for a loop
 * made of the cut records and the edge unchanged, the last crossing is
 * read from the hint instead of testing each record again. */
static int rest_on_circle(const mat_cont_struc *e, point P, mat_cont_struc *out, char at_start);

static int close_loop(sa *loop, const cut_hint *hint)
{
    if (loop->num == 1) {
        if (!is_arc(&loop->s[0]) || !pt_eq(e_ps(&loop->s[0]), e_pe(&loop->s[0])))
            loop->num = 0;
        return 0;
    }
    if (loop->num == 0)
        return 0;
    mat_cont_struc *lastr = &loop->s[loop->num - 1];
    int cut = -1;
    point P = e_ps(&loop->s[0]);
    /* As in the line's search, a record whose box keeps 2 units clear of
     * the last record's cannot cross it: only the plain mode tests it. */
    const bool plain = mat_vec_plain_search_on() != 0;
    if (!plain && hint && hint->known) {
        if (hint->cross_last) {
            cut = loop->num - 2;
            P = hint->q_last;
        } else if (hint->cross_k) {
            cut = 0;
            P = hint->q_k;
        }
    } else {
        TOV_TRY(last_cross_with(loop->s, loop->num - 1, lastr, !plain, &cut, &P, true));
    }
    /* The crossing of two segments sits on their true offset lines, as
     * where the line itself is cut. */
    if (cut >= 0 && is_seg(&loop->s[cut]) && is_seg(lastr))
        exact_corner(&loop->s[cut].e.seg, &lastr->e.seg, 8, &P);
    if (cut > 0)
        TOV_TRY(mat_vec_sa_delete(loop, 0, cut - 1));
    TOV_TRY(set_end(&loop->s[0], P, 1, &loop->s[0]));
    /* The last record may be a corner's round that ends on P, the start
     * of the loop's first record (a line closing past a last edge too
     * short to keep, on the round of the corner after it): the trim left
     * it as it was but made a chord of it, 3.4 units inside a round of
     * 114. */
    mat_cont_struc *lr = &loop->s[loop->num - 1];
    if (is_arc(lr))
        TOV_TRY(rest_on_circle(lr, P, lr, 0));
    else
        TOV_TRY(set_end(lr, P, 0, lr));
    return 0;
}

static int store_copy(mat_vec_loops *loops, const sa *loop)
{
    if (loops->num >= loops->n_alloc) {
        const int n = loops->n_alloc < 100 ? loops->n_alloc + 100 : 2 * loops->n_alloc;
        void *p = TOV_REALLOC(loops->loops, (size_t)n * sizeof(sa));
        TOV_CHECK(TOV_PTR_OK(p), "((unsigned int)(p_loops) > 1000)", MAT_VEC_ERR_ARG);
        loops->loops = (sa *)p;
        loops->n_alloc = n;
    }
    /* A copy of the records in use only: the loop may be the line or the
     * scratch loop, whose buffers are sized for the longest line met. */
    sa *dest = &loops->loops[loops->num];
    const int n_alloc = loop->num + 1;
    mat_cont_struc *s = (mat_cont_struc *)TOV_MALLOC((size_t)n_alloc * sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(s), "((unsigned int)(p) > 1000)", MAT_VEC_ERR_ARG);
    memcpy(s, loop->s, (size_t)loop->num * sizeof(mat_cont_struc));
    memset(s + loop->num, 0, sizeof(mat_cont_struc));
    dest->magic = SA_MAGIC;
    dest->num = loop->num;
    dest->n_alloc = n_alloc;
    dest->s = s;
    loops->num++;
    return 0;
}

/* How far p lies off the edge's line or circle. */
static double off_edge_line(const mat_cont_struc *e, point p)
{
    if (is_arc(e))
        return fabs(pt_dist(p, e->e.curve.pc) - pt_dist(e->e.curve.ps, e->e.curve.pc));
    const double len = seg_len(e);
    if (len <= 0)
        return pt_dist(p, e->e.seg.ps);
    return fabs(side_dist(e->e.seg.ps, e->e.seg.pe, len, p));
}

/* A thin piece of a shrink kept as a ring must not cross itself.  Its
 * closing edge may pass through the joint of two records at a flat angle
 * (a lens 3 units wide and 82 long between a side's offset and an arc's,
 * the side's offset before the arc running along the closing edge): the
 * crossing is then found on the record before the joint, a couple of units
 * short of its end, and the loop keeps that stub, which runs back along
 * the closing edge and puts the joint a hundredth of a unit on its far
 * side, where the arc crosses back: the ring is a figure of eight with a
 * lobe too small to see.  A stub too short to be a record of the line,
 * whose joint lies within a unit of the closing edge, is dropped and the
 * loop closed on the joint.  A stub that is a side of its own (a small
 * triangle's third side) stays, as does one whose loss would leave two
 * segments back and forth.  Only thin pieces are tidied so: the loops the
 * common rules keep are stored as they were closed. */
static bool thin_stub_drops(const sa *loop, int stub, int joint_rec, int other)
{
    const mat_cont_struc *st = &loop->s[stub];
    if (!is_seg(st) || mat_vec_edge_size(st) >= 10)
        return false;
    if (loop->num == 3 && !is_arc(&loop->s[joint_rec]) && !is_arc(&loop->s[other]))
        return false;
    const point joint = stub == 0 ? e_pe(st) : e_ps(st);
    return off_edge_line(&loop->s[other], joint) <= 1;
}

static int drop_thin_piece_stubs(sa *loop)
{
    if (loop->num < 3)
        return 0;
    if (thin_stub_drops(loop, 0, 1, loop->num - 1)) {
        TOV_TRY(mat_vec_sa_delete(loop, 0, 0));
        TOV_TRY(set_end(&loop->s[loop->num - 1], e_ps(&loop->s[0]), 0, &loop->s[loop->num - 1]));
    }
    if (loop->num >= 3 && thin_stub_drops(loop, loop->num - 1, loop->num - 2, 0)) {
        loop->num--;
        TOV_TRY(set_end(&loop->s[loop->num - 1], e_ps(&loop->s[0]), 0, &loop->s[loop->num - 1]));
    }
    return 0;
}

/* Any other loop kept may close alike, its closing edge passing a tenth of
 * a unit beyond the joint of two records (a shrink's outline closing by a
 * side's offset past the mitre of two arcs' tangents: the crossing, found
 * on the mitre's leg 0.4 short of its end, rounded to a unit from the
 * joint).  The stub is dropped there too, but only where the ring truly
 * folds, the record past the joint crossing the closing edge (or the
 * record before the joint the first record): a stub that leaves the ring
 * whole is part of the outline as it was closed. */
static int stub_folds(const sa *loop, int joint_rec, int other, bool *folds)
{
    pair_pts r;
    TOV_TRY(edge_pair_int(&loop->s[joint_rec], &loop->s[other], &r));
    *folds = false;
    for (int i = 0; i < r.n; i++)
        *folds = *folds || r.kind[i] == 1;
    return 0;
}

[[gnu::noinline]] static int drop_folding_stubs(sa *loop)
{
    if (loop->num < 3 || mat_vec_literal_rules_on())
        return 0;
    bool folds = false;
    if (thin_stub_drops(loop, 0, 1, loop->num - 1)) {
        TOV_TRY(stub_folds(loop, 1, loop->num - 1, &folds));
        if (folds) {
            TOV_TRY(mat_vec_sa_delete(loop, 0, 0));
            TOV_TRY(set_end(&loop->s[loop->num - 1], e_ps(&loop->s[0]), 0, &loop->s[loop->num - 1]));
        }
    }
    if (loop->num >= 3 && thin_stub_drops(loop, loop->num - 1, loop->num - 2, 0)) {
        TOV_TRY(stub_folds(loop, loop->num - 2, 0, &folds));
        if (folds) {
            loop->num--;
            TOV_TRY(set_end(&loop->s[loop->num - 1], e_ps(&loop->s[0]), 0, &loop->s[loop->num - 1]));
        }
    }
    return 0;
}

static inline bool short_seg_at(const sa *loop, int i)
{
    return is_seg(&loop->s[i]) && mat_vec_edge_size(&loop->s[i]) < 10;
}

static int store_loop(mat_vec_eng *eng, char keep, sa *loop, const cut_hint *hint)
{
    if (loop->num == 0)
        return 0;
    TOV_TRY(close_loop(loop, hint));
    if (loop->num == 0)
        return 0;
    /* A loop kept whatever its screening says may still be no loop at all:
     * closed on a crossing a unit from where its closing edge starts (a
     * bridge tangent to the record before it), it is two pieces a unit
     * long back and forth, which hold no area and made a ring of two
     * points in the result. */
    if (keep && !mat_vec_literal_rules_on() && !loop_is_proper(loop))
        return 0;
    char ok = 0;
    TOV_TRY(loop_keep(eng, loop, keep, &ok));
    if (ok == 2 && !keep)
        TOV_TRY(drop_thin_piece_stubs(loop));
    else if ((ok || keep) && loop->num >= 3 && (short_seg_at(loop, 0) || short_seg_at(loop, loop->num - 1)))
        TOV_TRY(drop_folding_stubs(loop));
    if (ok || keep)
        TOV_TRY(store_copy(eng->loops, loop));
    return 0;
}

/* Growth of the line: by 100 records at first, then by its own size, so
 * that long lines are not copied once per hundred appends. */
static int line_step(const sa *line)
{
    return line->n_alloc < 100 ? 100 : line->n_alloc;
}

/* Whether closing the loop by moving its last record's end to P, over a
 * short piece of the cutting edge, would swing that record's centre off
 * its offset circle (an arc meeting the edge at a flat angle, its end then
 * carried along the edge), or turn a segment off its offset line by more
 * than a unit at its end (a mitre's first leg whose second leg the line's
 * start cuts a few units past the corner: the side turned 6 units into
 * the margin): the piece is kept as a record instead. */
static bool end_move_swings(const sa *loop, const mat_cont_struc *edge, point P)
{
    if (mat_vec_literal_rules_on() || loop->num == 0)
        return false;
    if (is_seg(&loop->s[loop->num - 1])) {
        const mat_cont_struc piece = mat_cont_seg_rec(e_ps(edge), P);
        return mat_vec_merge_swings(&loop->s[loop->num - 1], &piece);
    }
    if (!is_arc(&loop->s[loop->num - 1]))
        return false;
    mat_cont_struc moved;
    if (mat_vec_edge_set_end(&loop->s[loop->num - 1], &P, 0, &moved) != 0)
        return false;
    return mat_vec_centre_swung(&loop->s[loop->num - 1], &moved);
}

/* The piece of the cut record left before the crossing, too short to be a
 * record, would merge into the segment before it, whose end then swings
 * onto the crossing.  Where the edge goes on to cross that segment too (the
 * crossing lay on the second leg of a mitre, a few units past its corner),
 * the swung segment would tilt across the edge's band and the next round
 * would find no crossing.  The piece then stays a record of its own, and
 * the next round cuts the line where the edge crosses the segment.  So it
 * does wherever the merge would turn the segment by more than a unit at
 * its end: across a notch's mouth, the far side's offset cut the near
 * side's 9 units past the mitre's corner, and the merge turned the side
 * before that corner 7 units into its round. */
static int short_piece_stays(const sa *line, const mat_cont_struc *piece, const mat_cont_struc *edge, bool *stays)
{
    *stays = false;
    if (mat_vec_literal_rules_on() || line->num == 0 || !is_seg(piece) || mat_vec_edge_size(piece) >= 10)
        return 0;
    const mat_cont_struc *prev = &line->s[line->num - 1];
    if (!is_seg(prev) || !pt_eq(e_pe(prev), e_ps(piece)) || pt_eq(e_ps(piece), e_pe(piece)))
        return 0;
    point q;
    bool found = false;
    TOV_TRY(first_cross(prev, edge, &q, &found));
    *stays = (found && !pt_eq(q, e_ps(edge))) || mat_vec_merge_swings(prev, piece);
    return 0;
}

static bool seg_passes_within(const mat_cont_struc *s, point p, double tol);

/* Whether the edge's rest, past a short piece kept as a record of its own,
 * runs back through the piece's start, within a unit of it: the offset
 * lines meeting there all but in a point (a mitre's two legs and the next
 * side's offset through their corner).  The rest then passes that corner a
 * fraction of a unit beyond the segment before, so the next round finds no
 * crossing, and the piece and the rest stood as a needle back over itself
 * (8 units out and back), the ring touching the loop cut off at the
 * piece's end. */
[[gnu::noinline]] static bool rest_through_piece_start(const mat_cont_struc *piece, const mat_cont_struc *rest)
{
    return seg_passes_within(rest, e_ps(piece), 1);
}

/* The rest of an arc edge past the crossing P that cuts a loop off: as
 * set_end, but where the trim would make a chord of it (a chord within the
 * tolerance) that passes more than a unit inside its circle, the rest keeps
 * its circle.  A corner's round about its vertex has the distance for its
 * radius, and its chord runs into the margin by the round's height over it
 * (a round of 170 cut 66 units from its end by the arc before the corner:
 * its chord passed 3.3 units nearer the vertex).  Likewise the loop's last
 * record closed on P at its end (at_start 0; see close_loop). */
static int rest_on_circle(const mat_cont_struc *e, point P, mat_cont_struc *out, char at_start)
{
    mat_cont_struc rest;
    TOV_TRY(set_end(e, P, at_start, &rest));
    if (!mat_vec_literal_rules_on() && is_arc(e) && is_seg(&rest)) {
        const mat_curve &c = e->e.curve;
        const double R = pt_dist(c.ps, c.pc), h = pt_dist(P, at_start ? c.pe : c.ps) / 2;
        if (R > mat_vec_tol && h < R && R - sqrt(R * R - h * h) > 1 && fabs(pt_dist(P, c.pc) - R) <= 2)
            TOV_TRY(piece_on_circle(e, P, at_start, &rest));
    }
    *out = rest;
    return 0;
}

static int cut_loop(mat_vec_eng *eng, int k, point P, mat_cont_struc *edge, char last, cut_hint *hint)
{
    sa *line = eng->line;
    sa *loop;
    TOV_TRY(scratch_loop(&loop));
    const mat_cont_struc rec_k = line->s[k];
    const bool more = k < line->num - 1;
    TOV_TRY(mat_vec_sa_cut(line, k, line->num - 1, loop));
    /* A tiny segment that starts the loop has no record before it to
     * carry on, and the cut lost it: the loop then started at the next
     * record's start, and its last record, closing the ring, was bent onto
     * that point (a notch's offset refitted 8.4 units off its circle where
     * the line's first piece was a side's 8.6 units between two notches'
     * offsets).  It stays, holding the point where the loop closes. */
    if (more && !mat_vec_literal_rules_on() && is_seg(&rec_k) && mat_vec_edge_size(&rec_k) < 10 &&
        !pt_eq(e_ps(&rec_k), e_pe(&rec_k))) {
        memmove(loop->s + 1, loop->s, (size_t)loop->num * sizeof(mat_cont_struc));
        loop->s[0] = rec_k;
        loop->num++;
    }
    /* The hint holds only while the loop is the cut records as they were
     * (none merged as tiny) followed by the edge itself. */
    bool as_searched = hint->known && hint->n_line == k + loop->num;
    const bool far = pt_dist_i(e_ps(edge), P) > mat_vec_tol_base / 4;
    const bool swings = !far && end_move_swings(loop, edge, P);
    if (far || swings) {
        const int before = loop->num;
        /* A piece kept because merging it would swing the record before
         * must not merge on the way in either: an append takes a piece
         * under 10 units as the record before's new end (a side's offset
         * crossing a short arc piece's offset 8 units before the line's
         * start had its end carried 8 units along the circle, 6.7 off its
         * offset line).  Kept as its chord, as an append keeps a tiny arc
         * it does not merge. */
        if (swings && mat_vec_edge_size(edge) < 10) {
            if (loop->num >= loop->n_alloc - 1)
                TOV_TRY(mat_vec_sa_realloc(loop, loop->n_alloc + 100));
            mat_cont_struc *kept = &loop->s[loop->num++];
            *kept = mat_cont_seg_rec(e_ps(edge), e_pe(edge));
        } else
            TOV_TRY(mat_vec_sa_append(edge, loop, 100));
        as_searched = as_searched && loop->num == before + 1;
    } else if (loop->num > 0) {
        as_searched = false;
        TOV_TRY(set_end(&loop->s[0], P, 1, &loop->s[0]));
        TOV_TRY(set_end(&loop->s[loop->num - 1], P, 0, &loop->s[loop->num - 1]));
    }
    /* The cut record's part before P stays on the line and keeps its
     * circle as the edge's rest does: a corner's round cut 26 degrees past
     * its start by the next mitre's leg left a chord of 74 units, 4.2
     * nearer the vertex than the distance (a grow of 166 past a bump, a
     * vanished notch and a spike's tip). */
    mat_cont_struc back;
    if (is_arc(&rec_k))
        TOV_TRY(rest_on_circle(&rec_k, P, &back, 0));
    else
        TOV_TRY(set_end(&rec_k, P, 0, &back));
    TOV_TRY(rest_on_circle(edge, P, edge, 1));
    bool stays = false;
    TOV_TRY(short_piece_stays(line, &back, edge, &stays));
    if (stays && rest_through_piece_start(&back, edge)) {
        /* The corner lies where the piece starts, on the line already:
         * the rest starts there and the piece goes. */
        TOV_TRY(set_end(edge, e_ps(&back), 1, edge));
        stays = false;
    } else if (stays) {
        if (line->num >= line->n_alloc - 1)
            TOV_TRY(mat_vec_sa_realloc(line, line->n_alloc + line_step(line)));
        line->s[line->num++] = back;
    } else
        TOV_TRY(mat_vec_sa_append(&back, line, line_step(line)));

    /* The line's records as the merged piece would have left them. */
    const int n_line = line->num - (stays ? 1 : 0);
    char keep = n_line == 0 || (last && n_line <= 1);
    if (eng->positive && n_line == 1) {
        const long long h = mat_vec_edge_size(&line->s[0]);
        if (h < mat_vec_tol_base)
            keep = 1;
        else if (loop->num > 2) {
            dpt na, nb;
            if (mat__vec_norm_to_edge(&loop->s[0], 1, &na) == 0 &&
                mat__vec_norm_to_edge(&loop->s[loop->num - 1], 0, &nb) == 0) {
                const double cr = na.x * nb.y - na.y * nb.x;
                const mat_cont_struc *f = &loop->s[0];
                const point a = is_arc(f) ? f->e.curve.pc : f->e.seg.ps;
                const long long fx = llabs((long long)f->e.seg.pe.x - a.x), fy = llabs((long long)f->e.seg.pe.y - a.y);
                if (fabs(cr) < 0.01)
                    keep = h < (fx > fy ? fx : fy);
                else
                    keep = na.y > 0.99 && mat_vec_tol > cr * (double)h && (double)h < mat_vec_corner_len;
            }
        }
    }
    hint->known = as_searched;
    TOV_TRY(store_loop(eng, keep, loop, hint));
    return 0;
}

/* Whether direction v lies in the counter-clockwise sweep from a to b
 * (ends included; a sweep whose ends point the same way counts as all). */
static bool sweep_holds(long long ax, long long ay, long long bx, long long by, long long vx, long long vy)
{
    const __int128 cab = cross128(ax, ay, bx, by);
    const __int128 cav = cross128(ax, ay, vx, vy), cvb = cross128(vx, vy, bx, by);
    if (cab > 0)
        return cav >= 0 && cvb >= 0;
    if (cab < 0)
        return cav >= 0 || cvb >= 0;
    return true;
}

limits mat_vec_edge_box(const mat_cont_struc *e)
{
    limits b;
    const point a = e_ps(e), c = e_pe(e);
    b.x_min = a.x < c.x ? a.x : c.x;
    b.x_max = a.x > c.x ? a.x : c.x;
    b.y_min = a.y < c.y ? a.y : c.y;
    b.y_max = a.y > c.y ? a.y : c.y;
    if (!is_arc(e))
        return b;
    /* The ends' box a unit wider, and the circle's extreme on each axis
     * direction that the arc sweeps through. */
    const point pc = e->e.curve.pc;
    const long long ra = mat_vec_ceil_len((long long)a.x - pc.x, (long long)a.y - pc.y);
    const long long rc = mat_vec_ceil_len((long long)c.x - pc.x, (long long)c.y - pc.y);
    const long long r = (ra > rc ? ra : rc) + 1;
    b.x_min = mat_clamp((long long)b.x_min - 1);
    b.y_min = mat_clamp((long long)b.y_min - 1);
    b.x_max = mat_clamp((long long)b.x_max + 1);
    b.y_max = mat_clamp((long long)b.y_max + 1);
    long long ax = (long long)a.x - pc.x, ay = (long long)a.y - pc.y;
    long long cx = (long long)c.x - pc.x, cy = (long long)c.y - pc.y;
    if (MAT_CURVE_GET_CW(e->e.curve.flags)) {
        long long t = ax;
        ax = cx;
        cx = t;
        t = ay;
        ay = cy;
        cy = t;
    }
    const bool full = pt_eq(a, c);
    if (full || sweep_holds(ax, ay, cx, cy, 1, 0))
        b.x_max = mat_clamp(pc.x + r);
    if (full || sweep_holds(ax, ay, cx, cy, 0, 1))
        b.y_max = mat_clamp(pc.y + r);
    if (full || sweep_holds(ax, ay, cx, cy, -1, 0))
        b.x_min = mat_clamp(pc.x - r);
    if (full || sweep_holds(ax, ay, cx, cy, 0, -1))
        b.y_min = mat_clamp(pc.y - r);
    return b;
}

static bool boxes_meet(const limits &a, const limits &b, int grow)
{
    return (long long)a.x_min - grow <= b.x_max && (long long)b.x_min - grow <= a.x_max &&
           (long long)a.y_min - grow <= b.y_max && (long long)b.y_min - grow <= a.y_max;
}

/* Test hook: the plain backward scan, one crossing test per record. */
static thread_local int mat_vec_plain_search = 0;

void mat_vec_test_plain_search(int on)
{
    mat_vec_plain_search = on;
    mat_int_test_literal_arcs(on);
}

int mat_vec_plain_search_on(void)
{
    return mat_vec_plain_search;
}

/* The line's records by index in a box tree (mat_vec_boxtree.h), so that
 * the backward search for a crossing tests only the records whose boxes
 * meet the new edge's box, highest index first, instead of walking back
 * over the whole line.  The line changes only at its tail between searches
 * (appends, cuts, a dropped last record); every change lowers `valid`, the
 * count of leading records whose boxes still hold, and the records from
 * there on are set in the tree again. */
struct line_index {
    const sa *line = NULL;
    int valid = 0;
    /* Records below `known` have in `rec` the record as their box was
     * taken: one found unchanged keeps its box. */
    int known = 0;
    std::vector<mat_cont_struc> rec;
    mat_vec_box_tree tree;
    std::vector<int> found; /* records met by the last search */
};

static thread_local line_index mat_vec_line_index;

static void index_touched(line_index &li, const sa *line, int from)
{
    if (li.line != line)
        return;
    if (from < 0)
        from = 0;
    if (from < li.valid)
        li.valid = from;
}

void mat_vec_line_touched(const sa *line, int from)
{
    index_touched(mat_vec_line_index, line, from);
}

static void line_index_update(const sa *line)
{
    line_index &li = mat_vec_line_index;
    if (li.line != line) {
        li.line = line;
        li.valid = 0;
    }
    if (li.valid > line->num)
        li.valid = line->num;
    /* A join trims the last record's end in place, and not every such
     * trim reports itself: the last record is always compared again (an
     * unchanged one keeps its box). */
    if (li.valid == line->num && li.valid > 0)
        li.valid--;
    /* The arrays take room for the line's capacity (about one record per
     * input edge), not record by record. */
    const size_t room = std::max((size_t)line->num, (size_t)(line->n_alloc > 0 ? line->n_alloc : 0));
    if (li.valid == 0) {
        mat_vec_box_tree_clear(&li.tree, (int)room);
        li.known = 0;
    }
    if (li.rec.size() < (size_t)line->num)
        li.rec.resize(room);
    for (int i = li.valid; i < line->num; i++) {
        /* The last record mostly comes back unchanged, or with only its end
         * moved by a join. */
        const mat_cont_struc *r = &line->s[i];
        if (i < li.known && memcmp(&li.rec[(size_t)i], r, sizeof *r) == 0)
            continue;
        li.rec[(size_t)i] = *r;
        mat_vec_box_tree_set(&li.tree, i, mat_vec_quick_box(r));
    }
    if (li.known < line->num)
        li.known = line->num;
    li.valid = line->num;
}

/* The arc `edge`, whose box eb the search has just taken, went onto the
 * line's end: when it lies there as it is (not absorbed into the record
 * before), its box is kept for the next search, which then finds the
 * record unchanged instead of taking an arc's box again. */
static void line_index_appended(const sa *line, const mat_cont_struc *edge, const limits &eb)
{
    line_index &li = mat_vec_line_index;
    const int i = line->num - 1;
    if (li.line != line || i > li.known || li.rec.size() <= (size_t)i || memcmp(&line->s[i], edge, sizeof *edge) != 0)
        return;
    li.rec[(size_t)i] = *edge;
    mat_vec_box_tree_set(&li.tree, i, eb);
    if (li.known < i + 1)
        li.known = i + 1;
}

/* Whether the line's start s0 lies too far from the new edge (box eb) for
 * its projection to land on the edge within 2 units of it, in a case where
 * the projection cannot fail either: outside the box grown by 3 units and,
 * for an arc, by the difference of its end radii (the projection uses the
 * start's radius).  The search then passes over the projection; the plain
 * mode always projects. */
static bool start_far_from_edge(point s0, const mat_cont_struc *edge, const limits &eb)
{
    if (mat_vec_plain_search_on())
        return false;
    const point a = e_ps(edge), c = e_pe(edge);
    long long grow = 3;
    if (is_seg(edge)) {
        if (pt_eq(a, c) || llabs((long long)s0.x - a.x) >= (1ll << 30) || llabs((long long)s0.y - a.y) >= (1ll << 30))
            return false;
    } else {
        const point pc = edge->e.curve.pc;
        if (llabs((long long)s0.x - pc.x) <= 1 && llabs((long long)s0.y - pc.y) <= 1)
            return false;
        const double rs = pt_dist(a, pc), re = pt_dist(c, pc), r = fmax(rs, re) + 2;
        if (!(fabs((double)pc.x) + r < 2147483000.0 && fabs((double)pc.y) + r < 2147483000.0))
            return false;
        grow += (long long)ceil(fabs(rs - re));
    }
    const limits p = {s0.x, s0.y, s0.x, s0.y};
    return !boxes_meet(eb, p, (int)grow);
}

/* Whether the last record r and the new edge are segments that follow
 * each other and meet only at that shared end (the pair test's own first
 * step): no crossing to find, and the search passes over the pair test. */
static bool segs_meet_at_shared_end(const mat_cont_struc *r, const mat_cont_struc *edge)
{
    if (mat_vec_plain_search || !is_seg(r) || !is_seg(edge) || !pt_eq(e_pe(r), e_ps(edge)))
        return false;
    /* The pair test's slope rule, in 64 bits when the differences stay
     * below 2^31 (cross·10^6 > dxx for integers is cross > dxx / 10^6). */
    const mat_seg &a = r->e.seg, &b = edge->e.seg;
    const long long dx1 = (long long)a.pe.x - a.ps.x, dy1 = (long long)a.pe.y - a.ps.y;
    const long long dx2 = (long long)b.pe.x - b.ps.x, dy2 = (long long)b.pe.y - b.ps.y;
    const long long lim = 1ll << 31;
    if (llabs(dx1) >= lim || llabs(dy1) >= lim || llabs(dx2) >= lim || llabs(dy2) >= lim)
        return shared_end_only(r, edge);
    if (dx1 == 0 || dy1 == 0 || dx2 == 0 || dy2 == 0)
        return false;
    const long long cross = llabs(dx1 * dy2 - dy1 * dx2), dxx = llabs(dx1 * dx2);
    return cross > dxx / 1000000;
}

/* Whether the last record r and the new edge are a segment and an arc
 * that follow each other on the line (r ends where the edge starts). */
static bool seg_arc_neighbours(const mat_cont_struc *r, const mat_cont_struc *edge)
{
    return !mat_vec_plain_search && is_seg(r) != is_seg(edge) && pt_eq(e_pe(r), e_ps(edge));
}

/* Whether such neighbours can meet only within 7 units of the edge's
 * start, along the segment: every point the exact test can report then
 * lies within 8.5 units of the start, which the search passes over for
 * the last record, so the test is not needed.  Judged from the arc's kept
 * re-centring; an arc not kept yet is re-centred by the test, which then
 * leaves such points out itself.  The plain mode always tests. */
static bool neighbour_meets_near_start(const mat_cont_struc *r, const mat_cont_struc *edge)
{
    if (!seg_arc_neighbours(r, edge))
        return false;
    const mat_cont_struc *sg = is_seg(r) ? r : edge, *ar = is_seg(r) ? edge : r;
    return mat_int_seg2curve_round_near(&sg->e.seg, &ar->e.curve, e_ps(edge), 7.0) != 0;
}

/* Whether the rest of an edge past the crossing where it cut a loop off
 * the line, too short to be a record, stays apart from the record cut
 * there.  It crosses that record's line, so merged it would swing the
 * record's end off its offset line (or its arc off its circle) by as much
 * as it runs across: a 9-unit rest turned a side's offset 4 units into
 * the margin. */
static bool rest_apart(const sa *line, const mat_cont_struc *rest)
{
    if (mat_vec_literal_rules_on() || line->num == 0)
        return false;
    const mat_cont_struc *prev = &line->s[line->num - 1];
    return mat_vec_merge_bends(prev, rest);
}

/* Whether segment `leg`, followed by segment `next` from its end, dips
 * into the circle of the arc `edge` by more than a unit between its two
 * ends, which both lie outside it: the arc then crosses the leg twice,
 * in and out, before it can reach the joint.  A mitre's first leg run on
 * far past its corner does so where the next bump's offset swells past
 * it (a leg of 77,000 units dipped 109 into such an offset over 10,000). */
static bool leg_dips_into_arc(const mat_cont_struc *leg, const mat_cont_struc *next, const mat_cont_struc *edge)
{
    if (!is_seg(leg) || !is_seg(next) || !is_arc(edge))
        return false;
    const point pc = edge->e.curve.pc, a = e_ps(leg), b = e_pe(leg);
    const double r = pt_dist(edge->e.curve.ps, pc);
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y, ll = dx * dx + dy * dy;
    if (!(ll > 0) || pt_dist(a, pc) <= r || pt_dist(b, pc) <= r)
        return false;
    const double t = (((double)pc.x - a.x) * dx + ((double)pc.y - a.y) * dy) / ll;
    if (!(t > 0 && t < 1))
        return false;
    const double fx = a.x + t * dx - pc.x, fy = a.y + t * dy - pc.y;
    return sqrt(fx * fx + fy * fy) < r - 1;
}

/* The edge crosses record k at p within a few units of that record's
 * start, the joint with record k - 1 (a mitre's corner lying just off the
 * edge, a unit outside an arc's offset say).  The backward search finds
 * record k first, but the edge may have crossed record k - 1 farther back
 * along itself and come back across it by the joint: the loop begins at
 * that earlier crossing, the first along the edge.  Cut by the joint, the
 * line kept record k - 1 across the edge's own side (a mitre leg of 2,030
 * units run through a bump's offset, its margin cut by 60).  The same
 * holds farther from the joint where record k - 1 is a segment dipping
 * into the arc's circle between two ends outside it: a joint 75 units
 * outside a bump's offset put the crossing 84 units down the second leg. */
[[gnu::noinline]] static int crossed_before_joint(const sa *line, int k, const mat_cont_struc *edge, point p,
                                                 int *hit, point *q)
{
    if (mat_vec_literal_rules_on() || k < 1 || !pt_eq(e_pe(&line->s[k - 1]), e_ps(&line->s[k])))
        return 0;
    if (pt_dist(p, e_ps(&line->s[k])) > 3 && !leg_dips_into_arc(&line->s[k - 1], &line->s[k], edge))
        return 0;
    const mat_cont_struc *r = &line->s[k - 1];
    const bool touch = !(k - 1 == 0 && pt_eq(e_ps(r), e_pe(edge)));
    bool found = false;
    point x;
    TOV_TRY(first_cross(r, edge, &x, &found, NULL, touch));
    if (!found || pt_dist(x, e_ps(&line->s[k])) <= 10)
        return 0;
    int lx = 0, lp = 0;
    TOV_TRY(mat_vec_len_to_pt(&x, edge, &lx));
    TOV_TRY(mat_vec_len_to_pt(&p, edge, &lp));
    if (lx + 10 < lp) {
        *hit = k - 1;
        *q = x;
    }
    return 0;
}

/* The round about a corner's vertex, then the next offset: the corner
 * taken round in place of its join.  Returns the first failing status. */
static int round_then(mat_vec_eng *eng, const mat_cont_struc *round, const mat_cont_struc *next, char last)
{
    TOV_TRY(mat_vec_append(eng, round, last));
    return mat_vec_append(eng, next, last);
}

/* Whether the rest of an arc's offset, record k of the line, past q,
 * where the first piece of the corner's join (eng->join, a mitre of two
 * sides' offsets) cuts it, passes more than a unit beyond the line of the
 * second piece, on the side the corner does not turn to, alongside that
 * piece.  The cut drops that rest with the loop it closes, and the second
 * piece, appended next, finds nothing left to meet: the bulge of the
 * arc's offset past it is lost.  So where a short side after a bump closes
 * onto it (its offset wholly inside the bump's, the corner between them
 * rounded back) and the next side opens: the mitre's first leg, run on
 * 1,915 units past that offset, cut the bump's offset, whose rest swelled
 * 8 units past the second leg (an island grown by 4,373, material lost 6
 * deep). */
[[gnu::noinline]] static bool tail_bulges_past(const mat_vec_eng *eng, const sa *line, int k, point q, int round)
{
    const mat_cont_struc *r = &line->s[k];
    if (round != 0 || !is_arc(r) || !eng->join || mat_vec_literal_rules_on())
        return false;
    const mat_vec_join_res &j = *eng->join;
    if (!is_seg(&j.first) || !is_seg(&j.second) || j.tri_connect || !j.drop_last)
        return false;
    const point P = e_ps(&j.second), b = e_pe(&j.second);
    const mat_curve &c = r->e.curve;
    /* The circle's farthest point away from the turn lies alongside the
     * second piece where its centre does. */
    const double vx = (double)b.x - P.x, vy = (double)b.y - P.y, cx = (double)c.pc.x - P.x,
                 cy = (double)c.pc.y - P.y, along = cx * vx + cy * vy;
    if (!(along > 0 && along < vx * vx + vy * vy))
        return false;
    const double ux = (double)P.x - e_ps(&j.first).x, uy = (double)P.y - e_ps(&j.first).y;
    const double turn = ux * vy - uy * vx, lv = hypot(vx, vy);
    if (turn == 0)
        return false;
    /* The unit normal of the second piece pointing away from the turn. */
    const double nx = turn > 0 ? vy / lv : -vy / lv, ny = turn > 0 ? -vx / lv : vx / lv;
    if (!(cx * nx + cy * ny + pt_dist(c.ps, c.pc) > 1))
        return false;
    /* That point on the rest from q on. */
    const bool cw = MAT_CURVE_GET_CW(c.flags);
    const double aq = atan2((double)q.y - c.pc.y, (double)q.x - c.pc.x);
    const double rest = mat_poly_turn(aq, atan2((double)c.pe.y - c.pc.y, (double)c.pe.x - c.pc.x), cw);
    return fabs(mat_poly_turn(aq, atan2(ny, nx), cw)) < fabs(rest);
}


/* Whether the first leg `leg` of a mitre of two sides' offsets, the line's
 * last record `side` (dropped from the line) run on to the corner, crossed
 * a record before the one before `side` first at q on its run-on, and
 * that run-on is longer than twice the distance (the corner turns by more
 * than 127 degrees): such a leg may reach back across the line as a
 * mitre's leg after an arc's offset does (see leg_crosses_back).  Cut
 * there (a bump grown by 11,031 whose end meets a side turning back by 177
 * degrees, then a tip turning by 133, the run-on 25,000 long inside the
 * bump's offset crossing the offset of the side before the bump), the loop
 * took off the start of the bump's offset, which passes 313 units outside
 * the mitre's second leg.  Asked only where a crossing is found. */
[[gnu::noinline]] static bool side_leg_back(const mat_vec_eng *eng, const mat_cont_struc *side,
                                            const mat_cont_struc *leg, point q)
{
    auto sq = [](point a, point b) {
        const double dx = (double)a.x - b.x, dy = (double)a.y - b.y;
        return dx * dx + dy * dy;
    };
    const double run2 = sq(e_pe(side), e_pe(leg));
    return run2 > 4 * eng->distance * eng->distance && sq(q, e_pe(leg)) < run2 && pt_eq(e_ps(leg), e_ps(side)) &&
           is_seg(side) && is_seg(leg) && eng->line->num >= 2 && !mat_vec_literal_rules_on();
}

/* Whether p lies on the edge: its foot on the edge within 2 units, and
 * on a segment between its ends.  The append's test of the line's start
 * where it finds no crossing (see closes_on_start). */
static bool lies_on_edge(point p, const mat_cont_struc *edge)
{
    if (is_seg(edge) && !projects_onto(&p, &edge->e.seg))
        return false;
    point foot;
    bool in = false;
    return mat__vec_project_on_edge(&p, edge, &foot, &in) == 0 && in && pt_dist(p, foot) < 2;
}

/* Whether the edge, a segment crossing the line's first record, an arc,
 * at P, closes the line on the line's start instead: P lies within 2 units
 * of that start, which lies on the edge (as the search takes it where it
 * finds no crossing).  That start is where the same two offsets met when
 * the line was seeded; found again on the record cut down since, the
 * crossing lies on a circle fitted anew through the piece's rounded ends,
 * which moves the centre on a short piece of a large circle (by 1.5 units
 * for a piece of 940 on a radius of 1,575, its ends 0.7 apart in radius).
 * The loop's first record then started a unit inside its own circle, and
 * the ring's arc, fitted through that point, lay 2.2 nearer the input than
 * the distance (a hole shrunk by 345 past a side into an arc at a tip of
 * 177 degrees).  The edge must be the segment: an arc closing on the
 * line's start (a segment's) has P on its own circle and the start may lie
 * a unit inside it, and that circle fitted anew through the start lay 2.1
 * nearer the input (an island grown by 2,024 closing on an arc of radius
 * 7,513, the start 0.7 inside it). */
[[gnu::noinline]] static bool closes_on_start(const sa *line, const mat_cont_struc *edge, point P)
{
    const point s0 = e_ps(&line->s[0]);
    if (mat_vec_literal_rules_on() || !is_arc(&line->s[0]) || !is_seg(edge) || pt_eq(P, s0) || pt_dist(P, s0) > 2 ||
        pt_eq(s0, e_ps(edge)))
        return false;
    return lies_on_edge(s0, edge);
}

/* Whether the loop that a cut at a pass through a joint (see
 * passes_joint) would close off, records k .. num - 1 of the line and the
 * edge up to the joint, is dropped only for coming too near the input: it
 * runs as a kept loop runs and lies on the side of the input a kept loop
 * lies on, but it comes nearer the input than loop_keep allows.  Such a
 * loop is a piece of the outline that offsets still to come cut back: a
 * side's offset passed a tenth of a unit inside the corner of a mitre run
 * out 1,203 units from a sharp tip, whose second leg passed 324 units
 * from a corner of the input further on; cut off there and dropped, the
 * loop took the whole body of the outline with it (a hole shrunk by 485).
 * The line then goes on through the joint, and the offsets to come cut
 * the leg back.  A loop that holds, or one dropped for another reason, is
 * cut there as at any crossing: two pieces of the outline that touch at a
 * corner stay two rings. */
[[gnu::noinline]] static int joint_loop_too_near(const mat_vec_eng *eng, int k, const mat_cont_struc *edge,
                                                 point joint, bool *skip)
{
    *skip = false;
    const sa *line = eng->line;
    /* Only without a pre-check distance is a loop of the right relation
     * dropped for its distance (see loop_keep). */
    if (!eng->no_pre || pt_eq(e_ps(edge), joint) || !pt_eq(e_ps(&line->s[k]), joint))
        return 0;
    sa loop;
    TOV_TRY(mat_vec_sa_init(&loop, line->num - k + 2));
    memcpy(loop.s, line->s + k, (size_t)(line->num - k) * sizeof(mat_cont_struc));
    loop.num = line->num - k;
    loop.s[loop.num++] = mat_cont_seg_rec(e_ps(edge), joint);
    mat_cont_struc *lp = NULL;
    int st = loop_is_proper(&loop) ? mat_vec_loop_to_poly(&loop, &lp) : 0;
    char thin = 1;
    if (st == 0 && lp)
        st = mat_vec_poly_thin(lp, mat_vec_tol, &thin);
    if (st == 0 && lp && !thin) {
        /* loop_keep's relation and limit, read as it reads them. */
        const loop_rule rule = loop_rule_of(eng);
        const bool loop_island = (MAT_POLY_GET_ISLAND(lp) != 0) != rule.flip;
        int dist = 0, inter = 0, inc = 0;
        st = mat_vec_measure(eng->in_poly, lp, DIST_MODE_FULL_BOUND, mat_trunc(2 * fabs(eng->distance)), &dist, &inter,
                             &inc);
        *skip = st == 0 && loop_lies_right(rule, loop_island, inc) && abs(dist) < rule.limit;
    }
    if (lp)
        mat__poly_free(lp);
    mat_vec_sa_free(&loop);
    return st == 0 ? 0 : TOV_TRACED(st);
}

/* Whether q lies within 3 units (in x and in y) of the start of record k,
 * one with a record before it and after it: the first, cheap step of
 * passes_joint. */
static inline bool near_record_start(const sa *line, int k, point q)
{
    if (k < 1 || k >= line->num - 1)
        return false;
    const point p = e_ps(&line->s[k]);
    return llabs((long long)q.x - p.x) <= 3 && llabs((long long)q.y - p.y) <= 3;
}

/* The search's test of a crossing q of the edge with record k for a pass
 * through a joint whose loop would be too near (*skip): the record before
 * (*joint_k) then passes over its crossing by the joint (*joint) too. */
[[gnu::noinline]] static int joint_pass_skips(const mat_vec_eng *eng, int k, const mat_cont_struc *edge, point q,
                                              int *joint_k, point *joint, bool *skip)
{
    *skip = false;
    if (k == *joint_k && pt_dist(q, *joint) <= 3) {
        *skip = true;
        return 0;
    }
    point j;
    if (!passes_joint(eng->line->s, eng->line->num, k, edge, q, &j))
        return 0;
    TOV_TRY(joint_loop_too_near(eng, k, edge, j, skip));
    if (*skip) {
        *joint_k = k - 1;
        *joint = j;
    }
    return 0;
}

int mat_vec_append(mat_vec_eng *eng, const mat_cont_struc *new_edge, char last, int apart)
{
    sa *line = eng->line;
    mat_cont_struc edge = *new_edge;
    /* The record before a joint the edge passes through (see
     * joint_pass_skips) and that joint, within one round's search. */
    int joint_k = -1;
    point joint = {0, 0};
    for (int round = 0; round < 1000; round++) {
        if (line->num == 0) {
            mat_vec_line_touched(line, 0);
            /* A piece kept apart has no record to carry on here either. */
            if ((apart & MAT_VEC_APPEND_APART) && mat_vec_edge_size(&edge) < 10)
                line->s[line->num++] = edge;
            else
                TOV_TRY(mat_vec_sa_append(&edge, line, line_step(line)));
            return 0;
        }
        const limits eb = mat_vec_quick_box(&edge);
        int hit = -1;
        point P = {0, 0};
        const bool plain = mat_vec_plain_search != 0;
        line_index &li = mat_vec_line_index;
        if (!plain) {
            line_index_update(line);
            mat_vec_box_tree_meeting(&li.tree, line->num, eb, 2, &li.found);
        }
        /* Backward from the last record: the first crossing found.  In
         * the fast search every record whose box meets the edge's is
         * tested down to the one crossing, which the hint records for
         * closing the loop. */
        cut_hint hint;
        hint.known = !plain;
        hint.n_line = line->num;
        const int n_test = plain ? line->num : (int)li.found.size();
        for (int t = 0; t < n_test; t++) {
            const int k = plain ? line->num - 1 - t : li.found[(size_t)t];
            const mat_cont_struc *r = &line->s[k];
            if (k == line->num - 1 && (segs_meet_at_shared_end(r, &edge) || neighbour_meets_near_start(r, &edge)))
                continue;
            bool found = false;
            point q;
            const point start = e_ps(&edge);
            const bool neighbours = k == line->num - 1 && seg_arc_neighbours(r, &edge);
            /* A record met only at an end in common: the line touches
             * itself there unless the records follow each other (the
             * last one, or the first one at the line's start, which the
             * closing joins). */
            const bool touch = !mat_vec_literal_rules_on() && k < line->num - 1 &&
                               !(k == 0 && pt_eq(e_ps(r), e_pe(&edge)));
            TOV_TRY(first_cross(r, &edge, &q, &found, neighbours ? &start : NULL, touch));
            /* A pass through a joint (see passes_joint) whose loop would
             * be dropped as too near (see joint_loop_too_near) counts for
             * neither record meeting there. */
            if (found && (joint_k >= 0 || near_record_start(line, k, q))) [[unlikely]] {
                bool skip = false;
                TOV_TRY(joint_pass_skips(eng, k, &edge, q, &joint_k, &joint, &skip));
                found = !skip;
            }
            if (found && k == line->num - 1 && pt_dist(q, e_ps(&edge)) + 0.5 < 10) {
                found = false;
                hint.cross_last = true;
                hint.q_last = q;
            }
            /* The noted leg of a sharp tip's mitre crossing first a record
             * before the arc's offset: reported, the line left as it is
             * (see leg_crosses_back). */
            if (found && leg_probe.armed) {
                leg_probe.armed = false;
                if (round == 0 && k < line->num - 1 && &line->s[line->num - 1] == leg_probe.last &&
                    pt_eq(e_ps(&edge), leg_probe.ps) && pt_eq(e_pe(&edge), leg_probe.pe) &&
                    is_arc(&line->s[line->num - 1]) && pt_eq(e_pe(&line->s[line->num - 1]), leg_probe.ps))
                    return leg_back_status;
            }
            /* The first piece of a corner's join (eng->join) cutting the
             * record before the last (the arc's offset before the join of
             * its corner with the side the piece runs on), whose rest
             * swells past the second piece: reported, the line left as it
             * is (see leg_tail_round). */
            if (found && (apart & MAT_VEC_APPEND_JOIN_FIRST) && k == line->num - 2 &&
                tail_bulges_past(eng, line, k, q, round))
                return leg_tail_status;
            /* Likewise a side's offset run on to a mitre's corner (see
             * side_leg_back). */
            if (found) {
                if (eng->side_leg && round == 0 && k < line->num - 1 &&
                    side_leg_back(eng, &line->s[line->num], &edge, q)) {
                    eng->side_leg_hit = k;
                    return leg_back_status;
                }
                hit = k;
                P = q;
                /* Touched at its end: the loop begins with the next record,
                 * which starts there. */
                if (touch && pt_eq(q, e_pe(r)) && !pt_eq(q, e_ps(r)))
                    hit = k + 1;
                else if (pt_dist(q, e_ps(r)) <= 3 || !is_seg(&edge))
                    TOV_TRY(crossed_before_joint(line, k, &edge, q, &hit, &P));
                hint.cross_k = true;
                hint.q_k = P;
                break;
            }
        }
        if (hit < 0 && !(is_seg(&line->s[0]) && is_seg(&edge)) && !start_far_from_edge(e_ps(&line->s[0]), &edge, eb)) {
            /* The line's start counts when it lies on the edge. */
            const point s0 = e_ps(&line->s[0]);
            if (lies_on_edge(s0, &edge) && !pt_eq(s0, e_ps(&edge))) {
                hit = 0;
                P = s0;
            }
        } else if (hit == 0 && closes_on_start(line, &edge, P)) {
            P = e_ps(&line->s[0]);
            hint.q_k = P;
        }
        if (hit < 0) {
            index_touched(li, line, line->num - 1);
            if (((apart & MAT_VEC_APPEND_APART) || (round > 0 && rest_apart(line, &edge))) &&
                mat_vec_edge_size(&edge) < 10) {
                if (line->num >= line->n_alloc - 1)
                    TOV_TRY(mat_vec_sa_realloc(line, line->n_alloc + line_step(line)));
                line->s[line->num++] = edge;
            } else
                TOV_TRY(mat_vec_sa_push(&edge, line, line_step(line)));
            if (!plain && !is_seg(&edge))
                line_index_appended(line, &edge, eb);
            return 0;
        }
        index_touched(li, line, hit);
        if (is_seg(&line->s[hit]) && is_seg(&edge))
            exact_corner(&line->s[hit].e.seg, &edge.e.seg, 8, &P);
        TOV_TRY(cut_loop(eng, hit, P, &edge, last, &hint));
        joint_k = -1;
    }
    return MAT_VEC_ERR_ARG;
}

/* Whether p, d from the input arc's centre pc and read as outside the band
 * between the arc (radius r0) and its offset (radius r1 about pc1), lies
 * within it about the offset's own centre. */
[[gnu::noinline]] static bool pt_in_offset_band(point p, point pc, point pc1, double r0, double r1, double d)
{
    if (fabs(d - r1) > 2 || pt_eq(pc, pc1) || mat_vec_literal_rules_on())
        return false;
    const double d1 = pt_dist(p, pc1);
    return r0 < r1 ? d > r0 && d1 < r1 : d1 > r1 && d < r0;
}

/* Whether `last` lies between the input arc `edge` and its offset. */
static bool between(const mat_cont_struc *new_edge, const mat_cont_struc *edge, const mat_cont_struc *last)
{
    if (!is_seg(last) || !is_arc(edge) || !is_arc(new_edge))
        return false;
    const point pc = edge->e.curve.pc, pc1 = new_edge->e.curve.pc;
    const double r0 = pt_dist(edge->e.curve.ps, pc), r1 = pt_dist(new_edge->e.curve.ps, pc1);
    const double lo = fmin(r0, r1), hi = fmax(r0, r1);
    /* The offset's rounded centre may lie a unit off the input's: a piece
     * within a unit or two inside the offset circle (a side's offset spent
     * past its crossing with the side before's, all but where both cross
     * that circle) read as outside it about the input's centre, was kept,
     * and the join prolonged it 336 units to the circle's far crossing,
     * cutting the arc's offset to its chord there (4.6 into the margin). */
    const point ends[2] = {last->e.seg.ps, last->e.seg.pe};
    for (const point &p : ends) {
        const double d = pt_dist(p, pc);
        if (!(d > lo && d < hi) && !(pt_in_offset_band(p, pc, pc1, r0, r1, d)))
            return false;
        mat_curve c = edge->e.curve;
        int in = 0;
        if (mat__query_pt_in_curve(&p, &c, &in) != 0 || !in)
            return false;
    }
    return true;
}

static bool in_range(dpt p)
{
    return fabs(p.x) < 2147483647.0 && fabs(p.y) < 2147483647.0;
}

/* Crossing of the lines p + a·u and q + b·v; false when nearly parallel. */
static bool line_cross(dpt p, dpt u, dpt q, dpt v, double *a, double *b)
{
    const double den = u.x * v.y - u.y * v.x;
    if (fabs(den) < 0.01)
        return false;
    const double wx = q.x - p.x, wy = q.y - p.y;
    *a = (wx * v.y - wy * v.x) / den;
    *b = (wx * u.y - wy * u.x) / den;
    return true;
}

static point round_pt(dpt p)
{
    return {mat_round(p.x), mat_round(p.y)};
}

bool mat_vec_is_speck(const mat_cont_struc *e)
{
    return is_seg(e) && llabs((long long)e->e.seg.pe.x - e->e.seg.ps.x) <= 1 &&
           llabs((long long)e->e.seg.pe.y - e->e.seg.ps.y) <= 1;
}

/* The input edge after in_edge that the engine offsets next (the main
 * loop skips specks); null after the last. */
static const mat_cont_struc *next_offset_input(const mat_cont_struc *poly, const mat_cont_struc *in_edge)
{
    const long idx = in_edge - MAT_POLY_EDGE(poly, 0);
    const int m = poly->e.poly.nedge;
    for (int i = (int)idx + 1; idx >= 0 && i < m; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        if (!mat_vec_is_speck(e))
            return e;
    }
    return NULL;
}

/* The input edge before in_edge, passing specks as next_offset_input
 * does, round the polygon's end; null when there is none. */
static const mat_cont_struc *prev_offset_input(const mat_cont_struc *poly, const mat_cont_struc *in_edge)
{
    const long idx = in_edge - MAT_POLY_EDGE(poly, 0);
    const int m = poly->e.poly.nedge;
    if (idx < 0 || idx >= m)
        return NULL;
    for (int k = 1; k < m; k++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, (int)((idx - k + m) % m));
        if (!mat_vec_is_speck(e))
            return e;
    }
    return NULL;
}

static bool vanished_end_tilts(const mat_cont_struc *lr, point p, double d, bool shrink);
static bool vertex_round(point a, point b, point v, double d, mat_cont_struc *out);

/* Where a line from b, outside the circle of radius |d| about v, touches
 * that circle on the way the offset turns round v (clockwise for a
 * positive distance). */
static bool circle_touch(dpt b, point v, double d, point *t)
{
    const double r = fabs(d), bx = b.x - v.x, by = b.y - v.y, D = hypot(bx, by);
    if (D < r)
        return false;
    const double phi = atan2(by, bx) + (d > 0 ? -acos(r / D) : acos(r / D));
    const dpt T = {v.x + r * cos(phi), v.y + r * sin(phi)};
    if (!in_range(T))
        return false;
    *t = round_pt(T);
    return true;
}

/* hypot(x, y) < r, the root taken only where the squares cannot settle
 * it: hypot is within an ulp of the true length, the squares within a few
 * of theirs, so a squared length off r * r by more than 1e-9 of it gives
 * hypot's answer.  The guards of the joins ask this at every corner. */
static bool shorter_than(double x, double y, double r)
{
    if (!(r > 0))
        return false;
    const double q = x * x + y * y, rr = r * r;
    if (rr > 1e-100 && q > rr * (1 + 1e-9))
        return false;
    if (rr > 1e-100 && q < rr * (1 - 1e-9))
        return true;
    return hypot(x, y) < r;
}

/* Whether the segment a -> b passes nearer v than r, by more than 2
 * units. */
[[gnu::always_inline]] static inline bool piece_passes_near(dpt a, dpt b, point v, double r)
{
    const double ux = b.x - a.x, uy = b.y - a.y, uu = ux * ux + uy * uy;
    /* No point of the segment is nearer v than its line: a line that keeps
     * r - 2 by a thousandth of a unit (far more than the rounding of
     * either way on coordinates within the int range) settles it.  Most
     * pieces run on an offset line, the distance from the vertex. */
    const double cr = (v.x - a.x) * uy - (v.y - a.y) * ux, far = r - 2 + 1e-3;
    if (far > 0 && cr * cr > far * far * uu)
        return false;
    const double t = uu > 0 ? fmax(0.0, fmin(1.0, ((v.x - a.x) * ux + (v.y - a.y) * uy) / uu)) : 0;
    return shorter_than(a.x + t * ux - v.x, a.y + t * uy - v.y, r - 2);
}

/* Whether an arc passes nearer v than r, by more than 2 units, tried at
 * 15 points along it. */
static bool arc_passes_near(const mat_cont_struc *e, point v, double r)
{
    /* A circle centred a few units off v (a bridge centred where the
     * normals at its rounded ends meet) passes nearer v on one side. */
    const mat_curve &c = e->e.curve;
    /* No point of the whole circle is nearer v than |R - |pc v||: when
     * that keeps the distance (by far more than the samples' rounding,
     * and than the roots' here), no sample can pass nearer.  Most joins'
     * rounds are centred on v and end here. */
    const double rx = (double)c.ps.x - c.pc.x, ry = (double)c.ps.y - c.pc.y;
    const double cx = (double)c.pc.x - v.x, cy = (double)c.pc.y - v.y;
    if (fabs(sqrt(rx * rx + ry * ry) - sqrt(cx * cx + cy * cy)) >= r - 2 + 1e-3)
        return false;
    const double R = pt_dist(c.ps, c.pc);
    double a0 = 0;
    const double sw = arc_sweep(c, &a0);
    for (int i = 1; i < 16; i++) {
        const dpt p = arc_point(c.pc, R, a0, sw, i, 16);
        if (shorter_than(p.x - v.x, p.y - v.y, r - 2))
            return true;
    }
    return false;
}

/* Whether an edge passes nearer v than r, by more than 2 units: a
 * segment at its point nearest v, an arc tried at 15 points along it.
 * Every corner asks it of its join's pieces. */
[[gnu::always_inline]] static inline bool edge_passes_near(const mat_cont_struc *e, point v, double r)
{
    if (is_seg(e))
        return piece_passes_near({(double)e->e.seg.ps.x, (double)e->e.seg.ps.y},
                                 {(double)e->e.seg.pe.x, (double)e->e.seg.pe.y}, v, r);
    return is_arc(e) && arc_passes_near(e, v, r);
}

/* The direction of the side before the arc, where the line's last segment
 * is the few units left of that side's offset (the offset of the edge
 * before the side cuts it back): the rest's rounded ends lie on the side's
 * offset line, but the direction they give is off the side's by as much as
 * a unit and a half over the rest's length (17 degrees for a rest of 2.8
 * units).  Run along that, the mitre before the arc missed the arc's start
 * line, and the arc's offset, a small round at a notch's tip, was taken
 * into the rest as a chord across the round of the corner before the notch
 * (2.7 units into the margin).  False where the last segment is not such a
 * rest, or turns off the side by under two degrees (its own direction then
 * stands). */
[[gnu::noinline]] static bool rest_takes_side_dir(const mat_cont_struc *poly, const mat_cont_struc *in_edge,
                                                 const mat_cont_struc *lr, double d, dpt t0, dpt *t)
{
    if (mat_vec_literal_rules_on() || seg_len(lr) >= 10)
        return false;
    const mat_cont_struc *side = prev_offset_input(poly, in_edge);
    if (!side || !is_seg(side) || !pt_eq(e_pe(side), e_ps(in_edge)))
        return false;
    const point a = e_ps(side), b = e_pe(side);
    const double len = seg_len(side);
    if (!(len > 0) || fabs(side_dist(a, b, len, e_ps(lr)) - d) > 1.5 || fabs(side_dist(a, b, len, e_pe(lr)) - d) > 1.5)
        return false;
    const dpt u = {((double)b.x - a.x) / len, ((double)b.y - a.y) / len};
    if (u.x * t0.x + u.y * t0.y <= 0 || fabs(u.x * t0.y - u.y * t0.x) < 0.035)
        return false;
    *t = u;
    return true;
}

/* The corners at an arc whose offset shrinks to (nearly) a point.  As a
 * tiny edge, the arc's offset would be absorbed into the line's last record
 * and the next offset edge joined to that record, whose prolongation runs
 * into the margin of a corner at either end of the arc when that corner
 * opens (the offsets on its two sides part).  Such a corner is mitred from
 * the arc's own end lines instead: the line through the arc's start (end)
 * moved by the distance along its normal there, in the arc's direction
 * there (Es, ts and Ee, te below).
 *  - Before the arc, when the corner from the last segment to the arc opens:
 *    the last segment ends where its line meets the start line (within L
 *    on both), and the line goes on to the arc's offset: the chord Es -> Ee
 *    while the offset keeps a radius, else the crossing Y of the two end
 *    lines (the offset taken through the centre).  Otherwise the last
 *    segment is bent to Ee (as a tiny edge is absorbed; where that would
 *    turn it towards the input, it keeps its line and a step goes on to
 *    Ee) or, without a radius, cut or prolonged to the end line.
 *  - After the arc, when the corner to the next edge opens: the mitre leg
 *    along the end line up to the crossing with the next offset edge
 *    prolonged back (within L), or clipped at L with a segment to the next
 *    edge prolonged back by L, as a segment corner is clipped; the next
 *    join meets the leg in line.
 * *done is 0 when neither corner applies: the caller then absorbs the
 * arc's offset as usual. */
static int vanished_arc_corner(mat_vec_eng *eng, const mat_cont_struc *in_edge, char last, bool *done)
{
    *done = false;
    sa *line = eng->line;
    const mat_cont_struc *poly = eng->poly;
    const double d = eng->distance;
    if (!is_arc(in_edge) || line->num == 0 || !is_seg(&line->s[line->num - 1]))
        return 0;
    const mat_cont_struc lr = line->s[line->num - 1];
    dpt ns, ne, t0;
    if (mat__vec_norm_to_edge(in_edge, 1, &ns) != 0 || mat__vec_norm_to_edge(in_edge, 0, &ne) != 0 ||
        !edge_dir(&lr, 0, &t0))
        return 0;
    dpt t_side;
    if (rest_takes_side_dir(poly, in_edge, &lr, d, t0, &t_side))
        t0 = t_side;
    const dpt ts = {ns.y, -ns.x}, te = {ne.y, -ne.x};
    const mat_curve &c = in_edge->e.curve;
    const dpt Es = {c.ps.x + d * ns.x, c.ps.y + d * ns.y}, Ee = {c.pe.x + d * ne.x, c.pe.y + d * ne.y};
    const double R = pt_dist(c.pe, c.pc);
    const bool has_radius = (MAT_CURVE_GET_CW(c.flags) ? R + d : R - d) >= 0.5;
    const double L = mat_vec_corner_len;
    const dpt lp = {(double)lr.e.seg.pe.x, (double)lr.e.seg.pe.y};
    const double tol2 = 2.0 * mat_vec_tol;

    /* Before the arc. */
    bool pre = false, rounded_in = false, chord_cut = false;
    mat_cont_struc pre_round;
    dpt P = lp, A = Ee, B = Ee;
    double a = 0, b = 0;
    const bool opens_before = (t0.x * ts.y - t0.y * ts.x) * d < 0;
    const bool crossed = opens_before && line_cross(lp, t0, Es, ts, &a, &b);
    if (crossed && a > -tol2 && a <= L + 2 && b <= 0 && b >= -(L + 2)) {
        pre = true;
        P = {lp.x + a * t0.x, lp.y + a * t0.y};
        A = Es;
        if (!has_radius) {
            double a2 = 0, b2 = 0;
            A = {c.pc.x + 0.0, c.pc.y + 0.0};
            if (line_cross(Es, ts, Ee, te, &a2, &b2)) {
                /* End lines of an arc turning by nearly a half turn meet
                 * far beyond the corner allowance: their crossing would
                 * cut a notch into the offset of the sides around it, which
                 * then meet as any corner does. */
                if (!mat_vec_literal_rules_on() && (fabs(a2) > L || fabs(b2) > L))
                    return 0;
                A = {Es.x + a2 * ts.x, Es.y + a2 * ts.y};
            }
            B = A;
        }
        /* The last record may be the chord standing for an earlier arc's
         * small offset, which ends on the circle about the arc's start
         * but does not touch it there: prolonged, it cuts into the round
         * of that corner, which the line then takes instead. */
        if (!mat_vec_literal_rules_on() &&
            (piece_passes_near(lp, P, c.ps, fabs(d)) || piece_passes_near(P, A, c.ps, fabs(d))) &&
            vertex_round(e_pe(&lr), round_pt(Es), c.ps, d, &pre_round)) {
            P = lp;
            rounded_in = true;
        }
    } else if (!has_radius && opens_before && !mat_vec_literal_rules_on() && (!crossed || a > L + 2 || b < -(L + 2)) &&
               vertex_round(e_pe(&lr), round_pt(Es), c.ps, d, &pre_round)) {
        /* A sharp tip before the arc: the mitre of the last segment with
         * the start line lies beyond the corner allowance.  The end-line
         * cut below is a closing corner's: there it cut the last segment
         * back to where its line meets the arc's end line, behind the tip,
         * and the line went from there straight to the arc's offset,
         * across the tip's round (196 deep for a hole grown by 164 past a
         * tip of 165 degrees before a notch of radius 164).  The tip is
         * rounded about the arc's start instead, and the line goes on from
         * the round to the arc's offset, the crossing of its end lines. */
        double a2 = 0, b2 = 0;
        A = {c.pc.x + 0.0, c.pc.y + 0.0};
        if (line_cross(Es, ts, Ee, te, &a2, &b2)) {
            if (fabs(a2) > L || fabs(b2) > L)
                return 0;
            A = {Es.x + a2 * ts.x, Es.y + a2 * ts.y};
        }
        B = A;
        pre = rounded_in = true;
    } else if (has_radius) {
        if (hypot(Ee.x - lp.x, Ee.y - lp.y) > tol2)
            return 0;
        P = A = B = Ee;
        /* The corner before the arc closes, and the last segment may run on
         * past where it meets the arc's offset (the chord Es -> Ee standing
         * for it): its end then lies over the arc, nearer to it than the
         * distance, and so would a step from there to Ee.  It ends where it
         * crosses the chord, as at any corner that closes, and the chord's
         * rest leads on to Ee. */
        double a3 = 0, b3 = 0;
        const dpt ch = {Ee.x - Es.x, Ee.y - Es.y};
        if (!mat_vec_literal_rules_on() && line_cross(lp, t0, Es, ch, &a3, &b3) && a3 < -1 &&
            a3 > -seg_len(&lr) && b3 > 0 && b3 < 1) {
            P = {lp.x + a3 * t0.x, lp.y + a3 * t0.y};
            chord_cut = true;
        } else if (vanished_end_tilts(&lr, round_pt(Ee), d, eng->is_island != eng->positive))
            P = lp;
    } else {
        if (!line_cross(lp, t0, Ee, te, &a, &b) || a < -(seg_len(&lr) / 2) || a > tol2)
            return 0;
        P = A = B = {lp.x + a * t0.x, lp.y + a * t0.y};
    }

    /* The last edge, whose corners both open and whose offset is shorter
     * than the tolerance (a faded edge): the closing takes them (see
     * faded_arc_corner), the corner after it with the first record.  A
     * longer offset stays the line's to join here. */
    dpt t3;
    if (last && pre && has_radius && !mat_vec_literal_rules_on() && hypot(Es.x - Ee.x, Es.y - Ee.y) < mat_vec_tol &&
        edge_dir(MAT_POLY_EDGE(poly, 0), 1, &t3) && (te.x * t3.y - te.y * t3.x) * d < 0)
        return 0;
    /* After the arc: the next edge the engine offsets. */
    const mat_cont_struc *next_in = last ? NULL : next_offset_input(poly, in_edge);
    bool post = false, clipped = false;
    dpt t2 = {0, 0};
    mat_cont_struc next_off, back, leg;
    point Pn = round_pt(B);
    const bool opens = next_in && edge_dir(next_in, 1, &t2) && (te.x * t2.y - te.y * t2.x) * d < 0 &&
                       mat_vec_offset_edge_tol(d, next_in, &next_off) == 0;
    if (opens && mat_vec_edge_size(&next_off) >= mat_vec_tol &&
        mat__vec_prolong_edge(&next_off, mat_trunc(L + 2), 1, &back) == 0) {
        /* The leg is the arc's offset prolonged by L past its end Ee, as a
         * clipped mitre's leg runs L past its edge's end: its far end then
         * lies within the corner allowance about the arc's end.  Where the
         * corner before the arc closes and the last offset meets the end
         * line past Ee (the arc's offset a point), a leg of L from that
         * meeting ran on beyond the allowance, and the clip from there cut
         * the round about the vertex (85 units on, 24 deep: a shrink of 612
         * past a bump of radius 613 meeting the next bump in a cusp). */
        const double on = (B.x - Ee.x) * te.x + (B.y - Ee.y) * te.y;
        const dpt O = !mat_vec_literal_rules_on() && on > 0 && on < L ? Ee : B;
        const dpt F = {O.x + L * te.x, O.y + L * te.y}, G = {O.x + 10 * L * te.x, O.y + 10 * L * te.y};
        if (in_range(B) && in_range(G)) {
            leg = mat_cont_seg_rec(round_pt(B), round_pt(F));
            TOV_TRY(scratch_ip(&mat_vec_ip_line));
            TOV_TRY(mat__int_seg2seg(&leg.e.seg, &back.e.seg, &mat_vec_ip_line, 0));
            if (mat_vec_ip_line.num >= 1) {
                Pn = mat_vec_ip_line.pt[0];
                post = true;
            } else {
                /* No crossing within L: clipped, when the lines meet
                 * within 10 L. */
                mat_cont_struc far_leg = leg, far_back;
                far_leg.e.seg.pe = round_pt(G);
                if (mat__vec_prolong_edge(&next_off, mat_trunc(10 * L), 1, &far_back) == 0) {
                    TOV_TRY(mat__int_seg2seg(&far_leg.e.seg, &far_back.e.seg, &mat_vec_ip_line, 0));
                    post = clipped = mat_vec_ip_line.num >= 1;
                    /* Lines a degree or so apart, the leg starting a
                     * tenth of a unit beside the next offset's line: the
                     * rounded leg may miss their crossing a few units on,
                     * which the longer legs find.  That crossing is the
                     * corner's own; clipped, the line ran from the leg's
                     * far end back across itself to the next offset. */
                    if (clipped && !mat_vec_literal_rules_on() && pt_dist(mat_vec_ip_line.pt[0], round_pt(B)) <= L) {
                        Pn = mat_vec_ip_line.pt[0];
                        clipped = false;
                    }
                }
            }
        }
    }
    /* An arc turned inside out leaves the crossing of its end lines off
     * the circle about its end.  Where the corner there opens onto a side
     * too short to keep its offset, nothing above meets that side, and the
     * line, joined from the crossing to the offset past the side, cuts
     * inside that circle: the offset goes on from the crossing along a
     * tangent to the circle and round the arc's end onto the side's
     * offset instead. */
    point touch;
    mat_cont_struc end_round;
    const bool round_end = pre && !post && opens && !has_radius && !mat_vec_literal_rules_on() && is_seg(next_in) &&
                           mat_vec_edge_size(&next_off) < mat_vec_tol && in_range(B) &&
                           circle_touch(B, c.pe, d, &touch) &&
                           vertex_round(touch, e_ps(&next_off), c.pe, d, &end_round);
    if (!pre && !post)
        return 0;
    if (!in_range(P) || !in_range(A))
        return 0;
    *done = true;
    const point p_i = round_pt(P), a_i = round_pt(A), b_i = round_pt(B);
    if (!pt_eq(p_i, e_pe(&lr))) {
        mat_cont_struc moved;
        TOV_TRY(set_end(&lr, p_i, 0, &moved));
        line->num--;
        TOV_TRY(mat_vec_append(eng, &moved, last));
    }
    const point path[2] = {a_i, b_i};
    point at = p_i;
    if (rounded_in) {
        TOV_TRY(mat_vec_append(eng, &pre_round, last));
        at = e_pe(&pre_round);
    }
    for (const point &q : path)
        if (!pt_eq(q, at)) {
            const mat_cont_struc piece = mat_cont_seg_rec(at, q);
            /* Without a radius the arc's offset is the crossing of its end
             * lines alone.  A few units from the corner, the piece there is
             * shorter than a record and would merge into the last segment,
             * swinging it off its offset line by as much as the crossing
             * lies off it (and the next corner prolongs it so): the line
             * ends at the corner instead and goes on from there. */
            if (!mat_vec_literal_rules_on() && !has_radius && !rounded_in && !post && !round_end &&
                mat_vec_edge_size(&piece) < 10 && line->num > 0 &&
                mat_vec_merge_swings(&line->s[line->num - 1], &piece))
                continue;
            /* With a radius, the piece from the mitre's corner to the
             * start of the arc's offset is the mitre's second leg, on the
             * arc's start line.  At a corner opening by a few degrees it is
             * shorter than a record: merged into the last segment, it swung
             * that segment's end onto the arc's offset, off the segment's
             * own offset line and towards the input (4 units at the end,
             * the margin about the corner's vertex cut by 2).  It stays a
             * record of its own, as a mitre's second leg onto an arc's
             * offset does in the joins. */
            /* So also the chord's rest past the point where the last
             * segment crosses it (the corner before the arc closing): that
             * rest is the arc's offset, a few units long where the offset
             * keeps a small radius.  Merged, it swung the segment's end
             * onto the chord's end, 7 units off its offset line, and the
             * segment cut into the margin along its last 300 units (a
             * shrink of 101 past a bump of radius 112 at a spike's tip). */
            const bool apart = !mat_vec_literal_rules_on() && has_radius && (pre || chord_cut) && !rounded_in &&
                               pt_eq(at, p_i) && pt_eq(q, a_i) && mat_vec_edge_size(&piece) < 10 && line->num > 0 &&
                               mat_vec_merge_swings(&line->s[line->num - 1], &piece);
            TOV_TRY(mat_vec_append(eng, &piece, last, apart));
            at = q;
        }
    if (round_end) {
        if (!pt_eq(touch, at)) {
            const mat_cont_struc to_t = mat_cont_seg_rec(at, touch);
            TOV_TRY(mat_vec_append(eng, &to_t, last));
        }
        TOV_TRY(mat_vec_append(eng, &end_round, last));
    } else if (clipped) {
        /* The clip ends where the next edge prolonged back by L begins:
         * beyond that (by the two units the crossing above may reach), the
         * join with the next edge, which looks back L + 2, may not find it
         * and mitres the two once more. */
        mat_cont_struc back_l = back;
        if (!mat_vec_literal_rules_on() && mat__vec_prolong_edge(&next_off, mat_trunc(L), 1, &back_l) != 0)
            back_l = back;
        /* An arc's offset takes its direction from its rounded start and
         * centre, a unit off in a radius of a hundred: over the corner
         * length that is tens of units, and the second leg, run by the
         * join along that direction, turned off the tangent into the
         * result.  The input arc's own tangent there is the offset's, and
         * the second leg is run along it here. */
        dpt tn;
        bool leg2 = false;
        if (!mat_vec_literal_rules_on() && is_arc(next_in) && edge_dir(&next_off, 1, &tn) &&
            tn.x * t2.x + tn.y * t2.y > 0.99) {
            const point s = e_ps(&next_off);
            const dpt Q = {s.x - L * t2.x, s.y - L * t2.y};
            if (in_range(Q)) {
                back_l.e.seg.ps = round_pt(Q);
                leg2 = true;
            }
        }
        const mat_cont_struc clip = mat_cont_seg_rec(leg.e.seg.pe, back_l.e.seg.ps);
        TOV_TRY(mat_vec_append(eng, &leg, last));
        TOV_TRY(mat_vec_append(eng, &clip, last));
        if (leg2) {
            const mat_cont_struc second = mat_cont_seg_rec(back_l.e.seg.ps, e_ps(&next_off));
            TOV_TRY(mat_vec_append(eng, &second, last));
        }
    } else if (post && !pt_eq(Pn, at)) {
        const mat_cont_struc to_p = mat_cont_seg_rec(at, Pn);
        TOV_TRY(mat_vec_append(eng, &to_p, last));
    }
    return 0;
}

/* Whether moving the end of the line's last record to p, where the
 * offset of an edge too short to keep ends, would turn the record off its
 * offset by more than a unit: towards the input, the outline there would
 * pass nearer the input than the distance; away from it, where the
 * outline moves into the region it bounds (`shrink`: an island shrunk, a
 * hole made smaller), a long side cuts the result by tens of units (62
 * for a 3,800-unit side turned by a degree and a half).  A segment pivots
 * about its start, by as much as the move times the angle between the two
 * edges at its old end (4 units for a 90-unit move past a turn of 2.6
 * degrees); an arc whose end leaves its circle gets a centre fitted again
 * and bulges by tens of units.  A step from the old end to p keeps the
 * record on its offset. */
static bool vanished_end_tilts(const mat_cont_struc *lr, point p, double d, bool shrink)
{
    if (mat_vec_literal_rules_on())
        return false;
    if (is_arc(lr)) {
        const mat_curve &c = lr->e.curve;
        const double dr = pt_dist(p, c.pc) - pt_dist(c.pe, c.pc);
        /* The right of the travel (the input's side for a positive
         * distance) lies towards the centre of a clockwise arc. */
        const double right = MAT_CURVE_GET_CW(c.flags) ? -dr : dr;
        return (d > 0 ? right : -right) > 1 || (shrink && fabs(right) > 1);
    }
    if (!is_seg(lr))
        return false;
    const point s = lr->e.seg.ps, e = lr->e.seg.pe;
    const double mx = (double)p.x - s.x, my = (double)p.y - s.y, m = hypot(mx, my);
    if (m < 1 || pt_eq(p, e))
        return false;
    /* The old end's distance from the moved segment's line, positive
     * where p lies to the right of the segment. */
    const double dev = (mx * ((double)e.y - s.y) - my * ((double)e.x - s.x)) / m;
    return (d > 0 ? dev : -dev) > 1 || (shrink && fabs(dev) > 1);
}

/* Whether the arc's offset by d turns inside out: its radius R + d
 * (clockwise) or R - d goes below half a unit.  An arc whose radius is the
 * distance is offset to its centre, where the circles about its two ends
 * cross: it is a bite like one turned inside out, whose ends the outline
 * goes round (taken for an arc whose offset is too short to keep, the
 * corner at a tip before it was bevelled, 155 units inside its round). */
static bool inside_out(const mat_cont_struc *e, double d)
{
    if (!is_arc(e))
        return false;
    const double R = pt_dist(e->e.curve.ps, e->e.curve.pc);
    return (MAT_CURVE_GET_CW(e->e.curve.flags) ? R + d : R - d) < (mat_vec_literal_rules_on() ? 0 : 0.5);
}

/* An arc of radius |d| about v from a to b, the short way round. */
static mat_cont_struc vertex_arc(point a, point b, point v)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_CURVE);
    r.e.curve.ps = a;
    r.e.curve.pe = b;
    r.e.curve.pc = v;
    const __int128 c = cross128((long long)a.x - v.x, (long long)a.y - v.y, (long long)b.x - v.x, (long long)b.y - v.y);
    MAT_CURVE_SET_CW(r.e.curve.flags, c < 0);
    return r;
}

/* The corner after an arc that the offset turned inside out (a bite
 * narrower than the distance), when the offsets on its two sides do not
 * meet and would be bridged: every point within the distance of the bite
 * lies within it of one of the bite's two ends, so the outline runs round
 * the first end and then round the second, from where the two circles of
 * radius |d| about them cross on the offset's side.  A bridge between the
 * two offsets, centred on neither end, would pass nearer than the
 * distance.  *done 0 when the circles do not cross. */
static int bite_corner(mat_vec_eng *eng, const mat_cont_struc *new_edge, char last, bool *done)
{
    *done = false;
    sa *line = eng->line;
    const double r = fabs(eng->distance);
    const point v1 = eng->bite_ps, v2 = eng->bite_pe;
    const point a = e_pe(&line->s[line->num - 1]), b = e_ps(new_edge);
    const double dx = (double)v2.x - v1.x, dy = (double)v2.y - v1.y, c = hypot(dx, dy);
    if (c < 1 || c >= 2 * r)
        return 0;
    const double h = sqrt(r * r - c * c / 4);
    const double mx = v1.x + dx / 2, my = v1.y + dy / 2, nx = -dy / c, ny = dx / c;
    /* The crossing on the side of the chord where the two offsets lie. */
    const double side = nx * ((a.x + b.x) / 2.0 - mx) + ny * ((a.y + b.y) / 2.0 - my);
    const double s = side >= 0 ? 1 : -1;
    const dpt X = {mx + s * h * nx, my + s * h * ny};
    if (!in_range(X))
        return 0;
    const point x = round_pt(X);
    mat_cont_struc arc1 = vertex_arc(a, x, v1), arc2 = vertex_arc(x, b, v2);
    TOV_TRY(mat_vec_fix_arc(&arc1));
    TOV_TRY(mat_vec_fix_arc(&arc2));
    *done = true;
    if (!pt_eq(a, x))
        TOV_TRY(mat_vec_append(eng, &arc1, last));
    if (!pt_eq(x, b))
        TOV_TRY(mat_vec_append(eng, &arc2, last));
    TOV_TRY(mat_vec_append(eng, new_edge, last));
    return 0;
}

/* Sweep from a to b about v, turning clockwise (cw) or counter-clockwise,
 * in [0, 2 pi). */
static double sweep_about(point v, point a, point b, bool cw)
{
    const double aa = atan2((double)a.y - v.y, (double)a.x - v.x);
    const double ab = atan2((double)b.y - v.y, (double)b.x - v.x);
    double s = ab - aa;
    if (cw)
        s = -s;
    while (s < 0)
        s += 2 * M_PI;
    while (s >= 2 * M_PI)
        s -= 2 * M_PI;
    return s;
}

/* The outline round v (at |d| from it) from a to b, appended: where it
 * turns as the offset's own corners turn (clockwise for a positive
 * distance) by at most three quarters of a turn, the clipped mitres of the circle about
 * v (segments tangent to it, each turning by at most a quarter turn, so
 * none lies nearer v than |d| - 1 after rounding nor farther than
 * |d|·sqrt(2)); an arc cut by a loop later would become a chord within
 * the tolerance and pass nearer than the distance.  Otherwise the corner
 * turns the other way and the chord a -> b serves (the line crosses
 * itself there and the next cut takes it out).  When apart, each piece
 * shorter than a record stays one of its own. */
static int append_round(mat_vec_eng *eng, point a, point b, point v, char last, bool apart = false)
{
    if (pt_eq(a, b))
        return 0;
    const double d = eng->distance;
    const bool own = d > 0;
    const double sw = sweep_about(v, a, b, own);
    point at = a;
    if (sw <= 1.5 * M_PI && pt_dist(a, b) >= 2) {
        const int n = (int)ceil(sw / (M_PI / 2) - 1e-9) < 1 ? 1 : (int)ceil(sw / (M_PI / 2) - 1e-9);
        const double phi = sw / n, rr = fabs(d) / cos(phi / 2);
        const double a0 = atan2((double)a.y - v.y, (double)a.x - v.x);
        for (int i = 0; i < n; i++) {
            const double t = a0 + (own ? -1 : 1) * (i + 0.5) * phi;
            const dpt T = {v.x + rr * cos(t), v.y + rr * sin(t)};
            if (!in_range(T))
                break;
            const point q = round_pt(T);
            if (pt_eq(q, at))
                continue;
            const mat_cont_struc piece = mat_cont_seg_rec(at, q);
            TOV_TRY(mat_vec_append(eng, &piece, last, apart));
            at = q;
            if (i + 1 < n) {
                const double tm = a0 + (own ? -1 : 1) * (i + 1) * phi;
                const point m = round_pt({v.x + fabs(d) * cos(tm), v.y + fabs(d) * sin(tm)});
                if (!pt_eq(m, at)) {
                    const mat_cont_struc p2 = mat_cont_seg_rec(at, m);
                    TOV_TRY(mat_vec_append(eng, &p2, last, apart));
                    at = m;
                }
            }
        }
    }
    if (!pt_eq(at, b)) {
        const mat_cont_struc piece = mat_cont_seg_rec(at, b);
        TOV_TRY(mat_vec_append(eng, &piece, last, apart));
    }
    return 0;
}

/* The round about v from a to b in a row of bites.  A shrink keeps the
 * material outside the circle, where the clipped mitres of append_round
 * lie: by up to 0.41 |d| past the circle, they cut a V into the result
 * at every end of the row (20,000 units deep where the round is 8,800
 * deep, along a run of stroke ends shrunk by 81,000); its round stays an
 * arc of the circle. */
static int row_round(mat_vec_eng *eng, point a, point b, point v, char last)
{
    mat_cont_struc round;
    if (eng->is_island != eng->positive && !pt_eq(a, b) && vertex_round(a, b, v, eng->distance, &round)) {
        TOV_TRY(mat_vec_append(eng, &round, last));
        return 0;
    }
    return append_round(eng, a, b, v, last);
}

/* Where the circles of radius r about the bite's ends cross on the side of
 * its chord away from the input (away from mid, a point of the arc). */
static bool bite_top(point v1, point v2, point mid, double r, point *x)
{
    const double dx = (double)v2.x - v1.x, dy = (double)v2.y - v1.y, c = hypot(dx, dy);
    if (c < 1 || c >= 2 * r)
        return false;
    const double h = sqrt(r * r - c * c / 4);
    const double mx = v1.x + dx / 2, my = v1.y + dy / 2, nx = -dy / c, ny = dx / c;
    const double side = nx * (mid.x - mx) + ny * (mid.y - my);
    if (fabs(side) < 0.5)
        return false;
    const double s = side > 0 ? -1 : 1;
    const dpt X = {mx + s * h * nx, my + s * h * ny};
    if (!in_range(X))
        return false;
    *x = round_pt(X);
    return true;
}

/* A point of the arc halfway along it. */
static point arc_mid(const mat_cont_struc *e)
{
    const mat_curve &c = e->e.curve;
    const double R = pt_dist(c.ps, c.pc);
    const double mx = ((double)c.ps.x + c.pe.x) / 2 - c.pc.x, my = ((double)c.ps.y + c.pe.y) / 2 - c.pc.y;
    const double m = hypot(mx, my);
    const __int128 cr = cross128((long long)c.ps.x - c.pc.x, (long long)c.ps.y - c.pc.y,
                                 (long long)c.pe.x - c.pc.x, (long long)c.pe.y - c.pc.y);
    /* Less than a half turn when the ends turn the arc's way. */
    const bool minor = MAT_CURVE_GET_CW(c.flags) ? cr < 0 : cr > 0;
    if (m < 1e-9)
        return c.pc;
    const double k = (minor ? R : -R) / m;
    return round_pt({c.pc.x + k * mx, c.pc.y + k * my});
}

/* Whether the end between the row's last bite and next_in, the next
 * one, stands out as a tip: the round about it between where its circle
 * crosses the circles about its neighbours lies outside both.  Where two
 * bites meet without one (pieces of one circle), that round lies inside
 * the neighbours' circles, and the row's outline would run through
 * them. */
static bool bite_tip(const mat_vec_eng *eng, const mat_cont_struc *next_in, double r)
{
    const int n = eng->bite_n;
    point x0, x1;
    if (n < 1 || !bite_top(eng->bite_v[n - 1], eng->bite_v[n], eng->bite_m[n - 1], r, &x0) ||
        !bite_top(e_ps(next_in), e_pe(next_in), arc_mid(next_in), r, &x1))
        return false;
    return pt_dist(x0, e_pe(next_in)) > r + 1 && pt_dist(x1, eng->bite_v[n - 1]) > r + 1;
}

/* Whether next_in, the edge after a row of bites, is an arc whose offset
 * keeps a radius but is too short to keep, starting at the row's last end,
 * with an edge after it.  Its offset starts on the circle about that end;
 * passed over, it left the line to be bridged from before the row to the
 * offset after it, a circle centred on none of the ends that cut their
 * rounds (20 to 350 units deep).  The round about the row's ends runs to
 * its start instead, and it stays a record of the line.  A side too short
 * to keep is such an edge alike: its offset also starts on that circle,
 * and passed over, the line ran straight from the row's first crossing to
 * the offset past it, cutting the rounds about the row's later ends (70
 * units deep past two bites). */
static bool faded_after_row(const mat_vec_eng *eng, const mat_cont_struc *next_in)
{
    return !mat_vec_literal_rules_on() &&
           (is_arc(next_in) ? !inside_out(next_in, eng->distance) : is_seg(next_in)) &&
           pt_eq(e_ps(next_in), eng->bite_v[eng->bite_n]) && next_offset_input(eng->poly, next_in);
}

static point seg_point_at(const mat_seg *s, point v, double r);

/* Where the closing round about v, the last end of a bite that is the
 * line's last edge, meets the line's first record.  A line started past
 * the bite begins with a mitre of its seeding offset across it: the first
 * segment runs on its offset line prolonged back past its corner point
 * (1,300 units where the bite's end lines meet at a shallow angle),
 * tangent to the circle about v there, and rounding only onto its start
 * never happens; joined straight from the crossing of the end lines, the
 * close cut 46 units into the round. */
static point bite_close_start(const sa *line, point v, double r, bool *leg)
{
    *leg = false;
    const mat_cont_struc *f = &line->s[0];
    if (!is_seg(f))
        return e_ps(f);
    const point b = seg_point_at(&f->e.seg, v, r);
    /* Met only at its far end, outside the circle up to there: the first
     * record is a start leg, the next offset (an arc's, starting on the
     * circle about v) prolonged back along its tangent.  The round runs
     * onto that offset's start and the leg goes (*leg); joined straight
     * from where the circles about the bite's ends cross to the leg's
     * start, the close cut 6 units into the round about v. */
    if (!mat_vec_literal_rules_on() && (pt_eq(b, e_ps(f)) || pt_eq(b, e_pe(f))) && line->num > 2 &&
        pt_eq(e_pe(f), e_ps(&line->s[1])) && fabs(pt_dist(e_pe(f), v) - r) <= 2 && pt_dist(e_ps(f), v) > r + 2) {
        *leg = true;
        return e_pe(f);
    }
    /* A point at the record's far end would leave it no length. */
    return pt_eq(b, e_pe(f)) ? e_ps(f) : b;
}

/* Whether the outline is to run round the two ends of an arc the offset
 * turns inside out (a bite narrower than twice the distance), from the
 * line's end to the start of the next edge's offset: every point within
 * the distance of the bite lies within it of one of its ends, so the
 * round offset there is the two circles about them, up to where they
 * cross.  The offsets of the edges on both sides end on those circles;
 * joined to each other across the bite, or by mitres from the bite's end
 * lines, they pass nearer an end than the distance where a corner at it
 * opens.  Taken only when the next edge's offset is an edge of its own
 * or the offset of a faded arc or side (see faded_after_row). */
static bool bite_round_ahead(mat_vec_eng *eng, const mat_cont_struc *in_edge, char last)
{
    const sa *line = eng->line;
    const double d = eng->distance, r = fabs(d);
    if (mat_vec_literal_rules_on() || line->num < 1 || !is_arc(in_edge))
        return false;
    const point v1 = e_ps(in_edge), v2 = e_pe(in_edge), a = e_pe(&line->s[line->num - 1]);
    const point mid = arc_mid(in_edge);
    point x;
    if (fabs(pt_dist(a, v1) - r) > 2 || !bite_top(v1, v2, mid, r, &x))
        return false;
    eng->bite_mid = mid;
    eng->bite_n = 1;
    eng->bite_skip = 0;
    eng->bite_v[0] = v1;
    eng->bite_v[1] = v2;
    eng->bite_m[0] = mid;
    point b;
    if (last) {
        if (line->num < 2)
            return false;
        bool leg = false;
        b = bite_close_start(line, v2, r, &leg);
    } else {
        const mat_cont_struc *next_in = next_offset_input(eng->poly, in_edge);
        mat_cont_struc next_off;
        /* Further bites in a row, each too small to keep its offset and
         * narrower than twice the distance: the outline runs round every
         * end of them, from crossing to crossing.  A shrink does so where
         * each end between two bites stands out as a tip (bumps of an
         * island meeting in a notch); elsewhere it keeps its straight
         * join, within the corner allowance. */
        /* The row may run to the line's last edge: the round then ends
         * where the circle about the row's last end meets the line's first
         * record, and is taken at that edge (see the skip of the row's
         * later bites).  Stopped one bite short of it, the line ended at
         * the crossing of the first bite's end lines, off the circles, and
         * the closing joined it straight to the first record across the
         * rounds of the later ends (1,394 units into a round of 13,351
         * past two bumps narrower than the distance on a hole). */
        const bool to_close = !mat_vec_literal_rules_on() && line->num >= 2;
        bool closes = false;
        while (next_in && mat_vec_offset_edge_tol(d, next_in, &next_off) == 0 &&
               mat_vec_edge_size(&next_off) < mat_vec_tol && inside_out(next_in, d) && eng->bite_n < 8 &&
               pt_eq(e_ps(next_in), eng->bite_v[eng->bite_n]) &&
               (next_offset_input(eng->poly, next_in) || to_close) &&
               bite_top(e_ps(next_in), e_pe(next_in), arc_mid(next_in), r, &x) &&
               (eng->is_island == eng->positive || bite_tip(eng, next_in, r))) {
            eng->bite_m[eng->bite_n] = arc_mid(next_in);
            eng->bite_v[++eng->bite_n] = e_pe(next_in);
            next_in = next_offset_input(eng->poly, next_in);
            closes = !next_in;
        }
        if (closes) {
            bool leg = false;
            b = bite_close_start(line, eng->bite_v[eng->bite_n], r, &leg);
        } else {
            if (!next_in || mat_vec_offset_edge_tol(d, next_in, &next_off) != 0 ||
                (mat_vec_edge_size(&next_off) < mat_vec_tol && !faded_after_row(eng, next_in)))
                return false;
            b = e_ps(&next_off);
        }
    }
    eng->bite_skip = eng->bite_n - 1;
    return fabs(pt_dist(b, eng->bite_v[eng->bite_n]) - r) <= 2;
}

static bool edge_circle_cross(const mat_cont_struc *e, dpt v, double r, bool exit, dpt *P);

/* Whether new_edge, the next offset, starts at b inside the circle about
 * v1, an end of a bite before its last end v2, past x where the circles
 * about the two cross (rounding onto its start about v2 would turn back),
 * the round about v1 running from a to x: then *X is where new_edge
 * leaves that circle and *rest its part from there (1), or there is no
 * such point (-1); 0 where it starts elsewhere. */
static int starts_inside_before(const mat_vec_eng *eng, point a, point x, point v1, point v2, point b,
                                const mat_cont_struc *new_edge, point *X, mat_cont_struc *rest)
{
    const double d = eng->distance;
    if (mat_vec_literal_rules_on() || !new_edge || sweep_about(v2, x, b, d > 0) <= 1.5 * M_PI ||
        sweep_about(v1, a, x, d > 0) > 1.5 * M_PI)
        return 0;
    dpt P;
    if (!edge_circle_cross(new_edge, {(double)v1.x, (double)v1.y}, fabs(d), true, &P)) {
        /* Started where the two circles cross inside the input and never
         * leaving the circle about v1, the offset is spent within that
         * round: the round runs on to its start, and the loop it closes
         * with the offsets after is cut off as any such loop is.  Joined
         * straight to the line, that offset cut a chord off the round. */
        const bool ends_inside = pt_dist(e_pe(new_edge), v1) < fabs(d);
        /* Started on the circle about v2 outside the one about v1 (on
         * the input's side of where they cross, near the bite's own arc)
         * and ending inside the circle about v1, the offset leaves that
         * circle only past its end, along the records after it.  The
         * rounds about both ends run as past any bite (the one about v2
         * turning back: a chord onto the offset's start), and the line,
         * leaving the circle about v1 across the first round, cuts off
         * the loop there.  Joined straight to the line, the offset left a
         * V of that round standing (1,549 units deep past a knob of
         * radius 3,371 offset by 3,445).  Started on the circle about v2
         * inside the one about v1 but off it (between where they cross,
         * short of their crossing inside the input), the offset is spent
         * within the round about v1 alike: the chord onto its start lies
         * within both circles, in the loop the line cuts off.  Only a start
         * on the circle about v1 was taken, and the line was joined
         * straight across the round from the offset before the bite (217
         * units deep where a notch of radius 2,290 is grown by 2,411 and
         * the start lies 91 units inside). */
        if (ends_inside && fabs(pt_dist(b, v1) - fabs(d)) > 4)
            return 0;
        if (!ends_inside)
            return -1;
        *X = b;
        *rest = *new_edge;
        return 1;
    }
    if (!in_range(P) || pt_eq(round_pt(P), e_pe(new_edge)) || set_end(new_edge, round_pt(P), 1, rest) != 0)
        return -1;
    *X = round_pt(P);
    return 1;
}

/* Whether the line's end a lies on the circle about v1, the first end of
 * a bite, past x where the circles about its two ends cross, and its last
 * record enters the circle about v2 (rounding back to x about v1 would
 * turn the other way: its chord retraced that record, which the round
 * about v2 then crossed at x): *X is where it enters, *cut the record up
 * to there. */
static bool ends_inside_after(const mat_vec_eng *eng, point a, point x, point v1, point v2, point *X,
                              mat_cont_struc *cut)
{
    const double d = eng->distance;
    if (mat_vec_literal_rules_on() || pt_eq(a, x) || sweep_about(v1, a, x, d > 0) <= 1.5 * M_PI ||
        pt_dist(a, v2) >= fabs(d))
        return false;
    const mat_cont_struc *lr = &eng->line->s[eng->line->num - 1];
    dpt P;
    if (!edge_circle_cross(lr, {(double)v2.x, (double)v2.y}, fabs(d), false, &P) || !in_range(P) ||
        pt_eq(round_pt(P), e_ps(lr)) || set_end(lr, round_pt(P), 0, cut) != 0)
        return false;
    *X = round_pt(P);
    return true;
}

/* Whether the round about v from a to b turns the offset's way by at
 * most a quarter turn and the step a -> b passes nearer v than the
 * distance (its round then stands out of the step by more than 2
 * units). */
static bool step_cuts_round(point a, point b, point v, double d)
{
    return sweep_about(v, a, b, d > 0) <= M_PI / 2 &&
           piece_passes_near({(double)a.x, (double)a.y}, {(double)b.x, (double)b.y}, v, fabs(d));
}

/* Whether b, where the next offset starts on the circle about v, the
 * last end of a row of bites, lies behind x, where that circle crosses
 * the one about the end before, by no more than rounding moves a point
 * (2 units): the start is that crossing.  Read as a start inside the
 * circle about the end before, it never leaves that circle (it starts on
 * it) and the row was given up: the join then ran a chord from the
 * offset before the row to that start, across the rounds of its ends (78
 * units deep past two notches of radius 151 and 142 grown by 174). */
static bool behind_crossing_by_rounding(const mat_vec_eng *eng, point x, point b, point v)
{
    return !pt_eq(b, x) && pt_dist(b, x) <= 2 && sweep_about(v, x, b, eng->distance > 0) > 1.5 * M_PI;
}

/* The outline round the bite's ends (see bite_round_ahead) from the
 * line's end to b, where new_edge (when given) starts; new_edge is then
 * appended as it is. */
static int bite_round(mat_vec_eng *eng, point b, const mat_cont_struc *new_edge, char last, bool *done)
{
    *done = false;
    const sa *line = eng->line;
    const double d = eng->distance, r = fabs(d);
    const point v1 = eng->bite_ps, v2 = eng->bite_pe;
    const point a = e_pe(&line->s[line->num - 1]);
    point x;
    if (eng->bite_n > 1) {
        const int n = eng->bite_n;
        point xs[8];
        if (fabs(pt_dist(a, eng->bite_v[0]) - r) > 2 || fabs(pt_dist(b, eng->bite_v[n]) - r) > 2)
            return 0;
        for (int i = 0; i < n; i++)
            if (!bite_top(eng->bite_v[i], eng->bite_v[i + 1], eng->bite_m[i], r, &xs[i]))
                return 0;
        /* As past a single bite (below), at the row's last end but one,
         * where the row's ends are rounded by the clipped mitres that
         * keep the distance (a grow; see row_round). */
        point X;
        mat_cont_struc rest;
        int inside = eng->is_island != eng->positive
                         ? 0
                         : starts_inside_before(eng, xs[n - 2], xs[n - 1], eng->bite_v[n - 1],
                                                eng->bite_v[n], b, new_edge, &X, &rest);
        if (inside < 0 && behind_crossing_by_rounding(eng, xs[n - 1], b, eng->bite_v[n])) {
            inside = 1;
            X = b;
            rest = *new_edge;
        }
        if (inside < 0)
            return 0;
        *done = true;
        point at = a;
        for (int i = 0; i < (inside > 0 ? n - 1 : n); i++) {
            TOV_TRY(row_round(eng, at, xs[i], eng->bite_v[i], last));
            at = xs[i];
        }
        if (inside > 0) {
            TOV_TRY(row_round(eng, at, X, eng->bite_v[n - 1], last));
            return mat_vec_append(eng, &rest, last);
        }
        TOV_TRY(row_round(eng, at, b, eng->bite_v[n], last));
        if (new_edge)
            TOV_TRY(mat_vec_append(eng, new_edge, last));
        return 0;
    }
    if (fabs(pt_dist(a, v1) - r) > 2 || fabs(pt_dist(b, v2) - r) > 2 || !bite_top(v1, v2, eng->bite_mid, r, &x))
        return 0;
    /* The next offset may start inside the circle about the first end,
     * past where the circles cross (rounding onto its start about the
     * second end would turn back): the outline runs round the first end
     * to where that offset leaves its circle.  Joined to the line as any
     * corner is, it passes nearer the first end than the distance. */
    point X;
    mat_cont_struc rest;
    const int inside = starts_inside_before(eng, a, x, v1, v2, b, new_edge, &X, &rest);
    if (inside < 0)
        return 0;
    /* That offset may leave the circle about the first end behind the
     * line's end (the round from a to X would turn back): the last record,
     * tangent to the circle at a, then ends inside the next offset's reach,
     * and the next offset comes in across it at X.  The two meet there as
     * at any corner that closes, and the ordinary join takes them.  Rounded
     * back from a to X, the line ran a chord 14 units back along the last
     * record and the ring crossed itself (a shrink of 671 past a bump of
     * radius 443 between a bump of radius 2,668 and a notch of radius
     * 1,621, whose offsets cross just where the notch's leaves that
     * circle). */
    if (inside > 0 && new_edge && sweep_about(v1, a, X, d > 0) > 1.5 * M_PI) {
        bool meets = false;
        point P;
        TOV_TRY(pair_int_pick(new_edge, &line->s[line->num - 1], true, &P, &meets));
        if (meets && pt_dist(P, X) <= 2)
            return 0;
    }
    if (inside > 0) {
        *done = true;
        TOV_TRY(append_round(eng, a, X, v1, last));
        TOV_TRY(mat_vec_append(eng, &rest, last));
        return 0;
    }
    /* Offsets meeting where the circles cross leave nothing to go round:
     * the next edge is joined to the line as any corner is.  Not so where
     * an end lies short of x along its round far enough for the step
     * between them to pass nearer that round's end than the distance: the
     * tolerance reaches half the distance, and the join's step from a line
     * ending 72 units before x to the next offset starting at x cut the
     * round about the bite's first end 3 units deep (a grow of 211, the
     * bite of radius 191 between two bumps). */
    if (pt_dist(a, x) < mat_vec_tol && pt_dist(x, b) < mat_vec_tol &&
        (mat_vec_literal_rules_on() || (!step_cuts_round(a, x, v1, d) && !step_cuts_round(x, b, v2, d))))
        return 0;
    /* The line's end may also lie past x, inside the circle about
     * the second end: the line leaves its last record where that enters
     * the circle and runs round the second end from there. */
    mat_cont_struc cut;
    if (ends_inside_after(eng, a, x, v1, v2, &X, &cut)) {
        /* Where the next offset starts behind X on that circle (the round
         * from X to b would turn back), it comes in across the last record
         * at X itself: the two meet there as at any corner that closes,
         * and the ordinary join takes them.  Rounded back to b, the line
         * retraced 13 units of the next offset and the ring touched itself
         * (a shrink of 464 past a bump of radius 366 whose side before
         * passes 18 units from its second end). */
        bool meets = false;
        point P;
        if (new_edge && sweep_about(v2, X, b, d > 0) > 1.5 * M_PI) {
            TOV_TRY(pair_int_pick(new_edge, &line->s[line->num - 1], true, &P, &meets));
            if (meets && pt_dist(P, X) <= 2)
                return 0;
        }
        *done = true;
        eng->line->num--;
        TOV_TRY(mat_vec_append(eng, &cut, last));
        /* The round's first piece may be shorter than a record: merged
         * into the cut record, it swings that record's end off its line
         * towards b. */
        TOV_TRY(append_round(eng, X, b, v2, last, true));
        if (new_edge)
            TOV_TRY(mat_vec_append(eng, new_edge, last));
        return 0;
    }
    *done = true;
    TOV_TRY(append_round(eng, a, x, v1, last));
    TOV_TRY(append_round(eng, x, b, v2, last));
    if (new_edge)
        TOV_TRY(mat_vec_append(eng, new_edge, last));
    return 0;
}

/* The round about the ends of the bites at the line's end (see
 * bite_round_ahead) onto the line's start, which closes it: the first
 * record starts again where the round meets it (see bite_close_start).
 * *done when taken; the line is left as it was otherwise. */
static int bite_round_closing(mat_vec_eng *eng, char last, bool *done)
{
    *done = false;
    sa *line = eng->line;
    const mat_cont_struc first = line->s[0];
    bool leg = false;
    const point b = bite_close_start(line, eng->bite_v[eng->bite_n], fabs(eng->distance), &leg);
    if (leg) {
        mat_vec_line_touched(line, 0);
        TOV_TRY(mat_vec_sa_delete(line, 0, 0));
    } else if (!pt_eq(b, e_ps(&first))) {
        mat_vec_line_touched(line, 0);
        TOV_TRY(set_end(&first, b, 1, &line->s[0]));
    }
    TOV_TRY(bite_round(eng, b, NULL, last, done));
    if (*done)
        return 0;
    if (leg) {
        /* Left as it was for the joins that follow. */
        TOV_TRY(mat_vec_sa_append(&first, line, 100));
        memmove(line->s + 1, line->s, (size_t)(line->num - 1) * sizeof(mat_cont_struc));
    }
    line->s[0] = first;
    return 0;
}

/* The parameters t[0] <= t[1] (0 at segment e's start, 1 at its end) where
 * the line through e crosses the circle of radius r about v.  False when
 * the line misses or only touches the circle, or e is shorter than a unit. */
bool mat_vec_seg_line_circle(const mat_cont_struc *e, dpt v, double r, double t[2])
{
    const dpt s = {(double)e->e.seg.ps.x, (double)e->e.seg.ps.y};
    const double ux = (double)e->e.seg.pe.x - s.x, uy = (double)e->e.seg.pe.y - s.y;
    const double wx = s.x - v.x, wy = s.y - v.y;
    const double A = ux * ux + uy * uy, B = 2 * (ux * wx + uy * wy), C = wx * wx + wy * wy - r * r;
    const double disc = B * B - 4 * A * C;
    if (A < 1 || disc <= 0)
        return false;
    t[0] = (-B - sqrt(disc)) / (2 * A);
    t[1] = (-B + sqrt(disc)) / (2 * A);
    return true;
}

/* The point at parameter t along the line through segment e. */
static dpt seg_line_point(const mat_cont_struc *e, double t)
{
    const dpt s = {(double)e->e.seg.ps.x, (double)e->e.seg.ps.y};
    const double ux = (double)e->e.seg.pe.x - s.x, uy = (double)e->e.seg.pe.y - s.y;
    return {s.x + t * ux, s.y + t * uy};
}

/* Where the circle of arc a crosses the circle of radius r about v: the
 * two points q and their angles t along a's travel from its start (in
 * [0, 2 pi)), with a's own sweep.  False when the circles do not cross. */
static bool arc_circle_points(const mat_curve &a, dpt v, double r, dpt q[2], double t[2], double *sweep)
{
    const dpt o = {(double)a.pc.x, (double)a.pc.y};
    const double R = pt_dist(a.ps, a.pc), D = hypot(v.x - o.x, v.y - o.y);
    if (D < 1 || D >= R + r || D <= fabs(R - r))
        return false;
    const double m = (R * R - r * r + D * D) / (2 * D), h = sqrt(fmax(0.0, R * R - m * m));
    const double ux = (v.x - o.x) / D, uy = (v.y - o.y) / D;
    const bool cw = MAT_CURVE_GET_CW(a.flags);
    const double a0 = atan2((double)a.ps.y - o.y, (double)a.ps.x - o.x);
    auto along = [&](double x, double y) {
        double at = cw ? a0 - atan2(y - o.y, x - o.x) : atan2(y - o.y, x - o.x) - a0;
        while (at < 0)
            at += 2 * M_PI;
        while (at >= 2 * M_PI)
            at -= 2 * M_PI;
        return at;
    };
    *sweep = pt_eq(a.ps, a.pe) ? 2 * M_PI : along(a.pe.x, a.pe.y);
    int i = 0;
    for (double sg : {-1.0, 1.0}) {
        q[i] = {o.x + m * ux - sg * h * uy, o.y + m * uy + sg * h * ux};
        t[i] = along(q[i].x, q[i].y);
        i++;
    }
    return true;
}

/* Where the circle of an arc lying wholly inside the circle of radius r
 * about v, run back from the arc's start, enters that circle: the
 * crossing of the two circles nearest before the start. */
static bool arc_enters_before_start(const mat_cont_struc *e, dpt v, double r, dpt *P)
{
    dpt q[2];
    double t[2], sweep;
    if (!is_arc(e) || !arc_circle_points(e->e.curve, v, r, q, t, &sweep) || t[0] <= sweep || t[1] <= sweep)
        return false;
    *P = t[0] > t[1] ? q[0] : q[1];
    return true;
}

/* Where an edge crosses the circle of radius r about v, by its travel:
 * the first point where it enters (exit 0) or the last where it leaves
 * (exit 1).  False when there is none. */
static bool edge_circle_cross(const mat_cont_struc *e, dpt v, double r, bool exit, dpt *P)
{
    dpt c[2];
    double at[2];
    int n = 0;
    if (is_seg(e)) {
        double ts[2];
        if (!mat_vec_seg_line_circle(e, v, r, ts))
            return false;
        for (double t : ts) {
            if (t >= 0 && t <= 1) {
                c[n] = seg_line_point(e, t);
                at[n++] = t;
            }
        }
    } else if (is_arc(e)) {
        dpt q[2];
        double t[2], sweep;
        if (!arc_circle_points(e->e.curve, v, r, q, t, &sweep))
            return false;
        for (int i = 0; i < 2; i++) {
            if (t[i] <= sweep) {
                c[n] = q[i];
                at[n++] = t[i];
            }
        }
    }
    int pick = -1;
    for (int i = 0; i < n; i++) {
        dpt t;
        mat_cont_struc piece;
        const point q = round_pt(c[i]);
        /* The direction of travel there: inwards when it points at v. */
        if (is_seg(e))
            t = {(double)e->e.seg.pe.x - e->e.seg.ps.x, (double)e->e.seg.pe.y - e->e.seg.ps.y};
        else if (set_end(e, q, 1, &piece) != 0 || !edge_dir(&piece, 1, &t))
            continue;
        const bool inwards = t.x * (v.x - c[i].x) + t.y * (v.y - c[i].y) > 0;
        if (inwards == exit)
            continue;
        if (pick < 0 || (exit ? at[i] > at[pick] : at[i] < at[pick]))
            pick = i;
    }
    if (pick < 0)
        return false;
    *P = c[pick];
    return true;
}

/* Whether x lies within r of arc a, whose nearest point the integer query
 * gave as `on`: where that is a point inside the arc, measured in doubles
 * from the circle through the arc's ends (its radius the mean of theirs).
 * The query floors the radius and rounds the distance to the centre: a
 * point on the outline of the arc's offset read up to one and a half
 * units beyond it (a faded notch's offset ending 1747.5 from a bump for a
 * grow of 1748, read 1749). */
static bool arc_within(point x, const mat_curve &a, point on, double r)
{
    if (pt_eq(on, a.ps) || pt_eq(on, a.pe))
        return false;
    const double R = (pt_dist(a.ps, a.pc) + pt_dist(a.pe, a.pc)) / 2;
    return fabs(pt_dist(x, a.pc) - R) <= r;
}

/* Whether x lies nearer than the distance (by a unit) to an input edge
 * other than `skip`.  `on_outline`: at the distance at most, from a point
 * of that edge off the ends of `skip` (the round about such an end is
 * what a cut goes round, and an offset of skip leaves it outwards), or at
 * `rounded`, an end of skip whose round the caller takes. */
static bool near_input(const mat_vec_eng *eng, point x, const mat_cont_struc *skip, bool on_outline = false,
                       const point *rounded = nullptr)
{
    const double r = fabs(eng->distance) - (on_outline ? 0 : 1);
    for (int j = 0; j < eng->poly->e.poly.nedge; j++) {
        const mat_cont_struc *in = MAT_POLY_EDGE(eng->poly, j);
        point on;
        int dist = 0;
        if (skip && MAT_REC_TYPE(in) == MAT_REC_TYPE(skip) && !memcmp(&in->e, &skip->e, sizeof in->e))
            continue;
        if (is_seg(in) ? mat__dist_pt2seg(&x, &in->e.seg, &on, &dist) == 0 && dist <= r
                       : is_arc(in) && mat__dist_pt2curve(&x, &in->e.curve, &on, &dist) == 0 &&
                             (dist <= r || (on_outline && dist <= r + 2 && arc_within(x, in->e.curve, on, r)))) {
            if (on_outline && skip && (pt_dist(on, e_ps(skip)) <= 2 || pt_dist(on, e_pe(skip)) <= 2) &&
                !(rounded && pt_dist(on, *rounded) <= 2))
                continue;
            return true;
        }
    }
    return false;
}

/* Whether the points of the edge between p and q (its part that a corner
 * cuts away; the ends lie on the outline) lie inside the offset of the
 * input.  A piece too short to tell is taken. */
static bool piece_covered(const mat_vec_eng *eng, const mat_cont_struc *e, point p, point q)
{
    mat_cont_struc piece;
    if (set_end(e, p, 1, &piece) != 0 || set_end(&piece, q, 0, &piece) != 0)
        return false;
    if (pt_dist(p, q) < 16)
        return true;
    const int k = 8;
    for (int i = 1; i < k; i++) {
        point x;
        if (is_seg(&piece)) {
            x = round_pt({p.x + ((double)q.x - p.x) * i / k, p.y + ((double)q.y - p.y) * i / k});
        } else {
            const mat_curve &a = piece.e.curve;
            double a0 = 0;
            const double R = pt_dist(a.ps, a.pc), sw = arc_sweep(a, &a0);
            x = round_pt(arc_point(a.pc, R, a0, sw, i, k));
        }
        if (!near_input(eng, x, NULL))
            return false;
    }
    return true;
}

/* Whether the arc's own offset (on its circle, whatever record stands for
 * it) lies within the offset of the rest of the input, on its outline at
 * worst; a segment's the same way.  A side whose offset is tangent to it
 * (a notch a little wider than the distance, whose slot closes to a
 * point) leaves it on that outline: a cut across it loses no material.
 * `rounded`: a segment's end whose round the caller takes, which covers
 * what lies within the distance of that end (a short side's offset
 * starting on the round of the corner before it).  Not for an arc: its
 * offset, bulging between the samples, may pass beyond both the round
 * and the next offset where its samples lie on them. */
static bool arc_offset_covered(const mat_vec_eng *eng, const mat_cont_struc *arc, const point *rounded = nullptr)
{
    const bool on_outline = !mat_vec_literal_rules_on();
    if (is_seg(arc)) {
        mat_cont_struc own;
        if (mat_vec_offset_edge_tol(eng->distance, arc, &own) != 0)
            return false;
        const point p = own.e.seg.ps, q = own.e.seg.pe;
        for (int i = 0; i <= 4; i++)
            if (!near_input(eng, round_pt({p.x + ((double)q.x - p.x) * i / 4, p.y + ((double)q.y - p.y) * i / 4}), arc,
                            on_outline, rounded))
                return false;
        return true;
    }
    const mat_curve &a = arc->e.curve;
    const bool cw = MAT_CURVE_GET_CW(a.flags);
    const double R = pt_dist(a.ps, a.pc), r = cw ? R + eng->distance : R - eng->distance;
    double a0 = 0;
    const double sw = arc_sweep(a, &a0);
    for (int i = 0; i <= 4; i++)
        if (!near_input(eng, round_pt(arc_point(a.pc, r, a0, sw, i, 4)), arc, on_outline))
            return false;
    return true;
}

/* The round of radius |d| about v from a to b, turning the way the
 * offset's corners turn (clockwise for a positive distance); false when
 * that takes more than a half turn. */
static bool vertex_round(point a, point b, point v, double d, mat_cont_struc *out)
{
    const double r = fabs(d);
    if (fabs(pt_dist(a, v) - r) > 2 || fabs(pt_dist(b, v) - r) > 2)
        return false;
    const double a0 = atan2((double)a.y - v.y, (double)a.x - v.x), a1 = atan2((double)b.y - v.y, (double)b.x - v.x);
    double sw = d > 0 ? a0 - a1 : a1 - a0;
    while (sw < 0)
        sw += 2 * M_PI;
    while (sw >= 2 * M_PI)
        sw -= 2 * M_PI;
    if (sw > M_PI + 0.35)
        return false;
    if (pt_dist(a, b) < 2) {
        *out = mat_cont_seg_rec(a, b);
        return true;
    }
    memset(out, 0, sizeof *out);
    MAT_REC_SET_TYPE(out, MAT_CONT_TYPE_CURVE);
    out->e.curve.ps = a;
    out->e.curve.pe = b;
    out->e.curve.pc = v;
    MAT_CURVE_SET_CW(out->e.curve.flags, d > 0);
    return mat_vec_round_centre(&out->e.curve) == 0;
}

/* Whether a corner that turns by nearly a half turn opens after all: its
 * direction tests leave it to the sign of a tiny turn, while an arc on
 * either side (two arcs meeting as circles that touch from outside, or
 * a side meeting a bump) can keep the offsets on its two sides apart.
 * Offsets that do not meet part, and the corner is rounded.  `open` is
 * set when e1 (ending in direction t1) and e2 (starting in direction t2)
 * turn by more than 0.9 of a half turn and do not meet. */
static int cusp_opens(const mat_cont_struc *e1, dpt t1, const mat_cont_struc *e2, dpt t2, bool &open)
{
    if (open)
        return 0;
    const double l1 = hypot(t1.x, t1.y), l2 = hypot(t2.x, t2.y);
    if (l1 == 0 || l2 == 0 || (t1.x * t2.x + t1.y * t2.y) / (l1 * l2) > cos(0.9 * M_PI))
        return 0;
    point p;
    bool found = false;
    TOV_TRY(pair_int_pick(e1, e2, false, &p, &found));
    open = !found;
    return 0;
}

/* Whether the offset `own` of an edge too short to keep, which runs on
 * from p where the line's last record lr ends (runs_on_from), is to run on
 * whole from its own start, lr's end moved there: an arc's offset that a
 * trim to p would make its chord (it lies within the tolerance of its
 * centre), and lr keeping its kind once moved.  The chord of a faded
 * notch's offset (radius 90, 110 degrees) stood 38 units beyond the
 * distance where the notch's offset holds it exactly. */
static bool runs_on_whole(const mat_cont_struc *lr, const mat_cont_struc *own, point p)
{
    mat_cont_struc trimmed, moved;
    return is_arc(own) && !pt_eq(p, e_ps(own)) && set_end(own, p, 1, &trimmed) == 0 && !is_arc(&trimmed) &&
           set_end(lr, e_ps(own), 0, &moved) == 0 && is_arc(&moved) == is_arc(lr);
}

/* The line's last record lr enters the round of radius |d| about v (the
 * end of an edge too short to keep, whose corner there opens) at y, past
 * the point where new_edge, the next offset, leaves that round: going
 * round from y to new_edge's start takes nearly a whole turn.  The line
 * then crosses new_edge before either reaches the round, and the faded
 * edge's offset, its round and new_edge's piece before the crossing lie
 * inside the offset of the input (the small offset of a notch arc,
 * starting inside a bump's offset circle beyond a short side): the two
 * meet at that crossing as offsets meet at a corner that closes.  Left
 * unjoined, new_edge was dropped with the faded edges, and the bridge
 * from lr to the offset after it cut the material within the distance of
 * the notch (31 units deep for a grow of 150).  *crossed 0 when the round
 * goes as usual or no such crossing is found; else *a (lr ending at the
 * crossing) and *b (new_edge starting there). */
static int crossed_past_round(const mat_vec_eng *eng, const mat_cont_struc *lr, const mat_cont_struc *new_edge,
                              point v, point y, mat_cont_struc *a, mat_cont_struc *b, bool *crossed)
{
    *crossed = false;
    mat_cont_struc round;
    if (vertex_round(y, e_ps(new_edge), v, eng->distance, &round))
        return 0;
    point x;
    bool found = false;
    TOV_TRY(pair_int_pick(lr, new_edge, false, &x, &found));
    if (!found || pt_eq(x, e_pe(lr)) || pt_eq(x, e_ps(lr)) || pt_eq(x, e_pe(new_edge)) ||
        !piece_covered(eng, new_edge, e_ps(new_edge), x))
        return 0;
    TOV_TRY(set_end(lr, x, 0, a));
    TOV_TRY(set_end(new_edge, x, 1, b));
    /* A piece trimmed to its chord would cut the margin it is kept for. */
    *crossed = is_arc(b) == is_arc(new_edge) && is_arc(a) == is_arc(lr);
    return 0;
}

/* Both corners of a faded notch arc close: the join of the offsets on its
 * two sides (a mitre, their crossing) may pass inside the arc's own offset
 * circle and cut the material within the distance of the arc.  Where the
 * last record enters that offset before the next offset leaves it, the
 * outline runs along the arc's own offset between the two crossings.
 * That offset may be its chord (within the tolerance, see
 * mat_vec_offset_edge_tol): the chord lies beyond the circle, away from
 * the input, and the outline runs along it alike.  Left to the join, the
 * two offsets' crossing lay 10 units inside a notch offset of radius 59
 * (a grow of 686), the material there lost.
 * *done 0 otherwise (the join stays). */
static bool seg_grazes(const mat_cont_struc *s, point p);
static bool runs_on_from(point p, const mat_cont_struc *own);

static int closing_faded_corner(mat_vec_eng *eng, const mat_cont_struc &own, const mat_cont_struc *new_edge,
                                char last, bool *done, bool closing = false)
{
    *done = false;
    sa *line = eng->line;
    const mat_cont_struc lr = line->s[line->num - 1];
    if (!(is_arc(&own) || (is_seg(&own) && !mat_vec_literal_rules_on())) || !is_arc(&eng->faded_arc))
        return 0;
    point y1, y2;
    bool f1 = false, f2 = false;
    TOV_TRY(first_cross(&lr, &own, &y1, &f1));
    /* The line ending where that offset starts (the corner before the arc
     * smooth) meets it there, which the crossing search passes over: within
     * 2 units, or on that offset's circle a few units from its start (see
     * runs_on_from), the two ends rounded apart.  Taken only within 2, a
     * side's offset ending 2.2 units from a bump's (0.7 inside its circle,
     * the corner closing by half a degree) found no meeting; the line's
     * end was then carried straight to the first record's start across
     * the bump's offset, tilting the side's offset 44 units into the
     * margin (a shrink of 179, the bump of radius 277 the line's last
     * edge). */
    const bool at_start = !f1 && !mat_vec_literal_rules_on() && runs_on_from(e_pe(&lr), &own);
    if (at_start) {
        y1 = e_ps(&own);
        f1 = true;
    }
    TOV_TRY(first_cross(new_edge, &own, &y2, &f2));
    /* Closing, the line's first record may start where that offset ends:
     * the start's mitre leg along the arc's tangent, which took the corner
     * after the arc.  The two meet there, which the crossing search passes
     * over; the offset then runs on to that record, which stays.  Bridged
     * from the last record's end instead, the line passed inside the arc's
     * own offset (39 units, a grow of 263 past a notch of radius 356 whose
     * offset of 93 was too short to keep). */
    const bool at_end = closing && !f2 && !mat_vec_literal_rules_on() && line->num > 1 &&
                        pt_dist(e_ps(new_edge), e_pe(&own)) <= 2;
    if (at_end) {
        y2 = e_ps(new_edge);
        f2 = true;
    }
    /* Or the next offset passes through that offset's end, a fraction of a
     * unit aside: the corner after the arc closes by so little that the
     * two meet right at that end, which the crossing search misses.  The
     * outline runs along that offset to its end and on along the next
     * one.  Left to the join, a notch turning 140 degrees whose offset of
     * radius 29 had faded to its chord was taken as a mitre of the
     * offsets on its two sides, a spike 200 units back along the next
     * side's offset that cut the material round the notch 18 units deep
     * (a grow of 142). */
    if (!f2 && !mat_vec_literal_rules_on() && seg_grazes(new_edge, e_pe(&own))) {
        y2 = e_pe(&own);
        f2 = true;
    }
    if (!f1 || !f2 || pt_dist(y1, y2) < 2)
        return 0;
    int l1 = 0, l2 = 0;
    TOV_TRY(mat_vec_len_to_pt(&y1, &own, &l1));
    TOV_TRY(mat_vec_len_to_pt(&y2, &own, &l2));
    if (at_start)
        l1 = 0; /* the start may read as a full turn on */
    if (l1 >= l2)
        return 0;
    mat_cont_struc path[3];
    int n = 0;
    if (!pt_eq(y1, e_ps(&lr)) && set_end(&lr, y1, 0, &path[n++]) != 0)
        return 0;
    mat_cont_struc piece;
    if (set_end(&own, y1, 1, &piece) != 0 || set_end(&piece, y2, 0, &path[n++]) != 0)
        return 0;
    if (!at_end && (pt_eq(y2, e_pe(new_edge)) || set_end(new_edge, y2, 1, &path[n++]) != 0))
        return 0;
    *done = true;
    line->num--;
    for (int i = 0; i < n; i++)
        TOV_TRY(mat_vec_append(eng, &path[i], last));
    return 0;
}

/* Whether segment s passes within tol units of p, p projecting strictly
 * between its ends. */
static bool seg_passes_within(const mat_cont_struc *s, point p, double tol)
{
    if (!is_seg(s))
        return false;
    const mat_seg &g = s->e.seg;
    const double ux = (double)g.pe.x - g.ps.x, uy = (double)g.pe.y - g.ps.y, uu = ux * ux + uy * uy;
    if (uu < 1)
        return false;
    const double px = (double)p.x - g.ps.x, py = (double)p.y - g.ps.y, t = (px * ux + py * uy) / uu;
    const double cr = px * uy - py * ux;
    return t > 0 && t < 1 && cr * cr <= tol * tol * uu;
}

/* Whether segment s passes within 2 units of p at a point short of its
 * end: a side running onto (or leaving) an arc's offset along a tangent
 * (the corner nearly smooth) that it misses by a fraction of a unit, or
 * grazes at a point off the arc. */
static bool seg_grazes(const mat_cont_struc *s, point p)
{
    return seg_passes_within(s, p, 2);
}

/* As seg_grazes for an arc's offset: p within 2 units of its circle,
 * strictly between its ends. */
static bool arc_grazes(const mat_cont_struc *a, point p)
{
    if (!is_arc(a) || pt_eq(p, e_ps(a)) || pt_eq(p, e_pe(a)))
        return false;
    const mat_curve &c = a->e.curve;
    if (fabs(pt_dist(p, c.pc) - pt_dist(c.ps, c.pc)) > 2)
        return false;
    double a0 = 0;
    const double sw = arc_sweep(c, &a0);
    const double at = mat_poly_turn(a0, atan2((double)p.y - c.pc.y, (double)p.x - c.pc.x), MAT_CURVE_GET_CW(c.flags));
    return fabs(at) < fabs(sw);
}

/* Whether the line's last record lr and `own`, the offset of the faded
 * arc after it, pass each other at the closing corner between them: both
 * end on the round about that corner's vertex, they do not cross, and the
 * arc's offset lies wholly within the offset of the rest of the input.
 * Two notch arcs whose offset circles lie apart (a notch's offset inside
 * the material that grows over the other) do so: the step between their
 * ends lies within the distance of the vertex, and with the arc's offset
 * and the round after it, it closes the loop the notches leave, cut off
 * where the round crosses the line.  Left so, the corner gave up and the
 * join stepped from lr's end straight to the next offset, across the round
 * of the tip after the arc (255 units deep at a grow of 284). */
[[gnu::noinline]] static bool offsets_pass_by(const mat_vec_eng *eng, const mat_cont_struc *lr,
                                              const mat_cont_struc *own, const mat_cont_struc *arc)
{
    const double r = fabs(eng->distance);
    const point v1 = e_ps(arc), a = e_pe(lr), b = e_ps(own);
    return fabs(pt_dist(a, v1) - r) <= 2 && fabs(pt_dist(b, v1) - r) <= 2 && pt_dist(a, b) > 2 &&
           arc_offset_covered(eng, arc);
}

/* Whether p, where the line ends, is where `own` (the offset of an edge
 * too short to keep) starts, the corner between them closing by so little
 * that the integer pieces miss their crossing: within 2 units, or on the
 * circle of an arc's offset (within 2 units) less than the joins' snap
 * distance of 10 from its start.  The two offsets end at the distance
 * from their common vertex, |d| times the turn apart: 2.6 units at a turn
 * of one degree and a distance of 153, where their crossing lies 1.3
 * units before both ends. */
static bool runs_on_from(point p, const mat_cont_struc *own)
{
    const double gap = pt_dist(p, e_ps(own));
    if (gap <= 2)
        return true;
    if (!is_arc(own) || gap >= 10)
        return false;
    const mat_curve &c = own->e.curve;
    return fabs(pt_dist(p, c.pc) - pt_dist(c.ps, c.pc)) <= 2;
}

/* Where lr, the line's last record, enters the round of radius |d| about
 * v, when the piece of it past there and the own offset of `faded` (an
 * edge too short to keep that ends at v) lie inside the offset of the
 * input: what going round v from there cuts away.  *y is left as it was
 * otherwise. */
static bool enters_round(const mat_vec_eng *eng, const mat_cont_struc *lr, point v, const mat_cont_struc *faded,
                         point *y)
{
    dpt X;
    if (!edge_circle_cross(lr, {(double)v.x, (double)v.y}, fabs(eng->distance), false, &X) || !in_range(X))
        return false;
    const point x = round_pt(X);
    /* A segment ending inside the round lies in it from x on: the round
     * covers that piece, whose points near x pass the samples' margin by
     * less than a unit (the line then mitred past the round, 3.5 deep). */
    const bool in_round = is_seg(lr) && pt_dist(e_pe(lr), v) <= fabs(eng->distance);
    if (pt_eq(x, e_pe(lr)) || !(in_round || piece_covered(eng, lr, x, e_pe(lr))) || !arc_offset_covered(eng, faded))
        return false;
    *y = x;
    return true;
}

/* Whether p lies where the offset of input edge e ends (within 2 units). */
static bool ends_where_offset_ends(double d, const mat_cont_struc *e, point p)
{
    mat_cont_struc off;
    return (is_seg(e) || !inside_out(e, d)) && mat_vec_offset_edge_tol(d, e, &off) == 0 &&
           pt_dist(e_pe(&off), p) <= 2;
}

/* Whether the segment lr, the line's last record, runs on past q, the end
 * of the offset of side (lr lying along that offset's line, q between its
 * ends and more than two units from its end): *cut is lr ending at q. */
static bool run_on_cut(double d, const mat_cont_struc *side, const mat_cont_struc *lr, mat_cont_struc *cut)
{
    mat_cont_struc off;
    if (mat_vec_offset_edge_tol(d, side, &off) != 0 || !is_seg(&off))
        return false;
    const point q = e_pe(&off);
    const double ax = (double)lr->e.seg.pe.x - lr->e.seg.ps.x, ay = (double)lr->e.seg.pe.y - lr->e.seg.ps.y;
    const double l = hypot(ax, ay), qx = (double)q.x - lr->e.seg.ps.x, qy = (double)q.y - lr->e.seg.ps.y;
    if (l < 1 || fabs(ax * qy - ay * qx) / l > 2)
        return false;
    const double along = along_line(q, lr->e.seg.ps, {ax, ay}) / l;
    if (along <= 0 || along >= l - 2)
        return false;
    return set_end(lr, q, 0, cut) == 0;
}

/* Where the line of segment e, prolonged back past its start, enters the
 * circle of radius r about v (the crossing before the other along e's
 * travel).  False when the line misses the circle. */
static bool line_enters_circle(const mat_cont_struc *e, dpt v, double r, dpt *P)
{
    double ts[2];
    if (!mat_vec_seg_line_circle(e, v, r, ts))
        return false;
    *P = seg_line_point(e, ts[0]);
    return true;
}

/* Where the segment lr, the line's last record, ends short of the circle
 * of radius r about v and its line, run on past that end by less than a
 * record (10 units), enters the circle: *on is lr run on to there, along
 * its own line.  The line may be left at the corner of an arc whose offset
 * is a point (see vanished_arc_corner, which skips the piece on to that
 * point as shorter than a record), that point lying on the round about
 * the arc's end. */
[[gnu::noinline]] static bool runs_into_round(const mat_cont_struc *lr, point v, double r, mat_cont_struc *on)
{
    double t[2];
    if (!is_seg(lr) || !mat_vec_seg_line_circle(lr, {(double)v.x, (double)v.y}, r, t) || t[0] <= 1)
        return false;
    const dpt X = seg_line_point(lr, t[0]);
    return in_range(X) && pt_dist(round_pt(X), e_pe(lr)) < 10 && set_end(lr, round_pt(X), 0, on) == 0;
}

/* Whether p, within the tolerance of the end of the arc `own` (an edge's
 * offset too short to keep), lies on own's circle (within a unit of the
 * mean radius of its ends) and inside its sweep, short of its end. */
[[gnu::noinline]] static bool start_on_arc_before_end(const mat_cont_struc *own, point p)
{
    const mat_curve &c = own->e.curve;
    if (pt_eq(p, c.pe) || pt_dist(p, c.pe) >= mat_vec_tol)
        return false;
    const double R = (pt_dist(c.ps, c.pc) + pt_dist(c.pe, c.pc)) / 2;
    if (fabs(pt_dist(p, c.pc) - R) > 1)
        return false;
    const bool cw = MAT_CURVE_GET_CW(c.flags) != 0;
    const double sw = sweep_about(c.pc, c.ps, c.pe, cw), at = sweep_about(c.pc, c.ps, p, cw);
    return at > 0 && at < sw;
}

/* The corner after an arc whose offset kept a radius but was too short to
 * keep (a notch arc a little wider than the distance), or after a side
 * too short to keep.  The join of the offsets on its two sides (a circle
 * tangent to both, centred on neither end of the arc, a bevel, a mitre of
 * their tangents) passes over the round of an end whose corner opens and
 * cuts the material within the distance of that end.  The outline runs
 * round each end whose corner opens instead:
 *  - both open: round the start, along the arc's own offset, round the end;
 *  - one opens: the offset on the closing side is cut where it enters the
 *    round (leaves it, after the arc), provided what is cut away lies
 *    inside the offset of the input; else it is cut where it meets the
 *    arc's own offset, which runs on to the round.
 * new_edge is the offset of next_in, whose own tangent tells which way the
 * corner after the arc turns: an arc's offset too short to keep is its
 * chord, which turns from that tangent by up to half the arc's sweep (the
 * corner between two notch arcs, opening by 50 degrees, read as closing).
 * *done 0 when none of these applies (the join stays).  `closing`: the
 * faded edge is the last one and new_edge a copy of the line's first
 * record, which takes the place of that record instead of being appended. */
static int faded_arc_corner(mat_vec_eng *eng, const mat_cont_struc *next_in, const mat_cont_struc *new_edge,
                            char last, bool *done, bool closing = false)
{
    *done = false;
    sa *line = eng->line;
    const mat_cont_struc &arc = eng->faded_arc;
    const double d = eng->distance, r = fabs(d);
    if (!(is_arc(&arc) || is_seg(&arc)) || inside_out(&arc, d) || line->num < 1)
        return 0;
    const mat_cont_struc lr = line->s[line->num - 1];
    const mat_cont_struc *after = is_arc(next_in) && !inside_out(next_in, d) ? next_in : new_edge;
    /* Likewise the line's end where it is the chord of the offset of an
     * arc before the faded one. */
    const mat_cont_struc *fa = prev_offset_input(eng->poly, next_in);
    const mat_cont_struc *prev_in = fa && pt_eq(e_ps(fa), e_ps(&arc)) ? prev_offset_input(eng->poly, fa) : NULL;
    const mat_cont_struc *before = prev_in && is_seg(&lr) && is_arc(prev_in) && !inside_out(prev_in, d) &&
                                           pt_eq(e_pe(prev_in), e_ps(&arc))
                                       ? prev_in
                                       : &lr;
    /* Or where the line ends where the offset of the edge before ends,
     * that offset spent behind the record before it (a short side inside
     * a bump's offset): the corner turns as that edge does, not as the
     * record the line ends on. */
    if (before == &lr && prev_in && !mat_vec_literal_rules_on() && pt_eq(e_pe(prev_in), e_ps(&arc)) &&
        ends_where_offset_ends(d, prev_in, e_pe(&lr)))
        before = prev_in;
    dpt ns, ne, t0, t2;
    if (mat__vec_norm_to_edge(&arc, 1, &ns) != 0 || mat__vec_norm_to_edge(&arc, 0, &ne) != 0 ||
        !edge_dir(before, 0, &t0) || !edge_dir(after, 1, &t2))
        return 0;
    const dpt ts = {ns.y, -ns.x}, te = {ne.y, -ne.x};
    /* The arc's own offset. */
    mat_cont_struc own;
    if (mat_vec_offset_edge_tol(d, &arc, &own) != 0)
        return 0;
    bool open1 = (t0.x * ts.y - t0.y * ts.x) * d < 0, open2 = (te.x * t2.y - te.y * t2.x) * d < 0;
    TOV_TRY(cusp_opens(&lr, t0, &own, ts, open1));
    TOV_TRY(cusp_opens(&own, te, new_edge, t2, open2));
    /* The line's end may have been moved to the end of that offset. */
    const bool moved = pt_dist(e_pe(&lr), e_pe(&own)) <= 2;
    if (!open1 && !open2)
        return moved ? 0 : closing_faded_corner(eng, own, new_edge, last, done, closing);
    /* At most five pieces: a run-on to the first round, the two rounds,
     * the edge's offset between them and the next offset. */
    mat_cont_struc path[5];
    int n = 0;
    /* The edge's offset, shorter than a record, stays one of its own
     * between the two rounds: merged into the first, it made a chord of
     * it again. */
    bool own_apart = false;
    if (open1 && open2) {
        /* The line's end carried to the end of that offset by a step from
         * the offset before (where moving the end would tilt that offset,
         * see vanished_end_tilts): the step runs from the round about the
         * edge's start straight to the offset's end, and where it cuts
         * that round (a side of 7 units between two corners that open,
         * the step 2.5 units inside a round of 166), the round and the
         * edge's offset take its place. */
        const point v1 = e_ps(&arc);
        const bool step_cuts = moved && !mat_vec_literal_rules_on() && is_seg(&lr) && line->num > 1 &&
                               pt_eq(e_pe(&line->s[line->num - 2]), e_ps(&lr)) &&
                               fabs(pt_dist(e_ps(&lr), v1) - r) <= 2 && edge_passes_near(&lr, v1, r) &&
                               vertex_round(e_ps(&lr), e_ps(&own), v1, d, &path[0]) &&
                               vertex_round(e_pe(&own), e_ps(new_edge), e_pe(&arc), d, &path[2]);
        if (step_cuts) {
            line->num--;
            path[1] = own;
            own_apart = mat_vec_edge_size(&own) < 10;
            n = 3;
        } else if (moved) {
            if (!vertex_round(e_pe(&lr), e_ps(new_edge), e_pe(&arc), d, &path[0]))
                return 0;
            n = 1;
        } else {
            /* The line may end a few units short of the round about the
             * edge's start, at the corner of an arc before whose offset is
             * a point on that round (a notch arc of radius 117.7 grown by
             * 117, a tip after it): it runs on along its own line to the
             * round.  Left there, the rounds were given up and the join
             * mitred the offsets on either side across both notches, the
             * round of the tip between them lost 108 deep.  Or it runs on
             * past the end of the offset of the side before the arc (left
             * running on 201 units by mat_vec_join_segs for the next corner
             * to cut back, its corner with the record before a few units
             * from its end): it is cut back there, where the round begins.
             * Left on, off the round, the rounds were given up and the join
             * bridged from the run-on's end to the next offset by a circle
             * centred off the tip, cutting the tip's round 23 deep (a grow
             * of 104, the faded arc a notch of radius 144 between a tip of
             * 31 degrees and a bump). */
            bool ran_on = false;
            if (!vertex_round(e_pe(&lr), e_ps(&own), e_ps(&arc), d, &path[0])) {
                if (mat_vec_literal_rules_on() ||
                    (!runs_into_round(&lr, e_ps(&arc), r, &path[0]) &&
                     !(is_seg(&lr) && prev_in && is_seg(prev_in) && pt_eq(e_pe(prev_in), e_ps(&arc)) &&
                       run_on_cut(d, prev_in, &lr, &path[0]))) ||
                    !vertex_round(e_pe(&path[0]), e_ps(&own), e_ps(&arc), d, &path[1]))
                    return 0;
                ran_on = true;
                n = 1;
            }
            if (!vertex_round(e_pe(&own), e_ps(new_edge), e_pe(&arc), d, &path[n + 2]))
                return 0;
            path[n + 1] = own;
            n += 3;
            if (ran_on)
                line->num--;
        }
        path[n++] = *new_edge;
    } else if (open2) {
        const point v = e_pe(&arc);
        bool drop = false, whole = false;
        point y = e_pe(&lr);
        if (!moved && enters_round(eng, &lr, v, &arc, &y)) {
            /* Cut where the line enters the round. */
            drop = true;
        } else if (!moved) {
            bool found = false;
            TOV_TRY(pair_int_pick(&lr, &own, false, &y, &found));
            /* No crossing where the side runs onto the arc's offset along
             * its tangent: it is cut where that offset starts. */
            if (!found && !mat_vec_literal_rules_on() && seg_grazes(&lr, e_ps(&own))) {
                y = e_ps(&own);
                found = true;
            }
            /* Nor where the line ends where that offset starts (the corner
             * before the arc smooth, the two offsets meeting end to end a
             * unit or two apart): that offset runs on from the line's end. */
            if (!found && !mat_vec_literal_rules_on() && runs_on_from(e_pe(&lr), &own)) {
                y = e_pe(&lr);
                found = true;
                /* Or from its own start, the line's end moved there, where
                 * a trim would make a chord of it (see runs_on_whole). */
                whole = runs_on_whole(&lr, &own, y);
                if (whole)
                    y = e_ps(&own);
            }
            /* Nor where an arc's offset touches that offset's circle where
             * it starts (a bump and a notch all but tangent at the vertex
             * between them, the two offset circles 0.2 units apart): the
             * bump's offset passes through the notch offset's start and
             * runs on 30 units outside it, and joined past the notch to the
             * next side, the line cut the notch offset's circle 4 deep.  It
             * is cut there and that offset runs on whole. */
            if (!found && !mat_vec_literal_rules_on() && arc_grazes(&lr, e_ps(&own))) {
                y = e_ps(&own);
                found = true;
                whole = true;
            }
            /* Nor where the two offsets of the closing corner pass each
             * other (see offsets_pass_by): a step joins them across the
             * corner and the arc's offset runs on whole to the round. */
            if (!found && !mat_vec_literal_rules_on() && offsets_pass_by(eng, &lr, &own, &arc)) {
                path[n++] = mat_cont_seg_rec(e_pe(&lr), e_ps(&own));
                y = e_pe(&lr);
                found = true;
                whole = true;
            }
            if (!found)
                return 0;
        }
        bool crossed = false;
        if (drop && !mat_vec_literal_rules_on())
            TOV_TRY(crossed_past_round(eng, &lr, new_edge, v, y, &path[0], &path[1], &crossed));
        if (crossed) {
            n = 2;
            line->num--;
        } else {
            mat_cont_struc tail;
            if (!pt_eq(y, e_pe(&lr)) && set_end(&lr, y, 0, &path[n++]) != 0)
                return 0;
            if (!drop && !moved && !pt_eq(y, e_pe(&own))) {
                if (whole)
                    tail = own;
                else if (set_end(&own, y, 1, &tail) != 0)
                    return 0;
                path[n++] = tail;
            }
            if (!vertex_round(drop || moved ? y : e_pe(&own), e_ps(new_edge), v, d, &path[n++]))
                return 0;
            path[n++] = *new_edge;
            if (!pt_eq(y, e_pe(&lr)))
                line->num--;
        }
    } else {
        const point v = e_ps(&arc);
        dpt X;
        point y;
        bool found = false;
        /* The line may run on past the end of the offset of the side
         * before the arc: a side whose corner with the record before fell
         * within a few units of its end is left running on 201 units for
         * the next corner to cut back (see mat_vec_join_segs).  That next
         * corner is this one: the round about the arc's start begins where
         * the side's offset ends.  Started from the run-on's end, off that
         * round, it was given up, and the bevel from there to the next
         * offset cut the round of a tip 107 deep (a side meeting a notch
         * arc all but tangent, a grow of 158). */
        mat_cont_struc cut;
        const bool cut_back = !mat_vec_literal_rules_on() && is_seg(&lr) && prev_in && is_seg(prev_in) &&
                              pt_eq(e_pe(prev_in), v) && fabs(pt_dist(e_pe(&lr), v) - r) > 2 &&
                              run_on_cut(d, prev_in, &lr, &cut);
        /* Or the line's end was carried to the end of the edge's offset by
         * a step from the offset before, a chord across the round about the
         * arc's start (a side of 21 units after a bump, the corner after it
         * closing onto the next bump's offset): that offset leaves the
         * round before the step's end, from where no round reaches it, and
         * the join cut the step at that offset's circle, 3 units inside the
         * round.  The step gives way to the round, from its start. */
        const bool step_back = !cut_back && moved && !mat_vec_literal_rules_on() && is_seg(&lr) && line->num > 1 &&
                               pt_eq(e_pe(&line->s[line->num - 2]), e_ps(&lr)) &&
                               fabs(pt_dist(e_ps(&lr), v) - r) <= 2 && edge_passes_near(&lr, v, r);
        const point a = cut_back ? e_pe(&cut) : step_back ? e_ps(&lr) : e_pe(&lr);
        if (cut_back)
            path[n++] = cut;
        /* The piece cut away lies inside that round where the next offset
         * starts inside it (its one crossing with the circle the exit):
         * covered by the round, however close to the circle it runs near
         * the exit, where the samples of piece_covered, taken a unit
         * inside the distance, fail (an arc's offset starting 3 units
         * inside the round of 122 about the start of a side of 12 units,
         * leaving it 20 units on: the join's step then cut that round 3.6
         * units deep). */
        const bool starts_inside = !mat_vec_literal_rules_on() && pt_dist(e_ps(new_edge), v) < r - 1;
        /* A side's offset may enter that round and end inside it, leaving
         * it only along its line prolonged past its end (the corner after
         * it a tip, whose mitre leg runs on through the circle): the
         * offset is spent within the round, which runs on from the line's
         * end to where the offset enters it, and the loop the line closes
         * with the offsets after (leaving the circle across the round) is
         * cut off as any such loop is.  Joined straight from the line's
         * end to that offset's start, the line cut the round of a tip of
         * 1.4 degrees 290 units deep (a grow of 423, the faded arc a notch
         * of radius 479 after the tip). */
        dpt E;
        const dpt vd = {(double)v.x, (double)v.y};
        mat_cont_struc spent;
        /* Or it lies wholly inside the round (the corner after the faded
         * arc closing, its offset spent before it starts): it is taken
         * back along its line to where that line enters the circle, a
         * piece the round covers.  Joined straight from the line's end to
         * its start, the line cut the round of a tip of 31 degrees 783
         * units deep (a grow of 806, the faded arc a notch of radius 826
         * after the tip, the offset 271 and 579 units from it). */
        const bool wholly_inside = !closing && !mat_vec_literal_rules_on() && is_seg(new_edge) &&
                                   pt_dist(e_ps(new_edge), v) < r - 1 && pt_dist(e_pe(new_edge), v) < r - 1 &&
                                   line_enters_circle(new_edge, vd, r, &E) && in_range(E) &&
                                   fabs(pt_dist(a, v) - r) <= 2 && arc_offset_covered(eng, &arc, &v) &&
                                   set_end(new_edge, round_pt(E), 1, &spent) == 0;
        /* An arc's offset lying wholly inside that round (a notch's
         * offset, the corner after the faded arc closing) is taken back
         * along its circle to where the circle enters the round, alike.
         * Bridged straight from the line's end to its start, the line cut
         * the round of a notch's lip 37 units deep (a grow of 206, the
         * faded arc a notch of radius 212 in the slot between the lips). */
        const bool arc_inside = !wholly_inside && !closing && !mat_vec_literal_rules_on() && is_arc(new_edge) &&
                                pt_dist(e_ps(new_edge), v) < r - 1 && pt_dist(e_pe(new_edge), v) < r - 1 &&
                                !edge_circle_cross(new_edge, vd, r, true, &X) &&
                                arc_enters_before_start(new_edge, vd, r, &E) && in_range(E) &&
                                fabs(pt_dist(a, v) - r) <= 2 && arc_offset_covered(eng, &arc, &v) &&
                                set_end(new_edge, round_pt(E), 1, &spent) == 0;
        const bool spent_inside = wholly_inside || arc_inside ||
                                  (!closing && !mat_vec_literal_rules_on() && is_seg(new_edge) &&
                                   !edge_circle_cross(new_edge, vd, r, true, &X) &&
                                   pt_dist(e_ps(new_edge), v) > r + 1 && pt_dist(e_pe(new_edge), v) < r - 1 &&
                                   edge_circle_cross(new_edge, vd, r, false, &E) && in_range(E) &&
                                   fabs(pt_dist(a, v) - r) <= 2 && !pt_eq(round_pt(E), e_pe(new_edge)) &&
                                   piece_covered(eng, new_edge, e_ps(new_edge), round_pt(E)) &&
                                   arc_offset_covered(eng, &arc, &v) && set_end(new_edge, round_pt(E), 1, &spent) == 0);
        if (spent_inside) {
            /* Two rounds where it turns by more than a half turn (a round
             * of one record takes at most that). */
            const point e = round_pt(E);
            const double sw = sweep_about(v, a, e, d > 0);
            const double am = atan2((double)a.y - v.y, (double)a.x - v.x) + (d > 0 ? -sw / 2 : sw / 2);
            const point w = round_pt({v.x + r * cos(am), v.y + r * sin(am)});
            if (sw > M_PI) {
                if (!vertex_round(a, w, v, d, &path[n++]) || !vertex_round(w, e, v, d, &path[n++]))
                    return 0;
            } else if (!vertex_round(a, e, v, d, &path[n++])) {
                return 0;
            }
            path[n++] = spent;
        } else if (edge_circle_cross(new_edge, {(double)v.x, (double)v.y}, r, true, &X) && in_range(X) &&
            !pt_eq(round_pt(X), e_ps(new_edge)) &&
            (starts_inside || piece_covered(eng, new_edge, e_ps(new_edge), round_pt(X))) &&
            arc_offset_covered(eng, &arc, &v)) {
            /* Leave the round where the next offset does. */
            y = round_pt(X);
            if (!vertex_round(a, y, v, d, &path[n++]))
                return 0;
        } else {
            TOV_TRY(pair_int_pick(new_edge, &own, false, &y, &found));
            /* Nor where the next side leaves that offset along its
             * tangent: it starts where that offset ends. */
            if (!found && !mat_vec_literal_rules_on() && seg_grazes(new_edge, e_pe(&own))) {
                y = e_pe(&own);
                found = true;
            }
            /* Nor where the next arc's offset circle runs through that
             * offset's end a few units before its own start (the corner
             * after the arc closing by a few degrees, the two offsets'
             * crossing falls on neither piece): the next offset starts
             * there, back along its circle.  Within 2 units: a chord's end
             * standing for a small offset lies off the true circle by its
             * rounding (1.2 units for a notch's offset of radius 47 before
             * a notch's of 909; missed, the corner was given up and the
             * mitre of the next offset's tangent cut off the round of the
             * tip before, 443 deep). */
            if (!found && !mat_vec_literal_rules_on() && is_arc(new_edge) &&
                fabs(pt_dist(e_pe(&own), new_edge->e.curve.pc) - pt_dist(e_ps(new_edge), new_edge->e.curve.pc)) <= 2 &&
                pt_dist(e_pe(&own), e_ps(new_edge)) < mat_vec_tol) {
                y = e_pe(&own);
                found = true;
            }
            /* Nor, the other way round, where that offset's circle runs
             * through the next arc offset's start a few units before its
             * own end: the two circles cross at that start, which the
             * rounded ends put a fraction of a unit outside the next
             * offset.  That offset is cut there and the next one runs on
             * whole.  Left without a crossing, the corner was given up and
             * the join bridged from the side's offset before the faded arc
             * to the next offset by a circle centred off the tip, cutting
             * the tip's round 140 deep (a grow of 107 past two notches of
             * radii 159 and 222 all but tangent at the vertex between them,
             * the faded one's offset of 52 ending 7 units past the next
             * one's start). */
            if (!found && !mat_vec_literal_rules_on() && is_arc(new_edge) && is_arc(&own) &&
                start_on_arc_before_end(&own, e_ps(new_edge))) {
                y = e_ps(new_edge);
                found = true;
            }
            if (!found || !vertex_round(a, e_ps(&own), v, d, &path[n++]))
                return 0;
            if (!pt_eq(y, e_ps(&own)) && set_end(&own, y, 0, &path[n++]) != 0)
                return 0;
            /* The edge's offset, spent a few units past its start where
             * the next offset crosses it, is shorter than a record: the
             * append merges it into the round, whose end then moves to the
             * crossing, and a round whose chord is under the tolerance
             * becomes that chord.  The round runs on to the crossing
             * itself instead (it lies on the circle within rounding): the
             * chord (93 units) cut the round of 199 about the corner before
             * a side of 98 units 5.5 deep at its middle, the next side's
             * offset crossing that side's offset a unit past its start. */
            mat_cont_struc merged, to_y;
            if (!mat_vec_literal_rules_on() && n >= 2 && !pt_eq(y, e_ps(&own)) && is_arc(&path[n - 2]) &&
                mat_vec_edge_size(&path[n - 1]) < 10 && set_end(&path[n - 2], y, 0, &merged) == 0 &&
                !is_arc(&merged) && vertex_round(a, y, v, d, &to_y) && is_arc(&to_y)) {
                path[n - 2] = to_y;
                n--;
            }
        }
        if (!spent_inside && (pt_eq(y, e_pe(new_edge)) || set_end(new_edge, y, 1, &path[n++]) != 0))
            return 0;
        if (cut_back || step_back)
            line->num--;
    }
    *done = true;
    /* Closing, the line ends where the first record (its start perhaps
     * moved to where the round leaves it) now starts; that record takes
     * its place first, so that the pieces ending on it meet it there. */
    if (closing)
        line->s[0] = path[--n];
    for (int i = 0; i < n; i++)
        if (!pt_eq(e_ps(&path[i]), e_pe(&path[i])) || i == n - 1)
            TOV_TRY(mat_vec_append(eng, &path[i], last, own_apart && i == 1));
    return 0;
}

/* Whether next_in, the edge after an arc whose offset is too short to
 * keep, is a bite (an arc the offset turns inside out, narrower than
 * twice the distance, itself too short to keep) starting where that arc
 * ends.  The arc's offset ends on the circle about the bite's first end,
 * where the round about the bite's ends begins (see bite_round_ahead);
 * passed over, the line ran on from the offset before the arc to the
 * crossing of the bite's end lines, across the round of the tip between
 * the two arcs (149 units deep for a grow of 122). */
static bool faded_before_bite(const mat_vec_eng *eng, const mat_cont_struc *in_edge, const mat_cont_struc *next_in)
{
    const double d = eng->distance;
    mat_cont_struc next_off;
    point x;
    return is_arc(next_in) && inside_out(next_in, d) && pt_eq(e_ps(next_in), e_pe(in_edge)) &&
           mat_vec_offset_edge_tol(d, next_in, &next_off) == 0 && mat_vec_edge_size(&next_off) < mat_vec_tol &&
           bite_top(e_ps(next_in), e_pe(next_in), arc_mid(next_in), fabs(d), &x);
}

/* Whether lr, the line's last record, is a side's offset ending at the
 * distance from in_edge's start, at a corner that does not open: the
 * segment join then finds its crossing with in_edge's offset (or the
 * chord standing for it) as the arc join does.  Passed over, the side was
 * joined to the offset after in_edge at a crossing outside the small
 * circle of in_edge's offset, cutting the material within the distance
 * of in_edge. */
static bool side_closes_onto(const mat_vec_eng *eng, const mat_cont_struc *lr, const mat_cont_struc *in_edge)
{
    const mat_cont_struc *prev_in = prev_offset_input(eng->poly, in_edge);
    return is_seg(lr) && prev_in && is_seg(prev_in) && pt_eq(e_pe(prev_in), e_ps(in_edge)) &&
           fabs(pt_dist(e_pe(lr), e_ps(in_edge)) - fabs(eng->distance)) <= 2 &&
           !corner_opens(prev_in, in_edge, eng->distance);
}

/* Whether an arc's offset smaller than the tolerance stays an edge of
 * the line: when the offset keeps a radius and a length of at least 2
 * units, after an arc's offset (whose corner with it the arc join finds:
 * the end lines of vanished_arc_corner serve a segment alone) where the
 * corner after it does not open, or before a bite (faded_before_bite),
 * there also as the chord that stands for an offset shorter still: its
 * end lies on the circle about the bite's first end all the same.
 * Absorbed into the arc before it, its two corners would go with it:
 * where that corner opens, the arcs on both sides are joined across the
 * notch and cut the margin there. */
[[gnu::always_inline]] static inline bool small_arc_kept(const mat_vec_eng *eng, const mat_cont_struc *in_edge,
                                                         const mat_cont_struc *new_edge, char last)
{
    const sa *line = eng->line;
    if (mat_vec_literal_rules_on() || last || !is_arc(in_edge) || line->num < 1 ||
        inside_out(in_edge, eng->distance) || pt_dist(e_ps(new_edge), e_pe(new_edge)) < 2)
        return false;
    const mat_cont_struc *next_in = next_offset_input(eng->poly, in_edge);
    if (next_in && faded_before_bite(eng, in_edge, next_in))
        return true;
    const mat_cont_struc *lr = &line->s[line->num - 1];
    if (!(is_arc(new_edge) && pt_dist(new_edge->e.curve.ps, new_edge->e.curve.pc) >= 2 && is_arc(lr)) &&
        !side_closes_onto(eng, lr, in_edge))
        return false;
    dpt ne, t2;
    if (!next_in || mat__vec_norm_to_edge(in_edge, 0, &ne) != 0 || !edge_dir(next_in, 1, &t2))
        return false;
    const dpt te = {ne.y, -ne.x};
    bool open = (te.x * t2.y - te.y * t2.x) * eng->distance < 0;
    if (!open && is_seg(next_in)) {
        /* A corner turning back by nearly a half turn is read by the sign
         * of a tiny turn, which the arc's bend can belie: the next side
         * dipping less than a unit into a notch's circle before it leaves
         * it again (a needle tip beside the notch), the arc's offset and
         * the side's lie on the two sides of the tip, far apart.  Such a
         * corner opens as faded_arc_corner reads it (cusp_opens): kept,
         * the offset's chord (its direction off the arc's tangent by half
         * the sweep) met the side's offset by a mitre across the tip's
         * round, 200 units inside it (a grow of 349 past a notch of
         * radius 371).  Only before a side: between two notch arcs the
         * kept offset is the notch's own small round, which the faded
         * corner's join passes over (1.5 units inside it for a grow of
         * 536 past a notch of radius 561). */
        mat_cont_struc next_off;
        if (mat_vec_offset_edge_tol(eng->distance, next_in, &next_off) != 0 ||
            cusp_opens(new_edge, te, &next_off, t2, open) != 0)
            return true;
    }
    return !open;
}

/* Whether the offset of the input edge after in_edge is an edge of its
 * own (not absorbed as a speck), so that the corner after new_edge is a
 * join of two offset edges. */
static bool next_offset_kept(const mat_vec_eng *eng, const mat_cont_struc *in_edge, char last)
{
    if (last || mat_vec_literal_rules_on())
        return false;
    const mat_cont_struc *next_in = next_offset_input(eng->poly, in_edge);
    mat_cont_struc next_off;
    return next_in && mat_vec_offset_edge_tol(eng->distance, next_in, &next_off) == 0 &&
           mat_vec_edge_size(&next_off) >= mat_vec_tol;
}

/* A bridge between two offsets whose ends both lie at the distance from
 * the input vertex v between them is the round about that vertex.
 * The circle tangent to the two offsets is fitted from their ends and
 * normals alone: where the corner turns by nearly a half turn, or where
 * the line ends on a step past an edge too short to keep, its centre
 * lands units to hundreds of units off the vertex and the bridge cuts the
 * round (5 units off at 1,857, 119 at 18,219, a flatter circle of 811
 * for one of 339).  The round about the vertex itself replaces it.
 * A circle centred on the vertex may still turn the short way where the
 * corner turns by nearly a half turn against the offset's corners (two
 * arcs whose tangents cross just past a tip): offsets that do not meet
 * part there, and the round goes the offset's way about the tip, which
 * vertex_round takes only within a little more than a half turn. */
static void round_bridge(const mat_vec_eng *eng, point v, mat_cont_struc *bridge)
{
    const point a = e_ps(bridge), b = e_pe(bridge);
    const double r = fabs(eng->distance);
    if (is_arc(bridge) && pt_dist(bridge->e.curve.pc, v) <= 2 &&
        (MAT_CURVE_GET_CW(bridge->e.curve.flags) != 0) == (eng->distance > 0))
        return;
    if (fabs(pt_dist(a, v) - r) > 2 || fabs(pt_dist(b, v) - r) > 2 || pt_dist(a, b) < 2)
        return;
    mat_cont_struc round;
    if (vertex_round(a, b, v, eng->distance, &round))
        *bridge = round;
}

/* Whether the closing bridge is the round about the last corner v turning
 * by more than a half turn (a needle tip between a side and an arc whose
 * tangent turns back past the side's reverse: the two offsets end beyond
 * the diameter through v).  The chord from the line's end to its start then
 * passes beyond v, not between v and the round, and the side of v it reads
 * tells the loop's turn the wrong way. */
[[gnu::noinline]] static bool bridge_round_past_half(const mat_vec_eng *eng, point v,
                                                             const mat_cont_struc *bridge)
{
    if (!is_arc(bridge) || pt_dist(bridge->e.curve.pc, v) > 2)
        return false;
    const bool cw = MAT_CURVE_GET_CW(bridge->e.curve.flags) != 0;
    if (cw != (eng->distance > 0))
        return false;
    return sweep_about(v, e_ps(bridge), e_pe(bridge), cw) > M_PI;
}

/* Where the circles of radius |d| about a side's two ends cross on the
 * side's offset side (its left for a positive distance). */
static bool side_top(point p, point q, double d, point *x)
{
    const double dx = (double)q.x - p.x, dy = (double)q.y - p.y, c = hypot(dx, dy), r = fabs(d);
    if (c < 1 || c >= 2 * r)
        return false;
    const double h = sqrt(r * r - c * c / 4), s = d > 0 ? 1 : -1;
    const dpt X = {p.x + dx / 2 - s * h * dy / c, p.y + dy / 2 + s * h * dx / c};
    if (!in_range(X))
        return false;
    *x = round_pt(X);
    return true;
}

/* Whether the record lr crosses the offset e of an edge too short to keep
 * more than 2 units before lr's end. */
static bool runs_past_short_offset(const mat_cont_struc *lr, const mat_cont_struc *e)
{
    point x;
    bool found = false;
    return first_cross(lr, e, &x, &found) == 0 && found && pt_dist(x, e_pe(lr)) > 2 && !pt_eq(x, e_ps(lr));
}

/* The line's last record lr (an arc, or a record running past new_edge),
 * joined to new_edge, the offset of in_edge too short to keep, without
 * moving lr off its circle or line: cut where it crosses new_edge, which
 * goes on from there, or where it enters the circle of radius |d| about
 * in_edge's end, from where the line goes round that end to new_edge's
 * end.  *done 0 when lr meets neither. */
static int vanished_end_cut(mat_vec_eng *eng, const mat_cont_struc *lr, const mat_cont_struc *in_edge,
                            const mat_cont_struc *new_edge, char last, bool *done)
{
    *done = false;
    sa *line = eng->line;
    point x;
    bool found = false;
    mat_cont_struc cut, rest;
    TOV_TRY(first_cross(lr, new_edge, &x, &found));
    /* The two offsets meeting at new_edge's start (the corner before the
     * short edge closing by a few degrees), their crossing lies within a
     * unit of that start, which the integer pieces may miss: a bump's
     * offset, rounded to a radius half a unit short, passed 0.4 units
     * outside a notch offset's start and was cut where it entered the
     * round about the notch's end instead, 3.5 units inside that offset.
     * lr is cut where it passes that start. */
    if (!found && !mat_vec_literal_rules_on()) {
        const point s = e_ps(new_edge);
        point q;
        bool on = false;
        if (mat__vec_project_on_edge(&s, lr, &q, &on) == 0 && on && pt_dist(q, s) <= 2) {
            x = q;
            found = true;
        }
    }
    if (found && !pt_eq(x, e_ps(lr)) && !pt_eq(x, e_pe(new_edge)) && set_end(lr, x, 0, &cut) == 0 &&
        !mat_vec_centre_swung(lr, &cut) && set_end(new_edge, x, 1, &rest) == 0 &&
        !mat_vec_centre_swung(new_edge, &rest)) {
        *done = true;
        line->num--;
        TOV_TRY(mat_vec_append(eng, &cut, last));
        TOV_TRY(mat_vec_append(eng, &rest, last));
        return 0;
    }
    const point v = e_pe(in_edge);
    dpt X;
    if (!edge_circle_cross(lr, {(double)v.x, (double)v.y}, fabs(eng->distance), false, &X) || !in_range(X))
        return 0;
    x = round_pt(X);
    if (pt_eq(x, e_ps(lr)) || set_end(lr, x, 0, &cut) != 0 || mat_vec_centre_swung(lr, &cut))
        return 0;
    *done = true;
    line->num--;
    TOV_TRY(mat_vec_append(eng, &cut, last));
    TOV_TRY(append_round(eng, x, e_pe(new_edge), v, last));
    return 0;
}

/* Whether the line's last segment ends on the circle of radius |d| about
 * v, the vertex the next offset nw starts at, and comes from outside it,
 * with the round from its end to nw's start opening as the offset's
 * corners turn.  Behind nw's line and start, such a segment still is not
 * in the band nw's side sweeps: beyond the round, it is on the boundary
 * (the line going in from the round about a tip to the near-point offset
 * of a notch arc whose radius is about the distance, the vertex after the
 * arc opening), and the corner is that round.  Dropped as spent, the side
 * was joined from the record before it, cutting across the round. */
[[gnu::always_inline]] static inline bool ends_on_opening_round(const mat_cont_struc *last, const mat_cont_struc *nw,
                                                                point v, double d)
{
    mat_cont_struc round;
    return fabs(pt_dist(e_pe(last), v) - fabs(d)) <= 2 && pt_dist(e_ps(last), v) > fabs(d) + 2 &&
           vertex_round(e_pe(last), e_ps(nw), v, d, &round);
}

/* Whether the line's last segment ends on the round about the start v of
 * the one edge passed over since (too short to keep), coming from outside
 * it, while the next offset nw starts inside that round: the round then
 * bulges past nw's line prolonged back, and the corner is taken there as
 * any faded edge's (faded_arc_corner, from the segment's end round to where
 * nw leaves the circle).  Dropped as spent, the join ran nw's line back to
 * the record before, straight across that round: a notch's offset (radius
 * 90, drawn as its chord) ending on the round about a 71-unit side's start,
 * the next side's line passing 1172.7 from that start for a grow of 1210,
 * cut the round 37 deep. */
[[gnu::noinline]] static bool ends_on_faded_round(const mat_vec_eng *eng, const mat_cont_struc *last,
                                                  const mat_cont_struc *nw)
{
    if (eng->faded != 1 || !(is_seg(&eng->faded_arc) || is_arc(&eng->faded_arc)))
        return false;
    const point v = e_ps(&eng->faded_arc);
    const double r = fabs(eng->distance);
    return fabs(pt_dist(e_pe(last), v) - r) <= 2 && pt_dist(e_ps(last), v) > r + 2 && pt_dist(e_ps(nw), v) < r - 1;
}

/* Whether a piece of the join passes nearer v than r, by more than 2
 * units. */
static bool join_passes_near(const mat_vec_join_res &j, point v, double r)
{
    return edge_passes_near(&j.first, v, r) || edge_passes_near(&j.second, v, r) ||
           (j.tri_connect && edge_passes_near(&j.third, v, r));
}

/* The line's last record, trimmed by the join to a piece shorter than a
 * record (a mitre's second leg cut a few units past its tip by the next
 * arc's offset), would merge into the segment before it, whose end then
 * swings onto the cut: that segment, the mitre's first leg, tilts off its
 * offset line by as much as the piece runs across it; an arc before it,
 * refitted to the piece's end, leaves its circle.  Where that is more
 * than a unit, the piece stays a record of its own.  So does the chord
 * left of an arc's offset between the crossings of its circle with the
 * offset lines on its two sides, where those meet a few units apart
 * (three offsets passing nearly through one point). */
bool mat_vec_seed_round(const mat_cont_struc *seed_off, const mat_cont_struc *next_off, point v, double distance,
                        const mat_vec_join_res *j, mat_cont_struc *round)
{
    /* Past the seed, such an offset is passed over and the corners of its
     * edge rounded (faded_arc_corner); joined to the seed as a side, its
     * chord was mitred with the seed offset across the tip's round (73
     * units deep for a grow of 162). */
    return !mat_vec_literal_rules_on() && mat_vec_side_skip && mat_vec_edge_size(next_off) < mat_vec_tol &&
           join_passes_near(*j, v, fabs(distance)) && vertex_round(e_pe(seed_off), e_ps(next_off), v, distance, round);
}

bool mat_vec_seed_leg_past_faded(const mat_cont_struc *seed_off, const mat_cont_struc *faded_off, point v,
                                 double distance, const mat_vec_join_res *j)
{
    /* The leg starts where the seed's offset ends: the pass, offsetting
     * the seed's edge again at its end, comes back to the line's start
     * there and closes the loop at once, before the edge after it (the
     * closing takes the corners of such an edge, see close_past_faded,
     * only while the line is open).  Across that edge, the leg passed
     * inside the round about its end (7 units deep at an island grown by
     * 132 past a notch of radius 195, its offset a radius of 63, between
     * a bump and a side all but in line with the bump's end). */
    return !mat_vec_literal_rules_on() && mat_vec_side_skip && is_arc(seed_off) && !j->drop_last && !j->bridged &&
           is_seg(&j->first) && pt_eq(e_ps(&j->first), e_pe(seed_off)) && !pt_eq(e_ps(&j->first), e_pe(&j->first)) &&
           mat_vec_edge_size(faded_off) < mat_vec_tol && join_passes_near(*j, v, fabs(distance));
}

bool mat_vec_seed_rest_spent(const mat_cont_struc *off0, const mat_cont_struc *next_off, const mat_vec_join_res *j,
                             double distance)
{
    if (mat_vec_literal_rules_on() || !j->ran_on || j->tri_connect || j->bridged || !is_seg(&j->second) ||
        !is_seg(off0) || !is_seg(next_off) || mat_vec_edge_size(next_off) < mat_vec_tol)
        return false;
    const mat_seg &a = off0->e.seg, &b = next_off->e.seg;
    double t = 0, u = 0, la = 0, lb = 0;
    if (!line_crossing(&a, &b, &t, &u, &la, &lb) || u < 0 || u > 1)
        return false;
    /* The side's offset crosses edge 0's on it, more than two units before
     * the rest's start (where the seed's offset crossed it). */
    const point r0 = j->second.e.seg.ps;
    const double ax = (double)a.pe.x - a.ps.x, ay = (double)a.pe.y - a.ps.y;
    const double at_r0 = (((double)r0.x - a.ps.x) * ax + ((double)r0.y - a.ps.y) * ay) / la;
    if (t < 0 || t * la > at_r0 - 2)
        return false;
    /* The rest, from there to edge 0's offset's own end (not the run-on's),
     * lies within the band the side sweeps, as spent_behind asks. */
    const double bx = (double)b.pe.x - b.ps.x, by = (double)b.pe.y - b.ps.y;
    for (const point p : {r0, a.pe}) {
        const double px = (double)p.x - b.ps.x, py = (double)p.y - b.ps.y;
        const double side = (bx * py - by * px) / lb, along = (px * bx + py * by) / lb;
        if (side * distance >= 0 || fabs(side) >= fabs(distance) || along < -(mat_vec_corner_len + 2) || along > lb)
            return false;
    }
    return true;
}

/* Inlined at both its callers: called out of line, the join along the line
 * paid a call for every edge. */
[[gnu::always_inline]] static inline bool trimmed_piece_apart(const sa *line, const mat_cont_struc *dropped,
                                                              const mat_cont_struc *piece)
{
    if (mat_vec_literal_rules_on() || !is_seg(piece) || !(is_seg(dropped) || is_arc(dropped)) ||
        mat_vec_edge_size(piece) >= 10 || !pt_eq(e_ps(dropped), e_ps(piece)) || pt_eq(e_ps(piece), e_pe(piece)))
        return false;
    /* The dropped record was the line's only one (the start's piece of a
     * side's offset, cut a few units on by the next offset): merged into
     * nothing, the piece was lost, and the line started on the next offset
     * past the point where the seed's offset meets the side's.  Coming
     * round last, the seed's offset (a notch's, shrunk by 133) found no
     * crossing on that first arc, ran on to its own end past a tip and was
     * bridged back, 106 units outside the input.  The piece stays where
     * it lies on the dropped segment's line; a piece left of an arc's
     * offset is a chord of it and goes as before (kept, a shrink of 1,637
     * lost 3.5 units further round). */
    return line->num == 0 ? is_seg(dropped) : mat_vec_merge_bends(&line->s[line->num - 1], piece);
}

/* A mitre of two legs each shorter than a record, after an arc's offset
 * (a corner opening by a few degrees): both legs merged into that arc
 * carry its end onto the next offset's start, off its circle, and the
 * arc refitted to that end leaves its circle toward the input along its
 * later part (a notch of radius 224 grown by 108, the corner opening by
 * 10 degrees: the legs of 9 units each grew the refitted radius by 2,
 * and the arc cut the margin 1.6 deep three quarters along).  Its middle
 * moved by less than the unit that mat_vec_merge_bends allows, so the
 * arc is measured at its quarters too; where the refitted circle passes
 * more than a unit off one of them, the first leg stays a record of its
 * own. */
[[gnu::noinline]] static bool mitre_legs_bend_arc(const sa *line, const mat_vec_join_res &j)
{
    if (mat_vec_literal_rules_on() || line->num == 0 || !is_seg(&j.first) || !is_seg(&j.second) ||
        mat_vec_edge_size(&j.second) >= 10)
        return false;
    const mat_cont_struc *lr = &line->s[line->num - 1];
    if (!is_arc(lr) || !pt_eq(e_pe(lr), e_ps(&j.first)) || !pt_eq(e_pe(&j.first), e_ps(&j.second)))
        return false;
    mat_cont_struc moved;
    if (set_end(lr, e_pe(&j.second), 0, &moved) != 0 || !is_arc(&moved))
        return false;
    const mat_curve &c = lr->e.curve, &m = moved.e.curve;
    double a0 = 0;
    const double sw = arc_sweep(c, &a0), r = pt_dist(c.ps, c.pc), rm = pt_dist(m.ps, m.pc);
    for (int i = 1; i < 4; i++) {
        const dpt p = arc_point(c.pc, r, a0, sw, i, 4);
        if (fabs(hypot(p.x - m.pc.x, p.y - m.pc.y) - rm) > 1)
            return true;
    }
    return false;
}

/* The arc `moved` (last with its end moved by set_end to the end of the
 * segment `edge`) as it is read: on the circle through its two ends.
 * set_end keeps the centre where the ends lie within 2 units of one
 * radius about it (a cut at a crossing on the circle), and the clean-up
 * fits it anew through the ends.  Measured about the kept centre, an end
 * carried 1.5 units off the circle went unseen: a notch's offset of
 * radius 72 (grown by 101, the corner after it opening by 9 degrees) took
 * the first leg of the corner's mitre (8 units), then the second (4)
 * carried its end off; fitted through its ends, the arc's radius grew to
 * 72.5 and it ran 2 units nearer the input than its offset circle,
 * cutting the margin a unit deep near its end.  The centre is fitted here
 * as the clean-up fits it.
 * Not for a speck: it moves the end by no more than the rounding of an
 * integer point, yet on a long flat arc the centre fitted through the
 * rounded ends swings by units (4 on a radius of 1,285 over a chord of
 * 344), and the old end read off by more than a unit kept the speck
 * apart.  A record of its own, the speck's direction is only rounding:
 * it was run on 73 units along it, 45 degrees off, to meet the next
 * side's offset, and the outline cut across the corner (an island grown
 * by 131, material lost 1.3 past the margin).  Merged, the arc is
 * measured about its kept centre, as it was before. */
static int read_circle(const mat_cont_struc *last, const mat_cont_struc *edge, mat_cont_struc *moved)
{
    if (mat_vec_literal_rules_on() || mat_vec_is_speck(edge) || !pt_eq(moved->e.curve.pc, last->e.curve.pc))
        return 0;
    return mat_vec_round_centre(&moved->e.curve);
}

bool mat_vec_merge_bends(const mat_cont_struc *last, const mat_cont_struc *edge)
{
    if (mat_vec_merge_swings(last, edge))
        return true;
    if (!is_arc(last) || !is_seg(edge) || !pt_eq(e_pe(last), e_ps(edge)))
        return false;
    mat_cont_struc moved;
    if (set_end(last, e_pe(edge), 0, &moved) != 0 || !is_arc(&moved) || read_circle(last, edge, &moved) != 0)
        return false;
    /* The refitted arc's middle, against the circle the arc was offset
     * onto: its centre may move by less than the 3 units that
     * mat_vec_sa_append allows and still bulge the long arc by more than
     * a unit (a centre moved 3 units across the arc's middle). */
    const mat_curve &c = last->e.curve, &m = moved.e.curve;
    double a0 = 0;
    const double sw = arc_sweep(m, &a0), rm = pt_dist(m.ps, m.pc);
    const dpt mid = arc_point(m.pc, rm, a0, sw, 1, 2);
    if (fabs(hypot(mid.x - c.pc.x, mid.y - c.pc.y) - pt_dist(c.ps, c.pc)) > 1)
        return true;
    /* Nor may its old end leave the refitted circle by that much: a piece
     * leading off the circle pulls the arc's last part with it while the
     * middle stays (the second of a round's two short legs, merged after
     * the first into a notch's offset, moved its end 2.5 units off the
     * circle towards the corner's vertex, and the arc passed 1.8 units
     * inside the round there, its middle 0.8 off). */
    return !mat_vec_literal_rules_on() && fabs(hypot((double)c.pe.x - m.pc.x, (double)c.pe.y - m.pc.y) - rm) > 1;
}

/* The line's start may be a piece of a side's offset cut short by the
 * start step.  Where the next arc's offset crosses that side's offset
 * line just behind the piece's start, the whole piece lies within the
 * arc's reach: joined as it stands, nothing crosses, and the corner is
 * rounded from the piece's end back onto the arc's start, the line
 * crossing itself.  The piece is then prolonged back (by up to 20 units)
 * and joined where the two cross, in *j. */
static int start_crossed_behind(mat_vec_eng *eng, const mat_cont_struc *in_edge, char last,
                                const mat_cont_struc *new_edge, mat_vec_join_res *j, bool *behind)
{
    sa *line = eng->line;
    *behind = false;
    if (mat_vec_literal_rules_on() || line->num != 1 || !is_seg(&line->s[0]) || !is_arc(new_edge))
        return 0;
    const mat_cont_struc piece = line->s[0];
    mat_cont_struc back;
    if (mat__vec_prolong_edge(&piece, 20, 1, &back) != 0)
        return 0;
    line->s[0] = back;
    arc_pieces = {eng, in_edge, last, -1};
    const int js = mat_vec_join(line, new_edge, 0, eng->distance, j);
    arc_pieces = {};
    if (js != 0)
        line->s[0] = piece;
    TOV_TRY(js);
    /* Taken only when the crossing lies on the prolongation. */
    const mat_seg &ps = piece.e.seg;
    const point x = e_pe(&j->first);
    const double ux = (double)ps.pe.x - ps.ps.x, uy = (double)ps.pe.y - ps.ps.y;
    const double t = ((double)x.x - ps.ps.x) * ux + ((double)x.y - ps.ps.y) * uy;
    *behind = j->connected && !j->bridged && !j->tri_connect && j->drop_last && is_seg(&j->first) &&
              is_arc(&j->second) && pt_eq(e_ps(&j->first), e_ps(&back)) && t < 0 && !pt_eq(x, ps.ps);
    if (!*behind)
        line->s[0] = piece;
    return 0;
}

/* A bite (see bite_round_ahead) right after an edge too short to keep
 * that ends at the bite's first end: the line still ends on the offset
 * before that edge, inside the round about the bite's first end, whose
 * corner opens.  Rounded (or bridged) from there, the outline ran about a
 * centre off both ends, 243 units inside the round.  The line is cut where
 * it enters that round, as at any opening corner after a faded edge. */
static int faded_into_bite(mat_vec_eng *eng, char last)
{
    sa *line = eng->line;
    const point v = eng->bite_ps;
    if (line->num < 1 || !pt_eq(e_pe(&eng->faded_arc), v))
        return 0;
    const mat_cont_struc lr = line->s[line->num - 1];
    point y;
    mat_cont_struc cut;
    if (pt_dist(e_pe(&lr), v) > fabs(eng->distance) - 2 || !enters_round(eng, &lr, v, &eng->faded_arc, &y) ||
        set_end(&lr, y, 0, &cut) != 0)
        return 0;
    line->num--;
    return mat_vec_append(eng, &cut, last);
}

/* A bite right after a side too short to keep that ends at the bite's
 * first end, the line still ending on the offset before that side, on the
 * round about the side's first end (its corner opens): the round about
 * the bite's ends starts only on the circle about its first end, and a
 * line ending a few units off it went without.  Joined instead to the
 * offset past the bite where the two offset lines cross, the outline cut
 * the rounds of both corners 54 units deep (a grow of 122 past a side of
 * 3 units before a notch of radius 87).  The line goes on round the
 * side's first end to the end of the side's own offset, which lies on the
 * circle about the bite's first end. */
static int faded_side_before_bite(mat_vec_eng *eng, char last)
{
    const sa *line = eng->line;
    const mat_cont_struc *side = &eng->faded_arc;
    const point v = eng->bite_ps, u = e_ps(side);
    const double d = eng->distance, r = fabs(d);
    if (line->num < 1 || !is_seg(side) || !pt_eq(e_pe(side), v))
        return 0;
    const point a = e_pe(&line->s[line->num - 1]);
    mat_cont_struc off;
    if (fabs(pt_dist(a, u) - r) > 2 || fabs(pt_dist(a, v) - r) <= 2 || mat_vec_offset_edge_tol(d, side, &off) != 0)
        return 0;
    const point b = e_pe(&off);
    /* Only where the round turns the offset's way, by less than a half turn. */
    if (fabs(pt_dist(b, v) - r) > 2 || sweep_about(u, a, b, d > 0) > M_PI)
        return 0;
    return append_round(eng, a, b, u, last);
}

/* Whether the next offset b, a segment, crosses the line's record before
 * its last (a segment too, or an arc: see crosses_arc_before) ahead of
 * where it crosses the last record: the last record (a piece past an edge
 * too short to keep) then runs out from the corner and back across b, and
 * joined to it, b starts on it past that corner, leaving a notch of a few
 * units cut into the next side's band that no loop cut sees.  The corner
 * is that of the record before. */
static bool crosses_arc_before(const mat_cont_struc *arc, const mat_cont_struc *last, const mat_cont_struc *b);

static bool crosses_record_before(const sa *line, const mat_cont_struc *b)
{
    if (mat_vec_literal_rules_on() || line->num < 2 || !is_seg(b) || !is_seg(&line->s[line->num - 1]) ||
        !pt_eq(e_pe(&line->s[line->num - 2]), e_ps(&line->s[line->num - 1])))
        return false;
    if (is_arc(&line->s[line->num - 2]))
        return crosses_arc_before(&line->s[line->num - 2], &line->s[line->num - 1], b);
    if (!is_seg(&line->s[line->num - 2]))
        return false;
    double t0 = 0, u0 = 0, t1 = 0, u1 = 0, l0 = 0, l1 = 0, lb = 0;
    if (!line_crossing(&line->s[line->num - 2].e.seg, &b->e.seg, &t0, &u0, &l0, &lb) ||
        !line_crossing(&line->s[line->num - 1].e.seg, &b->e.seg, &t1, &u1, &l1, &lb))
        return false;
    /* Both crossings near the corner: farther off, the last record is a
     * side's offset of its own, not a piece out and back. */
    const bool near_corner = (1 - t0) * l0 < mat_vec_tol && t1 * l1 < mat_vec_tol;
    /* A last record shorter than the tolerance is the piece of the edge
     * too short to keep, out and back wherever b crosses the record before
     * on b itself.  Past a spike whose tip (84 wide) fades at a shrink of
     * 174, the side's offset before it ran 147 units past its crossing with
     * the offset after it and that piece 73 units back; b, joined on the
     * piece's line prolonged, started 9 units past the crossing, and the
     * sliver left there passed 143 units nearer the input than the
     * distance (the loop holding it, the whole outline, was dropped). */
    const bool short_piece = l1 < mat_vec_tol && u0 >= 0;
    return t0 > 0 && t0 < 1 && (near_corner || short_piece) && t1 >= 0 && u1 > 0 && u1 < 1 && u0 < u1;
}

/* The same where the record before the last is an arc's offset and the
 * last record, shorter than the tolerance, the step from that arc's end to
 * the end of the offset of an edge too short to keep (wholly inside the
 * arc's offset circle, spent): b, a segment, leaves that circle across the
 * arc's record ahead of where it meets the step's line.  Joined to the
 * step run on along its line, b started past the arc's offset, whose cut
 * there left the step's run-on as a chord from inside the circle to b's
 * line, 28 units short of the distance (a hole grown by 192 past an arc
 * of radius 452, a side of 46 and a tip); mitred on the step's line, b cut
 * the corner 1.9 deep (an island grown by 495 past a bump of radius 800
 * and a side of 60 between two closing corners).  The corner is the
 * arc's. */
static bool crosses_arc_before(const mat_cont_struc *arc, const mat_cont_struc *last, const mat_cont_struc *b)
{
    double t1 = 0, u1 = 0, l1 = 0, lb = 0;
    if (!line_crossing(&last->e.seg, &b->e.seg, &t1, &u1, &l1, &lb) || l1 >= mat_vec_tol || t1 < 0 || u1 <= 0 ||
        u1 >= 1)
        return false;
    const point c = arc->e.curve.pc;
    const dpt v = {(double)c.x, (double)c.y};
    const double r = pt_dist(arc->e.curve.ps, c);
    double ts[2];
    if (pt_dist(e_pe(last), c) >= r || !mat_vec_seg_line_circle(b, v, r, ts))
        return false;
    const bool cw = MAT_CURVE_GET_CW(arc->e.curve.flags) != 0;
    const double sweep = sweep_about(c, arc->e.curve.ps, arc->e.curve.pe, cw);
    for (double u0 : ts) {
        if (u0 <= 0 || u0 >= u1)
            continue;
        const point X = round_pt(seg_line_point(b, u0));
        if (!pt_eq(X, arc->e.curve.pe) && sweep_about(c, arc->e.curve.ps, X, cw) < sweep)
            return true;
    }
    return false;
}

/* Where the true offset lines of the last edge and of the side (both
 * segments) cross, rounded as a corner between them is (exact_cross_of),
 * when that crossing lies more than a unit inside both edges' extents. */
static bool side_meets_last_edge(const mat_cont_struc *last_edge, const mat_cont_struc *side, double distance,
                                 point *Q)
{
    exact_line la, lb;
    double den;
    if (!is_seg(last_edge) || !is_seg(side) || !offset_line_of(last_edge->e.seg, distance, &la) ||
        !offset_line_of(side->e.seg, distance, &lb) || !offset_lines_cross(&la, &lb, &den, Q))
        return false;
    auto inside = [Q](const mat_seg &s, const exact_line &l) {
        return ((double)Q->x - s.ps.x) * l.u.x + ((double)Q->y - s.ps.y) * l.u.y > 1 &&
               ((double)s.pe.x - Q->x) * l.u.x + ((double)s.pe.y - Q->y) * l.u.y > 1;
    };
    return inside(last_edge->e.seg, la) && inside(side->e.seg, lb);
}

/* The first offset edge after the start, where the line holds only the
 * rest of the start edge's offset past the seed's join (see top_connect):
 * that rest may lie wholly within the band the next side sweeps, spent as
 * spent_behind tells.  The line then starts again on the side's offset,
 * which the closing joins to the seed's (the two cross where the spent
 * piece lay).  Joined at the piece's far end, the side's offset was swung
 * onto it as a spike's fold and ran 15 units off its line into the margin
 * (a shrink of 1,186 past a bump starting at its top, turning 9 degrees
 * onto a side of 7,894).  Only where the line closes on a side (the last
 * edge a segment): the closing tells the outline from a swallowtail by
 * the side of the gap between the line's ends on which the last edge's
 * end lies.  Closing instead on the first half of a bump split at its
 * top (its offset the seed, the piece the rest of the bump's own offset),
 * the gap ran from the notch's offset before that half across the half's
 * offset to the side's offset start, 147 units past where the side's
 * offset crosses the half's, and the top lay on the outline's side of it:
 * the outline was dropped, and the retry at a tenth less cut the margin
 * by 17 (a shrink of 170, a bump of radius 234 between a notch and a
 * side).  The side's offset starts where it crosses the last edge's, the
 * corner the closing puts there: the part before that crossing lies past
 * the last edge's offset, within the margin, and an offset met on the way
 * round could cross it there and close the loop short.  So the offset of
 * the diagonal before the top of a convex heptagon shrunk by 40,000 met
 * the right side's 3,622 units above the top's offset and the loop closed
 * there, without the 3,621 units left of the top's offset.  *done when
 * new_edge is taken so. */
int mat_vec_drop_spent_start(mat_vec_eng *eng, const mat_cont_struc *in_edge, char last,
                             const mat_cont_struc *new_edge, bool *done)
{
    *done = false;
    sa *line = eng->line;
    if (line->num != 1 || last || !is_seg(new_edge) || !is_seg(&line->s[0]) || mat_vec_literal_rules_on() ||
        eng->bite || eng->faded || eng->bite_round || !is_seg(MAT_POLY_EDGE(eng->poly, eng->poly->e.poly.nedge - 1)))
        return 0;
    /* An edge too short to keep goes the faded edge's way. */
    if (mat_vec_edge_size(new_edge) < mat_vec_tol && mat_vec_side_skip &&
        !small_arc_kept(eng, in_edge, new_edge, last))
        return 0;
    if (!spent_behind(&line->s[0].e.seg, &new_edge->e.seg, eng->distance, mat_vec_corner_len + 2) ||
        ends_on_opening_round(&line->s[0], new_edge, e_ps(in_edge), eng->distance))
        return 0;
    mat_vec_exact_note(in_edge, eng->distance, 0);
    mat_cont_struc side = *new_edge;
    point Q;
    if (side_meets_last_edge(MAT_POLY_EDGE(eng->poly, eng->poly->e.poly.nedge - 1), in_edge, eng->distance, &Q) &&
        !pt_eq(Q, side.e.seg.pe))
        side.e.seg.ps = Q;
    line->num = 0;
    mat_vec_line_touched(line, 0);
    TOV_TRY(mat_vec_sa_append(&side, line, 100));
    *done = true;
    return 0;
}

/* Where the offset that the run-on record r stands for truly ends, or
 * null: a side's offset ending within a few units of its corner with the
 * side before is run on 201 units along its line (see mat_vec_join_segs),
 * a length of no meaning when the next offset asks whether the record is
 * spent.  Three offsets meeting all but in a point (a side of 111 between
 * two corners closing by 92 and 13 degrees), the middle one's run-on
 * passed the next offset's end, so it was not taken as spent: the next
 * corner was cut at the run-on's end and the next offset joined by a step
 * back to its own end, leaving the chord 32 units inside the margin.  The
 * record keeps its direction (a true part of a unit or two has none).
 * A true part of none at all (the corner rounded onto the offset's end)
 * stops at the record's start: the run-on is spent where the next offset
 * passes its start.  Taken as no stop, the run-on's far end, 201 units on,
 * lay past the next offset's end, and that offset was moved to start there
 * (a side of 115 between corners turning by 96 and 12 degrees, grown by
 * 104: 25 units lost inside the margin of the next side). */
[[gnu::noinline]] static const point *run_on_stop(const mat_vec_eng *eng, const mat_cont_struc *r)
{
    const point a = e_ps(r), b = e_pe(r), c = eng->run_on_end;
    if (pt_eq(c, a) && pt_eq(a, eng->run_on_ps) && pt_eq(b, eng->run_on_pe) && !pt_eq(a, b))
        return &eng->run_on_end;
    if (!pt_eq(a, eng->run_on_ps) || !pt_eq(b, eng->run_on_pe) ||
        ((double)c.x - a.x) * ((double)b.x - a.x) + ((double)c.y - a.y) * ((double)b.y - a.y) <= 0)
        return nullptr;
    return &eng->run_on_end;
}

/* Notes the line's last record when it is the run-on of a side's offset
 * joined to the side before it (see run_on_stop). */
[[gnu::noinline]] static void note_run_on(mat_vec_eng *eng, const mat_vec_join_res *j, const mat_cont_struc *new_edge)
{
    const sa *line = eng->line;
    if (line->num == 0 || !pt_eq(e_ps(&line->s[line->num - 1]), e_ps(&j->second)) ||
        !pt_eq(e_pe(&line->s[line->num - 1]), e_pe(&j->second)))
        return;
    eng->run_on = 1;
    eng->run_on_ps = e_ps(&j->second);
    eng->run_on_pe = e_pe(&j->second);
    eng->run_on_end = e_pe(new_edge);
}

/* Whether e is a segment shorter than a record (mat_vec_edge_size under
 * 10), asked of every corner's second piece: most fail on x alone. */
static inline bool seg_under_record(const mat_cont_struc *e)
{
    return is_seg(e) && (unsigned long long)((long long)e->e.seg.pe.x - e->e.seg.ps.x + 9) < 19 &&
           (unsigned long long)((long long)e->e.seg.pe.y - e->e.seg.ps.y + 9) < 19;
}

/* Whether the join's second piece, a segment shorter than a record, stays
 * apart from the record before it (see mat_vec_add_offset_edge): called
 * only for such a piece, out of the per-corner path. */
[[gnu::noinline]] static bool second_piece_apart(const sa *line, const mat_vec_join_res &j,
                                                 const mat_cont_struc *new_edge)
{
    return (j.tri_connect ? is_arc(&j.third) : !j.bridged && pt_eq(e_pe(&j.second), e_pe(new_edge))) &&
           !mat_vec_literal_rules_on() && line->num > 0 && pt_eq(e_pe(&line->s[line->num - 1]), e_ps(&j.second)) &&
           mat_vec_merge_bends(&line->s[line->num - 1], &j.second);
}

/* Whether an arc's offset among the records the run-on of `side` would cut
 * off (those after the one it crossed, eng->side_leg_hit) passes more than
 * a unit beyond the line of the next offset new_edge, the mitre's second
 * leg, on the side away from the run-on.  Without such an arc the cut
 * leaves the mitre whole, as it must (sides alone folding back). */
[[gnu::noinline]] static bool arc_past_leg(const mat_vec_eng *eng, const mat_cont_struc *side,
                                           const mat_cont_struc *new_edge)
{
    const sa *line = eng->line;
    const point a = e_ps(new_edge), b = e_pe(new_edge);
    const double len = pt_dist(a, b);
    if (len < 1 || eng->side_leg_hit < 0 || eng->side_leg_hit >= line->num)
        return false;
    auto off = [&](point p) { return side_dist(a, b, len, p); };
    const double in = off(e_ps(side));
    for (int i = eng->side_leg_hit + 1; i < line->num; i++) {
        const mat_cont_struc *r = &line->s[i];
        if (!is_arc(r))
            continue;
        for (point p : {e_ps(r), arc_mid(r), e_pe(r)})
            if ((in > 0 && off(p) < -1) || (in < 0 && off(p) > 1))
                return true;
    }
    return false;
}

/* The append of the first leg of the mitre j, at a sharp tip after an
 * arc's offset (the line's last record), gave status st.  A leg longer
 * than twice the distance (the tip turns by more than 127 degrees) may
 * reach back across the line: cut where it first crosses a record before
 * the arc's offset, it would take that offset's rest off with the loop it
 * closes, while the side's offset new_edge, prolonged back to the mitre's
 * corner, passes inside that rest (a slot grown shut between an arc's
 * offset and the sides after it lost a lens 600 deep of the arc's offset
 * that way, a hole grown by 15,534).  The append then leaves the line as
 * it was and gives leg_back_status (see leg_probe), and the round about
 * the tip is taken instead (*done): it keeps the distance and meets the
 * earlier offset where the two truly cross.  Any other status stays.
 * So for a side's offset `side` run on to the corner as the first leg
 * (see side_leg_back) where an arc's offset the cut would take off passes
 * beyond the second leg (arc_past_leg): the side's offset is kept as it
 * was and the round about the corner's vertex starts at its end. */
[[gnu::noinline]] static int leg_crosses_back(mat_vec_eng *eng, int st, const mat_cont_struc *new_edge,
                                              const mat_vec_join_res &j, char last, bool apart, bool *done,
                                              const mat_cont_struc *side, const mat_cont_struc *in_edge)
{
    if (st != leg_back_status)
        return st;
    if (side) {
        mat_cont_struc round;
        if (!is_seg(new_edge) || j.tri_connect || j.bridged || !arc_past_leg(eng, side, new_edge) ||
            !vertex_round(e_pe(side), e_ps(new_edge), e_ps(in_edge), eng->distance, &round))
            return mat_vec_append(eng, &j.first, last, apart);
        TOV_TRY(mat_vec_append(eng, side, last));
        *done = true;
        return round_then(eng, &round, new_edge, last);
    }
    const double dx = (double)e_pe(&j.first).x - e_ps(&j.first).x, dy = (double)e_pe(&j.first).y - e_ps(&j.first).y;
    mat_cont_struc round;
    if (!is_seg(new_edge) || j.tri_connect || dx * dx + dy * dy <= 4 * eng->distance * eng->distance ||
        mat_vec_literal_rules_on() ||
        !vertex_round(e_ps(&j.first), e_ps(new_edge), e_ps(leg_probe.in_edge), eng->distance, &round))
        return mat_vec_append(eng, &j.first, last, apart);
    *done = true;
    return round_then(eng, &round, new_edge, last);
}

/* The append of the first leg of the mitre j gave status st.  Given
 * leg_tail_status (see tail_bulges_past), the line's last record, the
 * side's offset `dropped` that the leg would have run on, goes back as it
 * was and the round about the vertex is taken from its end to the next
 * side's offset instead (*done): the round keeps the distance and meets
 * the arc's offset where the two circles truly cross, past the bulge.
 * Where that round cannot be had, the leg is appended as any (*st 0);
 * any other status stays, for leg_crosses_back. */
[[gnu::noinline]] static int leg_tail_round(mat_vec_eng *eng, int *st, const mat_cont_struc &dropped,
                                            const mat_cont_struc *in_edge, const mat_cont_struc *new_edge,
                                            const mat_vec_join_res &j, char last, bool apart, bool *done)
{
    if (*st != leg_tail_status)
        return 0;
    *st = 0;
    sa *line = eng->line;
    mat_cont_struc round;
    if (!is_seg(&dropped) || !is_seg(new_edge) || !pt_eq(e_ps(&dropped), e_ps(&j.first)) ||
        line->num >= line->n_alloc ||
        !vertex_round(e_pe(&dropped), e_ps(new_edge), e_ps(in_edge), eng->distance, &round)) {
        TOV_TRY(mat_vec_append(eng, &j.first, last, apart));
        return 0;
    }
    line->s[line->num++] = dropped;
    mat_vec_line_touched(line, line->num - 1);
    *done = true;
    return round_then(eng, &round, new_edge, last);
}

int mat_vec_add_offset_edge(mat_vec_eng *eng, const mat_cont_struc *in_edge, char last,
                            const mat_cont_struc *new_edge)
{
    sa *line = eng->line;
    TOV_CHECK(MAT_VEC_SA_OK(line), MAT_VEC_SA_TEXT("offset_line"), MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(eng->loops, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(new_edge, MAT_VEC_ERR_ARG);
    TOV_CHECK(is_seg(in_edge) || is_arc(in_edge),
              "( ((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) == 4))",
              MAT_VEC_ERR_ARG);
    TOV_ASSERT(line->num >= 0, MAT_VEC_ERR_ARG);
    exact_note(in_edge, eng->distance, 0);
    if (line->num == 0) {
        leg_probe.armed = false; /* nor is one left from another line */
        mat_vec_line_touched(line, 0);
        TOV_TRY(mat_vec_sa_append(new_edge, line, 100));
        return 0;
    }
    /* Everything below may drop or change the last record. */
    mat_vec_line_touched(line, line->num - 2);
    if (mat_vec_edge_size(new_edge) < mat_vec_tol && mat_vec_side_skip &&
        !small_arc_kept(eng, in_edge, new_edge, last)) {
        if (eng->bite_round && eng->bite_skip > 0) {
            /* A later bite of a row the round is to pass. */
            eng->bite_skip--;
            if (!last)
                return 0;
            /* The row's last bite is the line's last edge (see
             * bite_round_ahead): the round closes the line.  Not taken,
             * the edge goes on as any bite. */
            eng->bite_round = 0;
            bool done = false;
            TOV_TRY(bite_round_closing(eng, last, &done));
            if (done) {
                eng->bite = 0;
                eng->faded = 0;
                return 0;
            }
        }
        if (eng->bite_round && !mat_vec_literal_rules_on()) {
            /* The faded edge after the row (see faded_after_row): round
             * the row's ends to its offset, which stays a record and is
             * joined to the next offset as any corner is. */
            eng->bite_round = 0;
            bool done = false;
            TOV_TRY(bite_round(eng, e_ps(new_edge), new_edge, last, &done));
            if (done) {
                eng->bite = 0;
                eng->faded = 0;
                return 0;
            }
        }
        eng->bite = inside_out(in_edge, eng->distance);
        if (eng->bite) {
            eng->bite_ps = e_ps(in_edge);
            eng->bite_pe = e_pe(in_edge);
            if (eng->faded == 1 && !mat_vec_literal_rules_on()) {
                TOV_TRY(faded_into_bite(eng, last));
                TOV_TRY(faded_side_before_bite(eng, last));
            }
        }
        const bool edge_faded = is_arc(in_edge) || (is_seg(in_edge) && !mat_vec_literal_rules_on());
        if (eng->faded == 1 && edge_faded && !eng->bite && !mat_vec_literal_rules_on()) {
            /* A second edge too short to keep right after the first: the
             * corners of the first are taken now, with this one's offset
             * as the next edge, which then stays the line's last record,
             * and the corner after this one is taken as any faded edge's.
             * Joined across both, the line passes over the round of the
             * corner between them where that corner opens (a sharp tip
             * between two notch arcs).  So also where the second is the
             * line's last edge: its offset then ends the line, and the
             * closing takes the corner after it as a faded edge's.  Left
             * to the closing as two edges passed over, the line was
             * bridged from the offset before them to its start by one arc
             * across the tip's round (41 units deep, a hole grown by 254
             * past two notches of radii 270 and 364). */
            bool done = false;
            TOV_TRY(faded_arc_corner(eng, in_edge, new_edge, last, &done));
            if (done) {
                eng->faded_arc = *in_edge;
                return 0;
            }
        }
        eng->faded = eng->faded == 0 && edge_faded && !eng->bite ? 1 : 2;
        eng->faded_arc = *in_edge;
        /* The line may run on past the end of the offset of the side
         * before the bite (left running on 201 units by mat_vec_join_segs
         * for the next corner to cut back): the round about the bite's
         * first end begins where that offset ends.  Left off the circle,
         * the round was given up and the run-on's end was joined straight
         * to the next offset, which starts inside that circle, cutting the
         * round of the tip 170 deep (a grow of 274 past a side meeting a
         * bite of radius 257).  An arc before the bite whose offset was
         * kept though too short (see faded_before_bite) runs on alike when
         * that offset is a chord: left on past it, the line ended 73 units
         * from the bite's first end and the step to the next offset cut
         * the tip's round 110 deep (a grow of 173 past a notch of radius
         * 187 meeting a bite of radius 164). */
        const mat_cont_struc *side = eng->bite ? prev_offset_input(eng->poly, in_edge) : NULL;
        const mat_cont_struc run_on = line->s[line->num - 1];
        mat_cont_struc cut;
        const bool cut_back = side && !mat_vec_literal_rules_on() &&
                              (is_seg(side) || (is_arc(side) && faded_before_bite(eng, side, in_edge))) &&
                              is_seg(&run_on) &&
                              pt_eq(e_pe(side), e_ps(in_edge)) &&
                              fabs(pt_dist(e_pe(&run_on), e_ps(in_edge)) - fabs(eng->distance)) > 2 &&
                              run_on_cut(eng->distance, side, &run_on, &cut);
        if (cut_back)
            line->s[line->num - 1] = cut;
        const bool ahead = eng->bite && bite_round_ahead(eng, in_edge, last);
        /* No round taken: the run-on stays for the join to cut back. */
        if (cut_back && !ahead)
            line->s[line->num - 1] = run_on;
        if (ahead) {
            if (!last) {
                eng->bite_round = 1;
                return 0;
            }
            bool done = false;
            TOV_TRY(bite_round_closing(eng, last, &done));
            if (done)
                return 0;
        }
        bool done = false;
        TOV_TRY(vanished_arc_corner(eng, in_edge, last, &done));
        if (done) {
            eng->faded = 0;
            return 0;
        }
        const mat_cont_struc lr = line->s[line->num - 1];
        if (mat_vec_len_within_tol((long long)e_pe(&lr).x - e_pe(new_edge).x,
                                   (long long)e_pe(&lr).y - e_pe(new_edge).y, mat_vec_tol, false)) {
            if (vanished_end_tilts(&lr, e_pe(new_edge), eng->distance, eng->is_island != eng->positive)) {
                const mat_cont_struc step = mat_cont_seg_rec(e_pe(&lr), e_pe(new_edge));
                /* The last edge, its offset ending by the line's start: the
                 * step crossed the line's first record there and closed the
                 * loop at once, straight across the round of the corner
                 * before the edge where it starts on that round (a side of
                 * 22 units between two corners that open, the step 3.7
                 * units inside a round of 176).  The line's end stays for
                 * the closing, which takes both corners of the edge (see
                 * close_past_faded). */
                const point v1 = e_ps(in_edge);
                const double r = fabs(eng->distance);
                if (last && eng->faded == 1 && !mat_vec_literal_rules_on() && fabs(pt_dist(e_pe(&lr), v1) - r) <= 2 &&
                    edge_passes_near(&step, v1, r))
                    return 0;
                /* The record crosses the short offset before its own end:
                 * its rest lies on the short edge's side of that offset,
                 * nearer the short edge than the distance, and the step
                 * from there keeps that depth (a notch's offset ran 90
                 * units past the offset of a bump of radius 268 shrunk by
                 * 236, its end 165 from the bump, and the loop was dropped
                 * as too near the input).  The record is cut where it
                 * crosses and the short offset's rest taken from there. */
                if (!mat_vec_literal_rules_on() && runs_past_short_offset(&lr, new_edge)) {
                    bool done = false;
                    TOV_TRY(vanished_end_cut(eng, &lr, in_edge, new_edge, last, &done));
                    if (done)
                        return 0;
                }
                TOV_TRY(mat_vec_append(eng, &step, last));
                return 0;
            }
            mat_cont_struc moved;
            TOV_TRY(set_end(&lr, e_pe(new_edge), 0, &moved));
            /* An arc's end moved off its circle swings the refitted centre,
             * and the arc's other part then passes nearer the input: the
             * arc keeps its circle up to where it meets the short edge's
             * offset, or else the round about that edge's end. */
            if (!mat_vec_literal_rules_on() && mat_vec_centre_swung(&lr, &moved)) {
                bool done = false;
                TOV_TRY(vanished_end_cut(eng, &lr, in_edge, new_edge, last, &done));
                if (done)
                    return 0;
            }
            line->num--;
            TOV_TRY(mat_vec_append(eng, &moved, last));
        }
        return 0;
    }
    if (eng->bite_round) {
        eng->bite_round = 0;
        bool done = false;
        TOV_TRY(bite_round(eng, e_ps(new_edge), new_edge, last, &done));
        if (done) {
            /* new_edge is the line's now: an edge too short to keep
             * after it is the first passed over since a kept one (the
             * bite's mark of several would leave its corners unrounded:
             * a tip after it lost 65 units of its round). */
            eng->bite = 0;
            eng->faded = 0;
            return 0;
        }
    }
    if (is_arc(new_edge))
        while (line->num > 1 && between(new_edge, in_edge, &line->s[line->num - 1]))
            line->num--;
    if (is_arc(new_edge) && run_on_spent_in_arc(line, new_edge, eng->distance))
        line->num--;
    /* A spent piece of a side's offset goes before the join (see
     * spent_behind), also where an arc's offset comes before it: the
     * corner is then the arc's with the next side. */
    if (is_seg(new_edge) && !mat_vec_literal_rules_on())
        while (line->num > 1 && is_seg(&line->s[line->num - 1]) &&
               pt_eq(e_pe(&line->s[line->num - 2]), e_ps(&line->s[line->num - 1])) &&
               spent_behind(&line->s[line->num - 1].e.seg, &new_edge->e.seg, eng->distance, mat_vec_corner_len + 2,
                            eng->run_on ? run_on_stop(eng, &line->s[line->num - 1]) : nullptr) &&
               !ends_on_opening_round(&line->s[line->num - 1], new_edge, e_ps(in_edge), eng->distance) &&
               !ends_on_faded_round(eng, &line->s[line->num - 1], new_edge))
            line->num--;
    const bool bite = eng->bite != 0;
    eng->bite = 0;
    const bool faded = eng->faded == 1;
    eng->faded = 0;
    if ((bite || faded) && crosses_record_before(line, new_edge))
        line->num--;
    mat_vec_join_res j;
    bool behind = false;
    TOV_TRY(start_crossed_behind(eng, in_edge, last, new_edge, &j, &behind));
    arc_pieces = {eng, in_edge, last, -1};
    const int js = behind ? 0 : mat_vec_join(line, new_edge, 0, eng->distance, &j);
    arc_pieces = {};
    TOV_TRY(js);
    if (!j.connected)
        return 0;
    if (bite && j.bridged && !mat_vec_literal_rules_on()) {
        bool done = false;
        TOV_TRY(bite_corner(eng, new_edge, last, &done));
        if (done)
            return 0;
    }
    /* Whatever joins the two sides (a bridge, a bevel or clipped mitre of
     * two segments, a mitre of two arcs' tangents) passes over the faded
     * arc alike. */
    if (faded && !mat_vec_literal_rules_on()) {
        /* Its appends are not the leg's (see leg_probe). */
        leg_probe.armed = false;
        bool done = false;
        TOV_TRY(faded_arc_corner(eng, in_edge, new_edge, last, &done));
        if (done)
            return 0;
    }
    if (j.bridged && !mat_vec_literal_rules_on())
        round_bridge(eng, e_ps(in_edge), &j.first);
    /* A corner that opens keeps the distance from its vertex: a join
     * passing nearer (a bevel, a mitre leg along the chord that stands for
     * an arc's small offset, a bridging circle centred off the vertex)
     * goes round the vertex instead. */
    mat_cont_struc round, round2;
    if (!mat_vec_literal_rules_on() && join_passes_near(j, e_ps(in_edge), fabs(eng->distance))) {
        leg_probe.armed = false;
        const point a = e_pe(&line->s[line->num - 1]), v = e_ps(in_edge);
        if (vertex_round(a, e_ps(new_edge), v, eng->distance, &round)) {
            return round_then(eng, &round, new_edge, last);
        }
        const long idx = in_edge - MAT_POLY_EDGE(eng->poly, 0);
        const mat_cont_struc *prev = idx > 0 && idx < eng->poly->e.poly.nedge ? in_edge - 1 : NULL;
        /* The arc before the corner kept no part of its offset: a bump's
         * offset too small to keep, and lying wholly beyond the offset of
         * the side before it (a spike narrower than twice the distance),
         * so that side's offset ran on to its end across the round about
         * v, and the bridge from there cut the round (52 deep for a shrink
         * of 310 past a notch's tip).  The side's offset is cut where it
         * leaves the circle and the round taken from there; with the
         * records before it, the round closes the loop the spike leaves,
         * which is cut off as any. */
        dpt X;
        mat_cont_struc cut;
        const mat_cont_struc lr = j.drop_last ? j.first : line->s[line->num - 1];
        if (prev && is_arc(prev) && pt_eq(e_pe(prev), v) && line->num > 1 && pt_eq(e_pe(&lr), a) &&
            pt_dist(a, v) > fabs(eng->distance) + 2 &&
            edge_circle_cross(&lr, {(double)v.x, (double)v.y}, fabs(eng->distance), true, &X) &&
            !pt_eq(round_pt(X), e_ps(&lr)) && !pt_eq(round_pt(X), a) &&
            vertex_round(round_pt(X), e_ps(new_edge), v, eng->distance, &round)) {
            TOV_TRY(set_end(&lr, round_pt(X), 0, &cut));
            mat_vec_line_touched(line, line->num - 2);
            line->s[line->num - 1] = cut;
            return round_then(eng, &round, new_edge, last);
        }
        /* The side before the corner ended within a few units of its
         * corner with the side before it, and its offset was run on along
         * its line (see run_on_stop), out of the round about v: the round
         * starts where that offset truly ends, the run-on cut back there
         * (dropped when what is left is shorter than 3 units).  Bridged
         * from the run-on's end, the line passed 4.6 units outside the
         * input across the mouth of a slit (a shrink of 373, the slit's
         * end turning by 180 degrees).  So also where the run-on is the
         * chord that stands for the small offset of an arc before the
         * corner, crossed by the offset before it a few units short of its
         * end, and the join dropped it for the first leg of a mitre: that
         * leg, the chord's line, leaves the arc's offset at half the arc's
         * sweep to its tangent and passes well inside the round (330 units
         * from a tip of 4.5 degrees between notches of radii 552 and 942,
         * grown by 486, the chord of the first one's offset run on from 3
         * units short of its end: material lost 12.9 deep). */
        const mat_cont_struc *rec = &line->s[line->num - 1];
        const bool chord = j.drop_last && prev && is_arc(prev);
        const point *stop = eng->run_on && (chord || !j.drop_last) && is_seg(rec) ? run_on_stop(eng, rec) : nullptr;
        if (stop && prev && pt_eq(e_pe(prev), v) && line->num > 1 &&
            (chord || (is_seg(prev) && pt_dist(a, v) > fabs(eng->distance) + 2))) {
            const bool whole = pt_dist(*stop, e_ps(rec)) < 3;
            const point from = whole ? e_ps(rec) : *stop;
            if (vertex_round(from, e_ps(new_edge), v, eng->distance, &round) &&
                (whole || set_end(rec, from, 0, &cut) == 0)) {
                mat_vec_line_touched(line, line->num - 2);
                if (whole)
                    line->num--;
                else
                    line->s[line->num - 1] = cut;
                return round_then(eng, &round, new_edge, last);
            }
        }
        /* A side too short to keep its offset between the line's end and
         * the corner: round its start, then its end, from where their
         * circles cross. */
        point x;
        if (prev && is_seg(prev) && pt_eq(e_pe(prev), v) && side_top(e_ps(prev), v, eng->distance, &x) &&
            vertex_round(a, x, e_ps(prev), eng->distance, &round) &&
            vertex_round(x, e_ps(new_edge), v, eng->distance, &round2)) {
            TOV_TRY(mat_vec_append(eng, &round, last));
            TOV_TRY(mat_vec_append(eng, &round2, last));
            TOV_TRY(mat_vec_append(eng, new_edge, last));
            return 0;
        }
    }
    const mat_cont_struc dropped = line->s[line->num - 1];
    if (j.drop_last) {
        line->num--;
        eng->side_leg = 1;
    }
    const bool first_apart = j.drop_last ? trimmed_piece_apart(line, &dropped, &j.first)
                                         : j.tri_connect && mat_vec_edge_size(&j.first) < 10 &&
                                               mitre_legs_bend_arc(line, j);
    eng->join = &j; /* read only by this append (see tail_bulges_past) */
    int first_st = mat_vec_append(eng, &j.first, last, first_apart | MAT_VEC_APPEND_JOIN_FIRST);
    eng->join = nullptr;
    eng->side_leg = 0;
    if (first_st != 0) {
        bool done = false;
        TOV_TRY(leg_tail_round(eng, &first_st, dropped, in_edge, new_edge, j, last, first_apart, &done));
        if (done)
            return 0;
        TOV_TRY(leg_crosses_back(eng, first_st, new_edge, j, last, first_apart, &done,
                                 j.drop_last ? &line->s[line->num] : nullptr, in_edge));
        if (done)
            return 0;
    }
    /* Likewise a mitre's second leg onto an arc's offset, shorter than a
     * record (a corner opening by a few degrees): merged into the first
     * leg, it swung that leg's end onto the arc offset's start, off its
     * offset line.  So does the rest of an arc's offset past the point
     * where the side's offset crosses it, when that rest is shorter than a
     * record (the side crossed a short arc's offset a few units before its
     * end): its chord, merged, moved the side's end 8 units along the
     * circle and tilted the side's offset 6 units off its line at that end
     * (a hole shrunk by 554 past an arc cut in two at its top).  And so
     * does the rest of a side's offset past its crossing with the record
     * before, where the corner between them closes steeply: merged, a rest
     * of 10 units swung the record's end 10 units off its offset line, and
     * the next side's offset, which spends that rest, met the record on
     * the swung part (a spike's tip of three sides, the middle one 189
     * long, shrunk by 146: material lost 4 units past the margin). */
    const bool second_apart = seg_under_record(&j.second) && second_piece_apart(line, j, new_edge);
    TOV_TRY(mat_vec_append(eng, &j.second, last, second_apart));
    if (j.tri_connect)
        TOV_TRY(mat_vec_append(eng, &j.third, last));
    else if (j.ran_on)
        note_run_on(eng, &j, new_edge);
    return 0;
}

/* ---- closing the line ---- */

static int line_poly_contains(const sa *line, point v, bool *in, int *orient, limits *box, bool *built)
{
    *built = false;
    /* A single segment closes on itself: no area, nothing to be inside of
     * (and no polygon to build, whose orientation would be asked of it). */
    if (line->num == 1 && !is_arc(&line->s[0]))
        return 0;
    mat_cont_struc *p = NULL;
    if (mat_vec_loop_to_poly(line, &p) != 0 || !p)
        return 0;
    int inside = 0;
    const int st = mat__query_point_in_cont_poly(p, &v, &inside);
    *in = inside != 0;
    *orient = MAT_POLY_GET_ISLAND(p) ? 1 : 0;
    *box = MAT_POLY_LIM(p)->e.lim.limits;
    mat__poly_free(p);
    TOV_TRY(st);
    *built = true;
    return 0;
}

/* The closing joins a corner again when the line's ends lie this far
 * apart on the axis where they differ most. */
static bool far_apart(point a, point b, int tol)
{
    const long long gx = (long long)b.x - a.x, gy = (long long)b.y - a.y;
    const long long gap = llabs(gx) > llabs(gy) ? gx : gy;
    return llabs(gap) >= 2LL * tol - 1;
}

/* Where segment s meets the circle of radius r about v (by 2 units): its
 * start when that lies on the circle, else the foot of v on s when that
 * does (s runs on an offset line prolonged back past its corner point,
 * tangent to the circle there; a start leg, the next offset prolonged back
 * along its tangent, has that foot at its very end, which counts), or the
 * foot on s's line behind its start (s starts past its corner point: the
 * start's mitre crossed the offset of an edge too small to keep, and the
 * line's end comes round to that corner); else its start. */
static point seg_point_at(const mat_seg *s, point v, double r)
{
    if (fabs(pt_dist(s->ps, v) - r) <= 2)
        return s->ps;
    const double ax = s->ps.x, ay = s->ps.y, ux = (double)s->pe.x - ax, uy = (double)s->pe.y - ay;
    const double uu = ux * ux + uy * uy;
    if (uu < 1)
        return s->ps;
    const double t = ((v.x - ax) * ux + (v.y - ay) * uy) / uu;
    if (t > 1)
        return s->ps;
    const point F = round_pt({ax + t * ux, ay + t * uy});
    return fabs(pt_dist(F, v) - r) <= 2 ? F : s->ps;
}

/* Whether the line's last record, an arc, crosses the first, a segment
 * (prolonged back where need be), as any such corner is joined along the
 * line: the arc is then cut where they cross, in *j.  Bridged from the
 * arc's end instead, the line would keep the arc past the crossing, where
 * its offset no longer keeps the distance (the arc ends at a sharp tip
 * whose next side's offset has vanished).
 * Likewise a last record that is a segment and a first that is an arc (run
 * on back along its circle where need be): the segment is cut where they
 * cross and the arc starts there.  Three offsets may all but meet at the
 * line's start: the seed's, that of a short side after it, which keeps a
 * piece shorter than a record between the two crossings, and that of the
 * arc after the short side.  The piece goes, and the line starts with the
 * arc's offset a few units past where the seed's offset crosses its
 * circle, so the seed's offset, coming last, does not cross it.  Bridged
 * from that offset's end, the line ran on past the crossing along the
 * seed's offset to its end, across the corner, and came back by an arc
 * tangent to it (a radius of 11,824), 75 units outside the input (a hole
 * shrunk by 229 past a tip of 71 degrees before a notch of radius 565, the
 * short side's offset keeping 5 units, the seed's offset crossing the
 * notch's 8 units before its start).
 * The last arc may be spent whole: a loop cut where it crossed the first
 * record left the line that record's part before the crossing and the
 * arc's rest past it, two tails of one crossing holding no area.  The
 * join trims the arc to a point there, a segment record.  Bridged instead,
 * the line came back from the arc's end to the first record's start by an
 * arc of radius 232,920 dipping 45 units across both, a sliver kept with
 * the outline that made the ring cross itself (an island shrunk by 17,021
 * past a notch's offset meeting a side's offset all but tangent, 0.07
 * units across the circle). */
static int mixed_closing_crosses(const mat_vec_eng *eng, mat_vec_join_res *j, bool *crosses)
{
    const sa *line = eng->line;
    *crosses = false;
    if (mat_vec_literal_rules_on() || line->num < 2)
        return 0;
    const mat_cont_struc *l = &line->s[line->num - 1], *f = &line->s[0];
    const bool arc_last = is_arc(l) && is_seg(f);
    if (!arc_last && !(is_seg(l) && is_arc(f)))
        return 0;
    const mat_cont_struc fr = *f;
    TOV_TRY(mat_vec_join(line, &fr, 0, eng->distance, j));
    const bool arc_spent = arc_last && j->drop_last && pt_eq(e_ps(&j->first), e_pe(&j->first)) &&
                           pt_eq(e_pe(&j->first), e_ps(&j->second));
    *crosses = j->connected && !j->bridged && !j->tri_connect && (is_arc(&j->first) == arc_last || arc_spent) &&
               is_seg(&j->second) == arc_last;
    return 0;
}

/* The line closing past a last edge too short to keep (ending at V): its
 * corners are taken as any such edge's, with the first record as the edge
 * after it.  A first record started by a mitre across that edge starts
 * past the corner after it, off that corner's round: it starts again where
 * the round meets it, or no round runs there and the join to it cuts the
 * round of the corner before the edge (the tip it follows). */
static int close_past_faded(mat_vec_eng *eng, point V, bool *done)
{
    *done = false;
    sa *line = eng->line;
    const mat_cont_struc *f = &line->s[0];
    mat_cont_struc first = *f;
    const mat_cont_struc leg = *f;
    bool leg_off = false;
    if (is_seg(f)) {
        const point b0 = seg_point_at(&f->e.seg, V, fabs(eng->distance));
        /* Met only at its end: the first record is a start leg, the next
         * offset prolonged back along its tangent, which the round runs
         * onto instead (kept, the round ended on a leg cut down to a
         * point, a ring of its own). */
        leg_off = pt_within(b0, e_pe(f), 2) && line->num > 2 && pt_eq(e_pe(f), e_ps(&line->s[1]));
        if (leg_off) {
            first = line->s[1];
            TOV_TRY(mat_vec_sa_delete(line, 0, 0));
        } else if (!pt_eq(b0, e_ps(f))) {
            TOV_TRY(set_end(f, b0, 1, &first));
        }
    }
    TOV_TRY(faded_arc_corner(eng, MAT_POLY_EDGE(eng->poly, 0), &first, 1, done, true));
    if (leg_off && !*done && line->num > 0) {
        /* Left as it was for the joins that follow. */
        TOV_TRY(mat_vec_sa_append(&leg, line, 100));
        memmove(line->s + 1, line->s, (size_t)(line->num - 1) * sizeof(mat_cont_struc));
        line->s[0] = leg;
    }
    return 0;
}

/* The line's start joins the seeding edge's offset to the first edge's
 * across the edges between, whose offsets are too small to seed from (the
 * second half of an arc split at its top); the main loop offsets those
 * again at its end.  Back at the start of its first record (or cutting a
 * piece of it), the line is cut there, and what is left runs on along
 * their offsets to within a unit or two of where that record ends.  Closed
 * as a loop of its own, it lay along the record a unit or two off, and
 * the two made a ring that crosses itself.  It is the offset the record
 * joined straight across: it takes the record's place in the loop just
 * stored.  *done when it did. */
static int retrace_first_record(mat_vec_eng *eng, bool *done)
{
    *done = false;
    sa *line = eng->line;
    mat_vec_loops *loops = eng->loops;
    if (mat_vec_literal_rules_on() || loops->num == 0 || line->num < 1)
        return 0;
    sa *lp = &loops->loops[loops->num - 1];
    if (lp->num < 3 || !is_seg(&lp->s[0]))
        return 0;
    const point P = e_ps(&lp->s[0]), Q = e_pe(&lp->s[0]);
    int k = 0;
    if (!pt_eq(e_ps(&line->s[0]), P)) {
        /* The piece of the record before the cut: on its line, behind P. */
        const mat_cont_struc &r = line->s[0];
        if (!is_seg(&r) || !pt_eq(e_pe(&r), P) || line->num < 2)
            return 0;
        const double ux = (double)Q.x - P.x, uy = (double)Q.y - P.y, len = hypot(ux, uy);
        const double vx = (double)r.e.seg.ps.x - P.x, vy = (double)r.e.seg.ps.y - P.y;
        if (len < 1 || ux * vx + uy * vy >= 0 || fabs(ux * vy - uy * vx) > 2 * len)
            return 0;
        k = 1;
    }
    const int n = line->num - k;
    mat_cont_struc end = line->s[line->num - 1];
    if (pt_dist(e_pe(&end), Q) > 2 || pt_eq(e_ps(&end), Q))
        return 0;
    if (!pt_eq(e_pe(&end), Q))
        TOV_TRY(set_end(&end, Q, 0, &end));
    const int total = n + lp->num - 1;
    mat_cont_struc *s = (mat_cont_struc *)TOV_MALLOC((size_t)(total + 1) * sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(s), "((unsigned int)(p) > 1000)", MAT_VEC_ERR_ARG);
    memcpy(s, line->s + k, (size_t)n * sizeof(mat_cont_struc));
    s[n - 1] = end;
    memcpy(s + n, lp->s + 1, (size_t)(lp->num - 1) * sizeof(mat_cont_struc));
    memset(s + total, 0, sizeof(mat_cont_struc));
    TOV_FREE(lp->s);
    lp->s = s;
    lp->num = total;
    lp->n_alloc = total + 1;
    line->num = 0;
    *done = true;
    /* The loop was closed on its last record's crossings before these
     * pieces took the record's place.  Where the corner before the pieces
     * closes (the side's offset meets the small edge's offset behind the
     * cut, and a reversed round joins them), the last record crosses them:
     * the loop closes there again, as any cut loop does, rather than
     * keep a small reversed loop in its ring. */
    mat_cont_struc *lastr = &lp->s[lp->num - 1];
    int cut = -1;
    point X = P;
    TOV_TRY(last_cross_with(lp->s, n, lastr, false, &cut, &X));
    if (cut < 0)
        return 0;
    if (is_seg(&lp->s[cut]) && is_seg(lastr))
        exact_corner(&lp->s[cut].e.seg, &lastr->e.seg, 8, &X);
    if (cut > 0)
        TOV_TRY(mat_vec_sa_delete(lp, 0, cut - 1));
    TOV_TRY(set_end(&lp->s[0], X, 1, &lp->s[0]));
    TOV_TRY(set_end(&lp->s[lp->num - 1], X, 0, &lp->s[lp->num - 1]));
    return 0;
}

/* The closing bridges the line's end to its start across two edges passed
 * over: a notch whose offset vanished (a bite) and then the line's last
 * edge, a notch whose offset is too short to keep, the corner after it (V)
 * opening into a sharp tip.  The bridge, tangent to the line's end and to
 * the first record's start, passed inside the round about V (22 units
 * deep, a grow of 155 past notches of radii 138 and 202 before a tip of
 * 11 degrees).  The line is joined instead to the short offset, which
 * ends on that round, as any corner is, and the round about V runs on
 * from there to the first record, where neither the join nor the round
 * comes nearer the tip or the bite's ends than the distance.  *done when
 * the line took them (or was cut away meanwhile). */
[[gnu::noinline]] static int bridge_to_tip_round(mat_vec_eng *eng, const mat_cont_struc *last_in_edge,
                                                          const mat_cont_struc *bridge, bool *done)
{
    *done = false;
    sa *line = eng->line;
    const point V = e_pe(last_in_edge);
    const double r = fabs(eng->distance);
    if (line->num < 2 || !edge_passes_near(bridge, V, r - 1))
        return 0;
    const mat_cont_struc *f = &line->s[0];
    mat_cont_struc off, round;
    if (mat_vec_offset_edge_tol(eng->distance, last_in_edge, &off) != 0)
        return 0;
    const point X = e_pe(&off);
    if (pt_eq(X, e_ps(f)) || !vertex_round(X, e_ps(f), V, eng->distance, &round))
        return 0;
    const long idx = last_in_edge - MAT_POLY_EDGE(eng->poly, 0);
    if (idx < 1 || mat_vec_edge_size(&off) < 1)
        return 0;
    const point B0 = e_ps(last_in_edge - 1), B1 = e_ps(last_in_edge);
    mat_vec_join_res j;
    TOV_TRY(mat_vec_join(line, &off, 0, eng->distance, &j));
    if (!j.connected)
        return 0;
    for (const point p : {V, B0, B1})
        if (join_passes_near(j, p, r - 1))
            return 0;
    *done = true;
    if (j.drop_last)
        line->num--;
    TOV_TRY(mat_vec_append(eng, &j.first, 1));
    if (line->num == 0)
        return 0;
    TOV_TRY(mat_vec_append(eng, &j.second, 1));
    if (line->num == 0)
        return 0;
    if (j.tri_connect) {
        TOV_TRY(mat_vec_append(eng, &j.third, 1));
        if (line->num == 0)
            return 0;
    }
    TOV_TRY(mat_vec_append(eng, &round, 1));
    return 0;
}

/* The line reads as closed by itself when its end lies within the
 * closing's tolerance of its start, and the polygon made of it then runs
 * the last record on to the first record's start.  Where the two are
 * segments whose lines cross elsewhere, that turns the last one off its
 * offset line: past a tip whose short top edge kept a 7-unit piece of its
 * offset (lost from the line's start, which the start step put on the
 * piece), the last side's offset was run on 75 units to the next side's,
 * 6.5 units off its line at its end, and the margin was cut along its last
 * 300 units (2 units past the allowance, a shrink of 109).
 * Both records end at the crossing of their lines instead, when it lies
 * no farther from either end than the ends lie apart. */
[[gnu::noinline]] static void close_on_crossing(sa *line)
{
    if (line->num < 3)
        return;
    mat_cont_struc *f = &line->s[0], *l = &line->s[line->num - 1];
    if (!is_seg(f) || !is_seg(l))
        return;
    const point a = e_pe(l), b = e_ps(f), s = e_ps(l);
    const double mx = (double)b.x - s.x, my = (double)b.y - s.y, m = hypot(mx, my);
    if (m < 1 || pt_eq(a, b) || fabs(mx * ((double)a.y - s.y) - my * ((double)a.x - s.x)) <= m)
        return;
    double t = 0, u = 0, la = 0, lb = 0;
    if (!line_crossing(&l->e.seg, &f->e.seg, &t, &u, &la, &lb) || !(t > 0 && u < 1))
        return;
    const dpt X = {s.x + t * ((double)a.x - s.x), s.y + t * ((double)a.y - s.y)};
    const double gap = pt_dist(a, b) + 2;
    if (!in_range(X) || hypot(X.x - a.x, X.y - a.y) > gap || hypot(X.x - b.x, X.y - b.y) > gap)
        return;
    const point x = round_pt(X);
    if (pt_eq(x, s) || pt_eq(x, e_pe(f)))
        return;
    /* Where the last record is a short piece run back along the record
     * before it (64 units, turned by 171 degrees past the end of a side's
     * offset at an island's shrink of 179), the crossing lies 7.7 units
     * across that record, and the first side, started there, crossed it
     * back: the ring crossed itself.  The closing then stays as run, a
     * short step from the piece's end to the first side's start. */
    const mat_cont_struc *p = &line->s[line->num - 2];
    if (is_seg(p) && pt_eq(e_pe(p), s)) {
        const point p0 = e_ps(p), fe = e_pe(f);
        const __int128 sx = cross128((long long)s.x - p0.x, (long long)s.y - p0.y, (long long)x.x - p0.x,
                                     (long long)x.y - p0.y),
                       se = cross128((long long)s.x - p0.x, (long long)s.y - p0.y, (long long)fe.x - p0.x,
                                     (long long)fe.y - p0.y),
                       s0 = cross128((long long)fe.x - x.x, (long long)fe.y - x.y, (long long)p0.x - x.x,
                                     (long long)p0.y - x.y),
                       s1 = cross128((long long)fe.x - x.x, (long long)fe.y - x.y, (long long)s.x - x.x,
                                     (long long)s.y - x.y);
        if (((sx > 0 && se < 0) || (sx < 0 && se > 0)) && ((s0 > 0 && s1 < 0) || (s0 < 0 && s1 > 0)))
            return;
    }
    l->e.seg.pe = x;
    f->e.seg.ps = x;
}

/* The line read as closed by itself, ending on an arc's offset (its last
 * edge's, ending on the circle of radius |d| about V) a little short of a
 * first record that is a start leg: the offset after V prolonged back
 * along its tangent, from where the seed's offset, mitred across that
 * last edge (its offset too small to seed from), meets it.  The polygon
 * made of the line would run the arc on to the leg's start, its centre
 * refitted through that point off the arc's offset circle, and the arc
 * then bulged into the margin before its own end (2 units at a hole grown
 * by 131 past a notch of radius 213, its offset a radius of 82, the leg
 * starting 5.7 units off that circle).  As at any corner that opens, the
 * line goes round V from the arc's end onto the leg's end, and the leg,
 * outside the circle about V up to there, goes.  *done when it did. */
static int close_leg_round(mat_vec_eng *eng, point V, bool *done)
{
    *done = false;
    sa *line = eng->line;
    if (mat_vec_literal_rules_on() || line->num < 3)
        return 0;
    const mat_cont_struc *f = &line->s[0], *l = &line->s[line->num - 1];
    if (!is_arc(l) || !is_seg(f) || !pt_eq(e_pe(f), e_ps(&line->s[1])))
        return 0;
    const double r = fabs(eng->distance);
    const point a = e_pe(l), b = e_pe(f), s0 = e_ps(f);
    const mat_curve &c = l->e.curve;
    if (pt_dist(s0, V) <= r + 2 || edge_passes_near(f, V, r) ||
        fabs(pt_dist(s0, c.pc) - pt_dist(c.ps, c.pc)) <= 1)
        return 0;
    mat_cont_struc round;
    if (!vertex_round(a, b, V, eng->distance, &round))
        return 0;
    mat_vec_line_touched(line, 0);
    TOV_TRY(mat_vec_sa_delete(line, 0, 0));
    TOV_TRY(mat_vec_append(eng, &round, 1));
    *done = true;
    return 0;
}

/* The closing's way round V from the line's end a lying more than 2 units
 * outside the circle of radius |d| about V: the tangent from a to that
 * circle on the way the offset turns, and the round from there to b on
 * the first record.  Only where the line's last edge `in`, ending at V, is
 * an arc turned inside out (the line then ends where its end lines
 * cross). */
static bool off_circle_round(const mat_vec_eng *eng, const mat_cont_struc *in, point V, point b,
                             mat_cont_struc *tangent, mat_cont_struc *round)
{
    const sa *line = eng->line;
    const double d = eng->distance, r = fabs(d);
    const point a = e_pe(&line->s[line->num - 1]);
    point touch;
    if (!is_arc(in) || !pt_eq(e_pe(in), V) || !inside_out(in, d) || pt_dist(a, V) <= r + 2 ||
        !circle_touch({(double)a.x, (double)a.y}, V, d, &touch) || pt_eq(touch, a) ||
        !vertex_round(touch, b, V, d, round))
        return false;
    *tangent = mat_cont_seg_rec(a, touch);
    return true;
}

int mat_vec_close_line(mat_vec_eng *eng, const mat_cont_struc *last_in_edge)
{
    sa *line = eng->line;
    /* A leg noted by the last corner's join is no closing's (see
     * leg_probe). */
    leg_probe.armed = false;
    if (line->num <= 1)
        return 0;
    mat_vec_line_touched(line, 0); /* the first records change too */
    /* Loop cuts can leave one segment and a point at one of its ends: that
     * line holds no area, and no corner can be joined on a point. */
    if (line->num == 2 && !mat_vec_literal_rules_on()) {
        const mat_cont_struc *r0 = &line->s[0], *r1 = &line->s[1];
        if ((is_seg(r0) && pt_eq(e_ps(r0), e_pe(r0))) || (is_seg(r1) && pt_eq(e_ps(r1), e_pe(r1)))) {
            line->num = 0;
            return 0;
        }
    }
    bool retraced = false;
    TOV_TRY(retrace_first_record(eng, &retraced));
    if (retraced)
        return 0;
    const point V = e_pe(last_in_edge);
    /* A first record that loop cuts have shortened below 10 units cannot
     * take a segment corner: the next record starts where it started. */
    while (line->num > 2 && is_seg(&line->s[0]) && seg_len(&line->s[0]) < 10) {
        const point s0 = e_ps(&line->s[0]);
        TOV_TRY(mat_vec_sa_delete(line, 0, 0));
        /* Where the line's ends lie apart, the corner between two segments
         * is joined again below: the next segment keeps its own start,
         * which lies on its true offset line (a short clipped mitre left
         * by the start step would tilt it, and a sharp corner found by
         * prolonging it would move by several units). */
        const mat_cont_struc *f1 = &line->s[0], *ln = &line->s[line->num - 1];
        if (!(is_seg(f1) && is_seg(ln) && far_apart(e_pe(ln), s0, mat_vec_tol) &&
              far_apart(e_pe(ln), e_ps(f1), mat_vec_tol)))
            TOV_TRY(set_end(&line->s[0], s0, 1, &line->s[0]));
    }
    const bool grow_side = eng->is_island == eng->positive; /* island out or hole in */
    mat_cont_struc *f = &line->s[0];
    mat_cont_struc *l = &line->s[line->num - 1];
    const long long gx = (long long)e_ps(f).x - e_pe(l).x, gy = (long long)e_ps(f).y - e_pe(l).y;
    const long long gap = llabs(gx) > llabs(gy) ? gx : gy;
    const int tol = mat_vec_tol;
    /* The start may have mitred the first record's line onto the line's
     * last side across that edge, and the line then ends a few units short
     * of the first record's start: it reads as closed by itself, and the
     * edge's corners (a tip, say) were passed over by that mitre. */
    if (gap != 0 && llabs(gap) < 2LL * tol - 1 && eng->faded == 1 && !mat_vec_literal_rules_on()) {
        bool done = false;
        TOV_TRY(close_past_faded(eng, V, &done));
        /* The pieces may have closed the line on a crossing, its loop
         * stored as any other. */
        if (line->num == 0)
            return 0;
    }
    if (llabs(gap) >= 2LL * tol - 1) {
        __int128 s = cross128(gx, gy, (long long)V.x - e_pe(l).x, (long long)V.y - e_pe(l).y);
        mat_vec_join_res j;
        mat_cont_struc round;
        point b = e_ps(f);
        /* The last edge was too short to keep its offset: its corners are
         * taken as any such edge's, with the first record as the edge
         * after it.  Bridged from the line's end to the first record, the
         * line would pass over the round of the corner that opens. */
        bool faded_done = false;
        if (eng->faded == 1 && !mat_vec_literal_rules_on()) {
            TOV_TRY(close_past_faded(eng, V, &faded_done));
            f = &line->s[0];
            l = &line->s[line->num - 1];
        }
        if (!faded_done && is_seg(l) && is_seg(f)) {
            const mat_cont_struc lr = *l, fr = *f;
            TOV_TRY(mat_vec_join_segs(line, &lr, &fr, eng->distance, &j));
            b = seg_point_at(&fr.e.seg, V, fabs(eng->distance));
        }
        /* The start may have joined its seeding offset across an edge too
         * small to seed from (a notch arc whose offset is a short chord)
         * onto the side after V by a clipped mitre: the line then begins
         * with the clip, off the circle about V, and goes on along the
         * side's offset prolonged back.  The pass kept that edge's offset
         * after all, so the line ends on the circle about V; joined
         * straight to the clip, the close cut the round of the tip (by 4
         * units at a tip of 1.3 degrees, grow 129).  The round then runs
         * onto the side's offset where it meets the circle, and the clip
         * goes. */
        bool clip_first = false;
        if (!faded_done && is_seg(l) && is_seg(f) && !mat_vec_literal_rules_on() && line->num > 2) {
            const mat_cont_struc *f1 = &line->s[1];
            const double r = fabs(eng->distance);
            if (fabs(pt_dist(b, V) - r) > 2 && is_seg(f1) && pt_eq(e_pe(f), e_ps(f1)) &&
                !edge_passes_near(f, V, r + 4)) {
                const point b1 = seg_point_at(&f1->e.seg, V, r);
                if (fabs(pt_dist(b1, V) - r) <= 2 && !pt_eq(b1, e_pe(f1))) {
                    b = b1;
                    clip_first = true;
                }
            }
        }
        bool crosses = false;
        if (!faded_done && !(is_seg(l) && is_seg(f)))
            TOV_TRY(mixed_closing_crosses(eng, &j, &crosses));
        mat_cont_struc tangent;
        bool tangent_first = false;
        /* As at any opening corner (see mat_vec_add_offset_edge); the
         * first record may start on its offset line prolonged (a mitre leg
         * of the start) or past its corner point (a mitre of the start
         * across an edge too small to keep), and starts again where the
         * round meets that line.  The line may end off the circle about V
         * (the crossing of the end lines of an arc turned inside out, see
         * vanished_arc_corner, the arc the line's last edge): as there, it
         * goes on along a tangent to that circle first.  Joined straight
         * to the first record's start, the closing cut the round of the
         * tip at V (5.3 deep at a hole grown by 276 past an arc of radius
         * 234 into a tip of 165 degrees). */
        if (faded_done) {
            /* The line has closed on the first record. */
        } else if (is_seg(l) && is_seg(f) && !mat_vec_literal_rules_on() &&
                   join_passes_near(j, V, fabs(eng->distance)) &&
                   (vertex_round(e_pe(l), b, V, eng->distance, &round) ||
                    (tangent_first = off_circle_round(eng, last_in_edge, V, b, &tangent, &round)))) {
            if (clip_first) {
                mat_vec_line_touched(line, 0);
                TOV_TRY(mat_vec_sa_delete(line, 0, 0));
                f = &line->s[0];
            }
            if (!pt_eq(b, e_ps(f)))
                TOV_TRY(set_end(f, b, 1, f));
            if (tangent_first)
                TOV_TRY(mat_vec_append(eng, &tangent, 1));
            TOV_TRY(mat_vec_append(eng, &round, 1));
        } else if ((is_seg(l) && is_seg(f)) || crosses) {
            /* A closing arc that crosses the first segment, or a closing
             * segment that crosses the first arc (never a three-piece
             * join), is cut there as two segments are. */
            line->s[0] = j.tri_connect ? j.third : j.second;
            const mat_cont_struc dropped = line->s[line->num - 1];
            if (j.drop_last)
                line->num--;
            /* As along the line (see trimmed_piece_apart): the last record,
             * trimmed to a piece shorter than a record where the first one
             * crosses it, stays a record of its own where merging would
             * swing the record before it.  Three offsets all but meeting at
             * a tip (a 947-unit top between corners of 37 and 110 degrees,
             * shrunk by 532) left an 8-unit piece of the top's offset: merged,
             * it tilted the side's offset 5 units off its line, and the
             * tip, read against that offset prolonged, lay on its far side:
             * the one loop was taken as turned the wrong way and dropped,
             * and the retry at a tenth less cut the margin by 53 all
             * round. */
            const bool first_apart = j.drop_last && !j.tri_connect && trimmed_piece_apart(line, &dropped, &j.first);
            TOV_TRY(mat_vec_append(eng, &j.first, 0, first_apart));
            if (line->num == 0)
                return 0;
            l = &line->s[line->num - 1];
            s = cross128((long long)e_pe(l).x - e_ps(l).x, (long long)e_pe(l).y - e_ps(l).y,
                         (long long)V.x - e_pe(l).x, (long long)V.y - e_pe(l).y);
            /* The join dropped the last record (the last edge's offset,
             * wholly spent) and met the first record within 2 units of that
             * record's start: three offsets meet there, and the record now
             * last, the offset of an edge before, ends on its own line.  V,
             * the last edge's end, may lie across that line prolonged (a
             * tip bending back over it: a shrink of 305 read its one loop
             * as turned the wrong way, dropped the outline, and the retry
             * at a tenth less cut the margin by 31 all round); the last
             * edge's start, the corner at that record's own end, does not,
             * and the line's polygon decides where the two disagree.  A
             * longer closing piece, merged, swings the record off its line
             * (by 9 units at a shrink of 3,417), and V's side stands. */
            if (j.drop_last && !j.tri_connect && s != 0 && is_seg(&j.first) &&
                pt_dist(e_ps(&j.first), e_pe(&j.first)) <= 2 && !mat_vec_literal_rules_on()) {
                const point W = e_ps(last_in_edge);
                const __int128 sw = cross128((long long)e_pe(l).x - e_ps(l).x, (long long)e_pe(l).y - e_ps(l).y,
                                             (long long)W.x - e_pe(l).x, (long long)W.y - e_pe(l).y);
                if ((sw > 0 && s < 0) || (sw < 0 && s > 0))
                    s = 0;
            }
            if (j.tri_connect) {
                const int before = eng->loops->num;
                TOV_TRY(mat_vec_append(eng, &j.second, 0));
                if (eng->loops->num > before) {
                    mat_vec_sa_free(&eng->loops->loops[--eng->loops->num]);
                    return 0;
                }
                if (line->num == 0)
                    return 0;
                l = &line->s[line->num - 1];
                s = cross128((long long)e_pe(l).x - e_ps(l).x, (long long)e_pe(l).y - e_ps(l).y,
                             (long long)V.x - e_pe(l).x, (long long)V.y - e_pe(l).y);
                TOV_TRY(set_end(&line->s[0], e_pe(&j.second), 1, &line->s[0]));
            }
        } else {
            mat_cont_struc b;
            int nb = 0;
            TOV_TRY(mat_vec_bridge(l, f, &b, &nb));
            if (nb == 0)
                b = mat_cont_seg_rec(e_pe(l), e_ps(f));
            /* As along the line: the bridge about the last corner is its
             * round where both ends keep the distance from it. */
            if (!mat_vec_literal_rules_on())
                round_bridge(eng, V, &b);
            bool tip_done = false;
            if (eng->faded == 2 && !mat_vec_literal_rules_on())
                TOV_TRY(bridge_to_tip_round(eng, last_in_edge, &b, &tip_done));
            double bulge = 0;
            bool append = !tip_done;
            if (tip_done) {
                /* The line runs on along the short offset and the round. */
            } else if (is_arc(&b) &&
                mat__vec_bulge(&b.e.curve.ps, &b.e.curve.pe, &b.e.curve.pc, MAT_CURVE_GET_CW(b.e.curve.flags),
                               &bulge) == 0 &&
                bulge >= tol) {
                append = true;
            } else {
                char fold = 0, cut = 0;
                mat_cont_struc lr = *l;
                TOV_TRY(mat_vec_spike_cut(&lr, f, 0, mat_vec_tol_base / 4, 0, &fold, &cut, &b));
                if (cut) {
                    append = false;
                    s = cross128((long long)e_pe(f).x - e_ps(f).x, (long long)e_pe(f).y - e_ps(f).y,
                                 (long long)V.x - e_pe(l).x, (long long)V.y - e_pe(l).y);
                }
            }
            if (append && bridge_round_past_half(eng, V, &b))
                s = -s;
            if (append)
                TOV_TRY(mat_vec_append(eng, &b, 1));
        }
        if (line->num == 0)
            return 0;
        /* The closing join may have cut the line down to one segment (or
         * two back and forth): no loop, and as a polygon one edge that
         * holds no area, which the conversion to the result refused with
         * an error record. */
        if (!mat_vec_literal_rules_on() && !loop_is_proper(line))
            return 0;
        bool store;
        if (s == 0) {
            bool in = false, built = false;
            int orient = 0;
            limits pb;
            TOV_TRY(line_poly_contains(line, V, &in, &orient, &pb, &built));
            store = built && (grow_side ? in : !in);
        } else {
            store = eng->positive ? s < 0 : s > 0;
        }
        if (store)
            TOV_TRY(store_copy(eng->loops, line));
        return 0;
    }
    if (gap != 0 && !mat_vec_literal_rules_on()) {
        bool leg_done = false;
        TOV_TRY(close_leg_round(eng, V, &leg_done));
        if (line->num == 0)
            return 0;
        if (!leg_done)
            close_on_crossing(line);
    }
    /* The line closed by itself.  What is left of it may be no loop at all
     * (two segments back and forth, when the line started on a short
     * mitre piece that the last cut left behind): it holds no area. */
    if (!loop_is_proper(line))
        return 0;
    bool in = false, built = false;
    int orient = 0;
    limits pb;
    TOV_TRY(line_poly_contains(line, V, &in, &orient, &pb, &built));
    if (!built)
        return 0;
    bool store = grow_side ? in : !in;
    if (!store) {
        const long long w = (long long)pb.x_max - pb.x_min, h = (long long)pb.y_max - pb.y_min;
        if (2.0 * tol >= fabs(eng->distance) && orient == eng->is_island && w > tol && h > tol)
            store = true;
        else if (orient != eng->is_island && !eng->round && (long long)tol + pb.y_min < eng->box.y_max)
            store = true;
    }
    if (store)
        TOV_TRY(store_copy(eng->loops, line));
    return 0;
}

/* ---- the result ---- */

static bool within_box(const limits &in, const limits &box, long long grow)
{
    return in.x_min >= box.x_min - grow && in.y_min >= box.y_min - grow && in.x_max <= box.x_max + grow &&
           in.y_max <= box.y_max + grow;
}

/* Reverses every polygon of a contour (islands become holes and holes
 * islands). */
static int turn_polys(mat_cont_struc *cont)
{
    int index = 0;
    mat_cont_struc *p = NULL;
    for (;;) {
        TOV_TRY(mat__cont_get_next_poly(cont, &index, &p));
        if (!p)
            return 0;
        TOV_TRY(mat__poly_change_dir(p));
    }
}

/* The area of a contour or polygon (islands count positive, holes
 * negative) and its box, in *area and *box; *any false when it holds no
 * polygon. */
static int cont_area_box(const mat_cont_struc *cont, double *area, limits *box, bool *any)
{
    *area = 0;
    *any = false;
    int index = 0;
    mat_cont_struc *q = NULL;
    for (;;) {
        TOV_TRY(mat__cont_get_next_poly((mat_cont_struc *)cont, &index, &q));
        if (!q)
            return 0;
        double a = 0;
        TOV_TRY(mat__poly_calc_area(q, &a));
        *area += a;
        const limits l = MAT_POLY_LIM(q)->e.lim.limits;
        if (!*any)
            *box = l;
        else {
            box->x_min = std::min(box->x_min, l.x_min);
            box->y_min = std::min(box->y_min, l.y_min);
            box->x_max = std::max(box->x_max, l.x_max);
            box->y_max = std::max(box->y_max, l.y_max);
        }
        *any = true;
    }
}

/* Whether clip, the intersection of a and b, is no larger than either
 * (within rounding) and lies within both boxes (two units allowed); b is
 * given by its area and box (cont_area_box), taken before the engine had
 * it. */
static int clip_held(const mat_cont_struc *clip, const mat_cont_struc *a, double ab, limits bb, bool any_b, bool *held)
{
    *held = false;
    double ac = 0, aa = 0;
    limits bc = {}, ba = {};
    bool any_c = false, any_a = false;
    TOV_TRY(cont_area_box(clip, &ac, &bc, &any_c));
    TOV_TRY(cont_area_box(a, &aa, &ba, &any_a));
    if (!any_c || !any_a || !any_b)
        return 0;
    /* The engine re-rounds arcs and crossings: a little more area is
     * rounding, a tenth more is a wrong answer. */
    const double slack = 1e-3 * std::max(fabs(aa), fabs(ab)) + 100;
    *held = ac <= aa + slack && ac <= ab + slack && within_box(bc, ba, 2) && within_box(bc, bb, 2);
    return 0;
}

/* Whether an arc of the input has an offset that shrinks to within the
 * tolerance of a point or turns inside out: the corners beside it are
 * where the line can run on past the input. */
static bool has_vanishing_arc(const mat_vec_eng *eng)
{
    const mat_cont_struc *poly = eng->in_poly;
    const double d = eng->distance, tol = mat_vec_tol_base;
    for (int i = 0; i < poly->e.poly.nedge; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, i);
        if (!is_arc(e))
            continue;
        const double R = pt_dist(e->e.curve.ps, e->e.curve.pc) + 0.5;
        if ((MAT_CURVE_GET_CW(e->e.curve.flags) ? R + d : R - d) <= tol)
            return true;
    }
    return false;
}

/* What is left of a polygon that shrinks lies inside it.  A piece of the
 * gathered outline that crosses the input or lies outside it (the line
 * run on past a corner beside an arc whose offset vanishes or turns
 * inside out; only such inputs are measured) is cut by the input: the outline is cleaned and intersected
 * with the input (for a hole, both turned round and the answer turned
 * back).  An input that crosses itself is left alone. */
static int clip_to_input(const mat_vec_eng *eng, mat_cont_struc **cont_p)
{
    mat_cont_struc *cont = *cont_p;
    if (!has_vanishing_arc(eng))
        return 0;
    bool leaves = false;
    int index = 0;
    mat_cont_struc *q = NULL;
    for (;;) {
        TOV_TRY(mat__cont_get_next_poly(cont, &index, &q));
        if (!q)
            break;
        if (q->e.poly.nedge < 1)
            continue;
        int dist = 0, inter = 0, inc = 0;
        TOV_TRY(mat_vec_measure(eng->in_poly, q, DIST_MODE_FULL_BOUND, 1, &dist, &inter, &inc));
        if (inter || inc != MAT_DIST_INC_2_IN_1) {
            leaves = true;
            break;
        }
    }
    if (!leaves)
        return 0;
    /* An input that crosses itself has no inside to keep to. */
    int crossings = 0;
    TOV_TRY(mat__poly_si(eng->in_poly, true, NULL, &crossings));
    if (crossings > 0)
        return 0;
    const bool turn = !eng->is_island;
    mat_cont_struc *bound = NULL;
    TOV_TRY(mat__cont_dup(eng->in_poly, &bound));
    int st = turn ? mat__poly_change_dir(bound) : 0;
    if (st == 0 && turn)
        st = turn_polys(cont);
    if (st == 0)
        st = mat_vec_cop_clean(&cont, 1, eng->no_pre);
    /* What the intersection gives must lie within both of its operands;
     * an answer that does not (the boolean engine has been seen to give a
     * circle for two overlapping polygons), or none at all, is not taken:
     * the outline stays as it is. */
    double ab = 0;
    limits bb = {};
    bool any_b = false;
    if (st == 0)
        st = cont_area_box(bound, &ab, &bb, &any_b);
    /* The engine takes the bound (one copy of the input, not two). */
    mat_cont_struc *clip = NULL;
    if (st == 0 && cont) {
        if (mat_vec_cop_clip(cont, bound, eng->no_pre, &clip) != 0)
            clip = NULL;
        bound = NULL;
    }
    if (st == 0 && clip) {
        bool held = false;
        st = clip_held(clip, cont, ab, bb, any_b, &held);
        if (st == 0 && held) {
            mat__cont_free(cont);
            cont = clip;
            clip = NULL;
        }
    }
    if (clip)
        mat__cont_free(clip);
    if (st == 0 && turn && cont)
        st = turn_polys(cont);
    if (bound)
        mat__cont_free(bound);
    *cont_p = cont;
    return TOV_TRACED(st);
}

int mat_vec_loops_to_cont(mat_vec_eng *eng, mat_cont_struc **out)
{
    *out = NULL;
    const int tol = mat_vec_tol;
    mat_vec_loops *loops = eng->loops;
    if (eng->round) {
        for (int i = loops->num - 1; i >= 0; i--) {
            mat_cont_struc *p = NULL;
            if (mat_vec_loop_to_poly(&loops->loops[i], &p) != 0 || !p)
                continue;
            if (within_box(MAT_POLY_LIM(p)->e.lim.limits, eng->box, 2LL * tol) &&
                (MAT_POLY_GET_ISLAND(p) != 0) == (eng->is_island != 0)) {
                *out = p;
                return 0;
            }
            mat__poly_free(p);
        }
        return 0;
    }
    int total = 0;
    for (int i = 0; i < loops->num; i++)
        total += loops->loops[i].num;
    if (total == 0)
        return 0;
    mat_cont_struc *cont = NULL;
    TOV_TRY(mat__cont_create(100, &cont));
    int islands = 0;
    bool mark = false, swallowtail = false;
    const bool shrinks = (eng->is_island != 0) != (eng->positive != 0);
    for (int i = 0; i < loops->num; i++) {
        mat_cont_struc *p = NULL;
        if (loops->loops[i].num == 0 || mat_vec_loop_to_poly(&loops->loops[i], &p) != 0 || !p)
            continue;
        const bool isl = MAT_POLY_GET_ISLAND(p) != 0;
        bool add = isl != (eng->is_island != 0) || within_box(MAT_POLY_LIM(p)->e.lim.limits, eng->box, tol);
        /* What is left of a polygon that shrinks has no piece of the
         * other orientation: its outside only grows and stays in one
         * piece.  Such a loop is a swallowtail of the line, stored by the
         * closing corner or a forced keep; where it overlaps the pieces
         * it cuts a notch out of them, elsewhere it lies outside them
         * (and can lie outside the input).  The clean-up settles both. */
        if (add && isl != (eng->is_island != 0) && shrinks)
            swallowtail = true;
        if (add && isl && eng->is_island && islands > 0) {
            int dist = 0, inter = 0, inc = 0;
            const int st = mat_vec_measure(cont, p, DIST_MODE_FULL, 0, &dist, &inter, &inc);
            if (st != 0) {
                mat__poly_free(p);
                mat__cont_free(cont);
                return TOV_TRACED(st);
            }
            if (inc == -1)
                add = false;
            else if (inter)
                mark = true;
        }
        int st = 0;
        if (add) {
            st = mat__cont_add_phys_poly(p, &cont);
            islands += isl;
        }
        mat__poly_free(p);
        if (st != 0) {
            mat__cont_free(cont);
            return TOV_TRACED(st);
        }
    }
    if (mark || swallowtail) {
        /* The clean-up unites islands and takes holes away; a hole's
         * pieces are holes, so they go through it turned round. */
        const bool turn = !eng->is_island;
        int st = turn ? turn_polys(cont) : 0;
        if (st == 0)
            st = mat_vec_cop_clean(&cont, 1, eng->no_pre);
        if (st == 0 && turn && cont)
            st = turn_polys(cont);
        if (st != 0) {
            if (cont)
                mat__cont_free(cont);
            return TOV_TRACED(st);
        }
    }
    if (shrinks && cont && !mat_vec_literal_rules_on()) {
        const int st = clip_to_input(eng, &cont);
        if (st != 0) {
            if (cont)
                mat__cont_free(cont);
            return TOV_TRACED(st);
        }
    }
    *out = cont;
    return 0;
}
