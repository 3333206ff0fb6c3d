/* Shape fits and measures of contours: rectangle, stadium, circle, rounded
 * and chamfered rectangles, covering-rectangle direction (against the
 * shapes' known parameters); inner rectangle and pin boxes (against GEOS),
 * points along edges, box containment. */
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <array>
#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont_fit.h"
#include "mat/contour/mat_cont_measure.h"
#include "mat/query/cont_oracle_util.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"

namespace {

/* A W x H rectangle at (x0, y0), clockwise, each corner (upper right,
 * upper left, lower left, lower right) cut by leg[k] > 0: an arc of that
 * radius when round, else a 45-degree chamfer of that leg. */
mat_cont_struc *cut_rect(int x0, int y0, int W, int H, const int leg[4], bool round)
{
    // One corner as the clockwise walk meets it: `at` is the sharp corner, `in` the point where
    // the cut begins, `out` where it ends, `c` the centre of the rounding arc.
    struct corner {
        point at, in, out, c;
    };
    /* walked clockwise: upper left, upper right, lower right, lower left */
    auto mk = [&](int k) {
        // k follows the order of `leg` (upper right, upper left, lower left, lower right), not the
        // order of the walk.
        int r = leg[k];
        switch (k) {
        case 1: /* upper left */
            // For x0 = y0 = 0, H = 4000, r = 100 the walk comes up the left side to (0, 3900),
            // leaves along the top from (100, 4000), and the arc centre is (100, 3900).
            return corner{{x0, y0 + H}, {x0, y0 + H - r}, {x0 + r, y0 + H}, {x0 + r, y0 + H - r}};
        case 0: /* upper right */
            return corner{{x0 + W, y0 + H}, {x0 + W - r, y0 + H}, {x0 + W, y0 + H - r}, {x0 + W - r, y0 + H - r}};
        case 3: /* lower right */
            return corner{{x0 + W, y0}, {x0 + W, y0 + r}, {x0 + W - r, y0}, {x0 + W - r, y0 + r}};
        default: /* lower left */
            return corner{{x0, y0}, {x0 + r, y0}, {x0, y0 + r}, {x0 + r, y0 + r}};
        }
    };
    std::vector<FxEdge> edges;
    // Leg indices in walking order. Any other order would cross the outline or turn it
    // counter-clockwise, and the arcs below are marked clockwise.
    for (int k : {1, 0, 3, 2}) {
        corner c = mk(k);
        // A zero leg keeps the corner sharp: one vertex instead of two, so no edge of zero length
        // arises there.
        if (leg[k] <= 0) {
            FxEdge e;
            e.p = c.at;
            edges.push_back(e);
            continue;
        }
        // An edge is given by its start point and runs to the start of the next one. The cut is
        // therefore the edge from `a` to `b`; left without the arc flag it is the straight
        // chamfer.
        FxEdge a;
        a.p = c.in;
        if (round) {
            a.is_arc = true;
            a.c = c.c;
            a.cw = true;
        }
        edges.push_back(a);
        // Starts the straight side that leads to the next corner's `in` point.
        FxEdge b;
        b.p = c.out;
        edges.push_back(b);
    }
    return fx_poly(edges, true);
}

/* A rectangle w x h centred at c turned by `angle` (radians). */
mat_cont_struc *turned_rect(point c, double w, double h, double angle)
{
    double cs = cos(angle), sn = sin(angle);
    std::vector<point> pts;
    // Lower left, upper left, upper right, lower right: clockwise before the turn, and a rotation
    // keeps that sense.
    const double xy[4][2] = {{-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}};
    // Rotates each corner about c and rounds it to the integer grid. A vertex may be off by half a
    // unit in x and in y, so the result is only nearly a rectangle and tests on it need
    // tolerances.
    for (auto &q : xy)
        pts.push_back(point{(int)lround(c.x + q[0] * cs - q[1] * sn), (int)lround(c.y + q[0] * sn + q[1] * cs)});
    return fx_poly_pts(pts, true);
}

} // namespace

