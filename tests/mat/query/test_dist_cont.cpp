/* Distances of contours and outlines: worked cases, random contours with
 * holes and arcs against GEOS (relation, gap and nearest points) in every
 * mode and with bounds, the pruned loops against the exhaustive ones, and
 * planes with a hole index against their unindexed duplicates. */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mat/contour/mat_cont_inh.h"
#include "mat/mat_test_log.h"
#include "mat/query/cont_oracle_util.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_cont.h"
#include "tov/tov_mem.h"

namespace {

// Starting value of the results in cc() and oc(). Its fields are unlikely as real answers (5 is no
// verdict, and the points lie nowhere special), so a call that leaves its result alone is
// recognised by comparing with this.
const mat_dist k_preset = {{7, 7}, {9, 9}, 12345, 5, 5};

// Exact comparison of the seven fields, nearest points included and without tolerance. Two
// searches that find the same gap at different points therefore count as different here.
bool same(const mat_dist &a, const mat_dist &b)
{
    return a.ps.x == b.ps.x && a.ps.y == b.ps.y && a.pe.x == b.pe.x && a.pe.y == b.pe.y && a.dist == b.dist &&
           a.intersect == b.intersect && a.inclusion == b.inclusion;
}

std::string text(const mat_dist &d)
{
    char buf[160];
    snprintf(buf, sizeof buf, "ps %d,%d pe %d,%d dist %d int %d inc %d", d.ps.x, d.ps.y, d.pe.x, d.pe.y, d.dist,
             d.intersect, d.inclusion);
    return buf;
}

// Measures a against b starting from k_preset. An error return is recorded as a non-fatal failure
// together with the last log text, and the result is still handed back, so a caller may go on
// comparing after a failed call. The tests read bound 0 as no limit.
mat_dist cc(const mat_cont_struc *a, const mat_cont_struc *b, int mode, int bound = 0)
{
    mat_dist d = k_preset;
    EXPECT_EQ(mat_dist_cont2cont(a, b, &d, mode, bound), 0) << (log_records().empty() ? "" : log_records().back().text);
    return d;
}

/* An outline of a shape, owned. */
struct Outline {
    outline o;
    // Zeroing comes first because the destructor decides by o.s whether there is anything to free;
    // an uninitialised pointer would be passed to TOV_FREE.
    Outline() { memset(&o, 0, sizeof o); }
    // Delegates to the default constructor so that o is already zeroed when the shape is
    // converted.
    explicit Outline(const shape &sh) : Outline() { EXPECT_EQ(mat_dist_shape_outline(&sh, &o), 0); }
    ~Outline()
    {
        if (o.s)
            TOV_FREE(o.s);
    }
    // Copying is ruled out because two copies would hold the same o.s and free it twice.
    Outline(const Outline &) = delete;
    Outline &operator=(const Outline &) = delete;
};

// Tells whether the outline of a shape kind bounds an area. A point, a MAT_SHAPE_SEG or a
// MAT_SHAPE_CURVE does not, so such an outline cannot surround a contour; MAT_SHAPE_LINE and
// MAT_SHAPE_ARC do count as closed.
bool closed_kind(int type)
{
    return type == MAT_SHAPE_LINE || type == MAT_SHAPE_CIRCLE || type == MAT_SHAPE_SQUARE ||
           type == MAT_SHAPE_RECT || type == MAT_SHAPE_ARC;
}

// The outline counterpart of cc(): builds the outline of sh, measures it against c and frees it on
// return. ps belongs to the outline and pe to the contour, so inclusion 1 means the shape lies
// inside the contour and -1 the reverse.
mat_dist oc(const shape &sh, const mat_cont_struc *c, int mode, int bound = 0)
{
    Outline o(sh);
    mat_dist d = k_preset;
    EXPECT_EQ(mat_dist_outline2cont(&o.o, closed_kind(sh.type), c, mode, bound, &d), 0)
        << (log_records().empty() ? "" : log_records().back().text);
    return d;
}

shape rect_shape(int x, int y, int w, int h)
{
    shape s;
    s.type = MAT_SHAPE_RECT;
    s.s.rect = mat_rect{{x, y}, w, h};
    return s;
}

shape circle_shape(int x, int y, int r)
{
    shape s;
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle = mat_circle{{x, y}, r};
    return s;
}

/* The polygons of a contour as text, for failure messages. */
std::string layout(const mat_cont_struc *c)
{
    // One line of text per polygon. An edge is written by its start point alone, and an arc adds
    // its centre after a tilde, so the end of an edge has to be read from the start of the next
    // one.
    std::string out;
    char buf[160];
    for (const mat_cont_struc *p : polys_of(c)) {
        snprintf(buf, sizeof buf, "%s:", MAT_POLY_GET_ISLAND(p) ? "island" : "hole");
        out += buf;
        for (const Edge &e : edges_of(p)) {
            if (e.type == MAT_CONT_TYPE_CURVE)
                snprintf(buf, sizeof buf, " (%d,%d)~(%d,%d)%s", e.ps.x, e.ps.y, e.pc.x, e.pc.y, e.cw ? "cw" : "");
            else
                snprintf(buf, sizeof buf, " (%d,%d)", e.ps.x, e.ps.y);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

/* One square island with a g x g grid of square and round holes. */
mat_cont_struc *holed_plane(int x0, int y0, int g, int pitch)
{
    // The island is one pitch wider than the grid. With g 4 and pitch 1000 at the origin it spans
    // 0..5000, while the holes run from 500 to 4000, which leaves a solid margin of 500 on the low
    // sides and 1000 on the high ones.
    std::vector<mat_cont_struc *> polys = {fx_rect(x0, y0, x0 + g * pitch + pitch, y0 + g * pitch + pitch, true)};
    for (int i = 0; i < g; i++)
        for (int j = 0; j < g; j++) {
            // Low corner of the cell's hole. Holes are half a pitch wide and half a pitch apart,
            // so neighbours do not touch.
            const int x = x0 + pitch / 2 + i * pitch, y = y0 + pitch / 2 + j * pitch;
            if ((i + j) % 3 == 0) {
                // A round hole is two half-circle arcs about one centre, the second starting where
                // the first ends. For cell (0, 0) at pitch 1000 the centre is (750, 750), and the
                // arcs start at (1000, 750) and (500, 750).
                FxEdge a, b;
                const point c = {x + pitch / 4, y + pitch / 4};
                a.p = point{c.x + pitch / 4, c.y};
                a.is_arc = b.is_arc = true;
                a.c = b.c = c;
                b.p = point{c.x - pitch / 4, c.y};
                polys.push_back(fx_poly({a, b}, false));
            } else {
                polys.push_back(fx_rect(x, y, x + pitch / 2, y + pitch / 2, false));
            }
        }
    mat_cont_struc *c = fx_cont(polys);
    // Builds the hole index. The call gets the address of c, so the pointer to return is the one
    // it holds afterwards.
    EXPECT_EQ(mat__cont_make_inh(&c), 0);
    return c;
}

class DistCont : public ::testing::Test {
  protected:
    void SetUp() override { log_clear(); }
    // A test must end without recorded checks. One that provokes a check on purpose has to clear
    // the recorder itself, as BadArguments does.
    void TearDown() override { EXPECT_TRUE(log_recorder::checks().empty()); }
    Geos geos;
};

/* ---- the worked cases ---- */

TEST_F(DistCont, SquaresSharingAnEdgeTouch)
{
    mat_cont_struc *a = fx_cont({fx_rect(0, 0, 100, 100, true)});
    mat_cont_struc *b = fx_cont({fx_rect(100, 20, 200, 80, true)});
    // The shared stretch is x 100, y 20..80. Which point of it gets reported is left open, so y is
    // checked as a range, but both nearest points must coincide.
    const mat_dist d = cc(a, b, DIST_MODE_FULL);
    EXPECT_EQ(d.dist, 0);
    EXPECT_EQ(d.intersect, 1);
    EXPECT_EQ(d.inclusion, 0);
    EXPECT_EQ(d.ps.x, 100);
    EXPECT_TRUE(d.ps.x == d.pe.x && d.ps.y == d.pe.y) << text(d);
    EXPECT_GE(d.ps.y, 20);
    EXPECT_LE(d.ps.y, 80);
    mat__cont_free(a);
    mat__cont_free(b);
}

TEST_F(DistCont, SmallSquareInsideLarge)
{
    mat_cont_struc *large = fx_cont({fx_rect(0, 0, 1000, 1000, true)});
    mat_cont_struc *small = fx_cont({fx_rect(100, 150, 500, 500, true)});
    // The margins are 100 on the left, 150 below and 500 on the other two sides, so the left one
    // decides. The gap of a contained contour is reported as a negative dist, and the nearest
    // points are x 100 on the small square and x 0 on the large one.
    mat_dist d = cc(small, large, DIST_MODE_FULL);
    EXPECT_EQ(d.dist, -100);
    EXPECT_EQ(d.inclusion, 1);
    EXPECT_EQ(d.intersect, 0);
    EXPECT_EQ(d.ps.x, 100);
    EXPECT_EQ(d.pe.x, 0);
    d = cc(large, small, DIST_MODE_FULL);
    EXPECT_EQ(d.dist, -100);
    EXPECT_EQ(d.inclusion, -1);
    EXPECT_EQ(d.ps.x, 0);
    for (int order = 0; order < 2; order++) {
        // INT_ONLY gives a verdict rather than a measurement: containment also sets intersect to
        // 1, dist is a fixed -1 instead of -100, and inclusion still tells which one is inside.
        d = cc(order ? large : small, order ? small : large, DIST_MODE_INT_ONLY);
        EXPECT_EQ(d.dist, -1);
        EXPECT_EQ(d.intersect, 1);
        EXPECT_EQ(d.inclusion, order ? -1 : 1);
    }
    mat__cont_free(large);
    mat__cont_free(small);
}

/* The large one's hole lies inside the small one: they overlap, and dist
 * is the gap between the nearest edges (hole to small: 50). */
TEST_F(DistCont, HoleOfTheOuterInsideTheInner)
{
    mat_cont_struc *large = fx_cont({fx_rect(0, 0, 1000, 1000, true), fx_rect(150, 150, 250, 250, false)});
    mat_cont_struc *small = fx_cont({fx_rect(100, 100, 300, 300, true)});
    for (int order = 0; order < 2; order++) {
        // No edges cross here, yet the small square covers both the hole and solid ground around
        // it. The outer border is 100 away and the hole 50, so 50 wins, and it stays positive
        // because neither contour contains the other.
        const mat_dist d = order ? cc(large, small, DIST_MODE_FULL) : cc(small, large, DIST_MODE_FULL);
        EXPECT_EQ(d.intersect, 1) << order;
        EXPECT_EQ(d.inclusion, 0) << order;
        EXPECT_EQ(d.dist, 50) << order;
    }
    mat__cont_free(large);
    mat__cont_free(small);
}

TEST_F(DistCont, ClosedOutlineAroundAHole)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000, 1000, true), fx_rect(400, 420, 600, 600, false)});
    // The rectangle's edges meet none of the contour's, but its area takes in the whole hole plus
    // part of the island. For a closed outline that is an overlap with dist 0, unlike the contour
    // pair above, which reports its edge gap.
    const mat_dist d = oc(rect_shape(300, 300, 400, 400), c, DIST_MODE_FULL);
    EXPECT_EQ(d.dist, 0);
    EXPECT_EQ(d.intersect, 1);
    EXPECT_EQ(d.inclusion, 0);
    /* the start of the hole's first edge */
    EXPECT_EQ(d.ps.x, 400);
    EXPECT_EQ(d.ps.y, 420);
    EXPECT_TRUE(d.ps.x == d.pe.x && d.ps.y == d.pe.y);
    /* an open outline (a segment inside the island, around nothing) */
    shape seg;
    seg.type = MAT_SHAPE_SEG;
    seg.s.seg = mat_seg{{300, 300}, {700, 300}};
    // The segment runs at y 300 below a hole that begins at y 420, and the outer border is 300
    // away. The hole is nearer, which gives 120, negative because the segment lies inside the
    // island.
    const mat_dist s = oc(seg, c, DIST_MODE_FULL);
    EXPECT_EQ(s.inclusion, 1);
    EXPECT_EQ(s.dist, -120);
    mat__cont_free(c);
}

