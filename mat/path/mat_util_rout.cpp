/*
 * mat_util_rout.cpp -- the profile cut by a rout path drawn as strokes.
 *
 * The strokes are loaded and pruned once; then up to three attempts each
 * trim overshooting ends, extend the free ends to the path's box, join the
 * free ends by straight, two-piece or crossing connectors, unite everything
 * into the cut area and take the profile from its outermost island.
 */
#include <math.h>
#include <stddef.h>

#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/path/mat_util.h"
#include "mat/path/mat_util_int.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"
#include "tov/tov_sort.h"

// Growth step passed to mat_util_sa_add when extensions or connectors are appended.
#define SA_STEP 100
/* A stroke without width is cut by a cutter one mil wide. */
#define ROUT_MIL_W 10160
// The box that extensions run to is this much wider than the path's own box on each side, so an
// end lying right on the path's box still gets an extension of some length.
#define ROUT_EXTENSION_MARGIN 100
// Extra depth of the inward offset in profile_from_area, given back by the outward one. At 10160
// units to the mil it is about a tenth of a mil.
#define ROUT_PROFILE_MARGIN 1000

/* Test reference: the pairwise scans without their box prefilters. */
static thread_local int rout_literal = 0;

// Applies to the calling thread only and stays set until changed. Nonzero makes the pairwise scans
// run the exact test on every pair, so results can be compared with the prefiltered run.
void mat_util_rout_set_literal(int on) { rout_literal = on; }

// Scratch lists are per thread and reused between calls. Each intersection helper has its own, so
// a helper called in between does not overwrite a list still being read.
static thread_local tov_scratch_ind_list rout_hits;
static thread_local mat_int_scratch rout_trim_ip;
static thread_local mat_int_scratch rout_ext_ip;
static thread_local mat_int_scratch rout_cross_ip;
static thread_local mat_int_scratch rout_conn_ip;

// Builds the thread's hit list on first use, recognised by its magic, and hands out the same list
// afterwards. A caller must finish with the hits before the next search on this thread.
static int rout_hits_get(ind_list **out)
{
    if (rout_hits.magic != TOV_SORT_IND_LIST_MAGIC)
        TOV_TRY(tov__sort_ind_list_construct(&rout_hits, 1000, 1000));
    *out = &rout_hits;
    return 0;
}

// Distance rounded to the nearest unit: (0,0) to (2,2) is 2.83 and gives 3. The differences are
// taken in double, so far apart coordinates do not overflow an int.
static int rdist(point a, point b) { return (int)(hypot((double)a.x - b.x, (double)a.y - b.y) + 0.5); }

// Only for LINE and ARC strokes; any type other than ARC is read as a LINE.
static int half_w(const shape &s) { return s.type == MAT_SHAPE_ARC ? MAT_W_GET_R(s.s.arc.w) : MAT_W_GET_R(s.s.line.w); }

// End 0 is the start and end 1 the finish. Arcs are read through the seg view too, which is why
// the offsets are asserted below.
static point end_pt(const shape &s, int end) { return end == 0 ? s.s.seg.ps : s.s.seg.pe; }

/* Ends and arc views share their offsets in LINE and ARC payloads. */
static_assert(offsetof(mat_line, seg) == 0 && offsetof(mat_arc, ps) == 0, "edge ends lead the payload");

/* ---- one attempt's work records ---- */

namespace {
// Owns everything one attempt allocates, so an early return on error releases it through the
// destructor. An indx of 0 means that no index was created yet.
struct rout_work {
    mat_util_sa links{};
    mat_util_sa isolated{};
    int indx = 0;
    mat_cont_struc *cut = nullptr;
    ~rout_work()
    {
        mat_util_sa_free(&links);
        mat_util_sa_free(&isolated);
        if (indx)
            tov__2d_delete(indx);
        mat__cont_free(cut);
    }
};
} // namespace

/* ---- ends ---- */

static int index_edge_ends(int indx, const mat_util_sa *links, int i)
{
    const shape &s = links->s[i];
    int r = half_w(s);
    if (r < 1)
        r = 1;
    for (int e = 0; e < 2; e++) {
        const point p = end_pt(s, e);
        // The end's square of half width r is stored in cells of 65536 units. The sums are made in
        // long long because a coordinate near the int limit plus r would overflow before the
        // shift.
        TOV_TRY(tov__2d_update(indx, (int)(((long long)p.x - r) >> 16), (int)(((long long)p.y - r) >> 16),
                               (int)(((long long)p.x + r) >> 16), (int)(((long long)p.y + r) >> 16), 2 * i + e));
    }
    return 0;
}

static int index_rout_ends(int indx, const mat_util_sa *links)
{
    for (int i = 0; i < links->num; i++)
        TOV_TRY(index_edge_ends(indx, links, i));
    return 0;
}

