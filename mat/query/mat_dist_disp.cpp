/*
 * mat_dist_disp.cpp -- the distance dispatcher: any two shapes in any mode
 * routed to their pair routine, and the entries built around it (parallel
 * planes, near tests, plain distances, distances to infinite lines, the
 * interlace test of whole surfaces).
 *
 * A pair routine takes its shapes in the order of its own name and writes
 * its first point into the record's ps.  When the caller's first shape is
 * the routine's second, the routine runs on the exchanged pair and the
 * points and inclusion are turned back at the end -- except that a
 * distance of 0 in DIST_MODE_FULL ends the call at once, points as the
 * routine wrote them.
 */
#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_arc.h"
#include "mat/query/mat_dist_cont.h"
#include "mat/query/mat_dist_line.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// One status serves both bad arguments and broken internal expectations, such as a negative
// distance without an inclusion; only the log record tells the two apart.
#define ERR_ARG MAT_DIST_ERR_ARG
#define ERR_PAIR MAT_DIST_ERR_PAIR

// Only the text written to the log when a check fails; the test itself is TOV_PTR_OK. PTR, AND and
// further literals join into one string by literal concatenation, so a check and its text have to
// be kept in step by hand.
#define PTR(p) "((unsigned int)(" p ") > 1000)"
#define AND " && "

/* Units per inch, for the record of a failed check. */
#define UNITS_PER_INCH 10160000.0

// The outline and ring buffers of this record are shared by the routines below. Each use
// overwrites the last one, so an outline has to be measured before another is built in the same
// buffer.
static mat_dist_work *work(void)
{
    mat_dist_work *w = nullptr;
    mat_dist_work_get(&w); /* made by the caller's mat_dist_init */
    return w;
}

// Each shape type is a single bit, so the OR names the pair whatever its order: a point (1) and a
// segment (2) give 3 either way, and two shapes of one type give the type itself. The key does not
// tell which shape came first, so code that cares must look at the types again.
static inline int key_of(const shape *a, const shape *b) { return a->type | b->type; }

static inline int is_round(const mat_line *l) { return MAT_W_GET_CAP(l->w) == MAT_CAP_ROUND; }

/* The outline of a simple shape into the first work outline; *closed
 * whether it bounds an area. */
static int simple_outline(const shape *s, outline *o, bool *closed)
{
    // Arcs and contours have no case here: route sends an arc against a contour through arc2cont,
    // and a contour is always the other side of the pair.
    switch (s->type) {
    case MAT_SHAPE_POINT:
        *closed = false;
        return TOV_TRACED(mat__trans_point_outline(&s->s.point, o));
    case MAT_SHAPE_SEG:
        *closed = false;
        return TOV_TRACED(mat__trans_seg_outline(&s->s.seg, o));
    case MAT_SHAPE_CURVE:
        *closed = false;
        return TOV_TRACED(mat__trans_curve_outline(&s->s.curve, o));
    case MAT_SHAPE_LINE:
        /* a stroke of no width is its bare axis */
        *closed = MAT_W_GET_R(s->s.line.w) > 0;
        return TOV_TRACED(mat__trans_line_outline(&s->s.line, o));
    case MAT_SHAPE_CIRCLE:
        *closed = true;
        return TOV_TRACED(mat__trans_circle_outline(&s->s.circle, o));
    case MAT_SHAPE_SQUARE:
        *closed = true;
        return TOV_TRACED(mat__trans_square_outline(&s->s.square, o));
    case MAT_SHAPE_RECT:
        *closed = true;
        return TOV_TRACED(mat__trans_rect_outline(&s->s.rect, o));
    default:
        // A check on the constant 0 cannot pass, so this logs the failure and leaves with
        // ERR_PAIR.
        TOV_CHECK(0, "0", ERR_PAIR);
    }
}

/* A stroked arc against a contour: through its ring contour when it has
 * one, else through its outline.  The record is in the order (arc,
 * contour). */
static int arc2cont(const mat_arc *arc, const mat_cont_struc *cont, int mode, int bound, mat_dist *res)
{
    mat_dist_work *w = work();
    // The outline comes first because both ways need it: the ring conversion reads it, and when
    // there is no ring it is what gets measured.
    TOV_TRY(mat__trans_arc_outline(arc, &w->outline1));
    bool is_cont = false;
    TOV_TRY(mat_dist_arc2cont(w->annulus, &is_cont, &w->outline1, arc));
    if (is_cont) {
        int st = mat_dist_cont2cont(w->annulus, cont, res, mode, bound);
        return TOV_TRACED(st);
    }
    // An arc's outline bounds an area, hence closed is true; a contour lying wholly within the
    // stroke can then be found as an inclusion.
    int st = mat_dist_outline2cont(&w->outline1, true, cont, mode, bound, res);
    return TOV_TRACED(st);
}

