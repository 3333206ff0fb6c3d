/* Drawing arrays, point lists and the polygon of chords. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "mat/shape/mat_trans.h"
#include "support/log_recorder.h"

namespace {

// Compares the number of live memory blocks before and after the test body, so every polygon,
// point list and drawing array a test obtains must be released inside that test. The log recorder
// is emptied first, which lets a test expect an exact count of failed checks.
class PolyGui : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        blocks_ = live_blocks();
    }
    // Runs after the locals of the test body are gone, so arrays held by a Drawing have already
    // been given back when the blocks are counted.
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

/* One drawing array with its owner's triple; frees the array at the end. */
struct Drawing {
    // A null pointer with both counts at zero is the empty triple. The draw calls receive the
    // addresses of all three fields, so they can allocate, grow or reuse the array across several
    // draws.
    point *pts = nullptr;
    int num = 0;
    int alloc = 0;
    // The destructor owns the array, so a Drawing must not be copied: two copies would free the
    // same block.
    ~Drawing()
    {
        if (pts != nullptr)
            tov__mem_free(pts, 1, __FILE__, __LINE__);
    }
    // Picks the limited variant only when a box is given. A null box therefore can't reach
    // mat__poly_gui_arraylim through here, and the argument test calls that function directly.
    int draw(mat_cont_struc *poly, double ratio, char relative = 0, const trans *tr = nullptr,
             const limits *vis = nullptr)
    {
        if (vis != nullptr)
            return mat__poly_gui_arraylim(poly, relative, tr, vis, ratio, &pts, &num, &alloc);
        return mat__poly_gui_array(poly, relative, tr, ratio, &pts, &num, &alloc);
    }
    std::vector<point> points() const { return std::vector<point>(pts, pts + num); }
};

// A full circle made of one arc edge: with a single edge, the next start point is its own start.
// It begins at the leftmost point and runs clockwise, which the tests on first points and turning
// direction rely on.
mat_cont_struc *circle_poly(point c, int r)
{
    PEdge e;
    e.p = {c.x - r, c.y};
    e.arc = true;
    e.c = c;
    e.cw = true;
    return build_poly({e});
}

bool same(point a, point b) { return a.x == b.x && a.y == b.y; }

// Expected chord angle in degrees for radius r. The tolerance t is half a drawing unit; for r 1000
// at ratio 1, t is 0.5 and acos(0.9995) gives about 1.81 degrees.
double chord_deg_for(double r, double ratio)
{
    double t = 0.5 / ratio;
    // At r = 2t the formula already gives 60 degrees, above the upper clamp, so smaller radii go
    // straight to 45. Without this branch a radius below t / 2 would push the argument under -1
    // and acos would return NaN.
    double a = r < 2 * t ? 45.0 : acos((r - t) / r) * 180.0 / M_PI;
    return fmin(45.0, fmax(0.5, a));
}

