/* Construction queries: rectangle/stadium recognition, cross-sections,
 * tangents, parallels, splits, lengths, areas, shortest chains (against
 * Boost.Graph), corner angles and closing segments (against long-double
 * geometry). */
#include <gtest/gtest.h>

#include <math.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <random>
#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_query.h"
#include "tov/tov_mem.h"

namespace {

// The returned shape only points at c and does not own it, so the contour must outlive the shape
// and is released separately with mat__cont_free.
shape cont_shape(mat_cont_struc *c)
{
    shape s = {};
    s.type = MAT_SHAPE_CONT;
    s.s.cont = c;
    return s;
}

shape seg_shape(point a, point b)
{
    shape s = {};
    s.type = MAT_SHAPE_SEG;
    s.s.seg = {a, b};
    return s;
}

// Equal ps and pe stand for a full circle, which the split test relies on. The zero initialisation
// gives MAT_CURVE_SET_CW a defined flag word to work on.
shape curve_shape(point ps, point pe, point pc, int cw)
{
    shape s = {};
    s.type = MAT_SHAPE_CURVE;
    s.s.curve.ps = ps;
    s.s.curve.pe = pe;
    s.s.curve.pc = pc;
    MAT_CURVE_SET_CW(s.s.curve.flags, cw);
    return s;
}

// The first operand is cast to double before the subtraction, so coordinates far apart cannot
// overflow int. A segment (0,0)-(3,4) gives 5.
double len_of(const mat_seg &s) { return hypot((double)s.pe.x - s.ps.x, (double)s.pe.y - s.ps.y); }

} // namespace