/*
 * The routing.  a and b are the shapes in the routine's order (a = the
 * caller's second shape when *swapped is set); the outputs go to the
 * record's ps (for a) and pe (for b).
 */
static int route(const shape *s1, const shape *s2, int mode, int bound, mat_dist *r, int *swapped)
{
    const int key = key_of(s1, s2);
    /* the routine's first shape type for each key */
    int first = 0;
    // Picks which type the pair routine expects first. With a circle as s1 and a line as s2 the
    // key is 24, first becomes the line, *swapped is set and a points to s2.
    switch (key) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128: case 512:
        // Two shapes of one type keep the caller's order, so *swapped stays 0.
        first = s1->type;
        break;
    case 3: case 5: case 9: case 17: case 33: case 65: case 129:
        first = MAT_SHAPE_POINT;
        break;
    case 6: case 10: case 18: case 34: case 66: case 130:
        first = MAT_SHAPE_SEG;
        break;
    case 12: case 24: case 40: case 72: case 136:
        first = MAT_SHAPE_LINE;
        break;
    case 20:
        first = MAT_SHAPE_CURVE;
        break;
    case 36: case 48: case 96: case 160:
        first = MAT_SHAPE_SQUARE;
        break;
    case 68: case 80: case 192:
        first = MAT_SHAPE_RECT;
        break;
    case 132: case 144: case 640:
        first = MAT_SHAPE_ARC;
        break;
    case 513: case 514: case 516: case 520: case 528: case 544: case 576:
        // The contour goes second whichever side the caller put it on, because the outline routine
        // takes the outline first.
        first = s1->type == MAT_SHAPE_CONT ? s2->type : s1->type;
        break;
    default:
        // A pair outside the lists stops here, before *swapped is set or any routine has touched
        // the record.
        TOV_CHECK(0, "0", ERR_PAIR);
    }
    *swapped = s1->type != first;
    const shape *a = *swapped ? s2 : s1, *b = *swapped ? s1 : s2;
    const int int_only = mode == DIST_MODE_INT_ONLY;
    // The routines write straight into the caller's record. For a swapped pair ps therefore lies
    // on the caller's second shape until mat__dist exchanges the points.
    point *p1 = &r->ps, *p2 = &r->pe;
    int *d = &r->dist, *in = &r->intersect, *inc = &r->inclusion;
    switch (key) {
    // Only the points and the distance are set. Two equal points give 0, which mat__dist turns
    // into intersect 1 in DIST_MODE_FULL.
    case 1:
        *p1 = a->s.point;
        *p2 = b->s.point;
        *d = mat_dist_pt_dist(&a->s.point, &b->s.point);
        return 0;
    case 2:
        return TOV_TRACED(mat_dist_seg2seg(&a->s.seg, &b->s.seg, mode, p1, p2, d, in));
    case 3:
        *p1 = a->s.point;
        // The routine returns only the point on the segment, so the given point is copied into ps
        // beforehand. The other point cases do the same, except against a line, where the routine
        // gets the whole record.
        return TOV_TRACED(mat_dist_pt2seg(&a->s.point, &b->s.seg, p2, d));
    case 4:
        return TOV_TRACED(mat_dist_curve2curve(&a->s.curve, &b->s.curve, mode, p1, p2, d, in));
    case 5:
        *p1 = a->s.point;
        return TOV_TRACED(mat_dist_pt2curve(&a->s.point, &b->s.curve, p2, d));
    case 6:
        return TOV_TRACED(mat_dist_seg2curve(&a->s.seg, &b->s.curve, mode, p1, p2, d, in));
    case 8:
        // The touch tests give a yes or no and nothing else: dist keeps the INT_MAX set by
        // mat__dist, inclusion stays none and the points are not written.
        if (int_only)
            return TOV_TRACED(mat_dist_line2line_touch(&a->s.line, &b->s.line, in));
        return TOV_TRACED(mat_dist_line2line(&a->s.line, &b->s.line, mode, p1, p2, d, in, inc));
    case 9:
        return TOV_TRACED(mat_dist_pt2line(&a->s.point, &b->s.line, mode, r));
    case 10:
        if (int_only)
            return TOV_TRACED(mat_dist_seg2line_touch(&a->s.seg, &b->s.line, in));
        return TOV_TRACED(mat_dist_seg2line(&a->s.seg, &b->s.line, mode, p1, p2, d, in, inc));
    case 12:
        // This routine takes no mode and measures in full even for DIST_MODE_INT_ONLY; mat__dist
        // then derives intersect from the inclusion. The other calls without a mode argument work
        // the same way.
        return TOV_TRACED(mat_dist_line2curve(&a->s.line, &b->s.curve, p1, p2, d, in, inc));
    case 16:
        if (int_only)
            return TOV_TRACED(mat_dist_circle2circle_touch(&a->s.circle, &b->s.circle, in));
        return TOV_TRACED(mat_dist_circle2circle(&a->s.circle, &b->s.circle, mode, p1, p2, d, in, inc));
    case 17:
        *p1 = a->s.point;
        // The circle is passed first although it is b; the single point returned lies on it and so
        // belongs in pe.
        return TOV_TRACED(mat_dist_pt2circle(&b->s.circle, &a->s.point, p2, d, inc));
    case 18:
        if (int_only)
            return TOV_TRACED(mat_dist_seg2circle_touch(&a->s.seg, &b->s.circle, in));
        return TOV_TRACED(mat_dist_seg2circle(&a->s.seg, &b->s.circle, mode, p1, p2, d, in, inc));
    case 20:
        TOV_TRY(mat_dist_curve2circle(&a->s.curve, &b->s.circle, mode, p1, p2, d, in, inc));
        if (int_only && !*in && *inc == MAT_DIST_INC_NONE) {
            /* The routine stops after its crossing test; an arc that does
             * not cross the circle lies inside it when one of its points
             * does, and then the two overlap. */
            const double dx = (double)a->s.curve.ps.x - b->s.circle.pc.x, dy = (double)a->s.curve.ps.y - b->s.circle.pc.y;
            // Worked in double because the squares overflow int: an offset of 50000 already gives
            // 2500000000. A start point exactly on the circle does not count as inside. The -1 is
            // no measured gap, only a value that passes the dist <= 0 check in mat__dist, where
            // the preset INT_MAX would fail.
            if (dx * dx + dy * dy < (double)b->s.circle.r * b->s.circle.r) {
                *inc = MAT_DIST_INC_1_IN_2;
                *d = -1;
            }
        }
        return 0;
    case 24:
        // The circle goes first here, against the order of a and b. That is harmless because a
        // touch flag is the same for either order and no points come back.
        if (int_only)
            return TOV_TRACED(mat_dist_circle2line_touch(&b->s.circle, &a->s.line, in));
        return TOV_TRACED(mat_dist_line2circle(&a->s.line, &b->s.circle, mode, p1, p2, d, in, inc));
    case 32:
        if (int_only)
            return TOV_TRACED(mat_dist_square2square_touch(&a->s.square, &b->s.square, in));
        return TOV_TRACED(mat_dist_square2square(&a->s.square, &b->s.square, mode, p1, p2, d, in, inc));
    case 33:
        *p1 = a->s.point;
        return TOV_TRACED(mat_dist_pt2square(&b->s.square, &a->s.point, p2, d, inc));
    case 34:
        if (int_only)
            return TOV_TRACED(mat_dist_seg2square_touch(&a->s.seg, &b->s.square, in));
        return TOV_TRACED(mat_dist_seg2square(&a->s.seg, &b->s.square, mode, p1, p2, d, in, inc));
    case 36:
        return TOV_TRACED(mat_dist_square2curve(&a->s.square, &b->s.curve, p1, p2, d, in, inc));
    case 40:
        if (int_only)
            return TOV_TRACED(mat_dist_line2square_touch(&a->s.line, &b->s.square, in));
        return TOV_TRACED(mat_dist_line2square(&b->s.square, &a->s.line, mode, p1, p2, d, in, inc));
    case 48:
        if (int_only)
            return TOV_TRACED(mat_dist_circle2square_touch(&b->s.circle, &a->s.square, in));
        return TOV_TRACED(mat_dist_square2circle(&a->s.square, &b->s.circle, mode, p1, p2, d, in, inc));
    case 64:
        return TOV_TRACED(mat_dist_rect2rect(&a->s.rect, &b->s.rect, mode, p1, p2, d, in, inc));
    case 65:
        *p1 = a->s.point;
        return TOV_TRACED(mat_dist_pt2rect(&b->s.rect, &a->s.point, p2, d, inc));
    case 66:
        return TOV_TRACED(mat_dist_seg2rect(&a->s.seg, &b->s.rect, mode, p1, p2, d, in, inc));
    case 68:
        return TOV_TRACED(mat_dist_rect2curve(&a->s.rect, &b->s.curve, p1, p2, d, in, inc));
    case 72:
        if (int_only)
            return TOV_TRACED(mat_dist_rect2line_touch(&b->s.rect, &a->s.line, in));
        return TOV_TRACED(mat_dist_line2rect(&a->s.line, &b->s.rect, mode, p1, p2, d, in, inc));
    case 80:
        if (int_only)
            return TOV_TRACED(mat_dist_circle2rect_touch(&b->s.circle, &a->s.rect, in));
        return TOV_TRACED(mat_dist_rect2circle(&a->s.rect, &b->s.circle, mode, p1, p2, d, in, inc));
    case 96:
        return TOV_TRACED(mat_dist_square2rect(&a->s.square, &b->s.rect, mode, p1, p2, d, in, inc));
    case 128:
        return TOV_TRACED(mat_dist_arc2arc(&a->s.arc, &b->s.arc, p1, p2, d, in, inc));
    case 129:
        *p1 = a->s.point;
        return TOV_TRACED(mat_dist_pt2arc(&b->s.arc, &a->s.point, p2, d, inc));
    case 130:
        return TOV_TRACED(mat_dist_seg2arc(&a->s.seg, &b->s.arc, p1, p2, d, in, inc));
    case 132:
        return TOV_TRACED(mat_dist_arc2curve(&a->s.arc, &b->s.curve, p1, p2, d, in, inc));
    case 136:
        return TOV_TRACED(mat_dist_line2arc(&a->s.line, &b->s.arc, p1, p2, d, in, inc));
    case 144:
        return TOV_TRACED(mat_dist_arc2circle(&a->s.arc, &b->s.circle, p1, p2, d, in, inc));
    case 160:
        return TOV_TRACED(mat_dist_square2arc(&a->s.square, &b->s.arc, p1, p2, d, in, inc));
    case 192:
        return TOV_TRACED(mat_dist_rect2arc(&a->s.rect, &b->s.arc, p1, p2, d, in, inc));
    case 512:
        // The bound reaches only the routines that take a contour: this one, the arc case and the
        // default. Every other pair ignores it and is measured without one.
        return TOV_TRACED(mat_dist_cont2cont(a->s.cont, b->s.cont, r, mode, bound));
    case 640:
        return TOV_TRACED(arc2cont(&a->s.arc, b->s.cont, mode, bound, r));
    default: {
        /* a simple shape against a contour */
        mat_dist_work *w = work();
        bool closed = false;
        TOV_TRY(simple_outline(a, &w->outline1, &closed));
        // closed decides whether inclusion can arise: a contour may lie inside a circle's outline,
        // but not inside a bare segment.
        return TOV_TRACED(mat_dist_outline2cont(&w->outline1, closed, b->s.cont, mode, bound, r));
    }
    }
}