TEST_F(PolyGui, SquareAbsoluteAndRelative)
{
    mat_cont_struc *sq = build_pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    ASSERT_NE(sq, nullptr);
    Drawing d;
    // Four corners plus the repeated first point make five entries.
    ASSERT_EQ(d.draw(sq, 1.0), 0);
    std::vector<point> want = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    ASSERT_EQ(d.num, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(same(d.pts[i], want[i])) << i;
    EXPECT_EQ(d.alloc, 200);

    /* the same triple is reused: the count starts again, the room stays */
    point *before = d.pts;
    ASSERT_EQ(d.draw(sq, 1.0, 1), 0);
    EXPECT_EQ(d.pts, before);
    EXPECT_EQ(d.alloc, 200);
    // In relative form the first point stays absolute and the others are differences from their
    // predecessor: (10, 10) after (0, 10) becomes (10, 0).
    std::vector<point> rel = {{0, 0}, {0, 10}, {10, 0}, {0, -10}, {-10, 0}};
    ASSERT_EQ(d.num, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(same(d.pts[i], rel[i])) << i;
    mat__poly_free(sq);
}

TEST_F(PolyGui, CircleChordAngles)
{
    struct Case {
        int r;
        double ratio;
        double chord_deg; /* expected chord angle */
    } cases[] = {
        {1000, 1.0, acos(999.5 / 1000.0) * 180.0 / M_PI}, /* about 1.81 degrees */
        {1000, 0.001, 45.0},                              /* acos(0.5) = 60, clamped */
        {1000, 0.0004, 45.0},                             /* r < 2t */
        {100000, 10.0, 0.5},                              /* finer than the floor */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " ratio " << c.ratio);
        mat_cont_struc *circ = circle_poly({5000, -7000}, c.r);
        ASSERT_NE(circ, nullptr);
        Drawing d;
        ASSERT_EQ(d.draw(circ, c.ratio), 0);
        // The last chord may be shorter, so the count rounds up: 360 / 1.81 is about 198.7 and
        // gives 199 chords. The small subtraction keeps an exact quotient such as 360 / 45 = 8
        // from becoming 9 through floating-point noise.
        int chords = (int)ceil(360.0 / c.chord_deg - 1e-9);
        ASSERT_EQ(d.num, chords + 1);
        EXPECT_TRUE(same(d.pts[0], {5000 - c.r, -7000}));
        EXPECT_TRUE(same(d.pts[d.num - 1], d.pts[0]));
        // The floor of 0.5 degrees limits a full turn to 720 chords, hence 721 points with the
        // closing one.
        EXPECT_LE(d.num, 721);
        /* every step but the last turns by the chord angle, clockwise */
        for (int i = 1; i < d.num - 1; i++) {
            // Angles are taken about the centre (5000, -7000), which is why 7000 is added to y.
            double a0 = atan2(d.pts[i - 1].y + 7000.0, d.pts[i - 1].x - 5000.0);
            double a1 = atan2(d.pts[i].y + 7000.0, d.pts[i].x - 5000.0);
            // A clockwise turn lowers the angle, so a0 - a1 is positive. The remainder call folds
            // a jump across plus or minus pi back into a small step.
            double step = remainder(a0 - a1, 2 * M_PI) * 180.0 / M_PI;
            // Rounding to whole units moves a point by at most about 0.71, so two neighbours can
            // be off by about 1.42 units together. The allowance is 1.5 units of arc, turned into
            // degrees for this radius.
            EXPECT_NEAR(step, c.chord_deg, 1.5 / c.r * 180.0 / M_PI) << i;
            EXPECT_NEAR(hypot(d.pts[i].x - 5000.0, d.pts[i].y + 7000.0), c.r, 0.75);
        }
        mat__poly_free(circ);
    }
}

TEST_F(PolyGui, VisibleBox)
{
    mat_cont_struc *circ = circle_poly({0, 0}, 1000);
    ASSERT_NE(circ, nullptr);
    // A circle in view is drawn with 199 chords, so 200 points. Out of view it falls back to 45
    // degrees per chord, which gives 8 chords and the 9 points in the table.
    const int fine = (int)ceil(360.0 / chord_deg_for(1000, 1.0)) + 1;
    struct Case {
        limits vis;
        int points;
    } cases[] = {
        {{1002, -10, 5000, 10}, 9},       /* right of the circle by 2: 45 degrees */
        {{1001, -10, 5000, 10}, fine},    /* within the 1-unit margin */
        {{-5000, -10, -1002, 10}, 9},     /* left */
        {{-10, 1002, 10, 5000}, 9},       /* above */
        {{-10, -5000, 10, -1002}, 9},     /* below */
        {{-10, -5000, 10, -1001}, fine},
        {{-100, -100, 100, 100}, fine},   /* inside the circle */
    };
    for (const Case &c : cases) {
        Drawing d;
        ASSERT_EQ(d.draw(circ, 1.0, 0, nullptr, &c.vis), 0);
        EXPECT_EQ(d.num, c.points) << c.vis.x_min << " " << c.vis.y_min;
    }
    /* the centre is tested where the transform puts it */
    trans tr;
    // With all other fields zero the transform is a plain shift by off_x.
    memset(&tr, 0, sizeof tr);
    tr.off_x = 100000;
    limits near = {99900, -100, 100100, 100};
    Drawing d1, d2;
    ASSERT_EQ(d1.draw(circ, 1.0, 0, &tr, &near), 0);
    EXPECT_EQ(d1.num, fine);
    // This box lies inside the circle as stored but far from where the shift puts it. The coarse
    // result of 9 points shows that the stored centre is not the one compared.
    limits origin = {-100, -100, 100, 100};
    ASSERT_EQ(d2.draw(circ, 1.0, 0, &tr, &origin), 0);
    EXPECT_EQ(d2.num, 9);
    // The leftmost point -1000 is moved by 100000.
    EXPECT_TRUE(same(d2.pts[0], {99000, 0}));
    mat__poly_free(circ);
}

// A point is dropped when it lies within d of the last stored point on both axes, where d is 0.5 /
// ratio cut to a whole number and limited to 254. At ratio 0.9 that is 0.55, so d is 0 and a side
// of 1 survives; at 0.5 d is 1 and the same square shrinks to one point.
TEST_F(PolyGui, DropDistance)
{
    /* ratio 0.001: t = 500 but points are dropped within 254 units only;
     * ratio 0.01: t = d = 50 */
    struct Case {
        int side;
        double ratio;
        int points;
    } cases[] = {{254, 0.001, 1}, {255, 0.001, 5}, {50, 0.01, 1}, {51, 0.01, 5}, {1, 1.0, 5}, {1, 0.9, 5}, {1, 0.5, 1},
                   {2, 0.5, 5}};
    for (const Case &c : cases) {
        mat_cont_struc *sq = build_pts({{0, 0}, {0, c.side}, {c.side, c.side}, {c.side, 0}});
        ASSERT_NE(sq, nullptr);
        Drawing d;
        ASSERT_EQ(d.draw(sq, c.ratio), 0);
        EXPECT_EQ(d.num, c.points) << c.side << " at " << c.ratio;
        mat__poly_free(sq);
    }
    /* a point is kept when it moved far enough on one axis only */
    mat_cont_struc *thin = build_pts({{0, 0}, {0, 300}, {10, 300}, {10, 0}});
    Drawing d;
    ASSERT_EQ(d.draw(thin, 0.001), 0);
    // The closing (0, 0) is stored although it is only 10 units from (10, 0): the drop distance
    // does not apply to the point that closes the array.
    std::vector<point> want = {{0, 0}, {0, 300}, {10, 0}, {0, 0}};
    /* (10, 300) is within 254 of (0, 300) on both axes; (10, 0) is not */
    ASSERT_EQ(d.num, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(same(d.pts[i], want[i])) << i;
    mat__poly_free(thin);
}

TEST_F(PolyGui, PointLists)
{
    PEdge a, b;
    a.p = {0, 0};
    a.arc = true;
    a.c = {50000, 0};
    a.cw = true;
    b.p = {100000, 0};
    mat_cont_struc *half = build_poly({a, b});
    ASSERT_NE(half, nullptr);

    // Pairs a tolerance with the ratio that must give the same points, which is 1 / tol for 2 and
    // 600. For 0 and 1e-7 the partner is 1e6; at this radius the chord angle there already sits at
    // its 0.5 degree floor, so a still larger ratio would expect the same chords.
    struct Case {
        double tol;  /* < 0: mat__poly_cont2simple */
        double ratio;
    } cases[] = {{-1, 1.0}, {0.0, 1e6}, {1e-7, 1e6}, {2.0, 0.5}, {600.0, 1.0 / 600.0}};
    for (const Case &c : cases) {
        // Junk start values show that the call overwrites both fields and does not take them for
        // an existing array.
        mat_point_list simple = {(point *)1234, 99};
        if (c.tol < 0)
            ASSERT_EQ(mat__poly_cont2simple(half, &simple), 0);
        else
            ASSERT_EQ(mat__poly_cont2simple_tol(half, &simple, c.tol), 0);
        Drawing d;
        ASSERT_EQ(d.draw(half, c.ratio), 0);
        // The counts must agree before the memory compare, which would otherwise read past the
        // shorter array.
        ASSERT_EQ(simple.num_p, d.num) << c.tol;
        EXPECT_EQ(memcmp(simple.p, d.pts, sizeof(point) * (size_t)d.num), 0) << c.tol;
        tov__mem_free(simple.p, 1, __FILE__, __LINE__);
    }
    mat_point_list simple = {(point *)1234, 99};
    log_recorder::clear();
    EXPECT_EQ(mat__poly_cont2simple(half, nullptr), 20001);
    // The recorder is asked for the exact text of the failed check, so a change to the checking
    // macro or to the parameter name has to be repeated in this string.
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(simple_p) > 1000)"), 1);
    /* a failed build leaves the list empty and nothing allocated */
    MAT_REC_SET_TYPE(MAT_POLY_EDGE(half, 1), MAT_CONT_TYPE_DEL);
    EXPECT_EQ(mat__poly_cont2simple(half, &simple), 20001);
    EXPECT_EQ(simple.p, nullptr);
    EXPECT_EQ(simple.num_p, 0);
    mat__poly_free(half);
}

TEST_F(PolyGui, ArgumentChecks)
{
    mat_cont_struc *sq = build_pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    Drawing d;
    limits vis = {0, 0, 1, 1};
    // Expects status 20001 and exactly one record of the named check, then clears the recorder so
    // the next call is counted on its own.
    auto expect = [](int st, const char *check) {
        EXPECT_EQ(st, 20001) << check;
        EXPECT_EQ(log_recorder::count_check(check), 1) << check;
        log_recorder::clear();
    };
    expect(d.draw(sq, 0.0), "ratio > 0");
    expect(d.draw(sq, -1.0), "ratio > 0");
    // NaN fails every ordered comparison, so it is refused by a check written as ratio > 0; a test
    // for ratio <= 0 would let it pass.
    expect(d.draw(sq, NAN), "ratio > 0");
    // These calls bypass Drawing because its draw method passes the addresses of its own fields
    // and so can't supply a null one.
    expect(mat__poly_gui_array(nullptr, 0, nullptr, 1.0, &d.pts, &d.num, &d.alloc), "((unsigned int)(poly) > 1000)");
    expect(mat__poly_gui_array(sq, 0, nullptr, 1.0, nullptr, &d.num, &d.alloc), "((unsigned int)(points) > 1000)");
    expect(mat__poly_gui_array(sq, 0, nullptr, 1.0, &d.pts, nullptr, &d.alloc), "((unsigned int)(num_points) > 1000)");
    expect(mat__poly_gui_array(sq, 0, nullptr, 1.0, &d.pts, &d.num, nullptr), "((unsigned int)(num_alloc) > 1000)");
    expect(mat__poly_gui_arraylim(sq, 0, nullptr, nullptr, 1.0, &d.pts, &d.num, &d.alloc),
           "((unsigned int)(vis_limits) > 1000)");
    mat_cont_struc *out = (mat_cont_struc *)1234;
    expect(mat__poly_break_curves(sq, 1.0, nullptr), "((unsigned int)(seg_poly_p) > 1000)");

    /* a contour is not a polygon */
    mat_cont_struc *cont = nullptr;
    ASSERT_EQ(mat__cont_create(4, &cont), 0);
    // The expected text is the expanded polygon check: type 1 in the first record and type 2 in
    // the one after it. It has to match character for character, spaces included.
    const char *poly_text =
        "( ((((mat_cont_struc *) (poly))->flags.type) == 1 && (((mat_cont_struc *) ((poly)+1))->flags.type) == 2 ) )";
    expect(d.draw(cont, 1.0), poly_text);
    expect(d.draw(cont, 1.0, 0, nullptr, &vis), poly_text);
    expect(mat__poly_break_curves(cont, 1.0, &out), poly_text);
    mat__cont_free(cont);

    /* a record that is neither SEG nor CURVE */
    MAT_REC_SET_TYPE(MAT_POLY_EDGE(sq, 2), MAT_CONT_TYPE_DEL);
    EXPECT_EQ(d.draw(sq, 1.0), 20001);
    EXPECT_EQ(log_recorder::checks().size(), 1u);
    // Unlike the point list call, a failed draw here leaves the array with its owner. The starts
    // of edges 0 and 1 are in it, and the destructor of d frees it.
    EXPECT_EQ(d.num, 2); /* the points stored before it */
    log_recorder::clear();
    out = (mat_cont_struc *)1234;
    EXPECT_EQ(mat__poly_break_curves(sq, 1.0, &out), 20001);
    EXPECT_EQ(out, nullptr);
    mat__poly_free(sq);

    /* an open polygon of segments is drawn, but its copy needs a closed one */
    mat_cont_struc *open = nullptr;
    ASSERT_EQ(mat__poly_create(2, &open), 0);
    mat_cont_struc seg[2];
    // Zeroing leaves both end points of the first segment at (0, 0). With the second starting at
    // (100, 0), the drawing holds (0, 0), (100, 0) and the closing (0, 0), which makes three
    // points.
    memset(seg, 0, sizeof seg);
    MAT_REC_SET_TYPE(&seg[0], MAT_CONT_TYPE_SEG);
    MAT_REC_SET_TYPE(&seg[1], MAT_CONT_TYPE_SEG);
    seg[1].e.seg.ps = {100, 0};
    ASSERT_EQ(mat__poly_add_edges(&open, seg, 2), 0);
    ASSERT_EQ(d.draw(open, 1.0), 0);
    EXPECT_EQ(d.num, 3);
    log_recorder::clear();
    // The refusal comes back as 19001, not the 20001 of the argument checks, and the output
    // pointer is still cleared.
    EXPECT_EQ(mat__poly_break_curves(open, 1.0, &out), 19001);
    EXPECT_EQ(out, nullptr);
    mat__poly_free(open);
}

TEST_F(PolyGui, BreakCurvesOfCircleAndSegments)
{
    // Runs the same circle counterclockwise and clockwise, since the island flag and the sign of
    // the area both depend on the direction.
    for (int cw = 0; cw < 2; cw++) {
        const int r = 1000000;
        PEdge e;
        e.p = {-r, 0};
        e.arc = true;
        e.c = {0, 0};
        e.cw = cw;
        mat_cont_struc *circ = build_poly({e});
        ASSERT_NE(circ, nullptr);
        mat_cont_struc *segs = nullptr;
        ASSERT_EQ(mat__poly_break_curves(circ, 1.0, &segs), 0);
        ASSERT_NE(segs, nullptr);
        EXPECT_EQ(MAT_POLY_GET_CHECKED(segs), 1);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(segs), MAT_POLY_GET_ISLAND(circ));
        EXPECT_EQ(MAT_POLY_GET_ISLAND(segs), cw);
        const double theta = chord_deg_for(r, 1.0) * M_PI / 180.0;
        // At this radius the formula gives about 0.06 degrees, so the 0.5 degree floor applies and
        // 720 chords are expected. The polygon has one edge per chord, as its closing point
        // repeats the first.
        const int chords = (int)ceil(2 * M_PI / theta - 1e-9);
        EXPECT_EQ(segs->e.poly.nedge, chords);
        for (int i = 0; i < segs->e.poly.nedge; i++)
            ASSERT_EQ(MAT_REC_TYPE(MAT_POLY_EDGE(segs, i)), MAT_CONT_TYPE_SEG);
        double area = 0;
        ASSERT_EQ(mat__poly_calc_area(segs, &area), 0);
        /* the chords cut off at most (r^2 / 2)(theta - sin theta) each;
         * rounding the points moves the boundary by under a unit */
        const double disc = M_PI * (double)r * r;
        // Sum of the circle segments lost outside the chords. With 720 chords this is about 4e7
        // against a disc of 3.14e12, so the lower bound is tight.
        const double cut = chords * 0.5 * (double)r * r * (theta - sin(theta));
        const double rounding = 2 * M_PI * r * 1.0;
        EXPECT_LE(fabs(area), disc + rounding);
        EXPECT_GE(fabs(area), disc - cut - rounding);
        // A clockwise boundary has positive area here.
        EXPECT_EQ(area > 0, cw == 1);
        mat__poly_free(segs);
        mat__poly_free(circ);
    }

    /* a polygon of segments comes back as a copy */
    mat_cont_struc *sq = build_pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    mat_cont_struc *copy = nullptr;
    ASSERT_EQ(mat__poly_break_curves(sq, 1.0, &copy), 0);
    ASSERT_NE(copy, sq);
    // Room for the header and the five records compared below, with no spare.
    EXPECT_EQ(copy->e.poly.nalloc, 6);
    // The header is left out of the byte compare; its edge count is checked separately.
    EXPECT_EQ(memcmp(copy + 1, sq + 1, 5 * sizeof(mat_cont_struc)), 0);
    EXPECT_EQ(copy->e.poly.nedge, 4);
    mat__cont_free(copy);
    mat__poly_free(sq);
}