// Returns candidates only: cells are coarse, so a hit may be well out of reach and the caller must
// measure the real distance. Discs that touch have meeting squares, which is why searching with
// the end's own half width is enough.
static int find_ends_near(int indx, point p, int r, ind_list **hits)
{
    TOV_TRY(rout_hits_get(hits));
    TOV_TRY(tov__2d_find(indx, (int)(((long long)p.x - r) >> 16), (int)(((long long)p.y - r) >> 16),
                         (int)(((long long)p.x + r) >> 16), (int)(((long long)p.y + r) >> 16), 1, *hits));
    return 0;
}

// Edges count as inside, so a point on the rim of a box still goes to the exact test.
static bool box_has(const limits &b, point p)
{
    return p.x >= b.x_min && p.x <= b.x_max && p.y >= b.y_min && p.y <= b.y_max;
}

// An end is connected when its disc touches the disc of another stroke's end, or when it lies
// inside another stroke's body. The cheap indexed test runs first; the full scan then catches ends
// that land on the middle of a stroke, far from either of its ends.
static int end_connected(const mat_util_sa *links, int id, int end, int indx, bool *connected)
{
    TOV_CHECK(id >= 0 && id < links->num, "((id) >= 0 && (id) < (in_shape->num))", MAT_UTIL_ERR_ARG);
    *connected = false;
    const shape &s = links->s[id];
    const point p = end_pt(s, end);
    const int r = half_w(s);
    ind_list *hits = nullptr;
    TOV_TRY(find_ends_near(indx, p, r, &hits));
    for (int h = 0; h < hits->num; h++) {
        const int k = hits->ind[h] / 2, e = hits->ind[h] % 2;
        if (k == id || k >= links->num)
            continue;
        // Touching counts: with half widths 5080 and 5080, ends 10160 apart are connected and ends
        // 10161 apart are not. Positions come from links, not from the index, so an end moved
        // since indexing is measured where it is now.
        if ((long long)rdist(p, end_pt(links->s[k], e)) <= (long long)r + half_w(links->s[k])) {
            *connected = true;
            return 0;
        }
    }
    shape pt;
    memset(&pt, 0, sizeof(pt));
    pt.type = MAT_SHAPE_POINT;
    pt.s.point = p;
    for (int k = 0; k < links->num; k++) {
        if (k == id)
            continue;
        /* a point inside a stroke lies inside its box */
        limits b;
        TOV_TRY(mat__trans_shape_limits(&links->s[k], &b));
        if (!rout_literal && !box_has(b, p))
            continue;
        mat_dist d;
        memset(&d, 0, sizeof(d));
        TOV_TRY(mat__dist(&pt, &links->s[k], &d, DIST_MODE_FULL));
        if (d.inclusion == MAT_DIST_INC_1_IN_2) {
            *connected = true;
            return 0;
        }
    }
    return 0;
}

/* Moves one end of a stroke onto p, every other field kept. */
static void move_edge_end(shape *s, int end, point p)
{
    if (end == 0)
        s->s.seg.ps = p;
    else
        s->s.seg.pe = p;
}

// Boxes that share only an edge or a corner meet, so touching centre lines are not filtered out.
static bool boxes_meet(const limits &a, const limits &b)
{
    return a.x_min <= b.x_max && b.x_min <= a.x_max && a.y_min <= b.y_max && b.y_min <= a.y_max;
}

// Cuts back ends that run past a crossing with another stroke. Crossings are taken between centre
// lines without width, and an end moves to its nearest crossing only if that is closer than a
// third of the distance between the stroke's ends. The result goes to out; the stroke in links is
// left alone.
static int trim_overshoot(const mat_util_sa *links, int id, shape *out, bool *trimmed)
{
    const shape &s = links->s[id];
    *out = s;
    *trimmed = false;
    ip *list = nullptr;
    TOV_TRY(rout_trim_ip.get(10, &list));
    // Crossings with all neighbours are gathered into this one list and scanned once after the
    // loop, so it has to start empty.
    list->num = 0;
    shape centre;
    TOV_TRY(mat_util_bare_edge(&s, &centre));
    limits cb;
    TOV_TRY(mat__trans_shape_limits(&centre, &cb));
    for (int k = 0; k < links->num; k++) {
        if (k == id)
            continue;
        shape other;
        TOV_TRY(mat_util_bare_edge(&links->s[k], &other));
        limits ob;
        TOV_TRY(mat__trans_shape_limits(&other, &ob));
        if (!rout_literal && !boxes_meet(cb, ob)) /* crossing centre lines have meeting boxes */
            continue;
        TOV_TRY(mat__int(&centre, &other, list, 1));
    }
    const point ps = end_pt(s, 0), pe = end_pt(s, 1);
    int best_s = -1, best_e = -1, ds = INT_MAX, de = INT_MAX;
    for (int i = 0; i < list->num; i++) {
        const int a = rdist(list->pt[i], ps), b = rdist(list->pt[i], pe);
        if (a < ds) {
            ds = a;
            best_s = i;
        }
        if (b < de) {
            de = b;
            best_e = i;
        }
    }
    // On a stroke 9000 long a crossing 500 before the end pulls the end back, while one in the
    // middle, 4500 from both ends, moves nothing. For an arc the chord is used. Both ends cannot
    // land on the same crossing, since its distances to the two ends add up to at least the chord.
    const int third = rdist(ps, pe) / 3;
    if (best_e >= 0 && de < third) {
        move_edge_end(out, 1, list->pt[best_e]);
        *trimmed = true;
    }
    if (best_s >= 0 && ds < third) {
        move_edge_end(out, 0, list->pt[best_s]);
        *trimmed = true;
    }
    return 0;
}

