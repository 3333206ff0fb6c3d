/* Clipping shapes against a region: the mode table, the statuses, the
 * per-kind cutting and the hatch cells. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "mat/contour/cont_geos.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_clip.h"
#include "mat/path/mat_clip_int.h"
#include "support/case_count.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

// The tests cut shapes and hatch cells against a region and compare the pieces with areas and
// coordinates worked out by hand, or with what GEOS gives for random input. Clipped and Partial
// each make one call in the constructor and release its results at the end of the scope, while
// contours a test makes itself must be freed by hand. Around each plain test the fixture compares
// the number of live blocks, so warm_up has to run before base is taken. ClipOracle drops that
// comparison, and its oracle tests run the same seeded cases twice and compare the block counts
// after each run.
class Clip : public ::testing::Test {
  protected:
    int base = 0;
    void SetUp() override
    {
        log_recorder::install();
        warm_up();
        log_recorder::clear();
        base = live_blocks();
    }
    /* The first calls build per-thread work records of the intersections,
     * the engine and the outlines that live for the thread. */
    static void warm_up();
    // This runs after the locals of the test body are gone, so whatever Clipped and Partial
    // release in their destructors is already off the count.
    void TearDown() override { EXPECT_EQ(live_blocks(), base); }
};

// The memset also clears the union bytes that a rectangle leaves unused, which matters where whole
// shapes are compared with memcmp. The last two arguments are extents, not a corner: (5000, 5000,
// 90000, 90000) ends at 95000.
shape rect_shape(int x, int y, int w, int h)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_RECT;
    s.s.rect = {{x, y}, w, h};
    return s;
}

shape seg_shape(int x1, int y1, int x2, int y2)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SEG;
    s.s.seg = {{x1, y1}, {x2, y2}};
    return s;
}

// The radius r is half the stroke's width: a round dot with r = 10000 covers a disc of area pi *
// 1e8.
shape line_shape(int x1, int y1, int x2, int y2, int r, int cap)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_LINE;
    s.s.line.seg = {{x1, y1}, {x2, y2}};
    s.s.line.w = MAT_W_MAKE(r, cap);
    return s;
}

shape circle_shape(int x, int y, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle = {{x, y}, r};
    return s;
}

/* Runs mat__clip and keeps its results until the end of the scope. */
struct Clipped {
    // The starting values differ from those of a successful call that keeps nothing, which leaves
    // res null but sets num and st to 0.
    clip_result *res = nullptr;
    int num = -1;
    int st = -1;
    Clipped(const std::vector<shape> &shapes, const shape &clipper, int mode, char area_clip = 0)
    {
        st = mat__clip(shapes.data(), (int)shapes.size(), &clipper, area_clip, mode, &res, &num);
    }
    ~Clipped()
    {
        // The contents go first, because mat__clip_free has to read the array, and the array
        // itself is a separate block that the host frees.
        if (res) {
            mat__clip_free(num, res);
            tov__mem_free(res, 1, __FILE__, __LINE__);
        }
    }
};

void Clip::warm_up()
{
    // The flag holds for the whole process while the work records belong to a thread. One pass is
    // enough because the tests of a process run one after another on the same thread.
    static bool done = false;
    if (done)
        return;
    done = true;
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    shape a;
    memset(&a, 0, sizeof a);
    a.type = MAT_SHAPE_ARC;
    a.s.arc = {{10000, 20000}, {10000, 80000}, {10000, 50000}, MAT_CURVE_CW_BIT, MAT_W_MAKE(2000, 0)};
    // Only the type changes: a curve reads the same leading members ps, pe, pc and flags through
    // the union, and the width behind them is not used.
    shape c = a;
    c.type = MAT_SHAPE_CURVE;
    const std::vector<shape> shapes = {seg_shape(-50000, 50000, 150000, 50000), a, c,
                                       line_shape(-5000, 500, 5000, 500, 1000, 0), circle_shape(0, 0, 1000)};
    mat_cont_struc *cont = fx_cont({fx_rect(-10000, 10000, 10000, 30000, true)});
    shape cs;
    cs.type = MAT_SHAPE_CONT;
    cs.s.cont = cont;
    std::vector<shape> all = shapes;
    all.push_back(cs);
    // Modes 1 and 2 without and with the 16 bit take different ways through the clipping, as does
    // area_clip, so the mixed list of strokes, circle and contour goes through six combinations.
    for (int mode : {1, 17, 18})
        for (char area_clip : {0, 1}) {
            Clipped r(all, clipper, mode, area_clip);
        }
    mat__cont_free(cont);
    // The rectangle lies half a pitch off the grid lines, so its edges run through cells and there
    // is a result to build. With its edges on the grid lines no cell would be cut.
    const shape band = rect_shape(5000, 5000, 90000, 90000);
    clip_result *res = nullptr;
    int num = 0;
    if (mat__clip_partial_hatch(0, 0, 10000, 10000, 0, 0, &band, &res, &num) == 0 && res) {
        mat__clip_free(num, res);
        tov__mem_free(res, 1, __FILE__, __LINE__);
    }
}

/* Signed sweep of an arc, negative clockwise; a full turn for equal ends. */
double arc_sweep_of(const mat_curve &c)
{
    // The casts come before the subtraction, so the differences are taken in double and cannot
    // overflow an int.
    const double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    const double a1 = atan2((double)c.pe.y - c.pc.y, (double)c.pe.x - c.pc.x);
    double s = a1 - a0;
    // atan2 differences lie between -2 pi and 2 pi, so the sign has to be forced to the direction
    // of travel. From the bottom (-pi/2) to the top (pi/2) clockwise the difference is pi, which
    // becomes -pi, the half turn through the left side. The comparisons include 0 so that equal
    // ends become a full turn and not an empty one.
    if (MAT_CURVE_GET_CW(c.flags)) {
        while (s >= 0)
            s -= 2 * M_PI;
    } else {
        while (s <= 0)
            s += 2 * M_PI;
    }
    return s;
}

double cont_area(const mat_cont_struc *c)
{
    double a = 0;
    mat__cont_calc_area(c, &a);
    return a;
}

/* ---- mode table and statuses ---- */

TEST_F(Clip, SegCrossingTwiceKeepsMiddleOrOuterPieces)
{
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    // The segment enters at x = 0 and leaves at x = 100000. Mode 1 gives the single piece 0 to
    // 100000, and mode 2 gives -50000 to 0 and 100000 to 150000, in the segment's own direction.
    // The relation of a piece is 1 inside and 2 outside.
    const std::vector<shape> shapes = {seg_shape(-50000, 50000, 150000, 50000)};
    {
        Clipped in(shapes, clipper, 1);
        ASSERT_EQ(in.st, 0);
        ASSERT_EQ(in.num, 1);
        EXPECT_EQ(in.res[0].relation, 1);
        EXPECT_EQ(in.res[0].shape.type, MAT_SHAPE_SEG);
        EXPECT_EQ(in.res[0].shape.s.seg.ps.x, 0);
        EXPECT_EQ(in.res[0].shape.s.seg.pe.x, 100000);
    }
    {
        Clipped out(shapes, clipper, 2);
        ASSERT_EQ(out.st, 0);
        ASSERT_EQ(out.num, 2);
        EXPECT_EQ(out.res[0].relation, 2);
        EXPECT_EQ(out.res[1].relation, 2);
        EXPECT_EQ(out.res[0].shape.s.seg.ps.x, -50000);
        EXPECT_EQ(out.res[0].shape.s.seg.pe.x, 0);
        EXPECT_EQ(out.res[1].shape.s.seg.ps.x, 100000);
        EXPECT_EQ(out.res[1].shape.s.seg.pe.x, 150000);
    }
    {
        Clipped none(shapes, clipper, 8); /* only relation-4 pieces stay */
        ASSERT_EQ(none.st, 0);
        EXPECT_EQ(none.num, 0);
        EXPECT_EQ(none.res, nullptr);
    }
}