#define MODE_TEXT "dist_mode == DIST_MODE_FULL || dist_mode == DIST_MODE_INT_ONLY || dist_mode == DIST_MODE_NON_INT"

int mat__dist(const shape *shape1, const shape *shape2, mat_dist *mat_dist, int dist_mode)
{
    /* 1. */
    TOV_TRY(mat_dist_init());
    /* 2. */
    TOV_CHECK(TOV_PTR_OK(shape1) && TOV_PTR_OK(shape2) && TOV_PTR_OK(mat_dist),
              PTR("shape1") AND PTR("shape2") AND PTR("mat_dist"), ERR_ARG);
    // In DIST_MODE_FULL_BOUND the record's dist is also an input and carries the bound. It must be
    // read before the reset below overwrites it. The mode is then replaced by DIST_MODE_FULL, so
    // the code from here on knows three modes only.
    int bound = 0;
    if (dist_mode == DIST_MODE_FULL_BOUND) {
        dist_mode = DIST_MODE_FULL;
        bound = mat_dist->dist;
    }
    TOV_CHECK(dist_mode == DIST_MODE_FULL || dist_mode == DIST_MODE_INT_ONLY || dist_mode == DIST_MODE_NON_INT,
              MODE_TEXT, ERR_ARG);
    /* 3. */
    mat_dist->intersect = 0;
    // These defaults are part of the answer, since many routines write only some of the outputs. A
    // contour pair with disjoint boxes in DIST_MODE_INT_ONLY leaves the record untouched, and the
    // caller then reads exactly these values. The two points are not preset.
    mat_dist->inclusion = MAT_DIST_INC_NONE;
    mat_dist->dist = INT_MAX;
    /* 4. */
    int swapped = 0;
    TOV_TRY(route(shape1, shape2, dist_mode, bound, mat_dist, &swapped));
    /* 5. */
    if (dist_mode == DIST_MODE_INT_ONLY) {
        // A shape inside another overlaps it even when no boundaries cross, so an inclusion alone
        // sets intersect.
        if (mat_dist->inclusion != MAT_DIST_INC_NONE) {
            // An inclusion with a positive distance would contradict itself. This also catches a
            // routine that reports an inclusion but leaves dist at INT_MAX.
            TOV_CHECK(mat_dist->dist <= 0, "mat_dist->dist <= 0", ERR_ARG);
            mat_dist->intersect = 1;
            if (swapped)
                mat_dist->inclusion = -mat_dist->inclusion;
        }
        return 0;
    }
    // Boundaries in contact count as touching. The return comes before the exchange below, so for
    // a swapped pair ps stays on the caller's second shape and inclusion keeps the routine's
    // order. In DIST_MODE_NON_INT a distance of 0 goes on and is exchanged.
    if (dist_mode == DIST_MODE_FULL && mat_dist->dist == 0) {
        mat_dist->intersect = 1;
        return 0;
    }
    // Brings the points back to the caller's order; this comes before the failure record below,
    // which thus prints them that way round.
    if (swapped) {
        const point p = mat_dist->ps;
        mat_dist->ps = mat_dist->pe;
        mat_dist->pe = p;
    }
    if (mat_dist->dist < 0) {
        // A negative distance means one shape lies in the other, so it must come with the
        // direction of the inclusion. The check is written out by hand because the record also
        // needs the two points, in inches: x = 5080000 prints as 0.5000.
        if (mat_dist->inclusion == MAT_DIST_INC_NONE) {
            tov__log_assert("mat_dist->inclusion != MAT_DIST_INC_NONE", __FILE__, __LINE__);
            tov__log_write("INTERNAL", "(%.4f,%.4f)\"->(%.4f,%.4f)\"", mat_dist->ps.x / UNITS_PER_INCH,
                           mat_dist->ps.y / UNITS_PER_INCH, mat_dist->pe.x / UNITS_PER_INCH,
                           mat_dist->pe.y / UNITS_PER_INCH);
            return ERR_ARG;
        }
        // The codes are 1, 0 and -1, so changing the sign swaps the roles of first and second.
        if (swapped)
            mat_dist->inclusion = -mat_dist->inclusion;
    }
    return 0;
}