TEST_F(PolyGui, BreakCurvesTooFewPoints)
{
    /* a circle that vanishes into one point at this scale */
    mat_cont_struc *small = circle_poly({0, 0}, 100);
    mat_cont_struc *out = (mat_cont_struc *)1234;
    EXPECT_EQ(mat__poly_break_curves(small, 0.001, &out), 20002);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(log_recorder::count_check("num_p > 0"), 1);
    mat__poly_free(small);
}

TEST_F(PolyGui, QuarterTurnsMapEveryPoint)
{
    PEdge a, b, c;
    a.p = {0, 0};
    a.arc = true;
    a.c = {30000, 1000};
    b.p = {60000, 0};
    c.p = {30000, -40000};
    mat_cont_struc *poly = build_poly({a, b, c});
    ASSERT_NE(poly, nullptr);
    Drawing plain;
    ASSERT_EQ(plain.draw(poly, 0.3), 0);
    for (int angle = 0; angle < 4; angle++) {
        for (int mirror = 0; mirror < 2; mirror++) {
            trans tr;
            memset(&tr, 0, sizeof tr);
            // Origin and offset are both nonzero and differ per axis, so applying shift, turn and
            // mirror in the wrong order would show.
            tr.org_x = 17;
            tr.org_y = -5;
            tr.off_x = -1000;
            tr.off_y = 70000;
            tr.angle = angle;
            tr.mirror = mirror;
            Drawing d;
            ASSERT_EQ(d.draw(poly, 0.3, 0, &tr), 0);
            // Quarter turns and mirroring only swap or negate axes, and the drop distance is the
            // same on both, so the number of points must not change. The loop below indexes both
            // arrays with it.
            ASSERT_EQ(d.num, plain.num);
            for (int i = 0; i < d.num; i++) {
                // Works on a copy because the transform writes its result into the point, and the
                // plain drawing is reused for all eight combinations.
                point p = plain.pts[i];
                mat__trans_local2world_p(&p, &tr);
                ASSERT_TRUE(same(p, d.pts[i])) << angle << mirror << " point " << i;
            }
        }
    }
    mat__poly_free(poly);
}

