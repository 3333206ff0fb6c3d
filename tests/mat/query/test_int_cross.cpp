/* A segment or an arc against a contour: crossings at vertices and
 * touches, close pairs, the order along the query, the in/out code of the
 * start; GEOS as the oracle on random contours with holes and arcs; the
 * walk, the reference walk and a caller's 2-D index agree; coordinates and
 * edge ids near the int limits. */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "mat/query/cont_oracle_util.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_cross.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"

namespace {

// Each test works on one list that is built before it and released after it. A query with append 0
// refills that list, so a result that must outlive the next query has to be copied out first. The
// reference switch is global rather than part of the list, which is why it is reset separately.
class IntCross : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_clear();
        ASSERT_EQ(mat__int_construct(&list, 4), 0);
    }
    void TearDown() override
    {
        mat__int_destruct(&list);
        // The switch belongs to no object, so a test that stopped at a failed ASSERT while the
        // reference walk was on would hand that mode to the next test. TearDown still runs after
        // such a stop.
        mat_int_cross_set_reference(0);
    }

    // Runs the query without appending and without an index (-1) and returns a copy of the points.
    // Two results can therefore be held side by side, although both calls fill the same list.
    std::vector<point> seg_points(const mat_seg &s, const mat_cont_struc *c, int flags, int *code = nullptr)
    {
        int inout = -1;
        // EXPECT and not ASSERT: the fatal form needs a function that returns void.
        EXPECT_EQ(mat__int_seg2cont(&s, c, 0, flags, -1, &list, &inout), 0);
        if (code)
            *code = inout;
        return std::vector<point>(list.pt, list.pt + list.num);
    }
    ip list = {};
};

