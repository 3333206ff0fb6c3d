/*
 * mat_trans.cpp -- boxes of shapes and edges, placement transforms.
 *
 * Boxes are closed integer boxes; an arc's box is exact (its extremes are the
 * axis crossings of its circle that lie on the arc).  Transforms map local
 * coordinates to world ones: subtract the origin, turn clockwise with y up,
 * negate x when mirrored, add the offset.  Quarter turns are exact in
 * integers; a free angle is computed in doubles and truncated toward zero.
 */
#include "mat/shape/mat_trans.h"

#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// Finds the integer box of a segment, arc, edge or whole shape, and carries points, boxes and
// shapes between local and world coordinates. The shape-level box call picks a routine by shape
// type and, for strokes, grows the box of the centre line by the half width. Point mappings rest
// on two turn helpers, one clockwise and one counter-clockwise, which expect an angle that has
// already been checked. Composing and reversing work on the transform record alone, so they depend
// on the step order used in mat_trans_l2w. Shapes are mapped in place, and a type that cannot hold
// its turned area is replaced by a contour.
#define MAT_TRANS_TWO_PI (2.0 * M_PI)

/* Integer work that may leave the int range is done in 64 bits and brought
 * back with mat_clamp. */
static void mat_trans_limits_set_empty(limits *lim)
{
    // Inverted bounds make the first point taken set both minimum and maximum. An x_min of INT_MAX
    // also serves as the mark of an empty box, which the box mappings test before they touch
    // anything.
    lim->x_min = INT_MAX;
    lim->y_min = INT_MAX;
    lim->x_max = -INT_MAX;
    lim->y_max = -INT_MAX;
}

static void mat_trans_limits_take_point(limits *lim, int x, int y)
{
    // The tests are independent rather than else-branches, because the first point put into an
    // empty box has to lower the minimum and raise the maximum at once.
    if (x < lim->x_min)
        lim->x_min = x;
    if (x > lim->x_max)
        lim->x_max = x;
    if (y < lim->y_min)
        lim->y_min = y;
    if (y > lim->y_max)
        lim->y_max = y;
}

static void mat_trans_limits_grow(limits *lim, int64_t dx, int64_t dy)
{
    lim->x_min = mat_clamp((int64_t)lim->x_min - dx);
    lim->y_min = mat_clamp((int64_t)lim->y_min - dy);
    lim->x_max = mat_clamp((int64_t)lim->x_max + dx);
    lim->y_max = mat_clamp((int64_t)lim->y_max + dy);
}

// Drops the width word so that the box of the arc's centre line can be taken by the curve routine;
// the caller adds the half width afterwards.
static mat_curve mat_trans_arc_curve(const mat_arc *arc)
{
    mat_curve c;
    c.ps = arc->ps;
    c.pe = arc->pe;
    c.pc = arc->pc;
    c.flags = arc->flags;
    return c;
}

/* ======================================================================
 * Boxes
 * ====================================================================== */

int mat__trans_seg_limits(const mat_seg *seg, limits *lim)
{
    TOV_CHECK_PTR(seg, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);
    lim->x_min = seg->ps.x < seg->pe.x ? seg->ps.x : seg->pe.x;
    lim->x_max = seg->ps.x < seg->pe.x ? seg->pe.x : seg->ps.x;
    lim->y_min = seg->ps.y < seg->pe.y ? seg->ps.y : seg->pe.y;
    lim->y_max = seg->ps.y < seg->pe.y ? seg->pe.y : seg->ps.y;
    return 0;
}

int mat__trans_dseg_limits(const dseg *seg, dlimits *lim)
{
    TOV_CHECK_PTR(seg, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);
    lim->x_min = seg->ps.x < seg->pe.x ? seg->ps.x : seg->pe.x;
    lim->x_max = seg->ps.x < seg->pe.x ? seg->pe.x : seg->ps.x;
    lim->y_min = seg->ps.y < seg->pe.y ? seg->ps.y : seg->pe.y;
    lim->y_max = seg->ps.y < seg->pe.y ? seg->pe.y : seg->ps.y;
    return 0;
}

/* Plain comparisons: fmin/fmax are library calls without fast-math. */
static inline double mat_trans_dmin(double a, double b)
{
    return b < a ? b : a;
}

static inline double mat_trans_dmax(double a, double b)
{
    return b > a ? b : a;
}

/* Quadrant of an offset from the centre: 0 (+,+), 1 (-,+), 2 (-,-), 3 (+,-);
 * zero counts as positive. */
static int mat_trans_quadrant(double dx, double dy)
{
    if (dx >= 0.0)
        return dy >= 0.0 ? 0 : 3;
    return dy >= 0.0 ? 1 : 2;
}