/* ---- random polygons against a long-double oracle ---- */

struct OEdge {
    // Selects which of the later fields hold data: centre, radius, start angle and sweep for arcs,
    // length for segments. The others stay zero.
    bool arc;
    long double psx, psy, pex, pey, pcx, pcy;
    long double rs, a0, sweep; /* arcs: radius at ps, start angle, signed sweep (ccw +) */
    long double len;           /* segments */
};

OEdge oracle_edge(const mat_cont_struc *e)
{
    OEdge o{};
    o.arc = MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE;
    // End points are read through the seg member for arcs too, which relies on both record kinds
    // keeping them in the same place.
    o.psx = e->e.seg.ps.x;
    o.psy = e->e.seg.ps.y;
    o.pex = e->e.seg.pe.x;
    o.pey = e->e.seg.pe.y;
    if (o.arc) {
        o.pcx = e->e.curve.pc.x;
        o.pcy = e->e.curve.pc.y;
        o.rs = hypotl(o.psx - o.pcx, o.psy - o.pcy);
        o.a0 = atan2l(o.psy - o.pcy, o.psx - o.pcx);
        o.sweep = arc_sweep(e->e.curve);
    } else {
        o.len = hypotl(o.pex - o.psx, o.pey - o.psy);
    }
    return o;
}