// Fits a rectangle and an oval to the same exact box, then an oval to a true stadium, so that the
// deviation is checked both where it must be zero and where it has a known value.
TEST(ContFit, RectAndOvalOfBoxes)
{
    log_clear();
    // The same 1000 x 400 box at three scales, up to 10,000,000 x 4,000,000, to catch loss of
    // precision or overflow in the area sums.
    for (int k : {1, 100, 10000}) {
        int W = 1000 * k, H = 400 * k, x0 = -3000 * k, y0 = 700 * k;
        mat_cont_struc *rc = fx_cont({fx_rect(x0, y0, x0 + W, y0 + H, true)});
        double diff = -1;
        int avr = -1;
        mat_rect rect;
        ASSERT_EQ(mat__cont_is_rect(rc, &diff, &avr, &rect), 0);
        EXPECT_EQ(diff, 0);
        EXPECT_EQ(avr, 0);
        EXPECT_EQ(rect.pll.x, x0);
        EXPECT_EQ(rect.pll.y, y0);
        EXPECT_EQ(rect.w, W);
        EXPECT_EQ(rect.h, H);
        int r = -1;
        mat_seg seg;
        // The oval takes half the short side as radius, and its centre segment ends one radius
        // before each short side: for k = 1 radius 200 and a segment 600 long.
        ASSERT_EQ(mat__cont_is_oval(rc, &diff, &avr, &r, &seg), 0);
        EXPECT_EQ(r, 200 * k);
        EXPECT_EQ(seg.ps.x, x0 + 200 * k);
        EXPECT_EQ(seg.ps.y, y0 + 200 * k);
        EXPECT_EQ(seg.pe.x, x0 + W - 200 * k);
        EXPECT_EQ(seg.pe.y, y0 + 200 * k);
        // The deviation is one minus the contour's area over the oval's area. For k = 1 that is 1
        // - 400000 / 365664, about -0.094: negative, because the box is larger than the stadium
        // inside it.
        EXPECT_NEAR(diff, 1 - (double)W * H / (M_PI * 200.0 * k * 200.0 * k + 2.0 * 600 * k * 200 * k), 1e-12);
        mat__cont_free(rc);

        /* a stadium of the same box: the oval fits it, radius and centre segment */
        mat_line ln = {{{x0 + 200 * k, y0 + 200 * k}, {x0 + W - 200 * k, y0 + 200 * k}},
                       MAT_W_MAKE(200 * k, MAT_CAP_ROUND)};
        mat_cont_struc *st = nullptr;
        ASSERT_EQ(mat__cont_line(&ln, &st), 0);
        ASSERT_EQ(mat__cont_is_oval(st, &diff, &avr, &r, &seg), 0);
        EXPECT_EQ(r, 200 * k);
        EXPECT_NEAR(diff, 0, 1e-3);
        // The allowed average deviation grows with the scale: 1 unit for k = 1, 2 for k = 100, 101
        // for k = 10000.
        EXPECT_LE(abs(avr), 1 + k / 100);
        EXPECT_EQ(seg.ps.x, ln.seg.ps.x);
        EXPECT_EQ(seg.pe.x, ln.seg.pe.x);
        mat__cont_free(st);
    }
    /* an odd short side is rounded up to even */
    mat_cont_struc *odd = fx_rect(0, 0, 1001, 401, true);
    double diff;
    int avr;
    mat_rect rect;
    ASSERT_EQ(mat__cont_is_rect(odd, &diff, &avr, &rect), 0);
    // Only the short side is changed: the long side is odd too and stays 1001, while 401 becomes
    // 402.
    EXPECT_EQ(rect.w, 1001);
    EXPECT_EQ(rect.h, 402);
    /* a square gets a vertical centre segment */
    mat_cont_struc *sq = fx_rect(0, 0, 500, 500, true);
    int r;
    mat_seg seg;
    ASSERT_EQ(mat__cont_is_oval(sq, &diff, &avr, &r, &seg), 0);
    // With equal sides nothing is left between the two round ends, so both ends of the segment
    // fall on one point at half the height.
    EXPECT_EQ(seg.ps.x, seg.pe.x);
    EXPECT_EQ(seg.ps.y, 250);
    EXPECT_EQ(seg.pe.y, 250);
    /* a box under 10 square units is not fitted */
    mat_cont_struc *tiny = fx_rect(0, 0, 3, 3, true);
    ASSERT_EQ(mat__cont_is_rect(tiny, &diff, &avr, &rect), 0);
    // The call still returns 0 when nothing is fitted. A caller has to recognise the case by the
    // huge deviations and the zero size, not by the status.
    EXPECT_EQ(diff, 2147483647.0);
    EXPECT_EQ(avr, INT_MAX);
    EXPECT_EQ(rect.w, 0);
    // A null output is refused with 19001, and the failed check is found in the log under its own
    // text.
    EXPECT_EQ(mat__cont_is_rect(odd, nullptr, &avr, &rect), 19001);
    EXPECT_EQ(log_internal_count("((unsigned int)(diff_p) > 1000)"), 1);
    for (mat_cont_struc *c : {odd, sq, tiny})
        mat__cont_free(c);
}

// Covers the three kinds of input: a single full arc, the contours that mat__cont_circle builds,
// and a square that must be refused.
TEST(ContFit, Circles)
{
    log_clear();
    /* a polygon of one full-circle arc is a circle for any tol */
    std::vector<FxEdge> one(1);
    // The only edge starts and ends at (1000, 0), so the arc runs the full way round the origin
    // with radius 1000.
    one[0].p = {1000, 0};
    one[0].is_arc = true;
    one[0].c = {0, 0};
    one[0].cw = true;
    mat_cont_struc *arc = fx_poly(one, true);
    char is = 0;
    for (double tol : {-1.0, -5.0, 0.0, 0.5}) {
        is = 0;
        ASSERT_EQ(mat__cont_is_circle(arc, tol, &is), 0);
        EXPECT_EQ(is, 1);
    }
    for (int R : {1000, 100000, 5000000}) {
        // The centre is moved off the origin, to (333, -142) for R = 1000, so a fit that assumed a
        // centre at zero would fail.
        mat_circle c = {{R / 3, -R / 7}, R};
        mat_cont_struc *cc = nullptr;
        ASSERT_EQ(mat__cont_circle(&c, &cc), 0);
        // The polygon passes into the contour; freeing `cont` at the end of the loop releases
        // both.
        mat_cont_struc *cont = fx_cont({cc});
        // Negative tols are not interchangeable: -1 accepts the contour built by mat__cont_circle,
        // -2 rejects it, though both accept the single arc above.
        ASSERT_EQ(mat__cont_is_circle(cont, -1.0, &is), 0);
        EXPECT_EQ(is, 1) << R;
        ASSERT_EQ(mat__cont_is_circle(cont, -2.0, &is), 0);
        EXPECT_EQ(is, 0);
        mat__cont_free(cont);
    }
    mat_cont_struc *sq = fx_rect(0, 0, 1000, 1000, true);
    // Seen from its centre the square's outline lies between 500 and about 707 units away, so it
    // must be refused with the negative tol and with the positive one.
    ASSERT_EQ(mat__cont_is_circle(sq, -1.0, &is), 0);
    EXPECT_EQ(is, 0);
    ASSERT_EQ(mat__cont_is_circle(sq, 0.1, &is), 0);
    EXPECT_EQ(is, 0);
    EXPECT_EQ(mat__cont_is_circle(sq, 0.1, nullptr), 19001);
    EXPECT_EQ(log_internal_count("((unsigned int)(is_circle) > 1000)"), 1);
    mat__cont_free(sq);
    mat__cont_free(arc);
}