// Starts from the box of the two ends and pushes a side out to centre plus or minus radius only
// where the arc crosses that axis. With centre (0,0), clockwise from (-10,0) to (10,0), the
// quadrants are 1 and 0, only the top is crossed, and the box is x -10..10, y 0..10. A negative r
// asks for the radius to be worked out from the ends.
int mat__trans_dcurve_limits(const dcurve *curve, double r, dlimits *lim)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);

    /* Walk the arc clockwise from S to E. */
    const int cw = MAT_CURVE_GET_CW(curve->flags);
    // A counter-clockwise arc covers the same points as the clockwise one with its ends swapped,
    // so everything below needs to handle one direction only.
    const dpt s = cw ? curve->ps : curve->pe;
    const dpt e = cw ? curve->pe : curve->ps;
    const dpt c = curve->pc;
    const double sdx = s.x - c.x, sdy = s.y - c.y;
    const double edx = e.x - c.x, edy = e.y - c.y;

    const double ends_x_min = mat_trans_dmin(s.x, e.x), ends_x_max = mat_trans_dmax(s.x, e.x);
    const double ends_y_min = mat_trans_dmin(s.y, e.y), ends_y_max = mat_trans_dmax(s.y, e.y);

    const int qs = mat_trans_quadrant(sdx, sdy);
    const int qe = mat_trans_quadrant(edx, edy);

    lim->x_min = ends_x_min;
    lim->x_max = ends_x_max;
    lim->y_min = ends_y_min;
    lim->y_max = ends_y_max;

    /* The extremes (and the radius they need) only when the arc crosses
     * an axis; most arcs of a polygon do not. */
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
    const auto extremes = [&]() {
        /* An end on an axis through the centre gives the radius exactly. */
        double u = r;
        // S is tried before E, and an axis distance before the square root, since fabs of one
        // offset adds no rounding of its own. A radius of zero or more is taken from the caller
        // unchanged.
        if (u < 0.0) {
            if (sdx == 0.0)
                u = fabs(sdy);
            else if (sdy == 0.0)
                u = fabs(sdx);
            else if (edx == 0.0)
                u = fabs(edy);
            else if (edy == 0.0)
                u = fabs(edx);
            else
                u = sqrt(sdx * sdx + sdy * sdy);
        }
        // The radius may come from one end only, and the other end can lie slightly farther out.
        // Taking the ends into account keeps both of them inside the box.
        left = mat_trans_dmin(c.x - u, ends_x_min);
        right = mat_trans_dmax(c.x + u, ends_x_max);
        bottom = mat_trans_dmin(c.y - u, ends_y_min);
        top = mat_trans_dmax(c.y + u, ends_y_max);
    };

    /* Extremes crossed on the clockwise way from S's quadrant to E's
     * (0 -> 3 crosses the right, 3 -> 2 the bottom, 2 -> 1 the left,
     * 1 -> 0 the top). */
    enum { RIGHT = 1, BOTTOM = 2, LEFT = 4, TOP = 8 };
    // Indexed by the quadrant of S, then that of E. From 1 to 3, for example, the clockwise way
    // goes over the top and then the right. The diagonal entries are placeholders, since equal
    // quadrants are decided separately below.
    static const unsigned char crossed[4][4] = {
        {0, RIGHT | BOTTOM | LEFT, RIGHT | BOTTOM, RIGHT},
        {TOP, 0, TOP | RIGHT | BOTTOM, TOP | RIGHT},
        {LEFT | TOP, LEFT, 0, LEFT | TOP | RIGHT},
        {BOTTOM | LEFT | TOP, BOTTOM | LEFT, BOTTOM, 0},
    };
    int mask = crossed[qs][qe];
    if (qs == qe) {
        /* E strictly beyond S in the direction of travel: a short arc
         * inside the quadrant; otherwise (E behind S, or on it) the arc
         * goes all the way round. */
        bool beyond;
        // Clockwise travel moves right and down in quadrant 0, right and up in 1, left and up in
        // 2, left and down in 3. One coordinate moving the right way is enough, so a short arc
        // that changes only x or only y still counts. With centre (0,0), (0,10) to (10,0) is a
        // short arc, while (10,0) to (0,10) goes the long way round.
        switch (qs) {
        case 0: beyond = e.x > s.x || e.y < s.y; break;
        case 1: beyond = e.x > s.x || e.y > s.y; break;
        case 2: beyond = e.x < s.x || e.y > s.y; break;
        default: beyond = e.x < s.x || e.y < s.y; break;
        }
        mask = beyond ? 0 : RIGHT | BOTTOM | LEFT | TOP;
    }
    if (mask == 0)
        return 0;
    extremes();
    if (mask & RIGHT)
        lim->x_max = right;
    if (mask & BOTTOM)
        lim->y_min = bottom;
    if (mask & LEFT)
        lim->x_min = left;
    if (mask & TOP)
        lim->y_max = top;
    return 0;
}

int mat__trans_curve_limits(const mat_curve *curve, limits *lim)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);

    const point ps = curve->ps, pe = curve->pe, pc = curve->pc;
    // This shortcut avoids doubles for full circles and for half circles split by a vertical line.
    // Arcs with ends and centre on one horizontal take the general path.
    if (pc.x == ps.x && pc.x == pe.x) {
        /* Ends and centre on one vertical: exact in integers. */
        const int64_t ds = (int64_t)pc.y - ps.y, de = (int64_t)pc.y - pe.y;
        const int64_t as = ds < 0 ? -ds : ds, ae = de < 0 ? -de : de;
        // The centre may sit off the middle by a rounding step, so the larger distance is used.
        // Ends at y 0 and 5 with the centre at y 2 lie 2 and 3 away, and the box reaches 3
        // sideways.
        const int64_t g = as > ae ? as : ae;
        // Ends that coincide stand for the full circle, not for an arc of no length, matching how
        // mat__trans_dcurve_limits treats E lying on S.
        if (ps.y == pe.y) {
            lim->x_min = mat_clamp((int64_t)pc.x - as);
            lim->x_max = mat_clamp((int64_t)pc.x + as);
            lim->y_min = mat_clamp((int64_t)pc.y - as);
            lim->y_max = mat_clamp((int64_t)pc.y + as);
            return 0;
        }
        lim->y_min = ps.y < pe.y ? ps.y : pe.y;
        lim->y_max = ps.y < pe.y ? pe.y : ps.y;
        const int cw = MAT_CURVE_GET_CW(curve->flags);
        // Going up clockwise, or down counter-clockwise, passes the left side; the other two cases
        // pass the right. From (0,-5) to (0,5) clockwise about (0,0) gives x -5..0.
        if ((ps.y < pe.y) == (cw != 0)) {
            lim->x_min = mat_clamp((int64_t)pc.x - g);
            lim->x_max = pc.x;
        } else {
            lim->x_min = pc.x;
            lim->x_max = mat_clamp((int64_t)pc.x + g);
        }
        return 0;
    }

    dcurve dc;
    dc.ps.x = ps.x;
    dc.ps.y = ps.y;
    dc.pe.x = pe.x;
    dc.pe.y = pe.y;
    dc.pc.x = pc.x;
    dc.pc.y = pc.y;
    dc.flags = curve->flags;
    dlimits dl;
    // The radius of -1 makes the callee derive it from the ends. The result goes to a local box
    // first, so lim is not written when the call fails.
    TOV_TRY(mat__trans_dcurve_limits(&dc, -1.0, &dl));
    lim->x_min = mat_round(dl.x_min);
    lim->y_min = mat_round(dl.y_min);
    lim->x_max = mat_round(dl.x_max);
    lim->y_max = mat_round(dl.y_max);
    return 0;
}

// Accepts segment and curve records only. The header and limits records that open a polygon are
// refused, so a caller walking a contour has to start at its first edge.
int mat__trans_edge_limits(const mat_cont_struc *edge, limits *lim)
{
    TOV_CHECK_PTR(edge, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);
    switch (MAT_REC_TYPE(edge)) {
    case MAT_CONT_TYPE_SEG:
        TOV_TRY(mat__trans_seg_limits(&edge->e.seg, lim));
        return 0;
    case MAT_CONT_TYPE_CURVE:
        TOV_TRY(mat__trans_curve_limits(&edge->e.curve, lim));
        return 0;
    default:
        TOV_CHECK(0, "(((mat_cont_struc *) (edge))->flags.type) & 0", MAT_TRANS_ERR_ARG);
    }
    return MAT_TRANS_ERR_ARG;
}