TEST(QueryCons, RectOrLineRecognition)
{
    // The counts checked at the end of the test are exact, so entries logged earlier have to be
    // dropped first.
    log_clear();
    bool flag = 1;
    shape out = {};
    /* a plain rectangle: any tol */
    mat_cont_struc *rect = fx_rect(100, 200, 1100, 600, true);
    shape s = cont_shape(rect);
    // The largest tolerance exceeds the height of 400 and equals the width of 1000, yet an exact
    // rectangle must still come back as a rectangle with its true size.
    for (int tol : {0, 5, 1000}) {
        ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&s, tol, &flag, &out), 0);
        EXPECT_TRUE(flag);
        EXPECT_EQ(out.type, MAT_SHAPE_RECT);
        EXPECT_EQ(out.s.rect.pll.x, 100);
        EXPECT_EQ(out.s.rect.pll.y, 200);
        EXPECT_EQ(out.s.rect.w, 1000);
        EXPECT_EQ(out.s.rect.h, 400);
    }
    /* the same inside a contour */
    mat_cont_struc *cont = fx_cont({fx_rect(100, 200, 1100, 600, true)});
    shape sc = cont_shape(cont);
    ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&sc, 0, &flag, &out), 0);
    EXPECT_TRUE(flag);
    /* a contour of two polygons is neither */
    mat_cont_struc *two = fx_cont({fx_rect(0, 0, 10, 10, true), fx_rect(20, 0, 30, 10, true)});
    // Not matching is an ordinary answer: the status stays 0 and only the flag turns false. The
    // error status 17001 is kept for bad arguments.
    shape s2 = cont_shape(two);
    ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&s2, 0, &flag, &out), 0);
    EXPECT_FALSE(flag);

    /* 45-degree chamfers of 3 units: a rectangle for tol 5, not for tol 2 */
    mat_cont_struc *ch = fx_poly_pts(
        {{0, 3}, {0, 397}, {3, 400}, {997, 400}, {1000, 397}, {1000, 3}, {997, 0}, {3, 0}}, true);
    shape sch = cont_shape(ch);
    // Each corner is cut by 3 units along both axes, so tolerance 5 absorbs the cut and tolerance
    // 2 does not.
    ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&sch, 5, &flag, &out), 0);
    EXPECT_TRUE(flag);
    // The reported width is the full extent from x 0 to x 1000, not the 994 units of straight edge
    // left between the chamfers on the top and bottom.
    EXPECT_EQ(out.s.rect.w, 1000);
    ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&sch, 2, &flag, &out), 0);
    EXPECT_FALSE(flag);

    /* stadiums, upright and lying: a round-capped line between the centres */
    std::vector<FxEdge> up(4);
    // An edge stores its start point and ends at the start of the next one, wrapping after the
    // last. Edge 1 is therefore an arc from (0,800) to (400,800) about (200,800), radius 200, and
    // edge 3 closes the outline from (400,200) back to (0,200).
    up[0].p = {0, 200};
    up[1].p = {0, 800};
    up[1].is_arc = true, up[1].c = {200, 800}, up[1].cw = true;
    up[2].p = {400, 800};
    up[3].p = {400, 200};
    up[3].is_arc = true, up[3].c = {200, 200}, up[3].cw = true;
    mat_cont_struc *st = fx_poly(up, true);
    shape sst = cont_shape(st);
    ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&sst, 0, &flag, &out), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(out.type, MAT_SHAPE_LINE);
    // The centreline joins the two arc centres, (200,800) and (200,200), and the upper one comes
    // first here. The rounded ends are not part of the segment but are carried by the radius and
    // the round cap.
    EXPECT_EQ(out.s.line.seg.ps.x, 200);
    EXPECT_EQ(out.s.line.seg.ps.y, 800);
    EXPECT_EQ(out.s.line.seg.pe.y, 200);
    EXPECT_EQ(MAT_W_GET_R(out.s.line.w), 200);
    EXPECT_EQ(MAT_W_GET_CAP(out.s.line.w), MAT_CAP_ROUND);
    std::vector<FxEdge> lie(4);
    // Lying version: the left cap runs from (200,0) over the left side to (200,300), the right cap
    // from (900,300) to (900,0). The height of 300 gives radius 150, and the centres give a
    // centreline from x 200 to x 900.
    lie[0].p = {200, 0};
    lie[0].is_arc = true, lie[0].c = {200, 150}, lie[0].cw = true;
    lie[1].p = {200, 300};
    lie[2].p = {900, 300};
    lie[2].is_arc = true, lie[2].c = {900, 150}, lie[2].cw = true;
    lie[3].p = {900, 0};
    mat_cont_struc *ly = fx_poly(lie, true);
    shape sly = cont_shape(ly);
    ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&sly, 0, &flag, &out), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(MAT_W_GET_R(out.s.line.w), 150);
    EXPECT_EQ(out.s.line.seg.ps.x, 200);
    EXPECT_EQ(out.s.line.seg.pe.x, 900);

    /* a triangle is neither; a non-contour shape gives flag 0 */
    mat_cont_struc *tri = fx_poly_pts({{0, 0}, {0, 100}, {100, 0}}, true);
    shape stri = cont_shape(tri);
    ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&stri, 0, &flag, &out), 0);
    EXPECT_FALSE(flag);
    shape seg = seg_shape({0, 0}, {1, 1});
    // The triangle left the flag false, so it is set again. Otherwise the check below would pass
    // even if the call never wrote the flag.
    flag = 1;
    ASSERT_EQ(mat__query_is_cont_almost_rect_or_line(&seg, 0, &flag, &out), 0);
    EXPECT_FALSE(flag);
    EXPECT_EQ(mat__query_is_cont_almost_rect_or_line(nullptr, 0, &flag, &out), 17001);
    // The count is looked up by the literal text of the failed condition, so rewording that
    // condition in the library breaks this line even when the returned status is unchanged.
    EXPECT_EQ(log_internal_count("((unsigned int)(cont_shape) > 1000) && ((unsigned int)(flag_p) > 1000) && "
                                 "((unsigned int)(shape_rect_line) > 1000)"),
              1);
    // The rectangles built inline for the two contours have no handle here, so only the contours
    // holding them are freed.
    for (mat_cont_struc *c : {rect, cont, two, ch, st, ly, tri})
        mat__cont_free(c);
}

