/* Intersections of segments, circles, arcs, squares and rectangles: the
 * documented cases, statuses and check texts. */
#include <gtest/gtest.h>

#include <math.h>

#include <utility>
#include <vector>

#include "mat/mat_int.h"
#include "mat/mat_trans.h"
#include "mat_test_log.h"

namespace {

using Pts = std::vector<std::pair<int, int>>;

// Google Test cases that pin the exact behaviour of the mat_int intersection functions: status
// codes, hit points, their order, the tangent flag and the logged check texts. Nearly every case
// follows one path: build two shapes, call the function with a point list and an append argument,
// then compare the integer points, and sometimes their double twins in dpt. List owns one point
// list for the length of a test, so consecutive calls share it and rely on append 0 to drop
// earlier results. Tests that count log messages call log_clear first, because the log is shared
// between tests.
struct List {
    ip l;
    List()
    {
        // Zeroing gives every field a defined value before construction, but does not make the
        // list usable by itself: SegmentAgainstCircle expects a list that was only zeroed to be
        // refused with 16001.
        memset(&l, 0, sizeof l);
        mat__int_construct(&l, 4);
    }
    ~List() { mat__int_destruct(&l); }
    // Copies the integer points in stored order, so comparing with a Pts literal checks count,
    // order and duplicates at once. The double coordinates are not included and need their own
    // checks on l.dpt.
    Pts pts() const
    {
        Pts v;
        for (int i = 0; i < l.num; i++)
            v.push_back({l.pt[i].x, l.pt[i].y});
        return v;
    }
};

mat_seg S(int x0, int y0, int x1, int y1) { return mat_seg{{x0, y0}, {x1, y1}}; }

// Runs one pair on a fresh List, so nothing carries over between cases. It uses EXPECT because the
// ASSERT macros return without a value and do not compile in a function that returns Pts. It also
// demands tangent 0, even for segments that merely touch or overlap.
Pts seg2seg(mat_seg a, mat_seg b)
{
    List L;
    EXPECT_EQ(mat__int_seg2seg(&a, &b, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 0);
    return L.pts();
}

} // namespace

TEST(IntPair, SegmentCases)
{
    log_clear();
    List L;
    mat_seg a = S(0, 0, 10, 0), b = S(5, -5, 5, 5);
    ASSERT_EQ(mat__int_seg2seg(&a, &b, &L.l, 0), 0);
    // ASSERT stops the test here if the count is wrong, so the lines below never read a point that
    // was not stored.
    ASSERT_EQ(L.l.num, 1);
    EXPECT_EQ(L.l.pt[0].x, 5);
    EXPECT_EQ(L.l.pt[0].y, 0);
    EXPECT_EQ(L.l.dpt[0].x, 5.0);
    EXPECT_EQ(L.l.dpt[0].y, 0.0);

    // Collinear segments give the two ends of the shared stretch: x 0..10 against 5..15 leaves 5
    // and 10. When the stretch shrinks to one point, as in the next case, that point is listed
    // once.
    EXPECT_EQ(seg2seg(S(0, 0, 10, 0), S(5, 0, 15, 0)), (Pts{{5, 0}, {10, 0}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 0), S(10, 0, 20, 0)), (Pts{{10, 0}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 0), S(0, 0, 10, 0)), (Pts{{0, 0}, {10, 0}}));
    // A segment of zero length gives its point twice on a vertical segment but once on a
    // horizontal one. Both results are pinned, so merging the two paths would change what callers
    // receive.
    EXPECT_EQ(seg2seg(S(5, 3, 5, 3), S(5, 0, 5, 10)), (Pts{{5, 3}, {5, 3}}));
    EXPECT_EQ(seg2seg(S(5, 3, 5, 3), S(0, 3, 10, 3)), (Pts{{5, 3}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 10), S(10, 10, 20, 0)), (Pts{{10, 10}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 0), S(0, 1, 10, 1)), (Pts{}));
    /* Vertical overlaps run along y; a segment inside another gives its
     * own ends. */
    EXPECT_EQ(seg2seg(S(3, 0, 3, 10), S(3, 8, 3, 2)), (Pts{{3, 8}, {3, 2}}));
    // The inner segment is now the first argument and runs upwards, so 2 comes before 8. Above, it
    // was the second argument and ran downwards. The order follows the inner segment's own
    // direction, not its place in the call.
    EXPECT_EQ(seg2seg(S(3, 2, 3, 8), S(3, 10, 3, 0)), (Pts{{3, 2}, {3, 8}}));
    EXPECT_EQ(seg2seg(S(3, 0, 3, 10), S(3, 10, 3, 20)), (Pts{{3, 10}}));
    /* Sloped collinear overlap and touch; parallel sloped lines. */
    EXPECT_EQ(seg2seg(S(0, 0, 10, 10), S(5, 5, 15, 15)), (Pts{{5, 5}, {10, 10}}));
    EXPECT_EQ(seg2seg(S(0, 10, 10, 0), S(10, 0, 20, -10)), (Pts{{10, 0}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 10), S(0, 1, 10, 11)), (Pts{}));
    /* T-junctions, exact. */
    EXPECT_EQ(seg2seg(S(0, 0, 10, 5), S(4, 2, 4, 9)), (Pts{{4, 2}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 5), S(4, 2, 9, 2)), (Pts{{4, 2}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 5), S(4, 2, 0, 10)), (Pts{{4, 2}}));
    /* A sloped crossing rounded half away from zero. */
    a = S(0, 0, 2, 3);
    // y = 1.5x meets y = 3 - 1.5x at x = 1, y = 1.5. The integer point becomes (1, 2), while dpt
    // keeps 1.5.
    b = S(0, 3, 2, 0);
    ASSERT_EQ(mat__int_seg2seg(&a, &b, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    EXPECT_EQ(L.l.pt[0].x, 1);
    EXPECT_EQ(L.l.pt[0].y, 2);
    EXPECT_EQ(L.l.dpt[0].x, 1.0);
    EXPECT_EQ(L.l.dpt[0].y, 1.5);

    /* append keeps earlier points; 0 empties even without a hit. */
    a = S(0, 0, 10, 0);
    b = S(5, -5, 5, 5);
    // The list still holds (1, 2) from the sloped crossing, so appending (5, 0) makes two points.
    ASSERT_EQ(mat__int_seg2seg(&a, &b, &L.l, 1), 0);
    EXPECT_EQ(L.l.num, 2);
    mat_seg far = S(100, 100, 200, 200);
    // Set by hand so that the 0 expected below proves the call cleared the flag, rather than
    // finding it already clear.
    L.l.tangent = 1;
    ASSERT_EQ(mat__int_seg2seg(&a, &far, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    EXPECT_EQ(L.l.tangent, 0);

    EXPECT_EQ(mat__int_seg2seg(nullptr, &b, &L.l, 0), 16001);
    // The log must hold the exact text of the failed check, once. Rewording the condition in the
    // library therefore breaks this test.
    EXPECT_EQ(log_internal_count("((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)"), 1);
    EXPECT_EQ(mat__int_seg2seg(&a, &b, nullptr, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(ip) > 1000)"), 1);
}

TEST(IntPair, DoubleSegmentsRound)
{
    List L;
    dseg a = {{-0.5, 0.4}, {10.4, 0.4}}, b = {{4.5, -5.0}, {4.5, 5.0}};
    // The lines cross at (4.5, 0.4). Rounding happens on the result, giving (5, 0).
    ASSERT_EQ(mat__int_dseg2dseg(&a, &b, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 0}}));
}

TEST(IntPair, VirtualLines)
{
    log_clear();
    List L;
    // 7 is a value the function does not write, so it shows later whether the bytes were touched.
    char v1 = 7, v2 = 7;
    mat_seg a = S(0, 0, 10, 0), b = S(20, -5, 20, 5);
    ASSERT_EQ(mat__int_virt_seg2seg(&a, &b, &L.l, 0, &v1, &v2), 0);
    EXPECT_EQ(L.pts(), (Pts{{20, 0}}));
    // The crossing (20, 0) lies beyond the first segment, which ends at x = 10, but inside the
    // second, which spans y -5..5. A byte of 1 thus marks a hit on the extension of that segment,
    // and 0 a hit on the segment itself.
    EXPECT_EQ(v1, 1);
    EXPECT_EQ(v2, 0);
    v1 = v2 = 7;
    mat_seg c = S(0, 5, 10, 5), d = S(0, 7, 10, 7), e = S(20, 0, 30, 0);
    // The first call uses append 0 to drop (20, 0). The next three append, so the single count
    // below covers all four parallel pairs, including the collinear one. Without a crossing the
    // status is still 0 and both bytes keep their 7.
    ASSERT_EQ(mat__int_virt_seg2seg(&a, &c, &L.l, 0, &v1, &v2), 0);
    ASSERT_EQ(mat__int_virt_seg2seg(&c, &d, &L.l, 1, &v1, &v2), 0);
    ASSERT_EQ(mat__int_virt_seg2seg(&a, &e, &L.l, 1, &v1, &v2), 0);
    mat_seg f = S(1, 0, 1, 9);
    ASSERT_EQ(mat__int_virt_seg2seg(&b, &f, &L.l, 1, &v1, &v2), 0);
    EXPECT_EQ(L.l.num, 0);
    EXPECT_EQ(v1, 7);
    EXPECT_EQ(v2, 7);
    /* A single point is a vertical line through it. */
    mat_seg pt = S(5, 5, 5, 5), line = S(0, 0, 10, 20);
    // The vertical x = 5 meets y = 2x at (5, 10). That is away from the point (5, 5), so its byte
    // is 1, but within the sloped segment, so the other is 0. Swapping the arguments below swaps
    // the bytes.
    ASSERT_EQ(mat__int_virt_seg2seg(&pt, &line, &L.l, 0, &v1, &v2), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 10}}));
    EXPECT_EQ(v1, 1);
    EXPECT_EQ(v2, 0);
    ASSERT_EQ(mat__int_virt_seg2seg(&line, &pt, &L.l, 0, &v1, &v2), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 10}}));
    EXPECT_EQ(v1, 0);
    EXPECT_EQ(v2, 1);
    /* Small pointers for the bytes are ignored. */
    mat_seg g = S(0, 0, 10, 10), h = S(0, 10, 10, 0);
    ASSERT_EQ(mat__int_virt_seg2seg(&g, &h, &L.l, 0, nullptr, (char *)(uintptr_t)8), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 5}}));
    EXPECT_EQ(L.l.dpt[0].x, 5.0);
}

