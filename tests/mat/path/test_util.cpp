/* Edge and shape utilities: point comparison, widening, lengthening,
 * inclusion and comparison within a tolerance, simplification into exact
 * shapes, simple polygons from chains, arc sampling and centre refinement;
 * the swept area of a contour; and the profile cut by a rout path. */
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <random>
#include <vector>

#include "mat/contour/cont_geos.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_fit.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/path/mat_util.h"
#include "mat/path/mat_util_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "support/case_count.h"
#include "support/log_recorder.h"

namespace {

// Runs the edge, contour, sweep and rout helpers on hand-made and seeded random shapes and
// compares the results with fixed numbers, closed-form areas or GEOS geometry. Small builders make
// the input shapes, and the tests hand these to the library and turn results into areas, limits or
// GEOS regions for comparison. Both fixtures install and then clear the log recorder before a
// test, so a message count covers that test alone. Contours held by a shape or returned through a
// pointer belong to the test, which frees them with mat__cont_free. The leak checks compare block
// counts after a warm-up run, because the library keeps work lists between calls.
class Util : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
};

/* Runs a scenario twice: the first run lets the modules build their
 * per-thread work lists, the second must leave no block behind. */
void expect_no_leak(const char *name, const std::function<void()> &scenario)
{
    scenario();
    const int base = live_blocks();
    scenario();
    // Reports without stopping, so the scenarios after this one still run; the name tells which
    // scenario kept a block.
    EXPECT_EQ(live_blocks(), base) << name;
}

// The whole shape is cleared first, so the parts of the union the segment does not use are zero.
// line_shape builds on this result.
shape seg_shape(int x1, int y1, int x2, int y2)
{
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_SEG;
    s.s.seg = {{x1, y1}, {x2, y2}};
    return s;
}

// Takes start, end and centre in that order. The sense bit picks one of the two arcs between the
// same ends: from (100000, 0) to (0, 100000) about the origin, false gives a quarter turn and true
// the other three quarters.
shape curve_shape(point ps, point pe, point pc, bool cw)
{
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_CURVE;
    s.s.curve = {ps, pe, pc, cw ? MAT_CURVE_CW_BIT : 0};
    return s;
}

// Here r is the half width, not the full width. The segment's points are written through s.seg and
// read later through s.line.seg, so this relies on the segment lying at the start of the line's
// data in the union.
shape line_shape(int x1, int y1, int x2, int y2, int r, int cap)
{
    shape s = seg_shape(x1, y1, x2, y2);
    s.type = MAT_SHAPE_LINE;
    s.s.line.w = MAT_W_MAKE(r, cap);
    return s;
}

// Goes through a contour, so any shape type that mat__cont_shape converts can be measured. The
// contour area carries a sign for its orientation, hence fabs; the temporary contour is freed
// here.
double shape_area(const shape &s)
{
    mat_cont_struc *c = nullptr;
    EXPECT_EQ(mat__cont_shape(&s, &c), 0);
    double a = 0;
    EXPECT_EQ(mat__cont_calc_area(c, &a), 0);
    mat__cont_free(c);
    return fabs(a);
}

// Returns the signed sweep in radians, negative for a clockwise arc. A copy is passed because the
// call takes a modifiable curve; the width and start angle it also delivers are not used.
double sweep_of(const mat_curve &c)
{
    mat_curve cv = c;
    double w, ang, sweep;
    EXPECT_EQ(mat__trans_curve_representation(0, &cv, &w, &ang, &sweep), 0);
    return sweep;
}

/* ---- point comparison and edges ---- */

TEST_F(Util, PointComparisonTable)
{
    // The points differ by 5 in x and 3 in y. Tolerance 3 leaves x alone outside and gives 1,
    // tolerance 5 accepts both and gives 0, and tolerance 2 accepts neither and gives 3. A
    // difference equal to the tolerance counts as equal.
    const point a = {0, 0}, b = {5, 3};
    EXPECT_EQ(mat__util_pntcmp_tol(&a, &b, 3), 1);
    EXPECT_EQ(mat__util_pntcmp_tol(&a, &b, 5), 0);
    EXPECT_EQ(mat__util_pntcmp_tol(&a, &b, 2), 3);
    EXPECT_EQ(mat__util_pntcmp_tol(&b, &a, 2), 3);
    // The x difference is 2 * INT_MAX, which does not fit a 32-bit int. Wrapped around it would
    // become 2 or -2, pass as within the tolerance and give 0 instead of 1.
    const point far1 = {-INT_MAX, 0}, far2 = {INT_MAX, 0};
    EXPECT_EQ(mat__util_pntcmp_tol(&far1, &far2, INT_MAX), 1);
    EXPECT_EQ(mat__util_pntcmp_tol(&a, &b, -1), MAT_UTIL_ERR_ARG);
    // The recorded text is the checked condition after macro expansion, so NULL shows up as ((void
    // *)0). The count is read before the null-pointer call below, which would fail the same
    // condition.
    EXPECT_EQ(log_recorder::count_check("p1 != ((void *)0) && p2 != ((void *)0) && tol >= 0"), 1);
    EXPECT_EQ(mat__util_pntcmp_tol(nullptr, &b, 1), MAT_UTIL_ERR_ARG);
}

TEST_F(Util, EdgeViewsAndReversal)
{
    shape l = line_shape(1, 2, 3, 4, 7, 1);
    point *ps, *pe;
    // The pointers lead into the shape itself and are not copies: writing pe->x changes the line's
    // own end point.
    ASSERT_EQ(mat__util_get_edge_pse(&l, &ps, &pe), 0);
    pe->x = 30;
    EXPECT_EQ(l.s.line.seg.pe.x, 30);
    shape c = curve_shape({10, 0}, {0, 10}, {0, 0}, false);
    // Reversal swaps the ends and flips the sense bit together, so the arc still covers the same
    // points. The counter-clockwise arc from (10, 0) to (0, 10) becomes the clockwise one from (0,
    // 10) to (10, 0).
    ASSERT_EQ(mat_util_reverse_edge(&c), 0);
    EXPECT_EQ(c.s.curve.ps.x, 0);
    EXPECT_EQ(MAT_CURVE_GET_CW(c.s.curve.flags), 1);
    shape circ;
    memset(&circ, 0, sizeof(circ));
    circ.type = MAT_SHAPE_CIRCLE;
    // A circle has no end points, so asking for them is refused. The logged condition is and-ed
    // with 0 and thus false for any type; its text identifies the refusal.
    EXPECT_EQ(mat__util_get_edge_pse(&circ, &ps, nullptr), MAT_UTIL_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("shape->type & 0"), 1);
    int r = -1;
    ASSERT_EQ(mat_util_edge_half_width(&l, &r), 0);
    EXPECT_EQ(r, 7);
    shape bare;
    // Dropping the width turns the stroke into a plain segment, while l keeps its type and width
    // for the comparisons below.
    ASSERT_EQ(mat_util_bare_edge(&l, &bare), 0);
    EXPECT_EQ(bare.type, MAT_SHAPE_SEG);
    /* a segment is the same edge either way round, an arc only in order */
    shape rev = l;
    mat_util_reverse_edge(&rev);
    // Zero means the same edge and 1 a different one, as in a comparison function rather than a
    // yes/no test.
    EXPECT_EQ(mat_util_same_edge(&l, &rev), 0);
    shape c2 = c;
    mat_util_reverse_edge(&c2);
    EXPECT_EQ(mat_util_same_edge(&c, &c2), 1);
    EXPECT_EQ(mat_util_same_edge(&c, &c), 0);
}

/* ---- widening ---- */