TEST(QueryCons, CrossSectionTangentsParallels)
{
    log_clear();
    mat_line line = {{{0, 0}, {1000, 0}}, MAT_W_MAKE(10, MAT_CAP_ROUND)};
    mat_seg axis, cross;
    // The second argument is a fraction of the centreline: 0.5 of 1000 puts the cross-section at x
    // 500, reaching 10 to each side. The third lengthens the axis at both ends, giving -3 and
    // 1003.
    ASSERT_EQ(mat__query_line_cross_sect(&line, 0.5, 3, &axis, &cross), 0);
    EXPECT_EQ(cross.ps.x, 500);
    EXPECT_EQ(cross.ps.y, -10);
    EXPECT_EQ(cross.pe.x, 500);
    EXPECT_EQ(cross.pe.y, 10);
    EXPECT_EQ(axis.ps.x, -3);
    EXPECT_EQ(axis.pe.x, 1003);
    /* a slanted line: the cross-section is perpendicular and 2r long */
    mat_line sl = {{{0, 0}, {3000, 4000}}, MAT_W_MAKE(500, MAT_CAP_ROUND)};
    // With an extension of -1 the axis grows by the half width at each end, so 5000 becomes 6000.
    // Either output may be null when the caller wants only the other.
    ASSERT_EQ(mat__query_line_cross_sect(&sl, 0.25, -1, &axis, nullptr), 0);
    EXPECT_NEAR(len_of(axis), 5000 + 2 * 500, 2);
    ASSERT_EQ(mat__query_line_cross_sect(&sl, 0.25, -1, nullptr, &cross), 0);
    EXPECT_NEAR(len_of(cross), 1000, 2);
    // Projecting the cross-section on the unit direction (3000,4000)/5000 gives its component
    // along the line, which is 0 for a perpendicular. Two units are allowed because the end points
    // are integers.
    double dot = (double)(cross.pe.x - cross.ps.x) * 3000 + (double)(cross.pe.y - cross.ps.y) * 4000;
    EXPECT_NEAR(dot / 5000, 0, 2);
    // Fraction 1.5 lies beyond the end of the line and is refused, not extrapolated.
    EXPECT_EQ(mat__query_line_cross_sect(&sl, 1.5, 0, &axis, &cross), 17001);

    /* tangency: a point 5 from the centre of a circle of radius 3 (x 1000) */
    mat_circle c = {{0, 0}, 3000};
    point p = {5000, 0}, pts[2];
    int n = -1;
    ASSERT_EQ(mat__query_tangency_point(&c, &p, pts, &n), 0);
    ASSERT_EQ(n, 2);
    for (int i = 0; i < 2; i++) {
        // The tangent points lie at x = r*r/d = 9000000/5000 = 1800. The tangent length is 4000 by
        // the 3-4-5 triangle, so y is 3000*4000/5000 = 2400 on either side of the axis.
        EXPECT_NEAR(pts[i].x, 1800, 1);
        EXPECT_NEAR(fabs((double)pts[i].y), 2400, 1);
    }
    EXPECT_NE(pts[0].y, pts[1].y);
    point inside = {100, 100};
    // No tangent exists from inside the circle. That is reported as zero points with status 0, not
    // as an error.
    ASSERT_EQ(mat__query_tangency_point(&c, &inside, pts, &n), 0);
    EXPECT_EQ(n, 0);

    /* parallels */
    mat_seg v = {{10, 0}, {10, 100}}, out;
    point on = {10, 50}, left = {0, 50};
    // The reference point picks the side of the new segment. This one lies on the segment and
    // favours neither side, and the expected result is the larger x, 10+7 = 17. A point to the
    // left gives 10-7 = 3.
    ASSERT_EQ(mat__query_parallel_seg(&v, 7, &on, &out), 0);
    EXPECT_EQ(out.ps.x, 17);
    EXPECT_EQ(out.pe.x, 17);
    ASSERT_EQ(mat__query_parallel_seg(&v, 7, &left, &out), 0);
    EXPECT_EQ(out.ps.x, 3);
    mat_seg h = {{0, 10}, {100, 10}};
    point below = {50, 0};
    ASSERT_EQ(mat__query_parallel_seg(&h, 4, &below, &out), 0);
    EXPECT_EQ(out.ps.y, 6);
    Rng rng(7);
    for (int k = 0; k < 200; k++) {
        mat_seg s = {{(int)rng.range(-100000, 100000), (int)rng.range(-100000, 100000)},
                     {(int)rng.range(-100000, 100000), (int)rng.range(-100000, 100000)}};
        // Axis-parallel segments are skipped, and with them zero-length ones, for which L below
        // would be 0 and the side computation would divide by it.
        if (s.ps.x == s.pe.x || s.ps.y == s.pe.y)
            continue;
        point q = {(int)rng.range(-100000, 100000), (int)rng.range(-100000, 100000)};
        int d = (int)rng.range(1, 5000);
        ASSERT_EQ(mat__query_parallel_seg(&s, d, &q, &out), 0);
        /* signed distances of the new line and of q from the old line agree in side */
        long double dx = s.pe.x - s.ps.x, dy = s.pe.y - s.ps.y, L = sqrtl(dx * dx + dy * dy);
        // The cross product divided by the length is a signed distance, positive to the left of
        // the segment's direction. For (0,0)-(10,0) and r = (5,3) it is 10*3/10 = 3.
        auto side = [&](point r) { return (dx * (r.y - s.ps.y) - dy * (r.x - s.ps.x)) / L; };
        long double ds = side(out.ps), de = side(out.pe), dq = side(q);
        EXPECT_NEAR((double)fabsl(ds), d, 1.5);
        EXPECT_NEAR((double)fabsl(de), d, 1.5);
        // When q is within 2 units of the old line its side is not compared, only the distances
        // are.
        if (fabsl(dq) > 2) {
            EXPECT_EQ(ds > 0, dq > 0);
        }
    }
    mat_seg u1 = {{0, 0}, {10, 0}}, u2 = {{5, 0}, {30, 0}}, un;
    ASSERT_EQ(mat__query_unify_segs(&u1, &u2, &un), 0);
    EXPECT_EQ(un.ps.x, 0);
    EXPECT_EQ(un.pe.x, 30);
    EXPECT_EQ(mat__query_parallel_seg(nullptr, 1, &on, &out), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(seg) > 1000)"), 1);
}