/*
 * Box of a diagonal square-cap stroke: the box of the rotated rectangle it
 * covers.  The rectangle's polygon is released once its box is read.
 */
static int mat_trans_sqr_line_limits(const mat_line *line, limits *lim)
{
    shape line_shape;
    TOV_TRY(mat__trans_sqr_line_shape(line, &line_shape));
    // The contour pointer is read from the union just below, which is meaningful only if the
    // conversion really produced a contour shape.
    if (line_shape.type != MAT_SHAPE_CONT)
        TOV_CHECK(0, "line_shape.type == 512", MAT_TRANS_ERR_ARG);
    // The status is held back instead of being returned at once, so that the temporary contour is
    // freed on the failing path too.
    const int st = mat__cont_get_cont_limits(line_shape.s.cont, lim);
    mat__cont_free(line_shape.s.cont);
    return TOV_TRACED(st);
}

int mat__trans_shape_limits(const shape *shape, limits *lim)
{
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);

    switch (shape->type) {
    case MAT_SHAPE_POINT:
        lim->x_min = lim->x_max = shape->s.point.x;
        lim->y_min = lim->y_max = shape->s.point.y;
        return 0;
    case MAT_SHAPE_SEG:
        TOV_TRY(mat__trans_seg_limits(&shape->s.seg, lim));
        return 0;
    case MAT_SHAPE_CURVE:
        TOV_TRY(mat__trans_curve_limits(&shape->s.curve, lim));
        return 0;
    case MAT_SHAPE_LINE: {
        const mat_line *line = &shape->s.line;
        const int r = MAT_W_GET_R(line->w);
        // Square caps on a slanted stroke turn with it, so its corners do not lie at the ends plus
        // r in x and y. An axis-parallel stroke, a round cap or a half width of 0 needs only the
        // grown segment box: (0,0) to (10,0) with r 2 gives x -2..12, y -2..2.
        if (MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE && r >= 1 &&
            line->seg.ps.x != line->seg.pe.x && line->seg.ps.y != line->seg.pe.y) {
            TOV_TRY(mat_trans_sqr_line_limits(line, lim));
            return 0;
        }
        TOV_TRY(mat__trans_seg_limits(&line->seg, lim));
        mat_trans_limits_grow(lim, r, r);
        return 0;
    }
    case MAT_SHAPE_CIRCLE:
    case MAT_SHAPE_SQUARE: {
        /* CIRCLE and SQUARE share the layout {pc, r}. */
        const point pc = shape->s.circle.pc;
        const int r = shape->s.circle.r;
        lim->x_min = lim->x_max = pc.x;
        lim->y_min = lim->y_max = pc.y;
        mat_trans_limits_grow(lim, r, r);
        return 0;
    }
    case MAT_SHAPE_RECT: {
        const mat_rect *rect = &shape->s.rect;
        lim->x_min = rect->pll.x;
        lim->y_min = rect->pll.y;
        // Width and height are distances between the sides, not counts of units, so a corner at x
        // 2 with w 4 ends at x 6. mat__trans_limits2rect relies on the same reading when it goes
        // the other way.
        lim->x_max = mat_clamp((int64_t)rect->pll.x + rect->w);
        lim->y_max = mat_clamp((int64_t)rect->pll.y + rect->h);
        return 0;
    }
    case MAT_SHAPE_ARC: {
        const mat_curve c = mat_trans_arc_curve(&shape->s.arc);
        const int r = MAT_W_GET_R(shape->s.arc.w);
        // The centre line's box comes first and is then widened by the half width on all four
        // sides, as for a stroke with a straight axis.
        TOV_TRY(mat__trans_curve_limits(&c, lim));
        TOV_TRY(mat__trans_expand_limits_d(lim, r, r));
        return 0;
    }
    case MAT_SHAPE_POLY: {
        const mat_point_list *poly = &shape->s.poly;
        // A list without points leaves the box empty and still returns 0, and its point pointer is
        // not checked in that case. Callers that can meet such a list must expect inverted bounds.
        mat_trans_limits_set_empty(lim);
        if (poly->num_p > 0) {
            TOV_CHECK_PTR(poly->p, MAT_TRANS_ERR_ARG);
            for (int i = 0; i < poly->num_p; i++)
                mat_trans_limits_take_point(lim, poly->p[i].x, poly->p[i].y);
        }
        return 0;
    }
    case MAT_SHAPE_CONT:
        TOV_TRY(mat__cont_get_cont_limits(shape->s.cont, lim));
        return 0;
    default:
        TOV_CHECK(0, "shape->type & 0", MAT_TRANS_ERR_ARG);
    }
    return MAT_TRANS_ERR_ARG;
}

// Adds to the box already in lim and does not reset it, so the caller must seed it, either empty
// or with an earlier box. With n of 0 or less nothing is touched, not even the pointers. A failure
// partway leaves the shapes before it included.
int mat__trans_shapes_limits(const shape *shapes, int n, limits *lim)
{
    if (n <= 0)
        return 0;
    TOV_CHECK_PTR(shapes, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);
    for (int i = 0; i < n; i++)
        TOV_TRY(mat__trans_expand_limits_s(lim, &shapes[i]));
    return 0;
}

// The second argument is the one that grows, the reverse of the other expand calls, which take the
// box to change first. Sides that lim1 does not exceed stay as they are.
int mat__trans_expand_limits(const limits *lim1, limits *lim2)
{
    TOV_CHECK_PTR(lim1, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(lim2, MAT_TRANS_ERR_ARG);
    if (lim1->x_min < lim2->x_min)
        lim2->x_min = lim1->x_min;
    if (lim1->y_min < lim2->y_min)
        lim2->y_min = lim1->y_min;
    if (lim1->x_max > lim2->x_max)
        lim2->x_max = lim1->x_max;
    if (lim1->y_max > lim2->y_max)
        lim2->y_max = lim1->y_max;
    return 0;
}

int mat__trans_expand_limits_p(limits *lim, const point *pt)
{
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(pt, MAT_TRANS_ERR_ARG);
    mat_trans_limits_take_point(lim, pt->x, pt->y);
    return 0;
}

// A negative dx or dy shrinks the box. Nothing here stops the sides from crossing, so the caller
// has to keep the amounts within half the box's size.
int mat__trans_expand_limits_d(limits *lim, int dx, int dy)
{
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);
    mat_trans_limits_grow(lim, dx, dy);
    return 0;
}