// First the plain call with four equal roundings, then the _tov call, which also tells rounding
// from chamfer and reports which corners are cut.
TEST(ContFit, RoundedAndChamferedRectangles)
{
    log_clear();
    /* one radius on all four corners */
    for (int r : {100, 250, 1000, 2000}) {
        int leg[4] = {r, r, r, r};
        mat_cont_struc *p = cut_rect(100, -200, 10000, 4000, leg, true);
        int avr = -1, rr = -1, w = -1, h = -1;
        ASSERT_EQ(mat__cont_is_round_rect(p, 5, &avr, &rr, &w, &h), 0);
        EXPECT_NEAR(rr, r, 2) << r;
        EXPECT_NEAR(w, 10000, 4);
        EXPECT_NEAR(h, 4000, 4);
        // Only r = 2000 fails this: twice the radius is then the full height of 4000, the arcs of
        // each short side meet, and the average deviation is expected to be the radius itself.
        if (2 * r < 4000) {
            EXPECT_LE(avr, 5);
        } else {
            EXPECT_EQ(avr, r); /* a stadium: no inner rectangle */
        }
        mat__cont_free(p);
    }
    /* any subset of corners, all rounded or all chamfered */
    Rng rng(3);
    // Bit k of the mask cuts corner k in the order of `leg`: mask 5 (binary 0101) cuts upper right
    // and lower left. Mask 0 is left out because a rectangle with sharp corners is fitted
    // differently, as tested below.
    for (int mask = 1; mask < 16; mask++) {
        for (bool round : {true, false}) {
            int W = (int)rng.range(3000, 20000), H = (int)rng.range(3000, 20000);
            // At most half the shorter side less 10, so two cuts on one side leave at least 20
            // units of straight edge between them. For a shorter side of 3000 the limit is 1490.
            int r = (int)rng.range(200, std::min(W, H) / 2 - 10);
            int leg[4];
            for (int k = 0; k < 4; k++)
                leg[k] = (mask >> k) & 1 ? r : 0;
            mat_cont_struc *p = cut_rect(-500, 900, W, H, leg, round);
            char rp = -1;
            int avr = -1, rr = -1, w = -1, h = -1, corners[4] = {-1, -1, -1, -1};
            ASSERT_EQ(mat__cont_is_round_rect_tov(p, 5, &rp, &avr, &rr, &w, &h, corners), 0);
            EXPECT_EQ(rp, round ? 1 : 0) << mask;
            EXPECT_NEAR(rr, r, 2) << mask << (round ? " round" : " chamfer");
            // The sizes are those of the whole uncut box and are exact, even when all four corners
            // are missing; only the radius has a tolerance.
            EXPECT_EQ(w, W);
            EXPECT_EQ(h, H);
            // The result uses the same corner order as `leg`, so the mask can be compared bit by
            // bit.
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(corners[k], (mask >> k) & 1) << mask << " corner " << k;
            mat__cont_free(p);
        }
    }
    /* sharp corners: with tol > 0 the round model with r 0; with tol 0 the
     * first corner fails the diagonal test and nothing is fitted */
    mat_cont_struc *sharp = fx_rect(0, 0, 3000, 2000, true);
    char rp = -1;
    int avr = -1, rr = -1, w = -1, h = -1, corners[4] = {-1, -1, -1, -1};
    ASSERT_EQ(mat__cont_is_round_rect_tov(sharp, 3, &rp, &avr, &rr, &w, &h, corners), 0);
    EXPECT_EQ(rp, 1);
    EXPECT_EQ(rr, 0);
    EXPECT_EQ(avr, 0);
    EXPECT_EQ(w, 3000);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(corners[k], 0);
    ASSERT_EQ(mat__cont_is_round_rect_tov(sharp, 0, &rp, &avr, &rr, &w, &h, corners), 0);
    EXPECT_EQ(rp, 0);
    // As with the plain rectangle fit, "nothing fitted" comes back with status 0 and is told by
    // INT_MAX and a zero width.
    EXPECT_EQ(avr, INT_MAX);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(mat__cont_is_round_rect_tov(sharp, 0, &rp, &avr, &rr, &w, &h, nullptr), 19001);
    mat__cont_free(sharp);
}

// Turned rectangles with known centre and angle must give both back through the transform; a
// contour of two polygons must give an empty one.
TEST(ContFit, CoverRectDirection)
{
    log_clear();
    Rng rng(9);
    int n = test_count(40, 8);
    for (int i = 0; i < n; i++) {
        // The long side is at least 1.5 times the short one. Near a square the direction would be
        // ambiguous by 90 degrees and the angle check below would have no single answer.
        double w = rng.real(20000, 2000000), h = w / rng.real(1.5, 6);
        double angle = rng.real(0, 2 * M_PI);
        point c = {(int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000)};
        mat_cont_struc *p = turned_rect(c, w, h, angle);
        trans tr;
        double cor = -1;
        ASSERT_EQ(mat__cont_cover_rect_dir(p, &tr, &cor), 0);
        // The direction is carried by sin_fi and cos_fi; the angle field holds -1 and must not be
        // read as an angle.
        EXPECT_EQ(tr.angle, -1);
        double got = atan2(tr.sin_fi, tr.cos_fi);
        // A rectangle looks the same after half a turn, so directions are compared modulo 180
        // degrees and then folded to the smaller difference: 1 and 359 degrees differ by 358,
        // modulo 180 by 178, folded by 2.
        double d = fmod(fabs(got - angle), M_PI);
        if (d > M_PI / 2)
            d = M_PI - d;
        EXPECT_LT(d * 180 / M_PI, 0.5) << i << " angle " << angle * 180 / M_PI;
        EXPECT_NEAR(cor, 1, 0.001) << i;
        // The allowance for the centre grows with the short side: 102 units for h = 100000.
        EXPECT_NEAR(tr.org_x, c.x, 2 + h / 1000);
        EXPECT_NEAR(tr.org_y, c.y, 2 + h / 1000);
        mat__cont_free(p);
    }
    mat_cont_struc *two = fx_cont({fx_rect(0, 0, 100, 50, true), fx_rect(200, 0, 300, 50, true)});
    trans tr;
    // Filled with a non-zero pattern first, so that the byte comparison below shows the whole
    // struct was cleared and did not merely happen to be zero.
    memset(&tr, 0x5a, sizeof tr);
    double cor = -1;
    ASSERT_EQ(mat__cont_cover_rect_dir(two, &tr, &cor), 0);
    trans zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&tr, &zero, sizeof tr), 0);
    EXPECT_EQ(cor, 0.0);
    mat__cont_free(two);
}

/* ---- measures ---- */