static int end_extension(const shape &s, int end, const limits &lim, shape *ext, bool *ok)
{
    const long long W = (long long)lim.x_max - lim.x_min, H = (long long)lim.y_max - lim.y_min;
    TOV_CHECK(W > 0 && H > 0, "w > 0 && h > 0", MAT_UTIL_ERR_ARG);
    *ok = false;
    const point p = end_pt(s, end);
    double ux, uy;
    if (s.type == MAT_SHAPE_LINE) {
        const point o = end_pt(s, 1 - end);
        ux = (double)p.x - o.x;
        uy = (double)p.y - o.y;
    } else {
        // The outward direction of an arc is its tangent, the radius turned by 90 degrees. For a
        // counterclockwise arc whose finish is at (0,1000) from the centre, the turn gives
        // (-1000,0), which continues the travel to the left. At the start, or for a clockwise arc,
        // the turn is reversed.
        const double vx = (double)p.x - s.s.arc.pc.x, vy = (double)p.y - s.s.arc.pc.y;
        const bool cw = MAT_CURVE_GET_CW(s.s.arc.flags);
        const bool plus90 = (!cw && end == 1) || (cw && end == 0);
        ux = plus90 ? -vy : vy;
        uy = plus90 ? vx : -vx;
    }
    const double len = hypot(ux, uy);
    // A line of zero length, or an arc end on its centre, has no direction; returning here also
    // avoids the division by zero.
    if (len < 1)
        return 0;
    ux /= len;
    uy /= len;
    // Width plus height is at least the diagonal of the path's box: 3000 by 4000 gives 7000
    // against 5000.
    const double reach = (double)(W + H);
    mat_seg ray = {p, {mat_trunc(p.x + reach * ux), mat_trunc(p.y + reach * uy)}};
    const long long rw = W + 2 * ROUT_EXTENSION_MARGIN, rh = H + 2 * ROUT_EXTENSION_MARGIN;
    // The rectangle stores int sizes, so the widened sides are checked in long long before the
    // casts.
    TOV_CHECK(rw <= INT_MAX && rh <= INT_MAX, "w > 0 && h > 0", MAT_UTIL_ERR_ARG);
    const mat_rect box = {{lim.x_min - ROUT_EXTENSION_MARGIN, lim.y_min - ROUT_EXTENSION_MARGIN}, (int)rw, (int)rh};
    ip *list = nullptr;
    TOV_TRY(rout_ext_ip.get(10, &list));
    TOV_TRY(mat__int_seg2rect(&ray, &box, list, 0));
    TOV_CHECK(list->num > 0, "ip.num > 0", MAT_UTIL_ERR_ARG);
    /* the exit point of the ray: the nearest crossing beyond P */
    int best = 0;
    for (int i = 1; i < list->num; i++)
        if (rdist(list->pt[i], p) < rdist(list->pt[best], p))
            best = i;
    memset(ext, 0, sizeof(*ext));
    ext->type = MAT_SHAPE_LINE;
    ext->s.line.seg = {p, list->pt[best]};
    ext->s.line.w = s.type == MAT_SHAPE_LINE ? s.s.line.w : s.s.arc.w;
    *ok = true;
    return 0;
}

/* *many = the connector's centre line crosses the cut area more than once
 * away from the two end circles. */
static int connector_crossings(const mat_cont_struc *cut, const shape &line, point c1, int r1, point c2, int r2,
                               bool *many)
{
    // Each line is tested without its width. Crossings within r1 of c1 or r2 of c2 are ignored,
    // because a connector has to leave and enter the strokes it joins there. Passing through a
    // foreign stroke gives two crossings, in and out, and is refused; a single one is tolerated.
    TOV_CHECK(line.type == MAT_SHAPE_LINE, "((unsigned int)(line) > 1000) && line->type == 8", MAT_UTIL_ERR_ARG);
    *many = false;
    ip *list = nullptr;
    TOV_TRY(rout_conn_ip.get(10, &list));
    shape area, centre;
    memset(&area, 0, sizeof(area));
    area.type = MAT_SHAPE_CONT;
    area.s.cont = (mat_cont_struc *)cut;
    TOV_TRY(mat_util_bare_edge(&line, &centre));
    TOV_TRY(mat__int(&centre, &area, list, 0));
    int count = 0;
    for (int i = 0; i < list->num; i++)
        if (rdist(list->pt[i], c1) > r1 && rdist(list->pt[i], c2) > r2)
            count++;
    *many = count > 1;
    return 0;
}

// The width word carries the cap in its low bit, so half width 5080 with a square cap becomes
// 10161.
static shape make_connector(point a, point b, int r)
{
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_LINE;
    s.s.line.seg = {a, b};
    s.s.line.w = MAT_W_MAKE(r, MAT_CAP_SQUARE); /* 2r + 1 */
    return s;
}