TEST_F(Util, ThickEdgeTable)
{
    shape l = line_shape(0, 0, 1000, 0, 10, MAT_CAP_SQUARE);
    shape out;
    memset(&out, 0, sizeof(out));
    // The third argument is a full width, so half of it goes to the radius. With -1 as the last
    // argument it is added to the stroke: 10 + 8 / 2 = 14. With 0 or 5 it replaces the old width,
    // giving 8 / 2 = 4, and the stroke keeps its own cap.
    ASSERT_EQ(mat__util_thick_edge(&l, &out, 8, -1), 0);
    EXPECT_EQ(MAT_W_GET_R(out.s.line.w), 14);
    ASSERT_EQ(mat__util_thick_edge(&l, &out, 8, 0), 0);
    EXPECT_EQ(MAT_W_GET_R(out.s.line.w), 4);
    EXPECT_EQ(MAT_W_GET_CAP(out.s.line.w), MAT_CAP_SQUARE);
    // Input and output may be the same shape. The result is again 4 and not 14, since the width is
    // replaced.
    ASSERT_EQ(mat__util_thick_edge(&l, &l, 8, 5), 0);
    EXPECT_EQ(MAT_W_GET_R(l.s.line.w), 4);

    shape s = seg_shape(0, 0, 100, 0);
    // A bare segment has no cap to keep, so the last argument chooses it by being odd or even: 3
    // gives a square cap and 2 a round one.
    ASSERT_EQ(mat__util_thick_edge(&s, &out, 20, 3), 0);
    EXPECT_EQ(out.type, MAT_SHAPE_LINE);
    EXPECT_EQ(MAT_W_GET_CAP(out.s.line.w), MAT_CAP_SQUARE);
    ASSERT_EQ(mat__util_thick_edge(&s, &out, 20, 2), 0);
    EXPECT_EQ(MAT_W_GET_CAP(out.s.line.w), MAT_CAP_ROUND);

    shape rc;
    memset(&rc, 0, sizeof(rc));
    rc.type = MAT_SHAPE_RECT;
    rc.s.rect = {{100, 200}, 50, 60};
    // Growing by 10 in total moves each side out by 5: the lower-left corner goes from 100 to 95,
    // and the sides from 50 and 60 to 60 and 70.
    ASSERT_EQ(mat__util_thick_edge(&rc, &rc, 10, 0), 0);
    EXPECT_EQ(rc.s.rect.pll.x, 95);
    EXPECT_EQ(rc.s.rect.w, 60);
    EXPECT_EQ(rc.s.rect.h, 70);
    /* a shrink past nothing is refused and leaves the shape */
    EXPECT_EQ(mat__util_thick_edge(&rc, &rc, -100, 0), MAT_UTIL_ERR_ARG);
    // A shrink of 100 would make the 60-wide rectangle -40 wide. The call is made in place, so
    // this also shows that nothing is written before the refusal.
    EXPECT_EQ(rc.s.rect.w, 60);
    shape bad;
    memset(&bad, 0, sizeof(bad));
    bad.type = MAT_SHAPE_POLY;
    EXPECT_EQ(mat__util_thick_edge(&bad, &out, 10, 0), MAT_UTIL_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("edge->type & 0"), 1);
}

TEST_F(Util, ThickEdgeContour)
{
    shape c;
    memset(&c, 0, sizeof(c));
    c.type = MAT_SHAPE_CONT;
    c.s.cont = fx_rect(0, 0, 10000, 10000, true);
    shape out;
    memset(&out, 0, sizeof(out));
    out.type = MAT_SHAPE_CONT;
    out.s.cont = fx_rect(0, 0, 10, 10, true); /* freed when overwritten */
    // The change of -2000 is shared by two opposite sides, so each side moves in by 1000 and the
    // 10000 square becomes an 8000 square.
    ASSERT_EQ(mat__util_thick_edge(&c, &out, -2000, 0), 0);
    double a = 0;
    ASSERT_EQ(mat__cont_calc_area(out.s.cont, &a), 0);
    EXPECT_NEAR(fabs(a), 8000.0 * 8000.0, 1.0);
    /* a shrink that leaves nothing gives an empty contour, not the input */
    ASSERT_EQ(mat__util_thick_edge(&c, &c, -30000, 0), 0);
    int kind = 0;
    ASSERT_EQ(mat__cont_get_type(c.s.cont, &kind), 0);
    EXPECT_EQ(kind, MAT_CONT_KIND_EMPTY);
    // Even the empty result is an allocated contour that the test owns. The in-place call replaced
    // the handle in c, so this frees the new contour.
    mat__cont_free(c.s.cont);
    mat__cont_free(out.s.cont);
}

/* The widened area against the closed forms: round cap 2rL + pi r^2, square
 * cap (L + 2r) 2r, an arc the annular sector plus the two half-disc caps. */
TEST_F(Util, WideningAreasMatchClosedForms)
{
    // A fixed seed makes the draws repeat from run to run, so the case number in a failure message
    // finds the same shape again.
    std::mt19937 rng(62);
    std::uniform_int_distribution<int> coord(-2000000, 2000000), rad(200, 50000), len(1000, 800000);
    const int n = test_case_count(300, 60);
    for (int i = 0; i < n; i++) {
        const int r = rad(rng), w = 2 * r;
        const int kind = i % 5;
        const point p0 = {coord(rng), coord(rng)};
        shape in, out;
        double expect = 0;
        if (kind <= 1) {
            // Angles are drawn in tenths of a degree: 3600 steps of pi / 1800 make one full turn.
            const double ang = (rng() % 3600) * M_PI / 1800;
            const int l = len(rng);
            in = seg_shape(p0.x, p0.y, p0.x + (int)lround(l * cos(ang)), p0.y + (int)lround(l * sin(ang)));
            // The length is measured again from the rounded end points. Using the drawn l would
            // put the rounding error into the expected area, multiplied by the stroke's width.
            const double L = hypot((double)in.s.seg.pe.x - p0.x, (double)in.s.seg.pe.y - p0.y);
            expect = kind == 0 ? 2.0 * r * L + M_PI * r * r : (L + 2.0 * r) * 2.0 * r;
            ASSERT_EQ(mat__util_thick_edge(&in, &out, w, kind == 0 ? 0 : 1), 0);
        } else if (kind == 2) {
            // Adding r keeps the arc's radius above the half width. The inner edge then has a
            // positive radius, which the annular sector formula needs.
            const int R = r + len(rng);
            const double a0 = (rng() % 3600) * M_PI / 1800, a1 = a0 + (1 + rng() % 3000) * M_PI / 1800;
            in = curve_shape({p0.x + (int)lround(R * cos(a0)), p0.y + (int)lround(R * sin(a0))},
                             {p0.x + (int)lround(R * cos(a1)), p0.y + (int)lround(R * sin(a1))}, p0, false);
            const double sweep = fabs(sweep_of(in.s.curve));
            const double Rm = hypot((double)in.s.curve.ps.x - p0.x, (double)in.s.curve.ps.y - p0.y);
            // The band lies between radii Rm - r and Rm + r, so its area is ((Rm + r)^2 - (Rm -
            // r)^2) / 2 * sweep = 2 * Rm * r * sweep. The two half-disc ends add one full disc.
            expect = 2.0 * Rm * r * sweep + M_PI * r * r;
            ASSERT_EQ(mat__util_thick_edge(&in, &out, w, 0), 0);
        } else if (kind == 3) {
            memset(&in, 0, sizeof(in));
            in.type = MAT_SHAPE_CIRCLE;
            in.s.circle = {p0, rad(rng)};
            expect = M_PI * (double)(in.s.circle.r + r) * (in.s.circle.r + r);
            ASSERT_EQ(mat__util_thick_edge(&in, &out, w, 0), 0);
        } else {
            memset(&in, 0, sizeof(in));
            in.type = MAT_SHAPE_RECT;
            in.s.rect = {p0, len(rng), len(rng)};
            expect = ((double)in.s.rect.w + w) * ((double)in.s.rect.h + w);
            ASSERT_EQ(mat__util_thick_edge(&in, &out, w, 0), 0);
        }
        const double got = shape_area(out);
        // The allowance has a small relative part and a part that grows with outline length,
        // because rounding points to integers shifts the boundary by an amount that does not
        // depend on the area.
        EXPECT_NEAR(got, expect, 1e-6 * expect + 4.0 * (2.0 * M_PI * r + 4.0 * len.max())) << "case " << i << " kind "
                                                                                         << kind;
    }
}

/* ---- lengthening ---- */