TEST_F(DistCont, IslandsOnBothSides)
{
    // One island lies inside the big square and the other wholly outside it. Neither inclusion
    // holds for the contour as a whole, so the result is an overlap, with the positive edge gap of
    // 100 from x 100 to x 0.
    mat_cont_struc *two = fx_cont({fx_rect(100, 130, 200, 200, true), fx_rect(2000, 0, 2100, 100, true)});
    mat_cont_struc *big = fx_cont({fx_rect(0, 0, 1000, 1000, true)});
    for (int order = 0; order < 2; order++) {
        const mat_dist d = order ? cc(big, two, DIST_MODE_FULL) : cc(two, big, DIST_MODE_FULL);
        EXPECT_EQ(d.intersect, 1);
        EXPECT_EQ(d.inclusion, 0);
        EXPECT_EQ(d.dist, 100);
    }
    mat__cont_free(two);
    mat__cont_free(big);
}

TEST_F(DistCont, DisjointBoxesEmptyAndDeletedContours)
{
    mat_cont_struc *a = fx_cont({fx_rect(0, 0, 100, 100, true)});
    mat_cont_struc *b = fx_cont({fx_rect(300, 0, 400, 100, true)});
    mat_dist d = cc(a, b, DIST_MODE_INT_ONLY);
    // INT_ONLY on separate boxes returns without writing the result, so the preset survives. A
    // caller who reads the verdict must clear intersect and inclusion beforehand, as
    // ContourPairsAgainstGeos does.
    EXPECT_TRUE(same(d, k_preset)) << text(d);
    d = cc(a, b, DIST_MODE_FULL);
    EXPECT_EQ(d.dist, 200);

    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    /* a contour whose every record is deleted holds no polygon */
    mat_cont_struc *gone = fx_cont({fx_rect(0, 0, 50, 50, true)});
    // Deletes the records from the third on. The first two stay, and the record count is left as
    // it was, so the contour still looks populated until its record types are read.
    for (int i = 2; i < gone->e.hdr.nrec; i++)
        MAT_REC_SET_TYPE(&gone[i], MAT_CONT_TYPE_DEL);
    // With nothing to measure against, the result is written out as no contact at INT_MAX, in
    // contrast to the untouched preset above.
    const mat_dist none = {{0, 0}, {0, 0}, INT_MAX, 0, 0};
    for (mat_cont_struc *e : {empty, gone})
        for (int mode : {DIST_MODE_FULL, DIST_MODE_NON_INT}) {
            EXPECT_TRUE(same(cc(e, a, mode), none)) << text(cc(e, a, mode));
            EXPECT_TRUE(same(cc(a, e, mode), none));
            EXPECT_TRUE(same(oc(circle_shape(20, 20, 100), e, mode), none));
        }
    mat__cont_free(a);
    mat__cont_free(b);
    mat__cont_free(empty);
    mat__cont_free(gone);
}