// Looks for a free end that a cutter of half width r would touch when moving from p straight up or
// down (mode 1) or sideways (other modes). The first partner with an acceptable connector wins,
// not the nearest one.
static int connect_straight(point p, int r, const limits &lim, int mode, const mat_util_sa *isolated,
                            const mat_cont_struc *cut, bool *connected, shape *conn)
{
    *connected = false;
    // The band is the strip 2r wide around p, running through the whole box in the chosen
    // direction.
    shape band;
    memset(&band, 0, sizeof(band));
    band.type = MAT_SHAPE_RECT;
    if (mode == 1)
        band.s.rect = {{p.x - r, lim.y_min}, 2 * r, lim.y_max - lim.y_min};
    else
        band.s.rect = {{lim.x_min, p.y - r}, lim.x_max - lim.x_min, 2 * r};
    for (int j = 0; j < isolated->num; j++) {
        const point q = isolated->s[j].s.line.seg.ps;
        const int rq = half_w(isolated->s[j]);
        // Skips the entry for p itself. Entries are compared by position and half width to within
        // one unit, as the caller passes no index.
        if (!(abs(q.x - p.x) > 1 || abs(q.y - p.y) > 1 || abs(rq - r) > 1))
            continue;
        shape circ;
        memset(&circ, 0, sizeof(circ));
        circ.type = MAT_SHAPE_CIRCLE;
        circ.s.circle = {q, rq};
        mat_dist d;
        memset(&d, 0, sizeof(d));
        TOV_TRY(mat__dist(&circ, &band, &d, DIST_MODE_INT_ONLY));
        if (!d.intersect)
            continue;
        // The connector stays exactly vertical or horizontal and so ends level with q, not
        // necessarily on it. From (0,0) to a partner at (3000,90000) in mode 1 it ends at
        // (0,90000).
        const shape c = make_connector(p, mode == 1 ? point{p.x, q.y} : point{q.x, p.y}, r);
        bool many = false;
        TOV_TRY(connector_crossings(cut, c, p, r, q, rq, &many));
        if (!many) {
            *conn = c;
            *connected = true;
            return 0;
        }
    }
    return 0;
}

// Joins p to the nearest free end that two legs can reach through a bend point. A partner replaces
// the previous choice only if it is nearer and both its legs pass, so a blocked near end does not
// hide a usable one farther off.
static int connect_two_legs(const mat_cont_struc *cut, point p, int r, const mat_util_sa *isolated,
                            bool *connected, shape *new1, shape *new2)
{
    *connected = false;
    long long best = 2147483647;
    for (int j = 0; j < isolated->num; j++) {
        const point q = isolated->s[j].s.line.seg.ps;
        const long long d = rdist(p, q);
        // Also excludes p itself, whose distance is 0, and ends that already lie within the
        // cutter's half width.
        if (d >= best || d <= r)
            continue;
        // Bend points in order of preference: the midpoint, which makes the two legs one straight
        // diagonal, then the two right-angled corners. For (0,0) and (10000,6000) these are
        // (5000,3000), (10000,0) and (0,6000). The sums use long long to keep the midpoint from
        // overflowing.
        const point via[3] = {{(int)(((long long)p.x + q.x) / 2), (int)(((long long)p.y + q.y) / 2)},
                              {q.x, p.y},
                              {p.x, q.y}};
        for (const point &m : via) {
            const shape a = make_connector(p, m, r), b = make_connector(m, q, r);
            bool many_a = false, many_b = false;
            TOV_TRY(connector_crossings(cut, a, p, r, q, r, &many_a));
            if (many_a)
                continue;
            TOV_TRY(connector_crossings(cut, b, p, r, q, r, &many_b));
            if (many_b)
                continue;
            *new1 = a;
            *new2 = b;
            *connected = true;
            // Set only after both legs passed, so from here on only nearer partners are
            // considered.
            best = d;
            break;
        }
    }
    return 0;
}

/* The crossing of this extension's centre line with another's, nearest
 * this extension's start. */
static int nearest_crossing(const mat_util_sa *isolated, int id, int *other, point *x, bool *found)
{
    *found = false;
    ip *list = nullptr;
    TOV_TRY(rout_cross_ip.get(10, &list));
    const shape &a = isolated->s[id];
    const point p = a.s.line.seg.ps;
    const double ax = (double)a.s.line.seg.pe.x - p.x, ay = (double)a.s.line.seg.pe.y - p.y;
    const double la = hypot(ax, ay);
    shape ca;
    TOV_TRY(mat_util_bare_edge(&a, &ca));
    int best_d = INT_MAX;
    for (int j = 0; j < isolated->num; j++) {
        if (j == id)
            continue;
        const shape &b = isolated->s[j];
        const double bx = (double)b.s.line.seg.pe.x - b.s.line.seg.ps.x, by = (double)b.s.line.seg.pe.y - b.s.line.seg.ps.y;
        const double lb = hypot(bx, by);
        shape cb;
        TOV_TRY(mat_util_bare_edge(&b, &cb));
        // The quotient is the sine of the angle between the two extensions; 0.01 is about 0.6
        // degrees. Centre lines that nearly parallel may never cross although the strokes overlap,
        // so such pairs are intersected with their full width. The length tests come first to keep
        // the division away from zero.
        if (la > 1 && lb > 1 && fabs((ax * by - ay * bx) / (la * lb)) < 0.01)
            TOV_TRY(mat__int(&a, &b, list, 0));
        else
            TOV_TRY(mat__int(&ca, &cb, list, 0));
        // The list holds the crossings of the current pair only and is read before the next pair
        // replaces it.
        for (int i = 0; i < list->num; i++) {
            const int d = rdist(list->pt[i], p);
            if (d < best_d) {
                best_d = d;
                *x = list->pt[i];
                *other = j;
                *found = true;
            }
        }
    }
    return 0;
}