int mat__dist_3d(const shape *shape1, const shape *shape2, int z_dim_dist, mat_dist *mat_dist, int dist_mode)
{
    TOV_CHECK(z_dim_dist >= 0, "z_dim_dist >= 0", ERR_ARG);
    // Measures within the plane first. A bound given through the record's dist is used in that
    // call and so limits the planar distance, not the combined one.
    TOV_TRY(mat__dist(shape1, shape2, mat_dist, dist_mode));
    if (z_dim_dist == 0 || dist_mode == DIST_MODE_INT_ONLY || mat_dist->dist == INT_MAX)
        return 0; /* nothing measured within a bound stays so */
    const double d = mat_dist->dist, z = z_dim_dist;
    // Pythagoras on the planar distance and the plane gap, rounded to the nearest unit: 3 and 4
    // give 5.5, cut to 5. Doubles keep the squares from overflowing.
    const double h = sqrt(z * z + d * d) + 0.5;
    // Converting a double too large for int is undefined, so the value is capped before the cast.
    const int v = h >= (double)INT_MAX ? INT_MAX : (int)h;
    // The sign is carried over because it stands for inclusion, and squaring lost it: -3 with a
    // gap of 4 becomes -5. The points, intersect and inclusion stay those of the planar
    // measurement.
    mat_dist->dist = mat_dist->dist < 0 ? -v : v;
    return 0;
}