TEST_F(DistCont, BoundLeavesFartherPairsUnmeasured)
{
    mat_cont_struc *a = fx_cont({fx_rect(0, 0, 100, 100, true)});
    mat_cont_struc *b = fx_cont({fx_rect(180, -50, 300, 60, true)});
    // The gap is 180 - 100 = 80. With a bound of 50 the search may give up and leave INT_MAX, or
    // report some distance, but that may not be below the true 80.
    const mat_dist far = cc(a, b, DIST_MODE_FULL, 50);
    EXPECT_TRUE(far.dist == INT_MAX || far.dist >= 80) << text(far);
    // A bound of 100 covers the gap, so the result has to equal the unbounded one in every field.
    const mat_dist near = cc(a, b, DIST_MODE_FULL, 100);
    EXPECT_EQ(near.dist, 80);
    EXPECT_TRUE(same(near, cc(a, b, DIST_MODE_FULL)));
    mat__cont_free(a);
    mat__cont_free(b);
}

TEST_F(DistCont, CircleOutlineAroundAndThroughContours)
{
    mat_cont_struc *sq = fx_cont({fx_rect(-100, -100, 100, 100, true)});
    mat_dist d = oc(circle_shape(0, 0, 1000), sq, DIST_MODE_FULL);
    EXPECT_EQ(d.inclusion, -1);
    EXPECT_LT(d.dist, 0);
    // The corners of the square lie 141.4 from the centre, so the nearest gap to the circle is
    // about 858.6. It is negative because the contour is inside the outline.
    EXPECT_NEAR(d.dist, -(1000 - 100 * sqrt(2.0)), 1.5);
    /* in INT_ONLY the circle piece's touch test already sees the
     * contour's edges in its disk: an overlap */
    d = oc(circle_shape(0, 0, 1000), sq, DIST_MODE_INT_ONLY);
    EXPECT_TRUE(d.intersect == 1 || (d.inclusion == -1 && d.dist == -1)) << text(d);
    /* the square's outline around the same contour reaches the polygon
     * test */
    shape big;
    big.type = MAT_SHAPE_SQUARE;
    big.s.square = mat_square{{0, 0}, 1000};
    d = oc(big, sq, DIST_MODE_INT_ONLY);
    EXPECT_EQ(d.inclusion, -1) << text(d);
    EXPECT_EQ(d.dist, -1);
    /* a ring whose hole lies inside the circle and island outside it */
    mat_cont_struc *ring = fx_cont({fx_rect(-1000, -1000, 1000, 1000, true), fx_rect(-100, -100, 100, 100, false)});
    for (int mode : {DIST_MODE_FULL, DIST_MODE_NON_INT}) {
        // The circle of radius 500 passes between the hole, whose corners are 141.4 out, and the
        // border at 1000. No edges meet, but the disk holds the hole and part of the island, which
        // both modes must call an overlap.
        d = oc(circle_shape(0, 0, 500), ring, mode);
        EXPECT_EQ(d.dist, 0) << mode;
        EXPECT_EQ(d.intersect, 1) << mode;
        EXPECT_EQ(d.inclusion, 0) << mode;
    }
    mat__cont_free(sq);
    mat__cont_free(ring);
}

