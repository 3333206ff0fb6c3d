/*
 * mat_sliver_region.cpp -- the region analysis that confirms a gap, the
 * shapes reported for it and the result lists with their merging of
 * repeated reports of one place.
 *
 * The boolean engine moves its operands in place when it retries, so every
 * operand that is used again later (an island contour, a polygon of the
 * input, the report window) goes in as a duplicate.
 */
#include <limits.h>
#include <math.h>
#include <string.h>

#include <chrono>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_fit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/path/mat_sliver_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

// Confirms or rejects a gap found between edges by a closing: the input inside a window around the
// gap is grown, shrunk again by a little more and then taken away, so that what is left is the
// filled gap. The record functions build that region and pass it to mat_sliver_region, which tests
// its islands for nearness and size and makes the shapes to list. Confirmed shapes go to
// slivers_p; candidates that are just measured, or that could not be confirmed, go to report_p.
// Both kinds pass through mat_sliver_add_place, which merges repeats and settles ownership. The
// two counters are per thread.
thread_local long mat_sliver_bool_calls = 0;
thread_local double mat_sliver_region_seconds = 0.0;

/* Adds the lifetime of a scope to mat_sliver_region_seconds. */
struct region_clock {
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    ~region_clock()
    {
        // The clocked scopes in this file do not nest, so no stretch of time is added twice.
        mat_sliver_region_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

/* One contour owned by a scope. */
struct cont_hold {
    mat_cont_struc *c = NULL;
    cont_hold() = default;
    // Two holders of one contour would free it twice, so copying is ruled out.
    cont_hold(const cont_hold &) = delete;
    cont_hold &operator=(const cont_hold &) = delete;
    ~cont_hold()
    {
        if (TOV_PTR_OK(c))
            mat__cont_free(c);
    }
    // Hands the contour to the caller, who must free it from then on; the destructor then finds
    // null and does nothing.
    mat_cont_struc *release()
    {
        mat_cont_struc *r = c;
        c = NULL;
        return r;
    }
};

enum { OP_UNION, OP_INTERSECT, OP_DIFF };

/* a op b into res, the operands left untouched (copies go in). */
static int region_bool(int op, const mat_cont_struc *a, const mat_cont_struc *b, cont_hold *res)
{
    // Declared before the holders, so it is destroyed after them and the time includes making and
    // freeing the two copies.
    region_clock clock;
    cont_hold ca, cb;
    TOV_TRY(mat__cont_dup_fn(a, &ca.c, __FILE__, __LINE__));
    TOV_TRY(mat__cont_dup_fn(b, &cb.c, __FILE__, __LINE__));
    mat_sliver_bool_calls++;
    mat_cont_struc *out = NULL;
    int status;
    if (op == OP_UNION)
        status = mat__cop_union(ca.c, cb.c, &out, NULL);
    else if (op == OP_INTERSECT)
        status = mat__cop_intersect(ca.c, cb.c, &out, NULL);
    else
        status = mat__cop_diff(ca.c, cb.c, &out, NULL);
    // The engine may leave an output behind even when it fails; it is freed here, and res is not
    // set.
    if (status != 0) {
        if (TOV_PTR_OK(out))
            mat__cont_free(out);
        return TOV_TRACED(status);
    }
    res->c = out;
    return 0;
}

/* No contour: null, or an empty one. */
static int region_none(const mat_cont_struc *c, int *none)
{
    *none = 1;
    // A null contour counts as none and its type is never asked for.
    if (!TOV_PTR_OK(c))
        return 0;
    int kind = 0;
    TOV_TRY(mat__cont_get_type(c, &kind));
    *none = kind == MAT_CONT_KIND_EMPTY;
    return 0;
}

/* A copy of c grown by m1 and then (when m2 is not 0) by m2; *ok 0 when an
 * enlargement failed. */
static int region_grow(const mat_cont_struc *c, int m1, int m2, cont_hold *res, int *ok)
{
    region_clock clock;
    // The growth works on a copy because the callers still need the ungrown part: they subtract it
    // from the closed region later.
    TOV_TRY(mat__cont_dup_fn(c, &res->c, __FILE__, __LINE__));
    char done = 0;
    TOV_TRY(mat__cont_enlarge(&res->c, m1, &done));
    *ok = done != 0;
    // A failed first step skips the second. Failure is passed on through *ok with status 0, so the
    // callers can fall back to reporting the bare segment instead of aborting.
    if (*ok && m2 != 0) {
        TOV_TRY(mat__cont_enlarge(&res->c, m2, &done));
        *ok = done != 0;
    }
    return 0;
}

// A square centred on the middle of the gap segment. With ps.x 1000, pe.x 3000 and window 10000,
// cx is 2000 and half is 15040, so the square starts at x = -13040 and is 30080 wide. The sums are
// made in long long because two int coordinates can overflow an int.
static mat_rect window_rect(const mat_dist *rec, const sliver_param *param_p)
{
    long long cx = ((long long)rec->ps.x + rec->pe.x) / 2;
    long long cy = ((long long)rec->ps.y + rec->pe.y) / 2;
    long long half = (long long)param_p->window + 5040;
    mat_rect r;
    r.pll.x = mat_clamp(cx - half);
    r.pll.y = mat_clamp(cy - half);
    r.w = mat_clamp(2 * half);
    r.h = mat_clamp(2 * half);
    return r;
}

// Uses the same window_rect as mat_sliver_window, so this box and the window contour cannot drift
// apart; a change to the window's size belongs in window_rect.
void mat_sliver_window_box(const mat_dist *rec, const sliver_param *param_p, limits *box)
{
    const mat_rect r = window_rect(rec, param_p);
    box->x_min = r.pll.x;
    box->y_min = r.pll.y;
    box->x_max = mat_clamp((long long)r.pll.x + r.w);
    box->y_max = mat_clamp((long long)r.pll.y + r.h);
}

// The contour made here belongs to the caller; the functions below keep it in a cont_hold.
int mat_sliver_window(const mat_dist *rec, const sliver_param *param_p, mat_cont_struc **window_p)
{
    TOV_CHECK_PTR(rec, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(window_p, MAT_SLIVER_ERR);
    mat_rect r = window_rect(rec, param_p);
    TOV_TRY(mat__cont_rect(&r, window_p));
    return 0;
}

static shape seg_shape(const mat_dist *rec)
{
    shape s;
    // Clears the whole union, so no member holds stray bytes when the shape is copied into a list.
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SEG;
    s.s.seg.ps = rec->ps;
    s.s.seg.pe = rec->pe;
    return s;
}

// Both island parts in the window are grown by half the search distance, united, and shrunk by
// half + 1016. With search_dist 20000 that is 10000 out and 11016 back: facing edges up to about
// 20000 apart merge, while the outer outline ends 1016 inside the original one. Subtracting the
// two parts then leaves the filled gap and no skin along the edges.
int mat_sliver_pair_record(const mat_dist *rec, mat_cont_struc *cont1_p, mat_cont_struc *cont2_p,
                           const sliver_param *param_p, sliver_list *slivers_p, sliver_list *report_p)
{
    TOV_CHECK_PTR(rec, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(cont1_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(cont2_p, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    // Measuring needs no region: the segment goes straight to report_p, and no boolean operation
    // is run.
    if (param_p->diff_net_mode == MAT_SLIVER_DIFF_NET_MEASURE)
        return TOV_TRACED(mat_sliver_region(NULL, rec, param_p, slivers_p, report_p, 0, 0, 0, NULL));
    TOV_CHECK(param_p->mode != MAT_SLIVER_FIND_BOTTLENECKS && param_p->diff_net_mode != MAT_SLIVER_DIFF_NET_IGNORE,
              "param_p->mode != MAT_SLIVER_FIND_BOTTLENECKS && param_p->diff_net_mode != MAT_SLIVER_DIFF_NET_IGNORE",
              MAT_SLIVER_ERR);
    const int half = param_p->search_dist / 2;
    cont_hold w, x1, x2, y1, y2, u, z1, z;
    // none is 1 once a step leaves nothing, ok is 0 once an enlargement fails. Every later step is
    // guarded by both, so no operation gets a null or empty operand from an earlier step.
    int none = 0, ok = 1;
    TOV_TRY(mat_sliver_window(rec, param_p, &w.c));
    TOV_TRY(region_bool(OP_INTERSECT, w.c, cont1_p, &x1));
    TOV_TRY(region_none(x1.c, &none));
    if (!none) {
        TOV_TRY(region_bool(OP_INTERSECT, w.c, cont2_p, &x2));
        TOV_TRY(region_none(x2.c, &none));
    }
    if (!none)
        TOV_TRY(region_grow(x1.c, half, 0, &y1, &ok));
    if (!none && ok)
        TOV_TRY(region_grow(x2.c, half, 0, &y2, &ok));
    if (!none && ok) {
        TOV_TRY(region_bool(OP_UNION, y1.c, y2.c, &u));
        TOV_TRY(region_none(u.c, &none));
    }
    if (!none && ok) {
        char done = 0;
        region_clock clock;
        // Shrinks u in place; the unshrunk union is not used again, so it needs no copy.
        TOV_TRY(mat__cont_enlarge(&u.c, -half - 1016, &done));
        ok = done != 0;
        if (ok)
            TOV_TRY(region_none(u.c, &none));
    }
    if (!none && ok) {
        TOV_TRY(region_bool(OP_DIFF, u.c, x1.c, &z1));
        TOV_TRY(region_none(z1.c, &none));
    }
    if (!none && ok) {
        TOV_TRY(region_bool(OP_DIFF, z1.c, x2.c, &z));
        TOV_TRY(region_none(z.c, &none));
    }
    // An empty result and a failed enlargement are not errors for the caller: the candidate is
    // reported as a segment, with error 1 to permit the null region.
    if (none || !ok)
        return TOV_TRACED(mat_sliver_region(NULL, rec, param_p, slivers_p, report_p, 1, 0, 0, NULL));
    TOV_TRY(mat__cont_make_inh(&z.c));
    // The region is only lent: z still owns it and frees it on return.
    return TOV_TRACED(mat_sliver_region(z.c, rec, param_p, slivers_p, report_p, 0, 0, 0, NULL));
}

// The single polygon version of the same closing. One growth and shrink in a row is enough, since
// there is one part and no union, and one subtraction leaves the filled gap.
int mat_sliver_self_record(const mat_dist *rec, const mat_cont_struc *poly, int hole, int total,
                           const sliver_param *param_p, sliver_list *slivers_p, sliver_list *report_p,
                           sliver_perim *perim)
{
    TOV_CHECK_PTR(rec, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    // Comes before the check of poly, so a null poly is accepted in this mode.
    if (param_p->mode == MAT_SLIVER_FIND_BOTTLENECKS)
        return TOV_TRACED(mat_sliver_region(NULL, rec, param_p, slivers_p, report_p, 0, hole, total, perim));
    TOV_CHECK_PTR(poly, MAT_SLIVER_ERR);
    const int half = param_p->search_dist / 2;
    cont_hold w, x, y, z;
    int none = 0, ok = 1;
    TOV_TRY(mat_sliver_window(rec, param_p, &w.c));
    // x must be the side that grows into the gap. For a hole that is the window without poly, so
    // the closing fills places inside the hole; for an outline it is poly itself, and places
    // outside it are filled.
    TOV_TRY(region_bool(hole ? OP_DIFF : OP_INTERSECT, w.c, poly, &x));
    TOV_TRY(region_none(x.c, &none));
    if (!none)
        TOV_TRY(region_grow(x.c, half, -half - 1016, &y, &ok));
    if (!none && ok)
        TOV_TRY(region_none(y.c, &none));
    if (!none && ok) {
        TOV_TRY(region_bool(OP_DIFF, y.c, x.c, &z));
        TOV_TRY(region_none(z.c, &none));
    }
    if (none || !ok)
        return TOV_TRACED(mat_sliver_region(NULL, rec, param_p, slivers_p, report_p, 1, hole, total, perim));
    TOV_TRY(mat__cont_make_inh(&z.c));
    return TOV_TRACED(mat_sliver_region(z.c, rec, param_p, slivers_p, report_p, 0, hole, total, perim));
}

/* The shape of a confirmed sliver from its island turned by (sin, cos)
 * about pc, with box b. */
static int region_confirmed_shape(const mat_cont_struc *turned, const limits &b, const point &pc, double sn, double cs,
                                  int E, const mat_dist *rec, const sliver_param *param_p, shape *out)
{
    // Type 0 stands for no shape; the caller tests for it.
    memset(out, 0, sizeof *out);
    if (param_p->mode == 0) {
        *out = seg_shape(rec);
        return 0;
    }
    if (param_p->mode == 1) {
        cont_hold back;
        TOV_TRY(mat__cont_dup_fn(turned, &back.c, __FILE__, __LINE__));
        // The negated sine with the same centre undoes the turn made in mat_sliver_region,
        // bringing the island back to input coordinates.
        TOV_TRY(mat__cont_rotate(back.c, &pc, -sn, cs));
        char done = 0;
        TOV_TRY(mat__cont_enlarge(&back.c, E, &done));
        if (!done)
            return 0; /* out stays type 0: nothing to report */
        out->type = MAT_SHAPE_CONT;
        // Ownership moves into out; mat_sliver_add_place later gives it to the list or frees it.
        out->s.cont = back.release();
        return 0;
    }
    TOV_ASSERT(param_p->mode == 2, MAT_SLIVER_ERR);
    // The sides are taken in long long, as the difference of two int coordinates may not fit an
    // int.
    long long w = (long long)b.x_max - b.x_min, h = (long long)b.y_max - b.y_min;
    mat_seg axis;
    long long k;
    // The axis runs along the longer side, its ends drawn in by half the shorter one. A box from
    // (0,0) to (400,3000) gives k = 200 and the axis (200,200) to (200,2800). A square box takes
    // the other branch, and with an even side the axis shrinks to a point.
    if (w < h) {
        k = w / 2;
        axis.ps.x = mat_clamp(b.x_min + k);
        axis.ps.y = mat_clamp(b.y_min + k);
        axis.pe.x = mat_clamp(b.x_min + k);
        axis.pe.y = mat_clamp(b.y_max - k);
    } else {
        k = h / 2;
        axis.ps.x = mat_clamp(b.x_min + k);
        axis.ps.y = mat_clamp(b.y_min + k);
        axis.pe.x = mat_clamp(b.x_max - k);
        axis.pe.y = mat_clamp(b.y_min + k);
    }
    TOV_TRY(mat__trans_rotate_seg(&axis, &pc, -sn, cs, &axis));
    out->type = MAT_SHAPE_LINE;
    out->s.line.seg = axis;
    // The width value is half the short side plus E: k = 200 and E = 1016 give 1216.
    out->s.line.w = MAT_W_MAKE(mat_clamp((long long)E + k), MAT_CAP_SQUARE);
    return 0;
}

// Three outcomes for a region: an island that passes the tests is offered to slivers_p; if islands
// lie near the candidate but none passes, the segment goes to report_p once; if none lies near,
// nothing is listed.
int mat_sliver_region(mat_cont_struc *region, const mat_dist *rec, const sliver_param *param_p, sliver_list *slivers_p,
                      sliver_list *report_p, int error, int hole, int total, sliver_perim *perim)
{
    TOV_CHECK_PTR(rec, MAT_SLIVER_ERR);
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    shape cand = seg_shape(rec);
    if (!TOV_PTR_OK(region)) {
        // A null region is accepted just for a stated reason: a failed analysis, bottleneck search
        // or measuring. Otherwise it is a caller's mistake.
        TOV_CHECK(error || param_p->mode == MAT_SLIVER_FIND_BOTTLENECKS ||
                      param_p->diff_net_mode == MAT_SLIVER_DIFF_NET_MEASURE,
                  "error || param_p->mode == MAT_SLIVER_FIND_BOTTLENECKS || param_p->diff_net_mode == "
                  "MAT_SLIVER_DIFF_NET_MEASURE",
                  MAT_SLIVER_ERR);
        return TOV_TRACED(mat_sliver_make_slivers(&cand, rec->dist, hole, total, report_p, param_p, perim));
    }
    // Adds back the 1016 that the closing shrank beyond its growth, on top of the enlargement
    // asked for.
    const int E = param_p->enlarge + 1016;
    int nisl = 0;
    TOV_TRY(mat__cont_get_nislands(region, &nisl));
    int any_near = 0, confirmed = 0;
    for (int i = 0; i < nisl; i++) {
        cont_hold isl;
        TOV_TRY(mat__cont_get_island(region, i, &isl.c));
        int npoly = 0;
        TOV_TRY(mat__cont_count_poly(isl.c, &npoly));
        // An island with holes has more than one polygon and is passed over before it can count as
        // near.
        if (npoly != 1)
            continue;
        shape ishape;
        memset(&ishape, 0, sizeof ishape);
        ishape.type = MAT_SHAPE_CONT;
        // Borrowed from isl, which frees it; ishape must not go to free_shape.
        ishape.s.cont = isl.c;
        mat_dist d;
        memset(&d, 0, sizeof d);
        d.dist = 2032;
        TOV_TRY(mat__dist(&ishape, &cand, &d, DIST_MODE_FULL_BOUND));
        // An island farther than 2032 from the candidate belongs to some other place in the
        // window; one at exactly 2032 still counts.
        if (d.dist > 2032)
            continue;
        any_near = 1;
        trans tr;
        memset(&tr, 0, sizeof tr);
        double cor = 0;
        TOV_TRY(mat__cont_cover_rect_dir(isl.c, &tr, &cor));
        // Guards against a direction that is not a unit vector. tr was zeroed, so a transform left
        // unfilled gives a deviation of 1 and is skipped too; the island still counts as near.
        if (fabs(tr.sin_fi * tr.sin_fi + tr.cos_fi * tr.cos_fi - 1.0) > 1e-6)
            continue;
        point pc = {tr.org_x, tr.org_y};
        TOV_TRY(mat__cont_rotate(isl.c, &pc, tr.sin_fi, tr.cos_fi));
        limits b;
        TOV_TRY(mat__cont_get_cont_limits(isl.c, &b));
        long long w = (long long)b.x_max - b.x_min, h = (long long)b.y_max - b.y_min;
        // Measured on the turned island, so the box sides follow the covering rectangle and not
        // the axes. With size 5000 and E 1016 a longer side of 3984 passes and 3983 does not.
        if ((w > h ? w : h) + E < param_p->size)
            continue;
        shape out;
        TOV_TRY(region_confirmed_shape(isl.c, b, pc, tr.sin_fi, tr.cos_fi, E, rec, param_p, &out));
        // Leaves confirmed at 0, so an island whose final enlargement failed still leads to a
        // report of the segment.
        if (out.type == 0)
            continue;
        // Set before the list decides: a place dropped there as a repeat or by the perimeter test
        // is not reported a second time through report_p.
        confirmed = 1;
        TOV_TRY(mat_sliver_add_place(&out, &cand.s.seg, rec->dist, hole, total, slivers_p, param_p, perim));
    }
    if (!confirmed && any_near)
        TOV_TRY(mat_sliver_make_slivers(&cand, rec->dist, hole, total, report_p, param_p, perim));
    return 0;
}

// Direction from pe to ps in radians, from 0 up to a full turn. For ps (0,0) and pe (0,10) atan2
// gives -90 degrees, returned as 270. Swapping the ends changes the result by half a turn.
static double seg_angle(const mat_seg &s)
{
    double a = atan2((double)s.ps.y - s.pe.y, (double)s.ps.x - s.pe.x);
    return a < 0 ? a + 2.0 * 3.14159265358979323846 : a;
}

static double pt_dist(const point &a, const point &b)
{
    return hypot((double)a.x - b.x, (double)a.y - b.y);
}

// True when any of the four pairings of ends is within tol, the limit included.
static bool ends_within(const mat_seg &a, const mat_seg &b, double tol)
{
    const point ea[2] = {a.ps, a.pe}, eb[2] = {b.ps, b.pe};
    for (const point &p : ea)
        for (const point &q : eb)
            if (pt_dist(p, q) <= tol)
                return true;
    return false;
}

static int seg_touches(const mat_seg &s, const dedge *e, int *code)
{
    dseg d = {{(double)s.ps.x, (double)s.ps.y}, {(double)s.pe.x, (double)s.pe.y}};
    return mat_sliver_touch_edge(&d, e, code, NULL);
}

/* Whether the list entry and the new segment describe the same place. */
static int same_place(const shape &entry, const shape &fresh, const dedge *rec1, const dedge *rec2,
                      const sliver_perim *perim, const sliver_param *param_p, int *same)
{
    *same = 0;
    const bool necks = param_p->mode == MAT_SLIVER_FIND_BOTTLENECKS;
    const mat_seg &es = entry.s.seg;
    int code = 0;
    // Outside bottleneck search, touching either one of the edges returned by the perimeter test
    // is enough to call it the same place.
    if (!necks) {
        TOV_TRY(seg_touches(es, rec1, &code));
        if (!code)
            TOV_TRY(seg_touches(es, rec2, &code));
        if (code) {
            *same = 1;
            return 0;
        }
    }
    // The two edges of the perimeter must both be touched; c2 stays 0 when the first is missed.
    int c1 = 0, c2 = 0;
    TOV_TRY(seg_touches(es, perim->edge1, &c1));
    if (c1)
        TOV_TRY(seg_touches(es, perim->edge2, &c2));
    if (c1 && c2) {
        *same = 1;
        return 0;
    }
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = INT_MAX;
    TOV_TRY(mat__dist(&fresh, &entry, &d, DIST_MODE_FULL_BOUND));
    const mat_seg &ns = fresh.s.seg;
    // Crossing, or at most 100 apart with two ends less than 100 apart. Segments that run close by
    // but end in different spots stay separate.
    bool outside_rule = d.intersect || (d.dist <= 100 && ends_within(ns, es, 99.999999));
    if (!necks) {
        *same = outside_rule;
        return 0;
    }
    if (!(d.intersect || d.dist <= 100))
        return 0;
    // A segment of about a unit or less has no usable direction, so the angle test below would be
    // meaningless; such a pair is kept as two places.
    if (!(pt_dist(ns.ps, ns.pe) > 1.001 && pt_dist(es.ps, es.pe) > 1.001))
        return 0;
    double diff = fabs(seg_angle(ns) - seg_angle(es)) * 180.0 / 3.14159265358979323846;
    // Near 0 or near a full turn both mean nearly the same direction: 350 and 10 degrees differ by
    // 340 here, which is 20 in truth. Opposite directions differ by 180 and fall under the
    // stricter rule below.
    if (diff <= 45.0 || diff >= 315.0)
        *same = outside_rule;
    else
        *same = d.intersect && !ends_within(ns, es, 1.000001);
    return 0;
}

// Only a CONT shape owns memory. Setting type 0 makes a second call do nothing.
static void free_shape(shape *s)
{
    if (s->type == MAT_SHAPE_CONT && TOV_PTR_OK(s->s.cont))
        mat__cont_free(s->s.cont);
    s->type = 0;
}

/* Appends one entry; the list keeps its entries on a failure. */
static int list_append(sliver_list *l, const shape &s, int gap, int key)
{
    // The three arrays run in parallel and grow by one entry per call. Each new pointer is stored
    // at once and num rises last, so if a later reallocation fails the list still has valid arrays
    // and its old count.
    long long n = (long long)l->num + 1;
    shape *arr = (shape *)TOV_REALLOC(l->arr, n * (long long)sizeof(shape));
    TOV_CHECK(TOV_PTR_OK(arr), "((unsigned int)(_new_buf) > 1000)", MAT_SLIVER_ERR_MEM);
    l->arr = arr;
    int *g = (int *)TOV_REALLOC(l->gap, n * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(g), "((unsigned int)(_new_buf) > 1000)", MAT_SLIVER_ERR_MEM);
    l->gap = g;
    int *k = (int *)TOV_REALLOC(l->key, n * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(k), "((unsigned int)(_new_buf) > 1000)", MAT_SLIVER_ERR_MEM);
    l->key = k;
    l->arr[l->num] = s;
    l->gap[l->num] = gap;
    l->key[l->num] = key;
    l->num++;
    return 0;
}

/* Whether the candidate segment of a region or line meets that entry: the
 * entry covers the closed gap around its own candidate grown by E, so a
 * later candidate of the same polygon inside it describes the same place. */
static int meets_entry(const shape &entry, const shape &cand_seg, int *same)
{
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = INT_MAX;
    TOV_TRY(mat__dist(&cand_seg, &entry, &d, DIST_MODE_INT_ONLY));
    *same = d.intersect != 0;
    return 0;
}

static int make_slivers_body(shape *sliver_shape_p, const mat_seg *cand, int gap, int hole, int total,
                             sliver_list *slivers_p, const sliver_param *param_p, sliver_perim *perim, int *kept)
{
    *kept = 0;
    // A null list drops the shape without an error; mat_sliver_add_place then frees it.
    if (!TOV_PTR_OK(slivers_p))
        return 0;
    TOV_CHECK_PTR(param_p, MAT_SLIVER_ERR);
    // Stays 0 unless the perimeter test runs and sets it. With key 0 no comparison is made and the
    // shape is simply appended.
    int key = 0;
    dedge rec1, rec2;
    memset(&rec1, 0, sizeof rec1);
    memset(&rec2, 0, sizeof rec2);
    /* The place is judged on a segment: the shape itself, or the candidate
     * that a region or line was made for. */
    const bool is_seg = sliver_shape_p->type == MAT_SHAPE_SEG;
    shape place;
    memset(&place, 0, sizeof place);
    if (is_seg) {
        place = *sliver_shape_p;
    } else if (cand) {
        place.type = MAT_SHAPE_SEG;
        place.s.seg = *cand;
    }
    // Without a perimeter, with dir 0, or with a region that came without a candidate, the test is
    // skipped. A non-zero key below therefore implies that perim is valid, place is a segment and
    // rec1 and rec2 went through the test.
    if (TOV_PTR_OK(perim) && perim->dir != 0 && place.type == MAT_SHAPE_SEG) {
        char keep = 0;
        TOV_TRY(mat_sliver_eval_candidate(&place, gap, hole, total, param_p, perim, &keep, &key, &rec1, &rec2));
        if (!keep)
            return 0;
        if (is_seg)
            *sliver_shape_p = place; /* the test may have moved the segment */
    }
    if (key != 0) {
        for (int i = 0; i < slivers_p->num; i++) {
            if (slivers_p->key[i] != key)
                continue;
            int same = 0;
            // A region or line entry is compared by intersection with the candidate. A fresh SEG
            // shape against such an entry is not expected in one list: it is logged, with stdout
            // muted, and the entry is passed over.
            if (slivers_p->arr[i].type != MAT_SHAPE_SEG) {
                if (is_seg) {
                    tov__log_disable_stdout();
                    tov__log_assert("slivers_p->arr[i].type == 2", __FILE__, __LINE__);
                    tov__log_enable_stdout();
                    continue;
                }
                TOV_TRY(meets_entry(slivers_p->arr[i], place, &same));
            } else {
                TOV_TRY(same_place(slivers_p->arr[i], place, &rec1, &rec2, perim, param_p, &same));
            }
            if (!same)
                continue;
            // The first matching entry decides and the search ends there. Against a listed gap of
            // 800 a new 600 takes over the same slot, while another 800 is dropped.
            if (gap < slivers_p->gap[i]) {
                // The old contour must be freed before the slot is overwritten, or nothing would
                // refer to it any more.
                free_shape(&slivers_p->arr[i]);
                slivers_p->arr[i] = *sliver_shape_p;
                slivers_p->gap[i] = gap;
                slivers_p->key[i] = key;
                *kept = 1;
            }
            return 0;
        }
    }
    // kept is set after the append has succeeded, so a shape that could not be stored is still
    // freed by mat_sliver_add_place.
    TOV_TRY(list_append(slivers_p, *sliver_shape_p, gap, key));
    *kept = 1;
    return 0;
}

// Settles ownership on every path after the null check: a shape not kept, after an error as well,
// is freed and its type set to 0. When it is kept, the caller's copy shares the contour with the
// list and must not free it.
int mat_sliver_add_place(shape *sliver_shape_p, const mat_seg *cand, int gap, int hole, int total,
                         sliver_list *slivers_p, const sliver_param *param_p, sliver_perim *perim)
{
    TOV_CHECK_PTR(sliver_shape_p, MAT_SLIVER_ERR);
    int kept = 0;
    int status = make_slivers_body(sliver_shape_p, cand, gap, hole, total, slivers_p, param_p, perim, &kept);
    if (!kept)
        free_shape(sliver_shape_p);
    return TOV_TRACED(status);
}

// A SEG shape is judged on itself. A region or line passed this way has no segment to judge, so it
// gets neither the perimeter test nor merging.
int mat_sliver_make_slivers(shape *sliver_shape_p, int gap, int hole, int total, sliver_list *slivers_p,
                            const sliver_param *param_p, sliver_perim *perim)
{
    return TOV_TRACED(mat_sliver_add_place(sliver_shape_p, NULL, gap, hole, total, slivers_p, param_p, perim));
}