TEST_F(Clip, StatusesOfBadArguments)
{
    const shape clipper = rect_shape(0, 0, 1000, 1000);
    const shape s = seg_shape(0, 0, 10, 10);
    // These are marker values that no call would produce. They are compared again after all the
    // refused calls, to show that a refusal leaves both outputs unwritten.
    clip_result *res = (clip_result *)1234567;
    int num = 77;
    // The sides 1 and 2 exclude each other, so 3 and 11 are refused, as is 16 without either of
    // them (24 is 16 + 8). The tests elsewhere use 1, 2, 8, 9, 17 and 18.
    for (int mode : {0, 3, 4, 11, 24, -1}) {
        log_recorder::clear();
        EXPECT_EQ(mat__clip(&s, 1, &clipper, 0, mode, &res, &num), MAT_CLIP_ERR_ARG) << mode;
        ASSERT_FALSE(log_recorder::records().empty());
        EXPECT_EQ(log_recorder::records().back().check, "mode != mode");
    }
    EXPECT_EQ(mat__clip(nullptr, 1, &clipper, 0, 1, &res, &num), MAT_CLIP_ERR_ARG);
    EXPECT_EQ(mat__clip(&s, -1, &clipper, 0, 1, &res, &num), MAT_CLIP_ERR_ARG);
    EXPECT_EQ(mat__clip(&s, 1, nullptr, 0, 1, &res, &num), MAT_CLIP_ERR_ARG);
    EXPECT_EQ(mat__clip(&s, 1, &clipper, 0, 1, nullptr, &num), MAT_CLIP_ERR_ARG);
    EXPECT_EQ(mat__clip(&s, 1, &clipper, 0, 1, &res, nullptr), MAT_CLIP_ERR_ARG);
    // A circle is a valid shape to be cut but not a region to cut against. It is refused with a
    // different status from the null pointers and bad modes above.
    const shape circle = circle_shape(0, 0, 100);
    EXPECT_EQ(mat__clip(&s, 1, &circle, 0, 1, &res, &num), MAT_CLIP_ERR_INT);
    EXPECT_EQ(res, (clip_result *)1234567);
    EXPECT_EQ(num, 77);

    // A null array is accepted only together with a count of 0. With a count of 2, or with a
    // negative count on a real array, the call is refused.
    EXPECT_EQ(mat__clip_free(0, nullptr), 0);
    EXPECT_EQ(mat__clip_free(2, nullptr), MAT_CLIP_ERR_INT);
    clip_result one;
    memset(&one, 0, sizeof one);
    EXPECT_EQ(mat__clip_free(-1, &one), MAT_CLIP_ERR_INT);

    // No shapes is a success, and unlike a refusal it does write the outputs: null and 0. It has
    // to stay behind the marker checks, which it would spoil.
    EXPECT_EQ(mat__clip(&s, 0, &clipper, 0, 1, &res, &num), 0);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(num, 0);
}

TEST_F(Clip, PointOnBoundaryIsInside)
{
    const shape clipper = rect_shape(0, 0, 1000, 1000);
    shape on, out;
    memset(&on, 0, sizeof on);
    on.type = MAT_SHAPE_POINT;
    on.s.point = {0, 500};
    out = on;
    out.s.point = {-1, 500};
    // The first point lies on the edge x = 0 and counts as inside. Points are classified and not
    // filtered: mode 2 asks for the outside, yet the inner point comes back too, with relation 1.
    // The ind of a result is the position of its source in the input list.
    Clipped c({on, out}, clipper, 2);
    ASSERT_EQ(c.st, 0);
    ASSERT_EQ(c.num, 2);
    EXPECT_EQ(c.res[0].relation, 1);
    EXPECT_EQ(c.res[1].relation, 2);
    EXPECT_EQ(c.res[1].ind, 1);
}

TEST_F(Clip, CircleInsideByMode)
{
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    const shape circle = circle_shape(50000, 50000, 10000);
    {
        // Without the 16 bit a circle is not cut, so it comes back byte for byte as it went in.
        Clipped c({circle}, clipper, 1);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.num, 1);
        EXPECT_EQ(c.res[0].relation, 1);
        EXPECT_EQ(memcmp(&c.res[0].shape, &circle, sizeof circle), 0);
    }
    {
        // The 16 bit asks for areas, so the circle becomes a contour. Its area is pi * 10000 *
        // 10000 = pi * 1e8, and the tolerance of one part in a thousand covers the difference
        // between the outline and the true circle.
        Clipped c({circle}, clipper, 17);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.num, 1);
        EXPECT_EQ(c.res[0].relation, 1);
        ASSERT_EQ(c.res[0].shape.type, MAT_SHAPE_CONT);
        EXPECT_NEAR(cont_area(c.res[0].shape.s.cont), M_PI * 1e8, 1e-3 * M_PI * 1e8);
    }
    {
        // Mode 18 wants the outer part of a circle that has none. The shape is still reported,
        // unchanged and with relation 1, so a caller must look at the relation and not only at the
        // count.
        Clipped c({circle}, clipper, 18);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.num, 1);
        EXPECT_EQ(c.res[0].relation, 1);
        EXPECT_EQ(memcmp(&c.res[0].shape, &circle, sizeof circle), 0);
    }
}

TEST_F(Clip, AreaClipTouchingFromOutsideStaysOutside)
{
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    // The circle reaches from x = -20000 to x = 0 and shares one point with the region but no
    // area. The area rule calls that outside, while a point on the edge counts as inside.
    const shape touching = circle_shape(-10000, 50000, 10000);
    Clipped c({touching}, clipper, 1, 1);
    ASSERT_EQ(c.st, 0);
    ASSERT_EQ(c.num, 1);
    EXPECT_EQ(c.res[0].relation, 2);
    EXPECT_EQ(memcmp(&c.res[0].shape, &touching, sizeof touching), 0);
}

TEST_F(Clip, ContInsideComesBackAsItsArea)
{
    mat_cont_struc *region = fx_cont({fx_rect(0, 0, 100000, 100000, true), fx_rect(40000, 40000, 60000, 60000, false)});
    shape clipper;
    clipper.type = MAT_SHAPE_CONT;
    clipper.s.cont = region;
    mat_cont_struc *inner = fx_cont({fx_rect(10000, 10000, 20000, 30000, true)});
    shape s;
    s.type = MAT_SHAPE_CONT;
    s.s.cont = inner;
    int nrec = region[0].e.hdr.nrec;
    // A contour is one run of nrec records, with the count in the head record. The byte copy lets
    // the end of the test show that clipping left the host's region as it was.
    std::vector<mat_cont_struc> before(region, region + nrec);
    {
        Clipped c({s}, clipper, 9);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.num, 1);
        EXPECT_EQ(c.res[0].relation, 1);
        ASSERT_EQ(c.res[0].shape.type, MAT_SHAPE_CONT);
        // The result must be a contour of its own: Clipped frees it at the end of the scope and
        // the test frees inner, so a shared pointer would be freed twice.
        EXPECT_NE(c.res[0].shape.s.cont, inner);
        EXPECT_NEAR(cont_area(c.res[0].shape.s.cont), 2e8, 1e5);
    }
    {
        /* Crossing the hole: the area outside it stays, the difference
         * gives the part in the hole. */
        mat_cont_struc *cross = fx_cont({fx_rect(30000, 45000, 70000, 55000, true)});
        // The bar is 40000 by 10000, an area of 4e8. The hole takes its middle, 20000 by 10000 or
        // 2e8, and leaves two ends of 10000 by 10000, also 2e8. As both areas are equal, the
        // relation tells the two results apart.
        shape x;
        x.type = MAT_SHAPE_CONT;
        x.s.cont = cross;
        Clipped in(std::vector<shape>{x}, clipper, 1);
        Clipped out(std::vector<shape>{x}, clipper, 2);
        ASSERT_EQ(in.st, 0);
        ASSERT_EQ(out.st, 0);
        // The two ends on either side of the hole do not touch, yet they come back as one result:
        // the islands of one shape share one contour.
        ASSERT_EQ(in.num, 1);
        ASSERT_EQ(out.num, 1);
        EXPECT_NEAR(cont_area(in.res[0].shape.s.cont), 2e8, 1e5);
        EXPECT_NEAR(cont_area(out.res[0].shape.s.cont), 2e8, 1e5);
        EXPECT_EQ(in.res[0].relation, 1);
        EXPECT_EQ(out.res[0].relation, 2);
        mat__cont_free(cross);
    }
    EXPECT_EQ(memcmp(before.data(), region, sizeof(mat_cont_struc) * nrec), 0);
    mat__cont_free(inner);
    mat__cont_free(region);
}

TEST_F(Clip, PolyShapeIsClassifiedAsAnArea)
{
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    // The rectangle spans x = -10000 to 10000, so half of it, 10000 by 10000 or 1e8, lies in the
    // region. The shape only points at this array, which must outlive the calls and is checked
    // afterwards for being unchanged.
    point pts[4] = {{-10000, 10000}, {-10000, 20000}, {10000, 20000}, {10000, 10000}};
    shape p;
    memset(&p, 0, sizeof p);
    p.type = MAT_SHAPE_POLY;
    p.s.poly = {pts, 4};
    for (char area_clip : {0, 1}) {
        // The result is the same with area_clip off, since a point list has an area of its own and
        // is not a stroke to be cut along a centre line.
        Clipped c({p}, clipper, 1, area_clip);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.num, 1);
        EXPECT_EQ(c.res[0].relation, 1);
        ASSERT_EQ(c.res[0].shape.type, MAT_SHAPE_CONT);
        EXPECT_NEAR(cont_area(c.res[0].shape.s.cont), 1e8, 2e5);
    }
    EXPECT_EQ(pts[0].x, -10000);
}

/* ---- strokes ---- */