/* The fast distances of mat__dist_near and mat__dist_dist: *done 0 when the
 * pair has none. */
static int fast_dist(const shape *s1, const shape *s2, int seg_mode, long long *d, int *done)
{
    const int key = key_of(s1, s2);
    const shape *a = s1, *b = s2;
    point p1, p2;
    int v = 0, in = 0;
    *done = 1;
    // A circle, or a stroke with round caps, is every point within a radius of its centre or axis.
    // The distance is thus the one between centres or axes less the radii: axes 100 apart with
    // radii 30 and 20 give 50. An overlap gives a negative value that is not the inclusion gap of
    // mat__dist, and the callers report it as 0.
    switch (key) {
    case 1:
        *d = mat_dist_pt_dist(&a->s.point, &b->s.point);
        return 0;
    case 8:
        // Other caps do not end at one radius from the axis, so subtracting it would be wrong
        // there. The break leads to *done = 0 and the caller takes the full way.
        if (!is_round(&a->s.line) || !is_round(&b->s.line))
            break;
        TOV_TRY(mat_dist_seg2seg(&a->s.line.seg, &b->s.line.seg, seg_mode, &p1, &p2, &v, &in));
        *d = (long long)v - MAT_W_GET_R(a->s.line.w) - MAT_W_GET_R(b->s.line.w);
        return 0;
    case 9: {
        // The key is the same for both orders, so the types tell which shape is the point and
        // which the line. The mixed cases below sort their pairs likewise.
        const shape *pt = a->type == MAT_SHAPE_POINT ? a : b, *ln = pt == a ? b : a;
        if (!is_round(&ln->s.line))
            break;
        TOV_TRY(mat_dist_pt2seg(&pt->s.point, &ln->s.line.seg, &p1, &v));
        *d = (long long)v - MAT_W_GET_R(ln->s.line.w);
        return 0;
    }
    case 10: {
        const shape *sg = a->type == MAT_SHAPE_SEG ? a : b, *ln = sg == a ? b : a;
        if (!is_round(&ln->s.line))
            break;
        TOV_TRY(mat_dist_seg2seg(&sg->s.seg, &ln->s.line.seg, seg_mode, &p1, &p2, &v, &in));
        *d = (long long)v - MAT_W_GET_R(ln->s.line.w);
        return 0;
    }
    case 16:
        *d = (long long)mat_dist_pt_dist(&a->s.circle.pc, &b->s.circle.pc) - a->s.circle.r - b->s.circle.r;
        return 0;
    case 17: {
        const shape *pt = a->type == MAT_SHAPE_POINT ? a : b, *c = pt == a ? b : a;
        *d = (long long)mat_dist_pt_dist(&pt->s.point, &c->s.circle.pc) - c->s.circle.r;
        return 0;
    }
    case 18: {
        const shape *sg = a->type == MAT_SHAPE_SEG ? a : b, *c = sg == a ? b : a;
        // The nearest point on the segment is needed only by the callee and is dropped; this
        // function returns no points.
        TOV_TRY(mat_dist_pt2seg(&c->s.circle.pc, &sg->s.seg, &p1, &v));
        *d = (long long)v - c->s.circle.r;
        return 0;
    }
    case 24: {
        const shape *ln = a->type == MAT_SHAPE_LINE ? a : b, *c = ln == a ? b : a;
        if (!is_round(&ln->s.line))
            break;
        TOV_TRY(mat_dist_pt2seg(&c->s.circle.pc, &ln->s.line.seg, &p1, &v));
        *d = (long long)v - MAT_W_GET_R(ln->s.line.w) - c->s.circle.r;
        return 0;
    }
    default:
        break;
    }
    *done = 0;
    return 0;
}