// Exact and order-sensitive: (0,500),(1000,500) differs from the same points reversed. The tests
// rely on this to check the order along the query as well as the points.
bool same(const std::vector<point> &a, const std::vector<point> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// Text for failure messages, such as "(0,500)(1000,500)"; an empty list gives an empty string.
std::string show(const std::vector<point> &v)
{
    std::string s;
    for (const point &p : v)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

/* A diamond island: left, top, right, bottom vertices (clockwise). */
mat_cont_struc *diamond(int cx, int cy, int r)
{
    return fx_poly_pts({{cx - r, cy}, {cx, cy + r}, {cx + r, cy}, {cx, cy - r}}, true);
}

/* ------------------------------------------------------------------ */
/* worked cases                                                        */
/* ------------------------------------------------------------------ */

TEST_F(IntCross, VerticesCrossedOnceTouchedVerticesVanish)
{
    // The vertices are (0,500), (500,1000), (1000,500) and (500,0), so every segment below passes
    // through at least one vertex exactly.
    mat_cont_struc *d = diamond(500, 500, 500);
    struct Case {
        mat_seg s;
        int flags;
        std::vector<point> want;
    } cases[] = {
        /* through the left and right vertices, the contour goes on upward
         * and downward there: crossings */
        {{{-100, 500}, {1100, 500}}, 0, {{0, 500}, {1000, 500}}},
        {{{1100, 500}, {-100, 500}}, 0, {{1000, 500}, {0, 500}}},
        /* through bottom and top, not horizontal */
        {{{500, -100}, {500, 1100}}, 0, {{500, 0}, {500, 1000}}},
        {{{500, 1100}, {500, -100}}, 0, {{500, 1000}, {500, 0}}},
        /* horizontal through the top, where the contour turns back */
        {{{-100, 1000}, {1100, 1000}}, 0, {}},
        {{{-100, 1000}, {1100, 1000}}, 1, {{500, 1000}}},
        {{{-100, 0}, {1100, 0}}, 0, {}},
        /* slanted, touching the top vertex from outside */
        {{{300, 1100}, {700, 900}}, 0, {}},
        {{{300, 1100}, {700, 900}}, 1, {{500, 1000}}},
        /* slanted, entering through the top vertex */
        {{{450, 1150}, {550, 850}}, 0, {{500, 1000}}},
    };
    // A touch is dropped with flags 0 and kept with flag 1. The segment (300,1100)-(700,900) falls
    // by 1 in 2 while the diamond's sides fall by 1 in 1, so it meets the top vertex and stays
    // outside. The one from (450,1150) to (550,850) is steeper and ends inside, so the same vertex
    // is a real crossing and stays even with flags 0.
    for (const Case &c : cases) {
        std::vector<point> got = seg_points(c.s, d, c.flags);
        EXPECT_TRUE(same(got, c.want)) << "seg (" << c.s.ps.x << "," << c.s.ps.y << ")-(" << c.s.pe.x << ","
                                       << c.s.pe.y << ") flags " << c.flags << ": " << show(got);
    }
    mat__cont_free(d);
}

TEST_F(IntCross, ClosePairsVanishOrKeepOne)
{
    // The two widths sit on both sides of the closeness limit. Crossings at x = 100 and 104 count
    // as one pair, which vanishes with flags 0 and leaves its first point with flag 1; crossings
    // at 100 and 105 are both kept under either flag.
    for (int width : {4, 5}) {
        mat_cont_struc *thin = fx_rect(100, 0, 100 + width, 1000, true);
        const mat_seg s = {{0, 500}, {200, 500}};
        std::vector<point> none = seg_points(s, thin, 0), one = seg_points(s, thin, 1);
        if (width == 4) {
            EXPECT_TRUE(none.empty()) << show(none);
            EXPECT_TRUE(same(one, {{100, 500}})) << show(one);
        } else {
            EXPECT_TRUE(same(none, {{100, 500}, {105, 500}})) << show(none);
            EXPECT_TRUE(same(one, none)) << show(one);
        }
        /* 4 apart in y only, along a vertical segment: also a pair */
        mat_cont_struc *flat = fx_rect(0, 100, 1000, 100 + width, true);
        // The crossings are at y = 100 and 104 with equal x, so a closeness test that looked at x
        // alone would not tell the widths 4 and 5 apart.
        const mat_seg v = {{500, 0}, {500, 200}};
        EXPECT_EQ(seg_points(v, flat, 0).size(), width == 4 ? 0u : 2u);
        mat__cont_free(thin);
        mat__cont_free(flat);
    }
}

TEST_F(IntCross, InOutOfTheStart)
{
    // The island spans 0 to 1000 and its hole 400 to 600, so a start at (500,500) lies within the
    // outer square and still counts as outside.
    std::vector<mat_cont_struc *> polys = {fx_rect(0, 0, 1000, 1000, true), fx_rect(400, 400, 600, 600, false)};
    mat_cont_struc *c = fx_cont(polys);
    struct Case {
        mat_seg s;
        int flags, want;
    } cases[] = {
        {{{200, 500}, {1500, 600}}, 4, MAT_INT_INOUT_IN},
        {{{-500, 500}, {200, 450}}, 4, MAT_INT_INOUT_OUT},
        {{{-500, 500}, {2500, 450}}, 5, MAT_INT_INOUT_OUT},
        {{{500, 500}, {500, 2000}}, 4, MAT_INT_INOUT_OUT}, /* in the hole */
        {{{500, 300}, {500, 2000}}, 4, MAT_INT_INOUT_IN},  /* crosses the hole first */
        {{{200, 500}, {1500, 600}}, 0, MAT_INT_INOUT_UNKNOWN},
        {{{200, 200}, {300, 300}}, 4, MAT_INT_INOUT_UNKNOWN},   /* no crossing */
        {{{2000, 0}, {3000, 3000}}, 4, MAT_INT_INOUT_UNKNOWN},  /* missing */
        {{{-100, 0}, {1100, 0}}, 4, MAT_INT_INOUT_OUT},         /* along an edge, from outside */
    };
    // Flag 4 asks for the code, and the code also needs a crossing to be derived from:
    // (200,200)-(300,300) starts inside the island but meets no edge, so its answer stays unknown.
    // Without flag 4 the answer is unknown even when there are crossings.
    for (const Case &k : cases) {
        int code = -1;
        seg_points(k.s, c, k.flags, &code);
        EXPECT_EQ(code, k.want) << "seg (" << k.s.ps.x << "," << k.s.ps.y << ")-(" << k.s.pe.x << "," << k.s.pe.y
                                << ") flags " << k.flags;
    }
    /* an arc never gets a code */
    mat_curve arc = make_curve(point{500, 500}, 700, -0.3, 2.0);
    int code = -1;
    // The radius 700 is a little less than the 707 from the centre to a corner, so the arc dips
    // into the square near its upper right corner, at about (1000,990) and (990,1000). Points are
    // found and flag 4 is set, yet the code stays unknown.
    ASSERT_EQ(mat__int_cont2curve(c, &arc, 0, 5, -1, &list, &code), 0);
    EXPECT_GT(list.num, 0);
    EXPECT_EQ(code, MAT_INT_INOUT_UNKNOWN);
    mat__cont_free(c);
}

TEST_F(IntCross, AppendLeavesEarlierPointsAlone)
{
    mat_cont_struc *sq = fx_rect(0, 0, 1000, 1000, true);
    // The two earlier points are less than 3 apart, so a close-pair pass over the whole list would
    // drop them. An ordering pass over the whole list, by falling x, would move them behind the
    // new point at x = 1000. Both steps must start at the first appended point.
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 12, 12, 12.0, 12.0), 0);
    ASSERT_EQ(MAT_INT_ADD_POINT(&list, 10, 10, 10.0, 10.0), 0);
    // The segment runs from right to left, so the new points must come as x = 1000 and then x = 0.
    const mat_seg s = {{1500, 500}, {-500, 500}};
    int code = 0;
    ASSERT_EQ(mat__int_seg2cont(&s, sq, 1, 4, -1, &list, &code), 0);
    ASSERT_EQ(list.num, 4);
    EXPECT_EQ(list.pt[0].x, 12);
    EXPECT_EQ(list.pt[1].x, 10);
    EXPECT_EQ(list.pt[2].x, 1000);
    EXPECT_EQ(list.pt[3].x, 0);
    EXPECT_EQ(list.dpt[2].x, 1000.0);
    EXPECT_EQ(code, MAT_INT_INOUT_OUT);
    mat__cont_free(sq);
}

// The edge's start (0,0) is appended unless a found point lies near enough to stand for it. The
// second argument is the count of points held before this edge, so the search covers what was
// found after them.
TEST_F(IntCross, EdgeStartAppend)
{
    mat_cont_struc e = {};
    // A record made by hand needs its type set as well as its coordinates, since contour records
    // are told apart by that type.
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
    e.e.seg = mat_seg{{0, 0}, {100, 0}};
    struct Case {
        std::vector<point> found;
        bool appended;
    } cases[] = {
        {{}, true},
        {{{3, 0}}, false},
        {{{3, 0}, {50, 50}}, false},  /* stops at the near point */
        {{{4, 2}}, false},            /* 4.47 away: measure 4.97 */
        {{{3, 4}}, true},             /* 5 away: measure 5.5 */
        {{{50, 50}, {4, 2}}, false},  /* the last one decides */
        {{{4, 2}, {50, 50}}, true},
    };
    // The cases separate two degrees of nearness. (3,0) blocks the append even with (50,50) after
    // it, while (4,2) blocks it when it is the last point and no longer does when (50,50) follows.
    for (const Case &c : cases) {
        list.num = 0;
        ASSERT_EQ(MAT_INT_ADD_POINT(&list, 7, 7, 7.0, 7.0), 0); /* before n_pt_prev */
        for (const point &p : c.found)
            ASSERT_EQ(MAT_INT_ADD_POINT(&list, p.x, p.y, p.x, p.y), 0);
        ASSERT_EQ(mat_int_add_edge_start(&e, 1, &list), 0);
        // The count is the earlier point, the found ones and perhaps the start: {(3,0),(50,50)}
        // gives 1 + 2 + 0 = 3, and {(4,2),(50,50)} gives 1 + 2 + 1 = 4.
        EXPECT_EQ(list.num, 1 + (int)c.found.size() + (c.appended ? 1 : 0)) << show(c.found);
        if (c.appended) {
            EXPECT_EQ(list.pt[list.num - 1].x, 0);
            EXPECT_EQ(list.dpt[list.num - 1].y, 0.0);
        }
    }
}