TEST_F(Clip, SquareCappedPieceEndsHalfWidthBeforeTheCrossing)
{
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    // A square cap reaches half the width past the end of the centre line. The piece therefore
    // starts at 1000 and not at the crossing x = 0, so that its ink begins on the edge. The end at
    // 50000 is the stroke's own and is not moved. The outer piece ends at -1000 for the same
    // reason.
    Clipped c({line_shape(-50000, 50000, 50000, 50000, 1000, MAT_CAP_SQUARE)}, clipper, 1);
    ASSERT_EQ(c.st, 0);
    ASSERT_EQ(c.num, 1);
    ASSERT_EQ(c.res[0].shape.type, MAT_SHAPE_LINE);
    EXPECT_EQ(c.res[0].shape.s.line.seg.ps.x, 1000);
    EXPECT_EQ(c.res[0].shape.s.line.seg.pe.x, 50000);
    EXPECT_EQ(c.res[0].shape.s.line.w, MAT_W_MAKE(1000, 1));
    Clipped o({line_shape(-50000, 50000, 50000, 50000, 1000, MAT_CAP_SQUARE)}, clipper, 2);
    ASSERT_EQ(o.num, 1);
    EXPECT_EQ(o.res[0].shape.s.line.seg.ps.x, -50000);
    EXPECT_EQ(o.res[0].shape.s.line.seg.pe.x, -1000);
}

TEST_F(Clip, DotStraddlingTheBoundaryGivesThePartInside)
{
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    // Both ends of the stroke are the same point on the edge x = 0, so there is no centre line to
    // cut and the dot is treated as a disc. Half of its area of pi * 1e8 lies inside, which only a
    // contour can describe.
    Clipped c({line_shape(0, 50000, 0, 50000, 10000, MAT_CAP_ROUND)}, clipper, 1);
    ASSERT_EQ(c.st, 0);
    ASSERT_EQ(c.num, 1);
    EXPECT_EQ(c.res[0].relation, 1);
    ASSERT_EQ(c.res[0].shape.type, MAT_SHAPE_CONT);
    EXPECT_NEAR(cont_area(c.res[0].shape.s.cont), M_PI * 1e8 / 2, 1e-3 * M_PI * 1e8);
}

TEST_F(Clip, ArcStrokeKeepsItsWidthUpToTheCrossing)
{
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    shape a;
    memset(&a, 0, sizeof a);
    a.type = MAT_SHAPE_ARC;
    /* a half circle about (10000, 50000) from the bottom to the top through
     * x < 0 (cw): it leaves the clipper at x = 0 and comes back */
    a.s.arc = {{10000, 20000}, {10000, 80000}, {10000, 50000}, MAT_CURVE_CW_BIT, MAT_W_MAKE(2000, 0)};
    // The circle has radius 30000 and meets x = 0 at 50000 plus or minus 28284. One piece runs
    // from (10000, 20000) to about (0, 21716), the other from about (0, 78284) to (10000, 80000).
    // Each ends on the crossing itself, where the square-capped straight stroke stops short by
    // half its width.
    Clipped c({a}, clipper, 1);
    ASSERT_EQ(c.st, 0);
    ASSERT_EQ(c.num, 2);
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(c.res[i].shape.type, MAT_SHAPE_ARC);
        EXPECT_EQ(c.res[i].shape.s.arc.w, MAT_W_MAKE(2000, 0));
        EXPECT_EQ(c.res[i].shape.s.arc.pc.x, 10000);
    }
    EXPECT_EQ(c.res[0].shape.s.arc.ps.y, 20000);
    EXPECT_EQ(c.res[0].shape.s.arc.pe.x, 0);
    EXPECT_EQ(c.res[1].shape.s.arc.ps.x, 0);
    EXPECT_EQ(c.res[1].shape.s.arc.pe.y, 80000);
}

TEST_F(Clip, HalfCircleOutsideAClipperHoldingItsCentre)
{
    const shape clipper = rect_shape(-10000, -10000, 20000, 20000);
    shape c;
    memset(&c, 0, sizeof c);
    c.type = MAT_SHAPE_CURVE;
    // The curve stays 50000 from the origin while the farthest corner of the clipper is about
    // 14142 away, so no point of it is inside. The centre of the arc lies in the clipper and must
    // not decide the relation.
    c.s.curve = {{-50000, 0}, {50000, 0}, {0, 0}, MAT_CURVE_CW_BIT}; /* over the top */
    Clipped r({c}, clipper, 2);
    ASSERT_EQ(r.st, 0);
    ASSERT_EQ(r.num, 1);
    EXPECT_EQ(r.res[0].relation, 2);
}

TEST_F(Clip, ArcTangentThenCrossingGetsEachPieceRight)
{
    /* The circle of radius 100000 about the origin touches the top edge
     * y = 100000 from inside and crosses the bottom edge y = -50000. */
    mat_cont_struc *region = fx_cont({fx_rect(-200000, -50000, 200000, 100000, true)});
    shape clipper;
    clipper.type = MAT_SHAPE_CONT;
    clipper.s.cont = region;
    shape c;
    memset(&c, 0, sizeof c);
    c.type = MAT_SHAPE_CURVE;
    // The crossing with y = -50000 is at 210 degrees, where x = -86603. The arc is inside from 0
    // to 210 degrees and outside from there to its end at 260 degrees.
    c.s.curve = {{100000, 0}, {-17365, -98481}, {0, 0}, 0}; /* ccw, 0 to 260 degrees */
    {
        Clipped in({c}, clipper, 1);
        ASSERT_EQ(in.st, 0);
        // The touching point at the top may or may not split the inner arc, and both are accepted.
        // What counts is that every piece is inside, that the first starts at the arc's start and
        // that the last ends at the real crossing.
        ASSERT_GE(in.num, 1);
        for (int i = 0; i < in.num; i++)
            EXPECT_EQ(in.res[i].relation, 1);
        EXPECT_EQ(in.res[0].shape.s.curve.ps.x, 100000);
        EXPECT_NEAR(in.res[in.num - 1].shape.s.curve.pe.x, -86603, 3);
    }
    {
        Clipped out({c}, clipper, 2);
        ASSERT_EQ(out.st, 0);
        ASSERT_EQ(out.num, 1);
        // A start near -86603 shows that the outer piece begins at the crossing and not at the
        // touching point x = 0. The margin of 3 covers the rounding of crossings to whole units.
        EXPECT_NEAR(out.res[0].shape.s.curve.ps.x, -86603, 3);
        EXPECT_EQ(out.res[0].shape.s.curve.pe.x, -17365);
    }
    mat__cont_free(region);
}

/* ---- hatch cells ---- */

struct Hatch {
    // On the turned grid the sides of a cell run along the diagonals, with steps of half the
    // pitches: pitch_y / 2 up to the right and pitch_x / 2 up to the left. The line width enlarges
    // a cell on all sides.
    int pitch_x, pitch_y, line_width;
    char diagonal;
};

// The call turns the pad it is given into a contour that the caller then owns. The pad is passed
// by value here, so that the copy is converted and freed and the caller's shape stays as it was.
double around_pad_area(const Hatch &h, shape pad, int *st, int ox = 0, int oy = 0)
{
    // The limit runs from -1000000 to 1000000 both ways, far beyond the cells of these tests, so
    // it cuts nothing off.
    const shape limit = rect_shape(-1000000, -1000000, 2000000, 2000000);
    mat_cont_struc *res = nullptr;
    *st = mat__clip_around_pad(ox, oy, h.pitch_x, h.pitch_y, h.line_width, h.diagonal, &limit, &pad, &res);
    EXPECT_EQ(pad.type, MAT_SHAPE_CONT);
    double a = res ? cont_area(res) : 0.0;
    mat__cont_free(res);
    if (pad.type == MAT_SHAPE_CONT)
        mat__cont_free(pad.s.cont);
    return a;
}

TEST_F(Clip, PadInsideOneCellTakesThatCell)
{
    int st = -1;
    // The pad covers 4000 to 6000 and stays within the cell from 0 to 10000, whose area is 1e8.
    EXPECT_NEAR(around_pad_area({10000, 10000, 0, 0}, circle_shape(5000, 5000, 1000), &st), 1e8, 1e3);
    EXPECT_EQ(st, 0);
    /* odd width: half of it rounded toward zero */
    EXPECT_NEAR(around_pad_area({10000, 10000, 2001, 0}, circle_shape(5000, 5000, 1000), &st), 12000.0 * 12000.0,
                1e3);
    /* a pad touching a grid line does not take the cell beyond it */
    shape sq;
    memset(&sq, 0, sizeof sq);
    sq.type = MAT_SHAPE_SQUARE;
    // The square reaches from x = 4000 to x = 10000, exactly on the grid line. Taking the next
    // cell as well would double the area to 2e8.
    sq.s.square = {{7000, 5000}, 3000};
    EXPECT_NEAR(around_pad_area({10000, 10000, 0, 0}, sq, &st), 1e8, 1e3);
    /* turned grid: the diamond about the origin cell */
    EXPECT_NEAR(around_pad_area({20000, 20000, 0, 1}, circle_shape(0, 10000, 1000), &st), 2e8, 1e4);
    EXPECT_EQ(st, 0);
}