// Upper end of the parameter u along an edge. For arcs u is an angle in radians, for segments a
// length in units, so values from different edges can't be compared directly.
long double span(const OEdge &o) { return o.arc ? fabsl(o.sweep) : o.len; }

void edge_point(const OEdge &o, long double u, long double *x, long double *y)
{
    if (o.arc) {
        // The parameter grows in the direction of travel, so it is subtracted for a clockwise arc.
        long double a = o.a0 + (o.sweep < 0 ? -u : u);
        *x = o.pcx + o.rs * cosl(a);
        *y = o.pcy + o.rs * sinl(a);
    } else {
        long double t = o.len > 0 ? u / o.len : 0;
        *x = o.psx + (o.pex - o.psx) * t;
        *y = o.psy + (o.pey - o.psy) * t;
    }
}

/* Distance of p to the edge and the parameter of its foot, the parameter
 * taken at or after `after` where the edge allows it (a full turn ends
 * where it starts). */
long double edge_dist(const OEdge &o, long double px, long double py, long double after, long double *u)
{
    if (!o.arc) {
        long double dx = o.pex - o.psx, dy = o.pey - o.psy;
        // Divided by the length once, so t is a distance from the start and not a fraction; an
        // edge of zero length keeps t at 0.
        long double t = o.len > 0 ? ((px - o.psx) * dx + (py - o.psy) * dy) / o.len : 0;
        t = t < 0 ? 0 : (t > o.len ? o.len : t);
        *u = t;
        long double x, y;
        edge_point(o, t, &x, &y);
        return hypotl(px - x, py - y);
    }
    long double s = span(o);
    long double a = atan2l(py - o.pcy, px - o.pcx);
    // Angle travelled from the start in the direction of the arc, brought into the range from 0 to
    // a full turn by the next lines.
    long double v = (o.sweep < 0 ? o.a0 - a : a - o.a0);
    v = fmodl(v, 2 * M_PIl);
    if (v < 0)
        v += 2 * M_PIl;
    /* a point just before the start reads as just under a full turn */
    long double slack = 2.0L / fmaxl(o.rs, 1.0L);
    // Only done while the walk is still near the start; later on, the same angle really belongs to
    // the end of the turn.
    if (v > 2 * M_PIl - slack && after < slack)
        v -= 2 * M_PIl;
    // The closing point of a full circle has angle 0 again. When the walk is already past the
    // start, a full turn is added so that the order along the edge holds.
    if (v + 2 * M_PIl <= s + slack && v < after - slack)
        v += 2 * M_PIl;
    long double radial = fabsl(hypotl(px - o.pcx, py - o.pcy) - o.rs);
    if (v >= -slack && v <= s + slack) {
        *u = fminl(fmaxl(v, 0.0L), s);
        return radial;
    }
    // Outside the sweep the nearest place on the arc is one of its two ends.
    long double d0 = hypotl(px - o.psx, py - o.psy), d1 = hypotl(px - o.pex, py - o.pey);
    *u = d0 < d1 ? 0 : s;
    return fminl(d0, d1);
}