TEST_F(IntCross, ArcKeysAndComparison)
{
    /* counter-clockwise arc about the origin from (1000, 0) */
    mat_cont_struc arc = {};
    MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
    arc.e.curve = mat_curve{{1000, 0}, {-1000, 0}, {0, 0}, 0};
    list.num = 0;
    // The list is empty, so nothing is sorted; the call is made for the arc it leaves behind.
    // mat_int_cmp_along_arc takes two points and no arc, so it depends on this call having come
    // first.
    ASSERT_EQ(mat_int_sort_along_edge(&arc, 0, &list), 0); /* sets the arc */
    const point base = {0, 0}, ref = {1000, 0};
    double k0 = 0, k1 = 0;
    const point start = {1000, 0}, quarter = {0, 1000}, back = {0, -1000};
    ASSERT_EQ(mat_int_arc_sort_key(&base, 1, &start, &ref, &k0), 0);
    // The start gets the far end of the key range, 2000 or twice the radius, in the
    // counter-clockwise direction, and 0 in the other. Code that orders points by key must expect
    // a point exactly on the start to sort last on a counter-clockwise arc.
    EXPECT_NEAR(k0, 2000, 1e-9); /* the start itself on a counter-clockwise arc */
    ASSERT_EQ(mat_int_arc_sort_key(&base, -1, &start, &ref, &k0), 0);
    EXPECT_NEAR(k0, 0, 1e-9);
    ASSERT_EQ(mat_int_arc_sort_key(&base, 1, &quarter, &ref, &k0), 0);
    ASSERT_EQ(mat_int_arc_sort_key(&base, 1, &back, &ref, &k1), 0);
    // A quarter turn comes before three quarters of a turn, so the key keeps rising past the half
    // turn and does not fold back.
    EXPECT_LT(k0, k1);
    /* keys within 4 units tie points that lie close together (here near
     * the half turn, where the key grows fastest) ... */
    const point half = {-1000, 0};
    // The loops search for offsets whose keys differ by the wanted amount. These flags record that
    // such an offset turned up; without them a loop that never entered its inner checks would
    // pass.
    bool seen_tie = false, seen_apart = false;
    ASSERT_EQ(mat_int_arc_sort_key(&base, 1, &half, &ref, &k0), 0);
    // The points are at most 8 units from the half-turn point. Where their keys also differ by
    // about 3 the comparison must call them equal, in both argument orders.
    for (int dy = 1; dy < 9; dy++) {
        const point q = {-1000, -dy};
        ASSERT_EQ(mat_int_arc_sort_key(&base, 1, &q, &ref, &k1), 0);
        if (k1 - k0 > 2.5 && k1 - k0 < 3.5) {
            EXPECT_EQ(mat_int_cmp_along_arc(&half, &q), 0);
            EXPECT_EQ(mat_int_cmp_along_arc(&q, &half), 0);
            seen_tie = true;
        }
    }
    /* ... but not points farther apart, near the start, whose keys differ
     * as little */
    ASSERT_EQ(mat_int_arc_sort_key(&base, 1, &quarter, &ref, &k0), 0);
    // Here the points are at least 9 units apart. The key gap is again below 4, but the distance
    // now rules out a tie, so the nearer point along the arc must come first.
    for (int dx = 9; dx < 40; dx++) {
        const point q = {-dx, 1000};
        ASSERT_EQ(mat_int_arc_sort_key(&base, 1, &q, &ref, &k1), 0);
        if (k1 - k0 > 2.5 && k1 - k0 < 4) {
            EXPECT_EQ(mat_int_cmp_along_arc(&quarter, &q), -1);
            EXPECT_EQ(mat_int_cmp_along_arc(&q, &quarter), 1);
            seen_apart = true;
        }
    }
    EXPECT_TRUE(seen_tie && seen_apart);
    const point q6 = {-20, 1000};
    EXPECT_EQ(mat_int_cmp_along_arc(&quarter, &q6), -1);
    const point a = {1, 2}, b = {3, 2};
    // The x comparisons see 1 against 3 and give opposite signs. The y comparisons see 2 against 2
    // and give 0, although the points differ, so each comparison looks at its own coordinate
    // alone.
    EXPECT_EQ(mat_int_cmp_x_up(&a, &b), -1);
    EXPECT_EQ(mat_int_cmp_x_down(&a, &b), 1);
    EXPECT_EQ(mat_int_cmp_y_up(&a, &b), 0);
    EXPECT_EQ(mat_int_cmp_y_down(&b, &a), 0);
}