TEST_F(DistCont, SegmentInsideAHoleOfAnIndexedPlane)
{
    mat_cont_struc *plane = holed_plane(0, 0, 4, 1000);
    char is = 0;
    // Without this check the test could pass on the plain search and say nothing about the index.
    ASSERT_EQ(mat__cont_is_ind_inh(plane, &is), 0);
    ASSERT_TRUE(is);
    /* hole (1, 0) spans 1500..2000 x 500..1000 */
    shape seg;
    seg.type = MAT_SHAPE_SEG;
    seg.s.seg = mat_seg{{1600, 700}, {1800, 700}};
    // Inside a hole means outside the contour, so the gap is positive and inclusion 0. The left
    // wall at x 1500 is 100 away, while the right and lower walls are 200 off and the upper one
    // 300.
    mat_dist d = oc(seg, plane, DIST_MODE_FULL);
    EXPECT_EQ(d.inclusion, 0);
    EXPECT_EQ(d.intersect, 0);
    EXPECT_EQ(d.dist, 100);
    /* between the holes: inside the plane */
    seg.s.seg = mat_seg{{1100, 600}, {1100, 900}};
    // The nearest hole is the round one of cell (0, 0), whose rightmost point is (1000, 750), 100
    // from the segment; the square hole at x 1500 is 400 away.
    d = oc(seg, plane, DIST_MODE_FULL);
    EXPECT_EQ(d.inclusion, 1);
    EXPECT_EQ(d.dist, -100);
    mat__cont_free(plane);
}