// The lower limit is -INT_MAX rather than INT_MIN, so that a clamped value can still be negated.
static inline int clamp_int(long long v) { return v > INT_MAX ? INT_MAX : v < -INT_MAX ? -INT_MAX : (int)v; }

int mat__dist_near(const shape *shape1, const shape *shape2, int max_dist, int dist_mode, bool *near_p, int *dist_p)
{
    TOV_CHECK(TOV_PTR_OK(shape1) && TOV_PTR_OK(shape2) && TOV_PTR_OK(near_p) && TOV_PTR_OK(dist_p) &&
                  dist_mode != DIST_MODE_INT_ONLY,
              PTR("shape1") AND PTR("shape2") AND PTR("near_p") AND PTR("dist_p") AND
                  "dist_mode != DIST_MODE_INT_ONLY",
              ERR_ARG);
    TOV_TRY(mat_dist_init());
    // Kept signed and wide to the end, since the near test compares max_dist with this raw value
    // while *dist_p gets it cut to 0 or more. Circles overlapping by 10 have d = -10: near for
    // max_dist 0, not near for -20, and *dist_p is 0 both times.
    long long d = INT_MAX;
    int done = 0;
    TOV_TRY(fast_dist(shape1, shape2, dist_mode, &d, &done));
    const int key = key_of(shape1, shape2);
    // Two contours are costly to measure, so their bounding boxes are compared first. The boxes
    // enclose the contours and cannot be farther apart than these are; a box distance above
    // max_dist settles the answer.
    if (!done && key == 512) {
        limits l1, l2;
        TOV_TRY(mat__trans_shape_limits(shape1, &l1));
        TOV_TRY(mat__trans_shape_limits(shape2, &l2));
        // The width is taken in long long because the difference of two int coordinates may not
        // fit an int.
        const mat_rect r1 = {{l1.x_min, l1.y_min}, clamp_int((long long)l1.x_max - l1.x_min),
                             clamp_int((long long)l1.y_max - l1.y_min)};
        const mat_rect r2 = {{l2.x_min, l2.y_min}, clamp_int((long long)l2.x_max - l2.x_min),
                             clamp_int((long long)l2.y_max - l2.y_min)};
        point p1, p2;
        int box_d = 0, in = 0, inc = 0;
        TOV_TRY(mat_dist_rect2rect(&r1, &r2, DIST_MODE_FULL, &p1, &p2, &box_d, &in, &inc));
        if (box_d > max_dist) {
            // Not near, and *dist_p will read INT_MAX rather than the box distance.
            d = INT_MAX;
        } else {
            // The INT_MAX matters: the contour routine may leave the record as it is, and the pair
            // must then count as far apart.
            mat_dist res = {{0, 0}, {0, 0}, INT_MAX, 0, 0};
            // To the contour routines a bound of 0 or less means no bound, so passing such a
            // max_dist on in a full mode would measure everything. Only touching matters here, and
            // the cheaper intersection mode answers that.
            if (max_dist <= 0) {
                TOV_TRY(mat_dist_cont2cont(shape1->s.cont, shape2->s.cont, &res, DIST_MODE_INT_ONLY, max_dist));
                d = res.intersect ? 0 : res.dist;
            } else {
                // With max_dist as the bound, a distance up to it is exact and a larger one comes
                // back at least as large as the true one, so the near test holds. *dist_p is
                // therefore dependable only when *near_p is true.
                TOV_TRY(mat_dist_cont2cont(shape1->s.cont, shape2->s.cont, &res, dist_mode, max_dist));
                d = res.dist;
            }
        }
        done = 1;
    } else if (!done && (key == 520 || key == 528 || key == 544)) {
        const shape *simple = shape1->type == MAT_SHAPE_CONT ? shape2 : shape1;
        const shape *cont = simple == shape1 ? shape2 : shape1;
        mat_dist_work *w = work();
        bool closed = false;
        TOV_TRY(simple_outline(simple, &w->outline1, &closed));
        mat_dist res = {{0, 0}, {0, 0}, INT_MAX, 0, 0};
        if (max_dist <= 0) {
            TOV_TRY(mat_dist_outline2cont(&w->outline1, closed, cont->s.cont, DIST_MODE_INT_ONLY, max_dist, &res));
            // Touching is turned into 0, so max_dist 0 finds the pair near; otherwise the distance
            // as the routine left it decides.
            d = res.intersect ? 0 : res.dist;
        } else {
            TOV_TRY(mat_dist_outline2cont(&w->outline1, closed, cont->s.cont, dist_mode, max_dist, &res));
            d = res.dist;
        }
        done = 1;
    }
    if (!done) {
        mat_dist res = {{0, 0}, {0, 0}, INT_MAX, 0, 0};
        TOV_TRY(mat__dist(shape1, shape2, &res, dist_mode));
        d = res.dist;
    }
    *dist_p = d > 0 ? clamp_int(d) : 0;
    *near_p = (long long)max_dist >= d;
    return 0;
}

