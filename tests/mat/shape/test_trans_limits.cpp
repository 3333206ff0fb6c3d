/*
 * Boxes of shapes and arcs, box growth and shape centres.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <functional>

#include "mat/contour/mat_cont.h"
#include "tov/tov_mem.h"
#include "mat/shape/trans_test_util.h"

namespace {

/* ---------------------------------------------------------------------
 * Arc boxes: table of exact cases
 * --------------------------------------------------------------------- */

struct curve_box_case {
    // Printed with each failure, since the line number of an assertion inside the loop is the same
    // for the whole table.
    const char *name;
    // The arguments of make_curve run start x, y, end x, y, centre x, y and then the direction
    // flag, where 1 means clockwise.
    mat_curve c;
    // Ordered x_min, y_min, x_max, y_max, as in the other boxes of these tests.
    limits expect;
};

TEST(TransCurveLimits, ExactCases)
{
    // A box holds both ends plus each axis extreme the arc passes. From (100, 0) to (0, 100)
    // counter-clockwise no further axis point is met, so the box is 0..100 both ways; clockwise
    // the arc runs through (0, -100) and (-100, 0), which pulls both minima down to -100. Equal
    // ends mean a full circle, not an empty arc: centre (7, 7) with start (7, 27) has radius 20
    // and gives -13..27.
    const curve_box_case cases[] = {
        {"quarter ccw", make_curve(100, 0, 0, 100, 0, 0, 0), {0, 0, 100, 100}},
        {"three quarters cw", make_curve(100, 0, 0, 100, 0, 0, 1), {-100, -100, 100, 100}},
        {"quarter cw", make_curve(0, 100, 100, 0, 0, 0, 1), {0, 0, 100, 100}},
        {"full circle ccw", make_curve(30, 40, 30, 40, 0, 0, 0), {-50, -50, 50, 50}},
        {"full circle cw", make_curve(30, 40, 30, 40, 0, 0, 1), {-50, -50, 50, 50}},
        {"vertical half cw", make_curve(0, -50, 0, 50, 0, 0, 1), {-50, -50, 0, 50}},
        {"vertical half ccw", make_curve(0, -50, 0, 50, 0, 0, 0), {0, -50, 50, 50}},
        {"vertical half down cw", make_curve(0, 50, 0, -50, 0, 0, 1), {0, -50, 50, 50}},
        {"vertical half down ccw", make_curve(0, 50, 0, -50, 0, 0, 0), {-50, -50, 0, 50}},
        {"vertical full circle", make_curve(7, 27, 7, 27, 7, 7, 0), {-13, -13, 27, 27}},
        {"half circle over the top ccw", make_curve(100, 0, -100, 0, 0, 0, 0), {-100, 0, 100, 100}},
        {"half circle under ccw", make_curve(-100, 0, 100, 0, 0, 0, 0), {-100, -100, 100, 0}},
        {"small arc in quadrant 0 ccw", make_curve(80, 60, 60, 80, 0, 0, 0), {60, 60, 80, 80}},
        {"long arc in quadrant 0 cw", make_curve(80, 60, 60, 80, 0, 0, 1), {-100, -100, 100, 100}},
        {"offset centre", make_curve(1100, 2000, 1000, 2100, 1000, 2000, 0), {1000, 2000, 1100, 2100}},
    };
    for (const auto &tc : cases) {
        limits got;
        // A failed status ends the test here, because got would then hold nothing worth comparing.
        // The box comparison below is an EXPECT, so one wrong box does not hide the results of
        // later rows.
        ASSERT_EQ(mat__trans_curve_limits(&tc.c, &got), 0) << tc.name;
        EXPECT_TRUE(limits_eq(got, tc.expect))
            << tc.name << ": got " << limits_str(got) << " want " << limits_str(tc.expect);
    }
}

TEST(TransCurveLimits, DoubleArcWithGivenRadius)
{
    /* A given radius overrides the ends' distances: the upper half circle
     * from (-10, 0) to (10, 0) reaches y = 12. */
    const dcurve c = make_dcurve(-10, 0, 10, 0, 0, 0, 1);
    dlimits dl;
    ASSERT_EQ(mat__trans_dcurve_limits(&c, 12.0, &dl), 0);
    // The x sides stay at the ends' own coordinates, -10 and 10, although the radius is 12; only
    // the top, which the clockwise sweep passes, uses the given radius.
    EXPECT_DOUBLE_EQ(dl.x_min, -10.0);
    EXPECT_DOUBLE_EQ(dl.y_min, 0.0);
    EXPECT_DOUBLE_EQ(dl.x_max, 10.0);
    // Centre y 0 plus radius 12. A radius taken from the ends would give 10 here.
    EXPECT_DOUBLE_EQ(dl.y_max, 12.0);
}

