/* Intersections of segments, circles, arcs, squares and rectangles: the
 * documented cases, statuses and check texts. */
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "mat/query/mat_int.h"
#include "mat/query/mat_int_round.h"
#include "mat/shape/mat_trans.h"
#include "mat/mat_test_log.h"

namespace {

using Pts = std::vector<std::pair<int, int>>;

struct List {
    ip l;
    List()
    {
        memset(&l, 0, sizeof l);
        mat__int_construct(&l, 4);
    }
    ~List() { mat__int_destruct(&l); }
    Pts pts() const
    {
        Pts v;
        for (int i = 0; i < l.num; i++)
            v.push_back({l.pt[i].x, l.pt[i].y});
        return v;
    }
};

mat_seg S(int x0, int y0, int x1, int y1) { return mat_seg{{x0, y0}, {x1, y1}}; }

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
    ASSERT_EQ(L.l.num, 1);
    EXPECT_EQ(L.l.pt[0].x, 5);
    EXPECT_EQ(L.l.pt[0].y, 0);
    EXPECT_EQ(L.l.dpt[0].x, 5.0);
    EXPECT_EQ(L.l.dpt[0].y, 0.0);

    EXPECT_EQ(seg2seg(S(0, 0, 10, 0), S(5, 0, 15, 0)), (Pts{{5, 0}, {10, 0}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 0), S(10, 0, 20, 0)), (Pts{{10, 0}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 0), S(0, 0, 10, 0)), (Pts{{0, 0}, {10, 0}}));
    EXPECT_EQ(seg2seg(S(5, 3, 5, 3), S(5, 0, 5, 10)), (Pts{{5, 3}, {5, 3}}));
    EXPECT_EQ(seg2seg(S(5, 3, 5, 3), S(0, 3, 10, 3)), (Pts{{5, 3}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 10), S(10, 10, 20, 0)), (Pts{{10, 10}}));
    EXPECT_EQ(seg2seg(S(0, 0, 10, 0), S(0, 1, 10, 1)), (Pts{}));
    /* Vertical overlaps run along y; a segment inside another gives its
     * own ends. */
    EXPECT_EQ(seg2seg(S(3, 0, 3, 10), S(3, 8, 3, 2)), (Pts{{3, 8}, {3, 2}}));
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
    ASSERT_EQ(mat__int_seg2seg(&a, &b, &L.l, 1), 0);
    EXPECT_EQ(L.l.num, 2);
    mat_seg far = S(100, 100, 200, 200);
    L.l.tangent = 1;
    ASSERT_EQ(mat__int_seg2seg(&a, &far, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    EXPECT_EQ(L.l.tangent, 0);

    EXPECT_EQ(mat__int_seg2seg(nullptr, &b, &L.l, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000)"), 1);
    EXPECT_EQ(mat__int_seg2seg(&a, &b, nullptr, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(ip) > 1000)"), 1);
}

TEST(IntPair, DoubleSegmentsRound)
{
    List L;
    dseg a = {{-0.5, 0.4}, {10.4, 0.4}}, b = {{4.5, -5.0}, {4.5, 5.0}};
    ASSERT_EQ(mat__int_dseg2dseg(&a, &b, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 0}}));
}

TEST(IntPair, VirtualLines)
{
    log_clear();
    List L;
    char v1 = 7, v2 = 7;
    mat_seg a = S(0, 0, 10, 0), b = S(20, -5, 20, 5);
    ASSERT_EQ(mat__int_virt_seg2seg(&a, &b, &L.l, 0, &v1, &v2), 0);
    EXPECT_EQ(L.pts(), (Pts{{20, 0}}));
    EXPECT_EQ(v1, 1);
    EXPECT_EQ(v2, 0);
    v1 = v2 = 7;
    mat_seg c = S(0, 5, 10, 5), d = S(0, 7, 10, 7), e = S(20, 0, 30, 0);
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
    dcircle dc = {{0.5, 100.25}, 10.0};
    ASSERT_EQ(mat__int_dseg2dcircle(&ds, &dc, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 2);
    EXPECT_EQ(L.l.dpt[0].y, 90.25);
    EXPECT_EQ(L.l.dpt[1].y, 110.25);
    /* the integer point is the rounded offset plus the rounded centre */
    EXPECT_EQ(L.l.pt[0].x, 1);
    EXPECT_EQ(L.l.pt[0].y, 90);

    mat_circle zero = {{0, 0}, 0};
    mat_seg through = S(-10, 0, 10, 0);
    ASSERT_EQ(mat__int_seg2circle(&through, &zero, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 1);
    EXPECT_EQ(L.pts(), (Pts{{0, 0}}));

    mat_circle neg = {{0, 0}, -5};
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
    EXPECT_EQ(mat__int_virt_seg2circle(&s, &c, &L.l, 0), 16005);
    EXPECT_TRUE(log_records().empty());
    EXPECT_EQ(s.pe.x, 30);

    s = S(0, 0, 100, 0);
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
    EXPECT_EQ(L.pts(), (Pts{{0, 100}}));
    /* A crossing of the circle just outside the sector, within a unit of the
     * end, stays. */
    dseg nearends = {{-200, -0.5}, {200, -0.5}};
    dcurve dup = {{100, 0}, {-100, 0}, {0, 0}, 0};
    ASSERT_EQ(mat__int_dseg2dcurve(&nearends, &dup, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{-100, -1}, {100, -1}}));
    EXPECT_EQ(L.l.dpt[0].y, -0.5);
    dseg beyond = {{-200, -1.5}, {200, -1.5}};
    ASSERT_EQ(mat__int_dseg2dcurve(&beyond, &dup, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    /* Far below: nothing, and the box test ends early. */
    mat_seg below = S(-200, -300, 200, -300);
    ASSERT_EQ(mat__int_seg2curve(&below, &up, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    mat_seg lower = S(-200, -50, 200, -50);
    ASSERT_EQ(mat__int_seg2curve(&lower, &up, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    /* ps and pe at different radii: the end radius is tried when the start
     * radius gives nothing. */
    dcurve odd = {{100, 0}, {0, 110}, {0, 0}, 0};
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
    ASSERT_EQ(mat__trans_dcurve_round(&dc, &r), 0);
    EXPECT_NEAR(hypot(L.l.dpt[0].x - dc.pc.x, L.l.dpt[0].y - dc.pc.y), r, 1e-6);
    EXPECT_NEAR(L.l.dpt[0].x, L.l.dpt[0].y, 1e-6);

    mat_curve c2 = {{0, -100}, {0, 104}, {0, 0}, 0}; /* right half, radii 100 and 104 */
    ASSERT_EQ(mat_int_curve2curve_round(&c, &c2, &L.l, 0), 0);
    EXPECT_GE(L.l.num, 1);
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
    ASSERT_EQ(mat__int_dcircle2dcircle(&d1, &d2, &L.l, 0), 0);
    EXPECT_EQ(L.l.tangent, 0);
    EXPECT_EQ(L.pts(), (Pts{{-100, 0}}));
    dcircle d3 = {{0, 0}, 100.5};
    ASSERT_EQ(mat__int_dcircle2dcircle(&d1, &d3, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    ASSERT_EQ(mat__int_dcircle2dcircle_tol(&d1, &d2, &L.l, 0, 0.01), 0);
    EXPECT_EQ(L.l.num, 2);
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
    EXPECT_EQ(abs(L.l.pt[0].y), 80);
    EXPECT_EQ(L.l.pt[0].y, -L.l.pt[1].y);

    dcircle negr = {{0, 0}, -1};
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
    EXPECT_EQ(L.pts(), (Pts{{100, 0}, {0, 100}}));
    EXPECT_EQ(L.l.dpt[0].x, 100.7);

    /* Circle through the quarter arc: one of its two crossings lies in it. */
    mat_curve quarter = {{100, 0}, {0, 100}, {0, 0}, 0};
    mat_circle c = {{100, 100}, 100};
    ASSERT_EQ(mat__int_circle2curve(&c, &quarter, &L.l, 0), 0);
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
    EXPECT_EQ(L.pts(), (Pts{{100, 0}, {0, 100}}));

    /* Crossing arcs of different circles. */
    mat_curve other = {{200, 0}, {0, 0}, {100, 0}, 0}; /* upper half of r 100 at (100, 0) */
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
    EXPECT_EQ(L.pts(), (Pts{{0, 0}, {0, 10}, {10, 0}, {10, 10}}));
    mat_rect inside = {{2, 2}, 3, 3};
    ASSERT_EQ(mat_int_rect2rect(&a, &inside, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    mat_rect apart = {{11, 0}, 3, 3};
    ASSERT_EQ(mat_int_rect2rect(&a, &apart, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    mat_rect side = {{10, 2}, 5, 3}; /* touches the right side */
    ASSERT_EQ(mat_int_rect2rect(&a, &side, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{10, 2}, {10, 5}}));

    mat_square s1 = {{5, 5}, 5}, s2 = {{10, 10}, 5};
    ASSERT_EQ(mat_int_square2square(&s1, &s2, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 10}, {10, 5}}));
    ASSERT_EQ(mat_int_square2rect(&s1, &b, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{5, 10}, {10, 5}}));

    /* Squares at the int limits do not overflow. */
    mat_square big = {{INT_MAX - 10, 0}, 20}, big2 = {{INT_MAX - 5, 0}, 20};
    ASSERT_EQ(mat_int_square2square(&big, &big2, &L.l, 0), 0);
    EXPECT_EQ(L.pts(), (Pts{{INT_MAX - 25, -20}, {INT_MAX - 25, 20}, {INT_MAX, -20}, {INT_MAX, 20}}));
    EXPECT_EQ(L.l.dpt[2].x, (double)INT_MAX + 10.0);

    mat_square neg = {{0, 0}, -1};
    EXPECT_EQ(mat_int_square2square(&s1, &neg, &L.l, 0), 16003);
    EXPECT_EQ(log_internal_count("square1->r >= 0 && square2->r >= 0"), 1);
    mat_rect negw = {{0, 0}, -1, 4};
    EXPECT_EQ(mat_int_rect2rect(&a, &negw, &L.l, 0), 16001);
    EXPECT_EQ(log_internal_count("rect1->w >= 0 && rect1->h >= 0 && rect2->w >= 0 && rect2->h >= 0"), 1);
}

TEST(IntPair, ThickArcs)
{
    log_clear();
    List L;
    mat_arc a = {{100, 0}, {-100, 0}, {0, 0}, 0, MAT_W_MAKE(10, MAT_CAP_ROUND)};
    mat_arc far = {{10100, 0}, {9900, 0}, {10000, 0}, 0, MAT_W_MAKE(10, MAT_CAP_ROUND)};
    L.l.num = 3;
    ASSERT_EQ(mat_int_arc2arc(&a, &far, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    EXPECT_EQ(mat_int_arc2arc(&a, nullptr, &L.l, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(arc1) > 1000) && ((unsigned int)(arc2) > 1000) && "
                                 "((unsigned int)(ip) > 1000)"),
              1);

    /* Two rings (full-circle strokes) about (0, 0) and (1500, 0), radii
     * 1100 and 900 each: every pair of their circles crosses twice, at
     * x = (r1^2 - r2^2 + 1500^2) / 3000. */
    mat_arc ring1 = {{1000, 0}, {1000, 0}, {0, 0}, 0, MAT_W_MAKE(100, MAT_CAP_ROUND)};
    mat_arc ring2 = {{2500, 0}, {2500, 0}, {1500, 0}, 0, MAT_W_MAKE(100, MAT_CAP_ROUND)};
    ASSERT_EQ(mat_int_arc2arc(&ring1, &ring2, &L.l, 0), 0);
    ASSERT_EQ(L.l.num, 8);
    std::vector<std::pair<double, double>> expect;
    for (double r1 : {1100.0, 900.0})
        for (double r2 : {1100.0, 900.0}) {
            const double x = (r1 * r1 - r2 * r2 + 1500.0 * 1500.0) / 3000.0, y = sqrt(r1 * r1 - x * x);
            expect.push_back({x, y});
            expect.push_back({x, -y});
        }
    for (int i = 0; i < 8; i++) {
        bool found = false;
        for (auto &e : expect)
            found |= fabs(L.l.dpt[i].x - e.first) < 1e-6 && fabs(L.l.dpt[i].y - e.second) < 1e-6;
        EXPECT_TRUE(found) << L.l.dpt[i].x << "," << L.l.dpt[i].y;
        EXPECT_EQ(L.l.pt[i].x, mat_round(L.l.dpt[i].x));
        EXPECT_EQ(L.l.pt[i].y, mat_round(L.l.dpt[i].y));
    }

    /* The same pair far from the origin gives the same points moved. */
    const int far_off = 1900000000;
    mat_arc f1 = ring1, f2 = ring2;
    for (mat_arc *a : {&f1, &f2}) {
        a->ps.x += far_off, a->pe.x = a->ps.x;
        a->pc.x += far_off;
    }
    List F;
    ASSERT_EQ(mat_int_arc2arc(&f1, &f2, &F.l, 0), 0);
    ASSERT_EQ(F.l.num, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(F.l.pt[i].x - far_off, L.l.pt[i].x);
        EXPECT_EQ(F.l.pt[i].y, L.l.pt[i].y);
    }

    /* Appending keeps the points already held. */
    ASSERT_EQ(mat_int_arc2arc(&ring1, &ring2, &L.l, 1), 0);
    EXPECT_EQ(L.l.num, 16);
}

namespace {

/* Distance from a point to the centre line of a stroked arc. */
double dist_to_arc(double px, double py, const mat_arc &a)
{
    const double cx = a.pc.x, cy = a.pc.y, R = hypot(a.ps.x - cx, a.ps.y - cy);
    const double a0 = atan2(a.ps.y - cy, a.ps.x - cx), a1 = atan2(a.pe.y - cy, a.pe.x - cx);
    const bool cw = MAT_CURVE_GET_CW(a.flags);
    double sweep = fmod(cw ? a0 - a1 : a1 - a0, 2 * M_PI);
    if (sweep <= 0)
        sweep += 2 * M_PI;
    double rel = fmod(cw ? a0 - atan2(py - cy, px - cx) : atan2(py - cy, px - cx) - a0, 2 * M_PI);
    if (rel < 0)
        rel += 2 * M_PI;
    const double ends = std::min(hypot(px - a.ps.x, py - a.ps.y), hypot(px - a.pe.x, py - a.pe.y));
    return rel <= sweep ? std::min(fabs(hypot(px - cx, py - cy) - R), ends) : ends;
}

} // namespace

TEST(IntPair, ThickArcsAgainstTheirStrokes)
{
    /* Random ordinary thick arcs: every point found lies on the boundary of
     * both strokes (at the half width from both centre lines, within the
     * few units by which making an arc with rounded ends round moves its
     * centre), and every
     * place where the first stroke's boundary enters or leaves the second
     * stroke has a point nearby (sampled along the first boundary). */
    log_clear();
    uint64_t seed = 12345;
    auto rnd = [&seed]() {
        seed ^= seed >> 12, seed ^= seed << 25, seed ^= seed >> 27;
        return (seed * 2685821657736338717ULL >> 11) * (1.0 / 9007199254740992.0);
    };
    List L;
    int crossings = 0;
    for (int k = 0; k < 200; k++) {
        mat_arc arcs[2];
        double Rs[2], a0s[2], sweeps[2];
        for (int i = 0; i < 2; i++) {
            const double cx = rnd() * 4000, cy = rnd() * 4000, R = 800 + rnd() * 3000;
            const double a0 = rnd() * 2 * M_PI, sweep = (0.2 + 1.5 * rnd()) * M_PI;
            const int cw = rnd() < 0.5, r = 20 + (int)(rnd() * R * 0.4);
            const double a1 = a0 + (cw ? -sweep : sweep);
            arcs[i] = mat_arc{{(int)lround(cx + R * cos(a0)), (int)lround(cy + R * sin(a0))},
                              {(int)lround(cx + R * cos(a1)), (int)lround(cy + R * sin(a1))},
                              {(int)lround(cx), (int)lround(cy)},
                              cw ? MAT_CURVE_CW_BIT : 0,
                              MAT_W_MAKE(r, MAT_CAP_ROUND)};
            Rs[i] = R, a0s[i] = a0, sweeps[i] = cw ? -sweep : sweep;
        }
        ASSERT_EQ(mat_int_arc2arc(&arcs[0], &arcs[1], &L.l, 0), 0) << k;
        const double r0 = MAT_W_GET_R(arcs[0].w), r1 = MAT_W_GET_R(arcs[1].w);
        for (int i = 0; i < L.l.num; i++) {
            EXPECT_NEAR(dist_to_arc(L.l.dpt[i].x, L.l.dpt[i].y, arcs[0]), r0, 6.0) << k;
            EXPECT_NEAR(dist_to_arc(L.l.dpt[i].x, L.l.dpt[i].y, arcs[1]), r1, 6.0) << k;
        }
        /* The first boundary: outer and inner arcs and the two end caps. */
        std::vector<std::vector<std::pair<double, double>>> curves;
        const double cx = arcs[0].pc.x, cy = arcs[0].pc.y;
        for (double rad : {Rs[0] + r0, Rs[0] - r0}) {
            std::vector<std::pair<double, double>> c;
            for (int j = 0; j <= 1000; j++) {
                const double t = a0s[0] + sweeps[0] * j / 1000.0;
                c.push_back({cx + rad * cos(t), cy + rad * sin(t)});
            }
            curves.push_back(c);
        }
        for (const point &e : {arcs[0].ps, arcs[0].pe}) {
            std::vector<std::pair<double, double>> c;
            for (int j = 0; j <= 1000; j++) {
                const double t = 2 * M_PI * j / 1000.0;
                c.push_back({e.x + r0 * cos(t), e.y + r0 * sin(t)});
            }
            curves.push_back(c);
        }
        for (auto &c : curves) {
            /* A sign change of (distance to the second centre line - r1)
             * between samples clearly off the second boundary (more than
             * 3 units), so near-tangencies within the rounding are left
             * out. */
            int last_sign = 0;
            size_t last_j = 0;
            for (size_t j = 0; j < c.size(); j++) {
                const double *q = &c[j].first;
                if (fabs(dist_to_arc(q[0], q[1], arcs[0]) - r0) > 1.0) {
                    last_sign = 0; /* not on the first stroke's boundary */
                    continue;
                }
                const double fq = dist_to_arc(q[0], q[1], arcs[1]) - r1;
                if (fabs(fq) <= 3.0)
                    continue;
                const int sign = fq < 0 ? -1 : 1;
                if (last_sign != 0 && sign != last_sign) {
                    crossings++;
                    const double *p = &c[last_j].first;
                    double best = 1e300;
                    for (int i = 0; i < L.l.num; i++)
                        best = std::min(best, hypot(L.l.dpt[i].x - q[0], L.l.dpt[i].y - q[1]));
                    EXPECT_LT(best, hypot(q[0] - p[0], q[1] - p[1]) + 6.0)
                        << "arc pair " << k << " at " << q[0] << "," << q[1];
                }
                last_sign = sign;
                last_j = j;
            }
        }
    }
    EXPECT_GT(crossings, 100);
}

TEST(IntPair, DoutlinePieces)
{
    log_clear();
    List L;
    dshape pieces1[2], pieces2[1];
    memset(pieces1, 0, sizeof pieces1);
    memset(pieces2, 0, sizeof pieces2);
    pieces1[0].type = MAT_SHAPE_SEG;
    pieces1[0].s.seg = dseg{{-10, 0}, {10, 0}};
    pieces1[1].type = MAT_SHAPE_CIRCLE;
    pieces1[1].s.circle = dcircle{{0, 0}, 5};
    pieces2[0].type = MAT_SHAPE_SEG;
    pieces2[0].s.seg = dseg{{0, -10}, {0, 10}};
    doutline o1 = {2, 2, pieces1, {-10, -5, 10, 5}}, o2 = {1, 1, pieces2, {0, -10, 0, 10}};
    L.l.num = 0;
    ASSERT_EQ(mat_int_doutline2doutline(&L.l, &o1, &o2), 0);
    EXPECT_EQ(L.pts(), (Pts{{0, 0}, {0, -5}, {0, 5}}));
    /* a circle against a segment goes to the segment routine first */
    ASSERT_EQ(mat_int_doutline2doutline(&L.l, &o2, &o1), 0);
    EXPECT_EQ(L.l.num, 6);

    pieces2[0].type = MAT_SHAPE_POINT;
    EXPECT_EQ(mat_int_doutline2doutline(&L.l, &o1, &o2), 16002);
    EXPECT_EQ(log_internal_count("0"), 1);
    EXPECT_EQ(mat_int_doutline2doutline(&L.l, nullptr, &o2), 16001);
    EXPECT_EQ(log_internal_count("outline1 != ((void *)0) && outline2 != ((void *)0)"), 1);
}

namespace {

/* One rounded segment-arc intersection: status, points (rounded and
 * double, bit for bit), the tangent flag and the number of log records. */
struct ArcHit {
    int st = 0, tangent = 0;
    size_t logs = 0;
    std::vector<long long> bits;
    bool operator==(const ArcHit &o) const
    {
        return st == o.st && tangent == o.tangent && logs == o.logs && bits == o.bits;
    }
};

/* With `at`, through mat_int_seg2curve_round_beyond (reach 7). */
ArcHit seg_arc_round(const mat_seg &s, const mat_curve &c, ip *list, const point *at = nullptr)
{
    ArcHit h;
    const size_t before = log_records().size();
    list->tangent = 0;
    h.st = at ? mat_int_seg2curve_round_beyond(&s, &c, *at, 7.0, list, 0) : mat_int_seg2curve_round(&s, &c, list, 0);
    h.tangent = list->tangent;
    h.logs = log_records().size() - before;
    for (int i = 0; h.st == 0 && i < list->num; i++) {
        long long bx, by;
        memcpy(&bx, &list->dpt[i].x, sizeof bx);
        memcpy(&by, &list->dpt[i].y, sizeof by);
        h.bits.insert(h.bits.end(), {list->pt[i].x, list->pt[i].y, bx, by});
    }
    return h;
}

point pt_at(double x, double y) { return point{(int)lround(x), (int)lround(y)}; }

/* An arc of radius r about (cx, cy) from angle a0 through sweep sw, its
 * end moved off the circle by `off`; ends and centre rounded. */
mat_curve arc_off_circle(double cx, double cy, double r, double a0, double sw, double off, int dir)
{
    return mat_curve{pt_at(cx + r * cos(a0), cy + r * sin(a0)),
                     pt_at(cx + (r + off) * cos(a0 + sw), cy + (r + off) * sin(a0 + sw)), pt_at(cx, cy), dir};
}

} // namespace

/* The circle intersections round and bound with plain comparisons and
 * truncation; the libm forms they replace are the reference: halves and
 * their neighbours at every scale (where v + 0.5 itself rounds), zeros,
 * the clamps and random values; fmin/fmax on NaNs and mixed signs (two
 * zeros may differ in sign only, as the bounds are only compared). */
TEST(IntPair, RoundingHelpersMatchLibm)
{
    auto reference = [](double v) -> long long {
        if (v != v)
            return 0;
        if (v >= 9.0e18)
            return (long long)9.0e18;
        if (v <= -9.0e18)
            return -(long long)9.0e18;
        return v >= 0.0 ? (long long)floor(v + 0.5) : (long long)ceil(v - 0.5);
    };
    std::vector<double> vals = {0.0, -0.0, 1e-300, -1e-300, 0.49999999999999994, 0.5, 1.5, 2.5,
                                9.0e18, nextafter(9.0e18, 0), nextafter(9.0e18, 1e19), 1e300, INFINITY, NAN};
    for (double h = 0.5; h < 1e19; h = h * 2 + 0.5)
        for (double v : {h, nextafter(h, 0), nextafter(h, 1e300), h + 0.5, h - 0.5})
            vals.push_back(v);
    std::mt19937_64 rng(20261216);
    for (int k = 0; k < 20000; k++) {
        const double scale = ldexp(1.0, (int)(rng() % 64));
        vals.push_back(((double)(rng() >> 11) * 0x1p-53 * 2 - 1) * scale);
        vals.push_back(std::floor(vals.back()) + 0.5);
    }
    const size_t n = vals.size();
    for (size_t i = 0; i < n; i++)
        vals.push_back(-vals[i]);
    for (double v : vals)
        ASSERT_EQ(mat_int_round_ll(v), reference(v)) << std::hexfloat << v;
    for (size_t i = 0; i + 1 < vals.size(); i += 7) {
        const double a = vals[i], b = vals[(i * 31 + 5) % vals.size()];
        const double nan = NAN;
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}, std::pair{a, nan}, std::pair{nan, a}}) {
            const double lo = mat_int_min_num(x, y), hi = mat_int_max_num(x, y);
            ASSERT_TRUE(lo == fmin(x, y) || (isnan(lo) && isnan(fmin(x, y)))) << std::hexfloat << x << " " << y;
            ASSERT_TRUE(hi == fmax(x, y) || (isnan(hi) && isnan(fmax(x, y)))) << std::hexfloat << x << " " << y;
        }
    }
}

/* The kept re-centring and the clearance test before the full intersection
 * give what the literal path gives: random arcs (ends off their circle by
 * up to 3 units, radii up to 10^8, beyond the clearance test's range) met
 * by segments that cross, touch, end on the arc, lie inside, outside or
 * graze the circle, each arc tested against many segments in turn (as
 * the offset's crossing search does) and several arcs interleaved. */
TEST(IntPair, KeptArcsMatchLiteralPath)
{
    log_clear();
    List L;
    std::mt19937 rng(20261215);
#ifdef __SANITIZE_ADDRESS__
    const int n_arcs = 150;
#else
    const int n_arcs = 1500;
#endif
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    int skipped_kinds[2] = {0, 0}, shown_clear = 0, tested_first = 0;
    for (int k = 0; k < n_arcs; k++) {
        const double scale = k % 10 == 9 ? 1e8 : k % 4 == 1 ? uni(1, 12) : pow(10, uni(0, 6.5));
        const double cx = uni(-1e6, 1e6), cy = uni(-1e6, 1e6), r = fmax(1, scale);
        const double a0 = uni(0, 2 * M_PI), sw = uni(0.05, 2 * M_PI - 0.05);
        mat_curve arcs[3];
        for (int j = 0; j < 3; j++) {
            const double b0 = a0 + j * 0.7, off = k % 3 == 0 ? uni(-3, 3) : 0;
            arcs[j] = arc_off_circle(cx, cy, r, b0, sw, off, (int)(rng() & 1));
        }
        for (int t = 0; t < 24; t++) {
            const mat_curve &c = arcs[t % 3];
            const double rr = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
            point p, q;
            const double th = uni(0, 2 * M_PI), ph = uni(0, 2 * M_PI), len = rr * uni(0.01, 3);
            switch (t % 6) {
            case 0: /* from an end of the arc */
                p = t % 12 ? c.ps : c.pe;
                q = pt_at(p.x + len * cos(th), p.y + len * sin(th));
                break;
            case 1: { /* on a line at about the radius from the centre,
                       * across its touching point or away from it */
                const double d = rr + (t % 12 == 7 ? uni(-0.3, 0.3) : uni(-4, 4));
                const double fx = c.pc.x + d * cos(th), fy = c.pc.y + d * sin(th);
                double from = t % 12 == 1 ? -uni(0, 1) : uni(0.2, 2), to = from + uni(0.1, 1.5);
                if (t % 12 == 7) { /* a few units past a grazing point */
                    from = uni(1, 6) / len;
                    to = from + uni(1, 8) / len;
                }
                p = pt_at(fx - len * sin(th) * from, fy + len * cos(th) * from);
                q = pt_at(fx - len * sin(th) * to, fy + len * cos(th) * to);
                break;
            }
            case 2: /* inside */
                p = pt_at(c.pc.x + rr * uni(0, 1) * cos(th), c.pc.y + rr * uni(0, 1) * sin(th));
                q = pt_at(c.pc.x + rr * uni(0, 1) * cos(ph), c.pc.y + rr * uni(0, 1) * sin(ph));
                break;
            case 3: /* outside, pointing anywhere */
                p = pt_at(c.pc.x + rr * uni(1, 2) * cos(th), c.pc.y + rr * uni(1, 2) * sin(th));
                q = pt_at(p.x + len * cos(ph), p.y + len * sin(ph));
                break;
            case 4: /* a few units around the circle */
                p = pt_at(c.pc.x + (rr + uni(-5, 5)) * cos(th), c.pc.y + (rr + uni(-5, 5)) * sin(th));
                q = pt_at(c.pc.x + (rr + uni(-5, 5)) * cos(ph), c.pc.y + (rr + uni(-5, 5)) * sin(ph));
                break;
            default: /* short, near an end, or a point */
                p = pt_at(c.pe.x + uni(-6, 6), c.pe.y + uni(-6, 6));
                q = t % 12 == 5 ? p : pt_at(p.x + uni(-20, 20), p.y + uni(-20, 20));
                break;
            }
            const mat_seg s = {p, q};
            mat_int_test_literal_arcs(1);
            ASSERT_EQ(mat_int_seg2curve_round_clear(&s, &c), 0); /* never in the literal mode */
            const ArcHit want = seg_arc_round(s, c, &L.l);
            mat_int_test_literal_arcs(0);
            const ArcHit got = seg_arc_round(s, c, &L.l);
            ASSERT_TRUE(got == want) << "arc " << k << " segment " << t << ": (" << p.x << "," << p.y << ")-(" << q.x
                                     << "," << q.y << ") arc (" << c.ps.x << "," << c.ps.y << ")-(" << c.pe.x << ","
                                     << c.pe.y << ") centre (" << c.pc.x << "," << c.pc.y << ")";
            skipped_kinds[want.bits.empty()]++;
            /* The pair shown clear beforehand (the arc is kept now) is one
             * for which the literal path finds nothing and logs nothing;
             * one not shown clear goes on to the intersection, which takes
             * over the answers the test made. */
            if (mat_int_seg2curve_round_clear(&s, &c)) {
                shown_clear++;
                ASSERT_TRUE(want.st == 0 && want.bits.empty() && want.tangent == 0 && want.logs == 0)
                    << "clear arc " << k << " segment " << t;
            } else {
                ASSERT_TRUE(seg_arc_round(s, c, &L.l) == want) << "after the test, arc " << k << " segment " << t;
                tested_first++;
            }
        }
    }
    /* Segments on exact tangents (integer Pythagorean points), a few
     * units or more past the touching point: the intersection reports a
     * tangency without a point, which the clearance test must not hide. */
    int grazes = 0;
    for (int k = 1; k <= 40; k++)
        for (int m = -5; m <= 5; m++) {
            const mat_curve c = {{29 * k, 0}, {0, 29 * k}, {0, 0}, k % 2};
            const point T = {20 * k, 21 * k};
            const mat_seg s = {{T.x - 21 * m, T.y + 20 * m}, {T.x - 21 * (m + 1), T.y + 20 * (m + 1)}};
            mat_int_test_literal_arcs(1);
            const ArcHit want = seg_arc_round(s, c, &L.l);
            mat_int_test_literal_arcs(0);
            const ArcHit got = seg_arc_round(s, c, &L.l);
            ASSERT_TRUE(got == want) << "tangent k " << k << " m " << m;
            grazes += want.tangent && want.bits.empty();
        }
    EXPECT_GT(grazes, 20);
    /* Both outcomes are well represented. */
    EXPECT_GT(skipped_kinds[0], n_arcs * 3);
    EXPECT_GT(skipped_kinds[1], n_arcs * 3);
    EXPECT_GT(shown_clear, n_arcs * 2);
    EXPECT_GT(tested_first, n_arcs * 4);
    mat_int_test_literal_arcs(0);
}

/* The bound used to pass over a segment and an arc that follow each other
 * (the segment ends where the arc does): whenever it says every point lies
 * within 7 units of the shared end along the segment, the literal path
 * reports no point farther than 7 + sqrt(2) from that end.  Arcs of many
 * sizes (ends off their circle by up to 3 units), segments leaving the end
 * in any direction, near the tangent, and as chords whose second crossing
 * lies a few units off, where a looser bound fails.  The intersection that
 * applies the bound itself (on arcs it re-centres first) answers as the
 * literal path or, where that path's points all lie so near, with none. */
TEST(IntPair, NearEndBoundHoldsOnLiteralPath)
{
    log_clear();
    List L;
    std::mt19937 rng(20261216);
#ifdef __SANITIZE_ADDRESS__
    const int n_arcs = 300;
#else
    const int n_arcs = 3000;
#endif
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    int shown = 0, shown_with_points = 0, left_out = 0;
    double worst = 0;
    for (int k = 0; k < n_arcs; k++) {
        const double r = k % 7 == 6 ? uni(2e6, 1.5e7) : pow(10, uni(0.5, 5.5));
        const double cx = uni(-1e6, 1e6), cy = uni(-1e6, 1e6);
        const double a0 = uni(0, 2 * M_PI), sw = uni(0.05, 2 * M_PI - 0.05), off = k % 3 == 0 ? uni(-3, 3) : 0;
        const mat_curve c = arc_off_circle(cx, cy, r, a0, sw, off, (int)(rng() & 1));
        for (int t = 0; t < 12; t++) {
            const point P = t % 2 ? c.pe : c.ps;
            const double rr = hypot((double)P.x - c.pc.x, (double)P.y - c.pc.y);
            const double ang = atan2((double)P.y - c.pc.y, (double)P.x - c.pc.x);
            const double len = fmax(2, rr * uni(0.001, 2));
            double th;
            switch (t % 6 / 2) {
            case 0: /* any direction */
                th = uni(0, 2 * M_PI);
                break;
            case 1: /* near a tangent */
                th = ang + M_PI / 2 * (rng() & 1 ? 1 : -1) + uni(-20, 20) / fmax(rr, 1);
                break;
            default: { /* a chord to a point a few units along the circle */
                const double arc_len = uni(1, 16) * (rng() & 1 ? 1 : -1);
                const dpt Q = {c.pc.x + rr * cos(ang + arc_len / rr), c.pc.y + rr * sin(ang + arc_len / rr)};
                th = atan2(Q.y - P.y, Q.x - P.x);
                break;
            }
            }
            const point far = pt_at(P.x + len * cos(th), P.y + len * sin(th));
            const mat_seg s = t % 4 < 2 ? mat_seg{P, far} : mat_seg{far, P};
            /* The intersection told to leave out points near P (re-centring
             * the arc itself on the first segment of each arc) gives the
             * literal path's answer, or no point where the literal points
             * all lie near P. */
            mat_int_test_literal_arcs(1);
            const ArcHit literal = seg_arc_round(s, c, &L.l);
            ASSERT_TRUE(seg_arc_round(s, c, &L.l, &P) == literal); /* the literal mode reports all */
            mat_int_test_literal_arcs(0);
            const ArcHit beyond = seg_arc_round(s, c, &L.l, &P);
            if (!(beyond == literal)) {
                ASSERT_TRUE(beyond.st == 0 && literal.st == 0 && beyond.logs == 0 && literal.logs == 0 &&
                            beyond.bits.empty() && beyond.tangent == 0);
                left_out++;
                for (size_t i = 0; i < literal.bits.size(); i += 4)
                    ASSERT_LE(hypot((double)literal.bits[i] - P.x, (double)literal.bits[i + 1] - P.y), 7 + M_SQRT2)
                        << "arc " << k << " segment " << t;
            }
            /* The same after a clearance test that left the pair open. */
            if (!mat_int_seg2curve_round_clear(&s, &c)) {
                ASSERT_TRUE(seg_arc_round(s, c, &L.l, &P) == beyond) << "after the test, arc " << k << " segment " << t;
            }
            /* The bound reads the kept re-centring: a first call keeps it. */
            ASSERT_EQ(mat_int_seg2curve_round(&s, &c, &L.l, 0), 0);
            if (!mat_int_seg2curve_round_near(&s, &c, P, 7.0))
                continue;
            shown++;
            mat_int_test_literal_arcs(1);
            EXPECT_EQ(mat_int_seg2curve_round_near(&s, &c, P, 7.0), 0); /* never in the literal mode */
            const ArcHit want = seg_arc_round(s, c, &L.l);
            mat_int_test_literal_arcs(0);
            ASSERT_EQ(want.st, 0);
            shown_with_points += !want.bits.empty();
            for (size_t i = 0; i < want.bits.size(); i += 4) {
                const double d = hypot((double)want.bits[i] - P.x, (double)want.bits[i + 1] - P.y);
                worst = fmax(worst, d);
                ASSERT_LE(d, 7 + M_SQRT2) << "arc " << k << " segment " << t << ": (" << s.ps.x << "," << s.ps.y
                                          << ")-(" << s.pe.x << "," << s.pe.y << ") arc (" << c.ps.x << ","
                                          << c.ps.y << ")-(" << c.pe.x << "," << c.pe.y << ") centre (" << c.pc.x
                                          << "," << c.pc.y << ")";
            }
        }
    }
    EXPECT_GT(shown, n_arcs);
    EXPECT_GT(shown_with_points, n_arcs / 2);
    EXPECT_GT(left_out, n_arcs / 2);
    EXPECT_TRUE(log_records().empty());
    std::printf("near-end bound: %d shown, %d with points, worst %.2f\n", shown, shown_with_points, worst);
}