// The distance alone, by the quick formulas where the pair has one and by a full mat__dist
// otherwise. Overlap and inclusion both come back as 0, so the result does not tell touching from
// lying inside.
int mat__dist_dist(const shape *shape1, const shape *shape2, int *dist_p)
{
    TOV_CHECK(TOV_PTR_OK(shape1) && TOV_PTR_OK(shape2) && TOV_PTR_OK(dist_p),
              PTR("shape1") AND PTR("shape2") AND PTR("dist_p"), ERR_ARG);
    TOV_TRY(mat_dist_init());
    long long d = INT_MAX;
    int done = 0;
    TOV_TRY(fast_dist(shape1, shape2, DIST_MODE_FULL, &d, &done));
    if (!done) {
        mat_dist res = {{0, 0}, {0, 0}, INT_MAX, 0, 0};
        TOV_TRY(mat__dist(shape1, shape2, &res, DIST_MODE_FULL));
        d = res.dist;
    }
    *dist_p = d > 0 ? clamp_int(d) : 0;
    return 0;
}

int mat__dist_virt(const shape *shape1, const shape *shape2, mat_dist *mat_dist, bool *virt1, bool *virt2)
{
    TOV_TRY(mat_dist_init());
    TOV_CHECK(TOV_PTR_OK(shape1) && TOV_PTR_OK(shape2) && TOV_PTR_OK(mat_dist),
              PTR("shape1") AND PTR("shape2") AND PTR("mat_dist"), ERR_ARG);
    mat_dist->intersect = 0;
    mat_dist->inclusion = MAT_DIST_INC_NONE;
    mat_dist->dist = INT_MAX;
    // The routines write char flags, collected here and turned into bool at the end. They start at
    // 0 and keep that for a pair of points, or for the side that is a point.
    char v1 = 0, v2 = 0;
    // Only points and segments are handled; any other pair ends in ERR_PAIR. No case sets
    // intersect or inclusion, so both stay at the defaults above, even for a distance of 0.
    switch (key_of(shape1, shape2)) {
    case 1:
        mat_dist->ps = shape1->s.point;
        mat_dist->pe = shape2->s.point;
        mat_dist->dist = mat_dist_pt_dist(&shape1->s.point, &shape2->s.point);
        break;
    case 2:
        TOV_TRY(mat_dist_seg2seg_virt(&shape1->s.seg, &shape2->s.seg, &mat_dist->ps, &mat_dist->pe, &mat_dist->dist,
                                      &v1, &v2));
        break;
    case 3:
        // The order is settled by hand: each branch writes the point and the flag on the caller's
        // own side, so nothing has to be exchanged afterwards.
        if (shape1->type == MAT_SHAPE_SEG) {
            mat_dist->pe = shape2->s.point;
            TOV_TRY(mat_dist_pt2line_virt(&shape2->s.point, &shape1->s.seg, &mat_dist->ps, &mat_dist->dist, &v1));
        } else {
            mat_dist->ps = shape1->s.point;
            TOV_TRY(mat_dist_pt2line_virt(&shape1->s.point, &shape2->s.seg, &mat_dist->pe, &mat_dist->dist, &v2));
        }
        break;
    default:
        TOV_CHECK(0, "0", ERR_PAIR);
    }
    // Both flags are optional; a caller may pass null for those it does not need.
    if (TOV_PTR_OK(virt1))
        *virt1 = v1 != 0;
    if (TOV_PTR_OK(virt2))
        *virt2 = v2 != 0;
    return 0;
}