// Shortens two extensions to the point where they cross and uses them as a corner, each with its
// own width. Only the crossing nearest to this extension's start is considered; if it fails a
// test, no other is tried.
static int connect_crossing(const mat_util_sa *isolated, int id, int max_gap, const mat_cont_struc *cut,
                            bool *connected, shape *new1, shape *new2)
{
    TOV_CHECK(id >= 0 && id < isolated->num, "id>=0&& id<isolated->num", MAT_UTIL_ERR_ARG);
    *connected = false;
    int j = -1;
    point x;
    bool found = false;
    TOV_TRY(nearest_crossing(isolated, id, &j, &x, &found));
    if (!found)
        return 0;
    const shape &a = isolated->s[id], &b = isolated->s[j];
    const point pa = a.s.line.seg.ps, pb = b.s.line.seg.ps;
    // The limit applies to the distance between the two free ends, not to the length of the legs.
    // Ends at (0,0) and (8000,8000) meeting at (8000,0) are 11314 apart, so a max_gap of 10000
    // refuses them although each leg is only 8000 long.
    if (rdist(pa, pb) > max_gap)
        return 0;
    shape ca = a, cb = b;
    move_edge_end(&ca, 1, x);
    move_edge_end(&cb, 1, x);
    // The low bit of the width word is the cap; halving drops it, so 10161 gives 5080.
    const int ra = (int)(a.s.line.w / 2), rb = (int)(b.s.line.w / 2);
    bool many = false;
    TOV_TRY(connector_crossings(cut, ca, pa, ra, pb, rb, &many));
    if (many)
        return 0;
    TOV_TRY(connector_crossings(cut, cb, pa, ra, pb, rb, &many));
    if (many)
        return 0;
    *new1 = ca;
    *new2 = cb;
    *connected = true;
    return 0;
}

// Unites all strokes of the chain into one new contour, which the caller owns. The chain must not
// be empty, which mat__util_rout2prf ensures by giving up when pruning leaves no strokes.
static int chain_area(const mat_util_sa *chain, mat_cont_struc **cont_p)
{
    TOV_CHECK(chain->num > 0, "profile_chain->num > 0", MAT_UTIL_ERR_MEM);
    cont_op *ops = (cont_op *)TOV_CALLOC(chain->num, sizeof(cont_op));
    TOV_CHECK(ops != nullptr, "cont_op != ((void *)0)", MAT_UTIL_ERR_MEM);
    for (int i = 0; i < chain->num; i++) {
        ops[i].shape = chain->s[i];
        ops[i].op = MAT_COP_OP_UNION;
    }
    // The operation array is released before the status is passed on, so a failed union does not
    // leak it.
    const int st = mat__cop_do(ops, chain->num, cont_p, nullptr);
    TOV_FREE(ops);
    return TOV_TRACED(st);
}

// Works in two passes. Strokes with a free end are trimmed in place first, so later strokes
// already see the shortened ones. Only when all ends have their final place are the remaining free
// ends extended into w.isolated.
static int split_links(rout_work &w, const limits &lim)
{
    mat_util_sa &links = w.links;
    for (int i = 0; i < links.num; i++) {
        bool c0 = false, c1 = false;
        TOV_TRY(end_connected(&links, i, 0, w.indx, &c0));
        TOV_TRY(end_connected(&links, i, 1, w.indx, &c1));
        if (c0 && c1)
            continue;
        shape t;
        bool trimmed = false;
        TOV_TRY(trim_overshoot(&links, i, &t, &trimmed));
        links.s[i] = t;
    }
    // The index still holds the ends as they were before trimming. Without a rebuild the second
    // pass would search at old places and could miss ends that now touch.
    TOV_TRY(tov__2d_clear(w.indx));
    TOV_TRY(index_rout_ends(w.indx, &links));
    for (int i = 0; i < links.num; i++) {
        for (int e = 0; e < 2; e++) {
            bool c = false;
            TOV_TRY(end_connected(&links, i, e, w.indx, &c));
            if (c)
                continue;
            shape ext;
            bool ok = false;
            TOV_TRY(end_extension(links.s[i], e, lim, &ext, &ok));
            if (ok)
                TOV_TRY(mat_util_sa_add(SA_STEP, &w.isolated, &ext));
        }
    }
    return 0;
}