TEST(QueryCons, SplitLengthAreaFixEnd)
{
    log_clear();
    shape s = seg_shape({0, 0}, {10, 20}), second = {};
    // The split works in place: s is shortened to the first half and second receives the rest, so
    // the two share the midpoint (5,10).
    ASSERT_EQ(mat__query_split(&s, &second), 0);
    EXPECT_EQ(s.s.seg.pe.x, 5);
    EXPECT_EQ(s.s.seg.pe.y, 10);
    EXPECT_EQ(second.type, MAT_SHAPE_SEG);
    EXPECT_EQ(second.s.seg.ps.x, 5);
    EXPECT_EQ(second.s.seg.pe.y, 20);
    /* a full circle splits into two halves */
    shape full = curve_shape({1000, 0}, {1000, 0}, {0, 0}, 0);
    ASSERT_EQ(mat__query_split(&full, &second), 0);
    // Counter-clockwise from (1000,0), half a turn ends at (-1000,0). The second half returns to
    // the original start, and each half measures pi times 1000.
    EXPECT_EQ(full.s.curve.pe.x, -1000);
    EXPECT_EQ(full.s.curve.pe.y, 0);
    EXPECT_EQ(second.s.curve.ps.x, -1000);
    EXPECT_EQ(second.s.curve.pe.x, 1000);
    double l1, l2;
    ASSERT_EQ(mat__query_shape_len(&full, &l1), 0);
    ASSERT_EQ(mat__query_shape_len(&second, &l2), 0);
    EXPECT_NEAR(l1, M_PI * 1000, 1e-6);
    EXPECT_NEAR(l2, M_PI * 1000, 1e-6);
    EXPECT_EQ(mat__query_split(nullptr, &second), 17001);

    double len = 0;
    shape t = seg_shape({0, 0}, {3, 4});
    ASSERT_EQ(mat__query_shape_len(&t, &len), 0);
    EXPECT_EQ(len, 5.0);
    shape pt = {};
    pt.type = MAT_SHAPE_POINT;
    // A point has no length and is refused here, while the area query further down accepts the
    // same shape and answers 0.
    EXPECT_EQ(mat__query_shape_len(&pt, &len), 17001);
    EXPECT_EQ(log_internal_count("edge.type & 0"), 1);
    EXPECT_EQ(mat__query_shape_len(nullptr, &len), 17001);
    EXPECT_EQ(log_internal_count("trace != ((void *)0) && len != ((void *)0)"), 1);

    /* areas against closed forms */
    double area = -1;
    ASSERT_EQ(mat__query_shape_area(&pt, &area), 0);
    EXPECT_EQ(area, 0);
    shape circ = {};
    circ.type = MAT_SHAPE_CIRCLE;
    circ.s.circle = {{5, 5}, 1000};
    ASSERT_EQ(mat__query_shape_area(&circ, &area), 0);
    EXPECT_DOUBLE_EQ(area, M_PI * 1e6);
    shape rc = {};
    rc.type = MAT_SHAPE_RECT;
    rc.s.rect = {{0, 0}, 100000, 300000};
    ASSERT_EQ(mat__query_shape_area(&rc, &area), 0);
    // The product 100000*300000 is far above INT_MAX, so this fails if the area is multiplied in
    // int.
    EXPECT_DOUBLE_EQ(area, 3e10);
    shape sq = {};
    sq.type = MAT_SHAPE_SQUARE;
    sq.s.square = {{0, 0}, 50};
    ASSERT_EQ(mat__query_shape_area(&sq, &area), 0);
    // The stored size of a square is half its side: 50 means a side of 100 and an area of 10000.
    EXPECT_DOUBLE_EQ(area, 10000);
    shape ln = {};
    ln.type = MAT_SHAPE_LINE;
    ln.s.line = {{{0, 0}, {100000, 0}}, MAT_W_MAKE(5000, MAT_CAP_ROUND)};
    ASSERT_EQ(mat__query_shape_area(&ln, &area), 0);
    // A round-capped line is a rectangle of 100000 by 10000 plus two half discs of radius 5000,
    // together about 1.0785e9. The tolerance is 0.1 percent.
    EXPECT_NEAR(area, 100000.0 * 10000 + M_PI * 5000.0 * 5000, 1e-3 * area);
    mat_cont_struc *tri = fx_poly_pts({{0, 0}, {0, 3000}, {4000, 0}}, true);
    shape st = cont_shape(tri);
    ASSERT_EQ(mat__query_shape_area(&st, &area), 0);
    // The comparison uses the magnitude, 3000*4000/2, and leaves the sign of a contour's area
    // open.
    EXPECT_NEAR(fabs(area), 6e6, 1);
    mat__cont_free(tri);

    /* arc end repair: moved out to the start's radius */
    mat_curve cv = {{1000, 0}, {0, 990}, {0, 0}, 0};
    // The end lies 990 from the centre and the start 1000. The end keeps its direction and is
    // moved out to (0,1000).
    ASSERT_EQ(mat__query_fix_curve_end(&cv), 0);
    EXPECT_EQ(cv.pe.x, 0);
    EXPECT_EQ(cv.pe.y, 1000);
    // A radius difference of one unit, as integer rounding can produce, is accepted and the end
    // stays where it is.
    mat_curve ok = {{1000, 0}, {0, 999}, {0, 0}, 0};
    ASSERT_EQ(mat__query_fix_curve_end(&ok), 0);
    EXPECT_EQ(ok.pe.y, 999);
    EXPECT_EQ(mat__query_fix_curve_end(nullptr), 17001);
}