/* ---------------------------------------------------------------------
 * Arc boxes against an independent oracle: the ends plus every axis
 * extreme whose angle lies in the arc's clockwise sweep (long double
 * atan2), and densely sampled points of the arc.
 * --------------------------------------------------------------------- */

static long double cw_angle_from(long double from, long double to)
{
    /* Clockwise angle from `from` to `to`, in [0, 2pi). */
    long double d = from - to;
    const long double two_pi = 2.0L * 3.141592653589793238462643383279502884L;
    // Angles fall clockwise, so from - to is the clockwise turn up to whole turns. From 0 to pi/2
    // the difference is -pi/2, which becomes 3pi/2: three quarters of a circle the long way round.
    while (d < 0)
        d += two_pi;
    // Also catches a tiny negative difference that rounds to exactly two_pi when the turn is added
    // above; it must come back as 0 to keep the half-open range.
    while (d >= two_pi)
        d -= two_pi;
    return d;
}

TEST(TransCurveLimits, RandomArcsAgainstOracle)
{
    test_rng rng(20261214);
    const long double pi = 3.141592653589793238462643383279502884L;
    int checked = 0;
    for (int iter = 0; iter < 10000; iter++) {
        // With centres up to 100000000 and radii up to 10000000 from zero, end coordinates stay
        // near 110000000 at most, well inside an int.
        const int64_t radius = rng.range(1, 10000000);
        const int cx = (int)rng.range(-100000000, 100000000);
        const int cy = (int)rng.range(-100000000, 100000000);
        const long double as = rng.unit() * 2 * pi, ae = rng.unit() * 2 * pi;
        // Rounding to whole units moves the ends off the ideal circle, so the checks below
        // recompute distances and angles from the rounded points and do not reuse radius, as or
        // ae.
        mat_curve c = make_curve((int)llroundl(cx + radius * cosl(as)),
                                 (int)llroundl(cy + radius * sinl(as)),
                                 (int)llroundl(cx + radius * cosl(ae)),
                                 (int)llroundl(cy + radius * sinl(ae)), cx, cy,
                                 (int)(rng.next() & 1));
        // An end on the centre has distance zero and no direction, so neither a radius nor a sweep
        // could be derived from it.
        if (c.ps.x == cx && c.ps.y == cy)
            continue;
        if (c.pe.x == cx && c.pe.y == cy)
            continue;
        limits got;
        ASSERT_EQ(mat__trans_curve_limits(&c, &got), 0);

        /* Clockwise from S to E. */
        const int cw = c.flags & 1;
        // A counter-clockwise arc covers the same points as the clockwise arc with its ends
        // swapped, so the oracle needs only one direction. The counter-clockwise quarter from
        // (100, 0) to (0, 100) is handled as clockwise from (0, 100) to (100, 0).
        const point s = cw ? c.ps : c.pe, e = cw ? c.pe : c.ps;
        const long double sdx = (long double)s.x - cx, sdy = (long double)s.y - cy;
        const long double edx = (long double)e.x - cx, edy = (long double)e.y - cy;
        const long double u = sqrtl(sdx * sdx + sdy * sdy);
        const long double a_s = atan2l(sdy, sdx), a_e = atan2l(edy, edx);
        // Equal ends give a clockwise angle of 0, which would read as an arc of no length, so the
        // full turn has to be set by hand.
        const bool full = s.x == e.x && s.y == e.y;
        const long double sweep = full ? 2 * pi : cw_angle_from(a_s, a_e);

        // The ends belong to the arc whatever the sweep, so they start the box and the axis points
        // can only widen it.
        long double ox0 = fminl(s.x, e.x), ox1 = fmaxl(s.x, e.x);
        long double oy0 = fminl(s.y, e.y), oy1 = fmaxl(s.y, e.y);
        const long double axis_ang[4] = {0, pi / 2, pi, -pi / 2};
        for (int k = 0; k < 4; k++) {
            // An axis point lies on the arc when turning clockwise from S reaches it no later than
            // E. With S at pi/2 and a sweep of pi/2, the axes at pi/2 and 0 are 0 and pi/2 away
            // and count; those at pi and -pi/2 are 3pi/2 and pi away and are skipped.
            if (!full && cw_angle_from(a_s, axis_ang[k]) > sweep)
                continue;
            // The extremes use u, the distance of the clockwise start after the swap, since the
            // two rounded ends need not be equally far from the centre.
            const long double px = cx + u * cosl(axis_ang[k]), py = cy + u * sinl(axis_ang[k]);
            ox0 = fminl(ox0, px);
            ox1 = fmaxl(ox1, px);
            oy0 = fminl(oy0, py);
            oy1 = fmaxl(oy1, py);
        }
        // The box has whole-unit sides while the oracle's extremes are fractional, so up to one
        // unit of rounding is allowed on each side.
        EXPECT_LE(fabsl(got.x_min - ox0), 1.0L) << iter;
        EXPECT_LE(fabsl(got.y_min - oy0), 1.0L) << iter;
        EXPECT_LE(fabsl(got.x_max - ox1), 1.0L) << iter;
        EXPECT_LE(fabsl(got.y_max - oy1), 1.0L) << iter;

        /* Dense samples of the arc lie in the box.  The rounded ends lie
         * at slightly different distances from the centre (up to 1.5 units
         * apart) and the box is built on S's distance, so a sample whose
         * radius runs from S's distance to E's may pass the box by the
         * radius difference plus the box's rounding. */
        const long double ue = sqrtl(edx * edx + edy * edy);
        // Half a unit for the rounding of the box, the gap between the two end distances, and a
        // small margin for floating-point error.
        const long double slack = 0.5L + fabsl(ue - u) + 1e-6L;
        const int nsample = 64;
        for (int i = 0; i <= nsample; i++) {
            const long double f = (long double)i / nsample;
            // The angle is reduced because the sweep is clockwise. f = 0 lands on S and f = 1 on
            // E, so the 65 samples include both ends.
            const long double a = a_s - f * sweep;
            const long double rr = u + f * (ue - u);
            const long double px = cx + rr * cosl(a), py = cy + rr * sinl(a);
            ASSERT_GE(px, got.x_min - slack) << iter;
            ASSERT_LE(px, got.x_max + slack) << iter;
            ASSERT_GE(py, got.y_min - slack) << iter;
            ASSERT_LE(py, got.y_max + slack) << iter;
        }
        checked++;
    }
    // Guards against a test that passes because the skips above left it little to check: fewer
    // than 100 of the 10000 arcs may be dropped.
    EXPECT_GT(checked, 9900);
}