TEST_F(Util, EnlargeEdge)
{
    shape s = seg_shape(0, 0, 1000, 0);
    // The second argument names the end: 1 moves the start and 2 moves the end. With 0 as the last
    // argument the amount is a length, and 1000 + 250.4 is stored as the integer 1250.
    ASSERT_EQ(mat__util_enlarge_edge(&s, 2, 250.4, 0), 0);
    EXPECT_EQ(s.s.seg.pe.x, 1250);
    ASSERT_EQ(mat__util_enlarge_edge(&s, 1, 100, 0), 0);
    EXPECT_EQ(s.s.seg.ps.x, -100);
    // A zero amount is accepted and leaves the start where the previous call put it.
    ASSERT_EQ(mat__util_enlarge_edge(&s, 1, 0, 0), 0);
    EXPECT_EQ(s.s.seg.ps.x, -100);

    /* a quarter arc lengthened at its start by a quarter turn (in radians) */
    shape q = curve_shape({100000, 0}, {0, 100000}, {0, 0}, false);
    ASSERT_EQ(mat__util_enlarge_edge(&q, 1, M_PI / 2, 1), 0);
    // The start moves backwards against the arc's sense, from 0 to -90 degrees, which is the point
    // (0, -100000). The sweep grows from a quarter to a half turn.
    EXPECT_NEAR(q.s.curve.ps.y, -100000, 1);
    EXPECT_NEAR(sweep_of(q.s.curve), M_PI, 1e-4);
    /* clockwise: the end moves on in the arc's own sense */
    shape cw = curve_shape({0, 100000}, {100000, 0}, {0, 0}, true);
    // Here the amount is a length along the arc: 100000 * pi / 2 at radius 100000 is a quarter
    // turn. The end therefore goes from 0 degrees clockwise to -90.
    ASSERT_EQ(mat__util_enlarge_edge(&cw, 2, 100000 * M_PI / 2, 0), 0);
    EXPECT_NEAR(cw.s.curve.pe.y, -100000, 1);
    /* a full circle never sweeps beyond one turn */
    shape full = curve_shape({100000, 0}, {100000, 0}, {0, 0}, false);
    ASSERT_EQ(mat__util_enlarge_edge(&full, 2, 50000, 0), 0);
    EXPECT_EQ(full.s.curve.pe.x, 100000);
    EXPECT_EQ(full.s.curve.pe.y, 0);
    EXPECT_LE(fabs(sweep_of(full.s.curve)), 2 * M_PI + 1e-9);
    shape half = curve_shape({100000, 0}, {-100000, 0}, {0, 0}, true);
    // The half circle has just pi radians left before it closes, so asking for 10 radians stops at
    // the full circle. Start and end then coincide, and the sweep is -2 pi because the arc runs
    // clockwise.
    ASSERT_EQ(mat__util_enlarge_edge(&half, 1, 10.0, 1), 0);
    EXPECT_EQ(half.s.curve.ps.x, half.s.curve.pe.x);
    EXPECT_EQ(half.s.curve.ps.y, half.s.curve.pe.y);
    EXPECT_NEAR(sweep_of(half.s.curve), -2 * M_PI, 1e-9);
    EXPECT_EQ(mat__util_enlarge_edge(&s, 3, 10, 0), MAT_UTIL_ERR_ARG);
}

/* ---- inclusion and comparison ---- */

/* Random pads and strokes against GEOS: `other` is covered by `shape`
 * buffered by tol/2; cases within 2 units of the boundary are skipped. */
TEST_F(Util, InclusionAgreesWithGeos)
{
    Geos g;
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> pos(-30000, 30000), size(2000, 40000);
    const int n = test_case_count(3000, 300);
    int decided = 0, inside = 0;
    // The generator is captured by reference, so each call draws new numbers. A captured copy
    // would hand out the same shapes again and again.
    auto make = [&](int kind) {
        shape s;
        memset(&s, 0, sizeof(s));
        const point p = {pos(rng), pos(rng)};
        if (kind == 0) {
            s.type = MAT_SHAPE_CIRCLE;
            s.s.circle = {p, size(rng)};
        } else if (kind == 1) {
            s.type = MAT_SHAPE_RECT;
            s.s.rect = {p, size(rng), size(rng)};
        } else if (kind == 2) {
            s = line_shape(p.x, p.y, p.x + pos(rng) / 2, p.y + pos(rng) / 2, size(rng) / 4, (int)(rng() % 2));
        } else {
            s.type = MAT_SHAPE_SQUARE;
            s.s.square = {p, size(rng)};
        }
        return s;
    };
    for (int i = 0; i < n; i++) {
        const shape a = make((int)(rng() % 4)), b = make((int)(rng() % 4));
        const int tol = (int)(rng() % 20000);
        GEOSGeometry *ga = g.shape_region(&a), *gb = g.shape_region(&b);
        /* boxes and square-capped strokes keep their corners when widened */
        const bool sharp = a.type == MAT_SHAPE_RECT || a.type == MAT_SHAPE_SQUARE ||
                           (a.type == MAT_SHAPE_LINE && MAT_W_GET_CAP(a.s.line.w) == MAT_CAP_SQUARE);
        // Widening with round joins would round off the corners that the library keeps, and a
        // shape reaching into such a corner would then be judged differently. The mitre join
        // leaves right angles whole.
        const int join = sharp ? GEOSBUF_JOIN_MITRE : GEOSBUF_JOIN_ROUND;
        GEOSGeometry *lo = GEOSBufferWithStyle_r(g.h, ga, tol / 2 - 2.0, 64, GEOSBUF_CAP_ROUND, join, 10.0);
        GEOSGeometry *hi = GEOSBufferWithStyle_r(g.h, ga, tol / 2 + 2.0, 64, GEOSBUF_CAP_ROUND, join, 10.0);
        const char in_lo = GEOSCovers_r(g.h, lo, gb), in_hi = GEOSCovers_r(g.h, hi, gb);
        // Whatever the smaller buffer covers is covered by the larger one too. If both give the
        // same answer, a shift of 2 units does not matter and the case can be judged; if they
        // differ, rounding could tip it either way.
        if (in_lo == in_hi) {
            int got = -1;
            // The first shape is the container and the second the one looked for inside it;
            // swapping them asks a different question.
            ASSERT_EQ(mat__util_check_inclusion(&a, &b, tol, &got), 0);
            EXPECT_EQ(got, in_lo) << "case " << i << " types " << a.type << " " << b.type << " tol " << tol;
            decided++;
            inside += got;
        }
        GEOSGeom_destroy_r(g.h, ga);
        GEOSGeom_destroy_r(g.h, gb);
        GEOSGeom_destroy_r(g.h, lo);
        GEOSGeom_destroy_r(g.h, hi);
    }
    // Guards the skipping rule: if it dropped most cases, the comparison would pass without
    // testing much. The next check makes sure that some of the answers were positive.
    EXPECT_GT(decided, n * 9 / 10);
    EXPECT_GT(inside, 0);
}

TEST_F(Util, InclusionOfContoursAndComparison)
{
    shape big, small;
    memset(&big, 0, sizeof(big));
    memset(&small, 0, sizeof(small));
    big.type = small.type = MAT_SHAPE_CONT;
    big.s.cont = fx_rect(0, 0, 10000, 10000, true);
    small.s.cont = fx_rect(300, 300, 9700, 9700, true);
    int r = -1;
    ASSERT_EQ(mat__util_check_inclusion(&big, &small, 0, &r), 0);
    EXPECT_EQ(r, 1);
    // Tolerance 200 widens the small square by 100 per side to 200..9800, which does not reach
    // 0..10000. Tolerance 800 widens it by 400 per side to -100..10100, which covers the big
    // square.
    ASSERT_EQ(mat__util_check_inclusion(&small, &big, 200, &r), 0);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(mat__util_check_inclusion(&small, &big, 800, &r), 0);
    EXPECT_EQ(r, 1);
    /* shrunk by 200 the big one lies inside the small one? no: 100 < 300 */
    ASSERT_EQ(mat__util_check_inclusion(&big, &small, -200, &r), 0);
    EXPECT_EQ(r, 0);
    // With a negative tolerance the first shape is shrunk and must then lie inside the second. At
    // -800 the big square becomes 400..9600, which fits into 300..9700.
    ASSERT_EQ(mat__util_check_inclusion(&big, &small, -800, &r), 0);
    EXPECT_EQ(r, 1);
    /* a shrink that leaves nothing answers 0 */
    ASSERT_EQ(mat__util_check_inclusion(&small, &big, -40000, &r), 0);
    EXPECT_EQ(r, 0);
    // The squares' sides are 300 apart and half the tolerance counts per side. A tolerance of 300
    // gives 150, too little; 700 gives 350, enough.
    ASSERT_EQ(mat__util_compare_tol(&big, &small, 300, &r), 0);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(mat__util_compare_tol(&big, &small, 700, &r), 0);
    EXPECT_EQ(r, 1);
    // A negative tolerance is no error here: the call succeeds but answers 0, even for a shape
    // compared with itself.
    ASSERT_EQ(mat__util_compare_tol(&big, &big, -1, &r), 0);
    EXPECT_EQ(r, 0);
    mat__cont_free(big.s.cont);
    mat__cont_free(small.s.cont);
}