// Checks the small geometric helpers directly, with inputs simple enough to work out by hand.
TEST_F(IntCross, SidesTangentsAndProbes)
{
    mat_cont_struc seg = {};
    MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
    seg.e.seg = mat_seg{{0, 0}, {0, 100}}; /* upward: right is +x */
    int side = -1;
    const point right = {10, 50}, left = {-10, 50}, on = {0, 200};
    ASSERT_EQ(mat_int_side_of_edge(&seg, &right, &right, &side), 0);
    EXPECT_EQ(side, 1);
    ASSERT_EQ(mat_int_side_of_edge(&seg, &left, &left, &side), 0);
    EXPECT_EQ(side, 0);
    // The point (0,200) is beyond the segment's end but on its line, so it is on neither side; the
    // tie goes to the right, 1.
    ASSERT_EQ(mat_int_side_of_edge(&seg, &on, &on, &side), 0);
    EXPECT_EQ(side, 1);

    mat_cont_struc arc = {};
    MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
    arc.e.curve = mat_curve{{100, 0}, {0, 100}, {0, 0}, 0}; /* counter-clockwise: outside is right */
    const point out = {200, 200}, in = {10, 10}, q = {71, 71};
    // The third argument is the place on the arc where the side is judged: (71,71) is about 100.4
    // from the centre, against a radius of 100. The tested point (200,200) is 283 away and so
    // outside; (10,10) is 14 away and so inside.
    ASSERT_EQ(mat_int_side_of_edge(&arc, &out, &q, &side), 0);
    EXPECT_EQ(side, 1);
    ASSERT_EQ(mat_int_side_of_edge(&arc, &in, &q, &side), 0);
    EXPECT_EQ(side, 0);
    // The ends stay as they are and only the direction flag changes. The side is relative to the
    // direction of travel, so the inside now lies on the right.
    MAT_CURVE_SET_CW(arc.e.curve.flags, 1);
    ASSERT_EQ(mat_int_side_of_edge(&arc, &in, &q, &side), 0);
    EXPECT_EQ(side, 1);

    mat_seg t = {};
    const point at = {0, 100};
    // At (0,100) on a circle about the origin the tangent is horizontal, so both ends keep y =
    // 100. The length is compared as an absolute difference in x because either end may be the
    // left one, and within 2 units because the ends are whole numbers.
    ASSERT_EQ(mat_int_tangent_seg(&arc.e.curve, &at, 200, &t), 0);
    EXPECT_EQ(t.ps.y, 100);
    EXPECT_EQ(t.pe.y, 100);
    EXPECT_NEAR(fabs((double)t.ps.x - t.pe.x), 200, 2);

    double z = 0;
    const mat_seg s1 = {{0, 0}, {10, 0}}, s2 = {{0, 0}, {0, 10}};
    // The directions are (10,0) and (0,10), so the cross product is 10 * 10 - 0 * 0 = 100; a left
    // turn is positive.
    ASSERT_EQ(mat_int_seg_cross(&s1, &s2, &z), 0);
    EXPECT_EQ(z, 100.0);

    /* probes beside a vertex: one edge on each side, or both on one */
    mat_cont_struc e1 = {}, e2 = {};
    MAT_REC_SET_TYPE(&e1, MAT_CONT_TYPE_SEG);
    MAT_REC_SET_TYPE(&e2, MAT_CONT_TYPE_SEG);
    // The two edges form a peak at the origin that opens downward. The probe at y = 10 passes over
    // it, and the one at y = -10 cuts both edges, at x = -10 and x = 10.
    e1.e.seg = mat_seg{{-100, -100}, {0, 0}};
    e2.e.seg = mat_seg{{0, 0}, {100, -100}};
    const mat_seg above = {{-50, 10}, {50, 10}}, below = {{-50, -10}, {50, -10}};
    int hit = -1;
    ASSERT_EQ(mat_int_probe_touches_edges(&above, &e1, &e2, &hit), 0);
    EXPECT_EQ(hit, 0);
    ASSERT_EQ(mat_int_probe_touches_edges(&below, &e1, &e2, &hit), 0);
    EXPECT_EQ(hit, 1);
    // This probe is parallel to the first edge, one unit below it or about 0.71 away, and properly
    // meets neither edge. It still counts as touching, so the check has a tolerance.
    const mat_seg along = {{-90, -91}, {-10, -11}};
    ASSERT_EQ(mat_int_probe_touches_edges(&along, &e1, &e2, &hit), 0);
    EXPECT_EQ(hit, 1);
}

// Refused input is told by the return code and mostly also by the logged text of the failed
// condition. The counts rise over the whole test until log_clear, so each message is expected
// exactly once.
TEST_F(IntCross, Failures)
{
    mat_cont_struc *sq = fx_rect(0, 0, 1000, 1000, true);
    const mat_seg s = {{-10, 500}, {1010, 500}};
    int code = 0;
    EXPECT_EQ(mat__int_seg2cont(nullptr, sq, 0, 0, -1, &list, &code), MAT_INT_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(seg) > 1000)"), 1);
    EXPECT_EQ(mat__int_cont2curve(sq, nullptr, 0, 0, -1, &list, &code), MAT_INT_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(curve) > 1000)"), 1);
    EXPECT_EQ(mat__int_seg2cont(&s, sq, 0, 0, -1, nullptr, &code), MAT_INT_ERR_ARG);
    EXPECT_EQ(mat__int_seg2cont(&s, sq, 0, 0, -1, &list, nullptr), MAT_INT_ERR_ARG);
    // A struct copy, so it shares its arrays with the fixture's list. It must not be destructed,
    // since TearDown releases those arrays through the original.
    ip bad = list;
    bad.magic = 7;
    EXPECT_EQ(mat__int_seg2cont(&s, sq, 0, 0, -1, &bad, &code), MAT_INT_ERR_ARG);
    EXPECT_EQ(log_internal_count("ip->magic == 161054"), 1);
    // Zeroed records do not carry a contour or polygon type, so the call must refuse them before
    // it looks for edges.
    mat_cont_struc not_cont[2] = {};
    EXPECT_EQ(mat__int_seg2cont(&s, not_cont, 0, 0, -1, &list, &code), MAT_INT_ERR_ARG);
    /* a segment of no length has no direction to order along */
    const mat_seg dot = {{0, 500}, {0, 500}};
    EXPECT_EQ(mat__int_seg2cont(&dot, sq, 0, 0, -1, &list, &code), MAT_INT_ERR_ARG);
    /* an empty contour has no edge to walk */
    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    // Clears the messages of the calls above, so that the counts below belong to the empty contour
    // and the tiny arc.
    log_clear();
    EXPECT_EQ(mat__int_seg2cont(&s, empty, 0, 0, -1, &list, &code), MAT_INT_ERR_ARG);
    EXPECT_EQ(log_internal_count("edge_total > 0"), 1);
    // A failed query still leaves a defined code: the start is reported as unknown.
    EXPECT_EQ(code, MAT_INT_INOUT_UNKNOWN);
    // The radius is exactly 1 and the condition is rad > 1, so this is the largest whole radius
    // that is refused.
    mat_curve tiny = {{1, 0}, {0, 1}, {0, 0}, 0};
    EXPECT_EQ(mat__int_cont2curve(sq, &tiny, 0, 0, -1, &list, &code), MAT_INT_ERR_ARG);
    EXPECT_EQ(log_internal_count("rad > 1"), 1);
    mat__cont_free(empty);
    mat__cont_free(sq);
}