TEST_F(Clip, AroundPadCutToTheLimit)
{
    shape pad = circle_shape(5000, 5000, 1000);
    const shape limit = rect_shape(0, 0, 5000, 10000);
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__clip_around_pad(0, 0, 10000, 10000, 0, 0, &limit, &pad, &res), 0);
    ASSERT_NE(res, nullptr);
    // The pad takes the cell from 0 to 10000, and the limit ends at x = 5000, which leaves 5000 by
    // 10000.
    EXPECT_NEAR(cont_area(res), 5e7, 1e3);
    mat__cont_free(res);
    // After a successful call the pad is no longer a circle but a contour, and it belongs to the
    // caller just as the result does.
    mat__cont_free(pad.s.cont);
}

TEST_F(Clip, HostContoursStayAsTheyWere)
{
    /* a contour limit and contour shapes go to the engine as copies */
    mat_cont_struc *lim = fx_cont({fx_rect(0, 0, 5000, 10000, true)});
    const int nrec = lim[0].e.hdr.nrec;
    const std::vector<mat_cont_struc> before(lim, lim + nrec);
    shape limit;
    limit.type = MAT_SHAPE_CONT;
    limit.s.cont = lim;
    shape pad = circle_shape(5000, 5000, 1000);
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__clip_around_pad(0, 0, 10000, 10000, 0, 1, &limit, &pad, &res), 0);
    EXPECT_EQ(memcmp(before.data(), lim, sizeof(mat_cont_struc) * nrec), 0);
    mat__cont_free(res);
    mat__cont_free(pad.s.cont);

    // The rectangle lies across the edge x = 0 of the limit, so there is a part to keep inside as
    // well as outside and every mode below has real cutting to do.
    mat_cont_struc *cross = fx_cont({fx_rect(-3000, 2000, 3000, 4000, true)});
    const std::vector<mat_cont_struc> cross_before(cross, cross + cross[0].e.hdr.nrec);
    shape x;
    x.type = MAT_SHAPE_CONT;
    x.s.cont = cross;
    for (int mode : {1, 2, 17, 18}) {
        // The circle sits on the corner of the limit, so one call has a contour and a converted
        // circle to cut with the same region. Both host contours are compared after each mode,
        // which tells which mode changed one.
        Clipped c({x, circle_shape(0, 0, 2000)}, limit, mode, 1);
        ASSERT_EQ(c.st, 0);
        EXPECT_EQ(memcmp(before.data(), lim, sizeof(mat_cont_struc) * nrec), 0);
        EXPECT_EQ(memcmp(cross_before.data(), cross, sizeof(mat_cont_struc) * cross_before.size()), 0);
    }
    mat__cont_free(cross);
    mat__cont_free(lim);
}

TEST_F(Clip, HatchArgumentChecks)
{
    shape pad = circle_shape(5000, 5000, 1000);
    const shape limit = rect_shape(0, 0, 5000, 10000);
    mat_cont_struc *res = (mat_cont_struc *)4321;
    // The order is pitch_x, pitch_y, line_width, diagonal. In the reference grid of
    // enumerated_cells a test cell is pitch - 2 wide, or pitch / 2 - 1 on the turned grid. A pitch
    // of 2, or of 3 when turned, leaves a width of 0 there. Negative line widths are refused on
    // both grids.
    const Hatch bad[] = {{0, 10, 0, 0}, {10, 2, 0, 0}, {10, 10, -1, 0}, {3, 10, 0, 1}, {10, 3, 0, 1}, {10, 10, -2, 1}};
    for (const Hatch &h : bad) {
        EXPECT_EQ(mat__clip_around_pad(0, 0, h.pitch_x, h.pitch_y, h.line_width, h.diagonal, &limit, &pad, &res),
                  MAT_CLIP_ERR_ARG);
        clip_result *cr = (clip_result *)4321;
        int n = 5;
        EXPECT_EQ(mat__clip_partial_hatch(0, 0, h.pitch_x, h.pitch_y, h.line_width, h.diagonal, &limit, &cr, &n),
                  MAT_CLIP_ERR_ARG);
        EXPECT_EQ(n, 5);
    }
    EXPECT_EQ(mat__clip_around_pad(0, 0, 10, 10, 0, 0, nullptr, &pad, &res), MAT_CLIP_ERR_ARG);
    EXPECT_EQ(mat__clip_around_pad(0, 0, 10, 10, 0, 0, &limit, nullptr, &res), MAT_CLIP_ERR_ARG);
    EXPECT_EQ(mat__clip_around_pad(0, 0, 10, 10, 0, 0, &limit, &pad, nullptr), MAT_CLIP_ERR_ARG);
    EXPECT_EQ(res, (mat_cont_struc *)4321);
    // The pad is still a circle, so the arguments are checked before it is converted. A caller has
    // nothing to free after a refusal.
    EXPECT_EQ(pad.type, MAT_SHAPE_CIRCLE);
}

struct Partial {
    clip_result *res = nullptr;
    int num = -1, st = -1;
    // The arguments are complete when the constructor returns, and st must be read before res is
    // trusted: on a refusal res and num keep their starting values.
    Partial(const Hatch &h, const shape &s, int ox = 0, int oy = 0)
    {
        st = mat__clip_partial_hatch(ox, oy, h.pitch_x, h.pitch_y, h.line_width, h.diagonal, &s, &res, &num);
    }
    ~Partial()
    {
        if (res) {
            mat__clip_free(num, res);
            tov__mem_free(res, 1, __FILE__, __LINE__);
        }
    }
};

TEST_F(Clip, PartialHatchOfASmallShapeIsTheShape)
{
    for (char diagonal : {0, 1}) {
        // The shape covers 2000 to 5000 by 3000 to 6000. On the straight grid that is within the
        // cell from 0 to 20000. The turned cell with its bottom at (0, 0) is only 3000 wide to
        // either side at y = 3000, so the origin moves to x = 5000, where one cell holds the whole
        // shape. Cutting the cell back to the shape then gives 3000 by 3000, or 9e6.
        Partial p({20000, 20000, 0, diagonal}, rect_shape(2000, 3000, 3000, 3000), diagonal ? 5000 : 0, 0);
        ASSERT_EQ(p.st, 0);
        ASSERT_EQ(p.num, 1);
        EXPECT_EQ(p.res[0].ind, 0);
        EXPECT_EQ(p.res[0].relation, 1);
        ASSERT_EQ(p.res[0].shape.type, MAT_SHAPE_CONT);
        EXPECT_NEAR(cont_area(p.res[0].shape.s.cont), 9e6, 1e3);
    }
}

TEST_F(Clip, PartialHatchKeepsTheBandAlongTheBoundary)
{
    /* 10 x 10 cells of 10000 over 0..100000; the shape 5000..95000 cuts
     * the outer ring of 36 cells, cut back to the shape. */
    Partial p({10000, 10000, 0, 0}, rect_shape(5000, 5000, 90000, 90000));
    ASSERT_EQ(p.st, 0);
    ASSERT_EQ(p.num, 1);
    EXPECT_EQ(p.res[0].relation, 1);
    // The 64 inner cells lie wholly within the shape and are left out. What remains is the shape
    // less the square from 10000 to 90000: 8.1e9 - 6.4e9 = 1.7e9.
    EXPECT_NEAR(cont_area(p.res[0].shape.s.cont), 90000.0 * 90000.0 - 80000.0 * 80000.0, 1e5);
    /* a shape on the grid lines cuts no cell */
    Partial none({10000, 10000, 0, 0}, rect_shape(0, 0, 100000, 100000));
    ASSERT_EQ(none.st, 0);
    EXPECT_EQ(none.num, 0);
    EXPECT_EQ(none.res, nullptr);
}

/* ---- oracle: random shapes against random regions with holes (GEOS) ---- */

struct Oracle {
    // All the geometries below are made in this context. The destructor body calls drop before any
    // member is destroyed, so the handle is still valid when they are released.
    Geos g;
    std::mt19937 rng;
    mat_cont_struc *cont = nullptr;
    GEOSGeometry *region = nullptr, *boundary = nullptr;