/* ---- simplification ---- */

TEST_F(Util, SimplifyRectToSquare)
{
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_RECT;
    s.s.rect = {{0, 0}, 1000, 1004};
    // A plain copy is enough because a rectangle owns no memory. With a contour both shapes would
    // hold the same handle.
    shape keep = s;
    ASSERT_EQ(mat__util_simplify_shape(&keep, 3), 0);
    EXPECT_EQ(keep.type, MAT_SHAPE_RECT);
    // The sides differ by 4, so tolerance 3 keeps the rectangle and 4 just accepts the square.
    // Half the mean side is (1000 + 1004) / 4 = 501, and the centre stays at (500, 502).
    ASSERT_EQ(mat__util_simplify_shape(&s, 4), 0);
    ASSERT_EQ(s.type, MAT_SHAPE_SQUARE);
    EXPECT_EQ(s.s.square.r, 501);
    EXPECT_EQ(s.s.square.pc.x, 500);
    EXPECT_EQ(s.s.square.pc.y, 502);
}

TEST_F(Util, SimplifyRectangularContour)
{
    for (int tol : {0, 5}) {
        // The second box has a negative corner and odd sizes, 5001 by 3001, so a result passed
        // through a halved size or centre would show up as a rounding difference.
        for (const limits &b : {limits{0, 0, 5000, 3000}, limits{-7, 11, 4994, 3012}}) {
            shape s;
            memset(&s, 0, sizeof(s));
            s.type = MAT_SHAPE_CONT;
            s.s.cont = fx_rect(b.x_min, b.y_min, b.x_max, b.y_max, true);
            double dev;
            int avr;
            mat_rect expect;
            // The expected rectangle has to be read first: the simplification replaces the contour
            // in s, and the handle is gone afterwards.
            ASSERT_EQ(mat__cont_is_rect(s.s.cont, &dev, &avr, &expect), 0);
            ASSERT_EQ(mat__util_simplify_shape(&s, tol), 0);
            ASSERT_EQ(s.type, MAT_SHAPE_RECT);
            EXPECT_EQ(s.s.rect.pll.x, expect.pll.x);
            EXPECT_EQ(s.s.rect.w, expect.w);
            EXPECT_EQ(s.s.rect.h, expect.h);
        }
    }
}

TEST_F(Util, SimplifyNearCircleAndRoundedRect)
{
    std::vector<point> pts;
    const double R = 500000;
    // Points every half degree, clockwise because of the minus before the sine. The chords lie at
    // most R * (1 - cos(0.25 degrees)), about 4.8 units, inside the circle, which is within the
    // tolerance of 10 used below.
    for (int i = 0; i < 720; i++)
        pts.push_back({mat_round(123456 + R * cos(i * M_PI / 360)), mat_round(-98765 - R * sin(i * M_PI / 360))});
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_CONT;
    s.s.cont = fx_poly_pts(pts, true);
    ASSERT_EQ(mat__util_simplify_shape(&s, 10), 0);
    ASSERT_EQ(s.type, MAT_SHAPE_CIRCLE);
    EXPECT_NEAR(s.s.circle.pc.x, 123456, 1);
    EXPECT_NEAR(s.s.circle.pc.y, -98765, 1);
    EXPECT_NEAR(s.s.circle.r, R, 1);

    shape rr;
    memset(&rr, 0, sizeof(rr));
    // A round-capped stroke gives a long outline with half-circle ends, which is neither a circle
    // nor a rectangle. It must therefore stay a contour, and the test still has to free it.
    rr = line_shape(0, 0, 400000, 0, 100000, MAT_CAP_ROUND);
    ASSERT_EQ(mat__cont_shape2(&rr), 0);
    ASSERT_EQ(mat__util_simplify_shape(&rr, 10), 0);
    EXPECT_EQ(rr.type, MAT_SHAPE_CONT);
    mat__cont_free(rr.s.cont);
}

/* ---- simple polygon from a chain ---- */

TEST_F(Util, SimplePolygonFromChain)
{
    /* counter-clockwise square with one arc side: comes back clockwise */
    std::vector<shape> e = {seg_shape(0, 0, 10000, 0), line_shape(10000, 0, 10000, 10000, 50, 0),
                            curve_shape({10000, 10000}, {0, 10000}, {5000, 10000}, false),
                            seg_shape(0, 10000, 0, 0)};
    shape out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(mat__util_create_simple_polygon(e.data(), (int)e.size(), 10, &out), 0);
    ASSERT_EQ(out.type, MAT_SHAPE_CONT);
    // The island flag stands for the clockwise sense here, so the input chain has been turned
    // round.
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(&out.s.cont[0]));
    double a = 0;
    ASSERT_EQ(mat__poly_calc_area(out.s.cont, &a), 0);
    // The arc bulges outwards through (5000, 15000) and adds a half disc of radius 5000 to the
    // 10000 square. The width of 50 on the second edge adds nothing, as the centre lines alone
    // form the polygon.
    EXPECT_NEAR(fabs(a), 1e8 + M_PI * 5000.0 * 5000.0 / 2, 1e4);
    mat__cont_free(out.s.cont);

    /* a figure eight */
    std::vector<shape> eight = {seg_shape(0, 0, 10000, 10000), seg_shape(10000, 10000, 10000, 0),
                                seg_shape(10000, 0, 0, 10000), seg_shape(0, 10000, 0, 0)};
    memset(&out, 0, sizeof(out));
    // The refusal still delivers a contour in out, so the caller has to free it after this error
    // as after success.
    EXPECT_EQ(mat__util_create_simple_polygon(eight.data(), 4, 10, &out), MAT_UTIL_ERR_ARG);
    ASSERT_EQ(out.type, MAT_SHAPE_CONT);
    mat__cont_free(out.s.cont);
    /* too small an area */
    std::vector<shape> tiny = {seg_shape(0, 0, 10, 0), seg_shape(10, 0, 10, 10), seg_shape(10, 10, 0, 0)};
    memset(&out, 0, sizeof(out));
    // The triangle covers just 50 square units, too little for a limit of 1000. As with the figure
    // eight, a contour comes back with the error.
    EXPECT_EQ(mat__util_create_simple_polygon(tiny.data(), 3, 1000, &out), MAT_UTIL_ERR_ARG);
    mat__cont_free(out.s.cont);
    // An empty chain is reported with the memory error rather than the argument error.
    EXPECT_EQ(mat__util_create_simple_polygon(tiny.data(), 0, 10, &out), MAT_UTIL_ERR_MEM);
}

/* ---- arcs ---- */

TEST_F(Util, BreakArcSameForBothSenses)
{
    // Both shapes describe the same quarter circle, run through in opposite directions, so they
    // must break into the same number of pieces.
    const shape ccw = curve_shape({100000, 0}, {0, 100000}, {0, 0}, false);
    const shape cw = curve_shape({0, 100000}, {100000, 0}, {0, 0}, true);
    for (double step : {10.0, 10000.0, 3000.0}) {
        double *p;
        int n1 = 0, n2 = 0;
        ASSERT_EQ(mat__util_break_arc(&ccw.s.curve, step, &p, &n1), 0);
        // The list is flat, x and y in turn, and n1 counts doubles rather than points. The last
        // point is thus at n1 - 2 and n1 - 1; it is saved before the second call overwrites p.
        const double last_x = p[n1 - 2], last_y = p[n1 - 1];
        ASSERT_EQ(mat__util_break_arc(&cw.s.curve, step, &p, &n2), 0);
        EXPECT_EQ(n1, n2) << "step " << step;
        EXPECT_NEAR(last_x, 0, 1e-6);
        EXPECT_NEAR(last_y, 100000, 1e-6);
        EXPECT_NEAR(p[n2 - 2], 100000, 1e-6);
        if (step == 10.0) {
            EXPECT_EQ(n1, 2 * 10);
        }
    }
}