long double dist_to_segment(long double px, long double py, long double ax, long double ay, long double bx,
                            long double by)
{
    long double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    // Here t is a fraction from 0 to 1, and a chord of zero length is treated as a single point.
    long double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return hypotl(ax + t * dx - px, ay + t * dy - py);
}

struct Place {
    // Position on the boundary, ordered first by edge index and then by the parameter on that
    // edge.
    int edge;
    long double u;
};

mat_cont_struc *random_poly(std::mt19937_64 &rng, double *max_r)
{
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    // Spreads sizes evenly over the orders of magnitude, so small shapes turn up as often as huge
    // ones.
    auto logu = [&](double a, double b) { return exp(uni(log(a), log(b))); };
    // Centres within 5e8 leave room for radii up to 1e8 and keep all coordinates inside the 32-bit
    // range.
    const double cx = uni(-5e8, 5e8), cy = uni(-5e8, 5e8);
    *max_r = 0;
    if (uni(0, 1) < 0.2) {
        int r = (int)logu(10, 1e8);
        *max_r = r;
        PEdge e;
        e.p = {(int)cx - r, (int)cy};
        e.arc = true;
        e.c = {(int)cx, (int)cy};
        e.cw = uni(0, 1) < 0.5;
        return build_poly({e});
    }
    const double scale = logu(20, 4e7);
    const int k = 3 + (int)uni(0, 5);
    std::vector<double> ang;
    for (int i = 0; i < k; i++)
        ang.push_back(uni(0, 2 * M_PI));
    // Sorted angles make the vertices go once around the centre.
    std::sort(ang.begin(), ang.end());
    std::vector<point> v;
    for (double a : ang) {
        double rr = scale * uni(0.5, 1.0);
        v.push_back({(int)llround(cx + rr * cos(a)), (int)llround(cy + rr * sin(a))});
    }
    std::vector<PEdge> edges;
    for (int i = 0; i < k; i++) {
        PEdge e;
        e.p = v[i];
        point q = v[(i + 1) % k];
        double mx = (e.p.x + (double)q.x) / 2, my = (e.p.y + (double)q.y) / 2;
        double dx = q.x - (double)e.p.x, dy = q.y - (double)e.p.y, half = hypot(dx, dy) / 2;
        if (half >= 5 && uni(0, 1) < 0.6) {
            // The radius runs from just above half the chord up to 100 times that, capped at 1e8.
            // A radius under half the chord could not reach both end points and the root below
            // would be of a negative number.
            double r = logu(fmax(half * 1.0001, 10), fmin(fmax(half * 1.0001, 10) * 100, 1e8));
            if (r < half * 1.0001)
                r = half * 1.0001;
            // Distance from the middle of the chord to the arc's centre, on a random side of it.
            double h = sqrt(r * r - half * half) * (uni(0, 1) < 0.5 ? -1 : 1);
            e.arc = true;
            // Moves from the chord's middle along its unit normal. Rounding the centre makes the
            // radii at the two ends differ slightly, which is part of why points are allowed a
            // full unit from their edge.
            e.c = {(int)llround(mx - dy / (2 * half) * h), (int)llround(my + dx / (2 * half) * h)};
            e.cw = uni(0, 1) < 0.5;
            *max_r = fmax(*max_r, r);
        }
        edges.push_back(e);
    }
    return build_poly(edges);
}