/* ---------------------------------------------------------------------
 * Boxes of shapes
 * --------------------------------------------------------------------- */

static shape line_shape(int x0, int y0, int x1, int y1, int r, int cap)
{
    shape s = make_shape(MAT_SHAPE_LINE);
    s.s.line.seg.ps = {x0, y0};
    s.s.line.seg.pe = {x1, y1};
    // The radius r and the cap kind share the one width field. r is half the stroke's width: a
    // horizontal line with r = 10 covers y from -10 to 10.
    s.s.line.w = MAT_W_MAKE(r, cap);
    return s;
}

TEST(TransShapeLimits, EveryKind)
{
    struct {
        const char *name;
        shape s;
        limits expect;
    } cases[12];
    // Counts the rows filled. The array has twelve slots and eleven are used, so the loop at the
    // end must stop at n; more than one further row needs a larger array.
    int n = 0;

    shape s = make_shape(MAT_SHAPE_POINT);
    s.s.point = {5, -7};
    // The row takes its own copy of s, which is why s can be reused for the next kind.
    cases[n++] = {"point", s, {5, -7, 5, -7}};

    s = make_shape(MAT_SHAPE_SEG);
    s.s.seg.ps = {10, 3};
    s.s.seg.pe = {-4, 8};
    cases[n++] = {"seg", s, {-4, 3, 10, 8}};

    s = make_shape(MAT_SHAPE_CURVE);
    s.s.curve = make_curve(100, 0, 0, 100, 0, 0, 0);
    cases[n++] = {"curve", s, {0, 0, 100, 100}};

    cases[n++] = {"line round", line_shape(0, 0, 1000, 0, 10, MAT_CAP_ROUND), {-10, -10, 1010, 10}};
    // For a stroke along an axis the square cap reaches exactly as far as the round one, so the
    // box is again the ends grown by r. The two differ only for slanted strokes, which
    // DiagonalSquareCapLine covers.
    cases[n++] = {"line square horizontal", line_shape(0, 0, 1000, 0, 10, MAT_CAP_SQUARE),
                  {-10, -10, 1010, 10}};
    cases[n++] = {"line square vertical", line_shape(0, 0, 0, 500, 7, MAT_CAP_SQUARE),
                  {-7, -7, 7, 507}};
    cases[n++] = {"line round diagonal", line_shape(0, 0, 100, 100, 10, MAT_CAP_ROUND),
                  {-10, -10, 110, 110}};

    s = make_shape(MAT_SHAPE_CIRCLE);
    s.s.circle.pc = {100, 200};
    s.s.circle.r = 50;
    cases[n++] = {"circle", s, {50, 150, 150, 250}};

    s = make_shape(MAT_SHAPE_SQUARE);
    s.s.square.pc = {-100, 0};
    // r is half the side: -100 - 3 to -100 + 3 in x.
    s.s.square.r = 3;
    cases[n++] = {"square", s, {-103, -3, -97, 3}};

    s = make_shape(MAT_SHAPE_RECT);
    // pll is the corner with the smallest x and y; the far corner is 10 + 30 = 40 and 20 + 40 =
    // 60.
    s.s.rect.pll = {10, 20};
    s.s.rect.w = 30;
    s.s.rect.h = 40;
    cases[n++] = {"rect", s, {10, 20, 40, 60}};

    s = make_shape(MAT_SHAPE_ARC);
    s.s.arc.ps = {100, 0};
    s.s.arc.pe = {0, 100};
    s.s.arc.pc = {0, 0};
    s.s.arc.flags = 0;
    // The centre line is the quarter circle with box 0..100, and the stroke radius of 5 grows that
    // box on all four sides to -5..105.
    s.s.arc.w = MAT_W_MAKE(5, 1);
    cases[n++] = {"arc", s, {-5, -5, 105, 105}};

    for (int i = 0; i < n; i++) {
        limits got;
        ASSERT_EQ(mat__trans_shape_limits(&cases[i].s, &got), 0) << cases[i].name;
        EXPECT_TRUE(limits_eq(got, cases[i].expect))
            << cases[i].name << ": got " << limits_str(got) << " want " << limits_str(cases[i].expect);
    }
}