TEST_F(Util, AccurateArcCentre)
{
    int x = 0, y = 0;
    /* radii 10000 and 10004: kept */
    ASSERT_EQ(mat__util_find_accurate_arc_center(10000, 0, 0, 10004, 0, 0, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    /* radii 10000 and 10100: moved to a point equidistant from both ends */
    ASSERT_EQ(mat__util_find_accurate_arc_center(10000, 0, 0, 10100, 0, 0, &x, &y), 0);
    const double d1 = hypot(10000.0 - x, 0.0 - y), d2 = hypot(0.0 - x, 10100.0 - y);
    EXPECT_NEAR(d1, d2, 2.0);
    // Many points are equidistant from both ends, so equal radii alone would not be enough: the
    // new centre must also stay near the given one.
    EXPECT_LT(hypot(x, y), 200);
    /* a centre on the chord: the circles of the mean radius (half the
     * chord plus a half) meet just beside the chord's midpoint */
    ASSERT_EQ(mat__util_find_accurate_arc_center(0, 0, 100000, 0, 30, 0, &x, &y), 0);
    EXPECT_EQ(x, 50000);
    // Circles of radius 50000.5 about both ends cross at x = 50000 and y = +-sqrt(50000.5^2 -
    // 50000^2), about 224. Taking abs accepts either crossing.
    EXPECT_LE(abs(y), 400);
    EXPECT_EQ(mat__util_find_accurate_arc_center(0, 0, 1, 1, 0, 0, nullptr, &y), MAT_UTIL_ERR_ARG);
}

/* ---- swept area ---- */

double cont_area(const mat_cont_struc *c)
{
    // Keeps the sign, unlike shape_area, so a sweep result with the orientation of a hole would
    // fail the comparisons that use it directly.
    double a = 0;
    EXPECT_EQ(mat__cont_calc_area(c, &a), 0);
    return a;
}

/* The exact sweep: GEOS union of tool copies every 0.01 tool widths along
 * the trajectory (sampled in doubles). */
GEOSGeometry *exact_sweep(Geos &g, const mat_cont_struc *tool, const std::function<dpt(double)> &at, double len,
                          double tool_w)
{
    GEOSGeometry *t = g.region(tool);
    // The added 1 keeps n above zero even for a zero length, so the division by n below stays
    // defined. The loop runs to n inclusive and places a copy at both ends of the path.
    const int n = (int)ceil(len / (0.01 * tool_w)) + 1;
    std::vector<GEOSGeometry *> parts;
    for (int i = 0; i <= n; i++) {
        const dpt p = at((double)i / n);
        GEOSGeometry *c = GEOSGeom_clone_r(g.h, t);
        /* translate by p through the coordinate sequence */
        GEOSGeometry *moved = nullptr;
        {
            const GEOSGeometry *ring = GEOSGetExteriorRing_r(g.h, GEOSGetGeometryN_r(g.h, c, 0));
            // The sequence still belongs to the clone c, so c may be destroyed only after its
            // coordinates have been copied. The tool's outer ring is all that is moved, which
            // suits the hole-free rectangles used here.
            const GEOSCoordSequence *cs = GEOSGeom_getCoordSeq_r(g.h, ring);
            unsigned sz = 0;
            GEOSCoordSeq_getSize_r(g.h, cs, &sz);
            GEOSCoordSequence *ns = GEOSCoordSeq_create_r(g.h, sz, 2);
            for (unsigned k = 0; k < sz; k++) {
                double x, y;
                GEOSCoordSeq_getXY_r(g.h, cs, k, &x, &y);
                GEOSCoordSeq_setXY_r(g.h, ns, k, x + p.x, y + p.y);
            }
            // The new ring takes over the coordinate sequence and the polygon takes over the ring;
            // neither may be destroyed separately.
            moved = GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, ns), nullptr, 0);
        }
        GEOSGeom_destroy_r(g.h, c);
        parts.push_back(moved);
    }
    GEOSGeom_destroy_r(g.h, t);
    // The collection takes ownership of the copies in parts. Destroying it after the union
    // releases them, and the caller is left to destroy the union alone.
    GEOSGeometry *coll = GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, parts.data(), (unsigned)parts.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(g.h, coll);
    GEOSGeom_destroy_r(g.h, coll);
    return u;
}

TEST_F(Util, DriveAxisParallelSegment)
{
    mat_cont_struc *tool = fx_rect(-40000, -40000, 40000, 40000, true);
    shape tr = seg_shape(1000000, 500000, 3000000, 500000);
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__util_drive(tool, &tr, &res), 0);
    ASSERT_NE(res, nullptr);
    // The tool is 80000 wide and reaches 40000 past both ends of the path, so the swept box is
    // 2000000 + 80000 long and 80000 high.
    const double exact = 2080000.0 * 80000.0;
    EXPECT_NEAR(fabs(cont_area(res)), exact, exact * 0.001);
    limits b;
    ASSERT_EQ(mat__cont_get_cont_limits(res, &b), 0);
    EXPECT_NEAR(b.x_min, 960000, 2);
    EXPECT_NEAR(b.x_max, 3040000, 2);
    mat__cont_free(res);
    mat__cont_free(tool);
}

TEST_F(Util, DriveObliqueSegmentAndArcAgainstGeos)
{
    Geos g;
    mat_cont_struc *tool = fx_rect(-40000, -40000, 40000, 40000, true);
    // The path is held twice: as the shape given to the library and as a function from 0..1 to
    // exact points for the GEOS reference. Both must describe the same curve.
    struct Case {
        shape tr;
        std::function<dpt(double)> at;
        double len;
        double slack;
    };
    const shape seg = seg_shape(0, 0, 1500000, 900000);
    const double R = 1000000;
    const shape arc = curve_shape({(int)R, 0}, {0, (int)R}, {0, 0}, false);
    /* the arc is sampled every 10000 units: sagitta of such a chord */
    const double sag = R - sqrt(R * R - 5000.0 * 5000.0);
    std::vector<Case> cases = {
        {seg, [](double t) { return dpt{1500000 * t, 900000 * t}; }, hypot(1500000, 900000), 2.0},
        {arc, [R](double t) { return dpt{R * cos(t * M_PI / 2), R * sin(t * M_PI / 2)}; }, R * M_PI / 2, sag + 2.0},
    };
    for (const Case &c : cases) {
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__util_drive(tool, &c.tr, &res), 0);
        GEOSGeometry *ex = exact_sweep(g, tool, c.at, c.len, 80000);
        GEOSGeometry *got = g.region(res);
        const double ratio = g.area(got) / g.area(ex);
        // The result may lose up to a tenth of the exact sweep but may not exceed it.
        EXPECT_GE(ratio, 0.9) << c.tr.type;
        EXPECT_LE(ratio, 1.0) << c.tr.type;
        GEOSGeometry *grown = GEOSBuffer_r(g.h, ex, c.slack, 16);
        // The area ratio would accept a result of the right size in the wrong place. Whatever
        // sticks out of the sweep grown by the slack is measured here and must be practically
        // nothing.
        GEOSGeometry *out = GEOSDifference_r(g.h, got, grown);
        EXPECT_LT(g.area(out), 1.0) << c.tr.type;
        for (GEOSGeometry *x : {ex, got, grown, out})
            GEOSGeom_destroy_r(g.h, x);
        mat__cont_free(res);
    }
    mat__cont_free(tool);
}

/* An arc much longer than the tool: its chords are longer than the tool,
 * and the smoothing must not erase the sweep. */
TEST_F(Util, DriveLongArcWithSmallTool)
{
    mat_cont_struc *tool = fx_rect(-20000, -20000, 20000, 20000, true);
    const int R = 5000000;
    const shape arc = curve_shape({R, 0}, {0, R}, {0, 0}, false);
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__util_drive(tool, &arc, &res), 0);
    /* the union of tool copies every 0.01 tool widths (the tool does not
     * turn, so the band is wider where the arc runs diagonally) */
    Geos g;
    // Copies every 400 units along an arc of about 7.85 million units make nearly 20000 polygons
    // to unite, so this reference is costly.
    GEOSGeometry *ex = exact_sweep(
        g, tool, [&](double t) { return dpt{R * cos(t * M_PI / 2), R * sin(t * M_PI / 2)}; }, R * M_PI / 2, 40000);
    const double ratio = cont_area(res) / g.area(ex);
    EXPECT_GE(ratio, 0.9);
    EXPECT_LE(ratio, 1.0);
    GEOSGeom_destroy_r(g.h, ex);
    mat__cont_free(res);
    mat__cont_free(tool);
}