TEST_F(PolyGui, RandomPolygonsAgainstOracle)
{
#if defined(__SANITIZE_ADDRESS__)
    // Fewer polygons under AddressSanitizer, which slows the run down.
    const int n_polys = 200;
#else
    const int n_polys = 1000;
#endif
    // The fixed seed makes a failing polygon repeatable with the same standard library. An added
    // or removed random draw shifts all polygons that follow.
    std::mt19937_64 rng(20240611);
    int n_checked = 0, n_arcs = 0;
    for (int iter = 0; iter < n_polys; iter++) {
        double max_r = 0;
        mat_cont_struc *poly = random_poly(rng, &max_r);
        ASSERT_NE(poly, nullptr) << iter;
        const double ratio = exp(std::uniform_real_distribution<double>(log(1e-3), log(10.0))(rng));
        const double t = 0.5 / ratio;
        // The drop distance in whole units; it is 0 for ratios above 0.5, and then no point may be
        // missing.
        const double d = floor(fmin(t, 254.0));
        SCOPED_TRACE(testing::Message() << "polygon " << iter << " ratio " << ratio);

        Drawing abs_d, rel_d;
        ASSERT_EQ(abs_d.draw(poly, ratio, 0), 0);
        ASSERT_EQ(rel_d.draw(poly, ratio, 1), 0);

        /* the relative coding decodes to the absolute array */
        ASSERT_EQ(abs_d.num, rel_d.num);
        long long x = 0, y = 0;
        for (int i = 0; i < rel_d.num; i++) {
            x = i == 0 ? rel_d.pts[0].x : x + rel_d.pts[i].x;
            y = i == 0 ? rel_d.pts[0].y : y + rel_d.pts[i].y;
            ASSERT_EQ(x, abs_d.pts[i].x) << i;
            ASSERT_EQ(y, abs_d.pts[i].y) << i;
        }
        ASSERT_GE(abs_d.num, 1);
        ASSERT_TRUE(same(abs_d.pts[abs_d.num - 1], abs_d.pts[0])) << "closes on its first point";

        std::vector<OEdge> edges;
        for (int i = 0; i < poly->e.poly.nedge; i++) {
            edges.push_back(oracle_edge(MAT_POLY_EDGE(poly, i)));
            n_arcs += edges.back().arc;
        }
        const int ne = (int)edges.size();

        /* every point lies within a unit of its edge, in boundary order */
        std::vector<Place> place;
        Place cur = {0, 0};
        std::vector<int> per_edge(ne, 0);
        for (int i = 0; i < abs_d.num; i++) {
            bool found = false;
            // The search moves forward only, so a point stored out of order fails. Edges may be
            // skipped, since all their points can have been dropped.
            for (int e = cur.edge; e < ne && !found; e++) {
                long double u;
                long double dist = edge_dist(edges[e], abs_d.pts[i].x, abs_d.pts[i].y, e == cur.edge ? cur.u : 0, &u);
                if (dist <= 1.0L && (e != cur.edge || u >= cur.u - 1e-9L)) {
                    cur = {e, u};
                    found = true;
                }
            }
            ASSERT_TRUE(found) << "point " << i << " (" << abs_d.pts[i].x << ", " << abs_d.pts[i].y
                               << ") is not within 1 unit of its edge";
            place.push_back(cur);
            per_edge[cur.edge]++;
        }

        /* no full turn yields more than 721 points */
        for (int e = 0; e < ne; e++) {
            if (edges[e].arc) {
                /* the samples, and the start of the next edge when it was kept */
                ASSERT_LE(per_edge[e], (int)(720 * span(edges[e]) / (2 * M_PI)) + 3) << "edge " << e;
            }
        }
        if (ne == 1) {
            ASSERT_LE(abs_d.num, 721);
        }

        /* the boundary between two stored points stays near their chord */
        for (int i = 0; i + 1 < abs_d.num; i++) {
            const Place a = place[i], b = place[i + 1];
            long double ax = abs_d.pts[i].x, ay = abs_d.pts[i].y;
            long double bx = abs_d.pts[i + 1].x, by = abs_d.pts[i + 1].y;
            long double worst = 0, r = 0;
            for (int e = a.edge; e <= b.edge; e++) {
                const OEdge &o = edges[e];
                // Only the part of the boundary between the two points counts: the rest of the
                // first edge, whole edges in between and the beginning of the last one.
                long double u0 = e == a.edge ? a.u : 0, u1 = e == b.edge ? b.u : span(o);
                if (o.arc)
                    r = fmaxl(r, o.rs);
                for (int k = 0; k <= 8; k++) {
                    long double px, py;
                    edge_point(o, u0 + (u1 - u0) * k / 8, &px, &py);
                    worst = fmaxl(worst, dist_to_segment(px, py, ax, ay, bx, by));
                }
            }
            /* with nothing dropped, an arc is walked in steps of exactly the
             * chord angle (the last one shorter) */
            if (d == 0 && a.edge == b.edge && edges[a.edge].arc) {
                const long double rs = edges[a.edge].rs;
                const double step = chord_deg_for((double)rs, ratio) * M_PI / 180.0;
                // The extra 2 / rs covers the rounding of both end points.
                ASSERT_LE((double)(b.u - a.u), step + 2.0 / (double)rs) << "chord " << i;
            }
            // The allowed gap is the tolerance, or the height of a 0.5 degree chord when the angle
            // floor makes that larger: at r 1e8 it is about 950 units. The drop distance and one
            // unit for rounding are added.
            const double bound = fmax(t, (double)r * (1 - cos(0.25 * M_PI / 180))) + d + 1;
            ASSERT_LE((double)worst, bound) << "chord " << i << " edges " << a.edge << ".." << b.edge;
            n_checked++;
        }
        mat__poly_free(poly);
    }
    // Guards against a run that passes because hardly any chords or arcs were generated.
    EXPECT_GT(n_checked, 10000);
    EXPECT_GT(n_arcs, n_polys);
}

} // namespace
