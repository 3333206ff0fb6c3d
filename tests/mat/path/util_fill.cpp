/* The concentric fill: stroke kinds per ring, ring spacing, strokes kept
 * inside the contour (GEOS round-cap buffers), narrow contours, refused
 * apertures and returned blocks. */
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <vector>

#include "mat/contour/cont_geos.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/fill/mat_fill.h"
#include "mat/path/mat_util.h"
#include "support/log_recorder.h"

namespace {

// Each test gets a freshly constructed stroke list. EveryCallReturnsItsBlocks destroys the list
// itself before TearDown does so once more, so destroying an already destroyed list has to give 0.
class UtilFill : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Cleared after installing, so that count_check sees just the records of the running test.
        log_recorder::install();
        log_recorder::clear();
        ASSERT_EQ(mat__fill_construct(&fl, 0), 0);
    }
    void TearDown() override { EXPECT_EQ(mat__fill_destruct(&fl), 0); }
    fill_lines fl;
};

fill_setup setup_of(int min_round, int max_round)
{
    fill_setup s;
    memset(&s, 0, sizeof(s));
    s.min_round = min_round;
    s.max_round = max_round;
    return s;
}

// The caller owns the contour. A failed conversion is recorded without ending the test, and the
// pointer stays null unless the call has set it.
mat_cont_struc *circle_cont(int x, int y, int r)
{
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle = {{x, y}, r};
    mat_cont_struc *c = nullptr;
    EXPECT_EQ(mat__cont_shape(&s, &c), 0);
    return c;
}

/* The centre line of an arc stroke, sampled every 1/512 turn or finer. */
std::vector<dpt> arc_points(const mat_arc &a)
{
    const double cx = a.pc.x, cy = a.pc.y;
    const double r = hypot(a.ps.x - cx, a.ps.y - cy);
    const double a0 = atan2(a.ps.y - cy, a.ps.x - cx), a1 = atan2(a.pe.y - cy, a.pe.x - cx);
    // atan2 gives angles from -pi to pi, so the raw difference may have the wrong sign for the
    // direction. A counter-clockwise arc from 170 to -170 degrees gives -340, which becomes 20;
    // clockwise it stays -340. Equal ends become a whole turn.
    double sweep = a1 - a0;
    const bool cw = MAT_CURVE_GET_CW(a.flags) != 0;
    if (cw) {
        while (sweep >= 0)
            sweep -= 2 * M_PI;
    } else {
        while (sweep <= 0)
            sweep += 2 * M_PI;
    }
    // At least 8 steps plus 512 per turn: a quarter arc gets 8 + 128 = 136 steps.
    const int n = 8 + (int)ceil(fabs(sweep) / (2 * M_PI) * 512);
    std::vector<dpt> pts;
    for (int i = 0; i <= n; i++) {
        const double t = a0 + sweep * i / n;
        pts.push_back({cx + r * cos(t), cy + r * sin(t)});
    }
    // The computed last point lies on the radius of the start point; integer ends may be a little
    // nearer or farther, so the true end replaces it.
    pts.back() = {(double)a.pe.x, (double)a.pe.y};
    return pts;
}

/* A round-capped buffer of a centre line in GEOS. */
GEOSGeometry *round_buffer(Geos &g, const std::vector<dpt> &pts, double r)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.h, (unsigned)pts.size(), 2);
    for (unsigned i = 0; i < pts.size(); i++)
        GEOSCoordSeq_setXY_r(g.h, s, i, pts[i].x, pts[i].y);
    // The line string takes over the coordinate sequence, so destroying the line below also
    // releases the sequence. The returned buffer belongs to the caller.
    GEOSGeometry *l = GEOSGeom_createLineString_r(g.h, s);
    GEOSGeometry *b = GEOSBufferWithStyle_r(g.h, l, r, 32, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5.0);
    GEOSGeom_destroy_r(g.h, l);
    return b;
}