    // A fixed seed gives the same regions and shapes in each run, on which the comparison of two
    // runs' block counts depends.
    explicit Oracle(unsigned seed) : rng(seed) {}
    ~Oracle() { drop(); }
    void drop()
    {
        if (region)
            GEOSGeom_destroy_r(g.h, region);
        if (boundary)
            GEOSGeom_destroy_r(g.h, boundary);
        mat__cont_free(cont);
        // Clearing the pointers lets new_clipper and the destructor both call drop without
        // releasing anything twice.
        region = boundary = nullptr;
        cont = nullptr;
    }
    int uni(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    double unid(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

    /* A star-shaped island about (500000, 500000) with up to three
     * rectangular holes near its middle. */
    void new_clipper()
    {
        drop();
        const int n = uni(8, 18);
        std::vector<point> pts;
        for (int k = 0; k < n; k++) {
            // The angle falls from point to point, so the outline runs clockwise, and it goes
            // round the centre exactly once. Whatever radii are drawn, it cannot cross itself.
            const double a = -2 * M_PI * k / n;
            const double r = unid(300000, 450000);
            pts.push_back({(int)lround(500000 + r * cos(a)), (int)lround(500000 + r * sin(a))});
        }
        std::vector<mat_cont_struc *> polys = {fx_poly_pts(pts, true)};
        const int holes = uni(0, 3);
        for (int i = 0; i < holes; i++) {
            // The holes start 110000 apart and are at most 80000 wide, so they keep at least 30000
            // between them. Their corners lie less than 200000 from the centre, while the outline
            // of even 8 points stays more than 277000 away, so each hole is well inside the
            // island.
            const int x = 350000 + i * 110000, y = uni(380000, 520000);
            polys.push_back(fx_rect(x, y, x + uni(20000, 80000), y + uni(20000, 80000), false));
        }
        cont = fx_cont(polys);
        region = g.region(cont);
        boundary = GEOSBoundary_r(g.h, region);
    }

    GEOSGeometry *line(const std::vector<dpt> &pts)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.h, (unsigned)pts.size(), 2);
        for (unsigned i = 0; i < pts.size(); i++)
            GEOSCoordSeq_setXY_r(g.h, s, i, pts[i].x, pts[i].y);
        return GEOSGeom_createLineString_r(g.h, s);
    }
    GEOSGeometry *pt(point p) { return GEOSGeom_createPointFromXY_r(g.h, p.x, p.y); }
    double dist_to_boundary(const GEOSGeometry *x)
    {
        double d = 0;
        GEOSDistance_r(g.h, x, boundary, &d);
        return d;
    }
    /* Ends at least 20 from the boundary, crossings single points at
     * least 20 apart. */
    bool clean_crossings(const GEOSGeometry *l, point a, point b)
    {
        for (point p : {a, b}) {
            GEOSGeometry *q = pt(p);
            const double d = dist_to_boundary(q);
            GEOSGeom_destroy_r(g.h, q);
            if (d < 20)
                return false;
        }
        // Crossings are taken with the outline and the holes alike, since boundary holds all rings
        // of the region.
        GEOSGeometry *x = GEOSIntersection_r(g.h, l, boundary);
        bool ok = x != nullptr;
        std::vector<dpt> cross;
        for (int i = 0; ok && i < GEOSGetNumGeometries_r(g.h, x); i++) {
            const GEOSGeometry *e = GEOSGetGeometryN_r(g.h, x, i);
            // A part that is not a point means that the stroke runs along an edge, where inside
            // and outside are not defined well enough to compare. The part belongs to x and is
            // released with it.
            if (GEOSGeomTypeId_r(g.h, e) != GEOS_POINT) {
                ok = false;
                break;
            }
            double px, py;
            GEOSGeomGetX_r(g.h, e, &px);
            GEOSGeomGetY_r(g.h, e, &py);
            for (const dpt &c : cross)
                if (hypot(c.x - px, c.y - py) < 20)
                    ok = false;
            // The crossing is added after the comparison, so each one is measured against those
            // before it and every pair is looked at once.
            cross.push_back({px, py});
        }
        if (x)
            GEOSGeom_destroy_r(g.h, x);
        return ok;
    }
    double kept_length(const GEOSGeometry *l, int mode)
    {
        // Bit 1 of the mode stands for the inside. Without it the part outside the region is
        // measured.
        GEOSGeometry *k = (mode & 1) ? GEOSIntersection_r(g.h, l, region) : GEOSDifference_r(g.h, l, region);
        const double len = g.length(k);
        GEOSGeom_destroy_r(g.h, k);
        return len;
    }
};

std::vector<dpt> arc_points(const mat_curve &c)
{
    const double r = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
    const double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    const double s = arc_sweep_of(c);
    // A chord of this angle leaves the circle by at most 0.1 units. For r = 100000 the step is
    // about 0.002828, so a half turn is drawn with 1111 chords.
    const double step = 2.0 * acos(1.0 - 0.1 / r);
    const int n = std::max(1, (int)ceil(fabs(s) / step));
    std::vector<dpt> out;
    for (int k = 0; k < n; k++)
        out.push_back({c.pc.x + r * cos(a0 + s * k / n), c.pc.y + r * sin(a0 + s * k / n)});
    // The last point is the arc's integer end and not a computed one, so that the polyline ends
    // exactly at the point clean_crossings measures.
    out.push_back({(double)c.pe.x, (double)c.pe.y});
    return out;
}

/* Length of a piece; an arc piece on the radius of its source arc (its
 * ends are rounded crossing points). */
double piece_length(const shape &s, const shape &src)
{
    if (s.type == MAT_SHAPE_SEG)
        return hypot((double)s.s.seg.pe.x - s.s.seg.ps.x, (double)s.s.seg.pe.y - s.s.seg.ps.y);
    // Only segments and curves may come here. The radius is taken from the source and only the
    // angle from the piece, so that rounded piece ends change the length a little and the radius
    // not at all.
    const mat_curve &c = src.s.curve;
    return hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y) * fabs(arc_sweep_of(s.s.curve));
}

mat_curve random_arc(Oracle &o)
{
    mat_curve c;
    c.pc = {o.uni(100000, 900000), o.uni(100000, 900000)};
    // The sweep stays between 0.3 and 5.5 radians, so the arc is never closed and its ends never
    // meet.
    const double r = o.unid(50000, 400000), a = o.unid(0, 2 * M_PI), sw = o.unid(0.3, 5.5);
    c.flags = o.uni(0, 1) ? MAT_CURVE_CW_BIT : 0;
    double b = c.flags ? a - sw : a + sw;
    c.ps = {(int)lround(c.pc.x + r * cos(a)), (int)lround(c.pc.y + r * sin(a))};
    // The radius is measured again from the rounded start point, because that is the radius the
    // integer arc really has.
    const double rs = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
    /* an end on the same circle within 0.05 units, so that the circle of
     * the integer arc is the one GEOS is given */
    for (int t = 0; t < 2000; t++) {
        c.pe = {(int)lround(c.pc.x + rs * cos(b)), (int)lround(c.pc.y + rs * sin(b))};
        if (fabs(hypot((double)c.pe.x - c.pc.x, (double)c.pe.y - c.pc.y) - rs) < 0.05)
            break;
        // This moves the end by one unit along the circle, up to 2000 units in all. The shortest
        // arc is about 0.3 * 50000 = 15000 long, so a clockwise arc cannot shrink past its start,
        // and the longest gains about 0.04 radians and does not close.
        b += 1.0 / rs;
    }
    return c;
}

/* The oracle runs grow per-thread work lists of the intersections and the
 * engine to the sizes their cases need: a second identical run must leave
 * the live blocks where the first left them. */
class ClipOracle : public Clip {
  protected:
    void TearDown() override {}
};