// One attempt. It works on a copy of the strokes, so trimming and connectors of a failed attempt
// do not carry over to the next. Extensions never enter the area themselves; they only tell the
// connect functions where free ends are and where they point.
static int close_profile(const mat_util_sa *in_links, const limits &lim, const int *order, int max_gap,
                         mat_cont_struc **cont_p)
{
    *cont_p = nullptr;
    rout_work w;
    TOV_TRY(mat_util_sa_copy(&w.links, in_links));
    TOV_TRY(mat_util_sa_init(&w.isolated, 100));
    TOV_TRY(tov__2d_create(nullptr, 0, nullptr, &w.indx));
    TOV_TRY(index_rout_ends(w.indx, &w.links));
    TOV_TRY(split_links(w, lim));
    // The area is built from the trimmed strokes before connectors are added and stays fixed
    // during the loop, so crossing tests see strokes but not the connectors added so far.
    TOV_TRY(chain_area(&w.links, &w.cut));
    for (int i = 0; i < w.isolated.num; i++) {
        const point p = w.isolated.s[i].s.line.seg.ps;
        const int r = half_w(w.isolated.s[i]);
        // The first connector type that succeeds ends the search for this end, so the order
        // decides the shape of the closure. An end for which none succeeds stays open.
        for (int k = 0; k < 4; k++) {
            bool connected = false;
            shape n1, n2;
            int pieces = 0;
            switch (order[k]) {
            case 0:
            case 1:
                // Type 0 is the vertical connector, mode 1, and type 1 the horizontal one.
                TOV_TRY(connect_straight(p, r, lim, order[k] == 0 ? 1 : 0, &w.isolated, w.cut, &connected, &n1));
                pieces = 1;
                break;
            case 2:
                TOV_TRY(connect_two_legs(w.cut, p, r, &w.isolated, &connected, &n1, &n2));
                pieces = 2;
                break;
            case 3:
                TOV_TRY(connect_crossing(&w.isolated, i, max_gap, w.cut, &connected, &n1, &n2));
                pieces = 2;
                break;
            default:
                break; /* the cut-at-area type is never tried */
            }
            if (!connected)
                continue;
            if (pieces == 2)
                TOV_TRY(mat_util_sa_add(SA_STEP, &w.links, &n2));
            TOV_TRY(mat_util_sa_add(SA_STEP, &w.links, &n1));
            break;
        }
    }
    return TOV_TRACED(chain_area(&w.links, cont_p));
}

/* A standalone contour holding one polygon of `cont`. */
static int poly_copy(const mat_cont_struc *cont, int rec, mat_cont_struc **out)
{
    *out = nullptr;
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat__cont_get_poly(cont, rec, &poly));
    mat_cont_struc *c = nullptr;
    TOV_TRY(mat__cont_create(poly->e.poly.nedge + 4, &c));
    const int st = mat__cont_add_phys_poly(poly, &c);
    if (st != 0) {
        mat__cont_free(c);
        return TOV_TRACED(st);
    }
    *out = c;
    return 0;
}

