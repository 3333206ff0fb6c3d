/* Clipping shapes against a region: the mode table, the statuses, the
 * per-kind cutting and the hatch cells. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_clip.h"
#include "mat/path/mat_clip_int.h"
#include "support/case_count.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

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
    void TearDown() override { EXPECT_EQ(live_blocks(), base); }
};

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
    clip_result *res = nullptr;
    int num = -1;
    int st = -1;
    Clipped(const std::vector<shape> &shapes, const shape &clipper, int mode, char area_clip = 0)
    {
        st = mat__clip(shapes.data(), (int)shapes.size(), &clipper, area_clip, mode, &res, &num);
    }
    ~Clipped()
    {
        if (res) {
            mat__clip_free(num, res);
            tov__mem_free(res, 1, __FILE__, __LINE__);
        }
    }
};

void Clip::warm_up()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const shape clipper = rect_shape(0, 0, 100000, 100000);
    shape a;
    memset(&a, 0, sizeof a);
    a.type = MAT_SHAPE_ARC;
    a.s.arc = {{10000, 20000}, {10000, 80000}, {10000, 50000}, MAT_CURVE_CW_BIT, MAT_W_MAKE(2000, 0)};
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
    for (int mode : {1, 17, 18})
        for (char area_clip : {0, 1}) {
            Clipped r(all, clipper, mode, area_clip);
        }
    mat__cont_free(cont);
    const shape band = rect_shape(5000, 5000, 90000, 90000);
    clip_result *res = nullptr;
    int num = 0;
    if (mat__clip_partial_hatch(0, 0, 10000, 10000, 0, 0, &band, &res, &num) == 0 && res) {
        mat__clip_free(num, res);
        tov__mem_free(res, 1, __FILE__, __LINE__);
    }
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
    clip_result *res = (clip_result *)1234567;
    int num = 77;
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
    const shape circle = circle_shape(0, 0, 100);
    EXPECT_EQ(mat__clip(&s, 1, &circle, 0, 1, &res, &num), MAT_CLIP_ERR_INT);
    EXPECT_EQ(res, (clip_result *)1234567);
    EXPECT_EQ(num, 77);

    EXPECT_EQ(mat__clip_free(0, nullptr), 0);
    EXPECT_EQ(mat__clip_free(2, nullptr), MAT_CLIP_ERR_INT);
    clip_result one;
    memset(&one, 0, sizeof one);
    EXPECT_EQ(mat__clip_free(-1, &one), MAT_CLIP_ERR_INT);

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
        Clipped c({circle}, clipper, 1);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.num, 1);
        EXPECT_EQ(c.res[0].relation, 1);
        EXPECT_EQ(memcmp(&c.res[0].shape, &circle, sizeof circle), 0);
    }
    {
        Clipped c({circle}, clipper, 17);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.num, 1);
        EXPECT_EQ(c.res[0].relation, 1);
        ASSERT_EQ(c.res[0].shape.type, MAT_SHAPE_CONT);
        EXPECT_NEAR(cont_area(c.res[0].shape.s.cont), M_PI * 1e8, 1e-3 * M_PI * 1e8);
    }
    {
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
    std::vector<mat_cont_struc> before(region, region + nrec);
    {
        Clipped c({s}, clipper, 9);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.num, 1);
        EXPECT_EQ(c.res[0].relation, 1);
        ASSERT_EQ(c.res[0].shape.type, MAT_SHAPE_CONT);
        EXPECT_NE(c.res[0].shape.s.cont, inner);
        EXPECT_NEAR(cont_area(c.res[0].shape.s.cont), 2e8, 1e5);
    }
    {
        /* Crossing the hole: the area outside it stays, the difference
         * gives the part in the hole. */
        mat_cont_struc *cross = fx_cont({fx_rect(30000, 45000, 70000, 55000, true)});
        shape x;
        x.type = MAT_SHAPE_CONT;
        x.s.cont = cross;
        Clipped in(std::vector<shape>{x}, clipper, 1);
        Clipped out(std::vector<shape>{x}, clipper, 2);
        ASSERT_EQ(in.st, 0);
        ASSERT_EQ(out.st, 0);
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
    point pts[4] = {{-10000, 10000}, {-10000, 20000}, {10000, 20000}, {10000, 10000}};
    shape p;
    memset(&p, 0, sizeof p);
    p.type = MAT_SHAPE_POLY;
    p.s.poly = {pts, 4};
    for (char area_clip : {0, 1}) {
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
    c.s.curve = {{100000, 0}, {-17365, -98481}, {0, 0}, 0}; /* ccw, 0 to 260 degrees */
    {
        Clipped in({c}, clipper, 1);
        ASSERT_EQ(in.st, 0);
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
        EXPECT_NEAR(out.res[0].shape.s.curve.ps.x, -86603, 3);
        EXPECT_EQ(out.res[0].shape.s.curve.pe.x, -17365);
    }
    mat__cont_free(region);
}

/* ---- hatch cells ---- */

struct Hatch {
    int pitch_x, pitch_y, line_width;
    char diagonal;
};

double around_pad_area(const Hatch &h, shape pad, int *st, int ox = 0, int oy = 0)
{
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
    EXPECT_NEAR(around_pad_area({10000, 10000, 0, 0}, circle_shape(5000, 5000, 1000), &st), 1e8, 1e3);
    EXPECT_EQ(st, 0);
    /* odd width: half of it rounded toward zero */
    EXPECT_NEAR(around_pad_area({10000, 10000, 2001, 0}, circle_shape(5000, 5000, 1000), &st), 12000.0 * 12000.0,
                1e3);
    /* a pad touching a grid line does not take the cell beyond it */
    shape sq;
    memset(&sq, 0, sizeof sq);
    sq.type = MAT_SHAPE_SQUARE;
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
    EXPECT_NEAR(cont_area(res), 5e7, 1e3);
    mat__cont_free(res);
    mat__cont_free(pad.s.cont);
}

TEST_F(Clip, HatchArgumentChecks)
{
    shape pad = circle_shape(5000, 5000, 1000);
    const shape limit = rect_shape(0, 0, 5000, 10000);
    mat_cont_struc *res = (mat_cont_struc *)4321;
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
    EXPECT_EQ(pad.type, MAT_SHAPE_CIRCLE);
}

struct Partial {
    clip_result *res = nullptr;
    int num = -1, st = -1;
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
    EXPECT_NEAR(cont_area(p.res[0].shape.s.cont), 90000.0 * 90000.0 - 80000.0 * 80000.0, 1e5);
    /* a shape on the grid lines cuts no cell */
    Partial none({10000, 10000, 0, 0}, rect_shape(0, 0, 100000, 100000));
    ASSERT_EQ(none.st, 0);
    EXPECT_EQ(none.num, 0);
    EXPECT_EQ(none.res, nullptr);
}

} // namespace