TEST_F(Util, DriveDegenerateAndRefused)
{
    mat_cont_struc *tool = fx_rect(-500, -300, 500, 300, true);
    mat_cont_struc *res = nullptr;
    /* zero-length: one copy at the point */
    shape pt = seg_shape(7000, 8000, 7000, 8000);
    // The tool's origin is placed on the point: 7000 - 500 = 6500 on the left and 8000 + 300 =
    // 8300 at the top.
    ASSERT_EQ(mat__util_drive(tool, &pt, &res), 0);
    EXPECT_NEAR(cont_area(res), 1000.0 * 600.0, 1);
    limits b;
    ASSERT_EQ(mat__cont_get_cont_limits(res, &b), 0);
    EXPECT_EQ(b.x_min, 6500);
    EXPECT_EQ(b.y_max, 8300);
    mat__cont_free(res);
    /* an empty contour comes back as an empty copy */
    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    shape tr = seg_shape(0, 0, 100000, 0);
    ASSERT_EQ(mat__util_drive(empty, &tr, &res), 0);
    int kind = 0;
    ASSERT_EQ(mat__cont_get_type(res, &kind), 0);
    EXPECT_EQ(kind, MAT_CONT_KIND_EMPTY);
    // The copy is a separate block, so both contours are freed below.
    EXPECT_NE(res, empty);
    mat__cont_free(res);
    mat__cont_free(empty);
    /* null inputs: no result, no failure */
    EXPECT_EQ(mat__util_drive(nullptr, &tr, &res), 0);
    // res still held the freed contour from above; the call has to overwrite it with null even
    // though it does no work.
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(mat__util_drive(tool, &tr, nullptr), MAT_UTIL_ERR_ARG);
    /* a hole (area <= 0) */
    mat_cont_struc *hole = fx_rect(-500, -300, 500, 300, false);
    // The last argument false gives the rectangle the opposite orientation, and with it an area
    // that is not positive.
    EXPECT_EQ(mat__util_drive(hole, &tr, &res), MAT_UTIL_ERR_ARG);
    EXPECT_EQ(res, nullptr);
    mat__cont_free(hole);
    /* too many copies */
    shape far = seg_shape(-2000000000, 0, 2000000000, 0);
    // The path is 4000000000 units long, more than a 32-bit int holds, and the tool is 1000 wide.
    // The request is refused with the memory error and leaves no partial result behind.
    EXPECT_EQ(mat__util_drive(tool, &far, &res), MAT_UTIL_ERR_MEM);
    EXPECT_EQ(res, nullptr);
    // The trajectory has to be a bare edge: a stroke with a width of its own is refused.
    shape bad = line_shape(0, 0, 10, 0, 5, 0);
    EXPECT_EQ(mat__util_drive(tool, &bad, &res), MAT_UTIL_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("trajectory->type & 0"), 1);
    mat__cont_free(tool);
}

/* ---- memory ---- */

TEST_F(Util, EveryScenarioReturnsItsBlocks)
{
    expect_no_leak("thick contour", [] {
        shape c;
        memset(&c, 0, sizeof(c));
        c.type = MAT_SHAPE_CONT;
        c.s.cont = fx_rect(0, 0, 10000, 10000, true);
        shape out = c;
        // The assignment above copied the handle as well. Without a contour of its own, out would
        // share the block of c, and it would be freed twice.
        out.s.cont = fx_rect(0, 0, 10, 10, true);
        EXPECT_EQ(mat__util_thick_edge(&c, &out, -2000, 0), 0);
        EXPECT_EQ(mat__util_thick_edge(&c, &c, -30000, 0), 0);
        mat__cont_free(c.s.cont);
        mat__cont_free(out.s.cont);
    });
    expect_no_leak("inclusion", [] {
        shape a, b;
        memset(&a, 0, sizeof(a));
        a.type = b.type = MAT_SHAPE_CONT;
        a.s.cont = fx_rect(0, 0, 10000, 10000, true);
        b.s.cont = fx_rect(300, 300, 9700, 9700, true);
        int r;
        EXPECT_EQ(mat__util_compare_tol(&a, &b, 700, &r), 0);
        // Shrinking by 20000 per side erases the contour, so this takes the early answer of 0 and
        // checks that its temporary contours are released too.
        EXPECT_EQ(mat__util_check_inclusion(&b, &a, -40000, &r), 0);
        shape c = line_shape(0, 0, 5000, 0, 300, 0);
        EXPECT_EQ(mat__util_check_inclusion(&a, &c, 100, &r), 0);
        mat__cont_free(a.s.cont);
        mat__cont_free(b.s.cont);
    });
    expect_no_leak("simplify", [] {
        std::vector<point> pts;
        for (int i = 0; i < 720; i++)
            pts.push_back({mat_round(500000 * cos(i * M_PI / 360)), mat_round(-500000 * sin(i * M_PI / 360))});
        shape s;
        memset(&s, 0, sizeof(s));
        s.type = MAT_SHAPE_CONT;
        s.s.cont = fx_poly_pts(pts, true);
        EXPECT_EQ(mat__util_simplify_shape(&s, 10), 0);
        // Once the shape has become a circle, the contour was already released by the
        // simplification and the union holds the circle's numbers, so reading a handle from it
        // would be wrong.
        if (s.type == MAT_SHAPE_CONT)
            mat__cont_free(s.s.cont);
        shape rr = line_shape(0, 0, 400000, 0, 100000, MAT_CAP_ROUND);
        EXPECT_EQ(mat__cont_shape2(&rr), 0);
        EXPECT_EQ(mat__util_simplify_shape(&rr, 10), 0);
        mat__cont_free(rr.s.cont);
        shape r2;
        memset(&r2, 0, sizeof(r2));
        r2.type = MAT_SHAPE_CONT;
        r2.s.cont = fx_rect(0, 0, 1000, 3000, true);
        EXPECT_EQ(mat__util_simplify_shape(&r2, 0), 0);
        // No free follows: turning into a rectangle releases the contour, and the block count
        // would show it if it did not.
        EXPECT_EQ(r2.type, MAT_SHAPE_RECT);
    });
    expect_no_leak("simple polygon", [] {
        std::vector<shape> e = {seg_shape(0, 0, 10000, 0), seg_shape(10000, 0, 10000, 10000),
                                seg_shape(10000, 10000, 0, 0)};
        shape out;
        memset(&out, 0, sizeof(out));
        EXPECT_EQ(mat__util_create_simple_polygon(e.data(), 3, 10, &out), 0);
        mat__cont_free(out.s.cont);
        // The triangle's 50 million square units are below the limit. The refused polygon is freed
        // as well, which covers the error path.
        EXPECT_EQ(mat__util_create_simple_polygon(e.data(), 3, 1000000000, &out), MAT_UTIL_ERR_ARG);
        mat__cont_free(out.s.cont);
    });
    expect_no_leak("drive", [] {
        mat_cont_struc *tool = fx_rect(-40000, -40000, 40000, 40000, true);
        const shape arc = curve_shape({300000, 0}, {0, 300000}, {0, 0}, false);
        mat_cont_struc *res = nullptr;
        EXPECT_EQ(mat__util_drive(tool, &arc, &res), 0);
        mat__cont_free(res);
        const shape far = seg_shape(-2000000000, 0, 2000000000, 0);
        // No result is delivered here, so the block count alone shows whether the refusal cleaned
        // up.
        EXPECT_EQ(mat__util_drive(tool, &far, &res), MAT_UTIL_ERR_MEM);
        mat__cont_free(tool);
    });
    expect_no_leak("arc centre", [] {
        int x, y;
        EXPECT_EQ(mat__util_find_accurate_arc_center(10000, 0, 0, 10100, 0, 0, &x, &y), 0);
    });
}

} // namespace

/* ---- cutter path to profile ---- */