// A zero return with ok_p still 3 means that this area encloses no usable profile and another
// attempt may succeed; a nonzero return is an error that ends the whole run. The area stays with
// the caller, and on success prof_p receives a new contour.
static int profile_from_area(mat_cont_struc **cont_p, int r, mat_cont_struc **prof_p, int *ok_p)
{
    TOV_CHECK(TOV_PTR_OK(cont_p) && TOV_PTR_OK(*cont_p) && r >= 0, "((unsigned int)(cont) > 1000) && r >= 0",
              MAT_UTIL_ERR_ARG);
    *ok_p = 3;
    *prof_p = nullptr;
    TOV_TRY(mat__cont_make_inh(cont_p));
    mat_cont_poly_entry *list = nullptr;
    int n = 0;
    TOV_TRY(mat__cont_get_sorted_poly(*cont_p, &list, &n));
    struct list_guard {
        mat_cont_poly_entry *l;
        ~list_guard()
        {
            if (l)
                TOV_FREE(l);
        }
    } guard{list};
    // An area with a single polygon has an outline but no hole, so the strokes do not enclose
    // anything.
    if (n <= 1)
        return 0;
    int outer = -1;
    limits ref = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < n; i++) {
        if (!list[i].is_island)
            continue;
        mat_cont_struc *poly = nullptr;
        TOV_TRY(mat__cont_get_poly(*cont_p, list[i].nr, &poly));
        limits b;
        // The record after the polygon's head holds its box.
        b = poly[1].e.lim.limits;
        // Keeps an island whose box encloses the current choice. Boxes alone do not prove nesting:
        // of two islands side by side the first is kept, and the check below then rejects the area
        // because the second is not inside it.
        if (outer < 0 || (b.x_min <= ref.x_min && b.y_min <= ref.y_min && b.x_max >= ref.x_max && b.y_max >= ref.y_max)) {
            outer = i;
            ref = b;
        }
    }
    if (outer < 0)
        return 0;
    mat_cont_struc *out_c = nullptr;
    TOV_TRY(poly_copy(*cont_p, list[outer].nr, &out_c));
    shape outer_s;
    memset(&outer_s, 0, sizeof(outer_s));
    outer_s.type = MAT_SHAPE_CONT;
    outer_s.s.cont = out_c;
    int st = 0;
    bool inside_all = true;
    for (int i = 0; i < n && st == 0 && inside_all; i++) {
        if (!list[i].is_island || i == outer)
            continue;
        mat_cont_struc *isl = nullptr;
        st = poly_copy(*cont_p, list[i].nr, &isl);
        if (st != 0)
            break;
        shape is;
        memset(&is, 0, sizeof(is));
        is.type = MAT_SHAPE_CONT;
        is.s.cont = isl;
        mat_dist d;
        memset(&d, 0, sizeof(d));
        // Every other island must lie wholly inside the outer one. One outside just ends this
        // attempt, while a true intersection is an error, since separate islands of a united area
        // do not cross.
        st = mat__dist(&outer_s, &is, &d, DIST_MODE_FULL);
        mat__cont_free(isl);
        if (st == 0 && d.intersect) {
            tov__log_assert("!dist.intersect", __FILE__, __LINE__);
            st = MAT_UTIL_ERR_ROUT_ARG;
        }
        if (st == 0 && d.inclusion != MAT_DIST_INC_2_IN_1)
            inside_all = false;
    }
    if (st != 0 || !inside_all) {
        mat__cont_free(out_c);
        return TOV_TRACED(st);
    }
    if (r > 0) {
        char ok = 0;
        // The outline is the outer edge of the cut. For r 5080 it moves in by 11160, past the
        // inner edge of the stroke, then out by 6080: net 5080, the centre line of a stroke of
        // that width. Parts too narrow for the deep offset vanish or split off, so exactly one
        // polygon must remain before growing back.
        st = mat__cont_enlarge(&out_c, -(2 * r + ROUT_PROFILE_MARGIN), &ok);
        int npoly = 0;
        if (st == 0 && ok)
            st = mat__cont_count_poly(out_c, &npoly);
        if (st != 0 || !ok || npoly != 1) {
            mat__cont_free(out_c);
            return TOV_TRACED(st);
        }
        st = mat__cont_enlarge(&out_c, r + ROUT_PROFILE_MARGIN, &ok);
        if (st != 0 || !ok) {
            mat__cont_free(out_c);
            return TOV_TRACED(st);
        }
    }
    int kind = 0;
    st = mat__cont_get_type(out_c, &kind);
    if (st != 0 || kind == MAT_CONT_KIND_EMPTY) {
        mat__cont_free(out_c);
        return TOV_TRACED(st);
    }
    *prof_p = out_c;
    *ok_p = 0;
    return 0;
}

/* ---- loading ---- */

static int rout_load(const shape *set, int n, mat_util_sa *sa)
{
    TOV_TRY(mat_util_sa_init(sa, n));
    for (int i = 0; i < n; i++) {
        shape s = set[i];
        if (s.type == MAT_SHAPE_SEG) {
            s.type = MAT_SHAPE_LINE;
            s.s.line.w = 0;
        } else if (s.type == MAT_SHAPE_CURVE) {
            s.type = MAT_SHAPE_ARC;
            s.s.arc.w = 0;
        }
        TOV_CHECK(s.type == MAT_SHAPE_LINE || s.type == MAT_SHAPE_ARC, "sa->s[i].type & 0", MAT_UTIL_ERR_ARG);
        sa->s[sa->num++] = s;
    }
    return 0;
}

// Drops arcs with a radius below 2 and strokes whose whole centre line lies inside another stroke.
// It runs before rout_limits fills in missing widths, so strokes without width are judged as they
// came.
static int rout_prune(mat_util_sa *sa)
{
    const int n = sa->num;
    std::vector<char> gone((size_t)n, 0);
    std::vector<limits> box((size_t)n);
    for (int i = 0; i < n; i++) {
        const shape &s = sa->s[i];
        if (s.type == MAT_SHAPE_ARC && (rdist(s.s.arc.ps, s.s.arc.pc) < 2 || rdist(s.s.arc.pe, s.s.arc.pc) < 2))
            gone[(size_t)i] = 1;
        TOV_TRY(mat__trans_shape_limits(&s, &box[(size_t)i]));
    }
    /* A stroke that made another redundant stays: deleting it in turn
     * would uncover the first one (a run of strokes shorter than the cutter
     * would otherwise fall one after the other). */
    std::vector<char> keeper((size_t)n, 0);
    for (int i = 0; i < n; i++) {
        if (gone[(size_t)i] || keeper[(size_t)i])
            continue;
        shape centre;
        TOV_TRY(mat_util_bare_edge(&sa->s[i], &centre));
        limits cb;
        TOV_TRY(mat__trans_shape_limits(&centre, &cb));
        for (int k = 0; k < n; k++) {
            // A stroke already removed cannot justify removing another, otherwise the ground both
            // covered could be lost.
            if (k == i || gone[(size_t)k])
                continue;
            const limits &b = box[(size_t)k];
            /* inside a stroke means inside its box */
            if (!rout_literal && (cb.x_min < b.x_min || cb.y_min < b.y_min || cb.x_max > b.x_max || cb.y_max > b.y_max))
                continue;
            mat_dist d;
            memset(&d, 0, sizeof(d));
            TOV_TRY(mat__dist(&centre, &sa->s[k], &d, DIST_MODE_FULL));
            if (d.inclusion == MAT_DIST_INC_1_IN_2) {
                gone[(size_t)i] = 1;
                keeper[(size_t)k] = 1;
                break;
            }
        }
    }
    int m = 0;
    // Compacts in place and keeps the order; m never passes i, so no stroke is overwritten before
    // it is moved.
    for (int i = 0; i < n; i++)
        if (!gone[(size_t)i])
            sa->s[m++] = sa->s[i];
    sa->num = m;
    return 0;
}