/* Shortest chains against Boost.Graph's Dijkstra over the same gap graph. */
TEST(QueryCons, ShortestPathMatchesDijkstra)
{
    log_clear();
    Rng rng(11);
    int rounds = test_count(20, 5);
    for (int r = 0; r < rounds; r++) {
        int num = (int)rng.range(2, 25);
        std::vector<shape> shapes(num);
        for (shape &s : shapes) {
            point a = {(int)rng.range(0, 100000), (int)rng.range(0, 100000)};
            if (rng.coin()) {
                s = {};
                s.type = MAT_SHAPE_POINT;
                s.s.point = a;
            } else {
                s = seg_shape(a, {a.x + (int)rng.range(-8000, 8000), a.y + (int)rng.range(-8000, 8000)});
            }
        }
        int max_gap = (int)rng.range(5000, 30000);
        typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                      boost::property<boost::edge_weight_t, long long>>
            Graph;
        Graph g(num);
        for (int i = 0; i < num; i++)
            for (int j = i + 1; j < num; j++) {
                // The edge weights come from the library's own mat__dist, so the comparison checks
                // the search for chains and not the distances themselves.
                mat_dist rec = {};
                ASSERT_EQ(mat__dist(&shapes[i], &shapes[j], &rec, DIST_MODE_FULL), 0);
                // The limit is strict: shapes exactly max_gap apart are not joined. Distances are
                // clamped at 0 because Dijkstra needs non-negative weights.
                if (rec.dist < max_gap)
                    boost::add_edge(i, j, (long long)std::max(rec.dist, 0), g);
            }
        int from = (int)rng.range(0, num - 1);
        std::vector<long long> d(num);
        // Vertices that cannot be reached keep LLONG_MAX, which the loop below reads as no chain.
        boost::dijkstra_shortest_paths(g, from,
                                       boost::distance_map(&d[0]).distance_inf(LLONG_MAX).distance_zero(0LL));
        for (int to = 0; to < num; to++) {
            shape *segs = nullptr;
            int nsegs = -1, len = -1;
            ASSERT_EQ(mat__query_find_shortest_path(shapes.data(), num, max_gap, from, to, &segs, &nsegs, &len), 0);
            // No chain is a normal outcome: status 0, length INT_MAX and a null list, so there is
            // nothing to free.
            if (d[to] == LLONG_MAX) {
                EXPECT_EQ(len, INT_MAX);
                EXPECT_EQ(nsegs, 0);
                EXPECT_EQ(segs, nullptr);
                continue;
            }
            // Only the total length is compared with the oracle, since several chains of equal
            // length may exist.
            EXPECT_EQ(len, d[to]) << "round " << r << " to " << to;
            long long sum = 0;
            for (int k = 0; k < nsegs; k++) {
                EXPECT_EQ(segs[k].type, MAT_SHAPE_SEG);
                // Each gap is rounded to the nearest integer before summing, as the reported
                // length is built from integer distances. That can differ by about one unit a
                // segment, hence the tolerance that grows with nsegs.
                sum += (long long)(len_of(segs[k].s.seg) + 0.5);
            }
            EXPECT_NEAR((double)sum, (double)len, nsegs + 1.0);
            // A non-empty list belongs to the caller and is released with tov__mem_free. A
            // reachable target without segments can only be the start itself.
            if (nsegs > 0) {
                tov__mem_free(segs, 1, __FILE__, __LINE__);
            } else {
                EXPECT_EQ(to, from);
            }
        }
    }
    shape two[2];
    two[0] = seg_shape({0, 0}, {10, 0});
    two[1] = seg_shape({0, 1000000}, {10, 1000000});
    shape *segs = nullptr;
    int nsegs = -1, len = 0;
    ASSERT_EQ(mat__query_find_shortest_path(two, 2, 100, 0, 1, &segs, &nsegs, &len), 0);
    EXPECT_EQ(len, INT_MAX);
    EXPECT_EQ(nsegs, 0);
    // Index 2 is one past the last shape and -1 is below the first. Both fail the same range
    // condition, which is why its count is 2.
    EXPECT_EQ(mat__query_find_shortest_path(two, 2, 100, 0, 2, &segs, &nsegs, &len), 17001);
    EXPECT_EQ(mat__query_find_shortest_path(two, 2, 100, -1, 1, &segs, &nsegs, &len), 17001);
    EXPECT_EQ(log_internal_count("from >= 0 && from < num && to >= 0 && to < num"), 2);
}