/* Every stroke lies within the contour grown by 2 units. */
void expect_strokes_inside(const mat_cont_struc *cont, const fill_lines &fl)
{
    Geos g;
    GEOSGeometry *region = g.region(cont);
    // The margin absorbs the rounding of stroke ends to whole units and the straight pieces that
    // stand in for round outlines.
    GEOSGeometry *grown = GEOSBuffer_r(g.h, region, 2.0, 32);
    const GEOSPreparedGeometry *pg = GEOSPrepare_r(g.h, grown);
    int outside = 0;
    // Takes over the buffer b and destroys it on both outcomes, which lets the loops below pass
    // the result of round_buffer straight in.
    auto check = [&](GEOSGeometry *b, const char *kind, int i) {
        if (GEOSPreparedCovers_r(g.h, pg, b) != 1) {
            GEOSGeometry *d = GEOSDifference_r(g.h, b, grown);
            const double a = g.area(d);
            GEOSGeom_destroy_r(g.h, d);
            // The area is tested first, so slivers up to 1.0 are not counted. The counter still
            // rises after the fifth failure, but no further message is printed.
            if (a > 1.0 && outside++ < 5)
                ADD_FAILURE() << kind << " " << i << " leaves the contour by area " << a;
        }
        GEOSGeom_destroy_r(g.h, b);
    };
    for (int i = 0; i < fl.num; i++) {
        const mat_line &l = fl.lines[i];
        const std::vector<dpt> pts = {{(double)l.seg.ps.x, (double)l.seg.ps.y}, {(double)l.seg.pe.x, (double)l.seg.pe.y}};
        check(round_buffer(g, pts, MAT_W_GET_R(l.w)), "line", i);
    }
    for (int i = 0; i < fl.num_arcs; i++)
        check(round_buffer(g, arc_points(fl.arcs[i]), MAT_W_GET_R(fl.arcs[i].w)), "arc", i);
    EXPECT_EQ(outside, 0);
    // The prepared geometry refers to grown and has to go before it.
    GEOSPreparedGeom_destroy_r(g.h, pg);
    GEOSGeom_destroy_r(g.h, grown);
    GEOSGeom_destroy_r(g.h, region);
}

/* The box of lines [from, from + 4). */
limits ring_box(const fill_lines &fl, int from)
{
    // Starts inverted so that the first point sets all four sides. The caller has to make sure
    // that four lines exist from the given index on.
    limits b = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int i = from; i < from + 4; i++)
        for (const point &p : {fl.lines[i].seg.ps, fl.lines[i].seg.pe}) {
            b.x_min = std::min(b.x_min, p.x);
            b.y_min = std::min(b.y_min, p.y);
            b.x_max = std::max(b.x_max, p.x);
            b.y_max = std::max(b.y_max, p.y);
        }
    return b;
}

TEST_F(UtilFill, RectangleRingsAreFourLinesStepApart)
{
    const int W = 200000, H = 120000, b = 5000;
    mat_cont_struc *rect = fx_rect(0, 0, W, H, true);
    const fill_setup fs = setup_of(b, 80000);
    ASSERT_EQ(mat__util_fill(rect, &fl, &fs), 0);
    EXPECT_EQ(fl.num_arcs, 0);
    ASSERT_GE(fl.num, 16);
    EXPECT_EQ(fl.num % 4, 0);
    /* rings 1..3: inset k b, strokes 2b wide */
    for (int k = 1; k <= 3; k++) {
        const limits box = ring_box(fl, 4 * (k - 1));
        EXPECT_NEAR(box.x_min, k * b, 2) << k;
        EXPECT_NEAR(box.y_min, k * b, 2) << k;
        EXPECT_NEAR(box.x_max, W - k * b, 2) << k;
        EXPECT_NEAR(box.y_max, H - k * b, 2) << k;
        for (int i = 4 * (k - 1); i < 4 * k; i++)
            EXPECT_EQ(MAT_W_GET_R(fl.lines[i].w), b) << k;
    }
    /* ring 4: the step doubles to 2b, the strokes are 4 x 2b wide */
    const limits box4 = ring_box(fl, 12);
    // Ring 3 lies at 3b and the step is now 2b, hence 5b = 25000. A radius of 4b = 20000 then
    // covers insets from 5000 to 45000, which still stays inside the outline.
    EXPECT_NEAR(box4.x_min, 5 * b, 2);
    EXPECT_NEAR(box4.y_max, H - 5 * b, 2);
    for (int i = 12; i < 16; i++) {
        EXPECT_EQ(MAT_W_GET_R(fl.lines[i].w), 4 * b);
        EXPECT_EQ(MAT_W_GET_CAP(fl.lines[i].w), MAT_CAP_ROUND);
    }
    expect_strokes_inside(rect, fl);
    mat__cont_free(rect);
}