// Collects the box and the half width range, and gives strokes without width the one mil cutter in
// place. With no strokes the box stays empty and min_r stays INT_MAX, so the caller must test the
// count before using them.
static int rout_limits(mat_util_sa *sa, limits *lim, int *min_r, int *max_r)
{
    *lim = MAT_LIMITS_EMPTY_INIT;
    *min_r = INT_MAX;
    *max_r = 0;
    for (int i = 0; i < sa->num; i++) {
        shape &s = sa->s[i];
        TOV_CHECK(s.type == MAT_SHAPE_LINE || s.type == MAT_SHAPE_ARC, "sa->s[i].type & 0", MAT_UTIL_ERR_ARG);
        TOV_TRY(mat__trans_expand_limits_s(lim, &s));
        uint32_t &w = s.type == MAT_SHAPE_LINE ? s.s.line.w : s.s.arc.w;
        // The default width is even, so the stroke's own cap bit can be put back into the low bit.
        if (MAT_W_GET_R(w) == 0)
            w = ROUT_MIL_W | (w & 1u);
        const int r = MAT_W_GET_R(w);
        if (r < *min_r)
            *min_r = r;
        if (r > *max_r)
            *max_r = r;
    }
    return 0;
}

// Returns 0 and a profile owned by the caller, or MAT_UTIL_ERR_NO_PROFILE with prof_p null when no
// attempt closes the path. No strokes at all also counts as no profile.
int mat__util_rout2prf(const shape *shape_set, int n_shapes, int max_gap, mat_cont_struc **prof_p)
{
    TOV_CHECK(TOV_PTR_OK(shape_set) && n_shapes >= 0, "((unsigned int)(shape_set) > 1000) && n_shapes >= 0",
              MAT_UTIL_ERR_ROUT_ARG);
    TOV_CHECK(max_gap >= 0, "max_gap >= 0", MAT_UTIL_ERR_ROUT_ARG);
    TOV_CHECK(TOV_PTR_OK(prof_p), "((unsigned int)(prof_p) > 1000)", MAT_UTIL_ERR_ROUT_ARG);
    *prof_p = nullptr;
    struct sa_guard {
        mat_util_sa sa{};
        ~sa_guard() { mat_util_sa_free(&sa); }
    } strokes;
    TOV_TRY(rout_load(shape_set, n_shapes, &strokes.sa));
    TOV_TRY(rout_prune(&strokes.sa));
    limits lim;
    int min_r = 0, max_r = 0;
    TOV_TRY(rout_limits(&strokes.sa, &lim, &min_r, &max_r));
    if (strokes.sa.num == 0)
        return MAT_UTIL_ERR_NO_PROFILE;
    const long long side = (long long)lim.x_max - lim.x_min < (long long)lim.y_max - lim.y_min
                               ? (long long)lim.x_max - lim.x_min
                               : (long long)lim.y_max - lim.y_min;
    // The shorter side must hold at least two cutter widths, 20320 for a half width of 5080. Since
    // max_r is positive here, this also gives end_extension the nonempty box it demands.
    if (side < 4LL * max_r)
        return MAT_UTIL_ERR_NO_PROFILE;
    // Each row holds the same connector types in a different order of preference: the first
    // attempt starts with horizontal ones, the second with crossings, the third with two legs.
    static const int orders[3][5] = {{1, 0, 3, 2, 4}, {3, 0, 1, 2, 4}, {2, 0, 1, 3, 4}};
    for (int a = 0; a < 3; a++) {
        mat_cont_struc *area = nullptr;
        TOV_TRY(close_profile(&strokes.sa, lim, orders[a], max_gap, &area));
        if (!area)
            return MAT_UTIL_ERR_NO_PROFILE;
        mat_cont_struc *prof = nullptr;
        int ok = 3;
        // The area is passed by address because preparing it may replace the contour; whatever the
        // pointer holds afterwards is freed before the status is examined.
        const int st = profile_from_area(&area, max_r, &prof, &ok);
        mat__cont_free(area);
        TOV_TRY(st);
        if (ok == 0) {
            *prof_p = prof;
            return 0;
        }
    }
    return MAT_UTIL_ERR_NO_PROFILE;
}