int mat__dist_interlace(const shape *shape1, const shape *shape2, bool check_int, bool *interlace_p)
{
    /* 1. */
    TOV_TRY(mat_dist_init());
    TOV_CHECK(TOV_PTR_OK(shape1) && TOV_PTR_OK(shape2) && TOV_PTR_OK(interlace_p),
              PTR("shape1") AND PTR("shape2") AND PTR("interlace_p"), ERR_ARG);
    *interlace_p = false;
    mat_dist_work *w = work();
    /* 2. */
    if (check_int) {
        TOV_TRY(mat__int(shape1, shape2, &w->ip, 0));
        // One intersection point is enough to answer yes, without looking at any polygon.
        if (w->ip.num > 0) {
            *interlace_p = true;
            return 0;
        }
    }
    const shape *shp1 = shape1;
    (void)shp1;
    // The rest works on polygon start points. Two shapes that are both not contours pass both
    // branches and end in ERR_ARG, so such a pair gets an answer only when check_int is set and an
    // intersection was found.
    if (shape1->type == MAT_SHAPE_CONT && shape2->type == MAT_SHAPE_CONT) {
        /* 3. */
        int n1 = 0, n2 = 0;
        TOV_TRY(mat_dist_count_polys(shape1->s.cont, &n1));
        TOV_TRY(mat_dist_count_polys(shape2->s.cont, &n2));
        // With no polygon on one side there is nothing to compare, and the answer stays false.
        if (n1 > 0 && n2 > 0) {
            bool inter = false, rel = false;
            // Surfaces count as interlaced when some polygons of one start inside the other and
            // some outside.
            TOV_TRY(mat_dist_polys_in_cont(shape1->s.cont, shape2->s.cont, n1, &inter, &rel));
            // The reverse test is needed because a single polygon cannot disagree with itself. If
            // contour 1 is one polygon and contour 2 has one polygon within it and one beyond it,
            // only this pass sees the difference.
            if (!inter)
                TOV_TRY(mat_dist_polys_in_cont(shape2->s.cont, shape1->s.cont, n2, &inter, &rel));
            *interlace_p = inter;
        }
        return 0;
    }
    if (shape1->type == MAT_SHAPE_CONT || shape2->type == MAT_SHAPE_CONT) {
        /* 4. */
        const shape *cont = shape1->type == MAT_SHAPE_CONT ? shape1 : shape2;
        const shape *other = cont == shape1 ? shape2 : shape1;
        TOV_TRY(mat_dist_shape_outline(other, &w->outline1));
        int n = 0;
        TOV_TRY(mat_dist_count_polys(cont->s.cont, &n));
        bool inter = false, rel = false;
        // Tested one way only: the outline is a single figure, so only the contour's polygons can
        // give differing answers.
        TOV_TRY(mat_dist_polys_in_outline(cont->s.cont, &w->outline1, n, &inter, &rel));
        *interlace_p = inter;
        return 0;
    }
    /* 5. neither is a contour */
    TOV_CHECK(0, "shp1->type != shp1->type", ERR_ARG);
}

// A direct entry to the pair routine that does the set-up first. Unlike mat__dist it checks no
// pointers and presets no outputs, so the caller gets only what the routine writes.
int mat__dist_seg2curve(const mat_seg *seg, const mat_curve *curve, int dist_mode, struct point *p_on_seg,
                        struct point *p_on_curve, int *dist, int *intersect)
{
    TOV_TRY(mat_dist_init());
    int st = mat_dist_seg2curve(seg, curve, dist_mode, p_on_seg, p_on_curve, dist, intersect);
    return TOV_TRACED(st);
}