/* ------------------------------------------------------------------ */
/* random contours against GEOS                                        */
/* ------------------------------------------------------------------ */

/* The points of a GEOS intersection; false when it holds anything else. */
bool geos_points(const Geos &g, const GEOSGeometry *geom, std::vector<dpt> *out)
{
    const int type = GEOSGeomTypeId_r(g.h, geom);
    if (type == GEOS_POINT) {
        // An empty point is a valid answer that means no crossing, so it adds nothing and is not a
        // failure.
        if (GEOSisEmpty_r(g.h, geom))
            return true;
        double x = 0, y = 0;
        GEOSGeomGetX_r(g.h, geom, &x);
        GEOSGeomGetY_r(g.h, geom, &y);
        out->push_back(dpt{x, y});
        return true;
    }
    // Collections are searched to any depth, and one part that is not a point makes the whole
    // result unusable. Points gathered before that part remain in the output, so a caller must
    // check the return value before using them.
    if (type == GEOS_MULTIPOINT || type == GEOS_GEOMETRYCOLLECTION) {
        for (int i = 0; i < GEOSGetNumGeometries_r(g.h, geom); i++)
            if (!geos_points(g, GEOSGetGeometryN_r(g.h, geom, i), out))
                return false;
        return true;
    }
    // Any other type, such as a line from an overlap, is accepted when it is empty. GEOS returns 2
    // on an exception, so comparing with 1 also turns an error into false.
    return GEOSisEmpty_r(g.h, geom) == 1;
}

// The new line string takes over the coordinate sequence, so the caller destroys just the returned
// geometry.
GEOSGeometry *chain_geom(const Geos &g, const Chain &c) { return GEOSGeom_createLineString_r(g.h, g.seq(c)); }

/* A caller's index over the contour's edges: boxes shifted by 16 bits, ids
 * polygon position times nrec plus edge index. */
int edge_index(const mat_cont_struc *cont)
{
    int id = 0;
    EXPECT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    mat_cont_poly_entry *pl = nullptr;
    int np = 0;
    EXPECT_EQ(mat__cont_get_sorted_poly(cont, &pl, &np), 0);
    // The multiplier has to exceed every edge index, or ids of two polygons would collide. For two
    // rectangles nrec is 2 + 2 * 6 = 14, so the second polygon's edges get ids 14 to 17. A lone
    // polygon has position 0, so its ids are the plain edge indices.
    const int m = mat_cont_is_cont(cont) ? cont->e.hdr.nrec : cont->e.poly.nedge;
    // The id uses k, the position in the sorted list, and not the polygon's record number
    // pl[k].nr. An id can be decoded only against a list in the same order.
    for (int k = 0; k < np; k++) {
        mat_cont_struc *poly = nullptr;
        mat__cont_get_poly(cont, pl[k].nr, &poly);
        for (int e = 0; e < poly->e.poly.nedge; e++) {
            limits lim;
            mat__trans_edge_limits(&poly[2 + e], &lim);
            // One index step covers 65536 units, so edges far apart can share a cell. The index
            // therefore yields candidates, and the query has to test each against the real
            // geometry.
            EXPECT_EQ(tov__2d_update(id, lim.x_min >> 16, lim.y_min >> 16, lim.x_max >> 16, lim.y_max >> 16,
                                     k * m + e),
                      0);
        }
    }
    // The sorted list belongs to the caller of mat__cont_get_sorted_poly and is released here; the
    // index keeps just the ids.
    tov__mem_free(pl, 1, __FILE__, __LINE__);
    return id;
}

// A copy of everything one query reports. The three runs being compared share a single list, so
// each result must be taken out before the next run overwrites it.
struct QueryRun {
    std::vector<point> pt;
    std::vector<dpt> dpt_;
    int code = 0, tangent = 0, st = 0;
};

// Picks the segment or the arc entry point by the record's type. The two take the contour and the
// query in opposite order. The reference switch is set for this one call and cleared right after
// it, so direct calls elsewhere get the normal walk.
QueryRun run_query(const mat_cont_struc *c, const mat_cont_struc *q, int flags, int indx, int reference, ip *list)
{
    QueryRun r;
    mat_int_cross_set_reference(reference);
    list->num = 0;
    if (MAT_REC_TYPE(q) == MAT_CONT_TYPE_SEG)
        r.st = mat__int_seg2cont(&q->e.seg, c, 0, flags, indx, list, &r.code);
    else
        r.st = mat__int_cont2curve(c, &q->e.curve, 0, flags, indx, list, &r.code);
    mat_int_cross_set_reference(0);
    r.pt.assign(list->pt, list->pt + list->num);
    r.dpt_.assign(list->dpt, list->dpt + list->num);
    r.tangent = list->tangent;
    return r;
}