namespace {

// The caller owns the returned polygon and must destroy it; the ring is taken over by the polygon
// and must not be destroyed separately.
GEOSGeometry *geos_box(const Geos &g, double x0, double y0, double x1, double y1)
{
    // GEOS needs a closed ring, hence the first point again at the end.
    Chain ring = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    GEOSGeometry *shell = GEOSGeom_createLinearRing_r(g.h, g.seq(ring));
    return GEOSGeom_createPolygon_r(g.h, shell, nullptr, 0);
}

/* Boxes of the polygons of a GEOS result, sorted. */
std::vector<std::array<long long, 4>> geos_boxes(const Geos &g, const GEOSGeometry *geom)
{
    std::vector<std::array<long long, 4>> out;
    int n = GEOSGetNumGeometries_r(g.h, geom);
    for (int i = 0; i < n; i++) {
        // The part still belongs to `geom` and must not be destroyed here.
        const GEOSGeometry *part = GEOSGetGeometryN_r(g.h, geom, i);
        double a = 0;
        // An overlay can also leave points, lines or slivers where shapes merely touch. They are
        // dropped, as they stand for no real piece; an area below 1 counts as a sliver.
        if (GEOSGeomTypeId_r(g.h, part) != GEOS_POLYGON || GEOSArea_r(g.h, part, &a) != 1 || a < 1)
            continue;
        double x0, y0, x1, y1;
        GEOSGeom_getXMin_r(g.h, part, &x0);
        GEOSGeom_getYMin_r(g.h, part, &y0);
        GEOSGeom_getXMax_r(g.h, part, &x1);
        GEOSGeom_getYMax_r(g.h, part, &y1);
        out.push_back({llround(x0), llround(y0), llround(x1), llround(y1)});
    }
    // Puts the boxes in order of x_min, then y_min and so on, so that two lists can be compared
    // position by position whatever order GEOS gave the parts in.
    std::sort(out.begin(), out.end());
    return out;
}

GEOSGeometry *geos_poly(const Geos &g, const mat_cont_struc *poly)
{
    // Only the outline of this one polygon is used; the result has no holes. The caller destroys
    // it.
    GEOSGeometry *shell = GEOSGeom_createLinearRing_r(g.h, g.seq(ring_chain(poly)));
    return GEOSGeom_createPolygon_r(g.h, shell, nullptr, 0);
}

} // namespace

// Exact results for plain boxes first, then containment only: for a ring and for random contours
// the best rectangle is not known, but it must lie inside.
TEST(ContMeasure, InnerRectangle)
{
    log_clear();
    /* an axis-parallel square: its box shrunk by 4 on every side; a long
     * rectangle: its long sides too, its short sides a few units more (the
     * diagonals of the first rectangle leave through the long sides) */
    for (int k : {1, 1000}) {
        mat_cont_struc *sq = fx_cont({fx_rect(-500 * k, 200 * k, 1500 * k, 2200 * k, true)});
        limits in;
        ASSERT_EQ(mat__cont_get_inner_limits(sq, &in), 0);
        // For k = 1 the square from (-500, 200) to (1500, 2200) gives the box from (-496, 204) to
        // (1496, 2196).
        EXPECT_EQ(in.x_min, -500 * k + 4);
        EXPECT_EQ(in.y_min, 200 * k + 4);
        EXPECT_EQ(in.x_max, 1500 * k - 4);
        EXPECT_EQ(in.y_max, 2200 * k - 4);
        mat__cont_free(sq);
        mat_cont_struc *rc = fx_cont({fx_rect(-500 * k, 200 * k, 3000 * k, 1200 * k, true)});
        ASSERT_EQ(mat__cont_get_inner_limits(rc, &in), 0);
        EXPECT_EQ(in.y_min, 200 * k + 4);
        EXPECT_EQ(in.y_max, 1200 * k - 4);
        // The short sides are only bounded: each may lie 4 to 10 units inside the contour, while
        // the long sides above must be exactly 4.
        EXPECT_GE(in.x_min, -500 * k + 4);
        EXPECT_LE(in.x_min, -500 * k + 10);
        EXPECT_LE(in.x_max, 3000 * k - 4);
        EXPECT_GE(in.x_max, 3000 * k - 10);
        mat__cont_free(rc);
    }
    /* a ring: the centre is in the hole, the result still lies inside */
    Geos g;
    mat_cont_struc *ring = fx_cont({fx_rect(0, 0, 100000, 100000, true), fx_rect(30000, 30000, 70000, 70000, false)});
    limits in;
    ASSERT_EQ(mat__cont_get_inner_limits(ring, &in), 0);
    EXPECT_LT(in.x_min, in.x_max);
    // Clear of the hole means wholly to the left, right, below or above the square from 30000 to
    // 70000; one of the four is enough.
    EXPECT_TRUE(in.x_max <= 30000 || in.x_min >= 70000 || in.y_max <= 30000 || in.y_min >= 70000);
    mat__cont_free(ring);

    /* random contours with holes: the rectangle lies inside (GEOS) */
    Rng rng(21);
    int n = test_count(1000, 60), found = 0;
    for (int i = 0; i < n; i++) {
        TwinCont tc;
        // Builds the same random region twice, as a contour for the call and as a GEOS area to
        // judge the result.
        tc.make(g, rng, 1000000);
        // Cleared in each round, so the record count below speaks of this one call.
        log_clear();
        int st = mat__cont_get_inner_limits(tc.cont, &in);
        if (st == 19001) {
            /* no seed point: no record, the empty box */
            EXPECT_EQ(log_records().size(), 0u);
            EXPECT_EQ(in.x_min, INT_MAX);
            continue;
        }
        ASSERT_EQ(st, 0) << i;
        // An inverted box means that no rectangle was found. It has to be skipped before a GEOS
        // polygon is made of it.
        if (in.x_min > in.x_max)
            continue;
        found++;
        GEOSGeometry *box = geos_box(g, in.x_min, in.y_min, in.x_max, in.y_max);
        // Covers lets the rectangle touch the boundary of the area; only a part outside it fails.
        EXPECT_EQ(GEOSCovers_r(g.h, tc.area, box), 1) << i << " box " << in.x_min << " " << in.y_min << " " << in.x_max
                                                     << " " << in.y_max;
        GEOSGeom_destroy_r(g.h, box);
    }
    // More than half of the contours must give a rectangle, otherwise the loop could pass by
    // skipping everything.
    EXPECT_GT(found, n / 2);
    EXPECT_EQ(mat__cont_get_inner_limits(nullptr, &in), 19001);
}