TEST(IntPair, SegmentAgainstCircle)
{
    log_clear();
    List L;
    mat_circle c = {{0, 0}, 100};
    mat_seg top = S(-50, 100, 50, 100);
    ASSERT_EQ(mat__int_seg2circle(&top, &c, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 1);
    EXPECT_EQ(L.pts(), (Pts{{0, 100}}));
    mat_seg right = S(6, 100, 50, 100);
    ASSERT_EQ(mat__int_seg2circle(&right, &c, &L.l, 0), 0);
    // The line still touches the circle at (0, 100), but the segment starts at x = 6 and misses
    // that point. The flag stays 1 with an empty list, so tangent alone does not promise a point.
    EXPECT_EQ(L.l.tangent, 1);
    EXPECT_EQ(L.l.num, 0);

    /* Two crossings, ordered from ps to pe, around a shifted centre. */
    mat_circle c2 = {{1000, -2000}, 50};
    mat_seg across = S(1100, -2000, 900, -2000);
    ASSERT_EQ(mat__int_seg2circle(&across, &c2, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 0);
    EXPECT_EQ(L.pts(), (Pts{{1050, -2000}, {950, -2000}}));
    EXPECT_EQ(L.l.dpt[0].x, 1050.0);

    dseg ds = {{0.5, 0.25}, {0.5, 200.25}};
    // The vertical x = 0.5 runs through the centre, so the hits lie at 100.25 -+ 10. For the
    // first, the centre rounds to (1, 100) and the offset is (0, -10), which gives (1, 90).
    dcircle dc = {{0.5, 100.25}, 10.0};
    ASSERT_EQ(mat__int_dseg2dcircle(&ds, &dc, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 2);
    EXPECT_EQ(L.l.dpt[0].y, 90.25);
    EXPECT_EQ(L.l.dpt[1].y, 110.25);
    /* the integer point is the rounded offset plus the rounded centre */
    EXPECT_EQ(L.l.pt[0].x, 1);
    EXPECT_EQ(L.l.pt[0].y, 90);

    // Radius 0 is valid input: a segment through the centre counts as touching and yields that one
    // point.
    mat_circle zero = {{0, 0}, 0};
    mat_seg through = S(-10, 0, 10, 0);
    ASSERT_EQ(mat__int_seg2circle(&through, &zero, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 1);
    EXPECT_EQ(L.pts(), (Pts{{0, 0}}));

    mat_circle neg = {{0, 0}, -5};
    // A negative radius has its own status, 16003, distinct from the 16001 for bad pointers. The
    // logged text names dcircle although a mat_circle was passed.
    EXPECT_EQ(mat__int_seg2circle(&through, &neg, &L.l, 0), 16003);
    EXPECT_EQ(log_internal_count("dcircle->r >= 0"), 1);
    ip bad;
    memset(&bad, 0, sizeof bad);
    EXPECT_EQ(mat__int_seg2circle(&through, &c, &bad, 0), 16001);
    EXPECT_EQ(log_internal_count(MAT_INT_IS_VALID_TEXT), 1);
}

TEST(IntPair, VirtualSegmentAgainstCircle)
{
    log_clear();
    List L;
    mat_seg s = S(0, 0, 30, 0);
    mat_circle c = {{1000, 0}, 50};
    // A segment of length 30 is refused with 16005, without a log entry and without being changed.
    // One of length 100 is accepted below.
    EXPECT_EQ(mat__int_virt_seg2circle(&s, &c, &L.l, 0), 16005);
    EXPECT_TRUE(log_records().empty());
    EXPECT_EQ(s.pe.x, 30);

    s = S(0, 0, 100, 0);
    // The segment is both input and output: on success its ends are moved outwards along its line,
    // here from 0..100 to -1000..1100, far enough to span the circle's crossings at 950 and 1050.
    ASSERT_EQ(mat__int_virt_seg2circle(&s, &c, &L.l, 0), 0);
    EXPECT_EQ(s.ps.x, -1000);
    EXPECT_EQ(s.pe.x, 1100);
    EXPECT_EQ(L.pts(), (Pts{{950, 0}, {1050, 0}}));

    /* Steep: extended along y, both directions. */
    s = S(0, 0, 10, 100);
    mat_circle c2 = {{0, 0}, 450};
    ASSERT_EQ(mat__int_virt_seg2circle(&s, &c2, &L.l, 0), 0);
    EXPECT_EQ(s.ps.y, -500);
    EXPECT_EQ(s.pe.y, 600);
    // The slope is kept: moving y to -500 on a line that gains 10 in x per 100 in y puts x at -50.
    EXPECT_EQ(s.ps.x, -50);
    EXPECT_EQ(L.l.num, 2);

    /* An extension beyond the int range leaves the segment as it was. */
    s = S(2147483000, 0, 2147483100, 0);
    mat_circle c3 = {{0, 0}, 50};
    mat_seg before = s;
    EXPECT_EQ(mat__int_virt_seg2circle(&s, &c3, &L.l, 0), 16001);
    EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
}

TEST(IntPair, SegmentAgainstArc)
{
    log_clear();
    List L;
    /* Counter-clockwise upper half circle of radius 100. */
    mat_curve up = {{100, 0}, {-100, 0}, {0, 0}, 0};
    mat_seg v = S(0, -200, 0, 200);
    ASSERT_EQ(mat__int_seg2curve(&v, &up, &L.l, 0), 0);
    // The vertical line crosses the full circle at (0, 100) and (0, -100); only the first is on
    // the upper half.
    EXPECT_EQ(L.pts(), (Pts{{0, 100}}));
    /* A crossing of the circle just outside the sector, within a unit of the
     * end, stays. */
    dseg nearends = {{-200, -0.5}, {200, -0.5}};
    dcurve dup = {{100, 0}, {-100, 0}, {0, 0}, 0};
    ASSERT_EQ(mat__int_dseg2dcurve(&nearends, &dup, &L.l, 0), 0);
    // At y = -0.5 the circle is crossed at x of about +-99.999, half a unit from the arc's ends,
    // so both hits stay and -0.5 rounds to -1. At y = -1.5 below, they are 1.5 units away and are
    // dropped.
    EXPECT_EQ(L.pts(), (Pts{{-100, -1}, {100, -1}}));
    EXPECT_EQ(L.l.dpt[0].y, -0.5);
    dseg beyond = {{-200, -1.5}, {200, -1.5}};
    ASSERT_EQ(mat__int_dseg2dcurve(&beyond, &dup, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    /* Far below: nothing, and the box test ends early. */
    mat_seg below = S(-200, -300, 200, -300);
    ASSERT_EQ(mat__int_seg2curve(&below, &up, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    // This line does cut the full circle, at x of about +-86.6, but both hits are on the lower
    // half, which the arc does not cover.
    mat_seg lower = S(-200, -50, 200, -50);
    ASSERT_EQ(mat__int_seg2curve(&lower, &up, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    /* ps and pe at different radii: the end radius is tried when the start
     * radius gives nothing. */
    dcurve odd = {{100, 0}, {0, 110}, {0, 0}, 0};
    // The segment covers y 105..120 at x = 0, so the start radius 100 misses it and only the end
    // radius 110 can hit.
    dseg dv = {{0, 105}, {0, 120}};
    ASSERT_EQ(mat__int_dseg2dcurve(&dv, &odd, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{0, 110}}));
    EXPECT_EQ(mat__int_seg2curve(&v, nullptr, &L.l, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(seg) > 1000) && ((unsigned int)(curve) > 1000) && "
                                 "((unsigned int)(ip) > 1000)"),
              1);
}

TEST(IntPair, RoundedArcs)
{
    List L;
    /* Ends at radii 100 and 104 around (0, 0): the centre moves onto the
     * chord's bisector before the arc is intersected. */
    mat_curve c = {{100, 0}, {0, 104}, {0, 0}, 0};
    mat_seg diag = S(0, 0, 200, 200);
    ASSERT_EQ(mat_int_seg2curve_round(&diag, &c, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    dcurve dc = {{100, 0}, {0, 104}, {0, 0}, 0};
    double r = 0;
    // The expected circle comes from rounding a double copy of the same arc: dc is changed in
    // place and r receives the radius. The hit must lie on that circle and, as diag runs along y =
    // x, have equal coordinates.
    ASSERT_EQ(mat__trans_dcurve_round(&dc, &r), 0);
    EXPECT_NEAR(hypot(L.l.dpt[0].x - dc.pc.x, L.l.dpt[0].y - dc.pc.y), r, 1e-6);
    EXPECT_NEAR(L.l.dpt[0].x, L.l.dpt[0].y, 1e-6);

    mat_curve c2 = {{0, -100}, {0, 104}, {0, 0}, 0}; /* right half, radii 100 and 104 */
    ASSERT_EQ(mat_int_curve2curve_round(&c, &c2, &L.l, 0), 0);
    EXPECT_GE(L.l.num, 1);
    // Every hit is measured against the rounded circle of the first arc only, with a looser
    // tolerance than above. The exact number of hits is left open.
    for (int i = 0; i < L.l.num; i++)
        EXPECT_NEAR(hypot(L.l.dpt[i].x - dc.pc.x, L.l.dpt[i].y - dc.pc.y), r, 1e-3);
}

TEST(IntPair, CircleAgainstCircle)
{
    log_clear();
    List L;
    mat_circle a = {{0, 0}, 100}, b = {{200, 0}, 100};
    ASSERT_EQ(mat__int_circle2circle(&a, &b, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 1);
    EXPECT_EQ(L.pts(), (Pts{{100, 0}}));

    dcircle d1 = {{0, 0}, 100}, d2 = {{0, 0.05}, 100};
    // Equal radii with centres 0.05 apart: the plain call reports a single point with tangent 0.
    // The _tol call with 0.01 below resolves the two real crossings, near (+-100, 0.025).
    ASSERT_EQ(mat__int_dcircle2dcircle(&d1, &d2, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 0);
    EXPECT_EQ(L.pts(), (Pts{{-100, 0}}));
    dcircle d3 = {{0, 0}, 100.5};
    ASSERT_EQ(mat__int_dcircle2dcircle(&d1, &d3, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    ASSERT_EQ(mat__int_dcircle2dcircle_tol(&d1, &d2, &L.l, 0, 0.01), 0);
    EXPECT_EQ(L.l.num, 2);
    // With tolerance 0.0 a circle against itself gives an empty list and status 0, not an error.
    ASSERT_EQ(mat__int_dcircle2dcircle_tol(&d1, &d1, &L.l, 0, 0.0), 0);
    EXPECT_EQ(L.l.num, 0);

    mat_circle z = {{0, 0}, 0};
    ASSERT_EQ(mat__int_circle2circle(&a, &z, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);

    /* Internal touch: the point on the second circle. */
    mat_circle in = {{50, 0}, 50};
    ASSERT_EQ(mat__int_circle2circle(&a, &in, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 1);
    EXPECT_EQ(L.pts(), (Pts{{100, 0}}));
    ASSERT_EQ(mat__int_circle2circle(&in, &a, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{100, 0}}));

    /* Two crossings: (0, +-80) for radii 100 and 100 at 120 apart is not;
     * use the 3-4-5 pair: centres 0 and 120, r 100 and 100 -> x 60, y +-80. */
    mat_circle c = {{120, 0}, 100};
    ASSERT_EQ(mat__int_circle2circle(&a, &c, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 0);
    ASSERT_EQ(L.l.num, 2);
    EXPECT_EQ(L.l.pt[0].x, 60);
    EXPECT_EQ(L.l.pt[1].x, 60);
    // The order of the two crossings is left open: only their size and opposite signs are checked.
    EXPECT_EQ(abs(L.l.pt[0].y), 80);
    EXPECT_EQ(L.l.pt[0].y, -L.l.pt[1].y);

    dcircle negr = {{0, 0}, -1};
    // The circle pair reports a negative radius as 16001, whereas the segment and circle call
    // above uses 16003.
    EXPECT_EQ(mat__int_dcircle2dcircle(&d1, &negr, &L.l, 0), 16001);
    EXPECT_EQ(log_internal_count("dcircle1->r >= 0 && dcircle2->r >= 0"), 1);
}

TEST(IntPair, ArcsAgainstCirclesAndArcs)
{
    log_clear();
    List L;
    /* An arc on the circle itself gives its two ends, truncated. */
    dcurve q = {{100.7, 0}, {0, 100.7}, {0, 0}, 0};
    dcircle same = {{0, 0}, 100.7};
    ASSERT_EQ(mat__int_dcurve2dcircle(&q, &same, &L.l, 0), 0);
    // 100.7 becomes 100 here, where rounding would give 101. The exact value survives in dpt.
    EXPECT_EQ(L.pts(), (Pts{{100, 0}, {0, 100}}));
    EXPECT_EQ(L.l.dpt[0].x, 100.7);

    /* Circle through the quarter arc: one of its two crossings lies in it. */
    mat_curve quarter = {{100, 0}, {0, 100}, {0, 0}, 0};
    mat_circle c = {{100, 100}, 100};
    ASSERT_EQ(mat__int_circle2curve(&c, &quarter, &L.l, 0), 0);
    // The two circles meet at (100, 0) and (0, 100), which are the arc's own ends, and both are
    // kept. For c2 the meeting points are (-100, 0) and (0, -100), neither of them on the arc.
    EXPECT_EQ(L.pts(), (Pts{{100, 0}, {0, 100}}));
    mat_circle c2 = {{-100, -100}, 100};
    ASSERT_EQ(mat__int_circle2curve(&c2, &quarter, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);

    /* Two arcs of one circle that share an end give it once. */
    mat_curve q2 = {{0, 100}, {-100, 0}, {0, 0}, 0};
    ASSERT_EQ(mat__int_curve2curve(&quarter, &q2, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{0, 100}}));
    /* Overlapping arcs of one circle: the ends inside the other arc. */
    mat_curve half = {{100, 0}, {-100, 0}, {0, 0}, 0};
    ASSERT_EQ(mat__int_curve2curve(&quarter, &half, &L.l, 0), 0);
    // (100, 0) ends both arcs yet appears once. The half circle's other end, (-100, 0), is not on
    // the quarter and is left out.
    EXPECT_EQ(L.pts(), (Pts{{100, 0}, {0, 100}}));

    /* Crossing arcs of different circles. */
    mat_curve other = {{200, 0}, {0, 0}, {100, 0}, 0}; /* upper half of r 100 at (100, 0) */
    // The circles cross at x = 50, y of about +-86.6. Both arcs are upper halves, so only the
    // positive one remains, rounded to 87.
    ASSERT_EQ(mat__int_curve2curve(&half, &other, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 1);
    EXPECT_EQ(L.l.pt[0].x, 50);
    EXPECT_EQ(L.l.pt[0].y, 87);
    mat_curve farc = {{5000, 0}, {4000, 0}, {4500, 0}, 0};
    ASSERT_EQ(mat__int_curve2curve(&half, &farc, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);

    dcurve center_pt = {{0, 0}, {0, 0}, {0, 0}, 0};
    (void)center_pt;
    EXPECT_EQ(mat__int_dcurve2dcurve(nullptr, &q, &L.l, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(dcurve1) > 1000) && ((unsigned int)(dcurve2) > 1000) && "
                                 "((unsigned int)(ip) > 1000)"),
              1);
}

TEST(IntPair, RectanglesAndSquares)
{
    log_clear();
    List L;
    mat_rect a = {{0, 0}, 10, 10}, b = {{5, 5}, 10, 10};
    ASSERT_EQ(mat_int_rect2rect(&a, &b, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 10}, {10, 5}}));
    ASSERT_EQ(mat_int_rect2rect(&a, &a, &L.l, 0), 0);
    // Identical rectangles give each corner once. The expected lists in this test run by ascending
    // x, then y.
    EXPECT_EQ(L.pts(), (Pts{{0, 0}, {0, 10}, {10, 0}, {10, 10}}));
    // Outlines are intersected, not areas, so a rectangle wholly inside another yields nothing.
    mat_rect inside = {{2, 2}, 3, 3};
    ASSERT_EQ(mat_int_rect2rect(&a, &inside, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    mat_rect apart = {{11, 0}, 3, 3};
    ASSERT_EQ(mat_int_rect2rect(&a, &apart, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    mat_rect side = {{10, 2}, 5, 3}; /* touches the right side */
    ASSERT_EQ(mat_int_rect2rect(&a, &side, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{10, 2}, {10, 5}}));

    // A square is given by its centre and half its side: these cover 0..10 and 5..15 on both axes,
    // the same shapes as rectangles a and b, hence the same points.
    mat_square s1 = {{5, 5}, 5}, s2 = {{10, 10}, 5};
    ASSERT_EQ(mat_int_square2square(&s1, &s2, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 10}, {10, 5}}));
    ASSERT_EQ(mat_int_square2rect(&s1, &b, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 10}, {10, 5}}));

    /* Squares at the int limits do not overflow. */
    mat_square big = {{INT_MAX - 10, 0}, 20}, big2 = {{INT_MAX - 5, 0}, 20};
    ASSERT_EQ(mat_int_square2square(&big, &big2, &L.l, 0), 0);
    // The right side of big lies at INT_MAX - 10 + 20, which does not fit an int. The integer x is
    // held at INT_MAX, while dpt keeps the true INT_MAX + 10.
    EXPECT_EQ(L.pts(), (Pts{{INT_MAX - 25, -20}, {INT_MAX - 25, 20}, {INT_MAX, -20}, {INT_MAX, 20}}));
    EXPECT_EQ(L.l.dpt[2].x, (double)INT_MAX + 10.0);

    mat_square neg = {{0, 0}, -1};
    EXPECT_EQ(mat_int_square2square(&s1, &neg, &L.l, 0), 16003);
    EXPECT_EQ(log_internal_count("square1->r >= 0 && square2->r >= 0"), 1);
    mat_rect negw = {{0, 0}, -1, 4};
    // A negative width gives 16001, while a negative square radius gives 16003.
    EXPECT_EQ(mat_int_rect2rect(&a, &negw, &L.l, 0), 16001);
    EXPECT_EQ(log_internal_count("rect1->w >= 0 && rect1->h >= 0 && rect2->w >= 0 && rect2->h >= 0"), 1);
}

TEST(IntPair, ThickArcs)
{
    log_clear();
    List L;
    mat_arc a = {{100, 0}, {-100, 0}, {0, 0}, 0, MAT_W_MAKE(10, MAT_CAP_ROUND)};
    mat_arc far = {{10100, 0}, {9900, 0}, {10000, 0}, 0, MAT_W_MAKE(10, MAT_CAP_ROUND)};
    // A false count set by hand, so that the 0 below shows that append 0 empties the list even
    // when the arcs are far apart.
    L.l.num = 3;
    ASSERT_EQ(mat_int_arc2arc(&a, &far, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    EXPECT_EQ(mat_int_arc2arc(&a, nullptr, &L.l, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(arc1) > 1000) && ((unsigned int)(arc2) > 1000) && "
                                 "((unsigned int)(ip) > 1000)"),
              1);
    // The checks above have already run when this is reached, and a failure among them still fails
    // the test. Otherwise it is reported as skipped rather than passed.
    GTEST_SKIP() << "overlapping thick arcs wait for the double outline of a stroked arc (transform module)";
}