// The doubles are compared exactly, because the ways of searching must give identical results and
// not merely close ones. The size check inside same() also guards the loop below, since both
// arrays were copied with the same count.
bool same_run(const QueryRun &a, const QueryRun &b, bool with_tangent)
{
    if (a.st != b.st || a.code != b.code || !same(a.pt, b.pt) || (with_tangent && a.tangent != b.tangent))
        return false;
    for (size_t i = 0; i < a.dpt_.size(); i++)
        if (a.dpt_[i].x != b.dpt_[i].x || a.dpt_[i].y != b.dpt_[i].y)
            return false;
    return true;
}

/* Signed angle swept from the arc's start to p in its own direction, in
 * [0, 2 pi). */
double along_arc(const mat_curve &c, dpt p)
{
    // Both angles are in [-pi, pi], so their difference can be negative for a point that lies
    // ahead. On a counter-clockwise arc from 170 degrees, a point at -170 gives -340, and one
    // added turn makes it 20. A point rounded to just before the start comes out near a full turn,
    // not near zero.
    const double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    const double a = atan2(p.y - c.pc.y, p.x - c.pc.x);
    double d = MAT_CURVE_GET_CW(c.flags) ? a0 - a : a - a0;
    while (d < 0)
        d += 2 * M_PI;
    while (d >= 2 * M_PI)
        d -= 2 * M_PI;
    return d;
}