// Points are spaced by a fixed step along segments, arcs and circles; the test checks their
// number, their place and where they start.
TEST(ContMeasure, Splitters)
{
    log_clear();
    // The expected count is the whole steps that fit, plus one for the start. Length 1000 at step
    // 300 gives 0, 300, 600, 900: four points, the end not among them. At step 250 the end is hit
    // exactly and makes the fifth. A segment of zero length gives its one point.
    struct {
        mat_seg seg;
        double step;
        int n;
    } cases[] = {
        {{{0, 0}, {1000, 0}}, 300, 4},
        {{{0, 0}, {1000, 0}}, 250, 5},
        {{{5, 5}, {5, -995}}, 250, 5},
        {{{0, 0}, {3000, 4000}}, 1000, 6},
        {{{7, 7}, {7, 7}}, 10, 1},
    };
    for (auto &c : cases) {
        point *pts = nullptr;
        int n = -1;
        ASSERT_EQ(mat__cont_splitted_seg(&c.seg, c.step, &pts, &n), 0);
        ASSERT_EQ(n, c.n);
        double len = hypot((double)c.seg.pe.x - c.seg.ps.x, (double)c.seg.pe.y - c.seg.ps.y);
        for (int i = 0; i < n; i++) {
            /* on the segment, i steps from its start */
            long double dx = c.seg.pe.x - c.seg.ps.x, dy = c.seg.pe.y - c.seg.ps.y;
            // Projects the point onto the segment: t runs from 0 to 1, so t * len is the distance
            // from the start. A segment of zero length would divide by zero and is given 0.
            long double t = len > 0 ? ((pts[i].x - c.seg.ps.x) * dx + (pts[i].y - c.seg.ps.y) * dy) / (len * len) : 0;
            EXPECT_NEAR((double)(t * len), i * c.step, 1.5);
            if (len > 0) {
                // The cross product divided by the length is the distance from the line; integer
                // rounding must keep it below one unit.
                EXPECT_LT((double)(fabsl(dx * (pts[i].y - c.seg.ps.y) - dy * (pts[i].x - c.seg.ps.x)) / len), 1.0);
            }
        }
        // The array belongs to the caller, who gives it back with tov__mem_free.
        tov__mem_free(pts, 1, __FILE__, __LINE__);
    }
    // A non-null start value shows that a refused call really sets the pointer to null.
    point *pts = (point *)0x1;
    int n = -1;
    mat_seg s = {{0, 0}, {10, 0}};
    // NaN is refused with the rest because a comparison with it is false; written as a test for
    // step <= 0 the check would let it through.
    for (double bad : {0.0, -1.0, (double)NAN}) {
        EXPECT_EQ(mat__cont_splitted_seg(&s, bad, &pts, &n), 19001);
        EXPECT_EQ(pts, nullptr);
    }
    EXPECT_EQ(log_internal_count("step > 0"), 3);

    /* arcs through the perimeter of a one-edge contour and of shapes */
    const int R = 100000;
    shape circ = {};
    circ.type = MAT_SHAPE_CONT;
    std::vector<FxEdge> one(1);
    one[0].p = {R, 0};
    one[0].is_arc = true;
    one[0].cw = true;
    circ.s.cont = fx_poly(one, true);
    ASSERT_EQ(mat__cont_splitted_perimiter(&circ, 1000, &pts, &n), 0);
    // A closed arc gets no extra point, since its end is its start: 628.3 steps give 628 points,
    // not 629.
    EXPECT_EQ(n, (int)(2 * M_PI * R / 1000));
    EXPECT_EQ(pts[0].x, R);
    EXPECT_EQ(pts[0].y, 0);
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(hypot(pts[i].x, pts[i].y), R, 1.5);
    // The edge is marked clockwise, yet the points run the other way.
    EXPECT_GT(pts[1].y, 0); /* counter-clockwise */
    tov__mem_free(pts, 1, __FILE__, __LINE__);
    mat__cont_free(circ.s.cont);

    /* a clockwise quarter arc starts at its end; a counter-clockwise three
     * quarters spreads over its whole sweep */
    std::vector<FxEdge> q(2);
    q[0].p = {0, R};
    q[0].is_arc = true;
    q[0].cw = true; /* from the top clockwise to the right */
    q[1].p = {R, 0};
    shape quarter = {};
    quarter.type = MAT_SHAPE_CONT;
    quarter.s.cont = fx_poly(q, true);
    ASSERT_EQ(mat__cont_splitted_perimiter(&quarter, 1000, &pts, &n), 0);
    // The arc counts whole steps only, the chord back to the top adds one for its start: 157 + 142
    // = 299 points.
    int narc = (int)(M_PI / 2 * R / 1000), nseg = (int)(hypot(R, R) / 1000 + 1);
    ASSERT_EQ(n, narc + nseg);
    // The arc edge starts at the top (0, R), but the first point is its end at the right, since
    // arcs are walked counter-clockwise.
    EXPECT_EQ(pts[0].x, R);
    EXPECT_EQ(pts[0].y, 0);
    EXPECT_GT(pts[1].y, 0);
    tov__mem_free(pts, 1, __FILE__, __LINE__);
    mat__cont_free(quarter.s.cont);

    shape cs = {};
    cs.type = MAT_SHAPE_CIRCLE;
    cs.s.circle = {{0, 0}, R};
    ASSERT_EQ(mat__cont_splitted_perimiter(&cs, 500, &pts, &n), 0);
    // For a circle shape the count is checked only roughly, about 1257 with 4 to spare.
    EXPECT_NEAR(n, 2 * M_PI * R / 500, 4);
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(hypot(pts[i].x, pts[i].y), R, 2);
    tov__mem_free(pts, 1, __FILE__, __LINE__);
    EXPECT_EQ(mat__cont_splitted_perimiter(&cs, -5, &pts, &n), 19001);
}