TEST_F(UtilFill, CircleGivesArcStrokes)
{
    mat_cont_struc *circ = circle_cont(50000, -30000, 100000);
    const fill_setup fs = setup_of(4000, 40000);
    ASSERT_EQ(mat__util_fill(circ, &fl, &fs), 0);
    EXPECT_EQ(fl.num, 0);
    EXPECT_GT(fl.num_arcs, 3);
    /* the first ring lies b inside the circle */
    const mat_arc &a = fl.arcs[0];
    // The centre is (50000, -30000), hence the plus sign in y; 100000 - 4000 = 96000.
    EXPECT_NEAR(hypot(a.ps.x - 50000.0, a.ps.y + 30000.0), 96000, 2);
    EXPECT_EQ(MAT_W_GET_R(a.w), 4000);
    expect_strokes_inside(circ, fl);
    mat__cont_free(circ);
}

TEST_F(UtilFill, NarrowContourGivesNoStroke)
{
    // The smallest stroke is 10000 wide and the strip is 9000, so nothing fits; that is a success
    // with an empty list and no error.
    mat_cont_struc *strip = fx_rect(0, 0, 9000, 300000, true);
    const fill_setup fs = setup_of(5000, 20000);
    EXPECT_EQ(mat__util_fill(strip, &fl, &fs), 0);
    EXPECT_EQ(fl.num + fl.num_arcs, 0);
    mat__cont_free(strip);
}

TEST_F(UtilFill, SmallApertureEndsWithEveryStrokeInside)
{
    /* steps below the offset engine's 100 units are raised to 100 */
    const fill_setup fs = setup_of(50, 300);
    mat_cont_struc *rect = fx_rect(-7000, 1000, 9000, 13000, true);
    ASSERT_EQ(mat__util_fill(rect, &fl, &fs), 0);
    EXPECT_GT(fl.num, 40);
    EXPECT_EQ(fl.num_arcs, 0);
    expect_strokes_inside(rect, fl);
    mat__cont_free(rect);
    mat_cont_struc *circ = circle_cont(0, 0, 6000);
    // The list still holds the lines of the rectangle; the fill empties it first, so the arcs
    // counted below belong to the circle.
    ASSERT_EQ(mat__util_fill(circ, &fl, &fs), 0);
    EXPECT_GT(fl.num_arcs, 40);
    expect_strokes_inside(circ, fl);
    mat__cont_free(circ);
}

TEST_F(UtilFill, HolesAndSeparateIslandsAreFilledToTheEnd)
{
    /* a square with a square hole, and a small pad beside it that the
     * offset engine stops shrinking at the step's radius */
    mat_cont_struc *board = fx_cont({fx_rect(0, 0, 40000, 40000, true), fx_rect(15000, 15000, 25000, 25000, false),
                                     circle_cont(-50000, 20000, 6000)});
    const fill_setup fs = setup_of(50, 300);
    ASSERT_EQ(mat__util_fill(board, &fl, &fs), 0);
    /* the frame 15000 wide between hole and outline: about 75 rings of
     * four lines on each of its two sides */
    EXPECT_GE(fl.num, 4 * 2 * 70);
    EXPECT_GT(fl.num_arcs, 40);
    expect_strokes_inside(board, fl);
    mat__cont_free(board);

    // A contour without polygons is accepted, and the strokes of the board must be gone from the
    // list afterwards.
    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    EXPECT_EQ(mat__util_fill(empty, &fl, &fs), 0);
    EXPECT_EQ(fl.num + fl.num_arcs, 0);
    mat__cont_free(empty);
}