namespace {

const int R_CUT = 40000; /* a 2 mm cutter */

// r is the half width and defaults to the cutter's radius. The round caps let neighbouring strokes
// overlap fully at a shared end point.
shape stroke(point a, point b, int r = R_CUT)
{
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_LINE;
    s.s.line.seg = {a, b};
    s.s.line.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
    return s;
}

// Takes start, end and centre, then the sense; the width is packed as in stroke.
shape arc_stroke(point a, point b, point c, bool cw, int r = R_CUT)
{
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_ARC;
    s.s.arc = {a, b, c, cw ? MAT_CURVE_CW_BIT : 0, MAT_W_MAKE(r, MAT_CAP_ROUND)};
    return s;
}

/* The centre line of a rounded rectangle [x0, x0 + w] x [y0, y0 + h] with
 * corner radius rc, clockwise, as 4 lines and 4 arcs. */
std::vector<shape> rounded_ring(int x0, int y0, int w, int h, int rc)
{
    const int x1 = x0 + w, y1 = y0 + h;
    return {stroke({x0, y0 + rc}, {x0, y1 - rc}),
            arc_stroke({x0, y1 - rc}, {x0 + rc, y1}, {x0 + rc, y1 - rc}, true),
            stroke({x0 + rc, y1}, {x1 - rc, y1}),
            arc_stroke({x1 - rc, y1}, {x1, y1 - rc}, {x1 - rc, y1 - rc}, true),
            stroke({x1, y1 - rc}, {x1, y0 + rc}),
            arc_stroke({x1, y0 + rc}, {x1 - rc, y0}, {x1 - rc, y0 + rc}, true),
            stroke({x1 - rc, y0}, {x0 + rc, y0}),
            arc_stroke({x0 + rc, y0}, {x0, y0 + rc}, {x0 + rc, y0 + rc}, true)};
}

// Rounding a corner with radius rc removes rc^2 - pi * rc^2 / 4, and the four corners together
// lose (4 - pi) * rc^2.
double region_area(double w, double h, double rc) { return w * h - (4.0 - M_PI) * rc * rc; }

class Rout : public ::testing::Test {
  protected:
    int base = 0;
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
    /* profile of the strokes: status, area and GEOS coverage by the exact
     * centre-line region grown by 2 units */
    int profile(const std::vector<shape> &s, int max_gap, double *area, mat_cont_struc **out = nullptr)
    {
        mat_cont_struc *prof = nullptr;
        const int st = mat__util_rout2prf(s.data(), (int)s.size(), max_gap, &prof);
        *area = 0;
        // A refused path yields no contour; the area then stays 0 and the status tells the caller
        // why.
        if (prof) {
            EXPECT_EQ(mat__cont_calc_area(prof, area), 0);
            *area = fabs(*area);
        }
        // With out given, ownership of the contour passes to the test; otherwise it is freed here.
        if (out)
            *out = prof;
        else
            mat__cont_free(prof);
        return st;
    }
};

TEST_F(Rout, ClosedRingGivesTheCentreLineRegion)
{
    const int W = 2000000, H = 1500000, RC = R_CUT + 10000;
    std::vector<shape> ring = rounded_ring(100000, 200000, W, H, RC);
    double a = 0;
    mat_cont_struc *prof = nullptr;
    ASSERT_EQ(profile(ring, 0, &a, &prof), 0);
    const double exact = region_area(W, H, RC);
    EXPECT_NEAR(a, exact, exact * 0.01);
    /* covered by the exact region within 2 units */
    Geos g;
    mat_cont_struc *exact_c = nullptr;
    shape rr;
    memset(&rr, 0, sizeof(rr));
    rr.type = MAT_SHAPE_RECT;
    rr.s.rect = {{100000, 200000}, W, H};
    ASSERT_EQ(mat__cont_shape(&rr, &exact_c), 0);
    GEOSGeometry *box = g.region(exact_c);
    // Shrinking the box by the corner radius and growing it again with round joins gives the
    // rounded rectangle. The extra 2 units are the margin, and the 1000 segments per quarter keep
    // the circle's own error small.
    GEOSGeometry *cut = GEOSBuffer_r(g.h, box, -RC, 1000);
    GEOSGeometry *ex = GEOSBuffer_r(g.h, cut, RC + 2.0, 1000);
    GEOSGeometry *got = g.region(prof);
    GEOSGeometry *out = GEOSDifference_r(g.h, got, ex);
    EXPECT_LT(g.area(out), 1.0);
    for (GEOSGeometry *x : {box, cut, ex, got, out})
        GEOSGeom_destroy_r(g.h, x);
    mat__cont_free(exact_c);
    mat__cont_free(prof);
}

TEST_F(Rout, GapBetweenCollinearEndsIsClosed)
{
    const int W = 2000000, H = 1500000, RC = R_CUT + 10000;
    std::vector<shape> ring = rounded_ring(0, 0, W, H, RC);
    /* the bottom line (index 6, from right to left) loses a bridge */
    const shape bottom = ring[6];
    // The strokes now end at x = 1200000 and 1000000. Their caps of 40000 still leave 120000
    // uncut, so the ring is truly open. The second half is appended at the end, so the strokes are
    // no longer in ring order.
    ring[6] = stroke(bottom.s.line.seg.ps, {1200000, 0});
    ring.push_back(stroke({1000000, 0}, bottom.s.line.seg.pe));
    double a = 0;
    ASSERT_EQ(profile(ring, 0, &a), 0);
    const double exact = region_area(W, H, RC);
    EXPECT_NEAR(a, exact, exact * 0.01);
}

TEST_F(Rout, GapAtACornerIsClosed)
{
    const int W = 2000000, H = 1500000;
    /* a square-cornered ring whose lower-left corner is left open */
    std::vector<shape> ring = {stroke({0, 300000}, {0, H}), stroke({0, H}, {W, H}), stroke({W, H}, {W, 0}),
                               stroke({W, 0}, {300000, 0})};
    for (int gap : {0, 1000000}) {
        double a = 0;
        ASSERT_EQ(profile(ring, gap, &a), 0) << gap;
        /* without a gap allowance the nearest-end connector cuts the corner
         * through the midpoint of the two ends; with it the ends are
         * extended to their crossing */
        const double exact = (double)W * H - (gap == 0 ? 300000.0 * 300000.0 / 2 : 0.0);
        // The allowance of 0.5 percent is about 1.5e10, while the cut corner is worth 4.5e10. The
        // check can therefore tell the two ways of closing the gap apart.
        EXPECT_NEAR(a, exact, exact * 0.005) << gap;
    }
}

TEST_F(Rout, Refusals)
{
    mat_cont_struc *prof = nullptr;
    const std::vector<shape> thin = {stroke({0, 0}, {1000000, 0}), stroke({1000000, 0}, {1000000, 50000}),
                                     stroke({1000000, 50000}, {0, 50000}), stroke({0, 50000}, {0, 0})};
    // The ring's long sides are 50000 apart but the cutter is 80000 wide, so no interior is left
    // between the strokes.
    EXPECT_EQ(mat__util_rout2prf(thin.data(), 4, 0, &prof), MAT_UTIL_ERR_NO_PROFILE);
    EXPECT_EQ(prof, nullptr);
    EXPECT_EQ(mat__util_rout2prf(thin.data(), 4, 0, nullptr), MAT_UTIL_ERR_ROUT_ARG);
    EXPECT_EQ(mat__util_rout2prf(thin.data(), 4, -1, &prof), MAT_UTIL_ERR_ROUT_ARG);
    EXPECT_EQ(mat__util_rout2prf(nullptr, 4, 0, &prof), MAT_UTIL_ERR_ROUT_ARG);
    EXPECT_EQ(mat__util_rout2prf(thin.data(), 0, 0, &prof), MAT_UTIL_ERR_ARG);
    std::vector<shape> two = rounded_ring(0, 0, 1000000, 1000000, R_CUT + 5000);
    std::vector<shape> other = rounded_ring(3000000, 0, 1000000, 1000000, R_CUT + 5000);
    two.insert(two.end(), other.begin(), other.end());
    // Two separate closed rings enclose two regions, and a single profile cannot hold both.
    EXPECT_EQ(mat__util_rout2prf(two.data(), (int)two.size(), 0, &prof), MAT_UTIL_ERR_NO_PROFILE);
    EXPECT_EQ(prof, nullptr);
}

TEST_F(Rout, NoBlockLeftBehind)
{
    /* corner arcs wide enough that the arc's free start is no neighbour's */
    std::vector<shape> ring = rounded_ring(0, 0, 1000000, 800000, R_CUT + 100000);
    ring[6] = stroke(ring[6].s.line.seg.ps, {600000, 0});
    mat_cont_struc *prof = nullptr;
    ASSERT_EQ(mat__util_rout2prf(ring.data(), (int)ring.size(), 0, &prof), 0);
    mat__cont_free(prof);
    // Taken after one complete call, so that work lists kept by the library are not counted as
    // leaks. The refused path of two rings is included before the final count.
    const int base_blocks = live_blocks();
    ASSERT_EQ(mat__util_rout2prf(ring.data(), (int)ring.size(), 0, &prof), 0);
    mat__cont_free(prof);
    std::vector<shape> two = rounded_ring(0, 0, 1000000, 1000000, R_CUT + 5000);
    std::vector<shape> other = rounded_ring(3000000, 0, 1000000, 1000000, R_CUT + 5000);
    two.insert(two.end(), other.begin(), other.end());
    EXPECT_EQ(mat__util_rout2prf(two.data(), (int)two.size(), 0, &prof), MAT_UTIL_ERR_NO_PROFILE);
    EXPECT_EQ(live_blocks(), base_blocks);
}

TEST_F(Rout, ZeroWidthStrokesCutOneMil)
{
    const int W = 1000000, H = 700000;
    std::vector<shape> ring(4);
    const point c[4] = {{0, 0}, {0, H}, {W, H}, {W, 0}};
    for (int i = 0; i < 4; i++) {
        memset(&ring[i], 0, sizeof(shape));
        ring[i].type = MAT_SHAPE_SEG;
        // The modulo joins the last corner to the first, which closes the ring.
        ring[i].s.seg = {c[i], c[(i + 1) % 4]};
    }
    double a = 0;
    ASSERT_EQ(profile(ring, 0, &a), 0);
    /* the corners come back rounded by the 5080 + 1000 opening */
    const double exact = (double)W * H - (4 - M_PI) * 6080.0 * 6080.0;
    EXPECT_NEAR(a, exact, exact * 1e-4);
}

/* Random rings with gaps, overshoots and doubled strokes: the box
 * prefilters change nothing. */
TEST_F(Rout, PrefiltersMatchTheLiteralScans)
{
    std::mt19937 rng(1221);
    const int n = test_case_count(1000, 60);
    int profiles = 0;
    for (int t = 0; t < n; t++) {
        const int k = 3 + (int)(rng() % 6);
        const int rr = 20000 + (int)(rng() % 30000);
        std::vector<point> pts;
        for (int i = 0; i < k; i++) {
            // The minus makes the vertices run clockwise. The random shift stays below half a step
            // between neighbours, so they keep their order round the centre.
            const double a = -2 * M_PI * (i + (rng() % 100) / 200.0) / k;
            const double rad = 600000 + (double)(rng() % 400000);
            pts.push_back({(int)lround(rad * cos(a)), (int)lround(rad * sin(a))});
        }
        std::vector<shape> path;
        for (int i = 0; i < k; i++) {
            point a = pts[(size_t)i], b = pts[(size_t)((i + 1) % k)];
            // Half of the draws, 3 to 5, leave the stroke as it is. A changed end affects this
            // stroke alone, since the next one starts from the original vertex.
            const int kind = (int)(rng() % 6);
            if (kind == 0) /* a gap */
                b = {a.x + (b.x - a.x) * 3 / 4, a.y + (b.y - a.y) * 3 / 4};
            else if (kind == 1) /* an overshoot */
                b = {b.x + (b.x - a.x) / 10, b.y + (b.y - a.y) / 10};
            path.push_back(stroke(a, b, rr));
            if (kind == 2) /* a doubled stroke */
                path.push_back(stroke(b, a, rr));
        }
        mat_cont_struc *p1 = nullptr, *p2 = nullptr;
        const int gap = (int)(rng() % 500000);
        const int s1 = mat__util_rout2prf(path.data(), (int)path.size(), gap, &p1);
        mat_util_rout_set_literal(1);
        const int s2 = mat__util_rout2prf(path.data(), (int)path.size(), gap, &p2);
        // The switch outlasts the call, so it is set back before the first ASSERT: a failing one
        // leaves the test at once, and later tests would run with the literal scans.
        mat_util_rout_set_literal(0);
        ASSERT_EQ(s1, s2) << "case " << t;
        ASSERT_EQ(p1 == nullptr, p2 == nullptr) << "case " << t;
        if (p1) {
            profiles++;
            int n1 = 0, n2 = 0;
            ASSERT_EQ(mat__cont_get_nrec(p1, &n1), 0);
            ASSERT_EQ(mat__cont_get_nrec(p2, &n2), 0);
            ASSERT_EQ(n1, n2) << "case " << t;
            // Compares the records byte for byte, so even a difference of one unit or in the order
            // of the records counts.
            EXPECT_EQ(memcmp(p1, p2, (size_t)n1 * sizeof(mat_cont_struc)), 0) << "case " << t;
        }
        mat__cont_free(p1);
        mat__cont_free(p2);
    }
    // Two refusals also count as equal, so a fair share of the paths must yield a real profile for
    // the comparison to mean anything.
    EXPECT_GT(profiles, n / 3);
}

TEST_F(Rout, ShapeArray)
{
    mat_util_sa sa;
    memset(&sa, 0, sizeof(sa));
    EXPECT_EQ(mat_util_sa_free(&sa), 0); /* an empty header */
    EXPECT_EQ(mat_util_sa_init(&sa, 0), MAT_UTIL_ERR_ARG);
    ASSERT_EQ(mat_util_sa_init(&sa, 2), 0);
    const shape s = stroke({1, 2}, {3, 4});
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(mat_util_sa_add(100, &sa, &s), 0);
    EXPECT_EQ(sa.num, 5);
    // The array starts with room for 2. The third add needs more and grows it by the step of 100,
    // to 102, which is then enough for all five.
    EXPECT_EQ(sa.n_alloc, 102);
    mat_util_sa copy;
    ASSERT_EQ(mat_util_sa_copy(&copy, &sa), 0);
    EXPECT_EQ(copy.n_alloc, 102);
    // The copy has its own block, so shrinking or freeing one array leaves the other's shapes
    // alone.
    EXPECT_NE(copy.s, sa.s);
    EXPECT_EQ(copy.s[4].s.line.seg.pe.y, 4);
    ASSERT_EQ(mat_util_sa_resize(&sa, 3), 0);
    EXPECT_EQ(sa.num, 3);
    EXPECT_EQ(mat_util_sa_free(&copy), 0);
    EXPECT_EQ(mat_util_sa_free(&sa), 0);
    EXPECT_EQ(sa.s, nullptr);
    // Spoils the header's mark; the add must then refuse the array instead of writing through it.
    sa.magic = 1;
    EXPECT_EQ(mat_util_sa_add(100, &sa, &s), MAT_UTIL_ERR_ARG);
}

/* Strokes shorter than the cutter's radius: each lies inside its
 * neighbour, but the pruning keeps the neighbours that cover it. */
TEST_F(Rout, RunOfShortStrokesKeepsItsCover)
{
    const int W = 2000000, H = 1500000, n_side = 80; /* strokes of 25000 < r */
    std::vector<shape> ring;
    const point c[4] = {{0, 0}, {0, H}, {W, H}, {W, 0}};
    for (int s = 0; s < 4; s++) {
        const point a = c[s], b = c[(s + 1) % 4];
        // The even sides are the vertical ones. They get 1500000 / 25000 = 60 strokes and the
        // horizontal ones 80, each stroke 25000 long and so shorter than the cutter's radius of
        // 40000.
        const int n = (s % 2 == 0 ? H : W) / 25000;
        for (int i = 0; i < n; i++)
            ring.push_back(stroke({a.x + (int)((long long)(b.x - a.x) * i / n), a.y + (int)((long long)(b.y - a.y) * i / n)},
                                  {a.x + (int)((long long)(b.x - a.x) * (i + 1) / n),
                                   a.y + (int)((long long)(b.y - a.y) * (i + 1) / n)}));
    }
    (void)n_side;
    double a = 0;
    ASSERT_EQ(profile(ring, 0, &a), 0);
    const double exact = (double)W * H;
    EXPECT_NEAR(a, exact, exact * 0.01);
}

} // namespace