// Each query runs twice over: first the walk, the reference walk and the index must agree on every
// query, then the walk is held against GEOS. The second part drops queries where rounding or the
// touch and close-pair rules could rightly give another answer than exact geometry.
TEST_F(IntCross, RandomQueriesAgainstGeos)
{
    Geos g;
    Rng rng(2114);
    const int n_cont = test_count(200, 20), per_cont = 50;
    const int span = 100000;
    int checked = 0, with_points = 0, codes = 0, arcs_checked = 0, near_points = 0, all_points = 0;
    for (int ci = 0; ci < n_cont; ci++) {
        TwinCont tc;
        tc.make(g, rng, span);
        const int indx = edge_index(tc.cont);
        std::vector<point> vertices;
        // Starts at 2 to pass the contour's header records; polygon headers are passed over by the
        // type test. Reading e.seg.ps for arcs as well relies on both record kinds keeping their
        // start in the same place.
        for (int i = 2; i < tc.cont->e.hdr.nrec; i++)
            if (MAT_REC_TYPE(&tc.cont[i]) == MAT_CONT_TYPE_SEG || MAT_REC_TYPE(&tc.cont[i]) == MAT_CONT_TYPE_CURVE)
                vertices.push_back(tc.cont[i].e.seg.ps);
        for (int qi = 0; qi < per_cont; qi++) {
            mat_cont_struc q = {};
            Chain chain;
            const bool is_arc = qi % 5 == 4;
            if (!is_arc) {
                MAT_REC_SET_TYPE(&q, MAT_CONT_TYPE_SEG);
                q.e.seg.ps = rnd_pt(rng, -2 * span, 2 * span);
                // Some segments are made exactly horizontal, a direction that random ends would
                // hardly ever give.
                q.e.seg.pe = rng.range(0, 3) == 0 ? point{(int)rng.range(-2 * span, 2 * span), q.e.seg.ps.y}
                                                  : rnd_pt(rng, -2 * span, 2 * span);
                // A segment of no length is refused by the query, so it would show up as a failure
                // here.
                if (q.e.seg.ps.x == q.e.seg.pe.x && q.e.seg.ps.y == q.e.seg.pe.y)
                    continue;
                chain = {dpt{(double)q.e.seg.ps.x, (double)q.e.seg.ps.y}, dpt{(double)q.e.seg.pe.x, (double)q.e.seg.pe.y}};
            } else {
                MAT_REC_SET_TYPE(&q, MAT_CONT_TYPE_CURVE);
                const double R = rng.real(span * 0.1, span * 1.5), a = rng.real(-M_PI, M_PI);
                const double s = rng.real(0.3, 5.5) * (rng.coin() ? 1 : -1);
                q.e.curve = make_curve(rnd_pt(rng, -span, span), R, a, s);
                // The oracle knows no arcs, so it gets a chain of chords with a bounded sagitta.
                // This is why arc queries are allowed a slightly larger distance below.
                arc_chain(chain, q.e.curve.pc.x, q.e.curve.pc.y, R, a, s, k_oracle_sagitta);
            }

            /* the walk, the reference walk and the index agree */
            for (int flags : {0, 1, 4, 5}) {
                const QueryRun walk = run_query(tc.cont, &q, flags, -1, 0, &list);
                const QueryRun ref = run_query(tc.cont, &q, flags, -1, 1, &list);
                const QueryRun idx = run_query(tc.cont, &q, flags, indx, 0, &list);
                ASSERT_EQ(walk.st, 0);
                ASSERT_TRUE(same_run(walk, ref, true)) << "walk " << show(walk.pt) << " reference " << show(ref.pt);
                // The tangent flag is left out of the comparison with the index; points, order,
                // code and status must still be equal.
                ASSERT_TRUE(same_run(walk, idx, false)) << "walk " << show(walk.pt) << " index " << show(idx.pt);
            }

            /* the oracle, on queries clear of vertices, grazes and near
             * ends */
            GEOSGeometry *qg = chain_geom(g, chain);
            GEOSGeometry *cut = GEOSIntersection_r(g.h, qg, tc.boundary);
            std::vector<dpt> want;
            // A null result from GEOS counts as unusable, just like one that holds a line, and the
            // query is then skipped.
            const bool points_only = cut && geos_points(g, cut, &want);
            bool clean = points_only;
            // Points closer than 12 are left to the worked cases: the query removes close pairs,
            // which GEOS would report in full.
            for (size_t i = 0; clean && i < want.size(); i++)
                for (size_t j = i + 1; j < want.size(); j++)
                    if (hypot(want[i].x - want[j].x, want[i].y - want[j].y) < 12)
                        clean = false;
            // Near a vertex, rounding decides between a crossing and a touch, so queries within 6
            // units of one are left out.
            for (size_t i = 0; clean && i < want.size(); i++)
                for (const point &v : vertices)
                    if (hypot(want[i].x - v.x, want[i].y - v.y) < 6)
                        clean = false;
            const point qs = q.e.seg.ps, qe = q.e.seg.pe;
            // An end within 3 units of the boundary may fall on either side after rounding, which
            // could change both the number of points and the code of the start.
            if (clean && (geos_dist_to(g, tc.boundary, qs) < 3 || geos_dist_to(g, tc.boundary, qe) < 3))
                clean = false;
            // With no expected point there is nothing for the checks above to reject, so a near
            // miss has to be found by distance: a query passing within 3 units could still be
            // rounded into a hit.
            if (clean && want.empty()) {
                double d = 0;
                GEOSDistance_r(g.h, qg, tc.boundary, &d);
                clean = d > 3;
            }
            if (cut)
                GEOSGeom_destroy_r(g.h, cut);
            GEOSGeom_destroy_r(g.h, qg);
            if (!clean)
                continue;

            const QueryRun got = run_query(tc.cont, &q, 4, -1, 0, &list);
            // Fatal, because the checks that follow pair the found points with the oracle's and
            // make little sense when the counts differ.
            ASSERT_EQ(got.pt.size(), want.size()) << "query " << ci << "/" << qi << ": " << show(got.pt);
            std::vector<double> pos;
            for (size_t i = 0; i < got.pt.size(); i++) {
                /* on both within a unit (and the oracle's chords), and
                 * near a point of the oracle: along the crossing, a unit
                 * off either line moves the point by 1 / sin of the angle */
                double best = INFINITY;
                for (const dpt &w : want)
                    best = std::min(best, hypot(w.x - got.pt[i].x, w.y - got.pt[i].y));
                GEOSGeometry *qline = chain_geom(g, chain);
                const double on_query = geos_dist_to(g, qline, got.pt[i]);
                GEOSGeom_destroy_r(g.h, qline);
 EXPECT_LE(on_query, is_arc ? 1.5 : 1.0) << "point " << got.pt[i].x << "," << got.pt[i].y;
                EXPECT_LE(geos_dist_to(g, tc.boundary, got.pt[i]), 1.1) << "point " << got.pt[i].x << "," << got.pt[i].y;
                EXPECT_LE(best, 10.0) << "point " << got.pt[i].x << "," << got.pt[i].y;
                near_points += best <= 1.0;
                const dpt p = {(double)got.pt[i].x, (double)got.pt[i].y};
                // Positions along a segment are in units, and along an arc in millionths of a
                // radian. The order check below allows a slack of 1.0, which thus means one unit
                // on a segment and 1e-6 radian on an arc.
                pos.push_back(is_arc ? along_arc(q.e.curve, p) * 1e6 : hypot(p.x - qs.x, p.y - qs.y));
            }
            for (size_t i = 1; i < pos.size(); i++)
                EXPECT_LE(pos[i - 1], pos[i] + 1.0) << "order at " << i << ": " << show(got.pt);
            if (is_arc) {
                EXPECT_EQ(got.code, MAT_INT_INOUT_UNKNOWN);
                arcs_checked++;
            } else if (got.pt.empty()) {
                EXPECT_EQ(got.code, MAT_INT_INOUT_UNKNOWN);
            } else {
                GEOSGeometry *sp = GEOSGeom_createPointFromXY_r(g.h, qs.x, qs.y);
                const int inside = GEOSContains_r(g.h, tc.area, sp);
                GEOSGeom_destroy_r(g.h, sp);
                // The code is checked against the area with its holes, so a start in a hole must
                // be reported as outside.
                EXPECT_EQ(got.code, inside ? MAT_INT_INOUT_IN : MAT_INT_INOUT_OUT)
                    << "start " << qs.x << "," << qs.y << " points " << show(got.pt);
                codes++;
            }
            with_points += !got.pt.empty();
            all_points += (int)got.pt.size();
            checked++;
        }
        // Each contour gets its own index, which is deleted before the next contour is made.
        tov__2d_delete(indx);
    }
    // These floors keep the test from passing by checking almost nothing: the filters must leave
    // over half of the queries, and enough of those must have points, codes and arcs. At least 97
    // percent of the points must also lie within one unit of the oracle's, although a single one
    // may be up to 10 away.
    EXPECT_GT(checked, n_cont * per_cont / 2);
    EXPECT_GT(with_points, checked / 5);
    EXPECT_GT(near_points, all_points * 97 / 100);
    EXPECT_GT(codes, checked / 6);
    EXPECT_GT(arcs_checked, checked / 10);
}

/* ------------------------------------------------------------------ */
/* near the int limits                                                 */
/* ------------------------------------------------------------------ */