TEST_F(UtilFill, RefusedArguments)
{
    mat_cont_struc *rect = fx_rect(0, 0, 100000, 100000, true);
    const struct {
        int min_round, max_round;
    } bad[] = {{0, 1000}, {-50, 1000}, {1000, 1000}, {1000, 999}, {INT_MIN, -1}};
    for (const auto &c : bad) {
        const fill_setup fs = setup_of(c.min_round, c.max_round);
        log_recorder::clear();
        EXPECT_EQ(mat__util_fill(rect, &fl, &fs), MAT_UTIL_ERR_ARG) << c.min_round << " " << c.max_round;
        // The text has to match the condition in the fill character by character, so rewording
        // that check means changing this line too.
        EXPECT_EQ(log_recorder::count_check("fill_setup->min_round > 0 && fill_setup->max_round > fill_setup->min_round"), 1) << c.min_round;
    }
    const fill_setup fs = setup_of(1000, 4000);
    EXPECT_EQ(mat__util_fill(nullptr, &fl, &fs), MAT_UTIL_ERR_ARG);
    EXPECT_EQ(mat__util_fill(rect, nullptr, &fs), MAT_UTIL_ERR_ARG);
    EXPECT_EQ(mat__util_fill(rect, &fl, nullptr), MAT_UTIL_ERR_ARG);
    // A list that was zeroed but not constructed is refused with the status of the fill module,
    // unlike the null arguments above.
    fill_lines damaged;
    memset(&damaged, 0, sizeof(damaged));
    EXPECT_EQ(mat__util_fill(rect, &damaged, &fs), MAT_FILL_ERR);
    mat__cont_free(rect);
}

TEST_F(UtilFill, EveryCallReturnsItsBlocks)
{
    mat_cont_struc *rect = fx_rect(0, 0, 300000, 200000, true);
    mat_cont_struc *circ = circle_cont(0, 0, 80000);
    const fill_setup fs = setup_of(2000, 30000);
    /* warm the per-thread lists of the services */
    ASSERT_EQ(mat__util_fill(rect, &fl, &fs), 0);
    ASSERT_EQ(mat__fill_destruct(&fl), 0);
    // The strokes have just been released but both contours are alive, so they belong to the base
    // and may be freed only after the final comparison.
    const int base = live_blocks();
    /* a list that already holds strokes is emptied first */
    ASSERT_EQ(mat__fill_construct(&fl, 7), 0);
    ASSERT_EQ(mat__util_fill(rect, &fl, &fs), 0);
    const int first = fl.num;
    ASSERT_EQ(mat__util_fill(circ, &fl, &fs), 0);
    EXPECT_EQ(fl.num, 0);
    ASSERT_EQ(mat__util_fill(rect, &fl, &fs), 0);
    // The same number as in the first run shows that nothing of the circle or of the earlier
    // rectangle stayed in the list.
    EXPECT_EQ(fl.num, first);
    const fill_setup bad = setup_of(10, 5);
    // The refusal comes while the list holds strokes; the destruct after it still has to give all
    // blocks back.
    EXPECT_EQ(mat__util_fill(rect, &fl, &bad), MAT_UTIL_ERR_ARG);
    ASSERT_EQ(mat__fill_destruct(&fl), 0);
    EXPECT_EQ(live_blocks(), base);
    mat__cont_free(rect);
    mat__cont_free(circ);
}

} // namespace