// The function returns void because the ASSERT macros need that. A failed one leaves this function
// only, and the calling test goes on.
void stroke_oracle()
{
    Oracle o(64);
    const int clippers = test_case_count(40, 6), per = 100;
    int checked = 0;
    for (int k = 0; k < clippers; k++) {
        o.new_clipper();
        shape clipper;
        clipper.type = MAT_SHAPE_CONT;
        clipper.s.cont = o.cont;
        for (int i = 0; i < per; i++) {
            shape s;
            memset(&s, 0, sizeof s);
            GEOSGeometry *l = nullptr;
            point a, b;
            // Even cases are segments and odd ones arcs. Both keep their ends in a and b and get a
            // GEOS line to measure against.
            if (i % 2 == 0) {
                a = {o.uni(0, 1000000), o.uni(0, 1000000)};
                b = {o.uni(0, 1000000), o.uni(0, 1000000)};
                s = seg_shape(a.x, a.y, b.x, b.y);
                l = o.line({{(double)a.x, (double)a.y}, {(double)b.x, (double)b.y}});
            } else {
                s.type = MAT_SHAPE_CURVE;
                s.s.curve = random_arc(o);
                a = s.s.curve.ps;
                b = s.s.curve.pe;
                l = o.line(arc_points(s.s.curve));
            }
            if (o.clean_crossings(l, a, b)) {
                for (int mode : {1, 2}) {
                    Clipped c({s}, clipper, mode);
                    ASSERT_EQ(c.st, 0);
                    /* the walk over every edge gives the same pieces */
                    mat_clip_use_edge_index = 0;
                    Clipped walked({s}, clipper, mode);
                    // The switch is global, so it goes back before the next assertion can return
                    // early. Otherwise all later calls would walk the edges too and the indexed
                    // way would no longer be tested.
                    mat_clip_use_edge_index = 1;
                    ASSERT_EQ(walked.num, c.num);
                    // With no pieces both arrays are null and must not go to memcmp. Comparing
                    // bytes is enough here because segments and curves hold no pointers.
                    if (c.num > 0) {
                        EXPECT_EQ(memcmp(walked.res, c.res, sizeof(clip_result) * c.num), 0);
                    }
                    double len = 0;
                    for (int j = 0; j < c.num; j++) {
                        EXPECT_EQ(c.res[j].relation, mode);
                        EXPECT_EQ(c.res[j].ind, 0);
                        EXPECT_EQ(c.res[j].shape.type, s.type);
                        len += piece_length(c.res[j].shape, s);
                    }
                    /* An arc crossing an edge at a grazing angle moves its
                     * crossing along by a few units when its circle is
                     * made exact through its integer ends. */
                    const double per_piece = s.type == MAT_SHAPE_SEG ? 2.0 : 8.0;
                    // Each piece ends at rounded points, so the allowance grows with the number of
                    // pieces. The extra one keeps it above 0 when nothing is kept: two segment
                    // pieces may be off by 6 units in all, none by 2.
                    EXPECT_NEAR(len, o.kept_length(l, mode), per_piece * (c.num + 1))
                        << "clipper " << k << " shape " << i << " mode " << mode;
                    checked++;
                }
            }
            GEOSGeom_destroy_r(o.g.h, l);
        }
    }
    // Strokes that are not clean are skipped, so this guards against a run that tests next to
    // nothing. A clean stroke counts twice, once for each mode: with 6 clippers more than 300
    // checks are needed, which is just over 150 of 600 strokes.
    EXPECT_GT(checked, clippers * per / 2);
}

TEST_F(ClipOracle, StrokePiecesMatchGeosLengths)
{
    stroke_oracle();
    // The Oracle of the first run is gone by now, so this count holds only what stays for the life
    // of the thread.
    const int mid = live_blocks();
    stroke_oracle();
    EXPECT_EQ(live_blocks(), mid);
}

/* The area a result stands for, as GEOS sees it. */
GEOSGeometry *result_region(Oracle &o, const shape &s)
{
    if (s.type == MAT_SHAPE_CONT)
        return o.g.region(s.s.cont);
    return o.g.shape_region(&s);
}

void area_oracle()
{
    Oracle o(6464);
    const int clippers = test_case_count(40, 4), per = 25;
    for (int k = 0; k < clippers; k++) {
        o.new_clipper();
        shape clipper;
        clipper.type = MAT_SHAPE_CONT;
        clipper.s.cont = o.cont;
        for (int i = 0; i < per; i++) {
            shape s;
            memset(&s, 0, sizeof s);
            const point c = {o.uni(50000, 950000), o.uni(50000, 950000)};
            const int r = o.uni(5000, 120000);
            // The points and the contour are declared outside the switch because the shape only
            // refers to them, and it is used for all the modes below.
            std::vector<point> pts;
            mat_cont_struc *own = nullptr;
            const int kind = i % 7;
            switch (kind) {
            case 0:
                s = circle_shape(c.x, c.y, r);
                break;
            case 1:
                s.type = MAT_SHAPE_SQUARE;
                s.s.square = {c, r};
                break;
            case 2:
                s = rect_shape(c.x - r, c.y - r / 2, 2 * r, r);
                break;
            case 3:
                s = line_shape(c.x, c.y, o.uni(0, 1000000), o.uni(0, 1000000), o.uni(500, 20000), o.uni(0, 1));
                break;
            case 4:
                s.type = MAT_SHAPE_ARC;
                {
                    const mat_curve a = random_arc(o);
                    s.s.arc = {a.ps, a.pe, a.pc, a.flags, MAT_W_MAKE(o.uni(500, 20000), o.uni(0, 1))};
                }
                break;
            case 5:
                for (int v = 0; v < 5; v++) {
                    // The radius alternates between 0.6 r and r, which gives an uneven outline,
                    // and the falling angle makes it clockwise.
                    const double ang = -2 * M_PI * v / 5, rr = r * (0.6 + 0.4 * (v % 2));
                    pts.push_back({(int)lround(c.x + rr * cos(ang)), (int)lround(c.y + rr * sin(ang))});
                }
                s.type = MAT_SHAPE_POLY;
                s.s.poly = {pts.data(), 5};
                break;
            default:
                // The hole is shorter at the top, r / 3 against r / 2 on the other sides, so a
                // result mirrored top to bottom would not pass unnoticed near an edge.
                own = fx_cont({fx_rect(c.x - r, c.y - r, c.x + r, c.y + r, true),
                               fx_rect(c.x - r / 2, c.y - r / 2, c.x + r / 2, c.y + r / 3, false)});
                s.type = MAT_SHAPE_CONT;
                s.s.cont = own;
                break;
            }
            // Circle, square and rectangle are the kinds that are judged by their centre when
            // neither area_clip nor the 16 bit asks for an area.
            const bool pad = kind <= 2;
            /* A point list stands for its polygon offset inward by 10
             * units, which the offset engine leaves as it is (offsets
             * below 100 units give a copy). */
            GEOSGeometry *whole = nullptr;
            if (kind == 5) {
                mat_cont_struc *p = nullptr;
                mat__cont_create_simple(pts.data(), 5, false, &p);
                whole = o.g.region(p);
                mat__cont_free(p);
            } else {
                whole = result_region(o, s);
            }
            GEOSGeometry *cq = o.pt(c);
            // With the centre closer than 20 units to the boundary the side is too near to call,
            // and the relation is not checked.
            const bool centre_clear = o.dist_to_boundary(cq) >= 20;
            char centre_in = GEOSCovers_r(o.g.h, o.region, cq);
            GEOSGeom_destroy_r(o.g.h, cq);
            for (int mode : {1, 2, 17, 18}) {
                for (char area_clip : {0, 1}) {
                    const bool strokes_cut = (kind == 3 || kind == 4) && !area_clip;
                    if (strokes_cut)
                        continue; /* checked by the stroke tests */
                    Clipped res({s}, clipper, mode, area_clip);
                    ASSERT_EQ(res.st, 0);
                    if (kind == 3 || kind == 4) {
                        /* a stroke that does not meet the region is cut:
                         * no piece, or the whole stroke on the kept side */
                        if (res.num != 1 || res.res[0].relation != 4)
                            continue;
                    }
                    ASSERT_EQ(res.num, 1);
                    const clip_result &r0 = res.res[0];
                    // Such a shape comes back whole, and its centre alone decides: a circle with
                    // its centre inside gets relation 1 even if part of it sticks out. There is no
                    // cut area to compare, so the case ends here.
                    if (pad && !(mode & 16) && !area_clip) {
                        if (centre_clear) {
                            EXPECT_EQ(r0.relation, centre_in ? 1 : 2) << k << " " << i;
                        }
                        continue;
                    }
                    // The 16 bit is masked off, which leaves the wanted side: 17 gives 1 and 18
                    // gives 2, the same numbers as the relations.
                    const int keep = mode & 3;
                    GEOSGeometry *kept = (mode & 1) ? GEOSIntersection_r(o.g.h, whole, o.region)
                                                    : GEOSDifference_r(o.g.h, whole, o.region);
                    const double want = o.g.area(kept);
                    // Outlines may differ by a few units across their length, so the tolerance
                    // follows the lengths and not the area. For a circle of radius 50000 kept
                    // whole it is 2 * 628318 + 100, about 1.26e6 against an area of 7.85e9.
                    const double tol = 2.0 * (o.g.length(whole) + o.g.length(kept)) + 100.0;
                    if (r0.relation == keep) {
                        // A result of the input's own type was returned uncut, so it is compared
                        // as the whole shape. Contours are left out of this shortcut, because a
                        // cut contour has the same type as its source. The clone lets both ways
                        // end with the same release.
                        GEOSGeometry *got = r0.shape.type == s.type && kind != 5 && kind != 6 ? GEOSGeom_clone_r(o.g.h, whole)
                                                                              : result_region(o, r0.shape);
                        EXPECT_NEAR(o.g.area(got), want, tol) << "clipper " << k << " shape " << i << " mode "
                                                               << mode << " area_clip " << (int)area_clip;
                        GEOSGeom_destroy_r(o.g.h, got);
                    } else {
                        // Any other relation says that nothing lies on the wanted side, so GEOS
                        // must find almost no area there. The strokes that get this far have
                        // relation 4 and are all checked here.
                        EXPECT_NEAR(0.0, want, tol) << "clipper " << k << " shape " << i << " mode " << mode;
                    }
                    GEOSGeom_destroy_r(o.g.h, kept);
                }
            }
            GEOSGeom_destroy_r(o.g.h, whole);
            mat__cont_free(own);
        }
    }
}