TEST(TransShapeLimits, PolyAndCont)
{
    // The sides come from different points: x_min and y_max from the second, x_max and y_min from
    // the third. A box built from the first and last point alone would be wrong.
    point pts[4] = {{3, 4}, {-1, 9}, {7, -2}, {0, 0}};
    shape s = make_shape(MAT_SHAPE_POLY);
    s.s.poly.p = pts;
    s.s.poly.num_p = 4;
    limits got;
    ASSERT_EQ(mat__trans_shape_limits(&s, &got), 0);
    EXPECT_TRUE(limits_eq(got, make_limits(-1, -2, 7, 9))) << limits_str(got);

    /* No points: the empty box. */
    s.s.poly.p = nullptr;
    s.s.poly.num_p = 0;
    ASSERT_EQ(mat__trans_shape_limits(&s, &got), 0);
    // Both minima lie above both maxima, so a later min or max against any ordinary box simply
    // takes that box's sides.
    EXPECT_TRUE(limits_eq(got, make_limits(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX)));

    /* A contour's box is its limits record (record 1). */
    mat_cont_struc recs[2];
    memset(recs, 0, sizeof recs);
    MAT_REC_SET_TYPE(&recs[0], MAT_CONT_TYPE_HDR);
    MAT_REC_SET_TYPE(&recs[1], MAT_CONT_TYPE_LIM);
    recs[1].e.lim.limits = make_limits(-5, -6, 7, 8);
    s = make_shape(MAT_SHAPE_CONT);
    s.s.cont = recs;
    ASSERT_EQ(mat__trans_shape_limits(&s, &got), 0);
    EXPECT_TRUE(limits_eq(got, make_limits(-5, -6, 7, 8)));
}