// Compares the boxes of the pin pieces outside the body with the same pieces cut out by GEOS.
TEST(ContMeasure, CornerPinBoxes)
{
    log_clear();
    Geos g;
    mat_cont_struc *body = fx_rect(0, 0, 100000, 50000, true);
    // Recognisable values, so that the first call can be shown to leave both outputs alone.
    limits *boxes = (limits *)0x1234;
    int num = -7;
    /* wholly inside the body's box: no boxes, outputs untouched */
    mat_cont_struc *inside = fx_rect(10000, 10000, 20000, 20000, true);
    ASSERT_EQ(mat__cont_corner_pin_approx(body, inside, &boxes, &num), 0);
    EXPECT_EQ(boxes, (limits *)0x1234);
    EXPECT_EQ(num, -7);
    mat__cont_free(inside);

    Rng rng(4);
    GEOSGeometry *gbody = geos_poly(g, body);
    (void)gbody;
    for (int i = 0; i < test_count(30, 6); i++) {
        /* a pin around a point near a side or a corner of the body */
        point c = {(int)(rng.coin() ? rng.range(-8000, 8000) : rng.range(92000, 108000)),
                   (int)(rng.coin() ? rng.range(-8000, 8000) : rng.range(20000, 30000))};
        // Half of the pins are moved to the middle of the width, where they meet the body's lower
        // side or stay well away from its corners.
        if (rng.coin())
            c.x = (int)rng.range(20000, 80000);
        mat_cont_struc *pin = fx_poly(star_edges(rng, c, (int)rng.range(3000, 15000), (int)rng.range(3, 10), true, false),
                                      true);
        // The box read next must fit the edges just made.
        mat__poly_recalc_limits(pin);
        limits P;
        mat__poly_get_limits(pin, &P);
        GEOSGeometry *gpin = geos_poly(g, pin);
        // A star that crosses itself is no valid GEOS polygon and the overlays below could not be
        // relied on, so it is skipped.
        if (GEOSisValid_r(g.h, gpin) != 1) {
            GEOSGeom_destroy_r(g.h, gpin);
            mat__cont_free(pin);
            continue;
        }
        std::vector<std::array<long long, 4>> want;
        // Takes over `part`: collects its boxes and destroys it, so overlay results can be passed
        // in directly.
        auto add = [&](GEOSGeometry *part) {
            auto b = geos_boxes(g, part);
            want.insert(want.end(), b.begin(), b.end());
            GEOSGeom_destroy_r(g.h, part);
        };
        // A strip of the body's height, 100 units wider than the pin on each side. What the pin
        // has outside it lies above or below the body, including the areas beyond the corners.
        GEOSGeometry *band = geos_box(g, P.x_min - 100.0, 0, P.x_max + 100.0, 50000);
        add(GEOSDifference_r(g.h, gpin, band));
        GEOSGeom_destroy_r(g.h, band);
        // The pieces beside the body are limited to its height, so the corner areas are not
        // counted twice. A pin over the upper right corner gives one piece above 50000 and one
        // that starts at x = 100000.
        if (P.x_max > 100000) {
            GEOSGeometry *right = geos_box(g, 100000, 0, P.x_max + 100.0, 50000);
            add(GEOSIntersection_r(g.h, gpin, right));
            GEOSGeom_destroy_r(g.h, right);
        }
        if (P.x_min < 0) {
            GEOSGeometry *left = geos_box(g, P.x_min - 100.0, 0, 0, 50000);
            add(GEOSIntersection_r(g.h, gpin, left));
            GEOSGeom_destroy_r(g.h, left);
        }
        std::sort(want.begin(), want.end());
        // Reset in each round: for a pin inside the body the call leaves the outputs untouched,
        // and the old pointer and count would be taken for new boxes.
        boxes = nullptr;
        num = 0;
        ASSERT_EQ(mat__cont_corner_pin_approx(body, pin, &boxes, &num), 0);
        std::vector<std::array<long long, 4>> got;
        for (int k = 0; k < num; k++)
            got.push_back({boxes[k].x_min, boxes[k].y_min, boxes[k].x_max, boxes[k].y_max});
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), want.size()) << i;
        for (size_t k = 0; k < got.size(); k++)
            for (int j = 0; j < 4; j++)
                EXPECT_NEAR((double)got[k][j], (double)want[k][j], 2) << i;
        if (boxes)
            tov__mem_free(boxes, 1, __FILE__, __LINE__);
        GEOSGeom_destroy_r(g.h, gpin);
        mat__cont_free(pin);
    }
    GEOSGeom_destroy_r(g.h, gbody);
    mat_cont_struc *cont = fx_cont({fx_rect(0, 0, 10, 10, true)});
    // The body must be a single polygon; a contour holding one is refused.
    EXPECT_EQ(mat__cont_corner_pin_approx(cont, body, &boxes, &num), 19001);
    mat__cont_free(cont);
    mat__cont_free(body);
}

TEST(ContMeasure, SmallConveniencesAndBoxContainment)
{
    log_clear();
    point c;
    // Halves are cut toward zero: (-3 + 10) / 2 = 3.5 gives 3 and (4 - 7) / 2 = -1.5 gives -1, not
    // -2.
    ASSERT_EQ(mat__cont_line_center(-3, 4, 10, -7, &c), 0);
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.y, -1);
    mat_cont_struc *big = fx_rect(0, 0, 1000, 1000, true);
    double a = 0, b = 0;
    ASSERT_EQ(mat__cont_symmetry_axis(big, &a, &b), 0);
    EXPECT_EQ(a, -1.0);
    EXPECT_EQ(b, -1.0);
    // The second output may be null when the first is given; with both null the call is refused.
    ASSERT_EQ(mat__cont_symmetry_axis(big, &a, nullptr), 0);
    EXPECT_EQ(mat__cont_symmetry_axis(big, nullptr, nullptr), 19001);

    // An outer box, an island beside it, a hole within it and an island within it: the first and
    // third calls of interest must pass over the one at 2000, which lies outside the outer box.
    mat_cont_struc *cont = fx_cont({fx_rect(0, 0, 1000, 1000, true), fx_rect(2000, 0, 2100, 100, true),
                                    fx_rect(100, 100, 200, 200, false), fx_rect(300, 300, 400, 400, true)});
    mat_cont_struc *outer = nullptr;
    ASSERT_EQ(mat__cont_get_first_poly(cont, &outer), 0);
    mat_cont_struc *inner = nullptr;
    ASSERT_EQ(mat_cont_find_inner_poly(cont, outer, &inner, 0), 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(MAT_POLY_GET_ISLAND(inner)); /* the hole comes first in record order */
    // With the last argument 1 the hole is passed over and the island at 300 is returned. The
    // polygon still belongs to `cont` and must not be used after that is freed.
    ASSERT_EQ(mat_cont_find_inner_poly(cont, outer, &inner, 1), 0);
    ASSERT_NE(inner, nullptr);
    limits l;
    mat__poly_get_limits(inner, &l);
    EXPECT_EQ(l.x_min, 300);
    int rel;
    // Equal boxes count as inside.
    ASSERT_EQ(mat_cont_poly_box_rel(big, big, &rel), 0);
    EXPECT_EQ(rel, MAT_CONT_BOX_INSIDE);
    // The order matters: the first polygon is judged against the box of the second, and the big
    // square does not fit into the small one.
    ASSERT_EQ(mat_cont_poly_box_rel(big, inner, &rel), 0);
    EXPECT_EQ(rel, MAT_CONT_BOX_OUTSIDE);
    EXPECT_EQ(mat_cont_find_inner_poly(big, big, &inner, 0), 19001);
    mat__cont_free(cont);
    mat__cont_free(big);
}