TEST_F(DistCont, HalfCircleTestPoint)
{
    // The chord of a half circle runs through its centre, so the end points do not show on which
    // side the arc lies. Only the direction flag does, and both values are tried.
    for (int cw = 0; cw < 2; cw++) {
        mat_cont_struc e;
        memset(&e, 0, sizeof e);
        MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_CURVE);
        e.e.curve.ps = point{1100, 0};
        e.e.curve.pe = point{900, 0};
        e.e.curve.pc = point{1000, 0};
        MAT_CURVE_SET_CW(e.e.curve.flags, cw);
        point p = {0, 0};
        ASSERT_EQ(mat_dist_edge_test_point(&e, &p), 0);
        /* a quarter turn from ps around pc in the arc's direction */
        EXPECT_EQ(p.x, 1000);
        EXPECT_EQ(p.y, cw ? -100 : 100);
    }
}

TEST_F(DistCont, BadArguments)
{
    mat_cont_struc *a = fx_cont({fx_rect(0, 0, 100, 100, true)});
    mat_dist d = k_preset;
    EXPECT_EQ(mat_dist_cont2cont(a, nullptr, &d, DIST_MODE_FULL, 0), 15001);
    // Points at a record within the contour instead of its first one.
    EXPECT_EQ(mat_dist_cont2cont(&a[4], a, &d, DIST_MODE_FULL, 0), 15001);
    outline empty;
    memset(&empty, 0, sizeof empty);
    EXPECT_EQ(mat_dist_outline2cont(&empty, true, a, DIST_MODE_FULL, 0, &d), 15001);
    // The rejected calls must leave the result as it was.
    EXPECT_TRUE(same(d, k_preset));
    // Preset to -1 so that the count of 1 below can only come from the call.
    int n = -1;
    bool inter = false, rel = false;
    EXPECT_EQ(mat_dist_polys_in_cont(a, a, 0, &inter, &rel), 15001);
    EXPECT_EQ(mat_dist_count_polys(a, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_GE(log_internal_count("n_poly > 0"), 1);
    // The failed check was intended; it is cleared here because TearDown accepts none.
    log_recorder::clear();
    mat__cont_free(a);
}

/* ---- random surfaces against GEOS ---- */

const int k_pairs = test_count(2000, 60);

/* The relation expected of a result. */
std::string judge(const mat_dist &d, const SurfaceTruth &t, bool exact_gap)
{
    // Slack in coordinate units between our integer distance and the gap found by GEOS. An empty
    // string from this function means that the result agrees.
    const double tol = 2.25;
    switch (t.rel) {
    // Touching boundaries get no tolerance: dist has to be exactly 0, even if one surface would
    // otherwise lie inside the other.
    case REL_MEET:
        if (d.dist != 0 || d.intersect != 1 || d.inclusion != 0)
            return "boundaries meet";
        return "";
    case REL_1_IN_2:
    case REL_2_IN_1:
        if (d.inclusion != (t.rel == REL_1_IN_2 ? 1 : -1) || d.intersect != 0)
            return "inclusion";
        if (exact_gap && fabs(-d.dist - t.gap) > tol)
            return "gap inside";
        return "";
    case REL_APART:
        if (d.inclusion != 0 || d.intersect != 0)
            return "apart";
        if (exact_gap && fabs(d.dist - t.gap) > tol)
            return "gap apart";
        return "";
    default:
        // A mixed relation fixes the verdict alone; dist is not judged, and the callers skip the
        // nearest points as well.
        if (d.intersect != 1 || d.inclusion != 0)
            return "overlap";
        return "";
    }
}

TEST_F(DistCont, ContourPairsAgainstGeos)
{
    // The fixed seed repeats the same pairs on each run. The bound further down is drawn from the
    // same generator, and only for pairs without a fault so far, so a change in one verdict also
    // changes the pairs that follow.
    Rng rng(1911);
    int counts[5] = {0, 0, 0, 0, 0}, fragile_pairs = 0;
    for (int n = 0; n < k_pairs; n++) {
        TwinCont a, b;
        a.make(geos, rng, 20000);
        b.make(geos, rng, 20000);
        const SurfaceTruth t = surface_truth(geos, a.boundary, a.area, b.boundary, b.area);
        const mat_dist full = cc(a.cont, b.cont, DIST_MODE_FULL);
        // The checks below form a chain: each runs only while fault is empty, so the first
        // disagreement is the one reported.
        std::string fault = judge(full, t, true);
        if (fault.empty() && t.rel != REL_MIXED) {
            if (geos_dist_to(geos, a.boundary, full.ps) > 2.5 || geos_dist_to(geos, b.boundary, full.pe) > 2.5)
                fault = "nearest points off their boundaries";
        }
        if (fault.empty()) {
            /* the pruned loop against the reading of every pair */
            mat_dist_cont_set_exhaustive(1);
            const mat_dist ref = cc(a.cont, b.cont, DIST_MODE_FULL);
            // The switch stays set between calls. Left on, it would make the next pairs compare
            // the exhaustive loop with itself.
            mat_dist_cont_set_exhaustive(0);
            if (!same(ref, full))
                fault = "pruned loop differs: " + text(ref);
        }
        if (fault.empty() && full.intersect == 0 && full.inclusion == 0 &&
            !same(cc(a.cont, b.cont, DIST_MODE_NON_INT), full))
            fault = "NON_INT differs without contact";
        if (fault.empty()) {
            mat_dist io = k_preset;
            // Cleared because INT_ONLY may leave a separate pair's result untouched, and the
            // preset 5 would then read as an overlap.
            io.intersect = 0;
            io.inclusion = 0;
            ASSERT_EQ(mat_dist_cont2cont(a.cont, b.cont, &io, DIST_MODE_INT_ONLY, 0), 0);
            // INT_ONLY folds containment into intersect, so the expected flag joins both parts of
            // the full verdict.
            const int want = full.intersect || full.inclusion != 0;
            if (io.intersect != want || (full.inclusion != 0 && io.inclusion != full.inclusion))
                fault = "INT_ONLY " + text(io);
        }
        if (fault.empty()) {
            const int bound = (int)rng.range(1, 20000);
            const mat_dist bd = cc(a.cont, b.cont, DIST_MODE_FULL, bound);
            const long long gap = full.dist < 0 ? -(long long)full.dist : full.dist;
            // A gap within the bound, or an overlap, must come out unchanged. Beyond the bound a
            // sentinel or a larger value is fine, but not a smaller one: for a gap of 80 and bound
            // 50, INT_MAX and 90 pass and 60 fails.
            if (full.intersect || gap <= bound) {
                if (!same(bd, full))
                    fault = "bound " + std::to_string(bound) + " changes " + text(bd);
            } else if (bd.dist != INT_MAX && bd.dist != -INT_MAX && (bd.dist < 0 ? -(long long)bd.dist : bd.dist) < gap) {
                fault = "bound " + std::to_string(bound) + " gives less: " + text(bd);
            }
        }
        if (!fault.empty()) {
            /* left out when the verdict moves with B by 2 units */
            bool fr = t.rel != REL_MEET && t.gap < 2.0;
            // Tries B shifted by -2 and +2 in x, then in y. If one shift changes the relation by
            // GEOS, the pair sits too close to a limit to settle who is right.
            for (int m = 0; m < 4 && !fr; m++) {
                GEOSGeometry *moved = multipolygon(geos, b.parts, m < 2 ? (m ? 2 : -2) : 0, m >= 2 ? (m == 3 ? 2 : -2) : 0);
                GEOSGeometry *mb = GEOSBoundary_r(geos.h, moved);
                fr = surface_truth(geos, a.boundary, a.area, mb, moved).rel != t.rel;
                GEOSGeom_destroy_r(geos.h, mb);
                GEOSGeom_destroy_r(geos.h, moved);
            }
            if (fr) {
                // A fragile pair is skipped before the tally, so it does not help to meet the
                // minimum per relation, and too many of them fail the test below.
                fragile_pairs++;
                continue;
            }
            ADD_FAILURE() << "pair " << n << " (" << relation_name(t.rel) << ", gap " << t.gap << "): " << fault
                          << "; ours " << text(full);
            break;
        }
        counts[t.rel]++;
    }
    RecordProperty("fragile", fragile_pairs);
    EXPECT_LT(fragile_pairs, k_pairs / 20);
    // Guards against a generator that no longer produces some relation. With 2000 pairs each of
    // the five must occur 10 times; with 60 the integer division gives 0 and this asks nothing.
    for (int r = 0; r < 5; r++)
        EXPECT_GE(counts[r], k_pairs / 200) << relation_name((Relation)r);
}

TEST_F(DistCont, OutlinesAgainstGeos)
{
    Rng rng(1912);
    ShapeGen gen{rng, 20000, true, 1.0};
    const int kinds[] = {MAT_SHAPE_POINT,  MAT_SHAPE_SEG,    MAT_SHAPE_CURVE, MAT_SHAPE_LINE,
                         MAT_SHAPE_CIRCLE, MAT_SHAPE_SQUARE, MAT_SHAPE_RECT,  MAT_SHAPE_ARC};
    const int per_kind = k_pairs / 2;
    // The tallies restart for each kind, so a kind that rarely meets or lies inside the contour
    // cannot hide behind the others.
    for (int kind : kinds) {
        int counts[5] = {0, 0, 0, 0, 0}, fragile_pairs = 0;
        for (int n = 0; n < per_kind; n++) {
            TwinCont b;
            b.make(geos, rng, 20000);
            shape a;
            if (kind == MAT_SHAPE_POINT) {
                a.type = MAT_SHAPE_POINT;
                a.s.point = gen.pt();
            } else {
                a = gen.make(kind);
            }
            GeoShape ga(geos, a);
            const SurfaceTruth t = surface_truth(geos, ga.boundary, ga.area, b.boundary, b.area);
            const mat_dist full = oc(a, b.cont, DIST_MODE_FULL);
            std::string fault = judge(full, t, true);
            if (fault.empty() && t.rel != REL_MIXED) {
                /* a circle piece whose disk holds part of the contour
                 * reports a point of the contour for both */
                const bool circle_overlap = kind == MAT_SHAPE_CIRCLE && t.rel == REL_MEET;
                // The exemption covers ps alone; pe must still lie on the contour's boundary.
                if ((!circle_overlap && geos_dist_to(geos, ga.boundary, full.ps) > 2.5) ||
                    geos_dist_to(geos, b.boundary, full.pe) > 2.5)
                    fault = "nearest points off their boundaries";
            }
            if (fault.empty()) {
                mat_dist_cont_set_exhaustive(1);
                const mat_dist ref = oc(a, b.cont, DIST_MODE_FULL);
                mat_dist_cont_set_exhaustive(0);
                if (!same(ref, full))
                    fault = "pruned loop differs: " + text(ref);
            }
            if (fault.empty()) {
                Outline o(a);
                mat_dist io = k_preset;
                // Unlike in the contour test, io keeps its preset verdict, so a separate pair
                // passes only if the call writes both intersect and inclusion.
                ASSERT_EQ(mat_dist_outline2cont(&o.o, closed_kind(kind), b.cont, DIST_MODE_INT_ONLY, 0, &io), 0);
                const int want = full.intersect || full.inclusion != 0;
                if ((io.intersect || io.inclusion != 0) != want)
                    fault = "INT_ONLY " + text(io);
            }
            if (fault.empty()) {
                const int bound = (int)rng.range(1, 20000);
                const mat_dist bd = oc(a, b.cont, DIST_MODE_FULL, bound);
                const long long gap = full.dist < 0 ? -(long long)full.dist : full.dist;
                if (full.intersect || gap <= bound) {
                    // The nearest points are not compared here, so a bounded search may settle on
                    // another pair of points at the same distance.
                    if (bd.dist != full.dist || bd.intersect != full.intersect || bd.inclusion != full.inclusion)
                        fault = "bound " + std::to_string(bound) + " changes " + text(bd);
                } else if (bd.dist != INT_MAX && bd.dist != -INT_MAX &&
                           (bd.dist < 0 ? -(long long)bd.dist : bd.dist) < gap) {
                    fault = "bound " + std::to_string(bound) + " gives less: " + text(bd);
                }
            }
            if (!fault.empty()) {
                bool fr = t.rel != REL_MEET && t.gap < 2.0;
                const int moves[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
                for (int m = 0; m < 4 && !fr; m++) {
                    shape moved = a;
                    // Here the shape is shifted and the contour stays, the reverse of the contour
                    // test.
                    shift_shape(moved, moves[m][0], moves[m][1]);
                    GeoShape gm(geos, moved);
                    fr = surface_truth(geos, gm.boundary, gm.area, b.boundary, b.area).rel != t.rel;
                }
                if (fr) {
                    fragile_pairs++;
                    continue;
                }
                ADD_FAILURE() << "kind " << kind << " pair " << n << " (" << relation_name(t.rel) << ", gap "
                              << t.gap << "): " << fault << "; ours " << text(full) << " " << shape_text(a);
                break;
            }
            counts[t.rel]++;
        }
        EXPECT_LT(fragile_pairs, per_kind / 20) << kind;
        EXPECT_GT(counts[REL_APART], per_kind / 50) << kind;
        EXPECT_GE(counts[REL_1_IN_2] + counts[REL_2_IN_1], per_kind / 200) << kind;
        // A single point hardly ever lands exactly on a boundary, so no minimum of meetings is
        // asked of it.
        if (kind != MAT_SHAPE_POINT) {
            EXPECT_GT(counts[REL_MEET], per_kind / 100) << kind;
        }
    }
}

/* ---- planes with a hole index ---- */

TEST_F(DistCont, IndexedPlaneMatchesItsUnindexedDuplicate)
{
    const int g = 50, pitch = 1000;
    mat_cont_struc *plane = holed_plane(0, 0, g, pitch), *dup = nullptr;
    // The duplicate has the same polygons but no index, which the checks below confirm. A
    // difference in the answers therefore comes from the indexed search.
    ASSERT_EQ(mat__cont_dup(plane, &dup), 0);
    char is = 0;
    ASSERT_EQ(mat__cont_is_ind_inh(plane, &is), 0);
    ASSERT_TRUE(is);
    ASSERT_EQ(mat__cont_is_ind_inh(dup, &is), 0);
    ASSERT_FALSE(is);
    Rng rng(1913);
    ShapeGen gen{rng, 1500, true, 1.0};
    const int extent = g * pitch + pitch;
    auto place = [&](shape &sh) {
        // Offsets reach 1000 past the plane on both sides, so shapes fall outside it, across its
        // border and among the holes.
        shift_shape(sh, (int)rng.range(-1000, extent + 1000), (int)rng.range(-1000, extent + 1000));
    };
    /* in INT_ONLY only the verdict counts: the indexed search measures
     * as FULL with bound 1 there */
    int mode_now = DIST_MODE_FULL;
    // Reads mode_now by reference, so the loops must set it before they compare. In FULL the
    // nearest points are ignored, since on a regular grid several holes can be equally near.
    auto agree = [&](const mat_dist &x, const mat_dist &y) {
        if (mode_now == DIST_MODE_INT_ONLY)
            return (x.intersect || x.inclusion) == (y.intersect || y.inclusion);
        /* overlapping surfaces: the first overlap found is reported, and
         * the index visits the holes in its own order */
        if (x.intersect && y.intersect)
            return x.inclusion == 0 && y.inclusion == 0;
        return x.dist == y.dist && x.intersect == y.intersect && x.inclusion == y.inclusion;
    };
    const int queries = test_count(1500, 40);
    int inside = 0;
    for (int n = 0; n < queries; n++) {
        const int kind = k_kinds[n % 8];
        // Every third query has a bound. As 3 and 8 share no factor, each kind comes up both with
        // and without one.
        const int bound = n % 3 == 0 ? (int)rng.range(1, 3000) : 0;
        if (kind != MAT_SHAPE_CONT) {
            shape sh = gen.make(kind);
            place(sh);
            for (int mode : {DIST_MODE_FULL, DIST_MODE_INT_ONLY}) {
                mode_now = mode;
                const mat_dist x = oc(sh, plane, mode, bound), y = oc(sh, dup, mode, bound);
                ASSERT_TRUE(agree(x, y)) << n << " kind " << kind << " mode " << mode << ": " << text(x) << " / "
                                         << text(y) << " " << shape_text(sh);
                // Counted in FULL mode alone, so a query adds at most one.
                inside += mode == DIST_MODE_FULL && x.inclusion == 1;
            }
            continue;
        }
        /* a small contour, or an indexed plane of its own */
        mat_cont_struc *c = nullptr, *cdup = nullptr;
        // n % 16 == 7 implies n % 8 == 7, so this branch depends on MAT_SHAPE_CONT standing at
        // index 7 of k_kinds. A reordered table would silently end the plane against plane
        // queries.
        if (n % 16 == 7) {
            c = holed_plane((int)rng.range(-2000, extent), (int)rng.range(-2000, extent), 4, (int)rng.range(100, 900));
        } else {
            TwinCont t;
            t.make(geos, rng, 1500);
            c = t.cont;
            // Hands the contour over: c is freed at the end of the query, and t must not keep a
            // pointer to it.
            t.cont = nullptr;
            /* moved record by record */
            const int dx = (int)rng.range(-1000, extent + 1000), dy = (int)rng.range(-1000, extent + 1000);
            auto mv = [&](point &p) {
                p.x += dx;
                p.y += dy;
            };
            for (int i = 0; i < c->e.hdr.nrec; i++) {
                mat_cont_struc *r = &c[i];
                const int type = MAT_REC_TYPE(r);
                if (type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE) {
                    // Segments and arcs are both reached through e.seg for their end points; the
                    // centre exists for arcs alone and is moved separately.
                    mv(r->e.seg.ps);
                    mv(r->e.seg.pe);
                    if (type == MAT_CONT_TYPE_CURVE)
                        mv(r->e.curve.pc);
                } else if (type == MAT_CONT_TYPE_LIM) {
                    // The stored boxes have to move with the edges, or they would no longer
                    // enclose them and a search that relies on them would go wrong.
                    limits &l = r->e.lim.limits;
                    l.x_min += dx;
                    l.x_max += dx;
                    l.y_min += dy;
                    l.y_max += dy;
                }
            }
        }
        ASSERT_EQ(mat__cont_dup(c, &cdup), 0);
        for (int mode : {DIST_MODE_FULL, DIST_MODE_INT_ONLY}) {
            mode_now = mode;
            // Both operand orders are run, so the indexed plane is met as first and as second
            // argument.
            for (int order = 0; order < 2; order++) {
                mat_dist x = k_preset, y = k_preset;
                if (order) {
                    x = cc(plane, c, mode, bound);
                    y = cc(dup, cdup, mode, bound);
                } else {
                    x = cc(c, plane, mode, bound);
                    y = cc(cdup, dup, mode, bound);
                }
                ASSERT_TRUE(agree(x, y)) << n << " contour, mode " << mode << " order " << order << " bound "
                                         << bound << ": " << text(x) << " / " << text(y) << "\n"
                                         << layout(c);
            }
        }
        mat__cont_free(c);
        mat__cont_free(cdup);
    }
    // Makes sure that enough shapes really lay in the solid part of the plane; agreement on
    // distant shapes alone would prove little about the index.
    EXPECT_GT(inside, queries / 20);
    mat__cont_free(plane);
    mat__cont_free(dup);
}

} // namespace