TEST_F(ClipOracle, AreaResultsMatchGeos)
{
    area_oracle();
    const int mid = live_blocks();
    area_oracle();
    EXPECT_EQ(live_blocks(), mid);
}

/* ---- hatch cells against an enumeration of the grid (GEOS) ---- */

GEOSGeometry *geos_quad(Geos &g, const double c[4][2])
{
    GEOSCoordSequence *q = GEOSCoordSeq_create_r(g.h, 5, 2);
    for (unsigned i = 0; i < 5; i++)
        GEOSCoordSeq_setXY_r(g.h, q, i, c[i % 4][0], c[i % 4][1]);
    // The ring takes over the coordinates and the polygon takes over the ring, so the caller has
    // one object to destroy.
    return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, q), nullptr, 0);
}

GEOSGeometry *grid_cell(Geos &g, double x, double y, double a, double s, bool diagonal)
{
    if (!diagonal) {
        const double c[4][2] = {{x, y}, {x + a, y}, {x + a, y + s}, {x, y + s}};
        return geos_quad(g, c);
    }
    // From the corner (x, y) one side goes a units up to the right and the other s units up to the
    // left. With both 10000 and the corner at (0, 0) the others are (10000, 10000), (0, 20000) and
    // (-10000, 10000).
    const double c[4][2] = {{x, y}, {x + a, y + a}, {x + a - s, y + a + s}, {x - s, y + s}};
    return geos_quad(g, c);
}

/* The union of the enlarged cells of every grid position whose shrunk cell
 * meets `target` (and, for the partial rule, does not lie within it). */
GEOSGeometry *enumerated_cells(Geos &g, const GEOSGeometry *target, const Hatch &h, int ox, int oy, bool partial)
{
    double x0, y0, x1, y1;
    GEOSGeom_getXMin_r(g.h, target, &x0);
    GEOSGeom_getYMin_r(g.h, target, &y0);
    GEOSGeom_getXMax_r(g.h, target, &x1);
    GEOSGeom_getYMax_r(g.h, target, &y1);
    std::vector<GEOSGeometry *> cells;
    // The lambda takes over both geometries: test is destroyed here, and out either joins the list
    // or is destroyed. The GEOS predicates answer 2 on an error, hence the comparisons with 1.
    auto consider = [&](GEOSGeometry *test, GEOSGeometry *out) {
        bool take = GEOSIntersects_r(g.h, test, target) == 1;
        if (take && partial && GEOSWithin_r(g.h, test, target) == 1) {
            /* inside, but touching the boundary from inside: not included */
            GEOSGeometry *tb = GEOSBoundary_r(g.h, test), *sb = GEOSBoundary_r(g.h, target);
            double d = 1;
            GEOSDistance_r(g.h, tb, sb, &d);
            // Distance is measured between the two boundaries and not between the areas, which
            // would be 0 for anything inside.
            take = d == 0;
            GEOSGeom_destroy_r(g.h, tb);
            GEOSGeom_destroy_r(g.h, sb);
        }
        GEOSGeom_destroy_r(g.h, test);
        if (take)
            cells.push_back(out);
        else
            GEOSGeom_destroy_r(g.h, out);
    };
    if (!h.diagonal) {
        const long long px = h.pitch_x, py = h.pitch_y, hw = h.line_width / 2;
        // One more cell on each side makes sure that none is missed at the border. Cells that do
        // not meet the target are dropped by consider.
        const long long i0 = (long long)floor((x0 - ox) / px) - 1, i1 = (long long)ceil((x1 - ox) / px) + 1;
        const long long j0 = (long long)floor((y0 - oy) / py) - 1, j1 = (long long)ceil((y1 - oy) / py) + 1;
        for (long long i = i0; i <= i1; i++)
            for (long long j = j0; j <= j1; j++) {
                const double cx = ox + i * px, cy = oy + j * py;
                // The test cell is 1 unit smaller on each side, so a target that only touches a
                // grid line does not take the cell beyond it. The cell that counts is larger by
                // half the line width. For a pitch of 10000 and a width of 2001 they span 1 to
                // 9999 and -1000 to 11000.
                consider(grid_cell(g, cx + 1, cy + 1, px - 2, py - 2, false),
                         grid_cell(g, cx - hw, cy - hw, px + 2 * hw, py + 2 * hw, false));
            }
    } else {
        const long long G = h.pitch_x / 2, K = h.pitch_y / 2;
        // Along the axes a diagonal line is wider by the root of 2. A width of 3000 gives 4242 and
        // L = 2121. Lowering the corner by L and lengthening both sides by L moves each side out
        // by L / sqrt(2), about 1500, which is half the width again.
        const long long L = (long long)trunc(h.line_width * sqrt(2.0)) / 2;
        /* C = o + i (K, K) + j (-G, G): i K = ((x + y) - (ox + oy)) / 2, j G = ((y - x) - (oy - ox)) / 2 */
        const double smin = x0 + y0 - 2.0 * (K + G), smax = x1 + y1 + 2.0 * (K + G);
        const double dmin = y0 - x1 - 2.0 * (K + G), dmax = y1 - x0 + 2.0 * (K + G);
        for (long long i = (long long)floor((smin - ox - oy) / (2.0 * K)); i <= (long long)ceil((smax - ox - oy) / (2.0 * K)); i++)
            for (long long j = (long long)floor((dmin - (oy - ox)) / (2.0 * G)); j <= (long long)ceil((dmax - (oy - ox)) / (2.0 * G)); j++) {
                const double cx = ox + i * K - j * G, cy = oy + i * K + j * G;
                // A turned cell spans cx - G to cx + K and cy to cy + K + G. The index ranges
                // cover a turned box larger than the target, so cells clear of its bounds are
                // passed over before any geometry is built.
                if (cx + K < x0 || cx - G > x1 || cy > y1 || cy + K + G < y0)
                    continue;
                consider(grid_cell(g, cx, cy + 1, K - 1, G - 1, true), grid_cell(g, cx, cy - L, K + L, G + L, true));
            }
    }
    // The collection takes over the cells. Enlarged neighbours overlap, so their areas may not
    // simply be added, and the union makes one area of them.
    GEOSGeometry *coll = GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, cells.empty() ? nullptr : cells.data(),
                                                     (unsigned)cells.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(g.h, coll);
    GEOSGeom_destroy_r(g.h, coll);
    return u;
}

void hatch_oracle()
{
    Geos g;
    std::mt19937 rng(132);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int cases = test_case_count(24, 6);
    for (int n = 0; n < cases; n++) {
        // The grid alternates with n % 2 and the pad kind with n % 3, so any six cases in a row
        // pair each kind with both grids.
        const Hatch h = {uni(5000, 15000), uni(5000, 15000), uni(0, 3001), (char)(n % 2)};
        const int ox = uni(-50000, 50000), oy = uni(-50000, 50000);
        const point c = {uni(-20000, 20000), uni(-20000, 20000)};
        const int r = uni(1000, 40000);
        shape pad;
        memset(&pad, 0, sizeof pad);
        switch (n % 3) {
        case 0:
            pad = circle_shape(c.x, c.y, r);
            break;
        case 1:
            pad = rect_shape(c.x - r, c.y - r / 3, 2 * r, r);
            break;
        default:
            pad.type = MAT_SHAPE_SQUARE;
            pad.s.square = {c, r};
            break;
        }
        // The limit reaches 30000 to the left of the pad's centre, while a pad reaches up to
        // 40000, so in some cases it cuts through the pad itself.
        const shape limit = rect_shape(c.x - 30000, c.y - 60000, 90000, 120000);
        GEOSGeometry *pad_g = g.shape_region(&pad);
        GEOSGeometry *limit_g = g.shape_region(&limit);
        {
            // The call converts its pad, so it works on a copy that is freed as a contour below.
            shape work = pad;
            mat_cont_struc *res = nullptr;
            ASSERT_EQ(mat__clip_around_pad(ox, oy, h.pitch_x, h.pitch_y, h.line_width, h.diagonal, &limit, &work, &res), 0);
            GEOSGeometry *cells = enumerated_cells(g, pad_g, h, ox, oy, false);
            GEOSGeometry *want = GEOSIntersection_r(g.h, cells, limit_g);
            // No contour means that no area is left after the cut, which must agree with an area
            // of almost 0 from GEOS.
            const double a = res ? cont_area(res) : 0.0;
            EXPECT_NEAR(a, g.area(want), 1e-3 * g.area(want) + 1.0) << "case " << n;
            GEOSGeom_destroy_r(g.h, want);
            GEOSGeom_destroy_r(g.h, cells);
            mat__cont_free(res);
            mat__cont_free(work.s.cont);
        }
        {
            /* the partial hatch of a larger shape: the band along its boundary */
            const shape big = rect_shape(c.x - 5 * r / 2, c.y - 2 * r, 5 * r, 4 * r);
            GEOSGeometry *big_g = g.shape_region(&big);
            Partial p(h, big, ox, oy);
            ASSERT_EQ(p.st, 0);
            GEOSGeometry *cells = enumerated_cells(g, big_g, h, ox, oy, true);
            GEOSGeometry *want = GEOSIntersection_r(g.h, cells, big_g);
            // A missing result, or one that is not inside, counts as no area, so the comparison
            // fails if the grid does give a band.
            const double a = p.num == 1 && p.res[0].relation == 1 ? cont_area(p.res[0].shape.s.cont) : 0.0;
            EXPECT_NEAR(a, g.area(want), 1e-3 * g.area(want) + 1.0) << "partial case " << n;
            GEOSGeom_destroy_r(g.h, want);
            GEOSGeom_destroy_r(g.h, cells);
            GEOSGeom_destroy_r(g.h, big_g);
        }
        GEOSGeom_destroy_r(g.h, pad_g);
        GEOSGeom_destroy_r(g.h, limit_g);
    }
}