/* ---- measures through offsets ---- */

TEST(ContMeasure, InclusionAndEqualityMatchGeos)
{
    log_clear();
    Geos g;
    Rng rng(17);
    mat_cont_struc *sq = fx_cont({fx_rect(0, 0, 10000, 10000, true)});
    char in = 0, eq = 0;
    /* the offset moves nothing by less than 100 units: a contour is
     * included in itself from tol 100 on */
    ASSERT_EQ(mat__cont_check_inclusion(sq, sq, 100, &in), 0);
    EXPECT_EQ(in, 1);
    mat_cont_struc *sq2 = fx_cont({fx_rect(0, 0, 10000, 10000, true)});
    ASSERT_EQ(mat__cont_compare_tol(sq, sq2, 0, &eq), 0);
    EXPECT_EQ(eq, 1);
    /* boxes apart by more than tol: not equal, at once */
    mat_cont_struc *far = fx_cont({fx_rect(0, 0, 10100, 10000, true)});
    // The right sides are 100 units apart, so tol 50 must fail and tol 150 must pass.
    ASSERT_EQ(mat__cont_compare_tol(sq, far, 50, &eq), 0);
    EXPECT_EQ(eq, 0);
    ASSERT_EQ(mat__cont_compare_tol(sq, far, 150, &eq), 0);
    EXPECT_EQ(eq, 1);
    /* tol 0: cont2 itself inside cont1 */
    mat_cont_struc *small = fx_cont({fx_rect(1000, 1000, 2000, 2000, true)});
    ASSERT_EQ(mat__cont_check_inclusion(sq, small, 0, &in), 0);
    EXPECT_EQ(in, 1);
    ASSERT_EQ(mat__cont_check_inclusion(small, sq, 0, &in), 0);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(mat__cont_check_inclusion(sq, sq, 1, nullptr), 19001);
    EXPECT_EQ(mat__cont_compare_tol(sq, sq, 1, nullptr), 19001);
    for (mat_cont_struc *c : {sq, sq2, far, small})
        mat__cont_free(c);

    int n = test_count(500, 30), decided = 0;
    for (int i = 0; i < n; i++) {
        point c = {(int)rng.range(-100000, 100000), (int)rng.range(-100000, 100000)};
        int radius = (int)rng.range(20000, 200000);
        std::vector<FxEdge> e = star_edges(rng, c, radius, (int)rng.range(3, 12), true, true);
        mat_cont_struc *b = fx_poly(e, true);
        mat__poly_recalc_limits(b);
        int tol = (int)rng.range(200, 3000);
        // Up to twice the tol in each axis, so that both verdicts occur: for tol 1000 a shift of
        // (300, 400) moves the shape by only 500, one of (2000, 0) by twice the tol.
        int dx = (int)rng.range(-2 * tol, 2 * tol), dy = (int)rng.range(-2 * tol, 2 * tol);
        // Arc centres have to move with the points, or the arcs of the copy would be bent out of
        // shape.
        for (FxEdge &f : e) {
            f.p.x += dx, f.p.y += dy;
            f.c.x += dx, f.c.y += dy;
        }
        mat_cont_struc *a = fx_poly(e, true);
        mat__poly_recalc_limits(a);
        GEOSGeometry *ga = geos_poly(g, a), *gb = geos_poly(g, b);
        if (GEOSisValid_r(g.h, ga) != 1 || GEOSisValid_r(g.h, gb) != 1) {
            GEOSGeom_destroy_r(g.h, ga);
            GEOSGeom_destroy_r(g.h, gb);
            mat__cont_free(a);
            mat__cont_free(b);
            continue;
        }
        /* away from the limit whatever the offset does at convex corners:
         * inside the round-joined buffer a little smaller than tol, or
         * outside the mitred one a little larger */
        auto mitred = [&](GEOSGeometry *x, double w) {
            return GEOSBufferWithStyle_r(g.h, x, w, 16, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_MITRE, 100.0);
        };
        // For tol 1000 the inner limit is a buffer of 950 with round corners, the outer one 1050
        // with pointed corners. Only a shape within the first or not within the second has a
        // certain answer.
        GEOSGeometry *b_in = GEOSBuffer_r(g.h, gb, 0.95 * tol, 16), *b_out = mitred(gb, 1.05 * tol);
        GEOSGeometry *a_in = GEOSBuffer_r(g.h, ga, 0.95 * tol, 16), *a_out = mitred(ga, 1.05 * tol);
        // Compared with 1 and 0 explicitly: GEOS predicates return a third value on an exception,
        // which then counts as neither.
        int sure_in = GEOSWithin_r(g.h, ga, b_in) == 1, sure_out = GEOSWithin_r(g.h, ga, b_out) == 0;
        int back_in = GEOSWithin_r(g.h, gb, a_in) == 1, back_out = GEOSWithin_r(g.h, gb, a_out) == 0;
        if (sure_in || sure_out) {
            decided++;
            // With a positive tol it is the first contour that must lie within the grown second
            // one; in the tol 0 calls above the second lies within the first.
            ASSERT_EQ(mat__cont_check_inclusion(a, b, tol, &in), 0);
            EXPECT_EQ(in, sure_in ? 1 : 0) << i << " tol " << tol << " shift " << dx << " " << dy;
            // Equality needs inclusion both ways. It is certain when both directions surely hold,
            // and refuted as soon as one surely fails; anything between is not tested.
            if ((sure_in && back_in) || sure_out || back_out) {
                ASSERT_EQ(mat__cont_compare_tol(a, b, tol, &eq), 0);
                EXPECT_EQ(eq, sure_in && back_in ? 1 : 0) << i;
            }
        }
        for (GEOSGeometry *x : {ga, gb, b_in, b_out, a_in, a_out})
            GEOSGeom_destroy_r(g.h, x);
        mat__cont_free(a);
        mat__cont_free(b);
    }
    // Guards against a run in which nearly all cases were skipped as invalid or doubtful.
    EXPECT_GT(decided, n / 2);
}