int mat__trans_expand_limits_s(limits *lim, const shape *shape)
{
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    // The shape's box is built aside and merged only once it is complete, so a shape that fails
    // leaves lim as it was.
    limits box;
    TOV_TRY(mat__trans_shape_limits(shape, &box));
    TOV_TRY(mat__trans_expand_limits(&box, lim));
    return 0;
}

int mat__trans_limits2rect(const limits *lim, shape *shape)
{
    TOV_CHECK_PTR(lim, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    // The copy is taken before the shape is cleared, so lim may point into the very storage being
    // overwritten.
    const limits box = *lim;
    memset(shape, 0, sizeof(*shape));
    shape->type = MAT_SHAPE_RECT;
    shape->s.rect.pll.x = box.x_min;
    shape->s.rect.pll.y = box.y_min;
    // The difference of two ints can need 33 bits: sides at -2000000000 and 2000000000 are
    // 4000000000 apart, which is brought back into the int range. An empty box yields a negative
    // width and height.
    shape->s.rect.w = mat_clamp((int64_t)box.x_max - box.x_min);
    shape->s.rect.h = mat_clamp((int64_t)box.y_max - box.y_min);
    return 0;
}

/* Integer halving of a sum, truncated toward zero, without overflow. */
static int mat_trans_half_sum(int a, int b)
{
    return (int)(((int64_t)a + b) / 2);
}

int mat__trans_shape_center(const shape *shape, point *center)
{
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(center, MAT_TRANS_ERR_ARG);

    switch (shape->type) {
    case MAT_SHAPE_POINT:
        *center = shape->s.point;
        return 0;
    case MAT_SHAPE_CIRCLE:
    case MAT_SHAPE_SQUARE:
        *center = shape->s.circle.pc;
        return 0;
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_LINE: {
        /* LINE opens with its axis segment. */
        const mat_seg *seg = &shape->s.seg;
        center->x = mat_trans_half_sum(seg->ps.x, seg->pe.x);
        center->y = mat_trans_half_sum(seg->ps.y, seg->pe.y);
        return 0;
    }
    case MAT_SHAPE_CURVE:
    case MAT_SHAPE_ARC: {
        /* The chord's midpoint, not the arc's centre. */
        const mat_curve *c = &shape->s.curve;
        center->x = mat_trans_half_sum(c->ps.x, c->pe.x);
        center->y = mat_trans_half_sum(c->ps.y, c->pe.y);
        return 0;
    }
    case MAT_SHAPE_RECT: {
        const mat_rect *rect = &shape->s.rect;
        // Halving the width and then adding the corner can differ by one from halving the sum of
        // the sides. A rect from -5 with w 5 gives -5 + 2 = -3, where the box -5..0 would give -2.
        center->x = mat_clamp((int64_t)rect->pll.x + rect->w / 2);
        center->y = mat_clamp((int64_t)rect->pll.y + rect->h / 2);
        return 0;
    }
    default: {
        // A polygon or contour takes the middle of its box, which need not lie inside the shape.
        // An empty point list has bounds INT_MAX and -INT_MAX, whose half sum is 0, so its centre
        // comes out as (0,0).
        limits box;
        TOV_TRY(mat__trans_shape_limits(shape, &box));
        center->x = mat_trans_half_sum(box.x_min, box.x_max);
        center->y = mat_trans_half_sum(box.y_min, box.y_max);
        return 0;
    }
    }
}

/* ======================================================================
 * Point mappings
 * ====================================================================== */

static bool mat_trans_angle_ok(const trans *tr)
{
    // The values 0 to 3 count clockwise quarter turns, and -1 selects the free angle stored in
    // sin_fi and cos_fi. The turn helpers send every other value to their free-angle branch, so
    // this test has to come before them.
    return tr->angle >= -1 && tr->angle <= 3;
}

/* Clockwise turn of (x, y) by the transform's angle (valid angle only). */
static void mat_trans_turn_cw(const trans *tr, int64_t x, int64_t y, int64_t *ox, int64_t *oy)
{
    switch (tr->angle) {
    case 0: *ox = x; *oy = y; break;
    // With y up, one clockwise quarter turn takes (1,0) to (0,-1). The other cases repeat this
    // step.
    case 1: *ox = y; *oy = -x; break;
    case 2: *ox = -x; *oy = -y; break;
    case 3: *ox = -y; *oy = x; break;
    default: {
        const double dx = (double)x, dy = (double)y;
        *ox = mat_trunc(dx * tr->cos_fi + dy * tr->sin_fi);
        *oy = mat_trunc(dy * tr->cos_fi - dx * tr->sin_fi);
        break;
    }
    }
}

/* Counter-clockwise turn, the inverse of mat_trans_turn_cw. */
static void mat_trans_turn_ccw(const trans *tr, int64_t x, int64_t y, int64_t *ox, int64_t *oy)
{
    switch (tr->angle) {
    case 0: *ox = x; *oy = y; break;
    case 1: *ox = -y; *oy = x; break;
    case 2: *ox = -x; *oy = -y; break;
    case 3: *ox = y; *oy = -x; break;
    default: {
        // Truncation happens in this direction as well as in the clockwise one, so at a free angle
        // a point sent to world and back may return a unit off. Quarter turns come back exactly
        // unless a clamp was hit.
        const double dx = (double)x, dy = (double)y;
        *ox = mat_trunc(dx * tr->cos_fi - dy * tr->sin_fi);
        *oy = mat_trunc(dy * tr->cos_fi + dx * tr->sin_fi);
        break;
    }
    }
}

static void mat_trans_l2w(int *x, int *y, const trans *tr)
{
    // A refused angle is logged and the point stays unmapped; no status goes back to the caller.
    if (!mat_trans_angle_ok(tr)) {
        tov__log_assert("trans->angle & 0", __FILE__, __LINE__);
        return;
    }
    int64_t rx, ry;
    // The mirror must follow the turn, as reversal and composition assume that order. With origin
    // (10,0), angle 1, mirror set and offset (100,100), the point (10,5) becomes (0,5), turns to
    // (5,0), mirrors to (-5,0) and lands on (95,100).
    mat_trans_turn_cw(tr, (int64_t)*x - tr->org_x, (int64_t)*y - tr->org_y, &rx, &ry);
    if (tr->mirror != 0)
        rx = -rx;
    *x = mat_clamp(rx + tr->off_x);
    *y = mat_clamp(ry + tr->off_y);
}

static void mat_trans_w2l(int *x, int *y, const trans *tr)
{
    if (!mat_trans_angle_ok(tr)) {
        tov__log_assert("trans->angle & 0", __FILE__, __LINE__);
        return;
    }
    // Undoes mat_trans_l2w step by step in reverse: offset, mirror, turn, origin. The point
    // (95,100) of the example there goes to (-5,0), (5,0), (0,5) and back to (10,5).
    int64_t lx = (int64_t)*x - tr->off_x, ly = (int64_t)*y - tr->off_y;
    if (tr->mirror != 0)
        lx = -lx;
    int64_t rx, ry;
    mat_trans_turn_ccw(tr, lx, ly, &rx, &ry);
    *x = mat_clamp(rx + tr->org_x);
    *y = mat_clamp(ry + tr->org_y);
}

int mat__trans_local2world(int *x, int *y, const trans *tr)
{
    // A missing transform counts as the identity. The return value is 0 even when a bad angle left
    // the point unmapped, so it cannot be used to detect that.
    if (!TOV_PTR_OK(tr))
        return 0;
    TOV_CHECK_PTR(x, 0);
    TOV_CHECK_PTR(y, 0);
    mat_trans_l2w(x, y, tr);
    return 0;
}

int mat__trans_local2world_p(point *pt, const trans *tr)
{
    if (!TOV_PTR_OK(tr))
        return 0;
    TOV_CHECK_PTR(pt, 0);
    mat_trans_l2w(&pt->x, &pt->y, tr);
    return 0;
}

void mat__trans_world2local(int *x, int *y, const trans *tr)
{
    if (!TOV_PTR_OK(tr))
        return;
    TOV_CHECK_PTR(x, );
    TOV_CHECK_PTR(y, );
    mat_trans_w2l(x, y, tr);
}

void mat__trans_world2local_p(point *pt, const trans *tr)
{
    if (!TOV_PTR_OK(tr))
        return;
    TOV_CHECK_PTR(pt, );
    mat_trans_w2l(&pt->x, &pt->y, tr);
}

// Differs from mat_trans_l2w in two ways: the origin is ignored, and the mirror comes before the
// turn. With angle 1, mirror set and no offset, (3,0) becomes (-3,0) and then (0,3), while
// mat_trans_l2w gives (0,-3). The two are therefore not interchangeable.
static void mat_trans_356_l2w(int *x, int *y, const trans *tr)
{
    /* Mirror first; a bad angle is found only after the mirror, so x then
     * stays negated. */
    if (tr->mirror != 0)
        *x = mat_clamp(-(int64_t)*x);
    if (!mat_trans_angle_ok(tr)) {
        tov__log_assert("trans->angle & 0", __FILE__, __LINE__);
        return;
    }
    int64_t rx, ry;
    mat_trans_turn_cw(tr, *x, *y, &rx, &ry);
    *x = mat_clamp(rx + tr->off_x);
    *y = mat_clamp(ry + tr->off_y);
}

void mat__trans_356_local2world(int *x, int *y, const trans *tr)
{
    if (!TOV_PTR_OK(tr))
        return;
    TOV_CHECK_PTR(x, );
    TOV_CHECK_PTR(y, );
    mat_trans_356_l2w(x, y, tr);
}

void mat__trans_356_local2world_p(point *pt, const trans *tr)
{
    if (!TOV_PTR_OK(tr))
        return;
    TOV_CHECK_PTR(pt, );
    mat_trans_356_l2w(&pt->x, &pt->y, tr);
}

/* Box of a box mapped point by point: two corners for a quarter turn (the
 * map keeps axis-parallel boxes), all four for a free angle. */
static void mat_trans_limits_map(limits *lim, const trans *tr,
                                 void (*map)(int *, int *, const trans *))
{
    // An empty box is passed over, because mapping its sentinel bounds as if they were coordinates
    // would produce a box that looks filled.
    if (!TOV_PTR_OK(tr) || lim->x_min == INT_MAX)
        return;
    if (!mat_trans_angle_ok(tr)) {
        tov__log_assert("trans->angle & 0", __FILE__, __LINE__);
        return;
    }
    // The first two entries must be opposite corners, since a quarter turn maps only those two.
    int xs[4] = {lim->x_min, lim->x_max, lim->x_min, lim->x_max};
    int ys[4] = {lim->y_min, lim->y_max, lim->y_max, lim->y_min};
    const int ncorner = tr->angle == -1 ? 4 : 2;
    limits out;
    mat_trans_limits_set_empty(&out);
    for (int i = 0; i < ncorner; i++) {
        map(&xs[i], &ys[i], tr);
        // A turn can swap which corner holds the minimum, so the sides are sorted out again from
        // the mapped points. The box x 0..2, y 0..1 at angle 1 has corners going to (0,0) and
        // (1,-2), giving x 0..1, y -2..0.
        mat_trans_limits_take_point(&out, xs[i], ys[i]);
    }
    *lim = out;
}

void mat__trans_limits_local2world(limits *lim, const trans *tr)
{
    TOV_CHECK_PTR(lim, );
    mat_trans_limits_map(lim, tr, mat_trans_l2w);
}

void mat__trans_limits_world2local(limits *lim, const trans *tr)
{
    TOV_CHECK_PTR(lim, );
    mat_trans_limits_map(lim, tr, mat_trans_w2l);
}

// Moves only the centre and keeps width and height as they were, even for a quarter turn. The box
// x 0..10, y 0..4 at angle 1 with offset (100,0) has its centre (5,2) go to (102,-5) and becomes x
// 97..107, y -7..-3.
void mat__trans_limits_local2world_by_center(limits *lim, const trans *tr)
{
    TOV_CHECK_PTR(lim, );
    if (!TOV_PTR_OK(tr) || lim->x_min == INT_MAX)
        return;
    int cx = mat_trans_half_sum(lim->x_min, lim->x_max);
    int cy = mat_trans_half_sum(lim->y_min, lim->y_max);
    // The halves are truncated, so an odd extent loses one unit: a width of 5 gives a half of 2
    // and a resulting width of 4.
    const int64_t hx = ((int64_t)lim->x_max - lim->x_min) / 2;
    const int64_t hy = ((int64_t)lim->y_max - lim->y_min) / 2;
    mat_trans_l2w(&cx, &cy, tr);
    lim->x_min = mat_clamp(cx - hx);
    lim->x_max = mat_clamp(cx + hx);
    lim->y_min = mat_clamp(cy - hy);
    lim->y_max = mat_clamp(cy + hy);
}

/* ======================================================================
 * Building and composing transforms
 * ====================================================================== */

double mat__trans_mod_rot(double degrees)
{
    // fmod keeps the sign of its argument, so -90 stays -90 and needs the added turn to become
    // 270.
    double rot = fmod(degrees, 360.0);
    if (rot < 0.0)
        rot += 360.0;
    return rot;
}

double mat__trans_rev_rot(double degrees)
{
    return mat__trans_mod_rot(360.0 - degrees);
}

void mat__trans_set_angle2(trans *tr, double degrees, double tol)
{
    TOV_CHECK_PTR(tr, );
    const double rot = mat__trans_mod_rot(degrees);
    // Rounding can reach 4 just below a full turn. With a tolerance of 0.1, 359.95 gives k = 4, is
    // 0.05 away from 360 and is stored as angle 0 by the modulo.
    const int k = mat_round(rot / 90.0);
    if (fabs(rot - 90.0 * k) <= tol) {
        // The radian, sine and cosine fields are left as they were, so they may be stale and must
        // not be read unless angle is -1.
        tr->angle = k % 4;
        return;
    }
    tr->angle = -1;
    tr->rad = rot * M_PI / 180.0;
    tr->sin_fi = sin(tr->rad);
    tr->cos_fi = cos(tr->rad);
}

void mat__trans_set_angle(trans *tr, double degrees)
{
    TOV_CHECK_PTR(tr, );
    // The mirror field is read here, so it must be set before the angle. The turn runs before the
    // mirror in the mapping and appears reversed after it, hence the changed sign: 90 degrees with
    // a mirror is stored as angle 3.
    mat__trans_set_angle2(tr, tr->mirror != 0 ? -degrees : degrees, 0.1);
}

void mat__trans_reverse(const trans *tr, trans *out)
{
    TOV_CHECK_PTR(tr, );
    TOV_CHECK_PTR(out, );
    trans inv = *tr; /* out may be tr */
    // The inverse first takes away the old offset and finally adds the old origin, so the two
    // pairs trade places and the result can be used with the same mapping routine.
    inv.org_x = tr->off_x;
    inv.org_y = tr->off_y;
    inv.off_x = tr->org_x;
    inv.off_y = tr->org_y;
    inv.flag = 0;
    if (tr->angle == -1) {
        /* A mirror conjugates the turn into its own inverse. */
        if (tr->mirror == 0) {
            // Only the sine changes sign, because the cosine of an angle and of its negative are
            // equal.
            inv.rad = MAT_TRANS_TWO_PI - tr->rad;
            inv.sin_fi = -tr->sin_fi;
        }
    } else if (tr->angle > 0 && tr->mirror == 0) {
        // Angle 0 is kept out of this branch because 4 - 0 is not a valid angle. With a mirror the
        // angle stays: at angle 1 mirrored, (0,5) goes to (-5,0), and the same step takes that
        // back to (0,5).
        inv.angle = 4 - tr->angle;
    }
    *out = inv;
}

// Combines two quarter-turn placements, the first one applied first. The angle must be worked out
// before the mirror is updated, as its sign depends on the old mirror. With angle 1 mirrored and a
// second angle of 3, 1 - 3 = -2 is brought to 2.
void mat__trans_add_ang_mirror(int *ang1_p, int *mirror1_p, int ang2, int mirror2)
{
    TOV_CHECK_PTR(ang1_p, );
    TOV_CHECK_PTR(mirror1_p, );
    TOV_ASSERT(*ang1_p >= 0 && *ang1_p <= 3 && ang2 >= 0 && ang2 <= 3, );
    /* Under a mirror the second turn runs the other way round. */
    const int a = *mirror1_p != 0 ? *ang1_p - ang2 : *ang1_p + ang2;
    *ang1_p = (a % 4 + 4) % 4;
    *mirror1_p = (*mirror1_p != 0) ^ (mirror2 != 0);
}

static double mat_trans_rotation_rad(const trans *tr)
{
    // The stored radians are valid only for a free angle, so a quarter turn is converted from its
    // count.
    return tr->angle == -1 ? tr->rad : tr->angle * (M_PI / 2.0);
}

// Makes t1 the single transform that equals applying t1 and then t. The other transform is only
// read, and a missing one leaves t1 unchanged.
void mat__trans_add(trans *t1, const trans *t)
{
    TOV_CHECK_PTR(t1, );
    if (!TOV_PTR_OK(t))
        return;

    // An identity t1 takes t over whole, origin included. The general path would fold that origin
    // into the offset, which at a free angle costs a truncation.
    if (t1->org_x == 0 && t1->org_y == 0 && t1->off_x == 0 && t1->off_y == 0 &&
        t1->angle == 0 && t1->mirror == 0 && t1->flag == 0) {
        *t1 = *t;
        return;
    }

    /* The composite keeps t1's origin; its offset is t1's offset seen
     * through t. */
    mat__trans_local2world(&t1->off_x, &t1->off_y, t);

    const bool q1 = t1->angle >= 0 && t1->angle <= 3;
    const bool q2 = t->angle >= 0 && t->angle <= 3;
    if ((q1 && q2) || !mat_trans_angle_ok(t1) || !mat_trans_angle_ok(t)) {
        /* Quarter turns stay exact; a bad angle is refused there. */
        mat__trans_add_ang_mirror(&t1->angle, &t1->mirror, t->angle, t->mirror);
        t1->flag ^= t->flag;
        return;
    }

    const double r1 = mat_trans_rotation_rad(t1), r2 = mat_trans_rotation_rad(t);
    // Uses t1's mirror as it was before the merge, so the mirror field may be updated only after
    // this line.
    double r = t1->mirror != 0 ? r1 - r2 : r1 + r2;
    if (!(fabs(r) < 16.0 * MAT_TRANS_TWO_PI))
        r = fmod(r, MAT_TRANS_TWO_PI); /* NaN stays NaN, no endless loop */
    // The order of the two loops matters: adding a full turn to a tiny negative value can round to
    // exactly a full turn, which the second loop then brings to 0.
    while (r < 0.0)
        r += MAT_TRANS_TWO_PI;
    while (r >= MAT_TRANS_TWO_PI)
        r -= MAT_TRANS_TWO_PI;
    // The result stays a free angle even when the sum happens to be a quarter turn. Two 45 degree
    // turns give -1 with a quarter turn in radians, so points still go through doubles and
    // truncation.
    t1->angle = -1;
    t1->rad = r;
    t1->sin_fi = sin(r);
    t1->cos_fi = cos(r);
    t1->mirror = (t1->mirror != 0) ^ (t->mirror != 0);
    t1->flag ^= t->flag;
}

void mat__trans_sub(trans *t1, const trans *t)
{
    if (!TOV_PTR_OK(t))
        return;
    TOV_CHECK_PTR(t1, );
    trans inv;
    // Subtracting is adding the inverse. The inverse carries a flag of 0, so unlike mat__trans_add
    // this leaves t1's flag as it is.
    mat__trans_reverse(t, &inv);
    mat__trans_add(t1, &inv);
}

/* ======================================================================
 * Rotation by sine and cosine
 * ====================================================================== */

/* Clockwise turn of (x, y) about (xc, yc) in doubles. */
static void mat_trans_turn_about(double *x, double *y, double xc, double yc, double sin_fi,
                                 double cos_fi)
{
    // Both offsets are read before either output is written, since each new coordinate depends on
    // both old ones.
    const double dx = *x - xc, dy = *y - yc;
    *x = xc + dx * cos_fi + dy * sin_fi;
    *y = yc + dy * cos_fi - dx * sin_fi;
}

static int mat_trans_rotate_one(const point *pt, const point *center, double sin_fi,
                                double cos_fi, point *out)
{
    double new_x = pt->x, new_y = pt->y;
    mat_trans_turn_about(&new_x, &new_y, center->x, center->y, sin_fi, cos_fi);
    // Tested while still in doubles, before the conversion to int. A NaN fails the comparisons as
    // well and is refused.
    TOV_ASSERT(((new_x)>0 ? (new_x) : -(new_x)) < 0x7fffffff && ((new_y)>0 ? (new_y) : -(new_y)) < 0x7fffffff,
               MAT_TRANS_ERR_ARG);
    out->x = mat_round(new_x);
    out->y = mat_round(new_y);
    return 0;
}

int mat__trans_rotate_point(const point *pt, const point *center, double sin_fi, double cos_fi,
                            point *out)
{
    // A pair that is not of unit length would scale the distance to the centre as well as turn it,
    // so it is refused.
    TOV_CHECK(fabs(sin_fi * sin_fi + cos_fi * cos_fi - 1.0) < 0.000001,
              "fabs(sin_fi * sin_fi + cos_fi * cos_fi - 1.0) < 0.000001", MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(pt, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(center, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_TRANS_ERR_ARG);
    point res;
    TOV_TRY(mat_trans_rotate_one(pt, center, sin_fi, cos_fi, &res));
    *out = res;
    return 0;
}

int mat__trans_rotate_seg(const mat_seg *seg, const point *center, double sin_fi, double cos_fi,
                          mat_seg *out)
{
    TOV_CHECK_PTR(seg, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(center, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_TRANS_ERR_ARG);
    // Filled aside and copied at the end, so out may be the input itself or hold the centre, and a
    // failure at the second end does not leave it half turned.
    mat_seg res;
    TOV_TRY(mat__trans_rotate_point(&seg->ps, center, sin_fi, cos_fi, &res.ps));
    TOV_TRY(mat__trans_rotate_point(&seg->pe, center, sin_fi, cos_fi, &res.pe));
    *out = res;
    return 0;
}

int mat_trans_rotate_curve(const mat_curve *curve, const point *center, double sin_fi,
                           double cos_fi, mat_curve *out)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(center, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_TRANS_ERR_ARG);
    mat_curve res;
    TOV_TRY(mat__trans_rotate_point(&curve->ps, center, sin_fi, cos_fi, &res.ps));
    TOV_TRY(mat__trans_rotate_point(&curve->pe, center, sin_fi, cos_fi, &res.pe));
    TOV_TRY(mat__trans_rotate_point(&curve->pc, center, sin_fi, cos_fi, &res.pc));
    // A pure rotation keeps the direction of travel, so the flags carry over. The three points are
    // rounded separately, so the ends may end up at slightly different distances from the centre.
    res.flags = curve->flags;
    *out = res;
    return 0;
}

// Gives the direction from the first point to the second as an angle clockwise from the y axis,
// which is why the sine comes from dx. For (0,0) to (3,4) the length is 5, the sine 0.6 and the
// cosine 0.8.
int mat__trans_get_params(double *sin_p, double *cos_p, double *len_p, double x1, double y1,
                          double x2, double y2)
{
    TOV_CHECK_PTR(sin_p, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(cos_p, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(len_p, MAT_TRANS_ERR_ARG);
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = sqrt(dx * dx + dy * dy);
    *len_p = len;
    // Points that practically coincide have no direction. The pair 0 and 1 means no turn and
    // avoids dividing by a length near zero; the small length itself is still reported.
    if (fabs(len) <= 0.000001) {
        *sin_p = 0.0;
        *cos_p = 1.0;
        return 0;
    }
    *sin_p = dx / len;
    *cos_p = dy / len;
    return 0;
}

// Takes a point from a frame whose y axis runs along a line back to the original one, using the
// sine and cosine from mat__trans_get_params. With 0.6 and 0.8 about (0,0), (0,5) becomes (3,4).
int mat__trans_coord_back(double *x, double *y, double xc, double yc, double sin_fi,
                          double cos_fi)
{
    TOV_CHECK_PTR(x, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(y, MAT_TRANS_ERR_ARG);
    mat_trans_turn_about(x, y, xc, yc, sin_fi, cos_fi);
    return 0;
}

/* ======================================================================
 * Shape mappings
 * ====================================================================== */

/*
 * The shape becomes a CONT holding its own area as a contour (for a CONT
 * shape a copy of its contour) mapped in place by tr.  A shape without area
 * (empty != 0) becomes a new contour of header and limits only, which no
 * mapping changes.  On a failure the shape is left as it was.
 */
static int mat_trans_shape_to_cont(shape *shape, const trans *tr, int empty)
{
    mat_cont_struc *cont = nullptr;
    if (empty) {
        TOV_TRY(mat__cont_create_fn(2, &cont, __FILE__, __LINE__));
    } else {
        TOV_TRY(mat__cont_shape(shape, &cont));
        const int st = mat__cont_trans(cont, tr);
        if (st != 0) {
            mat__cont_free(cont);
            return TOV_TRACED(st);
        }
    }
    // For a contour shape this overwrites the pointer to the old contour without freeing it. The
    // caller must have kept that pointer; mat__trans_shape3 does so and releases it.
    memset(&shape->s, 0, sizeof(shape->s));
    shape->type = MAT_SHAPE_CONT;
    shape->s.cont = cont;
    return 0;
}

static void mat_trans_map_point(point *pt, const trans *tr)
{
    mat_trans_l2w(&pt->x, &pt->y, tr);
}

// Maps a shape in place and keeps its type where it can: strokes stay strokes, whereas
// mat__trans_shape turns them into contours. Without a transform these simple types are left
// alone.
int mat__trans_shape2(shape *shape, const trans *tr)
{
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    const bool have_tr = TOV_PTR_OK(tr);

    switch (shape->type) {
    case MAT_SHAPE_POINT:
        if (have_tr)
            mat_trans_map_point(&shape->s.point, tr);
        return 0;
    case MAT_SHAPE_CIRCLE:
        if (have_tr)
            mat_trans_map_point(&shape->s.circle.pc, tr);
        return 0;
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_LINE:
        /* LINE opens with its axis segment; its width word stays. */
        if (have_tr) {
            mat_trans_map_point(&shape->s.seg.ps, tr);
            mat_trans_map_point(&shape->s.seg.pe, tr);
        }
        return 0;
    case MAT_SHAPE_CURVE:
    case MAT_SHAPE_ARC:
        /* ARC opens with the curve payload. */
        if (have_tr) {
            mat_curve *c = &shape->s.curve;
            mat_trans_map_point(&c->ps, tr);
            mat_trans_map_point(&c->pe, tr);
            mat_trans_map_point(&c->pc, tr);
            // Negating x reverses the sense of travel around the centre. Without flipping the
            // flag, the same three points would describe the complementary arc.
            if (tr->mirror != 0) {
                if (shape->type == MAT_SHAPE_ARC)
                    MAT_CURVE_SET_CW(shape->s.arc.flags, !MAT_CURVE_GET_CW(shape->s.arc.flags));
                else
                    MAT_CURVE_SET_CW(c->flags, !MAT_CURVE_GET_CW(c->flags));
            }
        }
        return 0;
    case MAT_SHAPE_POLY: {
        mat_point_list *poly = &shape->s.poly;
        if (!have_tr || poly->num_p <= 0)
            return 0;
        TOV_CHECK_PTR(poly->p, MAT_TRANS_ERR_ARG);
        // The points are changed in the list the shape refers to, so any other holder of that list
        // sees them moved too.
        for (int i = 0; i < poly->num_p; i++)
            mat_trans_map_point(&poly->p[i], tr);
        return 0;
    }
    default:
        // Squares, rects and contours come here. A contour is replaced by a mapped copy and its
        // old one freed, even when no transform is given, so pointers to the old contour must not
        // be kept.
        TOV_TRY(mat__trans_shape3(shape, tr));
        return 0;
    }
}

int mat__trans_shape(shape *shape, const trans *tr)
{
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    trans identity;
    if (!TOV_PTR_OK(tr)) {
        // All zeros means angle 0, no mirror, and no origin or offset, so the mapping below leaves
        // coordinates unchanged. The pointer then refers to a local, valid for the length of this
        // call.
        memset(&identity, 0, sizeof(identity));
        tr = &identity;
    }
    const bool free_angle = tr->angle == -1;

    switch (shape->type) {
    case MAT_SHAPE_CIRCLE:
        mat_trans_map_point(&shape->s.circle.pc, tr);
        return 0;
    case MAT_SHAPE_SQUARE:
        // A quarter turn or mirror maps a square onto itself about its centre, so moving the
        // centre is enough.
        if (!free_angle) {
            mat_trans_map_point(&shape->s.square.pc, tr);
            return 0;
        }
        TOV_TRY(mat_trans_shape_to_cont(shape, tr, shape->s.square.r == 0));
        return 0;
    case MAT_SHAPE_RECT: {
        if (!free_angle) {
            limits box;
            TOV_TRY(mat__trans_shape_limits(shape, &box));
            // Going through the box lets width and height trade places under an odd quarter turn
            // and finds the new lower left corner.
            mat__trans_limits_local2world(&box, tr);
            TOV_TRY(mat__trans_limits2rect(&box, shape));
            return 0;
        }
        const int empty = shape->s.rect.w == 0 || shape->s.rect.h == 0;
        TOV_TRY(mat_trans_shape_to_cont(shape, tr, empty));
        return 0;
    }
    case MAT_SHAPE_LINE:
        // A stroke becomes a contour at every angle, even 0. A width word below 2 means a half
        // width of 0, hence no area to outline.
        TOV_TRY(mat_trans_shape_to_cont(shape, tr, shape->s.line.w < 2));
        return 0;
    case MAT_SHAPE_ARC:
        TOV_TRY(mat_trans_shape_to_cont(shape, tr, shape->s.arc.w < 2));
        return 0;
    case MAT_SHAPE_CONT:
        // The shape receives a new contour and the old one is not released here, so a caller that
        // does not hold it elsewhere should go through mat__trans_shape3.
        TOV_TRY(mat_trans_shape_to_cont(shape, tr, 0));
        return 0;
    default:
        TOV_CHECK(0, "shape->type == 512", MAT_TRANS_ERR_ARG);
    }
    return MAT_TRANS_ERR_ARG;
}

int mat__trans_shape3(shape *shape, const trans *tr)
{
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    // The copy keeps the old contour pointer, which the mapping overwrites in the shape.
    const struct shape old = *shape;
    TOV_TRY(mat__trans_shape(shape, tr));
    // Freed only after the mapping has succeeded, because on failure the shape still refers to
    // this contour. Other shape copies sharing it are left with a dangling pointer.
    if (old.type == MAT_SHAPE_CONT)
        TOV_TRY(mat__cont_free(old.s.cont));
    return 0;
}