TEST_F(IntCross, CoordinatesNearTheLowerLimit)
{
    // This is 648 above INT_MIN, so even lo - 600 still fits, while doubling a coordinate or
    // subtracting a large positive one would overflow.
    const int lo = -2147483000;
    std::vector<mat_cont_struc *> polys = {fx_rect(lo, lo, lo + 2000, lo + 2000, true),
                                           fx_rect(lo + 500, lo + 500, lo + 1000, lo + 1000, false)};
    mat_cont_struc *c = fx_cont(polys);
    // After the shift by 16 bits all edges fall into the one cell -32768, so the index cannot tell
    // them apart and the query must sort them out itself.
    const int indx = edge_index(c);
    for (int flags : {0, 5}) {
        for (int ix : {-1, indx}) {
            int code = 0;
            // -INT_MAX is lo - 647, so the diagonal runs from inside the hole through its corner
            // at lo + 500 and the island's at lo, and ends one above INT_MIN.
            const mat_seg s = {{lo + 750, lo + 750}, {-INT_MAX, -INT_MAX}};
            ASSERT_EQ(mat__int_seg2cont(&s, c, 0, flags, ix, &list, &code), 0);
            /* through the hole's corner and the island's: two crossings */
            ASSERT_EQ(list.num, 2);
            EXPECT_EQ(list.pt[0].x, lo + 500);
            EXPECT_EQ(list.pt[0].y, lo + 500);
            EXPECT_EQ(list.pt[1].x, lo);
            EXPECT_EQ(list.pt[1].y, lo);
            EXPECT_EQ(code, flags & 4 ? MAT_INT_INOUT_OUT : MAT_INT_INOUT_UNKNOWN);
            // At this height the line meets the island at lo, the hole at lo + 500 and lo + 1000,
            // and the island again at lo + 2000: four points, in that order.
            const mat_seg h = {{lo - 600, lo + 700}, {lo + 3000, lo + 700}};
            ASSERT_EQ(mat__int_seg2cont(&h, c, 0, flags, ix, &list, &code), 0);
            ASSERT_EQ(list.num, 4);
            EXPECT_EQ(list.pt[0].x, lo);
            EXPECT_EQ(list.pt[3].x, lo + 2000);
            // The radius is 1100 about the island's centre. The upper half circle cuts the right
            // side about 458 above the centre, the top twice and the left side once. The hole's
            // farthest corner is 707 away, so it adds no point.
            const mat_curve arc = {{lo + 2100, lo + 1000}, {lo - 100, lo + 1000}, {lo + 1000, lo + 1000}, 0};
            ASSERT_EQ(mat__int_cont2curve(c, &arc, 0, flags, ix, &list, &code), 0);
            ASSERT_EQ(list.num, 4);
            EXPECT_EQ(list.pt[0].x, lo + 2000);
            EXPECT_EQ(list.pt[3].x, lo);
        }
    }
    tov__2d_delete(indx);
    mat__cont_free(c);
}

TEST_F(IntCross, EdgeIdsNearTheIntLimit)
{
    /* 20000 triangles: nrec 100002, so ids formed with nrec as the
     * multiplier reach 2.0e9 */
    const int n = 20000;
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cont_create(n * 5 + 2, &c), 0);
    for (int k = 0; k < n; k++) {
        // The triangles stand in 100 rows of 200, at steps of 100 in both directions, so none of
        // them touch.
        const int x = (k % 200) * 100, y = (k / 200) * 100;
        mat_cont_struc *t = fx_poly_pts({{x, y}, {x + 50, y + 80}, {x + 80, y}}, true);
        ASSERT_EQ(mat__cont_add_phys_poly(t, &c), 0);
        mat__cont_free(t);
    }
    const int nrec = c->e.hdr.nrec;
    ASSERT_EQ(nrec, n * 5 + 2);
    /* through the last row of triangles */
    const mat_seg s = {{-10, 99 * 100 + 40}, {20010, 99 * 100 + 40}};
    int code = 0;
    ASSERT_EQ(mat__int_seg2cont(&s, c, 0, 4, -1, &list, &code), 0);
    const std::vector<point> walked(list.pt, list.pt + list.num);
    EXPECT_EQ(list.num, 400);
    EXPECT_EQ(code, MAT_INT_INOUT_OUT);
    mat_int_cross_set_reference(1);
    ASSERT_EQ(mat__int_seg2cont(&s, c, 0, 4, -1, &list, &code), 0);
    EXPECT_TRUE(same(walked, std::vector<point>(list.pt, list.pt + list.num)));

    mat_cont_poly_entry *pl = nullptr;
    int np = 0;
    ASSERT_EQ(mat__cont_get_sorted_poly(c, &pl, &np), 0);
    mat_cont_struc *poly = nullptr, *edge = nullptr;
    int edge_id = -1;
    // 19999 * 100002 + 2 = 1999940000, which is the third edge of the last polygon and still below
    // INT_MAX.
    const int last = (n - 1) * nrec + 2;
    EXPECT_GT(last, 1999000000);
    ASSERT_EQ(mat_int_get_edge_by_id(last, c, pl, nrec, np, &poly, &edge_id, &edge), 0);
    EXPECT_EQ(edge_id, 2);
    EXPECT_EQ(poly, c + pl[n - 1].nr);
    // The third edge starts at the triangle's third vertex: 199 * 100 + 80 = 19980.
    EXPECT_EQ(edge->e.seg.ps.x, (n - 1) % 200 * 100 + 80);
    log_clear();
    // INT_MAX / 100002 is 21474, past the 20000 polygons, so the id is refused by its polygon
    // part.
    EXPECT_EQ(mat_int_get_edge_by_id(INT_MAX, c, pl, nrec, np, &poly, &edge_id, &edge), MAT_INT_ERR_ARG);
    EXPECT_EQ(log_internal_count("id>= 0 && poly_id<poly_num"), 1);
    // One more than the last valid id keeps the polygon but asks for edge 3, and a triangle has
    // edges 0 to 2.
    EXPECT_EQ(mat_int_get_edge_by_id(last + 1, c, pl, nrec, np, &poly, &edge_id, &edge), MAT_INT_ERR_ARG);
    EXPECT_EQ(log_internal_count("edge_id < nedges"), 1);
    tov__mem_free(pl, 1, __FILE__, __LINE__);
    mat__cont_free(c);
}

} // namespace