TEST_F(ClipOracle, HatchCellsMatchTheEnumeratedGrid)
{
    hatch_oracle();
    const int mid = live_blocks();
    hatch_oracle();
    EXPECT_EQ(live_blocks(), mid);
}

/* The cells of one grid walk as contour records, in order. */
std::vector<std::vector<mat_cont_struc>> walk_cells(const mat_cont_struc *target_cont, const Hatch &h, int ox, int oy,
                                                    int partial, int *st)
{
    limits box;
    *st = mat__cont_get_cont_limits(target_cont, &box);
    std::vector<std::vector<mat_cont_struc>> out;
    if (*st != 0)
        return out;
    shape target;
    target.type = MAT_SHAPE_CONT;
    target.s.cont = (mat_cont_struc *)target_cont;
    clip_cells cells;
    memset(&cells, 0, sizeof cells);
    *st = h.diagonal ? mat_clip_hatch_diagonal(&box, ox, oy, h.pitch_x, h.pitch_y, h.line_width, &target, partial, &cells)
                     : mat_clip_hatch_orthogonal(&box, ox, oy, h.pitch_x, h.pitch_y, h.line_width, &target, partial,
                                                 &cells);
    for (long long i = 0; *st == 0 && i < cells.num; i++) {
        const mat_cont_struc *c = cells.cells[i].s.cont;
        // The records are copied out because the cells are released below, and the two walks are
        // compared after both have finished.
        out.emplace_back(c, c + c[0].e.hdr.nrec);
    }
    mat_clip_cells_free(&cells);
    return out;
}

TEST_F(ClipOracle, BlockRejectionTakesTheCellsOfTheEveryCellWalk)
{
    Oracle o(7132);
    const int cases = test_case_count(16, 4);
    int taken = 0;
    for (int n = 0; n < cases; n++) {
        o.new_clipper();
        /* star-shaped islands with holes, and discs whose boundary passes
         * near block corners */
        mat_cont_struc *target = nullptr;
        if (n % 2) {
            shape disc = circle_shape(o.uni(300000, 700000), o.uni(300000, 700000), o.uni(20000, 300000));
            ASSERT_EQ(mat__cont_shape2(&disc), 0);
            target = disc.s.cont;
        } else {
            // The oracle keeps its own contour. A copy lets both branches leave a target that the
            // test frees at the end of the case.
            ASSERT_EQ(mat__cont_dup(o.cont, &target), 0);
        }
        // Discs alternate with n % 2 and the grid with n / 2, so four cases in a row pair both
        // targets with both grids.
        const Hatch h = {o.uni(25000, 90000), o.uni(25000, 90000), o.uni(0, 9001), (char)((n / 2) % 2)};
        const int ox = o.uni(-100000, 100000), oy = o.uni(-100000, 100000);
        for (int partial : {0, 1}) {
            int st_fast = -1, st_literal = -1;
            const auto fast = walk_cells(target, h, ox, oy, partial, &st_fast);
            mat_clip_set_literal_hatch(1);
            const auto literal = walk_cells(target, h, ox, oy, partial, &st_literal);
            // The switch is global and goes back before any assertion can return, so that later
            // cases compare the two ways and not one way with itself.
            mat_clip_set_literal_hatch(0);
            ASSERT_EQ(st_fast, 0);
            ASSERT_EQ(st_literal, 0);
            ASSERT_EQ(fast.size(), literal.size()) << "case " << n << " partial " << partial;
            // The cells are compared position by position, so the fast walk must find the same
            // cells in the same order, with identical records.
            for (size_t i = 0; i < fast.size(); i++) {
                ASSERT_EQ(fast[i].size(), literal[i].size());
                EXPECT_EQ(memcmp(fast[i].data(), literal[i].data(), sizeof(mat_cont_struc) * fast[i].size()), 0)
                    << "case " << n << " cell " << i;
            }
            taken += (int)fast.size();
        }
        /* and the entry's result, through the union and the cut */
        shape ts;
        ts.type = MAT_SHAPE_CONT;
        ts.s.cont = target;
        // The constructor makes the call, so this one has finished before the switch changes for
        // the next.
        Partial fast(h, ts, ox, oy);
        mat_clip_set_literal_hatch(1);
        Partial literal(h, ts, ox, oy);
        mat_clip_set_literal_hatch(0);
        ASSERT_EQ(fast.st, 0);
        ASSERT_EQ(literal.st, 0);
        ASSERT_EQ(fast.num, literal.num);
        for (int i = 0; i < fast.num; i++) {
            EXPECT_EQ(fast.res[i].relation, literal.res[i].relation);
            const mat_cont_struc *a = fast.res[i].shape.s.cont, *b = literal.res[i].shape.s.cont;
            ASSERT_EQ(a[0].e.hdr.nrec, b[0].e.hdr.nrec);
            EXPECT_EQ(memcmp(a, b, sizeof(mat_cont_struc) * a[0].e.hdr.nrec), 0) << "case " << n;
        }
        mat__cont_free(target);
    }
    // Two empty lists would also be equal. This asks for more than 10 cells a case on average,
    // counted over both settings of partial.
    EXPECT_GT(taken, cases * 10);
}

TEST_F(Clip, AxisParallelStrokePiecesStayInsideARect)
{
    Geos g;
    std::mt19937 rng(7131);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int cases = test_case_count(300, 60);
    for (int n = 0; n < cases; n++) {
        const shape clipper = rect_shape(uni(0, 100000), uni(0, 100000), uni(100000, 400000), uni(100000, 400000));
        GEOSGeometry *region = g.shape_region(&clipper);
        // Piece ends are rounded to whole units, so a piece is tested against the rectangle grown
        // by 2 units and not against the rectangle itself.
        GEOSGeometry *grown = GEOSBuffer_r(g.h, region, 2, 8);
        const int r = uni(100, 20000), cap = uni(0, 1);
        const int a = uni(-100000, 600000), b = uni(-100000, 600000), fixed = uni(-100000, 600000);
        /* a stroke along an edge would stick out sideways whatever its
         * ends: the centre lines keep clear of the parallel edges */
        const int lo = n % 2 ? clipper.s.rect.pll.y : clipper.s.rect.pll.x;
        const int hi = lo + (n % 2 ? clipper.s.rect.h : clipper.s.rect.w);
        // Strokes shorter than 4 r, twice their full width, are passed over as well. This exit has
        // to free both geometries itself.
        if (abs(fixed - lo) <= r + 20 || abs(fixed - hi) <= r + 20 || abs(a - b) < 4 * r) {
            GEOSGeom_destroy_r(g.h, grown);
            GEOSGeom_destroy_r(g.h, region);
            continue;
        }
        const shape line = n % 2 ? line_shape(a, fixed, b, fixed, r, cap) : line_shape(fixed, a, fixed, b, r, cap);
        Clipped c({line}, clipper, 1);
        ASSERT_EQ(c.st, 0);
        // A stroke may miss the rectangle altogether, and then there is nothing to check.
        for (int j = 0; j < c.num; j++) {
            const shape &piece = c.res[j].shape;
            ASSERT_NE(piece.type, MAT_SHAPE_CONT);
            GEOSGeometry *pg = g.shape_region(&piece);
            // The region of a piece includes its width and its caps. This fails if a cap reaches
            // more than 2 units past the edge that the stroke crosses.
            EXPECT_EQ(GEOSCovers_r(g.h, grown, pg), 1) << "case " << n << " piece " << j;
            GEOSGeom_destroy_r(g.h, pg);
        }
        GEOSGeom_destroy_r(g.h, grown);
        GEOSGeom_destroy_r(g.h, region);
    }
}

} // namespace