TEST(QueryCons, CornerSineAndClosingSegment)
{
    log_clear();
    double s = 0, c = 0;
    shape a = seg_shape({0, 0}, {1000, 0}), b = seg_shape({1000, 0}, {1000, 1000});
    ASSERT_EQ(mat__query_sin(&a, &b, &s, &c, false), 0);
    // The sign is left open for this right angle. The random corners below check it.
    EXPECT_NEAR(fabs(s), 1, 1e-12);
    EXPECT_NEAR(c, 0, 1e-12);
    shape on = seg_shape({1000, 0}, {2000, 0});
    // The angle is the one between the two legs seen from the joint, not the change of heading.
    // Going straight on makes the legs point in opposite directions, so the cosine is -1.
    ASSERT_EQ(mat__query_sin(&a, &on, &s, &c, false), 0);
    EXPECT_NEAR(s, 0, 1e-12);
    EXPECT_NEAR(c, -1, 1e-12);
    shape pt = {};
    pt.type = MAT_SHAPE_POINT;
    EXPECT_EQ(mat__query_sin(&pt, &b, &s, &c, false), 17001);
    EXPECT_EQ(log_internal_count("shape1->type != shape1->type"), 1);

    /* joined perpendicular segments: an isosceles right triangle */
    shape close = {};
    bool ok = 0;
    // A closing side of 100 across a right angle needs legs of 100/sqrt(2), about 70.7, so the
    // ends sit near (930,0) and (1000,70).
    ASSERT_EQ(mat__query_close_tri(&a, &b, 100, &close, &ok), 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(close.type, MAT_SHAPE_SEG);
    EXPECT_NEAR(len_of(close.s.seg), 100, 2);
    EXPECT_EQ(close.s.seg.ps.y, 0);
    EXPECT_EQ(close.s.seg.pe.x, 1000);
    EXPECT_EQ(1000 - close.s.seg.ps.x, close.s.seg.pe.y);

    /* random joined corners: the sine and cosine of the turn, and a closing
     * segment of length dist with its ends on the two legs */
    Rng rng(5);
    for (int k = 0; k < 300; k++) {
        point j = {(int)rng.range(-100000, 100000), (int)rng.range(-100000, 100000)};
        // The turn is the angle between the legs, kept away from 0 and pi. At 0.35 the longest
        // closing segment needs legs of 2500/sin(0.175), about 14360, which still fits the
        // shortest leg of 20000.
        double a1 = rng.real(0, 2 * M_PI), turn = rng.real(0.35, M_PI - 0.35) * (rng.coin() ? 1 : -1);
        double l1 = rng.real(20000, 80000), l2 = rng.real(20000, 80000);
        point p1 = {(int)lround(j.x + l1 * cos(a1)), (int)lround(j.y + l1 * sin(a1))};
        point p2 = {(int)lround(j.x + l2 * cos(a1 + turn)), (int)lround(j.y + l2 * sin(a1 + turn))};
        shape s1 = seg_shape(p1, j), s2 = seg_shape(j, p2);
        ASSERT_EQ(mat__query_sin(&s1, &s2, &s, &c, false), 0);
        // The reference vectors start at the joint and use the rounded end points, not a1 and
        // turn, since the library sees only the integers. Cross and dot product over both lengths
        // give sine and cosine, the sine positive for a counter-clockwise turn.
        long double ax = p1.x - j.x, ay = p1.y - j.y, bx = p2.x - j.x, by = p2.y - j.y;
        long double la = sqrtl(ax * ax + ay * ay), lb = sqrtl(bx * bx + by * by);
        EXPECT_NEAR(s, (double)((ax * by - bx * ay) / (la * lb)), 1e-9);
        EXPECT_NEAR(c, (double)((ax * bx + ay * by) / (la * lb)), 1e-9);
        int dist = (int)rng.range(200, 5000);
        ASSERT_EQ(mat__query_close_tri(&s1, &s2, dist, &close, &ok), 0);
        ASSERT_TRUE(ok);
        /* the leg is built from dist/2 in whole units (an odd dist loses
         * one), the leg and both end points are truncated */
        EXPECT_NEAR(len_of(close.s.seg), dist, 4 + (dist & 1)) << k;
        /* ends on the legs, within a unit */
        auto off_line = [](point p, point q, point r) {
            // This measures the distance of r from the infinite line through p and q, so it does
            // not show whether r lies between them.
            long double dx = q.x - p.x, dy = q.y - p.y;
            return (double)(fabsl(dx * (r.y - p.y) - dy * (r.x - p.x)) / sqrtl(dx * dx + dy * dy));
        };
        EXPECT_LT(off_line(p1, j, close.s.seg.ps), 1.5);
        EXPECT_LT(off_line(j, p2, close.s.seg.pe), 1.5);
    }

    /* a segment running into an arc and two arcs: the closing segment
     * joins the two shapes near the corner */
    shape seg_in = seg_shape({-20000, 0}, {0, 0});
    shape arc_out = curve_shape({0, 0}, {10000, -10000}, {10000, 0}, 0);
    // The arc is a quarter of radius 10000 leaving (0,0) straight down, so it meets the incoming
    // segment at a right angle.
    ASSERT_EQ(mat__query_close_tri(&seg_in, &arc_out, 500, &close, &ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mat__query_close_tri(&seg_in, &arc_out, 500, &close, nullptr), 17001);
}