TEST(TransShapeLimits, DiagonalSquareCapLine)
{
    /* The box of the rotated rectangle: corners 50 beyond each end along
     * the stroke and 50 to each side, (-70, -10), (290, 470), (370, 410),
     * (10, -70) -- not the ends grown by r. */
    const shape s = line_shape(0, 0, 300, 400, 50, MAT_CAP_SQUARE);
    limits got;
    // The allocation count is read just before and just after the call, so the difference shows
    // what the call itself left allocated.
    tov_mem_info before, after;
    tov__mem_get_info(&before);
    ASSERT_EQ(mat__trans_shape_limits(&s, &got), 0);
    tov__mem_get_info(&after);
    // The direction (300, 400) has length 500, so 50 units along it are (30, 40) and 50 to the
    // side are (-40, 30). Growing the ends by r would give (-50, -50, 350, 450) instead.
    EXPECT_TRUE(limits_eq(got, make_limits(-70, -70, 370, 470))) << limits_str(got);
    EXPECT_EQ(after.alloc_num, before.alloc_num); /* the polygon is released */

    /* Against the exact rectangle for strokes in every direction: each side
     * may be one unit short (the extension truncates toward zero). */
    test_rng rng(77);
    for (int k = 0; k < 2000; k++) {
        const int x0 = (int)(rng.next() % 20001) - 10000, y0 = (int)(rng.next() % 20001) - 10000;
        const int x1 = (int)(rng.next() % 20001) - 10000, y1 = (int)(rng.next() % 20001) - 10000;
        const int r = 1 + (int)(rng.next() % 3000);
        // Strokes along an axis are left out here. This also drops strokes with equal ends, so len
        // below is never zero.
        if (x0 == x1 || y0 == y1)
            continue;
        const shape d = line_shape(x0, y0, x1, y1, r, MAT_CAP_SQUARE);
        ASSERT_EQ(mat__trans_shape_limits(&d, &got), 0);
        const double len = hypot((double)x1 - x0, (double)y1 - y0);
        // (ux, uy) is the stroke's direction scaled to length r, and (-uy, ux) is the same length
        // to the side. Each corner is an end moved outward by the first and sideways by plus or
        // minus the second; for the stroke above, the first corner is (0 - 30 - 40, 0 - 40 + 30) =
        // (-70, -10).
        const double ux = (x1 - x0) / len * r, uy = (y1 - y0) / len * r;
        double ex[4] = {x0 - ux - uy, x0 - ux + uy, x1 + ux - uy, x1 + ux + uy};
        double ey[4] = {y0 - uy + ux, y0 - uy - ux, y1 + uy + ux, y1 + uy - ux};
        const double bx0 = *std::min_element(ex, ex + 4), bx1 = *std::max_element(ex, ex + 4);
        const double by0 = *std::min_element(ey, ey + 4), by1 = *std::max_element(ey, ey + 4);
        EXPECT_NEAR(got.x_min, bx0, 2.0) << k;
        EXPECT_NEAR(got.x_max, bx1, 2.0) << k;
        EXPECT_NEAR(got.y_min, by0, 2.0) << k;
        EXPECT_NEAR(got.y_max, by1, 2.0) << k;
    }
}