// The margin that scales a contour's area by a factor is checked by offsetting the contour in GEOS
// and measuring the area again.
TEST(ContMeasure, AreaFactorMargins)
{
    log_clear();
    Geos g;
    int m = -1;
    mat_cont_struc *rc = fx_cont({fx_rect(0, 0, 400000, 200000, true)});
    ASSERT_EQ(mat__cont_area_factor_to_margins(rc, 1.0, &m), 0);
    EXPECT_EQ(m, 0);
    mat_circle circ = {{50000, -30000}, 150000};
    mat_cont_struc *cc = nullptr;
    ASSERT_EQ(mat__cont_circle(&circ, &cc), 0);
    mat_cont_struc *cont_c = fx_cont({cc});
    for (mat_cont_struc *c : {rc, cont_c}) {
        limits box;
        mat__cont_get_cont_limits(c, &box);
        // Tolerance for a margin that is off by a few units. One unit of margin changes the area
        // of the rectangle by about width plus height, 600000; T is about 7.5 times that. The cast
        // keeps the sum out of int range trouble.
        double T = 15 * ((long long)box.x_max - box.x_min + box.y_max - box.y_min + 2) / 2;
        double A0;
        mat__cont_calc_area(c, &A0);
        mat_cont_struc *poly = nullptr;
        mat__cont_get_first_poly(c, &poly);
        GEOSGeometry *gp = geos_poly(g, poly);
        for (double f : {0.5, 0.8, 1.3, 2.0}) {
            // The margin is the total growth in width, so each side moves by m / 2. For the
            // rectangle and f = 2, (400000 + m)(200000 + m) = 1.6e11 gives m of about 112311;
            // factors below 1 give a negative margin.
            ASSERT_EQ(mat__cont_area_factor_to_margins(c, f, &m), 0);
            /* the offset keeps square corners of a growing rectangle
             * (mitred); a circle's offset is a circle */
            GEOSGeometry *buf =
                GEOSBufferWithStyle_r(g.h, gp, m / 2, 32, GEOSBUF_CAP_ROUND,
                                      c == rc ? GEOSBUF_JOIN_MITRE : GEOSBUF_JOIN_ROUND, 10.0);
            double A;
            GEOSArea_r(g.h, buf, &A);
            GEOSGeom_destroy_r(g.h, buf);
            EXPECT_NEAR(A, A0 * f, T + 1e-4 * A0) << f << " margin " << m;
        }
        GEOSGeom_destroy_r(g.h, gp);
    }
    /* a factor that would make the contour vanish still ends */
    ASSERT_EQ(mat__cont_area_factor_to_margins(rc, 0.0, &m), 0);
    // Only the sign is checked; the point is that the search comes to an end.
    EXPECT_LT(m, 0);
    mat__cont_free(rc);
    mat__cont_free(cont_c);
}

// One box is returned for the pin: its own box when it is apart from the body or hardly sticks
// out, else the box of the piece outside.
TEST(ContMeasure, EdgePin)
{
    log_clear();
    mat_cont_struc *body = fx_rect(0, 0, 100000, 50000, true);
    limits out = {};
    /* 101 units away: the pin's box */
    mat_cont_struc *away = fx_rect(100101, 10000, 110000, 12000, true);
    ASSERT_EQ(mat__cont_edge_pin_approx(body, away, 50, 500, &out), 0);
    EXPECT_EQ(out.x_min, 100101);
    EXPECT_EQ(out.x_max, 110000);
    /* inside the grown body: the pin's box */
    std::vector<point> tri = {{99800, 20000}, {99800, 21000}, {100300, 20500}};
    mat_cont_struc *in = fx_poly_pts(tri, true);
    mat__poly_recalc_limits(in);
    ASSERT_EQ(mat__cont_edge_pin_approx(body, in, 10, 1000, &out), 0);
    EXPECT_EQ(out.x_min, 99800);
    EXPECT_EQ(out.x_max, 100300);
    EXPECT_EQ(out.y_min, 20000);
    /* an L-shaped pin leaving the right side: one box, starting at the
     * piece's contact side */
    mat_cont_struc *pin = fx_poly_pts({{90000, 20000}, {90000, 24000}, {120000, 24000}, {120000, 40000},
                                       {124000, 40000}, {124000, 20000}},
                                      true);
    mat__poly_recalc_limits(pin);
    ASSERT_EQ(mat__cont_edge_pin_approx(body, pin, 10, 10, &out), 0);
    // The part of the pin from 90000 up to the body's side is not in the box; the result may start
    // at most 10 units before 100000.
    EXPECT_GE(out.x_min, 99990);
    EXPECT_LE(out.x_max, 124000);
    EXPECT_GE(out.y_min, 19990);
    EXPECT_LE(out.y_max, 40000);
    EXPECT_EQ(mat__cont_edge_pin_approx(body, pin, 10, 10, nullptr), 19001);
    for (mat_cont_struc *c : {body, away, in, pin})
        mat__cont_free(c);
}