TEST(TransShapeLimits, Errors)
{
    limits got;
    int st = 0;
    shape s = make_shape(MAT_SHAPE_NULL);
    auto checks = checks_of([&] { st = mat__trans_shape_limits(&s, &got); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    // An ASSERT, because the next line reads checks[0], which must exist.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "shape->type & 0");

    s.type = 3; /* not a single kind */
    checks = checks_of([&] { st = mat__trans_shape_limits(&s, &got); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    EXPECT_EQ(checks.size(), 1u);

    /* A status raised below is passed on with a trace. */
    s = make_shape(MAT_SHAPE_CONT);
    s.s.cont = nullptr;
    checks = checks_of([&] { st = mat__trans_shape_limits(&s, &got); });
    // The code belongs to the contour module and the text below names its own argument, cont, so
    // the null pointer was caught there and not in the shape function.
    EXPECT_EQ(st, MAT_CONT_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(cont) > 1000)");
    EXPECT_GE(log_recorder::count_text("Status raised"), 1);
}

struct bad_ptr_case {
    const char *name;
    // The lambdas capture the test's locals by reference, so they must be called while those
    // locals are still alive, as the loop in the same test does.
    std::function<int()> call;
    // The failed condition as source text, argument name included, so renaming a checked parameter
    // also changes the string expected here. The pointer conditions require a value above 1000,
    // which refuses null and other very small addresses.
    const char *text;
};

TEST(TransLimits, BadPointers)
{
    limits lim = make_limits(0, 0, 1, 1);
    dlimits dl;
    mat_seg seg = {{0, 0}, {1, 1}};
    dseg dsg = {{0, 0}, {1, 1}};
    mat_curve c = make_curve(1, 0, 0, 1, 0, 0, 0);
    shape s = make_shape(MAT_SHAPE_POINT);
    mat_cont_struc edge;
    memset(&edge, 0, sizeof edge);
    // A valid pointer to a record that is neither a segment nor a curve, so the kind check is
    // reached and fails.
    MAT_REC_SET_TYPE(&edge, MAT_CONT_TYPE_POLY);

    // Each row has exactly one bad argument, so the single reported check can be tied to it. The
    // shapes_limits row passes a count of 1 because a count of 0 returns before the box pointer is
    // looked at.
    const bad_ptr_case cases[] = {
        {"seg_limits seg", [&] { return mat__trans_seg_limits(nullptr, &lim); }, "((unsigned int)(seg) > 1000)"},
        {"seg_limits lim", [&] { return mat__trans_seg_limits(&seg, BAD_PTR(limits)); }, "((unsigned int)(lim) > 1000)"},
        {"dseg_limits", [&] { return mat__trans_dseg_limits(&dsg, nullptr); }, "((unsigned int)(lim) > 1000)"},
        {"dcurve_limits", [&] { return mat__trans_dcurve_limits(nullptr, -1, &dl); }, "((unsigned int)(curve) > 1000)"},
        {"curve_limits", [&] { return mat__trans_curve_limits(&c, nullptr); }, "((unsigned int)(lim) > 1000)"},
        {"edge_limits null", [&] { return mat__trans_edge_limits(nullptr, &lim); }, "((unsigned int)(edge) > 1000)"},
        {"edge_limits kind", [&] { return mat__trans_edge_limits(&edge, &lim); }, "(((mat_cont_struc *) (edge))->flags.type) & 0"},
        {"shape_limits", [&] { return mat__trans_shape_limits(BAD_PTR(shape), &lim); }, "((unsigned int)(shape) > 1000)"},
        {"shapes_limits", [&] { return mat__trans_shapes_limits(&s, 1, nullptr); }, "((unsigned int)(lim) > 1000)"},
        {"expand_limits", [&] { return mat__trans_expand_limits(nullptr, &lim); }, "((unsigned int)(lim1) > 1000)"},
        {"expand_limits_p", [&] { return mat__trans_expand_limits_p(&lim, nullptr); }, "((unsigned int)(pt) > 1000)"},
        {"expand_limits_d", [&] { return mat__trans_expand_limits_d(nullptr, 1, 1); }, "((unsigned int)(lim) > 1000)"},
        {"expand_limits_s", [&] { return mat__trans_expand_limits_s(&lim, nullptr); }, "((unsigned int)(shape) > 1000)"},
        {"limits2rect", [&] { return mat__trans_limits2rect(&lim, nullptr); }, "((unsigned int)(shape) > 1000)"},
        {"shape_center", [&] { return mat__trans_shape_center(&s, nullptr); }, "((unsigned int)(center) > 1000)"},
    };
    for (const auto &tc : cases) {
        int st = 0;
        auto checks = checks_of([&] { st = tc.call(); });
        EXPECT_EQ(st, MAT_TRANS_ERR_ARG) << tc.name;
        ASSERT_EQ(checks.size(), 1u) << tc.name;
        EXPECT_EQ(checks[0], tc.text) << tc.name;
    }
}

TEST(TransLimits, EdgeRecords)
{
    mat_cont_struc e;
    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
    // The start has the larger x, so the box must sort the ends and not copy them in order.
    e.e.seg = {{5, 1}, {-5, 2}};
    limits got;
    ASSERT_EQ(mat__trans_edge_limits(&e, &got), 0);
    EXPECT_TRUE(limits_eq(got, make_limits(-5, 1, 5, 2)));

    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_CURVE);
    // Clockwise, this is the three-quarter arc, so the direction flag must survive the way from
    // the record to the arc box; losing it would give 0..100.
    e.e.curve = make_curve(100, 0, 0, 100, 0, 0, 1);
    ASSERT_EQ(mat__trans_edge_limits(&e, &got), 0);
    EXPECT_TRUE(limits_eq(got, make_limits(-100, -100, 100, 100)));
}

TEST(TransLimits, ShapesAndExpand)
{
    /* n <= 0 returns at once, even with a null box. */
    EXPECT_EQ(mat__trans_shapes_limits(nullptr, 0, nullptr), 0);
    EXPECT_EQ(mat__trans_shapes_limits(nullptr, -3, nullptr), 0);
    limits lim = make_limits(1, 2, 3, 4);
    EXPECT_EQ(mat__trans_shapes_limits(nullptr, 0, &lim), 0);
    EXPECT_TRUE(limits_eq(lim, make_limits(1, 2, 3, 4)));

    shape shapes[2] = {make_shape(MAT_SHAPE_POINT), make_shape(MAT_SHAPE_CIRCLE)};
    shapes[0].s.point = {-50, 7};
    shapes[1].s.circle.pc = {10, 10};
    shapes[1].s.circle.r = 5;
    /* The caller's box is grown, not reset. */
    lim = make_limits(0, 0, 100, 1);
    ASSERT_EQ(mat__trans_shapes_limits(shapes, 2, &lim), 0);
    EXPECT_TRUE(limits_eq(lim, make_limits(-50, 0, 100, 15))) << limits_str(lim);
    // Starting from the empty box leaves only what the shapes cover, so y_min is now the circle's
    // 5 and x_max its 15.
    lim = make_limits(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX);
    ASSERT_EQ(mat__trans_shapes_limits(shapes, 2, &lim), 0);
    EXPECT_TRUE(limits_eq(lim, make_limits(-50, 5, 15, 15))) << limits_str(lim);

    // The first box is only read and the second is grown to hold both: min(0, 5), min(0, -5),
    // max(10, 20), max(10, 5).
    limits a = make_limits(0, 0, 10, 10), b = make_limits(5, -5, 20, 5);
    ASSERT_EQ(mat__trans_expand_limits(&a, &b), 0);
    EXPECT_TRUE(limits_eq(b, make_limits(0, -5, 20, 10)));
    limits e = make_limits(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX);
    ASSERT_EQ(mat__trans_expand_limits(&e, &b), 0); /* the empty box adds nothing */
    EXPECT_TRUE(limits_eq(b, make_limits(0, -5, 20, 10)));

    point p = {-9, 30};
    // The steps from here on build on each other through e, so a change to one alters the boxes
    // expected after it. The empty box grown by one point becomes that point's box.
    ASSERT_EQ(mat__trans_expand_limits_p(&e, &p), 0);
    EXPECT_TRUE(limits_eq(e, make_limits(-9, 30, -9, 30)));
    // The distances apply to both sides of each axis: x runs from -9 - 2 to -9 + 2 and y from 30 -
    // 3 to 30 + 3.
    ASSERT_EQ(mat__trans_expand_limits_d(&e, 2, 3), 0);
    EXPECT_TRUE(limits_eq(e, make_limits(-11, 27, -7, 33)));
    ASSERT_EQ(mat__trans_expand_limits_d(&e, -1, 0), 0); /* may shrink */
    EXPECT_TRUE(limits_eq(e, make_limits(-10, 27, -8, 33)));
    ASSERT_EQ(mat__trans_expand_limits_s(&e, &shapes[1]), 0);
    EXPECT_TRUE(limits_eq(e, make_limits(-10, 5, 15, 33)));

    shape r;
    ASSERT_EQ(mat__trans_limits2rect(&e, &r), 0);
    EXPECT_EQ(r.type, MAT_SHAPE_RECT);
    EXPECT_EQ(r.s.rect.pll.x, -10);
    EXPECT_EQ(r.s.rect.pll.y, 5);
    // Width and height are plain differences of the sides, 15 - (-10) = 25 and 33 - 5 = 28, with
    // no extra unit for the border.
    EXPECT_EQ(r.s.rect.w, 25);
    EXPECT_EQ(r.s.rect.h, 28);
}

TEST(TransShapeCenter, Kinds)
{
    point c;
    shape s = make_shape(MAT_SHAPE_SEG);
    s.s.seg = {{0, 0}, {3, 3}};
    ASSERT_EQ(mat__trans_shape_center(&s, &c), 0);
    EXPECT_EQ(c.x, 1);
    EXPECT_EQ(c.y, 1);
    s.s.seg = {{-3, -3}, {0, 0}};
    ASSERT_EQ(mat__trans_shape_center(&s, &c), 0);
    // -3 / 2 gives -1 here, where rounding down would give -2.
    EXPECT_EQ(c.x, -1); /* truncated toward zero */
    EXPECT_EQ(c.y, -1);

    /* A curve gives its chord's midpoint, not its centre. */
    s = make_shape(MAT_SHAPE_CURVE);
    s.s.curve = make_curve(100, 0, 0, 100, 0, 0, 0);
    ASSERT_EQ(mat__trans_shape_center(&s, &c), 0);
    EXPECT_EQ(c.x, 50);
    EXPECT_EQ(c.y, 50);

    s = make_shape(MAT_SHAPE_ARC);
    s.s.arc.ps = {10, 0};
    s.s.arc.pe = {-10, 0};
    s.s.arc.w = MAT_W_MAKE(3, 0);
    ASSERT_EQ(mat__trans_shape_center(&s, &c), 0);
    EXPECT_EQ(c.x, 0);
    // The ends' midpoint is at y = 0. A half circle's box lies to one side of its chord, so the
    // centre of the box would give another y.
    EXPECT_EQ(c.y, 0);

    s = make_shape(MAT_SHAPE_SQUARE);
    s.s.square.pc = {4, 5};
    s.s.square.r = 9;
    ASSERT_EQ(mat__trans_shape_center(&s, &c), 0);
    EXPECT_EQ(c.x, 4);
    EXPECT_EQ(c.y, 5);

    s = make_shape(MAT_SHAPE_RECT);
    s.s.rect.pll = {-10, 1};
    s.s.rect.w = 5;
    s.s.rect.h = 3;
    ASSERT_EQ(mat__trans_shape_center(&s, &c), 0);
    // Half the width is added to the corner: -10 + 5 / 2 = -8. Halving the sum of the box's sides
    // would give -15 / 2 = -7, so the two ways are not interchangeable for negative coordinates.
    EXPECT_EQ(c.x, -8);
    EXPECT_EQ(c.y, 2);

    point pts[3] = {{0, 0}, {9, 0}, {0, -5}};
    s = make_shape(MAT_SHAPE_POLY);
    s.s.poly.p = pts;
    s.s.poly.num_p = 3;
    ASSERT_EQ(mat__trans_shape_center(&s, &c), 0);
    // The middle of the box (0, -5, 9, 0), not the mean of the points, which would be (3, -1).
    // Both halves are truncated toward zero: 9 / 2 = 4 and -5 / 2 = -2.
    EXPECT_EQ(c.x, 4);
    EXPECT_EQ(c.y, -2);

    /* The box's error is passed on. */
    s = make_shape(MAT_SHAPE_NULL);
    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_shape_center(&s, &c); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "shape->type & 0");
}

} // namespace

/* A CONT shape's box comes from the contour module, which judges the
 * record array: its status is passed on unchanged. */
TEST(TransLimits, ContourBoxFromTheContourModule)
{
    /* Records that are neither a contour nor a checked polygon. */
    mat_cont_struc recs[4];
    memset(recs, 0, sizeof recs);
    MAT_REC_SET_TYPE(&recs[0], MAT_CONT_TYPE_HDR);
    // Record 1 should carry the limits; a segment there makes the array invalid although its
    // header is right.
    MAT_REC_SET_TYPE(&recs[1], MAT_CONT_TYPE_SEG);
    shape s = make_shape(MAT_SHAPE_CONT);
    s.s.cont = recs;
    // Preset to recognisable values so that the check below can show a refused call leaves the
    // caller's box untouched.
    limits got = make_limits(1, 2, 3, 4);
    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_shape_limits(&s, &got); });
    EXPECT_EQ(st, MAT_CONT_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], MAT_CONT_OR_POLY_TEXT("cont"));
    EXPECT_TRUE(limits_eq(got, make_limits(1, 2, 3, 4)));

    /* A polygon that was never closed is refused the same way. */
    MAT_REC_SET_TYPE(&recs[0], MAT_CONT_TYPE_POLY);
    MAT_REC_SET_TYPE(&recs[1], MAT_CONT_TYPE_LIM);
    checks = checks_of([&] { st = mat__trans_shape_limits(&s, &got); });
    EXPECT_EQ(st, MAT_CONT_ERR_ARG);

    /* A new contour holds the empty box. */
    mat_cont_struc *cont = nullptr;
    ASSERT_EQ(mat__cont_create(2, &cont), 0);
    s.s.cont = cont;
    ASSERT_EQ(mat__trans_shape_limits(&s, &got), 0);
    EXPECT_TRUE(limits_eq(got, make_limits(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX)));
    // The shape only holds the pointer, so the contour is freed here by the test, after its last
    // use through s.
    EXPECT_EQ(mat__cont_free(cont), 0);
}
